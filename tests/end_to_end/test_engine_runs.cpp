// The shipped refinements run as a user runs them, to check what the
// least-squares engine promises about a whole run:
// - the listing, the summary, the profile file and the run-parameter file
//   are the same, byte for byte, with 1, 2 and 8 threads of the point loop
//   (the command-line option and the environment variable), for the shipped
//   examples, corundum with the axial-divergence and the Pearson VII shapes,
//   periclase by time of flight with a Lorentzian part and the two phases of
//   sic_zn with their reflection lists, but for the lines that carry the
//   date, the time and the CPU time of the run;
// - a start value that makes a value of the cycle non-finite (a scale of
//   1e15, whose calculated profile overflows single precision; a start B of
//   50 with the start scale of the example, which drives the scale to 0 and
//   the cycle's values past the range of floats) ends the run as a
//   divergence naming the parameter, with a failure status, and never as
//   convergence;
// - the geometric factor of each reflection follows it when the cell moves:
//   the refinement of corundum from a start cell 0.3 % too large gives the
//   displacement parameters of the refinement from the shipped start cell
//   (before, the factor of the start cell stayed and moved B by 2.4 standard
//   deviations).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "library/test_support.h"
#include "end_to_end_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace fs = std::filesystem;

// The lines of a result file without those that carry the date, the time
// or the CPU time of the run.
std::vector<std::string> stable_lines(const fs::path& file) {
    std::vector<std::string> out;
    const std::vector<std::string> all = krsl_test::lines_of(krsl_test::slurp(file));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& l = all[i];
        if (l.find("Date:") != std::string::npos || l.find("CPU Time:") != std::string::npos) continue;
        if (i > 0 && all[i - 1].find("CPU Time:") != std::string::npos) continue; // the minutes line
        out.push_back(l);
    }
    return out;
}

using end_to_end::example_folder;
using end_to_end::replace_in;

class EngineRuns : public krsl_test::folder_test {};

