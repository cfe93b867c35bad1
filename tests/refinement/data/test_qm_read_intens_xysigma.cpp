// The X, Y, sigma layout (data-format code 10): files with and without the
// XYDATA heading, the factors of the INTER line, the guards of small counts
// and missing sigmas, the acceptance window, the interpolation onto a
// constant step against an independent natural spline, the measured example
// pattern, and the refused files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <cctype>

#include <cmath>
#include <fstream>
#include <sstream>

#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qr = qm_read_intens;
namespace ktr = krsl_text_records;

namespace {

class XYSigma : public read_intens_test {};

TEST_F(XYSigma, FileWithoutHeadingHasSixCommentLinesAndVariableSteps) {
    data(1, fixture("xys_plain.xy"), 10);
    read(1);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 12.5f); // TSAMP on comment line 3
    EXPECT_EQ(qp::iconstep(1), 0);
    ASSERT_EQ(qp::npts(1), 5); // the line of zeros is dropped, the comment and blank lines skipped
    EXPECT_EQ(column(qp::txv, 1, 1, 5), (std::vector<float>{10.0f, 10.1f, 10.25f, 10.45f, 10.6f}));
    // Y = 0 with sigma 2: y = 1e-5 and var = 1; a line without sigma: var = 1.
    EXPECT_EQ(column(qp::y, 1, 1, 5), (std::vector<float>{100.0f, 1.0e-5f, 50.0f, 80.0f, 400.0f}));
    EXPECT_EQ(column(qp::var, 1, 1, 5), (std::vector<float>{100.0f, 1.0f, 25.0f, 1.0f, 400.0f}));
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.6f);
    EXPECT_NEAR(qp::step(1), 0.6f / 4.0f, 1e-6f); // the mean step
    // cnorm: the mean of var / max(y, 0.001): (1 + 1000 + 0.5 + 0.0125 + 1) / 5.
    EXPECT_NEAR(qp::cnorm(1), (1.0 + 1000.0 + 0.5 + 1.0 / 80.0 + 1.0) / 5.0, 1e-3);
    EXPECT_FLOAT_EQ(qp::txv(6, 1), 10.75f); // the abscissa after the last point
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " -> No recognizable heading in input data file X,Y,sigma"));
    EXPECT_TRUE(has_line(l, " -> COMMENT: TSAMP 12.5"));
}

TEST_F(XYSigma, TwoColumnsGiveVariancesEqualToTheScaledCounts) {
    data(1, fixture("xys_two_columns.xy"), 10);
    read(1);
    // FAC_X = 2 and FAC_Y = 0.5; the lines after the heading up to the first point are skipped.
    ASSERT_EQ(qp::npts(1), 4);
    EXPECT_EQ(column(qp::txv, 1, 1, 4), (std::vector<float>{10.0f, 11.0f, 13.0f, 14.0f}));
    EXPECT_EQ(column(qp::y, 1, 1, 4), (std::vector<float>{5.0f, 15.0f, 20.0f, 10.0f}));
    EXPECT_EQ(column(qp::var, 1, 1, 4), (std::vector<float>{5.0f, 15.0f, 20.0f, 10.0f}));
    EXPECT_FLOAT_EQ(qp::cnorm(1), 1.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 4.0f / 3.0f);
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " -> Input X-values multiplied internally by       2.0000"));
    EXPECT_TRUE(has_line(l, " -> Input Y & Sigma-values multiplied internally by       0.5000"));
}

