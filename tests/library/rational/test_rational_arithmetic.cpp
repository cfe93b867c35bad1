// Fractions of krsl_rational_arithmetic: reduction, comparisons, arithmetic
// against Python's exact fractions, overflow reported through the error
// pair, conversions from and to reals and integers, the modulo family and
// the text form.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "library/test_support.h"
#include "rational/KRSL_Rational_Arithmetic.h"

using namespace krsl_rational_arithmetic;

namespace {

// The range is lopsided: min64 is -2^63 while max64 is 2^63 - 1, so min64 has no positive
// counterpart. Negating it, taking its absolute value or dividing it by -1 all leave 64 bits.
constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

// Numerator and denominator as stored.
::testing::AssertionResult stored_as(rational r, std::int64_t n, std::int64_t d) {
    // The fields are compared directly, because the library's own == takes 2/4 and 1/2 as equal
    // and would let an unreduced result pass.
    if (r.numerator == n && r.denominator == d) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.numerator << "/" << r.denominator << " instead of " << n << "/" << d;
}

// The error pair and the largest denominator back as the test found them.
struct state_guard {
    // These are globals of the library that the tests overwrite. Without the restoring, a limit of
    // 10000 set in one test would change the fractions that the next test gets from a real.
    krsl_test::scoped_value<bool, fstring<132>, std::int64_t> keep{err_rational, err_rational_mess, maximum_denominator};
};

} // namespace

TEST(RationalNumbers, ReductionGivesAPositiveDenominator) {
    struct row {
        rational in;
        std::int64_t n, d;
    };
    // A zero numerator becomes 0/1, but a zero denominator keeps only that fact: 5/0 and -5/0 both
    // end as 1/0, so the sign is lost, and 0/0 stays as it is.
    const row rows[] = {
        {{6, -4}, -3, 2}, {{0, -7}, 0, 1}, {{0, 0}, 0, 0}, {{5, 0}, 1, 0}, {{-5, 0}, 1, 0},
        {{-12, -18}, 2, 3}, {{7, 1}, 7, 1}, {{max64, max64}, 1, 1}, {{min64, 2}, min64 / 2, 1},
    };
    for (const row& r : rows) EXPECT_TRUE(stored_as(rational_simplify(r.in), r.n, r.d)) << r.in.numerator << "/" << r.in.denominator;
    // The divisor carries a sign. Dividing 6/-4 by -2 gives -3/2, and dividing -6/4 by 2 gives
    // -3/2 too, so a single division both reduces and makes the denominator positive.
    EXPECT_EQ(gcd(6, -4), -2);
    EXPECT_EQ(gcd(-6, 4), 2);
    EXPECT_EQ(gcd(9, 0), 9);
    EXPECT_EQ(gcd(min64, -1), -1); // no trap of the 64-bit remainder
    // The result stays negative because 2^63 is no 64-bit integer.
    EXPECT_EQ(gcd(0, min64), min64);
}

TEST(RationalNumbers, EqualityDoesNotReduceAndIntegerEqualityWantsDenominatorOne) {
    const rational half_unreduced = make_rational(2, 4);
    EXPECT_TRUE(stored_as(half_unreduced, 2, 4));
    EXPECT_TRUE(stored_as(make_rational_int(-3, 6), -3, 6));
    // The parentheses around the braces are needed: the preprocessor splits macro arguments at
    // commas inside braces, but not at those inside parentheses.
    EXPECT_TRUE(half_unreduced == (rational{1, 2}));
    EXPECT_FALSE(half_unreduced != (rational{1, 2}));
    EXPECT_FALSE(half_unreduced == 1);
    // Against an integer, == and != are not opposites. For 4/2 and 2, == fails on the denominator
    // 2, while != finds 2 * 2 = 4 and fails as well, so !(a == i) must not be replaced by a != i.
    EXPECT_FALSE(make_rational(4, 2) == 2);
    EXPECT_FALSE(make_rational(4, 2) != 2); // d i = n: not unequal either
    EXPECT_FALSE(2 != make_rational(4, 2));
    EXPECT_TRUE((rational{2, 1}) == 2);
    EXPECT_TRUE(2 == (rational{2, 1}));
    EXPECT_TRUE(isinteger_rational_scalar(rational{3, 1}));
    EXPECT_FALSE(isinteger_rational_scalar(make_rational(4, 2)));
}

