// The run timer, the date texts of a run, the seeding of the generator and
// the standard uncertainties of coded values from the covariance.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "model/QM_Globals.h"
#include "refinement/test_refinement_support.h"

namespace qu = quelmark_util;
namespace qp = quelmark_params;
namespace ktr = krsl_text_records;
using quelmark_test::run_folder_test;

namespace {

class Timer : public run_folder_test {
protected:
    void open_listing_and_summary() {
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
    }
};

TEST_F(Timer, ReportLinesOfAnElapsedTime) {
    EXPECT_EQ(qu::timer_seconds_line(75.5f), "              CPU Time:    75.500 seconds");
    EXPECT_EQ(qu::timer_minutes_line(75.5f), std::string(23, ' ') + "     1.258 minutes");
    EXPECT_EQ(qu::timer_seconds_line(1.0e6f), "              CPU Time:********** seconds");
}

TEST_F(Timer, ElapsedTimeComesFromTheTickCounterAcrossTheEndOfAMonth) {
    catch_messages();
    open_listing_and_summary();
    qu::ggtim(1);
    // The run started 75.5 seconds ago, and the last date reading was on the
    // 31st: a day term from the calendar would make this negative or huge.
    qu::itick1 = krsl_platform::tick_count() - 75500;
    qu::num_datim(3) = 31;
    qu::ggtim(2);
    const std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "  ");
    EXPECT_EQ(got[1], "  ");
    EXPECT_EQ(got[2].substr(0, 35), " =>               CPU Time:    75.5");
    EXPECT_EQ(got[3].substr(0, 36), " => " + std::string(23, ' ') + "     1.25");
    EXPECT_EQ(got[3].substr(got[3].size() - 8), " minutes");
    ktr::close_all_units();
    for (const char* f : {"run.out", "run.sum"}) {
        const std::vector<std::string> lines = file_lines(f);
        ASSERT_EQ(lines.size(), 4u) << f;
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], " ");
        EXPECT_EQ(lines[2], got[2].substr(4));
        EXPECT_EQ(lines[3], got[3].substr(4));
    }
}

TEST_F(Timer, OtherModesDoNothing) {
    catch_messages();
    open_listing_and_summary();
    qu::itick1 = 12345;
    for (int mode : {0, 3, -1}) qu::ggtim(mode);
    EXPECT_EQ(qu::itick1, 12345);
    EXPECT_TRUE(messages().empty());
    ktr::close_all_units();
    EXPECT_EQ(krsl_test::slurp(path("run.out")), "");
}

TEST(DateTexts, DateAndTimeOfARun) {
    const quelmark_test::scoped_run_state keep;
    krsl_platform::date_time_type d;
    d.year = 2027;
    d.month = 3;
    d.day = 5;
    d.hour = 9;
    d.minute = 7;
    d.second = 3;
    d.millisecond = 42;
    d.utc_offset_minutes = 60;
    ktr::fstring<10> date, time;
    qu::fecha(d, date, time);
    EXPECT_EQ(date.str(), "20270305  ");
    EXPECT_EQ(time.str(), "090703.042");
    EXPECT_EQ(qu::dat_tim.str(), ktr::padded("    Date: 05/03/2027  Time: 09:07:03.042", 70));
    EXPECT_EQ(qu::num_datim(1), 2027);
    EXPECT_EQ(qu::num_datim(4), 60);
    EXPECT_EQ(qu::num_datim(8), 42);
}

// The first values of the generator after a seed.
std::array<float, 4> draws() {
    return {krsl_platform::random_uniform(), krsl_platform::random_uniform(), krsl_platform::random_uniform(),
            krsl_platform::random_uniform()};
}

TEST(RandomSeed, TwoLeadingWordsDecideTheSequence) {
    const krsl_test::scoped_random_state keep;
    const std::array<int, 8> a = {12345, 678, 1, 2, 3, 4, 5, 6};
    const std::array<int, 8> b = {12345, 678, 9, 9, 9, 9, 9, 9};
    const std::array<int, 8> c = {12345, 679, 1, 2, 3, 4, 5, 6};
    qu::init_ran(a);
    const auto da = draws();
    qu::init_ran(b);
    EXPECT_EQ(draws(), da);
    qu::init_ran(c);
    EXPECT_NE(draws(), da);
    // A first word of 0 seeds from the clock, whatever follows.
    const std::array<int, 8> z = {0, 7, 9, 0, 0, 0, 0, 0};
    const std::int32_t fixed[2] = {0, 7};
    krsl_platform::random_seed_put(std::span<const std::int32_t>(fixed, 2));
    const auto dz = draws();
    qu::init_ran(z);
    EXPECT_NE(draws(), dz);
}

