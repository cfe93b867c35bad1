// The GSAS layout (data-format code 12): STD records with counter numbers
// and in time of flight, ESD records, ALT records with RALF and CONST
// binning, banks read one per pattern from the file kept open, the usable
// range, and the refused files.
#include <gtest/gtest.h>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;

namespace {

class GSAS : public read_intens_test {};

// Counter number and intensity of the 23 points of gsas_std.gsa (a blank
// counter field reads as 0).
const std::vector<std::pair<int, float>> std_points = {
    {0, 100}, {1, 113}, {1, 126}, {0, 139}, {2, 0},   {1, 165}, {0, 178}, {1, 191}, {1, 204}, {-1, 50}, {1, 230}, {1, 243},
    {0, 256}, {1, 269}, {1, 282}, {0, 295}, {1, 308}, {1, 321}, {0, 334}, {1, 347}, {1, 360}, {0, 373}, {1, 386}};

TEST_F(GSAS, StdRecordsWithCounterNumbers) {
    data(1, fixture("gsas_std.gsa"), 12);
    read(1);
    ASSERT_EQ(qp::npts(1), 23);
    EXPECT_EQ(qp::iconstep(1), 1);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f); // BCOEF(1) = 1000 hundredths of a degree
    EXPECT_FLOAT_EQ(qp::step(1), 0.02f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.44f);
    EXPECT_FLOAT_EQ(qp::cnorm(1), 1.0f);
    for (int i = 1; i <= 23; ++i) {
        const auto [c, yv] = std_points[static_cast<std::size_t>(i - 1)];
        const int w = c <= 0 ? 1 : c;          // a counter number of 0 or below counts once
        const float y = yv <= 0.0f ? 1.0f : yv; // a zero count becomes 1
        EXPECT_EQ(qp::iww(i, 1), w) << i;
        EXPECT_FLOAT_EQ(qp::y(i, 1), y) << i;
        EXPECT_FLOAT_EQ(qp::var(i, 1), y / static_cast<float>(w)) << i;
        EXPECT_FLOAT_EQ(qp::txv(i, 1), 10.0f + static_cast<float>(i - 1) * 0.02f) << i;
    }
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " => Heading of GSAS file:"));
    EXPECT_TRUE(has_line(l, " => Number of items read in BANK line:  9"));
    EXPECT_TRUE(has_line(l, " -> IBANK,NCHAN,NREC:     1   23    3"));
    EXPECT_TRUE(has_line(l, " -> COEFFS          :       1000.000         2.000         0.000         0.000"));
    EXPECT_TRUE(has_line(l, " -> DATTYP          : STD"));
}

// A bank of 100,000 channels (a MaxPOINT the dimension file may raise to a
// million) was listed as " -> IBANK,NCHAN,NREC:     1*****10000": a count
// beyond the five columns of 3I5 is now written whole after a blank, and
// the counts that fit are listed as before.
TEST_F(GSAS, ACountBeyondFiveColumnsIsListedWhole) {
    size_model(2, 100001);
    std::string text = "Bank of 100000 channels\nInstrument parameter file: none\nBANK 1 100000 10000 CONST 1000.00 2.00 0 0 STD\n";
    for (int r = 0; r < 10000; ++r) {
        for (int p = 0; p < 10; ++p) text += " 1   100";
        text += "\n";
    }
    write("wide.gsa", text);
    data(1, "wide.gsa", 12);
    read(1);
    EXPECT_EQ(qp::npts(1), 100000);
    EXPECT_TRUE(has_line(listing(), " -> IBANK,NCHAN,NREC:     1 100000 10000"));
}

TEST_F(GSAS, StdTimeOfFlightTakesTheCoefficientsAsMicroseconds) {
    data(1, fixture("gsas_std_tof.gsa"), 12);
    qp::jobtyp(1) = -1;
    read(1);
    ASSERT_EQ(qp::npts(1), 12); // eight items: DATYP stays STD
    EXPECT_FLOAT_EQ(qp::thmin(1), 1000.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 2.0f);
    for (int i = 1; i <= 12; ++i) {
        EXPECT_FLOAT_EQ(qp::y(i, 1), 10.0f * static_cast<float>(i - 1) + 5.0f) << i;
        EXPECT_FLOAT_EQ(qp::var(i, 1), qp::y(i, 1)) << i;
        EXPECT_EQ(qp::iww(i, 1), 1);
    }
}

TEST_F(GSAS, EsdRecordsGiveSquaredDeviationsAndTheirMeanRatio) {
    data(1, fixture("gsas_esd.gsa"), 12);
    read(1);
    ASSERT_EQ(qp::npts(1), 12);
    for (int i = 1; i <= 12; ++i) {
        const float y = i == 4 ? 0.0f : 200.0f + 10.0f * static_cast<float>(i - 1);
        const float d = i == 4 ? 2.0f : 10.0f + static_cast<float>(i - 1);
        EXPECT_FLOAT_EQ(qp::y(i, 1), y) << i;
        EXPECT_FLOAT_EQ(qp::var(i, 1), d * d) << i;
    }
    // The zero intensity with deviation 2 brings 4 / 0.001 into the mean.
    EXPECT_NEAR(qp::cnorm(1), 334.2216894, 1e-3);
}

