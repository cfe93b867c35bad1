// qm_iterate_calc_cw: what the files of the refinement cycle (QM_Iterate_Calc_CW.cpp), its point
// loop (_Points.cpp) and its thread team (_Threads.cpp) share; included by those files alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "calc/QM_Iterate_Calc_CW.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "model/QM_Globals.h"
#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"

namespace qm_iterate_calc_cw::internal {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

inline constexpr int listing = 7;
inline constexpr int control_file = 1;
inline constexpr int converged_code = 123;

// A stage of the cycle: the member, or the stop of the run naming what is missing.
template <class F>
const F& stage(const F& member, const char* what) {
    if (!member) qi::not_available(what, "the refinement cycle cannot go on");
    return member;
}

inline bool active(int i) { return qp::affpat(i) != 0; }
inline bool profile_pattern(int i) { return active(i) && !qi::cry_pat(i); }

using calcul_fn = std::function<void(int, int, bool&, bool&)>;
using summat_fn = std::function<void(int, int, float)>;
using calcul_ptr = void (*)(int, int, bool&, bool&);

// The points of a block of the point loop (see QM_Iterate_Calc_CW_Points.cpp).
struct block_type {
    int count = 0; // the points of the block: point[0..count) with their reflection ranges
    // (written by the scan of the block before they are read: not cleared,
    // so that the members' scan touches their pages first, side by side)
    team_buffer<int> point{"points of a block"}, first{"first reflections of a block's points"},
        last{"last reflections of a block's points"};
    team_buffer<point_result> result{"results of a block's points"}; // (written by the chunks of the points)
    int written = 0; // the elements 0 .. written - 1 of point, first and last that a scan has written
};

// Makes every array the threads read (a first access makes the storage of
// an array declared with its bounds) and the quadrature tables of the
// axial-divergence shape when a phase of pattern n has that shape, before
// any thread starts.
void prepare_threads(int n);

// A pause in a spin-wait loop: the processor's hint that the thread waits.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Waits until a no longer holds old: a spin of `spin_rounds` pauses first
// (some hundreds of microseconds: a member of the team waits that long
// between the jobs of a cycle, and a sleeping thread takes tens of
// microseconds to wake), then asleep until a notify.
void wait_while(const std::atomic<int>& a, int old, int spin_rounds);

class thread_team;

// The team whose job the calling thread works on (nullptr: none), and the
// fatal stop of a member, which never ends the process from inside a job.
extern thread_local thread_team* job_team;
// The number of the team's job that the calling thread works on or last
// worked on: the same on every member of a job, another for every job of
// every team of the process (and of a child made by fork, which goes on
// from its parent's count).
extern thread_local std::uint64_t job_number_here;
[[noreturn]] void member_stop(std::string_view message, int status);

// A team of threads for the point loop: the caller is member 0, the others
// wait for the next job between jobs (spinning a while, then sleeping), and
// asleep for their first job (a team made before it is needed, while the run
// reads its files, then takes no processor time until it has work).
// run(job) runs job(t, size) on every member and returns when all have
// finished it.  The team lives as long as the process (it is never
// destroyed, so a stop ends the process without joining).
// Each member works with the floating-point mode of the creating thread
// (flush-to-zero and denormals-are-zero), so a value does not depend on the
// thread that computed it.
//
// A fatal stop raised by a member inside a job (an illegal profile, a
// singular step, an index out of its array) does not end the process there:
// other members may be writing to the units that the end closes or reading
// the memory that it frees.  The first stop is kept, with its message and
// status (the later ones are dropped); the members leave the job at their
// next piece of work or wait, and when every member has left it the main
// thread writes the message and ends the run, once, whatever the number of
// threads.  A member other than the main thread that raised or saw the stop
// then sleeps until the process ends.
class thread_team {
public:
    // A team of more members than processors does not spin: a spinning
    // member could hold the processor of the member it waits for.
    // When the system refuses a thread (std::system_error) or the memory
    // of its state (std::bad_alloc), the members already started are ended
    // and joined before the error leaves the constructor, so that it can be
    // caught (a thread object destroyed while its thread runs would end the
    // process).
    //
    // A team that takes every processor the process may run on binds each
    // member to one of them, the caller to the first: a member woken for a
    // job, left free, was at times put by the system on the processor of
    // another member, whose work or spin then held it back for up to a
    // time slice (2 to 3 ms, against jobs of 0.1 to 4 ms that wait for
    // their last member), while a processor stayed idle; 1.6 to 3.4 jobs
    // of each 100,001-point refinement on 8 threads so met a member late by
    // 0.4 to 3 ms.  A smaller team is left free (other runs may share the
    // processors), its members too when the caller is bound; a child
    // process forked by the caller starts with the processors of the
    // process, not the caller's one.  The caller is the thread that makes
    // the team and adopts it, or the one that adopts a team made ahead by
    // a thread of its own (adopt, before its first job).
    explicit thread_team(int size)
        : size_(size), spin_(size <= krsl_platform::processors_available() ? 16384 : 0) {
        const bool ftz = krsl_platform::ftz_daz_enabled();
        std::vector<int> cpus = krsl_platform::allowed_processors();
        if (static_cast<int>(cpus.size()) != size) cpus.clear();
        try {
            workers_.reserve(static_cast<std::size_t>(size > 1 ? size - 1 : 0));
            for (int t = 1; t < size; ++t)
                workers_.emplace_back([this, t, ftz, cpu = cpus.empty() ? -1 : cpus[static_cast<std::size_t>(t)]] {
                    if (cpu >= 0) (void)krsl_platform::bind_thread(cpu);
                    else krsl_platform::free_thread();
                    if (ftz) krsl_platform::set_ftz_daz();
                    job_team = this;
                    krsl_platform::stop_trap = &member_stop;
                    int seen = 0;
                    for (int spin = 0;; spin = spin_) {
                        wait_while(start_, seen, spin);
                        if (unmade_.load(std::memory_order_acquire)) return;
                        seen = start_.load(std::memory_order_acquire);
                        job_number_here = job_number_;
                        if (runner_ != nullptr) runner_(this, *job_, t, size_);
                        else (*job_)(t, size_);
                        member_done();
                    }
                });
            caller_cpu_ = cpus.empty() ? -1 : cpus[0];
        } catch (...) {
            // (refused threads, std::system_error, or no memory for a
            // thread's state, std::bad_alloc: the error leaves once the
            // members started are joined)
            unmade_.store(true, std::memory_order_release);
            start_.fetch_add(1, std::memory_order_release);
            start_.notify_all();
            for (std::thread& w : workers_) w.join();
            throw;
        }
    }
    int size() const { return size_; }
    int spin() const { return spin_; }
    // Whether the calling thread is the team's caller (member 0 of its jobs).
    bool called_here() const { return std::this_thread::get_id() == owner_; }
    // The calling thread becomes the team's caller, member 0 of its jobs
    // (bound to the first processor where the members are bound).
    void adopt() {
        owner_ = std::this_thread::get_id();
        if (caller_cpu_ >= 0) (void)krsl_platform::bind_thread_keeping_children_free(caller_cpu_);
    }
    // `waits` are the counters that members wait on inside the job besides
    // the team's barrier: a stop moves them so that no member waits on.
    // Whoever counts one on does so by fetch_add, never by a store of the
    // next value, which could undo the stop's move: a member that read the
    // value so stored would wait on it with no one left to change it.
    //
    // A `runner`, where given, runs each member's part, the caller's too,
    // in place of a call of the job: runner(team, job, t, size).  It is a
    // plain function whose address rides on the line that starts the job,
    // so that a member reaches the job through that line and the job's own
    // (lines that stay the same from one job to the next where the job
    // itself lasts from one to the next, as a search's evaluation does): a
    // function object wrapping the job, made on the caller's stack at every
    // job, was a line each member fetched from the caller before it could
    // start, some hundreds of nanoseconds of every job of a search.
    // `caller_done`, where given, takes the time at which the caller ended
    // its own part.  With `taken_by_caller`, the caller's part of the job
    // has waited for every member's results (take_member_results): the call
    // returns with it, without waiting for the members' count of ended
    // parts, which they add to after their results (a stop still ends the
    // run here).
    using runner_fn = void (*)(thread_team*, const std::function<void(int, int)>&, int, int);
    void run(const std::function<void(int, int)>& job, std::initializer_list<std::atomic<int>*> waits = {},
             runner_fn runner = nullptr, std::chrono::steady_clock::time_point* caller_done = nullptr,
             bool taken_by_caller = false) {
        // (stored only when it changes: a store takes the line from the
        // members that spin on the counter before the counter moves)
        if (job_ != &job) job_ = &job;
        if (runner_ != runner) runner_ = runner;
        waits_.assign(waits.begin(), waits.end());
        // The members' count of ended jobs only grows (each member adds
        // one at the end of each job): at the end of job j it is j times
        // the members but the caller, which the caller waits for rather
        // than storing a new count (a store that waits for the line the
        // last member took).
        // (the job's number on the line that starts it, written before)
        const std::uint64_t number = job_numbers.fetch_add(1, std::memory_order_relaxed) + 1u;
        job_number_ = number;
        ended_expected_ = ended_after(static_cast<unsigned>(start_.fetch_add(1, std::memory_order_release)) + 1u);
        start_.notify_all();
        job_number_here = number;
        const krsl_platform::stop_trap_fn outer = krsl_platform::stop_trap;
        job_team = this;
        krsl_platform::stop_trap = &member_stop;
        if (runner != nullptr) runner(this, job, 0, size_);
        else job(0, size_);
        if (caller_done != nullptr) *caller_done = std::chrono::steady_clock::now();
        job_team = nullptr;
        krsl_platform::stop_trap = outer;
        if (!taken_by_caller) wait_members();
        if (stopped_.load(std::memory_order_acquire)) end_run();
    }
    // Inside a job, on the caller: returns once every other member has
    // ended its part of the job; the run ends here on a stop.
    void wait_ended() {
        wait_members();
        leave_if_stopped();
    }
    // A barrier of the members inside a job.
    void wait_all() { wait_arrived(arrive()); }
    // The barrier in two halves: arrive counts the calling member in and
    // returns the barrier's generation, all_arrived(generation) tells
    // whether every member has arrived since, and wait_arrived(generation)
    // returns once they have (a member may work between the two).
    int arrive() {
        // The generation read before the stop is looked at: a stop moves the
        // generation after it is set, so a member that reads the moved
        // generation sees the stop and leaves (read after the look, it would
        // wait for a move that the stopper, gone from the job, never makes).
        const int generation = mid_generation_.load(std::memory_order_acquire);
        leave_if_stopped();
        if (mid_count_.fetch_add(1, std::memory_order_acq_rel) == size_ - 1) {
            mid_count_.store(0, std::memory_order_relaxed);
            mid_generation_.fetch_add(1, std::memory_order_release);
            mid_generation_.notify_all();
        }
        return generation;
    }
    bool all_arrived(int generation) const { return mid_generation_.load(std::memory_order_acquire) != generation; }
    void wait_arrived(int generation) {
        while (mid_generation_.load(std::memory_order_acquire) == generation)
            wait_while(mid_generation_, generation, spin_);
        leave_if_stopped();
    }
    // A member leaves the job when a stop has been raised (called between
    // pieces of work and after waits).
    void leave_if_stopped() {
        if (stopped_.load(std::memory_order_acquire)) leave();
    }
    // The stop of the calling member: kept when it is the first, then the
    // member leaves the job.
    // The first stop alone moves each counter of `waits`, once, after the
    // stop is set: moved by every member that stops, a counter would pass
    // the largest int after 8 stops (a negative count, that members wait on
    // or index their slots with) and come back to its value after 16.
    [[noreturn]] void stop(std::string_view message, int status) {
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(stop_mutex_);
            if (!stopped_.load(std::memory_order_relaxed)) {
                stop_message_ = std::string(message);
                stop_status_ = status;
                stopped_.store(true, std::memory_order_release);
                first = true;
            }
        }
        // Every member waiting inside the job wakes and sees the stop.
        mid_generation_.fetch_add(1, std::memory_order_acq_rel);
        mid_generation_.notify_all();
        if (first) {
            for (std::atomic<int>* w : waits_) {
                w->fetch_add(1 << 28, std::memory_order_acq_rel);
                w->notify_all();
            }
        }
        leave();
    }

private:
    void member_done() {
        // (the job's number read before the member counts itself: once it
        // has, the caller may start the next job)
        const int expected = ended_after(static_cast<unsigned>(start_.load(std::memory_order_relaxed)));
        const unsigned before = static_cast<unsigned>(ended_.fetch_add(1, std::memory_order_acq_rel));
        if (static_cast<int>(before + 1u) == expected) ended_.notify_one();
    }
    // The count of ended jobs at the end of job `job` (the counts wrap round).
    int ended_after(unsigned job) const { return static_cast<int>(job * static_cast<unsigned>(size_ - 1)); }
    void wait_members() {
        const int expected = ended_expected_;
        for (int v = ended_.load(std::memory_order_acquire); v != expected; v = ended_.load(std::memory_order_acquire))
            wait_while(ended_, v, spin_);
    }
    // Out of the job: the main thread waits for the others and ends the run;
    // another member counts itself out and sleeps until the process ends.
    [[noreturn]] void leave() {
        if (called_here()) {
            job_team = nullptr;
            krsl_platform::stop_trap = nullptr;
            wait_members();
            end_run();
        }
        member_done();
        static std::atomic<int> never{0};
        for (;;) never.wait(0, std::memory_order_acquire);
    }
    // The end of the run on the main thread, with the first stop's message.
    [[noreturn]] void end_run() {
        std::string message;
        int status = 1;
        {
            const std::lock_guard<std::mutex> lock(stop_mutex_);
            message = stop_message_;
            status = stop_status_;
        }
        // The message that ends a run is in its listing too.
        if (ktr::len_trim(message) > 0) qi::mess_cons_and_listing(message);
        krsl_platform::exit_program(status);
    }

