// Symmetric band matrices (bandr, rsb) and the symmetric-definite
// generalized problems (reduc, reduc2, rebak, rebakb, rsg, rsgab, rsgba).
#include <cmath>
#include <limits>

#include "library/eispack/test_eispack_support.h"

namespace {

using namespace krsl_test;

// The lower half of a symmetric matrix with mb - 1 subdiagonals in band
// storage: a(i, j) = T(i, i + j - mb).
array2<double> band_of(const array2<double>& t, long n, long mb) {
    // Column mb holds the diagonal and column 1 the outermost subdiagonal, so row i of the band
    // ends at T(i, i). Only the lower half of t is read.
    array2<double> a("band", 1, n, 1, mb);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= mb; ++j) {
            // Column of T that lands in band column j. With mb = 3, row 1 gives c = -1, 0, 1: the
            // first two lie left of the matrix and are skipped, the third is the diagonal.
            const long c = i + j - mb;
            if (c >= 1) a(i, j) = t(i, c);
        }
    return a;
}

// What one rsb run leaves behind. ierr starts at -1, so a run that never sets it cannot pass for a
// success with 0.
struct band_result {
    std::vector<double> w;
    array2<double> z{"z"};
    int ierr = -1;
};

// Solves the band problem on a band built here, so the caller's t survives whatever rsb does to
// its input. ierr is returned unchecked because the NaN test expects a failure from the same
// helper. Entries of t beyond mb - 1 subdiagonals are silently dropped.
band_result run_rsb(const array2<double>& t, int n, int mb, bool matz) {
    array2<double> a = band_of(t, n, mb);
    array1<double> w("w", 1, n);
    band_result r;
    r.z.allocate(1, n, 1, n, -1.0);
    eis::rsb(n, mb, a, w, matz, r.z, r.ierr);
    r.w = values_of(w, n);
    return r;
}

// Reference eigenvalues from the full symmetric driver, on a copy of t. No vectors are asked for
// (matz is false), so a 1 by 1 z is enough.
std::vector<double> rs_values(const array2<double>& t, int n) {
    array2<double> a = t, z("z", 1, 1, 1, 1);
    array1<double> w("w", 1, n);
    int ierr = -1;
    eis::rs(n, a, w, false, z, ierr);
    EXPECT_EQ(ierr, 0);
    return values_of(w, n);
}

TEST(EispackBand, RandomBandMatricesAgainstNumpy) {
    const keep_eispack_state keep;
    // The flag is checked once, after the loop over the cases, so it has to be down before the
    // first one.
    clear_eispack_state();
    // band70_3 passes the rescaling step of bandr after its 64th row.
    for (const auto& c : numpy_cases("band")) {
        SCOPED_TRACE(c.name);
        const array2<double> t = matrix(c.a);
        // The norm makes the eigenvalue tolerance relative: for n = 70 the bound is 560 eps times
        // the size of the matrix, not 560 eps absolute.
        const double an = norm_inf(t, c.n);
        for (bool matz : {false, true}) {
            const band_result r = run_rsb(t, c.n, c.mb, matz);
            EXPECT_EQ(r.ierr, 0);
            EXPECT_LT(max_difference(r.w, c.w, an), 8 * c.n * eps) << matz;
            if (!matz) continue;
            EXPECT_LT(symmetric_residual(t, c.n, r.w, r.z, c.n), 8 * c.n * eps);
            EXPECT_LT(orthonormality_error(r.z, c.n, c.n), 8 * c.n * eps);
        }
        // The band driver of the full width is the full driver.
        const band_result full = run_rsb(t, c.n, c.n, false);
        EXPECT_LT(max_difference(full.w, rs_values(t, c.n), an), 8 * c.n * eps);
    }
    EXPECT_FALSE(eis::err_eispack);
}

