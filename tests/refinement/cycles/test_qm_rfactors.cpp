// Chi-square, R-factors, deviance, Durbin-Watson statistic and the factor
// for correlated residuals of a six-point pattern, against values worked out
// by hand from the definitions (Rp = 100 sum|e| / sum y, Rwp = 100
// sqrt(sum w e^2 / sum w y^2), the background-corrected forms with y - b,
// D = 2 sum (y ln(y/yc) - e), d = sum (f_k - f_k-1)^2 / sum f^2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/QM_Globals.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "cycles/QM_Rfactors.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Profil_Background.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;

class RFactors : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(6, 10.0f, 1.0f);
        const float y[] = {10, 12, 15, 11, 9, 8};
        const float yc[] = {0, 2, 5, 3, 0, 0};
        for (int i = 1; i <= 6; ++i) {
            qp::y(i, 1) = y[i - 1];
            qp::var(i, 1) = y[i - 1];
            qp::yc(i, 1) = yc[i - 1];
            qp::bk(i, 1) = 9.0f;
            // Points 2 to 4 have Bragg contributions.
            qp::kr(i, 1) = (i >= 2 && i <= 4) ? qp::pack_kr(1, 1) : 0;
        }
        qp::mcycle = 5;
    }
    // The sums and R-factors of the six points with two refined parameters.
    static void sums_of_six_points() {
        qp::maxs = 2;
        qp::num(1) = 6;
        qp::num1(1) = 3;
        qm_rfactors::chisq1(1, 1, 0);
        qm_rfactors::calc_rfac(1);
    }
};

TEST_F(RFactors, SixPointsByHand) {
    struct expected_set {
        float rp, rwp, crp, crwp, dw, dev;
    };
    struct rf_case {
        const char* what;
        int excluded_region; // 0 none; otherwise the point it covers
        expected_set all, bragg;
        float s2, es2, yinv;
    };
    const std::vector<rf_case> cases = {
        {"every point", 0, {7.692308f, 8.466305f, 45.454545f, 35.301567f, 1.139434f, 0.466491f},
         {7.894737f, 7.962231f, 27.272727f, 26.184735f, 1.307396f, 0.243809f}, 0.465909f, 0.240909f, 0.096501f},
        // The Durbin-Watson difference spans the excluded point.
        {"point 4 excluded", 4, {7.407407f, 8.333333f, 44.444444f, 33.333333f, 0.515612f, 0.380741f},
         {7.407407f, 7.453560f, 22.222222f, 21.821789f, 0.011253f, 0.158059f}, 0.375f, 0.15f, 0.082612f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qp::nexcrg(1) = c.excluded_region ? 1 : 0;
        qp::alow(1, 1) = qp::ahigh(1, 1) = 9.0f + static_cast<float>(c.excluded_region);
        qm_rfactors::chisq1(1, 1, 0);
        const float tol = 2e-5f;
        EXPECT_NEAR(qp::r_patt(1), c.all.rp, tol * 100);
        EXPECT_NEAR(qp::r_wpatt(1), c.all.rwp, tol * 100);
        EXPECT_NEAR(qp::cr_patt(1), c.all.crp, tol * 100);
        EXPECT_NEAR(qp::cr_wpatt(1), c.all.crwp, tol * 100);
        EXPECT_NEAR(qp::dw(1), c.all.dw, tol * 10);
        EXPECT_NEAR(qp::devinc(1), c.all.dev, tol * 10);
        EXPECT_NEAR(qp::er_patt(1), c.bragg.rp, tol * 100);
        EXPECT_NEAR(qp::er_wpatt(1), c.bragg.rwp, tol * 100);
        EXPECT_NEAR(qp::ecr_patt(1), c.bragg.crp, tol * 100);
        EXPECT_NEAR(qp::ecr_wpatt(1), c.bragg.crwp, tol * 100);
        EXPECT_NEAR(qp::edw(1), c.bragg.dw, tol * 10);
        EXPECT_NEAR(qp::edevinc(1), c.bragg.dev, tol * 10);
        EXPECT_NEAR(qp::s2(1), c.s2, tol);
        EXPECT_NEAR(qp::es2(1), c.es2, tol);
        EXPECT_NEAR(qp::yinv(1), c.yinv, tol);
    }
}

// A point without a positive variance (weighting scheme 1 makes the
// calculated count the variance: 0 where neither a peak nor the background
// reaches the point) is left out of the least squares, and of the sums as
// well: every sum, R-factor and the factor for correlated residuals are
// those of the pattern with that point excluded, where its weight 1 / 0 made
// SumwYobsSQ infinite and Rwp not a number.
TEST_F(RFactors, APointWithoutPositiveVarianceIsLeftOutOfTheSums) {
    auto results = [] {
        qm_rfactors::chisq1(1, 5, 0);
        return std::vector<float>{qp::s1(1),      qp::s2(1),      qp::s3(1),      qp::d1(1),       qp::d2(1),
                                  qp::qq1(1),     qp::qq2(1),     qp::dw(1),      qp::devinc(1),   qp::yinv(1),
                                  qp::r_patt(1),  qp::r_wpatt(1), qp::es2(1),     qp::ed2(1),      qp::edw(1),
                                  qp::er_wpatt(1), qp::edevinc(1), qp::eyinv(1), qp::scor(1)};
    };
    for (const int point : {1, 3, 4}) { // no Bragg contribution, and two with
        SCOPED_TRACE(point);
        const float given = qp::var(point, 1);
        qp::nexcrg(1) = 1;
        qp::alow(1, 1) = qp::ahigh(1, 1) = 9.0f + static_cast<float>(point);
        const std::vector<float> excluded = results();
        qp::nexcrg(1) = 0;
        for (const float v : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()}) {
            qp::var(point, 1) = v;
            const std::vector<float> got = results();
            for (std::size_t k = 0; k < got.size(); ++k) {
                SCOPED_TRACE(k);
                EXPECT_TRUE(std::isfinite(got[k]));
                EXPECT_EQ(got[k], excluded[k]);
            }
        }
        qp::var(point, 1) = given;
    }
}

