// qm_single_xtal: the refinement of integrated intensities (single-crystal
// intensities, flipping ratios, integrated powder clusters).
//
// Once per least-squares cycle calc_integ_intens computes, phase by phase
// and reflection by reflection in reading order, the calculated intensity
//   Ical = S (F2 corr + x F2' corr'),
// S the scale of the reflection's scale group (or the phase scale times the
// fraction of its twin domain), F2 the squared structure factor from the
// kernel of the phase type (integ_seljbt), corr the intensity corrections,
// x the lambda/2 fraction and F2', corr' those of the reflection 2h 2k 2l
// diffracting half the wavelength; with the derivatives of Ical by every
// refined parameter.  Reflections with a negative observation are summed
// with the following one(s) into one observation (a summation group), and
// each observation enters the normal matrix rjac (upper triangle) and the
// vector vx with its weight.  calc_integ_intens_nd computes the same values
// without derivatives and returns the ratio of the observed to the
// calculated sums of each phase (the scale estimate of the set-up, and the
// flipping-ratio simulation).
//
// One rule for the weights, shared by the calculations and the reports
// (integ_variance): the variance of an observation by the weighting scheme
// of the pattern, times the chi2 of the previous cycle when Rmuc > 0.9 and
// that chi2 exceeds 0.1, bounded below by 1e-10; the normal equations take
// w_pat Rmua q / V, the reports q / V (their chi2 enters the global chi2
// times w_pat).
//
// The lambda/2 reflections lie below the block of all phases' lists: phase
// ph's m-th lambda/2 reflection (one for each of its reflections with a
// non-zero lambda/2 code, counted only where its lambda/2 term is active)
// takes slot half_slot(pattern, ph, m), after those of the phases before
// it, so that no phase overwrites another's and the reports read the slots
// the calculation wrote.
//
// integ_report writes the factor report of a phase (after every cycle and
// at the end), the final reflection listing and the final files (the
// profile list <code>.prf, <code>_bad_refl.hkl, the flipping-ratio file).
//
// Reads and writes the global data model (quelmark_params); single-threaded
// and not reentrant.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "text_records/KRSL_Text_Records.h"
#include "cycles/QM_Output_Cycles_Integ.h"