TEST(EispackBand, WidthsOneTwoAndFull) {
    // mb = 1: the diagonal, sorted.
    const array2<double> dg = matrix({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}});
    // Band column 1 is then the diagonal 3, -1, 2. The eigenvalues are compared exactly, since
    // sorting alone brings in no rounding.
    band_result r = run_rsb(dg, 3, 1, true);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.w, (std::vector<double>{-1, 2, 3}));
    // mb = 2: tridiagonal already, no rotation; bandr hands over d and e
    // unchanged and z = I.
    const array2<double> t = tridiagonal_matrix({2, 2, 2, 2}, {0, -1, -1, -1});
    // Column 1 of this band is the subdiagonal of t and column 2 its diagonal, the very numbers
    // that d and e must show afterwards.
    array2<double> a = band_of(t, 4, 2), z("z", 1, 4, 1, 4);
    array1<double> d("d", 1, 4), e("e", 1, 4), e2("e2", 1, 4);
    eis::bandr(4, 2, a, d, e, e2, true, z);
    EXPECT_EQ(values_of(d, 4), (std::vector<double>{2, 2, 2, 2}));
    EXPECT_EQ(values_of(e, 4), (std::vector<double>{0, -1, -1, -1}));
    // e2 holds the squares of e, so the sign is lost: (-1)^2 = 1. Element 1 is 0 because row 1 has
    // no subdiagonal.
    EXPECT_EQ(values_of(e2, 4), (std::vector<double>{0, 1, 1, 1}));
    // z was not set to the identity before the call, so bandr itself has to start it.
    for (long i = 1; i <= 4; ++i)
        for (long j = 1; j <= 4; ++j) EXPECT_EQ(z(i, j), i == j ? 1.0 : 0.0);
    // A wider band: Z^T A Z is the tridiagonal matrix of d and e.
    for (const auto& c : numpy_cases("band")) {
        SCOPED_TRACE(c.name);
        const array2<double> full = matrix(c.a);
        const int n = c.n;
        array2<double> b = band_of(full, n, c.mb), q("q", 1, n, 1, n);
        array1<double> bd("d", 1, n), be("e", 1, n), be2("e2", 1, n);
        eis::bandr(n, c.mb, b, bd, be, be2, true, q);
        const array2<double> tt = tridiagonal_matrix(values_of(bd, n), values_of(be, n));
        // similarity_error gets no scale here, so the norm of the matrix goes into the bound
        // instead.
        EXPECT_LT(similarity_error(q, full, tt, n, 2), 16 * n * eps * norm_inf(full, n));
        EXPECT_LT(orthonormality_error(q, n, n), 16 * n * eps);
        // Starts at 2, the first row with a subdiagonal. The tolerance is relative to be2(i), so
        // where be2(i) is 0 the square of be(i) must be exactly 0.
        for (long i = 2; i <= n; ++i) EXPECT_NEAR(be2(i), be(i) * be(i), 4 * eps * be2(i));
    }
}

TEST(EispackBand, WidthRefusals) {
    const keep_eispack_state keep;
    const array2<double> t = tridiagonal_matrix({2, 2, 2}, {0, 1, 1});
    // The order is 3 throughout: 0 and -2 fall below the smallest width, and 4 is the first width
    // above the order.
    const struct {
        int mb;
        const char* message;
    } cases[] = {{0, " RSB - Fatal error!: MB <= 0"}, {-2, " RSB - Fatal error!: MB <= 0"},
                 {4, " RSB - Fatal error!: N < MB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mb);
        clear_eispack_state();
        // The fill values are markers for the checks after the call. a has four columns, so even
        // mb = 4 fits the array and the refusal has to come from the comparison of mb with n.
        array2<double> a("a", 1, 3, 1, 4, 5.0), z("z", 1, 3, 1, 3, -1.0);
        array1<double> w("w", 1, 3, -1.0);
        int ierr = 0;
        eis::rsb(3, c.mb, a, w, true, z, ierr);
        // The refusal code is 12 n, here 12 * 3. ierr went in as 0, so the call must have written
        // it.
        EXPECT_EQ(ierr, 36);
        EXPECT_TRUE(eis::err_eispack);
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), c.message);
        EXPECT_EQ(w(1), -1.0);
        EXPECT_EQ(a(1, 1), 5.0);
    }
    // bandr called with no band at all writes nothing.
    array2<double> a("a", 1, 3, 1, 1, 5.0), z("z", 1, 3, 1, 3, -1.0);
    array1<double> d("d", 1, 3, -1.0), e("e", 1, 3, -1.0), e2("e2", 1, 3, -1.0);
    // bandr has no error argument, so the untouched markers are the evidence that it returned
    // early.
    eis::bandr(3, 0, a, d, e, e2, true, z);
    EXPECT_EQ(d(1), -1.0);
    EXPECT_EQ(z(1, 1), -1.0);
}

