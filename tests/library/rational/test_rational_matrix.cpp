// Linear algebra of krsl_rational_arithmetic: products, extremes, tests,
// determinants, inverses, echelon and diagonal forms.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "rational/KRSL_Rational_Arithmetic.h"

using namespace krsl_rational_arithmetic;

namespace {

// Passes the pair on as given; a zero denominator is let through, which the test with 1/0 needs.
rational rat(std::int64_t n, std::int64_t d = 1) { return rational{n, d}; }

// A matrix written as its rows.
array2<rational> matrix(std::initializer_list<std::initializer_list<rational>> rows) {
    const long nr = static_cast<long>(rows.size());
    // The column count comes from the first row, so the rows must have equal length; a longer one
    // would write past the last column. The test of nr keeps begin() of an empty list from being
    // read.
    const long nc = nr == 0 ? 0 : static_cast<long>(rows.begin()->size());
    array2<rational> m("m", 1, nr, 1, nc);
    long i = 0;
    for (const auto& row : rows) {
        ++i;
        long j = 0;
        for (const rational& x : row) m(i, ++j) = x;
    }
    return m;
}

array1<rational> vector_of(std::initializer_list<rational> v) {
    array1<rational> a("v", 1, static_cast<long>(v.size()));
    long k = 0;
    for (const rational& x : v) a(++k) = x;
    return a;
}

// Rows are parted by semicolons, as in "[1 2; 3 4]", so one string comparison covers the shape as
// well as the exact values.
std::string text(cmat_view<rational> m) {
    std::string s = "[";
    for (long i = 1; i <= m.rows(); ++i) {
        s += i > 1 ? "; " : "";
        for (long j = 1; j <= m.cols(); ++j) s += (j > 1 ? " " : "") + rational_text(m(i, j));
    }
    return s + "]";
}
std::string text(cvec_view<rational> v) {
    std::string s = "(";
    for (long k = 1; k <= v.size(); ++k) s += (k > 1 ? " " : "") + rational_text(v(k));
    return s + ")";
}

// Held by the tests that change err_rational, so the flag, its message and the denominator limit
// do not carry over into the next test.
struct state_guard {
    krsl_test::scoped_value<bool, fstring<132>, std::int64_t> keep{err_rational, err_rational_mess, maximum_denominator};
};

} // namespace

TEST(RationalMatrices, ProductsUseTheShorterExtent) {
    const auto m33 = matrix({{rat(1), rat(2), rat(0)}, {rat(0), rat(1, 2), rat(1)}, {rat(-1), rat(0), rat(3)}});
    const auto v5 = vector_of({rat(1), rat(1, 3), rat(2), rat(7), rat(9)});
    // The result has the length of the vector: 1 + 2/3 = 5/3, 1/6 + 2 = 13/6 and -1 + 6 = 5, then
    // zeros for the entries without a row. With four rows and a vector of three, below, the fourth
    // row is dropped.
    EXPECT_EQ(text(rational_matmul_matvec(m33, v5)), "(5/3 13/6 5 0 0)");
    const auto m43 = matrix({{rat(1), rat(0), rat(0)}, {rat(0), rat(2), rat(0)}, {rat(0), rat(0), rat(3)},
                             {rat(9), rat(9), rat(9)}});
    EXPECT_EQ(text(rational_matmul_matvec(m43, vector_of({rat(1), rat(1), rat(1, 3)}))), "(1 2 1)");

    const auto a23 = matrix({{rat(1), rat(2), rat(3)}, {rat(4), rat(5), rat(6)}});
    const auto b32 = matrix({{rat(1, 2), rat(0)}, {rat(0), rat(1)}, {rat(1), rat(-1, 3)}});
    EXPECT_EQ(text(rational_matmul_matmat(a23, b32)), "[7/2 1; 8 3]");
    const auto b22 = matrix({{rat(1), rat(0)}, {rat(0), rat(1)}});
    // b22 has two rows, so the third column of a23 finds no partner and is left out. The dot
    // product below ignores the 5 in the same way.
    EXPECT_EQ(text(rational_matmul_matmat(a23, b22)), "[1 2; 4 5]");
    EXPECT_EQ(rational_text(rational_dot_product(vector_of({rat(1, 2), rat(1, 3), rat(5)}),
                                                 vector_of({rat(2), rat(3)}))), "2");
    EXPECT_EQ(rational_text(rational_sum_vec(vector_of({rat(1, 2), rat(1, 3), rat(1, 6)}))), "1");
}

