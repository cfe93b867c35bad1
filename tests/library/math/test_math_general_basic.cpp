// Tolerances, comparisons, degree trigonometry, integer and lattice
// arithmetic and swaps of krsl_math_general.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "library/test_support.h"

using namespace krsl_math_general;
using krsl_text_records::array2;
using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;

namespace {
// Ordered comparisons with a NaN are false, so the NaN cases below fix which way a function's test
// is written: negligibler(fnan) is true, in_limits_sp with fnan is false.
const float fnan = std::numeric_limits<float>::quiet_NaN();
const double dnan = std::numeric_limits<double>::quiet_NaN();

// Restores the default tolerances around each test.
class MathGeneral : public ::testing::Test {
protected:
    // The tolerances are shared state inside the library. set_epsg_default resets only the
    // four-byte one, so the eight-byte one needs its own call.
    void SetUp() override {
        set_epsg_default();
        set_epsg_dp(1.0e-12);
    }
    void TearDown() override {
        // Runs after a failed ASSERT as well, so a changed tolerance does not reach the tests
        // written with plain TEST, which do not go through SetUp.
        set_epsg_default();
        set_epsg_dp(1.0e-12);
    }
};
} // namespace

// ---- array views ---------------------------------------------------------------------

TEST(ArrayViews, RowsColumnsAndBlocksOfAColumnMajorMatrix) {
    fixed_array2<float, 3, 4> m{{11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34}};
    mat_view<float> v(m);
    EXPECT_EQ(v.rows(), 3);
    EXPECT_EQ(v.cols(), 4);
    EXPECT_EQ(v.row(2)(4), 24.0f);
    EXPECT_EQ(v.col(3)(3), 33.0f);
    // block takes first row, last row, first column, last column, so this is rows 2 to 3 and
    // columns 2 to 4; its element (2, 3) is m(3, 4).
    EXPECT_EQ(v.block(2, 3, 2, 4)(2, 3), 34.0f);
    EXPECT_EQ(v.transposed()(4, 1), 14.0f);
    v.row(1)(2) = -1.0f; // a view writes into the matrix it looks at
    EXPECT_EQ(m(1, 2), -1.0f);
    EXPECT_EQ(v.row(3).sub(2, 3)(1), 32.0f);
    EXPECT_EQ(v.row(3).sub(3, 2).size(), 0);
}

TEST(ArrayViewsDeath, AccessOutsideTheViewStopsTheProgram) {
    fixed_array1<int, 1, 3> a{1, 2, 3};
    // EXPECT_DEATH runs the statement in a child process and matches the text against its error
    // output, so the stop does not end the test run. In the matrix case below row 1 is valid and
    // only column 3 is not.
    EXPECT_DEATH((void)cvec_view<int>(a)(4), "outside its bounds");
    fixed_array2<float, 2, 2> m;
    EXPECT_DEATH((void)mat_view<float>(m)(1, 3), "outside its bounds");
}

// ---- tolerances ---------------------------------------------------------------------

TEST_F(MathGeneral, TolerancesAndTheirSetters) {
    EXPECT_EQ(epss_val(), 1.0e-5f);
    EXPECT_EQ(ep_ss_val(), 1.0e-12);
    set_epsg_sp(0.1f);
    EXPECT_EQ(epss_val(), 0.1f);
    set_epsg_default();
    EXPECT_EQ(epss_val(), 1.0e-5f);
    set_epsg_dp(1.0e-6);
    set_epsg_default();
    EXPECT_EQ(ep_ss_val(), 1.0e-6); // the default leaves ep_ss alone
}

TEST_F(MathGeneral, ErrorPairIsClearedByInit) {
    const krsl_test::scoped_value keep(err_mathgen, err_mathgen_mess);
    err_mathgen = true;
    err_mathgen_mess = "something";
    init_err_mathgen();
    EXPECT_FALSE(err_mathgen);
    EXPECT_TRUE(err_mathgen_mess.blank());
    // The message has a fixed length: clearing fills it with blanks and does not shorten it.
    EXPECT_EQ(err_mathgen_mess.size(), 150u);
}

TEST_F(MathGeneral, NegligibleValues) {
    EXPECT_TRUE(negligibler(1.0e-5f));
    EXPECT_TRUE(negligibler(-1.0e-5f));
    EXPECT_FALSE(negligibler(2.0e-5f));
    EXPECT_TRUE(negligibler(fnan));
    // The modulus decides, not the parts: 3e-6 and 4e-6 give 5e-6, below the tolerance of 1e-5. In
    // the next line both parts are below it too, but the modulus is about 1e-5 and no longer
    // passes.
    EXPECT_TRUE(negligiblec({3.0e-6f, 4.0e-6f}));
    EXPECT_FALSE(negligiblec({6.0e-6f, 8.0e-6f}));
    EXPECT_TRUE(negligiblec({fnan, 0.0f}));
}

