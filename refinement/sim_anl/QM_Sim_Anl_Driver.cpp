// qm_sim_anl::simulated_annealing: the driver of the annealing (see
// QM_Sim_Anl.h).
//
// Per phase: a start vector (the control file's values or a random point of
// the box), then temperatures T_n = T_ini Anneal^(n-1); at each, NCyclM
// sweeps over the components, each component moved once per sweep by a
// uniform shift within its step, kept inside its bounds by its boundary
// condition and accepted by the Metropolis rule; the first NumThCyc sweeps
// thermalise and stay out of the statistics.  After each temperature the
// steps are adapted to the acceptance of their component, and the search
// stops on a low acceptance or (in its second half) a vanishing step or a
// standing cost.  Improvements go to the store of best configurations; the
// best one is left in the model.
#include "sim_anl/QM_Sim_Anl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/QM_Globals.h"
#include "model/QM_Cellx.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "io/QM_Util.h"
#include "io/QM_Plot_Stop.h"
#include "final/QM_Final_Calc_Out.h"
#include "montecarlo/QM_Montecarlo.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "platform/KRSL_Platform.h"
#include "sim_anl/QM_Sim_Anl_Files.h"
#include "pcr/QM_Pcr.h"
#include <span>

namespace qm_sim_anl {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace mc = qm_montecarlo;

namespace {

// ---- progress --------------------------------------------------------------------------
// What the logs, the listing and the viewer files are told.
enum class stage { open_files, phase_headers, start_report, sweep, temperature, best, close_files };

struct progress_state {
    int ipat = 0, iph = 0, iat0 = 0, nat = 0, n = 0;
    int nt = 0;
    float temperature = 0.0f, cost = 0.0f, mean_cost = 0.0f, acceptance = 0.0f, mean_step = 0.0f, cp = 0.0f,
          mean_abs_delta = 0.0f;
    long evaluations = 0;
    const std::vector<float>* x = nullptr;     // current (or start) vector
    const std::vector<float>* mean = nullptr;  // means of the temperature
    const std::vector<float>* sigma = nullptr; // deviations of the temperature
    const std::vector<float>* step = nullptr;  // steps used at the temperature
    ktr::fstring<15> r_fact_str;
};

// The one place through which the driver reports its progress: the logs,
// the listing and the viewer and animation files.
void annealing_progress(stage s, const progress_state& p) {
    auto span_of = [](const std::vector<float>* v) {
        return v ? std::span<const float>(v->data(), v->size()) : std::span<const float>{};
    };
    switch (s) {
    case stage::open_files: open_anneal_files(p.ipat); break;
    case stage::phase_headers: write_phase_headers(p.ipat, p.iph, p.n); break;
    case stage::start_report: write_start_report(p.cost, span_of(p.x)); break;
    case stage::sweep:
        write_config_record(p.nt, p.temperature, p.cost, span_of(p.x));
        begin_sweep_files(p.ipat, p.iph, p.iat0);
        break;
    case stage::temperature: {
        temperature_report_type r;
        r.nt = p.nt;
        r.temp = p.temperature;
        r.accepted_pct = p.acceptance;
        r.mean_step = p.mean_step;
        r.mean_cost = p.mean_cost;
        r.mean_abs_delta = p.mean_abs_delta;
        r.cp = p.cp;
        r.evaluations = static_cast<int>(std::min<long>(p.evaluations, 2147483647L));
        r.mean = span_of(p.mean);
        r.sigma = span_of(p.sigma);
        r.step = span_of(p.step);
        write_temperature_report(p.r_fact_str.view(), r);
        break;
    }
    case stage::best: write_best_report(p.iph, p.n, p.r_fact_str.view()); break;
    case stage::close_files: close_anneal_files(p.ipat); break;
    }
}

// ---- the search of one phase ----------------------------------------------------------------

struct search_state {
    int ipat = 0, n = 0;
    int nselr_start = 0; // the selection the search began with, each phase's start
    std::vector<float> x_cur, x_new, step, c, sum_x, sum_x2, mean, sigma, pct, given_step;
    std::vector<int> n_acc;
    std::vector<std::array<float, 20>> history; // sigmas of the last 20 temperatures
    int history_row = 0;
    bool freeze = false;
    tie_tables ties;
    ktr::fstring<15> r_fact_str;
};

float deviate() { return krsl_platform::random_uniform(); }

void stop(std::string_view text) {
    qi::stop_cond(" => " + std::string(text), 1);
}

// A cost the search stands on (that of its start, or of its best
// configuration over all the reflections) without a finite value: the run
// ends naming the reflection, the profile point or the sums that are not
// finite, with a failure status; the logs and the listing keep what they
// were given.
[[noreturn]] void no_finite_cost(int ipat, int iph, int ihigh, int ilow, float cost, const std::string& stop_text) {
    const char* const advice = profile_cost(ipat)
                                   ? "Check the scale, the atoms (occupancies, displacement parameters and "
                                     "coordinates) and the limits of the phase, and the special-profile file"
                                   : "Check the scale, the atoms (occupancies, displacement parameters and "
                                     "coordinates) and the limits of the phase, and the observed intensities";
    qm_iterate_calc_cw::end_without_result(
        {non_finite_cost_cause(ipat, iph, ihigh, ilow, cost), advice, " => " + stop_text});
}

float lo_of(int k) { return qp::vlim1(qp::ili(k)); }
float hi_of(int k) { return qp::vlim2(qp::ili(k)); }

// A start of the control file's values (InitConf 1) with a value outside
// the limits of its component would leave the search outside its box: a
// periodic fold moves a trial by one width only, so that a coefficient
// started at 2.40 with limits 2.999 and 3.001 crept up by 0.002 a move and
// ended at 2.50, and a start with the lowest cost would be kept as the best
// configuration, written and reported outside the limits.  Each such value
// is named in a warning at its line (on the console and in the listing)
// and the search starts from the value brought within the limits by
// start_within_bounds, written into the model as a random start is.  Only
// the components that a value of the phase carries (`held`) are checked.
void start_within_limits(search_state& st, int ipat, int iph, int iat0, int nat, const std::vector<char>& held) {
    const auto& lines = read_pcr_mod::limit_line_numbers;
    auto number = [](float v) { return std::string(ktr::trim(ktr::adjustl(ktr::format("(g0.6)", v)))); };
    for (int k = 1; k <= st.n; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        if (!held[i]) continue;
        const float x = st.x_new[i], lo = lo_of(k), hi = hi_of(k);
        if (x >= lo && x <= hi) continue;
        const int cond = qp::jpout(k);
        const float inside = start_within_bounds(cond, x, lo, hi);
        const int p = qp::ili(k);
        const int limits_line = i < lines.size() ? lines[i] : 0;
        const int value_line = start_value_line(ipat, iph, iat0, nat, p);
        const bool periodic = cond != 0 && cond != 2 && hi > lo && std::isfinite(x);
        std::string what = ktr::format("(a,i0,a)", "phase ", iph, ": the start value ") + number(x) +
                           ktr::format("(a,i0)", " (InitConf 1) of parameter ", p) + " (" +
                           std::string(ktr::trim(ktr::adjustl(std::string(qp::nampar(p).view())))) + ") lies outside its limits " + number(lo) +
                           " and " + number(hi);
        if (value_line > 0 && limits_line > 0) what += ktr::format("(a,i0)", " of line ", limits_line);
        what += ": the simulated annealing starts from " + number(inside) +
                (periodic ? ", the value folded into the limits by its periodic boundary condition"
                          : ", the nearer limit");
        const int line = value_line > 0 ? value_line : limits_line;
        qi::mess_cons_and_listing(line > 0 ? qi::control_line_warning(line, what) : " => WARNING: " + what);
        st.x_new[i] = inside;
        setconfg_sa(ipat, iph, iat0, nat, p, inside);
    }
}

void anneal_phase(search_state& st, int iph) {
    const int ipat = st.ipat, n = st.n;
    // Reflection block of the phase and its atoms.
    int ilow_all = 0, ihigh = 0;
    qm_single_xtal::phase_slots(ipat, iph, ilow_all, ihigh);
    const int iat0 = qm_single_xtal::atom_offset(iph);
    const int nat = qp::natom(iph);
    progress_state pr;
    pr.ipat = ipat;
    pr.iph = iph;
    pr.iat0 = iat0;
    pr.nat = nat;
    pr.n = n;
    pr.r_fact_str = st.r_fact_str;
    annealing_progress(stage::phase_headers, pr);
    qm_single_xtal::load_metric(iph, ipat);
    set_formfactors(ipat, iph, iat0, ihigh, ilow_all, cellx::al);
    qp::nselr_for_phase(st.nselr_start, qp::nobs(iph, ipat));
    int ilow = ihigh - qp::nselr + 1;
    // Over selected profile points the search computes the F^2 of every
    // reflection that reaches a point: with Ipr -2 the table keeps points
    // beyond the Num_Ref selected reflections, whose F^2 would otherwise
    // stay those of the start for the whole search.
    if (profile_cost(ipat))
        for (int i = 1; i <= std::clamp(qp::sprof.npoints, 0, static_cast<int>(qp::sprof.points.size())); ++i)
            if (qp::sprof.points(i).ncontrib > 0) ilow = std::min(ilow, qp::sprof.points(i).jref_first);
    qp::icycle_c = 0;
    // The observed intensity above its threshold of slots lo .. ihigh (for
    // flipping ratios, those whose |R - 1| reaches it, as the reader counts
    // them), of a code not 0: the reflections whose differences the cost
    // sums.
    auto observed_sum = [&](int lo) {
        float s = 0.0f;
        for (int i = lo; i <= ihigh; ++i) {
            const float fo = qp::fobs(i, ipat);
            if (qp::icod(i, ipat) != 0 && qm_single_xtal::above_threshold(iph, ipat, fo, qp::sigm(i, ipat)) &&
                fo > 0.0f)
                s += fo;
        }
        return s;
    };
    const float sumobs = observed_sum(ilow);
    // A cost that would be infinite for every configuration is no search
    // (the table of profile points was checked before the search).
    if (profile_cost(ipat)) {
        // checked by profile_points_refusal
    } else if (qp::weight_sim) {
        if (qp::nobserv(iph, ipat) - qp::npari(iph) <= 0)
            stop(ktr::format("(a,i0,a,i0,a,i0,a)", "phase ", iph, ": ", qp::nobserv(iph, ipat),
                             " observations for ", qp::npari(iph),
                             " parameters: the weighted annealing cost has no degree of freedom"));
    } else if (!(sumobs > 0.0f)) {
        stop(ktr::format("(a,i0,a)", "phase ", iph,
                         ": no observed intensity above its threshold among the selected reflections: the "
                         "annealing cost (R-factor) has a zero denominator"));
    }
    mc::start_store();
    // The steps of the control file, as read at the start of the call: the
    // start vector of the control file's values passes through dvx (indexed
    // by parameter number), which would otherwise hand a later phase
    // parameter values as steps.
    // A step is at most the width of its limits, as the adapted steps are:
    // the periodic bound folds a trial back by one width, and a longer move
    // (a step of 5 for a coordinate between 0 and 1) would leave the value
    // outside its limits.
    for (int k = 1; k <= n; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        const float width = hi_of(k) - lo_of(k);
        if (qp::nalgor == 0) {
            st.step[i] = width;
            if (qp::vx(k) > 0.01f) st.step[i] = std::min(st.given_step[i], width);
        } else {
            st.step[i] = std::min(st.given_step[i], width);
        }
        st.c[i] = 2.0f;
    }
    // Start vector.
    if (qp::initconfig == 1) {
        getconfg(ipat, iph, iat0, nat);
        std::vector<char> held(static_cast<std::size_t>(n), 0);
        for (int k = 1; k <= n; ++k) {
            const int p = qp::ili(k);
            st.x_new[static_cast<std::size_t>(k - 1)] = qp::dvx(p);
            held[static_cast<std::size_t>(k - 1)] = p >= 1 && p <= qp::iana.ubound() && qp::iana(p) != 0;
        }
        start_within_limits(st, ipat, iph, iat0, nat, held);
    } else {
        const int domain_record = qp::nph_magdom(iph);
        const bool has_domains = domain_record >= 1 && domain_record <= qp::magdom.ubound();
        if (const int r = domain_record; has_domains) {
            auto& d = qp::magdom(r);
            const int nd = std::min(std::max(d.n_domains, 0), qp::MAX_MAGDOM);
            std::vector<std::pair<int, float>> drawn;
            float total = 0.0f;
            int last = 0;
            for (int k = 1; k <= n; ++k) {
                if (qp::vx(k) <= 0.01f) continue;
                const float u = lo_of(k) + deviate() * (hi_of(k) - lo_of(k));
                drawn.emplace_back(k, u);
                total += u;
                last = k;
            }
            if (last != 0) {
                const float extra = lo_of(last) + deviate() * (hi_of(last) - lo_of(last));
                total += extra;
                if (total > 0.0f) {
                    for (auto& [k, u] : drawn) {
                        u /= total;
                        for (int dd = 1; dd <= nd; ++dd)
                            for (int cc = 1; cc <= 2; ++cc)
                                if (d.population_number(cc, dd) == qp::ili(k)) d.population(cc, dd) = u;
                        st.x_new[static_cast<std::size_t>(k - 1)] = u;
                    }
                    if (nd >= 1) d.population(d.chiral ? 2 : 1, nd) = extra / total;
                }
            }
        }
        // The components whose step was written negative are the domain
        // populations drawn above; in a phase without a domain record they
        // are drawn like the others (left out, their vector value would not
        // be the model's value, and their moves would leave the bounds).
        for (int k = 1; k <= n; ++k) {
            if (has_domains && qp::vx(k) > 0.01f) continue;
            const float v = lo_of(k) + deviate() * (hi_of(k) - lo_of(k));
            st.x_new[static_cast<std::size_t>(k - 1)] = v;
            setconfg_sa(ipat, iph, iat0, nat, qp::ili(k), v);
        }
    }
    st.x_cur = st.x_new;
    if (const std::string refusal = get_indexes(ipat, iph, nat, iat0, n, st.ties); !refusal.empty()) stop(refusal);
    const long skipped_before = renormalisations_skipped;
    qp::icycle_c = 1;
    float cost = 0.0f;
    calc_cost(ipat, iph, iat0, ihigh, ilow, sumobs, cost);
    // Moves from a start without a finite cost are never accepted (a
    // difference from NaN, or from an infinite cost to another, is NaN):
    // such a search would run all its temperatures standing still.
    if (!std::isfinite(cost))
        no_finite_cost(ipat, iph, ihigh, ilow, cost,
                       ktr::format("(a,i0,a)", "No finite cost at the start of the annealing of phase ", iph,
                                   ": the search does not run"));
    float best = cost, prev_mean_cost = cost, prev_mean_step = 99999.0f;
    long evaluations = 0, non_finite_trials = 0;
    mc::saveconfg(ipat, 1, 1, iph, iat0, nat, cost, 0);
    pr.cost = cost;
    pr.x = &st.x_cur;
    annealing_progress(stage::start_report, pr);

    const int useful = qp::nconfg - qp::num_therm;
    float t = qp::t_ini / qp::anneal;
    for (int nt = 1; nt <= qp::num_temps; ++nt) {
        t *= qp::anneal;
        // A heating schedule (Anneal above 1) that leaves the range of a
        // real has no temperature to go on with (the first one is a real by
        // the settings' check).
        if (!std::isfinite(t))
            stop(ktr::format("(a,i0,a,i0,a,g0.6,a,g0.6,a)", "Simulated annealing of phase ", iph, ": the temperature of step ", nt,
                             ", T_ini Anneal^(n-1) with T_ini = ", qp::t_ini, " and Anneal = ", qp::anneal,
                             ", is beyond the range of a real: the search stops"));
        // Every term of the structure factors made anew once a temperature
        // (the kept ones are the kernel's values already: a safeguard).
        forget_kept_terms();
        std::fill(st.sum_x.begin(), st.sum_x.end(), 0.0f);
        std::fill(st.sum_x2.begin(), st.sum_x2.end(), 0.0f);
        std::fill(st.pct.begin(), st.pct.end(), 1.0f);
        long accepted = 0, accepted_switch = 0;
        float sum_d = 0.0f, sum_d2 = 0.0f, sum_abs = 0.0f, sum_cost = 0.0f;
        float last_d = 0.0f;
        // One Metropolis decision on a trial whose cost is `trial`; true when kept.
        auto decide = [&](float trial, int sweep) {
            ++evaluations;
            if (!std::isfinite(trial)) ++non_finite_trials;
            const float d = trial - cost;
            last_d = d;
            if (!metropolis(d, t, d > 0.0f ? deviate() : 0.0f)) return false;
            cost = trial;
            if (cost < best) {
                best = cost;
                mc::saveconfg(ipat, 1, static_cast<int>(std::min<long>(evaluations, 2147483647L)), iph, iat0, nat,
                              cost, 0);
            }
            if (sweep > qp::num_therm) {
                ++accepted;
                sum_d += d;
                sum_d2 += d * d;
                sum_abs += std::abs(d);
                sum_cost += cost;
            }
            return true;
        };
        for (int sweep = 1; sweep <= qp::nconfg; ++sweep) {
            int pos = n;
            for (int k = 1; k <= n; ++k) {
                const std::size_t i = static_cast<std::size_t>(k - 1);
                const float u = deviate();
                const float trial = st.x_cur[i] + (2.0f * u - 1.0f) * st.step[i];
                const int cond = qp::jpout(k);
                // The fresh point of condition 0 is drawn only when needed.
                const bool outside = trial < lo_of(k) || trial > hi_of(k);
                const float u_fresh = cond == 0 && outside ? deviate() : 0.0f;
                st.x_new[i] = bounded_trial(cond, trial, lo_of(k), hi_of(k), u, u_fresh);
                float delta = st.x_new[i] - st.x_cur[i];
                const int p0 = pos;
                bool halved = false;
                setconfg_sa_indx(ipat, iph, k, pos, st.ties, delta, halved);
                if (halved) st.x_new[i] = st.x_cur[i] + delta;
                ++qp::icycle_c;
                float trial_cost = 0.0f;
                calc_cost(ipat, iph, iat0, ihigh, ilow, sumobs, trial_cost);
                after_evaluation_files();
                if (decide(trial_cost, sweep)) {
                    st.x_cur[i] = st.x_new[i];
                    if (sweep > qp::num_therm) ++st.n_acc[i];
                } else {
                    pos = p0;
                    float back = -delta;
                    setconfg_sa_indx(ipat, iph, k, pos, st.ties, back, halved);
                }
            }
            pr.nt = nt;
            pr.temperature = t;
            pr.cost = cost;
            pr.x = &st.x_cur;
            annealing_progress(stage::sweep, pr);
            if (sweep > qp::num_therm)
                for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                    st.sum_x[i] += st.x_cur[i];
                    st.sum_x2[i] += st.x_cur[i] * st.x_cur[i];
                }
            if (qp::mcompl > 0 && !st.freeze)
                for (int j = 1; j <= qp::mcompl; ++j) {
                    const int v = qp::var_compl(j);
                    if (v < 1 || v > qp::icompl.ubound(1)) continue;
                    const int old = qp::icompl(v, iph);
                    qp::icompl(v, iph) = deviate() < 0.5f ? 0 : 1;
                    ++qp::icycle_c;
                    float trial_cost = 0.0f;
                    calc_cost(ipat, iph, iat0, ihigh, ilow, sumobs, trial_cost);
                    after_evaluation_files();
                    const long before = accepted;
                    if (decide(trial_cost, sweep)) {
                        if (accepted > before) ++accepted_switch;
                    } else {
                        qp::icompl(v, iph) = old;
                    }
                }
        }
        // Statistics of the temperature.
        const float dd = static_cast<float>(n) * static_cast<float>(useful);
        const float acc = 100.0f * static_cast<float>(accepted) / dd;
        if (100.0f * static_cast<float>(accepted_switch) / dd < 5.0f) st.freeze = true;
        float count = static_cast<float>(accepted);
        if (accepted == 0) {
            count = 1.0f;
            sum_d = last_d;
            sum_d2 = last_d * last_d;
            sum_abs = std::abs(last_d);
            sum_cost = cost;
        }
        float mean_cost = sum_cost / count;
        const float cp = (sum_d2 / count - (sum_d / count) * (sum_d / count)) / (t * t);
        const float mean_abs = sum_abs / count;
        // A temperature so low (cooled below some 1e-19, whose square is no
        // real) or costs so high that the specific heat or the mean cost is
        // beyond the range of a real ends the search as a low acceptance
        // does, before the statistics of the step are reported.
        // At the first temperature no step has run, and the start would be
        // the search's result: the run stops without one.
        if (!std::isfinite(cp) || !std::isfinite(mean_cost)) {
            const std::string what = ktr::format("(a,i0,a,i0,a,g0.6,a,g0.6,a)", "Simulated annealing of phase ", iph,
                                                 ": at step ", nt, " (T = ", t, ") the specific heat ", cp,
                                                 " or the mean cost is beyond the range of a real");
            if (nt == 1) stop(what + ": no temperature of the search has run");
            qi::mess_cons(" => " + what + ": the search ends at the step before");
            break;
        }
        st.history_row = st.history_row % 20 + 1;
        float step_sum = 0.0f;
        for (int k = 1; k <= n; ++k) {
            const std::size_t i = static_cast<std::size_t>(k - 1);
            st.mean[i] = st.sum_x[i] / static_cast<float>(useful);
            st.sigma[i] = std::sqrt(std::abs(st.sum_x2[i] / static_cast<float>(useful) - st.mean[i] * st.mean[i]));
            st.history[i][static_cast<std::size_t>(st.history_row - 1)] = st.sigma[i];
            st.pct[i] = precision_of(ktr::trim(qp::nampar(qp::ili(k))));
            step_sum += st.step[i];
        }
        const float mean_step = step_sum / static_cast<float>(n);
        // Means and estimated deviations of the parameters.
        for (int k = 1; k <= n; ++k) {
            const std::size_t i = static_cast<std::size_t>(k - 1);
            const int p = qp::ili(k);
            qp::valx(p) = st.mean[i];
            float s = *std::max_element(st.history[i].begin(), st.history[i].end());
            if (std::abs(st.mean[i]) > 0.0001f)
                for (int r = 0; r < 5 && s / std::abs(st.mean[i]) * 100.0f < st.pct[i]; ++r) s *= 2.0f;
            qp::svalx(p) = s;
        }
        pr.nt = nt;
        pr.temperature = t;
        pr.acceptance = acc;
        pr.mean_step = mean_step;
        pr.mean_cost = mean_cost;
        pr.cp = cp;
        pr.mean_abs_delta = mean_abs;
        pr.evaluations = evaluations;
        pr.mean = &st.mean;
        pr.sigma = &st.sigma;
        pr.step = &st.step;
        annealing_progress(stage::temperature, pr);
        if (std::abs(qp::lst2(ipat)) == 4) {
            calc_cost(ipat, iph, iat0, ihigh, ilow, sumobs, mean_cost, true);
            qm_plot_stop::plot_patterns(nt);
        }
        const bool adaptive = qp::nalgor == 0 || qp::nalgor == 1;
        bool done = acc <= qp::acceptc;
        if (!done && adaptive && nt > qp::num_temps / 2)
            done = mean_step < qp::acceptc || (std::abs(prev_mean_step - mean_step) < 0.0005f &&
                                                std::abs(mean_cost - prev_mean_cost) < 0.0005f);
        if (done) break;
        if (adaptive)
            for (int k = 1; k <= n; ++k) {
                const std::size_t i = static_cast<std::size_t>(k - 1);
                const float ratio = static_cast<float>(st.n_acc[i]) / static_cast<float>(useful);
                st.step[i] = adapted_step(st.step[i], ratio, st.c[i], hi_of(k) - lo_of(k));
            }
        if (const int r = qp::nph_magdom(iph); r >= 1 && r <= qp::magdom.ubound()) {
            auto& d = qp::magdom(r);
            const int nd = std::min(std::max(d.n_domains, 0), qp::MAX_MAGDOM);
            float total = 0.0f;
            for (int dd2 = 1; dd2 <= nd; ++dd2) total += d.population(1, dd2) + d.population(2, dd2);
            if (total > 0.0f)
                for (int dd2 = 1; dd2 <= nd; ++dd2)
                    for (int cc = 1; cc <= 2; ++cc) d.population(cc, dd2) /= total;
        }
        std::fill(st.n_acc.begin(), st.n_acc.end(), 0);
        prev_mean_step = mean_step;
        prev_mean_cost = mean_cost;
    }
    if (renormalisations_skipped > skipped_before)
        qi::mess_cons(ktr::format("(a,i0,a,i0,a)", "phase ", iph, ": the scale renormalisation was skipped in ",
                                  renormalisations_skipped - skipped_before,
                                  " cost evaluations (calculated sum zero, or no observed intensity above the backgrounds); the scales "
                                  "were kept"));
    if (non_finite_trials > 0)
        qi::mess_cons(ktr::format("(a,i0,a,i0,a)", " => Simulated annealing of phase ", iph, ": ", non_finite_trials,
                                  " trial configurations without a finite cost were refused"));
    // (the last sweep's snapshot written whole before the search's end, so
    // that a stop from here on leaves it in its file)
    finish_sweep_files();
    // The best configuration back into the model, and its cost over all reflections.
    mc::bestconfg(ipat, iph, iat0, nat);
    ++qp::icycle_c;
    // (over the observed sum of the whole list where the set-up left the
    // phase's sum of observed F^2 at 0, as the Monte Carlo search does: an
    // R-factor over a zero denominator is no result)
    const float sum_all = qp::sumif2(iph, ipat) > 0.0f ? qp::sumif2(iph, ipat) : observed_sum(ilow_all);
    calc_cost(ipat, iph, iat0, ihigh, ilow_all, sum_all, cost, true);
    if (!std::isfinite(cost))
        no_finite_cost(ipat, iph, ihigh, ilow_all, cost,
                       ktr::format("(a,i0,a)", "No finite cost of the best configuration of phase ", iph,
                                   " over all its reflections: no result"));
    qp::r_braggs(iph, ipat) = cost;
    if (qp::iot(ipat) == -2 && qp::weight_sim) qp::chi2(ipat) = cost;
    pr.cost = cost;
    annealing_progress(stage::best, pr);
}

} // namespace

