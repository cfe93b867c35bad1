// quelmark_params, patterns: everything indexed by pattern (extent NPATT)
// and not also by phase: the items of the per-pattern control lines, the
// instrument and resolution values, the excluded regions, background points
// and extra scattering factors, the global parameters of each pattern, the
// statistics of the last cycle, and the run-time sized weighting records and
// Laue tables.
//
// Written by: the control-file reader (control items, instrument values,
// excluded regions, background points, scattering factors, weighting
// records, Laue file names), the observed-data readers (point count, run
// number, temperature, normalisation, largest count), the resolution-file
// reader (the values ending in _i), the run set-up (calculation mode,
// wavelength histograms, per-pattern U V W, the intensity-correction
// tables, the plot and profile-file options, the Fourier-filter window, the
// closing background point), the least-squares engine and
// the R-factor routines (statistics), the cycle results (global
// parameters), and the start values of every run.
// Read by: the run set-up, the least-squares engine and profile evaluation,
// the cycle report, the final calculation and output files, the control-file
// writer, the global optimisation, and sequential mode (chi2 of pattern 1).
#pragma once

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

// ---- pattern description and control items ---------------------------------------

inline constinit array1<int> affpat{"affpat", 1, NPATT};     // 1 used in the run, 0 excluded
inline constinit array1<float> w_pat{"w_pat", 1, NPATT};     // weight in the global chi2
inline constinit array1<int> jobtyp{"jobtyp", 1, NPATT};     // radiation and job (Job)
inline constinit array1<int> ixunit{"ixunit", 1, NPATT};     // x unit (Uni): 0 2theta, 1 TOF, 2 energy, 10 Laue
inline constinit array1<int> instr{"instr", 1, NPATT};       // format code of the observed data (Ins)
inline constinit array1<int> nprof{"nprof", 1, NPATT};       // profile function (Npr)
inline constinit array1<int> ityfunc{"ityfunc", 1, NPATT};   // kind of intensity-correction function: 1 polynomial, 2 thermal spectrum
inline constinit array1<int> nbckgd{"nbckgd", 1, NPATT};     // background kind and number of points (Nba)
inline constinit array1<int> isbac{"isbac", 1, NPATT};       // -1 when Nba was given negative, else +1
inline constinit array1<int> nexcrg{"nexcrg", 1, NPATT};     // excluded regions (Nex), at most IEXCL
inline constinit array1<int> nscat{"nscat", 1, NPATT};       // extra scattering factors (Nsc)
inline constinit array1<int> nori{"nori", 1, NPATT};         // preferred-orientation function (Nor)
inline constinit array1<int> iwgt{"iwgt", 1, NPATT};         // weighting scheme (Iwg)
inline constinit array1<int> ilor{"ilor", 1, NPATT};         // geometry and Lorentz-polarisation kind (Ilo)
inline constinit array1<int> icorr{"icorr", 1, NPATT};       // intensity-correction file option (Cor)
inline constinit array1<int> ireso{"ireso", 1, NPATT};       // resolution-function option (Res)
inline constinit array1<int> istep{"istep", 1, NPATT};       // step reduction factor (Ste)
inline constinit array1<int> iconstep{"iconstep", 1, NPATT}; // 1 constant step, 0 variable step
inline constinit array1<int> iabscor{"iabscor", 1, NPATT};   // absorption-correction model
inline constinit array1<int> iglmore{"iglmore", 1, NPATT};   // an extra line follows the zero-shift line
inline constinit array1<int> anm{"anm", 1, NPATT};           // anomalous-difference pattern option (Anm)
inline constinit array1<int> iuvw{"iuvw", 1, NPATT};         // phases give their own U, V, W for the second wavelength
inline constinit array1<int> calc_mode{"calc_mode", 1, NPATT}; // family of profile or integrated routines
inline constinit array1<log32> disp_ds{"disp_ds", 1, NPATT};   // displacement and transparency terms needed
inline constinit array1<log32> single_wave{"single_wave", 1, NPATT}; // the two wavelengths are equal
inline constinit array1<log32> multi_phase{"multi_phase", 1, NPATT}; // multiphase single-crystal pattern
inline constinit array1<log32> brea{"brea", 1, NPATT};       // background refined in this cycle
inline constinit array1<log32> bref{"bref", 1, NPATT};       // a background parameter is refined
inline constinit array1<log32> brefint{"brefint", 1, NPATT}; // interpolated background with refined intensities
inline constinit array1<int> nbk_pr{"nbk_pr", 1, NPATT};     // additional background profiles
inline constinit array1<int> npoint_h{"npoint_h", 1, NPATT}; // points read from the background file
inline constinit array1<int> npcorr{"npcorr", 1, NPATT};     // points of the intensity-correction table
inline constinit array1<int> itycorr{"itycorr", 1, NPATT};   // kind of intensity correction
inline constinit array1<int> numor{"numor", 1, NPATT};       // run number of the data file
inline constinit array1<float> tsamp{"tsamp", 1, NPATT};     // sample temperature
inline constinit array1<float> cnorm{"cnorm", 1, NPATT};     // normalisation of the observed counts
inline constinit array1<int> npts{"npts", 1, NPATT};         // profile points read
inline constinit array1<float> yo_max{"yo_max", 1, NPATT};   // largest observed count
inline constinit array1<int> win_cyc{"win_cyc", 1, NPATT};   // per-pattern cycle switch

