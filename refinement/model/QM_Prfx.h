// prfx: the profile point and the reflection being evaluated, with the
// inputs and outputs of the peak-shape function.  The profile loops (the
// least-squares cycle for constant-wavelength and energy-dispersive data, the
// Bragg R-factors, the final calculation, the writers of profile files and
// of phase contributions) set the inputs before each call of the peak-shape
// function and read its outputs afterwards.  The start values of each run set
// every field to zero except tof_alfa, tof_beta, tof_gamma, tof_eta,
// dspacing, kappa and use_hps, which keep their last values.
//
// Profile numbers: 4 three-part and -4 two-part split pseudo-Voigt, 7 and 12
// axial-divergence asymmetry, 9, 10 and 14 time-of-flight back-to-back
// exponentials convoluted with a pseudo-Voigt, 11 split pseudo-Voigt, 13 the
// time-of-flight Ikeda-Carpenter shape.
#pragma once

namespace prfx {

inline thread_local float twotheta = 0.0f; // abscissa of the current point, in the unit of the pattern
inline thread_local float twoth0 = 0.0f;   // position of the current reflection
inline thread_local float delta = 0.0f;    // twotheta - twoth0
inline thread_local float tl1 = 0.0f;      // FWHM of the reflection (left half for profile 11)
inline thread_local float tl2 = 0.0f;      // right half width of profile 11
inline thread_local float dd = 0.0f;       // displacement of the side components (profiles 4, -4)
inline thread_local float ci = 0.0f;       // weight of the side component at twoth0 - dd
inline thread_local float cd = 0.0f;       // weight of the side component at twoth0 + dd (profile 4)
inline thread_local float s_l = 0.0f;      // axial-divergence S/L (profiles 7, 12)
inline thread_local float d_l = 0.0f;      // axial-divergence D/L
inline thread_local bool use_asym = false; // apply the axial-divergence asymmetry
inline thread_local bool use_hps = false;  // handed to the axial-divergence routine; false during every run
inline thread_local float tof_alfa = 0.0f;  // rise coefficient of the TOF profile (9, 10, 13, 14)
inline thread_local float tof_beta = 0.0f;  // decay coefficient
inline thread_local float tof_gamma = 0.0f; // FWHM of the pseudo-Voigt part
inline thread_local float tof_eta = 0.0f;   // mixing parameter of the pseudo-Voigt part
inline thread_local float dspacing = 0.0f;  // d-spacing of the reflection (profile 13)
inline thread_local float kappa = 0.0f;     // Ikeda-Carpenter kappa (profile 13)
inline thread_local int iph = 0;            // phase of the current reflection
inline thread_local float prfder = 0.0f;    // output: derivative factor of the profile (0 when too small to divide by)
inline thread_local float dprdt = 0.0f;     // output: derivative with respect to the position
inline thread_local float dprdg = 0.0f;     // output: with respect to the width
inline thread_local float dprde = 0.0f;     // output: with respect to eta
inline thread_local float dprds = 0.0f;     // output: with respect to S/L
inline thread_local float dprdd = 0.0f;     // output: with respect to D/L

} // namespace prfx
