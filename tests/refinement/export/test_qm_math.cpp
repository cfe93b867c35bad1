// The numerical routines of the export modules: the Fourier smoothing and
// its transforms against a direct discrete Fourier transform in double
// precision, the range test, the moment components, the operator and the
// setting change, and the substring replacement.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "export/QM_Math.h"
#include "export/QM_Util_Out_Text.h"
#include "refinement/run_setup_support.h"
#include "refinement/test_refinement_support.h"

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;

namespace {

constexpr double two_pi = 6.283185307179586;

// A test profile: two peaks on a sloping background with a deterministic ripple.
float profile_value(int i) {
    const double x = static_cast<double>(i);
    return static_cast<float>(100.0 + 0.05 * x + 400.0 * std::exp(-0.5 * std::pow((x - 60.0) / 3.0, 2)) +
                              250.0 * std::exp(-0.5 * std::pow((x - 140.0) / 5.0, 2)) + 7.0 * std::sin(1.7 * x));
}

// The smoothing computed directly: x_j = y(j+1) for j = 0..L-1, its DFT
// F_k = sum_j x_j exp(2 pi i j k / L), each coefficient times its damping
// factor, and half of the inverse transform with the Hermitian partners.
std::vector<double> direct_smoothing(const std::vector<double>& x, double pts, int m) {
    const int l = m / 2;
    std::vector<std::complex<double>> f(static_cast<std::size_t>(l / 2 + 1));
    for (int k = 0; k <= l / 2; ++k) {
        std::complex<double> s = 0.0;
        for (int j = 0; j < l; ++j) s += x[static_cast<std::size_t>(j)] * std::polar(1.0, two_pi * j * k / l);
        f[static_cast<std::size_t>(k)] = s;
    }
    // Damping: 1/L for k = 0, the window for 1 <= k < L/2 (zero for good once
    // it has fallen to 1e-8), max(0, (1 - pts^2/4) / L) for k = L/2.
    std::vector<double> fac(static_cast<std::size_t>(l / 2 + 1));
    fac[0] = 1.0 / l;
    double last = 1.0;
    for (int k = 1; k < l / 2; ++k) {
        if (std::fabs(last) <= 1.0e-8) {
            fac[static_cast<std::size_t>(k)] = 0.0;
            continue;
        }
        last = std::max(0.0, (1.0 - (pts / m) * (pts / m) * k * k) / l);
        fac[static_cast<std::size_t>(k)] = last;
    }
    if (l >= 2) fac[static_cast<std::size_t>(l / 2)] = std::max(0.0, (1.0 - 0.25 * pts * pts) / l);
    std::vector<double> out(static_cast<std::size_t>(l));
    for (int j = 0; j < l; ++j) {
        double s = fac[0] * f[0].real();
        if (l >= 2) s += fac[static_cast<std::size_t>(l / 2)] * f[static_cast<std::size_t>(l / 2)].real() * (j % 2 ? -1.0 : 1.0);
        for (int k = 1; k < l / 2; ++k)
            s += 2.0 * fac[static_cast<std::size_t>(k)] *
                 (f[static_cast<std::size_t>(k)] * std::polar(1.0, -two_pi * j * k / l)).real();
        out[static_cast<std::size_t>(j)] = 0.5 * s;
    }
    return out;
}

struct smoothing_case {
    const char* what;
    int points; // N profile points, passed as n = 2N with the second half zero
    float pts;
};

TEST(FourierSmoothing, AgreesWithADirectTransformAsTheCallersUseIt) {
    const smoothing_case cases[] = {
        {"a window of 10 points over 200", 200, 10.0f},
        {"a wide window that damps most coefficients", 150, 60.0f},
        {"no window at all: half the input comes back", 100, 0.0f},
        {"a narrow window over few points", 24, 2.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int p = static_cast<int>(std::lround(c.pts));
        const int capacity = 4 * (c.points + p);
        ktr::array1<float> y("y", 1, capacity, 0.0f);
        std::vector<double> x;
        for (int i = 1; i <= c.points; ++i) y(i) = profile_value(i);
        const int n = 2 * c.points;
        int m = 2;
        while (m < static_cast<int>(static_cast<float>(n) + 2.0f * c.pts)) m *= 2;
        for (int i = 1; i <= m / 2; ++i) x.push_back(y(i));
        const std::vector<double> expected = direct_smoothing(x, c.pts, m);
        qm_math::smooft(y, n, c.pts, capacity);
        double big = 0.0;
        for (double v : expected) big = std::max(big, std::fabs(v));
        for (int i = 1; i <= m / 2; ++i)
            ASSERT_NEAR(y(i), expected[static_cast<std::size_t>(i - 1)], 2.0e-5 * big) << "point " << i;
        if (c.pts == 0.0f) {
            for (int i = 1; i <= c.points; ++i) EXPECT_NEAR(y(i), 0.5f * profile_value(i), 1.0e-5f * big);
        }
    }
}

TEST(FourierSmoothing, ValuesBeyondTheTransformedHalfOnlyTakeTheFactors) {
    // n = 1000 and a window of 10 pad to 1024: only y(1..512) are
    // transformed; y(513..1000) are scaled pair by pair, y(1001..1024) are 0.
    const float pts = 10.0f;
    ktr::array1<float> y("y", 1, 1100, 0.0f);
    for (int i = 1; i <= 1000; ++i) y(i) = profile_value(i);
    qm_math::smooft(y, 1000, pts, 1100);
    const int m = 1024, l = 512;
    double fac = 1.0;
    for (int j = 1; j <= l - 1; ++j) {
        bool zeroed = std::fabs(fac) <= 1.0e-8;
        if (!zeroed) fac = std::max(0.0, (1.0 - (pts / m) * (pts / m) * j * j) / l);
        if (2 * j + 1 <= l) continue;
        for (int i : {2 * j + 1, 2 * j + 2}) {
            const double in = i <= 1000 ? profile_value(i) : 0.0;
            EXPECT_NEAR(y(i), zeroed ? 0.0 : in * fac, 1.0e-6 * std::fabs(in) + 1.0e-12) << "value " << i;
        }
    }
}

TEST(FourierSmoothing, TheShortestLengthTouchesTwoValues) {
    // n + 2 pts <= 2 keeps m = 2: no transform pass, y(1) and y(2) become
    // half their sum and half their difference (scaled by the factors).
    ktr::array1<float> y("y", 1, 4, 0.0f);
    y(1) = 3.0f;
    y(2) = 1.0f;
    y(3) = 9.0f;
    qm_math::smooft(y, 2, 0.0f, 4);
    // Forward: (4, 2); y(1) / 1 = 4; y(2) * max(0, 1) = 2; inverse: (3, 1).
    EXPECT_FLOAT_EQ(y(1), 3.0f);
    EXPECT_FLOAT_EQ(y(2), 1.0f);
    EXPECT_FLOAT_EQ(y(3), 9.0f);
    y(1) = 3.0f;
    y(2) = 1.0f;
    qm_math::smooft(y, 1, 0.5f, 4); // m = 2 again; y(2) := 0 first, factor 1 - 0.0625
    EXPECT_FLOAT_EQ(y(1), 0.5f * (3.0f + 3.0f * 0.9375f));
    EXPECT_FLOAT_EQ(y(2), 0.5f * (3.0f - 3.0f * 0.9375f));
}

TEST(FourierSmoothing, WithoutAWindowHalfComesBackHalvedAndTheRestDividedByTheLength) {
    // n = 8, pts = 0: m = 8, L = 4; y(1..4) are transformed and come back as
    // half of themselves, y(5..8) only take the factor 1/L.
    ktr::array1<float> y("y", 1, 8, 0.0f);
    const float in[] = {3.0f, -1.0f, 4.0f, 1.5f, 8.0f, -2.0f, 6.0f, 0.5f};
    for (int i = 1; i <= 8; ++i) y(i) = in[i - 1];
    qm_math::smooft(y, 8, 0.0f, 8);
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(y(i), 0.5f * in[i - 1], 1e-6f) << i;
    for (int i = 5; i <= 8; ++i) EXPECT_FLOAT_EQ(y(i), in[i - 1] / 4.0f) << i;
}

TEST(RealTransform, ForwardPackingAndInverseAgainstTheDirectTransform) {
    for (int n : {2, 4, 8, 64, 256}) {
        SCOPED_TRACE(n);
        ktr::array1<float> d("d", 1, n);
        std::vector<double> x(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) d(i) = x[static_cast<std::size_t>(i - 1)] = profile_value(3 * i) - 120.0f;
        qm_math::realft(d, n, 1);
        for (int k = 0; k <= n / 2; ++k) {
            std::complex<double> s = 0.0;
            for (int j = 0; j < n; ++j) s += x[static_cast<std::size_t>(j)] * std::polar(1.0, two_pi * j * k / n);
            const double tol = 1.0e-5 * n * 500.0;
            if (k == 0) {
                EXPECT_NEAR(d(1), s.real(), tol);
            } else if (k == n / 2) {
                EXPECT_NEAR(d(2), s.real(), tol);
            } else {
                EXPECT_NEAR(d(2 * k + 1), s.real(), tol) << k;
                EXPECT_NEAR(d(2 * k + 2), s.imag(), tol) << k;
            }
        }
        qm_math::realft(d, n, -1);
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(d(i), 0.5 * n * x[static_cast<std::size_t>(i - 1)], 1.0e-5 * n * 500.0);
    }
}

TEST(ComplexTransform, BothSignsAgainstTheDirectTransform) {
    const int nn = 32;
    for (int isign : {1, -1}) {
        ktr::array1<float> d("d", 1, 2 * nn);
        std::vector<std::complex<double>> z;
        for (int j = 0; j < nn; ++j) {
            z.emplace_back(std::cos(0.3 * j) + 0.1 * j, std::sin(0.7 * j));
            d(2 * j + 1) = static_cast<float>(z.back().real());
            d(2 * j + 2) = static_cast<float>(z.back().imag());
        }
        qm_math::four1(d, nn, isign);
        for (int k = 0; k < nn; ++k) {
            std::complex<double> s = 0.0;
            for (int j = 0; j < nn; ++j) s += z[static_cast<std::size_t>(j)] * std::polar(1.0, isign * two_pi * j * k / nn);
            EXPECT_NEAR(d(2 * k + 1), s.real(), 2.0e-5) << isign << " " << k;
            EXPECT_NEAR(d(2 * k + 2), s.imag(), 2.0e-5) << isign << " " << k;
        }
    }
}

class FourierSmoothingStop : public run_folder_test {};

TEST_F(FourierSmoothingStop, APaddedLengthAboveTheCapacityStopsTheRun) {
    // n = 1000, pts = 13: int(1026) pads to 2048, one above a capacity of 2047.
    const std::vector<std::string> lines = stop_lines_in(path("stop.txt"), [] {
        ktr::array1<float> y("y", 1, 2047, 1.0f);
        qm_math::smooft(y, 1000, 13.0f, 2047);
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "=> Too many points for Fourier filtering!");
}

TEST(RangeTest, BoundsIncludedAndNumbersOnly) {
    struct range_case {
        float x, a, b;
        bool inside;
    };
    const float nan = std::nanf("");
    const range_case cases[] = {
        {1.0f, 1.0f, 1.0f, true}, {0.5f, 0.0f, 1.0f, true}, {1.0f, 0.0f, 1.0f, true}, {1.5f, 0.0f, 1.0f, false},
        {1.5f, 2.0f, 1.0f, false}, {nan, 0.0f, 1.0f, false}, {0.5f, nan, 1.0f, false}, {0.5f, 0.0f, nan, false},
    };
    for (const auto& c : cases) EXPECT_EQ(qm_math::belong(c.x, c.a, c.b), c.inside) << c.x << " " << c.a << " " << c.b;
}

TEST(MomentComponents, PolarAnglesIntoCellAxes) {
    m3d::vec3_sp u;
    // gamma = 90: the orthonormal components themselves.
    qm_math::spherx_gam(2.0f, 30.0f, 60.0f, 90.0f, u);
    EXPECT_NEAR(u(1), 2.0f * std::sin(M_PI / 3) * std::cos(M_PI / 6), 1e-6);
    EXPECT_NEAR(u(2), 2.0f * std::sin(M_PI / 3) * std::sin(M_PI / 6), 1e-6);
    EXPECT_NEAR(u(3), 2.0f * std::cos(M_PI / 3), 1e-6);
    // theta = 0: along z whatever the other angles.
    qm_math::spherx_gam(3.0f, 45.0f, 0.0f, 120.0f, u);
    EXPECT_NEAR(u(1), 0.0f, 1e-6);
    EXPECT_NEAR(u(2), 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(u(3), 3.0f);
    // Two axes at 120 degrees, a along x and b = (cos 120, sin 120): u1 a + u2 b
    // gives back the Cartesian moment.
    qm_math::spherx_gam(1.5f, 70.0f, 90.0f, 120.0f, u);
    const double bx = std::cos(2 * M_PI / 3), by = std::sin(2 * M_PI / 3);
    EXPECT_NEAR(u(1) + u(2) * bx, 1.5 * std::cos(70 * M_PI / 180), 1e-5);
    EXPECT_NEAR(u(2) * by, 1.5 * std::sin(70 * M_PI / 180), 1e-5);
    // Through a matrix and scales.
    m3d::mat3_sp t{};
    t(1, 1) = 0.0f; t(1, 2) = 1.0f; t(1, 3) = 0.0f;
    t(2, 1) = 1.0f; t(2, 2) = 0.0f; t(2, 3) = 0.0f;
    t(3, 1) = 0.0f; t(3, 2) = 0.0f; t(3, 3) = 2.0f;
    const m3d::vec3_sp s{0.5f, 2.0f, 1.0f};
    qm_math::spherx_mat(1.0f, 0.0f, 90.0f, t, s, u); // c = (1, 0, 0)
    EXPECT_NEAR(u(1), 0.0f, 1e-6);
    EXPECT_NEAR(u(2), 2.0f, 1e-6);
    EXPECT_NEAR(u(3), 0.0f, 1e-6);
    qm_math::spherx_mat(4.0f, 0.0f, 0.0f, t, s, u); // c = (0, 0, 4)
    EXPECT_NEAR(u(3), 8.0f, 1e-6);
}

TEST(Operators, ApplicationAndSettingChange) {
    m3d::mat3_sp r{};
    r(1, 2) = -1.0f; r(2, 1) = 1.0f; r(3, 3) = 1.0f; // a four-fold axis along z
    const m3d::vec3_sp x{0.1f, 0.2f, 0.3f}, tr{0.5f, 0.0f, 0.25f};
    m3d::vec3_sp xp;
    qm_math::apsym(r, x, xp, tr, 1);
    EXPECT_FLOAT_EQ(xp(1), -0.2f + 0.5f);
    EXPECT_FLOAT_EQ(xp(2), 0.1f);
    EXPECT_FLOAT_EQ(xp(3), 0.55f);
    qm_math::apsym(r, x, xp, tr, 0); // rotation only
    EXPECT_FLOAT_EQ(xp(1), -0.2f);
    EXPECT_FLOAT_EQ(xp(3), 0.3f);
    m3d::mat3_sp id{};
    id(1, 1) = id(2, 2) = id(3, 3) = 1.0f;
    m3d::vec3_sp v{0.7f, 0.4f, 0.9f};
    qm_math::change_setting(id, m3d::vec3_sp{0.5f, 0.5f, 0.0f}, v);
    EXPECT_FLOAT_EQ(v(1), 0.2f);
    EXPECT_FLOAT_EQ(v(2), 0.4f - 0.5f);
    EXPECT_FLOAT_EQ(v(3), 0.9f);
    // The row vector times the matrix: with mt = r, x' = transpose(r) x.
    m3d::vec3_sp w{0.1f, 0.2f, 0.3f};
    qm_math::change_setting(r, m3d::vec3_sp{0.0f, 0.0f, 0.0f}, w);
    EXPECT_FLOAT_EQ(w(1), 0.2f);
    EXPECT_FLOAT_EQ(w(2), -0.1f);
    EXPECT_FLOAT_EQ(w(3), 0.3f);
}

TEST(SubstringReplacement, EveryOccurrenceAndTheLengthKept) {
    struct replace_case {
        const char* what;
        std::string line, old_text, new_text, result;
    };
    const replace_case cases[] = {
        {"one word by a longer one", "Cell_A  Cell_B      ", "Cell", "CELL_", "CELL__A  CELL__B    "},
        {"by a shorter one", "abcabc    ", "abc", "x", "xx        "},
        {"cut at the length", "aaaa", "a", "bb", "bbbb"},
        {"a replacement that holds the searched text ends", "ab ab     ", "ab", "abab", "abab abab "},
        {"nothing found", "xyz  ", "q", "r", "xyz  "},
        {"a new occurrence across the boundary is found again", "aab   ", "ab", "b", "b     "},
        {"trailing blanks of the searched text are searched and kept out of the cut", "a b c     ", "b ", "B",
         "a B c     "},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        qm_util_out::replace_car(line, c.old_text, c.new_text);
        EXPECT_EQ(line, c.result) << c.what;
        EXPECT_EQ(line.size(), c.line.size()) << c.what;
    }
}

} // namespace
