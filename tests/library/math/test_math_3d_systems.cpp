// Small integer linear systems of krsl_math_3d.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "math/KRSL_Math_3D.h"

using namespace krsl_math_3d;
using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;
using v2f = fixed_array1<float, 1, 2>;
using v2i = fixed_array1<int, 1, 2>;

namespace {

// The solver's text for one equation in three variables without a zero coefficient. Such a system
// has solutions, so the random and rotation tests accept this message, but only when the matrix
// has rank 1. The exact text is compared, so the wording here and in the solver must change
// together.
const std::string two_parameters = "Inconsistent case ax+by+cz=t (1x3)";

// A solution in the arrays' form, for any number of variables.
struct sol {
    // Variable i equals ts[i] when ix[i] is 0, otherwise ts[i] + x[i] * p, where p is the free
    // parameter numbered ix[i], counted from 1. For 2 y1 - y2 = 1 the solver gives ts (0, -1), x
    // (1, 2), ix (1, 1): y1 = p and y2 = -1 + 2p, and 2p - (-1 + 2p) = 1 for any p.
    std::vector<float> ts, x;
    std::vector<int> ix;
};

// Rank of an integer matrix by elimination in doubles.
int rank_of(std::vector<std::vector<double>> a) {
    // The argument is a copy because the elimination overwrites it, and it needs at least one row,
    // since a[0] supplies the column count. For the rows (1, 1) and (2, 2) the factor is 2, the
    // second row becomes (0, 0), the second column finds no pivot, and the rank is 1.
    const std::size_t nr = a.size(), nc = a[0].size();
    int rank = 0;
    for (std::size_t c = 0; c < nc && static_cast<std::size_t>(rank) < nr; ++c) {
        std::size_t p = static_cast<std::size_t>(rank);
        while (p < nr && std::fabs(a[p][c]) < 1e-9) ++p;
        if (p == nr) continue;
        std::swap(a[p], a[static_cast<std::size_t>(rank)]);
        for (std::size_t r = 0; r < nr; ++r) {
            if (r == static_cast<std::size_t>(rank)) continue;
            const double f = a[r][c] / a[static_cast<std::size_t>(rank)][c];
            for (std::size_t q = 0; q < nc; ++q) a[r][q] -= f * a[static_cast<std::size_t>(rank)][q];
        }
        ++rank;
    }
    return rank;
}

std::vector<std::vector<double>> as_doubles(const std::vector<std::vector<int>>& a) {
    std::vector<std::vector<double>> ad;
    for (const auto& row : a) ad.emplace_back(row.begin(), row.end());
    return ad;
}

// Every equation holds for several values of each free parameter, and the
// parameters are as many as the solution set needs.
void expect_solves(const std::vector<std::vector<int>>& a, const std::vector<float>& t, const sol& s,
                   const std::string& what) {
    // The gtest ASSERT macros return from this function only; a caller that must stop after a
    // failure has to ask HasFatalFailure().
    const std::size_t nv = s.ts.size();
    std::vector<bool> is_param(nv + 1, false);
    for (std::size_t i = 0; i < nv; ++i) {
        const int m = s.ix[i];
        // The range check comes before m is used as an index, here and in the probe loop, where an
        // unchecked value would read outside the arrays.
        ASSERT_GE(m, 0) << what;
        ASSERT_LE(m, static_cast<int>(nv)) << what;
        if (m != 0) {
            is_param[static_cast<std::size_t>(m)] = true;
            const std::size_t f = static_cast<std::size_t>(m - 1);
            ASSERT_EQ(s.ix[f], m) << what; // the parameter's own variable is free
            ASSERT_EQ(s.ts[f], 0.0f) << what;
            ASSERT_EQ(s.x[f], 1.0f) << what;
        }
    }
    int params = 0;
    for (bool b : is_param) params += b;
    // The solution set has nv - rank dimensions. Without this count a solver that returned one
    // point of a line would pass, as that point satisfies the equations too. For (0, 1, -1) the
    // rank is 1, so two parameters must appear, as in ix = (1, 2, 2).
    ASSERT_EQ(params, static_cast<int>(nv) - rank_of(as_doubles(a))) << what;
    const double probes[3][3] = {{0.0, 0.0, 0.0}, {0.37, -1.25, 2.5}, {-3.0, 0.8, -0.6}};
    for (const auto& pr : probes) {
        std::vector<double> y(nv);
        for (std::size_t i = 0; i < nv; ++i)
            y[i] = s.ix[i] == 0 ? s.ts[i] : s.ts[i] + s.x[i] * pr[s.ix[i] - 1];
        for (std::size_t r = 0; r < a.size(); ++r) {
            double lhs = 0;
            for (std::size_t i = 0; i < nv; ++i) lhs += a[r][i] * y[i];
            // The bound grows with the right-hand side and the probe because ts and x are
            // four-byte floats. With t = 0.5 and the zero probe it is 2e-5 * 1.5 = 3e-5. Its floor
            // of 2e-5 also admits the null rows that the solver accepts with t = 1e-5.
            ASSERT_NEAR(lhs, t[r], 2e-5 * (1 + std::fabs(t[r]) + 10 * (std::fabs(pr[0]) + std::fabs(pr[1]) + std::fabs(pr[2]))))
                << what << " row " << r;
        }
    }
}

// Calls the solver for the shape of a; returns whether it reported an error.
bool solve(const std::vector<std::vector<int>>& a, const std::vector<float>& t, sol& s) {
    // The branches pick the solver by shape, and the last one takes whatever is left as 3x3, so a
    // must then have three rows of three values and t three entries.
    const std::size_t nr = a.size(), nv = a[0].size();
    s.ts.assign(nv, 0);
    s.x.assign(nv, 0);
    s.ix.assign(nv, 0);
    if (nr == 1 && nv == 2) {
        v2f ts, x;
        v2i ix;
        resolv_sist_1x2(v2i{a[0][0], a[0][1]}, t[0], ts, x, ix);
        for (int i = 1; i <= 2; ++i) s.ts[i - 1] = ts(i), s.x[i - 1] = x(i), s.ix[i - 1] = ix(i);
    } else if (nr == 1 && nv == 3) {
        vec3_sp ts, x;
        vec3_i ix;
        resolv_sist_1x3(vec3_i{a[0][0], a[0][1], a[0][2]}, t[0], ts, x, ix);
        for (int i = 1; i <= 3; ++i) s.ts[i - 1] = ts(i), s.x[i - 1] = x(i), s.ix[i - 1] = ix(i);
    } else if (nr == 2 && nv == 2) {
        v2f ts, x;
        v2i ix;
        resolv_sist_2x2(fixed_array2<int, 2, 2>{{a[0][0], a[0][1]}, {a[1][0], a[1][1]}}, v2f{t[0], t[1]}, ts, x, ix);
        for (int i = 1; i <= 2; ++i) s.ts[i - 1] = ts(i), s.x[i - 1] = x(i), s.ix[i - 1] = ix(i);
    } else if (nr == 2 && nv == 3) {
        vec3_sp ts, x;
        vec3_i ix;
        resolv_sist_2x3(fixed_array2<int, 2, 3>{{a[0][0], a[0][1], a[0][2]}, {a[1][0], a[1][1], a[1][2]}},
                        v2f{t[0], t[1]}, ts, x, ix);
        for (int i = 1; i <= 3; ++i) s.ts[i - 1] = ts(i), s.x[i - 1] = x(i), s.ix[i - 1] = ix(i);
    } else {
        vec3_sp ts, x;
        vec3_i ix;
        mat3_i m;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) m(r, c) = a[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
        resolv_sist_3x3(m, vec3_sp{t[0], t[1], t[2]}, ts, x, ix);
        for (int i = 1; i <= 3; ++i) s.ts[i - 1] = ts(i), s.x[i - 1] = x(i), s.ix[i - 1] = ix(i);
    }
    // Nothing here clears the flag, so tests that call solve in a loop depend on the solver to set
    // it afresh. When it is true, the callers leave s unread.
    return err_math3d;
}

std::string describe(const std::vector<std::vector<int>>& a, const std::vector<float>& t) {
    std::string s;
    for (std::size_t r = 0; r < a.size(); ++r) {
        s += "(";
        for (int v : a[r]) s += std::to_string(v) + " ";
        s += "| " + std::to_string(t[r]) + ") ";
    }
    return s;
}

} // namespace

