// The instrumental terms of reflections from the resolution files: the
// fixtures read and applied to a few reflections, checked by the formulas.
#include <gtest/gtest.h>

#include <cmath>

#include "peaks/QM_Voigt.h"
#include "refinement/peaks/irf_support.h"

namespace {

using quelmark_test::irf_test;
namespace qp = quelmark_params;
namespace ir = instrumental_resolution;

class IrfApply : public irf_test {
protected:
    // The caller's part: the instrumental fields of reflection i cleared
    // (and the asymmetry set to a mark), then the terms of a 2theta reflection.
    static void apply_2theta(int n, int lam, int i, float two_theta) {
        clear(n, i);
        const float t = std::tan(two_theta * 3.14159265f / 360.0f);
        ir::apply_irf_cw(n, lam, i, two_theta, t * t, t, std::cos(two_theta * 3.14159265f / 360.0f));
    }
    static void clear(int n, int i) {
        qp::ggi(i, n) = qp::cci(i, n) = qp::alfi(i, n) = qp::beti(i, n) = 0.0f;
        qp::sl_i(i, n) = qp::dl_i(i, n) = -7.0f;
    }
};

// Res 1, 2 and 3 on the constant-wavelength fixture, for both wavelengths.
TEST_F(IrfApply, CoefficientsOfTheConstantWavelengthFile) {
    pattern(1, fixture("cw_res1.irf"), 1);
    read(1);
    const float tt = 40.0f;
    const double th = 20.0 * 3.14159265358979 / 180.0, t = std::tan(th), c = std::cos(th);
    struct set {
        double u, v, w, x, y, z;
    };
    const set sets[2] = {{0.0040, -0.0030, 0.0025, 0.0100, 0.0200, 0.0010},
                         {0.0050, -0.0035, 0.0030, 0.0110, 0.0210, 0.0012}};
    for (int lam = 1; lam <= 2; ++lam) {
        const set& s = sets[lam - 1];
        qp::ireso(1) = 1;
        apply_2theta(1, lam, 3, tt);
        EXPECT_NEAR(qp::ggi(3, 1), s.u * t * t + s.v * t + s.w, 1e-7) << lam;
        EXPECT_NEAR(qp::cci(3, 1), s.x * t + s.y / c + s.z, 1e-7) << lam;
        EXPECT_FLOAT_EQ(qp::sl_i(3, 1), 0.021f); // ASYM
        EXPECT_FLOAT_EQ(qp::dl_i(3, 1), 0.018f);
        EXPECT_EQ(qp::alfi(3, 1), 0.0f);
        qp::ireso(1) = 2;
        apply_2theta(1, lam, 3, tt);
        EXPECT_NEAR(qp::ggi(3, 1), s.u * t * t + s.v * t + s.w, 1e-7) << lam;
        EXPECT_NEAR(qp::cci(3, 1), tt * (s.x * tt + s.y) + s.z, 1e-5) << lam;
        qp::ireso(1) = 3;
        apply_2theta(1, lam, 3, tt);
        EXPECT_NEAR(qp::ggi(3, 1), (s.u * tt + s.v) * tt + s.w, 1e-5) << lam;
        EXPECT_NEAR(qp::cci(3, 1), (s.x * tt + s.y) * tt + s.z, 1e-5) << lam;
    }
    // Without an ASYM line the asymmetry is not touched.
    ir::asym_g(1) = false;
    qp::ireso(1) = 2;
    apply_2theta(1, 1, 3, tt);
    EXPECT_EQ(qp::sl_i(3, 1), -7.0f);
    EXPECT_EQ(qp::dl_i(3, 1), -7.0f);
}

TEST_F(IrfApply, EnergyDispersiveCoefficients) {
    pattern(1, file("e.irf", "title\nS2ENRG 0.02 1e-7 0.1\n1 2 3 0.5 0.25 0.125\n"), 1, 2);
    read(1);
    EXPECT_FLOAT_EQ(qp::dtt1_i(1), 0.02f);
    EXPECT_FLOAT_EQ(qp::zero_i(1), 0.1f);
    clear(1, 1);
    const float e = 40.0f;
    ir::apply_irf_cw(1, 1, 1, e, e * e, e, 1.0f);
    EXPECT_FLOAT_EQ(qp::ggi(1, 1), 1.0f * e * e + 2.0f * e + 3.0f);
    EXPECT_FLOAT_EQ(qp::cci(1, 1), 0.5f * e + 0.25f + 0.125f);
}

// Res -1: the line gives the width and mixing of a pseudo-Voigt, split into
// Gaussian and Lorentzian widths: H = 1 and eta = 0.5 give the de Keijser pair.
TEST_F(IrfApply, PseudoVoigtResolution) {
    pattern(1, file("pv.irf", "title\n0 0 1 0.5 0 0\n"), -1);
    read(1);
    clear(1, 2);
    ir::apply_irf_cw(1, 1, 2, 30.0f, 0.07f, 0.26f, 0.97f);
    EXPECT_NEAR(qp::ggi(2, 1), 0.7374613f * 0.7374613f, 1e-6f);
    EXPECT_NEAR(qp::cci(2, 1), 0.4359089f, 1e-6f);
    // A negative square of the width is a width 0.
    ir::wins(1, 1) = -1.0f;
    clear(1, 2);
    ir::apply_irf_cw(1, 1, 2, 30.0f, 0.07f, 0.26f, 0.97f);
    EXPECT_EQ(qp::ggi(2, 1), 0.0f);
    EXPECT_EQ(qp::cci(2, 1), 0.0f);
}

TEST_F(IrfApply, ResolutionsWithoutConstantWavelengthTermsWriteNothing) {
    pattern(1, fixture("cw_res1.irf"), 1);
    read(1);
    for (int res : {0, 5, 6, 7, 9}) {
        qp::ireso(1) = res;
        apply_2theta(1, 1, 1, 40.0f);
        EXPECT_EQ(qp::ggi(1, 1), 0.0f) << res;
        EXPECT_EQ(qp::cci(1, 1), 0.0f) << res;
        EXPECT_EQ(qp::sl_i(1, 1), -7.0f) << res;
    }
}

struct table_point {
    float at, ggi, cci;
};

// The two-point table of the Part: inside, below, above and at its end.
TEST_F(IrfApply, TableOfTwoPoints) {
    pattern(1, file("two.irf", "title\n2\n20 0.1 0.05 40 0.2 0.07\n"), 4);
    read(1);
    const table_point points[] = {{30.0f, 0.0225f, 0.06f}, {10.0f, 0.01f, 0.05f}, {50.0f, 0.04f, 0.07f},
                                  {40.0f, 0.04f, 0.07f},   {20.0f, 0.01f, 0.05f}};
    for (const table_point& p : points) {
        apply_2theta(1, 1, 1, p.at);
        EXPECT_NEAR(qp::ggi(1, 1), p.ggi, 1e-7f) << p.at;
        EXPECT_NEAR(qp::cci(1, 1), p.cci, 1e-7f) << p.at;
        EXPECT_EQ(qp::sl_i(1, 1), -7.0f); // Res 4 has no asymmetry
    }
}

// The interpolation multiplies the change of the value by the distance from
// the point before it divides by the interval, v1 + ((v2 - v1)(a - t1)) /
// (t2 - t1), in single precision: the last digit of the widths follows that
// order (dividing the distance first gives 0.30400002 for the Lorentzian
// width below, and 0.0584500059 before squaring for the Gaussian one).
TEST_F(IrfApply, InterpolationKeepsItsOrderOfOperations) {
    pattern(1, file("order.irf", "title\n2\n20 0.01 0.1 40 0.2 0.9\n"), 4);
    read(1);
    clear(1, 1);
    ir::apply_irf_cw(1, 1, 1, 25.1f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(qp::cci(1, 1), 0.30399999f);
    EXPECT_EQ(qp::ggi(1, 1), 0.0584499985f * 0.0584499985f);
    // The same lookup serves the time-of-flight tables.
    qp::ixunit(1) = 1;
    ir::sigam_g(1) = true;
    clear(1, 1);
    ir::apply_irf_tof(1, 1, 25.1f);
    EXPECT_EQ(qp::ggi(1, 1), 0.0584499985f);
    EXPECT_EQ(qp::cci(1, 1), 0.30399999f);
}

TEST_F(IrfApply, TableFixturesWithAndWithoutAsymmetry) {
    pattern(1, fixture("res4.irf"), 4);
    read(1);
    apply_2theta(1, 2, 4, 50.0f); // between 40 and 60: HG 0.225, HL 0.08
    EXPECT_NEAR(qp::ggi(4, 1), 0.225f * 0.225f, 1e-7f);
    EXPECT_NEAR(qp::cci(4, 1), 0.08f, 1e-7f);
    pattern(2, fixture("res8.irf"), 8);
    read(2);
    apply_2theta(2, 1, 4, 30.0f); // half way: HG 0.10, HL 0.04, S_L 0.02, D_L 0.016
    EXPECT_NEAR(qp::ggi(4, 2), 0.01f, 1e-7f);
    EXPECT_NEAR(qp::cci(4, 2), 0.04f, 1e-7f);
    EXPECT_NEAR(qp::sl_i(4, 2), 0.02f, 1e-7f);
    EXPECT_NEAR(qp::dl_i(4, 2), 0.016f, 1e-7f);
    // An abscissa that does not read as a number leaves no interval: nothing written.
    ir::tins(2, 2) = std::nanf("");
    apply_2theta(2, 1, 4, 30.0f);
    EXPECT_EQ(qp::ggi(4, 2), 0.0f);
    EXPECT_EQ(qp::sl_i(4, 2), -7.0f);
    // A table of no point writes nothing.
    ir::npoins(2) = 0;
    apply_2theta(2, 1, 4, 30.0f);
    EXPECT_EQ(qp::ggi(4, 2), 0.0f);
}

// The two sections of the multi-bank fixture applied to reflections of each bank.
TEST_F(IrfApply, TimeOfFlightTables) {
    const std::string f = fixture("tof_two_sections.irf");
    pattern(1, f, 5, 1);
    pattern(2, f, 5, 1);
    read(1);
    read(2);
    struct tof_point {
        int pattern;
        float d, ggi, cci, alfi, beti, shift;
    };
    const tof_point points[] = {
        {1, 1.5f, 30.0f, 3.0f, 0.0f, 0.0f, -7.0f}, // sigma^2 and gamma only
        {1, 0.3f, 12.0f, 1.0f, 0.0f, 0.0f, -7.0f}, // below the table: point 1
        {1, 3.0f, 60.0f, 6.0f, 0.0f, 0.0f, -7.0f}, // the last point
        {2, 2.0f, 25.0f, 2.5f, 0.25f, 0.035f, 2.0f},
        {2, 0.5f, 10.0f, 1.0f, 0.10f, 0.020f, 0.0f},
    };
    for (const tof_point& p : points) {
        clear(p.pattern, 5);
        ir::apply_irf_tof(p.pattern, 5, p.d);
        EXPECT_NEAR(qp::ggi(5, p.pattern), p.ggi, 1e-5f) << p.pattern << " " << p.d;
        EXPECT_NEAR(qp::cci(5, p.pattern), p.cci, 1e-6f) << p.pattern << " " << p.d;
        EXPECT_NEAR(qp::alfi(5, p.pattern), p.alfi, 1e-7f) << p.pattern << " " << p.d;
        EXPECT_NEAR(qp::beti(5, p.pattern), p.beti, 1e-7f) << p.pattern << " " << p.d;
        EXPECT_NEAR(qp::sl_i(5, p.pattern), p.shift, 1e-6f) << p.pattern << " " << p.d;
        EXPECT_EQ(qp::dl_i(5, p.pattern), -7.0f);
    }
}

} // namespace
