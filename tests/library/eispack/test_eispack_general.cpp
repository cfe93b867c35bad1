// The real general eigenproblem: the drivers rg_ort and rg_elm on matrices
// of known spectrum and on random matrices against numpy's LAPACK, the
// balancing, the reductions and their back-transformations, the failure of
// the QR iteration, and inverse iteration (invit).
#include <cmath>
#include <limits>
#include <numbers>

#include "library/eispack/test_eispack_support.h"

namespace {

using namespace krsl_test;

using driver_fn = void (*)(int, eis::mat_view<double>, eis::vec_view<double>, eis::vec_view<double>, bool,
                        eis::mat_view<double>, int&);

struct named_driver {
    const char* name;
    driver_fn run;
};
const named_driver drivers[] = {{"rg_ort", eis::rg_ort}, {"rg_elm", eis::rg_elm}};

// What a driver returns for a matrix: the eigenvalues with and without
// vectors (they must agree to the last bit: the QR iteration is the same),
// the vectors, and the residual against the matrix as given.
struct general_result {
    array1<double> wr{"wr"}, wi{"wi"};
    array2<double> z{"z"};
    int ierr = -1;
    double residual = 0.0;
};

general_result solve(const named_driver& d, const rows_type& rows) {
    const array2<double> a0 = matrix(rows);
    const int n = static_cast<int>(rows.size());
    general_result r;
    r.wr.allocate(1, n);
    r.wi.allocate(1, n);
    r.z.allocate(1, n, 1, n);
    array2<double> a = a0;
    d.run(n, a, r.wr, r.wi, true, r.z, r.ierr);
    EXPECT_EQ(r.ierr, 0) << d.name;
    array1<double> wr2("wr2", 1, n), wi2("wi2", 1, n);
    array2<double> b = a0, unused("unused", 1, 1, 1, 1);
    int ierr2 = -1;
    d.run(n, b, wr2, wi2, false, unused, ierr2);
    EXPECT_EQ(ierr2, 0) << d.name;
    for (long i = 1; i <= n; ++i) {
        EXPECT_EQ(wr2(i), r.wr(i)) << d.name << " value " << i;
        EXPECT_EQ(wi2(i), r.wi(i)) << d.name << " value " << i;
    }
    r.residual = general_residual(a0, n, r.wr, r.wi, r.z);
    return r;
}

// The positive imaginary part of a pair comes first.
void expect_pairs_ordered(const general_result& r, long n, const char* name) {
    for (long j = 1; j <= n; ++j) {
        if (r.wi(j) == 0.0) continue;
        ASSERT_GT(r.wi(j), 0.0) << name << " place " << j;
        ASSERT_LT(j, n);
        EXPECT_EQ(r.wi(j + 1), -r.wi(j)) << name;
        EXPECT_EQ(r.wr(j + 1), r.wr(j)) << name;
        ++j;
    }
}

rows_type rotation_about(const double u[3], double t) {
    const double c = std::cos(t), s = std::sin(t);
    rows_type r(3, std::vector<double>(3));
    const double ux[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0.0) + s * ux[i][j] + (1 - c) * u[i] * u[j];
    return r;
}

TEST(EispackRealGeneral, AnalyticSpectra) {
    const keep_eispack_state keep;
    const double pi = std::numbers::pi;
    const double axis[3] = {2.0 / 7.0, 3.0 / 7.0, 6.0 / 7.0};
    rows_type toeplitz(6, std::vector<double>(6, 0.0));
    std::vector<cplx> toeplitz_values;
    for (int i = 0; i < 6; ++i) {
        toeplitz[i][i] = 2.0;
        if (i > 0) toeplitz[i][i - 1] = -1.0;
        if (i < 5) toeplitz[i][i + 1] = -1.5;  // not symmetric: products 1.5
        toeplitz_values.emplace_back(2.0 - 2.0 * std::sqrt(1.5) * std::cos((i + 1) * pi / 7.0), 0.0);
    }
    const struct {
        const char* name;
        rows_type a;
        std::vector<cplx> values;  // in the order expected, when ordered is true
        bool ordered;
    } cases[] = {
        {"order 1", {{5.0}}, {{5.0, 0.0}}, true},
        {"diagonal", {{3, 0, 0}, {0, -1, 0}, {0, 0, 2}}, {{3, 0}, {-1, 0}, {2, 0}}, true},
        {"upper triangular", {{1, 2, 3}, {0, 4, 5}, {0, 0, 6}}, {{1, 0}, {4, 0}, {6, 0}}, true},
        {"zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 0}, {0, 0}, {0, 0}}, true},
        {"plane rotation", {{0, -1}, {1, 0}}, {{0, 1}, {0, -1}}, true},
        {"rotation by 1 about an axis", rotation_about(axis, 1.0),
         {{1, 0}, {std::cos(1.0), std::sin(1.0)}, {std::cos(1.0), -std::sin(1.0)}}, false},
        {"rotation by 2.5 about an axis", rotation_about(axis, 2.5),
         {{1, 0}, {std::cos(2.5), std::sin(2.5)}, {std::cos(2.5), -std::sin(2.5)}}, false},
        {"cyclic permutation", {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
         {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}, false},
        // (x - 1)(x - 2)(x - 3)(x + 4) and (x^2 - 2x + 5)(x - 3).
        {"companion, real roots", {{2, 13, -38, 24}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
         {{1, 0}, {2, 0}, {3, 0}, {-4, 0}}, false},
        {"companion, complex roots", {{5, -11, 15}, {1, 0, 0}, {0, 1, 0}}, {{1, 2}, {1, -2}, {3, 0}}, false},
        {"tridiagonal Toeplitz", toeplitz, toeplitz_values, false},
        {"badly balanced", {{1, 256}, {1.0 / 256, 1}}, {{0, 0}, {2, 0}}, false},
    };
    for (const auto& d : drivers) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(d.name) + ": " + c.name);
            clear_eispack_state();
            const long n = static_cast<long>(c.a.size());
            const general_result r = solve(d, c.a);
            EXPECT_FALSE(eis::err_eispack);
            EXPECT_LT(r.residual, 20 * eps);
            expect_pairs_ordered(r, n, c.name);
            if (c.ordered) {
                for (long j = 1; j <= n; ++j) {
                    EXPECT_NEAR(r.wr(j), c.values[j - 1].real(), 8 * eps) << j;
                    EXPECT_NEAR(r.wi(j), c.values[j - 1].imag(), 8 * eps) << j;
                }
            } else {
                EXPECT_LT(spectrum_distance(c.values, spectrum(r.wr, r.wi, n)),
                          50 * eps * std::max(1.0, norm_inf(matrix(c.a), n)));
            }
        }
    }
}

TEST(EispackRealGeneral, VectorsOfSpecialMatrices) {
    const keep_eispack_state keep;
    for (const auto& d : drivers) {
        SCOPED_TRACE(d.name);
        // Order 1: the vector 1.
        general_result r = solve(d, {{-2.5}});
        EXPECT_EQ(r.z(1, 1), 1.0);
        // Diagonal: the unit vectors of the diagonal elements.
        r = solve(d, {{3, 0, 0}, {0, -1, 0}, {0, 0, 2}});
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) EXPECT_EQ(r.z(i, j), i == j ? 1.0 : 0.0) << i << j;
        // Zero matrix: no back substitution, z is the identity.
        r = solve(d, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) EXPECT_EQ(r.z(i, j), i == j ? 1.0 : 0.0) << i << j;
        // A rotation of space: the column of eigenvalue 1 lies along the axis.
        const double axis[3] = {2.0 / 7.0, 3.0 / 7.0, 6.0 / 7.0};
        r = solve(d, rotation_about(axis, 1.0));
        long k = 0;
        for (long j = 1; j <= 3; ++j)
            if (r.wi(j) == 0.0) k = j;
        ASSERT_GT(k, 0);
        EXPECT_NEAR(r.wr(k), 1.0, 4 * eps);
        const double zx = r.z(1, k), zy = r.z(2, k), zz = r.z(3, k);
        const double len = std::sqrt(zx * zx + zy * zy + zz * zz);
        const double cross[3] = {zy * axis[2] - zz * axis[1], zz * axis[0] - zx * axis[2], zx * axis[1] - zy * axis[0]};
        for (double x : cross) EXPECT_NEAR(x / len, 0.0, 10 * eps);
    }
}

