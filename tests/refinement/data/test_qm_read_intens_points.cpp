// The one check of the observed points that every reader goes through: a
// typing error in a data file (an abscissa that does not increase, a count
// that is not a finite number or lies beyond 1e15, a negative count whose
// inverse would be the weight) stops the run naming the file and the line, instead of giving a
// pattern whose R-factors are NaN.
#include <gtest/gtest.h>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;

namespace {

class ObservedPoints : public read_intens_test {};

const std::string comments = "c\nc\nc\nc\nc\nc\n";

TEST_F(ObservedPoints, EveryReaderRefusesBadPointsNamingFileAndLine) {
    struct row {
        const char* file;
        std::string text;
        int code, unit, iwg;
        std::string message; // a message line, whole
    };
    const std::string tof_head = "TITLE T=10K\nBANK 1 5\n";
    const row rows[] = {
        // X, Y, sigma: 460.4 typed for 46.04 (the point after it is refused,
        // and the message names the line of the one before it too).
        {"typo.xy", comments + "46.02 100 10\n460.4 110 10\n46.06 120 10\n", 10, 0, 0,
         "typo.xy, line 9: the abscissae must increase: X=46.0600 follows X=460.400 (line 8)"},
        {"equal.xy", comments + "1.0 100 10\n\n! a comment\n1.0 110 10\n", 10, 0, 0,
         "equal.xy, line 10: the abscissae must increase: X=1.00000 follows X=1.00000 (line 7)"},
        {"huge.xy", comments + "1.0 100 10\n2.0 1e39 10\n3.0 120 10\n", 10, 0, 0,
         "huge.xy, line 8: the count Y=Inf is not a finite number"},
        {"sig.xy", comments + "1.0 100 10\n2.0 110 1e30\n3.0 120 10\n", 10, 0, 0,
         "sig.xy, line 8: the variance Inf of the count is not a finite number"},
        // A finite count or sigma beyond 1e15 (a 1e20 typed into a field): the
        // squares the fit sums in single precision would overflow.
        {"count.xy", comments + "1.0 100 10\n2.0 1e20 10\n3.0 120 10\n", 10, 0, 0,
         "count.xy, line 8: the count Y=0.100000E+21 lies beyond 1.0E+15 in magnitude, the largest count "
         "(its square is summed in single precision)"},
        {"sigma.xy", comments + "1.0 100 10\n2.0 110 1e16\n3.0 120 10\n", 10, 0, 0,
         "sigma.xy, line 8: the sigma 0.100000E+17 of the count lies beyond 1.0E+15 (its square is summed in "
         "single precision)"},
        {"count.dat", "1.0 1.0 4.0\n10 20\n2e15 40\n", 0, 0, 1,
         "count.dat, line 3: the count Y=0.200000E+16 lies beyond 1.0E+15 in magnitude, the largest count "
         "(its square is summed in single precision)"},
        // A multi-bank count, named as scaled by FAC_Y (1000 here), which the
        // message says (the file gives 3e15).
        {"bank.dat", tof_head + "1000 10 1\n1001 3e15 1\n1002 10 1\n", 14, 1, 1,
         "bank.dat, line 4: the count Y=0.300000E+19 (1000.00 times the file's, its FAC_Y) lies beyond 1.0E+15 in "
         "magnitude, the largest count (its square is summed in single precision)"},
        // The count of an X, Y, sigma file is held times the FAC_Y of its
        // INTER line, which the message says (the file gives 3e12).
        {"inter.xy", "XYDATA\nINTER 1.0 1000.0 0 0.0\nh\nh\nh\nh\n1.0 10 1\n2.0 3e12 1\n3.0 10 1\n", 10, 0, 1,
         "inter.xy, line 8: the count Y=0.300000E+16 (1000.00 times the file's, its FAC_Y) lies beyond 1.0E+15 in "
         "magnitude, the largest count (its square is summed in single precision)"},
        {"bank_sigma.dat", tof_head + "1000 10 1\n1001 10 3e15\n1002 10 1\n", 14, 1, 1,
         "bank_sigma.dat, line 4: the sigma 0.300000E+19 (1000.00 times the file's, its FAC_Y) of the count lies "
         "beyond 1.0E+15 (its square is summed in single precision)"},
        // Free format: the variance of a count is the count.
        {"neg.dat", "1.0 1.0 6.0\n10 20 30\n40 -5 60\n", 0, 0, 0,
         "neg.dat, line 3: the count Y=-5.00000 gives a negative variance, and the weights of the pattern "
         "(Iwg=0) are its inverse"},
        // 3e38 is finite but beyond 1e15: refused before the 4e38 (Inf) after it.
        {"big.dat", "1.0 1.0 4.0\n10 20\n3e38 4e38\n", 0, 0, 0,
         "big.dat, line 3: the count Y=0.300000E+39 lies beyond 1.0E+15 in magnitude, the largest count "
         "(its square is summed in single precision)"},
        // Multi-bank time of flight.
        {"tof.dat", tof_head + "1000 10 1\n1001 10 1\n999 10 1\n", 14, 1, 0,
         "tof.dat, line 5: the abscissae must increase: X=999.000 follows X=1001.00 (line 4)"},
    };
    for (const row& r : rows) {
        write(r.file, r.text);
        data(1, r.file, r.code, r.unit);
        qp::iwgt(1) = r.iwg;
        const std::vector<std::string> m = stop_messages(1);
        EXPECT_TRUE(has_line(m, r.message)) << r.file << "\n" << testing::PrintToString(m);
        ASSERT_FALSE(m.empty());
        EXPECT_NE(m.back().find("Error on Intensity file"), std::string::npos) << r.file;
    }
}

TEST_F(ObservedPoints, LinesOfXAloneAndNegativeSigmasAreRefusedAtTheirLine) {
    // Lines X, Y, SIGMA of an X, Y, sigma file and of a multi-bank file: a
    // line cut short after its X (the end of a file cut in the middle of its
    // last line) would read a count of 0, and a negative sigma is no
    // standard deviation (its square hid the sign).
    struct row {
        const char* file;
        std::string text;
        int code, unit;
        std::string message;
    };
    const std::string tof_head = "TITLE T=10K\nBANK 1 5\n";
    const row rows[] = {
        {"alone.xy", comments + "10.0 100 10\n10.1 110 10\n10.2", 10, 0,
         "alone.xy, line 9: the line gives X=10.2000 alone, without its count Y (a line cut short loses its count)"},
        {"alone_tab.xy", comments + "10.0\t100\n10.1\n10.2\t120\n", 10, 0,
         "alone_tab.xy, line 8: the line gives X=10.1000 alone, without its count Y (a line cut short loses its count)"},
        {"negative.xy", comments + "10.0 100 10\n10.1 110 -10\n10.2 120 11\n", 10, 0,
         "negative.xy, line 8: the sigma -10.0000 of the count is negative: a standard deviation is 0 or more"},
        {"negative_d.xy", comments + "10.0 100 10\n10.1 110 -1.0D+01\n", 10, 0,
         "negative_d.xy, line 8: the sigma -10.0000 of the count is negative: a standard deviation is 0 or more"},
        {"alone.dat", tof_head + "1000 10 1\n1001 12 1\n1003", 14, 1,
         "alone.dat, line 5: the line gives X=1003.00 alone, without its count Y (a line cut short loses its count)"},
        {"negative.dat", tof_head + "1000 10 1\n1001 12 -1\n1003 14 1\n", 14, 1,
         "negative.dat, line 4: the sigma -1.00000 of the count is negative: a standard deviation is 0 or more"},
    };
    for (const row& r : rows) {
        write(r.file, r.text);
        data(1, r.file, r.code, r.unit);
        const std::vector<std::string> m = stop_messages(1);
        EXPECT_TRUE(has_line(m, r.message)) << r.file << "\n" << testing::PrintToString(m);
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back(), " =>  Program interrupted") << r.file;
    }
}

