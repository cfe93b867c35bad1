// qm_restraints: the restraints of a refinement.
//
//  - the soft distance, angle and moment restraints of each phase: their
//    set-up listing (with the temperature conditions of the moments), their
//    terms in each cycle's normal equations (slack) and their cycle report;
//  - the global linear restraints on refined parameters: the set-up step
//    that decides which apply from the sample temperature and lists them,
//    their terms in the normal equations (l_restrain) and their report.
//
// A restraint is one extra observation of weight chi2 / sigma^2.  Its
// gradient is taken whole, in the unit of its residual (degrees for an
// angle), over every refined parameter that the values of its atoms follow,
// and its full outer product enters the upper triangle of rjac.  Where the
// gradient has no finite value (two coincident atoms of a distance, an angle
// of 0 or 180 degrees, a zero moment) the restraint counts in the statistics
// but adds no derivative that cycle, with a warning on the console.
#pragma once

#include "cycles/QM_Output_Cycles.h"
#include "math/KRSL_Math_3D.h"

namespace qm_restraints {

// Set-up, phase n: the listing (unit 7) and summary (unit 8) of its soft
// restraints; a moment restraint whose condition does not hold at tsamp(1)
// is switched off (noapply_momc).
void soft_restraints_setup(int n);

// The terms of the soft restraints of every phase in rjac and vx, with the
// computed values (dioc, cangl) and the per-phase statistics.
void slack(float& chi);

// One distance of distance restraint `restraint` of phase `phase` (its
// operator s R and translation t on the second atom, the cell of the phase
// for its first pattern): x1, x2 the fractional positions of the two atoms
// (x2 before the operator), d = |(x1 - (s R x2 + t)) L| in the metric of
// the cell, and the half-derivatives of d^2 by the coordinates of each atom,
// h1 = L (G Delta) and h2 = -s R^T h1 (not divided by d: they stay finite
// for coincident atoms).  A phase or restraint number outside the tables
// gives d = 0 and zero vectors.
void distan2(const krsl_math_3d::vec3_sp& x1, const krsl_math_3d::vec3_sp& x2, float& d, krsl_math_3d::vec3_sp& h1,
             krsl_math_3d::vec3_sp& h2, int phase, int restraint);
// One angle of angle restraint `restraint` of phase `phase`: the angle at
// the second atom in degrees, atoms 2 and 3 taken through their operators
// and translations, and its derivatives (radians per unit of fractional
// coordinate) by the coordinates of each of the three atoms, as the
// restraint pass uses them (it converts them to degrees).  A degenerate
// angle (coincident atoms, 0 or 180 degrees) has no finite derivative: the
// vectors are then 0; so are angle and vectors for numbers outside the tables.
void angle2(const krsl_math_3d::vec3_sp& x1, const krsl_math_3d::vec3_sp& x2, const krsl_math_3d::vec3_sp& x3,
            float& angle, krsl_math_3d::vec3_sp& g1, krsl_math_3d::vec3_sp& g2, krsl_math_3d::vec3_sp& g3, int phase,
            int restraint);

// The cycle report of the distance and angle restraints of a phase.
void restraint_report(int phase, qm_output_cycles::cycle_state_type& st);

// Set-up (after the observed data and the temperature file are read): a
// restraint whose condition "T>v" (v > 0.001) has v >= tsamp(1), or "T<v"
// has tsamp(1) >= v, is switched off (noapply_lin); the block
// " ==>  GLOBAL LINEAR RESTRAINTS" on the listing.
void linear_restraints_setup();

// The terms of the applied linear restraints in rjac and vx (upper
// triangle), with the weight chi / sigma^2; val_linc and sum_lin_res.
void l_restrain(float& chi);

// The cycle report of the linear restraints: the list (print flag) and the
// summary (listing with the print flag, summary file with the final flag);
// the summary's mean divides by the restraints applied, the count it prints.
void linear_restraint_report(qm_output_cycles::cycle_state_type& st);

} // namespace qm_restraints
