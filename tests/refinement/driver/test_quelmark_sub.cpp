// One run of a control file: its files, head and tail lines, the stages it
// calls in order and the engine chosen by the job type, its stops, and the
// clear stop where a stage is not available.  The stages of later
// subsystems are stood in for by recording fakes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "data/QM_Read_Intens.h"
#include "driver/Quelmark_Sub.h"
#include "refinement/test_refinement_support.h"

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qs = quelmark_sub;
using quelmark_test::run_folder_test;

namespace {

// Gives each test a run of the code xx in its own folder. The tests set job, patterns and
// engine_stop_flag, the fake stages pass them to the run and record their calls in order, and the
// tests then compare that record, the console messages and the files left behind. The stages and
// error flags are globals of the process, so SetUp has to restore them before every test.
class OneRun : public run_folder_test {
protected:
    // The stages start out unset, so a test that does not call install_fakes() meets a run without
    // its control-file reader. The two error indicators are cleared because a value left by an
    // earlier test could stop this run.
    void SetUp() override {
        run_folder_test::SetUp();
        qi::filenam = "xx";
        qi::filedat(1) = "xx";
        qi::file_error = false;
        krsl_string_utilities::ierr_fmt = 0;
        write("xx.pcr", "COMM a control file\n");
        qs::run_stages = qs::run_stages_type{};
        calls.clear();
        engine_stop_flag = 0;
        job = 0;
        patterns = 1;
    }
    // Every stage present: each records its call.
    void install_fakes() {
        // The fakes capture the fixture, not copies of its fields: job, patterns and
        // engine_stop_flag are read when the stage is called, so a test may change them after
        // install_fakes() and between runs.
        qs::run_stages.read_pcr = [this] {
            calls.push_back("read_pcr");
            qp::n_patt = patterns;
            // Has to come before the job type is assigned: it sets icryg to 0, and in the other
            // order every row of a job table would run as job 0.
            quelmark_init_like();
            qp::icryg = job;
            // Values easy to recognise in the record: 12 comes back as the second number of
            // "iterate 0 12", and nrell as the 3 of "simulated_annealing 1 3".
            qp::maxs = 12;
            qp::nrell = 3;
        };
        qs::run_stages.write_out = [this] { calls.push_back("write_out"); };
        // The flag is recorded as it arrives, before the fake overwrites it. A run that is told to
        // stop therefore still shows "iterate 0 12", which proves that the engine was entered with
        // a flag of 0.
        qs::run_stages.iterate = [this](int& flag, int maxs) {
            calls.push_back("iterate " + std::to_string(flag) + " " + std::to_string(maxs));
            flag = engine_stop_flag;
        };
        qs::run_stages.monte = [this](int pattern) { calls.push_back("monte " + std::to_string(pattern)); };
        qs::run_stages.simulated_annealing = [this](int pattern, int nrell) {
            calls.push_back("simulated_annealing " + std::to_string(pattern) + " " + std::to_string(nrell));
        };
        qs::run_stages.final_calcn_output = [this](int nph) {
            calls.push_back("final " + std::to_string(nph));
            // Writes to the listing while the run is under way, so the line also shows that unit 7
            // is still open when the final stage is called.
            krsl_text_records::write_line(7, " final section of the listing");
        };
    }
    static void quelmark_init_like() { qp::icryg = 0; }

