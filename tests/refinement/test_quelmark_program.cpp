// The program quelmark run as a user runs it: in a folder of its own, with
// its command line and console input, checked by its console output, the
// files it leaves and its exit status.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_refinement_support.h"

using quelmark_test::lines_of;

namespace {

using outcome = krsl_test::program_outcome;

// Runs the program in the folder with the arguments and the console input;
// the console output is caught in a file of the folder.
outcome run_quelmark(const std::filesystem::path& folder, const std::vector<std::string>& args,
                     const std::string& input = "", const std::vector<std::string>& env = {}) {
    return krsl_test::run_program(QUELMARK_EXE, folder, args, input, env);
}

class Program : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "si_sim.pcr", dir / "si_sim.pcr");
    }
    std::vector<std::string> file_lines(const std::string& name) const {
        return lines_of(krsl_test::slurp(dir / name));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
};

// The lines with which a run of the shipped example ends: the control file
// is read from its first line to its last (line 50), its refinement codes
// are set up (the symmetry constraints), the run set-up builds the
// reflections of its phase, the first cycle orders the reflections of each
// point, computes the profile of every point (the per-reflection calculation
// and the profile summation), and, since this job only calculates a pattern
// and its plot-range line asks for the on-line plot, passes the plot hook
// (which draws nothing), ends its cycles normally and stops at the final
// calculation, which this build does not have.
const std::vector<std::string>& first_cycle() {
    static const std::vector<std::string> c = {
        " => end of preliminary calculations !",
        "  ",
        "    ===================>>> CYCLE:       1",
        "  ",
        " => Control file *.pcr: si_sim",
        " => Pattern:   1  si_sim",
        " => Ordering reflections contributing to each point for pattern:       1",
        " => Calculation of Yi for all points + Normal Matrix & Vector...",
        " => Calculation for pattern:       1",
    };
    return c;
}
const std::string normal_end = " => Normal end, final calculations and writing...";
// The final calculation runs; its pass over the reflections is the first of
// its steps that this build lacks.
const std::string final_missing = " => Not yet available in this build of Quelmark: the final pass over the reflections";
const std::string stops_at_final = " => The run of si_sim.pcr stops here: no result file has been written";

const std::vector<std::string>& banner() {
    static const std::vector<std::string> b = {
        " =>         **********************************************************",
        " =>         ** PROGRAM Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) **",
        " =>         **********************************************************",
        " =>                        M U L T I -- P A T T E R N",
        " =>             Rietveld, Profile Matching & Integrated Intensity",
        " =>                  Refinement of X-ray and/or Neutron Data",
        " =>                      (Multi_Pattern: Linux-version)",
        "  ",
    };
    return b;
}

TEST_F(Program, RunOfTheShippedExampleComputesItsProfileAndStopsAtTheFinalPass) {
    const outcome o = run_quelmark(dir, {"si_sim"});
    EXPECT_EQ(o.status, 1);
    ASSERT_EQ(o.console.size(), 26u);
    EXPECT_EQ(o.console[0], "  "); // the first line of every execution
    EXPECT_EQ(std::vector<std::string>(o.console.begin() + 1, o.console.begin() + 9), banner());
    EXPECT_EQ(o.console[9], "  ");
    EXPECT_EQ(o.console[10].substr(0, 15), " => START Date:");
    EXPECT_EQ(o.console[11], " => Reading control file *.PCR ... si_sim");
    EXPECT_EQ(o.console[12], " => Generating reflections for pattern:       1");
    EXPECT_EQ(o.console[13], " =>                       Phase number:       1");
    EXPECT_EQ(std::vector<std::string>(o.console.begin() + 14, o.console.begin() + 23), first_cycle());
    EXPECT_EQ(o.console[23], normal_end);
    EXPECT_EQ(o.console[24], final_missing);
    EXPECT_EQ(o.console[25], stops_at_final);
    const std::vector<std::string> out = file_lines("si_sim.out");
    ASSERT_GE(out.size(), 16u);
    EXPECT_EQ(out[3], "        ** PROGRAM Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) **");
    EXPECT_EQ(out[12], " => PCR file code: si_sim");
    EXPECT_EQ(out.back(), o.console[25]);
    EXPECT_EQ(file_lines("si_sim.sum").back(), o.console[25]);
    EXPECT_FALSE(exists("si_sim.log"));
    // The phase in its pattern: its parameters, then the codes of its
    // profile parameters (once, inside that report), then its cell.
    const auto place = [&](const std::string& line) {
        EXPECT_EQ(std::count(out.begin(), out.end(), line), 1) << line;
        return std::find(out.begin(), out.end(), line) - out.begin();
    };
    const auto parameters = place(" =>-------> PROFILE PARAMETERS FOR PATTERN:  1");
    const auto codes = place(" ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#  1");
    const auto laue = place(" => Cell constraints according to Laue symmetry: m-3m ");
    EXPECT_LT(parameters, codes);
    EXPECT_LT(codes, laue);
    // The final calculation began: the control file it would rewrite (Pcr 1)
    // and the viewer file of the phase are named as not written before the stop.
    const auto pcr = place(" => Not written by this build of Quelmark: the control file with the refined values (si_sim.pcr)");
    const auto viewer = place(" => Not written by this build of Quelmark: the viewer file si_sim1.qst");
    EXPECT_LT(laue, pcr);
    EXPECT_LT(pcr, viewer);
}

