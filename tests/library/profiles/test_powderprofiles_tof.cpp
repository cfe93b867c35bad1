// Tests of krsl_powderprofiles_tof: erfc against the standard library,
// exp(z) E1(z) against scipy, the back-to-back exponentials convoluted with
// a Gaussian against a numerical convolution, the unit area of every shape,
// every analytic derivative against central differences (the Lorentzian
// parts with the exact derivative of exp(z) E1(z)), the shapes and windows
// without rise and decay, and the guards against overflow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "profiles/KRSL_PowderProfiles_TOF.h"

namespace {

namespace tof = krsl_powderprofiles_tof;
using ld = long double;

// Composite Simpson's rule of f on [a, b] with n (even) intervals, in long double.
ld simpson(const std::function<ld(ld)>& f, ld a, ld b, int n) {
    const ld h = (b - a) / n;
    ld s = f(a) + f(b);
    for (int k = 1; k < n; ++k) s += (k % 2 == 1 ? 4.0L : 2.0L) * f(a + h * k);
    return s * h / 3.0L;
}

// Which shape a case evaluates.
enum class shape { jorgensen, vondreele, carpenter };

struct shape_case {
    const char* name;
    shape kind;
    bool lor;
    float alfa, beta, gamma, eta, kappa; // gamma is sigma2 for tof_jorgensen
};

constexpr float dsp = 1.6f, bank = 1.8f; // d-spacing and 2 sin(theta) of tof_carpenter

float eval(const shape_case& c, float dt, float alfa, float beta, float gamma, float eta, float kappa,
           tof::tof_shape_derivatives* d = nullptr) {
    tof::lorcomp = c.lor;
    float v = 0.0f;
    switch (c.kind) {
    case shape::jorgensen: tof::tof_jorgensen(dt, alfa, beta, gamma, v, d); break;
    case shape::vondreele: tof::tof_jorgensen_vondreele(dt, alfa, beta, gamma, eta, v, d); break;
    case shape::carpenter: tof::tof_carpenter(dt, dsp, alfa, beta, gamma, eta, kappa, bank, v, d); break;
    }
    return v;
}
float eval(const shape_case& c, float dt, tof::tof_shape_derivatives* d = nullptr) {
    return eval(c, dt, c.alfa, c.beta, c.gamma, c.eta, c.kappa, d);
}

// Typical back-scattering values (microseconds): rise 0.1 - 0.4, decay
// 0.02 - 0.06, widths of some microseconds; and the shapes without rise and
// decay (a list read without them, profile 7).
const std::vector<shape_case> cases = {
    {"jorgensen", shape::jorgensen, false, 0.25f, 0.035f, 12.0f, 0.0f, 0.0f},
    {"jorgensen_narrow", shape::jorgensen, false, 0.8f, 0.05f, 0.6f, 0.0f, 0.0f},
    {"vondreele_gauss", shape::vondreele, false, 0.3f, 0.04f, 6.0f, 0.4f, 0.0f},
    {"vondreele_pv", shape::vondreele, true, 0.3f, 0.04f, 6.0f, 0.4f, 0.0f},
    {"vondreele_lorentz", shape::vondreele, true, 0.12f, 0.025f, 9.0f, 0.9f, 0.0f},
    {"vondreele_no_rise", shape::vondreele, true, 0.0f, 0.04f, 6.0f, 0.4f, 0.0f},
    {"vondreele_no_decay", shape::vondreele, true, 0.3f, 0.0f, 6.0f, 0.4f, 0.0f},
    {"vondreele_neither", shape::vondreele, true, 0.0f, 0.0f, 6.0f, 0.4f, 0.0f},
    {"jorgensen_neither", shape::jorgensen, false, 0.0f, 0.0f, 12.0f, 0.0f, 0.0f},
    {"carpenter_gauss", shape::carpenter, false, 0.2f, 0.03f, 5.0f, 0.3f, 25.0f},
    {"carpenter_pv", shape::carpenter, true, 0.2f, 0.03f, 5.0f, 0.3f, 25.0f},
    {"carpenter_no_storage", shape::carpenter, true, 0.2f, 0.0f, 5.0f, 0.3f, 25.0f},
    {"carpenter_no_pulse", shape::carpenter, true, 0.0f, 0.0f, 5.0f, 0.3f, 25.0f},
};

// The FWHM of a case (tof_jorgensen takes the variance).
float fwhm(const shape_case& c) {
    return c.kind == shape::jorgensen ? std::sqrt(8.0f * std::log(2.0f) * c.gamma) : c.gamma;
}

TEST(PowderProfilesTof, ErfcMatchesStandardLibrary) {
    double worst = 0.0, worst_single = 0.0;
    for (int k = -6000; k <= 6000; ++k) {
        const double x = k * 1.0e-3;
        const double ref = std::erfc(x);
        worst = std::max(worst, std::fabs(tof::derfcc(x) - ref) / ref);
        const float xf = static_cast<float>(x);
        // Single precision adds the rounding of the exponent -x^2 - ... (about
        // x^2 ulps of a float) to the error of the formula.
        const double xd = xf;
        const double allowed = 1.2e-7 + 3.0 * 5.96e-8 * (2.0 + xd * xd);
        worst_single = std::max(worst_single,
                                std::fabs(tof::erfcc(xf) - std::erfc(xd)) / std::erfc(xd) / allowed);
        EXPECT_NEAR(tof::derfccp(x), -2.0 / std::sqrt(M_PI) * std::exp(-x * x), 1.0e-12);
        EXPECT_NEAR(tof::erfccp(xf), -2.0 / std::sqrt(M_PI) * std::exp(-static_cast<double>(xf) * xf), 2.0e-7);
    }
    EXPECT_LT(worst, 1.2e-7);
    EXPECT_LT(worst_single, 1.0); // the same formula in single precision
    EXPECT_NEAR(tof::derfcc(0.0), 1.0, 1.2e-7);
    for (double x : {0.3, 1.7, 4.2}) EXPECT_DOUBLE_EQ(tof::derfcc(-x), 2.0 - tof::derfcc(x));
}

TEST(PowderProfilesTof, ExpE1MatchesScipy) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/powderprofiles_tof/expi_e1_scipy.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double zr, zi, vr, vi;
        s >> zr >> zi >> vr >> vi;
        const std::complex<double> v = tof::expi_e1({zr, zi});
        // scipy's own exp1 keeps about 12 digits over these arguments; the
        // test of double precision is the one against mpmath below.
        const double scale = std::abs(std::complex<double>(vr, vi));
        const double tol = 1.0e-12 * scale;
        EXPECT_NEAR(v.real(), vr, tol) << zr << " " << zi;
        EXPECT_NEAR(v.imag(), vi, tol) << zr << " " << zi;
        ++count;
    }
    EXPECT_GT(count, 100);
    const std::complex<double> z0 = tof::expi_e1({0.0, 0.0});
    EXPECT_EQ(z0.real(), 1.0e300);
    EXPECT_EQ(z0.imag(), 0.0);
}

