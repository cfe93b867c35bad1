// Operators of krsl_rational_groups: records, allocation, products, the
// reduction of translations, sorting, initialisation, and the operator
// symbols in their three styles with every message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/test_support.h"
#include "math/KRSL_Math_General_Basic.h"
#include "rational/KRSL_Rational_Groups.h"

using namespace krsl_rational_groups;
using namespace krsl_rational_arithmetic;

namespace {

// The error pairs, the capacity and the tolerances back as the test found them.
struct state_guard {
    // The type list and the variables run in the same order, so a global added to one needs the
    // same place in the other. err_rational and its message belong to the arithmetic, epss to the
    // general mathematics.
    krsl_test::scoped_value<bool, fstring<256>, std::int32_t, bool, fstring<132>, std::int64_t, float> keep{
        err_group, err_group_mess, maxnum_op, err_rational, err_rational_mess, maximum_denominator,
        krsl_math_general::epss};
};

// The rows of a matrix as text: "a b c | t" for an augmented matrix.
std::string rows_of(cmat_view<rational> m) {
    std::string s;
    // The number of rows also serves as the number of columns, so the view must be square.
    // Elements are indexed from 1, and the last column, which holds the translation, follows the
    // bar.
    const long d = m.rows();
    for (long i = 1; i <= d; ++i) {
        if (i > 1) s += "; ";
        for (long j = 1; j <= d; ++j) s += (j == d ? " | " : (j > 1 ? " " : "")) + rational_text(m(i, j));
    }
    return s;
}

// The operator of a symbol read into a matrix of order d, or the message.
struct reading {
    std::string rows, error;
    // 99 is no valid time inversion, so finding it after a reading shows that the reader did not
    // write the output.
    std::int32_t time_inv = 99;
};
// The caller chooses the order d independently of the symbol, which is how the tests provoke a
// mismatch. The rows are filled in after a refusal too, and the error stays empty after a success.
reading read_symbol(const std::string& symb, long d) {
    array2<rational> m("m", 1, d, 1, d);
    reading r;
    get_mat_from_symb_op(symb, m, r.time_inv);
    r.rows = rows_of(m);
    if (err_group) r.error = err_group_mess.trimmed();
    return r;
}

symm_oper_type translation_op(rational t1, rational t2, rational t3, std::int32_t time_inv = 1, std::int32_t dt = 1) {
    symm_oper_type op;
    // The allocation fills in the identity and sets time_inv and dt to 1, so it has to come before
    // the assignments below, which it would otherwise undo.
    allocate_operator(4, op);
    op.mat(1, 4) = t1;
    op.mat(2, 4) = t2;
    op.mat(3, 4) = t3;
    op.time_inv = time_inv;
    // dt is stored as given and not derived from the matrix. An operator can thus carry dt = -1
    // with an identity rotation, which the product and equality tests make use of.
    op.dt = dt;
    return op;
}

std::string translation_of(const symm_oper_type& op) {
    return rational_text(op.mat(1, 4)) + " " + rational_text(op.mat(2, 4)) + " " + rational_text(op.mat(3, 4));
}

// The extra field only makes this a type of its own, derived from spg_type, to see how
// initialize_group treats a record that is not exactly a space group.
struct extended_spg_type : spg_type {
    int extra = 5;
};

} // namespace

TEST(RationalOperators, AllocationAndTheIdentityMatrix) {
    // The shared identity matrix is first given another order, so that allocating an operator of
    // order 4 has to replace it. Every later allocation may change its order again; do not rely on
    // the order it had before.
    set_identity_matrix(7);
    EXPECT_EQ(identity_matrix.size(1), 7);
    symm_oper_type op;
    // Both fields start at -1 so that the checks for 1 show a real assignment and not a default
    // left in place.
    op.time_inv = -1;
    op.dt = -1;
    allocate_operator(4, op);
    EXPECT_EQ(rows_of(op.mat), "1 0 0 | 0; 0 1 0 | 0; 0 0 1 | 0; 0 0 0 | 1");
    EXPECT_EQ(op.time_inv, 1);
    EXPECT_EQ(op.dt, 1);
    EXPECT_EQ(identity_matrix.size(1), 4);
    EXPECT_EQ(rows_of(identity_matrix), rows_of(op.mat));

    spg_type g;
    g.numspg = 12;
    g.symbol_style = "abc";
    // Only the operators, their symbols, multip and d are set up anew; the number and the style
    // given before the call must survive it.
    allocate_group(4, 3, g);
    EXPECT_EQ(g.multip, 3);
    EXPECT_EQ(g.d, 4);
    ASSERT_EQ(g.op.size(), 3);
    ASSERT_EQ(g.symb_op.size(), 3);
    for (long k = 1; k <= 3; ++k) EXPECT_TRUE(equal_symm_oper(g.op(k), op));
    EXPECT_EQ(g.numspg, 12);
    EXPECT_EQ(g.symbol_style, "abc");
    // Zero operators are a valid request and give an empty array.
    allocate_group(4, 0, g);
    EXPECT_EQ(g.op.size(), 0);
}

