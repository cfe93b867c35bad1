// The corundum example refined with the -3m1 S_HKL strain model of its
// Laue class (four terms, the fourth, S_211, beyond those the common table
// names), the TCH pseudo-Voigt (profile 7) and an instrumental resolution
// file (tests/fixtures/micro_structure/corundum: al2o3.pcr, al2o3.irf, with
// the pattern examples/al2o3.xy), run as a user runs it.  The run ends
// normally; the listing reports the four strain terms in every cycle; the
// final strain report (listing, summary, run-parameter records) and the
// micro-structure file al2o31.mic are the exact text kept with the fixture
// (al2o31.mic without its date line, which changes from run to run); and
// every line of the micro-structure file is consistent with itself: s is
// 1/d of its indices, the sample breadths follow from its printed widths
// and position, and beta is the Voigt breadth of de Keijser et al. of betaG
// and betaL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr double pi = 3.14159265358979323846;

class CorundumMicrostructure : public krsl_test::folder_test {
protected:
    std::vector<std::string> file_lines(const std::string& name) const {
        return krsl_test::lines_of(krsl_test::slurp(dir / name));
    }
    static std::vector<std::string> fixture(const std::string& name) {
        return krsl_test::lines_of(
            krsl_test::slurp(fs::path(KRSL_FIXTURE_DIR) / "micro_structure" / "corundum" / name));
    }
    // The blocks "@name" of the strain-report fixture.
    static std::map<std::string, std::vector<std::string>> report_blocks() {
        std::map<std::string, std::vector<std::string>> b;
        std::string name;
        for (const std::string& l : fixture("strain_report.txt")) {
            if (!l.empty() && l[0] == '@') name = l.substr(1);
            else b[name].push_back(l);
        }
        return b;
    }
    // The control file of the fixture with a pseudo-Voigt resolution (Res -1
    // on its job line); empty when the job line is not found.
    static std::string pseudo_voigt_control_file() {
        std::string pcr = krsl_test::slurp(fs::path(KRSL_FIXTURE_DIR) / "micro_structure" / "corundum" / "al2o3.pcr");
        const std::string job = "   0   7   1   0   0   0   0   0   1   0   0   1";
        const std::size_t at = pcr.find(job);
        if (at == std::string::npos) return {};
        return pcr.replace(at, job.size(), "   0   7   1   0   0   0   0   0   1   0   0  -1");
    }
    // The lines from the one before the last line equal to `heading`, as many as the block has.
    static std::vector<std::string> last_block(const std::vector<std::string>& text, const std::string& heading,
                                               std::size_t n) {
        std::size_t at = text.size();
        for (std::size_t k = 0; k < text.size(); ++k)
            if (text[k] == heading) at = k;
        if (at == text.size() || at == 0 || at - 1 + n > text.size()) return {};
        return std::vector<std::string>(text.begin() + static_cast<long>(at - 1), text.begin() + static_cast<long>(at - 1 + n));
    }
};