TEST_F(XYSigma, ZeroCountWithoutSigmasKeepsTheVarianceOne) {
    // Counts as their own variances, but a count held at the floor (0, and
    // a negative count) keeps the variance 1: a variance of 1e-5 would give
    // it 1e5 times the weight of a count of 1 and the chi-square of the run
    // to that one point.
    write("z.xy", "XYDATA\nINTER 1.0 1.0 0 0.0\nh\nh\nh\nh\n10.0 700\n10.1 0\n10.2 650\n10.3 -4\n10.4 720\n");
    data(1, "z.xy", 10);
    read(1);
    ASSERT_EQ(qp::npts(1), 5);
    EXPECT_EQ(column(qp::y, 1, 1, 5), (std::vector<float>{700.0f, 1.0e-5f, 650.0f, 1.0e-5f, 720.0f}));
    EXPECT_EQ(column(qp::var, 1, 1, 5), (std::vector<float>{700.0f, 1.0f, 650.0f, 1.0f, 720.0f}));
}

TEST_F(XYSigma, FactorsNotAboveZeroAreOne) {
    write("f.xy", "XYDATA\nINTER 0.0 -3.0 0 0.0\nh\nh\nh\nh\n1.0 10.0 1.0\n2.0 20.0 2.0\n");
    data(1, "f.xy", 10);
    read(1);
    EXPECT_FLOAT_EQ(qr::fac_x, 1.0f);
    EXPECT_FLOAT_EQ(qr::fac_y, 1.0f);
    EXPECT_EQ(qp::iconstep(1), 0);
    EXPECT_EQ(column(qp::y, 1, 1, 2), (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(column(qp::var, 1, 1, 2), (std::vector<float>{1.0f, 4.0f}));
}

// A factor of the INTER line beyond F12.4 (a FAC_Y of 1e9, absurd but
// legal) was listed as asterisks; it keeps its twelve columns with fewer
// decimals or an exponent, and a factor that F12.4 holds is listed as before.
TEST_F(XYSigma, LargeFactorsOfTheInterLineAreListedAsNumbers) {
    write("f.xy", "XYDATA\nINTER 25000000.5 1.0e9 0 0.0\nh\nh\nh\nh\n1.0 10.0 1.0\n2.0 20.0 2.0\n");
    data(1, "f.xy", 10);
    read(1);
    EXPECT_FLOAT_EQ(qr::fac_y, 1.0e9f);
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " -> Input X-values multiplied internally by 25000000.000"));
    EXPECT_TRUE(has_line(l, " -> Input Y & Sigma-values multiplied internally by 1000000000.0"));
    for (const std::string& line : l) EXPECT_EQ(line.find("***"), std::string::npos) << line;
}

TEST_F(XYSigma, AcceptanceWindowActsOnTheAbscissaAsRead) {
    const std::string file = "1 10 1\n3 30 1\n5 50 1\n7 70 1\n9 90 1\n";
    write("w.xy", "c\nc\nc\nc\nc\nc\n" + file);
    struct row {
        float low, high;
        std::vector<float> y;
    };
    const row rows[] = {
        {0.5f, 0.0f, {10, 30, 50, 70, 90}}, // limits of 1 or below do not act
        {5.0f, 0.0f, {50, 70, 90}},
        {0.0f, 7.0f, {10, 30, 50, 70}},
        {2.0f, 8.0f, {30, 50, 70}},
    };
    for (const row& r : rows) {
        data(1, "w.xy", 10);
        qp::low_range(1) = r.low;
        qp::high_range(1) = r.high;
        read(1);
        EXPECT_EQ(column(qp::y, 1, 1, qp::npts(1)), r.y) << r.low << " " << r.high;
    }
}

