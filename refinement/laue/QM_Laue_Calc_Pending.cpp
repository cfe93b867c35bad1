// qm_laue: the corrections of one measured Laue reflection, until their
// module lands in this build: the run stops naming what is missing.
#include "laue/QM_Laue.h"

#include "run/QM_InOut.h"

namespace qm_laue {

void correct_int_laue(int, int, int, const vec3_sp&, float, float, float, int) {
    quelmark_inout::not_available("the Laue intensity corrections", "the refinement cycle cannot go on");
}

} // namespace qm_laue
