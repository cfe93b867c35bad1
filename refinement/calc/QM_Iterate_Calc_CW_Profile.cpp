// qm_iterate_calc_cw: the per-reflection calculation and the profile
// summation of constant-wavelength (2theta) data.
//
// calcul computes, once per cycle and reflection, what does not depend on
// the profile point: position with the hkl shift, Gaussian and Lorentzian
// widths (Caglioti, Paoletti and Ricci 1958; Thompson, Cox and Hastings
// 1987), F^2 from the kernel of the phase kind, the intensity corrections,
// and the derivatives of the intensity and of the width, position and
// mixing terms, stored in the slot mod(ir, maxoverl) + 1 of the ring dersto.
// summat places the peak shape of every reflection that reaches a point,
// sums the calculated intensity and distributes the shape derivatives, adds
// the background derivatives, and adds the point to the normal equations
// (add_to_normal_equations) when refined_job holds for the pattern.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "peaks/QM_Micro_Structure.h"
#include "model/QM_Prfx.h"
#include "calc/QM_Profil.h"
#include "calc/QM_Profil_Background.h"
#include "reflections/QM_Reflections.h"
#include "magnetic/QM_MagModes.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "sfac/QM_Structure_Factors.h"
#include "peaks/QM_Voigt.h"
#include "calc/QM_Calc_TOF_En.h"
#include "profiles/KRSL_PowderProfiles_TOF.h"

namespace qm_iterate_calc_cw {

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;
namespace qms = qm_micro_structure;
namespace rmod = reflections_mod;
namespace pvoigt = pseudo_voigt_mod;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_sp;

constexpr float deg = 57.295776f;       // degrees per radian
constexpr float two_deg = 114.59155f;   // 2 * 180 / pi
constexpr float tiny_width = 1.0e-10f;  // a negative width is fixed to this
constexpr float fwhm2_per_variance = 5.5451775f; // 8 ln 2

} // namespace

using detail::add_pattern;
using detail::add_phase;
using detail::derivative_entries;
using detail::negative_width_record;
using detail::shift_slot;
using detail::slot_of;
using detail::slot_terms;
using detail::squared_structure_factor;
using detail::summation_terms;

int detail::slot_of(int ir) { return ir % qp::maxoverl + 1; }


// Adds v to deriv at the parameter number of phase slot j of phase iph.
void detail::add_phase(int iph, int j, int n, float v) {
    const int k = qp::lpar(iph, j, n);
    if (k > 0 && k <= qp::maxs) qp::deriv(k) += v;
}
void detail::add_pattern(int j, int n, float v) {
    const int k = qp::lglb(j, n);
    if (k > 0 && k <= qp::maxs) qp::deriv(k) += v;
}

// The phase slot of derivative j of the hkl-dependent shift (the packed
// vector of shifhkl), 0 when the model has no such term: Shift1 (slot 38)
// for the uniaxial and per-reflection models, slot 63 + j for condition j,
// and for the general form of a Laue class the quadratic coefficients from
// slot 64 and the quartic ones from slot 70 (packed quadratic first).
int detail::shift_slot(int model, const vec3_sp& h, int j) {
    if (model == 1 || model == -1 || model == 2) return j == 1 ? 38 : 0;
    if (model >= -10 && model <= -2) return 63 + j;
    const int laue = model == -102 ? -2 : (model >= 101 && model <= 114 ? model - 100 : 0);
    if (laue == 0) return 0;
    std::array<float, 6> t2{};
    const int n2 = qms::quadratic_terms(laue, h, t2);
    return j <= n2 ? 63 + j : 69 + (j - n2);
}

void detail::add_vector_entries(int iph, const rmod::harmonics_type& hm, const vec3_sp& h, const mat3_sp& al,
                                float c) {
    if (!hm.satellite()) return;
    const float gv[3] = {2.0f * al(1, 1) * h(1) + al(1, 2) * h(2) + al(1, 3) * h(3),
                         2.0f * al(2, 2) * h(2) + al(1, 2) * h(1) + al(2, 3) * h(3),
                         2.0f * al(3, 3) * h(3) + al(1, 3) * h(1) + al(2, 3) * h(2)};
    for (int t = 1; t <= hm.count; ++t) {
        if (hm.m(t) == 0) continue;
        const float mc = static_cast<float>(hm.m(t)) * c;
        for (int cpt = 1; cpt <= 3; ++cpt) {
            const int k = qp::lvk(iph, hm.vector(t), cpt);
            if (k <= 0 || k > qp::maxs) continue;
            // A component of a modulation or propagation vector moves by its
            // multiplier times the parameter's shift (the cycle's update of
            // the vectors), so its derivative takes the multiplier's value.
            qp::deriv(k) += qp::avk(iph, hm.vector(t), cpt) * mc * gv[cpt - 1];
        }
    }
}

void detail::negative_width_record(const char* what, float position, int iph, const char* fix) {
    if (width_records != nullptr) {
        width_records->push_back({what, position, iph, fix});
        return;
    }
    detail::listing_line(ktr::format("(a,f8.3,a,i4,a)", what, position, " for phase no. ", iph, fix));
}

// The magnetic part of F^2 of a phase that combines nuclear and magnetic
// scattering: kept in the last maxreflx rows of the background array.
void store_magnetic_part(int ir, int n, float f2m) { qp::bk(qp::maxpoint - qp::maxreflx + ir, n) = f2m; }

// |M_perp|^2 of reflection ir of a magnetic description: helices in real
// space (Hel = 2), basis functions (Isy = -2) or Fourier coefficients.
float magnetic_part(int ir, int n, int iph, int offset, const vec3_sp& h, float s2) {
    float f2m = 0.0f;
    if (qp::jhelix(iph) == 2)
        qm_magnetic_stf::calmag_helix(n, ir, iph, qp::mltg(iph), qp::natom(iph), offset, qp::icet(iph), h, s2, f2m);
    else if (qp::isym(iph) == -2)
        qm_magnetic_stf::calmag_bas(n, ir, iph, qp::mltg(iph), qp::natom(iph), offset, qp::icet(iph), h, s2, f2m);
    else
        qm_magnetic_stf::calmag(n, ir, iph, qp::mltg(iph), qp::natom(iph), offset, qp::icet(iph), h, s2, f2m);
    return f2m;
}

// F^2 of reflection ir from the kernel of the phase kind; a kind without a
// kernel gives 0.
float detail::squared_structure_factor(int ir, int n, int iph, int offset, const vec3_sp& h, float s2) {
    const int kind = qp::jbt(iph);
    switch (kind) {
    case 0: {
        float f2 = 0.0f;
        qm_structure_factors::stfac(n, ir, iph, qp::mltg(iph), qp::natom(iph), offset, qp::icet(iph), h, s2, f2);
        return f2;
    }
    case 2: case 3: case -2: case -3: return qp::ff(ir, n); // profile matching keeps its F^2
    case 1: case -1: return magnetic_part(ir, n, iph, offset, h, s2);
    case 10: case -10: {
        float f2n = 0.0f, f2m = 0.0f;
        if (qp::isym(iph) == 2) {
            qm_structure_factors::stfac_shub(n, ir, iph, qp::natom(iph), offset, qp::icet(iph), h, s2, f2n, f2m);
        } else if (qp::ihkl(ir, n) == 0) {
            qm_structure_factors::stfac(n, ir, iph, qp::mltg(iph), qp::natom(iph), offset, qp::icet(iph), h, s2, f2n);
            if (qp::nmagr(iph) > 0 && qp::nvk(iph) == 0) f2m = magnetic_part(ir, n, iph, offset, h, s2);
        } else {
            f2m = magnetic_part(ir, n, iph, offset, h, s2);
        }
        store_magnetic_part(ir, n, f2m);
        return f2n + f2m;
    }
    case 5: case -5: {
        float f2m = 0.0f;
        qm_magnetic_stf::magmod(n, ir, iph, qp::natom(iph), offset, qm_magnetic_stf::reflection_indices(ir, n), h, s2,
                                f2m);
        return f2m;
    }
    case 4: case -4: { // both signs: the rigid-body structure factor
        float f2 = 0.0f;
        qm_rigid_body::strmod(n, ir, iph, qp::mltg(iph), qp::natom(iph), offset, qp::icet(iph), h, s2, f2);
        return f2;
    }
    case 6: {
        float f2 = 0.0f;
        qm_structure_factors::stfac_modes(n, ir, iph, qp::mltg(iph), qp::natom(iph), offset, qp::icet(iph), h, s2, f2);
        return f2;
    }
    case -6: {
        float f2n = 0.0f, f2m = 0.0f;
        qm_magmodes::stfac_mag_modes(n, ir, iph, qp::natom(iph), offset, qp::icet(iph), h, s2, f2n, f2m);
        store_magnetic_part(ir, n, f2m);
        return f2n + f2m;
    }
    case 7: case -7: {
        float f2n = 0.0f, f2m = 0.0f;
        qm_superspacegroups::stfac_superspace(n, ir, iph, qp::natom(iph), offset, qp::icet(iph), h, s2, f2n, f2m);
        store_magnetic_part(ir, n, f2m);
        return f2n + f2m;
    }
    default: return 0.0f;
    }
}