TEST(RationalNumbers, OrderingReducesFirst) {
    EXPECT_TRUE((rational{1, 2}) < (rational{2, 3}));
    EXPECT_TRUE((rational{-1, 2}) > (rational{-2, 3}));
    // A cross product that ignores the sign of the denominator would ask whether 1 < 0 * -2 and
    // answer no. The value is -1/2, so the sign has to be moved to the numerator first.
    EXPECT_TRUE(make_rational(1, -2) < 0);
    EXPECT_TRUE(0 > make_rational(1, -2));
    EXPECT_TRUE(make_rational(-3, -4) >= (rational{3, 4}));
    EXPECT_TRUE(make_rational(-3, -4) <= (rational{3, 4}));
    EXPECT_TRUE(make_rational(7, -2) <= -3);
    EXPECT_TRUE(-4 < make_rational(7, -2));
    EXPECT_FALSE((rational{max64, 1}) < (rational{max64, 1}));
}

TEST(RationalNumbers, ArithmeticOfThePartExamples) {
    const state_guard guard;
    err_rational = false;
    EXPECT_TRUE(stored_as((rational{3, 4}) + (rational{1, 4}), 1, 1));
    EXPECT_TRUE(stored_as((rational{1, 3}) - (rational{1, 3}), 0, 1));
    EXPECT_TRUE(stored_as((rational{2, 3}) * (rational{3, 2}), 1, 1));
    // Division by zero gives 0/1 without a report, as the check of the flag at the end of the test
    // confirms. A caller that must tell this from a true zero has to look at the divisor itself.
    EXPECT_TRUE(stored_as((rational{1, 2}) / (rational{0, 1}), 0, 1));
    EXPECT_TRUE(stored_as((rational{1, 2}) / 0, 0, 1));
    EXPECT_TRUE(stored_as(5 / (rational{1, 3}), 15, 1));
    EXPECT_TRUE(stored_as(2 / (rational{0, 1}), 0, 1));
    EXPECT_TRUE(stored_as(-(rational{3, -6}), 1, 2));
    EXPECT_TRUE(stored_as(1 - (rational{1, 3}), 2, 3));
    EXPECT_TRUE(stored_as((rational{1, 3}) * 6, 2, 1));
    const rational r = recip(rational{-1, 2});
    // The reciprocal swaps the two fields and does not reduce, so -1/2 becomes 2/-1. Adding 0
    // passes it through the reduction and gives -2/1.
    EXPECT_TRUE(stored_as(r, 2, -1));
    EXPECT_TRUE(stored_as(r + 0, -2, 1));
    EXPECT_TRUE(stored_as(recip(rational{0, 5}), 0, 1));
    const rational a = rational_abs(make_rational(1, -2));
    // The stored denominator keeps its sign and the numerator is made to match it: 1/-2 becomes
    // -1/-2. The value is positive, but code that reads the numerator alone would see -1.
    EXPECT_TRUE(stored_as(a, -1, -2));
    EXPECT_TRUE(a > 0);
    EXPECT_FALSE(err_rational);
}

