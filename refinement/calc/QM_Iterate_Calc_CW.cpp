// qm_iterate_calc_cw: the refinement cycle loop (see QM_Iterate_Calc_CW.h).
#include "calc/QM_Iterate_Calc_CW.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>


#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "io/QM_Plot_Stop.h"
#include "calc/QM_Profil_Background.h"
#include "magnetic/QM_Magnetic_Stf_Listing.h"
#include "calc/QM_Calc_TOF_En.h"
#include "reflections/QM_Reflections.h"
#include "calc/QM_Iterate_Calc_CW_Internal.h"

namespace qm_iterate_calc_cw {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
using namespace internal;

cycle_stages_type built_cycle_stages() {
    cycle_stages_type stages;
    stages.calcul = calcul;
    stages.summat = summat;
    stages.calcul_tof = qm_calc_tof_en::calcul_tof;
    stages.summat_tof = qm_calc_tof_en::summat_tof;
    stages.calcul_en = qm_calc_tof_en::calcul_en;
    stages.summat_en = qm_calc_tof_en::summat_en;
    stages.plot_patterns = qm_plot_stop::plot_patterns;
    return stages;
}

namespace {

using detail::listing_line;

void integrated_data(int maxs) {
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (!active(i)) continue;
        if (qp::icryg == 4) {
            qi::mess_cons(qp::itypdata(1, i) == 2 ? " Simulation of flipping ratios"
                                                  : " Simulation of single crystal intensities");
        } else if (qp::s_format) {
            qi::mess_cons(" Calculation of Integrated intensities/Flipping ratios + Normal Matrix & vector...");
        }
        stage(cycle_stages.calc_integ_intens, "the calculation of integrated intensities")(i, maxs);
    }
}

// The chi-square of the integrated data of pattern i, phase by phase; without
// `report` the reports are not called and every contributing phase counts.
// A phase adds the chi2 its report gave by the weights of the calculation
// (q_i2 holds the next variance factor, which differs from it when Rmuc > 0.9).
float integrated_chi2(int i, int cycle, bool report) {
    constexpr const char* reported_what = "the chi2 of an integrated-intensity phase";
    float chi = 0.0f;
    if (qi::cry_mphas(i)) {
        if (report) stage(cycle_stages.integ_output, "the report of integrated intensities")(i, 0, 0, cycle);
        return qp::w_pat(i) * qp::chi2(i);
    }
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        if (qp::jcontr(ph, i) == 0) continue;
        if (report) {
            stage(cycle_stages.integ_output, "the report of integrated intensities")(i, ph, 2, cycle);
            if (std::abs(qp::irf(ph, i)) == 4)
                chi += qp::w_pat(i) * stage(cycle_stages.reported_chi2, reported_what)(ph, i);
        } else {
            chi += qp::w_pat(i) * stage(cycle_stages.reported_chi2, reported_what)(ph, i);
        }
    }
    return chi;
}

// Whether an active pattern of the run is of integrated intensities.
bool integrated_patterns() {
    for (int i = 1; i <= qp::n_patt; ++i)
        if (active(i) && (qi::cry_pat(i) || qp::icryg != 0)) return true;
    return false;
}

// The global chi-square of the cycle: t_s2 and the returned sum; `report`
// false for the recomputation after convergence.
float global_chi2(int cycle, int code, bool report) {
    qp::t_s2 = 0.0f;
    float chi = 0.0f;
    const int p = qp::n_patt > 0 ? qp::maxs / qp::n_patt : 0;
    auto profile_term = [&](int i) {
        stage(cycle_stages.chisq1, "chi-square and the R-factors of a profile pattern")(i, cycle, code);
        qp::t_s2 += qp::w_pat(i) * qp::es2(i);
        chi += qp::w_pat(i) * qp::es2(i) / static_cast<float>(qp::num1(i) - p);
    };
    if (qp::icryg == 0) {
        for (int i = 1; i <= qp::n_patt; ++i) {
            if (!active(i)) continue;
            if (qi::cry_pat(i)) chi += integrated_chi2(i, cycle, report);
            else profile_term(i);
        }
    } else {
        for (int i = 1; i <= qp::n_patt; ++i)
            if (active(i) && (qi::cry_pat(i) || qp::s_format)) chi += integrated_chi2(i, cycle, true);
    }
    return chi;
}

void full_print(const char* heading, int cycle) {
    if (!ktr::unit_opened(listing) || qp::maxs < 1) return;
    std::string fmt = "(   g10.3,g14.3)";
    const std::string count = ktr::format("(i3)", qp::maxs);
    fmt.replace(1, 3, count);
    ktr::write_line(listing, "");
    ktr::write_fmt(listing, "(a,i5)", heading, cycle);
    ktr::write_line(listing, "");
    std::vector<float> row(static_cast<std::size_t>(qp::maxs));
    for (int i = 1; i <= qp::maxs; ++i) {
        for (int j = 1; j <= qp::maxs; ++j) row[static_cast<std::size_t>(j - 1)] = qp::rjac(i, j);
        ktr::write_fmt(listing, fmt, row, qp::vx(i));
    }
}

void diagonal_print(int cycle) {
    if (!ktr::unit_opened(listing)) return;
    ktr::write_line(listing, "");
    ktr::write_fmt(listing, "(a,i5)", " => Diagonal of LSQ matrix before inversion at cycle:", cycle);
    ktr::write_line(listing, "");
    std::string record;
    for (int i = 1; i <= qp::maxs; ++i) {
        record += ktr::format("(i3,a,g9.2)", i, ":", qp::rjac(i, i));
        if (i % 8 == 0 || i == qp::maxs) {
            ktr::write_line(listing, record);
            record.clear();
        }
    }
}

void close_control_file() {
    if (ktr::unit_opened(control_file)) ktr::close_unit(control_file);
}

// The first parameter whose diagonal element is below 1.0e-30, or 0.
int tiny_diagonal() {
    for (int m = 1; m <= qp::maxs; ++m)
        if (qp::rjac(m, m) < 1.0e-30f) return m;
    return 0;
}

