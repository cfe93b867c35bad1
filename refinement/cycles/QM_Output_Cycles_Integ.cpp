// qm_output_cycles: the agreement factors of one phase of an
// integrated-intensity pattern (see QM_Output_Cycles_Integ.h).
#include "cycles/QM_Output_Cycles_Integ.h"

#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "run/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "final/QM_Plot_Stop.h"

namespace qm_output_cycles {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

// Fills only the plotting hook. The multiphase and report hooks of integ_stages_type are left as
// constructed, and stage() announces a hook that is still empty when integ_output needs it.
integ_stages_type built_integ_stages() {
    integ_stages_type stages;
    stages.plot_patterns = [](int icycle) { qm_plot_stop::plot_patterns(icycle); };
    return stages;
}

namespace {

// The par slot of scale factor c (0..36): 1, 1, 2..5, 12, 20..34, 36..38, 98..109.
int scale_slot(int c) {
    // Examples: code 7 gives slot 20 and 21 gives 34, then 22 gives 36. Slot 35 is stepped over
    // because integ_output reads it as the half-wavelength factor. Code 25 gives 98 and 36 gives
    // 109.
    if (c <= 1) return 1;
    if (c <= 5) return c;
    if (c == 6) return 12;
    if (c <= 21) return c + 13;
    if (c <= 24) return c + 14;
    if (c <= 36) return c + 73;
    return 1; // a code beyond the table has no scale of its own
}

template <class F>
const F& stage(const F& member, const char* what) {
    if (!member) qi::not_available(what, "the report of the integrated intensities cannot go on");
    return member;
}

// The second scale code of reflection r, when the pattern stores one for it.
int second_code(int r, int n) {
    // A reflection outside the bounds of iww counts as code 0, which scale_slot turns into slot 1.
    if (r < qp::iww.lbound(1) || r > qp::iww.ubound(1)) return 0;
    return qp::iww(r, n);
}

// Class of a reflection of a magnetic-space-group phase: 0 nuclear, 1 pure
// magnetic, 2 mixed.
int reflection_class(int code) { return code == 0 ? 0 : code == 1 ? 1 : 2; }

} // namespace

// Sums the differences between observed and calculated intensities of one phase, turns them into
// agreement factors and passes these on through integ_factors. Mode 0 is a cycle, mode 2 skips the
// report, and other modes give the final one.
void integ_output(int n, int iph, int mode, int icycle) {
    if (iph == 0 || qi::cry_mphas(n)) {
        stage(integ_stages.integ_output_mp, "the integrated intensities of a multiphase single-crystal pattern")(n, mode,
                                                                                                            icycle);
        return;
    }
    // 1. Domain fractions of the phase: the last one completes the sum to 1.
    ktr::array1<float> xdom("X_DOM", 0, 23, 0.0f);
    const int nd = qp::n_domains(iph);
    const float s0 = qp::par(iph, 1, n);
    if (nd != 0) {
        // Fraction 1 comes from slot 2, fraction 5 from slot 12 and fraction 23 from slot 38; slot
        // 1 is the common scale s0.
        for (int c = 1; c <= 23; ++c) xdom(c) = qp::par(iph, scale_slot(c + 1), n);
        // With three domains and fractions 0.2 and 0.3, the third becomes 0.5; a single domain
        // gets 1. The result stays in the local array and is not written back to par.
        if (nd >= 1 && nd <= 23) {
            float sum = 0.0f;
            for (int c = 1; c <= nd - 1; ++c) sum += xdom(c);
            xdom(nd) = 1.0f - sum;
        }
    }
    // 3. The reflections of the phases lie at the end of the arrays, phase 1 last.
    int before = 0;
    // The sum includes phase iph itself. With maxreflx 1000 and phases of 100 and 50 reflections,
    // phase 1 occupies 901 to 1000 and phase 2 occupies 851 to 900.
    for (int p = 1; p <= iph; ++p) before += qp::nobs(p, n);
    int all = 0;
    for (int p = 1; p <= qp::nphase; ++p) all += qp::nobs(p, n);
    const int first = std::max(qp::maxreflx - before, 0) + 1;
    const int last = std::max(qp::maxreflx - before, 0) + qp::nobs(iph, n);
    // 4. The accumulators.
    qp::sumif2w(iph, n) = qp::sumif2w_f(iph, n) = qp::sumif2w_s(iph, n) = 0.0f;
    // Other modes leave the largest deviation as the last mode 0 call set it.
    if (mode == 0) maxdelt(iph, n) = 0.0f;
    const bool half = qp::lpar(iph, 35, n) != 0 || qp::par(iph, 35, n) > 1.0e-4f;
    const bool msg = static_cast<bool>(qp::gshubnikov(iph));
    const bool flipping = qp::itypdata(iph, n) == 2;
    const bool plotting = std::abs(qp::lst2(n)) == 4 && qp::iot(n) >= 0;
    const auto& w6 = qp::wght(n);
    int neff = 0, half_count = 0, plotted = 0;
    float srf = 0, srf2 = 0, sw = 0, srf_f = 0, srf2_f = 0, sw_f = 0, srf_s = 0, srf2_s = 0, sw_s = 0;
    float cls_srf[3] = {0, 0, 0}, cls_srf2[3] = {0, 0, 0}, cls_df[3] = {0, 0, 0}, cls_di[3] = {0, 0, 0};
    float group = 0.0f;
    // Has to be read here, since q_i2 is overwritten with the new chi2 at the end.
    const float previous_chi2 = qp::q_i2(iph, n);
    // 5. From the last reflection down to the first.
    for (int r = last; r >= first; --r) {
        const int code = qp::icod(r, n);
        const int c = std::abs(code);
        // With domains the scale is the common one times the fraction of the domain; otherwise
        // each code has its own slot. The sign of the code plays no part in the choice.
        float s = nd != 0 ? s0 * xdom(std::min(c, 23)) : qp::par(iph, scale_slot(c), n);
        if (code == 0 && half) s = qp::par(iph, scale_slot(std::abs(second_code(r, n))), n);
        float ical = 0.0f;
        if (code != 0 || half) {
            ical = s * qp::corr(r, n) * qp::ff(r, n);
            if (half) {
                // The half-wavelength partners lie below the block of all
                // phases, one per reflection, in processing order.
                ++half_count;
                // The position depends on half_count, which advances for every reflection,
                // overlapped members included, so the loop has to keep its downward order. An
                // index below 1 adds no partner.
                const int q = qp::maxreflx - all - half_count;
                if (q >= 1) ical += s * qp::par(iph, 35, n) * qp::corr(q, n) * qp::ff(q, n);
            }
            // In a simulation the calculated value becomes the observation read below, and
            // write_hkl_sx later writes it to the file.
            if (qp::icryg == 4) qp::fobs(r, n) = ical;
        }
        // Overlapped members pile up here until the reflection carrying their observation: members
        // of 40 and 60 against an observation of 105 leave d = 5.
        group += ical;
        // A member of a group of overlapping powder reflections: its
        // observation is carried by the next reflection processed.
        if (qp::fobs(r, n) < 0.0f && qp::ipow(iph, n) != 0) continue;
        const float io = qp::fobs(r, n);
        // The amplitude of a negative single-crystal observation is taken as
        // 0; such a reflection never passes a positive threshold.
        const float fo = std::sqrt(std::fmax(io, 0.0f));
        const float d = io - group;
        const int cl = reflection_class(qp::ihkl(r, n));
        // These class denominators take each observation that reaches this point, ahead of the
        // threshold test; the differences cls_srf and cls_srf2 take only counted ones.
        if (msg) {
            cls_df[cl] += fo;
            cls_di[cl] += io;
        }
        const bool counted = io >= qp::rmub(iph, n) * qp::sigm(r, n) && code != 0;
        if (counted) {
            ++neff;
            // An observation of 100 against 81 gives 1 in amplitude and 19 in intensity. The fabs
            // keeps the root defined for a negative calculated sum.
            const float df = std::fabs(fo - std::sqrt(std::fabs(group)));
            const float di = std::fabs(d);
            srf += df;
            srf2 += di;
            const bool fundamental = qp::ihkl(r, n) == 0;
            (fundamental ? srf_f : srf_s) += df;
            (fundamental ? srf2_f : srf2_s) += di;
            if (msg) {
                cls_srf[cl] += df;
                cls_srf2[cl] += di;
            }
            if (plotting && plotted < qp::y.ubound(1)) {
                ++plotted;
                qp::y(plotted, n) = io;
                qp::yc(plotted, n) = group;
                qp::txv(plotted, n) = qp::refs(r, 4, n);
            }
            // The variance of the observation by the weighting scheme.
            const float sig = qp::sigm(r, n);
            const float stl = qp::refs(r, 4, n);
            float var = sig * sig, q = 1.0f;
            switch (qp::iwgt(n)) {
            case 1: var = qp::meanvar(iph, n); break;
            case 2: {
                // Observed 90 and calculated 120 give m = 110, which adds 0.04 * 110 * 110 = 484
                // to the squared sigma.
                const float m = (io + 2.0f * group) / 3.0f;
                var = sig * sig + 0.04f * m * m;
                break;
            }
            case 3: {
                const float pp = w6.f * io + (1.0f - w6.f) * group;
                var = sig * sig + w6.d + w6.e * stl + (w6.a * pp) * (w6.a * pp) + w6.b * pp;
                // q multiplies the weight: a negative c favours high stl, a positive one does so
                // more steeply, and a c within 1.0e-4 of zero leaves q at 1.
                if (w6.c < -1.0e-4f) q = 1.0f - std::exp(w6.c * stl * stl);
                else if (w6.c > 1.0e-4f) q = std::exp(w6.c * stl * stl);
                break;
            }
            default: break;
            }
            // Scales the variance by the chi2 of the preceding call: a value of 4 cuts each weight
            // to a quarter.
            if (qp::rmuc(iph, n) > 0.9f && previous_chi2 > 0.1f) var *= previous_chi2;
            // A zero variance gives zero weight, avoiding a division by zero.
            const float w = var != 0.0f ? q / var : 0.0f;
            const float wd2 = w * d * d;
            // Flipping ratios are measured from 1, the value without a magnetic contribution, so
            // 1.2 enters as 0.04 times its weight.
            const float wo2 = flipping ? w * (io - 1.0f) * (io - 1.0f) : w * io * io;
            sw += wd2;
            qp::sumif2w(iph, n) += wo2;
            if (qp::ihkl(r, n) == 0 || msg) {
                sw_f += wd2;
                qp::sumif2w_f(iph, n) += wo2;
            } else {
                sw_s += wd2;
                qp::sumif2w_s(iph, n) += wo2;
            }
            const float ds = d * std::sqrt(std::fabs(w));
            if (mode == 0 && std::fabs(ds) > maxdelt(iph, n)) maxdelt(iph, n) = std::fabs(ds);
        }
        // Cleared even when the reflection was not counted, so its sum cannot run into the next
        // group.
        group = 0.0f;
    }
    // 6. The on-line plot of the pattern.
    if (plotting && n == qp::n_pat_plot) {
        qp::npts(n) = plotted;
        stage(integ_stages.plot_patterns, "the on-line plot of the patterns")(icycle);
    }
    // 8. The factors.
    auto ratio = [](float num, float den) { return den != 0.0f ? 100.0f * num / den : 0.0f; };
    auto root_ratio = [](float num, float den) { return den > 0.0f ? 100.0f * std::sqrt(num / den) : 0.0f; };
    integ_factors_type f;
    f.neff = neff;
    // The unweighted denominators are taken as they stand in qp, while the weighted ones were
    // rebuilt in the loop above.
    f.rf = ratio(srf, qp::sumif(iph, n));
    f.rf2 = ratio(srf2, qp::sumif2(iph, n));
    f.rf2w = root_ratio(sw, qp::sumif2w(iph, n));
    // 200 observations, 20 parameters and a weighted sum of 360 give chi2 = 2; equal counts give
    // 0.
    const int freedom = qp::nobserv(iph, n) - qp::npari(iph);
    f.chi2 = freedom != 0 ? sw / static_cast<float>(freedom) : 0.0f;
    qp::r_braggs(iph, n) = f.rf2;
    qp::q_i2(iph, n) = f.chi2;
    // This entry is per pattern, so a call for another phase of the pattern replaces it.
    qp::chi2(n) = f.chi2;
    if (flipping) {
        f.rflip = 100.0f * srf2 / std::fmax(1.0f, qp::sumflip(iph, n));
        f.rflipw = 100.0f * std::sqrt(sw / std::fmax(1.0f, qp::sumflipw(iph, n)));
    }
    if (qp::nvk(iph) != 0) {
        if (qp::sumif_f(iph, n) > 1.0f) {
            f.rf_f = ratio(srf_f, qp::sumif_f(iph, n));
            f.rf2_f = ratio(srf2_f, qp::sumif2_f(iph, n));
            f.rf2w_f = root_ratio(sw_f, qp::sumif2w_f(iph, n));
        }
        if (qp::sumif_s(iph, n) > 1.0f) {
            f.rf_s = ratio(srf_s, qp::sumif_s(iph, n));
            f.rf2_s = ratio(srf2_s, qp::sumif2_s(iph, n));
            f.rf2w_s = root_ratio(sw_s, qp::sumif2w_s(iph, n));
        }
    }
    if (msg) {
        for (int cl = 0; cl < 3; ++cl) {
            f.df_class[cl] = cls_df[cl];
            f.di_class[cl] = cls_di[cl];
            if (!(cls_df[cl] > 0.001f)) continue;
            f.rf_class[cl] = 100.0f * cls_srf[cl] / cls_df[cl];
            f.rf2_class[cl] = ratio(cls_srf2[cl], cls_di[cl]);
        }
        qp::r_nucs(iph, n) = f.rf_class[0];
        qp::r_pmags(iph, n) = f.rf_class[1];
        qp::r_mags(iph, n) = f.rf_class[2];
    }
    // Stored before the report hook runs, as the hook is passed only n, iph, mode and icycle.
    integ_factors = f;
    // 9. The report, then the reflection file of a simulation.
    if (mode != 2) stage(integ_stages.report, mode == 0 ? "the integrated-intensity factor report of a cycle"
                                                        : "the final report and files of integrated intensities")(
        n, iph, mode, icycle);
    // Runs in every mode, and only after the loop has filled fobs with the calculated values.
    if (qp::icryg == 4) write_hkl_sx(iph, n);
}

} // namespace qm_output_cycles