TEST(RationalMatrices, ExtremesAndTheirPlaces) {
    EXPECT_EQ(rational_text(rational_maxval_vector(vector_of({rat(1, 2), rat(1, 3)}))), "1/2");
    EXPECT_EQ(rational_text(rational_minval_vector(vector_of({rat(-1, 2), rat(-1, 3)}))), "-1/2");
    EXPECT_EQ(rational_maxloc_vect(vector_of({rat(1), rat(3), rat(3)})), 2);
    EXPECT_EQ(rational_minloc_vect(vector_of({rat(1), rat(-3), rat(-6, 2)})), 2);
    const auto m = matrix({{rat(1), rat(5)}, {rat(5), rat(2)}});
    // Places are {row, column} counted from 1. Of equal elements the first met counts, and the
    // matrix is searched column by column, so the 5 at (2, 1) comes before the one at (1, 2).
    EXPECT_EQ(rational_maxloc_mat(m), (std::array<std::int64_t, 2>{2, 1}));
    EXPECT_EQ(rational_minloc_mat(m), (std::array<std::int64_t, 2>{1, 1}));
    EXPECT_EQ(rational_text(rational_maxval_matrix(m)), "5");
    EXPECT_EQ(rational_text(rational_minval_matrix(m)), "1");
    const array1<rational> empty("empty", 1, 0);
    const array2<rational> none("none", 1, 0, 1, 0);
    // An empty input returns the start value of the search, minus 2^63 - 1 for the maximum and
    // plus 2^63 - 1 for the minimum, and 0 as the place.
    EXPECT_EQ(rational_text(rational_maxval_vector(empty)), "-9223372036854775807");
    EXPECT_EQ(rational_text(rational_minval_vector(empty)), "9223372036854775807");
    EXPECT_EQ(rational_text(rational_maxval_matrix(none)), "-9223372036854775807");
    EXPECT_EQ(rational_maxloc_vect(empty), 0);
    EXPECT_EQ(rational_maxloc_mat(none), (std::array<std::int64_t, 2>{0, 0}));
    // The start values compare exactly with elements of any denominator.
    EXPECT_EQ(rational_text(rational_maxval_vector(vector_of({rat(-9223372036854775807LL, 2)}))),
              "-9223372036854775807/2");
}

TEST(RationalMatrices, EqualityAndShapeTests) {
    EXPECT_TRUE(equal_rational_vector(vector_of({rat(1, 2)}), vector_of({rat(2, 4)})));
    EXPECT_FALSE(equal_rational_vector(vector_of({rat(1), rat(2)}), vector_of({rat(1), rat(2), rat(0)})));
    EXPECT_TRUE(equal_rational_matrix(matrix({{rat(1, 2), rat(0)}}), matrix({{rat(3, 6), rat(0, 4)}})));
    EXPECT_FALSE(equal_rational_matrix(matrix({{rat(1), rat(0)}}), matrix({{rat(1)}, {rat(0)}})));
    EXPECT_TRUE(isinteger_rational_vector(vector_of({rat(3), rat(-2)})));
    EXPECT_FALSE(isinteger_rational_matrix(matrix({{rat(1), rat(1, 2)}})));
    EXPECT_TRUE(isinteger_rational_vector(array1<rational>("e", 1, 0)));
    EXPECT_TRUE(isnullvector(vector_of({rat(0), rat(0, 7)})));
    EXPECT_FALSE(isnullvector(vector_of({rat(0), rat(1, 7)})));
    EXPECT_TRUE(isdiagonalmatrix(matrix({{rat(2), rat(0)}, {rat(0, 3), rat(0)}})));
    EXPECT_FALSE(isdiagonalmatrix(matrix({{rat(2), rat(1, 9)}, {rat(0), rat(5)}})));
    EXPECT_TRUE(isdiagonalmatrix(matrix({{rat(2), rat(0), rat(0)}})));

    struct row {
        std::initializer_list<rational> u, v;
        bool colinear;
    };
    // One factor must fit all three components: (1 2 3) and (2 4 5) agree on 2 twice and fail on
    // the third. A zero vector is colinear with another zero vector but not with (0 1 0).
    const row rows[] = {
        {{rat(1, 2), rat(1), rat(0)}, {rat(1), rat(2), rat(0)}, true},
        {{rat(0), rat(1), rat(0)}, {rat(1), rat(2), rat(0)}, false},
        {{rat(1), rat(2), rat(3)}, {rat(2), rat(4), rat(5)}, false},
        {{rat(0), rat(-2), rat(4)}, {rat(0), rat(1), rat(-2)}, true},
        {{rat(0), rat(0), rat(0)}, {rat(0), rat(0), rat(0)}, true},
        {{rat(0), rat(0), rat(0)}, {rat(0), rat(1), rat(0)}, false},
    };
    for (const row& r : rows) EXPECT_EQ(rational_colinear(vector_of(r.u), vector_of(r.v), 3), r.colinear);
}

