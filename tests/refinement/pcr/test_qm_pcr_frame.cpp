// The reading frame of the control-file readers (line count, raw lines,
// giving a line back on the input and on the echo), the echo listing of a
// whole file against its fixture, and what follows the phase section: the
// refinement codes and the "Pattern to plot" record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;
namespace ktr = krsl_text_records;

class PcrFrame : public pcr_test {
protected:
    // The file on unit 1 and the echo on, as the reader has them while it reads.
    void open_with_echo(const std::string& text) {
        write("xx.pcr", text);
        ASSERT_EQ(ktr::open_unit(1, "xx.pcr", "old", "rewind", "formatted", "read"), 0);
        ASSERT_EQ(ktr::open_unit(rp::echo_unit, rp::echo_file, "replace", "rewind", "formatted", "readwrite"), 0);
        qi::lpcr = rp::echo_unit;
        su::init_findfmt(0);
        su::ierr_fmt = 0;
    }
    std::vector<std::string> close_echo() {
        ktr::close_unit(rp::echo_unit);
        ktr::close_unit(1);
        qi::lpcr = 0;
        return file_lines(std::string(rp::echo_file));
    }
};

TEST_F(PcrFrame, LinesAreCountedAsConsumedAndGivenBackOnTheInputAndTheEcho) {
    open_with_echo("first line\n\t  second\t line\n! a comment\n\n  3  4.5  abc\nlast\n");
    std::string line;
    ASSERT_EQ(rp::next_raw_line(line), 0);
    EXPECT_EQ(line, "first line");
    EXPECT_EQ(rp::current_line(), 1);
    ASSERT_EQ(rp::next_raw_line(line), 0);
    EXPECT_EQ(line, "second  line"); // TABs are blanks, the line left-adjusted
    rp::give_back();
    EXPECT_EQ(rp::current_line(), 1);
    ASSERT_EQ(rp::next_raw_line(line, rp::raw_text::as_read), 0);
    EXPECT_EQ(line, "\t  second\t line");
    EXPECT_EQ(rp::current_line(), 2);

    // A data line after a comment and a blank line: the line reader counts both.
    int i = 0;
    float x = 0.0f;
    std::string word(3, ' ');
    ASSERT_TRUE(rp::read_record("test record", "if3", i, x, word)) << position();
    EXPECT_EQ(rp::current_line(), 5);
    EXPECT_EQ(i, 3);
    EXPECT_FLOAT_EQ(x, 4.5f);
    EXPECT_EQ(word, "abc");
    EXPECT_EQ(rp::aline.trimmed(), "3  4.5  abc");
    EXPECT_EQ(rp::fmtfields.trimmed(), "if3");
    rp::give_back();
    EXPECT_EQ(rp::current_line(), 4);
    ASSERT_TRUE(rp::read_record("test record", "i", i));
    EXPECT_EQ(rp::current_line(), 5);

    ASSERT_EQ(rp::next_raw_line(line), 0);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(rp::next_raw_line(line), ktr::iostat_end);
    EXPECT_EQ(rp::current_line(), 6);
    EXPECT_FALSE(rp::required_raw_line(line, "name line"));
    EXPECT_EQ(su::ierr_fmt, -1);
    EXPECT_EQ(position(), " => xx.pcr: the file ends after line 6, before the name line");

    // Every line once, in file order: the lines given back are read again.
    EXPECT_EQ(close_echo(),
              (std::vector<std::string>{"first line", "\t  second\t line", "! a comment", "", "3  4.5  abc", "last"}));
}

TEST_F(PcrFrame, FreeFormatReadsKeepTheirVariablesWhenTheyFail) {
    int n = 5;
    float x = 2.5f;
    EXPECT_FALSE(rp::read_free_values("7", n, x));
    EXPECT_EQ(n, 5);
    EXPECT_FLOAT_EQ(x, 2.5f);
    EXPECT_FALSE(rp::read_free_values("7 abc", n, x));
    EXPECT_EQ(n, 5);
    EXPECT_TRUE(rp::read_free_values(" 7, 1.5e1 more", n, x));
    EXPECT_EQ(n, 7);
    EXPECT_FLOAT_EQ(x, 15.0f);
}

