// Tests of krsl_powderprofiles_finger: the Gauss-Legendre tables against the
// rules of numpy (polished in mpmath) and the published samples, the order
// rule, the unit-area peak functions, and the asymmetric profile: its area,
// its cache, its plain branches, its derivatives by the width and the
// mixing, and value and derivatives against an accurate convolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "profiles/KRSL_PowderProfiles_Finger.h"

namespace {

// The profile of Finger, Cox and Jephcoat, J. Appl. Cryst. 27, 892 (1994),
// computed independently of the module: the pseudo-Voigt convoluted with
// the axial-divergence weight
//   W(phi) = min(S + D - h, 2 min(S, D)) / (h |cos phi|),
//   h = sqrt(cos^2 phi / cos^2 2theta0 - 1) < S + D,
// divided by the integral of W, both integrated by adaptive Gauss-Kronrod
// (7/15) in long double.  phi = 2theta0 -+ u^2 removes the inverse square
// root at 2theta0; the kink of W and the peak are break points.
namespace fcj {

using ld = long double;
constexpr ld pi_l = 3.141592653589793238462643383279502884L;
inline ld pv(ld x, ld eta, ld gam) {
    const ld lor = 2.0L / pi_l * gam / (gam * gam + 4.0L * x * x);
    const ld c = 4.0L * std::log(2.0L) * x * x / (gam * gam);
    const ld gau = 2.0L * std::sqrt(std::log(2.0L) / pi_l) / gam * std::exp(-c);
    return eta * lor + (1.0L - eta) * gau;
}
inline void gk15(const std::function<ld(ld)>& f, ld a, ld b, ld& res, ld& err) {
    static const ld xk[8] = {0.991455371120812639206854697526329L, 0.949107912342758524526189684047851L,
                             0.864864423359769072789712788640926L, 0.741531185599394439863864773280788L,
                             0.586087235467691130294144845693013L, 0.405845151377397166906606412076961L,
                             0.207784955007898467600689403773245L, 0.0L};
    static const ld wk[8] = {0.022935322010529224963732008058970L, 0.063092092629978553290700663189204L,
                             0.104790010322250183839876322541518L, 0.140653259715525918745189590510238L,
                             0.169004726639267902826583426598550L, 0.190350578064785409913256402421014L,
                             0.204432940075298892414161999234649L, 0.209482141084727828012999174891714L};
    static const ld wg[4] = {0.129484966168869693270611432679082L, 0.279705391489276667901467771423780L,
                             0.381830050505118944950369775488975L, 0.417959183673469387755102040816327L};
    const ld c = (a + b) / 2, h = (b - a) / 2;
    const ld fc = f(c);
    ld rk = wk[7] * fc, rg = wg[3] * fc;
    for (int j = 0; j < 7; ++j) {
        const ld f1 = f(c - h * xk[j]), f2 = f(c + h * xk[j]);
        rk += wk[j] * (f1 + f2);
        if (j % 2 == 1) rg += wg[j / 2] * (f1 + f2);
    }
    res = rk * h;
    err = std::abs((rk - rg) * h);
}
inline ld adapt(const std::function<ld(ld)>& f, ld a, ld b, ld tol, int depth = 0) {
    ld r, e;
    gk15(f, a, b, r, e);
    if (e <= tol || depth > 30) return r;
    const ld m = (a + b) / 2;
    return adapt(f, a, m, tol, depth + 1) + adapt(f, m, b, tol, depth + 1);
}
// Profile at twoth (degrees) of a peak at twoth0 with S/L = s, D/L = d.
inline ld profile(ld eta, ld gam, ld s, ld d, ld twoth, ld twoth0) {
    const ld deg = pi_l / 180.0L;
    const ld c0 = std::cos(twoth0 * deg);
    const ld bmin = c0 * std::sqrt(1.0L + (s + d) * (s + d));
    const ld phimin = std::acos(std::clamp(bmin, -1.0L, 1.0L)) / deg;
    const ld binf = c0 * std::sqrt(1.0L + (s - d) * (s - d));
    const ld phinf = std::acos(std::clamp(binf, -1.0L, 1.0L)) / deg;
    const ld sg = twoth0 > phimin ? 1.0L : -1.0L;
    const ld m = std::min(s, d);
    // weight times the Jacobian of phi = twoth0 - sg u^2
    auto w = [&](ld u) -> ld {
        const ld phi = twoth0 - sg * u * u;
        const ld cp = std::cos(phi * deg);
        const ld q = cp * cp / (c0 * c0) - 1.0L;
        if (q <= 0) return 0.0L;
        const ld hh = std::sqrt(q);
        if (hh >= s + d) return 0.0L;
        return std::min(s + d - hh, 2.0L * m) / (hh * std::abs(cp)) * 2.0L * u;
    };
    const ld U = std::sqrt(std::abs(twoth0 - phimin));
    std::vector<ld> br{0.0L, U, std::sqrt(std::abs(twoth0 - phinf))};
    for (ld k : {-6.0L, -3.0L, -1.0L, 0.0L, 1.0L, 3.0L, 6.0L}) {
        const ld off = sg * (twoth0 - (twoth + k * gam));
        if (off > 0 && off < U * U) br.push_back(std::sqrt(off));
    }
    std::sort(br.begin(), br.end());
    ld num = 0, den = 0;
    for (std::size_t i = 0; i + 1 < br.size(); ++i) {
        if (br[i + 1] - br[i] <= 0) continue;
        num += adapt([&](ld u) { return w(u) * pv(twoth - (twoth0 - sg * u * u), eta, gam); }, br[i], br[i + 1], 1e-13L);
        den += adapt(w, br[i], br[i + 1], 1e-13L);
    }
    return num / den;
}
} // namespace fcj

class Finger : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!krsl_powderprofiles_finger::init_profval) krsl_powderprofiles_finger::init_prof_val();
    }
    // The profile value at twoth.
    static float value(float eta, float gamma, float a1, float a2, float twoth, float twoth0, bool asym = true,
                       bool hps = false) {
        float dt, dg, de, ds, dd, v;
        krsl_powderprofiles_finger::prof_val(eta, gamma, a1, a2, twoth, twoth0, dt, dg, de, ds, dd, v, asym, hps);
        return v;
    }
    // The integral of the profile over 2theta (steps of 0.001 degrees).
    static double area(float eta, float gamma, float a1, float a2, float twoth0, bool hps = false) {
        double sum = 0;
        const double h = 0.001;
        for (double x = twoth0 - 12.0; x <= twoth0 + 12.0; x += h) sum += value(eta, gamma, a1, a2, float(x), twoth0, true, hps) * h;
        return sum;
    }
};

