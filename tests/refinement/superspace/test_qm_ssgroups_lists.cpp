// qm_superspacegroups: the satellite list of a superspace phase in a
// pattern, generated or read from a reflection file: the reflection record
// it fills (packed codes of phases 1 and 9 and of the second wavelength, the
// entry of the satellite list, the pattern's range), and the refusal of a
// reflection file with a bad count or record, naming the file and the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refinement/powder_reflections_support.h"
#include "rational/KRSL_Rational_Groups.h"
#include "superspace/QM_SSGroups_Lists.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qss = qm_superspacegroups;
namespace rgr = krsl_rational_groups;

class SuperspaceLists : public quelmark_test::powder_test {
protected:
    // Superspace phase f: a (3+1) cell with the inversion, k = (0.13, 0, 0.27),
    // first-order satellites to sin(theta)/lambda 0.5.
    void phase(int f) {
        set_cell(f, 4.1f, 5.3f, 6.7f, 90.0f, 90.0f, 90.0f);
        one_vector_superspace(f, {0.13f, 0.0f, 0.27f}, 0.5f);
        qp::jbt(f) = 7;
        qp::npro(f, 1) = 7;
        qp::par(f, 5, 1) = 0.01f;
        qp::p_ph(f) = f;
    }
};

TEST_F(SuperspaceLists, GeneratedListFillsTheRecordWithItsCodes) {
    qp::thmin(1) = 2.0f;
    qp::lamda(2, 1) = 1.5444f;
    phase(1);
    qss::super_genera(1, 1, false);
    const auto& list = qp::supref(1, 1);
    ASSERT_GT(list.nref, 0);
    const int n = qp::num_refl(1, 1);
    ASSERT_GT(n, 0);
    bool origin_sat = false, second = false;
    float last = -1.0f;
    for (int i = 1; i <= n; ++i) {
        const auto c = reflections_mod::decode_irefs(qp::irefs(i, 1));
        const auto& r = list.ref(qp::ihkl(i, 1));
        EXPECT_EQ(c.phase, 1);
        EXPECT_EQ(c.h, r.h(1));
        EXPECT_EQ(c.k, r.h(2));
        EXPECT_EQ(c.l, r.h(3));
        EXPECT_EQ(qp::mlt(i, 1), r.mult);
        EXPECT_GE(qp::refs(i, 2, 1), last); // sorted by position
        last = qp::refs(i, 2, 1);
        EXPECT_GE(qp::refs(i, 2, 1), 2.0f);
        if (r.h(1) == 0 && r.h(2) == 0 && r.h(3) == 0 && c.wavelength == 1) {
            EXPECT_EQ(qp::irefs(i, 1), 159416448);
            origin_sat = true;
        }
        if (r.h(1) == 1 && r.h(2) == -1 && r.h(3) == 2 && c.wavelength == 2) {
            EXPECT_EQ(qp::irefs(i, 1), 176258946);
            second = true;
        }
    }
    EXPECT_TRUE(origin_sat);
    EXPECT_TRUE(second);
    // The same phase as phase 9: the negated code of phase 1.
    qp::lamda(2, 1) = qp::lamda(1, 1);
    qp::nphase = 9;
    for (int f = 1; f <= 8; ++f) qp::num_refl(f, 1) = 0;
    qp::sup_spc(1) = false;
    phase(9);
    qss::super_genera(1, 9, false);
    bool found = false;
    for (int i = 1; i <= qp::num_refl(9, 1); ++i) {
        const auto& r = qp::supref(9, 1).ref(qp::ihkl(i, 1));
        if (r.h(1) == 0 && r.h(2) == 0 && r.h(3) == 0) {
            EXPECT_EQ(qp::irefs(i, 1), -159416448);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    const std::vector<std::string> lst = listing();
    bool heading = false;
    for (const auto& l : lst) heading = heading || l.find("will be used to generate HKLMN... for pattern#   1") != std::string::npos;
    EXPECT_TRUE(heading);
}

// Special reflections are matched on all 3 + d indices: with two modulation
// vectors, (0 0 0 1 1) is no satellite of the list (the sets are k1 and k2
// alone) and takes no reflection from (0 0 0 1 0), with which it shares its
// first four indices.
TEST_F(SuperspaceLists, SpecialReflectionsMatchEverySatelliteIndex) {
    qp::thmin(1) = 2.0f;
    phase(1);
    qp::nvk(1) = 2;
    qp::pvk(1, 2, 1) = 0.31f;
    qp::pvk(1, 2, 2) = 0.0f;
    qp::pvk(1, 2, 3) = 0.0f;
    rgr::group_constructor_string("-x1,-x2,-x3,-x4,-x5", qp::ssg(1));
    ASSERT_FALSE(rgr::err_group);
    qp::ssg(1).nk = 2;
    auto& k = qp::kinfo(1);
    k.nk = 2;
    k.nq = 2;
    k.sintlim(1) = k.sintlim(2) = 0.5f;
    k.nharm(1) = k.nharm(2) = 1;
    k.q_coeff.deallocate();
    k.q_coeff.allocate(1, 2, 1, 2, 0);
    k.q_coeff(1, 1) = k.q_coeff(2, 2) = 1;
    qp::lastused(1) = 109;
    qp::hkl_sp.allocate(1, 5, 1, 200, 1, 1, 1, 1, 0);
    const int special[2][5] = {{0, 0, 0, 1, 0}, {0, 0, 0, 1, 1}};
    for (int r = 1; r <= 2; ++r)
        for (int a = 1; a <= 5; ++a) qp::hkl_sp(a, r, 1, 1) = special[r - 1][a - 1];
    qp::nref_sp(1, 1) = 2;
    qss::super_genera(1, 1, false);
    const auto& list = qp::supref(1, 1);
    int flagged = 0, satellites = 0;
    for (int i = 1; i <= qp::num_refl(1, 1); ++i) {
        const auto& r = list.ref(qp::ihkl(i, 1));
        ASSERT_EQ(r.h.size(), 5);
        const bool second = r.h(1) == 0 && r.h(2) == 0 && r.h(3) == 0 && r.h(4) == 1 && r.h(5) == 0;
        satellites += second ? 1 : 0;
        if (qp::spec_ref(i, 1)) {
            ++flagged;
            EXPECT_TRUE(second) << r.h(1) << r.h(2) << r.h(3) << r.h(4) << r.h(5);
            EXPECT_EQ(qp::icod(i, 1), 109 + 1);  // the first special reflection's slots
        }
    }
    EXPECT_GT(satellites, 0);
    EXPECT_EQ(flagged, satellites);
    qp::nref_sp(1, 1) = 0;
    qp::hkl_sp.deallocate();
}

TEST_F(SuperspaceLists, ReflectionFileIsReadAndBadFilesAreRefused) {
    phase(1);
    const std::string head = "Title of the list\n Phase No.: 1\n   3\n Number of propagation vectors:  1\n 0.13 0.0 0.27\n";
    write("good.hkl", head + " 1 0 0 0   2 0 0 0.1220  5.0\n 0 0 1 1   2 1 1 0.0956  2.0\n 1 1 0 -1  2 2 1 0.1300  1.0\n");
    qi::file_hkl(1, 1) = path("good.hkl");
    qss::super_genera(1, 1, true);
    ASSERT_EQ(qp::supref(1, 1).nref, 3);
    EXPECT_EQ(qp::supref(1, 1).ref(2).h(4), 1);
    EXPECT_EQ(qp::supref(1, 1).ref(2).character, 1);
    EXPECT_EQ(qp::supref(1, 1).ref(3).h(4), -1);
    EXPECT_EQ(qp::num_refl(1, 1), 3);

    struct bad_case {
        std::string content, message;
    };
    const bad_case cases[] = {
        {"Title\n Phase No.: 1\n  -5\n", "line 3: the number of reflections -5 is negative or more than the limit 4000"},
        {"Title\n Phase No.: 1\n 2000000000\n", "line 3: the number of reflections 2000000000 is negative"},
        {head + " 1 0 0 0   2 0 0 0.1220  5.0\n 0 0 x 1   2 1 1 0.0956  2.0\n",
         "line 7: reflection 2 of 3 does not read (1 read)"},
        {head + " 1 0 0 0   2 0 0 0.1220  5.0\n", "line 6: the file ends after 1 of its 3 reflections"},
        {head + " 1 0 0 0   0 0 0 0.1220  5.0\n", "line 6: reflection 1: the multiplicity 0 is not positive"},
        // indices the reflection code cannot hold were left out unsaid
        {head + " 1 0 0 0   2 0 0 0.1220  5.0\n 0 0 128 1   2 1 1 0.0956  2.0\n",
         "line 7: reflection 2: the indices 0 0 128 lie outside -128 .. 127"},
        {head + " 1 0 0 0   2 0 0 0.1220  5.0\n 0 0 1 1   2 3 1 0.0956  2.0\n",
         "line 7: reflection 2: the character 3 is not 0, 1 or 2"},
        {head + " 1 0 0 0   2 0 0 0.1220  5.0\n 0 0 1 1   2 1 2 0.0956  2.0\n",
         "line 7: reflection 2: the satellite set 2 is not between 0 and the 1 sets of the phase"},
        {head + " 1 0 0 0   2 0 0 -0.1220  5.0\n", "line 6: reflection 1: sin(theta)/lambda -0.1220 is negative or not a number"},
    };
    for (const bad_case& c : cases) {
        write("bad.hkl", c.content);
        qi::file_hkl(1, 1) = path("bad.hkl");
        EXPECT_EXIT(
            {
                catch_messages();
                qss::super_genera(1, 1, true);
            },
            ::testing::ExitedWithCode(1), "");
        std::string all;
        for (const auto& l : file_lines("messages.txt")) all += l + "\n";
        EXPECT_NE(all.find("bad.hkl, " + c.message), std::string::npos) << c.message << "\n" << all;
    }
}

// A cell whose list cannot fit the pattern (a = 500 A, 99999 A) is refused
// at once with the message of an ordinary phase, before the generator walks
// the sphere of its main reflections; the list of the phase is not made.
TEST_F(SuperspaceLists, ListThatCannotFitIsRefusedAtOnce) {
    for (const float a : {500.0f, 99999.0f}) {
        SCOPED_TRACE(a);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        phase(1);
        set_cell(1, a, 5.3f, 6.7f, 90.0f, 90.0f, 90.0f);
        EXPECT_EXIT(
            {
                catch_messages();
                qss::super_genera(1, 1, false);
            },
            ::testing::ExitedWithCode(1), "");
        bool refused = false;
        for (const auto& l : file_lines("messages.txt")) refused = refused || l.find("Too many reflections") != std::string::npos;
        EXPECT_TRUE(refused);
        for (const auto& l : listing()) EXPECT_EQ(l.find("number of reflections generated"), std::string::npos) << l;
    }
}

} // namespace
