// qm_rfactors: chi-square and R-factors of a profile pattern.
#include "QM_Rfactors.h"

#include "QM_InOut.h"

namespace qm_rfactors {

void chisq1(int, int, int) {
    quelmark_inout::not_available("chi-square and the R-factors of a profile pattern",
                                  "the cycle has no chi-square and nothing has been refined");
}

} // namespace qm_rfactors
