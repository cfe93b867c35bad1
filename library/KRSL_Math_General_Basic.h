// krsl_math_general, basic half: module state (error pair and comparison
// tolerances), array views, degree trigonometry, tolerant comparisons,
// integer and lattice arithmetic, swapping, sorting and searching,
// interpolation, splines, smoothing and fitting.
//
// Arrays.  Operations on vectors and matrices of any size take the views
// vec_view<T> and mat_view<T> below.  A view is a pointer with an extent and
// a stride; its elements count from 1 (whatever the bounds of the array it
// looks into) and every access through operator() is checked, so no input
// can make an operation read or write past the caller's array.  Views are
// made implicitly from the library's arrays (array1, fixed_array1, array2,
// fixed_array2), std::vector, std::span and braced lists; a row, a column or
// a block of a matrix is a view too (mat_view::row, col, block).  A view to
// const elements is made from a view to mutable ones.
//
// Element types: float for the 4-byte real variants (_sp, _r), double for
// the 8-byte ones (_dp), int (4-byte) for _i, std::complex<float> for _c.
#pragma once

#include <complex>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "KRSL_Text_Records.h"

namespace krsl_math_general {

// ---- array views -------------------------------------------------------------------

// A one-dimensional view: elements 1..size(), element i at p[(i-1)*stride].
template <class T>
class vec_view {
public:
    using value_type = std::remove_const_t<T>;

    vec_view() = default;
    vec_view(T* p, long n, long stride = 1) : p_(p), n_(n < 0 ? 0 : n), s_(stride) {}

    template <long Lo, long Hi>
    vec_view(krsl_text_records::fixed_array1<value_type, Lo, Hi>& a) : p_(a.data()), n_(Hi - Lo + 1) {} // NOLINT
    template <long Lo, long Hi>
        requires std::is_const_v<T>
    vec_view(const krsl_text_records::fixed_array1<value_type, Lo, Hi>& a) : p_(a.data()), n_(Hi - Lo + 1) {} // NOLINT
    vec_view(krsl_text_records::array1<value_type>& a) : p_(a.data()), n_(a.allocated() ? a.size() : 0) {} // NOLINT
    vec_view(const krsl_text_records::array1<value_type>& a) // NOLINT
        requires std::is_const_v<T>
        : p_(a.data()), n_(a.allocated() ? a.size() : 0) {}
    vec_view(std::vector<value_type>& v) : p_(v.data()), n_(static_cast<long>(v.size())) {} // NOLINT
    vec_view(const std::vector<value_type>& v) // NOLINT
        requires std::is_const_v<T>
        : p_(v.data()), n_(static_cast<long>(v.size())) {}
    vec_view(std::span<T> s) : p_(s.data()), n_(static_cast<long>(s.size())) {} // NOLINT
    // A braced list lives until the end of the call that it is passed to.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
    vec_view(std::initializer_list<value_type> il) // NOLINT
        requires std::is_const_v<T>
        : p_(il.begin()), n_(static_cast<long>(il.size())) {}
#pragma GCC diagnostic pop
    // A view to const from a view to mutable elements.
    template <class U>
        requires(std::is_const_v<T> && std::is_same_v<U, value_type>)
    vec_view(const vec_view<U>& o) : p_(o.raw()), n_(o.size()), s_(o.stride()) {} // NOLINT

    T& operator()(long i) const {
        if (i < 1 || i > n_) krsl_text_records::array_bound_violation("vector argument", 1, i, 1, n_);
        return p_[(i - 1) * s_];
    }
    // Unchecked access for loops whose range has been checked once.
    T& u(long i) const { return p_[(i - 1) * s_]; }
    long size() const { return n_; }
    long stride() const { return s_; }
    T* raw() const { return p_; }
    bool empty() const { return n_ == 0; }
    // Elements lo..hi as a view of their own (checked; an empty range is allowed).
    vec_view sub(long lo, long hi) const {
        if (hi < lo) return vec_view(p_, 0, s_);
        if (lo < 1) krsl_text_records::array_bound_violation("vector argument", 1, lo, 1, n_);
        if (hi > n_) krsl_text_records::array_bound_violation("vector argument", 1, hi, 1, n_);
        return vec_view(p_ + (lo - 1) * s_, hi - lo + 1, s_);
    }
    // The first n elements (checked).
    vec_view head(long n) const { return sub(1, n); }

private:
    T* p_ = nullptr;
    long n_ = 0;
    long s_ = 1;
};

template <class T>
using cvec_view = vec_view<const T>;

// A two-dimensional view: element (i, j), row i in 1..rows(), column j in
// 1..cols(), at p[(i-1)*rstride + (j-1)*cstride].  The library's matrices
// are stored column by column (rstride 1, cstride the number of rows).
template <class T>
class mat_view {
public:
    using value_type = std::remove_const_t<T>;

