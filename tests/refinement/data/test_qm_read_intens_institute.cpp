// The fixed-column layouts of the institute's instruments (data-format codes
// 1, 2, 3, 6 and 7): the points of a small file of each layout, written by
// hand from its columns, their guards and variances; the heading values and
// records; and every short, over-capacity or malformed file refused with
// its line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <cmath>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;
namespace ktr = krsl_text_records;

namespace {

// Shared base for the tests of the five fixed-column layouts. A test prepares a data file, names
// it with its format code through data(), calls read() and then checks the arrays and scalars of
// quelmark_params, the heading values of qm_read_intens and the lines of the listing. The two
// helpers below add the record file on unit 2 for the tests that compare its text.
class Institute : public read_intens_test {
protected:
    // Has to run before read(), because the DATT record is written while the pattern is read. The
    // ASSERT leaves only this helper when the open fails; the calling test goes on.
    void open_rpa() {
        qp::jcil = 1;
        ASSERT_EQ(ktr::open_unit(2, path("run.rpa"), "replace"), 0);
    }
    // Closes unit 2 before the file is read back, so the text is complete. Nothing more can be
    // recorded afterwards unless the unit is opened again, hence one call per test, after read().
    std::vector<std::string> rpa() {
        ktr::close_unit(2);
        return file_lines("run.rpa");
    }
    const std::string e = stop_intensity;
};

// q5m.dat: 21 pairs of counter number and count from 10.0 by 0.1.
TEST_F(Institute, Q5mPairsWithTheCountGuard) {
    data(1, fixture("q5m.dat"), 1);
    open_rpa();
    // The only heading line of this layout holds three angles and no run number, so the value set
    // here has to survive read() and appear as the 3 in the DATT record checked at the end.
    qp::numor(1) = 3;
    read(1);
    // The range 10.0 to 12.0 holds 20 steps and therefore 21 points with both ends. The extra half
    // in 1.5 absorbs rounding: a quotient slightly under 20 still truncates to 21.
    ASSERT_EQ(qp::npts(1), 21); // int(20 + 1.5)
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.1f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 12.0f);
    EXPECT_EQ(qp::iconstep(1), 1);
    EXPECT_FLOAT_EQ(qp::cnorm(1), 1.0f);
    // Point 2 has no decimal point (F6.0: 110); point 3 a blank counter
    // field (0, taken as 1) and 12 with a point; point 4 a zero count (1,
    // over two cells); point 8 the counter number 0.
    const std::vector<int> iww = {1, 1, 1, 2, 1, 3, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 4};
    // The counts follow 100 + 10(i - 1) except at points 3 and 4. An explicit decimal point in the
    // field overrides the implied one, and the zero count at point 4 is raised to 1.
    const std::vector<float> y = {100, 110, 12, 1,   140, 150, 160, 170, 180, 190, 200,
                                  210, 220, 230, 240, 250, 260, 270, 280, 290, 300};
    EXPECT_EQ(column(qp::iww, 1, 1, 21), iww);
    EXPECT_EQ(column(qp::y, 1, 1, 21), y);
    for (int i = 1; i <= 21; ++i) {
        // The variance is the guarded count over the guarded number of cells, so neither a zero
        // variance nor a division by zero can arise here. Point 12 gives 210 / 2 = 105 and point
        // 21 gives 300 / 4 = 75.
        EXPECT_FLOAT_EQ(qp::var(i, 1), y[i - 1] / static_cast<float>(iww[i - 1])) << i;
        EXPECT_FLOAT_EQ(qp::txv(i, 1), 10.0f + static_cast<float>(i - 1) * 0.1f) << i;
    }
    EXPECT_FLOAT_EQ(qp::var(4, 1), 0.5f);
    EXPECT_EQ(rpa(), std::vector<std::string>{"DATT        3   0        0.00"});
}

