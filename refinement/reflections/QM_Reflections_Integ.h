// reflections_mod, integrated intensities: the reader of the integrated
// intensities of one phase in one pattern (read_integ_hkl, squared
// structure factors, structure factors, flipping ratios or powder clusters),
// the reader of a multiphase and multidomain single-crystal file
// (read_multi_integ_hkl), the Lorentz-polarisation-absorption factor of a
// powder cluster (loren) and the extinction correction of one reflection of
// an integrated-intensity pattern (correct_int).
//
// The files are outside input.  Each decodes its data lines with a format
// it gives itself: a format the text-record layer refuses, a header line
// without its fields, a count or index beyond an array, or a data line the
// format cannot decode ends the run with a message that names the file, the
// line and the count of reflections read (quelmark_inout::stop_cond with the
// flag 1).  The single-phase reader fills the arrays of the pattern
// downward from maxreflx, phase after phase; the multiphase reader fills
// them upward from 1 in file order.
#pragma once

#include <cmath>
#include <string>

#include "math/KRSL_Math_3D.h"

namespace reflections_mod {

// The largest flipping ratio R = I+/I-: the flipping-ratio calculation
// bounds a ratio there (a - state that vanishes), and the reader refuses an
// observed ratio above it, which no measurement gives and no model fits.
inline constexpr float max_flipping_ratio = 1.0e6f;

// The largest magnitude of an observation of an integrated-intensity file
// (F^2, the F^2 of a structure factor read as F, or a flipping ratio), of
// its sigma and of the observation over its sigma: the readers' statistics,
// the agreement factors and the least squares add up the squares of these
// in single precision, and at 1e15 a square is 1e30, so that its sums over
// the reflections of a pattern stay numbers.  No measurement comes near it:
// a value beyond it (1e38 still reads as a float) is a mistyped or shifted
// field, which the readers refuse at its line.
inline constexpr float max_integ_observation = 1.0e15f;

// The observed integrated intensities of phase iph in pattern ipat, with the
// header, counts and weighting scheme written to the listing.  A phase with
// propagation vectors is read by the satellite path, not built here: it
// stops naming what is missing.
void read_integ_hkl(int ipat, int iph);
// The multiphase and multidomain file of single-crystal pattern ipat.
void read_multi_integ_hkl(int ipat);

// The chi2 variance factor of phase ph in pattern n by which the variances
// of its observations are multiplied: q_i2 (the chi2 of the previous
// cycle) when Rmuc > 0.9 and q_i2 > 0.1, else 1.  The one rule of the
// reader's weighted sums and of the calculations and their reports.
float integ_variance_factor(int ph, int n);

// The reflection list of phase `phase` for a single-crystal simulation of
// pattern 1, generated within the 2theta range of the pattern at the
// phase's wavelength (and its d limit), sorted, with the reversed copy at
// the top of the arrays (sigma 0.1, code 1); n the capacity (maxreflx).
// ub, when given, the orientation matrix (rows): gam = 1 - HC_3^2 / |HC|^2.
// Failures go through the error pair.
void sx_genera(int n, int phase, const float (*ub)[3] = nullptr);

// The Lorentz-polarisation-absorption factor of a powder cluster: job the
// radiation (0 or 2 X-rays), cthm the monochromator term cos^2(2theta_m),
// rpol the polarisation constant, mur the absorption muR, s2 = sin^2 theta,
// c = cos theta.
float loren(int job, float cthm, float rpol, float mur, float s2, float c);

// The factor corr(reflection, pattern) by which F^2 of the reflection is
// multiplied, by the extinction model of the phase (extinction_correction),
// and deriv of its refined extinction parameters (F^2 / corr times dy/dp).
// h the indices, ss = (sin theta / lambda)^2, lambda the wavelength.  A
// reflection beyond the sphere of reflection (sin theta >= 1) keeps the
// starting factor and sets the error pair of extinction_correction.
// derivatives false: corr alone, deriv left as it is (the evaluations of
// searches and simulations, which take no derivative).
void correct_int(int pattern, int reflection, int phase, const krsl_math_3d::vec3_sp& h, float ss, float lambda,
                 bool derivatives = true);
// Whether the factor that correct_int gives a reflection of indices h of
// the phase in the pattern depends on its F^2: only through an extinction
// model, and not at the origin nor for the integrated intensities of peak
// clusters (|ipow| above 1), whose factor the reflection carries.  Where it
// does not, the factor is the same at every F^2 and sets no error.
bool correction_reads_f2(int pattern, int phase, const krsl_math_3d::vec3_sp& h);
// A reflection of ss = (sin theta / lambda)^2 at wavelength lambda lies on
// or beyond the sphere of reflection (sin theta not below 1): with an
// extinction model, correct_int keeps its starting factor and sets the
// error pair.
inline bool beyond_sphere(float ss, float lambda) { return !(std::abs(std::sqrt(ss) * lambda) < 1.0f); }
// The wavelength of reflection r of phase ph in pattern n: its own (refs
// column 5) where each reflection carries one (jtyp -1), else the phase's
// (r_lambda).
float reflection_wavelength(int n, int ph, int r);
// The extinction factor y depends on F^2 itself: the derivative of F^2 y
// by a parameter of the structure is (y + F^2 dy/dF^2) dF^2/dp.  Multiplies
// the derivatives (or relative derivatives) dF^2/dp held in deriv(1 ..
// maxs) by slope = 1 + (F^2 / y) dy/dF^2, which tends to 1/2 under strong
// extinction, where F^2 y grows as |F|; called by the corrections before
// they store the derivatives by their own parameters.
void extinction_slope(float slope);

} // namespace reflections_mod
