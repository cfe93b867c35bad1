// qm_micro_structure: the microstructural terms of a reflection: strain
// broadening, size broadening and hkl-dependent peak shifts, each with its
// derivatives by the model's parameters.
//
// One calling form: pattern, reflection, (wavelength index,) the scattering
// vector h in reciprocal-lattice units (non-integer for satellites), phase,
// the term (output), q = 1/d^2 of the reflection as the caller computed it,
// the reciprocal quadratic form g of the cell (g(1,1) = A, g(2,2) = B,
// g(3,3) = C, g(1,2) = F, g(1,3) = E, g(2,3) = D, so that
// q = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk; only the upper triangle
// is read), and optionally a vector of 21 derivatives, zeroed on entry and
// filled from its first element by the model's parameters (without it only
// the term is computed).  A model number that a routine does not know gives
// a zero term.  Each term is scaled by a factor of the pattern's unit
// (ixunit: 0 2theta, 1 time of flight, 2 energy; any other unit: 0).
// Everything is single precision.
//
// Strain (strain): the special models 1 to 11 (istr 0), the quartic S_HKL
// form of P. W. Stephens, J. Appl. Cryst. 32, 281 (1999) for the Laue class
// ismo (istr 1), a series of symmetry-adapted harmonics of the direction of
// h (istr 4), and the variance of 1/d^2 from standard deviations and
// correlations of the cell constants (every other istr).  The value is the
// strain addend of the squared Gaussian width divided by tan^2(theta) (d^2
// for time of flight).  Size (sizef): a quadratic form in h, platelets and
// needles about an axis, classes of reflections, linear conditions on h, and
// harmonic series; the value is the size addend of the Lorentzian width
// times cos(theta) (divided by d^2 for time of flight).  Shifts (shifhkl):
// uniaxial, a coefficient per reflection, linear conditions, and a
// quadratic-plus-quartic form by Laue class; the value is the shift of the
// position in the abscissa unit of the pattern.
//
// Reflections with q <= 0 (the origin, which no caller passes) get zero
// terms from every model, as does an axis of zero length.
//
// Reads the global data model (ismo, istr, numspg, isi, ishif, par, savec,
// pst, psz, psh, sizt, cod_hkl, nsizt, shft, nshft, phasen, lamda, dtt1,
// glb, ixunit, maxreflx, sup_spc).  No state survives a call.
#pragma once

#include <array>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_micro_structure {

using deriv_vector = krsl_text_records::fixed_array1<float, 1, 21>;
using metric_view = krsl_text_records::cmat_view<float>;
using krsl_math_3d::vec3_sp;

// ---- the three terms ----------------------------------------------------------------------

// The strain term.  A reflection number above maxreflx stops the run with
// "  Too many reflections passed to STRAIN!".
void strain(int pattern, int reflection, const vec3_sp& h, int phase, float& value, float q, metric_view g,
            deriv_vector* derivs = nullptr);
// The size term of wavelength index 1 or 2.  satellite_set is the satellite
// set of the reflection (reflections_mod::satellite_set): a class of
// reflections (Isize 2 to 14, -14) of a superspace phase is broadened by the
// parameter of that set.
void sizef(int pattern, int satellite_set, int wavelength, const vec3_sp& h, int phase, float& value, float q,
           metric_view g, deriv_vector* derivs = nullptr);
// The hkl-dependent shift.  t is tan(theta) for a 2theta pattern, d for time
// of flight and 1/d for energy (the position of an energy pattern is
// Dtt1/d, and the shift scales like Dtt1 d).
void shifhkl(int pattern, int reflection, int wavelength, const vec3_sp& h, int phase, float t, float& value,
             float q, metric_view g, deriv_vector* derivs = nullptr);

// ---- the terms the models share -------------------------------------------------------------

// True when the linear term of the time-of-flight calibration of a pattern
// carries its slope over the whole range (T = Zero + Dtt1 d + Dtt2 d^2 +
// Dtt_1overd / d, Dtt1 above 0 and at least ten times the largest slope of
// the other terms, 2 |Dtt2| d at the largest d of the range and |Dtt_1overd|
// / d^2 at the smallest): the calibrations of instruments, under which a
// breadth in d becomes one in time by Dtt1 and a reflection is listed at
// Dtt1 d.  False for a calibration without a linear term (Dtt1 not above 0)
// and for one whose Dtt1 is small against the other terms (a Dtt1 refined
// from 0), on which Dtt1 alone would make every broadening vanish; always
// true for the two regions of profile 10 (Dtt1 and Dtt1t above 0).
bool tof_linear_term_dominates(int pattern);

// The slope dT/dd of the time-of-flight calibration of a pattern with which
// a breadth in d becomes one in time of flight, at d: Dtt1 where the linear
// term dominates (tof_linear_term_dominates: the factor the refined
// breadths of stored control files were fitted with), and elsewhere the
// derivative of the calibration, Dtt1 + 2 Dtt2 d - Dtt_1overd / d^2
// (profile 13 has no 1/d term), which Dtt1 alone would make 0 or nearly,
// and with it every size, strain, shift and layer broadening.  Signed: the
// hkl shifts take its sign, the widths its magnitude (a 1/d term above 0
// turns the calibration back at small d, where the slope is below 0).
float tof_breadth_slope(int pattern, float d);

