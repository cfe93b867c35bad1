// Tests of the flipping ratios of polarised neutrons: R = ((F_N + F_M) /
// (F_N - F_M))^2 at P+ = P- = q^2 = 1, R = 1 at q^2 = 0 and without magnetic
// scattering, the derivatives by central differences (also through the
// extinction factors of the three channels), the vanishing - state, the
// magnetic amplitude recovered from an observed ratio, and the extinction
// factors of flipping ratios with their guards.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "magnetic/QM_Flipr.h"
#include "magnetic/QM_Flipr_Ratio.h"
#include "peaks/QM_Extinction_Correction.h"
#include "refinement/powder_reflections_support.h"

namespace {

using namespace quelmark_test;
namespace qf = qm_flipr;
using cf = std::complex<float>;

TEST(QmFliprRatio, TextbookLimits) {
    for (auto [fn, fm] : {std::pair{5.0f, 1.0f}, std::pair{2.0f, -0.5f}, std::pair{-3.0f, 0.7f}}) {
        const auto r = qf::flipping_ratio(cf(fn, 0), cf(fm, 0), 1.0f, 1.0f, 1.0f);
        const double want = std::pow((fn + fm) / double(fn - fm), 2);
        EXPECT_NEAR(r.r, want, 1e-5 * want) << fn << " " << fm;
        EXPECT_FLOAT_EQ(qf::flipping_ratio(cf(fn, 0), cf(fm, 0), 0.0f, 0.9f, 0.8f).r, 1.0f);
        EXPECT_FLOAT_EQ(qf::flipping_ratio(cf(fn, 0.3f), cf(0, 0), 0.7f, 0.9f, 0.8f).r, 1.0f);
    }
    // Partial polarisation by hand: I+- = F_N^2 + F_M^2 +- 2 P F_N F_M.
    const auto r = qf::flipping_ratio(cf(4, 0), cf(1, 0), 1.0f, 0.9f, 0.8f);
    EXPECT_NEAR(r.r, (16 + 1 + 2 * 0.9 * 4) / (16 + 1 - 2 * 0.8 * 4), 1e-5);
}

// Neither zero scattering nor a vanishing - state divides by zero.
TEST(QmFliprRatio, VanishingMinusState) {
    EXPECT_EQ(qf::flipping_ratio(cf(0, 0), cf(0, 0), 1.0f, 1.0f, 1.0f).r, 1.0f);
    const auto r = qf::flipping_ratio(cf(2, 0), cf(2, 0), 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(r.r, qf::max_flipping_ratio);
    EXPECT_EQ(r.dr_dfmr, 0.0f);
}

// A structure factor without a value (an atom at a coordinate of 1e38)
// gives a ratio without one, which the refinement's checks of non-finite
// values see, rather than the ratio 1 of a reflection without intensity.
TEST(QmFliprRatio, StructureFactorWithoutValueGivesNoRatio) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [fn, fm] : {std::pair{cf(nan, 0), cf(1, 0)}, std::pair{cf(2, 0), cf(0, nan)},
                                 std::pair{cf(nan, nan), cf(nan, nan)}})
        EXPECT_TRUE(std::isnan(qf::flipping_ratio(fn, fm, 1.0f, 0.9f, 0.8f).r)) << fn << " " << fm;
    // (zero scattering keeps its ratio of 1)
    EXPECT_EQ(qf::flipping_ratio(cf(0, 0), cf(0, 0), 1.0f, 1.0f, 1.0f).r, 1.0f);
}