TEST_F(CorundumMicrostructure, RunReportsTheStrainTermsAndWritesTheMicroStructureFile) {
    for (const char* f : {"al2o3.pcr", "al2o3.irf"})
        fs::copy_file(fs::path(KRSL_FIXTURE_DIR) / "micro_structure" / "corundum" / f, dir / f);
    fs::copy_file(fs::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / "al2o3.xy");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    ASSERT_TRUE(fs::exists(dir / "al2o31.mic"));

    // The strain terms in every cycle of the listing, with the term beyond
    // the common ones.
    const std::vector<std::string> out = file_lines("al2o3.out");
    int cycles = 0, reports = 0;
    const std::string labels =
        " =>             S_400                        S_004                        S_112                        S_211";
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (out[k].rfind(" => CYCLE No.:", 0) == 0) ++cycles;
        if (out[k] == " => Generalized S_HKL strain parameters:") {
            ++reports;
            ASSERT_LT(k + 2, out.size());
            EXPECT_EQ(out[k + 2], labels);
        }
    }
    EXPECT_GT(cycles, 1);
    EXPECT_EQ(reports, cycles);

    // The final report as kept.
    const auto blocks = report_blocks();
    EXPECT_EQ(last_block(out, " => Generalized S_HKL strain parameters:", blocks.at("listing").size()),
              blocks.at("listing"));
    EXPECT_EQ(last_block(file_lines("al2o3.sum"), " => Generalized S_HKL strain parameters ==>",
                         blocks.at("summary").size()),
              blocks.at("summary"));
    std::vector<std::string> gstr;
    for (const std::string& l : file_lines("al2o3.rpa"))
        if (l.rfind("GSTR ", 0) == 0 || (!gstr.empty() && gstr.size() % 2 == 1 && l.rfind("SIGM ", 0) == 0))
            gstr.push_back(l);
    ASSERT_GE(gstr.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(gstr.end() - 2, gstr.end()), blocks.at("rpa"));

    // The micro-structure file as kept, but for its date.
    std::vector<std::string> mic;
    for (const std::string& l : file_lines("al2o31.mic"))
        if (l.rfind("!  Date and Time   : ", 0) != 0) mic.push_back(l);
    EXPECT_EQ(mic, fixture("al2o31.mic"));

    // Each reflection line against the relations of its own columns.
    const double lambda = 1.54056;
    int lines = 0;
    for (const std::string& l : mic) {
        if (l.empty() || l[0] == '!' || l.find("Average") != std::string::npos || l.find("<-") != std::string::npos)
            continue;
        std::istringstream is(l);
        std::vector<double> v;
        double x;
        while (is >> x) v.push_back(x);
        ASSERT_EQ(v.size(), 20u) << l;
        ++lines;
        const double s = v[0], hgo = v[1], hgi = v[2], hlo = v[3], hli = v[4];
        const double bg = v[5], bl = v[6], beta = v[7], twotheta = v[14];
        const double theta = 0.5 * twotheta * pi / 180.0;
        // Bragg's law: s = 2 sin(theta) / lambda.
        EXPECT_NEAR(s, 2.0 * std::sin(theta) / lambda, 2e-4) << l;
        const double f = 1000.0 * std::cos(theta) / lambda * pi / 180.0;
        EXPECT_NEAR(bg, f * std::sqrt(pi / (4.0 * std::log(2.0))) * std::sqrt(std::max(0.0, hgo * hgo - hgi * hgi)),
                    2e-3 + 2e-3 * bg)
            << l;
        EXPECT_NEAR(bl, f * pi / 2.0 * std::max(0.0, hlo - hli), 2e-3 + 2e-3 * bl) << l;
        const double k = bl / (std::sqrt(pi) * bg);
        const double voigt =
            bg / (-0.5 * std::sqrt(pi) * k + 0.5 * std::sqrt(pi * k * k + 4.0) - 0.234 * k * std::exp(-2.176 * k));
        EXPECT_NEAR(beta, voigt, 1e-3 + 1e-3 * beta) << l;
        // Max-strain x 1e-4 = (1/2) Beta-strain d: a positive strain and size.
        EXPECT_GT(v[9], 0.0) << l;
        EXPECT_GT(v[10], 0.0) << l;
    }
    EXPECT_GT(lines, 20);
    // The averages close the file (profile 7).
    ASSERT_GE(mic.size(), 2u);
    EXPECT_EQ(mic[mic.size() - 2].rfind("  Average apparent size   and standard deviation (anisotropy): ", 0), 0u);
    EXPECT_EQ(mic.back().rfind("  Average maximum strain and standard deviation (anisotropy): ", 0), 0u);
}

