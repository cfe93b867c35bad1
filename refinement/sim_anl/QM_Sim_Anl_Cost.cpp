// qm_sim_anl::calc_cost: the cost of a configuration of the annealed phase
// (see QM_Sim_Anl.h).
//
// Every selected reflection's F^2 is recomputed with the fast kernels over
// the scattering-factor table (the kernel of the phase kind, as in the
// simulation of integrated intensities, its correction after it); a reflection of scale group g = |icod| is
// scaled by Scale g and corrected, reflections with a negative observation
// are summed with the following one(s) into one observation (summation
// group), and the observations give
//   R = 100 sum |Fobs - Ic| / sumobs                         (R-factor), or
//   chi2 = sum q (Fobs - Ic)^2 / v  / (Nobs - Npar)          (weighted),
// v and q by the weighting scheme of the pattern, the same rule as the
// least-squares refinement of integrated intensities.
//
// Over selected profile points (Ipr -1 or -2, the special-profile table of
// the pattern) the F^2 of the reflections give each point's intensity
//   yc(i) = Scale sum_j c_j(i) F^2_j + b(i)
// (c_j(i) the contribution of reflection j to point i as the profile run
// wrote it, b(i) its background), and the points give the profile R-factor
//   Rp = 100 sum |yobs - yc| / sum yobs, or
//   chi2 = sum (yobs - yc)^2 / v / (Npoints - Nre).
#include "sim_anl/QM_Sim_Anl.h"
#include "sim_anl/QM_Sim_Anl_Files.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "model/QM_Globals.h"
#include "platform/KRSL_Platform.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "pcr/QM_Pcr.h"