TEST(SmallSystems, WorkedCases) {
    // The expected values fix one particular parametrisation and are compared without a tolerance,
    // as the fractions used are exact in binary. For the rows (1, 2), (3, 4) and t = (5, 6) the
    // only solution is (-4, 4.5): -4 + 9 = 5 and -12 + 18 = 6.
    struct {
        std::vector<std::vector<int>> a;
        std::vector<float> t;
        std::vector<int> ix;
        std::vector<float> ts, x;
    } cases[] = {
        {{{0, 0}}, {5.0e-6f}, {1, 2}, {0, 0}, {1, 1}},
        {{{2, -1}}, {1}, {1, 1}, {0, -1}, {1, 2}},
        {{{4, 0}}, {1}, {0, 2}, {0.25f, 0}, {0, 1}},
        {{{0, 1, -1}}, {0.5f}, {1, 2, 2}, {0, 0, -0.5f}, {1, 1, 1}},
        {{{0, 0, 2}}, {0.5f}, {1, 2, 0}, {0, 0, 0.25f}, {1, 1, 0}},
        {{{0, 0}, {0, 0}}, {1.0e-5f, -1.0e-5f}, {1, 2}, {0, 0}, {1, 1}}, // |t| = eps is accepted here
        {{{1, 1}, {2, 2}}, {1, 2}, {1, 1}, {0, 1}, {1, -1}},
        {{{1, 2}, {3, 4}}, {5, 6}, {0, 0}, {-4, 4.5f}, {0, 0}},
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0.5f, 0, 0.25f}, {0, 0, 0}, {0.5f, 0, 0.25f}, {0, 0, 0}},
        {{{0, 0, 0}, {0, -2, 0}, {0, 0, -2}}, {0, -0.5f, 0}, {1, 0, 0}, {0, 0.25f, 0}, {1, 0, 0}},
        {{{-1, 0, 1}, {1, -1, 0}, {0, 1, -1}}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
        {{{0, 1, 1}, {1, 1, 0}}, {0.5f, 0.25f}, {1, 1, 1}, {0, 0.25f, 0.25f}, {1, -1, 1}},
        // Threefold axis along [111] of a cubic group: W - I y = -t.
        {{{-1, 0, 1}, {1, -1, 0}, {0, 1, -1}}, {0.5f, -0.5f, 0}, {1, 1, 1}, {0, 0.5f, 0.5f}, {1, 1, 1}},
        // Twofold axis along z: y3 free.
        {{{-2, 0, 0}, {0, -2, 0}, {0, 0, 0}}, {-0.5f, 0, 0}, {0, 0, 3}, {0.25f, 0, 0}, {0, 0, 1}},
        // Two rows without a zero coefficient, independent: a line, y1 free.
        {{{1, 1, 1}, {1, 2, 3}}, {1, 2}, {1, 1, 1}, {0, 1, 0}, {1, -2, 1}},
        {{{1, 1, 1}, {1, 2, 3}, {2, 3, 4}}, {1, 2, 3}, {1, 1, 1}, {0, 1, 0}, {1, -2, 1}},
    };
    for (const auto& c : cases) {
        sol s;
        const std::string what = describe(c.a, c.t);
        ASSERT_FALSE(solve(c.a, c.t, s)) << what << err_math3d_mess.trimmed();
        EXPECT_EQ(s.ix, c.ix) << what;
        EXPECT_EQ(s.ts, c.ts) << what;
        EXPECT_EQ(s.x, c.x) << what;
        expect_solves(c.a, c.t, s, what);
    }
}