// The terms of reflection ir that its points read (slot mod(ir, maxoverl) +
// 1 of detail::terms): the shape constants of its profile function, its
// position with the zero and displacement shifts, and the points within its
// cut-off, |x - t0| / H <= Wdt (the right half of profile 11 by its own
// width).  The cut-off is the same test the point loop made: the included
// points of a reflection are consecutive, so the window is found from the
// point at its position outwards.
namespace {
// out[j] += v[j] d f, j < count: the derivatives of one run at a point.
__attribute__((optimize("tree-vectorize"))) void distribute(float* __restrict out, const float* __restrict v,
                                                            int count, float d, float f) {
    for (int j = 0; j < count; ++j) out[j] += v[j] * d * f;
}

// The time-of-flight shape of a reflection at abscissa x, and with want
// the value of every class of factor at the point (any: the point gives
// derivatives).  The widths enter through the Thompson-Cox-Hastings H and
// eta: d/d sigma^2 through HG = sqrt(8 ln 2 sigma^2), d/d gamma through HL.
float tof_reflection(const detail::reflection_terms& rt, float x, bool want, float* v, bool& any) {
    namespace tof = krsl_powderprofiles_tof;
    any = false;
    const int npr = rt.npr;
    const float dt = x - rt.t0;
    const float h = rt.hw, eta = rt.eta1;
    tof::lorcomp = rt.gamma > 0.001f || npr == 7;
    tof::tof_shape_derivatives dd;
    tof::tof_shape_derivatives* pd = want ? &dd : nullptr;
    float omega = 0.0f;
    switch (npr) {
    case 7: case 9: case 10: case 14: tof::tof_jorgensen_vondreele(dt, rt.alpha, rt.beta, h, eta, omega, pd); break;
    case 13: tof::tof_carpenter(dt, rt.dsp, rt.alpha, rt.beta, h, eta, rt.kappa, rt.bank, omega, pd); break;
    default: return 0.0f; // no time-of-flight shape: the reflection adds nothing
    }
    if (!want || !(omega > 1.0e-10f)) return omega;
    any = true;
    float dh_dhg = 1.0f, dh_dhl = 0.0f, de_dhg = 0.0f, de_dhl = 0.0f;
    const float sigma = std::sqrt(rt.sigma2);
    if (tof::lorcomp) {
        const float hg = std::sqrt(fwhm2_per_variance * rt.sigma2);
        pvoigt::dtch(hg, rt.gamma, h, dh_dhg, dh_dhl, de_dhg, de_dhl);
    }
    using fc = qm_profil::factor_class;
    const float var = sigma > 0.0f ? (0.5f * 2.35482f / sigma) * (dh_dhg * dd.gamma + de_dhg * dd.eta) / omega : 0.0f;
    const float lor = (de_dhl * dd.eta + dh_dhl * dd.gamma) / omega;
    const float pos = dd.dt / omega, al = dd.alfa / omega, be = dd.beta / omega;
    v[int(fc::one)] = 1.0f;
    v[int(fc::zero)] = 0.0f;
    v[int(fc::tof_var)] = var;
    v[int(fc::tof_lor)] = lor;
    v[int(fc::tof_pos)] = pos;
    v[int(fc::tof_alpha)] = al;
    v[int(fc::tof_beta)] = be;
    const float kap = npr == 13 ? dd.kappa / omega : 0.0f;
    v[int(fc::tof_kappa)] = kap;
    const float d = rt.dsp, xi = rt.xi, hs = rt.hss;
    if (hs < 1.0e-10f) {
        v[int(fc::tof_strain)] = v[int(fc::tof_xi)] = 0.0f;
    } else {
        const float g = hs / 2.35482f;
        v[int(fc::tof_strain)] = xi * 2.7725887f * lor / hs + var * (1.0f - xi) * (1.0f - xi) * d;
        v[int(fc::tof_xi)] = hs * lor + 2.0f * (xi - 1.0f) * var * g * g * d;
    }
    v[int(fc::tof_xcross)] = pos * rt.xc_p + al * rt.xc_a + be * rt.xc_b;
    v[int(fc::tof_wcross)] = pos * rt.wc_p + al * rt.wc_a + be * rt.wc_b;
    v[int(fc::tof_cell)] =
        pos * rt.q_p + var * rt.q_v + lor * rt.q_l + al * rt.q_a + be * rt.q_b + kap * rt.q_k + rt.q_i;
    v[int(fc::tof_bank)] = rt.s_i + al * rt.s_a + kap * rt.s_k;
    return omega;
}

} // namespace

namespace {
// The first k of lo..hi at which pass(k) holds, hi + 1 if none, for a test
// that fails up to one point and passes beyond it: searched outwards from
// the point `guess` in steps that double, then by bisection within the last
// step (a few tests where the guess is near, the same point as a bisection
// of the whole range wherever it is).
template <class Pass>
int first_passing(int lo, int hi, int guess, const Pass& pass) {
    if (lo > hi) return lo;
    const int g = std::clamp(guess, lo, hi);
    int fails = lo - 1, passes = hi + 1; // fails at `fails` (or below the range), passes at `passes` (or above)
    if (pass(g)) {
        passes = g;
        for (int stride = 1; passes - stride >= lo; stride *= 2) {
            if (!pass(passes - stride)) {
                fails = passes - stride;
                break;
            }
            passes -= stride;
        }
    } else {
        fails = g;
        for (int stride = 1; fails + stride <= hi; stride *= 2) {
            if (pass(fails + stride)) {
                passes = fails + stride;
                break;
            }
            fails += stride;
        }
    }
    while (passes - fails > 1) {
        const int mid = fails + (passes - fails) / 2;
        if (pass(mid)) passes = mid;
        else fails = mid;
    }
    return passes;
}

// The point nearest abscissa v of the np points x[0..np) by their first and
// last abscissae, scale = (np - 1) / (x[np - 1] - x[0]) (a start for
// first_passing; 1 where v has no place).
inline int guess_point(const float* x, int np, float scale, float v) {
    const float at = 1.0f + (v - x[0]) * scale;
    if (!(at > 1.0f)) return 1; // also a NaN
    if (!(at < static_cast<float>(np))) return np;
    return static_cast<int>(at + 0.5f);
}
} // namespace

detail::reflection_terms& detail::slot_terms(int irc) {
    if (detail::terms.size() <= static_cast<std::size_t>(irc)) detail::terms.resize(static_cast<std::size_t>(irc) + 1);
    return detail::terms[static_cast<std::size_t>(irc)];
}

