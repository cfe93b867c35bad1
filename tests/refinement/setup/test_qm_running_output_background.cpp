// The initial background of a pattern: each model against its formula
// (polynomial with Debye-like terms, cosine series, Chebyshev series,
// straight lines and a natural spline between background points), the
// closing point and the room for it, the background file, the additional
// background profiles, and the X-ray tube of a wavelength.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "calc/QM_Iterate_Calc_CW.h"
#include "refinement/run_setup_support.h"

using namespace quelmark_test; // has_line, run_setup_test and the aliases qp, qi, qro
namespace ktr = krsl_text_records;

namespace {

class Background : public run_setup_test {
protected:
    static void model(int nb, int sb) {
        qp::nbckgd(1) = nb;
        qp::isbac(1) = sb;
    }
    // Background point j at x with height h.
    static void point(int j, float x, float h) {
        qp::pos(j, 1) = x;
        qp::glb(13 + j, 1) = h;
    }
    static double deg(double x) { return x * std::numbers::pi / 180.0; }
};

TEST_F(Background, PolynomialAroundItsOrigin) {
    pattern_points(1, 21, 30.0f, 1.0f);
    model(0, 1);
    qp::bkpos(1) = 40.0f;
    std::vector<double> b(12);
    for (int k = 0; k < 12; ++k) b[k] = qp::glb(14 + k, 1) = 0.5f * static_cast<float>(k + 1) - 2.0f;
    qro::initial_background(1);
    for (int i = 1; i <= 21; ++i) {
        const double x = qp::txv(i, 1), h = x / 40.0 - 1.0;
        double e = b[9] / x + b[10] / (x * x) + b[11] / (x * x * x);
        for (int k = 0; k <= 8; ++k) e += b[k] * std::pow(h, k);
        EXPECT_NEAR(qp::bk(i, 1), e, 1e-5 * std::abs(e) + 1e-6) << x;
    }
    // At the origin only B0 and the inverse powers remain.
    EXPECT_NEAR(qp::bk(11, 1), b[0] + b[9] / 40 + b[10] / 1600 + b[11] / 64000, 1e-6);
}

// The series models of a long pattern are computed by the thread team in
// pieces of points: every point the same bits whatever the threads.
TEST_F(Background, SeriesOfALongPatternTheSameWhateverTheThreads) {
    size_model(2, 9001);
    neutral_patterns();
    const int keep = qm_iterate_calc_cw::requested_threads;
    struct model_case {
        const char* name;
        int nb, sb;
    };
    for (const model_case& c : {model_case{"polynomial", 0, 1}, model_case{"Debye-like", 1, -1},
                                model_case{"cosine", 4, -1}, model_case{"Chebyshev", 5, -1}}) {
        SCOPED_TRACE(c.name);
        pattern_points(1, 9000, 5.0f, 0.015f);
        model(c.nb, c.sb);
        qp::bkpos(1) = 60.0f;
        for (int k = 0; k < 24; ++k) qp::glb(14 + k, 1) = 0.25f * static_cast<float>(k % 7) - 0.6f;
        std::vector<float> one(9000);
        for (const int threads : {1, 8}) {
            qm_iterate_calc_cw::requested_threads = threads;
            for (int i = 1; i <= 9000; ++i) qp::bk(i, 1) = -1.0f;
            qro::initial_background(1);
            for (int i = 1; i <= 9000; ++i) {
                if (threads == 1) one[i - 1] = qp::bk(i, 1);
                else ASSERT_EQ(std::bit_cast<std::uint32_t>(qp::bk(i, 1)), std::bit_cast<std::uint32_t>(one[i - 1])) << i;
            }
        }
        EXPECT_EQ(std::count(one.begin(), one.end(), -1.0f), 0); // every point has its value
    }
    qm_iterate_calc_cw::requested_threads = keep;
}

TEST_F(Background, DebyeLikeTermsAddToThePolynomial) {
    pattern_points(1, 5, 20.0f, 10.0f);
    model(1, -1);
    qp::bkpos(1) = 40.0f;
    qp::glb(14, 1) = 100.0f; // B0
    qp::glb(26, 1) = 5.0f;   // Bc1 with D1 = 0: exactly Bc1
    qp::glb(27, 1) = 2.0f;   // Bc2
    qp::glb(33, 1) = 3.0f;   // D2
    qro::initial_background(1);
    for (int i = 1; i <= 5; ++i) {
        const double x = qp::txv(i, 1);
        const double q = 4.0 * std::numbers::pi * std::sin(deg(x / 2.0)) / 1.5406;
        EXPECT_NEAR(qp::bk(i, 1), 100.0 + 5.0 + 2.0 * std::sin(3.0 * q) / (3.0 * q), 1e-4) << x;
    }
}

TEST_F(Background, CosineSeriesInDegreesAndForTimeOfFlight) {
    std::vector<double> c(18);
    for (int n = 0; n < 18; ++n) c[n] = qp::glb(14 + n, 1) = 1.0f / static_cast<float>(n + 1);
    for (int unit : {0, 1}) {
        SCOPED_TRACE(unit);
        pattern_points(1, 11, unit == 1 ? 2000.0f : 10.0f, unit == 1 ? 800.0f : 9.0f);
        qp::ixunit(1) = unit;
        model(4, -1);
        qro::initial_background(1);
        for (int i = 1; i <= 11; ++i) {
            const double x = qp::txv(i, 1);
            const double u = unit == 1 ? x * 180.0 / qp::thmax(1) : x;
            double e = c[0];
            for (int n = 1; n <= 17; ++n) e += c[n] * std::cos(deg(n * u));
            EXPECT_NEAR(qp::bk(i, 1), e, 2e-5) << x;
        }
    }
}

TEST_F(Background, ChebyshevSeriesOverTheRange) {
    pattern_points(1, 31, 5.0f, 3.0f);
    model(5, -1);
    std::vector<double> t(24);
    for (int n = 0; n < 24; ++n) t[n] = qp::glb(14 + n, 1) = (n % 3 == 0 ? 1.0f : -0.5f) / static_cast<float>(n + 1);
    qro::initial_background(1);
    for (int i = 1; i <= 31; ++i) {
        const double x = qp::txv(i, 1);
        const double s = (x - (95.0 + 5.0) / 2.0) * 2.0 / (95.0 - 5.0);
        // The Chebyshev polynomials by their recurrence T(n+1) = 2 s T(n) - T(n-1).
        double tm = 1.0, tn = s, e = t[0] + t[1] * s;
        for (int n = 2; n < 24; ++n) {
            const double next = 2.0 * s * tn - tm;
            tm = tn;
            tn = next;
            e += t[n] * tn;
        }
        EXPECT_NEAR(qp::bk(i, 1), e, 2e-5) << x;
    }
}

TEST_F(Background, StraightLinesBetweenPointsWithAClosingPoint) {
    // Points from 20 to 100 for a pattern from 10 to 120 by 0.05.
    size_model(2, 2300);
    neutral_patterns();
    pattern_points(1, 2201, 10.0f, 0.05f);
    model(5, 1);
    const std::vector<std::pair<float, float>> pts = {{20, 10}, {40, 20}, {60, 15}, {80, 30}, {100, 25}};
    for (int j = 1; j <= 5; ++j) point(j, pts[j - 1].first, pts[j - 1].second);
    qro::initial_background(1);
    for (int i = 1; i <= 201; ++i) EXPECT_FLOAT_EQ(qp::bk(i, 1), 10.0f) << i; // up to the first point
    EXPECT_FLOAT_EQ(qp::pos(6, 1), qp::thmax(1));                                // the closing point
    EXPECT_FLOAT_EQ(qp::glb(19, 1), 25.0f);
    auto at = [](float x) { return qp::bk(static_cast<int>(std::lround((x - 10.0f) / 0.05f)) + 1, 1); };
    EXPECT_NEAR(at(30.0f), 15.0f, 1e-3f);
    EXPECT_NEAR(at(50.0f), 17.5f, 1e-3f);
    EXPECT_NEAR(at(70.0f), 22.5f, 1e-3f);
    EXPECT_NEAR(at(110.0f), 25.0f, 1e-3f);
    EXPECT_FLOAT_EQ(qp::bk(2201, 1), qp::bk(2200, 1));
}

TEST_F(Background, PointsCloserThanTheToleranceGiveAFlatSegment) {
    pattern_points(1, 11, 0.0f, 1.0f);
    model(3, 1);
    point(1, 0.0f, 5.0f);
    point(2, 4.99997f, 50.0f);
    point(3, 5.00003f, 8.0f);
    qro::initial_background(1);
    EXPECT_NEAR(qp::bk(3, 1), 5.0f + 45.0f * 2.0f / 4.99997f, 1e-3f);
    // x = 5 lies between the two close points: the height of the first of them.
    EXPECT_FLOAT_EQ(qp::bk(6, 1), 50.0f);
    // Past the last point up to the closing point at 10: its height.
    EXPECT_FLOAT_EQ(qp::bk(8, 1), 8.0f);
}

TEST_F(Background, AFirstPointBeyondTheEndOfThePatternGivesItsHeightEverywhere) {
    // A pattern from 10 to 14 whose only background point lies past its
    // end, near and so far that its point number fits no integer.
    for (float first : {200.0f, 3.0e38f}) {
        SCOPED_TRACE(first);
        pattern_points(1, 5, 10.0f, 1.0f);
        model(1, 0);
        point(1, first, 6.0f);
        for (int i = 1; i <= 5; ++i) qp::bk(i, 1) = -1.0f;
        qro::initial_background(1);
        EXPECT_EQ(column(qp::bk, 1, 1, 5), (std::vector<float>(5, 6.0f)));
    }
}

TEST_F(Background, NaturalSplineThroughThePoints) {
    pattern_points(1, 101, 0.0f, 0.5f); // 0 to 50
    model(6, -1);
    // Heights on a straight line up to the end of the pattern: the natural spline is that line.
    for (int j = 1; j <= 6; ++j) {
        const float x = 5.0f + 9.0f * static_cast<float>(j - 1);
        point(j, x, 2.0f + 0.5f * x);
    }
    qro::initial_background(1);
    for (int i = 11; i <= 101; ++i)
        EXPECT_NEAR(qp::bk(i, 1), 2.0 + 0.5 * qp::txv(i, 1), 2e-4) << qp::txv(i, 1);
    for (int i = 1; i <= 11; ++i) EXPECT_FLOAT_EQ(qp::bk(i, 1), 4.5f) << i; // up to the first point
    // Other heights: the spline passes through every point.
    point(3, 23.0f, 40.0f);
    qro::initial_background(1);
    for (int j = 1; j <= 6; ++j) {
        const int i = static_cast<int>(std::lround(qp::pos(j, 1) / 0.5f)) + 1;
        EXPECT_NEAR(qp::bk(i, 1), qp::glb(13 + j, 1), 1e-3f) << j;
    }
    // A last point before the end: a closing point at the end with its height.
    point(6, 45.0f, 30.0f);
    qro::initial_background(1);
    EXPECT_FLOAT_EQ(qp::pos(7, 1), 50.0f);
    EXPECT_FLOAT_EQ(qp::glb(20, 1), 30.0f);
    EXPECT_NEAR(qp::bk(101, 1), 30.0f, 1e-3f);
}

TEST_F(Background, AClosingPointNeverTakesTheSlotOfTheFirstExtraProfile) {
    // 376 points leave room for the closing point in slot 390.
    for (int n : {376, 377}) {
        SCOPED_TRACE(n);
        pattern_points(1, 1001, 0.0f, 0.5f);
        for (int k = 1; k <= qp::NGL; ++k) qp::glb(k, 1) = 0.0f;
        qp::glb(391, 1) = 0.75f; // the coefficient of the first additional profile
        model(n, 1);
        for (int j = 1; j <= n; ++j) point(j, static_cast<float>(j), 1.0f + static_cast<float>(j % 7));
        if (n == 376) {
            qro::initial_background(1);
            EXPECT_FLOAT_EQ(qp::glb(390, 1), qp::glb(389, 1));
        } else {
            const std::vector<std::string> m = stop_lines([] { qro::initial_background(1); });
            EXPECT_TRUE(has_line(m, "Too many background points in pattern 1"));
            EXPECT_TRUE(has_line(m, "would be point 378, at most 377"));
        }
        EXPECT_FLOAT_EQ(qp::glb(391, 1), 0.75f);
    }
}

TEST_F(Background, BackgroundFileWithConstantAndVariableSteps) {
    pattern_points(1, 4, 10.0f, 1.0f);
    model(1, 1);
    qro::read_background(1) = true;
    qi::filedat(1) = "scan";
    write_file("scan.bac", "title\n 1.5 2.5\n 3.5\n 4.5\n");
    qro::initial_background(1);
    EXPECT_EQ(column(qp::bk, 1, 1, 4), (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f}));
    EXPECT_FALSE(ktr::unit_opened(12));
    // Variable step: abscissa and value per line, "!" and blank lines
    // skipped, the lines after the last point not read.
    qp::iconstep(1) = 0;
    for (int i = 1; i <= 4; ++i) qp::bk(i, 1) = -1.0f;
    write_file("scan.bac", "title\n10 7\n! a remark\n   11 8\n\n12 9\n13 10\n14 x\n");
    qro::initial_background(1);
    EXPECT_EQ(column(qp::bk, 1, 1, 4), (std::vector<float>{7.0f, 8.0f, 9.0f, 10.0f}));
    // A line that does not read, or a file that ends before the last point
    // (cut short), left the points after it with the background they held
    // before: the run stops at the line.
    struct row {
        const char* text;
        std::string message;
    };
    const row rows[] = {
        {"title\n10 7\n! a remark\n   11 8\n12 x\n13 10\n",
         "scan.bac, line 5: the line does not read as the abscissa and the finite background value of point 3"},
        {"title\n10 7\n11 8\n12 nan\n13 10\n",
         "scan.bac, line 4: the line does not read as the abscissa and the finite background value of point 3"},
        {"title\n10 7\n11 8\n12", "scan.bac, line 4: the line does not read as the abscissa and the finite background "
                                   "value of point 3"},
        {"title\n10 7\n11 8\n", "scan.bac, line 3: the file ends after 2 of the 4 background values of the points of "
                                 "the pattern"},
        // A decimal comma read 8,5 as 8.
        {"title\n10 7\n11 8,5\n12 9\n13 10\n",
         "scan.bac, line 3: the line of point 2: \"8,5\" holds a decimal comma: write 8.5 (a comma separates two values)"},
    };
    const auto expect_stops = [this](const char* name, std::span<const row> table) {
        for (const row& r : table) {
            write_file(name, r.text);
            const std::vector<std::string> m = stop_lines([] { qro::initial_background(1); });
            EXPECT_TRUE(has_line(m, r.message)) << r.text << testing::PrintToString(m);
        }
    };
    expect_stops("scan.bac", rows);
    // The run code's file comes first.
    write_file("run.bac", "title\n10 1\n11 2\n12 3\n13 4\n");
    qro::initial_background(1);
    EXPECT_EQ(column(qp::bk, 1, 1, 4), (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    // Too few values with a constant step, and one that is not finite.
    qp::iconstep(1) = 1;
    write_file("run.bac", "title\n 1.0 2.0\n");
    EXPECT_TRUE(has_line(stop_lines([] { qro::initial_background(1); }), " end of file *.BAC"));
    write_file("run.bac", "title\n 1.0 2.0 inf 4.0\n");
    EXPECT_TRUE(has_line(stop_lines([] { qro::initial_background(1); }),
                         "run.bac: background value 3, Inf, is not a finite number"));
    // A decimal comma made two values of 2,5 and every later point took the
    // background of the point before it; commas between values, and a line
    // after the last value, are read as before.
    const row commas[] = {
        {"title\n 1.5 2,5\n 3.5 4.5\n",
         "run.bac, line 2: the background value \"2,5\" holds a decimal comma: write 2.5 (a comma separates two values)"},
        {"title\n 1.5 2.5\n\n 3,5 4.5 5.5\n",
         "run.bac, line 4: the background value \"3,5\" holds a decimal comma: write 3.5 (a comma separates two values)"},
    };
    expect_stops("run.bac", commas);
    for (const char* text : {"title\n1.5,2.5,3.5,4.5\n", "title\n 1.5 2.5\n 3.5, 4.5\n version 1,2\n"}) {
        write_file("run.bac", text);
        qro::initial_background(1);
        EXPECT_EQ(column(qp::bk, 1, 1, 4), (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f})) << text;
    }
}

TEST_F(Background, AdditionalProfilesAreReadReportedAndAdded) {
    pattern_points(1, 4, 10.0f, 1.0f);
    qp::n_patt = 1;
    model(0, 1);
    qp::bkpos(1) = 10.0f;
    qp::glb(14, 1) = 1.0f; // a flat background of 1
    qp::iglmore(1) = 2;
    qp::nbk_pr(1) = 2;
    qp::glb(391, 1) = 2.0f;
    qp::glb(392, 1) = 0.5f;
    qp::aglb(391, 1) = 31.0f;
    qi::filedat(1) = "scan";
    qi::file_bpr(1, 1) = "bkgA";
    qi::file_bpr(2, 1) = "";
    write_file("bkgA.bac", "header\n 1 2\n 3 4\n");
    write_file("scan_2.bac", "header\n 10 20 30 40\n");
    if (qp::bk_pr.allocated()) qp::bk_pr.deallocate();
    const auto memo = qp::memo;
    qro::read_background_profiles(1);
    EXPECT_EQ(qp::memo - memo, 4 * 4 * 2 * 1);
    qro::initial_background(1);
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(qp::bk(i, 1), 1.0f + 2.0f * static_cast<float>(i) + 0.5f * 10.0f * static_cast<float>(i), 1e-5f);
    EXPECT_EQ(listing(),
              (std::vector<std::string>{"", " => Additional background profiles read :  2",
                                        "    Coefficients of the linear combination and codes : ",
                                        "      2.0000      0.5000", "     31.0000      0.0000", "",
                                        "    Background profile #1 read from file: bkgA.bac",
                                        "    Background profile #2 read from file: scan_2.bac", ""}));
}

TEST_F(Background, ALaterRunOfASequenceWithMorePointsAndProfilesGetsRoomForThem) {
    qp::n_patt = 1;
    qp::iglmore(1) = 2;
    qi::filedat(1) = "scan";
    if (qp::bk_pr.allocated()) qp::bk_pr.deallocate();
    // The first control file: 4 points and one profile.
    pattern_points(1, 4, 10.0f, 1.0f);
    qp::nbk_pr(1) = 1;
    write_file("scan_1.bac", "header\n 1 2 3 4\n");
    qro::read_background_profiles(1);
    // The next one: 6 points and two profiles, with the array still there.
    pattern_points(1, 6, 10.0f, 1.0f);
    qp::nbk_pr(1) = 2;
    write_file("scan_1.bac", "header\n 1 2 3 4 5 6\n");
    write_file("scan_2.bac", "header\n 10 20 30 40 50 60\n");
    const auto memo = qp::memo;
    qro::read_background_profiles(1);
    EXPECT_EQ(qp::memo - memo, 4 * (6 * 2 - 4 * 1));
    EXPECT_FLOAT_EQ(qp::bk_pr(6, 1, 1), 6.0f);
    EXPECT_FLOAT_EQ(qp::bk_pr(6, 2, 1), 60.0f);
    EXPECT_FLOAT_EQ(qp::bk_pr(1, 2, 1), 10.0f);
}

TEST_F(Background, ProfilesOfXYSigmaFilesAndUnreadableProfiles) {
    pattern_points(1, 4, 10.0f, 1.0f);
    qp::n_patt = 1;
    qp::instr(1) = 10;
    qp::iglmore(1) = 3;
    qp::nbk_pr(1) = 1;
    qi::filedat(1) = "scan";
    write_file("scan_1.bac", "h\nh\nh\nh\nh\nh\n10 1\n11 2\nbad line\n13 4\n");
    if (qp::bk_pr.allocated()) qp::bk_pr.deallocate();
    qro::read_background_profiles(1);
    EXPECT_EQ((std::vector<float>{qp::bk_pr(1, 1, 1), qp::bk_pr(2, 1, 1), qp::bk_pr(3, 1, 1), qp::bk_pr(4, 1, 1)}),
              (std::vector<float>{1.0f, 2.0f, 0.0f, 4.0f}));
    EXPECT_TRUE(has_line(messages(), " Read background has been nullified at point:      3"));
    // A decimal comma read 12 3,5 as the background 3 of point 3.
    write_file("scan_1.bac", "h\nh\nh\nh\nh\nh\n10 1\n11 2\n12 3,5\n13 4\n");
    EXPECT_TRUE(has_line(stop_lines([] { qro::read_background_profiles(1); }),
                         " => scan_1.bac, line 9: the line of point 3: \"3,5\" holds a decimal comma: write 3.5 (a "
                         "comma separates two values)"));

    qp::instr(1) = 0;
    write_file("scan_1.bac", "header\n 1 2 x 4\n");
    EXPECT_TRUE(has_line(stop_lines([] { qro::read_background_profiles(1); }),
                         " Error reading background profile in the file: scan_1.bac"));
    // A decimal comma made two values of 2,5, and point 4 took the value 3.
    write_file("scan_1.bac", "header\n 1 2,5\n 3 4\n");
    EXPECT_TRUE(has_line(stop_lines([] { qro::read_background_profiles(1); }),
                         " => scan_1.bac, line 2: the background value \"2,5\" holds a decimal comma: write 2.5 (a "
                         "comma separates two values)"));
    std::filesystem::remove(path("scan_1.bac"));
    EXPECT_TRUE(has_line(stop_lines([] { qro::read_background_profiles(1); }),
                         " Error opening additional background file: scan_1.bac"));
}

TEST_F(Background, XrayTubeOfTheFirstWavelength) {
    struct tube_case {
        float lambda;
        int tube;
    };
    for (const tube_case& c : std::vector<tube_case>{
             {2.2897f, 1}, {1.9360f, 2}, {1.5406f, 3}, {1.4f, 4}, {0.7093f, 4}, {0.5594f, 5}, {0.4f, 5}})
        EXPECT_EQ(qro::tube_index(c.lambda), c.tube) << c.lambda;
    qp::n_patt = 2;
    qp::jobtyp(1) = 1; // neutrons
    qp::jobtyp(2) = -4;
    qp::lamda(1, 2) = 0.0251f;
    qro::xray_tube(1) = 3;
    qro::set_xray_tubes();
    EXPECT_EQ(qro::xray_tube(1), 0);
    EXPECT_EQ(qro::xray_tube(2), 5);
}

} // namespace
