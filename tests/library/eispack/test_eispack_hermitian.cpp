// Complex Hermitian matrices in the two storage forms: htridi, htribk and
// ch; htrid3, htrib3 and ch3; against numpy (zheevd), against each other and
// on the 2 x 2 matrix with diagonal (2, 2) and h(2, 1) = i.
#include "test_eispack_lapack.h"

namespace {

using namespace krsl_test;

struct hermitian_solution {
    array1<double> w;
    complex_matrix z;
    int ierr = -99;
    explicit hermitian_solution(long n) : w("w", 1, n), z(n, "z") {}
};

// The lower triangles of both arrays (the upper ones set to a marker that
// must never be read).
complex_matrix two_array_form(const complex_matrix& h, long n) {
    complex_matrix f(n);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) f.set(i, j, j <= i ? h.at(i, j) : cplx(1e300, -1e300));
    return f;
}

// Re h(i, k) at (i, k), k <= i; Im h(i, k) at (k, i), k < i.
array2<double> one_array_form(const complex_matrix& h, long n) {
    array2<double> a("a", 1, n, 1, n);
    for (long i = 1; i <= n; ++i)
        for (long k = 1; k <= i; ++k) {
            a(i, k) = h.re(i, k);
            if (k < i) a(k, i) = h.im(i, k);
        }
    return a;
}

hermitian_solution solve_ch(const complex_matrix& h, long n, bool matz) {
    complex_matrix f = two_array_form(h, n);
    hermitian_solution s(n);
    eis::ch(static_cast<int>(n), f.re, f.im, s.w, matz, s.z.re, s.z.im, s.ierr);
    return s;
}

hermitian_solution solve_ch3(const complex_matrix& h, long n, bool matz) {
    array2<double> a = one_array_form(h, n);
    hermitian_solution s(n);
    eis::ch3(static_cast<int>(n), a, s.w, matz, s.z.re, s.z.im, s.ierr);
    return s;
}

using hermitian_driver = hermitian_solution (*)(const complex_matrix&, long, bool);
const std::pair<const char*, hermitian_driver> hermitian_drivers[] = {{"ch", solve_ch}, {"ch3", solve_ch3}};

// Every returned vector has unit length and a real last component.
void expect_unit_vectors_real_last(const complex_matrix& z, long n) {
    for (long j = 1; j <= n; ++j) {
        double len = 0.0;
        for (long i = 1; i <= n; ++i) len += std::norm(z.at(i, j));
        EXPECT_NEAR(len, 1.0, 10 * n * eps) << "column " << j;
        EXPECT_EQ(std::fabs(z.im(n, j)), 0.0) << "column " << j;
    }
}

// Both drivers on the numpy cases: ascending eigenvalues equal to zheevd's,
// residuals of a few eps, unit vectors with a real last component; the
// value-only call gives the same eigenvalues.
TEST(EispackHermitian, DriversAgainstNumpy) {
    for (const auto& c : lapack_cases("hermitian")) {
        const complex_matrix h = complex_of(c.a);
        const long n = c.n;
        double an = 0.0;
        for (long i = 1; i <= n; ++i) {
            double r = 0.0;
            for (long j = 1; j <= n; ++j) r += std::abs(h.at(i, j));
            an = std::max(an, r);
        }
        for (const auto& [name, solve] : hermitian_drivers) {
            SCOPED_TRACE(std::string(name) + " " + c.name);
            const hermitian_solution v = solve(h, n, true);
            ASSERT_EQ(v.ierr, 0);
            EXPECT_LT(max_difference(values_of(v.w, n), c.values), 100 * eps * an);
            for (long j = 2; j <= n; ++j) EXPECT_LE(v.w(j - 1), v.w(j));
            array1<double> zero("wi", 1, n);
            EXPECT_LT(complex_residual(h, n, v.w, zero, v.z), 20 * n * eps);
            expect_unit_vectors_real_last(v.z, n);
            const hermitian_solution w = solve(h, n, false);
            ASSERT_EQ(w.ierr, 0);
            EXPECT_LT(max_difference(values_of(w.w, n), c.values), 100 * eps * an);
        }
    }
}

