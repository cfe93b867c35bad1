// Selected eigenvalues and eigenvectors of symmetric tridiagonal matrices:
// the Sturm count, bisection by interval (bisect, tsturm) and by index
// (tridib), the rational QR method (ratqr), inverse iteration (tinvit) and
// the drivers rsm and rspp.
#include <cmath>
#include <limits>
#include <numbers>

#include "library/eispack/test_eispack_support.h"

namespace {

using namespace krsl_test;

// A symmetric tridiagonal matrix with its squared subdiagonal.
struct tridiagonal {
    int n = 0;
    array1<double> d{"d"}, e{"e"}, e2{"e2"};
    tridiagonal(const std::vector<double>& dv, const std::vector<double>& ev)
        : n(static_cast<int>(dv.size())), d(vector_of(dv, "d")), e(vector_of(ev, "e")), e2("e2", 1, n) {
        for (long i = 1; i <= n; ++i) e2(i) = e(i) * e(i);
    }
    array2<double> full() const { return tridiagonal_matrix(values_of(d, n), values_of(e, n)); }
};

// 2 on the diagonal, -1 beside it: eigenvalue k is 2 - 2 cos(k pi / (n + 1)).
tridiagonal toeplitz(int n) { return tridiagonal(std::vector<double>(n, 2.0), std::vector<double>(n, -1.0)); }
double toeplitz_value(int n, int k) { return 2.0 - 2.0 * std::cos(k * std::numbers::pi / (n + 1)); }

// Wilkinson's W21+: d = |11 - i|, e = 1; its largest eigenvalues agree to
// about 1e-14 (Wilkinson, The Algebraic Eigenvalue Problem, 1965, 5.45).
tridiagonal wilkinson21() {
    std::vector<double> d, e(21, 1.0);
    for (int i = 1; i <= 21; ++i) d.push_back(std::fabs(11.0 - i));
    return tridiagonal(d, e);
}

TEST(EispackSturm, CountsBelowAPoint) {
    const tridiagonal t({1, 3}, {0, 1});
    array1<double> e2 = vector_of({0, 1}, "e2");
    // The eigenvalues are 2 - sqrt 2 and 2 + sqrt 2.
    EXPECT_EQ(eis::sturm_sequence(t.d, t.e, e2, 2, 1, 2, 2.0), 1);
    EXPECT_EQ(eis::sturm_sequence(t.d, t.e, e2, 2, 1, 2, 0.5), 0);
    EXPECT_EQ(eis::sturm_sequence(t.d, t.e, e2, 2, 1, 2, 3.5), 2);
    EXPECT_EQ(eis::sturm_sequence(t.d, t.e, e2, 2, 2, 1, 3.5), 1);  // q < p: p - 1
    // Counts of a block are numbered from its first row.
    const tridiagonal s({5, 1, 3, 2}, {0, 0, 0, 0});
    EXPECT_EQ(eis::sturm_sequence(s.d, s.e, s.e2, 4, 3, 3, 4.0), 3);
    EXPECT_EQ(eis::sturm_sequence(s.d, s.e, s.e2, 4, 3, 3, 2.0), 2);
    // A zero term: the next one takes |e| 2^52 (here the count at an
    // eigenvalue of the leading element).
    const tridiagonal z({1, 1, 5}, {0, 1, 1});
    EXPECT_EQ(eis::sturm_sequence(z.d, z.e, z.e2, 3, 1, 3, 1.0), 1);
}

TEST(EispackBisect, IntervalsOfTheToeplitzMatrix) {
    const int n = 10;
    tridiagonal t = toeplitz(n);
    array1<double> w("w", 1, n, -9.0);
    array1<int> ind("ind", 1, n, -9);
    int m = -1, ierr = -1;
    double eps1 = 0.0;
    eis::bisect(n, eps1, t.d, t.e, t.e2, 0.0, 4.0, n, m, w, ind, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(m, n);
    EXPECT_LT(eps1, 0.0);  // the default tolerance, stored negative
    for (int k = 1; k <= n; ++k) {
        EXPECT_NEAR(w(k), toeplitz_value(n, k), 8 * n * eps) << k;
        EXPECT_EQ(ind(k), 1);
    }
    EXPECT_EQ(t.e2(1), 0.0);
    // Eigenvalues 3..6 only; a positive tolerance comes back unchanged.
    eps1 = 1e-10;
    w.fill(-9.0);
    eis::bisect(n, eps1, t.d, t.e, t.e2, 0.5 * (toeplitz_value(n, 2) + toeplitz_value(n, 3)),
                0.5 * (toeplitz_value(n, 6) + toeplitz_value(n, 7)), n, m, w, ind, ierr);
    EXPECT_EQ(eps1, 1e-10);
    ASSERT_EQ(m, 4);
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(w(k), toeplitz_value(n, k + 2), 2e-10) << k;
    EXPECT_EQ(w(5), -9.0);
    // No eigenvalue in the interval.
    w.fill(-9.0);
    eis::bisect(n, eps1, t.d, t.e, t.e2, 4.5, 7.0, n, m, w, ind, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(w(1), -9.0);
    // A capacity one short: 3n + 1 with the true count, nothing stored.
    eis::bisect(n, eps1, t.d, t.e, t.e2, 0.0, 4.0, n - 1, m, w, ind, ierr);
    EXPECT_EQ(ierr, 3 * n + 1);
    EXPECT_EQ(m, n);
    EXPECT_EQ(w(1), -9.0);
}

TEST(EispackBisect, DiagonalMatricesAndTheEndsOfTheInterval) {
    // Every row a block of its own; the block numbers are the row numbers.
    // An eigenvalue at the lower end counts, one at the upper end does not.
    tridiagonal t({5, 1, 3, 2}, {0, 0, 0, 0});
    array1<double> w("w", 1, 4);
    array1<int> ind("ind", 1, 4);
    int m = 0, ierr = -1;
    double eps1 = 0.0;
    eis::bisect(4, eps1, t.d, t.e, t.e2, 1.0, 5.0, 4, m, w, ind, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(m, 3);
    EXPECT_EQ(values_of(w, 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ind(1), 2);
    EXPECT_EQ(ind(2), 4);
    EXPECT_EQ(ind(3), 3);
    // Equal eigenvalues of different blocks: the earlier block first.
    tridiagonal u({2, 7, 2}, {0, 0, 0});
    eis::bisect(3, eps1, u.d, u.e, u.e2, 0.0, 10.0, 3, m, w, ind, ierr);
    ASSERT_EQ(m, 3);
    EXPECT_EQ(values_of(w, 3), (std::vector<double>{2, 2, 7}));
    EXPECT_EQ(ind(1), 1);
    EXPECT_EQ(ind(2), 3);
    EXPECT_EQ(ind(3), 2);
}

TEST(EispackBisect, RandomMatricesAgainstNumpy) {
    for (const auto& c : numpy_cases("tridiagonal")) {
        SCOPED_TRACE(c.name);
        tridiagonal t(c.d, c.e);
        const double an = norm_inf(t.full(), c.n);
        array1<double> w("w", 1, c.n);
        array1<int> ind("ind", 1, c.n);
        int m = 0, ierr = -1;
        double eps1 = 0.0;
        eis::bisect(c.n, eps1, t.d, t.e, t.e2, -2 * an, 2 * an, c.n, m, w, ind, ierr);
        EXPECT_EQ(ierr, 0);
        ASSERT_EQ(m, c.n);
        // The values of each block are ascending; together they are the
        // spectrum (the split matrix has two blocks).
        std::vector<double> got = values_of(w, c.n);
        std::sort(got.begin(), got.end());
        EXPECT_LT(max_difference(got, c.w, an), 8 * c.n * eps);
        int blocks = 0;
        for (long k = 1; k <= c.n; ++k) blocks = std::max(blocks, ind(k));
        EXPECT_EQ(blocks, c.name == "split7" ? 2 : 1);
    }
}

TEST(EispackBisect, ElementsThatAreNotFiniteEndTheSearch) {
    // A bracket that is not a number ends a bisection (the published test
    // "interval below the tolerance" is never true for it).
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf}) {
        SCOPED_TRACE(bad);
        tridiagonal t({1, bad, 3}, {0, 1, 1});
        array1<double> w("w", 1, 3);
        array2<double> z("z", 1, 3, 1, 3);
        array1<int> ind("ind", 1, 3);
        int m = -1, ierr = -1;
        double eps1 = 0.0, lb = 0.0, ub = 0.0;
        eis::bisect(3, eps1, t.d, t.e, t.e2, -10.0, 10.0, 3, m, w, ind, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_LE(m, 3);
        eis::tsturm(3, eps1, t.d, t.e, t.e2, -10.0, 10.0, 3, m, w, z, ierr);
        EXPECT_LE(m, 3);
        for (int m11 : {1, 2}) {
            eis::tridib(3, eps1, t.d, t.e, t.e2, lb, ub, m11, 3 - m11 + 1, w, ind, ierr);
            EXPECT_TRUE(ierr == 0 || ierr == 10 || ierr == 11) << ierr;
        }
    }
}

TEST(EispackTridib, EigenvaluesByIndex) {
    const int n = 10;
    tridiagonal t = toeplitz(n);
    array1<double> w("w", 1, n);
    array1<int> ind("ind", 1, n);
    int ierr = -1;
    double eps1 = 0.0, lb = 0.0, ub = 0.0;
    // All of them: lb and ub just outside the Gerschgorin interval [0, 4].
    eis::tridib(n, eps1, t.d, t.e, t.e2, lb, ub, 1, n, w, ind, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_LT(eps1, 0.0);
    for (int k = 1; k <= n; ++k) EXPECT_NEAR(w(k), toeplitz_value(n, k), 8 * n * eps) << k;
    EXPECT_LT(lb, 0.0);
    EXPECT_GT(lb, -1e-12);
    EXPECT_GT(ub, 4.0);
    EXPECT_LT(ub, 4.0 + 1e-12);
    // Indices 3..6: [lb, ub) holds exactly them.
    eis::tridib(n, eps1, t.d, t.e, t.e2, lb, ub, 3, 4, w, ind, ierr);
    EXPECT_EQ(ierr, 0);
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(w(k), toeplitz_value(n, k + 2), 8 * n * eps) << k;
    EXPECT_GT(lb, toeplitz_value(n, 2));
    EXPECT_LE(lb, toeplitz_value(n, 3));
    EXPECT_GT(ub, toeplitz_value(n, 6));
    EXPECT_LE(ub, toeplitz_value(n, 7));
    // Equal eigenvalues across a bound admit no interval: 3n + 1 at index
    // m11, 3n + 2 at index m11 + m - 1.
    tridiagonal a({1, 1, 3}, {0, 0, 0});
    eis::tridib(3, eps1, a.d, a.e, a.e2, lb, ub, 2, 2, w, ind, ierr);
    EXPECT_EQ(ierr, 10);
    tridiagonal b({1, 3, 3}, {0, 0, 0});
    eis::tridib(3, eps1, b.d, b.e, b.e2, lb, ub, 1, 2, w, ind, ierr);
    EXPECT_EQ(ierr, 11);
    EXPECT_LE(ub, 3.0 + 1e-12);  // the widened Gerschgorin bound
}

TEST(EispackTsturm, EigenvaluesAndVectorsInAnInterval) {
    const int n = 12;
    tridiagonal t = toeplitz(n);
    const array2<double> a = t.full();
    array1<double> w("w", 1, n);
    array2<double> z("z", 1, n, 1, n);
    int m = 0, ierr = -1;
    double eps1 = 0.0;
    eis::tsturm(n, eps1, t.d, t.e, t.e2, 1.0, 3.0, n, m, w, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_LT(eps1, 0.0);
    std::vector<double> expected;
    for (int k = 1; k <= n; ++k)
        if (toeplitz_value(n, k) >= 1.0 && toeplitz_value(n, k) < 3.0) expected.push_back(toeplitz_value(n, k));
    ASSERT_EQ(m, static_cast<int>(expected.size()));
    EXPECT_LT(max_difference(values_of(w, m), expected), 8 * n * eps);
    EXPECT_LT(symmetric_residual(a, n, values_of(w, m), z, m), 8 * n * eps);
    EXPECT_LT(orthonormality_error(z, n, m), 8 * n * eps);
    // More eigenvalues than places: 3n + 1 and their number.
    eis::tsturm(n, eps1, t.d, t.e, t.e2, 1.0, 3.0, 0, m, w, z, ierr);
    EXPECT_EQ(ierr, 3 * n + 1);
    EXPECT_EQ(m, static_cast<int>(expected.size()));
    // Blocks of one row give unit vectors.
    tridiagonal dg({5, 1, 3}, {0, 0, 0});
    eis::tsturm(3, eps1, dg.d, dg.e, dg.e2, 0.0, 4.0, 3, m, w, z, ierr);
    ASSERT_EQ(m, 2);
    EXPECT_EQ(w(1), 1.0);
    EXPECT_EQ(w(2), 3.0);
    for (long i = 1; i <= 3; ++i) {
        EXPECT_EQ(z(i, 1), i == 2 ? 1.0 : 0.0);
        EXPECT_EQ(z(i, 2), i == 3 ? 1.0 : 0.0);
    }
    // Close eigenvalues (W21+): vectors made orthogonal within the group.
    tridiagonal wk = wilkinson21();
    const array2<double> wa = wk.full();
    array1<double> w21("w", 1, 21);
    array2<double> z21("z", 1, 21, 1, 21);
    eis::tsturm(21, eps1, wk.d, wk.e, wk.e2, -2.0, 11.0, 21, m, w21, z21, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(m, 21);
    EXPECT_LT(w21(21) - w21(20), 1e-12);
    EXPECT_LT(symmetric_residual(wa, 21, values_of(w21, 21), z21, 21), 100 * eps);
    EXPECT_LT(orthonormality_error(z21, 21, 21), 100 * eps);
}

TEST(EispackRatqr, SmallestAndLargestEigenvalues) {
    const int n = 10;
    array1<double> w("w", 1, n), bd("bd", 1, n);
    array1<int> ind("ind", 1, n);
    int ierr = -1;
    // The 4 smallest, ascending, with error bounds.
    tridiagonal t = toeplitz(n);
    double eps1 = 0.0;
    eis::ratqr(n, eps1, t.d, t.e, t.e2, 4, w, ind, bd, true, 0, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(eps1, 0.0);
    EXPECT_EQ(t.e2(1), 0.0);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(w(k), toeplitz_value(n, k), 8 * n * eps) << k;
        EXPECT_GE(bd(k), 0.0);
        EXPECT_EQ(ind(k), 1);
    }
    // The largest alone: e2(1) = 2 tells tinvit the descending order.
    tridiagonal u = toeplitz(n);
    eps1 = 0.0;
    eis::ratqr(n, eps1, u.d, u.e, u.e2, 1, w, ind, bd, false, 0, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(w(1), toeplitz_value(n, n), 8 * n * eps);
    EXPECT_EQ(u.e2(1), 2.0);
    // The 3 largest of a positive definite matrix said to be so.
    tridiagonal v = toeplitz(n);
    eis::ratqr(n, eps1, v.d, v.e, v.e2, 3, w, ind, bd, false, 1, ierr);
    EXPECT_EQ(ierr, 0);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(w(k), toeplitz_value(n, n + 1 - k), 8 * n * eps) << k;
    // An indefinite matrix said to be positive definite: 6n + 1.
    std::vector<double> ds(n, 3.0);
    ds[n - 1] = -1.0;
    tridiagonal s(ds, std::vector<double>(n, 1.0));
    eis::ratqr(n, eps1, s.d, s.e, s.e2, 2, w, ind, bd, true, 1, ierr);
    EXPECT_EQ(ierr, 6 * n + 1);
}

TEST(EispackRatqr, IrregularEndKeepsTheBestEstimates) {
    // Couplings of 1e-9 and less: the Newton iterates of the first
    // eigenvalue stop increasing before it has converged.  ierr = 5n + 1,
    // the routine goes on, and every value lies within its error bound.
    const std::vector<double> d{-0.33063142851130656, 0.79219655111487097, 0.37706844701860609,
                                -0.57702695053807374, 0.45619662948481521, 0.95933771603312556,
                                0.78503338351229957},
        e{0.0, -1.862248630280049e-09, 5.6914495145849607e-09, -2.113345662774193e-09, 3.9859863695798306e-10,
          -9.6993001431904013e-09, -8.5861020398492643e-10};
    const int n = 7;
    tridiagonal exact(d, e);
    int ierr = -1;
    eis::tql1(n, exact.d, exact.e, ierr);
    ASSERT_EQ(ierr, 0);
    tridiagonal t(d, e);
    array1<double> w("w", 1, n), bd("bd", 1, n);
    array1<int> ind("ind", 1, n);
    double eps1 = 0.0;
    eis::ratqr(n, eps1, t.d, t.e, t.e2, n, w, ind, bd, true, 0, ierr);
    EXPECT_EQ(ierr, 5 * n + 1);
    for (long k = 1; k <= n; ++k) {
        EXPECT_LE(std::fabs(w(k) - exact.d(k)), 1.01 * bd(k) + 4 * eps) << k;
        if (k > 1) {
            EXPECT_LE(w(k - 1), w(k)) << k;
        }
    }
    EXPECT_GT(bd(1), 1e-6);  // the bound says that the estimates are rough
}

TEST(EispackRatqr, RandomMatricesAgainstNumpy) {
    for (const auto& c : numpy_cases("tridiagonal")) {
        SCOPED_TRACE(c.name);
        const double an = norm_inf(tridiagonal(c.d, c.e).full(), c.n);
        for (bool type : {true, false}) {
            tridiagonal t(c.d, c.e);
            array1<double> w("w", 1, c.n), bd("bd", 1, c.n);
            array1<int> ind("ind", 1, c.n);
            int ierr = -1;
            double eps1 = 0.0;
            const int m = c.n / 2;
            eis::ratqr(c.n, eps1, t.d, t.e, t.e2, m, w, ind, bd, type, 0, ierr);
            EXPECT_EQ(ierr, 0);
            for (int k = 1; k <= m; ++k) {
                const double expected = type ? c.w[k - 1] : c.w[c.n - k];
                EXPECT_NEAR(w(k), expected, 16 * c.n * eps * an) << k;
            }
        }
    }
}

TEST(EispackTinvit, VectorsOfGivenEigenvalues) {
    for (const auto& c : numpy_cases("tridiagonal")) {
        SCOPED_TRACE(c.name);
        // Eigenvalues and blocks from imtqlv, then their vectors.
        tridiagonal t(c.d, c.e);
        array1<double> w("w", 1, c.n);
        array1<int> ind("ind", 1, c.n);
        int ierr = -1;
        eis::imtqlv(c.n, t.d, t.e, t.e2, w, ind, ierr);
        ASSERT_EQ(ierr, 0);
        array2<double> z("z", 1, c.n, 1, c.n);
        eis::tinvit(c.n, t.d, t.e, t.e2, c.n, w, ind, z, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_LT(symmetric_residual(t.full(), c.n, values_of(w, c.n), z, c.n), 8 * c.n * eps);
        // Inverse iteration makes vectors orthogonal to the extent that the
        // gaps between the eigenvalues allow; a few digits short of eps.
        EXPECT_LT(orthonormality_error(z, c.n, c.n), 1e-12);
        // The largest ones from ratqr, in descending order (e2(1) = 2).
        tridiagonal u(c.d, c.e);
        array1<double> bd("bd", 1, c.n);
        double eps1 = 0.0;
        eis::ratqr(c.n, eps1, u.d, u.e, u.e2, 3, w, ind, bd, false, 0, ierr);
        ASSERT_EQ(ierr, 0);
        eis::tinvit(c.n, u.d, u.e, u.e2, 3, w, ind, z, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_LT(symmetric_residual(u.full(), c.n, values_of(w, 3), z, 3), 8 * c.n * eps);
        EXPECT_LT(orthonormality_error(z, c.n, 3), 1e-12);
    }
}

TEST(EispackTinvit, BlocksOfOneRowCloseValuesAndFailure) {
    // An eigenvalue of a block of one row: the unit vector.
    tridiagonal t({4, 2, 2}, {0, 0, 1});
    array1<double> w = vector_of({4}, "w");
    array1<int> ind("ind", 1, 1, 1);
    t.e2(1) = 0.0;
    t.e2(2) = 0.0;
    array2<double> z("z", 1, 3, 1, 2);
    int ierr = -1;
    eis::tinvit(3, t.d, t.e, t.e2, 1, w, ind, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(z(1, 1), 1.0);
    EXPECT_EQ(z(2, 1), 0.0);
    EXPECT_EQ(z(3, 1), 0.0);
    // W21+: the vectors of its two close largest eigenvalues (7e-14 apart:
    // one group), orthonormal.
    tridiagonal wk = wilkinson21();
    array1<double> ww("w", 1, 21);
    array1<int> wind("ind", 1, 21);
    ierr = -1;
    eis::imtqlv(21, wk.d, wk.e, wk.e2, ww, wind, ierr);
    ASSERT_EQ(ierr, 0);
    array1<int> tind("ind", 1, 2, 1);
    array2<double> zt("z", 1, 21, 1, 2);
    const array1<double> top = vector_of({ww(20), ww(21)}, "top");
    EXPECT_LT(top(2) - top(1), 1e-13);
    eis::tinvit(21, wk.d, wk.e, wk.e2, 2, top, tind, zt, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_LT(symmetric_residual(wk.full(), 21, values_of(top, 2), zt, 2), 100 * eps);
    EXPECT_LT(orthonormality_error(zt, 21, 2), 100 * eps);
    // A value that is not a number never gives a vector: -r, a zero column,
    // and the others computed.
    array1<double> bad = vector_of({toeplitz_value(4, 1), std::numeric_limits<double>::quiet_NaN()}, "w");
    tridiagonal s = toeplitz(4);
    s.e2(1) = 0.0;
    array1<int> one("ind", 1, 2, 1);
    array2<double> zb("z", 1, 4, 1, 2, 7.0);
    eis::tinvit(4, s.d, s.e, s.e2, 2, bad, one, zb, ierr);
    EXPECT_EQ(ierr, -2);
    for (long i = 1; i <= 4; ++i) EXPECT_EQ(zb(i, 2), 0.0);
    EXPECT_GT(std::fabs(zb(1, 1)) + std::fabs(zb(2, 1)), 0.1);
}

// ---- the drivers ------------------------------------------------------------------------------

// rsm (all eigenvalues, the vectors of the m smallest) and rspp (the
// smallest or the largest half, with vectors) against numpy.
TEST(EispackDrivers, PartialDriversOnRandomMatrices) {
    const keep_eispack_state keep;
    clear_eispack_state();
    for (const auto& c : numpy_cases("symmetric")) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        const array2<double> a0 = matrix(c.a);
        const double an = norm_inf(a0, n);
        for (int m : {0, 1, n / 2, n}) {
            array2<double> a = a0, z("z", 1, n, 1, std::max(m, 1), -3.0);
            array1<double> w("w", 1, n);
            int ierr = -1;
            eis::rsm(n, a, w, m, z, ierr);
            EXPECT_EQ(ierr, 0);
            EXPECT_LT(max_difference(values_of(w, n), c.w, an), 4 * n * eps) << m;
            if (m == 0) {
                EXPECT_EQ(z(1, 1), -3.0);  // no vectors asked: z untouched
                continue;
            }
            EXPECT_LT(symmetric_residual(a0, n, values_of(w, n), z, m), 8 * n * eps) << m;
            // Close eigenvalues give vectors orthogonal to a looser degree.
            EXPECT_LT(orthonormality_error(z, n, m), c.name == "cluster6" ? 1e-6 : 1e-12) << m;
        }
        for (bool type : {true, false}) {
            const int m = std::max(1, n / 2);
            array1<double> p = packed(a0, n);
            array1<double> w("w", 1, n);
            array2<double> z("z", 1, n, 1, m);
            int ierr = -1;
            eis::rspp(n, static_cast<int>(p.size()), p, w, true, z, m, type, ierr);
            EXPECT_EQ(ierr, 0);
            std::vector<double> expected;
            for (int k = 1; k <= m; ++k) expected.push_back(type ? c.w[k - 1] : c.w[n - k]);
            EXPECT_LT(max_difference(values_of(w, m), expected, an), 16 * n * eps);
            EXPECT_LT(symmetric_residual(a0, n, values_of(w, m), z, m), 16 * n * eps);
            EXPECT_LT(orthonormality_error(z, n, m), c.name == "cluster6" ? 1e-6 : 1e-12);
        }
    }
    EXPECT_FALSE(eis::err_eispack);
}

TEST(EispackDrivers, PartialDriversRefuseWhatWouldOverrun) {
    const keep_eispack_state keep;
    const array2<double> a0 = matrix({{2, 1, 0}, {1, 2, 1}, {0, 1, 2}});
    // m > n: z would be read and w written past their ends.
    const struct {
        const char* what;
        int nv, m;
        int ierr;
        const char* message;
    } cases[] = {
        {"rsm m > n", 0, 4, 30, " RSM - Fatal error!: M > N"},
        {"rspp m > n", 6, 4, 30, " RSPP - Fatal error!: M > N"},
        {"rspp nv too small", 5, 2, 60, " RSPP - Fatal error!: NV too small"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear_eispack_state();
        array2<double> a = a0, z("z", 1, 3, 1, 4, -3.0);
        array1<double> p = packed(a0, 3), w("w", 1, 3, -3.0);
        int ierr = 0;
        if (c.nv == 0)
            eis::rsm(3, a, w, c.m, z, ierr);
        else
            eis::rspp(3, c.nv, p, w, true, z, c.m, true, ierr);
        EXPECT_EQ(ierr, c.ierr);
        EXPECT_TRUE(eis::err_eispack);
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), c.message);
        EXPECT_EQ(w(1), -3.0);
        EXPECT_EQ(z(1, 1), -3.0);
        EXPECT_EQ(a(1, 1), 2.0);
        EXPECT_EQ(p(1), 2.0);
    }
    // nv exactly n(n+1)/2 and m = n are accepted.
    clear_eispack_state();
    array1<double> p = packed(a0, 3), w("w", 1, 3);
    array2<double> z("z", 1, 3, 1, 3);
    int ierr = -1;
    eis::rspp(3, 6, p, w, false, z, 3, true, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(w(1), 2.0 - std::sqrt(2.0), 8 * eps);
    EXPECT_NEAR(w(3), 2.0 + std::sqrt(2.0), 8 * eps);
    EXPECT_FALSE(eis::err_eispack);
}

TEST(EispackDrivers, PartialDriversReportTheirSteps) {
    const keep_eispack_state keep;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const array2<double> bad = matrix({{nan, 1, 2}, {1, nan, 3}, {2, 3, nan}});
    array1<double> w("w", 1, 3);
    array2<double> z("z", 1, 3, 1, 3);
    int ierr = 0;
    clear_eispack_state();
    array2<double> a = bad;
    eis::rsm(3, a, w, 0, z, ierr);
    EXPECT_NE(ierr, 0);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RSM - Fatal error!: Error return from TQLRAT");
    clear_eispack_state();
    a = bad;
    eis::rsm(3, a, w, 2, z, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RSM - Fatal error!: Error return from IMTQLV");
    // A matrix on which the definiteness test of the rational QR method
    // trips over rounding: its tridiagonal couplings are tiny, and a delta of
    // -1.07e-16 falls below the tolerance eps |tot| = 7.4e-17 at the third
    // step (the published algorithm does the same).  rspp reports it.
    const std::vector<double> d{0.066713834051032705, 0.97734909669708347, -0.30369433853684824, 0.1075433053880448,
                                -0.33427841957872861},
        e{0.0, 7.9680299110127801e-09, -6.3531121658628063e-09, -1.6698250064713516e-09, 5.3197764377218857e-09};
    clear_eispack_state();
    array1<double> p = packed(tridiagonal_matrix(d, e), 5), w5("w", 1, 5);
    array2<double> z5("z", 1, 5, 1, 2);
    eis::rspp(5, 15, p, w5, true, z5, 2, true, ierr);
    EXPECT_EQ(ierr, 31);
    EXPECT_TRUE(eis::err_eispack);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RSPP - Fatal error!: Error return from RATQR");
}

TEST(EispackDrivers, EmptyOrderSelectedRoutines) {
    const keep_eispack_state keep;
    clear_eispack_state();
    array1<double> d("d", 1, 1, 5.0), e("e", 1, 1, 6.0), e2("e2", 1, 1, 7.0), w("w", 1, 1, 8.0), bd("bd", 1, 1);
    array2<double> z("z", 1, 1, 1, 1, 9.0);
    array1<int> ind("ind", 1, 1, 3);
    int m = 99;
    double eps1 = 0.0, lb = 0.0, ub = 1.0;
    expect_empty_orders({
        {"bisect", [&](int n, int& ierr) { eis::bisect(n, eps1, d, e, e2, 0.0, 10.0, 1, m, w, ind, ierr); }},
        {"tridib", [&](int n, int& ierr) { eis::tridib(n, eps1, d, e, e2, lb, ub, 1, 1, w, ind, ierr); }},
        {"tsturm", [&](int n, int& ierr) { eis::tsturm(n, eps1, d, e, e2, 0.0, 10.0, 1, m, w, z, ierr); }},
        {"ratqr", [&](int n, int& ierr) { eis::ratqr(n, eps1, d, e, e2, 1, w, ind, bd, true, 0, ierr); }},
        {"tinvit", [&](int n, int& ierr) { eis::tinvit(n, d, e, e2, 1, w, ind, z, ierr); }},
        {"rsm", [&](int n, int& ierr) { eis::rsm(n, z, w, 1, z, ierr); }},
        {"rspp", [&](int n, int& ierr) { eis::rspp(n, 0, d, w, true, z, 1, true, ierr); }},
    });
    EXPECT_EQ(m, 0);
    EXPECT_EQ(d(1), 5.0);
    EXPECT_EQ(e2(1), 7.0);
    EXPECT_EQ(w(1), 8.0);
    EXPECT_EQ(z(1, 1), 9.0);
    EXPECT_FALSE(eis::err_eispack);
}

} // namespace
