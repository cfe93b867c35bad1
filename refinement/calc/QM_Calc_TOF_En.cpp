// qm_calc_tof_en: time-of-flight and energy-dispersive calculation (see QM_Calc_TOF_En.h).
#include "calc/QM_Calc_TOF_En.h"

#include <algorithm>
#include <cmath>

#include "math/KRSL_Math_3D.h"
#include "profiles/KRSL_PowderProfiles_TOF.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "peaks/QM_Micro_Structure.h"
#include "reflections/QM_Reflections.h"
#include "peaks/QM_Voigt.h"

namespace qm_calc_tof_en {

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace qms = qm_micro_structure;
namespace rmod = reflections_mod;
namespace pvoigt = pseudo_voigt_mod;
namespace cw = qm_iterate_calc_cw;
using cw::detail::add_pattern;
using cw::detail::add_phase;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_sp;

constexpr float fwhm_per_sigma = 2.35482f;       // sqrt(8 ln 2)
constexpr float fwhm2_per_variance = 5.5451775f; // 8 ln 2
constexpr float tiny_tof = 1.0e-6f;              // a negative time-of-flight width is fixed to this
constexpr float tiny_en = 1.0e-10f;              // a negative energy-dispersive width is fixed to this

// What both calculations share at the start: the phase, its atoms before,
// the reciprocal metric, the scattering vector and 1/d^2.
struct reflection_start {
    int iph = 0, irc = 0, npr = 0, offset = 0, wavelength = 1;
    rmod::harmonics_type hm; // the vectors the reflection takes
    mat3_sp al;
    vec3_sp h;
    float q = 0.0f;
};

reflection_start start_reflection(int ir, int n) {
    reflection_start r;
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    const rmod::reflection_code_type code = rmod::decode_irefs(qp::irefs(ir, n));
    r.iph = code.phase;
    r.irc = cw::detail::slot_of(ir);
    cw::detail::slot_terms(r.irc).active = false; // until the terms are made
    r.npr = qp::npro(r.iph, n);
    r.wavelength = std::max(code.wavelength, 1);
    for (int p = 1; p < r.iph; ++p) r.offset += qp::natom(p);
    auto par = [&](int j) { return qp::par(r.iph, j, n); };
    r.al.fill(0.0f);
    r.al(1, 1) = par(6);
    r.al(2, 2) = par(7);
    r.al(3, 3) = par(8);
    r.al(2, 3) = par(9);
    r.al(1, 3) = par(10);
    r.al(1, 2) = par(11);
    r.hm = rmod::reflection_harmonics(ir, n, r.iph);
    r.h = rmod::harmonic_vector(ir, n, r.hm);
    const auto& al = r.al;
    const auto& h = r.h;
    r.q = al(1, 1) * h(1) * h(1) + al(2, 2) * h(2) * h(2) + al(3, 3) * h(3) * h(3) + al(2, 3) * h(2) * h(3) +
          al(1, 3) * h(1) * h(3) + al(1, 2) * h(1) * h(2);
    return r;
}

// A reflection without a d-spacing this cycle (a metric that gives 1/d^2 <=
// 0): no intensity, an empty slot.
void out_of_range(int ir, int n, int irc) {
    qp::ff(ir, n) = 0.0f;
    qp::corr(ir, n) = 0.0f;
    for (int k = 1; k <= qp::maxs; ++k) qp::dersto(irc, k) = 0.0f;
}

// The metric entries c (h1^2, h2^2, h3^2, h2 h3, h1 h3, h1 h2) and, for a
// satellite, the entries c dq/dk of the vectors it takes.
void metric_entries(const reflection_start& r, int n, float c) {
    const auto& h = r.h;
    const float hh[6] = {h(1) * h(1), h(2) * h(2), h(3) * h(3), h(2) * h(3), h(1) * h(3), h(1) * h(2)};
    for (int j = 0; j < 6; ++j) add_phase(r.iph, 6 + j, n, c * hh[j]);
    cw::detail::add_vector_entries(r.iph, r.hm, h, r.al, c);
}

void shift_entries(int iph, int n, const vec3_sp& h, const qms::deriv_vector& dshv, float factor) {
    if (qp::ishif(iph) == 0) return;
    for (int j = 1; j <= 21; ++j) {
        const int slot = cw::detail::shift_slot(qp::ishif(iph), h, j);
        if (slot != 0 && dshv(j) != 0.0f) add_phase(iph, slot, n, dshv(j) * factor);
    }
}

void store_entries(int n, int iph, int npr, int irc) {
    for (int k = 1; k <= qp::maxs; ++k) qp::dersto(irc, k) = qp::deriv(k);
    cw::detail::derivative_entries(n, iph, npr, irc);
}

bool tof_shape(int npr) { return npr == 7 || npr == 9 || npr == 10 || npr == 13 || npr == 14; }
// Profiles 9 and 14: back-to-back exponentials whose rise and decay are
// series in 1/d (alpha0 + alpha1 / d + alphaQ / sqrt(d), beta0 + betaQ / d^2
// + beta1 / d^4).
bool series_rates(int npr) { return npr == 9 || npr == 14; }

bool in_excluded_region(int n, float x) {
    for (int k = 1; k <= std::min(qp::nexcrg(n), qp::IEXCL); ++k)
        if (qp::alow(k, n) < x && x < qp::ahigh(k, n)) return true;
    return false;
}

void tof_width_record(const char* what, float value, int iph, float position, const char* fix) {
    cw::detail::listing_line(ktr::format("(a,f8.3,a,i4,a,f14.4,a)", what, value, " for phase no. ", iph, " at TOF:",
                                         position, fix));
}

} // namespace

