// Numbers in text: getnum, getnum_std, setnum_std, rformat and
// numcol_from_numfmt.  The table of setnum_std and rformat results was made
// once with the Fortran run time's list-directed and edit-descriptor output
// (tools/gen_setnum_std_table.f90).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "library/test_support.h"

using namespace krsl_string_utilities;
using krsl_text_records::trim;

namespace {

struct Numbers {
    std::vector<float> r = std::vector<float>(10, -9.0f);
    std::vector<int> i = std::vector<int>(10, -9);
    int n = -1;
};

Numbers numbers(std::string_view line) {
    Numbers x;
    getnum(line, x.r, x.i, x.n);
    return x;
}

std::string setnum(float v, float s, std::size_t len = 40) {
    std::string t(len, '?');
    setnum_std(v, s, t);
    return trim(t);
}

float from_hex(const std::string& h) { return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(h, nullptr, 16))); }

} // namespace

TEST(Getnum, NumbersOfALine) {
    Numbers x = numbers("1 -2.5 3e2");
    EXPECT_FALSE(err_string);
    ASSERT_EQ(x.n, 3);
    EXPECT_FLOAT_EQ(x.r[0], 1.0f);
    EXPECT_FLOAT_EQ(x.r[1], -2.5f);
    EXPECT_FLOAT_EQ(x.r[2], 300.0f);
    EXPECT_EQ(x.i[0], 1);
    EXPECT_EQ(x.i[1], -2);
    EXPECT_EQ(x.i[2], 3);
    EXPECT_EQ(x.r[3], 0.0f);  // the arrays are cleared
    EXPECT_EQ(x.i[9], 0);

    struct Case {
        const char* word;
        float real;
        int integer;
    };
    const Case cases[] = {
        {".5", 0.5f, 0},     {"1.2.3", 1.23f, 1},   {"1.5E3", 1500.0f, 1}, {"2.5e-3", 0.0025f, 2},
        {"-0.125", -0.125f, 0}, {"123456", 123456.0f, 123456}, {"7E", 7.0f, 7}, {"1E-", 1.0f, 1},
        {"-12.75E1", -127.5f, -12},
    };
    for (const Case& c : cases) {
        x = numbers(c.word);
        ASSERT_EQ(x.n, 1) << c.word;
        EXPECT_FLOAT_EQ(x.r[0], c.real) << c.word;
        EXPECT_EQ(x.i[0], c.integer) << c.word;
    }
    x = numbers("-");
    ASSERT_EQ(x.n, 1);
    EXPECT_EQ(x.r[0], 0.0f);
    EXPECT_TRUE(std::signbit(x.r[0]));
}

TEST(Getnum, Failures) {
    const char* not_a_number = "The variable cannot be computed as a number in GETNUM ";
    const char* limits = "Limits of digit variable exceeded in GETNUM";
    struct Case {
        const char* line;
        const char* message;
        int count;  // numbers kept from before the failure
    };
    const Case cases[] = {
        {"1,2", not_a_number, 0}, {"+3", not_a_number, 0}, {"1D3", not_a_number, 0},
        {"4 5 x 6", not_a_number, 2}, {"1E5E3", limits, 0}, {"1-2", limits, 0}, {"2 1E2.5", limits, 1},
    };
    for (const Case& c : cases) {
        Numbers x = numbers(c.line);
        EXPECT_TRUE(err_string) << c.line;
        EXPECT_EQ(err_string_mess.str(), krsl_text_records::padded(c.message, 150)) << c.line;
        EXPECT_EQ(x.n, c.count) << c.line;
    }
    Numbers x = numbers("4 5 x 6");
    EXPECT_FLOAT_EQ(x.r[1], 5.0f);
    EXPECT_EQ(x.r[2], 0.0f);
    // A number beyond the range of a real reads as no number, as the words
    // NaN and Inf do (it used to become Infinity); a tiny one is 0.
    for (const char* big : {"1E39", "-4E38", "1" "000000000000000000000000000000000000000"}) {
        x = numbers(std::string("2 ") + big);
        EXPECT_TRUE(err_string) << big;
        EXPECT_EQ(err_string_mess.trimmed(), "The number " + std::string(big) + " is beyond the range of a real in GETNUM");
        EXPECT_EQ(x.n, 1) << big;
        EXPECT_EQ(x.r[1], 0.0f) << big;
    }
    x = numbers("1E-50 3.4E38");
    EXPECT_FALSE(err_string);
    EXPECT_EQ(x.n, 2);
    EXPECT_EQ(x.r[0], 0.0f);
    EXPECT_FLOAT_EQ(x.r[1], 3.4e38f);
}

