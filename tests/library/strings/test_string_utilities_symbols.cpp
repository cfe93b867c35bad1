// Fractions, coordinate expressions, symmetry-operator symbols and setting
// transformations.  operator_symbols.txt holds every distinct operator of the
// 230 space groups and the change-of-basis operators of the tabulated
// settings as cctbx writes them, with their matrices and translations
// (tools/gen_operator_symbols.py).
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "library/test_support.h"

using namespace krsl_string_utilities;
using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;
using krsl_text_records::trim;

namespace {

// The place of a letter is its matrix column, so z fills column 3. Tests that pass abc instead
// write or read the same matrices with the letters of a cell setting.
const letters_type xyz{"x", "y", "z"};
const letters_type abc{"a", "b", "c"};

// The text starts blank, so the columns the writer leaves over are trimmed away. Eight columns
// hold the longest forms expected here, such as -0.1000 and +12.500.
std::string frac1(float v) {
    std::string t(8, ' ');
    get_fraction_1dig(v, t);
    return trim(t);
}
// Two columns more than frac1 has: +Infinity needs nine, while in eight columns the same value
// comes out as +Inf.
std::string frac2(float v) {
    std::string t(10, ' ');
    get_fraction_2dig(v, t);
    return trim(t);
}

using mat3 = fixed_array2<float, 3, 3>;

// The fill of -99 is no coefficient used in these tests, so an element that get_mat_from_symb left
// unwritten would fail the comparison. The error pair stays as the call set it, for the caller to
// check before the next parse.
mat3 parse(std::string_view symb, const letters_type& letters = xyz) {
    mat3 m;
    m.fill(-99.0f);
    get_mat_from_symb(symb, m, letters);
    return m;
}

// The reverse of parse: row i of the matrix becomes expression i. Letters must be the set that the
// later parse uses, or the text does not read back.
std::string symbol(const mat3& m, const letters_type& letters = xyz) {
    std::string s(80, ' ');
    get_symb_from_mat(m, s, letters);
    return trim(s);
}

// Takes an integer, a decimal or a quotient with the sign on the numerator: -1/3 is cut at the
// slash into -1 and 3 and gives -0.3333333. Text that does not start with a number makes std::stof
// throw, which ends the test.
float fraction_value(const std::string& f) {
    const std::size_t slash = f.find('/');
    if (slash == std::string::npos) return std::stof(f);
    return std::stof(f.substr(0, slash)) / std::stof(f.substr(slash + 1));
}

// The translation is held twice: as numbers to pass to the writers, and as the words of the
// fixture, which are the exact text the writers have to produce.
struct Operator {
    std::string xyz;
    mat3 rot;
    fixed_array1<float, 1, 3> trans;
    std::vector<std::string> trans_text;
};

// A record is symbol|nine matrix entries|three translations, with blanks between the entries. A
// fixture that cannot be opened gives an empty list, so the round-trip tests first assert that
// more than 1000 operators came back.
std::vector<Operator> load_operators() {
    std::vector<Operator> ops;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/string_utilities/operator_symbols.txt");
    std::string rec;
    while (std::getline(in, rec)) {
        const std::size_t a = rec.find('|'), b = rec.find('|', a + 1);
        Operator op;
        op.xyz = rec.substr(0, a);
        std::istringstream r(rec.substr(a + 1, b - a - 1)), t(rec.substr(b + 1));
        std::string f;
        // The nine entries are stored row by row, with j running fastest; the other order would
        // load the transposed matrix.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                r >> f;
                op.rot(i, j) = fraction_value(f);
            }
        for (int k = 1; k <= 3; ++k) {
            t >> f;
            op.trans(k) = fraction_value(f);
            // The word is kept before any conversion, because 1/3 cannot be recovered as text from
            // the float.
            op.trans_text.push_back(f);
        }
        ops.push_back(op);
    }
    return ops;
}

} // namespace

