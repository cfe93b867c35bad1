// The mistakes a new user makes in a first job, each run by the program on a
// shipped example with the one change: each is said on the console naming the
// file and the line (or what to do), and a run that cannot be right ends with
// a failure status, while a mistake the program takes whole and says so still
// ends normally.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class FirstHourMistakes : public krsl_test::folder_test {
protected:
    static std::string console(const krsl_test::program_outcome& o) {
        std::string s;
        for (const std::string& l : o.console) s += l + "\n";
        return s;
    }
};

struct mistake {
    const char* name;
    std::vector<std::string> files; // the example's files
    std::vector<std::string> args;  // the command line
    const char* file;               // the file changed
    const char* from;               // its line (the first that begins so)
    const char* to;                 // the line put instead (nullptr: removed)
    const char* says;               // what the console says
    int status;                     // the exit status
};

TEST_F(FirstHourMistakes, EachIsSaidWhereItIsAndAWrongRunDoesNotEndNormally) {
    const std::vector<std::string> al2o3 = {"al2o3.pcr", "al2o3.xy"};
    const std::vector<std::string> sx = {"pbso4_sx.pcr", "pbso4_sx.int"};
    const mistake rows[] = {
        {"a wavelength of 0", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", " 1.540560 1.540560",
         " 0.000000 0.000000  0.00000   60.000 20.0000  0.7897  0.0000    0.00    0.0000  0.0000",
         "al2o3.pcr, line 11: the instrument line of pattern 1 gives Lambda1 = 0.0000; the wavelength (angstroms) "
         "must be above 0",
         1},
        {"time of flight asked on a 2theta file", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", "   0   5   1   0",
         "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   1   0   0   0",
         "Uni = 1 (time of flight) asks for the instrument line Bkpos Wdt Iabscor, not Lambda1 Lambda2 ...", 1},
        {"Nat one too small", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", "   2   0   0 0.0",
         "   1   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0   5   0",
         "the line begins with a word, as an atom line does: count the atoms of phase 1 (Nat = 1 on its control "
         "line)",
         1},
        {"an atom line removed, its codes kept", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", "O      O      0.31000",
         nullptr,
         "al2o3.pcr, line 36: the atom line of atom 2 of phase 1 begins with the number 71.00, not with the label of "
         "an atom: count the atoms of phase 1 (Nat = 2 on its control line)",
         1},
        {"Nat one too large", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", "   2   0   0 0.0",
         "   3   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0   5   0",
         "al2o3.pcr, line 40: error in the atom line of atom 3 of phase 1 the line begins with a number, not with the "
         "label of an atom: count the atoms of phase 1 (Nat = 3 on its control line)",
         1},
        {"codes of an atom missing", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", "                  0.00     0.00    51.00",
         nullptr,
         "al2o3.pcr, line 35: error in the codes of X Y Z Biso Occ of atom 1 of phase 1 the line begins with O, a "
         "word, as an atom line does: the line of the codes of X Y Z Biso Occ of atom Al is missing above it",
         1},
        // The last atom's codes line missing: the scale line of the profile
        // block (seven numbers) is no codes line.
        {"codes of the last atom missing", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr",
         "                 71.00     0.00     0.00", nullptr,
         "al2o3.pcr, line 39: the line read as the codes of X Y Z Biso Occ of atom 2 of phase 1 holds 7 numbers, not "
         "5: either it is not a codes line, and the codes line of atom O is missing above it, or it is that codes "
         "line with 2 codes too many (one code for each value)",
         1},
        // A code typed too many on the codes line of an atom: the message
        // said only that the codes line was missing above it.
        {"a code too many on an atom's codes line", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr",
         "                  0.00     0.00    51.00", "                  0.00     0.00    51.00    61.00      0.00  0.00",
         "al2o3.pcr, line 35: the line read as the codes of X Y Z Biso Occ of atom 1 of phase 1 holds 6 numbers, not "
         "5: either it is not a codes line, and the codes line of atom Al is missing above it, or it is that codes "
         "line with 1 code too many (one code for each value)",
         1},
        // A code typed too many on the codes line of the cell or of the
        // background coefficients was passed over without a word; the run
        // goes on as before, and says which numbers it does not read.  (A
        // codes line that holds the columns its values line holds too, as the
        // asymmetry line of eight columns in stored files, is not warned.)
        {"a code too many on the cell's codes line", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr",
         "  111.00000  111.00000  121.00000", "  111.00000  111.00000  121.00000    0.00000    0.00000  111.00000  0.00",
         "al2o3.pcr, line 47: WARNING: the line read as the cell line (codes) of phase 1 in pattern 1 holds 7 "
         "numbers, not 6 (one code for each value): the last number is not read",
         0},
        {"codes too many on the background's codes line", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr",
         "      21.00       31.00       41.00",
         "      21.00       31.00       41.00        0.00        0.00        0.00    0.00  0.00",
         "al2o3.pcr, line 23: WARNING: the line read as the background coefficients 1 to 6 of pattern 1 (codes) "
         "holds 8 numbers, not 6 (one code for each value): the last 2 numbers are not read",
         0},
        {"asymmetry codes in eight columns under six values", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr",
         "     0.00     0.00     0.00     0.00     0.00     0.00",
         "     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00",
         "al2o3.pcr, line 50: WARNING: the line read as the asymmetry line (codes) of phase 1 in pattern 1 holds 8 "
         "numbers, not 6 (one code for each value): the last 2 numbers are not read",
         0},
        // The Pearson VII taken with the Shape1 of the pseudo-Voigt: the stop
        // said only " Pearson VII M-value unacceptable!".
        {"a Pearson VII with the eta of a pseudo-Voigt", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr",
         "   2   0   0 0.0", "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0   6   0",
         "Pearson VII M-value unacceptable! The exponent m = Shape1 + 100 X / 2theta + 10000 Y / 2theta^2 of phase 1 "
         "in pattern 1 is below 0.6 at a reflection (Shape1 = 0.4000 on line 40 of al2o3.pcr, X = 0.0000, Y = 0.0000): "
         "the Shape1 of the Pearson VII (Npr 6) is its exponent m, at least 0.6, not the eta of a pseudo-Voigt",
         1},
        {"a VARY line with Aut 0", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", " 1.540560 1.540560",
         " 1.540560 1.540560  0.00000   60.000 20.0000  0.7897  0.0000    0.00    0.0000  0.0000\nVARY sycos",
         "al2o3.pcr, line 12: WARNING: a VARY line acts only with automatic codes (Aut = 1 on the job line); with "
         "Aut = 0 it changes nothing",
         0},
        {"a vary line in lower case", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", " 1.540560 1.540560",
         " 1.540560 1.540560  0.00000   60.000 20.0000  0.7897  0.0000    0.00    0.0000  0.0000\nvary sycos",
         "al2o3.pcr, line 12: WARNING: the line holds VARY in another case, which makes no VARY line (written VARY in "
         "capitals): it is read as the next record",
         1},
        // The word ends at the first character that is no letter: a VARY
        // line may give its keywords after a comma.
        {"a vary line in lower case with a comma", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", " 1.540560 1.540560",
         " 1.540560 1.540560  0.00000   60.000 20.0000  0.7897  0.0000    0.00    0.0000  0.0000\nvary,sycos",
         "al2o3.pcr, line 12: WARNING: the line holds VARY in another case, which makes no VARY line (written VARY in "
         "capitals): it is read as the next record",
         1},
        {"a phase instruction with Aut 0", al2o3, {"al2o3", "al2o3.xy"}, "al2o3.pcr", "Al2O3 corundum",
         "Al2O3 corundum VARY xyz",
         "instructions act only with automatic codes (Aut = 1 on the job line); with Aut = 0 they are ignored", 0},
        {"an intensity file without its format line", sx, {"pbso4_sx"}, "pbso4_sx.int", "(3i4", nullptr,
         "pbso4_sx.int, line 2: Error reading the format item in the integrated intensity file", 1},
    };
    for (const mistake& m : rows) {
        SCOPED_TRACE(m.name);
        const std::filesystem::path run = dir / std::string(m.name).substr(0, 12);
        std::filesystem::remove_all(run);
        std::filesystem::create_directories(run);
        for (const std::string& f : m.files)
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, run / f);
        const std::string to = m.to ? m.to : "";
        end_to_end::replace_line(run / m.file, m.from, m.to ? &to : nullptr);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, run, m.args);
        EXPECT_EQ(o.status, m.status) << console(o);
        EXPECT_TRUE(end_to_end::says(o.console, m.says)) << console(o);
    }
}