// More numbers than the arrays hold: as many as fit are kept and the error
// pair says so; nothing is written past the arrays.
TEST(Getnum, MoreNumbersThanTheArraysHold) {
    std::vector<float> r(3, -1.0f);
    std::vector<int> iv(2, -1);
    int n = 0;
    getnum("1 2 3 4", r, iv, n);
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), "More than 2 numbers in the line for GETNUM");
    EXPECT_FLOAT_EQ(r[1], 2.0f);
    EXPECT_EQ(r[2], 0.0f);
    std::vector<float> v(1), s(1);
    getnum_std("1.0(1) 2.0(2)", v, s, n);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(err_string);
}

TEST(GetnumStd, ValuesAndDeviations) {
    std::vector<float> v(6, -1.0f), s(6, -1.0f);
    int n = 0;
    getnum_std("1.234(5) 12(3) 7.0", v, s, n);
    EXPECT_FALSE(err_string);
    ASSERT_EQ(n, 3);
    EXPECT_FLOAT_EQ(v[0], 1.234f);
    EXPECT_FLOAT_EQ(s[0], 0.005f);
    EXPECT_FLOAT_EQ(v[1], 12.0f);
    EXPECT_FLOAT_EQ(s[1], 3.0f);
    EXPECT_FLOAT_EQ(v[2], 7.0f);
    EXPECT_EQ(s[2], 0.0f);
    getnum_std("1.5(12) -0.0312(4)x", v, s, n);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(s[0], 1.2f);
    EXPECT_FLOAT_EQ(v[1], -0.0312f);
    EXPECT_FLOAT_EQ(s[1], 0.0004f);  // characters after ")" are ignored
    getnum_std("2.0 ! note", v, s, n);
    EXPECT_EQ(n, 1);
    getnum_std("  3 4 # comment (", v, s, n);
    EXPECT_FALSE(err_string);
    EXPECT_EQ(n, 2);
}

TEST(GetnumStd, Failures) {
    std::vector<float> v(6), s(6);
    int n = 0;
    struct Case {
        const char* line;
        const char* message;
        int count;
    };
    const Case cases[] = {
        {"   ", "Blank line", 0},
        {"5)", "Wrong format using Standard values", 0},
        {"1.0 2)3(", "Wrong format using Standard values", 1},
        {"1.5(3", "Wrong format using Standard values", 0},
        {"abc", "Bad format", 0},
        {"(3)", "Bad format", 0},
        {"1.5(x)", "Bad format", 1},
    };
    for (const Case& c : cases) {
        getnum_std(c.line, v, s, n);
        EXPECT_TRUE(err_string) << c.line;
        EXPECT_EQ(err_string_mess.trimmed(), c.message) << c.line;
        EXPECT_EQ(n, c.count) << c.line;
    }
}

