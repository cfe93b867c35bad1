// qm_sumarize: the analysis of a profile refinement, pattern by pattern, as
// a block of the summary file (unit 8) and, when Rpa is positive, the
// records EXRP, REFL, REFP, SOLV and SCOR of the run-parameter file
// (unit 2).
//
// It asks how well the refinement is determined: the effective number of
// reflections that the resolution of the data separates (a reflection
// counts x / (sum of the x of the reflections within p FWHM of it), x the
// fraction of the total integrated intensity of its phase, at p = 1, 1/2
// and 1/4) against the number of intensity-affecting parameters; the
// residual a perfect model would leave given the counting statistics (the
// expected Rp, from one Poisson draw of every observed count); the factors
// that scale the standard deviations of the parameters to accuracies (the
// serial-correlation factor SCOR of Berar & Lelann, J. Appl. Cryst. 24
// (1991) 1, and the estimates from the peak width in steps and from the
// effective number of reflections); the refined parameters
// that several values share; and a short verdict.
//
// A reflection whose corrected position lies beyond the last point of the
// pattern (above thmax) is not counted, as the final pass leaves it out;
// like one near an excluded region it still serves as a neighbour.
//
// A figure whose divisor is zero (no reflection counted, an observed sum of
// zero, an effective number equal to the number of intensity parameters in
// Scott's formula, a reduced chi-square of zero) is printed as "n.d."
// (not determined) with one line that says so, and written as 0 in the
// run-parameter file.
//
// The Poisson draws take the seed of qm_final_calc_out::seed_noise, so that
// the expected Rp of one control file is the same in every run.  The
// analysis reads the observed profile and variances of the refinement
// (y and var as the cycles used them).
//
// Called by the final calculation after the R-factors of every pattern;
// it changes no refined value.  Single-threaded.
#pragma once

#include <span>

namespace qm_sumarize {

// The analysis of pattern n with nphase phases and maxs refined
// parameters; per phase (index 0 = phase 1): the chi-square sums of the
// integrated intensities, the Bragg and structure-factor R-factors in per
// cent, and the sums of the observed integrated intensities, which on
// return hold, for the phases that take part (irf not 4), their fractions
// of the total.
void summarize(int n, int nphase, int maxs, std::span<const float> chi2_sums, std::span<const float> r_bragg,
               std::span<const float> r_f, std::span<float> areas);

} // namespace qm_sumarize
