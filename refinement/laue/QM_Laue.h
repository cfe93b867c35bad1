// qm_laue: the refinement of white-beam (Laue) single-crystal intensities.
//
// A Laue pattern (x unit ixunit = 10) holds raw intensities of single-crystal
// reflections each measured at its own wavelength.  The measurements of a
// pattern come in sets, one intensity file per set.  The model of one measured
// reflection is
//   Ical = S corr F2,
// F2 the squared structure factor of the symmetry-independent reflection the
// measurement is assigned to, S the scale of its set and corr the product of
// the Laue Lorentz factor 1/sin^2(theta) = 4 (d/lambda)^2, the extinction
// factor, the incident flux phi(lambda) and the detector efficiency
// eps(lambda, beta).
//
// The data half of the module (this header's data and the files
// QM_Laue_Read.cpp, QM_Laue_Independent.cpp, QM_Laue_Corrections.cpp,
// QM_Laue_Spectrum.cpp, QM_Laue_Pcr.cpp):
// - the control-file block of a Uni = 10 pattern, read and written back
//   (read_laue_global_parameters, write_laue_block);
// - the set-up report of a Laue pattern with the reading of its
//   flux-versus-wavelength histogram file (laue_setup_report);
// - the reading of the intensity files into the measured-reflection records
//   of the pattern (read_laue_intensities);
// - the independent reflections of the Laue phases and the assignment of the
//   measurements to them, with the histogram of the measured wavelengths
//   (gen_independent_laue_reflect, assign_independent_nuclear_reflections);
// - the correction factor of one measurement with its relative derivatives
//   (correct_int_laue) and the incident spectrum and detector efficiency
//   (incident_spectrum_chebychev, efficiency_chebychev,
//   incident_spectrum_interpolate).
//
// Measured reflections occupy the pattern's reflection arrays from the top
// slot maxreflx downwards, in reading order; the generated lists of the
// phases use the slots from 1 upwards.  Their packed code is the project's
// reflection code (reflections/QM_Reflections.h, wavelength index 0), so
// one decoder serves every reader.
//
// Every array below is sized by the run that fills it and cleared at the
// start of every run (start_laue_run); an index past the size stops the run
// through the checked access of the arrays.
//
// Reads and writes the global data model (quelmark_params); single-threaded
// and not reentrant.
#pragma once

// The dynamic arrays are declared here and defined, with their extents, in QM_Laue_Variables.cpp.

#include <array>
#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "pcr/QM_Pcr_Write.h"

