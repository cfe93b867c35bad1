// The Socabim UXD layout (data-format code 9): the keywords of the heading,
// blank-separated and separated counts with and without a two-theta column,
// counts per second, the column count of a line, and the refused files.
#include <gtest/gtest.h>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;

namespace {

class UXD : public read_intens_test {};

TEST_F(UXD, CountsInBlankSeparatedLines) {
    data(1, fixture("uxd_counts.uxd"), 9);
    read(1);
    ASSERT_EQ(qp::npts(1), 43); // 5 lines of 8 and one of 3; the empty last line adds nothing
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.02f);
    // The last of the 43 points lies 42 steps after the start: 10.0 + 42 x 0.02 = 10.84.
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.84f);
    for (int i = 1; i <= 43; ++i) {
        // The sixth count breaks the series, 0 in place of 135, to test an empty channel among
        // ordinary ones.
        const float c = i == 6 ? 0.0f : static_cast<float>(100 + 7 * (i - 1));
        EXPECT_FLOAT_EQ(qp::y(i, 1), c) << i;
        EXPECT_FLOAT_EQ(qp::var(i, 1), i == 6 ? 1.0f : c) << i; // a zero count has variance 1
        EXPECT_FLOAT_EQ(qp::txv(i, 1), 10.0f + static_cast<float>(i - 1) * 0.02f) << i;
    }
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " => Reading intensity in a UXD file, the heading of the file is written below:"));
    EXPECT_TRUE(has_line(l, "    _STEPSIZE=0.02"));
    // The empty last line must not raise the warning given when the counts end at an unreadable
    // line.
    EXPECT_TRUE(messages().empty());
}

TEST_F(UXD, TwoThetaCountsPerSecondWithTabs) {
    data(1, fixture("uxd_2thetacps.uxd"), 9);
    read(1);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 77.5f);
    // The separator found in the file stays in the module variable after the read, so it can be
    // checked here.
    EXPECT_EQ(qr::separateur.view(), "\t");
    ASSERT_EQ(qp::npts(1), 6); // two intensities a line; the angle column is replaced by the grid
    EXPECT_EQ(column(qp::y, 1, 1, 6), (std::vector<float>{31, 32, 34.5f, 36, 0, 39})); // x _STEPTIME 2
    EXPECT_EQ(column(qp::var, 1, 1, 6), (std::vector<float>{31, 32, 34.5f, 36, 1, 39}));
    // The grid starts at 12.00 with step 0.01, so point 3 is at 12.02 and point 6 at 12.05.
    EXPECT_FLOAT_EQ(qp::txv(3, 1), 12.02f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 12.05f);
}

TEST_F(UXD, SeparatorsAndColumns) {
    struct row {
        const char* name;
        std::string keyword;
        std::string lines;
        std::vector<float> y;
    };
    // In the two-theta rows the first value of each line is an angle and must not appear among the
    // counts: "10.0 5 6 7" gives three points, and the next line starts three steps later at
    // 10.06. The uneven row shows that the number of values may change from line to line.
    const row rows[] = {
        {"semi.uxd", "_COUNTS", "1;2;3\n4;5;6\n", {1, 2, 3, 4, 5, 6}},
        {"comma.uxd", "_CPS", "1.5,2.5\n3.5,4.5\n", {1.5f, 2.5f, 3.5f, 4.5f}}, // one separator a line; _CPS counts are not scaled
        {"tt.uxd", "_2THETACOUNTS", "10.0 5 6 7\n10.06 8 9 10\n", {5, 6, 7, 8, 9, 10}},
        {"ttsemi.uxd", "_2THETACOUNTS", "10.0;5\n10.02;6\n", {5, 6}},
        {"uneven.uxd", "_COUNTS", "1 2 3\n4\n5 6\n", {1, 2, 3, 4, 5, 6}},
    };
    for (const row& r : rows) {
        // Every row gets the same start and step, so only the keyword and the separators differ.
        write(r.name, "_START=10.0\n_STEPSIZE=0.02\n" + r.keyword + "\n" + r.lines);
        data(1, r.name, 9);
        read(1);
        EXPECT_EQ(column(qp::y, 1, 1, qp::npts(1)), r.y) << r.name;
    }
}