void detail::make_slots(int reflections) {
    // Reflection ir takes slot ir % maxoverl + 1: the slots of 1 .. r are
    // 2 .. r + 1 while r < maxoverl, every slot from there on.
    const long m = std::max(qp::maxoverl, 1);
    const long r = std::max(reflections, 0);
    const auto need = static_cast<std::size_t>(r < m ? r + 2 : m + 1);
    if (detail::terms.size() < need) detail::terms.resize(need);
}

float detail::pseudo_voigt_mixing(int n, int iph, int npr, int unit, float tb, float hw) {
    auto par = [&](int j) { return qp::par(iph, j, n); };
    if (unit == 2) return npr == 5 ? par(15) * tb + par(17) : 0.0f;
    if (unit == 1) return 0.0f;
    switch (npr) {
    case 5: case 11: case 12: return par(15) * tb + par(17) + par(33) * hw;
    case 6: return par(17) + 100.0f * par(15) / tb + 10000.0f * par(16) / (tb * tb);
    case 4: return par(17);
    default: return 0.0f;
    }
}

void detail::summation_terms(int ir, int n, int iph, int npr) {
    const int irc = slot_of(ir);
    detail::reflection_terms& rt = slot_terms(irc);
    auto par = [&](int j) { return qp::par(iph, j, n); };
    rt.iph = iph;
    rt.scale = par(1);
    rt.r3 = qp::refs(ir, 3, n);
    rt.f2 = qp::ff(ir, n);
    rt.corr = qp::corr(ir, n);
    rt.active = rt.corr != 0.0f;
    rt.npr = npr;
    rt.ispec = qp::spec_ref(ir, n) ? qp::icod(ir, n) : 0;
    const float hw = qp::refs(ir, 1, n);
    const float tb = qp::refs(ir, 2, n);
    rt.hw = hw;
    rt.tb = tb;
    rt.eta1 = rt.eta2 = 0.0f;
    rt.unit = qp::ixunit(n);
    rt.cd = rt.ci = rt.dd = 0.0f;
    if (rt.unit == 1) {
        // Time of flight: the shape terms, and the window of the one rule the
        // assignment and the R-factors take.
        rt.use_asym = false;
        rt.eta1 = qp::gam(ir, n);
        rt.dsp = qp::refs(ir, 4, n);
        rt.sigma2 = qp::halfg(ir, n);
        rt.gamma = qp::halfl(ir, n);
        rt.alpha = npr == 7 ? 0.0f : qp::refs(ir, 5, n);
        rt.beta = npr == 7 ? 0.0f : qp::refs(ir, 6, n);
        rt.kappa = qp::beta1_i(n) + par(37);
        rt.bank = qp::glb(9, n);
        rt.hss = qp::hss(irc);
        rt.xi = par(33);
        rt.t0 = reflections_mod::tof_position(ir, n, npr);
        rt.hr = hw;
        float left = 0.0f, right = 0.0f;
        qm_calc_tof_en::tof_reach(ir, n, npr, left, right);
        point_range(n, rt.t0 - left, rt.t0 + right, rt.k_lo, rt.k_hi);
        return;
    }
    if (rt.unit == 2) {
        // Energy: the zero (the refined one and that of the resolution
        // file, as Dtt1 and Dtt2 take theirs) and the Dtt2 / d^2 term at
        // every point, no asymmetry; the mixing of profile 5 from the
        // position, of 7 from the widths.
        const float d = qp::refs(ir, 4, n);
        rt.t0 = qp::glb(1, n) + qp::zero_i(n) + tb + qp::dtt2(n) / (d * d);
        rt.use_asym = false;
        rt.hr = hw;
        rt.eta1 = pseudo_voigt_mixing(n, iph, npr, rt.unit, tb, hw);
        if (npr == 7) {
            rt.eta1 = qp::gam(ir, n);
            rt.s_l = rt.d_l = 0.0f;
        }
    } else {
    rt.eta1 = npr == 7 ? qp::gam(ir, n) : pseudo_voigt_mixing(n, iph, npr, rt.unit, tb, hw);
    if (npr == 11) rt.eta2 = par(50) * tb + par(49);
    rt.use_asym = tb <= qp::rlim(n);
    // The zero (the refined one, the instrumental zero of the resolution
    // file, the phase's own) and the two displacement terms: the position
    // the reflection list, the final pass and the zero-corrected output
    // files take.  A term of coefficient 0 adds a zero, which leaves a sum
    // that is not zero as it is: its sine or cosine is then not taken.
    const float along = qp::glb(3, n) + par(97), across = qp::glb(2, n) + par(96);
    const float t_zero = tb + qp::glb(1, n) + qp::zero_i(n) + par(95);
    const bool finite = std::isfinite(tb);
    const float t_along = along == 0.0f && t_zero != 0.0f && finite ? t_zero : t_zero + along * std::sin(tb / deg);
    rt.t0 = across == 0.0f && t_along != 0.0f && finite
                ? t_along
                : t_along + across * (qp::disp_ds(n) ? std::cos(tb / deg) : std::cos(0.5f * tb / deg));
    rt.hr = npr == 11 ? qp::halfl(ir, n) : hw;
    if (npr == 7 || npr == 12) {
        rt.s_l = qp::sl_i(ir, n) + par(41);
        rt.d_l = qp::dl_i(ir, n) + par(42);
    }
    if (npr == 4) {
        rt.cd = par(16) + par(42) * qp::tann(irc);
        rt.ci = par(15);
        rt.dd = par(41) * 57.29578f * qp::tann(irc);
    } else if (npr == -4) {
        rt.ci = par(15);
        rt.dd = par(41) * 57.29578f * qp::tann(irc);
        rt.cd = 0.0f;
    }
    }
    const float t0 = rt.t0;
    // The window: the points whose cut-off test passes.
    const int np = qp::npts(n);
    const float w2 = qp::wdt(n) * qp::wdt(n);
    rt.k_lo = 1;
    rt.k_hi = 0;
    if (np < 1) return;
    // The abscissae of the pattern, x[0..np) (both ends checked here once).
    (void)qp::txv(np, n);
    const float* const x = &qp::txv(1, n);
    auto inside = [&](int k) {
        const float delta = x[k - 1] - t0;
        const float hs = npr == 11 && delta > 0.0f ? rt.hr : hw;
        return !(delta * delta / (hs * hs) > w2);
    };
    // The first point at or after t0 (the points ascend).
    const float scale = np > 1 ? static_cast<float>(np - 1) / (x[np - 1] - x[0]) : 0.0f;
    const int lo = first_passing(1, np, guess_point(x, np, scale, t0), [&](int k) { return !(x[k - 1] < t0); });
    // On each side of t0 the distance grows point by point, so the test
    // passes up to one point and fails beyond it: the ends of the run of
    // passing points are searched from where the cut-off puts them.
    const float reach = qp::wdt(n) * std::max(hw, npr == 11 ? rt.hr : hw);
    const int right =
        first_passing(lo, np, guess_point(x, np, scale, t0 + reach), [&](int k) { return !inside(k); }) - 1;
    const int left = first_passing(1, lo - 1, guess_point(x, np, scale, t0 - reach), inside);
    rt.k_lo = left; // passes: left .. lo - 1
    rt.k_hi = right; // passes: lo .. right
}

