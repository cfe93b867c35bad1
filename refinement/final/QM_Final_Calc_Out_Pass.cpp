// qm_final_calc_out: the final pass over the reflections and observed
// intensities of a powder pattern.  The position, window, shape terms and
// the Rietveld partition of every reflection come from the routines that the
// Bragg R-factors of the cycles use (QM_Output_Cycles_Bragg.h); here they
// become Iobs and its standard deviation, the structure-factor moduli, the
// profile-matching values, the extracted lists and the sums of the phase.
#include "final/QM_Final_Calc_Out_Pass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Output_Cycles_Bragg.h"
#include "reflections/QM_Reflections.h"

namespace qm_final_calc_out {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;
namespace rmod = reflections_mod;

constexpr int listing = 7;
constexpr float eight_ln2 = 5.5451775f;

// A row of an export file of the pass.  An export this build does not write
// is named once in the listing by the final sequence (" => Not written by
// this build of Quelmark: ..."), so its rows are skipped and the pass goes on:
// a profile-matching run still gets its extracted intensities, listing and
// R-factors.
template <class F, class... A>
void row(const F& member, A&&... args) {
    if (member) member(std::forward<A>(args)...);
}


bool magnetic_kind(int p) {
    const int j = std::abs(qp::jbt(p));
    return j == 10 || j == 7 || qp::jbt(p) == -6 || static_cast<bool>(qp::gshubnikov(p));
}

// The relative variance of the scale of phase p in pattern i, when refined.
float scale_variance(int p, int i) {
    const int k = qp::lpar(p, 1, i);
    if (k < 1 || k > qp::maxs || qp::valx(k) == 0.0f) return 0.0f;
    const float rel = qp::svalx(k) / qp::valx(k);
    return rel * rel;
}

// Reflections of pattern i: the blocks of the phases that are not suppressed.
int pass_length(int i) {
    int total = 0;
    for (int p = 1; p <= qp::nphase; ++p)
        if (!qp::suppress(p)) total += qp::num_refl(p, i);
    return std::min(total, qp::maxreflx);
}

// The extracted observed value of reflection r of a profile-matching phase
// (kept for later runs in phasen, fobs, sigm).
void extract(int r, int i, int p, const pass_reflection_type& v, pass_sums_type& sums) {
    const int jvi = std::abs(qp::jview(p));
    if (jvi < 10 || jvi > 13) return;
    const int k = ++sums.extracted;
    const float f2_sigma = observed_f2_sigma(v.sigma_iobs, r, i, p);
    const float f = std::max(qp::ff(r, i) / v.q, 1.0e-4f);
    qp::phasen(k, i) = static_cast<float>(r);
    if (qp::jtyp(p, i) == -1) {
        qp::fobs(k, i) = f;
        qp::sigm(k, i) = f2_sigma;
    } else if (qp::jview(p) == -11) {
        qp::fobs(k, i) = std::sqrt(f);
        qp::sigm(k, i) = 0.5f * f2_sigma / std::sqrt(f);
    } else if (jvi == 12) {
        const float m = static_cast<float>(qp::mlt(r, i));
        qp::fobs(k, i) = m * f;
        qp::sigm(k, i) = m * f2_sigma;
    } else {
        qp::fobs(k, i) = std::max(v.ic / v.q, 1.0e-4f);
        qp::sigm(k, i) = std::max(v.sigma_iobs, least_f2_sigma);
    }
}

} // namespace

