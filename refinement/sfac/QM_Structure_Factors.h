// qm_structure_factors: the nuclear structure factor of one reflection of a
// phase in a pattern, summed over the atoms of the phase and the reduced
// operators of its space group, with the derivatives of F^2 by every refined
// atom parameter (coordinates, B, occupancy, beta_ij).
//
// F(h) = flat * sum_atoms (f' + i f'') o T_iso sum_ops T_aniso exp(2 pi i (H.x + h.t)),
// H = R^T h; with the inversion at the origin (icet = 2) only the cosines are
// summed.  A powder reflection takes the Friedel mean
// (|F(h)|^2 + |F(-h)|^2) / 2; a single-crystal list (|Irf| = 4) or an
// integrated-intensity pattern takes |F(h)|^2, unless |ipow| >= 2.
//
// Atom slots of xl/lp/a read: 1..3 x, y, z; 4 B (A^2); 5 occupancy as given;
// 13..18 beta11, beta22, beta33, beta12, beta13, beta23.  Objects (a
// negative species) scatter with factor 1 in this build.
#pragma once

#include "math/KRSL_Math_3D.h"

namespace qm_structure_factors {

// F^2 (times nlatti) of reflection nr of pattern n for phase iph: nsym
// operators (mltg), natom atoms after offset atoms of the earlier phases,
// icent the centrosymmetry indicator (icet), h the indices, s2 =
// (sin theta/lambda)^2.  Writes asfa, bsfa (unless Irf is 3 or -4, whose
// stored values are added), phasen when a Fourier or parameter file asks
// for it, and adds the derivatives into deriv when parameters are refined.
// With final_calc the anomalous terms are left out and no derivative is
// formed (the final calculation).
//
// The derivatives of the Friedel mean leave out the products that hold the
// imaginary part of an object's form factor: exact for atoms, f'' included.
//
// Each atom uses the operators In..Fin of its atom line (isap(1..2, atom)),
// all nsym when either is 0; a range reaching outside 1..nsym keeps the
// operators of the list inside it.
void stfac(int n, int nr, int iph, int nsym, int natom, int offset, int icent,
           const krsl_math_3d::vec3_sp& h, float s2, float& f2, bool final_calc = false);

} // namespace qm_structure_factors