// ---- generalized problems -------------------------------------------------------------------

using generalized_driver = void (*)(int, eis::mat_view<double>, eis::mat_view<double>, eis::vec_view<double>, bool,
                                    eis::mat_view<double>, int&);

// The residuals of the three problems: A x - lambda B x (rsg), A B x -
// lambda x (rsgab) and B A x - lambda x (rsgba), relative to |A| |B|.
double generalized_residual(int kind, const array2<double>& a, const array2<double>& b, int n,
                            const std::vector<double>& w, const array2<double>& z) {
    // Each column of z is tested as an eigenvector x, and the worst column decides the result.
    const double scale = norm_inf(a, n) * norm_inf(b, n);
    double worst = 0.0;
    for (long j = 1; j <= n; ++j) {
        // B x and A x are formed once per column; the product problems then apply the other matrix
        // to them. These vectors count from 0, the matrices from 1.
        std::vector<double> bx(n), ax(n);
        double rn = 0.0;
        for (long i = 1; i <= n; ++i)
            for (long k = 1; k <= n; ++k) {
                bx[i - 1] += b(i, k) * z(k, j);
                ax[i - 1] += a(i, k) * z(k, j);
            }
        double xn = 0.0;
        for (long i = 1; i <= n; ++i) {
            double lhs = 0.0, rhs = 0.0;
            // For n = 1 with A = 2, B = 3 and x = 1, kind 1 has bx = 3 and lhs = 2 * 3 = 6, which
            // matches the eigenvalue 6 of A B. Kind 2 multiplies in the other order, first A and
            // then B.
            if (kind == 0) {
                lhs = ax[i - 1];
                rhs = w[j - 1] * bx[i - 1];
            } else if (kind == 1) {
                for (long k = 1; k <= n; ++k) lhs += a(i, k) * bx[k - 1];
                rhs = w[j - 1] * z(i, j);
            } else {
                for (long k = 1; k <= n; ++k) lhs += b(i, k) * ax[k - 1];
                rhs = w[j - 1] * z(i, j);
            }
            rn = std::max(rn, std::fabs(lhs - rhs));
            xn = std::max(xn, std::fabs(z(i, j)));
        }
        // Dividing by the largest component makes the residual independent of how the driver
        // scaled the vector, which differs between the problems. The floor prevents a division by
        // zero.
        worst = std::max(worst, rn / std::max(xn, 1e-300));
    }
    return worst / scale;
}

// L^-1 Z with B = L L^T (the factor of reduc), by forward substitution.
array2<double> lower_solve(const array2<double>& b0, int n, const array2<double>& z) {
    // reduc is called for its factor alone; a is there because the call needs a first matrix.
    // Afterwards the strict lower triangle of b holds L and dl holds its diagonal.
    array2<double> a("a", 1, n, 1, n), b = b0, y("y", 1, n, 1, n);
    array1<double> dl("dl", 1, n);
    int ierr = -1;
    eis::reduc(n, a, b, dl, ierr);
    EXPECT_EQ(ierr, 0);
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) {
            // Rows must go upwards, since row i uses y(l, j) for l < i. With B = {{4, 2}, {2, 5}},
            // L has the diagonal 2, 2 and L(2,1) = 1; the column (2, 5) then gives y1 = 2 / 2 = 1
            // and y2 = (5 - 1 * 1) / 2 = 2.
            double s = z(i, j);
            for (long l = 1; l < i; ++l) s -= b(i, l) * y(l, j);
            // The divisor comes from dl, because the diagonal of L is not stored in b.
            y(i, j) = s / dl(i);
        }
    return y;
}