bool pass_reflection(int r, int i, int p, float shift, float vs, pass_reflection_type& v) {
    v = pass_reflection_type{};
    v.r = r;
    const rmod::reflection_code_type c = rmod::decode_irefs(qp::irefs(r, i));
    v.code = c.wavelength;
    v.h = c.h;
    v.k = c.k;
    v.l = c.l;
    const oc::reflection_window_type w = oc::reflection_window(r, i, p, shift);
    if (w.skipped) return false;
    v.pos = w.pos;
    v.x = w.x;
    // The scattering vector: h, or for a satellite h + k of its vector (h - k
    // for a negated vector number), or for an entry of a superspace phase's
    // satellite list h + m1 q1 + ... + md qd.
    const krsl_math_3d::vec3_sp hv = reflections_mod::harmonic_vector(r, i, p);
    for (int m = 0; m < 3; ++m) v.hh[m] = hv(m + 1);
    oc::reflection_shape(r, i, p, w);
    v.hwg = qp::halfg(r, i);
    v.hwl = qp::halfl(r, i);
    const bool refined = qm_iterate_calc_cw::refined_job(qp::jobtyp(i));
    if (refined && qp::ixunit(i) == 1) v.hwg = std::sqrt(std::fabs(eight_ln2 * qp::halfg(r, i)));

    const float scale = qp::par(p, 1, i);
    const float r3 = qp::refs(r, 3, i);
    const float ocf = qp::ocf(p) != 0.0f ? qp::ocf(p) : 1.0f;
    const float m2 = magnetic_kind(p) ? oc::magnetic_f2(r, i) : 0.0f;
    if (refined) {
        const oc::partition_sums_type s = oc::partition_sums(i, p, w, true);
        // Measured where some point of the pattern counts in the partition:
        // a window below the first point holds none, and one whose points
        // all lie in excluded regions counts none either.
        v.measured = s.sw > 0.0f;
        const oc::partition_result_type pr = oc::partition_result(r, i, p, s);
        v.ic = pr.ic;
        v.sw = pr.sw;
        v.sp = pr.sp;
        v.sv = pr.sv;
        if (pr.floor_sp) {
            v.q = 1.0f;
            v.sigma2 = std::sqrt(v.sv);
        } else {
            v.q = std::sqrt(v.sw / v.sp);
            // The relative sigma of F = sqrt(Iobs / (refs 3 scale)): half the
            // relative sigma of Iobs below, (sigma(Iobs) / Iobs)^2 =
            // (Icalc / Iobs)^2 Sv + vs = (Sw / Sp)^2 Sv + vs.
            const float ratio = v.sw / v.sp;
            v.sigma2 = 0.5f * std::sqrt(ratio * ratio * v.sv + vs);
        }
        v.imag = qp::corr(r, i) * scale * r3 * v.sw * m2;
        v.icalc = pr.icalc;
        v.iobs = pr.iobs;
        const float den = r3 * scale;
        const float fc = pr.fcalc;
        v.fcalc = fc / ocf;
        v.fobs = pr.fobs / ocf;
        // First-order propagation of errors on Iobs = Ic Sp: the counting
        // term Icalc^2 Sv (Sv the relative variance of the partition), and
        // the scale term (dIobs/ds)^2 sigma(s)^2 = (Ic Sp)^2 vs, Ic being
        // proportional to the scale s and vs = (sigma(s) / s)^2.  Both
        // terms are squared intensities, so sigma(Iobs) follows a change of
        // the unit of the counts.
        const float ic_sp = v.ic * v.sp;
        v.sigma_iobs = std::sqrt(v.icalc * v.icalc * v.sv + ic_sp * ic_sp * vs);
        // sigma(F) from sigma(F^2) = sigma(Iobs) / (refs 3 scale), on the
        // scale of F^2 = I / (refs 3 scale):  sqrt(F^2 + sigma(F^2)) - F,
        // which is sigma(F^2) / 2F for a strong reflection and
        // sqrt(sigma(F^2)) for a vanishing one.  Sv itself is the relative
        // variance of the partition (of Iobs / Ic), not a variance of F^2.
        const float sigma_f2 = den != 0.0f ? v.sigma_iobs / std::fabs(den) : 0.0f;
        v.sigma_f = den != 0.0f ? (std::sqrt(std::fabs(sigma_f2 + fc * fc)) - fc) / ocf : 0.0f;
    } else {
        // A simulated pattern: the observed values are the calculated ones.
        // Fobs and Fcalc are moduli, as in a refinement: the square root of
        // the squared structure factor ff, on the ocf-normalised scale of
        // the moduli (so that Fcalc of Fou 1 equals Fm of Fou -1), with the
        // simulation's sigma(F) = 0.5 sqrt|ff| on that same scale, i.e.
        // sigma(F) / F = 0.5.  sigma2, the relative sigma of F that Fou -1,
        // -2 and 6 multiply by Fm, is that same 0.5 (not half the root of an
        // intensity, which would depend on the scale factor).
        v.ic = std::fabs(scale * qp::ff(r, i) * qp::corr(r, i) * r3);
        v.icalc = v.iobs = v.ic;
        v.imag = r3 * m2 * scale * qp::corr(r, i);
        v.q = 1.0f;
        const float modulus = std::sqrt(std::fabs(qp::ff(r, i)));
        v.fcalc = v.fobs = modulus / ocf;
        v.sigma_f = 0.5f * modulus / ocf;
        v.sigma2 = 0.5f;
        v.sigma_iobs = 0.0f;
    }
    const float wj = static_cast<float>(qp::jbt(p)) / 4.0f;
    const float a = 0.5f - wj, b = 0.5f + wj;
    v.pm_value = std::min(std::max(v.ic / v.q, 1.0e-6f) * b + std::sqrt(std::fabs(qp::ff(r, i) / v.q)) * a, 1.0e10f);
    v.pm_sigma = std::min(a * v.sigma_f + b * v.sigma_iobs, 2.0f * v.pm_value);
    return true;
}