TEST_F(GSAS, AltRalfBanksOnePerPattern) {
    fixture("gsas_alt_ralf.gsa");
    data(1, "gsas_alt_ralf.gsa", 12, 1);
    data(2, "gsas_alt_ralf.gsa", 12, 1);
    qp::jobtyp(1) = qp::jobtyp(2) = -1;
    read(1);
    EXPECT_TRUE(qr::keep_open);
    ASSERT_EQ(qp::npts(1), 8); // nine triplets: the last ends the last bin
    EXPECT_EQ(qp::iconstep(1), 0);
    const float y[] = {750.0f, 583.33333f, 500.0f, 450.0f, 416.66667f, 392.85714f, 375.0f, 361.11111f};
    const float v[] = {62500.0f, 28900.0f, 16900.0f, 11236.0f, 8100.0f, 6173.4694f, 4900.0f, 4011.1111f};
    const float t[] = {1000, 1002, 1005, 1009, 1014, 1020, 1027, 1035};
    for (int i = 1; i <= 8; ++i) {
        EXPECT_FLOAT_EQ(qp::txv(i, 1), t[i - 1]) << i;
        EXPECT_NEAR(qp::y(i, 1), y[i - 1], 1e-3f) << i;
        EXPECT_NEAR(qp::var(i, 1), v[i - 1], 1e-2f) << i;
    }
    // The mean of var / y over the eight points kept.
    EXPECT_NEAR(qp::cnorm(1), 31.3717155, 1e-4);
    EXPECT_FLOAT_EQ(qp::thmin(1), 1000.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 2.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 1035.0f);

    read(2);
    EXPECT_FALSE(qr::keep_open);
    ASSERT_EQ(qp::npts(2), 3);
    EXPECT_EQ(column(qp::txv, 2, 1, 3), (std::vector<float>{2000, 2002, 2006}));
    EXPECT_EQ(column(qp::y, 2, 1, 3), (std::vector<float>{500, 500, 500}));
    EXPECT_TRUE(has_line(listing(), "                FMT = 4(F8.0,F7.4,F5.4)"));
}

TEST_F(GSAS, AltConstTakesStartAndStepInThePositionUnit) {
    data(1, fixture("gsas_alt_const.gsa"), 12);
    qp::jobtyp(1) = -1;
    read(1);
    ASSERT_EQ(qp::npts(1), 5);
    EXPECT_EQ(qp::iconstep(1), 1);
    // BCOEF(1) = 32000 and BCOEF(2) = 64 are divided by 32 like the positions.
    EXPECT_FLOAT_EQ(qp::thmin(1), 1000.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 2.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 1008.0f);
    for (int i = 1; i <= 5; ++i)
        EXPECT_FLOAT_EQ(qp::txv(i, 1), qp::thmin(1) + static_cast<float>(i - 1) * qp::step(1)) << i;
    // The third triplet has no decimal points: F7.4 and F5.2 supply them.
    EXPECT_EQ(column(qp::y, 1, 1, 5), (std::vector<float>{1.0f, 2.0f, 1.2345f, 4.0f, 5.0f}));
    EXPECT_EQ(column(qp::var, 1, 1, 5), (std::vector<float>{0.25f, 0.0625f, 0.75f * 0.75f, 1.0f, 4.0f}));
    EXPECT_NEAR(qp::cnorm(1), 0.35738001, 1e-6);
}