// Every case of the fixture: the exact value in lowest terms, or an
// overflow reported through the error pair with the result 0/1.
TEST(RationalNumbers, ArithmeticAgreesWithExactFractions) {
    const state_guard guard;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/rational_arithmetic/fractions_python.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0, overflows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        // The expected numerator is read as text because its column also holds "T" for a true
        // comparison and "overflow".
        std::string op, expect_n, expect_d;
        rational a, b;
        w >> op >> a.numerator >> a.denominator >> b.numerator >> b.denominator >> expect_n;
        // Names beginning with i have the integer on the left, so it comes from the first
        // fraction; the other mixed forms take it from the second. The denominator of that
        // fraction then plays no part.
        const std::int64_t i = op.front() == 'i' ? a.numerator : b.numerator;
        err_rational = false;
        // The value -1 marks a row that is no comparison. A comparison stores 0 or 1 here, and
        // that alone decides below how the expected column is understood.
        int truth = -1;
        rational r{};
        if (op == "add") r = a + b;
        else if (op == "sub") r = a - b;
        else if (op == "mul") r = a * b;
        else if (op == "div") r = a / b;
        else if (op == "neg") r = -a;
        else if (op == "iadd") r = i + b;
        else if (op == "isub") r = i - b;
        else if (op == "imul") r = i * b;
        else if (op == "idiv") r = i / b;
        else if (op == "addi") r = a + i;
        else if (op == "subi") r = a - i;
        else if (op == "muli") r = a * i;
        else if (op == "divi") r = a / i;
        else if (op == "lt") truth = a < b;
        else if (op == "le") truth = a <= b;
        else if (op == "gt") truth = a > b;
        else if (op == "ge") truth = a >= b;
        else if (op == "eq") truth = a == b;
        else if (op == "ilt") truth = i < b;
        else if (op == "ile") truth = i <= b;
        else if (op == "igt") truth = i > b;
        else if (op == "ige") truth = i >= b;
        else if (op == "lti") truth = a < i;
        else if (op == "lei") truth = a <= i;
        else if (op == "gti") truth = a > i;
        else if (op == "gei") truth = a >= i;
        else FAIL() << "unknown case " << line;
        ++cases;
        if (truth >= 0) {
            EXPECT_EQ(truth == 1, expect_n == "T") << line;
            // A comparison has no way to return a failure in its result, so no row may set the
            // flag, however large its terms.
            EXPECT_FALSE(err_rational) << line;
        } else if (expect_n == "overflow") {
            ++overflows;
            EXPECT_TRUE(err_rational) << line;
            EXPECT_TRUE(stored_as(r, 0, 1)) << line;
            EXPECT_NE(err_rational_mess.view().find("Rational overflow"), std::string_view::npos) << line;
        } else {
            w >> expect_d;
            EXPECT_FALSE(err_rational) << line << ": " << err_rational_mess.trimmed();
            EXPECT_TRUE(stored_as(r, std::stoll(expect_n), std::stoll(expect_d))) << line;
        }
    }
    // The lower bounds catch a fixture that is empty or cut short, with which the loop would pass
    // without checking anything.
    EXPECT_GT(cases, 1000);
    EXPECT_GT(overflows, 100);
}

TEST(RationalNumbers, OverflowNamesTheOperationAndKeepsAnEarlierFailure) {
    const state_guard guard;
    err_rational = false;
    const rational big{max64, 1};
    EXPECT_TRUE(stored_as(big * big, 0, 1));
    EXPECT_TRUE(err_rational);
    EXPECT_EQ(err_rational_mess.trimmed(),
              "Rational overflow: a product of 9223372036854775807 and 9223372036854775807 leaves 64 bits");
    // The next operation that succeeds leaves the flag set.
    EXPECT_TRUE(stored_as((rational{1, 2}) + (rational{1, 2}), 1, 1));
    EXPECT_TRUE(err_rational);
    err_rational = false;
    // Intermediate products beyond 64 bits whose reduced value fits.
    EXPECT_TRUE(stored_as((rational{max64, 3}) * (rational{3, max64}), 1, 1));
    // With m for max64 the sum is (m + (m - 1)m) / m^2 = m^2 / m^2. Both terms lie far beyond 64
    // bits before the reduction brings them to 1/1.
    EXPECT_TRUE(stored_as((rational{1, max64}) + (rational{max64 - 1, max64}), 1, 1));
    EXPECT_FALSE(err_rational);
    // The absolute value would be 2^63, one more than max64, so it is reported and replaced by
    // 0/1.
    EXPECT_TRUE(stored_as(rational_abs(rational{min64, 1}), 0, 1));
    EXPECT_TRUE(err_rational);
}

TEST(RationalNumbers, ConversionFromRealsGivesTheConvergents) {
    const state_guard guard;
    err_rational = false;
    struct row {
        double x;
        std::int64_t n, d;
    };
    // The expected fraction is the last convergent whose denominator stays within the limit of
    // 999. For 0.3141 the convergents are 0/1, 1/3, 5/16, 11/35, 38/121, 49/156 and 773/2461, so
    // 49/156 is kept.
    const row both[] = {{0.5, 1, 2},       {0.25, 1, 4},     {-0.75, -3, 4},     {0.1, 1, 10},
                        {0.3333, 1, 3},    {0.3141, 49, 156}, {0.1234567, 10, 81}, {123.456, 15432, 125},
                        {0.0, 0, 1},       {-2.0, -2, 1},    {1.0 / 3.0, 1, 3},  {2.0 / 3.0, 2, 3}};
    for (const row& r : both) {
        EXPECT_TRUE(stored_as(assign_rational_real_dp(r.x), r.n, r.d)) << r.x;
        EXPECT_TRUE(stored_as(assign_rational_real_sp(static_cast<float>(r.x)), r.n, r.d)) << r.x;
    }
    EXPECT_TRUE(stored_as(assign_rational_real_sp(1.0f / 3.0f), 1, 3));
    // The next convergent would be 1/1000000000, beyond the limit, so a small real becomes 0/1
    // without an error.
    EXPECT_TRUE(stored_as(assign_rational_real_dp(1.0e-9), 0, 1));
    // The limit of the denominator, and short_rational restoring it.
    EXPECT_TRUE(stored_as(short_rational(rational{3141, 10000}, 10), 1, 3));
    // With the limit 10 the convergents of 3141/10000 end at 1/3, since 5/16 is already too large.
    // The check also relies on the global being 999 when the test starts.
    EXPECT_EQ(maximum_denominator, 999);
    maximum_denominator = 10000;
    EXPECT_TRUE(stored_as(assign_rational_real_dp(0.3141), 3141, 10000));
    EXPECT_FALSE(err_rational);
}