void tof_reach(int ir, int n, int npr, float& left, float& right) {
    float rise = qp::refs(ir, 5, n), decay = qp::refs(ir, 6, n);
    if (npr == 13) {
        // The pulse rises at the peak; its fast part t^2 exp(-alpha t) and
        // its storage decay set the reach after it.
        krsl_powderprofiles_tof::tof_carpenter_window(qp::refs(ir, 1, n), rise, decay, qp::wdt(n), left, right);
        return;
    }
    if (npr == 7) rise = decay = 0.0f;
    krsl_powderprofiles_tof::tof_window(qp::refs(ir, 1, n), rise, decay, qp::wdt(n), left, right);
}

void calcul_tof(int ir, int n, bool& neg_gauss, bool& neg_lor) {
    // The scattering vector of the reflection's harmonic indices: the
    // integer indices alone for a phase given by its magnetic space group.
    const reflection_start r = start_reflection(ir, n);
    const int iph = r.iph, irc = r.irc, npr = r.npr;
    auto par = [&](int j) { return qp::par(iph, j, n); };
    if (!(r.q > 0.0f)) {
        out_of_range(ir, n, irc);
        return;
    }
    const bool special = static_cast<bool>(qp::spec_ref(ir, n));
    const int b = special ? qp::icod(ir, n) : 0;
    const float dg = special ? par(b) : 0.0f, dl = special ? par(b + 1) : 0.0f, dtp = special ? par(b + 2) : 0.0f,
                da = special ? par(b + 3) : 0.0f, db = special ? par(b + 4) : 0.0f;
    const vec3_sp& h = r.h;
    const float q = r.q;
    const float s2 = 0.25f * q;
    const float d = 1.0f / std::sqrt(q);
    const float d2 = d * d, d4 = d2 * d2;
    const float lambda = qp::glb(9, n) * d;
    const float dtt1 = qp::dtt1(n);

    // Layer broadening across the layers of a stacked phase (a breadth in d
    // times dT/dd: Dtt1, or the derivative of a calibration without one).
    const float wl = qms::tof_breadth_slope(n, d) * d2 * rmod::layer_term(iph, h, d);

    qms::deriv_vector dvv, dvs, dshv;
    dvv.fill(0.0f);
    dvs.fill(0.0f);
    dshv.fill(0.0f);
    float sst = 0.0f, zsize = 0.0f, shift = 0.0f;
    qms::strain(n, ir, h, iph, sst, q, r.al, &dvv);
    qms::sizef(n, rmod::satellite_set(n, ir, iph), 1, h, iph, zsize, q, r.al, &dvs);
    qms::shifhkl(n, ir, 1, h, iph, d, shift, q, r.al, &dshv);
    qp::hss(irc) = fwhm_per_sigma * std::sqrt(std::abs(sst));
    const float hss = qp::hss(irc);

    const float sig2 = qp::sig2_i(n) + par(3), sig1 = qp::sig1_i(n) + par(4), sig0 = qp::sig0_i(n) + par(5),
                sigq = qp::sigq_i(n) + par(15);
    const float gam2 = qp::gamma2_i(n) + par(46), gam1 = qp::gamma1_i(n) + par(47), gam0 = qp::gamma0_i(n) + par(48);
    const float a0 = qp::alfa0_i(n) + par(14), a1 = qp::alfa1_i(n) + par(36), b0 = qp::beta0_i(n) + par(35),
                b1 = qp::beta1_i(n) + par(37);
    // With a shift model slots 38 and 39 are shift coefficients, not alphaQ and betaQ.
    const bool shift_model = qp::ishif(iph) != 0;
    const float aq = qp::alfaq_i(n) + (shift_model ? 0.0f : par(38));
    const float bq = qp::betaq_i(n) + (shift_model ? 0.0f : par(39));
    const float a0t = qp::alfa0t_i(n) + par(60), a1t = qp::alfa1t_i(n) + par(62), b0t = qp::beta0t_i(n) + par(61),
                b1t = qp::beta1t_i(n) + par(63);
    const float xi = par(33);

    // Position part, rise and decay.
    float position = qp::refs(ir, 2, n), alpha = 0.0f, beta = 0.0f;
    float ne = 1.0f, te = 0.0f, tt = 0.0f, erfc_slope = 0.0f, u = 0.0f, wc = 0.0f, da_dne = 0.0f, db_dne = 0.0f;
    switch (npr) {
    case 7: position = dtp + qp::sl_i(ir, n) + shift + dtt1 * d; break;
    case 9:
    case 14:
        position = dtp + qp::sl_i(ir, n) + shift + dtt1 * d;
        alpha = da + qp::alfi(ir, n) + a0 + a1 / d + aq / std::sqrt(d);
        beta = db + qp::beti(ir, n) + b0 + bq / d2 + b1 / d4;
        break;
    case 13:
        position = dtp + qp::sl_i(ir, n) + shift + dtt1 * d;
        alpha = 1.0f / (a0 + a1 * lambda) + qp::alfi(ir, n);
        beta = 1.0f / b0 + qp::beti(ir, n);
        break;
    case 10: {
        const float xc = qp::glb(7, n) + qp::xcross_i(n);
        wc = qp::glb(8, n) + qp::wcross_i(n);
        u = xc - 1.0f / d;
        ne = 0.5f * krsl_powderprofiles_tof::erfcc(wc * u);
        erfc_slope = krsl_powderprofiles_tof::erfccp(wc * u);
        te = qp::glb(1, n) + qp::zero_i(n) + dtt1 * d;
        tt = qp::glb(4, n) + qp::zerot_i(n) + qp::dtt1t(n) * d - qp::dtt2t(n) / d;
        position = dtp + ne * te + (1.0f - ne) * tt;
        da_dne = (a0 + a1 * d) - (a0t - a1t / d);
        db_dne = (b0 + b1 * d) - (b0t - b1t / d);
        alpha = 1.0f / (ne * (a0 + a1 * d) + (1.0f - ne) * (a0t - a1t / d));
        beta = 1.0f / (ne * (b0 + b1 * d) + (1.0f - ne) * (b0t - b1t / d));
        break;
    }
    default: break;
    }
    if (tof_shape(npr)) qp::refs(ir, 2, n) = position;
    qp::refs(ir, 4, n) = d;
    qp::refs(ir, 5, n) = alpha;
    qp::refs(ir, 6, n) = beta;

    // Widths.
    const float sigma2 = dg + qp::ggi(ir, n) + sig0 + sigq * d + (sig1 + par(16)) * d2 + (sig2 + par(34)) * d4 +
                         (1.0f - xi) * (1.0f - xi) * sst * d2 + wl * wl / fwhm2_per_variance;
    const float gamma = dl + qp::cci(ir, n) + gam0 + (gam1 + par(49) + xi * hss) * d + (gam2 + par(50) + zsize) * d2;
    const bool excluded = in_excluded_region(n, qp::refs(ir, 2, n));
    if (sigma2 < 0.0f) {
        qp::halfg(ir, n) = tiny_tof;
        if (!excluded) {
            neg_gauss = true;
            tof_width_record(" => Square of Gaussian-FWHM < 0 :", sigma2, iph, qp::refs(ir, 2, n),
                             " Fixing to HG=1.0e-6");
        }
    } else {
        qp::halfg(ir, n) = sigma2;
    }
    if (gamma < 0.0f) {
        qp::halfl(ir, n) = tiny_tof;
        if (!excluded) {
            neg_lor = true;
            tof_width_record(" => Lorentzian-FWHM < 0 :", gamma, iph, qp::refs(ir, 2, n), " Fixing to HL=1.0e-6");
            qi::message_cons(" Lorentzian-FWHM < 0 at TOF:", 0, qp::refs(ir, 2, n), 2);
        }
    } else {
        qp::halfl(ir, n) = gamma;
    }
    const float hg = fwhm_per_sigma * std::sqrt(qp::halfg(ir, n));
    float hw = hg, eta = 0.0f;
    if (gamma > 0.001f) pvoigt::tch(hg, gamma, hw, eta);
    qp::gam(ir, n) = eta;
    qp::refs(ir, 1, n) = hw;

    // The geometric factor at the current d (the multipliers of the list
    // kept): 0.5 (2 sin(theta)) d^4 follows the cell and the bank angle.
    const bool geometric = qp::lp_mult(ir, n) != 0.0f;
    if (geometric) {
        float lp = 1.0f;
        rmod::tof_corr(n, d, npr == 10 ? position : rmod::tof_correction_time(n, d, npr), lp);
        qp::refs(ir, 3, n) = lp * qp::lp_mult(ir, n);
    }

    const float f2 = cw::detail::squared_structure_factor(ir, n, iph, r.offset, h, s2);
    qp::ff(ir, n) = f2;
    float in = f2;
    rmod::tof_correction_slopes cs;
    rmod::correctof(n, ir, iph, q, s2, h, r.al, in, qp::maxs != 0 ? 1 : 0, &cs);
    cw::detail::summation_terms(ir, n, iph, npr);
    cw::detail::reflection_terms& rt = cw::detail::slot_terms(irc);
    rt.xc_p = rt.xc_a = rt.xc_b = rt.wc_p = rt.wc_a = rt.wc_b = 0.0f;
    rt.q_p = rt.q_v = rt.q_l = rt.q_a = rt.q_b = rt.q_k = rt.q_i = 0.0f;
    rt.s_i = rt.s_a = rt.s_k = 0.0f;
    if (qp::maxs == 0) return;

    // Derivative entries.
    if (par(1) != 0.0f) add_phase(iph, 1, n, in / par(1));
    add_phase(iph, 3, n, in * d4);
    add_phase(iph, 4, n, in * d2);
    add_phase(iph, 5, n, in);
    add_phase(iph, 15, n, in * d);
    add_phase(iph, 16, n, in * d2);
    add_phase(iph, 34, n, in * d4);
    for (int j = 18; j <= 32; ++j) add_phase(iph, j, n, in * d * dvv(j - 17));
    add_phase(iph, 33, n, in * d);
    add_phase(iph, 46, n, in * d2);
    add_phase(iph, 47, n, in * d);
    add_phase(iph, 48, n, in);
    add_phase(iph, 49, n, in * d);
    add_phase(iph, 50, n, in * d2);
    for (int j = 51; j <= 59; ++j) add_phase(iph, j, n, in * d2 * dvs(j - 50));
    if (special) {
        add_phase(iph, b, n, in);
        add_phase(iph, b + 1, n, in);
        add_phase(iph, b + 2, n, -in);
        if (series_rates(npr)) {
            add_phase(iph, b + 3, n, in);
            add_phase(iph, b + 4, n, in);
        }
    }
    if (!tof_shape(npr)) {
        store_entries(n, iph, npr, irc);
        return;
    }
    // Positions: minus I times the derivative of the position; c is minus I
    // times its derivative by 1/d^2 (d d / d(1/d^2) = -d^3 / 2).
    float dt_dd = 0.0f;
    if (npr == 10) {
        const float g = 0.5f * (te - tt) * erfc_slope; // d position / d(Wc u)
        add_pattern(1, n, -ne * in);
        add_pattern(2, n, -ne * d * in);
        add_pattern(4, n, -(1.0f - ne) * in);
        add_pattern(5, n, -(1.0f - ne) * d * in);
        add_pattern(6, n, (1.0f - ne) * in / d);
        add_pattern(7, n, in);
        add_pattern(8, n, in);
        dt_dd = ne * dtt1 + (1.0f - ne) * (qp::dtt1t(n) + qp::dtt2t(n) / d2) + g * wc / d2;
        // Rise and decay: alpha = 1 / D, dalpha/dD = -alpha^2.
        const float a2 = alpha * alpha, b2 = beta * beta;
        add_phase(iph, 14, n, -a2 * ne * in);
        add_phase(iph, 36, n, -a2 * ne * d * in);
        add_phase(iph, 60, n, -a2 * (1.0f - ne) * in);
        add_phase(iph, 62, n, a2 * (1.0f - ne) * in / d);
        add_phase(iph, 35, n, -b2 * ne * in);
        add_phase(iph, 37, n, -b2 * ne * d * in);
        add_phase(iph, 61, n, -b2 * (1.0f - ne) * in);
        add_phase(iph, 63, n, b2 * (1.0f - ne) * in / d);
        // The crossover moves ne: the position and both rates.
        const float dne_dxc = 0.5f * erfc_slope * wc, dne_dwc = 0.5f * erfc_slope * u;
        rt.xc_p = -g * wc;
        rt.wc_p = -g * u;
        rt.xc_a = -a2 * da_dne * dne_dxc;
        rt.wc_a = -a2 * da_dne * dne_dwc;
        rt.xc_b = -b2 * db_dne * dne_dxc;
        rt.wc_b = -b2 * db_dne * dne_dwc;
    } else {
        add_pattern(1, n, -in);
        add_pattern(2, n, -d * in);
        add_pattern(3, n, -d2 * in);
        dt_dd = dtt1 + 2.0f * qp::dtt2(n) * d;
        if (npr != 13) {
            add_pattern(4, n, -in / d);
            dt_dd -= qp::dtt_1overd(n) / d2;
        }
        shift_entries(iph, n, h, dshv, -in);
    }
    // The cell moves d, and with it the position, the widths, the rates,
    // the storage term of profile 13 and the geometric factor: the entries
    // hold I times the derivative of 1/d^2, the summation multiplies them
    // by the logarithmic derivative of the peak by 1/d^2 (d d / d(1/d^2) =
    // -d^3 / 2).
    {
        const float dd_dq = -0.5f * d * d2;
        float dsig_dd = sigq + 2.0f * (sig1 + par(16)) * d + 4.0f * (sig2 + par(34)) * d * d2 +
                        2.0f * (1.0f - xi) * (1.0f - xi) * sst * d + 6.0f * wl * wl / (fwhm2_per_variance * d);
        float dgam_dd = gam1 + par(49) + xi * hss + 2.0f * (gam2 + par(50) + zsize) * d;
        if (sigma2 < 0.0f) dsig_dd = 0.0f; // fixed widths do not move
        if (gamma < 0.0f) dgam_dd = 0.0f;
        float dal_dd = 0.0f, dbe_dd = 0.0f, dk_dd = 0.0f;
        if (series_rates(npr)) {
            dal_dd = -a1 / d2 - 0.5f * aq / (d * std::sqrt(d));
            dbe_dd = -2.0f * bq / (d * d2) - 4.0f * b1 / (d * d4);
        } else if (npr == 13) {
            const float den = a0 + a1 * lambda;
            dal_dd = -a1 * qp::glb(9, n) / (den * den);
            dk_dd = 2.0f * (qp::beta1_i(n) + par(37)) / d; // the storage weight goes with kappa lambda^2
        } else if (npr == 10) {
            const float dne_dd = 0.5f * erfc_slope * wc / d2;
            dal_dd = -alpha * alpha * (ne * a1 + (1.0f - ne) * a1t / d2 + da_dne * dne_dd);
            dbe_dd = -beta * beta * (ne * b1 + (1.0f - ne) * b1t / d2 + db_dne * dne_dd);
        }
        rt.q_p = -dt_dd * dd_dq;
        rt.q_v = dsig_dd * dd_dq;
        rt.q_l = dgam_dd * dd_dq;
        rt.q_a = dal_dd * dd_dq;
        rt.q_b = dbe_dd * dd_dq;
        rt.q_k = dk_dd * dd_dq;
        rt.q_i = ((geometric ? 4.0f / d : 0.0f) + cs.dsp) * dd_dq + cs.q;
    }
    metric_entries(r, n, in);
    // The bank's 2 sin(theta): the geometric factor, the corrections through
    // lambda, and for profile 13 the rise and the storage term.
    {
        const float bank = qp::glb(9, n);
        rt.s_i = (geometric && bank != 0.0f ? 1.0f / bank : 0.0f) + cs.bank;
        if (npr == 13 && bank != 0.0f) {
            const float den = a0 + a1 * lambda;
            rt.s_a = -a1 * d / (den * den);
            rt.s_k = 2.0f * (qp::beta1_i(n) + par(37)) / bank;
        }
        add_pattern(9, n, in);
    }
    if (series_rates(npr)) {
        add_phase(iph, 14, n, in);
        add_phase(iph, 36, n, in / d);
        add_phase(iph, 35, n, in);
        add_phase(iph, 37, n, in / d4);
        if (!shift_model) {
            add_phase(iph, 38, n, in / std::sqrt(d));
            add_phase(iph, 39, n, in / d2);
        }
    } else if (npr == 13) {
        const float den = a0 + a1 * lambda;
        add_phase(iph, 14, n, -in / (den * den));
        add_phase(iph, 36, n, -lambda * in / (den * den));
        add_phase(iph, 35, n, -in / (b0 * b0));
        add_phase(iph, 37, n, in);
    }
    store_entries(n, iph, npr, irc);
}

