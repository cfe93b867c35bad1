// The refinement example run with the faults a new user meets: a data file
// named like an output of the run, a full disk, a count of refined
// parameters that leaves codes out, a profile-matching phase with atoms,
// the outputs that this build does not write, a code that moves an atom off
// its special position.  Each run is the shipped example (al2o3.pcr and
// al2o3.xy) with one change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

class RunFaults : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        for (const char* f : {"al2o3.pcr", "al2o3.xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    }
    // The control file with one line replaced (the first that begins with `from`).
    void edit_pcr(const std::string& from, const std::string& to) { edit_file(dir / "al2o3.pcr", from, to); }
    static void edit_file(const std::filesystem::path& file, const std::string& from, const std::string& to) {
        end_to_end::replace_line(file, from, to);
    }
    krsl_test::program_outcome run(const std::vector<std::string>& args = {"al2o3", "al2o3.xy"}) const {
        return krsl_test::run_program(QUELMARK_EXE, dir, args);
    }
    static bool has(const krsl_test::program_outcome& o, const std::string& text) {
        for (const auto& l : o.console)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    static std::string console(const krsl_test::program_outcome& o) {
        std::string s;
        for (const auto& l : o.console) s += l + "\n";
        return s;
    }
};

// A data file that is an output of the run (by name, or by identity through
// a link) is refused before anything is opened, and stays as it was.
TEST_F(RunFaults, DataFileThatIsAnOutputOfTheRunIsRefusedAndKept) {
    const std::string data = krsl_test::slurp(dir / "al2o3.xy");
    std::filesystem::copy_file(dir / "al2o3.xy", dir / "al2o3.prf");
    const auto by_name = run({"al2o3", "al2o3.prf"});
    EXPECT_EQ(by_name.status, 1) << console(by_name);
    EXPECT_TRUE(has(by_name, "the data file of pattern 1 al2o3.prf is also the output file al2o3.prf of this run"))
        << console(by_name);
    EXPECT_EQ(krsl_test::slurp(dir / "al2o3.prf"), data);
    EXPECT_FALSE(std::filesystem::exists(dir / "al2o3.out"));

    // The listing a link to the data: refused before the listing is opened.
    std::filesystem::create_symlink("al2o3.xy", dir / "al2o3.out");
    const auto by_link = run();
    EXPECT_EQ(by_link.status, 1) << console(by_link);
    EXPECT_TRUE(has(by_link, "is also the output file al2o3.out of this run")) << console(by_link);
    EXPECT_EQ(krsl_test::slurp(dir / "al2o3.xy"), data);
}

// A multi-pattern control file names its data files itself: one of them
// named like the listing or the summary of the run is refused before either
// is opened, and keeps what it held; so it does when the reader stops at an
// earlier name (a data file that does not exist) before it has read it.
TEST_F(RunFaults, MultiPatternDataFileThatIsTheListingOrSummaryIsRefusedAndKept) {
    const std::string joint = krsl_test::slurp(std::filesystem::path(KRSL_FIXTURE_DIR) / "qm_pcr" / "pbso4.pcr");
    struct row {
        const char* first;
        const char* second;
        const char* refused;
        const char* message;
    };
    const row rows[] = {
        {"pb.out", "pbso4_x.dat", "pb.out", "the data file of pattern 1 pb.out is also the output file pb.out"},
        {"pbso4_n.dat", "pb.sum", "pb.sum", "the data file of pattern 2 pb.sum is also the output file pb.sum"},
        {"missing.dat", "pb.sum", "pb.sum", "The data file: missing.dat does not exist! -> Pattern#  1"},
    };
    for (const row& r : rows) {
        std::string text = joint;
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"pbso4_n.dat\n", std::string(r.first) + "\n"},
                                       {"pbso4_x.dat\n", std::string(r.second) + "\n"}}) {
            const std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        krsl_test::spit(dir / "pb.pcr", text);
        const std::string data = "  10.0 100.0\n  10.1 101.0\n";
        for (const char* f : {"pb.out", "pb.sum", "pbso4_n.dat", "pbso4_x.dat"}) std::filesystem::remove(dir / f);
        for (const char* f : {"pbso4_n.dat", "pbso4_x.dat"}) krsl_test::spit(dir / f, data);
        krsl_test::spit(dir / r.refused, data);
        const auto o = run({"pb"});
        EXPECT_EQ(o.status, 1) << r.refused << "\n" << console(o);
        EXPECT_TRUE(has(o, r.message)) << console(o);
        EXPECT_EQ(krsl_test::slurp(dir / r.refused), data) << r.refused;
        // Neither output was opened.
        for (const char* f : {"pb.out", "pb.sum"}) {
            if (std::string(f) != r.refused) {
                EXPECT_FALSE(std::filesystem::exists(dir / f)) << f;
            }
        }
    }
}