TEST(RationalOperators, ProductsReduceTheirTranslations) {
    const state_guard guard;
    // The matrices are identities, so the translations simply add and are brought into [0, 1): 1/2
    // + 1/2 = 1 becomes 0, and 0 + 1/2 stays 1/2.
    const symm_oper_type a = translation_op({1, 2}, {0, 1}, {0, 1}), b = translation_op({1, 2}, {1, 2}, {0, 1});
    EXPECT_EQ(translation_of(multiply_symm_oper(a, b)), "0 1/2 0");
    const symm_oper_type c = translation_op({2, 3}, {0, 1}, {0, 1});
    EXPECT_EQ(translation_of(multiply_symm_oper(c, c)), "1/3 0 0");
    const symm_oper_type e = translation_op({0, 1}, {0, 1}, {0, 1});
    // Negative and large values are wrapped as well: -1/4 gives 3/4, 5/2 gives 1/2 and -3 gives 0.
    EXPECT_EQ(translation_of(multiply_symm_oper(translation_op({-1, 4}, {5, 2}, {-3, 1}), e)), "3/4 1/2 0");
    // The translations come back reduced, also one stored unreduced in the
    // left factor (as the continued fraction of the remainder gives them).
    const symm_oper_type h = multiply_symm_oper(translation_op(make_rational(2, 4), make_rational(-6, 4), {0, 1}), e);
    // The fields are read one by one because neither == nor the printed text would show an
    // unreduced 2/4. The second translation is -6/4 = -3/2, which wraps to 1/2.
    EXPECT_EQ(h.mat(1, 4).numerator, 1);
    EXPECT_EQ(h.mat(1, 4).denominator, 2);
    EXPECT_EQ(h.mat(2, 4).numerator, 1);
    EXPECT_EQ(h.mat(2, 4).denominator, 2);
    const symm_oper_type t1 = translation_op({0, 1}, {0, 1}, {0, 1}, -1, -1), t2 = translation_op({0, 1}, {0, 1}, {0, 1}, -1, 1);
    const symm_oper_type p = multiply_symm_oper(t1, t2);
    EXPECT_EQ(p.time_inv, 1);
    // dt is the product of the two stored signs, -1 * 1, and is not taken from the resulting
    // matrix, whose determinant is 1 here. A wrong sign in a factor therefore passes into the
    // product.
    EXPECT_EQ(p.dt, -1);
    // A rotation carries the translation of the right factor.
    const symm_oper_type r = operator_from_symbol("-y,x-y,z+1/3");
    EXPECT_EQ(rows_of(multiply_symm_oper(r, translation_op({1, 2}, {1, 4}, {1, 3})).mat),
              "0 -1 0 | 3/4; 1 -1 0 | 1/4; 0 0 1 | 2/3; 0 0 0 | 1");
    // Beyond the largest denominator the translation is the continued
    // fraction of its remainder: 1/1000 comes back as 0.
    EXPECT_EQ(translation_of(multiply_symm_oper(translation_op({1, 1000}, {0, 1}, {1, 999}), e)), "0 0 1/999");
    // Raising the limit by one step is enough for 1/1000 to survive. Products therefore depend on
    // this global, and the guard has to put it back.
    maximum_denominator = 1000;
    EXPECT_EQ(translation_of(multiply_symm_oper(translation_op({1, 1000}, {0, 1}, {0, 1}), e)), "1/1000 0 0");
}

TEST(RationalOperators, EqualityIgnoresTheDeterminantSign) {
    symm_oper_type a = translation_op({1, 2}, {0, 1}, {0, 1}), b = a;
    // An operator is compared by its matrix and time inversion. Code that needs dt to agree must
    // compare it separately.
    b.dt = -1;
    EXPECT_TRUE(equal_symm_oper(a, b));
    b.time_inv = -1;
    EXPECT_FALSE(equal_symm_oper(a, b));
    b = a;
    // 2/4 replaces 1/2 and the operators remain equal, since the elements are compared by value.
    b.mat(1, 4) = rational{2, 4};
    EXPECT_TRUE(equal_symm_oper(a, b));
    b.mat(2, 2) = rational{-1, 1};
    EXPECT_FALSE(equal_symm_oper(a, b));
}

