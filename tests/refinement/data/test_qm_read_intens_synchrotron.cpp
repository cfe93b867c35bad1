// The synchrotron layouts (data-format codes 4 and -4): counts and standard
// deviations in blocks of ten with their guards, and the BNBL scans in
// angular blocks corrected for dead time, rate offset and monitor, against
// the correction worked out here in double precision; the files refused
// with their line.
#include <gtest/gtest.h>

#include <cmath>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;
namespace ktr = krsl_text_records;

namespace {

class Synchrotron : public read_intens_test {
protected:
    // Text that ends a refusal for bad intensity data. The rows with too many points end with a
    // different text, tmp below.
    const std::string e = stop_intensity;
};

// The corrected intensity and variance of one BNBL point (tau = 2.4621e-6).
struct bnbl_point {
    // The variance belongs to the corrected intensity, so it is on the scale of y and not of the
    // raw count.
    double y, var;
};
// c is the count, m the monitor, t the time divisor, moff the monitor offset, b the rate offset
// and m0 the reference monitor. The fraction d falls below 1 as the rate r grows. For c = 2000, m
// = 10100, t = 10, moff = 100, b = 0 and m0 = 10000, r is 200, d is 0.999508 and y is 200.0985.
bnbl_point corrected(double c, double m, double t, double moff, double b, double m0) {
    const double r = c / t, d = 1.0 - 2.4621e-6 * r;
    const double y = (r / d - b) * m0 / (m - moff);
    // f is the divisor that turns a count into an intensity. The variance of a count is the count
    // itself, so scaling by 1/f gives c / f^2, and the offset b, a constant, adds nothing. The
    // 2000 counts above have f = 9.99508 and a variance of 20.02.
    const double f = (m - moff) / m0 * t * d;
    // The floor tests the magnitude, so a small negative intensity also becomes 1. The variance
    // does not follow the floor: a zero count gives y = 1 with variance 0.
    return {std::fabs(y) < 0.01 ? 1.0 : y, c / (f * f)};
}

// synchrotron.dat: two comment lines, 13 points from 10 by 0.5.
TEST_F(Synchrotron, CountsAndSigmasWithTheirGuards) {
    data(1, fixture("synchrotron.dat"), 4);
    read(1);
    ASSERT_EQ(qp::npts(1), 13);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.5f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 16.0f);
    // The first count (0) takes the first count above 1.0e-5 (410); the
    // zero count of point 5 that of point 4; the zero sigma of point 3 is 1.
    const std::vector<float> y = {410, 410, 420, 430, 430, 450, 460, 470, 480, 490, 500, 510, 520};
    const std::vector<float> s = {20.0f, 20.5f, 1.0f, 20.7f, 21.0f, 21.2f, 21.4f, 21.7f, 21.9f, 22.1f, 22.4f, 22.6f, 22.8f};
    double ratio = 0.0;
    for (int i = 1; i <= 13; ++i) {
        EXPECT_FLOAT_EQ(qp::y(i, 1), y[i - 1]) << i;
        EXPECT_FLOAT_EQ(qp::var(i, 1), s[i - 1] * s[i - 1]) << i;
        EXPECT_FLOAT_EQ(qp::txv(i, 1), 10.0f + 0.5f * static_cast<float>(i - 1)) << i;
        // Summed from the values after the guards, because cnorm is the mean of variance over
        // intensity of the points as stored. Raw zero counts would divide by zero here.
        ratio += s[i - 1] * s[i - 1] / y[i - 1];
    }
    EXPECT_FLOAT_EQ(qp::var(3, 1), 1.0f);
    EXPECT_NEAR(qp::cnorm(1), ratio / 13.0, 1e-5);
}