TEST_F(EngineRuns, ResultFilesAreTheSameWhateverTheNumberOfThreads) {
    struct example {
        std::string name, code, data;
        std::vector<std::string> outputs;
        std::vector<std::pair<std::string, std::string>> edits; // of the control file
    };
    const std::vector<example> examples = {
        {"al2o3", "al2o3", "al2o3.xy", {".out", ".sum", ".prf", ".rpa"}, {}},
        // The axial-divergence shape (profile 7, S/L 0.02, D/L 0.01, a
        // Lorentzian Y): its quadrature and geometry cache per thread.
        {"al2o3_axial",
         "al2o3",
         "al2o3.xy",
         {".out", ".sum", ".prf"},
         {{"611.768   0   5   0", "611.768   0   7   0"},
          {"  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n     0.00     0.00     0.00     0.00     0.00     0.00",
           "  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.02000  0.01000\n"
           "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00"},
          {"0.015000   0.000000   0.000000", "0.015000   0.000000   0.010000"}}},
        {"sic_zn", "sic_zn", "sic_zn.xy", {".out", ".sum"}, {}}, // its profile file (Prf 3) is not written by this build
        {"si_sim", "si_sim", "", {".out", ".sum", ".prf"}, {}},   // a calculated pattern, no data file
        // V = -0.03: the squared Gaussian width is negative from about 64 to
        // 134 degrees; the records of the widths fixed to 1e-10 come in the
        // order of the reflections, however many threads compute them.
        {"al2o3_negative_width",
         "al2o3",
         "al2o3.xy",
         {".out", ".sum"},
         {{"   0.010000  -0.005000   0.015000", "   0.010000  -0.030000   0.015000"}}},
        // Time of flight with a Lorentzian part (Gamma-1 = 3): exp(z) E1(z)
        // in the point loop, the cycle report and the final pass, with the
        // reflection list (Hkl 1).
        {"mgo_tof",
         "mgo_tof",
         "mgo_tof.xy",
         {".out", ".sum", ".prf", ".hkl"},
         {{"   1  10   1   0   0   0   0   0", "   1  10   1   0   1   0   0   0"}}},
        // Pearson VII (profile 6, exponent 2), with the reflection list:
        // the exponent a reflection's shape sets in the per-thread state.
        {"al2o3_pearson7",
         "al2o3",
         "al2o3.xy",
         {".out", ".sum", ".prf", ".hkl"},
         {{"611.768   0   5   0", "611.768   0   6   0"},
          {"  0.0055000    0.40000", "  0.0055000    2.00000"},
          {"   1  10   1   0   0   0   0   0", "   1  10   1   0   1   0   0   0"}}},
        // Two phases, with their reflection lists in one file.
        {"sic_zn_hkl",
         "sic_zn",
         "sic_zn.xy",
         {".out", ".sum", ".hkl"},
         {{"   3  10   0   0   0   0   0   0", "   3  10   0   0   1   0   0   0"}}},
    };
    for (const example& e : examples) {
        SCOPED_TRACE(e.name);
        std::vector<fs::path> folders;
        // 1 and 8 threads by the option, 2 by the environment variable.
        struct way {
            std::string name;
            std::vector<std::string> args, env;
        };
        std::vector<std::string> files = {e.code + ".pcr"}, names = {e.code};
        if (!e.data.empty()) files.push_back(e.data), names.push_back(e.data);
        auto with = [&names](std::vector<std::string> before, std::vector<std::string> after) {
            before.insert(before.end(), names.begin(), names.end());
            before.insert(before.end(), after.begin(), after.end());
            return before;
        };
        const std::vector<way> ways = {{"t1", with({}, {"-threads=1"}), {}},
                                       {"t2", with({}, {}), {"QUELMARK_THREADS=2"}},
                                       {"t8", with({"-threads=8"}, {}), {"QUELMARK_THREADS=3"}}};
        for (const way& w : ways) {
            const fs::path d = example_folder(dir, e.name + "_" + w.name, files);
            for (const auto& [from, to] : e.edits) replace_in(d / (e.code + ".pcr"), from, to);
            const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, w.args, "", w.env);
            ASSERT_EQ(o.status, 0) << w.name;
            folders.push_back(d);
        }
        if (e.name == "al2o3_negative_width") {
            const std::vector<std::string> out = stable_lines(folders[2] / (e.code + ".out"));
            EXPECT_GT(std::count_if(out.begin(), out.end(),
                                    [](const std::string& l) { return l.find("Square of FWHM(G) < 0") != std::string::npos; }),
                      100);
        }
        for (const std::string& ext : e.outputs) {
            SCOPED_TRACE(ext);
            const std::vector<std::string> one = stable_lines(folders[0] / (e.code + ext));
            ASSERT_GT(one.size(), 10u);
            for (std::size_t f = 1; f < folders.size(); ++f) {
                const std::vector<std::string> other = stable_lines(folders[f] / (e.code + ext));
                ASSERT_EQ(one.size(), other.size()) << ways[f].name;
                for (std::size_t i = 0; i < one.size(); ++i)
                    ASSERT_EQ(one[i], other[i]) << ways[f].name << ", line " << i + 1;
            }
        }
    }
}

TEST_F(EngineRuns, BadThreadOptionStopsTheProgram) {
    const fs::path d = example_folder(dir, "bad", {"al2o3.pcr", "al2o3.xy"});
    for (const char* bad : {"-threads=0", "-threads=x", "-threads=", "-threads=5000"}) {
        SCOPED_TRACE(bad);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy", bad});
        EXPECT_EQ(o.status, 1);
        EXPECT_FALSE(fs::exists(d / "al2o3.out"));
    }
}

