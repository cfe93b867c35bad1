// krsl_rational_arithmetic: exact fractions and their matrix algebra.
//
// `rational` is a fraction of two signed 64-bit integers.  The arithmetic
// operators return reduced values (numerator and denominator divided by
// their greatest common divisor, which carries the sign of the denominator,
// so that a reduced value with a non-zero denominator has a positive one);
// the constructors make_rational and make_rational_int, rational_abs and
// recip store their result as it stands.  Division by a zero value gives
// 0/1 and is no error.  Operators mixing fractions and integers take the
// integer as a signed 64-bit value.
//
// Exact and never silently wrong.  Every product and sum of numerators and
// denominators is formed in 128 bits and reduced there; a result whose
// reduced numerator or denominator does not fit in 64 bits is refused: the
// operation sets the error pair (err_rational, err_rational_mess) with a
// message naming the operation and its operands and returns 0/1.  The
// comparisons cross-multiply in 128 bits and are exact for every pair of
// values.  The operations only set the flag: a caller clears it
// (err_rational = false) before the work it wants to test and tests it after.
//
// Reals.  A real becomes a fraction by continued fractions: the convergents
// of |x| with a denominator of at most maximum_denominator (999 unless
// changed), stopping when the remainder falls below 1e-6 (single precision,
// every step in float) or 1e-8 (double precision).  The result is the last
// convergent, not the best approximation of that denominator: 0.3141 gives
// 49/156 and 0.1234567 gives 10/81.  A real that is not finite, or whose
// partial quotients (its integer part, in practice) leave the 32-bit range,
// is refused through the error pair (result 0/1).
//
// Vectors and matrices are the checked arrays of the text-record layer
// (array1, array2 of rational, elements from 1, matrices by columns); the
// operations take their views (vec_view, mat_view), so any extent works and
// no input makes an operation read or write past an array.  Their own
// failures use the same error pair (see each operation).
//
// One thread: the module state (maximum_denominator, the error pair) is
// shared by every call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"

