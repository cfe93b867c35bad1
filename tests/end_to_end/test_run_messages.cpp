// The messages of the faults a user makes first, on the shipped corundum
// example: each names the file, the line and what was expected, not a
// consequence far from the cause (a cell line deleted, read one record off,
// used to end with "Too many reflections"; a count of refined parameters
// above the codes with "Hole in the matrix" alone; a time-of-flight pattern in a
// 2theta job with "NO REFLECTIONS FOUND"; a sequence with a wrong data-file
// code without the name it tried).  The longest messages of the reader are
// printed whole, over several lines, with the file name whole (it gave way
// to the message before: "..."), and a message that ends a run is in its
// listing too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

using end_to_end::says;

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// Removes line n (from 1) of a text file.
void delete_line(const fs::path& file, int n) {
    std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(file));
    ASSERT_GE(static_cast<int>(lines.size()), n);
    lines.erase(lines.begin() + (n - 1));
    krsl_test::spit(file, joined(lines));
}

class RunMessages : public krsl_test::folder_test {
protected:
    // The corundum example in a subfolder.
    fs::path corundum(const std::vector<std::string>& extra = {}) {
        const fs::path d = dir / "run";
        fs::create_directories(d);
        for (const char* f : {"al2o3.pcr", "al2o3.xy"}) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, d / f);
        for (const std::string& f : extra) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, d / f);
        return d;
    }
    krsl_test::program_outcome run(const fs::path& d, const std::vector<std::string>& args,
                                   const std::vector<std::string>& env = {}) {
        return krsl_test::run_program(QUELMARK_EXE, d, args, "", env);
    }
    static std::vector<std::string> lines(const fs::path& file) { return krsl_test::lines_of(krsl_test::slurp(file)); }
};