TEST_F(Finger, TablesAreTheGaussLegendreRulesInSinglePrecision) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/powderprofiles_finger/gauss_legendre_numpy.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int k = 0, i = 0, checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("order ", 0) == 0) {
            ++k;
            i = 0;
            ASSERT_EQ(std::stoi(line.substr(6)), krsl_powderprofiles_finger::nterms(k));
            continue;
        }
        std::istringstream s(line);
        double x, w;
        s >> x >> w;
        const int at = krsl_powderprofiles_finger::fstterm(k) + 1 + i++;
        // Rounded to the nearest float: within half an ulp of the double.
        EXPECT_LE(std::abs(krsl_powderprofiles_finger::xp(at) - x), 0.5000001 * std::abs(std::nextafter(float(x), 2.0f) - float(x)))
            << "order " << krsl_powderprofiles_finger::nterms(k) << " node " << i;
        EXPECT_LE(std::abs(krsl_powderprofiles_finger::wp(at) - w), 0.5000001 * std::abs(std::nextafter(float(w), 2.0f) - float(w)))
            << "order " << krsl_powderprofiles_finger::nterms(k) << " weight " << i;
        ++checked;
    }
    EXPECT_EQ(checked, krsl_powderprofiles_finger::n_nodes);
    EXPECT_EQ(krsl_powderprofiles_finger::xp(0), 0.0f);
    EXPECT_EQ(krsl_powderprofiles_finger::wp(0), 0.0f);
}