TEST_F(PcrFrame, EchoListingOfAWholeFile) {
    const std::string fixtures = std::string(KRSL_FIXTURE_DIR) + "/qm_pcr/";
    ASSERT_TRUE(read(krsl_test::slurp(fixtures + "echo_listing.pcr"))) << position();
    EXPECT_EQ(qp::n_patt, 2);
    EXPECT_TRUE(rp::vary_comm(1));
    EXPECT_EQ(qp::n_pat_plot, 2);
    EXPECT_EQ(krsl_test::slurp(dir / "debug_PCR.lst"), krsl_test::slurp(fixtures + "echo_listing.lst"));
}

TEST_F(PcrFrame, EchoListingEndsWhereTheReadingFails) {
    single_file f;
    f.head = "COMM print_pcr\n";
    f.cycle = "   1 0.1 1 1 1 1   10 0.02 x 0 0";
    EXPECT_FALSE(read(f.text()));
    const std::vector<std::string> echo = file_lines("debug_PCR.lst");
    ASSERT_FALSE(echo.empty());
    EXPECT_EQ(echo.back(), "1 0.1 1 1 1 1   10 0.02 x 0 0");
    EXPECT_EQ(static_cast<int>(echo.size()), 7);
}

// After the phase section: the codes, then the pattern to plot and its range.
class PcrEnd : public pcr_test {
protected:
    std::string multi3(const std::string& end) const {
        std::string s = "COMM t\nNPATT 3 1 1 1\nW_PAT 1 1 1\n   1   0   0   0   0   0   0\n";
        for (int p = 1; p <= 3; ++p) s += "   2   5   0   0   0   0   0   0   0   0   0   0   0   0\n";
        s += "   0   1   0   0   0   0\n";
        for (int p = 1; p <= 3; ++p) s += "   0   0   1   0   0   0   1   0   0   0   0\n";
        for (int p = 1; p <= 3; ++p) s += " 1.5406 1.5406 0 40 8 0.8 0 0 0 0\n";
        s += "   1 0.1 1 1 1 1\n  10 0.02 100 0 0\n  11 0.02 110 0 0\n  12 0.02 120 0 0\n";
        return s + phase_section + end;
    }
};

// The warning of a pattern-to-plot line that does not read.
std::string unread(const std::string& file, int line) {
    return " => " + file + ", line " + std::to_string(line) +
           ": WARNING: the pattern-to-plot line does not read as its start, its end and the number of the pattern: "
           "the whole range of pattern 1 is plotted";
}

TEST_F(PcrEnd, PatternToPlotAndItsRange) {
    const std::string mark = "! atoms and profiles ...\n!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n";
    struct row {
        std::string name;
        bool single;
        std::string end;
        int plot;
        float t1, t2;         // range of the pattern plotted
        std::string warning;  // the console line, when there is one
    };
    const row rows[] = {
        {"single", true, mark + "   12.0  140.0  1\n", 1, 12, 140, ""},
        // One pattern: the range is its range, whatever the number.
        {"single, another number", true, mark + "   12.0  140.0  3\n", 1, 12, 140, ""},
        {"single, no record", true, "", 1, 10, 100, ""},
        // A record that does not read keeps the range of pattern 1, and
        // says so at its line (it was passed over without a word).
        {"single, a record that does not read", true, mark + "   12.0  many\n", 1, 10, 100, unread("xx.pcr", 12)},
        {"single, a record without its pattern", true, mark + "   12.0  140.0\n", 1, 10, 100, unread("xx.pcr", 12)},
        {"three patterns, a record that does not read", false, mark + "   5  fifty  2\n", 1, 10, 100,
         unread("xx.pcr", 23)},
        {"single, the end of the file after the mark", true, mark, 1, 10, 100, ""},
        {"three patterns", false, mark + "   5  50  2\n", 2, 5, 50, ""},
        {"three patterns, number 0", false, mark + "   5  50  0\n", 1, 10, 100, ""},
        {"three patterns, number 5", false, mark + "   5  50  5\n", 1, 10, 100,
         " => xx.pcr, line 23: the pattern to plot, 5, is not a pattern of the run (1 to 3): pattern 1 is plotted"},
        {"three patterns, no record", false, "", 1, 10, 100, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        catch_messages();
        single_file f;
        f.phases = phase_section + r.end;
        ASSERT_TRUE(read(r.single ? f.text() : multi3(r.end))) << position();
        EXPECT_EQ(qp::n_pat_plot, r.plot);
        EXPECT_FLOAT_EQ(qp::t1_lim(r.plot), r.t1);
        EXPECT_FLOAT_EQ(qp::t2_lim(r.plot), r.t2);
        EXPECT_EQ(qp::lst2(r.plot), 4); // Ls2 0 of the plotted pattern becomes 4
        if (!r.single) {
            for (int p = 1; p <= 3; ++p) {
                if (p != r.plot) {
                    EXPECT_EQ(qp::lst2(p), 0);
                }
            }
        }
        const std::vector<std::string> m = messages();
        if (r.warning.empty())
            EXPECT_TRUE(m.empty());
        else
            EXPECT_EQ(m, std::vector<std::string>{r.warning});
    }
    single_file f;
    f.flags["Ls2"] = "2";
    ASSERT_TRUE(read(f.text()));
    EXPECT_EQ(qp::lst2(1), 2);
}

TEST_F(PcrEnd, CodesAfterThePhaseSection) {
    struct row {
        std::map<std::string, std::string> job, flags;
        int code_lists;
    };
    const row rows[] = {
        {{}, {}, 0},
        {{{"Nre", "2"}}, {}, 1},
        {{{"Nre", "-1"}}, {}, 0},
        {{}, {{"NLI", "3"}}, 1},
    };
    for (const row& r : rows) {
        single_file f;
        for (const auto& [k, v] : r.job) f.job[k] = v;
        for (const auto& [k, v] : r.flags) f.flags[k] = v;
        ASSERT_TRUE(read(f.text())) << position();
        EXPECT_EQ(code_list_calls, r.code_lists);
        EXPECT_EQ(constraint_calls, 1);
        EXPECT_EQ(qp::pl_prf(1), 1);
    }
    // A superspace phase: every pattern writes the profile file in format 3.
    rp::pcr_stages.read_phases = [] { qp::sup_spc(1) = true; };
    single_file f;
    f.phases.clear();
    const bool ok = read(f.text());
    qp::sup_spc(1) = false;
    ASSERT_TRUE(ok);
    for (long p = 1; p <= qp::NPATT; ++p) EXPECT_EQ(qp::pl_prf(p), 3);

    // A phase section that fails: nothing more is done.
    rp::pcr_stages.read_phases = [] { rp::reader_error({" Bad phase"}, "the phase header of phase 1"); };
    EXPECT_FALSE(read(f.text()));
    EXPECT_EQ(constraint_calls, 0);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" Bad phase", " => xx.pcr, line 7: the phase header of phase 1"}));
}

} // namespace

