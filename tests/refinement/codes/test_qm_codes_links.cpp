// The links between named parameters: EQUAL ties values to the parameter of
// a first one, MVARY gives each named value a parameter of its own, MFIX
// fixes them; names that no value of the run carries are reported with
// their line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "refinement/codes/instructions_support.h"

namespace {

namespace qp = quelmark_params;
namespace qc = quelmark_codes;

class Links : public quelmark_test::instructions_test {
protected:
    void SetUp() override {
        instructions_test::SetUp();
        patterns(2);
        phase(2);
        qp::atext(1) = "Fe1";
        qp::atext(2) = "O1";
        qp::nvk(1) = 1;
    }
    // The codes the rows look at, by a short name.
    static std::map<std::string, float*> slots() {
        return {{"x", &qp::a(1, 1)},         {"y", &qp::a(1, 2)},         {"occ", &qp::a(2, 5)},
                {"s1", &qp::apar(1, 1, 1)},  {"s2", &qp::apar(1, 1, 2)},  {"zero1", &qp::aglb(1, 1)},
                {"zero2", &qp::aglb(1, 2)},  {"kx", &qp::avk(1, 1, 1)},   {"ky", &qp::avk(1, 1, 2)}};
    }
};

TEST_F(Links, EqualMvaryAndMfixLines) {
    struct row {
        const char* name;
        std::vector<std::string> lines;
        std::map<std::string, float> read; // codes before (others 0)
        std::map<std::string, float> after; // codes after (others as before)
        int last_number;                    // maximum_lcode after, from 20
        bool pattern2 = true;               // the phase contributes to pattern 2
        int furth = 0;
    };
    const row rows[] = {
        {"first value fixed: a new parameter", {"EQUAL Scale_ph1_pat1 Scale_ph1_pat2 0.5"}, {},
         {{"s1", 211}, {"s2", 210.5f}}, 21},
        {"first value numbered: its parameter", {"EQUAL X_Fe1_ph1 Y_Fe1_ph1 -1 Occ_O1_ph1 2"}, {{"x", 35.5f}},
         {{"y", -31}, {"occ", 32}}, 20},
        {"negative first code: renumbered", {"EQUAL X_Fe1_ph1 Y_Fe1_ph1 1"}, {{"x", -21}}, {{"x", 211}, {"y", 211}}, 21},
        // A bare multiplier (VARY, not yet numbered) takes its parameter
        // first, with the multiplier the automatic numbering would give it;
        // the others are tied to that parameter, not left bare.
        {"bare first code 1: numbered, then tied", {"EQUAL X_Fe1_ph1 Y_Fe1_ph1 -1"}, {{"x", 1}},
         {{"x", 211}, {"y", -211}}, 21},
        {"bare first code 2: multiplier 1", {"EQUAL X_Fe1_ph1 Y_Fe1_ph1 1"}, {{"x", 2}}, {{"x", 211}, {"y", 211}}, 21},
        {"bare first code 0.25: its multiplier kept", {"EQUAL X_Fe1_ph1 Y_Fe1_ph1 1"}, {{"x", 0.25f}},
         {{"x", 210.25f}, {"y", 211}}, 21},
        {"only two words", {"EQUAL X_Fe1_ph1 Y_Fe1_ph1"}, {}, {}, 20},
        {"unreadable multiplier ends the line", {"EQUAL Zero_pat1 Zero_pat2 0.5 X_Fe1_ph1 x"}, {},
         {{"zero1", 211}, {"zero2", 210.5f}}, 21},
        {"vector components", {"EQUAL Kx_1_ph1 Ky_1_ph1 -1"}, {{"kx", 41}}, {{"ky", -41}}, 20},
        {"fixed vector component: the line is ignored", {"EQUAL Kx_1_ph1 Ky_1_ph1 -1"}, {}, {}, 20},
        {"absent pattern value is left", {"EQUAL Scale_ph1_pat1 Scale_ph1_pat2 1"}, {}, {{"s1", 211}}, 21, false},
        {"MVARY: one parameter each", {"MVARY X_Fe1_ph1 1 Y_Fe1_ph1 -1"}, {}, {{"x", 211}, {"y", -221}}, 22},
        {"MVARY of an absent value spends no number", {"MVARY Scale_ph1_pat2 1 Zero_pat1 2"}, {}, {{"zero1", 212}}, 21,
         false},
        {"MVARY with further parameters: every pattern", {"MVARY Scale_ph1_pat1 1 Kx_1_ph1 1"}, {},
         {{"s1", 211}, {"s2", 211}, {"kx", 221}}, 22, true, 1},
        {"MFIX", {"MFIX X_Fe1_ph1 Zero_pat2 Ky_1_ph1"}, {{"x", 31}, {"zero2", 41}, {"ky", 51}, {"y", 61}},
         {{"x", 0}, {"zero2", 0}, {"ky", 0}}, 20},
        {"MFIX with further parameters: every pattern", {"MFIX Scale_ph1_pat1"}, {{"s1", 31}, {"s2", 41}},
         {{"s1", 0}, {"s2", 0}}, 20, false, 1},
        {"MFIX after EQUAL fixes, EQUAL after MFIX refines",
         {"EQUAL X_Fe1_ph1 Y_Fe1_ph1 1", "MFIX Y_Fe1_ph1", "mfix X_Fe1_ph1", "EQUAL Y_Fe1_ph1 X_Fe1_ph1 1"}, {},
         {{"x", 221}, {"y", 221}}, 22},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto s = slots();
        for (auto& [name, p] : s) *p = r.read.count(name) ? r.read.at(name) : 0.0f;
        qp::jcontr(1, 2) = r.pattern2 ? 1 : 0;
        qp::ifurt(1) = r.furth;
        qc::maximum_lcode = 20;
        commands(1, r.lines);
        qc::apply_links(1);
        for (auto& [name, p] : s) {
            const float expected = r.after.count(name) ? r.after.at(name) : (r.read.count(name) ? r.read.at(name) : 0.0f);
            EXPECT_FLOAT_EQ(*p, expected) << name;
        }
        EXPECT_EQ(qc::maximum_lcode, r.last_number);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(Links, NamesLongerThanTwentyCharactersAddressTheirOwnValue) {
    // A further parameter of the phase (slot 110) in pattern 12: its name has
    // 21 characters, and its first 20 name the same slot in pattern 1.
    patterns(12);
    for (int t = 1; t <= 12; ++t) qp::jcontr(1, t) = 1;
    qp::ifurt(1) = 1;
    qp::namef(1, 1) = "Abcdefghijk";
    qp::apar(1, 1, 1) = 31.0f;
    commands(1, {"EQUAL Scale_ph1_pat1 Abcdefghijk_ph1_pat12 -1"});
    qc::maximum_lcode = 20;
    qc::apply_links(1);
    EXPECT_FLOAT_EQ(qp::apar(1, 110, 12), -31.0f);
    EXPECT_FLOAT_EQ(qp::apar(1, 110, 1), 0.0f);
    EXPECT_TRUE(messages().empty());
}

// A name that no value of the run carries stops the run with the name, the
// phase and the instruction line: the constraint it asks for cannot be
// applied.
TEST_F(Links, ANameThatNamesNoValueStopsTheRunNamingItsLine) {
    struct bad_line {
        const char* line;
        const char* name;
    };
    const std::vector<bad_line> cases = {
        {"EQUAL X_Fe9_ph1 Y_Fe1_ph1 1", "X_Fe9_ph1"},
        {"MVARY Y_Fe1_ph1 1 Dtt9_pat1 1 X_Fe1_ph1 1", "Dtt9_pat1"},
        {"MFIX scale_ph1_pat1", "scale_ph1_pat1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        commands(1, {c.line});
        qc::maximum_lcode = 20;
        catch_messages();
        EXPECT_EXIT(
            {
                qc::apply_links(1);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        const std::vector<std::string> lines = messages();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::string(" => E R R O R: the name ") + c.name +
                                    " is not a refinable value of the run (phase 1, instruction line '" + c.line +
                                    "')");
    }
}

} // namespace
