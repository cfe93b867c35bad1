// qm_sxtal_mphas: the integrated intensities of a multiphase, multidomain
// single-crystal pattern, whose observation lines name their own phase,
// indices and scale or domain code (read by
// reflections_mod::read_multi_integ_hkl).
//
// calc_integ_intens_mp walks the lines in file order; each line sets up
// its own phase (metric, domain fractions, atoms) and gets
//   Ical = S (F2 corr + x F2' corr'),
// S the scale of its scale group (or, for a phase with twin domains, the
// phase scale times the fraction of its domain), F2 and corr those of its
// reflection, x the lambda/2 fraction of its phase and F2', corr' those of
// the reflection 2h 2k 2l at half the wavelength.  Lines with a negative
// observation are summed with the following one(s) into one observation,
// which enters the normal matrix rjac (upper triangle) and the vector vx
// with the weight of qm_single_xtal::integ_variance (the one rule of the
// integrated-intensity calculations and reports).  The lambda/2
// reflections take the slots after the lines, npts + 1, npts + 2, ..., in
// line order: one for every line whose phase has the lambda/2 term active
// and whose lambda/2 code is not 0.
//
// One scale rule for the calculation and the report: a line of a phase with
// domains (in a run with domains) is scaled by s0 times the fraction of its
// domain, the last domain of the phase taking the complement to 1; a line
// of a phase without domains by the scale of its scale group, in every run.
// Codes above the domain count of their phase are refused by the reader.
//
// integ_output_mp recomputes from what the calculation left (ff, corr, the
// magnetic parts in the tail of bk) the calculated intensity of every line
// and observation, the R-factors, the chi2 of the pattern and the RF2 of
// every phase (weighing as the calculation it reports did, with that
// calculation's chi2 variance factor, and keeping as the phases' next factor
// the chi2 by the variances without a factor); it writes the cycle and final reports and the profile file
// <code>.prf ("sx_multiphase ") of the observations sorted by
// sin(theta)/lambda with the reflections contributing to each.
//
// Reads and writes the global data model; single-threaded, not reentrant.
#pragma once

#include <vector>

#include "single_xtal/QM_Single_Xtal.h"

namespace qm_sxtal_mphas {

// Lines whose own reflection, and lambda/2 reflections, the last call of
// calc_integ_intens_mp computed.
inline int n_calc = 0;
inline int n_lamb = 0;

// True when line i of pattern n has its own lambda/2 reflection.
bool has_half(int n, int i);
// The number of lambda/2 slots pattern n needs after its lines.
int half_slots_needed(int n);

// The calculation of pattern n with the contributions to rjac and vx; nsize
// the number of refined parameters.
void calc_integ_intens_mp(int n, int nsize);
// The observations the calculation forms (phase, closing line, observed and
// calculated values, weight in the normal equations), with ff and corr set
// but rjac and vx untouched.
std::vector<qm_single_xtal::observation_type> mp_observations(int n);

// The scale estimate of the set-up: ratio(ph) receives obs / calc summed
// over the observations whose lines are all of phase ph, where that
// calculated sum is positive (left as it is otherwise).
void mp_scale_ratios(int n, krsl_text_records::array1<float>& ratio);

// The set-up check of multiphase pattern n: room for the observation lines
// and their lambda/2 reflections in the reflection arrays; the run stops
// naming the pattern when they do not fit.
void check_mp_setup(int n);

// The agreement of pattern n as the last report computed it.
struct mp_factors_type {
    float rf2 = 0, rf2w = 0, rf = 0, chi2 = 0;
    int neff = 0;       // observations compared
    int freedom = 0;    // neff - maxs
    float threshold = 0;
};
inline mp_factors_type mp_factors;

// The report of pattern n: ipr 0 after a cycle (log and listing), 1 the
// final report (line listing, listing and summary, profile file), any other
// value the results only; icyc the cycle handed to the plot hook.
void integ_output_mp(int n_pat, int ipr, int icyc);

// ---- the choice of the calculation by the kind of pattern ----------------------------------

// The cycle's calculation of pattern n, chosen by the kind of pattern and
// run: the single-crystal routines (qm_single_xtal), the Laue calculation
// (qm_laue) or the multiphase one above.
void calc_integ_intens_cycle(int n, int maxs);
// The scale estimates of the set-up: 1 for every phase, then the ratios.
void set_up_ratios(int n, krsl_text_records::array1<float>& scales);
// The set-up checks of integrated-intensity pattern n: those of a
// multiphase pattern (check_mp_setup) or of a single-crystal one
// (qm_single_xtal::check_single_setup); none for a Laue pattern.  The call
// for pattern 1 (the set-up of a new run) also starts the run's file of
// badly fitted reflections afresh.
void check_integ_setup(int n);

} // namespace qm_sxtal_mphas