TEST_F(Synchrotron, PairsOfLinesHoldExactlyThePoints) {
    // 401 points take 41 pairs of lines; 400 points 40 pairs (no extra
    // pair is needed, one that is there is not read).
    for (int npts : {401, 400}) {
        // The header ends at 0.1 * (npts - 1): 40.0 for 401 points and 39.9 for 400, since both
        // ends of the range are points.
        std::string s = "0.0 0.1 " + ktr::format("(f0.1)", 0.1f * static_cast<float>(npts - 1)) + "\n";
        // Integer division rounds up to whole pairs: (401 + 9) / 10 is 41 and (400 + 9) / 10 is
        // 40. The 41st pair is written with ten values although one point remains.
        for (int l = 0; l < (npts + 9) / 10; ++l) {
            // Point i gets the count i, so the check on the last point fails if the reader skips a
            // line or takes a line of deviations for counts.
            for (int j = 1; j <= 10; ++j) s += ktr::format("(f8.0)", static_cast<float>(10 * l + j));
            s += "\n";
            for (int j = 1; j <= 10; ++j) s += "     2.0";
            s += "\n";
        }
        write("p.dat", s + (npts == 400 ? "     9.0\n     9.0\n" : ""));
        data(1, "p.dat", 4);
        read(1);
        EXPECT_EQ(qp::npts(1), npts);
        EXPECT_FLOAT_EQ(qp::y(npts, 1), static_cast<float>(npts));
        EXPECT_FLOAT_EQ(qp::var(npts, 1), 4.0f);
    }
}

TEST_F(Synchrotron, NoCountAboveTheFloorIsRefused) {
    // A leading zero is replaced by the first count above the floor. With three zeros there is no
    // such count, so the pattern has to be refused.
    expect_refused("zeros.dat", "0 1 2\n       0       0       0\n     1.0     1.0     1.0\n", 4,
                   {"zeros.dat, line 2: no count of the pattern is above 1.0E-05: the counts cannot be weighted", e});
}

// bnbl.dat: OCT85, M0 = 10000, two blocks 10.0-10.4 and 10.4-10.8 by 0.1;
// the second repeats the last point of the first.
TEST_F(Synchrotron, BnblBlocksCorrectedForDeadTimeRateOffsetAndMonitor) {
    data(1, fixture("bnbl.dat"), -4);
    read(1);
    ASSERT_EQ(qp::npts(1), 9);
    EXPECT_EQ(qr::date1.str(), "OCT85");
    EXPECT_EQ(qr::dataid.trimmed(), "BNBL corundum scan 3");
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.1f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.8f);
    EXPECT_EQ(qp::iconstep(1), 1);
    struct raw {
        double c, m, t, moff, b;
    };
    // The count, monitor, time, monitor offset and rate offset of each point kept. Point 5, at
    // 10.4, stands in both blocks and has T = 10 and B = 0 here, so the reading of the first block
    // is the one expected. Points 6 to 9 follow from the second block with T = 20 and B = 5.
    const raw points[] = {{1000, 10100, 10, 100, 0}, {2000, 10100, 10, 100, 0}, {500, 5100, 10, 100, 0},
                          {0, 10100, 10, 100, 0},    {1500, 20100, 10, 100, 0}, {3000, 10100, 20, 100, 5},
                          {200, 10100, 20, 100, 5},  {800, 10100, 20, 100, 5},  {1200, 10100, 20, 100, 5}};
    double ratio = 0.0;
    for (int i = 1; i <= 9; ++i) {
        const raw& p = points[i - 1];
        const bnbl_point q = corrected(p.c, p.m, p.t, p.moff, p.b, 10000.0);
        EXPECT_NEAR(qp::y(i, 1), q.y, 2e-6 * std::fabs(q.y)) << i;
        // The tolerance is relative, and at point 4 it is zero, so a variance of exactly 0 is
        // required there.
        EXPECT_NEAR(qp::var(i, 1), q.var, 2e-6 * q.var) << i;
        EXPECT_NEAR(qp::txv(i, 1), 10.0 + 0.1 * (i - 1), 1e-5) << i;
        ratio += q.var / q.y;
    }
    // The published example: C = 1000, T = 10, M = 10100, MOFF = 100, M0 =
    // 10000, B = 0: Y = 100 / d, var = 1000 / (10 d)^2 with d = 1 - 2.4621e-4.
    const double d = 1.0 - 2.4621e-4;
    EXPECT_NEAR(qp::y(1, 1), 100.0 / d, 1e-4);
    // The literal value is checked as well, so that this line does not depend on the arithmetic of
    // the test.
    EXPECT_NEAR(qp::y(1, 1), 100.0246, 1e-4);
    EXPECT_NEAR(qp::var(1, 1), 1000.0 / (100.0 * d * d), 1e-5);
    EXPECT_FLOAT_EQ(qp::y(4, 1), 1.0f);   // a corrected intensity below 0.01 is 1
    EXPECT_FLOAT_EQ(qp::var(4, 1), 0.0f); // no count, no variance
    EXPECT_NEAR(qp::cnorm(1), ratio / 9.0, 1e-5);
    EXPECT_TRUE(has_line(listing(), "BNBL corundum scan 3"));
}