// The two storage forms give the same eigenvalues and vectors up to
// rounding.
TEST(EispackHermitian, TwoFormsAgree) {
    for (const auto& c : lapack_cases("hermitian")) {
        const complex_matrix h = complex_of(c.a);
        const long n = c.n;
        const hermitian_solution a = solve_ch(h, n, true);
        const hermitian_solution b = solve_ch3(h, n, true);
        EXPECT_LT(max_difference(values_of(a.w, n), values_of(b.w, n)), 100 * eps) << c.name;
        double worst = 0.0;
        for (long j = 1; j <= n; ++j)
            for (long i = 1; i <= n; ++i) worst = std::max(worst, std::abs(a.z.at(i, j) - b.z.at(i, j)));
        EXPECT_LT(worst, 1e-10) << c.name;
    }
}

// The 2 x 2 matrix with diagonal (2, 2) and h(2, 1) = i: e(2) = 1, tau(1) =
// -i, eta(2) = sqrt(2); eigenvalues 1 and 3 with the vectors (-i, -1)/sqrt 2
// and (-i, 1)/sqrt 2.  In the one-array form: diagonal (2, 2), (2, 1) = 0,
// (1, 2) = 1.
TEST(EispackHermitian, TwoByTwoCase) {
    complex_matrix h(2);
    h.set(1, 1, 2.0);
    h.set(2, 2, 2.0);
    h.set(2, 1, cplx(0.0, 1.0));
    h.set(1, 2, cplx(0.0, -1.0));
    {
        complex_matrix f = two_array_form(h, 2);
        array1<double> d("d", 1, 2), e("e", 1, 2), e2("e2", 1, 2);
        array2<double> tau("tau", 1, 2, 1, 2);
        eis::htridi(2, f.re, f.im, d, e, e2, tau);
        EXPECT_EQ(values_of(d, 2), (std::vector<double>{2.0, 2.0}));
        EXPECT_EQ(e(2), 1.0);
        EXPECT_EQ(e2(2), 1.0);
        EXPECT_EQ(e(1), 0.0);
        EXPECT_EQ(cplx(tau(1, 1), tau(2, 1)), cplx(0.0, -1.0));
        EXPECT_EQ(cplx(tau(1, 2), tau(2, 2)), cplx(1.0, 0.0));
        EXPECT_NEAR(f.im(2, 2), std::sqrt(2.0), eps);
        EXPECT_EQ(f.re(1, 1), 2.0);
    }
    {
        array2<double> a = one_array_form(h, 2);
        EXPECT_EQ(a(2, 1), 0.0);
        EXPECT_EQ(a(1, 2), 1.0);
        array1<double> d("d", 1, 2), e("e", 1, 2), e2("e2", 1, 2);
        array2<double> tau("tau", 1, 2, 1, 2);
        eis::htrid3(2, a, d, e, e2, tau);
        EXPECT_EQ(e(2), 1.0);
        EXPECT_EQ(cplx(tau(1, 1), tau(2, 1)), cplx(0.0, -1.0));
        EXPECT_NEAR(a(2, 2), std::sqrt(2.0), eps);
    }
    const double r = 1.0 / std::sqrt(2.0);
    const cplx expected[2][2] = {{cplx(0.0, -r), cplx(0.0, -r)}, {cplx(-r, 0.0), cplx(r, 0.0)}};
    for (const auto& [name, solve] : hermitian_drivers) {
        SCOPED_TRACE(name);
        const hermitian_solution s = solve(h, 2, true);
        ASSERT_EQ(s.ierr, 0);
        EXPECT_NEAR(s.w(1), 1.0, 4 * eps);
        EXPECT_NEAR(s.w(2), 3.0, 4 * eps);
        for (long i = 1; i <= 2; ++i)
            for (long j = 1; j <= 2; ++j)
                EXPECT_LT(std::abs(s.z.at(i, j) - expected[i - 1][j - 1]), 4 * eps) << i << "," << j;
    }
}

