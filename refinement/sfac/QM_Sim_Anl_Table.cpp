// qm_sim_anl: the scattering-factor table of the fast structure factors
// (see QM_Sim_Anl_Table.h).
#include "sfac/QM_Sim_Anl_Table.h"

#include <algorithm>

#include "model/QM_Globals.h"

namespace qm_sim_anl {

namespace qp = quelmark_params;

void ensure_table() {
    const long rows = std::max(qp::maxpoint, 1);
    if (sf_table.allocated() && sf_table.ubound(1) == rows && sf_table.ubound(2) == 2) return;
    sf_table.allocate(1, rows, 1, 2, 0.0f);
}

float table_value(int ihigh, int irefl, int nat, int i, int c) {
    const long r = table_row(ihigh, irefl, nat, i);
    if (!sf_table.allocated() || r < 1 || r > sf_table.ubound(1) || c < 1 || c > 2) return 0.0f;
    return sf_table(r, c);
}

} // namespace qm_sim_anl
