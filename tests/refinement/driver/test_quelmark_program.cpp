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
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "refinement/test_refinement_support.h"

using quelmark_test::lines_of;

namespace {

using outcome = krsl_test::program_outcome;

// Runs the program in the folder with the arguments and the console input;
// the console output is caught in a file of the folder.
outcome run_quelmark(const std::filesystem::path& folder, const std::vector<std::string>& args,
                     const std::string& input = "", const std::vector<std::string>& env = {}) {
    return krsl_test::run_program(QUELMARK_EXE, folder, args, input, env);
}

// The last n console lines of the run that hold text (all when fewer).
std::vector<std::string> last_shown_lines(const outcome& o, std::size_t n) {
    std::vector<std::string> shown;
    for (const std::string& l : o.console)
        if (!l.empty() && l.find_first_not_of(' ') != std::string::npos) shown.push_back(l);
    return {shown.end() - static_cast<std::ptrdiff_t>(std::min(n, shown.size())), shown.end()};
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
    // The shipped example `code` with each edit made once (the first place
    // of its text replaced), run on its data file code.xy.
    outcome run_edited_example(const std::string& code, const std::vector<std::pair<std::string, std::string>>& edits) {
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ".xy"), dir / (code + ".xy"));
        std::string pcr = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ".pcr"));
        for (const auto& [from, to] : edits) {
            const auto at = pcr.find(from);
            if (at == std::string::npos) ADD_FAILURE() << "not in " << code << ".pcr: " << from;
            else pcr.replace(at, from.size(), to);
        }
        krsl_test::spit(dir / (code + ".pcr"), pcr);
        return run_quelmark(dir, {code, code + ".xy"});
    }
};

// The lines of the one cycle of the shipped example: the control file is
// read from its first line to its last (line 50), its refinement codes are
// set up (the symmetry constraints), the run set-up builds the reflections
// of its phase, the first cycle orders the reflections of each point,
// computes the profile of every point (the per-reflection calculation and
// the profile summation), and, since this job only calculates a pattern and
// its plot-range line asks for the on-line plot, passes the plot hook (which
// draws nothing) and ends its cycles normally.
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
// si_sim.pcr asks for nothing this build does not write (the rewritten
// control file, the per-phase profile file of Ipr 2, the report of array
// dimensions and the viewer file of its phase are written): no console line
// counts outputs not written, and the closing lines follow the contribution.
bool counts_not_written(const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& l) { return l.find("asked for by the run") != std::string::npos; });
}

// The console line of the per-phase profile file of its phase (Ipr 2).
const std::string contribution = " => Contribution to Yi for phase:       1";

// The text with every digit replaced by 9: the times and dates of a run.
std::string figures_masked(std::string s) {
    for (char& c : s)
        if (c >= '0' && c <= '9') c = '9';
    return s;
}
// The lines with which a run that ends normally closes the console (or the
// log), after the final calculation has written its files: the CPU time,
// the end date, the data and control files of the run and " => END"; the
// figures masked.
std::vector<std::string> closing(const std::string& data, const std::string& code) {
    return {
        "  ",
        "  ",
        " =>               CPU Time:     9.999 seconds",
        " =>                             9.999 minutes",
        "  ",
        " => END   Date:99/99/9999  Time => 99:99:99.999",
        "  ",
        " => Data Files :",
        " =>             - " + data,
        " => PCR  File  : " + code,
        " => END",
    };
}
// The last lines of a run, the figures masked.
std::vector<std::string> last_lines(const std::vector<std::string>& lines, std::size_t n) {
    std::vector<std::string> tail;
    for (std::size_t k = lines.size() > n ? lines.size() - n : 0; k < lines.size(); ++k)
        tail.push_back(figures_masked(lines[k]));
    return tail;
}
// The summary and the listing of a run that ends normally close with the
// CPU time and the time the run finished.
void expect_finished(const std::vector<std::string>& file, const char* name) {
    ASSERT_GE(file.size(), 3u) << name;
    EXPECT_EQ(figures_masked(file[file.size() - 3]), "                            9.999 minutes") << name;
    EXPECT_EQ(figures_masked(file.back()).rfind(" => Run finished at:     Date: 99/99/9999  Time: 99:99:99.999", 0), 0u)
        << name << ": " << file.back();
}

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

TEST_F(Program, RunOfTheShippedExampleComputesItsProfileAndEndsNormally) {
    const outcome o = run_quelmark(dir, {"si_sim"});
    EXPECT_EQ(o.status, 0);
    ASSERT_EQ(o.console.size(), 36u);
    EXPECT_EQ(o.console[0], "  "); // the first line of every execution
    EXPECT_EQ(std::vector<std::string>(o.console.begin() + 1, o.console.begin() + 9), banner());
    EXPECT_EQ(o.console[9], "  ");
    EXPECT_EQ(o.console[10].substr(0, 15), " => START Date:");
    EXPECT_EQ(o.console[11], " => Reading control file *.PCR ... si_sim");
    EXPECT_EQ(o.console[12], " => Generating reflections for pattern:       1");
    EXPECT_EQ(o.console[13], " =>                       Phase number:       1");
    EXPECT_EQ(std::vector<std::string>(o.console.begin() + 14, o.console.begin() + 23), first_cycle());
    EXPECT_EQ(o.console[23], normal_end);
    // Ipr 2: the file of the contribution of the phase, then the count.
    EXPECT_EQ(o.console[24], contribution);
    EXPECT_TRUE(exists("si_sim1.sub"));
    EXPECT_FALSE(counts_not_written(o.console));
    EXPECT_EQ(last_lines(o.console, 11), closing("si_sim", "si_sim"));
    const std::vector<std::string> out = file_lines("si_sim.out");
    ASSERT_GE(out.size(), 16u);
    EXPECT_EQ(out[3], "        ** PROGRAM Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) **");
    EXPECT_EQ(out[12], " => PCR file code: si_sim");
    expect_finished(out, "si_sim.out");
    expect_finished(file_lines("si_sim.sum"), "si_sim.sum");
    // The profile file (Prf 1): its title line is the control file's.
    const std::vector<std::string> prf = file_lines("si_sim.prf");
    ASSERT_FALSE(prf.empty());
    EXPECT_EQ(prf[0].rfind("COMM Silicon, calculated neutron powder pattern", 0), 0u) << prf[0];
    EXPECT_FALSE(exists("si_sim.log"));
    EXPECT_FALSE(exists("si_sim.rpa")); // Rpa 0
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
    // The final calculation writes the control file with the final values
    // beside the shipped one (Pcr 2: si_sim.new, the control file itself
    // left as it was), and the viewer file of the phase.
    EXPECT_EQ(std::count(out.begin(), out.end(), " => Not written by this build of Quelmark: the viewer file si_sim1.qst"), 0);
    EXPECT_TRUE(exists("si_sim1.qst"));
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const std::string& l) { return l.find("control file with the refined values") != std::string::npos; }),
              0);
    EXPECT_EQ(krsl_test::slurp(dir / "si_sim.pcr"),
              krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "si_sim.pcr"));
    const std::vector<std::string> rewritten = file_lines("si_sim.new");
    ASSERT_GE(rewritten.size(), 2u);
    EXPECT_EQ(rewritten[0], "COMM Silicon, calculated neutron powder pattern (no observed data needed)");
    EXPECT_FALSE(exists("si_sim.new.tmp"));
}

