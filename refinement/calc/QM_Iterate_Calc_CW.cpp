// qm_iterate_calc_cw: the refinement cycle loop (see QM_Iterate_Calc_CW.h).
#include "calc/QM_Iterate_Calc_CW.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/KRSL_Platform.h"
#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "text_records/KRSL_Text_Records.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Output_Cycles_Integ.h"
#include "io/QM_Plot_Stop.h"
#include "calc/QM_Profil_Background.h"
#include "cycles/QM_Rfactors.h"
#include "cycles/QM_Restraints.h"
#include "calc/QM_Calc_TOF_En.h"
#include "export/QM_Util_Out_Studio.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "reflections/QM_Reflections.h"

namespace qm_iterate_calc_cw {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

cycle_stages_type built_cycle_stages() {
    cycle_stages_type stages;
    stages.calcul = calcul;
    stages.summat = summat;
    stages.calcul_tof = qm_calc_tof_en::calcul_tof;
    stages.summat_tof = qm_calc_tof_en::summat_tof;
    stages.calcul_en = qm_calc_tof_en::calcul_en;
    stages.summat_en = qm_calc_tof_en::summat_en;
    stages.chisq1 = qm_rfactors::chisq1;
    stages.integ_output = qm_output_cycles::integ_output;
    stages.calc_integ_intens = qm_single_xtal::calc_integ_intens_cycle;
    stages.output_cycles = qm_output_cycles::output_cycles;
    stages.slack = qm_restraints::slack;
    stages.l_restrain = qm_restraints::l_restrain;
    stages.plot_patterns = qm_plot_stop::plot_patterns;
    stages.quelmark_studio = qm_util_out::quelmark_studio;
    return stages;
}

namespace {

using detail::listing_line;

constexpr int listing = 7;
constexpr int control_file = 1;
constexpr int converged_code = 123;


// A stage of the cycle: the member, or the stop of the run naming what is missing.
template <class F>
const F& stage(const F& member, const char* what) {
    if (!member) qi::not_available(what, "the refinement cycle cannot go on");
    return member;
}

bool active(int i) { return qp::affpat(i) != 0; }
bool profile_pattern(int i) { return active(i) && !qi::cry_pat(i); }

using calcul_fn = std::function<void(int, int, bool&, bool&)>;
using summat_fn = std::function<void(int, int, float)>;

// The profile-point loop of pattern n with its x unit's routines: each
// reflection computed once, just before the first point it reaches.
void profile_points(int n, const calcul_fn& calc, const summat_fn& sum, bool& neg_gauss, bool& neg_lor) {
    int next = 1;
    for (int k = 1; k <= qp::npts(n); ++k) {
        const float x = qp::txv(k, n);
        const std::int64_t code = qp::kr(k, n);
        if (code == qp::kr_excluded()) continue;
        int first = 0, last = 0;
        qp::unpack_kr(code, first, last);
        qp::iord1(n) = first;
        qp::iord2(n) = last;
        qp::num(n) += 1;
        if (first == 0 || last == 0) {
            if (qp::bref(n)) sum(k, n, x);
            continue;
        }
        qp::num1(n) += 1;
        for (int j = next; j <= last; ++j) calc(j, n, neg_gauss, neg_lor);
        next = std::max(next, last + 1);
        sum(k, n, x);
    }
}

// ---- the point loop in blocks, over threads ------------------------------------------------
//
// The built routines of every x unit run the point loop in blocks of
// points: the reflections a block reaches are computed first (calcul, in
// their order, as the point loop computes them), then the points of the
// block are computed by the threads, each point alone.
// The normal equations are summed by runs of sum_run consecutive points of
// the pattern (points 1..512, 513..1024, ...): the sums of a run start from
// zero and add its points in their order, then the runs are added to the
// normal equations in their order.  The order of every sum is therefore
// fixed by the pattern alone, whatever the number of threads and wherever
// the blocks end: a thread sums the runs it computes while their
// derivatives are in its cache, and the runs join the normal equations one
// after the other as they are complete.  (Sums by runs also round less than
// one running sum over all the points of a pattern: the error of a sum of n
// terms in single precision grows with n.)
// A block holds at most detail::block_points points and the reflections it
// reaches fit in the maxoverl slots of the store.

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
void prepare_threads(int n) {
    bool axial = false;
    for (int iph = 1; iph <= qp::nphase; ++iph) axial = axial || qp::npro(iph, n) == 7 || qp::npro(iph, n) == 12;
    if (axial && !krsl_powderprofiles_finger::init_profval) krsl_powderprofiles_finger::init_prof_val();
    (void)qp::par.data(), (void)qp::lpar.data(), (void)qp::lglb.data(), (void)qp::aglb.data(), (void)qp::glb.data();
    (void)qp::jcontr.data(), (void)qp::npro.data(), (void)qp::rlim.data(), (void)qp::wdt.data();
    (void)qp::iwgt.data(), (void)qp::cnorm.data(), (void)qp::wght.data(), (void)qp::w_pat.data();
    (void)qp::jobtyp.data(), (void)qp::ishif.data(), (void)qp::nvk.data(), (void)qp::lvk.data();
    (void)qp::isi.data(), (void)qp::istr.data(), (void)qp::anpr.data(), (void)qp::x_8.data(), (void)qp::p_8.data();
    (void)qp::brefint.data(), (void)qp::bref.data(), (void)qp::brea.data(), (void)qp::nbckgd.data();
    (void)qp::pos.data(), (void)qp::thmin.data(), (void)qp::thmax.data(), (void)qp::step.data();
    (void)qp::nbk_pr.data(), (void)qp::iglmore.data(), (void)qp::isbac.data(), (void)qp::bkpos.data();
}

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
void wait_while(const std::atomic<int>& a, int old, int spin_rounds) {
    for (int i = 0; i < spin_rounds; ++i) {
        if (a.load(std::memory_order_acquire) != old) return;
        spin_pause();
    }
    a.wait(old, std::memory_order_acquire);
}

class thread_team;

// The team whose job the calling thread works on (nullptr: none), and the
// fatal stop of a member, which never ends the process from inside a job.
thread_local thread_team* job_team = nullptr;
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
    // When the system refuses a thread (std::system_error), the members
    // already started are ended and joined before the error leaves the
    // constructor, so that it can be caught (a thread object destroyed
    // while its thread runs would end the process).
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
                        (*job_)(t, size_);
                        member_done();
                    }
                });
            caller_cpu_ = cpus.empty() ? -1 : cpus[0];
        } catch (const std::system_error&) {
            unmade_.store(true, std::memory_order_release);
            start_.fetch_add(1, std::memory_order_release);
            start_.notify_all();
            for (std::thread& w : workers_) w.join();
            throw;
        }
    }
    int size() const { return size_; }
    int spin() const { return spin_; }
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
    void run(const std::function<void(int, int)>& job, std::initializer_list<std::atomic<int>*> waits = {}) {
        job_ = &job;
        waits_.assign(waits.begin(), waits.end());
        left_.store(size_ - 1, std::memory_order_relaxed);
        start_.fetch_add(1, std::memory_order_release);
        start_.notify_all();
        const krsl_platform::stop_trap_fn outer = krsl_platform::stop_trap;
        job_team = this;
        krsl_platform::stop_trap = &member_stop;
        job(0, size_);
        job_team = nullptr;
        krsl_platform::stop_trap = outer;
        wait_members();
        if (stopped_.load(std::memory_order_acquire)) end_run();
    }
    // A barrier of the members inside a job.
    void wait_all() {
        leave_if_stopped();
        const int generation = mid_generation_.load(std::memory_order_acquire);
        if (mid_count_.fetch_add(1, std::memory_order_acq_rel) == size_ - 1) {
            mid_count_.store(0, std::memory_order_relaxed);
            mid_generation_.fetch_add(1, std::memory_order_release);
            mid_generation_.notify_all();
            return;
        }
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
        if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) left_.notify_one();
    }
    void wait_members() {
        for (int v = left_.load(std::memory_order_acquire); v != 0; v = left_.load(std::memory_order_acquire))
            wait_while(left_, v, spin_);
    }
    // Out of the job: the main thread waits for the others and ends the run;
    // another member counts itself out and sleeps until the process ends.
    [[noreturn]] void leave() {
        if (std::this_thread::get_id() == owner_) {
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
    const std::function<void(int, int)>* job_ = nullptr;
    std::vector<std::atomic<int>*> waits_;
    std::thread::id owner_ = std::this_thread::get_id();
    int caller_cpu_ = -1; // the caller's processor where the members are bound
    alignas(64) std::atomic<int> start_{0};
    alignas(64) std::atomic<int> left_{0};
    alignas(64) std::atomic<int> mid_count_{0};
    alignas(64) std::atomic<int> mid_generation_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> unmade_{false}; // a thread was refused: the members started end
    std::mutex stop_mutex_;
    std::string stop_message_;
    int stop_status_ = 1;
    std::vector<std::thread> workers_;
};

void member_stop(std::string_view message, int status) {
    thread_team* const team = job_team;
    if (team == nullptr) {
        krsl_platform::stop_trap = nullptr;
        if (ktr::len_trim(message) == 0) krsl_platform::exit_program(status);
        krsl_platform::fatal_stop(message, status);
    }
    team->stop(message, status);
}

// Between pieces of a job: a member leaves it when a stop has been raised.
void leave_if_stopped() {
    if (job_team != nullptr) job_team->leave_if_stopped();
}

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
    const long pid = static_cast<long>(::getpid());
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

// The team of `size` members, made at the first use of that size in this
// process.  nullptr when the system refuses its threads: the work then
// runs on the calling thread alone, with the same results, and the console
// says so once.
thread_team* team_of(int size) {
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

// The points of a block, shared by the members as they come in chunks
// (without derivatives) or runs of the sums (with them): a member that the
// system holds back delays nobody but the runs after its own, which wait
// in their slots.  Which member does which piece changes nothing: each
// point is computed alone, each run sums its points in their order and
// joins the normal equations in its place.
struct block_work {
    std::atomic<int> next_chunk{0}, next_run{0};
    static constexpr int chunk = 64;
    static constexpr int longest_run = 32; // of consecutive chunks a member takes at once
    // The tail of a block's runs (runs tail_run .. the last; none when
    // tail_run is the count of runs), whose points' rows the members compute
    // together, chunk by chunk, before each tail run is summed by one of
    // them: the points of offsets tail_lo .. tail_hi - 1, tail_chunks chunks
    // from tail_lo on, chunk c done when tail_flags[c] is not 0 (tail_done
    // counts the chunks done, that members wait on).
    int tail_run = 0, tail_lo = 0, tail_hi = 0, tail_chunks = 0;
    std::vector<std::atomic<int>>* tail_flags = nullptr;
    float* tail_rows = nullptr;
    alignas(64) std::atomic<int> next_tail_chunk{0}, next_tail_run{0};
    alignas(64) std::atomic<int> tail_done{0};
};

// The m points of block b from offset lo on computed by summation_chunk:
// their results in b.result, their rows from `rows` on (none: nullptr).
void block_chunk(int n, block_type& b, int lo, int m, float* rows, bool background,
                 const qm_profil::point_background_type* model) {
    const auto u = static_cast<std::size_t>(lo);
    detail::summation_chunk(n, b.point.data() + u, b.first.data() + u, b.last.data() + u, m, rows, b.result.data() + u,
                            background, model);
}

// The rows of one chunk, computed before they are summed.
std::vector<float>& chunk_rows_of(int ms) {
    thread_local std::vector<float> rows;
    const std::size_t need = static_cast<std::size_t>(block_work::chunk) * static_cast<std::size_t>(std::max(ms, 1));
    if (rows.size() < need) rows.resize(need, 0.0f);
    return rows;
}

// The points of block b computed by the calling member without
// derivatives, chunk after chunk, in runs of consecutive chunks (a member
// reads and writes the pattern's arrays in runs that the processor's
// prefetching follows): long runs while many chunks are left, shorter
// towards the end, so that the members finish together.
void block_points_of(int n, block_type& b, int count, bool background, block_work& w, int members,
                     const qm_profil::point_background_type* model) {
    const int chunks = (count + block_work::chunk - 1) / block_work::chunk;
    for (;;) {
        leave_if_stopped();
        int c0 = w.next_chunk.load(std::memory_order_relaxed);
        int run = 1;
        do {
            if (c0 >= chunks) return;
            run = std::clamp((chunks - c0) / (2 * members), 1, block_work::longest_run);
        } while (!w.next_chunk.compare_exchange_weak(c0, c0 + run, std::memory_order_relaxed));
        for (int c = c0; c < std::min(chunks, c0 + run); ++c) {
            const int lo = c * block_work::chunk;
            block_chunk(n, b, lo, std::min(count - lo, block_work::chunk), nullptr, background, model);
        }
    }
}

// col[k] += d[k] dl, k < l: one column of a rank-one update.
__attribute__((optimize("tree-vectorize"))) void add_column(float* __restrict col, const float* __restrict d, int l,
                                                            float dl) {
    for (int k = 0; k < l; ++k) col[k] += d[k] * dl;
}

// col[k] += d0[k] f0, then += d1[k] f1, += d2[k] f2, += d3[k] f3, k < l:
// four points of a column in their order, each element kept in a register
// between them (the same sums as four calls of add_column).
__attribute__((optimize("tree-vectorize"))) void add_column4(float* __restrict col, const float* __restrict d0,
                                                             const float* __restrict d1,
                                                             const float* __restrict d2,
                                                             const float* __restrict d3, int l, const float* f) {
    const float f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3];
    for (int k = 0; k < l; ++k) {
        float c = col[k];
        c += d0[k] * f0;
        c += d1[k] * f1;
        c += d2[k] * f2;
        c += d3[k] * f3;
        col[k] = c;
    }
}

// The sums of a run: the vector v[0..maxs) and the upper triangle packed
// by columns (column l, rows 1..l, from tri[(l - 1) l / 2] on).
inline std::size_t triangle_column(int l) { return static_cast<std::size_t>(l - 1) * static_cast<std::size_t>(l) / 2; }
inline std::size_t run_sums_size(int ms) {
    return static_cast<std::size_t>(ms) + triangle_column(ms + 1);
}

// Adds the count points of `rows` (a row of maxs derivatives a point) with
// their results, those that add, to the sums of a run (v, then the
// triangle tri), four points at a time over the columns (their rows stay
// in the cache): every element sums the points in their order, with the
// arithmetic of add_to_normal_equations (a point adds nothing to column l
// where w d_l is 0).
void add_rows(const float* rows, const point_result* result, int count, float* v, float* tri) {
    const int ms = qp::maxs;
    const std::size_t stride = static_cast<std::size_t>(ms);
    int p = 0;
    for (;;) {
        const float* d[4];
        float w[4], wr[4];
        int q = 0;
        for (; p < count && q < 4; ++p) {
            const point_result& r = result[p];
            if (!r.adds) continue;
            d[q] = rows + static_cast<std::size_t>(p) * stride;
            w[q] = r.w;
            wr[q] = r.w * r.r;
            ++q;
        }
        if (q == 0) break;
        for (int l = 1; l <= ms; ++l) {
            float f[4];
            bool all = q == 4;
            float vl = v[l - 1];
            for (int j = 0; j < q; ++j) {
                const float dl = d[j][l - 1];
                vl += wr[j] * dl;
                f[j] = w[j] * dl;
                all = all && f[j] != 0.0f;
            }
            v[l - 1] = vl;
            float* const col = tri + triangle_column(l);
            if (all) {
                add_column4(col, d[0], d[1], d[2], d[3], l, f);
            } else {
                for (int j = 0; j < q; ++j)
                    if (f[j] != 0.0f) add_column(col, d[j], l, f[j]);
            }
        }
    }
}

// The sums of a run (v, then the triangle) added to the normal equations.
__attribute__((optimize("tree-vectorize"))) void add_run_to_normal_equations(const float* sums) {
    const int ms = qp::maxs;
    (void)qp::vx(ms);
    (void)qp::rjac(ms, ms);
    float* __restrict v = &qp::vx.u(1);
    for (int l = 0; l < ms; ++l) v[l] += sums[l];
    const float* const tri = sums + ms;
    for (int l = 1; l <= ms; ++l) {
        float* __restrict col = &qp::rjac.u(1, l);
        const float* __restrict t = tri + triangle_column(l);
        for (int k = 0; k < l; ++k) col[k] += t[k];
    }
}

// The runs of the sums of one pass of the point loop over a pattern, with
// the slots that hold the sums of the runs in progress.  A run is numbered
// in the order the pass meets it (runs without points are not met); its
// sums are kept in slot (number mod slots) from its first point to its
// last, across the end of a block when a block ends inside it, and join
// the normal equations when it is complete and every run before it has
// joined (done[] holds number + 1 for a complete run waiting in its slot).
// The run that a slot's next user takes waits until the slot's previous
// run has joined.
//
// Each slot begins on a cache line of its own and fills whole lines, so
// that members summing neighbouring slots at once never write one line:
// a line written by two processors in turn moves between their caches at
// every write, and with packed slots the last column of one slot and the
// vector of the next shared a line that every group of four points wrote.
struct run_sums {
    static constexpr std::size_t line_floats = 64 / sizeof(float);
    int slots = 1;
    std::size_t size = 0;          // the floats of a slot (whole lines)
    std::vector<float> storage;    // the slots, from the first line boundary in it on
    float* sums = nullptr;         // slot s at s size
    std::unique_ptr<std::atomic<int>[]> done;
    int done_capacity = 0;         // the flags done holds
    alignas(64) std::atomic<int> joined{0}; // the runs added to the normal equations
    alignas(64) std::atomic<int> joining{0}; // 1 while a member joins runs
    int met = 0;      // the runs met so far in the pass
    int open_run = -1; // the pattern's run (index (k - 1) / sum_run) a block left open, else -1
    int open_number = -1;
};

// The run (over the pattern) of the points of a block from offset lo to hi
// (exclusive), its number, whether it continues the run a block before
// left open, and whether it is complete (its last point of the pattern is
// behind the block).
struct block_run {
    int lo = 0, hi = 0, number = 0;
    bool continued = false, complete = true;
};

// Starts the runs of a pass over pattern n for a team of `members` (1 for
// one thread): slots for twice the members, at most 16M floats over all.
void start_runs(run_sums& rs, int members) {
    const int ms = qp::maxs;
    rs.size = (run_sums_size(ms) + run_sums::line_floats - 1) / run_sums::line_floats * run_sums::line_floats;
    const std::size_t budget = std::size_t{1} << 24;
    rs.slots = static_cast<int>(std::clamp<std::size_t>(budget / std::max<std::size_t>(rs.size, 1), 1,
                                                         static_cast<std::size_t>(members == 1 ? 1 : 2 * members)));
    const std::size_t need = rs.size * static_cast<std::size_t>(rs.slots);
    if (rs.storage.size() < need + run_sums::line_floats - 1) rs.storage.resize(need + run_sums::line_floats - 1, 0.0f);
    const auto at = reinterpret_cast<std::uintptr_t>(rs.storage.data());
    const std::uintptr_t line = run_sums::line_floats * sizeof(float);
    rs.sums = rs.storage.data() + ((line - at % line) % line) / sizeof(float);
    if (rs.done_capacity < rs.slots) {
        rs.done = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(rs.slots));
        rs.done_capacity = rs.slots;
    }
    for (int s = 0; s < rs.slots; ++s) rs.done[static_cast<std::size_t>(s)].store(0, std::memory_order_relaxed);
    rs.joined.store(0, std::memory_order_relaxed);
    rs.joining.store(0, std::memory_order_relaxed);
    rs.met = 0;
    rs.open_run = rs.open_number = -1;
}

