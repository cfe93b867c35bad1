// The free-format layout (data-format code 0): the plain header with its
// point count, the BANK blocks read one per pattern from a file kept open,
// .mdi files, and every way a file can be refused.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "data/QM_Read_Intens_Common.h"
#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;

namespace {

class FreeFormat : public read_intens_test {};

TEST_F(FreeFormat, PlainFileGivesTheGridTheCountsAndTheTemperature) {
    data(1, fixture("free_plain.dat"), 0);
    qp::jcil = 1;
    ASSERT_EQ(krsl_text_records::open_unit(2, path("run.rpa"), "replace"), 0);
    qp::numor(1) = 17;
    read(1);
    EXPECT_EQ(qp::npts(1), 41); // int(40 + 1.5)
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.05f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 12.0f);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 295.0f);
    EXPECT_EQ(qp::iconstep(1), 1);
    EXPECT_FLOAT_EQ(qp::cnorm(1), 1.0f);
    const std::vector<float> counts = {0,   42,  84,  25,  67,  109, 50,  0,   134, 75,  117, 58,  100, 142,
                                       83,  125, 167, 108, 150, 192, 133, 175, 116, 158, 200, 141, 183, 225,
                                       166, 208, 250, 191, 233, 174, 216, 258, 199, 241, 283, 224, 266};
    EXPECT_EQ(column(qp::y, 1, 1, 41), counts);
    EXPECT_EQ(column(qp::var, 1, 1, 41), counts); // zero counts stay zero, also as variances
    for (int i = 1; i <= 41; ++i) {
        EXPECT_FLOAT_EQ(qp::txv(i, 1), 10.0f + static_cast<float>(i - 1) * 0.05f) << i;
        EXPECT_EQ(qp::iww(i, 1), 1);
    }
    EXPECT_FLOAT_EQ(qp::yo_max(1), 283.0f);
    krsl_text_records::close_unit(2);
    EXPECT_EQ(file_lines("run.rpa"), std::vector<std::string>{"DATT       17   0      295.00"});
    EXPECT_TRUE(has_line(listing(), " => Reading Intensity data  =>>"));
}

TEST_F(FreeFormat, PointCountRoundsTheRangeToWholeSteps) {
    struct row {
        const char* header;
        int npts;
    };
    const row rows[] = {
        {"0.0 0.1 0.96", 11}, // int(9.6 + 1.5)
        {"0.0 0.1 0.94", 10}, // int(9.4 + 1.5)
        {"0.0 0.1 1.0", 11},
        {"20.0, 0.02, 100.0", 4001},
        {"5.0 0.5 5.5", 2},
    };
    for (const row& r : rows) {
        std::string body = std::string(r.header) + "\n7\n";
        for (int i = 2; i <= r.npts; ++i) body += "3\n";
        write("p.dat", body);
        size_model(1, 5000);
        data(1, "p.dat", 0);
        read(1);
        EXPECT_EQ(qp::npts(1), r.npts) << r.header;
        EXPECT_FLOAT_EQ(qp::y(1, 1), 7.0f) << r.header;
        EXPECT_FLOAT_EQ(qp::y(r.npts, 1), 3.0f) << r.header;
    }
}

TEST_F(FreeFormat, TitleLinesAndAnUnreadableTemperatureAreTolerated) {
    write("t.dat", "Silicon at room temperature\n! comment\nscan 2\n 1.0 0.5 2.0 TSAMP hot\n1 2 3\n");
    data(1, "t.dat", 0);
    qp::tsamp(1) = 99.0f;
    read(1);
    EXPECT_EQ(qp::npts(1), 3);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 0.0f);
    EXPECT_EQ(column(qp::y, 1, 1, 3), (std::vector<float>{1, 2, 3}));
    EXPECT_TRUE(has_line(messages(), "t.dat, line 4: WARNING: the TSAMP temperature does not read as a number"));
}