// The two columns of expected text differ where a fraction needs a denominator of two digits: 1/12
// is +1/12 for the second writer but the decimal +0.083 for the first. The decimal of the first
// writer has three places after a plus and four after a minus. An integer too long for its field
// shows asterisks: 123 is +** in the first and +123 in the second.
TEST(Fractions, OneAndTwoDigitWriters) {
    struct Case {
        float value;
        const char* one;
        const char* two;
    };
    const Case cases[] = {
        {0.5f, "+1/2", "+1/2"},        {-0.25f, "-1/4", "-1/4"},       {2.0f, "+2", "+2"},
        {0.0f, "0", "0"},              {-0.0f, "0", "0"},              {-3.0f, "-3", "-3"},
        {0.1f, "+0.100", "+1/10"},     {-0.1f, "-0.1000", "-1/10"},    {1.0f / 12.0f, "+0.083", "+1/12"},
        {-5.0f / 12.0f, "-0.4167", "-5/12"}, {0.123f, "+0.123", "+0.1230"}, {-0.123f, "-0.1230", "-0.1230"},
        {0.3333333f, "+1/3", "+1/3"},  {0.6666667f, "+2/3", "+2/3"},   {0.75f, "+3/4", "+3/4"},
        {1.5f, "+3/2", "+3/2"},        {-0.125f, "-1/8", "-1/8"},      {0.2f, "+1/5", "+1/5"},
        {11.0f / 12.0f, "+0.917", "+11/12"}, {0.999999f, "+1", "+1"},  {123.0f, "+**", "+123"},
        {12.5f, "+12.500", "+12.5000"},   {-1234.0f, "***", "****"},      {23.0f / 24.0f, "+0.958", "+23/24"},
        // Values that are no numbers are not taken for fractions.
        {std::numeric_limits<float>::quiet_NaN(), "NaN", "NaN"},
        {std::numeric_limits<float>::infinity(), "+Inf", "+Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frac1(c.value), c.one) << c.value;
        EXPECT_EQ(frac2(c.value), c.two) << c.value;
    }
}

TEST(Fractions, FractionsFollowTheTolerance) {
    // The tolerance epss is shared by the whole library, so the test holds on to its value before
    // changing it; a changed tolerance would alter which decimals later tests see as fractions.
    const krsl_test::scoped_value keep(krsl_math_general::epss);
    krsl_math_general::set_epsg_sp(0.01f);
    // 0.334 lies about 0.0007 from 1/3, inside a tolerance of 0.01 but outside the default one, so
    // the same value is a fraction here and a decimal after the reset. Likewise 0.995 is 0.005
    // from 1.
    EXPECT_EQ(frac1(0.334f), "+1/3");
    EXPECT_EQ(frac1(0.995f), "+1");
    krsl_math_general::set_epsg_default();
    EXPECT_EQ(frac1(0.334f), "+0.334");
}

TEST(Fractions, Vectors) {
    // Inside a vector the plus sign of the single writers is dropped (+1/2 becomes 1/2), while a
    // minus sign stays.
    EXPECT_EQ(frac_trans_1dig({0.5f, 0.0f, -0.25f}), "(1/2,0,-1/4)");
    EXPECT_EQ(frac_trans_1dig({0.1f, 0.0f, 1.0f}), "(0.100,0,1)");
    EXPECT_EQ(frac_trans_2dig({0.1f, 0.0f, 1.0f}), "(1/10,0,1)");
    EXPECT_EQ(frac_trans_1dig({0.5f, 0.5f, 0.5f}), "(1/2,1/2,1/2)");
    EXPECT_EQ(frac_trans_1dig({-1.0f, 0.0f, 0.25f}), "(-1,0,1/4)");
    std::string t(30, '?');
    frac_trans_1dig({1.0f / 3.0f, 2.0f / 3.0f, 0.0f}, t);
    EXPECT_EQ(t, krsl_text_records::padded("(1/3,2/3,0)", 30));
    // The full text (1/2,1/2,1/2) has 13 characters, of which the first six remain. No error is
    // expected of the cut, so a caller has to supply enough columns.
    krsl_text_records::fstring<6> shortf;
    frac_trans_2dig({0.5f, 0.5f, 0.5f}, shortf);  // cut to the caller's length
    EXPECT_EQ(shortf.str(), "(1/2,1");
    // Every translation of the space-group operators.
    for (const Operator& op : load_operators()) {
        const std::string expected = "(" + op.trans_text[0] + "," + op.trans_text[1] + "," + op.trans_text[2] + ")";
        EXPECT_EQ(frac_trans_2dig(op.trans), expected) << op.xyz;
        // The one-digit writer must give the same text as the two-digit one, which holds as long
        // as no translation in the fixture has a denominator above 9.
        EXPECT_EQ(frac_trans_1dig(op.trans), expected) << op.xyz;
    }
}

TEST(ReadFract, NumbersAndFractions) {
    struct Case {
        const char* text;
        float value;
    };
    // Blank text and a lone sign count as 1 or -1, which suits the coefficient of a bare letter,
    // as in x and -x. Both sides of the slash may carry a sign: -3/-6 is 0.5.
    const Case cases[] = {{"   ", 1.0f}, {"+", 1.0f}, {"-", -1.0f}, {"3/4", 0.75f}, {"-1/2", -0.5f},
                          {"0.125", 0.125f}, {"2", 2.0f}, {"-3/-6", 0.5f}, {"1.5/3", 0.5f}};
    for (const Case& c : cases) {
        init_err_string();
        float v = -99.0f;
        read_fract(c.text, v);
        EXPECT_FALSE(err_string) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
    struct Bad {
        const char* text;
        const char* part;
    };
    // The message names only the part that failed: x for 1/x, y for y/2, nothing for the missing
    // numerator of /2. In 1/0 both parts are numbers, so the whole text is named.
    const Bad bad[] = {{"1/x", "x"}, {"y/2", "y"}, {"abc", "abc"}, {"/2", ""}, {"1/0", "1/0"}};
    for (const Bad& b : bad) {
        init_err_string();
        float v = -99.0f;
        read_fract(b.text, v);
        // The result is set to 0 on failure, not left at the -99 it held before the call.
        EXPECT_EQ(v, 0.0f) << b.text;
        EXPECT_TRUE(err_string) << b.text;
        EXPECT_EQ(err_string_mess.trimmed(), trim(std::string(" The provided symbol is illegal: ") + b.part)) << b.text;
    }
}

TEST(GetNumString, Coefficients) {
    struct Case {
        const char* expr;
        float c1, c2, c3;
    };
    // The number may stand on either side of its letter (1/2x and x/2 are both 0.5), and the terms
    // may come in any order: -2z/3+x gives 1, 0, -2/3. A term without a letter is a translation
    // and leaves the coefficients alone, so 1/2 gives three zeros.
    const Case cases[] = {
        {"x", 1, 0, 0},         {"-x", -1, 0, 0},     {"2x", 2, 0, 0},      {"x/2", 0.5f, 0, 0},
        {"1/2x", 0.5f, 0, 0},   {"-x/2", -0.5f, 0, 0}, {"2x/3", 2.0f / 3, 0, 0}, {"x-y+1/2", 1, -1, 0},
        {"-x+y", -1, 1, 0},     {"+x-y+z", 1, -1, 1},  {"z+1/4", 0, 0, 1},   {" - y + 3/4 ", 0, -1, 0},
        {"-y-x", -1, -1, 0},    {"1/2", 0, 0, 0},      {"", 0, 0, 0},        {"-2z/3+x", 1, 0, -2.0f / 3},
    };
    for (const Case& c : cases) {
        init_err_string();
        // Presetting -9 shows that all three coefficients are written, even for an empty
        // expression.
        fixed_array1<float, 1, 3> v{-9.0f, -9.0f, -9.0f};
        get_num_string(c.expr, v, xyz);
        EXPECT_FALSE(err_string) << c.expr;
        EXPECT_FLOAT_EQ(v(1), c.c1) << c.expr;
        EXPECT_FLOAT_EQ(v(2), c.c2) << c.expr;
        EXPECT_FLOAT_EQ(v(3), c.c3) << c.expr;
    }
    fixed_array1<float, 1, 3> v;
    init_err_string();
    // A letter that occurs twice is refused; its coefficients are not added up to 2x.
    get_num_string("x+x", v, xyz);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), " The provided symbol is illegal: x+x");
    // A term xy is read as y, which is no number.
    init_err_string();
    get_num_string("xy", v, xyz);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), " The provided symbol is illegal: y");
    // The error pair is only set: a failure before survives a good expression.
    get_num_string("y", v, xyz);
    EXPECT_TRUE(err_string);
}

