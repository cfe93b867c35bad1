// The equal-parameter lists: a profile value or the whole cell common to
// the patterns of a phase (PEQU_pat), a profile value common to the phases
// (PEQU_pha), the numbers spent when the lines are read and the codes they
// give when applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refinement/codes/instructions_support.h"

namespace {

namespace qp = quelmark_params;
namespace qc = quelmark_codes;

class Pequ : public quelmark_test::instructions_test {
protected:
    void SetUp() override {
        instructions_test::SetUp();
        patterns(3);
        phase(0);
        phase(0);
    }
    // Reads the COMMANDS lines of phase iph and applies its PEQU_pat list.
    static void pequ_pat(int iph, const std::vector<std::string>& lines) {
        commands(iph, lines);
        qc::instruction_state_type s;
        qc::read_command_lines(iph, s);
        qc::apply_pequ_pat(iph, s);
    }
};

TEST_F(Pequ, PatternListsOfAProfileValue) {
    struct row {
        const char* line;
        int value;
        std::vector<float> expected; // codes of the value in patterns 1 .. 3, all read as 51
        int last_number;
    };
    const row rows[] = {
        {"PEQU_pat uu", 3, {11, 51, 11}, 1},        // the phase is absent from pattern 2
        {"PEQU_pat uu_3", 3, {51, 51, 11}, 1},
        {"PEQU_pat uu_2", 3, {51, 51, 51}, 1},      // pattern 2 without the phase: nothing
        {"PEQU_pat sigma1 ww", 5, {21, 51, 21}, 2}, // the second word, the second number
        {"PEQU_pat isoGsz", 34, {11, 51, 11}, 1},
        {"PEQU_pat foo scale uu", 3, {31, 51, 31}, 3}, // unknown names spend a number each
        {"PEQU_pat uu_x", 3, {51, 51, 51}, 1},      // an unreadable pattern: the word is skipped
        {"PEQU_pat uu_4", 3, {51, 51, 51}, 1},      // a pattern the run does not have: reported
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        qp::jcontr(1, 2) = 0;
        for (int t = 1; t <= 3; ++t) qp::apar(1, r.value, t) = 51.0f;
        qc::maximum_lcode = 0;
        pequ_pat(1, {r.line});
        EXPECT_EQ(codes(1, r.value), r.expected);
        EXPECT_EQ(qc::maximum_lcode, r.last_number);
    }
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], " => W A R N I N G: PEQU_pat uu for pattern 4: the run has patterns 1 to 3, ignored (phase 1, "
                    "instruction line 'PEQU_pat uu_4')");
}

TEST_F(Pequ, TheWholeCellCommonToThePatternsThenTheCrystalSystem) {
    qp::numspg(1) = 14; // cubic
    cellx::aa = cellx::b = cellx::c = 5.43f;
    cellx::alpha = cellx::beta = cellx::gamma = 90.0f;
    qc::maximum_lcode = 4;
    pequ_pat(1, {"PEQU_pat cell"});
    EXPECT_EQ(qc::maximum_lcode, 10); // six numbers when applied, none when read
    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ((std::vector<float>{qp::apar(1, 6, t), qp::apar(1, 7, t), qp::apar(1, 8, t), qp::apar(1, 9, t),
                                      qp::apar(1, 10, t), qp::apar(1, 11, t)}),
                  (std::vector<float>{51, 51, 51, 0, 0, 0}));
    }
    // One pattern: a number spent when read, six more when applied.
    qp::apar.fill(0.0f);
    qc::maximum_lcode = 0;
    pequ_pat(2, {"PEQU_pat cell_2"});
    EXPECT_EQ(qc::maximum_lcode, 7);
    for (int k = 6; k <= 11; ++k) EXPECT_EQ(codes(2, k), (std::vector<float>{0, 10.0f * static_cast<float>(k - 4) + 1, 0}));
    // The same in a cubic phase: the six numbers of pattern 2 obey the
    // crystal system (b and c follow a, the angles are fixed), like the
    // whole cell; the numbers spent stay the same.
    qp::apar.fill(0.0f);
    qc::maximum_lcode = 0;
    qp::numspg(2) = 14;
    pequ_pat(2, {"PEQU_pat cell_2"});
    EXPECT_EQ(qc::maximum_lcode, 7);
    EXPECT_EQ((std::vector<float>{qp::apar(2, 6, 2), qp::apar(2, 7, 2), qp::apar(2, 8, 2), qp::apar(2, 9, 2),
                                  qp::apar(2, 10, 2), qp::apar(2, 11, 2)}),
              (std::vector<float>{21, 21, 21, 0, 0, 0}));
    EXPECT_EQ(codes(2, 6), (std::vector<float>{0, 21, 0}));
}

TEST_F(Pequ, PhaseListsOfAProfileValue) {
    struct row {
        const char* name;
        std::vector<std::string> phase1, phase2;
        int value;
        std::vector<float> expected1, expected2; // codes of the value in patterns 1 .. 3
    };
    const row rows[] = {
        {"gsz of pattern 1", {"PEQU_pha gsz_1"}, {}, 34, {11, 0, 0}, {11, 0, 0}},
        {"Asym1 everywhere", {}, {"PEQU_pha Asym1"}, 14, {11, 11, 11}, {11, 11, 11}},
        {"SL_asym with its own underscore", {"PEQU_pha SL_asym"}, {}, 41, {11, 11, 11}, {11, 11, 11}},
        {"DL_asym of pattern 3", {"PEQU_pha DL_asym_3"}, {}, 42, {0, 0, 11}, {0, 0, 11}},
        {"the later line wins", {"PEQU_pha uu"}, {"PEQU_pha foo uu"}, 3, {31, 31, 31}, {31, 31, 31}}, // number 1 is never used
        {"not a PEQU_pat name", {"PEQU_pat Asym1"}, {}, 14, {0, 0, 0}, {0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        qp::apar.fill(0.0f);
        qc::pequ_pha = qc::pequ_pha_type{};
        qc::maximum_lcode = 0;
        for (int p = 1; p <= 2; ++p) {
            commands(p, p == 1 ? r.phase1 : r.phase2);
            qc::instruction_state_type s;
            qc::read_command_lines(p, s);
            qc::apply_pequ_pat(p, s);
        }
        qc::apply_pequ_pha();
        EXPECT_EQ(codes(1, r.value), r.expected1);
        EXPECT_EQ(codes(2, r.value), r.expected2);
    }
}

} // namespace
