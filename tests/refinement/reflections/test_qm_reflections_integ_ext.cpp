// Tests of the extinction corrections of integrated intensities: the
// Becker-Coppens factor against the formulas of Becker and Coppens (1974,
// Acta Cryst. A30, 129) evaluated here in double precision, its limits at
// Ext1 = 0 and Ext2 = 0 and its derivatives by central differences; the
// isotropic and anisotropic factors by hand; the failure path of a
// reflection beyond the sphere of reflection; the angle coefficients and the
// powder-cluster Lorentz-polarisation-absorption factor.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections_Integ.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;
namespace ext = extinction_correction;
using krsl_math_3d::vec3_sp;

// y of Becker and Coppens (1974), eqs. 33-35 with the type-I mosaic terms:
// Gaussian r* = r / sqrt(1 + (r / (lambda g))^2 / 2), Lorentzian
// r* = r / (1 + r / (lambda g)), written in the variables Q, T, c1..c4.
double bc_by_hand(double I, const double c[4], double Q, double T, int model) {
    const double g = 1.5 * Q / c[1];
    const double phi = model == 1 ? 1.0 / std::sqrt(1.0 + g * g / (2.0 * T * T)) : 1.0 / (1.0 + g / (1.5 * T));
    const double x = (c[0] * I / 1.5) * g * phi;
    return 1.0 / std::sqrt(1.0 + 2.0 * x + c[2] * x * x / (1.0 + c[3] * x));
}

TEST(QmIntegExtinction, BeckerCoppensAgainstTheFormulas) {
    const double cd[4] = {0.02, 0.9, 0.7, 0.01};
    const float cf[4] = {0.02f, 0.9f, 0.7f, 0.01f};
    struct row { float I, Q, T; int model; };
    for (const row r : {row{100, 0.5f, 0.3f, 1}, row{2500, 0.05f, 1.2f, 1}, row{100, 0.5f, 0.3f, 2},
                        row{4000, 2.0f, 0.05f, 2}, row{10, 0.001f, 10.0f, 1}}) {
        float y = 0;
        ext::becker_coppens(r.I, cf, r.Q, r.T, r.model, y);
        const double want = bc_by_hand(r.I, cd, r.Q, r.T, r.model);
        EXPECT_NEAR(y, want, 2e-6 * want) << r.I << " " << r.Q << " " << r.T << " model " << r.model;
        EXPECT_LT(y, 1.0f);
    }
    float y = 0;
    ext::becker_coppens(100, cf, 0.5f, 0.3f, 0, y);
    EXPECT_EQ(y, 1.0f); // no mosaic model: no correction
}

TEST(QmIntegExtinction, BeckerCoppensDerivativesByCentralDifferences) {
    const float c[4] = {0.03f, 0.8f, 0.65f, 0.015f};
    for (int model : {1, 2}) {
        for (auto [q, t] : {std::pair{0.4f, 0.6f}, std::pair{1.5f, 0.2f}, std::pair{0.05f, 2.0f}}) {
            float y = 0, dq = 0, dt = 0;
            ext::becker_coppens(300, c, q, t, model, y, &dq, &dt);
            auto at = [&](float qq, float tt) { double v = bc_by_hand(300, std::array<double, 4>{0.03, 0.8, 0.65, 0.015}.data(), qq, tt, model); return v; };
            const double e = 1e-4;
            EXPECT_NEAR(dq, (at(q + e, t) - at(q - e, t)) / (2 * e), 1e-3 * std::abs(dq) + 1e-6) << model;
            EXPECT_NEAR(dt, (at(q, t + e) - at(q, t - e)) / (2 * e), 1e-3 * std::abs(dt) + 1e-6) << model;
        }
    }
}