// exp(z) E1(z) to double precision over the whole plane, against mpmath at
// 40 digits: every branch (power series, continued fraction, asymptotic
// series), their borders, the slow neighbourhood of the negative real axis
// and the arguments of real time-of-flight shapes.
TEST(PowderProfilesTof, ExpE1HoldsDoublePrecisionAgainstMpmath) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/powderprofiles_tof/expi_e1_mpmath.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int count = 0;
    double worst_small = 0.0, worst_mid = 0.0, worst_far = 0.0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double zr, zi, vr, vi;
        s >> zr >> zi >> vr >> vi;
        const std::complex<double> ref(vr, vi);
        const std::complex<double> v = tof::expi_e1({zr, zi});
        const double err = std::abs(v - ref) / std::abs(ref);
        const double r = std::abs(std::complex<double>(zr, zi));
        // The power series near |z| = 2 on the right half plane sums terms
        // of some e^2 to a result of some e^-2, and the continued fraction
        // of some 60 terms at the edge of its cone rounds at each: both keep
        // 14 digits there, 15 elsewhere.
        double& worst = r <= 2.0 ? worst_small : r < 10.0 ? worst_mid : worst_far;
        worst = std::max(worst, err);
        EXPECT_LT(err, r <= 2.0 ? 3.0e-14 : 1.0e-14) << zr << " " << zi;
        ++count;
    }
    EXPECT_GT(count, 1300);
    RecordProperty("worst_small", std::to_string(worst_small));
    RecordProperty("worst_far", std::to_string(worst_far));
}

