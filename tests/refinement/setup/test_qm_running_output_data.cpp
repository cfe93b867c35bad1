// The observed profile of a pattern as the run set-up prepares it: the
// intensity correction and the weights on a small pattern worked by hand,
// the variance of the correction against a numerical propagation, the
// range report, the abscissae of a calculated pattern, the window of a
// Fourier-filtered background and the capacity checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "refinement/run_setup_support.h"

using namespace quelmark_test; // has_line, run_setup_test and the aliases qp, qi, qro
namespace ktr = krsl_text_records;

namespace {

class ObservedData : public run_setup_test {
protected:
    // The last n lines (after the reader's own lines).
    static std::vector<std::string> tail(const std::vector<std::string>& l, std::size_t n) {
        return std::vector<std::string>(l.end() - static_cast<long>(std::min(n, l.size())), l.end());
    }
    // Four points at 10, 11, 12 and 13 degrees with counts 100, 0, 400, 25,
    // corrected by f(x) = 2 + 0.1 x whose coefficients have the standard
    // deviations 0.1 and 0.01.
    void small_pattern() {
        write_file("small.dat", "! a small pattern\n 10.0 1.0 13.0\n 100 0 400 25\n");
        data(1, "small.dat", 0);
        qp::icorr(1) = 2;
        qp::itycorr(1) = 2;
        qp::ityfunc(1) = 1;
        qp::npcorr(1) = 2;
        qp::corrv(1, 1) = 2.0f;
        qp::corrv(2, 1) = 0.1f;
        qp::corrp(1, 1) = 0.1f;
        qp::corrp(2, 1) = 0.01f;
    }
    static int warnings(const std::vector<std::string>& lines) {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("WARNING") != std::string::npos;
        }));
    }
    static void calculated(int n, float start, float end, float step) {
        qp::jobtyp(n) = 2;
        qp::thmin(n) = start;
        qp::thmax(n) = end;
        qp::step(n) = step;
    }
};

TEST_F(ObservedData, CorrectionDividesTheCountsAndPropagatesBothVariances) {
    small_pattern();
    qro::observed_data(1);
    ASSERT_EQ(qp::npts(1), 4);
    // y/f, and var(y)/f^2 + y^2 var(f)/f^4 with var(f) = 0.1^2 + (0.01 x)^2;
    // the zero count stays zero with a zero variance.
    const std::vector<double> y = {100.0 / 3.0, 0.0, 125.0, 25.0 / 3.3};
    const std::vector<double> var = {13.580247, 0.0, 76.293945, 2.4374516};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_NEAR(qp::y(i, 1), y[i - 1], 1e-4 * (1.0 + y[i - 1])) << i;
        EXPECT_NEAR(qp::var(i, 1), var[i - 1], 1e-4 * (1.0 + var[i - 1])) << i;
    }
    EXPECT_TRUE(has_line(messages(), " => Reading intensity file of pattern  1  small.dat"));
}

