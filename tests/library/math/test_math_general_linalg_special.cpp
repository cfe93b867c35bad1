// Tests of the special functions of krsl_math_general against the C++17
// special functions and numerical quadrature.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "library/math/test_math_general_linalg_quadrature.h"
#include "library/test_support.h"

namespace mg = krsl_math_general;
namespace ktr = krsl_text_records;

namespace {

// Composite Gauss-Legendre (20 points a panel) of the Debye integrand
// t^n / (e^t - 1) from 0 to x, giving D_n(x) = n / x^n times the integral.
double debye_quadrature(int n, double x) {
    // The nodes are computed on the first call and kept for the later ones.
    static std::vector<double> gx, gw;
    if (gx.empty()) krsl_test::gauss_legendre(20, gx, gw);
    // The cap keeps the panels narrow for large x: at most 250 / 200 = 1.25 wide, where the 20
    // points resolve the integrand well.
    const double upper = std::min(x, 250.0);
    const int panels = 200;
    const double h = upper / panels;
    double sum = 0;
    for (int p = 0; p < panels; ++p)
        for (std::size_t i = 0; i < gx.size(); ++i) {
            // Maps a node from [-1, 1] to panel p, which runs from h p to h (p + 1). The nodes are
            // interior, so t is never 0, where the integrand would be 0 / 0.
            const double t = h * (p + 0.5 + 0.5 * gx[i]);
            // The factor 0.5 h is the scale of that mapping. expm1 keeps the digits that exp(t) -
            // 1 would lose for small t.
            sum += 0.5 * h * gw[i] * std::pow(t, n) / std::expm1(t);
        }
    // The integral beyond 250 is below 1e-100 and ignored; the prefactor uses x.
    return n * sum / std::pow(x, n);
}

} // namespace

TEST(BesselFunctions, MatchStdCylBesselJ) {
    for (int n = 0; n <= 8; ++n)
        for (double x = 0.05; x < 40.0; x += 0.37) {
            const float got = n == 0 ? mg::bessj0(static_cast<float>(x)) : n == 1 ? mg::bessj1(static_cast<float>(x))
                                                                                   : mg::bessj(n, static_cast<float>(x));
            // The reference is taken at the argument after rounding to float, so that rounding
            // does not count as an error of the function. The tolerance is absolute because J_n
            // passes through zeros, where a relative one would be too strict.
            const double ref = std::cyl_bessel_j(static_cast<double>(n), static_cast<double>(static_cast<float>(x)));
            EXPECT_NEAR(got, ref, 3e-6) << "n=" << n << " x=" << x;
        }
    // bessj of orders 0 and 1 is bessj0 and bessj1.
    EXPECT_EQ(mg::bessj(0, 2.5f), mg::bessj0(2.5f));
    EXPECT_EQ(mg::bessj(1, 2.5f), mg::bessj1(2.5f));
}

TEST(BesselFunctions, SmallArgumentsSymmetryAndNegativeOrders) {
    EXPECT_EQ(mg::bessj0(0.0f), 1.0f);
    EXPECT_EQ(mg::bessj0(5.0e-6f), 1.0f);
    // J1(x) is about x / 2, here 2.5e-6, yet exactly 0 is expected: the argument is small enough
    // to be treated as zero.
    EXPECT_EQ(mg::bessj1(5.0e-6f), 0.0f);
    // Exact equality is required, so the negative argument has to give the same digits with only
    // the sign changed.
    EXPECT_EQ(mg::bessj1(-3.0f), -mg::bessj1(3.0f));
    EXPECT_EQ(mg::bessj1(-12.0f), -mg::bessj1(12.0f));
    EXPECT_EQ(mg::bessj(2, 0.0f), 0.0f);
    EXPECT_EQ(mg::bessj(3, -10.0f), -mg::bessj(3, 10.0f));   // upward recurrence
    EXPECT_EQ(mg::bessj(3, -1.0f), -mg::bessj(3, 1.0f));     // downward recurrence
    EXPECT_EQ(mg::bessj(2, -1.0f), mg::bessj(2, 1.0f));
    // J_-n = (-1)^n J_n.
    EXPECT_EQ(mg::bessj(-3, 2.2f), -mg::bessj(3, 2.2f));
    EXPECT_EQ(mg::bessj(-4, 2.2f), mg::bessj(4, 2.2f));
}

TEST(ChebyshevSeries, AllThreeBranchesSumTheSeries) {
    const std::vector<double> a = {1.5, -0.7, 0.3, 0.11, -0.05, 0.02};
    for (double t : {-0.95, -0.7, -0.6, -0.3, 0.0, 0.59, 0.6, 0.8, 1.0}) {
        // The constant term enters by half, here 0.75, and the other terms use T_k(t) = cos(k acos
        // t).
        double ref = a[0] / 2;
        for (std::size_t k = 1; k < a.size(); ++k) ref += a[k] * std::cos(k * std::acos(t));
        // The first argument is the highest index of a and not the number of coefficients: 5 for
        // six values.
        EXPECT_NEAR(mg::cheval(5, a, t), ref, 1e-15) << t;
    }
}

