// qm_output_cycles, the agreement factors of integrated-intensity data: for
// one phase of a pattern of integrated intensities (single crystal, flipping
// ratios, intensities extracted from powder patterns) integ_output compares
// the observed and calculated integrated intensities and gives RF, RF2,
// RF2w and the chi2 of the phase, the factors of the fundamental and the
// satellite reflections and, for a magnetic-space-group phase, of its
// nuclear, pure-magnetic and mixed reflections.
//
// Modes: 2 computes and stores (the cycle loop, before the solve); 0 also
// keeps the largest |difference/sigma| of the phase and hands the factors to
// the short report (after the shifts, from the Bragg R-factor step); 1 hands
// them to the final report, the reflection listing and the final files.  A
// single-crystal simulation (icryg 4) ends every call with write_hkl_sx.
// Every call weighs as the calculation it reports did, with that
// calculation's chi2 variance factor, and keeps in q_i2 as the phase's next
// factor the chi2 by the variances without a factor (one rule with the Laue
// and multiphase reports: qm_single_xtal::store_factor).
//
// Reads the reflection arrays of the pattern (irefs, ihkl, icod, ff, corr,
// fobs, sigm, refs(., 4, .), iww), the phase's scale, domain and
// half-wavelength slots of par, the denominators sumif.. of the reader;
// writes sumif2w.., q_i2, r_braggs, r_pmags, r_nucs, r_mags, chi2 of the
// pattern, fobs (simulation), and y, yc, txv, npts of the plotted pattern.
// Single-threaded.
#pragma once

#include <functional>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals_Run.h"

namespace qm_output_cycles {

// The largest |difference/sigma| of each phase and pattern, from the most
// recent mode-0 call for that phase and pattern.  The bad reflections of a
// phase are judged against its own maximum, never against another phase's.
inline constinit krsl_text_records::array2<float> maxdelt{"MAXDELT", 1, quelmark_params::NPHT, 1, quelmark_params::NPATT};

// The factors of the last call, read by the reports.  Percentages.
struct integ_factors_type {
    int neff = 0;                      // counted reflections
    float rf = 0, rf2 = 0, rf2w = 0;   // all counted reflections
    float chi2 = 0;
    float rflip = 0, rflipw = 0;       // flipping ratios (itypdata 2)
    float rf_f = 0, rf2_f = 0, rf2w_f = 0; // fundamental reflections (nvk /= 0)
    float rf_s = 0, rf2_s = 0, rf2w_s = 0; // satellite reflections (nvk /= 0)
    // Magnetic-space-group phase, by class (nuclear, pure magnetic, mixed):
    // RF, RF2, and the denominators (sums of observed amplitudes and values).
    float rf_class[3] = {0, 0, 0}, rf2_class[3] = {0, 0, 0};
    float df_class[3] = {0, 0, 0}, di_class[3] = {0, 0, 0};
};
inline integ_factors_type integ_factors;

// The reflections of the last final (mode 1) call, in processing order, for
// the reflection listing and the final files: slot, calculated value (with
// its lambda/2 part), magnetic value, lambda/2 part, group sum (carriers),
// difference/sigma; a member of a summation group (negative observation)
// and whether the reflection counted.
struct integ_row_type {
    int r = 0;
    float ical = 0, imag = 0, half = 0, group = 0, ds = 0;
    float scale = 0; // the scale of the reflection's code (domain fraction included)
    bool member = false, counted = false;
};
inline std::vector<integ_row_type> integ_rows;

// The steps that integ_output calls and that other subsystems build: the
// reports of modes 0 and 1 (factor report, reflection listing, final files):
// (pattern, phase, mode, cycle); the multiphase single-crystal pattern:
// (pattern, mode, cycle); the on-line plot: (cycle).  An empty member stops
// the run with " => Not yet available in this build of Quelmark: ..." where
// it is needed.
struct integ_stages_type {
    std::function<void(int n, int iph, int mode, int icycle)> report;
    std::function<void(int n, int mode, int icycle)> integ_output_mp;
    std::function<void(int icycle)> plot_patterns;
};
// Empty until the program installs it (quelmark_sub::install_stages, the
// stages of sxtal_mphas/QM_Output_Cycles_Integ_Report.h).
inline integ_stages_type integ_stages;

} // namespace qm_output_cycles