// The complete runs waiting in their slots joined to the normal equations
// in their order (detail::join_complete_runs).
void join_runs(run_sums& rs) {
    detail::join_complete_runs(rs.done.get(), rs.slots, rs.joined, rs.joining,
                               [&rs](int s) { add_run_to_normal_equations(rs.sums + static_cast<std::size_t>(s) * rs.size); });
}

// The runs of block b (its points in ascending order), k the first point
// of the pattern after the block.  A run that a block before left open
// and that has no point in this block is complete and joins first (an
// empty block, the end of the pass, closes it too).
void runs_of_block(run_sums& rs, const block_type& b, int k, int np, std::vector<block_run>& runs) {
    runs.clear();
    const int* const point = b.point.data();
    if (rs.open_run >= 0 && (b.count == 0 || (point[0] - 1) / sum_run != rs.open_run)) {
        const auto s = static_cast<std::size_t>(rs.open_number % rs.slots);
        rs.done[s].store(rs.open_number + 1, std::memory_order_release);
        join_runs(rs);
        rs.open_run = rs.open_number = -1;
    }
    int c = 0;
    while (c < b.count) {
        const int run = (point[c] - 1) / sum_run;
        // The end of the run in the block: the first point of a later run.
        const int next_first = (run + 1) * sum_run + 1;
        const int hi = point[b.count - 1] < next_first
                           ? b.count
                           : static_cast<int>(std::lower_bound(point + c, point + b.count, next_first) - point);
        block_run r;
        r.lo = c;
        r.hi = hi;
        r.continued = run == rs.open_run;
        r.number = r.continued ? rs.open_number : rs.met++;
        r.complete = k > std::min((run + 1) * sum_run, np);
        runs.push_back(r);
        c = hi;
    }
    if (!runs.empty() && !runs.back().complete) {
        rs.open_run = (point[runs.back().lo] - 1) / sum_run;
        rs.open_number = runs.back().number;
    } else {
        rs.open_run = rs.open_number = -1;
    }
}