float intensity_as_f2(float value, int r, int i, int p) {
    const float den = qp::refs(r, 3, i) * qp::par(p, 1, i) * qp::corr(r, i);
    return den != 0.0f ? value / den : 0.0f;
}

float observed_f2_sigma(float sigma_iobs, int r, int i, int p) {
    return std::max(intensity_as_f2(sigma_iobs, r, i, p), least_f2_sigma);
}

float calculated_phase(int r, int i) {
    if (i >= 1 && r >= 1 && static_cast<std::size_t>(i) <= pass_observations.size()) {
        const auto& o = pass_observations[static_cast<std::size_t>(i - 1)];
        if (static_cast<std::size_t>(r) <= o.size()) return o[static_cast<std::size_t>(r - 1)].phase;
    }
    return qp::phasen(r, i);
}

void final_pass(int i, float shift) {
    const bool refined = qm_iterate_calc_cw::refined_job(qp::jobtyp(i));
    const int nref = pass_length(i);
    for (int p = 1; p <= qp::NPHT; ++p) pass_sums(p) = pass_sums_type{};
    if (i >= 1 && pass_observations.size() < static_cast<std::size_t>(i)) pass_observations.resize(static_cast<std::size_t>(i));
    std::vector<quelmark_to_cif::profile_reflection_type>* observations =
        i >= 1 ? &pass_observations[static_cast<std::size_t>(i - 1)] : nullptr;
    if (observations) {
        // The phases of the structure factors as the calculation left them:
        // the extraction of a profile-matching phase below stores its list
        // in phasen by its own count, over other reflections' phases.
        observations->assign(static_cast<std::size_t>(std::max(nref, 0)), {});
        for (int r = 1; r <= nref; ++r) (*observations)[static_cast<std::size_t>(r - 1)].phase = qp::phasen(r, i);
    }
    for (int p = 1; p <= qp::nphase; ++p) {
        if (qp::suppress(p) || qp::jcontr(p, i) == 0) continue;
        if (qi::cry_pat(i) || qp::icryg == 4) {
            // Integrated intensities (Laue data too) are reported by their own
            // routines, which write the maximum-entropy lines of Fou +-6.
            const bool dys = qp::magnitude(qp::jfou(i)) == 6;
            if (dys) row(pass_rows.dys_mem, p, i);
            if (!qp::weight_sim)
                oc::detail::stage(qm_iterate_calc_cw::cycle_stages.integ_output,
                                  "the report of integrated intensities")(i, p, 1, 1);
            if (dys) dys_mem_close();
            continue;
        }
        pass_sums_type& sums = pass_sums(p);
        qp::etm1(p, i) = qp::par(p, 17, i);
        const int fou = qp::jfou(i);
        const float vs = std::abs(fou) == 6 ? scale_variance(p, i) : 0.0f;
        if (std::abs(fou) == 6) row(pass_rows.dys_mem, p, i);
        const bool mic = qp::ireso(i) != 0;
        micro_sums_type micro;
        if (mic) micro_open(p, i, micro);
        const int jbt = std::abs(qp::jbt(p));
        if (jbt == 2) matching_open(i, p);
        listing_banner(i, p);
        fourier_header(i, p);
        hkl_phase_header(i, p);
        const bool tof_irf = tof_irf_wanted(i);
        // The values of every reflection of the phase, which read the
        // pattern and the model and write nothing shared, by the members of
        // the thread team, each with the peak-shape state it leaves; then
        // the sums and rows in the reflections' order, each row written
        // with the state of its reflection as one thread leaves it.
        struct computed {
            bool used = false;
            pass_reflection_type v;
            oc::shape_state_type state;
        };
        static std::vector<computed> values;
        values.assign(static_cast<std::size_t>(std::max(nref, 0)), computed{});
        const oc::shape_state_type start = oc::shape_state(p, i);
        oc::stop_at_unacceptable_pearson(i, p, nref, shift);
        qm_iterate_calc_cw::for_each_index(nref, [&](int j) {
            const int r = j + 1;
            if (rmod::decode_irefs(qp::irefs(r, i)).phase != p) return;
            computed& c = values[static_cast<std::size_t>(j)];
            oc::take_shape_state(start, p, i);
            c.used = pass_reflection(r, i, p, shift, vs, c.v);
            c.state = oc::shape_state(p, i);
        });
        int unmeasured = 0; // reflections no point measures (the Fourier and reflection-list files leave them out)
        pass_reflection_type first_unmeasured;
        for (int r = 1; r <= nref; ++r) {
            const computed& c = values[static_cast<std::size_t>(r - 1)];
            if (!c.used) continue;
            oc::take_shape_state(c.state, p, i);
            const pass_reflection_type& v = c.v;
            if (observations) {
                // The observed F^2 on the scale of ff.
                auto& o = (*observations)[static_cast<std::size_t>(r - 1)];
                o.measured = v.measured;
                o.f2_obs = intensity_as_f2(v.iobs, r, i, p);
            }
            if (refined) {
                sums.s_i += v.iobs;
                sums.s_di += std::fabs(v.iobs - v.icalc);
                sums.s_f += v.fobs;
                sums.s_df += std::fabs(v.fobs - v.fcalc);
                if (v.sigma_iobs > 1.0e-6f) {
                    const float e = (v.iobs - v.icalc) / v.sigma_iobs;
                    sums.s_w += e * e;
                }
            } else {
                sums.s_i = sums.s_f = 1.0f;
                sums.s_di = sums.s_df = 0.0f;
            }
            if (!v.measured && v.code == 1 && ++unmeasured == 1) first_unmeasured = v;
            if (fou != 0 && pass_rows.fourier_row) pass_rows.fourier_row(i, p, v);
            if (qp::jlkh(i) != 0 && qp::jlkh(i) != 10)
                row(pass_rows.hkl_row, i, p, v);
            if (qp::isym(p) != 0 && qp::irf(p, i) < 1 && qp::irf(p, i) != -4) {
                const float den = qp::refs(r, 3, i) * qp::par(p, 1, i) * qp::corr(r, i);
                if (den != 0.0f) qp::bsfa(r, i) = v.iobs / den;
            }
            if (jbt == 2 && v.code == 1) {
                extract(r, i, p, v, sums);
                row(pass_rows.matching_row, i, p, v);
                if (qp::jcil == 2 && qp::t1_lim(i) <= v.pos && v.pos <= qp::t2_lim(i))
                    row(pass_rows.sav_row, i, p, v);
            }
            if (!listing_reflection(i, p, v, sums)) continue;
            if (tof_irf) row(pass_rows.tof_irf_row, i, p, v);
            if (mic) micro_add(i, r, v.icalc, v.iobs, micro);
        }
        // The files that leave out the reflections no point measures say how
        // many, once for each phase.
        auto leaves_out = [&](std::string_view file) {
            qi::mess_cons_and_listing(ktr::format(
                "(a,i0,a,i0,a,i0,a,3(1x,i0),a)", " => The " + std::string(file) + " leaves out ", unmeasured,
                " reflection(s) of phase ", p, " in pattern ", i,
                " that no point of the pattern measures (their peaks lie outside its points or in its excluded "
                "regions): they have no observed value (the first:", first_unmeasured.h, first_unmeasured.k, first_unmeasured.l, ")"));
        };
        if (unmeasured > 0 && fou != 0 && pass_rows.fourier_row && fourier_rows(fou)) leaves_out("Fourier file");
        if (unmeasured > 0 && hkl_wanted(i) && hkl_leaves_out_unmeasured(i)) leaves_out("reflection-list file");
        hkl_phase_end(i, p);
        if (std::abs(fou) == 6) dys_mem_close();
        if (jbt == 2) matching_close(i, p);
        if (mic) micro_close(p, i, micro);
    }
}

} // namespace qm_final_calc_out
