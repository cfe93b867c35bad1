// Tests of the symmetric and Hermitian eigen-solvers of krsl_math_general:
// worked cases, A v = lambda v with orthonormal vectors, sorting and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "math/KRSL_Math_General.h"

namespace mg = krsl_math_general;
namespace ktr = krsl_text_records;

namespace {

using cf = std::complex<float>;
using cd = std::complex<double>;

// Builds an n by n matrix with 1-based bounds, zero except for the listed values on the diagonal.
// Since {1, 3, 2} gives a(1,1)=1, a(2,2)=3 and a(3,3)=2, the eigenvalues and unit eigenvectors are
// known exactly, which lets the callers compare with EXPECT_EQ.
ktr::array2<float> diag(std::initializer_list<float> d) {
    const long n = static_cast<long>(d.size());
    ktr::array2<float> a("diag", 1, n, 1, n, 0.0f);
    long i = 0;
    for (float x : d) {
        ++i;
        a(i, i) = x;
    }
    return a;
}

// Fills a matrix from a linear congruential generator, so one seed repeats the same matrix and a
// failure can be reproduced. Unsigned overflow in the step is well defined and simply wraps.
ktr::array2<float> random_symmetric(long n, unsigned seed) {
    ktr::array2<float> a("sym", 1, n, 1, n);
    unsigned s = seed;
    for (long j = 1; j <= n; ++j)
        for (long i = j; i <= n; ++i) {
            s = s * 1664525u + 1013904223u;
            // With a 32-bit unsigned, s >> 8 lies in 0 to 2^24 - 1; dividing by 2^23 and
            // subtracting 1 maps it to [-1, 1). Such values fit a float exactly. Writing both
            // mirror elements from one draw makes the symmetry exact and leaves no element unset.
            a(i, j) = a(j, i) = static_cast<float>((s >> 8) / 8388608.0 - 1.0);
        }
    return a;
}

ktr::array2<cf> random_hermitian(long n, unsigned seed) {
    ktr::array2<cf> a("herm", 1, n, 1, n);
    unsigned s = seed;
    // Captures s by reference so that each draw advances the one shared sequence; a copy would
    // return the same number over and over.
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>((s >> 8) / 8388608.0 - 1.0);
    };
    for (long j = 1; j <= n; ++j) {
        // A Hermitian matrix equals its own conjugate transpose, so its diagonal must be real.
        a(j, j) = cf(next(), 0.0f);
        for (long i = j + 1; i <= n; ++i) {
            a(i, j) = cf(next(), next());
            a(j, i) = std::conj(a(i, j));
        }
    }
    return a;
}

// Max |A v - lambda v| over the columns, and max |V^H V - I|.
template <class M, class V>
void eigen_residuals(const M& a, const ktr::array1<float>& ev, const V& vec, long n, double& res, double& orth) {
    // Both results are reset here, so a caller may pass the same variables again for a second run.
    res = orth = 0;
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) {
            // Sums in double precision, so that the residual shows the solver's float error and
            // not rounding added by the check itself. The same helper serves real and complex
            // matrices because both convert to cd.
            cd s = 0;
            for (long k = 1; k <= n; ++k) s += cd(a(i, k)) * cd(vec(k, j));
            res = std::max(res, std::abs(s - cd(ev(j)) * cd(vec(i, j))));
        }
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            // Inner product of columns i and j, with the first one conjugated. It should be 1 for
            // i == j and 0 otherwise; for real vectors the conjugation changes nothing.
            cd s = 0;
            for (long k = 1; k <= n; ++k) s += std::conj(cd(vec(k, i))) * cd(vec(k, j));
            orth = std::max(orth, std::abs(s - cd(i == j ? 1.0 : 0.0)));
        }
}

} // namespace