// Ext1 and Ext2 so large that their squares lie beyond single precision (a
// refinement that drives them to 1e20): the mosaic width was inf / inf, the
// factor NaN, and the cycle a divergence blamed on the scale.  The factor is
// the formula's (0 to its last digits for strong extinction, 1 for a
// reflection of path length 0) with finite slopes.
TEST(QmIntegExtinction, BeckerCoppensOfParametersBeyondSinglePrecisionSquares) {
    const float c[4] = {0.03f, 0.8f, 0.65f, 0.015f};
    const double cd[4] = {0.03, 0.8, 0.65, 0.015};
    const float c0[4] = {0.0f, 0.8f, 0.65f, 0.015f};
    for (int model : {1, 2}) {
        for (auto [q, t] : {std::pair{1.0e20f, 1.0e20f}, std::pair{1.0e20f, 0.5f}, std::pair{0.5f, 3.0e19f},
                            std::pair{3.0e38f, 3.0e38f}}) {
            SCOPED_TRACE(testing::Message() << "model " << model << " Q " << q << " T " << t);
            float y = -1, dq = -1, dt = -1, dl = -1;
            ext::becker_coppens(300, c, q, t, model, y, &dq, &dt, &dl);
            const double want = bc_by_hand(300, cd, q, t, model);
            EXPECT_TRUE(std::isfinite(y));
            EXPECT_NEAR(y, want, 1e-6 * want + 1e-30);
            EXPECT_GE(y, 0.0f);
            EXPECT_LT(y, 1.0f);
            for (float v : {dq, dt, dl}) EXPECT_TRUE(std::isfinite(v)) << v;
            float y0 = -1;
            ext::becker_coppens(300, c0, q, t, model, y0, &dq, &dt);
            EXPECT_EQ(y0, 1.0f);
            EXPECT_TRUE(std::isfinite(dq) && std::isfinite(dt));
        }
    }
}

// Ext1 = 0 is the usual start: y = 1 exactly, and the derivative by Ext1 is
// the limit from above, so that the refinement can leave the start.  Ext2 =
// 0 (and below) likewise; both at 0 give a factor 1 and no slope.
TEST(QmIntegExtinction, BeckerCoppensLimitsAtZero) {
    const float c[4] = {0.03f, 0.8f, 0.65f, 0.015f};
    const double cd[4] = {0.03, 0.8, 0.65, 0.015};
    for (int model : {1, 2}) {
        float y = 0, dq = 0, dt = 0;
        ext::becker_coppens(300, c, 0.0f, 0.5f, model, y, &dq, &dt);
        EXPECT_EQ(y, 1.0f);
        EXPECT_TRUE(std::isfinite(dq));
        const double e = 1e-5;
        EXPECT_NEAR(dq, (bc_by_hand(300, cd, e, 0.5, model) - 1.0) / e, 2e-3 * std::abs(dq)) << model;
        EXPECT_EQ(dt, 0.0f);
        ext::becker_coppens(300, c, 0.5f, 0.0f, model, y, &dq, &dt);
        EXPECT_EQ(y, 1.0f);
        EXPECT_EQ(dq, 0.0f);
        EXPECT_NEAR(dt, (bc_by_hand(300, cd, 0.5, e, model) - 1.0) / e, 2e-3 * std::abs(dt)) << model;
        ext::becker_coppens(300, c, 0.0f, 0.0f, model, y, &dq, &dt);
        EXPECT_EQ(y, 1.0f);
        EXPECT_EQ(dq, 0.0f);
        EXPECT_EQ(dt, 0.0f);
        ext::becker_coppens(300, c, 0.5f, -0.2f, model, y, &dq, &dt);
        EXPECT_EQ(y, 1.0f); // a negative mosaic parameter is no mosaic limit at all
    }
}

// The Gaussian angle coefficient B = bg_theta(cos 2theta) is negative at
// low angles (-0.005 at cos 2theta = 1), where 1 + B x of the formula
// reaches 0 at x = 200: the factor stays finite, between 0 and 1, and
// decreasing in x through that point and beyond, with a finite slope.
TEST(QmIntegExtinction, BeckerCoppensStaysFiniteWhereTheAngleTermVanishes) {
    const float c[4] = {1.0f, 1.5f, ext::ag_theta(1.0f), ext::bg_theta(1.0f)};
    ASSERT_LT(c[3], 0.0f);
    // Q = 1, T large: g = 1, phi = 1 to 1e-8, x = I / 1.5.
    float before = 1.0f;
    for (float x : {50.0f, 150.0f, 190.0f, 199.0f, 200.0f, 201.0f, 250.0f, 1000.0f, 1.0e5f}) {
        float y = 0, dq = 0, dt = 0;
        ext::becker_coppens(1.5f * x, c, 1.0f, 1.0e4f, 1, y, &dq, &dt);
        EXPECT_TRUE(std::isfinite(y) && std::isfinite(dq) && std::isfinite(dt)) << x;
        EXPECT_GT(y, 0.0f) << x;
        EXPECT_LT(y, before) << x;
        EXPECT_LE(dq, 0.0f) << x;
        before = y;
    }
}