TEST_F(Synchrotron, BnblAug86PointsAndTwoBlocksOfTheEdgeCase) {
    // Blocks 10-20 and 20-30 by 0.1: 101 points each, 100 of the second used.
    auto point = [](float c, float m) {
        // In this layout the count fills columns 52-61 and the monitor columns 63-72, unlike the
        // OCT85 points built in the refusal test below.
        return std::string(51, ' ') + ktr::format("(f10.0,1x,f10.0)", c, m) + "\n";
    };
    std::string s = "AUG86two blocks\n" + ktr::format("(i8,f8.0,f10.0)", 2, 10000.0f, 0.0f) + "\n";
    s += ktr::format("(6f8.1)", 10.0f, 0.1f, 20.0f, 10.0f, 0.0f, 0.0f) + "\n";
    for (int i = 0; i < 101; ++i) s += point(100.0f + static_cast<float>(i), 10000.0f);
    s += ktr::format("(6f8.1)", 20.0f, 0.1f, 30.0f, 10.0f, 0.0f, 0.0f) + "\n";
    // Starting at 100 repeats the count 200 at 20 degrees, the last point of the first block. With
    // that duplicate dropped, 101 + 100 points remain and point i holds the count 99 + i on both
    // sides of the join.
    for (int i = 100; i < 201; ++i) s += point(100.0f + static_cast<float>(i), 10000.0f);
    write("aug.dat", s);
    data(1, "aug.dat", -4);
    read(1);
    ASSERT_EQ(qp::npts(1), 201);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 30.0f);
    // Points 101 and 102 lie on either side of the join: a duplicate kept or a point too many
    // dropped would shift the count of point 102 from 201.
    for (int i : {1, 101, 102, 201}) {
        const bnbl_point q = corrected(99.0 + i, 10000.0, 10.0, 0.0, 0.0, 10000.0);
        EXPECT_NEAR(qp::y(i, 1), q.y, 2e-6 * q.y) << i;
    }
}