TEST(SymmetricEigen, RandomMatricesSatisfyTheEigenEquation) {
    for (long n : {2L, 5L, 9L}) {
        const ktr::array2<float> a = random_symmetric(n, 3u + static_cast<unsigned>(n));
        ktr::array1<float> ev("ev", 1, n);
        ktr::array2<float> v("v", 1, n, 1, n);
        mg::diagonalize_symm(a, static_cast<int>(n), ev, v);
        ASSERT_FALSE(mg::err_mathgen);
        double res = 0, orth = 0;
        eigen_residuals(a, ev, v, n, res, orth);
        EXPECT_LT(res, 5e-6) << n;
        EXPECT_LT(orth, 5e-6) << n;
        // Default order is descending. Equal neighbours are allowed here.
        for (long i = 1; i < n; ++i) EXPECT_GE(ev(i), ev(i + 1));
        // Eigenvalues alone agree with those of the vector run.
        ktr::array1<float> ev2("ev2", 1, n);
        mg::diagonalize_symm(a, static_cast<int>(n), ev2);
        for (long i = 1; i <= n; ++i) EXPECT_NEAR(ev2(i), ev(i), 2e-6);
    }
}

TEST(SymmetricEigen, WorkedCases) {
    // Longer than n and prefilled with 9, so that clearing of the unused tail can be seen.
    ktr::array1<float> ev("ev", 1, 5, 9.0f);
    ktr::array2<float> v("v", 1, 3, 1, 3);
    mg::diagonalize_symm(diag({1, 3, 2}), 3, ev, v);
    EXPECT_EQ(ev(1), 3.0f);
    EXPECT_EQ(ev(2), 2.0f);
    EXPECT_EQ(ev(3), 1.0f);
    EXPECT_EQ(ev(4), 0.0f);   // entries beyond n are cleared
    EXPECT_EQ(ev(5), 0.0f);
    // Row holding the unit entry in each sorted column: 3 came from position 2, 2 from position 3
    // and 1 from position 1. Magnitudes are compared because an eigenvector's sign is free.
    const int cols[3] = {2, 3, 1};
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(std::fabs(v(i, j)), i == cols[j - 1] ? 1.0f : 0.0f);
    mg::diagonalize_symm(diag({1, 3, 2}), 3, ev, v, mg::no_sort);
    EXPECT_EQ(ev(1), 1.0f);
    EXPECT_EQ(ev(2), 3.0f);
    EXPECT_EQ(ev(3), 2.0f);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(v(i, j), i == j ? 1.0f : 0.0f);
    // Ties in the sort go to the last position.
    mg::diagonalize_symm(diag({1, 3, 3}), 3, ev, v);
    EXPECT_EQ(ev(1), 3.0f);
    EXPECT_EQ(ev(2), 3.0f);
    EXPECT_EQ(ev(3), 1.0f);
    // For (1, 3, 3) the first place takes the last 3, from position 3, in exchange for the 1;
    // position 2 stays put. That gives 3, 2, 1, where a stable sort would give 2, 3, 1.
    const int tie_cols[3] = {3, 2, 1};
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(std::fabs(v(i, j)), i == tie_cols[j - 1] ? 1.0f : 0.0f);
    // n = 1.
    ktr::array2<float> one = diag({-4.5f});
    ktr::array2<float> v1("v1", 1, 1, 1, 1);
    mg::diagonalize_symm(one, 1, ev, v1);
    EXPECT_EQ(ev(1), -4.5f);
    EXPECT_EQ(v1(1, 1), 1.0f);
}

TEST(SymmetricEigen, OnlyTheLowerTriangleIsRead) {
    ktr::array2<float> a = random_symmetric(4, 77u);
    ktr::array1<float> ev("ev", 1, 4), ev2("ev2", 1, 4);
    mg::diagonalize_symm(a, 4, ev);
    // Overwrites the strict upper triangle with values far outside [-1, 1), such as a(1,2) = 102,
    // so any read of it would shift the eigenvalues visibly.
    for (long j = 2; j <= 4; ++j)
        for (long i = 1; i < j; ++i) a(i, j) = 100.0f * i + j;
    mg::diagonalize_symm(a, 4, ev2);
    // Exact equality is intended: the same lower triangle must lead to the same arithmetic.
    for (long i = 1; i <= 4; ++i) EXPECT_EQ(ev(i), ev2(i));
}

