// Helpers of the tests of the run set-up: a data model sized for a few
// patterns with the items the set-up reads at neutral values, the listing
// (unit 7) and the summary (unit 8) caught in files, files written into the
// test's folder, and a step run in a child process where it is to stop the
// run.
#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "setup/QM_Running_Output.h"
#include "refinement/read_intens_support.h"

namespace quelmark_test {

namespace qro = qm_running_output;

// Runs the step in a child process that must stop the run with exit status
// 1 (or end with `status`), its messages caught in the file; returns the
// message lines it wrote.
inline std::vector<std::string> stop_lines_in(const std::string& file, const std::function<void()>& step,
                                             int status = 1) {
    krsl_text_records::flush_unit(7);
    krsl_text_records::flush_unit(8);
    EXPECT_EXIT(
        {
            krsl_text_records::open_unit(78, file, "replace");
            quelmark_inout::logfil = 78;
            step();
            std::exit(0);
        },
        ::testing::ExitedWithCode(status), "");
    return lines_of(krsl_test::slurp(file));
}

class run_setup_test : public read_intens_test {
protected:
    void SetUp() override {
        read_intens_test::SetUp();
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
        neutral_patterns();
    }

    // Every pattern a constant-wavelength X-ray pattern with nothing special.
    static void neutral_patterns() {
        qp::icryg = 0;
        qp::nphase = 1;
        qp::title = "A title";
        for (int n = 1; n <= qp::NPATT; ++n) {
            qp::jobtyp(n) = qp::ixunit(n) = qp::ilor(n) = qp::icorr(n) = qp::nexcrg(n) = qp::nscat(n) = 0;
            qp::nori(n) = qp::iwgt(n) = qp::nbckgd(n) = 0;
            qp::affpat(n) = 1; // in use
            qp::isbac(n) = 1;
            qp::nprof(n) = 0;
            qp::w_pat(n) = 1.0f;
            qp::ipl(n) = qp::pl_prf(n) = qp::iglmore(n) = qp::nbk_pr(n) = 0;
            if (n <= qp::n_patt) qp::wght(n) = qp::wght_coeff_type{}; // a run-time array of n_patt
            qp::fwindow(n) = 0.0f;
            qp::win_cyc(n) = 0;
            qp::itycorr(n) = qp::npcorr(n) = 0;
            qp::ityfunc(n) = 1;
            qp::lamda(1, n) = qp::lamda(2, n) = 1.5406f;
            qp::bkpos(n) = 0.0f;
            for (int k = 1; k <= qp::NGL; ++k) qp::glb(k, n) = qp::aglb(k, n) = 0.0f;
            read_pcr_mod::i_ray(n) = 0;
            qi::cry_pat(n) = qi::cry_mphas(n) = false;
            qro::read_background(n) = false;
        }
        qi::filenam = "run";
        qi::file_temp = false;
    }

    void write_file(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
    }
    // The lines of the summary so far (the unit is closed).
    std::vector<std::string> summary() {
        krsl_text_records::close_unit(8);
        return file_lines("summary.txt");
    }
    // Runs the step in a child process that must stop the run with exit
    // status 1 (or end with `status`); returns the message lines it wrote.
    std::vector<std::string> stop_lines(const std::function<void()>& step, int status = 1) {
        krsl_text_records::flush_unit(message_unit);
        return stop_lines_in(path("stop.txt"), step, status);
    }
    // A constant-step pattern n of `points` points from `start` by `step`.
    static void pattern_points(int n, int points, float start, float step) {
        qp::npts(n) = points;
        qp::iconstep(n) = 1;
        qp::thmin(n) = start;
        qp::step(n) = step;
        qp::thmax(n) = start + static_cast<float>(points - 1) * step;
        for (int i = 1; i <= points; ++i) qp::txv(i, n) = start + static_cast<float>(i - 1) * step;
    }
};

} // namespace quelmark_test