// The derivative the shapes take, d/dz exp(z) E1(z) = exp(z) E1(z) - 1/z,
// loses about log10 |z| digits to the difference: far from the origin, at
// arguments a (t + i gamma/2) on either side of the peak and close to the
// negative real axis, it still follows the asymptotic series
// sum_k>=1 (-1)^k k! / z^(k+1) (Abramowitz & Stegun 5.1.51), whose omitted
// terms are below 1e-11 of it from |z| = 300 on.
TEST(PowderProfilesTof, ExpE1DerivativeHoldsFarFromTheOrigin) {
    for (double r : {300.0, 450.0, 800.0, 1200.0, 2000.0}) {
        for (double deg : {0.0, 30.0, 90.0, 150.0, 175.0, 179.0, 179.9}) {
            const std::complex<double> z = std::polar(r, deg * 3.14159265358979324 / 180.0);
            const std::complex<double> hp = tof::expi_e1(z) - 1.0 / z;
            std::complex<double> sum = 0.0, term = 1.0 / z;
            for (int k = 1; k <= 7; ++k) {
                term *= -static_cast<double>(k) / z;
                sum += term;
            }
            EXPECT_LT(std::abs(hp - sum) / std::abs(sum), 1.0e-10) << r << " " << deg;
        }
    }
}

// The back-to-back exponentials N (exp(alpha t), t < 0; exp(-beta t), t > 0),
// N = alpha beta / (alpha + beta), convoluted with the Gaussian numerically.
TEST(PowderProfilesTof, JorgensenIsTheNumericalConvolution) {
    struct c_t {
        float alfa, beta, sigma2;
    };
    for (const c_t c : {c_t{0.25f, 0.035f, 12.0f}, c_t{0.8f, 0.05f, 0.6f}, c_t{0.05f, 0.3f, 30.0f}}) {
        const ld a = c.alfa, b = c.beta, s2 = c.sigma2, s = std::sqrt(s2);
        const ld n = a * b / (a + b);
        for (float dt : {-40.0f, -8.0f, -1.5f, 0.0f, 2.0f, 10.0f, 60.0f}) {
            auto f = [&](ld u) { // exponential at u, Gaussian at dt - u
                const ld e = u < 0 ? std::exp(a * u) : std::exp(-b * u);
                const ld g = std::exp(-(dt - u) * (dt - u) / (2 * s2)) / std::sqrt(2 * M_PIl * s2);
                return n * e * g;
            };
            const ld lo = dt - 12 * s, hi = dt + 12 * s;
            // The kink of the exponential at 0 is a break point of the quadrature.
            ld ref = 0;
            if (lo < 0 && hi > 0) ref = simpson(f, lo, 0, 20000) + simpson(f, 0, hi, 20000);
            else ref = simpson(f, lo, hi, 40000);
            float v = 0.0f;
            tof::tof_jorgensen(dt, c.alfa, c.beta, c.sigma2, v);
            EXPECT_NEAR(v, static_cast<double>(ref), 2.0e-6 * static_cast<double>(ref) + 1.0e-12) << dt;
        }
    }
}

// Each shape has unit area; far from the peak every Lorentzian part goes as
// the Lorentzian of its FWHM, whose tails beyond +-X hold gamma / (pi X).
TEST(PowderProfilesTof, EveryShapeHasUnitArea) {
    for (const shape_case& c : cases) {
        const float h = fwhm(c);
        const ld x = 4000.0L * h;
        ld area = 0;
        // Fine near the peak, coarse in the tails.
        const ld inner = 40.0L * h + 200.0L;
        area += simpson([&](ld t) { return ld(eval(c, static_cast<float>(t))); }, -inner, inner, 40000);
        area += simpson([&](ld t) { return ld(eval(c, static_cast<float>(t))); }, inner, x, 40000);
        area += simpson([&](ld t) { return ld(eval(c, static_cast<float>(t))); }, -x, -inner, 40000);
        const bool lor = c.lor && c.kind != shape::jorgensen;
        const ld tails = lor ? c.eta * ld(h) / (M_PIl * x) : 0;
        EXPECT_NEAR(static_cast<double>(area + tails), 1.0, 2.0e-4) << c.name;
    }
}