TEST(RationalOperators, ReducedTranslationIsExact) {
    struct row {
        rational t1, t2, t3;
        const char* reduced;
    };
    // Unlike the product, this reduction is not bound by the largest denominator:
    // 1000000000001/1000 leaves exactly 1/1000, which a limit of 999 would turn into 0. For 9/-4
    // the value is -9/4, and adding 3 gives 3/4.
    const row rows[] = {
        {{1, 1}, {-1, 3}, {7, 4}, "0 2/3 3/4"},
        {{-1, 1}, {0, 1}, {5, 2}, "0 0 1/2"},
        {{0, 5}, {-2, 2}, {9, -4}, "0 0 3/4"}, // stored unreduced: reduced first
        {{1000000000001LL, 1000}, {-7, 999}, {3, 1}, "1/1000 992/999 0"},
    };
    for (const row& r : rows) {
        symm_oper_type op = translation_op(r.t1, r.t2, r.t3);
        reduced_translation(op.mat);
        EXPECT_EQ(translation_of(op), r.reduced);
        // The corner element lies in the same column as the translations but must be left out, as
        // 1 would wrap to 0 and spoil the matrix.
        EXPECT_EQ(rational_text(op.mat(4, 4)), "1");
    }
    // A matrix of order 1 has the corner and no translation, so even 5/2 stays as it is.
    array2<rational> one("one", 1, 1, 1, 1, rational{5, 2});
    reduced_translation(one);
    EXPECT_EQ(rational_text(one(1, 1)), "5/2");
    EXPECT_EQ(rational_text(rdet(cmat_view<rational>(translation_op({1, 2}, {0, 1}, {0, 1}).mat))), "1");
}

TEST(RationalOperators, SortingKeepsTheOrderOfEqualKeys) {
    struct row {
        std::vector<int> keys;
        const char* key;
        std::vector<int> order;
    };
    // The order lists the original positions, counted from 1. Operators with 1 come before those
    // with -1, and equal ones keep their sequence: keys 1, -1, 1, -1 give 1, 3, 2, 4.
    const row rows[] = {
        {{1, -1, 1, -1}, "tim", {1, 3, 2, 4}},
        {{1, -1, 1, -1}, "tim  ", {1, 3, 2, 4}},
        {{-1, 1, 1}, "det", {2, 3, 1}},
        {{-1, 1, 1}, "time", {2, 3, 1}}, // any other key sorts by dt
    };
    for (const row& r : rows) {
        // The fourth character separates "tim" and "tim  " from "time". For the three-letter key
        // it is the terminating zero, which may be read. "time" therefore puts the test values
        // into dt, the field that the library sorts by for that key.
        const bool by_time = r.key[3] != 'e' && std::string(r.key).substr(0, 3) == "tim";
        std::vector<symm_oper_type> ops;
        for (std::size_t k = 0; k < r.keys.size(); ++k) {
            // The first translation, (k + 1)/10, marks where the operator stood before the sort.
            // The field that is not under test keeps the value 1, so sorting by the wrong one
            // would leave the order unchanged.
            symm_oper_type op = translation_op({static_cast<std::int64_t>(k) + 1, 10}, {0, 1}, {0, 1});
            (by_time ? op.time_inv : op.dt) = r.keys[k];
            ops.push_back(op);
        }
        sort_op(static_cast<std::int32_t>(ops.size()), vec_view<symm_oper_type>(ops), r.key);
        for (std::size_t k = 0; k < ops.size(); ++k)
            EXPECT_EQ(ops[k].mat(1, 4).numerator, r.order[k]) << r.key << " position " << k + 1;
    }
}

