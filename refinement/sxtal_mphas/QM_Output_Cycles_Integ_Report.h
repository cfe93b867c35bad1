// qm_output_cycles: the agreement factors of one phase of an
// integrated-intensity pattern (the data they leave: cycles/QM_Output_Cycles_Integ.h).
// They call the single-crystal, Laue and multiphase reports, so they live
// above those folders.
#pragma once

#include "cycles/QM_Output_Cycles_Integ.h"

namespace qm_output_cycles {

// The stages of this build for integ_stages: the single-crystal report, the
// multiphase report and the on-line plot.
integ_stages_type built_integ_stages();

// The agreement factors of phase iph in pattern n (see
// cycles/QM_Output_Cycles_Integ.h); a pattern marked multiphase
// (cry_mphas), or phase 0, goes whole to integ_output_mp.
void integ_output(int n, int iph, int mode, int icycle);

} // namespace qm_output_cycles