// ---- output options ---------------------------------------------------------------------

inline constinit array1<int> iot{"iot", 1, NPATT};       // observed and calculated profiles (Ipr)
inline constinit array1<int> ipl{"ipl", 1, NPATT};       // printer plot (Ppl)
inline constinit array1<int> ipc{"ipc", 1, NPATT};       // reflection list (Ioc)
inline constinit array1<int> lst1{"lst1", 1, NPATT};     // listing options Ls1, Ls2, Ls3
inline constinit array1<int> lst2{"lst2", 1, NPATT};
inline constinit array1<int> lst3{"lst3", 1, NPATT};
inline constinit array1<int> jlkh{"jlkh", 1, NPATT};     // reflection-list file (Hkl)
inline constinit array1<int> jfou{"jfou", 1, NPATT};     // Fourier file (Fou)
inline constinit array1<int> pl_prf{"pl_prf", 1, NPATT}; // format of the calculated-profile file (Prf)
inline constinit array1<int> ianaly{"ianaly", 1, NPATT}; // analysis output (Ana)
inline constinit array1<int> nsave{"nsave", 1, NPATT};   // species of the pattern so far (user-supplied and looked up)

// ---- instrument, range and shape values ---------------------------------------------------

inline constinit array2<float> lamda{"lamda", 1, 2, 1, NPATT};  // the two wavelengths
inline constinit array2<float> ratio{"ratio", 1, 2, 1, NPATT};  // weight of the first, ratio of the second
inline constinit array1<float> thmin{"thmin", 1, NPATT};        // start, step and end in x units
inline constinit array1<float> step{"step", 1, NPATT};
inline constinit array1<float> thmax{"thmax", 1, NPATT};
inline constinit array1<float> t1_lim{"t1_lim", 1, NPATT};      // plot range
inline constinit array1<float> t2_lim{"t2_lim", 1, NPATT};
inline constinit array1<float> low_range{"low_range", 1, NPATT}; // usable data range
inline constinit array1<float> high_range{"high_range", 1, NPATT};
inline constinit array1<float> alpsd{"alpsd", 1, NPATT};        // angular range of a position-sensitive detector
inline constinit array1<float> sent0{"sent0", 1, NPATT};        // sample angle (PSD and transmission)
inline constinit array1<float> rkk{"rkk", 1, NPATT};            // polarisation factor
inline constinit array1<float> cthm{"cthm", 1, NPATT};          // monochromator polarisation coefficient
inline constinit array1<float> rlim{"rlim", 1, NPATT};          // angle limit of the asymmetry correction
inline constinit array1<float> wdt{"wdt", 1, NPATT};            // peak range in units of the FWHM
inline constinit array1<float> bkpos{"bkpos", 1, NPATT};        // origin of the polynomial background
inline constinit array2<float> tmv{"tmv", 1, 2, 1, NPATT};      // absorption values of the instrument line
inline constinit array1<float> rmut{"rmut", 1, NPATT};          // absorption term
inline constinit array1<float> toftet{"toftet", 1, NPATT};      // 2theta of the detector bank
inline constinit array1<float> fwindow{"fwindow", 1, NPATT};    // window of the Fourier-filtered background
inline constinit array2<float> u{"u", 1, 2, 1, NPATT};          // U, V, W for the two wavelengths
inline constinit array2<float> vv{"vv", 1, 2, 1, NPATT};
inline constinit array2<float> w{"w", 1, 2, 1, NPATT};
inline constinit array1<float> ulor{"ulor", 1, NPATT};          // Lorentzian U and V
inline constinit array1<float> vlor{"vlor", 1, NPATT};
// Time of flight = zero + Dtt1 d + Dtt2 d^2 + Dtt_1overd / d.
inline constinit array1<float> dtt1{"dtt1", 1, NPATT};
inline constinit array1<float> dtt2{"dtt2", 1, NPATT};
inline constinit array1<float> dtt_1overd{"dtt_1overd", 1, NPATT};
inline constinit array1<float> dtt1t{"dtt1t", 1, NPATT};        // constants of the thermal region
inline constinit array1<float> dtt2t{"dtt2t", 1, NPATT};
// The same instrument constants and peak-shape coefficients as the resolution file gives them.
inline constinit array1<float> zero_i{"zero_i", 1, NPATT};
inline constinit array1<float> dtt1_i{"dtt1_i", 1, NPATT};
inline constinit array1<float> dtt2_i{"dtt2_i", 1, NPATT};
inline constinit array1<float> dtt_1overd_i{"dtt_1overd_i", 1, NPATT};
inline constinit array1<float> zerot_i{"zerot_i", 1, NPATT};
inline constinit array1<float> dtt1t_i{"dtt1t_i", 1, NPATT};
inline constinit array1<float> dtt2t_i{"dtt2t_i", 1, NPATT};
inline constinit array1<float> toftet_i{"toftet_i", 1, NPATT};
inline constinit array1<float> alfa0_i{"alfa0_i", 1, NPATT};
inline constinit array1<float> alfa1_i{"alfa1_i", 1, NPATT};
inline constinit array1<float> beta0_i{"beta0_i", 1, NPATT};
inline constinit array1<float> beta1_i{"beta1_i", 1, NPATT};
inline constinit array1<float> alfaq_i{"alfaq_i", 1, NPATT};
inline constinit array1<float> betaq_i{"betaq_i", 1, NPATT};
inline constinit array1<float> alfa0t_i{"alfa0t_i", 1, NPATT};
inline constinit array1<float> alfa1t_i{"alfa1t_i", 1, NPATT};
inline constinit array1<float> beta0t_i{"beta0t_i", 1, NPATT};
inline constinit array1<float> beta1t_i{"beta1t_i", 1, NPATT};
inline constinit array1<float> sig0_i{"sig0_i", 1, NPATT};      // Gaussian variance coefficients
inline constinit array1<float> sig1_i{"sig1_i", 1, NPATT};
inline constinit array1<float> sig2_i{"sig2_i", 1, NPATT};
inline constinit array1<float> sigq_i{"sigq_i", 1, NPATT};
inline constinit array1<float> gamma0_i{"gamma0_i", 1, NPATT};  // Lorentzian coefficients
inline constinit array1<float> gamma1_i{"gamma1_i", 1, NPATT};
inline constinit array1<float> gamma2_i{"gamma2_i", 1, NPATT};
inline constinit array1<float> xcross_i{"xcross_i", 1, NPATT};  // epithermal-thermal crossover
inline constinit array1<float> wcross_i{"wcross_i", 1, NPATT};

