// Shipped examples with one real of the control file far beyond any
// physical value of its field, a typing error: x of the oxygen of al2o3
// given as 1e30 ran to its end with status 0 and fields of asterisks in the
// listing, the summary, the run-parameter and the structure files; an
// oxygen of ni_flip at z = 1e38, an occupancy of 99999999 in pbso4_laue and
// a U of 1e38 in si_ed_sim were taken until a later stage found no finite
// result.  Each is refused at its line before anything is calculated,
// naming the value and the bound of its field; so is a range of a simulated
// pattern that gives no point.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

class AbsurdReals : public krsl_test::folder_test {};

struct absurd_case {
    const char* name;
    const char* code;              // the example code.pcr
    std::vector<std::string> args; // the arguments of the run (the first the code)
    const char* data;              // the data file beside it (null: none)
    const char* from;              // a text of the control file ...
    const char* to;                // ... replaced by this one
    int line;                      // the line of the value
    const char* says;              // the message after "code.pcr, line N: "
};

TEST_F(AbsurdReals, ATypingErrorBeyondTheBoundOfItsFieldIsRefusedAtItsLine) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const absurd_case cases[] = {
        {"x of the oxygen of al2o3", "al2o3", {"al2o3", "al2o3.xy"}, "al2o3.xy", "O      O      0.31000",
         "O      O      1e30   ", 36,
         "the atom line of atom 2 of phase 1 gives X = 0.100000E+31; a fractional coordinate is at most 1000 in "
         "magnitude"},
        {"Lambda2 of al2o3", "al2o3", {"al2o3", "al2o3.xy"}, "al2o3.xy", " 1.540560 1.540560  0.00000",
         " 1.540560 1e30      0.00000", 11,
         "the instrument line of pattern 1 gives Lambda2 = 0.100000E+31; a wavelength is at most 1000 angstroms"},
        {"ATZ of al2o3", "al2o3", {"al2o3", "al2o3.xy"}, "al2o3.xy", "   0       611.768", "   0       1e30   ", 30,
         "the control line of phase 1 gives ATZ = 0.100000E+31; ATZ is at most 1e9 in magnitude"},
        {"z of the oxygen of ni_flip", "ni_flip", {"ni_flip"}, "ni_flip.int", "0.43000 0.31000 0.10000 0.60000",
         "0.43000 0.31000 1e38 0.60000", 35,
         "the atom line of atom 2 of phase 1 gives Z = 0.100000E+39; a fractional coordinate is at most 1000 in "
         "magnitude"},
        {"occupancy of pbso4_laue", "pbso4_laue", {"pbso4_laue"}, "pbso4_laue.int", "0.80860  1.40000  1.00000",
         "0.80860  1.40000 99999999", 57,
         "the atom line of atom 5 of phase 1 gives Occ = 0.100000E+9; an occupancy is at most 1000 in magnitude"},
        {"U of si_ed_sim", "si_ed_sim", {"si_ed_sim"}, nullptr,
         "   0.000100   0.000000   0.010000   0.000000", "   1e38       0.000000   0.010000   0.000000", 40,
         "the width line of phase 1 in pattern 1 gives U = 0.100000E+39; a width parameter is at most 1000 deg^2 in "
         "magnitude"},
        // The range of a simulated pattern that gives no point (a Step of
        // zero or of the wrong sign, the cycle line cut before its range)
        // stopped the run once its points were laid, naming no line.
        {"Step of zero of si_ed_sim", "si_ed_sim", {"si_ed_sim"}, nullptr, "10.0000   0.010000    60.0000",
         "10.0000   0.000000    60.0000", 13,
         "the cycle line gives Thmin = 10.0000, Step = 0.00000, Thmax = 60.0000: a simulated pattern is calculated at "
         "the points from Thmin to Thmax by Step, and these give none"},
        {"negative Step of si_ed_sim", "si_ed_sim", {"si_ed_sim"}, nullptr, "10.0000   0.010000    60.0000",
         "10.0000  -0.010000    60.0000", 13,
         "the cycle line gives Thmin = 10.0000, Step = -0.100000E-1, Thmax = 60.0000: a simulated pattern is "
         "calculated at the points from Thmin to Thmax by Step, and these give none"},
        // A Thmax before Thmin by more than half a step truncated to a
        // pattern of no point, which stopped on no reflection found.
        {"Thmax before Thmin of si_ed_sim", "si_ed_sim", {"si_ed_sim"}, nullptr, "10.0000   0.010000    60.0000",
         "60.0000   0.010000    59.9900", 13,
         "the cycle line gives Thmin = 60.0000, Step = 0.100000E-1, Thmax = 59.9900: a simulated pattern is "
         "calculated at the points from Thmin to Thmax by Step, and these give none"},
        {"cycle line of si_ed_sim cut", "si_ed_sim", {"si_ed_sim"}, nullptr,
         "  1  0.10  1.00  1.00  1.00  1.00     10.0000   0.010000    60.0000   0.000   0.000", "  1  0.10  1.00  1.00",
         13,
         "the cycle line gives Thmin = 0.00000, Step = 0.00000, Thmax = 0.00000: a simulated pattern is calculated at "
         "the points from Thmin to Thmax by Step, and these give none"},
    };
    for (const absurd_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = c.code, control = code + ".pcr";
        std::vector<std::string> files = {control};
        if (c.data != nullptr) files.push_back(c.data);
        const fs::path folder = end_to_end::example_folder(dir, c.name, files);
        end_to_end::replace_in(folder / control, c.from, c.to);
        const std::string changed = krsl_test::slurp(folder / control);
        ASSERT_NE(krsl_test::lines_of(changed).at(static_cast<std::size_t>(c.line - 1)).find(c.to), std::string::npos);

        const auto o = krsl_test::run_program(QUELMARK_EXE, folder, c.args, "", {"QUELMARK_THREADS=1"});
        std::string console;
        for (const std::string& l : o.console) console += l + "\n";
        EXPECT_EQ(o.status, 1) << console;
        // (the console breaks the message after 132 characters: its lines joined)
        std::string joined;
        for (const std::string& l : o.console) {
            const std::size_t from = l.rfind(" =>     ", 0) == 0 ? 8 : 0;
            joined += (from == 0 ? "\n" : " ") + l.substr(from);
        }
        const std::string message = control + ", line " + std::to_string(c.line) + ": " + c.says;
        EXPECT_NE(joined.find(message), std::string::npos) << message << "\n" << console;
        EXPECT_FALSE(end_to_end::says(o.console, "Normal end,")) << console;
        // Nothing was calculated: no pattern file, no new control file, and
        // the control file as it was.
        for (const char* ext : {".prf", ".new"}) EXPECT_FALSE(fs::exists(folder / (code + ext))) << code + ext;
        EXPECT_EQ(krsl_test::slurp(folder / control), changed);
    }
}

