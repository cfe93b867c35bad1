// The symmetry-mode example run as a user runs it: quelmark polar_modes
// polar_modes.xy in a folder of its own with the shipped control file and
// pattern (a perovskite in P 4 m m whose atoms are given at the positions
// of its centrosymmetric parent and moved by two polar modes; 1.6 A
// neutrons, simulated by tools/gen_polar_modes_pattern.py from the
// displaced atoms summed as free atoms of the cell, with A1 = 0.12 A and
// A2 = -0.18 A).  The control file starts the amplitudes at 0.06 and -0.08
// and refines them with the scale and the background: the amplitudes of the
// last cycle lie within three standard deviations of the generating ones,
// which lie outside three of them from the start.  The run writes the
// restored structure (listing, summary, polar_modes_1.krl: Ti at
// z = 1/2 + A1 / c), names the files of this Part it does not write, and
// rewrites the control file (polar_modes.new) with the refined amplitudes
// and the parent positions; that file runs again to the same amplitudes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class SymmetryModes : public krsl_test::folder_test {};

struct amplitude {
    float value = 0.0f, sigma = 0.0f;
};
// The amplitude of the name in the summary's table of the last cycle.
amplitude summary_amplitude(const std::vector<std::string>& sum, const std::string& name) {
    amplitude a;
    for (const std::string& line : sum) {
        if (line.rfind("     " + name + " ", 0) != 0) continue;
        float v = 0.0f, s = 0.0f;
        if (krsl_text_records::read_free(line.substr(5 + name.size()), v, s) == 0) a = {v, s};
    }
    return a;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

TEST_F(SymmetryModes, AmplitudesRefineToTheGeneratingOnesAndTheStructureIsRestored) {
    for (const char* f : {"polar_modes.pcr", "polar_modes.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"polar_modes", "polar_modes.xy"});
    ASSERT_EQ(o.status, 0);

    const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(dir / "polar_modes.sum"));
    const amplitude a1 = summary_amplitude(sum, "A1_GM4-"), a2 = summary_amplitude(sum, "A2_GM4-");
    ASSERT_GT(a1.sigma, 0.0f);
    ASSERT_GT(a2.sigma, 0.0f);
    EXPECT_LE(std::fabs(a1.value - 0.12f), 3.0f * a1.sigma) << a1.value << " +- " << a1.sigma;
    EXPECT_LE(std::fabs(a2.value + 0.18f), 3.0f * a2.sigma) << a2.value << " +- " << a2.sigma;
    EXPECT_GT(std::fabs(0.06f - 0.12f), 3.0f * a1.sigma);
    EXPECT_GT(std::fabs(-0.08f + 0.18f), 3.0f * a2.sigma);

    // The restored structure: Ti at 1/2 + A1 v (v = 1/c), the oxygens at
    // their parent z + A2 v / sqrt(3).
    const std::vector<std::string> krl = krsl_test::lines_of(krsl_test::slurp(dir / "polar_modes_1.krl"));
    ASSERT_TRUE(has_line(krl, "SpGR  P 4 m m"));
    float z_ti = -1.0f, z_o1 = -1.0f;
    for (const std::string& l : krl) {
        const bool ti = l.rfind("Atom Ti ", 0) == 0, o1 = l.rfind("Atom O1 ", 0) == 0;
        if (!ti && !o1) continue;
        // The coordinates after label and species, their deviations left out.
        std::string clean;
        for (std::size_t k = 17; k < l.size(); ++k) {
            if (l[k] == '(') {
                while (k < l.size() && l[k] != ')') ++k;
                continue;
            }
            clean += l[k];
        }
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(krsl_text_records::read_free(clean, x, y, z), 0) << l;
        (ti ? z_ti : z_o1) = z;
    }
    EXPECT_NEAR(z_ti, 0.5f + a1.value * 0.248139f, 1.0e-4f);
    EXPECT_NEAR(z_o1, a2.value * 0.248139f * 0.57735f, 1.0e-4f);
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / "polar_modes.out"));
    EXPECT_TRUE(has_line(out, " => Final Complete Structure with contribution of all modes "));
    EXPECT_TRUE(has_line(out, " => Structure corresponding to the single mode #  2 with amplitude A2_GM4- :"));
    // The viewer file of the first single mode, no longer named as not written.
    EXPECT_FALSE(has_line(out, " => Not written by this build of Quelmark: the viewer file polar_modes_1_mode_1.qst"));
    const std::vector<std::string> mode1 = krsl_test::lines_of(krsl_test::slurp(dir / "polar_modes_1_mode_1.qst"));
    ASSERT_FALSE(mode1.empty());
    EXPECT_EQ(mode1[0].rfind("!Title: Structure corresponding to the single mode #  1 with amplitude A1_GM4- :", 0), 0u)
        << mode1[0];
    EXPECT_FALSE(has_line(out, " => Not written by this build of Quelmark: the parent structure of the mode phases "
                               "polar_modes_parent.cif"));
    // The parent structure: every phase of the run in a block of its own,
    // read by the independent CIF readers.
    const std::vector<std::string> parent = krsl_test::lines_of(krsl_test::slurp(dir / "polar_modes_parent.cif"));
    EXPECT_TRUE(std::any_of(parent.begin(), parent.end(), [](const std::string& l) { return l.rfind("data_", 0) == 0; }));
    const cif_readers::outcome readers = cif_readers::check(dir, {"polar_modes_parent.cif"});
    EXPECT_TRUE(readers.passed) << readers.text();
    EXPECT_TRUE(has_line(out, " ==>   Amplitudes of Symmetry Modes  "));

    // The rewritten control file: the refined amplitudes, the parent
    // positions; it runs again.
    const std::vector<std::string> next = krsl_test::lines_of(krsl_test::slurp(dir / "polar_modes.new"));
    EXPECT_TRUE(has_line(next, "V_MODES    3"));
    EXPECT_TRUE(has_line(next, "Ti     TI      0.50000  0.50000  0.50000"));
    EXPECT_TRUE(has_line(next, "      A1_GM4-       " + krsl_text_records::format("(2f14.6)", a1.value, 31.0f)));
    std::filesystem::copy_file(dir / "polar_modes.new", dir / "again.pcr");
    const krsl_test::program_outcome again = krsl_test::run_program(QUELMARK_EXE, dir, {"again", "polar_modes.xy"});
    ASSERT_EQ(again.status, 0);
    const amplitude b1 = summary_amplitude(krsl_test::lines_of(krsl_test::slurp(dir / "again.sum")), "A1_GM4-");
    EXPECT_NEAR(b1.value, a1.value, 0.2f * a1.sigma);
}

} // namespace