TEST(SymmetricEigen, Errors) {
    // Three rows but two columns, too small for n = 3. The 5.0 in ev shows that a failed call
    // zeroes the output.
    ktr::array2<float> a("a", 1, 3, 1, 2, 1.0f);
    ktr::array1<float> ev("ev", 1, 3, 5.0f);
    mg::diagonalize_symm(a, 3, ev);
    EXPECT_TRUE(mg::err_mathgen);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()),
              " Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n");
    for (long i = 1; i <= 3; ++i) EXPECT_EQ(ev(i), 0.0f);
    // A NaN never lets an off-diagonal element become negligible.
    ktr::array2<float> b = diag({1, 2, 3});
    b(2, 1) = b(1, 2) = std::numeric_limits<float>::quiet_NaN();
    mg::diagonalize_symm(b, 3, ev);
    EXPECT_TRUE(mg::err_mathgen);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " Too many iterations in TQLI1");
    // The eigenvalue-only and the vector call report different routine names, so both iteration
    // limits are exercised.
    ktr::array2<float> v("v", 1, 3, 1, 3);
    mg::diagonalize_symm(b, 3, ev, v);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " Too many iterations in TQLI2");
    // A later successful call must clear the error flag left by the failures above.
    mg::diagonalize_symm(diag({1, 2}), 2, ev);
    EXPECT_FALSE(mg::err_mathgen);
}

// ---------------------------------------------------------------------------------

TEST(HermitianEigen, WorkedCases) {
    ktr::array1<float> ev("ev", 1, 2);
    ktr::array2<cf> v("v", 1, 1, 1, 1);
    ktr::array2<cf> five("five", 1, 1, 1, 1, cf(5, 0));
    mg::diagonalize_herm(five, 1, ev, v);
    EXPECT_FLOAT_EQ(ev(1), 5.0f);
    // Any unit complex number is a valid eigenvector here, so this pins the phase. In the doubled
    // real form 5 occurs twice; the sort's tie rule brings the last vector (0, 1) to the front,
    // which reads as 0 + 1i. Unsorted, the first vector gives 1 + 0i.
    EXPECT_EQ(v(1, 1), cf(0, 1));
    mg::diagonalize_herm(five, 1, ev, v, mg::no_sort);
    EXPECT_EQ(v(1, 1), cf(1, 0));

    // Trace 4 and determinant 2*2 - (i)(-i) = 3 give the eigenvalues 3 and 1.
    ktr::array2<cf> a("a", 1, 2, 1, 2);
    a(1, 1) = cf(2, 0);
    a(1, 2) = cf(0, 1);
    a(2, 1) = cf(0, -1);
    a(2, 2) = cf(2, 0);
    mg::diagonalize_herm(a, 2, ev);
    EXPECT_NEAR(ev(1), 3.0f, 2e-6);
    EXPECT_NEAR(ev(2), 1.0f, 2e-6);
}