// A background coefficient of 1e8 in c60_shell (a value no bound refuses:
// counts of that size are measured) runs to its end with a chi-square of
// some 1e34, where the squared sums of the correlated-residual factor
// overflow single precision: the summary and the listing wrote "Scor: NaN"
// with exit status 0.  The factor is now "n.d." with its reason, and the
// run-parameter file gives 0 for it.
TEST_F(AbsurdReals, ACorrelationFactorBeyondTheRangeOfARealIsNotDetermined) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const fs::path folder = end_to_end::example_folder(dir, "c60", {"c60_shell.pcr", "c60_shell.xy"});
    end_to_end::replace_in(folder / "c60_shell.pcr", "     90.000      0.0000      0.0000      0.0000      0.0000      0.0000",
                           "     90.000      0.0000      0.0000      0.0000      0.0000      99999999");
    // (Rpa 1 and Ana 1: the run-parameter file and the analysis block too)
    end_to_end::replace_in(folder / "c60_shell.pcr", "  10   0   0   0   0   0   0", "  10   1   0   0   0   0   1");
    const auto o = krsl_test::run_program(QUELMARK_EXE, folder, {"c60_shell", "c60_shell.xy"}, "", {"QUELMARK_THREADS=1"});
    std::string console;
    for (const std::string& l : o.console) console += l + "\n";
    ASSERT_EQ(o.status, 0) << console;
    for (const char* ext : {".sum", ".out", ".rpa"}) {
        SCOPED_TRACE(ext);
        ASSERT_TRUE(fs::exists(folder / (std::string("c60_shell") + ext)));
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(folder / (std::string("c60_shell") + ext))))
            EXPECT_FALSE(std::regex_search(l, std::regex(R"(\b(NaN|-?Inf(inity)?)\b)", std::regex::icase))) << l;
    }
    const std::string sum = krsl_test::slurp(folder / "c60_shell.sum");
    EXPECT_NE(sum.find(" => Scor:   n.d. (the sums of the squared residuals are beyond the range of a real)"),
              std::string::npos) << sum;
    EXPECT_NE(sum.find(" -> SCOR =     n.d. { Berar'S FORMULA}"), std::string::npos) << sum;
    EXPECT_NE(krsl_test::slurp(folder / "c60_shell.out")
                  .find("   Standard deviations have to be multiplied by:   n.d. (the sums of the squared residuals"),
              std::string::npos);
}