// The runs of a block taken by the calling member as they come, each summed
// into its slot chunk after chunk: rows_of(lo, m) gives the rows of the m
// points of the block from offset lo on (b.result holds their results).
// The runs taken are first .. end - 1 (next counts those taken).
template <class RowsOf>
void sum_runs(const block_type& b, const std::vector<block_run>& runs, std::atomic<int>& next, int first, int end,
              run_sums& rs, int spin, RowsOf&& rows_of) {
    const int ms = qp::maxs;
    for (;;) {
        leave_if_stopped();
        const int r = first + next.fetch_add(1, std::memory_order_relaxed);
        if (r >= end) return;
        const block_run& run = runs[static_cast<std::size_t>(r)];
        // The slot is free when the run that used it before has joined.
        for (int j = rs.joined.load(std::memory_order_acquire); j <= run.number - rs.slots;
             j = rs.joined.load(std::memory_order_acquire))
            wait_while(rs.joined, j, spin);
        leave_if_stopped();
        const auto s = static_cast<std::size_t>(run.number % rs.slots);
        float* const sums = rs.sums + s * rs.size;
        if (!run.continued) std::fill(sums, sums + rs.size, 0.0f);
        for (int lo = run.lo; lo < run.hi; lo += block_work::chunk) {
            const int m = std::min(run.hi - lo, block_work::chunk);
            const float* const rows = rows_of(lo, m);
            add_rows(rows, b.result.data() + static_cast<std::size_t>(lo), m, sums, sums + ms);
        }
        if (run.complete) {
            rs.done[s].store(run.number + 1, std::memory_order_release);
            join_runs(rs);
        }
    }
}

// The runs of block b computed and summed by the calling member, as they
// come: the points of a run chunk after chunk, each chunk's rows added to
// the run's sums in its slot while they are in the cache.
//
// The last runs of a block (its tail, one a member) are shared otherwise:
// taken whole, a run's points would keep one member at work while the
// others have finished (about the time of one run, 0.2 ms of each pass at
// 8 threads).  A member that finds no run before the tail computes the
// rows of the tail's points with the others, chunk by chunk as they come,
// then sums a tail run from those rows once their chunks are done.  A
// point's row and result do not depend on the chunk that computes it, and
// each run adds its points' rows in their order and in the chunks of its
// own points from its first on, as the runs before the tail do: the sums
// are the same.
void block_runs_of(int n, block_type& b, const std::vector<block_run>& runs, bool background,
                   const qm_profil::point_background_type* model, block_work& w,
                   run_sums& rs, int spin) {
    float* const rows = chunk_rows_of(qp::maxs).data();
    sum_runs(b, runs, w.next_run, 0, w.tail_run, rs, spin, [&](int lo, int m) {
        block_chunk(n, b, lo, m, rows, background, model);
        return rows;
    });
    const int count = static_cast<int>(runs.size());
    if (w.tail_run >= count) return;
    const std::size_t stride = static_cast<std::size_t>(qp::maxs);
    std::vector<std::atomic<int>>& flags = *w.tail_flags;
    for (;;) {
        leave_if_stopped();
        const int c = w.next_tail_chunk.fetch_add(1, std::memory_order_relaxed);
        if (c >= w.tail_chunks) break;
        const int lo = w.tail_lo + c * block_work::chunk;
        block_chunk(n, b, lo, std::min(w.tail_hi - lo, block_work::chunk),
                    w.tail_rows + static_cast<std::size_t>(lo - w.tail_lo) * stride, background, model);
        flags[static_cast<std::size_t>(c)].store(1, std::memory_order_release);
        w.tail_done.fetch_add(1, std::memory_order_acq_rel); // (keeps a stop's move: see thread_team::run)
        w.tail_done.notify_all();
    }
    sum_runs(b, runs, w.next_tail_run, w.tail_run, count, rs, spin, [&](int lo, int m) {
        // The chunks of the points lo .. lo + m - 1 done first.  The stop
        // is looked at after the count is read and before waiting on it: a
        // chunk whose member stopped is never done, and a count read after
        // the stop's move changes no more (the members left), so a member
        // that read it would wait for ever; read after the move, the count
        // shows the stop.
        const int c1 = (lo + m - 1 - w.tail_lo) / block_work::chunk;
        for (int c = (lo - w.tail_lo) / block_work::chunk; c <= c1; ++c)
            for (;;) {
                const int seen = w.tail_done.load(std::memory_order_acquire);
                if (flags[static_cast<std::size_t>(c)].load(std::memory_order_acquire) != 0) break;
                leave_if_stopped();
                wait_while(w.tail_done, seen, spin);
            }
        return w.tail_rows + static_cast<std::size_t>(lo - w.tail_lo) * stride;
    });
}

// A block of fewer runs than members (a short pattern): the members first
// compute the rows of every point, chunk by chunk as they come, then sum
// the runs from those rows, so that every member has work however few the
// runs.  A point's row and result do not depend on the chunk that computes
// it, and each run adds its points' rows in their order and in the chunks
// of block_runs_of: the sums are those of block_runs_of.
void block_rows_then_runs(int n, block_type& b, const std::vector<block_run>& runs, bool background,
                         const qm_profil::point_background_type* model,
                          block_work& w, run_sums& rs, int spin, thread_team& team, std::vector<float>& all_rows) {
    const std::size_t stride = static_cast<std::size_t>(qp::maxs);
    const int chunks = (b.count + block_work::chunk - 1) / block_work::chunk;
    for (;;) {
        leave_if_stopped();
        const int c = w.next_chunk.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunks) break;
        const int lo = c * block_work::chunk;
        block_chunk(n, b, lo, std::min(b.count - lo, block_work::chunk),
                    all_rows.data() + static_cast<std::size_t>(lo) * stride, background, model);
    }
    team.wait_all();
    sum_runs(b, runs, w.next_run, 0, static_cast<int>(runs.size()), rs, spin,
             [&](int lo, int) { return all_rows.data() + static_cast<std::size_t>(lo) * stride; });
}

// The reflections that reach a point, from its code: neighbouring points
// mostly share their reflections, so a code is unpacked only when it
// differs from the one before.
struct point_reach {
    explicit point_reach(std::int64_t excluded) : seen(excluded) {}
    void take(std::int64_t code) {
        if (code != seen) {
            qp::unpack_kr(code, first, last);
            seen = code;
        }
    }
    std::int64_t seen;
    int first = 0, last = 0;
};

// The next block of points from point k on: the reflections it reaches
// computed (calc nullptr: only counted, next moving past them), the point
// counters updated as the point loop does; the points with their
// reflection ranges in b.  k moves past the block.
using calcul_ptr = void (*)(int, int, bool&, bool&);

