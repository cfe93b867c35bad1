// krsl_math_general: index sorts, the stable counting sort and bisection
// searches.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "math/KRSL_Math_General_Basic.h"

namespace krsl_math_general {

namespace {

// Index sort after the quicksort of Numerical Recipes (Press et al., 1992,
// indexx): median-of-three pivots, straight insertion for ranges of at most
// seven entries, an explicit stack of 25 pending ranges with the smaller
// part always taken first.
template <class K>
void index_sort(cvec_view<K> a, int n, vec_view<int> indx) {
    constexpr int m_insert = 7;
    constexpr int nstack = 50;
    init_err_mathgen();
    if (n <= 0) return;
    krsl_text_records::fixed_array1<int, 1, nstack> istack;
    for (int j = 1; j <= n; ++j) indx(j) = j;
    auto key = [&](long pos) -> K { return a(indx(pos)); };
    auto swap_entries = [&](long p, long q) {
        int t = indx(p);
        indx(p) = indx(q);
        indx(q) = t;
    };
    int jstack = 0;
    long l = 1, ir = n;
    while (true) {
        if (ir - l < m_insert) {
            for (long j = l + 1; j <= ir; ++j) {
                const int indxt = indx(j);
                const K aa = a(indxt);
                long i = j - 1;
                for (; i >= 1; --i) {
                    if (!(key(i) > aa)) break;
                    indx(i + 1) = indx(i);
                }
                indx(i + 1) = indxt;
            }
            if (jstack == 0) return;
            ir = istack(jstack);
            l = istack(jstack - 1);
            jstack -= 2;
        } else {
            const long k = (l + ir) / 2;
            swap_entries(k, l + 1);
            if (key(l + 1) > key(ir)) swap_entries(l + 1, ir);
            if (key(l) > key(ir)) swap_entries(l, ir);
            if (key(l + 1) > key(l)) swap_entries(l + 1, l);
            long i = l + 1, j = ir;
            const int indxt = indx(l);
            const K aa = a(indxt);
            while (true) {
                // The sentinels at l+1 and ir stop both scans; the bounds
                // only guard against keys that do not order (NaN).
                do { ++i; } while (i < ir && key(i) < aa);
                do { --j; } while (j > l + 1 && key(j) > aa);
                if (j < i) break;
                swap_entries(i, j);
            }
            indx(l) = indx(j);
            indx(j) = indxt;
            jstack += 2;
            if (jstack > nstack) {
                set_err_mathgen(" NSTACK too small in SORT");
                return;
            }
            if (ir - i + 1 >= j - l) {
                istack(jstack) = static_cast<int>(ir);
                istack(jstack - 1) = static_cast<int>(i);
                ir = j - 1;
            } else {
                istack(jstack) = static_cast<int>(j - 1);
                istack(jstack - 1) = static_cast<int>(l);
                l = i;
            }
        }
    }
}

template <class T>
int locate_impl(cvec_view<T> xx, long n, T x) {
    if (n < 1) return 1;
    if (x <= xx(1)) return 1;
    if (x >= xx(n)) return static_cast<int>(n);
    long lower = 0, upper = n + 1;
    while (upper - lower > 1) {
        const long middle = (lower + upper) / 2;
        if (xx(middle) < x)
            lower = middle;
        else
            upper = middle;
    }
    // Only an x that does not order (NaN) leaves lower at 0.
    return static_cast<int>(lower < 1 ? 1 : lower);
}

} // namespace

void sort_r(cvec_view<float> a, int n, vec_view<int> indx) { index_sort<float>(a, n, indx); }
void sort_i(cvec_view<int> a, int n, vec_view<int> indx) { index_sort<int>(a, n, indx); }

void in_sort(cvec_view<int> keys, int n, cvec_view<int> p, vec_view<int> q) {
    if (n <= 0 || keys.empty()) return;
    int lo = keys(1), hi = keys(1);
    for (long i = 2; i <= keys.size(); ++i) {
        lo = std::min(lo, keys(i));
        hi = std::max(hi, keys(i));
    }
    const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
    // Counting table over lo..hi while it stays moderate; for a wider span a
    // stable merge sort of p by key gives the same order without the table.
    constexpr std::int64_t max_table = std::int64_t{1} << 24;
    if (span <= std::max<std::int64_t>(max_table, 4 * static_cast<std::int64_t>(n))) {
        std::vector<int> count;
        try {
            count.assign(static_cast<std::size_t>(span), 0);
        } catch (const std::bad_alloc&) {
            count.clear();
        }
        if (!count.empty()) {
            auto place = [&](int k) -> int& { return count[static_cast<std::size_t>(static_cast<std::int64_t>(k) - lo)]; };
            for (int i = 1; i <= n; ++i) ++place(keys(p(i)));
            int running = 0;
            for (int& c : count) {
                const int here = c;
                c = running;
                running += here;
            }
            for (int i = 1; i <= n; ++i) {
                int& slot = place(keys(p(i)));
                ++slot;
                q(slot) = p(i);
            }
            return;
        }
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        (void)keys(p(i)); // every position checked before the sort reads it
        order[static_cast<std::size_t>(i - 1)] = p(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return keys.u(x) < keys.u(y); });
    for (int i = 1; i <= n; ++i) q(i) = order[static_cast<std::size_t>(i - 1)];
}

int locate_r(cvec_view<float> xx, int n, float x) { return locate_impl<float>(xx, n, x); }
int locate_i(cvec_view<int> xx, int n, int x) { return locate_impl<int>(xx, n, x); }
int locate_rb(cvec_view<float> xx, float x) { return locate_impl<float>(xx, xx.size(), x); }
int locate_ib(cvec_view<int> xx, int x) { return locate_impl<int>(xx, xx.size(), x); }

} // namespace krsl_math_general