// The non-zero derivatives of reflection ir with the class of factor of
// their parameter (qm_profil::factor_classes for the reflection's profile,
// special block, asymmetry and position): the list its points distribute.
void detail::derivative_entries(int n, int iph, int npr, int irc) {
    detail::reflection_terms& rt = detail::terms[static_cast<std::size_t>(irc)];
    rt.runs.clear();
    rt.values.clear();
    qm_profil::factor_context fc;
    fc.n = n;
    fc.iph = iph;
    fc.npr = npr;
    fc.ispec = rt.ispec;
    fc.use_asym = rt.use_asym;
    fc.low_angle = rt.t0 <= 90.0f;
    fc.nomicro = qp::isi(iph) == 0 && qp::istr(iph) <= 1;
    fc.unit = rt.unit;
    thread_local std::vector<std::uint8_t> table;
    qm_profil::factor_classes(fc, table);
    const auto zero = static_cast<std::uint8_t>(qm_profil::factor_class::zero);
    if (qp::maxs > 0) (void)qp::deriv(qp::maxs);
    // The lists take their room at once (grown entry by entry, the first
    // cycle of a refinement of 33 parameters made ten allocations a
    // reflection); they keep it from cycle to cycle.
    int entries = 0;
    for (int k = 1; k <= qp::maxs; ++k)
        if (qp::deriv.u(k) != 0.0f && table[static_cast<std::size_t>(k)] != zero) ++entries;
    rt.values.reserve(static_cast<std::size_t>(entries));
    rt.runs.reserve(static_cast<std::size_t>(entries));
    for (int k = 1; k <= qp::maxs; ++k) {
        const float v = qp::deriv(k);
        const std::uint8_t cls = table[static_cast<std::size_t>(k)];
        if (v == 0.0f || cls == zero) continue;
        detail::derivative_run* last = rt.runs.empty() ? nullptr : &rt.runs.back();
        if (last != nullptr && last->cls == cls && last->k + last->count == k) ++last->count;
        else rt.runs.push_back({k, 1, static_cast<int>(rt.values.size()), cls});
        rt.values.push_back(v);
    }
}


namespace {
// calcul, or with positions_only its first part (calcul_positions): up to
// the widths, without the geometric factor and the derivative vectors.
void reflection_calculation(int ir, int n, bool& neg_gauss, bool& neg_lor, bool positions_only) {
    if (qp::maxparam > 0 && !positions_only) std::fill(&qp::deriv(1), &qp::deriv(qp::maxparam) + 1, 0.0f);
    const rmod::reflection_code_type code = rmod::decode_irefs(qp::irefs(ir, n));
    const int iph = code.phase;
    if (!positions_only) slot_terms(slot_of(ir)).active = false; // until the reflection's terms are made below
    if (qp::jcontr(iph, n) == 0) return;
    const int irc = slot_of(ir);
    const int npr = qp::npro(iph, n);
    int offset = 0;
    for (int p = 1; p < iph; ++p) offset += qp::natom(p);
    auto par = [&](int j) { return qp::par(iph, j, n); };

    // Reciprocal metric (upper triangle): 1/d^2 = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk.
    const mat3_sp al = qms::reciprocal_metric(iph, n);
    const int lambda_index = code.wavelength;
    const int uvw = (lambda_index == 2 && qp::iuvw(n) == 1) ? 43 : 3;
    const float u = par(uvw), v = par(uvw + 1), w = par(uvw + 2);
    const float gsize = par(34);
    const bool special = static_cast<bool>(qp::spec_ref(ir, n));
    const int b = special ? qp::icod(ir, n) : 0;
    const float dg2 = special ? par(b) : 0.0f, dl = special ? par(b + 1) : 0.0f, ds = special ? par(b + 2) : 0.0f,
                du = special ? par(b + 3) : 0.0f, dy = special ? par(b + 4) : 0.0f;

    const rmod::harmonics_type hm = rmod::reflection_harmonics(ir, n, iph);
    const vec3_sp h = rmod::harmonic_vector(ir, n, hm);

    const float q = al(1, 1) * h(1) * h(1) + al(2, 2) * h(2) * h(2) + al(3, 3) * h(3) * h(3) +
                    al(2, 3) * h(2) * h(3) + al(1, 3) * h(1) * h(3) + al(1, 2) * h(1) * h(2);
    const float lambda = qp::lamda(std::max(lambda_index, 1), n);
    const float sin2 = 0.25f * lambda * lambda * q;
    if (sin2 > 1.0f || !(q > 0.0f)) {
        // Beyond 2theta = 180 degrees: out of range for this cycle, marked by
        // a zero correction factor (summat skips it), with a zero F^2 and an
        // empty slot, so that no other reflection's derivatives are passed on.
        qp::ff(ir, n) = 0.0f;
        qp::corr(ir, n) = 0.0f;
        for (int k = 1; k <= qp::maxs; ++k) qp::dersto(irc, k) = 0.0f;
        return;
    }
    const float s2 = 0.25f * q; // (sin theta / lambda)^2
    const float cos2 = 1.0f - sin2;
    const float tan2 = sin2 / cos2;
    const float t = std::sqrt(tan2);
    const float cost = std::sqrt(cos2);
    qp::tann(irc) = t;
    const float theta2 = 2.0f * std::atan(t); // radians
    // sin and cos of 2theta: read by the split of profile 11 and by the
    // derivatives only.
    const bool two_theta_terms = npr == 11 || qp::maxs != 0;
    const float sin2t = two_theta_terms ? std::sin(theta2) : 0.0f, cos2t = two_theta_terms ? std::cos(theta2) : 0.0f;

    // Layer broadening of a stacked phase: the breadth L in 1/d of the
    // reflection as a width in degrees 2theta, lambda (360/pi) L / cos(theta).
    const float wlayer = lambda * two_deg * rmod::layer_term(iph, h, 1.0f / std::sqrt(q)) / cost;

    qms::deriv_vector dvv, dvs, dshv; // zeros
    float s_strain = 0.0f, z_size = 0.0f, shift = 0.0f;
    // The derivative vectors only when parameters are refined (they are
    // read below only then).
    const bool derivatives = qp::maxs != 0 && !positions_only;
    qms::strain(n, ir, h, iph, s_strain, q, al, derivatives ? &dvv : nullptr);
    qms::sizef(n, rmod::satellite_set(n, ir, iph), std::max(lambda_index, 1), h, iph, z_size, q, al, derivatives ? &dvs : nullptr);
    float ucoef = u + s_strain, xprime = 0.0f, yprime = 0.0f;
    const float xi = par(33);
    if (npr == 7) {
        qp::hss(irc) = std::sqrt(std::abs(s_strain));
        ucoef = u + du + (1.0f - xi) * (1.0f - xi) * s_strain;
        xprime = std::sqrt(std::abs(s_strain)) * xi + par(15);
        yprime = dy + z_size + par(16);
    }
    qms::shifhkl(n, ir, std::max(lambda_index, 1), h, iph, t, shift, q, al, derivatives ? &dshv : nullptr);
    const float position = ds + shift + deg * theta2;
    qp::refs(ir, 2, n) = position;
    // The geometric factor (Lorentz-polarisation, absorption, illumination)
    // follows the reflection: taken again at its current Bragg angle, from
    // the current cell and wavelength, times the multipliers of the list.
    // The zero and the displacement shifts move where the peak is read, not
    // the angle at which the crystal scatters, so they do not enter it.  A
    // list without multipliers (lp_mult 0, made by hand) keeps its column 3.
    if (!positions_only && qp::lp_mult(ir, n) != 0.0f) {
        float lp = 1.0f;
        rmod::lpabs(iph, n, sin2, std::sqrt(sin2), cost, shift + deg * theta2, lp, std::max(lambda_index, 1));
        qp::refs(ir, 3, n) = lp * qp::lp_mult(ir, n);
    }
    qp::refs(ir, 4, n) = 1.0f / std::sqrt(q);
    const bool in_asym = position <= qp::rlim(n);
    // tan 2theta enters the asymmetry alone (its value, its derivatives),
    // which only a reflection within Rlim takes: taken for those.
    if (in_asym) qp::tann2(irc) = std::tan(theta2);

    const float c = qp::disp_ds(n) ? cos2t : cost;
    const float p_split = position + qp::glb(2, n) * c + qp::glb(3, n) * sin2t;
    float hg2 = w + qp::ggi(ir, n) + dg2 + gsize / cos2 + wlayer * wlayer + (v + ucoef * t) * t;
    if (npr == 11 && p_split <= 90.0f) hg2 += par(41) / tan2;
    if (hg2 < 0.0f) {
        qp::halfg(ir, n) = tiny_width;
        neg_gauss = true;
        negative_width_record(" => Square of FWHM(G) < 0 at 2theta: ", position, iph, " -> Fixing to HG=1.0e-10");
    } else {
        qp::halfg(ir, n) = std::sqrt(hg2);
    }
    float hwidth = qp::halfg(ir, n);
    if (npr == 7) {
        float hl = dl + qp::cci(ir, n) + yprime / cost + xprime * t;
        if (hl < 0.0f) {
            hl = tiny_width;
            neg_lor = true;
            negative_width_record(" => Lorentzian FWHM < 0 at 2theta: ", position, iph, " -> Fixing to HL=1.0e-10");
        }
        qp::halfl(ir, n) = hl;
        float eta = 0.0f;
        pvoigt::tch(qp::halfg(ir, n), hl, hwidth, eta);
        qp::gam(ir, n) = eta;
    } else if (npr == 11) {
        float hr2 = gsize / cos2 + par(48) + (s_strain + par(46)) * tan2 + par(47) * t;
        if (p_split > 90.0f) hr2 += par(42) / tan2;
        qp::halfl(ir, n) = hr2 < 0.0f ? tiny_width : std::sqrt(hr2);
    }
    qp::refs(ir, 1, n) = hwidth;
    if (positions_only) return;

    float f2 = squared_structure_factor(ir, n, iph, offset, h, s2);
    qp::ff(ir, n) = f2;
    float intensity = f2;
    rmod::corrections(n, std::max(lambda_index, 1), ir, iph, q, s2, h, al, std::sqrt(sin2), intensity,
                      qp::maxs != 0 ? 1 : 0);
    summation_terms(ir, n, iph, npr);
    if (qp::maxs == 0) return;

    // The derivative entries: intensity parameters hold the derivative of
    // F^2 corr, width parameters I times the derivative of the squared
    // width (or of the term they enter), position parameters I times that of
    // the position in degrees (metric and propagation vector: twice that),
    // mixing parameters I times that of eta or m.
    const float in = intensity;
    const float qf = (lambda * lambda / 4.0f) * two_deg / (std::sqrt(sin2) * cost) * in;
    if (par(1) != 0.0f) add_phase(iph, 1, n, in / par(1));
    const float hh[6] = {h(1) * h(1), h(2) * h(2), h(3) * h(3), h(2) * h(3), h(1) * h(3), h(1) * h(2)};
    for (int j = 0; j < 6; ++j) add_phase(iph, 6 + j, n, qf * hh[j]);
    detail::add_vector_entries(iph, hm, h, al, qf);
    if (qp::ishif(iph) != 0) {
        for (int j = 1; j <= 21; ++j) {
            const int slot = shift_slot(qp::ishif(iph), h, j);
            if (slot != 0 && dshv(j) != 0.0f) add_phase(iph, slot, n, dshv(j) * in);
        }
    }
    add_phase(iph, uvw, n, in * tan2);
    add_phase(iph, uvw + 1, n, in * t);
    add_phase(iph, uvw + 2, n, in);
    add_phase(iph, 34, n, in / cos2);
    for (int j = 18; j <= 32; ++j)
        add_phase(iph, j, n, (npr == 7 ? 0.5f * t : tan2) * dvv(j - 17) * in);
    const int anpr = std::abs(npr);
    if (npr == 7) {
        add_phase(iph, 33, n, qp::hss(irc) * in * t);
        add_phase(iph, 15, n, in);
        add_phase(iph, 16, n, in / cost);
        if (qp::isi(iph) != 0 || qp::istr(iph) == 2 || qp::istr(iph) == 3)
            for (int j = 51; j <= 59; ++j) add_phase(iph, j, n, dvs(j - 50) * in / cost);
        if (in_asym) {
            add_phase(iph, 41, n, in);
            add_phase(iph, 42, n, in);
        }
    } else {
        add_phase(iph, 33, n, hwidth * in);
    }
    if (npr == 11) {
        add_phase(iph, 46, n, in * tan2);
        add_phase(iph, 47, n, in * t);
        add_phase(iph, 48, n, in);
        add_phase(iph, 49, n, in);
        add_phase(iph, 50, n, position * in);
    }
    if (anpr == 4 || npr == 5 || npr == 6 || npr == 11 || npr == 12) add_phase(iph, 17, n, in);
    if (anpr == 4) add_phase(iph, 15, n, in);
    if (npr == 5 || npr == 11 || npr == 12) add_phase(iph, 15, n, position * in);
    if (npr == 6) add_phase(iph, 15, n, 100.0f * in / position);
    if (npr == 4) add_phase(iph, 16, n, in);
    if (npr == 6) add_phase(iph, 16, n, 10000.0f * in / (position * position));
    if (anpr == 4 || (npr == 12 && in_asym)) add_phase(iph, 41, n, in);
    if (npr == 11) add_phase(iph, 41, n, in / tan2);
    if (npr == 4 || (npr == 12 && in_asym)) add_phase(iph, 42, n, in);
    if (npr == 11) add_phase(iph, 42, n, in / tan2);
    if (special) {
        add_phase(iph, b, n, in);
        add_phase(iph, b + 1, n, in);
        add_phase(iph, b + 2, n, in);
        add_phase(iph, b + 3, n, in * tan2);
        add_phase(iph, b + 4, n, in / cost);
    }
    add_pattern(1, n, in);
    add_pattern(2, n, in * c);
    add_pattern(3, n, in * sin2t);
    add_pattern(9, n, (t / qp::lamda(1, n)) * two_deg * in);
    if (qp::ph_shift(iph, n) != 0) {
        add_phase(iph, 95, n, in);
        add_phase(iph, 96, n, in * c);
        add_phase(iph, 97, n, in * sin2t);
    }
    if (in_asym) {
        add_phase(iph, 14, n, -in / t);
        add_phase(iph, 35, n, -in / t);
        add_phase(iph, 36, n, -in / qp::tann2(irc));
        add_phase(iph, 37, n, -in / qp::tann2(irc));
    }
    for (int k = 1; k <= qp::maxs; ++k) qp::dersto(irc, k) = qp::deriv(k);
    derivative_entries(n, iph, npr, irc);
}
} // namespace