TEST_F(XYSigma, ZeroLinesAreDroppedButNotAZeroAbscissa) {
    write("z.xy", "c\nc\nc\nc\nc\nc\n0 0 0\n0 5 2\n1 6 2\n0.0 0.0 0.0\n2 7 2\n");
    data(1, "z.xy", 10);
    read(1);
    EXPECT_EQ(column(qp::txv, 1, 1, qp::npts(1)), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    EXPECT_EQ(column(qp::y, 1, 1, 3), (std::vector<float>{5.0f, 6.0f, 7.0f}));
}

TEST_F(XYSigma, NumbersOfTheDataLinesInTheirForms) {
    // Exponents with E and D, signs, points without digits after them, tabs,
    // words after the third value.
    write("n.xy", "c\nc\nc\nc\nc\nc\n1.5e1 2.0E+2 3\n2.5d1 3.0D2 4\n+35 400 .5\n\t45\t500\t6\n"
                  "55 600 7 extra words\n65. 700.\n   75   800   8   \n");
    data(1, "n.xy", 10);
    read(1);
    ASSERT_EQ(qp::npts(1), 7);
    EXPECT_EQ(column(qp::txv, 1, 1, 7), (std::vector<float>{15, 25, 35, 45, 55, 65, 75}));
    EXPECT_EQ(column(qp::y, 1, 1, 7), (std::vector<float>{200, 300, 400, 500, 600, 700, 800}));
    EXPECT_EQ(column(qp::var, 1, 1, 7), (std::vector<float>{9, 16, 0.25f, 36, 49, 1, 64}));
}

TEST_F(XYSigma, HeadingLinesAreConsumedAndAPointAmongThemIsSaid) {
    write("h.xy", "XYDATA\nINTER 1 1 0 0\n10.0 5.0 1.0\nh\nh\nh\n11.0 6.0 1.0\n12.0 7.0 1.0\n");
    data(1, "h.xy", 10);
    read(1);
    EXPECT_EQ(qp::npts(1), 2);
    EXPECT_FLOAT_EQ(qp::thmin(1), 11.0f);
    EXPECT_TRUE(has_line(messages(), "h.xy, line 3: WARNING: heading line 2 after XYDATA reads as a point X, Y"));
}

// A file of bare points (its heading forgotten): its first six lines are
// points and are read as data, the user told at line 1; one comment line
// among the first six keeps them a heading.
TEST_F(XYSigma, SixPointsWithoutHeadingAreReadAsDataAndSaid) {
    std::string points;
    for (int i = 1; i <= 8; ++i) points += std::to_string(i) + " " + std::to_string(10 * i) + "\n";
    struct row {
        std::string text;
        int npts;
        bool warned;
    };
    const row rows[] = {
        {points, 8, true},
        {"comment\n" + points.substr(points.find('\n') + 1), 2, false}, // lines 2-6 are points, line 1 is not
    };
    const std::string partly = "b.xy, line 2: WARNING: 5 of the six comment lines that begin a file without an XYDATA "
                               "heading read as points X, Y; they are not read as data (the data begin on line 7)";
    const std::string said = "b.xy, line 1: WARNING: the file has no heading: its first six lines read as points X, Y "
                             "and are taken as data (a file of this format starts with six comment lines or an "
                             "XYDATA heading)";
    for (const row& r : rows) {
        catch_messages(); // each case's messages apart
        write("b.xy", r.text);
        data(1, "b.xy", 10);
        read(1);
        EXPECT_EQ(qp::npts(1), r.npts);
        EXPECT_FLOAT_EQ(qp::thmin(1), static_cast<float>(9 - r.npts));
        const std::vector<std::string> m = messages();
        EXPECT_EQ(has_line(m, said), r.warned);
        EXPECT_EQ(has_line(m, partly), !r.warned);
    }
}

TEST_F(XYSigma, TempLineWritesTheDattRecord) {
    write("t.xy", "XYDATA\nTEMP   4.2\nh\nh\nh\nh\n1 1 1\n2 2 2\n");
    data(1, "t.xy", 10);
    qp::jcil = 1;
    ASSERT_EQ(krsl_text_records::open_unit(2, path("run.rpa"), "replace"), 0);
    read(1);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 4.2f);
    EXPECT_EQ(qp::numor(1), 1);
    EXPECT_EQ(qr::inum, 1);
    krsl_text_records::close_unit(2);
    EXPECT_EQ(file_lines("run.rpa"), std::vector<std::string>{"DATT        1   1        4.20"});
}

