// What the thread team gives jobs of the shape of an annealing search's
// cost evaluation on this machine, with nothing of the search in them: each
// job is work cut evenly among the members (a first part, each member its
// own block of items; the barrier of the team; a second part, each member
// its own block again), and between two jobs the caller works alone for a
// while (the search's decision, its move and its files).  Every item is
// the same chain of multiplies and adds in registers, and no member reads
// what another wrote during the job (each keeps its own running sum, read
// once at the end): the time a job takes beyond its members' shares is the
// team's own (the start of a job, its barrier and its end, each a cache
// line passed between processors) and the processors' (a processor that
// runs slower than the others holds every job).  Against it, a search's
// evaluation on the same processors shows what its own data add (the lines
// of the F^2 column and of the job's inputs that pass between members, the
// members' different shares).  The jobs are timed on the team alone: the
// rule that runs a window of jobs on the caller alone where the caller
// waits for its members most of the time (processors that other work
// shares) is switched off here.
//
// Usage: bench_team_jobs [threads] [jobs] [first-items] [second-items]
//        [serial-items] [barrier]
// (8, 20000, 350, 75, 30 and 1 by default; threads 1 to 1024, jobs and
// first and second items 1 to 100000000, serial items 0 to 100000000,
// barrier 0 or 1; threads no more than the processors the process may run
// on, since a team of more members than processors waits for members that
// have no processor).
// An item is some 200 ticks of the time-stamp counter, about the F^2 of a
// reflection of P n m a (its 4 operators given, the centre of symmetry
// implied); the second part's items are
// four times as long, about the runs of 64 points of the PbSO4 search's
// 4,764; the caller's 30 items between jobs about its part then; barrier 0
// leaves the team's barrier out, which shows its cost.  Run it as the
// searches are run, e.g. under taskset -c 0-7: a team that takes every
// processor the process may run on binds its members and its caller (the
// team is made first, so that the one-thread runs are the bound caller's
// too and run alike).
// Prints the time a job on one thread (the lower of a run before and a run
// after the team's) and on the team, their ratio, and the ratio that the
// members' shares would give with no cost of the team: (serial + the
// largest first block + 4 times the largest second block) / (serial +
// first + 4 second), without the barrier the largest of the members' two
// blocks together.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <utility>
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

// Each member's running sum on a line of its own (no two members write one
// line), read by the caller once after the last job.
struct alignas(krsl_platform::cache_line_bytes) member_sum {
    double value = 0.0;
};