// The d at which the slope dT/dd of a calibration taken whole (not
// tof_linear_term_dominates) goes through 0 inside the d range of the
// pattern's times, d_lo .. d_hi (set): below 0 at the small d of a
// Dtt_1overd above 0, or at the large d of a Dtt2 below 0, where one time is
// given by two d.  0 where it keeps its sign over the range, for a pattern
// that is no time of flight, for profile 10, and for a calibration that
// gives no finite range (which the reflections' generation refuses).
float tof_slope_turn(int pattern, float& d_lo, float& d_hi);

// The unit factor of the strain models at 1/d^2 = q: (180/pi)^2 8 ln 2
// 1.0e-8 for 2theta, 2.5e-9 (dT/dd)^2 for time of flight (tof_breadth_slope),
// 1.0e-8 Dtt1 for energy.
float strain_unit_factor(int pattern, float q);

// The quartic S_HKL terms of a Laue class (1 to 14, or -2 for 2/m with the
// two-fold axis along c) at h, in parameter order; their number (0 for
// another class).  The terms span the quartic forms that the Laue group
// leaves invariant (Stephens, Table 1), trigonal classes on hexagonal axes.
// Where a class has invariants beyond the common forms they come last, so
// that the first terms of every class keep their parameter slots: 4/m adds
// S_310 (h^3k - hk^3) after the four terms of 4/mmm; -3 and -3 R add
// S_121 (h^2kl + hk^2l) after S_211; -3m1 adds S_211 (the form of -3m R)
// and -31m h^2kl + hk^2l (labelled S_121, as in -3) after the three
// hexagonal forms.
int quartic_terms(int laue, const vec3_sp& h, std::array<float, 15>& terms);
// The label of quartic term j (from 1) of a class: the exponents "HKL" of
// the monomial that names it (the listing prints S_HKL for the strain form,
// D4_HKL for the shift form); blank outside the class's terms.
std::string_view quartic_term_name(int laue, int j);
// The quadratic terms of the general shift form of a Laue class, in
// parameter order (the invariant quadratic forms: the metric of the class);
// their number.
int quadratic_terms(int laue, const vec3_sp& h, std::array<float, 6>& terms);
// The label "HKL" of quadratic term j (the listing prints D2_HKL).
std::string_view quadratic_term_name(int laue, int j);
// The numbers of the quartic and quadratic terms of a class (0 for another
// class): the counts the functions above return for any h.
int quartic_term_count(int laue);
int quadratic_term_count(int laue);

// The harmonic terms of the direction (x, y, z) (a unit vector in the
// Cartesian frame of the cell: x along a, z along c*).
// harmonic_strain_terms: the series of strain model istr 4 for Laue class
// ismo; harmonic_size_terms: the series of size model isi 15 to 22.  The
// terms are the unnormalised real spherical harmonics Ylm+- and the cubic
// harmonics Klj of the class; the first is always the constant 1.  Their
// number (0 for a model without a series).
int harmonic_strain_terms(int laue, float x, float y, float z, std::array<float, 9>& terms);
int harmonic_size_terms(int isi, float x, float y, float z, std::array<float, 9>& terms);
// The names of the terms ("Y00", "Y43+", "K41", ...), blank outside the series.
std::string_view harmonic_strain_term_name(int laue, int j);
std::string_view harmonic_size_term_name(int isi, int j);
// The number of terms of the strain series of a Laue class (0: none).
int harmonic_strain_term_count(int laue);
// The number of terms of the size series of model isi 15 to 22 (0: none).
int harmonic_size_term_count(int isi);
// The unit vector of the direction of h in the Cartesian frame of the
// phase's cell (cellp): the Cartesian vector of h divided by sqrt(q).
vec3_sp scattering_direction(int phase, const vec3_sp& h, float q);

// The quadratic form g of the reciprocal cell of phase `phase` in pattern
// `pattern` from its metric slots 6 to 11 (A, B, C, D, E, F): g(1,1) = A,
// g(2,2) = B, g(3,3) = C, g(2,3) = D, g(1,3) = E, g(1,2) = F, the lower
// triangle 0.
krsl_math_3d::mat3_sp reciprocal_metric(int phase, int pattern);

// w = S.G*.h, the scalar product of the reciprocal-lattice direction s and h
// under the quadratic form g (whose off-diagonal elements are the full cross
// coefficients).
float axis_product(const vec3_sp& s, const vec3_sp& h, metric_view g);
// The factor of an axis model: the cosine of the angle between h and the
// axis of the phase (column phase of axes: the reciprocal-lattice direction
// and its squared length), or with `across` its sine.  False for an axis of
// zero length (no direction, no term).
bool axis_factor(const krsl_text_records::array2<float>& axes, int phase, const vec3_sp& h, float q, metric_view g,
                 bool across, float& factor);

} // namespace qm_micro_structure
