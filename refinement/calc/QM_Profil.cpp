// qm_profil: peak shapes, Pearson VII constants, asymmetry functions, split
// shape derivatives and the derivative distribution of profiles 7 and 12.
#include "calc/QM_Profil.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "profiles/KRSL_PowderProfiles_TOF.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "model/QM_Prfx.h"
#include "peaks/QM_Voigt.h"

namespace qm_profil {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace mg = krsl_math_general;
namespace pvoigt = pseudo_voigt_mod;

constexpr int n_nodes = 52;

// The digamma function psi(x) = d ln Gamma(x) / dx for x > 0: the recurrence
// psi(x) = psi(x + 1) - 1/x up to x >= 10, then the asymptotic series
// (Abramowitz and Stegun 6.3.18).
double digamma(double x) {
    double r = 0.0;
    while (x < 10.0) {
        r -= 1.0 / x;
        x += 1.0;
    }
    const double f = 1.0 / (x * x);
    return r + std::log(x) - 0.5 / x -
           f * (1.0 / 12.0 - f * (1.0 / 120.0 - f * (1.0 / 252.0 - f * (1.0 / 240.0 - f * (1.0 / 132.0)))));
}

struct ratio_table {
    ktr::named_fixed_array1<float, 1, n_nodes, "rgd"> r;
    ktr::named_fixed_array1<float, 1, n_nodes, "dgd"> d;
};

// Gamma(m)/Gamma(m - 1/2) and its derivative R (psi(m) - psi(m - 1/2)) at the nodes.
const ratio_table& table() {
    static const ratio_table t = [] {
        ratio_table v;
        for (int i = 1; i <= n_nodes; ++i) {
            const double m = 0.6 + 0.02 * (i - 1);
            const double r = std::exp(std::lgamma(m) - std::lgamma(m - 0.5));
            v.r(i) = static_cast<float>(r);
            v.d(i) = static_cast<float>(r * (digamma(m) - digamma(m - 0.5)));
        }
        return v;
    }();
    return t;
}

// Split pseudo-Voigt of profile 4: the pseudo-Voigt of unit width and its
// negative x-derivative at xp, x and xm.
struct split_points {
    float xp, x0, xm, tp, tm;
};
split_points split_abscissae() {
    const float h = prfx::tl1;
    const float t = prfx::delta / h, e = prfx::dd / h;
    return {(t + e) * (t + e), t * t, (t - e) * (t - e), t + e, t - e};
}

[[noreturn]] void illegal_profile() {
    qi::stop_cond(" Illegal profile Function request", 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

float numerical_shape(float pos) {
    int i = 1;
    float f = 0.0f;
    if (qp::nupr >= 2) {
        i = mg::locate_r(ktr::cvec_view<float>(qp::anpr), qp::nupr, pos);
        // At or beyond the last measured position the last shape is used
        // alone; below the first the first two shapes extrapolate (f < 0).
        if (i >= qp::nupr) i = qp::nupr;
        else f = (pos - qp::anpr(i)) / (qp::anpr(i + 1) - qp::anpr(i));
    }
    const float t = prfx::delta / prfx::tl1;
    const int np = qp::np8;
    if (np < 2) return 0.0f;
    const int k = mg::locate_r(ktr::cvec_view<float>(qp::x_8), np, t);
    if (k >= np) return 0.0f;
    const auto node_value = [&](int j) {
        if (f == 0.0f || i >= qp::nupr) return qp::p_8(j, i);
        return f * qp::p_8(j, i + 1) + (1.0f - f) * qp::p_8(j, i);
    };
    const float p1 = node_value(k), p2 = node_value(k + 1);
    const float s = (p2 - p1) / (qp::x_8(k + 1) - qp::x_8(k));
    const float v = p1 + s * (t - qp::x_8(k));
    if (std::fabs(t) > 1.0e-5f && v > 1.0e-5f) prfx::prfder = -0.5f * s / (t * v);
    return v / prfx::tl1;
}

} // namespace

float rgd(int i) { return table().r(i); }
float dgd(int i) { return table().d(i); }

float profil(int n, int npr, float x, float pos) {
    prfx::prfder = 0.0f;
    const int iph = prfx::iph;
    const float h = prfx::tl1;
    switch (npr) {
    case 0:
        prfx::prfder = pvoigt::four_ln2;
        return pvoigt::gauss_norm * pvoigt::gauss_peak(x) / h;
    case 1: {
        const float u = 1.0f + 4.0f * x;
        prfx::prfder = 4.0f / u;
        return pvoigt::lorentz_norm / u / h;
    }
    case 2: {
        const float u = 1.0f + 1.6568543f * x;
        prfx::prfder = 3.3137085f / u;
        return 0.81944966f / (u * u) / h;
    }
    case 3: {
        const float u = 1.0f + 2.3496041f * x;
        const float r = 1.0f / std::sqrt(u);
        prfx::prfder = 3.5244062f / u;
        return 0.76642096f * r * r * r / h;
    }
    case 4: {
        const float eta = qp::etm1(iph, n);
        const split_points p = split_abscissae();
        const float cm = 1.0f - prfx::ci - prfx::cd;
        const float v = prfx::ci * pvoigt::pv_w1(eta, p.xp) + cm * pvoigt::pv_w1(eta, p.x0) +
                        prfx::cd * pvoigt::pv_w1(eta, p.xm);
        if (v > 1.0e-5f)
            prfx::prfder = (prfx::ci * pvoigt::dpv_x(eta, p.xp) + cm * pvoigt::dpv_x(eta, p.x0) +
                            prfx::cd * pvoigt::dpv_x(eta, p.xm)) / v;
        return v / h;
    }
    case -4: {
        const split_points p = split_abscissae();
        const float v = prfx::ci * pvoigt::pv_w1(0.0f, p.xp) + (1.0f - prfx::ci) * pvoigt::pv_w1(0.0f, p.xm);
        if (v > 1.0e-5f)
            prfx::prfder = (prfx::ci * pvoigt::dpv_x(0.0f, p.xp) + (1.0f - prfx::ci) * pvoigt::dpv_x(0.0f, p.xm)) / v;
        return v / h;
    }
    case 5: {
        float v = 0.0f, dx = 0.0f, de = 0.0f;
        pvoigt::pv_w1_derivs(qp::etm1(iph, n), x, v, dx, de);
        if (v > 0.0f) prfx::prfder = dx / v;
        return v / h;
    }
    case 6: {
        const float m = qp::etm1(iph, n);
        const float u = 1.0f + qp::tf9(iph, n) * x; // tf9 = 4 (2^(1/m) - 1), set by prsvii
        prfx::prfder = qp::tf6(iph, n) / u;
        return qp::cc4(iph, n) / std::pow(u, m) / h;
    }
    case 7:
    case 12: {
        if (!krsl_powderprofiles_finger::init_profval) krsl_powderprofiles_finger::init_prof_val();
        float value = 0.0f;
        krsl_powderprofiles_finger::prof_val(qp::etm1(iph, n), h, prfx::s_l, prfx::d_l, prfx::twotheta, prfx::twoth0,
                                             prfx::dprdt, prfx::dprdg, prfx::dprde, prfx::dprds, prfx::dprdd, value,
                                             prfx::use_asym, prfx::use_hps);
        return value;
    }
    case 8:
        return numerical_shape(pos);
    case 9:
    case 10:
    case 14: {
        float value = 0.0f;
        krsl_powderprofiles_tof::tof_jorgensen_vondreele(prfx::delta, prfx::tof_alfa, prfx::tof_beta, prfx::tof_gamma,
                                                         prfx::tof_eta, value);
        return value;
    }
    case 13: {
        float value = 0.0f;
        krsl_powderprofiles_tof::tof_carpenter(prfx::delta, prfx::dspacing, prfx::tof_alfa, prfx::tof_beta,
                                               prfx::tof_gamma, prfx::tof_eta, prfx::kappa, qp::glb(9, n), value);
        return value;
    }
    case 11: {
        const float eta = prfx::delta <= 0.0f ? qp::etm1(iph, n) : qp::etm2(iph, n);
        const float g = pvoigt::gauss_peak(x);
        const float u = 1.0f + 4.0f * x;
        const float v = eta / u + (1.0f - eta) * g;
        const float w = 0.25f * ((1.0126586f * qp::etm1(iph, n) + 2.128934f) * prfx::tl1 +
                                 (1.0126586f * qp::etm2(iph, n) + 2.128934f) * prfx::tl2);
        if (std::fabs(v) > 1.0e-6f) prfx::prfder = (4.0f * eta / (u * u) + (1.0f - eta) * pvoigt::four_ln2 * g) / v;
        return v / w;
    }
    default:
        illegal_profile();
    }
}

void fabzp(float z, float& fa, float& fb) {
    fa = 2.0f * z * std::exp(-z * z);
    fb = fa * (4.0f * z * z - 3.0f);
}

void prsvii(int n) {
    const int iph = prfx::iph;
    const float m = qp::etm1(iph, n);
    if (!(m >= 0.6f)) {
        // Each member of the point loop's team that meets such a reflection
        // comes here before the stop ends the run: the listing takes the
        // line of the first alone, once, as a run on one thread writes it.
        static std::atomic<bool> listed{false};
        if (!listed.exchange(true))
            ktr::write_fmt(7, "(/,/,a,f6.2,/)", " => Unacceptable M value in calculating Pearson VII Function", m);
        // The stop names the phase and its shape values (not the reflection,
        // which the threads of a cycle may meet in another order): most
        // often the Shape1 of a pseudo-Voigt (an eta of 0 to 1) kept when
        // the function was changed to 6.
        const int line = qi::value_line(qp::par(iph, 17, n));
        const std::string where =
            line > 0 ? ktr::format("(a,i0,a)", " on line ", line, " of " + ktr::trim(qi::filenam) + ".pcr") : "";
        const auto value = [&](int k) {
            return ktr::trim(ktr::adjustl(ktr::format("(f14.4)", qp::par(iph, k, n))));
        };
        qi::stop_cond(ktr::format("(a,i0,a,i0,a)",
                                  " Pearson VII M-value unacceptable! The exponent m = Shape1 + 100 X / 2theta + "
                                  "10000 Y / 2theta^2 of phase ",
                                  iph, " in pattern ", n, " is below 0.6 at a reflection (Shape1 = ") +
                          value(17) + where + ", X = " + value(15) + ", Y = " + value(16) +
                          "): the Shape1 of the Pearson VII (Npr 6) is its exponent m, at least 0.6, not the eta of a "
                          "pseudo-Voigt",
                      1);
        return;
    }
    const int k = static_cast<int>(m - 0.6f);
    const float mr = m - static_cast<float>(k);
    const int i = std::min(static_cast<int>((mr - 0.6f) / 0.02f + 1.0001f), n_nodes - 1);
    const float mi = 0.6f + 0.02f * static_cast<float>(i - 1);
    const float fr = (mr - mi) / 0.02f;
    float r = rgd(i) + fr * (rgd(i + 1) - rgd(i));
    float d = dgd(i) + fr * (dgd(i + 1) - dgd(i));
    for (int j = 0; j < k; ++j) {
        const float mp = mr + static_cast<float>(j);
        const float q = mp - 0.5f;
        const float rn = r * mp / q;
        d = d * mp / q - 0.5f * r / (q * q);
        r = rn;
    }
    const float b = std::exp2(1.0f / m);
    const float c2 = b - 1.0f;
    const float c = std::sqrt(c2);
    qp::tf1(iph, n) = c;
    qp::tf2(iph, n) = 0.6931472f * b / (2.0f * c2);
    qp::cc4(iph, n) = 2.0f * r * c / 1.7724538f;
    qp::tf4(iph, n) = pvoigt::four_ln2 * b / m;
    qp::tf6(iph, n) = 4.0f * m * c2;
    qp::tf8(iph, n) = d / r - qp::tf2(iph, n) / (m * m);
    qp::tf9(iph, n) = 4.0f * c2;
}

void dpr4(int n, int k, float& out) {
    const float eta = qp::etm1(prfx::iph, n);
    const split_points p = split_abscissae();
    switch (k) {
    case 1:
        out = prfx::ci * pvoigt::dpv_e(p.xp) + (1.0f - prfx::ci - prfx::cd) * pvoigt::dpv_e(p.x0) +
              prfx::cd * pvoigt::dpv_e(p.xm);
        break;
    case 2: out = pvoigt::pv_w1(eta, p.xp) - pvoigt::pv_w1(eta, p.x0); break;
    case 3: out = pvoigt::pv_w1(eta, p.xm) - pvoigt::pv_w1(eta, p.x0); break;
    case 4:
        out = (-prfx::ci * p.tp * pvoigt::dpv_x(eta, p.xp) + prfx::cd * p.tm * pvoigt::dpv_x(eta, p.xm)) * 2.0f /
              prfx::tl1;
        break;
    default: break;
    }
}

void dprm4(int n, int k, float& out) {
    (void)n;
    const split_points p = split_abscissae();
    switch (k) {
    case 2: out = pvoigt::pv_w1(0.0f, p.xp) - pvoigt::pv_w1(0.0f, p.xm); break;
    case 4:
        out = (-prfx::ci * p.tp * pvoigt::dpv_x(0.0f, p.xp) + (1.0f - prfx::ci) * p.tm * pvoigt::dpv_x(0.0f, p.xm)) *
              2.0f / prfx::tl1;
        break;
    default: break;
    }
}

namespace {

// The factors F(k), k = 1 .. maxs, of one point: 1 for a parameter that acts
// through the intensity; a rule sets the factor of the parameter number of
// a slot (a later rule overrides an earlier one).
// The empirical asymmetry factor a = 1 - A(u), u = delta / H, moves with
// the position and the width through u: d ln a / d(position) = A'(u) / (a H)
// and d ln a / dH = A'(u) u / (a H), A' from fa' = 2 (1 - 2 u^2) exp(-u^2)
// and fb' = fa' (4 u^2 - 3) + 8 u fa.  A factor held at its floor (or no
// asymmetry) has no derivative.
void asymmetry_slopes(int n, int irc, float fa, float asym, float& per_position, float& per_width) {
    per_position = per_width = 0.0f;
    if (!prfx::use_asym || asym <= 1.0e-4f) return;
    const int iph = prfx::iph;
    const float hh = prfx::tl1;
    const float u = prfx::delta / hh;
    const float fa1 = 2.0f * (1.0f - 2.0f * u * u) * std::exp(-u * u);
    const float fb1 = fa1 * (4.0f * u * u - 3.0f) + 8.0f * u * fa;
    // Only the terms with a coefficient (a zero coefficient leaves out its
    // 1/tan, which need not be finite).
    const float p1 = qp::par(iph, 14, n), p2 = qp::par(iph, 35, n), p3 = qp::par(iph, 36, n),
                p4 = qp::par(iph, 37, n);
    float da = 0.0f;
    if (p1 != 0.0f || p2 != 0.0f) da += (p1 * fa1 + p2 * fb1) / qp::tann(irc);
    if (p3 != 0.0f || p4 != 0.0f) da += (p3 * fa1 + p4 * fb1) / qp::tann2(irc);
    per_position = da / (asym * hh);
    per_width = da * u / (asym * hh);
}

// The rules of the distribution give every parameter number a class of
// factor (which factor of the point it takes); a later rule overrides an
// earlier one, and a number no rule names takes the intensity class (1).
// The same rules serve the table of one reflection (once per cycle in the
// engine) and the per-call table of the routines below.
class class_table {
public:
    class_table(const factor_context& c, std::vector<std::uint8_t>& t) : c_(c), t_(t) {
        t_.assign(static_cast<std::size_t>(std::max(qp::maxs, 0)) + 1, static_cast<std::uint8_t>(factor_class::one));
    }
    void number(int k, factor_class v) {
        if (k > 0 && k <= qp::maxs) t_[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v);
    }
    void phase(int j, factor_class v) { number(qp::lpar(c_.iph, j, c_.n), v); }
    void phases(int j1, int j2, factor_class v) {
        for (int j = j1; j <= j2; ++j) phase(j, v);
    }
    void pattern(int j, factor_class v) { number(qp::lglb(j, c_.n), v); }
    void vectors(factor_class v) {
        for (int i = 1; i <= std::abs(qp::nvk(c_.iph)); ++i)
            for (int k = 1; k <= 3; ++k) number(qp::lvk(c_.iph, i, k), v);
    }
    // The position class: pattern zero and displacements, wavelength, the
    // phase's own shifts, and the hkl shifts of a refined shift model.
    void position(factor_class v) {
        for (int j : {1, 2, 3, 9}) pattern(j, v);
        phases(95, 97, v);
        if (qp::ishif(c_.iph) != 0) {
            phases(38, 40, v);
            phases(64, 84, v);
        }
    }
    // S/L and D/L act on the shape alone; the empirical terms through fa, fb.
    void asymmetry() {
        if (!c_.use_asym) return;
        phase(41, factor_class::asym_sl);
        phase(42, factor_class::asym_dl);
        phase(14, factor_class::asym_fa);
        phase(36, factor_class::asym_fa);
        phase(35, factor_class::asym_fb);
        phase(37, factor_class::asym_fb);
    }
    // The own block of a special reflection (ispec .. ispec + 4): its squared
    // Gaussian width gets the width class, its shift the position class; its
    // Lorentzian and tan^2 terms (ispec + 1, + 3, + 4) get 0 unless the
    // caller sets them after (they enter only the widths of profile 7).
    void special(factor_class width) {
        const int b = c_.ispec;
        if (b == 0) return;
        phase(b, width);
        phase(b + 2, factor_class::position);
        phase(b + 1, factor_class::zero);
        phase(b + 3, factor_class::zero);
        phase(b + 4, factor_class::zero);
    }

private:
    const factor_context& c_;
    std::vector<std::uint8_t>& t_;
};

void rules_pr12(class_table& f) {
    using fc = factor_class;
    for (int j : {3, 4, 5, 34, 43, 44, 45}) f.phase(j, fc::width);
    f.phases(18, 32, fc::width);
    // The metric and propagation-vector entries of the store are twice the
    // position derivative: half the position factor.
    f.phases(6, 11, fc::half_position);
    f.vectors(fc::half_position);
    for (int j : {17, 15, 33}) f.phase(j, fc::mixing);
    f.position(fc::position);
    // The own parameters of a special reflection: its squared Gaussian
    // width and its shift; the Lorentzian and tan^2 terms of the block enter
    // only the Thompson-Cox-Hastings widths of profile 7.
    f.special(fc::width);
    f.asymmetry();
}

void rules_pr7(class_table& f, const factor_context& c) {
    using fc = factor_class;
    f.phases(3, 5, fc::width);
    f.phases(18, 32, fc::strain7);
    for (int j : {34, 43, 44, 45}) f.phase(j, fc::width);
    f.phase(15, fc::lorentz_tan);
    f.phase(16, fc::lorentz);
    if (!c.nomicro) f.phases(51, 59, fc::lorentz);
    f.phases(6, 11, fc::half_position); // the store holds twice the position derivative
    f.vectors(fc::half_position);
    f.phase(33, fc::xi7);
    f.position(fc::position);
    if (c.ispec != 0) {
        f.phase(c.ispec, fc::width);
        f.phase(c.ispec + 3, fc::width);
        f.phase(c.ispec + 1, fc::lorentz);
        f.phase(c.ispec + 4, fc::lorentz);
        f.phase(c.ispec + 2, fc::position);
    }
    f.asymmetry();
}

void rules_prof(class_table& f, const factor_context& c) {
    using fc = factor_class;
    const int npr = c.npr;
    fc gauss = fc::width; // the class of a term of the Gaussian width HG^2
    if (npr == 11) {
        // U V W of the Gaussian width (3 to 5, or 43 to 45 for a
        // second-wavelength reflection with its own) belong to the left
        // half; 46 to 48 are the right half's.
        f.phases(3, 5, fc::width);
        f.phases(43, 45, fc::width);
        f.phases(46, 48, fc::width_right);
        f.phases(18, 32, fc::width_both); // strain and size enter both halves
        f.phase(34, fc::width_both);
        f.phase(41, c.low_angle ? fc::width : fc::zero);
        f.phase(42, !c.low_angle ? fc::width_right : fc::zero);
        for (int j : {17, 15, 33}) f.phase(j, fc::mixing);
        for (int j : {49, 50}) f.phase(j, fc::mixing_right);
    } else {
        for (int j : {3, 4, 5, 34, 43, 44, 45}) f.phase(j, fc::width);
        f.phases(18, 32, fc::width);
    }
    f.position(fc::position);
    f.phases(6, 11, fc::half_position);
    f.vectors(fc::half_position);
    if (c.use_asym) {
        f.phase(14, fc::asym_fa);
        f.phase(36, fc::asym_fa);
        f.phase(35, fc::asym_fb);
        f.phase(37, fc::asym_fb);
    }
    if (npr != 5 && npr != 11) f.phase(33, fc::zero); // the H term of eta is a mixing term of 5 and 11 only
    switch (npr) {
    case 5:
        for (int j : {17, 15, 33}) f.phase(j, fc::mixing);
        break;
    case 6:
        for (int j : {17, 15, 16}) f.phase(j, fc::mixing);
        break;
    case 4:
        f.phase(17, fc::split_eta);
        f.phase(15, fc::split_ci);
        f.phase(16, fc::split_cd);
        f.phase(42, fc::split_cd_tan);
        f.phase(41, fc::split_dd);
        break;
    case -4:
        f.phase(15, fc::split_ci);
        f.phase(41, fc::split_dd);
        break;
    default: break;
    }
    // The own parameters of a special reflection: its Gaussian term b is a
    // width of HG^2 (the left half of profile 11), b + 2 a position; the
    // tan^2 term b + 3 and the Lorentzian terms b + 1, b + 4 enter only
    // profile 7, so they do not move these shapes.
    f.special(gauss);
}

// The time-of-flight shapes: every width parameter by the Gaussian variance
// or the Lorentzian FWHM it enters, the positions, the cell and the bank
// angle by all they move, the rise and decay
// rates by the terms each shape has, kappa of the Ikeda-Carpenter shape; the
// hkl shifts of a shift model are positions (over alphaQ and betaQ, which
// share their slots 38 and 39).
void rules_tof(class_table& f, const factor_context& c) {
    using fc = factor_class;
    const int npr = c.npr;
    for (int j : {3, 4, 5, 15, 16, 34}) f.phase(j, fc::tof_var);
    f.phases(18, 32, fc::tof_strain);
    f.phase(33, fc::tof_xi);
    f.phases(46, 59, fc::tof_lor);
    for (int j : {1, 2, 3, 4}) f.pattern(j, fc::tof_pos);
    f.pattern(9, fc::tof_bank);
    f.phases(6, 11, fc::tof_cell);
    f.vectors(fc::tof_cell);
    if (npr == 9 || npr == 14) {
        for (int j : {14, 36, 38}) f.phase(j, fc::tof_alpha);
        for (int j : {35, 37, 39}) f.phase(j, fc::tof_beta);
    } else if (npr == 13) {
        for (int j : {14, 36}) f.phase(j, fc::tof_alpha);
        f.phase(35, fc::tof_beta);
        f.phase(37, fc::tof_kappa);
    } else if (npr == 10) {
        for (int j : {14, 36, 60, 62}) f.phase(j, fc::tof_alpha);
        for (int j : {35, 37, 61, 63}) f.phase(j, fc::tof_beta);
        for (int j : {5, 6}) f.pattern(j, fc::tof_pos);
        f.pattern(7, fc::tof_xcross);
        f.pattern(8, fc::tof_wcross);
    }
    if (qp::ishif(c.iph) != 0) {
        f.phases(38, 40, fc::tof_pos);
        f.phases(64, 84, fc::tof_pos);
    }
    if (c.ispec != 0) {
        f.phase(c.ispec, fc::tof_var);
        f.phase(c.ispec + 1, fc::tof_lor);
        f.phase(c.ispec + 2, fc::tof_pos);
        f.phase(c.ispec + 3, fc::tof_alpha);
        f.phase(c.ispec + 4, fc::tof_beta);
    }
}

// deriv(k) += dersto(irc, k) d F(k) over every refined parameter.
void apply_dense(int irc, float d, const std::vector<std::uint8_t>& table, const float* v) {
    for (int k = 1; k <= qp::maxs; ++k)
        qp::deriv(k) += qp::dersto(irc, k) * d * v[table[static_cast<std::size_t>(k)]];
}

// The table of one call of the public routines (the engine keeps one per
// reflection for the cycle).
std::vector<std::uint8_t>& scratch_table() {
    thread_local std::vector<std::uint8_t> t;
    return t;
}

} // namespace

void factor_classes(const factor_context& c, std::vector<std::uint8_t>& table) {
    class_table f(c, table);
    if (c.unit == 1) rules_tof(f, c);
    else if (c.npr == 7) rules_pr7(f, c);
    else if (c.npr == 12) rules_pr12(f);
    else rules_prof(f, c);
}

namespace {
// The classes of the asymmetry of profiles 7 and 12: S/L and D/L act on the
// shape alone, the empirical terms through fa and fb.
void axial_asymmetry_values(float omega, float fa, float fb, float asym, float* v) {
    if (!prfx::use_asym) return;
    using fc = factor_class;
    v[int(fc::asym_sl)] = prfx::dprds / omega;
    v[int(fc::asym_dl)] = prfx::dprdd / omega;
    v[int(fc::asym_fa)] = fa / asym;
    v[int(fc::asym_fb)] = fb / asym;
}
} // namespace

bool factor_values_pr12(int n, int irc, float omega, float fa, float fb, float asym, float* v) {
    const float oa = omega * asym;
    if (oa <= 1.0e-10f) return false; // every factor 0
    const float h = prfx::tl1;
    float dz_asym = 0.0f, dh_asym = 0.0f;
    asymmetry_slopes(n, irc, fa, asym, dz_asym, dh_asym);
    // d ln(shape a) / d term: the shape's derivative over the shape value,
    // plus the asymmetry factor's own slope.
    const float fw = 0.5f * (prfx::dprdg / omega + dh_asym) / h;
    const float fe = prfx::dprde / omega;
    const float fp = prfx::dprdt / omega + dz_asym;
    using fc = factor_class;
    v[int(fc::one)] = 1.0f;
    v[int(fc::zero)] = 0.0f;
    v[int(fc::width)] = fw;
    v[int(fc::half_position)] = 0.5f * fp;
    v[int(fc::mixing)] = fe;
    v[int(fc::position)] = fp;
    axial_asymmetry_values(omega, fa, fb, asym, v);
    return true;
}

bool factor_values_pr7(int n, int ir, int irc, float omega, float fa, float fb, float asym, float* v) {
    const float oa = omega * asym;
    if (oa <= 1.0e-6f) return false; // every factor 0
    const int iph = prfx::iph;
    const float hg = qp::halfg(ir, n), hl = qp::halfl(ir, n);
    float dh_dhg = 0.0f, dh_dhl = 0.0f, de_dhg = 0.0f, de_dhl = 0.0f;
    pvoigt::dtch(hg, hl, prfx::tl1, dh_dhg, dh_dhl, de_dhg, de_dhl);
    float dz_asym = 0.0f, dh_asym = 0.0f;
    asymmetry_slopes(n, irc, fa, asym, dz_asym, dh_asym);
    const float per_h = prfx::dprdg + omega * dh_asym; // d(shape a) / dH, over a
    float dg = hg > 0.0f ? (de_dhg * prfx::dprde + dh_dhg * per_h) / hg : 0.0f;
    float dl = de_dhl * prfx::dprde + dh_dhl * per_h;
    const float hs = qp::hss(irc);
    float dls = hs > 0.0f ? dl / hs : 0.0f;
    dg /= omega;
    dl /= omega;
    dls /= omega;
    const float xi = qp::par(iph, 33, n);
    const float tn = qp::tann(irc);
    const float ft = prfx::dprdt / omega + dz_asym;
    using fc = factor_class;
    v[int(fc::one)] = 1.0f;
    v[int(fc::zero)] = 0.0f;
    v[int(fc::width)] = 0.5f * dg;
    v[int(fc::strain7)] = xi * dls + (1.0f - xi) * (1.0f - xi) * dg * tn;
    v[int(fc::lorentz_tan)] = dl * tn;
    v[int(fc::lorentz)] = dl;
    v[int(fc::half_position)] = 0.5f * ft;
    v[int(fc::xi7)] = (xi - 1.0f) * hs * dg * tn + dl;
    v[int(fc::position)] = ft;
    axial_asymmetry_values(omega, fa, fb, asym, v);
    return true;
}

bool factor_values_prof(int n, int npr, int irc, float omega, float x2, float hs, float asym, float fa, float fb,
                        float* v) {
    const int iph = prfx::iph;
    const float p = prfx::prfder;
    const float hs2 = hs * hs;
    const float delta = prfx::delta;
    using fc = factor_class;
    v[int(fc::one)] = 1.0f;
    v[int(fc::zero)] = 0.0f;
    // Width: d ln(shape) / d(width^2) at fixed position.
    float g = (2.0f * p * x2 - 1.0f) / (2.0f * hs2);
    // Position: d ln(shape) / d(position).
    float z = p * 2.0f * delta / hs2;
    if (std::abs(npr) == 4) {
        // The split shapes: each component sits at its own distance from the
        // point, so the factors sum the components' derivatives.
        const split_points sp = split_abscissae();
        const float eta = npr == 4 ? qp::etm1(iph, n) : 0.0f;
        const float wp = prfx::ci, w0 = npr == 4 ? 1.0f - prfx::ci - prfx::cd : 0.0f,
                    wm = npr == 4 ? prfx::cd : 1.0f - prfx::ci;
        const float vv = wp * pvoigt::pv_w1(eta, sp.xp) + w0 * pvoigt::pv_w1(eta, sp.x0) + wm * pvoigt::pv_w1(eta, sp.xm);
        g = -1.0f / (2.0f * hs2);
        z = 0.0f;
        if (vv > 1.0e-5f) {
            const float dp = wp * pvoigt::dpv_x(eta, sp.xp), d0 = w0 * pvoigt::dpv_x(eta, sp.x0),
                        dm = wm * pvoigt::dpv_x(eta, sp.xm);
            g = (2.0f * (dp * sp.xp + d0 * sp.x0 + dm * sp.xm) / vv - 1.0f) / (2.0f * hs2);
            z = 2.0f * (dp * sp.tp + d0 * (delta / hs) + dm * sp.tm) / (vv * hs);
        }
    }
    float dz_asym = 0.0f, dh_asym = 0.0f;
    asymmetry_slopes(n, irc, fa, asym, dz_asym, dh_asym);
    z += dz_asym;
    const float g_asym = dh_asym / (2.0f * prfx::tl1); // per H^2
    if (npr == 11) {
        // Split pseudo-Voigt: each half has its own width and mixing, and both
        // enter the normalisation W; a parameter of the other half acts
        // through W alone.
        const bool right = delta > 0.0f;
        const float e1 = qp::etm1(iph, n), e2 = qp::etm2(iph, n);
        const float hl = prfx::tl1, hr = prfx::tl2;
        const float w = 0.25f * ((1.0126586f * e1 + 2.128934f) * hl + (1.0126586f * e2 + 2.128934f) * hr);
        const float eta = right ? e2 : e1;
        const float eta_o = right ? e1 : e2;
        const float h_o = right ? hl : hr;
        g = (2.0f * p * x2 - 0.25f * hs * (1.0126586f * eta + 2.128934f) / w) / (2.0f * hs2);
        const float g_o = -0.25f * (1.0126586f * eta_o + 2.128934f) / (2.0f * h_o * w);
        const float g_left = (right ? g_o : g) + g_asym, g_right = right ? g : g_o;
        v[int(fc::width)] = g_left;
        v[int(fc::width_right)] = g_right;
        v[int(fc::width_both)] = g_left + g_right;
        // Mixing: d ln(shape) / d eta of the own half, -0.2531646 H / W of the other.
        const float en = pvoigt::dpv_enn(x2);
        const float e_own = omega > 0.0f ? (en / omega - 0.2531646f * hs) / w : 0.0f;
        const float e_other = -0.2531646f * h_o / w;
        v[int(fc::mixing)] = right ? e_other : e_own;
        v[int(fc::mixing_right)] = right ? e_own : e_other;
    } else {
        g += g_asym;
        v[int(fc::width)] = g;
    }
    v[int(fc::position)] = z;
    v[int(fc::half_position)] = 0.5f * z;
    if (prfx::use_asym) {
        v[int(fc::asym_fa)] = fa / asym;
        v[int(fc::asym_fb)] = fb / asym;
    }
    const float h = prfx::tl1;
    switch (npr) {
    case 5: v[int(fc::mixing)] = omega > 0.0f ? pvoigt::dpv_e(x2) / (h * omega) : 0.0f; break;
    case 6: {
        const float u = 1.0f + qp::tf9(iph, n) * x2;
        v[int(fc::mixing)] = qp::tf8(iph, n) - std::log(u) + qp::tf4(iph, n) * x2 / u;
        break;
    }
    case 4:
    case -4: {
        const float oh = omega * h;
        auto shape_derivative = [&](int k) {
            float out = 0.0f;
            if (npr == 4) dpr4(n, k, out);
            else dprm4(n, k, out);
            return oh > 0.0f ? out / oh : 0.0f;
        };
        const float t = qp::tann(irc);
        if (npr == 4) {
            v[int(fc::split_eta)] = shape_derivative(1);
            v[int(fc::split_ci)] = shape_derivative(2);
            v[int(fc::split_cd)] = shape_derivative(3);
            v[int(fc::split_cd_tan)] = shape_derivative(3) * t;
        } else {
            v[int(fc::split_ci)] = shape_derivative(2);
        }
        v[int(fc::split_dd)] = shape_derivative(4) * 57.29578f * t;
        break;
    }
    default: break;
    }
    return true;
}

namespace {
factor_context call_context(int n, int npr, int ispec, bool nomicro) {
    factor_context c;
    c.n = n;
    c.iph = prfx::iph;
    c.npr = npr;
    c.ispec = ispec;
    c.use_asym = prfx::use_asym;
    c.low_angle = prfx::twoth0 <= 90.0f;
    c.nomicro = nomicro;
    return c;
}
} // namespace

void deriv_pr12(int n, int irc, int ispec, float d, float omega, float fa, float fb, float asym) {
    float v[n_factor_classes] = {};
    if (!factor_values_pr12(n, irc, omega, fa, fb, asym, v)) return;
    auto& t = scratch_table();
    factor_classes(call_context(n, 12, ispec, true), t);
    apply_dense(irc, d, t, v);
}

void deriv_pr7(int n, int ir, int irc, int ispec, float d, float omega, float fa, float fb, float asym,
               bool nomicro) {
    float v[n_factor_classes] = {};
    if (!factor_values_pr7(n, ir, irc, omega, fa, fb, asym, v)) return;
    auto& t = scratch_table();
    factor_classes(call_context(n, 7, ispec, nomicro), t);
    apply_dense(irc, d, t, v);
}

void deriv_prof(int n, int npr, int irc, int ispec, float d, float omega, float x2, float hs, float asym, float fa,
                float fb) {
    float v[n_factor_classes] = {};
    factor_values_prof(n, npr, irc, omega, x2, hs, asym, fa, fb, v);
    auto& t = scratch_table();
    factor_classes(call_context(n, npr, ispec, true), t);
    apply_dense(irc, d, t, v);
}

} // namespace qm_profil
