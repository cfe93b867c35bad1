// qm_running_output: the closing steps of the run set-up (see
// QM_Setup_Lists.h): the final split of the codes, the list of refined
// parameters, the consistency and capacity checks, and the release of the
// library tables.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Walk.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "codes/QM_Names.h"
#include "setup/QM_Setup_Lists.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "sxtal_mphas/QM_SXtal_Mphas.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qc = quelmark_codes;
namespace qi = quelmark_inout;
namespace su = krsl_string_utilities;

namespace {

constexpr int lst = 7; // the listing

void shorten_phase1_names() {
    for (int p = 1; p <= qp::maxs; ++p) qp::nampar(p) = phase1_short_name(qp::nampar(p).view());
}

// The starting values of the refined cell parameters from the saved direct
// cells (only a and c for the Laue classes 8 to 12).
void refresh_cell_values() {
    for (int i = 1; i <= qp::n_patt; ++i)
        for (int n = 1; n <= qp::nphase; ++n) {
            const bool a_and_c = qp::numspg(n) >= 8 && qp::numspg(n) <= 12;
            for (int k = 6; k <= 11; ++k) {
                if (a_and_c && k != 6 && k != 8) continue;
                const int p = qp::lpar(n, k, i);
                if (p > 0 && p <= qp::maxparam) qp::valx(p) = qp::savec(n, k - 5, i);
            }
        }
}

void refined_parameter_list() {
    quelmark_names_mod::get_nampar(qp::maxs);
    if (std::abs(qp::icryg) > 0) shorten_phase1_names();
    const std::string dashes(62, '-');
    ktr::write_fmt(lst, "(/,5x,a)", dashes);
    ktr::write_fmt(lst, "(5x,a)", " SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:");
    ktr::write_fmt(lst, "(5x,a,/)", dashes);
    refresh_cell_values();
    for (int p = 1; p <= qp::maxs; ++p) {
        const std::string name = ktr::trim(qp::nampar(p).view());
        ktr::write_fmt(lst, "(5x,a,i4,a,a,g18.8)", " ->  Parameter number ", p, "   -> Symbolic Name: ",
                       std::string(50 - std::min<std::size_t>(name.size(), 50), ' ') + name.substr(0, 50), qp::valx(p));
    }
}

// Every refined parameter drives at least one value; npari counts, per
// phase, the parameters first met among the atom values of that phase.
void check_normal_matrix() {
    for (int n = 1; n <= qp::nphase; ++n) qp::npari(n) = 0;
    std::vector<char> found(static_cast<std::size_t>(std::max(qp::maxs, 0)) + 1, 0);
    auto mark = [&](const qc::holder_type& h) {
        if (h.number >= 1 && h.number <= qp::maxs && !found[static_cast<std::size_t>(h.number)]) {
            found[static_cast<std::size_t>(h.number)] = 1;
            if (h.family == qc::family_type::atom) ++qp::npari(h.phase);
        }
        return true;
    };
    for (int i = 1; i <= qp::n_patt; ++i) {
        qc::walk_globals(i, mark);
        for (int n = 1; n <= qp::nphase; ++n) qc::walk_phase_pattern(n, i, mark);
    }
    for (int n = 1; n <= qp::nphase; ++n) {
        qc::walk_atoms(n, mark);
        qc::walk_vectors(n, mark);
        qc::walk_domains(n, mark);
    }
    bool hole = false;
    int first_hole = 0, highest_used = 0;
    for (int p = 1; p <= qp::maxs; ++p) {
        if (found[static_cast<std::size_t>(p)]) {
            highest_used = p;
            continue;
        }
        hole = true;
        if (first_hole == 0) first_hole = p;
        qi::message_cons(" => Hole in the matrix!, missing element:", p, 0.0f, 1);
        ktr::write_fmt(lst, "(a,i3,a)", " => Hole in the matrix!, element ", p, "in the Normal matrix is missing");
    }
    if (!hole) return;
    // Where the fault is: the count of the control file, or the codes.
    const std::string cause =
        highest_used < first_hole
            ? ktr::format("(a,i0,a,i0,a,i0)", "the refined-parameter count line gives ", qp::maxs,
                          " parameters, but the codes use parameter numbers up to ", highest_used,
                          " only: give the highest parameter number of the codes, ", highest_used)
            : ktr::format("(a,i0,a,i0,a)", "the refined-parameter count line gives ", qp::maxs,
                          " parameters, but no code uses parameter ", first_hole,
                          ": every number from 1 to the count needs a code that uses it");
    if (read_pcr_mod::maxs_line > 0) qi::mess_cons_and_listing(qi::control_line_position(read_pcr_mod::maxs_line, cause));
    qi::stop_cond(" Hole(s) in the Normal Matrix ", 1);
}

// A global search (Monte Carlo or simulated annealing) draws and moves the
// parameters of its limits lines; a parameter that no refinement code uses
// holds no value of the structure, so moving it changes nothing and its
// values in the solutions mean nothing. A search none of whose parameters
// is used by a code would rank identical configurations: it stops here,
// naming the first limits line. A search with some such parameters still
// moves the others: each idle one is named in a warning on the console and
// in the listing.
void check_search_parameters() {
    const bool monte_carlo = std::abs(qp::icryg) == 2;
    if (!monte_carlo && std::abs(qp::icryg) != 3) return;
    if (qp::nrell < 1) return; // the set-up has stopped the search without parameters
    std::vector<char> held(static_cast<std::size_t>(std::max(qp::maxparam, 0)) + 1, 0);
    qc::walk_canonical([&](const qc::holder_type& h) {
        if (h.number >= 1 && h.number <= qp::maxparam) held[static_cast<std::size_t>(h.number)] = 1;
        return true;
    });
    const auto& lines = read_pcr_mod::limit_line_numbers;
    auto where = [&](int i) {
        const std::string file = qi::filenam.trimmed() + ".pcr";
        return i >= 1 && static_cast<std::size_t>(i) <= lines.size()
                   ? ktr::format("(2a,i0)", file, ", line ", lines[static_cast<std::size_t>(i - 1)])
                   : file;
    };
    // A warning of limits line i, in the form of every warning of a line
    // of the control file (" => file, line N: WARNING: ...").
    auto warn = [&](int i, const std::string& what) {
        const int line = i >= 1 && static_cast<std::size_t>(i) <= lines.size() ? lines[static_cast<std::size_t>(i - 1)] : 0;
        qi::mess_cons_and_listing(line > 0 ? qi::control_line_warning(line, what)
                                           : " => " + where(i) + ": WARNING: " + what);
    };
    const std::string search = monte_carlo ? "Monte Carlo search" : "simulated annealing";
    std::vector<int> idle;
    for (int i = 1; i <= qp::nrell; ++i) {
        const int p = qp::ili(i);
        if (p < 1 || p > qp::maxparam || !held[static_cast<std::size_t>(p)]) {
            idle.push_back(i);
        } else if (!(qp::vlim1(p) < qp::vlim2(p))) {
            // Equal bounds leave the parameter no range: a draw gives the
            // bound and a move has no room, so that the search runs with the
            // parameter fixed, which a user asking for a search did not mean.
            warn(i,
                ktr::format("(a,i0,a)", "parameter ", p, " (") +
                ktr::trim(ktr::adjustl(std::string(qp::nampar(p).view()))) + ") has the equal bounds " +
                ktr::trim(ktr::adjustl(ktr::format("(g0.6)", qp::vlim1(p)))) + " and " +
                ktr::trim(ktr::adjustl(ktr::format("(g0.6)", qp::vlim2(p)))) + ": the " + search +
                " does not search it; give it a range, or remove its limits line to keep it fixed");
        } else if (!monte_carlo && qp::nalgor != 0 && !(qp::dvx(i) > 0.0f)) {
            // With NAlgor not 0 the annealing moves each component within
            // the step of its line (NAlgor 1 adapts it by factors, which
            // leave a step of 0 at 0): a step of 0 is a parameter held fixed.
            warn(i,
                ktr::format("(a,i0,a)", "parameter ", p, " (") +
                ktr::trim(ktr::adjustl(std::string(qp::nampar(p).view()))) +
                ktr::format("(a,i0,a)", ") has the step 0, and with NAlgor = ", qp::nalgor,
                            " the simulated annealing moves a parameter within the step of its limits line: it "
                            "does not search it; give it a step, or NAlgor 0 to start from the width of its limits"));
        }
    }
    if (idle.empty()) return;
    if (static_cast<int>(idle.size()) == qp::nrell) {
        std::string numbers;
        for (int i = 1; i <= qp::nrell; ++i) numbers += (i == 1 ? "" : ", ") + std::to_string(qp::ili(i));
        qi::stop_cond(" => " + where(1) + ": the limits lines give the " + search + " the parameters " + numbers +
                          ", but no refinement code uses any of them: the search would move no value of the "
                          "structure; give each value to be searched the code of its parameter (10 p + 1, 11.00 "
                          "for parameter 1)",
                      1);
    }
    for (int i : idle) {
        const int p = qp::ili(i);
        const std::string name = p >= 1 && p <= qp::maxparam ? ktr::trim(qp::nampar(p).view()) : std::string();
        warn(i, ktr::format("(a,i0,3a)", "parameter ", p, name.empty() ? "" : " (" + name + ")",
                            " of the limits is used by no refinement code: the ", search) +
                    " moves it without effect, and its values in the solutions mean nothing");
    }
}

// A code 10 p (parameter p, multiplier 0) attaches its value to parameter
// p, which counts as refined, and keeps the value where it is: the value
// takes none of the parameter's shift, while the parameter stays in the
// normal equations.  A parameter held only by such values cannot be
// refined: as its values enter the derivatives, it is either solved as if
// they moved, its shifts moving nothing (a scale coded 10.00 made the fit
// of the magnetic example diverge), or left with a column of zeros, the
// matrix singular (a moment component of an atom coded 20.00).  The code
// does what it says; a warning at the code's line, on the console and in
// the listing, says what to give instead.  The lines are taken from the
// codes as read, before the final split; `merged` lists them by the address
// of the code.
struct held_code_type {
    const float* code = nullptr;
    int line = 0;
    float written = 0.0f;
};

std::vector<held_code_type> codes_with_multiplier_zero() {
    std::vector<held_code_type> held;
    qc::walk_canonical([&](const qc::holder_type& h) {
        const qc::split_code_type s = qc::split_code(h.code);
        if (s.number > 0 && s.multiplier == 0.0f) {
            const qi::value_origin_type o = qi::value_origin(h.code);
            held.push_back({&h.code, o.line, o.line > 0 ? o.written : h.code});
        }
        return true;
    });
    return held;
}

void warn_values_held_on_refined_parameters(const std::vector<held_code_type>& merged) {
    if (qp::maxs <= 0 || std::abs(qp::icryg) >= 2) return;
    for (int i = 1; i <= qp::n_patt; ++i)
        if (std::abs(qp::jobtyp(i)) > 1) return; // a calculation refines nothing
    // (the split codes, walked in the order the list was made in: a phase
    // or a pattern left out has its codes 0)
    std::size_t next = 0;
    qc::walk_canonical([&](const qc::holder_type& h) {
        if (next >= merged.size()) return false;
        if (&h.code != merged[next].code) return true;
        const held_code_type& c = merged[next++];
        const int number = h.code == 0.0f ? h.number : 0;
        if (number <= 0 || number > qp::maxparam) return true;
        const std::string name = ktr::trim(qp::nampar(number).view());
        const std::string code = ktr::trim(ktr::adjustl(ktr::format("(f12.2)", c.written)));
        qi::mess_cons_and_listing(qi::control_line_warning(
            c.line, ktr::format("(a,i0,a)", "the code " + code + " gives its value the multiplier 0 on parameter ",
                                number, name.empty() ? "" : " (" + name + ")") +
                        ": the value is held where it is while the parameter is refined through it, and a "
                        "parameter that only such values carry cannot be refined (its shifts move nothing: the fit "
                        "goes astray, or its matrix is singular); give the code 0 to fix the value, or a non-zero "
                        "multiplier to refine it (10 p + 1 for parameter p)"));
        return true;
    });
}

// The temperatures of an annealing are T_ini Anneal^(n-1): an Anneal of 1
// keeps T_ini at every step and one above 1 heats the search, so that the
// Metropolis rule accepts more of the uphill moves as it goes on and the
// search ends in a random walk rather than in a minimum.  Such a schedule
// still runs (the search is a valid sampling at one temperature, or the
// heating a user may try); a warning on the console and in the listing
// names the line.
void warn_annealing_schedule() {
    if (std::abs(qp::icryg) != 3 || !(qp::anneal >= 1.0f)) return;
    const std::string given = "the first annealing line gives Anneal = " +
                              std::string(ktr::trim(ktr::adjustl(ktr::format("(f12.4)", qp::anneal))));
    qi::mess_cons_and_listing(qi::control_line_warning(
        read_pcr_mod::annealing_schedule_line,
        given + (qp::anneal == 1.0f
                     ? ": the temperature stays T_ini at every step, and the search does not cool"
                     : ", above 1: the temperature rises at every step, and the search heats instead of cooling "
                       "(a cooling factor is below 1, 0.9 for instance)")));
}

// A phase of atoms (Jbt 0) scatters through them: with no atom, or every
// occupancy 0, its structure factors and calculated intensities are 0, the
// derivatives of its structure and scale vanish with them (I = S |F|^2
// moves with neither S nor an occupancy at F = 0), and its Bragg R-factors
// compare nothing with nothing (the corundum example with both occupancies
// 0 ended normally with a Bragg R-factor of 4E-5). A fit of the other
// contributions may still be wanted: a warning on the console and in the
// listing names the phase.  A phase whose reflections carry partial
// structure factors read from a file (Irf 3 or -4 in a pattern) scatters
// through them, atoms or none: F = Fp + the atoms' sum.
void warn_phases_without_scattering() {
    for (int n = 1; n <= qp::nphase; ++n) {
        if (!qc::scatters_nothing(n)) continue;
        qi::mess_cons_and_listing(
            ktr::format("(a,i0,3a)", " => WARNING: phase ", n, " (", ktr::trim(qp::phsnm(n).view()),
                        qp::natom(n) == 0 ? ") has no atom" : ") has the occupancy 0 on every atom") +
            ": it scatters nothing, its calculated intensities are 0, its scale and structure cannot be refined "
            "(their derivatives are 0) and its Bragg R-factors say nothing about it");
    }
}

// A phase that contributes to a powder pattern but has no reflection in
// its range (a cell too small for the wavelength, a range below the first
// reflection) adds nothing to the calculated pattern: its scale has a
// derivative of 0 (a refined scale makes the normal matrix singular) and
// the data do not fix it, so that it gives no weight fraction.  A warning
// on the console and in the listing names the phase and the pattern, and
// the refined scale.
void warn_phases_without_reflections() {
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (qi::cry_pat(i)) continue;
        for (int n = 1; n <= qp::nphase; ++n) {
            if (qp::jcontr(n, i) != 1 || qp::suppress(n) || qp::refl_listed(n, i) == 0 || qp::num_refl(n, i) != 0)
                continue;
            const int l = qp::lpar(n, 1, i);
            const std::string scale =
                l > 0 && l <= qp::maxparam
                    ? ktr::format("(a,i0,3a)", "; its scale, refined as parameter ", l, " (",
                                  ktr::trim(qp::nampar(l).view()),
                                  "), has a derivative of 0 and cannot be refined: fix it (code 0)")
                    : std::string();
            qi::mess_cons_and_listing(ktr::format("(a,i0,3a,i0)", " => WARNING: phase ", n, " (",
                                                  ktr::trim(qp::phsnm(n).view()),
                                                  ") has no reflection in the range of pattern ", i) +
                                      ": it adds nothing to the pattern, the data do not fix its scale and it has no "
                                      "weight fraction" +
                                      scale);
        }
    }
}