TEST(SmallSystems, InconsistentSystemsAreReported) {
    // Most rows here depend on each other while their right-hand sides do not follow: twice (1, 1
    // | 1) is (2, 2 | 2), not 5. The entry (1, 1, 1) differs: it has the solutions y3 = 0.5 - p1 -
    // p2, but ix holds only one parameter per variable.
    struct {
        std::vector<std::vector<int>> a;
        std::vector<float> t;
        std::string message;
    } cases[] = {
        {{{0, 0}}, {1.0e-5f}, "Inconsistent solution (1x2)"}, // the one-row test is strict
        {{{0, 0, 0}}, {0.5f}, "Inconsistent solution (1 x 3)"},
        {{{1, 1, 1}}, {0.5f}, two_parameters},
        {{{0, 0}, {0, 0}}, {0, 2.0e-5f}, "Inconsistent solution (2x2)"},
        {{{0, 0, 0}, {0, 0, 0}}, {0.1f, 0}, "Inconsistent solution in (2x3)"},
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 1.0e-5f}, "Inconsistent system (3 x 3)"},
        // Proportional rows with right-hand sides that disagree.
        {{{1, 1}, {2, 2}}, {1, 5}, "Inconsistent solution (2x2)"},
        {{{1, 2}, {0, 0}}, {1, 0.5f}, "Inconsistent solution (2x2)"},
        {{{0, 1, 2}, {0, 2, 4}}, {1, 3}, "Inconsistent solution in (2x3)"},
        {{{1, 0, 1}, {0, 0, 0}}, {1, 0.25f}, "Inconsistent solution in (2x3)"},
        {{{1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {0.5f, 0.25f, 0}, "Inconsistent system (3 x 3)"},
        {{{1, 1, 0}, {0, 1, 1}, {1, 2, 1}}, {0.5f, 0.5f, 0}, "Inconsistent system (3 x 3)"},
        {{{-1, 0, 1}, {1, -1, 0}, {0, 1, -1}}, {0.5f, 0, 0}, "Inconsistent system (3 x 3)"},
        {{{0, 0, 0}, {1, 2, 0}, {2, 4, 0}}, {0, 1, 1}, "Inconsistent system (3 x 3)"},
    };
    for (const auto& c : cases) {
        sol s;
        EXPECT_TRUE(solve(c.a, c.t, s)) << describe(c.a, c.t);
        EXPECT_EQ(err_math3d_mess, c.message) << describe(c.a, c.t);
    }
}