TEST_F(Synchrotron, FilesRefusedWithTheirLine) {
    const std::string head = "OCT85id\n       1   10000         0\n";
    // Three decimals are needed here: the step 0.01 of bmany.dat would be written as 0.0 with the
    // f8.1 of the test above.
    auto block = [](float start, float step, float end, float t, float moff) {
        return ktr::format("(6f8.3)", start, step, end, t, moff, 0.0f) + "\n";
    };
    // The count ends at column 31 and the monitor starts at column 33, which are the columns the
    // message for bcut.dat names.
    auto pt = [](float c, float m) { return std::string(24, ' ') + ktr::format("(f7.0,1x,f7.0)", c, m) + "\n"; };
    const std::string tmp = " =>  Too many points";
    struct row {
        const char* name;
        int code;
        std::string content;
        // Pieces of the expected output. Where a message prints a measured value, a row may give
        // the text before and after it as two pieces and leave the number out.
        std::vector<std::string> lines;
    };
    // Each file has one fault, and comment lines count in the line numbers. In s4cut.dat two
    // counts of 8 columns end at column 16, so the third is missing from column 17. In bdead.dat
    // the rate 900000 makes 1 - 2.4621e-6 * 900000 about -1.22, which cannot be a divisor. In
    // bshort.dat 10 to 10.2 by 0.1 needs 3 points and has 2. The second block of bstep.dat starts
    // where the first ends, and that of bgap.dat keeps the step, so each reaches only its own
    // check.
    const row rows[] = {
        {"s4head.dat", 4, "! c\nten 0.5 16\n", {"s4head.dat, line 2: the line does not read as THMIN STEP THMAX", e}},
        {"s4sig.dat", 4, "10 0.5 11\n     100     100     100\n",
         {"s4sig.dat, line 2: the file ends before the standard deviations of points 1 to 3", e}},
        {"s4cut.dat", 4, "10 0.5 11\n     100     100\n     1.0     1.0     1.0\n",
         {"s4cut.dat, line 2: the line ends at column 16, before column 17 where the counts of points 1 to 3 must stand", e}},
        {"s4many.dat", 4, "0 0.001 10\n", {"s4many.dat, line 1: the pattern holds 10001 points, at most 2000 can be read", tmp}},
        {"s4nan.dat", 4, "10 0.5 10.5\n     NaN     100\n     1.0     1.0\n", {"s4nan.dat, line 2: the count Y=NaN is not a finite number", e}},
        {"bcode.dat", -4, "oct85id\n       1   10000         0\n" + block(10, 0.1f, 10.2f, 10, 0) + pt(1, 1),
         {"bcode.dat, line 1: the date code \"oct85\" in columns 1-5 is none of OCT85, FEB86 and AUG86", e}},
        {"bnone.dat", -4, "OCT85id\n       0   10000         0\n", {"bnone.dat, line 2: NBLOCK=0: the file holds no angular block", e}},
        {"bm0.dat", -4, "OCT85id\n       1       0         0\n", {"bm0.dat, line 2: the reference monitor M0=", e}},
        {"btime.dat", -4, head + block(10, 0.1f, 10.2f, 0, 0), {"btime.dat, line 3: the time divisor T=", e}},
        {"bmoff.dat", -4, head + block(10, 0.1f, 10.2f, 10, 100) + pt(100, 100),
         {"bmoff.dat, line 4: the monitor ", " does not exceed the monitor offset MOFF=", e}},
        {"bdead.dat", -4, head + block(10, 0.1f, 10.2f, 1, 0) + pt(900000, 1000),
         {"bdead.dat, line 4: the count rate ", " lies beyond the range of the dead-time correction", e}},
        {"bneg.dat", -4, head + block(10, 0.1f, 10.2f, 10, 0) + pt(-5, 1000), {"bneg.dat, line 4: the count ", e}},
        {"bshort.dat", -4, head + block(10, 0.1f, 10.2f, 10, 0) + pt(5, 1000) + pt(5, 1000),
         {"bshort.dat, line 5: the file ends before point 3 of the 3 of block 1", e}},
        {"bcut.dat", -4, head + block(10, 0.1f, 10.2f, 10, 0) + std::string(24, ' ') + "     5.\n",
         {"bcut.dat, line 4: the line ends at column 31, before column 33 where the count and the monitor must stand", e}},
        {"bstep.dat", -4,
         "OCT85id\n       2   10000         0\n" + block(10, 0.1f, 10.1f, 10, 0) + pt(5, 1000) + pt(5, 1000) +
             block(10.1f, 0.2f, 10.5f, 10, 0),
         {"bstep.dat, line 6: the step ", " of block 2 differs from the step of block 1", e}},
        {"bgap.dat", -4,
         "OCT85id\n       2   10000         0\n" + block(10, 0.1f, 10.1f, 10, 0) + pt(5, 1000) + pt(5, 1000) +
             block(11.0f, 0.1f, 11.2f, 10, 0),
         {"bgap.dat, line 6: START=", " of block 2 is not the end of the block before", e}},
        {"bmany.dat", -4, head + block(0, 0.01f, 30, 10, 0),
         {" => Program can handle 2000 points,  3001 points were input", "bmany.dat, line 3: the pattern holds 3001 points", tmp}},
    };
    for (const row& r : rows) expect_refused(r.name, r.content, r.code, r.lines);
}

TEST_F(Synchrotron, BnblDateCodeIsAskedForInTheListing) {
    write("code.dat", "AUG85id\n       1   10000         0\n");
    data(1, "code.dat", -4);
    // AUG85 is none of the three codes, so the read stops. The messages it returns are dropped
    // because only the question in the listing is checked, and that must be there although the run
    // is refused.
    stop_messages(1);
    EXPECT_TRUE(has_line(listing(), "     When was this data taken. OCT85,FEB86 or AUG86 ?"));
}

} // namespace
