// quelmark_params, run-wide values: the fixed maxima of the global data
// model, the four run-time sizes of the dimension file, the memory count, and
// the run-wide scalars, flags and small tables.
//
// Written by: the dimension-file reader (the four sizes, the installation
// folder), the allocation of the run-time arrays (memory count, allocation
// flag), the main program (operating-system code) and sequential mode
// (processed count), the control-file reader (title, pattern count, job,
// cycle and output options, annealing and Monte Carlo settings, numerical
// peak shapes, form-factor terms), the start values of every run, the
// least-squares engine (cycle number, global chi2, condition estimate) and
// the global optimisation (solutions and their R-factors).
// Read by: every subsystem of the refinement program.
//
// Conventions of every header of the model: element types follow the
// model's declared kinds (int is a 32-bit integer, float a single and double
// a double precision real, log32 a logical element of an array, fstring<n> a
// text of n characters); arrays keep their declared index ranges (from 1
// unless given), store the first index fastest, live on the heap and are
// checked on every access.  An array with an extent NPATT, NPHT or NATS always
// has that full extent; only the first n_patt patterns, nphase phases and the
// atoms of those phases are in use.  Before the first run every variable is
// zero, false or blank unless its declaration says otherwise; the start
// values of each run are set by quelmark_init::init_val, which says which
// variables are reset and which carry over from run to run.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_Run_Variables.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"

namespace quelmark_params {

using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using krsl_text_records::array4;
using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;
using krsl_text_records::named_fixed_array1;
using krsl_text_records::named_fixed_array2;
using krsl_text_records::fstring;

// A logical element of the model's arrays: four bytes like the other
// elements (std::vector<bool> would pack bits and give no references).
class log32 {
public:
    constexpr log32() = default;
    constexpr log32(bool b) : v_(b ? 1 : 0) {} // NOLINT: converts like a logical assignment
    constexpr operator bool() const { return v_ != 0; } // NOLINT
    friend constexpr bool operator==(log32 a, log32 b) { return bool(a) == bool(b); }

private:
    std::int32_t v_ = 0;
};

} // namespace quelmark_params

// False is four zero bytes, and four zero bytes are false: arrays of logicals
// (the special-reflection flags of every reflection slot) are made in fresh
// zero pages, like those of numbers.
template <>
inline constexpr bool krsl_text_records::zero_bytes_default<quelmark_params::log32> = true;

