// krsl_crystallographic_symmetry: Seitz symbols of the magnetic-group
// tables, symmetry-element and Kovalev labels, moment transformations and
// moment forms of operator texts, symbols of magnetic operators, Seitz
// symbols {R|t}, operator lines and symmetry codes.
#include <gtest/gtest.h>

#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "library/test_crystallographic_symmetry_groups.h"
#include "library/test_support.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;
using symm::mat3_i;
using symm::vec3_sp;

// Only the rotation part of an operator text is returned; the translation that read_xsym fills in
// is dropped. "-x,y+1/2,-z" therefore gives the same matrix as "-x,y,-z", and a caller that needs
// the shift has to read the text again.
mat3_i rotation(const char* text) {
    mat3_i r;
    vec3_sp t;
    symm::read_xsym(text, 1, r, &t);
    return r;
}

mat3_i minus(const mat3_i& r) {
    mat3_i m;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) m(i, j) = -r(i, j);
    return m;
}

// The state of hexa for a scope (the module state is put back by keep_symmetry_state).
struct with_hexa {
    // There is no destructor: leaving the scope does not reset the flag, so a later block has to
    // set its own value. The guard named keep must be declared before the first with_hexa, or the
    // old flag is already overwritten.
    explicit with_hexa(bool h) { symm::hexa = h; }
};

TEST(SeitzSymbols, MagneticTableLabels) {
    const krsl_test::keep_symmetry_state keep;
    const with_hexa cubic(false);
    const struct {
        // op is the 1-based number in the table that hexa selects. An inversion of -1 adds the
        // prime of time inversion; 1 and 0 both leave the symbol plain, as the rows for operations
        // 2 and 5 show.
        int op, inversion;
        vec3_sp t;
        const char* symbol;
    } cases[] = {
        {1, 1, {0.0f, 0.0f, 0.0f}, "(1|0,0,0)"},
        {1, -1, {0.0f, 0.0f, 0.0f}, "(1|0,0,0)'"},
        {1, 1, {-0.5f, 0.25f, 0.0f}, "(1|-1/2,1/4,0)"},
        {2, 1, {0.5f, 0.0f, -0.25f}, "(2x|1/2,0,-1/4)"},
        {37, -1, {0.0f, 0.0f, 0.5f}, "(m-xy|0,0,1/2)'"},
        {5, 0, {1.0f, 0.0f, 1.0f / 3.0f}, "(3xyz-1|1,0,1/3)"},
    };
    for (const auto& c : cases) {
        // The question marks show that the whole field is rewritten: "(1|0,0,0)" fills 9 of the 30
        // characters, and a tail left untouched would survive the trim.
        std::string s(30, '?');
        symm::get_seitz_symbol(c.op, c.inversion, c.t, s);
        EXPECT_EQ(ktr::trim(s), c.symbol) << c.op;
        EXPECT_EQ(s.size(), 30u);
    }
    std::string s(30, '?');
    // The cubic point group m-3m has 48 operations and 6/mmm has 24, so 49 here and 25 below are
    // the first numbers past the end; both give a blank field.
    symm::get_seitz_symbol(49, 1, vec3_sp{0.0f, 0.0f, 0.0f}, s);
    EXPECT_EQ(ktr::trim(s), "");
    // The same number is another operation in the hexagonal table.
    const with_hexa hexagonal(true);
    symm::get_seitz_symbol(2, 1, vec3_sp{0.0f, 0.0f, 0.5f}, s);
    EXPECT_EQ(ktr::trim(s), "(6z|0,0,1/2)");
    symm::get_seitz_symbol(25, 1, vec3_sp{0.0f, 0.0f, 0.0f}, s);
    EXPECT_EQ(ktr::trim(s), "");
}