namespace qm_single_xtal {

// The par slot of the scale factor of scale group g, 0 .. 36 (with domains
// the slots of groups 2 .. 24 hold the fractions of domains 1 .. 23).
inline constexpr int cod[37] = {1,  1,  2,  3,  4,  5,  12, 20, 21, 22,  23,  24,  25,  26,  27,  28,  29,  30, 31,
                                32, 33, 34, 36, 37, 38, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
// The slot of a scale code, codes beyond the table taking that of group 1.
int scale_slot(int code);

// The volume fractions of the domains of phase ph in pattern n, 1 .. 24:
// domains 1 .. nd - 1 from their slots, the last one the complement to 1;
// with fraction numbers (0 when not refined, the last one always 0).
struct domain_table {
    int nd = 0;
    float s0 = 0.0f;
    krsl_text_records::fixed_array1<float, 1, 24> x{};
    krsl_text_records::fixed_array1<int, 1, 24> l{};
};
domain_table domain_fractions(int ph, int n);
// The scale of a reflection of code `code` of phase ph in pattern n: with
// domains (dom from domain_fractions) the fraction of domain |code| times
// the phase's scale, else the scale of its scale group.
float code_scale(const domain_table& dom, bool with_domains, int ph, int n, int code);
// Into qp::deriv(1 .. maxs): the scale and fraction derivatives of a squared
// structure factor fv of a reflection of scale group g (domain g with
// domains), the last domain's fraction the complement of the others.
void scale_derivatives(const domain_table& dom, bool with_domains, int ph, int n, int g, float fv, int maxs);

// True for a flipping-ratio phase (type 10 or -10 with flipping-ratio data):
// its calculated value is the kernel's ratio R = I+ / I-, at scale 1 (the
// scale enters the kernel's magnetic amplitude).
bool flipping_phase(int ph, int n);
// The values of reflection r of pattern n that is not calculated (code 0):
// F^2 (or ratio) 0 for no value, correction 1, and for a flipping ratio
// (flipping) the extinction factors of its two states 1 as well.  The
// refinement and the evaluations of a search leave such a reflection so.
void not_calculated(int r, int n, bool flipping);
// True when the observation fo of sigma sg of phase ph in pattern n reaches
// the phase's threshold n sigma (Rmub): fo >= n sg, for flipping ratios
// (Itypdata 2) |fo - 1| >= n sg, a ratio whose magnetic signal exceeds n
// sigma, as the reader counts the observations of the file.
bool above_threshold(int ph, int n, float fo, float sg);
// The factor that multiplies ff of slot r of phase ph in pattern n in the
// calculated value that is fitted and reported: the intensity correction
// corr, or 1 for a flipping-ratio phase.  The observable of such a phase is
// R itself, each of I+ and I- carrying its own extinction (the spin-flip
// factor y3 among them); corr keeps y3 for the listing only.
float calculated_factor(int ph, int n, int r);
// True when the lambda/2 term of phase ph in pattern n is active.
bool half_active(int ph, int n);
// The slot of the m-th lambda/2 reflection of phase ph in pattern n (m >= 1;
// m = 0 gives the slot just above the first).
int half_slot(int n, int ph, int m);
// The second (lambda/2) scale code of slot r of pattern n, 0 where the
// arrays of the pattern do not reach the slot.
int half_code(int r, int n);
// The lambda/2 reflection of slot r: slot r2 gets the codes of its parent
// (scale code the lambda/2 code, ihkl 2 in a magnetic space group), so that
// the kernels of nuclear and magnetic phases compute its nuclear part; a
// superspace phase keeps the parent's entry of its satellite list, its
// kernel being handed the reflection 2H itself.
void prepare_half_slot(int n, int ph, int r, int r2);
// The lambda/2 term of reflection slot r of phase ph in pattern n (indices
// ihh, scattering vector hnn): the reflection 2h 2k 2l diffracting half the
// wavelength, computed in slot r2 (prepare_half_slot) with its F^2' in ff
// and, unless the phase is a flipping-ratio phase, its corrections corr'
// at lambda/2, its derivatives times the scale and the scale derivatives of
// its group (with `derivatives`).  With `derivatives` dy(1 .. maxs) gets
// the term's derivatives times the lambda/2 fraction x = par 35, and the
// derivative by x itself, F^2' s corr'.  Returns x F^2' corr'.  The one
// rule of the single-phase and the multiphase calculations.
struct half_term_type {
    int offset = 0;       // the atoms of the phases before ph
    float lambda = 0.0f;  // the wavelength of the parent reflection
    float scale = 0.0f;   // the scale s of the parent's group
    bool flipping = false;
    int group = 0;        // the scale group (domain) of the scale derivatives
};
float half_wavelength_term(int n, int ph, int r, int r2, const krsl_math_3d::vec3_i& ihh,
                           const krsl_math_3d::vec3_sp& hnn, const half_term_type& half, const domain_table& dom,
                           bool with_domains, bool derivatives, int maxs, std::vector<float>& dy);
// The number of lambda/2 reflections phase ph takes in pattern n.
int half_count(int n, int ph);
// The first and last slots of the reflections of phase ph in pattern n.
void phase_slots(int n, int ph, int& first, int& last);


// The indices of slot r of pattern n (phase ph) and its scattering vector
// (h plus the vectors of its harmonic indices, reflections_mod::
// harmonic_vector: the propagation vector of ihkl, the modulation vectors of
// a superspace entry, the indices alone in a magnetic space group); s^2 of a vector by the upper triangle of cellx::al; the
// metric of phase ph in pattern n into cellx::al; the atoms before phase ph.
void reflection_vector(int n, int ph, int r, krsl_math_3d::vec3_i& ihh, krsl_math_3d::vec3_sp& hnn);
float s_squared(const krsl_math_3d::vec3_sp& h);
void load_metric(int ph, int n);
int atom_offset(int ph);

// The variance of an observation and its factor q: fo the observed value,
// yc the calculated one, sg its sigma, stl its sin(theta)/lambda; the rule
// above (scheme 2: sg^2 + 0.01 ((fo + 2 yc) / 3)^2).
void integ_variance(int n, int ph, float fo, float yc, float sg, float stl, float& v, float& q);

// The chi2 variance factor, one rule for the single-phase, Laue and
// multiphase calculations and their reports.  The calculation weighs by the
// factor of phase ph in pattern n as it stands (variance_factor: q_i2 when
// Rmuc > 0.9 and q_i2 > 0.1, else 1) and records it (record_factors, at the
// start of every calculation of pattern n).  A report weighs by the factor
// of the calculation it reports (calculated_factor; the factor now when
// pattern n has not been calculated), so that every report of one
// calculation gives the same chi2, and keeps as the next factor the chi2 by
// the variances without any factor (store_factor), so that the factor does
// not swing from cycle to cycle.  report_variance gives an observation's
// variance without the factor (bare) and with that of the calculation
// (weighed), and its factor q.  reported_chi2 is the chi2 the last report
// gave, by the weights of its calculation (q_i2 when q_i2 is not what that
// report stored): the chi2 the cycle adds to its global chi2.
float variance_factor(int ph, int n);
void record_factors(int n);
float calculated_factor(int ph, int n);
void report_variance(int n, int ph, float fo, float yc, float sg, float stl, double& bare, double& weighed, float& q);
void store_factor(int ph, int n, float chi2_bare, float chi2);
float reported_chi2(int ph, int n);
// The first reflection of a single-phase integrated pattern n (not a
// multiphase nor a Laue pattern) whose calculated F^2, correction or
// intensity at its scale is not finite, as the text that names it; empty
// when every one has a value, and for the other kinds of pattern.
std::string intensity_without_value(int n);

// The way a Laue pattern calls the kernel (laue true): the propagation-
// vector index k_number is given (it is handed to every magnetic kernel,
// which then does not read ihkl of slot nr); type -6 is a structural-mode
// phase (stfac_modes, no magnetic part); types 10 and -10 have neither the
// flipping-ratio nor the magnetic-space-group branch, and an index 0 always
// gets its nuclear part, whatever the codes of slot nr.
struct seljbt_options {
    bool laue = false;
    int k_number = 0;
    // A superspace reflection that is not the entry ihkl(nr) of the phase's
    // satellite list (the reflection 2H of a lambda/2 term).
    const krsl_superspacegroups::sreflect_type* entry = nullptr;
};

// The squared structure factor of reflection slot nr of pattern n, phase
// iph (nuclear plus magnetic, or the flipping ratio), with the derivatives
// of every refined parameter added into deriv; the magnetic part kept in
// bk(maxpoint - maxreflx + nr, n).  A phase type without kernel gives 0.
void integ_seljbt(int n, int nr, int iph, int mltg, int natom, int offset, int icet, const krsl_math_3d::vec3_i& ihh,
                  const krsl_math_3d::vec3_sp& hnn, float s2, float& f2, const seljbt_options& opt = {});

// The integrated intensities of pattern n with their contributions to rjac
// and vx (nsize the number of refined parameters); calc_integ_intens_domains
// the same where phases have twin domains (a phase without domains in such
// a run is computed as by calc_integ_intens).
void calc_integ_intens(int n, int nsize);
void calc_integ_intens_domains(int n, int nsize);
// The observations of pattern n as the calculation forms them (phase, slot
// of the reflection that closes the group, observed and calculated values,
// weight in the normal equations), computed without touching rjac and vx.
struct observation_type {
    int phase = 0, slot = 0;
    float fo = 0, yc = 0, w = 0;
};
std::vector<observation_type> integ_observations(int n, bool domain_run);
// The values without derivatives; ratio(ph) receives obs / calc of each
// phase with a positive calculated sum and is left as it is otherwise (no
// estimate); a flipping-ratio simulation replaces the observed ratios.
void calc_integ_intens_nd(int n, krsl_text_records::array1<float>& ratio);
// The simulated intensities of pattern n (a simulation run, Cry 4): for
// every reflection of every phase, excluded or not, F2 in ff (the flipping
// ratio of a flipping-ratio phase), its correction in corr and the magnetic
// part in the tail of bk; the nuclear kernels read the scattering factors
// computed once per phase (qm_sim_anl); no scale, lambda/2 term, sums or
// derivatives.  In the first cycle with Hkl option 10 a phase with magnetic
// domains writes one record per reflection to the domain file (unit 30).
void calc_integ_intens_ndev(int n);
// The same values for the reflections rlow .. rhigh of phase ph alone (within
// its block), the phase's metric in cellx::al and its scattering-factor table
// (qm_sim_anl::set_formfactors over the whole block) already set: the
// evaluation of one configuration of a global search.
void phase_values_nd(int n, int ph, int rlow, int rhigh);
// The same for a nuclear phase (the fast kernel over kept terms, not a
// flipping ratio) in three steps, for a caller that runs its members'
// blocks inside a job of its own (a search's evaluation, whose points
// follow the reflections in the same job): begin_nuclear_values on the
// calling thread (false: not such a phase, or no reflection in range; then
// phase_values_nd), nuclear_values_block for member t of a job of `size`
// members (its consecutive block of the reflections; every member of the
// job takes its own), and once every block is done finish_nuclear_values
// on one thread (the extinction corrections of reflections beyond the
// sphere, in the reflections' order).  The values are those of
// phase_values_nd whatever the number of members.
struct nuclear_values_job {
    int n = 0, ph = 0, rlow = 0, rhigh = -1, last = 0, offset = 0, nat = 0, nops = 0, icet = 0;
    bool extinction = false; // finish_nuclear_values has corrections to make
    bool fill = false;       // the reflections' constants are made anew by this evaluation
    bool operator==(const nuclear_values_job&) const = default;
};
bool begin_nuclear_values(int n, int ph, int rlow, int rhigh, nuclear_values_job& job);
// The block lo .. hi - 1 of `count` reflections that member t of `size`
// takes (0 <= t < size; none otherwise): the t-th of consecutive blocks of
// nearly equal length, each cut moved to the nearest start of a cache line
// of the F^2 column (element c starts a line where phase + c is a multiple
// of the 16 floats of a line; phase -1: none known) where the blocks are
// 32 reflections or longer on average, so that no two members write one
// line at once.  The blocks cover the reflections once, in order, whatever
// the phase.
struct block_bounds {
    int lo = 0, hi = 0;
};
block_bounds nuclear_block_bounds(long count, int t, int size, int phase);
// The element nearest `cut` (0 .. count) that starts a cache line of the
// column whose element 0 lies `phase` floats into its line (-1: cut itself),
// the lower on a tie; and that phase for the F^2 column of a job's
// reflections (-1 where it has none).
long nuclear_line_cut(long cut, long count, int phase);
int nuclear_job_phase(const nuclear_values_job& job);
// The block of the job's reflections (rows job.rlow + lo .. job.rlow + hi - 1)
// that nuclear_values_block(job, t, size) computes.
block_bounds nuclear_job_block(const nuclear_values_job& job, int t, int size);
void nuclear_values_block(const nuclear_values_job& job, int t, int size);
// The values of the job's reflections rlow + lo .. rlow + hi - 1 (a block of
// the job cut otherwise: the members' blocks must cover the job's
// reflections once).
void nuclear_values_range(const nuclear_values_job& job, block_bounds bounds);
void finish_nuclear_values(const nuclear_values_job& job);
// The set-up checks of single-crystal pattern n (one phase at a time, not
// Laue): room for the lambda/2 reflections below the lists, and scale codes
// within the domain count of a phase with domains; a failure stops the run
// naming pattern, phase and reflection.  The choice between the kinds of
// integrated-intensity patterns is qm_sxtal_mphas::check_integ_setup.
void check_single_setup(int n);
// The next final report rewrites <code>_bad_refl.hkl from its beginning;
// the later ones of the same run append their blocks.
void start_bad_reflections();
// Opens <code>_bad_refl.hkl on unit 77 for the block of phase iph of
// pattern n (the first block of a run rewrites the file, the later ones
// append) and writes the block's first four records; false when the file
// does not open.  The caller writes its own column heading and records and
// closes the unit.
bool open_bad_reflection_block(int n, int iph);

// The Fourier records of the final report (Fou not 0): the entries of one
// reflection r that closes an observation, with the members of its
// summation group before it (rows as qm_output_cycles::integ_output leaves
// them, the last being r).  A member of scale code 0 gets no entry.  With G
// the group sum and Io the observation, k = sqrt(Io / G) (1 when G is 0 or
// below): FOB = k sqrt(ff), and its sigma max(0.001 FOB, sqrt(FOB^2 +
// sigma(FOB^2)) - FOB), sigma(FOB^2) = FOB^2 sigma / Io: FOB sigma / (2 Io)
// for a strong observation.  An observation of 0 or below has no amplitude:
// FOB = 0 and the sigma sqrt(ff sigma / G) (sqrt(sigma / (scale corr)) for
// a single reflection and when there is no group sum), the amplitude whose
// square is one standard deviation of its intensity.  A group holds any number of
// members.  Flipping ratios give one entry for r, its magnetic amplitude
// from alfi and beti with Fou 6.
struct fourier_entry_type {
    int h = 0, k = 0, l = 0;
    float freal = 0, fimag = 0, foc = 0, fob = 0, sigfob = 0, phrd = 0, sintl = 0;
    // False for the magnetic amplitude of a flipping ratio (Fou 6) that the
    // ratio does not give (q^2 = 0, F_N = 0, no root: its sigma 0, see
    // qm_flipr::observed_magnetic_amplitude), which is no observation: it
    // is left out of the records and of R_Mag, and the listing says so.  A
    // simulation observes the calculated amplitude itself.
    bool observed = true;
};
std::vector<fourier_entry_type> fourier_entries(int n, int iph, std::span<const qm_output_cycles::integ_row_type> group);
// Whether the flipping ratio r of pattern n (Fou 6) gives its magnetic
// amplitude alfi: a sigma beti above 0, or a simulation.
bool magnetic_amplitude_observed(int r, int n);
// The records of the entries on unit 9 (when fourier is set: the Fourier
// file is open) and on the maximum-entropy unit mem (when it is not 0) in
// the layout of Fou, mark " Excl" or blanks.
void fourier_records(int n, int iph, const std::vector<fourier_entry_type>& e, const std::string& mark, int mem,
                     bool fourier = true);

// The report of phase iph of pattern n in mode 0 (cycle) or 1 (final).
void integ_report(int n, int iph, int mode, int icycle);

} // namespace qm_single_xtal
