// qm_final_calc_out: the final calculation of a run.  After the last cycle
// final_calcn_output completes the calculated profiles with the background,
// recomputes every reflection with the final parameters (the Rietveld
// partition of the observed profile gives Iobs), and writes the end-of-run
// results: background and difference files, the inverse-matrix and
// correlation report, the final reflection listing, the Bragg R-factors and
// weight fractions, the profile files, the list of refined parameters and
// the closing record of the run-parameter file.  Single-threaded; called once
// per run by quelmark_sub.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Final_Calc_Out_Variables.cpp.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "cif/QM_CIF_Profile.h"

namespace qm_final_calc_out {

using krsl_text_records::array1;
using krsl_text_records::array2;

// Per phase and pattern results of the R-factor section, zeroed at entry.
extern constinit array2<float> rbrag;
extern constinit array2<float> sbrag;
extern constinit array2<float> t2o;
extern constinit array2<float> rf;
// Largest and smallest ordinate of each pattern, for the plot files.
extern constinit array1<float> ymaxi;
extern constinit array1<float> ymini;

// The final calculation; n is the size of the per-phase work arrays (16).
void final_calcn_output(int n);

// The steps of other units that the final calculation calls, as the run's
// stages: the final pass (final_pass of this build); the writer of the
// control file with the refined values (read_pcr_mod::write_pcr, which sets
// read_pcr_mod::written_file to the file it wrote; an empty member makes
// the listing say that the file is not written).  Tests stand in for them
// with fakes.
struct final_stages_type {
    std::function<void(int pattern, float shift)> final_pass;
    std::function<void()> write_pcr;
    // The final report of a multiphase single-crystal pattern:
    // (pattern, mode, cycle) (qm_sxtal_mphas::integ_output_mp).
    std::function<void(int pattern, int mode, int cycle)> integ_output_mp;
    // The cell mass and the cell contents (ATZ) of phase iph from the final
    // occupancies (qm_running_output::set_atz).
    std::function<void(int iph, float& cell_mass, float& atz_calc)> set_atz;
};
final_stages_type built_final_stages();
inline final_stages_type final_stages = built_final_stages();

// Step 16: bk(j, i) = backa(j, i) for every point of every pattern, after
// the magnetic F^2 of the last maxreflx rows is saved in mag_f2.
void store_background();

// ---- the per-phase results of the final pass -------------------------------------------------

// The sums of a phase over the reflections the final pass keeps (double,
// so that long reflection lists add without loss).
struct pass_sums_type {
    double s_i = 0.0;  // sum Iobs
    double s_di = 0.0; // sum |Iobs - Icalc|
    double s_f = 0.0;  // sum Fobs
    double s_df = 0.0; // sum |Fobs - Fcalc|
    double s_w = 0.0;  // sum ((Iobs - Icalc) / sigma(Iobs))^2, terms with sigma above 1e-6
    int listed = 0;    // running number of the reflections of the phase in the listing
    int extracted = 0; // extracted reflections of a profile-matching phase
};
// The sums of each phase for the pattern of the last final_pass (all zeroed
// when the pass starts; a phase the pass does not treat keeps zeros);
// bragg_rfactors turns them into the R-factors.
extern constinit array1<pass_sums_type> pass_sums;

// What the final pass measured of each reflection of each pattern (element
// p - 1 for pattern p, element r - 1 for reflection r; a reflection the pass
// does not reach is not measured): the observed F^2 of the powder-profile
// CIF, which leaves out the reflections no point measures.
inline std::vector<std::vector<quelmark_to_cif::profile_reflection_type>> pass_observations;

// RBRAG, RF, SBRAG, T2O and r_braggs of phase p in pattern i from the sums
// s; an empty sum of Iobs gives the console message "Sum(Iobs)=0 for phase
// p (its name) in pattern i: have you really reflections?" and is taken as 1.
void bragg_rfactors(int p, int i, const pass_sums_type& s);

// Weight fraction (%) of each phase and its standard deviation, for the
// pattern of the last call of weight_fractions.
extern constinit array1<float> fraction;
extern constinit array1<float> sfrac;
// Whether the weight fraction of a phase was left out of the last call of
// weight_fractions, and why (0: not left out): a phase of atoms that
// scatters nothing (quelmark_codes::scatters_nothing), or a phase whose
// list of reflections in the pattern's range is empty, has a scale that the data do not fix, and a fraction from it would also
// change those of the other phases.
extern constinit array1<int> fraction_left_out;
inline constexpr int left_out_scatters_nothing = 1;
inline constexpr int left_out_without_reflections = 2;
// The weight fractions of pattern 1 (kept when later patterns compute
// theirs), with the reasons of those left out, for the record of a
// sequential run.
extern constinit array1<float> fraction_first;
extern constinit array1<float> sfrac_first;
extern constinit array1<int> fraction_left_out_first;
// The weight fractions of the crystalline phases of pattern i from their
// scale factors, W = S Z M V / t (Hill & Howard, J. Appl. Cryst. 20 (1987)
// 467), with the standard deviations from the variances of the scale
// factors and volumes; a Brindley coefficient below 1e-4 becomes 1.  A
// phase of atoms that scatters nothing, or one whose reflection list of the
// pattern was made and is empty (refl_listed set, num_refl 0), is left out
// (fraction 0, fraction_left_out set).
void weight_fractions(int i);
// The block "BRAGG R-Factors and weight fractions" of pattern i on the
// listing and the summary, and the BRAG records of the run-parameter file.
void bragg_report(int i);

// ---- sections of the listing and files of the sequence ---------------------------------------

// The background, difference or difference-plus-background file (".bac") of
// pattern i as its Ppl flag asks (2, 3 or 4; other values write nothing);
// shift is the zero correction glb(1, i) + zero_i(i).  Called before the
// background is added to the calculated profile.
void background_file(int i, float shift);
// The inverse of the least-squares matrix with the final shifts (Mat 3) and
// the pairs of refined parameters correlated by more than 50 % (either
// sign), on the listing; nothing when fewer than two parameters are refined
// or Mat is 0.
void correlation_report();
// The correlation in % of refined parameters i and j from the inverted
// normal matrix: 100 C_ij / sqrt(C_ii C_jj), rounded to the nearest integer
// (the sign of a negative product of the diagonal terms is carried over).
// A pair with a zero diagonal product has no correlation: 0.
int correlation_percent(int i, int j);
// The table of refined parameters (for simulated annealing: the averages of
// the parameters it varied) with values and standard deviations, on the
// listing.
void final_parameter_list();
// The names of the end-of-run CIF files the run asks for (Rpa -1, -4, -5):
// the structure CIFs, in the order they are written, named in
// the working folder under the run code (or under the name of the data
// file without its folder, for Rpa -4 and -5).  Empty when no CIF is asked
// for or the first phase is magnetic-only.
std::vector<std::string> end_of_run_cif_names();
// The powder-profile CIF of pattern i with the same Rpa flags: the name of
// its data file without its folder ("_" and i added when an earlier
// powder pattern has the same data file), "_prof.cif", in the run's folder.
std::string profile_cif_name(int i);

// ---- reflection files, the simulated pattern and the sequential record ------------------------

// The reflection-list file of pattern i (Hkl not 0 and not 10; <code><tail>.hkl,
// unit 10): hkl_open (a failure stops the run), the header of each phase
// after its listing banner, a row per reflection of the pass in the layout
// of Hkl, the blank line after each phase of Hkl 1, hkl_close after the
// pattern loop.
bool hkl_wanted(int i);
void hkl_open(int i);
void hkl_phase_header(int i, int p);
void hkl_phase_end(int i, int p);
void hkl_close();
// The reflection file of a profile-matching phase p (|Jbt| 2) in pattern i
// (<code><p><tail>.hkl, unit 16): opened with its header before the phase's
// banner, closed after its last reflection; then, for Jvi of absolute value
// 10 to 13, the clusters of the extracted intensities of the phase
// (reflections_mod::intensity_clusters).
void matching_open(int i, int p);
void matching_close(int i, int p);
// The maximum-entropy files of phase p in pattern i (Fou +-6): the
// preference file and the data set file, whose unit (fourier_mem_unit,
// QM_Final_Calc_Out_Pass.h) receives the reflection lines of the pass or of
// the report of integrated intensities; dys_mem_close ends the data set
// after the phase's last reflection, its count that of the lines written.
void dys_mem(int p, int i);
void dys_mem_close();
// The extracted-intensity file (<code>.sav, unit 11, appended to): opened
// per pattern, its title and count record, the rows through the pass, the
// record -100 and the closing.
void sav_open(int i);
void sav_header(int i);
void sav_close();
// The title of the run for the headers of these files: without its first
// four characters when they are "COMM", trailing blanks removed.
std::string run_title_text();

// The seed of the Poisson deviates of a simulated pattern and of the
// expected residuals of the analysis: QUELMARK_SEED when it holds a non-zero
// integer, else default_noise_seed (a console line says when the variable
// holds something else).  seed_noise seeds the generator with it and the
// pattern whose deviates follow (each pattern its own stream, so that two
// patterns never draw the same deviates), writes both in the listing with
// what they are for, and returns the seed.
inline constexpr int default_noise_seed = 1;
int noise_seed();
int seed_noise(std::string_view what, int pattern);
// Pattern i as counts: every point becomes a Poisson deviate of its
// profile value (observed profile replaced), written to <code>.sim
// (option 14) as a constant-step data file.
void simulated_pattern(int i);
// The record of the run appended to (or, Rpa -3 and -5, starting)
// <code>.seq.
void sequential_record();

// The listing line " => Not written by this build of Quelmark: " what, for
// an export that the run asks for and that this build does not write.
void not_written(std::string_view what);
// The lines not_written has written since the final calculation began, and
// the one console line that counts them and sends the user to the listing
// (none when there are none).
inline int not_written_count = 0;
void report_not_written();

// The magnetic part of F^2 of each reflection that the profile calculation
// keeps in the last maxreflx rows of bk, saved here (maxreflx by n_patt)
// before bk receives the background of every point at the end of the
// final calculation, so that both survive.
extern constinit array2<float> mag_f2;

// ---- the micro-structure file of a phase (<code><phase><tail>.mic, unit 29) ----------------

// The analysis of one reflection: s = 1/d; the observed (o) and instrumental
// (i) Gaussian and Lorentzian FWHM; the sample excess HG^2 = HGo^2 - HGi^2
// and HL = HLo - HLi; the sample integral breadths betaG, betaL, their
// Voigt combination beta (de Keijser et al. 1982), the breadth of the whole
// observed profile betaVo and of the TCH pseudo-Voigt of the excess
// Beta_TCH (all in 1/angstrom x 1000); the apparent size (angstroms,
// 99999 for none) and the maximum strain (x 10^4, 0 for none).
struct micro_reflection_type {
    int h = 0, k = 0, l = 0, satellite = 0;
    bool real_indices = false; // a satellite: hh = h + k of its vector
    float hh[3] = {0, 0, 0};
    float s = 0, hgo = 0, hgi = 0, hlo = 0, hli = 0, hg2 = 0, hl = 0;
    // The instrumental Gaussian H^2 (HGi^2) is negative: HGi is -sqrt(-H^2).
    bool negative_instrumental = false;
    float beta_g = 0, beta_l = 0, beta = 0, beta_vo = 0, beta_tch = 0;
    float size = 0, strain = 0;
    float position = 0, hpvo = 0, eta = 0;
    bool resolution_limited = false; // no sample broadening: HG^2 <= 0 and HL <= 0
    bool other_unit = false;         // neither 2theta nor time of flight: nothing to analyse
    bool no_size = false, no_strain = false;
};
micro_reflection_type micro_analysis(int pattern, int reflection);

// The explanatory header of the file.
void micro_comment(int phase, int pattern);
// The line of one reflection (the resolution-limited form when it has no
// sample broadening, nothing in another abscissa unit); adds its size and
// strain and their squares to the sums; the flags are cleared, then set to
// 1 when the reflection gives no size, resp. no strain.
void micro_structure(int pattern, int reflection, float icalc, float iobs, double& size_sum, double& strain_sum,
                     double& size2_sum, double& strain2_sum, int& no_size, int& no_strain);

// The sums of a phase and the counts of the reflections that enter the
// averages (in double, so that the spread of nearly equal values survives
// the difference of the sums).
struct micro_sums_type {
    double size = 0, strain = 0, size2 = 0, strain2 = 0;
    int n_size = 0, n_strain = 0;
    float size_below = 0, size_largest = 0; // largest apparent size below 15000 A, and of all
    bool negative_instrumental_said = false; // the warning on a negative instrumental H^2 was given
};
// Opens the file of phase p in pattern i (a failure stops the run) and
// writes its header; the sums start at 0.
void micro_open(int phase, int pattern, micro_sums_type& sums);
// micro_structure for a listed reflection, counting it for the averages.
void micro_add(int pattern, int reflection, float icalc, float iobs, micro_sums_type& sums);
// The averages of apparent size and maximum strain (profile 7, or time of
// flight), or the lines saying why one cannot be calculated; the file is
// closed.  The size and strain surfaces of a phase with Jvi 5 are named as
// not written.
void micro_close(int phase, int pattern, const micro_sums_type& sums);

// The final pass over the phases and reflections of pattern i (Rietveld
// partition, Iobs and its sigma, Fobs, Fcalc; the final reflection listing
// written on its way).  shift = glb(1, i) + zero_i(i).
void final_pass(int i, float shift);

} // namespace qm_final_calc_out
