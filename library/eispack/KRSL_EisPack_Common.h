// krsl_eispack: the pieces that the module's source files share (not a
// part of the module's interface).
#pragma once

#include <cmath>

#include "eispack/KRSL_EisPack.h"

namespace krsl_eispack::detail {

using krsl_text_records::array1;
using krsl_text_records::array2;

// FORTRAN's sign(a, b): |a| with the sign of b, a zero b of either sign
// counting as positive.
inline double sign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// Proves once that the leading rows x cols block of a view exists, so that
// the hot loops over it may use the unchecked accessor: a view too small
// stops the program with the message of a checked access naming the array.
template <class T>
inline void need(const mat_view<T>& a, long rows, long cols) {
    if (rows > 0 && cols > 0) (void)a(rows, cols);
}
template <class T>
inline void need(const vec_view<T>& v, long size) {
    if (size > 0) (void)v(size);
}

// need(v, n) for each of the vectors.
template <class... V>
inline void need_vectors(long n, const V&... v) {
    (need(v, n), ...);
}

// The same for the block low..igh of the balancing inside the order n: a
// nonempty block that reaches outside 1..n stops the program as a checked
// access would.
inline void need_block(int low, int igh, int n) {
    if (low > igh) return;
    if (low < 1) krsl_text_records::array_bound_violation("low", 1, low, 1, n);
    if (igh > n) krsl_text_records::array_bound_violation("igh", 1, igh, 1, n);
}

// The permutation step of balancing (Parlett and Reinsch): rows that
// isolate an eigenvalue are pushed down to l, then columns that isolate one
// are pushed left to k.  nonzero(i, j) tests an element; exchange(j, m)
// swaps rows and columns j and m over the ranges k and l give at the time of
// the call (it reads both, which this step moves).  True when the whole
// matrix came apart (a row isolated with l = 1): low = k and igh = l then.
template <class Nonzero, class Exchange>
bool isolate_eigenvalues(int& k, int& l, Nonzero nonzero, Exchange exchange) {
    for (;;) {
        int found = 0;
        for (int j = l; j >= 1 && found == 0; --j) {
            bool isolated = true;
            for (int i = 1; i <= l && isolated; ++i)
                if (i != j && nonzero(j, i)) isolated = false;
            if (isolated) found = j;
        }
        if (found == 0) break;
        exchange(found, l);
        if (l == 1) return true;
        --l;
    }
    for (;;) {
        int found = 0;
        for (int j = k; j <= l && found == 0; ++j) {
            bool isolated = true;
            for (int i = k; i <= l && isolated; ++i)
                if (i != j && nonzero(i, j)) isolated = false;
            if (isolated) found = j;
        }
        if (found == 0) break;
        exchange(found, k);
        ++k;
    }
    return false;
}

// The radix-16 balancing factor of one row and column pair (Parlett and
// Reinsch) with off-diagonal column sum c and row sum r: true, with the
// factor f (a power of 16), when scaling row i by 1/f and column i by f
// reduces c + r by at least 5 %.  A zero sum (also by underflow) is left
// alone; so is one that is not finite, which no power of the radix brings
// closer to the other (the loops would not end), and a column sum scaled
// past the largest double (elements near overflow).
inline bool balance_factor(double c, double r, double& f) {
    constexpr double radix = 16.0;
    constexpr double b2 = radix * radix;
    if (c == 0.0 || r == 0.0 || !std::isfinite(c) || !std::isfinite(r)) return false;
    double g = r / radix;
    f = 1.0;
    const double s = c + r;
    while (c < g) {
        f *= radix;
        c *= b2;
    }
    if (!std::isfinite(c)) return false;
    g = r * radix;
    while (c >= g) {
        f /= radix;
        c /= b2;
    }
    return (c + r) / f < 0.95 * s;
}

} // namespace krsl_eispack::detail
