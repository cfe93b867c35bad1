// Symbolic expressions of the Fourier coefficients: the string routines
// (occurrences, signs, the common real factor, the common vector of the
// real and imaginary parts) and the expression of an atom from its
// functions; texts longer than the old fixed sizes grow; more functions
// than letters or more constants than names refuse the expressions.
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <string>
#include <vector>

#include "Dravik.h"
#include "KRSL_Math_General.h"
#include "dravik_support.h"

namespace {

namespace sv = symmetry_var;
namespace md = mod_dravik;
namespace ktr = krsl_text_records;

using cf = std::complex<float>;

// rep_char reports starts counted from 1 and steps one character at a time, so "aa" occurs in
// "aaaa" at 1, 2 and 3. Each term such as "r0.u+" is five characters long, which puts the eight r0
// of the longest case at 1, 6, 11 and so on up to 36.
TEST(FourierStrings, OccurrencesAndSigns) {
    struct rep_case {
        const char* text;
        const char* sub;
        std::vector<int> pos;
    };
    const rep_case cases[] = {
        {"aaaa", "aa", {1, 2, 3}},            // overlapping occurrences count
        {"r0.u+r0.v", "r0", {1, 6}},
        {"r0.u+r0.v   ", "r0  ", {1, 6}},     // both trimmed
        {"u", "r0", {}},                      // longer than the text
        {"r0.u+r0.v+r0.w+r0.p+r0.q+r0.r+r0.a+r0.b", "r0", {1, 6, 11, 16, 21, 26, 31, 36}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The count and the positions start from values that fit no case, so a call that leaves
        // them alone shows. For "u" searched for "r0" the 99 must be gone and the vector empty.
        int n = -1;
        std::vector<int> pos{99};
        md::rep_char(c.text, c.sub, n, &pos);
        EXPECT_EQ(n, static_cast<int>(c.pos.size()));
        EXPECT_EQ(pos, c.pos);
        // The position vector is optional; without it the count has to come out the same.
        md::rep_char(c.text, c.sub, n);
        EXPECT_EQ(n, static_cast<int>(c.pos.size()));
    }
    int n = 0;
    std::vector<int> pos;
    // A sign at the very start counts as well, and every term here is one letter, so the signs
    // fall on the odd positions 1 to 15. The two trailing blanks add nothing.
    md::plus_minus_sep("-u+v-w+p-q+r-a+b  ", n, pos);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(pos, (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15}));
    // n and pos still hold the eight signs of the previous call; a text without signs must bring
    // them back to zero and empty.
    md::plus_minus_sep("u", n, pos);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(pos.empty());
}

// common_fact joins three component texts into one vector and draws r0 out in front when each term
// of each nonzero component carries it. A "0" component does not stand in the way, but one bare
// term does: " r0.u+v" stays as it is, blank included, inside plain parentheses. Drawing the
// factor out also drops the leading blank, so " r0.u" becomes "u".
TEST(FourierStrings, CommonRealFactor) {
    struct fact_case {
        const char* name;
        std::array<std::string, 3> fac;
        const char* fact;
    };
    const fact_case cases[] = {
        {"factored, zero component kept", {" r0.u", "-r0.v", "0"}, "r0.(u,-v,0)"},
        {"several terms carrying r0", {" r0.u+r0.v", "0", "0"}, "r0.(u+v,0,0)"},
        {"one term without r0 prevents it", {" r0.u+v", "0", "0"}, "( r0.u+v,0,0)"},
        {"a component without r0 prevents it", {" r0.u", " v", "0"}, "( r0.u, v,0)"},
        {"no constant", {" u", "-2v", "0"}, "( u,-2v,0)"},
        {"more than six terms", {" r0.u+r0.v+r0.w+r0.p+r0.q+r0.r+r0.a", "0", "0"}, "r0.(u+v+w+p+q+r+a,0,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call gets an array of its own, so the const table keeps its texts for the comparison
        // and the trace.
        std::array<std::string, 3> fac = c.fac;
        std::string fact;
        md::common_fact(fac, fact);
        EXPECT_EQ(fact, c.fact);
    }
}

// phase_fact joins the real part, which carries the "Sk(n):" head, with the imaginary part, which
// starts with "+i". If both have a factor and their vectors agree, the factors merge into
// (r0+i.r1); if the vectors are opposite in every component, the minus moves into the factor, as
// (u,v,0) with (-u,-v,0) gives (r0-i.r1).(u,v,0). In the other cases the two texts are simply put
// one after the other.
TEST(FourierStrings, CommonVectorOfRealAndImaginaryParts) {
    struct phase_case {
        const char* name;
        const char* fa;
        const char* fb;
        const char* fc;
    };
    const phase_case cases[] = {
        {"equal vectors", "Sk(2):r0.(u,0,0)", "+ir1.(u,0,0)", "Sk(2): (r0+i.r1).(u,0,0)"},
        {"vectors equal up to sign", "Sk(1):r0.(u,v,0)", "+ir1.(-u,-v,0)", "Sk(1): (r0-i.r1).(u,v,0)"},
        {"different vectors stay side by side", "Sk(1):r0.(u,0,0)", "+ir1.(v,0,0)", "Sk(1):r0.(u,0,0)+ir1.(v,0,0)"},
        {"no imaginary part", "Sk(1):(u,0,0)", "", "Sk(1):(u,0,0)"},
        {"one factor only", "Sk(1):(0,0,0)", "+ir0.(u,0,0)", "Sk(1):(0,0,0)+ir0.(u,0,0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string fc;
        md::phase_fact(c.fa, c.fb, fc);
        EXPECT_EQ(fc, c.fc);
    }
}

// Builds the basis set of a single atom, with one entry per function and three complex components
// in each. A function is flagged imaginary as soon as one component has a nonzero imaginary part,
// and the flags stay parallel to the functions. The real constants are given by the caller and are
// not derived from the components, so a test must list the values it expects to see named.
md::basis_set_type one_atom(const std::vector<std::array<cf, 3>>& functions, std::vector<float> constants) {
    md::basis_set_type b;
    b.nc = 3;
    for (const auto& f : functions) {
        b.f.push_back({f[0], f[1], f[2]});
        b.imag.push_back(f[0].imag() != 0.0f || f[1].imag() != 0.0f || f[2].imag() != 0.0f);
    }
    b.real_constants = std::move(constants);
    return b;
}

// The expressions are tested under a tolerance of 0.002, which is state of the math module and not
// of the fixture. TearDown puts the default back, otherwise later tests in the same program would
// run with this value. The base class is set up first and torn down last.
class FourierExpression : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        krsl_math_general::set_epsg_sp(0.002f);
    }
    void TearDown() override {
        krsl_math_general::set_epsg_default();
        krsl_test::folder_test::TearDown();
    }
};

TEST_F(FourierExpression, ExpressionOfAnAtom) {
    struct expr_case {
        const char* name;
        md::basis_set_type b;
        const char* expression;
    };
    // Both numbers have modulus 1, since 0.25 + 0.75 = 1, and angles of plus and minus 60 degrees.
    // As a fraction of a full turn that is 1/6, the 0.1666667 printed in the exponent.
    const cf half_sqrt3(0.5f, 0.8660254f), half_minus(0.5f, -0.8660254f);
    // Functions take their letters in order, u for the first and v for the second, and the letter
    // stands in the component where the function is nonzero. Whole multipliers are written as
    // digits, so -2 gives -2v, while 0.5 is looked up among the constants and becomes r0. The
    // twenty equal functions run through the letters from u to V in all three components.
    const expr_case cases[] = {
        {"integers", one_atom({{cf(1), cf(0), cf(0)}}, {}), "Sk(1): (u,0,0)"},
        {"a multiplier of two is a digit", one_atom({{cf(1), cf(0), cf(0)}, {cf(0), cf(-2), cf(0)}}, {}),
         "Sk(1): (u,-2v,0)"},
        {"a common real constant", one_atom({{cf(0.5f), cf(0), cf(0)}, {cf(0.5f), cf(0), cf(0)}}, {0.5f}),
         "Sk(1): r0.(u+v,0,0)"},
        {"a complex factor as a phase",
         one_atom({{half_sqrt3, cf(0), cf(0)}}, {0.5f, 0.8660254f}),
         "Sk(1): (r0+i.r1).(u,0,0) = (u,0,0) . exp{ 2.pi.i. 0.1666667}"},
        {"the conjugate factor",
         one_atom({{half_minus, cf(0), cf(0)}, {cf(0), half_minus, cf(0)}}, {0.5f, 0.8660254f}),
         "Sk(1): (r0-i.r1).(u,v,0) = (u,v,0) . exp{-2.pi.i. 0.1666667}"},
        {"no real part", one_atom({{cf(0, 1), cf(0), cf(0)}}, {}), "Sk(1): (0,0,0)+i.(u,0,0)"},
        {"real and imaginary parts side by side", one_atom({{cf(1), cf(0), cf(0)}, {cf(0), cf(0, -1), cf(0)}}, {}),
         "Sk(1): (u,0,0)+i.(0,-v,0)"},
        {"more terms than the old fixed sizes",
         one_atom(std::vector<std::array<cf, 3>>(20, {cf(0.5f), cf(0.5f), cf(0.5f)}), {0.5f}),
         "Sk(1): r0.(u+v+w+p+q+r+a+b+c+d+e+f+g+l+m+n+s+t+U+V,u+v+w+p+q+r+a+b+c+d+e+f+g+l+m+n+s+t+U+V,"
         "u+v+w+p+q+r+a+b+c+d+e+f+g+l+m+n+s+t+U+V)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(md::fourier_expression(c.b, 1), c.expression);
    }
}

// The listing of the coefficients of one atom: 36 functions have letters
// (the last is T); 37 functions or 51 constants have no names and the
// expressions are refused with a message, never written with names that do
// not exist.
TEST_F(FourierExpression, NamesOfCoefficientsAndConstantsAreNeverExceeded) {
    // The listing describes the site from the module's global arrays, indexed from 1, so a single
    // atom Fe_1 with the identity operator is entered there before the call.
    sv::mult(1) = 1;
    sv::atom(1, 1) = "Fe_1";
    sv::symms(1, 1) = "x,y,z";
    sv::long_output = false;
    std::vector<float> fifty_one;
    // Gives 51 different values from 0.015 to 0.515 in steps of 0.01, well apart under the
    // tolerance of 0.002. One function goes with them, so the number of constants alone causes the
    // refusal.
    for (int k = 0; k < 51; ++k) fifty_one.push_back(0.01f * static_cast<float>(k + 1) + 0.005f);
    struct names_case {
        const char* name;
        md::basis_set_type b;
        bool written;
        const char* line;
    };
    // For the accepted case the end of the sum is enough: "+S+T,0,0)" shows that the 36th function
    // got the last letter and that nothing follows it.
    const names_case cases[] = {
        {"36 functions", one_atom(std::vector<std::array<cf, 3>>(36, {cf(1), cf(0), cf(0)}), {}), true,
         "+S+T,0,0)"},
        {"37 functions", one_atom(std::vector<std::array<cf, 3>>(37, {cf(1), cf(0), cf(0)}), {}), false,
         " => The symbolic Fourier coefficients of Representation IRrep(1) for Site 1 are not written: 37 basis "
         "functions and 0 real constants, more than the names for 36 coefficients and 50 constants; the numeric "
         "basis functions above hold the result"},
        {"51 constants", one_atom({{cf(0.5f), cf(0), cf(0)}}, fifty_one), false,
         " => The symbolic Fourier coefficients of Representation IRrep(1) for Site 1 are not written: 1 basis "
         "functions and 51 real constants, more than the names for 36 coefficients and 50 constants; the numeric "
         "basis functions above hold the result"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The unit is shared by all cases; it is closed first and the file is replaced, so the
        // text of an earlier case cannot satisfy the search of a later one.
        ktr::close_unit(md::listing_unit);
        ASSERT_EQ(ktr::open_unit(md::listing_unit, path("f.dvk"), "replace"), 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(md::write_fourier_coefficients(1, 1, c.b), c.written);
        // Unit 6 is the console. Its buffer has to be emptied before the capture ends, or the
        // message would be missing from the captured text.
        ktr::flush_unit(6);
        const std::string console = testing::internal::GetCapturedStdout();
        ktr::close_unit(md::listing_unit);
        const auto listing = dravik_test::lines_of(krsl_test::slurp(dir / "f.dvk"));
        bool found = false;
        for (const auto& l : listing) found = found || l.find(c.line) != std::string::npos;
        EXPECT_TRUE(found) << c.line;
        // A refusal goes to the listing and to the console, whereas a written expression appears
        // in the listing alone. The console must therefore hold the line exactly when nothing was
        // written.
        EXPECT_EQ(console.find(c.line) != std::string::npos, !c.written);
    }
}

// The values of the real constants, ten to a line: the first line starts
// with ten blanks, the next one directly with the eleventh constant.
TEST_F(FourierExpression, ValuesOfRealConstants) {
    sv::mult(1) = 1;
    sv::atom(1, 1) = "Fe_1";
    sv::symms(1, 1) = "x,y,z";
    sv::long_output = false;
    std::vector<float> twelve;
    // The constants are 0.051, 0.101 and so on up to 0.601. Twelve of them fill one line of ten
    // and leave two for the next, where the names go on from r9 to p0.
    for (int k = 1; k <= 12; ++k) twelve.push_back(0.05f * static_cast<float>(k) + 0.001f);
    ASSERT_EQ(ktr::open_unit(md::listing_unit, path("f.dvk"), "replace"), 0);
    // The component 0.051 equals the first constant, so the expression looked for below is
    // r0.(u,0,0).
    EXPECT_TRUE(md::write_fourier_coefficients(1, 1, one_atom({{cf(0.051f), cf(0), cf(0)}}, twelve)));
    ktr::close_unit(md::listing_unit);
    const auto listing = dravik_test::lines_of(krsl_test::slurp(dir / "f.dvk"));
    // Guards the index size() - 2, which would wrap around to a huge number on a shorter listing.
    ASSERT_GE(listing.size(), 2u);
    EXPECT_EQ(listing[listing.size() - 2],
              "              r0 =   0.051000    r1 =   0.101000    r2 =   0.151000    r3 =   0.201000    r4 =   "
              "0.251000    r5 =   0.301000    r6 =   0.351000    r7 =   0.401000    r8 =   0.451000    r9 =   "
              "0.501000");
    EXPECT_EQ(listing.back(), "    p0 =   0.551000    p1 =   0.601000");
    bool expression = false;
    for (const auto& l : listing) expression = expression || l == "       Sk(1): r0.(u,0,0)";
    EXPECT_TRUE(expression);
}

} // namespace
