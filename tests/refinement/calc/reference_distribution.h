// The derivative distribution and the profile summation of constant
// wavelength as they were before the distribution by classes of factor and
// the window of each reflection (kept verbatim as the reference the engine is
// compared with, bit for bit): a dense vector of factors per point over every
// refined parameter, the cut-off tested after the shape constants of the
// reflection.  Reads and writes the same globals as the engine (qp::deriv,
// qp::yc, prfx).
#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/QM_Globals.h"
#include "model/QM_Prfx.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Profil.h"
#include "calc/QM_Profil_Background.h"
#include "peaks/QM_Voigt.h"
#include "reflections/QM_Reflections.h"

namespace reference_distribution {

namespace qp = quelmark_params;
namespace pvoigt = pseudo_voigt_mod;
namespace rmod = reflections_mod;

constexpr float deg = 57.295776f;
inline int slot_of(int ir) { return ir % qp::maxoverl + 1; }
inline int phase_of(int ir, int n) { return rmod::decode_irefs(qp::irefs(ir, n)).phase; }


// Split pseudo-Voigt of profile 4: the pseudo-Voigt of unit width and its
// negative x-derivative at xp, x and xm.
struct split_points {
    float xp, x0, xm, tp, tm;
};
inline split_points split_abscissae() {
    const float h = prfx::tl1;
    const float t = prfx::delta / h, e = prfx::dd / h;
    return {(t + e) * (t + e), t * t, (t - e) * (t - e), t + e, t - e};
}

// The factors F(k), k = 1 .. maxs, of one point: 1 for a parameter that acts
// through the intensity; a rule sets the factor of the parameter number of
// a slot (a later rule overrides an earlier one).
// The empirical asymmetry factor a = 1 - A(u), u = delta / H, moves with
// the position and the width through u: d ln a / d(position) = A'(u) / (a H)
// and d ln a / dH = A'(u) u / (a H), A' from fa' = 2 (1 - 2 u^2) exp(-u^2)
// and fb' = fa' (4 u^2 - 3) + 8 u fa.  A factor held at its floor (or no
// asymmetry) has no derivative.
inline void asymmetry_slopes(int n, int irc, float fa, float asym, float& per_position, float& per_width) {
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

class factors {
public:
    factors(int n, float start) : n_(n), iph_(prfx::iph) {
        static std::vector<float> store;
        store.assign(static_cast<std::size_t>(std::max(qp::maxs, 0)) + 1, start);
        f_ = &store;
    }
    void number(int k, float v) {
        if (k > 0 && k <= qp::maxs) (*f_)[static_cast<std::size_t>(k)] = v;
    }
    void phase(int j, float v) { number(qp::lpar(iph_, j, n_), v); }
    void phases(int j1, int j2, float v) {
        for (int j = j1; j <= j2; ++j) phase(j, v);
    }
    void pattern(int j, float v) { number(qp::lglb(j, n_), v); }
    void vectors(float v) {
        for (int i = 1; i <= std::abs(qp::nvk(iph_)); ++i)
            for (int c = 1; c <= 3; ++c) number(qp::lvk(iph_, i, c), v);
    }
    // The factor of the position: pattern zero and displacements, wavelength,
    // the phase's own shifts, and the hkl shifts of a refined shift model.
    void position(float v) {
        for (int j : {1, 2, 3, 9}) pattern(j, v);
        phases(95, 97, v);
        if (qp::ishif(iph_) != 0) {
            phases(38, 40, v);
            phases(64, 84, v);
        }
    }
    // omega: the shape value (S/L and D/L act on the shape alone).
    void asymmetry(float fa, float fb, float asym, float omega) {
        if (!prfx::use_asym) return;
        phase(41, prfx::dprds / omega);
        phase(42, prfx::dprdd / omega);
        phase(14, fa / asym);
        phase(36, fa / asym);
        phase(35, fb / asym);
        phase(37, fb / asym);
    }
    // The own block of a special reflection (ispec .. ispec + 4): its squared
    // Gaussian width gets the width factor, its shift the position factor;
    // its Lorentzian and tan^2 terms (ispec + 1, + 3, + 4) get 0 unless the
    // caller sets them after (they enter only the widths of profile 7).
    void special(int ispec, float width, float shift) {
        if (ispec == 0) return;
        phase(ispec, width);
        phase(ispec + 2, shift);
        phase(ispec + 1, 0.0f);
        phase(ispec + 3, 0.0f);
        phase(ispec + 4, 0.0f);
    }
    void apply(int irc, float d) {
        for (int k = 1; k <= qp::maxs; ++k) qp::deriv(k) += qp::dersto(irc, k) * d * (*f_)[static_cast<std::size_t>(k)];
    }

private:
    int n_, iph_;
    std::vector<float>* f_ = nullptr;
};


inline void deriv_pr12(int n, int irc, int ispec, float d, float omega, float fa, float fb, float asym) {
    const float oa = omega * asym;
    if (oa <= 1.0e-10f) return; // every factor 0
    factors f(n, 1.0f);
    const float h = prfx::tl1;
    float dz_asym = 0.0f, dh_asym = 0.0f;
    asymmetry_slopes(n, irc, fa, asym, dz_asym, dh_asym);
    // d ln(shape a) / d term: the shape's derivative over the shape value,
    // plus the asymmetry factor's own slope.
    const float fw = 0.5f * (prfx::dprdg / omega + dh_asym) / h;
    const float fe = prfx::dprde / omega;
    const float fp = prfx::dprdt / omega + dz_asym;
    for (int j : {3, 4, 5, 34, 43, 44, 45}) f.phase(j, fw);
    f.phases(18, 32, fw);
    // The metric and propagation-vector entries of the store are twice the
    // position derivative: half the position factor.
    f.phases(6, 11, 0.5f * fp);
    f.vectors(0.5f * fp);
    for (int j : {17, 15, 33}) f.phase(j, fe);
    f.position(fp);
    // The own parameters of a special reflection: its squared Gaussian
    // width and its shift; the Lorentzian and tan^2 terms of the block enter
    // only the Thompson-Cox-Hastings widths of profile 7.
    f.special(ispec, fw, fp);
    f.asymmetry(fa, fb, asym, omega);
    f.apply(irc, d);
}

inline void deriv_pr7(int n, int ir, int irc, int ispec, float d, float omega, float fa, float fb, float asym,
               bool nomicro) {
    const float oa = omega * asym;
    if (oa <= 1.0e-6f) return; // every factor 0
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
    factors f(n, 1.0f);
    f.phases(3, 5, 0.5f * dg);
    f.phases(18, 32, xi * dls + (1.0f - xi) * (1.0f - xi) * dg * tn);
    for (int j : {34, 43, 44, 45}) f.phase(j, 0.5f * dg);
    f.phase(15, dl * tn);
    f.phase(16, dl);
    if (!nomicro) f.phases(51, 59, dl);
    f.phases(6, 11, 0.5f * ft); // the store holds twice the position derivative
    f.vectors(0.5f * ft);
    f.phase(33, (xi - 1.0f) * hs * dg * tn + dl);
    f.position(ft);
    if (ispec != 0) {
        f.phase(ispec, 0.5f * dg);
        f.phase(ispec + 3, 0.5f * dg);
        f.phase(ispec + 1, dl);
        f.phase(ispec + 4, dl);
        f.phase(ispec + 2, ft);
    }
    f.asymmetry(fa, fb, asym, omega);
    f.apply(irc, d);
}

inline void deriv_prof(int n, int npr, int irc, int ispec, float d, float omega, float x2, float hs, float asym, float fa,
                float fb) {
    const int iph = prfx::iph;
    const float p = prfx::prfder;
    const float hs2 = hs * hs;
    const float delta = prfx::delta;
    factors f(n, 1.0f);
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
        const float v = wp * pvoigt::pv_w1(eta, sp.xp) + w0 * pvoigt::pv_w1(eta, sp.x0) + wm * pvoigt::pv_w1(eta, sp.xm);
        g = -1.0f / (2.0f * hs2);
        z = 0.0f;
        if (v > 1.0e-5f) {
            const float dp = wp * pvoigt::dpv_x(eta, sp.xp), d0 = w0 * pvoigt::dpv_x(eta, sp.x0),
                        dm = wm * pvoigt::dpv_x(eta, sp.xm);
            g = (2.0f * (dp * sp.xp + d0 * sp.x0 + dm * sp.xm) / v - 1.0f) / (2.0f * hs2);
            z = 2.0f * (dp * sp.tp + d0 * (delta / hs) + dm * sp.tm) / (v * hs);
        }
    }
    float dz_asym = 0.0f, dh_asym = 0.0f;
    asymmetry_slopes(n, irc, fa, asym, dz_asym, dh_asym);
    z += dz_asym;
    const float g_asym = dh_asym / (2.0f * prfx::tl1); // per H^2
    float g_gauss = 0.0f; // the factor of a term of the Gaussian width HG^2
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
        // U V W of the Gaussian width (3 to 5, or 43 to 45 for a
        // second-wavelength reflection with its own) belong to the left
        // half; 46 to 48 are the right half's.
        f.phases(3, 5, g_left);
        f.phases(43, 45, g_left);
        f.phases(46, 48, g_right);
        f.phases(18, 32, g_left + g_right); // strain and size enter both halves
        f.phase(34, g_left + g_right);
        f.phase(41, prfx::twoth0 <= 90.0f ? g_left : 0.0f);
        f.phase(42, prfx::twoth0 > 90.0f ? g_right : 0.0f);
        // Mixing: d ln(shape) / d eta of the own half, -0.2531646 H / W of the other.
        const float en = pvoigt::dpv_enn(x2);
        const float e_own = omega > 0.0f ? (en / omega - 0.2531646f * hs) / w : 0.0f;
        const float e_other = -0.2531646f * h_o / w;
        const float e_left = right ? e_other : e_own, e_right = right ? e_own : e_other;
        for (int j : {17, 15, 33}) f.phase(j, e_left);
        for (int j : {49, 50}) f.phase(j, e_right);
        g_gauss = g_left;
    } else {
        g += g_asym;
        g_gauss = g;
        for (int j : {3, 4, 5, 34, 43, 44, 45}) f.phase(j, g);
        f.phases(18, 32, g);
    }
    f.position(z);
    f.phases(6, 11, 0.5f * z);
    f.vectors(0.5f * z);
    if (prfx::use_asym) {
        f.phase(14, fa / asym);
        f.phase(36, fa / asym);
        f.phase(35, fb / asym);
        f.phase(37, fb / asym);
    }
    const float h = prfx::tl1;
    if (npr != 5 && npr != 11) f.phase(33, 0.0f); // the H term of eta is a mixing term of 5 and 11 only
    switch (npr) {
    case 5: {
        const float e = omega > 0.0f ? pvoigt::dpv_e(x2) / (h * omega) : 0.0f;
        for (int j : {17, 15, 33}) f.phase(j, e);
        break;
    }
    case 6: {
        const float u = 1.0f + qp::tf9(iph, n) * x2;
        const float e = qp::tf8(iph, n) - std::log(u) + qp::tf4(iph, n) * x2 / u;
        for (int j : {17, 15, 16}) f.phase(j, e);
        break;
    }
    case 4:
    case -4: {
        const float oh = omega * h;
        auto shape_derivative = [&](int k) {
            float out = 0.0f;
            if (npr == 4) qm_profil::dpr4(n, k, out);
            else qm_profil::dprm4(n, k, out);
            return oh > 0.0f ? out / oh : 0.0f;
        };
        const float t = qp::tann(irc);
        if (npr == 4) {
            f.phase(17, shape_derivative(1));
            f.phase(15, shape_derivative(2));
            f.phase(16, shape_derivative(3));
            f.phase(42, shape_derivative(3) * t);
        } else {
            f.phase(15, shape_derivative(2));
        }
        f.phase(41, shape_derivative(4) * 57.29578f * t);
        break;
    }
    default: break;
    }
    // The own parameters of a special reflection: its Gaussian term b is a
    // width of HG^2 (the left half of profile 11), b + 2 a position; the
    // tan^2 term b + 3 and the Lorentzian terms b + 1, b + 4 enter only
    // profile 7, so they do not move these shapes.
    f.special(ispec, g_gauss, z);
    f.apply(irc, d);
}