// The cause of a singular matrix, said before the parameter: at the
// control-file line (when known), in the listing and on the console.
void say_cause(int line, const std::string& what) {
    const std::string message = line > 0 ? qi::control_line_position(line, what) : " => " + what;
    listing_line(message);
    qi::mess_cons(message);
}

// A scale that gives the phase no intensity: 0, or the 1.E-10 to which a
// cycle fixes a scale that went below 0 (a refinement that diverged, as a
// model that does not describe its data drives it: every intensity of the
// phase is then some 1.0e-10 of its start and the first parameter of the
// phase or the pattern, the zero shift, was named singular).
bool scale_without_intensity(float scale) { return scale == 0.0f || scale == negative_scale_fixed; }

// A phase of scale 0 in a pattern of the run: every calculated intensity
// of the phase is 0 there, so that no derivative of a parameter of the
// phase (nor of the peak positions, where the phase gives every peak) can
// differ from 0, and the normal matrix is singular whichever parameter is
// found first.  Said at the line of the scale, before the parameter.
// Only where the singular parameter m is the phase's (a value of the phase
// in that pattern or of its atoms), or one of the pattern's own while no
// phase of the pattern has a scale: a phase kept at scale 0 with nothing of
// it refined is not the cause of another parameter's singular matrix.
bool moved_by_zero_scale(int m, int iph, int p) {
    for (int k = 1; k <= static_cast<int>(qp::lpar.ubound(2)); ++k)
        if (qp::lpar(iph, k, p) == m) return true;
    // (its propagation vectors, also those of a negative Nvk, and the
    // populations of its magnetic domains are the phase's too: they move
    // only its own reflections)
    const int vectors = std::min(std::abs(qp::nvk(iph)), static_cast<int>(qp::lvk.ubound(2)));
    for (int kv = 1; kv <= vectors; ++kv)
        for (int c = 1; c <= 3; ++c)
            if (qp::lvk(iph, kv, c) == m) return true;
    if (const int d = qp::nph_magdom(iph); d >= 1 && d <= static_cast<int>(qp::magdom.ubound())) {
        const qp::magdom_type& md = qp::magdom(d);
        for (int k = 1; k <= std::min(md.n_domains, qp::MAX_MAGDOM); ++k)
            for (int j = 1; j <= 2; ++j)
                if (md.population_number(j, k) == m) return true;
    }
    int first = 0;
    for (int q = 1; q < iph; ++q) first += std::max(qp::natom(q), 0);
    for (int iat = first + 1; iat <= std::min(first + qp::natom(iph), static_cast<int>(qp::lp.ubound(1))); ++iat)
        for (int k = 1; k <= static_cast<int>(qp::lp.ubound(2)); ++k)
            if (qp::lp(iat, k) == m) return true;
    bool pattern_parameter = false;
    for (int k = 1; k <= static_cast<int>(qp::lglb.ubound(1)); ++k)
        if (qp::lglb(k, p) == m) pattern_parameter = true;
    if (!pattern_parameter) return false;
    for (int q = 1; q <= qp::nphase; ++q)
        if (!qp::suppress(q) && qp::jcontr(q, p) != 0 && !scale_without_intensity(qp::par(q, 1, p))) return false;
    return true;
}

void zero_scales(int m) {
    for (int p = 1; p <= qp::n_patt; ++p) {
        if (!active(p)) continue;
        for (int iph = 1; iph <= qp::nphase; ++iph) {
            const float scale = qp::par(iph, 1, p);
            if (qp::suppress(iph) || qp::jcontr(iph, p) == 0 || !scale_without_intensity(scale)) continue;
            if (!moved_by_zero_scale(m, iph, p)) continue;
            // (of flipping ratios the scale is the magnetic one: F_M vanishes
            // with it and every ratio I+/I- is 1, whatever F_N is)
            if (qp::itypdata(iph, p) == 2) {
                const std::string head =
                    ktr::format("(a,i0,a,i0,a)", "the magnetic scale of phase ", iph, " in pattern ", p,
                                scale == 0.0f ? " is 0" : " went below 0 and was fixed to 1.E-10");
                say_cause(qi::value_line(qp::par(iph, 1, p)),
                          head + ": its magnetic structure factors vanish and every calculated flipping ratio is 1, "
                                 "so no parameter of the phase's structure can be refined (" +
                              (scale == 0.0f ? std::string("give the scale a value above 0")
                                             : std::string("the start values or the model do not fit the data")) +
                              ")");
                continue;
            }
            const std::string what =
                scale == 0.0f
                    ? ktr::format("(a,i0,a,i0,a)", "the scale of phase ", iph, " in pattern ", p,
                                  " is 0: its calculated intensities are all 0, so no parameter of the phase can be "
                                  "refined (give the scale a value above 0)")
                    : ktr::format("(a,i0,a,i0,a)", "the scale of phase ", iph, " in pattern ", p,
                                  " went below 0 and was fixed to 1.E-10: its intensities vanish, the start values or "
                                  "the model do not fit the data");
            say_cause(qi::value_line(qp::par(iph, 1, p)), what);
        }
    }
}