// The same run with a pseudo-Voigt resolution (Res -1) whose instrumental
// H^2 goes below 0: it was said over every angle from 0 to 180 degrees
// where it does, also beyond the points measured (20 to 120 degrees), and
// for a resolution below 0 only beyond them.  The console and the listing
// name what lies among the points, and nothing when none does.
TEST_F(CorundumMicrostructure, APseudoVoigtResolutionBelowZeroIsSaidWithinThePointsMeasured) {
    const struct {
        const char* uvw;
        const char* said; // the range named; nullptr: nothing said
    } rows[] = {
        {"0.004 -0.03 0.006", "from 2theta = 23.240 to 120.000 degrees"}, // below 0 from 23.240 to 164.388
        {"0 0.01 -0.002", "from 2theta = 20.000 to 22.620 degrees"},      // below 0 up to 22.620
        {"-0.01 0.05 0.04", nullptr},                                     // below 0 from 160.104 on
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.uvw);
        std::string pcr = pseudo_voigt_control_file();
        ASSERT_FALSE(pcr.empty());
        krsl_test::spit(dir / "al2o3.pcr", pcr);
        krsl_test::spit(dir / "al2o3.irf", std::string("Laboratory\nJOBT  xrays\nWAVE  1.54056  1.54056  0.0\nUVWXYZ  ") +
                                               r.uvw + " 0.5 0 0\n");
        fs::copy_file(fs::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / "al2o3.xy", fs::copy_options::overwrite_existing);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
        ASSERT_EQ(o.status, 0);
        const std::string expected =
            std::string("al2o3.irf, line 4: WARNING: the pseudo-Voigt resolution (Res -1) gives the instrumental "
                        "H^2 = U tan^2 + V tan + W below 0 ") +
            (r.said ? r.said : "") +
            ": a reflection there takes the instrumental width 0, a delta function (check U, V and W)";
        for (const std::vector<std::string>& lines : {o.console, file_lines("al2o3.out")}) {
            int said = 0;
            for (const std::string& l : lines) {
                if (l.find("(Res -1)") == std::string::npos) continue;
                ++said;
                EXPECT_EQ(l.substr(l.find("al2o3.irf")), expected); // (the console puts " => " in front)
            }
            EXPECT_EQ(said, r.said ? 1 : 0);
        }
    }
}

