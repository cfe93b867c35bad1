// qm_iterate_calc_cw: the thread team of the point loop and of the searches, and the number of its threads (see QM_Iterate_Calc_CW.h).
#include "calc/QM_Iterate_Calc_CW.h"


#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <string_view>
#include <thread>
#include <vector>

#include "calc/QM_Iterate_Calc_CW_Internal.h"

namespace qm_iterate_calc_cw {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
using namespace internal;

void internal::wait_while(const std::atomic<int>& a, int old, int spin_rounds) {
    for (int i = 0; i < spin_rounds; ++i) {
        if (a.load(std::memory_order_acquire) != old) return;
        spin_pause();
    }
    a.wait(old, std::memory_order_acquire);
}

thread_local thread_team* internal::job_team = nullptr;
thread_local std::uint64_t internal::job_number_here = 0;

void internal::member_stop(std::string_view message, int status) {
    thread_team* const team = job_team;
    if (team == nullptr) {
        krsl_platform::stop_trap = nullptr;
        if (ktr::len_trim(message) == 0) krsl_platform::exit_program(status);
        krsl_platform::fatal_stop(message, status);
    }
    team->stop(message, status);
}

// Between pieces of a job: a member leaves it when a stop has been raised.
void internal::leave_if_stopped() {
    if (job_team != nullptr) job_team->leave_if_stopped();
}

namespace {

// A team of `size` members, or nullptr when the system refuses its threads
// (a limit of processes or of memory).  Where the address space cannot
// hold the members' stacks, none is started (see
// krsl_platform::room_for_threads).
thread_team* new_team(int size) {
    if (!krsl_platform::room_for_threads(size - 1)) return nullptr;
    try {
        return new thread_team(size);
    } catch (const std::system_error&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The teams of this process, and the one that start_thread_team makes
// ahead on a thread of its own (its `starter`, destroyed once joined; a
// child made by fork has not that thread, and keeps its parent's aside).
// The team made ahead is taken, once its thread has ended, at the next use
// of a team; its members are bound, and the taker adopts it.
struct team_registry {
    std::vector<thread_team*> teams, parents;
    long owner = 0;
    bool refused = false;
    std::thread* starter = nullptr;
    std::vector<std::thread*> parent_starters;
    long starter_pid = 0;
    int starter_size = 0;
    thread_team* made_ahead = nullptr;
};
team_registry& registry() {
    static team_registry* r = new team_registry();
    return *r;
}

// The team of `size` members the registry holds, else nullptr.
thread_team* team_in(const team_registry& r, int size) {
    for (thread_team* t : r.teams)
        if (t->size() == size) return t;
    return nullptr;
}

// The system refused the threads of a team of `size` members: every team
// of the process runs on its caller from now on, as the console says once.
void refused_team(team_registry& r, int size) {
    r.refused = true;
    qi::mess_cons(ktr::format("(a,i0,a)", " => The system refuses the ", size - 1,
                              " threads of the point loop: the run goes on one thread"));
}

// The registry of this process (a child made by fork, a death test, has
// none of its parent's threads: its teams are made anew), with the team
// made ahead taken.
team_registry& current_registry() {
    team_registry& r = registry();
    const long pid = krsl_platform::process_id();
    if (r.owner != pid) {
        // The parent's teams, without their threads, are kept aside, never used.
        r.parents.insert(r.parents.end(), r.teams.begin(), r.teams.end());
        r.teams.clear();
        r.owner = pid;
        r.refused = false;
    }
    if (r.starter != nullptr) {
        if (r.starter_pid == pid) {
            r.starter->join();
            delete r.starter;
            if (r.made_ahead != nullptr) {
                r.made_ahead->adopt();
                r.teams.push_back(r.made_ahead);
            } else {
                refused_team(r, r.starter_size);
            }
        } else {
            // The parent's starter, whose thread this process has not, is
            // kept aside, never joined nor destroyed.
            r.parent_starters.push_back(r.starter);
        }
        r.starter = nullptr;
        r.made_ahead = nullptr;
    }
    return r;
}

} // namespace

thread_team* internal::team_of(int size) {
    team_registry& r = current_registry();
    if (thread_team* t = team_in(r, size)) return t;
    if (r.refused) return nullptr;
    if (thread_team* t = new_team(size)) {
        t->adopt();
        r.teams.push_back(t);
        return t;
    }
    refused_team(r, size);
    return nullptr;
}


int thread_number(std::string_view text) {
    const std::string v(text);
    char* end = nullptr;
    const long t = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
    return end != nullptr && *end == '\0' && t > 0 && t <= max_threads ? static_cast<int>(t) : 0;
}

namespace {
int environment_threads() {
    static const int from_environment = thread_number(krsl_platform::environment_value("QUELMARK_THREADS"));
    return from_environment;
}
} // namespace
int thread_count() {
    if (requested_threads > 0) return requested_threads;
    if (environment_threads() > 0) return environment_threads();
    return krsl_platform::processors_available();
}
int asked_thread_count() {
    if (requested_threads > 0) return requested_threads;
    return std::max(environment_threads(), 1);
}
namespace {
// The team for `items` pieces of work, nullptr where they run in turn on
// the calling thread: one thread, few items, a call from inside a job of
// the team (whose members are busy), or threads the system refuses.
thread_team* team_for(int threads, int items) {
    return threads <= 1 || items < 16 || job_team != nullptr ? nullptr : team_of(threads);
}
} // namespace

void start_thread_team() {
    const int threads = thread_count();
    if (threads <= 1) return;
    team_registry& r = current_registry();
    if (team_in(r, threads) != nullptr || r.refused) return;
    // The members are started by a thread of their own while the caller
    // goes on (0.4 ms of the serial start for 7 members); where the system
    // refuses even that thread (or the memory of it), here.
    r.starter_pid = krsl_platform::process_id();
    r.starter_size = threads;
    const auto here = [&r, threads] {
        r.starter = nullptr;
        (void)team_of(threads);
    };
    // Where the stacks of the members and of a starter would not fit in the
    // address space, no starter: the team is made, or refused, at its first
    // use.  (A thread that ends frees the memory of its start, and that
    // first free gives it an arena of the allocator's own, 64 MB of address
    // space at times kept, which would take the room the run has left.)
    if (!krsl_platform::room_for_threads(threads)) return;
    try {
        r.starter = new std::thread([&r, threads] { r.made_ahead = new_team(threads); });
    } catch (const std::system_error&) {
        here();
    } catch (const std::bad_alloc&) {
        here();
    }
}

// A member that finds another joining leaves its run to it rather than
// wait: a mutex made the others sleep, and at 8 threads the joins of the
// 100,001-point refinement took 16 ms summed over the members, against 4
// ms so (with the flag read before it is taken, so that members that find
// it held leave the joiner's line alone; 9 ms without that).
// The two fences pair each member's mark of its run (made before the call)
// and its look at the flag with the joiner's release of the flag and its
// last look at the marks, so that one of the two sees the other: a run whose
// turn has come is joined before the last joiner lets go, and each join goes
// on to the runs after it.
void detail::join_complete_runs(std::atomic<int>* done, int slots, std::atomic<int>& joined,
                                std::atomic<int>& joining, const std::function<void(int)>& add) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (;;) {
        if (joining.load(std::memory_order_relaxed) != 0 || joining.exchange(1, std::memory_order_acquire) != 0) return;
        for (;;) {
            const int j = joined.load(std::memory_order_relaxed);
            const int s = j % slots;
            if (done[s].load(std::memory_order_acquire) != j + 1) break;
            add(s);
            done[s].store(0, std::memory_order_relaxed);
            joined.fetch_add(1, std::memory_order_release); // (keeps a stop's move: see thread_team::run)
            joined.notify_all();
        }
        joining.store(0, std::memory_order_release);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const int j = joined.load(std::memory_order_relaxed);
        if (done[j % slots].load(std::memory_order_acquire) != j + 1) return;
    }
}

void for_each_index(int count, const std::function<void(int)>& body) {
    const int threads = thread_count();
    thread_team* const made = team_for(threads, count);
    if (made == nullptr) {
        for (int j = 0; j < count; ++j) body(j);
        return;
    }
    thread_team& team = *made;
    // Items a member takes at once: up to 8, fewer where that leaves each
    // member fewer than 16 pieces (items of unequal work, such as the
    // reflections of a pattern, whose windows widen along it, then end
    // nearly together).  The pieces are handed out from the last items
    // down (each piece's items in their order): the widest windows go
    // first and the narrowest are left to fill the members' ends.
    const int piece = std::clamp(count / (16 * team.size()), 1, 8);
    // (64 bits: each member takes one piece past the last item before it
    // leaves, which passes the largest int for a count near it.)
    std::atomic<std::int64_t> next{0};
    const std::function<void(int, int)> job = [&](int, int) {
        for (;;) {
            leave_if_stopped();
            const std::int64_t taken = next.fetch_add(piece, std::memory_order_relaxed);
            if (taken >= count) return;
            const int hi = static_cast<int>(count - taken);
            const int lo = std::max(hi - piece, 0);
            for (int j = lo; j < hi; ++j) body(j);
        }
    };
    team.run(job);
}

namespace {
// The team whose for_each_member_in_place job the calling thread runs
// (nullptr: a job it runs alone, or none), for wait_for_members: a job run
// alone inside a job of the team waits for nobody, and the team's job
// after it waits for the team.
thread_local thread_team* member_job_team = nullptr;

// Runs job(t, size) with member_job_team set to `team`, then as it was.
void in_member_job(thread_team* team, const std::function<void(int, int)>& job, int t, int size) {
    struct restore {
        thread_team* kept;
        ~restore() { member_job_team = kept; }
    } r{member_job_team};
    member_job_team = team;
    job(t, size);
}

// The caller's waits for its members during a job on the team (seconds).
thread_local bool timing_waits = false;
thread_local double waited = 0.0;
using wait_clock = std::chrono::steady_clock;
// The start of the caller's wait for its members' results in the job
// (for_each_member_handing_results), where it waited.
thread_local bool results_waited = false;
thread_local wait_clock::time_point results_wait_start;
double seconds_between(wait_clock::time_point t0, wait_clock::time_point t1) {
    return std::chrono::duration<double>(t1 - t0).count();
}
double seconds_since(wait_clock::time_point t0) { return seconds_between(t0, wait_clock::now()); }
// The next stretch: the first, then twice the last, at most `most`.
long next_stretch(long& next, long first, long most) {
    const long f = std::max(first, 1L);
    const long n = next > 0 ? next : f;
    next = std::min(std::max(most, f), 2 * n);
    return n;
}
// The calling thread's record (for_each_member_in_place).
thread_local detail::crowding_record crowding_now;

} // namespace

void detail::crowding_record::team_job(double seconds, double waited_seconds, const crowding_settings& set) {
    team_seconds_ += seconds;
    waited_seconds_ += waited_seconds;
    if (left_ > 0) --left_;
    // (a window is judged at its end, or as soon as its waits pass
    // early_waited_seconds: a member held for a time slice at every job
    // costs milliseconds a job)
    ++jobs_;
    if (jobs_ < std::max(set.window, 1) && waited_seconds_ < set.early_waited_seconds) return;
    if (begun_ && left_ <= 0 && waited_seconds_ > set.waited_share * team_seconds_) {
        // (the window's times kept for the trial to be weighed against)
        team_jobs_ = jobs_;
        jobs_ = 0;
        mode_ = mode::alone_trial;
        return;
    }
    jobs_ = 0;
    begun_ = true;
    team_seconds_ = waited_seconds_ = 0.0;
}

void detail::crowding_record::alone_job(double seconds, const crowding_settings& set) {
    if (mode_ == mode::alone) {
        ++alone_total_;
        if (--left_ <= 0) mode_ = mode::team;
        return;
    }
    if (mode_ != mode::alone_trial) return;
    alone_seconds_ += seconds;
    if (++jobs_ < std::max(set.window, 1)) return;
    jobs_ = 0;
    ++trials_;
    // (the mean times of a job: the trial's and the window's on the team)
    if (alone_seconds_ * team_jobs_ < set.alone_gain * team_seconds_ * std::max(set.window, 1)) {
        mode_ = mode::alone;
        left_ = next_stretch(alone_next_, set.alone_jobs, set.most_alone_jobs);
        team_next_ = 0;
    } else {
        mode_ = mode::team;
        left_ = next_stretch(team_next_, set.team_jobs, set.most_team_jobs);
        alone_next_ = 0;
    }
    team_seconds_ = waited_seconds_ = alone_seconds_ = 0.0;
}

const detail::crowding_record& detail::crowding_of_this_thread() { return crowding_now; }
void detail::reset_crowding_of_this_thread() { crowding_now = crowding_record{}; }

namespace {
// for_each_member_in_place, and with `taken_by_caller`
// for_each_member_handing_results.
void member_job(int count, const std::function<void(int, int)>& job, bool taken_by_caller) {
    thread_team* const made = team_for(asked_thread_count(), count);
    if (made == nullptr) {
        in_member_job(nullptr, job, 0, 1);
        return;
    }
    detail::crowding_record& c = crowding_now;
    const wait_clock::time_point t0 = wait_clock::now();
    if (c.alone_next()) {
        in_member_job(nullptr, job, 0, 1);
        c.alone_job(seconds_since(t0), detail::crowding);
        return;
    }
    // The caller's part ends with its return from the job; its waits are
    // those at the barriers and from then to the end of the job.
    // (a call from inside a job runs on its caller alone, above: no two
    // jobs are timed at once on a thread)
    waited = 0.0;
    timing_waits = true;
    wait_clock::time_point caller_done = t0;
    results_waited = false;
    // (in_member_job runs each member's part: job is held by reference, and
    // nothing built for this call is read by the members)
    made->run(job, {}, &in_member_job, taken_by_caller ? nullptr : &caller_done, taken_by_caller);
    // (one reading of the clock for the end of both spans: a reading takes
    // some 20 ns, and a search on eight threads makes one job every 11 us)
    const wait_clock::time_point end = wait_clock::now();
    // (the caller's wait for the members: from the end of its part, or from
    // the start of its wait for their results, which ends its part)
    if (!taken_by_caller) waited += seconds_between(caller_done, end);
    else if (results_waited) waited += seconds_between(results_wait_start, end);
    timing_waits = false;
    c.team_job(seconds_between(t0, end), waited, detail::crowding);
}
} // namespace

void for_each_member_in_place(int count, const std::function<void(int, int)>& job) {
    member_job(count, job, false);
}

void for_each_member_handing_results(int count, const std::function<void(int, int)>& job) {
    member_job(count, job, true);
}

void hand_results(member_results& r) {
    if (member_job_team != nullptr) r.job.store(job_number_here, std::memory_order_release);
}

int detail::results_handed_up_to(const member_results* r, int from, int size) {
    if (member_job_team == nullptr) return size; // (a job run alone: no other member)
    // (every line asked for before any is looked at: the loads do not wait
    // for each other)
    constexpr int most = 64;
    std::uint64_t seen[most];
    const int last = std::min(size, from + most);
    for (int m = from; m < last; ++m) seen[m - from] = r[m].job.load(std::memory_order_acquire);
    int m = from;
    while (m < last && seen[m - from] == job_number_here) ++m;
    return m;
}

void detail::pause_for_results(long& pauses) {
    if (member_job_team == nullptr) return;
    // (every member has ended its part, and one has not handed its results:
    // a fault of the job, which would otherwise hold the caller for good)
    if (pauses < 0)
        qi::stop_cond(" => A member of the thread team ended its part of a job without handing its results", 1);
    if (pauses == 0 && timing_waits) {
        results_waited = true;
        results_wait_start = wait_clock::now();
    }
    if (++pauses <= member_job_team->spin()) {
        spin_pause();
        return;
    }
    // (past the spin, asleep until every member has ended its part: its
    // results are then handed, or the run ends on a stop)
    member_job_team->wait_ended();
    pauses = -1;
}

int members_in_place(int count) {
    thread_team* const made = team_for(asked_thread_count(), count);
    return made == nullptr ? 1 : made->size();
}

void wait_for_members() { wait_for_members_after(arrive_at_members()); }

int arrive_at_members() { return member_job_team == nullptr ? 0 : member_job_team->arrive(); }

bool members_arrived(int arrival) { return member_job_team == nullptr || member_job_team->all_arrived(arrival); }

void wait_for_members_after(int arrival) {
    if (member_job_team == nullptr) return;
    // (the clock read only for a wait: the members have mostly come by the
    // time a member that had work of its own meanwhile asks)
    if (!timing_waits || member_job_team->all_arrived(arrival)) {
        member_job_team->wait_arrived(arrival);
        return;
    }
    const wait_clock::time_point t0 = wait_clock::now();
    member_job_team->wait_arrived(arrival);
    waited += seconds_since(t0);
}

void for_each_index_in_place(int count, const std::function<void(int)>& body, bool interleaved) {
    for_each_member_in_place(count, [&](int t, int size) {
        leave_if_stopped();
        if (interleaved) {
            for (int j = t; j < count; j += size) body(j);
            return;
        }
        const long lo = static_cast<long>(count) * t / size, hi = static_cast<long>(count) * (t + 1) / size;
        for (long j = lo; j < hi; ++j) body(static_cast<int>(j));
    });
}

void for_each_piece_in_order(int first, int last, int piece, const std::function<void(int, int)>& body,
                             const std::function<void(int, int)>& take) {
    const long long items = static_cast<long long>(last) - first + 1;
    if (items < 1 || piece < 1) return;
    if (items > std::numeric_limits<int>::max()) {
        // More items than the largest int: consecutive parts of whole
        // pieces, one after the other (the same pieces, bodies and takes in
        // the same order).
        const long long part = static_cast<long long>(std::numeric_limits<int>::max() / piece) * piece;
        for (long long lo = first; lo <= last; lo += part)
            for_each_piece_in_order(static_cast<int>(lo), static_cast<int>(std::min<long long>(last, lo + part - 1)),
                                    piece, body, take);
        return;
    }
    const int count = static_cast<int>(items);
    const int pieces = (count - 1) / piece + 1;
    auto lo_of = [&](int c) { return first + c * piece; };
    auto hi_of = [&](int c) { return lo_of(c) + std::min(piece - 1, last - lo_of(c)); };
    const int threads = thread_count();
    thread_team* const made = team_for(threads, pieces);
    if (made == nullptr) {
        for (int c = 0; c < pieces; ++c) {
            body(lo_of(c), hi_of(c));
            take(lo_of(c), hi_of(c));
        }
        return;
    }
    thread_team& team = *made;
    // The next piece to hand out, and the piece whose take may run (on
    // lines of their own).  The member that holds piece c runs its body,
    // then waits for the turn of c, takes it and hands the turn on: what
    // passes from member to member is the turn and what the takes write
    // (a few sums), not the terms of the items, which stay in the cache of
    // the member that computed them.  (The pieces are handed out in their
    // order, so the holder of the piece whose turn it is never waits: the
    // turns move.)
    struct counters {
        alignas(64) std::atomic<int> next{0};
        alignas(64) std::atomic<int> turn{0};
    } n;
    const int spin = team.spin();
    const std::function<void(int, int)> job = [&](int, int) {
        for (;;) {
            leave_if_stopped();
            // (No count past the last piece: the counter must not wrap.)
            int c = n.next.load(std::memory_order_relaxed);
            do
                if (c >= pieces) return;
            while (!n.next.compare_exchange_weak(c, c + 1, std::memory_order_relaxed));
            body(lo_of(c), hi_of(c));
            for (;;) {
                const int seen = n.turn.load(std::memory_order_acquire);
                if (seen == c) break;
                leave_if_stopped();
                wait_while(n.turn, seen, spin);
            }
            // A stop moves the turn on by 1 << 28: a member that met its turn
            // so leaves here rather than take out of turn.
            leave_if_stopped();
            take(lo_of(c), hi_of(c));
            // (An addition, not a store of c + 1: a store would undo a stop's
            // move made during the take, and a member that then read the
            // stored turn could wait for a turn that nobody hands on.)
            n.turn.fetch_add(1, std::memory_order_acq_rel);
            n.turn.notify_all();
        }
    };
    team.run(job, {&n.turn});
}

} // namespace qm_iterate_calc_cw