    mat_view() = default;
    mat_view(T* p, long rows, long cols, long rstride, long cstride)
        : p_(p), r_(rows < 0 ? 0 : rows), c_(cols < 0 ? 0 : cols), rs_(rstride), cs_(cstride) {}

    template <long R, long C>
    mat_view(krsl_text_records::fixed_array2<value_type, R, C>& a) : p_(a.data()), r_(R), c_(C), rs_(1), cs_(R) {} // NOLINT
    template <long R, long C>
        requires std::is_const_v<T>
    mat_view(const krsl_text_records::fixed_array2<value_type, R, C>& a) // NOLINT
        : p_(a.data()), r_(R), c_(C), rs_(1), cs_(R) {}
    mat_view(krsl_text_records::array2<value_type>& a) // NOLINT
        : p_(a.data()), r_(a.allocated() ? a.size(1) : 0), c_(a.allocated() ? a.size(2) : 0), rs_(1),
          cs_(a.allocated() ? a.size(1) : 0) {}
    mat_view(const krsl_text_records::array2<value_type>& a) // NOLINT
        requires std::is_const_v<T>
        : p_(a.data()), r_(a.allocated() ? a.size(1) : 0), c_(a.allocated() ? a.size(2) : 0), rs_(1),
          cs_(a.allocated() ? a.size(1) : 0) {}
    template <class U>
        requires(std::is_const_v<T> && std::is_same_v<U, value_type>)
    mat_view(const mat_view<U>& o) // NOLINT
        : p_(o.raw()), r_(o.rows()), c_(o.cols()), rs_(o.rstride()), cs_(o.cstride()) {}