// A phase given by its operators (Isy 1) keeps the symbol of its space-group
// line for the generation of its reflections, built only then: "P 100" or
// "P NaN" in place of "P 1" in fe_ferro or fe_afm stopped the run with a
// message that named neither file nor line, its reason cut at 150
// characters in the middle of the library's words.  The stop now names the
// line of the symbol and gives the library's reason whole.  So does the
// generator of a single-crystal simulation (pbso4_sx_sim given by the four
// operators of P n m a, its symbol P 100), which said " Error building the
// group of the phase:" and the reason cut, naming no line either.
TEST_F(AbsurdReals, AGeneratingSymbolThatBuildsNoGroupIsAFaultOfItsLine) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    struct symbol_case {
        const char* code;
        const char* data; // the data file beside it (null: none)
        std::vector<std::pair<std::string, std::string>> edits;
        const char* symbol;
        int line;
        const char* reason;
    };
    const char* const hall_100 = "The Hermann-Mauguin symbol \"P 100\" was not recognised (nor read as a Hall symbol: "
                                 "Invalid character in the Hall symbol: 0)";
    const symbol_case cases[] = {
        {"fe_ferro", "fe_ferro.xy",
         {{"P 1                      <--Space group symbol for hkl generation",
           "P 100                    <--Space group symbol for hkl generation"}},
         "P 100", 32, hall_100},
        {"fe_afm", "fe_afm.xy",
         {{"P 1                      <--Space group symbol for hkl generation",
           "P NaN                    <--Space group symbol for hkl generation"}},
         "P NaN", 32, "The Hermann-Mauguin symbol \"P NaN\" was not recognised"},
        {"pbso4_sx_sim", nullptr,
         {{"   5   0   0 0.0 0.0 0.0   0   4   0   0   0", "   5   0   0 0.0 0.0 0.0   0   4   1   0   0"},
          {"P n m a                  <--Space group symbol\n",
           "P 100                    <--Space group symbol\n"
           "!Nsym Cen Laue MagMat\n"
           "   4   2   1   0\n"
           "   1   0   0    0.000000   0   1   0    0.000000   0   0   1    0.000000\n"
           "  -1   0   0    0.500000   0  -1   0    0.000000   0   0   1    0.500000\n"
           "  -1   0   0    0.000000   0   1   0    0.500000   0   0  -1    0.000000\n"
           "   1   0   0    0.500000   0  -1   0    0.500000   0   0  -1    0.500000\n"}},
         "P 100", 21, hall_100},
    };
    for (const symbol_case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + ": " + c.symbol);
        const std::string code = c.code, control = code + ".pcr";
        std::vector<std::string> files{control}, args{code};
        if (c.data) files.push_back(c.data), args.push_back(c.data);
        const fs::path folder = end_to_end::example_folder(dir, code + "_" + std::to_string(c.line), files);
        for (const auto& [from, to] : c.edits) end_to_end::replace_in(folder / control, from, to);
        const std::string changed = krsl_test::slurp(folder / control);
        const auto o = krsl_test::run_program(QUELMARK_EXE, folder, args, "", {"QUELMARK_THREADS=1"});
        const std::string console = end_to_end::console_text(o);
        EXPECT_EQ(o.status, 1) << console;
        const std::string at = control + ", line " + std::to_string(c.line) + ": the space-group line of phase 1 gives "
                               "the symbol \"" + c.symbol +
                               "\", from which the group generating its reflections does not build";
        EXPECT_TRUE(end_to_end::says(o.console, at)) << console;
        EXPECT_TRUE(end_to_end::says(o.console, c.reason)) << console;
        EXPECT_TRUE(end_to_end::says(krsl_test::lines_of(krsl_test::slurp(folder / (code + ".out"))), at));
        EXPECT_EQ(krsl_test::slurp(folder / control), changed);
    }
}

} // namespace