TEST(QmIntegExtinction, AngleCoefficients) {
    EXPECT_NEAR(ext::ag_theta(0.5f), 0.58 + 0.24 + 0.06, 1e-6);
    EXPECT_NEAR(ext::bg_theta(0.5f), 0.02 - 0.0125, 1e-7);
    EXPECT_NEAR(ext::al_theta(0.5f), 0.025 + 0.1425, 1e-7);
    EXPECT_NEAR(ext::bl_theta(0.5f), 0.15 - 0.2 * 0.0625, 1e-7);
    EXPECT_NEAR(ext::bl_theta(-0.5f), 0.225, 1e-7);
    EXPECT_EQ(ext::get_tbar(), 2.0f);
    EXPECT_EQ(ext::extinc_name(3), "Becker-Coppens Lorentzian");
    EXPECT_EQ(ext::extinc_name(7), "No correction            ");
}

class QmIntegCorrectInt : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        ext::init_extinc_error();
        qp::jtyp(1, 1) = 1;
        qp::ipow(1, 1) = 0;
        qp::iextinc(1) = 1;
        for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0;
    }
    static vec3_sp hkl(float h, float k, float l) {
        vec3_sp v;
        v(1) = h, v(2) = k, v(3) = l;
        return v;
    }
};

// y = (1 + 0.001 x F^2 lambda^3 / sin 2theta)^(-1/2) by hand, with the
// derivative -0.5 X y^3 F^2 / corr, and a negative Ext1 reset to 1e-5.
TEST_F(QmIntegCorrectInt, IsotropicByHand) {
    const float lambda = 0.84f, stl = 0.45f, f2 = 1200.0f;
    qp::ff(1, 1) = f2;
    qp::par(1, 13, 1) = 0.8f;
    qp::lpar(1, 13, 1) = 2;
    rmod::correct_int(1, 1, 1, hkl(2, 1, 0), stl * stl, lambda);
    const double th = std::asin(double(stl) * lambda);
    const double X = 0.001 * f2 * std::pow(double(lambda), 3) / std::sin(2 * th);
    const double y = 1.0 / std::sqrt(1.0 + 0.8 * X);
    EXPECT_NEAR(qp::corr(1, 1), y, 1e-6);
    EXPECT_NEAR(qp::deriv(2), -0.5 * X * y * y * y * f2 / y, 1e-3);
    qp::par(1, 13, 1) = -3.0f;
    rmod::correct_int(1, 1, 1, hkl(2, 1, 0), stl * stl, lambda);
    EXPECT_EQ(qp::par(1, 13, 1), 1.0e-5f);
    EXPECT_NEAR(qp::corr(1, 1), 1.0 / std::sqrt(1.0 + 1e-5 * X), 1e-6);
    EXPECT_FALSE(ext::extinc_error);
}