// Whether every pattern that phase n contributes to is one of flipping
// ratios (Itypdata 2), and at least one is.
bool flipping_ratios_only(int n) {
    bool any = false;
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (qp::jcontr(n, i) == 0) continue;
        if (qp::itypdata(n, i) != 2) return false;
        any = true;
    }
    return any;
}

// The flipping ratio of a phase takes the magnetisation of an atom from its
// form-factor lines (N_t 4 and 5): the moment line of an atom of N_t 1, 3 or
// -3 (items 6 to 12, the moment's components and its phase) enters neither
// F_N nor F_M.  A refined code there gives its parameter no derivative: when
// nothing else carries the parameter (no other value, no moment restraint
// of the phase) the normal matrix is singular at it, which the cycles
// would name only as a singular parameter: it is refused at the atom's line
// before the cycles, saying why.  A parameter that other values carry
// refines through them, the item moving with it unused: a warning at the
// atom's line names it.  Phases that also contribute to patterns of
// other data, whose structure factors take the moment line, are not looked
// at.  A search or a simulation (Cry 2, 3 or 4) takes no derivative: a
// search moves the parameter itself, so that the code only warns there.
void check_flipping_ratio_moment_codes() {
    for (int n = 1; n <= qp::nphase; ++n) {
        if (!flipping_ratios_only(n)) continue;
        const int first = qc::atom_offset(n);
        for (int g = first + 1; g <= first + qp::natom(n); ++g) {
            if (qp::n_t(g) != 1 && std::abs(qp::n_t(g)) != 3) continue;
            for (int k = 6; k <= 12; ++k) {
                const int m = qp::lp(g, k);
                if (m == 0) continue;
                // Whether a value that the ratio takes carries m too.
                const bool elsewhere = !qc::walk_canonical([&](const qc::holder_type& h) {
                    if (h.number != m) return true;
                    const bool unused = h.family == qc::family_type::atom && h.sub >= 6 && h.sub <= 12 &&
                                        flipping_ratios_only(h.phase) &&
                                        (qp::n_t(h.index) == 1 || std::abs(qp::n_t(h.index)) == 3);
                    return unused;
                });
                const std::string what =
                    ktr::format("(a,i0,a,i0,a,i0,a,i0,a)", "item ", k, " of atom " + qp::atext(g).trimmed() + " of phase ",
                                n, " (value ", k - 5, " of its moment line) is refined as parameter ", m,
                                ", but the flipping ratio does not use the moment line: the magnetisation of an atom "
                                "is that of its form-factor lines (N_t 4 or 5)");
                if (!elsewhere && qp::nmagc(n) == 0 && std::abs(qp::icryg) < 2)
                    qi::stop_at_atom_line(g, n, " => " + what + "; nothing else carries the parameter, which has no "
                                                              "derivative (give the item the code 0)");
                qi::mess_cons_and_listing(qi::control_line_warning(
                    qi::atom_control_line(g), what + "; the item moves with the parameter and enters no ratio"));
            }
        }
    }
}

