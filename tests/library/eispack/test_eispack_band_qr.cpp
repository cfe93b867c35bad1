// Band matrices by QR (bqr) and by inverse iteration (bandv, also as a
// band solver), and the back-transformation bakvec of figi's symmetric
// matrix: against scipy (eig_banded, dsbevd), by residuals and on small
// known cases.
#include "test_eispack_lapack.h"

namespace {

using namespace krsl_test;

// The lower band of a symmetric matrix: a(i, j) = T(i, i + j - mb).
array2<double> lower_band(const array2<double>& t, long n, long mb) {
    array2<double> a("band", 1, n, 1, mb);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= mb; ++j) {
            const long c = i + j - mb;
            if (c >= 1) a(i, j) = t(i, c);
        }
    return a;
}

// Every eigenvalue of a band matrix by n calls of bqr on the deflating
// array (orders n, n-1, ..., 1), sorted.
std::vector<double> all_by_bqr(array2<double> a, int n, int mb) {
    double t = 0.0, r = 0.0;
    std::vector<double> w;
    for (int k = n; k >= 1; --k) {
        int ierr = -1;
        eis::bqr(n, k, mb, a, t, r, ierr);
        EXPECT_EQ(ierr, 0) << "order " << k;
        w.push_back(t);
    }
    std::sort(w.begin(), w.end());
    return w;
}

TEST(EispackBandQr, BqrGivesEveryEigenvalue) {
    for (const auto& c : lapack_cases("banded")) {
        const array2<double> t = matrix(c.a);
        const std::vector<double> w = all_by_bqr(lower_band(t, c.n, c.p), c.n, c.p);
        EXPECT_LT(max_difference(w, c.values), 100 * eps * norm_inf(t, c.n)) << c.name;
    }
    // The numpy cases of the first fixture too (a band of order 70).
    for (const auto& c : numpy_cases("band")) {
        const array2<double> t = matrix(c.a);
        const std::vector<double> w = all_by_bqr(lower_band(t, c.n, c.mb), c.n, c.mb);
        EXPECT_LT(max_difference(w, c.w), 200 * eps * norm_inf(t, c.n)) << c.name;
    }
}

