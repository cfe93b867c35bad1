// Tests of the singular value decomposition, rank, linear dependence, LU
// decomposition, determinants and inversions of krsl_math_general: worked
// cases, reconstruction of the factors and inverses that multiply to I.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"

namespace mg = krsl_math_general;
namespace ktr = krsl_text_records;

namespace {

using cf = std::complex<float>;

// A deterministic matrix of values in [-1, 1).
template <class T>
ktr::array2<T> pseudo_random(long m, long n, unsigned seed) {
    // Both indices start at 1, and the loops fill column by column.
    ktr::array2<T> a("test matrix", 1, m, 1, n);
    unsigned s = seed;
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= m; ++i) {
            // The recurrence relies on unsigned arithmetic wrapping round. The shift leaves 24
            // bits for a 32-bit unsigned; divided by 2^23 they lie in [0, 2), and subtracting 1
            // gives [-1, 1). These values are exact in a float too, so the same shape and seed
            // give equal float and double matrices.
            s = s * 1664525u + 1013904223u;
            a(i, j) = static_cast<T>((s >> 8) / 8388608.0 - 1.0);
        }
    return a;
}

// Builds a matrix from its rows, as it is written on paper. The column count comes from the first
// row, so there must be at least one row and no later row may be longer than the first.
template <class T>
ktr::array2<T> matrix(std::initializer_list<std::initializer_list<T>> rows) {
    const long m = static_cast<long>(rows.size()), n = static_cast<long>(rows.begin()->size());
    ktr::array2<T> a("test matrix", 1, m, 1, n);
    long i = 0;
    for (const auto& r : rows) {
        ++i;
        long j = 0;
        for (T x : r) a(i, ++j) = x;
    }
    return a;
}

template <class T>
ktr::array2<T> identity(long n, T scale = T(1)) {
    ktr::array2<T> a("identity", 1, n, 1, n, T(0));
    for (long i = 1; i <= n; ++i) a(i, i) = scale;
    return a;
}

// The SVD of every shape reproduces A, with orthonormal V (and U for m >= n).
template <class T>
void check_svd(long m, long n, unsigned seed, double tol) {
    const ktr::array2<T> a0 = pseudo_random<T>(m, n, seed);
    // The decomposition overwrites its first argument with U, so it works on a copy and a0 remains
    // for the comparison.
    ktr::array2<T> u = a0;
    ktr::array1<T> w("w", 1, n);
    ktr::array2<T> v("v", 1, n, 1, n);
    // The choice is made at compile time: the call for the other type would not have to match
    // arrays of T.
    if constexpr (std::is_same_v<T, float>)
        mg::svdcmp_sp(u, w, v);
    else
        mg::svdcmp_dp(u, w, v);
    // A failure here ends this helper for the one shape; the loop of the calling test goes on to
    // the next.
    ASSERT_FALSE(mg::err_mathgen) << m << "x" << n;
    for (long i = 1; i <= n; ++i) EXPECT_GE(w(i), T(0));
    for (long i = 1; i <= m; ++i)
        for (long j = 1; j <= n; ++j) {
            double s = 0;
            // Rebuilds a0(i, j) as the sum over k of U(i, k) w(k) V(j, k). V enters with its row
            // index first, so it is V itself that is returned and not its transpose. Summing in
            // double keeps the rounding of the check well below the float tolerance.
            for (long k = 1; k <= n; ++k) s += double(u(i, k)) * w(k) * v(j, k);
            EXPECT_NEAR(s, a0(i, j), tol) << m << "x" << n << " (" << i << "," << j << ")";
        }
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            double s = 0;
            // Column i of V times column j: 1 on the diagonal, 0 elsewhere.
            for (long k = 1; k <= n; ++k) s += double(v(k, i)) * v(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, tol) << "V " << m << "x" << n;
        }
    // For m < n, U has n columns of only m components, and these cannot all be orthonormal.
    if (m >= n)
        for (long i = 1; i <= n; ++i)
            for (long j = 1; j <= n; ++j) {
                double s = 0;
                for (long k = 1; k <= m; ++k) s += double(u(k, i)) * u(k, j);
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, tol) << "U " << m << "x" << n;
            }
}

} // namespace

// ---- singular values and rank ------------------------------------------------------

