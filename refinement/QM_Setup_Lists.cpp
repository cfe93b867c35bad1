// qm_running_output: the reflection lists and the closing steps of the run
// set-up (see QM_Setup_Lists.h).
#include "QM_Setup_Lists.h"

#include "QM_InOut.h"

namespace qm_running_output {

namespace {
[[noreturn]] void not_yet(std::string_view what) {
    quelmark_inout::not_available(what, "the run set-up is not complete; nothing has been refined");
}
} // namespace

void remap_limits_and_restraints() { not_yet("the limits and linear restraints after the renumbering of the codes"); }
void phase_reflection_lists(int) { not_yet("the reflection lists of the phases"); }
void independent_laue_reflections() { not_yet("the independent reflections of Laue patterns"); }
void closing_steps() { not_yet("the closing steps of the run set-up"); }
void report_limits_and_search() { not_yet("the report of the parameter limits and of the global search"); }
void set_atz(int, float&, float&, bool, float*) { not_yet("the cell contents of a phase"); }
void get_rotation_matrix_from_info(int, int, std::string_view, krsl_math_3d::mat3_sp&) {
    not_yet("the local axes of multipolar atoms");
}
void set_cell_limits(int, int, krsl_text_records::array1<quelmark_params::log32>&, bool&) {
    not_yet("the limits of the internal cell parameters");
}
void set_calc_mode() { not_yet("the calculation mode of the patterns"); }
void corr_prof(int) { not_yet("the analytic intensity correction"); }
void triplet(krsl_math_3d::vec3_sp&, krsl_math_3d::vec3_sp&, krsl_math_3d::vec3_sp&, int&) {
    not_yet("the orthonormal triplet");
}

} // namespace qm_running_output