// Degrees of freedom, expected R-factor and chi-square of the six points
// with two refined parameters: N - P = 4, Rexp = 100 sqrt(4 / 65), chi2 =
// (Rwp / Rexp)^2 = s2 / 4; the Bragg set has 3 - 2 = 1 degree of freedom.
TEST_F(RFactors, ChiSquareFromTheDegreesOfFreedom) {
    qp::maxs = 2;
    qp::num(1) = 6;
    qp::num1(1) = 3;
    qm_rfactors::chisq1(1, 1, 0);
    qm_rfactors::calc_rfac(1);
    EXPECT_FLOAT_EQ(qp::freed(1), 4.0f);
    EXPECT_FLOAT_EQ(qp::freed1(1), 1.0f);
    EXPECT_NEAR(qp::rx1(1), 100.0f * std::sqrt(4.0f / 65.0f), 1e-3f);
    EXPECT_NEAR(qp::chi2(1), 0.465909f / 4.0f, 1e-5f);
    EXPECT_NEAR(qp::cchi2(1), 0.240909f / 1.0f, 1e-5f);
    EXPECT_NEAR(qp::n_st(1), (0.465909f / 4.0f - 1.0f) * std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(qp::qdw(1), 2.0f * (5.0f / 4.0f - 3.0902f / std::sqrt(8.0f)), 1e-5f);
    // The Bragg set: Rexp = 100 sqrt(1 / 38) (sum of w y^2 over points 2 to 4),
    // D* = D / (sum(1/yc) / 6 + freed) in both sets, the Durbin-Watson limit
    // 2 (2 / 1 - 3.0902 / sqrt(5)) and the N-sigma (chi2 - 1) sqrt(1 / 2).
    EXPECT_NEAR(qp::rx11(1), 16.222142f, 1e-4f);
    EXPECT_NEAR(qp::eyinv(1), 0.0409452f, 1e-6f);
    EXPECT_NEAR(qp::dstar(1), 0.1138754f, 1e-5f);
    EXPECT_NEAR(qp::edstar(1), 0.2342188f, 1e-5f);
    EXPECT_NEAR(qp::qdw1(1), 1.2360411f, 1e-5f);
    EXPECT_NEAR(qp::n_sb(1), -0.5367583f, 1e-5f);
}

// Every non-excluded point with Bragg contributions: the Bragg set equals
// the set of all points; every point excluded: the sums are 0 and the
// ratios not numbers.
TEST_F(RFactors, BraggSetOfAFullPatternAndAPatternWithoutPoints) {
    for (int i = 1; i <= 6; ++i) qp::kr(i, 1) = qp::pack_kr(1, 1);
    qm_rfactors::chisq1(1, 1, 0);
    EXPECT_FLOAT_EQ(qp::es2(1), qp::s2(1));
    EXPECT_FLOAT_EQ(qp::edw(1), qp::dw(1));
    EXPECT_FLOAT_EQ(qp::er_wpatt(1), qp::r_wpatt(1));
    EXPECT_FLOAT_EQ(qp::ecr_patt(1), qp::cr_patt(1));
    EXPECT_FLOAT_EQ(qp::edevinc(1), qp::devinc(1));
    qp::nexcrg(1) = 1;
    qp::alow(1, 1) = 9.0f;
    qp::ahigh(1, 1) = 16.0f;
    qm_rfactors::chisq1(1, 1, 0);
    EXPECT_EQ(qp::s1(1), 0.0f);
    EXPECT_EQ(qp::s2(1), 0.0f);
    EXPECT_EQ(qp::d1(1), 0.0f);
    EXPECT_TRUE(std::isnan(qp::r_patt(1)));
    EXPECT_TRUE(std::isnan(qp::dw(1)));
}

// The factor for correlated residuals is formed in the last cycle only
// (or in the pass after convergence) and printed: points 2 and 3 form one
// run of positive residuals, point 4 changes sign; by hand 0.789076.
TEST_F(RFactors, CorrelatedResidualFactorInTheLastCycle) {
    qp::scor(1) = -1.0f;
    qm_rfactors::chisq1(1, 2, 0);
    EXPECT_EQ(qp::scor(1), -1.0f);
    qm_rfactors::chisq1(1, 2, 123);
    EXPECT_NEAR(qp::scor(1), 0.789076f, 2e-5f);
    qp::scor(1) = -1.0f;
    qm_rfactors::chisq1(1, 5, 0);
    EXPECT_NEAR(qp::scor(1), 0.789076f, 2e-5f);
    const auto lines = listing();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   Standard deviations have to be multiplied by: 0.7891"),
              lines.end());
}

