// krsl_math_general, basic half: module state, degree trigonometry, tolerant
// comparisons, integrality tests, positions of extrema and traces.
#include <cmath>
#include <limits>
#include <type_traits>

#include "math/KRSL_Math_General_Basic.h"

namespace krsl_math_general {

// ---- state ------------------------------------------------------------------------

void init_err_mathgen() { krsl_text_records::clear_error_pair(err_mathgen, err_mathgen_mess); }
void set_err_mathgen(std::string_view message) { krsl_text_records::set_error_pair(err_mathgen, err_mathgen_mess, message); }

// The value is stored as given and read afresh at each call of the helpers below, so a change
// affects every later epss-based comparison in the process, until it is set again or
// set_epsg_default runs.
void set_epsg_sp(float x) { epss = x; }
void set_epsg_dp(double x) { ep_ss = x; }
void set_epsg_default() { epss = 1.0e-5f; }
float epss_val() { return epss; }
double ep_ss_val() { return ep_ss; }

// ---- trigonometry in degrees --------------------------------------------------------

float cosd_sp(float x) { return static_cast<float>(std::cos(static_cast<double>(x) * to_rad)); }
float sind_sp(float x) { return static_cast<float>(std::sin(static_cast<double>(x) * to_rad)); }
float tand_sp(float x) { return static_cast<float>(std::tan(static_cast<double>(x) * to_rad)); }
// The radian value is rounded, so results that are zero on paper are only nearly zero:
// cosd_dp(90.0) gives about 6.1e-17. Compare them with a tolerance, not with ==.
double cosd_dp(double x) { return std::cos(x * to_rad); }
double sind_dp(double x) { return std::sin(x * to_rad); }
double tand_dp(double x) { return std::tan(x * to_rad); }

namespace {
// Shared last step of the inverse 4-byte functions: the product is formed in 8 bytes, so the
// conversion to degrees rounds to 4 bytes only once.
float sp_degrees(float radians) { return static_cast<float>(static_cast<double>(radians) * to_deg); }
} // namespace

float acosd_sp(float x) {
    // Rounding can push a cosine just past the end of its range; 1.0000001 then gives 0 degrees
    // where std::acos would give NaN. A NaN argument fails this test and comes out of std::acos as
    // NaN.
    if (std::fabs(x) > 1.0f) return x > 0.0f ? 0.0f : 180.0f;
    return sp_degrees(std::acos(x));
}
float asind_sp(float x) {
    // Same clamping as acosd_sp, to the ends of the arcsine range: 1.0000001 gives 90 and
    // -1.0000001 gives -90.
    if (std::fabs(x) > 1.0f) return x > 0.0f ? 90.0f : -90.0f;
    return sp_degrees(std::asin(x));
}
float atand_sp(float x) { return sp_degrees(std::atan(x)); }
double acosd_dp(double x) {
    if (std::fabs(x) > 1.0) return x > 0.0 ? 0.0 : 180.0;
    return std::acos(x) * to_deg;
}
double asind_dp(double x) {
    if (std::fabs(x) > 1.0) return x > 0.0 ? 90.0 : -90.0;
    return std::asin(x) * to_deg;
}
double atand_dp(double x) { return std::atan(x) * to_deg; }
// The signs of both arguments select the quadrant, giving -180 to 180 degrees: y = 1, x = -1 gives
// 135, while atand_sp(y / x) would give -45.
float atan2d_sp(float y, float x) { return sp_degrees(std::atan2(y, x)); }
double atan2d_dp(double y, double x) { return std::atan2(y, x) * to_deg; }

// ---- negligible values and equality ------------------------------------------------

namespace {
// A pair differs when the absolute 4-byte difference is greater than epss
// (a NaN difference is not a difference).
bool differ_sp(float a, float b) { return std::fabs(a - b) > epss; }

template <class T, class Differ>
bool equal_first(cvec_view<T> a, cvec_view<T> b, long n, Differ differ) {
    // An n of zero or less compares nothing and yields true. The first differing pair ends the
    // loop, so later elements are not read.
    for (long i = 1; i <= n; ++i)
        if (differ(a(i), b(i))) return false;
    return true;
}
template <class T, class Differ>
bool equal_block(cmat_view<T> a, cmat_view<T> b, long rows, long cols, Differ differ) {
    // The extents come from the caller; a block without rows or columns counts as equal.
    for (long j = 1; j <= cols; ++j)
        for (long i = 1; i <= rows; ++i)
            if (differ(a(i, j), b(i, j))) return false;
    return true;
}
bool differ_i(int a, int b) { return a != b; }
} // namespace

// Written as a negation so that a magnitude exactly equal to epss counts as negligible; a NaN does
// too, because every comparison with it is false.
bool negligibler(float x) { return !(epss < std::fabs(x)); }
bool negligiblec(std::complex<float> z) {
    // The squares are taken in 8 bytes: a component of 1.0e30 squares to 1.0e60, which overflows a
    // 4-byte real, and one of 1.0e-30 would underflow to zero there.
    const double re = z.real(), im = z.imag();
    return !(static_cast<double>(epss) < std::sqrt(re * re + im * im));
}

bool equal_vector_i(cvec_view<int> a, cvec_view<int> b, int n) { return equal_first(a, b, n, differ_i); }
bool equal_vector_ind(cvec_view<int> a, cvec_view<int> b) {
    // The size test must come first: it makes vectors of different lengths unequal and keeps
    // equal_first from indexing past the end of b.
    return a.size() == b.size() && equal_first(a, b, a.size(), differ_i);
}
bool equal_vector_r(cvec_view<float> a, cvec_view<float> b, int n) { return equal_first(a, b, n, differ_sp); }
bool equal_vector_rnd(cvec_view<float> a, cvec_view<float> b) {
    return a.size() == b.size() && equal_first(a, b, a.size(), differ_sp);
}
bool equal_matrix_i(cmat_view<int> a, cmat_view<int> b, int n) { return equal_block(a, b, n, n, differ_i); }
bool equal_matrix_ind(cmat_view<int> a, cmat_view<int> b) { return equal_block(a, b, a.rows(), a.cols(), differ_i); }
bool equal_matrix_r(cmat_view<float> a, cmat_view<float> b, int n) { return equal_block(a, b, n, n, differ_sp); }
bool equal_matrix_rnd(cmat_view<float> a, cmat_view<float> b) {
    return equal_block(a, b, a.rows(), a.cols(), differ_sp);
}

// ---- limits, null vectors, diagonal matrices -----------------------------------------

namespace {
template <class T>
bool in_limits(int n, cmat_view<T> limits, cvec_view<T> x) {
    // The condition is the negated "inside" test, so a NaN among the values or the limits gives
    // false. Both bounds are inclusive, and n below 1 gives true.
    for (long i = 1; i <= n; ++i)
        if (!(limits(1, i) <= x(i) && x(i) <= limits(2, i))) return false;
    return true;
}
// Integers are tested against 0 directly (the magnitude of the most
// negative integer is not an integer).
template <class T>
bool beyond(T v, T tol) {
    if constexpr (std::is_integral_v<T>) return v != 0;
    else return std::abs(v) > tol;
}
template <class T>
bool is_null(cvec_view<T> v, T tol) {
    // An empty vector is null. For reals, a magnitude equal to tol still passes, since beyond uses
    // a strict comparison.
    for (long i = 1; i <= v.size(); ++i)
        if (beyond(v(i), tol)) return false;
    return true;
}
template <class T>
bool is_diagonal(cmat_view<T> a, T tol) {
    // Diagonal elements are not examined, so a zero matrix passes. The matrix need not be square:
    // in a 2 by 3 one, the whole third column must be negligible.
    for (long i = 1; i <= a.cols(); ++i)
        for (long j = 1; j <= a.rows(); ++j)
            if (j != i && beyond(a(j, i), tol)) return false;
    return true;
}
} // namespace

bool in_limits_int(int n, cmat_view<int> limits, cvec_view<int> x) { return in_limits(n, limits, x); }
bool in_limits_sp(int n, cmat_view<float> limits, cvec_view<float> x) { return in_limits(n, limits, x); }
bool in_limits_dp(int n, cmat_view<double> limits, cvec_view<double> x) { return in_limits(n, limits, x); }
bool is_null_vector_i(cvec_view<int> v) { return is_null(v, 0); }
bool is_null_vector_r(cvec_view<float> v) { return is_null(v, 1.0e-5f); }
bool is_null_vector_dp(cvec_view<double> v) { return is_null(v, 1.0e-8); }
bool is_diagonal_matrix_i(cmat_view<int> a) { return is_diagonal(a, 0); }
bool is_diagonal_matrix_r(cmat_view<float> a) { return is_diagonal(a, 1.0e-5f); }
bool is_diagonal_matrix_dp(cmat_view<double> a) { return is_diagonal(a, 1.0e-8); }

// ---- integrality ------------------------------------------------------------------

namespace {
template <class T>
bool integral(T x, T tol) {
    const T r = std::round(x); // nearest integer, halves away from zero
    // The nearest integer must be a 4-byte integer (false for a NaN too).
    if (!(static_cast<double>(r) >= -2147483648.0 && static_cast<double>(r) <= 2147483647.0)) return false;
    // The range test above has to precede this conversion, because converting an out-of-range real
    // to int is undefined behaviour.
    const int k = static_cast<int>(r);
    // With tol = 1.0e-5, x = 2.999999 has r = 3 and d of about 1.0e-6, so it is integral; x = 2.5
    // rounds to 3 with d = 0.5 and is not.
    const T d = std::abs(static_cast<T>(k) - x);
    return !(d > tol);
}
template <class T>
bool integral_vector(cvec_view<T> v, T tol) {
    // The first non-integral component decides; an empty vector counts as integral.
    for (long i = 1; i <= v.size(); ++i)
        if (!integral(v(i), tol)) return false;
    return true;
}
template <class T>
bool integral_matrix(cmat_view<T> a, T tol) {
    for (long j = 1; j <= a.cols(); ++j)
        for (long i = 1; i <= a.rows(); ++i)
            if (!integral(a(i, j), tol)) return false;
    return true;
}
} // namespace

bool zbelongn(float x) { return integral(x, epss); }
// Governed by ep_ss, not epss: with the default tolerances 3.000001 is integral for zbelongn but
// not here.
bool zbelongn_dp(double x) { return integral(x, ep_ss); }
bool zbelongv(cvec_view<float> v) { return integral_vector(v, epss); }
bool zbelongv_dp(cvec_view<double> v) { return integral_vector(v, ep_ss); }
bool zbelongm(cmat_view<float> a) { return integral_matrix(a, epss); }
bool zbelongm_dp(cmat_view<double> a) { return integral_matrix(a, ep_ss); }

// ---- extremum positions and traces ----------------------------------------------------

namespace {
template <class T>
T lowest_value() {
    // The start value must not exceed any possible element. Types with an infinity use it because
    // lowest() is still above minus infinity; int has none and falls back to its most negative
    // value.
    if constexpr (std::numeric_limits<T>::has_infinity) return -std::numeric_limits<T>::infinity();
    else return std::numeric_limits<T>::lowest();
}
template <class T>
T highest_value() {
    if constexpr (std::numeric_limits<T>::has_infinity) return std::numeric_limits<T>::infinity();
    else return std::numeric_limits<T>::max();
}
template <class T>
int maxloc(cvec_view<T> v) {
    T run = lowest_value<T>();
    // This stays the answer when no element beats the start value: an empty vector, one holding
    // only NaN, or one whose elements all equal lowest_value.
    int pos = 1;
    // The strict comparison keeps the first of equal maxima, so {3, 7, 7} gives 2, and it passes
    // over NaN elements.
    for (long i = 1; i <= v.size(); ++i)
        if (v(i) > run) { run = v(i); pos = static_cast<int>(i); }
    return pos;
}
template <class T>
int minloc(cvec_view<T> v) {
    // Mirror image of maxloc: starting from the highest value, the strict test keeps the first of
    // equal minima.
    T run = highest_value<T>();
    int pos = 1;
    for (long i = 1; i <= v.size(); ++i)
        if (v(i) < run) { run = v(i); pos = static_cast<int>(i); }
    return pos;
}
template <class T>
T trace(cmat_view<T> a) {
    // Integer sums wrap around modulo 2^32 on overflow, as 4-byte arithmetic does.
    using S = std::conditional_t<std::is_same_v<T, int>, unsigned, T>;
    // For int the sum runs in unsigned, since signed overflow would be undefined behaviour; the
    // other element types are summed in their own type.
    S s{};
    // Using the smaller extent keeps (i, i) inside a rectangular matrix: a 2 by 3 one sums (1, 1)
    // and (2, 2). With no rows or columns the trace is 0.
    const long k = a.rows() < a.cols() ? a.rows() : a.cols();
    for (long i = 1; i <= k; ++i) s = s + static_cast<S>(a(i, i));
    // Converting back restores the sign: diagonal elements 5 and -7 sum to 4294967294 in unsigned
    // and return as -2.
    return static_cast<T>(s);
}
} // namespace

int imaxloc_i(cvec_view<int> v) { return maxloc(v); }
int imaxloc_sp(cvec_view<float> v) { return maxloc(v); }
int imaxloc_dp(cvec_view<double> v) { return maxloc(v); }
int iminloc_i(cvec_view<int> v) { return minloc(v); }
int iminloc_sp(cvec_view<float> v) { return minloc(v); }
int iminloc_dp(cvec_view<double> v) { return minloc(v); }
int trace_i(cmat_view<int> a) { return trace(a); }
float trace_r(cmat_view<float> a) { return trace(a); }
std::complex<float> trace_c(cmat_view<std::complex<float>> a) { return trace(a); }

} // namespace krsl_math_general