TEST_F(ObservedData, UnitWeightsReplaceTheCorrectedVariances) {
    small_pattern();
    qp::iwgt(1) = 2;
    qro::observed_data(1);
    EXPECT_EQ(column(qp::var, 1, 1, 4), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_NEAR(qp::y(3, 1), 125.0f, 1e-4f);
}

TEST_F(ObservedData, OtherCorrectionsLeaveTheCounts) {
    struct case_ {
        int icorr, itycorr, ityfunc;
    };
    for (const case_& c : std::vector<case_>{{1, 2, 1}, {2, 1, 1}, {2, 2, 3}}) {
        small_pattern();
        qp::icorr(1) = c.icorr;
        qp::itycorr(1) = c.itycorr;
        qp::ityfunc(1) = c.ityfunc;
        qro::observed_data(1);
        EXPECT_EQ(column(qp::y, 1, 1, 4), (std::vector<float>{100.0f, 0.0f, 400.0f, 25.0f}));
        EXPECT_EQ(column(qp::var, 1, 1, 4), (std::vector<float>{100.0f, 0.0f, 400.0f, 25.0f}));
    }
}

TEST_F(ObservedData, ThermalSpectrumCorrectionAndTheVarianceOfItsCoefficients) {
    // f = c1 + c2 exp(-c3/x^2)/x^5 + c4 exp(-c5 x^2) + c6 exp(-c7 x^2) at
    // x = 2, on a point of 10 counts with the variance 10.
    write_file("one.dat", "! two points\n 2.0 1.0 3.0\n 10 20\n");
    data(1, "one.dat", 0);
    qp::icorr(1) = 2;
    qp::itycorr(1) = 2;
    qp::ityfunc(1) = 2;
    qp::npcorr(1) = 7;
    const std::vector<double> c = {0.5, 30.0, 4.0, 0.8, 0.3, 0.2, 0.05};
    const std::vector<double> sig = {0.01, 0.5, 0.1, 0.02, 0.01, 0.01, 0.005};
    for (int k = 1; k <= 7; ++k) {
        qp::corrv(k, 1) = static_cast<float>(c[k - 1]);
        qp::corrp(k, 1) = static_cast<float>(sig[k - 1]);
    }
    auto f = [](std::vector<double> v) {
        const double x = 2.0;
        return v[0] + v[1] * std::exp(-v[2] / (x * x)) / std::pow(x, 5) + v[3] * std::exp(-v[4] * x * x) +
               v[5] * std::exp(-v[6] * x * x);
    };
    // The variance of f from central differences in each coefficient.
    double var_f = 0.0;
    for (int k = 0; k < 7; ++k) {
        std::vector<double> up = c, down = c;
        const double h = 1e-4 * std::max(std::abs(c[k]), 1.0);
        up[k] += h;
        down[k] -= h;
        const double d = (f(up) - f(down)) / (2.0 * h) * sig[k];
        var_f += d * d;
    }
    const double f0 = f(c);
    EXPECT_NEAR(f0, 1.2495885, 1e-6);
    qro::observed_data(1);
    ASSERT_EQ(qp::npts(1), 2);
    EXPECT_NEAR(qp::y(1, 1), 10.0 / f0, 1e-5);
    EXPECT_NEAR(qp::var(1, 1), 10.0 / (f0 * f0) + 100.0 * var_f / std::pow(f0, 4), 1e-5);
}

TEST_F(ObservedData, APointWhereTheCorrectionVanishesKeepsItsCounts) {
    small_pattern();
    qp::corrv(1, 1) = -6.0f;
    qp::corrv(2, 1) = 0.5f; // f(12) = 0
    qro::observed_data(1);
    EXPECT_FLOAT_EQ(qp::y(3, 1), 400.0f);
    EXPECT_FLOAT_EQ(qp::var(3, 1), 400.0f);
    EXPECT_FLOAT_EQ(qp::y(1, 1), -100.0f); // f(10) = -1
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(std::isfinite(qp::var(i, 1))) << i;
}

TEST_F(ObservedData, RangeReportsByAbscissa) {
    small_pattern();
    qp::icorr(1) = 0;
    qro::observed_data(1);
    const std::vector<std::string> angular = {
        " ==> Angular range, step and number of points:",
        "     2Thmin:      10.000000  2Thmax:      13.000000  Step:       1.000000  No. of points:      4"};
    EXPECT_EQ(summary(), angular);
    EXPECT_EQ(tail(listing(), 2), angular);

    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qp::ixunit(1) = 1;
    qro::observed_data(1);
    EXPECT_EQ(tail(listing(), 3), (std::vector<std::string>{" ==> T.O.F. range, and number of points:",
                                                   "    TOFmin:      10.000000  TOFmax:      13.000000",
                                                   "    No. of points:      4"}));
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    qp::ixunit(1) = 2;
    qp::istep(1) = 2;
    qro::observed_data(1);
    EXPECT_EQ(tail(listing(), 4), (std::vector<std::string>{" => The number of data points has been reduced by a factor of  2",
                                                   " ==> Energy range, and number of points:",
                                                   "   Emin:      10.000000  Emax:      12.000000",
                                                   "    No. of points:      2"}));
}

// In a sequence the data file of each run is compared with that of the
// first: one cut short, or of another range or step, was refined over its
// own points without a word (its run most often ended on a singular matrix
// far from the cause); it is named with the first file in the listing and
// on the console.  A file of the same range, to a tenth of the step, is not.
TEST_F(ObservedData, ADataFileOfASequenceOutsideTheRangeOfTheFirstIsNamed) {
    const struct {
        std::string name, text, said; // (no saying: same range)
    } rows[] = {
        {"same.dat", "! the same\n 10.0 1.0 13.0\n 90 10 300 20\n", ""},
        {"near.dat", "! the same to a tenth of the step\n 10.05 1.0 13.05\n 90 10 300 20\n", ""},
        {"cut.dat", "! cut short\n 10.0 1.0 11.0\n 90 10\n",
         " => WARNING: the data file cut.dat of pattern 1 covers 10.0000 to 11.0000 in 2 points (step 1.000000); the "
         "first data file of the sequence, small.dat, covered 10.0000 to 13.0000 in 4 points (step 1.000000): a file "
         "cut short or of another range is refined over its own points"},
        {"step.dat", "! another step\n 10.0 0.5 11.5\n 90 10 300 20\n",
         " => WARNING: the data file step.dat of pattern 1 covers 10.0000 to 11.5000 in 4 points (step 0.500000); the "
         "first data file of the sequence, small.dat, covered 10.0000 to 13.0000 in 4 points (step 1.000000): a file "
         "cut short or of another range is refined over its own points"},
    };
    qro::sequence_ranges.clear();
    qi::sequence_number = 1;
    small_pattern();
    qp::icorr(1) = 0;
    qro::observed_data(1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        catch_messages();
        write_file(r.name, r.text);
        data(1, r.name, 0);
        ++qi::sequence_number;
        qro::observed_data(1);
        const std::vector<std::string> l = listing();
        EXPECT_EQ(warnings(l), r.said.empty() ? 0 : 1) << testing::PrintToString(tail(l, 3));
        if (!r.said.empty()) {
            EXPECT_TRUE(has_line(l, r.said));
            EXPECT_TRUE(has_line(messages(), r.said));
        }
    }
    // Outside a sequence nothing is compared.
    qi::sequence_number = 0;
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    data(1, "cut.dat", 0);
    qro::observed_data(1);
    EXPECT_EQ(warnings(listing()), 0);
}

// A code shared by global values of patterns of different kinds (a zero
// shift of a 2theta pattern and one of a time-of-flight pattern, in
// degrees and in microseconds) was refined as one parameter without a word;
// it is named once per parameter, with both patterns.  Patterns of one kind
// share codes as they always did.
TEST_F(ObservedData, ACodeSharedByPatternsOfDifferentKindsIsNamed) {
    const struct {
        int unit2;         // Uni of pattern 2
        int slot2, code2;  // its coded global value
        bool said;
    } rows[] = {
        {0, 1, 1, false},  // two 2theta patterns, one zero shift
        {1, 1, 1, true},   // 2theta and time of flight
        {1, 2, 1, true},   // another value of the time-of-flight pattern
        {1, 1, 2, false},  // parameters of their own
        {2, 1, 1, true},   // 2theta and energy
    };
    const std::string said = " => WARNING: The refined parameter 1 moves the global value 1 of pattern 1 (2theta) and "
                             "the global value ";
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.unit2 << " " << r.slot2 << " " << r.code2);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        catch_messages();
        for (int p = 1; p <= 2; ++p)
            for (int k = 1; k <= qp::NGL; ++k) qp::lglb(k, p) = 0;
        qp::ixunit(1) = 0;
        qp::ixunit(2) = r.unit2;
        qp::lglb(1, 1) = 1;
        qp::lglb(r.slot2, 2) = r.code2;
        qro::shared_codes_of_pattern_kinds();
        const std::vector<std::string> l = listing();
        EXPECT_EQ(warnings(l), r.said ? 1 : 0) << testing::PrintToString(l);
        if (r.said) {
            const std::string kind = r.unit2 == 1 ? "time of flight" : "energy";
            const std::string whole = said + std::to_string(r.slot2) + " of pattern 2 (" + kind +
                                      "): a code shared by patterns of different kinds ties values of different "
                                      "meaning and unit with one shift";
            EXPECT_TRUE(has_line(l, whole)) << testing::PrintToString(l);
            EXPECT_TRUE(has_line(messages(), whole));
        }
    }
}

