// Real symmetric matrices: the Householder reductions tred1, tred2, tred3,
// their back-transformations and the drivers rs (full storage) and rsp
// (packed storage), on matrices of known spectrum and against numpy.
#include <cmath>
#include <limits>
#include <numbers>

#include "library/eispack/test_eispack_support.h"

namespace {

using namespace krsl_test;

// A matrix reduced by tred1 (a with its Householder vectors, d, e, e2), or
// in packed storage by tred3 (the packed a).
struct reduced_form {
    array2<double> a{"a"};
    array1<double> p{"packed"}, d{"d"}, e{"e"}, e2{"e2"};
    reduced_form(const array2<double>& a0, int n, bool packed_storage) {
        d.allocate(1, n);
        e.allocate(1, n);
        e2.allocate(1, n);
        if (packed_storage) {
            p = packed(a0, n);
            eis::tred3(n, static_cast<int>(p.size()), p, d, e, e2);
        } else {
            a = a0;
            eis::tred1(n, a, d, e, e2);
        }
    }
};

// The symmetric solution of one of the three routes: rs with and without
// vectors, rsp with vectors.  The values of the three agree to rounding,
// those of rs without and with vectors need not be identical (tqlrat and
// tql2 are different iterations).
struct symmetric_result {
    std::vector<double> w_values, w_vectors, w_packed;
    array2<double> z{"z"}, zp{"zp"};
};

symmetric_result solve_symmetric(const array2<double>& a0, int n) {
    symmetric_result r;
    array1<double> w("w", 1, n);
    array2<double> a = a0, unused("unused", 1, 1, 1, 1);
    int ierr = -1;
    eis::rs(n, a, w, false, unused, ierr);
    EXPECT_EQ(ierr, 0);
    r.w_values = values_of(w, n);
    a = a0;
    r.z.allocate(1, n, 1, n);
    eis::rs(n, a, w, true, r.z, ierr);
    EXPECT_EQ(ierr, 0);
    r.w_vectors = values_of(w, n);
    array1<double> p = packed(a0, n);
    r.zp.allocate(1, n, 1, n);
    eis::rsp(n, static_cast<int>(p.size()), p, w, true, r.zp, ierr);
    EXPECT_EQ(ierr, 0);
    r.w_packed = values_of(w, n);
    return r;
}

void expect_ascending(const std::vector<double>& w) {
    for (std::size_t i = 1; i < w.size(); ++i) EXPECT_LE(w[i - 1], w[i]) << i;
}

// The three routes against the expected eigenvalues (ascending, within
// tolerance |A|), with the residuals and the orthonormality of the vectors.
symmetric_result check_symmetric(const array2<double>& a0, int n, const std::vector<double>& values,
                                 double tolerance) {
    symmetric_result r = solve_symmetric(a0, n);
    const double an = norm_inf(a0, n);
    for (const std::vector<double>* w : {&r.w_values, &r.w_vectors, &r.w_packed}) {
        EXPECT_LT(max_difference(*w, values, an), tolerance);
        expect_ascending(*w);
    }
    EXPECT_LT(symmetric_residual(a0, n, r.w_vectors, r.z, n), tolerance);
    EXPECT_LT(symmetric_residual(a0, n, r.w_packed, r.zp, n), tolerance);
    EXPECT_LT(orthonormality_error(r.z, n, n), tolerance);
    EXPECT_LT(orthonormality_error(r.zp, n, n), tolerance);
    return r;
}

TEST(EispackSymmetric, AnalyticSpectra) {
    const keep_eispack_state keep;
    clear_eispack_state();
    const double pi = std::numbers::pi;
    // The tridiagonal Toeplitz matrix (2 on the diagonal, -1 beside it):
    // eigenvalues 2 - 2 cos(k pi / (n + 1)).
    const int nt = 8;
    rows_type toeplitz(nt, std::vector<double>(nt, 0.0));
    std::vector<double> toeplitz_values;
    for (int i = 0; i < nt; ++i) {
        toeplitz[i][i] = 2.0;
        if (i > 0) toeplitz[i][i - 1] = toeplitz[i - 1][i] = -1.0;
        toeplitz_values.push_back(2.0 - 2.0 * std::cos((i + 1) * pi / (nt + 1)));
    }
    const struct {
        const char* name;
        rows_type a;
        std::vector<double> values;
    } cases[] = {
        {"order 1", {{-3.5}}, {-3.5}},
        {"2 x 2", {{2, 1}, {1, 2}}, {1, 3}},
        {"diagonal", {{4, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 2.5, 0}, {0, 0, 0, -1}}, {-1, -1, 2.5, 4}},
        {"tridiagonal Toeplitz", toeplitz, toeplitz_values},
        // All ones: the eigenvalue n once and 0 n - 1 times.
        {"rank one", {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
         {0, 0, 0, 0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.a.size());
        check_symmetric(matrix(c.a), n, c.values, 8 * n * eps);
    }
    EXPECT_FALSE(eis::err_eispack);
}

TEST(EispackSymmetric, SpecialCases) {
    // Order 1: the element itself and the vector 1.
    array2<double> a = matrix({{7.25}}), z("z", 1, 1, 1, 1);
    array1<double> w("w", 1, 1);
    int ierr = -1;
    eis::rs(1, a, w, true, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(w(1), 7.25);
    EXPECT_EQ(z(1, 1), 1.0);

    // A diagonal matrix: every step of tred1 is skipped, e and e2 are zero,
    // and the eigenvalues come out sorted; equal values keep their columns
    // in the order found (e1 before e3).
    array2<double> d = matrix({{1, 0, 0}, {0, 3, 0}, {0, 0, 1}});
    array1<double> dd("d", 1, 3), e("e", 1, 3), e2("e2", 1, 3);
    array2<double> dcopy = d;
    eis::tred1(3, dcopy, dd, e, e2);
    for (long i = 1; i <= 3; ++i) {
        EXPECT_EQ(e(i), 0.0);
        EXPECT_EQ(e2(i), 0.0);
    }
    array2<double> z3("z", 1, 3, 1, 3);
    array1<double> w3("w", 1, 3);
    eis::rs(3, d, w3, true, z3, ierr);
    EXPECT_EQ(values_of(w3, 3), (std::vector<double>{1, 1, 3}));
    for (long i = 1; i <= 3; ++i) {
        EXPECT_EQ(z3(i, 1), i == 1 ? 1.0 : 0.0);
        EXPECT_EQ(z3(i, 2), i == 3 ? 1.0 : 0.0);
        EXPECT_EQ(z3(i, 3), i == 2 ? 1.0 : 0.0);
    }

    // tred2 of order 2 does no transformation: e(2) = a(2, 1), z = I.
    const array2<double> two = matrix({{1, 5}, {4, 2}});  // only the lower triangle is read
    array1<double> d2("d", 1, 2), e2v("e", 1, 2);
    array2<double> z2("z", 1, 2, 1, 2);
    eis::tred2(2, two, d2, e2v, z2);
    EXPECT_EQ(e2v(1), 0.0);
    EXPECT_EQ(e2v(2), 4.0);
    EXPECT_EQ(d2(1), 1.0);
    EXPECT_EQ(d2(2), 2.0);
    for (long i = 1; i <= 2; ++i)
        for (long j = 1; j <= 2; ++j) EXPECT_EQ(z2(i, j), i == j ? 1.0 : 0.0);
}

TEST(EispackSymmetric, RandomMatricesAgainstNumpy) {
    const keep_eispack_state keep;
    clear_eispack_state();
    for (const auto& c : numpy_cases("symmetric")) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        const symmetric_result r = check_symmetric(matrix(c.a), n, c.w, 4 * n * eps);
        // Vectors of well separated eigenvalues are unique up to sign.
        if (c.name == "cluster6") continue;
        for (long j = 1; j <= n; ++j) {
            long k = 1;
            for (long i = 2; i <= n; ++i)
                if (std::fabs(r.z(i, j)) > std::fabs(r.z(k, j))) k = i;
            const double sz = r.z(k, j) < 0 ? -1.0 : 1.0;
            long kp = 1;
            for (long i = 2; i <= n; ++i)
                if (std::fabs(r.zp(i, j)) > std::fabs(r.zp(kp, j))) kp = i;
            const double szp = r.zp(kp, j) < 0 ? -1.0 : 1.0;
            for (long i = 1; i <= n; ++i) {
                EXPECT_NEAR(sz * r.z(i, j), c.vectors[i - 1][j - 1], 1e-12) << i << "," << j;
                EXPECT_NEAR(szp * r.zp(i, j), c.vectors[i - 1][j - 1], 1e-12) << i << "," << j;
            }
        }
    }
    EXPECT_FALSE(eis::err_eispack);
}

TEST(EispackSymmetric, ReductionsKeepWhatTheyDoNotUse) {
    for (const auto& c : numpy_cases("symmetric")) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        const array2<double> a0 = matrix(c.a);
        // tred1 keeps the diagonal and the strict upper triangle bit for bit.
        const reduced_form full(a0, n, false);
        for (long i = 1; i <= n; ++i)
            for (long j = i; j <= n; ++j) EXPECT_EQ(full.a(i, j), a0(i, j)) << i << "," << j;
        EXPECT_EQ(full.e(1), 0.0);
        EXPECT_EQ(full.e2(1), 0.0);
        for (long i = 2; i <= n; ++i) EXPECT_NEAR(full.e2(i), full.e(i) * full.e(i), 4 * eps * full.e2(i));
        // The same tridiagonal matrix from the packed reduction.
        const reduced_form pk(a0, n, true);
        for (long i = 1; i <= n; ++i) {
            EXPECT_NEAR(pk.d(i), full.d(i), 1e-13) << i;
            EXPECT_NEAR(pk.e(i), full.e(i), 1e-13) << i;
        }
        // tred2 leaves a as it was, and Q^T A Q is the tridiagonal matrix.
        array1<double> d2("d", 1, n), e2v("e", 1, n);
        array2<double> q("q", 1, n, 1, n);
        eis::tred2(n, a0, d2, e2v, q);
        const array2<double> t = tridiagonal_matrix(values_of(d2, n), values_of(e2v, n));
        EXPECT_LT(similarity_error(q, a0, t, n, n), 8 * n * eps * norm_inf(a0, n));
        EXPECT_LT(orthonormality_error(q, n, n), 8 * n * eps);
    }
}

TEST(EispackSymmetric, BackTransformationsOfTridiagonalVectors) {
    for (const auto& c : numpy_cases("symmetric")) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        const array2<double> a0 = matrix(c.a);
        // Vectors of the tridiagonal matrix, carried back by trbak1 and trbak3.
        const reduced_form full(a0, n, false), pk(a0, n, true);
        array1<double> w = full.d, sub = full.e;
        array2<double> z("z", 1, n, 1, n);
        eis::r8mat_identity(n, z);
        int ierr = -1;
        eis::tql2(n, w, sub, z, ierr);
        ASSERT_EQ(ierr, 0);
        array2<double> z3 = z;
        eis::trbak1(n, full.a, full.e, n, z);
        EXPECT_LT(symmetric_residual(a0, n, values_of(w, n), z, n), 4 * n * eps);
        eis::trbak3(n, static_cast<int>(pk.p.size()), pk.p, n, z3);
        EXPECT_LT(symmetric_residual(a0, n, values_of(w, n), z3, n), 4 * n * eps);
    }
    // No vectors, or order 1: nothing changes.
    array2<double> a = matrix({{1, 2}, {2, 1}});
    array1<double> d("d", 1, 2), e("e", 1, 2), e2("e2", 1, 2);
    eis::tred1(2, a, d, e, e2);
    array2<double> z = matrix({{3, 4}, {5, 6}});
    eis::trbak1(2, a, e, 0, z);
    eis::trbak1(1, a, e, 2, z);
    array1<double> p("p", 1, 3, 1.0);
    eis::trbak3(2, 3, p, 0, z);
    eis::trbak3(1, 3, p, 2, z);
    EXPECT_EQ(z(1, 1), 3.0);
    EXPECT_EQ(z(2, 1), 5.0);
    EXPECT_EQ(z(1, 2), 4.0);
    EXPECT_EQ(z(2, 2), 6.0);
}

TEST(EispackSymmetric, FailuresAndRefusals) {
    const keep_eispack_state keep;
    // Packed storage too short by one: refused before anything is read.
    const array2<double> a0 = matrix({{2, 1, 0}, {1, 2, 1}, {0, 1, 2}});
    array1<double> p = packed(a0, 3);
    array1<double> w("w", 1, 3, -9.0);
    array2<double> z("z", 1, 3, 1, 3, -9.0);
    int ierr = 0;
    clear_eispack_state();
    eis::rsp(3, 5, p, w, true, z, ierr);
    EXPECT_EQ(ierr, 60);
    EXPECT_TRUE(eis::err_eispack);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RSP - Fatal error!: NV too small");
    EXPECT_EQ(w(1), -9.0);
    EXPECT_EQ(z(1, 1), -9.0);
    EXPECT_EQ(p(1), 2.0);
    eis::rsp(3, 6, p, w, false, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(w(1), 2.0 - std::sqrt(2.0), 8 * eps);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RSP - Fatal error!: NV too small");

    // A matrix of NaNs: the rational QL iteration never converges and
    // gives up at the first eigenvalue.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const array2<double> bad = matrix({{nan, 1, 2}, {1, nan, 3}, {2, 3, nan}});
    clear_eispack_state();
    array2<double> b = bad;
    eis::rs(3, b, w, false, z, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(eis::err_eispack);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RS - Fatal error!: Error return from TQLRAT");
    clear_eispack_state();
    array1<double> pb = packed(bad, 3);
    eis::rsp(3, 6, pb, w, false, z, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RSP - Fatal error!: Error return from TQLRAT");

    // An empty order: nothing happens, not even the size check.
    clear_eispack_state();
    for (int n : {0, -1, -4}) {
        ierr = 5;
        eis::rs(n, b, w, true, z, ierr);
        EXPECT_EQ(ierr, 0);
        ierr = 5;
        eis::rsp(n, 0, p, w, true, z, ierr);
        EXPECT_EQ(ierr, 0);
    }
    EXPECT_FALSE(eis::err_eispack);
    EXPECT_EQ(z(1, 1), -9.0);
}

} // namespace
