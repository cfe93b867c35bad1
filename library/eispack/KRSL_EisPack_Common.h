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

} // namespace krsl_eispack::detail