TEST(SetnumStd, WorkedExamples) {
    EXPECT_EQ(setnum(1.23456f, 0.0023f), " 1.235(3)");
    EXPECT_EQ(setnum(12345.67f, 0.5f), " 12345.7(5)");
    EXPECT_EQ(setnum(100.0f, 3.0f), " 100(3)");
    EXPECT_EQ(setnum(1.5f, 0.15f), " 1.50(15)");
    EXPECT_EQ(setnum(1.5f, 0.0195f), " 1.50(2)");
    EXPECT_EQ(setnum(1234.0f, 35.0f), " 1234(35)");
    EXPECT_EQ(setnum(-1.23456f, 0.0023f), "-1.235(3)");
    EXPECT_EQ(setnum(0.0f, 0.01f), " 0.00000");
    EXPECT_EQ(setnum(2.0f, 0.0f), " 2.00000");
    const krsl_test::scoped_value keep(err_string, err_string_mess);
    err_string = false;
    std::string t(12, '?');
    setnum_std(1.0f, -0.1f, t);
    EXPECT_EQ(t, std::string(12, ' '));
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), "A negative standard deviation was passed on SetNum_Std procedure!");
}

// Deviations of 2^31 or more keep all their digits; one that is no number
// or infinite gives the value alone and sets the error pair.
TEST(SetnumStd, HugeAndNonFiniteDeviations) {
    init_err_string();
    EXPECT_EQ(setnum(1.0f, 3.0e9f), " 1(3000000000)");
    EXPECT_EQ(setnum(-12345.0f, 1.0e10f), "-12345(10000000000)");
    EXPECT_FALSE(err_string);
    for (float s : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        init_err_string();
        EXPECT_EQ(setnum(1.5f, s), " 1.50000") << s;
        EXPECT_TRUE(err_string) << s;
        EXPECT_EQ(err_string_mess.trimmed(), "A standard deviation that is not finite was passed on SetNum_Std procedure!");
    }
}

// A large value with a deviation within a millionth of it is written with
// every digit of its integer part: the field was as wide as the value's
// free form (1.0E+13, 7 columns), which a fixed form of 1E13 overflows, and
// the text was asterisks.  The result reads back as the value.
TEST(SetnumStd, LargeValuesKeepTheirDigits) {
    struct large_case {
        float value, std;
        const char* text;
    };
    const large_case cases[] = {
        {1.0e13f, 1.0e7f, " 9999999827968(10000000)"},
        {-1.0e13f, 2.5e7f, "-9999999827968(25000000)"},
        {9.9e12f, 9.9e6f, " 9900000280576(9900000)"},
        {3.0e38f, 1.0e33f, " 300000000549775575777803994281145270272(999999994495727286427992885035008)"},
    };
    for (const large_case& c : cases) {
        init_err_string();
        const std::string t = setnum(c.value, c.std, 80);
        EXPECT_EQ(t, c.text) << c.value;
        EXPECT_FALSE(err_string) << c.value;
        std::vector<float> v(2), sd(2);
        int n = 0;
        getnum_std(t, v, sd, n);
        ASSERT_EQ(n, 1) << t;
        EXPECT_FLOAT_EQ(v[0], c.value) << t;
    }
}

// A value with its deviation whose fixed form does not fit the text is
// written in exponent form, the mantissa of 1 to 10 with its decimals, the
// exponent and the deviation in units of the mantissa's last digit, as a
// CIF number carries it (1E30 with 1E24 filled a text of 40 with
// asterisks); the fixed form where it fits, and asterisks where neither
// fits.  What it writes reads back as the value and the deviation.
TEST(SetnumStd, FixedFormTooLongForItsTextIsWrittenInExponentForm) {
    const struct {
        float value, std;
        std::size_t length;
        const char* text;
    } cases[] = {
        {1.0e30f, 1.0e24f, 40, " 1.0000000E30(10)"},
        {-1.0e30f, 1.0e24f, 40, "-1.0000000E30(10)"},
        {9.9999996e29f, 1.0e24f, 40, " 9.999999E29(10)"},
        {3.0e38f, 1.0e33f, 40, " 3.000000E38(10)"},
        {1.0e13f, 1.0e7f, 17, " 1.0000000E13(10)"},
        {1.0e13f, 2.5e7f, 16, " 1.000000E13(3)"}, // 2.5 units rounded up to 3, as 1.5 with 0.25 gives 1.5(3)
        {1.0e13f, 1.0e7f, 40, " 9999999827968(10000000)"},
        {123456.7f, 0.5f, 12, " 123456.7(5)"},
        {1.0e30f, 1.0e24f, 12, "************"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.std << " in " << c.length);
        init_err_string();
        const std::string t = setnum(c.value, c.std, c.length);
        EXPECT_EQ(t, c.text);
        EXPECT_EQ(err_string, t[1] == '*');
        if (t[1] == '*') continue;
        std::vector<float> v(2), sd(2);
        int n = 0;
        getnum_std(t, v, sd, n);
        ASSERT_EQ(n, 1);
        EXPECT_NEAR(v[0], c.value, 1.0e-6 * std::fabs(c.value));
        EXPECT_NEAR(sd[0], c.std, 0.25 * c.std);
    }
}