TEST_F(Finger, PublishedSamples) {
    const float x6[] = {0.2386192f, 0.6612094f, 0.9324695f}, w6[] = {0.4679139f, 0.3607616f, 0.1713245f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(krsl_powderprofiles_finger::xp(1 + i), x6[i], 1e-7);
        EXPECT_NEAR(krsl_powderprofiles_finger::wp(1 + i), w6[i], 1e-7);
    }
    EXPECT_NEAR(krsl_powderprofiles_finger::xp(1883), 0.9999971f, 1e-7);
    EXPECT_NEAR(krsl_powderprofiles_finger::wp(1883), 7.413338e-6f, 1e-12);
    // Each half rule integrates 1 over [0, 1] and x^2 over [0, 1] (1/3).
    for (int k = 1; k <= krsl_powderprofiles_finger::n_orders; ++k) {
        double s0 = 0, s2 = 0;
        for (int i = krsl_powderprofiles_finger::fstterm(k) + 1; i <= krsl_powderprofiles_finger::fstterm(k) + krsl_powderprofiles_finger::nterms(k) / 2; ++i) {
            s0 += krsl_powderprofiles_finger::wp(i);
            s2 += krsl_powderprofiles_finger::wp(i) * krsl_powderprofiles_finger::xp(i) * krsl_powderprofiles_finger::xp(i);
        }
        EXPECT_NEAR(s0, 1.0, 2e-6) << krsl_powderprofiles_finger::nterms(k);
        EXPECT_NEAR(s2, 1.0 / 3.0, 2e-6) << krsl_powderprofiles_finger::nterms(k);
    }
}

TEST_F(Finger, OrderRule) {
    const struct {
        float range;
        int order;
    } rows[] = {{0.0f, 6}, {0.0055f, 6}, {0.0101f, 10}, {0.0111f, 20}, {0.15f, 150}, {0.151f, 200}, {0.7f, 800}, {0.8f, 800},
                {0.85f, 1000}, {5.0f, 1000}};
    for (const auto& r : rows) EXPECT_EQ(krsl_powderprofiles_finger::nterms(krsl_powderprofiles_finger::quadrature_order(r.range)), r.order) << r.range;
}

TEST_F(Finger, PeakFunctionsHaveUnitAreaAndTheirConstants) {
    for (float gamma : {0.05f, 0.3f}) {
        double g = 0, l = 0;
        const double h = gamma / 400.0;
        for (double x = -40 * gamma; x <= 40 * gamma; x += h) {
            float dt, dg, v;
            krsl_powderprofiles_finger::gaussian(float(x), 0.0f, gamma, dt, dg, v);
            g += v * h;
            krsl_powderprofiles_finger::lorentzian(float(x), 0.0f, gamma, dt, dg, v);
            l += v * h;
        }
        EXPECT_NEAR(g, 1.0, 1e-4);
        EXPECT_NEAR(l, 1.0 - 2.0 / (3.14159265 * 80.0), 2e-4); // tails beyond 40 FWHM
        // Half maximum at half the width.
        float dt, dg, v0, vh;
        krsl_powderprofiles_finger::gaussian(0, 0, gamma, dt, dg, v0);
        krsl_powderprofiles_finger::gaussian(gamma / 2, 0, gamma, dt, dg, vh);
        EXPECT_NEAR(vh / v0, 0.5, 1e-6);
        krsl_powderprofiles_finger::lorentzian(0, 0, gamma, dt, dg, v0);
        krsl_powderprofiles_finger::lorentzian(gamma / 2, 0, gamma, dt, dg, vh);
        EXPECT_NEAR(vh / v0, 0.5, 1e-6);
    }
    float dt, dg, v;
    krsl_powderprofiles_finger::gaussian(6.01f, 0.0f, 1.0f, dt, dg, v);
    EXPECT_EQ(v, 0.0f);
}