// Convergence on the last cycle (5): the factor is formed again in the pass
// after convergence but printed once, with the last cycle's report.
TEST_F(RFactors, CorrelatedResidualFactorOfAConvergedLastCycleIsPrintedOnce) {
    qm_rfactors::chisq1(1, 5, 0);
    qp::scor(1) = -1.0f;
    qm_rfactors::chisq1(1, 5, 123);
    EXPECT_NEAR(qp::scor(1), 0.789076f, 2e-5f);
    const auto lines = listing();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "   Standard deviations have to be multiplied by: 0.7891"), 1);
}

} // namespace

namespace {

// The report of the six points in the last cycle with two refined
// parameters (values of the tests above: Rexp = 100 sqrt(4 / 65) = 24.81,
// chi2 = s2 / 4 = 0.1165, the background-corrected Rexp 100 sqrt(4 / 3.7386)
// = 103.44 and 100 sqrt(1 / 3.5136) = 53.35 for the Bragg set, N-sigma
// (0.1165 - 1) sqrt(2) = -1.249): the listing, the summary, the console and
// the .rpa records in the exponent form E11.4 of the run-parameter file
// (as gfortran writes the same values).
TEST_F(RFactors, ReportOfTheLastCycle) {
    ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
    ASSERT_EQ(krsl_text_records::open_unit(2, path("run.rpa"), "replace"), 0);
    qp::maxs = 2;
    qp::num(1) = 6;
    qp::num1(1) = 3;
    qp::cond = 4.5f;
    krsl_test::scoped_value<int> keep_jcil{qp::jcil};
    qp::jcil = 1;
    qm_rfactors::chisq1(1, 1, 0);
    qm_rfactors::calc_rfac(1);
    qm_rfactors::pattern_tags tags;
    for (int i = 1; i <= 80; ++i) tags(i) = "L.S.";
    tags(1) = "M.L.";
    qm_rfactors::write_r_factors(1, true, true, 5, tags);
    EXPECT_NEAR(qp::r_expected(1), 103.44f, 0.01f);
    EXPECT_NEAR(qp::er_expected(1), 53.349f, 0.01f);
    krsl_text_records::close_unit(8);
    krsl_text_records::close_unit(2);
    const std::vector<std::string> all_points = {
        "",
        " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:  1",
        "",
        " => R-Factors:   7.69      8.47     Chi2: 0.116     DW-Stat.:  1.1394   Patt#:  1",
        " => Expected :            24.8                                0.3149",
        " => Deviance : 0.466         Dev*:  0.1139    ",
        " => GoF-index: 0.28         Sqrt(Residual/N)",
        " => N-P+C:     4",
        "",
        " =>    SumYdif       SumYobs      SumYcal      SumwYobsSQ     Residual    Condition",
        "      5.000         65.00         64.00         65.00        0.4659         4.500    ",
        "",
        "",
        " => Conventional Rietveld Rp,Rwp,Re and Chi2:   45.5      35.3      103.     0.1165    ",
        " => (Values obtained using Ynet, but true sigma(y))",
        " =>  SumYnet, Sum(w Ynet**2):      11.00         3.739    ",
        "",
        " => N-sigma of the GoF:       -1.249",
        "",
        " ==> RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS FOR PATTERN:  1",
        "",
        " => R-Factors:   7.89      7.96     Chi2: 0.241     DW-Stat.:  1.3074   Patt#:  1",
        " => Expected :            16.2                                1.2360",
        " => Deviance : 0.244         Dev*:  0.2342    ",
        " => GoF-index: 0.28         Sqrt(Residual/N)",
        " => N-P+C:     1",
        "",
        " =>    SumYdif       SumYobs      SumYcal      SumwYobsSQ     Residual    Condition",
        "      3.000         38.00         37.00         38.00        0.2409         4.500    ",
        "",
        "",
        " => Conventional Rietveld Rp,Rwp,Re and Chi2:   27.3      26.2      53.3     0.2409    ",
        " => (Values obtained using Ynet, but true sigma(y))",
        " =>  SumYnet, Sum(w Ynet**2):      11.00         3.514    ",
        "",
        " => N-sigma of the GoF:       -0.537",
    };
    EXPECT_EQ(listing(), all_points);
    const std::vector<std::string> summary = {
        "",
        " ==> RELIABILITY FACTORS WITH ALL NON-EXCLUDED POINTS FOR PATTERN:  1",
        "",
        "  => Cycle:  5 => MaxCycle:  5",
        " => N-P+C:     4",
        " =>  R-factors (not corrected for background) for Pattern:  1",
        " => Rp:  7.69     Rwp:  8.47     Rexp:   24.81 Chi2: 0.116      M.L. refinement",
        " => Conventional Rietveld R-factors for Pattern:  1",
        " => Rp:  45.5     Rwp:  35.3     Rexp:  103.44 Chi2: 0.116    ",
        " => Deviance:  0.466         Dev*  :  0.1139    ",
        " => DW-Stat.:    1.1394     DW-exp:     0.3149",
        " => N-sigma of the GoF:       -1.249",
        "",
        " ==> RELIABILITY FACTORS FOR POINTS WITH BRAGG CONTRIBUTIONS FOR PATTERN:  1",
        "",
        " => N-P+C:     1",
        " =>  R-factors (not corrected for background) for Pattern:  1",
        " => Rp:  7.89     Rwp:  7.96     Rexp:   16.22 Chi2: 0.241      M.L. refinement",
        " => Conventional Rietveld R-factors for Pattern:  1",
        " => Rp:  27.3     Rwp:  26.2     Rexp:   53.35 Chi2: 0.241    ",
        " => Deviance:  0.244         Dev*  :  0.2342    ",
        " => DW-Stat.:    1.3074     DW-exp:     1.2360",
        " => N-sigma of the GoF:       -0.537",
    };
    EXPECT_EQ(file_lines("summary.txt"), summary);
    const std::vector<std::string> rpa = {
        "RFAR  0.7692E+01 0.8466E+01 0.2481E+02 0.1165E+00",
        "RFAC  0.4545E+02 0.3530E+02 0.1034E+03 0.1165E+00       4",
        "DEVA  0.4665E+00 0.1139E+00 0.1139E+01 0.3149E+00",
        "RFBR  0.7895E+01 0.7962E+01 0.1622E+02 0.2409E+00",
        "RFBC  0.2727E+02 0.2618E+02 0.5335E+02 0.2409E+00       1",
        "DEVB  0.2438E+00 0.2342E+00 0.1307E+01 0.1236E+01",
    };
    EXPECT_EQ(file_lines("run.rpa"), rpa);
    // The records read back by the run-parameter reader: the degrees of
    // freedom of each set and its values to the four digits of the field.
    std::vector<qm_output_cycles::rpa_record_type> back;
    ASSERT_EQ(qm_output_cycles::read_rpa_records(file_lines("run.rpa"), back), "");
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[1].ints, std::vector<int>{4});
    EXPECT_EQ(back[4].ints, std::vector<int>{1});
    ASSERT_EQ(back[1].reals.size(), 4u);
    EXPECT_NEAR(back[1].reals[2], qp::r_expected(1), 0.05f);
    ASSERT_EQ(back[4].reals.size(), 4u);
    EXPECT_NEAR(back[4].reals[2], qp::er_expected(1), 0.005f);
    const std::vector<std::string> console = {
        " => R-Factors:   7.69      8.47     Chi2: 0.116     DW-Stat.:  1.1394   Patt#:  1",
        " => Expected :            24.8                                0.3149",
        " => Conventional Rietveld R-factors for Pattern:       1",
        " => Rp:  45.5     Rwp:  35.3     Rexp:  103.44                        Chi2: 0.116",
    };
    EXPECT_EQ(messages(), console);
}

