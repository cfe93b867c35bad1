// The complex general eigenproblem: the QR path (cbal, corth, comqr,
// comqr2, cbabk2, cortb, cg_qr), the LR path (comhes, comlr, comlr2,
// combak, cg_lr) and complex inverse iteration (cinvit), against numpy
// (zgeev), against each other and on matrices whose eigensystems are known.
#include <limits>

#include "test_eispack_lapack.h"

namespace {

using namespace krsl_test;

// Selections (a std::vector<bool> has no elements to view).
using flags = krsl_text_records::fixed_array1<bool, 1, 16>;
eis::cvec_view<bool> view(const flags& f, long n) { return eis::cvec_view<bool>(f.data(), n); }

using driver = void (*)(int, eis::mat_view<double>, eis::mat_view<double>, eis::vec_view<double>,
                        eis::vec_view<double>, bool, eis::mat_view<double>, eis::mat_view<double>, int&);

struct driver_case {
    const char* name;
    driver run;
};
const driver_case drivers[] = {{"cg_qr", eis::cg_qr}, {"cg_lr", eis::cg_lr}};

struct solution {
    array1<double> wr, wi;
    complex_matrix z;
    int ierr = -99;
    explicit solution(long n) : wr("wr", 1, n), wi("wi", 1, n), z(n, "z") {}
};

solution solve(const driver_case& d, const complex_matrix& a, long n, bool matz) {
    complex_matrix work = a;
    solution s(n);
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) s.z.set(i, j, cplx(7.0, -7.0));
    d.run(static_cast<int>(n), work.re, work.im, s.wr, s.wi, matz, s.z.re, s.z.im, s.ierr);
    return s;
}

double max_modulus_row_sum(const complex_matrix& a, long n) {
    double an = 0.0;
    for (long i = 1; i <= n; ++i) {
        double r = 0.0;
        for (long j = 1; j <= n; ++j) r += std::abs(a.at(i, j));
        an = std::max(an, r);
    }
    return an;
}

// Both drivers on the numpy cases: the eigenvalues match zgeev, the
// eigenpairs have residuals of a few eps |A|, the value-only call gives the
// same eigenvalues and leaves the vector arrays untouched.
TEST(EispackComplex, DriversAgainstNumpy) {
    keep_eispack_state keep;
    for (const auto& c : lapack_cases("complex")) {
        const complex_matrix a = complex_of(c.a);
        const long n = c.n;
        const double an = max_modulus_row_sum(a, n);
        for (const auto& d : drivers) {
            SCOPED_TRACE(std::string(d.name) + " " + c.name);
            const solution v = solve(d, a, n, true);
            ASSERT_EQ(v.ierr, 0);
            EXPECT_LT(spectrum_distance(c.w, spectrum(v.wr, v.wi, n)), 1e3 * eps * an);
            EXPECT_LT(complex_residual(a, n, v.wr, v.wi, v.z), 50 * n * eps);
            const solution w = solve(d, a, n, false);
            ASSERT_EQ(w.ierr, 0);
            EXPECT_LT(spectrum_distance(c.w, spectrum(w.wr, w.wi, n)), 1e3 * eps * an);
            for (long j = 1; j <= n; ++j)
                for (long i = 1; i <= n; ++i) ASSERT_EQ(w.z.at(i, j), cplx(7.0, -7.0));
        }
    }
}

// The two paths agree with each other, eigenvalue by eigenvalue.
TEST(EispackComplex, QrAndLrAgree) {
    for (const auto& c : lapack_cases("complex")) {
        const complex_matrix a = complex_of(c.a);
        const solution q = solve(drivers[0], a, c.n, false);
        const solution l = solve(drivers[1], a, c.n, false);
        EXPECT_LT(spectrum_distance(spectrum(q.wr, q.wi, c.n), spectrum(l.wr, l.wi, c.n)),
                  1e3 * eps * max_modulus_row_sum(a, c.n))
            << c.name;
    }
}