TEST_F(FreeFormat, BanksAreReadOnePerPatternFromTheFileKeptOpen) {
    fixture("free_banks.dat");
    data(1, "free_banks.dat", 0, 1);
    data(2, "free_banks.dat", 0, 1);
    read(1);
    EXPECT_TRUE(qr::keep_open);
    EXPECT_EQ(qr::inum, 1);
    EXPECT_EQ(qp::npts(1), 6);
    EXPECT_FLOAT_EQ(qp::thmin(1), 1000.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 1050.0f);
    EXPECT_EQ(column(qp::y, 1, 1, 6), (std::vector<float>{11, 12, 13, 14, 15, 16}));
    read(2);
    EXPECT_FALSE(qr::keep_open);
    EXPECT_EQ(qr::inum, 2);
    EXPECT_EQ(qp::npts(2), 4);
    EXPECT_FLOAT_EQ(qp::thmax(2), 2060.0f);
    EXPECT_EQ(column(qp::y, 2, 1, 4), (std::vector<float>{21, 22, 23, 23})); // 2*23 repeats
    EXPECT_EQ(column(qp::txv, 2, 1, 5), (std::vector<float>{2000, 2020, 2040, 2060, 2080}));
}

// The counts of a bank spread over lines in every separator and repeat
// count: each point keeps the line it came from, the values after the last
// count of the bank are not read, and the next bank starts on the line after.
TEST_F(FreeFormat, CountsKeepTheirLinesAndTheNextBankStartsAfterThem) {
    write("two.dat", "BANK   1       5                                   1000.00    10.000\n"
                     "11 12\n"
                     "\t13,14;15 99 98\n"
                     "BANK   2       4                                   2000.00    20.000\n"
                     "-0 +22 4*2.5e1\n");
    data(1, "two.dat", 0, 1);
    data(2, "two.dat", 0, 1);
    read(1);
    EXPECT_EQ(column(qp::y, 1, 1, 5), (std::vector<float>{11, 12, 13, 14, 15}));
    EXPECT_EQ(column(qp::var, 1, 1, 5), (std::vector<float>{11, 12, 13, 14, 15}));
    const int lines1[] = {2, 2, 3, 3, 3};
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(qr::line_of_point(k), lines1[k - 1]) << k;
    EXPECT_EQ(qr::line_of_point(6), 0);
    read(2);
    EXPECT_EQ(qr::inum, 2);
    EXPECT_EQ(column(qp::y, 2, 1, 4), (std::vector<float>{0, 22, 25, 25}));
    EXPECT_TRUE(std::signbit(qp::y(1, 2))); // -0 read as itself
    EXPECT_EQ(column(qp::txv, 2, 1, 5), (std::vector<float>{2000, 2020, 2040, 2060, 2080}));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(qr::line_of_point(k), 5) << k;
}

// A count that reads but is no finite number is refused by the check of the
// points at the line it came from.
TEST_F(FreeFormat, CommasThatSeparateCountsAreRead) {
    // Commas between counts, after a number with its point, with blanks
    // after them: separators, as the free form reads them.
    write("commas.dat", "10.0 0.5 12.0\n1,2,3\n4.5,6\n7, 8\n");
    data(1, "commas.dat", 0);
    read(1);
    ASSERT_EQ(qp::npts(1), 5);
    EXPECT_EQ(column(qp::y, 1, 1, 5), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.5f, 6.0f}));
    // A file of counts set off by commas alone, whose last line holds two
    // counts: that line's word stands alone, and reads as the two counts.
    write("comma_last.dat", "10.0 0.5 12.0\n120,135,140\n150,160\n");
    data(1, "comma_last.dat", 0);
    read(1);
    ASSERT_EQ(qp::npts(1), 5);
    EXPECT_EQ(column(qp::y, 1, 1, 5), (std::vector<float>{120.0f, 135.0f, 140.0f, 150.0f, 160.0f}));
}