// ---- Laue patterns ------------------------------------------------------------------------

inline constinit array1<float> lambda_min{"lambda_min", 1, NPATT};   // incident spectrum
inline constinit array1<float> lambda_max{"lambda_max", 1, NPATT};
inline constinit array1<float> lambda_norm{"lambda_norm", 1, NPATT};
inline constinit array1<float> delta_sintl{"delta_sintl", 1, NPATT}; // sin(theta)/lambda step of the histogram
inline constinit array1<int> n_lambd{"n_lambd", 1, NPATT};           // coefficients of the incident spectrum
inline constinit array1<int> n_labs{"n_labs", 1, NPATT};             // of absorption
inline constinit array1<int> n_leff{"n_leff", 1, NPATT};             // of detector efficiency
inline constinit array1<int> n_lsets{"n_lsets", 1, NPATT};           // scale groups of the Laue data
inline constinit array1<fstring<80>> laue_histogram{"laue_histogram", 1, NPATT}; // flux-versus-wavelength histogram file
// Reader-sized: the Laue intensity files of each pattern, (n_lsets of the
// first Laue pattern read) by NPATT; allocated once by the Laue reader.
inline constinit array2<fstring<80>> laue_files{"laue_files"};
// Reader-sized: the wavelengths of each Laue pattern's histogram file, (lines
// of the first histogram file read) by n_patt; allocated once by the run set-up.
inline constinit array2<float> wave{"wave"};