// A write that the system refuses (here the summary on a full device) is no
// normal end: the file is named and the status is not 0.
TEST_F(RunFaults, WriteErrorEndsTheRunWithTheFileAndAFailureStatus) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    std::filesystem::create_symlink("/dev/full", dir / "al2o3.sum");
    const auto o = run();
    EXPECT_NE(o.status, 0) << console(o);
    EXPECT_TRUE(has(o, " => Error writing the file al2o3.sum: the system refused the write")) << console(o);
}

// A declared count of refined parameters below the codes in use, a
// negative one, or one beyond the parameters the run holds, is refused
// with its line.
TEST_F(RunFaults, RefinedParameterCountBelowTheCodesOrNegativeIsRefused) {
    struct row {
        const char* count;
        const char* message;
    };
    const row rows[] = {
        {"   11    !Number of refined parameters",
         "the number of refined parameters is 11 but the codes use parameter numbers up to 12"},
        {"   -2147483648    !Number of refined parameters",
         "the number of refined parameters is -2147483648; it cannot be negative"},
        // (beyond the arrays of the run: was a fatal error of an array bound)
        {"   100000    !Number of refined parameters",
         "the number of refined parameters is 100000; the parameters of the run are 1 to MaxPARAM = 500 (dimension "
         "file)"},
    };
    for (const row& r : rows) {
        edit_pcr("   12    !Number", r.count);
        const auto o = run();
        EXPECT_EQ(o.status, 1) << r.count << "\n" << console(o);
        EXPECT_TRUE(end_to_end::says(o.console, std::string("line 17: ") + r.message)) << console(o);
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.pcr", dir / "al2o3.pcr",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// A profile-matching phase with constant scale and atoms (Jbt 2) takes its
// starting intensities from its structure factors and runs to its end.
// Its start is the pattern its structure gives at its scale: the first
// cycle's agreement factors are those of the Rietveld refinement from the
// same start, and the run converges.
TEST_F(RunFaults, ProfileMatchingPhaseWithAtomsStartsFromItsStructureFactors) {
    // Rp, Rwp and chi-square of the first cycle (the console line up to its
    // Durbin-Watson statistic, which sees the refined parameters).
    auto first_cycle = [](const krsl_test::program_outcome& o) {
        for (const auto& l : o.console)
            if (l.find(" => R-Factors:") != std::string::npos) return l.substr(0, l.find("DW-Stat."));
        return std::string();
    };
    const auto rietveld = run();
    ASSERT_EQ(rietveld.status, 0) << console(rietveld);
    edit_pcr("   2   0   0 0.0 0.0 1.0   0", "   2   0   0 0.0 0.0 1.0   2   0   0   0   0       611.768   0   5   0");
    // The structure is not refined in profile matching: no codes on the
    // atoms and the scale, and the other parameters numbered anew (Aut 1).
    edit_pcr("   0   5   1   0   0   0   0   0   1", "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   1");
    edit_pcr("                  0.00     0.00    51.00", "                  0.00     0.00     0.00     0.00      0.00");
    edit_pcr("                 71.00     0.00     0.00", "                  0.00     0.00     0.00     0.00      0.00");
    edit_pcr("     91.00000", "      0.00000     0.000     0.000     0.000     0.000     0.000");
    const auto o = run();
    EXPECT_EQ(o.status, 0) << console(o);
    EXPECT_FALSE(has(o, "Not yet available")) << console(o);
    EXPECT_TRUE(has(o, "Convergence reached")) << console(o);
    EXPECT_TRUE(has(o, "Normal end")) << console(o);
    ASSERT_FALSE(first_cycle(rietveld).empty());
    EXPECT_EQ(first_cycle(o), first_cycle(rietveld));
}

// The corundum run writes every output it asks for (no line counts outputs
// not written), also with the viewer files after every cycle (Ls2 5), the Fourier file and
// the SHELX instruction file (Fou 2).
TEST_F(RunFaults, EveryOutputTheRunAsksForIsWritten) {
    const auto plain = run();
    ASSERT_EQ(plain.status, 0) << console(plain);
    EXPECT_FALSE(has(plain, "asked for by the run")) << console(plain);
    EXPECT_EQ(krsl_test::slurp(dir / "al2o3.out").find("Not written by this build"), std::string::npos);
    edit_pcr("   0   0   1   0   0   0   0", "   0   0   1   0   0   0   5   0   0   1  10   1   0   0   2   0   0");
    const auto ls2 = run();
    EXPECT_EQ(ls2.status, 0) << console(ls2);
    EXPECT_FALSE(has(ls2, "asked for by the run")) << console(ls2);
    const std::string out = krsl_test::slurp(dir / "al2o3.out");
    EXPECT_EQ(out.find("Not written by this build"), std::string::npos) << out;
    // The SHELX instruction file of Fou 2 names the Fourier file.
    EXPECT_TRUE(std::filesystem::exists(dir / "al2o3.ins"));
    // The Fourier file: the phase header, then h, k, l, Fobs, sigma(F) per reflection.
    const std::string fou = krsl_test::slurp(dir / "al2o3.fou");
    EXPECT_EQ(fou.rfind(" Phase No.:   1 ", 0), 0u) << fou;
    EXPECT_GT(std::count(fou.begin(), fou.end(), '\n'), 10) << fou;
    const std::string qst = krsl_test::slurp(dir / "al2o31.qst");
    EXPECT_EQ(qst.rfind("!   FILE for Quelmark Studio: generated automatically by Quelmark\n!Title: ", 0), 0u) << qst;
}

// Without automatic codes a code on x alone of an atom at 0, 0, z moves it
// off its site: the console names the atom and the tie its site needs.
TEST_F(RunFaults, CodeThatMovesAnAtomOffItsSiteIsNamed) {
    edit_pcr("   12    !Number", "   13    !Number of refined parameters");
    edit_pcr("                  0.00     0.00    51.00", "                131.00     0.00    51.00    61.00      0.00");
    const auto o = run();
    EXPECT_TRUE(has(o, " => WARNING: the codes of x, y, z of atom Al (phase 1) move it off its special position; "
                       "its site needs the tie (0, 0, z)"))
        << console(o);
}

} // namespace

namespace {

// A profile function that the calculation does not know (the phase's Npr,
// or the pattern's Npr on its job line) is refused at its line,
// whatever the number of threads.  (It used to
// reach the profile calculation, on every thread of the point loop at once.)
TEST_F(RunFaults, IllegalProfileFunctionIsRefusedAtItsLine) {
    const std::string phase_line = "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0";
    struct row {
        const char* from;
        std::string to;
        int line;
        std::string message;
    };
    const std::vector<row> rows = {
        {phase_line.c_str(), phase_line + "  99   0", 30, "gives Npr = 99: no profile function (0 to 14, -4)"},
        {phase_line.c_str(), phase_line + "  -1   0", 30, "gives Npr = -1: no profile function (0 to 14, -4)"},
        {phase_line.c_str(), phase_line + "  -5   0", 30, "gives Npr = -5: no profile function (0 to 14, -4)"},
        {phase_line.c_str(), phase_line + " -2147483648   0", 30,
         "gives Npr = -2147483648: no profile function (0 to 14, -4)"},
        // The pattern's own, at its job line, whatever the phases give.
        {"   0   5   1   0", "   0  15   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0", 5,
         "the job line gives Npr = 15: no profile function (0 to 14, -4)"},
    };
    for (const row& r : rows) {
        for (const char* threads : {"1", "2", "8"}) {
            SCOPED_TRACE(r.to + ", threads " + threads);
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.pcr", dir / "al2o3.pcr",
                                       std::filesystem::copy_options::overwrite_existing);
            edit_pcr(r.from, r.to);
            if (std::string(r.from).rfind("   0   5", 0) == 0) edit_pcr(phase_line, phase_line + "   0   0");
            ::setenv("QUELMARK_THREADS", threads, 1);
            const auto o = run();
            ::unsetenv("QUELMARK_THREADS");
            EXPECT_EQ(o.status, 1) << console(o);
            EXPECT_TRUE(has(o, "al2o3.pcr, line " + std::to_string(r.line) + ": ")) << console(o);
            EXPECT_TRUE(has(o, r.message)) << console(o);
            // Stopped at the reading: no cycle, no result file.
            EXPECT_FALSE(has(o, "Calculation of Yi")) << console(o);
            EXPECT_FALSE(std::filesystem::exists(dir / "al2o3.prf"));
        }
    }
}

// A phase that gives the numerical shapes (Npr 8) on its control line in a
// pattern of another function reads the shape file as the pattern of Npr 8
// does: the file was read for the pattern's function alone, and the peaks of
// such a phase were taken from an empty table (none at all, and the
// refinement of corundum ended on a singular matrix).  The run gives what
// the pattern of Npr 8 gives, on any number of threads.
TEST_F(RunFaults, PhaseOfNumericalShapesReadsTheShapeFile) {
    // A Gaussian of FWHM 1 and its slope, at 81 points from -4 to 4 (in
    // units of H), one shape for every position.
    std::string shapes = "a numerical Gaussian\n81 1 60.0\n";
    const double a = 2.0 * std::sqrt(std::log(2.0) / std::acos(-1.0)), k = 4.0 * std::log(2.0);
    for (int i = 0; i <= 80; ++i) {
        const double x = -4.0 + 0.1 * i, g = a * std::exp(-k * x * x);
        shapes += std::to_string(x) + " " + std::to_string(g) + " " + std::to_string(-2.0 * k * x * g) + "\n";
    }
    krsl_test::spit(dir / "al2o3.shp", shapes);
    const std::string phase_line = "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0";
    const std::string asymmetry_codes = "     0.00     0.00     0.00     0.00     0.00     0.00";
    const std::string job = "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0";
    std::string expected;
    for (const char* npr : {"8", "5"}) { // the pattern's function
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(std::string("job Npr ") + npr + ", threads " + threads);
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.pcr", dir / "al2o3.pcr",
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::remove(dir / "al2o3.prf");
            std::string j = job;
            j[7] = npr[0];
            edit_pcr(job, j);
            edit_pcr(phase_line, phase_line + "   8   0");
            edit_pcr(asymmetry_codes, asymmetry_codes + "\n   0.00000    0.00   0.00000    0.00"); // the shape line
            ::setenv("QUELMARK_THREADS", threads, 1);
            const auto o = run();
            ::unsetenv("QUELMARK_THREADS");
            EXPECT_EQ(o.status, 0) << console(o);
            EXPECT_FALSE(has(o, "Singular")) << console(o);
            ASSERT_TRUE(std::filesystem::exists(dir / "al2o3.prf")) << console(o);
            const std::string prf = krsl_test::slurp(dir / "al2o3.prf");
            if (expected.empty()) expected = prf;
            EXPECT_EQ(prf, expected);
        }
    }
}

} // namespace