TEST(EispackGeneralized, RandomPairsAgainstNumpy) {
    const keep_eispack_state keep;
    clear_eispack_state();
    const struct {
        const char* name;
        generalized_driver run;
        int kind;
    } drivers[] = {{"rsg", eis::rsg, 0}, {"rsgab", eis::rsgab, 1}, {"rsgba", eis::rsgba, 2}};
    for (const auto& c : numpy_cases("generalized")) {
        for (const auto& d : drivers) {
            SCOPED_TRACE(std::string(d.name) + " " + c.name);
            const int n = c.n;
            const array2<double> a0 = matrix(c.a), b0 = matrix(c.b);
            // A B and B A have the same eigenvalues, so one list, w2, serves both product
            // problems.
            const std::vector<double>& expected = d.kind == 0 ? c.w : c.w2;
            // In a sorted list the largest magnitude sits at one of the two ends.
            const double scale = std::max(std::fabs(expected.front()), std::fabs(expected.back()));
            for (bool matz : {false, true}) {
                // Fresh copies for every run: the drivers work in the lower triangles of a and b,
                // so a second run on the same arrays would start from a factor instead of the
                // matrix.
                array2<double> a = a0, b = b0, z("z", 1, n, 1, n);
                array1<double> w("w", 1, n);
                int ierr = -1;
                d.run(n, a, b, w, matz, z, ierr);
                EXPECT_EQ(ierr, 0);
                EXPECT_LT(max_difference(values_of(w, n), expected, scale), 16 * n * eps) << matz;
                // The strict upper triangles of a and b are kept.
                for (long i = 1; i <= n; ++i)
                    for (long j = i + 1; j <= n; ++j) {
                        EXPECT_EQ(a(i, j), a0(i, j));
                        EXPECT_EQ(b(i, j), b0(i, j));
                    }
                if (!matz) continue;
                EXPECT_LT(generalized_residual(d.kind, a0, b0, n, values_of(w, n), z), 16 * n * eps);
                // Normalisation: Z^T B Z = I (rsg, rsgab: L^T x orthonormal),
                // or Y^T Y = I with Y = L^-1 Z (rsgba).
                const array2<double> y = d.kind < 2 ? z : lower_solve(b0, n, z);
                for (long j = 1; j <= n; ++j)
                    for (long k = 1; k <= n; ++k) {
                        double x = 0.0;
                        for (long i = 1; i <= n; ++i) {
                            // The sum uses b0, because the lower triangle of b holds the factor by
                            // now.
                            if (d.kind < 2)
                                for (long l = 1; l <= n; ++l) x += z(i, j) * b0(i, l) * z(l, k);
                            else
                                x += y(i, j) * y(i, k);
                        }
                        EXPECT_NEAR(x, j == k ? 1.0 : 0.0, 16 * n * eps * norm_inf(b0, n)) << j << "," << k;
                    }
            }
        }
    }
    EXPECT_FALSE(eis::err_eispack);
}

TEST(EispackGeneralized, IdentityMetricGivesTheStandardProblem) {
    for (const auto& c : numpy_cases("symmetric")) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        array2<double> a = matrix(c.a), b("b", 1, n, 1, n), z("z", 1, n, 1, n);
        eis::r8mat_identity(n, b);
        array1<double> w("w", 1, n);
        int ierr = -1;
        eis::rsg(n, a, b, w, true, z, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_LT(max_difference(values_of(w, n), rs_values(matrix(c.a), n), norm_inf(matrix(c.a), n)), 8 * n * eps);
    }
}