namespace {

// The message lines of the reader, in use.
std::vector<std::string> message_lines() {
    std::vector<std::string> lines;
    for (int k = 1; k <= su::mess_findfmt.nlines; ++k) lines.push_back(su::mess_findfmt.txt(k).trimmed());
    return lines;
}

} // namespace

// A message longer than a message line goes on over further lines, broken
// at blanks, the file name whole: its words joined again are those of the
// message.  A record that cannot hold them all lets its oldest lines give
// way.
TEST_F(PcrFrame, LongMessagesAreWrappedWhole) {
    const std::string name = path("a_control_file_with_a_name_long_enough_to_have_been_shortened_before.pcr");
    krsl_test::spit(name, "title\n");
    ASSERT_EQ(ktr::open_unit(1, name, "old", "rewind", "formatted", "read"), 0);
    const std::string what =
        "the number of refined parameters is 13 but the codes use parameter numbers up to 12 only (Aut=0 keeps the "
        "numbers as given): no value would move with parameter 13; give the highest parameter number of the codes";
    rp::reader_error({" a first line", " a second line\n    and its continuation"}, what, 17);
    ktr::close_unit(1);
    EXPECT_EQ(su::ierr_fmt, 100);
    const std::vector<std::string> lines = message_lines();
    const std::string position = " => " + name + ", line 17: " + what;
    ASSERT_GT(position.size(), 264u); // three lines
    ASSERT_EQ(lines.size(), 5u);       // the first of six lines has given way
    EXPECT_EQ(lines[0], " a second line");
    EXPECT_EQ(lines[1], "    and its continuation");
    std::string tail;
    for (std::size_t k = 2; k < lines.size(); ++k) {
        EXPECT_LE(lines[k].size(), 132u) << lines[k];
        if (k > 2) { EXPECT_EQ(lines[k].rfind("    ", 0), 0u) << lines[k]; }
        tail += " " + lines[k];
    }
    EXPECT_EQ(krsl_test::words(tail), krsl_test::words(position));

    // Short lines stay as they are.
    rp::reader_error({" short"}, "the cycle line", 3);
    ASSERT_EQ(message_lines().size(), 2u);
    EXPECT_EQ(message_lines()[0], " short");
}
