// The end-of-run files of a whole run, as a user gets them:
// - corundum (examples/al2o3.pcr) with Hkl 1, Rpa -2 and Ana 1 writes the
//   reflection list al2o3.hkl (a row per reflection of the phase, read back
//   here), the sequential record al2o3.seq (one record per run, a second run
//   appends) and the analysis block in al2o3.sum, and names none of them as
//   not written;
// - the silicon simulation (examples/si_sim.pcr) with Dum 1 writes si_sim.sim,
//   the same file in two runs, and that file refined as observed data (data
//   format 0) gives back the scale of the simulation within three standard
//   deviations and a reduced chi-square near 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace fs = std::filesystem;
using end_to_end::example_folder;
using end_to_end::replace_in;

class FinalResultFiles : public krsl_test::folder_test {};

std::vector<std::string> lines(const fs::path& f) { return krsl_test::lines_of(krsl_test::slurp(f)); }

TEST_F(FinalResultFiles, CorundumWritesItsReflectionListSequentialRecordAndAnalysis) {
    const fs::path d = example_folder(dir, "al2o3", {"al2o3.pcr", "al2o3.xy"});
    replace_in(d / "al2o3.pcr", "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
               "   0   0   1   0   0   0   0   0   0   1  10  -2   0   1   0   0   1");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
        ASSERT_EQ(o.status, 0);
        // The reflection list: the header of the phase, then one row of
        // seven numbers per reflection with the indices and Iobs, Icalc and
        // their difference, and the blank line that ends the phase.
        const std::vector<std::string> hkl = lines(d / "al2o3.hkl");
        ASSERT_GE(hkl.size(), 5u);
        EXPECT_EQ(hkl[0].substr(0, 42), " Pattern#  1 Phase No.:  1 Al2O3 corundum ");
        EXPECT_EQ(hkl[1].substr(0, 22), "!  SPGR: R -3 c;  CELL");
        int n = 0;
        ASSERT_EQ(krsl_text_records::read_free(hkl[0].substr(42), n), 0);
        // The reflections of the list inside the pattern (up to 120 degrees):
        // the list holds a few more, beyond its end.
        ASSERT_LE(hkl.size(), static_cast<std::size_t>(n) + 4);
        ASSERT_GE(hkl.size(), 40u);
        float last = 0.0f;
        for (std::size_t k = 3; k < hkl.size() - 1; ++k) {
            int code, h, kk, l, mult;
            float dsp, pos, fwhm, iobs, icalc, diff;
            ASSERT_EQ(krsl_text_records::read_free(hkl[k], code, h, kk, l, mult, dsp, pos, fwhm, iobs, icalc, diff), 0)
                << hkl[k];
            EXPECT_EQ(code, 1);
            EXPECT_NEAR(diff, iobs - icalc, 0.11f) << hkl[k];
            EXPECT_GT(dsp, 0.0f);
            EXPECT_GE(pos, last); // in the order of the list
            EXPECT_LE(pos, 120.0f);
            last = pos;
        }
        EXPECT_EQ(hkl.back(), "        ");
        // One record per run, each of the 12 refined parameters.
        const std::vector<std::string> seq = lines(d / "al2o3.seq");
        ASSERT_EQ(seq.size(), static_cast<std::size_t>(run) * (6 + 3 + 12));
        EXPECT_EQ(seq[0], "NEW_REFINEMENT       al2o3");
        EXPECT_EQ(seq.at(21 * (run - 1)), "NEW_REFINEMENT       al2o3");
        EXPECT_EQ(seq[1], "NUMPAR    12");
        // The analysis in the summary.
        const std::string sum = krsl_test::slurp(d / "al2o3.sum");
        EXPECT_NE(sum.find("       -    ANALYSIS OF THE REFINEMENT FOR PATTERN #  1   -"), std::string::npos);
        // The analysis counts the reflections of the pattern's range, those of the list.
        const std::string counted = krsl_text_records::format("(i6)", static_cast<int>(hkl.size()) - 4);
        EXPECT_NE(sum.find(" => Total number of \"independent\" reflections: " + counted), std::string::npos);
        const std::string out = krsl_test::slurp(d / "al2o3.out");
        for (const char* what : {"reflection-list", "sequential run", "analysis of the refinement"})
            EXPECT_EQ(out.find(std::string("Not written by this build of Quelmark: the ") + what), std::string::npos)
                << what;
    }
}

