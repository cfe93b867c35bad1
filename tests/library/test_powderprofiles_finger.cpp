// Tests of krsl_powderprofiles_finger: the Gauss-Legendre tables against the
// rules of numpy (polished in mpmath) and the published samples, the order
// rule, the unit-area peak functions, and the asymmetric profile: its area,
// its cache, its plain branches and its derivatives by the width and the
// mixing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KRSL_PowderProfiles_Finger.h"

namespace {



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

TEST_F(Finger, ListOfPoints) {
    std::vector<float> pts{19.5f, 19.8f, 20.0f}, vals(3, -1.0f);
    krsl_powderprofiles_finger::calc_pseudo_voigt(pts, vals, 20.0f, 0.3f, 0.1f, 0.02f, 0.03f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vals[std::size_t(i)], value(0.3f, 0.1f, 0.02f, 0.03f, pts[std::size_t(i)], 20.0f));
}

} // namespace