TEST(EispackGeneralized, CholeskyReductionsAndTheirFactor) {
    const keep_eispack_state keep;
    // The 9s below the diagonal differ from their mirror entries, so a read of the lower triangle
    // would show in the results.
    const array2<double> a0 = matrix({{4, 1, 2}, {9, 3, 0.5}, {9, 9, 5}});  // upper triangle read
    // Read by its upper triangle this is {{4, 2, 2}, {2, 5, 3}, {2, 3, 6}}. Its factor has the
    // diagonal 2, 2, 2 and L(2,1) = L(3,1) = L(3,2) = 1, for example L(3,2) = (3 - 1 * 1) / 2.
    const array2<double> b0 = matrix({{4, 2, 2}, {0, 5, 3}, {0, 0, 6}});
    // C = L^-1 A L^-T: a second call with -n and the factor of the first
    // skips the factorisation and gives the same C.
    array2<double> a1 = a0, b1 = b0, a2 = a0;
    array1<double> dl("dl", 1, 3);
    int ierr = -1;
    eis::reduc(3, a1, b1, dl, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(dl(1), 2.0);
    EXPECT_EQ(b1(2, 1), 1.0);  // L(2,1) = b(1,2) / 2
    // Snapshot of the factor, to show that the second call reads b1 without changing it.
    const array2<double> factor = b1;
    // The negative order tells reduc that b1 and dl already hold the factor, so both must come
    // unchanged from the first call. a2 is still the original A.
    eis::reduc(-3, a2, b1, dl, ierr);
    EXPECT_EQ(ierr, 0);
    // Equality is exact, as the same factor is applied to the same matrix. The comparison covers
    // the lower triangle, where reduc puts C.
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= i; ++j) EXPECT_EQ(a2(i, j), a1(i, j)) << i << j;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) EXPECT_EQ(b1(i, j), factor(i, j));
    // rebak gives v = L^-T y, so L^T v = y; rebakb gives x = L y.
    const array2<double> y = matrix({{1, 2}, {3, 4}, {5, 6}});
    array2<double> v = y, x = y;
    eis::rebak(3, b1, dl, 2, v);
    eis::rebakb(3, b1, dl, 2, x);
    for (long j = 1; j <= 2; ++j)
        for (long i = 1; i <= 3; ++i) {
            // Row i of L^T v and of L y, each started with its diagonal term from dl. For column 1
            // of y, (1, 3, 5), L y is 2, 2 * 3 + 1 = 7 and 2 * 5 + 1 + 3 = 14.
            double ltv = dl(i) * v(i, j), ly = dl(i) * y(i, j);
            for (long k = i + 1; k <= 3; ++k) ltv += b1(k, i) * v(k, j);
            for (long k = 1; k < i; ++k) ly += b1(i, k) * y(k, j);
            EXPECT_NEAR(ltv, y(i, j), 8 * eps * 6) << i << j;
            EXPECT_NEAR(x(i, j), ly, 8 * eps * 6) << i << j;
        }
    // No vectors: nothing changes.
    array2<double> same = y;
    eis::rebak(3, b1, dl, 0, same);
    eis::rebakb(3, b1, dl, 0, same);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 2; ++j) EXPECT_EQ(same(i, j), y(i, j));
}

TEST(EispackGeneralized, IndefiniteMetricIsRefused) {
    const keep_eispack_state keep;
    const array2<double> a0 = matrix({{1, 2, 3}, {2, 4, 5}, {3, 5, 6}});
    const struct {
        const char* name;
        generalized_driver run;
        const char* message;
    } cases[] = {
        {"rsg", eis::rsg,
         " RSG - Fatal error!: Error return from REDUC:  REDUC - Fatal error!: The matrix is not positive definite.."},
        {"rsgab", eis::rsgab,
         " RSGAB - Fatal error!: Error return from REDUC2 ->  REDUC2 - Fatal error!: The matrix is not positive "
         "definite."},
        {"rsgba", eis::rsgba,
         " RSGBA - Fatal error!: Error return from REDUC2 ->  REDUC2 - Fatal error!: The matrix is not positive "
         "definite."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A zero pivot is refused like a negative one: the metric has to be strictly positive
        // definite.
        for (double b11 : {0.0, -1.0}) {
            clear_eispack_state();
            array2<double> a = a0, b = matrix({{b11, 0, 0}, {0, 1, 0}, {0, 0, 1}}), z("z", 1, 3, 1, 3, -1.0);
            array1<double> w("w", 1, 3, -1.0);
            int ierr = 0;
            c.run(3, a, b, w, true, z, ierr);
            EXPECT_EQ(ierr, 22);
            EXPECT_TRUE(eis::err_eispack);
            EXPECT_EQ(eis::err_eispack_mess.trimmed(), c.message);
            // The refusal must come before any work on a, so the caller still has the whole
            // matrix.
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) EXPECT_EQ(a(i, j), a0(i, j));
            EXPECT_EQ(w(1), -1.0);
        }
    }
    // The reductions themselves.
    const struct {
        // The reductions take dl where the drivers take w, matz and z, hence a second pointer
        // type.
        void (*run)(int, eis::mat_view<double>, eis::mat_view<double>, eis::vec_view<double>, int&);
        const char* message;
    } reductions[] = {{eis::reduc, " REDUC - Fatal error!: The matrix is not positive definite.."},
                      {eis::reduc2, " REDUC2 - Fatal error!: The matrix is not positive definite."}};
    for (const auto& r : reductions) {
        clear_eispack_state();
        // Positive at (1,1), not at (2,2): the factor stops in row 2.
        array2<double> a = a0, b = matrix({{4, 2, 0}, {0, 1, 0}, {0, 0, 1}});
        array1<double> dl("dl", 1, 3, -1.0);
        int ierr = 0;
        r.run(3, a, b, dl, ierr);
        // The same code as for a failure in row 1, so ierr does not tell which row stopped the
        // factorisation.
        EXPECT_EQ(ierr, 22);
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), r.message);
        EXPECT_EQ(dl(1), 2.0);
        EXPECT_EQ(b(2, 1), 1.0);
        EXPECT_EQ(dl(2), -1.0);
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) EXPECT_EQ(a(i, j), a0(i, j));
    }
}

