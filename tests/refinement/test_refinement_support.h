// Helpers of the refinement program's tests: a folder of its own that is
// also the working folder (the program names its files relative to it), the
// message lines of the program caught in a file, and the guards that put the
// state of the program's modules back as the test found it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Irf.h"
#include "pcr/QM_Pcr.h"
#include "data/QM_Read_Intens.h"
#include "io/QM_Util.h"
#include "driver/Quelmark_Seq.h"
#include "driver/Quelmark_Sub.h"

namespace quelmark_test {

// ---- guards of module state ----------------------------------------------------------------

// Each of these guards puts its variables back at the end of its scope.
// Every module variable of quelmark_inout: the run's file names, the flags,
// the error state, the log unit, and the opener's pattern-tail switch.
inline auto keep_inout_variables() {
    namespace qi = quelmark_inout;
    return krsl_test::scoped_value(qi::logfil, qi::filenam, qi::filedat, qi::extdat, qi::fileres, qi::fileprof,
                                   qi::file_hkl, qi::file_bpr, qi::filetemp, qi::namefil, qi::file_error,
                                   qi::file_error_mess, qi::multi_pattern, qi::multipatt, qi::ishkl, qi::cry_pat,
                                   qi::cry_mphas, qi::lpcr, qi::print_pcr, qi::tolvane_compile, qi::l_sequential,
                                   qi::save_out, qi::save_calc, qi::file_temp, qi::seq_positive,
                                   qi::sequence_number, qi::sequence_saves);
}
// The run-wide values of the data model that a run and the tests set: the
// sizes of the dimension file, the counts and the kind of the run.
inline auto keep_run_variables() {
    namespace qp = quelmark_params;
    return krsl_test::scoped_value(qp::maxpoint, qp::maxreflx, qp::maxparam, qp::maxoverl, qp::n_patt, qp::s_format,
                                   qp::processed, qp::title, qp::def_system, qp::quelmark_dir, qp::nphase, qp::icryg,
                                   qp::nrell, qp::maxs, qp::jcil);
}
// The stages of a run and of the control-file reader, the findfmt error and
// line count, the run timer and date, the flags of the resolution files and
// of the observed-data reader that last for a run.
inline auto keep_stage_variables() {
    namespace su = krsl_string_utilities;
    namespace qu = quelmark_util;
    namespace ir = instrumental_resolution;
    namespace qr = qm_read_intens;
    return krsl_test::scoped_value(quelmark_sub::run_stages, read_pcr_mod::pcr_stages, su::ierr_fmt, su::line_nb,
                                   su::mess_findfmt, qu::itick1, qu::itick2, qu::count_rate, qu::num_datim,
                                   qu::dat_tim, ir::wavel_g, ir::cthm_g, ir::rkk_g, qr::keep_open, qr::ralf_type,
                                   quelmark_sub::run_diverged);
}

// The state of the program that its runs and the tests change, put back at
// the end of the scope: the variables above, and the run-time arrays of the
// model released again when they were not allocated (memo back with them).
// Every fixture of the refinement tests holds one; a test without fixture
// that changes this state makes its own.
class scoped_run_state {
public:
    scoped_run_state() = default;
    ~scoped_run_state() {
        if (!was_allocated_ && quelmark_params::arrays_allocated) quelmark_params::deallocate_all();
    }
    scoped_run_state(const scoped_run_state&) = delete;
    scoped_run_state& operator=(const scoped_run_state&) = delete;

private:
    decltype(keep_inout_variables()) inout_ = keep_inout_variables();
    decltype(keep_run_variables()) run_ = keep_run_variables();
    decltype(keep_stage_variables()) stages_ = keep_stage_variables();
    bool was_allocated_ = quelmark_params::arrays_allocated;
};

using krsl_test::lines_of;

// Each test works in a folder of its own, which is the working folder while
// the test runs; the state of the program's modules is put back after it.
class run_folder_test : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        // No control file read yet: no line of one is known (another test's
        // reading left its lines, which a refusal would name).
        quelmark_inout::forget_control_lines();
        // The console input is empty: a question of the program reads the end of the input.
        saved_input = ::dup(0);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::close(null);
    }
    void TearDown() override {
        krsl_text_records::close_all_units();
        ::dup2(saved_input, 0);
        ::close(saved_input);
        std::filesystem::current_path(home);
        krsl_test::folder_test::TearDown();
    }
    // The message lines of the program go to the file "messages.txt" of the folder.
    void catch_messages() {
        ASSERT_EQ(krsl_text_records::open_unit(message_unit, path("messages.txt"), "replace"), 0);
        quelmark_inout::logfil = message_unit;
    }
    // The lines caught so far (the unit is closed).
    std::vector<std::string> messages() {
        krsl_text_records::close_unit(message_unit);
        return lines_of(krsl_test::slurp(path("messages.txt")));
    }
    // The lines of a file of the folder.
    std::vector<std::string> file_lines(const std::string& name) const {
        return lines_of(krsl_test::slurp(path(name)));
    }
    static constexpr int message_unit = 77;
    std::filesystem::path home;
    int saved_input = -1;

private:
    // Made before SetUp, put back after TearDown.
    scoped_run_state keep_state_;
};

// Makes phase p a phase that scatters, as a phase of atoms of a run does:
// one atom of occupancy 1 (the atoms of the phases before it included,
// whichever of them the caller sets).  The weight fractions leave out a
// phase of atoms that scatters nothing.
inline void scattering_phase(int p) {
    namespace qp = quelmark_params;
    qp::natom(p) = 1;
    for (int a = 1; a <= p; ++a) qp::xl(a, 5) = 1.0f;
}

// Sequential mode run in this process on the text of its line (padded to
// the 508 characters the main program hands over); its console lines.
inline std::vector<std::string> sequence_console(const std::string& text) {
    std::string line = krsl_text_records::padded(text, 508);
    ::testing::internal::CaptureStdout();
    quelmark_seq::qm_seq(line);
    krsl_text_records::flush_unit(6);
    return lines_of(::testing::internal::GetCapturedStdout());
}

} // namespace quelmark_test