// The deviation of a number with an exponent is in units of the last digit
// of its mantissa: 1.5E-3(2) is 0.0015 with 0.0002 (it was read as 2E-5,
// the digits of the exponent counted as decimals), 12E3(2) is 12000 with
// 2000 (it was read as 2).
TEST(GetnumStd, DeviationOfANumberWithAnExponent) {
    const struct {
        const char* text;
        float value, std;
    } cases[] = {
        {"1.5E-3(2)", 1.5e-3f, 2.0e-4f},     {"12E3(2)", 1.2e4f, 2.0e3f},
        {"1.0000000E30(10)", 1.0e30f, 1.0e24f}, {"-2.25E1(15)", -22.5f, 1.5f},
        {"1.234(5)", 1.234f, 0.005f},       {"12(3)", 12.0f, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<float> v(2), sd(2);
        int n = 0;
        getnum_std(c.text, v, sd, n);
        ASSERT_FALSE(err_string);
        ASSERT_EQ(n, 1);
        EXPECT_FLOAT_EQ(v[0], c.value);
        EXPECT_FLOAT_EQ(sd[0], c.std);
    }
    // A deviation beyond the range of a real, in units of the mantissa's
    // last digit (1.0E38(99): 9.9E38), is refused as a value beyond it is,
    // not stored as Infinity; the value before it stays counted.
    for (const char* text : {"1.0E38(99)", "-3E38(5)", "2.5 1.0E38(99) 7"}) {
        SCOPED_TRACE(text);
        std::vector<float> v(3), sd(3);
        int n = 0;
        getnum_std(text, v, sd, n);
        EXPECT_TRUE(err_string);
        EXPECT_TRUE(number_beyond_range()) << err_string_mess.view();
        for (const float d : sd) EXPECT_TRUE(std::isfinite(d));
        EXPECT_EQ(n, std::string_view(text).starts_with("2.5") ? 2 : 1);
    }
}

// A text too short for the result is filled with asterisks (a number cut at
// the right would read as another number).
// A value below the last decimal of the fixed form taken under a deviation
// below 1e-8 (1.5E-20 with 3E-23 was written 0.00000) is written in
// exponent form, with its deviation where it counts and alone where the
// deviation is below 1e-6 of it; a value without deviation, a value the
// fixed form keeps, and 0, are written as before.
TEST(SetnumStd, ValueBelowTheFixedFormIsWrittenInExponentForm) {
    const struct {
        float value, std;
        const char* text;
        double tolerance; // of the value read back
    } cases[] = {
        {1.5e-20f, 3.0e-23f, " 1.500E-20(3)", 1.0e-26},
        {-1.5e-20f, 3.0e-23f, "-1.500E-20(3)", 1.0e-26},
        {4.0e-9f, 2.5e-10f, " 4.0E-9(3)", 1.0e-14}, // (2.5 units rounded up, as 1.5 with 0.25 is 1.5(3))
        {1.5e-20f, 1.0e-30f, " 1.50000E-20", 1.0e-26}, // (a deviation of 1e-10 of the value)
        {-2.0e-7f, 1.0e-14f, "-2.00000E-07", 1.0e-13},
        {1.75e-15f, 0.0f, " 0.00000", 1.0e-14},       // (no deviation: a computed 0 with its rounding)
        {0.0f, 0.0f, " 0.00000", 0.0},
        {0.00012345f, 0.0f, " 0.00012", 5.0e-6},
        {0.75f, 1.0e-9f, " 0.75000", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.std);
        init_err_string();
        const std::string t = setnum(c.value, c.std);
        EXPECT_EQ(t, c.text);
        EXPECT_FALSE(err_string);
        std::vector<float> v(2), sd(2);
        int n = 0;
        getnum_std(t, v, sd, n);
        ASSERT_EQ(n, 1);
        EXPECT_NEAR(v[0], c.value, c.tolerance);
        if (t.find('(') != std::string::npos) EXPECT_NEAR(sd[0], c.std, 0.25 * c.std);
    }
}

TEST(SetnumStd, TextTooShort) {
    init_err_string();
    EXPECT_EQ(setnum(1.23456f, 0.0023f, 9), " 1.235(3)");
    EXPECT_FALSE(err_string);
    std::string t(8, ' ');
    setnum_std(1.23456f, 0.0023f, t);
    EXPECT_EQ(t, "********");
    EXPECT_TRUE(err_string);
}

// A value without a deviation keeps the digits of its magnitude whatever its
// sign: the form of width 8 gave the sign one of its columns, so that an
// unrefined coordinate -0.12345 was written -0.1235 beside 0.12345.
TEST(SetnumStd, NegativeValueWithoutDeviationKeepsTheDigitsOfItsPositiveTwin) {
    struct Case {
        float v;
        const char* positive;
    };
    for (const Case c : {Case{0.12345f, "0.12345"}, Case{0.5f, "0.50000"}, Case{12.3456f, "12.3456"},
                         Case{273.15f, "273.150"}, Case{0.0005f, "0.00050"}, Case{3.0e6f, "3000000."},
                         Case{3.0e7f, "0.30E+08"}}) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(setnum(c.v, 0.0f), std::string(" ") + c.positive);
        EXPECT_EQ(setnum(-c.v, 0.0f), std::string("-") + c.positive);
        EXPECT_EQ(setnum(-c.v, 1.0e-9f), std::string("-") + c.positive);
    }
    // A value with a deviation was never shortened; nor is a negative zero
    // or one that is no number.
    EXPECT_EQ(setnum(-0.12345f, 0.00012f), "-0.12345(12)");
    EXPECT_EQ(setnum(-0.0f, 0.0f), setnum(0.0f, 0.0f).replace(0, 1, "-"));
    EXPECT_EQ(setnum(-std::numeric_limits<float>::infinity(), 0.0f), " INF");
}