TEST(EispackRealGeneral, RandomMatricesAgainstNumpy) {
    const keep_eispack_state keep;
    for (const auto& c : numpy_cases("general")) {
        for (const auto& d : drivers) {
            SCOPED_TRACE(std::string(d.name) + " " + c.name);
            clear_eispack_state();
            const general_result r = solve(d, c.a);
            const double an = norm_inf(matrix(c.a), c.n);
            EXPECT_FALSE(eis::err_eispack);
            expect_pairs_ordered(r, c.n, c.name.c_str());
            // The badly scaled matrix has eigenvalues of very different
            // sizes; each is then as good as the balanced matrix allows.
            EXPECT_LT(spectrum_distance(c.cw, spectrum(r.wr, r.wi, c.n)) / an, 20 * c.n * eps);
            EXPECT_LT(r.residual, 10 * c.n * eps);
        }
    }
}

TEST(EispackBalancing, PowersOfSixteenAndIsolatedEigenvalues) {
    array2<double> a = matrix({{1, 256}, {1.0 / 256, 1}});
    array1<double> scale("scale", 1, 2);
    int low = 0, igh = 0;
    eis::balanc(2, a, low, igh, scale);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(igh, 2);
    EXPECT_EQ(scale(1), 256.0);
    EXPECT_EQ(scale(2), 1.0);
    for (long i = 1; i <= 2; ++i)
        for (long j = 1; j <= 2; ++j) EXPECT_EQ(a(i, j), 1.0);  // exact: powers of 16
    // balbak carries the vectors (1, 1) and (1, -1) of the balanced matrix back.
    array2<double> z = matrix({{1, 1}, {1, -1}});
    eis::balbak(2, low, igh, scale, 2, z);
    EXPECT_EQ(z(1, 1), 256.0);
    EXPECT_EQ(z(2, 1), 1.0);
    eis::balbak(2, low, igh, scale, 0, z);  // no vectors: nothing
    EXPECT_EQ(z(1, 1), 256.0);

    // An upper triangular matrix: every eigenvalue isolated by permutation.
    array2<double> t = matrix({{1, 2, 3}, {0, 4, 5}, {0, 0, 6}});
    array1<double> s3("scale", 1, 3);
    eis::balanc(3, t, low, igh, s3);
    EXPECT_EQ(low, igh);
    // A lower triangular one: the rows are pushed down; the permutation is
    // recorded, and balbak undoes it.
    array2<double> lt = matrix({{1, 0, 0}, {2, 4, 0}, {3, 5, 6}});
    const array2<double> lt0 = lt;
    eis::balanc(3, lt, low, igh, s3);
    EXPECT_EQ(low, igh);
    // The permuted matrix has the same diagonal elements in other places.
    std::vector<double> diag{lt(1, 1), lt(2, 2), lt(3, 3)};
    std::sort(diag.begin(), diag.end());
    EXPECT_EQ(diag, (std::vector<double>{1, 4, 6}));
    // Permutation undone: the identity back-transformed is P, and P^T A P
    // is the balanced matrix.
    array2<double> p("p", 1, 3, 1, 3);
    eis::r8mat_identity(3, p);
    eis::balbak(3, low, igh, s3, 3, p);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) {
            double x = 0.0;
            for (long k = 1; k <= 3; ++k)
                for (long l = 1; l <= 3; ++l) x += p(k, i) * lt0(k, l) * p(l, j);
            EXPECT_EQ(x, lt(i, j)) << i << j;
        }
}