TEST(RationalOperators, InitialisationOfGroupRecords) {
    const state_guard guard;
    spg_type s;
    // The fields get values other than the initial ones, so that each check below proves a reset.
    // symbol_style is the exception and has to come through unchanged.
    s.multip = 4;
    s.d = 4;
    s.spg_symb = "P 1";
    s.numspg = 1;
    s.centred = 2;
    s.symbol_style = "abc";
    initialize_group(s);
    EXPECT_EQ(s.multip, 0);
    EXPECT_EQ(s.d, 0);
    // The fixed texts are cleared to their full length of 42 blanks, so an empty string is not
    // equal to them; the variable ones become a single blank.
    EXPECT_EQ(s.spg_symb, std::string(42, ' '));
    EXPECT_EQ(s.to_std_shu, std::string(42, ' '));
    EXPECT_EQ(s.generators_list, " ");
    EXPECT_EQ(s.centred, 1);
    EXPECT_EQ(s.anticentred, 1);
    EXPECT_EQ(s.numspg, 0);
    EXPECT_EQ(s.spg_lat, " ");
    EXPECT_EQ(s.symbol_style, "abc");

    group_type g;
    g.multip = 3;
    g.d = 5;
    g.symbol_style = "x1x2x3";
    initialize_group(g);
    EXPECT_EQ(g.multip, 0);
    EXPECT_EQ(g.d, 0);
    EXPECT_EQ(g.symbol_style, "x1x2x3");

    // A record extending the space-group record keeps its space-group fields.
    extended_spg_type x;
    x.multip = 2;
    x.spg_symb = "P -1";
    x.centred = 2;
    initialize_group(x);
    EXPECT_EQ(x.multip, 0);
    EXPECT_EQ(x.spg_symb, "P -1");
    EXPECT_EQ(x.centred, 2);

    // A failure is set up first because init_group also has to clear an old error and its message.
    err_group = true;
    err_group_mess = "old";
    const std::int32_t before = maxnum_op;
    init_group();
    EXPECT_FALSE(err_group);
    EXPECT_TRUE(err_group_mess.blank());
    EXPECT_EQ(maxnum_op, before);
    // Called without arguments, init_group leaves the capacity alone but does set the tolerance,
    // to 0.001. A tolerance chosen earlier is lost by such a call, whereas maxnum_op is not.
    EXPECT_EQ(krsl_math_general::epss, 0.001f);
    init_group(4096, 0.01f);
    EXPECT_EQ(maxnum_op, 4096);
    EXPECT_EQ(krsl_math_general::epss, 0.01f);
}

TEST(RationalOperators, RecordsCopyTheirArrays) {
    spg_type a;
    allocate_group(4, 2, a);
    a.op(2).mat(1, 4) = rational{1, 2};
    a.lat_tr.allocate(1, 3, 1, 1);
    // The copy owns its arrays, both the operators with their matrices and the lattice
    // translations, so the two changes to b must not reach a.
    spg_type b = a;
    b.op(2).mat(1, 4) = rational{1, 3};
    b.lat_tr(1, 1) = rational{1, 2};
    EXPECT_EQ(rational_text(a.op(2).mat(1, 4)), "1/2");
    // The text "0" also shows that freshly allocated elements are 0/1, since 0/0 would print as
    // "0/0".
    EXPECT_EQ(rational_text(a.lat_tr(1, 1)), "0");
}

// ---- symbols ------------------------------------------------------------------------------