TEST_F(EngineRuns, NonFiniteValuesOfACycleAreADivergenceNamingTheParameter) {
    struct start_case {
        std::string name, from, to;
    };
    const std::vector<start_case> cases = {
        {"scale 1e15", "  0.0055000    0.40000", "  1.0e15       0.40000"},
        {"start B of 50", "0.35000  0.50000  0.33333", "0.35000 50.00000  0.33333"},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path d = example_folder(dir, c.name == "scale 1e15" ? "scale" : "biso", {"al2o3.pcr", "al2o3.xy"});
        replace_in(d / "al2o3.pcr", c.from, c.to);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
        EXPECT_EQ(o.status, 1);
        std::string console;
        for (const std::string& l : o.console) console += l + "\n";
        EXPECT_NE(console.find("DIVERGENCE"), std::string::npos) << console;
        EXPECT_NE(console.find("; parameter no. "), std::string::npos) << console;
        EXPECT_EQ(console.find("Convergence reached"), std::string::npos) << console;
        EXPECT_EQ(console.find("Normal end"), std::string::npos) << console;
        const std::string listing = krsl_test::slurp(d / "al2o3.out");
        EXPECT_NE(listing.find(" ==> DIVERGENCE!!, at cycle no.:"), std::string::npos);
        EXPECT_NE(listing.find("  -> parameter no.:"), std::string::npos);
    }
}

// A calculated intensity that is not finite makes every sum of the cycle
// non-finite: the divergence named the first refined parameter
// (Zero_pat1), which had nothing to do with it.  It now names the
// reflection, and the parameter of the largest shift/sigma of the cycle before
// or, at the first cycle, the start values: the preferred-orientation
// correction exp(G1 alpha^2) of G1 = 200 overflows at once, a start B of 50
// sends B of Al below zero in cycle 1 and F^2 beyond single precision.
TEST_F(EngineRuns, NonFiniteIntensitiesOfACycleNameTheReflectionNotTheFirstParameter) {
    struct start_case {
        std::string name, from, to, said;
    };
    const std::vector<start_case> cases = {
        {"pref", "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n  0.00000  0.00000",
         "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4\n 200.0000  0.00000",
         "==> DIVERGENCE!!, at cycle no.:  1: non-finite derivative or residual: from the start values of the control "
         "file (no shift applied yet)\n"
         " => The reflection (   1   0  -2) of phase 1 in pattern 1 has a calculated intensity that is not finite "
         "(F^2 2354.17, correction Inf)\n"
         "==> Check the preferred-orientation, shape and correction parameters of the phases\n"},
        {"biso", "0.35000  0.50000  0.33333", "0.35000 50.00000  0.33333",
         "==> DIVERGENCE!!, at cycle no.:  2: non-finite derivative or residual; parameter no. 6 -> Biso_Al_ph1 (the "
         "largest shift/sigma of cycle 1)\n"
         " => The reflection (   2   1   4) of phase 1 in pattern 1 has a calculated intensity that is not finite "
         "(F^2 Inf, correction 1.00000)\n"},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path d = example_folder(dir, c.name, {"al2o3.pcr", "al2o3.xy"});
        replace_in(d / "al2o3.pcr", c.from, c.to);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
        EXPECT_EQ(o.status, 1);
        std::string console;
        for (const std::string& l : o.console) console += l + "\n";
        EXPECT_NE(console.find(c.said), std::string::npos) << console;
        EXPECT_EQ(console.find("Zero_pat1"), std::string::npos) << console;
        const std::string listing = krsl_test::slurp(d / "al2o3.out");
        EXPECT_NE(listing.find("\n => The reflection ("), std::string::npos);
    }
}

using end_to_end::b_value;
using end_to_end::summary_b;

TEST_F(EngineRuns, StartCellOffByThreeTenthsOfAPercentDoesNotBiasDisplacementParameters) {
    const fs::path shipped = example_folder(dir, "shipped", {"al2o3.pcr", "al2o3.xy"});
    const fs::path off = example_folder(dir, "off", {"al2o3.pcr", "al2o3.xy"});
    replace_in(off / "al2o3.pcr", "   4.758000   4.758000  12.994000", "   4.773000   4.773000  13.030000");
    for (const fs::path& d : {shipped, off})
        ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"}).status, 0) << d;
    for (const char* label : {"Al", "O"}) {
        SCOPED_TRACE(label);
        const b_value a = summary_b(shipped / "al2o3.sum", label), b = summary_b(off / "al2o3.sum", label);
        ASSERT_GT(a.sigma, 0.0f);
        ASSERT_GT(b.sigma, 0.0f);
        EXPECT_LE(std::fabs(a.b - b.b), 0.5f * a.sigma) << "shipped " << a.b << ", off " << b.b;
    }
}

} // namespace