// q5p.dat: five heading lines and forty lines of ten counts, the counts 100 + i.
TEST_F(Institute, Q5pFortyLinesAtTheFixedStep) {
    data(1, fixture("q5p.dat"), 2);
    open_rpa();
    qp::tsamp(1) = 7.5f; // the file gives no temperature: it stays
    read(1);
    ASSERT_EQ(qp::npts(1), 400);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f); // 2 x THETA0
    EXPECT_FLOAT_EQ(qp::step(1), 0.2f);
    // Forty lines of ten counts make 400 points, so the last abscissa is 10 + 399 x 0.2 = 89.8.
    EXPECT_FLOAT_EQ(qp::thmax(1), 89.8f);
    EXPECT_EQ(qp::numor(1), 41234);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 7.5f);
    EXPECT_EQ(qr::inum, 1);
    // The first and last points are left out because their counts are replaced, as checked below.
    // ASSERT stops at the first mismatch instead of reporting up to 398 of them.
    for (int i = 2; i <= 399; ++i) {
        ASSERT_FLOAT_EQ(qp::y(i, 1), 100.0f + static_cast<float>(i)) << i;
        ASSERT_FLOAT_EQ(qp::var(i, 1), qp::y(i, 1)) << i;
    }
    // The end cells take the counts of their neighbours.
    EXPECT_FLOAT_EQ(qp::y(1, 1), 102.0f);
    // The file holds 101 in the first cell and 500 in the last; they become 102 and 499. The
    // variance of the last point follows the replaced count, not the one in the file.
    EXPECT_FLOAT_EQ(qp::y(400, 1), 499.0f);
    EXPECT_FLOAT_EQ(qp::var(400, 1), 499.0f);
    EXPECT_NEAR(qp::txv(400, 1), 89.8f, 1e-4f);
    // The abscissae run one place beyond the last point: 10 + 400 x 0.2 = 90. The array therefore
    // needs room for npts + 1 values.
    EXPECT_NEAR(qp::txv(401, 1), 90.0f, 1e-4f);
    EXPECT_EQ(rpa(), std::vector<std::string>{"DATT    41234   1        7.50"});
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, "  -> Parameters from *.dat file:"));
    EXPECT_TRUE(has_line(l, "=> Date of experiment: 12-MAR-1991 14:05"));
    EXPECT_TRUE(has_line(l, " => Numor:   41234 Title of experiment: Q5P nickel standard"));
    // The third text at its 132 columns, then IO.
    EXPECT_TRUE(has_line(l, "           monitor 10000" + std::string(132 - 13, ' ') + "IO:     3"));
}

// A run number and an IO beyond the seven and five columns of their echo
// (both are read in free form) were listed as asterisks: they are listed
// whole after a blank, in the listing and the summary.
TEST_F(Institute, Q5pRunNumberBeyondItsColumnsIsListedWhole) {
    std::ifstream in(std::filesystem::path(KRSL_FIXTURE_DIR) / "read_intens" / "q5p.dat");
    std::string text, line;
    for (int k = 1; std::getline(in, line); ++k) text += (k == 3 ? std::string("  123456  123456789") : line) + "\n";
    write("q5p_wide.dat", text);
    data(1, "q5p_wide.dat", 2);
    // Unit 8 must be open before read() for the summary to be caught, and it is closed again below
    // before its file is examined.
    ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
    read(1);
    EXPECT_EQ(qp::numor(1), 123456789);
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " => Numor:  123456789 Title of experiment: Q5P nickel standard"));
    EXPECT_TRUE(has_line(l, std::string(132 - 13, ' ') + "IO:  123456"));
    krsl_text_records::close_unit(8);
    EXPECT_TRUE(has_line(file_lines("summary.txt"), " -> Numor & Tsample:  123456789"));
}

TEST_F(Institute, Q5pDataLinesWithBlankAngleFieldsReadTheSame) {
    // Lines 2 to 40 carry the counts in columns 8-67 whatever columns 1-7 hold.
    std::string s = "date\ntitle\n 1 2\nt2\nt3\n";
    for (int l = 1; l <= 40; ++l) {
        // The seven characters, number or blanks, keep the first count in column 8. Only the first
        // line gives an angle.
        s += l == 1 ? "  5.000" : "       ";
        for (int j = 1; j <= 10; ++j) s += ktr::format("(f6.0)", static_cast<float>(10 * (l - 1) + j));
        s += "\n";
    }
    write("blank.dat", s);
    data(1, "blank.dat", 2);
    read(1);
    for (int i = 2; i <= 399; ++i) ASSERT_FLOAT_EQ(qp::y(i, 1), static_cast<float>(i)) << i;
}

