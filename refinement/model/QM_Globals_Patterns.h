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

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_Patterns_Variables.cpp.

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

// ---- pattern description and control items ---------------------------------------

extern constinit array1<int> affpat;        // 1 used in the run, 0 excluded
extern constinit array1<float> w_pat;       // weight in the global chi2
extern constinit array1<int> jobtyp;        // radiation and job (Job)
extern constinit array1<int> ixunit;        // x unit (Uni): 0 2theta, 1 TOF, 2 energy, 10 Laue
extern constinit array1<int> instr;         // format code of the observed data (Ins)
extern constinit array1<int> nprof;         // profile function (Npr)
extern constinit array1<int> ityfunc;       // kind of intensity-correction function: 1 polynomial, 2 thermal spectrum
extern constinit array1<int> nbckgd;        // background kind and number of points (Nba)
extern constinit array1<int> isbac;         // -1 when Nba was given negative, else +1
extern constinit array1<int> nexcrg;        // excluded regions (Nex), at most IEXCL
extern constinit array1<int> nscat;         // extra scattering factors (Nsc)
extern constinit array1<int> nori;          // preferred-orientation function (Nor)
extern constinit array1<int> iwgt;          // weighting scheme (Iwg)
extern constinit array1<int> ilor;          // geometry and Lorentz-polarisation kind (Ilo)
extern constinit array1<int> icorr;         // intensity-correction file option (Cor)
extern constinit array1<int> ireso;         // resolution-function option (Res)
extern constinit array1<int> istep;         // step reduction factor (Ste)
extern constinit array1<int> iconstep;      // 1 constant step, 0 variable step
extern constinit array1<int> iabscor;       // absorption-correction model
extern constinit array1<int> iglmore;       // an extra line follows the zero-shift line
extern constinit array1<int> anm;           // anomalous-difference pattern option (Anm)
extern constinit array1<int> iuvw;          // phases give their own U, V, W for the second wavelength
extern constinit array1<int> calc_mode;     // family of profile or integrated routines
extern constinit array1<log32> disp_ds;     // displacement and transparency terms needed
extern constinit array1<log32> single_wave; // the two wavelengths are equal
extern constinit array1<log32> multi_phase; // multiphase single-crystal pattern
extern constinit array1<log32> brea;        // background refined in this cycle
extern constinit array1<log32> bref;        // a background parameter is refined
extern constinit array1<log32> brefint;     // interpolated background with refined intensities
extern constinit array1<int> nbk_pr;        // additional background profiles
extern constinit array1<int> npoint_h;      // points read from the background file
extern constinit array1<int> npcorr;        // points of the intensity-correction table
extern constinit array1<int> itycorr;       // kind of intensity correction
extern constinit array1<int> numor;         // run number of the data file
extern constinit array1<float> tsamp;       // sample temperature
extern constinit array1<float> cnorm;       // normalisation of the observed counts
extern constinit array1<int> npts;          // profile points read
extern constinit array1<float> yo_max;      // largest observed count
extern constinit array1<int> win_cyc;       // per-pattern cycle switch

// ---- output options ---------------------------------------------------------------------

extern constinit array1<int> iot;    // observed and calculated profiles (Ipr)
extern constinit array1<int> ipl;    // printer plot (Ppl)
extern constinit array1<int> ipc;    // reflection list (Ioc)
extern constinit array1<int> lst1;   // listing options Ls1, Ls2, Ls3
extern constinit array1<int> lst2;
extern constinit array1<int> lst3;
extern constinit array1<int> jlkh;   // reflection-list file (Hkl)
extern constinit array1<int> jfou;   // Fourier file (Fou)
extern constinit array1<int> pl_prf; // format of the calculated-profile file (Prf)
extern constinit array1<int> ianaly; // analysis output (Ana)
extern constinit array1<int> nsave;  // species of the pattern so far (user-supplied and looked up)

// ---- instrument, range and shape values ---------------------------------------------------