// Known eigensystems, both drivers: a rotation (cos t +- i sin t), an upper
// triangular matrix (its diagonal, no iteration), one with two equal
// diagonal elements (the zero divisor of the back-substitution perturbed:
// the vectors stay finite and are still eigenvectors), a diagonal one (unit
// vectors) and the order 1.
TEST(EispackComplex, KnownEigensystems) {
    struct known {
        const char* name;
        std::vector<std::vector<cplx>> rows;
        std::vector<cplx> values;
    };
    const double t = 0.7;
    const cplx i1(0.0, 1.0);
    const std::vector<known> cases = {
        {"rotation", {{std::cos(t), -std::sin(t)}, {std::sin(t), std::cos(t)}},
         {cplx(std::cos(t), std::sin(t)), cplx(std::cos(t), -std::sin(t))}},
        {"triangular", {{1.0 + i1, 2.0, 3.0 - i1}, {0.0, -2.0, 4.0 * i1}, {0.0, 0.0, 0.5}}, {1.0 + i1, -2.0, 0.5}},
        {"equal diagonal", {{2.0, 1.0, i1}, {0.0, 2.0, 3.0}, {0.0, 0.0, -1.0}}, {2.0, 2.0, -1.0}},
        {"diagonal", {{3.0, 0.0, 0.0}, {0.0, -i1, 0.0}, {0.0, 0.0, 1.5}}, {3.0, -i1, 1.5}},
        // Column 1 isolated by the balancing (low = 2): its eigenvalue 0
        // keeps the unit vector e1, not a column scaled by the eigenvalue.
        {"isolated first row", {{0.0, 1.0, i1}, {0.0, 2.0, 1.0}, {0.0, 1.0, 2.0}}, {0.0, 1.0, 3.0}},
        {"order 1", {{cplx(2.5, -1.5)}}, {cplx(2.5, -1.5)}},
    };
    for (const auto& k : cases) {
        const long n = static_cast<long>(k.rows.size());
        complex_matrix a(n);
        for (long i = 1; i <= n; ++i)
            for (long j = 1; j <= n; ++j) a.set(i, j, k.rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)]);
        for (const auto& d : drivers) {
            SCOPED_TRACE(std::string(d.name) + " " + k.name);
            const solution s = solve(d, a, n, true);
            ASSERT_EQ(s.ierr, 0);
            EXPECT_LT(spectrum_distance(k.values, spectrum(s.wr, s.wi, n)), 10 * eps);
            for (long j = 1; j <= n; ++j)
                for (long i = 1; i <= n; ++i) ASSERT_TRUE(std::isfinite(std::abs(s.z.at(i, j))));
            EXPECT_LT(complex_residual(a, n, s.wr, s.wi, s.z), 10 * eps);
            if (std::string(k.name) == "diagonal") {
                for (long j = 1; j <= n; ++j)
                    for (long i = 1; i <= n; ++i) EXPECT_EQ(s.z.at(i, j), cplx(i == j ? 1.0 : 0.0, 0.0));
            }
        }
    }
}