// A q-coefficient set of a superspace phase makes the satellites h + sum
// m_i q_i of its orders m_i that lie within the satellite limit and the
// range of the patterns: a set none of whose satellites does (an order such
// as 50 puts them beyond the limit of every main reflection) adds no
// reflection, and the Fourier coefficients of it enter no structure factor
// (refined, the first of them makes the normal matrix singular).  Known once
// the reflections are generated: a warning at the set's line, on the console
// and in the listing, before the cycles.  A phase without any reflection is
// named by the warning of the phase.
void warn_sets_without_satellites() {
    for (int n = 1; n <= qp::nphase; ++n) {
        if (!qp::sup_spc(n) || qp::suppress(n)) continue;
        const auto& k = qp::kinfo(n);
        for (int r = 1; r <= std::min(k.nq, qp::MAX_MODULATION_HARMONICS); ++r) {
            bool phase_reflections = false;
            if (qm_iterate_calc_cw::set_has_satellites(n, r, phase_reflections) || !phase_reflections) continue;
            std::string orders;
            for (int i = 1; i <= k.nk; ++i) orders += ktr::format("(a,i0)", i > 1 ? ", " : "", k.q_coeff(i, r));
            qi::mess_cons_and_listing(qi::control_line_warning(
                read_pcr_mod::q_coeff_set_line(n, r),
                ktr::format("(a,i0,a,i0,a)", "q-coefficient set ", r, " (" + orders + ") of phase ", n,
                            " makes no satellite within the satellite limit and the range of the patterns: it adds "
                            "no reflection, and its Fourier coefficients enter no structure factor (lower the "
                            "orders of the set, or raise the sin(theta)/lambda limit of the satellites)")));
        }
    }
}