TEST(SingularValues, ReconstructionForEveryShape) {
    // The list covers tall, wide and square shapes as well as a single row and a single column.
    for (auto mn : {std::pair<long, long>{5, 3}, {3, 5}, {6, 6}, {1, 4}, {4, 1}, {9, 7}, {2, 2}}) {
        check_svd<double>(mn.first, mn.second, 17u + static_cast<unsigned>(mn.first * 10 + mn.second), 1e-13);
        check_svd<float>(mn.first, mn.second, 91u + static_cast<unsigned>(mn.first * 10 + mn.second), 2e-6);
    }
}

TEST(SingularValues, WorkedCases) {
    {
        ktr::array2<double> a = identity<double>(2);
        ktr::array1<double> w("w", 1, 2);
        ktr::array2<double> v("v", 1, 2, 1, 2);
        mg::svdcmp_dp(a, w, v);
        EXPECT_EQ(w(1), 1.0);
        EXPECT_EQ(w(2), 1.0);
        for (long i = 1; i <= 2; ++i)
            for (long j = 1; j <= 2; ++j) {
                // U and V both come out as -I: the two signs cancel, since (-1) * 1 * (-1) = 1.
                // Exact comparison pins this choice of sign, which reconstruction alone would not
                // notice.
                EXPECT_EQ(a(i, j), i == j ? -1.0 : 0.0);
                EXPECT_EQ(v(i, j), i == j ? -1.0 : 0.0);
            }
    }
    // The same two values in either order: each stays with the column it belongs to.
    for (auto d : {std::pair<double, double>{1, 3}, std::pair<double, double>{3, 1}}) {
        ktr::array2<double> a = matrix<double>({{d.first, 0}, {0, d.second}});
        ktr::array1<double> w("w", 1, 2);
        ktr::array2<double> v("v", 1, 2, 1, 2);
        mg::svdcmp_dp(a, w, v);
        EXPECT_NEAR(w(1), d.first, 1e-15);   // not sorted
        EXPECT_NEAR(w(2), d.second, 1e-15);
    }
    {
        ktr::array2<double> a("zero", 1, 2, 1, 2, 0.0);
        ktr::array1<double> w("w", 1, 2);
        ktr::array2<double> v("v", 1, 2, 1, 2);
        mg::svdcmp_dp(a, w, v);
        EXPECT_EQ(w(1), 0.0);
        EXPECT_EQ(w(2), 0.0);
        for (long i = 1; i <= 2; ++i)
            for (long j = 1; j <= 2; ++j) {
                // Here the factors are +I, unlike the -I found for the identity matrix.
                EXPECT_EQ(a(i, j), i == j ? 1.0 : 0.0);
                EXPECT_EQ(v(i, j), i == j ? 1.0 : 0.0);
            }
    }
    {
        // A single row has one nonzero singular value, its length sqrt(9 + 16) = 5. It is found in
        // the second place, behind the zero, so a caller cannot take w(1) for the largest.
        ktr::array2<double> a = matrix<double>({{3, 4}});
        ktr::array1<double> w("w", 1, 2);
        ktr::array2<double> v("v", 1, 2, 1, 2);
        mg::svdcmp_dp(a, w, v);
        EXPECT_NEAR(w(1), 0.0, 1e-15);
        EXPECT_NEAR(w(2), 5.0, 1e-14);
    }
}

TEST(SingularValues, WrongSizesLeaveEverythingUntouched) {
    ktr::array2<double> a = pseudo_random<double>(3, 2, 5u);
    const ktr::array2<double> a0 = a;
    // A has two columns, so three values in w do not fit. The fill value 7 shows later whether a
    // refused call wrote anything.
    ktr::array1<double> w3("w", 1, 3, 7.0);
    ktr::array2<double> v("v", 1, 2, 1, 2, 7.0);
    mg::svdcmp_dp(a, w3, v);
    EXPECT_TRUE(mg::err_mathgen);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " => Physical dimensions of arguments in SVDcmp_dp are not compatible");
    ktr::array1<double> w("w", 1, 2, 7.0);
    // The second refusal has a fitting w but a V that is not square.
    ktr::array2<double> v23("v", 1, 2, 1, 3, 7.0);
    mg::svdcmp_dp(a, w, v23);
    EXPECT_TRUE(mg::err_mathgen);
    // Checked after both refusals, so neither may have touched the matrix.
    for (long j = 1; j <= 2; ++j)
        for (long i = 1; i <= 3; ++i) EXPECT_EQ(a(i, j), a0(i, j));
    EXPECT_EQ(w(1), 7.0);
    EXPECT_EQ(v23(1, 1), 7.0);
    // The 4-byte routine must refuse in the same way and put its own name in the message; here w
    // has one element for two columns.
    ktr::array2<float> af = pseudo_random<float>(2, 2, 5u);
    ktr::array1<float> wf("w", 1, 1);
    ktr::array2<float> vf("v", 1, 2, 1, 2);
    mg::svdcmp_sp(af, wf, vf);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " => Physical dimensions of arguments in SVDcmp_sp are not compatible");
}

