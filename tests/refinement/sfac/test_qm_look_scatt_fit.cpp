// Tests of the fit of X-ray coefficients to a tabulated form factor: the
// gradient against central differences of the sum of squares, the
// minimiser recovering the coefficients a table was made from, the layout
// the fit stores for short tables, and degenerate tables that end the fit
// with finite coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sfac/QM_Look_Scatt.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace lsc = look_scatt;

class LookScattFit : public structure_factor_test {
protected:
    // The work arrays of the fit from abscissae s (sin theta/lambda) and
    // the model values of the coefficient vector c.
    static void table(const std::vector<float>& s, const lsc::fit_vector& c, int terms) {
        qp::nkfo = static_cast<int>(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            const double q = static_cast<double>(s[i]) * s[i];
            double v = 0.0;
            for (int k = 1; k <= terms; ++k) v += c(2 * k - 1) * std::exp(-static_cast<double>(c(2 * k)) * q);
            qp::sinlam(static_cast<int>(i) + 1) = static_cast<float>(q);
            qp::f(static_cast<int>(i) + 1) = static_cast<float>(v);
            qp::posi(static_cast<int>(i) + 1, 1) = s[i];
            qp::scat(static_cast<int>(i) + 1, 1) = static_cast<float>(v);
        }
    }
};

TEST_F(LookScattFit, GradientIsTheDerivativeOfTheSumOfSquares) {
    const lsc::fit_vector c{4.0f, 12.0f, 2.0f, 1.5f, 0.7f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int n : {5, 6, 12}) {
        std::vector<float> s;
        for (int i = 0; i < n; ++i) s.push_back(0.05f * static_cast<float>(i));
        table(s, c, 3);
        lsc::fit_vector x{3.5f, 10.0f, 2.4f, 1.0f, 0.5f, 0.3f, 0.2f, 3.0f, 0.1f, 0.4f};
        lsc::fit_vector g;
        lsc::grad(x, g);
        const int m = std::min(n, 9);
        for (int j = 1; j <= 10; ++j) {
            const float v = x(j), e = 1.0e-3f;
            float cp = 0, cm = 0;
            x(j) = v + e;
            lsc::chis(x, cp);
            x(j) = v - e;
            lsc::chis(x, cm);
            x(j) = v;
            const double fd = (static_cast<double>(cp) - cm) / (2.0 * e);
            if (j > m) EXPECT_EQ(g(j), 0.0f) << "n " << n << " element " << j;
            else EXPECT_NEAR(g(j), fd, 2.0e-3 * std::fabs(fd) + 2.0e-3) << "n " << n << " element " << j;
        }
    }
    float c0 = 1;
    qp::nkfo = 0;
    lsc::chis(c, c0);
    EXPECT_EQ(c0, 0.0f);
}

// A table of three points made from a1, b1 and a constant a2: the
// minimiser, started away from them, comes back to them.
TEST_F(LookScattFit, MinimiserRecoversTheCoefficientsOfItsTable) {
    const lsc::fit_vector c{4.0f, 12.0f, 0.7f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    table({0.0f, 0.2f, 0.5f}, c, 2);
    lsc::fit_vector x{3.0f, 9.0f, 1.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    lsc::fit_vector x0 = x;
    lsc::steep(x, 0, 10);
    EXPECT_EQ(x, x0); // no iteration: unchanged
    float before = 0, after = 0;
    lsc::chis(x, before);
    lsc::steep(x, 200, 10);
    lsc::chis(x, after);
    EXPECT_LT(after, 1.0e-8f * before);
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(x(j), c(j), 1.0e-3f * std::fabs(c(j))) << "element " << j;
    for (int j = 4; j <= 10; ++j) EXPECT_EQ(x(j), 0.0f);
}

// The fit of a species: three iterations from (1, 2, .., m) lower the sum
// of squares; a table of five points stores a1, b1, a2, b2, a3 with b3 = 0,
// a4 = b4 = c = 0 and f(0) = a1 + a2 + a3.
TEST_F(LookScattFit, FitStoresTheCoefficientsOfTheSpecies) {
    const lsc::fit_vector c{4.0f, 12.0f, 2.0f, 1.5f, 0.7f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    table({0.0f, 0.15f, 0.3f, 0.5f, 0.8f}, c, 3);
    const lsc::fit_vector start{1, 2, 3, 4, 5, 0, 0, 0, 0, 0};
    float before = 0, after = 0;
    lsc::chis(start, before);
    lsc::coef(2, 5, 1);
    lsc::fit_vector got;
    for (int j = 1; j <= 10; ++j) got(j) = qp::ac(j, 2, 1);
    got(10) = 0.0f;
    lsc::chis(got, after);
    EXPECT_LT(after, before);
    EXPECT_EQ(qp::ac(6, 2, 1), 0.0f);
    for (int j = 7; j <= 9; ++j) EXPECT_EQ(qp::ac(j, 2, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::ac(10, 2, 1), qp::ac(1, 2, 1) + qp::ac(3, 2, 1) + qp::ac(5, 2, 1));
}

// Degenerate tables (one point, all values zero, every abscissa zero,
// repeated points) end the fit with finite coefficients.
TEST_F(LookScattFit, DegenerateTablesGiveFiniteCoefficients) {
    catch_messages();
    struct row {
        std::vector<float> s, v;
    };
    const row rows[] = {{{0.0f}, {5.0f}},
                        {{0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f}},
                        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, std::vector<float>(10, 2.0f)},
                        {{0.2f, 0.2f, 0.2f, 0.2f}, {1.0f, 1.0f, 1.0f, 1.0f}},
                        {{0.1f, 0.5f}, {1.0e30f, -1.0e30f}}};
    for (const row& r : rows) {
        for (std::size_t i = 0; i < r.s.size(); ++i) {
            qp::posi(static_cast<int>(i) + 1, 1) = r.s[i];
            qp::scat(static_cast<int>(i) + 1, 1) = r.v[i];
        }
        lsc::coef(1, static_cast<int>(r.s.size()), 1);
        for (int j = 1; j <= 10; ++j) EXPECT_TRUE(std::isfinite(qp::ac(j, 1, 1))) << r.s.size() << " element " << j;
    }
}

} // namespace