TEST(ElementLabels, SymmetryElementsKovalevAndMoments) {
    const krsl_test::keep_symmetry_state keep;
    const mat3_i inversion = rotation("-x,-y,-z");
    {
        const with_hexa cubic(false);
        std::string s(14, '?'), k(21, '?'), m(19, '?');
        symm::get_symel(inversion, s);
        EXPECT_EQ(s, " -1" + std::string(11, ' '));
        symm::get_symel(rotation("-x,-y,z"), s);
        EXPECT_EQ(s, "  2 ( 0, 0, z)");
        symm::get_symkov(rotation("-x,-y,z"), k);
        EXPECT_EQ(k, "  2 ( 0, 0, z) ->  h4");
        symm::get_symel(rotation("-y,-z,-x"), s);  // -(y,z,x): row 9 negated
        EXPECT_EQ(s, "-3- ( x, x, x)");
        symm::decodmatmag(inversion, m);
        EXPECT_EQ(ktr::trim(m), "(-Mx,-My,-Mz)");
        EXPECT_FALSE(symm::err_symm);
        // A hexagonal rotation is not among the cubic rows.
        symm::get_symel(rotation("-y,x-y,z"), s);
        EXPECT_TRUE(symm::err_symm);
        EXPECT_EQ(symm::err_symm_mess.trimmed(),
                  " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P m -3 m");
        // A rotation without a row blanks the label as well as setting err_symm, so the text of
        // the previous call cannot be mistaken for a result.
        EXPECT_EQ(ktr::trim(s), "");
        symm::decodmatmag(rotation("-y,x-y,z"), m);
        EXPECT_EQ(ktr::trim(m), "");
    }
    {
        const with_hexa hexagonal(true);
        std::string s(14, '?'), k(21, '?'), m(19, '?');
        symm::get_symel(inversion, s);
        EXPECT_EQ(ktr::trim(s), " -1");
        symm::get_symkov(krsl_symmetry_tables::mod6(26), k);
        EXPECT_EQ(k, " 3+ ( 0, 0, z) ->  h3");
        symm::get_symel(minus(krsl_symmetry_tables::mod6(26)), s);
        EXPECT_EQ(ktr::trim(s), "-3+ ( 0, 0, z)");
        // The identity and the two-fold axis along c are cubic rows too, and
        // take the narrower cubic spelling.
        symm::decodmatmag(rotation("x,y,z"), m);
        EXPECT_EQ(ktr::trim(m), "( Mx, My, Mz)");
        symm::decodmatmag(rotation("-y,x-y,z"), m);
        EXPECT_EQ(ktr::trim(m), "(   -My, Mx-My, Mz)");
        symm::decodmatmag(minus(rotation("-y,x-y,z")), m);
        EXPECT_EQ(ktr::trim(m), "(    My,-Mx+My,-Mz)");
        symm::get_symel(rotation("z,x,y"), s);
        EXPECT_TRUE(symm::err_symm);
        EXPECT_EQ(symm::err_symm_mess.trimmed(),
                  " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P 6/m m m");
        // x+y,y,z is a shear of determinant 1 that belongs to neither point group. Under the
        // hexagonal flag decodmatmag accepts cubic rows too, so its message names both space
        // groups.
        symm::decodmatmag(rotation("x+y,y,z"), m);
        EXPECT_EQ(symm::err_symm_mess.trimmed(),
                  " Try to re-write your S.O. using a rotational part identical to a S.O. of the space group P m -3 m or P 6/m m m");
    }
}

TEST(MomentForm, OperatorTextsForMoments) {
    const struct {
        const char* text;
        bool moment;
        const char* out;
    } cases[] = {
        // The whole text, also when it is longer than the operator text.
        {"x,y,z", true, "mx,my,mz"},
        {"-x+y,-x,z", true, "-mx+my,-mx,mz"},
        {"-x+y,-x,z", false, "-u+v,-u,w"},
        {"X,y,z", true, "X,my,mz"},
        {"x, y, z            ", true, "mx,my,mz"},
        {"", true, ""},
    };
    // Letters are matched in lower case only, so the X passes through; blanks are dropped, and an
    // empty text stays empty. The moment flag chooses mx,my,mz over u,v,w.
    for (const auto& c : cases) EXPECT_EQ(symm::get_magmatsymb(c.text, c.moment), c.out) << c.text;
}