TEST(EispackReductions, ElementaryPivotsAndAccumulations) {
    // Two candidate pivots of equal magnitude: the lower-numbered row wins.
    array2<double> a = matrix({{1, 2, 3}, {2, 5, 6}, {-2, 8, 9}});
    array1<int> ind("ind", 1, 3);
    eis::elmhes(3, 1, 3, a, ind);
    EXPECT_EQ(ind(2), 2);
    array2<double> b = matrix({{1, 2, 3}, {2, 5, 6}, {-3, 8, 9}});
    eis::elmhes(3, 1, 3, b, ind);
    EXPECT_EQ(ind(2), 3);

    // Each reduction with its accumulation: Z^-1 A Z is the Hessenberg
    // matrix (Z H = A Z), for random matrices.
    for (const auto& c : numpy_cases("general")) {
        SCOPED_TRACE(c.name);
        const array2<double> a0 = matrix(c.a);
        const int n = c.n;
        const double an = norm_inf(a0, n);
        for (int kind = 0; kind < 2; ++kind) {
            array2<double> h = a0, z("z", 1, n, 1, n);
            array1<double> ort("ort", 1, n);
            array1<int> piv("ind", 1, n);
            if (kind == 0) {
                eis::orthes(n, 1, n, h, ort);
                eis::ortran(n, 1, n, h, ort, z);
                EXPECT_LT(orthonormality_error(z, n, n), 10 * n * eps);
            } else {
                eis::elmhes(n, 1, n, h, piv);
                eis::eltran(n, 1, n, h, piv, z);
            }
            // h below the subdiagonal holds the transformations, not zeros.
            double worst = 0.0;
            for (long i = 1; i <= n; ++i)
                for (long j = 1; j <= n; ++j) {
                    double zh = 0.0, az = 0.0;
                    for (long k = 1; k <= std::min<long>(n, j + 1); ++k) zh += z(i, k) * h(k, j);
                    for (long k = 1; k <= n; ++k) az += a0(i, k) * z(k, j);
                    worst = std::max(worst, std::fabs(zh - az));
                }
            EXPECT_LT(worst / an, 50 * n * eps) << (kind == 0 ? "orthes" : "elmhes");
        }
    }
}