// ---- excluded regions and background points ---------------------------------------------------

inline constinit array2<float> alow{"alow", 1, IEXCL, 1, NPATT};   // lower limit of each excluded region
inline constinit array2<float> ahigh{"ahigh", 1, IEXCL, 1, NPATT}; // upper limit
inline constinit array2<float> pos{"pos", 1, IBACP + 1, 1, NPATT}; // positions of the background points

// ---- extra scattering factors ------------------------------------------------------------------

inline constinit array2<fstring<4>> nam{"nam", 1, N_SPE, 1, NPATT}; // species name
inline constinit array2<int> ity{"ity", 1, N_SPE, 1, NPATT};         // kind of scattering factor
inline constinit array2<int> npsc{"npsc", 1, N_SPE, 1, NPATT};       // tabulated points read
inline constinit array2<float> dfp{"dfp", 1, N_SPE, 1, NPATT};       // f'
inline constinit array2<float> dfpp{"dfpp", 1, N_SPE, 1, NPATT};     // f''
inline constinit array3<float> star{"star", 1, N_FORM, 1, N_SPE, 1, NPATT}; // sin(theta)/lambda of the table; -100 ends it
inline constinit array3<float> ac{"ac", 1, N_FORM, 1, N_SPE, 1, NPATT};     // tabulated values or nine coefficients
// The extra entries of the coefficient form, per entry and pattern:
// abscissa and value (the entries of the species read last).
inline constinit array2<float> posi{"posi", 1, N_FORM, 1, NPATT};
inline constinit array2<float> scat{"scat", 1, N_FORM, 1, NPATT};

// ---- intensity-correction table ------------------------------------------------------------------

inline constinit array2<float> corrp{"corrp", 1, NPRC, 1, NPATT};
inline constinit array2<float> corrv{"corrv", 1, NPRC, 1, NPATT};

// ---- global parameters of each pattern (value, refinement code, parameter number) ----------------

inline constinit array2<float> glb{"glb", 1, NGL, 1, NPATT};
inline constinit array2<float> aglb{"aglb", 1, NGL, 1, NPATT};
inline constinit array2<int> lglb{"lglb", 1, NGL, 1, NPATT};

// ---- statistics of the last cycle ----------------------------------------------------------------