    T& operator()(long i, long j) const {
        if (i < 1 || i > r_) krsl_text_records::array_bound_violation("matrix argument", 1, i, 1, r_);
        if (j < 1 || j > c_) krsl_text_records::array_bound_violation("matrix argument", 2, j, 1, c_);
        return p_[(i - 1) * rs_ + (j - 1) * cs_];
    }
    T& u(long i, long j) const { return p_[(i - 1) * rs_ + (j - 1) * cs_]; }
    long rows() const { return r_; }
    long cols() const { return c_; }
    long size(int dim) const { return dim == 1 ? r_ : c_; }
    long rstride() const { return rs_; }
    long cstride() const { return cs_; }
    T* raw() const { return p_; }
    // Row i and column j as vectors (checked).
    vec_view<T> row(long i) const {
        if (i < 1 || i > r_) krsl_text_records::array_bound_violation("matrix argument", 1, i, 1, r_);
        return vec_view<T>(p_ + (i - 1) * rs_, c_, cs_);
    }
    vec_view<T> col(long j) const {
        if (j < 1 || j > c_) krsl_text_records::array_bound_violation("matrix argument", 2, j, 1, c_);
        return vec_view<T>(p_ + (j - 1) * cs_, r_, rs_);
    }
    // Rows r1..r2 of columns c1..c2 (checked; empty ranges allowed).
    mat_view block(long r1, long r2, long c1, long c2) const {
        long nr = r2 < r1 ? 0 : r2 - r1 + 1, nc = c2 < c1 ? 0 : c2 - c1 + 1;
        if (nr > 0 && (r1 < 1 || r2 > r_)) krsl_text_records::array_bound_violation("matrix argument", 1, r1 < 1 ? r1 : r2, 1, r_);
        if (nc > 0 && (c1 < 1 || c2 > c_)) krsl_text_records::array_bound_violation("matrix argument", 2, c1 < 1 ? c1 : c2, 1, c_);
        return mat_view(p_ + (nr > 0 ? (r1 - 1) * rs_ : 0) + (nc > 0 ? (c1 - 1) * cs_ : 0), nr, nc, rs_, cs_);
    }
    mat_view transposed() const { return mat_view(p_, c_, r_, cs_, rs_); }

private:
    T* p_ = nullptr;
    long r_ = 0, c_ = 0, rs_ = 1, cs_ = 0;
};

template <class T>
using cmat_view = mat_view<const T>;

// ---- error pair ------------------------------------------------------------------
// Operations that can fail clear the pair when they start, set the flag and a
// message when they fail, and return; the caller tests err_mathgen afterwards.
inline bool err_mathgen = false;
inline krsl_text_records::fstring<150> err_mathgen_mess;

void init_err_mathgen();

// ---- comparison tolerances -------------------------------------------------------
// epss: 4-byte tolerance of the real comparisons (default 1.0e-5);
// ep_ss: 8-byte tolerance of the 8-byte integrality tests and eigen-solvers.
inline float epss = 1.0e-5f;
inline double ep_ss = 1.0e-12;

void set_epsg_sp(float x);
void set_epsg_dp(double x);
// epss back to 1.0e-5; ep_ss is left as it is.
void set_epsg_default();
float epss_val();
double ep_ss_val();

// ---- sorting and searching ------------------------------------------------------

// Index sort (quicksort with median-of-three pivots, insertion for short
// ranges, explicit stack of 25 ranges): indx(1..n) receives the positions of
// a(1..n) in ascending order of a; a is not changed; entries of indx beyond
// n are left alone.  Clears the error pair; sets it with
// " NSTACK too small in SORT" when the stack would overflow.  Not stable.
void sort_r(cvec_view<float> a, int n, vec_view<int> indx);
void sort_i(cvec_view<int> a, int n, vec_view<int> indx);

// Hoare partition of an array of fixed-length texts around its first
// element; marker receives the first position of the upper part.  Texts
// compare over their full length, byte by byte as unsigned codes.
template <class S>
void partition(vec_view<S> a, int& marker);
// In-place ascending sort of an array of fixed-length texts.
template <class S>
void sort_strings(vec_view<S> a);

// Stable counting sort: q(1..n) = p(1..n) rearranged by ascending key of the
// entries they point to; equal keys keep their order in p.
void in_sort(cvec_view<int> keys, int n, cvec_view<int> p, vec_view<int> q);

// Bisection search in xx(1..n): 1 when x <= xx(1), n when x >= xx(n),
// otherwise the largest j with xx(j) < x (ascending arrays).  Always in 1..n.
int locate_r(cvec_view<float> xx, int n, float x);
int locate_i(cvec_view<int> xx, int n, int x);
// The same over the whole array.
int locate_rb(cvec_view<float> xx, float x);
int locate_ib(cvec_view<int> xx, int x);
inline int locate_r(cvec_view<float> xx, float x) { return locate_rb(xx, x); }
inline int locate_i(cvec_view<int> xx, int x) { return locate_ib(xx, x); }

// ---- templates ------------------------------------------------------------------

namespace detail {
inline std::string_view text_of(const std::string& s) { return s; }
template <std::size_t N>
std::string_view text_of(const krsl_text_records::fstring<N>& s) { return s.view(); }
// Byte-by-byte comparison as unsigned codes (std::char_traits<char> compares
// characters as unsigned char).
template <class S>
bool text_less(const S& a, const S& b) { return text_of(a).compare(text_of(b)) < 0; }
} // namespace detail

template <class S>
void partition(vec_view<S> a, int& marker) {
    const long n = a.size();
    if (n < 1) { marker = 1; return; }
    const S x = a(1);
    long i = 0, j = n + 1;
    while (true) {
        do { --j; } while (j > 1 && detail::text_less(x, a(j)));
        do { ++i; } while (i < n && detail::text_less(a(i), x));
        if (i < j) {
            S t = a(i);
            a(i) = a(j);
            a(j) = t;
        } else {
            break;
        }
    }
    marker = static_cast<int>(i == j ? i + 1 : i);
}

template <class S>
void sort_strings(vec_view<S> a) {
    if (a.size() < 2) return;
    int m = 0;
    partition(a, m);
    sort_strings(a.sub(1, m - 1));
    sort_strings(a.sub(m, a.size()));
}

} // namespace krsl_math_general