// An expression of four terms (four signs, or three after a first term) is
// reported as an error, not read as zero coefficients.
TEST(GetNumString, FourTermsAreAnError) {
    // A translation counts as a term: x-y+z is accepted elsewhere with three, and -1/2 makes it
    // four. The last expression has five.
    for (const char* expr : {"+x-y+z-1/2", "x-y+z-1/2", "-x-y-z-1", "x+y+z+1/4+1/4"}) {
        init_err_string();
        // The preset 5 separates coefficients set to zero on failure from ones left untouched.
        fixed_array1<float, 1, 3> v{5.0f, 5.0f, 5.0f};
        get_num_string(expr, v, xyz);
        EXPECT_TRUE(err_string) << expr;
        EXPECT_EQ(err_string_mess.trimmed(), std::string(" The provided symbol is illegal: ") + expr);
        EXPECT_EQ(v(1), 0.0f);
        EXPECT_EQ(v(2), 0.0f);
        EXPECT_EQ(v(3), 0.0f);
    }
}

TEST(OperatorSymbols, MatricesFromSymbols) {
    // The 1/3 in the third expression is dropped: row 3 is 0 0 1. Whole-number entries are exact
    // in a float, so the matrices can be compared with ==.
    mat3 m = parse("-y,x-y,z+1/3");
    EXPECT_FALSE(err_string);
    const mat3 expected{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}};
    EXPECT_EQ(m, expected);
    m = parse("x+1/2,-y,z");
    EXPECT_EQ(m, (mat3{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}));
    m = parse("x,y");  // a single comma: expression 2 is empty
    EXPECT_EQ(m, (mat3{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}));
    // Without a comma the whole text is the third expression, and rows 1 and 2 are zero.
    m = parse("z");
    EXPECT_EQ(m, (mat3{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}));
    // All three expressions are read; the last failure wins.
    m = parse("x+x,q,y+y");
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), " The provided symbol is illegal: y+y");
    EXPECT_EQ(m(2, 1), 0.0f);
    // The error pair is cleared first.
    m = parse("x,y,z");
    EXPECT_FALSE(err_string);
    // Letters are compared exactly.
    m = parse("X,y,z");
    EXPECT_EQ(m(1, 1), 0.0f);
}

