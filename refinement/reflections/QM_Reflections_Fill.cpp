// reflections_mod: the position of a powder reflection and the filling of
// one position of the reflection record, shared by the generator and the
// reflection-file reader.
#include <algorithm>
#include <cmath>

#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Cellx.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Irf.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Micro_Structure.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Fill.h"
#include "peaks/QM_Voigt.h"

namespace reflections_mod {

float layer_term(int f, const vec3_sp& h, float d) {
    const int lt = quelmark_params::layert(f);
    if (lt < 1 || lt > 3) return 0.0f;
    const long across1 = std::lround(h(lt % 3 + 1)), across2 = std::lround(h((lt + 1) % 3 + 1));
    if (across1 == 0 && across2 == 0) return 0.0f;
    const float g = quelmark_params::cellp(f).rcell_par(lt);
    return h(lt) * g * g * d;
}

} // namespace reflections_mod

namespace reflections_mod::detail {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qms = qm_micro_structure;
namespace ir = instrumental_resolution;
namespace pvoigt = pseudo_voigt_mod;
namespace mg = krsl_math_general;

namespace {

constexpr float rad_per_deg = 0.017453293f;
constexpr float two_pi = 6.2831853f;
// 8 ln 2: the squared FWHM of a Gaussian over its variance.
constexpr float fwhm2_per_variance = 5.5451775f;
// 2 (180/pi): the layer broadening in degrees 2theta per unit of L lambda.
constexpr float layer_2theta = 114.59156f;

float root(float x) { return x > 0.0f ? std::sqrt(x) : 0.0f; }

ktr::cmat_view<float> metric() { return ktr::cmat_view<float>(cellx::al); }

} // namespace

tof_coefficients tof_coefficients_of(int p, int f) {
    auto par = [&](int k) { return qp::par(f, k, p); };
    tof_coefficients t;
    t.sig2 = par(3) + qp::sig2_i(p) + par(34);
    t.sig1 = par(4) + qp::sig1_i(p);
    t.sig0 = par(5) + qp::sig0_i(p);
    t.sigq = par(15) + qp::sigq_i(p);
    t.gam2 = par(46) + qp::gamma2_i(p);
    t.gam1 = par(47) + qp::gamma1_i(p) + par(49);
    t.gam0 = par(48) + qp::gamma0_i(p);
    t.alpha0 = par(14) + qp::alfa0_i(p);
    t.alpha1 = par(36) + qp::alfa1_i(p);
    t.alphaq = par(38) + qp::alfaq_i(p);
    t.beta0 = par(35) + qp::beta0_i(p);
    t.beta1 = par(37) + qp::beta1_i(p);
    t.betaq = par(39) + qp::betaq_i(p);
    t.alpha0t = par(60) + qp::alfa0t_i(p);
    t.beta0t = par(61) + qp::beta0t_i(p);
    t.alpha1t = par(62) + qp::alfa1t_i(p);
    t.beta1t = par(63) + qp::beta1t_i(p);
    return t;
}

bool reflection_position(int p, int f, int i, int w, const vec3_sp& h, float s, position_type& r) {
    r = position_type{};
    const float q = 4.0f * s * s;
    const int unit = qp::ixunit(p);
    r.d = s > 0.0f ? 0.5f / s : 0.0f;
    r.zero = qp::glb(1, p) + qp::zero_i(p);
    float t_hkl = 0.0f;
    switch (unit) {
    case 0: {
        const float lambda = qp::lamda(w, p);
        r.sin2 = s * s * lambda * lambda;
        if (r.sin2 < 1.0e-10f || r.sin2 >= 1.0f) return false;
        r.sinth = std::sqrt(r.sin2);
        r.costh = std::sqrt(1.0f - r.sin2);
        r.tan2 = r.sin2 / (1.0f - r.sin2);
        r.tanth = std::sqrt(r.tan2);
        qms::shifhkl(p, i, w, h, f, r.tanth, t_hkl, q, metric());
        const float two_theta = 2.0f * std::asin(r.sinth) / rad_per_deg;
        r.p = two_theta + t_hkl;
        const float c = qp::disp_ds(p) ? mg::cosd_sp(two_theta) : r.costh;
        r.shift = qp::glb(2, p) * c + qp::glb(3, p) * mg::sind_sp(two_theta);
        r.rho = r.sin2 * r.costh;
        break;
    }
    case 1: {
        qms::shifhkl(p, i, w, h, f, r.d, t_hkl, q, metric());
        if (qp::nprof(p) == 10) {
            const float wc = qp::glb(8, p) + qp::wcross_i(p);
            const float xc = qp::glb(7, p) + qp::xcross_i(p);
            r.ne = 0.5f * std::erfc(wc * (xc - 1.0f / r.d));
            r.nt = 1.0f - r.ne;
            r.p = r.nt * (qp::glb(4, p) + qp::zerot_i(p) + qp::dtt1t(p) * r.d - qp::dtt2t(p) / r.d) +
                  r.ne * (qp::glb(1, p) + qp::zero_i(p) + qp::dtt1(p) * r.d);
            r.shift = t_hkl;
            r.zero = 0.0f;
        } else {
            r.p = qp::dtt1(p) * r.d;
            r.shift = qp::dtt2(p) * r.d * r.d + t_hkl + qp::dtt_1overd(p) / r.d;
        }
        const float d2 = r.d * r.d;
        r.rho = 1.0f / (d2 * d2);
        break;
    }
    case 2:
        qms::shifhkl(p, i, w, h, f, 1.0f / r.d, t_hkl, q, metric());
        r.p = qp::dtt1(p) / r.d;
        r.shift = qp::dtt2(p) / (r.d * r.d) + t_hkl;
        r.rho = 1.0f / (r.d * r.d);
        break;
    case 3:
        r.p = two_pi / r.d;
        r.zero = 0.0f;
        break;
    default:
        r.p = 1.0f / r.d;
        r.zero = 0.0f;
        break;
    }
    // Q and S have no zero shift of their own (the position is the abscissa itself).
    r.full = r.zero + r.shift + r.p;
    return true;
}

float mean_step(int p) {
    const int n = qp::npts(p);
    if (n < 2) return 0.0f;
    return (qp::txv(n, p) - qp::txv(1, p)) / static_cast<float>(n - 1);
}

// The lower d limit of a time-of-flight pattern lowered by the margin of its range.
float tof_dmin(float dmin, int f, int p) {
    if (dmin < 0.5f)
        dmin -= 0.05f;
    else if (dmin < 0.6f)
        dmin -= 0.08f;
    else if (dmin < 0.7f)
        dmin -= 0.1f;
    else
        dmin -= 0.15f;
    if (dmin < 0.1f) dmin = 0.1f;
    if (qp::dlim(f, p) > 0.001f && dmin <= qp::dlim(f, p)) dmin = qp::dlim(f, p);
    return dmin;
}

float tof_quadratic_time(int p, float d) { return (qp::dtt1(p) + qp::dtt2(p) * d) * d; }

float tof_quadratic_slope(int p, float d) { return qp::dtt1(p) + 2.0f * qp::dtt2(p) * d; }

std::string tof_calibration_refusal(int p) {
    // The two regions of profile 10 take d from Dtt1 (epithermal, T = Zero +
    // Dtt1 d) and Dtt1t (thermal): Dtt2 is no term of theirs and cannot
    // stand in for either.
    const std::string what =
        qp::nprof(p) == 10
            ? ktr::format("(a,i0,a,g0.6,a,g0.6,a)", "the calibration of pattern ", p, " (Dtt1 = ", qp::dtt1(p),
                          ", Dtt1t = ", qp::dtt1t(p),
                          ") gives no finite d: profile 10 needs Dtt1 and Dtt1t above 0")
            : ktr::format("(a,i0,a,g0.6,a,g0.6,a)", "the calibration of pattern ", p, " (Dtt1 = ", qp::dtt1(p),
                          ", Dtt2 = ", qp::dtt2(p), ") gives no finite d: Dtt1 or Dtt2 must be above 0");
    // (the line that gave Dtt1, the Zero Dtt1 Dtt2 line of the pattern; the
    // thermal-region line where profile 10 lacks only its Dtt1t)
    const bool thermal = qp::nprof(p) == 10 && qp::dtt1(p) > 0.0f;
    if (const int line = quelmark_inout::value_line(qp::glb(thermal ? 5 : 2, p)); line > 0)
        return quelmark_inout::control_line_position(line, what, ktr::message_length);
    return " => The time-of-flight c" + what.substr(5);
}

int nearest_point(int p, float x) {
    const int n = qp::npts(p);
    int q = 1;
    if (n < 1) return 1;
    if (qp::iconstep(p) == 0) {
        q = mg::locate_r(ktr::cmat_view<float>(qp::txv).col(p), n, x);
    } else if (qp::step(p) != 0.0f) {
        q = static_cast<int>((x - qp::thmin(p)) / qp::step(p) + 1.5f);
    }
    return q < 1 ? 1 : (q > n ? n : q);
}

float pattern_estimate(int p, int i, float x, float rho) {
    const int q = nearest_point(p, x);
    const float v = std::abs(qp::y(q, p) - qp::bk(q, p)) * qp::refs(i, 1, p) / std::max(1.0f, rho);
    return v < 0.001f ? 0.001f : v;
}

float fill_reflection(int p, int f, int i, int w, const vec3_sp& h, float s, const int hi[3], int m, int j,
                      const position_type& pos, int nsp0, const fill_options& opt) {
    const int unit = qp::ixunit(p);
    const float q = 4.0f * s * s;

    // Code, multiplicity, satellite index or magnetic character.
    qp::irefs(i, p) = encode_irefs(f, w, hi[0], hi[1], hi[2]);
    qp::mlt(i, p) = m;
    qp::ihkl(i, p) = opt.magnetic >= 0 ? opt.magnetic : j;

    // Special reflections: the last one matching the quadruple (h, k, l, j).
    qp::spec_ref(i, p) = false;
    qp::icod(i, p) = 0;
    for (int js = 1; js <= qp::nref_sp(f, p); ++js) {
        const int diff = std::abs(hi[0] - qp::hkl_sp(1, js, f, p)) + std::abs(hi[1] - qp::hkl_sp(2, js, f, p)) +
                         std::abs(hi[2] - qp::hkl_sp(3, js, f, p)) + std::abs(j - qp::hkl_sp(4, js, f, p));
        if (diff < 1) {
            qp::spec_ref(i, p) = true;
            qp::icod(i, p) = qp::lastused(f) + 5 * nsp0 + 5 * (js - 1) + 1;
        }
    }

    // Geometric factor.
    // Q and S patterns have no Bragg angle: their reflections take the factor 1.
    float lp = 1.0f;
    // (under a time-of-flight calibration without a linear term pos.p, Dtt1 d,
    // is 0: the correction is read at the time of the calibration)
    const float at = unit == 1 && qp::nprof(p) != 10 ? tof_correction_time(p, pos.d, qp::nprof(p)) : pos.p;
    if (unit <= 2) lpabs(f, p, unit == 0 ? pos.sin2 : pos.d, pos.sinth, pos.costh, at, lp, w);

    // Instrumental terms.
    qp::ggi(i, p) = qp::cci(i, p) = qp::alfi(i, p) = qp::beti(i, p) = 0.0f;
    if (qp::ireso(p) != 0) {
        if (unit == 0)
            ir::apply_irf_cw(p, w, i, pos.p, pos.tan2, pos.tanth, pos.costh);
        else if (unit == 1 && (ir::alfbet_g(p) || ir::sigam_g(p)))
            ir::apply_irf_tof(p, i, pos.d);
        else if (unit == 2)
            ir::apply_irf_cw(p, w, i, pos.p, pos.p * pos.p, pos.p, 1.0f);
    }

    // Strain and size.
    float strain = 0.0f, size = 0.0f;
    qms::strain(p, i, h, f, strain, q, metric());
    qms::sizef(p, reflections_mod::satellite_set(p, i, f), w, h, f, size, q, metric());

    // Layer broadening and the layer multiplier.
    float layer = 0.0f;
    int m_layer = 1;
    const int lt = qp::layert(f);
    if (lt >= 1 && lt <= 3) {
        const int across1 = static_cast<int>(std::lround(h(lt % 3 + 1)));
        const int across2 = static_cast<int>(std::lround(h((lt + 1) % 3 + 1)));
        const int along = static_cast<int>(std::lround(h(lt)));
        if (across1 != 0 || across2 != 0) layer = layer_term(f, h, pos.d);
        else if (qp::lay_subcell(f) != 0 && along % qp::lay_subcell(f) == 0) m_layer = qp::lay_subcell(f);
    }

    // Widths.
    auto par = [&](int k) { return qp::par(f, k, p); };
    const float ig = par(34);
    const float uw = qp::u(w, p), vw = qp::vv(w, p), ww = qp::w(w, p);
    const float x = qp::ulor(p), yl = qp::vlor(p);
    // A list read from a file puts the whole strain into the Gaussian width of
    // a constant-wavelength or energy peak; time of flight splits it by xi in
    // both lists.
    const float xi = opt.from_file && unit != 1 ? 0.0f : par(33);
    const float lam = unit == 0 ? qp::lamda(w, p) : 0.0f;
    const int npro = qp::npro(f, p);
    const float d = pos.d;
    float& refs1 = qp::refs(i, 1, p);
    if (npro == 7 && (unit == 0 || unit == 2)) {
        float hg2, hl;
        if (unit == 0) {
            const float c2 = pos.costh * pos.costh;
            const float lay = layer * layer_2theta * lam;
            hg2 = ig / c2 + lay * lay / c2 + vw * pos.tanth + ww + ((1.0f - xi) * (1.0f - xi) * strain + uw) * pos.tan2 +
                  qp::ggi(i, p);
            hl = (x + xi * std::sqrt(std::abs(strain))) * pos.tanth + (yl + size) / pos.costh + qp::cci(i, p);
        } else {
            hg2 = ww + ig + (((1.0f - xi) * (1.0f - xi) * strain + uw) * pos.p + vw) * pos.p + qp::ggi(i, p);
            hl = size + yl + pos.p * (xi * std::sqrt(std::abs(strain)) + x) + qp::cci(i, p);
        }
        const float hg = root(hg2);
        float hh = 0.0f, eta = 0.0f;
        pvoigt::tch(hg, hl, hh, eta);
        qp::halfl(i, p) = hl;
        qp::halfg(i, p) = hg;
        qp::gam(i, p) = eta;
        refs1 = hh;
    } else if (unit == 1) {
        const tof_coefficients t = tof_coefficients_of(p, f);
        const float d2 = d * d;
        // Every shape takes the layer term, as the cycles do (the window of
        // a reflection for the assignment to points is made from this width).
        const float lay = layer * qms::tof_breadth_slope(p, d) * d; // (dT/dd: Dtt1, or the calibration's slope)
        const float sig2 = (t.sig2 * d2 + t.sig1 + (1.0f - xi) * (1.0f - xi) * strain) * d2 + t.sig0 + t.sigq * d +
                           lay * lay / fwhm2_per_variance + qp::ggi(i, p);
        const float gamma =
            (t.gam2 + size) * d2 + t.gam0 + (t.gam1 + xi * std::sqrt(std::abs(strain))) * d + qp::cci(i, p);
        qp::halfg(i, p) = sig2;
        qp::halfl(i, p) = gamma;
        float hh = 0.0f, eta = 0.0f;
        pvoigt::tch(root(fwhm2_per_variance * sig2), gamma, hh, eta);
        qp::gam(i, p) = eta;
        refs1 = hh;
        if (npro == 7) {
            qp::refs(i, 5, p) = qp::refs(i, 6, p) = 0.0f;
        } else if (qp::nprof(p) == 10) {
            qp::refs(i, 5, p) = 1.0f / ((t.alpha1 * d + t.alpha0) * pos.ne + (t.alpha0t - t.alpha1t / d) * pos.nt);
            qp::refs(i, 6, p) = 1.0f / ((t.beta1 * d + t.beta0) * pos.ne + (t.beta0t - t.beta1t / d) * pos.nt);
        } else if (qp::nprof(p) == 9 || qp::nprof(p) == 14) {
            qp::refs(i, 5, p) = t.alpha0 + qp::alfi(i, p) + t.alpha1 / d + t.alphaq / std::sqrt(d);
            qp::refs(i, 6, p) = t.beta1 / (d2 * d2) + t.beta0 + t.betaq / d2 + qp::beti(i, p);
        } else if (qp::nprof(p) == 13) {
            qp::refs(i, 5, p) = 1.0f / (t.alpha1 * qp::glb(9, p) * d + t.alpha0) + qp::alfi(i, p);
            qp::refs(i, 6, p) = qp::beti(i, p) + 1.0f / t.beta0;
        }
    } else if (unit == 0) {
        const float c2 = pos.costh * pos.costh;
        // Every shape takes the layer term, as the cycles do (the window of
        // a reflection for the assignment to points is made from this width).
        const float lay = layer * layer_2theta * lam / pos.costh;
        float sum = vw * pos.tanth + ww + ig / c2 + (strain + uw) * pos.tan2 + lay * lay;
        if (npro == 11) {
            if (pos.full <= 90.0f) sum += par(41) / pos.tan2;
            float right = par(47) * pos.tanth + par(48) + par(46) * pos.tan2;
            if (!opt.from_file) right += ig / c2 + strain * pos.tan2;
            if (pos.full > 90.0f) right += par(42) / pos.tan2;
            qp::halfl(i, p) = root(right);
        }
        refs1 = root(sum);
    } else if (unit == 2) {
        refs1 = root(size + ig + ww + ((strain + uw) * pos.p + vw) * pos.p);
    } else if (unit == 3) {
        refs1 = std::abs((size + ig + 2.0f * s * (uw * 2.0f * s + strain + vw) + ww) * two_pi);
    } else {
        refs1 = std::abs(size + ig + ww + (strain + vw + uw * 2.0f * s) * 2.0f * s);
    }

    qp::refs(i, 2, p) = pos.p;
    qp::refs(i, 3, p) = lp * static_cast<float>(opt.star) * static_cast<float>(m_layer);
    qp::lp_mult(i, p) = static_cast<float>(opt.star) * static_cast<float>(m_layer);
    qp::refs(i, 4, p) = unit == 0 ? pos.sin2 : d;
    return lp;
}

bool list_cannot_fit(double estimate, int n) {
    return !(estimate <= 8.0 * (static_cast<double>(std::max(n, 1)) + 1.0) + 1000.0);
}

void too_many_reflections_report() {
    krsl_text_records::write_fmt(7, "(1x,i4,a)", qp::maxreflx, "  Too many reflections");
    quelmark_inout::message_cons(" Too many reflections", qp::maxreflx, 0.0f, 1);
}

void too_many_reflections_cause(int p, int f, float d_min) {
    namespace ktr = krsl_text_records;
    const std::string text = ktr::format(
        "(a,i0,a,i0,2a,i0,a)", " => Phase ", f, " in pattern ", p, ": the range of the pattern reaches d = ",
        ktr::trim(ktr::adjustl(ktr::format("(f12.4)", d_min))) + " A, with more reflections down to it than the ",
        qp::maxreflx,
        std::string(qp::ixunit(p) == 0 ? " of MaxREFLX: check the wavelength (in angstroms), the cell (angstroms)"
                                       : " of MaxREFLX: check the instrument constants, the cell (angstroms)") +
            " and the range of the pattern, or raise MaxREFLX in quelmark.dim");
    if (ktr::unit_opened(7)) ktr::write_line(7, text);
    quelmark_inout::mess_cons(text);
}

} // namespace reflections_mod::detail
