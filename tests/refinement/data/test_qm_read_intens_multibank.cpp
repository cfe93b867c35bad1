// The multi-bank time-of-flight layout (data-format codes 14 and -14): the
// file header with its keywords, one bank per pattern from the file kept
// open, the intensity factor, zero sigmas and counts, RALF binning and its
// persistence, and the refused files.
#include <gtest/gtest.h>

#include <cmath>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;

namespace {

class MultiBank : public read_intens_test {};

TEST_F(MultiBank, TwoPatternsReadTheTwoBanksOfOneFile) {
    fixture("multibank.dat");
    data(1, "multibank.dat", 14, 1);
    data(2, "multibank.dat", -14, 1);
    read(1);
    EXPECT_TRUE(qr::keep_open);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 10.5f); // T=10.5K in the title
    EXPECT_EQ(qp::numor(1), 12345);        // "HRX12345" after the instrument name
    EXPECT_EQ(qr::txt2.trimmed(), "HRX");
    EXPECT_FLOAT_EQ(qr::fac_y, 2.0f);
    EXPECT_EQ(qp::iconstep(1), 0);
    ASSERT_EQ(qp::npts(1), 5);
    EXPECT_EQ(column(qp::txv, 1, 1, 5), (std::vector<float>{1000, 1001, 1003, 1006, 1010}));
    // FAC_Y = 2: y = 2 Y; var = (2 S)^2, or FAC_Y for a zero sigma or a zero count.
    EXPECT_EQ(column(qp::y, 1, 1, 5), (std::vector<float>{100, 120, 1.0e-5f, 80, 60}));
    EXPECT_EQ(column(qp::var, 1, 1, 5), (std::vector<float>{100, 2, 2, 16, 9}));
    EXPECT_EQ(column(qp::iww, 1, 1, 5), (std::vector<int>{1, 60, 1, 5, 7})); // max(1, nint(y / var))
    EXPECT_FLOAT_EQ(qp::step(1), 2.5f);
    EXPECT_FLOAT_EQ(qp::txv(6, 1), 1014.0f);

    read(2);
    EXPECT_FALSE(qr::keep_open); // the last pattern closes the file
    ASSERT_EQ(qp::npts(2), 4);
    EXPECT_EQ(column(qp::y, 2, 1, 4), (std::vector<float>{10, 12, 14, 16}));
    EXPECT_NEAR(qp::var(1, 2), 1.0f, 1e-5f);
    EXPECT_NEAR(qp::var(4, 2), 2.56f, 1e-5f);
    EXPECT_FLOAT_EQ(qp::step(2), 8.0f / 3.0f);
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " -> Format ISIS multi-bank"));
    EXPECT_TRUE(has_line(l, " -> Temperature read in Kelvin:   10.50"));
    EXPECT_TRUE(has_line(l, " -> COMMENT: # Instrument: HRX"));
    EXPECT_TRUE(has_line(l, "    Maximum R-expected: "));
}

TEST_F(MultiBank, RalfBankDividesByTheBinWidthAndStaysRalfForTheRun) {
    fixture("multibank_ralf.dat");
    fixture("multibank.dat");
    data(1, "multibank_ralf.dat", 14, 1);
    data(2, "multibank.dat", 14, 1);
    read(1);
    EXPECT_TRUE(qr::ralf_type);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 300.0f); // no K after T=: the TSAMP comment gives it
    // 5 lines give 4 points; y = 1000 Y / (TOF(i+1) - TOF(i)), var = (1000 S)^2 / w^2.
    ASSERT_EQ(qp::npts(1), 4);
    EXPECT_EQ(column(qp::txv, 1, 1, 4), (std::vector<float>{1000, 1002, 1006, 1007}));
    const float w[] = {2, 4, 1, 4};
    const float yr[] = {0.02f, 0.03f, 0.05f, 0.01f};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_NEAR(qp::y(i, 1), 1000.0f * yr[i - 1] / w[i - 1], 1e-4f) << i;
        EXPECT_NEAR(qp::var(i, 1), std::pow(100.0f * yr[i - 1] / w[i - 1], 2.0f), 1e-3f) << i;
        EXPECT_EQ(qp::iww(i, 1), static_cast<int>(std::lround(qp::y(i, 1) / qp::var(i, 1)))) << i;
    }
    // The mean step of the points kept: (1007 - 1000) / 3.
    EXPECT_FLOAT_EQ(qp::step(1), 7.0f / 3.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 1007.0f);

    read(2); // a file without RALF, read as RALF after the first
    ASSERT_EQ(qp::npts(2), 4);
    EXPECT_NEAR(qp::y(1, 2), 2.0f * 50.0f / 1.0f, 1e-4f);
    EXPECT_NEAR(qp::y(2, 2), 2.0f * 60.0f / 2.0f, 1e-4f);
    EXPECT_TRUE(has_line(listing(), " => Input Data for RALF binning type are internally modified"));
}