// Whether any of the m variances v is 1e-6 or less (or not a number), in
// one pass without branches that the compiler makes vectors of (a fifth of
// the loop that repairs them, which then runs only where one is).
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) bool any_zero_count(int m, const float* v) {
    unsigned any = 0;
    for (int k = 0; k < m; ++k) any |= static_cast<unsigned>(!(v[k] > 1.0e-6f));
    return any != 0;
}

// Profile points without counts get the count 1 and the variance 1E6.
void repair_zero_counts() {
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (qi::cry_pat(i)) continue;
        // The pattern's points checked once at their ends, then read
        // unchecked: a check at every point took 0.5 ms of 100,001 points.
        const int np = qp::npts(i);
        if (np < 1) continue;
        (void)qp::var(1, i), (void)qp::var(np, i);
        if (!any_zero_count(np, &qp::var.u(1, i))) continue;
        for (int k = 1; k <= np; ++k) {
            if (qp::var.u(k, i) > 1.0e-6f) continue;
            ktr::write_fmt(lst, "(a,i7,a,f14.4,a)", " => Zero counts at step no.", k, " at 2theta/TOF/E(KeV): ",
                           qp::txv(k, i), "  Intensity fixed to 1.0 and variance to 1E6");
            qp::y(k, i) = 1.0f;
            qp::var(k, i) = 1.0e6f;
        }
    }
}

