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

void profilen_further_params(int, int, cycle_state_type&) { pending("the phase-and-pattern parameters of a cycle"); }
void profile_parameters_listing(int, int, cycle_state_type&) { pending("the profile listing of a phase"); }
void integrated_parameters_listing(int, int, cycle_state_type&) { pending("the integrated-intensity listing of a phase"); }
void second_wavelength_shape_listing(int, int, cycle_state_type&) { pending("the second-wavelength and shape listing of a phase"); }
void phase_profile_summary(int, int, cycle_state_type&) { pending("the profile summary of a phase"); }
void integrated_overall_summary(int, int, cycle_state_type&) { pending("the overall parameters of an integrated-intensity phase"); }
void shape_and_shift_summary(int, int, cycle_state_type&) { pending("the additional-shape and shift summary of a phase"); }
void write_hkl_sx(int, int) { pending("the single-crystal reflection file"); }

} // namespace qm_output_cycles

namespace qm_final_calc_out {
void final_pass(int, float) {
    quelmark_inout::not_available("the final pass over the reflections", "no result file has been written");
}
} // namespace qm_final_calc_out