// q5p_sets.dat: NPTS = 24 in three data lines (nint(2.4) = 2 would leave
// four points unread).
TEST_F(Institute, Q5pSetsReadEveryLineThePointsNeed) {
    data(1, fixture("q5p_sets.dat"), 3);
    open_rpa();
    read(1);
    ASSERT_EQ(qp::npts(1), 24);
    EXPECT_FLOAT_EQ(qp::thmin(1), 20.0f);  // H1
    EXPECT_FLOAT_EQ(qp::step(1), 0.05f);   // H7
    EXPECT_FLOAT_EQ(qp::tsamp(1), 300.5f); // H10
    // 20 + 23 x 0.05 = 21.15, the abscissa of point 24.
    EXPECT_NEAR(qp::thmax(1), 21.15f, 1e-5f);
    EXPECT_EQ(qp::numor(1), 5678);
    EXPECT_EQ(qr::inum, 3); // the closing line
    // str() returns the text at its full fixed width, trailing blanks included: 18 characters here
    // and 10 for the experiment name below.
    EXPECT_EQ(qr::jdate.str(), "05-JUN-1993 10:22 ");
    EXPECT_EQ(qr::noexp.str(), "EXP-0042  ");
    for (int i = 1; i <= 24; ++i) {
        const float c = i == 8 ? 1.0f : 500.0f + 10.0f * static_cast<float>(i - 1);
        const int w = i == 8 ? 2 : 1; // -1 (point 4) and 0 (point 6) count once
        EXPECT_FLOAT_EQ(qp::y(i, 1), c) << i;
        EXPECT_EQ(qp::iww(i, 1), w) << i;
        // The guards work on the count and the cells separately: point 8 has a count raised to 1
        // over two cells, which gives 0.5, while points 4 and 6 keep their full count as variance.
        EXPECT_FLOAT_EQ(qp::var(i, 1), c / static_cast<float>(w)) << i;
    }
    EXPECT_EQ(rpa(), std::vector<std::string>{"DATT     5678   1      300.50   8.800   9.900   1.100   2.200   3.300   4.400   "
                                              "5.500 silicon set one"}); // the text of line 5 begins in column 5
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, "     Nset:    1"));
    EXPECT_TRUE(has_line(l, "05-JUN-1993 10:22  EXP-0042   D20 silicon at 300K"));
    EXPECT_TRUE(has_line(l, "       7    5678"));
    EXPECT_TRUE(has_line(l, "      123456.     789.   20.000    1.100"));
    EXPECT_TRUE(has_line(l, "  24  silicon set one"));
    // The temperature is listed in eight columns with four decimals. 300.5000 fills them all, so
    // it stands directly against the run number 5678 with no blank between.
    EXPECT_TRUE(has_line(l, " -> Numor & Tsample:   5678300.5000"));
    EXPECT_TRUE(has_line(l, " => Number of data lines:     3"));
}

TEST_F(Institute, Q5pSetsLineCountOfTheEdgeCases) {
    // NPTS = 1605 takes 161 lines (the last one half full), 1600 takes 160.
    for (int npts : {1605, 1600}) {
        std::string s = "    1\n x\n 1 2\n";
        // The two leading fields and one blank take 23 columns, then ten values follow every nine
        // columns. The first (5.0) is the start angle, the seventh (0.01, columns 78-85) the step
        // and the tenth (10.0, columns 105-112) the temperature.
        s += ktr::format("(f13.0,f9.0,1x,10(f8.3,1x))", 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.01f, 0.0f,
                         0.0f, 10.0f) +
             "\n";
        s += ktr::format("(i4,a)", npts, " set") + "\n";
        // A line ends after every tenth pair and after the last point. The two conditions share
        // one test, so 1600, where both hold at once, gets a single line end and no blank line
        // before the closing line.
        for (int i = 1; i <= npts; ++i) s += ktr::format("(i2,f8.0)", 1, static_cast<float>(i)) + (i % 10 == 0 || i == npts ? "\n" : "");
        s += "         1\n";
        write("edge.dat", s);
        data(1, "edge.dat", 3);
        read(1);
        EXPECT_EQ(qp::npts(1), npts);
        EXPECT_FLOAT_EQ(qp::y(npts, 1), static_cast<float>(npts));
        // Integer division rounds the line count up: (1605 + 9) / 10 = 161 and (1600 + 9) / 10 =
        // 160.
        EXPECT_TRUE(has_line(listing(), ktr::format("(a,i5)", " => Number of data lines: ", (npts + 9) / 10)));
        // Unit 7 is opened afresh for the next round. With "replace" the lines of the 1605 case
        // are gone and cannot satisfy the check of the 1600 case.
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    }
}