TEST_F(Finger, WithoutAsymmetryTheProfileIsThePseudoVoigt) {
    float dt, dg, de, ds, dd, v, pt, pg, pe, pv;
    krsl_powderprofiles_finger::psvoigtian(30.05f, 30.0f, 0.4f, 0.1f, pt, pg, pe, pv);
    krsl_powderprofiles_finger::prof_val(0.4f, 0.1f, 0.02f, 0.03f, 30.05f, 30.0f, dt, dg, de, ds, dd, v, false, false);
    EXPECT_EQ(v, pv);
    EXPECT_EQ(dt, pt);
    EXPECT_EQ(ds, 0.0f);
    EXPECT_EQ(dd, 0.0f);
    // Near 90 degrees the asymmetry is not applied, whatever the parameters.
    krsl_powderprofiles_finger::psvoigtian(90.25f, 90.2f, 0.4f, 0.1f, pt, pg, pe, pv);
    krsl_powderprofiles_finger::prof_val(0.4f, 0.1f, 0.02f, 0.03f, 90.25f, 90.2f, dt, dg, de, ds, dd, v, true, false);
    EXPECT_EQ(v, pv);
    EXPECT_EQ(dd, 0.0f);
}

// The profile integrates to 1 over 2theta for asymmetric peaks of low and
// high angle, equal and unequal heights, both parameter forms.
TEST_F(Finger, AsymmetricProfileHasUnitArea) {
    const struct {
        float eta, gamma, a1, a2, twoth0;
        bool hps;
    } rows[] = {{0.0f, 0.08f, 0.02f, 0.03f, 8.0f, false},  {0.0f, 0.1f, 0.03f, 0.0f, 20.0f, false},
                {0.5f, 0.1f, 0.025f, 0.025f, 35.0f, false}, {0.3f, 0.06f, 0.04f, 0.01f, 150.0f, false},
                {0.0f, 0.1f, 0.05f, 0.01f, 15.0f, true}};
    for (const auto& r : rows) {
        const double a = area(r.eta, r.gamma, r.a1, r.a2, r.twoth0, r.hps);
        // The Lorentzian tails beyond 12 degrees carry 2/pi gamma/24 of the area.
        const double tails = r.eta * 2.0 / 3.14159265 * r.gamma / 24.0;
        EXPECT_NEAR(a, 1.0 - tails, 2e-3) << r.twoth0;
    }
}

TEST_F(Finger, LowAnglePeakLeansToLowAngles) {
    // Below 90 degrees the divergence moves intensity to lower angles.
    const float t0 = 10.0f;
    EXPECT_GT(value(0.0f, 0.05f, 0.03f, 0.03f, t0 - 0.05f, t0), value(0.0f, 0.05f, 0.03f, 0.03f, t0 + 0.05f, t0));
    const float t1 = 160.0f;
    EXPECT_LT(value(0.0f, 0.05f, 0.03f, 0.03f, t1 - 0.05f, t1), value(0.0f, 0.05f, 0.03f, 0.03f, t1 + 0.05f, t1));
}

TEST_F(Finger, SecondCallReusesTheGeometryAndGivesTheSameValues) {
    float r1[6], r2[6];
    krsl_powderprofiles_finger::prof_val(0.3f, 0.1f, 0.02f, 0.03f, 12.9f, 13.0f, r1[0], r1[1], r1[2], r1[3], r1[4], r1[5], true, false);
    EXPECT_EQ(krsl_powderprofiles_finger::twoth0_prev, 13.0f);
    EXPECT_EQ(krsl_powderprofiles_finger::asym1_prev, 0.02f);
    // Another reflection in between: the cache is replaced and rebuilt.
    float x[6];
    krsl_powderprofiles_finger::prof_val(0.3f, 0.1f, 0.01f, 0.0f, 40.0f, 40.0f, x[0], x[1], x[2], x[3], x[4], x[5], true, false);
    EXPECT_EQ(krsl_powderprofiles_finger::twoth0_prev, 40.0f);
    krsl_powderprofiles_finger::prof_val(0.3f, 0.1f, 0.02f, 0.03f, 12.9f, 13.0f, r2[0], r2[1], r2[2], r2[3], r2[4], r2[5], true, false);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(r1[k], r2[k]) << k;
}