// The warning is said once the points are read: a run that stopped before
// them (a data file that does not open, a control file refused after its
// resolution file) no longer said it, where it was said as the resolution
// file was read.  Such a run says it (over every angle, the range being
// unknown) before the message that stops it.
TEST_F(CorundumMicrostructure, APseudoVoigtResolutionBelowZeroIsSaidByARunThatStopsBeforeItsPoints) {
    const struct {
        const char* what;
        const char* from; // a text of the control file, and what it becomes
        const char* to;
        const char* data;  // the data file named on the command line
        const char* stops; // the console line that ends the run
    } rows[] = {
        {"no data file", "", "", "missing.xy",
         " ==> Error opening the data file missing.xy: it does not exist or cannot be read"},
        {"a space group refused", "R -3 c  ", "R -3 q  ", "al2o3.xy", " =>  Program interrupted"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::string pcr = pseudo_voigt_control_file();
        ASSERT_FALSE(pcr.empty());
        if (*r.from) {
            const std::size_t g = pcr.find(r.from);
            ASSERT_NE(g, std::string::npos);
            pcr.replace(g, std::string(r.from).size(), r.to);
        }
        krsl_test::spit(dir / "al2o3.pcr", pcr);
        krsl_test::spit(dir / "al2o3.irf", "Laboratory\nJOBT  xrays\nWAVE  1.54056  1.54056  0.0\n"
                                           "UVWXYZ  0.004 -0.03 0.006 0.5 0 0\n");
        fs::copy_file(fs::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / "al2o3.xy", fs::copy_options::overwrite_existing);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", r.data});
        EXPECT_EQ(o.status, 1);
        const std::string expected =
            " => al2o3.irf, line 4: WARNING: the pseudo-Voigt resolution (Res -1) gives the instrumental H^2 = U "
            "tan^2 + V tan + W below 0 from 2theta = 23.240 to 164.388 degrees: a reflection there takes the "
            "instrumental width 0, a delta function (check U, V and W)";
        EXPECT_EQ(std::count(o.console.begin(), o.console.end(), expected), 1);
        // Said before the run stops.
        const auto said = std::find(o.console.begin(), o.console.end(), expected);
        const auto stop = std::find(o.console.begin(), o.console.end(), std::string(r.stops));
        EXPECT_NE(stop, o.console.end());
        EXPECT_LT(said, stop);
    }
}

// A phase whose reflections come from a file with a value per reflection
// (Sol 1, Irf 1) takes that value as the coefficient of its shift model 2
// (ModS 2); the structure factors wrote their phases over it when the run
// listed phases (Rpa -1, -4, -5), and from the second cycle on every
// reflection was shifted by its phase instead: an output option changed the
// refinement (Chi2 3.19 against 66.9).  The values of the file are kept, and
// the refinement is the same whatever Rpa (a Fourier file, Fou, was already
// turned off for such a phase).
TEST_F(CorundumMicrostructure, TheShiftCoefficientsOfAReflectionFileAreTheSameWhateverTheOutputs) {
    std::string pcr = krsl_test::slurp(fs::path(KRSL_FIXTURE_DIR) / "micro_structure" / "corundum" / "al2o3.pcr");
    const auto replace = [&pcr](const std::string& from, const std::string& to) {
        const std::size_t at = pcr.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        pcr.replace(at, from.size(), to);
    };
    // Irf 1, More 1; Sol 1 on the second control line; the shift line after
    // the asymmetry line, Shift1 0.05 with ModS 2.
    replace("   2   0   0 0.0 0.0 1.0   0   0   0   1   0       611.768   0   7   0\n",
            "   2   0   0 0.0 0.0 1.0   0   1   0   1   0       611.768   0   7   1\n"
            "   0   0   0   1   0   0  1.0000  0.0000  0.0000  0.0000   0      0       0       0\n");
    replace("     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00\n",
            "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00\n"
            "  0.05000   0.00000   0.00000    2\n     0.00     0.00     0.00\n");
    const int hkl[][4] = {{0, 1, 2, 6},  {1, 0, 4, 6},  {1, 1, 0, 6},   {0, 0, 6, 2},  {1, 1, 3, 12}, {2, 0, 2, 6},
                          {0, 2, 4, 6},  {1, 1, 6, 12}, {2, 1, 1, 12},  {1, 2, 2, 12}, {0, 1, 8, 6},  {2, 1, 4, 12},
                          {3, 0, 0, 6},  {1, 2, 5, 12}, {2, 0, 8, 6},   {1, 0, 10, 6}, {1, 1, 9, 12}, {2, 2, 0, 6},
                          {3, 0, 6, 6},  {2, 2, 3, 12}, {1, 3, 1, 12},  {3, 1, 2, 12}, {1, 2, 8, 12}, {0, 2, 10, 6},
                          {0, 0, 12, 2}, {1, 3, 4, 12}, {2, 2, 6, 12},  {0, 4, 2, 6},  {2, 1, 10, 12}};
    std::string list = "corundum reflections with a shift coefficient\n h k l M coeff\n";
    for (std::size_t i = 0; i < std::size(hkl); ++i) {
        for (int v : hkl[i]) list += " " + std::to_string(v);
        list += i % 5 == 0 ? " 1.0\n" : i % 5 == 1 ? " 1.1\n" : i % 5 == 2 ? " 1.2\n" : i % 5 == 3 ? " 1.3\n" : " 1.4\n";
    }
    const std::string options = "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0";
    fs::copy_file(fs::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / "al2o3.xy", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(KRSL_FIXTURE_DIR) / "micro_structure" / "corundum" / "al2o3.irf", dir / "al2o3.irf",
                  fs::copy_options::overwrite_existing);
    std::map<std::string, std::vector<std::string>> results; // the R-factor lines of the summary, by Rpa
    for (const char* rpa : {" 1", "-1", "-4", "-5"}) {
        SCOPED_TRACE(rpa);
        std::string text = pcr;
        const std::size_t at = text.find(options);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, options.size(),
                     "   0   0   1   0   0   0   0   0   0   1  10  " + std::string(rpa) + "   0   0   0   0   0");
        const std::string code = std::string("shift") + (rpa[0] == '-' ? "m" : "p") + rpa[1];
        krsl_test::spit(dir / (code + ".pcr"), text);
        krsl_test::spit(dir / (code + "1.hkl"), list);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {code, "al2o3.xy"});
        ASSERT_EQ(o.status, 0);
        for (const std::string& l : file_lines(code + ".sum"))
            if (l.find("Chi2:") != std::string::npos) results[rpa].push_back(l);
        EXPECT_FALSE(results[rpa].empty());
        EXPECT_EQ(results[rpa], results[" 1"]);
    }
}

} // namespace
