// qm_final_calc_out, the final pass over the reflections of a powder
// pattern (final_pass, declared in QM_Final_Calc_Out.h) and the final
// reflection listing it writes on its way.
//
// For every phase of the pattern that is not suppressed and contributes,
// final_pass writes the listing banner of the phase, then for every
// reflection of the phase takes its position, window, shape terms and
// Rietveld partition from the routines the cycle report uses
// (QM_Output_Cycles_Bragg.h), derives Iobs with its standard deviation,
// Icalc, Fobs and Fcalc, the profile-matching values, stores the extracted
// values of profile-matching phases, writes the listing line, and adds to
// the sums of the phase (pass_sums), which the R-factors of the pattern
// read after the pass.  A pattern with a resolution file gets the
// micro-structure file of each phase (micro_open, micro_add for every
// listed reflection, micro_close).
//
// Rows for files of other writers (Fourier coefficients, reflection lists,
// the extracted-intensity file, the time-of-flight resolution files, the
// reflection file of a profile-matching phase) go
// through pass_rows: an empty member (a file this build does not write) is skipped,
// since the final sequence names each such file in the listing as not
// written, and the pass goes on.
// Single-threaded.
#pragma once

#include <functional>
#include <string>

#include "text_records/KRSL_Text_Records.h"
#include "final/QM_Final_Calc_Out.h"

