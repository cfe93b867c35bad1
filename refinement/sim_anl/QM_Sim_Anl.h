// qm_sim_anl: the simulated annealing of the free parameters of a phase against the
// integrated intensities (or flipping ratios) of a pattern, or against the
// selected profile points of its special-profile table, built on the fast
// structure factors (magnetic/QM_Sim_Anl_Fast.h):
//   - the parameter vector: one component per line of the limits block of
//     the control file (parameter ili(k)), tied through tables to every
//     atom value, phase value or magnetic-domain population that carries
//     the parameter number, each with its multiplier (get_indexes,
//     getconfg, setconfg_sa, setconfg_sa_indx);
//   - the cost of a configuration, an R-factor in percent or a reduced
//     chi-square (calc_cost);
//   - the driver (simulated_annealing): Metropolis moves of one component
//     at a time (Metropolis et al., J. Chem. Phys. 21, 1087 (1953)), a
//     geometric cooling T_n = T_ini Anneal^(n-1) (Kirkpatrick, Gelatt and
//     Vecchi, Science 220, 671 (1983)) and steps adapted to an acceptance
//     between 40 and 60 % (Corana et al., ACM Trans. Math. Softw. 13, 262
//     (1987)).
//
// Reads and writes the global data model (quelmark_params); not reentrant.
// An evaluation of the cost computes its reflections and its profile
// points on the thread team of the point loop, each item writing only its
// own results and every sum taken in an order fixed by the data alone, so
// that the search is the same on any number of threads.
#pragma once

#include <atomic>
#include <string>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"
#include "magnetic/QM_Sim_Anl_Fast.h"

