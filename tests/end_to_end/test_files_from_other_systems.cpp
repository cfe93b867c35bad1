// Shipped examples as a new user brings them to the program: files written
// on another system (a UTF-8 byte-order mark before the first line, lines
// that end in a carriage return alone) give the results of the shipped
// files, and a hand edit whose meaning the program cannot take (a decimal
// comma or a tab in the fixed columns of an intensity file, background
// points out of order, a wavelength in another unit) is refused, naming the
// file and the line or the value to check, rather than run to another
// result.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

using end_to_end::console_text;

class OtherSystems : public krsl_test::folder_test {
protected:
    // A folder of its own holding copies of the example's files.
    fs::path copy(const std::string& folder, const std::vector<std::string>& files) const {
        const fs::path run = dir / folder;
        fs::create_directories(run);
        for (const std::string& f : files) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, run / f);
        return run;
    }
};

std::string with_byte_order_mark(const std::string& text) { return "\xEF\xBB\xBF" + text; }
std::string with_carriage_returns_alone(std::string text) {
    for (char& c : text)
        if (c == '\n') c = '\r';
    return text;
}

// Before, a byte-order mark hid the XYDATA heading of the pattern (its INTER
// line was not read, one point more or less was taken, and the refinement
// ended normally with other values), and a file of carriage returns alone
// read as one line: the control file "ended after line 1", the intensity
// file had no format line.
TEST_F(OtherSystems, ExamplesWrittenOnAnotherSystemGiveTheResultsOfTheShippedFiles) {
    struct example {
        std::vector<std::string> files, args;
        std::string summary;
    };
    const example al2o3{{"al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"}, "al2o3.sum"};
    const example sx{{"pbso4_sx.pcr", "pbso4_sx.int"}, {"pbso4_sx"}, "pbso4_sx.sum"};
    const struct {
        const char* what;
        const example& ex;
        const char* file;
        std::function<std::string(const std::string&)> made;
    } rows[] = {
        {"control file with a byte-order mark", al2o3, "al2o3.pcr", with_byte_order_mark},
        {"control file of carriage returns", al2o3, "al2o3.pcr", with_carriage_returns_alone},
        {"pattern with a byte-order mark", al2o3, "al2o3.xy", with_byte_order_mark},
        {"pattern of carriage returns", al2o3, "al2o3.xy", with_carriage_returns_alone},
        {"intensities of carriage returns", sx, "pbso4_sx.int", with_carriage_returns_alone},
        {"intensities with a byte-order mark", sx, "pbso4_sx.int", with_byte_order_mark},
    };
    int k = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path shipped = copy("shipped" + std::to_string(k), r.ex.files);
        const fs::path other = copy("other" + std::to_string(k++), r.ex.files);
        krsl_test::spit(other / r.file, r.made(krsl_test::slurp(other / r.file)));
        const krsl_test::program_outcome a = krsl_test::run_program(QUELMARK_EXE, shipped, r.ex.args);
        ASSERT_EQ(a.status, 0) << console_text(a);
        const krsl_test::program_outcome b = krsl_test::run_program(QUELMARK_EXE, other, r.ex.args);
        EXPECT_EQ(b.status, 0) << console_text(b);
        EXPECT_EQ(end_to_end::clockless_lines(other / r.ex.summary), end_to_end::clockless_lines(shipped / r.ex.summary));
    }
}

