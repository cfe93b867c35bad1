// qm_structure_factors, form factors of atoms that are not points: objects
// with a shape (spherical shell "SPHS", sphere "SPHE", cylinder "CYLI",
// parallelepiped "PARA", ellipsoid of revolution "ELLI"), the refinable
// anomalous scatterer "ANOM", and the aspherical "SASH" atom whose density
// is a sum of real (or cubic) harmonics times spherical Bessel functions.
//
// Each routine returns the complex form factor of one atom for the
// reflection vector H of one symmetry operator, and, when derivative tables
// are given, the derivatives of its real and imaginary parts by the atom's
// parameter slots (element k: by xl(atom, k)).  The nuclear kernel multiplies
// the atom's scattering by this factor and turns the tables into
// derivatives of F^2.
//
// Slots of the objects (xl(atom, slot)):
//   SPHS: 19 R, 20 P;   SPHE: 19 R, 20 P, 21 mode (1 sphere, 2 the second
//   radial profile);   ANOM: 19 f', 20 f''
//   CYLI: 19 R1, 20 R2, 21 H, 26..28 phi, theta, chi (radians), 29, 30 rho1, rho2
//   PARA: 19..21 X1, Y1, Z1, 22..24 X2, Y2, Z2, 26..28 angles, 29, 30 rho1, rho2
//   ELLI: 19..21 R1, R2, R3, 22 e, 26..28 angles, 29..31 rho1, rho2, rho3
//   SASH: 19 kappa, 20 P_v, 21..20+n the populations of the n harmonics
// The particles' geometry is registered once per refinement cycle in
// form_fac_var (orientation matrix and sizes), with one listing entry each.
#pragma once

#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_structure_factors {

// Derivatives of a form factor by the 80 atom slots.
using slot_table = krsl_text_records::fixed_array1<float, 1, 80>;
// Derivatives of a particle's form factor: 1..3 the angles phi, theta, chi;
// 4..9 the sizes (slots 19..24); 10..12 the contrasts rho (slots 29..31).
using particle_table = krsl_text_records::fixed_array1<float, 1, 12>;

// Form factor of the object atom g (global number) of phase iph in pattern
// n: species the atom's negative species index (its absolute value names
// the associated species), s2 = (sin theta/lambda)^2, h the reflection
// vector of the operator.  fr, fi start at 1, 0.  An atom with a magnetic
// form-factor model (MPOL DIPO QUAD HXAP OCTU DISP MULT) gets the
// scattering factor of its associated species, f' + i f''.  dxir, dxii,
// when given, are cleared and receive the derivatives (only when parameters
// are refined in this run: maxs != 0, |icryg| < 2 and the phase's structure
// refined).  Without the anomalous term (the final calculation) every
// imaginary dispersion part is 0: the f'' of the associated species, and the
// refined f'' of "ANOM".
void form_factor(int n, int iph, int species, int g, float s2, const krsl_math_3d::vec3_sp& h, float& fr,
                 float& fi, slot_table* dxir = nullptr, slot_table* dxii = nullptr, bool anomalous = true);

// The particle form factors (name "CYLI", "PARA" or "ELLI"; any other name
// gives F = 0 and no derivative): the angles phi, theta, chi of the object,
// Q = 4 pi sin(theta)/lambda, the sizes, the contrasts, the polar angles
// thq, phq of the scattering vector in the object's frame, the Cartesian
// reflection vector c (for the orientation derivatives) and the flag that
// asks for the derivatives.  der is cleared.
struct particle_geometry {
    float phi = 0, theta = 0, chi = 0;
    float r1 = 0, r2 = 0, r3 = 0, x2 = 0, y2 = 0, z2 = 0, e = 0;
    float rho1 = 0, rho2 = 0, rho3 = 0;
};
void form_2(std::string_view name, const particle_geometry& geo, float q, float thq, float phq, int flag,
            const krsl_math_3d::vec3_sp& c, float& f, particle_table& der);

// Box of half-sides x, y, z: F = 8 x y z sinc(qx x) sinc(qy y) sinc(qz z),
// qx = Q sin(thq) cos(phq), qy = Q sin(thq) sin(phq), qz = Q cos(thq), and
// (flag != 0) its derivatives by x, y, z, thq, phq.
void parallelepiped(float& f, float q, float x, float y, float z, float thq, float phq, float& dx, float& dy,
                    float& dz, float& dth, float& dph, int flag);

// Single-shell ellipsoid factor g(Q R W), W = sqrt(sin^2 thq + e^2 cos^2 thq),
// g(x) = 3 (sin x - x cos x)/x^3 (1 at x = 0), with its derivatives by R, e
// and thq when flag != 0 (zero otherwise).
void ellipsoide(float& g, float q, float r, float e, float thq, float& dr, float& de, float& dth, int flag);

// Registers object g (global atom number) of the given name as the first
// evaluation in a cycle does (orientation matrix, sizes, listing entry),
// without the cycle guard; the listing header is written once for a run of
// such calls.
void form_1(int g, std::string_view name);

// Form factor of the aspherical SASH atom g: sqrt(4 pi) P_v (f + i f'')
// sum_j j_{l_j}(kappa Q) i^{l_j} Y_j(u) P_j, u the direction of the
// reciprocal vector h in the local frame of the atom's harmonic set.  The
// tables, when both are given, receive the derivatives by kappa, P_v and
// the populations (refined slots only).  Without the anomalous term f'' is 0
// (the odd harmonics still give an imaginary part).
void spher_ffactor(int n, int iph, int species, int g, float s2, const krsl_math_3d::vec3_sp& h, float& fr,
                   float& fi, slot_table* dxir = nullptr, slot_table* dxii = nullptr, bool anomalous = true);

// sin(x)/x, 3 (sin x - x cos x)/x^3 and J1(x)/x with their derivatives,
// continued by their series near x = 0 (limits 1, 1 and 1/2).
double sinc(double x);
double dsinc(double x);
double sphere_g(double x);
double dsphere_g(double x);

} // namespace qm_structure_factors