namespace krsl_rational_arithmetic {

using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::cmat_view;
using krsl_text_records::cvec_view;
using krsl_text_records::fstring;
using krsl_text_records::mat_view;
using krsl_text_records::vec_view;

// ---- the type and the module state ------------------------------------------------------

struct rational {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
};

// Largest denominator that a conversion from a real may produce.
inline std::int64_t maximum_denominator = 999;

// The error pair: arithmetic that leaves 64 bits, refused reals and
// conversions, and the failures of the matrix operations.
inline bool err_rational = false;
inline fstring<132> err_rational_mess;

// Flag true and the message (cut or padded to its 132 characters).  There
// is no reset routine: rational_inv_matrix clears the flag on entry, every
// other operation only sets it.
void set_err_rational(std::string_view message);

// ---- constructions and assignments ------------------------------------------------------

// n/d stored as given, not reduced.
constexpr rational make_rational(std::int64_t n, std::int64_t d) { return rational{n, d}; }
constexpr rational make_rational_int(std::int32_t n, std::int32_t d) { return rational{n, d}; }

// rational := integer (i/1).
constexpr rational assign_rational_int(std::int32_t i) { return rational{i, 1}; }
constexpr rational assign_rational_intik(std::int64_t i) { return rational{i, 1}; }
// rational := real, by continued fractions (see the header comment).
rational assign_rational_real_sp(float x);
rational assign_rational_real_dp(double x);
// integer := rational: the nearest integer of n/d in double precision
// (x + 0.5 or x - 0.5, truncated: halves away from zero), in 32 bits.  A
// zero denominator or a value outside the 32-bit range sets the error pair
// and gives 0.
std::int32_t assign_int_rational(rational r);
// The same in 64 bits: the 32-bit nearest integer widened, and beyond the
// 32-bit range the 64-bit nearest integer of the double-precision quotient
// (error pair and 0 outside the 64-bit range or with a zero denominator).
std::int64_t assign_intik_rational(rational r);
// real := rational: n and d converted to single precision and divided in
// single precision; n/d in double precision.  A zero denominator sets the
// error pair; the result is then the IEEE quotient (an infinity or NaN).
float assign_real_rational_sp(rational r);
double assign_real_rational_dp(rational r);

// ---- arithmetic (results reduced; see the header comment on overflow) -------------------

namespace detail {
// n/d reduced as the module reduces: a zero denominator gives 1/0 (n not 0)
// or 0/0; otherwise the denominator becomes positive.  false when the
// reduced value does not fit in 64 bits.
bool reduce_wide(__int128 n, __int128 d, rational& r);
// The reduced n/d; an overflow sets the error pair with "what" and the
// operands a and b (b unused when single) and gives 0/1.
rational reduced_or_refused(__int128 n, __int128 d, const char* what, rational a, rational b, bool single = false);

// The fast path of the reduction: n/d of 64 bits.
inline bool reduce64(std::int64_t n, std::int64_t d, rational& r) {
    if (d == 0) {
        r = rational{n == 0 ? 0 : 1, 0};
        return true;
    }
    if (n == 0) {
        r = rational{0, 1};
        return true;
    }
    if (d == 1) {
        r = rational{n, 1};
        return true;
    }
    std::uint64_t a = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::uint64_t b = d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
    // Euclid on the magnitudes (the operands of symmetry work are small:
    // in 32 bits while they fit, where the division is the faster one).
    while (b != 0 && (a > UINT32_MAX || b > UINT32_MAX)) {
        const std::uint64_t t = a % b;
        a = b;
        b = t;
    }
    if (b != 0) {
        std::uint32_t a32 = static_cast<std::uint32_t>(a), b32 = static_cast<std::uint32_t>(b);
        while (b32 != 0) {
            const std::uint32_t t = a32 % b32;
            a32 = b32;
            b32 = t;
        }
        a = a32;
    }
    if (a > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const std::int64_t g = static_cast<std::int64_t>(a);
    std::int64_t rn = g == 1 ? n : n / g, rd = g == 1 ? d : d / g;
    if (rd < 0) {
        if (rn == INT64_MIN || rd == INT64_MIN) return false;
        rn = -rn;
        rd = -rd;
    }
    r = rational{rn, rd};
    return true;
}
inline rational reduced(std::int64_t n, std::int64_t d, const char* what, rational a, rational b, bool single = false) {
    rational r;
    if (reduce64(n, d, r)) return r;
    return reduced_or_refused(n, d, what, a, b, single);
}
} // namespace detail

inline rational operator+(rational a, rational b) {
    std::int64_t x, y, n, d;
    if (a.denominator == b.denominator && a.denominator != 0) {
        // (a e + c b) / (b e) with b = e reduces to (a + c) / b.
        if (!__builtin_add_overflow(a.numerator, b.numerator, &n))
            return detail::reduced(n, a.denominator, "a sum", a, b);
    } else if (!__builtin_mul_overflow(a.numerator, b.denominator, &x) &&
               !__builtin_mul_overflow(b.numerator, a.denominator, &y) && !__builtin_add_overflow(x, y, &n) &&
               !__builtin_mul_overflow(a.denominator, b.denominator, &d)) {
        return detail::reduced(n, d, "a sum", a, b);
    }
    const __int128 wn = static_cast<__int128>(a.numerator) * b.denominator + static_cast<__int128>(b.numerator) * a.denominator;
    return detail::reduced_or_refused(wn, static_cast<__int128>(a.denominator) * b.denominator, "a sum", a, b);
}
inline rational operator-(rational a, rational b) {
    std::int64_t x, y, n, d;
    if (a.denominator == b.denominator && a.denominator != 0) {
        if (!__builtin_sub_overflow(a.numerator, b.numerator, &n))
            return detail::reduced(n, a.denominator, "a difference", a, b);
    } else if (!__builtin_mul_overflow(a.numerator, b.denominator, &x) &&
               !__builtin_mul_overflow(b.numerator, a.denominator, &y) && !__builtin_sub_overflow(x, y, &n) &&
               !__builtin_mul_overflow(a.denominator, b.denominator, &d)) {
        return detail::reduced(n, d, "a difference", a, b);
    }
    const __int128 wn = static_cast<__int128>(a.numerator) * b.denominator - static_cast<__int128>(b.numerator) * a.denominator;
    return detail::reduced_or_refused(wn, static_cast<__int128>(a.denominator) * b.denominator, "a difference", a, b);
}
inline rational operator*(rational a, rational b) {
    if (a.numerator == 0 || b.numerator == 0) {
        // (0 c) / (b e): zero, or 0/0 when a denominator is zero.
        return rational{0, (a.denominator == 0 || b.denominator == 0) ? 0 : 1};
    }
    std::int64_t n, d;
    if (!__builtin_mul_overflow(a.numerator, b.numerator, &n) && !__builtin_mul_overflow(a.denominator, b.denominator, &d))
        return detail::reduced(n, d, "a product", a, b);
    return detail::reduced_or_refused(static_cast<__int128>(a.numerator) * b.numerator,
                                      static_cast<__int128>(a.denominator) * b.denominator, "a product", a, b);
}
// (a e) / (b c); 0/1 when b c is 0.
rational operator/(rational a, rational b);
// (-n) / d.
rational operator-(rational a);

// integer op rational and rational op integer (i a signed 64-bit integer).
rational operator+(std::int64_t i, rational r);
rational operator+(rational r, std::int64_t i);
rational operator-(std::int64_t i, rational r);
rational operator-(rational r, std::int64_t i);
rational operator*(std::int64_t i, rational r);
rational operator*(rational r, std::int64_t i);
// n / (d i); 0/1 when i is 0.
rational operator/(rational r, std::int64_t i);
// (i d) / n; 0/1 when the fraction is zero.
rational operator/(std::int64_t i, rational r);

// ---- comparisons --------------------------------------------------------------------------

// a e = b c, the operands as they stand (2/4 == 1/2).
inline bool operator==(rational a, rational b) {
    if (a.denominator == b.denominator && a.denominator != 0) return a.numerator == b.numerator;
    return static_cast<__int128>(a.numerator) * b.denominator == static_cast<__int128>(a.denominator) * b.numerator;
}
inline bool operator!=(rational a, rational b) { return !(a == b); }
// Both operands reduced (denominators positive), then a e against c b.
bool operator<(rational a, rational b);
bool operator<=(rational a, rational b);
bool operator>(rational a, rational b);
bool operator>=(rational a, rational b);
// r == i: d = 1 and n = i, the fraction taken as reduced (4/2 == 2 is false).
constexpr bool operator==(rational r, std::int64_t i) { return r.denominator == 1 && r.numerator == i; }
// r /= i: d i differs from n, without reduction (4/2 /= 2 is false too).
bool operator!=(rational r, std::int64_t i);
bool operator!=(std::int64_t i, rational r);
// The fraction reduced, then n against d i.
bool operator<(rational r, std::int64_t i);
bool operator<=(rational r, std::int64_t i);
bool operator>(rational r, std::int64_t i);
bool operator>=(rational r, std::int64_t i);
bool operator<(std::int64_t i, rational r);
bool operator<=(std::int64_t i, rational r);
bool operator>(std::int64_t i, rational r);
bool operator>=(std::int64_t i, rational r);

// ---- other operations ---------------------------------------------------------------------

// n/d truncated toward zero (error pair and 0 for a zero denominator).
std::int64_t rational_int(rational r);
// Nearest integer of the double-precision n/d, halves away from zero (error
// pair and 0 for a zero denominator or a value outside 64 bits).
std::int64_t nint_rational(rational r);
// n/d in double precision.
double rational_real(rational r);
// |n| over d when d >= 0, -|n| over d when d < 0; not reduced.
rational rational_abs(rational r);
// d/n, not reduced (the denominator takes the sign of n); 0/1 for n = 0.
rational recip(rational r);
// Greatest common divisor of p and q with the sign of q (Euclid with the
// floor remainder); p when q is 0.  Every pair of 64-bit operands has one.
std::int64_t gcd(std::int64_t p, std::int64_t q);
// The value reduced (0/0 unchanged, n/0 becomes 1/0).
rational rational_simplify(rational r);
// d = 1 (the value taken as reduced).
constexpr bool isinteger_rational_scalar(rational r) { return r.denominator == 1; }
// The continued fraction of the double-precision n/d with denominators of
// at most m; maximum_denominator is restored on return.
rational short_rational(rational r, std::int64_t m);
// Remainder of n by d with the sign of d (floor division).
std::int64_t rational_modulo(rational r);
// Remainder of n by d with the sign of n (truncating division) in 32 bits;
// a remainder beyond the 32-bit range keeps its low 32 bits and sets the
// error pair.  Both refuse a zero denominator (error pair, 0).
std::int32_t rational_mod(rational r);
// x - m floor(x/m) and fmod(x, m) with x = n/d and m = i in double
// precision, converted back by assign_rational_real_dp (so i = 0, which
// gives no number, is refused there).
rational rational_modulo_int(rational r, std::int64_t i);
rational rational_mod_int(rational r, std::int64_t i);
// The value brought into [0, 1) in place, exactly: the value less its floor
// (what adding or subtracting 1 until it lies in [0, 1) gives, in one
// step).  A zero denominator sets the error pair and leaves it unchanged.
void rational_modulo_lat(rational& r);
// The text of the value: the reduced numerator alone when the denominator
// is 1, else numerator "/" denominator; with a zero denominator the stored
// numerator and "/0".  No blanks, no plus sign ("-3/2", "2", "0", "3/0").
fstring<81> print_rational(rational r);
// The same text without its trailing blanks.
std::string rational_text(rational r);

// ---- vectors and matrices -------------------------------------------------------------------

using rvec = cvec_view<rational>;
using rmat = cmat_view<rational>;

// Sum of u(k) v(k) over k = 1 .. min(size u, size v), reduced at each step.
rational rational_dot_product(rvec u, rvec v);
// Sum of the elements.
rational rational_sum_vec(rvec v);
// The size(v) elements of M v: with m = min(size v, columns of M), element
// k <= m is the dot product of M(k, 1..m) and v(1..m), elements beyond m are
// 0/1.  M needs m rows at least.
array1<rational> rational_matmul_matvec(rmat m, rvec v);
// A B with the rows of A and the columns of B, summed over the columns of
// A when they equal the rows of B and over the smaller count otherwise.
array2<rational> rational_matmul_matmat(rmat a, rmat b);
// The same product into c (rows of A x columns of B), with no allocation:
// for the hot loops of the group code.  c must not be a or b.
void rational_matmul_into(rmat a, rmat b, mat_view<rational> c);

// Largest and smallest element (an empty array gives -(2^63-1)/1 and
// (2^63-1)/1); the first in storage order wins among equal ones.
rational rational_maxval_vector(rvec v);
rational rational_minval_vector(rvec v);
rational rational_maxval_matrix(rmat m);
rational rational_minval_matrix(rmat m);
// Index of the first largest (smallest) element; 0 for an empty vector.
std::int32_t rational_maxloc_vect(rvec v);
std::int32_t rational_minloc_vect(rvec v);
// Row and column of the first largest (smallest) element in storage order
// (down the columns); (0, 0) for an empty matrix.
std::array<std::int64_t, 2> rational_maxloc_mat(rmat m);
std::array<std::int64_t, 2> rational_minloc_mat(rmat m);

// Equal extents and no pair of elements unequal.
bool equal_rational_vector(rvec u, rvec v);
bool equal_rational_matrix(rmat a, rmat b);
// Every denominator 1 (empty arrays: true).
bool isinteger_rational_vector(rvec v);
bool isinteger_rational_matrix(rmat m);
// Every numerator 0 (empty: true).
bool isnullvector(rvec v);
// Every element off the diagonal zero (empty: true).
bool isdiagonalmatrix(rmat m);
// Whether u(1..n) and v(1..n) are parallel: their first non-zero elements
// are at the same place and u - c v vanishes for c = u(k)/v(k) there.  Two
// zero vectors are parallel; a zero vector and another are not.
bool rational_colinear(rvec u, rvec v, std::int32_t n);

// Fills the leading n x n block of I with the identity (every element of
// the block set first to 0/1).
void rational_identity_matrix(std::int32_t n, mat_view<rational> i);
// Sum of the diagonal of a square matrix; a matrix that is not square sets
// the error pair ("Error in Trace: matrix is not a square matrix!") and
// gives 0/1.
rational rational_trace(rmat m);
// Determinant by cofactor expansion along the first row (n! products, for
// the small operator matrices).  A matrix that is not square sets the error
// pair and gives 0/1; the 0 x 0 matrix gives 0/1.
rational rational_determinant(rmat m);
// Rows of M less the zero rows of its row echelon form.
void rational_rank(rmat m, std::int32_t& r);

// B := the inverse of the square A through double precision (LU of the
// converted matrix, every element converted back by continued fractions
// with maximum_denominator: an inverse that needs larger denominators comes
// back approximated).  Clears the error pair for a square A; sets it for a
// matrix that is not square ("Error: the provided matrix is not square!")
// or singular ("Singular Matrix!"), B then unchanged.
void rational_inv_matrix(rmat a, mat_view<rational> b);
// B := the inverse of A by exact Gauss-Jordan elimination with full
// pivoting (ties to the last element met).  No singularity test: a singular
// A gives an unusable B and no report.
void matinv_rational(rmat a, mat_view<rational> b);
// M := its row echelon form: in each column the non-zero entry of least
// magnitude (the earliest of equal ones) becomes the pivot, is made
// positive and clears the entries below it; pivots are not scaled and the
// entries above them stay.
void rowechelonform_rational(mat_view<rational> m);
// The same, every row operation also made on T (square, of the order of the
// rows of M, not initialised: the identity gives T M(before) = M(after)).
void rowechelonformt_rational(mat_view<rational> m, mat_view<rational> t);
// D = P A Q diagonal for the m x n matrix A, by echelon passes alternately
// on the rows (P) and the columns (Q), at most 101 passes ("Error in
// Rational_SmithNormalForm. Unable to diagonalize matrix." otherwise, D, P
// and Q as the last pass left them, Q not transposed).
// Not the Smith normal form over the integers: the eliminations divide
// exactly, so P and Q are rational matrices, in general not unimodular
// (the 3 x 3 example [[2,4,4],[-6,6,12],[10,-4,-16]] gives an entry -4/3),
// and consecutive diagonal entries need not divide each other.  A problem
// that needs unimodular transformations (an origin shift modulo the
// lattice) wants krsl_math_general::smithnormalform on integers instead.
void rational_smithnormalform(rmat a, std::int32_t m, std::int32_t n, mat_view<rational> d, mat_view<rational> p,
                              mat_view<rational> q);

} // namespace krsl_rational_arithmetic
