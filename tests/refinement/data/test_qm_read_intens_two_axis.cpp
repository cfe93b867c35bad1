// The two-axis layouts (data-format codes 5, 8 and 11): the general format
// with sigmas or with monitors, the DMC blocks of ten with and without
// sigmas, the counts of a variable counting time normalised to the mean
// time; the files refused with their line.
#include <gtest/gtest.h>

#include <cmath>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;
namespace ktr = krsl_text_records;

namespace {

// Each test names a file and its layout code with data(), then calls read(1). The results land in
// the global arrays of quelmark_params, so the checks look at what the last read left for pattern
// 1.
class TwoAxis : public read_intens_test {
protected:
    // Closes most of the expected message lists below; files with too many points or a zero
    // counting time end on a line of their own instead.
    const std::string e = stop_intensity;
};

// two_axis.dat: ten counts over three lines, then their ten sigmas.
TEST_F(TwoAxis, GeneralFormatWithStandardDeviations) {
    data(1, fixture("two_axis.dat"), 5);
    qp::jcil = 1;
    // Unit 2 takes the DATT record that is written when jcil is 1, so it has to be open before the
    // read.
    ASSERT_EQ(ktr::open_unit(2, path("run.rpa"), "replace"), 0);
    read(1);
    ASSERT_EQ(qp::npts(1), 10);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 295.3f);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.1f);
    // The last of the ten points lies nine steps after the first: 10.0 + 9 x 0.1 = 10.9.
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.9f);
    const std::vector<float> y = {100, 120, 1.0e-4f, 140, 150, 160, 170, 180, 190, 200}; // a zero count is 1.0e-4
    const std::vector<float> s = {10, 11, 12, 1, 12.2f, 12.6f, 13, 13.4f, 13.8f, 14.1f};  // a zero sigma gives 1
    double ratio = 0.0;
    for (int i = 1; i <= 10; ++i) {
        EXPECT_FLOAT_EQ(qp::y(i, 1), y[i - 1]) << i;
        EXPECT_FLOAT_EQ(qp::var(i, 1), s[i - 1] * s[i - 1]) << i;
        EXPECT_FLOAT_EQ(qp::txv(i, 1), 10.0f + 0.1f * static_cast<float>(i - 1)) << i;
        // The expected cnorm is the mean of variance over count. The zero count enters with its
        // replaced value: 12 x 12 / 1.0e-4 = 1440000, against about 1 for an ordinary point.
        ratio += static_cast<double>(s[i - 1] * s[i - 1]) / y[i - 1];
    }
    // The tolerance is scaled by the sum and not by the mean, so it allows 1e-5 of the expected
    // value, about 1.4 on 144000.
    EXPECT_NEAR(qp::cnorm(1), ratio / 10.0, 1e-6 * ratio); // 144 / 1.0e-4 dominates it
    // Closed before the file is read back, so that the record is complete on disk when file_lines
    // looks at it.
    ktr::close_unit(2);
    EXPECT_EQ(file_lines("run.rpa"), std::vector<std::string>{"DATT        0   0      295.30"});
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, "   -> Two-axis test pattern"));
    EXPECT_TRUE(has_line(l, "   -> third title line"));
    EXPECT_TRUE(has_line(l, "   -> ! an indented comment"));
    EXPECT_TRUE(has_line(l, "   -> NPTS:    10 Temperature (Sample & Regul):   295.30  290.00"));
    EXPECT_TRUE(has_line(l, "   -> THMIN,STEP,THMAX,MONITs:     10.00000     0.10000    10.90000         0.0         0.0"));
    EXPECT_TRUE(has_line(l, "   -> Standard deviations of Yi read from file "));
}