TEST_F(Program, TwoPhaseExampleSolvesItsFirstCycleAndStopsAtTheProfileListingOfItsReport) {
    // The refinement of the simulated pattern: its first-cycle normal
    // equations are regular (every refined parameter, the zero shift first,
    // moves the calculated profile), the cycle report opens and shifts the
    // atoms of the first phase, shifts the phase-and-pattern items of the
    // phase in its pattern and stops at their profile listing.
    for (const char* f : {"sic_zn.pcr", "sic_zn.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const outcome o = run_quelmark(dir, {"sic_zn", "sic_zn.xy"});
    EXPECT_EQ(o.status, 1);
    ASSERT_GE(o.console.size(), 4u);
    const std::vector<std::string> tail(o.console.end() - 4, o.console.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        " =>  Solving L.S. equations...",
                        " => Writing results for cycle       1",
                        " => Not yet available in this build of Quelmark: the profile listing of a phase",
                        " => The run of sic_zn.pcr stops here: the cycle report of the phase is incomplete",
                    }));
    const std::vector<std::string> out = file_lines("sic_zn.out");
    EXPECT_EQ(out.back(), o.console.back());
    const auto heading = std::find(out.begin(), out.end(), " => CYCLE No.:    1");
    ASSERT_NE(heading, out.end());
    const auto phase = std::find(heading, out.end(), " => Phase  1 Name: Zn");
    EXPECT_NE(phase, out.end());
    EXPECT_NE(std::find(phase, out.end(), " ==> PROFILE PARAMETERS FOR PATTERN#  1"), out.end());
}

TEST_F(Program, RefinedParameterNothingDependsOnEndsTheRunAsAFailure) {
    // The two-phase example with the first strain parameter of Zn refined as
    // a 16th parameter: the phase has no strain model, so no point depends
    // on that parameter, the normal matrix has a zero diagonal and nothing
    // can be refined.
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "sic_zn.xy", dir / "sic_zn.xy");
    std::string pcr = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "sic_zn.pcr");
    auto replace_once = [&pcr](const std::string& from, const std::string& to) {
        const auto at = pcr.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        pcr.replace(at, from.size(), to);
    };
    replace_once("   15    !Number of refined parameters", "   16    !Number of refined parameters");
    replace_once("     51.00000     0.000     0.000     0.000", "     51.00000     0.000     0.000   161.000");
    krsl_test::spit(dir / "sic_zn.pcr", pcr);
    const outcome o = run_quelmark(dir, {"sic_zn", "sic_zn.xy"});
    EXPECT_EQ(o.status, 1);
    ASSERT_GE(o.console.size(), 3u);
    const std::vector<std::string> tail(o.console.end() - 3, o.console.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        " =>  Solving L.S. equations...",
                        "    ==> Singular matrix!!, problem with Strain1_ph1_pat1 no.:      16",
                        " =>  Singular Matrix!!",
                    }));
    const std::vector<std::string> out = file_lines("sic_zn.out");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), " ==> Singular matrix!!, problem with parameter no.:   16 ->Strain1_ph1_pat1");
}

TEST_F(Program, ExtensionOfTheCodeIsDroppedAndAMissingControlFileIsReported) {
    const outcome o = run_quelmark(dir, {"nothing.pcr", "data.dat"});
    EXPECT_EQ(o.status, 1);
    ASSERT_FALSE(o.console.empty());
    EXPECT_EQ(o.console.back(), " => Error opening file: nothing.pcr Unit: 1");
    EXPECT_FALSE(exists("nothing.out"));
    EXPECT_FALSE(exists("nothing.sum"));
}

