// Interpolation, splines, smoothing, points on a segment, polynomial fit and
// median of krsl_math_general.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "math/KRSL_Math_General.h"

using namespace krsl_math_general;
using krsl_text_records::fixed_array2;

TEST(LinearInterpolation, WorkedCasesAndTheEndsOfTheTable) {
    const std::vector<float> x{1, 2, 4}, y{10, 20, 40};
    struct {
        float xi, yi;
    } cases[] = {{3, 30}, {0, 0}, {1, 10}, {2, 20}, {1.5f, 15}, {4, 40}, {5, 50}, {6, 60}};
    for (const auto& c : cases) {
        float yi = -1.0f;
        linear_interpolation(x, y, c.xi, yi);
        EXPECT_EQ(yi, c.yi) << c.xi;
    }
}

TEST(LinearInterpolation, ATableSeenThroughAViewIsNotReadPastItsEnd) {
    // The last abscissa of a view into a longer array: the element after it
    // must not be used (it would give 1000 here).
    const std::vector<float> x{0, 1, 2, 1000}, y{0, 2, 4, -5000};
    float yi = 0.0f;
    linear_interpolation(cvec_view<float>(x).head(3), cvec_view<float>(y).head(3), 2.0f, yi);
    EXPECT_EQ(yi, 4.0f);
    linear_interpolation(cvec_view<float>(x).head(3), cvec_view<float>(y).head(3), 2.5f, yi);
    EXPECT_EQ(yi, 5.0f);
}

TEST(Spline, NaturalSplineThroughThreePoints) {
    const std::vector<float> x{0, 1, 2}, y{0, 1, 0};
    std::vector<float> y2(3, 9.0f);
    spline(x, y, 3, 9.9e32f, 9.9e32f, y2);
    EXPECT_EQ(y2, (std::vector<float>{0, -3, 0}));
    float v = 0.0f;
    splint(x, y, y2, 3, 0.5f, v);
    EXPECT_EQ(v, 0.6875f);
    splint(x, y, y2, 3, 1.5f, v);
    EXPECT_EQ(v, 0.6875f);
    for (int k = 0; k < 3; ++k) {
        splint(x, y, y2, 3, x[static_cast<std::size_t>(k)], v);
        EXPECT_EQ(v, y[static_cast<std::size_t>(k)]);
    }
}

TEST(Spline, EndSlopeThresholdIsStrictlyAbove1e30) {
    const std::vector<float> x{0, 1, 2}, y{0, 1, 0};
    std::vector<float> y2(3);
    spline(x, y, 3, 1.0e30f, 9.9e32f, y2);
    EXPECT_NE(y2[0], 0.0f); // taken as a (huge) slope, not as a natural end
    EXPECT_EQ(y2[2], 0.0f);
}

TEST(Spline, ClampedSplineReproducesACubic) {
    // A cubic spline with the exact end slopes is the cubic itself.
    auto f = [](float t) { return ((0.5f * t - 1.0f) * t + 0.25f) * t + 2.0f; };
    auto fp = [](float t) { return (1.5f * t - 2.0f) * t + 0.25f; };
    std::vector<float> x, y;
    for (float t : {0.0f, 0.3f, 1.0f, 1.7f, 2.5f, 3.0f, 4.0f}) {
        x.push_back(t);
        y.push_back(f(t));
    }
    const int n = static_cast<int>(x.size());
    std::vector<float> y2(x.size());
    spline(x, y, n, fp(0.0f), fp(4.0f), y2);
    for (float t = -0.0f; t <= 4.0f; t += 0.05f) {
        float v = 0.0f;
        splint(x, y, y2, n, t, v);
        EXPECT_NEAR(v, f(t), 2.0e-5f) << t;
    }
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(y2[k], 3.0f * x[k] - 2.0f, 2.0e-4f);
    // First derivatives by central differences of the spline over one local
    // spacing h: for a cubic, f' + f'''(h/2)^2/6 = f' + h^2/8 (here f''' = 3).
    std::vector<float> d1(x.size());
    first_derivative(x, y, n, y2, d1);
    for (std::size_t k = 0; k < x.size(); ++k) {
        const float h = k + 1 < x.size() ? x[k + 1] - x[k] : x[k] - x[k - 1];
        EXPECT_NEAR(d1[k], fp(x[k]) + 0.125f * h * h, 2.0e-4f) << k;
    }
}