void calcul_en(int ir, int n, bool& neg_gauss, bool& neg_lor) {
    const reflection_start r = start_reflection(ir, n);
    const int iph = r.iph, irc = r.irc, npr = r.npr;
    if (qp::jcontr(iph, n) == 0) return;
    auto par = [&](int j) { return qp::par(iph, j, n); };
    if (!(r.q > 0.0f)) {
        out_of_range(ir, n, irc);
        return;
    }
    const vec3_sp& h = r.h;
    const float q = r.q;
    const float s2 = 0.25f * q;
    const float dinv = std::sqrt(q);
    const float d = 1.0f / dinv;
    const float e = qp::dtt1(n) * dinv;
    qp::tann(irc) = e;
    qms::deriv_vector dvv, dvs, dshv;
    dvv.fill(0.0f);
    dvs.fill(0.0f);
    dshv.fill(0.0f);
    float sst = 0.0f, zsize = 0.0f, shift = 0.0f;
    qms::strain(n, ir, h, iph, sst, q, r.al, &dvv);
    qms::sizef(n, rmod::satellite_set(n, ir, iph), r.wavelength, h, iph, zsize, q, r.al, &dvs);
    qms::shifhkl(n, ir, r.wavelength, h, iph, dinv, shift, q, r.al, &dshv);
    const float xi = par(33);
    float uu = par(3) + sst, xp = 0.0f, yp = 0.0f;
    if (npr == 7) {
        qp::hss(irc) = std::sqrt(std::abs(sst));
        uu = par(3) + (1.0f - xi) * (1.0f - xi) * sst;
        xp = std::sqrt(std::abs(sst)) * xi + par(15);
        yp = par(16) + zsize;
    }
    const float position = e + shift;
    qp::refs(ir, 2, n) = position;
    qp::refs(ir, 4, n) = d;
    const float hg2 = qp::ggi(ir, n) + par(5) + par(34) + par(4) * e + uu * e * e;
    if (hg2 >= 0.0f) {
        qp::halfg(ir, n) = std::sqrt(hg2);
    } else {
        neg_gauss = true;
        qp::halfg(ir, n) = tiny_en;
        cw::detail::negative_width_record(" => Square of FWHM(G) < 0 at 2theta: ", position, iph,
                                          " -> Fixing to HG=1.0e-10");
    }
    float hw = qp::halfg(ir, n);
    if (npr == 7) {
        float hl = xp * e + qp::cci(ir, n) + yp;
        if (hl < 0.0f) {
            hl = tiny_en;
            neg_lor = true;
            cw::detail::negative_width_record(" => Lorentzian FWHM < 0 at Energy: ", position, iph,
                                              " -> Fixing to HL=1.0e-10");
        }
        qp::halfl(ir, n) = hl;
        float eta = 0.0f;
        pvoigt::tch(qp::halfg(ir, n), hl, hw, eta);
        qp::gam(ir, n) = eta;
    }
    qp::refs(ir, 1, n) = hw;
    // The geometric factor d^2 at the current d (the multipliers of the list kept).
    if (qp::lp_mult(ir, n) != 0.0f) qp::refs(ir, 3, n) = d * d * qp::lp_mult(ir, n);

    // Nuclear, rigid-body, profile-matching and superspace phases have a
    // structure factor here (a superspace phase the average structure of its
    // main reflections and, where the species of the pattern carry a
    // magnetic form factor, its magnetic satellites); the magnetic and mode
    // kinds give none.
    const int kind = qp::jbt(iph);
    const bool with_kernel = kind == 0 || kind == 4 || kind == -4 || kind == 2 || kind == 3 || kind == -2 ||
                             kind == -3 || kind == 7 || kind == -7;
    const float f2 = with_kernel ? cw::detail::squared_structure_factor(ir, n, iph, r.offset, h, s2) : 0.0f;
    qp::ff(ir, n) = f2;
    float in = f2;
    rmod::correct_en(n, ir, iph, q, s2, h, r.al, in, qp::maxs != 0 ? 1 : 0);
    cw::detail::summation_terms(ir, n, iph, npr);
    if (qp::maxs == 0) return;

    // Entries in the classes of the constant-wavelength distribution (width:
    // I d HG^2 / dp; Lorentzian: I d HL / dp; position: I d position / dp,
    // the metric and the propagation vector twice that), E for tan(theta).
    if (par(1) != 0.0f) add_phase(iph, 1, n, in / par(1));
    add_phase(iph, 3, n, in * e * e);
    add_phase(iph, 4, n, in * e);
    add_phase(iph, 5, n, in);
    add_phase(iph, 34, n, in);
    for (int j = 18; j <= 32; ++j) add_phase(iph, j, n, (npr == 7 ? 0.5f * e : e * e) * in * dvv(j - 17));
    if (npr == 7) {
        add_phase(iph, 33, n, qp::hss(irc) * e * in);
        add_phase(iph, 15, n, in);
        add_phase(iph, 16, n, in);
        if (qp::isi(iph) != 0 || qp::istr(iph) == 2 || qp::istr(iph) == 3)
            for (int j = 51; j <= 59; ++j) add_phase(iph, j, n, dvs(j - 50) * in);
    } else if (npr == 5) {
        add_phase(iph, 15, n, position * in);
        add_phase(iph, 17, n, in);
    }
    shift_entries(iph, n, h, dshv, in);
    add_pattern(1, n, in);
    add_pattern(2, n, in / d);
    add_pattern(3, n, in / (d * d));
    metric_entries(r, n, 2.0f * in * (0.5f * qp::dtt1(n) * d + qp::dtt2(n)));
    store_entries(n, iph, npr, irc);
}

void der_eta_sg(float sigma2, float gamma, float h, float& dh_dhg, float& dh_dhl, float& deta_dsigma2,
                float& deta_dgamma, float& deta_dh) {
    dh_dhg = dh_dhl = deta_dsigma2 = deta_dgamma = deta_dh = 0.0f;
    if (h == 0.0f) return;
    const float hg = std::sqrt(std::max(fwhm2_per_variance * sigma2, 0.0f));
    float deta_dhg = 0.0f;
    pvoigt::dtch(hg, gamma, h, dh_dhg, dh_dhl, deta_dhg, deta_dgamma);
    // dHG / d sigma2 = (8 ln 2) / (2 HG).
    if (hg > 0.0f) deta_dsigma2 = deta_dhg * 0.5f * fwhm2_per_variance / hg;
    float q = gamma / h, de_dq = 0.0f, hh = h;
    pvoigt::g_tch(2, hg, gamma, hh, q, nullptr, nullptr, nullptr, &de_dq);
    deta_dh = -de_dq * q / h;
}

void summat_tof(int i, int n, float x) { cw::summat(i, n, x); }
void summat_en(int i, int n, float x) { cw::summat(i, n, x); }

} // namespace qm_calc_tof_en
