// The older site constraints on magnetic moments: the averaged test moment
// of a stabiliser (the identity and one magnetic operator given by its
// moment matrix) decides which components are fixed, equal, opposite or in
// a ratio; the codes keep the sign of a negative input; a tied component
// refines exactly when the one it follows does.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "library/test_support.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "codes/QM_Codes.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
using krsl_math_3d::vec3_sp;
using mat = std::array<std::array<int, 3>, 3>;

// A magnetic group of two moment operators: the identity and m.
symm::magnetic_space_group_type two_operators(const mat& m) {
    symm::magnetic_space_group_type g;
    g.moment_operators.allocate(1, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            g.moment_operators(1).rotation(i, j) = i == j ? 1 : 0;
            g.moment_operators(2).rotation(i, j) = m[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
        }
    return g;
}

TEST(MomentConstraintsOld, PatternsOfTheAveragedMoment) {
    struct row {
        const char* what;
        int order; // 1: the identity alone
        mat m;
        vec3_sp codes, expected, moment_after; // from the moment (1, 2, 3)
        vec3_sp average;
    };
    const mat none{};
    const row rows[] = {
        {"identity only: multipliers 1, signs kept", 1, none, {21.5f, -32, 0.5f}, {21, -31, 51}, {1, 2, 3},
         {17, 7, 5}},
        {"2 along c", 2, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {21, 31, 41}, {0, 0, 41}, {0, 0, 3}, {0, 0, 5}},
        {"2 along c with time inversion", 2, {{{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {21, 31, 41}, {21, 31, 0},
         {1, 2, 0}, {17, 7, 0}},
        {"x and y exchanged: a a c, a negative code stays negative", 2, {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}},
         {-21, 31, 41}, {-21, 21, 41}, {1, 1, 3}, {12, 12, 5}},
        // my follows mx, which is fixed: my stays fixed
        {"tied to a fixed component", 2, {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}}, {0, 31, 41}, {0, 0, 41}, {1, 1, 3},
         {12, 12, 5}},
        // my follows mx, which is refined: my moves with it though its own
        // code is 0
        {"unrefined component tied to a refined one", 2, {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}}, {21, 0, 41},
         {21, 21, 41}, {1, 1, 3}, {12, 12, 5}},
        {"x and y exchanged with a sign: a -a a", 2, {{{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}}, {21, 31, 41},
         {21, -21, 21}, {1, -1, 1}, {5, -5, 5}},
        {"a ratio 2 of my to mz", 2, {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}, {21, 31, 41}, {21, 42, 41}, {1, 6, 3},
         {11, 12, 6}},
        {"a ratio 3 of mx to my", 2, {{{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}}, {21, 31, 41}, {33, 31, 41}, {6, 2, 3},
         {20.5f, 7, 5}},
    };
    krsl_test::scoped_folder dir;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto g = two_operators(r.m);
        vec3_sp moment{1, 2, 3}, codes = r.codes;
        int maxcode = 4;
        const int ptr[2] = {1, 2};
        const float atr[6] = {};
        const int unit = 43;
        ASSERT_EQ(krsl_text_records::open_unit(unit, dir.path("trace.txt"), "replace"), 0);
        quelmark_codes::get_moment_ctr_old({0.1f, 0.2f, 0.3f}, moment, g, maxcode, codes, nullptr, &r.order, ptr, atr,
                                           &unit);
        krsl_text_records::close_unit(unit);
        const std::string text = krsl_test::slurp(dir.path("trace.txt"));
        const std::size_t at = text.find("Moment_TOT vector    : ");
        ASSERT_NE(at, std::string::npos) << text;
        std::istringstream avg(text.substr(at + 23));
        vec3_sp listed;
        avg >> listed(1) >> listed(2) >> listed(3);
        for (long i = 1; i <= 3; ++i) {
            EXPECT_FLOAT_EQ(codes(i), r.expected(i)) << "code " << i;
            EXPECT_FLOAT_EQ(moment(i), r.moment_after(i)) << "moment " << i;
            EXPECT_FLOAT_EQ(listed(i), r.average(i)) << "average " << i;
        }
    }
}

TEST(MomentConstraintsOld, NoCodesNoChange) {
    const auto g = two_operators({{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}});
    vec3_sp moment{1, 2, 3}, codes{0, 0, 0};
    int maxcode = 4;
    const int order = 2, ptr[2] = {1, 2};
    const float atr[6] = {};
    quelmark_codes::get_moment_ctr_old({0, 0, 0}, moment, g, maxcode, codes, nullptr, &order, ptr, atr);
    EXPECT_EQ(moment, (vec3_sp{1, 2, 3}));
    EXPECT_EQ(codes, (vec3_sp{0, 0, 0}));
    EXPECT_EQ(maxcode, 4);
}

} // namespace