TEST_F(ObservedPoints, PointsWithoutTheSigmaTheOthersGiveAreNamed) {
    // A point of sigma 0, or whose line leaves the sigma out, among points
    // that give theirs takes a variance of its own (1, or FAC_Y of a
    // multi-bank file): read so, and the console names the first of them.
    struct row {
        const char* file;
        std::string text;
        int code, unit, point;
        float var; // the variance the point takes
        std::string message; // empty: no warning
    };
    const std::string tof_head = "TITLE T=10K\nBANK 1 5\n";
    const row rows[] = {
        {"zero.xy", comments + "10.0 100 10\n10.1 10000 0\n10.2 120 11\n", 10, 0, 2, 1.0f,
         "zero.xy, line 8: WARNING: the point of this line gives a sigma of 0 or none, where 2 points give theirs: it "
         "takes the variance 1"},
        {"none.xy", comments + "10.0 100 10\n10.1 120 11\n10.2 130\n10.3 140\n", 10, 0, 3, 1.0f,
         "none.xy, line 9: WARNING: 2 points (the first on this line) give a sigma of 0 or none, where 2 points give "
         "theirs: they take the variance 1"},
        {"bank.dat", tof_head + "1000 0.1 0.01\n1001 0.12\n1003 0.14 0.012\n", 14, 1, 2, 1000.0f,
         "bank.dat, line 4: WARNING: the point of this line gives a sigma of 0 or none, where 2 points give theirs: it "
         "takes the variance FAC_Y=1000.00"},
        // One point that gives its sigma: said in the singular.
        {"one.xy", comments + "10.0 100 10\n10.1 120 0\n10.2 130 0\n", 10, 0, 2, 1.0f,
         "one.xy, line 8: WARNING: 2 points (the first on this line) give a sigma of 0 or none, where 1 point gives "
         "one: they take the variance 1"},
        // No sigma at all: the counts are their variances, without a word.
        {"counts.xy", comments + "10.0 100\n10.1 120\n10.2 130 0\n", 10, 0, 2, 120.0f, ""},
    };
    for (const row& r : rows) {
        write(r.file, r.text);
        data(1, r.file, r.code, r.unit);
        catch_messages();
        read(1);
        EXPECT_FLOAT_EQ(qp::var(r.point, 1), r.var) << r.file;
        const std::vector<std::string> m = messages();
        if (r.message.empty())
            EXPECT_TRUE(m.empty()) << r.file << "\n" << testing::PrintToString(m);
        else
            EXPECT_TRUE(has_line(m, r.message)) << r.file << "\n" << testing::PrintToString(m);
    }
}