// Without sigmas the variance is the count times cnorm, and cnorm is MON1 / MON2. With a ratio of
// 2, the third count of 30 gets the variance 60.
TEST_F(TwoAxis, GeneralFormatWithoutSigmasTakesTheMonitorRatio) {
    // The parameter line runs over two lines; MON1 / MON2 = 2.
    data(1, fixture("two_axis_monitors.dat"), 5);
    read(1);
    ASSERT_EQ(qp::npts(1), 5);
    EXPECT_FLOAT_EQ(qp::cnorm(1), 2.0f);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_FLOAT_EQ(qp::y(i, 1), 10.0f * static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(qp::var(i, 1), 20.0f * static_cast<float>(i)) << i;
    }
    EXPECT_TRUE(has_line(listing(), "   -> Standard deviations of Yi assumed SQRT(Yi*Cnorm/Monitor) "));
    // MON2 = 1.0 is not above 1: cnorm 1 and var = y.
    write("m1.dat", "t1\nt2\nt3\n 2 10 9 0 200000 1.0\n 1 1 2\n 7 9\n");
    data(1, "m1.dat", 5);
    // Opening the listing again with "replace" leaves in it only what the second read writes, so
    // the SQRT(Yi) line cannot come from the first file.
    ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    read(1);
    EXPECT_FLOAT_EQ(qp::cnorm(1), 1.0f);
    EXPECT_EQ(column(qp::var, 1, 1, 2), (std::vector<float>{7, 9}));
    EXPECT_TRUE(has_line(listing(), "   -> Standard deviations of Yi assumed SQRT(Yi) "));
}

// dmc.dat: 10.0 0.5 14.99 gives int(9.98 + 1.005) = 10 points (the 1.5 rule would give 11).
TEST_F(TwoAxis, DmcCountsAndSigmas) {
    data(1, fixture("dmc.dat"), 8);
    read(1);
    ASSERT_EQ(qp::npts(1), 10);
    // The range line of this layout holds three numbers and no temperature; the value agrees with
    // the TSAMP word in the title line checked below.
    EXPECT_FLOAT_EQ(qp::tsamp(1), 1.6f);
    // The last point lies at 10.0 + 9 x 0.5 = 14.5, yet thmax keeps the header value and is not
    // recomputed from the grid.
    EXPECT_FLOAT_EQ(qp::thmax(1), 14.99f); // as read
    const std::vector<float> y = {1000, 1010, 0, 1030, 1040, 1050, 1060, 1070, 1080, 1090};
    const std::vector<float> s = {31.6f, 31.8f, 1.0f, 32.1f, 32.2f, 32.4f, 32.6f, 32.7f, 32.9f, 33.0f};
    double ratio = 0.0;
    for (int i = 1; i <= 10; ++i) {
        EXPECT_FLOAT_EQ(qp::y(i, 1), y[i - 1]) << i;
        EXPECT_FLOAT_EQ(qp::var(i, 1), s[i - 1] * s[i - 1]) << i;
        EXPECT_EQ(qp::iww(i, 1), 1);
        // A zero count stays 0 in this layout, so the divisor is held at 0.001 to keep the ratio
        // finite. The third point then adds 1 / 0.001 = 1000 and lifts the mean to about 101.
        ratio += s[i - 1] * s[i - 1] / std::max(y[i - 1], 0.001f);
    }
    EXPECT_NEAR(qp::cnorm(1), ratio / 10.0, 1e-6 * ratio);
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, "   -> DMC scan of a test sample  TSAMP 1.6"));
    EXPECT_TRUE(has_line(l, "   -> second line of text"));
}

TEST_F(TwoAxis, DmcFileThatEndsAfterTheCountsTakesTheCountsAsVariances) {
    qp::var.fill(7.0f); // what the column held before is not used
    data(1, fixture("dmc_no_sigmas.dat"), 8);
    read(1);
    ASSERT_EQ(qp::npts(1), 10);
    const std::vector<float> y = {1000, 1010, 0, 1030, 1040, 1050, 1060, 1070, 1080, 1090};
    // The whole column is compared, third point included: its zero count leaves a variance of 0,
    // where the sigma 1.0 of the test above gave 1. Its ratio is 0 / 0.001 = 0, hence the 0.9
    // below.
    EXPECT_EQ(column(qp::var, 1, 1, 10), y);
    EXPECT_NEAR(qp::cnorm(1), 0.9, 1e-6); // nine ratios of 1 and the zero count
    EXPECT_TRUE(has_line(listing(), "   -> No standard deviations in the file: the variances are the counts"));
}

