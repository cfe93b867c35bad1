// Shipped examples with one real of the control file that reads as no
// finite number: a value beyond the range of a float (-1e309, 1e39), which
// reads as an infinity, or the word nan or inf of a free-format record.  Each
// was taken in silence: al2o3 ran to its end with status 0 (also with a
// WGHT coefficient NaN), fe_afm with a domain population of Infinity,
// sic_zn refined an infinite Biso into a singular matrix, and polar_modes
// and si_sim ran their whole job and then lost it, the rewrite of the
// control file refusing the value (for an infinite Max_Amplitude, an atom
// coordinate that became Infinity).  Each is refused at its line before
// anything is refined, with a message that names the value alone (the
// refusal, made as the next record was due, once carried that record's
// advice: an infinite Biso of al2o3 was said to stand where "the line of the
// codes of X Y Z Biso Occ of atom Al is missing", an infinite Pr1 asked to
// count the atoms of the phase).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

struct nonfinite_case {
    const char* name;
    const char* code;               // the control file's code (the example code.pcr)
    std::vector<std::string> args;  // the arguments of the run
    const char* from;               // a text of the control file ...
    const char* to;                 // ... replaced by this one (lines added too)
    const char* held;               // the line of `to` that holds the value (null: `to`)
    const char* record;             // the record the message names
    const char* value;              // the value it gives, as the message writes it
};

class NonfiniteReals : public krsl_test::folder_test {};

// The number of the first line of the text that holds `held` (0: none).
int line_holding(const std::string& text, const std::string& held) {
    const std::vector<std::string> lines = krsl_test::lines_of(text);
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find(held) != std::string::npos) return static_cast<int>(k) + 1;
    return 0;
}

// The lines of a console, one text.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

TEST_F(NonfiniteReals, ARealThatIsNoFiniteNumberIsRefusedAtItsLine) {
    const nonfinite_case cases[] = {
        // Pr1 of the control line of the phase.
        {"Pr1 overflowing a double", "al2o3", {"al2o3", "al2o3.xy"}, "   2   0   0 0.0 0.0 1.0",
         "   2   0   0 -1e309 0.0 1.0", nullptr, "control line of phase 1", "-Inf"},
        // 2Th1 of the free-format range of the plot.
        {"nan as the start of the plot range", "polar_modes", {"polar_modes", "polar_modes.xy"},
         "     10.000      150.000       1", "     nan         150.000       1", nullptr, "pattern-to-plot line", "NaN"},
        {"inf as the end of the plot range", "al2o3", {"al2o3", "al2o3.xy"}, "     20.000      120.000       1",
         "     20.000      inf           1", nullptr, "pattern-to-plot line", "Inf"},
        // AsyLim of the instrument line of a calculation.
        {"AsyLim overflowing a double", "si_sim", {"si_sim"}, "0.0000  0.0000    0.00    0.0000",
         "0.0000  0.0000  -1e309    0.0000", nullptr, "instrument line of pattern 1", "-Inf"},
        // Biso of an atom: 1e39 is beyond the range of a float alone.
        {"Biso overflowing a float", "sic_zn", {"sic_zn", "sic_zn.xy"}, "0.25000  1.00000  0.08333",
         "0.25000  1e39     0.08333", nullptr, "atom line of atom 1 of phase 1", "Inf"},
        // The same in the atom line before a line of codes, and in a line
        // of codes before the next atom line.
        {"Biso of Al overflowing a float", "al2o3", {"al2o3", "al2o3.xy"}, "0.35000  0.50000  0.33333",
         "0.35000  1e39     0.33333", nullptr, "atom line of atom 1 of phase 1", "Inf"},
        {"a code of O overflowing a float", "al2o3", {"al2o3", "al2o3.xy"}, "71.00     0.00     0.00    81.00",
         "71.00     0.00     0.00    1e39 ", nullptr, "codes of X Y Z Biso Occ of atom 2 of phase 1", "Inf"},
        // The free-format records whose reals the rewrite of the file holds
        // again: a WGHT line (Iwg 3), a MAGDOM command, a Max_Amplitude line;
        // and the reference cell of the basis vectors' normalisation.
        {"nan as a WGHT coefficient", "al2o3", {"al2o3", "al2o3.xy"},
         "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0\n",
         "   0   5   1   0   0   0   0   0   3   0   0   0   0   0   0   0   0   0   0\n"
         "WGHT 0.1 nan 0 0 0 0.33 fixed\n",
         "WGHT 0.1 nan", "WGHT line of pattern 1", "NaN"},
        {"inf as a domain population", "fe_afm", {"fe_afm", "fe_afm.xy"}, "Fe antiferromagnet\n",
         "Fe antiferromagnet\nCOMMANDS\nMAGDOM u,v,w : inf 0\nEND\n", "MAGDOM u,v,w", "MAGDOM line of phase 1",
         "Inf"},
        {"inf as a length of the reference cell", "fe_afm", {"fe_afm", "fe_afm.xy"}, "Fe antiferromagnet\n",
         "Fe antiferromagnet\nCOMMANDS\nREFERENCE_CELL inf 2.87 2.87 90 90 90\nEND\n", "REFERENCE_CELL",
         "REFERENCE_CELL command of phase 1", "Inf"},
        {"inf as the bound of the amplitudes", "polar_modes", {"polar_modes", "polar_modes.xy"},
         "A_MODES    2     1 1\n", "A_MODES    2     1 1\nMax_Amplitude inf\n", "Max_Amplitude",
         "Max_Amplitude line of phase 1", "Inf"},
    };
    const std::string rule = ": a real is a finite number, at most 3.4028235E+38 in magnitude";
    for (const nonfinite_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = c.code, control = code + ".pcr";
        std::vector<std::string> files = {control};
        if (c.args.size() > 1) files.push_back(c.args[1]);
        const fs::path folder = end_to_end::example_folder(dir, c.name, files);
        end_to_end::replace_in(folder / control, c.from, c.to);
        const std::string changed = krsl_test::slurp(folder / control);
        const int line = line_holding(changed, c.held ? c.held : c.to);
        ASSERT_GT(line, 0);

        const auto o = krsl_test::run_program(QUELMARK_EXE, folder, c.args, "", {"QUELMARK_THREADS=1"});
        const std::string console = joined(o.console);
        EXPECT_EQ(o.status, 1) << console;
        const std::string message = control + ", line " + std::to_string(line) + ": the " + c.record + " gives " +
                                    c.value + rule;
        EXPECT_TRUE(end_to_end::says(o.console, message)) << message << "\n" << console;
        EXPECT_FALSE(end_to_end::says(o.console, "Normal end,")) << console;
        // The message names the value alone: no advice on what the next
        // record, which was not read, would be (an atom line where the
        // codes are due, a count of atoms to check).
        for (const char* advice : {"the line begins with", "count the atoms", "is missing above it"})
            EXPECT_FALSE(end_to_end::says(o.console, advice)) << advice << "\n" << console;
        // Nothing of the refinement ran: no cycle in the listing, which
        // ends with the message, no pattern file, no new control file, and
        // the control file as it was.
        const std::vector<std::string> listing = krsl_test::lines_of(krsl_test::slurp(folder / (code + ".out")));
        EXPECT_TRUE(end_to_end::says(listing, message));
        EXPECT_FALSE(end_to_end::says(listing, "CYCLE:"));
        for (const char* ext : {".prf", ".new"}) EXPECT_FALSE(fs::exists(folder / (code + ext))) << code + ext;
        EXPECT_EQ(krsl_test::slurp(folder / control), changed);
    }
}