namespace {

// A calculated result that is not finite is no success: the calculated
// pattern of silicon with a preferred orientation G1 = 99999 (an exp(G1
// alpha^2) of Infinity in every reflection's correction) ends with the
// reflection named and status 1; so does a refinement of corundum with it,
// at its first cycle.  (The calculation wrote Infinity in its listing and
// ended with status 0.)
TEST_F(RunFaults, NonFiniteResultEndsTheRunWithAFailureStatus) {
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "si_sim.pcr", dir / "si_sim.pcr");
    const std::string pref = "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000";
    edit_file(dir / "si_sim.pcr", pref, "  99999.0  0.00000  0.00000  0.00000  0.00000  0.00000");
    const auto sim = run({"si_sim"});
    EXPECT_EQ(sim.status, 1) << console(sim);
    EXPECT_TRUE(has(sim, " => The reflection (   1   1   1) of phase 1 in pattern 1 has a calculated intensity that is "
                         "not finite"))
        << console(sim);
    EXPECT_TRUE(has(sim, "No finite result: check the preferred-orientation, shape and correction parameters"))
        << console(sim);
    EXPECT_FALSE(has(sim, "Normal end")) << console(sim);

    edit_pcr(pref, "  99999.0  0.00000  0.00000  0.00000  0.00000  0.00000");
    const auto refined = run();
    EXPECT_EQ(refined.status, 1) << console(refined);
    EXPECT_FALSE(has(refined, "Convergence reached")) << console(refined);

    // Finite intensities whose sum overflows: a scale of 1e38 makes the
    // profile Infinity from the first point (26.05 degrees, point 322) that
    // the 111 reflection reaches, which is named.
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "si_sim.pcr", dir / "si_sim.pcr",
                               std::filesystem::copy_options::overwrite_existing);
    edit_file(dir / "si_sim.pcr", "  1.0000       0.50000",
              "  1.0E38       0.50000   0.00000   0.00000   0.00000   0.00000       0");
    const auto overflow = run({"si_sim"});
    EXPECT_EQ(overflow.status, 1) << console(overflow);
    EXPECT_TRUE(has(overflow, " => The calculated profile of pattern 1 at point 322 (26.0500) is not a finite number"))
        << console(overflow);
    EXPECT_FALSE(has(overflow, "Normal end")) << console(overflow);
}

} // namespace
