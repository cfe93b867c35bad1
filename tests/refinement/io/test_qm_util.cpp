// The run timer, the date texts of a run and the seeding of the generator.
#include <gtest/gtest.h>

#include <array>

#include "platform/KRSL_Platform.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "refinement/test_refinement_support.h"

namespace qu = quelmark_util;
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

} // namespace