// Edge cases of both drivers: n = 1 (the value Re h(1, 1), the vector 1),
// a diagonal matrix (unit vectors, values ascending), a real symmetric one
// (vectors with zero imaginary parts).
TEST(EispackHermitian, EdgeCases) {
    complex_matrix one(1);
    one.set(1, 1, 2.5);
    complex_matrix diag(3);
    diag.set(1, 1, 3.0);
    diag.set(2, 2, -1.0);
    diag.set(3, 3, 2.0);
    complex_matrix real(3);
    const double s[3][3] = {{2.0, -1.0, 0.5}, {-1.0, 3.0, 1.0}, {0.5, 1.0, -2.0}};
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) real.set(i, j, s[i - 1][j - 1]);
    for (const auto& [name, solve] : hermitian_drivers) {
        SCOPED_TRACE(name);
        const hermitian_solution a = solve(one, 1, true);
        EXPECT_EQ(a.w(1), 2.5);
        EXPECT_EQ(a.z.at(1, 1), cplx(1.0, 0.0));
        const hermitian_solution d = solve(diag, 3, true);
        EXPECT_EQ(values_of(d.w, 3), (std::vector<double>{-1.0, 2.0, 3.0}));
        const long unit_row[3] = {2, 3, 1};
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i)
                EXPECT_EQ(std::abs(d.z.at(i, j)), i == unit_row[j - 1] ? 1.0 : 0.0) << i << "," << j;
        const hermitian_solution r = solve(real, 3, true);
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) EXPECT_EQ(r.z.im(i, j), 0.0);
        array1<double> zero("wi", 1, 3);
        EXPECT_LT(complex_residual(real, 3, r.w, zero, r.z), 20 * eps);
    }
}

// Orders below 1 and m = 0 change nothing; a failure of tqlrat (a NaN
// element, which it never finds negligible) sets the error pair with each
// driver's message.  (tql2 takes a NaN as negligible and does not fail.)
TEST(EispackHermitian, EmptyOrdersAndFailures) {
    keep_eispack_state keep;
    complex_matrix h(1);
    h.set(1, 1, 4.0);
    array1<double> w("w", 1, 1);
    w(1) = 9.0;
    complex_matrix z(1, "z");
    array2<double> tau("tau", 1, 2, 1, 1);
    expect_empty_orders({
        {"ch", [&](int n, int& ierr) { eis::ch(n, h.re, h.im, w, true, z.re, z.im, ierr); }},
        {"ch3", [&](int n, int& ierr) { eis::ch3(n, h.re, w, true, z.re, z.im, ierr); }},
    });
    EXPECT_EQ(w(1), 9.0);
    z.set(1, 1, cplx(5.0, 6.0));
    eis::htribk(1, h.re, h.im, tau, 0, z.re, z.im);
    eis::htrib3(1, h.re, tau, 0, z.re, z.im);
    EXPECT_EQ(z.at(1, 1), cplx(5.0, 6.0));

    struct failing {
        bool three, matz;
        const char* message;
    };
    const failing cases[] = {
        {false, false, " CH - Fatal error!: Nonzero error return from TLQRAT"},
        {true, false, " CH3 - Fatal error!: Nonzero error return from TQLRAT."},
    };
    for (const auto& f : cases) {
        clear_eispack_state();
        complex_matrix bad(2);
        bad.set(1, 1, 1.0);
        bad.set(2, 2, std::nan(""));
        bad.set(2, 1, 1.0);
        const hermitian_solution s = f.three ? solve_ch3(bad, 2, f.matz) : solve_ch(bad, 2, f.matz);
        EXPECT_NE(s.ierr, 0) << f.message;
        EXPECT_TRUE(eis::err_eispack) << f.message;
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), f.message);
    }
}

} // namespace
