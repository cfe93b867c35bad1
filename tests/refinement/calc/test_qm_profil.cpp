// Tests of the peak shapes: unit area and peak heights of every normalised
// shape, prfder against the logarithmic derivative, Pearson VII against the
// Lorentzian and its constants against the Gamma function, the split shapes
// and their derivatives, the numerical shape, the asymmetry functions, the
// stops, and the distribution of the derivatives of profiles 7 and 12.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "model/QM_Globals.h"
#include "model/QM_Prfx.h"
#include "calc/QM_Profil.h"
#include "refinement/test_refinement_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qpr = qm_profil;

class Profil : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        prfx::iph = 1;
        prfx::tl1 = prfx::tl2 = h;
        prfx::ci = prfx::cd = prfx::dd = 0.0f;
        prfx::use_asym = prfx::use_hps = false;
        prfx::s_l = prfx::d_l = 0.0f;
        qp::etm1(1, 1) = qp::etm2(1, 1) = 0.0f;
    }
    // The shape at delta from the peak (x = (delta/H)^2, from the width of
    // the side for profile 11).
    float at(int npr, double delta) {
        prfx::twoth0 = 40.0f;
        prfx::twotheta = static_cast<float>(40.0 + delta);
        prfx::delta = static_cast<float>(delta);
        const double w = (npr == 11 && delta > 0) ? prfx::tl2 : prfx::tl1;
        const float x = static_cast<float>((delta / w) * (delta / w));
        if (npr == 6) qpr::prsvii(1);
        return qpr::profil(1, npr, x, 40.0f);
    }
    // The area of the shape: delta = H tan(u), u over (-pi/2, pi/2), which
    // keeps the long tails of the Lorentzian-like shapes inside a finite range.
    double area(int npr) {
        const int n = 20000;
        const double du = M_PI / n;
        double s = 0.0;
        for (int i = 0; i < n; ++i) {
            const double u = -M_PI / 2 + (i + 0.5) * du;
            const double c = std::cos(u);
            s += at(npr, h * std::tan(u)) * h / (c * c) * du;
        }
        return s;
    }
    static constexpr float h = 0.2f;
};

// Every normalised shape integrates to 1 and has its stated peak height.
TEST_F(Profil, ShapesHaveUnitAreaAndTheirPeakHeights) {
    struct row {
        const char* name;
        int npr;
        float eta, eta2, right;
        double height; // times H at delta = 0; 0: not checked
    };
    const row rows[] = {
        {"Gaussian", 0, 0, 0, h, 0.93943727},
        {"Lorentzian", 1, 0, 0, h, 0.63661975},
        {"modified Lorentzian", 2, 0, 0, h, 0.81944966},
        {"intermediate Lorentzian", 3, 0, 0, h, 0.76642096},
        {"pseudo-Voigt 0.3", 5, 0.3f, 0, h, 0.3 * 0.63661975 + 0.7 * 0.93943727},
        {"pseudo-Voigt 0.9", 5, 0.9f, 0, h, 0.9 * 0.63661975 + 0.1 * 0.93943727},
        {"Pearson VII m 1", 6, 1.0f, 0, h, 0.63661975},
        {"Pearson VII m 1.5", 6, 1.5f, 0, h, 0},
        {"Pearson VII m 3", 6, 3.0f, 0, h, 0},
        {"Pearson VII m 7.3", 6, 7.3f, 0, h, 0},
        {"three-part pseudo-Voigt", 4, 0.4f, 0, h, 0},
        {"two-part Gaussian", -4, 0, 0, h, 0},
        {"split pseudo-Voigt, equal halves", 11, 0.4f, 0.4f, h, 1.0 / (1.0644670 + 0.5063293 * 0.4)},
        {"split pseudo-Voigt, unequal halves", 11, 0.2f, 0.7f, 0.35f, 0},
        {"axial-divergence pseudo-Voigt, no asymmetry", 7, 0.5f, 0, h, 0.5 * 0.63661975 + 0.5 * 0.93943727},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        qp::etm1(1, 1) = r.eta;
        qp::etm2(1, 1) = r.eta2;
        prfx::tl2 = r.right;
        if (r.npr == 4) prfx::ci = 0.2f, prfx::cd = 0.3f, prfx::dd = 0.15f;
        if (r.npr == -4) prfx::ci = 0.35f, prfx::dd = 0.1f;
        EXPECT_NEAR(area(r.npr), 1.0, 2.0e-4);
        if (r.height > 0) {
            EXPECT_NEAR(at(r.npr, 0.0) * h, r.height, 2.0e-6);
        }
        prfx::ci = prfx::cd = prfx::dd = 0.0f;
        prfx::tl2 = h;
    }
    // The axial-divergence shapes keep unit area with the asymmetry on.
    for (int npr : {7, 12}) {
        SCOPED_TRACE("axial-divergence pseudo-Voigt with asymmetry, Npr " + std::to_string(npr));
        qp::etm1(1, 1) = 0.3f;
        prfx::use_asym = true;
        prfx::s_l = 0.03f;
        prfx::d_l = 0.015f;
        EXPECT_NEAR(area(npr), 1.0, 1.0e-3);
        prfx::use_asym = false;
        prfx::s_l = prfx::d_l = 0.0f;
    }
}

