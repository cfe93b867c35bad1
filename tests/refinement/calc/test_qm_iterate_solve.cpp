// The normal equations of the least-squares engine: the double-precision
// solve with its inverse and condition estimate (worked examples and random
// symmetric positive-definite matrices against numpy.linalg), the singular
// pivot that ends the run with the listing kept, the damping of shifts and
// the shift test of convergence, and the accumulation point by point.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "refinement/engine_support.h"

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace lsq = qm_iterate_calc_cw;

ktr::array2<float> matrix(const std::vector<std::vector<double>>& rows) {
    const int n = static_cast<int>(rows.size());
    ktr::array2<float> a("a", 1, n, 1, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) a(i, j) = static_cast<float>(rows[i - 1][j - 1]);
    return a;
}
ktr::array1<float> vector_of(const std::vector<double>& v) {
    ktr::array1<float> b("b", 1, static_cast<long>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) b(static_cast<long>(i) + 1) = static_cast<float>(v[i]);
    return b;
}

TEST(NormalSolve, WorkedExamples) {
    struct solve_case {
        std::vector<std::vector<double>> a;
        std::vector<double> b;
        std::vector<std::vector<double>> inverse;
        std::vector<double> solution;
        double cond;
    };
    const std::vector<solve_case> cases = {
        {{{4, 2}, {2, 3}}, {2, 1}, {{0.375, -0.25}, {-0.25, 0.5}}, {0.5, 0}, 4.5},
        {{{4}}, {2}, {{0.25}}, {0.5}, 1.0},
        // A row order that needs the pivoting: the first pivot is the second row.
        {{{1, 4}, {4, 1}}, {5, 5}, {{-1.0 / 15, 4.0 / 15}, {4.0 / 15, -1.0 / 15}}, {1, 1}, 5 * (5.0 / 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("order " + std::to_string(c.a.size()));
        auto a = matrix(c.a);
        auto b = vector_of(c.b);
        float cond = -1;
        ASSERT_EQ(lsq::invert_normal(a, b, static_cast<int>(c.a.size()), cond), lsq::solve_status::ok);
        for (std::size_t i = 0; i < c.a.size(); ++i) {
            EXPECT_NEAR(b(static_cast<long>(i) + 1), c.solution[i], 1e-6);
            for (std::size_t j = 0; j < c.a.size(); ++j)
                EXPECT_NEAR(a(static_cast<long>(i) + 1, static_cast<long>(j) + 1), c.inverse[i][j], 1e-6);
        }
        EXPECT_NEAR(cond, c.cond, 1e-5);
    }
}

// The random matrices of tools/gen_normal_matrix_numpy.py: well conditioned
// ones, and ones whose condition (about 1e6) a single-precision inversion
// would spoil in the third digit.
TEST(NormalSolve, RandomPositiveDefiniteAgainstNumpy) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/normal_matrix/spd_inverses_numpy.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    auto read_row = [&](int n) {
        std::getline(in, line);
        std::istringstream s(line);
        std::vector<double> row(static_cast<std::size_t>(n));
        for (auto& v : row) s >> v;
        return row;
    };
    while (std::getline(in, line)) {
        if (line.rfind("case ", 0) != 0) continue;
        std::istringstream head(line.substr(5));
        std::string name;
        int n = 0;
        double cond_ref = 0;
        head >> name >> n >> cond_ref;
        SCOPED_TRACE(name);
        std::vector<std::vector<double>> a_rows, inv_rows;
        for (int i = 0; i < n; ++i) a_rows.push_back(read_row(n));
        const auto b_ref = read_row(n);
        for (int i = 0; i < n; ++i) inv_rows.push_back(read_row(n));
        const auto x_ref = read_row(n);
        auto a = matrix(a_rows);
        auto b = vector_of(b_ref);
        float cond = 0;
        ASSERT_EQ(lsq::invert_normal(a, b, n, cond), lsq::solve_status::ok);
        double inv_max = 0, x_max = 0;
        for (int i = 0; i < n; ++i) {
            x_max = std::max(x_max, std::fabs(x_ref[static_cast<std::size_t>(i)]));
            for (int j = 0; j < n; ++j) inv_max = std::max(inv_max, std::fabs(inv_rows[i][j]));
        }
        for (int i = 1; i <= n; ++i) {
            EXPECT_NEAR(b(i), x_ref[static_cast<std::size_t>(i - 1)], 2e-6 * x_max) << "solution " << i;
            for (int j = 1; j <= n; ++j)
                EXPECT_NEAR(a(i, j), inv_rows[i - 1][j - 1], 2e-6 * inv_max) << "inverse " << i << "," << j;
        }
        EXPECT_NEAR(cond, cond_ref, 1e-5 * cond_ref);
        ++cases;
    }
    EXPECT_EQ(cases, 8);
}

// A singular matrix whose elimination is exact in binary arithmetic: the
// third pivot is exactly zero.
TEST(NormalSolve, SingularPivotLeavesTheEquations) {
    auto a = matrix({{2, 1, 1}, {1, 1, 0}, {1, 0, 1}});
    auto b = vector_of({1, 2, 3});
    float cond = -1;
    EXPECT_EQ(lsq::invert_normal(a, b, 3, cond), lsq::solve_status::singular_pivot);
    EXPECT_EQ(a(1, 1), 2.0f);
    EXPECT_EQ(b(3), 3.0f);
    EXPECT_EQ(cond, -1.0f);
}

class NormalSolveStop : public quelmark_test::engine_test {};

// The singular pivot ends the run through the stop routine (status 1) with
// its message; what the listing and the summary held before is kept.
TEST_F(NormalSolveStop, SingularPivotEndsTheRunKeepingTheListing) {
    ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
    ktr::write_line(7, " listing line before the solve");
    ktr::write_line(8, " summary line before the solve");
    auto a = matrix({{2, 1, 1}, {1, 1, 0}, {1, 0, 1}});
    auto b = vector_of({1, 1, 1});
    float cond = 0;
    ktr::flush_unit(7);
    ktr::flush_unit(8);
    EXPECT_EXIT(lsq::dp_inv(a, b, 3, cond), ::testing::ExitedWithCode(1), "");
    ktr::close_unit(7);
    ktr::close_unit(8);
    const auto out = file_lines("listing.txt");
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], " listing line before the solve");
    EXPECT_EQ(out[1], " ==> Singular matrix!!, fix some parameters!");
    const auto sum = file_lines("summary.txt");
    ASSERT_GE(sum.size(), 1u);
    EXPECT_EQ(sum[0], " summary line before the solve");
    const auto msg = messages();
    ASSERT_GE(msg.size(), 2u);
    EXPECT_EQ(msg[msg.size() - 2], " =>  Singular matrix!!, fix some parameters!");
    EXPECT_EQ(msg.back(), " =>  Singular Matrix!!");
}