TEST(MagneticOperatorSymbols, BracketAndMomentForms) {
    const struct {
        const char *op, *moment;
        bool moment_form;
        const char* symbol;
        // The expected sign follows from the moment matrix being inversion times det(R) times R.
        // In the fourth row R is -x,y,-z with determinant 1 and the moment matrix x,-y,z is -R, so
        // the sign is -1; in the second the determinant is -1 and -R is x,y,z, so it is 1.
        int inversion;
    } cases[] = {
        {"-x,-y,z", "-x,-y,z", false, "(-x,-y,z;-u,-v,w)", 1},
        {"-x,-y,-z", "x,y,z", false, "(-x,-y,-z;u,v,w)", 1},
        {"x,y,z", "-x,-y,-z", false, "(x,y,z;-u,-v,-w)", -1},
        {"x,y,z", "-x,-y,-z", true, "x,y,z -mx,-my,-mz -1", -1},
        {"-x,y+1/2,-z", "x,-y,z", false, "(-x,y+1/2,-z;u,-v,w)", -1},
        {"-x,-y,z+1/2", "-x,-y,z", true, "-x,-y,z+1/2 -mx,-my,mz +1", 1},
    };
    for (const auto& c : cases) {
        std::string s(40, '?');
        int inversion = 0;
        symm::get_shubnikov_operator_symbol(rotation(c.op), rotation(c.moment), [&] {
            mat3_i r;
            vec3_sp t;
            symm::read_xsym(c.op, 1, r, &t);
            return t;
        }(), s, c.moment_form, &inversion);
        EXPECT_EQ(ktr::trim(s), c.symbol) << c.op;
        EXPECT_EQ(inversion, c.inversion) << c.op;
    }
    // A moment rotation with a zero row writes the component 0.
    mat3_i m = rotation("-x,-y,z");
    // Row 2 of -x,-y,z has its only nonzero element on the diagonal, so clearing it empties the
    // whole row. The call below leaves out the last two arguments and so gets the bracket form.
    m(2, 2) = 0;
    std::string s(40, ' ');
    symm::get_shubnikov_operator_symbol(rotation("x,y,z"), m, vec3_sp{0.0f, 0.0f, 0.0f}, s);
    EXPECT_EQ(ktr::trim(s), "(x,y,z;-u,0,w)");
}

TEST(SeitzSymbols, JonesSymbolAndTranslation) {
    const krsl_test::keep_symmetry_state keep;
    const with_hexa cubic(false);
    const struct {
        int index;
        vec3_sp t;
        const char* symbol;
    } cases[] = {
        {2, {0.0f, 0.0f, 0.5f}, "{-x,-y, z|  0   0  1/2}"},
        {1, {-0.25f, 1.0f / 3.0f, 0.875f}, "{ x, y, z|-1/4 1/3 7/8}"},
        // A component that is none of the tabulated fractions is left out.
        {25, {0.1f, 0.5f, 2.0f}, "{-x,-y,-z| 1/2 2  }"},
    };
    for (const auto& c : cases) {
        std::string s(40, '?');
        // Each fraction takes four columns, as in "-1/4 1/3 7/8"; a component without a tabulated
        // fraction takes none, so 0.1 vanishes and the symbol shows two entries, 1/2 and 2.
        symm::get_seitz(c.index, c.t, s);
        EXPECT_EQ(ktr::trim(s), c.symbol) << c.index;
    }
    const with_hexa hexagonal(true);
    std::string s(40, '?');
    // Index 2 is now -y,x-y,z, a threefold rotation, whereas get_seitz_symbol calls hexagonal
    // operation 2 a 6z: the two functions do not share one numbering.
    symm::get_seitz(2, vec3_sp{0.0f, 0.0f, 1.0f / 3.0f}, s);
    EXPECT_EQ(ktr::trim(s), "{  -y, x-y, z|  0   0  1/3}");
}

