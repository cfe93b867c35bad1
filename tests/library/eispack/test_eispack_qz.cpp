// The generalized eigenproblem A x = lambda B x by QZ (qzhes, qzit, qzval,
// qzvec, rgg): against scipy (dggev), with B = I against the standard
// problem, with a singular B (beta = 0), and the residuals |A z beta - B z
// alpha|.
#include "test_eispack_lapack.h"

namespace {

using namespace krsl_test;

struct pencil_solution {
    array1<double> alfr, alfi, beta;
    array2<double> z;
    int ierr = -99;
    explicit pencil_solution(long n) : alfr("alfr", 1, n), alfi("alfi", 1, n), beta("beta", 1, n), z("z", 1, n, 1, n) {}
};

pencil_solution solve(const array2<double>& a, const array2<double>& b, long n, bool matz) {
    array2<double> aw = a, bw = b;
    pencil_solution s(n);
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) s.z(i, j) = 7.0;
    eis::rgg(static_cast<int>(n), aw, bw, s.alfr, s.alfi, s.beta, matz, s.z, s.ierr);
    return s;
}

// The eigenvector of place j as a complex vector (a pair's first member
// holds the real part in column j and the imaginary part in j + 1).
std::vector<cplx> vector_of_place(const pencil_solution& s, long n, long j) {
    std::vector<cplx> x;
    for (long i = 1; i <= n; ++i) {
        if (s.alfi(j) == 0.0)
            x.emplace_back(s.z(i, j), 0.0);
        else if (s.alfi(j) > 0.0)
            x.emplace_back(s.z(i, j), s.z(i, j + 1));
        else
            x.emplace_back(s.z(i, j - 1), -s.z(i, j));
    }
    return x;
}

// max over j of |beta A x - alpha B x| / ((|beta| |A| + |alpha| |B|) |x|).
double pencil_residual(const array2<double>& a, const array2<double>& b, long n, const pencil_solution& s) {
    const double an = norm_inf(a, n), bn = norm_inf(b, n);
    double worst = 0.0;
    for (long j = 1; j <= n; ++j) {
        const std::vector<cplx> x = vector_of_place(s, n, j);
        const cplx alpha(s.alfr(j), s.alfi(j));
        const double beta = s.beta(j);
        double rn = 0.0, xn = 0.0;
        for (long i = 1; i <= n; ++i) {
            cplx r = 0.0;
            for (long k = 1; k <= n; ++k)
                r += (beta * a(i, k) - alpha * b(i, k)) * x[static_cast<std::size_t>(k - 1)];
            rn += std::norm(r);
            xn += std::norm(x[static_cast<std::size_t>(i - 1)]);
        }
        EXPECT_GT(xn, 0.0) << "vector " << j;
        worst = std::max(worst, std::sqrt(rn) / ((std::fabs(beta) * an + std::abs(alpha) * bn) * std::sqrt(xn)));
    }
    return worst;
}

// Every scipy case: the finite eigenvalues alpha/beta match dggev's (within
// a few eps of their size times the condition of the case), the infinite
// ones have beta of the order of eps |B|, beta >= 0, the residuals are a few
// eps, each vector's largest component has modulus 1, and the value-only
// call gives the same pairs without touching z.
TEST(EispackQz, RggAgainstScipy) {
    keep_eispack_state keep;
    for (const auto& c : lapack_cases("pencil")) {
        SCOPED_TRACE(c.name);
        const long n = c.n;
        const array2<double> a = matrix(c.a), b = matrix(c.b);
        const pencil_solution s = solve(a, b, n, true);
        ASSERT_EQ(s.ierr, 0);
        std::vector<cplx> finite_expected, finite_computed;
        int infinite_expected = 0, infinite_computed = 0;
        for (long j = 1; j <= n; ++j) {
            EXPECT_GE(s.beta(j), 0.0);
            if (!c.finite[static_cast<std::size_t>(j - 1)])
                ++infinite_expected;
            else
                finite_expected.push_back(c.w[static_cast<std::size_t>(j - 1)]);
            if (s.beta(j) <= 1e-12 * std::abs(cplx(s.alfr(j), s.alfi(j))))
                ++infinite_computed;
            else
                finite_computed.emplace_back(cplx(s.alfr(j), s.alfi(j)) / s.beta(j));
        }
        EXPECT_EQ(infinite_computed, infinite_expected);
        if (finite_computed.size() == finite_expected.size())
            for (std::size_t k = 0; k < finite_expected.size(); ++k) {
                // Relative to the eigenvalue's size (one of the cases has an
                // eigenvalue of some thousands).
                std::vector<cplx> one{finite_expected[k]};
                double best = 1e300;
                for (const cplx& w : finite_computed) best = std::min(best, std::abs(w - finite_expected[k]));
                EXPECT_LT(best, 1e-9 * std::max(1.0, std::abs(finite_expected[k]))) << finite_expected[k];
            }
        EXPECT_LT(pencil_residual(a, b, n, s), 100 * n * eps);
        for (long j = 1; j <= n; ++j) {
            const std::vector<cplx> x = vector_of_place(s, n, j);
            double largest = 0.0;
            for (const cplx& v : x) largest = std::max(largest, std::abs(v));
            EXPECT_NEAR(largest, 1.0, 10 * eps) << "vector " << j;
        }
        const pencil_solution v = solve(a, b, n, false);
        ASSERT_EQ(v.ierr, 0);
        for (long j = 1; j <= n; ++j) {
            EXPECT_EQ(v.alfr(j), s.alfr(j));
            EXPECT_EQ(v.alfi(j), s.alfi(j));
            EXPECT_EQ(v.beta(j), s.beta(j));
            for (long i = 1; i <= n; ++i) ASSERT_EQ(v.z(i, j), 7.0);
        }
    }
}

