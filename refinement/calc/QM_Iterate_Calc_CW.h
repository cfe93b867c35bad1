// qm_iterate_calc_cw: the least-squares engine of a refinement run.
//
// iterate runs the refinement cycles of one run: per cycle it assigns the
// reflections to the profile points they reach (assignk), recomputes the
// background of every pattern whose background is refined, sums every
// profile point with the derivatives of the refined parameters into the
// normal matrix rjac and vector vx (upper triangle only, single precision),
// forms the global chi-square, tests divergence, adds the restraints,
// mirrors and inverts the matrix in double precision (Gauss-Jordan with row
// equilibration and partial pivoting), scales the inverse into the
// covariance matrix, damps oscillating shifts, hands the cycle to the cycle
// results and tests convergence.
//
// The calculations of other subsystems that a cycle calls are reached
// through cycle_stages, like the stages of a run: a member that is empty
// stops the run with " => Not yet available in this build of Quelmark: ..."
// at the point where it would be called; the tests stand in for them.
//
// Reads and writes the global data model (quelmark_params): see the topic
// headers for who writes what.  The profile points of a constant-wavelength
// pattern are computed by several threads (thread_count), in blocks; every
// sum over the points is taken in an order fixed by the points alone (the
// normal equations by runs of points, sum_run), so the results do not
// depend on the number of threads.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "reflections/QM_Reflections.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_profil {
struct point_background_type;
}

