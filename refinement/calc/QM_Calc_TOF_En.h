// qm_calc_tof_en: the per-reflection calculation of the two kinds of pattern
// whose abscissa is not an angle, time of flight (ixunit 1) and energy
// dispersive (ixunit 2), and their profile summation.
//
// calcul_tof computes once per cycle and reflection what does not depend on
// the point: the d-spacing from the current cell, the per-reflection part of
// the position (Dtt1 d plus the hkl shift, the special shift and the
// instrumental shift; for profile 10 the epithermal and thermal positions
// joined by 0.5 erfc(Wcross (Xcross - 1/d))), the rise and decay rates of
// the shape, the Gaussian variance sigma^2 and the Lorentzian FWHM gamma
// (polynomials in d with strain, size and layer terms), the total width and
// mixing of Thompson, Cox and Hastings, the geometric factor at the current
// d (refs column 3 follows the cell), F^2 with its corrections, and the
// derivative entries of every refined parameter: an intensity parameter the
// derivative of I = F^2 corr, a width parameter I times the derivative of
// sigma^2 or gamma, a rise or decay parameter I times that of alpha or beta,
// a position parameter minus I times the derivative of the position (the
// shapes differentiate by the distance point - position); the cell (and
// the vectors of a satellite) I times the derivative of 1/d^2, and the
// bank's 2 sin(theta) I, each with the parts of the derivative of the peak
// kept in the slot (position, widths, rates, the storage term of profile
// 13, geometric factor and corrections), which the summation combines with
// the shape's own derivatives.  The shapes are those of
// krsl_powderprofiles_tof (profiles 9, 10 and 14 the back-to-back
// exponentials with a pseudo-Voigt, 14 with the rates of 9, 13 the
// Ikeda-Carpenter pulse, 7 the pseudo-Voigt: the same shape without rise
// and decay); a reflection of any other profile adds nothing.
//
// calcul_en is the energy-dispersive twin of the constant-wavelength
// calculation: the position E = Dtt1 / d plus the hkl shift (taken with t =
// 1/d), the zero and Dtt2 / d^2 at every point; HG^2 = W + G + V E + U' E^2,
// for profile 7 HL = X' E + Y' and the Thompson-Cox-Hastings H and eta; the
// shapes and the distribution of the derivatives are those of constant
// wavelength with E in place of tan(theta).
//
// Both store the terms the points read in the slot of the reflection, so
// the point loop of the engine (blocks of points over threads, sums in an
// order fixed by the points) serves them unchanged: summat_tof and summat_en are
// the engine's summation of one point, which takes the shape by the x unit.
// The window of a time-of-flight reflection is one rule for the assignment
// of reflections to points, the summation and the R-factors: tof_reach.
#pragma once

namespace qm_calc_tof_en {

// The per-reflection calculation of reflection ir of pattern n; the flags
// become true on a negative Gaussian or Lorentzian width (time of flight:
// outside the excluded regions).
void calcul_tof(int ir, int n, bool& neg_gauss, bool& neg_lor);
void calcul_en(int ir, int n, bool& neg_gauss, bool& neg_lor);

// The derivatives of the Thompson-Cox-Hastings width H and mixing eta of a
// time-of-flight peak of Gaussian variance sigma2 (HG = sqrt(8 ln 2
// sigma2)) and Lorentzian FWHM gamma, taken at its width h: dH/dHG, dH/dHL,
// d eta/d sigma2 and d eta/d gamma (H moving with them), and d eta/dH at
// fixed HL (Thompson, Cox and Hastings, J. Appl. Cryst. 20 (1987) 79).  A
// width h of 0 gives zeros.
void der_eta_sg(float sigma2, float gamma, float h, float& dh_dhg, float& dh_dhl, float& deta_dsigma2,
                float& deta_dgamma, float& deta_dh);

// The profile summation of point i of pattern n at abscissa x.
void summat_tof(int i, int n, float x);
void summat_en(int i, int n, float x);

// The half ranges of the peak of time-of-flight reflection ir on either
// side of its position: krsl_powderprofiles_tof::tof_window of its width
// refs(ir, 1, n), its rise refs(ir, 5, n) and decay refs(ir, 6, n) (profile
// 7: neither); profile 13: tof_carpenter_window of its fast decay refs(ir,
// 5, n) and storage decay refs(ir, 6, n).
void tof_reach(int ir, int n, int npr, float& left, float& right);

} // namespace qm_calc_tof_en
