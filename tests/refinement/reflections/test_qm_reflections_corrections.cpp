// Tests of the intensity corrections of powder reflections: the geometric
// factor of each geometry against the textbook Lorentz-polarisation and
// absorption formulas, the cylinder absorption above and below muR = 3, the
// correction curve, the preferred-orientation models with their derivatives,
// the surface roughness and the time-of-flight absorption and extinction.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "peaks/QM_Tof_Absorption.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;
using krsl_math_3d::vec3_sp;

constexpr double deg = 3.14159265358979323846 / 180.0;

class Corrections : public powder_test {
protected:
    // The geometric factor at 2theta (degrees) of phase n.
    static float lp_at(double tth, int n = 1, int w = 1) {
        const float s = static_cast<float>(std::sin(tth * deg / 2)), c = static_cast<float>(std::cos(tth * deg / 2));
        float a = 0.0f;
        rmod::lpabs(n, 1, s * s, s, c, static_cast<float>(tth), a, w);
        return a;
    }
    static vec3_sp hkl(float h, float k, float l) {
        vec3_sp v;
        v(1) = h, v(2) = k, v(3) = l;
        return v;
    }
    // The sample factor of reflection 1 for h of the cubic cell of phase 1.
    static float sample(const vec3_sp& h, float sin_theta = 0.5f) {
        const ktr_cview al = ktr_cview(cellx::al);
        const float q = al(1, 1) * (h(1) * h(1) + h(2) * h(2) + h(3) * h(3));
        float b = 1.0f;
        rmod::corrections(1, 1, 1, 1, q, q / 4.0f, h, al, sin_theta, b, 0);
        return b;
    }
    using ktr_cview = krsl_text_records::cmat_view<float>;
    // The analytic derivatives d[k] against central differences of
    // intensity(0) by each parameter params[k].
    static void expect_central_differences(const std::function<float(int)>& intensity,
                                           const std::vector<float*>& params, const float* d) {
        for (std::size_t k = 0; k < params.size(); ++k) {
            float& v = *params[k];
            const float v0 = v, e = 1e-3f;
            v = v0 + e;
            const float up = intensity(0);
            v = v0 - e;
            const float down = intensity(0);
            v = v0;
            EXPECT_NEAR(d[k], (up - down) / (2 * e), 2e-3) << "parameter " << k + 1;
        }
    }
    void cubic_phase() {
        set_cell(1, 4.0f, 4.0f, 4.0f, 90, 90, 90);
        set_group(1, "P m -3 m");
        // Preferred-orientation axis [001], its squared length in the reciprocal metric.
        qp::pref(1, 1, 1) = 0.0f, qp::pref(1, 2, 1) = 0.0f, qp::pref(1, 3, 1) = 1.0f;
        qp::pref(1, 4, 1) = cellx::al(3, 3);
    }
};