TEST(Rank, WorkedCases) {
    // Starts at a value that is no rank, so a call that does not set it is noticed.
    int r = -1;
    // The second row is twice the first, which leaves one independent row.
    mg::rank_dp(matrix<double>({{1, 2, 3}, {2, 4, 6}}), 1.0e-6, r);
    EXPECT_EQ(r, 1);
    mg::rank_dp(identity<double>(3), 1.0e-6, r);
    EXPECT_EQ(r, 3);
    mg::rank_dp(identity<double>(3), 1.0, r);   // a value equal to tol is not counted
    EXPECT_EQ(r, 0);
    mg::rank_dp(ktr::array2<double>("zero", 1, 3, 1, 4, 0.0), 1.0e-6, r);
    EXPECT_EQ(r, 0);
    mg::rank_sp(matrix<float>({{1, 2}, {3, 4}, {5, 6}}), 1.0e-5f, r);
    EXPECT_EQ(r, 2);
    // A is not changed.
    const ktr::array2<double> a = pseudo_random<double>(4, 4, 3u);
    // The decomposition overwrites its input, so the rank has to be taken from a copy inside the
    // call; b must still equal a afterwards.
    ktr::array2<double> b = a;
    mg::rank_dp(b, 1.0e-6, r);
    EXPECT_EQ(r, 4);
    for (long j = 1; j <= 4; ++j)
        for (long i = 1; i <= 4; ++i) EXPECT_EQ(b(i, j), a(i, j));
}

TEST(Rank, ConvergenceFailureGivesZero) {
    // A NaN keeps every split test false until the 500th pass.
    ktr::array2<double> a = identity<double>(3);
    a(2, 3) = std::numeric_limits<double>::quiet_NaN();
    int r = -1;
    mg::rank_dp(a, 1.0e-6, r);
    // A rank of 0 is also the proper answer for a zero matrix. Only err_mathgen tells the two
    // apart, and the message is that of the decomposition, passed on through rank_dp.
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(mg::err_mathgen);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " => SVDcmp_dp: convergence not reached !");
}

