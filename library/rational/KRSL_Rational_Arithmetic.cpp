// krsl_rational_arithmetic: the fraction type, its conversions and its
// arithmetic.  Every intermediate product is exact (128 bits); a reduced
// result that leaves 64 bits is refused through the error pair.
#include "rational/KRSL_Rational_Arithmetic.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records_Format.h"
#include "text_records/KRSL_Text_Records_Messages.h"

namespace krsl_rational_arithmetic {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// The 64-bit limits are held as 128-bit values, so the range tests below compare in 128 bits
// without narrowing the value under test.
constexpr i128 int64_lo = std::numeric_limits<std::int64_t>::min();
constexpr i128 int64_hi = std::numeric_limits<std::int64_t>::max();

bool fits64(i128 v) { return v >= int64_lo && v <= int64_hi; }

// The negation is done in unsigned arithmetic, where it wraps and is defined for every input;
// negating the lowest signed 128-bit value directly would overflow.
u128 magnitude(i128 v) { return v < 0 ? u128(0) - static_cast<u128>(v) : static_cast<u128>(v); }

// Euclid's algorithm; gcd128(a, 0) is a, so the result is zero only when both arguments are.
// reduce_wide calls it with a nonzero denominator and can therefore divide by it.
u128 gcd128(u128 a, u128 b) {
    while (b != 0) {
        const u128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The fraction with a positive denominator (or 1/0, 0/0) that the module's
// reduction would give, for the ordering comparisons: scaling by a positive
// factor does not change them, so no divisor is needed.
struct signed_pair {
    i128 n, d;
};
signed_pair normalised(rational r) {
    // Any nonzero numerator over zero becomes 1/0 whatever its sign, which orders above every
    // finite fraction: against 3/4 the cross products are 1 * 4 and 3 * 0. The pair 0/0 makes both
    // products zero and so compares equal to everything.
    if (r.denominator == 0) return {r.numerator == 0 ? 0 : 1, 0};
    // The numerator and denominator are widened before the sign change, because -2^63 has no
    // positive counterpart in 64 bits.
    if (r.denominator < 0) return {-static_cast<i128>(r.numerator), -static_cast<i128>(r.denominator)};
    return {r.numerator, r.denominator};
}
// Sign of a b' - b a' for the normalised pairs (the cross products fit in 128 bits).
int compare_pairs(signed_pair a, signed_pair b) {
    const i128 l = a.n * b.d, r = b.n * a.d;
    return l < r ? -1 : (l > r ? 1 : 0);
}

// The fraction as stored, for messages (no reduction, which may be what failed).
std::string stored_text(rational r) {
    if (r.denominator == 1) return krsl_text_records::format("(i0)", r.numerator);
    return krsl_text_records::format("(i0,a,i0)", r.numerator, "/", r.denominator);
}

void refuse_zero_denominator(const char* what, rational r) {
    set_err_rational(std::string("Rational error: ") + what + " of " + stored_text(r) +
                     ", a fraction with a zero denominator");
}

// The continued-fraction convergents of x (the body of both conversions from a
// real; R is float or double, tol the remainder tolerance).
template <class R>
rational continued_fraction(R x, R tol, const char* kind) {
    // This also catches the infinities and NaNs that callers such as short_rational produce by
    // dividing by a zero denominator: they end here as a refusal and 0/1.
    if (!std::isfinite(x)) {
        set_err_rational(std::string("Rational error: the ") + kind + " real to convert is not a finite number");
        return rational{0, 1};
    }
    const i128 dmax = maximum_denominator;
    // The first convergent has denominator 1, so a limit below 1 would leave no convergent to
    // return.
    if (dmax < 1) {
        set_err_rational("Rational error: the largest denominator of a conversion from a real is below 1");
        return rational{0, 1};
    }
    // The expansion runs on the absolute value and the sign is put back at the end, so the partial
    // quotients and convergents are never negative.
    const std::int64_t s = x < R(0) ? -1 : 1;
    x = std::fabs(x);
    // Starting values of the recurrence p2 = p1 k + p0, q2 = q1 k + q0. For 0.75 in double
    // precision the partial quotients 0, 1, 3 give 0/1, 1/1 and 3/4, provided the denominator
    // limit is at least 4.
    i128 p1 = 1, p0 = 0, q1 = 0, q0 = 1;
    for (;;) {
        // x < 2^31 keeps the partial quotient a 32-bit integer.
        if (!(x < R(2147483648.0))) {
            set_err_rational(std::string("Rational error: a partial quotient of the ") + kind +
                             " real to convert leaves the 32-bit range");
            return rational{0, 1};
        }
        const std::int32_t k = static_cast<std::int32_t>(x);
        // The next denominator is tested before the pair is advanced, so p1/q1 still holds the
        // last convergent within the limit. On the first pass the denominator is 1, so at least
        // one convergent is taken.
        if (q1 * k + q0 > dmax) break;
        const i128 p2 = p1 * k + p0, q2 = q1 * k + q0;
        if (!fits64(p2)) {
            set_err_rational(std::string("Rational error: a convergent of the ") + kind +
                             " real to convert leaves 64 bits");
            return rational{0, 1};
        }
        p0 = p1;
        p1 = p2;
        q0 = q1;
        q1 = q2;
        x = x - static_cast<R>(k);
        // Stopping on a small remainder keeps rounding noise from adding meaningless terms and
        // avoids dividing by zero. It also bounds the next partial quotient by 1/tol, at most
        // about 1e8, so only the first one, the integer part of the input, can fail the 32-bit
        // test.
        if (std::fabs(x) < tol) break;
        x = R(1) / x;
    }
    // p1 has passed fits64 and is not negative, so applying the sign cannot overflow.
    return make_rational(s * static_cast<std::int64_t>(p1), static_cast<std::int64_t>(q1));
}

} // namespace

// Single exit for the errors of this module. The functions that refuse mostly return 0 or 0/1,
// which are valid results as well, so a caller has to look at err_rational to tell the two apart.
void set_err_rational(std::string_view message) {
    krsl_text_records::set_error_pair(err_rational, err_rational_mess, message);
}

// ---- reduction --------------------------------------------------------------------------

namespace detail {

// Reduces an exact 128-bit fraction to lowest terms with a positive denominator, so 6/-4 becomes
// -3/2. When the reduced fraction does not fit it returns false and leaves r unchanged.
bool reduce_wide(i128 n, i128 d, rational& r) {
    if (d == 0) {
        r = rational{n == 0 ? 0 : 1, 0};
        return true;
    }
    // gcd with the sign of d: the reduced denominator is positive.
    const u128 g = gcd128(magnitude(n), magnitude(d));
    u128 un = magnitude(n) / g, ud = magnitude(d) / g;
    // The sign is kept apart from the magnitudes; zero is never marked negative.
    const bool negative = (n < 0) != (d < 0) && un != 0;
    // A denominator of magnitude 2^63 that does not cancel is refused even if it was stored as
    // -2^63, since its positive form has no 64-bit value.
    if (ud > static_cast<u128>(int64_hi)) return false;
    // The negative side admits one more magnitude, 2^63, because -2^63 is representable and +2^63
    // is not.
    if (negative ? un > static_cast<u128>(int64_hi) + 1 : un > static_cast<u128>(int64_hi)) return false;
    // The sign is applied in 128 bits so that a magnitude of 2^63 can be negated before the
    // narrowing.
    const i128 sn = negative ? -static_cast<i128>(un) : static_cast<i128>(un);
    r = rational{static_cast<std::int64_t>(sn), static_cast<std::int64_t>(ud)};
    return true;
}

// Common end of the arithmetic operators: n/d is the exact unreduced result, while what, a and b
// serve the error message only. With single set, the message names a alone.
rational reduced_or_refused(i128 n, i128 d, const char* what, rational a, rational b, bool single) {
    rational r;
    if (fits64(n) && fits64(d) && reduce64(static_cast<std::int64_t>(n), static_cast<std::int64_t>(d), r)) return r;
    // Reached when the raw terms exceed 64 bits or reduce64 declines, which need not mean
    // overflow: (2^62)/3 times 3 has the numerator 3 * 2^62, too large for 64 bits, yet reduces to
    // 2^62.
    if (reduce_wide(n, d, r)) return r;
    std::string m = std::string("Rational overflow: ") + what + " of " + stored_text(a);
    if (!single) m += " and " + stored_text(b);
    set_err_rational(m + " leaves 64 bits");
    return rational{0, 1};
}

} // namespace detail

// ---- conversions ------------------------------------------------------------------------

rational assign_rational_real_sp(float x) { return continued_fraction<float>(x, 1.0e-6f, "single-precision"); }
rational assign_rational_real_dp(double x) { return continued_fraction<double>(x, 1.0e-8, "double-precision"); }

namespace {
// x + 0.5 or x - 0.5 for x = n/d in double precision (truncated, the
// nearest integer with halves away from zero); false, the error pair set,
// for a zero denominator.
bool half_away(rational r, double& y) {
    if (r.denominator == 0) {
        refuse_zero_denominator("the integer", r);
        return false;
    }
    const double x = static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
    // The shift goes away from zero because the callers' casts truncate towards it: 5/2 gives 3.0
    // and -5/2 gives -3.0, hence 3 and -3.
    y = x >= 0.0 ? x + 0.5 : x - 0.5;
    return true;
}
// Both bounds are exclusive and refer to the value before truncation: -2147483648.5 is accepted
// because the cast turns it into -2147483648.
bool fits32(double y) { return y > -2147483649.0 && y < 2147483648.0; }
} // namespace

std::int32_t assign_int_rational(rational r) {
    double y = 0.0;
    if (!half_away(r, y)) return 0;
    if (!fits32(y)) {
        set_err_rational("Rational error: the 32-bit integer of " + stored_text(r) + " is out of range");
        return 0;
    }
    return static_cast<std::int32_t>(y);
}

std::int64_t assign_intik_rational(rational r) {
    double y = 0.0;
    if (!half_away(r, y)) return 0;
    // Values outside the 32-bit range go to nint_rational, which rounds for itself and has its own
    // 64-bit range check.
    return fits32(y) ? static_cast<std::int32_t>(y) : nint_rational(r);
}

float assign_real_rational_sp(rational r) {
    // The error is recorded but the division still takes place, so the caller receives an
    // infinity, or a NaN for 0/0, and not a zero.
    if (r.denominator == 0) refuse_zero_denominator("the real", r);
    return static_cast<float>(r.numerator) / static_cast<float>(r.denominator);
}
double assign_real_rational_dp(rational r) {
    if (r.denominator == 0) refuse_zero_denominator("the real", r);
    return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}

// ---- arithmetic -------------------------------------------------------------------------

rational operator/(rational a, rational b) {
    const i128 den = static_cast<i128>(a.denominator) * b.numerator;
    // True when b is zero or when a has a zero denominator; the quotient is then 0/1 and the error
    // pair is not touched.
    if (den == 0) return rational{0, 1};
    return detail::reduced_or_refused(static_cast<i128>(a.numerator) * b.denominator, den, "a quotient", a, b);
}
rational operator-(rational a) {
    // Widening before the sign change lets a numerator of -2^63 through when the result reduces:
    // the negative of -2^63/2 is 2^62.
    return detail::reduced_or_refused(-static_cast<i128>(a.numerator), a.denominator, "the negative", a, a, true);
}

rational operator+(std::int64_t i, rational r) {
    // In these mixed operators b is the integer as a fraction, built for the message only; the
    // result comes from the cross-multiplied terms, as in 2 + 3/4 = (2 * 4 + 3)/4 = 11/4.
    const rational b{i, 1};
    return detail::reduced_or_refused(static_cast<i128>(i) * r.denominator + r.numerator, r.denominator, "a sum", b, r);
}
rational operator+(rational r, std::int64_t i) {
    const rational b{i, 1};
    return detail::reduced_or_refused(r.numerator + static_cast<i128>(r.denominator) * i, r.denominator, "a sum", r, b);
}
rational operator-(std::int64_t i, rational r) {
    const rational b{i, 1};
    return detail::reduced_or_refused(static_cast<i128>(i) * r.denominator - r.numerator, r.denominator,
                                      "a difference", b, r);
}
rational operator-(rational r, std::int64_t i) {
    const rational b{i, 1};
    return detail::reduced_or_refused(r.numerator - static_cast<i128>(r.denominator) * i, r.denominator,
                                      "a difference", r, b);
}
rational operator*(std::int64_t i, rational r) {
    const rational b{i, 1};
    return detail::reduced_or_refused(static_cast<i128>(i) * r.numerator, r.denominator, "a product", b, r);
}
rational operator*(rational r, std::int64_t i) {
    const rational b{i, 1};
    return detail::reduced_or_refused(static_cast<i128>(r.numerator) * i, r.denominator, "a product", r, b);
}
rational operator/(rational r, std::int64_t i) {
    // An integer divisor of zero gives 0/1 without an error, as in the quotient of two fractions.
    if (i == 0) return rational{0, 1};
    const rational b{i, 1};
    return detail::reduced_or_refused(r.numerator, static_cast<i128>(r.denominator) * i, "a quotient", r, b);
}
rational operator/(std::int64_t i, rational r) {
    if (r.numerator == 0) return rational{0, 1};
    const rational b{i, 1};
    return detail::reduced_or_refused(static_cast<i128>(i) * r.denominator, r.numerator, "a quotient", b, r);
}

// ---- comparisons ------------------------------------------------------------------------

bool operator<(rational a, rational b) { return compare_pairs(normalised(a), normalised(b)) < 0; }
bool operator<=(rational a, rational b) { return compare_pairs(normalised(a), normalised(b)) <= 0; }
bool operator>(rational a, rational b) { return compare_pairs(normalised(a), normalised(b)) > 0; }
bool operator>=(rational a, rational b) { return compare_pairs(normalised(a), normalised(b)) >= 0; }

// Cross-multiplying needs neither reduction nor a positive denominator: 6/3 and -6/-3 both equal
// 2. With a zero denominator the product is 0, so 5/0 differs from every integer and 0/0 from
// none.
bool operator!=(rational r, std::int64_t i) { return static_cast<i128>(r.denominator) * i != r.numerator; }
bool operator!=(std::int64_t i, rational r) { return r != i; }

namespace {
// Sign of n - d i for the normalised fraction.
int compare_integer(rational r, std::int64_t i) {
    const signed_pair p = normalised(r);
    // The denominator is already 128 bits wide here, so the product with i cannot overflow.
    const i128 di = p.d * i;
    return p.n < di ? -1 : (p.n > di ? 1 : 0);
}
} // namespace

bool operator<(rational r, std::int64_t i) { return compare_integer(r, i) < 0; }
bool operator<=(rational r, std::int64_t i) { return compare_integer(r, i) <= 0; }
bool operator>(rational r, std::int64_t i) { return compare_integer(r, i) > 0; }
bool operator>=(rational r, std::int64_t i) { return compare_integer(r, i) >= 0; }
// With the integer on the left the sense is reversed: i < r holds exactly when r compares greater
// than i.
bool operator<(std::int64_t i, rational r) { return compare_integer(r, i) > 0; }
bool operator<=(std::int64_t i, rational r) { return compare_integer(r, i) >= 0; }
bool operator>(std::int64_t i, rational r) { return compare_integer(r, i) < 0; }
bool operator>=(std::int64_t i, rational r) { return compare_integer(r, i) <= 0; }

// ---- other operations -------------------------------------------------------------------

std::int64_t rational_int(rational r) {
    if (r.denominator == 0) {
        refuse_zero_denominator("the integer part", r);
        return 0;
    }
    // The one 64-bit division whose quotient, 2^63, does not fit; it has to be caught before the
    // division is made.
    if (r.denominator == -1 && r.numerator == INT64_MIN) {
        set_err_rational("Rational overflow: the integer part of " + stored_text(r) + " leaves 64 bits");
        return 0;
    }
    // Integer division truncates towards zero, so -7/2 gives -3 where a floor would give -4.
    return r.numerator / r.denominator;
}

std::int64_t nint_rational(rational r) {
    if (r.denominator == 0) {
        refuse_zero_denominator("the nearest integer", r);
        return 0;
    }
    const double y = std::round(static_cast<double>(r.numerator) / static_cast<double>(r.denominator));
    // The upper bound is strict because 2^63 itself is a double but not a 64-bit integer. The
    // negated form also refuses a NaN.
    if (!(y >= -9223372036854775808.0 && y < 9223372036854775808.0)) {
        set_err_rational("Rational overflow: the nearest integer of " + stored_text(r) + " leaves 64 bits");
        return 0;
    }
    return static_cast<std::int64_t>(y);
}

// Unlike the assign_real functions this one reports nothing: a zero denominator simply yields an
// infinity or a NaN.
double rational_real(rational r) { return static_cast<double>(r.numerator) / static_cast<double>(r.denominator); }

rational rational_abs(rational r) {
    // llabs has no defined result for -2^63, so it is refused beforehand.
    if (r.numerator == INT64_MIN) {
        set_err_rational("Rational overflow: the absolute value of " + stored_text(r) + " leaves 64 bits");
        return rational{0, 1};
    }
    const std::int64_t a = std::llabs(r.numerator);
    // The numerator takes the sign of the denominator, which is kept as stored: 3/-4 becomes
    // -3/-4, a positive value. Nothing is reduced.
    return rational{r.denominator >= 0 ? a : -a, r.denominator};
}

// The terms are exchanged without reduction or a move of the sign, so -2/3 gives 3/-2. Zero gives
// 0/1 and not 1/0, with no error.
rational recip(rational r) {
    if (r.numerator == 0) return rational{0, 1};
    return rational{r.denominator, r.numerator};
}

// Because each remainder takes the sign of its divisor, the result has the sign of q when q is not
// zero: gcd(12, -8) passes through the remainder -4 and returns -4. For q = 0 it is p unchanged.
std::int64_t gcd(std::int64_t p, std::int64_t q) {
    while (q != 0) {
        // Remainder of p by q with the sign of q (p % -1 is 0, and kept out
        // of the division, which would overflow for p = -2^63).
        std::int64_t r = (q == -1 || q == 1) ? 0 : p % q;
        // r and q have opposite signs here and r is the smaller in magnitude, so the sum cannot
        // overflow.
        if (r != 0 && ((r < 0) != (q < 0))) r += q;
        p = q;
        q = r;
    }
    return p;
}

rational rational_simplify(rational r) { return detail::reduced(r.numerator, r.denominator, "the reduction", r, r, true); }

rational short_rational(rational r, std::int64_t m) {
    const std::int64_t saved = maximum_denominator;
    // The conversion reads its limit from the shared maximum_denominator, so m is put there for
    // the one call and the old value restored afterwards. For 355/113 with m = 10 the convergents
    // are 3/1 and 22/7; the next has denominator 113, so 22/7 is returned.
    maximum_denominator = m;
    const rational s = assign_rational_real_dp(static_cast<double>(r.numerator) / static_cast<double>(r.denominator));
    maximum_denominator = saved;
    return s;
}

std::int64_t rational_modulo(rational r) {
    if (r.denominator == 0) {
        refuse_zero_denominator("the modulo", r);
        return 0;
    }
    // Every integer is a multiple of 1 and of -1, and leaving early avoids the overflowing -2^63 %
    // -1.
    if (r.denominator == -1 || r.denominator == 1) return 0;
    std::int64_t m = r.numerator % r.denominator;
    // Turns the truncated remainder into one with the sign of the denominator: -7/3 has remainder
    // -1, and -1 + 3 = 2.
    if (m != 0 && ((m < 0) != (r.denominator < 0))) m += r.denominator;
    return m;
}

std::int32_t rational_mod(rational r) {
    if (r.denominator == 0) {
        refuse_zero_denominator("the remainder", r);
        return 0;
    }
    // The remainder keeps the sign of the numerator, so -7/3 gives -1 where rational_modulo gives
    // 2.
    const std::int64_t m = (r.denominator == -1 || r.denominator == 1) ? 0 : r.numerator % r.denominator;
    if (m < INT32_MIN || m > INT32_MAX)
        set_err_rational("Rational overflow: the remainder of " + stored_text(r) + " leaves 32 bits");
    // After the overflow message the low 32 bits are still returned, not zero: a remainder of
    // 4294967301 comes back as 5.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(m)));
}

rational rational_modulo_int(rational r, std::int64_t i) {
    const double x = static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
    const double m = static_cast<double>(i);
    // The floor makes the result follow the sign of i: -1/4 modulo 1 is -0.25 + 1 = 0.75,
    // converted back to 3/4 if maximum_denominator allows it. With i = 0 the expression is a NaN,
    // which the conversion refuses.
    return assign_rational_real_dp(x - m * std::floor(x / m));
}

rational rational_mod_int(rational r, std::int64_t i) {
    const double x = static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
    // fmod keeps the sign of the fraction, so -5/4 by 1 gives -1/4. A zero i gives a NaN here too
    // and is refused by the conversion.
    return assign_rational_real_dp(std::fmod(x, static_cast<double>(i)));
}

void rational_modulo_lat(rational& r) {
    if (r.denominator == 0) {
        refuse_zero_denominator("the reduction into [0, 1)", r);
        return;
    }
    // Reduced first (a positive denominator), then less its floor.
    const rational s = rational_simplify(r);
    // This stays in integers, so no precision is lost: -5/4 has remainder -1, raised by 4 to give
    // 3/4. The denominator is positive, so one addition is enough.
    std::int64_t m = s.numerator % s.denominator;
    if (m < 0) m += s.denominator;
    // An integer leaves m = 0 and is stored as 0/1. Otherwise m shares no factor with the
    // denominator, since s was in lowest terms, and the result needs no further reduction.
    r = rational{m, m == 0 ? 1 : s.denominator};
}

fstring<81> print_rational(rational r) {
    std::string text;
    // Handled apart from the reduction, which would turn 5/0 into 1/0 and lose the stored
    // numerator.
    if (r.denominator == 0) {
        text = krsl_text_records::format("(i40,a,i1)", r.numerator, "/", 0);
    } else {
        const rational s = rational_simplify(r);
        if (s.denominator == 1)
            text = krsl_text_records::format("(i40)", s.numerator);
        else
            text = krsl_text_records::format("(i40,a,i40)", s.numerator, "/", s.denominator);
    }
    // The 81 characters hold the widest text made above: two fields of 40 and the slash.
    return fstring<81>(krsl_string_utilities::pack_string(text));
}

std::string rational_text(rational r) { return print_rational(r).trimmed(); }

} // namespace krsl_rational_arithmetic