TEST(Spline, SecondDerivativeOfAStraightLineIsZero) {
    const std::vector<float> x{0, 1, 3, 4, 7}, y{1, 3, 7, 9, 15};
    std::vector<float> d2(5, 9.0f);
    second_derivative(x, y, 5, d2);
    for (float v : d2) EXPECT_EQ(v, 0.0f);
    // The last one is -0.5 u(n-1) / (0.5 y2(n-1) + 1) with u(n-1) = +0: a negative zero.
    EXPECT_TRUE(std::signbit(d2[4]));
    std::vector<float> d1(5);
    first_derivative(x, y, 5, d2, d1);
    for (float v : d1) EXPECT_FLOAT_EQ(v, 2.0f);
}

TEST(Smoothing, ConstantCurveAndRepeatedPasses) {
    std::vector<float> c(10, 3.0f), ys(10, -1.0f);
    smoothingvec(c, 10, 3, ys);
    for (float v : ys) EXPECT_FLOAT_EQ(v, 3.0f);
    for (float v : c) EXPECT_EQ(v, 3.0f);

    std::mt19937 gen(1);
    std::uniform_real_distribution<float> u(0.0f, 10.0f);
    std::vector<float> y(12);
    for (auto& v : y) v = u(gen);
    std::vector<float> one(12), two(12), again(12);
    smoothingvec(y, 12, 1, one);
    smoothingvec(one, 12, 1, again);
    smoothingvec(y, 12, 2, two);
    EXPECT_EQ(two, again);
    // The weights of the interior points: (1, 5, 10, 0, 10, 5, 1) / 32.
    const float k6 = (y[2] + y[8] + 5.0f * (y[3] + y[7]) + 10.0f * (y[4] + y[6])) * 0.03125f;
    EXPECT_EQ(one[5], k6);
    EXPECT_EQ(one[0], (10.0f * y[1] + 5.0f * y[2] + y[3]) * 0.0625f);
    std::vector<float> in_place = y;
    smoothingvec(in_place, 12, 1);
    EXPECT_EQ(in_place, one);
    std::vector<float> keep = y, unwritten(12, -9.0f);
    smoothingvec(keep, 12, 0, unwritten);
    EXPECT_EQ(unwritten, std::vector<float>(12, -9.0f));
    std::vector<float> short_curve{1, 5, 2}, out(3);
    smoothingvec(short_curve, 3, 2, out); // fewer than 6 points: unchanged
    EXPECT_EQ(out, short_curve);
}

TEST(PointsOnALine, HorizontalVerticalSlopedAndDegenerate) {
    fixed_array2<float, 2, 5> xp;
    points_in_line2d({0, 0}, {3, 0}, 4, xp);
    EXPECT_EQ(xp, (fixed_array2<float, 2, 5>{{0, 1, 2, 3, 0}, {0, 0, 0, 0, 0}}));
    points_in_line2d({1, 4}, {1, -4}, 5, xp);
    EXPECT_EQ(xp, (fixed_array2<float, 2, 5>{{1, 1, 1, 1, 1}, {4, 2, 0, -2, -4}}));
    points_in_line2d({0, 0}, {0, 0.00005f}, 5, xp);
    EXPECT_EQ(xp, (fixed_array2<float, 2, 5>{}));
    points_in_line2d({0, 0}, {3, 4}, 1, xp);
    EXPECT_EQ(xp, (fixed_array2<float, 2, 5>{}));
    points_in_line2d({1, 1}, {4, 5}, 5, xp); // length 5 along (3, 4)
    for (int k = 1; k <= 5; ++k) {
        const float t = static_cast<float>(k - 1) / 4.0f;
        EXPECT_NEAR(xp(1, k), 1.0f + 3.0f * t, 2e-5f) << k;
        EXPECT_NEAR(xp(2, k), 1.0f + 4.0f * t, 2e-5f) << k;
    }
    points_in_line2d({4, 5}, {1, 1}, 5, xp); // the other way
    EXPECT_NEAR(xp(1, 2), 3.25f, 2e-5f);
    EXPECT_NEAR(xp(2, 2), 4.0f, 2e-5f);
}