TEST(OperatorSymbols, ReadingTheThreeStyles) {
    const state_guard guard;
    struct row {
        const char* symbol;
        long d;
        const char* rows;
        std::int32_t time_inv;
    };
    // d is one more than the number of coordinates. Translations wrap while being read, so z-1/4
    // gives 3/4 and a final +1 gives 0. A number may stand before or after the letter, as in 2x/3
    // and 1/2y, and a sign with nothing after it adds nothing. The last row needs x10 to be told
    // from x1, at the largest order, 11.
    const row rows[] = {
        {"x,y,z", 4, "1 0 0 | 0; 0 1 0 | 0; 0 0 1 | 0; 0 0 0 | 1", 1},
        {"x,y,z,-1", 4, "1 0 0 | 0; 0 1 0 | 0; 0 0 1 | 0; 0 0 0 | 1", -1},
        {"-y,x-y,z+1/3", 4, "0 -1 0 | 0; 1 -1 0 | 0; 0 0 1 | 1/3; 0 0 0 | 1", 1},
        {"-x+1/2,-y,z-1/4", 4, "-1 0 0 | 1/2; 0 -1 0 | 0; 0 0 1 | 3/4; 0 0 0 | 1", 1},
        {" -x + 1/2 , y , -z , -1 ", 4, "-1 0 0 | 1/2; 0 1 0 | 0; 0 0 -1 | 0; 0 0 0 | 1", -1},
        {"x1,x2,-x3,x4+1/2", 5, "1 0 0 0 | 0; 0 1 0 0 | 0; 0 0 -1 0 | 0; 0 0 0 1 | 1/2; 0 0 0 0 | 1", 1},
        {"a-b,a+b,c;0,0,1/2", 4, "1 -1 0 | 0; 1 1 0 | 0; 0 0 1 | 1/2; 0 0 0 | 1", 1},
        {"2x/3-y,x/2+z,-x/2+1/2y-3/4z+1", 4, "2/3 -1 0 | 0; 1/2 0 1 | 0; -1/2 1/2 -3/4 | 0; 0 0 0 | 1", 1},
        {"z+1,x-,y", 4, "0 0 1 | 0; 1 0 0 | 0; 0 1 0 | 0; 0 0 0 | 1", 1},
        {"x1,x2,x3,x4,x5,x6,x7,x8,x9,-x10+1/3", 11,
         "1 0 0 0 0 0 0 0 0 0 | 0; 0 1 0 0 0 0 0 0 0 0 | 0; 0 0 1 0 0 0 0 0 0 0 | 0; 0 0 0 1 0 0 0 0 0 0 | 0; "
         "0 0 0 0 1 0 0 0 0 0 | 0; 0 0 0 0 0 1 0 0 0 0 | 0; 0 0 0 0 0 0 1 0 0 0 | 0; 0 0 0 0 0 0 0 1 0 0 | 0; "
         "0 0 0 0 0 0 0 0 1 0 | 0; 0 0 0 0 0 0 0 0 0 -1 | 1/3; 0 0 0 0 0 0 0 0 0 0 | 1",
         1},
    };
    for (const row& r : rows) {
        const reading got = read_symbol(r.symbol, r.d);
        // The error is checked first, since a refused symbol can still leave a partly filled
        // matrix behind.
        EXPECT_EQ(got.error, "") << r.symbol;
        EXPECT_EQ(got.rows, r.rows) << r.symbol;
        EXPECT_EQ(got.time_inv, r.time_inv) << r.symbol;
    }
    // A later term of the same element replaces the earlier one.
    EXPECT_EQ(read_symbol("x+2x,y,z", 4).rows, "2 0 0 | 0; 0 1 0 | 0; 0 0 1 | 0; 0 0 0 | 1");
    // Coefficients are kept as written (not reduced).
    array2<rational> m("m", 1, 4, 1, 4);
    // The time inversion output is optional and is left out here.
    get_mat_from_symb_op("2x/4,y,z", m);
    EXPECT_EQ(m(1, 1).numerator, 2);
    EXPECT_EQ(m(1, 1).denominator, 4);
}

TEST(OperatorSymbols, EveryRefusalHasItsMessage) {
    const state_guard guard;
    struct row {
        const char* symbol;
        long d;
        const char* message;
    };
    // The dimension messages give the commas found and d - 1: "x,y" has 1 against 3. The singular
    // case x+y,x+y,z passes the reading of its terms and fails only on the determinant. 9999999999
    // would fit 64 bits and is refused all the same, so the accepted integers are narrower than
    // the fields of a rational.
    const row rows[] = {
        {"a,b,c;0,0", 4, "Error in the origin coordinates"},
        {"x,y,0.5+z", 4, "Error in the symbol of the operator: symbol '.' is forbidden!"},
        {"x=y,y,z", 4, "Error in the symbol of the operator: symbol '=' is forbidden!"},
        {"x,y;z", 4, "Error in the symbol of the operator: symbol ';' is forbidden!"},
        {"x,x,z", 4, "Error in the symbol of the operator: Missing ( y )"},
        {"x1,x2,x4", 4, "Error in the symbol of the operator: Missing ( x3 )"},
        {"x,y", 4, "Error in the dimension of the symbol operator: x,y  1  3 for n_commas and dimension"},
        {"x,y,z,t,u", 4, "Error in the dimension of the symbol operator: x,y,z,t,u  4  3 for n_commas and dimension"},
        {"x+y,x+y,z", 4, "Error in Get_Mat_From_Symb_Op. The matrix of the operator is singular! -> det=0"},
        // Coefficients, translations and origins that are no integer or quotient.
        {"x,y,z+w", 4, "Error in the symbol of the operator 'x,y,z+w': a translation is no integer or quotient of integers"},
        {"x,y,2*z", 4, "Error in the symbol of the operator 'x,y,2*z': a coefficient is no integer or quotient of integers"},
        {"x,y+-1,z", 4, "Error in the symbol of the operator 'x,y+-1,z': a translation is no integer or quotient of integers"},
        {"x,y,z+1/0", 4, "Error in the symbol of the operator 'x,y,z+1/0': a translation is no integer or quotient of integers"},
        {"x,y,z+9999999999", 4,
         "Error in the symbol of the operator 'x,y,z+9999999999': a translation is no integer or quotient of integers"},
        {"x,xy,z", 4, "Error in the symbol of the operator 'x,xy,z': a coefficient is no integer or quotient of integers"},
        {"x+y,,z,1", 4, "Error in the symbol of the operator 'x+y,,z,1': a component is empty"},
        {"a,b,c;0,1/x,0", 4,
         "Error in the symbol of the operator 'a,b,c;0,1/x,0': an origin coordinate is no integer or quotient of integers"},
        // The time inversion: 1 or -1, and nothing else.
        {"x,y,z,2", 4, "Error in the symbol of the operator 'x,y,z,2': the time inversion must be 1 or -1"},
        {"x,y,z,1/2-z", 4, "Error in the symbol of the operator 'x,y,z,1/2-z': the time inversion must be 1 or -1"},
        {"x,y,z,", 4, "Error in the symbol of the operator 'x,y,z,': the time inversion must be 1 or -1"},
        // A setting transformation without its origin, and matrices too large or small.
        {"a,b,c", 4, "Error in the symbol of the operator 'a,b,c': a setting transformation needs its origin after \";\""},
        {"x,y,z", 12, "Error in the symbol of the operator 'x,y,z': the operator matrix must be square, of order 2 to 11"},
    };
    ::testing::internal::CaptureStdout(); // the singular matrix is printed
    for (const row& r : rows) {
        // Clearing the flag keeps a message of the previous row from being taken for one of this
        // row.
        err_group = false;
        const reading got = read_symbol(r.symbol, r.d);
        EXPECT_EQ(got.error, r.message) << r.symbol;
    }
    ::testing::internal::GetCapturedStdout();
    // The time inversion output is left alone by an early refusal.
    EXPECT_EQ(read_symbol("x,y", 4).time_inv, 99);
    // Each reading clears the pair first.
    EXPECT_EQ(read_symbol("x,y,z", 4).error, "");
    EXPECT_FALSE(err_group);
}

