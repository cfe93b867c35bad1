// The Thompson-Cox-Hastings width and mixing, the pseudo-Voigt shapes and
// their derivatives, and the de Keijser split.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "peaks/QM_Voigt.h"

namespace pvoigt = pseudo_voigt_mod;

namespace {

struct tch_case {
    float hg, hl, h, eta;
};

// The published values of the shape: a pure Gaussian keeps the floor of the
// mixing; a pure Lorentzian has eta = 1.36603 - 0.47719 + 0.11116.
TEST(Tch, WidthAndMixingOfKnownPairs) {
    const tch_case cases[] = {
        {1.0f, 0.0f, 1.0f, 1.0e-6f},
        {0.0f, 1.0f, 1.0f, 1.0f},
        {1.0f, 1.0f, 1.6346428f, 0.6825392f},
        {0.1f, 0.05f, 0.1288280f, 0.4647941f},
    };
    for (const tch_case& c : cases) {
        float h = 0.0f, eta = 0.0f;
        pvoigt::tch(c.hg, c.hl, h, eta);
        // The values are given to seven decimals: half a unit of the last one
        // and one rounding of a single.
        EXPECT_NEAR(h, c.h, 5.0e-8f + 1.2e-7f * c.h) << c.hg << " " << c.hl;
        EXPECT_NEAR(eta, c.eta, 5.0e-8f + 1.2e-7f) << c.hg << " " << c.hl;
        float h0 = 0.0f, q = 0.0f, eta0 = 0.0f;
        pvoigt::g_tch(0, c.hg, c.hl, h0, q, &eta0);
        EXPECT_EQ(h0, h);
        EXPECT_EQ(eta0, eta);
        EXPECT_FLOAT_EQ(q, c.hl / c.h);
    }
}

TEST(Tch, ZeroWidthsGiveZeroWidthAndTheFloorOfTheMixing) {
    float h = -1.0f, eta = -1.0f;
    pvoigt::tch(0.0f, 0.0f, h, eta);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(eta, pvoigt::eta_floor);
    float dg = 1, dl = 1, eg = 1, el = 1;
    pvoigt::dtch(0.0f, 0.0f, 0.0f, dg, dl, eg, el);
    EXPECT_EQ(dg, 0.0f);
    EXPECT_EQ(dl, 0.0f);
    EXPECT_EQ(eg, 0.0f);
    EXPECT_EQ(el, 0.0f);
}

// The width is homogeneous of degree 1 in the two widths and the mixing of
// degree 0: scaling both widths scales H and keeps eta.
TEST(Tch, ScalingBothWidthsScalesTheWidthAndKeepsTheMixing) {
    for (float s : {1.0e-3f, 0.37f, 12.5f}) {
        float h1, e1, h2, e2;
        pvoigt::tch(0.3f, 0.2f, h1, e1);
        pvoigt::tch(0.3f * s, 0.2f * s, h2, e2);
        EXPECT_NEAR(h2, s * h1, 3.0e-7f * s * h1);
        EXPECT_NEAR(e2, e1, 3.0e-7f);
    }
}

// Central difference of a function of one variable, step d.
double central(const std::function<double(double)>& f, double x, double d) { return (f(x + d) - f(x - d)) / (2 * d); }

struct width_point {
    float hg, hl;
};

// dtch and g_tch modes 1 and 2 against central differences of tch, over a
// table of width pairs from nearly Gaussian to nearly Lorentzian.
TEST(Tch, DerivativesAgreeWithCentralDifferences) {
    const width_point points[] = {{1.0f, 0.01f}, {1.0f, 0.3f}, {0.5f, 0.5f}, {0.2f, 0.7f}, {0.02f, 1.0f}, {0.13f, 0.052f}};
    for (const width_point& p : points) {
        float h, eta;
        pvoigt::tch(p.hg, p.hl, h, eta);
        float dg, dl, eg, el;
        pvoigt::dtch(p.hg, p.hl, h, dg, dl, eg, el);
        const double d = 1.0e-3 * (p.hg + p.hl);
        auto width = [](float a, float b) { float hh, e; pvoigt::tch(a, b, hh, e); return double(hh); };
        auto mixing = [](float a, float b) { float hh, e; pvoigt::tch(a, b, hh, e); return double(e); };
        const double ng = central([&](double a) { return width(float(a), p.hl); }, p.hg, d);
        const double nl = central([&](double b) { return width(p.hg, float(b)); }, p.hl, d);
        const double neg = central([&](double a) { return mixing(float(a), p.hl); }, p.hg, d);
        const double nel = central([&](double b) { return mixing(p.hg, float(b)); }, p.hl, d);
        const double tol = 2.0e-3;
        EXPECT_NEAR(dg, ng, tol * (1 + std::fabs(ng))) << p.hg << " " << p.hl;
        EXPECT_NEAR(dl, nl, tol * (1 + std::fabs(nl))) << p.hg << " " << p.hl;
        EXPECT_NEAR(eg, neg, tol * (1 + std::fabs(neg)) / h) << p.hg << " " << p.hl;
        EXPECT_NEAR(el, nel, tol * (1 + std::fabs(nel)) / h) << p.hg << " " << p.hl;
        // The same width derivatives from g_tch mode 1, and deta/dq from mode 2
        // against the difference of the mixing polynomial in q.
        float hh = h, q = 0.0f, mg = 0.0f, ml = 0.0f, dq = 0.0f;
        pvoigt::g_tch(1, p.hg, p.hl, hh, q, nullptr, &mg, &ml);
        EXPECT_EQ(mg, dg);
        EXPECT_EQ(ml, dl);
        q = p.hl / h;
        pvoigt::g_tch(2, p.hg, p.hl, hh, q, nullptr, nullptr, nullptr, &dq);
        // deta/dq: the mixing changes over the change of q = HL / H of two
        // neighbouring pairs (HG moved: near a pure Lorentzian q hardly moves
        // with HL).
        float hp, ep, hm, em;
        pvoigt::tch(float(p.hg + d), p.hl, hp, ep);
        pvoigt::tch(float(p.hg - d), p.hl, hm, em);
        const double qp = p.hl / double(hp), qm = p.hl / double(hm);
        if (std::fabs(qp - qm) < 1.0e-3) continue;
        const double nq = (double(ep) - double(em)) / (qp - qm);
        EXPECT_NEAR(dq, nq, tol * (1 + std::fabs(nq))) << p.hg << " " << p.hl;
    }
}

TEST(Tch, OtherModesAndAbsentOutputsChangeNothing) {
    float h = 7.0f, q = 8.0f, eta = 9.0f, a = 10.0f, b = 11.0f, c = 12.0f;
    for (int mode : {-1, 3, 99}) {
        pvoigt::g_tch(mode, 0.3f, 0.2f, h, q, &eta, &a, &b, &c);
        EXPECT_EQ(h, 7.0f);
        EXPECT_EQ(q, 8.0f);
        EXPECT_EQ(eta, 9.0f);
        EXPECT_EQ(a, 10.0f);
        EXPECT_EQ(b, 11.0f);
        EXPECT_EQ(c, 12.0f);
    }
    // Mode 1 with one derivative output only, mode 2 without its output.
    pvoigt::g_tch(1, 0.3f, 0.2f, h, q, nullptr, &a, nullptr);
    EXPECT_EQ(a, 10.0f);
    pvoigt::g_tch(2, 0.3f, 0.2f, h, q);
    EXPECT_EQ(q, 8.0f);
    // Mode 0 without the mixing output sets H and q only.
    pvoigt::g_tch(0, 0.3f, 0.2f, h, q);
    EXPECT_NE(h, 7.0f);
    EXPECT_EQ(eta, 9.0f);
}

// The integral over the abscissa of pv_w1(((T - Tk)/H)^2) / H, i.e. of
// pv_w1(u^2) over u, by the midpoint rule on u = tan(t) / 2, which takes the
// Lorentzian tails to the ends of a finite range (where the integrand of the
// Lorentzian part stays finite, so no end point is needed).
double area_of(const std::function<double(float)>& shape_of_x) {
    const int n = 200000;
    const double a = -std::numbers::pi / 2, step = std::numbers::pi / n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = a + (i + 0.5) * step;
        const double u = std::tan(t) / 2, du = 0.5 / (std::cos(t) * std::cos(t));
        sum += shape_of_x(float(u * u)) * du;
    }
    return sum * step;
}