TEST_F(MultiBank, OnlyTheBankLineOfTheFileHeaderSaysRalfAndANewRunForgetsIt) {
    write("late.dat", "title\nBANK 1\n1000 1 0.1\n1002 1 0.1\nBANK 2 RALF\n2000 1 0.1\n2004 1 0.1\n2006 1 0.1\n");
    data(1, "late.dat", 14, 1);
    data(2, "late.dat", 14, 1);
    read(1);
    read(2);
    EXPECT_FALSE(qr::ralf_type);
    EXPECT_EQ(qp::npts(2), 3);
    EXPECT_FLOAT_EQ(qp::y(1, 2), 1000.0f);
    // After a RALF run, the next run starts without RALF.
    data(1, fixture("multibank_ralf.dat"), 14, 1);
    qp::n_patt = 1;
    read(1);
    EXPECT_TRUE(qr::ralf_type);
    qr::start_run();
    EXPECT_FALSE(qr::ralf_type);
    data(1, "late.dat", 14, 1);
    read(1);
    EXPECT_EQ(qp::npts(1), 2);
    EXPECT_FLOAT_EQ(qp::y(1, 1), 1000.0f);
}

TEST_F(MultiBank, HeaderTemperatureAndRunNumberThatDoNotReadAreSaid) {
    write("h.dat", "title T=cold K\nInstrument: HRX\nRun number : HRXnone\nTEMP2 5.5\nBANK 1\n1 2 3\n2 3 4\n");
    data(1, "h.dat", 14, 1);
    qp::numor(1) = 7;
    read(1);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 5.5f);
    EXPECT_EQ(qp::numor(1), 0);
    EXPECT_TRUE(has_line(messages(), "h.dat, line 3: WARNING: the run number does not read as a number and is taken as 0"));
}

TEST_F(MultiBank, DefaultFactorIsAThousand) {
    write("d.dat", "title\nBANK 1\n1000 1 0.1\n1001 2 0.0\n1002 0.0001 0.2\n");
    data(1, "d.dat", 14, 1);
    read(1);
    EXPECT_EQ(column(qp::y, 1, 1, 2), (std::vector<float>{1000, 2000}));
    EXPECT_FLOAT_EQ(qp::y(3, 1), 0.1f);
    EXPECT_EQ(column(qp::var, 1, 1, 3), (std::vector<float>{10000, 1000, 40000}));
}

// Tabs between the values of a point, two of them or a tab beside blanks
// as an editor aligns columns, are blanks: the point reads as it does with
// blanks, with no empty value between its numbers.
TEST_F(MultiBank, TabsBetweenTheValuesOfAPointReadAsBlanks) {
    write("t.dat", "title\nBANK 1\n1000\t\t1\t0.1\n1001 \t2\t 0.2\n1002\t3\t\t0.3\n");
    data(1, "t.dat", 14, 1);
    read(1);
    ASSERT_EQ(qp::npts(1), 3);
    EXPECT_EQ(column(qp::txv, 1, 1, 3), (std::vector<float>{1000, 1001, 1002}));
    EXPECT_EQ(column(qp::y, 1, 1, 3), (std::vector<float>{1000, 2000, 3000}));
    EXPECT_EQ(column(qp::var, 1, 1, 3), (std::vector<float>{10000, 40000, 90000}));
}

TEST_F(MultiBank, ZeroLineEndsTheBankAndZeroTimeWithCountsIsAPoint) {
    write("z.dat", "title\nBANK 1\n0 5 1\n10 6 1\n0 0 0\n20 7 1\n");
    data(1, "z.dat", 14, 1);
    read(1);
    EXPECT_EQ(column(qp::txv, 1, 1, qp::npts(1)), (std::vector<float>{0, 10}));
}

TEST_F(MultiBank, NextPatternAfterABankEndedByZerosReadsTheNextBank) {
    // Bank 1 ends at its line of zeros; the line after it is not bank 2's.
    write("zz.dat", "title\nBANK 1\n10 6 1\n20 7 1\n0 0 0\n30 8 1\n# c\nBANK 2\n100 1 1\n110 2 1\n120 3 1\n");
    data(1, "zz.dat", 14, 1);
    data(2, "zz.dat", 14, 1);
    read(1);
    EXPECT_EQ(column(qp::txv, 1, 1, qp::npts(1)), (std::vector<float>{10, 20}));
    EXPECT_TRUE(has_line(messages(), "zz.dat, line 5: WARNING: the line of zeros ends the bank; 1 data line(s) after it, "
                                     "before the next BANK line, are not read"));
    read(2);
    EXPECT_EQ(column(qp::txv, 2, 1, qp::npts(2)), (std::vector<float>{100, 110, 120}));
    // Zeros as the last data line of a bank, right before the next BANK line: no warning.
    write("z2.dat", "title\nBANK 1\n10 6 1\n20 7 1\n0 0 0\nBANK 2\n100 1 1\n110 2 1\n");
    qr::start_run();
    catch_messages();
    data(1, "z2.dat", 14, 1);
    data(2, "z2.dat", 14, 1);
    read(1);
    read(2);
    EXPECT_EQ(column(qp::txv, 2, 1, qp::npts(2)), (std::vector<float>{100, 110}));
    EXPECT_FALSE(has_line(messages(), "z2.dat"));
}