// B = I: beta = 1 up to rounding, the pairs are the eigenvalues of A (the
// standard driver rg_ort gives them too), complex pairs positive first.
TEST(EispackQz, IdentityBAgainstTheStandardProblem) {
    for (const auto& c : lapack_cases("pencil")) {
        if (c.name.rfind("identity", 0) != 0) continue;
        SCOPED_TRACE(c.name);
        const long n = c.n;
        const array2<double> a = matrix(c.a), b = matrix(c.b);
        const pencil_solution s = solve(a, b, n, true);
        ASSERT_EQ(s.ierr, 0);
        std::vector<cplx> lambda;
        for (long j = 1; j <= n; ++j) {
            EXPECT_NEAR(s.beta(j), 1.0, 100 * eps);
            lambda.emplace_back(s.alfr(j) / s.beta(j), s.alfi(j) / s.beta(j));
            if (s.alfi(j) > 0.0) {
                ASSERT_LT(j, n);
                EXPECT_LT(s.alfi(j + 1), 0.0);
            }
        }
        array2<double> work = a, z("z", 1, n, 1, n);
        array1<double> wr("wr", 1, n), wi("wi", 1, n);
        int ierr = -1;
        eis::rg_ort(static_cast<int>(n), work, wr, wi, false, z, ierr);
        ASSERT_EQ(ierr, 0);
        EXPECT_LT(spectrum_distance(spectrum(wr, wi, n), lambda), 1e3 * eps * norm_inf(a, n));
    }
}

// Small pairs whose eigensystems are known: n = 1 (the sign of b folded
// into alfr), n = 2 with a(2, 1) = 0 (two 1 x 1 blocks), a singular B with
// A regular (beta(j) = 0 for the null direction of B, the vector that
// direction), and a complex pair.
TEST(EispackQz, KnownPencils) {
    {
        const array2<double> a = matrix({{3.0}}), b = matrix({{-2.0}});
        const pencil_solution s = solve(a, b, 1, true);
        EXPECT_EQ(s.ierr, 0);
        EXPECT_EQ(s.alfr(1), -3.0);
        EXPECT_EQ(s.alfi(1), 0.0);
        EXPECT_EQ(s.beta(1), 2.0);
        EXPECT_EQ(s.z(1, 1), 1.0);
    }
    {
        const array2<double> a = matrix({{2.0, 1.0}, {0.0, 3.0}}), b = matrix({{1.0, 0.0}, {0.0, 2.0}});
        const pencil_solution s = solve(a, b, 2, true);
        std::vector<cplx> l{cplx(s.alfr(1) / s.beta(1)), cplx(s.alfr(2) / s.beta(2))};
        EXPECT_LT(spectrum_distance({2.0, 1.5}, l), 4 * eps);
        EXPECT_LT(pencil_residual(a, b, 2, s), 10 * eps);
    }
    {
        // B = diag(1, 0, 2): the eigenvalue of e2 is infinite.
        const array2<double> a = matrix({{1.0, 2.0, 0.0}, {0.0, 3.0, 1.0}, {1.0, 0.0, 4.0}});
        const array2<double> b = matrix({{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 2.0}});
        const pencil_solution s = solve(a, b, 3, true);
        ASSERT_EQ(s.ierr, 0);
        int zero_beta = 0;
        for (long j = 1; j <= 3; ++j)
            if (s.beta(j) <= 10 * eps * 2.0) ++zero_beta;
        EXPECT_EQ(zero_beta, 1);
        EXPECT_LT(pencil_residual(a, b, 3, s), 100 * eps);
    }
    {
        // A rotation against 2 I: lambda = (cos t +- i sin t) / 2.
        const double t = 0.4;
        const array2<double> a = matrix({{std::cos(t), -std::sin(t)}, {std::sin(t), std::cos(t)}});
        const array2<double> b = matrix({{2.0, 0.0}, {0.0, 2.0}});
        const pencil_solution s = solve(a, b, 2, true);
        ASSERT_EQ(s.ierr, 0);
        EXPECT_GT(s.alfi(1), 0.0);
        std::vector<cplx> l{cplx(s.alfr(1), s.alfi(1)) / s.beta(1), cplx(s.alfr(2), s.alfi(2)) / s.beta(2)};
        EXPECT_LT(spectrum_distance({std::polar(0.5, t), std::polar(0.5, -t)}, l), 10 * eps);
        EXPECT_LT(pencil_residual(a, b, 2, s), 10 * eps);
    }
}

