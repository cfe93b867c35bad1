// look_scatt: the chemical species of every pattern and their scattering
// factors.  Each pattern keeps a table of at most N_SPE species (nam, ac,
// star, npsc, dfp, dfpp of quelmark_params, Patterns): the user-supplied
// species of the control file first (slots 1 .. |nscat|), then those that
// lookup takes from the library's reference tables for the atoms of each
// phase.  Every atom records per pattern which species it scatters with
// (ptr(atom, 1, pattern)) and which gives its magnetic form factor
// (ptr(atom, 2, pattern)).
//
// Record of a species (ac(1..60)):
//   X-rays, electrons:   a1 b1 a2 b2 a3 b3 a4 b4 c, f(0), Z; dfp, dfpp = f', f''
//                        (f', f'' zero for electrons: Mott-Bethe formula)
//   neutrons:            zero coefficients, dfp the coherent scattering length
//   magnetic ions:       <j0> A a B b C c D in ac(1..7); for multipolar atoms
//                        <j2> in ac(8..14), <j4> in ac(15..21), <j6> in ac(22..28)
//   user table:          ac(i) the value at star(i) = 2000 sin(theta)/lambda
//
// A type that the tables do not hold ends the run at set-up through the stop
// routine, after a message that names it.
#pragma once

#include <string_view>

#include "text_records/KRSL_Text_Records.h"

namespace look_scatt {

// Names of the user-supplied objects: 1 .. 8 nuclear objects, 9 .. 15
// magnetic form-factor models.  An atom whose type equals one of them is an
// object.
inline constexpr krsl_text_records::named_fixed_array1<krsl_text_records::fstring<4>, 1, 15, "formff"> formff{
    "SPHS", "PARA", "ELLI", "CYLI", "SASH", "TORE", "SPHE", "ANOM",
    "MPOL", "DIPO", "QUAD", "HXAP", "OCTU", "DISP", "MULT"};

// The species of the atoms of phase iph in pattern n: nspecies is the number
// of user-supplied species of the pattern (|nscat|), anode 1 .. 5 the column
// of f', f'' (Cr, Fe, Cu, Mo, Ag), radiation |jtyp| of the phase in the
// pattern (1 or 3 neutrons, 4 electrons, anything else X-rays).  Appends the
// species not yet in the pattern, fills ptr of every atom of the phase,
// nsave(n) and iform_fac(iph), and lists the species it adds (unit 7).
void lookup(int n, int iph, int natom, int nspecies, int anode, int radiation);

// The magnetic ion that the label of a model atom names, whose tabulated
// <j_L> the radial expansion (MPOL) and the orbital models with a tabulated
// radial function use: M, then the first three characters of the label, or
// its first two and a blank when the second is a digit; upper case ("Ni2"
// gives MNI2, "U4a" MU4).
krsl_text_records::fstring<4> model_ion(const krsl_text_records::fstring<6>& label);
// The number of the tabulated radial integrals <j_0>, <j_2>, .. that the
// library's magnetic form-factor table holds for the ion: 0 when it holds
// no such ion, 1 (<j0> alone), 3 (up to <j4>) or 4 (up to <j6>).
int tabulated_orders(const krsl_text_records::fstring<4>& ion);

// The X-ray coefficients of user-supplied species k of pattern n from the
// reference table by its name (ac(1..11)); the name becomes lower case.
void look_for(int k, int n);

// The value of tabulated species k of pattern n at the abscissa s (2000
// sin(theta)/lambda): linear between the points, the end values outside.
void sfint(int n, float s, int k, float& value);

// ---- fit of X-ray coefficients to a tabulated form factor ---------------------------------------

// Coefficient vector of the fit: (a1, b1, a2, b2, a3, b3, a4, b4, a5, b5),
// F(q) = sum_k a_k exp(-b_k q) over the first P = (m + 1)/2 terms, m =
// min(n, 9), q = (sin theta/lambda)^2.
using fit_vector = krsl_text_records::fixed_array1<float, 1, 10>;

// Fits the nine coefficients of species k of pattern n to the first npts
// pairs posi(i, n) (sin theta/lambda), scat(i, n) (value): the work arrays
// nkfo, sinlam, f; three variable-metric iterations from (1, 2, ..., m);
// ac(1..9, k, n) the coefficients (a zero second amplitude made -1e-6) and
// ac(10) f(0).  npts is cut to the 60 points of the table.
void coef(int k, int npts, int n);
// Variable-metric minimisation (Davidon-Fletcher-Powell, with a cubic line
// step: Fletcher and Powell, Comput. J. 6 (1963) 163) of chis over the first
// n elements of x, iterations steps.  A step whose curvature terms vanish
// (a zero denominator of the metric update or of the line step) ends the
// minimisation with a message on the console, x at its last finite value;
// a zero gradient ends it silently (a minimum).
void steep(fit_vector& x, int iterations, int n);
// Gradient of chis by the coefficient vector (elements m+1 .. 10 zero).
void grad(const fit_vector& x, fit_vector& g);
// Sum of squared residuals of the nkfo points of the work arrays; 0 when
// nkfo < 1.
void chis(const fit_vector& x, float& chi2);

// ---- magnetic form factors and density records of the atoms -------------------------------------

// The magnetic form factor of global atom g in pattern n at s^2: the
// tabulated curve of its species when the pattern has tabulated factors
// (nscat < 0) and the species is one of them, else the <j0> expansion
// A exp(-a s^2) + B exp(-b s^2) + C exp(-c s^2) + D of ac(1..7).
float magnetic_form_factor(int n, int g, float s2);

// True for the phase kinds whose atoms carry a density record (exponents
// and local frame) with a multipolar or orbital model: nuclear and magnetic
// (|Jbt| = 10) and magnetic symmetry modes (Jbt = -6).  In every other kind
// an atom of such a type scatters as a nuclear object only: its model is
// never evaluated and it has no local frame.
bool model_phase(int iph);
// True for the types whose density has a record of the reader and a local
// frame: DIPO, QUAD, HXAP, DISP and MULT.
bool density_record_type(const krsl_text_records::fstring<4>& t);
// True when atom iat of phase iph has a density record: a model phase, a
// type with a local frame and a record of the reader (DIPO QUAD HXAP DISP
// MULT) and the form-factor lines of N_t 4, 5 or -5.  Only such an atom
// has a local frame and a magnetic form factor from its model; any other
// atom of these types scatters as a nuclear object only.
bool has_density_record(int iph, int iat);
// The number of tabulated radial integrals <j_0>, .., <j_2l> that atom iat
// of phase iph takes from its magnetic ion: l + 1 for an orbital model of
// shell l (DIPO, QUAD, HXAP) with a density record whose radial code is
// tabulated (0 to l), 0 otherwise.
int tabulated_radial_orders(int iph, int iat);

} // namespace look_scatt