// The seconds of `jobs` jobs of the shape on the team the calling thread
// gets for `threads` threads, the checksum of their results and the
// members of the team.
double run_jobs(int threads, int jobs, const shape_type& s, double& checksum, int& members) {
    team::requested_threads = threads;
    std::vector<member_sum> sums(static_cast<std::size_t>(threads));
    constexpr int rounds = 50;
    const std::function<void(int, int)> job = [&s, &sums](int t, int m) {
        float v = 0.0f;
        const auto [lo, hi] = block(s.first, t, m);
        for (int j = lo; j < hi; ++j) v += item(j, rounds);
        if (s.barrier) team::wait_for_members();
        const auto [lo2, hi2] = block(s.second, t, m);
        for (int j = lo2; j < hi2; ++j) v += item(j, 4 * rounds);
        sums[static_cast<std::size_t>(t)].value += v;
    };
    const int count = std::max(s.first, s.second);
    // (the team made and its members woken before the clock starts)
    team::for_each_member_in_place(count, job);
    members = team::members_in_place(count);
    double serial_sum = 0.0;
    const auto t0 = clock_type::now();
    for (int k = 0; k < jobs; ++k) {
        float serial = 0.0f;
        for (int j = 0; j < s.serial; ++j) serial += item(k + j, rounds);
        serial_sum += serial;
        team::for_each_member_in_place(count, job);
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
    checksum = serial_sum;
    for (const member_sum& m : sums) checksum += m.value;
    return seconds;
}

// The largest share of a member of m, in items of the first part: with
// the barrier, the largest block of the first part and then the largest of
// the second (the job waits for each); without it, the largest sum of a
// member's two blocks.
double largest_share(const shape_type& s, int m) {
    double with = 0.0, first = 0.0, second = 0.0;
    for (int t = 0; t < m; ++t) {
        const auto [lo, hi] = block(s.first, t, m);
        const auto [lo2, hi2] = block(s.second, t, m);
        first = std::max(first, static_cast<double>(hi - lo));
        second = std::max(second, static_cast<double>(hi2 - lo2));
        with = std::max(with, (hi - lo) + 4.0 * (hi2 - lo2));
    }
    return s.barrier ? first + 4.0 * second : with;
}

// Argument i as a whole number from least to most, the fallback where it
// is missing; false where it is given and is not such a number.
bool argument(int argc, char** argv, int i, int least, int most, int& value) {
    if (argc <= i) return true;
    char* end = nullptr;
    const long v = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || v < least || v > most) return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int threads = 8, jobs = 20000, barrier = 1;
    shape_type s;
    constexpr int most = 100000000;
    if (argc > 7 || !argument(argc, argv, 1, 1, team::max_threads, threads) ||
        !argument(argc, argv, 2, 1, most, jobs) || !argument(argc, argv, 3, 1, most, s.first) ||
        !argument(argc, argv, 4, 1, most, s.second) || !argument(argc, argv, 5, 0, most, s.serial) ||
        !argument(argc, argv, 6, 0, 1, barrier)) {
        ktr::write_line(6, " => Usage: bench_team_jobs [threads] [jobs] [first-items] [second-items] [serial-items] "
                           "[barrier]");
        ktr::write_fmt(6, "(a,i0,a,i0,a,i0,a)", " =>   threads 1 to ", team::max_threads,
                       "; jobs, first and second items 1 to ", most, "; serial items 0 to ", most, "; barrier 0 or 1");
        return 1;
    }
    s.barrier = barrier != 0;
    // The team's jobs alone are timed (no window of jobs moved to the caller).
    team::detail::crowding.waited_share = 2.0;
    // A team that takes every processor the process may run on binds its
    // members and its caller, the caller to the first of them: the team is
    // made (by a first job) before the first one-thread run, so that both
    // one-thread runs are the bound caller's.  (Bound by bind_thread before
    // the team is made, the caller would leave the team one processor to
    // see.)
    const bool bound = threads > 1 && static_cast<int>(krsl_platform::allowed_processors().size()) == threads;
    double check1 = 0.0, check_n = 0.0;
    int members = 0, alone = 0;
    (void)run_jobs(threads, 1, s, check_n, members);
    const double one_a = run_jobs(1, jobs, s, check1, alone);
    const double many = run_jobs(threads, jobs, s, check_n, members);
    const double one_b = run_jobs(1, jobs, s, check1, alone);
    const double one = std::min(one_a, one_b);
    // The members' shares: the caller's part alone, then the largest share
    // of a member (the job waits for it).
    const double units_serial = s.serial, units_job = s.first + 4.0 * s.second;
    const double shares = units_serial + largest_share(s, members);
    const double even = shares / (units_serial + units_job);
    ktr::write_fmt(6, "(a,i0,a,i0,a,i0,a,i0,a,a)", " Jobs of the thread team: ", jobs, " jobs, ", s.first,
                   " first items, ", s.second, " second items (4 times as long), ", s.serial,
                   " on the caller between jobs", s.barrier ? "" : ", no barrier");
    ktr::write_fmt(6, "(a,f9.2,a,f0.2,a,f0.2,a)", "   one thread:               ", 1.0e6 * one / jobs, " us a job (",
                   1.0e6 * one_a / jobs, " and ", 1.0e6 * one_b / jobs, ")");
    // (no team for fewer than 16 items in both parts, or where the system
    // refuses its threads: the jobs then ran on the caller alone)
    const char* how = members == 1 && threads > 1 ? " (no team: on the caller alone)"
                      : bound && members == threads ? " (bound, one to a processor)"
                                                    : " (free)";
    ktr::write_fmt(6, "(a,i4,a,f9.2,a,a)", "   ", members, members == 1 ? " member:              " : " members:             ",
                   1.0e6 * many / jobs, " us a job", how);
    ktr::write_fmt(6, "(a,f9.4)", "   ratio (team / one thread):", many / one);
    ktr::write_fmt(6, "(a,f9.4)", "   the shares, no team cost: ", even);
    // (the sums, grouped by member, differ in their last bits between the
    // two: printed only so that the work is not left out)
    ktr::write_fmt(6, "(a,es14.6)", "   checksum:", check1 + check_n);
    return 0;
}
