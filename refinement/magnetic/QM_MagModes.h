// qm_magmodes: the structure-factor kernel of a phase described by
// structural and magnetic symmetry modes (Jbt -6): a parent structure in a
// magnetic space group (mspg), whose atoms are moved by displacive modes,
// whose occupancies change by occupational modes and whose moments are
// built by magnetic modes (the mode tables of QM_Structure_Factors_Modes.h).
// One pass over the atoms and over every operator of the group (centrings,
// anti-translations and the inversion included) gives both parts,
//   F_N = sum_atoms f o T sum_g D_g e^{2 pi i (h.t_g + H_g.x)},
//   M   = sum_atoms p o T f_m sum_g D_g e^{2 pi i (...)} Q_g m  (Q_g with time inversion),
// F^2_N the Friedel mean |F(h)|^2 / 2 + |F(-h)|^2 / 2 (|F(h)|^2 for a
// multiphase single-crystal pattern with |ipow| <= 1), F^2_M = |M_perp|^2,
// p = 0.2695420086; no centring factor.  By the class ihkl of the
// reflection (0 nuclear, 1 magnetic, 2 both) and mag_only: without a
// nuclear part F^2_N = 0 and asfa, bsfa, phasen are kept; without a
// magnetic part F^2_M = 0 and mhv = 0.  mhv receives M times flat.
//
// stfac_mag_modes adds the derivatives of F^2_N + F^2_M by every refined
// parameter they depend on: the mode amplitudes (through the coordinates,
// occupancies and moment components that are not refined themselves, each
// by the sign of its code) and the refined atom parameters (nuclear terms
// by the sign of the code, magnetic ones by its multiplier), the domain
// matrix and translation included; the value and its derivatives come from
// the same sums, so every derivative is that of the value as computed.
// stfac_mag_modes_nd forms none and takes its form factors from the table
// of qm_sim_anl (column 1 nuclear, 2 magnetic, row (first - nr) natom + i,
// first the upper end of the block; filled by its caller), without anomalous terms, F^2_N = |F(h)|^2.
#pragma once

#include "math/KRSL_Math_3D.h"
#include "sfac/QM_Structure_Factors.h"

namespace qm_magmodes {

using shubnikov_options = qm_structure_factors::shubnikov_options;

void stfac_mag_modes(int n, int nr, int iph, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
                     float s2, float& f2n, float& f2m, const shubnikov_options& opt = {});
void stfac_mag_modes_nd(int n, int first, int nr, int iph, int natom, int offset, int icent,
                        const krsl_math_3d::vec3_sp& h, float s2, float& f2n, float& f2m,
                        const shubnikov_options& opt = {});

} // namespace qm_magmodes