TEST_F(UXD, CountsEndAtALineThatDoesNotReadAndTheUserIsTold) {
    // The comment line after the sixth count ends the data. The second range behind it is not
    // read, so 7 8 9 add no points, and the user gets a warning instead of a stop.
    write("end.uxd", "_START=10.0\n_STEPSIZE=0.02\n_COUNTS\n1 2 3\n4 5 6\n; range 2\n_START=20\n7 8 9\n");
    data(1, "end.uxd", 9);
    read(1);
    EXPECT_EQ(qp::npts(1), 6);
    EXPECT_TRUE(has_line(messages(), "end.uxd, line 6: WARNING: the counts end at this line, which does not read as counts"));
}

TEST_F(UXD, ColumnCount) {
    struct row {
        const char* line;
        int ncol;
    };
    // An empty or blank line still counts as one column, never zero. The line with a tab and a
    // blank gives 2 and not 3, so the two do not both act as separators.
    const row rows[] = {{"", 1}, {"   ", 1}, {"12", 1}, {"  12   34 56  ", 3}, {"1\t2 3", 2}, {"a b c d e", 5}};
    for (const row& r : rows) {
        // No row expects 0, so a call that left n untouched would fail.
        int n = 0;
        qr::nombre_de_colonnes(r.line, n);
        EXPECT_EQ(n, r.ncol) << '"' << r.line << '"';
    }
}

TEST_F(UXD, BadFilesStopTheRunWithTheLine) {
    const std::string e = " =>  Error on Socabim UXD Intensity file, check your instr parameter!";
    struct row {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"nokey.uxd", "_START=10\n", {"nokey.uxd, line 1: the file ends before a data keyword", e}},
        {"tsamp.uxd", "TSAMP=\n_COUNTS\n1 2\n", {"tsamp.uxd, line 1: the TSAMP value does not read as a number", e}},
        {"value.uxd", "_STEPSIZE=fine\n_COUNTS\n1 2\n", {"value.uxd, line 1: the value of _STEPSIZE does not read as a number", e}},
        {"skip.uxd", "_COUNTS=\n", {"skip.uxd, line 1: the file ends right after the data keyword", e}},
        {"nodata.uxd", "_START=1\n_STEPSIZE=1\n_COUNTS\n", {"nodata.uxd, line 3: the file ends before the first line of counts", e}},
        {"nostep.uxd", "_START=1\n_COUNTS\n1 2 3\n", {"nostep.uxd, line 3: the heading gives no positive step (_STEPSIZE)", e}},
        {"nostart.uxd", "_STEPSIZE=1\n_COUNTS\n1 2 3\n", {"nostart.uxd, line 3: the heading gives no start angle (_2THETA or _START)", e}},
        {"notime.uxd", "_START=1\n_STEPSIZE=1\n_2THETACPS\n1 2\n2 3\n",
         {"notime.uxd, line 5: counts per second (_2THETACPS) need the counting time of a step (_STEPTIME)", e}},
        {"short.uxd", "_START=1\n_STEPSIZE=1\n_STEPCOUNT=5\n_COUNTS\n1 2 3\n",
         {"short.uxd, line 5: the heading announces _STEPCOUNT=5 points, the file holds 3", e}},
        {"count.uxd", "_STEPCOUNT=2001\n_COUNTS\n1 2\n",
         {" => Program can handle 2000 points,  2001 points were input", "count.uxd, line 1: the pattern holds 2001 points", " =>  Too many points"}},
        {"one.uxd", "_START=1\n_STEPSIZE=1\n_COUNTS\n5\n", {"one.uxd, line 4: 1 profile point(s) read from the UXD file", e}},
    };
    for (const row& r : rows) {
        write(r.name, r.content);
        data(1, r.name, 9);
        const std::vector<std::string> m = stop_messages(1);
        for (const std::string& l : r.lines) EXPECT_TRUE(has_line(m, l)) << r.name << ": " << l << "\n" << testing::PrintToString(m);
        // The other entries need only be found among the messages, but the last one must equal the
        // final message, so the run stops on it.
        EXPECT_EQ(m.back(), r.lines.back()) << r.name;
    }
}

TEST_F(UXD, MoreCountsThanTheCapacityAreRefusedWithTheirNumber) {
    // A size of 11 leaves room for 10 points, one less than the size.
    size_model(1, 11);
    write("many.uxd", "_START=1\n_STEPSIZE=1\n_COUNTS\n1 2 3 4 5 6 7 8\n9 10 11 12 13 14 15 16\n");
    data(1, "many.uxd", 9);
    const std::vector<std::string> m = stop_messages(1);
    // The second line of eight crosses the limit. The message gives the 16 points of the file and
    // not the 11 at which the room ran out.
    EXPECT_TRUE(has_line(m, "many.uxd, line 5: the pattern holds 16 points, at most 10 can be read"));
}

} // namespace
