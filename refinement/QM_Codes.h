// quelmark_codes: the refinement codes of the run, the symmetry constraints
// on them and the numbering of the refined parameters.
//
// The code numbering itself is a later subsystem: the control-file reader
// reaches it through read_pcr_mod::pcr_stages.  This header holds the state
// of the module that the reader already sets, and the cell constraints by
// Laue class, which the reader applies to the cell of every phase and
// pattern (QM_Codes_Cell.cpp).
//
// Written by: the control-file reader (cell_done cleared at the start of
// every reading), the cell constraints (cell_done of a phase once applied,
// the current cell of cellx and its reciprocal metric, the cell codes, the
// cell record cellp of the phase).
// Read by: the cell constraints.
#pragma once

#include "QM_Globals_Run.h"

namespace quelmark_codes {

// Per phase: the crystal-system constraints of the cell have been applied.
inline krsl_text_records::array1<quelmark_params::log32> cell_done{"cell_done", 1, quelmark_params::NPHT};

// The cell constraints of phase iph in pattern ipat, by the Laue class
// quelmark_params::numspg(iph) (1 "-1" .. 14 "m-3m"; for 2/m the unique axis
// named by the setting code of the phase's group): the current cell of
// cellx and the six cell codes apar(iph, 6..11, ipat) are tied and fixed
// (equal axes, angles of 90 or 120 degrees; equal codes for equal
// quantities, 0 for fixed ones).
//  - With running_maximum (the numbering of the codes): a cell code of a
//    (and of alpha on rhombohedral axes) that names no parameter yet
//    (integer part of code/10 zero, |code| >= 0.01) gets the next number,
//    multiplier 1, and the running maximum grows; nothing else is done.
//  - Without it (the control-file reader): then the cell record of the
//    current cell is built (Cartesian frame "AC") and cellx::al receives its
//    reciprocal metric, the diagonal of GR and twice its off-diagonal
//    elements at (1,2), (1,3), (2,3), so that 1/d^2 = al(1,1) h^2 + al(2,2)
//    k^2 + al(3,3) l^2 + al(2,3) kl + al(1,3) hl + al(1,2) hk; the first time
//    in a reading for the phase, the record also goes to cellp(iph).  A cell
//    that is not one (a length or an angle that gives no metric) leaves the
//    library's error pair krsl_crystal_metrics::err_crys set, for the caller.
void cell_const(int iph, int ipat, int* running_maximum = nullptr);

} // namespace quelmark_codes