// The data lines of an integrated-intensity file are read in the fixed
// columns of its format, where a comma ends a field: before, the decimal
// comma of "1,072" read as 0.001 (the reflection was left out as
// unobserved) and the run ended normally; a tab gave " Bad value" with an
// invisible character.  Each is refused at its line and column, in the
// single-phase, multiphase and superspace readers.
TEST_F(OtherSystems, ACommaOrATabInTheColumnsOfAnIntensityFileIsRefusedAtItsLine) {
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::string code, file, from, to, says;
    } rows[] = {
        {"decimal comma", {"pbso4_sx.pcr", "pbso4_sx.int"}, "pbso4_sx", "pbso4_sx.int",
         "   2   0   0       1.072", "   2   0   0       1,072       0.513   1",
         "pbso4_sx.int, line 6: the line holds a decimal comma in column 21 (1,072, write 1.072): a comma ends a "
         "field of the format (3i4,2f12.3,i4,3f8.0)"},
        {"tab", {"pbso4_sx.pcr", "pbso4_sx.int"}, "pbso4_sx", "pbso4_sx.int", "   2   0   0       1.072",
         "\t2   0   0       1.072       0.513   1",
         "pbso4_sx.int, line 6: the line holds a tab in column 1: write blanks, for the values are read in the fixed "
         "columns of the format (3i4,2f12.3,i4,3f8.0)"},
        {"multiphase decimal comma", {"sx_two_phases.pcr", "sx_two_phases.int"}, "sx_two_phases",
         "sx_two_phases.int", "   0   0   2", "   0   0   2     603,039      19.319   1   1",
         "sx_two_phases.int, line 19: the line holds a decimal comma in column 21 (603,039, write 603.039): a comma "
         "ends a field of the format (3i4,2f12.3,2i4)"},
        {"superspace tab", {"fe_modulated_sx.pcr", "fe_modulated_sx.int"}, "fe_modulated_sx",
         "fe_modulated_sx.int", "   1   0   0   0", "   1\t0   0   0     25.6877      0.5564   1",
         "fe_modulated_sx.int, line 11: the line holds a tab in column 5: write blanks, for the values are read in "
         "the fixed columns of the format"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path run = copy(r.code + std::string(r.what).substr(0, 3), r.files);
        end_to_end::replace_line(run / r.file, r.from, r.to);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, run, {r.code});
        EXPECT_EQ(o.status, 1) << console_text(o);
        EXPECT_TRUE(end_to_end::says(o.console, r.says)) << console_text(o);
    }
}

// A comma ends a field of the format and the next field begins after it:
// a data line whose commas separate its values ("2,0,0,1.072,0.513,1") reads
// as the line in columns, and is no decimal comma; a tab or a comma after
// the columns of the format is not read, and is no fault.
TEST_F(OtherSystems, CommasThatSeparateTheValuesOfAnIntensityLineAreReadAsFieldEnds) {
    const struct {
        const char* what;
        const char* line;
    } rows[] = {
        {"every value", "2,0,0,1.072,0.513,1"},
        {"a comma inside the field of a real", "   2   0   0      1.072,0.513,1"},
        {"reals without their points", "2,0,0,1072,513,1"},
        // What stands after the 64 columns of the format is not read: a
        // tab and a note there are no fault of the columns.
        {"a tab and a note after the columns",
         "   2   0   0       1.072       0.513   1                        \t! 1,5 remeasured"},
    };
    const fs::path shipped = copy("shipped", {"pbso4_sx.pcr", "pbso4_sx.int"});
    const krsl_test::program_outcome a = krsl_test::run_program(QUELMARK_EXE, shipped, {"pbso4_sx"});
    ASSERT_EQ(a.status, 0) << console_text(a);
    int k = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path run = copy("separated" + std::to_string(k++), {"pbso4_sx.pcr", "pbso4_sx.int"});
        end_to_end::replace_line(run / "pbso4_sx.int", "   2   0   0       1.072", r.line);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, run, {"pbso4_sx"});
        EXPECT_EQ(o.status, 0) << console_text(o);
        EXPECT_EQ(end_to_end::clockless_lines(run / "pbso4_sx.sum"), end_to_end::clockless_lines(shipped / "pbso4_sx.sum"));
    }
}

