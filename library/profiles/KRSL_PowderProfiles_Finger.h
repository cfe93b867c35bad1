// krsl_powderprofiles_finger: the pseudo-Voigt peak of a constant-wavelength
// powder pattern convoluted with the asymmetry of axial divergence, by the
// method of L. W. Finger, D. E. Cox and A. P. Jephcoat, J. Appl. Cryst. 27,
// 892 (1994): the profile at 2theta is the weighted mean of pseudo-Voigt
// peaks centred at the angles phi from the lowest angle Emin reached by the
// divergent rays up to the peak position 2theta0, under the weight function
// of the sample and detector half-heights over the goniometer radius (S/L
// and D/L), integrated by Gauss-Legendre quadrature.
//
// The quadrature rules: the positive halves of the Gauss-Legendre rules of
// 14 orders (6 to 1000 points) on [-1, 1], abscissae in xp and weights in
// wp, one block after the other (block k holds elements fstterm(k) + 1 to
// fstterm(k) + nterms(k)/2, ascending abscissae).  init_prof_val computes
// them: the roots of the Legendre polynomial P_n by Newton's method from
// Tricomi's estimate, in double precision to the last bit, and the weights
// 2 / ((1 - x^2) P_n'(x)^2), rounded to single precision.
//
// The weight goes as 1/|cos phi|, so a peak above 90 degrees is the mirror
// image of the one at 180 - 2theta0; the quadrature order follows the width
// |2theta0 - Emin| of the range on either side of 90 degrees.  Near
// 2theta0 the weight's cos^2 phi - cos^2 2theta0 is taken as
// sin(2theta0 + phi) sin(2theta0 - phi) with 2theta0 - phi from the node,
// free of cancellation.  The profile is the ratio of two quadrature sums,
// and its derivatives by S and D are those of that ratio.
//
// prof_val keeps the geometry of its last evaluation (a cache keyed on the
// peak position and the two asymmetry values), so the points of one
// reflection compute it once.  Single precision, but for the cosine of each
// angle phi.  No failure is reported: the band within 0.4 degrees of
// 2theta0 = 90 and the tests of small parameters keep the geometry away from
// its singular cases.
#pragma once

#include <cstddef>
#include <vector>

#include "text_records/KRSL_Text_Records.h"

namespace krsl_powderprofiles_finger {

inline constexpr int n_orders = 14;
inline constexpr int n_nodes = 1883; // xp(1..1883); xp(0) = 0

// ---- module data -------------------------------------------------------------------------

inline krsl_text_records::named_fixed_array1<float, 0, n_nodes, "xp"> xp;
inline krsl_text_records::named_fixed_array1<float, 0, n_nodes, "wp"> wp;
inline constexpr krsl_text_records::named_fixed_array1<int, 1, n_orders, "nterms"> nterms = {
    6, 10, 20, 40, 60, 80, 100, 150, 200, 300, 400, 600, 800, 1000};
inline constexpr krsl_text_records::named_fixed_array1<int, 1, n_orders, "fstterm"> fstterm = {
    0, 3, 8, 18, 38, 68, 108, 158, 233, 333, 483, 683, 983, 1383};
inline bool init_profval = false;

// The key of the cached geometry (the last evaluation that computed it), one
// per thread: the geometry is computed again for any other position or
// asymmetry, so a value never depends on the evaluations before it.
inline thread_local float twoth0_prev = 0.0f;
inline thread_local float asym1_prev = 0.0f;
inline thread_local float asym2_prev = 0.0f;

// ---- operations --------------------------------------------------------------------------

// The nodes and weights of the Gauss-Legendre rule of order n on [-1, 1]
// whose abscissae are positive (n/2 of them for an even n), ascending, in
// double precision.
void gauss_legendre_half(int n, std::vector<double>& x, std::vector<double>& w);

// Fills xp and wp (element 0 is 0) and sets init_profval.
void init_prof_val();

// The block of the quadrature order for a range of twoth0 - Emin degrees:
// the first k with nterms(k) >= int(1000 range), 14 when none is.
int quadrature_order(float range_degrees);

// The profile value at twoth of the peak at twoth0 with FWHM gamma and
// mixing eta, and its derivatives by twoth0 (dprdt), gamma (dprdg), eta
// (dprde) and the two asymmetry values (dprds, dprdd).  asym1, asym2: S/L
// and D/L, or (D+S)/L and (D-S)/L with use_hps.  Without use_asym (or
// within 0.4 degrees of 90) the plain pseudo-Voigt.  The tables must be
// filled (init_prof_val).
void prof_val(float eta, float gamma, float asym1, float asym2, float twoth, float twoth0, float& dprdt, float& dprdg,
              float& dprde, float& dprds, float& dprdd, float& value, bool use_asym, bool use_hps);

// The unit-area pseudo-Voigt eta L + (1 - eta) G at x - x0 and its
// derivatives by x0, gamma and eta.
void psvoigtian(float x, float x0, float eta, float gamma, float& dprdt, float& dprdg, float& dprde, float& value);
// The unit-area Gaussian of FWHM gamma, zero beyond 6 FWHM.
void gaussian(float x, float x0, float gamma, float& dgdt, float& dgdg, float& value);
// The unit-area Lorentzian of FWHM gamma.
void lorentzian(float x, float x0, float gamma, float& dldt, float& dldg, float& value);
// (ln|sin phi + 1| - ln|sin phi - 1|) / 4, phi in radians.
float extra_int(float phi);
// The integral of the weight function from e to t0 (radians).
float dfunc_int(float e, float t0);

// prof_val at every abscissa of points into values (derivatives dropped):
// with asymmetry when |asym1| + |asym2| >= 1e-5, and in the (D+S), (D-S)
// form when |asym2| < 1e-5.  values takes as many values as points.
void calc_pseudo_voigt(krsl_text_records::cvec_view<float> points, krsl_text_records::vec_view<float> values,
                       float twoth0, float eta, float gamma, float asym1, float asym2);

} // namespace krsl_powderprofiles_finger
