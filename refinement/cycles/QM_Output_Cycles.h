// qm_output_cycles: the cycle results.  After each least-squares cycle the
// cycle loop calls output_cycles, which applies the solved shifts to every
// refined value (one update rule for all: sigma = |sqrt(|C_ii|) m|, shift =
// relaxation x m x solution, through the box limits when the run has some),
// records value, sigma and shift per refined parameter in valx, svalx, dvx,
// and writes the cycle report: the listing (units 7) in every printed cycle,
// the summary (unit 8) and the run-parameter records in the final call (last
// cycle, or the extra call with code 123 after convergence).
//
// The steps of other subsystems that the report calls (R-factors of a
// pattern, restraint reports, magnetic and superspace moments,
// phase-and-pattern items, Laue patterns, Bragg R-factors) are reached
// through report_stages: a member that is empty stops the run with
// " => Not yet available in this build of Quelmark: ..." where it would be
// called; the tests stand in for them.
//
// Reads the solution vx, the covariance diagonal rjac(i, i), relax, the
// limits (nrell, numpar, vlim1, vlim2), the phase, atom and pattern
// descriptions; writes xl, glb (and par through the phase-and-pattern step),
// lamda, ratio, dtt1.., aglb (halved multipliers of the guards), valx,
// svalx, dvx, iana, shf, jplim, and bk (Fourier-filtered backgrounds).
// Single-threaded.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals_Run.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Rfactors.h"

