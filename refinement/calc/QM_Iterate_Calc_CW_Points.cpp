// qm_iterate_calc_cw: the point loop of a pattern, in blocks of points over the thread team (see QM_Iterate_Calc_CW.h).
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
#include <string>
#include <string_view>
#include <vector>


#include "calc/QM_Iterate_Calc_CW_Internal.h"
#include "calc/QM_Calc_TOF_En.h"
#include "calc/QM_Profil.h"
#include "calc/QM_Profil_Background.h"
#include "model/QM_Prfx.h"
#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "io/QM_InOut_Session.h"
#include "reflections/QM_Reflections.h"

namespace qm_iterate_calc_cw {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
using namespace internal;

namespace {

using detail::listing_line;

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

} // namespace

// Makes every array the threads read (a first access makes the storage of
// an array declared with its bounds) and the quadrature tables of the
// axial-divergence shape when a phase of pattern n has that shape, before
// any thread starts.
void internal::prepare_threads(int n) {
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

namespace {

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
// last (on a team, from the end of its first stretch of points in a block:
// sum_runs sums that stretch in the member's own buffer, then copies it),
// across the end of a block when a block ends inside it, and join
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
// one thread): slots for twice the members (one for one thread), at most
// 16M floats over all
// (and each member's own buffer of a run, own_run_sums, of at most
// own_sums_most floats).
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

// The sums of one run on the calling thread (at least `size` floats), for
// runs of at most own_sums_most floats (256 KB: 360 parameters): beyond,
// a run is summed in its slot, as one thread sums its runs (one slot, its
// own lines), so that the runs' memory is not doubled where it is large.
constexpr std::size_t own_sums_most = std::size_t{1} << 16;
std::vector<float>& own_run_sums(std::size_t size) {
    thread_local std::vector<float> sums;
    if (sums.size() < size) sums.resize(size, 0.0f);
    return sums;
}

// The runs of a block taken by the calling member as they come, each summed
// chunk after chunk (in the member's own buffer or in its slot, below):
// rows_of(lo, m) gives the rows of the m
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
        float* const slot = rs.sums + s * rs.size;
        // A new run is summed in the member's own buffer and copied to its
        // slot once: the slot's lines were last written by another member
        // (the run before in the slot) and read by the join, and summed in
        // place every first touch of a line waited for it to come from
        // that member's cache.  A run that a block before left open goes
        // on in its slot; so do the runs of one thread (one slot) and runs
        // larger than own_sums_most.
        const bool own = !run.continued && rs.slots > 1 && rs.size <= own_sums_most;
        float* const sums = own ? own_run_sums(rs.size).data() : slot;
        if (!run.continued) std::fill(sums, sums + rs.size, 0.0f);
        for (int lo = run.lo; lo < run.hi; lo += block_work::chunk) {
            const int m = std::min(run.hi - lo, block_work::chunk);
            const float* const rows = rows_of(lo, m);
            add_rows(rows, b.result.data() + static_cast<std::size_t>(lo), m, sums, sums + ms);
        }
        if (own) std::copy(sums, sums + rs.size, slot);
        if (run.complete) {
            rs.done[s].store(run.number + 1, std::memory_order_release);
            join_runs(rs);
        }
    }
}

// The runs of block b computed and summed by the calling member, as they
// come: the points of a run chunk after chunk, each chunk's rows added to
// the run's sums while they are in the cache.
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

// A Pearson VII whose exponent m is below 0.6 stops the run, with the line
// of the listing that gives m, where the points of the pattern first take
// such a reflection: at the first point of the block, in the points'
// order, whose reflection range and window hold one, the first of its
// reflections in the list's order (as one thread, point after point, met
// it: a broad peak of a later reflection reaches lower points than the
// reflections listed before it).  The reflections are looked at here, on
// the caller, before the members sum the points: met by a member, the
// stop named the m of whichever reflection a member came to first (0.58
// on one thread, 0.53 on seven for one control file), and the listing
// changed with the number of threads.  Only a reflection whose m is below
// 0.6 has its window's points looked at.
void stop_at_unacceptable_pearson(int n, const block_type& b) {
    int lo = 0, hi = 0;
    for (int c = 0; c < b.count; ++c) {
        const int f = b.first[static_cast<std::size_t>(c)], l = b.last[static_cast<std::size_t>(c)];
        if (f == 0 || l < f) continue;
        lo = lo == 0 ? f : std::min(lo, f);
        hi = std::max(hi, l);
    }
    const int* const point = b.point.data();
    int first_point = b.count, met = 0; // the first point that takes one, and its reflection
    for (int ir = lo; ir >= 1 && ir <= hi; ++ir) {
        const detail::reflection_terms& rt = detail::terms[static_cast<std::size_t>(detail::slot_of(ir))];
        if (rt.npr != 6 || rt.unit == 1 || !rt.active || rt.eta1 >= 0.6f) continue;
        // (the points of its window whose reflection range holds it, as the
        // summation takes them; one of a later reflection only before the
        // point found)
        for (int c = static_cast<int>(std::lower_bound(point, point + b.count, rt.k_lo) - point);
             c < first_point && point[c] <= rt.k_hi; ++c) {
            const std::size_t e = static_cast<std::size_t>(c);
            if (b.first[e] != 0 && b.first[e] <= ir && ir <= b.last[e]) {
                first_point = c;
                met = ir;
            }
        }
    }
    if (met == 0) return;
    const detail::reflection_terms& rt = detail::terms[static_cast<std::size_t>(detail::slot_of(met))];
    prfx::iph = rt.iph;
    qp::etm1(rt.iph, n) = rt.eta1;
    qm_profil::prsvii(n); // (writes the line and stops)
}

void profile_points_blocks(int n, bool& neg_gauss, bool& neg_lor, calcul_ptr calc) {
    const int ms = qp::maxs;
    const bool derivs = refined_job(qp::jobtyp(n)) && ms > 0;
    const int threads = thread_count();
    // From inside a job of the team, only from the caller's part of it, whose
    // thread holds the run's per-thread arrays (a member's thread does not,
    // and the loop's work storage is one for the process).
    if (job_team != nullptr && !job_team->called_here())
        qi::stop_cond(" => Internal error: the point loop was called from a member of the thread team", 1);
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
    // One thread where the call comes from inside a job of the team: its
    // members are busy with that job.
    thread_team* team = threads > 1 && job_team == nullptr ? team_of(threads) : nullptr;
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
    bool pearson = false; // a phase of the pattern with the Pearson VII shape
    for (int iph = 1; iph <= qp::nphase; ++iph) pearson = pearson || (qp::jcontr(iph, n) != 0 && qp::npro(iph, n) == 6);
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
        if (pearson) stop_at_unacceptable_pearson(n, b);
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

} // namespace

// The point loop of pattern n with the routines of its unit.
void internal::points_of_pattern(int n, const calcul_fn& calc, const summat_fn& sum, bool& neg_gauss, bool& neg_lor) {
    if (const calcul_ptr c = built_routines(calc, sum)) profile_points_blocks(n, neg_gauss, neg_lor, c);
    else profile_points(n, calc, sum, neg_gauss, neg_lor);
}

// The routines of the x unit of pattern n; false for a unit without a profile.
bool internal::unit_routines(int n, calcul_fn& calc, summat_fn& sum) {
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

void internal::width_warnings(int n, bool& neg_gauss, bool& neg_lor, bool& any_negative) {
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


void calc_patterns_2theta(int n, bool& neg_gauss, bool& neg_lor) {
    points_of_pattern(n, stage(cycle_stages.calcul, "the per-reflection calculation for constant-wavelength data"),
                      stage(cycle_stages.summat, "the profile summation for constant-wavelength data"), neg_gauss,
                      neg_lor);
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

} // namespace qm_iterate_calc_cw