TEST(SmallSystems, RatiosThatDoNotDivideStillGiveTheSolution) {
    // Rows whose coefficient ratios are not integers (and two that would
    // divide by zero in the elimination of the third variable).
    const std::vector<std::vector<std::vector<int>>> systems = {
        {{0, 1, 2}, {1, 0, 3}}, {{0, 2, 3}, {1, 0, 2}}, {{0, 1, 2}, {1, 1, 3}}, {{0, 1, 2}, {1, 1, 2}},
        {{2, 0, 3}, {0, 3, 2}}, {{1, 2, 0}, {0, 3, 2}}, {{3, 2, 0}, {2, 0, 1}}};
    // No parametrisation is prescribed here, only that the equations hold. For (2, 0, 3), (0, 3,
    // 2) and t = (0.5, 0.75), with y3 = p, the line is y1 = 0.25 - 1.5p and y2 = 0.25 - 2p/3, so
    // integer division of the ratios would give a wrong one.
    for (const auto& a : systems) {
        for (const std::vector<float>& t : {std::vector<float>{0.5f, 0.75f}, std::vector<float>{0.25f, -1.0f}}) {
            sol s;
            ASSERT_FALSE(solve(a, t, s)) << describe(a, t) << err_math3d_mess.trimmed();
            expect_solves(a, t, s, describe(a, t));
        }
    }
}

TEST(SmallSystems, RandomConsistentIntegerSystemsSatisfyTheirEquations) {
    std::mt19937 gen(31415);
    int solved = 0, two_param = 0;
    const int shapes[5][2] = {{1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};
    for (int rep = 0; rep < 6000; ++rep) {
        const int nr = shapes[rep % 5][0], nv = shapes[rep % 5][1];
        const int range = rep % 2 ? 2 : 4;
        std::uniform_int_distribution<int> coef(-range, range), zero(0, 2);
        std::vector<std::vector<int>> a(static_cast<std::size_t>(nr), std::vector<int>(static_cast<std::size_t>(nv)));
        for (auto& row : a)
            for (auto& v : row) v = zero(gen) == 0 ? 0 : coef(gen);
        // Make some systems singular: a row as a combination of others.
        if (nr >= 2 && rep % 3 == 0) {
            const int k = coef(gen), l = nr == 3 ? coef(gen) : 0;
            for (int c = 0; c < nv; ++c)
                a[static_cast<std::size_t>(nr - 1)][static_cast<std::size_t>(c)] =
                    k * a[0][static_cast<std::size_t>(c)] + (nr == 3 ? l * a[1][static_cast<std::size_t>(c)] : 0);
        }
        std::uniform_int_distribution<int> quarter(-8, 8);
        std::vector<double> y(static_cast<std::size_t>(nv));
        // The right-hand side is computed from a chosen point, so a solution exists by
        // construction. Quarters times small integers are exact in four-byte floats, so narrowing
        // t below loses nothing and dependent rows stay consistent.
        for (auto& v : y) v = 0.25 * quarter(gen);
        std::vector<float> t(static_cast<std::size_t>(nr));
        for (int r = 0; r < nr; ++r) {
            double s = 0;
            for (int c = 0; c < nv; ++c) s += a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] * y[static_cast<std::size_t>(c)];
            t[static_cast<std::size_t>(r)] = static_cast<float>(s);
        }
        sol s;
        const std::string what = describe(a, t);
        if (solve(a, t, s)) {
            // The only failure of a consistent system: a plane of solutions
            // that needs two parameters in one variable (rank 1 in three
            // variables, an equation without a zero coefficient).
            ASSERT_EQ(err_math3d_mess, two_parameters) << what;
            ASSERT_EQ(rank_of(as_doubles(a)), 1) << what;
            ++two_param;
            continue;
        }
        ++solved;
        expect_solves(a, t, s, what);
        if (HasFatalFailure()) return;
    }
    // Keeps the test from passing through the error branch alone: of 6000 systems more than 5000
    // must be solved, and the two-parameter case must occur at least once.
    EXPECT_GT(solved, 5000);
    EXPECT_GT(two_param, 0);
}