// The fixture written by tools/gen_xys_interpolation.py: the grid and the
// natural cubic spline of scipy through the points of the data file.
struct grid_point {
    float x, y, var;
};
std::vector<grid_point> expected_grid() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/read_intens/xys_interpolate_expected.txt");
    std::vector<grid_point> v;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int i = 0;
        grid_point p{};
        s >> i >> p.x >> p.y >> p.var;
        v.push_back(p);
    }
    return v;
}

TEST_F(XYSigma, InterpolationFollowsTheNaturalSplineOntoTheGrid) {
    const std::vector<grid_point> expected = expected_grid();
    ASSERT_EQ(expected.size(), 201u);
    data(1, fixture("xys_interpolate.xy"), 10);
    qp::bk.fill(5.0f);
    qp::yc.fill(5.0f);
    read(1);
    // int((20.02 - 10.00) / 0.05 + 1.05) = 201 points from 10.00 at step 0.05.
    ASSERT_EQ(qp::npts(1), 201);
    EXPECT_EQ(qp::iconstep(1), 1);
    EXPECT_FLOAT_EQ(qp::thmin(1), 10.0f);
    EXPECT_FLOAT_EQ(qp::step(1), 0.05f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 10.0f + 200.0f * 0.05f);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 295.0f);
    for (int i = 1; i <= 201; ++i) {
        const grid_point& e = expected[static_cast<std::size_t>(i - 1)];
        // The abscissae are the grid (not the points as read).
        EXPECT_FLOAT_EQ(qp::txv(i, 1), e.x) << i;
        EXPECT_NEAR(qp::y(i, 1), e.y, 2e-4f * e.y) << i;
        EXPECT_NEAR(qp::var(i, 1), e.var, 2e-4f * e.var) << i;
        EXPECT_GE(qp::y(i, 1), 1.0f);
    }
    // The work columns are left at zero.
    for (int i = 1; i <= qp::maxpoint; ++i) {
        EXPECT_EQ(qp::bk(i, 1), i <= 201 ? 0.0f : 5.0f) << i;
        EXPECT_EQ(qp::yc(i, 1), 0.0f) << i;
    }
    EXPECT_TRUE(has_line(listing(), " -> Internal interpolation for constant STEP =  0.05000"));
}

// Points that lie on the grid of the constant step are taken as read: the
// 5001 points of the shipped pattern (2theta 20 to 120 at 0.02, IFLAG 2)
// come out exactly as the file gives them, whatever the rounding of the
// grid positions in single precision.
// The INTER line with tabs between its values, as an editor or a
// spreadsheet writes it: two tabs (or a tab before blanks) made an empty
// field of findfmt, so that IFLAG and STEPI were read from the wrong fields
// (FAC_Y 1 taken as IFLAG 1 and the 2 of IFLAG as the step) or left 0, and
// the points on their grid were read as a pattern of variable step, which
// refines otherwise and writes other files; with the tabs as blanks the
// line reads as with blanks.
TEST_F(XYSigma, TabsBetweenTheValuesOfTheInterLineReadAsBlanks) {
    const char* const lines[] = {"INTER 1.0 3.0 2 0.25", "INTER\t1.0\t3.0\t2\t0.25",
                                 "INTER\t\t1.0\t\t3.0\t\t2\t\t0.25", "INTER\t 1.0 \t3.0\t  2\t0.25\t"};
    for (const char* inter : lines) {
        SCOPED_TRACE(inter);
        write("t.xy", std::string("XYDATA\n") + inter + "\nh\nh\nh\nh\n1.0 10.0\n1.25 20.0\n1.5 30.0\n1.75 40.0\n");
        data(1, "t.xy", 10);
        read(1);
        EXPECT_FLOAT_EQ(qr::fac_x, 1.0f);
        EXPECT_FLOAT_EQ(qr::fac_y, 3.0f);
        EXPECT_EQ(qp::iconstep(1), 1);
        EXPECT_EQ(qp::npts(1), 4);
        EXPECT_FLOAT_EQ(qp::step(1), 0.25f);
        EXPECT_EQ(column(qp::y, 1, 1, 4), (std::vector<float>{30.0f, 60.0f, 90.0f, 120.0f}));
    }
}