TEST(OperatorSymbols, ASingularMatrixIsPrinted) {
    const state_guard guard;
    ::testing::internal::CaptureStdout();
    const reading got = read_symbol("x+y,x+y,z-1/2", 4);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Each element is set to the right in seven characters and followed by a blank, which leaves a
    // blank at the end of the line. The last column shows 1/2 for z-1/2, so the translation has
    // been wrapped before the matrix is printed.
    EXPECT_EQ(out, " The matrix of the operator is singular!\n"
                   "      1       1       0       0 \n"
                   "      1       1       0       0 \n"
                   "      0       0       1     1/2 \n"
                   "      0       0       0       1 \n");
    // The matrix keeps what was read.
    EXPECT_EQ(got.rows, "1 1 0 | 0; 1 1 0 | 0; 0 0 1 | 1/2; 0 0 0 | 1");
}

TEST(OperatorSymbols, DimensionOfASymbol) {
    struct row {
        const char* symbol;
        std::int32_t d;
    };
    // The order is the number of commas plus 2, less one if the last component is a time
    // inversion. "x,y,z, +1 " has 3 commas and gives 5 - 1 = 4, while in "x,y,z,1/2" the last
    // component is not 1 or -1 and counts as a coordinate, giving 5. An empty symbol has no comma
    // and gives 2.
    const row rows[] = {{"x,y,z", 4}, {"x,y,z,-1", 4}, {"x,y,z, +1 ", 4}, {"x1,x2,x3,x4,-1", 5},
                        {"x1,x2,x3,x4", 5}, {"x1,x2,x3,1/2-x4", 5}, {"x,y,z,1/2", 5}, {"-x", 2}, {"", 2}};
    for (const row& r : rows) EXPECT_EQ(get_dimension(r.symbol), r.d) << r.symbol;
}