TEST(EispackGeneralized, IterationFailuresAndEmptyOrders) {
    const keep_eispack_state keep;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaNs sit in A alone. The metric is the identity, so the factorisation succeeds and the
    // failure arises in the eigenvalue iteration.
    const array2<double> a0 = matrix({{nan, 1, 2}, {1, nan, 3}, {2, 3, nan}});
    const struct {
        generalized_driver run;
        const char* message;
    } cases[] = {{eis::rsg, " RSG - Warning!: Error return from TQLRAT"},
                 {eis::rsgab, " RSGAB - Fatal error!: Error return from TQLRAT"},
                 {eis::rsgba, " RSGBA - Fatal error!: Error return from TQLRAT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        clear_eispack_state();
        array2<double> a = a0, b("b", 1, 3, 1, 3), z("z", 1, 3, 1, 3);
        eis::r8mat_identity(3, b);
        array1<double> w("w", 1, 3);
        int ierr = 0;
        // No vectors are asked for, which leads to the TQLRAT path named in the messages.
        c.run(3, a, b, w, false, z, ierr);
        EXPECT_EQ(ierr, 1);
        EXPECT_TRUE(eis::err_eispack);
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), c.message);
    }
    // NaN in the band: the rational QL iteration gives up.
    clear_eispack_state();
    // Width 2 keeps the diagonal and the first subdiagonal of a0; the corner value 2 lies outside
    // the band.
    band_result r = run_rsb(a0, 3, 2, false);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_EQ(eis::err_eispack_mess.trimmed(), " RSB - Fatal error!: Error return from TQLRAT");
    // Orders below 1: nothing.
    clear_eispack_state();
    // One element per array with its own value, so the checks at the end show which array was
    // written.
    array2<double> a("a", 1, 1, 1, 1, 5.0), b("b", 1, 1, 1, 1, 6.0), z("z", 1, 1, 1, 1, 7.0);
    array1<double> w("w", 1, 1, 8.0), d("d", 1, 1, 9.0);
    // The calls share these arrays by reference. The reductions ignore the order they are handed
    // and pass 0, because a negative order has a meaning of its own there: -1 would be order 1
    // with a factor already present.
    expect_empty_orders({
        {"rsb", [&](int n, int& ierr) { eis::rsb(n, 1, a, w, true, z, ierr); }},
        {"rsg", [&](int n, int& ierr) { eis::rsg(n, a, b, w, true, z, ierr); }},
        {"rsgab", [&](int n, int& ierr) { eis::rsgab(n, a, b, w, true, z, ierr); }},
        {"rsgba", [&](int n, int& ierr) { eis::rsgba(n, a, b, w, true, z, ierr); }},
        // |n| < 1: no factor to use either.
        {"reduc", [&](int, int& ierr) { eis::reduc(0, a, b, d, ierr); }},
        {"reduc2", [&](int, int& ierr) { eis::reduc2(0, a, b, d, ierr); }},
    });
    // These three have no error argument and so cannot join the list above. d can stand for all
    // the vectors at once, since nothing may be written.
    for (int n : {0, -1}) {
        eis::bandr(n, 1, a, d, d, d, true, z);
        eis::rebak(n, b, d, 1, z);
        eis::rebakb(n, b, d, 1, z);
    }
    EXPECT_EQ(a(1, 1), 5.0);
    EXPECT_EQ(b(1, 1), 6.0);
    EXPECT_EQ(z(1, 1), 7.0);
    EXPECT_EQ(w(1), 8.0);
    EXPECT_EQ(d(1), 9.0);
    EXPECT_FALSE(eis::err_eispack);
}

} // namespace
