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

void phase_reflection_lists(int) { not_yet("the reflection lists of the phases"); }
void independent_laue_reflections() { not_yet("the independent reflections of Laue patterns"); }
} // namespace qm_running_output