TEST(OperatorSymbols, SymbolsFromMatrices) {
    EXPECT_EQ(symbol(mat3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), "x,y,z");
    EXPECT_EQ(symbol(mat3{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), "-y,x-y,z");
    EXPECT_EQ(symbol(mat3{{1, 0, -1}, {0, 1, 0}, {1, 0, -2}}), "x-z,y,x-2z");
    EXPECT_EQ(symbol(mat3{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}, abc), "a-b,a,c");
    EXPECT_EQ(symbol(mat3{{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, 1}}, abc), "a/2+b/2,-a/2+b/2,c");
    // A fraction is written around its letter, 2/3 of a as 2a/3, and a coefficient of 1 or -1
    // shows only its letter and sign.
    EXPECT_EQ(symbol(mat3{{2.0f / 3, -1.0f / 3, -1.0f / 3}, {1.0f / 3, 1.0f / 3, -2.0f / 3}, {1.0f / 3, 1.0f / 3, 1.0f / 3}}, abc),
              "2a/3-b/3-c/3,a/3+b/3-2c/3,a/3+b/3+c/3");
    // A row of zeros leaves its expression empty but keeps its commas, so the third row still
    // stands in third place.
    EXPECT_EQ(symbol(mat3{{-11.0f / 12, 0, 0}, {0, 0, 0}, {0, 2, -3}}), "-11x/12,,2y-3z");
    // A coefficient that is no small fraction: the decimal and the letter.
    EXPECT_EQ(symbol(mat3{{0.123f, 1, 0}, {0, 1, 0}, {0, 0, 1}}), "0.1230x+y,y,z");
}

// Every operator of the space groups: the rotation parsed from its symbol,
// and the symbol written from the rotation read back to the same matrix.
TEST(OperatorSymbols, RoundTripsOfAllSpaceGroupOperators) {
    const std::vector<Operator> ops = load_operators();
    ASSERT_GT(ops.size(), 1000u);
    for (const Operator& op : ops) {
        // The symbol in the fixture includes the translation, so this also checks that no
        // translation leaks into the matrix.
        mat3 m = parse(op.xyz);
        ASSERT_FALSE(err_string) << op.xyz;
        EXPECT_EQ(m, op.rot) << op.xyz;
        const std::string s = symbol(op.rot);
        const mat3 back = parse(s);
        EXPECT_FALSE(err_string) << s;
        EXPECT_EQ(back, op.rot) << op.xyz << " -> " << s;
    }
    // Matrices with fractional entries (the settings of centred cells).
    const mat3 fractional[] = {
        {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, 1}},
        {{0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}},
        {{2.0f / 3, 1.0f / 3, 1.0f / 3}, {-1.0f / 3, 1.0f / 3, 1.0f / 3}, {-1.0f / 3, -2.0f / 3, 1.0f / 3}},
        {{-0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}},
        {{1.5f, 0, -0.25f}, {0, 2, 0}, {5.0f / 12, 0, 1}},
    };
    for (const mat3& r : fractional) {
        const std::string s = symbol(r, abc);
        const mat3 back = parse(s, abc);
        EXPECT_FALSE(err_string) << s;
        // Thirds and twelfths are divided again when the text is read, so these entries are
        // compared to within a few units of the last place instead of exactly.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(back(i, j), r(i, j)) << s;
    }
}