    int size_;
    int spin_; // the pauses of a wait before it sleeps
    std::vector<std::atomic<int>*> waits_;
    std::thread::id owner_ = std::this_thread::get_id();
    int caller_cpu_ = -1; // the caller's processor where the members are bound
    // The job beside the counter that starts it: a member that sees the
    // counter move has the job in the same cache line (a line written by
    // the caller takes some hundreds of nanoseconds to reach a member on
    // another core complex).
    alignas(64) std::atomic<int> start_{0};
    const std::function<void(int, int)>* job_ = nullptr;
    runner_fn runner_ = nullptr; // the job's runner, nullptr for the job itself
    std::uint64_t job_number_ = 0; // the job's number (see job_number_here)
    // The jobs of every team of the process so far.
    static inline std::atomic<std::uint64_t> job_numbers{0};
    alignas(64) std::atomic<int> ended_{0}; // the jobs the members have ended, summed over the members
    alignas(64) std::atomic<int> mid_count_{0};
    alignas(64) std::atomic<int> mid_generation_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> unmade_{false}; // a thread was refused: the members started end
    std::mutex stop_mutex_;
    std::string stop_message_;
    int stop_status_ = 1;
    std::vector<std::thread> workers_;
    // The caller's own, on a line the members do not read: ended_ once
    // every member has ended the last job.
    alignas(64) int ended_expected_ = 0;
};

// Between pieces of a job: a member leaves it when a stop has been raised.
void leave_if_stopped();

// The team of `size` members, made at the first use of that size in this
// process.  nullptr when the system refuses its threads: the work then
// runs on the calling thread alone, with the same results, and the console
// says so once.
thread_team* team_of(int size);

// The point loop of pattern n with the routines of its unit.
void points_of_pattern(int n, const calcul_fn& calc, const summat_fn& sum, bool& neg_gauss, bool& neg_lor);
// The routines of the x unit of pattern n; false for a unit without a profile.
bool unit_routines(int n, calcul_fn& calc, summat_fn& sum);
// The warnings of negative widths met in pattern n, once each (any_negative set).
void width_warnings(int n, bool& neg_gauss, bool& neg_lor, bool& any_negative);

} // namespace qm_iterate_calc_cw::internal