// With asym2 = 0 (and use_hps off) S = D = asym1 / 2: the same profile as
// use_hps with (D+S) = asym1, (D-S) = 0.
TEST_F(Finger, SmallSecondParameterSplitsTheFirstEqually) {
    for (float x : {17.7f, 17.9f, 18.0f}) {
        float a[6], b[6];
        krsl_powderprofiles_finger::prof_val(0.2f, 0.1f, 0.04f, 0.0f, x, 18.0f, a[0], a[1], a[2], a[3], a[4], a[5], true, false);
        krsl_powderprofiles_finger::prof_val(0.2f, 0.1f, 0.04f, 0.0f, x, 18.0f, b[0], b[1], b[2], b[3], b[4], b[5], true, true);
        for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k], b[k]) << x << " " << k;
    }
}

TEST_F(Finger, DerivativesByWidthAndMixing) {
    const float t0 = 25.0f;
    for (float x : {24.7f, 24.9f, 25.0f, 25.05f}) {
        float dt, dg, de, ds, dd, v;
        krsl_powderprofiles_finger::prof_val(0.4f, 0.12f, 0.02f, 0.035f, x, t0, dt, dg, de, ds, dd, v, true, false);
        const float e = 1e-3f;
        const double fg = (value(0.4f, 0.12f + e, 0.02f, 0.035f, x, t0) - value(0.4f, 0.12f - e, 0.02f, 0.035f, x, t0)) / (2 * e);
        const double fe = (value(0.4f + e, 0.12f, 0.02f, 0.035f, x, t0) - value(0.4f - e, 0.12f, 0.02f, 0.035f, x, t0)) / (2 * e);
        EXPECT_NEAR(dg, fg, 1e-2 * std::max(1.0, std::abs(fg))) << x;
        EXPECT_NEAR(de, fe, 1e-2 * std::max(1.0, std::abs(fe))) << x;
    }
}

// The derivative by the peak position against central differences of the
// profile, for unequal heights (S < D and S > D), equal heights and the
// sum-and-difference form; points on both sides of the peak and in the
// low-angle tail.
TEST_F(Finger, DerivativeByThePosition) {
    const struct {
        float a1, a2, twoth0;
        bool hps;
    } rows[] = {{0.02f, 0.035f, 25.0f, false}, {0.04f, 0.015f, 18.0f, false}, {0.03f, 0.03f, 30.0f, false},
                {0.05f, 0.01f, 15.0f, true}};
    for (const auto& r : rows) {
        for (float dx : {-0.3f, -0.1f, 0.0f, 0.05f}) {
            const float x = r.twoth0 + dx;
            SCOPED_TRACE(testing::Message() << r.twoth0 << " " << r.a1 << " " << r.a2 << " at " << x);
            float dt, dg, de, ds, dd, v;
            krsl_powderprofiles_finger::prof_val(0.4f, 0.12f, r.a1, r.a2, x, r.twoth0, dt, dg, de, ds, dd, v, true,
                                                 r.hps);
            const float et = 2e-3f;
            const double ft = (value(0.4f, 0.12f, r.a1, r.a2, x, r.twoth0 + et, true, r.hps) -
                               value(0.4f, 0.12f, r.a1, r.a2, x, r.twoth0 - et, true, r.hps)) /
                              (2 * et);
            EXPECT_NEAR(dt, ft, 2e-2 * std::max(1.0, std::abs(ft)));
        }
    }
}