// mb = 1 converges at once: t gains the last diagonal element, which is
// subtracted from the whole diagonal; the norm bound is kept.
TEST(EispackBandQr, BqrDiagonal) {
    array2<double> a = matrix({{4.0}, {-1.0}, {2.5}});
    double t = 1.0, r = 0.5;
    int ierr = -1;
    eis::bqr(3, 3, 1, a, t, r, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(t, 3.5);
    EXPECT_EQ(r, 0.5);
    EXPECT_EQ(a(1, 1), 1.5);
    EXPECT_EQ(a(2, 1), -3.5);
    EXPECT_EQ(a(3, 1), 0.0);
}

// bandv with the exact eigenvalues, ascending (mode 0) and descending (mode
// 2): unit, mutually orthogonal eigenvectors with residuals of a few eps.
TEST(EispackBandQr, BandvEigenvectors) {
    for (const auto& c : lapack_cases("banded")) {
        const long n = c.n;
        const array2<double> t = matrix(c.a);
        const array2<double> a = lower_band(t, n, c.p);
        for (const double mode : {0.0, 2.0}) {
            SCOPED_TRACE(c.name + (mode == 0.0 ? " ascending" : " descending"));
            std::vector<double> values = c.values;
            if (mode == 2.0) std::reverse(values.begin(), values.end());
            const array1<double> w = vector_of(values, "w");
            array2<double> z("z", 1, n, 1, n);
            int ierr = -1;
            eis::bandv(static_cast<int>(n), c.p, a, mode, static_cast<int>(n), w, z, ierr);
            EXPECT_EQ(ierr, 0);
            EXPECT_LT(symmetric_residual(t, n, values, z, n), 100 * eps);
            EXPECT_LT(orthonormality_error(z, n, n), 1e-8);
        }
    }
}

// A diagonal matrix (mb = 1): each vector is the unit vector of its
// eigenvalue up to rounding; two equal eigenvalues get shifts eps apart and
// orthogonal vectors.  m = 0 does nothing.
TEST(EispackBandQr, BandvDiagonalAndEqualValues) {
    const array2<double> a = matrix({{1.0}, {3.0}, {3.0}, {7.0}});
    const array1<double> w = vector_of({1.0, 3.0, 3.0, 7.0}, "w");
    array2<double> z("z", 1, 4, 1, 4);
    int ierr = -1;
    eis::bandv(4, 1, a, 0.0, 4, w, z, ierr);
    EXPECT_EQ(ierr, 0);
    for (long j : {1L, 4L})
        for (long i = 1; i <= 4; ++i) EXPECT_NEAR(std::fabs(z(i, j)), i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
    EXPECT_LT(orthonormality_error(z, 4, 4), 1e-12);
    for (long j : {2L, 3L}) EXPECT_NEAR(z(2, j) * z(2, j) + z(3, j) * z(3, j), 1.0, 1e-12);
    z(1, 1) = 5.0;
    eis::bandv(4, 1, a, 0.0, 0, w, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(z(1, 1), 5.0);
}

// bandv as a band solver: (A - w I) x = b for a symmetric band (mode 1) and
// a nonsymmetric one (mode -1, 2 mb - 1 columns), the solutions against the
// right-hand sides; a singular system is flagged with -r.
TEST(EispackBandQr, BandvLinearSystems) {
    // Symmetric, three diagonals below (mb = 3), order 6, shifts 0 and 0.5.
    array2<double> t("t", 1, 6, 1, 6);
    for (long i = 1; i <= 6; ++i)
        for (long j = 1; j <= 6; ++j)
            if (std::labs(i - j) < 3) t(i, j) = (i == j ? 6.0 : 1.0 / static_cast<double>(i + j));
    const array2<double> a = lower_band(t, 6, 3);
    const array1<double> w = vector_of({0.0, 0.5}, "w");
    array2<double> x("x", 1, 6, 1, 2);
    for (long i = 1; i <= 6; ++i) {
        x(i, 1) = static_cast<double>(i);
        x(i, 2) = 1.0 - static_cast<double>(i % 2);
    }
    const array2<double> b = x;
    int ierr = -1;
    eis::bandv(6, 3, a, 1.0, 2, w, x, ierr);
    EXPECT_EQ(ierr, 0);
    for (long r = 1; r <= 2; ++r)
        for (long i = 1; i <= 6; ++i) {
            double s = -w(r) * x(i, r);
            for (long k = 1; k <= 6; ++k) s += t(i, k) * x(k, r);
            EXPECT_NEAR(s, b(i, r), 1e-13) << i << "," << r;
        }
    // Nonsymmetric with mb = 2 (one diagonal on each side): columns 1..3 of
    // the band are T(i, i-1), T(i, i), T(i, i+1).
    const double lower[5] = {1.0, -2.0, 0.5, 3.0, 1.5}, upper[5] = {2.0, 1.0, -1.0, 0.25, 4.0};
    array2<double> nt("nt", 1, 6, 1, 6), band("band", 1, 6, 1, 3);
    for (long i = 1; i <= 6; ++i) {
        nt(i, i) = band(i, 2) = 5.0 + static_cast<double>(i);
        if (i > 1) nt(i, i - 1) = band(i, 1) = lower[i - 2];
        if (i < 6) nt(i, i + 1) = band(i, 3) = upper[i - 1];
    }
    array2<double> y("y", 1, 6, 1, 1);
    for (long i = 1; i <= 6; ++i) y(i, 1) = 1.0 / static_cast<double>(i);
    const array2<double> rhs = y;
    const array1<double> zero = vector_of({0.0}, "w");
    eis::bandv(6, 3, band, -1.0, 1, zero, y, ierr);
    EXPECT_EQ(ierr, 0);
    for (long i = 1; i <= 6; ++i) {
        double s = 0.0;
        for (long k = 1; k <= 6; ++k) s += nt(i, k) * y(k, 1);
        EXPECT_NEAR(s, rhs(i, 1), 1e-13) << i;
    }
    // The shift 6 makes diag(6, 7) - 6 I singular: flagged as -1.
    const array2<double> d = matrix({{6.0}, {7.0}});
    const array1<double> six = vector_of({6.0}, "w");
    array2<double> s("s", 1, 2, 1, 1);
    s(1, 1) = s(2, 1) = 1.0;
    eis::bandv(2, 1, d, 1.0, 1, six, s, ierr);
    EXPECT_EQ(ierr, -1);
    EXPECT_TRUE(std::isfinite(s(1, 1)));
}

// bakvec after figi and tql2: eigenvectors of the nonsymmetric tridiagonal
// matrices of the numpy fixture (residuals with the full matrix); a zero
// symmetric subdiagonal where the matrix is decoupled restarts the scaling
// at 1; one where it is not is 2n + i; m = 0 does nothing.
TEST(EispackBandQr, BakvecAfterFigi) {
    for (const auto& c : numpy_cases("tridiagonal_ns")) {
        const int n = c.n;
        const array2<double> t = matrix(c.t);
        array1<double> d("d", 1, n), e("e", 1, n), e2("e2", 1, n);
        int ierr = -1;
        eis::figi(n, t, d, e, e2, ierr);
        ASSERT_EQ(ierr, 0);
        array1<double> sub = e;  // tql2 destroys e; bakvec needs it
        array2<double> z("z", 1, n, 1, n);
        eis::r8mat_identity(n, z);
        eis::tql2(n, d, e, z, ierr);
        ASSERT_EQ(ierr, 0);
        eis::bakvec(n, t, sub, n, z, ierr);
        ASSERT_EQ(ierr, 0);
        array2<double> full("full", 1, n, 1, n);
        for (long i = 1; i <= n; ++i) {
            full(i, i) = t(i, 2);
            if (i > 1) full(i, i - 1) = t(i, 1);
            if (i < n) full(i, i + 1) = t(i, 3);
        }
        array1<double> zero("wi", 1, n);
        EXPECT_LT(general_residual(full, n, d, zero, z), 100 * n * eps) << c.name;
        EXPECT_LT(max_difference(values_of(d, n), c.w), 100 * eps * norm_inf(full, n)) << c.name;
    }
    const array2<double> t = matrix({{0.0, 1.0, 2.0}, {0.5, 2.0, 0.0}, {0.0, 3.0, 1.0}, {4.0, 4.0, 0.0}});
    array1<double> e = vector_of({0.0, 1.0, 0.0, 2.0}, "e");
    array2<double> z("z", 1, 4, 1, 1);
    for (long i = 1; i <= 4; ++i) z(i, 1) = 1.0;
    int ierr = -1;
    eis::bakvec(4, t, e, 1, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(values_of(e, 4), (std::vector<double>{1.0, 0.5, 1.0, 2.0}));
    EXPECT_EQ(z(2, 1), 0.5);
    const array2<double> coupled = matrix({{0.0, 1.0, 2.0}, {0.5, 2.0, 0.0}, {0.7, 3.0, 1.0}});
    array1<double> e3 = vector_of({0.0, 1.0, 0.0}, "e");
    eis::bakvec(3, coupled, e3, 1, z, ierr);
    EXPECT_EQ(ierr, 2 * 3 + 3);
    z(1, 1) = 9.0;
    eis::bakvec(3, coupled, e3, 0, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(z(1, 1), 9.0);
}

// Band widths and leading dimensions outside the domain are refused with
// 12 n and the error pair, nothing written.
// Non-convergence (a NaN is never negligible and never grows): bqr returns
// the order as its error index after 30 iterations; bandv gives -r and a
// zero column r for each vector that no starting vector gives (the last
// failure's index remains).  Neither touches the module's error pair.
TEST(EispackBandQr, NonConvergence) {
    keep_eispack_state keep;
    clear_eispack_state();
    array2<double> a("a", 1, 3, 1, 2);
    for (long i = 1; i <= 3; ++i) {
        a(i, 1) = i > 1 ? 1.0 : 0.0;
        a(i, 2) = 2.0 * static_cast<double>(i);
    }
    a(2, 2) = std::nan("");
    array2<double> q = a;
    double t = 0.0, r = 0.0;
    int ierr = 0;
    eis::bqr(3, 3, 2, q, t, r, ierr);
    EXPECT_EQ(ierr, 3);
    const array1<double> w = vector_of({1.0, 2.0, 3.0}, "w");
    array2<double> z("z", 1, 3, 1, 3);
    z(1, 1) = z(2, 2) = z(3, 3) = 7.0;
    eis::bandv(3, 2, a, 0.0, 3, w, z, ierr);
    EXPECT_EQ(ierr, -3);
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) EXPECT_EQ(z(i, j), 0.0) << i << " " << j;
    EXPECT_FALSE(eis::err_eispack);
}

TEST(EispackBandQr, SizeRefusals) {
    keep_eispack_state keep;
    array2<double> a("a", 1, 3, 1, 5), z("z", 1, 3, 1, 3);
    a(3, 1) = 2.0;
    const array1<double> w = vector_of({1.0, 2.0, 3.0}, "w");
    double t = 0.0, r = 0.0;
    struct refusal {
        const char* name;
        std::function<void(int&)> call;
        const char* message;
    };
    const refusal cases[] = {
        {"bandv mb = 0", [&](int& e) { eis::bandv(3, 0, a, 0.0, 3, w, z, e); }, " BANDV - Fatal error!: MB <= 0"},
        {"bandv mb = 4", [&](int& e) { eis::bandv(3, 4, a, 0.0, 3, w, z, e); }, " BANDV - Fatal error!: N < MB"},
        {"bandv nonsymmetric mb = 4", [&](int& e) { eis::bandv(3, 7, a, -1.0, 3, w, z, e); },
         " BANDV - Fatal error!: N < MB"},
        {"bqr mb = 0", [&](int& e) { eis::bqr(3, 3, 0, a, t, r, e); }, " BQR - Fatal error!: MB <= 0"},
        {"bqr nm = 2", [&](int& e) { eis::bqr(2, 3, 2, a, t, r, e); }, " BQR - Fatal error!: NM < N"},
    };
    for (const auto& c : cases) {
        clear_eispack_state();
        int ierr = 0;
        c.call(ierr);
        EXPECT_EQ(ierr, 12 * 3) << c.name;
        EXPECT_TRUE(eis::err_eispack) << c.name;
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), c.message);
        EXPECT_EQ(a(3, 1), 2.0);
        EXPECT_EQ(t, 0.0);
    }
}

} // namespace