// The codes line of the asymmetry written in eight columns under a values
// line of eight, as stored files give it (sic_zn.pcr): the columns beyond the
// six codes read are those of its values, and no code typed too many.
TEST_F(FirstHourMistakes, CodesInTheColumnsOfTheirValuesLineAreNotWarned) {
    for (const char* f : {"sic_zn.pcr", "sic_zn.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sic_zn", "sic_zn.xy"});
    EXPECT_EQ(o.status, 0) << console(o);
    for (const std::string& line : o.console) EXPECT_EQ(line.find("(codes)"), std::string::npos) << line;
    // (the example gives its asymmetry lines eight columns)
    EXPECT_NE(krsl_test::slurp(dir / "sic_zn.pcr").find("     0.00     0.00     0.00     0.00     0.00     0.00     0.00     0.00"),
              std::string::npos);
}

// The Pearson VII stop of a run on several threads: every member of the
// point loop that met a reflection of m below 0.6 wrote the line of the
// listing, three copies on four threads where one thread writes one.
TEST_F(FirstHourMistakes, ThePearsonStopListsItsLineOnceOnAnyNumberOfThreads) {
    for (const char* f : {"al2o3.pcr", "al2o3.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const std::string pearson = "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0   6   0";
    end_to_end::replace_line(dir / "al2o3.pcr", "   2   0   0 0.0", &pearson);
    for (const char* threads : {"1", "4", "7"}) {
        SCOPED_TRACE(threads);
        const krsl_test::program_outcome o = krsl_test::run_program(
            QUELMARK_EXE, dir, {"al2o3", "al2o3.xy", std::string("-threads=") + threads});
        EXPECT_EQ(o.status, 1) << console(o);
        const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.out"));
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             " => Unacceptable M value in calculating Pearson VII Function  0.40"),
                  1);
    }
}

