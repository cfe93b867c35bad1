// What the thread team gives jobs of the shape of an annealing search's
// cost evaluation on this machine, with nothing of the search in them: each
// job is work split evenly among the members (a first part, each member its
// own block of items; the barrier of the team; a second part, each member
// its own block again), and between two jobs the caller works alone for a
// while (the search's decision, its move and its files).  Every item is
// the same chain of multiplies and adds in registers, and no member reads
// what another wrote: the time a job takes beyond its even share is the
// team's own (the start of a job, its barrier and its end, each a cache
// line passed between processors) and the processors' (a processor that
// runs slower than the others holds every job).  Against it, a search's
// evaluation on the same processors shows what its own data add (the lines
// of the F^2 column and of the job's inputs that pass between members, the
// members' different shares).
//
// Usage: bench_team_jobs [threads] [jobs] [first-items] [second-items]
//        [serial-items] [barrier]   (8, 20000, 350, 75, 30 and 1 by default;
// barrier 0 leaves the team's barrier out, which shows its cost: items of
// some 200 ticks of the time-stamp counter, about the F^2 of a reflection of
// the 8 operators of P n m a, a second part of 75 items four times as long,
// about the runs of 64 points of the PbSO4 search's 4,764, and the caller's
// part between jobs of 30 items; run it as the searches are run, e.g. under
// taskset -c 0-7, where a team that takes every processor binds its
// members).  Prints the time a job on one thread and on the team, their
// ratio, and the ratio that even shares without any cost of the team would
// give: (serial + both parts / threads) / (serial + both parts).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "calc/QM_Iterate_Calc_CW.h"
#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"

namespace team = qm_iterate_calc_cw;
namespace ktr = krsl_text_records;

namespace {

using clock_type = std::chrono::steady_clock;

// One item: four independent chains of `rounds` multiply-adds (50: some
// 200 ticks on the development host), from a seed that depends on the item.
float item(int j, int rounds) {
    float a = 1.0f + 1.0e-7f * static_cast<float>(j), b = a * 0.5f, c = a * 0.25f, d = a * 0.125f;
    for (int k = 0; k < rounds; ++k) {
        a = a * 0.999999f + 1.0e-7f;
        b = b * 0.999998f + 2.0e-7f;
        c = c * 0.999997f + 3.0e-7f;
        d = d * 0.999996f + 4.0e-7f;
    }
    return (a + b) + (c + d);
}

// The block of member t of m over n items.
std::pair<int, int> block(int n, int t, int m) {
    return {static_cast<int>(static_cast<long>(n) * t / m), static_cast<int>(static_cast<long>(n) * (t + 1) / m)};
}

struct shape_type {
    int first = 350, second = 75, serial = 30;
    bool barrier = true;
};

// Each member's results on lines of its own (no two members write one line).
struct alignas(krsl_platform::cache_line_bytes) member_sum {
    float value = 0.0f;
};

// The seconds of `jobs` jobs of the shape on the team the calling thread
// gets for `threads` threads, and the checksum of their results.
double run_jobs(int threads, int jobs, const shape_type& s, double& checksum, int& members) {
    team::requested_threads = threads;
    static std::vector<member_sum> sums(team::max_threads);
    constexpr int rounds = 50;
    const std::function<void(int, int)> job = [&s](int t, int m) {
        float v = 0.0f;
        const auto [lo, hi] = block(s.first, t, m);
        for (int j = lo; j < hi; ++j) v += item(j, rounds);
        if (s.barrier) team::wait_for_members();
        const auto [lo2, hi2] = block(s.second, t, m);
        for (int j = lo2; j < hi2; ++j) v += item(j, 4 * rounds);
        sums[static_cast<std::size_t>(t)].value = v;
    };
    const int count = std::max(s.first, s.second);
    checksum = 0.0;
    // (the team made and its members woken before the clock starts)
    team::for_each_member_in_place(count, job);
    members = team::members_in_place(count);
    const auto t0 = clock_type::now();
    for (int k = 0; k < jobs; ++k) {
        float serial = 0.0f;
        for (int j = 0; j < s.serial; ++j) serial += item(k + j, rounds);
        team::for_each_member_in_place(count, job);
        for (int t = 0; t < members; ++t) checksum += sums[static_cast<std::size_t>(t)].value;
        checksum += serial;
    }
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Argument i as a count (at least `least`), or the fallback where it is
// missing or not such a number.
int argument(int argc, char** argv, int i, int fallback, int least = 1) {
    if (argc <= i) return fallback;
    char* end = nullptr;
    const long v = std::strtol(argv[i], &end, 10);
    return end != argv[i] && *end == '\0' && v >= least && v <= 100000000L ? static_cast<int>(v) : fallback;
}

} // namespace

int main(int argc, char** argv) {
    const int threads = argument(argc, argv, 1, 8);
    const int jobs = argument(argc, argv, 2, 20000);
    shape_type s;
    s.first = argument(argc, argv, 3, s.first);
    s.second = argument(argc, argv, 4, s.second);
    s.serial = argument(argc, argv, 5, s.serial, 0);
    s.barrier = argument(argc, argv, 6, 1, 0) != 0;
    double check1 = 0.0, check_n = 0.0;
    // One thread, the team, and one thread again: the first of the two
    // one-thread times is the lower bound of the host's own drift.
    int one_member = 0, members = 0;
    const double one_a = run_jobs(1, jobs, s, check1, one_member);
    const double many = run_jobs(threads, jobs, s, check_n, members);
    const double one_b = run_jobs(1, jobs, s, check1, one_member);
    const double one = std::min(one_a, one_b);
    // The even share: the caller's part alone, both parts over the members.
    const double units_serial = s.serial, units_job = s.first + 4.0 * s.second;
    const double even = (units_serial + units_job / members) / (units_serial + units_job);
    ktr::write_fmt(6, "(a,i0,a,i0,a,i0,a,i0,a,a)", " Jobs of the thread team: ", jobs, " jobs, ", s.first,
                   " first items, ", s.second, " second items (4 times as long), ", s.serial,
                   " on the caller between jobs", s.barrier ? "" : ", no barrier");
    ktr::write_fmt(6, "(a,f9.2,a,f0.2,a,f0.2,a)", "   one thread:               ", 1.0e6 * one / jobs, " us a job (",
                   1.0e6 * one_a / jobs, " and ", 1.0e6 * one_b / jobs, ")");
    ktr::write_fmt(6, "(a,i4,a,f9.2,a)", "   ", members, " members:             ", 1.0e6 * many / jobs, " us a job");
    ktr::write_fmt(6, "(a,f9.4)", "   ratio (team / one thread):", many / one);
    ktr::write_fmt(6, "(a,f9.4)", "   even shares, no team cost:", even);
    // (the sums, grouped by member, differ in their last bits between the
    // two: printed only so that the work is not left out)
    ktr::write_fmt(6, "(a,es14.6)", "   checksum:", check1 + check_n);
    return 0;
}