TEST(PythagAndOuterProduct, Values) {
    EXPECT_EQ(mg::pythag_dp(3, 4), 5.0);
    EXPECT_EQ(mg::pythag_dp(-3, 4), 5.0);
    // The square of 1.0e200 overflows a double, so the result sqrt(2) * 1.0e200 is reached only if
    // the larger value is factored out before squaring.
    EXPECT_NEAR(mg::pythag_dp(1.0e200, 1.0e200), 1.4142135623730951e200, 1e186);
    // 1.0e-310 lies below the smallest normal double, about 2.2e-308, and counts as zero.
    EXPECT_EQ(mg::pythag_dp(0.0, 1.0e-310), 0.0);
    EXPECT_EQ(mg::pythag_dp(0.0, 0.0), 0.0);
    // The same for a float, whose smallest normal value is about 1.2e-38.
    EXPECT_EQ(mg::pythag_sp(0.0f, 1.0e-39f), 0.0f);
    EXPECT_EQ(mg::pythag_sp(3.0f, -4.0f), 5.0f);
    // Element (i, j) is the i-th value of the first vector times the j-th of the second: (2, 3) is
    // 2 * 5 = 10.
    const ktr::array2<double> o = mg::outerprod_dp({1.0, 2.0}, {3.0, 4.0, 5.0});
    ASSERT_EQ(o.size(1), 2);
    ASSERT_EQ(o.size(2), 3);
    const double want[2][3] = {{3, 4, 5}, {6, 8, 10}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(o(i + 1, j + 1), want[i][j]);
    EXPECT_EQ(mg::outerprod_sp({}, {1.0f}).size(), 0);
}

// ---- linear dependence -------------------------------------------------------------

TEST(LinearDependence, RealRowAndColumnTests) {
    bool info = false;
    const ktr::array2<float> b = matrix<float>({{1, 0, 0}, {0, 1, 0}});
    // The vector is 2 times the first row plus 3 times the second; the next one points along the
    // third axis, which neither row reaches.
    mg::linear_dependentr({2.0f, 3.0f, 0.0f}, 3, b, 2, 3, info);
    EXPECT_TRUE(info);
    mg::linear_dependentr({0.0f, 0.0f, 1.0f}, 3, b, 2, 3, info);
    EXPECT_FALSE(info);
    EXPECT_FALSE(mg::err_mathgen);
    // Square: nb + 1 > mb, dependent without a rank.
    mg::linear_dependentr({1.0f, 0.0f}, 2, identity<float>(2), 2, 2, info);
    EXPECT_TRUE(info);
    EXPECT_FALSE(mg::err_mathgen);
    // No rows: independent exactly when |a| > 1e-6.
    const ktr::array2<float> none("b", 1, 1, 1, 3, 0.0f);
    struct row {
        float a0;
        bool dependent;
    };
    for (const row& r : {row{0.0f, true}, row{1.0f, false}, row{1.0e-7f, true}}) {
        mg::linear_dependentr({r.a0, 0.0f, 0.0f}, 3, none, 0, 3, info);
        EXPECT_EQ(info, r.dependent) << r.a0;
    }
    // Two equal rows: dependent for every a.
    const ktr::array2<float> eq = matrix<float>({{1, 2, 3, 4}, {1, 2, 3, 4}});
    mg::linear_dependentr({0.0f, 0.0f, 0.0f, 1.0f}, 4, eq, 2, 4, info);
    EXPECT_TRUE(info);
    // Column test.
    const ktr::array2<float> col = matrix<float>({{1}, {1}, {0}});
    mg::linear_dependentr({2.0f, 2.0f, 0.0f}, 3, col, 3, 1, info);
    EXPECT_TRUE(info);
    mg::linear_dependentr({0.0f, 0.0f, 1.0f}, 3, col, 3, 1, info);
    EXPECT_FALSE(info);
}

TEST(LinearDependence, Errors) {
    bool info = false;
    const ktr::array2<float> b = matrix<float>({{1, 0, 0}});
    // Length 2 matches neither the 1 row nor the 3 columns. On an error info is true, the same as
    // for a dependent vector, so err_mathgen has to be looked at before info is believed.
    mg::linear_dependentr({1.0f, 2.0f}, 2, b, 1, 3, info);
    EXPECT_TRUE(info);
    EXPECT_TRUE(mg::err_mathgen);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " Linear_DependentR: input dimension of vector incompatible with matrix");
    mg::linear_dependentr({1.0f, 2.0f, 3.0f}, 3, b, 2, 3, info);   // nb beyond the rows of b
    EXPECT_TRUE(info);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " Linear_DependentR: Error in dimension of input matrix or vector");
    mg::linear_dependentr({1.0f, 2.0f, 3.0f}, 4, b, 1, 3, info);   // na beyond the vector
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " Linear_DependentR: Error in dimension of input matrix or vector");
    mg::linear_dependentr({1.0f, 2.0f, 3.0f}, 3, b, -1, 3, info);  // negative counts
    EXPECT_TRUE(mg::err_mathgen);
    const ktr::array2<int> bi = matrix<int>({{1, 0, 0}});
    mg::linear_dependenti({1, 2}, 2, bi, 1, 3, info);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " Linear_DependentI: input dimension of vector incompatible with matrix");
    ktr::array2<cf> bc("bc", 1, 1, 1, 3);
    mg::linear_dependentc({cf(1), cf(2)}, 2, bc, 1, 3, info);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " Linear_DependentC: input dimension of vector incompatible with matrix");
    // Four columns are asked of an array that has three. The length 2 does not fit either, but the
    // message shows that the array bounds are tested first.
    mg::linear_dependentc({cf(1), cf(2)}, 2, bc, 1, 4, info);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " Linear_DependentC: Error in dimension of input matrix or vector");
    // A good call clears the pair.
    mg::linear_dependentr({0.0f, 0.0f, 1.0f}, 3, b, 1, 3, info);
    EXPECT_FALSE(mg::err_mathgen);
    EXPECT_FALSE(info);
}