void calcul(int ir, int n, bool& neg_gauss, bool& neg_lor) { reflection_calculation(ir, n, neg_gauss, neg_lor, false); }

void calcul_positions(int ir, int n, bool& neg_gauss, bool& neg_lor) {
    reflection_calculation(ir, n, neg_gauss, neg_lor, true);
}

// ---- the profile points, reflection after reflection ---------------------------------------
//
// The points of a chunk (at most point_batch consecutive points of a block)
// are computed reflection after reflection: each reflection, in the order of
// the list, adds its peak and its derivatives to the points of the chunk
// within its window, then every point is finished (its value, background,
// weight).  Each point therefore receives the contributions of its
// reflections in their order, as a point computed alone does, and the sums
// are the same bit for bit however the points are grouped.
namespace {

constexpr int point_batch = 64;

// The constants of reflection rt that the peak-shape routines read from
// prfx and the per-thread shape arrays, set once for all its points.
void reflection_setup(int n, const detail::reflection_terms& rt) {
    const int iph = rt.iph;
    prfx::iph = iph;
    const int npr = rt.npr;
    switch (npr) {
    case 5: case 11: case 12: case 7: case 4: qp::etm1(iph, n) = rt.eta1; break;
    case 6:
        qp::etm1(iph, n) = rt.eta1;
        qm_profil::prsvii(n);
        break;
    default: break;
    }
    if (npr == 11) qp::etm2(iph, n) = rt.eta2;
    prfx::use_asym = rt.use_asym;
    prfx::tl1 = rt.hw;
    prfx::twoth0 = rt.t0;
    if (npr == 7 || npr == 12) {
        prfx::s_l = rt.s_l;
        prfx::d_l = rt.d_l;
    } else if (npr == 11) {
        prfx::tl2 = rt.hr;
    }
    if (npr == 4 || npr == -4) {
        prfx::cd = rt.cd;
        prfx::ci = rt.ci;
        prfx::dd = rt.dd;
    }
}

// One point at abscissa x of reflection ir (slot irc, terms rt, set up by
// reflection_setup for the constant-wavelength and energy units): its
// intensity added to ysum and, with want, its derivatives to deriv.
void reflection_point(int n, const detail::reflection_terms& rt, int irc, int ir, float x, bool want, float& ysum,
                      float* deriv) {
    float values[qm_profil::n_factor_classes];
    if (rt.unit == 1) {
        bool any = false;
        const float omega = tof_reflection(rt, x, want, values, any);
        const float d = rt.scale * rt.r3 * omega;
        ysum += d * rt.f2 * rt.corr;
        if (!any) return;
        for (const detail::derivative_run& run : rt.runs)
            distribute(deriv + (run.k - 1), rt.values.data() + run.first, run.count, d, values[run.cls]);
        return;
    }
    const int n_ = n;
    const int iph = rt.iph;
    const int npr = rt.npr;
    const float hw = rt.hw;
    prfx::twotheta = x;
    const float t0 = rt.t0;
    prfx::delta = x - t0;
    float hs = hw;
    if (npr == 11 && prfx::delta > 0.0f) hs = prfx::tl2;
    const float x2 = prfx::delta * prfx::delta / (hs * hs);
    float fa = 0.0f, fb = 0.0f, asum = 0.0f, asym = 1.0f;
    if (prfx::use_asym) {
        qm_profil::fabzp(prfx::delta / hw, fa, fb);
        asum = (qp::par(iph, 14, n_) * fa + qp::par(iph, 35, n_) * fb) / qp::tann(irc) +
               (qp::par(iph, 36, n_) * fa + qp::par(iph, 37, n_) * fb) / qp::tann2(irc);
        asym = 1.0f - asum;
        if (asym <= 0.0f) asym = 1.0e-4f;
    }
    const float omega = qm_profil::profil(n, npr, x2, t0);
    ysum += rt.scale * rt.r3 * omega * asym * rt.f2 * rt.corr;
    if (!want) return;
    const float d = rt.scale * rt.r3 * omega * asym;
    bool any = false;
    if (npr == 7) any = qm_profil::factor_values_pr7(n, ir, irc, omega, fa, fb, asym, values);
    else if (npr == 12) any = qm_profil::factor_values_pr12(n, irc, omega, fa, fb, asym, values);
    else any = qm_profil::factor_values_prof(n, npr, irc, omega, x2, hs, asym, fa, fb, values);
    if (!any) return;
    // The reflection's own non-zero derivatives, each times the factor of
    // its class (runs made in range by calcul).
    for (const detail::derivative_run& run : rt.runs)
        distribute(deriv + (run.k - 1), rt.values.data() + run.first, run.count, d, values[run.cls]);
}

// True when the pseudo-Voigt kernel below serves reflection rt: profile 5
// without asymmetry, at constant wavelength or in energy, every derivative
// run of a class the kernel computes.
bool pseudo_voigt_kernel(const detail::reflection_terms& rt) {
    if (rt.unit == 1 || rt.npr != 5 || rt.use_asym) return false;
    using fc = qm_profil::factor_class;
    for (const detail::derivative_run& run : rt.runs) {
        const auto c = static_cast<fc>(run.cls);
        if (c != fc::one && c != fc::width && c != fc::position && c != fc::half_position && c != fc::mixing)
            return false;
    }
    return true;
}

// The derivatives of a chunk while its reflections are added: parameter k
// (0-based) of the point at chunk position c at cols[k point_batch + c],
// so that the points of one reflection are consecutive; rows of a point
// are made from them once the reflections are done.
//
// The kernels below are made for processors with AVX2 and without
// (QM_POINT_KERNEL_VARIANTS).

// ysum[at[c]] += d[c] f2 corr, c < m, at ascending: as one vector where the
// points are consecutive.
__attribute__((QM_POINT_KERNEL_VARIANTS)) void
add_intensities(int m, const int* __restrict at, const float* __restrict d, float f2, float corr,
                float* __restrict ysum) {
    if (m > 0 && at[m - 1] - at[0] == m - 1) {
        float* __restrict o = ysum + at[0];
        for (int c = 0; c < m; ++c) o[c] += d[c] * f2 * corr;
    } else {
        for (int c = 0; c < m; ++c) ysum[at[c]] += d[c] * f2 * corr;
    }
}

// The pseudo-Voigt of reflection rt at the m (at most point_batch) points
// x[c], the same arithmetic as profil and factor_values_prof for profile 5
// without asymmetry, as vectors over the points: the intensity added to
// ysum[at[c]] and, with want, the derivatives to cols at the positions at[c].
// Made twice, for processors with AVX2 (vectors of eight, taken where the
// processor has them) and without: the same operations in the same order,
// without fused multiply-adds, so the same bits either way.
__attribute__((QM_POINT_KERNEL_VARIANTS)) void
pseudo_voigt_points(const detail::reflection_terms& rt, int m, const float* __restrict x, const int* __restrict at,
                    bool want, float* __restrict ysum, float* __restrict cols) {
    namespace pv = pseudo_voigt_mod;
    float x2[point_batch], g[point_batch], d[point_batch], ls[point_batch], lor[point_batch];
    float f_width[point_batch], f_pos[point_batch], f_half[point_batch], f_mix[point_batch];
    const float t0 = rt.t0, h = rt.hw, hh = h * h, eta = rt.eta1;
    const float sr = rt.scale * rt.r3;
    // x^2, 1 + 4 x^2 and the normalised Lorentzian of every point, each
    // taken once and read wherever it enters.
    for (int c = 0; c < m; ++c) {
        const float delta = x[c] - t0;
        x2[c] = delta * delta / hh;
        ls[c] = 1.0f + 4.0f * x2[c];
        lor[c] = pv::lorentz_norm / ls[c];
    }
    const float wg = (1.0f - eta) * pv::gauss_norm, sg = pv::gauss_slope * (1.0f - eta), el = pv::eight_over_pi * eta;
    // The Gaussian, one exponential a point where it can change a value:
    // none where it rounds to 0 (gauss_peak written out: a routine of other
    // optimisation options is not inlined here), nor far in the tail where
    // each sum it enters (wg g + eta L for the value; el / l^2 + sg g and
    // L - gauss_norm g for the derivatives) holds another term so much
    // larger that it is that term, rounded, with or without it.  There the
    // Gaussian is below exp(-26) < 5.2e-12, so each of its products is
    // below the coefficient times 5.2e-12, and a product below 2^-26 of the
    // other term is less than half the place of the sum: the sum is the
    // other term, bit for bit, and the Gaussian is taken as 0.
    {
        constexpr float tail = pv::gauss_tail_exponent, tail_bound = pv::gauss_tail_bound;
        constexpr float quarter_place = pv::quarter_place;
        const float wg_tail = __builtin_fabsf(wg) * tail_bound, sg_tail = __builtin_fabsf(sg) * tail_bound,
                    gn_tail = pv::gauss_norm * tail_bound;
        // (Tests joined by &, without branches, so that the loops are vectors.)
        int needed[point_batch];
        if (want) {
            for (int c = 0; c < m; ++c) {
                const float e = -pv::four_ln2 * x2[c];
                const float l = ls[c];
                const float lorentz = lor[c];
                const bool negligible = (e < tail) & (wg_tail < __builtin_fabsf(eta * lorentz) * quarter_place) &
                                        (sg_tail < __builtin_fabsf(el / (l * l)) * quarter_place) &
                                        (gn_tail < __builtin_fabsf(lorentz) * quarter_place);
                needed[c] = !(e < -104.0f) & !negligible;
            }
        } else {
            for (int c = 0; c < m; ++c) {
                const float e = -pv::four_ln2 * x2[c];
                const bool negligible = (e < tail) & (wg_tail < __builtin_fabsf(eta * lor[c]) * quarter_place);
                needed[c] = !(e < -104.0f) & !negligible;
            }
        }
        for (int c = 0; c < m; ++c) {
            const float e = -pv::four_ln2 * x2[c];
            g[c] = needed[c] ? std::exp(e) : 0.0f;
        }
    }
    const float f2 = rt.f2, corr = rt.corr;
    if (!want) {
        for (int c = 0; c < m; ++c) {
            const float v = wg * g[c] + eta * lor[c];
            d[c] = sr * (v / h);
        }
        add_intensities(m, at, d, f2, corr, ysum);
        return;
    }
    const float two_hh = 2.0f * hh;
    const float g_asym = 0.0f / (2.0f * h); // no asymmetry: its width term, 0 (or the NaN of a zero width)
    // Divisions are taken on every point and their value kept where the
    // shape routines take them (the same values; no branch in the loop).
    for (int c = 0; c < m; ++c) {
        const float l = ls[c];
        const float lorentz = lor[c];
        const float v = wg * g[c] + eta * lorentz;
        const float minus_dx = el / (l * l) + sg * g[c];
        const float d_eta = lorentz - pv::gauss_norm * g[c];
        const float q = minus_dx / v;
        const float p = v > 0.0f ? q : 0.0f;
        const float om = v / h;
        d[c] = sr * om;
        const float delta = x[c] - t0;
        f_width[c] = (2.0f * p * x2[c] - 1.0f) / two_hh + g_asym;
        const float z = p * 2.0f * delta / hh + 0.0f;
        f_pos[c] = z;
        f_half[c] = 0.5f * z;
        const float e = d_eta / (h * om);
        f_mix[c] = om > 0.0f ? e : 0.0f;
    }
    add_intensities(m, at, d, f2, corr, ysum);
    using fc = qm_profil::factor_class;
    const bool consecutive = at[m - 1] - at[0] == m - 1;
    for (const detail::derivative_run& run : rt.runs) {
        const float* f = nullptr;
        switch (static_cast<fc>(run.cls)) {
        case fc::width: f = f_width; break;
        case fc::position: f = f_pos; break;
        case fc::half_position: f = f_half; break;
        case fc::mixing: f = f_mix; break;
        default: break; // one: the factor 1
        }
        for (int j = 0; j < run.count; ++j) {
            const float vj = rt.values[static_cast<std::size_t>(run.first + j)];
            float* __restrict col = cols + static_cast<std::size_t>(run.k - 1 + j) * point_batch;
            if (consecutive) {
                float* __restrict o = col + at[0];
                if (f == nullptr)
                    for (int c = 0; c < m; ++c) o[c] += vj * d[c];
                else
                    for (int c = 0; c < m; ++c) o[c] += vj * d[c] * f[c];
            } else {
                for (int c = 0; c < m; ++c) col[at[c]] += vj * d[c] * (f == nullptr ? 1.0f : f[c]);
            }
        }
    }
}

// The per-thread work rows of the chunks: the derivatives by parameter
// (cols) and one point's derivatives of one reflection (one, kept zero
// between uses).
struct chunk_store {
    std::vector<float> cols, one;
};
chunk_store& chunk_store_of(int ms) {
    thread_local chunk_store s;
    const std::size_t need = static_cast<std::size_t>(ms) * point_batch;
    if (s.cols.size() < need) s.cols.resize(need);
    if (s.one.size() < static_cast<std::size_t>(ms)) s.one.assign(static_cast<std::size_t>(ms), 0.0f);
    return s;
}

// Reflection ir (its terms made this cycle) at the m points x[c] of a
// chunk, which add to ysum[at[c]] and (with want) to the derivatives at
// chunk positions at[c] of s.cols.
void reflection_points(int n, int ir, int m, const float* x, const int* at, bool want, float* ysum, chunk_store& s) {
    const int irc = slot_of(ir);
    const detail::reflection_terms& rt = detail::terms[static_cast<std::size_t>(irc)];
    if (rt.unit != 1) reflection_setup(n, rt);
    if (pseudo_voigt_kernel(rt)) {
        pseudo_voigt_points(rt, m, x, at, want, ysum, s.cols.data());
        return;
    }
    float* const one = s.one.data();
    // The exponential integrals of a time-of-flight shape with a Lorentzian
    // part, for all the points at once (tof_reflection's distances).
    if (rt.unit == 1 && (rt.npr == 7 || rt.npr == 9 || rt.npr == 10 || rt.npr == 14) &&
        (rt.gamma > 0.001f || rt.npr == 7)) {
        float dt[point_batch];
        for (int c = 0; c < m; ++c) dt[c] = x[c] - rt.t0;
        krsl_powderprofiles_tof::lorentz_sides_ahead(m, dt, rt.alpha, rt.beta, rt.hw);
    }
    for (int c = 0; c < m; ++c) {
        reflection_point(n, rt, irc, ir, x[c], want, ysum[at[c]], want ? one : nullptr);
        if (!want) continue;
        // The point's terms, as they were added to a row of zeros, onto its
        // sums (each parameter once in the runs).
        for (const detail::derivative_run& run : rt.runs)
            for (int k = run.k - 1; k < run.k - 1 + run.count; ++k) {
                s.cols[static_cast<std::size_t>(k) * point_batch + static_cast<std::size_t>(at[c])] += one[k];
                one[k] = 0.0f;
            }
    }
}

// The columns of pattern n that the points of a chunk read and write,
// their extent checked once at the chunk's first and last point (the
// points ascend), so that each point reads them unchecked, and the
// pattern's settings of the weights, which the point loop does not change.
struct chunk_columns {
    using weighting_type = std::remove_cvref_t<decltype(qp::wght(1))>;
    int n = 0;
    bool refined = false;
    bool curve = false; // the background from its stored curve (else the column bk)
    int iwgt = 0;
    float cnorm = 0.0f, w_pat = 0.0f;
    weighting_type wght{}; // (read for iwgt 3)
};
chunk_columns columns_of(int n, int p_first, int p_last) {
    chunk_columns c;
    c.n = n;
    c.refined = refined_job(qp::jobtyp(n));
    if (c.refined) {
        c.curve = qm_profil::background_from_curve(n);
        c.iwgt = qp::iwgt(n);
        c.cnorm = qp::cnorm(n);
        c.w_pat = qp::w_pat(n);
        if (c.iwgt == 3) c.wght = qp::wght(n);
    }
    for (const int i : {p_first, p_last}) {
        (void)qp::txv(i, n), (void)qp::yc(i, n);
        if (!c.refined) continue; // (the others read only by a refinement)
        (void)qp::y(i, n), (void)qp::var(i, n);
        if (c.iwgt == 1) (void)qp::iww(i, n);
        if (!c.curve) (void)qp::bk(i, n);
    }
    return c;
}

// What follows the reflections of point i: its calculated value, the
// background and its derivatives, the variance and weight.
point_result finish_point(int i, const chunk_columns& cols, float x, float ysum, float* deriv, bool background,
                          const qm_profil::point_background_type* model) {
    point_result out{};
    const int n = cols.n;
    const int ms = qp::maxs;
    prfx::twotheta = x;
    qp::yc.u(i, n) = ysum;
    if (!cols.refined) return out;
    const float bkg = cols.curve ? qm_profil::backa(i, n) : qp::bk.u(i, n);
    const float r = qp::y.u(i, n) - ysum - bkg;
    prfx::delta = r;
    if (ms == 0 || deriv == nullptr) return out;
    if (background) {
        if (model != nullptr) qm_profil::add_background_derivatives(*model, i, deriv);
        else qm_profil::add_background_derivatives(i, n, deriv);
    }
    const float yc_total = ysum + bkg;
    float v = qp::var.u(i, n);
    switch (cols.iwgt) {
    case 1:
        v = std::abs(yc_total / static_cast<float>(qp::iww.u(i, n))) * cols.cnorm;
        qp::var.u(i, n) = v;
        break;
    case 2: {
        const float e = 0.2f * (2.0f * yc_total + qp::y.u(i, n)) / 3.0f;
        v += e * e;
        break;
    }
    case 3: {
        // The weighting record: refine flag, then a to f (fields 2 to 7).
        const auto& rec = cols.wght;
        const float ym = rec.f * qp::y.u(i, n) + (1.0f - rec.f) * yc_total;
        v += rec.a * ym * rec.a * ym + rec.b * ym + rec.d;
        break;
    }
    default: break;
    }
    // A point without a positive variance carries no information: it adds
    // nothing to the normal equations (its calculated value stands).
    if (!(v > 0.0f)) return out;
    out.adds = true;
    out.w = cols.w_pat / v;
    out.r = r;
    return out;
}

} // namespace

