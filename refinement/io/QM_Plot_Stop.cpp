// qm_plot_stop: the on-line plot hook (see QM_Plot_Stop.h).
#include "io/QM_Plot_Stop.h"

#include "io/QM_InOut.h"

namespace qm_plot_stop {

namespace ktr = krsl_text_records;

void plot_patterns(const int& cycle) {
    if (cycle != no_plot_cycle) return;
    // The record is 46 + 3 characters: it fits the 60 of TEXT, padded with blanks.
    ktr::write_text(TEXT, "(2(a,i3))", " => Sorry! Plot_Pattern not available, cycle: ", cycle);
    quelmark_inout::mess_cons(TEXT.view());
}

} // namespace qm_plot_stop