// cbal: the 2 x 2 matrix with h(1, 2) = 1000 and h(2, 1) = 1 is balanced in
// one sweep to 62.5 and 16 (scale (16, 1)) and a second call changes
// nothing; an upper triangular matrix is isolated row by row; n = 1.
TEST(EispackComplex, Balancing) {
    complex_matrix a(2);
    a.set(1, 1, cplx(1.0, 1.0));
    a.set(1, 2, 1000.0);
    a.set(2, 1, 1.0);
    a.set(2, 2, cplx(0.0, -2.0));
    array1<double> scale("scale", 1, 2);
    int low = 0, igh = 0;
    eis::cbal(2, a.re, a.im, low, igh, scale);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(igh, 2);
    EXPECT_EQ(a.at(1, 2), cplx(62.5, 0.0));
    EXPECT_EQ(a.at(2, 1), cplx(16.0, 0.0));
    EXPECT_EQ(a.at(1, 1), cplx(1.0, 1.0));
    EXPECT_EQ(a.at(2, 2), cplx(0.0, -2.0));
    EXPECT_EQ(values_of(scale, 2), (std::vector<double>{16.0, 1.0}));
    const complex_matrix once = a;
    eis::cbal(2, a.re, a.im, low, igh, scale);
    EXPECT_EQ(values_of(scale, 2), (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(a.at(1, 2), once.at(1, 2));
    EXPECT_EQ(a.at(2, 1), once.at(2, 1));

    complex_matrix u(3);
    u.set(1, 1, 1.0);
    u.set(1, 2, cplx(0.0, 2.0));
    u.set(1, 3, 3.0);
    u.set(2, 2, 4.0);
    u.set(2, 3, 5.0);
    u.set(3, 3, 6.0);
    array1<double> s3("scale", 1, 3);
    eis::cbal(3, u.re, u.im, low, igh, s3);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(igh, 1);
    EXPECT_EQ(values_of(s3, 3), (std::vector<double>{1.0, 2.0, 3.0}));

    complex_matrix one(1);
    array1<double> s1("scale", 1, 1);
    eis::cbal(1, one.re, one.im, low, igh, s1);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(igh, 1);
    EXPECT_EQ(s1(1), 1.0);
}

// comhes ranks the pivot candidates by |Re| + |Im|: of 3 and 2 + 2i the
// second is chosen.
TEST(EispackComplex, ComhesPivotBySizeMeasure) {
    complex_matrix a(3);
    a.set(1, 1, 1.0);
    a.set(2, 1, 3.0);
    a.set(3, 1, cplx(2.0, 2.0));
    a.set(2, 2, 1.0);
    a.set(3, 3, 1.0);
    array1<int> ind("int", 1, 3);
    eis::comhes(3, 1, 3, a.re, a.im, ind);
    EXPECT_EQ(ind(2), 3);
    EXPECT_EQ(a.at(2, 1), cplx(2.0, 2.0));
}

// The computational routines chained by hand: corth + comqr2 against corth +
// comqr + cinvit + cortb, and comhes + comlr2 against comhes + comlr + cinvit
// + combak: the inverse-iteration vectors are eigenvectors of the matrix
// before the reduction, each with a component exactly 1.
TEST(EispackComplex, InverseIterationThroughBothReductions) {
    for (const auto& c : lapack_cases("complex")) {
        const complex_matrix a = complex_of(c.a);
        const int n = c.n;
        for (const bool unitary : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (unitary ? " corth" : " comhes"));
            complex_matrix h = a;
            array1<double> ortr("ortr", 1, n), orti("orti", 1, n);
            array1<int> ind("int", 1, n);
            if (unitary)
                eis::corth(n, 1, n, h.re, h.im, ortr, orti);
            else
                eis::comhes(n, 1, n, h.re, h.im, ind);
            complex_matrix hcopy = h;
            array1<double> wr("wr", 1, n), wi("wi", 1, n);
            int ierr = -1;
            if (unitary)
                eis::comqr(n, 1, n, hcopy.re, hcopy.im, wr, wi, ierr);
            else
                eis::comlr(n, 1, n, hcopy.re, hcopy.im, wr, wi, ierr);
            ASSERT_EQ(ierr, 0);
            flags select{};
            for (int k = 1; k <= n; ++k) select(k) = true;
            complex_matrix z(n, "z");
            int m = -1;
            eis::cinvit(n, h.re, h.im, wr, wi, view(select, n), n, m, z.re, z.im, ierr);
            ASSERT_EQ(ierr, 0);
            ASSERT_EQ(m, n);
            for (long j = 1; j <= n; ++j) {
                bool one = false;
                double largest = 0.0;
                for (long i = 1; i <= n; ++i) {
                    one = one || z.at(i, j) == cplx(1.0, 0.0);
                    largest = std::max(largest, std::abs(z.at(i, j)));
                }
                EXPECT_TRUE(one) << "column " << j;
                EXPECT_LE(largest, 1.0 + 1e-15);
            }
            // Vectors of the Hessenberg matrix first ...
            complex_matrix hess = h;
            for (long j = 1; j <= n; ++j)
                for (long i = j + 2; i <= n; ++i) hess.set(i, j, 0.0);
            EXPECT_LT(complex_residual(hess, n, wr, wi, z), 100 * n * eps);
            if (unitary)
                eis::cortb(n, 1, n, h.re, h.im, ortr, orti, n, z.re, z.im);
            else
                eis::combak(n, 1, n, h.re, h.im, ind, n, z.re, z.im);
            // ... then of the given matrix.
            EXPECT_LT(complex_residual(a, n, wr, wi, z), 100 * n * eps);
        }
    }
}

// cinvit: eigenvalues selected in part fill the columns in the order of
// their indices; more selected than mm columns stops with m = mm and
// -(2n + 1); nothing selected is m = 0 and error index 0; two equal
// selected eigenvalues get distinct shifts (the later one moved up).
TEST(EispackComplex, CinvitSelectionAndCapacity) {
    const auto c = lapack_cases("complex").front();
    const int n = c.n;
    complex_matrix h = complex_of(c.a);
    array1<int> ind("int", 1, n);
    eis::comhes(n, 1, n, h.re, h.im, ind);
    complex_matrix hcopy = h;
    array1<double> wr("wr", 1, n), wi("wi", 1, n);
    int ierr = -1;
    eis::comlr(n, 1, n, hcopy.re, hcopy.im, wr, wi, ierr);
    ASSERT_EQ(ierr, 0);
    flags select{};
    complex_matrix z(n, "z");
    int m = -1;
    eis::cinvit(n, h.re, h.im, wr, wi, view(select, n), n, m, z.re, z.im, ierr);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(ierr, 0);
    for (int k = 1; k <= n; ++k) select(k) = true;
    eis::cinvit(n, h.re, h.im, wr, wi, view(select, n), n - 1, m, z.re, z.im, ierr);
    EXPECT_EQ(m, n - 1);
    EXPECT_EQ(ierr, -(2 * n + 1));
    // The last eigenvalue alone goes to column 1, the same vector as with
    // every eigenvalue selected (the eigenvalues are distinct, so none is
    // moved).
    eis::cinvit(n, h.re, h.im, wr, wi, view(select, n), n, m, z.re, z.im, ierr);
    ASSERT_EQ(ierr, 0);
    const complex_matrix all = z;
    for (int k = 1; k < n; ++k) select(k) = false;
    eis::cinvit(n, h.re, h.im, wr, wi, view(select, n), 1, m, z.re, z.im, ierr);
    ASSERT_EQ(m, 1);
    ASSERT_EQ(ierr, 0);
    for (long i = 1; i <= n; ++i) EXPECT_EQ(z.at(i, 1), all.at(i, n));

    // Equal eigenvalues: the second selected one is moved up by eps |H|.
    complex_matrix d(2);
    d.set(1, 1, 2.0);
    d.set(2, 2, 2.0);
    d.set(1, 2, 1.0);
    array1<double> er("er", 1, 2), ei("ei", 1, 2);
    er(1) = er(2) = 2.0;
    flags both{};
    both(1) = both(2) = true;
    complex_matrix zz(2, "z");
    eis::cinvit(2, d.re, d.im, er, ei, view(both, 2), 2, m, zz.re, zz.im, ierr);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(er(1), 2.0);
    EXPECT_EQ(er(2), 2.0 + eps * 4.0);
}

// A matrix that cannot converge (a NaN element) spends the whole budget of
// 30 n iterations, at en = 2 through the exceptional shifts that need the
// element h(en-1, en-2) of column 0 (taken as 0): ierr 2, the error pair
// set with the driver's message, and a later successful call leaves it set.
TEST(EispackComplex, BudgetExhaustedSetsTheErrorPair) {
    keep_eispack_state keep;
    struct failing {
        const char* name;
        driver run;
        bool matz;
        const char* message;
    };
    const failing cases[] = {
        {"cg_qr", eis::cg_qr, false, " CG_QR - Fatal error!: Nonzero error return from COMQR."},
        {"cg_qr", eis::cg_qr, true, " CG_QR - Fatal error!: Nonzero error return from COMQR2."},
        {"cg_lr", eis::cg_lr, false, " CG_LR - Fatal error!: Nonzero error return from COMLR."},
        {"cg_lr", eis::cg_lr, true, " CG_LR - Fatal error!: Nonzero error return from COMLR2."},
    };
    for (const auto& f : cases) {
        SCOPED_TRACE(std::string(f.name) + (f.matz ? " vectors" : " values"));
        clear_eispack_state();
        complex_matrix a(2);
        a.set(1, 1, 1.0);
        a.set(1, 2, std::numeric_limits<double>::quiet_NaN());
        a.set(2, 1, 1.0);
        a.set(2, 2, 2.0);
        solution s(2);
        f.run(2, a.re, a.im, s.wr, s.wi, f.matz, s.z.re, s.z.im, s.ierr);
        EXPECT_EQ(s.ierr, 2);
        EXPECT_TRUE(eis::err_eispack);
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), f.message);
        complex_matrix ok(1);
        ok.set(1, 1, 3.0);
        f.run(1, ok.re, ok.im, s.wr, s.wi, f.matz, s.z.re, s.z.im, s.ierr);
        EXPECT_EQ(s.ierr, 0);
        EXPECT_TRUE(eis::err_eispack);
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), f.message);
    }
}