void simulated_annealing(int ipat, int n) {
    if (const std::string refusal = annealing_settings_refusal(ipat); !refusal.empty()) stop(refusal);
    // The points of the special-profile table must be reflections of every
    // phase that is annealed, before any search (and any file) is made.
    if (profile_cost(ipat) && qi::cry_pat(ipat))
        for (int iph = 1; iph <= qp::nphase; ++iph) {
            int first = 0, last = 0;
            qm_single_xtal::phase_slots(ipat, iph, first, last);
            if (const std::string refusal = profile_points_refusal(ipat, iph, first, last); !refusal.empty())
                stop(refusal);
        }
    search_state st;
    st.ipat = ipat;
    st.n = n;
    st.nselr_start = qp::nselr;
    const std::size_t nn = static_cast<std::size_t>(n);
    for (auto* v : {&st.x_cur, &st.x_new, &st.step, &st.c, &st.sum_x, &st.sum_x2, &st.mean, &st.sigma, &st.pct})
        v->assign(nn, 0.0f);
    st.n_acc.assign(nn, 0);
    st.given_step.assign(nn, 0.0f);
    for (int k = 1; k <= n; ++k) st.given_step[static_cast<std::size_t>(k - 1)] = qp::dvx(k);
    st.history.assign(nn, std::array<float, 20>{});
    st.history_row = 0;
    st.freeze = false;
    std::array<int, 8> seed{};
    for (int k = 1; k <= 8; ++k) seed[static_cast<std::size_t>(k - 1)] = qp::seed_sa(k);
    // Seed_Random 0 (or left out of the annealing line) takes the run's seed,
    // as the Monte Carlo search does, so that the search repeats unless the
    // control file or QUELMARK_SEED asks for another road (the generator's
    // own default would be seeded by the clock).
    if (seed[0] == 0) {
        seed.fill(qm_final_calc_out::noise_seed());
        qi::mess_cons(ktr::format("(a,i0)", " => Simulated annealing: Seed_Random 0, the run's random seed ", seed[0]));
    }
    quelmark_util::init_ran(seed);
    st.r_fact_str = "<R-factor(F2)> ";
    if (qp::iot(ipat) == -1 || qp::iot(ipat) == -2) st.r_fact_str = "<Rp-Factor(y)> ";
    progress_state pr;
    pr.ipat = ipat;
    pr.n = n;
    annealing_progress(stage::open_files, pr);
    for (int iph = 1; iph <= qp::nphase; ++iph) {
        if (qp::itypdata(iph, ipat) == 2) st.r_fact_str = "<R-factor(Flip)";
        if (qp::weight_sim) st.r_fact_str = "<Chi-square>   ";
        if (qi::cry_pat(ipat)) anneal_phase(st, iph);
    }
    for (int k = 1; k <= n; ++k) qp::dvx(k) = st.step[static_cast<std::size_t>(k - 1)];
    annealing_progress(stage::close_files, pr);
    mc::write_configs(ipat);
}

} // namespace qm_sim_anl