// The background between two points is interpolated from the pair of
// points around it: before, two point lines swapped gave another background
// and other refined values (chi-square 1.003 against 0.986) and the run
// ended normally.  The points in order refine, also two at one position (a
// step of the interpolated background); out of order they are refused at
// the line of the point, and two at one position when a spline goes
// through them (Nba -6 or less), which divides by their distance.
TEST_F(OtherSystems, BackgroundPointsOutOfOrderAreRefusedAtTheirLine) {
    const auto with_points = [&](const std::string& folder, const std::vector<std::string>& points) {
        const fs::path run = copy(folder, {"al2o3.pcr", "al2o3.xy"});
        const fs::path pcr = run / "al2o3.pcr";
        const std::string nba = points.size() > 4 ? "  -" + std::to_string(points.size()) : "   4";
        end_to_end::replace_line(pcr, "   0   5   1   0",
                                 "   0   5   1" + nba + "   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0");
        std::string cycle = " 12  0.10";
        std::string text;
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(pcr))) {
            text += l + "\n";
            if (l.rfind(cycle, 0) == 0)
                for (const std::string& p : points) text += p + "\n";
        }
        krsl_test::spit(pcr, text);
        // (the polynomial's lines give way to the points, which take its codes)
        end_to_end::replace_line(pcr, "!   Background coefficients", nullptr);
        end_to_end::replace_line(pcr, "     70.000    -15.0000", nullptr);
        end_to_end::replace_line(pcr, "      21.00       31.00", nullptr);
        return run;
    };
    const struct {
        const char* what;
        std::vector<std::string> points;
    } refined[] = {
        {"ordered", {"   20.0  75.0  21.0", "   50.0  62.0  31.0", "   90.0  58.0  41.0", "  120.0  56.0  0.0"}},
        {"a step at one position",
         {"   20.0  75.0  21.0", "   50.0  62.0  31.0", "   50.0  58.0  41.0", "  120.0  56.0  0.0"}},
        {"spline ordered",
         {"   20.0  75.0  21.0", "   40.0  66.0  31.0", "   60.0  62.0  41.0", "   80.0  58.0  0.0", "  100.0  57.0  0.0",
          "  120.0  56.0  0.0"}},
    };
    int k = 0;
    for (const auto& r : refined) {
        SCOPED_TRACE(r.what);
        const fs::path run = with_points("refined" + std::to_string(k++), r.points);
        const krsl_test::program_outcome good = krsl_test::run_program(QUELMARK_EXE, run, {"al2o3", "al2o3.xy"});
        EXPECT_EQ(good.status, 0) << console_text(good);
        EXPECT_TRUE(end_to_end::says(good.console, "Normal end, final calculations and writing...")) << console_text(good);
    }
    const struct {
        const char* what;
        std::vector<std::string> points;
        const char* says;
    } rows[] = {
        {"swapped", {"   20.0  75.0  21.0", "   90.0  58.0  41.0", "   50.0  62.0  31.0", "  120.0  56.0  0.0"},
         "al2o3.pcr, line 17: background point 3 of pattern 1 lies at 50.0000, not above the point before it at "
         "90.0000: the background points are listed by increasing position"},
        {"spline through one position twice",
         {"   20.0  75.0  21.0", "   40.0  66.0  31.0", "   40.0  62.0  41.0", "   80.0  58.0  0.0", "  100.0  57.0  0.0",
          "  120.0  56.0  0.0"},
         "al2o3.pcr, line 17: background point 3 of pattern 1 lies at 40.0000, not above the point before it at "
         "40.0000: the spline through the points of a refined background (Nba below -5) needs them at distinct "
         "positions"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path run = with_points("refused" + std::to_string(k++), r.points);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, run, {"al2o3", "al2o3.xy"});
        EXPECT_EQ(o.status, 1) << console_text(o);
        EXPECT_TRUE(end_to_end::says(o.console, r.says)) << console_text(o);
    }
}

// A wavelength typed in nanometres or picometres: before, the one stopped
// with " Too many reflections 25000" and the other with "NO REFLECTIONS
// FOUND -> Check your INS parameter", neither naming the wavelength.  Each
// now gives the d-spacings that the range reaches at it.  A time-of-flight
// pattern has no wavelength: its list too long for the dimensions (a cell
// of 200 A for MgO) points at the instrument constants.  A superspace phase
// gives the same cause.
TEST_F(OtherSystems, AWavelengthInAnotherUnitIsNamedWithTheSpacingsItReaches) {
    const struct {
        const char* what;
        std::string lambda;
        const char* says;
    } rows[] = {
        {"nanometres", " 0.154056 0.154056",
         "Phase 1 in pattern 1: the range of the pattern reaches d = 0.0866 A, with more reflections down to it "
         "than the 25000 of MaxREFLX: check the wavelength (in angstroms), the cell (angstroms) and the range of the "
         "pattern, or raise MaxREFLX in quelmark.dim"},
        {"picometres", " 154.0560 154.0560",
         "Pattern 1: no reflection of its phases reaches a point of its range, 2theta 20.000 to 120.000 degrees at "
         "lambda 154.056 A, the d-spacings from 443.59 to 88.944 A: check the wavelength (in angstroms)"},
        // Lambda1 alone in picometres, Lambda2 (Ratio 0) left in angstroms:
        // the reflections of Lambda2 alone reached the range, and the run
        // stopped on a singular matrix (a simulation ended normally).
        {"picometres for Lambda1 alone", " 154.0560 1.540560",
         "Pattern 1: no reflection of its phases reaches a point of its range, 2theta 20.000 to 120.000 degrees at "
         "lambda 154.056 A, the d-spacings from 443.59 to 88.944 A: check the wavelength (in angstroms)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path run = copy(r.what, {"al2o3.pcr", "al2o3.xy"});
        end_to_end::replace_line(run / "al2o3.pcr", " 1.540560 1.540560",
                                 r.lambda + "  0.00000   60.000 20.0000  0.7897  0.0000    0.00    0.0000  0.0000");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, run, {"al2o3", "al2o3.xy"});
        EXPECT_EQ(o.status, 1) << console_text(o);
        EXPECT_TRUE(end_to_end::says(o.console, r.says)) << console_text(o);
    }
    // A list too long for the dimensions in a run of code, with its cell
    // line changed.
    const auto too_long = [&](const std::string& folder, const std::string& code, const std::string& from,
                              const std::string& to, const std::string& says) {
        SCOPED_TRACE(folder);
        const fs::path run = copy(folder, {code + ".pcr", code + ".xy"});
        end_to_end::replace_in(run / (code + ".pcr"), from, to);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, run, {code, code + ".xy"});
        EXPECT_EQ(o.status, 1) << console_text(o);
        EXPECT_TRUE(end_to_end::says(o.console, says)) << console_text(o);
    };
    too_long("time of flight", "mgo_tof", "   4.210000   4.210000   4.210000",
             " 200.000000 200.000000 200.000000",
             "Phase 1 in pattern 1: the range of the pattern reaches d = 0.5643 A, with more reflections down to it "
             "than the 25000 of MaxREFLX: check the instrument constants, the cell (angstroms) and the range of the "
             "pattern, or raise MaxREFLX in quelmark.dim");
    // A superspace phase said " Too many reflections" alone (fe_modulated
    // with a = 5000 A, a typing error for 5.000): the same cause now.
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    too_long("superspace", "fe_modulated", "   4.000000   4.500000   5.000000", "   5000.000   4.500000   5.000000",
             "Phase 1 in pattern 1: the range of the pattern reaches d = 1.2459 A, with more reflections down to it "
             "than the 25000 of MaxREFLX: check the wavelength (in angstroms), the cell (angstroms) and the range of "
             "the pattern, or raise MaxREFLX in quelmark.dim");
}