TEST(OperatorSymbols, Writing) {
    const state_guard guard;
    struct row {
        const char* symbol;
        const char* style;
        std::optional<std::int32_t> time_inv;
        const char* written;
    };
    // Without a time inversion the last component is left out. The abc style has no place for it
    // and writes the translations as an origin after the semicolon. An unknown style is written as
    // xyz. A coefficient puts its numerator before the letter and its denominator after it, as in
    // 3y/2.
    const row rows[] = {
        {"-x+1/2,-y,z-1/4", "xyz", 1, "-x+1/2,-y,z+3/4,1"},
        {"-x+1/2,-y,z-1/4", "xyz", std::nullopt, "-x+1/2,-y,z+3/4"},
        {"-x+1/2,-y,z-1/4", "x1x2x3", -1, "-x1+1/2,-x2,x3+3/4,-1"},
        {"-x+1/2,-y,z-1/4", "abc", 1, "-a,-b,c;1/2,0,3/4"},
        {"-x+1/2,-y,z-1/4", "other", 1, "-x+1/2,-y,z+3/4,1"},
        {"a-b,a+b,c;0,0,1/2", "abc", std::nullopt, "a-b,a+b,c;0,0,1/2"},
        {"x/2-3y/2-1/4,2x-z,-3x/2+y", "xyz", std::nullopt, "x/2-3y/2+3/4,2x-z,-3x/2+y"},
        {"x1-x4,x2,x3,x4+1/3,-1", "x1x2x3", -1, "x1-x4,x2,x3,x4+1/3,-1"},
    };
    for (const row& r : rows) {
        // A setting transformation is always read as a 4 x 4 matrix (its
        // origin commas are no components).
        symm_oper_type op;
        if (std::string(r.symbol).find(';') == std::string::npos) {
            op = operator_from_symbol(r.symbol);
        } else {
            allocate_operator(4, op);
            get_mat_from_symb_op(r.symbol, op.mat);
        }
        ASSERT_FALSE(err_group) << r.symbol << ": " << err_group_mess.trimmed();
        fstring<40> out;
        get_symb_op_from_mat(op.mat, out, r.style, r.time_inv);
        EXPECT_EQ(out.trimmed(), r.written) << r.symbol;
        EXPECT_FALSE(err_group);
        // What is written reads back to the same matrix.
        array2<rational> back("back", 1, op.mat.size(1), 1, op.mat.size(1));
        get_mat_from_symb_op(out.trimmed(), back);
        EXPECT_FALSE(err_group) << out.trimmed();
        EXPECT_TRUE(equal_rational_matrix(back, op.mat)) << out.trimmed();
    }
    // symbol_operator adds the time inversion of the record, even when it is 1; the abc style
    // drops it.
    EXPECT_EQ(symbol_operator(operator_from_symbol("y,-x,z,-1")).trimmed(), "y,-x,z,-1");
    EXPECT_EQ(symbol_operator(operator_from_symbol("y,-x,z")).trimmed(), "y,-x,z,1");
    EXPECT_EQ(symbol_operator(operator_from_symbol("y,-x,z"), "abc").trimmed(), "b,-a,c;0,0,0");
    // A row (1/2, -3/2, 0 | -1/4) as stored, and a zero row.
    array2<rational> m("m", 1, 4, 1, 4);
    // The matrix is filled by hand because reading a symbol would wrap -1/4 to 3/4. Writing does
    // not wrap, so the text below shows -1/4, and a row of zeros is written as "0".
    rational_identity_matrix(4, m);
    m(1, 1) = rational{1, 2};
    m(1, 2) = rational{-3, 2};
    m(1, 4) = rational{-1, 4};
    m(2, 2) = rational{0, 1};
    // The string gets its 30 characters before the call, as the writer fills the room it is given;
    // the blanks left over are trimmed for the comparison.
    std::string s(30, ' ');
    get_symb_op_from_mat(m, s);
    EXPECT_EQ(krsl_text_records::trim(s), "x/2-3y/2-1/4,0,z");
}

TEST(OperatorSymbols, WritingRefusesWhatDoesNotFit) {
    const state_guard guard;
    const symm_oper_type op = operator_from_symbol("-x+1/2,-y,z-1/4");
    err_group = false;
    fstring<8> small;
    get_symb_op_from_mat(op.mat, small, "xyz", 1);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(err_group_mess.trimmed(),
              "Error in Get_Symb_Op_From_Mat: the symbol -x+1/2,-y,z+3/4,1 does not fit its 8 characters");
    // After this refusal the output still holds the first eight characters, which look like the
    // start of a symbol, so the flag has to be tested before the text is used.
    EXPECT_EQ(small, "-x+1/2,-");
    err_group = false;
    // Order 12 is beyond the 11 that a symbol can describe. Here the old text is blanked and not
    // partly overwritten.
    array2<rational> big("big", 1, 12, 1, 12);
    rational_identity_matrix(12, big);
    fstring<80> out = "old";
    get_symb_op_from_mat(big, out);
    EXPECT_TRUE(err_group);
    EXPECT_TRUE(out.blank());
}