// Every derivative against central differences of the value.
TEST(PowderProfilesTof, DerivativesMatchCentralDifferences) {
    for (const shape_case& c : cases) {
        for (float dt : {-9.0f, -2.0f, 0.5f, 4.0f, 15.0f, 40.0f}) {
            tof::tof_shape_derivatives d;
            const float v = eval(c, dt, &d);
            ASSERT_TRUE(std::isfinite(v)) << c.name;
            // (member, step) of each argument the shape differentiates.
            struct arg {
                const char* what;
                float analytic;
                std::function<float(float)> f;
                float x0;
            };
            std::vector<arg> args = {
                {"dt", d.dt, [&](float x) { return eval(c, x); }, dt},
                {"gamma", c.kind == shape::jorgensen ? d.sigma : d.gamma,
                 [&](float x) { return eval(c, dt, c.alfa, c.beta, x, c.eta, c.kappa); }, c.gamma},
            };
            if (c.alfa > 0.0f)
                args.push_back({"alpha", d.alfa, [&](float x) { return eval(c, dt, x, c.beta, c.gamma, c.eta, c.kappa); },
                                c.alfa});
            if (c.beta > 0.0f)
                args.push_back({"beta", d.beta, [&](float x) { return eval(c, dt, c.alfa, x, c.gamma, c.eta, c.kappa); },
                                c.beta});
            if (c.kind != shape::jorgensen)
                args.push_back({"eta", d.eta, [&](float x) { return eval(c, dt, c.alfa, c.beta, c.gamma, x, c.kappa); },
                                c.eta});
            if (c.kind == shape::carpenter && c.beta > 0.0f)
                args.push_back({"kappa", d.kappa,
                                [&](float x) { return eval(c, dt, c.alfa, c.beta, c.gamma, c.eta, x); }, c.kappa});
            for (const arg& a : args) {
                const float step = 2.0e-3f * std::max(std::fabs(a.x0), 0.05f);
                const double num = (static_cast<double>(a.f(a.x0 + step)) - a.f(a.x0 - step)) / (2.0 * step);
                const double scale = std::fabs(num) + 1.0e-3 * std::fabs(v) / std::max(std::fabs(a.x0), 0.05f);
                EXPECT_NEAR(a.analytic, num, 5.0e-3 * scale + 1.0e-9) << c.name << " by " << a.what << " at " << dt;
            }
        }
    }
}

TEST(PowderProfilesTof, SigmaDerivativeIsTheGammaDerivativeScaled) {
    tof::tof_shape_derivatives d;
    const shape_case& c = cases[3];
    eval(c, 3.0f, &d);
    EXPECT_NEAR(d.sigma, d.gamma / (0.36067376f * c.gamma), 1.0e-6f * std::fabs(d.sigma));
}

// Without rise and decay the shapes are the pseudo-Voigt of their FWHM.
TEST(PowderProfilesTof, NoRiseNoDecayIsThePseudoVoigt) {
    const float g = 6.0f, eta = 0.4f;
    for (float dt : {-10.0f, -1.0f, 0.0f, 2.5f, 20.0f}) {
        const double lor = g / (2.0 * M_PI * (dt * dt + 0.25 * g * g));
        const double s2 = g * g / (8.0 * std::log(2.0));
        const double gau = std::exp(-dt * dt / (2 * s2)) / std::sqrt(2 * M_PI * s2);
        const double pv = eta * lor + (1 - eta) * gau;
        tof::lorcomp = true;
        float v = 0.0f, w = 0.0f;
        tof::tof_jorgensen_vondreele(dt, 0.0f, 0.0f, g, eta, v);
        tof::tof_carpenter(dt, dsp, 0.0f, 0.0f, g, eta, 25.0f, bank, w);
        EXPECT_NEAR(v, pv, 1.0e-6 * pv + 1e-12);
        EXPECT_NEAR(w, pv, 1.0e-6 * pv + 1e-12);
        tof::tof_jorgensen(dt, 0.0f, 0.0f, static_cast<float>(s2), v);
        EXPECT_NEAR(v, gau, 1.0e-6 * gau + 1e-12);
    }
    // Large rates tend to the same shape.
    float v = 0.0f;
    tof::lorcomp = false;
    tof::tof_jorgensen_vondreele(1.0f, 1.0e4f, 1.0e4f, g, eta, v);
    const double s2 = g * g / (8.0 * std::log(2.0));
    EXPECT_NEAR(v, std::exp(-1.0 / (2 * s2)) / std::sqrt(2 * M_PI * s2), 1.0e-4);
    // The window of such a peak is the pseudo-Voigt window, finite.
    float left = 0.0f, right = 0.0f;
    tof::tof_window(g, 0.0f, 0.0f, 5.0f, left, right);
    EXPECT_FLOAT_EQ(left, 30.0f);
    EXPECT_FLOAT_EQ(right, 30.0f);
    tof::tof_window(g, 0.25f, -1.0f, 5.0f, left, right);
    EXPECT_FLOAT_EQ(left, 5.0f * (6.0f + 1.3862944f / 0.25f));
    EXPECT_FLOAT_EQ(right, 30.0f);
}

