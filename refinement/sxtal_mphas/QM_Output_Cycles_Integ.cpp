// qm_output_cycles: the agreement factors of one phase of an
// integrated-intensity pattern (see QM_Output_Cycles_Integ_Report.h).
#include "sxtal_mphas/QM_Output_Cycles_Integ_Report.h"

#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "io/QM_Plot_Stop.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "sxtal_mphas/QM_SXtal_Mphas.h"
#include "laue/QM_Laue_Calc.h"
#include "reflections/QM_Reflections_Integ_Satellites.h"

namespace qm_output_cycles {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

integ_stages_type built_integ_stages() {
    integ_stages_type stages;
    stages.plot_patterns = [](int icycle) { qm_plot_stop::plot_patterns(icycle); };
    stages.report = qm_single_xtal::integ_report;
    stages.integ_output_mp = qm_sxtal_mphas::integ_output_mp;
    return stages;
}

namespace {

// The par slot of scale factor c (0..36); a code beyond the table has no
// scale of its own and takes that of group 1.
int scale_slot(int c) { return qm_single_xtal::scale_slot(c); }

template <class F>
const F& stage(const F& member, const char* what) {
    if (!member) qi::not_available(what, "the report of the integrated intensities cannot go on");
    return member;
}

// The second scale code of reflection r, when the pattern stores one for it.
int second_code(int r, int n) {
    if (r < qp::iww.lbound(1) || r > qp::iww.ubound(1)) return 0;
    return qp::iww(r, n);
}

// Class of a reflection of a magnetic-space-group phase: 0 nuclear, 1 pure
// magnetic, 2 mixed.
int reflection_class(int code) { return code == 0 ? 0 : code == 1 ? 1 : 2; }

// The class of reflection r of phase iph in pattern n (0 nuclear, 1
// magnetic, 2 mixed): of a superspace phase by the character of its entry
// in the satellite list (a main reflection of character 2 counts as
// nuclear), of a magnetic-space-group phase by its contribution code.
int class_of(int iph, int n, int r) {
    if (!qp::sup_spc(iph)) return reflection_class(qp::ihkl(r, n));
    const auto& e = qp::supref(iph, n).ref(qp::ihkl(r, n));
    if (e.character == 0 || (e.character == 2 && e.pos == 0)) return 0;
    return e.character == 1 ? 1 : 2;
}

} // namespace

void integ_output(int n, int iph, int mode, int icycle) {
    if (qp::ixunit(n) == 10 && iph != 0 && !qi::cry_mphas(n)) {
        qm_laue::integ_output_laue(n, iph, mode, icycle);
        return;
    }
    if (iph == 0 || qi::cry_mphas(n)) {
        stage(integ_stages.integ_output_mp, "the integrated intensities of a multiphase single-crystal pattern")(n, mode,
                                                                                                            icycle);
        return;
    }
    // 1. Domain fractions of the phase: the last one completes the sum to 1.
    const auto dom = qm_single_xtal::domain_fractions(iph, n);
    const int nd = dom.nd;
    // 3. The reflections of the phases lie at the end of the arrays, phase 1 last.
    int first = 0, last = 0;
    qm_single_xtal::phase_slots(n, iph, first, last);
    // 4. The accumulators.
    qp::sumif2w(iph, n) = qp::sumif2w_f(iph, n) = qp::sumif2w_s(iph, n) = 0.0f;
    if (mode == 0) maxdelt(iph, n) = 0.0f;
    const bool half = qm_single_xtal::half_active(iph, n);
    const bool msg = static_cast<bool>(qp::gshubnikov(iph));
    const bool flipping = qp::itypdata(iph, n) == 2;
    const bool flip_kernel = qm_single_xtal::flipping_phase(iph, n);
    const bool plotting = qp::magnitude(qp::lst2(n)) == 4 && qp::iot(n) >= 0;
    int neff = 0, half_count = 0, plotted = 0;
    float srf = 0, srf2 = 0, sw = 0, sw_bare = 0, srf_f = 0, srf2_f = 0, sw_f = 0, srf_s = 0, srf2_s = 0, sw_s = 0;
    float cls_srf[3] = {0, 0, 0}, cls_srf2[3] = {0, 0, 0}, cls_df[3] = {0, 0, 0}, cls_di[3] = {0, 0, 0};
    float group = 0.0f;
    integ_rows.clear();
    const int half_base = half ? qm_single_xtal::half_slot(n, iph, 0) : 0;
    // 5. From the last reflection down to the first.
    for (int r = last; r >= first; --r) {
        const int code = qp::icod(r, n);
        const int c = std::abs(code);
        float s = nd != 0 ? (c >= 1 && c <= 24 ? dom.s0 * dom.x(c) : 0.0f) : qp::par(iph, scale_slot(c), n);
        if (code == 0 && half) {
            const int c2 = std::abs(second_code(r, n));
            s = nd != 0 ? (c2 >= 1 && c2 <= 24 ? dom.s0 * dom.x(c2) : 0.0f) : qp::par(iph, scale_slot(c2), n);
        }
        // A flipping ratio is compared at scale 1, as the calculation fits it
        // (the scale enters the kernel's magnetic amplitude).
        if (flip_kernel) s = 1.0f;
        integ_row_type row;
        row.r = r;
        row.scale = s;
        if (code != 0 || half) {
            // The value the calculation fitted: for a flipping ratio R itself.
            const float cf = qm_single_xtal::calculated_factor(iph, n, r);
            row.ical = s * cf * qp::ff(r, n);
            row.imag = s * cf * qp::bk(qp::maxpoint - qp::maxreflx + r, n);
            // The lambda/2 partner of a reflection with a lambda/2 code, in
            // the slots the calculation gave the phase.
            if (half && second_code(r, n) != 0) {
                ++half_count;
                const int q = half_base - half_count;
                if (q >= 1) row.half = s * qp::par(iph, 35, n) * qm_single_xtal::calculated_factor(iph, n, q) * qp::ff(q, n);
                row.ical += row.half;
            }
            if (qp::icryg == 4) qp::fobs(r, n) = row.ical;
        }
        group += row.ical;
        // A member of a summation group (a negative observation): its
        // observation is carried by the next reflection processed.
        if (qp::fobs(r, n) < 0.0f) {
            row.member = true;
            if (mode == 1) integ_rows.push_back(row);
            continue;
        }
        const float io = qp::fobs(r, n);
        const float fo = std::sqrt(std::fmax(io, 0.0f));
        const float d = io - group;
        row.group = group;
        const int cl = class_of(iph, n, r);
        // A fundamental reflection: no propagation vector, or a main
        // reflection of the satellite list of a superspace phase.
        const bool fundamental = !reflections_mod::detail::integ_is_satellite(iph, n, r);
        if (msg) {
            cls_df[cl] += fo;
            cls_di[cl] += io;
        }
        const bool counted = qm_single_xtal::above_threshold(iph, n, io, qp::sigm(r, n)) && code != 0;
        row.counted = counted;
        if (counted) {
            ++neff;
            const float df = std::fabs(fo - std::sqrt(std::fabs(group)));
            const float di = std::fabs(d);
            srf += df;
            srf2 += di;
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
            // The variance of the observation: the rule of the calculation,
            // with the chi2 variance factor that calculation applied; the
            // chi2 kept as the next factor is that of the variances without
            // a factor, so that a second report of the same calculation, or
            // the next cycle, does not divide by a factor this report stored.
            double bare = 0.0, var = 0.0;
            float q = 1.0f;
            qm_single_xtal::report_variance(n, iph, io, group, qp::sigm(r, n), qp::refs(r, 4, n), bare, var, q);
            const float w = q / static_cast<float>(var);
            const float wd2 = w * d * d;
            const float wo2 = flipping ? w * (io - 1.0f) * (io - 1.0f) : w * io * io;
            sw += wd2;
            sw_bare += q / static_cast<float>(bare) * d * d;
            qp::sumif2w(iph, n) += wo2;
            if (fundamental || (msg && !qp::sup_spc(iph))) {
                sw_f += wd2;
                qp::sumif2w_f(iph, n) += wo2;
            } else {
                sw_s += wd2;
                qp::sumif2w_s(iph, n) += wo2;
            }
            const float ds = d * std::sqrt(std::fabs(w));
            row.ds = ds;
            if (mode == 0 && std::fabs(ds) > maxdelt(iph, n)) maxdelt(iph, n) = std::fabs(ds);
        }
        if (mode == 1) integ_rows.push_back(row);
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
    f.rf = ratio(srf, qp::sumif(iph, n));
    f.rf2 = ratio(srf2, qp::sumif2(iph, n));
    f.rf2w = root_ratio(sw, qp::sumif2w(iph, n));
    const int freedom = qp::nobserv(iph, n) - qp::npari(iph);
    f.chi2 = freedom != 0 ? sw / static_cast<float>(freedom) : 0.0f;
    qp::r_braggs(iph, n) = f.rf2;
    qm_single_xtal::store_factor(iph, n, freedom != 0 ? sw_bare / static_cast<float>(freedom) : 0.0f, f.chi2);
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
    integ_factors = f;
    // 9. The report, then the reflection file of a simulation.
    if (mode != 2) stage(integ_stages.report, mode == 0 ? "the integrated-intensity factor report of a cycle"
                                                        : "the final report and files of integrated intensities")(
        n, iph, mode, icycle);
    if (qp::icryg == 4) write_hkl_sx(iph, n);
}

} // namespace qm_output_cycles
