// The singular value decompositions svd and minfit: against numpy
// (dgesdd), the residual |A - U S V^T|, orthogonality, the published small
// examples and the size refusals.
#include "test_eispack_lapack.h"

namespace {

using namespace krsl_test;

std::vector<double> sorted_descending(std::vector<double> v) {
    std::sort(v.begin(), v.end(), std::greater<>());
    return v;
}

// max |A - U diag(w) V^T| over the elements.
double reconstruction_error(const array2<double>& a, long m, long n, const array2<double>& u,
                            const array1<double>& w, const array2<double>& v) {
    double worst = 0.0;
    for (long i = 1; i <= m; ++i)
        for (long j = 1; j <= n; ++j) {
            double x = 0.0;
            for (long k = 1; k <= n; ++k) x += u(i, k) * w(k) * v(j, k);
            worst = std::max(worst, std::fabs(x - a(i, j)));
        }
    return worst;
}

// svd on every numpy case: the singular values (sorted) match, are
// non-negative, a = U S V^T within a few eps |A|, V orthogonal and, for m >=
// n, U with orthonormal columns; a is not modified; without vectors the
// same values and v untouched.
TEST(EispackSvd, SvdAgainstNumpy) {
    for (const auto& c : lapack_cases("svd")) {
        SCOPED_TRACE(c.name);
        const long m = c.n, n = c.p;
        const array2<double> a = matrix(c.a);
        array2<double> u("u", 1, m, 1, n), v("v", 1, n, 1, n);
        array1<double> w("w", 1, n);
        int ierr = -1;
        eis::svd(static_cast<int>(m), static_cast<int>(n), a, w, true, u, true, v, ierr);
        ASSERT_EQ(ierr, 0);
        const double an = norm_inf(a, std::min(m, n)) + 1.0;
        std::vector<double> expected = c.values;
        expected.resize(static_cast<std::size_t>(n), 0.0);  // m < n: n - m zero values
        EXPECT_LT(max_difference(sorted_descending(values_of(w, n)), expected), 100 * eps * an);
        for (long k = 1; k <= n; ++k) EXPECT_GE(w(k), 0.0);
        EXPECT_LT(reconstruction_error(a, m, n, u, w, v), 100 * eps * an);
        EXPECT_LT(orthonormality_error(v, n, n), 50 * n * eps);
        if (m >= n) {
            EXPECT_LT(orthonormality_error(u, m, n), 50 * n * eps);
        }
        EXPECT_EQ(a(1, 1), c.a[0][0]);
        array2<double> u2("u", 1, m, 1, n), v2("v", 1, n, 1, n);
        v2(1, 1) = 7.0;
        array1<double> w2("w", 1, n);
        eis::svd(static_cast<int>(m), static_cast<int>(n), a, w2, false, u2, false, v2, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_EQ(values_of(w2, n), values_of(w, n));
        EXPECT_EQ(v2(1, 1), 7.0);
    }
}

// minfit on the same cases with B = I (m x m): the singular values equal
// svd's, V is orthogonal, and U^T B = U^T gives A = (U^T)^T S V^T.
TEST(EispackSvd, MinfitAgainstNumpy) {
    for (const auto& c : lapack_cases("svd")) {
        SCOPED_TRACE(c.name);
        const long m = c.n, n = c.p;
        const long nm = std::max(m, n);
        const array2<double> a0 = matrix(c.a);
        array2<double> a("a", 1, nm, 1, n), b("b", 1, nm, 1, m);
        for (long i = 1; i <= m; ++i) {
            for (long j = 1; j <= n; ++j) a(i, j) = a0(i, j);
            b(i, i) = 1.0;
        }
        array1<double> w("w", 1, n);
        int ierr = -1;
        eis::minfit(static_cast<int>(nm), static_cast<int>(m), static_cast<int>(n), a, w, static_cast<int>(m), b,
                    ierr);
        ASSERT_EQ(ierr, 0);
        const double an = norm_inf(a0, std::min(m, n)) + 1.0;
        std::vector<double> expected = c.values;
        expected.resize(static_cast<std::size_t>(n), 0.0);
        EXPECT_LT(max_difference(sorted_descending(values_of(w, n)), expected), 100 * eps * an);
        EXPECT_LT(orthonormality_error(a, n, n), 50 * n * eps);
        // A(i, j) = sum_k (U^T B)(k, i) w(k) V(j, k).
        double worst = 0.0;
        for (long i = 1; i <= m; ++i)
            for (long j = 1; j <= n; ++j) {
                double x = 0.0;
                for (long k = 1; k <= n; ++k) x += b(k, i) * w(k) * a(j, k);
                worst = std::max(worst, std::fabs(x - a0(i, j)));
            }
        EXPECT_LT(worst, 100 * eps * an);
    }
}

// The published examples: diag(3, -2) with B = (1, 2) gives 3 and 2 in that
// order, V with rows (-1, 0) and (0, 1) and U^T B = (-1, -2); the 3 x 2
// matrix with rows (1, 2), (3, 4), (5, 6) gives about 0.5143 and 9.5255 in
// that order; the 1 x 2 matrix (1, 1) with B = (1) gives 0 and sqrt 2 and
// U^T B = (0, -1) (row 2 set to 0 first, whatever it held).
TEST(EispackSvd, MinfitExamples) {
    {
        array2<double> a = matrix({{3.0, 0.0}, {0.0, -2.0}});
        array2<double> b = matrix({{1.0}, {2.0}});
        array1<double> w("w", 1, 2);
        int ierr = -1;
        eis::minfit(2, 2, 2, a, w, 1, b, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(values_of(w, 2), (std::vector<double>{3.0, 2.0}));
        EXPECT_EQ(a(1, 1), -1.0);
        EXPECT_EQ(a(1, 2), 0.0);
        EXPECT_EQ(a(2, 1), 0.0);
        EXPECT_EQ(a(2, 2), 1.0);
        EXPECT_EQ(b(1, 1), -1.0);
        EXPECT_EQ(b(2, 1), -2.0);
    }
    {
        array2<double> a = matrix({{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}});
        array2<double> b("b", 1, 3, 1, 1);
        array1<double> w("w", 1, 2);
        int ierr = -1;
        eis::minfit(3, 3, 2, a, w, 0, b, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_NEAR(w(1), 0.5143, 5e-5);
        EXPECT_NEAR(w(2), 9.5255, 5e-5);
    }
    {
        array2<double> a = matrix({{1.0, 1.0}, {0.0, 0.0}});
        array2<double> b = matrix({{1.0}, {123.0}});
        array1<double> w("w", 1, 2);
        int ierr = -1;
        eis::minfit(2, 1, 2, a, w, 1, b, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_NEAR(w(1), 0.0, eps);
        EXPECT_NEAR(w(2), std::sqrt(2.0), 4 * eps);
        EXPECT_NEAR(b(1, 1), 0.0, 4 * eps);
        EXPECT_NEAR(b(2, 1), -1.0, 4 * eps);
    }
}

// Edge cases of svd: 1 x 1 (|a| and the sign in u v), a zero matrix (w = 0,
// u the leading columns of the identity, v the identity), a square
// diagonal one (w = |d| in place, u = -I, v(i, i) = -1 for d(i) > 0).
TEST(EispackSvd, SvdEdgeCases) {
    int ierr = -1;
    {
        const array2<double> a = matrix({{-3.0}});
        array2<double> u("u", 1, 1, 1, 1), v("v", 1, 1, 1, 1);
        array1<double> w("w", 1, 1);
        eis::svd(1, 1, a, w, true, u, true, v, ierr);
        EXPECT_EQ(w(1), 3.0);
        EXPECT_LT(u(1, 1) * v(1, 1), 0.0);
    }
    {
        const array2<double> a("a", 1, 3, 1, 2);
        array2<double> u("u", 1, 3, 1, 2), v("v", 1, 2, 1, 2);
        array1<double> w("w", 1, 2);
        eis::svd(3, 2, a, w, true, u, true, v, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(values_of(w, 2), (std::vector<double>{0.0, 0.0}));
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 2; ++j) EXPECT_EQ(u(i, j), i == j ? 1.0 : 0.0);
        for (long i = 1; i <= 2; ++i)
            for (long j = 1; j <= 2; ++j) EXPECT_EQ(v(i, j), i == j ? 1.0 : 0.0);
    }
    {
        const array2<double> a = matrix({{2.0, 0.0, 0.0}, {0.0, -5.0, 0.0}, {0.0, 0.0, 1.0}});
        array2<double> u("u", 1, 3, 1, 3), v("v", 1, 3, 1, 3);
        array1<double> w("w", 1, 3);
        eis::svd(3, 3, a, w, true, u, true, v, ierr);
        EXPECT_EQ(values_of(w, 3), (std::vector<double>{2.0, 5.0, 1.0}));
        for (long i = 1; i <= 3; ++i) {
            EXPECT_EQ(u(i, i), -1.0);
            EXPECT_EQ(v(i, i), a(i, i) > 0.0 ? -1.0 : 1.0);
        }
    }
}

// A singular value that does not converge (a NaN is never negligible, so
// the last value spends its 30 sweeps) ends the routine with its index as
// the error index; neither routine touches the module's error pair.
TEST(EispackSvd, NonConvergenceGivesTheValueIndex) {
    keep_eispack_state keep;
    struct failing {
        const char* name;
        std::function<void(int&)> call;
    };
    array2<double> a = matrix({{1.0, 2.0, 0.5}, {std::nan(""), 4.0, 1.0}, {0.25, -1.0, 3.0}});
    array2<double> u("u", 1, 3, 1, 3), v("v", 1, 3, 1, 3), work = a, b("b", 1, 3, 1, 1);
    array1<double> w("w", 1, 3);
    const failing cases[] = {
        {"svd", [&](int& e) { eis::svd(3, 3, a, w, true, u, true, v, e); }},
        {"svd no vectors", [&](int& e) { eis::svd(3, 3, a, w, false, u, false, v, e); }},
        {"minfit", [&](int& e) { eis::minfit(3, 3, 3, work, w, 1, b, e); }},
    };
    for (const auto& c : cases) {
        clear_eispack_state();
        int ierr = 0;
        c.call(ierr);
        EXPECT_EQ(ierr, 3) << c.name;
        EXPECT_FALSE(eis::err_eispack) << c.name;
    }
}

// Sizes outside the domain are refused with an error index and the error
// pair, nothing written: m or n below 1, a leading dimension below max(m,
// n), ip below 0.
TEST(EispackSvd, SizeRefusals) {
    keep_eispack_state keep;
    array2<double> a("a", 1, 3, 1, 3), b("b", 1, 3, 1, 1), u("u", 1, 3, 1, 3), v("v", 1, 3, 1, 3);
    a(1, 1) = 4.0;
    array1<double> w("w", 1, 3);
    w(1) = 9.0;
    struct refusal {
        const char* name;
        std::function<void(int&)> call;
        int ierr;
        const char* message;
    };
    const refusal cases[] = {
        {"svd m = 0", [&](int& e) { eis::svd(0, 2, a, w, true, u, true, v, e); }, -1,
         " SVD - Fatal error!: M or N below 1."},
        {"svd n = -1", [&](int& e) { eis::svd(2, -1, a, w, true, u, true, v, e); }, -1,
         " SVD - Fatal error!: M or N below 1."},
        {"minfit n = 0", [&](int& e) { eis::minfit(3, 2, 0, a, w, 1, b, e); }, -1,
         " MINFIT - Fatal error!: M or N below 1."},
        {"minfit nm < m", [&](int& e) { eis::minfit(2, 3, 2, a, w, 1, b, e); }, -2,
         " MINFIT - Fatal error!: NM below max(M, N)."},
        {"minfit nm < n", [&](int& e) { eis::minfit(2, 1, 3, a, w, 1, b, e); }, -2,
         " MINFIT - Fatal error!: NM below max(M, N)."},
        {"minfit ip < 0", [&](int& e) { eis::minfit(3, 3, 3, a, w, -1, b, e); }, -3,
         " MINFIT - Fatal error!: IP below 0."},
    };
    for (const auto& r : cases) {
        clear_eispack_state();
        int ierr = 0;
        r.call(ierr);
        EXPECT_EQ(ierr, r.ierr) << r.name;
        EXPECT_TRUE(eis::err_eispack) << r.name;
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), r.message);
        EXPECT_EQ(a(1, 1), 4.0) << r.name;
        EXPECT_EQ(w(1), 9.0) << r.name;
    }
}

} // namespace