void next_block(int n, int size, int& k, int& next, block_type& b, bool& neg_gauss, bool& neg_lor,
                calcul_ptr calc) {
    const int np = qp::npts(n);
    b.count = 0;
    if (k > np) return;
    if (b.point.size() < static_cast<std::size_t>(size)) {
        b.point.resize(static_cast<std::size_t>(size));
        b.first.resize(static_cast<std::size_t>(size));
        b.last.resize(static_cast<std::size_t>(size));
    }
    int* const point = b.point.data();
    int* const firsts = b.first.data();
    int* const lasts = b.last.data();
    // The codes of the pattern's points, k .. np (both ends checked here),
    // and its counters, each taken once for the whole block and kept in
    // locals (no call in the loop: they stay in registers).
    const int k0 = k;
    const std::int64_t* const codes = &qp::kr(k0, n);
    (void)qp::kr(np, n);
    int o1 = qp::iord1(n), o2 = qp::iord2(n), c_num = qp::num(n), c_num1 = qp::num1(n);
    const bool bref = qp::bref(n);
    const std::int64_t excluded = qp::kr_excluded();
    const int overl = qp::maxoverl;
    point_reach reach_of(excluded);
    int span_lo = 0, span_hi = 0, reach = next - 1;
    int count = 0;
    int kk = k;
    for (; kk <= np && count < size; ++kk) {
        const std::int64_t code = codes[kk - k0];
        if (code == excluded) continue;
        reach_of.take(code);
        const int first = reach_of.first, last = reach_of.last;
        const bool reached = first != 0 && last != 0;
        if (reached) {
            const int lo = span_lo == 0 ? first : std::min(span_lo, first);
            const int hi = std::max(span_hi, last);
            if (count > 0 && hi - lo + 1 > overl) break; // the store holds the block's reflections
            span_lo = lo;
            span_hi = hi;
        }
        o1 = first;
        o2 = last;
        c_num += 1;
        if (reached) {
            c_num1 += 1;
            reach = std::max(reach, last);
        } else if (!bref) {
            continue;
        }
        point[count] = kk;
        firsts[count] = first;
        lasts[count] = last;
        ++count;
    }
    k = kk;
    qp::iord1(n) = o1;
    qp::iord2(n) = o2;
    qp::num(n) = c_num;
    qp::num1(n) = c_num1;
    b.count = count;
    b.written = std::max(b.written, count);
    // The reflections the block reaches first, in their order, as the
    // point loop computes them.
    if (calc != nullptr)
        for (int j = next; j <= reach; ++j) calc(j, n, neg_gauss, neg_lor);
    next = std::max(next, reach + 1);
}

// The points k .. npts of pattern n as one block found by the members of
// the team, when they make one: every member scans a part of the points
// (their counters, the reflections they reach), then, when the reflections
// of all of them fit in the store and their number in a block, writes its
// points at the place the parts before it leave: the block, counters and
// reach that next_block gives for the same points.  False (nothing done)
// when the points make more than one block.
bool whole_block(int n, int size, int& k, int& next, block_type& b, bool& neg_gauss, bool& neg_lor, calcul_ptr calc,
                 thread_team& team) {
    const int np = qp::npts(n);
    const int k0 = k;
    if (k0 > np) return false;
    struct part {
        int lo = 0, hi = 0; // the points lo .. hi - 1
        int count = 0, num = 0, num1 = 0, span_lo = 0, span_hi = 0, reach = 0, o1 = 0, o2 = 0, offset = 0;
        bool any = false; // a point not excluded: o1, o2 are its reflection range
        char pad[64];
    };
    const int members = team.size();
    static std::vector<part> parts;
    parts.assign(static_cast<std::size_t>(members), part{});
    const int total = np - k0 + 1;
    for (int t = 0; t < members; ++t) {
        part& p = parts[static_cast<std::size_t>(t)];
        p.lo = k0 + static_cast<int>(static_cast<long>(total) * t / members);
        p.hi = k0 + static_cast<int>(static_cast<long>(total) * (t + 1) / members);
    }
    if (b.point.size() < static_cast<std::size_t>(size)) {
        b.point.resize(static_cast<std::size_t>(size));
        b.first.resize(static_cast<std::size_t>(size));
        b.last.resize(static_cast<std::size_t>(size));
    }
    const std::int64_t* const codes = &qp::kr(k0, n);
    (void)qp::kr(np, n);
    const bool bref = qp::bref(n);
    const std::int64_t excluded = qp::kr_excluded();
    bool whole = false;
    // The points of a part, with `write` into the block's arrays from its
    // offset on.  The part's counters are kept in locals and stored at its
    // end, and the pattern's values are taken by value: stored through the
    // part at every point (ints, which the compiler must take to alias the
    // capacity unpack_kr reads, and the caller's locals read through the
    // closure), a member's scan of 12,500 points took 140 us against 35 us.
    const int written = b.written;
    auto scan = [codes, k0, excluded, bref, written, &b](part& p, bool write) {
        int* const point = b.point.data() + p.offset;
        int* const firsts = b.first.data() + p.offset;
        int* const lasts = b.last.data() + p.offset;
        point_reach reach_of(excluded);
        int count = 0, span_lo = 0, span_hi = 0, reach = 0, num = 0, num1 = 0, o1 = 0, o2 = 0;
        bool any = false;
        const int lo = p.lo, hi = p.hi;
        for (int kk = lo; kk < hi; ++kk) {
            const std::int64_t code = codes[kk - k0];
            if (code == excluded) continue;
            reach_of.take(code);
            const int first = reach_of.first, last = reach_of.last;
            const bool reached = first != 0 && last != 0;
            if (!write) {
                if (reached) {
                    span_lo = span_lo == 0 ? first : std::min(span_lo, first);
                    span_hi = std::max(span_hi, last);
                    reach = std::max(reach, last);
                    ++num1;
                }
                o1 = first;
                o2 = last;
                any = true;
                ++num;
            }
            if (!reached && !bref) continue;
            // A block mostly holds what it held the cycle before, and the
            // point loop's members have read its lines since: an element that
            // a scan has written is written again only where it changes, as
            // a write of a line that other processors hold must take it from
            // them first (the write pass of a member took 85 us against 48 us
            // a cycle so).  An element never written is written without being
            // read: a page read before its first write is mapped twice, the
            // second time with every processor of the team told to forget the
            // first (the first cycle's scan took 2.2 to 3.2 ms so, against
            // 0.3 ms).
            if (write) {
                if (p.offset + count >= written) {
                    point[count] = kk;
                    firsts[count] = first;
                    lasts[count] = last;
                } else {
                    if (point[count] != kk) point[count] = kk;
                    if (firsts[count] != first) firsts[count] = first;
                    if (lasts[count] != last) lasts[count] = last;
                }
            }
            ++count;
        }
        if (write) return;
        p.count = count;
        p.span_lo = span_lo;
        p.span_hi = span_hi;
        p.reach = reach;
        p.num = num;
        p.num1 = num1;
        p.any = any;
        if (any) {
            p.o1 = o1;
            p.o2 = o2;
        }
    };
    const std::function<void(int, int)> job = [&](int t, int) {
        part& mine = parts[static_cast<std::size_t>(t)];
        scan(mine, false);
        team.wait_all();
        if (t == 0) {
            int count = 0, lo = 0, hi = 0;
            for (part& p : parts) {
                p.offset = count;
                count += p.count;
                if (p.span_lo != 0) lo = lo == 0 ? p.span_lo : std::min(lo, p.span_lo);
                hi = std::max(hi, p.span_hi);
            }
            whole = count <= size && (lo == 0 || hi - lo + 1 <= qp::maxoverl);
        }
        team.wait_all();
        if (whole) scan(mine, true);
    };
    team.run(job);
    if (!whole) return false;
    int count = 0, reach = next - 1;
    for (const part& p : parts) {
        count += p.count;
        qp::num(n) += p.num;
        qp::num1(n) += p.num1;
        if (p.any) {
            qp::iord1(n) = p.o1;
            qp::iord2(n) = p.o2;
        }
        reach = std::max(reach, p.reach);
    }
    b.count = count;
    b.written = std::max(b.written, count);
    k = np + 1;
    if (calc != nullptr)
        for (int j = next; j <= reach; ++j) calc(j, n, neg_gauss, neg_lor);
    next = std::max(next, reach + 1);
    return true;
}

// Whether the members of a team may compute the reflections of pattern n
// at once: constant wavelength, and every contributing phase of a kind
// whose calculation keeps its working state per thread or per reflection
// (the nuclear kernel without atoms of form-factor objects, profile
// matching).
bool reflections_over_members(int n, calcul_ptr calc) {
    if (calc != &calcul) return false;
    int offset = 0;
    for (int iph = 1; iph <= qp::nphase; ++iph) {
        const int natom = qp::natom(iph);
        const int first = offset;
        offset += natom;
        if (qp::jcontr(iph, n) == 0) continue;
        const int kind = qp::jbt(iph);
        if (kind != 0 && kind != 2 && kind != -2 && kind != 3 && kind != -3) return false;
        if (kind == 0)
            for (int i = 1; i <= natom; ++i)
                if (qp::ptr(first + i, 1, n) < 0) return false;
    }
    return true;
}

