// qm_final_calc_out: the final calculation of a run.  After the last cycle
// final_calcn_output completes the calculated profiles with the background,
// recomputes every reflection with the final parameters (the Rietveld
// partition of the observed profile gives Iobs), and writes the end-of-run
// results: background and difference files, the inverse-matrix and
// correlation report, the final reflection listing, the Bragg R-factors and
// weight fractions, the profile files, the list of refined parameters and
// the closing record of the run-parameter file.  Single-threaded; called once
// per run by quelmark_sub.
#pragma once

#include "KRSL_Text_Records.h"
#include "QM_Globals.h"

namespace qm_final_calc_out {

using krsl_text_records::array1;
using krsl_text_records::array2;

// Per phase and pattern results of the R-factor section, zeroed at entry.
inline array2<float> rbrag{"RBRAG", 1, quelmark_params::NPHT, 1, quelmark_params::NPATT};
inline array2<float> sbrag{"SBRAG", 1, quelmark_params::NPHT, 1, quelmark_params::NPATT};
inline array2<float> t2o{"T2O", 1, quelmark_params::NPHT, 1, quelmark_params::NPATT};
inline array2<float> rf{"RF", 1, quelmark_params::NPHT, 1, quelmark_params::NPATT};
// Largest and smallest ordinate of each pattern, for the plot files.
inline array1<float> ymaxi{"YMAXI", 1, quelmark_params::NPATT};
inline array1<float> ymini{"YMINI", 1, quelmark_params::NPATT};

// The final calculation; n is the size of the per-phase work arrays (16).
void final_calcn_output(int n);

// The final pass over the phases and reflections of pattern i (Rietveld
// partition, Iobs and its sigma, Fobs, Fcalc; the final reflection listing
// written on its way).  shift = glb(1, i) + zero_i(i).
void final_pass(int i, float shift);

} // namespace qm_final_calc_out