TEST(HermitianEigen, RandomMatricesSatisfyTheEigenEquation) {
    for (long n : {2L, 4L, 7L}) {
        const ktr::array2<cf> a = random_hermitian(n, 11u + static_cast<unsigned>(n));
        ktr::array1<float> ev("ev", 1, n);
        ktr::array2<cf> v("v", 1, n, 1, n);
        mg::diagonalize_herm(a, static_cast<int>(n), ev, v);
        ASSERT_FALSE(mg::err_mathgen);
        double res = 0, orth = 0;
        eigen_residuals(a, ev, v, n, res, orth);
        EXPECT_LT(res, 1e-5) << n;
        EXPECT_LT(orth, 1e-5) << n;
        // Strictly descending, unlike the real case: an eigenvalue returned twice in place of
        // another would show up as equal neighbours.
        for (long i = 1; i < n; ++i) EXPECT_GT(ev(i), ev(i + 1));
        // The unsorted run returns the same n eigenvalues, each once.
        ktr::array1<float> e1("e1", 1, n), e2("e2", 1, n);
        ktr::array2<cf> v2("v2", 1, n, 1, n);
        mg::diagonalize_herm(a, static_cast<int>(n), e1, mg::no_sort);
        mg::diagonalize_herm(a, static_cast<int>(n), e2, v2, mg::no_sort);
        eigen_residuals(a, e2, v2, n, res, orth);
        EXPECT_LT(res, 1e-5) << n;
        EXPECT_LT(orth, 1e-5) << n;
        // The unsorted runs promise no order, so copies are sorted before the comparison. The
        // vectors count from 0 and ev from 1, hence ev(i + 1) below.
        std::vector<float> s1(e1.data(), e1.data() + n), s2(e2.data(), e2.data() + n);
        std::sort(s1.begin(), s1.end(), std::greater<float>());
        std::sort(s2.begin(), s2.end(), std::greater<float>());
        for (long i = 0; i < n; ++i) {
            EXPECT_NEAR(s1[i], ev(i + 1), 2e-5) << n;
            EXPECT_NEAR(s2[i], ev(i + 1), 2e-5) << n;
        }
    }
}

TEST(HermitianEigen, UnsortedDiagonalGivesBothEigenvalues) {
    // The real form of diag(a, b) keeps the order a, b, a, b: positions 1 and 3
    // would repeat a.  Each eigenvalue must come back once.
    ktr::array2<cf> a("a", 1, 2, 1, 2, cf(0));
    a(1, 1) = cf(1.5f, 0);
    a(2, 2) = cf(-4.0f, 0);
    ktr::array1<float> ev("ev", 1, 2);
    mg::diagonalize_herm(a, 2, ev, mg::no_sort);
    EXPECT_EQ(ev(1), 1.5f);
    EXPECT_EQ(ev(2), -4.0f);
    ktr::array2<cf> v("v", 1, 2, 1, 2);
    mg::diagonalize_herm(a, 2, ev, v, mg::no_sort);
    EXPECT_EQ(ev(1), 1.5f);
    EXPECT_EQ(ev(2), -4.0f);
    // Only the modulus is fixed, since the phase of a complex eigenvector is free.
    EXPECT_EQ(std::abs(v(1, 1)), 1.0f);
    EXPECT_EQ(std::abs(v(2, 2)), 1.0f);
    EXPECT_EQ(std::abs(v(1, 2)), 0.0f);
}

