// quelmark_codes: the refinement codes of the run, the symmetry constraints
// on them and the numbering of the refined parameters.
//
// The code numbering itself is a later subsystem: the control-file reader
// reaches it through read_pcr_mod::pcr_stages.  This header holds the state
// of the module that the reader already sets.
//
// Written by: the control-file reader (cell_done cleared at the start of
// every reading), the cell constraints (cell_done of a phase once applied).
// Read by: the cell constraints.
#pragma once

#include "QM_Globals_Run.h"

namespace quelmark_codes {

// Per phase: the crystal-system constraints of the cell have been applied.
inline krsl_text_records::array1<quelmark_params::log32> cell_done{"cell_done", 1, quelmark_params::NPHT};

} // namespace quelmark_codes
