// qm_plot_stop: the hook through which a refinement would show its patterns
// on screen while it runs.  The cycle loop, the integrated-intensity and
// Laue reports of a cycle, the multiphase single-crystal report and the
// simulated annealing call it after a cycle (or a temperature step) when
// the Ls2 output flag of the plotted pattern is 4 or -4.  No plotting
// program is attached to this build: the hook answers one reserved cycle
// number with a console message and otherwise does nothing.
//
// Reads nothing of the data model; writes only through
// quelmark_inout::mess_cons.  Single-threaded.
#pragma once

#include "text_records/KRSL_Text_Records.h"

namespace qm_plot_stop {

// The cycle number that asks the hook to say that no plot is available.
inline constexpr int no_plot_cycle = 12345678;

// The last message of the hook (blank until the first one).
inline krsl_text_records::fstring<60> TEXT;

// Called with the cycle number the caller is at.  For no_plot_cycle it
// writes " => Sorry! Plot_Pattern not available, cycle: " and the number in
// a field of three characters into TEXT (the number does not fit: "***")
// and sends TEXT to the console or log; any other cycle returns at once.
void plot_patterns(const int& cycle);

} // namespace qm_plot_stop