TEST(EispackReductions, BackTransformationsOfHessenbergVectors) {
    for (const auto& c : numpy_cases("general")) {
        SCOPED_TRACE(c.name);
        const array2<double> a0 = matrix(c.a);
        const int n = c.n;
        for (int kind = 0; kind < 2; ++kind) {
            array2<double> h = a0;
            array1<double> ort("ort", 1, n);
            array1<int> piv("ind", 1, n);
            if (kind == 0)
                eis::orthes(n, 1, n, h, ort);
            else
                eis::elmhes(n, 1, n, h, piv);
            // The eigenvectors of the Hessenberg matrix itself.
            array2<double> hh("hh", 1, n, 1, n), z("z", 1, n, 1, n);
            for (long i = 1; i <= n; ++i)
                for (long j = 1; j <= n; ++j) hh(i, j) = j >= i - 1 ? h(i, j) : 0.0;
            const array2<double> hessenberg = hh;
            array1<double> wr("wr", 1, n), wi("wi", 1, n);
            eis::r8mat_identity(n, z);
            int ierr = -1;
            eis::hqr2(n, 1, n, hh, wr, wi, z, ierr);
            ASSERT_EQ(ierr, 0);
            EXPECT_LT(general_residual(hessenberg, n, wr, wi, z), 50 * n * eps);
            // Carried back, they are the eigenvectors of A.
            if (kind == 0)
                eis::ortbak(n, 1, n, h, ort, n, z);
            else
                eis::elmbak(n, 1, n, h, piv, n, z);
            EXPECT_LT(general_residual(a0, n, wr, wi, z), 50 * n * eps) << (kind == 0 ? "ortbak" : "elmbak");
        }
    }
    // No vectors, or no step of the reduction: nothing changes.
    array2<double> a = matrix({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}});
    array1<double> ort("ort", 1, 3);
    array1<int> piv("ind", 1, 3);
    eis::orthes(3, 1, 3, a, ort);
    array2<double> z = matrix({{1, 2}, {3, 4}, {5, 6}});
    const array2<double> z0 = z;
    eis::ortbak(3, 1, 3, a, ort, 0, z);
    eis::ortbak(3, 2, 3, a, ort, 2, z);
    eis::elmbak(3, 1, 3, a, piv, 0, z);
    eis::elmbak(3, 1, 2, a, piv, 2, z);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 2; ++j) EXPECT_EQ(z(i, j), z0(i, j));
}