TEST_F(XYSigma, PointsOnTheGridAreTakenAsRead) {
    size_model(1, 6000);
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / "al2o3.xy");
    std::vector<float> counts;
    for (const std::string& l : quelmark_test::lines_of(krsl_test::slurp(dir / "al2o3.xy"))) {
        float x = 0.0f, c = 0.0f;
        if (!l.empty() && l[0] != '!' && std::isdigit(static_cast<unsigned char>(l[0])) &&
            krsl_text_records::read_free(l, x, c) == 0)
            counts.push_back(c);
    }
    ASSERT_EQ(counts.size(), 5001u);
    data(1, "al2o3.xy", 10);
    read(1);
    ASSERT_EQ(qp::npts(1), 5001);
    int changed = 0;
    for (int i = 1; i <= 5001; ++i) changed += qp::y(i, 1) != counts[static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(qp::var(4000, 1), counts[3999]); // no sigma column: the variance is the count
}

TEST_F(XYSigma, InterpolatedValuesNeverFallBelowOne) {
    // The natural spline through 1000, 1000, 2, 2, 2 falls to -98 at 3.5
    // (and its variances, through 100, 100, 0.01, 0.01, 0.01, below zero too).
    write("d.xy", "XYDATA\nINTER 1 1 2 0.25\nh\nh\nh\nh\n1 1000 10\n2 1000 10\n3 2 0.1\n4 2 0.1\n5 2 0.1\n");
    data(1, "d.xy", 10);
    read(1);
    ASSERT_EQ(qp::npts(1), 17);
    EXPECT_EQ(qp::iconstep(1), 1);
    EXPECT_NEAR(qp::y(6, 1), 778.07f, 0.01f);
    EXPECT_FLOAT_EQ(qp::y(10, 1), 1.0f); // -94.07
    EXPECT_FLOAT_EQ(qp::y(11, 1), 1.0f); // -98.25
    float lowest = 1e30f;
    const float var_read[5] = {100.0f, 100.0f, 0.01f, 0.01f, 0.01f}; // (0.1)^2 as float
    for (int i = 1; i <= 17; ++i) {
        lowest = std::min(lowest, qp::y(i, 1));
        // The points read on the grid (1, 2, ..., 5) are taken as read; the
        // values between them never fall below one.
        if ((i - 1) % 4 == 0) {
            EXPECT_FLOAT_EQ(qp::var(i, 1), var_read[(i - 1) / 4]) << i;
        } else {
            EXPECT_GE(qp::var(i, 1), 1.0f) << i;
        }
    }
    EXPECT_FLOAT_EQ(lowest, 1.0f);
    EXPECT_TRUE(has_line(listing(), " -> XY-DATA are supplied with constant STEP =  0.25000"));
}

