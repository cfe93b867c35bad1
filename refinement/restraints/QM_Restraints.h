// qm_restraints: the restraints of a refinement.  In this build: the global
// linear restraints on refined parameters, the set-up step that decides
// which of them apply from the sample temperature and lists them, their
// terms in each cycle's normal equations and their report in the cycle
// listing and summary.  The soft distance, angle and moment restraints of a
// phase are not built: their control-file lines stop the run as not
// available.
#pragma once

#include "cycles/QM_Output_Cycles.h"

namespace qm_restraints {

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