    std::vector<std::string> calls;
    // Returned by the fake engine as its stop flag: 0 lets the run go on to the final calculation,
    // 1 abandons it.
    int engine_stop_flag = 0;
    int job = 0;
    int patterns = 1;
};

// A std::function gives its target only when asked for the exact type it holds, and null
// otherwise. The null check must come first, since the comparison dereferences the pointer; it
// would also fail if the stage held a lambda around the function.
TEST(BuiltStages, TheRunCallsTheFinalCalculationOfThisBuild) {
    const qs::run_stages_type s = qs::built_stages();
    ASSERT_TRUE(s.final_calcn_output);
    using target = void (*)(int);
    ASSERT_NE(s.final_calcn_output.target<target>(), nullptr);
    EXPECT_EQ(*s.final_calcn_output.target<target>(), &qm_final_calc_out::final_calcn_output);
}

// The date is cut as year, month, day and turned round: 20261216 gives 16/12/2026, its two
// trailing blanks dropped, and 204623.123 gives 20:46:23.123. The caller pads END to the five
// characters of START so that both lines align.
TEST(DateLines, StartAndEndLinesOfTheConsole) {
    EXPECT_EQ(qs::date_line("START", "20261216  ", "204623.123"), " => START Date:16/12/2026  Time => 20:46:23.123");
    EXPECT_EQ(qs::date_line("END  ", "20261216  ", "204623.123"), " => END   Date:16/12/2026  Time => 20:46:23.123");
}

TEST_F(OneRun, CompleteRunWritesItsHeadAndTailAndCallsEveryStageInOrder) {
    install_fakes();
    catch_messages();
    qs::quelmark(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"read_pcr", "write_out", "iterate 0 12", "final 16"}));
    // Both the listing (unit 7) and the summary (unit 8) must be closed by the run itself, because
    // their last lines are read back below.
    EXPECT_FALSE(krsl_text_records::unit_opened(7));
    EXPECT_FALSE(krsl_text_records::unit_opened(8));

    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 9u);
    EXPECT_EQ(m[0], "  ");
    EXPECT_EQ(m[1].substr(0, 15), " => START Date:");
    // The sum of the parts: 15 characters up to "Date:", 10 for the date, 10 for "  Time => " and
    // 12 for the time.
    EXPECT_EQ(m[1].size(), 47u);
    EXPECT_EQ(m[2], " => Reading control file *.PCR ... xx");
    EXPECT_EQ(m[3], "  ");
    EXPECT_EQ(m[4], "  ");
    EXPECT_EQ(m[5].substr(0, 27), " =>               CPU Time:");
    EXPECT_EQ(m[6].substr(m[6].size() - 8), " minutes");
    EXPECT_EQ(m[7], "  ");
    EXPECT_EQ(m[8].substr(0, 15), " => END   Date:");

    // The listing and the summary get the same head and tail. The head is checked by index from
    // the start and the tail from the end, so what the stages write between them does not disturb
    // either.
    for (const char* file : {"xx.out", "xx.sum"}) {
        SCOPED_TRACE(file);
        const std::vector<std::string> l = file_lines(file);
        ASSERT_GE(l.size(), 18u);
        EXPECT_EQ(l[0], "");
        EXPECT_EQ(l[1], "");
        EXPECT_EQ(l[2], "        " + std::string(58, '*'));
        EXPECT_EQ(l[3], "        ** PROGRAM Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) **");
        // The trailing blanks that fill this line to 66 characters are part of what is expected;
        // the line two below ends with its text.
        EXPECT_EQ(l[5], krsl_text_records::padded("                       M U L T I -- P A T T E R N", 66));
        EXPECT_EQ(l[6], krsl_text_records::padded("            Rietveld, Profile Matching & Integrated Intensity", 66));
        EXPECT_EQ(l[7], "                 Refinement of X-ray and/or Neutron Data");
        EXPECT_EQ(l[8], "");
        EXPECT_EQ(l[9], "");
        EXPECT_EQ(l[10].size(), 70u);
        EXPECT_EQ(l[10].substr(0, 10), "    Date: ");
        EXPECT_EQ(l[11], "");
        EXPECT_EQ(l[12], " => PCR file code: xx");
        const std::size_t n = l.size();
        EXPECT_EQ(l[n - 6], "");
        EXPECT_EQ(l[n - 5], " ");
        // The tail repeats the two time lines of the console without their first four characters,
        // " => ".
        EXPECT_EQ(l[n - 4], m[5].substr(4));
        EXPECT_EQ(l[n - 3], m[6].substr(4));
        EXPECT_EQ(l[n - 2], "");
        EXPECT_EQ(l[n - 1].substr(0, 21), " => Run finished at: ");
        EXPECT_EQ(l[n - 1].size(), 21u + 70u);
    }
    // Index 13 directly follows the 13 head lines, as no earlier fake writes to the listing.
    EXPECT_EQ(file_lines("xx.out")[13], " final section of the listing");
}