TEST_F(ObservedData, VariableStepSwitchesTheProfileFileFormat) {
    for (int prf : {1, 2}) {
        data(1, fixture("xys_plain.xy"), 10);
        qp::pl_prf(1) = prf;
        qro::observed_data(1);
        EXPECT_EQ(qp::iconstep(1), 0);
        EXPECT_EQ(qp::pl_prf(1), prf == 1 ? -3 : 2);
    }
}

TEST_F(ObservedData, CalculatedPatternGetsTheAbscissaeOfItsRange) {
    calculated(1, 10.0f, 20.0f, 0.02f);
    qro::observed_data(1);
    ASSERT_EQ(qp::npts(1), 501);
    EXPECT_EQ(qp::iconstep(1), 1);
    EXPECT_FLOAT_EQ(qp::txv(1, 1), 10.0f);
    EXPECT_FLOAT_EQ(qp::txv(2, 1), 10.02f);
    EXPECT_NEAR(qp::txv(501, 1), 20.0f, 1e-4f);
    EXPECT_TRUE(messages().empty()); // no file is read
}

// A time-of-flight calibration taken whole whose slope dT/dd = 4000 d -
// 30000 / d^2 goes through 0 at d = 7.5^(1/3) = 1.9574 A, inside the range
// 1.58 .. 3.16 A of its times of 5000 to 20000 us: the listing and the
// console name the d of the turn; none is named where the slope keeps its
// sign (no 1/d term) or where Dtt1 carries the calibration.
TEST_F(ObservedData, ACalibrationWhoseSlopeTurnsInsideTheRangeIsNamed) {
    const struct {
        float dtt1, dtt2, dtt_1overd;
        bool warned;
    } cases[] = {{0.0f, 2000.0f, 30000.0f, true}, {0.0f, 2000.0f, 0.0f, false}, {7000.0f, 0.0f, 0.0f, false}};
    const std::string warning =
        " => WARNING: The slope dT/dd of the calibration of pattern 1 (Dtt1 = 0.00000, Dtt2 = 2000.00, Dtt_1overd = "
        "30000.0) goes through 0 at d = 1.9574 A, inside the range d = 1.5811 .. 3.1623 A that t = Dtt1 d + Dtt2 d^2 "
        "gives its times: a time near it is given by two d";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dtt1 << " " << c.dtt2 << " " << c.dtt_1overd);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        calculated(1, 5000.0f, 20000.0f, 10.0f);
        qp::ixunit(1) = 1;
        qp::nprof(1) = 9;
        qp::dtt1(1) = c.dtt1;
        qp::dtt2(1) = c.dtt2;
        qp::dtt_1overd(1) = c.dtt_1overd;
        qro::observed_data(1);
        EXPECT_EQ(has_line(listing(), warning), c.warned);
        if (c.warned) EXPECT_TRUE(has_line(messages(), warning)); // (the console keeps what came before)
        const std::vector<std::string> l = listing();
        EXPECT_EQ(std::any_of(l.begin(), l.end(), [](const std::string& t) { return t.find("WARNING") != t.npos; }),
                  c.warned);
    }
    qp::ixunit(1) = qp::nprof(1) = 0;
    qp::dtt1(1) = qp::dtt2(1) = qp::dtt_1overd(1) = 0.0f;
}