namespace qm_sim_anl {

namespace m3d = krsl_math_3d;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;

namespace {

// The scale slot of scale group g: the first 25 groups of the scale-group
// table (0 and 1 both the first scale).
int cost_scale_slot(int g) {
    g = std::abs(g);
    return g <= 24 ? qm_single_xtal::cod[g] : qm_single_xtal::cod[1];
}

// The factor g = observed / calculated that renormalises the scales to the
// observed sum, false where there is none (renormalisation counts it as
// skipped): a zero (or non-finite) calculated sum gives no factor, the
// scales stay as they are rather than becoming infinite; nor does a zero
// observed sum (a weighted search over observations all below their
// threshold), which would set every scale to 0 for good.
bool renormalisation_factor(float calculated, float observed, float& g) {
    if (calculated != 0.0f && observed > 0.0f && std::isfinite(calculated) && std::isfinite(observed / calculated)) {
        g = observed / calculated;
        return true;
    }
    return false;
}
bool renormalisation(float calculated, float observed, float& g) {
    if (renormalisation_factor(calculated, observed, g)) return true;
    ++renormalisations_skipped;
    return false;
}

// The sum over the n contributions of a special-profile point times the
// F^2 of their reflections (the point's intensity is scale times the sum
// plus its background).  The contributions are listed from the lowest
// reflection number on, which the reflection arrays hold at the highest
// slot: contribution n (the last) goes with the point's first slot,
// contribution n - j with slot first + j.  c[k - 1]: contribution k; f[j]:
// F^2 of slot first + j.  The products are summed in eight lanes (product
// j in lane j mod 8), the lanes added pairwise at the end: a single chain
// of additions would wait on the one before at every product.
__attribute__((QM_POINT_KERNEL_VARIANTS)) float contribution_sum(int n, const float* __restrict c,
                                                                const float* __restrict f) {
    constexpr int lanes = 8;
    float acc[lanes] = {};
    int j = 0;
    for (; j + lanes <= n; j += lanes)
        for (int l = 0; l < lanes; ++l) acc[l] += c[n - 1 - j - l] * f[j + l];
    for (int l = 0; j + l < n; ++l) acc[l] += c[n - 1 - j - l] * f[j + l];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// The sum of contribution_sum, from a point's contributions copied in the
// order of its slots (r[j] = c[n - 1 - j], the product of slot first + j)
// and padded with zeros to a multiple of 8: the same products in the same
// lanes, added in the same order, as vectors of 8.  f holds `room` readable
// elements from the point's first slot on (at least n), and `behind` more
// before it.  The rest (fewer than 8 elements) is read as 8 from its
// start where that stays inside the readable elements; otherwise, where 8
// or more are readable (room + behind), as the last 8 readable, moved into
// place (a vector put together element by element waits for its stores,
// which made the points at the top of the column, the first of a pattern,
// take twice the time of the others); where fewer than 8 are, element by
// element.  The lanes past the last contribution add +0 (a zero
// contribution times an F^2 selected to 0, so that no value beyond the
// point reaches the sum), which leaves every lane as it was: a lane starts
// at +0 and a sum of products never becomes -0 by rounding to nearest.
// (Where two NaNs meet in one point's products, which of them the sum is
// may differ between the two kernels: a NaN either way.)  A member that
// sums a point before the others have written their F^2 must not read
// their elements, even in lanes it drops: it gives as room and behind the
// elements of its own block alone, and the same lanes give the same sum.
typedef float float8 __attribute__((vector_size(32)));
typedef int int8 __attribute__((vector_size(32)));
[[gnu::always_inline]] inline float packed_sum(int n, const float* __restrict r, const float* __restrict f,
                                               long room, long behind) {
    float8 acc{};
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        float8 c, x;
        std::memcpy(&c, r + j, sizeof c);
        std::memcpy(&x, f + j, sizeof x);
        acc += c * x;
    }
    if (j < n) {
        const int rest = n - j;
        float8 c, x{};
        std::memcpy(&c, r + j, sizeof c);
        constexpr int8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
        if (room - j >= 8) {
            std::memcpy(&x, f + j, sizeof x);
            x = lane < rest ? x : float8{};
        } else if (behind + room >= 8) {
            // (the last 8 readable elements, f[room - 8] .. f[room - 1]:
            // element j + l is lane j + l - room + 8, from 1 on)
            float8 end;
            std::memcpy(&end, f + (room - 8), sizeof end);
            const int8 from = (lane + static_cast<int>(j - room + 8)) & 7;
            x = __builtin_shuffle(end, from);
            x = lane < rest ? x : float8{};
        } else {
            for (int l = 0; l < rest; ++l) x[l] = f[j + l];
        }
        acc += c * x;
    }
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// The points of the special-profile table are taken in runs of point_run
// consecutive points (1..point_run, ...): the sums of a run over its
// points in their order, the runs' sums added in their order, so that
// every value is the same whatever the number of threads.  The members of
// the thread team take consecutive runs, the same at every evaluation
// (their points, sums and intensities stay in their caches), cut so that
// each has about the same count of contributions to sum (the windows of
// the reflections widen along a pattern): the runs of one member lie side
// by side, and only the ends of the parts share a cache line with a run of
// another member.
constexpr int point_run = 64;
static_assert(point_run <= 64, "a run's points are the bits of one 64-bit word");

// The sums S of the copied points lo .. hi - 1 (their counts, offsets in
// the padded copy r and first slots) over the F^2 column f2 from slot f2_lo
// on, into s[i - lo], reading only its elements read_lo .. read_hi - 1
// (the whole column, or the block of F^2 that the calling member has
// written while the others still write theirs); bit i - lo of the result
// set where a point is not in the copy (count below 0) or its slots leave
// the elements it may read (its sum then comes from elsewhere: from its
// record, or after the others' F^2 are written).
[[gnu::always_inline]] inline std::uint64_t run_sums_of(int lo, int hi, const int* count, const int* offset,
                                                       const int* first, const float* r, const float* f2, long f2_lo,
                                                       long read_lo, long read_hi, float* s) {
    std::uint64_t outside = 0;
    for (int i = lo; i < hi; ++i) {
        const int n = count[i];
        float v = 0.0f;
        if (n < 0) {
            outside |= std::uint64_t{1} << (i - lo);
        } else if (n > 0) {
            const long at = first[i] - f2_lo;
            if (at < read_lo || at + n > read_hi) outside |= std::uint64_t{1} << (i - lo);
            else v = packed_sum(n, r + offset[i], f2 + at, read_hi - at, at - read_lo);
        }
        s[i - lo] = v;
    }
    return outside;
}
// The sums over the whole column of `size` elements (read_lo 0, a constant
// the compiler folds), and over the block read_lo .. read_hi - 1 alone.
__attribute__((QM_POINT_KERNEL_VARIANTS)) std::uint64_t packed_run_sums(int lo, int hi, const int* count,
                                                                       const int* offset, const int* first,
                                                                       const float* r, const float* f2, long f2_lo,
                                                                       long size, float* s) {
    return run_sums_of(lo, hi, count, offset, first, r, f2, f2_lo, 0, size, s);
}
__attribute__((QM_POINT_KERNEL_VARIANTS)) std::uint64_t block_run_sums(int lo, int hi, const int* count,
                                                                      const int* offset, const int* first,
                                                                      const float* r, const float* f2, long f2_lo,
                                                                      long read_lo, long read_hi, float* s) {
    return run_sums_of(lo, hi, count, offset, first, r, f2, f2_lo, read_lo, read_hi, s);
}

// The sum of point pt over the F^2 column f2 of the pattern (elements from
// slot f2_lo on): its ranges checked once, then read unchecked.  A range
// outside its arrays is read through the checked accessors, which stop the
// run naming the array.
float point_sum(const qp::profile_point_type& pt, std::span<const float> f2, long f2_lo, int ipat) {
    const int n = std::min(pt.ncontrib, static_cast<int>(pt.contrib.size()));
    if (n <= 0) return 0.0f;
    const long first = pt.jref_first;
    if (pt.contrib.lbound() == 1 && first >= f2_lo && first + n - 1 - f2_lo < static_cast<long>(f2.size()))
        return contribution_sum(n, pt.contrib.span().data(), f2.data() + (first - f2_lo));
    thread_local std::vector<float> c, f;
    c.resize(static_cast<std::size_t>(n));
    f.resize(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) {
        c[static_cast<std::size_t>(j)] = pt.contrib(j + 1);
        f[static_cast<std::size_t>(j)] = qp::ff(pt.jref_first + j, ipat);
    }
    return contribution_sum(n, c.data(), f.data());
}

// The contributions of the points of the special-profile table side by
// side (point i's from offset[i] on, count[i] of them; -1: read from its
// record), looked at the first evaluation after the kept terms were
// forgotten (set_formfactors, and every temperature of a search): a pass
// over the points then reads one array in order rather than a block of the
// heap for each point.  The records' values, each point's in the order of
// its slots (its last contribution first) and padded with zeros to a
// multiple of 8, as packed_sum reads them.
// What makes the copy sound is that after every forget_kept_terms
// (kept_terms_generation), which every search does before it evaluates
// (set_formfactors) and at every temperature, it is made anew or found
// whole, every contribution's bits the record's (copy_still_holds): the
// check of a point's count, first reflection and storage between two of
// them only catches a record given other contributions meanwhile, not a
// value changed in place (storage freed and handed out again may even keep
// its address), which no search does.  The backgrounds' sums of the fit,
// the runs' and their total, are the copy's too; the pass over the points
// sums each run's as they stand, and a run whose sum differs makes the
// evaluation again from a new copy.
struct packed_points_type {
    bool forced = true;
    long version = 0;     // counts the copies made
    long generation = -1; // kept_terms_generation() when copied
    const qp::profile_point_type* source = nullptr;
    int np = -1;
    std::vector<float> contrib;
    std::vector<int> offset, count, first;
    std::vector<const float*> source_of; // the record's contributions copied
    // The weight of each reflection slot in the Bragg sum of all the points
    // (slot weight_first + s): the sum, over the points in their order, of
    // the contributions that go with that slot.  The sum of the points'
    // sums S over their contributions is then the sum over the slots of
    // weight times F^2, which needs no pass over the points (complete:
    // every point is in the copy).
    std::vector<double> weight;
    long weight_first = 0;
    bool complete = false;
    // The backgrounds of the points summed by runs of point_run points, the
    // runs' sums added in their order: the background part of the fit; and
    // each run's sum, which the member that sums the run compares with its
    // points' backgrounds as they stand.
    float background_sum = 0.0f;
    std::vector<float> run_background;
};
packed_points_type packed;
long sums_from_records = 0; // the points' sums taken from their records so far

// The backgrounds of the points summed by runs of point_run points, each
// run's sum into runs[r], and the runs' sums added in their order: the
// background part of the fit.
float background_sum_of(std::span<const qp::profile_point_type> points, int np, std::vector<float>& runs) {
    runs.clear();
    float total = 0.0f;
    for (int r = 0; r * point_run < np; ++r) {
        float run = 0.0f;
        for (int i = r * point_run; i < std::min(np, (r + 1) * point_run); ++i)
            run += points[static_cast<std::size_t>(i)].backg;
        runs.push_back(run);
        total += run;
    }
    return total;
}

// Whether every record of the np points still has what the copy k holds of
// it: its count, first reflection and storage, and each contribution's
// bits (a complete copy of these points only).
bool copy_still_holds(const packed_points_type& k, std::span<const qp::profile_point_type> points, int np) {
    if (!k.complete || k.source != points.data() || k.np != np) return false;
    for (int i = 0; i < np; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        const qp::profile_point_type& pt = points[u];
        if (pt.contrib.lbound() != 1) return false;
        const int n = std::min(pt.ncontrib, static_cast<int>(pt.contrib.size()));
        if (k.count[u] != std::max(n, 0) || k.first[u] != pt.jref_first) return false;
        if (n <= 0) continue;
        const float* const c = pt.contrib.u_data();
        if (c != k.source_of[u]) return false;
        // (in the order of the slots, contribution n - 1 - j copied at j:
        // eight at a time, the record's eight turned round)
        const float* const r = k.contrib.data() + k.offset[u];
        int8 differ8 = {};
        int j = 0;
        for (; j + 8 <= n; j += 8) {
            int8 a, b;
            std::memcpy(&a, r + j, sizeof a);
            std::memcpy(&b, c + (n - 8 - j), sizeof b);
            differ8 |= a ^ __builtin_shuffle(b, int8{7, 6, 5, 4, 3, 2, 1, 0});
        }
        std::uint32_t differ = 0;
        for (int q = 0; q < 8; ++q) differ |= static_cast<std::uint32_t>(differ8[q]);
        for (; j < n; ++j) differ |= std::bit_cast<std::uint32_t>(r[j]) ^ std::bit_cast<std::uint32_t>(c[n - 1 - j]);
        if (differ != 0) return false;
    }
    return true;
}

const packed_points_type& packed_points(std::span<const qp::profile_point_type> points, int np) {
    packed_points_type& k = packed;
    const long generation = kept_terms_generation();
    if (!k.forced && k.generation == generation && k.source == points.data() && k.np == np) return k;
    // The kept terms forgotten (at every temperature of a search): the copy
    // stays where every record still holds what it copied, which one pass
    // that reads both finds in a fraction of the time of a new copy with
    // its weights (made on the caller alone, a new copy at every
    // temperature was some 3 % of an eight-thread search); the backgrounds'
    // sums, the runs' and their total, are taken anew, as a new copy would.
    if (!k.forced && copy_still_holds(k, points, np)) {
        k.generation = generation;
        k.background_sum = background_sum_of(points, np, k.run_background);
        return k;
    }
    k.forced = false;
    ++k.version;
    k.generation = generation;
    k.source = points.data();
    k.np = np;
    k.contrib.clear();
    k.offset.assign(static_cast<std::size_t>(np), 0);
    k.count.assign(static_cast<std::size_t>(np), -1);
    k.first.assign(static_cast<std::size_t>(np), 0);
    k.source_of.assign(static_cast<std::size_t>(np), nullptr);
    k.complete = true;
    long lo = 0, hi = -1; // the slots the copied points reach
    for (int i = 0; i < np; ++i) {
        const qp::profile_point_type& pt = points[static_cast<std::size_t>(i)];
        const int n = std::min(pt.ncontrib, static_cast<int>(pt.contrib.size()));
        if (pt.contrib.lbound() != 1) {
            k.complete = false;
            continue;
        }
        if (n > 0) {
            lo = hi < lo ? pt.jref_first : std::min<long>(lo, pt.jref_first);
            hi = std::max<long>(hi, static_cast<long>(pt.jref_first) + n - 1);
        }
        const std::span<const float> c =
            n > 0 ? pt.contrib.span().first(static_cast<std::size_t>(n)) : std::span<const float>{};
        k.offset[static_cast<std::size_t>(i)] = static_cast<int>(k.contrib.size());
        k.count[static_cast<std::size_t>(i)] = std::max(n, 0);
        k.first[static_cast<std::size_t>(i)] = pt.jref_first;
        k.source_of[static_cast<std::size_t>(i)] = c.data();
        // (in the order of the slots, padded to a multiple of 8: packed_sum)
        k.contrib.insert(k.contrib.end(), c.rbegin(), c.rend());
        k.contrib.resize(k.contrib.size() + static_cast<std::size_t>((8 - c.size() % 8) % 8), 0.0f);
    }
    k.background_sum = background_sum_of(points, np, k.run_background);
    k.weight_first = lo;
    k.weight.assign(static_cast<std::size_t>(std::max(hi - lo + 1, 0L)), 0.0);
    for (int i = 0; i < np; ++i) {
        const std::size_t u = static_cast<std::size_t>(i);
        const int n = k.count[u];
        // (contribution n - 1 - j, copied at j, with slot first + j, as
        // contribution_sum pairs them)
        for (int j = 0; j < n; ++j)
            k.weight[static_cast<std::size_t>(k.first[u] + j - lo)] +=
                k.contrib[static_cast<std::size_t>(k.offset[u] + j)];
    }
    return k;
}

// Whether the slots' weights give the Bragg sum of all the points: the
// copy holds every point and its slots lie inside the F^2 column.
bool weights_hold(const packed_points_type& k, std::span<const float> f2, long f2_lo) {
    const long n = static_cast<long>(k.weight.size());
    return k.complete &&
           (n == 0 || (k.weight_first >= f2_lo && k.weight_first + n - f2_lo <= static_cast<long>(f2.size())));
}

// The Bragg sum of all the points (the sum of their sums S) from the
// slots' weights, in the order of the slots (where weights_hold).
float weighted_bragg_sum(const packed_points_type& k, std::span<const float> f2, long f2_lo) {
    const long n = static_cast<long>(k.weight.size());
    double t = 0.0;
    const float* f = n > 0 ? f2.data() + (k.weight_first - f2_lo) : nullptr;
    // (the F^2 lines, which the other members of a team have just written,
    // asked for together before the sum reads them one after the other; at
    // most the first 16 KiB of them, which the processor's first cache holds
    // until the sum comes to them)
    if (n > 0)
        krsl_platform::prefetch_lines(f, static_cast<std::size_t>(std::min<long>(n, 4096)) * sizeof(float));
    for (long s = 0; s < n; ++s) t += k.weight[static_cast<std::size_t>(s)] * static_cast<double>(f[s]);
    return static_cast<float>(t);
}

// The part of weighted_bragg_sum over the slots of rows row_lo .. row_hi - 1
// of the F^2 column, added to p.
void add_fit_part(const packed_points_type& k, std::span<const float> f2, long f2_lo, long row_lo, long row_hi,
                  detail::fit_part& p) {
    const long n = static_cast<long>(k.weight.size());
    const long lo = std::max(row_lo - k.weight_first, 0L), hi = std::min(row_hi - k.weight_first, n);
    if (lo >= hi) return;
    const float* f = f2.data() + (k.weight_first - f2_lo);
    double sum = p.sum, magnitude = p.magnitude;
    for (long s = lo; s < hi; ++s) {
        const double t = k.weight[static_cast<std::size_t>(s)] * static_cast<double>(f[s]);
        sum += t;
        magnitude += std::abs(t);
    }
    p = {sum, magnitude};
}

// Whether point u's record still has the count, first reflection and
// storage of its copy (a count below 0 is copied as 0).
[[gnu::always_inline]] inline bool copy_holds(const packed_points_type& k, std::size_t u,
                                              const qp::profile_point_type& pt) {
    const int n = k.count[u];
    // (by value: std::min and std::max return references, and one to the
    // size made the compiler keep it in memory at every point)
    const int size = static_cast<int>(pt.contrib.size()), held = pt.ncontrib < size ? pt.ncontrib : size;
    return n >= 0 && (held > 0 ? held : 0) == n && pt.jref_first == k.first[u] &&
           (n == 0 || pt.contrib.u_data() == k.source_of[u]);
}

} // namespace

bool detail::fit_sum_from_parts(const fit_part* parts, int count, long n, float& sum) {
    double s = 0.0, a = 0.0;
    for (int i = 0; i < count; ++i) {
        s += parts[i].sum;
        a += parts[i].magnitude;
    }
    if (!std::isfinite(s) || !std::isfinite(a) || n < 0) return false;
    // (every term a zero: the loop, from +0, gives +0)
    if (a == 0.0) {
        sum = 0.0f;
        return true;
    }
    // (a term's operations: its product, its additions in its part and in
    // the parts' sum, in either order at most n + count + 1)
    constexpr double u = 0x1p-53;
    const double k = static_cast<double>(n) + static_cast<double>(count) + 2.0;
    if (k * u >= 1.0e-3) return false;
    const double gamma = k * u / (1.0 - k * u);
    // Both sums within gamma A of the exact one, A the exact sum of the
    // magnitudes (a within gamma A of it: 1.0625 a bounds A); a result
    // flushed to zero (below the normal range: a product, or a sum of the
    // loop, of a part or of the parts) moves a sum by less than the least
    // normal double, at most 2 n times in the loop and 2 n + count in the
    // parts.
    const double e = 2.0 * gamma * a * 1.0625 + (4.0 * static_cast<double>(n) + 2.0 * count) * 0x1p-1022;
    // (the ends rounded outwards: each of s - e and s + e is within half a
    // unit of its last place of the exact end)
    const double lo = std::nextafter(s - e, -HUGE_VAL), hi = std::nextafter(s + e, HUGE_VAL);
    // (a conversion to float rounds every value between the ends to the
    // same float where it rounds both ends to it: it never decreases;
    // compared bit for bit, so that -0 and +0 differ)
    const float f_lo = static_cast<float>(lo), f_hi = static_cast<float>(hi);
    if (std::bit_cast<std::uint32_t>(f_lo) != std::bit_cast<std::uint32_t>(f_hi)) return false;
    sum = f_lo;
    return true;
}

void forget_profile_points() { packed.forced = true; }
long profile_points_copies() { return packed.version; }
long profile_points_from_records() { return sums_from_records; }

namespace {

// The variance of a point of yobs and yc with variance sigma2 in the
// weighting scheme of the pattern (the mean variance of the table, the
// scheme of the weighted profile with 0.04, the coefficients of the WGHT
// line, or sigma2 itself), at least 1e-10 as in the integrated form.
[[gnu::always_inline]] inline float point_variance(int ipat, float yo, float yc, float sigma2) {
    const auto& w = qp::wght(ipat);
    float v = sigma2;
    switch (qp::iwgt(ipat)) {
    case 1: v = qp::sprof.avg_sigma2; break;
    case 2: {
        const float g = (yo + 2.0f * yc) / 3.0f;
        v = sigma2 + 0.04f * g * g;
        break;
    }
    case 3: {
        const float p = w.f * yo + (1.0f - w.f) * yc;
        v = sigma2 + w.d + (w.a * p) * (w.a * p) + w.b * p;
        break;
    }
    default: break;
    }
    return std::max(v, 1.0e-10f);
}

// Work storage of the agreement: the sums of the points, the sums of the
// runs, and the cut of the runs among the members (member t takes runs
// cut[t] .. cut[t + 1] - 1), made for the points and the team size it
// was made for.  Each of the runs' sums has an array of its own, so that
// the sums that a pass reads after the members wrote them (every member
// the fit's, the caller the cost's) lie side by side.  The sums of run r
// are kept at run_at[r], the runs of each member from a cache line of
// their own on, and the points' sums begin on a line (a run's 64 sums fill
// whole lines): no two members write one line of this storage at once.
// (The points' records, which the members write too, are the table's.)
struct run_sums {
    // the sum of the run's points (the scale's fit where the weights cannot give it)
    krsl_platform::cache_line_vector<float> value;
    // the backgrounds of the run's points (as they stand)
    krsl_platform::cache_line_vector<float> background;
    // the run's part of the cost
    krsl_platform::cache_line_vector<float> agreement;
};
static_assert(point_run * sizeof(float) % krsl_platform::cache_line_bytes == 0,
              "a run's sums of its points fill whole cache lines");
struct profile_work {
    krsl_platform::cache_line_vector<float> point;
    run_sums run;
    std::vector<int> run_at;
    std::size_t run_room = 0; // the elements of each of the runs' sums
    // Each member's results of an evaluation, handed to the caller: its
    // runs' parts of the cost (see profile_agreement); made for the team's
    // size, once.
    std::unique_ptr<qm_iterate_calc_cw::member_results[]> results;
    // Each member's part of the Bragg sum of the scale's fit, over its
    // block of reflections (see profile_agreement), on a line of its own.
    struct alignas(krsl_platform::cache_line_bytes) fit_part_line {
        detail::fit_part part;
    };
    std::unique_ptr<fit_part_line[]> fit_parts;
    int results_size = 0;
    std::vector<int> cut;
    const qp::profile_point_type* cut_points = nullptr;
    int cut_np = -1;
    long cut_version = -1; // of the copy of the points (packed_points) it was made with
    bool slots_descend = false; // the points' reflections lie from the top slot down (see member_cut)
    // The slots that the copied points of each run read: run_slot_lo[r] ..
    // run_slot_hi[r] (none where lo > hi; from INT_MIN to INT_MAX where a
    // point of the run is not in the copy and is read from its record).
    std::vector<int> run_slot_lo, run_slot_hi;
    // The reflections of the evaluation's F^2 the cut was made for, and the
    // block of each member (joint: see member_cut).
    int cut_rlow = 0, cut_rhigh = -1;
    long cut_reflection_weight = 0;
    int cut_line_phase = -1;
    bool joint = false;
    std::vector<int> block_lo, block_hi;
};
profile_work work;

// The cut of the runs of the np points among `members` (work.cut), by the
// work of their points: the contributions of each point and a part of its
// own (reading its values, its intensity and agreement), which costs about
// as much as 64 contributions: with 4 the first member, whose points at
// low angles have the fewest contributions, took 2.6 times as long as the
// last.  Which member sums a run changes no value: the cut only shares the
// work out.  With it, whether the reflections of the points go from the
// top slot down as the points go on (work.slots_descend: a list in the
// order of the angles).
//
// When the evaluation computes the F^2 of the reflections rlow .. rhigh
// first (rlow <= rhigh), each member computes those its own points read
// first along the pattern (work.block_lo, block_hi: consecutive blocks
// that cover the reflections once, each cut between two of them moved to
// the nearest start of a cache line of the F^2 column, whose element 0 lies
// line_phase floats into its line; -1: unknown), so that it sums the runs
// that read its block alone before it waits for the others; the F^2 of a
// reflection weigh `reflection_weight` contributions in the cut, which then
// shares out the reflections and the points together (the points at low
// angles read few reflections).  Where a point is not in the copy (its
// slots unknown) or the team is one member, the reflections are cut by
// nuclear_job_block, member t taking the t-th block counted from the top
// when the slots descend, those its points read mostly (work.joint false).
// Made with the cut: where the sums of each run are kept (work.run_at,
// each member's runs from a cache line of their own on) and the room they
// take (work.run_room).
const std::vector<int>& member_cut(std::span<const qp::profile_point_type> points, int np, int runs, int members,
                                   int rlow, int rhigh, long reflection_weight, int line_phase) {
    // (made anew with every copy of the points too: a table of points made
    // anew may take the storage of the one before)
    if (static_cast<int>(work.cut.size()) == members + 1 && work.cut_points == points.data() && work.cut_np == np &&
        work.cut_version == packed.version && work.cut_rlow == rlow && work.cut_rhigh == rhigh &&
        work.cut_reflection_weight == reflection_weight && work.cut_line_phase == line_phase)
        return work.cut;
    int first_slot = 0, last_slot = 0;
    for (int i = 0; i < np && first_slot == 0; ++i)
        if (points[static_cast<std::size_t>(i)].ncontrib > 0) first_slot = points[static_cast<std::size_t>(i)].jref_first;
    for (int i = np - 1; i >= 0 && last_slot == 0; --i)
        if (points[static_cast<std::size_t>(i)].ncontrib > 0) last_slot = points[static_cast<std::size_t>(i)].jref_first;
    work.slots_descend = first_slot > last_slot;
    // The slots each run's copied points read.
    work.run_slot_lo.assign(static_cast<std::size_t>(runs), std::numeric_limits<int>::max());
    work.run_slot_hi.assign(static_cast<std::size_t>(runs), std::numeric_limits<int>::min());
    bool known = true;
    for (int q = 0; q < runs; ++q) {
        int& lo = work.run_slot_lo[static_cast<std::size_t>(q)];
        int& hi = work.run_slot_hi[static_cast<std::size_t>(q)];
        for (int i = q * point_run; i < std::min(np, (q + 1) * point_run); ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            const int n = u < packed.count.size() ? packed.count[u] : -1;
            if (n < 0) {
                lo = std::numeric_limits<int>::min();
                hi = std::numeric_limits<int>::max();
                known = false;
                break;
            }
            if (n == 0) continue;
            lo = std::min(lo, packed.first[u]);
            hi = std::max(hi, packed.first[u] + n - 1);
        }
    }
    // The reflections each run is the first along the pattern to read (the
    // first run those before the first point's slots along the pattern,
    // the last those beyond the last point's).
    work.joint = known && members > 1 && runs > 0 && rlow <= rhigh;
    std::vector<long> fresh(static_cast<std::size_t>(runs), 0);
    if (work.joint) {
        long edge = work.slots_descend ? rhigh + 1L : rlow - 1L; // the reflections beyond it are taken
        for (int q = 0; q < runs; ++q) {
            const std::size_t u = static_cast<std::size_t>(q);
            if (work.run_slot_lo[u] > work.run_slot_hi[u]) continue;
            if (work.slots_descend) {
                const long lo = std::max<long>(work.run_slot_lo[u], rlow);
                if (lo < edge) fresh[u] = edge - lo, edge = lo;
            } else {
                const long hi = std::min<long>(work.run_slot_hi[u], rhigh);
                if (hi > edge) fresh[u] = hi - edge, edge = hi;
            }
        }
        fresh[static_cast<std::size_t>(runs) - 1] += work.slots_descend ? edge - rlow : rhigh - edge;
    }
    // The cut of the runs by their work (with the reflections each reads
    // first, or without); the largest share of a member.
    constexpr long point_weight = 64; // a point's own work, in contributions
    auto cut_runs = [&](bool with_reflections) {
        std::vector<long> end_of(static_cast<std::size_t>(runs) + 1, 0);
        for (int r = 0; r < runs; ++r) {
            long w = with_reflections ? reflection_weight * fresh[static_cast<std::size_t>(r)] : 0;
            for (int i = r * point_run; i < std::min(np, (r + 1) * point_run); ++i)
                w += point_weight + std::max(points[static_cast<std::size_t>(i)].ncontrib, 0);
            end_of[static_cast<std::size_t>(r) + 1] = end_of[static_cast<std::size_t>(r)] + w;
        }
        const long total = end_of[static_cast<std::size_t>(runs)];
        work.cut.assign(static_cast<std::size_t>(members) + 1, runs);
        work.cut[0] = 0;
        int r = 0;
        for (int t = 1; t < members; ++t) {
            // The first run that ends beyond t / members of the work, or the one
            // before it when that ends nearer.
            const long aim = total * t / members;
            while (r < runs && end_of[static_cast<std::size_t>(r) + 1] <= aim) ++r;
            int c = r;
            if (r < runs &&
                aim - end_of[static_cast<std::size_t>(r)] > end_of[static_cast<std::size_t>(r) + 1] - aim)
                c = r + 1;
            work.cut[static_cast<std::size_t>(t)] = std::max(c, work.cut[static_cast<std::size_t>(t) - 1]);
        }
        long largest = 0;
        for (int t = 0; t < members; ++t)
            largest = std::max(largest, end_of[static_cast<std::size_t>(work.cut[static_cast<std::size_t>(t) + 1])] -
                                            end_of[static_cast<std::size_t>(work.cut[static_cast<std::size_t>(t)])]);
        return std::pair<long, long>{largest, total};
    };
    if (work.joint) {
        // A run that reads many reflections first (few runs, or reflections
        // that no point reads, which go with the first or the last run) is
        // not shared: where a member's share passes 5/4 of the even one, the
        // reflections are cut by nuclear_job_block and the runs by their
        // points alone.
        const auto [largest, total] = cut_runs(true);
        if (runs < members || 4 * largest * members > 5 * total) work.joint = false;
    }
    if (!work.joint) (void)cut_runs(false);
    // Each member's block of reflections: those its runs read first.
    work.block_lo.assign(static_cast<std::size_t>(members), 0);
    work.block_hi.assign(static_cast<std::size_t>(members), 0);
    if (work.joint) {
        long at = 0; // reflections taken, counted from the end the points begin at
        const long count = rhigh - rlow + 1L;
        for (int t = 0; t < members; ++t) {
            long n = 0;
            for (int q = work.cut[static_cast<std::size_t>(t)]; q < work.cut[static_cast<std::size_t>(t) + 1]; ++q)
                n += fresh[static_cast<std::size_t>(q)];
            // (as block lo .. hi - 1 of the job's reflections, counted from rlow)
            const long lo = work.slots_descend ? count - at - n : at;
            work.block_lo[static_cast<std::size_t>(t)] = static_cast<int>(lo);
            work.block_hi[static_cast<std::size_t>(t)] = static_cast<int>(lo + n);
            at += n;
        }
        // (side by side, they cover every reflection once: the fresh
        // reflections of the runs add up to the count)
        // Each cut between two blocks moved to the nearest start of a cache
        // line of the F^2 column, where the blocks are 32 reflections or
        // longer on average, as the blocks of nuclear_job_block are: a line
        // that two members write (the F^2, A and B of the last reflections
        // of one block and the first of the next) went from one to the other
        // as the later of them wrote it, and its member then waited for the
        // line before it could count itself in at the wait for every block
        // (an eight-thread search 0.99 of its time).
        if (line_phase >= 0 && count >= 32L * members) {
            // (the blocks lie side by side in the members' order, from the
            // highest member down where the slots descend: an order taken
            // from the blocks' starts put an empty block after the one
            // above it that starts where it does, and the cuts then left
            // the reflections of that one to nobody)
            std::vector<int> order(static_cast<std::size_t>(members));
            for (int t = 0; t < members; ++t)
                order[static_cast<std::size_t>(t)] = work.slots_descend ? members - 1 - t : t;
            for (std::size_t e = 1; e < order.size(); ++e) {
                const auto below = static_cast<std::size_t>(order[e - 1]), above = static_cast<std::size_t>(order[e]);
                const long cut = qm_single_xtal::nuclear_line_cut(work.block_lo[above], count, line_phase);
                const int moved = static_cast<int>(std::clamp<long>(cut, work.block_lo[below], work.block_hi[above]));
                work.block_hi[below] = moved;
                work.block_lo[above] = moved;
            }
        }
    }
    // (each member's runs from a line of their own on)
    work.run_at.assign(static_cast<std::size_t>(runs), 0);
    std::size_t at = 0;
    for (int t = 0; t < members; ++t) {
        at = krsl_platform::whole_cache_lines(at, sizeof(float));
        for (int q = work.cut[static_cast<std::size_t>(t)]; q < work.cut[static_cast<std::size_t>(t) + 1]; ++q)
            work.run_at[static_cast<std::size_t>(q)] = static_cast<int>(at++);
    }
    work.run_room = at;
    work.cut_points = points.data();
    work.cut_np = np;
    work.cut_version = packed.version;
    work.cut_rlow = rlow;
    work.cut_rhigh = rhigh;
    work.cut_reflection_weight = reflection_weight;
    work.cut_line_phase = line_phase;
    return work.cut;
}

// The fit of the scale (renormalisation's test, without its count).
struct fit_type {
    float calculated = 0.0f, observed = 0.0f;
};
// What the members of an evaluation's job read of the call (see
// profile_agreement) and stays from one call to the next, stored whole only
// when something in it changed (a value left out of an assignment member by
// member would go stale unseen).
struct evaluation_call {
    int ipat = 0, np = 0, runs = 0;
    qp::profile_point_type* points = nullptr;
    std::size_t points_size = 0;
    const float* f2 = nullptr;
    std::size_t f2_size = 0;
    long f2_lo = 0;
    bool renormalise = false, weighted = false, by_weights = false, again = false, with_reflections = false;
    const int* run_at = nullptr;
    qm_single_xtal::nuclear_values_job reflections; // (a default job without reflections)
    bool operator==(const evaluation_call&) const = default;
};
// The call's inputs, the scale (on a line of its own: it changes at most
// evaluations), and what the members give back, on another: the fit that
// the caller's member keeps, the points summed from their records and the
// flag of backgrounds that moved.
// There is one: one evaluation at a time, as with `work` and `packed`.
struct evaluation_inputs {
    evaluation_call call;
    alignas(krsl_platform::cache_line_bytes) float start_scale = 0.0f;
    alignas(krsl_platform::cache_line_bytes) fit_type fitted;
    float cost_sum = 0.0f; // the runs' parts of the cost summed in their order (the caller's)
    std::atomic<int> read_from_record{0};
    // (set by a member whose runs' backgrounds are no longer the copy's)
    std::atomic<int> backgrounds_moved{0};
};
evaluation_inputs job_inputs;
// The sum of one of the runs' sums over the runs in their order (each run's
// where run_at keeps it).
float runs_sum(const krsl_platform::cache_line_vector<float>& part, int runs) {
    float t = 0.0f;
    for (int r = 0; r < runs; ++r) t += part[static_cast<std::size_t>(work.run_at[static_cast<std::size_t>(r)])];
    return t;
}

// The agreement over the points of the special-profile table (the F^2 of
// the reflections as they stand): the scale first fitted to the observed
// sum when nscalef asks for it, the intensity of every point stored in its
// record, the cost, and on request the points for the plot.
//
// The fitted scale is the one whose points sum to the observed sum: the
// scaled Bragg sum equals the observed sum less the backgrounds, which the
// scale does not touch.  It depends on the configuration alone, not on the
// scale the call finds (a factor observed / calculated with the
// backgrounds in both sums would only move the scale part of the way, a
// step that depends on where the scale stands: the cost of the start,
// from the file's scale, would not be that configuration's).
//
// The Bragg sum of the fit, the sum of the points' sums S over their
// contributions, is the sum over the reflections of F^2 times the
// reflection's weight, the sum of its contributions over the points (made
// with the copy of the contributions, in the points' order; summed in
// double precision, in the reflections' order), and the backgrounds' sum
// is the copy's too: the fit needs no pass over the points.  One pass over
// the runs then takes each point's sum S (a call for the run), its
// intensity scale S + b at the fitted scale and its agreement (a loop of
// the run's points).  The evaluation is one job of the team: with
// `reflections` (a nuclear phase begun by begin_nuclear_values) the F^2 of
// the reflections are computed first, each member its block; it then
// counts itself in, sums those of its runs that read its block alone until
// every member has come, waits for the others and takes the fit from every
// reflection (the same value on every member; the caller keeps it in the
// scale), then the rest of its points.  The corrections deferred to one
// thread follow the job, on the caller: the points do not read them.  A point read from its record
// rather than from the copy (other contributions given it meanwhile), which
// the weights do not hold, or a run whose backgrounds no longer sum to the
// copy's sum of that run (each member looks at the runs it sums) make the
// evaluation again from a new copy, with the F^2 it made.
// Where the copy cannot give the weights (a point it does not hold, or
// slots outside the F^2 column), a first pass sums the points' S and
// backgrounds, the members wait for each other and take the fit from the
// runs' sums in their order, and a second pass takes the intensities and
// their agreement.  The job and what its members read of the call
// (job_inputs) are kept from one call to the next, not built on its stack.
void profile_agreement(int ipat, int iph, float& cost, bool plot,
                       const qm_single_xtal::nuclear_values_job* reflections, bool again = false) {
    auto& sp = qp::sprof;
    const int np = std::clamp(sp.npoints, 0, static_cast<int>(sp.points.size()));
    const int runs = (np + point_run - 1) / point_run;
    work.point.resize(static_cast<std::size_t>(np));
    const std::span<qp::profile_point_type> points = np > 0 ? sp.points.span() : std::span<qp::profile_point_type>{};
    const std::span<const float> f2 = qp::ff.column(ipat);
    const long f2_lo = qp::ff.lbound(1);
    const bool renormalise = qp::nscalef != 0;
    const float start_scale = qp::par(iph, 1, ipat);
    const bool weighted = qp::weight_sim;
    fit_type& fitted = job_inputs.fitted; // the caller's
    const packed_points_type& pk = packed_points(points, np);
    // The Bragg sum of the fit from the slots' weights where the copy of the
    // points allows it, so that one pass over the points gives their
    // intensities and the cost; otherwise the points' sums, in a pass of
    // their own before the fit.
    const bool by_weights = renormalise && weights_hold(pk, f2, f2_lo);
    std::atomic<int>& read_from_record = job_inputs.read_from_record; // the points summed from their records
    if (read_from_record.load(std::memory_order_relaxed) != 0) read_from_record.store(0, std::memory_order_relaxed);
    std::atomic<int>& backgrounds_moved = job_inputs.backgrounds_moved;
    if (backgrounds_moved.load(std::memory_order_relaxed) != 0) backgrounds_moved.store(0, std::memory_order_relaxed);
    // The team the job takes is the one for its larger part: the runs, or
    // the reflections (a profile of a few points a reflection, a few runs,
    // still shares out its reflections).
    const int items = reflections != nullptr ? std::max(runs, reflections->rhigh - reflections->rlow + 1) : runs;
    // (the cut, work.cut, which the members read; the F^2 of a reflection,
    // the terms of the moved atom made again for every operator of the
    // group, weigh some 150 contributions an operator in the cut: clocked on
    // eight threads, a reflection of P n m a (its 4 operators given, the
    // centre of symmetry implied) took 190 to 250 ticks of the time-stamp
    // counter, a point some 13 and a
    // contribution a fraction of one, where a point weighs 64 and its
    // contributions one each)
    const int team_size = qm_iterate_calc_cw::members_in_place(items);
    if (work.results_size < team_size) {
        work.results = std::make_unique<qm_iterate_calc_cw::member_results[]>(static_cast<std::size_t>(team_size));
        work.fit_parts = std::make_unique<profile_work::fit_part_line[]>(static_cast<std::size_t>(team_size));
        work.results_size = team_size;
    }
    (void)member_cut(points, np, runs, team_size,
                     reflections != nullptr ? reflections->rlow : 0, reflections != nullptr ? reflections->rhigh : -1,
                     reflections != nullptr ? 150L * std::max(reflections->nops, 1) : 0L,
                     reflections != nullptr ? qm_single_xtal::nuclear_job_phase(*reflections) : -1);
    // (the positions of the runs' sums are made with the cut, every one
    // below run_room: the runs' sums are then read and written unchecked)
    if (work.run_at.size() != static_cast<std::size_t>(runs))
        qi::stop_cond(" => The sums of the runs of the profile points were not laid out for their " +
                          std::to_string(runs) + " runs (run_at)",
                      1);
    for (krsl_platform::cache_line_vector<float>* v : {&work.run.value, &work.run.background, &work.run.agreement})
        v->resize(work.run_room);
    const int* const run_at = work.run_at.data();
    // What the members read, kept where it stays from one evaluation to the
    // next (stored only when it changed): built anew on this call's stack,
    // the job's inputs and function objects were lines that every member
    // fetched one after the other at the job's start, and that the next
    // evaluation's stores took back from all of them.  The evaluation made
    // again stores them anew, and this call reads nothing of them after it.
    evaluation_inputs& in = job_inputs;
    const evaluation_call call{.ipat = ipat,
                               .np = np,
                               .runs = runs,
                               .points = points.data(),
                               .points_size = points.size(),
                               .f2 = f2.data(),
                               .f2_size = f2.size(),
                               .f2_lo = f2_lo,
                               .renormalise = renormalise,
                               .weighted = weighted,
                               .by_weights = by_weights,
                               .again = again,
                               .with_reflections = reflections != nullptr,
                               .run_at = run_at,
                               .reflections = reflections != nullptr ? *reflections
                                                                     : qm_single_xtal::nuclear_values_job{}};
    if (!(in.call == call)) in.call = call;
    // (compared bit for bit: a scale of -0 is not that of +0)
    if (std::bit_cast<std::uint32_t>(in.start_scale) != std::bit_cast<std::uint32_t>(start_scale))
        in.start_scale = start_scale;
    static const std::function<void(int, int)> evaluation = [](int t, int members) {
        // (the lines of the kept terms that the caller changed since the
        // last evaluation asked for together, ahead of the reads of the
        // reflections' F^2, where the job computes them: an eight-thread
        // search 0.98 of its time)
        if (job_inputs.call.with_reflections && !job_inputs.call.again) qm_sim_anl::prefetch_kept_terms();
        const evaluation_call& in = job_inputs.call;
        const int ipat = in.ipat, np = in.np, runs = in.runs;
        const std::span<qp::profile_point_type> points(in.points, in.points_size);
        const std::span<const float> f2(in.f2, in.f2_size);
        const long f2_lo = in.f2_lo;
        const bool renormalise = in.renormalise, weighted = in.weighted, by_weights = in.by_weights, again = in.again;
        // (the scale, which the caller writes where it changed, at most
        // evaluations, asked for now and read after the reflections' F^2,
        // which do not need it: a load of it here waited for the line at the
        // start of the member's work)
        __builtin_prefetch(&job_inputs.start_scale);
        const packed_points_type& pk = packed;
        const std::vector<int>& cut = work.cut;
        const int* const run_at = in.run_at;
        const qm_single_xtal::nuclear_values_job* const reflections = in.with_reflections ? &in.reflections : nullptr;
        const auto& sp = qp::sprof;
        auto run_points = [np](int r, auto&& each) {
            const int lo = r * point_run, hi = std::min(np, lo + point_run);
            float t = 0.0f;
            for (int i = lo; i < hi; ++i) each(i, t);
            return t;
        };
        auto fitted_scale = [](const fit_type& f, float start_scale) {
            float g = 1.0f;
            return renormalisation_factor(f.calculated, f.observed, g) ? start_scale * g : start_scale;
        };
        fit_type& fitted = job_inputs.fitted;
        std::atomic<int>& read_from_record = job_inputs.read_from_record;
        // (the cut is made for the team's size: a part of each member)
        const bool own = static_cast<int>(cut.size()) == members + 1;
        const auto runs_lo = [&](int m) { return own ? cut[static_cast<std::size_t>(m)] : (m == 0 ? 0 : runs); };
        const auto runs_hi = [&](int m) { return own ? cut[static_cast<std::size_t>(m) + 1] : runs; };
        const int r_lo = runs_lo(t), r_hi = runs_hi(t);
        if (members > work.results_size)
            qi::stop_cond(ktr::format("(a,i0,a)", " => The results of the cost's thread team were not made for its ",
                                      members, " members"),
                          1);
        // The end of the member's part: the runs' parts of the cost handed
        // to the caller, up to 14 on the line of the member's results, the
        // rest where the runs keep them (read by the caller once the results
        // are handed); on the caller, every member's taken in the order of
        // the runs, summed as one loop over the runs in their order would
        // (the same value whatever the number of threads).  Taken from one
        // line a member, after the last member's last work, rather than
        // after a count of ended parts that every member adds to and then
        // each member's runs' lines: an eight-thread search 0.97 of its time.
        auto end_part = [&]() __attribute__((always_inline)) {
            constexpr int on_line = qm_iterate_calc_cw::member_results::values;
            const float* const parts = work.run.agreement.data();
            if (t != 0) {
                qm_iterate_calc_cw::member_results& mine = work.results[static_cast<std::size_t>(t)];
                for (int r = r_lo; r < std::min(r_hi, r_lo + on_line); ++r)
                    mine.value[static_cast<std::size_t>(r - r_lo)] = parts[run_at[r]];
                qm_iterate_calc_cw::hand_results(mine);
                return;
            }
            float total = 0.0f;
            for (int r = r_lo; r < r_hi; ++r) total += parts[run_at[r]];
            qm_iterate_calc_cw::take_member_results(
                work.results.get(), members,
                [&](int m) {
                    const qm_iterate_calc_cw::member_results& theirs = work.results[static_cast<std::size_t>(m)];
                    const int lo = runs_lo(m), hi = runs_hi(m);
                    for (int r = lo; r < hi; ++r)
                        total += r - lo < on_line ? theirs.value[static_cast<std::size_t>(r - lo)] : parts[run_at[r]];
                },
                // (a step of the last sweep's snapshot, while the members end
                // their parts)
                [] { sweep_files_while_waiting(); });
            job_inputs.cost_sum = total;
        };
        int from_record = 0; // the member's points summed from their records
        // The sums S of run r's points over their contributions (kept for
        // their intensities): from the copy in one call; a point whose
        // record no longer matches its copy (copy_holds), or whose slots
        // leave the F^2 column, then takes its sum from its record
        // (point_sum, which stops the run naming the column where the
        // record leaves it).
        const long f2_size = static_cast<long>(f2.size());
        // (the sums from the copy, and the points that take theirs from
        // elsewhere, reading the column's elements read_lo .. read_hi - 1)
        auto copied_sums = [&](int r, long read_lo, long read_hi) __attribute__((always_inline)) {
            const int lo = r * point_run, hi = std::min(np, lo + point_run);
            std::uint64_t own_sum =
                read_lo == 0 && read_hi == f2_size
                    ? packed_run_sums(lo, hi, pk.count.data(), pk.offset.data(), pk.first.data(), pk.contrib.data(),
                                      f2.data(), f2_lo, f2_size, work.point.data() + lo)
                    : block_run_sums(lo, hi, pk.count.data(), pk.offset.data(), pk.first.data(), pk.contrib.data(),
                                     f2.data(), f2_lo, read_lo, read_hi, work.point.data() + lo);
            for (int i = lo; i < hi; ++i)
                if (!copy_holds(pk, static_cast<std::size_t>(i), points[static_cast<std::size_t>(i)]))
                    own_sum |= std::uint64_t{1} << (i - lo);
            return own_sum;
        };
        auto run_sums = [&](int r) __attribute__((always_inline)) {
            const int lo = r * point_run;
            for (std::uint64_t m = copied_sums(r, 0, f2_size); m != 0; m &= m - 1) {
                const std::size_t u = static_cast<std::size_t>(lo + std::countr_zero(m));
                ++from_record;
                work.point[u] = point_sum(points[u], f2, f2_lo, ipat);
            }
        };
        // The intensity of point i at `scale`, and its part of the cost.
        // (made inline in its loops: called, it made a one-thread search
        // some 5 % slower, in runs side by side)
        // (the records, the sums and the kind of cost held in locals of
        // their own, which the loop's lambdas take by reference: read
        // through a reference to the job's state, they were loaded again at
        // every point)
        qp::profile_point_type* const records = points.data();
        const float* const sums = work.point.data();
        const bool weighted_cost = weighted;
        auto agree = [&](int i, float scale, float& t_sum, float& backgrounds) __attribute__((always_inline)) {
            qp::profile_point_type& pt = records[i];
            backgrounds += pt.backg;
            pt.ycal = scale * sums[i] + pt.backg;
            const float d = pt.yobs - pt.ycal;
            if (weighted_cost) t_sum += d * d / point_variance(ipat, pt.yobs, pt.ycal, pt.sigma2);
            else t_sum += std::abs(d);
        };
        // The F^2 of the member's block of reflections first (made again from
        // a new copy, the evaluation has its F^2 already).  The runs whose
        // points read the block's F^2 alone are summed before the member
        // waits for the others (a member with a shorter block, or that
        // started sooner, would wait idle), the others after it.  A sum is
        // the same value whenever it is taken.
        // The fit's Bragg sum from parts where the members compute F^2 in
        // blocks that cover the job's reflections once and then meet: each
        // sums the terms of its block before it counts itself in (in its
        // cache), every member adds the parts after the wait, and the
        // bounds of the rounding of the loop over the terms and of the
        // parts' sum prove which float the loop gives (see
        // fit_sum_from_parts): the loop over every slot, which read the F^2
        // of all the members and added them one after the other, took
        // 1,200 to 1,700 ticks of the time-stamp counter of every member
        // after the wait on eight threads.
        const bool fit_by_parts = by_weights && renormalise && members > 1 && reflections != nullptr && !again;
        thread_local std::vector<unsigned char> summed; // the member's runs summed before the wait
        if (summed.size() < static_cast<std::size_t>(runs)) summed.resize(static_cast<std::size_t>(runs));
        for (int r = r_lo; r < r_hi; ++r) summed[static_cast<std::size_t>(r)] = 0;
        if (reflections != nullptr && !again) {
            if (detail::member_held_back == t) std::this_thread::sleep_for(std::chrono::microseconds(500));
            const int b = own && work.slots_descend ? members - 1 - t : t;
            const qm_single_xtal::block_bounds block =
                own && work.joint ? qm_single_xtal::block_bounds{work.block_lo[static_cast<std::size_t>(t)],
                                                                 work.block_hi[static_cast<std::size_t>(t)]}
                                  : qm_single_xtal::nuclear_job_block(*reflections, b, members);
            qm_single_xtal::nuclear_values_range(*reflections, block);
            const int first_row = reflections->rlow + block.lo, last_row = reflections->rlow + block.hi - 1;
            if (fit_by_parts) {
                // (the member's part of the fit's Bragg sum, over its block; the
                // caller's also over the slots outside the job's reflections)
                detail::fit_part p;
                add_fit_part(pk, f2, f2_lo, first_row, last_row + 1L, p);
                if (t == 0) {
                    add_fit_part(pk, f2, f2_lo, std::numeric_limits<long>::min() / 2, reflections->rlow, p);
                    add_fit_part(pk, f2, f2_lo, reflections->rhigh + 1L, std::numeric_limits<long>::max() / 2, p);
                }
                work.fit_parts[static_cast<std::size_t>(t)].part = p;
            }
            const bool slots_known = work.run_slot_lo.size() == static_cast<std::size_t>(runs) &&
                                     work.run_slot_hi.size() == static_cast<std::size_t>(runs);
            const int arrival = qm_iterate_calc_cw::arrive_at_members();
            for (int r = r_lo; slots_known && r < r_hi; ++r) {
                if (qm_iterate_calc_cw::members_arrived(arrival)) break;
                const std::size_t q = static_cast<std::size_t>(r);
                if (work.run_slot_lo[q] < first_row || work.run_slot_hi[q] > last_row) continue;
                // (a point read from its record, or outside the member's block
                // of F^2, waits; no element of another member's block read)
                const bool whole = copied_sums(r, std::max<long>(first_row - f2_lo, 0),
                                               std::min<long>(last_row + 1L - f2_lo, f2_size)) == 0;
                summed[q] = whole ? 1 : 0;
                if (whole && detail::member_held_back >= 0)
                    detail::runs_summed_before_wait.fetch_add(1, std::memory_order_relaxed);
            }
            qm_iterate_calc_cw::wait_for_members_after(arrival);
            if (fit_by_parts && slots_known) {
                // (the F^2 of the other members that the member's runs still to
                // sum read, asked for together: the fit no longer reads the
                // whole column after the wait)
                long lo = std::numeric_limits<long>::max(), hi = std::numeric_limits<long>::min();
                for (int r = r_lo; r < r_hi; ++r) {
                    const std::size_t q = static_cast<std::size_t>(r);
                    if (summed[q] != 0 || work.run_slot_lo[q] > work.run_slot_hi[q]) continue;
                    lo = std::min<long>(lo, work.run_slot_lo[q]);
                    hi = std::max<long>(hi, work.run_slot_hi[q]);
                }
                lo = std::max(lo, f2_lo);
                hi = std::min(hi, f2_lo + f2_size - 1);
                if (lo <= hi)
                    krsl_platform::prefetch_lines(f2.data() + (lo - f2_lo),
                                                  static_cast<std::size_t>(std::min(hi - lo + 1, 4096L)) * sizeof(float));
            }
        }
        const auto sums_of = [&](int r) __attribute__((always_inline)) {
            if (summed[static_cast<std::size_t>(r)] == 0) run_sums(r);
        };
        const float start_scale = job_inputs.start_scale;
        float scale = start_scale;
        if (renormalise && !by_weights) {
            for (int r = r_lo; r < r_hi; ++r) {
                sums_of(r);
                float backgrounds = 0.0f;
                const std::size_t k = static_cast<std::size_t>(run_at[r]);
                work.run.value[k] = run_points(r, [&](int i, float& t_sum) {
                    t_sum += sums[i];
                    backgrounds += records[i].backg;
                });
                work.run.background[k] = backgrounds;
            }
            qm_iterate_calc_cw::wait_for_members();
            const fit_type f{start_scale * runs_sum(work.run.value, runs),
                             sp.sum_yobs - runs_sum(work.run.background, runs)};
            scale = fitted_scale(f, start_scale);
            if (t == 0) fitted = f;
            float unused = 0.0f;
            for (int r = r_lo; r < r_hi; ++r)
                work.run.agreement[static_cast<std::size_t>(run_at[r])] =
                    run_points(r, [&](int i, float& t_sum) { agree(i, scale, t_sum, unused); });
            if (from_record != 0) read_from_record.fetch_add(from_record, std::memory_order_relaxed);
            end_part();
            return;
        }
        if (renormalise) {
            // (every member the same sum, as the loop over the slots in their
            // order gives it: from the members' parts where their bounds
            // prove it, otherwise from the loop)
            float bragg = 0.0f;
            // (the parts side by side for the sum; a team of more than 64
            // members runs the loop)
            constexpr int most_parts = 64;
            detail::fit_part parts[most_parts];
            bool from_parts = fit_by_parts && members <= most_parts;
            if (from_parts) {
                for (int m = 0; m < members; ++m) parts[m] = work.fit_parts[static_cast<std::size_t>(m)].part;
                from_parts = detail::fit_sum_from_parts(parts, members, static_cast<long>(pk.weight.size()), bragg);
                if (t == 0) ++(from_parts ? detail::fits_from_parts : detail::fits_by_loop);
            }
            if (!from_parts) bragg = weighted_bragg_sum(pk, f2, f2_lo);
            const fit_type f{start_scale * bragg, sp.sum_yobs - pk.background_sum};
            scale = fitted_scale(f, start_scale);
            if (t == 0) fitted = f;
        }
        // The sums S of a run's points first, then the points' intensities
        // and agreement in a loop of their own, which makes no call
        // (point_variance is made inline in it): a call in it (a sum for
        // each point) would keep the run's two sums in memory, each
        // addition waiting for the store before it.  The backgrounds as they
        // stand are summed by runs as the copy's sums were and compared with
        // them here, bit for bit (a run the copy does not have differs): the
        // caller then reads one flag after the job rather than every
        // member's sums.
        bool moved = false;
        const std::size_t copied_runs = pk.run_background.size();
        for (int r = r_lo; r < r_hi; ++r) {
            sums_of(r);
            float backgrounds = 0.0f;
            const std::size_t k = static_cast<std::size_t>(run_at[r]);
            work.run.agreement[k] = run_points(r, [&](int i, float& t_sum) { agree(i, scale, t_sum, backgrounds); });
            const std::size_t q = static_cast<std::size_t>(r);
            moved = moved || q >= copied_runs ||
                    std::bit_cast<std::uint32_t>(backgrounds) != std::bit_cast<std::uint32_t>(pk.run_background[q]);
        }
        if (moved) job_inputs.backgrounds_moved.store(1, std::memory_order_relaxed);
        if (from_record != 0) read_from_record.fetch_add(from_record, std::memory_order_relaxed);
        end_part();
    };
    qm_iterate_calc_cw::for_each_member_handing_results(items, evaluation);
    // (added only when some were: the count is a line the caller writes at
    // no other time, and in the builds measured the linker put it beside
    // the evaluation's function, which every member reads as the job
    // starts: a store at every evaluation took that line from them)
    if (const int k = read_from_record.load(std::memory_order_relaxed); k != 0) sums_from_records += k;
    // A point whose record no longer matches its copy (other contributions
    // given it meanwhile) was read from its record, which the slots'
    // weights of the fit do not hold, or a background was changed since
    // the copy's sums: the evaluation is made again from a new copy (with
    // the F^2 it has).
    if (by_weights && !again &&
        (read_from_record.load(std::memory_order_relaxed) != 0 ||
         backgrounds_moved.load(std::memory_order_relaxed) != 0)) {
        forget_profile_points();
        profile_agreement(ipat, iph, cost, plot, reflections, true);
        return;
    }
    // The corrections deferred to one thread (those of reflections beyond
    // the sphere with an extinction model, which set the error pair in the
    // reflections' order): the points read F^2 alone, not the corrections.
    if (reflections != nullptr) qm_single_xtal::finish_nuclear_values(*reflections);
    if (renormalise) {
        float g = 1.0f;
        if (renormalisation(fitted.calculated, fitted.observed, g)) qp::par(iph, 1, ipat) = start_scale * g;
    }
    const float sum = job_inputs.cost_sum;
    cost = weighted ? sum / static_cast<float>(np - qp::nrell) : 100.0f * sum / sp.sum_yobs;
    if (plot) {
        const int m = std::min<int>(np, static_cast<int>(qp::yc.ubound(1)));
        for (int i = 1; i <= m; ++i) {
            const auto& pt = sp.points(i);
            qp::y(i, ipat) = pt.yobs;
            qp::yc(i, ipat) = pt.ycal;
            qp::txv(i, ipat) = pt.xpos;
        }
        qp::npts(ipat) = m;
    }
}

} // namespace

bool profile_cost(int ipat) { return qp::iot(ipat) == -1 || qp::iot(ipat) == -2; }

std::string profile_points_refusal(int ipat, int iph, int ilow, int ihigh) {
    const auto& sp = qp::sprof;
    const std::string file = quelmark_inout::special_profile_name(qi::fileprof(ipat).view());
    const int np = std::clamp(sp.npoints, 0, static_cast<int>(sp.points.size()));
    if (np < 1)
        return file + ": the file lists no profile point the annealing could fit (Ipr = " +
               std::to_string(qp::iot(ipat)) + ")";
    // The reflection numbers of the file count from the top slot down.
    auto number = [](int slot) { return qp::maxreflx - slot + 1; };
    for (int i = 1; i <= np; ++i) {
        const auto& pt = sp.points(i);
        if (pt.ncontrib <= 0) continue; // the background alone
        const int last = pt.jref_first + pt.ncontrib - 1;
        const bool inside = pt.jref_first >= ilow && last <= ihigh && last == pt.jref_last &&
                            static_cast<int>(pt.contrib.size()) == pt.ncontrib;
        if (!inside)
            return ktr::format("(2a,i0,a,f0.3,a,i0,a,i0,a,i0,a,i0,a,i0)", file, ": point ", i, " (at ", pt.xpos,
                               ") takes reflections ", number(pt.jref_last), " to ",
                               number(pt.jref_last) + pt.ncontrib - 1, "; phase ", iph, " has reflections ",
                               number(ihigh), " to ", number(ilow));
    }
    if (qp::weight_sim && np - qp::nrell <= 0)
        return ktr::format("(2a,i0,a,i0,a)", file, ": ", np, " profile points for ", qp::nrell,
                           " parameters (Nre): the weighted annealing cost has no degree of freedom");
    if (!qp::weight_sim && !(sp.sum_yobs > 0.0f))
        return file + ": the observed intensities of its points sum to 0 or less: the annealing cost (profile "
                      "R-factor) has a zero denominator";
    return {};
}

std::string non_finite_cost_cause(int ipat, int iph, int ihigh, int ilow, float cost) {
    const bool profile = profile_cost(ipat);
    const bool flipping = qm_single_xtal::flipping_phase(iph, ipat);
    // (the points scale the sums of their reflections' F^2: a reflection's
    // intensity there is its F^2 and correction alone)
    const std::string reflection = qm_iterate_calc_cw::first_non_finite_intensity(ipat, ilow, ihigh, [&](int r) {
        return profile || flipping ? 1.0f : qp::par(iph, cost_scale_slot(qp::icod(r, ipat)), ipat);
    });
    if (!reflection.empty()) return reflection;
    if (profile) {
        const auto& sp = qp::sprof;
        const std::string file = quelmark_inout::special_profile_name(qi::fileprof(ipat).view());
        for (int i = 1; i <= std::clamp(sp.npoints, 0, static_cast<int>(sp.points.size())); ++i) {
            const auto& pt = sp.points(i);
            if (std::isfinite(pt.yobs) && std::isfinite(pt.backg) && std::isfinite(pt.ycal)) continue;
            return ktr::format("(a,i0,a,f0.3,3a,g0.6,a,g0.6,a,g0.6,a,g0.6,a)", " => The profile point ", i, " (at ",
                               pt.xpos, ") of ", file, " has an intensity that is not finite (observed ", pt.yobs,
                               ", background ", pt.backg, ", calculated ", pt.ycal, " at scale ",
                               qp::par(iph, 1, ipat), ")");
        }
    }
    return ktr::format("(a,i0,a,g0.6,a)", " => The annealing cost of phase ", iph, " is ", cost,
                       ": its sums (of the observed and calculated intensities, or of their differences) are beyond "
                       "the range of a real");
}

bool cost_kernel_available(int jbt) {
    switch (jbt) {
    case 0: case 4: case 6: case -6: case 1: case -1: case 5: case -5: case 7: case -7: case 10: case -10: return true;
    default: return false;
    }
}

void calc_cost(int ipat, int iph, int /*iat0*/, int ihigh, int ilow, float sumobs, float& cost, bool plot) {
    qp::ifirst(1, iph) = 0;
    qp::ifirst(2, iph) = 0;
    // F^2 (or the flipping ratio) and the correction of every reflection of
    // the range, by the kernel of the phase kind, without derivatives: the
    // evaluation the simulation of integrated intensities makes.
    qm_single_xtal::load_metric(iph, ipat);
    if (profile_cost(ipat)) {
        qm_single_xtal::nuclear_values_job job;
        const bool together = ihigh >= ilow && qm_single_xtal::begin_nuclear_values(ipat, iph, ilow, ihigh, job);
        if (!together && ihigh >= ilow) qm_single_xtal::phase_values_nd(ipat, iph, ilow, ihigh);
        profile_agreement(ipat, iph, cost, plot, together ? &job : nullptr);
        return;
    }
    if (ihigh >= ilow) qm_single_xtal::phase_values_nd(ipat, iph, ilow, ihigh);
    // A flipping ratio is compared as the refinement fits it: the ratio
    // itself, at scale 1 (its scale is inside the magnetic amplitude).
    const bool flipping = qm_single_xtal::flipping_phase(iph, ipat);
    auto intensity = [&](int irefl) {
        if (flipping) return qp::ff(irefl, ipat);
        return qp::par(iph, cost_scale_slot(qp::icod(irefl, ipat)), ipat) * qp::corr(irefl, ipat) * qp::ff(irefl, ipat);
    };
    // A flipping ratio is no multiple of the scale (which stands inside its
    // magnetic amplitude): it is never renormalised.
    if (qp::nscalef != 0 && !flipping) {
        float total = 0.0f;
        for (int irefl = ihigh; irefl >= ilow; --irefl)
            if (qp::icod(irefl, ipat) != 0) total += intensity(irefl);
        float g = 1.0f;
        if (renormalisation(total, sumobs, g))
            for (int j = 1; j <= 24; ++j) qp::par(iph, qm_single_xtal::cod[j], ipat) *= g;
    }
    // The closed summation groups in the order of the walk: fn(slot of the
    // closing reflection, Ic).
    // A flipping ratio below its threshold (|R - 1| < n sigma) is no
    // observation of the reader's count nor of the refinement's fit: it
    // enters no sum of the cost either.
    auto groups = [&](auto&& fn) {
        float pending = 0.0f;
        for (int irefl = ihigh; irefl >= ilow; --irefl) {
            if (qp::icod(irefl, ipat) == 0) continue;
            if (flipping && !qm_single_xtal::above_threshold(iph, ipat, qp::fobs(irefl, ipat), qp::sigm(irefl, ipat)))
                continue;
            const float i = intensity(irefl);
            if (qp::fobs(irefl, ipat) < 0.0f) {
                pending += i;
                continue;
            }
            fn(irefl, pending + i);
            pending = 0.0f;
        }
    };
    float sum = 0.0f;
    if (qp::weight_sim) {
        groups([&](int irefl, float ic) {
            const float fo = qp::fobs(irefl, ipat), sg = qp::sigm(irefl, ipat);
            float v = 1.0f, q = 1.0f;
            qm_single_xtal::integ_variance(ipat, iph, fo, ic, sg, qp::refs(irefl, 4, ipat), v, q);
            sum += q * (fo - ic) * (fo - ic) / v;
        });
        cost = sum / static_cast<float>(qp::nobserv(iph, ipat) - qp::npari(iph));
    } else {
        groups([&](int irefl, float ic) { sum += std::abs(qp::fobs(irefl, ipat) - ic); });
        cost = 100.0f * sum / sumobs;
    }
    if (ihigh < ilow) cost = 0.0f;
    if (plot) {
        int m = 0;
        groups([&](int irefl, float ic) {
            ++m;
            if (m > qp::yc.ubound(1)) return;
            qp::yc(m, ipat) = ic;
            qp::y(m, ipat) = qp::fobs(irefl, ipat);
            qp::txv(m, ipat) = qp::refs(irefl, 4, ipat);
        });
        qp::npts(ipat) = std::min<long>(m, qp::yc.ubound(1));
    }
}

} // namespace qm_sim_anl