TEST(SetnumStd, AgreesWithFortranTable) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/string_utilities/setnum_std.txt");
    ASSERT_TRUE(in.good());
    std::string rec;
    int checked_s = 0, checked_r = 0;
    while (std::getline(in, rec)) {
        const std::size_t a = rec.find('|'), b = rec.find('|', a + 1), c = rec.find('|', b + 1);
        ASSERT_NE(c, std::string::npos) << rec;
        const float v = from_hex(rec.substr(a + 1, b - a - 1));
        const std::string expected = rec.substr(c + 1);
        if (rec[0] == 'S') {
            const float s = from_hex(rec.substr(b + 1, c - b - 1));
            EXPECT_EQ(setnum(v, s, 40), expected) << "value " << v << " deviation " << s;
            ++checked_s;
        } else {
            const int w = std::stoi(rec.substr(b + 1, c - b - 1));
            EXPECT_EQ(std::string(rformat(v, w).sub(1, w)), expected) << "value " << v << " width " << w;
            EXPECT_TRUE(rformat(v, w).sub(w + 1, 40).find_first_not_of(' ') == std::string_view::npos);
            ++checked_r;
        }
    }
    EXPECT_EQ(checked_s, 288);
    EXPECT_EQ(checked_r, 144);
}

// What setnum_std writes, getnum_std reads back: the value to half a unit of
// its last decimal, and a deviation in units of that decimal that is not
// below the given one by more than the 0.09999 units setnum_std drops, nor
// above it by more than one unit.
TEST(SetnumStd, ReadBackByGetnumStd) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/string_utilities/setnum_std.txt");
    ASSERT_TRUE(in.good());
    std::string rec;
    int checked = 0;
    while (std::getline(in, rec)) {
        if (rec[0] != 'S' || rec.find('(') == std::string::npos) continue;
        const std::size_t a = rec.find('|'), b = rec.find('|', a + 1), c = rec.find('|', b + 1);
        const float v = from_hex(rec.substr(a + 1, b - a - 1)), s = from_hex(rec.substr(b + 1, c - b - 1));
        const std::string text = setnum(v, s);
        std::vector<float> value(2, -1.0f), dev(2, -1.0f);
        int n = 0;
        getnum_std(text, value, dev, n);
        ASSERT_FALSE(err_string) << text;
        ASSERT_EQ(n, 1) << text;
        const std::size_t dot = text.find('.'), open = text.find('(');
        const int decimals = dot == std::string::npos ? 0 : static_cast<int>(open - dot - 1);
        const double unit = std::pow(10.0, -decimals);
        const double slack = 1.0e-6 * std::fabs(v) + 1.0e-7;
        EXPECT_LE(std::fabs(value[0] - v), 0.5 * unit + slack) << text;
        EXPECT_GE(dev[0], s - 0.09999 * unit - slack) << text;
        EXPECT_LE(dev[0], s + unit + slack) << text;
        ++checked;
    }
    EXPECT_EQ(checked, 197);
}