// The three values are set as an earlier run might leave them, and they are looked at from inside
// the set-up stage. A check after the run could not tell whether they had been cleared in time for
// the data readers. The fake reader does not touch them, so the clearing is the run's own work.
TEST_F(OneRun, ObservedDataReadersStartTheSetUpWithNothingOfAnEarlierRun) {
    install_fakes();
    catch_messages();
    qm_read_intens::keep_open = true;
    qm_read_intens::kept_for = 2;
    qm_read_intens::ralf_type = true;
    bool clean = false;
    qs::run_stages.write_out = [&] {
        clean = !qm_read_intens::keep_open && qm_read_intens::kept_for == 0 && !qm_read_intens::ralf_type;
    };
    qs::quelmark(0);
    EXPECT_TRUE(clean);
}

// The sign of the job type plays no part in the choice: 3 and -3 anneal, 2 and -2 search by Monte
// Carlo. The other values tried, 4 among them, go to the least-squares engine.
TEST_F(OneRun, JobTypeChoosesTheEngine) {
    struct row {
        int job;
        int stop_flag;
        std::vector<std::string> calls;
    };
    const row rows[] = {
        {3, 0, {"read_pcr", "write_out", "simulated_annealing 1 3", "final 16"}},
        {-3, 0, {"read_pcr", "write_out", "simulated_annealing 1 3", "final 16"}},
        {2, 0, {"read_pcr", "write_out", "monte 1", "final 16"}},
        {-2, 0, {"read_pcr", "write_out", "monte 1", "final 16"}},
        {0, 0, {"read_pcr", "write_out", "iterate 0 12", "final 16"}},
        {1, 0, {"read_pcr", "write_out", "iterate 0 12", "final 16"}},
        {-1, 0, {"read_pcr", "write_out", "iterate 0 12", "final 16"}},
        {4, 0, {"read_pcr", "write_out", "iterate 0 12", "final 16"}},
        // The engine abandoned the refinement: no final calculation, but the end lines.
        {0, 1, {"read_pcr", "write_out", "iterate 0 12"}},
    };
    install_fakes();
    for (const row& r : rows) {
        SCOPED_TRACE(r.job);
        calls.clear();
        job = r.job;
        engine_stop_flag = r.stop_flag;
        catch_messages();
        qs::quelmark(0);
        EXPECT_EQ(calls, r.calls);
        // A refinement abandoned on divergence is no success: the program
        // ends with a failure status after the closing lines.
        EXPECT_EQ(qs::run_diverged, r.stop_flag != 0);
        // Only the last row diverges, so this keeps its flag from reaching later tests in the same
        // process.
        qs::run_diverged = false;
        const std::vector<std::string> l = file_lines("xx.sum");
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l.back().substr(0, 21), " => Run finished at: ");
        EXPECT_EQ(messages().back().substr(0, 15), " => END   Date:");
    }
}

TEST_F(OneRun, ExtinctionFailureIsReportedAtTheEnd) {
    install_fakes();
    qs::run_stages.extinction_failure = [] { return std::string(" => Extinction correction failed for 3 reflections"); };
    catch_messages();
    qs::quelmark(0);
    const std::vector<std::string> m = messages();
    ASSERT_GE(m.size(), 5u);
    // The report takes the place right after the "Reading control file" line because the fakes
    // print no messages; in a real position it stands after the stages and before the closing time
    // lines.
    EXPECT_EQ(m[3], " => Extinction correction failed for 3 reflections");
}

// Holds only while no run with several patterns has come earlier in the process, since the next
// test shows that the switch to numbered names is not undone. The name is read from namefil, which
// openfile fills.
TEST_F(OneRun, SinglePatternKeepsPlainNames) {
    install_fakes();
    catch_messages();
    qs::quelmark(0);
    qi::openfile(11, 1, 1);
    EXPECT_EQ(qi::namefil.trimmed(), "xx.prf");
}