// The window holds all but 4^-wdt of the exponential parts.
TEST(PowderProfilesTof, WindowHoldsTheStatedArea) {
    const float alfa = 0.2f, beta = 0.03f, g = 4.0f;
    for (float wdt : {2.0f, 4.0f, 6.0f}) {
        float left = 0.0f, right = 0.0f;
        tof::tof_window(g, alfa, beta, wdt, left, right);
        tof::lorcomp = false;
        auto f = [&](ld t) {
            float v = 0.0f;
            tof::tof_jorgensen_vondreele(static_cast<float>(t), alfa, beta, g, 0.0f, v);
            return ld(v);
        };
        const ld inside = simpson(f, -left, right, 40000);
        EXPECT_GT(static_cast<double>(inside), 1.0 - std::pow(4.0, -wdt) - 1.0e-6) << wdt;
        EXPECT_LT(static_cast<double>(inside), 1.0 + 1.0e-6);
    }
}

TEST(PowderProfilesTof, WithoutLorentzianEtaDoesNotCount) {
    tof::lorcomp = false;
    for (shape k : {shape::vondreele, shape::carpenter}) {
        shape_case c{"", k, false, 0.3f, 0.04f, 6.0f, 0.0f, 25.0f};
        tof::tof_shape_derivatives d;
        d.eta = 7.0f;
        const float v0 = eval(c, 2.0f, c.alfa, c.beta, c.gamma, 0.1f, c.kappa, &d);
        EXPECT_EQ(d.eta, 0.0f);
        EXPECT_EQ(v0, eval(c, 2.0f, c.alfa, c.beta, c.gamma, 0.9f, c.kappa));
    }
}

// exp(u) alone overflows; the product stays finite (and tends to the
// Gaussian of the sharp side).
TEST(PowderProfilesTof, LargeExponentsStayFinite) {
    tof::lorcomp = true;
    for (float alfa : {50.0f, 200.0f, 5000.0f}) {
        for (float dt : {-30.0f, 0.0f, 30.0f}) {
            float v = 0.0f;
            tof::tof_shape_derivatives d;
            tof::tof_jorgensen_vondreele(dt, alfa, 0.04f, 20.0f, 0.3f, v, &d);
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 0.0f);
            for (float x : {d.alfa, d.beta, d.dt, d.gamma, d.sigma, d.eta}) EXPECT_TRUE(std::isfinite(x));
            tof::tof_carpenter(dt, dsp, alfa, 0.04f, 20.0f, 0.3f, 25.0f, bank, v, &d);
            EXPECT_TRUE(std::isfinite(v));
            for (float x : {d.alfa, d.beta, d.dt, d.gamma, d.kappa, d.eta}) EXPECT_TRUE(std::isfinite(x));
        }
    }
}

// The asymptotic series of erfc takes over at y = 20 without a jump.
TEST(PowderProfilesTof, CarpenterContinuousAtTheAsymptoticSwitch) {
    tof::lorcomp = false;
    // y = (a sigma2 - dt) / o for the rate a = alpha (o = sqrt(2 sigma2)):
    // a broad peak puts y = 20 where the value still counts.
    const float gamma = 50.0f, alfa = 2.0f;
    const double s2 = 0.18033688011112042 * gamma * gamma, o = std::sqrt(2 * s2);
    const double dt0 = alfa * s2 - 20.0 * o;
    float lo = 0.0f, hi = 0.0f;
    tof::tof_carpenter(static_cast<float>(dt0 - 1.0e-3), dsp, alfa, 0.03f, gamma, 0.0f, 25.0f, bank, lo);
    tof::tof_carpenter(static_cast<float>(dt0 + 1.0e-3), dsp, alfa, 0.03f, gamma, 0.0f, 25.0f, bank, hi);
    EXPECT_GT(lo, 0.0f);
    EXPECT_NEAR(lo, hi, 2.0e-3 * lo);
}

} // namespace

