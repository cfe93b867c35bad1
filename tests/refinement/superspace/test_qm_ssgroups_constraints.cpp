// qm_superspacegroups: the site stabiliser of an atom in a superspace group
// and the symmetry relations on its homogeneous moment and on the Fourier
// coefficients of its moment modulation.  Special positions of small groups
// given by their generators (a two-fold axis, the inversion with and
// without time reversal, time reversal alone), the codes of a general
// position, and values that are zero while symmetry allows them, which
// must still get a parameter.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "model/QM_Globals.h"
#include "rational/KRSL_Rational_Groups.h"
#include "superspace/QM_SSGroups_Constraints.h"

namespace {

namespace qss = qm_superspacegroups;
namespace rgr = krsl_rational_groups;
namespace ktr = krsl_text_records;
using krsl_math_3d::vec3_sp;

// A group of one modulation vector from its generators.
quelmark_params::superspacegroup_type ssc_group(const std::string& gens) {
    quelmark_params::superspacegroup_type g;
    rgr::group_constructor_string(gens, g);
    EXPECT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
    g.nk = g.d - 4;
    return g;
}

// The q_coeff table of nq harmonics of one vector: 1, 2, ...
ktr::array2<int> ssc_harmonics(int nq) {
    ktr::array2<int> q("q_coeff", 1, 1, 1, nq, 0);
    for (int j = 1; j <= nq; ++j) q(1, j) = j;
    return q;
}

std::vector<float> ssc_vec(const vec3_sp& v) { return {v(1), v(2), v(3)}; }

TEST(SsConstraintsStabiliser, SitesOfSmallGroups) {
    const auto inversion = ssc_group("-x1,-x2,-x3,-x4");
    {
        const qss::ss_stabiliser_type s = qss::get_stabilizer_supspc(vec3_sp{0.1f, 0.2f, 0.3f}, inversion);
        EXPECT_EQ(s.order, 1);
        EXPECT_EQ(s.ops[0], 1);
        EXPECT_EQ(s.ops[1], 0);
    }
    {
        const qss::ss_stabiliser_type s = qss::get_stabilizer_supspc(vec3_sp{0.0f, 0.0f, 0.0f}, inversion);
        ASSERT_EQ(s.order, 2);
        EXPECT_EQ(s.trans[1], (std::array<float, 3>{0, 0, 0}));
    }
    {
        // -x + (1, 0, 0) = x at x = 1/2.
        const qss::ss_stabiliser_type s = qss::get_stabilizer_supspc(vec3_sp{0.5f, 0.0f, 0.0f}, inversion);
        ASSERT_EQ(s.order, 2);
        EXPECT_EQ(s.trans[1], (std::array<float, 3>{1, 0, 0}));
    }
    {
        // A deviation of 0.001 in total fixes the site; 0.0012 does not.
        EXPECT_EQ(qss::get_stabilizer_supspc(vec3_sp{0.0005f, 0.0f, 0.0f}, inversion).order, 2);
        EXPECT_EQ(qss::get_stabilizer_supspc(vec3_sp{0.0006f, 0.0f, 0.0f}, inversion).order, 1);
    }
    EXPECT_EQ(qss::get_stabilizer_supspc(vec3_sp{0, 0, 0}, ssc_group("x1,x2,x3,x4")).order, 1);
    // The inversion with and without the internal translation: one 3-D
    // part, listed once; the pure internal translation is an element of its own.
    const auto both = ssc_group("-x1,-x2,-x3,-x4;x1,x2,x3,x4+1/2");
    ASSERT_EQ(both.multip, 4);
    const qss::ss_stabiliser_type s = qss::get_stabilizer_supspc(vec3_sp{0, 0, 0}, both);
    EXPECT_EQ(s.order, 3);
}

// Moments: the general position, a two-fold axis along z (the moment along
// it, a zero mz refined all the same), the inversion (free), the inversion
// with time reversal and time reversal alone (no moment), and the codes
// left alone when none is refined.
TEST(SsConstraintsMoment, SpecialPositions) {
    struct row {
        const char* name;
        std::string gens;
        vec3_sp x, moment;
        std::vector<float> moment_out, codes_out;
        int ncod_out;
    };
    const std::vector<row> rows = {
        {"general position", "-x1,-x2,x3,x4", {0.1f, 0.2f, 0.3f}, {1, 2, 3}, {1, 2, 3}, {81, 91, 101}, 10},
        {"two-fold along z", "-x1,-x2,x3,x4", {0, 0, 0.3f}, {1, 2, 3}, {0, 0, 3}, {0, 0, 81}, 8},
        {"two-fold along z, mz zero", "-x1,-x2,x3,x4", {0, 0, 0.3f}, {1, 2, 0}, {0, 0, 0}, {0, 0, 81}, 8},
        {"inversion", "-x1,-x2,-x3,-x4", {0, 0, 0}, {1, 2, 3}, {1, 2, 3}, {81, 91, 101}, 10},
        {"inversion with time reversal", "-x1,-x2,-x3,-x4,-1", {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}, 7},
        {"time reversal alone", "x1,x2,x3,x4+1/2,-1", {0.1f, 0.2f, 0.3f}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}, 7},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto g = ssc_group(r.gens);
        vec3_sp m = r.moment, c{1, 1, 1};
        int ncod = 7;
        ASSERT_EQ(qss::get_spc_moment_ctr(r.x, m, c, g, ncod), qss::ss_constraint_status::done);
        EXPECT_EQ(ssc_vec(m), r.moment_out);
        EXPECT_EQ(ssc_vec(c), r.codes_out);
        EXPECT_EQ(ncod, r.ncod_out);
    }
    const auto g = ssc_group("-x1,-x2,x3,x4");
    vec3_sp m{1, 2, 3}, c{0, 0, 0};
    int ncod = 7;
    ASSERT_EQ(qss::get_spc_moment_ctr(vec3_sp{0, 0, 0}, m, c, g, ncod), qss::ss_constraint_status::done);
    EXPECT_EQ(ssc_vec(m), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(ncod, 7);
}

TEST(SsConstraintsFourier, GeneralPositionAndInversion) {
    {
        // Two harmonics at a general position: every coefficient its own
        // parameter, 10 (40 + i) + 1.
        const auto g = ssc_group("-x1,-x2,-x3,-x4");
        std::vector<float> t{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, c(12, 0.0f);
        c[0] = 1;
        int ncod = 40;
        const krsl_test::scoped_folder dir;
        ASSERT_EQ(ktr::open_unit(98, dir.path("debug.inf"), "replace", "rewind", "formatted", "write"), 0);
        ASSERT_EQ(qss::get_tfourier_ctr(vec3_sp{0.1f, 0.2f, 0.3f}, 2, ssc_harmonics(2), t, c, g, ncod, nullptr, 98),
                  qss::ss_constraint_status::done);
        ktr::close_unit(98);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(c[static_cast<std::size_t>(i)], 10.0f * (41 + i) + 1.0f) << i;
        EXPECT_EQ(t[11], 12.0f);
        EXPECT_EQ(ncod, 52);
        const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(dir.path("debug.inf")));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], " General position, no constraints in Fourier Coefficients ");
        EXPECT_EQ(lines[2], " String with free parameters: ( a, b, c, d, e, f, g, h, i, j, k, l )");
    }
    {
        // The inversion at the origin sends h to -h: the cosine parts stay
        // free (a zero one too), the sine parts vanish.
        const auto g = ssc_group("-x1,-x2,-x3,-x4");
        std::vector<float> t{1, 0, 2, 0.5f, 0.5f, 0.5f}, c(6, 1.0f);
        int ncod = 3;
        const krsl_test::scoped_folder dir;
        ASSERT_EQ(ktr::open_unit(98, dir.path("debug.inf"), "replace", "rewind", "formatted", "write"), 0);
        ASSERT_EQ(qss::get_tfourier_ctr(vec3_sp{0, 0, 0}, 1, ssc_harmonics(1), t, c, g, ncod, nullptr, 98),
                  qss::ss_constraint_status::done);
        ktr::close_unit(98);
        EXPECT_EQ(t, (std::vector<float>{1, 0, 2, 0, 0, 0}));
        EXPECT_EQ(c, (std::vector<float>{41, 51, 61, 0, 0, 0}));
        EXPECT_EQ(ncod, 6);
        const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(dir.path("debug.inf")));
        std::vector<std::string> wanted = {" => Superspace stabilizer without identity, order:  2",
                                           "     Sum of TFour:         1.0000        0.0000        2.0000        0.0000"
                                           "        0.0000        0.0000",
                                           " Number of free parameters:    3",
                                           " String with free parameters: ( a, b, c, 0, 0, 0 )",
                                           " Resulting integer codes:      4     5     6     0     0     0"};
        for (const std::string& w : wanted) EXPECT_NE(std::find(lines.begin(), lines.end(), w), lines.end()) << w;
        int operators = 0;
        for (const std::string& l : lines) operators += l.rfind(" Constraint Matrix for operator ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(operators, 2);
    }
    {
        // theta det R = -I with eps = 1: the average map is 0, nothing is free.
        const auto g = ssc_group("-x1,-x2,-x3,x4,-1");
        std::vector<float> t{1, 2, 3, 4, 5, 6}, c(6, 1.0f);
        int ncod = 3;
        ASSERT_EQ(qss::get_tfourier_ctr(vec3_sp{0, 0, 0}, 1, ssc_harmonics(1), t, c, g, ncod),
                  qss::ss_constraint_status::done);
        EXPECT_EQ(t, std::vector<float>(6, 0.0f));
        EXPECT_EQ(c, std::vector<float>(6, 0.0f));
        EXPECT_EQ(ncod, 3);
    }
    {
        // A two-fold axis along z with the internal coordinate kept: the
        // moment along z is free in both parts, shared by nothing.
        const auto g = ssc_group("-x1,-x2,x3,x4");
        std::vector<float> t{1, 1, 2, 1, 1, 0}, c(6, 1.0f);
        int ncod = 0;
        ASSERT_EQ(qss::get_tfourier_ctr(vec3_sp{0, 0, 0.4f}, 1, ssc_harmonics(1), t, c, g, ncod),
                  qss::ss_constraint_status::done);
        EXPECT_EQ(t, (std::vector<float>{0, 0, 2, 0, 0, 0}));
        EXPECT_EQ(c, (std::vector<float>{0, 0, 11, 0, 0, 21}));
        EXPECT_EQ(ncod, 2);
    }
}