TEST_F(QmIntegCorrectInt, AnisotropicUsesTheIndicesAndClampsAtZero) {
    const float lambda = 1.2f, stl = 0.3f, f2 = 500.0f;
    qp::iextinc(1) = 4;
    qp::jtyp(1, 1) = 0; // X-rays: k = 1e-6
    qp::ff(1, 1) = f2;
    const float e[6] = {1, 2, 3, 0.5f, 0.25f, 0.125f};
    for (int j = 0; j < 6; ++j) qp::par(1, 13 + j, 1) = e[j];
    qp::lpar(1, 14, 1) = 3;
    rmod::correct_int(1, 1, 1, hkl(1, 2, 3), stl * stl, lambda);
    const double th = std::asin(double(stl) * lambda);
    const double X = 1e-6 * std::pow(double(lambda), 3) * f2 * 0.25 / (std::sin(2 * th) * stl * stl);
    const double q = 1 + 2 * 4 + 3 * 9 + 0.5 * 2 + 0.25 * 3 + 0.125 * 6;
    const double y = 1.0 / std::sqrt(1.0 + X * q);
    EXPECT_NEAR(qp::corr(1, 1), y, 1e-6);
    EXPECT_NEAR(qp::deriv(3), -0.5 * X * y * y * y * 4 * f2 / y, 1e-4 * std::abs(qp::deriv(3)));
    for (int j = 0; j < 6; ++j) qp::par(1, 13 + j, 1) = -e[j];
    rmod::correct_int(1, 1, 1, hkl(1, 2, 3), stl * stl, lambda);
    EXPECT_EQ(qp::corr(1, 1), 1.0f);
    EXPECT_NEAR(qp::deriv(3), -0.5 * X * 4 * f2, 1e-4 * std::abs(qp::deriv(3)));
}

// Models 1 and 4, and the Becker-Coppens models too, keep the starting
// factor beyond the sphere of reflection and set the error pair, which a
// later valid reflection does not clear and the start of a run does.
TEST_F(QmIntegCorrectInt, BeyondTheSphereOfReflection) {
    qp::ff(1, 1) = 100.0f;
    qp::par(1, 13, 1) = 0.1f;
    qp::par(1, 14, 1) = 0.1f;
    for (int model : {1, 2, 3, 4}) {
        ext::init_extinc_error();
        qp::iextinc(1) = model;
        rmod::correct_int(1, 1, 1, hkl(9, 0, 0), 1.0f, 1.5f);
        EXPECT_EQ(qp::corr(1, 1), 1.0f) << model;
        EXPECT_TRUE(std::isfinite(qp::corr(1, 1)));
        ASSERT_TRUE(ext::extinc_error) << model;
        EXPECT_EQ(ext::extinc_failure(),
                  " ----> WARNING!: Extinction correction fixed to 1.0 for reflection:     9.00    0.00    0.00  Check "
                  "cell parameters !!!");
        rmod::correct_int(1, 1, 1, hkl(1, 0, 0), 0.01f, 1.5f);
        EXPECT_TRUE(ext::extinc_error);
    }
    ext::init_extinc_error();
    EXPECT_EQ(ext::extinc_failure(), "");
}

// Becker-Coppens through correct_int at the usual start Ext1 = 0: factor 1
// and the finite limit of the derivative; the zero reflection, powder data
// and an unknown model.
TEST_F(QmIntegCorrectInt, BeckerCoppensStartAndSpecialCases) {
    const float lambda = 0.84f, stl = 0.45f, f2 = 1200.0f;
    qp::iextinc(1) = 2;
    qp::ff(1, 1) = f2;
    qp::refs(1, 1, 1) = 0.02f;
    qp::refs(1, 2, 1) = ext::ag_theta(0.3f);
    qp::refs(1, 3, 1) = ext::bg_theta(0.3f);
    qp::par(1, 13, 1) = 0.0f;
    qp::par(1, 14, 1) = 0.4f;
    qp::lpar(1, 13, 1) = 1;
    qp::lpar(1, 14, 1) = 2;
    rmod::correct_int(1, 1, 1, hkl(2, 1, 0), stl * stl, lambda);
    EXPECT_EQ(qp::corr(1, 1), 1.0f);
    const double s = double(stl) * lambda, e = lambda / (2 * s * std::sqrt(1 - s * s));
    EXPECT_NEAR(qp::deriv(1), -0.02 * f2 * f2 / e, 1e-3 * 0.02 * f2 * f2 / e);
    EXPECT_EQ(qp::deriv(2), 0.0f);
    rmod::correct_int(1, 1, 1, hkl(0, 0, 0), stl * stl, lambda);
    EXPECT_EQ(qp::corr(1, 1), 1.0f);
    qp::ipow(1, 1) = 2;
    qp::refs(1, 1, 1) = 7.5f;
    rmod::correct_int(1, 1, 1, hkl(2, 1, 0), stl * stl, lambda);
    EXPECT_EQ(qp::corr(1, 1), 7.5f);
    qp::ipow(1, 1) = 0;
    qp::iextinc(1) = 5;
    rmod::correct_int(1, 1, 1, hkl(2, 1, 0), stl * stl, lambda);
    EXPECT_EQ(qp::corr(1, 1), 1.0f);
    qp::genk(1) = "Y";
    qp::eff_mom(1) = true;
    qp::nvk(1) = 2;
    qp::ihkl(1, 1) = 1;
    qp::iextinc(1) = 0;
    rmod::correct_int(1, 1, 1, hkl(2, 1, 0), stl * stl, lambda);
    EXPECT_EQ(qp::corr(1, 1), 2.0f);
}