TEST(PolynomialFit, ExactLinesAndPolynomials) {
    const krsl_text_records::array1<float> c = polynomial_fit({0, 1, 2}, {1, 3, 5}, 3, 1);
    ASSERT_EQ(c.lbound(), 0);
    ASSERT_EQ(c.ubound(), 1);
    EXPECT_NEAR(c(0), 1.0f, 1e-5f);
    EXPECT_NEAR(c(1), 2.0f, 1e-5f);
    // A quadratic through more points than needed is recovered.
    std::vector<float> x, y;
    for (int k = -3; k <= 4; ++k) {
        const float t = 0.5f * static_cast<float>(k);
        x.push_back(t);
        y.push_back(0.5f - 1.25f * t + 0.75f * t * t);
    }
    const auto q = polynomial_fit(x, y, 8, 2);
    EXPECT_NEAR(q(0), 0.5f, 1e-4f);
    EXPECT_NEAR(q(1), -1.25f, 1e-4f);
    EXPECT_NEAR(q(2), 0.75f, 1e-4f);
    // Least squares: the line through noisy symmetric points.
    const auto l = polynomial_fit({-1, 0, 1}, {1, 0, 2}, 3, 1);
    EXPECT_NEAR(l(0), 1.0f, 1e-6f);
    EXPECT_NEAR(l(1), 0.5f, 1e-6f);
}

TEST(PolynomialFit, RefusesFewerPointsThanCoefficients) {
    const auto a = polynomial_fit({1}, {5}, 1, 2);
    ASSERT_EQ(a.size(), 3);
    for (long k = 0; k <= 2; ++k) EXPECT_EQ(a(k), 0.0f);
    // npoints = m: two points do not fix a parabola.
    const auto b = polynomial_fit({1, 2}, {5, 7}, 2, 2);
    for (long k = 0; k <= 2; ++k) EXPECT_EQ(b(k), 0.0f);
    // Enough points on one repeated abscissa: a singular normal matrix,
    // refused in the same way.
    const auto c = polynomial_fit({1, 1, 1}, {5, 6, 7}, 3, 2);
    for (long k = 0; k <= 2; ++k) EXPECT_EQ(c(k), 0.0f);
    // Degree 0 with one point is its value.
    const auto d = polynomial_fit({3}, {4}, 1, 0);
    EXPECT_EQ(d(0), 4.0f);
}

TEST(Median, WorkedCasesAndRandomSets) {
    struct {
        std::vector<float> v;
        float med;
    } cases[] = {{{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5f}, {{7}, 7}, {{}, 0}, {{1, 5}, 3}, {{5, 5, 5, 1, 9}, 5}};
    for (auto& c : cases) {
        float m = -1.0f;
        am_median(c.v, static_cast<int>(c.v.size()), m);
        EXPECT_EQ(m, c.med);
    }
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> u(0, 40);
    for (int n = 3; n <= 60; ++n) {
        for (int rep = 0; rep < 5; ++rep) {
            std::vector<float> v(static_cast<std::size_t>(n));
            for (auto& e : v) e = static_cast<float>(u(gen));
            std::vector<float> s = v;
            std::sort(s.begin(), s.end());
            const std::size_t h = static_cast<std::size_t>(n / 2);
            const float expected = n % 2 ? s[h] : 0.5f * (s[h - 1] + s[h]);
            float m = 0.0f;
            am_median(v, n, m);
            ASSERT_EQ(m, expected) << n << " " << rep;
            std::sort(v.begin(), v.end());
            ASSERT_EQ(v, s); // only reordered
        }
    }
}
