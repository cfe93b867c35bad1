// qm_running_output: the list stage of the integrated-intensity files (see
// QM_Setup_Lists.h).
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "setup/QM_Setup_Lists.h"

namespace qm_running_output {

// Failure comes back through the shared err_refmod flag, not a return value, so it is tested
// straight after the call.
void read_integ_hkl_stage(int i, int n) {
    reflections_mod::read_integ_hkl(i, n);
    if (reflections_mod::err_refmod) quelmark_inout::stop_cond(reflections_mod::err_refmod_mess.trimmed(), 1);
}

void sx_genera_stage(int n) {
    namespace qp = quelmark_params;
    float ub[3][3];
    // ub_mat counts from 1 with n as its last index: ub[0][2] takes ub_mat(1, 3, n).
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) ub[r][c] = qp::ub_mat(r + 1, c + 1, n);
    // A null pointer, not a zero matrix, tells sx_genera that ub_given(n) is false; ub is filled
    // either way.
    reflections_mod::sx_genera(qp::maxreflx, n, qp::ub_given(n) ? ub : nullptr);
    if (reflections_mod::err_refmod) quelmark_inout::stop_cond(reflections_mod::err_refmod_mess.trimmed(), 1);
}

void read_multi_integ_stage(int i) {
    reflections_mod::read_multi_integ_hkl(i);
    if (reflections_mod::err_refmod) quelmark_inout::stop_cond(reflections_mod::err_refmod_mess.trimmed(), 1);
}

} // namespace qm_running_output
