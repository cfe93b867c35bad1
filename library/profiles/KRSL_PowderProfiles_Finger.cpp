// krsl_powderprofiles_finger: axial-divergence asymmetry of constant-
// wavelength powder peaks (Finger, Cox and Jephcoat), the Gauss-Legendre
// rules it integrates with, and the unit-area peak functions.
#include "profiles/KRSL_PowderProfiles_Finger.h"

#include <cmath>
#include <numbers>

namespace krsl_powderprofiles_finger {

namespace ktr = krsl_text_records;

namespace {

constexpr float deg_per_rad = 57.29578f;
constexpr float rad_per_deg = 0.017453293f;
constexpr float half_pi = 1.5707963f;

// The cached geometry of the last evaluation with asymmetry.
struct geometry_type {
    float c2 = 0.0f;          // cos(2theta0)
    float s = 0.0f, d = 0.0f; // S/L and D/L
    float apb = 0.0f;         // S + D
    float einfl = 0.0f;       // inflection angle (degrees)
    float emin = 0.0f;        // lowest angle (degrees)
    bool split = false;       // S and D formed from the sum and the difference
    bool hps = false;         // the use_hps it was computed for
    int first = 0, half = 0;  // nodes fstterm + 1 .. fstterm + half
};
thread_local geometry_type geo;

// P_n(x) and P_n'(x) by the three-term recurrence.
void legendre(int n, double x, double& p, double& dp) {
    double p0 = 1.0, p1 = x;
    for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    p = n == 0 ? 1.0 : p1;
    dp = n == 0 ? 0.0 : n * (x * p1 - p0) / (x * x - 1.0);
}

void compute_geometry(float asym1, float asym2, float twoth0, bool use_hps) {
    geometry_type g;
    g.c2 = static_cast<float>(std::cos(static_cast<double>(twoth0 * rad_per_deg)));
    g.hps = use_hps;
    g.split = use_hps || asym2 < 0.0002f;
    if (g.split) {
        g.s = (asym1 - asym2) * 0.5f;
        g.d = (asym1 + asym2) * 0.5f;
    } else {
        g.s = asym1;
        g.d = asym2;
    }
    g.apb = g.s + g.d;
    const float amb = g.s - g.d;
    const float a = std::sqrt(amb * amb + 1.0f) * g.c2;
    g.einfl = (std::abs(a) > 1.0f || std::abs(a) <= std::abs(g.c2)) ? twoth0 : std::acos(a) * deg_per_rad;
    const float b = g.c2 * std::sqrt(g.apb * g.apb + 1.0f);
    if (std::abs(g.s) <= 1.0e-6f || std::abs(g.d) <= 1.0e-6f || std::abs(amb) <= 0.0002f) g.einfl = twoth0;
    if (std::abs(b) <= 1.0f)
        g.emin = std::acos(b) * deg_per_rad;
    else
        g.emin = b > 0.0f ? 0.0f : 180.0f;
    // Above 90 degrees Emin lies above 2theta0: the order follows the width
    // of the range on either side.
    const int k = quadrature_order(std::abs(twoth0 - g.emin));
    g.first = fstterm(k) + 1;
    g.half = nterms(k) / 2;
    geo = g;
}

} // namespace

void gauss_legendre_half(int n, std::vector<double>& x, std::vector<double>& w) {
    x.clear();
    w.clear();
    const double pi = std::numbers::pi;
    // Roots i = 1 .. n/2 are the positive ones (descending in i); keep them ascending.
    for (int i = n / 2; i >= 1; --i) {
        double z = std::cos(pi * (i - 0.25) / (n + 0.5));
        double p = 0.0, dp = 1.0;
        for (int it = 0; it < 100; ++it) {
            legendre(n, z, p, dp);
            const double dz = p / dp;
            z -= dz;
            if (std::abs(dz) <= 1.0e-16 * std::abs(z)) break;
        }
        legendre(n, z, p, dp);
        x.push_back(z);
        w.push_back(2.0 / ((1.0 - z * z) * dp * dp));
    }
}

void init_prof_val() {
    xp(0) = 0.0f;
    wp(0) = 0.0f;
    std::vector<double> x, w;
    for (int k = 1; k <= n_orders; ++k) {
        gauss_legendre_half(nterms(k), x, w);
        for (std::size_t i = 0; i < x.size(); ++i) {
            const int at = fstterm(k) + 1 + static_cast<int>(i);
            xp(at) = static_cast<float>(x[i]);
            wp(at) = static_cast<float>(w[i]);
        }
    }
    init_profval = true;
}

int quadrature_order(float range_degrees) {
    const int need = static_cast<int>(1000.0f * range_degrees);
    for (int k = 1; k <= n_orders; ++k)
        if (nterms(k) >= need) return k;
    return n_orders;
}

void gaussian(float x, float x0, float gamma, float& dgdt, float& dgdg, float& value) {
    const float d = x - x0;
    if (std::abs(d) / gamma > 6.0f) {
        dgdt = dgdg = value = 0.0f;
        return;
    }
    const float t = 1.6651093f * d / gamma;
    const float c = t * t;
    value = 0.93943727f * std::exp(-c) / gamma;
    dgdg = (2.0f * c - 1.0f) * value / gamma;
    dgdt = 5.545178f * d * value / (gamma * gamma);
}

void lorentzian(float x, float x0, float gamma, float& dldt, float& dldg, float& value) {
    const float d = x - x0;
    const float s = gamma * gamma + 4.0f * d * d;
    value = 0.63661975f * gamma / s;
    dldt = 5.092958f * gamma * d / (s * s);
    dldg = 0.63661975f * (4.0f * d * d - gamma * gamma) / (s * s);
}

void psvoigtian(float x, float x0, float eta, float gamma, float& dprdt, float& dprdg, float& dprde, float& value) {
    float gt, gg, gv, lt, lg, lv;
    gaussian(x, x0, gamma, gt, gg, gv);
    lorentzian(x, x0, gamma, lt, lg, lv);
    value = eta * lv + (1.0f - eta) * gv;
    dprdt = eta * lt + (1.0f - eta) * gt;
    dprdg = eta * lg + (1.0f - eta) * gg;
    dprde = lv - gv;
}

float extra_int(float phi) {
    const float s = std::sin(phi);
    return (std::log(std::abs(s + 1.0f)) - std::log(std::abs(s - 1.0f))) * 0.25f;
}

float dfunc_int(float e, float t0) {
    if (std::abs(e - t0) < 1.0e-5f) return half_pi;
    const float s0 = std::sin(t0), se = std::sin(e);
    const float a1 = std::asin(std::min(1.0f, (se - s0 * s0) / std::abs((se - 1.0f) * s0)));
    const float a2 = std::asin(std::max(-1.0f, -(s0 * s0 + se) / std::abs((se + 1.0f) * s0)));
    return (a1 - a2) * 0.5f;
}

void prof_val(float eta, float gamma, float asym1, float asym2, float twoth, float twoth0, float& dprdt, float& dprdg,
              float& dprde, float& dprds, float& dprdd, float& value, bool use_asym, bool use_hps) {
    if (!use_asym || std::abs(twoth0 - 90.0f) < 0.4f) {
        psvoigtian(twoth, twoth0, eta, gamma, dprdt, dprdg, dprde, value);
        dprds = dprdd = 0.0f;
        return;
    }
    if (twoth0 != twoth0_prev || asym1 != asym1_prev || asym2 != asym2_prev || geo.half == 0 ||
        geo.hps != use_hps) {
        twoth0_prev = twoth0;
        asym1_prev = asym1;
        asym2_prev = asym2;
        compute_geometry(asym1, asym2, twoth0, use_hps);
    }
    const geometry_type& g = geo;
    const float half = (twoth0 - g.emin) * 0.5f, mid = (twoth0 + g.emin) * 0.5f;
    const double t0r = static_cast<double>(twoth0) * static_cast<double>(rad_per_deg);
    // sW, sP, sT, sG, sE: the weight and the weighted peak and its
    // derivatives; sS, sD: the peak weighted by the derivatives of the
    // weight by S and D; wS, wD: those derivatives alone.
    float sw = 0.0f, sp = 0.0f, st = 0.0f, sg = 0.0f, se = 0.0f, ss = 0.0f, sd = 0.0f, ws = 0.0f, wd = 0.0f;
    const float band = std::abs(g.einfl - g.emin);
    for (int n = g.first; n < g.first + g.half; ++n) {
        const float xn = xp.u(n), wn = wp.u(n);
        for (int side = 0; side < 2; ++side) {
            const float phi = side == 0 ? mid + xn * half : mid - xn * half;
            // 2theta0 - phi from the node itself: near 2theta0 the
            // difference of the two angles would cancel.
            const double off = static_cast<double>(half) * (side == 0 ? 1.0 - xn : 1.0 + xn) * rad_per_deg;
            const double phir = t0r - off;
            double cphi = std::cos(phir);
            if (std::abs(cphi) < 1.0e-15) cphi = 1.0e-15;
            // The weight falls off as 1/|cos phi| on both sides of 90 degrees.
            const float r = static_cast<float>(1.0 / std::abs(cphi));
            // cos^2 phi - cos^2 2theta0 = sin(2theta0 + phi) sin(2theta0 - phi),
            // free of cancellation up to 2theta0 itself.
            const double t = std::sin(t0r + phir) * std::sin(off);
            const float h = t > 0.0 ? static_cast<float>(std::abs(static_cast<double>(g.c2)) / std::sqrt(t)) : 0.0f;
            float weight, dws, dwd;
            if (std::abs(phi - g.emin) <= band) {
                weight = std::abs((g.apb * h - 1.0f) * r);
                dws = dwd = h * r;
            } else if (g.s <= g.d) {
                weight = 2.0f * g.s * h * r;
                dws = 2.0f * h * r;
                dwd = 0.0f;
            } else {
                weight = 2.0f * g.d * h * r;
                dws = 0.0f;
                dwd = 2.0f * h * r;
            }
            float p, dpdt, dpdg, dpde;
            psvoigtian(twoth, phi, eta, gamma, dpdt, dpdg, dpde, p);
            const float ww = weight * wn;
            sw += ww;
            sp += p * ww;
            st += dpdt * ww;
            sg += dpdg * ww;
            se += dpde * ww;
            ss += dws * wn * p;
            sd += dwd * wn * p;
            ws += dws * wn;
            wd += dwd * wn;
        }
    }
    float ds = 0.0f, dd = 0.0f;
    if (std::abs(sw) > 1.0e-6f) {
        value = sp / sw;
        dprdt = st / sw;
        dprdg = sg / sw;
        dprde = se / sw;
        // The value is the ratio of two quadrature sums; its derivatives by
        // S and D are those of the ratio.  (The end Emin moves with S + D,
        // but the weight vanishes there.)
        ds = (ss - value * ws) / sw;
        dd = (sd - value * wd) / sw;
    } else {
        value = dprdt = dprdg = dprde = 0.0f;
    }
    if (g.split) {
        dprds = (ds + dd) * 0.5f;
        dprdd = (dd - ds) * 0.5f;
    } else {
        dprds = ds;
        dprdd = dd;
    }
}

void calc_pseudo_voigt(ktr::cvec_view<float> points, ktr::vec_view<float> values, float twoth0, float eta,
                       float gamma, float asym1, float asym2) {
    const bool use_asym = std::abs(asym1) + std::abs(asym2) >= 1.0e-5f;
    const bool use_hps = std::abs(asym2) < 1.0e-5f;
    const long n = std::min(points.size(), values.size());
    for (long i = 1; i <= n; ++i) {
        float dt, dg, de, ds, dd, v;
        prof_val(eta, gamma, asym1, asym2, points(i), twoth0, dt, dg, de, ds, dd, v, use_asym, use_hps);
        values(i) = v;
    }
}

} // namespace krsl_powderprofiles_finger