// The same stop where m = Shape1 + 100 X / 2theta + 10000 Y / 2theta^2
// changes from one reflection to the next: the line gave the m of
// whichever reflection a member of the point loop came to first, 0.58 on
// one thread and at times 0.48 to 0.56 on seven.  It gives the first
// reflection's on any number of threads, run after run: where m is below
// 0.6 from 2theta = 50 on (Shape1 0.2, X 0.2), and where it is below 0.6
// from 65 to 95 only (Shape1 2.2195, X -2.591, Y 1) with the points of
// al2o3.xy from 50 to 110 left out, whose peaks the points at the edges
// of the gap take.
TEST_F(FirstHourMistakes, ThePearsonStopListsTheFirstReflectionsExponentOnAnyNumberOfThreads) {
    struct pearson_case {
        const char* name;
        const char* shape;  // the line of Scale and Shape1
        const char* widths; // the line of U V W X Y
        float gap_lo, gap_hi; // the points left out (none where equal)
    };
    const pearson_case cases[] = {
        {"m falling along the pattern", "  0.0055000    0.20000   0.00000   0.00000   0.00000   0.00000       0",
         "   0.010000  -0.005000   0.015000   0.200000   0.000000   0.000000   0.000000    0", 0.0f, 0.0f},
        {"m below 0.6 inside a gap of the points",
         "  0.0055000    2.21950   0.00000   0.00000   0.00000   0.00000       0",
         "   0.010000  -0.005000   0.015000  -2.591000   1.000000   0.000000   0.000000    0", 50.0f, 110.0f},
    };
    const std::string pearson = "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0   6   0";
    for (const pearson_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.pcr", dir / "al2o3.pcr",
                                   std::filesystem::copy_options::overwrite_existing);
        std::string data;
        for (const std::string& l :
             krsl_test::lines_of(krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.xy"))) {
            float x = 0.0f, y = 0.0f;
            char rest = 0;
            if (std::sscanf(l.c_str(), "%f %f %c", &x, &y, &rest) == 2 && x > c.gap_lo && x < c.gap_hi) continue;
            data += l + "\n";
        }
        krsl_test::spit(dir / "al2o3.xy", data);
        end_to_end::replace_line(dir / "al2o3.pcr", "   2   0   0 0.0", &pearson);
        end_to_end::replace_line(dir / "al2o3.pcr", "  0.0055000    0.40000", std::string(c.shape));
        end_to_end::replace_line(dir / "al2o3.pcr", "   0.010000  -0.005000", std::string(c.widths));
        for (const char* threads : {"1", "4", "7", "7", "7", "7", "7"}) {
            SCOPED_TRACE(threads);
            const krsl_test::program_outcome o = krsl_test::run_program(
                QUELMARK_EXE, dir, {"al2o3", "al2o3.xy", std::string("-threads=") + threads});
            EXPECT_EQ(o.status, 1) << console(o);
            const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.out"));
            std::vector<std::string> said;
            for (const std::string& l : lines)
                if (l.find("Unacceptable M value") != std::string::npos) said.push_back(l);
            EXPECT_EQ(said,
                      std::vector<std::string>{" => Unacceptable M value in calculating Pearson VII Function  0.58"});
        }
    }
}