// q5m_summed.dat: monitors 200000 and 100000, four data lines and the
// marker line: 40 points read, the last ten not used.
TEST_F(Institute, Q5mSummedUpToTheMarkerWithTheMonitorRatio) {
    data(1, fixture("q5m_summed.dat"), 6);
    read(1);
    ASSERT_EQ(qp::npts(1), 30);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 12.5f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.5f);
    EXPECT_FLOAT_EQ(qp::thmin(1), 20.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 34.5f);
    // The ratio of the monitors, 200000 / 100000 = 2. It scales the variances only: point 6 has
    // the guarded count 1 and the variance 2.
    EXPECT_FLOAT_EQ(qp::cnorm(1), 2.0f);
    for (int i = 1; i <= 30; ++i) {
        const float c = i == 6 ? 1.0f : 1000.0f + static_cast<float>(i); // a zero count becomes 1
        EXPECT_FLOAT_EQ(qp::y(i, 1), c) << i;                            // the counts are not scaled
        EXPECT_EQ(qp::iww(i, 1), 1) << i;                                // point 4: 0 becomes 1
        EXPECT_FLOAT_EQ(qp::var(i, 1), 2.0f * c) << i;
    }
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, "   ->   Title: Q6N summed scan of corundum  TSAMP 12.5"));
    EXPECT_TRUE(has_line(l, "   ->    Step:  0.500"));
    EXPECT_TRUE(has_line(l, "   ->   Thmin:   20.000"));
    EXPECT_TRUE(has_line(l, "   -> Monitors:  200000. 100000."));
}

TEST_F(Institute, Q5mSummedWithoutSecondMonitorOrMarker) {
    // M2 = 0: both monitors reported as M1, cnorm 1.  Step 9.0: at most two
    // lines (nint(18 / 9)), of which the first is used.
    std::string s = "title\n" + std::string(16, ' ') + "   9.000\n  10.000\n    5000       0\n";
    for (int l = 1; l <= 2; ++l) {
        for (int j = 1; j <= 10; ++j) s += ktr::format("(i2,f6.0)", 1, static_cast<float>(10 * l + j));
        s += "\n";
    }
    write("m2.dat", s);
    data(1, "m2.dat", 6);
    read(1);
    EXPECT_EQ(qp::npts(1), 10);
    EXPECT_FLOAT_EQ(qp::cnorm(1), 1.0f);
    EXPECT_FLOAT_EQ(qp::var(3, 1), 13.0f);
    EXPECT_TRUE(has_line(listing(), "   -> Monitors:    5000.   5000."));
}

TEST_F(Institute, Q5mSummedMarkerAsLine201GivesNineteenHundredNinetyPoints) {
    // Step 0.05 allows 360 lines; the marker as line 201 ends the data.
    std::string s = "title\n" + std::string(16, ' ') + "   0.050\n   5.000\n  1000.0  1000.0\n";
    for (int l = 1; l <= 200; ++l) {
        for (int j = 1; j <= 10; ++j) s += ktr::format("(i2,f6.0)", 1, static_cast<float>(j + l));
        s += "\n";
    }
    // The marker is an ordinary pair in the data format: the counter number 0 in two columns, then
    // -1000. in six.
    s += " 0-1000.\n";
    write("long.dat", s);
    data(1, "long.dat", 6);
    read(1);
    EXPECT_EQ(qp::npts(1), 1990);
    EXPECT_FLOAT_EQ(qp::y(1990, 1), 10.0f + 199.0f);
}