TEST_F(RunMessages, FaultsOfTheControlFileAreNamedAtTheirLine) {
    struct row {
        const char* fault;
        int line_removed;       // a line of al2o3.pcr removed (0: none)
        const char* from;       // a text of al2o3.pcr replaced (empty: none)
        const char* to;
        const char* data;       // the data file of the command line
        std::string message;    // after the file's name: ", line N: ..."
        std::string not_said;   // the consequence that used to be the message
    };
    const std::vector<row> rows = {
        {"cell line deleted", 46, "", "", "al2o3.xy",
         ", line 46: the cell line of phase 1 in pattern 1 gives alpha = 0.00000, beta = 0.00000: a cell has angles "
         "between 0 and 180 degrees; this line is not the cell line (a line missing above it shifts every record "
         "after it: the line of the cell's codes read as the cell gives angles of 0)",
         "Too many reflections"},
        // (after the lines of the normal matrix that name the parameter)
        {"count above the codes", 0, "   12    !Number of refined parameters", "   13    !Number of refined parameters",
         "al2o3.xy",
         ", line 17: the refined-parameter count line gives 13 parameters, but the codes use parameter numbers up to 12 "
         "only: give the highest parameter number of the codes, 12",
         "Too many reflections"},
        // The codes of the asymmetry line deleted: the "Pattern to plot"
        // values read as its codes (it used to end in the profile calculation
        // with "Preferred orientation usage invalid !!" alone).
        {"asymmetry codes deleted", 50, "", "", "al2o3.xy",
         ", line 51: the asymmetry line (codes) of phase 1 in pattern 1 gives Pref2 the code 120.000 with Pref1 = Pref2 "
         "= 0: without a start value of Pref1 there is no preferred orientation for Pref2 to refine; if this line is "
         "not the line of the codes, a line missing above it shifts every record after it",
         "Preferred orientation usage invalid"},
        // The job line deleted: the output-flag line read as the job line
        // asks for a resolution file (its Rpa 1 as Res) named by the
        // instrument line; the job line is named with the file it asked for.
        {"job line deleted", 5, "", "", "al2o3.xy",
         ", line 10: resolution-file name of pattern 1, asked for by Res = 1 on the job line (line 7): no file of this "
         "name",
         "Too many reflections"},
        // The shift line deleted: the phase's name read as the codes of the
        // background, named as the user counts the coefficients (the
        // message used to name the slots of the store, "14 to 19").
        {"shift line deleted", 20, "", "", "al2o3.xy", ", line 26: error in the background coefficients 1 to 6 of pattern 1 (codes)",
         "coefficients 14 to 19"},
        // A tube named where the wavelengths stand, as some programs take
        // it: the reader's message alone said only that the line had an
        // error; the numbers of the anode follow it.
        {"tube named for the wavelengths", 0, " 1.540560 1.540560  0.00000   60.000", " CU  0.00000   60.000", "al2o3.xy",
         ", line 11: error in the instrument line of pattern 1 the line begins with CU: the instrument line gives the "
         "wavelengths in angstroms, not a tube (Cu K-alpha1 and K-alpha2: 1.54059 1.54431 0.5 for Lambda1 Lambda2 "
         "Ratio; K-alpha1 alone: 1.54059 1.54059 0.0)",
         "Too many reflections"},
        {"tube and line named for the wavelengths", 0, " 1.540560 1.540560  0.00000   60.000", " MoKa1  0.00000   60.000",
         "al2o3.xy",
         ", line 11: error in the instrument line of pattern 1 the line begins with MoKa1: the instrument line gives the "
         "wavelengths in angstroms, not a tube (Mo K-alpha1 and K-alpha2: 0.70932 0.71360 0.5 for Lambda1 Lambda2 "
         "Ratio; K-alpha1 alone: 0.70932 0.70932 0.0)",
         "Too many reflections"},
        {"time of flight in a 2theta job", 0, "", "", "mgo_tof.xy",
         // (the points of this file are interpolated onto its grid: the point, not a line)
         ": point 1, X=5000.00, is not a 2theta angle (at most 180 degrees), and the job line of the "
         "control file gives Uni = 0 (2theta) for this pattern: a time-of-flight pattern needs Uni = 1 (and Job = "
         "-1), an energy-dispersive one Uni = 2",
         "NO REFLECTIONS FOUND"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fault);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        const fs::path d = corundum({"mgo_tof.xy"});
        if (r.line_removed > 0) delete_line(d / "al2o3.pcr", r.line_removed);
        if (*r.from) end_to_end::replace_in(d / "al2o3.pcr", r.from, r.to);
        const krsl_test::program_outcome o = run(d, {"al2o3", r.data});
        EXPECT_EQ(o.status, 1);
        // The files as the command line names them, whole.
        const std::string file = std::string(r.data) == "mgo_tof.xy" ? "mgo_tof.xy" : "al2o3.pcr";
        const std::string message = file + r.message;
        EXPECT_TRUE(says(o.console, message)) << joined(o.console);
        EXPECT_EQ(joined(o.console).find(r.not_said), std::string::npos) << joined(o.console);
        // Whole, over lines of at most 132 characters where the reader's
        // messages are written; the same lines in the listing.
        if (fs::exists(d / "al2o3.out")) { EXPECT_TRUE(says(lines(d / "al2o3.out"), message)) << r.fault; }
    }
}

// A pattern whose points all hold one intensity (a file of zero counts,
// which the reader stores as its floor of 1e-5, or one value throughout)
// is refused as it is read, naming the data file; it used to reach the
// first cycle and stop on a "DIVERGENCE" named after the scale.  A pattern
// with one point that differs is read.
TEST_F(RunMessages, APatternOfOneIntensityIsRefusedNamingItsFile) {
    struct row {
        const char* counts; // the intensity of every point, or of all but the last
        bool last_differs;
        const char* value;  // as the message writes it
    };
    for (const row& r : {row{"0", false, "0.100000E-4"}, row{"250", false, "250.000"}, row{"250", true, ""}}) {
        SCOPED_TRACE(std::string(r.counts) + (r.last_differs ? " but the last" : ""));
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        const fs::path d = corundum();
        std::vector<std::string> l = lines(d / "al2o3.xy");
        bool header = true;
        int points = 0;
        for (std::string& t : l) {
            if (header) {
                header = t.rfind("INTER", 0) != 0;
                continue;
            }
            if (t.empty() || t[0] == '!') continue;
            t = t.substr(0, t.find_first_of(" \t")) + " " + r.counts;
            ++points;
        }
        ASSERT_EQ(points, 5001);
        if (r.last_differs) l.back() = l.back().substr(0, l.back().find(' ')) + " 251";
        krsl_test::spit(d / "al2o3.xy", joined(l));
        const krsl_test::program_outcome o = run(d, {"al2o3", "al2o3.xy"});
        const std::string message = " => al2o3.xy: every point of the pattern (5001 points) holds the same intensity, ";
        if (r.last_differs) {
            EXPECT_FALSE(says(o.console, message)) << joined(o.console);
            continue;
        }
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(says(o.console, message + r.value +
                                        ": there is nothing to fit (a file of zero counts reads so); check the data "
                                        "file and its format (Ins of the control file)"))
            << joined(o.console);
        EXPECT_EQ(joined(o.console).find("DIVERGENCE"), std::string::npos) << joined(o.console);
    }
}