namespace qm_laue {

using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using quelmark_params::log32;
using krsl_math_3d::vec3_i;
using krsl_math_3d::vec3_sp;

// ---- limits ------------------------------------------------------------------------------------

inline constexpr int max_spectrum_points = 360;  // points of a tabulated spectrum (slots 41 .. 400)
inline constexpr int max_spectrum_cheb = 60;     // Chebyshev coefficients of the spectrum (slots 41 .. 100)
inline constexpr int max_efficiency_cheb = 12;   // Chebyshev coefficients of the efficiency (slots 1 .. 12)
inline constexpr int max_abs_cheb = 12;          // absorption Chebyshev coefficients per variable
inline constexpr int histogram_bins = 100;       // bins of the histogram of measured wavelengths
inline constexpr int max_line_length = 200;      // a data line of an intensity file
// The largest sin(theta)/lambda of the header (d = 0.1 angstrom, beyond any
// measured diffraction data): the independent reflections are generated up
// to it.
inline constexpr float max_sintl = 5.0f;

// ---- one data line of a Laue intensity file ---------------------------------------------------

// The fields of a data line, in the file's order; m only when the phase has
// propagation vectors, phase only for a multiphase pattern (1 otherwise).
// A phase described in superspace gives in place of m its d satellite
// indices m1 .. md (d its modulation vectors), the reflection h + m1 q1 +
// ... + md qd.
struct laue_line_type {
    int h = 0, k = 0, l = 0;
    int m = 0;           // propagation vector of a satellite (0: main reflection)
    int nsat = 0;        // superspace: the number d of satellite indices read
    std::array<int, 3> msat{}; // superspace: m1 .. md
    float f2 = 0.0f;     // observed intensity
    float sigma = 0.0f;  // its standard deviation
    float aux1 = 0.0f;   // kept in halfg
    float d = 0.0f;      // d-spacing (angstrom), kept in halfl
    float aux2 = 0.0f;   // kept in alfi
    float beta = 0.0f;   // angle (degrees) whose cosine divides the efficiency, kept in beti
    float lambda = 0.0f; // wavelength of the measurement (angstrom), refs(r, 5)
    float aux3 = 0.0f;   // kept in sl_i
    float aux4 = 0.0f;   // kept in dl_i
    int phase = 1;       // phase number of a multiphase pattern, code_ph
};

// The outcome of reading one data line.
enum class laue_line_status { data, comment, end_of_set, unreadable };

// Reads one text line of an intensity file of pattern p for phase f into
// rec (the layout from nvk(f), sup_spc(f) and multi_phase(p)).  A line whose first
// character is "!" or "#", or that is blank, is a comment; h = k = l = 0 with m = 0
// (every satellite index 0) ends the set; a line that does not give every field is
// unreadable.
laue_line_status parse_laue_line(std::string_view text, int p, int f, laue_line_type& rec);

// The packed code of a measured reflection of phase 1 .. 16 (the project's
// reflection code with wavelength index 0), and its indices back.
int laue_code(int phase, int h, int k, int l);
vec3_i laue_indices(int code);
int laue_phase(int code);
// Measured reflection r of pattern p is a satellite: it names a
// propagation vector, or it is an entry of the satellite list of a
// superspace phase with a satellite index.
bool laue_satellite(int r, int p);

// ---- module data -------------------------------------------------------------------------------

// The control-file line of the header of the Laue block of pattern p.
extern constinit array1<int> header_line;
// The Laue files of pattern p have been read in this run.
extern constinit array1<log32> read_lfiles;
// The number of symmetry-independent reflections generated for each phase.
extern constinit array1<int> n_ind_ref;
// The number of phases that contribute to at least one Laue pattern; in
// phase order they are the columns c = 1 .. l_nph of the l_ arrays and stf.
inline int l_nph = 0;
// The Laue column of each phase (0: the phase contributes to no Laue
// pattern); the one numbering of the columns, used by the assignment and
// the calculation alike.
extern constinit array1<int> l_column;
// The capacity of the l_ arrays in reflections (the library's estimate).
inline int l_nmax = 0;
// Independent reflection j of column c: indices (1:3, j, c), sin(theta)/lambda
// ascending in j, propagation-vector number (0 for every generated
// reflection) and whether a measured reflection is assigned to it.
extern constinit array3<int> l_hkl;
extern constinit array2<float> l_sintl;
extern constinit array2<int> l_ihkl;
extern constinit array2<log32> l_meas;
// Calculated F2 of independent reflection j of column c, (mx, l_nph) with mx
// the largest n_ind_ref; zeroed by the generation, filled every cycle.
extern constinit array2<float> stf;

// The number of measured reflections behind the per-measurement arrays: set
// by every assignment to nobs(1, pattern), then by every calculation to the
// number it used for its last phase.
inline int i_dim = 0;
// Per measurement k (the running number the calculation gives to the
// measurements it uses): wavelength, incident flux, detector efficiency,
// extinction and absorption factors (1 until computed; absorption is not
// modelled and stays 1) and the indices rounded to integers (1:3, k).
extern constinit array1<float> d_wave;
extern constinit array1<float> d_flux;
extern constinit array1<float> d_eff;
extern constinit array1<float> d_ext;
extern constinit array1<float> d_abs;
extern constinit array2<int> d_ihkl;

// The histogram of the measured wavelengths of the last assignment: bin
// edges W(1 .. 100) from lambda_min to lambda_max and the counts.
struct wavelength_histogram_type {
    krsl_text_records::fixed_array1<float, 1, histogram_bins> w{};
    krsl_text_records::fixed_array1<int, 1, histogram_bins> n{};
    float step = 0.0f;
};
inline wavelength_histogram_type wavelength_histogram;

// The counts of the last assignment call (the whole call, all phases).
inline int n_assigned = 0;
inline int n_unassigned = 0;

// ---- the run ------------------------------------------------------------------------------------

// Clears the module data at the start of a run: no pattern's files read,
// the independent reflections and per-measurement arrays released, so that
// each run reads its own files once and sizes its arrays by what it reads.
void start_laue_run();

// The Laue flux-versus-wavelength histogram name of pattern p (trimmed).
std::string histogram_file_name(int p);
void set_histogram_file_name(int p, std::string_view name);

// ---- control file -------------------------------------------------------------------------------

// The Laue or multiphase single-crystal block of pattern p (Uni = 10):
// header, intensity-file names, VARY/FIX lines, spectrum, absorption and
// efficiency records, then the VARY and FIX keywords eff_n, flux_n, abs_n,
// multiphase.  Failures in krsl_string_utilities::ierr_fmt and mess_findfmt.
void read_laue_global_parameters(int p);

// ---- set-up -------------------------------------------------------------------------------------

// The listing report of Laue pattern p (files, range, spectrum, absorption,
// efficiency), reading the histogram file of a spectrum of kind 2 into
// wave and bk.  A histogram file that cannot be used stops the run naming
// the file (and the line).
void laue_setup_report(int p);

// ---- intensity files ------------------------------------------------------------------------------

// Reads the intensity files of pattern p on its first call for the pattern
// in the run, storing the reflections of phase f; later calls (other phases
// of a multiphase pattern) store nothing and report zero observations.
void read_laue_intensities(int p, int f);

// ---- independent reflections --------------------------------------------------------------------

// The independent reflections of every phase contributing to a Laue
// pattern, then the assignment of every pattern's measurements.
void gen_independent_laue_reflect();
// Assigns the measured main reflections of pattern p to their independent
// reflections (kr), marks the measured ones, initialises the
// per-measurement arrays and writes the wavelength histogram file.
void assign_independent_nuclear_reflections(int p);
// The name of the wavelength histogram file of pattern p of this run:
// <code>_wavelength_histogram_<p>.dat (the code of the run, or "exp" when
// the run has none); written for Laue patterns only.
std::string wavelength_histogram_file(int p);

// ---- corrections ----------------------------------------------------------------------------------

// The Chebyshev variable of pattern p: terms u_k = T_k(x) - T_k(xn),
// k = 1 .. n, x and xn the wavelength and lambda_norm mapped from
// [lambda_min, lambda_max] onto [-1, 1].
void chebyshev_terms(int p, float lambda, int n, float* u);

// phi = exp(-(c_1 u_1 + ... + c_n u_n)); dphi(k) = -phi u_k when given.
void incident_spectrum_chebychev(int p, float lambda, int n, const float* c, float& phi, float* dphi = nullptr);
// S = e_1 u_1 + ... + e_n u_n; dS(k) = u_k when given.
void efficiency_chebychev(int p, float lambda, int n, const float* e, float& s, float* ds = nullptr);
// Linear interpolation in the tabulated spectrum (kind 3 or more): phi with
// the parameter numbers and weights of the two bracketing values (weight 0
// for a parameter number 0); outside the table phi = 1 and ok false.
void incident_spectrum_interpolate(int p, float lambda, float& phi, int& par1, float& wgt1, int& par2, float& wgt2,
                                   bool& ok);

// The incident flux at lambda by the kind of spectrum of pattern p, storing
// the relative derivatives of its parameters in quelmark_params::deriv.
float incident_flux(int p, float lambda);
// The detector efficiency at lambda for cos(beta) = cosb, with its relative
// derivatives in deriv.
float detector_efficiency(int p, float lambda, float cosb);

// The correction factor of measurement r of pattern p for phase f into
// corr(r, p): Lorentz, extinction, flux and efficiency, with their relative
// derivatives in deriv; hnn the reciprocal vector, s its sin(theta)/lambda,
// lambda the measured wavelength, f2 the calculated F2, k the running number
// of the measurement in the d_ arrays.
void correct_int_laue(int p, int r, int f, const vec3_sp& hnn, float s, float lambda, float f2, int k);

// ---- control-file writer --------------------------------------------------------------------------

// The records of the block of pattern j (Uni = 10) in the rewritten control
// file.
void write_laue_block(read_pcr_mod::pcr_text& out, int j);

} // namespace qm_laue