// The shipped corundum refinement with Pcr 1: the control file is rewritten
// with the refined values, and a second run from it starts at the minimum
// and converges in its first cycle.
TEST_F(Program, RewrittenControlFileStartsTheNextRunAtTheRefinedValues) {
    for (const char* f : {"al2o3.pcr", "al2o3.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    std::string pcr = krsl_test::slurp(dir / "al2o3.pcr");
    const std::string flags = "   0   0   1   0   0   0   0   0   0   1  10   1";
    ASSERT_NE(pcr.find(flags), std::string::npos);
    pcr.replace(pcr.find(flags), flags.size(), "   0   0   1   0   1   0   0   0   0   1  10   1");
    krsl_test::spit(dir / "al2o3.pcr", pcr);
    auto converged_in = [](const outcome& o) {
        const std::string key = " => Convergence reached at this CYCLE !!!!: CYCLE No.";
        for (const std::string& l : o.console)
            if (l.rfind(key, 0) == 0) return std::stoi(l.substr(key.size()));
        return -1;
    };
    const outcome first = run_quelmark(dir, {"al2o3", "al2o3.xy"});
    EXPECT_EQ(first.status, 0);
    EXPECT_GT(converged_in(first), 1);
    const std::string rewritten = krsl_test::slurp(dir / "al2o3.pcr");
    EXPECT_NE(rewritten, pcr);
    // The refined z of Al and x of O (README: 0.35217(2) and 0.30641(11)).
    EXPECT_NE(rewritten.find("Al     AL      0.00000  0.00000  0.35217"), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("O      O       0.30641"), std::string::npos) << rewritten;
    EXPECT_FALSE(exists("al2o3.pcr.tmp"));
    const outcome second = run_quelmark(dir, {"al2o3", "al2o3.xy"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(converged_in(second), 1);
}

// A control file that cannot be written (a folder in the way of si_sim.new):
// the console and the listing name it, the other files of the run are
// written, the control file is left as it was, and the program ends with
// exit status 1.
TEST_F(Program, ControlFileThatCannotBeWrittenEndsTheProgramWithAFailureStatus) {
    std::filesystem::create_directory(dir / "si_sim.new");
    const outcome o = run_quelmark(dir, {"si_sim"});
    EXPECT_EQ(o.status, 1);
    const std::string error = " => Error writing the control file si_sim.new: a folder of that name is in the way";
    EXPECT_NE(std::find(o.console.begin(), o.console.end(), error), o.console.end());
    const std::vector<std::string> out = file_lines("si_sim.out");
    EXPECT_NE(std::find(out.begin(), out.end(), error), out.end());
    expect_finished(out, "si_sim.out");
    expect_finished(file_lines("si_sim.sum"), "si_sim.sum");
    EXPECT_TRUE(exists("si_sim.prf"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "si_sim.new"));
    EXPECT_EQ(krsl_test::slurp(dir / "si_sim.pcr"),
              krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "si_sim.pcr"));
    EXPECT_FALSE(exists("si_sim.new.tmp"));
}

// Sequential mode over two numbered data files: each run rewrites the
// control file, so the second data file starts from the values refined on
// the first (and converges in its first cycle, the two files being the
// same pattern); the numbered copies of the control file hold those values.
TEST_F(Program, SequentialRunsStartFromTheValuesRefinedBefore) {
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.pcr", dir / "al2o3.pcr");
    for (const char* f : {"d1.xy", "d2.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / f);
    const std::string original = krsl_test::slurp(dir / "al2o3.pcr");
    const outcome o = run_quelmark(dir, {"seq", "al2o3", "d.xy", "1", "2"});
    EXPECT_EQ(o.status, 0);
    const std::string after1 = krsl_test::slurp(dir / "al2o3_1.pcr");
    const std::string after2 = krsl_test::slurp(dir / "al2o3_2.pcr");
    EXPECT_NE(after1, original);
    EXPECT_NE(after1.find("Al     AL      0.00000  0.00000  0.35217"), std::string::npos) << after1;
    EXPECT_NE(after2.find("Al     AL      0.00000  0.00000  0.35217"), std::string::npos) << after2;
    const std::vector<std::string> log = file_lines("al2o3.log");
    std::vector<int> cycles;
    const std::string key = " => Convergence reached at this CYCLE !!!!: CYCLE No.";
    for (const std::string& l : log)
        if (l.rfind(key, 0) == 0) cycles.push_back(std::stoi(l.substr(key.size())));
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_GT(cycles[0], 1);
    EXPECT_EQ(cycles[1], 1);
}

TEST_F(Program, TwoPhaseExampleRefinesUntilItConvergesAndEndsNormally) {
    // The refinement of the simulated pattern: its first-cycle normal
    // equations are regular (every refined parameter, the zero shift first,
    // moves the calculated profile), each cycle report lists the atoms and
    // the phase-and-pattern items of each phase, the cycles stop when the
    // shifts are small against their standard deviations, and the final
    // calculation writes the listing and the summary.
    for (const char* f : {"sic_zn.pcr", "sic_zn.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const outcome o = run_quelmark(dir, {"sic_zn", "sic_zn.xy"});
    EXPECT_EQ(o.status, 0);
    ASSERT_GE(o.console.size(), 12u);
    EXPECT_EQ(last_lines(o.console, 11), closing("sic_zn.xy", "sic_zn"));
    EXPECT_NE(std::find(o.console.begin(), o.console.end(), normal_end), o.console.end());
    const auto converged = std::find_if(o.console.begin(), o.console.end(), [](const std::string& l) {
        return l.rfind(" => Convergence reached at this CYCLE !!!!: CYCLE No.", 0) == 0;
    });
    EXPECT_NE(converged, o.console.end());
    const std::vector<std::string> out = file_lines("sic_zn.out");
    expect_finished(out, "sic_zn.out");
    expect_finished(file_lines("sic_zn.sum"), "sic_zn.sum");
    const auto heading = std::find(out.begin(), out.end(), " => CYCLE No.:    1");
    ASSERT_NE(heading, out.end());
    const auto phase = std::find(heading, out.end(), " => Phase  1 Name: Zn");
    EXPECT_NE(phase, out.end());
    const auto profile = std::find(phase, out.end(), " ==> PROFILE PARAMETERS FOR PATTERN#  1");
    EXPECT_NE(profile, out.end());
    EXPECT_NE(std::find(profile, out.end(), " => Phase  2 Name: SiC 3C"), out.end());
    // Prf 3: the column profile file, named nowhere as not written.
    for (const std::string& l : out) EXPECT_EQ(l.find("plot file"), std::string::npos) << l;
    ASSERT_TRUE(exists("sic_zn.prf"));
    EXPECT_EQ(file_lines("sic_zn.prf").at(3), " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tPosr\t(hkl)\tK");
}

TEST_F(Program, RefinedParameterNothingDependsOnEndsTheRunAsAFailure) {
    // The two-phase example with the first strain parameter of Zn refined as
    // a 20th parameter: the phase has no strain model, so no point depends
    // on that parameter, the normal matrix has a zero diagonal and nothing
    // can be refined.
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "sic_zn.xy", dir / "sic_zn.xy");
    std::string pcr = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "sic_zn.pcr");
    auto replace_once = [&pcr](const std::string& from, const std::string& to) {
        const auto at = pcr.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        pcr.replace(at, from.size(), to);
    };
    replace_once("   19    !Number of refined parameters", "   20    !Number of refined parameters");
    replace_once("     51.00000    71.000     0.000     0.000", "     51.00000    71.000     0.000   201.000");
    krsl_test::spit(dir / "sic_zn.pcr", pcr);
    const outcome o = run_quelmark(dir, {"sic_zn", "sic_zn.xy"});
    EXPECT_EQ(o.status, 1);
    ASSERT_GE(o.console.size(), 3u);
    const std::vector<std::string> tail(o.console.end() - 3, o.console.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        " =>  Solving L.S. equations...",
                        "    ==> Singular matrix!!, problem with Strain1_ph1_pat1 no.:      20",
                        " =>  Singular Matrix!!",
                    }));
    // The listing names the parameter and ends with the message that ends the run.
    const std::vector<std::string> out = file_lines("sic_zn.out");
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(out.end() - 2, out.end()),
              (std::vector<std::string>{" ==> Singular matrix!!, problem with parameter no.:   20 ->Strain1_ph1_pat1",
                                        " =>  Singular Matrix!!"}));
}

// The scale of the second phase (Zn) set to 0 with its parameters refined:
// every intensity of the phase is 0, so the first of its parameters found
// without a derivative makes the matrix singular.  The run names the scale
// at its line as the cause, before the parameter; a singular matrix of a
// phase with a scale (the test above) names no scale.
TEST_F(Program, ASingularMatrixOfAZeroScaleNamesTheScale) {
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "sic_zn.xy", dir / "sic_zn.xy");
    std::string pcr = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "sic_zn.pcr");
    const std::string from = "  0.40000      0.45000";
    const auto at = pcr.find(from);
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, from.size(), "  0.00000      0.45000");
    krsl_test::spit(dir / "sic_zn.pcr", pcr);
    const outcome o = run_quelmark(dir, {"sic_zn", "sic_zn.xy"});
    EXPECT_EQ(o.status, 1);
    const std::string cause = " => sic_zn.pcr, line 72: the scale of phase 2 in pattern 1 is 0: its calculated "
                              "intensities are all 0, so no parameter of the phase can be refined (give the scale a "
                              "value above 0)";
    const auto said = std::find(o.console.begin(), o.console.end(), cause);
    ASSERT_NE(said, o.console.end());
    ASSERT_NE(said + 1, o.console.end());
    EXPECT_NE(said[1].find("==> Singular matrix!!, problem with"), std::string::npos) << said[1];
    EXPECT_EQ(o.console.back(), " =>  Singular Matrix!!");
    const std::vector<std::string> out = file_lines("sic_zn.out");
    EXPECT_NE(std::find(out.begin(), out.end(), cause), out.end());
}