// A background that leaves almost no net counts makes the conventional
// Rexp huge: its eight columns keep the value (fewer decimals, then an
// exponent) where f8.2 printed asterisks on the console and the summary.
TEST_F(RFactors, AHugeConventionalRexpKeepsItsValue) {
    ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
    for (int i = 1; i <= 6; ++i) {
        qp::bk(i, 1) = qp::y(i, 1) - 0.0005f;
        qp::yc(i, 1) = 0.0f;
    }
    sums_of_six_points();
    qm_rfactors::pattern_tags tags;
    for (int i = 1; i <= 80; ++i) tags(i) = "L.S.";
    qm_rfactors::write_r_factors(1, true, true, 5, tags);
    krsl_text_records::close_unit(8);
    ASSERT_GT(qp::r_expected(1), 100000.0f);
    std::vector<std::string> lines = messages();
    const std::vector<std::string> summary = file_lines("summary.txt");
    lines.insert(lines.end(), summary.begin(), summary.end());
    int seen = 0;
    for (const std::string& l : lines) {
        const std::size_t at = l.find(" Rexp:");
        if (l.rfind(" => Rp:", 0) != 0 || at == std::string::npos) continue;
        const std::string field = l.substr(at + 6, 8);
        EXPECT_EQ(field.find('*'), std::string::npos) << l;
        // The conventional Rexp of all points or of the Bragg points, read
        // back to half a unit of the last digit its field writes (the other
        // sets' are small).
        const float rexp = std::stof(field);
        if (rexp < 1000.0f) continue;
        const float want = std::fabs(rexp - qp::r_expected(1)) < std::fabs(rexp - qp::er_expected(1))
                               ? qp::r_expected(1)
                               : qp::er_expected(1);
        const float half_unit = field.find('E') != std::string::npos ? 0.005f * want : 0.05f + 1.0e-6f * want;
        EXPECT_NEAR(rexp, want, half_unit) << l;
        ++seen;
    }
    EXPECT_GE(seen, 2);
}