TEST(ShiftDamping, RuleByCase) {
    struct damping_case {
        float previous, shift;
        bool first_cycle;
        float applied, kept;
    };
    const std::vector<damping_case> cases = {
        {0.2f, -0.1f, false, -0.1f, -0.1f}, // signs differ, the shift is small: it stands
        {0.2f, -0.2f, false, -0.1f, 0.2f},  // signs differ, not small: halved, the previous shift stays
        {0.2f, 0.3f, false, 0.3f, 0.3f},    // same sign
        {-0.2f, 0.0f, false, 0.0f, 0.0f},   // a zero shift is small against any previous one
        {0.0f, -0.4f, false, -0.2f, 0.0f},  // a previous shift of zero in a later cycle counts as positive
        {0.0f, -0.4f, true, -0.4f, -0.4f},  // the first cycle has no previous shift: nothing is halved
        {0.0f, 0.4f, true, 0.4f, 0.4f},
    };
    for (const auto& c : cases) {
        ktr::array1<float> shift("shift", 1, 1, c.shift), previous("previous", 1, 1, c.previous);
        lsq::damp_shifts(shift, previous, 1, c.first_cycle);
        EXPECT_FLOAT_EQ(shift(1), c.applied) << c.previous << " " << c.shift << " " << c.first_cycle;
        EXPECT_FLOAT_EQ(previous(1), c.kept) << c.previous << " " << c.shift << " " << c.first_cycle;
    }
}

TEST(ShiftTest, LargestRatio) {
    struct ratio_case {
        std::vector<float> shifts, variances;
        float eps;
        int parameter;
        float ratio;
    };
    const std::vector<ratio_case> cases = {
        {{0.05f}, {1.0e-4f}, 0.1f, 1, 50.0f},
        {{0.05f}, {1.0e-4f}, 0.0f, 1, 0.05f / 1.0e-7f},
        {{0.0f, 0.0f}, {1.0f, 1.0f}, 0.1f, 0, 0.0f},           // nothing moves: no parameter
        {{0.1f, -0.1f, 0.05f}, {1.0f, 1.0f, 1.0f}, 1.0f, 1, 0.1f}, // equal magnitudes: the first wins
        {{0.1f, -0.3f}, {1.0f, 1.0f}, 1.0f, 2, -0.3f},         // the sign of the ratio is kept
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.shifts.size());
        ktr::array1<float> shift("shift", 1, n);
        ktr::array2<float> cov("cov", 1, n, 1, n);
        for (int m = 1; m <= n; ++m) {
            shift(m) = c.shifts[static_cast<std::size_t>(m - 1)];
            cov(m, m) = c.variances[static_cast<std::size_t>(m - 1)];
        }
        const auto r = lsq::largest_shift_ratio(shift, cov, n, c.eps);
        EXPECT_EQ(r.parameter, c.parameter);
        EXPECT_FLOAT_EQ(r.ratio, c.ratio);
    }
}

class NormalAccumulation : public quelmark_test::engine_test {};

// A straight line y = 3 - 2x + noise-free points, weighted: the equations
// accumulated point by point (upper triangle), mirrored and solved give the
// two coefficients from a start of zero.
TEST_F(NormalAccumulation, StraightLineFromPoints) {
    make_pattern(4, 0.0f, 1.0f, 3, 4);
    qp::maxs = 2;
    for (int m = 1; m <= 2; ++m) {
        qp::vx(m) = 0;
        for (int l = 1; l <= 2; ++l) qp::rjac(m, l) = 0;
    }
    for (int k = 0; k < 20; ++k) {
        const float x = 0.25f * static_cast<float>(k);
        qp::deriv(1) = 1.0f;
        qp::deriv(2) = x;
        const float w = 1.0f + 0.1f * static_cast<float>(k % 3);
        lsq::add_to_normal_equations(w, 3.0f - 2.0f * x);
    }
    EXPECT_EQ(qp::rjac(2, 1), 0.0f); // nothing below the diagonal
    qp::rjac(2, 1) = qp::rjac(1, 2);
    float cond = 0;
    lsq::dp_inv(qp::rjac, qp::vx, 2, cond);
    EXPECT_NEAR(qp::vx(1), 3.0f, 1e-5);
    EXPECT_NEAR(qp::vx(2), -2.0f, 1e-5);
}

} // namespace
