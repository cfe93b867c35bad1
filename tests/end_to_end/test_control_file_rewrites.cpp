// The control file rewritten in place (Pcr 1) run after run, as a user who
// refines some things, or nothing, for many runs meets it: a cell constant
// that no code moves is written as the cell line gave it, whatever the
// number of rewrites, and the refined ones converge.  Before, every run
// wrote the direct cell of the single-precision reciprocal metric, a unit of
// the last place or two beside the value read, and the next run started
// from that: corundum with every code 0 went 12.994000, 12.994001,
// 12.994002 ... 12.994006 in c and 4.758000 to 4.757999 in a over six
// rewrites (its chi-square and R_Bragg with them), C60 14.160000 to
// 14.160001, PbSO4 6.959000 to 6.959001, the cubic phase of a two-phase
// single-crystal file 5.640200 to 5.640202.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;
using end_to_end::example_folder;
using end_to_end::replace_in;

using constants = std::array<bool, 6>; // a b c alpha beta gamma refined
constexpr constants none{};

struct rewrite_case {
    const char* name;
    std::vector<std::string> files; // copied from the examples
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> edits; // of the control file, in order
    std::vector<constants> refined;                         // one per cell line of the file, in order
    bool nothing_refined = false; // every code 0: the rewrites after the first are the first
};

constexpr int rewrites = 6;

// The control file with its Pcr flag set to 1 (rewritten in place), in the
// single-pattern layout (fifth value of the line after "!Ipr Ppl Ioc Mat
// Pcr") or the multi-pattern one (second value after "!Mat Pcr").
void rewrite_in_place(const fs::path& pcr) {
    const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(pcr));
    std::string text;
    bool done = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + "\n";
        const bool single = lines[i].rfind("!Ipr Ppl Ioc Mat Pcr", 0) == 0, multi = lines[i].rfind("!Mat Pcr", 0) == 0;
        if ((single || multi) && i + 1 < lines.size()) {
            std::vector<std::string> w = krsl_test::words(lines[++i]);
            w.at(single ? 4 : 1) = "1";
            std::string flags;
            for (const std::string& f : w) flags += std::string(4 - std::min<std::size_t>(4, f.size()), ' ') + f;
            text += flags + "\n";
            done = true;
        }
    }
    ASSERT_TRUE(done) << pcr;
    krsl_test::spit(pcr, text);
}

// The six values of every cell line of a control file (the line after the
// comment "!     a          b         c ..."), as written.
std::vector<std::vector<std::string>> cell_lines(const std::string& text) {
    std::vector<std::vector<std::string>> cells;
    const std::vector<std::string> lines = krsl_test::lines_of(text);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("!     a          b         c", 0) != 0) continue;
        std::vector<std::string> w = krsl_test::words(lines[i + 1]);
        w.resize(6);
        cells.push_back(w);
    }
    return cells;
}

// The line of a text that begins with the words of `head`'s line, the next
// one (the values under a comment line).
std::string line_after(const std::string& text, const std::string& head) {
    const std::vector<std::string> lines = krsl_test::lines_of(text);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind(head, 0) == 0) return lines[i + 1];
    return {};
}

// Corundum (R -3 c on hexagonal axes) with the codes of its cell line, and
// the count of refined parameters that they leave.
std::vector<std::pair<std::string, std::string>> corundum_cell_codes(const std::string& codes, const std::string& count) {
    return {{"  111.00000  111.00000  121.00000    0.00000    0.00000  111.00000", codes},
            {"   12    !Number", count + "    !Number"}};
}

// Every code of corundum 0, and NCY 0 (which the reader takes as one cycle).
std::vector<std::pair<std::string, std::string>> corundum_without_codes() {
    std::vector<std::pair<std::string, std::string>> e{
        {"  0.00000   11.0", "  0.00000    0.0"},
        {"      21.00       31.00       41.00", "       0.00        0.00        0.00"},
        {"    51.00    61.00", "     0.00     0.00"},
        {"                 71.00     0.00     0.00    81.00", "                  0.00     0.00     0.00     0.00"},
        {"     91.00000", "      0.00000"},
        {"    101.000", "      0.000"},
        {" 12  0.10", "  0  0.10"}};
    for (auto& c : corundum_cell_codes("    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000", "    0"))
        e.push_back(c);
    return e;
}

