// Sections of the phase-and-pattern step that are being built: each stops
// the run with " => Not yet available in this build of Quelmark: ..." if called.
#include "QM_Final_Calc_Out.h"
#include "QM_InOut.h"
#include "QM_Output_Cycles_Phase.h"

namespace qm_output_cycles {

namespace {
[[noreturn]] void pending(const char* what) {
    quelmark_inout::not_available(what, "the cycle report of the phase is incomplete");
}
} // namespace


} // namespace qm_output_cycles

namespace qm_final_calc_out {
void final_calcn_output(int) {
    quelmark_inout::not_available("the final calculation and the output files",
                                  "the final calculation has not been made and no result file has been written");
}
} // namespace qm_final_calc_out