TEST(PseudoVoigt, UnitAreaForEveryMixing) {
    for (float eta : {0.0f, 1.0e-6f, 0.25f, 0.5f, 0.6825392f, 1.0f}) {
        const double area = area_of([eta](float x) { return double(pvoigt::pv_w1(eta, x)); });
        EXPECT_NEAR(area, 1.0, 1.0e-6) << eta;
    }
}

TEST(PseudoVoigt, PeakAndHalfMaximum) {
    for (float eta : {0.0f, 0.3f, 1.0f}) {
        EXPECT_FLOAT_EQ(pvoigt::pv_w1(eta, 0.0f), (1.0f - eta) * 0.93943727f + eta * 0.63661975f);
        EXPECT_FLOAT_EQ(pvoigt::pv_nn(eta, 0.0f), 1.0f);
    }
    // x = 0.25 is half the width from the centre: both pure shapes are at half maximum.
    for (float eta : {0.0f, 1.0f}) {
        EXPECT_FLOAT_EQ(pvoigt::pv_w1(eta, 0.25f), 0.5f * pvoigt::pv_w1(eta, 0.0f));
        EXPECT_FLOAT_EQ(pvoigt::pv_nn(eta, 0.25f), 0.5f);
    }
}

struct shape_point {
    float eta, x;
};