TEST(SymmetryCodes, CodesOfOperatorsAndTranslations) {
    std::string code(10, '?'), prefixed(10, '?');
    float value = -1.0f;
    symm::write_symtrans_code(1, vec3_sp{0.0f, 0.0f, 0.0f}, code, prefixed, &value);
    EXPECT_EQ(ktr::trim(code), ".");
    EXPECT_EQ(ktr::trim(prefixed), "");
    EXPECT_FLOAT_EQ(value, 1.555f);
    // A digit is 5 plus the cell shift: -1, 0 and 1 give 456, and the number is 3 + 0.456.
    symm::write_symtrans_code(3, vec3_sp{-1.0f, 0.0f, 1.0f}, code, prefixed, &value);
    EXPECT_EQ(ktr::trim(code), "3_456");
    EXPECT_EQ(ktr::trim(prefixed), "_3.456");
    EXPECT_FLOAT_EQ(value, 3.456f);
    // Shifts are rounded to the nearest integer first, with 0.5 going up: 0.4, -0.6 and 0.5 become
    // 0, -1 and 1, hence 546.
    symm::write_symtrans_code(12, vec3_sp{0.4f, -0.6f, 0.5f}, code, prefixed, &value);
    EXPECT_EQ(ktr::trim(code), "12_546");
    EXPECT_FLOAT_EQ(value, 12.546f);
    // A translation beyond -5..4 has no digit.
    symm::write_symtrans_code(2, vec3_sp{5.0f, 0.0f, 0.0f}, code, prefixed, &value);
    EXPECT_EQ(ktr::trim(code), "2_*55");
    EXPECT_EQ(ktr::trim(prefixed), "_2.*55");
    EXPECT_FLOAT_EQ(value, 0.0f);
    // Outside 1..196 nothing changes; absent outputs are not written.
    symm::write_symtrans_code(197, vec3_sp{0.0f, 0.0f, 0.0f}, code, prefixed, &value);
    EXPECT_EQ(ktr::trim(code), "2_*55");
    symm::write_symtrans_code(4, vec3_sp{0.0f, 0.0f, 0.0f}, code);
    EXPECT_EQ(ktr::trim(code), "4_555");
    EXPECT_EQ(ktr::trim(prefixed), "_2.*55");
}

class OperatorLines : public krsl_test::folder_test {};

TEST_F(OperatorLines, CubicAndHexagonalLines) {
    const krsl_test::keep_symmetry_state keep;
    const std::string file = path("lines.txt");
    ASSERT_EQ(ktr::open_unit(41, file, "replace", "rewind", "formatted", "write"), 0);
    symm::hexa = false;
    // The last argument adds the second line with the moment form and the phase. The next call
    // passes false, so its phase of -1 appears nowhere in the file; the number after the unit is
    // printed as given.
    symm::write_sym(41, 2, rotation("-x,-y,z"), vec3_sp{0.0f, 0.0f, 0.5f}, 1.0f, true);
    symm::write_sym(41, 14, rotation("-y,-z,-x"), vec3_sp{0.5f, 0.0f, 0.0f}, -1.0f, false);
    symm::hexa = true;
    symm::write_sym(41, 3, rotation("-y,x-y,z"), vec3_sp{0.0f, 0.0f, 1.0f / 3.0f}, -1.0f, true);
    ASSERT_EQ(ktr::close_unit(41), 0);
    // The labels keep their leading blanks.
    EXPECT_EQ(krsl_test::slurp(file),
              "   2 ::   2 ( 0, 0, z) ::  h4 :: -x,-y,z+1/2 :: {-x,-y, z|  0   0  1/2}\n"
              "      ( 2): (-Mx,-My, Mz) MPhas:       1.0000\n"
              "  14 :: -3- ( x, x, x) :: h29 :: -y+1/2,-z,-x :: {-y,-z,-x| 1/2  0   0 }\n"
              "   3 ::  3+ ( 0, 0, z) ::  h3 :: -y,x-y,z+1/3 :: {  -y, x-y, z|  0   0  1/3}\n"
              "      ( 3): (   -My, Mx-My, Mz) MPhas:      -1.0000\n");
}

} // namespace