// q9.dat: seven triplets of abscissa, count and standard deviation.
TEST_F(Institute, Q9TripletsWithTheirOwnAbscissae) {
    data(1, fixture("q9.dat"), 7);
    open_rpa();
    read(1);
    ASSERT_EQ(qp::npts(1), 7);
    EXPECT_EQ(qp::iconstep(1), 0);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 4.0f);
    EXPECT_EQ(qr::txt1.trimmed(), "Q9 helium-cooled sample, run 77");
    const std::vector<float> x = {30.00f, 30.05f, 30.10f, 30.20f, 30.30f, 30.40f, 30.55f};
    const std::vector<float> y = {1200.5f, 1300.0f, 0.0f, 900.0f, 1000.0f, 1100.0f, 1150.0f};
    const std::vector<float> s = {20.1f, 2.0f, 1.0f, 30.0f, 31.6f, 33.2f, 34.0f};
    double ratio = 0.0;
    for (int i = 1; i <= 7; ++i) {
        EXPECT_FLOAT_EQ(qp::txv(i, 1), x[i - 1]) << i;
        EXPECT_FLOAT_EQ(qp::y(i, 1), y[i - 1]) << i; // not guarded: the zero count stays
        // Half the squared deviation: the first point gives 0.5 x 20.1 x 20.1 = 202.005.
        EXPECT_FLOAT_EQ(qp::var(i, 1), 0.5f * s[i - 1] * s[i - 1]) << i;
        // The expected cnorm is the mean of variance over count, with the count held at 0.001 or
        // more so that the zero count of point 3 does not divide by zero.
        ratio += 0.5 * s[i - 1] * s[i - 1] / std::max(y[i - 1], 0.001f);
    }
    EXPECT_FLOAT_EQ(qp::var(2, 1), 2.0f); // a sigma of 2 gives the variance 2
    EXPECT_NEAR(qp::cnorm(1), ratio / 7.0, 1e-3);
    // Point 3 alone adds 0.5 / 0.001 = 500 to the sum, or about 71.4 to the mean of seven. A
    // reader that left the point out would stay below this bound.
    EXPECT_GT(qp::cnorm(1), 0.5f / 0.001f / 7.0f); // the zero count divides by 0.001
    EXPECT_FLOAT_EQ(qp::thmin(1), 30.0f);
    // The step is the distance between the first two abscissae. It is written as a float
    // difference because rounding near 30 makes it differ from 0.05f by more than EXPECT_FLOAT_EQ
    // allows.
    EXPECT_FLOAT_EQ(qp::step(1), 30.05f - 30.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 30.55f);
    EXPECT_EQ(rpa(), std::vector<std::string>{"DATT        0   0        4.00"});
}