// A zero eigenvector column (the divisor of the normalisation 0) comes back
// as zeros, not as NaN: qzvec on the triangular pair A = 0, B = I of order
// 2 whose back-substitution matrix holds a zero column.
TEST(EispackQz, ZeroVectorColumnStaysZero) {
    array2<double> a("a", 1, 2, 1, 2), b("b", 1, 2, 1, 2), z("z", 1, 2, 1, 2);
    b(1, 1) = b(2, 2) = 1.0;
    b(2, 1) = eps;  // epsb, as qzval leaves it
    array1<double> alfr("alfr", 1, 2), alfi("alfi", 1, 2), beta("beta", 1, 2);
    beta(1) = beta(2) = 1.0;
    // z all zero: every transformed vector is zero.
    eis::qzvec(2, a, b, alfr, alfi, beta, z);
    for (long j = 1; j <= 2; ++j)
        for (long i = 1; i <= 2; ++i) EXPECT_EQ(z(i, j), 0.0);
}

// A failure of qzit (a NaN, never negligible, spends the budget) sets the
// error pair; success never clears it; orders below 1 do nothing.
TEST(EispackQz, FailureAndEmptyOrder) {
    keep_eispack_state keep;
    clear_eispack_state();
    array2<double> a = matrix({{1.0, 2.0, 3.0}, {4.0, std::nan(""), 6.0}, {7.0, 8.0, 9.0}});
    array2<double> b = matrix({{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}});
    pencil_solution s(3);
    for (long j = 1; j <= 3; ++j) s.alfr(j) = s.alfi(j) = s.beta(j) = 9.0;
    eis::rgg(3, a, b, s.alfr, s.alfi, s.beta, true, s.z, s.ierr);
    EXPECT_GT(s.ierr, 0);
    // The error index is the last row of the block being reduced (the NaN
    // never deflates, so the whole matrix); no eigenvalue is written.
    EXPECT_EQ(s.ierr, 3);
    for (long j = 1; j <= 3; ++j) {
        EXPECT_EQ(s.alfr(j), 9.0) << j;
        EXPECT_EQ(s.alfi(j), 9.0) << j;
        EXPECT_EQ(s.beta(j), 9.0) << j;
    }
    EXPECT_TRUE(eis::err_eispack);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RGG - Fatal error!: Error return from QZIT");
    const pencil_solution ok = solve(matrix({{1.0}}), matrix({{1.0}}), 1, false);
    EXPECT_EQ(ok.ierr, 0);
    EXPECT_TRUE(eis::err_eispack);
    array2<double> one = matrix({{5.0}});
    s.alfr(1) = 9.0;
    expect_empty_orders({{"rgg", [&](int n, int& ierr) {
                              eis::rgg(n, one, one, s.alfr, s.alfi, s.beta, true, s.z, ierr);
                          }}});
    EXPECT_EQ(one(1, 1), 5.0);
    EXPECT_EQ(s.alfr(1), 9.0);
}

} // namespace
