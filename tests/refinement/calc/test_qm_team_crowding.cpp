// for_each_member_in_place on processors that other work shares.  The
// choice between the team and the caller alone, from given times: a caller
// that waits for its members most of a window tries the next window alone,
// keeps the jobs alone for a stretch when that was faster (longer after
// each trial won again) and comes back to the team after it; a trial lost
// leaves the team alone for a stretch of its own; a caller that waits
// little never tries.  And on real threads: members held in every job (as
// a member the system has taken off its processor is) send the jobs to
// the caller, each job doing its whole work once whichever way it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "calc/QM_Iterate_Calc_CW.h"

namespace {

namespace lsq = qm_iterate_calc_cw;
using lsq::detail::crowding_record;
using lsq::detail::crowding_settings;

crowding_settings short_settings() {
    crowding_settings s;
    s.window = 4;
    s.alone_jobs = 8;
    s.most_alone_jobs = 32;
    s.team_jobs = 16;
    s.most_team_jobs = 64;
    s.early_waited_seconds = 1.0e30; // windows judged at their ends (but in the early case)
    return s;
}

// Jobs of `team` seconds on the team (1 ms unless given), of which the
// caller waits `waited`; `alone` on the caller alone.  Returns where each
// of `jobs` jobs ran (true: alone).
std::vector<bool> run(crowding_record& r, const crowding_settings& s, int jobs, double waited, double alone,
                      double team = 1.0e-3) {
    std::vector<bool> where;
    for (int k = 0; k < jobs; ++k) {
        const bool a = r.alone_next();
        where.push_back(a);
        if (a) r.alone_job(alone, s);
        else r.team_job(team, waited, s);
    }
    return where;
}

std::string pattern(const std::vector<bool>& where) {
    std::string p;
    for (bool a : where) p += a ? 'a' : 't';
    return p;
}

TEST(TeamCrowding, WaitingCallersTryAloneAndKeepWhatIsFaster) {
    const crowding_settings s = short_settings();
    struct case_type {
        const char* name;
        double waited, alone; // per job
        const char* expected; // t on the team, a alone
    };
    const case_type cases[] = {
        // The first window is not judged; a window waited 90 %, a trial (4
        // jobs alone) that wins, a stretch of 8 alone, a window, a trial
        // won, 16 alone, ...
        {"held members, alone faster", 0.9e-3, 0.2e-3,
         "tttt" "tttt" "aaaa" "aaaaaaaa" "tttt" "aaaa" "aaaaaaaaaaaaaaaa" "tttt" "aaaa"},
        // A trial lost: the team keeps the jobs, 16 without a look at the
        // waits, then a window and a trial again, lost, then 32.
        {"held members, alone slower", 0.9e-3, 2.0e-3,
         "tttt" "tttt" "aaaa" "tttttttttttttttt" "aaaa" "tttttttttttttttttttttttttttttttt" "aaaa"},
        // Waits under half the job: never a trial.
        {"members that keep pace", 0.4e-3, 0.2e-3, "tttttttttttttttttttttttttttttttttttttttttttttttttttt"},
    };
    for (const case_type& c : cases) {
        SCOPED_TRACE(c.name);
        crowding_record r;
        const std::string expected = c.expected;
        EXPECT_EQ(pattern(run(r, s, static_cast<int>(expected.size()), c.waited, c.alone)), expected);
    }
}

// A window whose waits pass early_waited_seconds is judged at once: jobs of
// 10 ms on the team of which the caller waits 9 are judged one by one (the
// first not), and weighed by the mean time of a job.
TEST(TeamCrowding, LongWaitsAreJudgedBeforeTheWindowEnds) {
    crowding_settings s = short_settings();
    s.early_waited_seconds = 2.0e-3;
    crowding_record r;
    const std::string expected = std::string("tt") + "aaaa" + std::string(8, 'a') + "t" + "aaaa" +
                                 std::string(16, 'a') + "t" + "aaaa";
    EXPECT_EQ(pattern(run(r, s, static_cast<int>(expected.size()), 9.0e-3, 0.2e-3, 10.0e-3)), expected);
    // The same jobs with the caller alone slower than one on the team:
    // the trial is lost.
    crowding_record q;
    EXPECT_EQ(pattern(run(q, s, 2 + 4 + 16, 9.0e-3, 12.0e-3, 10.0e-3)), "tt" "aaaa" + std::string(16, 't'));
}

TEST(TeamCrowding, StretchesDoubleUpToTheirLimitAndBeginAgainAfterAChange) {
    const crowding_settings s = short_settings();
    crowding_record r;
    // Held members throughout: stretches alone of 8, 16, 32, 32 (the limit).
    std::string p = pattern(run(r, s, 8 + 4 + 8 + 4 + 4 + 16 + 4 + 4 + 32 + 4 + 4 + 32, 0.9e-3, 0.2e-3));
    EXPECT_EQ(p, std::string("tttttttt") + "aaaa" + std::string(8, 'a') + "tttt" + "aaaa" + std::string(16, 'a') +
                     "tttt" + "aaaa" + std::string(32, 'a') + "tttt" + "aaaa" + std::string(32, 'a'));
    EXPECT_EQ(r.trials(), 4);
    EXPECT_EQ(r.jobs_run_alone(), 8 + 16 + 32 + 32);
    // The members keep pace again: no further trial, and a later crowding
    // begins with the first stretch again (after a trial lost, the next
    // stretch alone is the first).
    p = pattern(run(r, s, 40, 0.1e-3, 0.2e-3));
    EXPECT_EQ(p, std::string(40, 't'));
    crowding_record q;
    p = pattern(run(q, s, 8 + 4, 0.9e-3, 2.0e-3)); // a trial lost
    p += pattern(run(q, s, 16 + 4 + 8, 0.9e-3, 0.2e-3)); // then won: the first stretch
    EXPECT_EQ(p, std::string("tttttttt") + "aaaa" + std::string(16, 't') + "aaaa" + std::string(8, 'a'));
}

// Real threads: members that sleep 2 ms in every job of no other work hold
// the caller nearly the whole job, and alone the caller does it at once
// (whatever else the processors run).  The jobs go to the caller after the
// first window and a trial, each job's items done once either way (whether
// the waits are judged at a window's end or early, the members' sleep and
// the processors' load decide).
TEST(TeamCrowding, HeldMembersSendTheJobsToTheCaller) {
    const int kept_threads = lsq::requested_threads;
    const crowding_settings kept = lsq::detail::crowding;
    lsq::requested_threads = 4;
    lsq::detail::crowding = short_settings();
    lsq::detail::crowding.early_waited_seconds = 2.0e-3;
    lsq::detail::reset_crowding_of_this_thread();
    const long alone_before = lsq::detail::crowding_of_this_thread().jobs_run_alone();
    int wrong = 0, alone = 0;
    for (int k = 0; k < 60; ++k) {
        std::vector<int> done(400, 0);
        int ran_on = 0;
        lsq::for_each_member_in_place(400, [&](int t, int size) {
            if (t == 0) ran_on = size;
            if (t > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (int i = 400 * t / size; i < 400 * (t + 1) / size; ++i) ++done[static_cast<std::size_t>(i)];
            lsq::wait_for_members();
        });
        for (int d : done) wrong += d != 1;
        alone += ran_on == 1;
        if (k == 0) {
            EXPECT_EQ(ran_on, 4); // the first window
        }
    }
    EXPECT_EQ(wrong, 0);
    // At most the first two windows on the team (8 jobs), a trial of 4, 8
    // alone, a window (at most 4 jobs), a trial, 16 alone, a window, a
    // trial, the rest alone: 44 or more alone of 60.
    EXPECT_GE(alone, 44);
    EXPECT_GE(lsq::detail::crowding_of_this_thread().jobs_run_alone() - alone_before, 8 + 16 + 8);
    lsq::detail::crowding = kept;
    lsq::detail::reset_crowding_of_this_thread(); // no stretch alone left to later tests
    lsq::requested_threads = kept_threads;
}

} // namespace
