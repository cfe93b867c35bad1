// for_each_member_in_place: the job once on every member of the team that
// for_each_index_in_place takes (its place and the team's size), on the
// caller alone for few items; members_in_place gives that size; and
// wait_for_members inside the job returns only once every member has come
// to it, what each wrote before then seen by all; a job that one member
// runs alone inside the team's job waits for nobody, and the team's wait
// after it still joins every member; the wait in two halves
// (arrive_at_members, members_arrived, wait_for_members_after) tells a
// member that works between them whether the others have come, and its
// second half returns only once all have, what each wrote before arriving
// then seen by all; a job of the team after a member job is no member
// job; a member that stops before it counts itself in ends the run once,
// the others leaving their wait; a job whose members hand their results to
// the caller (for_each_member_handing_results) gives the caller every
// member's results of that job, in the members' order, before its call
// returns, alone, on a team that spins or sleeps in its waits, and between
// jobs that wait for the members' ends; a stop inside such a job, and a
// member that ends its part without handing its results, end the run once
// with their message.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Iterate_Calc_CW_Internal.h"
#include "io/QM_InOut.h"
#include "platform/KRSL_Platform.h"
#include "refinement/calc/team_always.h"
#include "refinement/engine_support.h"

namespace {

namespace lsq = qm_iterate_calc_cw;
using qm_test_team::team_always;

TEST(TeamMembers, EveryMemberOnceAndItsWritesSeenByAllAfterTheWait) {
    const team_always team;
    const int keep = lsq::requested_threads;
    for (const int threads : {1, 3, 8})
        for (const int count : {5, 16, 345}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, count " + std::to_string(count));
            lsq::requested_threads = threads;
            const int expected = count >= 16 ? threads : 1;
            EXPECT_EQ(lsq::members_in_place(count), expected);
            for (int call = 0; call < 20; ++call) {
                std::vector<std::atomic<int>> runs(static_cast<std::size_t>(expected));
                std::vector<int> written(static_cast<std::size_t>(expected), 0);
                std::vector<int> seen(static_cast<std::size_t>(expected), 0);
                std::vector<std::thread::id> by(static_cast<std::size_t>(expected));
                std::atomic<int> sizes_wrong{0}, outside{0};
                lsq::for_each_member_in_place(count, [&](int t, int size) {
                    if (size != expected) sizes_wrong.fetch_add(1);
                    if (t < 0 || t >= expected) {
                        outside.fetch_add(1);
                        return;
                    }
                    const auto u = static_cast<std::size_t>(t);
                    runs[u].fetch_add(1);
                    by[u] = std::this_thread::get_id();
                    written[u] = 1000 * call + t; // plain writes, read by the others after the wait
                    lsq::wait_for_members();
                    int sum = 0;
                    for (int m = 0; m < size; ++m) sum += written[static_cast<std::size_t>(m)] == 1000 * call + m;
                    seen[u] = sum;
                });
                EXPECT_EQ(sizes_wrong.load(), 0);
                EXPECT_EQ(outside.load(), 0);
                for (int t = 0; t < expected; ++t) {
                    EXPECT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << "member " << t;
                    EXPECT_EQ(seen[static_cast<std::size_t>(t)], expected) << "member " << t;
                }
                EXPECT_EQ(by[0], std::this_thread::get_id()); // the caller is member 0
                for (int t = 1; t < expected; ++t) EXPECT_NE(by[static_cast<std::size_t>(t)], by[0]);
            }
        }
    lsq::requested_threads = keep;
}

// The call returns only once every member has ended its part: members
// other than the caller end late (after a pause) and write last, over many
// jobs in a row (the count of ended jobs grows from job to job).
TEST(TeamMembers, TheCallReturnsOnceEveryMemberHasEndedItsPart) {
    const team_always team;
    const int keep = lsq::requested_threads;
    for (const int threads : {3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        lsq::requested_threads = threads;
        for (int call = 0; call < 40; ++call) {
            std::vector<std::atomic<int>> ended(static_cast<std::size_t>(threads));
            lsq::for_each_member_in_place(345, [&](int t, int size) {
                if (t > 0 && t == 1 + call % (size - 1)) std::this_thread::sleep_for(std::chrono::microseconds(300));
                ended[static_cast<std::size_t>(t)].store(call + 1, std::memory_order_relaxed);
            });
            for (int t = 0; t < threads; ++t)
                EXPECT_EQ(ended[static_cast<std::size_t>(t)].load(std::memory_order_relaxed), call + 1)
                    << "member " << t << ", job " << call;
        }
    }
    lsq::requested_threads = keep;
}

// Member 0 alone runs a job of its own inside the team's (a call from
// inside a job runs on its caller): that job's wait returns at once, and
// the team's wait after it joins the members as before (it took the alone
// job's wait for its own: member 0 then waited for a second meeting that
// never came).
TEST(TeamMembers, AJobRunAloneInsideTheTeamsWaitsForNobody) {
    const team_always team;
    const int keep = lsq::requested_threads;
    lsq::requested_threads = 3;
    for (int call = 0; call < 20; ++call) {
        std::vector<int> written(3, 0), seen(3, 0);
        std::atomic<int> inner_sizes{0}, inner_runs{0};
        lsq::for_each_member_in_place(345, [&](int t, int size) {
            if (t == 0)
                lsq::for_each_member_in_place(345, [&](int, int inner) {
                    inner_sizes.fetch_add(inner);
                    lsq::wait_for_members();
                    inner_runs.fetch_add(1);
                });
            written[static_cast<std::size_t>(t)] = 1000 * call + t;
            lsq::wait_for_members();
            int sum = 0;
            for (int m = 0; m < size; ++m) sum += written[static_cast<std::size_t>(m)] == 1000 * call + m;
            seen[static_cast<std::size_t>(t)] = sum;
        });
        EXPECT_EQ(inner_runs.load(), 1);
        EXPECT_EQ(inner_sizes.load(), 1);
        for (int t = 0; t < 3; ++t) EXPECT_EQ(seen[static_cast<std::size_t>(t)], 3) << "member " << t;
    }
    lsq::requested_threads = keep;
}

// A job of the team that is not a member job (for_each_index), after a
// member job on the same team: its body's wait finds no member job and
// returns at once, every member's look telling that all have come (the
// member job's way of running each member's part is not kept for the jobs
// after it).
TEST(TeamMembers, AJobAfterAMemberJobIsNoMemberJob) {
    const team_always team;
    const int keep = lsq::requested_threads;
    for (const int threads : {3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        lsq::requested_threads = threads;
        for (int call = 0; call < 5; ++call) {
            std::atomic<int> parts{0};
            lsq::for_each_member_in_place(345, [&](int, int) {
                parts.fetch_add(1);
                lsq::wait_for_members();
            });
            EXPECT_EQ(parts.load(), threads);
            std::vector<int> looked(345, -1);
            lsq::for_each_index(345, [&](int i) {
                looked[static_cast<std::size_t>(i)] = lsq::members_arrived(lsq::arrive_at_members()) ? 1 : 0;
            });
            EXPECT_EQ(std::count(looked.begin(), looked.end(), 1), 345);
        }
    }
    lsq::requested_threads = keep;
}

// The wait in two halves: member 1 arrives last, once every other member
// has arrived and looked (members_arrived false: member 1 has not come);
// after the wait every member sees what all wrote before they arrived, and
// members_arrived is true.  On one thread the look is true at once and the
// wait returns.
TEST(TeamMembers, TheWaitInTwoHalvesTellsWhetherAllHaveCome) {
    const team_always team;
    const int keep = lsq::requested_threads;
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        lsq::requested_threads = threads;
        for (int call = 0; call < 10; ++call) {
            std::vector<int> written(static_cast<std::size_t>(threads), 0), seen(static_cast<std::size_t>(threads), 0);
            std::vector<int> seen_second(static_cast<std::size_t>(threads), 0);
            std::vector<int> early_look(static_cast<std::size_t>(threads), -1), late_look(static_cast<std::size_t>(threads), -1);
            std::atomic<int> looked{0};
            lsq::for_each_member_in_place(345, [&](int t, int size) {
                const auto u = static_cast<std::size_t>(t);
                if (t == 1)
                    while (looked.load() < size - 1) std::this_thread::yield();
                written[u] = 1000 * call + t;
                const int arrival = lsq::arrive_at_members();
                early_look[u] = lsq::members_arrived(arrival) ? 1 : 0;
                looked.fetch_add(1);
                lsq::wait_for_members_after(arrival);
                late_look[u] = lsq::members_arrived(arrival) ? 1 : 0;
                int sum = 0;
                for (int m = 0; m < size; ++m) sum += written[static_cast<std::size_t>(m)] == 1000 * call + m;
                seen[u] = sum;
                // A second wait in two halves in the same job (the count
                // begun anew): what each wrote after the first is seen too.
                lsq::wait_for_members();
                written[u] = -(1000 * call + t);
                lsq::wait_for_members_after(lsq::arrive_at_members());
                int second = 0;
                for (int m = 0; m < size; ++m) second += written[static_cast<std::size_t>(m)] == -(1000 * call + m);
                seen_second[u] = second;
            });
            for (int t = 0; t < threads; ++t) {
                const auto u = static_cast<std::size_t>(t);
                EXPECT_EQ(seen[u], threads) << "member " << t;
                EXPECT_EQ(seen_second[u], threads) << "member " << t;
                EXPECT_EQ(late_look[u], 1) << "member " << t;
                // (every member but the last looked before it came; the last
                // found all come)
                const int expected_look = threads == 1 || t == 1 ? 1 : 0;
                EXPECT_EQ(early_look[u], expected_look) << "member " << t << ", job " << call;
            }
        }
    }
    lsq::requested_threads = keep;
}

// The results each member hands are the caller's, in the members' order,
// with the values of this job (never those of the job before, nor of a job
// of another team: one array of results serves teams of fewer members in
// turn, whose jobs each team alone would number as the larger team's
// were), whatever the member that ends last: members held back in turn,
// jobs of the team that wait for their members' ends between them (the
// count of ended parts that the handing jobs leave behind must not lose a
// job), and a team of more members than processors, whose waits sleep
// rather than spin.
TEST(TeamMembers, HandedResultsAreTakenInTheMembersOrderBeforeTheCallReturns) {
    const team_always team;
    const qm_test_team::threads_kept threads_back;
    const int more_than_processors = std::min(krsl_platform::processors_available() + 1, lsq::max_threads);
    std::vector<lsq::member_results> results(static_cast<std::size_t>(std::max(more_than_processors, 8)));
    for (const int threads : {more_than_processors, 8, 3, 1}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        lsq::requested_threads = threads;
        const int size = lsq::members_in_place(345);
        // (a host that refuses the threads leaves nothing of the team to test)
        if (threads > 1 && size < 2) GTEST_SKIP() << "the host gave no team of " << threads << " threads";
        int worked_while_held = 0;
        for (int call = 0; call < 60; ++call) {
            std::vector<int> order;
            std::vector<float> taken;
            std::atomic<int> wrong_size{0};
            int worked = 0; // the caller's calls of its work while it waits
            const int late = size > 1 ? 1 + call % (size - 1) : 0;
            lsq::for_each_member_handing_results(345, [&](int t, int members) {
                if (members != size) wrong_size.fetch_add(1);
                if (t != 0) {
                    if (t == late && call % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                    lsq::member_results& mine = results[static_cast<std::size_t>(t)];
                    for (int j = 0; j < lsq::member_results::values; ++j)
                        mine.value[static_cast<std::size_t>(j)] = static_cast<float>(1000 * call + 20 * t + j);
                    lsq::hand_results(mine);
                    return;
                }
                lsq::take_member_results(
                    results.data(), members,
                    [&](int m) {
                        order.push_back(m);
                        for (const float v : results[static_cast<std::size_t>(m)].value) taken.push_back(v);
                    },
                    [&] { ++worked; });
            });
            // (once at most; where a member was held back, the caller waited
            // for it in some of those jobs at least: a caller itself held,
            // on a crowded or instrumented host, may find every result
            // handed)
            EXPECT_LE(worked, 1) << "job " << call;
            if (size > 1 && call % 3 == 0) worked_while_held += worked;
            EXPECT_EQ(wrong_size.load(), 0);
            ASSERT_EQ(order.size(), static_cast<std::size_t>(size - 1)) << "job " << call;
            for (int m = 1; m < size; ++m) {
                EXPECT_EQ(order[static_cast<std::size_t>(m - 1)], m) << "job " << call;
                for (int j = 0; j < lsq::member_results::values; ++j)
                    EXPECT_EQ(taken[static_cast<std::size_t>((m - 1) * lsq::member_results::values + j)],
                              static_cast<float>(1000 * call + 20 * m + j))
                        << "member " << m << ", value " << j << ", job " << call;
            }
            // (every few jobs, one that waits for the members' ends: each
            // member once, and the call returns once all have ended)
            if (call % 4 == 3) {
                std::vector<std::atomic<int>> ran(static_cast<std::size_t>(size));
                lsq::for_each_member_in_place(345, [&](int t, int) {
                    if (t == late) std::this_thread::sleep_for(std::chrono::microseconds(100));
                    ran[static_cast<std::size_t>(t)].fetch_add(1, std::memory_order_relaxed);
                });
                for (int t = 0; t < size; ++t)
                    EXPECT_EQ(ran[static_cast<std::size_t>(t)].load(std::memory_order_relaxed), 1)
                        << "member " << t << ", job " << call;
            }
        }
        if (size > 1) {
            EXPECT_GT(worked_while_held, 0);
        }
    }
}

// The caller's work while it waits (take_member_results) is made once, and
// only while a member's results are missing: a member that hands its
// results only once it has seen the caller at that work gets them taken
// (the work was called before the caller took them all, not after), and a
// job whose members have all handed theirs before the caller looks calls
// no work at all (not at every job).  The waits are bounded: a caller that
// never works lets the member go after some seconds, and the test says so.
TEST(TeamMembers, TheCallerWorksWhileAResultIsMissingAndOnlyThen) {
    const team_always team;
    const qm_test_team::threads_kept threads_back;
    using clock = std::chrono::steady_clock;
    auto wait_until = [](auto&& done) {
        const clock::time_point end = clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    };
    std::vector<lsq::member_results> results(8);
    for (const int threads : {2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        lsq::requested_threads = threads;
        const int size = lsq::members_in_place(345);
        if (size < 2) GTEST_SKIP() << "the host gave no team of " << threads << " threads";
        ASSERT_LE(size, static_cast<int>(results.size()));
        for (int call = 0; call < 12; ++call) {
            const bool all_handed_first = call % 2 == 1;
            const int late = 1 + call % (size - 1);
            std::atomic<int> caller_working{0}, member_gave_up{0}, caller_gave_up{0};
            int worked = 0, taken = 0;
            // (a member touches nothing of the job once it has handed its
            // results: the caller may have returned; the caller that waits for
            // every result looks at the results' lines themselves)
            lsq::for_each_member_handing_results(345, [&](int t, int members) {
                if (t != 0) {
                    if (!all_handed_first && t == late &&
                        !wait_until([&] { return caller_working.load(std::memory_order_acquire) != 0; }))
                        member_gave_up.fetch_add(1);
                    lsq::member_results& mine = results[static_cast<std::size_t>(t)];
                    mine.value[0] = static_cast<float>(100 * call + t);
                    lsq::hand_results(mine);
                    return;
                }
                if (all_handed_first && !wait_until([&] {
                        return lsq::detail::results_handed_up_to(results.data(), 1, members) == members;
                    }))
                    caller_gave_up.fetch_add(1);
                lsq::take_member_results(
                    results.data(), members,
                    [&](int m) {
                        EXPECT_EQ(results[static_cast<std::size_t>(m)].value[0], static_cast<float>(100 * call + m));
                        ++taken;
                    },
                    [&] {
                        ++worked;
                        caller_working.store(1, std::memory_order_release);
                    });
            });
            SCOPED_TRACE(std::string(all_handed_first ? "every result handed before the caller looks"
                                                      : "member " + std::to_string(late) + " waits for the caller's work") +
                         ", job " + std::to_string(call));
            EXPECT_EQ(taken, size - 1);
            EXPECT_EQ(member_gave_up.load(), 0) << "the caller never worked while the member's results were missing";
            ASSERT_EQ(caller_gave_up.load(), 0) << "the members' results did not all come";
            EXPECT_EQ(worked, all_handed_first ? 0 : 1);
        }
    }
}

// A member that stops between the two halves of the wait, before it has
// counted itself in: the others, which look whether all have come and then
// wait, leave the job, and the run ends once with the stop's status (in a
// child process: the end of the run ends it).
TEST(TeamMembersDeath, AStopBeforeAMemberArrivesEndsTheRunOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const team_always team;
            lsq::requested_threads = 4;
            lsq::for_each_member_in_place(345, [&](int t, int) {
                if (t == 2) quelmark_inout::stop_cond(" => a member stopped before the wait", 1);
                const int arrival = lsq::arrive_at_members();
                while (!lsq::members_arrived(arrival)) std::this_thread::yield();
                lsq::wait_for_members_after(arrival);
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

// A slot of results left by another team's job whose number, counted by
// that team alone, is the current job's: a team of three hands 111, then a
// team of two (its own count of jobs brought up to the other's, where the
// teams counted their jobs each from 1) hands 222 from a member that is
// late: the caller waits for it and takes 222, not the 111 left there.
TEST(TeamMembers, ResultsLeftByAnotherTeamsJobAreNeverTaken) {
    const team_always team;
    const int keep = lsq::requested_threads;
    std::vector<lsq::member_results> results(3);
    const auto handing = [&](float value, bool late) {
        float got = -1.0f;
        lsq::for_each_member_handing_results(345, [&](int t, int members) {
            if (t != 0) {
                if (late && t == 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                results[static_cast<std::size_t>(t)].value[0] = value;
                lsq::hand_results(results[static_cast<std::size_t>(t)]);
                return;
            }
            lsq::take_member_results(results.data(), members, [&](int m) {
                if (m == 1) got = results[1].value[0];
            });
        });
        return got;
    };
    const auto ordinary = [] { lsq::for_each_member_in_place(345, [](int, int) {}); };
    lsq::requested_threads = 3;
    ordinary();
    EXPECT_EQ(handing(111.0f, false), 111.0f);
    const std::uint64_t three = lsq::internal::job_number_here;
    lsq::requested_threads = 2;
    ordinary();
    while (lsq::internal::job_number_here + 1u < three) ordinary();
    EXPECT_EQ(handing(222.0f, true), 222.0f);
    lsq::requested_threads = keep;
}

// Stops inside a job whose members hand their results: by the caller
// before it takes them, by the first member or the last before they hand
// theirs, by a member long after the caller has gone to sleep in its wait
// (its spin passed), on teams that spin and on one of more members than
// processors (whose waits sleep at once); and a member that ends its part
// without handing its results.  The run ends once, the message as the
// log's last line, the listing before it kept (in a child process: the end
// of the run ends it).
class TeamHandingStops : public quelmark_test::engine_test {};

TEST_F(TeamHandingStops, AStopOrAMissingResultEndsTheRunOnceWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int more_than_processors = std::min(krsl_platform::processors_available() + 2, lsq::max_threads);
    const std::string stop = " => a stop inside the job", missing =
        " => A member of the thread team ended its part of a job without handing its results";
    struct row {
        const char* what;
        int stopper; // 0 the caller, 1 the first member, -1 the last, -2 the first long after the caller waits
        bool hands;  // false: the stopper returns without a stop and without its results
    } rows[] = {{"the caller", 0, true},
                {"the first member", 1, true},
                {"the last member", -1, true},
                {"a member long after the caller sleeps", -2, true},
                {"a member without its results", 1, false}};
    for (const int threads : {2, 8, more_than_processors})
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(threads) + " threads");
            const std::string log = path("log.txt");
            std::remove(log.c_str());
            EXPECT_EXIT(
                {
                    quelmark_test::open_log_before_the_stop(log);
                    const team_always team;
                    lsq::requested_threads = threads;
                    std::vector<lsq::member_results> results(static_cast<std::size_t>(threads));
                    for (int call = 0; call < 5; ++call) {
                        lsq::for_each_member_handing_results(345, [&](int t, int members) {
                            const int stopper = r.stopper == -1 ? members - 1 : r.stopper == -2 ? 1 : r.stopper;
                            if (call == 3 && t == stopper) {
                                if (r.stopper == -2) std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                if (!r.hands) return;
                                quelmark_inout::stop_cond(stop, 1);
                            }
                            if (t != 0) {
                                lsq::hand_results(results[static_cast<std::size_t>(t)]);
                                return;
                            }
                            lsq::take_member_results(results.data(), members, [](int) {});
                        });
                        lsq::for_each_member_in_place(345, [](int, int) {});
                    }
                    std::_Exit(3); // not reached: the run stops
                },
                ::testing::ExitedWithCode(1), "");
            quelmark_test::expect_stop_once_and_last(file_lines("log.txt"), listing(), r.hands ? stop : missing,
                                                     " the listing before the stop");
        }
}

} // namespace