TEST(RationalNumbers, RealsThatHaveNoFractionAreRefused) {
    const state_guard guard;
    // 3.0e9 is finite but above 2147483647, so its first partial quotient has no 32-bit form. The
    // result 0/1 looks like that of a real zero; only the flag tells them apart.
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 3.0e9, -2147483648.5};
    for (double x : refused) {
        err_rational = false;
        EXPECT_TRUE(stored_as(assign_rational_real_dp(x), 0, 1)) << x;
        EXPECT_TRUE(err_rational) << x;
    }
    err_rational = false;
    EXPECT_TRUE(stored_as(assign_rational_real_sp(std::numeric_limits<float>::infinity()), 0, 1));
    EXPECT_EQ(err_rational_mess.trimmed(), "Rational error: the single-precision real to convert is not a finite number");
    err_rational = false;
    EXPECT_TRUE(stored_as(assign_rational_real_dp(3.0e9), 0, 1));
    EXPECT_EQ(err_rational_mess.trimmed(),
              "Rational error: a partial quotient of the double-precision real to convert leaves the 32-bit range");
    err_rational = false;
    EXPECT_TRUE(stored_as(assign_rational_real_dp(2147483647.0), 2147483647, 1));
    EXPECT_FALSE(err_rational);
    // A limit below 1 has no convergent.
    maximum_denominator = 0;
    EXPECT_TRUE(stored_as(assign_rational_real_dp(0.5), 0, 1));
    EXPECT_TRUE(err_rational);
}

TEST(RationalNumbers, IntegerAndRealConversions) {
    const state_guard guard;
    err_rational = false;
    // Halves go away from zero. 5/2 is the telling case, as rounding to even would give 2; 7/2
    // below gives 4 by either rule. rational_int truncates instead, so -5/2 gives -2.
    EXPECT_EQ(nint_rational(rational{5, 2}), 3);
    EXPECT_EQ(nint_rational(rational{-5, 2}), -3);
    EXPECT_EQ(rational_int(rational{-5, 2}), -2);
    EXPECT_EQ(assign_int_rational(rational{7, 2}), 4);
    EXPECT_EQ(assign_int_rational(rational{-7, 2}), -4);
    EXPECT_EQ(assign_intik_rational(rational{-7, 2}), -4);
    EXPECT_EQ(assign_intik_rational(rational{10000000000LL, 1}), 10000000000LL);
    EXPECT_EQ(assign_real_rational_sp(rational{1, 4}), 0.25f);
    EXPECT_EQ(assign_real_rational_dp(rational{-3, 8}), -0.375);
    EXPECT_EQ(rational_real(rational{1, 8}), 0.125);
    EXPECT_EQ(assign_rational_int(-3).numerator, -3);
    EXPECT_TRUE(stored_as(assign_rational_intik(max64), max64, 1));
    EXPECT_FALSE(err_rational);
    // Refused: beyond 32 bits, and zero denominators.
    EXPECT_EQ(assign_int_rational(rational{10000000000LL, 1}), 0);
    EXPECT_TRUE(err_rational);
    const rational zero_den[] = {{3, 0}, {0, 0}};
    for (rational z : zero_den) {
        // The flag is cleared before each call because success does not clear it; otherwise the
        // first refusal would hide a later conversion that fails to report.
        err_rational = false;
        EXPECT_EQ(assign_int_rational(z), 0);
        EXPECT_TRUE(err_rational);
        err_rational = false;
        EXPECT_EQ(rational_int(z), 0);
        EXPECT_TRUE(err_rational);
        err_rational = false;
        EXPECT_EQ(nint_rational(z), 0);
        EXPECT_TRUE(err_rational);
        // The returned real is discarded on purpose: this test fixes only the report, not the
        // value that comes with it.
        err_rational = false;
        (void)assign_real_rational_dp(z);
        EXPECT_TRUE(err_rational);
    }
    err_rational = false;
    // The quotient would be 2^63, and in C++ this division of 64-bit integers is undefined, so it
    // has to be caught before it is carried out.
    EXPECT_EQ(rational_int(rational{min64, -1}), 0);
    EXPECT_TRUE(err_rational);
}