TEST_F(TwoAxis, DmcHundredPointsOfTheEdgeCase) {
    // THMIN 10, STEP 0.1, THMAX 19.99: int(99.9 + 1.005) = 100.
    std::string s = "title\ntext\n 10.0 0.1 19.99\n";
    // The first block holds the counts 1 to 100, the second a sigma of 3 for each point. Both are
    // written as ten lines of ten values.
    for (int block = 0; block < 2; ++block)
        for (int l = 0; l < 10; ++l) {
            // Every value fills exactly eight columns with no separator added, because this layout
            // finds its values by column.
            for (int j = 1; j <= 10; ++j) s += ktr::format("(f8.0)", static_cast<float>(block == 0 ? 10 * l + j : 3));
            s += "\n";
        }
    write("hundred.dat", s);
    data(1, "hundred.dat", 8);
    read(1);
    EXPECT_EQ(qp::npts(1), 100);
    // The last value of each block shows that all ten lines were taken: 10 x 9 + 10 = 100 for the
    // count and 3 x 3 = 9 for the variance.
    EXPECT_FLOAT_EQ(qp::y(100, 1), 100.0f);
    EXPECT_FLOAT_EQ(qp::var(100, 1), 9.0f);
}

// variable_time.dat: times 10, 20, 30 and counts 100, 100, 100.
TEST_F(TwoAxis, VariableTimeNormalisedToTheMeanTime) {
    // Both signs of the code must give the same pattern. The sizes, the listing, bk and the run
    // file are set up again in each turn, so the second read cannot pass on what the first one
    // left.
    for (int code : {11, -11}) {
        // Two patterns are sized so that the second column of bk can show that reading pattern 1
        // leaves it alone.
        size_model(2, 2001);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        // bk holds the counting times during the read. Filled with 5 beforehand, it shows that the
        // column of pattern 1 is cleared over its full length, not just over the three points.
        qp::bk.fill(5.0f);
        // With jcil at 1 the general format writes a DATT record; the same setting here makes the
        // empty run file checked below meaningful.
        qp::jcil = 1;
        ASSERT_EQ(ktr::open_unit(2, path("run.rpa"), "replace"), 0);
        data(1, fixture("variable_time.dat"), code);
        read(1);
        ASSERT_EQ(qp::npts(1), 3);
        EXPECT_FLOAT_EQ(qp::tsamp(1), 77.0f);
        // tn = 20: y = 100 x 20 / t.
        EXPECT_FLOAT_EQ(qp::y(1, 1), 200.0f);
        EXPECT_FLOAT_EQ(qp::y(2, 1), 100.0f);
        EXPECT_FLOAT_EQ(qp::y(3, 1), 2000.0f / 30.0f);
        // The variances are the counts after the normalisation, 200 and not 100 for the first
        // point, which makes every ratio 1 and so cnorm 1.
        EXPECT_EQ(column(qp::var, 1, 1, 3), column(qp::y, 1, 1, 3));
        EXPECT_FLOAT_EQ(qp::cnorm(1), 1.0f);
        for (int i = 1; i <= qp::maxpoint; ++i) ASSERT_EQ(qp::bk(i, 1), 0.0f) << i; // the times are cleared
        EXPECT_FLOAT_EQ(qp::bk(1, 2), 5.0f);
        ktr::close_unit(2);
        EXPECT_TRUE(file_lines("run.rpa").empty()); // no DATT record
        const std::vector<std::string> l = listing();
        EXPECT_TRUE(has_line(l, "   -> Variable time scan  TSAMP 77.0"));
        EXPECT_TRUE(has_line(l, "   -> title 4"));
        EXPECT_TRUE(has_line(l, "   -> THMIN,STEP,THMAX, NPTS:    10.0000    1.0000   12.0000       3"));
        EXPECT_TRUE(has_line(l, " => Variable time data collection, Normalizing Time:    20.0000"));
    }
}

TEST_F(TwoAxis, NegativeCountsAreRefusedOnlyWhereTheirVariancesWeighThePoints) {
    // A count below zero is its own (negative) variance: refused with the
    // weights from the variances (Iwg 0 and 3), read with unit weights or
    // weights from the calculated profile (Iwg 2 and 1).
    write("neg.dat", "t1\nt2\nt3\nt4\n 10.0 1.0 11.0\n    10       100    10      -100\n");
    for (int iwg : {0, 1, 2, 3}) {
        data(1, "neg.dat", 11);
        qp::iwgt(1) = iwg;
        if (iwg == 1 || iwg == 2) {
            read(1);
            EXPECT_FLOAT_EQ(qp::y(2, 1), -100.0f) << iwg;
        } else {
            EXPECT_TRUE(has_line(stop_messages(1), "neg.dat, line 6: the count Y=-100.000 gives a negative variance, and the weights of the pattern (Iwg=" +
                                                       std::to_string(iwg) + ") are its inverse")) << iwg;
        }
    }
}