// A file that holds more counts than its header announces was read without
// a word, the counts after the last one announced dropped: a header line
// lost reads the first line of counts as THMIN STEP THMAX (0 42 84: three
// points) and drops every later count.  The values left on the last line
// read and on the lines after it are named at the first of them; text,
// comment lines and the next BANK line are no counts.
TEST_F(FreeFormat, CountsBeyondThoseTheHeaderAnnouncesAreNamed) {
    const struct {
        const char* name;
        std::string text;
        int npts;
        std::string said; // "" no warning
    } rows[] = {
        {"lost.dat", "! the header line was deleted\n 0 42 84 25\n 30 35 40 45\n 50 55 60 65\n", 3,
         "lost.dat, line 3: WARNING: 5 values after the 3 counts the header announces are not read: the file holds "
         "more counts than its header gives (a header line lost, whose first line of counts then reads as THMIN STEP "
         "THMAX, or a value of the header wrong)"},
        {"last.dat", "10.0 0.5 11.0\n 1 2 3 4\n", 3, "last.dat, line 2: WARNING: 1 value after the 3 counts"},
        {"repeat.dat", "10.0 0.5 11.0\n 1 4*2\n", 3, "repeat.dat, line 2: WARNING: 2 values after the 3 counts"},
        {"after.dat", "10.0 0.5 11.0\n 1 2 3\n! a note\n\n 4 5\n", 3,
         "after.dat, line 5: WARNING: 2 values after the 3 counts"},
        {"count.mdi", "title\n  5.0  0.5 some text               6.0   3\n100 200 300\n400 500\n", 3,
         "count.mdi, line 4: WARNING: 2 values after the 3 counts"},
        {"exact.dat", "10.0 0.5 11.0\n 1 2 3\n! the end\n\n", 3, ""},
        {"text.dat", "10.0 0.5 11.0\n 1 2 3 counts\nend of file\n", 3, ""},
        {"bank1.dat", "BANK   1       3                                   1000.00    10.000\n1 2 3\n"
                      "BANK   2       2                                   2000.00    20.000\n4 5\n", 3, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        catch_messages();
        write(r.name, r.text);
        data(1, r.name, 0);
        read(1);
        EXPECT_EQ(qp::npts(1), r.npts);
        const std::vector<std::string> m = messages();
        EXPECT_EQ(has_line(m, "WARNING"), !r.said.empty()) << testing::PrintToString(m);
        if (!r.said.empty()) { EXPECT_TRUE(has_line(m, r.said)) << testing::PrintToString(m); }
    }
    // A file kept open for the next pattern (its next block): what follows
    // the counts is that pattern's, not counts left unread.
    catch_messages();
    write("kept.dat", "1000.0 10.0 1020.0\n 1 2 3\n2000.0 20.0 2040.0\n 4 5 6\n");
    data(1, "kept.dat", 0, 1);
    data(2, "kept.dat", 0, 1);
    read(1);
    read(2);
    EXPECT_EQ(column(qp::y, 2, 1, 3), (std::vector<float>{4, 5, 6}));
    EXPECT_FALSE(has_line(messages(), "WARNING")) << testing::PrintToString(messages());
}

TEST_F(FreeFormat, CountThatIsNoFiniteNumberIsRefusedAtItsLine) {
    expect_refused("inf.dat", "10.0 0.5 12.0\n1 2\n3\n4 Infinity 5\n", 0,
                   {"inf.dat, line 4: the count Y=Inf is not a finite number", stop_intensity});
}

TEST_F(FreeFormat, MdiFileInCapitalsHasATitleAndThePointCountOfItsSecondLine) {
    data(1, fixture("free_title.MDI"), 0);
    read(1);
    EXPECT_EQ(qp::npts(1), 5);
    EXPECT_FLOAT_EQ(qp::thmin(1), 5.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.5f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 7.0f);
    EXPECT_EQ(column(qp::y, 1, 1, 5), (std::vector<float>{100, 200, 300, 400, 500}));
    // A THMAX rounded in the file, within half a step of the last point, is read as it stands.
    write("round.mdi", "title\n  5.0  0.5 some text               7.2   5\n100 200 300 400 500\n");
    data(1, "round.mdi", 0);
    read(1);
    EXPECT_EQ(qp::npts(1), 5);
    EXPECT_FLOAT_EQ(qp::thmax(1), 7.2f);
}

TEST_F(FreeFormat, BadFilesStopTheRunWithTheLineAndTheLimit) {
    const std::string banks = "BANK   1  9999999                                    1000.00    10.000\n1 2\n";
    struct row {
        const char* name;
        std::string content;
        std::vector<std::string> lines; // the place, then the stop text
    };
    const std::string e = " =>  Error on Intensity file, check your instr parameter!";
    const row rows[] = {
        {"empty.dat", "! only a comment\n", {"empty.dat, line 1: the file ends before the line THMIN STEP THMAX", " =>  End of file *.DAT"}},
        {"eight.dat", "a\nb\nc\nd\ne\nf\ng\nh\n10 1 12\n", {"eight.dat, line 8: eight lines before the header do not read as THMIN STEP THMAX", e}},
        {"short.dat", "10.0 0.5 12.0\n1 2 3\n4\n", {"short.dat, line 3: the file ends after 4 of the 5 counts the header announces", e}},
        {"letter.dat", "10.0 0.5 12.0\n1 2 x 4 5\n", {"letter.dat, line 2: count 3 \"x\" does not read as a number", e}},
        {"repeat.dat", "10.0 0.5 12.0\n1 2 3*\n", {"repeat.dat, line 2: the repeated count \"3*\" does not read", e}},
        {"slash.dat", "10.0 0.5 12.0\n1 2 / 4 5\n", {"slash.dat, line 2: a slash ends the counts after 2 of the 5 the header announces", e}},
        {"zero.dat", "10.0 0.0 12.0\n1 2\n", {"zero.dat, line 1: the step must be positive, the header gives ", e}},
        {"back.dat", "12.0 0.5 10.0\n1 2\n", {"back.dat, line 1: 0 profile point(s) between THMIN and THMAX: a pattern needs at least two", e}},
        {"huge.dat", "0 1e-30 1\n1 2\n", {" => Program can handle 2000 points,  2147483647 points were input", " =>  Too many points"}},
        {"many.dat", "0 1 2000\n", {"many.dat, line 1: the pattern holds 2001 points, at most 2000 can be read", " =>  Too many points"}},
        {"banks.dat", banks, {"banks.dat, line 1: the pattern holds 9999999 points, at most 2000 can be read", " =>  Too many points"}},
        {"bankone.dat", "BANK   1        1                                    1000.00    10.000\n1\n",
         {"bankone.dat, line 1: 1 profile point(s) announced by the BANK line: a pattern needs at least two", e}},
        {"bankcols.dat", "BANK   one\n", {"bankcols.dat, line 1: the BANK line does not give the bank number and the number of points in columns 5-41", e}},
        {"bankstep.dat", "BANK   1       6 \n", {"bankstep.dat, line 1: the BANK line does not give THMIN and STEP in columns 47-90", e}},
        {"title.mdi", "title\n 1 0.5 text\n", {"title.mdi, line 2: the line does not give THMAX and NPTS in columns 33-132", e}},
        {"notitle.mdi", "title only\n", {"notitle.mdi, line 1: the file ends before the line THMIN STEP ... THMAX NPTS of the .mdi file", e}},
        // THMAX not the last point of the grid (a sign or a count edited):
        // it was kept as the end of the pattern, the points reaching 7.
        {"end.mdi", "title\n  5.0  0.5 some text               -1.0   5\n100 200 300 400 500\n",
         {"end.mdi, line 2: THMAX=-1.00000 is not the last of the NPTS=5 points from THMIN=5.00000 in steps of "
          "STEP=0.500000, 7.00000: one of the four values of the line is wrong", e}},
        {"count.mdi", "title\n  5.0  0.5 some text               7.0   6\n100 200 300 400 500 600\n",
         {"count.mdi, line 2: THMAX=7.00000 is not the last of the NPTS=6 points from THMIN=5.00000 in steps of "
          "STEP=0.500000, 7.50000", e}},
        // The counts: the line and the number of the value at fault, after
        // values of earlier lines and of repeat counts.
        {"later.dat", "10.0 0.5 12.0\n1 2\n3 4e 5\n", {"later.dat, line 3: count 4 \"4e\" does not read as a number", e}},
        {"inner.dat", "10.0 0.5 12.0\n1 2 3/4 5\n", {"inner.dat, line 2: count 3 \"3/4\" does not read as a number", e}},
        {"quoted.dat", "10.0 0.5 12.0\n1 '2' 3 4 5\n", {"quoted.dat, line 2: count 2 \"'2'\" does not read as a number", e}},
        {"afterrep.dat", "10.0 0.5 12.0\n2*7\n8 1.5.2\n", {"afterrep.dat, line 3: count 4 \"1.5.2\" does not read as a number", e}},
        {"zerorep.dat", "10.0 0.5 12.0\n1 0*2 3\n", {"zerorep.dat, line 2: the repeated count \"0*2\" does not read", e}},
        {"badrep.dat", "10.0 0.5 12.0\n1 2*x\n", {"badrep.dat, line 2: count 2 \"2*x\" does not read as a number", e}},
        {"slashrep.dat", "10.0 0.5 12.0\n2*1 /\n", {"slashrep.dat, line 2: a slash ends the counts after 2 of the 5 the header announces", e}},
        {"endrep.dat", "10.0 0.5 12.0\n3*1\n\n", {"endrep.dat, line 3: the file ends after 3 of the 5 counts the header announces", e}},
        // A decimal comma among counts set off by blanks read as two counts:
        // every later count one point on, the last one left out.
        {"comma.dat", "10.0 0.5 12.0\n1 2\n4,2 5 6\n", {"comma.dat, line 3: count 3 \"4,2\" holds a decimal comma: write 4.2 (a comma separates two values)", e}},
        {"commaend.dat", "10.0 0.5 12.0\n1 2 3 4\t-4,25\n", {"commaend.dat, line 2: count 5 \"-4,25\" holds a decimal comma: write -4.25 (a comma separates two values)", e}},
    };
    for (const row& r : rows) {
        write(r.name, r.content);
        data(1, r.name, 0);
        const std::vector<std::string> m = stop_messages(1);
        for (const std::string& l : r.lines) EXPECT_TRUE(has_line(m, l)) << r.name << ": " << l << "\n" << testing::PrintToString(m);
        EXPECT_EQ(m.back(), r.lines.back()) << r.name;
    }
}

} // namespace