inline constinit array1<int> num{"num", 1, NPATT};   // observations of the profile set
inline constinit array1<int> num1{"num1", 1, NPATT}; // of the background-corrected set
inline constinit array1<float> freed{"freed", 1, NPATT};   // degrees of freedom |num - P|
inline constinit array1<float> freed1{"freed1", 1, NPATT}; // |num1 - P|
inline constinit array1<float> r_patt{"r_patt", 1, NPATT};
inline constinit array1<float> r_wpatt{"r_wpatt", 1, NPATT};
inline constinit array1<float> cr_patt{"cr_patt", 1, NPATT};
inline constinit array1<float> cr_wpatt{"cr_wpatt", 1, NPATT};
inline constinit array1<float> er_patt{"er_patt", 1, NPATT};
inline constinit array1<float> er_wpatt{"er_wpatt", 1, NPATT};
inline constinit array1<float> ecr_patt{"ecr_patt", 1, NPATT};
inline constinit array1<float> ecr_wpatt{"ecr_wpatt", 1, NPATT};
inline constinit array1<float> r_expected{"r_expected", 1, NPATT};
inline constinit array1<float> er_expected{"er_expected", 1, NPATT};
inline constinit array1<float> rx1{"rx1", 1, NPATT};   // expected weighted R-factor
inline constinit array1<float> rx11{"rx11", 1, NPATT};
inline constinit array1<float> chi2{"chi2", 1, NPATT};   // chi2 of the pattern
inline constinit array1<float> cchi2{"cchi2", 1, NPATT}; // conventional chi2
inline constinit array1<float> n_st{"n_st", 1, NPATT};
inline constinit array1<float> n_sb{"n_sb", 1, NPATT};
inline constinit array1<float> devinc{"devinc", 1, NPATT};
inline constinit array1<float> edevinc{"edevinc", 1, NPATT};
inline constinit array1<float> dstar{"dstar", 1, NPATT};
inline constinit array1<float> edstar{"edstar", 1, NPATT};
inline constinit array1<float> dw{"dw", 1, NPATT};     // Durbin-Watson statistic
inline constinit array1<float> edw{"edw", 1, NPATT};
inline constinit array1<float> qdw{"qdw", 1, NPATT};   // expected Durbin-Watson values
inline constinit array1<float> qdw1{"qdw1", 1, NPATT};
inline constinit array1<float> s1{"s1", 1, NPATT};     // sums over the points for R-factors and chi2
inline constinit array1<float> s2{"s2", 1, NPATT};
inline constinit array1<float> s3{"s3", 1, NPATT};
inline constinit array1<float> es1{"es1", 1, NPATT};
inline constinit array1<float> es2{"es2", 1, NPATT};
inline constinit array1<float> es3{"es3", 1, NPATT};
inline constinit array1<float> d1{"d1", 1, NPATT};
inline constinit array1<float> d2{"d2", 1, NPATT};
inline constinit array1<float> ed1{"ed1", 1, NPATT};
inline constinit array1<float> ed2{"ed2", 1, NPATT};
inline constinit array1<float> eqq1{"eqq1", 1, NPATT};
inline constinit array1<float> eqq2{"eqq2", 1, NPATT};
inline constinit array1<float> qq1{"qq1", 1, NPATT};
inline constinit array1<float> qq2{"qq2", 1, NPATT};
inline constinit array1<float> yinv{"yinv", 1, NPATT};
inline constinit array1<float> eyinv{"eyinv", 1, NPATT};
inline constinit array1<float> scor{"scor", 1, NPATT}; // factor for the standard deviations
inline constinit array1<int> iord1{"iord1", 1, NPATT}; // first and last reflection of the current range
inline constinit array1<int> iord2{"iord2", 1, NPATT};

// ---- weighting records (run-time sized, one per pattern of the run) --------------------------------

// The coefficients a to f of a pattern's weighting scheme, and whether its
// WGHT line asks to refine them.
struct wght_coeff_type {
    log32 refine = false;
    float a = 0.2f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
    float e = 0.0f;
    float f = 1.0f / 3.0f;
};
inline constinit array1<wght_coeff_type> wght{"wght"};

} // namespace quelmark_params