namespace qm_sim_anl {

// The copy of the contributions of the special-profile points that the
// profile cost reads is made anew at its next evaluation (as it is after
// every forget_kept_terms).
void forget_profile_points();
// The copies of the contributions made so far in this process (for the tests).
long profile_points_copies();
// The points' sums the profile cost took from their records rather than
// from the copy so far in this process (for the tests).
long profile_points_from_records();
namespace detail {
// For the tests of the evaluation on the thread team: the member that
// pauses (half a millisecond) before its block of reflections, so that the
// others sum the runs that read their own blocks alone before the wait
// (-1: none), and the runs they have so summed while one was held back.
inline int member_held_back = -1;
inline std::atomic<long> runs_summed_before_wait{0};
// A part of the Bragg sum of the scale's fit, sum_j w_j F^2_j (double w,
// float F^2): the sum of its terms and of their magnitudes, in double
// precision, in any order.
struct fit_part {
    double sum = 0.0, magnitude = 0.0;
};
// The Bragg sum of n terms that one loop over them in their order, in
// double precision, gives rounded to float, from the sums of `count` parts
// that cover them once: true with it in `sum` where the bound of either
// sum's rounding error leaves a single float for the loop's result (the
// same bits, as the loop would give them), false otherwise (the loop must
// then be run: some terms are not finite, or the two sums' bounds straddle
// the rounding of a float, a chance of some 1e-6 a sum).  The bound is
// that of a dot product in floating point, |fl(sum x_j y_j) - sum x_j y_j|
// <= gamma_k sum |x_j y_j|, gamma_k = k u / (1 - k u), u = 2^-53 and k the
// operations a term goes through, in any order of the additions (Higham,
// Accuracy and Stability of Numerical Algorithms, 2nd ed., 2002, sec. 3.1),
// with a margin for the roundings of the magnitudes' sum and for terms
// flushed to zero below the normal range.
bool fit_sum_from_parts(const fit_part* parts, int count, long n, float& sum);
// The evaluations whose scale's fit took its Bragg sum from the members'
// parts, and those that ran the loop over the terms though the parts were
// made (counted by the caller, member 0; for the tests).
inline long fits_from_parts = 0, fits_by_loop = 0;
} // namespace detail

// ---- the parameter vector -------------------------------------------------------------

// Lengths of the tie tables: atom ties, and phase or domain ties.
inline constexpr int N_ID_XL = 2490;
inline constexpr int N_ID_PAR = 830;

// The tie tables of the annealed phase: position k (1 .. n) the first tie
// of component k in the table of its kind, the further ties of all
// components from n + 1 on in one running position shared by the three
// tables.  id_xl holds 81 ia + j (atom ia, value j), id_par the phase slot
// j, id_dom d (population 1 of domain d) or nd + d (population 2).
// n_ties(k): +m atom ties, -m phase or domain ties, 0 none.
struct tie_tables {
    krsl_text_records::array1<int> n_ties{"n_ties"};
    krsl_text_records::array1<int> id_xl{"id_xl"};
    krsl_text_records::array1<int> id_par{"id_par"};
    krsl_text_records::array1<int> id_dom{"id_dom"};
};

// Builds the tables for the n components ili(1 .. n) of phase iph in
// pattern ipat (nat atoms after iat0).  Returns an empty text, or the
// refusal when a component's ties do not fit in the tables (naming the
// limit line); the tables then hold the components before it.
std::string get_indexes(int ipat, int iph, int nat, int iat0, int n, tie_tables& t);
// The current value of every refined parameter met in the phase (its first
// tie) into dvx(parameter number), marking iana.
void getconfg(int ipat, int iph, int iat0, int nat);
// The control-file line of the value that carries parameter n_par first in
// the phase (the value getconfg takes), 0 when no line read it or no value
// of the phase carries the parameter.
int start_value_line(int ipat, int iph, int iat0, int nat, int n_par);
// Writes value v for parameter n_par: the first value that carries it
// becomes v, every further one moves by its multiplier times the shift of
// the first.
void setconfg_sa(int ipat, int iph, int iat0, int nat, int n_par, float v);
// Moves component k by delta through its ties (pos: the running position of
// the further ties, advanced past those of k).  A domain population moves
// against the reservoir population of its record, delta halved until both
// stay in [0, 1] (halved then true and delta the shift made); at most
// MAX_HALVINGS halvings: when the reservoir cannot take any shift
// (out of [0, 1] already, or a zero multiplier) delta becomes 0 and
// nothing moves.
inline constexpr int MAX_HALVINGS = 30;
void setconfg_sa_indx(int ipat, int iph, int k, int& pos, const tie_tables& t, float& delta, bool& halved);

// ---- the cost -------------------------------------------------------------------------------

// The cost of the current configuration of phase iph over the reflections
// ihigh down to ilow (the block the scattering-factor table was built for
// starts at ihigh), sumobs the normalising observed sum; plot asks for the
// copy of observed and calculated values into y, yc, txv and npts.
// With nscalef the scale factors of the phase are renormalised to sumobs
// first (over profile points, the scale fitted so that the points sum to
// the observed sum above their backgrounds), unless the calculated sum is 0
// (then they are kept as they are).
void calc_cost(int ipat, int iph, int iat0, int ihigh, int ilow, float sumobs, float& cost, bool plot = false);
// The calls of calc_cost whose renormalisation was skipped (a zero or
// non-finite calculated sum); the driver reports them once per phase.
inline long renormalisations_skipped = 0;
// True when the cost of pattern ipat is taken over the selected profile
// points of the special-profile table (Ipr -1 or -2): the F^2 of the range
// are computed as for integrated intensities, then each point's intensity
// Scale1 sum_j c_j F^2_j + background (stored in the point, the scale
// renormalised first to the observed sum of the table with nscalef) gives
// Rp = 100 sum |yobs - yc| / sum yobs or, weighted, sum (yobs - yc)^2 / v
// over (points - nrell); sumobs is not used there, and the plot request
// copies the points into y, yc, txv and npts.
bool profile_cost(int ipat);
// The special-profile table that the annealing of phase iph (its
// reflections in slots ilow .. ihigh of pattern ipat) cannot fit: an empty
// text, or the refusal naming the file and the point: no point, a point
// whose reflections are not all reflections of the phase, as many points
// as parameters for the weighted cost, an observed sum of 0 for the
// R-factor.
std::string profile_points_refusal(int ipat, int iph, int ilow, int ihigh);
// What makes the cost of phase iph (reflections ihigh down to ilow of
// pattern ipat, as calc_cost last evaluated them) not finite: the first
// reflection whose F^2, correction or intensity at its scale is not
// finite, else the first special-profile point whose observed, background
// or calculated intensity is not (a profile cost), else the sums of the
// cost themselves.
std::string non_finite_cost_cause(int ipat, int iph, int ihigh, int ilow, float cost);
// True when the cost has a kernel for phase kind jbt.
bool cost_kernel_available(int jbt);

// ---- the driver -----------------------------------------------------------------------------

// The boundary conditions of a trial t of a component with bounds lo, hi:
// 0 a fresh uniform point lo + (hi - lo) u_fresh when t leaves the box;
// 2 a point within a tenth of the bound it crossed, on its inner side
// ((1 + 0.1 u) lo and (1 - 0.1 u) hi for positive bounds, the factors
// exchanged for negative ones, u the deviate of the move), never outside
// the bounds; other values periodic (t + w below lo, t - w above hi).
float bounded_trial(int condition, float t, float lo, float hi, float u, float u_fresh);
// A start value x of the control file brought within the bounds lo, hi of
// its component: x itself when it lies within them; otherwise, under a
// periodic condition (neither 0 nor 2), x folded by whole widths into the
// box (370 with bounds 0 and 360 gives 10), and under conditions 0 and 2,
// or for bounds without width, the nearer bound; lo for a value that is not
// a number.
float start_within_bounds(int condition, float x, float lo, float hi);
// The Metropolis acceptance of a cost change delta at temperature T with
// deviate u: delta <= 0 always; delta / T > 88.7228 never (exp underflows
// single precision); otherwise u < exp(-delta / T).
bool metropolis(float delta, float temperature, float u);
// The step of a component after a temperature with acceptance ratio
// `ratio`: widened above 0.6, narrowed below 0.4 (coefficient c), at most
// the width of its range.
float adapted_step(float step, float ratio, float c, float width);
// The temperature of step nt (1 = T_ini): T_ini Anneal^(nt - 1), formed by
// one multiplication per step as the search does.
float temperature_of_step(float t_ini, float anneal, int nt);
// The printing precision (percent) of the deviation of a parameter by its
// name.
float precision_of(std::string_view name);

// The settings of the annealing that cannot run: an empty text, or the
// refusal (no component, NCyclM below 2 or not above NumThCyc, Nsolu outside
// 1 .. 10, a phase kind without a kernel).
std::string annealing_settings_refusal(int ipat);

// The simulated annealing of every phase of pattern ipat against its
// integrated intensities (or its selected profile points, Ipr -1 or -2:
// refused before the search when profile_points_refusal finds a fault in
// the table for a phase), over the n components of the limits block: the
// best configuration is left in the model, the best ones written as phase
// blocks.
void simulated_annealing(int ipat, int n);

} // namespace qm_sim_anl