TEST_F(ObservedPoints, NegativeCountsAreReadWhereTheWeightsDoNotTakeThem) {
    // Background-subtracted counts may be negative: with weights from the
    // calculated profile (Iwg 1) they are kept as read.
    write("neg.dat", "1.0 1.0 6.0\n10 20 30\n40 -5 60\n");
    data(1, "neg.dat", 0);
    qp::iwgt(1) = 1;
    read(1);
    ASSERT_EQ(qp::npts(1), 6);
    EXPECT_FLOAT_EQ(qp::y(5, 1), -5.0f);
    // An X, Y, sigma file keeps its floor of small counts.
    write("ok.xy", comments + "1.0 -100 10\n2.0 110 10\n");
    data(1, "ok.xy", 10);
    qp::iwgt(1) = 0;
    read(1);
    EXPECT_EQ(qp::npts(1), 2);
}

TEST_F(ObservedPoints, TheFirstBadPointOfALongPatternIsFoundWhereverItLies) {
    // 1000 points, good but for one, at places that fall at the start, in
    // the middle and at the end of runs of 4, 8 and 16 points: the first
    // failing point is the one reported, with its own check.
    struct kind {
        const char* what; // the start of the message after the line
        int code;         // 10: X, Y, sigma; 0: free format (variance = count)
    };
    const kind kinds[] = {
        {"the abscissae must increase: X=", 10}, // an abscissa equal to the one before
        {"the abscissae must increase: X=", 10}, // an abscissa below the one before
        {"the count Y=Inf is not a finite number", 10},
        {"the variance Inf of the count is not a finite number", 10},
        {"the count Y=-5.00000 gives a negative variance", 0},
        {"the abscissa X=Inf is not a finite number", 10},
        {"the count Y=0.100000E+21 lies beyond 1.0E+15 in magnitude", 10},
        {"the sigma 0.100000E+17 of the count lies beyond 1.0E+15", 10},
    };
    constexpr int points = 1000;
    for (int k = 0; k < static_cast<int>(std::size(kinds)); ++k) {
        for (const int bad : {2, 7, 8, 9, 16, 17, 500, 999, 1000}) {
            std::string text;
            int first_line = 0;
            if (kinds[k].code == 10) {
                text = comments;
                first_line = 7;
                for (int i = 1; i <= points; ++i) {
                    double x = i, y = 100, sigma = 10;
                    if (i == bad && k == 0) x = i - 1;
                    if (i == bad && k == 1) x = i - 1.5;
                    if (i == bad && k == 2) y = 1e39;
                    if (i == bad && k == 3) sigma = 1e30;
                    if (i == bad && k == 5) x = 1e39;
                    if (i == bad && k == 6) y = 1e20;
                    if (i == bad && k == 7) sigma = 1e16;
                    text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(sigma) + "\n";
                }
            } else {
                // Ten counts a line after the header line.
                text = "1.0 1.0 1000.0\n";
                first_line = 2;
                for (int i = 1; i <= points; ++i)
                    text += (i == bad ? std::string("-5") : std::string("100")) + (i % 10 == 0 ? "\n" : " ");
            }
            const int line = kinds[k].code == 10 ? first_line + bad - 1 : first_line + (bad - 1) / 10;
            write("long.dat", text);
            data(1, "long.dat", kinds[k].code);
            qp::iwgt(1) = 0;
            const std::vector<std::string> m = stop_messages(1);
            const std::string start = "long.dat, line " + std::to_string(line) + ": " + kinds[k].what;
            bool found = false;
            for (const std::string& l : m) found = found || l.starts_with(" => " + start);
            EXPECT_TRUE(found) << "kind " << k << ", point " << bad << "\n" << testing::PrintToString(m);
        }
    }
    // The same pattern without its bad point is read whole.
    std::string text = comments;
    for (int i = 1; i <= points; ++i) text += std::to_string(i) + " 100 10\n";
    write("long.dat", text);
    data(1, "long.dat", 10);
    qp::iwgt(1) = 0;
    read(1);
    EXPECT_EQ(qp::npts(1), points);
}

} // namespace