const std::vector<rewrite_case>& cases() {
    static const std::vector<rewrite_case> c{
        {"corundum, every code 0", {"al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"}, corundum_without_codes(), {none},
         true},
        {"corundum, the cell fixed", {"al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"},
         corundum_cell_codes("    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000", "   10"), {none}},
        {"corundum, c alone refined", {"al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"},
         corundum_cell_codes("    0.00000    0.00000  111.00000    0.00000    0.00000    0.00000", "   11"),
         {{false, false, true, false, false, false}}},
        {"corundum as shipped, a and c refined", {"al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"}, {},
         {{true, true, true, false, false, false}}},
        // The code 120.00 of c gives it parameter 12 with the multiplier 0
        // (warned): c is held, as a constant that no code moves (it went
        // 12.994001, 12.993999, 12.993998 ...).
        {"corundum, c held by the multiplier 0", {"al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"},
         corundum_cell_codes("  111.00000  111.00000  120.00000    0.00000    0.00000  111.00000", "   12"),
         {{true, true, false, false, false, false}}},
        // P 1 at right angles: a refined cross term E ties a and c alone,
        // and moves them with beta (from 90.3 degrees towards the data's
        // 90); b, alpha and gamma stay.
        {"triclinic magnetic phase, beta refined", {"fe_afm.pcr", "fe_afm.xy"}, {"fe_afm", "fe_afm.xy"},
         {{"   4.000000   4.500000   5.000000  90.000000  90.000000  90.000000\n"
           "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000",
           "   4.000000   4.500000   5.000000  90.000000  90.300000  90.000000\n"
           "    0.00000    0.00000    0.00000    0.00000   31.00000    0.00000"},
          {"    2    !Number", "    3    !Number"},
          {"  1000.0       0.00000", "  24000.0      0.00000"}}, // near the refined scale
         {{true, false, true, false, true, false}}},
        // A beta typed 0.0001 degrees off 90 (90.000099, which single
        // precision keeps), a cosine that the direct cell takes as a right
        // angle: the refined a leaves it as typed, not 90.
        {"magnetic phase, beta near 90, a refined", {"fe_afm.pcr", "fe_afm.xy"}, {"fe_afm", "fe_afm.xy"},
         {{"   4.000000   4.500000   5.000000  90.000000  90.000000  90.000000\n"
           "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000",
           "   4.000000   4.500000   5.000000  90.000000  90.000099  90.000000\n"
           "   31.00000    0.00000    0.00000    0.00000    0.00000    0.00000"},
          {"    2    !Number", "    3    !Number"},
          {"  1000.0       0.00000", "  24000.0      0.00000"}},
         {{true, false, false, false, false, false}}},
        {"orthorhombic rigid-body phase", {"planar_tls.pcr", "planar_tls.xy"}, {"planar_tls", "planar_tls.xy"}, {},
         {none}},
        {"cubic C60 shell", {"c60_shell.pcr", "c60_shell.xy"}, {"c60_shell", "c60_shell.xy"}, {}, {none}},
        {"tetragonal flipping ratios", {"ni_flip.pcr", "ni_flip.int"}, {"ni_flip"}, {}, {none}},
        {"orthorhombic Laue data", {"pbso4_laue.pcr", "pbso4_laue.int"}, {"pbso4_laue"}, {}, {none}},
        {"two phases, multi-pattern layout", {"sx_two_phases.pcr", "sx_two_phases.int"}, {"sx_two_phases"}, {},
         {none, none}},
        // A joint refinement of the corundum powder pattern and single-crystal
        // F^2 whose cell line gives the crystal's own cell (4.76, 12.98),
        // which no code refines: the F^2 are computed with it, and it is
        // written as read, not as the refined cell of the powder pattern
        // (4.758910, 12.991046 before), which the next run would take.
        {"a powder pattern and single-crystal F2",
         {"fixture:two_patterns/al2o3_sx.pcr", "fixture:two_patterns/al2o3_sx.int", "al2o3.xy"},
         {"al2o3_sx"},
         {},
         {{true, true, true, false, false, false}, none}},
    };
    return c;
}

class ControlFileRewrites : public krsl_test::folder_test {};