// The reflections lo..hi of pattern n computed by the members of the team,
// a few at a time as they come.  Each reflection's calculation reads the
// model and writes only its own entries and slot, with the derivative
// vector of the thread that computes it, so its results do not depend on
// the member; its negative-width records are kept and written afterwards,
// and its flags joined, in the reflections' order, as one thread gives them.
void reflections_of_block(int n, int lo, int hi, thread_team& team, bool& neg_gauss, bool& neg_lor) {
    const int count = hi - lo + 1;
    if (count < 4 * team.size()) {
        for (int j = lo; j <= hi; ++j) calcul(j, n, neg_gauss, neg_lor);
        return;
    }
    detail::make_slots(hi); // every slot made before the members read them
    static std::vector<std::vector<detail::width_record>> records;
    static std::vector<std::uint8_t> flags;
    if (records.size() < static_cast<std::size_t>(count)) records.resize(static_cast<std::size_t>(count));
    flags.assign(static_cast<std::size_t>(count), 0);
    const long d_lo = qp::deriv.lbound(), d_hi = qp::deriv.ubound();
    const bool d_made = qp::deriv.allocated();
    std::atomic<int> next{0};
    // Pieces of 4 to 16 reflections: neighbouring reflections computed by
    // different members write the same cache lines of the per-reflection
    // arrays, so that 396 reflections on 8 threads took 0.30 to 0.36 ms in
    // pieces of 4 against 0.27 to 0.30 in pieces of 16 (medians of 25
    // cycles).  The pieces are as many as rounds of one a member make
    // (the fewest rounds with pieces of 16 at most): reflections take
    // nearly the same time each, and 25 pieces of 16 on 8 members left
    // one member 4 of them while the others had 3 (pieces of 13 here).
    const int members = team.size();
    const int rounds = (count + 16 * members - 1) / (16 * members);
    const int piece = std::max(4, (count + members * rounds - 1) / (members * rounds));
    const std::function<void(int, int)> job = [&](int, int) {
        if (d_made && (!qp::deriv.allocated() || qp::deriv.lbound() != d_lo || qp::deriv.ubound() != d_hi))
            qp::deriv.allocate(d_lo, d_hi);
        for (;;) {
            leave_if_stopped();
            const int c0 = next.fetch_add(piece, std::memory_order_relaxed);
            if (c0 >= count) break;
            for (int c = c0; c < std::min(count, c0 + piece); ++c) {
                std::vector<detail::width_record>& mine = records[static_cast<std::size_t>(c)];
                mine.clear();
                detail::width_records = &mine;
                bool g = false, l = false;
                calcul(lo + c, n, g, l);
                flags[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((g ? 1 : 0) | (l ? 2 : 0));
            }
        }
        detail::width_records = nullptr;
    };
    team.run(job);
    for (int c = 0; c < count; ++c) {
        for (const detail::width_record& r : records[static_cast<std::size_t>(c)])
            detail::negative_width_record(r.what, r.position, r.iph, r.fix);
        const std::uint8_t f = flags[static_cast<std::size_t>(c)];
        if ((f & 1) != 0) neg_gauss = true;
        if ((f & 2) != 0) neg_lor = true;
    }
}

void profile_points_blocks(int n, bool& neg_gauss, bool& neg_lor, calcul_ptr calc) {
    const int ms = qp::maxs;
    const bool derivs = refined_job(qp::jobtyp(n)) && ms > 0;
    const int threads = thread_count();
    prepare_threads(n);
    // The slots of every reflection of the pattern, before a block's
    // reflections are computed (by the members or in turn).
    int reflections = 0;
    for (int iph = 1; iph <= qp::nphase; ++iph) reflections += qp::num_refl(iph, n);
    detail::make_slots(reflections);
    const bool background = derivs && qm_profil::refined_background(n);
    // The background model read once for every point of the cycle.
    static qm_profil::point_background_type background_model;
    if (background) qm_profil::prepare_point_background(n, background_model);
    const qm_profil::point_background_type* const model = background ? &background_model : nullptr;
    if (derivs) {
        (void)qp::vx(ms);
        (void)qp::rjac(ms, ms);
    }
    // At most block_points points, and the reflections they reach in the
    // store.  (Few blocks: each is one start and one end of the team.)
    const int size = std::min(std::max(detail::block_points, 1), std::max(qp::npts(n), 64));
    static block_type b;
    b.result.resize(static_cast<std::size_t>(size));
    int next = 1;
    int k = 1;
    thread_team* team = threads > 1 ? team_of(threads) : nullptr;
    const int np = qp::npts(n);
    static run_sums rs;
    static std::vector<block_run> runs;
    if (derivs) start_runs(rs, team != nullptr ? team->size() : 1);
    int count = 0;
    block_work work;
    // One job a block: its points by the members, with their sums when
    // they derive.
    const int spin = team != nullptr ? team->spin() : 0;
    // The rows of a block of fewer runs than members, computed before the
    // runs sum them.
    static std::vector<float> all_rows;
    bool feed_all = false;
    // The rows of the tail of a block's runs, and the flags of its chunks.
    static team_buffer<float> tail_rows("rows of the last runs of a block");
    static std::vector<std::atomic<int>> tail_flags;
    const std::function<void(int, int)> job = [&](int, int members) {
        if (derivs && feed_all) block_rows_then_runs(n, b, runs, background, model, work, rs, spin, *team, all_rows);
        else if (derivs) block_runs_of(n, b, runs, background, model, work, rs, spin);
        else block_points_of(n, b, count, background, work, members, model);
    };
    const bool over_members = team != nullptr && reflections_over_members(n, calc);
    for (;;) {
        const int first_new = next;
        // A large rest of the pattern is scanned by the members (most
        // patterns make one block).
        const calcul_ptr block_calc = over_members ? nullptr : calc;
        if (team == nullptr || np - k + 1 < 64 * team->size() ||
            !whole_block(n, size, k, next, b, neg_gauss, neg_lor, block_calc, *team))
            next_block(n, size, k, next, b, neg_gauss, neg_lor, block_calc);
        if (over_members && next > first_new) reflections_of_block(n, first_new, next - 1, *team, neg_gauss, neg_lor);
        count = b.count;
        if (derivs) runs_of_block(rs, b, k, np, runs);
        if (count == 0) break;
        work.next_chunk.store(0, std::memory_order_relaxed);
        work.next_run.store(0, std::memory_order_relaxed);
        feed_all = derivs && team != nullptr && static_cast<int>(runs.size()) < team->size();
        if (feed_all) {
            const std::size_t need = static_cast<std::size_t>(count) * static_cast<std::size_t>(ms);
            if (all_rows.size() < need) all_rows.resize(need, 0.0f);
        }
        // The tail: the last run of each member, where the block has three
        // runs a member or more.
        work.tail_run = static_cast<int>(runs.size());
        if (derivs && team != nullptr && static_cast<int>(runs.size()) >= 3 * team->size()) {
            work.tail_run -= team->size();
            work.tail_lo = runs[static_cast<std::size_t>(work.tail_run)].lo;
            work.tail_hi = runs.back().hi;
            work.tail_chunks = (work.tail_hi - work.tail_lo + block_work::chunk - 1) / block_work::chunk;
            if (tail_flags.size() < static_cast<std::size_t>(work.tail_chunks))
                tail_flags = std::vector<std::atomic<int>>(static_cast<std::size_t>(work.tail_chunks));
            for (int c = 0; c < work.tail_chunks; ++c) tail_flags[static_cast<std::size_t>(c)].store(0, std::memory_order_relaxed);
            tail_rows.resize(static_cast<std::size_t>(work.tail_hi - work.tail_lo) * static_cast<std::size_t>(ms));
            work.tail_flags = &tail_flags;
            work.tail_rows = tail_rows.data();
            work.next_tail_chunk.store(0, std::memory_order_relaxed);
            work.next_tail_run.store(0, std::memory_order_relaxed);
            work.tail_done.store(0, std::memory_order_relaxed);
        }
        if (team != nullptr) team->run(job, {&rs.joined, &work.tail_done});
        else job(0, 1);
    }
    // Every run of the pass has joined the normal equations: one left out
    // would leave its points out of them without a word.
    if (derivs && rs.joined.load(std::memory_order_acquire) != rs.met)
        qi::stop_cond(" => Internal error: a run of points was left out of the normal equations", 1);
}

// The built routines of an x unit (constant wavelength, time of flight,
// energy): the block loop serves them, with the per-reflection routine of
// the unit; nullptr for any other pair (a test's stand-ins).
calcul_ptr built_routines(const calcul_fn& calc, const summat_fn& sum) {
    using fn = void (*)(int, int, float);
    const calcul_ptr* c = calc.target<calcul_ptr>();
    const fn* s = sum.target<fn>();
    if (c == nullptr || s == nullptr) return nullptr;
    if (*c == &calcul && *s == &summat) return &calcul;
    if (*c == &qm_calc_tof_en::calcul_tof && *s == &qm_calc_tof_en::summat_tof) return &qm_calc_tof_en::calcul_tof;
    if (*c == &qm_calc_tof_en::calcul_en && *s == &qm_calc_tof_en::summat_en) return &qm_calc_tof_en::calcul_en;
    return nullptr;
}

// The point loop of pattern n with the routines of its unit.
void points_of_pattern(int n, const calcul_fn& calc, const summat_fn& sum, bool& neg_gauss, bool& neg_lor) {
    if (const calcul_ptr c = built_routines(calc, sum)) profile_points_blocks(n, neg_gauss, neg_lor, c);
    else profile_points(n, calc, sum, neg_gauss, neg_lor);
}

// The routines of the x unit of pattern n; false for a unit without a profile.
bool unit_routines(int n, calcul_fn& calc, summat_fn& sum) {
    const auto& s = cycle_stages;
    switch (qp::ixunit(n)) {
    case 0:
        calc = stage(s.calcul, "the per-reflection calculation for constant-wavelength data");
        sum = stage(s.summat, "the profile summation for constant-wavelength data");
        return true;
    case 1:
        calc = stage(s.calcul_tof, "the per-reflection calculation for time-of-flight data");
        sum = stage(s.summat_tof, "the profile summation for time-of-flight data");
        return true;
    case 2:
        calc = stage(s.calcul_en, "the per-reflection calculation for energy-dispersive data");
        sum = stage(s.summat_en, "the profile summation for energy-dispersive data");
        return true;
    default: return false;
    }
}

void width_warnings(int n, bool& neg_gauss, bool& neg_lor, bool& any_negative) {
    const char* second = " The program continue ... but check FWHM parameters next run!";
    if (neg_gauss) {
        qi::message_cons(" W A R N I N G: negative GAUSSIAN FWHM somewhere in pattern:", n, 0.0f, 1);
        qi::mess_cons(second);
        neg_gauss = false;
        any_negative = true;
    }
    if (neg_lor) {
        qi::message_cons(" W A R N I N G: negative LORENTZIAN FWHM somewhere in pattern:", n, 0.0f, 1);
        qi::mess_cons(second);
        neg_lor = false;
        any_negative = true;
    }
}

void integrated_data(int maxs) {
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (!active(i)) continue;
        if (qp::icryg == 4) {
            qi::mess_cons(qp::itypdata(1, i) == 2 ? " Simulation of flipping ratios"
                                                  : " Simulation of single crystal intensities");
        } else if (qp::s_format) {
            qi::mess_cons(" Calculation of Integrated intensities/Flipping ratios + Normal Matrix & vector...");
        }
        stage(cycle_stages.calc_integ_intens, "the calculation of integrated intensities")(i, maxs);
    }
}