TEST(LinearDependence, ComplexAndIntegerValues) {
    bool info = false;
    ktr::array2<cf> b("b", 1, 1, 1, 2);
    b(1, 1) = cf(1, 0);
    b(1, 2) = cf(0, 1);
    mg::linear_dependentc({cf(0, 1), cf(-1, 0)}, 2, b, 1, 2, info);   // i times the row
    EXPECT_TRUE(info);
    // This is the complex conjugate of the row. The first component would need the factor 1, which
    // gives i in the second place and not -i.
    mg::linear_dependentc({cf(1, 0), cf(0, -1)}, 2, b, 1, 2, info);
    EXPECT_FALSE(info);
    // Column test of the basis-function builder: a candidate against accepted columns.
    ktr::array2<cf> cols("cols", 1, 3, 1, 1);
    cols(1, 1) = cf(1, 1);
    cols(2, 1) = cf(0, 2);
    cols(3, 1) = cf(0, 0);
    mg::linear_dependentc({cf(2, 0), cf(2, 2), cf(0, 0)}, 3, cols, 3, 1, info);   // (1 - i) times the column
    EXPECT_TRUE(info);
    // The first component again needs the factor 1 - i, but that gives 2 + 2i in the second place
    // and not 2 - 2i.
    mg::linear_dependentc({cf(2, 0), cf(2, -2), cf(0, 0)}, 3, cols, 3, 1, info);
    EXPECT_FALSE(info);
    // Integers enter as 4-byte reals: 16777217 becomes 16777216.
    const ktr::array2<int> bi = matrix<int>({{16777216, 1, 0}});
    // 16777217 is 2^24 + 1, which a float cannot hold, so the vector becomes equal to the row.
    mg::linear_dependenti({16777217, 1, 0}, 3, bi, 1, 3, info);
    EXPECT_TRUE(info);
    // The two rows are almost parallel: the smaller singular value is about 0.7 and the larger
    // about 2.4e7. They still count as independent, which a cut at 1e-6 of the largest value would
    // deny.
    mg::linear_dependenti({16777217, 2, 0}, 3, bi, 1, 3, info);
    EXPECT_FALSE(info);
}

TEST(LinearDependence, BasisFunctionCandidatesAgainstAcceptedColumns) {
    // Candidates of 12 components (4 atoms x 3 components) against 3 accepted
    // functions, in the leading block of a larger array whose other entries
    // are NaN (they must not be read).  The accepted columns are orthonormal
    // and span components 1-6; a candidate is a complex combination of them
    // plus d times i e(9), orthogonal to their span, so that the smallest
    // singular value of the augmented matrix is d.
    const float h = 0.70710678f;
    ktr::array2<cf> b("accepted", 1, 12, 1, 12, cf(std::numeric_limits<float>::quiet_NaN(), 0.0f));
    for (long i = 1; i <= 12; ++i)
        for (long j = 1; j <= 3; ++j) b(i, j) = cf(0);
    // Each column has length 1: h^2 + h^2, 0.36 + 0.64 and 0.5 + 0.5. No two share a component,
    // which makes them orthogonal.
    b(1, 1) = cf(h, 0);
    b(2, 1) = cf(0, h);
    b(3, 2) = cf(0.6f, 0);
    b(4, 2) = cf(0, -0.8f);
    b(5, 3) = cf(0.5f, 0.5f);
    b(6, 3) = cf(-0.5f, 0.5f);
    const cf c[3] = {cf(0.3f, -1.2f), cf(-0.7f, 0.4f), cf(0, 2.0f)};
    // The conjugate is taken before d is added, so component 9 is i d in both kinds of candidate.
    auto candidate = [&](float d, bool conjugate) {
        ktr::array1<cf> a("candidate", 1, 12);
        for (long i = 1; i <= 12; ++i) {
            cf s = c[0] * b(i, 1) + c[1] * b(i, 2) + c[2] * b(i, 3);
            a(i) = conjugate ? std::conj(s) : s;
        }
        a(9) += cf(0, d);
        return a;
    };
    struct row {
        float d;
        bool conjugate;
        bool dependent;
    };
    // The cut between dependent and independent has to fall between d = 5.0e-7 and d = 5.0e-6.
    for (const row& r : {row{0.0f, false, true}, row{1.0e-7f, false, true}, row{5.0e-7f, false, true},
                         row{5.0e-6f, false, false}, row{1.0e-3f, false, false},
                         // The complex conjugate of a combination is not one (over the complex numbers).
                         row{0.0f, true, false}}) {
        // Starts as the opposite of the expected answer, so a call that leaves it unset fails.
        bool info = !r.dependent;
        mg::linear_dependentc(candidate(r.d, r.conjugate), 12, b, 12, 3, info);
        EXPECT_FALSE(mg::err_mathgen);
        EXPECT_EQ(info, r.dependent) << "d = " << r.d << (r.conjugate ? " conjugate" : "");
    }
    // Complex multiples of one accepted function, of any phase and size.
    for (cf s : {cf(0, 1), cf(-1, 0), cf(0.6f, 0.8f), cf(1.0e-3f, 0), cf(100, -50)}) {
        ktr::array1<cf> a("multiple", 1, 12);
        for (long i = 1; i <= 12; ++i) a(i) = s * b(i, 1);
        bool info = false;
        // The column count 1 restricts the test to the first accepted function, although the array
        // holds three.
        mg::linear_dependentc(a, 12, b, 12, 1, info);
        EXPECT_TRUE(info) << s;
        // The first function has one real and one imaginary component. Conjugation turns the sign
        // of only one of them against the other, so no complex factor can undo it.
        for (long i = 1; i <= 12; ++i) a(i) = std::conj(a(i));
        mg::linear_dependentc(a, 12, b, 12, 1, info);
        EXPECT_FALSE(info) << "conjugate of " << s;
    }
}