TEST(DebyeFunctions, OrdersOneToFourMatchQuadrature) {
    for (int n = 1; n <= 4; ++n)
        for (double x : {1.0e-3, 0.1, 0.5, 1.0, 2.0, 3.99, 4.0, 4.01, 7.5, 12.0, 30.0, 35.0, 36.0, 80.0, 300.0}) {
            // The arguments crowd around 4, where the method changes. The tolerance is relative
            // because D_n falls off like 1 / x^n for large x.
            const double ref = debye_quadrature(n, x);
            // The sum of exponentials above x = 4 steps its argument down by x
            // and keeps about twelve digits.
            EXPECT_NEAR(mg::debye_dp(n, x), ref, 2e-12 * ref) << n << " " << x;
        }
}

TEST(DebyeFunctions, AsymptoticAndLimits) {
    // For large x, D_n(x) = n! zeta(n+1) n / x^n.
    const double zeta[5] = {0, 1.6449340668482264, 1.2020569031595943, 1.0823232337111382, 1.0369277551433699};
    // Both tables are indexed by the order n, with zeta[n] holding zeta(n + 1). Index 0 is only a
    // placeholder since the loops start at 1.
    const double fact[5] = {1, 1, 2, 6, 24};
    for (int n = 1; n <= 4; ++n)
        for (double x : {720.0, 1.0e4, 1.0e20}) {
            // For n = 1 and x = 720 this is 1.6449 / 720, about 0.0022846. The exponentially small
            // remainder of the integral is far below the tolerance.
            const double ref = fact[n] * zeta[n] * n / std::pow(x, n);
            EXPECT_NEAR(mg::debye_dp(n, x), ref, 1e-14 * ref) << n << " " << x;
        }
    // Very small arguments: the short series, 1 at 0.
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(mg::debye_dp(n, 0.0), 1.0);
        // The first two terms of the series are enough, since the next one is of the order of x^2
        // = 1e-18. For n = 1 the value is 1 - 2.5e-10.
        EXPECT_NEAR(mg::debye_dp(n, 1.0e-9), 1.0 - n * 1.0e-9 / (2.0 * (n + 1)), 3e-16);
    }
    // The powers x^2, x^3 and x^4 of these three calls would exceed the largest double, about
    // 1.8e308, so the result has to be exactly 0.
    EXPECT_EQ(mg::debye2(1.0e160), 0.0);
    EXPECT_EQ(mg::debye3(1.0e103), 0.0);
    EXPECT_EQ(mg::debye4(1.0e78), 0.0);
}

TEST(DebyeFunctions, WorkedValuesAndTheSeries) {
    EXPECT_NEAR(mg::debye_dp(1, 1.0), 0.77750463411, 1e-11);
    // This is D_3(1) = 0.67441556408 plus 3 * 1 / 4, by the relation for negative arguments.
    EXPECT_NEAR(mg::debye_dp(3, -1.0), 1.42441556408, 1e-11);
    EXPECT_FALSE(mg::err_mathgen);
    // The series for orders 5 and more, and for negative arguments:
    // D_n(-x) = D_n(x) + n x / (n + 1).
    // Twelve terms of the series leave about 2 (|x| / 2 pi)^26 (1e-11 at 2.5).
    for (int n : {1, 3, 5, 8})
        for (double x : {0.3, 1.0, 2.5}) {
            // The floor of 1e-14 covers rounding where the truncation term vanishes. At x = 2.5
            // the second term is about 2e-11 and dominates.
            const double tol = 1e-14 + 0.5 * std::pow(x / 6.283185307179586, 26);
            EXPECT_NEAR(mg::debye_dp(n, x), debye_quadrature(n, x), n >= 5 ? tol : 2e-12) << n << " " << x;
            EXPECT_NEAR(mg::debye_dp(n, -x), debye_quadrature(n, x) + n * x / (n + 1.0), tol) << n << " " << x;
        }
    // The argument lies just below 2 pi, about 6.283, so the series still applies, and the general
    // entry must hand order 5 on to it unchanged.
    EXPECT_EQ(mg::debye_dp(5, 6.0), mg::debyen(5, 6.0));
    // 1.5 is exact in float, so both forms see the same argument and the short one must be the
    // rounded double result.
    EXPECT_EQ(mg::debye_sp(2, 1.5f), static_cast<float>(mg::debye_dp(2, 1.5)));
}