// A time of flight or an energy at 0 or below (a sign lost in the file) was
// read, and the run stopped in its first cycle on a reflection "whose
// calculated intensity is not finite"; it is refused as the data are read,
// naming the file, the point and what the unit of the job line asks for.
// A range that starts above 0 is read (the positive range above).
TEST_F(ObservedData, ATimeOfFlightOrAnEnergyAtZeroOrBelowIsRefusedNamingThePoint) {
    const struct {
        int unit;
        const char* range; // start, step and end of the free-format file
        std::string said;
    } rows[] = {
        {1, " 0.0 5.0 15.0", "tof.dat, line 3: point 1, X=0.00000, is not a time of flight: the abscissae of a pattern of "
                             "Uni = 1 are times of flight in microseconds, above 0"},
        {1, " -10.0 5.0 5.0", "tof.dat, line 3: point 1, X=-10.0000, is not a time of flight"},
        {2, " -5.0 5.0 10.0", "tof.dat, line 3: point 1, X=-5.00000, is not an energy: the abscissae of a pattern of Uni = 2 "
                              "are energies in keV, above 0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.range);
        write_file("tof.dat", std::string("! a pattern that starts at 0 or below\n") + r.range + "\n 100 0 400 25\n");
        data(1, "tof.dat", 0);
        qp::ixunit(1) = r.unit;
        const std::vector<std::string> stop = stop_lines([] { qro::observed_data(1); });
        EXPECT_TRUE(std::any_of(stop.begin(), stop.end(),
                                [&](const std::string& l) { return l.find(r.said) != std::string::npos; }))
            << testing::PrintToString(stop);
    }
}

// A point at 0 or below inside an excluded region takes no part in the run
// (a multi-bank file may begin a bank with a line at TOF 0): it was refined
// as it stood and is passed over; a region that does not reach the point
// leaves it refused.
TEST_F(ObservedData, ATimeOfFlightAtZeroInsideAnExcludedRegionIsPassedOver) {
    write_file("tof.dat", "! a pattern that starts at 0\n 0.0 5.0 15.0\n 100 0 400 25\n");
    data(1, "tof.dat", 0);
    qp::ixunit(1) = 1;
    qp::nexcrg(1) = 1;
    qp::alow(1, 1) = -1.0f;
    qp::ahigh(1, 1) = 2.0f;
    qro::observed_data(1);
    EXPECT_EQ(qp::npts(1), 4);
    EXPECT_FLOAT_EQ(qp::txv(1, 1), 0.0f);
    qp::alow(1, 1) = 1.0f;
    qp::ahigh(1, 1) = 4.0f;
    const std::vector<std::string> stop = stop_lines([] { qro::observed_data(1); });
    EXPECT_TRUE(std::any_of(stop.begin(), stop.end(), [](const std::string& l) {
        return l.find("tof.dat, line 3: point 1, X=0.00000, is not a time of flight") != std::string::npos;
    })) << testing::PrintToString(stop);
    qp::nexcrg(1) = 0;
}

TEST_F(ObservedData, ACalculatedRangeWithoutPointsStopsTheRun) {
    struct range_case {
        float start, end, step;
    };
    for (const range_case& c : std::vector<range_case>{{10.0f, 20.0f, 0.0f}, {20.0f, 10.0f, 0.02f}}) {
        SCOPED_TRACE(c.step);
        calculated(1, c.start, c.end, c.step);
        EXPECT_TRUE(has_line(stop_lines([] { qro::observed_data(1); }), "range and step of pattern 1 give no points"));
    }
}

TEST_F(ObservedData, PointCapacityOfAPattern) {
    calculated(1, 10.0f, 20.0f, 0.02f); // 501 points
    qp::maxpoint = 501;
    qro::observed_data(1);
    EXPECT_EQ(qp::npts(1), 501);
    qp::maxpoint = 500;
    qp::npts(1) = 0;
    const std::vector<std::string> m = stop_lines([] { qro::observed_data(1); });
    EXPECT_TRUE(has_line(m, " Too many data points NPTS>MaxPOINT!"));
    EXPECT_TRUE(has_line(m, " Too many data points"));
    const std::vector<std::string> l = listing();
    EXPECT_TRUE(has_line(l, " => Program can handle only  500 points"));
    EXPECT_TRUE(has_line(l, "       501 points were input"));
}

TEST_F(ObservedData, WindowOfTheFourierFilteredBackground) {
    size_model(2, 4096);
    neutral_patterns();
    struct window_case {
        int win_cyc;
        float window; // expected
        bool warned;
    };
    for (const window_case& c : std::vector<window_case>{{1, 101.0f, true}, {0, 50.0f, false}}) {
        SCOPED_TRACE(c.win_cyc);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        ktr::close_unit(message_unit);
        catch_messages();
        calculated(1, 1.0f, 600.0f, 1.0f); // 600 points
        qp::nbckgd(1) = 2;
        qp::isbac(1) = -1;
        qp::fwindow(1) = 50.0f;
        qp::win_cyc(1) = c.win_cyc;
        qro::observed_data(1);
        EXPECT_FLOAT_EQ(qp::fwindow(1), c.window);
        const std::vector<std::string> l = listing();
        const std::vector<std::string> s = summary();
        const std::string last = ktr::format("(a,f8.2)", " => Window for Fourier filtering :", c.window);
        EXPECT_EQ(l.back(), last);
        EXPECT_EQ(s.back(), last);
        EXPECT_EQ(has_line(l, " => The provided Window has been changed to   101.00"), c.warned);
        EXPECT_EQ(has_line(s, "It should be larger than NPTS/6 !"), c.warned);
        EXPECT_EQ(has_line(messages(), "The provided Window has been changed to"), c.warned);
    }
}

TEST_F(ObservedData, TransformOfTheFilteredBackgroundMustFitThePoints) {
    size_model(2, 4096);
    neutral_patterns();
    // 1000 points and a window of 100: 2200 values, a transform of 4096.
    auto set = [] {
        qp::jobtyp(1) = 2;
        qp::thmin(1) = 1.0f;
        qp::thmax(1) = 1000.0f;
        qp::step(1) = 1.0f;
        qp::nbckgd(1) = 2;
        qp::isbac(1) = -1;
        qp::fwindow(1) = 100.0f;
    };
    set();
    qro::observed_data(1);
    EXPECT_EQ(qp::npts(1), 1000);
    set();
    qp::maxpoint = 4095;
    const std::vector<std::string> m = stop_lines([] { qro::observed_data(1); });
    EXPECT_TRUE(has_line(m, " Power of 2 higher than 2*(NPTS+FWINDOW)-> M(2^k)=    4096"));
    EXPECT_TRUE(has_line(m, " You should diminish your maximum 2Theta/TOF/En !"));
}

TEST_F(ObservedData, WeightingSchemeThreeCorrectsTheVariancesFromTheTable) {
    // Five points at 10 .. 50 degrees and a table of amplitudes 100 .. 500
    // named after the data file: the point at 30 takes 1 / (90000 / 3e7 + 1).
    write_file("five.dat", "! five points\n 10.0 10.0 50.0\n 100 200 300 400 500\n");
    write_file("five.wgt", "table\n0 1.0\n10 100\n20 200\n30 300\n40 400\n50 500\n");
    data(1, "five.dat", 0);
    qp::iwgt(1) = 3;
    qro::observed_data(1);
    EXPECT_FLOAT_EQ(qp::var(3, 1), 300.0f / (90000.0f / 3.0e7f + 1.0f));
    EXPECT_FLOAT_EQ(qp::y(3, 1), 300.0f);
    EXPECT_TRUE(has_line(listing(), " => File for modifying variances => five.wgt"));
}

// The temperature file of sequential mode: lines that name data files and
// give their temperature after TSAMP.
class TemperatureFile : public ObservedData {
protected:
    void SetUp() override {
        ObservedData::SetUp();
        qi::filedat(1) = "series_012";
        qi::extdat(1) = ".dat";
        qi::filetemp = "temps.txt";
        qp::tsamp(1) = 10.0f;
    }
    // Reads the temperature of pattern 1 from a file of these lines; returns
    // the two lines of the listing.
    std::vector<std::string> temperature(const std::string& lines) {
        write_file("temps.txt", lines);
        ktr::open_unit(7, path("listing.txt"), "replace");
        qro::read_filetemp(1);
        return listing();
    }
};

TEST_F(TemperatureFile, LineOfTheDataFileGivesItsTemperature) {
    const std::vector<std::string> l = temperature("run of 3 May\nfile SERIES_012.DAT  TSAMP 295.3 K\n");
    EXPECT_FLOAT_EQ(qp::tsamp(1), 295.3f);
    EXPECT_EQ(l, (std::vector<std::string>{" => Trying to read temperature in the external file: temps.txt",
                                           " => The temperature of pattern   1 is   295.30"}));
}

TEST_F(TemperatureFile, TheWholeNameIsMatched) {
    struct row {
        std::string lines;
        float tsamp;
    };
    const std::vector<row> rows = {
        {"myseries_012.dat TSAMP 100\n", 10.0f},                            // another file whose name ends alike
        {"series_012.dat.old TSAMP 100\n", 10.0f},                          // another file whose name begins alike
        {"myseries_012.dat TSAMP 100\nseries_012.dat TSAMP 200\n", 200.0f}, // the line of the file itself
        {"data/series_012.dat, TSAMP 300\n", 300.0f},                       // in a folder, between separators
        {"\"series_012.dat\";TSAMP=400\n", 10.0f},                          // "=400" does not read as a number
    };
    for (const row& r : rows) {
        qp::tsamp(1) = 10.0f;
        temperature(r.lines);
        EXPECT_FLOAT_EQ(qp::tsamp(1), r.tsamp) << r.lines;
    }
}

TEST_F(TemperatureFile, WhatIsNotFoundLeavesTheTemperatureAndSaysSo) {
    const std::string unable = " => Unable to read the temperature of pattern   1:  temps.txt";
    // The word in lower case does not count; a line of the file without a
    // number after TSAMP ends the search, even before a line that would do.
    for (const std::string& lines : {std::string("series_012.dat tsamp 295\n"),
                                     std::string("series_012.dat TSAMP\nseries_012.dat TSAMP 300\n"),
                                     std::string("nothing here\n")}) {
        const std::vector<std::string> l = temperature(lines);
        EXPECT_FLOAT_EQ(qp::tsamp(1), 10.0f) << lines;
        ASSERT_EQ(l.size(), 2u);
        EXPECT_EQ(l[1], unable) << lines;
    }
    // No file at all.
    qi::filetemp = "missing.txt";
    ktr::open_unit(7, path("listing.txt"), "replace");
    qro::read_filetemp(1);
    EXPECT_TRUE(has_line(listing(), " => Unable to read the temperature of pattern   1:  missing.txt"));
}

TEST_F(TemperatureFile, RunSetUpReadsItForEveryPatternWithTheOption) {
    calculated(1, 10.0f, 20.0f, 0.5f);
    write_file("temps.txt", "series_012.dat TSAMP 77.5\n");
    qi::file_temp = true;
    qro::observed_data(1);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 77.5f);
    qi::file_temp = false;
    qp::tsamp(1) = 1.0f;
    qro::observed_data(1);
    EXPECT_FLOAT_EQ(qp::tsamp(1), 1.0f);
}

} // namespace