// prfder is minus the derivative of the logarithm of the shape by x = (delta/H)^2.
TEST_F(Profil, PrfderIsTheLogarithmicDerivative) {
    struct row {
        int npr;
        float eta;
    };
    const row rows[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {5, 0.35f}, {6, 1.7f}, {4, 0.5f}, {-4, 0}, {11, 0.6f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.npr);
        qp::etm1(1, 1) = qp::etm2(1, 1) = r.eta;
        if (r.npr == 4 || r.npr == -4) prfx::ci = 0.3f, prfx::cd = r.npr == 4 ? 0.2f : 0.0f, prfx::dd = 0.0f;
        for (double t : {0.3, 0.8, 1.7}) {
            const double delta = -t * h; // the left half for profile 11
            const double x = t * t;
            const auto value_at_x = [&](double xx) { return at(r.npr, -std::sqrt(xx) * h); };
            const double e = 1.0e-3;
            const double want = -(std::log(value_at_x(x + e)) - std::log(value_at_x(x - e))) / (2 * e);
            at(r.npr, delta);
            EXPECT_NEAR(prfx::prfder, want, 2.0e-3 * std::fabs(want) + 1.0e-3) << "t " << t;
        }
        prfx::ci = prfx::cd = 0.0f;
    }
    // The split pseudo-Voigt at delta = 0 belongs to the left half: its eta.
    qp::etm1(1, 1) = 0.2f;
    qp::etm2(1, 1) = 0.7f;
    at(11, 0.0);
    EXPECT_NEAR(prfx::prfder, 4.0 * 0.2 + 0.8 * 2.7725887, 1.0e-5);
}