TEST(QmFliprRatio, DerivativesByCentralDifferences) {
    const cf fn(3.0f, 0.8f);
    const float q2 = 0.7f, pp = 0.95f, pm = 0.9f;
    qf::flip_extinction_type y;
    y.y1 = 0.9f, y.y2 = 0.8f, y.y3 = 0.85f;
    for (const cf fm : {cf(0.6f, 0.2f), cf(-1.1f, 0.4f)}) {
        const auto r = qf::flipping_ratio(fn, fm, q2, pp, pm, y);
        const float e = 1e-3f;
        auto at = [&](cf f, qf::flip_extinction_type yy) { return double(qf::flipping_ratio(fn, f, q2, pp, pm, yy).r); };
        EXPECT_NEAR(r.dr_dfmr, (at(fm + cf(e, 0), y) - at(fm - cf(e, 0), y)) / (2 * e), 2e-3);
        EXPECT_NEAR(r.dr_dfmi, (at(fm + cf(0, e), y) - at(fm - cf(0, e), y)) / (2 * e), 2e-3);
        float* ys[3] = {&y.y1, &y.y2, &y.y3};
        for (int k = 0; k < 3; ++k) {
            qf::flip_extinction_type up = y, down = y;
            float* u[3] = {&up.y1, &up.y2, &up.y3};
            float* d[3] = {&down.y1, &down.y2, &down.y3};
            *u[k] = *ys[k] + e;
            *d[k] = *ys[k] - e;
            EXPECT_NEAR(r.dr_dy[k], (at(fm, up) - at(fm, down)) / (2 * e), 2e-3) << k;
        }
    }
}