namespace quelmark_params {

// ---- fixed maxima (compile-time constants) -------------------------------------

inline constexpr int NPATT = 80;    // patterns of one run
inline constexpr int NATS = 830;    // atoms of all phases together
inline constexpr int MPAR = 1800;   // phase-pattern (non-atomic) parameter slots per phase and pattern
inline constexpr int IEXCL = 30;    // excluded regions per pattern
inline constexpr int IBACP = 377;   // background points for interpolation per pattern
inline constexpr int NPHT = 16;     // phases
inline constexpr int NMAGM = 8;     // sets of rotation matrices of a magnetic structure
inline constexpr int NBASIS = 12;   // basis functions associated to one atom
inline constexpr int NIREPS = 9;    // irreducible representations combined
inline constexpr int N_EQ = 384;    // user-supplied symmetry operators or propagation vectors per phase
inline constexpr int NGL = 400;     // global parameters per pattern
inline constexpr int N_LINC = 50;   // global linear restraints
inline constexpr int NAT_P = 80;    // parameters per atom
inline constexpr int NCONST = 3500; // soft restraints per phase, per kind
inline constexpr int N_SPE = 30;    // chemical species (extra scattering factors) per pattern
inline constexpr int N_FORM = 60;   // values of one tabulated scattering factor
inline constexpr int NPR = 150;     // points of a numerical profile
inline constexpr int INPR = 25;     // different numerical peak shapes
inline constexpr int NPRC = 150;    // terms of the table for correcting intensities
inline constexpr int NSOL = 10;     // solutions kept by the Monte Carlo search
inline constexpr int N_CMD_LINES = 20;    // lines of the COMMANDS block of a phase
inline constexpr int N_TEXT_LINES = 7680; // text lines kept per phase
inline constexpr int N_TERMS = 50;        // spherical-harmonic form-factor terms, multipole density terms
inline constexpr int N_LIN_COEF = 10;     // coefficients of one linear restraint
inline constexpr int N_FIT_POINTS = 60;   // points of the form-factor fit work arrays
inline constexpr int N_HKL_COND = 10;     // user shift conditions and user size conditions of a phase
inline constexpr int N_SASH_TERMS = 12;   // terms of one spherical-harmonic set of a SASH atom

// ---- run-time sizes (dimension file) and the memory count ------------------------

// Standard values, taken when the dimension file does not give a value.
inline constexpr int STD_MAXPOINT = 80000;
inline constexpr int STD_MAXREFLX = 25000;
inline constexpr int STD_MAXPARAM = 500;
inline constexpr int STD_MAXOVERL = 9000;
// The largest values the dimension file may give (a larger value is refused
// where it is read, with a message naming the file, the line and the limit).
inline constexpr int LIMIT_MAXPOINT = 1000000;
inline constexpr int LIMIT_MAXREFLX = 500000;
inline constexpr int LIMIT_MAXPARAM = 10000;
inline constexpr int LIMIT_MAXOVERL = 50000;

inline int maxpoint = 0; // profile points per pattern (MaxPOINT)
inline int maxreflx = 0; // reflections per pattern (MaxREFLX)
inline int maxparam = 0; // refined parameters (MaxPARAM)
inline int maxoverl = 0; // reflections overlapping one profile point (MaxOVERL)

// Bytes of array memory in use: the fixed-size arrays of the model, plus
// every run-time array while it is allocated.  Kept in 64 bits so that large
// runs do not wrap; never reset, so it carries over from run to run.
inline constexpr std::int64_t MEMO_FIXED = 103583508;
inline std::int64_t memo = MEMO_FIXED;
inline bool arrays_allocated = false; // the run-time arrays are allocated

// ---- run-wide scalars ----------------------------------------------------------------

inline int n_patt = 0;         // patterns of the run, 1 to NPATT
inline bool s_format = false;  // single-pattern layout of the control file
inline int processed = 0;      // control files processed in this process
inline fstring<150> title;     // title line of the control file
inline fstring<3> def_system = "WIN"; // operating-system code ("LIN" set by the main program)
inline fstring<256> quelmark_dir;     // installation folder with its separator
inline int nphase = 0;         // phases, at most NPHT
inline int icryg = 0;          // kind of run (Cry): 0 profile, 1/-1 integrated, 2 Monte Carlo, 3 annealing, 4 simulation
inline int icry = 0;           // 1 when a pattern holds integrated intensities or the run simulates a single crystal
inline bool automatic = false; // automatic refinement codes (Aut)
inline bool optimize = false;  // optimisations (Opt)
inline int idum = 0;           // divergence handling (Dum)
inline int iasg = 0;           // re-assign contributing reflections every cycle (Ias)
inline int nrell = 0;          // parameters with limits
inline int maxs = 0;           // refined parameters of the run
inline int mcycle = 0;         // cycles (NCY)
inline float eps = 0.0f;       // convergence limit on shift / sigma (Eps)
inline int irit = 0;           // convergence test: 0 on chi2, otherwise on the shifts
inline int icycle_c = 0;       // current cycle
inline int mat = 0;            // normal and correlation matrix output (Mat)
inline int nxt = 0;            // control-file rewrite (Pcr): 0 none, 1 in place, other a new file
inline int jcil = 0;           // parameter-listing file (Rpa)
inline int jsy = 0;            // symmetry-operator file (Sym)
inline int ishor = 0;          // short output (Sho)
inline int nlinc = 0;          // global linear restraints, at most N_LINC
inline int n_pat_plot = 0;     // pattern to plot
inline bool code_splitted = false;     // codes split per pattern, to be restored before writing the control file
inline bool generate_new_irf = false;  // a new resolution file is to be written
inline bool laue_allocated = false;    // the Laue arrays are allocated
inline bool symmetry_modes = false;    // symmetry modes are used
inline bool occupational_modes = false; // occupational modes are used
inline bool domains = false;           // a phase has domains
inline bool slcons = false;            // soft distance or angle restraints are present
inline bool weight_sim = false;        // weighting of the annealing and Monte Carlo cost
inline int nupr = 0;                   // numerical peak shapes read, at most INPR
inline float t_chi2 = 0.0f;            // global chi2 of the current cycle
inline float t_chi2_ini = 0.0f;        // global chi2 at the start
// The start value of t_chi2_ini that a control file without the chi-square
// comment of an earlier run leaves: the first cycle's chi2 then stands for it.
inline constexpr float chi2_not_given = 1.0e8f;
// Set by the refinement cycles: the run ended on its cycle limit, so that
// the shifts of its last cycle are in the values but no calculation has been
// made with them (a converged run zeroes its last shifts); and the isotropic
// temperature factor of each atom at the last calculation, to tell the
// values those shifts took out of their range.
inline bool last_shifts_untested = false;
inline std::vector<float> biso_calculated;
inline float t_s2 = 0.0f;              // sum over patterns of w_pat times es2
inline float cond = 0.0f;              // condition estimate of the last normal matrix
inline float sum_lin_res = 0.0f;       // sum of the residuals of the linear restraints
inline int nconfg = 0;                 // Monte Carlo configurations
inline int nsolu = 0;                  // solutions kept, at most NSOL
inline int nscalef = 0;                // treatment of the scale factor (Monte Carlo, annealing)
inline int nalgor = 0;                 // annealing algorithm
inline int iswap = 0;                  // annealing swap moves
inline int nselr = 0;                  // reflections used by the annealing cost
// Num_Ref as the control file gave it, once the run has lowered nselr to
// the reflections there are (from 0, all, or from more than there are); -1
// while nselr is as given.  The rewritten control file gives it, so that a
// file that asks for all reflections keeps asking for all.
inline int nselr_given = -1;
// nselr lowered to the n reflections there are where it is 0 (all) or more
// than n, the value given kept.
inline void nselr_within(int n) {
    if (nselr != 0 && nselr <= n) return;
    if (nselr_given < 0) nselr_given = nselr;
    nselr = n;
}
// nselr for the search of a phase of n observed reflections: from the
// selection the search began with (Num_Ref as read, or the count of a
// special-profile file), lowered as nselr_within lowers it, so that the
// count of one phase does not carry to the phases after it.
inline void nselr_for_phase(int start, int n) {
    nselr = start;
    nselr_within(n);
}
inline int num_temps = 0;              // annealing temperatures
inline int num_therm = 0;              // thermalisation cycles per temperature
inline int initconfig = 0;             // annealing start: 0 random, 1 control-file values
inline float t_ini = 0.0f;             // annealing initial temperature
inline float anneal = 0.0f;            // annealing temperature reduction factor
inline float acceptc = 0.0f;           // annealing acceptance parameter
inline int mcompl = 0;                 // variables varied by real and imaginary parts
inline int np8 = 0;                    // points of the numerical peak shapes, at most NPR
inline int n_spher = 0;                // spherical-harmonic sets (SASH atoms) in use, at most N_TERMS
inline int n_mul = 0;                  // multipole density terms in use
inline int nkfo = 0;                   // points of the current form-factor fit

// ---- run-wide small tables ------------------------------------------------------------

// The spherical-harmonic set of a SASH atom: its kind ("ylmp" or "klj"),
// the number of terms, the indices of each term (l, m, p for "ylmp"; l, j in
// the first two places for "klj"; unused places 0) and the orientation
// matrix of its local frame.
struct sa_ylmp_type {
    fstring<4> kind;
    int nterms = 0;
    named_fixed_array2<int, 3, N_SASH_TERMS, "terms"> terms;
    named_fixed_array2<float, 3, 3, "frame"> frame;
};
// The density description of an atom with a multipolar or orbital form
// factor: ind, non-zero when the local frame is given by atoms; text, the
// line naming those atoms; ival, the exponents or radial models; rval, the
// angle (1) and the axis (2 .. 4) of the rotation to the local frame (kept
// by the start values).  The multipole reader fills them.  coef holds the
// rotation matrix to the local frame, column by column, which the run
// set-up computes from the atoms or from the angle and axis.
struct den_nlm_type {
    int ind = 0;
    fstring<80> text;
    named_fixed_array1<int, 1, 6, "ival"> ival;
    named_fixed_array1<float, 1, 4, "rval"> rval;
    named_fixed_array1<float, 1, 9, "coef"> coef;
};

extern constinit array1<float> relax; // relaxation of atom, anisotropic, profile, global shifts
extern constinit array1<int> seed_sa; // seeds for annealing and Monte Carlo
extern constinit array1<float> r_f2;  // R-factors of the kept solutions
// The coefficients that a simulated-annealing run may switch between real
// and imaginary (mcompl of them): integers, the numbers 1 .. NBASIS of the
// basis-function coefficients of the first phase (the first index of
// icompl), read from the control file as numbers; the run set-up lists
// these numbers.
extern constinit array1<int> var_compl;
extern constinit array1<float> x_8;    // abscissae of the numerical peak shapes
extern constinit array2<float> p_8;    // first value per point and peak shape
extern constinit array2<float> pp_8;   // second value per point and peak shape
extern constinit array1<float> anpr;   // one value per numerical peak shape
extern constinit array1<sa_ylmp_type> sa_ylmp;
extern constinit array1<den_nlm_type> den_nlm;
extern constinit array1<float> f;      // form-factor fit values
extern constinit array1<float> sinlam; // their (sin(theta)/lambda)^2 abscissae
extern constinit array1<int> mformf;   // magnetic form-factor entry per magnetic species

// ---- procedures on run-wide values --------------------------------------------------

// The text with every tab (up to its last non-blank character) turned into a
// blank and then left-adjusted; same length.
std::string adjl_tab(std::string_view text);

} // namespace quelmark_params