extern constinit array2<float> lamda;     // the two wavelengths
extern constinit array2<float> ratio;     // weight of the first, ratio of the second
extern constinit array1<float> thmin;     // start, step and end in x units
extern constinit array1<float> step;
extern constinit array1<float> thmax;
extern constinit array1<float> t1_lim;    // plot range
extern constinit array1<float> t2_lim;
extern constinit array1<float> low_range; // usable data range
extern constinit array1<float> high_range;
extern constinit array1<float> alpsd;     // angular range of a position-sensitive detector
extern constinit array1<float> sent0;     // sample angle (PSD and transmission)
extern constinit array1<float> rkk;       // polarisation factor
// Flipping ratios, from the header of the pattern's file (or, in a
// simulation, the single-crystal line): the polarisations of the plus and
// the minus state of the beam, and not 0 when the nuclear structure
// factors are read with the ratios.  Each pattern has its own: two files
// measured with two beams are fitted each with its own polarisations.
extern constinit array1<float> polarp;
extern constinit array1<float> polarm;
extern constinit array1<int> read_strf;
extern constinit array1<float> cthm;      // monochromator polarisation coefficient
extern constinit array1<float> rlim;      // angle limit of the asymmetry correction
extern constinit array1<float> wdt;       // peak range in units of the FWHM
extern constinit array1<float> bkpos;     // origin of the polynomial background
extern constinit array2<float> tmv;       // absorption values of the instrument line
extern constinit array1<float> rmut;      // absorption term
extern constinit array1<float> toftet;    // 2theta of the detector bank
extern constinit array1<float> fwindow;   // window of the Fourier-filtered background
extern constinit array2<float> u;         // U, V, W for the two wavelengths
extern constinit array2<float> vv;
extern constinit array2<float> w;
extern constinit array1<float> ulor;      // Lorentzian U and V
extern constinit array1<float> vlor;
// Time of flight = zero + Dtt1 d + Dtt2 d^2 + Dtt_1overd / d.
extern constinit array1<float> dtt1;
extern constinit array1<float> dtt2;
extern constinit array1<float> dtt_1overd;
extern constinit array1<float> dtt1t; // constants of the thermal region
extern constinit array1<float> dtt2t;
// The same instrument constants and peak-shape coefficients as the resolution file gives them.
extern constinit array1<float> zero_i;
extern constinit array1<float> dtt1_i;
extern constinit array1<float> dtt2_i;
extern constinit array1<float> dtt_1overd_i;
extern constinit array1<float> zerot_i;
extern constinit array1<float> dtt1t_i;
extern constinit array1<float> dtt2t_i;
extern constinit array1<float> toftet_i;
extern constinit array1<float> alfa0_i;
extern constinit array1<float> alfa1_i;
extern constinit array1<float> beta0_i;
extern constinit array1<float> beta1_i;
extern constinit array1<float> alfaq_i;
extern constinit array1<float> betaq_i;
extern constinit array1<float> alfa0t_i;
extern constinit array1<float> alfa1t_i;
extern constinit array1<float> beta0t_i;
extern constinit array1<float> beta1t_i;
extern constinit array1<float> sig0_i;   // Gaussian variance coefficients
extern constinit array1<float> sig1_i;
extern constinit array1<float> sig2_i;
extern constinit array1<float> sigq_i;
extern constinit array1<float> gamma0_i; // Lorentzian coefficients
extern constinit array1<float> gamma1_i;
extern constinit array1<float> gamma2_i;
extern constinit array1<float> xcross_i; // epithermal-thermal crossover
extern constinit array1<float> wcross_i;

// ---- Laue patterns ------------------------------------------------------------------------

extern constinit array1<float> lambda_min;           // incident spectrum
extern constinit array1<float> lambda_max;
extern constinit array1<float> lambda_norm;
extern constinit array1<float> delta_sintl;          // sin(theta)/lambda step of the histogram
extern constinit array1<int> n_lambd;                // coefficients of the incident spectrum
extern constinit array1<int> n_labs;                 // of absorption
// The codes of the absorption codes line of a Laue pattern (4 of model 1,
// 6 of model 2) as the file gives them: the intensities take no absorption
// factor, so they are not refined; the rewritten file keeps them.
extern constinit array2<float> laue_abs_codes;
extern constinit array1<int> n_leff;                 // of detector efficiency
extern constinit array1<int> n_lsets;                // scale groups of the Laue data
extern constinit array1<fstring<80>> laue_histogram; // flux-versus-wavelength histogram file
// Reader-sized: the Laue intensity files of each pattern, (n_lsets of the
// first Laue pattern read) by NPATT; allocated once by the Laue reader.
extern constinit array2<fstring<80>> laue_files;
// Reader-sized: the wavelengths of each Laue pattern's histogram file, (lines
// of the first histogram file read) by n_patt; allocated once by the run set-up.
extern constinit array2<float> wave;

