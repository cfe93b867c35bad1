// qm_math: small numerical routines shared by the export writers and the
// cycle results: a range test, the components of a magnetic moment given
// by its length and two polar angles, the application of a symmetry
// operator and a change of setting of a position, and the Fourier
// smoothing of a profile with the fast Fourier transforms it is made of
// (the transforms of Press, Teukolsky, Vetterling and Flannery, Numerical
// Recipes, 2nd ed., sections 12.2, 12.3 and 13.3).
//
// Arithmetic in single precision except where a routine says otherwise;
// angles in degrees.  No state; nothing is read from or written to the
// data model.  Only smooft can fail: it stops the run through
// quelmark_inout::stop_cond.  Single-threaded.
#pragma once

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_math {

// a <= x <= b, both bounds included; false when any of them is not a number.
bool belong(float x, float a, float b);

// The moment of length m with azimuth phi and polar angle theta, c =
// (m sin theta cos phi, m sin theta sin phi, m cos theta) in an orthonormal
// frame, in components along two axes at the angle gamma in the plane of
// the first two orthonormal axes (the first along x) and a third along z:
// u = (c1 - c2 cos gamma / sin gamma, c2 / sin gamma, c3).
void spherx_gam(float m, float phi, float theta, float gamma, krsl_math_3d::vec3_sp& u);

// The same moment c through the matrix t, each component scaled:
// u_i = s_i (t c)_i.
void spherx_mat(float m, float phi, float theta, const krsl_math_3d::mat3_sp& t, const krsl_math_3d::vec3_sp& s,
                krsl_math_3d::vec3_sp& u);

// The operator (r, tr) applied to x with the translation taken n times:
// xp = r x + n tr.
void apsym(const krsl_math_3d::mat3_sp& r, const krsl_math_3d::vec3_sp& x, krsl_math_3d::vec3_sp& xp,
           const krsl_math_3d::vec3_sp& tr, int n);

// The position x in a new setting: x := transpose(mt) (x - org), the row
// vector x - org times mt.
void change_setting(const krsl_math_3d::mat3_sp& mt, const krsl_math_3d::vec3_sp& org, krsl_math_3d::vec3_sp& x);

// In-place radix-2 complex transform of nn values held as (real, imaginary)
// pairs in d(1) .. d(2 nn): F_k = sum_j d_j exp(isign 2 pi i j k / nn),
// isign +1 or -1, unnormalised.  Twiddle factors by the trigonometric
// recurrence in double precision; the data stay single precision.
void four1(krsl_text_records::array1<float>& d, int nn, int isign);

// Transform of n real values d(1) .. d(n) (n a power of two, or 1) through
// four1 on n/2 complex values.  isign = +1: the forward transform
// F_k = sum_j d_j exp(2 pi i j k / n), packed as d(1) = F_0,
// d(2) = F_(n/2), d(2k+1), d(2k+2) = real and imaginary part of F_k for
// k = 1 .. n/2 - 1.  Any other isign: the inverse of that packing, which
// returns n/2 times the values first transformed.
void realft(krsl_text_records::array1<float>& d, int n, int isign);

// Low-pass Fourier smoothing of y(1) .. y(n) with a window of pts points.
// The padded length m is the smallest power of two not below
// int(n + 2 pts) (at least 2); m > capacity stops the run with "=> Too many
// points for Fourier filtering!".  y(n+1) .. y(m) are set to 0; the first
// m/2 values are transformed, coefficient j damped by
// max(0, (1 - (pts/m)^2 j^2) / (m/2)) (every later one zeroed once a factor
// is 1.0e-8 or below; the pairs up to y(m) take the factors too), the
// highest by max(0, (1 - pts^2/4) / (m/2)), and transformed back without
// normalisation: y(1) .. y(m/2) hold one half of the filtered values.  The
// callers pass twice their number of points with the second half zero and
// add twice the result to their profile.  y must have indices 1..capacity.
void smooft(krsl_text_records::array1<float>& y, int n, float pts, int capacity);

} // namespace qm_math
