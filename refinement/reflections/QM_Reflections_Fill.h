// reflections_mod, inside the module: what the powder generator (genera) and
// the reflection-file reader (reflec) share: the position of a reflection in
// the units of the pattern and the filling of one position of the
// reflection record (code, multiplicity, special reflections, geometric
// factor, instrumental terms, broadening and widths).
#pragma once

#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"

namespace reflections_mod::detail {

using krsl_math_3d::vec3_sp;

// The position of a reflection and the quantities of its unit.
struct position_type {
    float p = 0.0f;      // position without the zero and the shifts (refs column 2)
    float shift = 0.0f;  // displacement, transparency and hkl-dependent shifts
    float zero = 0.0f;   // zero shift (0 for the two-region time-of-flight model)
    float full = 0.0f;   // zero + shift + p
    float sin2 = 0.0f;   // 2theta: sin^2(theta)
    float sinth = 0.0f;
    float costh = 1.0f;
    float tanth = 0.0f;
    float tan2 = 0.0f;
    float d = 0.0f;      // d-spacing
    float ne = 1.0f;     // two-region time of flight: weights of the epithermal
    float nt = 0.0f;     // and the thermal regions
    float rho = 0.0f;    // density of reflections per step, over rho0
};

// The position of the vector h (s = sin(theta)/lambda, reflection position
// i for the shift models) of phase f in pattern p for wavelength w.  False
// for a 2theta reflection whose sin^2(theta) lies outside [1e-10, 1).
bool reflection_position(int p, int f, int i, int w, const vec3_sp& h, float s, position_type& r);

// What distinguishes the two callers of fill_reflection.
struct fill_options {
    bool from_file = false;   // the reflection-file reader's width rules
    int star = 1;             // multiplier of the star of k (generator with effective moments)
    int magnetic = -1;        // >= 0: ihkl holds this magnetic character instead of j
};

// Fills position i of pattern p for phase f: code of the integer indices
// (hi) with wavelength w, multiplicity m, satellite index j, special
// reflections, geometric factor, instrumental terms, strain and size,
// widths and refs columns 1 to 4 (and 5, 6 for time of flight).  h is the
// scattering vector, s its sin(theta)/lambda.  Returns the geometric factor
// LP that lpabs gave.  nsp0: the special reflections of the phases before f.
float fill_reflection(int p, int f, int i, int w, const vec3_sp& h, float s, const int hi[3], int m, int j,
                      const position_type& pos, int nsp0, const fill_options& opt);

// The limits of pattern p for phase f: positions x_lo..x_hi, sin(theta)/lambda
// s_min..s_max, the d range printed, and the density factor of the estimates.
struct limits_type {
    float x_lo = 0.0f, x_hi = 0.0f;
    float s_min = 0.0f, s_max = 0.0f;
    float d_min = 0.0f, d_max = 0.0f;
    float rho0 = 0.0f;
};
limits_type pattern_limits(int p, int f);

// The mean step of pattern p, (txv(npts) - txv(1)) / (npts - 1); 0 for
// fewer than two points.
float mean_step(int p);
// The lower d limit of a time-of-flight pattern lowered by the margin of
// its range (0.05 below 0.5 A, 0.08 to 0.6, 0.1 to 0.7, 0.15 above), at
// least 0.1, and raised to the user's limit dlim(f, p) when that is larger.
float tof_dmin(float dmin, int f, int p);
// The time of flight of d under the calibration of pattern p, (Dtt1 +
// Dtt2 d) d, and its slope dt/dd = Dtt1 + 2 Dtt2 d: the lower end of a
// list and the density of its reflections where the calibration has no
// linear term (Dtt1 not above 0), whose d comes from tof_d_spacing.
float tof_quadratic_time(int p, float d);
float tof_quadratic_slope(int p, float d);
// The refusal of a time-of-flight calibration of pattern p that gives no
// finite d in the pattern's range (neither Dtt1 nor Dtt2 above 0; for the
// two regions of profile 10, Dtt1 or Dtt1t not above 0), at the
// control-file line of its Dtt1 where that line is known.
std::string tof_calibration_refusal(int p);

// The profile point nearest the position x of pattern p (1 to npts).
int nearest_point(int p, float x);
// The intensity of reflection i at position x of pattern p estimated from
// the pattern: the net count (observed less background) of the nearest
// point times the width refs(i, 1), over the density rho of reflections per
// step (at least 1); at least 0.001.
float pattern_estimate(int p, int i, float x, float rho);

// The instrumental part and the widths of the effective time-of-flight
// coefficients of phase f in pattern p (primes of the width formulas).
struct tof_coefficients {
    float sig2 = 0, sig1 = 0, sig0 = 0, sigq = 0, gam2 = 0, gam1 = 0, gam0 = 0;
    float alpha0 = 0, alpha1 = 0, alphaq = 0, beta0 = 0, beta1 = 0, betaq = 0;
    float alpha0t = 0, beta0t = 0, alpha1t = 0, beta1t = 0;
};
tof_coefficients tof_coefficients_of(int p, int f);

// Whether a list estimated at `estimate` reflections cannot fit the room of
// n reflections: the estimates of the generators are upper bounds, at most
// some 4.7 times the true count, so a list estimated beyond eight times the
// room is refused at once, before it is generated (a tiny wavelength or a
// huge cell).
bool list_cannot_fit(double estimate, int n);
// The report of a list that does not fit: the listing line (maxreflx and
// "  Too many reflections") and the console line with maxreflx.
void too_many_reflections_report();
// The cause, on the console and in the listing: the range of pattern p
// reaches d_min for phase f, and the list down to it passes MaxREFLX; most
// often a wavelength in another unit than angstroms (0.154 for Cu K-alpha
// in nanometres), a cell in nanometres or a 2theta range in radians.
void too_many_reflections_cause(int p, int f, float d_min);
// The group generating the reflections of phase f does not build from
// `symbol` (the error pair of the symmetry library set): with line > 0, the
// control-file line of the symbol, on the console and in the listing, and
// the library's reason whole as the stop message; else the phase, the
// symbol and the reason.  The generator's error pair is set.
void generating_symbol_refused(int f, std::string_view symbol, int line);
// The reflections of a range that a generator leaves out because one of
// their indices lies beyond what the reflection code holds (-128..127):
// counted while the list is laid (fits: false for such a reflection, and
// it is counted; left_out counts one the caller has found beyond the code
// itself), and said once after it on the console and in the listing (say),
// since the list then lacks reflections of the range without a word (a
// cell axis of some hundred angstroms at a short wavelength).
struct indices_beyond_code_type {
    int count = 0;   // reflections left out
    int largest = 0; // the largest index among them, in magnitude
    bool fits(int h, int k, int l);
    void left_out(int h, int k, int l);
    void say(int f, int p) const;
};

} // namespace reflections_mod::detail