TEST(EispackRealGeneral, QrFailureIsReportedExactly) {
    const keep_eispack_state keep;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Row 4 isolates the eigenvalue 9 (balanc pushes it to the end); the
    // block of rows 1..3 holds a NaN, on which the QR iteration cannot
    // converge: its budget of 30 n iterations runs out at place 3.
    const rows_type rows = {{nan, 1, 2, 5}, {1, 2, 3, 6}, {4, 1, 3, 7}, {0, 0, 0, 9}};
    const struct {
        const char* driver;
        driver_fn run;
        bool matz;
        const char* message;
    } cases[] = {
        {"rg_ort", eis::rg_ort, true, " RG_ORT: Error return from HQR2"},
        {"rg_ort", eis::rg_ort, false, " RG_ORT: Error return from HQR"},
        {"rg_elm", eis::rg_elm, true, " RG_ELM - Fatal error!: Error return from HQR2"},
        {"rg_elm", eis::rg_elm, false, " RG_ELM - Fatal error!: Error return from HQR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + (c.matz ? " with vectors" : " values"));
        clear_eispack_state();
        array2<double> a = matrix(rows), z("z", 1, 4, 1, 4, -5.0);
        array1<double> wr("wr", 1, 4, -77.0), wi("wi", 1, 4, -77.0);
        int ierr = 0;
        c.run(4, a, wr, wi, c.matz, z, ierr);
        EXPECT_EQ(ierr, 3);
        EXPECT_TRUE(eis::err_eispack);
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), c.message);
        // Places low..ierr keep what the caller's arrays held; the isolated
        // place is correct.
        for (long i = 1; i <= 3; ++i) {
            EXPECT_EQ(wr(i), -77.0) << i;
            EXPECT_EQ(wi(i), -77.0) << i;
        }
        EXPECT_EQ(wr(4), 9.0);
        EXPECT_EQ(wi(4), 0.0);
        // A later successful call leaves the failure on record.
        array2<double> g = matrix({{0, -1}, {1, 0}});
        c.run(2, g, wr, wi, c.matz, z, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_TRUE(eis::err_eispack);
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), c.message);
    }
}

TEST(EispackRealGeneral, ElementsThatAreNotFiniteEndTheCall) {
    // A row or column norm that is not finite leaves the balancing with
    // nothing to scale (the published loops would scale that row by 1 for
    // ever); the QR iteration then runs out of its budget on a NaN.
    const keep_eispack_state keep;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const auto& d : drivers)
        for (double bad : {nan, inf, -inf})
            for (int place = 0; place < 2; ++place) {
                SCOPED_TRACE(std::string(d.name) + " " + std::to_string(bad) + " at " + std::to_string(place));
                array2<double> a = matrix({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}), z("z", 1, 3, 1, 3);
                (place == 0 ? a(1, 2) : a(3, 1)) = bad;
                array1<double> scale("scale", 1, 3), wr("wr", 1, 3), wi("wi", 1, 3);
                array2<double> b = a;
                int low = 0, igh = 0;
                eis::balanc(3, b, low, igh, scale);
                EXPECT_EQ(low, 1);
                EXPECT_EQ(igh, 3);
                for (long i = 1; i <= 3; ++i) EXPECT_EQ(scale(i), 1.0);
                clear_eispack_state();
                int ierr = 0;
                d.run(3, a, wr, wi, true, z, ierr);
                EXPECT_EQ(ierr, 3);
                EXPECT_TRUE(eis::err_eispack);
            }
}

TEST(EispackRealGeneral, EmptyOrderReturnsAtOnce) {
    const keep_eispack_state keep;
    clear_eispack_state();
    array2<double> a("a", 1, 1, 1, 1, 3.0), z("z", 1, 1, 1, 1, 4.0);
    array1<double> wr("wr", 1, 1, 5.0), wi("wi", 1, 1, 6.0);
    krsl_text_records::fixed_array1<bool, 1, 1> select{true};
    int m = 99, low = 7, igh = 8;
    expect_empty_orders({
        {"rg_ort", [&](int n, int& ierr) { eis::rg_ort(n, a, wr, wi, true, z, ierr); }},
        {"rg_elm", [&](int n, int& ierr) { eis::rg_elm(n, a, wr, wi, true, z, ierr); }},
        {"hqr", [&](int n, int& ierr) { eis::hqr(n, 1, 1, a, wr, wi, ierr); }},
        {"hqr2", [&](int n, int& ierr) { eis::hqr2(n, 1, 1, a, wr, wi, z, ierr); }},
        {"invit", [&](int n, int& ierr) { eis::invit(n, a, wr, wi, select, 1, m, z, ierr); }},
    });
    EXPECT_EQ(m, 0);
    array1<int> ind("ind", 1, 1, 5);
    for (int n : {0, -2}) {
        eis::balanc(n, a, low, igh, wr);
        eis::balbak(n, 1, 1, wr, 1, z);
        eis::orthes(n, 1, 1, a, wr);
        eis::ortran(n, 1, 1, a, wr, z);
        eis::ortbak(n, 1, 1, a, wr, 1, z);
        eis::elmhes(n, 1, 1, a, ind);
        eis::eltran(n, 1, 1, a, ind, z);
        eis::elmbak(n, 1, 1, a, ind, 1, z);
    }
    EXPECT_EQ(low, 7);
    EXPECT_EQ(igh, 8);
    EXPECT_EQ(ind(1), 5);
    EXPECT_EQ(a(1, 1), 3.0);
    EXPECT_EQ(z(1, 1), 4.0);
    EXPECT_EQ(wr(1), 5.0);
    EXPECT_EQ(wi(1), 6.0);
    EXPECT_FALSE(eis::err_eispack);
}

