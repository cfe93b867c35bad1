// The run set-up as one sequence: the order of its sections in the listing
// and the summary from the first line to the last, the output files it
// opens, the run-wide switches it sets, and the stages that this build does
// not have yet stopping the run by name instead of going on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "refinement/run_setup_support.h"

using namespace quelmark_test; // has_line, run_setup_test and the aliases qp, qi, qro
namespace ktr = krsl_text_records;

namespace {

class SetupSequence : public run_setup_test {
protected:
    void SetUp() override {
        run_setup_test::SetUp();
        qp::n_patt = 1;
        qp::nphase = 0;
        qp::nlinc = qp::nrell = qp::maxs = 0;
        qp::jsy = qp::jcil = 0;
        write_file("small.dat", "! a small pattern\n 10.0 1.0 13.0\n 100 0 400 25\n");
        data(1, "small.dat", 0);
    }
    // The position of the first line that holds the text, or -1.
    static long where(const std::vector<std::string>& lines, const std::string& text) {
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k].find(text) != std::string::npos) return static_cast<long>(k);
        return -1;
    }
};

TEST_F(SetupSequence, SectionsComeInTheirOrderFromTheFirstLineToTheLast) {
    const auto keep = krsl_test::scoped_value(qp::jsy);
    qp::jsy = 1;
    qp::title = "COMMENT silicon";
    // A set-up that runs to its end (status 0 of the child).
    const std::vector<std::string> m = stop_lines([] { qro::write_out(); }, 0);
    EXPECT_LT(where(m, " => Reading intensity file of pattern  1  small.dat"),
              where(m, " => end of preliminary calculations !"));
    const std::vector<std::string> l = listing();
    const std::vector<std::string> order = {
        " => DAT file code: small.dat",
        " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1",
        " => Global Refinement of X-ray powder diffraction data",
        " => Title:ENT silicon",
        " ==> INPUT/OUTPUT OPTIONS:",
        " => Data supplied in free format for pattern:  1",
        " => Wavelengths:  1.54060 1.54060",
        " => Number of cycles:",
        " => EPS-value for convergence:",
        " => Number of Least-Squares parameters varied:     0",
        " =>------->  PATTERN number:  1",
        " => Global parameters and codes ==>",
        " => Zero-point:     0.0000    0.0000",
        " ==> Angular range, step and number of points:",
        " => No optimization for routine tasks",
    };
    long last = -1;
    for (const std::string& s : order) {
        const long k = where(l, s);
        EXPECT_GT(k, last) << s;
        last = std::max(last, k);
    }
    const std::vector<std::string> s = summary();
    EXPECT_LT(where(s, " => DAT file code: small.dat"), where(s, " => Title:ENT silicon"));
    EXPECT_LT(where(s, " => Title:ENT silicon"), where(s, " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1"));
    EXPECT_LT(where(s, " ==> CONDITIONS OF THIS RUN"), where(s, " ==> Angular range, step and number of points:"));
    EXPECT_EQ(where(s, " ==> INPUT/OUTPUT OPTIONS:"), -1);
    EXPECT_EQ(file_lines("run.sym"), (std::vector<std::string>{" ENT silicon"}));
}

TEST_F(SetupSequence, StagesOfLaterBuildsStopTheRunByName) {
    struct stage_case {
        const char* name;
        std::function<void()> set;
        std::string message;
    };
    const std::vector<stage_case> cases = {
        // Built now: a Laue pattern whose spectrum histogram file is absent
        // stops the run naming the file.
        {"Laue pattern",
         [] {
             qp::ixunit(1) = 10;
             qp::n_lsets(1) = 0;
             qp::n_lambd(1) = 2;
             qp::laue_histogram(1) = "absent.dat";
         },
         "absent.dat: the flux-versus-wavelength histogram file cannot be opened"},
        // Built now: the pattern's file (here the profile file itself) is
        // read as a multiphase intensity file and refused with its line.
        {"multiphase integrated data",
         [] {
             qi::cry_pat(1) = true;
             qi::cry_mphas(1) = true;
         },
         "small.dat, line 2: Error reading (2nd line!) the dimension item in the integrated intensity file"},
    };
    for (const stage_case& c : cases) {
        SCOPED_TRACE(c.name);
        neutral_patterns();
        qp::nphase = 0;
        data(1, "small.dat", 0);
        c.set();
        EXPECT_TRUE(has_line(stop_lines([] { qro::write_out(); }), c.message));
    }
}

TEST_F(SetupSequence, ACodeBeyondTheCapacityStopsTheRunWithItsMessage) {
    const auto keep = krsl_test::scoped_value(qp::automatic, qp::code_splitted);
    qp::automatic = false;
    qp::maxparam = 1;
    qp::aglb(1, 1) = 21.0f; // parameter 2 of a run that holds one
    const std::vector<std::string> m = stop_lines([] { qro::write_out(); });
    EXPECT_TRUE(has_line(m, "Error in a code:"));
    EXPECT_TRUE(has_line(m, "The maximum number of parameters is:    1"));
    EXPECT_TRUE(has_line(m, "a refinement code does not fit the capacity of the run"));
    // Nothing of the conditions of the run is written.
    EXPECT_FALSE(has_line(listing(), "CONDITIONS OF THIS RUN"));
}

// The domain-contribution file of an earlier run is closed by the next
// set-up, which opens its own with its first block (none here).
TEST_F(SetupSequence, ASetUpClosesTheDomainFileOfTheRunBefore) {
    ASSERT_EQ(ktr::open_unit(qro::domain_unit, path("old_mdom.hkl"), "replace"), 0);
    qro::domain_file_open = true;
    stop_lines(
        [] {
            qro::write_out();
            if (qro::domain_file_open || ktr::unit_opened(qro::domain_unit)) std::exit(3);
        },
        0);
    ktr::close_unit(qro::domain_unit);
    qro::domain_file_open = false;
}

TEST_F(SetupSequence, RunSwitchesOfSearchesCalculationsAndSinglePhaseRuns) {
    const auto keep = krsl_test::scoped_value(qp::mcycle, qp::lst1, qp::lst3);
    struct switch_case {
        int icryg, nphase, job, lst1;
        int mcycle;     // expected, from 7
        int lst3;       // expected, from 1
        bool save_calc; // expected
    };
    const std::vector<switch_case> cases = {
        {0, 1, 0, 0, 7, 0, false}, {0, 2, 0, 2, 7, 1, true}, {2, 1, 0, 2, 1, 1, false},
        {3, 2, 1, 0, 1, 1, false}, {0, 2, -3, 0, 1, 1, false}, {0, 2, 4, 0, 7, 1, false},
        {1, 1, 1, 0, 7, 1, false},
    };
    for (const switch_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.icryg << " " << c.nphase << " " << c.job << " " << c.lst1);
        qp::icryg = c.icryg;
        qp::nphase = c.nphase;
        qp::jobtyp(1) = c.job;
        qp::lst1(1) = c.lst1;
        qp::lst3(1) = 1;
        qp::mcycle = 7;
        qi::save_calc = false;
        qro::set_run_switches();
        EXPECT_EQ(qp::mcycle, c.mcycle);
        EXPECT_EQ(qp::lst3(1), c.lst3);
        EXPECT_EQ(qi::save_calc, c.save_calc);
    }
}

} // namespace