TEST_F(OneRun, SeveralPatternsSwitchToPerPatternNamesForTheRestOfTheProcess) {
    install_fakes();
    patterns = 2;
    catch_messages();
    qs::quelmark(0);
    qi::openfile(11, 1, 1);
    EXPECT_EQ(qi::namefil.trimmed(), "xx_1.prf");
    patterns = 1; // a later single-pattern run keeps the tails
    qs::quelmark(0);
    qi::openfile(11, 1, 1);
    EXPECT_EQ(qi::namefil.trimmed(), "xx_1.prf");
}

// Runs one run in a child process that must stop with status 1; the
// message lines are then those of the file messages.txt.
#define EXPECT_RUN_STOPS(setup)                                                                   \
    EXPECT_EXIT(                                                                                  \
        {                                                                                         \
            catch_messages();                                                                     \
            setup;                                                                                \
            qs::quelmark(0);                                                                      \
            std::exit(0);                                                                         \
        },                                                                                        \
        ::testing::ExitedWithCode(1), "")

// The run ends in a child process, so its variables are lost to the test: what it did can be seen
// only in the files it leaves in the folder.
TEST_F(OneRun, MissingControlFileStopsBeforeTheListingIsOpened) {
    std::filesystem::remove(dir / "xx.pcr");
    EXPECT_RUN_STOPS(install_fakes());
    // The missing file is named with the folder looked in, before the
    // opening's report, the last word of the run.
    EXPECT_EQ(file_lines("messages.txt"),
              (std::vector<std::string>{" => There is no control file xx.pcr in the working folder: the code names the "
                                        "control file without its .pcr (quelmark xx for xx.pcr), given in the folder of "
                                        "the job or with its path (quelmark path/xx)",
                                        " => Error opening file: xx.pcr Unit: 1"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "xx.out"));
    EXPECT_FALSE(std::filesystem::exists(dir / "xx.sum"));
}

// The listing is opened once the control file has named the data files (the
// reader has begun): the open that fails is the last word of the run.
TEST_F(OneRun, ListingThatCannotBeCreatedStopsTheRun) {
    // A folder with the name of the listing makes the open fail whatever the rights of the user
    // running the tests, which a write-protected file would not do for an administrator.
    std::filesystem::create_directory(dir / "xx.out");
    EXPECT_RUN_STOPS(install_fakes());
    const std::vector<std::string> m = file_lines("messages.txt");
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[2], " => Reading control file *.PCR ... xx");
    EXPECT_EQ(m[3], " => xx.out is a folder: the output file of that name cannot be written");
    EXPECT_EQ(m[4], " => Error opening file: xx.out Unit: 7");
    // The summary is opened after the listing, so a failure there leaves no summary behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "xx.sum"));
}

TEST_F(OneRun, WithoutTheControlFileReaderTheRunStopsSayingSo) {
    // The dimension file is still read and the model allocated, as the
    // reader does first: its warning shows.
    write("quelmark.dim", "MaxPOINT = x !\nMaxREFLX = 100 !\nMaxPARAM = 10 !\nMaxOVERL = 10 !\n");
    // With no set-up given, the stages remain as SetUp left them. The bad MaxPOINT value, x,
    // brings only a warning, and the run goes on until it needs the reader.
    EXPECT_RUN_STOPS();
    const std::vector<std::string> m = file_lines("messages.txt");
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[2], " => Reading control file *.PCR ... xx");
    EXPECT_EQ(m[3], "=>       WARNING: error reading MaxPOINT in file quelmark.dim");
    EXPECT_EQ(m[5], " => Not yet available in this build of Quelmark: the control-file reader");
    EXPECT_EQ(m[6], " => The run of xx.pcr stops here: the control file has not been read and nothing has been refined");
    const std::vector<std::string> l = file_lines("xx.out");
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 2], m[5]);
    EXPECT_EQ(l.back(), m[6]);
    EXPECT_EQ(file_lines("xx.sum").back(), m[6]);
}