namespace {
// The positions 0 .. point_batch - 1 of a chunk, in order.
constexpr std::array<int, point_batch> chunk_positions = [] {
    std::array<int, point_batch> a{};
    for (int c = 0; c < point_batch; ++c) a[static_cast<std::size_t>(c)] = c;
    return a;
}();

// Whether reflection ir is within the reflection range first[c] .. last[c]
// of each of `count` points (a range with first 0, or last before first,
// holds none): the tests joined by |, without branches, one vector
// operation a few points.
__attribute__((QM_POINT_KERNEL_VARIANTS)) bool ranges_hold(const int* __restrict first, const int* __restrict last,
                                                           int count, int ir) {
    int outside = 0;
    for (int c = 0; c < count; ++c) {
        const int f = first[c], l = last[c];
        outside |= static_cast<int>(f == 0) | static_cast<int>(l < f) | static_cast<int>(ir < f) |
                   static_cast<int>(ir > l);
    }
    return outside == 0;
}

// The points of a chunk or of one point alone: x the abscissae (nullptr:
// those of the points).
void chunk_points(int n, const int* point, const float* x, const int* first, const int* last, int count,
                  float* rows, point_result* results, bool background,
                  const qm_profil::point_background_type* model = nullptr) {
    const int ms = qp::maxs;
    const bool want = refined_job(qp::jobtyp(n)) && ms > 0 && rows != nullptr;
    chunk_store& s = chunk_store_of(std::max(ms, 1));
    // The background's derivatives of a batch's rows at once (finish_point
    // then adds none).
    const bool rows_background = want && background && model != nullptr;
    for (int lo = 0; lo < count; lo += point_batch) {
        const int m = std::min(point_batch, count - lo);
        const chunk_columns cols = columns_of(n, point[lo], point[lo + m - 1]);
        float xs[point_batch], ysum[point_batch], xr[point_batch];
        int at[point_batch];
        float* const chunk_rows =
            rows != nullptr ? rows + static_cast<std::size_t>(lo) * static_cast<std::size_t>(ms) : nullptr;
        // (a whole chunk's columns cleared in one fill of the block: one
        // short fill a column cost a string store's start each; a shorter
        // chunk, as the single point of summat, clears its lanes alone)
        if (want && m == point_batch) std::fill_n(s.cols.data(), static_cast<std::size_t>(ms) * point_batch, 0.0f);
        else if (want)
            for (int k = 0; k < ms; ++k)
                std::fill_n(s.cols.data() + static_cast<std::size_t>(k) * point_batch, m, 0.0f);
        int r_lo = 0, r_hi = -1;
        for (int c = 0; c < m; ++c) {
            const int i = point[lo + c];
            xs[c] = x != nullptr ? x[lo + c] : qp::txv.u(i, n);
            ysum[c] = 0.0f;
            const int f = first[lo + c], l = last[lo + c];
            if (f == 0 || l < f) continue;
            r_lo = r_hi < r_lo ? f : std::min(r_lo, f);
            r_hi = std::max(r_hi, l);
        }
        const int p_lo = point[lo], p_hi = point[lo + m - 1];
        // The batch's backgrounds, which finish_point reads after the
        // reflections, asked for now: written by the background's pass
        // (on a team, by any member), their lines then come in while the
        // reflections are summed rather than at the first point that reads
        // them (2 % of the one-thread time of a 100,001-point refinement).
        if (cols.refined && !cols.curve) {
            const float* const b_lo = &qp::bk.u(std::min(p_lo, p_hi), n);
            const float* const b_hi = &qp::bk.u(std::max(p_lo, p_hi), n);
            krsl_platform::prefetch_lines(b_lo, static_cast<std::size_t>(b_hi - b_lo + 1) * sizeof(float));
        }
        for (int ir = r_lo; ir <= r_hi; ++ir) {
            const detail::reflection_terms& rt = detail::terms[static_cast<std::size_t>(slot_of(ir))];
            // The window first: a reflection out of range or not
            // contributing has none; the points within the cut-off of the
            // others were found when they were computed.
            if (!rt.active || rt.k_hi < p_lo || rt.k_lo > p_hi) continue;
            // The points of the chunk within its window, c0 .. c1 - 1 (the
            // points ascend), and of those the ones whose reflection range
            // holds it: in most chunks all of them, whose abscissae and
            // positions are then read where they are rather than gathered
            // point by point.
            const int c0 = static_cast<int>(std::lower_bound(point + lo, point + lo + m, rt.k_lo) - (point + lo));
            const int c1 = static_cast<int>(std::upper_bound(point + lo + c0, point + lo + m, rt.k_hi) - (point + lo));
            if (c1 <= c0) continue;
            if (ranges_hold(first + lo + c0, last + lo + c0, c1 - c0, ir)) {
                reflection_points(n, ir, c1 - c0, xs + c0, chunk_positions.data() + c0, want, ysum, s);
                continue;
            }
            int k = 0;
            for (int c = c0; c < c1; ++c) {
                const int f = first[lo + c], l = last[lo + c];
                if (f == 0 || l < f || ir < f || ir > l) continue;
                xr[k] = xs[c];
                at[k] = c;
                ++k;
            }
            if (k > 0) reflection_points(n, ir, k, xr, at, want, ysum, s);
        }
        for (int c = 0; c < m; ++c) {
            float* row = chunk_rows != nullptr ? chunk_rows + static_cast<std::size_t>(c) * static_cast<std::size_t>(ms)
                                               : nullptr;
            if (row != nullptr) {
                if (want) {
                    // The point's column of the batch into its row: unrolled,
                    // so that a round does four elements whatever the
                    // loop's place in the code (a one-element loop that
                    // crosses a 64-byte line of code runs at half speed).
                    const float* const col = s.cols.data() + c;
#pragma GCC unroll 4
                    for (int k = 0; k < ms; ++k) row[k] = col[static_cast<std::size_t>(k) * point_batch];
                } else
                    std::fill_n(row, ms, 0.0f);
            }
            results[lo + c] = finish_point(point[lo + c], cols, xs[c], ysum[c], row, background && !rows_background,
                                           model);
        }
        // The background's derivatives of the batch's points onto their
        // rows (after the reflections', as finish_point adds them), the
        // series' basis of all of them at once.
        if (rows_background) qm_profil::add_background_derivatives(*model, m, point + lo, chunk_rows, ms);
    }
}
} // namespace

point_result summation_point(int i, int n, float x, int first, int last, float* deriv, bool background) {
    point_result out{};
    chunk_points(n, &i, &x, &first, &last, 1, deriv, &out, background);
    return out;
}

void detail::summation_chunk(int n, const int* point, const int* first, const int* last, int count, float* rows,
                             point_result* results, bool background,
                             const qm_profil::point_background_type* model) {
    chunk_points(n, point, nullptr, first, last, count, rows, results, background, model);
}

void summat(int i, int n, float x) {
    (void)slot_terms(1); // the slots exist (made by calcul)
    float* d = nullptr;
    if (qp::maxs > 0) {
        (void)qp::deriv(qp::maxs); // one check of the extent
        d = &qp::deriv.u(1);
    }
    const point_result p = summation_point(i, n, x, qp::iord1(n), qp::iord2(n), d);
    if (p.adds) add_to_normal_equations(p.w, p.r);
}

} // namespace qm_iterate_calc_cw