TEST(Rformat, FormsAndSpecialValues) {
    // -1.5 in width 8 is written with (F8.4), 1.0e9 with (E8.2).
    EXPECT_EQ(std::string(rformat(-1.5f, 8).sub(1, 8)), " -1.5000");
    EXPECT_EQ(std::string(rformat(1.0e9f, 8).sub(1, 8)), "0.10E+10");
    EXPECT_EQ(std::string(rformat(std::numeric_limits<float>::quiet_NaN(), 6).sub(1, 6)), "   NaN");
    EXPECT_EQ(std::string(rformat(-std::numeric_limits<float>::infinity(), 5).sub(1, 5)), "  INF");
    // A width above 40 is written in the 40 columns the result has.
    EXPECT_EQ(rformat(2.5f, 60).trimmed(), rformat(2.5f, 40).trimmed());
    EXPECT_EQ(rformat(2.5f, 60).str().back(), '0');
}

TEST(NumcolFromNumfmt, ColumnCounts) {
    struct Case {
        const char* format;
        int columns;
    };
    const Case cases[] = {
        {"(3f10.4,2x,i5)", 37}, {"(f10.4)", 10}, {"  ( 2I4 , F8.3 , x )", 16}, {"(e12.5,g10.3)", 22},
        {"(10x,i3)", 13},
    };
    for (const Case& c : cases) {
        int n = -1;
        init_err_string();
        numcol_from_numfmt(c.format, n);
        EXPECT_EQ(n, c.columns) << c.format;
        EXPECT_FALSE(err_string) << c.format;
    }
    for (const char* bad : {"(a10)", "(f10.4,a5)", "(x)"}) {
        int n = -1;
        init_err_string();
        numcol_from_numfmt(bad, n);
        EXPECT_EQ(n, 0) << bad;
        EXPECT_TRUE(err_string) << bad;
        EXPECT_EQ(err_string_mess.trimmed(), "Illegal format string passed to subroutine:  NumCol_from_NumFmt");
    }
}