// A folder in the place of the sequential record stopped the run with
// " => Error opening file: al2o3.seq Unit:35" alone, which does not say why:
// the console and the listing now say that it is a folder before it, as for
// the run's other outputs, and the listing written so far is kept.
TEST_F(FinalResultFiles, AFolderInThePlaceOfTheSequentialRecordIsSaidSo) {
    const fs::path d = example_folder(dir, "al2o3_folder", {"al2o3.pcr", "al2o3.xy"});
    replace_in(d / "al2o3.pcr", "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
               "   0   0   1   0   0   0   0   0   0   1  10  -2   0   1   0   0   1");
    fs::create_directories(d / "al2o3.seq");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
    EXPECT_EQ(o.status, 1);
    const std::string why = " => al2o3.seq is a folder: the output file of that name cannot be written";
    const std::string report = " => Error opening file: al2o3.seq Unit:35";
    const auto at = std::find(o.console.begin(), o.console.end(), why);
    ASSERT_NE(at, o.console.end());
    EXPECT_NE(std::find(at, o.console.end(), report), o.console.end());
    const std::vector<std::string> out = lines(d / "al2o3.out");
    ASSERT_GE(out.size(), 100u);
    EXPECT_NE(std::find(out.begin(), out.end(), why), out.end());
    EXPECT_NE(std::find(out.begin(), out.end(), report), out.end());
}

// The value and standard deviation of a refined parameter in the final
// list of the listing ("-> Parameter number  k :  name  value ( +/- sigma )").
bool final_value(const fs::path& out, const std::string& name, float& value, float& sigma) {
    bool found = false;
    for (const std::string& l : lines(out)) {
        const auto at = l.find(" " + name + " ");
        if (l.find("+/-") == std::string::npos || at == std::string::npos) continue;
        std::string rest = l.substr(at + name.size() + 2);
        for (char& c : rest)
            if (c == '(' || c == ')' || c == '+' || c == '/') c = ' ';
        std::string minus_free;
        for (std::size_t k = 0; k < rest.size(); ++k)
            if (!(rest[k] == '-' && k + 1 < rest.size() && rest[k + 1] == ' ')) minus_free += rest[k];
        found = krsl_text_records::read_free(minus_free, value, sigma) == 0;
    }
    return found;
}

TEST_F(FinalResultFiles, SimulatedPatternWithNoiseRefinesBackAsData) {
    const fs::path d = example_folder(dir, "si", {"si_sim.pcr"});
    replace_in(d / "si_sim.pcr", "   3   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
               "   3   5   1   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0");
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, d, {"si_sim"}).status, 0);
    const std::string first = krsl_test::slurp(d / "si_sim.sim");
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, d, {"si_sim"}).status, 0);
    EXPECT_EQ(krsl_test::slurp(d / "si_sim.sim"), first);
    const std::vector<std::string> sim = lines(d / "si_sim.sim");
    ASSERT_FALSE(sim.empty());
    EXPECT_EQ(sim[0].substr(0, 48), "       10.000000        0.050000      150.000000");

    // The same model refined against the file: neutron data (Job 1) in the
    // free format (Ins 0), the scale from 0.9 and the flat background refined.
    fs::copy_file(d / "si_sim.pcr", d / "si_fit.pcr");
    replace_in(d / "si_fit.pcr", "   3   5   1   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0   0",
               "   1   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0");
    replace_in(d / "si_fit.pcr", "   2   0   1   0   2   0   0   0   0   1   0   0   0   0   0   0   0",
               "   0   0   1   0   0   0   0   0   0   1   0   0   0   0   0   0   0");
    replace_in(d / "si_fit.pcr", "  1  0.10  1.00  1.00  1.00  1.00     10.0000", " 10  0.10  1.00  1.00  1.00  1.00     10.0000");
    replace_in(d / "si_fit.pcr", "    0    !Number of refined parameters", "    2    !Number of refined parameters");
    replace_in(d / "si_fit.pcr", "       0.00        0.00        0.00        0.00        0.00        0.00",
               "      11.00        0.00        0.00        0.00        0.00        0.00");
    replace_in(d / "si_fit.pcr", "  1.0000       0.50000   0.00000   0.00000   0.00000   0.00000       0\n     0.00000",
               "  0.9000       0.50000   0.00000   0.00000   0.00000   0.00000       0\n     21.00000");
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, d, {"si_fit", "si_sim.sim"}).status, 0);
    float scale = 0.0f, sigma = 0.0f;
    ASSERT_TRUE(final_value(d / "si_fit.out", "Scale_ph1_pat1", scale, sigma));
    EXPECT_GT(sigma, 0.0f);
    EXPECT_NEAR(scale, 1.0f, 3.0f * sigma);
    // The reduced chi-square of counts drawn with their own variance.
    const std::string sum = krsl_test::slurp(d / "si_fit.sum");
    const auto at = sum.rfind("Chi2:");
    ASSERT_NE(at, std::string::npos);
    float chi2 = 0.0f;
    ASSERT_EQ(krsl_text_records::read_free(sum.substr(at + 5, 10), chi2), 0);
    EXPECT_GT(chi2, 0.85f);
    EXPECT_LT(chi2, 1.15f);
}

} // namespace