// An atom of occupancy 0 scatters nothing: no derivative of one of its own
// parameters (a coordinate, a displacement, a moment) can differ from 0,
// and the normal matrix is singular at the first of them.  Said at the
// line of each such atom, before the parameter, when every atom that
// carries the singular parameter m has the occupancy 0 and m is neither
// one of their occupancies (whose derivative is the atom's scattering) nor
// a value of a phase or a pattern: a parameter shared with an atom that
// scatters is not singular through the one that does not.  Phases whose
// atoms hold no occupancy in their fifth value (rigid bodies, profile
// matching) are not looked at.
void zero_occupancies(int m) {
    for (int p = 1; p <= qp::n_patt; ++p) {
        for (int k = 1; k <= static_cast<int>(qp::lglb.ubound(1)); ++k)
            if (qp::lglb(k, p) == m) return;
        for (int iph = 1; iph <= qp::nphase; ++iph)
            for (int k = 1; k <= static_cast<int>(qp::lpar.ubound(2)); ++k)
                if (qp::lpar(iph, k, p) == m) return;
    }
    struct holder {
        int atom, phase;
    };
    std::vector<holder> silent;
    int first = 0;
    for (int iph = 1; iph <= qp::nphase; first += std::max(qp::natom(iph), 0), ++iph) {
        const int kind = std::abs(qp::jbt(iph));
        const int last = std::min(first + qp::natom(iph), static_cast<int>(qp::lp.ubound(1)));
        for (int iat = first + 1; iat <= last; ++iat) {
            bool carries = false, occupancy = false;
            for (int k = 1; k <= static_cast<int>(qp::lp.ubound(2)); ++k)
                if (qp::lp(iat, k) == m) {
                    carries = true;
                    occupancy = occupancy || k == 5;
                }
            if (!carries) continue;
            if (kind == 2 || kind == 4 || occupancy || qp::xl(iat, 5) != 0.0f) return;
            silent.push_back({iat, iph});
        }
    }
    for (const holder& h : silent) {
        const std::string what = "the occupancy of atom " + ktr::trim(qp::atext(h.atom).view()) + " of phase " +
                                 ktr::format("(i0)", h.phase) +
                                 " is 0: it scatters nothing, so no parameter of the atom can be refined (give the "
                                 "occupancy a value above 0, or fix the atom's parameters)";
        say_cause(qi::atom_control_line(h.atom), what);
    }
}

// A Fourier coefficient of q-coefficient set r of a superspace phase moves
// the satellites of that set alone: a set none of whose satellites lies
// within the satellite limit and the range of the patterns (an order such
// as 50 puts h + 50 q beyond the limit of every main reflection) leaves the
// coefficient without a derivative, whatever the set's offset.  Said at the
// line of the atom's codes, before the parameter.
void sets_without_satellites(int m) {
    int first = 0;
    for (int iph = 1; iph <= qp::nphase; first += std::max(qp::natom(iph), 0), ++iph) {
        if (!qp::sup_spc(iph)) continue;
        const auto& k = qp::kinfo(iph);
        const int last = std::min(first + qp::natom(iph), static_cast<int>(qp::lp.ubound(1)));
        for (int r = 1; r <= std::min(k.nq, qp::MAX_MODULATION_HARMONICS); ++r)
            for (int g = first + 1; g <= last; ++g)
                for (int c = 1; c <= 6; ++c)
                    for (const int slot : {qp::moment_modulation_slot(r, c), qp::displacement_modulation_slot(r, c)}) {
                        if (qp::lp(g, slot) != m) continue;
                        bool phase_reflections = false;
                        if (set_has_satellites(iph, r, phase_reflections) || !phase_reflections) return;
                        std::string orders;
                        for (int i = 1; i <= k.nk; ++i) orders += ktr::format("(a,i0)", i > 1 ? ", " : "", k.q_coeff(i, r));
                        const std::string what = ktr::format(
                            "(a,i0,a,i0,a)", "the codes of atom " + qp::atext(g).trimmed() + " of phase ", iph,
                            " refine a Fourier coefficient of q-coefficient set ", r,
                            " (" + orders +
                                "), of which no satellite lies within the satellite limit and the range of the "
                                "patterns: the coefficient has no derivative (lower the orders of the set, or raise "
                                "the sin(theta)/lambda limit of the satellites)");
                        // (the line of the code while it is the one read, else that of the atom)
                        const int code_line = qi::value_line(qp::a(g, slot));
                        say_cause(code_line > 0 ? code_line : qi::atom_control_line(g), what);
                        return;
                    }
    }
}