// The interpolation onto a constant step (IFLAG 1) took every point read:
// a first point at a tiny time of flight (1.5 us) before a gap, inside an
// excluded region of the control file, still made the counts of the grid
// after the region (the run then fitted them), and a gap between close
// points was filled with spline counts without a word.  A point of an
// excluded region now takes no part in the interpolation, and a gap of more
// than ten steps that the regions do not cover is said at its line.
TEST_F(XYSigma, ExcludedPointsAreNotInterpolatedAndAGapIsSaid) {
    const std::string gap = "XYDATA\nINTER 1 1 1 5\nh\nh\nh\nh\n1.5 700\n100 100\n105 110\n110 120\n115 130\n";
    const std::string said = " => g.xy, line 8: WARNING: X=100.000 follows X=1.50000 by 19.70 steps of STEPI=5.00000: the "
                             "interpolation onto the constant step fills the gap with counts the file does not hold (an "
                             "excluded region of the control file over the gap leaves them out of the run)";
    const struct {
        std::string text;
        std::vector<std::pair<float, float>> regions;
        int npts;
        float thmin;
        bool warned;
    } rows[] = {
        {gap, {}, 23, 1.5f, true},
        {gap, {{0.0f, 50.0f}}, 4, 100.0f, false},
        {gap, {{0.0f, 1.5f}}, 4, 100.0f, false},
        // A gap inside the data that a region covers, and one it does not.
        {"XYDATA\nINTER 1 1 1 5\nh\nh\nh\nh\n0 90\n5 95\n100 100\n105 110\n", {{4.0f, 101.0f}}, 22, 0.0f, false},
        {"XYDATA\nINTER 1 1 1 5\nh\nh\nh\nh\n0 90\n5 95\n100 100\n105 110\n", {{4.0f, 50.0f}}, 22, 0.0f, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text + std::to_string(r.regions.size()));
        catch_messages();
        qp::nexcrg(1) = static_cast<int>(r.regions.size());
        for (std::size_t k = 0; k < r.regions.size(); ++k) {
            qp::alow(static_cast<int>(k) + 1, 1) = r.regions[k].first;
            qp::ahigh(static_cast<int>(k) + 1, 1) = r.regions[k].second;
        }
        write("g.xy", r.text);
        data(1, "g.xy", 10);
        read(1);
        EXPECT_EQ(qp::npts(1), r.npts);
        EXPECT_FLOAT_EQ(qp::thmin(1), r.thmin);
        if (r.thmin == 100.0f)
            for (int i = 1; i <= 4; ++i) EXPECT_FLOAT_EQ(qp::y(i, 1), 100.0f + 10.0f * static_cast<float>(i - 1)) << i;
        const std::vector<std::string> m = messages();
        const bool warned = std::any_of(m.begin(), m.end(), [](const std::string& l) {
            return l.find("WARNING: X=") != std::string::npos && l.find("fills the gap") != std::string::npos;
        });
        EXPECT_EQ(warned, r.warned);
        if (r.warned && r.npts == 23) EXPECT_TRUE(has_line(m, said));
    }
    qp::nexcrg(1) = 0;
}

