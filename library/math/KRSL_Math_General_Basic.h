// krsl_math_general, basic half: module state (error pair and comparison
// tolerances), array views, degree trigonometry, tolerant comparisons,
// integer and lattice arithmetic, swapping, sorting and searching,
// interpolation, splines, smoothing and fitting.
//
// Arrays.  Operations on vectors and matrices of any size take the views
// vec_view<T> and mat_view<T> of the array layer (KRSL_Text_Records_Arrays.h):
// a pointer with an extent, a stride and a name, elements from 1, every
// access through operator() checked.  They are made implicitly from the
// library's arrays, std::vector, std::span and braced lists.
//
// Element types: float for the 4-byte real variants (_sp, _r), double for
// the 8-byte ones (_dp), int (4-byte) for _i, std::complex<float> for _c.
#pragma once

#include <complex>
#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"
#include "text_records/KRSL_Text_Records_Messages.h"

namespace krsl_math_general {

// ---- array views -------------------------------------------------------------------
// The views of the array layer, under the names the toolbox has always used.
template <class T>
using vec_view = krsl_text_records::vec_view<T>;
template <class T>
using cvec_view = krsl_text_records::cvec_view<T>;
template <class T>
using mat_view = krsl_text_records::mat_view<T>;
template <class T>
using cmat_view = krsl_text_records::cmat_view<T>;

// ---- error pair ------------------------------------------------------------------
// Operations that can fail clear the pair when they start, set the flag and a
// message when they fail, and return; the caller tests err_mathgen afterwards.
inline bool err_mathgen = false;
inline krsl_text_records::message_text err_mathgen_mess;

void init_err_mathgen();
// Flag true and the message, cut or padded to its 150 characters (the
// error-pair convention of KRSL_Text_Records_Messages.h).
void set_err_mathgen(std::string_view message);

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

// ---- trigonometry in degrees ------------------------------------------------------
// Conversions are one multiplication by an 8-byte factor, in the 4-byte
// variants too.  The forward 4-byte functions evaluate the 8-byte function of
// the 8-byte radian value and round once; the inverse 4-byte functions use
// the 4-byte library function and convert in 8 bytes.  acosd and asind give
// the end of their range for arguments of magnitude strictly above 1.
inline constexpr double to_rad = 0.017453292519943295;
inline constexpr double to_deg = 57.29577951308232;

float cosd_sp(float x);
float sind_sp(float x);
float tand_sp(float x);
double cosd_dp(double x);
double sind_dp(double x);
double tand_dp(double x);
float acosd_sp(float x);
float asind_sp(float x);
float atand_sp(float x);
double acosd_dp(double x);
double asind_dp(double x);
double atand_dp(double x);
float atan2d_sp(float y, float x);
double atan2d_dp(double y, double x);

// ---- negligible values, equality, limits ---------------------------------------
// Real pairs differ when the absolute 4-byte difference exceeds epss.
bool negligibler(float x);
bool negligiblec(std::complex<float> z);
bool equal_vector_i(cvec_view<int> a, cvec_view<int> b, int n);
bool equal_vector_ind(cvec_view<int> a, cvec_view<int> b);
bool equal_vector_r(cvec_view<float> a, cvec_view<float> b, int n);
bool equal_vector_rnd(cvec_view<float> a, cvec_view<float> b);
bool equal_matrix_i(cmat_view<int> a, cmat_view<int> b, int n);
bool equal_matrix_ind(cmat_view<int> a, cmat_view<int> b);
bool equal_matrix_r(cmat_view<float> a, cmat_view<float> b, int n);
bool equal_matrix_rnd(cmat_view<float> a, cmat_view<float> b);
// limits(1, i) <= x(i) <= limits(2, i) for i = 1..n (exact comparisons).
bool in_limits_int(int n, cmat_view<int> limits, cvec_view<int> x);
bool in_limits_sp(int n, cmat_view<float> limits, cvec_view<float> x);
bool in_limits_dp(int n, cmat_view<double> limits, cvec_view<double> x);
// Fixed tolerances 1.0e-5 (4-byte) and 1.0e-8 (8-byte).
bool is_null_vector_i(cvec_view<int> v);
bool is_null_vector_r(cvec_view<float> v);
bool is_null_vector_dp(cvec_view<double> v);
bool is_diagonal_matrix_i(cmat_view<int> a);
bool is_diagonal_matrix_r(cmat_view<float> a);
bool is_diagonal_matrix_dp(cmat_view<double> a);

// ---- integrality, extremum positions, traces ------------------------------------
// Integral: the distance to the nearest integer (halves away from zero, as a
// 4-byte integer) is not above epss (ep_ss for _dp).  A value whose nearest
// integer does not fit a 4-byte integer, and a NaN, are not integral.
bool zbelongn(float x);
bool zbelongn_dp(double x);
bool zbelongv(cvec_view<float> v);
bool zbelongv_dp(cvec_view<double> v);
bool zbelongm(cmat_view<float> a);
bool zbelongm_dp(cmat_view<double> a);
// Position (from 1) of the first largest / smallest element; 1 when empty.
int imaxloc_i(cvec_view<int> v);
int imaxloc_sp(cvec_view<float> v);
int imaxloc_dp(cvec_view<double> v);
int iminloc_i(cvec_view<int> v);
int iminloc_sp(cvec_view<float> v);
int iminloc_dp(cvec_view<double> v);
// Sum of the elements (i, i) up to the smaller extent.
int trace_i(cmat_view<int> a);
float trace_r(cmat_view<float> a);
std::complex<float> trace_c(cmat_view<std::complex<float>> a);

// ---- integers and lattice vectors ------------------------------------------------
// The first 1000 primes, primes(1) = 2 .. primes(1000) = 7919: a constant
// table built by the compiler (so it is ready before any other
// initialisation runs), indexed from 1 with checked access.
using prime_table = krsl_text_records::named_fixed_array1<int, 1, 1000, "primes">;
constexpr prime_table make_primes() {
    prime_table p;
    int count = 0;
    for (int c = 2; count < 1000; ++c) {
        bool prime = true;
        for (int k = 1; k <= count && p(k) * p(k) <= c; ++k)
            if (c % p(k) == 0) {
                prime = false;
                break;
            }
        if (prime) p(++count) = c;
    }
    return p;
}
inline constexpr prime_table primes = make_primes();

// Greatest common divisor of |a| and |b| (pgcd(0, b) = |b|).
int pgcd(int a, int b);
// Least common multiple of |a| and |b|; the larger magnitude when the smaller
// is below 2; 0 when the multiple does not fit a 4-byte integer.
int ppcm(int a, int b);
// True when no prime tested divides every component (primes up to the first
// one >= limit, or >= the largest magnitude; all 1000 above 7919).
bool co_prime(cvec_view<int> v);
bool co_prime(cvec_view<int> v, int limit);
// w = v divided by the common factor of its components; f that factor.
void co_prime_vector(cvec_view<int> v, vec_view<int> w);
void co_prime_vector(cvec_view<int> v, vec_view<int> w, int& f);
// Collinearity over the first n components within epss.
bool co_linear_i(cvec_view<int> a, cvec_view<int> b, int n);
bool co_linear_r(cvec_view<float> a, cvec_view<float> b, int n);
bool co_linear_c(cvec_view<std::complex<float>> a, cvec_view<std::complex<float>> b, int n);
// Each component reduced into [0, 1): (u + 10) less its integer part, plus
// 1 when that is negative (components at or below -10).
float modulo_lat(float u);
krsl_text_records::array1<float> modulo_lat(cvec_view<float> u);
template <long Lo, long Hi>
krsl_text_records::fixed_array1<float, Lo, Hi> modulo_lat(const krsl_text_records::fixed_array1<float, Lo, Hi>& u) {
    krsl_text_records::fixed_array1<float, Lo, Hi> r;
    for (long i = Lo; i <= Hi; ++i) r(i) = modulo_lat(u(i));
    return r;
}
// Norms and scalar products with a metric tensor g; 1.1754944e-38 when the
// shapes do not agree.
inline constexpr float shape_error_value = 1.1754944e-38f;
float norm_i(cvec_view<int> x, cmat_view<float> g);
float norm_r(cvec_view<float> x, cmat_view<float> g);
float scalar_i(cvec_view<int> x, cvec_view<int> y, cmat_view<float> g);
float scalar_r(cvec_view<float> x, cvec_view<float> y, cmat_view<float> g);
// Euclidean norm of x(1..n) safe from overflow and underflow (MINPACK enorm).
float euclidean_norm(int n, cvec_view<float> x);
// n-by-n matrices holding the lower / upper triangle (with the diagonal) of a.
krsl_text_records::array2<int> lower_triangular_i(cmat_view<int> a, int n);
krsl_text_records::array2<float> lower_triangular_r(cmat_view<float> a, int n);
krsl_text_records::array2<int> upper_triangular_i(cmat_view<int> a, int n);
krsl_text_records::array2<float> upper_triangular_r(cmat_view<float> a, int n);
// Direction angle of (x, y) in [-pi, pi] with a dead zone of radius 1.0e-5
// around the origin (f = 0 there).  The overloads with a text give degrees,
// whatever the text.
void rtan_sp(float y, float x, float& f);
void rtan_sp(float y, float x, float& f, std::string_view degrees);
void rtan_dp(double y, double x, double& f);
void rtan_dp(double y, double x, double& f, std::string_view degrees);

// ---- swapping values ---------------------------------------------------------------
// Values move bit for bit.  The vector and matrix forms run over the shape of
// a (of the mask for the masked forms); b (and the mask) must be as large.
// Masks are arrays of bool with addressable elements (fixed_array1<bool, ..>,
// fixed_array2<bool, ..>, spans), not std::vector<bool>.
void swap_i(int& a, int& b);
void swap_sp(float& a, float& b);
void swap_dp(double& a, double& b);
void swap_c(std::complex<float>& a, std::complex<float>& b);
void swap_iv(vec_view<int> a, vec_view<int> b);
void swap_spv(vec_view<float> a, vec_view<float> b);
void swap_dpv(vec_view<double> a, vec_view<double> b);
void swap_cv(vec_view<std::complex<float>> a, vec_view<std::complex<float>> b);
void swap_im(mat_view<int> a, mat_view<int> b);
void swap_spm(mat_view<float> a, mat_view<float> b);
void swap_dpm(mat_view<double> a, mat_view<double> b);
void swap_cm(mat_view<std::complex<float>> a, mat_view<std::complex<float>> b);
void masked_swap_r(float& a, float& b, bool mask);
void masked_swap_rv(vec_view<float> a, vec_view<float> b, cvec_view<bool> mask);
void masked_swap_rm(mat_view<float> a, mat_view<float> b, cmat_view<bool> mask);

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

// ---- interpolation, splines, smoothing and fitting ------------------------------
// Tabulated curves x(1..n), y(1..n) with ascending abscissae, 4-byte reals.

// Straight line through the bracketing pair of points; below x(1) the first
// and beyond x(n) the last segment is extended; at x(n) the result is y(n).
void linear_interpolation(cvec_view<float> x, cvec_view<float> y, float xi, float& yi);
// Second derivatives of the cubic spline; an end slope above 1.0e30 asks for
// a natural end (zero second derivative).
void spline(cvec_view<float> x, cvec_view<float> y, int n, float yp1, float ypn, vec_view<float> y2);
// Spline value at x (the end cubics extended outside the table).
void splint(cvec_view<float> xa, cvec_view<float> ya, cvec_view<float> y2a, int n, float x, float& y);
// First derivatives at the abscissae by central differences of the spline.
void first_derivative(cvec_view<float> x, cvec_view<float> y, int n, cvec_view<float> d2y, vec_view<float> d1y);
// Second derivatives of the spline whose end slopes are those of the end chords.
void second_derivative(cvec_view<float> x, cvec_view<float> y, int n, vec_view<float> d2y);
// niter passes of the fixed-weight (1, 5, 10, 0, 10, 5, 1) smoothing; into ys
// when given (y unchanged), else in place.  Curves of fewer than 6 points
// are left as they are (copied into ys).
void smoothingvec(vec_view<float> y, int n, int niter);
void smoothingvec(vec_view<float> y, int n, int niter, vec_view<float> ys);
// n equally spaced points xp(:, 1..n) from x1 to xn.
void points_in_line2d(cvec_view<float> x1, cvec_view<float> xn, int n, mat_view<float> xp);
// Least-squares polynomial of degree m: coefficients c(0..m) of x^0..x^m
// (indices 0..m).  All zero when there are fewer than m+1 points or the
// normal matrix is singular.
krsl_text_records::array1<float> polynomial_fit(cvec_view<float> x, cvec_view<float> y, int npoints, int m);
// Median of x(1..n) by partial quicksort (x is left partly reordered); 0 for n < 1.
void am_median(vec_view<float> x, int n, float& xmed);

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