TEST(HermitianEigen, RepeatedEigenvalueGivesIndependentVectors) {
    // A = U diag(2, 2, 5) U^H with a unitary U built from a Hermitian generator.
    const long n = 3;
    ktr::array2<cf> h = random_hermitian(n, 5u);
    ktr::array1<float> hev("hev", 1, n);
    ktr::array2<cf> u("u", 1, n, 1, n);
    // Orthonormal eigenvectors of a Hermitian matrix form a unitary matrix, which is all that is
    // needed from this run; hev is not used further.
    mg::diagonalize_herm(h, 3, hev, u);
    const double lam[3] = {2.0, 2.0, 5.0};
    ktr::array2<cf> a("a", 1, n, 1, n);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            cd s = 0;
            // Element (i, j) of U diag(lam) U^H. Rounding to float may split the double eigenvalue
            // 2 slightly, so the checks below use tolerances.
            for (long k = 1; k <= n; ++k) s += cd(u(i, k)) * lam[k - 1] * std::conj(cd(u(j, k)));
            a(i, j) = cf(static_cast<float>(s.real()), static_cast<float>(s.imag()));
        }
    for (int sorted = 0; sorted < 2; ++sorted) {
        ktr::array1<float> ev("ev", 1, n);
        ktr::array2<cf> v("v", 1, n, 1, n);
        if (sorted)
            mg::diagonalize_herm(a, 3, ev, v);
        else
            mg::diagonalize_herm(a, 3, ev, v, mg::no_sort);
        double res = 0, orth = 0;
        eigen_residuals(a, ev, v, n, res, orth);
        EXPECT_LT(res, 2e-5) << sorted;
        // The decisive check for the repeated eigenvalue: returning one vector twice would still
        // keep res small, but the product of the two equal columns would make orth about 1.
        EXPECT_LT(orth, 2e-5) << sorted;
        std::vector<float> s(ev.data(), ev.data() + n);
        std::sort(s.begin(), s.end());
        EXPECT_NEAR(s[0], 2.0f, 1e-5);
        EXPECT_NEAR(s[1], 2.0f, 1e-5);
        EXPECT_NEAR(s[2], 5.0f, 1e-5);
    }
}

TEST(HermitianEigen, Errors) {
    ktr::array2<cf> a("a", 1, 2, 1, 1);
    ktr::array1<float> ev("ev", 1, 2, 3.0f);
    mg::diagonalize_herm(a, 2, ev);
    EXPECT_TRUE(mg::err_mathgen);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()),
              " Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n");
    EXPECT_EQ(ev(1), 0.0f);
    EXPECT_EQ(ev(2), 0.0f);
}

TEST(EigenSteps, ReductionAndSort) {
    // tred2 leaves Q with Q^T A Q tridiagonal (d, e).
    const long n = 5;
    const ktr::array2<float> a = random_symmetric(n, 9u);
    // tred2 overwrites its argument with Q, so it works on a copy and a stays available for the
    // product Q^T A Q.
    ktr::array2<float> q = a;
    ktr::array1<float> d("d", 1, n), e("e", 1, n);
    mg::tred2(q, static_cast<int>(n), d, e);
    EXPECT_EQ(e(1), 0.0f);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            double s = 0;
            for (long k = 1; k <= n; ++k)
                for (long l = 1; l <= n; ++l) s += double(q(k, i)) * a(k, l) * q(l, j);
            // e(i) couples rows i - 1 and i, so (2,3) and (3,2) both expect e(3), and e(1) has no
            // place in the matrix.
            const double want = i == j ? d(i) : (std::abs(i - j) == 1 ? e(std::max(i, j)) : 0.0);
            EXPECT_NEAR(s, want, 5e-6) << i << " " << j;
        }
    ktr::array1<float> d1("d1", 1, n), e1("e1", 1, n);
    ktr::array2<float> w = a;
    mg::tred1(w, static_cast<int>(n), d1, e1);
    for (long i = 1; i <= n; ++i) {
        EXPECT_NEAR(d1(i), d(i), 1e-6);
        // The sign of an off-diagonal element may differ between the two reductions without
        // changing the eigenvalues, so magnitudes are compared.
        EXPECT_NEAR(std::fabs(e1(i)), std::fabs(e(i)), 1e-6);
    }
    // eigsrt with kind 0 leaves the matrix alone.
    ktr::array1<float> s("s", 1, 3);
    s(1) = 1.0f;
    s(2) = 5.0f;
    s(3) = 3.0f;
    ktr::array2<float> v = diag({1, 1, 1});
    mg::eigsrt(s, v, 3, 0);
    EXPECT_EQ(s(1), 5.0f);
    EXPECT_EQ(s(2), 3.0f);
    EXPECT_EQ(s(3), 1.0f);
    // The value 1 moved from place 1 to place 3. Had the columns moved along, column 1 would now
    // be the old column 2 and this element would be 0.
    EXPECT_EQ(v(1, 1), 1.0f);
}