// The chi-square of the integrated data of pattern i, phase by phase; without
// `report` the reports are not called and every contributing phase counts.
// A phase adds the chi2 its report gave by the weights of the calculation
// (q_i2 holds the next variance factor, which differs from it when Rmuc > 0.9).
float integrated_chi2(int i, int cycle, bool report) {
    float chi = 0.0f;
    if (qi::cry_mphas(i)) {
        if (report) stage(cycle_stages.integ_output, "the report of integrated intensities")(i, 0, 0, cycle);
        return qp::w_pat(i) * qp::chi2(i);
    }
    for (int ph = 1; ph <= qp::nphase; ++ph) {
        if (qp::jcontr(ph, i) == 0) continue;
        if (report) {
            stage(cycle_stages.integ_output, "the report of integrated intensities")(i, ph, 2, cycle);
            if (std::abs(qp::irf(ph, i)) == 4) chi += qp::w_pat(i) * qm_single_xtal::reported_chi2(ph, i);
        } else {
            chi += qp::w_pat(i) * qm_single_xtal::reported_chi2(ph, i);
        }
    }
    return chi;
}

// Whether an active pattern of the run is of integrated intensities.
bool integrated_patterns() {
    for (int i = 1; i <= qp::n_patt; ++i)
        if (active(i) && (qi::cry_pat(i) || qp::icryg != 0)) return true;
    return false;
}

// The global chi-square of the cycle: t_s2 and the returned sum; `report`
// false for the recomputation after convergence.
float global_chi2(int cycle, int code, bool report) {
    qp::t_s2 = 0.0f;
    float chi = 0.0f;
    const int p = qp::n_patt > 0 ? qp::maxs / qp::n_patt : 0;
    auto profile_term = [&](int i) {
        stage(cycle_stages.chisq1, "chi-square and the R-factors of a profile pattern")(i, cycle, code);
        qp::t_s2 += qp::w_pat(i) * qp::es2(i);
        chi += qp::w_pat(i) * qp::es2(i) / static_cast<float>(qp::num1(i) - p);
    };
    if (qp::icryg == 0) {
        for (int i = 1; i <= qp::n_patt; ++i) {
            if (!active(i)) continue;
            if (qi::cry_pat(i)) chi += integrated_chi2(i, cycle, report);
            else profile_term(i);
        }
    } else {
        for (int i = 1; i <= qp::n_patt; ++i)
            if (active(i) && (qi::cry_pat(i) || qp::s_format)) chi += integrated_chi2(i, cycle, true);
    }
    return chi;
}

void full_print(const char* heading, int cycle) {
    if (!ktr::unit_opened(listing) || qp::maxs < 1) return;
    std::string fmt = "(   g10.3,g14.3)";
    const std::string count = ktr::format("(i3)", qp::maxs);
    fmt.replace(1, 3, count);
    ktr::write_line(listing, "");
    ktr::write_fmt(listing, "(a,i5)", heading, cycle);
    ktr::write_line(listing, "");
    std::vector<float> row(static_cast<std::size_t>(qp::maxs));
    for (int i = 1; i <= qp::maxs; ++i) {
        for (int j = 1; j <= qp::maxs; ++j) row[static_cast<std::size_t>(j - 1)] = qp::rjac(i, j);
        ktr::write_fmt(listing, fmt, row, qp::vx(i));
    }
}

void diagonal_print(int cycle) {
    if (!ktr::unit_opened(listing)) return;
    ktr::write_line(listing, "");
    ktr::write_fmt(listing, "(a,i5)", " => Diagonal of LSQ matrix before inversion at cycle:", cycle);
    ktr::write_line(listing, "");
    std::string record;
    for (int i = 1; i <= qp::maxs; ++i) {
        record += ktr::format("(i3,a,g9.2)", i, ":", qp::rjac(i, i));
        if (i % 8 == 0 || i == qp::maxs) {
            ktr::write_line(listing, record);
            record.clear();
        }
    }
}

void close_control_file() {
    if (ktr::unit_opened(control_file)) ktr::close_unit(control_file);
}

// The first parameter whose diagonal element is below 1.0e-30, or 0.
int tiny_diagonal() {
    for (int m = 1; m <= qp::maxs; ++m)
        if (qp::rjac(m, m) < 1.0e-30f) return m;
    return 0;
}