TEST_F(MathGeneral, EqualityOfVectorsAndMatrices) {
    EXPECT_TRUE(equal_vector_r({1.0f, 2.0f}, {1.000005f, 2.0f}, 2));
    EXPECT_FALSE(equal_vector_r({1.0f, 2.0f}, {1.0001f, 2.0f}, 2));
    EXPECT_TRUE(equal_vector_r({1.0f, fnan}, {1.0f, 5.0f}, 2)); // a NaN difference is no difference
    EXPECT_TRUE(equal_vector_r({1.0f}, {2.0f}, 0));
    // The functions with nd in their name compare the lengths first; those without take the count
    // from the caller, who must keep it within both vectors. A count of 0 or -1 compares nothing
    // and yields true.
    EXPECT_FALSE(equal_vector_rnd({1.0f, 2.0f}, {1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(equal_vector_rnd({1.0f, 2.0f}, {1.0f, 2.000001f}));

    std::vector<int> a{1, 2, 3}, b{1, 2, 3, 4};
    EXPECT_FALSE(equal_vector_ind(a, b));
    EXPECT_TRUE(equal_vector_i(a, b, 3));
    EXPECT_TRUE(equal_vector_ind(std::vector<int>{}, std::vector<int>{}));
    EXPECT_TRUE(equal_vector_i(a, b, -1));

    fixed_array2<int, 3, 3> r1{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, r2 = r1;
    EXPECT_TRUE(equal_matrix_i(r1, r2, 3));
    r2(3, 2) = 5;
    EXPECT_FALSE(equal_matrix_i(r1, r2, 3));
    EXPECT_TRUE(equal_matrix_i(r1, r2, 2)); // only the leading 2x2 block
    EXPECT_FALSE(equal_matrix_ind(r1, r2));
    fixed_array2<float, 2, 2> f1{{1.0f, 0.5f}, {0.25f, 2.0f}}, f2{{1.000004f, 0.5f}, {0.25f, 2.0f}};
    EXPECT_TRUE(equal_matrix_r(f1, f2, 2));
    EXPECT_TRUE(equal_matrix_rnd(f1, f2));
    f2(2, 1) = 0.3f;
    EXPECT_FALSE(equal_matrix_rnd(f1, f2));
}

TEST_F(MathGeneral, LimitsNullVectorsAndDiagonalMatrices) {
    // Each column holds the lower and upper limit of one component, both inclusive: 5 lies in 0 to
    // 5, 6 does not. With a count of 0 no component is tested and the answer is true.
    fixed_array2<int, 2, 2> lim{{0, 1}, {5, 1}}; // columns (0, 5) and (1, 1)
    EXPECT_TRUE(in_limits_int(2, lim, {5, 1}));
    EXPECT_FALSE(in_limits_int(2, lim, {6, 1}));
    EXPECT_TRUE(in_limits_int(0, lim, {6, 1}));
    fixed_array2<float, 2, 1> limf{{0.0f}, {1.0f}};
    EXPECT_TRUE(in_limits_sp(1, limf, {1.0f}));
    EXPECT_FALSE(in_limits_sp(1, limf, {fnan}));
    fixed_array2<double, 2, 1> limd{{0.0}, {1.0}};
    EXPECT_FALSE(in_limits_dp(1, limd, {dnan}));

    EXPECT_TRUE(is_null_vector_i(std::vector<int>{}));
    EXPECT_FALSE(is_null_vector_i({0, 0, 1}));
    EXPECT_FALSE(is_null_vector_i({0, -2147483647 - 1})); // no magnitude of the most negative integer
    EXPECT_TRUE(is_null_vector_r({1.0e-5f, -1.0e-5f}));
    EXPECT_FALSE(is_null_vector_r({2.0e-5f}));
    EXPECT_TRUE(is_null_vector_dp({1.0e-8, 0.0}));
    EXPECT_FALSE(is_null_vector_dp({2.0e-8}));

    fixed_array2<float, 2, 3> d{{3.0f, 0.0f, 1.0e-6f}, {0.0f, 4.0f, 0.0f}};
    // With 1e-9 in force the entry of 1e-6 would fail if the global tolerance were used. Elements
    // outside the square part count as off-diagonal, which is why changing (1, 3) of a 2x3 matrix
    // matters.
    set_epsg_sp(1.0e-9f); // the diagonal tests have their own tolerance
    EXPECT_TRUE(is_diagonal_matrix_r(d));
    d(1, 3) = 2.0e-5f;
    EXPECT_FALSE(is_diagonal_matrix_r(d));
    fixed_array2<int, 2, 3> di{{1, 0, 0}, {0, 7, 0}};
    EXPECT_TRUE(is_diagonal_matrix_i(di));
    di(2, 3) = 1;
    EXPECT_FALSE(is_diagonal_matrix_i(di));
    fixed_array2<double, 2, 2> dd{{1.0, 1.0e-8}, {-1.0e-8, 1.0}};
    EXPECT_TRUE(is_diagonal_matrix_dp(dd));
    dd(1, 2) = 1.0e-7;
    EXPECT_FALSE(is_diagonal_matrix_dp(dd));
}

TEST_F(MathGeneral, Integrality) {
    struct {
        float x;
        // 3.0e9f is a whole number but exceeds 2147483647, the largest four-byte integer, and
        // counts as not integral.
        bool integral;
    } cases[] = {{2.000001f, true}, {2.0001f, false}, {-2.5f, false}, {2.5f, false}, {-3.000004f, true},
                 {0.0f, true},      {3.0e9f, false}, {fnan, false}};
    for (const auto& c : cases) EXPECT_EQ(zbelongn(c.x), c.integral) << c.x;
    EXPECT_TRUE(zbelongn_dp(1.0 + 1.0e-13));
    EXPECT_FALSE(zbelongn_dp(1.0 + 1.0e-11));
    EXPECT_TRUE(zbelongn_dp(16777217.0));
    EXPECT_FALSE(zbelongn_dp(3.0e9));
    EXPECT_TRUE(zbelongv(std::vector<float>{}));
    EXPECT_TRUE(zbelongv({1.0f, -2.0f, 0.000002f}));
    EXPECT_FALSE(zbelongv({1.0f, 0.5f}));
    EXPECT_TRUE(zbelongv_dp({4.0, -1.0}));
    // The float nearest to 4.00001 lies about 1.0014e-5 above 4, just past the default tolerance;
    // the wider 1e-3 then accepts the same matrix.
    fixed_array2<float, 2, 2> m{{1.0f, 2.0f}, {3.0f, 4.00001f}};
    EXPECT_FALSE(zbelongm(m));
    set_epsg_sp(1.0e-3f);
    EXPECT_TRUE(zbelongm(m));
    fixed_array2<double, 1, 2> md{{1.0, 0.5}};
    EXPECT_FALSE(zbelongm_dp(md));
}

TEST_F(MathGeneral, PositionsOfExtremaAndTraces) {
    // Positions count from 1, and of equal extremes the first wins. NaN elements are passed over.
    // An all-NaN or empty vector gives 1, so a caller must check for an empty vector before using
    // the position.
    EXPECT_EQ(imaxloc_i({3, 7, 7, 1}), 2);
    EXPECT_EQ(iminloc_i({3, 7, 1, 1}), 3);
    EXPECT_EQ(iminloc_sp({2.0f, fnan, 1.0f, 1.0f}), 3);
    EXPECT_EQ(imaxloc_sp({fnan, fnan}), 1);
    EXPECT_EQ(imaxloc_dp(std::vector<double>{}), 1);
    EXPECT_EQ(iminloc_dp({-1.0, -3.0, -3.0}), 2);
    fixed_array2<int, 2, 3> a{{1, 9, 9}, {9, 5, 9}};
    EXPECT_EQ(trace_i(a), 6);
    fixed_array2<float, 3, 2> b{{1.5f, 0.0f}, {0.0f, 2.0f}, {7.0f, 7.0f}};
    EXPECT_EQ(trace_r(b), 3.5f);
    fixed_array2<std::complex<float>, 2, 2> c{{{1.0f, 1.0f}, {5.0f, 5.0f}}, {{5.0f, 5.0f}, {2.0f, -3.0f}}};
    EXPECT_EQ(trace_c(c), std::complex<float>(3.0f, -2.0f));
    EXPECT_EQ(trace_i(krsl_text_records::array2<int>("empty", 1, 0, 1, 0)), 0);
    // An integer sum that overflows wraps around as 4-byte arithmetic does.
    fixed_array2<int, 2, 2> big{{2147483647, 0}, {0, 1}};
    EXPECT_EQ(trace_i(big), -2147483647 - 1);
}

// ---- degree trigonometry ------------------------------------------------------------------

TEST(DegreeTrigonometry, ExactAnglesAndIdentities) {
    // cos and sin at the angles whose values are known exactly.
    struct {
        double deg, cos, sin;
    } exact[] = {{0, 1, 0},
                 {30, std::sqrt(3.0) / 2, 0.5},
                 {45, std::sqrt(0.5), std::sqrt(0.5)},
                 {60, 0.5, std::sqrt(3.0) / 2},
                 {90, 0, 1},
                 {120, -0.5, std::sqrt(3.0) / 2},
                 {180, -1, 0},
                 {270, 0, -1},
                 {-45, std::sqrt(0.5), -std::sqrt(0.5)}};
    for (const auto& e : exact) {
        EXPECT_NEAR(cosd_dp(e.deg), e.cos, 4e-16) << e.deg;
        EXPECT_NEAR(sind_dp(e.deg), e.sin, 4e-16) << e.deg;
        EXPECT_NEAR(cosd_sp(static_cast<float>(e.deg)), e.cos, 6e-8) << e.deg;
        EXPECT_NEAR(sind_sp(static_cast<float>(e.deg)), e.sin, 6e-8) << e.deg;
        if (std::fabs(e.cos) > 0.1) {
            EXPECT_NEAR(tand_dp(e.deg), e.sin / e.cos, 4e-15) << e.deg;
        }
    }
    EXPECT_EQ(cosd_sp(60.0f), 0.5f); // 0.5000000000000001 rounds to 0.5
    // Degrees are turned into radians first, and the double nearest to pi/2 misses it by about
    // 6.1e-17. The cosine returns that remainder instead of 0, and the tangent is its reciprocal,
    // about 1.63e16, large but finite.
    EXPECT_NEAR(cosd_dp(90.0), 6.123233995736766e-17, 1e-30);
    EXPECT_NEAR(sind_dp(180.0), 1.2246467991473532e-16, 1e-30);
    EXPECT_GT(tand_dp(90.0), 1.6e16);
    EXPECT_TRUE(std::isfinite(tand_sp(90.0f)));
    EXPECT_EQ(tand_sp(90.0f), static_cast<float>(tand_dp(90.0)));

    // The inverse functions undo the forward ones.
    for (double a = -90.0; a <= 90.0; a += 7.5) {
        EXPECT_NEAR(asind_dp(sind_dp(a)), a, 1e-12) << a;
        EXPECT_NEAR(atand_dp(tand_dp(a * 0.999)), a * 0.999, 1e-12) << a;
        EXPECT_NEAR(acosd_dp(cosd_dp(a + 90.0)), a + 90.0, 1e-12) << a;
        EXPECT_NEAR(asind_sp(sind_sp(static_cast<float>(a))), a, 2e-2) << a;
    }
    EXPECT_EQ(acosd_dp(1.0), 0.0);
    EXPECT_EQ(acosd_dp(-1.0), 180.0);
    EXPECT_EQ(asind_dp(1.0), 90.0);
    EXPECT_EQ(acosd_sp(0.5f), 60.0f);
    EXPECT_EQ(atand_sp(1.0f), 45.0f);
    EXPECT_EQ(atan2d_sp(1.0f, -1.0f), 135.0f);
}

TEST(DegreeTrigonometry, DomainGuardAndSpecialValues) {
    // Arguments slightly outside -1 to 1, as rounding can produce them, are taken as the nearest
    // end instead of giving NaN, and so are ones further out, such as 1.5. A NaN argument is not
    // caught by the guard and stays NaN.
    EXPECT_EQ(acosd_sp(1.0000001f), 0.0f);
    EXPECT_EQ(acosd_sp(-1.0000001f), 180.0f);
    EXPECT_EQ(asind_sp(1.5f), 90.0f);
    EXPECT_EQ(asind_dp(2.0), 90.0);
    EXPECT_EQ(asind_dp(-2.0), -90.0);
    EXPECT_EQ(acosd_dp(1.0 + 1e-15), 0.0);
    EXPECT_TRUE(std::isnan(acosd_sp(fnan)));
    EXPECT_TRUE(std::isnan(asind_dp(dnan)));
    EXPECT_TRUE(std::isnan(cosd_sp(fnan)));
    EXPECT_EQ(atan2d_dp(0.0, -1.0), 180.0);
    // The sign of a zero y chooses the side of the cut: 0.0 gives 180 and -0.0 gives -180. rtan_dp
    // further down gives pi for both.
    EXPECT_EQ(atan2d_dp(-0.0, -1.0), -180.0);
    EXPECT_EQ(atan2d_dp(0.0, 0.0), 0.0);
    EXPECT_EQ(atan2d_sp(-1.0f, 0.0f), -90.0f);
}

TEST(DegreeTrigonometry, FourByteForwardFunctionsRoundTheEightByteResultOnce) {
    for (float a : {0.1f, 1.0f, 33.3f, 89.99f, 123.456f, -271.5f, 1.0e4f}) {
        EXPECT_EQ(cosd_sp(a), static_cast<float>(std::cos(static_cast<double>(a) * 0.017453292519943295))) << a;
        EXPECT_EQ(sind_sp(a), static_cast<float>(std::sin(static_cast<double>(a) * 0.017453292519943295))) << a;
    }
    // Here std::acos gets a float and so works in four bytes; only the conversion to degrees is
    // done in eight. Computing the arc in eight bytes could give a different last bit.
    for (float v : {-0.99f, -0.3f, 0.2f, 0.75f})
        EXPECT_EQ(acosd_sp(v), static_cast<float>(static_cast<double>(std::acos(v)) * 57.29577951308232)) << v;
}

// ---- integers and lattice vectors -----------------------------------------------------

TEST(Integers, PrimesGcdAndLcm) {
    // primes counts from 1. 997 is the last prime below 1000 and 7919 the thousandth, and the loop
    // below requires strictly rising entries, so none is repeated.
    EXPECT_EQ(primes(1), 2);
    EXPECT_EQ(primes(2), 3);
    EXPECT_EQ(primes(168), 997);
    EXPECT_EQ(primes(1000), 7919);
    for (int k = 2; k <= 1000; ++k) ASSERT_LT(primes(k - 1), primes(k));

    struct {
        // Signs are dropped, as (-12, 18) shows, and a zero argument leaves the other one as both
        // results: (0, 9) gives 9 and 9.
        int a, b, gcd, lcm;
    } cases[] = {{12, 18, 6, 36}, {7, 3, 1, 21}, {5, 5, 5, 5}, {4, 6, 2, 12}, {10, 4, 2, 20},
                 {1, 9, 1, 9},    {0, 9, 9, 9},  {-12, 18, 6, 36}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(pgcd(c.a, c.b), c.gcd) << c.a << " " << c.b;
        EXPECT_EQ(ppcm(c.a, c.b), c.lcm) << c.a << " " << c.b;
    }
    EXPECT_EQ(ppcm(65536, 65537), 0); // the multiple does not fit a 4-byte integer
    for (int a = 1; a <= 40; ++a)
        for (int b = 1; b <= 40; ++b) ASSERT_EQ(pgcd(a, b) * ppcm(a, b), a * b);
}

TEST(Integers, CoPrimeVectors) {
    // False means a common factor: zero is divisible by any prime, so (0, 0, 7) shares 7, while
    // (1, 0) shares none. A null or empty vector also counts as not coprime.
    EXPECT_FALSE(co_prime({2, 4, 6}));
    EXPECT_TRUE(co_prime({3, 5}));
    EXPECT_FALSE(co_prime({0, 0}));
    EXPECT_TRUE(co_prime({1, 0}));
    EXPECT_FALSE(co_prime({0, 0, 7}));
    // The second argument is the largest prime tried, not an index into primes: with 2 the common
    // factor 3 of (6, 9) stays unseen, with 3 it is found.
    EXPECT_TRUE(co_prime({6, 9}, 2)); // only the prime 2 is tested
    EXPECT_FALSE(co_prime({6, 9}, 3));
    EXPECT_FALSE(co_prime(std::vector<int>{}));
    EXPECT_FALSE(co_prime({-7919 * 2, 7919}));

    struct {
        std::vector<int> v, w;
        int f;
    } cases[] = {{{6, -9, 12}, {2, -3, 4}, 3}, {{0, 0, 4}, {0, 0, 1}, 4}, {{1, 0}, {1, 0}, 1},
                 {{8000, 16000}, {8000, 16000}, 1}, {{-4, -8, 12}, {-1, -2, 3}, 4}};
    for (const auto& c : cases) {
        std::vector<int> w(c.v.size(), 99);
        int f = 0;
        co_prime_vector(c.v, w, f);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(f, c.f);
    }
}

TEST_F(MathGeneral, Collinearity) {
    EXPECT_TRUE(co_linear_r({1, 2, 3}, {2, 4, 6}, 3));
    EXPECT_FALSE(co_linear_r({0, 1, 2}, {1, 2, 4}, 3));
    EXPECT_TRUE(co_linear_r({1, 2, 3}, {-2, -4, -6}, 3));
    EXPECT_FALSE(co_linear_r({1, 2, 3}, {2, 4, 6.1f}, 3));
    EXPECT_TRUE(co_linear_i({0, 3, -6}, {0, -1, 2}, 3));
    EXPECT_FALSE(co_linear_i({1, 1, 0}, {1, 0, 1}, 3));
    EXPECT_TRUE(co_linear_i({1, 1, 0}, {1, 1, 5}, 2)); // only the first n components
    using cf = std::complex<float>;
    EXPECT_TRUE(co_linear_c({cf(1, 1), cf(0, 1)}, {cf(2, 0), cf(1, 1)}, 2)); // a = ((1+i)/2) b
    // The component ratios are 1 and i, equal in size but not in phase; complex vectors need one
    // common complex factor.
    EXPECT_FALSE(co_linear_c({cf(1, 0), cf(0, 1)}, {cf(1, 0), cf(1, 0)}, 2));
    // Null vectors: collinear with each other only.
    EXPECT_TRUE(co_linear_r({0, 0}, {0, 0}, 2));
    EXPECT_FALSE(co_linear_r({0, 0}, {0, 1}, 2));
}

TEST(Lattice, ModuloLatReducesEveryComponentIntoTheCell) {
    struct {
        // The result comes from u + 10 in four bytes, where neighbouring floats are about 9.5e-7
        // apart. 0.9999999 + 10 therefore rounds to 11 and gives 0, and -3.0e-7 becomes 0 instead
        // of a value just under 1. The price is lost digits: 0.1234567 returns 0.123456955.
        float u, r;
    } cases[] = {{0.25f, 0.25f}, {-0.25f, 0.75f}, {1.0f, 0.0f}, {1.5f, 0.5f}, {1.0e-8f, 0.0f}, {-3.0e-7f, 0.0f},
                 {0.9999999f, 0.0f}, {0.1234567f, 0.123456955f}, {-10.25f, 0.75f}, {-10.0f, 0.0f},
                 {-12.75f, 0.25f}, {-1000.5f, 0.5f}};
    for (const auto& c : cases) EXPECT_EQ(modulo_lat(c.u), c.r) << c.u;
    // Every component lands in [0, 1), far below -10 too, and differs from
    // the input by an integer up to the rounding of u + 10.
    for (float u = -60.0f; u <= 60.0f; u += 0.0371f) {
        const float r = modulo_lat(u);
        ASSERT_GE(r, 0.0f) << u;
        ASSERT_LT(r, 1.0f) << u;
        const double d = static_cast<double>(u) - r;
        ASSERT_NEAR(d, std::round(d), 1.0e-5) << u;
    }
    const fixed_array1<float, 1, 3> x{-0.25f, 2.5f, -10.25f};
    const fixed_array1<float, 1, 3> y = modulo_lat(x);
    EXPECT_EQ(y, (fixed_array1<float, 1, 3>{0.75f, 0.5f, 0.75f}));
    const krsl_text_records::array1<float> z = modulo_lat(cvec_view<float>({1.25f, -0.5f}));
    EXPECT_EQ(z.lbound(), 1);
    EXPECT_EQ(z(1), 0.25f);
    EXPECT_EQ(z(2), 0.5f);
}

TEST(Lattice, NormsAndScalarProductsWithAMetric) {
    // The metric gives the squared length as v^T g v: (0, 1, 1) yields 9 + 16 = 25, hence 5.
    fixed_array2<float, 3, 3> g{{4, 0, 0}, {0, 9, 0}, {0, 0, 16}};
    EXPECT_EQ(norm_r({1, 0, 0}, g), 2.0f);
    EXPECT_EQ(norm_i({0, 1, 1}, g), 5.0f);
    fixed_array2<float, 2, 2> g2{{1.0f, 0.5f}, {0.5f, 1.0f}};
    // A size mismatch returns this value, the smallest positive normal float. It looks like a tiny
    // valid length, so a caller has to compare with shape_error_value.
    EXPECT_EQ(norm_r({1, 0, 0}, g2), shape_error_value);
    EXPECT_EQ(shape_error_value, std::numeric_limits<float>::min());
    EXPECT_EQ(scalar_i({1, 0}, {0, 1}, g2), 0.5f);
    EXPECT_EQ(scalar_r({1, 0}, {0, 1, 0}, g2), shape_error_value);
    // Hexagonal metric, a = 2: |a + b| = a (the angle is 120 degrees).
    fixed_array2<float, 3, 3> hex{{4, -2, 0}, {-2, 4, 0}, {0, 0, 9}};
    EXPECT_EQ(norm_i({1, 1, 0}, hex), 2.0f);
    EXPECT_EQ(scalar_r({1, 0, 0}, {0, 1, 0}, hex), -2.0f);
}

TEST(Lattice, EuclideanNormSafeFromOverflowAndUnderflow) {
    EXPECT_EQ(euclidean_norm(2, {3.0f, 4.0f}), 5.0f);
    // The square 9e40 exceeds the largest float, about 3.4e38, and in the next case 9e-50 falls
    // below the smallest one and would become 0, so the squares cannot be formed directly in four
    // bytes.
    EXPECT_FLOAT_EQ(euclidean_norm(2, {3.0e20f, 4.0e20f}), 5.0e20f);
    EXPECT_FLOAT_EQ(euclidean_norm(2, {3.0e-25f, 4.0e-25f}), 5.0e-25f);
    EXPECT_FLOAT_EQ(euclidean_norm(3, {3.0e20f, 1.0f, 4.0e20f}), 5.0e20f);
    EXPECT_EQ(euclidean_norm(0, {3.0f}), 0.0f);
    EXPECT_EQ(euclidean_norm(1, {3.0f, 4.0f}), 3.0f); // only the first n
}

TEST(Lattice, TrianglesOfMatrices) {
    fixed_array2<int, 3, 3> a{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // The second argument is the order of the square result, which may be smaller or larger than
    // the matrix; elements beyond the source are 0.
    const array2<int> l2 = lower_triangular_i(a, 2);
    ASSERT_EQ(l2.size(1), 2);
    EXPECT_EQ(l2(1, 1), 1);
    EXPECT_EQ(l2(1, 2), 0);
    EXPECT_EQ(l2(2, 1), 4);
    EXPECT_EQ(l2(2, 2), 5);
    const array2<int> l4 = lower_triangular_i(a, 4);
    ASSERT_EQ(l4.size(2), 4);
    EXPECT_EQ(l4(3, 1), 7);
    EXPECT_EQ(l4(1, 3), 0);
    EXPECT_EQ(l4(4, 4), 0);
    const array2<int> u3 = upper_triangular_i(a, 3);
    EXPECT_EQ(u3(1, 3), 3);
    EXPECT_EQ(u3(3, 1), 0);
    EXPECT_EQ(u3(2, 2), 5);
    fixed_array2<float, 2, 3> b{{1.5f, 2.5f, 3.5f}, {4.5f, 5.5f, 6.5f}};
    const array2<float> ub = upper_triangular_r(b, 3);
    EXPECT_EQ(ub(1, 2), 2.5f);
    EXPECT_EQ(ub(1, 3), 0.0f); // beyond the smaller extent of b
    EXPECT_EQ(lower_triangular_r(b, 2)(2, 1), 4.5f);
}

TEST(Lattice, ArcTangentWithDeadZone) {
    const double pi = 3.141592653589793;
    struct {
        // Magnitudes as small as 5.0e-6 count as zero: with such an x and y = 1 the angle is pi/2,
        // and with both small it is 0 instead of atan(2/3).
        double y, x, rad;
    } cases[] = {{1, 1, pi / 4}, {1, -1, 3 * pi / 4}, {-1, -1, -3 * pi / 4}, {0, -1, pi}, {-0.0, -1, pi},
                 {1, 5.0e-6, pi / 2}, {2.0e-6, 3.0e-6, 0}, {-1, 0, -pi / 2}, {1, 2, std::atan(0.5)}};
    for (const auto& c : cases) {
        double f = 9.0;
        rtan_dp(c.y, c.x, f);
        EXPECT_NEAR(f, c.rad, 1e-15) << c.y << " " << c.x;
        rtan_dp(c.y, c.x, f, "D");
        EXPECT_NEAR(f, c.rad * 180.0 / pi, 1e-12) << c.y << " " << c.x;
        float fs = 9.0f;
        rtan_sp(static_cast<float>(c.y), static_cast<float>(c.x), fs, "");
        EXPECT_NEAR(fs, c.rad * 180.0 / pi, 1e-5) << c.y << " " << c.x;
    }
    double f = 0.0;
    rtan_dp(1.0, 5.0e-6, f, "deg");
    EXPECT_EQ(f, 90.0);
    float fs = 0.0f;
    // Equal magnitudes take pi/2 - atan(1), formed in 8 bytes and rounded.
    rtan_sp(-1.0f, 1.0f, fs);
    EXPECT_EQ(fs, -static_cast<float>(1.5707963267948966 - static_cast<double>(std::atan(1.0f))));
    rtan_sp(-2.0f, 1.0f, fs);
    // With |y| > |x| the ratio 1/2 is used and its arc taken from pi/2; with |x| larger and x
    // negative, as below, it is taken from pi. The arc is a four-byte one, widened for the
    // subtraction.
    EXPECT_EQ(fs, -static_cast<float>(1.5707963267948966 - static_cast<double>(std::atan(0.5f))));
    rtan_sp(1.0f, -2.0f, fs);
    EXPECT_EQ(fs, static_cast<float>(3.141592653589793 - static_cast<double>(std::atan(0.5f))));
}

// ---- swaps --------------------------------------------------------------------------------

TEST(Swaps, ValuesMoveBitForBit) {
    double a = 0.1, b = -1.0e300;
    swap_dp(a, b);
    EXPECT_EQ(a, -1.0e300);
    EXPECT_EQ(b, 0.1);
    // Two values that a swap by arithmetic could damage: the sign of zero and a NaN. As -0.0f
    // equals 0.0f, only signbit shows that the sign survived.
    float x = -0.0f, y = fnan;
    swap_sp(x, y);
    EXPECT_TRUE(std::isnan(x));
    EXPECT_TRUE(std::signbit(y) && y == 0.0f);
    int i = 3, j = -4;
    swap_i(i, j);
    EXPECT_EQ(i, -4);
    std::complex<float> c1(1, 2), c2(3, -4);
    swap_c(c1, c2);
    EXPECT_EQ(c1, std::complex<float>(3, -4));
    // x holds the NaN at this point, so it stays there with a false mask and moves to y with a
    // true one.
    masked_swap_r(x, y, false);
    EXPECT_TRUE(std::isnan(x));
    masked_swap_r(x, y, true);
    EXPECT_TRUE(std::isnan(y));
}

TEST(Swaps, RowsOfOneMatrixAndMaskedVectors) {
    fixed_array2<double, 3, 2> m{{1, 2}, {3, 4}, {5, 6}};
    mat_view<double> v(m);
    // Both arguments of the swap are temporary views into the same matrix, and the exchange goes
    // through them into m. A row steps across the column-major storage while a column is
    // contiguous, so the two cases here cover both strides.
    swap_dpv(v.row(1), v.row(3));
    EXPECT_EQ(m, (fixed_array2<double, 3, 2>{{5, 6}, {3, 4}, {1, 2}}));
    fixed_array2<float, 2, 2> f{{1, 2}, {3, 4}};
    mat_view<float> vf(f);
    swap_spv(vf.col(1), vf.col(2));
    EXPECT_EQ(f, (fixed_array2<float, 2, 2>{{2, 1}, {4, 3}}));

    std::vector<float> a{1, 2, 3}, b{4, 5, 6};
    fixed_array1<bool, 1, 3> none{false, false, false}, second{false, true, false};
    masked_swap_rv(a, b, none);
    EXPECT_EQ(a, (std::vector<float>{1, 2, 3}));
    masked_swap_rv(a, b, second);
    EXPECT_EQ(a, (std::vector<float>{1, 5, 3}));
    EXPECT_EQ(b, (std::vector<float>{4, 2, 6}));

    fixed_array2<float, 2, 2> p{{1, 2}, {3, 4}}, q{{5, 6}, {7, 8}};
    // True at (1, 1) and (2, 2), so 1 and 5 change places and 4 and 8 do, while the off-diagonal
    // elements stay.
    fixed_array2<bool, 2, 2> mask{{true, false}, {false, true}};
    masked_swap_rm(p, q, mask);
    EXPECT_EQ(p, (fixed_array2<float, 2, 2>{{5, 2}, {3, 8}}));
    EXPECT_EQ(q, (fixed_array2<float, 2, 2>{{1, 6}, {7, 4}}));

    fixed_array2<int, 2, 2> ia{{1, 2}, {3, 4}}, ib{{5, 6}, {7, 8}};
    swap_im(ia, ib);
    EXPECT_EQ(ia(2, 1), 7);
    std::vector<int> e1, e2;
    swap_iv(e1, e2); // empty vectors stay empty
    EXPECT_TRUE(e1.empty());
    std::vector<std::complex<float>> c1{{1, 1}}, c2{{2, 2}};
    swap_cv(c1, c2);
    EXPECT_EQ(c1[0], std::complex<float>(2, 2));
}