namespace {

bool same_bits(std::complex<double> a, std::complex<double> b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// exp(z) E1(z) of many arguments at once gives each argument the value of
// its own call, bit for bit: the fixture's arguments in their order (power
// series, continued fraction, both mixed within one group of lanes, ends at
// different terms), shuffled, in counts that leave partial groups, with the
// origin and the negative real axis among them.
TEST(PowderProfilesTof, ExpE1OfManyArgumentsIsEachOnesOwnValue) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/powderprofiles_tof/expi_e1_mpmath.txt");
    ASSERT_TRUE(in.good());
    std::vector<std::complex<double>> z;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        double zr, zi;
        s >> zr >> zi;
        z.emplace_back(zr, zi);
    }
    ASSERT_GT(z.size(), 1300u);
    z.insert(z.begin() + 5, {0.0, 0.0});
    z.insert(z.begin() + 17, {-7.5, 0.0});
    z.insert(z.begin() + 18, {-7.5, -0.0});
    std::vector<std::complex<double>> shuffled = z;
    for (std::size_t k = 0; k < shuffled.size(); ++k) std::swap(shuffled[k], shuffled[(k * 7919) % shuffled.size()]);
    for (const auto* args : {&z, &shuffled}) {
        for (const std::size_t count : {args->size(), std::size_t{1}, std::size_t{3}, std::size_t{9}}) {
            std::vector<std::complex<double>> h(count);
            tof::expi_e1_values(static_cast<int>(count), args->data(), h.data());
            int differ = 0;
            for (std::size_t j = 0; j < count; ++j)
                if (!same_bits(h[j], tof::expi_e1((*args)[j])) && ++differ <= 3)
                    ADD_FAILURE() << (*args)[j] << ": " << h[j] << " against " << tof::expi_e1((*args)[j]);
            EXPECT_EQ(differ, 0) << count << " arguments";
        }
    }
}

// The Lorentzian sides made ahead for the points of a peak give the shape
// and every derivative at each point bit for bit as the shape alone does,
// in the order of the points and out of it (a point asked for out of turn
// computes its own), with one rate absent, and without any store.
TEST(PowderProfilesTof, SidesMadeAheadGiveEachPointItsOwnShape) {
    struct case_type {
        float alfa, beta, gamma, eta;
    };
    const case_type cases[] = {{0.25f, 0.035f, 9.0f, 0.4f}, {0.8f, 0.05f, 30.0f, 0.7f}, {0.0f, 0.05f, 5.0f, 0.3f}};
    tof::lorcomp = true;
    for (const case_type& c : cases) {
        std::vector<float> dt;
        for (int k = 0; k < 70; ++k) dt.push_back(-300.0f + 9.5f * static_cast<float>(k));
        std::vector<float> alone(dt.size());
        std::vector<tof::tof_shape_derivatives> alone_d(dt.size());
        tof::lorentz_sides_ahead(0, nullptr, c.alfa, c.beta, c.gamma); // an empty store
        for (std::size_t k = 0; k < dt.size(); ++k)
            tof::tof_jorgensen_vondreele(dt[k], c.alfa, c.beta, c.gamma, c.eta, alone[k], &alone_d[k]);
        for (const bool in_order : {true, false}) {
            tof::lorentz_sides_ahead(static_cast<int>(dt.size()), dt.data(), c.alfa, c.beta, c.gamma);
            int differ = 0;
            for (std::size_t j = 0; j < dt.size(); ++j) {
                const std::size_t k = in_order ? j : (j * 17) % dt.size();
                float v = 0.0f;
                tof::tof_shape_derivatives d;
                tof::tof_jorgensen_vondreele(dt[k], c.alfa, c.beta, c.gamma, c.eta, v, &d);
                const bool same = same_bits(v, alone[k]) && same_bits(d.alfa, alone_d[k].alfa) &&
                                  same_bits(d.beta, alone_d[k].beta) && same_bits(d.dt, alone_d[k].dt) &&
                                  same_bits(d.gamma, alone_d[k].gamma) && same_bits(d.eta, alone_d[k].eta);
                if (!same && ++differ <= 3) ADD_FAILURE() << "dt " << dt[k] << ": " << v << " against " << alone[k];
            }
            EXPECT_EQ(differ, 0) << (in_order ? "in order" : "out of order") << ", alfa " << c.alfa;
        }
        EXPECT_GT(alone[35], 0.0f);
    }
}
