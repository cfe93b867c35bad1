// tof_absorption: the angle-dependent coefficients of the cylinder
// absorption of a time-of-flight detector bank, one set per run.
//
// set_coeff(x), x = sin(theta_B) of the bank: t1, t2 the coefficients of
// A. W. Hewat, Acta Cryst. A35, 248 (1979); k0 to k3 those of N. N. Lobanov
// and L. Alte da Veiga (1998) below muR = 3 and k4 to k7 above it, in
// percent.  Written by the run set-up (once per time-of-flight pattern whose
// absorption model is 2 or 4; the last such pattern's set serves the run);
// read by reflections_mod::correctof.
#pragma once

namespace tof_absorption {

inline float t1 = 0.0f, t2 = 0.0f;
inline float k0 = 0.0f, k1 = 0.0f, k2 = 0.0f, k3 = 0.0f, k4 = 0.0f, k5 = 0.0f, k6 = 0.0f, k7 = 0.0f;

void set_coeff(float x);

} // namespace tof_absorption