// ---- inverse iteration -----------------------------------------------------------------------

// The largest |H x - lambda x| / (|H| |x|) over the columns of invit: one
// column per selected real eigenvalue, two (real part, imaginary part) per
// complex one, in the order of the selected eigenvalues.
double invit_residual(const array2<double>& h, int n, const array1<double>& wr, const array1<double>& wi,
                      const std::vector<int>& selected, const array2<double>& z) {
    long col = 1;
    double worst = 0.0;
    for (int k : selected) {
        const bool pair = wi(k) != 0.0;
        const cplx lambda(wr(k), wi(k));
        auto x = [&](long r) { return cplx(z(r, col), pair ? z(r, col + 1) : 0.0); };
        double xn = 0.0, rn = 0.0;
        for (long i = 1; i <= n; ++i) {
            cplx r = -lambda * x(i);
            for (long j = 1; j <= n; ++j) r += h(i, j) * x(j);
            rn += std::norm(r);
            xn += std::norm(x(i));
        }
        EXPECT_GT(xn, 0.0) << "eigenvalue " << k;
        worst = std::max(worst, std::sqrt(rn / xn) / norm_inf(h, n));
        col += pair ? 2 : 1;
    }
    return worst;
}

TEST(EispackInvit, SelectedVectorsOfRandomHessenbergMatrices) {
    for (const auto& c : numpy_cases("general")) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        array2<double> h = matrix(c.a);
        array1<double> ort("ort", 1, n);
        eis::orthes(n, 1, n, h, ort);
        const array2<double> reduced = h;  // with the Householder vectors below
        array2<double> hess("hess", 1, n, 1, n);
        for (long i = 1; i <= n; ++i)
            for (long j = 1; j <= n; ++j) hess(i, j) = j >= i - 1 ? h(i, j) : 0.0;
        array2<double> work = hess;
        array1<double> wr("wr", 1, n), wi("wi", 1, n);
        int ierr = -1;
        eis::hqr(n, 1, n, work, wr, wi, ierr);
        ASSERT_EQ(ierr, 0);
        // Every eigenvalue selected: the second member of each pair is
        // deselected, and the pair takes two columns.
        krsl_text_records::fixed_array1<bool, 1, 16> select;
        select.fill(true);
        array2<double> z("z", 1, n, 1, n);
        int m = 0;
        eis::invit(n, hess, wr, wi, eis::vec_view<bool>(select.data(), n), n, m, z, ierr);
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(m, n);
        std::vector<int> selected;
        for (int k = 1; k <= n; ++k) {
            if (wi(k) < 0.0) {
                EXPECT_FALSE(select(k)) << k;
            }
            if (select(k)) selected.push_back(k);
        }
        EXPECT_LT(invit_residual(hess, n, wr, wi, selected, z), 100 * n * eps);
        // Carried back by ortbak, eigenvectors of A.
        array1<double> ort2 = ort;
        eis::ortbak(n, 1, n, reduced, ort2, m, z);
        EXPECT_LT(invit_residual(matrix(c.a), n, wr, wi, selected, z), 100 * n * eps);
    }
}