TEST_F(Program, ThirdWordSendsEveryMessageToTheLogFile) {
    const outcome o = run_quelmark(dir, {"si_sim.pcr", "si_sim", "log"});
    EXPECT_EQ(o.status, 1);
    std::vector<std::string> screen = {"  "};
    screen.insert(screen.end(), banner().begin(), banner().end());
    screen.push_back(" =>                        PCR file: si_sim.pcr");
    screen.push_back(" =>                        DAT file: si_sim.dat");
    screen.push_back(" =>     Quelmark log-output in file: si_sim.log");
    EXPECT_EQ(o.console, screen);
    const std::vector<std::string> log = file_lines("si_sim.log");
    ASSERT_EQ(log.size(), 25u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 8), banner());
    EXPECT_EQ(log[10], " => Reading control file *.PCR ... si_sim");
    EXPECT_EQ(std::vector<std::string>(log.begin() + 13, log.begin() + 22), first_cycle());
    EXPECT_EQ(log[22], normal_end);
    EXPECT_EQ(log[23], final_missing);
    EXPECT_EQ(log[24], stops_at_final);
}

TEST_F(Program, DimensionFileWarningsReachTheConsole) {
    krsl_test::spit(dir / "quelmark.dim", "MaxPOINT = 40000 !\nMaxREFLX = many !\nMaxPARAM = 300 !\nMaxOVERL = 900 !\n");
    const outcome o = run_quelmark(dir, {"si_sim"});
    EXPECT_EQ(o.status, 1);
    ASSERT_EQ(o.console.size(), 28u);
    EXPECT_EQ(o.console[12], "=>       WARNING: error reading MaxREFLX  in file quelmark.dim");
    EXPECT_EQ(o.console[13], " =>                   Standard value MaxREFLX = 25000 adopted");
}

TEST_F(Program, PromptForTheCode) {
    // A blank answer stops the program.
    outcome o = run_quelmark(dir, {}, "\n");
    EXPECT_EQ(o.status, 1);
    ASSERT_EQ(o.console.size(), 10u);
    EXPECT_EQ(o.console[0], "  ");
    EXPECT_EQ(o.console[8], "  ");
    EXPECT_EQ(o.console[9], "  ==> Give the code of the files (xx for xx.pcr):  =>   No input file has been provided!");
    // A code typed at the prompt is run; the end of the input counts as a blank answer.
    o = run_quelmark(dir, {}, "si_sim\n");
    EXPECT_EQ(o.status, 1);
    ASSERT_GE(o.console.size(), 3u);
    EXPECT_EQ(o.console[o.console.size() - 2], final_missing);
    EXPECT_TRUE(exists("si_sim.out"));
    o = run_quelmark(dir, {}, "");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.console.back(), "  ==> Give the code of the files (xx for xx.pcr):  =>   No input file has been provided!");
}

TEST_F(Program, SequentialModeLogsItsSequenceAndStopsWithTheRun) {
    for (const char* f : {"scan1.dat", "scan2.dat"}) krsl_test::spit(dir / f, "10 100\n");
    const outcome o = run_quelmark(dir, {"seq", "si_sim", "scan", "1", "2", "n", "n", "n", "n", "n", "n"});
    EXPECT_EQ(o.status, 1);
    ASSERT_EQ(o.console.size(), 8u);
    EXPECT_EQ(o.console[0], "  ");
    EXPECT_EQ(o.console[5], "    -- Running Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) in sequential mode ...");
    const std::vector<std::string> log = file_lines("si_sim.log");
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[13], " => Analysis of data files of code: scan");
    EXPECT_EQ(log[14], "    between  numbers    1 and    2");
    EXPECT_EQ(log.back(), stops_at_final);
    EXPECT_FALSE(exists("si_sim_1.pcr")); // the run never returned, so nothing was copied
}

TEST_F(Program, SequentialModeWithABadLineStops) {
    const outcome o = run_quelmark(dir, {"Sequence", "si_sim"});
    EXPECT_EQ(o.status, 1);
    // The key word "Sequence" loses its first four characters only.
    EXPECT_EQ(o.console, (std::vector<std::string>{"  ", "  ==> Error in command line! cmd_line="}));
}

TEST_F(Program, SequenceWhoseDataFilesCannotBeNamedEndsWithAFailureStatus) {
    krsl_test::spit(dir / "scan1.xrdml", "x\n"); // looked for as scan1.dat: no naming scheme
    const outcome o = run_quelmark(dir, {"seq", "si_sim", "scan", "1", "3", "n", "n", "n", "n", "n", "n"});
    EXPECT_EQ(o.status, 1);
    ASSERT_GE(o.console.size(), 2u);
    EXPECT_EQ(o.console[o.console.size() - 2], " => Abnormal end... Illegal format of names of data files! ");
    EXPECT_EQ(file_lines("si_sim.log").back(), " => END");
    EXPECT_FALSE(exists("si_sim.out"));
}

} // namespace