// The scale factors of the phases of integrated-intensity pattern i from a
// first calculation of the integrated intensities, when the estimate s is
// off by more than 50 %: refined scale factors times s, or, for a magnetic
// phase with fixed scale, its moments times sqrt(s).
void estimate_scales(int i) {
    if (!list_stages.calc_integ_intens_nd)
        qi::not_available("the scale estimate of integrated-intensity phases (first calculation of integrated "
                          "intensities)",
                          "the run set-up is not complete; nothing has been refined");
    ktr::array1<float> scales{"scales", 1, qp::NPHT};
    list_stages.calc_integ_intens_nd(i, scales);
    if (!qi::cry_pat(i)) return;
    for (int n = 1; n <= qp::nphase; ++n) {
        const float s = scales(n);
        if (!(std::abs(s - 1.0f) * 100.0f > 50.0f)) continue;
        if (qp::lpar(n, 1, i) != 0 || qp::maxs == 0) {
            if (std::abs(qp::jbt(n)) == 1) continue;
            for (int k = 1; k <= 38; ++k) {
                const bool scale_slot = k <= 5 || k == 12 || (k >= 20 && k <= 34) || (k >= 36 && k <= 38);
                if (scale_slot && qp::lpar(n, k, i) != 0) qp::par(n, k, i) *= s;
            }
        } else if (qp::jbt(n) == 1 || qp::jbt(n) == 10 || qp::jbt(n) == -1 || qp::jbt(n) == -10) {
            const bool all_six = qp::jbt(n) > 0;
            const float f = std::sqrt(s);
            for (int a = qc::atom_offset(n) + 1; a <= qc::atom_offset(n) + qp::natom(n); ++a) {
                if (qp::n_t(a) != 1 && qp::n_t(a) != 3) continue;
                for (int k = 6; k <= 11; ++k)
                    if ((all_six || k == 6 || k == 9) && qp::lp(a, k) != 0) qp::xl(a, k) *= f;
            }
        }
    }
}

