// quelmark_params: editing the patterns and phases of the global data model.
//
// The registry below names every member of quelmark_params and
// quelmark_inout with a pattern, phase or atom index, with the dimension of
// each index.  An edit of a count n (patterns or phases) works in two steps:
//  1. every run-time array whose extent follows the count is built anew at
//     the new extent, its slices already in their new places; a failure
//     discards what was built and leaves the model as it was;
//  2. the slices of every other member are moved in place (a copy writes
//     slot n + 1 from the source slot; a deletion moves the later slots
//     down by one), and the new arrays take the place of the old ones.
// Step 2 asks for no memory, so an edit is done whole or not at all.
#include "io/QM_Globals_Edit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "text_records/KRSL_Text_Records.h"

namespace quelmark_params {

namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;

namespace {

// ---- the shape of an array along one dimension --------------------------------------

template <class A>
struct array_traits;
template <template <class> class K, class T>
struct array_traits<K<T>> {
    using element = T;
    static constexpr int rank = std::is_same_v<K<T>, array1<T>>   ? 1
                                : std::is_same_v<K<T>, array2<T>> ? 2
                                : std::is_same_v<K<T>, array3<T>> ? 3
                                                                  : 4;
};

template <class A>
long lower(const A& a, int d) {
    if constexpr (array_traits<A>::rank == 1) return a.lbound();
    else return a.lbound(d);
}
template <class A>
long upper(const A& a, int d) {
    if constexpr (array_traits<A>::rank == 1) return a.ubound();
    else return a.ubound(d);
}
template <class A>
long extent(const A& a, int d) {
    return std::max(0L, upper(a, d) - lower(a, d) + 1);
}

// The elements of dimension d of an array stored first index fastest: the
// `inner` elements of one index value lie together, `n` index values, and
// `outer` such runs one behind the other.
struct slicing {
    long lo = 1, n = 0, inner = 1, outer = 1;
};
template <class A>
slicing slicing_of(const A& a, int d) {
    slicing s;
    s.lo = lower(a, d);
    s.n = extent(a, d);
    for (int k = 1; k < d; ++k) s.inner *= extent(a, k);
    for (int k = d + 1; k <= array_traits<A>::rank; ++k) s.outer *= extent(a, k);
    return s;
}

// An array of the bounds of a, but for n index values in dimension d.
template <class A>
A resized_like(const A& a, int d, long n) {
    long lo[4] = {1, 1, 1, 1}, hi[4] = {0, 0, 0, 0};
    for (int k = 1; k <= array_traits<A>::rank; ++k) {
        lo[k - 1] = lower(a, k);
        hi[k - 1] = upper(a, k);
    }
    hi[d - 1] = lo[d - 1] + n - 1;
    if constexpr (array_traits<A>::rank == 1) return A(a.name(), lo[0], hi[0]);
    else if constexpr (array_traits<A>::rank == 2) return A(a.name(), lo[0], hi[0], lo[1], hi[1]);
    else if constexpr (array_traits<A>::rank == 3) return A(a.name(), lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
    else return A(a.name(), lo[0], hi[0], lo[1], hi[1], lo[2], hi[2], lo[3], hi[3]);
}

template <class A>
std::int64_t bytes_held(const A& a) {
    using T = typename array_traits<A>::element;
    return a.allocated() ? static_cast<std::int64_t>(a.size()) * static_cast<std::int64_t>(sizeof(T)) : 0;
}

// ---- the operations on one member -------------------------------------------------------

// Each operation on one member reaches it through G(), which gives the
// member itself (or, for a member each thread holds, the calling thread's).
//
// The index values src .. src + count - 1 of dimension d move onto
// dst .. dst + count - 1, every other index whole; each source slice is read
// before it is overwritten (overlapping ranges are walked away from the
// target).  An array without storage, or whose elements are still all the
// start value, is left as it is: every slice of it is equal.
// The work of each operation is done once for each array type (the
// [[gnu::noinline]] functions on A below), and the function of each member
// only passes its member on: instantiating the whole work for each of the
// several hundred members made this file take minutes to compile.
template <class A>
[[gnu::noinline]] void move_slices_of(A& a, int d, long src, long count, long dst) {
    if (count <= 0 || src == dst || !a.allocated() || !a.elements_made()) return;
    const slicing s = slicing_of(a, d);
    const long from = src - s.lo, to = dst - s.lo;
    if (from < 0 || from + count > s.n) ktr::array_bound_violation(a.name(), d, from < 0 ? src : src + count - 1, s.lo, s.lo + s.n - 1);
    if (to < 0 || to + count > s.n) ktr::array_bound_violation(a.name(), d, to < 0 ? dst : dst + count - 1, s.lo, s.lo + s.n - 1);
    auto* p = a.data();
    for (long o = 0; o < s.outer; ++o) {
        auto* run = p + o * s.n * s.inner;
        auto one = [&](long k) { std::copy_n(run + (from + k) * s.inner, s.inner, run + (to + k) * s.inner); };
        if (to < from)
            for (long k = 0; k < count; ++k) one(k);
        else
            for (long k = count - 1; k >= 0; --k) one(k);
    }
}
template <auto G>
void move_slices(int d, long src, long count, long dst) { move_slices_of(G(), d, src, count, dst); }

// The array built at its new extent, waiting to take the place of G().
template <auto G>
struct staged {
    static inline std::remove_cvref_t<decltype(G())> next{};
    static inline bool pending = false;
};

// Builds G() anew with n index values in dimension d: new index value j
// (0-based) holds the old index value from[j], or start values where
// from[j] < 0.  False when the memory cannot be had (nothing changes).
template <class A>
[[gnu::noinline]] bool stage_of(const A& a, A& next, bool& pending, int d, long n, const std::vector<long>& from) {
    using T = typename array_traits<A>::element;
    pending = false;
    if (!a.allocated()) return true;
    const slicing s = slicing_of(a, d);
    const std::int64_t count = static_cast<std::int64_t>(s.inner) * n * s.outer;
    if (count > max_edit_bytes / static_cast<std::int64_t>(sizeof(T))) return false;
    try {
        next = resized_like(a, d, n);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    if (a.elements_made()) {
        const auto* p = a.data();
        auto* q = next.data();
        for (long o = 0; o < s.outer; ++o)
            for (long j = 0; j < n; ++j) {
                const long k = from[static_cast<std::size_t>(j)];
                if (k >= 0 && k < s.n)
                    std::copy_n(p + (o * s.n + k) * s.inner, s.inner, q + (o * n + j) * s.inner);
            }
    }
    pending = true;
    return true;
}
template <auto G>
bool stage(int d, long n, const std::vector<long>& from) {
    return stage_of(G(), staged<G>::next, staged<G>::pending, d, n, from);
}

template <class A>
[[gnu::noinline]] void commit_of(A& a, A& next, bool& pending, bool counted_in_memo) {
    if (!pending) return;
    if (counted_in_memo) memo += bytes_held(next) - bytes_held(a);
    a = std::move(next);
    next = A();
    pending = false;
}
template <auto G>
void commit(bool counted_in_memo) { commit_of(G(), staged<G>::next, staged<G>::pending, counted_in_memo); }

template <class A>
[[gnu::noinline]] void discard_of(A& next, bool& pending) {
    next = A();
    pending = false;
}
template <auto G>
void discard() { discard_of(staged<G>::next, staged<G>::pending); }

template <auto G>
bool allocated_of() { return G().allocated(); }
template <class A>
[[gnu::noinline]] long extent_in(const A& a, int d) {
    return d >= 1 && d <= array_traits<A>::rank ? extent(a, d) : 0;
}
template <auto G>
long extent_of(int d) { return extent_in(G(), d); }
template <class A>
[[gnu::noinline]] std::span<const unsigned char> bytes_in(const A& a) {
    using T = typename array_traits<A>::element;
    if constexpr (std::is_trivially_copyable_v<T>) {
        if (!a.allocated()) return {};
        const T* p = a.data();
        return {reinterpret_cast<const unsigned char*>(p), static_cast<std::size_t>(a.size()) * sizeof(T)};
    } else {
        return {};
    }
}
template <auto G>
std::span<const unsigned char> bytes_of() { return bytes_in(G()); }

// The new extent of a re-sized index: n_new and n_old are the counts after
// and before the edit, cur the present extent.
using extent_rule = long (*)(long n_new, long n_old, long cur);
long follows(long n_new, long, long) { return n_new; }
// var keeps at least two pattern columns, as the allocation table gives it.
long at_least_two(long n_new, long, long) { return std::max(n_new, 2L); }
// y keeps its second column where it had one more than the patterns (the
// simulated-annealing shape), and follows the patterns otherwise.
long y_rule(long n_new, long n_old, long cur) { return cur > n_old ? std::max(n_new, 2L) : n_new; }
// A reader-sized extent that equals the count follows it; a larger one
// (room the reader kept) or a smaller one (a table of fewer slots, read for
// other data) is kept.
long reader_rule(long n_new, long n_old, long cur) { return cur == n_old ? n_new : cur; }

struct entry {
    edited_member info;
    extent_rule pattern_rule; // null where the pattern extent is fixed
    extent_rule phase_rule;   // null where the phase extent is fixed
    void (*move)(int d, long src, long count, long dst);
    bool (*stage)(int d, long n, const std::vector<long>& from);
    void (*commit)(bool counted_in_memo);
    void (*discard)();
    bool in_memo; // its bytes are counted in memo
};

template <auto G>
entry make_entry(const char* module, int pd, int hd, int ad, edit_sizing sizing, extent_rule pr, extent_rule hr,
                 bool in_memo = false) {
    using T = typename array_traits<std::remove_cvref_t<decltype(G())>>::element;
    return {{G().name(), module, array_traits<std::remove_cvref_t<decltype(G())>>::rank, pd, hd, ad, sizing, std::is_trivially_copyable_v<T>, allocated_of<G>, extent_of<G>,
             bytes_of<G>},
            pr, hr, move_slices<G>, stage<G>, commit<G>, discard<G>, in_memo};
}

constexpr const char* params = "quelmark_params";
constexpr const char* inout = "quelmark_inout";

template <auto& A>
auto& member() { return A; }

// A member of declared extents (the fixed maxima).
template <auto& A>
entry fixed_row(int pd, int hd, int ad) {
    return make_entry<member<A>>(params, pd, hd, ad, edit_sizing::fixed, nullptr, nullptr);
}
template <auto& A>
entry fixed_inout(int pd, int hd, int ad) {
    return make_entry<member<A>>(inout, pd, hd, ad, edit_sizing::fixed, nullptr, nullptr);
}
// The same for a member that each thread holds (the profile terms a pass
// sets per point): G gives the calling thread's, the one an edit works on.
template <auto G>
entry fixed_thread_row(int pd, int hd, int ad) {
    return make_entry<G>(params, pd, hd, ad, edit_sizing::fixed, nullptr, nullptr);
}
array2<float>& thread_tf1() { return tf1; }
array2<float>& thread_tf2() { return tf2; }
array2<float>& thread_tf4() { return tf4; }
array2<float>& thread_tf6() { return tf6; }
array2<float>& thread_tf8() { return tf8; }
array2<float>& thread_tf9() { return tf9; }
array2<float>& thread_cc4() { return cc4; }
array2<float>& thread_etm1() { return etm1; }
array2<float>& thread_etm2() { return etm2; }
// A row of the allocation table with n_patt pattern columns.
template <auto& A>
entry counted_row(int pd, extent_rule rule = follows) {
    return make_entry<member<A>>(params, pd, 0, 0, edit_sizing::counted, rule, nullptr, true);
}
// A reader-sized member; in_memo where its reader counts it in memo.
template <auto& A>
entry reader_row(int pd, int hd, bool in_memo = false) {
    return make_entry<member<A>>(params, pd, hd, 0, edit_sizing::reader, pd ? reader_rule : nullptr,
                                 hd ? reader_rule : nullptr, in_memo);
}

namespace qio = quelmark_inout;

const std::vector<entry>& registry() {
    static const std::vector<entry> rows = {
    // QM_Globals_Atoms.h
    fixed_row<xl>(0, 0, 1),
    fixed_row<a>(0, 0, 1),
    fixed_row<lp>(0, 0, 1),
    fixed_row<atext>(0, 0, 1),
    fixed_row<ntyp>(0, 0, 1),
    fixed_row<atm_info>(0, 0, 1),
    fixed_row<n_t>(0, 0, 1),
    fixed_row<imagr>(0, 0, 1),
    fixed_row<ikv>(0, 0, 1),
    fixed_row<isap>(0, 0, 2),
    fixed_row<ptr>(3, 0, 1),
    fixed_row<sp_pointers>(0, 0, 1),
    fixed_row<multipl>(0, 0, 1),
    fixed_row<covr>(0, 0, 1),
    fixed_row<nk>(0, 0, 1),
    fixed_row<p_mode>(0, 2, 1),
    // QM_Globals_Patterns.h
    fixed_row<affpat>(1, 0, 0),
    fixed_row<w_pat>(1, 0, 0),
    fixed_row<jobtyp>(1, 0, 0),
    fixed_row<ixunit>(1, 0, 0),
    fixed_row<instr>(1, 0, 0),
    fixed_row<nprof>(1, 0, 0),
    fixed_row<ityfunc>(1, 0, 0),
    fixed_row<nbckgd>(1, 0, 0),
    fixed_row<isbac>(1, 0, 0),
    fixed_row<nexcrg>(1, 0, 0),
    fixed_row<nscat>(1, 0, 0),
    fixed_row<nori>(1, 0, 0),
    fixed_row<iwgt>(1, 0, 0),
    fixed_row<ilor>(1, 0, 0),
    fixed_row<icorr>(1, 0, 0),
    fixed_row<ireso>(1, 0, 0),
    fixed_row<istep>(1, 0, 0),
    fixed_row<iconstep>(1, 0, 0),
    fixed_row<iabscor>(1, 0, 0),
    fixed_row<iglmore>(1, 0, 0),
    fixed_row<anm>(1, 0, 0),
    fixed_row<iuvw>(1, 0, 0),
    fixed_row<calc_mode>(1, 0, 0),
    fixed_row<disp_ds>(1, 0, 0),
    fixed_row<single_wave>(1, 0, 0),
    fixed_row<multi_phase>(1, 0, 0),
    fixed_row<brea>(1, 0, 0),
    fixed_row<bref>(1, 0, 0),
    fixed_row<brefint>(1, 0, 0),
    fixed_row<nbk_pr>(1, 0, 0),
    fixed_row<npoint_h>(1, 0, 0),
    fixed_row<npcorr>(1, 0, 0),
    fixed_row<itycorr>(1, 0, 0),
    fixed_row<numor>(1, 0, 0),
    fixed_row<tsamp>(1, 0, 0),
    fixed_row<cnorm>(1, 0, 0),
    fixed_row<npts>(1, 0, 0),
    fixed_row<yo_max>(1, 0, 0),
    fixed_row<win_cyc>(1, 0, 0),
    fixed_row<iot>(1, 0, 0),
    fixed_row<ipl>(1, 0, 0),
    fixed_row<ipc>(1, 0, 0),
    fixed_row<lst1>(1, 0, 0),
    fixed_row<lst2>(1, 0, 0),
    fixed_row<lst3>(1, 0, 0),
    fixed_row<jlkh>(1, 0, 0),
    fixed_row<jfou>(1, 0, 0),
    fixed_row<pl_prf>(1, 0, 0),
    fixed_row<ianaly>(1, 0, 0),
    fixed_row<nsave>(1, 0, 0),
    fixed_row<lamda>(2, 0, 0),
    fixed_row<ratio>(2, 0, 0),
    fixed_row<thmin>(1, 0, 0),
    fixed_row<step>(1, 0, 0),
    fixed_row<thmax>(1, 0, 0),
    fixed_row<t1_lim>(1, 0, 0),
    fixed_row<t2_lim>(1, 0, 0),
    fixed_row<low_range>(1, 0, 0),
    fixed_row<high_range>(1, 0, 0),
    fixed_row<alpsd>(1, 0, 0),
    fixed_row<sent0>(1, 0, 0),
    fixed_row<rkk>(1, 0, 0),
    fixed_row<polarp>(1, 0, 0),
    fixed_row<polarm>(1, 0, 0),
    fixed_row<read_strf>(1, 0, 0),
    fixed_row<cthm>(1, 0, 0),
    fixed_row<rlim>(1, 0, 0),
    fixed_row<wdt>(1, 0, 0),
    fixed_row<bkpos>(1, 0, 0),
    fixed_row<tmv>(2, 0, 0),
    fixed_row<rmut>(1, 0, 0),
    fixed_row<toftet>(1, 0, 0),
    fixed_row<fwindow>(1, 0, 0),
    fixed_row<u>(2, 0, 0),
    fixed_row<vv>(2, 0, 0),
    fixed_row<w>(2, 0, 0),
    fixed_row<ulor>(1, 0, 0),
    fixed_row<vlor>(1, 0, 0),
    fixed_row<dtt1>(1, 0, 0),
    fixed_row<dtt2>(1, 0, 0),
    fixed_row<dtt_1overd>(1, 0, 0),
    fixed_row<dtt1t>(1, 0, 0),
    fixed_row<dtt2t>(1, 0, 0),
    fixed_row<zero_i>(1, 0, 0),
    fixed_row<dtt1_i>(1, 0, 0),
    fixed_row<dtt2_i>(1, 0, 0),
    fixed_row<dtt_1overd_i>(1, 0, 0),
    fixed_row<zerot_i>(1, 0, 0),
    fixed_row<dtt1t_i>(1, 0, 0),
    fixed_row<dtt2t_i>(1, 0, 0),
    fixed_row<toftet_i>(1, 0, 0),
    fixed_row<alfa0_i>(1, 0, 0),
    fixed_row<alfa1_i>(1, 0, 0),
    fixed_row<beta0_i>(1, 0, 0),
    fixed_row<beta1_i>(1, 0, 0),
    fixed_row<alfaq_i>(1, 0, 0),
    fixed_row<betaq_i>(1, 0, 0),
    fixed_row<alfa0t_i>(1, 0, 0),
    fixed_row<alfa1t_i>(1, 0, 0),
    fixed_row<beta0t_i>(1, 0, 0),
    fixed_row<beta1t_i>(1, 0, 0),
    fixed_row<sig0_i>(1, 0, 0),
    fixed_row<sig1_i>(1, 0, 0),
    fixed_row<sig2_i>(1, 0, 0),
    fixed_row<sigq_i>(1, 0, 0),
    fixed_row<gamma0_i>(1, 0, 0),
    fixed_row<gamma1_i>(1, 0, 0),
    fixed_row<gamma2_i>(1, 0, 0),
    fixed_row<xcross_i>(1, 0, 0),
    fixed_row<wcross_i>(1, 0, 0),
    fixed_row<lambda_min>(1, 0, 0),
    fixed_row<lambda_max>(1, 0, 0),
    fixed_row<lambda_norm>(1, 0, 0),
    fixed_row<delta_sintl>(1, 0, 0),
    fixed_row<n_lambd>(1, 0, 0),
    fixed_row<n_labs>(1, 0, 0),
    fixed_row<laue_abs_codes>(2, 0, 0),
    fixed_row<n_leff>(1, 0, 0),
    fixed_row<n_lsets>(1, 0, 0),
    fixed_row<laue_histogram>(1, 0, 0),
    fixed_row<alow>(2, 0, 0),
    fixed_row<ahigh>(2, 0, 0),
    fixed_row<pos>(2, 0, 0),
    fixed_row<nam>(2, 0, 0),
    fixed_row<ity>(2, 0, 0),
    fixed_row<npsc>(2, 0, 0),
    fixed_row<dfp>(2, 0, 0),
    fixed_row<dfpp>(2, 0, 0),
    fixed_row<star>(3, 0, 0),
    fixed_row<ac>(3, 0, 0),
    fixed_row<posi>(2, 0, 0),
    fixed_row<scat>(2, 0, 0),
    fixed_row<corrp>(2, 0, 0),
    fixed_row<corrv>(2, 0, 0),
    fixed_row<glb>(2, 0, 0),
    fixed_row<aglb>(2, 0, 0),
    fixed_row<lglb>(2, 0, 0),
    fixed_row<num>(1, 0, 0),
    fixed_row<num1>(1, 0, 0),
    fixed_row<freed>(1, 0, 0),
    fixed_row<freed1>(1, 0, 0),
    fixed_row<r_patt>(1, 0, 0),
    fixed_row<r_wpatt>(1, 0, 0),
    fixed_row<cr_patt>(1, 0, 0),
    fixed_row<cr_wpatt>(1, 0, 0),
    fixed_row<er_patt>(1, 0, 0),
    fixed_row<er_wpatt>(1, 0, 0),
    fixed_row<ecr_patt>(1, 0, 0),
    fixed_row<ecr_wpatt>(1, 0, 0),
    fixed_row<r_expected>(1, 0, 0),
    fixed_row<er_expected>(1, 0, 0),
    fixed_row<rx1>(1, 0, 0),
    fixed_row<rx11>(1, 0, 0),
    fixed_row<chi2>(1, 0, 0),
    fixed_row<cchi2>(1, 0, 0),
    fixed_row<n_st>(1, 0, 0),
    fixed_row<n_sb>(1, 0, 0),
    fixed_row<devinc>(1, 0, 0),
    fixed_row<edevinc>(1, 0, 0),
    fixed_row<dstar>(1, 0, 0),
    fixed_row<edstar>(1, 0, 0),
    fixed_row<dw>(1, 0, 0),
    fixed_row<edw>(1, 0, 0),
    fixed_row<qdw>(1, 0, 0),
    fixed_row<qdw1>(1, 0, 0),
    fixed_row<s1>(1, 0, 0),
    fixed_row<s2>(1, 0, 0),
    fixed_row<s3>(1, 0, 0),
    fixed_row<es1>(1, 0, 0),
    fixed_row<es2>(1, 0, 0),
    fixed_row<es3>(1, 0, 0),
    fixed_row<d1>(1, 0, 0),
    fixed_row<d2>(1, 0, 0),
    fixed_row<ed1>(1, 0, 0),
    fixed_row<ed2>(1, 0, 0),
    fixed_row<eqq1>(1, 0, 0),
    fixed_row<eqq2>(1, 0, 0),
    fixed_row<qq1>(1, 0, 0),
    fixed_row<qq2>(1, 0, 0),
    fixed_row<yinv>(1, 0, 0),
    fixed_row<eyinv>(1, 0, 0),
    fixed_row<scor>(1, 0, 0),
    fixed_row<iord1>(1, 0, 0),
    fixed_row<iord2>(1, 0, 0),
    // QM_Globals_PhasePattern.h
    fixed_row<par>(3, 1, 0),
    fixed_row<apar>(3, 1, 0),
    fixed_row<lpar>(3, 1, 0),
    fixed_row<namef>(0, 1, 0),
    fixed_row<pref>(3, 1, 0),
    fixed_row<jcontr>(2, 1, 0),
    fixed_row<jtyp>(2, 1, 0),
    fixed_row<npro>(2, 1, 0),
    fixed_row<irf>(2, 1, 0),
    fixed_row<itypdata>(2, 1, 0),
    fixed_row<nref_sp>(2, 1, 0),
    fixed_row<ph_shift>(2, 1, 0),
    fixed_row<ipow>(2, 1, 0),
    fixed_row<naxes>(2, 1, 0),
    fixed_row<num_scale>(2, 1, 0),
    fixed_row<num_refl>(2, 1, 0),
    fixed_row<refl_listed>(2, 1, 0),
    fixed_row<nobserv>(2, 1, 0),
    fixed_row<nobs>(2, 1, 0),
    fixed_row<nobs_f>(2, 1, 0),
    fixed_row<nobs_s>(2, 1, 0),
    fixed_row<nobserv_f>(2, 1, 0),
    fixed_row<nobserv_s>(2, 1, 0),
    fixed_row<brindley>(2, 1, 0),
    fixed_row<rmua>(2, 1, 0),
    fixed_row<rmub>(2, 1, 0),
    fixed_row<rmuc>(2, 1, 0),
    fixed_row<dlim>(2, 1, 0),
    fixed_row<dlimag>(2, 1, 0),
    fixed_row<r_lambda>(2, 1, 0),
    fixed_row<q_i2>(2, 1, 0),
    fixed_row<norstp>(2, 1, 0),
    fixed_row<meanvar>(2, 1, 0),
    fixed_row<r_braggs>(2, 1, 0),
    fixed_row<r_mags>(2, 1, 0),
    fixed_row<r_nucs>(2, 1, 0),
    fixed_row<r_pmags>(2, 1, 0),
    fixed_row<sumif>(2, 1, 0),
    fixed_row<sumif2>(2, 1, 0),
    fixed_row<sumif2w>(2, 1, 0),
    fixed_row<sumif_f>(2, 1, 0),
    fixed_row<sumif2_f>(2, 1, 0),
    fixed_row<sumif2w_f>(2, 1, 0),
    fixed_row<sumif_s>(2, 1, 0),
    fixed_row<sumif2_s>(2, 1, 0),
    fixed_row<sumif2w_s>(2, 1, 0),
    fixed_row<sumflip>(2, 1, 0),
    fixed_row<sumflipw>(2, 1, 0),
    fixed_thread_row<thread_tf1>(2, 1, 0),
    fixed_thread_row<thread_tf2>(2, 1, 0),
    fixed_thread_row<thread_tf4>(2, 1, 0),
    fixed_thread_row<thread_tf6>(2, 1, 0),
    fixed_thread_row<thread_tf8>(2, 1, 0),
    fixed_thread_row<thread_tf9>(2, 1, 0),
    fixed_thread_row<thread_cc4>(2, 1, 0),
    fixed_thread_row<thread_etm1>(2, 1, 0),
    fixed_thread_row<thread_etm2>(2, 1, 0),
    // QM_Globals_Phases.h
    fixed_row<natom>(0, 1, 0),
    fixed_row<p_ph>(0, 1, 0),
    fixed_row<jbt>(0, 1, 0),
    fixed_row<isym>(0, 1, 0),
    fixed_row<ianis>(0, 1, 0),
    fixed_row<istr>(0, 1, 0),
    fixed_row<isi>(0, 1, 0),
    fixed_row<ishif>(0, 1, 0),
    fixed_row<nshft>(0, 1, 0),
    fixed_row<nsizt>(0, 1, 0),
    fixed_row<iextinc>(0, 1, 0),
    fixed_row<ifurt>(0, 1, 0),
    fixed_row<lastused>(0, 1, 0),
    fixed_row<ismo>(0, 1, 0),
    fixed_row<imore>(0, 1, 0),
    fixed_row<jview>(0, 1, 0),
    fixed_row<jdist>(0, 1, 0),
    fixed_row<jhelix>(0, 1, 0),
    fixed_row<jsol>(0, 1, 0),
    fixed_row<jter>(0, 1, 0),
    fixed_row<npari>(0, 1, 0),
    fixed_row<ndepr>(0, 1, 0),
    fixed_row<f_pat>(0, 1, 0),
    // The moment tables: (component, magnetic atom of the phase, phase), the
    // phase extent always the maximum.
    fixed_row<mom_ph>(0, 3, 0),
    fixed_row<smom_ph>(0, 3, 0),
    fixed_row<mom_spher>(0, 3, 0),
    fixed_row<smom_spher>(0, 3, 0),
    fixed_row<iform_fac>(0, 1, 0),
    fixed_row<n_cmd>(0, 1, 0),
    fixed_row<nlines_text>(0, 1, 0),
    fixed_row<layert>(0, 1, 0),
    fixed_row<lay_subcell>(0, 1, 0),
    fixed_row<n_domains>(0, 1, 0),
    fixed_row<nph_magdom>(0, 1, 0),
    fixed_row<symb_typ>(0, 1, 0),
    fixed_row<mag_phase>(0, 1, 0),
    fixed_row<content>(0, 1, 0),
    fixed_row<stfac_nref>(0, 1, 0),
    fixed_row<atz>(0, 1, 0),
    fixed_row<ocf>(0, 1, 0),
    fixed_row<dis_max>(0, 1, 0),
    fixed_row<ang_max>(0, 1, 0),
    fixed_row<tolerance>(0, 1, 0),
    fixed_row<bvs>(0, 1, 0),
    fixed_row<n_cations>(0, 1, 0),
    fixed_row<n_anions>(0, 1, 0),
    fixed_row<cations>(0, 2, 0),
    fixed_row<anions>(0, 2, 0),
    fixed_row<max_amplitude>(0, 1, 0),
    fixed_row<max_mamplitude>(0, 1, 0),
    fixed_row<amplitude_constraint>(0, 1, 0),
    fixed_row<mamplitude_constraint>(0, 1, 0),
    fixed_row<n_modes>(0, 1, 0),
    fixed_row<n_scalar_modes>(0, 1, 0),
    fixed_row<n_vector_modes>(0, 1, 0),
    fixed_row<nm_modes>(0, 1, 0),
    fixed_row<nm_vector_modes>(0, 1, 0),
    fixed_row<no_modes>(0, 1, 0),
    fixed_row<ref_magmodes>(0, 1, 0),
    fixed_row<ref_occmodes>(0, 1, 0),
    fixed_row<eff_mom>(0, 1, 0),
    fixed_row<mag_grp>(0, 1, 0),
    fixed_row<gshubnikov>(0, 1, 0),
    fixed_row<sup_spc>(0, 1, 0),
    fixed_row<nuc_only>(0, 1, 0),
    fixed_row<mag_only>(0, 1, 0),
    fixed_row<merg_mag>(0, 1, 0),
    fixed_row<save_mag_strf>(0, 1, 0),
    fixed_row<ub_given>(0, 1, 0),
    fixed_row<limit_cell>(0, 1, 0),
    fixed_row<refer_cell_given>(0, 1, 0),
    fixed_row<suppress>(0, 1, 0),
    fixed_row<sym_fix>(0, 1, 0),
    fixed_row<flat>(0, 1, 0),
    fixed_row<chiral>(0, 1, 0),
    fixed_row<mom_spher_calc>(0, 1, 0),
    fixed_row<phi_h>(0, 1, 0),
    fixed_row<theta_h>(0, 1, 0),
    fixed_row<genk>(0, 1, 0),
    fixed_row<nn_grid>(0, 2, 0),
    fixed_row<phsnm>(0, 1, 0),
    fixed_row<cel_info>(0, 1, 0),
    fixed_row<symb>(0, 1, 0),
    fixed_row<cmd_text>(0, 2, 0),
    fixed_row<page_text>(0, 2, 0),
    fixed_row<refer_cell>(0, 2, 0),
    fixed_row<t_cell>(0, 2, 0),
    fixed_row<cmat>(0, 3, 0),
    fixed_row<ctmat>(0, 3, 0),
    fixed_row<fmat>(0, 3, 0),
    fixed_row<rot_cell>(0, 3, 0),
    fixed_row<ub_mat>(0, 3, 0),
    fixed_row<dcon1>(0, 2, 0),
    fixed_row<dcon2>(0, 2, 0),
    fixed_row<cone>(0, 2, 0),
    fixed_row<psh>(0, 2, 0),
    fixed_row<psz>(0, 2, 0),
    fixed_row<pst>(0, 2, 0),
    fixed_row<shft>(0, 3, 0),
    fixed_row<cod_hkl>(0, 3, 0),
    fixed_row<sizt>(0, 3, 0),
    fixed_row<volum>(3, 2, 0),
    fixed_row<savec>(3, 1, 0),
    fixed_row<ifirst>(0, 2, 0),
    // QM_Globals_Restraints.h
    fixed_row<ndic>(0, 1, 0),
    fixed_row<napcd>(0, 1, 0),
    fixed_row<catod>(0, 3, 0),
    fixed_row<p_dis>(0, 3, 0),
    fixed_row<isymc>(0, 2, 0),
    fixed_row<transl>(0, 3, 0),
    fixed_row<dio>(0, 2, 0),
    fixed_row<sdio>(0, 2, 0),
    fixed_row<dioc>(0, 2, 0),
    fixed_row<sumacd>(0, 1, 0),
    fixed_row<rmsd>(0, 1, 0),
    fixed_row<nangc>(0, 1, 0),
    fixed_row<napca>(0, 1, 0),
    fixed_row<catoa>(0, 3, 0),
    fixed_row<p_ang>(0, 3, 0),
    fixed_row<isymca>(0, 3, 0),
    fixed_row<transla>(0, 3, 0),
    fixed_row<angl>(0, 2, 0),
    fixed_row<scang>(0, 2, 0),
    fixed_row<cangl>(0, 2, 0),
    fixed_row<sumangw>(0, 1, 0),
    fixed_row<rmsang>(0, 1, 0),
    fixed_row<nmagc>(0, 1, 0),
    fixed_row<napcm>(0, 1, 0),
    fixed_row<cmatom>(0, 2, 0),
    fixed_row<cond_momc>(0, 2, 0),
    fixed_row<noapply_momc>(0, 2, 0),
    fixed_row<smo>(0, 2, 0),
    fixed_row<ssmo>(0, 2, 0),
    fixed_row<sumacm>(0, 1, 0),
    fixed_row<rmsm>(0, 1, 0),
    fixed_row<napli>(0, 1, 0),
    // QM_Globals_Symmetry.h
    fixed_row<spgr>(0, 1, 0),
    fixed_row<mspg>(0, 1, 0),
    fixed_row<cellp>(0, 1, 0),
    fixed_row<cell_refer>(0, 1, 0),
    fixed_row<ssg>(0, 1, 0),
    fixed_row<kinfo>(0, 1, 0),
    fixed_row<supref>(2, 1, 0),
    fixed_row<numspg>(0, 1, 0),
    fixed_row<nlatti>(0, 1, 0),
    fixed_row<icet>(0, 1, 0),
    fixed_row<mltg>(0, 1, 0),
    fixed_row<nmagr>(0, 1, 0),
    fixed_row<nvk>(0, 1, 0),
    fixed_row<n_bas>(0, 1, 0),
    fixed_row<n_ltr>(0, 1, 0),
    fixed_row<n_altr>(0, 1, 0),
    fixed_row<cltr>(0, 3, 0),
    fixed_row<altr>(0, 3, 0),
    fixed_row<pvk>(0, 1, 0),
    fixed_row<avk>(0, 1, 0),
    fixed_row<lvk>(0, 1, 0),
    fixed_row<tr>(0, 1, 0),
    fixed_row<ibz>(0, 1, 0),
    fixed_row<ivec>(0, 1, 0),
    fixed_row<inv_temp>(0, 1, 0),
    fixed_row<mvec>(0, 1, 0),
    fixed_row<pmag>(0, 1, 0),
    fixed_row<dvec>(0, 1, 0),
    fixed_row<pdep>(0, 1, 0),
    fixed_row<icompl>(0, 2, 0),
    // QM_InOut.h
    fixed_inout<qio::filedat>(1, 0, 0),
    fixed_inout<qio::extdat>(1, 0, 0),
    fixed_inout<qio::fileres>(1, 0, 0),
    fixed_inout<qio::fileprof>(1, 0, 0),
    fixed_inout<qio::file_hkl>(2, 1, 0),
    fixed_inout<qio::file_bpr>(2, 0, 0),
    fixed_inout<qio::cry_pat>(1, 0, 0),
    fixed_inout<qio::cry_mphas>(1, 0, 0),
    fixed_inout<qio::instr_line>(1, 0, 0),
    fixed_inout<qio::irf_line>(2, 1, 0),
    fixed_inout<qio::space_group_line>(0, 1, 0),
    fixed_inout<qio::atom_line>(0, 0, 1),
        // Fixed extents given at run time.
        fixed_row<code_ph>(2, 0, 0),
        fixed_row<laue_files>(2, 0, 0),
        // The allocation table's rows with n_patt pattern columns.
        counted_row<spec_ref>(2),
        counted_row<irefs>(2),
        counted_row<extrasxinfo>(2),
        counted_row<wght>(1),
        counted_row<mlt>(2),
        counted_row<icod>(2),
        counted_row<ihkl>(2),
        counted_row<ff>(2),
        counted_row<phasen>(2),
        counted_row<halfl>(2),
        counted_row<halfg>(2),
        counted_row<gam>(2),
        counted_row<ggi>(2),
        counted_row<cci>(2),
        counted_row<alfi>(2),
        counted_row<beti>(2),
        counted_row<sl_i>(2),
        counted_row<dl_i>(2),
        counted_row<asfa>(2),
        counted_row<bsfa>(2),
        counted_row<fobs>(2),
        counted_row<sigm>(2),
        counted_row<corr>(2),
        counted_row<lp_mult>(2),
        counted_row<refs>(3),
        counted_row<aux_arr>(3),
        counted_row<mhv>(3),
        counted_row<txv>(2),
        counted_row<y>(2, y_rule),
        counted_row<var>(2, at_least_two),
        counted_row<yc>(2),
        counted_row<bk>(2),
        counted_row<kr>(2),
        counted_row<iww>(2),
        // Reader-sized members.
        reader_row<wave>(2, 0),
        reader_row<bk_pr>(3, 0, true),
        reader_row<hkl_sp>(4, 3, true),
        reader_row<hkl_obs>(3, 0),
        reader_row<phas_obs>(2, 0),
        reader_row<vector_modes>(0, 2),
        reader_row<mvector_modes>(0, 2),
        reader_row<occ_modes>(0, 2),
    };
    return rows;
}

// ---- one edit of a count --------------------------------------------------------------

enum class index_kind { pattern, phase };

int dim_of(const entry& e, index_kind k) { return k == index_kind::pattern ? e.info.pattern_dim : e.info.phase_dim; }
extent_rule rule_of(const entry& e, index_kind k) { return k == index_kind::pattern ? e.pattern_rule : e.phase_rule; }

// The slots of an edit: the count before and after, and for a copy the
// source slot (written to slot n_old + 1), for a deletion the slot removed.
struct edit {
    index_kind kind;
    long n_old = 0, n_new = 0;
    long source = 0;  // copy: the slot copied
    long removed = 0; // deletion: the slot removed
};

// The old slot (0-based) that new slot j of an array of cur slots, re-sized
// to m, takes; -1 for start values.
std::vector<long> slot_map(const edit& e, long cur, long m) {
    std::vector<long> from(static_cast<std::size_t>(std::max(0L, m)), -1);
    for (long j = 0; j < m; ++j) {
        long k = j;
        if (e.removed > 0 && j >= e.removed - 1) k = j + 1;
        from[static_cast<std::size_t>(j)] = k < cur ? k : -1;
    }
    if (e.source > 0 && e.n_old < m && e.source <= cur) from[static_cast<std::size_t>(e.n_old)] = e.source - 1;
    return from;
}

// Step 1: builds every member whose extent changes.  False (every built
// array discarded) when one of them cannot be had.
bool stage_all(const edit& e) {
    const std::vector<entry>& rows = registry();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const entry& r = rows[k];
        const int d = dim_of(r, e.kind);
        const extent_rule rule = rule_of(r, e.kind);
        if (d == 0 || rule == nullptr || !r.info.allocated()) continue;
        const long cur = r.info.extent(d);
        const long m = rule(e.n_new, e.n_old, cur);
        if (m == cur) continue;
        if (!r.stage(d, m, slot_map(e, cur, m))) {
            for (std::size_t j = 0; j <= k; ++j) rows[j].discard();
            return false;
        }
    }
    return true;
}

// Step 2: the members not built anew move their slices in place; the built
// ones take the place of the old.
void commit_all(const edit& e, bool runtime_only = false) {
    for (const entry& r : registry()) {
        const int d = dim_of(r, e.kind);
        if (d == 0 || !r.info.allocated()) continue;
        if (runtime_only && r.info.sizing == edit_sizing::fixed) continue;
        const long cur = r.info.extent(d);
        const extent_rule rule = rule_of(r, e.kind);
        if (rule != nullptr && rule(e.n_new, e.n_old, cur) != cur) {
            r.commit(r.in_memo);
            continue;
        }
        if (e.source > 0) {
            if (e.n_old + 1 <= cur && e.source <= cur) r.move(d, e.source, 1, e.n_old + 1);
        } else if (e.removed > 0) {
            const long last = std::min(e.n_old, cur);
            if (e.removed < last) r.move(d, e.removed + 1, last - e.removed, e.removed);
        }
    }
}

// The atoms src .. src + count - 1 of every per-atom column move onto dst.
void move_atoms(long src, long count, long dst) {
    for (const entry& r : registry())
        if (r.info.atom_dim > 0) r.move(r.info.atom_dim, src, count, dst);
}

// Atoms before phase q (the atoms of phases 1 .. q - 1).
long atoms_before(int q) {
    long s = 0;
    for (int k = 1; k < q; ++k) s += natom(k);
    return s;
}

// The atom numbers of the soft restraints of phase slot q: those in
// (lo, hi] move by delta.
void shift_restraint_atoms(int q, long lo, long hi, long delta) {
    if (delta == 0) return;
    auto shift = [&](auto& table, int per) {
        if (!table.elements_made()) return;
        for (long r = 1; r <= NCONST; ++r)
            for (int k = 1; k <= per; ++k) {
                int& v = table(k, r, q);
                if (v > lo && v <= hi) v = static_cast<int>(v + delta);
            }
    };
    shift(p_dis, 2);
    shift(p_ang, 3);
}

void message(const std::string& text) { qi::mess_cons(text); }

std::string count_text(long n) { return ktr::format("(i0)", static_cast<long long>(n)); }

bool grow_or_shrink(const edit& e) {
    if (!stage_all(e)) {
        message(" => Error Allocating the incremented Pattern Arrays");
        return false;
    }
    return true;
}

// Removes pattern ipat from the run-time arrays, and where !runtime_only
// from every registered member.
bool remove_pattern(int ipat, bool runtime_only) {
    if (n_patt <= 1) {
        message(" => Error decreasing the number of Patterns. You have 0 Patterns to delete!");
        return false;
    }
    if (ipat < 1 || ipat > n_patt) {
        message(" => Error deleting the Pattern. Pattern " + count_text(ipat) + (n_patt == 1 ? std::string(" is not the pattern of the run!")
                             : " is not one of the " + count_text(n_patt) + " patterns of the run!"));
        return false;
    }
    const edit e{index_kind::pattern, n_patt, n_patt - 1, 0, ipat};
    if (!grow_or_shrink(e)) return false;
    commit_all(e, runtime_only);
    return true;
}

} // namespace

std::span<const edited_member> edited_members() {
    static const std::vector<edited_member> infos = [] {
        std::vector<edited_member> v;
        for (const entry& r : registry()) v.push_back(r.info);
        return v;
    }();
    return infos;
}

// ---- patterns -------------------------------------------------------------------------------

bool increase_arrays_pattern() {
    if (n_patt > NPATT - 1) {
        message(" => Error increasing the number of Patterns. You have the maximum possible!");
        return false;
    }
    const edit e{index_kind::pattern, std::max(0, n_patt), std::max(0, n_patt) + 1, 0, 0};
    if (!grow_or_shrink(e)) return false;
    commit_all(e, true); // no slot is copied: the new column holds start values
    return true;
}

bool decrease_arrays_pattern(int ipat) { return remove_pattern(ipat, true); }

bool copy_pattern(int ipat) {
    if (n_patt > NPATT - 1) {
        message(" => Error copying the Pattern. You already have the maximum number of patterns allowed!");
        return false;
    }
    if (ipat < 1 || ipat > n_patt) {
        message(" => Error copying the Pattern. Pattern " + count_text(ipat) + (n_patt == 1 ? std::string(" is not the pattern of the run!")
                             : " is not one of the " + count_text(n_patt) + " patterns of the run!"));
        return false;
    }
    const edit e{index_kind::pattern, n_patt, n_patt + 1, ipat, 0};
    if (!grow_or_shrink(e)) return false;
    commit_all(e);
    return true;
}

bool delete_pattern(int ipat) { return remove_pattern(ipat, false); }

// ---- phases ---------------------------------------------------------------------------------

bool copy_phase(int p) {
    const int n = nphase;
    if (n > NPHT - 1) {
        message(" => Error copying the Phase. You already have the maximum number of phases allowed!");
        return false;
    }
    if (p < 1 || p > n) {
        message(" => Error copying the Phase. Phase " + count_text(p) + " is not one of the " + count_text(n) +
                " phases of the run!");
        return false;
    }
    const long s = atoms_before(n + 1), a = atoms_before(p), np = natom(p);
    if (s + np > NATS) {
        message(" => Error copying the Phase. The maximum number of atoms allowed was superada!");
        return false;
    }
    const edit e{index_kind::phase, n, n + 1, p, 0};
    if (!stage_all(e)) {
        message(" => Error copying the Phase. The phase arrays cannot be enlarged!");
        return false;
    }
    commit_all(e);
    // The atoms of phase p (and the entries behind them, up to the last
    // atom slot) follow the atoms of every phase.
    move_atoms(a + 1, NATS - s, s + 1);
    shift_restraint_atoms(n + 1, a, a + np, s - a);
    return true;
}

bool delete_phase(int p) {
    const int n = nphase;
    if (n <= 0) {
        message(" => Error deleting Phase. None phase is defined at the moment!");
        return false;
    }
    if (p < 1 || p > n) {
        message(" => Error deleting Phase. Phase " + count_text(p) + " is not one of the " + count_text(n) +
                " phases of the run!");
        return false;
    }
    const long s1 = atoms_before(p), np = natom(p), s2 = s1 + np, total = atoms_before(n + 1);
    const edit e{index_kind::phase, n, n - 1, 0, p};
    if (!stage_all(e)) {
        message(" => Error deleting Phase. The phase arrays cannot be re-sized!");
        return false;
    }
    commit_all(e);
    if (np > 0) move_atoms(s2 + 1, NATS - s2, s1 + 1);
    for (int q = p; q <= n - 1; ++q) shift_restraint_atoms(q, s2, total, -np);
    return true;
}

} // namespace quelmark_params