TEST(OperatorSymbols, OperatorsFromSymbols) {
    const state_guard guard;
    const symm_oper_type inv = operator_from_symbol("-x,-y,-z,-1");
    EXPECT_EQ(inv.dt, -1);
    EXPECT_EQ(inv.time_inv, -1);
    const symm_oper_type ss = operator_from_symbol("x1,x2,x3,-x4");
    EXPECT_EQ(ss.mat.size(1), 5);
    // The whole matrix has determinant -1 because of -x4, yet dt is 1. It follows the first three
    // coordinates, whose block is the identity.
    EXPECT_EQ(ss.dt, 1);
    const symm_oper_type m = operator_from_symbol("x,-y,z+1/2");
    EXPECT_EQ(m.dt, -1);
    // dt is the sign of the determinant, also when it is not +-1.
    EXPECT_EQ(operator_from_symbol("1000x,1000y,z").dt, 1);
    // The determinant is -1/3. Turning it into an integer before taking the sign would give 0,
    // which is why the sign must come from the fraction itself.
    EXPECT_EQ(operator_from_symbol("-x/3,y,z").dt, -1);
    EXPECT_EQ(multiply_symm_oper(operator_from_symbol("1000x,1000y,z"), operator_from_symbol("-x/3,y,z")).dt, -1);
    EXPECT_FALSE(err_group);
    // A symbol of more than ten coordinates is refused before any allocation.
    std::string many = "x";
    // The symbol has 5001 components, so a matrix allocated from the comma count would have the
    // order 5002.
    for (int k = 0; k < 5000; ++k) many += ",x";
    const symm_oper_type none = operator_from_symbol(many);
    EXPECT_TRUE(err_group);
    // After the refusal the matrix has no storage, so a caller must test err_group before it reads
    // an element.
    EXPECT_FALSE(none.mat.allocated());
}

TEST(OperatorSymbols, SplittingGeneratorLists) {
    const state_guard guard;
    struct row {
        const char* list;
        std::int32_t d;
        std::vector<std::string> gens;
    };
    // When the last generator carries a time inversion, ",1" is added to those without one, so
    // that all have the same form. An empty generator between two semicolons is kept and gets no
    // ",1", but a semicolon at the end starts no new one. Blanks inside the list are kept, and an
    // empty list counts as one empty generator of dimension 2.
    const row rows[] = {
        {"x,y,z;-x,y,-z,-1", 4, {"x,y,z,1", "-x,y,-z,-1"}},
        {"x,y,z;-x,-y,z;", 4, {"x,y,z", "-x,-y,z"}},
        {"x,y,z;;-x,y,z", 4, {"x,y,z", "", "-x,y,z"}},
        {"x,y,z;;-x,y,z,-1", 4, {"x,y,z,1", "", "-x,y,z,-1"}},
        {"x+1/2,y+1/2,z; -x,y,-z", 4, {"x+1/2,y+1/2,z", " -x,y,-z"}},
        {"x1,x2,x3,x4;-x1,x2,-x3,x4+1/2,-1", 5, {"x1,x2,x3,x4,1", "-x1,x2,-x3,x4+1/2,-1"}},
        {"-x,-y,-z", 4, {"-x,-y,-z"}},
        {"", 2, {""}},
    };
    for (const row& r : rows) {
        std::int32_t d = 0, ngen = 0;
        // The array is passed without storage; the routine allocates it for the number of
        // generators found, which the size check below confirms.
        array1<fstring<80>> gen("gen");
        get_operators_from_string(r.list, d, ngen, gen);
        EXPECT_FALSE(err_group) << r.list;
        EXPECT_EQ(d, r.d) << r.list;
        ASSERT_EQ(ngen, static_cast<std::int32_t>(r.gens.size())) << r.list;
        ASSERT_EQ(gen.size(), ngen);
        for (long k = 1; k <= ngen; ++k) EXPECT_EQ(gen(k).trimmed(), r.gens[static_cast<std::size_t>(k - 1)]) << r.list;
    }
    // A generator that does not fit the caller's texts (with its ",1").
    std::int32_t d = 0, ngen = 0;
    // The length of the element type sets the limit for a generator. "x,y,z" with its added ",1"
    // has 7 characters and fits.
    array1<fstring<8>> gen("gen");
    get_operators_from_string("x,y,z;-x+1/2,y,z", d, ngen, gen);
    EXPECT_TRUE(err_group);
    EXPECT_EQ(err_group_mess.trimmed(), "Error in the generators: the symbol '-x+1/2,y,z' is longer than its 8 characters");
    get_operators_from_string("x,y,z;-x,y,-z,-1", d, ngen, gen);
    EXPECT_TRUE(err_group); // "-x,y,-z,-1" has 10 characters
    get_operators_from_string("x,y,z;-x,y,-z", d, ngen, gen);
    // "-x,y,-z" has 7 characters and fits. The flag was still set from the call before, so this
    // also shows that each call clears it.
    EXPECT_FALSE(err_group);
}