// The covariance of three refined parameters as a solve leaves it in rjac
// (correlated, positive definite), and the deviations the cycle report lists
// for them: svalx(n), the root of C(n, n) times the multiplier of the first
// value coded with n (2 for parameter 1 below, so that svalx differs from
// the parameter's own deviation).
class CodedDeviations : public ::testing::Test {
protected:
    static constexpr double cov[3][3] = {{4.0e-4, 1.5e-4, -0.6e-4}, {1.5e-4, 9.0e-4, 2.0e-4}, {-0.6e-4, 2.0e-4, 2.5e-4}};
    void SetUp() override {
        qp::maxs = 3;
        qp::rjac.deallocate();
        qp::rjac.allocate(1, 5, 1, 5, 0.0f);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) qp::rjac(i, j) = static_cast<float>(cov[i - 1][j - 1]);
        qp::svalx.deallocate();
        qp::svalx.allocate(0, 5, 0.0f);
        qp::svalx(1) = 2.0f * std::sqrt(static_cast<float>(cov[0][0]));
        qp::svalx(2) = std::sqrt(static_cast<float>(cov[1][1]));
        qp::svalx(3) = std::sqrt(static_cast<float>(cov[2][2]));
    }
    void TearDown() override {
        qp::rjac.deallocate();
        qp::svalx.deallocate();
    }
    // sigma^2 = g^T C g, g(n) the sum of derivative times multiplier over
    // the terms coded on parameter n (terms beyond parameter 3 are not refined).
    static double by_hand(const std::vector<qu::coded_term_type>& t) {
        double g[3] = {0, 0, 0};
        for (const auto& x : t)
            if (x.number >= 1 && x.number <= 3) g[x.number - 1] += x.derivative * x.multiplier;
        double v = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v += g[i] * cov[i][j] * g[j];
        return std::sqrt(v);
    }
    const quelmark_test::scoped_run_state keep;
};

TEST_F(CodedDeviations, OneValueTakesItsOwnMultiplierNotTheFirstCodedOne) {
    // A value coded on parameter 1 with -0.5 (parameter 1 first coded with
    // 2): half the parameter's deviation, a quarter of svalx(1).
    EXPECT_FLOAT_EQ(qu::coded_sigma(1, -0.5f), 0.5f * std::sqrt(4.0e-4f));
    EXPECT_FLOAT_EQ(qu::coded_sigma(1, 2.0f), qp::svalx(1));
    EXPECT_FLOAT_EQ(qu::coded_sigma(3, 1.0f), std::sqrt(2.5e-4f));
    EXPECT_EQ(qu::coded_sigma(0, 1.0f), 0.0f); // not refined
    EXPECT_EQ(qu::coded_sigma(-1, 1.0f), 0.0f);
    EXPECT_EQ(qu::coded_sigma(6, 1.0f), 0.0f); // beyond svalx
    EXPECT_FLOAT_EQ(qu::listed_sigma(1), qp::svalx(1));
    EXPECT_EQ(qu::listed_sigma(9), 0.0f);
    EXPECT_TRUE(qu::in_covariance(3));
    EXPECT_FALSE(qu::in_covariance(4)); // beyond maxs
    EXPECT_FALSE(qu::in_covariance(0));
}

TEST_F(CodedDeviations, DerivedQuantityCarriesTheCorrelationsAndSharedCodes) {
    using T = qu::coded_term_type;
    const std::vector<std::vector<T>> cases = {
        {{1, 1.0f, 1.0}},                                   // one value: the parameter's own deviation
        {{1, -0.5f, 2.0}},                                  // a multiplier and a derivative
        {{1, 1.0f, 0.7}, {2, 1.0f, -1.3}},                  // two correlated parameters
        {{1, 0.5f, 1.0}, {1, -0.5f, 1.0}},                  // two values on one parameter that cancel
        {{1, 0.5f, 1.0}, {1, 1.5f, 1.0}, {3, -2.0f, 0.4}},  // two on one parameter, and a third
        {{2, 1.0f, 1.0}, {0, 1.0f, 5.0}, {3, 1.0f, 0.0}},   // a value not refined, a zero derivative
    };
    for (std::size_t c = 0; c < cases.size(); ++c)
        EXPECT_NEAR(qu::derived_sigma(cases[c]), by_hand(cases[c]), 1.0e-6 * (1.0 + by_hand(cases[c]))) << "case " << c;
    // The cancelling pair has no deviation at all; taken uncorrelated it
    // would be 0.5 sqrt(2) sqrt(C11).
    EXPECT_LT(qu::derived_sigma(cases[3]), 1.0e-6f);
    EXPECT_TRUE(std::isfinite(qu::derived_sigma({})));
    EXPECT_EQ(qu::derived_sigma({}), 0.0f);
}

TEST_F(CodedDeviations, WithoutACovarianceTheListedDeviationsAddUncorrelated) {
    // No matrix inverted (a run without cycles): svalx, as the report lists
    // it, times each derivative, in quadrature.
    qp::rjac.deallocate();
    const std::vector<qu::coded_term_type> t = {{1, 0.5f, 2.0}, {2, 3.0f, -1.0}};
    const double s1 = 2.0 * qp::svalx(1), s2 = -1.0 * qp::svalx(2);
    EXPECT_NEAR(qu::derived_sigma(t), std::sqrt(s1 * s1 + s2 * s2), 1.0e-7);
    EXPECT_FLOAT_EQ(qu::coded_sigma(1, 0.5f), qp::svalx(1));
    // A parameter beyond those the covariance holds, among held ones.
    qp::rjac.allocate(1, 5, 1, 5, 0.0f);
    qp::rjac(1, 1) = 4.0e-4f;
    qp::maxs = 1;
    qp::svalx(2) = 0.02f;
    const std::vector<qu::coded_term_type> m = {{1, 0.5f, 1.0}, {2, 1.0f, 1.0}};
    EXPECT_NEAR(qu::derived_sigma(m), std::sqrt(0.25 * 4.0e-4 + 0.02 * 0.02), 1.0e-7);
}

} // namespace