TEST(EispackInvit, CloseEigenvaluesPairsAndCapacity) {
    // Two equal eigenvalues, both selected: the second shift is moved up by
    // eps |A| and stored back, and the second vector is another one of the
    // eigenspace (the first is that of the leading block, which splits off).
    const array2<double> t = matrix({{3, 1, 0}, {1, 3, 0}, {0, 0, 2}});
    array1<double> wr = vector_of({2, 4, 2}, "wr"), wi = vector_of({0, 0, 0}, "wi");
    krsl_text_records::fixed_array1<bool, 1, 3> select{true, false, true};
    array2<double> z("z", 1, 3, 1, 3);
    int m = 0, ierr = -1;
    eis::invit(3, t, wr, wi, select, 3, m, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(wr(1), 2.0);
    EXPECT_GT(wr(3), 2.0);
    EXPECT_LE(wr(3) - 2.0, 2 * 4.0 * eps);  // eps3 = eps |A| with |A| = 4
    // Column 1 along (1, -1, 0), column 2 with a component along (0, 0, 1):
    // independent, each scaled so that its largest component is 1, and
    // both eigenvectors of 2.
    EXPECT_EQ(std::max(std::fabs(z(1, 1)), std::fabs(z(2, 1))), 1.0);
    EXPECT_NEAR(z(1, 1) + z(2, 1), 0.0, 10 * eps);
    EXPECT_EQ(z(3, 1), 0.0);
    EXPECT_EQ(z(3, 2), 1.0);
    EXPECT_LT(invit_residual(t, 3, vector_of({2, 4, 2}), wi, {1, 3}, z), 10 * eps);

    // A conjugate pair, both members selected: two columns, the second
    // member deselected; the vector is that of +i, normalised to 1 + 0i.
    const array2<double> rot = matrix({{0, -1}, {1, 0}});
    array1<double> pr = vector_of({0, 0}, "wr"), pi = vector_of({1, -1}, "wi");
    krsl_text_records::fixed_array1<bool, 1, 2> both{true, true};
    array2<double> zp("z", 1, 2, 1, 2);
    eis::invit(2, rot, pr, pi, both, 2, m, zp, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(m, 2);
    EXPECT_TRUE(both(1));
    EXPECT_FALSE(both(2));
    // A (x + i y) = i (x + i y): A x = -y and A y = x.
    for (long i = 1; i <= 2; ++i) {
        double ax = 0.0, ay = 0.0;
        for (long k = 1; k <= 2; ++k) {
            ax += rot(i, k) * zp(k, 1);
            ay += rot(i, k) * zp(k, 2);
        }
        EXPECT_NEAR(ax, -zp(i, 2), 10 * eps);
        EXPECT_NEAR(ay, zp(i, 1), 10 * eps);
    }
    bool unit = false;
    for (long i = 1; i <= 2; ++i) unit = unit || (zp(i, 1) == 1.0 && zp(i, 2) == 0.0);
    EXPECT_TRUE(unit);

    // A shift that is not a number gives no acceptable vector: -k, its
    // column zero, the other vectors computed.
    array1<double> nr = vector_of({2, std::numeric_limits<double>::quiet_NaN(), 3}, "wr");
    krsl_text_records::fixed_array1<bool, 1, 3> all{true, true, true};
    array2<double> zn("z", 1, 3, 1, 3, 7.0);
    eis::invit(3, matrix({{2, 1, 0}, {0, 2.5, 1}, {0, 0, 3}}), nr, vector_of({0, 0, 0}), all, 3, m, zn, ierr);
    EXPECT_EQ(ierr, -2);
    EXPECT_EQ(m, 3);
    for (long i = 1; i <= 3; ++i) EXPECT_EQ(zn(i, 2), 0.0) << i;
    EXPECT_EQ(zn(1, 1), 1.0);  // (1, 0, 0) for 2
    // (2, 2, 1) for 3, divided by its largest component (one of the first two).
    EXPECT_EQ(std::max(zn(1, 3), zn(2, 3)), 1.0);
    EXPECT_NEAR(zn(1, 3) - zn(2, 3), 0.0, 10 * eps);
    EXPECT_NEAR(zn(3, 3), 0.5, 10 * eps);

    // Too few columns for the pair: -(2n + 1), no column claimed.
    krsl_text_records::fixed_array1<bool, 1, 2> first{true, false};
    eis::invit(2, rot, pr, pi, first, 1, m, zp, ierr);
    EXPECT_EQ(ierr, -5);
    EXPECT_EQ(m, 0);
}

} // namespace