// The amplitude of the magnetic structure factor is one of the two roots
// for an observed ratio, at q^2 = 1 and at another q^2 with extinction.
TEST(QmFliprRatio, ObservedMagneticAmplitude) {
    for (float q2 : {1.0f, 0.6f}) {
        qf::flip_extinction_type y;
        if (q2 < 1.0f) y.y1 = 0.95f, y.y2 = 0.9f, y.y3 = 0.8f;
        const float fn = 2.5f, fm = 0.4f;
        const float ro = qf::flipping_ratio(cf(fn, 0), cf(fm, 0), q2, 0.95f, 0.9f, y).r;
        const auto a = qf::observed_magnetic_amplitude(ro, 0.01f, fn, q2, 0.95f, 0.9f, fm / qf::mag_length, y);
        EXPECT_NEAR(a.chosen, fm / qf::mag_length, 1e-3) << q2;
        // sigma by the slope of the chosen root against the observed ratio.
        const float d = 1e-3f;
        const auto up = qf::observed_magnetic_amplitude(ro + d, 0.0f, fn, q2, 0.95f, 0.9f, fm / qf::mag_length, y);
        const auto dn = qf::observed_magnetic_amplitude(ro - d, 0.0f, fn, q2, 0.95f, 0.9f, fm / qf::mag_length, y);
        EXPECT_NEAR(a.sigma, 0.01 * std::abs(up.chosen - dn.chosen) / (2 * d), 2e-3 * a.sigma + 1e-5) << q2;
    }
    // A vanishing leading coefficient (Ro A- = A+ at q^2 = 1): x = 0, no
    // division; R = 1 of a beam fully polarised measures F_M = 0.  There R =
    // ((F_N + F_M) / (F_N - F_M))^2, F_M = F_N (sqrt(R) - 1) / (sqrt(R) + 1)
    // and dF_M/dR = F_N / 4 at R = 1: sigma(M) = sigma(R) F_N / 4 in Bohr
    // magnetons.  Its sigma was 0, an exact amplitude.
    const auto z = qf::observed_magnetic_amplitude(1.0f, 0.01f, 2.0f, 1.0f, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ(z.m1, 0.0f);
    EXPECT_NEAR(z.sigma, 0.01 * 2.0 / 4.0 / qf::mag_length, 1e-6);
    // Ratios near 1, the weak magnetic signal of most reflections: at P+ =
    // P- = 1 and q^2 = 1 without extinction F_M = F_N (sqrt(R) - 1) /
    // (sqrt(R) + 1).  Single precision gave the small root as the
    // difference of two numbers near 2b, 5 % off at R = 1.001 and with no
    // digit left at 1.0001.
    for (const float ro : {1.0001f, 0.9999f, 1.001f, 0.999f, 1.02f, 1.5f}) {
        const double want = std::abs(2.0 * (std::sqrt(double(ro)) - 1) / (std::sqrt(double(ro)) + 1)) / qf::mag_length;
        const auto a = qf::observed_magnetic_amplitude(ro, 0.01f, 2.0f, 1.0f, 1.0f, 1.0f, float(want));
        EXPECT_NEAR(a.chosen, want, 2e-6 * want) << ro;
        // sigma = sigma(R) dF_M/dR = sigma(R) F_N / (sqrt(R) (sqrt(R) + 1)^2)
        const double slope = 2.0 / (std::sqrt(double(ro)) * std::pow(std::sqrt(double(ro)) + 1, 2)) / qf::mag_length;
        EXPECT_NEAR(a.sigma, 0.01 * slope, 2e-6 * 0.01 * slope) << ro;
    }
    // q^2 = 0 and F_N = 0: R is the same for every F_M, and no amplitude
    // and no sigma come of it (sigma 0 marks an amplitude not given).
    for (const auto& none : {qf::observed_magnetic_amplitude(1.3f, 0.01f, 2.0f, 0.0f, 1.0f, 1.0f, 0.5f),
                             qf::observed_magnetic_amplitude(1.3f, 0.01f, 0.0f, 1.0f, 0.9f, 0.9f, 0.5f)}) {
        EXPECT_EQ(none.chosen, 0.0f);
        EXPECT_EQ(none.sigma, 0.0f);
    }
}

class QmFliprExtinction : public powder_test {
protected:
    void SetUp() override {
        powder_test::SetUp();
        qp::r_lambda(1, 1) = 0.84f;
        qp::ipow(1, 1) = 0;
        qp::gam(1, 1) = 0.8f;
    }
    struct factors {
        float y1 = 0, y2 = 0, y3 = 0, dyp[6], dym[6], dypm[6], dymag[6];
    };
    static factors run(float h1, float h2, float h3, float fnr, float fmr, float fmi = 0.0f) {
        factors f;
        krsl_math_3d::vec3_sp h;
        h(1) = h1, h(2) = h2, h(3) = h3;
        const float s2 = (h1 * h1 + h2 * h2 + h3 * h3) / 64.0f; // cubic a = 4
        qf::correct_fr(1, 1, 1, h, s2, fnr, 0.0f, fmr, fmi, f.y1, f.y2, f.y3, f.dyp, f.dym, f.dypm, f.dymag);
        return f;
    }
};

TEST_F(QmFliprExtinction, IsotropicChannelsAndTheirDerivatives) {
    qp::iextinc(1) = 1;
    qp::par(1, 13, 1) = 0.5f;
    const float fn = 3.0f, fm = 0.7f, q2 = 0.8f;
    const auto f = run(1, 1, 0, fn, fm);
    const double sl = 0.84 * std::sqrt(2.0) / 8.0, s2t = 2 * sl * std::sqrt(1 - sl * sl);
    const double w = std::pow(0.84, 3) * 0.001 / s2t;
    const double i1 = fn * fn + q2 * (fm * fm + 2 * fn * fm);
    EXPECT_NEAR(f.y1, 1 / std::sqrt(1 + 0.5 * i1 * w), 1e-6);
    EXPECT_NEAR(f.dyp[0], -0.5 * i1 * w * std::pow(f.y1, 3), 1e-6);
    // dy/dF_M against central differences of the factors.
    const float e = 1e-2f;
    const auto up = run(1, 1, 0, fn, fm + e), dn = run(1, 1, 0, fn, fm - e);
    EXPECT_NEAR(f.dymag[0], (up.y1 - dn.y1) / (2 * e), 1e-5);
    EXPECT_NEAR(f.dymag[2], (up.y2 - dn.y2) / (2 * e), 1e-5);
    EXPECT_NEAR(f.dymag[4], (up.y3 - dn.y3) / (2 * e), 1e-5);
    // Ext1 = 0: all factors 1, no slope by F_M; q^2 = 1: no spin flip.
    qp::par(1, 13, 1) = 0.0f;
    const auto z = run(1, 1, 0, fn, fm);
    EXPECT_EQ(z.y1, 1.0f);
    EXPECT_EQ(z.dymag[0], 0.0f);
    qp::par(1, 13, 1) = 0.5f;
    qp::gam(1, 1) = 1.0f;
    EXPECT_EQ(run(1, 1, 0, fn, fm).y3, 1.0f);
    // A negative Ext1 is reset as for integrated intensities.
    qp::par(1, 13, 1) = -2.0f;
    const auto n = run(1, 1, 0, fn, fm);
    EXPECT_EQ(qp::par(1, 13, 1), 1.0e-5f);
    EXPECT_TRUE(std::isfinite(n.y1) && n.y1 <= 1.0f);
}

TEST_F(QmFliprExtinction, AnisotropicClampedAndOtherModels) {
    qp::iextinc(1) = 4;
    for (int k = 13; k <= 18; ++k) qp::par(1, k, 1) = k <= 15 ? -1.0f : 0.0f;
    const auto f = run(1, 2, 0, 3.0f, 0.7f);
    EXPECT_EQ(f.y1, 1.0f); // 1 + x < 0 would give NaN
    EXPECT_TRUE(std::isfinite(f.dyp[0]));
    for (int k = 13; k <= 15; ++k) qp::par(1, k, 1) = 1.0f;
    const auto g = run(1, 2, 0, 3.0f, 0.7f);
    EXPECT_LT(g.y1, 1.0f); // e = h1^2 + h2^2 + h3^2 = 5
    const double sl = 0.84 * std::sqrt(5.0) / 8.0, s2t = 2 * sl * std::sqrt(1 - sl * sl);
    const double i1 = 9 + 0.8 * (0.49 + 2 * 3 * 0.7);
    const double k1 = i1 * std::pow(0.84, 3) * 0.001 / s2t * 0.25 / (5.0 / 64.0);
    EXPECT_NEAR(g.y1, 1 / std::sqrt(1 + 5 * k1), 1e-6);
    EXPECT_EQ(run(0, 0, 0, 3.0f, 0.7f).y1, 1.0f);
    qp::iextinc(1) = 5;
    EXPECT_EQ(run(1, 2, 0, 3.0f, 0.7f).y2, 1.0f);
    // Becker-Coppens through the shared factor.
    qp::iextinc(1) = 2;
    qp::par(1, 13, 1) = 0.3f;
    qp::par(1, 14, 1) = 0.5f;
    qp::refs(1, 1, 1) = 0.02f;
    qp::refs(1, 2, 1) = 0.7f;
    qp::refs(1, 3, 1) = 0.01f;
    const auto b = run(1, 1, 0, 3.0f, 0.7f);
    const float sl2 = float(0.84 * std::sqrt(2.0) / 8.0);
    const float c[4] = {0.02f, 0.84f / (2 * sl2 * std::sqrt(1 - sl2 * sl2)), 0.7f, 0.01f};
    float y = 0;
    extinction_correction::becker_coppens(9 + 0.8f * (0.49f - 2 * 2.1f), c, 0.3f, 0.5f, 1, y);
    EXPECT_NEAR(b.y2, y, 1e-6);
    // Its factors change with F_M through the intensities of the channels,
    // the Gaussian and the Lorentzian distribution alike.
    for (int model : {2, 3}) {
        qp::iextinc(1) = model;
        const float e = 1e-2f;
        const auto f = run(1, 1, 0, 3.0f, 0.7f), up = run(1, 1, 0, 3.0f, 0.7f + e), dn = run(1, 1, 0, 3.0f, 0.7f - e);
        EXPECT_LT(f.dymag[0], 0.0f) << model; // more intensity, more extinction
        const float num[3] = {(up.y1 - dn.y1) / (2 * e), (up.y2 - dn.y2) / (2 * e), (up.y3 - dn.y3) / (2 * e)};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(f.dymag[2 * c], num[c], 2e-3f * std::abs(num[c]) + 1e-5f) << model << " channel " << c;
    }
}

} // namespace
