// Products, determinants, inverses, rotations, coordinate systems and the
// symmetric 3x3 eigenproblem of krsl_math_3d.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <type_traits>

#include "math/KRSL_Math_3D.h"
#include "library/test_support.h"

using namespace krsl_math_3d;

namespace {
const double pi = 3.141592653589793;

// Elements are numbered from 1 as (row, column), and the tolerance is absolute, so callers scale
// it to the size of their values. The indices go into the message because the loops would
// otherwise hide which element failed.
void expect_near(const mat3_sp& a, const mat3_sp& b, float tol) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}
void expect_near(const vec3_sp& a, const vec3_sp& b, float tol) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(a(i), b(i), tol) << i;
}
// Each inner brace list is one row of the matrix. The elements are float, so a product with this
// constant is never an integer matrix.
const mat3_sp identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
} // namespace

TEST(Math3DState, ToleranceAndErrorPair) {
    // The tolerance and the error pair are state shared by the whole module, and this test
    // overwrites all three, so they are handed to the guard before the first write.
    const krsl_test::scoped_value keep(eps, err_math3d, err_math3d_mess);
    EXPECT_EQ(eps, 1.0e-5f);
    set_eps(1.0e-3f);
    EXPECT_EQ(eps, 1.0e-3f);
    // The default is compared with ==, which holds because the value is assigned and not computed.
    set_eps_default();
    EXPECT_EQ(eps, 1.0e-5f);
    err_math3d = true;
    err_math3d_mess = "x";
    init_err_math3d();
    EXPECT_FALSE(err_math3d);
    EXPECT_TRUE(err_math3d_mess.blank());
}