// ---- LU, determinants and inversion --------------------------------------------------

TEST(LuDecomposition, SolvesSystemsAndReportsExchanges) {
    for (long n : {1L, 3L, 6L}) {
        const ktr::array2<double> a = pseudo_random<double>(n, n, 40u + static_cast<unsigned>(n));
        ktr::array2<double> lu = a;
        ktr::array1<int> indx("indx", 1, n);
        double d = 0;
        bool singular = true;
        mg::lu_decomp_dp(lu, d, singular, indx);
        ASSERT_FALSE(singular);
        ktr::array1<double> b("b", 1, n), x("x", 1, n);
        // x goes in as the right-hand side and comes back as the solution, so b keeps the original
        // for the check.
        for (long i = 1; i <= n; ++i) b(i) = x(i) = std::sin(1.0 + i);
        // lu and indx belong together: the solver needs the factors and the row exchanges of the
        // same decomposition.
        mg::lu_backsub_dp(lu, indx, x);
        for (long i = 1; i <= n; ++i) {
            double s = 0;
            // The product uses a, because the decomposition has replaced the contents of lu by the
            // factors.
            for (long k = 1; k <= n; ++k) s += a(i, k) * x(k);
            EXPECT_NEAR(s, b(i), 1e-12);
        }
    }
    // The exchange matrix: one exchange, determinant -1.
    ktr::array2<float> ex = matrix<float>({{0, 1}, {1, 0}});
    ktr::array1<int> indx("indx", 1, 2);
    float d = 0;
    bool singular = true;
    mg::lu_decomp_sp(ex, d, singular, indx);
    EXPECT_FALSE(singular);
    EXPECT_EQ(d, -1.0f);
    // indx(k) is the row exchanged with row k at step k. Step 1 takes row 2 as its pivot, and step
    // 2 finds its pivot in place.
    EXPECT_EQ(indx(1), 2);
    EXPECT_EQ(indx(2), 2);
    float det = 0;
    mg::determinant_sp(matrix<float>({{0, 1}, {1, 0}}), 2, det);
    // The determinant is the product of the pivots, 1 * 1, times the sign d = -1 of the single
    // exchange.
    EXPECT_EQ(det, -1.0f);
    // Ties of the scaled pivots go to the lowest row.
    ktr::array2<float> tie = matrix<float>({{1, 1, 0}, {1, 0, 1}, {1, 1, 1}});
    ktr::array1<int> indx3("indx3", 1, 3);
    mg::lu_decomp_sp(tie, d, singular, indx3);
    EXPECT_EQ(indx3(1), 1);
}

TEST(LuDecomposition, LeadingZerosOfTheRightHandSide) {
    const ktr::array2<float> a = matrix<float>({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}});
    ktr::array2<float> lu = a;
    ktr::array1<int> indx("indx", 1, 3);
    float d = 0;
    bool singular = false;
    mg::lu_decomp_sp(lu, d, singular, indx);
    ktr::array1<float> x("x", 1, 3);
    // The right-hand side is the third unit vector, so the solution is the third column of the
    // inverse. Its two zeros stand ahead of the first nonzero value.
    x(1) = 0.0f;
    x(2) = 0.0f;
    x(3) = 1.0f;
    mg::lu_backsub_sp(lu, indx, x);
    for (long i = 1; i <= 3; ++i) {
        float s = 0;
        for (long k = 1; k <= 3; ++k) s += a(i, k) * x(k);
        EXPECT_NEAR(s, i == 3 ? 1.0f : 0.0f, 1e-6f);
    }
}