TEST(RationalMatrices, IdentityTraceDeterminantRank) {
    const state_guard guard;
    // Filled with 7 so that the zeros off the diagonal must come from the routine.
    array2<rational> id("id", 1, 3, 1, 3, rat(7));
    rational_identity_matrix(3, id);
    EXPECT_EQ(text(id), "[1 0 0; 0 1 0; 0 0 1]");
    EXPECT_EQ(rational_text(rational_determinant(id)), "1");
    EXPECT_EQ(rational_text(rational_determinant(matrix({{rat(-2, 3)}}))), "-2/3");
    EXPECT_EQ(rational_text(rational_determinant(matrix({{rat(1), rat(2)}, {rat(3), rat(4)}}))), "-2");
    EXPECT_EQ(rational_text(rational_determinant(matrix({{rat(1), rat(2)}, {rat(0), rat(0)}}))), "0");
    // An empty matrix gives 0 here, not the 1 of the usual mathematical convention.
    EXPECT_EQ(rational_text(rational_determinant(array2<rational>("z", 1, 0, 1, 0))), "0");
    // Exact against the cofactor value, with fractions and a zero pivot.
    const auto m4 = matrix({{rat(0), rat(1, 2), rat(0), rat(1, 4)},
                            {rat(-1), rat(1), rat(0), rat(0)},
                            {rat(0), rat(0), rat(2, 3), rat(1)},
                            {rat(3), rat(0), rat(1), rat(0)}});
    // Expanding along the first column, the entries -1 and 3 contribute -1/2 each.
    EXPECT_EQ(rational_text(rational_determinant(m4)), "-1");
    EXPECT_EQ(rational_text(rational_trace(m4)), "5/3");
    err_rational = false;
    // A matrix that is not square yields 0 just as a singular one does, so err_rational is what
    // tells them apart. It is cleared before each refused call to see that the call itself sets
    // it.
    EXPECT_EQ(rational_text(rational_determinant(matrix({{rat(1), rat(2), rat(3)}}))), "0");
    EXPECT_TRUE(err_rational);
    err_rational = false;
    EXPECT_EQ(rational_text(rational_trace(matrix({{rat(1), rat(2), rat(3)}, {rat(4), rat(5), rat(6)}}))), "0");
    EXPECT_TRUE(err_rational);
    EXPECT_EQ(err_rational_mess.trimmed(), "Error in Trace: matrix is not a square matrix!");

    std::int32_t r = -1;
    rational_rank(matrix({{rat(1), rat(2)}, {rat(2), rat(4)}}), r);
    EXPECT_EQ(r, 1);
    rational_rank(id, r);
    EXPECT_EQ(r, 3);
    rational_rank(array2<rational>("zero", 1, 2, 1, 3), r);
    EXPECT_EQ(r, 0);
}