// A cycle before the last with the short output: the console lines alone.
TEST_F(RFactors, ReportOfACycleWithShortOutput) {
    ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
    sums_of_six_points();
    qm_rfactors::pattern_tags tags;
    qm_rfactors::write_r_factors(1, false, false, 1, tags);
    krsl_text_records::close_unit(8);
    EXPECT_TRUE(listing().empty());
    EXPECT_TRUE(file_lines("summary.txt").empty());
    EXPECT_EQ(messages().size(), 4u);
}

} // namespace

namespace {

// The sums of chisq1 and the factor for correlated residuals as one loop
// over the points makes them (the definitions the terms computed by the
// thread team keep), over the points outside the excluded regions.
struct loop_sums {
    float s1 = 0, s2 = 0, s3 = 0, d1 = 0, d2 = 0, q1 = 0, q2 = 0, yinv = 0, dev = 0, dw = 0, factor_s = 0,
          factor_h = 0;
    // The same sums over the points with Bragg contributions.
    float bragg_s1 = 0, bragg_s2 = 0, bragg_yinv = 0, bragg_dev = 0, bragg_dw = 0;
    float bragg_s3 = 0, bragg_d1 = 0, bragg_d2 = 0, bragg_q1 = 0, bragg_q2 = 0;
};
bool in_region(int i) {
    for (int k = 1; k <= qp::nexcrg(1); ++k) {
        int lo = 0, hi = 0;
        qm_iterate_calc_cw::point_range(1, qp::alow(k, 1), qp::ahigh(k, 1), lo, hi);
        if (lo <= i && i <= hi) return true;
    }
    return false;
}
loop_sums sums_by_loop() {
    loop_sums s;
    float f_previous = 0.0f, p = 0.0f, v = 1.0f, h = 0.0f, c = 0.0f;
    int accepted = 0;
    bool in_run = false;
    for (int i = 1; i <= qp::npts(1); ++i) {
        if (in_region(i)) continue;
        ++accepted;
        const float y = qp::y(i, 1), var = qp::var(i, 1), b = qm_profil::backa(i, 1);
        const float ycalc = qp::yc(i, 1) + b, e = y - ycalc, f = e / std::sqrt(var);
        const float dw_term = accepted > 1 ? (f - f_previous) * (f - f_previous) : 0.0f;
        s.dw += dw_term;
        f_previous = f;
        const float dev = (std::abs(ycalc) <= 1.0e-10f || std::abs(y) <= 1.0e-10f) ? 0.0f : y * std::log(std::abs(y / ycalc)) - e;
        s.dev += dev;
        // A calculated count of 0 adds no 1 / ycalc (nor a deviance term).
        const float inverse = std::abs(ycalc) <= 1.0e-10f ? 0.0f : 1.0f / ycalc;
        s.yinv += inverse;
        s.s2 += e * e / var;
        s.s1 += std::abs(e);
        if (const auto k = qp::kr(i, 1); k != 0 && k != qp::kr_excluded()) {
            s.bragg_dw += dw_term;
            s.bragg_dev += dev;
            s.bragg_yinv += inverse;
            s.bragg_s2 += e * e / var;
            s.bragg_s1 += std::abs(e);
            s.bragg_d1 += y;
            s.bragg_d2 += y * y / var;
            s.bragg_s3 += ycalc;
            s.bragg_q1 += y - b;
            s.bragg_q2 += (y - b) * (y - b) / var;
        }
        s.d1 += y;
        s.d2 += y * y / var;
        s.s3 += ycalc;
        s.q1 += y - b;
        s.q2 += (y - b) * (y - b) / var;
        const auto code = qp::kr(i, 1);
        if (i < 2 || code == 0 || code == qp::kr_excluded()) continue;
        const float r = qp::y(i, 1) - qm_profil::backa(i, 1) - qp::yc(i, 1);
        if (p * r > 0.0f) {
            if (!in_run) {
                c += h * h;
                h = 0.0f;
                in_run = true;
            }
            const float a = p * p / v;
            const float x = std::sqrt(6.2831855f * (r * r / qp::var(i, 1) + a));
            const float t = x / (2.0f + x);
            h += std::sqrt(a) * t;
            c += a * (1.0f - t * t);
        } else {
            c += h * h;
            h = std::abs(p) / std::sqrt(v);
            in_run = false;
        }
        p = r;
        v = qp::var(i, 1);
    }
    s.factor_s = c;
    s.factor_h = h;
    return s;
}

// The same bits, or both not numbers: which of two NaNs a sum keeps (its
// sign and payload) follows the order of the operands that the compiler
// gives the addition, in the loop of the test as in the program.
bool same_bits(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// Smooth counts over a slowly changing background on the points of the
// pattern made, every `plain` points one without Bragg contributions and
// every `marked` points one marked excluded.
void smooth_pattern(int points, int plain, int marked) {
    for (int i = 1; i <= points; ++i) {
        const float x = static_cast<float>(i);
        qp::yc(i, 1) = 40.0f + 30.0f * std::sin(0.013f * x) * std::sin(0.013f * x);
        qp::y(i, 1) = qp::yc(i, 1) + 9.0f + 4.0f * std::sin(0.37f * x) + 2.0f * std::cos(0.051f * x);
        qp::var(i, 1) = std::max(qp::y(i, 1), 1.0f);
        qp::bk(i, 1) = 9.0f + 0.001f * static_cast<float>(i % 101);
        qp::kr(i, 1) = i % plain == 3 ? 0 : i % marked == 4 ? qp::kr_excluded() : qp::pack_kr(1, 1);
    }
}

// Every sum chisq1 keeps, and the factor for correlated residuals, with the
// bits of the loop's.
void expect_sums_of_the_loop(const loop_sums& want) {
    EXPECT_TRUE(same_bits(qp::s1(1), want.s1));
    EXPECT_TRUE(same_bits(qp::s2(1), want.s2));
    EXPECT_TRUE(same_bits(qp::s3(1), want.s3));
    EXPECT_TRUE(same_bits(qp::d1(1), want.d1));
    EXPECT_TRUE(same_bits(qp::d2(1), want.d2));
    EXPECT_TRUE(same_bits(qp::qq1(1), want.q1));
    EXPECT_TRUE(same_bits(qp::qq2(1), want.q2));
    EXPECT_TRUE(same_bits(qp::dw(1), want.dw / want.s2));
    EXPECT_TRUE(same_bits(qp::yinv(1), want.yinv / 6.0f));
    EXPECT_TRUE(same_bits(qp::devinc(1), 2.0f * want.dev));
    EXPECT_TRUE(same_bits(qp::es1(1), want.bragg_s1));
    EXPECT_TRUE(same_bits(qp::es2(1), want.bragg_s2));
    EXPECT_TRUE(same_bits(qp::es3(1), want.bragg_s3));
    EXPECT_TRUE(same_bits(qp::ed1(1), want.bragg_d1));
    EXPECT_TRUE(same_bits(qp::ed2(1), want.bragg_d2));
    EXPECT_TRUE(same_bits(qp::eqq1(1), want.bragg_q1));
    EXPECT_TRUE(same_bits(qp::eqq2(1), want.bragg_q2));
    EXPECT_TRUE(same_bits(qp::edw(1), want.bragg_dw / qp::es2(1)));
    EXPECT_TRUE(same_bits(qp::eyinv(1), want.bragg_yinv / 6.0f));
    EXPECT_TRUE(same_bits(qp::edevinc(1), 2.0f * want.bragg_dev));
    EXPECT_TRUE(same_bits(qp::scor(1), std::sqrt((want.factor_s + want.factor_h * want.factor_h) / qp::es2(1))))
        << qp::scor(1);
}

} // namespace

// Patterns of 4,000 to 40,001 points (enough for the thread team to share
// them) with two excluded regions, points without Bragg contributions and points
// marked excluded, on a flat or a stored-curve background: the sums of the
// chi-square, the Durbin-Watson sum and the factor for correlated residuals
// are those of one loop over the points, bit for bit, on 1, 2, 8 and 16
// threads.  The pieces (from point 1 for the chi-square, from point 2 for
// the factor) are of 256 points below 16 pieces of 1,024 and of 1,024 from
// there on: patterns of a whole number of pieces of either and of one or two
// points more (a last piece of one or two points), and longer ones.
TEST_F(RFactors, TermsByTheThreadTeamGiveTheSumsOfOneLoop) {
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    for (const int points : {9000, 4000, 8192, 8193, 8194, 16383, 16384, 16385, 16386, 17409, 40001}) {
        for (const bool curve : {false, true}) {
            SCOPED_TRACE(std::to_string(points) + " points, " + (curve ? "stored curve" : "flat background"));
            make_pattern(points, 5.0f, 0.01f);
            qp::mcycle = 5;
            smooth_pattern(points, 19, 29);
            qp::nexcrg(1) = 2;
            qp::alow(1, 1) = 12.0f, qp::ahigh(1, 1) = 14.5f;
            qp::alow(2, 1) = 60.0f, qp::ahigh(2, 1) = 61.0f;
            if (curve) {
                qp::nbckgd(1) = 1;
                qp::isbac(1) = 1;
                qp::glb(14, 1) = 0.95f, qp::glb(15, 1) = 0.5f, qp::glb(16, 1) = 0.002f, qp::glb(17, 1) = 0.01f;
            }
            const loop_sums want = sums_by_loop();
            for (const int threads : {1, 2, 8, 16}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                qm_iterate_calc_cw::requested_threads = threads;
                qm_rfactors::chisq1(1, 5, 0);
                expect_sums_of_the_loop(want);
            }
        }
    }
    qm_iterate_calc_cw::requested_threads = keep_threads;
}

// A large count at a point without Bragg contributions (a spike of the
// detector, 10^6 counts or 2^31) leaves the sums of the points with Bragg
// contributions, and their R-factors, as they are without it, finite: they
// are summed over those points, not left as the difference of the sums of
// all points and of the others, which such a spike makes of two nearly
// equal large numbers (Rwp and chi-square of the Bragg points 0 or not a
// number).  On 1 and 8 threads.
TEST_F(RFactors, ASpikeWithoutBraggContributionsLeavesTheBraggSetAsItIs) {
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    constexpr int points = 6000, spike_at = 3003; // made a point without Bragg contributions
    for (const float spike : {1.0e6f, 2147483647.0f}) {
        for (const int threads : {1, 8}) {
            SCOPED_TRACE("spike " + std::to_string(spike) + ", " + std::to_string(threads) + " threads");
            qm_iterate_calc_cw::requested_threads = threads;
            make_pattern(points, 5.0f, 0.01f);
            qp::mcycle = 5;
            smooth_pattern(points, 19, 29);
            qp::kr(spike_at, 1) = 0;
            qm_rfactors::chisq1(1, 5, 0);
            const float before[] = {qp::es1(1), qp::es2(1), qp::es3(1), qp::ed1(1), qp::ed2(1), qp::eqq1(1),
                                    qp::eqq2(1), qp::er_wpatt(1), qp::er_patt(1), qp::ecr_wpatt(1)};
            const float rwp_all = qp::r_wpatt(1);
            qp::y(spike_at, 1) = spike;
            qp::var(spike_at, 1) = spike;
            qm_rfactors::chisq1(1, 5, 0);
            const float after[] = {qp::es1(1), qp::es2(1), qp::es3(1), qp::ed1(1), qp::ed2(1), qp::eqq1(1),
                                   qp::eqq2(1), qp::er_wpatt(1), qp::er_patt(1), qp::ecr_wpatt(1)};
            for (std::size_t k = 0; k < std::size(after); ++k) {
                EXPECT_TRUE(std::isfinite(after[k]) && after[k] > 0.0f) << "sum " << k << ": " << after[k];
                EXPECT_TRUE(same_bits(after[k], before[k])) << "sum " << k << ": " << after[k] << " against " << before[k];
            }
            // The spike itself is in the sums of all points.
            EXPECT_NE(qp::r_wpatt(1), rwp_all);
        }
    }
    qm_iterate_calc_cw::requested_threads = keep_threads;
}

// The terms of patterns that test the sums' edges, against one loop: a
// pattern of 30,000 points (30 pieces of 1,024, the last of 304) whose
// excluded points end a piece of the vector arithmetic (256 points) and
// begin the next, end a piece of the sums, cover the vector piece after it
// and begin the next, and end the pattern; a pattern whose sum of the
// observed counts is -0 (two tiny counts of opposite sign that
// flush-to-zero ends at -0) and whose later points are all excluded, which
// must leave it -0 (a point left out of the sums is not one that adds +0
// to them); a pattern with counts that are not numbers, with and
// without Bragg contributions; and a pattern with calculated counts of 0,
// which add no 1 / ycalc (D* stays a number).  The same bits as one loop on
// 1, 2, 3 and 8 threads.
TEST_F(RFactors, TermsAtTheEdgesOfPiecesAndOfNumbersGiveTheSumsOfOneLoop) {
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    struct pattern_case {
        const char* what;
        int points;
        std::vector<std::pair<int, int>> excluded; // first and last points of the regions
        bool tiny_counts, not_numbers;
        bool zero_calculated = false; // points whose calculated count (background included) is 0
    };
    const std::vector<pattern_case> cases = {
        {"excluded points at the ends of pieces", 30000, {{256, 257}, {1024, 1281}, {29990, 30000}}, false, false},
        {"a sum of -0", 5000, {{3, 5000}}, true, false},
        {"counts that are not numbers", 9000, {{4000, 4100}}, false, true},
        {"calculated counts of 0, with and without Bragg contributions", 6000, {{10, 20}}, false, false, true},
    };
    for (const auto& pc : cases) {
        SCOPED_TRACE(pc.what);
        make_pattern(pc.points, 5.0f, 0.01f);
        qp::mcycle = 5;
        smooth_pattern(pc.points, 7, 11);
        if (pc.tiny_counts) {
            qp::y(1, 1) = 1.5e-38f, qp::y(2, 1) = -1.6e-38f;
            qp::kr(1, 1) = qp::kr(2, 1) = 0;
        }
        if (pc.not_numbers) {
            qp::yc(3001, 1) = std::numeric_limits<float>::quiet_NaN(); // with Bragg contributions
            qp::kr(3001, 1) = qp::pack_kr(1, 1);
            qp::y(6003, 1) = -std::numeric_limits<float>::quiet_NaN(); // without
            qp::kr(6003, 1) = 0;
        }
        if (pc.zero_calculated) {
            for (const int i : {2500, 2501, 4999}) {
                qp::yc(i, 1) = -qp::bk(i, 1);
                qp::kr(i, 1) = i == 2501 ? 0 : qp::pack_kr(1, 1);
            }
        }
        qp::nexcrg(1) = static_cast<int>(pc.excluded.size());
        for (std::size_t k = 0; k < pc.excluded.size(); ++k) {
            const int r = static_cast<int>(k) + 1;
            qp::alow(r, 1) = 5.0f + 0.01f * static_cast<float>(pc.excluded[k].first - 1) - 0.002f;
            qp::ahigh(r, 1) = 5.0f + 0.01f * static_cast<float>(pc.excluded[k].second - 1) + 0.002f;
        }
        for (const auto& [first, last] : pc.excluded) {
            ASSERT_TRUE(in_region(first) && in_region(last) && !in_region(first - 1) && !in_region(last + 1))
                << first << " " << last;
        }
        const loop_sums want = sums_by_loop();
        if (pc.tiny_counts) {
            ASSERT_TRUE(want.d1 == 0.0f && std::signbit(want.d1));
        }
        if (pc.not_numbers) {
            ASSERT_TRUE(std::isnan(want.s2) && std::isnan(want.bragg_s2) && std::isnan(want.d1) &&
                        !std::isnan(want.bragg_d1));
        }
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            qm_iterate_calc_cw::requested_threads = threads;
            qm_rfactors::chisq1(1, 5, 0);
            expect_sums_of_the_loop(want);
            if (pc.zero_calculated) {
                // D* of both sets is a number (its sum of 1 / ycalc was an
                // infinity, and that of the Bragg points infinity less infinity).
                qp::num(1) = pc.points, qp::num1(1) = pc.points / 2;
                qm_rfactors::calc_rfac(1);
                EXPECT_TRUE(std::isfinite(qp::yinv(1)) && std::isfinite(qp::eyinv(1)))
                    << qp::yinv(1) << " " << qp::eyinv(1);
                EXPECT_TRUE(std::isfinite(qp::dstar(1)) && std::isfinite(qp::edstar(1)))
                    << qp::dstar(1) << " " << qp::edstar(1);
            }
        }
    }
    qm_iterate_calc_cw::requested_threads = keep_threads;
}