// A refined parameter on which no observation depends: the equations cannot
// be solved, nothing has been refined, and the program ends with a failure
// status (the listing and the summary keep what the run wrote).
[[noreturn]] void singular_parameter(int m) {
    zero_scales(m);
    zero_occupancies(m);
    sets_without_satellites(m);
    const std::string name = ktr::trim(qp::nampar(m));
    listing_line(ktr::format("(a,i5,a,a)", " ==> Singular matrix!!, problem with parameter no.:", m, " ->", name));
    qi::message_cons(" ==> Singular matrix!!, problem with " + name + " no.:", m, 0.0f, 1);
    close_control_file();
    qi::stop_cond(" Singular Matrix!! ", 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

// The first refined parameter whose normal-matrix row (diagonal and upper
// triangle) or vector element is not finite, or 0.
int non_finite_normal_equations() {
    for (int m = 1; m <= qp::maxs; ++m) {
        if (!std::isfinite(qp::vx(m))) return m;
        for (int l = m; l <= qp::maxs; ++l)
            if (!std::isfinite(qp::rjac(m, l))) return m;
    }
    return 0;
}

// The refined parameter with the largest normalised gradient |vx(m)| /
// sqrt(rjac(m, m)) of a finite set of normal equations: the one that drives
// a misfit too large for single precision; 0 without one.
int largest_gradient() {
    int best = 0;
    double big = -1.0;
    for (int m = 1; m <= qp::maxs; ++m) {
        const double d = qp::rjac(m, m);
        if (!(d > 0.0)) continue;
        const double g = std::fabs(static_cast<double>(qp::vx(m))) / std::sqrt(d);
        if (g > big) {
            big = g;
            best = m;
        }
    }
    return best;
}

// The first refined parameter whose shift or variance is not finite, or 0.
int non_finite_shift() {
    for (int m = 1; m <= qp::maxs; ++m)
        if (!std::isfinite(qp::vx(m)) || !std::isfinite(qp::rjac(m, m))) return m;
    return 0;
}

non_finite_value first_non_finite_value();

// A value of the cycle that is not finite (an overflow of the calculated
// profile, a derivative or shift without a value): the refinement diverged.
// It is never taken for convergence (a test on a NaN is false); the run
// ends with the quantity and the parameter named and a failure status.
// A calculated value that is not finite (an intensity, a peak width, a
// point of the profile or of its background, a moment) makes every sum of
// the cycle non-finite, and with them the row of the first refined
// parameter, which the normal equations would name whatever the cause: the
// value is named instead, with the parameter whose shift was the largest in
// the cycle before in units of its standard deviation, as the cycle report
// ranks them (shifted; 0 at the first cycle, whose values are the control
// file's).
[[noreturn]] void non_finite_divergence(int cycle, const char* what, int m, int shifted) {
    if (const non_finite_value cause = first_non_finite_value(); !cause.what.empty()) {
        const std::string head = ktr::format("(a,i3,a,a)", "==> DIVERGENCE!!, at cycle no.:", cycle, ": non-finite ", what);
        listing_line(" " + head);
        if (shifted > 0 && shifted <= qp::maxparam) {
            const std::string name = ktr::trim(qp::nampar(shifted));
            const std::string after = ktr::format("(a,i0,a)", " (the largest shift/sigma of cycle ", cycle - 1, ")");
            listing_line(ktr::format("(a,i5,a,a)", "  -> parameter no.:", shifted, " ->", name) + after);
            qi::mess_cons(head + ktr::format("(a,i0,a,a)", "; parameter no. ", shifted, " -> ", name) + after);
        } else {
            listing_line("  -> from the start values of the control file (no shift applied yet)");
            qi::mess_cons(head + ": from the start values of the control file (no shift applied yet)");
        }
        listing_line(cause.what);
        qi::mess_cons(cause.what);
        listing_line("  -> " + cause.advice);
        qi::mess_cons("==> " + cause.advice);
        close_control_file();
        qi::stop_cond(" Divergence: non-finite value in the refinement cycle", 1);
        std::abort(); // stop_cond with a non-zero flag does not return
    }
    const std::string name = m > 0 ? ktr::trim(qp::nampar(m)) : std::string();
    listing_line(ktr::format("(a,i3,a,a)", " ==> DIVERGENCE!!, at cycle no.:", cycle, ": non-finite ", what));
    if (m > 0) {
        listing_line(ktr::format("(a,i5,a,a)", "  -> parameter no.:", m, " ->", name));
        qi::mess_cons(ktr::format("(a,i3,a,a,a,i0,a,a)", "==> DIVERGENCE!!, at cycle no.:", cycle, ": non-finite ", what,
                                  "; parameter no. ", m, " -> ", name));
    } else {
        qi::mess_cons(ktr::format("(a,i3,a,a)", "==> DIVERGENCE!!, at cycle no.:", cycle, ": non-finite ", what));
    }
    listing_line("  -> Please, fix some parameters in order to determine the origin of divergence");
    listing_line("  -> Check wrong box constraints, 0-initial values, starting scale, etc");
    qi::mess_cons("==> Please, fix some parameters in order to determine the origin of divergence");
    close_control_file();
    qi::stop_cond(" Divergence: non-finite value in the refinement cycle", 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

// The reflections of the phases in pattern n (at most maxreflx).
int reflections_of_pattern(int n) {
    int total = 0;
    for (int ph = 1; ph <= qp::nphase; ++ph) total += qp::num_refl(ph, n);
    return std::min(total, qp::maxreflx);
}

// The run ends without a result (see end_without_result).
void no_result(const std::string& what, const char* advice, const char* stop) {
    end_without_result({what, advice, stop});
}

// The first reflection of a phase that takes part in pattern n whose
// calculated intensity (F^2, correction) or peak width is not finite.
non_finite_value non_finite_reflection(int n) {
    const int total = reflections_of_pattern(n);
    for (int r = 1; r <= total; ++r) {
        const float hw = qp::refs(r, 1, n);
        const bool intensity = std::isfinite(qp::corr(r, n)) && std::isfinite(qp::ff(r, n));
        if (intensity && std::isfinite(hw)) continue;
        const reflections_mod::reflection_code_type c = reflections_mod::decode_irefs(qp::irefs(r, n));
        if (c.phase < 1 || c.phase > qp::nphase || qp::suppress(c.phase)) continue;
        if (!intensity)
            return {non_finite_intensity(r, n),
                    "Check the preferred-orientation, shape and correction parameters of the phases",
                    " => No finite result: check the preferred-orientation, shape and correction parameters"};
        return {ktr::format("(a,3i4,a,i0,a,i0,a,g0.6,a)", " => The reflection (", c.h, c.k, c.l, ") of phase ",
                            c.phase, " in pattern ", n, " has a peak width that is not finite (FWHM ", hw, ")"),
                "Check the peak-width parameters of the phases (U, V, W, X, Y, size and strain)",
                " => No finite result: check the peak-width parameters"};
    }
    return {};
}

// The first point of pattern n (np points) whose calculated profile, or
// its background, or their sum (the calculated pattern the files give)
// is not finite.
non_finite_value non_finite_point(int n, int np) {
    const std::span<const float> yc = qp::yc.column(n, np);
    const std::size_t bad = detail::first_non_finite(yc.data(), nullptr, yc.size());
    if (bad != yc.size()) {
        const int i = static_cast<int>(bad) + 1;
        return {ktr::format("(a,i0,a,i0,a,g0.6,a)", " => The calculated profile of pattern ", n, " at point ", i,
                            " (", qp::txv(i, n), ") is not a finite number"),
                "Check the preferred-orientation, shape and correction parameters of the phases",
                " => No finite result: check the preferred-orientation, shape and correction parameters"};
    }
    // (the background's column read whole where it is not a stored curve:
    // a pass over the points of a 100,001-point pattern in some 0.05 ms
    // rather than 0.8 point by point)
    const bool curve = qm_profil::background_from_curve(n);
    const std::span<const float> bk = curve ? std::span<const float>() : qp::bk.column(n, np);
    // (the column's points before the first bad sum skipped as vectors)
    const int first = curve ? 1 : static_cast<int>(detail::first_non_finite(bk.data(), yc.data(), yc.size())) + 1;
    for (int i = first; i <= np; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - 1);
        const float b = curve ? qm_profil::backa(i, n) : bk[k];
        if (std::isfinite(b + yc[k])) continue;
        return {ktr::format("(a,i0,a,i0,a,g0.6,a,g0.6,a)", " => The background of pattern ", n, " at point ", i, " (",
                            qp::txv(i, n), ") is ", b, ": the calculated pattern is not a finite number there"),
                "Check the background parameters of the pattern",
                " => No finite result: check the background parameters"};
    }
    return {};
}

// The first moment atom whose moment, as the listing gives it, is not finite.
non_finite_value non_finite_moment() {
    for (int p = 1, before = 0; p <= qp::nphase; before += qp::natom(p), ++p) {
        const int g = qm_magnetic_stf::moment_without_value(p, before);
        if (g == 0) continue;
        return {ktr::format("(a,a,a,i0,a)", " => The magnetic moment of atom ", ktr::trim(qp::atext(g)), " of phase ",
                            p, " is not finite along the cell axes or in modulus"),
                "Check the magnetic moments of the atoms", " => No finite result: check the magnetic moments"};
    }
    return {};
}

// A calculated value that is not finite (an overflow of a correction, as
// the preferred orientation exp(G1 alpha^2) of a huge G1, of a peak width,
// of the background or of the profile, or a moment whose modulus is beyond
// single precision) is no result, whether the cycles converged or the run
// only calculates: the run ends naming the reflection, the point or the
// atom, with a failure status, before the final results are written.  (A
// reflection that reaches a point of a refinement has made the sums
// non-finite already; the others, and a calculation, are seen here.)
non_finite_value first_non_finite_value() {
    non_finite_value bad;
    for (int n = 1; n <= qp::n_patt && bad.what.empty(); ++n) {
        if (!profile_pattern(n)) {
            if (!cycle_stages.integrated_without_value) continue;
            if (std::string what = cycle_stages.integrated_without_value(n); !what.empty())
                bad = {what,
                       "Check the scales, the atoms (occupancies, displacement parameters and coordinates) and the "
                       "corrections of the phases",
                       " => No finite result: check the scales, the atoms and the corrections"};
            continue;
        }
        bad = non_finite_reflection(n);
        const int np = qp::npts(n);
        if (bad.what.empty() && np >= 1) bad = non_finite_point(n, np);
    }
    if (bad.what.empty()) bad = non_finite_moment();
    return bad;
}

void non_finite_results() {
    if (const non_finite_value bad = first_non_finite_value(); !bad.what.empty()) end_without_result(bad);
}

// The least and the highest of the values (at least one), in four lanes
// (a chain of comparisons each, which the processor runs side by side): the
// pattern's values are finite here (non_finite_results looked at them
// first), and never -0 (sums begun at +0), so that the lanes give the
// values std::minmax_element gives.
struct value_range {
    float low, high;
};
value_range range_of(std::span<const float> v) {
    const std::size_t n = v.size();
    float low[4] = {v[0], v[0], v[0], v[0]}, high[4] = {v[0], v[0], v[0], v[0]};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int q = 0; q < 4; ++q) {
            const float x = v[i + static_cast<std::size_t>(q)];
            low[q] = x < low[q] ? x : low[q];
            high[q] = x > high[q] ? x : high[q];
        }
    for (; i < n; ++i) {
        low[0] = v[i] < low[0] ? v[i] : low[0];
        high[0] = v[i] > high[0] ? v[i] : high[0];
    }
    value_range r{low[0], high[0]};
    for (int q = 1; q < 4; ++q) {
        r.low = low[q] < r.low ? low[q] : r.low;
        r.high = high[q] > r.high ? high[q] : r.high;
    }
    return r;
}

// A calculated profile that is finite but negative beyond half its highest
// value (a pseudo-Voigt whose Lorentzian fraction is far outside 0..1 gives
// Gaussian parts of huge negative weight) is no pattern of a crystal: not a
// normal end, whatever its chi-square.  (The asymmetry corrections bend a
// peak's low-angle side below zero by a few per cent of the peak at most.)
void negative_results() {
    for (int n = 1; n <= qp::n_patt; ++n) {
        const int np = qp::npts(n);
        if (!profile_pattern(n) || np < 1) continue;
        const std::span<const float> yc = qp::yc.column(n, np);
        const value_range r = range_of(yc);
        if (!(r.low < 0.0f) || !(r.low < -0.5f * r.high)) continue;
        const int i = static_cast<int>(std::find(yc.begin(), yc.end(), r.low) - yc.begin()) + 1;
        no_result(ktr::format("(a,i0,a,i0,a,g0.6,a,g0.6,a,g0.6,a)", " => The calculated profile of pattern ", n,
                              " at point ", i, " (", qp::txv(i, n), ") is ", r.low,
                              ", negative beyond half its highest value ", r.high, ": no pattern of a crystal"),
                  "Check the peak-shape parameters of the phases (Shape1 and the mixing of the pseudo-Voigt)",
                  " => No physical result: the calculated pattern is negative; check the peak-shape parameters");
        return;
    }
}

// A pseudo-Voigt whose Lorentzian fraction eta leaves 0..1 is no peak
// shape: one of its two parts has a negative weight, and far outside the
// calculated pattern goes negative.  The first reflection of each phase in
// pattern n whose fraction is outside at this cycle is named, with the
// Shape1 value and its parameter when it is refined, once a run (warned).
// The Pearson VII (Npr 6) has no mixing: its Shape1 is the exponent m,
// 0.6 or more, whose own stop guards it.
void mixing_range_warnings(int n, int cycle, std::vector<char>& warned) {
    const int total = reflections_of_pattern(n);
    for (int r = 1; r <= total; ++r) {
        const reflections_mod::reflection_code_type c = reflections_mod::decode_irefs(qp::irefs(r, n));
        if (c.phase < 1 || c.phase > qp::nphase || qp::suppress(c.phase) || qp::npro(c.phase, n) == 6) continue;
        const std::size_t slot = static_cast<std::size_t>((n - 1) * qp::nphase + c.phase - 1);
        if (slot >= warned.size() || warned[slot] != 0) continue;
        const float eta = detail::pseudo_voigt_mixing(n, c.phase, qp::npro(c.phase, n), qp::ixunit(n),
                                                      qp::refs(r, 2, n), qp::refs(r, 1, n));
        if (eta >= 0.0f && eta <= 1.0f) continue;
        warned[slot] = 1;
        const int l = qp::lpar(c.phase, 17, n);
        const std::string parameter =
            l > 0 && l <= qp::maxparam ? " (parameter " + ktr::trim(qp::nampar(l)) + ")" : std::string();
        const std::string what = ktr::format(
            "(a,i0,a,g0.6,a,i0,a,i0,a,3i4,a,g0.6,a,g0.6,3a)", " => W A R N I N G: at cycle ", cycle,
            " the pseudo-Voigt mixing eta = ", eta, " of phase ", c.phase, " in pattern ", n, " (reflection ", c.h, c.k,
            c.l, " at ", qp::refs(r, 2, n), ") is outside 0..1: Shape1 = ", qp::par(c.phase, 17, n), parameter,
            " has left its physical range");
        listing_line(what);
        qi::mess_cons(what);
    }
}

void divergence(int cycle, float chi_first) {
    listing_line(ktr::format("(a,i3)", " ==> Strong DIVERGENCE!!, at cycle no.:", cycle));
    listing_line("  -> Please, fix some parameters in order to determine the origin of divergence");
    listing_line("  -> Check wrong box constraints, 0-initial values, etc");
    listing_line(ktr::format("(a,g14.3)", " => Chi2_Previous: ", chi_first));
    listing_line(ktr::format("(a,g14.3)", " => Chi2__Current: ", qp::t_chi2));
    qi::message_cons("==> Strong DIVERGENCE!!, at cycle no.:", cycle, 0.0f, 1);
    qi::mess_cons("==> Please, fix some parameters in order to determine the origin of divergence");
    qi::mess_cons("==> Check wrong box constraints, 0-initial values, etc");
    qi::stop_cond("Unrecoverable divergence!! ", 0);
    qi::mess_cons("WARNING: Abnormal end, final calculations and writing...");
    close_control_file();
}

void viewer_files() {
    // Without the viewer writer the run goes on: the final calculation names
    // the viewer files as not written.
    if (!cycle_stages.quelmark_studio) return;
    stage(cycle_stages.viewer_files, "the viewer files of the cycle")(cycle_stages.quelmark_studio);
}

void end_block(bool any_negative) {
    if (qp::magnitude(qp::lst2(1)) == 4 && !refined_job(qp::jobtyp(1)) && qp::icryg != 4) {
        for (int k = 1; k <= qp::npts(1); ++k) qp::y(k, 1) = qp::yc(k, 1) + qp::bk(k, 1);
        stage(cycle_stages.plot_patterns, "the on-line plot of the patterns")(1);
    }
    if (any_negative) {
        qi::mess_cons("Negative GAUSSIAN and/or LORENTZIAN FWHM detected ...");
        qi::mess_cons("Check the FWHM in the list of reflections given in the OUT file ...");
        qi::mess_cons("Restart, eventually, with new values of half-width parameters ...");
    }
    qi::mess_cons("Normal end, final calculations and writing...");
}

} // namespace

// Whether a reflection of phase iph in an active pattern of the run is a
// satellite of q-coefficient set r (the set whose orders its modulation
// indices match); none when the phase has no reflection at all, so that a
// run whose lists are not these says nothing.
bool set_has_satellites(int iph, int r, bool& phase_reflections) {
    for (int p = 1; p <= qp::n_patt; ++p) {
        if (!active(p) || qp::jcontr(iph, p) == 0) continue;
        int total = 0;
        for (int k = 1; k <= qp::nphase; ++k) total += qp::num_refl(k, p);
        const auto& list = qp::supref(iph, p);
        for (int j = 1; j <= std::min(total, qp::maxreflx); ++j) {
            if (reflections_mod::decode_irefs(qp::irefs(j, p)).phase != iph) continue;
            const int i = qp::ihkl(j, p);
            if (i < 1 || i > list.nref || i > static_cast<int>(list.ref.ubound())) continue;
            phase_reflections = true;
            if (list.ref(i).pos == r) return true;
        }
    }
    return false;
}

std::string non_finite_intensity(int r, int n, float scale) {
    const float f2 = qp::ff(r, n), corr = qp::corr(r, n);
    const bool parts = std::isfinite(f2) && std::isfinite(corr);
    if (parts && std::isfinite(scale * corr * f2)) return {};
    const reflections_mod::reflection_code_type c = reflections_mod::decode_irefs(qp::irefs(r, n));
    const std::string head = ktr::format("(a,3i4,a,i0,a,i0,a,g0.6,a,g0.6)", " => The reflection (", c.h, c.k, c.l,
                                         ") of phase ", c.phase, " in pattern ", n,
                                         " has a calculated intensity that is not finite (F^2 ", f2, ", correction ",
                                         corr);
    if (parts) return head + ktr::format("(a,g0.6,a)", ", scale ", scale, ")");
    return head + ")";
}

std::string first_non_finite_intensity(int n, int first, int last, const std::function<float(int)>& scale) {
    for (int r = last; r >= first; --r) {
        if (qp::icod(r, n) == 0) continue;
        if (std::string what = non_finite_intensity(r, n, scale(r)); !what.empty()) return what;
    }
    return {};
}

void end_without_result(const non_finite_value& v) {
    listing_line(v.what);
    listing_line("  -> " + v.advice);
    qi::mess_cons(v.what);
    close_control_file();
    qi::stop_cond(v.stop, 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

void iterate(int& stop_flag, int maxs_store) {
    const int nstore = std::max({maxs_store, qp::maxs, 1});
    ktr::array1<float> previous("previous shifts", 1, nstore, 0.0f);
    const std::string text = "Control file *.pcr: " + ktr::trim(qi::filenam);
    std::vector<std::string> texto(static_cast<std::size_t>(std::max(qp::n_patt, 0)) + 1);
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (!active(i)) continue;
        const int nb = qp::nbckgd(i);
        qp::bref(i) = nb == 0 || (qp::isbac(i) == -1 && (nb == 1 || nb == 3 || nb == 4 || nb == 5)) ||
                      static_cast<bool>(qp::brefint(i));
        qp::brea(i) = nb == 1 && qp::isbac(i) == 1;
        texto[static_cast<std::size_t>(i)] =
            ktr::format("(a,i3,a)", "Pattern: ", i, "  ") + ktr::trim(qi::filedat(i));
    }
    float chi_previous = 1.0e38f;
    float chi_first = 1.0e38f;
    int code = 0;
    bool any_negative = false;
    const int cycles = qp::mcycle;
    int largest_shift = 0; // the refined parameter of the largest shift/sigma of the cycle before
    std::vector<char> mixing_warned(static_cast<std::size_t>(std::max(qp::n_patt, 0) * std::max(qp::nphase, 0)), 0);
    // The shift test of the last cycle when it failed: the run then ends
    // with the values of that cycle, which are not converged.
    std::string last_shift_test;
    qp::last_shifts_untested = false;
    qp::biso_calculated.clear();
    int atoms = 0;
    for (int p = 1; p <= qp::nphase; ++p) atoms += std::max(qp::natom(p), 0);

    for (int c = 1; c <= cycles; ++c) {
        qp::ifirst.fill(0);
        qm_superspacegroups::reset_superspace_tables();
        qp::icycle_c = c;
        qi::mess_cons("");
        qi::message_cons(" ===================>>> CYCLE:", c, 0.0f, 1);
        qi::mess_cons("");
        qi::mess_cons(text);
        for (int i = 1; i <= qp::n_patt; ++i)
            if (active(i)) qi::mess_cons(texto[static_cast<std::size_t>(i)]);
        if (qp::maxs > 0) {
            for (int k = 1; k <= qp::maxs; ++k) qp::vx(k) = 0.0f;
            for (int l = 1; l <= qp::maxs; ++l)
                for (int k = 1; k <= qp::maxs; ++k) qp::rjac(k, l) = 0.0f;
        }
        if (qp::icryg == 0) {
            for (int i = 1; i <= qp::n_patt; ++i)
                if (profile_pattern(i) && (c == 1 || qp::iasg == 1)) assignk(i, qp::npts(i));
            for (int i = 1; i <= qp::n_patt; ++i) {
                if (!profile_pattern(i)) continue;
                qp::num(i) = 0;
                qp::num1(i) = 0;
                if (qp::bref(i)) qm_profil::background_pattern(i);
            }
            qi::mess_cons("Calculation of Yi for all points + Normal Matrix & Vector...");
            for (int i = 1; i <= qp::n_patt; ++i) {
                if (!profile_pattern(i)) continue;
                qi::message_cons(" Calculation for pattern:", i, 0.0f, 1);
                bool neg_gauss = false, neg_lor = false;
                calcul_fn calc;
                summat_fn sum;
                if (unit_routines(i, calc, sum)) points_of_pattern(i, calc, sum, neg_gauss, neg_lor);
                width_warnings(i, neg_gauss, neg_lor, any_negative);
                mixing_range_warnings(i, c, mixing_warned);
            }
        }
        if (qp::icry != 0) integrated_data(qp::maxs);
        if (!refined_job(qp::jobtyp(1))) break; // a calculation: one pass
        if (qp::maxs > 0) qi::mess_cons(" Solving L.S. equations...");

        float chi = global_chi2(c, code, true);
        qp::t_chi2 = chi;
        qp::biso_calculated.resize(static_cast<std::size_t>(atoms));
        for (int i = 1; i <= atoms; ++i) qp::biso_calculated[static_cast<std::size_t>(i - 1)] = qp::xl(i, 4);
        // A sum of squares beyond single precision (or undefined) is a
        // divergence; the chi-square of a pattern without degrees of
        // freedom is not finite either, but the values are: it only may not
        // count as convergence (below).
        // The agreement of integrated intensities without a value (a NaN
        // chi-square: a calculated or observed value that is no number)
        // diverged as well; an infinite chi-square of no degrees of freedom
        // only may not count as convergence.
        if (std::isnan(chi) && integrated_patterns()) {
            const int m = non_finite_normal_equations();
            non_finite_divergence(c, "agreement factor of the integrated intensities",
                                  m != 0 ? m : largest_gradient(), largest_shift);
        }
        if (!std::isfinite(qp::t_s2)) {
            const int m = non_finite_normal_equations();
            non_finite_divergence(c, m != 0 ? "derivative or residual" : "sum of squared residuals",
                                  m != 0 ? m : largest_gradient(), largest_shift);
        }
        if (c == 1) {
            // The chi2 the final one is measured against (a final one 1.2
            // times larger sends the values to the ".new" file): the earlier
            // run's, from the file's comment, or else this first cycle's.  A
            // file without the comment keeps its user's start values from a
            // refinement that made the fit worse, as a file with it does.
            if (qp::t_chi2_ini < 1.0e-4f || qp::t_chi2_ini == qp::chi2_not_given) qp::t_chi2_ini = qp::t_chi2;
            chi_first = qp::t_chi2;
        } else if (qp::t_chi2 > 5000.0f * chi_first) {
            divergence(c, chi_first);
            stop_flag = 1;
            return;
        }
        if (qp::slcons) stage(cycle_stages.slack, "the soft distance and angle restraints")(chi);
        if (qp::mat == 3) full_print(" => LSQ matrix and vector before applying restraints and inversion at cycle:", c);
        if (qp::nlinc > 0) stage(cycle_stages.l_restrain, "the linear restraints")(chi);
        if (qp::mat == 2) diagonal_print(c);
        if (qp::mat == 3) full_print(" => LSQ matrix and vector before inversion at cycle:", c);
        chi = qp::t_chi2; // the restraints read the chi-square as a factor; it stays that of the cycle

        if (qp::maxs > 0) {
            for (int m = 1; m <= qp::maxs; ++m)
                for (int l = m + 1; l <= qp::maxs; ++l) qp::rjac(l, m) = qp::rjac(m, l);
            if (const int m = non_finite_normal_equations(); m != 0)
                non_finite_divergence(c, "derivative or residual", m, largest_shift);
            if (const int m = tiny_diagonal(); m != 0) singular_parameter(m);
            dp_inv(qp::rjac, qp::vx, qp::maxs, qp::cond);
            if (const int m = non_finite_shift(); m != 0) non_finite_divergence(c, "shift", m, largest_shift);
            const float scale = std::max(1.0f, chi);
            for (int l = 1; l <= qp::maxs; ++l)
                for (int k = 1; k <= qp::maxs; ++k) qp::rjac(k, l) *= scale;
            damp_shifts(qp::vx, previous, qp::maxs, c == 1);
            largest_shift = largest_shift_ratio(qp::vx, qp::rjac, qp::maxs, qp::eps).parameter;
        }

        qi::message_cons(" Writing results for cycle", c, 0.0f, 1);
        const auto& results = stage(cycle_stages.output_cycles, "the cycle results (shifts applied and the cycle report)");
        results(c, code);
        if (qp::lst2(1) == 5) viewer_files();
        if (qp::magnitude(qp::lst2(1)) == 4) stage(cycle_stages.plot_patterns, "the on-line plot of the patterns")(qp::icycle_c);

        bool converged = false;
        if (qp::irit != 0) {
            if (qp::idum == 2) {
                if (chi_previous - chi > 0.0f) {
                    chi_previous = chi;
                } else {
                    qi::message_cons(" STOP at cycle", c, 0.0f, 1);
                    qi::mess_cons(" because of divergence");
                    qi::stop_cond(" STOP because of divergence", 1);
                }
            }
            const shift_ratio_type big = largest_shift_ratio(qp::vx, qp::rjac, qp::maxs, qp::eps);
            if (!std::isfinite(chi)) {
                // (small shifts of a chi-square without a finite value, as of
                // an overflow of the integrated intensities' residuals, are no
                // convergence)
                qi::mess_cons(" Conv. not yet reached -> the chi2 of the cycle is not finite");
            } else if (!(std::fabs(big.ratio) <= 1.0f)) {
                qi::mess_cons(" Conv. not yet reached -> [Max] Shift(" + ktr::trim(qp::nampar(big.parameter)) +
                              ")/(eps*Sigma)=" + ktr::fixed_field(big.ratio, 8, 2) + " abs> 1");
                if (c == cycles && qp::maxs > 0)
                    last_shift_test = ktr::trim(qp::nampar(big.parameter)) + ", is " +
                                      ktr::trim(ktr::adjustl(ktr::fixed_field(big.ratio, 8, 2))) +
                                      " times Eps times its sigma";
            } else {
                converged = true;
            }
        } else if (!std::isfinite(chi) || !(std::fabs(chi_previous - chi) <= 0.001f)) {
            chi_previous = chi; // a chi-square without a value never converges
        } else {
            converged = true;
        }
        if (converged) {
            code = converged_code;
            for (int k = 1; k <= qp::maxs; ++k) qp::vx(k) = 0.0f;
            qp::icycle_c = qp::mcycle;
            if (qp::icryg == 0) qp::t_chi2 = global_chi2(c, code, false);
            results(c, code);
            break;
        }
        if (c == cycles && qp::maxs > 0) qp::last_shifts_untested = true;
    }
    if (!last_shift_test.empty())
        say_cause(0, ktr::format("(a,i0,a,a)", "The refinement did not converge in the ", cycles,
                                 cycles == 1 ? " cycle" : " cycles",
                                 " of the cycle line (NCY): the largest shift of its last cycle, that of ") +
                         last_shift_test +
                         ", so the values written are those of that cycle and not converged: give more cycles, or run "
                         "again from them");
    non_finite_results();
    negative_results();
    end_block(any_negative);
}

// The first k < size at which a[k] (with b, a[k] + b[k]) is not finite,
// else size: blocks of values tested without a branch (their exponent bits
// all set: an infinity or no value), as vectors, and only a block that
// holds such a value looked at value by value.  A search that stopped at
// the first took 0.14 ms of a 100,001-point pattern on the caller alone.
namespace {
template <bool Sum>
__attribute__((optimize("tree-vectorize"))) std::size_t first_non_finite_of(const float* a, const float* b,
                                                                             std::size_t size) {
    constexpr std::size_t block = 512;
    constexpr std::uint32_t exponent = 0x7f800000u;
    for (std::size_t lo = 0; lo < size; lo += block) {
        const std::size_t hi = std::min(size, lo + block);
        std::uint32_t any = 0;
        for (std::size_t k = lo; k < hi; ++k) {
            const float v = Sum ? a[k] + b[k] : a[k];
            any |= static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(v) & exponent) == exponent);
        }
        if (any == 0) continue;
        for (std::size_t k = lo; k < hi; ++k)
            if (!std::isfinite(Sum ? a[k] + b[k] : a[k])) return k;
    }
    return size;
}
} // namespace

std::size_t detail::first_non_finite(const float* a, const float* b, std::size_t size) {
    return b != nullptr ? first_non_finite_of<true>(a, b, size) : first_non_finite_of<false>(a, nullptr, size);
}

} // namespace qm_iterate_calc_cw