// Textbook factors: Lorentz 1/(sin^2 theta cos theta) (halved here), the
// Thomson polarisation of an unpolarised beam (1 + cos^2 2theta)/2, a
// monochromator of coefficient M = cos^2 2alpha, a transmission flat plate
// exp(-mu t / cos theta)/cos theta.
TEST_F(Corrections, GeometricFactorOfEachGeometryFollowsTheTextbook) {
    struct row {
        const char* what;
        int ilor, jobtyp;
        float rkk, cthm, mu, alpha;
        std::function<double(double)> expected; // of 2theta in degrees
    };
    auto lor = [](double t) {
        const double s = std::sin(t * deg / 2), c = std::cos(t * deg / 2);
        return 1.0 / (2 * s * s * c);
    };
    auto c2 = [](double t) { return std::pow(std::cos(t * deg), 2); };
    const double m = 0.8;
    const row rows[] = {
        {"neutrons, Debye-Scherrer", 0, 1, 0, 0, 0, 0, [&](double t) { return lor(t); }},
        {"X-rays, Bragg-Brentano, no monochromator", 0, 0, 0, 0, 0, 0, [&](double t) { return lor(t); }},
        {"X-rays, Bragg-Brentano, monochromator", 0, 0, 0, 0.8f, 0, 0,
         [&](double t) { return lor(t) * (1 + m * c2(t)); }},
        {"X-rays, Debye-Scherrer, unpolarised", -2, 0, 0.5f, 0, 0, 0,
         [&](double t) { return lor(t) * (1 + c2(t)) / 2; }},
        {"synchrotron Debye-Scherrer, K = 0.9", 3, 0, 0.9f, 0, 0, 0,
         [&](double t) { return lor(t) * (0.1 + 0.9 * c2(t)); }},
        {"not applied", -1, 0, 0.5f, 0.8f, 0, 0, [](double) { return 1.0; }},
        {"flat plate, fixed incidence 10 degrees", 1, 1, 0, 0, 0, 10,
         [&](double t) { return lor(t) / (1 + std::sin(10 * deg) / std::sin((t - 10) * deg)); }},
        {"symmetric transmission, mu t = 0.3", 2, 1, 0, 0, 0.3f, 0,
         [&](double t) {
             const double c = std::cos(t * deg / 2);
             return lor(t) * std::exp(-0.3 / c) / c;
         }},
        {"transmission at fixed incidence 30 degrees, mu t = 0.3", 4, 1, 0, 0, 0.3f, 30,
         [&](double t) {
             const double sa = std::sin(30 * deg), sx = std::sin((t + 30) * deg);
             return lor(t) * (std::exp(-0.3 / sx) - std::exp(-0.3 / sa)) / (1 - sa / sx);
         }},
        {"Hewat cylinder, muR = 0.5", 0, 1, 0, 0, 0.5f, 0,
         [&](double t) {
             const double s2 = std::pow(std::sin(t * deg / 2), 2);
             return lor(t) * std::exp(-(1.7133 - 0.0368 * s2) * 0.5 + (0.0927 + 0.375 * s2) * 0.25);
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        qp::ilor(1) = r.ilor;
        qp::jobtyp(1) = r.jobtyp;
        qp::rkk(1) = r.rkk;
        qp::cthm(1) = r.cthm;
        qp::tmv(1, 1) = r.mu;
        qp::alpsd(1) = r.alpha;
        qp::iabscor(1) = r.mu > 0 && r.ilor == 0 ? 2 : 0;
        for (double t : {20.0, 47.5, 88.0, 131.0}) EXPECT_NEAR(lp_at(t) / r.expected(t), 1.0, 2e-5) << t;
    }
}

TEST_F(Corrections, IlluminatedLengthBelowTheAngleOfFullIllumination) {
    qp::jobtyp(1) = 0;
    qp::sent0(1) = 20.0f;
    const double lor10 = 1.0 / (2 * std::pow(std::sin(5 * deg), 2) * std::cos(5 * deg));
    EXPECT_NEAR(lp_at(10.0) / lor10, std::sin(5 * deg) / std::sin(10 * deg), 1e-5);
    const double lor30 = 1.0 / (2 * std::pow(std::sin(15 * deg), 2) * std::cos(15 * deg));
    EXPECT_NEAR(lp_at(30.0) / lor30, 1.0, 1e-5);
}

TEST_F(Corrections, ThinLayersAbsorbThroughThePhasesAbove) {
    qp::ilor(1) = 5;
    qp::jobtyp(1) = 0;
    qp::rmua(1, 1) = 0.1f;
    qp::rmua(2, 1) = 0.0f;
    const double s = std::sin(30 * deg), c = std::cos(30 * deg);
    const double lor = 1.0 / (2 * s * s * c);
    // Phase 2 lies under the layer of phase 1: T = exp(-2 0.1 / sin 30) = exp(-0.4).
    EXPECT_NEAR(lp_at(60.0, 2) / lor, std::exp(-0.4), 1e-5);
    // Phase 1 is the layer of mu t = 0.1 itself.
    EXPECT_NEAR(lp_at(60.0, 1) / lor, (1 - std::exp(-0.4)) / 0.2, 1e-5);
    qp::rmua(1, 1) = 0.0f;
    EXPECT_NEAR(lp_at(60.0, 1) / lor, 1.0, 1e-5);
}

// Above muR = 3 the cylinder absorption of Lobanov and Alte da Veiga takes
// its asymptotic form, whose floor uses 0.0004259: the factor stays positive
// at every angle and joins the form below 3 without a jump.
TEST_F(Corrections, LobanovAbsorptionStaysPositiveAndContinuousAtMuRThree) {
    qp::ilor(1) = 0;
    qp::jobtyp(1) = 1;
    qp::iabscor(1) = 4;
    auto absorption = [&](float mu, double tth) {
        qp::tmv(1, 1) = mu;
        const float with = lp_at(tth);
        qp::tmv(1, 1) = 0.0f;
        return with / lp_at(tth);
    };
    for (double t : {2.0, 5.0, 10.0, 30.0, 90.0, 150.0}) {
        const double below = absorption(2.9999f, t), at = absorption(3.0f, t), above = absorption(3.0001f, t);
        EXPECT_GT(above, 0.0) << t;
        EXPECT_NEAR(above / at, 1.0, 0.02) << t;
        EXPECT_NEAR(below / at, 1.0, 1e-3) << t;
        double last = at;
        for (float mu : {4.0f, 6.0f, 10.0f, 20.0f}) {
            const double a = absorption(mu, t);
            EXPECT_GT(a, 0.0) << t << " " << mu;
            EXPECT_LT(a, last) << t << " " << mu;
            last = a;
        }
    }
}

TEST_F(Corrections, UnitsOtherThanTwoTheta) {
    qp::ixunit(1) = 2;
    float a = 0;
    rmod::lpabs(1, 1, 1.7f, 0, 0, 50.0f, a, 1);
    EXPECT_FLOAT_EQ(a, 1.7f * 1.7f);
    qp::ixunit(1) = 1;
    qp::glb(9, 1) = 1.6f;
    rmod::lpabs(1, 1, 1.5f, 0, 0, 5000.0f, a, 1);
    EXPECT_FLOAT_EQ(a, 0.5f * 1.6f * std::pow(1.5f, 4));
}

TEST_F(Corrections, CorrectionCurveTableAndPolynomial) {
    qp::icorr(1) = 1;
    qp::npcorr(1) = 3;
    qp::corrp(1, 1) = 10, qp::corrp(2, 1) = 20, qp::corrp(3, 1) = 40;
    qp::corrv(1, 1) = 1, qp::corrv(2, 1) = 2, qp::corrv(3, 1) = 4;
    const struct {
        float x, k;
    } table[] = {{10, 1}, {15, 1.5f}, {30, 3}, {5, 0.5f}, {40, 4}, {55, 4}};
    for (const auto& r : table) EXPECT_FLOAT_EQ(rmod::correction_curve(1, r.x), r.k) << r.x;
    qp::icorr(1) = 0;
    qp::itycorr(1) = 1;
    qp::corrv(1, 1) = 1, qp::corrv(2, 1) = 0.5f, qp::corrv(3, 1) = 0.25f;
    EXPECT_FLOAT_EQ(rmod::correction_curve(1, 2.0f), 1 + 1 + 1);
    // The geometric factor carries the curve.
    qp::jobtyp(1) = 1;
    const double s = std::sin(10 * deg), c = std::cos(10 * deg);
    EXPECT_NEAR(lp_at(20.0) * 2 * s * s * c, 1 + 0.5 * 20 + 0.25 * 400, 1e-3);
}

TEST_F(Corrections, PolynomialWithoutCoefficientsIsNoCorrection) {
    // The default kind (a polynomial) with no coefficients read: the factor
    // is 1, not an empty sum of 0 that gives every reflection intensity 0.
    qp::icorr(1) = 0;
    qp::itycorr(1) = 1;
    qp::npcorr(1) = 0;
    qp::corrv(1, 1) = 7; // left over, not a coefficient of this pattern
    for (float x : {5.0f, 40.0f, 150.0f}) EXPECT_FLOAT_EQ(rmod::correction_curve(1, x), 1.0f) << x;
    qp::jobtyp(1) = 1;
    const double s = std::sin(10 * deg), c = std::cos(10 * deg);
    EXPECT_NEAR(lp_at(20.0) * 2 * s * s * c, 1.0, 1e-5);
}

TEST_F(Corrections, MarchDollaseWithGOneAndExponentialWithGZeroGiveOne) {
    cubic_phase();
    qp::par(1, 12, 1) = 1.0f;
    for (int nor : {0, 1, 2}) {
        SCOPED_TRACE(nor);
        qp::nori(1) = nor;
        qp::par(1, 12, 1) = nor == 0 ? 0.0f : 1.0f;
        qp::lpar(1, 12, 1) = 1; // active although the value is neutral
        qp::naxes(1, 1) = 1;
        qp::par(1, 85, 1) = 1.0f;
        for (auto h : {hkl(1, 0, 0), hkl(0, 0, 1), hkl(1, 1, 1), hkl(2, 1, 3)})
            EXPECT_NEAR(sample(h), 1.0f, 1e-6);
    }
}

TEST_F(Corrections, ExponentialModelParallelAndPerpendicular) {
    cubic_phase();
    qp::nori(1) = 0;
    qp::par(1, 12, 1) = -0.3f;
    EXPECT_NEAR(sample(hkl(0, 0, 2)), 1.0f, 1e-6) << "parallel: alpha 0";
    EXPECT_NEAR(sample(hkl(1, 0, 0)), std::exp(-0.3f * 2.4674013f), 1e-6) << "perpendicular: (pi/2)^2";
}

// March-Dollase averaged over the equivalents of P m -3 m: the value of the
// formula, and the derivatives by G1, G2 and Bov against central differences.
TEST_F(Corrections, MarchDollaseValueAndDerivatives) {
    cubic_phase();
    qp::nori(1) = 1;
    qp::par(1, 12, 1) = 0.8f;
    qp::par(1, 13, 1) = 0.1f;
    qp::par(1, 2, 1) = 0.4f;
    const vec3_sp h = hkl(1, 1, 2);
    // Equivalents of 112 in m-3m: the squared cosine to [001] is 4/6 for 8 of
    // them and 1/6 for 16 (over 48 operators: 16 and 32).
    auto term = [](double y, double g) { return std::pow(g * g * y + std::abs(1 - y) / g, -1.5); };
    const double p0 = (16 * term(4.0 / 6, 0.8) + 32 * term(1.0 / 6, 0.8)) / 48;
    const double q = 6.0 / 16.0;
    const double expected = (0.1 + 0.9 * p0) * std::exp(-2 * 0.4 * q / 4);
    EXPECT_NEAR(sample(h), expected, 1e-5);

    qp::maxs = 3;
    qp::deriv.allocate(1, 3);
    qp::lpar(1, 12, 1) = 1, qp::lpar(1, 13, 1) = 2, qp::lpar(1, 2, 1) = 3;
    const krsl_text_records::cmat_view<float> al(cellx::al);
    auto intensity = [&](int flag) {
        for (int k = 1; k <= 3; ++k) qp::deriv(k) = 0.0f;
        float b = 2.0f;
        rmod::corrections(1, 1, 1, 1, static_cast<float>(q), static_cast<float>(q / 4), h, al, 0.5f, b, flag);
        return b;
    };
    intensity(1);
    const float d[3] = {qp::deriv(1), qp::deriv(2), qp::deriv(3)};
    expect_central_differences(intensity, {&qp::par(1, 12, 1), &qp::par(1, 13, 1), &qp::par(1, 2, 1)}, d);
    qp::maxs = 0;
}

// The multi-axial March-Dollase models: two axes [001] and [100] of the
// cubic phase, the last fraction 1 - f1 whatever is stored; model 3 averages
// over the azimuth with v = sin(theta).  The value against the formula for
// the equivalents of 112 (over the 48 operators the squared cosine to either
// axis is 4/6 for 16 and 1/6 for 32), and the derivatives by G1, f1, G2, f2
// against central differences.
TEST_F(Corrections, MultiAxialMarchDollaseValueAndDerivatives) {
    cubic_phase();
    qp::pref(1, 5, 1) = 1.0f, qp::pref(1, 6, 1) = 0.0f, qp::pref(1, 7, 1) = 0.0f;
    qp::pref(1, 8, 1) = cellx::al(1, 1);
    const vec3_sp h = hkl(1, 1, 2);
    const float q = 6.0f / 16.0f, st = 0.5f;
    auto term = [](double y, double g) { return std::pow(g * g * y + std::abs(1 - y) / g, -1.5); };
    // The mean of J^(-3/2) over the equivalents, plain or over 4 azimuth steps
    // (sin^2 phi = 1, 0, 1, 0).
    auto mean = [&](double g, bool azimuth) {
        auto one = [&](double c2) {
            if (!azimuth) return term(c2, g);
            const double v2 = st * st;
            return 0.5 * (term(c2 * v2 + (1 - c2) * (1 - v2), g) + term(c2 * v2, g));
        };
        return (16 * one(4.0 / 6) + 32 * one(1.0 / 6)) / 48;
    };
    const struct {
        int nor, axes;
    } rows[] = {{2, 1}, {2, 2}, {3, 1}, {3, 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "model " << r.nor << ", " << r.axes << " axes");
        qp::nori(1) = r.nor;
        qp::naxes(1, 1) = r.axes;
        qp::norstp(1, 1) = 4;
        qp::par(1, 85, 1) = 0.7f, qp::par(1, 86, 1) = 0.3f;
        qp::par(1, 87, 1) = 1.2f, qp::par(1, 88, 1) = 0.9f; // the stored last fraction is not used
        const bool az = r.nor == 3;
        const double expected = r.axes == 1 ? mean(0.7, az) : 0.3 * mean(0.7, az) + 0.7 * mean(1.2, az);
        EXPECT_NEAR(sample(h, st), expected, 1e-5);

        qp::maxs = 4;
        qp::deriv.allocate(1, 4);
        const int slots[4] = {85, 86, 87, 88};
        for (int k = 0; k < 4; ++k) qp::lpar(1, slots[k], 1) = k + 1;
        const krsl_text_records::cmat_view<float> al(cellx::al);
        auto intensity = [&](int flag) {
            for (int k = 1; k <= 4; ++k) qp::deriv(k) = 0.0f;
            float b = 2.0f;
            rmod::corrections(1, 1, 1, 1, q, q / 4, h, al, st, b, flag);
            return b;
        };
        intensity(1);
        const float d[4] = {qp::deriv(1), qp::deriv(2), qp::deriv(3), qp::deriv(4)};
        std::vector<float*> params;
        for (int k = 0; k < 2 * r.axes; ++k) params.push_back(&qp::par(1, slots[k], 1));
        expect_central_differences(intensity, params, d);
        for (int k = 0; k < 4; ++k) qp::lpar(1, slots[k], 1) = 0;
        qp::maxs = 0;
    }
}

// The derivatives of the surface roughness by P0, Cp and tau against central
// differences, with v = sin(theta).
TEST_F(Corrections, SurfaceRoughnessDerivatives) {
    cubic_phase();
    qp::iglmore(1) = 1;
    qp::glb(10, 1) = 0.1f, qp::glb(11, 1) = 0.3f, qp::glb(12, 1) = 0.2f;
    qp::maxs = 3;
    qp::deriv.allocate(1, 3);
    for (int k = 1; k <= 3; ++k) qp::lglb(9 + k, 1) = k;
    const vec3_sp h = hkl(1, 0, 0);
    const krsl_text_records::cmat_view<float> al(cellx::al);
    const float q = 1.0f / 16.0f, st = 0.4f;
    auto intensity = [&](int flag) {
        for (int k = 1; k <= 3; ++k) qp::deriv(k) = 0.0f;
        float b = 2.0f;
        rmod::corrections(1, 1, 1, 1, q, q / 4, h, al, st, b, flag);
        return b;
    };
    intensity(1);
    const float d[3] = {qp::deriv(1), qp::deriv(2), qp::deriv(3)};
    expect_central_differences(intensity, {&qp::glb(10, 1), &qp::glb(11, 1), &qp::glb(12, 1)}, d);
    qp::maxs = 0;
}

TEST_F(Corrections, SurfaceRoughnessInTheSineOfTheta) {
    cubic_phase();
    qp::iglmore(1) = 1;
    qp::jobtyp(1) = 0;
    qp::glb(10, 1) = 0.1f, qp::glb(11, 1) = 0.3f, qp::glb(12, 1) = 0.2f;
    const float st = 0.4f;
    const float q = 0.2f / st;
    EXPECT_NEAR(sample(hkl(1, 0, 0), st), 1 - 0.1f - 0.3f * q * (1 - q), 1e-6);
    qp::jobtyp(1) = 1; // neutrons: none
    EXPECT_NEAR(sample(hkl(1, 0, 0), st), 1.0f, 1e-6);
}

TEST_F(Corrections, SecondWavelengthCarriesItsRatio) {
    cubic_phase();
    float b = 3.0f;
    const vec3_sp h = hkl(1, 0, 0);
    rmod::corrections(1, 2, 1, 1, 0.0625f, 0.015625f, h, krsl_text_records::cmat_view<float>(cellx::al), 0.3f, b, 0);
    EXPECT_FLOAT_EQ(qp::corr(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(b, 1.5f);
}

TEST_F(Corrections, TimeOfFlightAbsorptionModels) {
    cubic_phase();
    qp::ixunit(1) = 1;
    qp::glb(9, 1) = 2.0f * std::sin(45 * static_cast<float>(deg));
    tof_absorption::set_coeff(qp::glb(9, 1) / 2);
    const float lam = 1.2f;
    qp::refs(1, 4, 1) = lam / qp::glb(9, 1); // d such that d glb(9) = lambda
    auto factor = [&](int model, float a1, float a2 = 0.0f) {
        qp::iabscor(1) = model;
        qp::par(1, 41, 1) = a1;
        qp::par(1, 42, 1) = a2;
        float b = 1.0f;
        const vec3_sp h = hkl(1, 0, 0);
        rmod::correctof(1, 1, 1, 0.0625f, 0.0f, h, krsl_text_records::cmat_view<float>(cellx::al), b, 0);
        return b;
    };
    EXPECT_NEAR(factor(3, 0.5f), std::exp(-0.5f * lam), 1e-6);
    // Flat plate: the series at x = 0.001 and the closed form just above agree.
    const float a1 = 0.001f / lam;
    EXPECT_NEAR(factor(1, a1), factor(1, a1 * 1.0001f), 1e-6);
    EXPECT_NEAR(factor(1, a1), 0.999f, 1e-4);
    // Lobanov-Alte da Veiga: continuous and positive at y = 3.
    const float y3 = 3.0f / lam;
    const float below = factor(4, y3 * 0.99999f), above = factor(4, y3);
    EXPECT_GT(above, 0.0f);
    EXPECT_NEAR(above / below, 1.0f, 0.02f);
    // And never below a2.
    EXPECT_FLOAT_EQ(factor(4, 20.0f, 0.3f), 0.3f);
    // The cylinder coefficients agree with the constant-wavelength formula at
    // the same angle (sin theta_B = sin 45): time-of-flight model 4 with
    // y = muR against lpabs's Lobanov absorption.
    qp::ixunit(1) = 0;
    qp::ilor(1) = 0;
    qp::jobtyp(1) = 1;
    qp::iabscor(1) = 4;
    for (float mu : {1.0f, 2.5f, 4.0f, 8.0f}) {
        qp::tmv(1, 1) = mu;
        const float with = lp_at(90.0);
        qp::tmv(1, 1) = 0.0f;
        const float cw = with / lp_at(90.0);
        qp::ixunit(1) = 1;
        EXPECT_NEAR(factor(4, mu / lam) / cw, 1.0f, 1e-3) << mu;
        qp::ixunit(1) = 0;
    }
}

TEST_F(Corrections, TimeOfFlightExtinctionUsesTheFormForXAtOne) {
    cubic_phase();
    qp::ixunit(1) = 1;
    qp::glb(9, 1) = 1.0f;
    qp::refs(1, 4, 1) = 2.0f; // L = 2
    const float vol = qp::cellp(1).cell_vol;
    qp::ff(1, 1) = 1.0f;
    qp::par(1, 17, 1) = vol * vol / 4.0f; // X = Ext F^2 (L/V)^2 = 1
    float b = 1.0f;
    const vec3_sp h = hkl(1, 0, 0);
    rmod::correctof(1, 1, 1, 0.0625f, 0.0f, h, krsl_text_records::cmat_view<float>(cellx::al), b, 0);
    const double el = std::sqrt(2 / 3.14159265358979) * (1 - 1.0 / 8 - 3.0 / 128 - 15.0 / 1024);
    const double eb = 1 / std::sqrt(2.0);
    EXPECT_NEAR(b, el + (eb - el) * 0.25, 1e-5);
}

TEST_F(Corrections, ModelThatDoesNotExistStopsTheRun) {
    cubic_phase();
    qp::nori(1) = 7;
    EXPECT_EXIT(sample(hkl(1, 0, 0)), testing::ExitedWithCode(1), "");
    qp::nori(1) = 3;
    qp::ixunit(1) = 1;
    EXPECT_EXIT(
        {
            float b = 1.0f;
            rmod::correctof(1, 1, 1, 0.0625f, 0.0f, hkl(1, 0, 0), krsl_text_records::cmat_view<float>(cellx::al), b,
                            0);
        },
        testing::ExitedWithCode(1), "");
}

} // namespace