// The observations of phase n in pattern i that the cycles fit.  Structure
// factors read as F were counted at their reading by F >= n sigma(F); their
// conversion to F^2 and 2 F sigma(F) then gave the code 0 to those with F^2
// below n times the new sigma, which the cycles leave out: those are counted
// again over the phase's slots, never above the count of the reading.
long fitted_observations(int n, int i) {
    const long read = qp::nobserv(n, i);
    if (qp::itypdata(n, i) != 1 || qp::nobs(n, i) <= 0) return read;
    int j0 = 0, j1 = 0;
    qm_single_xtal::phase_slots(i, n, j0, j1);
    long kept = 0;
    for (int j = j0; j <= j1; ++j)
        if (qp::icod(j, i) != 0 && qp::fobs(j, i) >= qp::rmub(n, i) * qp::sigm(j, i)) ++kept;
    return std::min(kept, read);
}

// A refinement against integrated intensities or flipping ratios alone with
// fewer observations (above their sigma thresholds, with the restraints)
// than refined parameters has no solution that the data determine: its
// normal matrix is singular in exact arithmetic, and in rounding the cycles
// went on to a "convergence" with a negative chi-square and standard
// deviations that mean nothing.  Refused before the cycles, with the counts.
// (A profile pattern among the patterns brings its points: no check.)
void check_observation_count() {
    if (qp::maxs <= 0) return;
    long observations = 0;
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (!qi::cry_pat(i)) return;
        for (int n = 1; n <= qp::nphase; ++n) observations += fitted_observations(n, i);
    }
    long restraints = qp::nlinc;
    for (int n = 1; n <= qp::nphase; ++n) restraints += qp::ndic(n) + qp::nangc(n) + qp::nmagc(n);
    if (observations + restraints >= qp::maxs) return;
    const std::string held = restraints > 0 ? " and " + ktr::counted(restraints, "restraint", "restraints") : "";
    qi::stop_cond(ktr::format("(a,a,i0,a,i0,a,a,a)", " => ", qi::filenam.trimmed() + ".pcr: ", qp::maxs,
                              " refined parameters for ", observations,
                              std::string(observations == 1 ? " observation" : " observations") +
                                  " (above their sigma thresholds) of the integrated-intensity data",
                              held,
                              ": fewer observations than parameters leave the refined values undetermined; refine "
                              "fewer parameters or give more observations"),
                  1);
}