TEST_F(TwoAxis, FilesRefusedWithTheirLine) {
    const std::string h5 = "t1\nt2\nt3\n";
    const std::string h8 = "title\ntext\n";
    const std::string h11 = "t1\nt2\nt3\nt4\n";
    const std::string tmp = " =>  Too many points";
    // The entries of lines are pieces of the expected messages. Several can belong to one
    // sentence, as " end at " and ", not at THMAX=" do, which leaves the printed numbers between
    // them open.
    struct row {
        const char* name;
        int code;
        std::string content;
        std::vector<std::string> lines;
    };
    // The numbers follow from the headers. In g5range ten points from 10.0 at 0.1 end at 10.9, not
    // 12.0. In d8counts two values of eight columns end at column 16, while the tenth starts at 9
    // x 8 + 1 = 73. In d8sigmas int(2 + 1.005) = 3 points are due, the third starting at column
    // 17. In v11short 10 to 16 at step 1 makes 7 points. In g5sigma the fourth parameter, 1, asks
    // for sigmas after the counts.
    const row rows[] = {
        {"g5range.dat", 5, h5 + " 10 0 0 0 0 0\n 10.0 0.1 12.0\n",
         {"g5range.dat, line 5: NPTS=10 points from THMIN=", " end at ", ", not at THMAX=", e}},
        {"g5many.dat", 5, h5 + " 5000 0 0 0 0 0\n", {"g5many.dat, line 4: the pattern holds 5000 points, at most 2000 can be read", tmp}},
        {"g5counts.dat", 5, h5 + " 4 0 0 0 0 0\n 1 1 4\n 5 6\n 7\n",
         {"g5counts.dat, line 7: the file ends after 3 of the 4 counts NPTS announces", e}},
        {"g5sigma.dat", 5, h5 + " 2 0 0 1 0 0\n 1 1 2\n 5 6\n 1.0 x\n",
         {"g5sigma.dat, line 7: standard deviation 2 \"x\" does not read as a number", e}},
        {"g5param.dat", 5, h5 + "! only a comment\n", {"g5param.dat, line 4: the file ends before the parameter line", e}},
        {"g5neg.dat", 5, h5 + " 2 0 0 0 0 0\n 1 1 2\n 5 -6\n",
         {"g5neg.dat, line 6: the count Y=-6.00000 gives a negative variance, and the weights of the pattern (Iwg=0) are its inverse", e}},
        {"d8counts.dat", 8, h8 + " 10.0 0.5 14.99\n    1000    1010\n",
         {"d8counts.dat, line 4: the line ends at column 16, before column 73 where the last value of point 10 must stand", e}},
        {"d8sigmas.dat", 8,
         h8 + " 10.0 0.5 11.0\n    1000    1010    1020\n    31.6\n",
         {"d8sigmas.dat, line 5: the line ends at column 8, before column 17 where the last value of point 3 must stand", e}},
        {"d8neg.dat", 8, h8 + " 10.0 0.5 10.5\n    1000   -1010\n", {"d8neg.dat, line 4: the count Y=-1010.00 gives a negative variance", e}},
        {"d8step.dat", 8, h8 + " 10.0 0.0 10.5\n", {"d8step.dat, line 3: the step must be positive, the header gives ", e}},
        {"v11zero.dat", 11, h11 + " 10.0 1.0 11.0\n    10       100     0       100\n",
         {"v11zero.dat, line 6: point 2: the counting time ", " is not positive", " =>  Zero time in *.DAT"}},
        {"v11short.dat", 11, h11 + " 10.0 1.0 16.0\n    10       100    10       100    10       100    10       100    10       100\n",
         {"v11short.dat, line 6: the file ends after 5 of the 7 points THMIN STEP THMAX announces", e}},
        {"v11title.dat", 11, "t1\nt2\n", {"v11title.dat, line 2: the file ends before heading line 3 of 4", e}},
        {"v11neg.dat", 11, h11 + " 10.0 1.0 11.0\n    10       100    10      -100\n",
         {"v11neg.dat, line 6: the count Y=-100.000 gives a negative variance", e}},
    };
    for (const row& r : rows) expect_refused(r.name, r.content, r.code, r.lines);
}

} // namespace