TEST_F(OneRun, EachMissingStageIsNamed) {
    struct row {
        int job;
        const char* missing;
        const char* line;
    };
    const row rows[] = {
        {0, "write_out", " => Not yet available in this build of Quelmark: the run set-up (tables, refinement codes, observed data, reflection lists)"},
        {0, "iterate", " => Not yet available in this build of Quelmark: the least-squares engine"},
        {2, "monte", " => Not yet available in this build of Quelmark: the Monte Carlo search"},
        {3, "simulated_annealing", " => Not yet available in this build of Quelmark: simulated annealing"},
        {0, "final", " => Not yet available in this build of Quelmark: the final calculation and the output files"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.missing);
        // Set before the child starts, which inherits it. The job must lead to the missing stage:
        // without job 2, for instance, the absent Monte Carlo stage would never be asked for.
        job = r.job;
        const std::string missing = r.missing;
        // The fakes are installed and one is removed inside the child, so the parent's stages stay
        // untouched from row to row. The block is a macro argument: a comma outside parentheses
        // would split it in two.
        EXPECT_RUN_STOPS({
            install_fakes();
            if (missing == "write_out") qs::run_stages.write_out = nullptr;
            if (missing == "iterate") qs::run_stages.iterate = nullptr;
            if (missing == "monte") qs::run_stages.monte = nullptr;
            if (missing == "simulated_annealing") qs::run_stages.simulated_annealing = nullptr;
            if (missing == "final") qs::run_stages.final_calcn_output = nullptr;
        });
        const std::vector<std::string> m = file_lines("messages.txt");
        ASSERT_GE(m.size(), 2u);
        // The line naming the stage is the last but one, since the line saying where the run stops
        // follows it.
        EXPECT_EQ(m[m.size() - 2], r.line);
    }
}

TEST_F(OneRun, ReaderErrorsStopTheRunWithTheirLines) {
    EXPECT_RUN_STOPS({
        install_fakes();
        qs::run_stages.read_pcr = [] {
            krsl_string_utilities::ierr_fmt = 4;
            krsl_string_utilities::mess_findfmt.nlines = 2;
            krsl_string_utilities::mess_findfmt.txt(1) = " => Integer expected";
            // Given without the arrow on purpose: the run prints it as " => Line: 12", while the
            // first text, which already has its arrow, is printed unchanged.
            krsl_string_utilities::mess_findfmt.txt(2) = "Line: 12";
        };
    });
    const std::vector<std::string> r = file_lines("messages.txt");
    // Three opening lines, the heading of the error, its two texts and the closing line make
    // seven; the set-up error below has one text and so gives six.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(r.begin() + 2, r.end()),
              (std::vector<std::string>{" => Reading control file *.PCR ... xx", " =>  Error reading the PCR file:",
                                        " => Integer expected", " => Line: 12", " =>  Program interrupted"}));

    // After the set-up only a positive error stops the run.
    EXPECT_RUN_STOPS({
        install_fakes();
        qs::run_stages.write_out = [] {
            krsl_string_utilities::ierr_fmt = 2;
            krsl_string_utilities::mess_findfmt.nlines = 1;
            krsl_string_utilities::mess_findfmt.txt(1) = " => Bad item";
        };
    });
    const std::vector<std::string> m = file_lines("messages.txt");
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[3], " =>  Error during treating the content of the PCR file:");
    EXPECT_EQ(m[5], " =>  Program interrupted");

    // A file the reader could not open.
    EXPECT_RUN_STOPS({
        install_fakes();
        qs::run_stages.read_pcr = [] {
            // This failure goes by file_error and its own message, with ierr_fmt left at 0, and
            // the message is the last line of the run.
            qi::file_error = true;
            qi::file_error_mess = " => Error opening file: xx.irf Unit:13";
        };
    });
    EXPECT_EQ(file_lines("messages.txt").back(), " => Error opening file: xx.irf Unit:13");
}

// The counterpart of the set-up error of 2 above: with -1 the engine and the final calculation are
// still reached.
TEST_F(OneRun, NegativeErrorAfterTheSetUpDoesNotStop) {
    install_fakes();
    qs::run_stages.write_out = [this] {
        calls.push_back("write_out");
        krsl_string_utilities::ierr_fmt = -1;
    };
    catch_messages();
    qs::quelmark(0);
    EXPECT_EQ(calls.back(), "final 16");
}

} // namespace