TEST_F(Institute, ShortMalformedAndOverCapacityFilesAreRefusedWithTheirLine) {
    // Ten pairs of eight columns each, a full 80-column record for formats 1 and 6.
    const std::string pairs10 = " 1   10. 1   10. 1   10. 1   10. 1   10. 1   10. 1   10. 1   10. 1   10. 1   10.\n";
    struct row {
        const char* name;
        int code;
        std::string content;
        // Each row gives the specific message first and the closing stop message last. Some
        // specific messages are only the beginning of the line, where a formatted number would
        // follow.
        std::vector<std::string> lines;
    };
    const std::string tmp = " =>  Too many points";
    // The columns in the messages follow from the layouts. In q1cut.dat the range 10.0 to 11.2
    // gives 13 points, so the second record needs three pairs; the third starts at column 17 and
    // its count at column 19, but the line stops at 16. In q3step.dat the blank step field reads
    // as zero and is refused, while q3close.dat puts 0.100 in columns 78-85 and so gets as far as
    // the missing closing line.
    const row rows[] = {
        // format 1
        {"q1short.dat", 1, "10.0 0.1 12.0\n" + pairs10,
         {"q1short.dat, line 2: the file ends after 10 of the 21 points the line THMIN STEP THMAX announces", e}},
        {"q1cut.dat", 1, "10.0 0.1 11.2\n" + pairs10 + " 1   10. 1   10.\n",
         {"q1cut.dat, line 3: the line ends at column 16, before column 19 where the last value of point 13 must stand", e}},
        {"q1letter.dat", 1, "10.0 0.1 10.2\n 1   10. x   10. 1   10.\n",
         {"q1letter.dat, line 2: the record does not read by the format (10(i2,f6.0))", e}},
        {"q1header.dat", 1, "ten 0.1 12.0\n", {"q1header.dat, line 1: the line does not read as the line THMIN STEP THMAX", e}},
        {"q1empty.dat", 1, "", {"q1empty.dat: the file ends before the line THMIN STEP THMAX", e}},
        {"q1many.dat", 1, "0 1 2500\n", {"q1many.dat, line 1: the pattern holds 2501 points, at most 2000 can be read", tmp}},
        {"q1cells.dat", 1, "10.0 0.1 10.1\n-1   10. 1   10.\n",
         {"q1cells.dat, line 2: point 1: the number of cells -1 summed into the point is negative", e}},
        // format 2
        {"q2short.dat", 2, "date\ntitle\n 1 2\nt2\nt3\n  5.000   101   102   103   104   105   106   107   108   109   110\n",
         {"q2short.dat, line 6: the file ends before data line 2 of the forty", e}},
        {"q2io.dat", 2, "date\ntitle\n 1\n", {"q2io.dat, line 3: the file ends before IO and the run number NUMOR (line 3)", e}},
        {"q2cut.dat", 2, "date\ntitle\n 1 2\nt2\nt3\n  5.000   101   102\n",
         {"q2cut.dat, line 6: the line ends at column 19, before column 62 where the ten counts of data line 1 must stand", e}},
        // format 3
        {"q3npts.dat", 3, "    1\n x\n 1 2\n" + std::string(104, ' ') + "   1.000\n9999 x\n",
         {"q3npts.dat, line 5: the pattern holds 9999 points, at most 2000 can be read", tmp}},
        {"q3step.dat", 3, "    1\n x\n 1 2\n" + std::string(104, ' ') + "   1.000\n  10 x\n",
         {"q3step.dat, line 5: the step ", e}},
        {"q3param.dat", 3, "    1\n x\n 1 2\n       1.0   2.0\n",
         {"q3param.dat, line 4: the line ends at column 16, before column 105 where the twelve values of the parameter line must stand", e}},
        {"q3close.dat", 3,
         "    1\n x\n 1 2\n" + std::string(77, ' ') + "   0.100" + std::string(19, ' ') + "   1.000\n   2 x\n 1     10. 1     20.\n",
         {"q3close.dat, line 6: the file ends before the closing line with the set number", e}},
        // format 6
        {"q6nomark.dat", 6, "title\n                   1.000\n   0.000\n    1000    1000\n" + pairs10,
         {"q6nomark.dat, line 5: the file ends before the end marker (-1000) or data line 18", e}},
        {"q6monitor.dat", 6, "title\n                   1.000\n   0.000\n   -1000    1000\n",
         {"q6monitor.dat, line 4: the monitor M1=", e}},
        {"q6cut.dat", 6, "title\n                   1.000\n   0.000\n       0       0\n" + pairs10 + " 1   10.\n" + pairs10 + " 0-1000.\n",
         {"q6cut.dat, line 6: the line ends before its tenth count (columns 75-80), and it is not the last data line", e}},
        {"q6many.dat", 6, "title\n                   0.001\n   0.000\n       0       0\n" + [&] {
             std::string s;
             for (int l = 0; l < 203; ++l) s += pairs10;
             return s;
         }(),
         {"q6many.dat, line 206: the pattern holds 2010 points, at most 2000 can be read", tmp}},
        // format 7
        {"q7short.dat", 7, "    6     4 title\n  30.00   1200.5  20.1  30.05   1300.0   2.0\n",
         {"q7short.dat, line 2: the line ends at column 44, before column 106 where the last value of point 5 must stand", e}},
        {"q7trunc.dat", 7,
         "    7     4 title\n  30.00   1200.5  20.1  30.05   1300.0   2.0  30.10    100.0   1.0  30.20    900.0  30.0  30.30   1000.0  31.6\n",
         {"q7trunc.dat, line 2: the file ends after 5 of the 7 points the heading line announces", e}},
        {"q7order.dat", 7, "    3     4 title\n  30.00   1200.5  20.1  29.05   1300.0   2.0  30.10    100.0   1.0\n",
         {"q7order.dat, line 2: the abscissae must increase: X=29.0500 follows X=30.0000 (line 2)", e}},
        {"q7npts.dat", 7, " 5000     4 title\n", {"q7npts.dat, line 1: the pattern holds 5000 points, at most 2000 can be read", tmp}},
        {"q7bad.dat", 7, "  abc\n", {"q7bad.dat, line 1: the line does not read as NPTS, the temperature and the title", e}},
    };
    for (const row& r : rows) expect_refused(r.name, r.content, r.code, r.lines);
}

} // namespace