// A line of 100,000 letters (a file joined to the control file, a paste
// gone wrong) where the codes of an atom are due: the hint that the line
// begins with a word quoted the word's first 512 characters, whose wrapped
// lines pushed the file, the line and the length of the line out of the
// five lines of the message, which began with letters.  The hint now cuts
// the word, and the message names all three.
TEST_F(OtherSystems, AVeryLongLineIsNamedWithItsFileAndLine) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const fs::path run = copy("long", {"pbso4_sx.pcr", "pbso4_sx.int"});
    std::string text;
    int n = 0;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(run / "pbso4_sx.pcr"))) {
        if (++n == 24) text += std::string(100000, 'x') + "\n";
        text += l + "\n";
    }
    krsl_test::spit(run / "pbso4_sx.pcr", text);
    const auto o = krsl_test::run_program(QUELMARK_EXE, run, {"pbso4_sx"}, "", {"QUELMARK_THREADS=1"});
    const std::string console = console_text(o);
    EXPECT_EQ(o.status, 1) << console;
    for (const char* says : {"File: pbso4_sx.pcr (the line holds 100000 characters, at most 512 are read)",
                             "pbso4_sx.pcr, line 24: error in the codes of X Y Z Biso Occ of atom 1 of phase 1",
                             "the line begins with xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..., a word, as an atom line does:"})
        EXPECT_TRUE(end_to_end::says(o.console, says)) << says << "\n" << console;
    EXPECT_EQ(krsl_test::slurp(run / "pbso4_sx.pcr"), text);
}

// The pattern-to-plot line at the end of the file, the one record that a
// run can do without, was skipped unread and unsaid when longer than a line
// (al2o3.pcr with 600 more digits on its last line): the run ended with
// status 0, plotting another range than the line's.  It is still not read,
// and the console and the listing now say so at its line.
TEST_F(OtherSystems, APatternToPlotLineLongerThanALineIsSaidAtItsLine) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const fs::path run = copy("plot", {"al2o3.pcr", "al2o3.xy"});
    end_to_end::replace_in(run / "al2o3.pcr", "     20.000      120.000       1",
                           "     20.000      120.000       1 " + std::string(600, '1'));
    const auto o = krsl_test::run_program(QUELMARK_EXE, run, {"al2o3", "al2o3.xy"}, "", {"QUELMARK_THREADS=1"});
    const std::string console = console_text(o);
    EXPECT_EQ(o.status, 0) << console;
    const std::string says = "al2o3.pcr, line 52: WARNING: the pattern-to-plot line is longer than 512 characters and "
                             "is not read: the range of the pattern is plotted";
    EXPECT_TRUE(end_to_end::says(o.console, says)) << console;
    EXPECT_TRUE(end_to_end::says(krsl_test::lines_of(krsl_test::slurp(run / "al2o3.out")), says));
}

} // namespace