namespace qm_final_calc_out {

// The values of one reflection of the pass.
struct pass_reflection_type {
    int r = 0;           // index in the reflection list of the pattern
    int code = 0;        // component code of the packed key (1 the first or only wavelength)
    int h = 0, k = 0, l = 0;
    float hh[3] = {0, 0, 0}; // real indices: h, k, l plus the propagation vector of the reflection
    float pos = 0.0f;    // stored position
    float x = 0.0f;      // corrected position of the profile
    float ic = 0.0f;     // integrated calculated intensity
    float sw = 0.0f, sp = 0.0f, sv = 0.0f; // partition sums after their floors
    float icalc = 0.0f, iobs = 0.0f, sigma_iobs = 0.0f;
    float imag = 0.0f;   // magnetic part of Icalc
    float fcalc = 0.0f, fobs = 0.0f, sigma_f = 0.0f; // moduli divided by the phase's ocf
    float q = 1.0f, sigma2 = 0.0f;
    float pm_value = 0.0f, pm_sigma = 0.0f; // profile-matching value and its sigma
    float hwg = 0.0f, hwl = 0.0f;           // Gaussian and Lorentzian widths for the listing
    // The pattern measures the reflection: some point of its window counts
    // in the partition (a reflection of the list whose peak lies wholly
    // below the first point, or whose window holds excluded points alone,
    // has none, and its observed values are no observation); always set
    // for a simulated pattern, whose values are the calculated ones.
    bool measured = true;
};

// The sums of each phase: pass_sums (QM_Final_Calc_Out.h).

// Writers of files of other subsystems that the pass feeds row by row:
// (pattern, phase, values of the reflection).
struct pass_rows_type {
    std::function<void(int i, int p, const pass_reflection_type& v)> fourier_row;      // Fou not 0
    std::function<void(int i, int p, const pass_reflection_type& v)> hkl_row;          // Hkl not 0, not 10
    std::function<void(int i, int p, const pass_reflection_type& v)> matching_row;     // |Jbt| 2
    std::function<void(int i, int p, const pass_reflection_type& v)> sav_row;          // Rpa 2, inside the plot range
    std::function<void(int i, int p, const pass_reflection_type& v)> tof_irf_row;      // resolution files asked for
    // The maximum-entropy data set of a phase (Fou +-6): (phase, pattern).
    std::function<void(int p, int i)> dys_mem;
};
// The rows this build writes: the Fourier file, the reflection-list,
// profile-matching and extracted-intensity files, the time-of-flight
// resolution files and the maximum-entropy files of each phase (dys_mem).
pass_rows_type built_pass_rows();
inline pass_rows_type pass_rows = built_pass_rows();

// The rows of the reflection-list file, of the reflection file of a
// profile-matching phase and of the extracted-intensity file
// (QM_Final_Calc_Out_Hkl.cpp).
void hkl_row(int i, int p, const pass_reflection_type& v);
// The layouts of the reflection-list file of pattern i that give observed
// values, Iobs beside Icalc (Hkl 1 of a refined pattern) and the F^2 with
// the sigmas of the observations read back as integrated intensities
// (Hkl 4): they leave out a reflection that no point of the pattern
// measures, which they would give as observed 0 or with a sigma of 0.
bool hkl_leaves_out_unmeasured(int i);
void matching_row(int i, int p, const pass_reflection_type& v);
void sav_row(int i, int p, const pass_reflection_type& v);

// ---- the time-of-flight resolution files (QM_Final_Calc_Out_Tof_Irf.cpp) ----
// Whether pattern i asks for them (a time-of-flight pattern without a
// resolution file, or GENERATE_NEW_IRF); the file names of the run code;
// opening both files with their headers, the bank section of pattern i
// (before its pass), a look-up row of a listed reflection (a row per
// d-spacing more than 0.001 A above the last), the end of the bank (the
// table with its count), and closing both.
bool tof_irf_wanted(int i);
std::string tof_irf_name(bool lookup);
void tof_irf_open();
void tof_irf_bank(int i);
void tof_irf_row(int i, int p, const pass_reflection_type& v);
void tof_irf_bank_end(int i);
void tof_irf_close();

// ---- the Fourier file of a pattern (QM_Final_Calc_Out_Fourier.cpp) ----
// Opened per pattern with Fou not 0 (<code><tail>.fou, .msf for the
// magnetic amplitudes of flipping ratios with |Fou| 6), closed after the
// pattern loop.  fourier_mem_unit: the open maximum-entropy data set of the
// phase that receives the rows of Fou 6 as well (0: none).
inline constexpr int fourier_unit = 9;
inline int fourier_mem_unit = 0;
// The moduli of a reflection for the rows: the real and imaginary parts of
// the calculated structure factor (divided by ocf, below 1e-5 taken as 0),
// the calculated and observed moduli Fm and Fo (Fo = Fm / q), the sigma of
// Fo (1 when both are below 0.01) and the phase in radians.
struct fourier_values_type {
    float a = 0.0f, b = 0.0f, fm = 0.0f, fo = 0.0f, so = 0.0f, phi = 0.0f;
};
fourier_values_type fourier_values(int i, int p, const pass_reflection_type& v);
// The phase (radians) of the calculated structure factor of reflection r of
// pattern i as the calculation left it before the final pass of the pattern
// (pass_observations): the extraction of a profile-matching phase with Jvi
// 10 to 13 stores its list in phasen by its own count, over the phases of
// the reflections of any phase the pass reaches after it.  phasen(r, i)
// where the pass holds none for r.
float calculated_phase(int r, int i);
// An intensity of reflection r of phase p in pattern i (its observed value
// or its sigma) on the scale of F^2: divided by the intensity factor (refs
// 3), the scale and the correction; 0 when one of them is 0 (no F^2 to
// speak of).
float intensity_as_f2(float value, int r, int i, int p);
// The sigma of an observed F^2 of reflection r for a file or list that is
// read as data: sigma(Iobs) on the scale of F^2 (intensity_as_f2), at
// least 2e-4, so that a reflection barely measured, or one of a simulated
// pattern (sigma 0), never gives a reader a weight of 1/0.
constexpr float least_f2_sigma = 2.0e-4f;
float observed_f2_sigma(float sigma_iobs, int r, int i, int p);
void fourier_open(int i);
// Whether the Fourier file of Fou fou holds a row for each reflection (Fou
// 1 to 4, 6, their negatives and 7; Fou 5 holds its headers alone).
bool fourier_rows(int fou);
// " Phase No.: " with the phase and its name, for Fou not 0 and not +-7.
void fourier_header(int i, int p);
// The row of a reflection of the first wavelength (code 1).
void fourier_row(int i, int p, const pass_reflection_type& v);
void fourier_close();
// The record (3i4,2f8.2) of a reflection of a SHELX reflection file on the
// unit, when it is open (krsl_io_formats::shelx_reflection_record: a value beyond f8.2 in
// the same columns with fewer decimals or an exponent); a reflection with
// an index beyond i4, a value that is no finite number or the indices
// 0 0 0 (SHELX's end of data) is left out, which the console and the
// listing say.
// The powder, single-crystal and Laue Fourier files share it.
void shelx_reflection_row(int unit, int h, int k, int l, float value, float sigma);

// The values of reflection r of phase p in pattern i with the final
// parameters (shift = glb(1, i) + zero_i(i), vs the relative variance of the
// scale); false for a reflection beyond thmax or in an excluded region,
// which the pass leaves out of every output.
bool pass_reflection(int r, int i, int p, float shift, float vs, pass_reflection_type& v);

// ---- the final reflection listing (unit 7) ----
// The banner of phase p in pattern i.
void listing_banner(int i, int p);
// The listing point of a reflection: counts it in sums.listed when it is
// counted and writes its line (with the header before the 1st, 61st, ...
// line) when Ioc lets it through; true when a line was written.
bool listing_reflection(int i, int p, const pass_reflection_type& v, pass_sums_type& sums);

} // namespace qm_final_calc_out