// Orders below 1 return at once with error index 0 and write nothing; m = 0
// back-transformations change nothing.
TEST(EispackComplex, EmptyOrdersAndNoVectors) {
    keep_eispack_state keep;
    complex_matrix a(1);
    a.set(1, 1, cplx(4.0, 4.0));
    array1<double> wr("wr", 1, 1), wi("wi", 1, 1), sc("scale", 1, 1), o1("o", 1, 1), o2("o", 1, 1);
    array1<int> ind("int", 1, 1);
    wr(1) = wi(1) = 9.0;
    complex_matrix z(1, "z");
    expect_empty_orders({
        {"cg_qr", [&](int n, int& ierr) { eis::cg_qr(n, a.re, a.im, wr, wi, true, z.re, z.im, ierr); }},
        {"cg_lr", [&](int n, int& ierr) { eis::cg_lr(n, a.re, a.im, wr, wi, true, z.re, z.im, ierr); }},
        {"comqr", [&](int n, int& ierr) { eis::comqr(n, 1, n, a.re, a.im, wr, wi, ierr); }},
        {"comlr", [&](int n, int& ierr) { eis::comlr(n, 1, n, a.re, a.im, wr, wi, ierr); }},
        {"comqr2", [&](int n, int& ierr) { eis::comqr2(n, 1, n, o1, o2, a.re, a.im, wr, wi, z.re, z.im, ierr); }},
        {"comlr2", [&](int n, int& ierr) { eis::comlr2(n, 1, n, ind, a.re, a.im, wr, wi, z.re, z.im, ierr); }},
        {"cinvit", [&](int n, int& ierr) {
             flags sel{};
             int m = 5;
             eis::cinvit(n, a.re, a.im, wr, wi, view(sel, 1), 1, m, z.re, z.im, ierr);
             EXPECT_EQ(m, 0);
         }},
    });
    EXPECT_EQ(a.at(1, 1), cplx(4.0, 4.0));
    EXPECT_EQ(wr(1), 9.0);
    EXPECT_FALSE(eis::err_eispack);
    z.set(1, 1, cplx(5.0, 6.0));
    sc(1) = 2.0;
    eis::cbabk2(1, 1, 1, sc, 0, z.re, z.im);
    eis::cortb(1, 1, 1, a.re, a.im, o1, o2, 0, z.re, z.im);
    eis::combak(1, 1, 1, a.re, a.im, ind, 0, z.re, z.im);
    EXPECT_EQ(z.at(1, 1), cplx(5.0, 6.0));
}

} // namespace