namespace qm_output_cycles {

using krsl_text_records::array1;
using krsl_text_records::fstring;

// Items of the scratch rows SZ and SY (the largest object: a phase in a pattern).
inline constexpr int N_ROW = 1800;

// The relaxation classes of the update rule: the index into relax.
enum class relax_class { atoms = 1, anisotropic = 2, profile = 3, global = 4 };

// The state of one call of output_cycles, passed by reference to every step.
struct cycle_state_type {
    int icycle = 0;
    int code = 0;
    bool print = false;      // listing sections are written
    bool final_call = false; // summary sections and run-parameter records are written
    int nout = 0;            // parameters that went out of limits in this call
    std::vector<char> isdone; // 1..maxs: value, sigma and shift of the parameter recorded
};

// The scratch rows of the object being processed: standard deviation and
// shift of item k (an atom, a pattern, a phase in a pattern).
inline constinit array1<float> sz{"SZ", 1, N_ROW};
inline constinit array1<float> sy{"SY", 1, N_ROW};
// Weighting label of each pattern for the R-factor report: "L.S.", or
// "M.L." for a pattern in use with weighting scheme 1.
inline qm_rfactors::pattern_tags taf;

// ---- the update rule -------------------------------------------------------------------------

// The sigma and the shift of item k of the current object into the rows:
// 0 and 0 for a fixed value (ip = 0); otherwise sz(k) = |sqrt(|rjac(ip, ip)|) m|
// and sy(k) = relax(c) m vx(ip).  The value itself is not touched.
void compute_shift(float m, int ip, relax_class c, int k, array1<float>& szrow = sz, array1<float>& syrow = sy);
// Applies sy(k) to v (through qm_util_out::limite when the run has limits and
// ip <= maxs) and records valx, svalx, dvx of ip from the first value with
// a positive multiplier in this call.  Nothing for ip = 0.
void apply_shift(float& v, float m, int ip, int k, cycle_state_type& st, array1<float>& szrow = sz,
                 array1<float>& syrow = sy);
// The record of parameter ip from a value v with multiplier m, sigma and
// shift: valx, svalx, dvx when ip <= maxs, m > 0 and ip has no record yet
// in this call.  apply_shift ends with it; sections that put a guard
// between the shift and the record call it themselves.
void record_value(float v, float m, int ip, float sigma, float shift, cycle_state_type& st);
// Both steps.
void update_value(float& v, float m, int ip, relax_class c, int k, cycle_state_type& st, array1<float>& szrow = sz,
                  array1<float>& syrow = sy);

// ---- the steps of other subsystems ---------------------------------------------------------------

struct report_stages_type {
    // The derived fit indicators of a profile pattern: (pattern).
    std::function<void(int n)> calc_rfac;
    // The R-factor report of a pattern: (pattern, print, final, cycle, weighting labels).
    std::function<void(int n, bool print, bool final_call, int icycle, const qm_rfactors::pattern_tags& labels)>
        write_r_factors;
    // Distance and angle restraints of a phase, after its atoms: (phase, state).
    std::function<void(int phase, cycle_state_type& st)> restraint_reports;
    // The general linear restraints, after the patterns: (state).
    std::function<void(cycle_state_type& st)> linear_restraints;
    // Moments of a magnetic phase in superspace: (phase, first atom, state).
    std::function<void(int phase, int first_atom, cycle_state_type& st)> sup_spc_write;
    // Moments of any other magnetic phase: (atoms, phase, atoms before, state, spherical moments).
    std::function<void(int natoms, int phase, int atoms_before, cycle_state_type& st, bool spherical)> mag_write;
    // The phase-and-pattern items of a phase in a pattern: (pattern, phase, state).
    std::function<void(int pattern, int phase, cycle_state_type& st)> profilen_further_params;
    // The report of a Laue pattern after its global items: (pattern, state).
    std::function<void(int pattern, cycle_state_type& st)> laue_params;
    // The Bragg R-factors of every phase: (print, cycle).
    std::function<void(bool print, int icycle)> bragg;
};

// The moments of a magnetic phase described in superspace after a cycle
// (QM_Output_Cycles_Superspace.cpp): shifts of items 6-8 and 21-80 of every
// atom with a moment, and their report by wave.
void sup_spc_write(int phase, int first_atom, cycle_state_type& st);

// The steps of this build; empty members are subsystems not yet available.
report_stages_type built_report_stages();
inline report_stages_type report_stages = built_report_stages();

// ---- the cycle results -----------------------------------------------------------------------------

// The update and report of cycle `icycle`; code 0 during the cycles, 123 in
// the extra call after convergence (shifts already zero, run as a final call).
void output_cycles(int icycle, int code);

// Whether the report of cycle `icycle` with `code` is the final one, written
// to the summary: the last cycle, or the call after convergence. When the
// refinement converges on its last cycle, that cycle's report was already
// the final one and the call after convergence (the same values, shifts
// zero) is not final again, so that the summary holds its results once.
inline bool final_report(int icycle, int code) {
    constexpr int converged = 123;
    return code == converged ? icycle != quelmark_params::mcycle : icycle == quelmark_params::mcycle;
}

// The phase opening and the first eight items of every atom of `phase`
// (first atom first_atom); sets the phase's spherical-moment flag and
// whether the anisotropic section runs for a magnetic phase.
void atom_parameters(int phase, int first_atom, cycle_state_type& st, bool& spherical, bool& anisotropic_marked);
// The anisotropic, rigid-body internal and form-factor items of the atoms of `phase`.
void anisotropic_parameters(int phase, int first_atom, cycle_state_type& st, bool anisotropic_marked);
// The 400 global items of pattern k and their report (a non-Laue pattern up
// to and with its R-factors; a Laue pattern through its own stage).
void global_parameters(int k, cycle_state_type& st);
// The background sections of pattern k (after the microabsorption lines).
void background_parameters(int k, cycle_state_type& st);

// True when the Fourier-filtered background of pattern k is smoothed in
// cycle `icycle`: every |win_cyc(k)| cycles, every cycle for a window of 0.
bool smoothing_due(int k, int icycle);
// The Fourier-filter smoothing of the background of pattern k with a work
// array of n reals (n = 4 (nint(fwindow) + npts)).
void bac_filter(int k, int n);

namespace detail {
// The shift step of the update rule alone: v moved by syrow(k), through the
// limits when the run has some (apply_shift without the record).
void move_value(float& v, float m, int ip, int k, cycle_state_type& st, array1<float>& syrow = sy);
// The residual y - yc - bk of pattern k into work(1..npts), with the points
// of the excluded regions set to 0 (the first step of the smoothing).
void filter_residual(int k, array1<float>& work);
// One record to a unit when it is open.
template <class... T>
void put(int unit, std::string_view fmt, const T&... xs) {
    if (krsl_text_records::unit_opened(unit)) krsl_text_records::write_fmt(unit, fmt, xs...);
}
void put_line(int unit, std::string_view text);
// The phase kinds of the report: magnetic (a Shubnikov group, |jbt| 1 or 5,
// or |jbt| 10 with magnetic matrices), with atoms (|jbt| neither 2 nor 3).
bool magnetic_phase(int phase);
bool phase_has_atoms(int phase);
// A pattern of the run is in use.
bool any_pattern_in_use();
inline constexpr int listing = 7;
inline constexpr int summary = 8;
// A stage, or the stop of the run naming what is missing.
template <class F>
const F& stage(const F& member, const char* what) {
    if (!member) quelmark_inout::not_available(what, "the cycle report cannot go on");
    return member;
}
} // namespace detail

} // namespace qm_output_cycles
