// The module's utilities: pythag, cdiv, csroot, r8mat_identity, and the
// error pair that nothing clears.
#include <cmath>
#include <limits>

#include "library/eispack/test_eispack_support.h"
#include "platform/KRSL_Platform.h"

namespace {

using namespace krsl_test;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(EispackPythag, LengthsWithoutOverflowOrUnderflow) {
    // The tests run in the programs' mode: flush-to-zero, denormals-are-zero.
    ASSERT_TRUE(krsl_platform::ftz_daz_enabled());
    const struct {
        double a, b, expected;
    } cases[] = {
        {3.0, 4.0, 5.0},
        {-3.0, 4.0, 5.0},
        {3.0, -4.0, 5.0},
        {-4.0, -3.0, 5.0},
        {0.0, 0.0, 0.0},
        {-0.0, 0.0, 0.0},
        {7.5, 0.0, 7.5},
        {0.0, -2.25, 2.25},
        {1.0, 1.0, std::sqrt(2.0)},
        // Squares would overflow, or flush to zero, if they were formed.
        {1e300, 1e300, 1e300 * std::sqrt(2.0)},
        {3e300, 4e300, 5e300},
        {1e-300, 1e-300, 1e-300 * std::sqrt(2.0)},
        {3e-300, -4e-300, 5e-300},
        {1e300, 1e-300, 1e300},
        {5e-170, 1.2e-169, 1.3e-169},
    };
    for (const auto& c : cases) {
        const double p = eis::pythag(c.a, c.b);
        EXPECT_NEAR(p, c.expected, 4 * eps * c.expected) << c.a << " " << c.b;
        EXPECT_GE(p, std::max(std::fabs(c.a), std::fabs(c.b))) << c.a << " " << c.b;
    }
    EXPECT_EQ(eis::pythag(-6.0, 0.0), 6.0);
}

TEST(EispackPythag, NotANumberAndInfinitiesReturnAtOnce) {
    // A NaN, or two infinities, would keep the iteration going for ever.
    EXPECT_TRUE(std::isnan(eis::pythag(nan, 1.0)));
    EXPECT_TRUE(std::isnan(eis::pythag(2.0, nan)));
    EXPECT_TRUE(std::isnan(eis::pythag(nan, nan)));
    EXPECT_TRUE(std::isnan(eis::pythag(inf, nan)));
    EXPECT_TRUE(std::isnan(eis::pythag(inf, inf)));
    EXPECT_TRUE(std::isnan(eis::pythag(-inf, inf)));
    EXPECT_EQ(eis::pythag(inf, 3.0), inf);
    EXPECT_EQ(eis::pythag(-2.0, -inf), inf);
    EXPECT_EQ(eis::pythag(0.0, inf), inf);
}

TEST(EispackCdiv, ComplexQuotients) {
    const struct {
        double ar, ai, br, bi, cr, ci;
    } cases[] = {
        {1, 0, 0, 1, 0, -1},
        {1, 2, 3, 4, 0.44, 0.08},
        {0, 0, 2, -1, 0, 0},
        {6, -4, 2, 0, 3, -2},
        {-5, 5, 0, -5, -1, -1},
        // Scaled first: no overflow of br^2 + bi^2.
        {1e300, 1e300, 1e300, 1e300, 1, 0},
        {1e-300, 0, 0, 1e-300, 0, -1},
    };
    for (const auto& c : cases) {
        double cr = 0, ci = 0;
        eis::cdiv(c.ar, c.ai, c.br, c.bi, cr, ci);
        EXPECT_NEAR(cr, c.cr, 4 * eps) << c.ar << " " << c.ai << " / " << c.br << " " << c.bi;
        EXPECT_NEAR(ci, c.ci, 4 * eps) << c.ar << " " << c.ai << " / " << c.br << " " << c.bi;
    }
    // The quotient stored into the dividend's own variables.
    double xr = 1, xi = 2;
    eis::cdiv(xr, xi, 3, 4, xr, xi);
    EXPECT_NEAR(xr, 0.44, 4 * eps);
    EXPECT_NEAR(xi, 0.08, 4 * eps);
    // So also into the divisor's.
    double yr = 3, yi = 4;
    eis::cdiv(1, 2, yr, yi, yr, yi);
    EXPECT_NEAR(yr, 0.44, 4 * eps);
    EXPECT_NEAR(yi, 0.08, 4 * eps);
    // A zero divisor is not tested: not a number.
    double zr = 0, zi = 0;
    eis::cdiv(1, 1, 0, 0, zr, zi);
    EXPECT_TRUE(std::isnan(zr));
    EXPECT_TRUE(std::isnan(zi));
}

TEST(EispackCsroot, PrincipalRoots) {
    const struct {
        double xr, xi, yr, yi;
    } cases[] = {
        {-4, 0, 0, 2},
        {-4, -0.0, 0, 2},  // a negative zero counts as nonnegative
        {0, -4, std::sqrt(2.0), -std::sqrt(2.0)},
        {0, 4, std::sqrt(2.0), std::sqrt(2.0)},
        {3, 4, 2, 1},
        {-3, 4, 1, 2},
        {-3, -4, 1, -2},
        {3, -4, 2, -1},
        {9, 0, 3, 0},
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        double yr = -99, yi = -99;
        eis::csroot(c.xr, c.xi, yr, yi);
        EXPECT_NEAR(yr, c.yr, 4 * eps) << c.xr << " " << c.xi;
        EXPECT_NEAR(yi, c.yi, 4 * eps) << c.xr << " " << c.xi;
        EXPECT_GE(yr, 0.0);
    }
    double r = -4, i = 0;
    eis::csroot(r, i, r, i);  // into its own arguments
    EXPECT_NEAR(r, 0.0, 4 * eps);
    EXPECT_NEAR(i, 2.0, 4 * eps);
}

TEST(EispackIdentity, LeadingBlockOnly) {
    array2<double> a("a", 1, 4, 1, 4, 7.0);
    eis::r8mat_identity(0, a);
    eis::r8mat_identity(-3, a);
    for (long i = 1; i <= 4; ++i)
        for (long j = 1; j <= 4; ++j) EXPECT_EQ(a(i, j), 7.0);
    eis::r8mat_identity(1, a);
    EXPECT_EQ(a(1, 1), 1.0);
    EXPECT_EQ(a(2, 1), 7.0);
    eis::r8mat_identity(3, a);
    for (long i = 1; i <= 4; ++i)
        for (long j = 1; j <= 4; ++j) EXPECT_EQ(a(i, j), i > 3 || j > 3 ? 7.0 : (i == j ? 1.0 : 0.0)) << i << j;
}

TEST(EispackErrorPair, StartsClearAndIsNeverCleared) {
    // A fresh process (ctest runs every case alone): the start state.
    EXPECT_FALSE(eis::err_eispack);
    EXPECT_TRUE(eis::err_eispack_mess.blank());
    EXPECT_EQ(eis::err_eispack_mess.size(), 150u);
    const keep_eispack_state keep;
    eis::set_err_eispack(" RS - Fatal error!: Error return from TQL2");
    EXPECT_TRUE(eis::err_eispack);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RS - Fatal error!: Error return from TQL2");
    EXPECT_EQ(eis::err_eispack_mess.str().size(), 150u);
    // A successful call of a driver leaves both as they were.
    array2<double> a = matrix({{2, 1}, {1, 2}}), z("z", 1, 2, 1, 2);
    array1<double> w("w", 1, 2), wi("wi", 1, 2);
    int ierr = -1;
    eis::rs(2, a, w, true, z, ierr);
    EXPECT_EQ(ierr, 0);
    eis::rg_ort(2, a, w, wi, false, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(eis::err_eispack);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RS - Fatal error!: Error return from TQL2");
}

} // namespace