// A refined parameter on which no observation depends: the equations cannot
// be solved, nothing has been refined, and the program ends with a failure
// status (the listing and the summary keep what the run wrote).
[[noreturn]] void singular_parameter(int m) {
    const std::string name = ktr::trim(qp::nampar(m));
    listing_line(ktr::format("(a,i5,a,a)", " ==> Singular matrix!!, problem with parameter no.:", m, " ->", name));
    qi::message_cons(" ==> Singular matrix!!, problem with " + name + " no.:", m, 0.0f, 1);
    close_control_file();
    qi::stop_cond(" Singular Matrix!! ", 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

// The first refined parameter whose normal-matrix row (diagonal and upper
// triangle) or vector element is not finite, or 0.
int non_finite_normal_equations() {
    for (int m = 1; m <= qp::maxs; ++m) {
        if (!std::isfinite(qp::vx(m))) return m;
        for (int l = m; l <= qp::maxs; ++l)
            if (!std::isfinite(qp::rjac(m, l))) return m;
    }
    return 0;
}

// The refined parameter with the largest normalised gradient |vx(m)| /
// sqrt(rjac(m, m)) of a finite set of normal equations: the one that drives
// a misfit too large for single precision; 0 without one.
int largest_gradient() {
    int best = 0;
    double big = -1.0;
    for (int m = 1; m <= qp::maxs; ++m) {
        const double d = qp::rjac(m, m);
        if (!(d > 0.0)) continue;
        const double g = std::fabs(static_cast<double>(qp::vx(m))) / std::sqrt(d);
        if (g > big) {
            big = g;
            best = m;
        }
    }
    return best;
}

// The first refined parameter whose shift or variance is not finite, or 0.
int non_finite_shift() {
    for (int m = 1; m <= qp::maxs; ++m)
        if (!std::isfinite(qp::vx(m)) || !std::isfinite(qp::rjac(m, m))) return m;
    return 0;
}

// A value of the cycle that is not finite (an overflow of the calculated
// profile, a derivative or shift without a value): the refinement diverged.
// It is never taken for convergence (a test on a NaN is false); the run
// ends with the quantity and the parameter named and a failure status.
[[noreturn]] void non_finite_divergence(int cycle, const char* what, int m) {
    const std::string name = m > 0 ? ktr::trim(qp::nampar(m)) : std::string();
    listing_line(ktr::format("(a,i3,a,a)", " ==> DIVERGENCE!!, at cycle no.:", cycle, ": non-finite ", what));
    if (m > 0) {
        listing_line(ktr::format("(a,i5,a,a)", "  -> parameter no.:", m, " ->", name));
        qi::mess_cons(ktr::format("(a,i3,a,a,a,i0,a,a)", "==> DIVERGENCE!!, at cycle no.:", cycle, ": non-finite ", what,
                                  "; parameter no. ", m, " -> ", name));
    } else {
        qi::mess_cons(ktr::format("(a,i3,a,a)", "==> DIVERGENCE!!, at cycle no.:", cycle, ": non-finite ", what));
    }
    listing_line("  -> Please, fix some parameters in order to determine the origin of divergence");
    listing_line("  -> Check wrong box constraints, 0-initial values, starting scale, etc");
    qi::mess_cons("==> Please, fix some parameters in order to determine the origin of divergence");
    close_control_file();
    qi::stop_cond(" Divergence: non-finite value in the refinement cycle", 1);
    std::abort(); // stop_cond with a non-zero flag does not return
}

// The reflections of the phases in pattern n (at most maxreflx).
int reflections_of_pattern(int n) {
    int total = 0;
    for (int ph = 1; ph <= qp::nphase; ++ph) total += qp::num_refl(ph, n);
    return std::min(total, qp::maxreflx);
}

// The run ends without a result: the cause named in the listing and on
// the console, the advice in the listing, the stop with a failure status.
void no_result(const std::string& what, const char* advice, const char* stop) {
    listing_line(what);
    listing_line(std::string("  -> ") + advice);
    qi::mess_cons(what);
    close_control_file();
    qi::stop_cond(stop, 1);
}

// A calculated value that is not finite (an overflow of a correction, as
// the preferred orientation exp(G1 alpha^2) of a huge G1, or of the
// profile) is no result, whether the cycles converged or the run only
// calculates: the run ends naming the reflection or the point, with a
// failure status.  (A reflection that reaches a point of a refinement has
// made the sums non-finite already; the others, and a calculation, are
// seen here.)
void non_finite_results() {
    std::string what;
    for (int n = 1; n <= qp::n_patt && what.empty(); ++n) {
        if (!profile_pattern(n)) continue;
        const int total = reflections_of_pattern(n);
        for (int r = 1; r <= total && what.empty(); ++r) {
            if (std::isfinite(qp::corr(r, n)) && std::isfinite(qp::ff(r, n))) continue;
            const reflections_mod::reflection_code_type c = reflections_mod::decode_irefs(qp::irefs(r, n));
            if (c.phase < 1 || c.phase > qp::nphase || qp::suppress(c.phase)) continue;
            what = ktr::format("(a,3i4,a,i0,a,i0,a,g0.6,a,g0.6,a)", " => The reflection (", c.h, c.k, c.l, ") of phase ",
                               c.phase, " in pattern ", n, " has a calculated intensity that is not finite (F^2 ",
                               qp::ff(r, n), ", correction ", qp::corr(r, n), ")");
        }
        const int np = qp::npts(n);
        if (np < 1 || !what.empty()) continue;
        const std::span<const float> yc = qp::yc.column(n, np);
        const auto bad = std::find_if(yc.begin(), yc.end(), [](float v) { return !std::isfinite(v); });
        if (bad == yc.end()) continue;
        const int i = static_cast<int>(bad - yc.begin()) + 1;
        what = ktr::format("(a,i0,a,i0,a,g0.6,a)", " => The calculated profile of pattern ", n, " at point ", i, " (",
                           qp::txv(i, n), ") is not a finite number");
    }
    if (what.empty()) return;
    no_result(what, "Check the preferred-orientation, shape and correction parameters of the phases",
              " => No finite result: check the preferred-orientation, shape and correction parameters");
}

// A calculated profile that is finite but negative beyond half its highest
// value (a pseudo-Voigt whose Lorentzian fraction is far outside 0..1 gives
// Gaussian parts of huge negative weight) is no pattern of a crystal: not a
// normal end, whatever its chi-square.  (The asymmetry corrections bend a
// peak's low-angle side below zero by a few per cent of the peak at most.)
void negative_results() {
    for (int n = 1; n <= qp::n_patt; ++n) {
        const int np = qp::npts(n);
        if (!profile_pattern(n) || np < 1) continue;
        const std::span<const float> yc = qp::yc.column(n, np);
        const auto [low, high] = std::minmax_element(yc.begin(), yc.end());
        if (!(*low < 0.0f) || !(*low < -0.5f * *high)) continue;
        const int i = static_cast<int>(low - yc.begin()) + 1;
        no_result(ktr::format("(a,i0,a,i0,a,g0.6,a,g0.6,a,g0.6,a)", " => The calculated profile of pattern ", n,
                              " at point ", i, " (", qp::txv(i, n), ") is ", *low,
                              ", negative beyond half its highest value ", *high, ": no pattern of a crystal"),
                  "Check the peak-shape parameters of the phases (Shape1 and the mixing of the pseudo-Voigt)",
                  " => No physical result: the calculated pattern is negative; check the peak-shape parameters");
        return;
    }
}

// A pseudo-Voigt whose Lorentzian fraction eta leaves 0..1 is no peak
// shape: one of its two parts has a negative weight, and far outside the
// calculated pattern goes negative.  The first reflection of each phase in
// pattern n whose fraction is outside at this cycle is named, with the
// Shape1 value and its parameter when it is refined, once a run (warned).
void mixing_range_warnings(int n, int cycle, std::vector<char>& warned) {
    const int total = reflections_of_pattern(n);
    for (int r = 1; r <= total; ++r) {
        const reflections_mod::reflection_code_type c = reflections_mod::decode_irefs(qp::irefs(r, n));
        if (c.phase < 1 || c.phase > qp::nphase || qp::suppress(c.phase)) continue;
        const std::size_t slot = static_cast<std::size_t>((n - 1) * qp::nphase + c.phase - 1);
        if (slot >= warned.size() || warned[slot] != 0) continue;
        const float eta = detail::pseudo_voigt_mixing(n, c.phase, qp::npro(c.phase, n), qp::ixunit(n),
                                                      qp::refs(r, 2, n), qp::refs(r, 1, n));
        if (eta >= 0.0f && eta <= 1.0f) continue;
        warned[slot] = 1;
        const int l = qp::lpar(c.phase, 17, n);
        const std::string parameter =
            l > 0 && l <= qp::maxparam ? " (parameter " + ktr::trim(qp::nampar(l)) + ")" : std::string();
        const std::string what = ktr::format(
            "(a,i0,a,g0.6,a,i0,a,i0,a,3i4,a,g0.6,a,g0.6,3a)", " => W A R N I N G: at cycle ", cycle,
            " the pseudo-Voigt mixing eta = ", eta, " of phase ", c.phase, " in pattern ", n, " (reflection ", c.h, c.k,
            c.l, " at ", qp::refs(r, 2, n), ") is outside 0..1: Shape1 = ", qp::par(c.phase, 17, n), parameter,
            " has left its physical range");
        listing_line(what);
        qi::mess_cons(what);
    }
}

void divergence(int cycle, float chi_first) {
    listing_line(ktr::format("(a,i3)", " ==> Strong DIVERGENCE!!, at cycle no.:", cycle));
    listing_line("  -> Please, fix some parameters in order to determine the origin of divergence");
    listing_line("  -> Check wrong box constraints, 0-initial values, etc");
    listing_line(ktr::format("(a,g14.3)", " => Chi2_Previous: ", chi_first));
    listing_line(ktr::format("(a,g14.3)", " => Chi2__Current: ", qp::t_chi2));
    qi::message_cons("==> Strong DIVERGENCE!!, at cycle no.:", cycle, 0.0f, 1);
    qi::mess_cons("==> Please, fix some parameters in order to determine the origin of divergence");
    qi::mess_cons("==> Check wrong box constraints, 0-initial values, etc");
    qi::stop_cond("Unrecoverable divergence!! ", 0);
    qi::mess_cons("WARNING: Abnormal end, final calculations and writing...");
    close_control_file();
}

void viewer_files() {
    // Without the viewer writer the run goes on: the final calculation names
    // the viewer files as not written.
    if (!cycle_stages.quelmark_studio) return;
    qm_util_out::cycle_viewer_files(cycle_stages.quelmark_studio);
}

void end_block(bool any_negative) {
    if (std::abs(qp::lst2(1)) == 4 && !refined_job(qp::jobtyp(1)) && qp::icryg != 4) {
        for (int k = 1; k <= qp::npts(1); ++k) qp::y(k, 1) = qp::yc(k, 1) + qp::bk(k, 1);
        stage(cycle_stages.plot_patterns, "the on-line plot of the patterns")(1);
    }
    if (any_negative) {
        qi::mess_cons("Negative GAUSSIAN and/or LORENTZIAN FWHM detected ...");
        qi::mess_cons("Check the FWHM in the list of reflections given in the OUT file ...");
        qi::mess_cons("Restart, eventually, with new values of half-width parameters ...");
    }
    qi::mess_cons("Normal end, final calculations and writing...");
}

} // namespace

void calc_patterns_2theta(int n, bool& neg_gauss, bool& neg_lor) {
    points_of_pattern(n, stage(cycle_stages.calcul, "the per-reflection calculation for constant-wavelength data"),
                      stage(cycle_stages.summat, "the profile summation for constant-wavelength data"), neg_gauss,
                      neg_lor);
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
    // refuses even that thread, here.
    r.starter_pid = static_cast<long>(::getpid());
    r.starter_size = threads;
    try {
        r.starter = new std::thread([&r, threads] { r.made_ahead = new_team(threads); });
    } catch (const std::system_error&) {
        r.starter = nullptr;
        (void)team_of(threads);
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
    std::atomic<int> next{0};
    const std::function<void(int, int)> job = [&](int, int) {
        for (;;) {
            leave_if_stopped();
            const int taken = next.fetch_add(piece, std::memory_order_relaxed);
            if (taken >= count) return;
            const int lo = std::max(count - taken - piece, 0), hi = count - taken;
            for (int j = lo; j < hi; ++j) body(j);
        }
    };
    team.run(job);
}

void for_each_index_in_place(int count, const std::function<void(int)>& body, bool interleaved) {
    thread_team* const made = team_for(asked_thread_count(), count);
    if (made == nullptr) {
        for (int j = 0; j < count; ++j) body(j);
        return;
    }
    thread_team& team = *made;
    const std::function<void(int, int)> job = [&](int t, int size) {
        leave_if_stopped();
        if (interleaved) {
            for (int j = t; j < count; j += size) body(j);
            return;
        }
        const long lo = static_cast<long>(count) * t / size, hi = static_cast<long>(count) * (t + 1) / size;
        for (long j = lo; j < hi; ++j) body(static_cast<int>(j));
    };
    team.run(job);
}

void for_each_piece_in_order(int first, int last, int piece, int window, const std::function<void(int, int)>& body,
                             const std::function<void(int, int)>& take) {
    const int count = last - first + 1;
    if (count < 1 || piece < 1 || window < 1) return;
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
    // A piece is done when its flag holds the number of this call (the
    // flags are not cleared between calls).
    static std::unique_ptr<std::atomic<int>[]> done;
    static int capacity = 0, call = 0;
    if (capacity < pieces || call == std::numeric_limits<int>::max()) {
        capacity = std::max(capacity, pieces);
        done = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(capacity));
        for (int c = 0; c < capacity; ++c) done[static_cast<std::size_t>(c)].store(0, std::memory_order_relaxed);
        call = 0;
    }
    const int mark = ++call;
    // The next piece to hand out, and the pieces taken (on lines of their
    // own: the members read `taken`, which the caller writes at every piece).
    struct counters {
        alignas(64) std::atomic<int> next{0};
        alignas(64) std::atomic<int> taken{0};
    } n;
    // The next piece whose body may begin, run by the calling member.  A
    // member waits while the piece's place in the ring is still to be
    // taken (spinning a while, then asleep, as between jobs: a team of more
    // members than processors does not spin); the caller, which is the one
    // that takes, does not wait (it goes back to its own piece).  (No count
    // past the last piece: the caller asks again and again while it waits,
    // and the counter must not wrap.)
    const int spin = team.spin();
    auto run_next = [&](bool caller) {
        int c = n.next.load(std::memory_order_relaxed);
        for (;;) {
            if (c >= pieces) return false;
            if (const int taken = n.taken.load(std::memory_order_acquire); c - window >= taken) {
                if (caller) return false;
                wait_while(n.taken, taken, spin);
                leave_if_stopped();
                c = n.next.load(std::memory_order_relaxed);
                continue;
            }
            if (n.next.compare_exchange_weak(c, c + 1, std::memory_order_relaxed)) break;
        }
        // A stop moves `taken` past every piece: a member that read it so
        // leaves here rather than run a body whose place is still to be taken.
        leave_if_stopped();
        body(lo_of(c), hi_of(c));
        done[static_cast<std::size_t>(c)].store(mark, std::memory_order_release);
        return true;
    };
    const std::function<void(int, int)> job = [&](int t, int) {
        if (t != 0) {
            do leave_if_stopped();
            while (run_next(false));
            return;
        }
        for (int c = 0; c < pieces; ++c) {
            while (done[static_cast<std::size_t>(c)].load(std::memory_order_acquire) != mark) {
                leave_if_stopped();
                if (!run_next(true)) spin_pause();
            }
            take(lo_of(c), hi_of(c));
            n.taken.fetch_add(1, std::memory_order_release); // (keeps a stop's move)
            n.taken.notify_all();
        }
    };
    team.run(job, {&n.taken});
}

void calc_patterns_tof(int n, bool& neg_gauss, bool& neg_lor) {
    points_of_pattern(n, stage(cycle_stages.calcul_tof, "the per-reflection calculation for time-of-flight data"),
                      stage(cycle_stages.summat_tof, "the profile summation for time-of-flight data"), neg_gauss,
                      neg_lor);
}
void calc_patterns_ed(int n, bool& neg_gauss, bool& neg_lor) {
    points_of_pattern(n, stage(cycle_stages.calcul_en, "the per-reflection calculation for energy-dispersive data"),
                      stage(cycle_stages.summat_en, "the profile summation for energy-dispersive data"), neg_gauss,
                      neg_lor);
}

void iterate(int& stop_flag, int maxs_store) {
    const int nstore = std::max({maxs_store, qp::maxs, 1});
    ktr::array1<float> previous("previous shifts", 1, nstore, 0.0f);
    const std::string text = "Control file *.pcr: " + ktr::trim(qi::filenam);
    std::vector<std::string> texto(static_cast<std::size_t>(std::max(qp::n_patt, 0)) + 1);
    for (int i = 1; i <= qp::n_patt; ++i) {
        if (!active(i)) continue;
        const int nb = qp::nbckgd(i);
        qp::bref(i) = nb == 0 || (qp::isbac(i) == -1 && (nb == 1 || nb == 3 || nb == 4 || nb == 5)) ||
                      static_cast<bool>(qp::brefint(i));
        qp::brea(i) = nb == 1 && qp::isbac(i) == 1;
        texto[static_cast<std::size_t>(i)] =
            ktr::format("(a,i3,a)", "Pattern: ", i, "  ") + ktr::trim(qi::filedat(i));
    }
    float chi_previous = 1.0e38f;
    float chi_first = 1.0e38f;
    int code = 0;
    bool any_negative = false;
    const int cycles = qp::mcycle;
    std::vector<char> mixing_warned(static_cast<std::size_t>(std::max(qp::n_patt, 0) * std::max(qp::nphase, 0)), 0);

    for (int c = 1; c <= cycles; ++c) {
        qp::ifirst.fill(0);
        qm_superspacegroups::reset_superspace_tables();
        qp::icycle_c = c;
        qi::mess_cons("");
        qi::message_cons(" ===================>>> CYCLE:", c, 0.0f, 1);
        qi::mess_cons("");
        qi::mess_cons(text);
        for (int i = 1; i <= qp::n_patt; ++i)
            if (active(i)) qi::mess_cons(texto[static_cast<std::size_t>(i)]);
        if (qp::maxs > 0) {
            for (int k = 1; k <= qp::maxs; ++k) qp::vx(k) = 0.0f;
            for (int l = 1; l <= qp::maxs; ++l)
                for (int k = 1; k <= qp::maxs; ++k) qp::rjac(k, l) = 0.0f;
        }
        if (qp::icryg == 0) {
            for (int i = 1; i <= qp::n_patt; ++i)
                if (profile_pattern(i) && (c == 1 || qp::iasg == 1)) assignk(i, qp::npts(i));
            for (int i = 1; i <= qp::n_patt; ++i) {
                if (!profile_pattern(i)) continue;
                qp::num(i) = 0;
                qp::num1(i) = 0;
                if (qp::bref(i)) qm_profil::background_pattern(i);
            }
            qi::mess_cons("Calculation of Yi for all points + Normal Matrix & Vector...");
            for (int i = 1; i <= qp::n_patt; ++i) {
                if (!profile_pattern(i)) continue;
                qi::message_cons(" Calculation for pattern:", i, 0.0f, 1);
                bool neg_gauss = false, neg_lor = false;
                calcul_fn calc;
                summat_fn sum;
                if (unit_routines(i, calc, sum)) points_of_pattern(i, calc, sum, neg_gauss, neg_lor);
                width_warnings(i, neg_gauss, neg_lor, any_negative);
                mixing_range_warnings(i, c, mixing_warned);
            }
        }
        if (qp::icry != 0) integrated_data(qp::maxs);
        if (!refined_job(qp::jobtyp(1))) break; // a calculation: one pass
        if (qp::maxs > 0) qi::mess_cons(" Solving L.S. equations...");

        float chi = global_chi2(c, code, true);
        qp::t_chi2 = chi;
        // A sum of squares beyond single precision (or undefined) is a
        // divergence; the chi-square of a pattern without degrees of
        // freedom is not finite either, but the values are: it only may not
        // count as convergence (below).
        // The agreement of integrated intensities without a value (a NaN
        // chi-square: a calculated or observed value that is no number)
        // diverged as well; an infinite chi-square of no degrees of freedom
        // only may not count as convergence.
        if (std::isnan(chi) && integrated_patterns()) {
            const int m = non_finite_normal_equations();
            non_finite_divergence(c, "agreement factor of the integrated intensities",
                                  m != 0 ? m : largest_gradient());
        }
        if (!std::isfinite(qp::t_s2)) {
            const int m = non_finite_normal_equations();
            non_finite_divergence(c, m != 0 ? "derivative or residual" : "sum of squared residuals",
                                  m != 0 ? m : largest_gradient());
        }
        if (c == 1) {
            if (qp::t_chi2_ini < 1.0e-4f) qp::t_chi2_ini = qp::t_chi2;
            chi_first = qp::t_chi2;
        } else if (qp::t_chi2 > 5000.0f * chi_first) {
            divergence(c, chi_first);
            stop_flag = 1;
            return;
        }
        if (qp::slcons) stage(cycle_stages.slack, "the soft distance and angle restraints")(chi);
        if (qp::mat == 3) full_print(" => LSQ matrix and vector before applying restraints and inversion at cycle:", c);
        if (qp::nlinc > 0) stage(cycle_stages.l_restrain, "the linear restraints")(chi);
        if (qp::mat == 2) diagonal_print(c);
        if (qp::mat == 3) full_print(" => LSQ matrix and vector before inversion at cycle:", c);
        chi = qp::t_chi2; // the restraints read the chi-square as a factor; it stays that of the cycle

        if (qp::maxs > 0) {
            for (int m = 1; m <= qp::maxs; ++m)
                for (int l = m + 1; l <= qp::maxs; ++l) qp::rjac(l, m) = qp::rjac(m, l);
            if (const int m = non_finite_normal_equations(); m != 0)
                non_finite_divergence(c, "derivative or residual", m);
            if (const int m = tiny_diagonal(); m != 0) singular_parameter(m);
            dp_inv(qp::rjac, qp::vx, qp::maxs, qp::cond);
            if (const int m = non_finite_shift(); m != 0) non_finite_divergence(c, "shift", m);
            const float scale = std::max(1.0f, chi);
            for (int l = 1; l <= qp::maxs; ++l)
                for (int k = 1; k <= qp::maxs; ++k) qp::rjac(k, l) *= scale;
            damp_shifts(qp::vx, previous, qp::maxs, c == 1);
        }

        qi::message_cons(" Writing results for cycle", c, 0.0f, 1);
        const auto& results = stage(cycle_stages.output_cycles, "the cycle results (shifts applied and the cycle report)");
        results(c, code);
        if (qp::lst2(1) == 5) viewer_files();
        if (std::abs(qp::lst2(1)) == 4) stage(cycle_stages.plot_patterns, "the on-line plot of the patterns")(qp::icycle_c);

        bool converged = false;
        if (qp::irit != 0) {
            if (qp::idum == 2) {
                if (chi_previous - chi > 0.0f) {
                    chi_previous = chi;
                } else {
                    qi::message_cons(" STOP at cycle", c, 0.0f, 1);
                    qi::mess_cons(" because of divergence");
                    qi::stop_cond(" STOP because of divergence", 1);
                }
            }
            const shift_ratio_type big = largest_shift_ratio(qp::vx, qp::rjac, qp::maxs, qp::eps);
            if (!(std::fabs(big.ratio) <= 1.0f)) {
                qi::mess_cons(" Conv. not yet reached -> [Max] Shift(" + ktr::trim(qp::nampar(big.parameter)) +
                              ")/(eps*Sigma)=" + ktr::format("(f8.2)", big.ratio) + " abs> 1");
            } else {
                converged = true;
            }
        } else if (!std::isfinite(chi) || !(std::fabs(chi_previous - chi) <= 0.001f)) {
            chi_previous = chi; // a chi-square without a value never converges
        } else {
            converged = true;
        }
        if (converged) {
            code = converged_code;
            for (int k = 1; k <= qp::maxs; ++k) qp::vx(k) = 0.0f;
            qp::icycle_c = qp::mcycle;
            if (qp::icryg == 0) qp::t_chi2 = global_chi2(c, code, false);
            results(c, code);
            break;
        }
    }
    non_finite_results();
    negative_results();
    end_block(any_negative);
}

} // namespace qm_iterate_calc_cw
