// qm_superspacegroups, structure factors of modulated magnetic phases
// (Jbt +7 and -7): the moment of a modulated magnetic atom from its
// spherical Fourier coefficients, and the structure factor of a main or
// satellite reflection with its derivatives, and its twin without them.
//
// The nuclear part is that of the average structure (main reflections
// only); the magnetic part of a reflection whose satellite index, carried by
// an operator, equals plus or minus the q-th satellite set comes from the
// Fourier coefficient (Mcos + i Msin) / 2 of harmonic q (its conjugate for
// minus), that of a main reflection from the homogeneous moment (Janner &
// Janssen, Acta Cryst. A33 (1977) 408; Petricek, Fuksa & Dusek, Acta Cryst.
// A66 (2010) 649).  Moments are components along the unit vectors of the cell
// axes in Bohr magnetons; magnetic amplitude 0.2695420113693928 (10^-12 cm)
// per Bohr magneton.
#pragma once

#include "math/KRSL_Math_3D.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_superspacegroups {

using krsl_text_records::fixed_array1;

// The magnetic scattering amplitude of one Bohr magneton (10^-12 cm).
inline constexpr double magnetic_amplitude = 0.2695420113693928;

// Components along the cell axes (1-3 cos part, 4-6 sin part) of the Fourier
// term of atom i whose six spherical values (Mcos, phi_cos, theta_cos, Msin,
// phi_sin, theta_sin; degrees) start at column ip of xl, phase n; values of
// at most 1e-4 become 0.  dsph: their derivatives (1-3 by Mcos, 4-6 by Msin,
// 7-9 by phi_cos, 10-12 by phi_sin, 13-15 by theta_cos, 16-18 by theta_sin;
// per degree for the angles); stfour: their standard deviations, each
// propagated from the codes of the three values it depends on through the
// covariance of the refined parameters (quelmark_util::derived_sigma; the
// listed deviations svalx, uncorrelated, where no covariance is held).
// A non-magnetic atom (n_t other than 1 and 3) leaves every output alone.
void get_magmom_cryst(int n, int i, int ip, fixed_array1<float, 1, 6>& tfour,
                      fixed_array1<float, 1, 6>* stfour = nullptr, fixed_array1<float, 1, 18>* dsph = nullptr);

// F^2 of the nuclear part (f2n) and |M_perp|^2 (f2m) of reflection j of
// pattern ip, phase n (atoms i0+1 .. i0+nat), hnn its scattering vector in
// reciprocal-lattice units, s2 = (sin(theta)/lambda)^2; icent = 1 keeps the
// imaginary parts.  Stores asfa, bsfa, phasen and mhv of the reflection and,
// when derivatives are asked for (maxs, Cry, no fixed structure factors),
// adds those of f2n + f2m to deriv.  The reflection is entry ihkl(j, ip)
// of the phase's satellite list, or `entry` where one is given (a
// reflection the list does not hold, as the reflection 2H of a lambda/2
// term).
void stfac_superspace(int ip, int j, int n, int nat, int i0, int icent, const krsl_math_3d::vec3_sp& hnn, float s2,
                      float& f2n, float& f2m, const krsl_superspacegroups::sreflect_type* entry = nullptr);
// The same squares without derivatives for the simulated annealing: the
// scattering factors come precomputed from factors (column 1 nuclear,
// column 2 magnetic form factor), row nat (k2 - j) + k for atom k; f2n =
// A^2 + B^2; phasen is not touched.  Its own coefficient tables and flag.
void stfac_superspace_nodev(int ip, int k2, int j, int n, int nat, int i0, int icent,
                            const krsl_math_3d::vec3_sp& hnn, float s2, float& f2n, float& f2m,
                            const krsl_text_records::array2<float>& factors);

// The reflection 2H of entry H of the satellite list of phase n (the
// reflection that diffracts half the wavelength), its character in the
// phase's superspace group.
krsl_superspacegroups::sreflect_type doubled_entry(int n, const krsl_superspacegroups::sreflect_type& entry);

// The scattering vector h + m1 k1 + ... of entry r of the satellite list of
// phase n in pattern ip (the vectors pvk of the phase).
krsl_math_3d::vec3_sp scattering_vector(int n, int ip, int r);

// Marks the coefficient tables of both kernels to be rebuilt from the
// current parameters (every phase): at the start of a run and of every cycle.
void reset_superspace_tables();

} // namespace qm_superspacegroups
