// qm_running_output: the list stage of the integrated-intensity files (see
// QM_Setup_Lists.h).
#include "run/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "setup/QM_Setup_Lists.h"

namespace qm_running_output {

void read_integ_hkl_stage(int i, int n) {
    reflections_mod::read_integ_hkl(i, n);
    if (reflections_mod::err_refmod) quelmark_inout::stop_cond(reflections_mod::err_refmod_mess.trimmed(), 1);
}

void read_multi_integ_stage(int i) {
    reflections_mod::read_multi_integ_hkl(i);
    if (reflections_mod::err_refmod) quelmark_inout::stop_cond(reflections_mod::err_refmod_mess.trimmed(), 1);
}

} // namespace qm_running_output