// An atom of occupancy 0 scatters nothing: no parameter of its own has a
// derivative, and the first of them found makes the matrix singular.  The
// run names the occupancy of the atom at its line as the cause, before the
// parameter, in a constant-wavelength and in a time-of-flight pattern.
TEST_F(Program, ASingularMatrixOfAnAtomOfOccupancyZeroNamesTheAtom) {
    const struct {
        const char* code;
        std::string from, to, cause, parameter;
    } rows[] = {
        {"al2o3", "O      O      0.31000  0.00000  0.25000  0.50000  0.50000",
         "O      O      0.31000  0.00000  0.25000  0.50000  0.00000",
         " => al2o3.pcr, line 36: the occupancy of atom O of phase 1 is 0", "X_O_ph1"},
        {"mgo_tof", "O      O      0.50000  0.50000  0.50000  0.50000  0.02083",
         "O      O      0.50000  0.50000  0.50000  0.50000  0.00000",
         " => mgo_tof.pcr, line 35: the occupancy of atom O of phase 1 is 0", "Biso_O_ph1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        const outcome o = run_edited_example(r.code, {{r.from, r.to}});
        EXPECT_EQ(o.status, 1);
        const std::string cause = r.cause + ": it scatters nothing, so no parameter of the atom can be refined (give "
                                            "the occupancy a value above 0, or fix the atom's parameters)";
        const auto said = std::find(o.console.begin(), o.console.end(), cause);
        ASSERT_NE(said, o.console.end());
        ASSERT_NE(said + 1, o.console.end());
        EXPECT_NE(said[1].find("==> Singular matrix!!, problem with " + r.parameter), std::string::npos) << said[1];
        EXPECT_EQ(o.console.back(), " =>  Singular Matrix!!");
        const std::vector<std::string> out = file_lines(std::string(r.code) + ".out");
        EXPECT_NE(std::find(out.begin(), out.end(), cause), out.end());
    }
}

// A phase kept at scale 0 with nothing of it refined is not the cause of the
// singular matrix of another phase's parameter: the strain of Zn refined
// without a strain model (automatic codes) beside SiC at scale 0 with all
// its codes 0 names the strain alone, as without SiC.
TEST_F(Program, AZeroScaleOfAPhaseWithNothingRefinedIsNotNamedAsTheCause) {
    const outcome o = run_edited_example(
        "sic_zn",
        {{"   0   0   1   0   0   0   0   0   0   0   0   0   0\n", "   0   0   1   0   0   0   0   0   0   0   0   0   1\n"},
         {"     51.00000    71.000     0.000     0.000", "     51.00000    71.000     0.000   201.000"},
         {"0.00     0.00     0.00   101.00      0.00", "0.00     0.00     0.00     0.00      0.00"},
         {"0.00     0.00     0.00   111.00      0.00", "0.00     0.00     0.00     0.00      0.00"},
         {"  0.40000      0.45000", "  0.00000      0.45000"},
         {"    121.00000   141.000", "      0.00000     0.000"},
         {"      0.000      0.000    131.000", "      0.000      0.000      0.000"},
         {"  151.00000  151.00000  151.00000", "    0.00000    0.00000    0.00000"}});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(last_shown_lines(o, 2), (std::vector<std::string>{
                                          "    ==> Singular matrix!!, problem with Strain1_ph1_pat1 no.:      10",
                                          " =>  Singular Matrix!!",
                                      }));
    for (const std::string& l : o.console) {
        EXPECT_EQ(l.find("the scale of phase"), std::string::npos) << l;
        EXPECT_EQ(l.find("the occupancy of atom"), std::string::npos) << l; // no atom of occupancy 0
    }
}

// The propagation vector of a phase is one of its parameters: at scale 0 it
// moves none of the calculated intensities, and the zero scale is named as
// the cause of its singular matrix, as for a value of the phase's own list.
// fe_afm at scale 0 with the scale and the moment fixed and kz refined.
TEST_F(Program, AZeroScaleIsNamedForTheSingularPropagationVectorOfItsPhase) {
    const outcome o = run_edited_example(
        "fe_afm", {{"    2    !Number of refined", "    1    !Number of refined"},
                   {"  1000.0       0.00000", "     0.0       0.00000"},
                   {"     11.0000     0.000", "      0.0000     0.000"},
                   {"     0.00   21.00    0.00    0.00\n", "     0.00    0.00    0.00    0.00\n"},
                   {"    0.000000    0.000000    0.000000\n!  2Th1", "    0.000000    0.000000   11.000000\n!  2Th1"}});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(last_shown_lines(o, 2), (std::vector<std::string>{
                                          "    ==> Singular matrix!!, problem with Kz_1_ph1 no.:       1",
                                          " =>  Singular Matrix!!",
                                      }));
    const auto named = std::find_if(o.console.begin(), o.console.end(), [](const std::string& l) {
        return l.find("the scale of phase 1 in pattern 1 is 0") != std::string::npos;
    });
    EXPECT_NE(named, o.console.end());
}

// A scale that the cycles drive below 0 is fixed to 1.E-10: the phase then
// has no intensity and the matrix of the next cycle is singular on the first
// parameter, the zero shift, which was all the run said.  The periclase job
// of the time-of-flight example under a calibration T = Dtt2 d^2 (Dtt1 0,
// Dtt2 3500) against its pattern, made with T = 7000 d: no peak of the
// model sits on one of the data, the scale goes below 0 in the first cycle,
// and the run names that scale before the singular zero.
TEST_F(Program, AScaleFixedAfterGoingBelowZeroIsNamedForTheSingularZero) {
    const outcome o = run_edited_example(
        "mgo_tof", {{"     0.00000   11.00  7000.00000    0.00     0.00000    0.00",
                     "     0.00000   11.00     0.00000    0.00  3500.00000    0.00"}});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(last_shown_lines(o, 3),
              (std::vector<std::string>{
                  " => the scale of phase 1 in pattern 1 went below 0 and was fixed to 1.E-10: its intensities "
                  "vanish, the start values or the model do not fit the data",
                  "    ==> Singular matrix!!, problem with Zero_pat1 no.:       1",
                  " =>  Singular Matrix!!",
              }));
}

// A q-coefficient set none of whose satellites lies within the satellite
// limit (50 q of fe_modulated_q's q = (0, 0, 0.3732), whose offset 18.66 c*
// is no vector of the lattice, with a limit of 0.5) leaves its refined
// Fourier coefficient without a derivative: the run names the set and its
// orders at the atom's line as the cause, before the parameter.  With the
// set of the example (order 1) the same limit gives satellites, and the
// coefficient refines.
TEST_F(Program, ASingularCoefficientOfASetWithoutSatellitesNamesTheSet) {
    const std::vector<std::pair<std::string, std::string>> limit = {
        {"    3    !Number of refined", "    2    !Number of refined"},
        {"   0.0000000   0.0000000   0.3732000     1    0.8000", "   0.0000000   0.0000000   0.3732000     1    0.5000"},
        {"    0.000000    0.000000   31.000000", "    0.000000    0.000000    0.000000"}};
    std::vector<std::pair<std::string, std::string>> far = limit;
    far.push_back({"Q_COEFF\n 1\n", "Q_COEFF\n 50\n"});
    const outcome o = run_edited_example("fe_modulated_q", far);
    EXPECT_EQ(o.status, 1);
    const std::string cause = " => fe_modulated_q.pcr, line 40: the codes of atom Fe1 of phase 1 refine a Fourier "
                              "coefficient of q-coefficient set 1 (50), of which no satellite lies within the "
                              "satellite limit and the range of the patterns: the coefficient has no derivative "
                              "(lower the orders of the set, or raise the sin(theta)/lambda limit of the satellites)";
    EXPECT_EQ(last_shown_lines(o, 3), (std::vector<std::string>{
                                          cause,
                                          "    ==> Singular matrix!!, problem with Mcos_x[1]_Fe1_ph1 no.:       2",
                                          " =>  Singular Matrix!!",
                                      }));
    const std::vector<std::string> out = file_lines("fe_modulated_q.out");
    EXPECT_NE(std::find(out.begin(), out.end(), cause), out.end());
    // The set is named once its reflections are made, at its line, before
    // the cycles; with no coefficient of it refined the run goes on to its
    // end, the set named all the same (it was not).
    const std::string set = " => fe_modulated_q.pcr, line 37: WARNING: q-coefficient set 1 (50) of phase 1 makes no "
                            "satellite within the satellite limit and the range of the patterns: it adds no "
                            "reflection, and its Fourier coefficients enter no structure factor (lower the orders of "
                            "the set, or raise the sin(theta)/lambda limit of the satellites)";
    auto count = [](const std::vector<std::string>& v, const std::string& l) { return std::count(v.begin(), v.end(), l); };
    EXPECT_EQ(count(o.console, set), 1);
    EXPECT_EQ(count(out, set), 1);
    const auto named = std::find(o.console.begin(), o.console.end(), set);
    EXPECT_LT(named, std::find(o.console.begin(), o.console.end(), cause));
    std::filesystem::remove(dir / "fe_modulated_q.xy");
    std::vector<std::pair<std::string, std::string>> fixed = far;
    fixed[0].second = "    1    !Number of refined";
    fixed.push_back({"         21.00    0.00    0.00    0.00    0.00    0.00", "          0.00    0.00    0.00    0.00    0.00    0.00"});
    const outcome kept = run_edited_example("fe_modulated_q", fixed);
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(count(kept.console, set), 1);
    std::filesystem::remove(dir / "fe_modulated_q.xy");
    const outcome near = run_edited_example("fe_modulated_q", limit);
    EXPECT_EQ(near.status, 0);
    for (const std::string& l : near.console) {
        EXPECT_EQ(l.find("no satellite lies"), std::string::npos) << l;
        EXPECT_EQ(l.find("makes no satellite"), std::string::npos) << l;
    }
}

// A beta of a magnetic atom tied by its code to a refined parameter moves
// with it: in fe_afm (Aut 0) beta22 of Fe1 gets the code 20.10, parameter 2
// (the moment component Rx, code 21) with multiplier 0.1, so that the
// rewritten beta22 is a tenth of the change of Rx from its 1.5.  The moment
// report of a phase of moments along the cell axes leaves the betas out,
// and beta22 was written back as 0.000 whatever Rx did.
TEST_F(Program, ABetaOfAMagneticAtomTiedToAParameterMovesWithIt) {
    const outcome o = run_edited_example(
        "fe_afm", {{"      0.00    0.00    0.00    0.00    0.00    0.00     0.00\n!-------> Profile",
                    "      0.00    0.00    0.00    0.00   20.10    0.00     0.00\n!-------> Profile"}});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> lines = file_lines("fe_afm.pcr");
    const auto atom = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Fe1 ", 0) == 0; });
    ASSERT_TRUE(atom != lines.end() && lines.end() - atom > 2);
    // Fe1 MFE3 Mag Vek X Y Z Biso Occ Rx ...; Ix Iy Iz beta11 beta22 ...
    std::vector<float> first, second;
    for (const auto& [line, into] : {std::pair{atom[0].substr(11), &first}, std::pair{atom[2], &second}}) {
        std::istringstream in(line);
        for (float v = 0.0f; in >> v;) into->push_back(v);
    }
    ASSERT_GE(first.size(), 8u);
    ASSERT_GE(second.size(), 5u);
    const float rx = first[7], beta22 = second[4];
    EXPECT_GT(std::fabs(rx - 1.5f), 0.05f) << atom[0];
    EXPECT_NEAR(beta22, 0.1f * (rx - 1.5f), 0.0015f) << atom[0] << "\n" << atom[2];
}

TEST_F(Program, ExtensionOfTheCodeIsDroppedAndAMissingControlFileIsReported) {
    const outcome o = run_quelmark(dir, {"nothing.pcr", "data.dat"});
    EXPECT_EQ(o.status, 1);
    ASSERT_FALSE(o.console.empty());
    EXPECT_EQ(o.console.back(), " => Error opening file: nothing.pcr Unit: 1");
    EXPECT_FALSE(exists("nothing.out"));
    EXPECT_FALSE(exists("nothing.sum"));
}

// A folder given in place of the code of a control file (the folder of a
// job, or a folder named as the control file): before, the console said
// only that job.pcr did not open.  The folder is named, then the opening's
// report, the run's last line; a missing file keeps the report alone.
TEST_F(Program, AFolderGivenForTheControlFileIsNamedAsAFolder) {
    std::filesystem::create_directories(dir / "job");
    std::filesystem::create_directories(dir / "made.pcr");
    std::filesystem::create_directories(dir / "run.1");
    const struct {
        const char* code;
        std::vector<std::string> tail;
    } rows[] = {
        {"job",
         {" => job is a folder: give the code of a control file in it (job/xx for job/xx.pcr), or run the program in it",
          " => Error opening file: job.pcr Unit: 1"}},
        // Typed with the '/' the shell's completion ends it with: the way
        // to give a control file in it had a doubled '/' (job//xx).
        {"job/",
         {" => job/ is a folder: give the code of a control file in it (job/xx for job/xx.pcr), or run the program in it",
          " => Error opening file: job/.pcr Unit: 1"}},
        {"made", {" => made.pcr is a folder, not a control file", " => Error opening file: made.pcr Unit: 1"}},
        // The folder typed with the extension of the control file it is
        // named like: it is still said to be no control file (not a folder
        // of a job whose control file would be made.pcr.pcr).
        {"made.pcr", {" => made.pcr is a folder, not a control file", " => Error opening file: made.pcr Unit: 1"}},
        // A folder with a dot in its name was cut at the dot: "There is no
        // control file run.pcr in the working folder".
        {"run.1",
         {" => run.1 is a folder: give the code of a control file in it (run.1/xx for run.1/xx.pcr), or run the program "
          "in it",
          " => Error opening file: run.1.pcr Unit: 1"}},
        {"nothing",
         {" => There is no control file nothing.pcr in the working folder: the code names the control file without its .pcr "
          "(quelmark xx for xx.pcr), given in the folder of the job or with its path (quelmark path/xx)",
          " => The control files of the folder: si_sim.pcr", " => Error opening file: nothing.pcr Unit: 1"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        const outcome o = run_quelmark(dir, {r.code, "data.dat"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(last_shown_lines(o, r.tail.size()), r.tail);
    }
}

// A control file that is not there: the console said only " => Error
// opening file: xx.pcr Unit: 1".  It now names the folder looked in and
// what the code is, then the control files of the folder that differ from
// the name in the case of their letters alone, else the folder's control
// files, so that a misspelt code or a run from the wrong folder shows
// itself; the report of the opening stays the last line, the exit status 1
// and no output is written.
TEST_F(Program, AMissingControlFileIsNamedWithTheFolderLookedIn) {
    std::filesystem::create_directories(dir / "job");
    krsl_test::spit(dir / "job" / "NaCl.pcr", "COMM\n");
    krsl_test::spit(dir / "job" / "nacl_sim.PCR", "COMM\n");
    const std::string why = ": the code names the control file without its .pcr (quelmark xx for xx.pcr), given in the "
                            "folder of the job or with its path (quelmark path/xx)";
    const struct {
        const char* code;
        std::vector<std::string> tail;
    } rows[] = {
        {"si_sim_x",
         {" => There is no control file si_sim_x.pcr in the working folder" + why,
          " => The control files of the folder: si_sim.pcr", " => Error opening file: si_sim_x.pcr Unit: 1"}},
        {"SI_SIM",
         {" => There is no control file SI_SIM.pcr in the working folder" + why,
          " => The folder holds si_sim.pcr: the case of the letters of a file name counts",
          " => Error opening file: SI_SIM.pcr Unit: 1"}},
        {"job/nacl",
         {" => There is no control file job/nacl.pcr in the folder job/" + why,
          " => The folder holds NaCl.pcr: the case of the letters of a file name counts",
          " => Error opening file: job/nacl.pcr Unit: 1"}},
        {"job/kcl",
         {" => There is no control file job/kcl.pcr in the folder job/" + why,
          " => The control files of the folder: NaCl.pcr, nacl_sim.PCR", " => Error opening file: job/kcl.pcr Unit: 1"}},
        {"none/kcl",
         {" =>                      (Multi_Pattern: Linux-version)",
          " => There is no control file none/kcl.pcr in the folder none/" + why,
          " => Error opening file: none/kcl.pcr Unit: 1"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        const outcome o = run_quelmark(dir, {r.code, "data.dat"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(last_shown_lines(o, r.tail.size()), r.tail);
        EXPECT_FALSE(exists(std::string(r.code) + ".out"));
    }
}

// quelmark --help used to look for the control file --help.pcr and end with
// status 1; it writes the usage, runs nothing and ends with status 0 (also
// with the option of the threads beside it). A code beside the word is a
// run as before: --help is then no request.
TEST_F(Program, HelpWritesTheUsage) {
    const std::vector<std::string> rows[] = {{"--help"}, {"-h"}, {"-threads=2", "--help"}};
    for (const auto& args : rows) {
        SCOPED_TRACE(args.back() + " of " + std::to_string(args.size()));
        const outcome o = run_quelmark(dir, args);
        EXPECT_EQ(o.status, 0);
        ASSERT_FALSE(o.console.empty());
        EXPECT_EQ(o.console.front(), " Usage of quelmark, the refinement program:");
        EXPECT_NE(std::find(o.console.begin(), o.console.end(),
                            "   quelmark xx yy lprompt       ... and waits for Enter at the end"),
                  o.console.end());
        for (const std::string& l : o.console) EXPECT_EQ(l.find("Error opening"), std::string::npos) << l;
        EXPECT_FALSE(exists("--help.out"));
        EXPECT_FALSE(exists("-h.out"));
    }
    const outcome run = run_quelmark(dir, {"si_sim", "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(exists("si_sim.out"));
}

// quelmark --version looked for the control file --version.pcr and ended
// with status 1; it writes the name and version of the banner, runs
// nothing and ends with status 0 (with the option of the threads beside it
// too), and the usage names it.
TEST_F(Program, VersionWritesTheVersionOfTheBanner) {
    const std::vector<std::string> rows[] = {{"--version"}, {"-threads=2", "--version"}};
    for (const auto& args : rows) {
        SCOPED_TRACE(std::to_string(args.size()));
        const outcome o = run_quelmark(dir, args);
        EXPECT_EQ(o.status, 0);
        ASSERT_EQ(o.console.size(), 1u);
        EXPECT_EQ(o.console.front(), " Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD), the refinement program");
        EXPECT_FALSE(exists("--version.out"));
    }
    const outcome usage = run_quelmark(dir, {"--help"});
    EXPECT_NE(std::find(usage.console.begin(), usage.console.end(),
                        "   quelmark --version           the version of the program"),
              usage.console.end());
}

// The code was cut at its last dot wherever it stood: a job in a folder with
// a dot in its name (run.1/al2o3) looked for the control file run.pcr, and
// a control file named with a dot (al2o3.v2.pcr) was not found.  Only the
// extension of the file name is cut, and a name whose whole with .pcr after
// it is a file, where the name less its extension is none, is that file's
// code; the data file named after it is the whole code with no extension.
// A command line that ran al2o3.pcr, with al2o3.v2.pcr beside it, still
// runs al2o3.pcr (and rewrites no other file).
TEST_F(Program, TheCodeLosesOnlyTheExtensionOfItsFileName) {
    const std::filesystem::path examples(QUELMARK_EXAMPLES);
    std::filesystem::create_directories(dir / "run.1");
    for (const char* f : {"al2o3.pcr", "al2o3.xy"}) std::filesystem::copy_file(examples / f, dir / "run.1" / f);
    const outcome in_folder = run_quelmark(dir, {"run.1/al2o3", "run.1/al2o3.xy"});
    EXPECT_EQ(in_folder.status, 0) << (in_folder.console.empty() ? "" : in_folder.console.back());
    EXPECT_TRUE(exists("run.1/al2o3.sum"));
    const outcome with_extension = run_quelmark(dir, {"run.1/al2o3.pcr"});
    EXPECT_TRUE(std::any_of(with_extension.console.begin(), with_extension.console.end(), [](const std::string& l) {
        return l.find("Error opening the data file run.1/al2o3.dat") != std::string::npos;
    }));

    std::filesystem::copy_file(examples / "al2o3.pcr", dir / "al2o3.v2.pcr");
    std::filesystem::copy_file(examples / "al2o3.xy", dir / "al2o3.xy");
    const outcome dotted = run_quelmark(dir, {"al2o3.v2", "al2o3.xy"});
    EXPECT_EQ(dotted.status, 0) << (dotted.console.empty() ? "" : dotted.console.back());
    EXPECT_TRUE(exists("al2o3.v2.sum"));
    EXPECT_FALSE(exists("al2o3.sum"));

    std::filesystem::copy_file(examples / "al2o3.xy", dir / "al2o3.v2.dat");
    std::filesystem::remove(dir / "al2o3.v2.sum");
    const outcome named_after = run_quelmark(dir, {"al2o3.v2"});
    EXPECT_EQ(named_after.status, 0) << (named_after.console.empty() ? "" : named_after.console.back());
    EXPECT_TRUE(exists("al2o3.v2.sum"));

    const std::string junk = "COMM not the file that was run\n";
    krsl_test::spit(dir / "al2o3.v2.pcr", junk);
    std::filesystem::copy_file(examples / "al2o3.pcr", dir / "al2o3.pcr");
    const outcome both = run_quelmark(dir, {"al2o3.v2", "al2o3.xy"});
    EXPECT_EQ(both.status, 0) << (both.console.empty() ? "" : both.console.back());
    EXPECT_TRUE(exists("al2o3.sum"));
    EXPECT_EQ(krsl_test::slurp(dir / "al2o3.v2.pcr"), junk);
}

// The code typed at the prompt with the extension of the control file
// (al2o3.pcr) was looked for as al2o3.pcr.pcr; the prompt takes it as the
// command line does.
TEST_F(Program, TheCodeAtThePromptMayCarryTheExtensionOfTheControlFile) {
    for (const char* f : {"al2o3.pcr", "al2o3.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const outcome asked = run_quelmark(dir, {}, "al2o3.pcr\nal2o3.xy\n");
    EXPECT_EQ(asked.status, 0) << (asked.console.empty() ? "" : asked.console.back());
    EXPECT_TRUE(exists("al2o3.sum"));
    EXPECT_FALSE(std::any_of(asked.console.begin(), asked.console.end(), [](const std::string& l) {
        return l.find("al2o3.pcr.pcr") != std::string::npos;
    }));
}

// The usage said that a code alone on the command line asks for the name of
// the data file; such a run asks nothing and takes the file named after the
// code (here none: the name given on the input is not read), as the usage
// now says; quelmark alone asks for both.
TEST_F(Program, UsageSaysWhereTheDataFileOfACodeAloneComesFrom) {
    const outcome usage = run_quelmark(dir, {"--help"});
    const std::string said = "   quelmark xx[.pcr] [yy[.ext]] runs the control file xx.pcr against the data file yy.ext (without";
    const auto line = std::find(usage.console.begin(), usage.console.end(), said);
    ASSERT_NE(line, usage.console.end());
    ASSERT_NE(line + 1, usage.console.end());
    EXPECT_EQ(*(line + 1), "                                yy: the data file named after xx, xx.dat or the extension of its kind)");

    auto holds = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.pcr", dir / "al2o3.pcr");
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / "al2o3.xy");
    const outcome code_alone = run_quelmark(dir, {"al2o3"}, "al2o3.xy\n");
    EXPECT_EQ(code_alone.status, 1);
    EXPECT_TRUE(holds(code_alone.console, " ==> Error opening the data file al2o3.dat"));
    const outcome asked = run_quelmark(dir, {}, "al2o3\nal2o3.xy\n");
    EXPECT_EQ(asked.status, 0);
    EXPECT_TRUE(holds(asked.console, "==> Give the name of data file (yy for yy.dat)"));
}

// The first run of a new user, quelmark al2o3 beside al2o3.pcr and
// al2o3.xy, stopped with "Error opening the data file al2o3.dat: it does not
// exist ..." and no word of what to do: the message now ends with the
// command that names the data file, with the pattern of the folder named
// like the code where there is one.  A data file typed on the command line
// gets no such end.
TEST_F(Program, CodeAloneIsToldThatTheDataFileComesAfterIt) {
    const std::filesystem::path examples(QUELMARK_EXAMPLES);
    std::filesystem::create_directories(dir / "run 1");
    for (const char* f : {"al2o3.pcr", "al2o3.xy"}) {
        std::filesystem::copy_file(examples / f, dir / f);
        std::filesystem::copy_file(examples / f, dir / "run 1" / f);
    }
    std::filesystem::copy_file(examples / "al2o3.pcr", dir / "alone.pcr");
    const std::string head = ": it does not exist or cannot be read (nor with .uxd, .acq, .csv, .udf, .jcp, .xrdml); "
                             "the command line names the data file after the code of the control file: ";
    const struct {
        std::vector<std::string> args;
        std::string said;  // the end of the message, "" for none
    } rows[] = {
        {{"al2o3"}, " ==> Error opening the data file al2o3.dat" + head + "quelmark al2o3 al2o3.xy"},
        {{"al2o3.pcr"}, " ==> Error opening the data file al2o3.dat" + head + "quelmark al2o3 al2o3.xy"},
        {{"run 1/al2o3"}, " ==> Error opening the data file run 1/al2o3.dat" + head + "quelmark \"run 1/al2o3\" \"run 1/al2o3.xy\""},
        {{"alone"}, " ==> Error opening the data file alone.dat" + head + "quelmark alone yy.ext"},
        {{"al2o3", "nosuch.xy"}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args.front() + " " + std::to_string(r.args.size()));
        const outcome o = run_quelmark(dir, r.args);
        EXPECT_EQ(o.status, 1);
        std::string console;
        for (const auto& l : o.console) console += l + "\n";
        if (r.said.empty())
            EXPECT_EQ(console.find("the command line names the data file"), std::string::npos) << console;
        else
            EXPECT_NE(console.find(r.said + "\n"), std::string::npos) << console;
    }
}

// A listing or a summary that cannot be created stopped the run with
// " => Error opening file: si_sim.out Unit: 7" alone; the console says why
// before it: a folder of that name, or the reason of the system (here a
// link into a folder that does not exist, as a folder that cannot be
// written gives "Permission denied").
TEST_F(Program, OutputThatCannotBeCreatedIsSaidWithTheReason) {
    const struct {
        const char* name;
        bool folder;
        std::vector<std::string> tail;
    } rows[] = {
        {"si_sim.out", true,
         {" => si_sim.out is a folder: the output file of that name cannot be written", " => Error opening file: si_sim.out Unit: 7"}},
        {"si_sim.sum", true,
         {" => si_sim.sum is a folder: the output file of that name cannot be written", " => Error opening file: si_sim.sum Unit: 8"}},
        {"si_sim.out", false,
         {" => si_sim.out cannot be written: No such file or directory", " => Error opening file: si_sim.out Unit: 7"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + (r.folder ? " folder" : " link"));
        std::filesystem::remove_all(dir / "si_sim.out");
        std::filesystem::remove_all(dir / "si_sim.sum");
        if (r.folder)
            std::filesystem::create_directories(dir / r.name);
        else
            std::filesystem::create_symlink(dir / "no_such_folder" / "x.out", dir / r.name);
        const outcome o = run_quelmark(dir, {"si_sim"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(last_shown_lines(o, 2), r.tail);
    }
    std::filesystem::remove_all(dir / "si_sim.out");
    std::filesystem::remove_all(dir / "si_sim.sum");
}

// Any other output of the run in the way of a folder (the profile file,
// the substitution file of the phase) stopped the
// run with " => Error opening file: si_sim.prf Unit:17" alone, which does
// not say why: the console and the listing now say that it is a folder
// before that report, and the listing written so far is kept.
TEST_F(Program, AFolderInThePlaceOfAnyOutputIsSaidSo) {
    const struct {
        const char* name;
        const char* report;
    } rows[] = {
        {"si_sim.prf", " => Error opening file: si_sim.prf Unit:17"},
        {"si_sim1.sub", " => Error opening file: si_sim1.sub Unit:23"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(dir / r.name);
        std::filesystem::create_directories(dir / r.name);
        const outcome o = run_quelmark(dir, {"si_sim"});
        std::filesystem::remove_all(dir / r.name);
        EXPECT_EQ(o.status, 1);
        const std::string why = " => " + std::string(r.name) + " is a folder: the output file of that name cannot be written";
        EXPECT_EQ(last_shown_lines(o, 2), (std::vector<std::string>{why, r.report}));
        const std::vector<std::string> listing = file_lines("si_sim.out");
        ASSERT_GE(listing.size(), 2u);
        EXPECT_EQ(listing[listing.size() - 2], why);
        EXPECT_EQ(listing.back(), r.report);
        // The listing keeps what the run wrote before the stop (its
        // reflection list among it).
        EXPECT_GT(listing.size(), 100u);
    }
}

// The console of a run of si_sim whose messages go to its log file: the
// blank line, the banner, the three file lines and the lines `said` after
// them.
std::vector<std::string> log_run_screen(const std::vector<std::string>& said) {
    std::vector<std::string> screen = {"  "};
    screen.insert(screen.end(), banner().begin(), banner().end());
    screen.push_back(" =>                        PCR file: si_sim.pcr");
    screen.push_back(" =>                        DAT file: si_sim.dat");
    screen.push_back(" =>     Quelmark log-output in file: si_sim.log");
    screen.insert(screen.end(), said.begin(), said.end());
    return screen;
}

TEST_F(Program, ThirdWordSendsEveryMessageToTheLogFile) {
    const outcome o = run_quelmark(dir, {"si_sim.pcr", "si_sim", "log"});
    EXPECT_EQ(o.status, 0);
    const std::vector<std::string> screen = log_run_screen({});
    EXPECT_EQ(o.console, screen);
    const std::vector<std::string> log = file_lines("si_sim.log");
    ASSERT_EQ(log.size(), 35u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 8), banner());
    EXPECT_EQ(log[10], " => Reading control file *.PCR ... si_sim");
    EXPECT_EQ(std::vector<std::string>(log.begin() + 13, log.begin() + 22), first_cycle());
    EXPECT_EQ(log[22], normal_end);
    EXPECT_EQ(log[23], contribution);
    EXPECT_FALSE(counts_not_written(log));
    EXPECT_EQ(last_lines(log, 11), closing("si_sim", "si_sim"));
    expect_finished(file_lines("si_sim.out"), "si_sim.out");
}

// A third word that looks like a file (it holds a dot, or names a file of
// the folder: the second half of a data-file name that holds a blank and
// was not quoted) is said not to be read as one, and words after the third
// are said not to be used: on the screen and in the log, after the file
// lines.
TEST_F(Program, WordsOfTheCommandLineThatAreNotUsedAreSaid) {
    krsl_test::spit(dir / "copy", "");
    const std::string log_word = " => Warning: the third word ";
    const std::string log_tail =
        " is not read as a file: any third word but lprompt only sends every message to the log file si_sim.log (a "
        "data-file name that holds a blank goes in double quotes)";
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> said;
    } rows[] = {
        {{"si_sim", "si_sim", "copy.xy"}, {log_word + "copy.xy" + log_tail}},
        {{"si_sim", "si_sim", "copy"}, {log_word + "copy" + log_tail}},
        {{"si_sim", "si_sim", "log", "more", "words"}, {" => Warning: the words after the third are not used: more words"}},
        {{"si_sim", "si_sim", "my.log", "x"},
         {log_word + "my.log" + log_tail, " => Warning: the words after the third are not used: x"}},
        {{"si_sim", "si_sim", "lprompt", "x"},
         {" => Warning: lprompt waits for Enter only as the last word; followed by x, which is not used, it sends every "
          "message to the log file si_sim.log"}},
        {{"si_sim", "si_sim", "log"}, {}},
        // (a folder named like the word, as a folder log of the user's, is
        // no part of a data-file name: the word is taken as the usage says)
        {{"si_sim", "si_sim", "runs"}, {}},
    };
    std::filesystem::create_directory(dir / "runs");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args[2]);
        const outcome o = run_quelmark(dir, r.args);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.console, log_run_screen(r.said));
        const std::vector<std::string> log = file_lines("si_sim.log");
        ASSERT_GE(log.size(), 8 + r.said.size());
        EXPECT_EQ(std::vector<std::string>(log.begin() + 8, log.begin() + 8 + static_cast<std::ptrdiff_t>(r.said.size())),
                  r.said);
        expect_finished(file_lines("si_sim.out"), "si_sim.out");
    }
}

// The files of the best configurations of a search are this run's: a
// configuration the search did not find (fewer configurations drawn than it
// keeps) or does not keep (Nsolu smaller than an earlier run's) is written
// by no file, and the file of its name that an earlier run left is removed,
// said on the console; it read as this run's result.
TEST_F(Program, ConfigurationFilesOfAnEarlierRunAreNotLeftAsThisRunsResults) {
    const std::filesystem::path examples(QUELMARK_EXAMPLES);
    std::filesystem::copy_file(examples / "mc_p212121.int", dir / "mc_p212121.int");
    const std::string pcr = krsl_test::slurp(examples / "mc_p212121.pcr");
    const std::string line = "   30000       5        0        1";
    ASSERT_NE(pcr.find(line), std::string::npos);
    const struct {
        const char* what;
        std::string search_line;
        int written; // the files .so1 .. .so<written> of this run
        std::vector<std::string> said;
    } rows[] = {
        {"three configurations drawn, five kept", "       3       5        0        1", 3,
         {" => Configuration 5 was not found by the search: mc_p212121.so5 is not written, and the file of that "
          "name, of an earlier run, is removed",
          " => Configuration 4 was not found by the search: mc_p212121.so4 is not written, and the file of that "
          "name, of an earlier run, is removed"}},
        {"two kept", "   30000       2        0        1", 2,
         {" => Configuration 3 is not kept by this run (Nsolu 2): mc_p212121.so3 is not written, and the file of "
          "that name, of an earlier run, is removed",
          " => Configuration 4 is not kept by this run (Nsolu 2): mc_p212121.so4 is not written, and the file of "
          "that name, of an earlier run, is removed",
          " => Configuration 5 is not kept by this run (Nsolu 2): mc_p212121.so5 is not written, and the file of "
          "that name, of an earlier run, is removed"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        for (int k = 1; k <= 5; ++k)
            krsl_test::spit(dir / ("mc_p212121.so" + std::to_string(k)), "a configuration of an earlier run\n");
        std::string edited = pcr;
        edited.replace(edited.find(line), line.size(), r.search_line);
        krsl_test::spit(dir / "mc_p212121.pcr", edited);
        const outcome o = run_quelmark(dir, {"mc_p212121"});
        EXPECT_EQ(o.status, 0);
        for (int k = 1; k <= 5; ++k) {
            const std::string name = "mc_p212121.so" + std::to_string(k);
            if (k <= r.written) {
                ASSERT_TRUE(exists(name)) << name;
                EXPECT_EQ(krsl_test::slurp(dir / name).find("earlier run"), std::string::npos) << name;
            } else {
                EXPECT_FALSE(exists(name)) << name;
            }
        }
        for (const std::string& l : r.said) EXPECT_NE(std::find(o.console.begin(), o.console.end(), l), o.console.end()) << l;
    }
}

// The corrections of a Laue pattern have the Shelx-like extinction models
// alone: a Becker-Coppens model that acts is said not to be applied, at the
// extinction line, on the console and in the listing (every intensity was
// without extinction without a word); the run goes on.
TEST_F(Program, BeckerCoppensModelOfALauePatternIsSaidNotToBeApplied) {
    const std::filesystem::path examples(QUELMARK_EXAMPLES);
    std::filesystem::copy_file(examples / "pbso4_laue.int", dir / "pbso4_laue.int");
    std::string pcr = krsl_test::slurp(examples / "pbso4_laue.pcr");
    const std::string from = "! Extinction Parameters\n  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   0\n";
    const auto at = pcr.find(from);
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, from.size(), "! Extinction Parameters\n  0.5000  0.1000  0.0000  0.0000  0.0000  0.0000  0.0000   3\n");
    krsl_test::spit(dir / "pbso4_laue.pcr", pcr);
    const outcome o = run_quelmark(dir, {"pbso4_laue"});
    EXPECT_EQ(o.status, 0);
    const std::string said = " => pbso4_laue.pcr, line 64: WARNING: the Becker-Coppens extinction model 3 of phase 1 is "
                             "not applied to a Laue pattern (Uni 10), whose corrections have no such model: every "
                             "intensity is without extinction; the Shelx-like models 1 and 4 are applied";
    EXPECT_NE(std::find(o.console.begin(), o.console.end(), said), o.console.end());
    const std::vector<std::string> out = file_lines("pbso4_laue.out");
    EXPECT_NE(std::find(out.begin(), out.end(), said), out.end());
}

TEST_F(Program, DimensionFileWarningsReachTheConsole) {
    krsl_test::spit(dir / "quelmark.dim", "MaxPOINT = 40000 !\nMaxREFLX = many !\nMaxPARAM = 300 !\nMaxOVERL = 900 !\n");
    const outcome o = run_quelmark(dir, {"si_sim"});
    EXPECT_EQ(o.status, 0);
    ASSERT_EQ(o.console.size(), 38u);
    EXPECT_EQ(o.console[12], "=>       WARNING: error reading MaxREFLX  in file quelmark.dim");
    EXPECT_EQ(o.console[13], " =>                   Standard value MaxREFLX = 25000 adopted");
    // The run goes on with the standard value to its normal end.
    EXPECT_EQ(o.console[25], normal_end);
    EXPECT_EQ(o.console[26], contribution);
    EXPECT_FALSE(counts_not_written(o.console));
    EXPECT_EQ(last_lines(o.console, 11), closing("si_sim", "si_sim"));
}

TEST_F(Program, PromptForTheCode) {
    // A blank answer stops the program.
    outcome o = run_quelmark(dir, {}, "\n");
    EXPECT_EQ(o.status, 1);
    ASSERT_EQ(o.console.size(), 10u);
    EXPECT_EQ(o.console[0], "  ");
    EXPECT_EQ(o.console[8], "  ");
    EXPECT_EQ(o.console[9], "  ==> Give the code of the files (xx for xx.pcr):  =>   No input file has been provided!");
    // A code typed at the prompt is run to its end; the program then asks
    // whether to go on, and the end of the input counts as a blank answer.
    o = run_quelmark(dir, {}, "si_sim\n");
    EXPECT_EQ(o.status, 0);
    ASSERT_GE(o.console.size(), 3u);
    EXPECT_EQ(o.console[9].rfind("  ==> Give the code of the files (xx for xx.pcr): ", 0), 0u) << o.console[9];
    EXPECT_EQ(std::vector<std::string>(o.console.end() - 3, o.console.end()),
              (std::vector<std::string>{" => PCR  File  : si_sim", " => Do you want to continue (<cr>=N)? ",
                                        "         (s:same, a:another problem):  => END"}));
    EXPECT_NE(std::find(o.console.begin(), o.console.end(), normal_end), o.console.end());
    EXPECT_TRUE(exists("si_sim.out"));
    EXPECT_TRUE(exists("si_sim.prf"));
    o = run_quelmark(dir, {}, "");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.console.back(), "  ==> Give the code of the files (xx for xx.pcr):  =>   No input file has been provided!");
}

TEST_F(Program, SequentialModeRunsEachDataFileAndLogsItsSequence) {
    for (const char* f : {"scan1.dat", "scan2.dat"}) krsl_test::spit(dir / f, "10 100\n");
    const outcome o = run_quelmark(dir, {"seq", "si_sim", "scan", "1", "2", "n", "n", "n", "n", "n", "n"});
    EXPECT_EQ(o.status, 0);
    ASSERT_GE(o.console.size(), 8u);
    EXPECT_EQ(o.console[0], "  ");
    EXPECT_EQ(o.console[5], "    -- Running Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) in sequential mode ...");
    // One line per data file (a calculated pattern: its chi-square is 0),
    // then the count of the files and the normal end.
    EXPECT_EQ(o.console[8].rfind("      ## Quelmark processing scan1.dat ", 0), 0u) << o.console[8];
    EXPECT_EQ(o.console[9].rfind("      ## Quelmark processing scan2.dat ", 0), 0u) << o.console[9];
    EXPECT_EQ(std::vector<std::string>(o.console.end() - 2, o.console.end()),
              (std::vector<std::string>{" => Number of processed files:     2", " => Normal end...Details in si_sim.log file"}));
    const std::vector<std::string> log = file_lines("si_sim.log");
    ASSERT_GE(log.size(), 16u);
    EXPECT_EQ(log[13], " => Analysis of data files of code: scan");
    EXPECT_EQ(log[14], "    between  numbers    1 and    2");
    EXPECT_EQ(log.back(), " => END");
    // Each run of the sequence ends normally with its data file named.
    EXPECT_EQ(std::count(log.begin(), log.end(), normal_end), 2);
    EXPECT_NE(std::find(log.begin(), log.end(), " => Pattern:   1  scan1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), " => Pattern:   1  scan2"), log.end());
    // After each run its control file, rewritten by the run (sequential
    // mode rewrites it in place), and its summary are kept under the number
    // of the data file.
    for (const char* f : {"si_sim_1.pcr", "si_sim_1.sum", "si_sim_2.pcr", "si_sim_2.sum"}) EXPECT_TRUE(exists(f)) << f;
    EXPECT_EQ(file_lines("si_sim_1.pcr").at(1), "! Files => DAT-file: scan1.dat,  PCR-file: si_sim");
    EXPECT_EQ(file_lines("si_sim_2.pcr").at(1), "! Files => DAT-file: scan2.dat,  PCR-file: si_sim");
    EXPECT_EQ(krsl_test::slurp(dir / "si_sim_2.pcr"), krsl_test::slurp(dir / "si_sim.pcr"));
    expect_finished(file_lines("si_sim_2.sum"), "si_sim_2.sum");
}

// A sequence that could not write or keep a result does not end with its
// normal-end line, and its status is a failure: a log the system refuses to
// write (a full device) is named in its place; a numbered copy of a summary
// that cannot be made (a folder in the way) is named where it fails and the
// end says that a result file could not be written.
TEST_F(Program, SequenceWithAWriteErrorDoesNotEndNormally) {
    struct row {
        const char* in_the_way;
        bool full_device;
        std::vector<std::string> last_lines;
    };
    const row rows[] = {
        {"si_sim.log", true,
         {" => Number of processed files:     2",
          " => Error writing the file si_sim.log: the system refused the write (a full disk?); the file is incomplete"}},
        {"si_sim_1.sum", false,
         {" => Number of processed files:     2",
          " => Abnormal end: a result file could not be written...Details in si_sim.log file"}},
    };
    for (const row& r : rows) {
        if (r.full_device && !exists("/dev/full")) continue; // (no /dev/full on this system)
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "si_sim.pcr", dir / "si_sim.pcr");
        for (const char* f : {"scan1.dat", "scan2.dat"}) krsl_test::spit(dir / f, "10 100\n");
        if (r.full_device)
            std::filesystem::create_symlink("/dev/full", dir / r.in_the_way);
        else
            std::filesystem::create_directory(dir / r.in_the_way);
        const outcome o = run_quelmark(dir, {"seq", "si_sim", "scan", "1", "2", "n", "n", "n", "n", "n", "n"});
        EXPECT_EQ(o.status, 1) << r.in_the_way;
        ASSERT_GE(o.console.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(o.console.end() - 2, o.console.end()), r.last_lines);
        EXPECT_EQ(std::count_if(o.console.begin(), o.console.end(),
                                [](const std::string& l) { return l.find("Normal end") != std::string::npos; }),
                  0)
            << r.in_the_way;
        if (!r.full_device) {
            EXPECT_NE(std::find(o.console.begin(), o.console.end(), " => Error copying file si_sim.sum to si_sim_1.sum"),
                      o.console.end());
        }
    }
}

// At the console, a problem whose control file could not be rewritten (a
// folder in the way of its .new), then "a" and a sequence asked for at the
// prompt: the sequence wrote all its files, and its end says so; the status
// of the program is still a failure, for the first problem.
TEST_F(Program, SequenceAfterAnotherProblemReportsItsOwnResultFilesOnly) {
    std::filesystem::copy_file(dir / "si_sim.pcr", dir / "si_fail.pcr");
    std::filesystem::create_directory(dir / "si_fail.new");
    for (const char* f : {"scan1.dat", "scan2.dat"}) krsl_test::spit(dir / f, "10 100\n");
    // code, data file (none), another problem, the sequence and its questions
    const outcome o = run_quelmark(dir, {}, "si_fail\n\na\nseq\nsi_sim\nscan\n1\n2\nn\nn\nn\nn\n\n");
    EXPECT_EQ(o.status, 1);
    const auto count = [&](const std::string& line) { return std::count(o.console.begin(), o.console.end(), line); };
    EXPECT_EQ(count(" => Error writing the control file si_fail.new: a folder of that name is in the way"), 1);
    EXPECT_EQ(count(" => Number of processed files:     2"), 1);
    EXPECT_EQ(count(" => Normal end...Details in si_sim.log file"), 1);
    EXPECT_EQ(count(" => Abnormal end: a result file could not be written...Details in si_sim.log file"), 0);
    for (const char* f : {"si_sim_1.pcr", "si_sim_1.sum", "si_sim_2.pcr", "si_sim_2.sum"}) EXPECT_TRUE(exists(f)) << f;
}

// At the console, a problem one of whose files the system refused to write
// (its summary a link to a full device) says so at its end, before the
// question; a sequence asked for after "a" then says only the refused writes
// of its own runs: none (its normal end), or the first of them.  The status
// of the program is a failure either way.
TEST_F(Program, RefusedWriteOfAProblemIsSaidAtItsEndAndNotAsTheNextSequences) {
    if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    struct row {
        bool sequence_refused; // the sequence's log also a link to a full device
        std::string sequence_end;
    };
    const std::string first = " => Error writing the file si_fail.sum: the system refused the write (a full disk?); "
                              "the file is incomplete";
    const row rows[] = {
        {false, " => Normal end...Details in si_sim.log file"},
        {true, " => Error writing the file si_sim.log: the system refused the write (a full disk?); the file is incomplete"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.sequence_refused ? "the sequence refused too" : "the sequence written whole");
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "si_sim.pcr", dir / "si_sim.pcr");
        std::filesystem::copy_file(dir / "si_sim.pcr", dir / "si_fail.pcr");
        std::filesystem::create_symlink("/dev/full", dir / "si_fail.sum");
        if (r.sequence_refused) std::filesystem::create_symlink("/dev/full", dir / "si_sim.log");
        for (const char* f : {"scan1.dat", "scan2.dat"}) krsl_test::spit(dir / f, "10 100\n");
        const outcome o = run_quelmark(dir, {}, "si_fail\n\na\nseq\nsi_sim\nscan\n1\n2\nn\nn\nn\nn\n\n");
        EXPECT_EQ(o.status, 1);
        const auto at = [&](const std::string& line) { return std::find(o.console.begin(), o.console.end(), line); };
        const auto question = std::find_if(o.console.begin(), o.console.end(), [](const std::string& l) {
            return l.find("Do you want to continue") != std::string::npos;
        });
        ASSERT_NE(question, o.console.end());
        EXPECT_EQ(std::count(o.console.begin(), o.console.end(), first), 1);
        EXPECT_LT(at(first), question);
        EXPECT_NE(at(" => Number of processed files:     2"), o.console.end());
        EXPECT_GT(at(r.sequence_end), question);
        EXPECT_NE(at(r.sequence_end), o.console.end());
        EXPECT_EQ(at(" => Normal end...Details in si_sim.log file") != o.console.end(), !r.sequence_refused);
    }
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

namespace {

// The global chi2 of the comment record of a rewritten control file.
double written_chi2(const std::vector<std::string>& lines) {
    const std::string key = "! Current global Chi2 (Bragg contrib.) = ";
    for (const std::string& l : lines)
        if (l.rfind(key, 0) == 0) return std::stod(l.substr(key.size()));
    return -1.0;
}

int converged_cycle(const krsl_test::program_outcome& o) {
    const std::string key = " => Convergence reached at this CYCLE !!!!: CYCLE No.";
    for (const std::string& l : o.console)
        if (l.rfind(key, 0) == 0) return std::stoi(l.substr(key.size()));
    return -1;
}

} // namespace

// The shipped examples written back after their run (Pcr 2: the code and
// ".new") read again and run again to the same result: the calculated
// pattern writes the same file again, and the refinement starts at its
// minimum, converges in its first cycle and ends at the same chi2.
TEST_F(Program, ShippedExamplesWrittenBackRunAgainToTheSameResult) {
    for (const char* f : {"sic_zn.pcr", "sic_zn.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    // The calculation of silicon.
    ASSERT_EQ(run_quelmark(dir, {"si_sim"}).status, 0);
    const std::string first = krsl_test::slurp(dir / "si_sim.new");
    std::filesystem::copy_file(dir / "si_sim.new", dir / "si_sim.pcr", std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(run_quelmark(dir, {"si_sim"}).status, 0);
    EXPECT_EQ(krsl_test::slurp(dir / "si_sim.new"), first);
    // The two-phase refinement.
    const outcome o1 = run_quelmark(dir, {"sic_zn", "sic_zn.xy"});
    ASSERT_EQ(o1.status, 0);
    EXPECT_GT(converged_cycle(o1), 1);
    const double chi1 = written_chi2(file_lines("sic_zn.new"));
    ASSERT_GT(chi1, 0.0);
    std::filesystem::copy_file(dir / "sic_zn.new", dir / "sic_zn.pcr", std::filesystem::copy_options::overwrite_existing);
    const outcome o2 = run_quelmark(dir, {"sic_zn", "sic_zn.xy"});
    ASSERT_EQ(o2.status, 0);
    EXPECT_EQ(converged_cycle(o2), 1);
    EXPECT_NEAR(written_chi2(file_lines("sic_zn.new")), chi1, 0.005 * chi1);
}