namespace {

// A plain number converted where it stands has the value, bit for bit, that
// the free form gives it (ties, the last digit of a single, signed zeros,
// subnormals, leading zeros); a text that is not plain, or whose value is out
// of the range of a single, is left to the free form.
TEST(PlainNumbers, HaveTheValueOfTheFreeForm) {
    const char* plain[] = {"198", "-0", "+5", "0001", "-0.0", "1.5e3", "2.5E-3", ".5", "5.", "16777217",
                           "16777219", "0.1", "-123.456", "3.4028234e38", "1.17549435e-38", "1e-42",
                           "1.00000005960464477539", "1.000000059604644775390625", "99999999999999999999",
                           "7e+0", "-.25e1"};
    for (const char* t : plain) {
        float fast = 0.0f, free_form = 0.0f;
        ASSERT_TRUE(qr::plain_number(t, fast)) << t;
        ASSERT_EQ(krsl_text_records::read_free(std::string_view(t), free_form), 0) << t;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fast), std::bit_cast<std::uint32_t>(free_form)) << t;
    }
    const char* other[] = {"1d3", "1.5+3", "inf", "nan", "1e", "e5", "-", ".", "1,5", "1 5", "3*5", "1e99",
                           "1e-99", "", "0x10", "'7'"};
    for (const char* t : other) {
        float v = 0.0f;
        EXPECT_FALSE(qr::plain_number(t, v)) << t;
    }
}

} // namespace