// correction_reads_f2 against correct_int itself: for every extinction
// model (none, the four, an unknown one), the single-crystal and the
// peak-cluster data kinds and the origin, the factor at two values of F^2
// is the same bits wherever the predicate says it does not read F^2, and
// differs wherever it says it does (the searches keep the former between
// their evaluations).
TEST_F(QmIntegCorrectInt, TheFactorReadsF2ExactlyWhereCorrectionReadsF2SaysSo) {
    const float lambda = 0.84f, stl = 0.45f;
    qp::refs(1, 1, 1) = 0.02f;
    qp::refs(1, 2, 1) = ext::ag_theta(0.3f);
    qp::refs(1, 3, 1) = ext::bg_theta(0.3f);
    for (int j = 0; j < 6; ++j) qp::par(1, 13 + j, 1) = 0.3f + 0.1f * static_cast<float>(j);
    int reading = 0, fixed = 0;
    for (const int model : {0, 1, 2, 3, 4, 5}) {
        for (const int ipow : {0, 1, -1, 2, -2}) {
            for (const bool origin : {false, true}) {
                SCOPED_TRACE("model " + std::to_string(model) + ", ipow " + std::to_string(ipow) +
                             (origin ? ", the origin" : ""));
                qp::iextinc(1) = model;
                qp::ipow(1, 1) = ipow;
                const vec3_sp h = origin ? hkl(0, 0, 0) : hkl(2, 1, 0);
                qp::refs(1, 1, 1) = ipow == 2 || ipow == -2 ? 7.5f : 0.02f;
                float corr[2] = {0.0f, 0.0f};
                for (int k = 0; k < 2; ++k) {
                    qp::ff(1, 1) = k == 0 ? 1200.0f : 300.0f;
                    rmod::correct_int(1, 1, 1, h, stl * stl, lambda, false);
                    corr[k] = qp::corr(1, 1);
                }
                const bool reads = rmod::correction_reads_f2(1, 1, h);
                EXPECT_EQ(reads, std::bit_cast<std::uint32_t>(corr[0]) != std::bit_cast<std::uint32_t>(corr[1]))
                    << corr[0] << " " << corr[1];
                (reads ? reading : fixed) += 1;
            }
        }
    }
    // The four models on single-crystal data away from the origin read F^2.
    EXPECT_EQ(reading, 4 * 3);
    EXPECT_EQ(fixed, 60 - 12);
    EXPECT_FALSE(ext::extinc_error);
}

// The powder-cluster factor A / (2 sin^2 theta cos theta) with the X-ray
// polarisation by the monochromator term or the polarisation constant.
TEST(QmIntegExtinction, PowderClusterLorentzPolarisation) {
    const float s2 = 0.2f, c = std::sqrt(0.8f), mur = 0.3f;
    const double a = std::exp(-(1.7133 - 0.0368 * 0.2) * 0.3 + (0.0927 + 0.375 * 0.2) * 0.09);
    const double lp = a / (2 * 0.2 * std::sqrt(0.8));
    EXPECT_NEAR(rmod::loren(1, 0.8f, 0.0f, mur, s2, c), lp, 1e-5 * lp);
    EXPECT_NEAR(rmod::loren(0, 0.8f, 0.0f, mur, s2, c), lp * (1 + 0.8 * 0.36), 1e-5 * lp);
    EXPECT_NEAR(rmod::loren(2, 0.8f, 0.5f, mur, s2, c), lp * (0.5 + 0.5 * 0.36), 1e-5 * lp);
}

} // namespace
