// Symmetric tridiagonal matrices: the QL iterations (tqlrat, tql1, tql2,
// imtql1, imtql2, imtqlv), the symmetrisation of nonsymmetric tridiagonal
// matrices (figi, figi2) and the drivers rst and rt.
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "library/eispack/test_eispack_support.h"

namespace {

using namespace krsl_test;

// One QL routine run on (d, e) with e(1) ignored: the eigenvalues, and the
// vectors of the routines that give them (entered with the identity).
struct ql_result {
    std::vector<double> w;
    array2<double> z{"z"};
    int ierr = -1;
    bool vectors = false;
};

struct ql_routine {
    const char* name;
    std::function<ql_result(const std::vector<double>&, const std::vector<double>&)> run;
};

ql_result run_values(void (*f)(int, eis::vec_view<double>, eis::vec_view<double>, int&), const std::vector<double>& d,
                     const std::vector<double>& e, bool squares) {
    const int n = static_cast<int>(d.size());
    array1<double> dd = vector_of(d, "d"), ee = vector_of(e, "e");
    if (squares)
        for (long i = 1; i <= n; ++i) ee(i) *= ee(i);
    ql_result r;
    f(n, dd, ee, r.ierr);
    r.w = values_of(dd, n);
    return r;
}

ql_result run_vectors(void (*f)(int, eis::vec_view<double>, eis::vec_view<double>, eis::mat_view<double>, int&),
                      const std::vector<double>& d, const std::vector<double>& e) {
    const int n = static_cast<int>(d.size());
    array1<double> dd = vector_of(d, "d"), ee = vector_of(e, "e");
    ql_result r;
    r.z.allocate(1, n, 1, n);
    eis::r8mat_identity(n, r.z);
    f(n, dd, ee, r.z, r.ierr);
    r.w = values_of(dd, n);
    r.vectors = true;
    return r;
}

ql_result run_imtqlv(const std::vector<double>& d, const std::vector<double>& e) {
    const int n = static_cast<int>(d.size());
    array1<double> dd = vector_of(d, "d"), ee = vector_of(e, "e"), e2 = vector_of(e, "e2"), w("w", 1, n);
    for (long i = 1; i <= n; ++i) e2(i) *= e2(i);
    array1<int> ind("ind", 1, n);
    ql_result r;
    eis::imtqlv(n, dd, ee, e2, w, ind, r.ierr);
    r.w = values_of(w, n);
    return r;
}

ql_result run_rst(const std::vector<double>& d, const std::vector<double>& e, bool matz) {
    const int n = static_cast<int>(d.size());
    array1<double> w = vector_of(d, "w"), ee = vector_of(e, "e");
    ql_result r;
    r.z.allocate(1, n, 1, n, -1.0);
    eis::rst(n, w, ee, matz, r.z, r.ierr);
    r.w = values_of(w, n);
    r.vectors = matz;
    return r;
}

// The symmetric tridiagonal matrix as rt takes it: t(i,1) = t(i-1,3) = e(i).
array2<double> as_t(const std::vector<double>& d, const std::vector<double>& e) {
    const long n = static_cast<long>(d.size());
    array2<double> t("t", 1, n, 1, 3);
    for (long i = 1; i <= n; ++i) {
        t(i, 2) = d[static_cast<std::size_t>(i - 1)];
        if (i > 1) t(i, 1) = e[static_cast<std::size_t>(i - 1)];
        if (i < n) t(i, 3) = e[static_cast<std::size_t>(i)];
    }
    return t;
}

ql_result run_rt(const std::vector<double>& d, const std::vector<double>& e, bool matz) {
    const int n = static_cast<int>(d.size());
    const array2<double> t = as_t(d, e);
    array1<double> w("w", 1, n);
    ql_result r;
    r.z.allocate(1, n, 1, n, -1.0);
    eis::rt(n, t, w, matz, r.z, r.ierr);
    r.w = values_of(w, n);
    r.vectors = matz;
    return r;
}

const ql_routine routines[] = {
    {"tqlrat", [](const auto& d, const auto& e) { return run_values(eis::tqlrat, d, e, true); }},
    {"tql1", [](const auto& d, const auto& e) { return run_values(eis::tql1, d, e, false); }},
    {"imtql1", [](const auto& d, const auto& e) { return run_values(eis::imtql1, d, e, false); }},
    {"tql2", [](const auto& d, const auto& e) { return run_vectors(eis::tql2, d, e); }},
    {"imtql2", [](const auto& d, const auto& e) { return run_vectors(eis::imtql2, d, e); }},
    {"imtqlv", run_imtqlv},
    {"rst values", [](const auto& d, const auto& e) { return run_rst(d, e, false); }},
    {"rst vectors", [](const auto& d, const auto& e) { return run_rst(d, e, true); }},
    {"rt values", [](const auto& d, const auto& e) { return run_rt(d, e, false); }},
    {"rt vectors", [](const auto& d, const auto& e) { return run_rt(d, e, true); }},
};

void check_routines(const std::vector<double>& d, const std::vector<double>& e, const std::vector<double>& values,
                    double tolerance) {
    const long n = static_cast<long>(d.size());
    const array2<double> t = tridiagonal_matrix(d, e);
    const double an = std::max(norm_inf(t, n), 1.0);
    for (const auto& q : routines) {
        SCOPED_TRACE(q.name);
        const ql_result r = q.run(d, e);
        EXPECT_EQ(r.ierr, 0);
        EXPECT_LE(max_difference(r.w, values, an), tolerance);
        for (std::size_t i = 1; i < r.w.size(); ++i) EXPECT_LE(r.w[i - 1], r.w[i]) << i;
        if (r.vectors) {
            EXPECT_LE(symmetric_residual(t, n, r.w, r.z, n), tolerance);
            EXPECT_LE(orthonormality_error(r.z, n, n), tolerance);
        }
    }
}

TEST(EispackTridiagonal, AnalyticSpectra) {
    const keep_eispack_state keep;
    clear_eispack_state();
    const double pi = std::numbers::pi;
    for (int n : {2, 3, 10, 25}) {
        SCOPED_TRACE(n);
        // 2 on the diagonal, -1 beside it: 2 - 2 cos(k pi / (n + 1)).
        std::vector<double> d(static_cast<std::size_t>(n), 2.0), e(static_cast<std::size_t>(n), -1.0), w;
        e[0] = 12345.0;  // element 1 is not part of the matrix
        for (int k = 1; k <= n; ++k) w.push_back(2.0 - 2.0 * std::cos(k * pi / (n + 1)));
        check_routines(d, e, w, 8 * n * eps);
    }
    // The matrix of d = (2, 2), e(2) = 1 has the eigenvalues 1 and 3; tql2
    // entered with the identity gives (1, -1)/sqrt 2 and (1, 1)/sqrt 2.
    check_routines({2, 2}, {0, 1}, {1, 3}, 8 * eps);
    const ql_result r = run_vectors(eis::tql2, {2, 2}, {0, 1});
    const double s = std::sqrt(0.5);
    EXPECT_NEAR(r.z(1, 1), s, 4 * eps);
    EXPECT_NEAR(r.z(2, 1), -s, 4 * eps);
    EXPECT_NEAR(r.z(1, 2), s, 4 * eps);
    EXPECT_NEAR(r.z(2, 2), s, 4 * eps);
    // d = (1, 1), e(2) = 1: 0 and 2; imtql2's vectors up to sign.
    const ql_result q = run_vectors(eis::imtql2, {1, 1}, {0, 1});
    EXPECT_NEAR(q.w[0], 0.0, 4 * eps);
    EXPECT_NEAR(q.w[1], 2.0, 4 * eps);
    EXPECT_NEAR(std::fabs(q.z(1, 1)), s, 4 * eps);
    EXPECT_NEAR(q.z(1, 1) + q.z(2, 1), 0.0, 4 * eps);
    EXPECT_NEAR(q.z(1, 2) - q.z(2, 2), 0.0, 4 * eps);
    EXPECT_FALSE(eis::err_eispack);
}

TEST(EispackTridiagonal, RandomMatricesAgainstNumpy) {
    const keep_eispack_state keep;
    clear_eispack_state();
    for (const auto& c : numpy_cases("tridiagonal")) {
        SCOPED_TRACE(c.name);
        check_routines(c.d, c.e, c.w, 4 * c.n * eps);
    }
    EXPECT_FALSE(eis::err_eispack);
}

TEST(EispackTridiagonal, OrderOneAndDiagonalMatrices) {
    // Order 1: nothing moves, the subdiagonal array is left as it came.
    for (const auto& q : routines) {
        SCOPED_TRACE(q.name);
        const ql_result r = q.run({4.5}, {-7.0});
        EXPECT_EQ(r.ierr, 0);
        EXPECT_EQ(r.w, std::vector<double>{4.5});
        if (r.vectors) {
            EXPECT_EQ(r.z(1, 1), 1.0);
        }
    }
    array1<double> d = vector_of({4.5}, "d"), e = vector_of({-7.0}, "e");
    int ierr = -1;
    eis::tql1(1, d, e, ierr);
    eis::tqlrat(1, d, e, ierr);
    eis::imtql1(1, d, e, ierr);
    EXPECT_EQ(e(1), -7.0);
    // A diagonal matrix: no iteration, the diagonal sorted; the vectors of
    // tql2 and imtql2 are the unit vectors permuted by the same exchanges of
    // the selection sort: (1 3 1 -2) -> (-2 3 1 1) -> (-2 1 3 1) -> (-2 1 1 3).
    const std::vector<double> dg{1, 3, 1, -2}, zero(4, 0.0), sorted{-2, 1, 1, 3};
    check_routines(dg, zero, sorted, 0.0);
    for (auto f : {eis::tql2, eis::imtql2}) {
        const ql_result r = run_vectors(f, dg, zero);
        const long unit[4] = {4, 3, 1, 2};  // the row of the 1 in each column
        for (long j = 1; j <= 4; ++j)
            for (long i = 1; i <= 4; ++i) EXPECT_EQ(r.z(i, j), i == unit[j - 1] ? 1.0 : 0.0) << i << "," << j;
    }
}

TEST(EispackTridiagonal, ImtqlvTagsTheBlocks) {
    // e(3) is negligible against d(2) and d(3): the matrix splits after row
    // 2.  The eigenvalues of rows 1-2 carry tag 1, those of rows 3..5 tag 2;
    // e2(3) is set to 0, and d and e are unchanged.
    const std::vector<double> d0{4, 4, 0, 1, 0}, e0{9, 1, 1e-20, 1, 1};
    array1<double> d = vector_of(d0, "d"), e = vector_of(e0, "e"), e2("e2", 1, 5), w("w", 1, 5);
    for (long i = 1; i <= 5; ++i) e2(i) = e(i) * e(i);
    array1<int> ind("ind", 1, 5);
    int ierr = -1;
    eis::imtqlv(5, d, e, e2, w, ind, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(values_of(d, 5), d0);
    EXPECT_EQ(values_of(e, 5), e0);
    EXPECT_EQ(e2(1), 0.0);
    EXPECT_EQ(e2(3), 0.0);
    EXPECT_EQ(e2(4), 1.0);
    // Rows 1-2 have the eigenvalues 3 and 5; those of rows 3..5 (d = 0, 1,
    // 0 with couplings 1, 1) by tql1.
    array1<double> bd = vector_of({0, 1, 0}, "bd"), be = vector_of({0, 1, 1}, "be");
    eis::tql1(3, bd, be, ierr);
    std::vector<std::pair<double, int>> expected{{3, 1}, {5, 1}, {bd(1), 2}, {bd(2), 2}, {bd(3), 2}};
    std::sort(expected.begin(), expected.end());
    for (long i = 1; i <= 5; ++i) {
        EXPECT_NEAR(w(i), expected[static_cast<std::size_t>(i - 1)].first, 8 * eps) << i;
        EXPECT_EQ(ind(i), expected[static_cast<std::size_t>(i - 1)].second) << i;
    }
    // Equal eigenvalues of different blocks: the one of the earlier block
    // first (a later value goes behind an equal earlier one).
    array1<double> dd = vector_of({2, 7, 2}, "d"), ez("e", 1, 3), ez2("e2", 1, 3), ww("w", 1, 3);
    eis::imtqlv(3, dd, ez, ez2, ww, ind, ierr);
    EXPECT_EQ(values_of(ww, 3), (std::vector<double>{2, 2, 7}));
    EXPECT_EQ(ind(1), 1);
    EXPECT_EQ(ind(2), 3);
    EXPECT_EQ(ind(3), 2);
}

TEST(EispackTridiagonal, NonsymmetricMatricesAgainstNumpy) {
    for (const auto& c : numpy_cases("tridiagonal_ns")) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        const array2<double> t = matrix(c.t);
        array2<double> full("full", 1, n, 1, n);
        for (long i = 1; i <= n; ++i) {
            full(i, i) = t(i, 2);
            if (i > 1) full(i, i - 1) = t(i, 1);
            if (i < n) full(i, i + 1) = t(i, 3);
        }
        const double an = norm_inf(full, n);
        for (bool matz : {false, true}) {
            array1<double> w("w", 1, n);
            array2<double> z("z", 1, n, 1, n);
            int ierr = -1;
            eis::rt(n, t, w, matz, z, ierr);
            EXPECT_EQ(ierr, 0);
            EXPECT_LT(max_difference(values_of(w, n), c.w, an), 4 * n * eps);
            if (!matz) continue;
            // The vectors of figi2 + imtql2 are eigenvectors of t itself.
            array1<double> zero("wi", 1, n);
            EXPECT_LT(general_residual(full, n, w, zero, z), 4 * n * eps);
        }
    }
}

TEST(EispackTridiagonal, SymmetrisationRefusesBadProducts) {
    const keep_eispack_state keep;
    // figi with e and e2 the same array: it ends up holding e.
    const array2<double> t = matrix({{0, 1, 2}, {8, 3, 3}, {3, 5, 0}});
    array1<double> d("d", 1, 3), same("same", 1, 3);
    int ierr = -1;
    eis::figi(3, t, d, same, same, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(values_of(d, 3), (std::vector<double>{1, 3, 5}));
    EXPECT_EQ(values_of(same, 3), (std::vector<double>{0, 4, 3}));
    // figi2: the diagonal matrix of the similarity.
    array1<double> d2("d", 1, 3), e2("e", 1, 3);
    array2<double> z("z", 1, 3, 1, 3);
    eis::figi2(3, t, d2, e2, z, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(values_of(e2, 3), (std::vector<double>{0, 4, 3}));
    EXPECT_EQ(z(1, 1), 1.0);
    EXPECT_EQ(z(2, 2), 2.0);  // 1 * 4 / 2
    EXPECT_EQ(z(3, 3), 2.0);  // 2 * 3 / 3
    EXPECT_EQ(z(1, 2), 0.0);

    // A negative product t(2,1) t(1,3): n + 2; a zero product with one
    // factor nonzero: -(3n + 2) in figi, 2n + 2 in figi2.  Both end the
    // routine at once: d(2) and the later elements are not written.
    const struct {
        double t21, t13;
        int figi_code, figi2_code;
    } cases[] = {{1, -1, 5, 5}, {0, 1, -11, 8}, {1, 0, -11, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.t21) + " " + std::to_string(c.t13));
        array2<double> bad = matrix({{0, 1, c.t13}, {c.t21, 2, 1}, {1, 3, 0}});
        array1<double> db("d", 1, 3, -9.0), eb("e", 1, 3, -9.0), e2b("e2", 1, 3, -9.0);
        eis::figi(3, bad, db, eb, e2b, ierr);
        EXPECT_EQ(ierr, c.figi_code);
        EXPECT_EQ(db(1), 1.0);
        EXPECT_EQ(db(2), -9.0);
        EXPECT_EQ(e2b(2), c.t21 * c.t13);
        EXPECT_EQ(eb(2), -9.0);
        EXPECT_EQ(db(3), -9.0);
        array2<double> zb("z", 1, 3, 1, 3);
        eis::figi2(3, bad, db, eb, zb, ierr);
        EXPECT_EQ(ierr, c.figi2_code);
        // rt: the failure of the symmetrisation, no eigenvalues computed.
        for (bool matz : {false, true}) {
            clear_eispack_state();
            array1<double> w("w", 1, 3, -9.0);
            eis::rt(3, bad, w, matz, zb, ierr);
            EXPECT_EQ(ierr, matz ? c.figi2_code : c.figi_code);
            EXPECT_TRUE(eis::err_eispack);
            EXPECT_EQ(eis::err_eispack_mess.trimmed(), matz ? " RT - Fatal error!: Error return from FIGI2"
                                                            : " RT - Fatal error!: Error return from FIGI");
            EXPECT_EQ(w(1), 1.0);
            EXPECT_EQ(w(2), -9.0);
        }
    }
}

TEST(EispackTridiagonal, IterationFailuresAreReported) {
    const keep_eispack_state keep;
    // A NaN on the diagonal: the implicit iterations never see a negligible
    // subdiagonal element and give up at the first eigenvalue.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> d{1, nan, 3}, e{0, 1, 1};
    EXPECT_EQ(run_values(eis::imtql1, d, e, false).ierr, 1);
    EXPECT_EQ(run_vectors(eis::imtql2, d, e).ierr, 1);
    EXPECT_EQ(run_imtqlv(d, e).ierr, 1);
    EXPECT_EQ(run_values(eis::tqlrat, d, e, true).ierr, 1);
    const struct {
        bool rt, matz;
        const char* message;
    } cases[] = {
        {false, false, " RST - Fatal error!: Error return from IMTQL1"},
        {false, true, " RST - Fatal error!: Error return from IMTQL2"},
        {true, false, " RT - Fatal error!: Error return from IMTQL1"},
        {true, true, " RT - Fatal error!: Error return from IMTQL2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        clear_eispack_state();
        const ql_result r = c.rt ? run_rt(d, e, c.matz) : run_rst(d, e, c.matz);
        EXPECT_EQ(r.ierr, 1);
        EXPECT_TRUE(eis::err_eispack);
        EXPECT_EQ(eis::err_eispack_mess.trimmed(), c.message);
    }
}

TEST(EispackTridiagonal, EmptyOrderWritesNothing) {
    // The published routines store e(n) = 0 before they look at n; here
    // an order below 1 returns at once (a store at e(0) or e(-1) would stop
    // the program through the checked view).
    const keep_eispack_state keep;
    clear_eispack_state();
    array1<double> d("d", 1, 1, 5.0), e("e", 1, 1, 6.0), e2("e2", 1, 1, 7.0), w("w", 1, 1, 8.0);
    array2<double> z("z", 1, 1, 1, 1, 9.0), t("t", 1, 1, 1, 3, 1.0);
    array1<int> ind("ind", 1, 1, 3);
    expect_empty_orders({
        {"tqlrat", [&](int n, int& ierr) { eis::tqlrat(n, d, e2, ierr); }},
        {"tql1", [&](int n, int& ierr) { eis::tql1(n, d, e, ierr); }},
        {"tql2", [&](int n, int& ierr) { eis::tql2(n, d, e, z, ierr); }},
        {"imtql1", [&](int n, int& ierr) { eis::imtql1(n, d, e, ierr); }},
        {"imtql2", [&](int n, int& ierr) { eis::imtql2(n, d, e, z, ierr); }},
        {"imtqlv", [&](int n, int& ierr) { eis::imtqlv(n, d, e, e2, w, ind, ierr); }},
        {"figi", [&](int n, int& ierr) { eis::figi(n, t, d, e, e2, ierr); }},
        {"figi2", [&](int n, int& ierr) { eis::figi2(n, t, d, e, z, ierr); }},
        {"rst", [&](int n, int& ierr) { eis::rst(n, d, e, false, z, ierr); }},
        {"rst vectors", [&](int n, int& ierr) { eis::rst(n, d, e, true, z, ierr); }},
        {"rt", [&](int n, int& ierr) { eis::rt(n, t, w, false, z, ierr); }},
        {"rt vectors", [&](int n, int& ierr) { eis::rt(n, t, w, true, z, ierr); }},
    });
    EXPECT_EQ(d(1), 5.0);
    EXPECT_EQ(e(1), 6.0);
    EXPECT_EQ(e2(1), 7.0);
    EXPECT_EQ(w(1), 8.0);
    EXPECT_EQ(z(1, 1), 9.0);
    EXPECT_EQ(ind(1), 3);
    EXPECT_FALSE(eis::err_eispack);
}

} // namespace