TEST(RationalNumbers, TheModuloFamily) {
    const state_guard guard;
    err_rational = false;
    EXPECT_EQ(rational_modulo(rational{-7, 3}), 2);
    EXPECT_EQ(rational_modulo(rational{7, -3}), -2);
    EXPECT_EQ(rational_mod(rational{-7, 3}), -1);
    // The stored fields are used without reduction. 7/-3 gives 7 - (-2)(-3) = 1, while the equal
    // value -7/3 gives -1 above. rational_modulo takes the floor, -3, and gives 7 - (-3)(-3) = -2.
    EXPECT_EQ(rational_mod(rational{7, -3}), 1);
    EXPECT_TRUE(stored_as(rational_mod_int(rational{5, 4}, 1), 1, 4));
    EXPECT_TRUE(stored_as(rational_mod_int(rational{-1, 3}, 1), -1, 3));
    EXPECT_TRUE(stored_as(rational_modulo_int(rational{-1, 3}, 1), 2, 3));
    EXPECT_TRUE(stored_as(rational_modulo_int(rational{7, 2}, 2), 3, 2));
    struct row {
        rational in;
        std::int64_t n, d;
    };
    // The interval is [0, 1): -5/3 rises by 2 to 1/3, and 1/1 drops to 0/1. The numerator 10^18 +
    // 1 is odd, hence 1/2; a double could not hold it exactly and would lose that half.
    const row lat[] = {{{-5, 3}, 1, 3}, {{7, 2}, 1, 2}, {{1, 1}, 0, 1}, {{0, 5}, 0, 1}, {{-2, 2}, 0, 1},
                       {{3, -4}, 1, 4}, {{1000000000000000001LL, 2}, 1, 2}, {{-max64, 1}, 0, 1}};
    for (const row& r : lat) {
        // The routine changes its argument in place, so it gets a copy and the row still holds the
        // input for the failure text.
        rational x = r.in;
        rational_modulo_lat(x);
        EXPECT_TRUE(stored_as(x, r.n, r.d)) << r.in.numerator << "/" << r.in.denominator;
    }
    EXPECT_FALSE(err_rational);
    // A zero denominator has no place in [0, 1): refused and left as it is.
    rational z{1, 0};
    rational_modulo_lat(z);
    EXPECT_TRUE(stored_as(z, 1, 0));
    EXPECT_TRUE(err_rational);
    err_rational = false;
    EXPECT_EQ(rational_modulo(rational{1, 0}), 0);
    EXPECT_TRUE(err_rational);
    err_rational = false;
    (void)rational_mod_int(rational{1, 3}, 0); // fmod by 0: no number
    EXPECT_TRUE(err_rational);
    // A remainder beyond 32 bits keeps its low bits and is reported.
    err_rational = false;
    // The remainder is 2^33 + 5 itself. As 2^33 is a multiple of 2^32, the low 32 bits hold 5.
    EXPECT_EQ(rational_mod(rational{(1LL << 33) + 5, 1LL << 34}), 5);
    EXPECT_TRUE(err_rational);
}

TEST(RationalNumbers, PrintedForms) {
    struct row {
        rational in;
        const char* text;
    };
    // A fraction is reduced for printing and a denominator of 1 is left out, but a zero
    // denominator is printed as stored: 3/0 stays "3/0", although rational_simplify turns 5/0 into
    // 1/0.
    const row rows[] = {{{6, -4}, "-3/2"}, {{4, 2}, "2"}, {{0, 1}, "0"}, {{3, 0}, "3/0"}, {{-1, 1}, "-1"},
                        {{5, 4}, "5/4"}, {{-2, 3}, "-2/3"}, {{max64, 2}, "9223372036854775807/2"},
                        {{min64, 1}, "-9223372036854775808"}, {{0, 0}, "0/0"}};
    for (const row& r : rows) {
        const fstring<81> t = print_rational(r.in);
        EXPECT_EQ(t.trimmed(), r.text);
        EXPECT_EQ(t.len_trim(), static_cast<int>(std::string(r.text).size()));
        EXPECT_EQ(rational_text(r.in), r.text);
    }
}
