// qm_output_cycles, the magnetic phases: the update of the magnetic items
// of one phase after a cycle (moments, magnetic phases, basis-function
// coefficients, cone parameters, domain populations) and their report,
// with the moduli and spherical components of the moments and their
// standard deviations, and the net magnetisation of the cell of a phase
// given by a magnetic space group (mag_write, the report_stages member).
//
// The arithmetic steps (the spherical components, the moduli and their
// standard deviations, the magnetisation of the cell) are in
// magnetic/QM_Output_Cycles_Magnetic_Math.h, which the listing of the
// magnetic structure factors uses as well.
#pragma once

#include "cycles/QM_Output_Cycles.h"
#include "magnetic/QM_Output_Cycles_Magnetic_Math.h"

namespace qm_output_cycles {

// The moments of one magnetic phase after a cycle: the update of their
// columns and their report (atoms of the phase: global atoms atoms_before + 1
// .. atoms_before + natoms; spherical: the moments are given as modulus and
// two angles).
void mag_write(int natoms, int phase, int atoms_before, cycle_state_type& st, bool spherical);

} // namespace qm_output_cycles