TEST(LuDecomposition, SingularMatrices) {
    // A row of zeros has no largest element to scale by.
    ktr::array2<float> z = matrix<float>({{1, 2, 3}, {0, 0, 0}, {4, 5, 6}});
    const ktr::array2<float> z0 = z;
    // The fill value 9 shows that the singular exit does write indx: it comes back as 1, 2, 3,
    // that is, no exchange, along with d = 1.
    ktr::array1<int> indx("indx", 1, 3, 9);
    float d = 0;
    bool singular = false;
    mg::lu_decomp_sp(z, d, singular, indx);
    EXPECT_TRUE(singular);
    EXPECT_EQ(d, 1.0f);
    for (long i = 1; i <= 3; ++i) {
        EXPECT_EQ(indx(i), i);
        for (long j = 1; j <= 3; ++j) EXPECT_EQ(z(i, j), z0(i, j));
    }
    float det = 7;
    mg::determinant_sp(z0, 3, det);
    EXPECT_EQ(det, 0.0f);
    // On a singular matrix b receives a copy of the input instead of an inverse, so every 9 must
    // be gone. A caller has to test the flag before using b.
    ktr::array2<float> b("b", 1, 3, 1, 3, 9.0f);
    mg::invert_matrix_sp(z0, b, singular);
    EXPECT_TRUE(singular);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) EXPECT_EQ(b(i, j), z0(i, j));
    // Small scales: 4-byte determinant 0, 8-byte 1e-24.
    mg::determinant_sp(identity<float>(3, 1.0e-8f), 3, det);
    EXPECT_EQ(det, 0.0f);
    double ddet = 0;
    mg::determinant_dp(identity<double>(3, 1.0e-8), 3, ddet);
    EXPECT_NEAR(ddet, 1.0e-24, 1e-37);
    // Every pivot passes, the determinant (1.6e-38) does not.
    const ktr::array2<float> small = identity<float>(6, 5.0e-7f);
    ktr::array2<float> bs("b", 1, 6, 1, 6);
    mg::invert_matrix_sp(small, bs, singular);
    EXPECT_TRUE(singular);
    // The copy of the input again: the true inverse would have 2.0e6 on its diagonal.
    EXPECT_EQ(bs(3, 3), 5.0e-7f);
    EXPECT_EQ(bs(3, 4), 0.0f);
}

TEST(Determinants, RealAndComplexValues) {
    float det = 0;
    // Expanded along the first row: 2 * (12 - 1) - 1 * (4 - 0) = 18.
    mg::determinant_sp(matrix<float>({{2, 1, 0}, {1, 3, 1}, {0, 1, 4}}), 3, det);
    EXPECT_NEAR(det, 18.0f, 1e-5f);
    double ddet = 0;
    // The zero in the first place forces a row exchange. By hand the value is -2 * (3 - 2) + 1 *
    // (3 + 1) = 2, so a lost sign would show.
    mg::determinant_dp(matrix<double>({{0, 2, 1}, {3, -1, 2}, {1, 1, 1}}), 3, ddet);
    EXPECT_NEAR(ddet, 2.0, 1e-14);
    // Only the leading block counts; n = 0 gives 1.
    mg::determinant_dp(matrix<double>({{2, 0, 9}, {0, 3, 9}, {9, 9, 9}}), 2, ddet);
    EXPECT_NEAR(ddet, 6.0, 1e-14);
    mg::determinant_dp(matrix<double>({{2}}), 0, ddet);
    EXPECT_EQ(ddet, 1.0);
    ktr::array2<cf> c("c", 1, 1, 1, 1);
    c(1, 1) = cf(3, 4);
    // The complex routine returns the squared modulus as a real number: 3 + 4i gives 9 + 16 = 25.
    mg::determinant_c(c, 1, det);
    EXPECT_NEAR(det, 25.0f, 2e-5f);
    ktr::array2<cf> c2("c2", 1, 2, 1, 2, cf(0));
    c2(1, 1) = cf(2, 0);
    c2(2, 2) = cf(-3, 0);
    // The determinant is -6 and the result 36, so its sign or phase cannot be had from this
    // routine.
    mg::determinant_c(c2, 2, det);
    EXPECT_NEAR(det, 36.0f, 4e-5f);
    // |det|^2 of a general complex matrix: det = (1+i)(2) - (i)(1-i) = 1 + i.
    c2(1, 1) = cf(1, 1);
    c2(1, 2) = cf(0, 1);
    c2(2, 1) = cf(1, -1);
    c2(2, 2) = cf(2, 0);
    mg::determinant_c(c2, 2, det);
    EXPECT_NEAR(det, 2.0f, 1e-5f);
}