// Excluded regions over points of dense data (a low end of the pattern, a
// stretch inside it) left those points out of the interpolation: the grid
// then started at the first point after the low region (the range, the
// number of points and every grid abscissa of the run changed), the counts
// beside the inner region came from a spline bridged across it, and the
// hole so made was said to be a gap of counts the file does not hold.  Only
// a cluster of points wholly excluded and more than ten steps from the
// others is left out: the pattern is then the one read without regions,
// bit for bit, without a word, and the isolated excluded point is still
// left out.
TEST_F(XYSigma, ExcludedPointsBesideTheDataAreInterpolatedAsBefore) {
    std::string dense = "XYDATA\nINTER 1 1 1 0.5\nh\nh\nh\nh\n";
    for (int i = 0; i < 80; ++i)
        dense += ktr::format("(f0.3,1x,f0.1,1x,f0.2)", 10.0f + 0.5f * static_cast<float>(i) + 0.013f * static_cast<float>(i % 3),
                             100.0f + 40.0f * std::sin(0.4f * static_cast<float>(i)), 3.0f + 0.1f * static_cast<float>(i % 5)) + "\n";
    auto read_with = [&](const std::string& text, const std::vector<std::pair<float, float>>& regions) {
        catch_messages();
        qp::nexcrg(1) = static_cast<int>(regions.size());
        for (std::size_t k = 0; k < regions.size(); ++k) {
            qp::alow(static_cast<int>(k) + 1, 1) = regions[k].first;
            qp::ahigh(static_cast<int>(k) + 1, 1) = regions[k].second;
        }
        write("d.xy", text);
        data(1, "d.xy", 10);
        read(1);
        qp::nexcrg(1) = 0;
        const int np = qp::npts(1);
        return std::tuple{np, qp::thmin(1), column(qp::y, 1, 1, np), column(qp::var, 1, 1, np), qp::cnorm(1), messages()};
    };
    const auto plain = read_with(dense, {});
    EXPECT_TRUE(std::get<5>(plain).empty());
    for (const auto& regions : std::vector<std::vector<std::pair<float, float>>>{
             {{0.0f, 14.2f}}, {{20.2f, 24.6f}}, {{0.0f, 14.2f}, {20.2f, 24.6f}, {45.0f, 60.0f}}}) {
        SCOPED_TRACE(regions.size());
        const auto r = read_with(dense, regions);
        EXPECT_EQ(std::get<0>(r), std::get<0>(plain));
        EXPECT_EQ(std::get<1>(r), std::get<1>(plain));
        EXPECT_EQ(std::get<2>(r), std::get<2>(plain));
        EXPECT_EQ(std::get<3>(r), std::get<3>(plain));
        EXPECT_EQ(std::get<4>(r), std::get<4>(plain));
        EXPECT_TRUE(std::get<5>(r).empty()) << std::get<5>(r).front();
    }
    // The same data after an isolated first point at 1.5 that a region
    // covers: the point is left out, and the pattern is the one above.
    const std::string isolated = "XYDATA\nINTER 1 1 1 0.5\nh\nh\nh\nh\n1.5 700 20\n" + dense.substr(dense.find("h\nh\nh\nh\n") + 8);
    const auto r = read_with(isolated, {{0.0f, 5.0f}});
    EXPECT_EQ(std::get<0>(r), std::get<0>(plain));
    EXPECT_EQ(std::get<1>(r), std::get<1>(plain));
    EXPECT_EQ(std::get<2>(r), std::get<2>(plain));
    EXPECT_EQ(std::get<4>(r), std::get<4>(plain));
    EXPECT_TRUE(std::get<5>(r).empty());
}

TEST_F(XYSigma, ShippedExamplePatternReads) {
    // examples/sic_zn.xy: the simulated 3C-SiC + Zn powder pattern (Cu K-alpha1,
    // tools/gen_sic_zn_pattern.py) with an XYDATA heading; 4001 points from 20
    // to 100 degrees at step 0.02.
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "sic_zn.xy", dir / "sic_zn.xy");
    size_model(1, 10000);
    data(1, "sic_zn.xy", 10);
    read(1);
    ASSERT_EQ(qp::npts(1), 4001);
    EXPECT_FLOAT_EQ(qp::thmin(1), 20.0f);
    EXPECT_FLOAT_EQ(qp::thmax(1), 100.0f);
    EXPECT_NEAR(qp::step(1), 0.02f, 1e-6f);
    EXPECT_EQ(qp::iconstep(1), 0);
    EXPECT_FLOAT_EQ(qp::cnorm(1), 1.0f);
    EXPECT_FLOAT_EQ(qp::y(1, 1), 56.0f);
    EXPECT_FLOAT_EQ(qp::var(1, 1), 56.0f);
    EXPECT_FLOAT_EQ(qp::y(4001, 1), 26.0f);
    EXPECT_FLOAT_EQ(qp::txv(2001, 1), 60.0f);
    EXPECT_FLOAT_EQ(qp::y(2001, 1), 257.0f); // on the 3C-SiC 220 peak (59.96 degrees)
    EXPECT_FLOAT_EQ(qp::yo_max(1), 956.0f); // at 43.22 degrees, Zn 101
}

