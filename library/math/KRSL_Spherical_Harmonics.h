// krsl_spherical_harmonics: angular and radial functions of multipole
// expansions: real spherical harmonics of a direction (two angles or a
// vector), harmonics scaled for charge and spin densities, cubic harmonics
// and the list of those allowed in each cubic point group, associated
// Legendre functions, spherical Bessel functions with their derivatives, and
// the integral of a Slater-type radial function against a spherical Bessel
// function.
//
// A real harmonic is chosen by its degree l, its order m (0 <= m <= l) and
// a type p: p > 0 the cosine type P_l^m(cos theta) cos(m phi), p <= 0 the sine
// type P_l^m(cos theta) sin(m phi), with the factor (-1)^m in P_l^m and unit
// square integral over the sphere.  Angles are in degrees (theta from z, phi
// from x towards y); a direction vector needs three elements and is
// normalised by the operations themselves.
#pragma once

#include <string_view>

#include "math/KRSL_Math_General_Basic.h"
#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"
#include "text_records/KRSL_Text_Records_Messages.h"

namespace krsl_spherical_harmonics {

using krsl_math_general::cvec_view;
using krsl_math_general::mat_view;
using krsl_math_general::vec_view;

// ---- error pair ------------------------------------------------------------------
inline bool err_spher = false;
inline krsl_text_records::message_text err_spher_mess;
void init_err_spher();
// Flag true and the message, cut or padded to its 150 characters (the
// error-pair convention of KRSL_Text_Records_Messages.h).
void set_err_spher(std::string_view message);

// Associated Legendre function P_l^m(x) with the factor (-1)^m, by upward
// recurrence in l; 0 when m < 0, m > l or |x| > 1.
float plgndr(int l, int m, float x);

// Real harmonic (l, m, type p) of the direction (theta, phi) in degrees.
float real_spher_harm_ang(int l, int m, int p, float theta, float phi);
// Real harmonic of the direction of u(1..3); l = m = 0 gives 0.2820948 for any
// u, a vector of squared length at most 1.0e-5 gives 0 otherwise.
float real_spher_harm_ucvec(int l, int m, int p, cvec_view<float> u);
// Density-scaled harmonic c(l, m, type) y(l, m, type) for l, m <= 10, whose
// absolute value integrates over the sphere to 1 (l = 0) or 2 (l > 0); 0 for
// l > 10, m > 10 or m > l.
float real_spher_harmcharge_ucvec(int l, int m, int p, cvec_view<float> u);
// Normalisation constant c(l, m, type) of the density-scaled harmonics
// (cosine type for p >= 1, sine type otherwise); 0 outside 0 <= m <= l <= 10.
double density_harmonic_norm(int l, int m, int p);

// Cubic harmonic K(l, j) of a direction: l = 0, 3, 4, 6..10 by angles, also
// 12, 14, 16, 18 and 20 by vector; j = 1 the first of two harmonics of one l,
// any other j the second.  Any other l gives 0.
float cubic_harm_ang(int l, int j, float theta, float phi);
float cubic_harm_ucvec(int l, int j, cvec_view<float> u);

// The (l, j) pairs of the cubic harmonics allowed in a cubic point group
// ("23", "m3", "432", "-43m", "m3m"; trailing blanks ignored) into columns
// 1..ncoef of lj (2 rows, at least 11 columns), their number in ncoef, and,
// when unit is at least 1, a listing of three records on that unit.  Any other
// text sets the error pair and leaves lj and ncoef alone.
void pikout_lj_cubic(std::string_view group, mat_view<int> lj, int& ncoef, int unit = 0);

// Spherical Bessel functions j_0(x)..j_n(x) and their derivatives by Miller's
// backward recurrence (Zhang and Jin, Computation of Special Functions, 1996):
// element k+1 of jn and djn holds order k.  nm returns the highest order
// computed (below n when the higher orders cannot be reached).  The arrays
// need n + 1 elements; element 2 (order 1) is also written for n = 0 when the
// array has it.
void sphjn(int n, double x, int& nm, vec_view<double> jn, vec_view<double> djn);
// Starting order of the backward recurrence at which |j| is about 10^-mp.
int start1(double x, int mp);
// Starting order for which j_0..j_n all have mp significant digits.
int start2(double x, int n, int mp);
// 0.5 log10(6.28 n) - n log10(1.36 x / n).
double envj(int n, double x);

// Integral over r from 0 to infinity of r^2 r^n exp(-z r) j_l(s r), in closed
// form; 0 unless n >= -1 and 0 <= l <= n + 1.
float int_slater_bessel(int n, int l, float z, float s);
// The same in double precision, for sums whose terms cancel (high radial
// powers); the orders l > n + 1 beyond the closed form (n >= -2, z > 0,
// s >= 0) by quadrature, to about 1e-12 relative, instead of 0.
double int_slater_bessel_dp(int n, int l, double z, double s);

} // namespace krsl_spherical_harmonics