// The points, reflections and observations of every pattern fit the point
// capacity; single-crystal phases of a lone pattern get a scale estimate.
void check_capacity() {
    for (int i = 1; i <= qp::n_patt; ++i) {
        long s_obs = 0, s_ref = 0;
        bool estimate = false;
        for (int n = 1; n <= qp::nphase; ++n) {
            s_obs += qp::nobs(n, i);
            s_ref += qp::num_refl(n, i);
            if (std::abs(qp::jbt(n)) == 2) qp::irf(n, i) = 2;
            if (qp::irf(n, i) == 4 && qp::icryg != 4) estimate = true;
        }
        if (static_cast<long>(qp::npts(i)) >= static_cast<long>(qp::maxpoint) - s_ref - s_obs)
            qi::stop_cond(" Too many reflections or too many points! ", 1);
        qm_sxtal_mphas::check_integ_setup(i);
        if (estimate && !qp::domains && qp::n_patt < 2 && qp::ixunit(i) != 10) estimate_scales(i);
    }
}

} // namespace

std::string phase1_short_name(std::string_view name) {
    // "_ph1" of phase 1 only: the "_ph1" that begins "_ph12" names phase 12.
    std::size_t at = name.rfind("_ph1");
    while (at != std::string_view::npos && at + 4 < name.size() && name[at + 4] >= '0' && name[at + 4] <= '9')
        at = at == 0 ? std::string_view::npos : name.rfind("_ph1", at - 1);
    if (at == std::string_view::npos) return std::string(name);
    // The part before the cut keeps its characters beyond the eighth: only
    // the first eight are right-justified among themselves.
    std::string cut = ktr::padded(name.substr(0, at), std::max<std::size_t>(name.size(), 8));
    return ktr::adjustr(std::string_view(cut).substr(0, 8)) + cut.substr(8);
}

void stop_on_refused_code() {
    // A code the split refuses (a parameter number above the capacity)
    // leaves codes unsplit: the run cannot go on.
    const auto& m = su::mess_findfmt;
    if (su::ierr_fmt <= 0) return;
    qi::mess_cons(" => Error after modifying codes! ");
    qi::mess_cons(" => The run stops: a refinement code does not fit the capacity of the run");
    for (int l = 1; l < m.nlines; ++l) qi::mess_cons(m.txt(l).trimmed());
    qi::stop_cond(m.nlines >= 1 ? m.txt(m.nlines).trimmed() : std::string(" => Error after modifying codes! "), 1);
}

void closing_steps() {
    const std::vector<held_code_type> held = codes_with_multiplier_zero();
    qc::mod_codes();
    stop_on_refused_code();
    qc::check_structure_codes();
    check_flipping_ratio_moment_codes();
    report_limits_and_search();
    if (qp::maxs > 0) refined_parameter_list();
    check_search_parameters();
    warn_values_held_on_refined_parameters(held);
    warn_annealing_schedule();
    warn_phases_without_scattering();
    warn_phases_without_reflections();
    warn_sets_without_satellites();
    ktr::write_fmt(lst, "(a)", "  ");
    qi::mess_cons(" => end of preliminary calculations !");
    for (int i = 1; i <= qp::n_patt; ++i)
        if (std::abs(qp::jobtyp(i)) > 1) return;
    if (std::abs(qp::icryg) < 2) {
        check_normal_matrix();
        check_observation_count();
    }
    if (qp::icryg == 0) repair_zero_counts();
    check_capacity();
    if (qp::jsy == 1) ktr::close_unit(3);
    krsl_scattering_chemical_tables::remove_chem_info();
    krsl_scattering_chemical_tables::remove_delta_fp_fpp();
    krsl_scattering_chemical_tables::remove_magnetic_form();
    krsl_scattering_chemical_tables::remove_xray_form();
    set_calc_mode();
}

} // namespace qm_running_output