// The same stop where the reflection met first is not the first of the
// list: in sic_zn.pcr with both phases Pearson VII (Shape1 0.35 and 0.45)
// and phase 1's peaks broad (W 2), the window of a phase-1 reflection
// reaches lower points than the first reflection of phase 2, listed before
// it; a run on one thread met the first at the points and named phase 1
// with 0.35.  And where Shape1 is refined from 5 and the first cycle's
// shift takes it to -5.37 (X 0.2 makes m fall along the pattern), the
// stop comes from the Bragg R-factors of that cycle, whose members met the
// reflections in any order: -5.20 on seven threads, -4.59 (the first
// reflection's) on one.  Both are those of one thread on any number.
TEST_F(FirstHourMistakes, ThePearsonStopNamesTheReflectionOneThreadMeetsFirst) {
    struct edit {
        const char* from; // the beginning of the line
        const char* to;
    };
    struct pearson_case {
        const char* name;
        const char* code;
        std::vector<edit> edits;
        const char* listed; // the line of the listing
        const char* phase;  // what the stop says of the phase
    };
    const std::vector<pearson_case> cases = {
        {"a broad peak listed later",
         "sic_zn",
         {{"   1   0   0 0.0", "   1   0   0 0.0 0.0 1.0   0   0   0   0   0       130.760   0   6   0"},
          {"   2   0   0 0.0", "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       160.385   0   6   0"},
          {"   0.010000  -0.005000   0.006000",
           "   0.010000  -0.005000   2.000000   0.000000   0.000000   0.000000   0.000000    0"}},
         " => Unacceptable M value in calculating Pearson VII Function  0.35",
         "of phase 1 in pattern 1"},
        {"a shift below 0.6 met by the R-factors",
         "al2o3",
         {{"   2   0   0 0.0", "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0   6   0"},
          {"  0.0055000    0.40000", "  0.0055000    5.00000   0.00000   0.00000   0.00000   0.00000       0"},
          {"     91.00000     0.000", "     91.00000   131.000     0.000     0.000     0.000     0.000"},
          {"   12    !Number", "   13    !Number of refined parameters"},
          {"   0.010000  -0.005000",
           "   0.010000  -0.005000   0.015000   0.200000   0.000000   0.000000   0.000000    0"}},
         " => Unacceptable M value in calculating Pearson VII Function -4.59",
         "of phase 1 in pattern 1"},
    };
    for (const pearson_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pcr = std::string(c.code) + ".pcr", data = std::string(c.code) + ".xy";
        for (const std::string& f : {pcr, data})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f,
                                       std::filesystem::copy_options::overwrite_existing);
        for (const edit& e : c.edits) end_to_end::replace_line(dir / pcr, e.from, std::string(e.to));
        for (const char* threads : {"1", "4", "7", "7", "7"}) {
            SCOPED_TRACE(threads);
            const krsl_test::program_outcome o =
                krsl_test::run_program(QUELMARK_EXE, dir, {c.code, data, std::string("-threads=") + threads});
            EXPECT_EQ(o.status, 1) << console(o);
            EXPECT_NE(console(o).find(std::string("Pearson VII M-value unacceptable! The exponent m = Shape1 + 100 X "
                                                  "/ 2theta + 10000 Y / 2theta^2 ") +
                                      c.phase),
                      std::string::npos)
                << console(o);
            std::vector<std::string> said;
            for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(dir / (std::string(c.code) + ".out"))))
                if (l.find("Unacceptable M value") != std::string::npos) said.push_back(l);
            EXPECT_EQ(said, std::vector<std::string>{c.listed});
        }
    }
}