TEST(RationalMatrices, InverseThroughDoublePrecision) {
    const state_guard guard;
    // Set on purpose: a successful inversion clears the flag, unlike rowechelonform_rational,
    // which leaves an earlier failure standing.
    err_rational = true;
    array2<rational> b("b", 1, 2, 1, 2, rat(9));
    rational_inv_matrix(matrix({{rat(1), rat(2)}, {rat(3), rat(4)}}), b);
    EXPECT_FALSE(err_rational);
    EXPECT_EQ(text(b), "[-2 1; 3/2 -1/2]");
    // The 9s show that a refusal leaves b as it was, so a caller who overlooks the flag reads old
    // values.
    b.fill(rat(9));
    rational_inv_matrix(matrix({{rat(1), rat(2)}, {rat(2), rat(4)}}), b);
    EXPECT_TRUE(err_rational);
    EXPECT_EQ(err_rational_mess.trimmed(), "Singular Matrix!");
    EXPECT_EQ(text(b), "[9 9; 9 9]");
    array2<rational> c("c", 1, 2, 1, 3);
    rational_inv_matrix(matrix({{rat(1), rat(2), rat(3)}, {rat(4), rat(5), rat(6)}}), c);
    EXPECT_TRUE(err_rational);
    EXPECT_EQ(err_rational_mess.trimmed(), "Error: the provided matrix is not square!");
    // The conversion back keeps the limit of the denominators.
    rational_inv_matrix(matrix({{rat(1000), rat(0)}, {rat(0), rat(1)}}), b);
    EXPECT_FALSE(err_rational);
    // 1/1000 has become 0 without an error; matinv_rational keeps such values exactly.
    EXPECT_EQ(text(b), "[0 0; 0 1]");
}

TEST(RationalMatrices, ExactInverseByGaussJordan) {
    array2<rational> b("b", 1, 2, 1, 2);
    matinv_rational(matrix({{rat(2), rat(0)}, {rat(0), rat(4)}}), b);
    EXPECT_EQ(text(b), "[1/2 0; 0 1/4]");
    matinv_rational(matrix({{rat(0), rat(1)}, {rat(1), rat(0)}}), b);
    EXPECT_EQ(text(b), "[0 1; 1 0]");
    // An exact inverse that needs large denominators (no conversion through reals).
    const auto a = matrix({{rat(1000), rat(1), rat(0)}, {rat(0), rat(3), rat(1)}, {rat(7), rat(0), rat(1, 2)}});
    // The determinant of a is 1507, so the first entry of the inverse is (3/2)/1507 = 3/3014.
    // Multiplying back to the identity avoids writing out such entries.
    array2<rational> inv("inv", 1, 3, 1, 3);
    matinv_rational(a, inv);
    EXPECT_EQ(text(rational_matmul_matmat(a, inv)), "[1 0 0; 0 1 0; 0 0 1]");
}

TEST(RationalMatrices, RowEchelonForms) {
    auto m = matrix({{rat(0), rat(2)}, {rat(3), rat(1)}, {rat(-1), rat(5)}});
    rowechelonform_rational(m);
    // (-1 5) becomes the first row with its sign turned. Adding three times the original to (3 1)
    // leaves (0 16), which eight times (0 2) clears. The pivot 2 is not scaled to 1.
    EXPECT_EQ(text(m), "[1 -5; 0 2; 0 0]");
    // With the companion: T M(before) = M(after).
    const auto before = matrix({{rat(2), rat(4), rat(1, 2)}, {rat(6), rat(8), rat(0)}, {rat(1), rat(0), rat(3)}});
    auto after = before;
    array2<rational> t("t", 1, 3, 1, 3);
    // t receives the same row operations as the matrix, so it must start as the identity for the
    // product below to hold. before is kept because the routine works in place.
    rational_identity_matrix(3, t);
    rowechelonformt_rational(after, t);
    EXPECT_EQ(text(rational_matmul_matmat(t, before)), text(after));
    for (long i = 2; i <= 3; ++i)
        for (long j = 1; j < i; ++j) EXPECT_EQ(after(i, j).numerator, 0) << i << j;
}

TEST(RationalMatrices, EchelonOfAZeroDenominatorIsRefused) {
    const state_guard guard;
    err_rational = false;
    auto m = matrix({{rat(1, 0), rat(2)}, {rat(3), rat(1)}});
    rowechelonform_rational(m);
    EXPECT_TRUE(err_rational);
    EXPECT_EQ(text(m), "[1/0 2; 3 1]");
}