// ---- excluded regions and background points ---------------------------------------------------

extern constinit array2<float> alow;  // lower limit of each excluded region
extern constinit array2<float> ahigh; // upper limit
extern constinit array2<float> pos;   // positions of the background points

// ---- extra scattering factors ------------------------------------------------------------------

extern constinit array2<fstring<4>> nam; // species name
extern constinit array2<int> ity;        // kind of scattering factor
extern constinit array2<int> npsc;       // tabulated points read
extern constinit array2<float> dfp;      // f'
extern constinit array2<float> dfpp;     // f''
extern constinit array3<float> star;     // sin(theta)/lambda of the table; -100 ends it
extern constinit array3<float> ac;       // tabulated values or nine coefficients
// The extra entries of the coefficient form, per entry and pattern:
// abscissa and value (the entries of the species read last).
extern constinit array2<float> posi;
extern constinit array2<float> scat;

// ---- intensity-correction table ------------------------------------------------------------------

extern constinit array2<float> corrp;
extern constinit array2<float> corrv;

// ---- global parameters of each pattern (value, refinement code, parameter number) ----------------

extern constinit array2<float> glb;
extern constinit array2<float> aglb;
extern constinit array2<int> lglb;

// ---- statistics of the last cycle ----------------------------------------------------------------

extern constinit array1<int> num;      // observations of the profile set
extern constinit array1<int> num1;     // of the background-corrected set
extern constinit array1<float> freed;  // degrees of freedom |num - P|
extern constinit array1<float> freed1; // |num1 - P|
extern constinit array1<float> r_patt;
extern constinit array1<float> r_wpatt;
extern constinit array1<float> cr_patt;
extern constinit array1<float> cr_wpatt;
extern constinit array1<float> er_patt;
extern constinit array1<float> er_wpatt;
extern constinit array1<float> ecr_patt;
extern constinit array1<float> ecr_wpatt;
extern constinit array1<float> r_expected;
extern constinit array1<float> er_expected;
extern constinit array1<float> rx1;    // expected weighted R-factor
extern constinit array1<float> rx11;
extern constinit array1<float> chi2;   // chi2 of the pattern
extern constinit array1<float> cchi2;  // conventional chi2
extern constinit array1<float> n_st;
extern constinit array1<float> n_sb;
extern constinit array1<float> devinc;
extern constinit array1<float> edevinc;
extern constinit array1<float> dstar;
extern constinit array1<float> edstar;
extern constinit array1<float> dw;     // Durbin-Watson statistic
extern constinit array1<float> edw;
extern constinit array1<float> qdw;    // expected Durbin-Watson values
extern constinit array1<float> qdw1;
extern constinit array1<float> s1;     // sums over the points for R-factors and chi2
extern constinit array1<float> s2;
extern constinit array1<float> s3;
extern constinit array1<float> es1;
extern constinit array1<float> es2;
extern constinit array1<float> es3;
extern constinit array1<float> d1;
extern constinit array1<float> d2;
extern constinit array1<float> ed1;
extern constinit array1<float> ed2;
extern constinit array1<float> eqq1;
extern constinit array1<float> eqq2;
extern constinit array1<float> qq1;
extern constinit array1<float> qq2;
extern constinit array1<float> yinv;
extern constinit array1<float> eyinv;
extern constinit array1<float> scor;   // factor for the standard deviations
extern constinit array1<int> iord1;    // first and last reflection of the current range
extern constinit array1<int> iord2;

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
extern constinit array1<wght_coeff_type> wght;

} // namespace quelmark_params