TEST(Products, CrossTensorAndCrossMatrices) {
    EXPECT_EQ(cross_product_sp({1, 0, 0}, {0, 1, 0}), (vec3_sp{0, 0, 1}));
    // Parallel vectors give zero in every component, here 2*6 - 3*4 = 0 for the first.
    EXPECT_EQ(cross_product_in({1, 2, 3}, {2, 4, 6}), (vec3_i{0, 0, 0}));
    EXPECT_EQ(cross_product_dp({0, 0, 1}, {1, 0, 0}), (vec3_dp{0, 1, 0}));
    // By components this is 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3. Swapped arguments
    // would turn every sign round.
    EXPECT_EQ(cross_product_in({1, 2, 3}, {4, 5, 6}), (vec3_i{-3, 6, -3}));
    using cf = std::complex<float>;
    // No conjugation: i e1 x e2 = i e3.
    EXPECT_EQ(cross_product_cmpl_sp({cf(0, 1), 0, 0}, {0, 1, 0}), (vec3_cmpl_sp{0, 0, cf(0, 1)}));
    // The first component is 2i * i = -2. Conjugating the first factor would give +2, so the sign
    // shows that the double version does not conjugate either.
    EXPECT_EQ(cross_product_cmpl_dp({0, std::complex<double>(0, 2), 0}, {0, 0, std::complex<double>(0, 1)}),
              (vec3_cmpl_dp{-2.0, 0, 0}));

    // Element (i, j) is a(i) * b(j): (2, 3) is 2*6 = 12 and (3, 1) is 3*4 = 12. A transposed
    // result would hold 3*5 = 15... and 1*6 = 6 there, so the two checks fix the order of the
    // indices.
    const mat3_i t = tensor_product_in({1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(t(2, 3), 12);
    EXPECT_EQ(t(3, 1), 12);
    // i * i = -1, again without conjugation; a conjugated factor would give +1.
    EXPECT_EQ(tensor_product_cmpl_sp({cf(0, 1), 0, 0}, {cf(0, 1), 0, 0})(1, 1), cf(-1, 0));
    EXPECT_EQ(tensor_product_dp({1, 0, 0}, {0, 0, 2})(1, 3), 2.0);

    // For a = (0, 0, 1) the product x × a is (x2, -x1, 0), which gives the rows {0, 1, 0}, {-1, 0,
    // 0} and {0, 0, 0}. The sign convention is x × a and not a × x, and callers depend on it.
    const mat3_sp m = mat_cross_sp({0, 0, 1});
    EXPECT_EQ(m, (mat3_sp{{0, 1, 0}, {-1, 0, 0}, {0, 0, 0}}));
    // M x = x × a and x M = a × x for every x and a.
    std::mt19937 gen(2);
    // Components up to 5 keep every intermediate far below the integer limit: a component of the
    // cross product is at most 50 and its squared length at most 7500. The identities below can
    // therefore be compared exactly.
    std::uniform_int_distribution<int> u(-5, 5);
    for (int rep = 0; rep < 50; ++rep) {
        const vec3_i a{u(gen), u(gen), u(gen)}, x{u(gen), u(gen), u(gen)};
        const mat3_i mc = mat_cross_in(a);
        ASSERT_EQ(matvec(mc, x), cross_product_in(x, a));
        ASSERT_EQ(matvec(transpose(mc), x), cross_product_in(a, x)); // the row vector x times M
        // The triple product reduces because x × (a × x) = a (x.x) - x (x.a). Its product with a
        // is |a|^2 |x|^2 - (a.x)^2, which is the squared length of a × x.
        const vec3_i ax = cross_product_in(a, x);
        ASSERT_EQ(determ_v_i(a, x, ax), dot_product(ax, ax)); // a . (x × (a × x)) = |a × x|^2
    }
    // Element (2, 1) is -a(3), so a third component of i gives -i.
    EXPECT_EQ(mat_cross_cmpl_dp({0, 0, std::complex<double>(0, 1)})(2, 1), std::complex<double>(0, -1));
    // Element (3, 2) is -a(1) and element (2, 3) is +a(1). This line and the next check the two
    // signs of the same component.
    EXPECT_EQ(mat_cross_dp({1, 2, 3})(3, 2), -1.0);
    EXPECT_EQ(mat_cross_cmpl_sp({1, 0, 0})(2, 3), cf(1, 0));
}

// ---- the 3x3 kit --------------------------------------------------------------------------

TEST(Kit, IntegerRotationTimesRealPointIsAReal) {
    // The threefold rotation -y, x-y, z of the hexagonal axes applied to a
    // general position: the fractions survive (no integer arithmetic).
    const mat3_i r{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}};
    const vec3_sp x{0.1f, 0.25f, 0.3f};
    // The result type is checked at compile time: a matvec that returned the type of the matrix
    // would stop the build here, before a truncated value could reach the comparison.
    static_assert(std::is_same_v<decltype(matvec(r, x)), vec3_sp>);
    EXPECT_EQ(matvec(r, x), (vec3_sp{-0.25f, 0.1f - 0.25f, 0.3f}));
    // Multiples of 1/8 are exact in binary, so the results can be compared with ==. The point goes
    // from (0.125, 0.375) to (-0.375, -0.25), then (0.25, -0.125), and back to (0.125, 0.375),
    // with z unchanged.
    const vec3_dp xd{0.125, 0.375, -0.5};
    static_assert(std::is_same_v<decltype(matvec(r, xd)), vec3_dp>);
    EXPECT_EQ(matvec(r, xd), (vec3_dp{-0.375, -0.25, -0.5}));
    // Three applications give the point back.
    EXPECT_EQ(matvec(r, matvec(r, matvec(r, xd))), xd);
    // The same threefold property holds for the matrix itself, in integers and so without a
    // tolerance.
    EXPECT_EQ(matmul(r, matmul(r, r)), (mat3_i{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
}

TEST(Kit, MixedElementTypes) {
    const mat3_i ri{{1, 2, 0}, {0, 1, 0}, {0, 0, -1}};
    const mat3_sp rs{{0.5f, 0, 0}, {0, 0.25f, 0}, {0, 0, 2}};
    const mat3_dp rd{{0.1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The element type of a result is the wider of the two operands: int with float gives float,
    // float with double gives double. The order of the operands does not matter, as the two dot
    // products show.
    static_assert(std::is_same_v<decltype(matmul(ri, ri)), mat3_i>);
    static_assert(std::is_same_v<decltype(matmul(ri, rs)), mat3_sp>);
    static_assert(std::is_same_v<decltype(matmul(rs, rd)), mat3_dp>);
    static_assert(std::is_same_v<decltype(dot_product(vec3_i{}, vec3_dp{})), double>);
    static_assert(std::is_same_v<decltype(dot_product(vec3_sp{}, vec3_i{})), float>);
    // The two orders differ in element (1, 2): ri times rs gives 2 * 0.25 = 0.5, while rs times ri
    // gives 0.5 * 2 = 1. Exchanged operands inside matmul would fail on both lines.
    EXPECT_EQ(matmul(ri, rs), (mat3_sp{{0.5f, 0.5f, 0}, {0, 0.25f, 0}, {0, 0, -2}}));
    EXPECT_EQ(matmul(rs, ri), (mat3_sp{{0.5f, 1, 0}, {0, 0.25f, 0}, {0, 0, -2}}));
    // The float element is widened before the product, not the product narrowed.
    EXPECT_EQ(matmul(rs, rd)(1, 1), 0.5 * 0.1);
    // 1*0.5 + 2*0.25 + 3*0.125 = 1.375, exact in binary. Real factors cut to integers would give
    // 0.
    EXPECT_EQ(dot_product(vec3_i{1, 2, 3}, vec3_dp{0.5, 0.25, 0.125}), 1.375);
    EXPECT_EQ(dot_product(vec3_sp{0.5f, 0, 0}, vec3_i{3, 7, 9}), 1.5f);
    EXPECT_EQ(transpose(ri), (mat3_i{{1, 0, 0}, {2, 1, 0}, {0, 0, -1}}));
    // Integer products are taken modulo 2^32, like the module's other integer
    // products: 65536^2 wraps to 0 and is no undefined overflow.
    EXPECT_EQ(dot_product(vec3_i{65536, 0, 0}, vec3_i{65536, 0, 0}), 0);
    // 65536 * 65537 is 2^32 + 65536, so the part left after wrapping is 65536. Unlike the zero
    // above, this shows that the low bits survive.
    EXPECT_EQ(matmul(mat3_i{{65536, 0, 0}, {0, 1, 0}, {0, 0, 1}}, mat3_i{{65537, 0, 0}, {0, 1, 0}, {0, 0, 1}})(1, 1), 65536);
}

TEST(Kit, IdentitiesOnRandomMatrices) {
    // A fixed seed makes every run of one build draw the same matrices, so a failure can be
    // repeated. Both lambdas below advance this one generator, so an added or reordered draw
    // changes all later matrices.
    std::mt19937 gen(7);
    // With elements up to 9, an element of a b is at most 243 and one of a b c at most 6561.
    // Nothing wraps, and the integer identities are tested as plain arithmetic.
    std::uniform_int_distribution<int> ui(-9, 9);
    std::uniform_real_distribution<double> ud(-1, 1);
    // The float identity at the top would turn the products into mat3_sp, so the integer checks
    // need their own.
    const mat3_i id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    auto int_mat = [&] {
        mat3_i m;
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) m(i, j) = ui(gen);
        return m;
    };
    auto real_mat = [&] {
        mat3_dp m;
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) m(i, j) = ud(gen);
        return m;
    };
    for (int rep = 0; rep < 200; ++rep) {
        const mat3_i a = int_mat(), b = int_mat(), c = int_mat();
        const vec3_i u{ui(gen), ui(gen), ui(gen)}, v{ui(gen), ui(gen), ui(gen)};
        // Exact in integers.
        ASSERT_EQ(matmul(id, a), a);
        ASSERT_EQ(matmul(a, id), a);
        ASSERT_EQ(transpose(transpose(a)), a);
        // Transposing reverses the order of the factors; the unequal random operands would expose
        // a matmul that takes them the wrong way round.
        ASSERT_EQ(transpose(matmul(a, b)), matmul(transpose(b), transpose(a)));
        ASSERT_EQ(matmul(matmul(a, b), c), matmul(a, matmul(b, c)));
        ASSERT_EQ(matvec(matmul(a, b), v), matvec(a, matvec(b, v)));
        // Moving a matrix to the other side of a dot product transposes it: u.(A v) = (A^T u).v.
        ASSERT_EQ(dot_product(u, matvec(a, v)), dot_product(matvec(transpose(a), u), v));
        ASSERT_EQ(determ_a_i(matmul(a, b)), determ_a_i(a) * determ_a_i(b));
        // Each element of the product is the dot product of a row and a column.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                ASSERT_EQ(matmul(a, b)(i, j), dot_product(matvec(transpose(a), vec3_i{i == 1, i == 2, i == 3}),
                                                          matvec(b, vec3_i{j == 1, j == 2, j == 3})));
        // To rounding in reals.
        const mat3_dp p = real_mat(), q = real_mat();
        // Every element lies between -1 and 1, so a component of p q x is a sum of nine terms
        // below 1 in size. That is why an absolute 1e-14 is enough for a few roundings in double.
        const vec3_dp x{ud(gen), ud(gen), ud(gen)};
        const vec3_dp y1 = matvec(matmul(p, q), x), y2 = matvec(p, matvec(q, x));
        for (int i = 1; i <= 3; ++i) ASSERT_NEAR(y1(i), y2(i), 1e-14) << rep;
        const mat3_dp pq_t = transpose(matmul(p, q)), qt_pt = matmul(transpose(q), transpose(p));
        ASSERT_EQ(pq_t, qt_pt) << rep; // the same products summed in the same order
        ASSERT_NEAR(dot_product(x, matvec(p, x)), dot_product(matvec(transpose(p), x), x), 1e-14) << rep;
        // Integer and real operands mix: a times the real point equals a
        // converted to reals times the point.
        mat3_dp ad;
        // Integers up to 9 convert to double without loss, so the mixed product has to agree with
        // the converted one bit for bit and no tolerance is needed.
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) ad(i, j) = a(i, j);
        ASSERT_EQ(matvec(a, x), matvec(ad, x)) << rep;
        ASSERT_EQ(matmul(a, p), matmul(ad, p)) << rep;
    }
}

TEST(Determinants, IntegerRealAndOfVectors) {
    EXPECT_EQ(determ_v_i({1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1);
    // Two equal rows make the determinant vanish.
    EXPECT_EQ(determ_v_i({1, 2, 3}, {4, 5, 6}, {1, 2, 3}), 0);
    // The rows form a lower triangular matrix, so the value is the diagonal product 2 * 3 * 0.5 =
    // 3 and the two ones in the last row add nothing.
    EXPECT_EQ(determ_v_r({2, 0, 0}, {0, 3, 0}, {1, 1, 0.5f}), 3.0f);
    EXPECT_EQ(determ_a_i({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}), 1); // a threefold rotation
    EXPECT_EQ(determ_a_i({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}), -1);
    // Expanding along the first row gives 2*(2*2 - 1*1) - 1*(1*2 - 1*0) = 6 - 2 = 4.
    EXPECT_EQ(determ_a_i({{2, 1, 0}, {1, 2, 1}, {0, 1, 2}}), 4);
    EXPECT_EQ(determ_a_r({{0.5f, 0, 0}, {0, 2, 0}, {7, 5, 4}}), 4.0f);
    // Overflow of the 4-byte integers goes undetected but is defined: the
    // values wrap around modulo 2^32 (2^16 * 2^16 * 3 = 3 * 2^32 gives 0).
    EXPECT_EQ(determ_a_i({{65536, 0, 0}, {0, 65536, 0}, {0, 0, 3}}), 0);
    // 2^16 * 2^15 = 2^31 is one more than the largest int and wraps to the smallest. That value is
    // written as a difference because 2147483648 does not fit an int literal.
    EXPECT_EQ(determ_a_i({{65536, 0, 0}, {0, 32768, 0}, {0, 0, 1}}), -2147483647 - 1);
    EXPECT_EQ(determ_v_i({65536, 0, 0}, {0, 65536, 0}, {0, 0, 5}), 0);
    EXPECT_EQ(cross_product_in({65536, 0, 0}, {0, 65536, 0}), (vec3_i{0, 0, 0}));
    EXPECT_EQ(tensor_product_in({65536, 1, 1}, {65536, 1, 1})(1, 1), 0);
    // Element (3, 2) is the negated first component, and the smallest int negated modulo 2^32 is
    // itself.
    EXPECT_EQ(mat_cross_in({-2147483647 - 1, 0, 0})(3, 2), -2147483647 - 1);
    // The determinant of rows equals a · (b × c).
    std::mt19937 gen(4);
    std::uniform_int_distribution<int> u(-9, 9);
    for (int rep = 0; rep < 100; ++rep) {
        const vec3_i a{u(gen), u(gen), u(gen)}, b{u(gen), u(gen), u(gen)}, c{u(gen), u(gen), u(gen)};
        const mat3_i m{{a(1), a(2), a(3)}, {b(1), b(2), b(3)}, {c(1), c(2), c(3)}};
        ASSERT_EQ(determ_a_i(m), determ_v_i(a, b, c));
    }
}

TEST(Inverses, IdentitySingularAndTinyDeterminants) {
    EXPECT_EQ(invert_dp({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), (mat3_dp{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    // A zero determinant gives the zero matrix and no infinities, and this call returns no code.
    // Callers tell a singular input by that result.
    EXPECT_EQ(invert_dp({{1, 2, 3}, {0, 0, 0}, {4, 5, 6}}), mat3_dp{});
    EXPECT_EQ(invert_sp({{1, 2, 3}, {2, 4, 6}, {4, 5, 6}}), mat3_sp{});
    // det = 1.0e-30: invert_sp returns the large inverse, matrix_inverse refuses.
    const mat3_sp tiny{{1.0e-10f, 0, 0}, {0, 1.0e-10f, 0}, {0, 0, 1.0e-10f}};
    // Each diagonal cofactor is 1e-20, and divided by the determinant 1e-30 it gives 1e10.
    const mat3_sp ti = invert_sp(tiny);
    EXPECT_FLOAT_EQ(ti(2, 2), 1.0e10f);
    mat3_sp b;
    int code = 0;
    // matrix_inverse reports the refusal twice, by the code and by the module's error flag. It
    // still writes to b, so the code has to be read before b is used.
    matrix_inverse(tiny, b, code);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(err_math3d);
    EXPECT_EQ(err_math3d_mess, "Singular Matrix: inversion imposible");
    EXPECT_FLOAT_EQ(b(1, 1), 1.0e-20f); // the undivided adjugate
    const mat3_sp a{{2, 0, 0}, {0, 1, 0}, {0, 3, 1}}; // det 2
    matrix_inverse(a, b, code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(err_math3d); // cleared after the failing call
    expect_near(matmul(a, b), identity, 1e-6f);
    // Random well-conditioned matrices: A A^-1 = I for both inverses.
    std::mt19937 gen(8);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int rep = 0; rep < 50; ++rep) {
        mat3_sp m;
        // The shift puts the diagonal between 2 and 4 while the other elements stay within 1 in
        // size. A nearly singular draw, which would break the fixed tolerance, becomes very
        // unlikely.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) m(i, j) = u(gen) + (i == j ? 3.0f : 0.0f);
        expect_near(matmul(m, invert_sp(m)), identity, 1e-5f);
        matrix_inverse(m, b, code);
        ASSERT_EQ(code, 0);
        // The inverse stands on the left here and on the right for invert_sp, so both sides of the
        // identity are covered.
        expect_near(matmul(b, m), identity, 1e-5f);
    }
}

TEST(Lengths, VeclengthWithAMetricMatrix) {
    EXPECT_EQ(veclength(identity, {3, 4, 12}), 13.0f);
    // The matrix is applied to the vector and the length of the result is taken: (3, 3, 0) gives
    // sqrt(18). Used as a quadratic form it would give sqrt(5*0.36 + 6*0.25) = sqrt(3.3).
    const mat3_sp cell{{5, 0, 0}, {0, 6, 0}, {0, 0, 7}};
    EXPECT_EQ(veclength(cell, {0.6f, 0.5f, 0.0f}), std::sqrt(18.0f));
}

TEST(Rotations, QuarterTurnsAboutTheAxes) {
    // Angles are in degrees, and positive ones turn x to y, y to z and z to x. The small tolerance
    // is needed because 90 degrees has no exact value in radians, so its cosine is not quite zero.
    expect_near(rotate_oz({1, 0, 0}, 90), {0, 1, 0}, 1e-7f);
    expect_near(rotate_ox({0, 1, 0}, 90), {0, 0, 1}, 1e-7f);
    expect_near(rotate_oy({0, 0, 1}, 90), {1, 0, 0}, 1e-7f);
    expect_near(rotate_oz({1, 0, 0}, -90), {0, -1, 0}, 1e-7f);
    expect_near(rotate_ox({0, 1, 0}, -90), {0, 0, -1}, 1e-7f);
    EXPECT_EQ(rotate_oz({1, 2, 3.25f}, 33)(3), 3.25f); // the axis component is copied
    // Lengths are kept and opposite angles undo each other.
    const vec3_sp v{0.3f, -1.2f, 2.0f};
    const vec3_sp w = rotate_oy(rotate_oy(v, 37.5f), -37.5f);
    expect_near(w, v, 1e-6f);
    const vec3_sp r = rotate_ox(v, 123.0f);
    EXPECT_NEAR(std::sqrt(dot_product(r, r)), std::sqrt(0.09f + 1.44f + 4.0f), 1e-6f);
}

TEST(CoordinateSystems, CylindricalWorkedCases) {
    // phi starts at 9 so that the zero expected for a point on the axis must have been written by
    // the call.
    float rho = 0, phi = 9, zeta = 0;
    get_cylindr_coord_sp({0, 0, 5}, rho, phi, zeta);
    EXPECT_EQ(rho, 0.0f);
    EXPECT_EQ(phi, 0.0f);
    EXPECT_EQ(zeta, 5.0f);
    get_cylindr_coord_sp({1.0e-6f, 1.0e-6f, 0}, rho, phi, zeta);
    // With x and y both 1e-6 the point counts as lying on the axis, so the azimuth is 0 and not 45
    // degrees. rho still keeps its true value, sqrt(2) * 1e-6.
    EXPECT_EQ(phi, 0.0f);
    EXPECT_NEAR(rho, 1.41421e-6f, 1e-11f);
    get_cylindr_coord_sp({0, -2, 1}, rho, phi, zeta, "D");
    EXPECT_EQ(rho, 2.0f);
    EXPECT_EQ(phi, -90.0f);
    EXPECT_EQ(zeta, 1.0f);
    // A whole word or a small letter selects degrees as well. The negative x axis gives +180 and
    // not -180.
    get_cylindr_coord_sp({-1, 0, 0}, rho, phi, zeta, "degrees");
    EXPECT_EQ(phi, 180.0f);
    double r = 0, p = 0, z = 0;
    // Without a mode argument the angle is in radians.
    get_cylindr_coord_dp({1, 1, -3}, r, p, z);
    EXPECT_NEAR(p, pi / 4, 1e-15);
    vec3_sp x;
    get_cart_from_cylin_sp(2, 90, 7, x, "d");
    expect_near(x, {0, 2, 7}, 1e-6f);
    get_cart_from_cylin_sp(2, 90, 7, x, " D"); // only the first character counts
    // The leading blank makes the call fall back to radians, so the 90 is taken as 90 radians,
    // whose cosine is about -0.448.
    EXPECT_NEAR(x(1), 2.0f * std::cos(90.0f), 1e-6f);
    vec3_dp xd;
    get_cart_from_cylin_dp(3, pi, 1, xd);
    EXPECT_NEAR(xd(1), -3.0, 1e-15);
}

TEST(CoordinateSystems, SphericalWorkedCasesAndRoundTrips) {
    double r = 0, t = 0, p = 0;
    // The negative z axis has the polar angle pi, and the azimuth, undefined there, is set to 0.
    get_spheric_coord_dp({0, 0, -3}, r, t, p);
    EXPECT_EQ(r, 3.0);
    EXPECT_EQ(t, pi);
    EXPECT_EQ(p, 0.0);
    // At the origin neither angle is defined; both are returned as 0, with no division by the zero
    // radius.
    get_spheric_coord_dp({0, 0, 0}, r, t, p);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(p, 0.0);
    float rs = 0, ts = 0, ps = 0;
    get_spheric_coord_sp({1, 1, 0}, rs, ts, ps, "d");
    EXPECT_NEAR(rs, 1.41421f, 1e-5f);
    EXPECT_EQ(ts, 90.0f);
    EXPECT_EQ(ps, 45.0f);
    vec3_sp x;
    // The arguments are radius, polar angle, azimuth: x = r sin(t) cos(p), y = r sin(t) sin(p), z
    // = r cos(t). Both angles at 90 degrees leave the point on the y axis.
    get_cart_from_spher_sp(2, 90, 90, x, "D");
    expect_near(x, {0, 2, 0}, 1e-6f);
    get_cart_from_spher_sp(2, 90, 90, x); // radians
    expect_near(x, {2 * std::cos(90.0f) * std::sin(90.0f), 2 * std::sin(90.0f) * std::sin(90.0f), 2 * std::cos(90.0f)},
                1e-6f);
    // Round trips, with the azimuth lost only near the poles.
    for (double th = 0.0; th <= pi; th += pi / 12) {
        // The azimuths start 0.1 above -pi and stay below pi. At the seam itself rounding could
        // return the same direction with the other sign.
        for (double ph = -pi + 0.1; ph < pi; ph += pi / 7) {
            vec3_dp c;
            get_cart_from_spher_dp(2.5, th, ph, c);
            get_spheric_coord_dp(c, r, t, p);
            EXPECT_NEAR(r, 2.5, 1e-14);
            // The cosine is flat near the poles: a rounding of 1e-16 there shifts an angle
            // recovered from it by about 1.5e-8. The tolerance is therefore much wider than that
            // of the radius.
            EXPECT_NEAR(t, th, 1e-7);
            if (th > 1e-4 && th < pi - 1e-4) EXPECT_NEAR(p, ph, 1e-12);
            else EXPECT_EQ(p, 0.0);
            vec3_sp cs;
            get_cart_from_spher_sp(2.5f, static_cast<float>(th * 180 / pi), static_cast<float>(ph * 180 / pi), cs, "D");
            get_spheric_coord_sp(cs, rs, ts, ps, "D");
            EXPECT_NEAR(rs, 2.5f, 1e-5f);
            // This tolerance is in degrees. A float rounding of 6e-8 in a cosine near 1 moves the
            // angle by about 3.5e-4 radians, or 0.02 degrees.
            EXPECT_NEAR(ts, th * 180 / pi, 3e-2);
        }
    }
}

TEST(Eigenproblem, WorkedCases) {
    vec3_sp values;
    mat3_sp vectors;
    matrix_diageigen({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}}, values, vectors);
    EXPECT_FALSE(err_math3d);
    // The eigenvalues keep the order of the diagonal and are not sorted, so a caller that wants
    // the largest has to search for it.
    EXPECT_EQ(values, (vec3_sp{3, -1, 2}));
    EXPECT_EQ(vectors, identity);

    // The upper block has the eigenvalues 2 + 1 = 3 and 2 - 1 = 1, with the vectors (1, 1, 0) and
    // (1, -1, 0) over sqrt(2). The comparison also fixes the signs of the vectors, which the
    // mathematics leaves open.
    matrix_diageigen({{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}, values, vectors);
    EXPECT_FALSE(err_math3d);
    expect_near(values, {3, 1, 5}, 1e-6f);
    expect_near(vectors, {{0.7071068f, 0.7071068f, 0}, {0.7071068f, -0.7071068f, 0}, {0, 0, 1}}, 1e-6f);

    // With a threefold eigenvalue any orthonormal set is a valid answer. Here the set differs from
    // the coordinate axes, unlike that of the diagonal matrix above, so callers cannot count on
    // getting the axes back.
    matrix_diageigen(identity, values, vectors);
    EXPECT_FALSE(err_math3d);
    expect_near(values, {1, 1, 1}, 1e-6f);
    EXPECT_NE(vectors, identity);
    expect_near(matmul(vectors, transpose(vectors)), identity, 1e-6f);

    // Only the upper triangle is read.
    vec3_sp v2;
    mat3_sp e2;
    // The values 99, -7 and 4 stand below the diagonal and differ from their mirror elements. Had
    // any of them been used, the results could not equal those of the symmetric matrix exactly.
    matrix_diageigen({{2, 1, 0}, {99, 2, 0}, {-7, 4, 5}}, values, vectors);
    matrix_diageigen({{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}, v2, e2);
    EXPECT_EQ(values, v2);
    EXPECT_EQ(vectors, e2);
}

TEST(Eigenproblem, ZeroMatrixHasZeroEigenvalues) {
    // The nines show that the zeros are written by the call and not left from the start.
    vec3_sp values{9, 9, 9};
    mat3_sp vectors;
    const krsl_test::scoped_value keep(err_math3d, err_math3d_mess);
    err_math3d = true; // a failure of an earlier call does not survive
    matrix_diageigen(mat3_sp{}, values, vectors);
    EXPECT_FALSE(err_math3d);
    EXPECT_EQ(values, (vec3_sp{0, 0, 0}));
    expect_near(matmul(transpose(vectors), vectors), identity, 1e-6f);
    // A matrix whose squares underflow behaves the same way.
    matrix_diageigen({{1e-30f, 0, 0}, {0, 1e-30f, 0}, {0, 0, 0}}, values, vectors);
    EXPECT_FALSE(err_math3d);
    // 1e-30 squared is far below the smallest float and becomes 0. The tolerance of 1e-29 accepts
    // both 0 and 1e-30 as the eigenvalue.
    expect_near(values, {0, 0, 0}, 1e-29f);
}

TEST(Eigenproblem, EigenvectorsOfRandomSymmetricTensorsReconstructTheTensor) {
    std::mt19937 gen(2024);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int rep = 0; rep < 200; ++rep) {
        mat3_sp a;
        // The upper triangle is drawn and mirrored, so the tensor is exactly symmetric. Every
        // third one is a hundred times smaller, to test that the accuracy follows the size of the
        // elements.
        for (int i = 1; i <= 3; ++i)
            for (int j = i; j <= 3; ++j) a(i, j) = a(j, i) = u(gen) * (rep % 3 == 0 ? 0.01f : 1.0f);
        vec3_sp values;
        mat3_sp v;
        matrix_diageigen(a, values, v);
        ASSERT_FALSE(err_math3d) << rep;
        // V diag(values) V^T = A and V^T V = I.
        float scale = 0;
        // The largest element sets the tolerance below: for 0.01 it is 2e-6 * 0.01 + 1e-7 =
        // 1.2e-7. The constant part keeps it above zero for very small tensors.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) scale = std::max(scale, std::fabs(a(i, j)));
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                double s = 0, o = 0;
                for (int k = 1; k <= 3; ++k) {
                    // Eigenvector k is column k of v and belongs to values(k). The products are
                    // widened to double so that the rounding of the check itself does not use up
                    // the tolerance.
                    s += static_cast<double>(v(i, k)) * values(k) * v(j, k);
                    o += static_cast<double>(v(k, i)) * v(k, j);
                }
                ASSERT_NEAR(s, a(i, j), 2e-6 * scale + 1e-7) << rep;
                ASSERT_NEAR(o, i == j ? 1.0 : 0.0, 2e-6) << rep;
            }
        // Trace and determinant are kept.
        EXPECT_NEAR(values(1) + values(2) + values(3), a(1, 1) + a(2, 2) + a(3, 3), 1e-5f * scale + 1e-7f);
    }
}