TEST(DebyeFunctions, Errors) {
    struct row {
        int n;
        double x;
        const char* message;
    };
    const row rows[] = {
        {0, 1.0, "The order for Debye function was ZERO!"},
        {-2, 1.0, "The order for Debye function was ZERO!"},
        {2, -7.0, "The argument is negative and less than 2Pi"},
        {5, 7.0, "The argument was greater then 2Pi and the order >= 5!"},
    };
    for (const row& r : rows) {
        // An error is told by the flag and the text. The returned 0 alone would not do, as very
        // large arguments give 0 as well.
        EXPECT_EQ(mg::debye_dp(r.n, r.x), 0.0) << r.message;
        EXPECT_TRUE(mg::err_mathgen);
        EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), r.message);
        EXPECT_EQ(mg::debye_sp(r.n, static_cast<float>(r.x)), 0.0f);
        EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), r.message);
    }
    // Called directly with order 3, which reaches the argument check of the series itself: 7.0 is
    // above 2 pi.
    EXPECT_EQ(mg::debyen(3, 7.0), 0.0);
    const std::string msg = "The absolute value of argument for DEBYEN was greater than 2PI ";
    // Only the leading part is compared, including the blank that ends msg, which trim would have
    // removed.
    EXPECT_EQ(mg::err_mathgen_mess.view().substr(0, msg.size()), msg);
    // The order 1 to 4 functions set the pair without clearing it first.
    const krsl_test::scoped_value keep(mg::err_mathgen, mg::err_mathgen_mess);
    mg::err_mathgen = true;
    mg::err_mathgen_mess = "earlier message";
    EXPECT_EQ(mg::debye1(-1.0), 0.0);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), "DEBYE1 doesn't work with negative Argument");
    EXPECT_EQ(mg::debye4(-1.0), 0.0);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), "DEBYE4 doesn't work with negative Argument");
    // A successful call after the failures must leave the flag as it stands, so a caller that
    // wants a fresh answer has to clear it first.
    EXPECT_GT(mg::debye2(2.0), 0.0);
    EXPECT_TRUE(mg::err_mathgen);
    mg::init_err_mathgen();
}

TEST(ErrorFunction, MatchesStdErfInEveryBranch) {
    for (double x = -7.0; x <= 7.0; x += 0.0137) {
        const float xf = static_cast<float>(x);
        EXPECT_NEAR(mg::erf(xf), std::erf(static_cast<double>(xf)), 1.5e-7) << x;
        // The sweep covers both signs in about 1020 steps, and the odd symmetry must hold to the
        // last bit.
        EXPECT_EQ(mg::erf(-xf), -mg::erf(xf)) << x;
    }
    EXPECT_EQ(mg::erf(0.0f), 0.0f);
    EXPECT_NEAR(mg::erf(0.5f), std::erf(0.5), 6e-8);
    // This and the line before lie at and just above 0.5, where a jump between two approximations
    // would show.
    EXPECT_NEAR(mg::erf(0.50001f), std::erf(0.50001), 6e-8);
    EXPECT_NEAR(mg::erf(4.5f), std::erf(4.5), 6e-8);
    // erf(5.8) differs from 1 by far less than the spacing of floats, so exactly 1 is the
    // correctly rounded value.
    EXPECT_EQ(mg::erf(5.8f), 1.0f);
    EXPECT_EQ(mg::erf(100.0f), 1.0f);
    EXPECT_EQ(mg::erf(-6.0f), -1.0f);
    EXPECT_TRUE(std::isnan(mg::erf(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Factorials, IntegerAndRealForms) {
    EXPECT_EQ(mg::factorial(0), 1);
    EXPECT_EQ(mg::factorial(-3), 1);
    EXPECT_EQ(mg::factorial(1), 1);
    EXPECT_EQ(mg::factorial(12), 479001600);
    // Beyond 12! (the 4-byte limit) the 64-bit integer holds the values up to 20!.
    EXPECT_EQ(mg::factorial(13), 6227020800LL);
    EXPECT_EQ(mg::factorial(16), 20922789888000LL);
    EXPECT_EQ(mg::factorial(20), 2432902008176640000LL);
    // 21! is about 5.1e19, above the 64-bit limit of about 9.2e18, and is answered with 0 instead
    // of a wrapped value.
    EXPECT_EQ(mg::factorial(21), 0);
    EXPECT_EQ(mg::factorial_dp(0), 1.0);
    EXPECT_EQ(mg::factorial_dp(-4), 1.0);
    EXPECT_EQ(mg::factorial_dp(20), 2432902008176640000.0);
    EXPECT_TRUE(std::isfinite(mg::factorial_dp(170)));
    // 170! is about 7.3e306 and still fits in a double, while 171! is about 1.2e309 and does not.
    // In single precision the same step lies between 34! (2.95e38) and 35!.
    EXPECT_TRUE(std::isinf(mg::factorial_dp(171)));
    EXPECT_TRUE(std::isfinite(mg::factorial_sp(34)));
    EXPECT_TRUE(std::isinf(mg::factorial_sp(35)));
}