// A quotient that leaves 64 bits cannot clear its column: the elimination
// stops there with the error pair set, instead of repeating the column.
TEST(RationalMatrices, EchelonStopsAtAnOverflow) {
    const state_guard guard;
    const std::int64_t big = 9223372036854775807LL;
    err_rational = false;
    // Clearing big with the pivot 1/big needs the quotient big x big, close to 2^126.
    auto m = matrix({{rat(1, big)}, {rat(big)}});
    rowechelonform_rational(m);
    EXPECT_TRUE(err_rational);
    EXPECT_NE(err_rational_mess.view().find("Rational overflow: a quotient"), std::string_view::npos);
    // An earlier failure is kept by an elimination that succeeds.
    auto fine = matrix({{rat(2), rat(1)}, {rat(4), rat(3)}});
    rowechelonform_rational(fine);
    EXPECT_TRUE(err_rational);
    EXPECT_EQ(text(fine), "[2 1; 0 1]");
    err_rational = false;
    // d has the shape of the matrix, p is square in its rows and q in its columns. The diagonal
    // form meets the same quotient and must report it too.
    array2<rational> d("d", 1, 2, 1, 1), p("p", 1, 2, 1, 2), q("q", 1, 1, 1, 1);
    rational_smithnormalform(matrix({{rat(1, big)}, {rat(big)}}), 2, 1, d, p, q);
    EXPECT_TRUE(err_rational);
}

TEST(RationalMatrices, DiagonalFormIsRationalNotUnimodular) {
    const state_guard guard;
    err_rational = false;
    struct row {
        array2<rational> a;
        const char *d, *p, *q;
    };
    // p collects the row operations and q the column operations, so p a q = d. In the second case
    // 3 x (2 4) - (6 8) = (0 4), then the second column less twice the first leaves the diagonal.
    // The diagonal 2, 5 stays as it is, although in a classical Smith form 2 would have to divide
    // 5.
    const row rows[] = {
        {matrix({{rat(2), rat(0)}, {rat(0), rat(5)}}), "[2 0; 0 5]", "[1 0; 0 1]", "[1 0; 0 1]"},
        {matrix({{rat(2), rat(4)}, {rat(6), rat(8)}}), "[2 0; 0 4]", "[1 0; 3 -1]", "[1 -2; 0 1]"},
    };
    for (const row& r : rows) {
        array2<rational> d("d", 1, 2, 1, 2), p("p", 1, 2, 1, 2), q("q", 1, 2, 1, 2);
        rational_smithnormalform(r.a, 2, 2, d, p, q);
        EXPECT_EQ(text(d), r.d);
        EXPECT_EQ(text(p), r.p);
        EXPECT_EQ(text(q), r.q);
        EXPECT_EQ(text(rational_matmul_matmat(rational_matmul_matmat(p, r.a), q)), text(d));
    }
    const auto a3 = matrix({{rat(2), rat(4), rat(4)}, {rat(-6), rat(6), rat(12)}, {rat(10), rat(-4), rat(-16)}});
    array2<rational> d("d", 1, 3, 1, 3), p("p", 1, 3, 1, 3), q("q", 1, 3, 1, 3);
    rational_smithnormalform(a3, 3, 3, d, p, q);
    // The product 2 x 18 x 4 = 144 is the determinant of a3, -144, up to sign.
    EXPECT_EQ(text(d), "[2 0 0; 0 18 0; 0 0 4]");
    EXPECT_EQ(text(rational_matmul_matmat(rational_matmul_matmat(p, a3), q)), text(d));
    EXPECT_FALSE(isinteger_rational_matrix(p) && isinteger_rational_matrix(q)); // the entry -4/3
    EXPECT_FALSE(err_rational);
    // A rectangular matrix.
    const auto a23 = matrix({{rat(1), rat(2), rat(3)}, {rat(4), rat(5), rat(6)}});
    array2<rational> d2("d2", 1, 2, 1, 3), p2("p2", 1, 2, 1, 2), q3("q3", 1, 3, 1, 3);
    rational_smithnormalform(a23, 2, 3, d2, p2, q3);
    EXPECT_TRUE(isdiagonalmatrix(d2));
    EXPECT_EQ(text(rational_matmul_matmat(rational_matmul_matmat(p2, a23), q3)), text(d2));
    EXPECT_FALSE(err_rational);
}