TEST(Inversion, InverseTimesMatrixIsIdentity) {
    for (long n : {1L, 2L, 5L, 8L}) {
        const ktr::array2<double> a = pseudo_random<double>(n, n, 7u + static_cast<unsigned>(n));
        ktr::array2<double> b("b", 1, n, 1, n);
        ktr::array1<int> indx("indx", 1, n);
        bool singular = true;
        // This form takes the exchange vector from the caller; the 4-byte call below uses the form
        // without it.
        mg::invert_matrix_dp(a, b, singular, indx);
        ASSERT_FALSE(singular);
        const ktr::array2<float> af = pseudo_random<float>(n, n, 7u + static_cast<unsigned>(n));
        ktr::array2<float> bf("bf", 1, n, 1, n);
        mg::invert_matrix_sp(af, bf, singular);
        ASSERT_FALSE(singular);
        for (long i = 1; i <= n; ++i)
            for (long j = 1; j <= n; ++j) {
                double s = 0, sf = 0;
                for (long k = 1; k <= n; ++k) {
                    // The product is formed with the untouched input, in the order matrix times
                    // inverse. For square matrices this order is enough, since a right inverse is
                    // also a left one.
                    s += a(i, k) * b(k, j);
                    sf += double(af(i, k)) * bf(k, j);
                }
                // Both matrices hold the same values, so the two limits differ only through the
                // precision of the arithmetic.
                EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
                EXPECT_NEAR(sf, i == j ? 1.0 : 0.0, 2e-4);
            }
    }
    // n = 0: nothing written, not singular.
    ktr::array2<double> e0("e0", 1, 0, 1, 0), b0("b0", 1, 0, 1, 0);
    bool singular = true;
    mg::invert_matrix_dp(e0, b0, singular);
    EXPECT_FALSE(singular);
}

TEST(Inversion, GaussJordanInPlace) {
    // The determinant is -2, and the inverse is half the matrix itself.
    ktr::array2<float> a = matrix<float>({{1, 1}, {1, -1}});
    bool singular = true;
    mg::matinv(a, 2, singular);
    EXPECT_FALSE(singular);
    const float want[2][2] = {{0.5f, 0.5f}, {0.5f, -0.5f}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_FLOAT_EQ(a(i + 1, j + 1), want[i][j]);
    // The leading 5 x 5 block of a larger array.
    const ktr::array2<float> a0 = pseudo_random<float>(7, 7, 123u);
    // matinv writes the inverse over its argument, so a0 is kept to multiply with.
    ktr::array2<float> b = a0;
    mg::matinv(b, 5, singular);
    ASSERT_FALSE(singular);
    for (long i = 1; i <= 5; ++i)
        for (long j = 1; j <= 5; ++j) {
            double s = 0;
            // The sum stops at 5: b holds the inverse of the leading block, not a part of the
            // inverse of the whole 7 x 7 matrix.
            for (long k = 1; k <= 5; ++k) s += double(a0(i, k)) * b(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-4);
        }
    // Column 6 lies outside the block and must be unchanged in all seven rows.
    for (long i = 1; i <= 7; ++i) EXPECT_EQ(b(i, 6), a0(i, 6));
}

TEST(Inversion, GaussJordanReportsASingularMatrix) {
    // Zero, rank-deficient (exactly and by rounding) and NaN matrices: the
    // flag is set and the caller's matrix comes back unchanged.
    const ktr::array2<float> cases[] = {
        ktr::array2<float>("zero", 1, 3, 1, 3, 0.0f),
        matrix<float>({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
        matrix<float>({{1, 2}, {2, 4}}),
        matrix<float>({{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.5f, 0.7f, 0.9f}}),
        ktr::array2<float>("nan", 1, 2, 1, 2, std::numeric_limits<float>::quiet_NaN()),
    };
    // In the second matrix the first and third rows add up to twice the second; in the fourth the
    // third row is the sum of the other two, up to the rounding of the decimals.
    for (const auto& c : cases) {
        // The elimination works in place, so an unchanged matrix on return means that the input
        // was restored or never overwritten.
        ktr::array2<float> a = c;
        const long n = a.size(1);
        bool singular = false;
        mg::matinv(a, static_cast<int>(n), singular);
        EXPECT_TRUE(singular) << c.name();
        for (long i = 1; i <= n; ++i)
            for (long j = 1; j <= n; ++j) {
                // A NaN is not equal to itself, so an equality test would fail even on an
                // unchanged element.
                if (std::isnan(c(i, j)))
                    EXPECT_TRUE(std::isnan(a(i, j)));
                else
                    EXPECT_EQ(a(i, j), c(i, j)) << c.name();
            }
    }
}