TEST(SsConstraintsFourier, NothingToDoAndRefusals) {
    const auto g = ssc_group("-x1,-x2,-x3,-x4");
    std::vector<float> t{1, 2, 3, 4, 5, 6}, c(6, 0.0f);
    int ncod = 5;
    ASSERT_EQ(qss::get_tfourier_ctr(vec3_sp{0, 0, 0}, 1, ssc_harmonics(1), t, c, g, ncod),
              qss::ss_constraint_status::done);
    EXPECT_EQ(t, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ncod, 5);
    // Five harmonics: 30 coefficients, beyond the 26 letters.
    std::vector<float> t5(30, 1.0f), c5(30, 1.0f);
    EXPECT_EQ(qss::get_tfourier_ctr(vec3_sp{0, 0, 0}, 5, ssc_harmonics(5), t5, c5, g, ncod),
              qss::ss_constraint_status::too_many_parameters);
    EXPECT_EQ(ncod, 5);
    // Exchanging the two modulation vectors sends harmonic (1, 0) to (0, 1),
    // which the table of the phase lacks.
    const auto swap = ssc_group("x2,x1,-x3,x5,x4");
    ASSERT_EQ(swap.nk, 2);
    ktr::array2<int> q("q_coeff", 1, 2, 1, 1, 0);
    q(1, 1) = 1;
    std::vector<float> t1{1, 2, 3, 4, 5, 6}, c1(6, 1.0f);
    EXPECT_EQ(qss::get_tfourier_ctr(vec3_sp{0, 0, 0}, 1, q, t1, c1, swap, ncod),
              qss::ss_constraint_status::harmonic_not_closed);
    EXPECT_EQ(t1, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ncod, 5);
}

} // namespace