TEST_F(XYSigma, BadFilesStopTheRunWithTheLine) {
    const std::string p = " =>  Error reading a profile DATA file:";
    const std::string stop = " =>  Program interrupted";
    const std::string six = "c\nc\nc\nc\nc\nc\n";
    struct row {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"empty.xy", "", {p, "empty.xy: the file is empty", stop}},
        {"short.xy", "c\nc\nc\n", {p, "short.xy, line 3: the file ends within its first six lines, which are comments", stop}},
        {"head.xy", "XYDATA\nh\nh\n", {p, "head.xy, line 3: the file ends within the five heading lines after XYDATA", stop}},
        {"none.xy", six, {"none.xy, line 6: 0 profile point(s) accepted from the data lines: a pattern needs at least two",
                          " =>  Error on Intensity file, check your instr parameter!"}},
        {"one.xy", six + "1 2 3\n", {"one.xy, line 7: 1 profile point(s) accepted from the data lines"}},
        {"word.xy", six + "1 2 3\n2 x 3\n", {p, "FindFMT: invalid character in a numeric field !", " => Please check your input file at line:      8 !", "word.xy", stop}},
        {"long.xy", six + "1 2 3\n2 3 4" + std::string(140, ' ') + "5\n", {p, "long.xy, line 8: the line is longer than 132 characters", stop}},
        {"inter.xy", "XYDATA\nINTER 1.0 x 1 0.05\nh\nh\nh\nh\n", {p, "FindFMT: invalid character in a numeric field !", " => Please check your input file at line:      2 !", stop}},
        {"stepi.xy", "XYDATA\nINTER 1.0 1.0 1 0.0\nh\nh\nh\nh\n1 1 1\n2 2 2\n",
         {p, "stepi.xy, line 2: the INTER line asks for a constant step (IFLAG=1) but STEPI=", stop}},
        {"order.xy", "XYDATA\nINTER 1.0 1.0 1 0.1\nh\nh\nh\nh\n1 1 1\n2 2 2\n2 3 3\n",
         {p, "order.xy, line 9: the abscissae must increase for the interpolation onto a constant step", stop}},
        {"grid.xy", "XYDATA\nINTER 1.0 1.0 1 0.001\nh\nh\nh\nh\n1 1 1\n20 2 2\n",
         {"grid.xy, line 8: the pattern holds 19001 points, at most 2000 can be read", " =>  Too many points"}},
    };
    for (const row& r : rows) {
        write(r.name, r.content);
        data(1, r.name, 10);
        const std::vector<std::string> m = stop_messages(1);
        for (const std::string& l : r.lines) EXPECT_TRUE(has_line(m, l)) << r.name << ": " << l << "\n" << testing::PrintToString(m);
    }
}

// Counts of six digits and more are written whole, not as stars.
TEST_F(XYSigma, CountsBeyondFiveDigitsAreWrittenWhole) {
    size_model(1, 100001); // 100000 points at most
    std::string content = "c\nc\nc\nc\nc\nc\n";
    content.reserve(1700000);
    for (int i = 1; i <= 100002; ++i) content += std::to_string(i) + " 100 10\n";
    write("huge.xy", content);
    data(1, "huge.xy", 10);
    const std::vector<std::string> m = stop_messages(1);
    EXPECT_TRUE(has_line(m, " => Program can handle 100000 points,  100002 points were input"))
        << testing::PrintToString(m);
}

TEST_F(XYSigma, MorePointsThanTheCapacityAreRefusedWithTheirNumber) {
    size_model(1, 11); // 10 points at most
    std::string content = "c\nc\nc\nc\nc\nc\n";
    for (int i = 1; i <= 25; ++i) content += std::to_string(i) + " 100 10\n";
    write("big.xy", content);
    data(1, "big.xy", 10);
    const std::vector<std::string> m = stop_messages(1);
    EXPECT_TRUE(has_line(m, " => Program can handle   10 points,    25 points were input"));
    EXPECT_TRUE(has_line(m, "big.xy, line 31: the pattern holds 25 points, at most 10 can be read"));
    EXPECT_EQ(m.back(), " =>  Too many points");
    // Exactly the capacity is read.
    content.resize(content.find("11 100 10"));
    write("big.xy", content);
    read(1);
    EXPECT_EQ(qp::npts(1), 10);
    EXPECT_FLOAT_EQ(qp::txv(11, 1), 11.0f);
}

} // namespace