// The record after the instrument line with the word vary (or fix) in its
// comment is no instruction in another case: the run reads it and says
// nothing of it.  Only the first word of the line makes the warning.
TEST_F(FirstHourMistakes, AnInstructionWordInACommentOfTheNextRecordGivesNoWarning) {
    for (const char* f : {"al2o3.pcr", "al2o3.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const std::string cycles =
        " 12  0.10  1.00  1.00  1.00  1.00     20.0000   0.020000   120.0000   0.000   0.000   ! vary Eps, fix Sent0";
    end_to_end::replace_line(dir / "al2o3.pcr", " 12  0.10", &cycles);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    EXPECT_EQ(o.status, 0) << console(o);
    EXPECT_FALSE(end_to_end::says(o.console, "in another case")) << console(o);
}

// The X, Y file without its heading is read whole: every point of the file.
TEST_F(FirstHourMistakes, AnXYFileWithoutItsHeadingKeepsEveryPoint) {
    for (const char* f : {"al2o3.pcr", "al2o3.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    for (const char* heading : {"XYDATA", "Powder pattern", "Simulated by", "Polynomial", "INTER", "! no sigma"})
        end_to_end::replace_line(dir / "al2o3.xy", heading, nullptr);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0) << console(o);
    EXPECT_TRUE(end_to_end::says(o.console, "al2o3.xy, line 1: WARNING: the file has no heading: its first six lines "
                                            "read as points X, Y and are taken as data"))
        << console(o);
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.out"));
    EXPECT_TRUE(end_to_end::says(out, "No. of points: 5001"));
}

// A code whose parameter number passes the capacity of the run (MaxPARAM,
// 500 here) is refused when the codes are split, after the reading: the
// refusal names the control file and the line the code was written on, on
// a shift, background, atom and profile codes line.  (The count of refined
// parameters is raised to 600, or the reader refuses the code's number
// beyond the count first.)  A code that an EQUAL line copies to a value
// whose own line comes first is named at the line it was written on, not
// at the line of the value it was copied to, with the code written there
// (its multiplier, not that of the tied value).  A code that the run numbers
// anew (a PEQU list with automatic numbering) is no code of its value's
// line, which holds another: the refusal names no line.
TEST_F(FirstHourMistakes, ACodeBeyondTheCapacityIsNamedAtItsLine) {
    struct row {
        const char* from; // the codes line (the first that begins so)
        const char* to;
        const char* says;
        const char* link = nullptr; // a COMMANDS line of the phase
        const char* not_says = nullptr;
        bool automatic = false; // Aut = 1 on the job line
    };
    const row rows[] = {
        {"  0.00000   11.0", "  0.00000 5011.0  0.00000    0.0  0.00000    0.0 1.540560    0.00   0",
         "al2o3.pcr, line 20: the code 5011.00"},
        {"      21.00       31.00", "      21.00     5031.00       41.00        0.00        0.00        0.00",
         "al2o3.pcr, line 23: the code 5031.00"},
        {"                  0.00     0.00    51.00", "                  0.00     0.00  5051.00    61.00      0.00",
         "al2o3.pcr, line 35: the code 5051.00"},
        {"      0.000      0.000    101.000", "      0.000      0.000   5101.000      0.000      0.000      0.000      0.000",
         "al2o3.pcr, line 44: the code 5101.00"},
        // O's x (line 40 with the three lines of COMMANDS) tied to Al's z (line 38)
        {"                 71.00     0.00     0.00    81.00", "               5071.00     0.00     0.00    81.00      0.00",
         "al2o3.pcr, line 40: the code 5071.00", "EQUAL X_O_ph1 Z_Al_ph1 1.0"},
        // Al's z takes 5072, parameter 507 with the multiplier 2: line 40 holds 5071
        {"                 71.00     0.00     0.00    81.00", "               5071.00     0.00     0.00    81.00      0.00",
         "al2o3.pcr, line 40: the code 5071.00", "EQUAL X_O_ph1 Z_Al_ph1 2.0", "the code 5072.00"},
        // the scale takes parameter 500, U the new 501: its line (47) holds 0.000
        {"     91.00000     0.000", "   5001.00000     0.000     0.000     0.000     0.000     0.000",
         "Error in a code:      5011.00", "PEQU_pat uu", "the code 5011.00", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.says);
        for (const char* f : {"al2o3.pcr", "al2o3.xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f,
                                       std::filesystem::copy_options::overwrite_existing);
        end_to_end::replace_line(dir / "al2o3.pcr", "   12    !Number of refined parameters",
                                 "  600    !Number of refined parameters");
        end_to_end::replace_line(dir / "al2o3.pcr", r.from, r.to);
        if (r.automatic)
            end_to_end::replace_line(dir / "al2o3.pcr", "   0   5   1   0   0   0   0   0   1",
                                     "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   1");
        if (r.link)
            end_to_end::replace_line(dir / "al2o3.pcr", "!Nat Dis Ang",
                                     std::string("COMMANDS\n") + r.link + "\nEND COMMANDS\n" +
                                         "!Nat Dis Ang Pr1 Pr2 Pr3 Jbt Irf Isy Str Furth       ATZ    Nvk Npr More");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
        EXPECT_EQ(o.status, 1) << console(o);
        EXPECT_TRUE(end_to_end::says(o.console, "a refinement code does not fit the capacity of the run")) << console(o);
        EXPECT_TRUE(end_to_end::says(o.console, r.says)) << console(o);
        if (r.not_says) EXPECT_FALSE(end_to_end::says(o.console, r.not_says)) << console(o);
    }
}

// A refinement against integrated intensities or flipping ratios with fewer
// observations than refined parameters is refused before its cycles, with
// the counts: before, it "converged" at its first cycle with a negative
// chi-square and standard deviations of 1, and ended normally.  As many
// observations as parameters run.
TEST_F(FirstHourMistakes, FewerObservationsThanRefinedParametersAreRefused) {
    struct row {
        const char* code;
        int lines; // the lines of the data file kept (those of its heading among them)
        const char* says; // nullptr: the run goes on
    };
    const row rows[] = {
        {"pbso4_sx", 5, "pbso4_sx.pcr: 17 refined parameters for 2 observations (above their sigma thresholds)"},
        {"ni_flip", 4, "ni_flip.pcr: 2 refined parameters for 1 observation (above their sigma thresholds)"},
        // A Laue data set (two lines of heading) counts its measurements.
        {"pbso4_laue", 5, "pbso4_laue.pcr: 4 refined parameters for 3 observations (above their sigma thresholds)"},
        {"pbso4_laue", 6, nullptr},
        {"pbso4_sx", 20, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.code) + ", " + std::to_string(r.lines) + " lines");
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
        const std::filesystem::path examples(QUELMARK_EXAMPLES);
        std::filesystem::copy_file(examples / (std::string(r.code) + ".pcr"), dir / (std::string(r.code) + ".pcr"));
        std::string kept;
        const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(examples / (std::string(r.code) + ".int")));
        for (int k = 0; k < r.lines && k < static_cast<int>(lines.size()); ++k) kept += lines[static_cast<std::size_t>(k)] + "\n";
        krsl_test::spit(dir / (std::string(r.code) + ".int"), kept);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {r.code});
        if (r.says) {
            EXPECT_EQ(o.status, 1) << console(o);
            EXPECT_TRUE(end_to_end::says(o.console, r.says)) << console(o);
            EXPECT_FALSE(end_to_end::says(o.console, "Convergence reached")) << console(o);
        } else {
            EXPECT_EQ(o.status, 0) << console(o);
            EXPECT_FALSE(end_to_end::says(o.console, "fewer observations than parameters")) << console(o);
        }
    }
}

// Structure factors read as F are counted at their reading by F >= n sigma(F)
// and then, turned into F^2 and 2 F sigma(F), excluded when F^2 < n 2 F
// sigma(F): the observations the cycles fit are those left.  With sigma(F)
// = F/4 and n = 3 every reflection counted at its reading is excluded, and
// the run, let through on the count of the reading, fitted nothing; with
// sigma(F) = F/10 they stay and the run goes on.
TEST_F(FirstHourMistakes, StructureFactorsExcludedAfterTheirReadingAreNotCountedAsObservations) {
    const std::filesystem::path examples(QUELMARK_EXAMPLES);
    std::string pcr;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(examples / "pbso4_sx.pcr"))) {
        // More = 1 on the phase line, and the second control line after it
        // with Rmub = 3.
        if (l.rfind("   5   0   0 0.0 0.0 0.0   0   4", 0) == 0) {
            pcr += l.substr(0, l.size() - 1) + "1\n";
            pcr += "   0   0   0   0   0   0  0.0000  0.0000  3.0000  0.0000   0      0       0       0\n";
            continue;
        }
        pcr += l + "\n";
    }
    ASSERT_NE(pcr.find("3.0000  0.0000"), std::string::npos);
    struct row {
        float ratio; // F over sigma(F)
        const char* says; // nullptr: the run goes on
    };
    for (const row r : {row{4.0f, "pbso4_sx.pcr: 17 refined parameters for 0 observations (above their sigma thresholds)"},
                        row{10.0f, nullptr}}) {
        SCOPED_TRACE(r.ratio);
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
        krsl_test::spit(dir / "pbso4_sx.pcr", pcr);
        const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(examples / "pbso4_sx.int"));
        ASSERT_GT(lines.size(), 43u);
        std::string data = lines[0] + "\n" + lines[1] + "\n" + "  0.8400   1   0   0.0  0.0   0   0   0\n";
        for (std::size_t k = 3; k < 43; ++k) { // 40 reflections, a few of them negative
            int h = 0, kk = 0, l = 0, code = 0;
            float f2 = 0.0f, sigma = 0.0f;
            ASSERT_EQ(std::sscanf(lines[k].c_str(), "%d %d %d %f %f %d", &h, &kk, &l, &f2, &sigma, &code), 6) << lines[k];
            const float f = std::copysign(std::sqrt(std::fabs(f2)), f2);
            data += krsl_text_records::format("(3i4,2f12.3,i4)", h, kk, l, f, std::fabs(f) / r.ratio, code) + "\n";
        }
        krsl_test::spit(dir / "pbso4_sx.int", data);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"pbso4_sx"});
        if (r.says) {
            EXPECT_EQ(o.status, 1) << console(o);
            EXPECT_TRUE(end_to_end::says(o.console, r.says)) << console(o);
        } else {
            EXPECT_EQ(o.status, 0) << console(o);
            EXPECT_FALSE(end_to_end::says(o.console, "fewer observations than parameters")) << console(o);
        }
    }
}

// A missing intensity file is named as the file the job needs.
TEST_F(FirstHourMistakes, AMissingIntensityFileIsNamedAsTheFileTheJobNeeds) {
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "pbso4_sx.pcr", dir / "pbso4_sx.pcr");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"pbso4_sx"});
    EXPECT_EQ(o.status, 1) << console(o);
    EXPECT_TRUE(end_to_end::says(o.console, "Error opening the intensity file pbso4_sx.int (the data name and .int; "
                                            "also tried pbso4_sx, hkl1.hkl, pbso4_sx1.int)"))
        << console(o);
    for (const std::string& l : o.console) EXPECT_EQ(l.find("Unit:"), std::string::npos) << l;
}

} // namespace
