// quelmark_sub: one run of a control file.
#include "driver/Quelmark_Sub.h"

#include <cstdlib>

#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "io/QM_Init.h"
#include "data/QM_Read_Intens.h"
#include "magnetic/QM_Flipr_Ratio.h"
#include "io/QM_Util.h"
#include "cycles/QM_Rfactors.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Restraints.h"
#include "export/QM_Util_Out_Studio.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "pcr/QM_Pcr_Write.h"
#include "laue/QM_Laue.h"
#include "laue/QM_Laue_Calc.h"
#include "sxtal_mphas/QM_SXtal_Mphas.h"
#include "sxtal_mphas/QM_Output_Cycles_Integ_Report.h"
#include "setup/QM_Setup_Lists.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "peaks/QM_Irf.h"

namespace quelmark_sub {

namespace ktr = krsl_text_records;
using quelmark_inout::mess_cons;
using quelmark_inout::stop_cond;

namespace {

constexpr int listing = 7;
constexpr int summary = 8;

void to_listing_and_summary(std::string_view line) {
    ktr::write_line(listing, line);
    ktr::write_line(summary, line);
}

void stop_on_file_error() {
    if (quelmark_inout::file_error) stop_cond(quelmark_inout::file_error_mess.view(), 1);
}

// The message lines of the free-format line reader, then the stop.
void stop_on_format_error(std::string_view heading) {
    quelmark_inout::mess_cons_and_listing(heading);
    const auto& m = krsl_string_utilities::mess_findfmt;
    for (int k = 1; k <= m.nlines && k <= 5; ++k) quelmark_inout::mess_cons_and_listing(m.txt(k).view());
    stop_cond(" Program interrupted", 1);
}

using quelmark_inout::not_available;

void head_lines(int unit) {
    ktr::write_line(unit, "");
    ktr::write_line(unit, "");
    for (int k = 1; k <= 6; ++k) {
        std::string_view b = quelmark_inout::banner_line(k);
        ktr::write_line(unit, k == 4 || k == 5 ? ktr::padded(b, 66) : std::string(b));
    }
    ktr::write_line(unit, "");
    ktr::write_line(unit, "");
}

void final_calculation() {
    if (!run_stages.final_calcn_output)
        not_available("the final calculation and the output files",
                      "the final calculation has not been made and no result file has been written");
    run_stages.final_calcn_output(quelmark_params::NPHT);
}

} // namespace

std::string date_line(std::string_view tag, std::string_view date, std::string_view time) {
    return " => " + std::string(tag) + " Date:" + std::string(ktr::substr(date, 7, 8)) + "/" +
           std::string(ktr::substr(date, 5, 6)) + "/" + std::string(ktr::substr(date, 1, 4)) + "  Time => " +
           std::string(ktr::substr(time, 1, 2)) + ":" + std::string(ktr::substr(time, 3, 4)) + ":" +
           std::string(ktr::substr(time, 5, 10));
}

void quelmark(int /*iarg*/) {
    using namespace quelmark_params;
    ktr::fstring<10> date, time;

    quelmark_util::ggtim(1);
    // The control file, and the data file the command line names, before
    // anything is opened.
    quelmark_inout::refuse_inputs_that_are_outputs();
    quelmark_inout::openfile(1, 0, 0);
    stop_on_file_error();

    quelmark_util::fecha(date, time);
    const std::string started(quelmark_util::dat_tim.view());
    mess_cons(" ");
    mess_cons(date_line("START", date.view(), time.view()));
    const std::string code = ktr::trim(quelmark_inout::filenam);
    // The listing and the summary, once the control file has named the data
    // and resolution files (in the reader, or after it): a data file named
    // like one of them is refused before it is truncated.
    quelmark_inout::open_run_outputs = [started, code] {
        quelmark_inout::refuse_inputs_that_are_outputs();
        quelmark_inout::openfile(2, 0, 0);
        stop_on_file_error();
        head_lines(listing);
        head_lines(summary);
        for (int unit : {listing, summary}) {
            ktr::write_line(unit, started);
            ktr::write_line(unit, "");
        }
        to_listing_and_summary(" => PCR file code: " + code);
    };
    // A pseudo-Voigt resolution whose width goes below 0 is told so once
    // the pattern's range is known; a run that stops before is told first.
    quelmark_inout::before_stop = instrumental_resolution::warn_pending_negative_pv_widths;
    int stop_flag = 0;
    mess_cons(" => Reading control file *.PCR ... " + code);

    if (run_stages.read_pcr) {
        run_stages.read_pcr();
    } else {
        // What the reader does first at every run, before it reads past the
        // pattern-count line: one pattern, and the run-time part of the model
        // rebuilt from the dimension file.
        n_patt = 1;
        quelmark_init::rebuild_model();
        qm_superspacegroups::reset_superspace_tables();
        quelmark_inout::inputs_named();
        not_available("the control-file reader", "the control file has not been read and nothing has been refined");
    }
    // A reader that does not call inputs_named leaves the opening to this
    // point.  One that failed before it had read every name leaves the
    // listing and the summary unopened: a name it had not read yet may be
    // one of them, and the run stops here anyway.
    if (quelmark_inout::file_error || krsl_string_utilities::ierr_fmt != 0) quelmark_inout::open_run_outputs = nullptr;
    quelmark_inout::inputs_named();
    stop_on_file_error();
    if (krsl_string_utilities::ierr_fmt != 0) stop_on_format_error(" Error reading the PCR file:");
    if (n_patt > 1 || quelmark_inout::multi_pattern) quelmark_inout::openfile(1000, 0, 0);

    // The observed-data readers start the run with nothing kept from an
    // earlier run of the process (a file left open, the RALF binning).
    qm_read_intens::start_run();
    qm_flipr::start_run();
    extinction_correction::init_extinc_error();
    if (!run_stages.write_out)
        not_available("the run set-up (tables, refinement codes, observed data, reflection lists)",
                      "the observed data have not been read and nothing has been refined");
    run_stages.write_out();
    stop_on_file_error();
    if (krsl_string_utilities::ierr_fmt > 0) stop_on_format_error(" Error during treating the content of the PCR file:");

    switch (std::abs(icryg)) {
    case 3:
        if (!run_stages.simulated_annealing)
            not_available("simulated annealing", "no search has been made and nothing has been refined");
        run_stages.simulated_annealing(1, nrell);
        final_calculation();
        break;
    case 2:
        if (!run_stages.monte)
            not_available("the Monte Carlo search", "no search has been made and nothing has been refined");
        run_stages.monte(1);
        final_calculation();
        break;
    default:
        if (!run_stages.iterate)
            not_available("the least-squares engine", "no refinement cycle has been run");
        run_stages.iterate(stop_flag, maxs);
        if (stop_flag == 0)
            final_calculation();
        else
            run_diverged = true;
        break;
    }
    if (run_stages.extinction_failure) {
        const std::string m = run_stages.extinction_failure();
        if (!m.empty()) mess_cons(ktr::padded(m, 120));
    }

    quelmark_util::ggtim(2);
    quelmark_util::fecha(date, time);
    for (int unit : {listing, summary}) {
        ktr::write_line(unit, "");
        ktr::write_line(unit, " => Run finished at: " + quelmark_util::dat_tim.str());
    }
    mess_cons(" ");
    mess_cons(date_line("END  ", date.view(), time.view()));
    ktr::close_unit(listing);
    ktr::close_unit(summary);
}

void install_stages() {
    auto& cycle = qm_iterate_calc_cw::cycle_stages;
    cycle.chisq1 = qm_rfactors::chisq1;
    cycle.integ_output = qm_output_cycles::integ_output;
    cycle.calc_integ_intens = qm_sxtal_mphas::calc_integ_intens_cycle;
    cycle.output_cycles = qm_output_cycles::output_cycles;
    cycle.slack = qm_restraints::slack;
    cycle.l_restrain = qm_restraints::l_restrain;
    cycle.quelmark_studio = qm_util_out::quelmark_studio;
    cycle.viewer_files = qm_util_out::cycle_viewer_files;
    cycle.reported_chi2 = qm_single_xtal::reported_chi2;
    cycle.integrated_without_value = qm_single_xtal::intensity_without_value;
    qm_output_cycles::integ_stages = qm_output_cycles::built_integ_stages();
    qm_output_cycles::report_stages.laue_params = qm_laue::laue_params;
    read_pcr_mod::pcr_write_stages.laue_block = qm_laue::write_laue_block;
    read_pcr_mod::pcr_stages.read_laue_global_parameters = qm_laue::read_laue_global_parameters;
    qm_final_calc_out::final_stages.integ_output_mp = qm_sxtal_mphas::integ_output_mp;
    qm_final_calc_out::final_stages.set_atz = [](int p, float& m, float& a) { qm_running_output::set_atz(p, m, a); };
}

} // namespace quelmark_sub
