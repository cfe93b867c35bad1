// qm_montecarlo: the Monte Carlo search of starting configurations.
//
// RF2 of a configuration over the reflections first .. last of a phase,
// walked from last down to first (Ical = S c F2 corr, S the scale of the
// reflection's scale group, c the fitted overall scale when Nscalef != 0):
//   RF2 = 100 sum |Fobs2 - sum Ical| / sum Fobs2,
// the inner sum running over the reflections since the previous observed
// one, so that a reflection below Rmub sigma passes its calculated value on
// to the next observed reflection (a summation group).
#include "montecarlo/QM_Montecarlo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "text_records/KRSL_Text_Records.h"
#include "platform/KRSL_Platform.h"
#include "model/QM_Globals.h"
#include "model/QM_Cellx.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "final/QM_Final_Calc_Out.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "magnetic/QM_Sim_Anl_Fast.h"
#include "montecarlo/QM_Montecarlo_Walk.h"
#include "io/QM_InOut_Outputs.h"
#include "calc/QM_Iterate_Calc_CW.h"

namespace qm_montecarlo {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace sx = qm_single_xtal;

namespace {

constexpr int listing = 7;
constexpr int summary = 8;

void to_files(std::string_view fmt, const auto&... items) {
    for (int unit : {listing, summary})
        if (ktr::unit_opened(unit)) ktr::write_fmt(unit, fmt, items...);
}

// The observations the reader counted and the refinement fits: fo >= n
// sigma, for a flipping ratio |fo - 1| >= n sigma.
bool observed(int i, int n, int ph) { return sx::above_threshold(ph, n, qp::fobs(i, n), qp::sigm(i, n)); }

// The scale of the scale group of reflection i (its code icod).
float group_scale(int i, int n, int ph) {
    return qp::par(ph, sx::scale_slot(std::abs(qp::icod(i, n))), n);
}

// True when a limited parameter moves the metric of phase ph (a cell
// parameter in the search): the scattering factors then change with every
// configuration.
bool metric_moves(int n, int ph) {
    for (int j = 6; j <= 11; ++j)
        if (takes_part(qp::lpar(ph, j, n))) return true;
    return false;
}

// An RF2 the search stands on (that of its first configuration, or of its
// best over all the reflections) without a finite value: the run ends
// naming the first reflection whose intensity is not finite (or the sums
// of RF2), with a failure status.
[[noreturn]] void no_finite_rf2(int n, int ph, int first, int last, float rf2, const std::string& stop_text) {
    const bool flipping = sx::flipping_phase(ph, n);
    std::string what = qm_iterate_calc_cw::first_non_finite_intensity(
        n, first, last, [&](int r) { return flipping ? 1.0f : group_scale(r, n, ph); });
    if (what.empty())
        what = ktr::format("(a,i0,a,g0.6,a)", " => The RF2 of phase ", ph, " is ", rf2,
                           ": its sums (of the observed and calculated intensities, or of their differences) are "
                           "beyond the range of a real");
    qm_iterate_calc_cw::end_without_result(
        {what,
         "Check the scale, the atoms (occupancies, displacement parameters and coordinates) and the limits of the "
         "phase, and the observed intensities",
         " => " + stop_text});
}

} // namespace

float observed_sum(int n, int ph, int first, int last) {
    float s = 0.0f;
    for (int i = last; i >= first; --i)
        if (qp::icod(i, n) != 0 && observed(i, n, ph) && qp::fobs(i, n) > 0.0f) s += qp::fobs(i, n);
    return s;
}

float evaluate(int n, int ph, int first, int last, float sumobs, float& scale) {
    int block_first = 0, block_last = 0;
    sx::phase_slots(n, ph, block_first, block_last);
    sx::load_metric(ph, n);
    if (metric_moves(n, ph))
        qm_sim_anl::set_formfactors(n, ph, sx::atom_offset(ph), block_last, block_first, cellx::al);
    sx::phase_values_nd(n, ph, first, last);
    // A flipping ratio is compared as the refinement fits it: the ratio
    // itself, at scale 1 (its scale is inside the magnetic amplitude, and a
    // sum of ratios is no measure of it).
    const bool flipping = sx::flipping_phase(ph, n);
    float sumcal = 0.0f;
    for (int i = last; i >= first; --i)
        if (qp::icod(i, n) != 0) sumcal += flipping ? qp::ff(i, n) : group_scale(i, n, ph) * qp::ff(i, n) * qp::corr(i, n);
    // A calculated sum of 0 (no scattering in the selection) keeps scale 1,
    // and so does one beyond the range of a real (a scale or an occupancy
    // that overflows the intensities), whose scale of 0 would rank every
    // configuration alike: RF2 then has no value, and the search names why.
    scale = qp::nscalef != 0 && !flipping && sumcal > 0.0f && sumcal <= std::numeric_limits<float>::max()
                ? sumobs / sumcal
                : 1.0f;
    float f = 0.0f, d = 0.0f;
    for (int i = last; i >= first; --i) {
        if (qp::icod(i, n) == 0) continue;
        f += flipping ? qp::ff(i, n) : scale * group_scale(i, n, ph) * qp::corr(i, n) * qp::ff(i, n);
        if (observed(i, n, ph)) {
            d += std::fabs(qp::fobs(i, n) - f);
            f = 0.0f;
        } else if (flipping) {
            // A ratio below its threshold is left out, as the refinement
            // leaves it: ratios are no intensities to be summed with the
            // next one.
            f = 0.0f;
        }
    }
    return 100.0f * d / sumobs;
}

int seed_search() {
    const int seed = qm_final_calc_out::noise_seed();
    const int words[8] = {seed, 0, 0, 0, 0, 0, 0, 0};
    quelmark_util::init_ran(words);
    qi::mess_cons(ktr::format("(a,i0)", " => Monte Carlo search: configurations drawn with the random seed ", seed));
    if (ktr::unit_opened(listing))
        ktr::write_fmt(listing, "(a,i0,a)", " => Monte Carlo search: configurations drawn with the random seed ",
                       seed, " (QUELMARK_SEED sets another)");
    return seed;
}

void monte(int n) {
    // The settings the reader has checked; a caller that set them otherwise
    // is stopped before the store is overrun.
    if (qp::nsolu < 1 || qp::nsolu > qp::NSOL)
        qi::stop_cond(ktr::format("(a,i0,a,i0)", " => Monte Carlo search: Nsolu = ", qp::nsolu,
                                  "; the solutions kept must be 1 to ", qp::NSOL), 1);
    if (qp::nconfg < 2)
        qi::stop_cond(ktr::format("(a,i0,a)", " => Monte Carlo search: Nconfg = ", qp::nconfg,
                                  "; at least 2 configurations must be drawn"), 1);
    seed_search();
    const int nselr_start = qp::nselr;
    bool searched = false;
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        const std::string title = ktr::padded(qp::icryg == -2 ? " **** GRID SEARCH FOR STARTING CONFIGURATION ****"
                                                              : " **** MONTECARLO SEARCH FOR STARTING CONFIGURATION ****",
                                              80);
        int block_first = 0, last = 0;
        sx::phase_slots(n, ph, block_first, last);
        const int iat0 = sx::atom_offset(ph), nat = qp::natom(ph);
        qp::nselr_for_phase(nselr_start, qp::nobs(ph, n));
        if (!qi::cry_pat(n)) continue;
        if (last < block_first) continue;
        const int first = std::max(0, last - qp::nselr) + 1;
        const float sumobs = observed_sum(n, ph, first, last);
        if (!(sumobs > 0.0f))
            qi::stop_cond(ktr::format("(a,i0,a)", " => Monte Carlo search of phase ", ph,
                                      qp::nselr == 1 ? ": the reflection of the ranking is not observed"
                                                     : ": none of the " +
                                                           ktr::counted(qp::nselr, "reflection", "reflections") +
                                                           " of the ranking is observed") +
                              " (observed sum 0): no configuration can be ranked", 1);
        start_store();
        sx::load_metric(ph, n);
        qm_sim_anl::set_formfactors(n, ph, iat0, last, block_first, cellx::al);
        int improvements = -1;
        long non_finite = 0;
        float scale = 1.0f;
        for (int j = 1; j <= qp::nconfg; ++j) {
            qp::icycle_c = j;
            setconfg(n, ph, iat0, nat);
            const float rf2 = evaluate(n, ph, first, last, sumobs, scale);
            // A configuration without a finite RF2 is not ranked; when the
            // first one has none (a scale, an occupancy or a displacement
            // parameter that overflows every intensity) the search does not go on.
            if (!std::isfinite(rf2)) {
                if (j == 1)
                    no_finite_rf2(n, ph, first, last, rf2,
                                  ktr::format("(a,i0,a)", "No finite RF2 for the first configuration of the search "
                                                          "of phase ", ph, ": the search does not run"));
                ++non_finite;
            }
            int k = 0;
            for (int s = 1; s <= qp::nsolu; ++s)
                if (rf2 < qp::r_f2(s)) {
                    k = s;
                    break;
                }
            if (k == 0) continue;
            ++improvements;
            if (improvements % 4 == 0) {
                qi::mess_cons(" ");
                qi::mess_cons(title);
                qi::mess_cons(" ");
            }
            qi::mess_cons(" ");
            qi::mess_cons(ktr::format("(a,i2,2a)", " => RF2-Factor for the best", k, "th solution: ", ktr::fixed_field(rf2, 8, 3)));
            saveconfg(n, k, j, ph, iat0, nat, rf2, 1);
        }
        if (non_finite > 0) {
            const std::string m = ktr::format("(a,i0,a,i0,a)", " => Search of phase ", ph, ": ", non_finite,
                                              " configurations without a finite RF2 were not ranked");
            qi::mess_cons(m);
            to_files("(a)", m);
        }
        bestconfg(n, ph, iat0, nat);
        // The table of final values at the end of the listing gives the
        // values the run ends with: the best configuration, which the model
        // and the control file rewritten from it hold, not the start values.
        clear_met();
        walk_phase(n, ph, iat0, nat, true, [](float& value, int p, float) {
            if (qp::iana(p) != 0) return;
            qp::valx(p) = value;
            qp::iana(p) = 1;
        });
        clear_met();
        searched = true;

        const std::string best = "     => BEST STARTING CONFIGURATIONS FOR PHASE:";
        qi::mess_cons(" ");
        qi::message_cons(best, ph, 0.0f, 1);
        to_files("(/,5x,a,i3,/)", best, ph);
        std::string cfg = " -> Configuration parameters (       reflections):";
        cfg.replace(30, 6, ktr::format("(i6)", qp::nselr));
        cfg = ktr::padded(cfg, 80);
        qi::mess_cons(cfg);
        to_files("(a,/)", cfg);
        for (int k = 1; k <= qp::nsolu; ++k) {
            // The slots are ranked by RF2: from the first never filled (fewer
            // configurations ranked than kept) on, there is no solution to
            // report, only the note that the search found none.
            if (!slot_filled(k)) {
                report_unfound_solutions(k);
                break;
            }
            qi::mess_cons(" ");
            const std::string rf2_text = ktr::fixed_field(qp::r_f2(k), 8, 3);
            qi::mess_cons(ktr::format("(a,i2,3a)", " Sol#:", k, " RF2=", rf2_text, " :: "));
            for (int unit : {summary, listing})
                if (ktr::unit_opened(unit))
                    ktr::write_fmt(unit, "(/,a,i2,3a)", " Sol#:", k, " RF2=", rf2_text, " :: ");
            for (const std::string& line : parameter_lines(k, "(2x,8i9)", "(2x,8f9.4)")) {
                qi::mess_cons(line);
                to_files("(a)", line);
            }
        }

        // The best configuration over all the phase's reflections.
        qp::icycle_c += 1;
        float sum_all = qp::sumif2(ph, n);
        if (!(sum_all > 0.0f)) sum_all = observed_sum(n, ph, block_first, last);
        float rf2_all = 0.0f;
        if (sum_all > 0.0f) rf2_all = evaluate(n, ph, block_first, last, sum_all, scale);
        if (!std::isfinite(rf2_all))
            no_finite_rf2(n, ph, block_first, last, rf2_all,
                          ktr::format("(a,i0,a)", "No finite RF2 of the best configuration of phase ", ph,
                                      " over all its reflections: no result"));
        qi::mess_cons(" ");
        qi::mess_cons(" => RF2-Factor for the best solution (all reflections): " + ktr::fixed_field(rf2_all, 8, 3));
        qi::mess_cons(" ");
        if (qp::nscalef != 0)
            for (int q : {1, 2, 3, 4, 5, 12}) qp::par(ph, q, n) *= scale;
    }
    if (searched) {
        write_configs(n);
    } else {
        qi::mess_cons(ktr::format("(a,i0,a)", " => Monte Carlo search: pattern ", n,
                                  " holds no integrated intensities; no configuration has been drawn "
                                  "and no configuration file written"));
        // (the files of an earlier run under their names would read as this one's)
        for (int k = 1; k <= 9; ++k)
            if (krsl_platform::file_exists(config_file_name(k)))
                forget_configuration_file(k, "Configuration " + std::to_string(k) + " was not drawn");
    }
}

std::string config_file_name(int k) {
    return qi::output_name(qi::output_kind::best_configuration, 0, 0, k);
}

} // namespace qm_montecarlo