TEST_F(GSAS, UsableRangeKeepsThePointsWithinItTogetherWithTheirCounterNumbers) {
    data(1, fixture("gsas_std.gsa"), 12);
    qp::low_range(1) = 10.07f;
    qp::high_range(1) = 10.31f;
    read(1);
    ASSERT_EQ(qp::npts(1), 12); // points 5 to 16
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.08f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.30f);
    EXPECT_EQ(qp::iww(1, 1), 2);
    EXPECT_FLOAT_EQ(qp::var(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(qp::y(2, 1), 165.0f);
    // With one limit at 1 or below nothing is filtered.
    qp::low_range(1) = 0.0f;
    read(1);
    EXPECT_EQ(qp::npts(1), 23);
}

TEST_F(GSAS, BadFilesStopTheRunWithTheLine) {
    const std::string e = " =>  Error on Intensity file, check your instr parameter!";
    const std::string head = "title\n";
    struct row {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"nobank.gsa", "1\n2\n3\n4\n5\n6\n7\nBANK 1 2 1 CONST 1000 2 0 0 STD\n",
         {"nobank.gsa, line 7: none of the first seven lines begins with BANK", " => Error in the input GSAS-file: BANK not found!"}},
        {"stdralf.gsa", head + "BANK 1 2 1 RALF 1000 2 0 0 STD\n",
         {"stdralf.gsa, line 2: the bank has BINTYP=RALF and DATYP=STD", " => Only BINTYP=CONST is allowed for standard data"}},
        {"esdralf.gsa", head + "BANK 1 2 1 RALF 1000 2 0 0 ESD\n", {" => Only BINTYP=CONST is allowed for ESD data"}},
        {"altslog.gsa", head + "BANK 1 2 1 SLOG 1000 2 0 0 ALT\n", {" => Only BINTYP=RALF or CONST is allowed for ALT data"}},
        {"fxye.gsa", head + "BANK 1 2 1 CONST 1000 2 0 0 FXYE\n",
         {"fxye.gsa, line 2: the data layout DATYP=FXYE is none of STD, ESD and ALT: the bank cannot be read", e}},
        {"nchan.gsa", head + "BANK 1 many 1 CONST 1000 2 0 0 STD\n",
         {"nchan.gsa, line 2: item 2 of the BANK line (NCHAN) \"many\" does not read as a number", e}},
        {"items.gsa", head + "BANK 1 5 1 CONST 1000\n", {"items.gsa, line 2: the BANK line gives fewer than two binning coefficients", e}},
        {"step.gsa", head + "BANK 1 5 1 CONST 1000 0 0 0 ESD\n", {"step.gsa, line 2: the step BCOEF(2)=", e}},
        {"one.gsa", head + "BANK 1 1 1 CONST 1000 2 0 0 STD\n",
         {"one.gsa, line 2: 1 profile point(s) announced by the BANK line: a pattern needs at least two", e}},
        {"many.gsa", head + "BANK 1 2001 201 CONST 1000 2 0 0 STD\n",
         {"many.gsa, line 2: the pattern holds 2001 points, at most 2000 can be read", " =>  Too many points"}},
        // A record of two counts where ten are due, the last record after
        // it: its blank fields are no counts.
        {"short.gsa", head + "BANK 1 12 2 CONST 1000 2 0 0 STD\n 1   100 1   101\n",
         {"short.gsa, line 3: the line ends at column 16, before column 73 where the first value of point 10 must stand", e}},
        {"ended.gsa", head + "BANK 1 12 2 CONST 1000 2 0 0 STD\n" + std::string(79, ' ') + "7\n",
         {"ended.gsa, line 3: the file ends after 10 of the 12 points the BANK line announces", e}},
        // A blank line among the records (an edited file) or a record cut
        // short read as zeros, and every count after them at the abscissa of
        // another point.
        {"blank.gsa", head + "BANK 1 12 2 CONST 1000 2 0 0 ESD\n\n   100.0    10.0   110.0    10.0\n",
         {"blank.gsa, line 3: the line ends at column 0, before column 65 where the first value of point 5 must stand", e}},
        {"cut.gsa", head + "BANK 1 7 1 CONST 1000 2 0 0 ESD\n   100.0    10.0   110.0    10.0   120.0\n   130.0    10.0\n",
         {"cut.gsa, line 3: the line ends at column 40, before column 65 where the first value of point 5 must stand", e}},
        {"blanklast.gsa", head + "BANK 1 12 2 CONST 1000 2 0 0 STD\n" + std::string(79, ' ') + "7\n\n",
         {"blanklast.gsa, line 4: the line ends at column 0, before column 9 where the first value of point 12 must stand",
          e}},
        // The last record of a file cut in the middle of its line, which
        // read the points it lost as zeros.
        {"cutlast.gsa", head + "BANK 1 8 2 CONST 1000 2 0 0 ESD\n" + std::string(79, ' ') + "7\n   100.0    10.0   1\n",
         {"cutlast.gsa, line 4: the line ends at column 20, before column 33 where the first value of point 8 must stand",
          e}},
        {"letters.gsa", head + "BANK 1 3 1 CONST 1000 2 0 0 ESD\n   100.0    10.0   abc.0    10.0   120.0    10.0\n",
         {"letters.gsa, line 3: the record does not read by the format (10f8.0)", e}},
        {"order.gsa", head + "BANK 1 3 1 RALF 32000 64 0 0 ALT\n 32000.0 1.0000 0.10 32000.0 2.0000 0.20 32064.0 3.0000 0.30\n",
         {"order.gsa, line 3: the times of flight of RALF bins must increase: point 2 does not follow point 1", e}},
    };
    for (const row& r : rows) {
        write(r.name, r.content);
        data(1, r.name, 12);
        const std::vector<std::string> m = stop_messages(1);
        for (const std::string& l : r.lines) EXPECT_TRUE(has_line(m, l)) << r.name << ": " << l << "\n" << testing::PrintToString(m);
        EXPECT_EQ(m.back(), r.lines.back()) << r.name;
    }
}

TEST_F(GSAS, NextBankOfAFileKeptOpenMustBeABankLine) {
    write("two.gsa", "title\nBANK 1 2 1 CONST 1000 2 0 0 ESD\n   100.0    10.0   200.0    10.0\nnot a bank\n");
    data(1, "two.gsa", 12, 1);
    data(2, "two.gsa", 12, 1);
    read(1);
    EXPECT_TRUE(qr::keep_open);
    const std::vector<std::string> m = stop_messages(2);
    EXPECT_TRUE(has_line(m, "two.gsa, line 4: the next bank of the file does not begin with a BANK line"));
    EXPECT_EQ(m.back(), " => Error in the input GSAS-file: BANK not found!");
}

} // namespace