// A preferred-orientation function that does not exist, with a preferred
// orientation given: refused at the asymmetry line with the job line's Nor
// (it used to stop the first calculation with " Illegal value of NOR" alone).
TEST_F(RunMessages, PreferredOrientationWithoutItsFunctionIsNamedAtItsLine) {
    const fs::path d = corundum();
    end_to_end::replace_in(d / "al2o3.pcr", "   0   5   1   0   0   0   0   0   1", "   0   5   1   0   0   0   4   0   1");
    end_to_end::replace_in(d / "al2o3.pcr", "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000",
                           "  0.90000  0.00000  0.00000  0.00000  0.00000  0.00000");
    const krsl_test::program_outcome o = run(d, {"al2o3", "al2o3.xy"});
    EXPECT_EQ(o.status, 1);
    const std::string message = "al2o3.pcr, line 50: the asymmetry line of phase 1 in pattern 1 and its codes (to "
                                "this line) give a preferred orientation (Pref1, Pref2), and the job line (line 5) "
                                "gives Nor = 4: the preferred-orientation functions are Nor = 0 to 3";
    EXPECT_TRUE(says(o.console, message)) << joined(o.console);
    EXPECT_EQ(joined(o.console).find("Illegal value of NOR"), std::string::npos) << joined(o.console);
    // (The reader stops before the listing is opened.)
    if (fs::exists(d / "al2o3.out")) { EXPECT_TRUE(says(lines(d / "al2o3.out"), message)); }
}

// A refinement whose cycles run out before its shifts are small (NCY too
// low for the start) ended with " => Normal end, ..." after the last
// cycle's " Conv. not yet reached" line, as a converged one does, and the
// listing and the summary gave the values of that cycle as the result.  The
// console and the listing now say after the cycles that the refinement did
// not converge, naming the largest shift; the run still ends normally
// (exit status 0: it did what the file asked), and a refinement that
// converges says nothing of it.
TEST_F(RunMessages, ARefinementThatRunsOutOfCyclesSaysItDidNotConverge) {
    const struct {
        const char* cycles;
        bool converges;
    } rows[] = {{" 12  0.10", true}, {"  2  0.10", false}, {"  1  0.10", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.cycles);
        fs::remove_all(dir / "run");
        const fs::path d = corundum();
        end_to_end::replace_in(d / "al2o3.pcr", " 12  0.10", r.cycles);
        const krsl_test::program_outcome o = run(d, {"al2o3", "al2o3.xy"});
        EXPECT_EQ(o.status, 0);
        const int n = std::stoi(r.cycles);
        const std::string said = " => The refinement did not converge in the " + std::to_string(n) +
                                 (n == 1 ? " cycle" : " cycles") + " of the cycle line (NCY)";
        const auto of = [&](const std::vector<std::string>& text) {
            return std::count_if(text.begin(), text.end(), [&](const std::string& l) { return l.rfind(said, 0) == 0; });
        };
        const std::vector<std::string> out = lines(d / "al2o3.out");
        EXPECT_EQ(of(o.console), r.converges ? 0 : 1) << joined(o.console);
        EXPECT_EQ(of(out), r.converges ? 0 : 1);
        EXPECT_TRUE(says(o.console, r.converges ? "Convergence reached" : "Conv. not yet reached")) << joined(o.console);
        if (!r.converges) {
            const auto at = std::find_if(o.console.begin(), o.console.end(),
                                         [&](const std::string& l) { return l.rfind(said, 0) == 0; });
            ASSERT_NE(at, o.console.end());
            EXPECT_NE(at->find(": the largest shift of its last cycle, that of "), std::string::npos) << *at;
            EXPECT_NE(at->find(" times Eps times its sigma, so the values written are those of that cycle and not "
                               "converged: give more cycles, or run again from them"),
                      std::string::npos)
                << *at;
        }
        EXPECT_TRUE(says(o.console, "Normal end, final calculations and writing...")) << joined(o.console);
    }
}