TEST_F(MultiBank, AcceptanceWindowAndNoVariances) {
    write("w.dat", "title\nBANK 1\n100 5 0\n200 6 0\n300 7 0\n400 8 0\n");
    data(1, "w.dat", 14, 1);
    qp::low_range(1) = 150.0f;
    qp::high_range(1) = 350.0f;
    read(1);
    EXPECT_EQ(column(qp::txv, 1, 1, qp::npts(1)), (std::vector<float>{200, 300}));
    EXPECT_EQ(column(qp::var, 1, 1, 2), (std::vector<float>{6000, 7000})); // var = y without sigmas
    EXPECT_TRUE(has_line(listing(), "    Warning! Problem reading variances! => Variance assumed to be equal to Intensity"));
}

TEST_F(MultiBank, ZeroCountWithoutVariancesKeepsTheVarianceFacY) {
    // Without sigmas the counts are the variances, but a zero count (held at
    // 1e-5) keeps the variance FAC_Y it was given, not 1e-5.
    write("zc.dat", "title\nBANK 1\n100 5 0\n200 0 0\n300 7 0\n");
    data(1, "zc.dat", 14, 1);
    read(1);
    ASSERT_EQ(qp::npts(1), 3);
    EXPECT_EQ(column(qp::y, 1, 1, 3), (std::vector<float>{5000, 1.0e-5f, 7000}));
    EXPECT_EQ(column(qp::var, 1, 1, 3), (std::vector<float>{5000, 1000, 7000}));
}

TEST_F(MultiBank, SameFileIn2ThetaUnitsIsReadFromTheTopAgain) {
    fixture("multibank.dat");
    data(1, "multibank.dat", 14, 0);
    data(2, "multibank.dat", 14, 0);
    read(1);
    EXPECT_FALSE(qr::keep_open);
    read(2);
    EXPECT_EQ(column(qp::y, 2, 1, 5), column(qp::y, 1, 1, 5));
}

TEST_F(MultiBank, BadFilesStopTheRunWithTheLine) {
    const std::string p = " =>  Error reading a profile DATA file:";
    const std::string stop = " =>  Program interrupted";
    struct row {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"empty.dat", "", {p, "empty.dat: the file is empty", stop}},
        {"nobank.dat", "title\ncomment\n", {p, "nobank.dat, line 2: the file ends before its first BANK line", stop}},
        {"fac.dat", "title\nfac_y none\nBANK 1\n", {p, "fac.dat, line 2: the fac_y line does not give a positive intensity factor", stop}},
        {"facneg.dat", "title\nfac_y -1\nBANK 1\n", {p, "facneg.dat, line 2: the fac_y line does not give a positive intensity factor", stop}},
        {"word.dat", "title\nBANK 1\n1 2 3\n2 x 3\n", {p, "FindFMT: invalid character in a numeric field !", "line:      4 !", stop}},
        {"one.dat", "title\nBANK 1\n1 2 3\n", {"one.dat, line 3: 1 profile point(s) in the bank: a pattern needs at least two"}},
        {"ralf.dat", "title\nBANK 1 RALF\n10 2 3\n12 2 3\n12 2 3\n", {p, "ralf.dat, line 5: the times of flight of RALF bins must increase", stop}},
    };
    for (const row& r : rows) {
        write(r.name, r.content);
        qr::start_run();
        data(1, r.name, 14, 1);
        const std::vector<std::string> m = stop_messages(1);
        for (const std::string& l : r.lines) EXPECT_TRUE(has_line(m, l)) << r.name << ": " << l << "\n" << testing::PrintToString(m);
    }
}

TEST_F(MultiBank, NoFurtherBankForTheNextPatternIsAnError) {
    write("b.dat", "title\nBANK 1\n1 2 3\n2 3 4\n");
    data(1, "b.dat", 14, 1);
    data(2, "b.dat", 14, 1);
    read(1);
    const std::vector<std::string> m = stop_messages(2);
    EXPECT_TRUE(has_line(m, "b.dat, line 4: 0 profile point(s) in the bank: a pattern needs at least two"));
}

TEST_F(MultiBank, MorePointsThanTheCapacityAreRefused) {
    size_model(1, 6); // 5 points; a RALF bank may hold one line more
    std::string bank;
    for (int i = 1; i <= 6; ++i) bank += std::to_string(1000 + i) + " 1 0.1\n";
    write("p.dat", "title\nBANK 1\n" + bank);
    data(1, "p.dat", 14, 1);
    std::vector<std::string> m = stop_messages(1);
    EXPECT_TRUE(has_line(m, "p.dat, line 8: the pattern holds 6 points, at most 5 can be read"));
    write("r.dat", "title\nBANK 1 RALF\n" + bank);
    data(1, "r.dat", 14, 1);
    read(1);
    EXPECT_EQ(qp::npts(1), 5);
}

} // namespace