// Every derivative of the shapes against central differences, over a table
// of mixings and abscissae from the centre to the far tail.
TEST(PseudoVoigt, DerivativesAgreeWithCentralDifferences) {
    const shape_point points[] = {{0.0f, 0.0f},  {0.2f, 0.05f}, {0.5f, 0.25f}, {0.7f, 0.8f},
                                  {1.0f, 1.5f},  {0.35f, 3.0f}, {0.9f, 20.0f}, {0.05f, 0.6f}};
    for (const shape_point& p : points) {
        const double dx = p.x > 0 ? 1.0e-3 * p.x : 1.0e-3;
        const double x0 = p.x > 0 ? p.x : dx; // the shapes are not defined for x < 0
        const double nx = -central([&](double x) { return double(pvoigt::pv_w1(p.eta, float(x))); }, x0, dx);
        const double ne = central([&](double e) { return double(pvoigt::pv_w1(float(e), p.x)); }, p.eta, 1.0e-2);
        const double nne = central([&](double e) { return double(pvoigt::pv_nn(float(e), p.x)); }, p.eta, 1.0e-2);
        EXPECT_NEAR(pvoigt::dpv_x(p.eta, float(x0)), nx, 2.0e-3 * (1e-3 + std::fabs(nx))) << p.eta << " " << p.x;
        EXPECT_NEAR(pvoigt::dpv_e(p.x), ne, 2.0e-5 + 1.0e-3 * std::fabs(ne)) << p.eta << " " << p.x;
        EXPECT_NEAR(pvoigt::dpv_enn(p.x), nne, 2.0e-5 + 1.0e-3 * std::fabs(nne)) << p.eta << " " << p.x;
    }
}

struct keijser_case {
    float eta, hg, hl;
};

TEST(Keijser, PublishedSplitsOfUnitWidth) {
    const keijser_case cases[] = {
        {0.0f, 1.0027765f, 0.0016577f},
        {0.5f, 0.7374613f, 0.4359089f},
        {1.0f, -0.0046857f, 0.9953080f}, // slightly negative: the formulas' limit
        {1.1f, 1.5493622f, 0.0f},        // breadth ratio beyond the Voigt: all Gaussian
    };
    for (const keijser_case& c : cases) {
        float hg = 0.0f, hl = 0.0f;
        pvoigt::keijser(1.0f, c.eta, hg, hl);
        EXPECT_NEAR(hg, c.hg, 3.0e-7f) << c.eta;
        EXPECT_NEAR(hl, c.hl, 3.0e-7f) << c.eta;
    }
}

// The split and the combination are near inverses: the TCH width of the
// split widths comes back to the width within the accuracy of the two
// approximations (below one per cent).
TEST(Keijser, SplitAndRecombineNearlyKeepTheWidth) {
    for (float eta : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        float hg, hl, h, e;
        pvoigt::keijser(0.25f, eta, hg, hl);
        pvoigt::tch(hg, hl, h, e);
        EXPECT_NEAR(h, 0.25f, 0.25f * 1.0e-2f) << eta;
        EXPECT_NEAR(e, eta, 0.02f) << eta;
    }
}

} // namespace