inline void summat(int i, int n, float x) {
    for (int k = 1; k <= qp::maxs; ++k) qp::deriv(k) = 0.0f;
    prfx::twotheta = x;
    const bool refined = qm_iterate_calc_cw::refined_job(qp::jobtyp(n));
    float ysum = 0.0f;
    const int first = qp::iord1(n), last = qp::iord2(n);
    if (first != 0 && last >= first) {
        for (int ir = first; ir <= last; ++ir) {
            const int iph = phase_of(ir, n);
            if (qp::jcontr(iph, n) == 0 || qp::corr(ir, n) == 0.0f) continue; // out of range
            prfx::iph = iph;
            auto par = [&](int j) { return qp::par(iph, j, n); };
            const int ispec = qp::spec_ref(ir, n) ? qp::icod(ir, n) : 0;
            const bool nomicro = qp::isi(iph) == 0 && qp::istr(iph) <= 1;
            const int npr = qp::npro(iph, n);
            const float hw = qp::refs(ir, 1, n);
            const float tb = qp::refs(ir, 2, n);
            const float r3 = qp::refs(ir, 3, n);
            const float scale = par(1);
            const int irc = slot_of(ir);
            switch (npr) {
            case 5: case 11: case 12: qp::etm1(iph, n) = par(15) * tb + par(17) + par(33) * hw; break;
            case 6:
                qp::etm1(iph, n) = par(17) + 100.0f * par(15) / tb + 10000.0f * par(16) / (tb * tb);
                qm_profil::prsvii(n);
                break;
            case 7: qp::etm1(iph, n) = qp::gam(ir, n); break;
            case 4: qp::etm1(iph, n) = par(17); break;
            default: break;
            }
            if (npr == 11) qp::etm2(iph, n) = par(50) * tb + par(49);
            prfx::use_asym = tb <= qp::rlim(n);
            prfx::tl1 = hw;
            const float c = qp::disp_ds(n) ? std::cos(tb / deg) : std::cos(0.5f * tb / deg);
            const float t0 = tb + qp::glb(1, n) + qp::zero_i(n) + par(95) +
                             (qp::glb(3, n) + par(97)) * std::sin(tb / deg) + (qp::glb(2, n) + par(96)) * c;
            prfx::twoth0 = t0;
            prfx::delta = x - t0;
            float hs = hw;
            if (npr == 7 || npr == 12) {
                prfx::s_l = qp::sl_i(ir, n) + par(41);
                prfx::d_l = qp::dl_i(ir, n) + par(42);
            } else if (npr == 11) {
                prfx::tl2 = qp::halfl(ir, n);
                if (prfx::delta > 0.0f) hs = prfx::tl2;
            }
            const float x2 = prfx::delta * prfx::delta / (hs * hs);
            if (x2 > qp::wdt(n) * qp::wdt(n)) continue;
            if (npr == 4) {
                prfx::cd = par(16) + par(42) * qp::tann(irc);
                prfx::ci = par(15);
                prfx::dd = par(41) * 57.29578f * qp::tann(irc);
            } else if (npr == -4) {
                prfx::ci = par(15);
                prfx::dd = par(41) * 57.29578f * qp::tann(irc);
                prfx::cd = 0.0f;
            }
            float fa = 0.0f, fb = 0.0f, asum = 0.0f, asym = 1.0f;
            if (prfx::use_asym) {
                qm_profil::fabzp(prfx::delta / hw, fa, fb);
                asum = (par(14) * fa + par(35) * fb) / qp::tann(irc) + (par(36) * fa + par(37) * fb) / qp::tann2(irc);
                asym = 1.0f - asum;
                if (asym <= 0.0f) asym = 1.0e-4f;
            }
            const float omega = qm_profil::profil(n, npr, x2, t0);
            ysum += scale * r3 * omega * asym * qp::ff(ir, n) * qp::corr(ir, n);
            if (!refined || qp::maxs == 0) continue;
            const float d = scale * r3 * omega * asym;
            if (npr == 7) deriv_pr7(n, ir, irc, ispec, d, omega, fa, fb, asym, nomicro);
            else if (npr == 12) deriv_pr12(n, irc, ispec, d, omega, fa, fb, asym);
            else deriv_prof(n, npr, irc, ispec, d, omega, x2, hs, asym, fa, fb);
        }
    }
    qp::yc(i, n) = ysum;
    if (!refined) return;
    const float bkg = qm_profil::backa(i, n);
    const float r = qp::y(i, n) - ysum - bkg;
    prfx::delta = r;
    if (qp::maxs == 0) return;
    qm_profil::add_background_derivatives(i, n);
    const float yc_total = ysum + bkg;
    float v = qp::var(i, n);
    switch (qp::iwgt(n)) {
    case 1:
        v = std::abs(yc_total / static_cast<float>(qp::iww(i, n))) * qp::cnorm(n);
        qp::var(i, n) = v;
        break;
    case 2: {
        const float e = 0.2f * (2.0f * yc_total + qp::y(i, n)) / 3.0f;
        v += e * e;
        break;
    }
    case 3: {
        // The weighting record: refine flag, then a to f (fields 2 to 7).
        const auto& rec = qp::wght(n);
        const float ym = rec.f * qp::y(i, n) + (1.0f - rec.f) * yc_total;
        v += rec.a * ym * rec.a * ym + rec.b * ym + rec.d;
        break;
    }
    default: break;
    }
    // A point without a positive variance carries no information: it adds
    // nothing to the normal equations (its calculated value stands).
    if (!(v > 0.0f)) return;
    qm_iterate_calc_cw::add_to_normal_equations(qp::w_pat(n) / v, r);
}


} // namespace reference_distribution