TEST(SettingTransformations, GetTransf) {
    mat3 m;
    fixed_array1<float, 1, 3> o;
    get_transf("(a-b,a+b,c;1/2,0,0)", m, o);
    EXPECT_FALSE(err_string);
    EXPECT_EQ(m, (mat3{{1, -1, 0}, {1, 1, 0}, {0, 0, 1}}));
    EXPECT_FLOAT_EQ(o(1), 0.5f);
    EXPECT_EQ(o(2), 0.0f);
    // The parts may come in either order, and the parentheses may be left out. Each expression is
    // a row: b,c,a puts its ones in columns 2, 3 and 1.
    get_transf("0,0,1/4;b,c,a", m, o);
    EXPECT_FALSE(err_string);
    EXPECT_EQ(m, (mat3{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}));
    EXPECT_FLOAT_EQ(o(3), 0.25f);
    get_transf("A+B,-A+B,C;0,0,1/2", m, o);  // capital letters are taken in small letters
    EXPECT_FALSE(err_string);
    EXPECT_EQ(m, (mat3{{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}));
    // The code gives other letters and another separator.
    const transf_code_type code{"x", "y", "z", "|"};
    get_transf("y,-x,z|1/4,1/4,0", m, o, code);
    EXPECT_FALSE(err_string);
    EXPECT_EQ(m, (mat3{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}));
    EXPECT_FLOAT_EQ(o(1), 0.25f);
}

// Every operator of the space groups written as a setting transformation
// (its rotation with the letters a, b, c and its translation as the origin)
// reads back to the same matrix and origin, in both orders of the parts.
TEST(SettingTransformations, RoundTripsOfAllSpaceGroupOperators) {
    const std::vector<Operator> ops = load_operators();
    ASSERT_GT(ops.size(), 1000u);
    for (const Operator& op : ops) {
        const std::string matrix = symbol(op.rot, abc);
        const std::string origin = frac_trans_2dig(op.trans);
        // Strips the parentheses that frac_trans_2dig puts round the vector: (1/2,0,0) has 9
        // characters, and the 7 from index 1 are 1/2,0,0. The parenthesised form in the loop
        // encloses both parts together.
        const std::string shift = origin.substr(1, origin.size() - 2);
        for (const std::string& t : {matrix + ";" + shift, shift + ";" + matrix, "(" + matrix + ";" + shift + ")"}) {
            mat3 m;
            m.fill(-99.0f);
            fixed_array1<float, 1, 3> o{-99.0f, -99.0f, -99.0f};
            get_transf(t, m, o);
            ASSERT_FALSE(err_string) << t << ": " << err_string_mess.trimmed();
            EXPECT_EQ(m, op.rot) << t;
            for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(o(k), op.trans(k)) << t;
        }
    }
}

TEST(SettingTransformations, Failures) {
    mat3 m;
    fixed_array1<float, 1, 3> o;
    get_transf("a,b,c", m, o);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), " No appropriate separator (;) is present in the input string:a,b,c");
    // An origin needs three components; two are refused, and the message quotes the origin part
    // alone.
    get_transf("a,b,c;0,0", m, o);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), " Bad origin setting...: 0,0");
    get_transf("a+a,b,c;0,0,0", m, o);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), " Bad matrix setting...:  The provided symbol is illegal: a+a");
    // Two components fail here, x and 1/y, and the message keeps the later one, y, followed by the
    // whole origin text. The failed component reads as 0.
    get_transf("a,b,c;0,x,1/y", m, o);
    EXPECT_TRUE(err_string);
    EXPECT_EQ(err_string_mess.trimmed(), " Bad origing setting...:  The provided symbol is illegal: y :: 0,x,1/y");
    EXPECT_EQ(o(1), 0.0f);
    EXPECT_EQ(o(2), 0.0f);
    // No init_err_string stands between these calls: get_transf itself clears the pair, so a good
    // string after four failures leaves no error.
    get_transf("a,b,c;0,0,0", m, o);
    EXPECT_FALSE(err_string);
}