TEST_F(ControlFileRewrites, AnUnrefinedCellConstantStaysAsReadAndTheRefinedOnesConverge) {
    int folder = 0;
    for (const rewrite_case& c : cases()) {
        SCOPED_TRACE(c.name);
        const fs::path d = example_folder(dir, "case" + std::to_string(++folder), c.files);
        const fs::path pcr = d / (c.args.front() + ".pcr");
        for (const auto& [from, to] : c.edits) replace_in(pcr, from, to);
        rewrite_in_place(pcr);
        const std::vector<std::vector<std::string>> read = cell_lines(krsl_test::slurp(pcr));
        ASSERT_EQ(read.size(), c.refined.size());
        std::vector<std::string> written;
        for (int run = 1; run <= rewrites; ++run) {
            const krsl_test::program_outcome o =
                krsl_test::run_program(QUELMARK_EXE, d, c.args, "", {"QUELMARK=" KRSL_QUELMARK_DIR});
            ASSERT_EQ(o.status, 0) << "run " << run << "\n" << end_to_end::console_text(o);
            ASSERT_FALSE(fs::exists(d / (c.args.front() + ".new"))) << "run " << run; // (a worse chi-square)
            written.push_back(krsl_test::slurp(pcr));
            const std::vector<std::vector<std::string>> cells = cell_lines(written.back());
            ASSERT_EQ(cells.size(), read.size()) << "run " << run;
            for (std::size_t p = 0; p < cells.size(); ++p)
                for (std::size_t k = 0; k < 6; ++k)
                    if (!c.refined[p][k])
                        EXPECT_EQ(cells[p][k], read[p][k])
                            << "rewrite " << run << ", cell line " << p + 1 << ", constant " << k + 1;
        }
        // The refined constants move from the cell line and settle: the last
        // two rewrites agree to a few units of the sixth decimal.
        const std::vector<std::vector<std::string>> last = cell_lines(written.back()),
                                                     before = cell_lines(written[rewrites - 2]);
        for (std::size_t p = 0; p < last.size(); ++p)
            for (std::size_t k = 0; k < 6; ++k) {
                if (!c.refined[p][k]) continue;
                const double v = std::stod(last[p][k]), v0 = std::stod(read[p][k]), v1 = std::stod(before[p][k]);
                EXPECT_NE(last[p][k], read[p][k]) << "constant " << k + 1;
                EXPECT_LE(std::fabs(v - v1), 5.0e-6 * std::fabs(v)) << "constant " << k + 1 << ": " << v1 << ", " << v
                                                                    << " (read " << v0 << ")";
            }
        if (c.nothing_refined) {
            // With nothing refined the run is a calculation of the values
            // read: every rewrite after the first is the first, byte for byte
            // (its chi-square and R_Bragg included), and NCY 0 is written as
            // the one cycle that the run made.
            for (int run = 2; run <= rewrites; ++run) EXPECT_EQ(written[run - 1], written[0]) << "rewrite " << run;
            EXPECT_EQ(krsl_test::words(line_after(written[0], "!NCY")).at(0), "1");
        }
    }
}

// A pattern excluded by its NPATT flag switches the automatic numbering of
// the codes on for the run, which numbers the codes it keeps.  The rewritten
// file gives Aut as the job line did (0), not the run's switch: with Aut 1
// the next run would take VARY and FIX instructions that the first passed
// over and refine the values of codes below 10.  Before, the two-pattern
// corundum with pattern 2 excluded was rewritten with Aut 1.
TEST_F(ControlFileRewrites, AnExcludedPatternLeavesAutAsTheJobLineGaveIt) {
    const fs::path d = example_folder(dir, "excluded", {"fixture:two_patterns/al2o3_two.pcr", "al2o3.xy"});
    const fs::path pcr = d / "al2o3_two.pcr";
    replace_in(pcr, "NPATT      2       1 1", "NPATT      2       1 0");
    rewrite_in_place(pcr);
    const std::string job = line_after(krsl_test::slurp(pcr), "!Nph Dum Ias Nre Cry Opt Aut");
    ASSERT_EQ(job, "   1   0   0   0   0   0   0");
    for (int run = 1; run <= 2; ++run) {
        const krsl_test::program_outcome o =
            krsl_test::run_program(QUELMARK_EXE, d, {"al2o3_two"}, "", {"QUELMARK=" KRSL_QUELMARK_DIR});
        ASSERT_EQ(o.status, 0) << "run " << run << "\n" << end_to_end::console_text(o);
        const std::string written = krsl_test::slurp(pcr);
        EXPECT_EQ(line_after(written, "!Nph Dum Ias Nre Cry Opt Aut"), job) << "rewrite " << run;
        EXPECT_NE(written.find("      12    !Number of refined parameters"), std::string::npos) << "rewrite " << run;
    }
}

} // namespace