TEST(SmallSystems, RandomInconsistentSystemsAreNeverSolved) {
    std::mt19937 gen(2718);
    std::uniform_int_distribution<int> coef(-3, 3), zero(0, 2), quarter(-8, 8);
    for (int rep = 0; rep < 3000; ++rep) {
        const int nr = rep % 2 ? 3 : 2, nv = rep % 3 ? 3 : 2;
        // Three rows by two columns would fall into the 3x3 branch of solve, which reads a third
        // column that is not there. Skipping it leaves 2500 of the 3000 repetitions.
        if (nr == 3 && nv == 2) continue;
        std::vector<std::vector<int>> a(static_cast<std::size_t>(nr), std::vector<int>(static_cast<std::size_t>(nv)));
        for (auto& row : a)
            for (auto& v : row) v = zero(gen) == 0 ? 0 : coef(gen);
        // The last row is k r1 (+ l r2); its right-hand side misses by 1/2.
        const int k = coef(gen), l = coef(gen);
        for (int c = 0; c < nv; ++c)
            a.back()[static_cast<std::size_t>(c)] =
                k * a[0][static_cast<std::size_t>(c)] + (nr == 3 ? l * a[1][static_cast<std::size_t>(c)] : 0);
        std::vector<float> t(static_cast<std::size_t>(nr));
        for (int r = 0; r + 1 < nr; ++r) t[static_cast<std::size_t>(r)] = 0.25f * static_cast<float>(quarter(gen));
        // With two rows, k = 2 and t[0] = 0.25 the consistent value would be 0.5, and the system
        // gets 1.0. The terms are multiples of 1/4 and exact, so the miss is exactly 0.5.
        t.back() = static_cast<float>(k) * t[0] + (nr == 3 ? static_cast<float>(l) * t[1] : 0.0f) + 0.5f;
        sol s;
        EXPECT_TRUE(solve(a, t, s)) << describe(a, t);
    }
}

TEST(SmallSystems, FixedPointsOfEveryCrystallographicRotation) {
    // Every integer matrix with entries -1, 0, 1 of finite order (W^k = I,
    // k <= 6): its fixed points solve (W - I) y = 0, a line, a plane, a point
    // or everything.
    int checked = 0;
    // 19683 is 3^9: the base-3 digits of code, lowest first, fill the nine entries row by row,
    // with digits 0, 1, 2 standing for -1, 0, 1.
    for (int code = 0; code < 19683; ++code) {
        mat3_i w;
        int c = code;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                w(i, j) = c % 3 - 1;
                c /= 3;
            }
        const int d = determ_a_i(w);
        if (d != 1 && d != -1) continue;
        const mat3_i identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        mat3_i p = w;
        int order = 1;
        // p holds W to the power order. If W^6 is still not the identity, order ends at 7 and the
        // matrix is dropped below. In three dimensions the finite orders of integer matrices are
        // 1, 2, 3, 4 and 6, so none is missed.
        while (p != identity && order <= 6) {
            p = matmul(p, w);
            ++order;
        }
        if (order > 6) continue;
        std::vector<std::vector<int>> a(3, std::vector<int>(3));
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) a[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = w(i, j) - (i == j ? 1 : 0);
        for (const std::vector<float>& t : {std::vector<float>{0, 0, 0}, std::vector<float>{-0.25f, 0.5f, 0.125f}}) {
            // A consistent right-hand side: (W - I) applied to a point.
            std::vector<float> rhs(3, 0.0f);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) rhs[static_cast<std::size_t>(i)] += static_cast<float>(a[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) * t[static_cast<std::size_t>(j)];
            sol s;
            if (solve(a, rhs, s)) {
                ASSERT_EQ(err_math3d_mess, two_parameters) << describe(a, rhs);
                ASSERT_EQ(rank_of(as_doubles(a)), 1) << describe(a, rhs);
                continue;
            }
            expect_solves(a, rhs, s, describe(a, rhs));
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
}