// The database that a magnetic phase needs, without QUELMARK: the reason,
// longer than a message line, whole; and the message that ends the run in
// the listing as well as on the console.
TEST_F(RunMessages, LongestMessagesArePrintedWholeAndReachTheListing) {
    const fs::path d = dir / "run";
    fs::create_directories(d);
    for (const char* f : {"fe_afm_mag.pcr", "fe_afm_mag.xy"}) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, d / f);
    const krsl_test::program_outcome o = run(d, {"fe_afm_mag", "fe_afm_mag.xy"}, {"QUELMARK="});
    EXPECT_EQ(o.status, 1);
    const std::string reason =
        " => Error reading the magnetic database: => The QUELMARK environment variable is not defined! This is needed "
        "for localizing the data base: magnetic_data.txt that should be within the $QUELMARK/Databases directory";
    const std::string position = "fe_afm_mag.pcr, line 36: the group block of phase 1 (from line 32) gives no magnetic group";
    EXPECT_TRUE(says(o.console, reason)) << joined(o.console);
    EXPECT_TRUE(says(o.console, position)) << joined(o.console);
    const std::vector<std::string> out = lines(d / "fe_afm_mag.out");
    EXPECT_TRUE(says(out, reason)) << joined(out);
    EXPECT_TRUE(says(out, position)) << joined(out);
    EXPECT_TRUE(says(out, "Program interrupted")) << joined(out);
}

// The reason a space group is refused, longer than a message line (it
// used to lose its end), whole.
TEST_F(RunMessages, ReasonASpaceGroupIsRefusedIsWhole) {
    const fs::path d = corundum();
    end_to_end::replace_in(d / "al2o3.pcr", "R -3 c                   <--", "P 42/n 21/b 2/q 1 1   <--");
    const krsl_test::program_outcome o = run(d, {"al2o3", "al2o3.xy"});
    EXPECT_EQ(o.status, 1);
    const std::string reason = "The Hermann-Mauguin symbol \"P 42/n 21/b 2/q 1 1\" was not recognised (nor read as a "
                               "Hall symbol: Invalid character in the Hall symbol: /)";
    EXPECT_TRUE(says(o.console, reason)) << joined(o.console);
    EXPECT_TRUE(says(o.console, "al2o3.pcr, line 32: the space-group line of phase 1 gives no group (Hermann-Mauguin "
                                "symbol \"P 42/n 21/b 2/q 1 1\")"))
        << joined(o.console);
    EXPECT_TRUE(says(lines(d / "al2o3.out"), reason));
}

