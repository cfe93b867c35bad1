// quelmark_sub: one run of a control file, from the opening of its files to
// their closing: the run timer, the control file (code + ".pcr", unit 1),
// the listing (".out", unit 7) and the summary (".sum", unit 8) with their
// heads and tails, the reading of the control file, the set-up, the engine
// chosen by the job type and the final calculation.
//
// The stages that belong to other subsystems are called through
// run_stages.  A stage that is not present stops the run at that point with
// a message that names what is not available (and a non-zero exit status):
// the run never pretends to have read, refined or written what it has not.
#pragma once

#include <functional>
#include <string>

#include "final/QM_Final_Calc_Out.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "pcr/QM_Pcr.h"
#include "setup/QM_Running_Output.h"
#include "peaks/QM_Extinction_Correction.h"
#include "montecarlo/QM_Montecarlo.h"
#include "sim_anl/QM_Sim_Anl.h"

namespace quelmark_sub {

struct run_stages_type {
    // The control-file reader: reads the whole control file from unit 1 into
    // the global data model; it rebuilds the run-time part of the model
    // (quelmark_init::rebuild_model) once it knows the number of patterns.
    std::function<void()> read_pcr;
    // The run set-up: tables, codes, observed data, reflection lists, the
    // conditions of the run in the listing.
    std::function<void()> write_out;
    // The least-squares engine: (stop flag, number of refined parameters);
    // a stop flag of 1 on return means that it abandoned the refinement.
    std::function<void(int& stop_flag, int maxs)> iterate;
    // The Monte Carlo search of starting configurations: (pattern).
    std::function<void(int pattern)> monte;
    // Simulated annealing: (pattern, number of parameters with limits).
    std::function<void(int pattern, int nrell)> simulated_annealing;
    // The final calculation and the end-of-run files: (extent of its
    // per-phase work arrays).
    std::function<void(int nphases)> final_calcn_output;
    // The failure of the extinction correction during the run, when there
    // was one: its message (120 characters), else empty.
    std::function<std::string()> extinction_failure;
};

// The stages of this build; empty members are subsystems not yet available.
// A subsystem that lands sets its member here.
inline run_stages_type built_stages() {
    run_stages_type stages;
    stages.read_pcr = read_pcr_mod::read_pcr;
    stages.write_out = qm_running_output::write_out;
    stages.iterate = qm_iterate_calc_cw::iterate;
    stages.monte = qm_montecarlo::monte;
    stages.simulated_annealing = qm_sim_anl::simulated_annealing;
    stages.final_calcn_output = qm_final_calc_out::final_calcn_output;
    stages.extinction_failure = extinction_correction::extinc_failure;
    return stages;
}
inline run_stages_type run_stages = built_stages();

// Installs the members of the stage tables of the lower folders that belong
// to folders above them (the cycle loop's R-factors, reports, restraints,
// viewer files and integrated intensities; the report stages of the Laue
// parameters; the Laue block of the control-file reader and writer; the
// multiphase report and the cell contents of the final calculation), so
// that no folder includes one above it.  Called once per process before the
// first run (main, the tests' environment), never by quelmark: a test that
// puts a fake in one of these tables keeps it for its runs.
void install_stages();

// Set when a run of this process ended its refinement on an unrecoverable
// divergence ("WARNING: Abnormal end, ..."): it has no final calculation, and
// the program ends with exit status 1 after its closing lines, so that a
// failed refinement is never reported as a success.  Stays set for the rest
// of the process (a sequence of runs ends with status 1 as well).
inline bool run_diverged = false;

// One run of the control file of the code quelmark_inout::filenam.  The
// argument is 0 from every caller.  Returns after the end lines, or stops
// the program through quelmark_inout::stop_cond.
void quelmark(int iarg);

// The console start line " => START Date:dd/mm/yyyy  Time => hh:mm:ss.sss"
// (tag "START") or end line (tag "END  ") from fecha's date and time texts.
std::string date_line(std::string_view tag, std::string_view date, std::string_view time);

} // namespace quelmark_sub