// Value and derivatives by the position and the two asymmetry values
// against the accurate profile and its central differences, for S < D,
// S = D and S > D, below and above 90 degrees, and the sum-and-difference
// form.  Above 90 degrees the profile is the mirror image of the one at
// 180 - 2theta0.  The tolerance is a fraction of the largest magnitude of
// the quantity over the points of a row: 0.5 % for the value; for the
// derivatives 1.5 % where the range is wide enough for 60 points or more
// against a wide peak, 3 % for the narrower peak at 120 degrees (range
// 0.05 degrees, 60 points) and 5 % for the range of 0.015 degrees (20
// points): there the Gauss-Legendre rule meets the inverse square root of
// the weight at 2theta0 with few nodes.  Before the mends the derivatives
// by the asymmetry values were 10 to 30 % off below 90 degrees, and above
// 90 degrees even the value was wrong.
TEST_F(Finger, ProfileAndDerivativesAgreeWithTheAccurateConvolution) {
    const struct {
        float eta, gamma, a1, a2, twoth0;
        bool hps;
        double tol;
    } rows[] = {{0.4f, 0.12f, 0.02f, 0.035f, 25.0f, false, 1.5e-2},  {0.4f, 0.12f, 0.04f, 0.015f, 18.0f, false, 1.5e-2},
                {0.4f, 0.12f, 0.03f, 0.03f, 30.0f, false, 1.5e-2},   {0.4f, 0.12f, 0.02f, 0.035f, 155.0f, false, 1.5e-2},
                {0.4f, 0.12f, 0.04f, 0.015f, 162.0f, false, 1.5e-2}, {0.4f, 0.12f, 0.03f, 0.03f, 150.0f, false, 1.5e-2},
                {0.3f, 0.08f, 0.02f, 0.035f, 120.0f, false, 3e-2}, {0.2f, 0.1f, 0.05f, 0.01f, 15.0f, true, 1.5e-2},
                {0.0f, 0.05f, 0.01f, 0.02f, 60.0f, false, 5e-2}};
    for (const auto& r : rows) {
        // S and D of the two parameters.
        auto sd = [&](long double a1, long double a2, long double& s, long double& d) {
            s = r.hps ? (a1 - a2) / 2 : a1;
            d = r.hps ? (a1 + a2) / 2 : a2;
        };
        const float side = r.twoth0 < 90.0f ? 1.0f : -1.0f;
        std::vector<std::array<double, 4>> got, want;
        for (float dx : {-0.3f, -0.1f, 0.0f, 0.05f}) {
            const float x = r.twoth0 + side * dx;
            auto t = [&](long double a1, long double a2, long double t0) {
                long double s, d;
                sd(a1, a2, s, d);
                return fcj::profile(r.eta, r.gamma, s, d, x, t0);
            };
            const long double h = 1e-4L;
            want.push_back({double(t(r.a1, r.a2, r.twoth0)),
                            double((t(r.a1, r.a2, r.twoth0 + h) - t(r.a1, r.a2, r.twoth0 - h)) / (2 * h)),
                            double((t(r.a1 + h, r.a2, r.twoth0) - t(r.a1 - h, r.a2, r.twoth0)) / (2 * h)),
                            double((t(r.a1, r.a2 + h, r.twoth0) - t(r.a1, r.a2 - h, r.twoth0)) / (2 * h))});
            float dt, dg, de, ds, dd, v;
            krsl_powderprofiles_finger::prof_val(r.eta, r.gamma, r.a1, r.a2, x, r.twoth0, dt, dg, de, ds, dd, v, true,
                                                 r.hps);
            got.push_back({v, dt, ds, dd});
        }
        const char* what[] = {"value", "by the position", "by asym1", "by asym2"};
        for (int q = 0; q < 4; ++q) {
            double scale = 0;
            for (const auto& w : want) scale = std::max(scale, std::abs(w[std::size_t(q)]));
            const double tol = (q == 0 ? 0.5e-2 : r.tol) * scale;
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR(got[i][std::size_t(q)], want[i][std::size_t(q)], tol)
                    << what[q] << ", 2theta0 " << r.twoth0 << ", " << r.a1 << " " << r.a2 << ", point " << i;
        }
    }
}

TEST_F(Finger, ListOfPoints) {
    std::vector<float> pts{19.5f, 19.8f, 20.0f}, vals(3, -1.0f);
    krsl_powderprofiles_finger::calc_pseudo_voigt(pts, vals, 20.0f, 0.3f, 0.1f, 0.02f, 0.03f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vals[std::size_t(i)], value(0.3f, 0.1f, 0.02f, 0.03f, pts[std::size_t(i)], 20.0f));
}

} // namespace