// A sequence whose data-file code names no file says which name it tried.
TEST_F(RunMessages, SequenceWithAWrongDataNameNamesTheFileItLookedFor) {
    const fs::path d = corundum({"al2o3_seq.pcr", "al2o3_seq_1.xy"});
    // The code without its extension: the files are looked for as .dat.
    const krsl_test::program_outcome o = run(d, {"seq", "al2o3_seq", "al2o3_seq_", "1", "3", "nnnnnn"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(says(o.console, " => Abnormal end... Illegal format of names of data files!")) << joined(o.console);
    EXPECT_TRUE(says(o.console,
                     " => No data file al2o3_seq_1.dat (nor al2o3_seq_00000001.dat or another width of leading zeros) "
                     "for the first number of the range, 1: the data-file code \"al2o3_seq_\" and the extension "
                     "\".dat\" make its name (code, number, extension)"))
        << joined(o.console);
    EXPECT_TRUE(says(lines(d / "al2o3_seq.log"), "No data file al2o3_seq_1.dat"));
}

// A sequence whose run stops (a control file that does not exist, a
// space group that is refused): the messages of every run go to the log,
// and the screen used to say nothing before the status 1; the last
// message lines, the reason among them, are on the screen too.
TEST_F(RunMessages, SequenceThatStopsShowsTheReasonOnTheScreen) {
    const fs::path d = corundum({"al2o3_seq.pcr", "al2o3_seq_1.xy"});
    {
        const krsl_test::program_outcome o = run(d, {"seq", "nofile", "al2o3_seq_.xy", "1", "3", "nnnnnn"});
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(says(o.console, " => Error opening file: nofile.pcr")) << joined(o.console);
        EXPECT_TRUE(says(lines(d / "nofile.log"), " => Error opening file: nofile.pcr"));
    }
    end_to_end::replace_in(d / "al2o3_seq.pcr", "R -3 c    ", "R -3 q    ");
    const krsl_test::program_outcome o = run(d, {"seq", "al2o3_seq", "al2o3_seq_.xy", "1", "3", "nnnnnn"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(says(o.console, "al2o3_seq.pcr, line 32: the space-group line of phase 1 gives no group")) << joined(o.console);
    EXPECT_TRUE(says(o.console, " =>  Program interrupted")) << joined(o.console);
}

} // namespace

namespace {

// A second phase, face-centred cubic with a = 1.4 A: with Cu K-alpha its
// first reflection (111, d = 0.808 A) lies at 2theta = 144.7 degrees, beyond
// the range of the pattern (20 to 120 degrees).  Scale code 0, or refined as parameter 13.
void add_phase_without_reflections(const fs::path& pcr, bool refined_scale) {
    std::string s = krsl_test::slurp(pcr);
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = s.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
    };
    replace("   0   5   1   0   0   0   0   0   1", "   0   5   2   0   0   0   0   0   1");
    if (refined_scale) replace("   12    !Number of refined parameters", "   13    !Number of refined parameters");
    const std::string block =
        "!-------------------------------------------------------------------------------\n"
        "Tiny cell\n"
        "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More\n"
        "   1   0   0 0.0 0.0 1.0   0   0   0   0   0       100.000   0   5   0\n"
        "F m -3 m                 <--Space group symbol\n"
        "Fe     FE     0.00000  0.00000  0.00000  0.50000  0.02083   0   0   0    0\n"
        "                  0.00     0.00     0.00     0.00      0.00\n"
        "  0.0055000    0.40000   0.00000   0.00000   0.00000   0.00000       0\n" +
        std::string(refined_scale ? "    131.00000" : "      0.00000") +
        "     0.000     0.000     0.000     0.000     0.000\n"
        "   0.010000  -0.005000   0.015000   0.000000   0.000000   0.000000   0.000000    0\n"
        "      0.000      0.000      0.000      0.000      0.000      0.000      0.000\n"
        "   1.400000   1.400000   1.400000  90.000000  90.000000  90.000000\n"
        "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n"
        "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
        "     0.00     0.00     0.00     0.00     0.00     0.00\n";
    replace("!  2Th1/TOF1", block + "!  2Th1/TOF1");
    krsl_test::spit(pcr, s);
}

} // namespace

// A phase without a reflection in the range of the pattern got a weight
// fraction from the scale of its control file (0.02 % here, 92 % with a
// larger scale), and a refined scale stopped the run on a singular matrix
// without a reason.  The setup now warns, naming the phase, the pattern and
// a refined scale, and the phase is left out of the weight fractions.
TEST_F(RunMessages, APhaseWithoutReflectionsInRangeIsWarnedAboutAndHasNoWeightFraction) {
    const std::string warning = " => WARNING: phase 2 (Tiny cell) has no reflection in the range of pattern 1: it adds "
                                "nothing to the pattern, the data do not fix its scale and it has no weight fraction";
    for (const bool refined : {false, true}) {
        SCOPED_TRACE(refined ? "refined scale" : "fixed scale");
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        const fs::path d = corundum();
        add_phase_without_reflections(d / "al2o3.pcr", refined);
        const krsl_test::program_outcome o = run(d, {"al2o3", "al2o3.xy"});
        const std::string console = joined(o.console), listing = krsl_test::slurp(d / "al2o3.out");
        const std::string said =
            warning + (refined ? "; its scale, refined as parameter 13 (Scale_ph2_pat1), has a derivative of 0 and "
                                 "cannot be refined: fix it (code 0)"
                               : "");
        EXPECT_NE(console.find(said + "\n"), std::string::npos) << console;
        EXPECT_NE(listing.find(said + "\n"), std::string::npos);
        if (refined) {
            EXPECT_EQ(o.status, 1);
            continue;
        }
        EXPECT_EQ(o.status, 0) << console;
        EXPECT_NE(listing.find(" => Phase:  2     Tiny cell\n => Bragg R-factor:   0.00       Vol:    2.744( 0.000)  "
                               "Fract(%):    0.00( 0.00)\n"),
                  std::string::npos);
        EXPECT_NE(listing.find("Fract(%):  100.00( 0.00)"), std::string::npos);
        EXPECT_NE(listing.find(" => The weight fraction of this phase is not computed: it has no reflection in the "
                               "range of the pattern"),
                  std::string::npos);
    }
}