namespace qm_iterate_calc_cw {

// ---- the job kinds that refine ------------------------------------------------------------

// True for the job of a pattern whose cycles refine and whose points add to
// the normal equations: X-rays (0), neutrons (1, -1 time of flight) and
// electrons (4).  Electron data are refined as X-ray data: every routine
// that adds the derivatives or the residual of a point to the normal
// equations asks this question, never abs(job) <= 1 alone.
inline bool refined_job(int job) { return std::abs(job) <= 1 || job == 4; }

// The value to which a cycle fixes a scale that went below 0 (the phase then
// keeps no intensity), which the diagnosis of a singular matrix recognises.
inline constexpr float negative_scale_fixed = 1.0e-10f;

// ---- the calculations a cycle calls ----------------------------------------------------------

struct cycle_stages_type {
    // Per reflection, once per cycle: (reflection, pattern, negative Gaussian
    // width flag, negative Lorentzian width flag); 2theta, time of flight, energy.
    std::function<void(int ir, int n, bool& neg_gauss, bool& neg_lor)> calcul;
    std::function<void(int ir, int n, bool& neg_gauss, bool& neg_lor)> calcul_tof;
    std::function<void(int ir, int n, bool& neg_gauss, bool& neg_lor)> calcul_en;
    // Per profile point: (point, pattern, abscissa): yc of the point and its
    // contributions to rjac and vx.
    std::function<void(int i, int n, float x)> summat;
    std::function<void(int i, int n, float x)> summat_tof;
    std::function<void(int i, int n, float x)> summat_en;
    // Chi-square and R-factors of a profile pattern: (pattern, cycle, report code).
    std::function<void(int n, int cycle, int code)> chisq1;
    // The integrated intensities of a pattern with their contributions to the
    // normal equations (single crystal, Laue, multiphase, simulations), the
    // routine chosen by the pattern's kind: (pattern, refined parameters).
    std::function<void(int n, int maxs)> calc_integ_intens;
    // The chi-square of the integrated data of a pattern and phase into
    // chi2(pattern) or q_i2(phase, pattern): (pattern, phase (0 for a
    // multiphase pattern), mode, cycle).
    std::function<void(int n, int phase, int mode, int cycle)> integ_output;
    // Soft and linear restraints: (global chi-square, a factor of their weights).
    std::function<void(float& chi)> slack;
    std::function<void(float& chi)> l_restrain;
    // The cycle results: applies the shifts in vx, writes the report (cycle, code).
    std::function<void(int cycle, int code)> output_cycles;
    // The viewer file of a phase: (phase, atoms of the phases before, unit, mode).
    std::function<void(int phase, int atoms_before, int unit, int mode)> quelmark_studio;
    // The on-line plot hook: (cycle).
    std::function<void(int cycle)> plot_patterns;
    // The viewer files of the cycle through the viewer writer of
    // quelmark_studio: (that writer).
    std::function<void(const std::function<void(int, int, int, int)>& writer)> viewer_files;
    // The chi2 the last report of integrated-intensity phase ph of pattern n
    // gave, the chi2 the cycle adds to its global chi2: (phase, pattern).
    std::function<float(int ph, int n)> reported_chi2;
    // The first reflection of integrated pattern n whose calculated
    // intensity has no finite value, as the text that names it (empty when
    // all have one): (pattern).
    std::function<std::string(int n)> integrated_without_value;
};

// The per-reflection calculation and the profile summation of
// constant-wavelength data, built by the profile-calculation subsystem (the
// chi-square of a pattern is the stage chisq1, cycles/QM_Rfactors.h).
void calcul(int ir, int n, bool& neg_gauss, bool& neg_lor);
// The first part of calcul alone: the position (refs 2, with the hkl
// shift), d (refs 4) and the widths (refs 1, halfg, halfl, gam) of
// reflection ir at the current values, what the assignment of reflections
// to points reads, without F^2, the corrections, the summation terms or
// any derivative (the same values as calcul's; beyond 2theta = 180, where
// calcul gives a reflection nothing, it marks it as calcul does: F^2, its
// correction and its derivative entries 0).
void calcul_positions(int ir, int n, bool& neg_gauss, bool& neg_lor);
void summat(int i, int n, float x);

// The stages of this build that calc/ and the folders below it hold; the
// program installs the others (the R-factors, the reports of the cycle and
// of integrated intensities, the restraints, the viewer files:
// quelmark_sub::install_stages).  Empty members are subsystems not yet
// available.
cycle_stages_type built_cycle_stages();
inline cycle_stages_type cycle_stages = built_cycle_stages();

// ---- the cycle loop ------------------------------------------------------------------------

// The refinement cycles of one run.  stop_flag (set to 0 by the caller)
// becomes 1 when the loop ends on a strong divergence; maxs_store sizes the
// store of the previous shifts (the loop reads quelmark_params::maxs for
// everything else).  A zero diagonal of the normal matrix (a refined
// parameter nothing depends on), a singular pivot, an overlap beyond
// capacity and the other conditions that make the run impossible end the
// program through quelmark_inout::stop_cond with status 1.
void iterate(int& stop_flag, int maxs_store);

// ---- results without a finite value ---------------------------------------------------------

// What of a calculation has no finite value, and where to look for its
// cause; empty when every value is finite.
struct non_finite_value {
    std::string what;
    std::string advice;
    std::string stop;
};
// The text naming reflection slot r of pattern n when its calculated F^2
// or its correction is not finite (" => The reflection (h k l) of phase p
// in pattern n has a calculated intensity that is not finite (F^2 .., correction
// ..)"), or, with them finite, when scale times both is not (the scale
// named too); empty otherwise.
std::string non_finite_intensity(int r, int n, float scale = 1.0f);
// The first reflection, walked from slot last down to slot first of
// pattern n (the order of a list of integrated intensities), that takes
// part (icod not 0) and whose calculated intensity, scale(r) times its
// correction and F^2, is not finite: its text by non_finite_intensity, or
// empty.
std::string first_non_finite_intensity(int n, int first, int last, const std::function<float(int)>& scale);
// The run ends without a result: the cause named in the listing and on the
// console, the advice in the listing, the control file closed as it was,
// and the stop message with a failure status.
[[noreturn]] void end_without_result(const non_finite_value& v);

// The profile-point loop of one pattern with the routines of its x unit,
// updating num, num1, iord1 and iord2 as the cycle does (it does not reset
// them, print anything or report the flags).
void calc_patterns_2theta(int n, bool& neg_gauss, bool& neg_lor);
void calc_patterns_tof(int n, bool& neg_gauss, bool& neg_lor);
void calc_patterns_ed(int n, bool& neg_gauss, bool& neg_lor);

// ---- the normal equations --------------------------------------------------------------------

// Adds one observation to the normal equations: for k = 1..maxs,
// vx(k) += w deriv(k) r and rjac(k, l) += w deriv(k) deriv(l) for l >= k
// (upper triangle, single precision).  The summation routines of every x
// unit call it once per refined point.
void add_to_normal_equations(float w, float r);

// The solver's outcome.
enum class solve_status { ok, singular_pivot };

// Inverts the leading n x n block of the symmetric matrix a in place and
// solves a x = b in place (b becomes x), in double precision on a copy:
// rows scaled by their largest element, Gauss-Jordan with partial pivoting
// through a permutation (rows never move; ties keep the earlier row).
// cond receives the infinity norm of a times that of its inverse.  A pivot
// below 1.0e-40 leaves a and b as they were and returns singular_pivot.
// n = 1 is the single-precision reciprocal with cond = 1.
solve_status invert_normal(krsl_text_records::array2<float>& a, krsl_text_records::array1<float>& b, int n,
                           float& cond);

// The same, stopping the program on a singular pivot with the listing line
// " ==> Singular matrix!!, fix some parameters!", the console line
// " Singular matrix!!, fix some parameters!" and stop_cond(" Singular Matrix!! ", 1).
void dp_inv(krsl_text_records::array2<float>& a, krsl_text_records::array1<float>& b, int n, float& cond);

// Damping of oscillating shifts: for m = 1..n, with s = shift(m) and
// q = previous(m), the shift stands and becomes the previous shift when s
// and q have the same sign (zero counts as positive) or abs(s) < 0.75
// abs(q); otherwise it is halved and the previous shift stays.  In the
// first cycle there is no previous shift: every shift stands and becomes
// the previous shift.
void damp_shifts(krsl_text_records::array1<float>& shift, krsl_text_records::array1<float>& previous, int n,
                 bool first_cycle);

// The shift test of convergence: the parameter m (1..n) with the largest
// abs(shift(m) / max(eps sqrt(abs(cov(m, m))), 1.0e-7)), strictly larger
// replacing, starting from 0 (so 0 when every ratio is 0), and its ratio.
struct shift_ratio_type {
    int parameter = 0;
    float ratio = 0.0f;
};
shift_ratio_type largest_shift_ratio(const krsl_text_records::array1<float>& shift,
                                     const krsl_text_records::array2<float>& cov, int n, float eps);

// ---- reflections contributing to each profile point ----------------------------------------

// Sorts the reflections of pattern n by position (more than one phase),
// finds the range of points every reflection reaches and stores in kr the
// first and last reflection of every point (quelmark_params::pack_kr;
// excluded points kr_excluded()), lists the ordered reflections and the
// profile when asked, and stops the run on an overlap beyond maxoverl, no
// reflection at any point, or asymmetry and preferred-orientation settings
// that cannot work.
void assignk(int n, int npoints);

// Whether a reflection of phase iph in an active pattern of the run is a
// satellite of q-coefficient set r; phase_reflections is set when the phase
// has any reflection there.
bool set_has_satellites(int iph, int r, bool& phase_reflections);

// The range of points k_lo..k_hi (k_hi < k_lo: none) that the abscissa
// interval [lo, hi] covers in pattern n: by the step count with constant
// step, by bisection in txv otherwise; clamped to 1..npts as the assignment
// and the excluded regions need it.
void point_range(int n, float lo, float hi, int& k_lo, int& k_hi);

namespace detail {
// One record of the listing (unit 7), when it is open.
void listing_line(std::string_view text);

// The first k < size at which a[k] (where b is given, a[k] + b[k], a
// float addition) is not a finite number, else size.
std::size_t first_non_finite(const float* a, const float* b, std::size_t size);

// A run of the derivatives of a reflection that its points distribute: the
// parameters k, k + 1, ..., k + count - 1 (in 1..maxs) of one class of
// factor (qm_profil::factor_class), whose stored derivatives are
// values[first .. first + count - 1] of the reflection.
struct derivative_run {
    int k, count, first;
    std::uint8_t cls;
};

// What the points of a reflection read, made once per cycle by calcul in the
// reflection's slot mod(ir, maxoverl) + 1: whether it contributes, its
// phase, scale, intensity factor, F^2 and correction, its profile function, special
// block, widths (hr the right half of profile 11), position without (tb) and
// with (t0) the zero and displacement shifts, the shape constants of its
// profile (mixing eta1, eta2; S/L and D/L; the split weights and distance),
// the asymmetry flag, the points k_lo..k_hi within its cut-off, and its own
// non-zero derivatives with their classes, in runs of consecutive
// parameters of one class.
struct reflection_terms {
    bool active = false; // computed this cycle, contributing (jcontr), within range (corr not 0)
    int iph = 0, npr = 0, ispec = 0;
    float scale = 0.0f, r3 = 0.0f, f2 = 0.0f, corr = 0.0f; // par(1), refs column 3, ff, corr
    int k_lo = 1, k_hi = 0;
    float hw = 0.0f, hr = 0.0f, tb = 0.0f, t0 = 0.0f, eta1 = 0.0f, eta2 = 0.0f;
    float s_l = 0.0f, d_l = 0.0f, ci = 0.0f, cd = 0.0f, dd = 0.0f;
    bool use_asym = false;
    // Time of flight: the x unit of the pattern (0 2theta, 1 time of flight,
    // 2 energy), the rise and decay rates, the Gaussian variance and the
    // Lorentzian FWHM, the d-spacing, kappa and the bank's 2 sin(theta) of the
    // Ikeda-Carpenter shape, the strain width and xi, and the parts of the
    // crossover derivatives of profile 10 (minus the position, alpha, beta
    // by Xcross and by Wcross); the parts of the derivatives by 1/d^2 (the
    // cell and the vectors: minus the position, sigma^2, gamma, alpha,
    // beta, the storage term through kappa, and the logarithm of the
    // intensity) and by the bank's 2 sin(theta) (the logarithm of the
    // intensity, alpha, the storage term).
    int unit = 0;
    float alpha = 0.0f, beta = 0.0f, sigma2 = 0.0f, gamma = 0.0f, dsp = 0.0f, kappa = 0.0f, bank = 0.0f;
    float hss = 0.0f, xi = 0.0f;
    float xc_p = 0.0f, xc_a = 0.0f, xc_b = 0.0f, wc_p = 0.0f, wc_a = 0.0f, wc_b = 0.0f;
    float q_p = 0.0f, q_v = 0.0f, q_l = 0.0f, q_a = 0.0f, q_b = 0.0f, q_k = 0.0f, q_i = 0.0f;
    float s_i = 0.0f, s_a = 0.0f, s_k = 0.0f;
    std::vector<derivative_run> runs;
    std::vector<float> values;
};
// The slots, 1..maxoverl (grown by calcul).
inline std::vector<reflection_terms> terms;

// What the per-reflection calculations of every x unit share (built with
// the constant-wavelength one): the slot of a reflection and its terms
// (grown to maxoverl slots), a derivative entry at the parameter number of
// phase slot j or pattern slot j (when refined), the listing record of a
// negative width, F^2 from the kernel of the phase kind (the kinds whose
// kernels this build lacks stop the run), the phase slot of derivative j of
// the hkl-dependent shift, and, after the entries are in deriv, the terms
// the points read (summation_terms: position, shape constants and window by
// the x unit) and the runs of non-zero derivatives with their classes.
int slot_of(int ir);
// The slot of a reflection's terms (made on demand by a single thread).
reflection_terms& slot_terms(int irc);
// Every slot of reflections 1 .. reflections made (before the members of
// the team compute or read any of them).
void make_slots(int reflections);
void add_phase(int iph, int j, int n, float v);
void add_pattern(int j, int n, float v);
void negative_width_record(const char* what, float position, int iph, const char* fix);
// A negative-width record kept for later (its text fixed, its values), and
// where the calling thread keeps them: nullptr writes them at once.  The
// members of the team that compute a block's reflections at once keep them
// by reflection, written afterwards in the reflections' order.
struct width_record {
    const char* what;
    float position;
    int iph;
    const char* fix;
};
inline thread_local std::vector<width_record>* width_records = nullptr;
float squared_structure_factor(int ir, int n, int iph, int offset, const krsl_math_3d::vec3_sp& h, float s2);
int shift_slot(int model, const krsl_math_3d::vec3_sp& h, int j);
// The position entries of the vectors a reflection takes (hm, its
// scattering vector h, al the reciprocal metric, upper triangle): c times
// the derivative of 1/d^2 by each component of each vector, m (2A h1 + F h2
// + E h3) and its two companions for term m k_v, at the parameter number of
// the component (lvk) times the multiplier of its code (avk) for a
// modulation vector of a superspace phase, the sign of its code for a
// propagation vector.
void add_vector_entries(int iph, const reflections_mod::harmonics_type& hm, const krsl_math_3d::vec3_sp& h,
                        const krsl_math_3d::mat3_sp& al, float c);
void summation_terms(int ir, int n, int iph, int npr);
// The Lorentzian fraction eta of the pseudo-Voigt of a reflection of phase
// iph in pattern n at tb (2theta, or the energy) with width hw: the
// profiles whose fraction comes from the phase's Shape1 (slot 17) and its
// companions (4, 5, 6, 11 and 12 in 2theta and the other units of points,
// 5 in energy); 0 for another profile and in time of flight (the fraction
// of profile 7 comes from the widths).
float pseudo_voigt_mixing(int n, int iph, int npr, int unit, float tb, float hw);
void derivative_entries(int n, int iph, int npr, int irc);
} // namespace detail

// ---- one profile point ---------------------------------------------------------------------------

// What one point adds to the normal equations: weight w and residual r, when
// it adds anything (a refined job with a positive variance).  A plain record
// (point_result{} is nothing added), so that the results of a block may be
// kept in storage that the members write first.
struct point_result {
    bool adds;
    float w, r;
};

// Point i of pattern n at abscissa x over reflections first..last (each
// computed by calcul this cycle): sets yc(i, n) (and var(i, n) for Iwg 1),
// writes the derivatives of the point into deriv[0..maxs) (nullptr: no
// derivatives), and returns its weight and residual.  It writes no other
// global of the engine but the per-thread ones (prfx, etm1, etm2 and the
// Pearson VII constants), so points may be computed by several threads at
// once.  summat is this with first, last = iord1(n), iord2(n), deriv =
// quelmark_params::deriv and add_to_normal_equations.
// background: false when no background slot of the pattern is refined
// (qm_profil::refined_background, asked once a cycle by the point loop).
point_result summation_point(int i, int n, float x, int first, int last, float* deriv, bool background = true);

namespace detail {
// The count points point[0..count) of a block (ascending, with their
// reflection ranges first..last as summation_point takes them), computed
// reflection after reflection in chunks: the same values, rows and results
// as summation_point gives each point alone.  rows: a row of maxs
// derivatives a point (nullptr: no derivatives); results[c] of point[c].
// model: the background of the pattern made before the loop (nullptr: read
// at each point), which gives the same derivatives.
void summation_chunk(int n, const int* point, const int* first, const int* last, int count, float* rows,
                     point_result* results, bool background,
                     const qm_profil::point_background_type* model = nullptr);
} // namespace detail

// The attributes of a kernel of the point loop made for processors with
// AVX2 and without, the variant chosen when the program is loaded (the
// same operations in the same order, without fused multiply-adds: the same
// values on both).  Under ThreadSanitizer that choice would run before the
// sanitizer's own start-up (the program stops at once), so such a build
// makes the plain variant alone.
#if defined(__SANITIZE_THREAD__)
#define QM_POINT_KERNEL_VARIANTS optimize("tree-vectorize", "no-trapping-math")
#else
#define QM_POINT_KERNEL_VARIANTS optimize("tree-vectorize", "no-trapping-math"), target_clones("avx2", "default")
#endif

// ---- threads -----------------------------------------------------------------------------------

// The number of threads of the point loop: a positive value set by the
// command line (-threads=N), else the environment variable QUELMARK_THREADS,
// else the processors available to the process.  Every listing, summary and
// file is the same whatever the number.
inline int requested_threads = 0;
int thread_count();
// The number of threads of the short jobs a search repeats at every
// evaluation (for_each_index_in_place): the number asked for (-threads=N or
// QUELMARK_THREADS), else one.  Tens of thousands of jobs of some tens of
// microseconds each gain on processors of their own but lose many times
// over on processors that other work shares (a member held back stalls
// every job), so a search takes the team only when the user asks for it.
int asked_thread_count();
// The number of threads that a text gives: a decimal number from 1 to
// max_threads ("8"), or 0 for any other text (empty, not a number, a number
// out of that range, a number followed by anything).  The command line
// and the main program's check of QUELMARK_THREADS read their values by it.
inline constexpr int max_threads = 1024;
int thread_number(std::string_view text);

// Makes the thread team of the point loop now (thread_count members, when
// more than one), rather than at its first job: its members are started,
// by a thread of their own that the next use of a team waits for, and
// asleep, while the caller reads the run's files, so that the system's
// making of each thread is off the caller's path.  Where the system
// refuses the threads, that use says so and runs on its caller.
void start_thread_team();

// Runs body(j) for every j of 0 .. count - 1 on the thread team of the point
// loop (thread_count members; the caller is one of them), j handed out a
// few at a time as the members come, from the last down (items whose work
// grows with j, as the windows of the reflections of a pattern do, end
// nearly together): for work whose items are independent,
// each writing only its own results, so that what the caller sums from
// them afterwards, in the order of j, is the same whatever the number of
// threads.  Few items, and a call from inside a job of the team (whose
// members are busy), run on the caller alone.
void for_each_index(int count, const std::function<void(int)>& body);

// Runs body(j) for every j of 0 .. count - 1 on the thread team as
// for_each_index does, each member taking the same items at every call:
// for short jobs called over and over on the same data, which then stays
// in the caches of the member that works on it rather than moving from one
// to another.  Member t of a team of m takes the t-th block of consecutive
// items (items of equal work, whose results lie side by side: no two
// members write the same cache line but at the ends of their blocks), or
// with `interleaved` the items t, t + m, t + 2m, ... (items whose work grows
// with j, each writing a part of its own, shared out evenly).  Where the
// caller takes the jobs alone (processors shared with other work: see
// for_each_member_in_place), it takes every item.
void for_each_index_in_place(int count, const std::function<void(int)>& body, bool interleaved = false);

// Runs job(t, size) once on every member t (0 .. size - 1) of the team that
// for_each_index_in_place takes for `count` items (the caller is member 0),
// or job(0, 1) on the caller where those items would run on it alone: for
// a job that cuts its items itself (by their work, known to the caller),
// each member taking the same part at every call.
//
// On processors that other work shares, the jobs run on the caller alone
// for a while when they run faster so: a member that the system has taken
// off its processor for another process holds the whole job, so that a
// Monte Carlo search on four threads of four processors each running
// another busy process took 2.4 times its one-thread time.  The caller
// times each job on the team and its own waits for the members in it (at
// the job's barriers and its end), over windows of crowding.window jobs.
// A window is judged at its end, or as soon as its waits pass
// crowding.early_waited_seconds (a member held for a time slice costs
// milliseconds a job); the first is not judged (it wakes the members and
// may wait for the team's making).  When the caller waited more than
// crowding.waited_share of the window's time, the next window runs on the
// caller alone (job(0, 1): the results are the same on any number of
// members) as a trial.  When a job of the trial took less than
// crowding.alone_gain of one on the team, the jobs after it run alone,
// crowding.alone_jobs of them and twice as many after each trial won again
// (at most crowding.most_alone_jobs), before the team is tried again;
// otherwise the team keeps the jobs, and its waits are not judged again
// for crowding.team_jobs jobs, twice as many after each trial lost again
// (at most crowding.most_team_jobs).  On processors of its own, a team's
// caller waits a small share of a job, and no trial is run.
namespace detail {
struct crowding_settings {
    int window = 32;
    double early_waited_seconds = 2.0e-3;
    double waited_share = 0.5;
    double alone_gain = 0.9;
    long alone_jobs = 2048;
    long most_alone_jobs = 65536;
    long team_jobs = 4096;
    long most_team_jobs = 1L << 20;
};
inline crowding_settings crowding;
// The choice between the team and the caller alone, from the times of the
// jobs that ran (each thread that calls for_each_member_in_place keeps its
// own record).
class crowding_record {
public:
    // Whether the next job runs on the caller alone (a trial or a stretch).
    bool alone_next() const { return mode_ != mode::team; }
    // A job that ran on the team: its time and the caller's waits in it.
    void team_job(double seconds, double waited_seconds, const crowding_settings& set);
    // A job that ran on the caller alone: its time.
    void alone_job(double seconds, const crowding_settings& set);
    long jobs_run_alone() const { return alone_total_; } // in stretches, all told
    long trials() const { return trials_; }
private:
    enum class mode { team, alone_trial, alone };
    mode mode_ = mode::team;
    int jobs_ = 0;                // jobs of the current window or trial
    int team_jobs_ = 0;           // the jobs of the window that called for the trial
    double team_seconds_ = 0.0;   // the window's jobs on the team: their time,
    double waited_seconds_ = 0.0; // and the caller's waits in them
    double alone_seconds_ = 0.0;  // the trial's jobs: their time
    long left_ = 0;               // jobs left of the stretch alone, or before the waits are looked at again
    long alone_next_ = 0;         // the next stretch alone (0: the first)
    long team_next_ = 0;          // the next stretch on the team without a trial (0: the first)
    long alone_total_ = 0;
    long trials_ = 0;
    bool begun_ = false;          // the first window passed
};
// The record of the calling thread, and its reset to that of a thread
// that has run no job (for the tests).
const crowding_record& crowding_of_this_thread();
void reset_crowding_of_this_thread();
} // namespace detail
void for_each_member_in_place(int count, const std::function<void(int, int)>& job);
// The members that for_each_member_in_place(count, ...) runs its job on
// (1 where it runs on the caller alone); made at its first use.
int members_in_place(int count);
// Inside a job of for_each_member_in_place: returns once every member of
// the team has called it (what each wrote before is then seen by all); on
// a job run by the caller alone (one member, few items, or a call from
// inside a job of the team), at once.
void wait_for_members();
// wait_for_members in two halves, for work that a member may do while the
// others come: arrive_at_members counts the calling member in (what it
// wrote before is seen by the others once they have waited), and
// wait_for_members_after(its result) returns once every member has; in
// between, members_arrived(its result) tells whether every member has
// (at once on a job run by the caller alone, which waits for nobody).
int arrive_at_members();
bool members_arrived(int arrival);
void wait_for_members_after(int arrival);

// The results of a member's part of a job of
// for_each_member_handing_results, handed to the caller: up to 14 values
// and the number of the job they belong to (a number no other job of the
// process has, so that results left by a job of another team never pass
// for this one's), on one cache line, so that
// the caller takes both with one transfer of the line.  (The count of
// ended parts that for_each_member_in_place waits for is a line of its
// own, that every member adds to in turn, and the caller then fetches
// each member's results from a line of their own: on eight threads of a
// search, a transfer and more after the last member's last work.)
struct alignas(64) member_results {
    static constexpr int values = 14;
    std::array<float, values> value{};
    std::atomic<std::uint64_t> job{0};
};
static_assert(sizeof(member_results) == 64, "a member's results fill one cache line");
// Inside a job: the calling member hands over its results, whose values it
// has written (a release of everything it wrote before).  The last thing
// its part does with what the caller may change once the job is over.
void hand_results(member_results& r);
namespace detail {
// (take_member_results) The first member m of from .. size - 1 whose
// results r[m] of the current job are not handed yet (size where all are);
// the lines of all of them read at once, so that the members that hand
// theirs together cost one transfer, not one after the other.
int results_handed_up_to(const member_results* r, int from, int size);
// One pause of the caller's wait for the members' results (pauses: those
// of the wait so far).  Past the team's spin of a wait, it returns only
// once every member has ended its part, asleep meanwhile (the run ends
// there on a stop of a member, which never hands its results); a pause
// after that (a member that ended its part without handing its results)
// stops the run saying so.
void pause_for_results(long& pauses);
} // namespace detail
// Inside a job, on its caller (member 0): take(m) for every other member m
// of the job's `size`, in the order 1 .. size - 1, each once r[m] holds m's
// results of this job (a job run by the caller alone, size 1, takes none).
// The first time it finds a member's results not yet handed, it calls
// while_waiting() once, before it waits: work of the caller's own that
// the members do not touch (time the caller would spend waiting).
template <class Take, class Work>
void take_member_results(const member_results* r, int size, Take&& take, Work&& while_waiting) {
    long pauses = 0;
    bool worked = false;
    for (int next = 1; next < size;) {
        const int ready = detail::results_handed_up_to(r, next, size);
        for (; next < ready; ++next) take(next);
        if (next >= size) break;
        if (!worked) {
            worked = true;
            while_waiting();
            continue;
        }
        detail::pause_for_results(pauses);
    }
}
template <class Take>
void take_member_results(const member_results* r, int size, Take&& take) {
    take_member_results(r, size, take, [] {});
}
// As for_each_member_in_place, for a job whose caller's part ends by
// taking every other member's results (take_member_results), each member's
// part by handing its own (hand_results): the call returns with the
// caller's part, without waiting for the members' count of ended parts
// (which they still add to, after their results).  A member must not read
// or write after it has handed its results anything that the caller may
// change or free once the call returns: the job's function object and
// what it captures among them (a job made for the call is destroyed as the
// member may still be returning from it; the search's evaluation is made
// once).
void for_each_member_handing_results(int count, const std::function<void(int, int)>& job);

namespace detail {
// The most pieces for_each_piece hands to one run of for_each_index (more
// in consecutive runs): the largest int (smaller in tests of the parts).
inline int most_pieces_a_run = std::numeric_limits<int>::max();
} // namespace detail

// Runs body(lo, hi) on the thread team for the consecutive pieces of
// `piece` items that cover first .. last (the last piece may be shorter),
// as for_each_index runs its items: for points of a pattern whose values
// depend on the point alone.
template <class Body>
void for_each_piece(int first, int last, int piece, const Body& body) {
    // (In 64 bits: a range or a piece's end near the largest int; more
    // pieces than the largest int in consecutive parts.)
    const long long count = static_cast<long long>(last) - first + 1;
    if (count < 1 || piece < 1) return;
    const long long most = std::max(detail::most_pieces_a_run, 1);
    for (long long p0 = 0, pieces = (count + piece - 1) / piece; p0 < pieces; p0 += most)
        for_each_index(static_cast<int>(std::min(most, pieces - p0)), [&](int c) {
            const long long lo = first + (p0 + c) * piece;
            body(static_cast<int>(lo), static_cast<int>(std::min<long long>(last, lo + piece - 1)));
        });
}

// Runs body(lo, hi) for the consecutive pieces of `piece` items that cover
// first .. last, as for_each_piece does but from the first piece on, and
// take(lo, hi) for every piece on the thread that ran its body, once its
// turn comes: the takes run in the pieces' order one at a time, the take of
// a piece once the take of the piece before has returned, and each sees
// what the one before wrote.  The sums that take makes in the order of the
// items so run beside the work of the members, and what a body leaves for
// its take stays on its thread, in a buffer of one piece that each thread
// makes for itself: a thread_local declared in a function (a lambda's body
// will do) that body and take call, so that each thread passes its
// declaration (one declared in the caller's own frame only the caller makes).
// A member holds one piece at a time.  One thread: body then take, piece
// after piece.
void for_each_piece_in_order(int first, int last, int piece, const std::function<void(int, int)>& body,
                             const std::function<void(int, int)>& take);

// Work storage of elements the members of the team write before anything
// reads them (the points of a block, the rows of the last runs of a
// block): not cleared, so that its pages are first touched by the members,
// side by side, rather than zero-filled by the caller; it keeps its memory
// for the next call.
template <class T>
using team_buffer = krsl_text_records::uncleared_buffer<T>;

// The profile points of a pattern add to the normal equations by runs of
// sum_run consecutive points (points 1..sum_run, sum_run + 1..2 sum_run,
// ...): the sums of a run start from zero and take its points in their
// order, and the runs are added to the normal equations in their order.
// The order of every sum is so fixed by the pattern alone, whatever the
// number of threads.
constexpr int sum_run = 512;

namespace detail {
// The most points of a block of the point loop (smaller in the tests, to
// cut a pattern into many blocks).
inline int block_points = 131072;

// The runs of a pass that members complete in any order, joined in their
// order: run r waits in slot r mod slots, and a member that completes it
// stores r + 1 in done[slot] (a release store) and calls join_complete_runs.
// Whichever member holds `joining` then adds each run whose turn has come
// (add(slot), one at a time, in the runs' order), clears its slot, counts
// `joined` on (fetch_add, notified) and goes on to the next; a member that
// finds another holding it leaves its run to that one, which looks again
// after it lets go.  Every run whose earlier runs are complete has so been
// added when the last caller returns; `joining` is 0 between calls.
void join_complete_runs(std::atomic<int>* done, int slots, std::atomic<int>& joined, std::atomic<int>& joining,
                        const std::function<void(int)>& add);
} // namespace detail

} // namespace qm_iterate_calc_cw