// Special values that tie the shapes together: Pearson VII with m = 1 is the
// Lorentzian; the split pseudo-Voigt with eta 0 or 1 and equal halves the
// Gaussian or the Lorentzian; the three-part shape without side components
// the pseudo-Voigt; the two-part Gaussian with ci = 0.5 and dd = 0 the
// Gaussian.
TEST_F(Profil, SpecialCasesEqualTheSimpleShapes) {
    struct row {
        const char* name;
        int npr, same_as;
        float eta, ci, dd;
    };
    const row rows[] = {{"Pearson VII m = 1", 6, 1, 1.0f, 0, 0},   {"split, eta 0", 11, 0, 0.0f, 0, 0},
                        {"split, eta 1", 11, 1, 1.0f, 0, 0},        {"three-part, no sides", 4, 5, 0.45f, 0, 0},
                        {"two-part, ci 0.5, dd 0", -4, 0, 0.0f, 0.5f, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        qp::etm1(1, 1) = qp::etm2(1, 1) = r.eta;
        for (double t : {-3.0, -1.1, -0.4, 0.0, 0.25, 0.9, 2.5, 8.0}) {
            prfx::ci = r.ci;
            prfx::dd = r.dd;
            const float a = at(r.npr, t * h);
            prfx::ci = prfx::dd = 0.0f;
            const float b = at(r.same_as, t * h);
            EXPECT_NEAR(a, b, 1.0e-6f * std::max(1.0f, b)) << "t " << t;
        }
    }
    qp::etm1(1, 1) = 1.0f;
    qpr::prsvii(1);
    EXPECT_FLOAT_EQ(qp::tf1(1, 1), 1.0f);
    EXPECT_NEAR(qp::cc4(1, 1), 0.63661975f, 1.0e-6f);
    float out = 5.0f;
    prfx::ci = 0.5f;
    prfx::dd = 0.0f;
    prfx::delta = 0.07f;
    qpr::dprm4(1, 4, out);
    EXPECT_NEAR(out, 0.0f, 1.0e-6f);
}

// The table Gamma(m)/Gamma(m - 1/2) and its derivative against the rows
// given with it; the Pearson VII constants at m = 0.6 (node 1), m = 3 (two
// steps of the recursion) and between nodes against the Gamma function,
// tf8 against the derivative of ln cc4 by m.
TEST_F(Profil, PearsonSevenTableAndConstants) {
    struct node_row {
        int i;
        double rgd, dgd;
    };
    for (const node_row& r : {node_row{1, 0.156535, 1.390576}, node_row{21, 0.564190, 0.782274},
                              node_row{52, 0.949484, 0.511296}}) {
        SCOPED_TRACE(r.i);
        EXPECT_NEAR(qpr::rgd(r.i), r.rgd, 1.0e-6);
        // The rows give the derivative to about 1e-4 (0.782274 at m = 1,
        // where it is 2 ln 2 / sqrt(pi) = 0.782133).
        EXPECT_NEAR(qpr::dgd(r.i), r.dgd, 1.5e-4);
    }
    EXPECT_NEAR(qpr::rgd(21), 1.0 / std::sqrt(M_PI), 1.0e-7);
    EXPECT_NEAR(qpr::dgd(21), 2.0 * std::log(2.0) / std::sqrt(M_PI), 1.0e-6);
    const auto cc4_of = [&](float m) {
        qp::etm1(1, 1) = m;
        qpr::prsvii(1);
        return static_cast<double>(qp::cc4(1, 1));
    };
    for (float m : {0.6f, 0.73f, 1.0f, 1.61f, 2.37f, 3.0f, 6.85f, 11.2f}) {
        SCOPED_TRACE(m);
        const double md = m;
        const double c = std::sqrt(std::pow(2.0, 1.0 / md) - 1.0);
        const double want = 2.0 * c * std::exp(std::lgamma(md) - std::lgamma(md - 0.5)) / std::sqrt(M_PI);
        // Linear interpolation between nodes 0.02 apart: within 1e-3 where the
        // ratio bends most (just above 0.6), exact at the nodes.
        EXPECT_NEAR(cc4_of(m), want, (std::fabs(md - std::round(md * 50.0) / 50.0) < 1e-6 ? 2.0e-6 : 1.0e-3) * want);
        qp::etm1(1, 1) = m;
        qpr::prsvii(1);
        const double tf8 = qp::tf8(1, 1);
        EXPECT_NEAR(qp::tf9(1, 1), 4.0 * c * c, 1.0e-6);
        const double e = 2.0e-3;
        if (m - e < 0.6) continue; // below 0.6 the run stops
        const double dlog = (std::log(cc4_of(m + e)) - std::log(cc4_of(m - e))) / (2 * e);
        EXPECT_NEAR(tf8, dlog, 2.0e-2 * std::fabs(dlog) + 2.0e-3);
    }
}

// Derivatives of the numerators of the split shapes by eta, ci, cd and dd
// against central differences; a k without derivative leaves out alone.
TEST_F(Profil, SplitShapeDerivatives) {
    const float eta = 0.35f;
    const auto numerator = [&](int npr, float e, float ci, float cd, float dd, double delta) {
        qp::etm1(1, 1) = e;
        prfx::ci = ci;
        prfx::cd = cd;
        prfx::dd = dd;
        return static_cast<double>(at(npr, delta)) * h;
    };
    struct row {
        int npr, k;
    };
    for (const row& r : {row{4, 1}, row{4, 2}, row{4, 3}, row{4, 4}, row{-4, 2}, row{-4, 4}}) {
        for (double delta : {-0.25, -0.05, 0.1, 0.3}) {
            SCOPED_TRACE("Npr " + std::to_string(r.npr) + " k " + std::to_string(r.k) + " delta " +
                         std::to_string(delta));
            const float e = r.npr == 4 ? eta : 0.0f;
            const float ci = 0.2f, cd = r.npr == 4 ? 0.3f : 0.0f, dd = 0.12f, s = 1.0e-3f;
            const double p = numerator(r.npr, e + (r.k == 1 ? s : 0), ci + (r.k == 2 ? s : 0),
                                       cd + (r.k == 3 ? s : 0), dd + (r.k == 4 ? s : 0), delta);
            const double m = numerator(r.npr, e - (r.k == 1 ? s : 0), ci - (r.k == 2 ? s : 0),
                                       cd - (r.k == 3 ? s : 0), dd - (r.k == 4 ? s : 0), delta);
            numerator(r.npr, e, ci, cd, dd, delta);
            float out = -99.0f;
            if (r.npr == 4) qpr::dpr4(1, r.k, out);
            else qpr::dprm4(1, r.k, out);
            const double want = (p - m) / (2 * s);
            EXPECT_NEAR(out, want, 2.0e-3 * std::fabs(want) + 2.0e-3);
        }
    }
    float out = -99.0f;
    qpr::dprm4(1, 1, out);
    qpr::dprm4(1, 3, out);
    qpr::dpr4(1, 5, out);
    EXPECT_EQ(out, -99.0f);
}

// The numerical shape: linear between the tabulated points in units of H,
// two shapes blended by the reflection position, 0 beyond the last point.
TEST_F(Profil, NumericalShape) {
    const int saved_np8 = qp::np8, saved_nupr = qp::nupr;
    qp::np8 = 5;
    const float xs[5] = {-2, -1, 0, 1, 2};
    const float p1[5] = {0.0f, 0.2f, 1.0f, 0.2f, 0.0f};
    const float p2[5] = {0.0f, 0.4f, 0.8f, 0.4f, 0.0f};
    for (int k = 1; k <= 5; ++k) qp::x_8(k) = xs[k - 1], qp::p_8(k, 1) = p1[k - 1], qp::p_8(k, 2) = p2[k - 1];
    qp::nupr = 1;
    EXPECT_NEAR(at(8, -0.5 * h), 0.6f / h, 1.0e-5f);
    EXPECT_EQ(at(8, 2.5 * h), 0.0f);
    // One shape: the position does not matter.
    prfx::delta = 0.0f;
    EXPECT_NEAR(qpr::profil(1, 8, 0.0f, 150.0f), 1.0f / h, 1.0e-5f);
    qp::nupr = 2;
    qp::anpr(1) = 20.0f;
    qp::anpr(2) = 60.0f; // the reflection at 40 lies half-way
    EXPECT_NEAR(at(8, 0.0), 0.9f / h, 1.0e-5f);
    EXPECT_NEAR(at(8, 0.5 * h), 0.6f / h, 1.0e-5f);
    // The blend by the reflection position: at the shapes' own positions
    // each shape, beyond the last the last one alone, below the first the
    // linear extrapolation of the two (blend -0.5 at 0).
    struct row {
        float pos, t, value;
    };
    for (const row& r : {row{20.0f, 0.0f, 1.0f}, row{60.0f, 0.0f, 0.8f}, row{60.0f, -0.5f, 0.6f},
                         row{90.0f, 0.0f, 0.8f}, row{90.0f, 0.5f, 0.6f}, row{0.0f, 0.0f, 1.1f},
                         row{0.0f, -1.0f, 0.1f}}) {
        SCOPED_TRACE("position " + std::to_string(r.pos) + ", t " + std::to_string(r.t));
        prfx::delta = r.t * h;
        EXPECT_NEAR(qpr::profil(1, 8, r.t * r.t, r.pos), r.value / h, 1.0e-5f);
    }
    // prfder: minus the derivative of the logarithm by x = t^2 inside a
    // segment, 0 at the peak.
    for (float t : {-1.6f, -0.6f, 0.3f, 1.4f}) {
        SCOPED_TRACE("prfder at t " + std::to_string(t));
        const auto log_at = [&](double tt) {
            prfx::delta = static_cast<float>(tt * h);
            return std::log(static_cast<double>(qpr::profil(1, 8, 0.0f, 40.0f)));
        };
        const double e = 1.0e-3;
        const double want = -(log_at(t + e) - log_at(t - e)) / (2 * e) / (2.0 * t);
        prfx::delta = t * h;
        qpr::profil(1, 8, t * t, 40.0f);
        EXPECT_NEAR(prfx::prfder, want, 1.0e-3 * std::fabs(want) + 1.0e-4);
    }
    prfx::delta = 0.0f;
    qpr::profil(1, 8, 0.0f, 40.0f);
    EXPECT_EQ(prfx::prfder, 0.0f);
    // From the last abscissa on the value is 0, whatever the last node holds.
    qp::nupr = 1;
    qp::p_8(5, 1) = 0.05f;
    for (float t : {2.0f, 3.0f}) {
        prfx::delta = t * h;
        EXPECT_EQ(qpr::profil(1, 8, t * t, 40.0f), 0.0f) << t;
        EXPECT_EQ(prfx::prfder, 0.0f) << t;
    }
    qp::np8 = saved_np8;
    qp::nupr = saved_nupr;
}

// The asymmetry functions: fa = 2 z exp(-z^2), fb = fa (4 z^2 - 3).
TEST_F(Profil, AsymmetryFunctions) {
    float fa = 1, fb = 1;
    qpr::fabzp(0.0f, fa, fb);
    EXPECT_EQ(fa, 0.0f);
    EXPECT_EQ(fb, 0.0f);
    qpr::fabzp(std::sqrt(3.0f) / 2.0f, fa, fb);
    EXPECT_NEAR(fb, 0.0f, 1.0e-6f);
    qpr::fabzp(1.0f, fa, fb);
    EXPECT_NEAR(fa, 2.0f * std::exp(-1.0f), 1.0e-6f);
    EXPECT_NEAR(fb, fa, 1.0e-6f);
}

// An unknown profile number and a Pearson VII exponent below 0.6 stop the run.
TEST_F(Profil, IllegalRequestsStopTheRun) {
    struct row {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const row rows[] = {
        {"Npr -1", [] { qpr::profil(1, -1, 0.0f, 40.0f); }, "Illegal profile Function request"},
        {"Npr 15", [] { qpr::profil(1, 15, 0.0f, 40.0f); }, "Illegal profile Function request"},
        {"m 0.59",
         [] {
             qp::etm1(1, 1) = 0.59f;
             qpr::prsvii(1);
         },
         "Pearson VII M-value unacceptable!"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EXIT(
            {
                catch_messages();
                r.call();
            },
            ::testing::ExitedWithCode(1), "");
        const auto lines = file_lines("messages.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(r.message), std::string::npos) << lines.back();
    }
    // The listing of the Pearson VII stop: two empty lines, the text with m.
    EXPECT_EXIT(
        {
            catch_messages();
            if (krsl_text_records::open_unit(7, path("pv.out"), "replace") != 0) std::exit(3);
            qp::etm1(1, 1) = 0.42f;
            qp::par(1, 15, 1) = 0.01f;
            qp::par(1, 16, 1) = -0.02f;
            qp::par(1, 17, 1) = 0.4f;
            qpr::prsvii(1);
        },
        ::testing::ExitedWithCode(1), "");
    const auto listing = file_lines("pv.out");
    ASSERT_GE(listing.size(), 3u);
    EXPECT_EQ(listing[0], "");
    EXPECT_EQ(listing[1], "");
    EXPECT_EQ(listing[2], " => Unacceptable M value in calculating Pearson VII Function  0.42");
    // The stop names the shape values as numbers (they were written in the
    // fourteen columns of their field, blanks and all: "Shape1 =         0.4000").
    const auto said = file_lines("messages.txt");
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("of phase 1 in pattern 1 is below 0.6 at a reflection (Shape1 = 0.4000, X = 0.0100, "
                               "Y = -0.0200): the Shape1"),
              std::string::npos)
        << said.back();
}

// The derivatives of one point of profiles 12 and 7 spread over the refined
// parameters: a parameter that acts through the intensity keeps the stored
// intensity derivative (factor 1); the zero shift, the wavelength and the
// hkl-shift coefficients (slots 38 and 64 to 84, with or without Sol) get
// the position factor; a width, mixing or asymmetry parameter its own.
TEST_F(Profil, DerivativesOfAxialDivergenceProfiles) {
    qp::deallocate_all();
    qp::n_patt = 1;
    qp::maxpoint = 8;
    qp::maxparam = 8;
    qp::maxoverl = 2;
    qp::maxreflx = 4;
    qp::allocate_arrays();
    for (int j = 1; j <= qp::MPAR; ++j) qp::lpar(1, j, 1) = 0;
    for (int j = 1; j <= qp::NGL; ++j) qp::lglb(j, 1) = 0;
    qp::nvk(1) = 0;
    qp::ishif(1) = 101;
    qp::jsol(1) = 0;
    qp::lpar(1, 1, 1) = 1;  // scale
    qp::lglb(1, 1) = 2;     // zero shift
    qp::lpar(1, 64, 1) = 3; // a quadratic hkl-shift coefficient
    qp::lpar(1, 84, 1) = 4; // the last quartic one
    qp::lpar(1, 38, 1) = 5;
    qp::lpar(1, 17, 1) = 6; // eta0
    qp::lpar(1, 41, 1) = 7; // S/L
    qp::lpar(1, 14, 1) = 8; // asymmetry P1
    qp::maxs = 8;
    qp::etm1(1, 1) = 0.4f;
    qp::halfg(1, 1) = 0.15f;
    qp::halfl(1, 1) = 0.08f;
    qp::hss(1) = 0.05f;
    qp::tann(1) = 0.4f;
    qp::par(1, 33, 1) = 0.3f;
    prfx::use_asym = true;
    prfx::s_l = 0.02f;
    prfx::d_l = 0.01f;
    for (int k = 1; k <= 8; ++k) qp::dersto(1, k) = 0.5f + 0.1f * static_cast<float>(k);
    struct row {
        int npr;
        bool pr7;
    };
    for (const row& r : {row{12, false}, row{7, true}}) {
        SCOPED_TRACE(r.npr);
        for (int k = 1; k <= 8; ++k) qp::deriv(k) = 0.0f;
        prfx::tl1 = 0.18f;
        const float omega = at(r.npr, 0.03);
        float fa = 0, fb = 0;
        qpr::fabzp(prfx::delta / prfx::tl1, fa, fb);
        const float asym = 1.1f, d = 3.0f;
        if (r.pr7) qpr::deriv_pr7(1, 1, 1, 0, d, omega, fa, fb, asym, true);
        else qpr::deriv_pr12(1, 1, 0, d, omega, fa, fb, asym);
        const auto factor = [&](int k) { return qp::deriv(k) / (qp::dersto(1, k) * d); };
        EXPECT_FLOAT_EQ(factor(1), 1.0f);
        EXPECT_NE(factor(2), 1.0f);
        EXPECT_FLOAT_EQ(factor(3), factor(2));
        EXPECT_FLOAT_EQ(factor(4), factor(2));
        EXPECT_FLOAT_EQ(factor(5), factor(2));
        EXPECT_FLOAT_EQ(factor(7), prfx::dprds / omega); // the shape alone: a is a factor of its own
        EXPECT_FLOAT_EQ(factor(8), fa / asym);
        if (!r.pr7) {
            EXPECT_FLOAT_EQ(factor(6), prfx::dprde / omega);
        }
    }
    // Without a shift model the shift coefficients act through the intensity.
    qp::ishif(1) = 0;
    for (int k = 1; k <= 8; ++k) qp::deriv(k) = 0.0f;
    const float omega = at(12, 0.03);
    qpr::deriv_pr12(1, 1, 0, 3.0f, omega, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(qp::deriv(3), qp::dersto(1, 3) * 3.0f);
}

} // namespace