// A record of two forms, told apart by a read that fails for one of them:
// the Fourier-filter background line (Window and Cycles, or Window alone) and
// the frame line of an aspherical atom (four reals, or two integers and four
// atom labels).  A value refused on the line before was taken for the
// failure of the first form: the refusal was lost and that line read again
// as the second, so that every record after it was read from the line
// before its own (the Fourier line taken for the control line of the phase,
// the frame line for the next atom line).  The value is refused at its line.
TEST_F(NonfiniteReals, AValueHeldBeforeARecordOfTwoFormsIsRefusedAtItsLine) {
    struct held_case {
        const char* name;
        const char* code;
        std::vector<std::string> args;
        std::vector<std::pair<const char*, const char*>> edits; // texts replaced, in order
        const char* held;   // the text of the line that holds the value
        const char* record; // the record the message names
        const char* value;  // the value, as the message writes it
        const char* rule;
    };
    const held_case cases[] = {
        // SyCos of the shift line before the Fourier-filter background (Nba -2).
        {"SyCos before a Fourier-filter background line",
         "al2o3",
         {"al2o3", "al2o3.xy"},
         {{"   0   5   1   0   0   0   0   0   1", "   0   5   1  -2   0   0   0   0   1"},
          {"  0.00000   11.0  0.00000    0.0  0.00000", "  0.00000   11.0  1e39       0.0  0.00000"},
          {"     70.000    -15.0000     10.0000      0.0000      0.0000      0.0000\n"
           "      21.00       31.00       41.00        0.00        0.00        0.00\n",
           "    400.0  5\n"}},
         "  0.00000   11.0  1e39",
         "shift line of pattern 1",
         "Inf",
         "a real is a finite number, at most 3.4028235E+38 in magnitude"},
        // The exponent line of the quadrupolar atom of ni_flip before its frame line.
        {"an exponent before a frame line",
         "ni_flip",
         {"ni_flip"},
         {{"\n  0  0  0  0  0  0\n", "\n  0  0  0  0  0  -2147483648\n"}},
         "  0  0  0  0  0  -2147483648",
         "exponent line of atom 1 of phase 1",
         "-2147483648",
         "an integer lies within -2147483647 and 2147483647"},
    };
    for (const held_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = c.code, control = code + ".pcr";
        const fs::path folder =
            end_to_end::example_folder(dir, c.name, {control, c.args.size() > 1 ? c.args[1] : code + ".int"});
        for (const auto& [from, to] : c.edits) end_to_end::replace_in(folder / control, from, to);
        const std::string changed = krsl_test::slurp(folder / control);
        const int line = line_holding(changed, c.held);
        ASSERT_GT(line, 0);

        const auto o = krsl_test::run_program(QUELMARK_EXE, folder, c.args, "", {"QUELMARK_THREADS=1"});
        const std::string console = joined(o.console);
        EXPECT_EQ(o.status, 1) << console;
        const std::string message = control + ", line " + std::to_string(line) + ": the " + c.record + " gives " +
                                    c.value + ": " + c.rule;
        EXPECT_TRUE(end_to_end::says(o.console, message)) << message << "\n" << console;
        // Nothing read after it: no message of a later record.
        for (const char* later : {"control line of phase", "atom line of atom", "FindFMT"})
            EXPECT_FALSE(end_to_end::says(o.console, later)) << later << "\n" << console;
        EXPECT_EQ(krsl_test::slurp(folder / control), changed);
    }
}

} // namespace
