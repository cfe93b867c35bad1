// Tests of the row echelon and Smith normal forms of krsl_math_general:
// worked reductions, and for random integer matrices D = P M Q with
// unimodular P, Q and the invariant factors of M (gcds of the minors).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "library/test_support.h"

namespace mg = krsl_math_general;
namespace ktr = krsl_text_records;

namespace {

using imatrix_rows = std::vector<std::vector<int>>;

// Takes the column count from the first row, so the list needs at least one row, and later rows
// must have that same length to fit the bounds 1..n.
ktr::array2<int> imat(imatrix_rows rows) {
    const long m = static_cast<long>(rows.size()), n = static_cast<long>(rows.begin()->size());
    ktr::array2<int> a("int matrix", 1, m, 1, n);
    long i = 0;
    for (const auto& r : rows) {
        ++i;
        long j = 0;
        // Both counters step up before they are used, which turns the 0-based lists into the
        // 1-based indices of the array: the first value lands in a(1, 1).
        for (int x : r) a(i, ++j) = x;
    }
    return a;
}

// The trailing 0 fills the array, so only the diagonal has to be written afterwards.
ktr::array2<int> eye(long n) {
    ktr::array2<int> a("identity", 1, n, 1, n, 0);
    for (long i = 1; i <= n; ++i) a(i, i) = 1;
    return a;
}

// The sizes are asserted first because the element loop runs over the bounds of w. A fatal failure
// leaves only this helper, and the calling test goes on with its next statement.
void expect_matrix(const ktr::array2<int>& got, imatrix_rows want, const std::string& what) {
    const ktr::array2<int> w = imat(want);
    ASSERT_EQ(got.size(1), w.size(1)) << what;
    ASSERT_EQ(got.size(2), w.size(2)) << what;
    for (long i = 1; i <= w.size(1); ++i)
        for (long j = 1; j <= w.size(2); ++j) EXPECT_EQ(got(i, j), w(i, j)) << what << " (" << i << "," << j << ")";
}

// Exact determinant by fraction-free (Bareiss) elimination.
__int128 det_exact(const ktr::array2<int>& a) {
    // The matrix must be square with n of at least 1. For n = 1 the elimination loop does not run
    // and the single element is returned.
    const long n = a.size(1);
    std::vector<std::vector<__int128>> m(n, std::vector<__int128>(n));
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j) m[i][j] = a(i + 1, j + 1);
    // Holds the pivot of the previous step, by which the next step divides. The first step has
    // none, hence 1.
    __int128 prev = 1;
    int sign = 1;
    for (long k = 0; k < n - 1; ++k) {
        // A zero pivot is replaced by a lower row with a non-zero element in the column, and the
        // swap flips the sign. If the column has no such row, the determinant is 0.
        if (m[k][k] == 0) {
            long p = k + 1;
            while (p < n && m[p][k] == 0) ++p;
            if (p == n) return 0;
            std::swap(m[p], m[k]);
            sign = -sign;
        }
        // The division by the previous pivot leaves no remainder, so the result stays an exact
        // integer. For (6,4;4,6) the one step gives (6*6 - 4*4) / 1 = 20, the determinant. Column
        // k is not cleared because later steps never read it.
        for (long i = k + 1; i < n; ++i)
            for (long j = k + 1; j < n; ++j) m[i][j] = (m[i][j] * m[k][k] - m[i][k] * m[k][j]) / prev;
        prev = m[k][k];
    }
    return sign * m[n - 1][n - 1];
}

// gcd(0, x) is |x|, so a running gcd can start from 0, and signs of the minors do not matter.
std::int64_t gcd64(std::int64_t a, std::int64_t b) { return std::gcd(std::llabs(a), std::llabs(b)); }

// gcd of all k x k minors of m.
std::int64_t minor_gcd(const ktr::array2<int>& m, int k) {
    const int nr = static_cast<int>(m.size(1)), nc = static_cast<int>(m.size(2));
    // Stays 0 when every minor vanishes, which is the value expected beyond the rank of the
    // matrix.
    std::int64_t g = 0;
    std::vector<int> rows(k), cols(k);
    // Declared as std::function before they are assigned, since both lambdas call themselves
    // through the captured name and pick_rows also calls pick_cols.
    std::function<void(int, int)> pick_rows, pick_cols;
    ktr::array2<int> sub("minor", 1, k, 1, k);
    // Chooses columns in increasing order: the recursion starts at c + 1, so each set occurs once.
    // With k = 2 and three columns these are (1,2), (1,3) and (2,3).
    pick_cols = [&](int start, int depth) {
        if (depth == k) {
            // The shared array sub is overwritten completely for each choice, so nothing of the
            // previous minor remains.
            for (int i = 0; i < k; ++i)
                for (int j = 0; j < k; ++j) sub(i + 1, j + 1) = m(rows[i], cols[j]);
            g = gcd64(g, static_cast<std::int64_t>(det_exact(sub)));
            return;
        }
        for (int c = start; c <= nc; ++c) {
            cols[depth] = c;
            pick_cols(c + 1, depth + 1);
        }
    };
    // Once k rows are fixed, all column choices are run for them. A 3 x 3 matrix with k = 2 gives
    // 3 * 3 = 9 minors.
    pick_rows = [&](int start, int depth) {
        if (depth == k) {
            pick_cols(1, 0);
            return;
        }
        for (int r = start; r <= nr; ++r) {
            rows[depth] = r;
            pick_rows(r + 1, depth + 1);
        }
    };
    pick_rows(1, 0);
    return g;
}

} // namespace

// Each case fixes both the reduced matrix and T, with T times the input equal to the reduced
// matrix. For the column (4, 6) the first row of T gives -4 + 6 = 2 and the second 3*4 - 2*6 = 0.
TEST(RowEchelonForm, WorkedReductions) {
    struct row {
        imatrix_rows m, want_m, want_t;
    };
    const std::vector<row> rows = {
        {{{4}, {6}}, {{2}, {0}}, {{-1, 1}, {3, -2}}},
        {{{5}, {-7}}, {{1}, {0}}, {{3, 2}, {-7, -5}}},
        {{{-3, 1}, {6, 2}}, {{3, -1}, {0, 4}}, {{-1, 0}, {2, 1}}},
        {{{1, 5}, {0, 2}}, {{1, 5}, {0, 2}}, {{1, 0}, {0, 1}}},
        {{{3, 0, 0}, {0, 0, 0}, {0, 0, 7}}, {{3, 0, 0}, {0, 0, 7}, {0, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}},
        {{{0, 0, 3}, {0, 0, 6}, {1, 2, 0}}, {{1, 2, 0}, {0, 0, 3}, {0, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {-2, 1, 0}}},
        {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{1, 0}, {0, 1}}},
    };
    for (std::size_t k = 0; k < rows.size(); ++k) {
        ktr::array2<int> m = imat(rows[k].m);
        // T must enter as the identity of the row count for the expected values to be the plain
        // record of the row operations.
        ktr::array2<int> t = eye(m.size(1));
        mg::rowechelonformt(m, t);
        expect_matrix(m, rows[k].want_m, "M of case " + std::to_string(k));
        expect_matrix(t, rows[k].want_t, "T of case " + std::to_string(k));
        // A fresh copy is needed because the first call reduced m in place. The form without T
        // must reach the same matrix.
        ktr::array2<int> m2 = imat(rows[k].m);
        mg::rowechelonformm(m2);
        expect_matrix(m2, rows[k].want_m, "M alone of case " + std::to_string(k));
    }
    // The first of two equal pivot candidates becomes the pivot row.
    ktr::array2<int> m = imat({{4, 1}, {2, 2}, {2, 3}});
    ktr::array2<int> t = eye(3);
    mg::rowechelonformt(m, t);
    expect_matrix(m, {{2, 2}, {0, 1}, {0, 0}}, "ties");
    // The first row of T names the source of the pivot row: (0, 1, 0) is the original row 2.
    // Choosing row 3 instead would put its 1 in the third place.
    EXPECT_EQ(t(1, 1), 0);
    EXPECT_EQ(t(1, 2), 1);
    EXPECT_EQ(t(1, 3), 0);
}

TEST(SmithNormalForm, WorkedCases) {
    struct row {
        imatrix_rows m, d;
    };
    // The chain of divisors holds: (6,4;4,6) and (4,6) keep the diagonal of
    // the alternating reduction, diag(3,5), diag(-2,3) and diag(2,3) become
    // diag(1,15) and diag(1,6).
    const std::vector<row> rows = {
        {{{6, 4}, {4, 6}}, {{2, 0}, {0, 10}}},
        {{{4, 6}}, {{2, 0}}},
        {{{0, 5}, {3, 0}}, {{1, 0}, {0, 15}}},
        {{{-2, 0}, {0, 3}}, {{1, 0}, {0, 6}}},
        {{{2, 0}, {0, 3}}, {{1, 0}, {0, 6}}},
        {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}},
        {{{0, 0}, {0, 4}, {0, 0}}, {{4, 0}, {0, 0}, {0, 0}}},
    };
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const ktr::array2<int> m = imat(rows[k].m);
        const long nr = m.size(1), nc = m.size(2);
        // P acts on the rows and Q on the columns, so P is nr x nr and Q is nc x nc even when M is
        // not square.
        ktr::array2<int> d("d", 1, nr, 1, nc), p("p", 1, nr, 1, nr), q("q", 1, nc, 1, nc);
        mg::smithnormalform(m, d, p, q);
        expect_matrix(d, rows[k].d, "D of case " + std::to_string(k));
        for (long i = 1; i <= nr; ++i)
            for (long j = 1; j <= nc; ++j) {
                // The first factor is widened, so the whole product is formed in 64 bits and not
                // in int.
                std::int64_t s = 0;
                for (long a = 1; a <= nr; ++a)
                    for (long b = 1; b <= nc; ++b) s += std::int64_t(p(i, a)) * m(a, b) * q(b, j);
                EXPECT_EQ(s, d(i, j)) << "P M Q of case " << k;
            }
    }
    // The transformations of the cases that already formed a chain.
    const ktr::array2<int> m = imat({{6, 4}, {4, 6}});
    ktr::array2<int> d("d", 1, 2, 1, 2), p("p", 1, 2, 1, 2), q("q", 1, 2, 1, 2);
    mg::smithnormalform(m, d, p, q);
    // Many pairs P, Q lead to the same D, so this fixes the particular one. P M is (2,-2;0,10),
    // and adding the first column to the second through Q gives diag(2,10).
    expect_matrix(p, {{1, -1}, {-2, 3}}, "P");
    expect_matrix(q, {{1, 1}, {0, 1}}, "Q");
    const ktr::array2<int> r = imat({{4, 6}});
    ktr::array2<int> d1("d", 1, 1, 1, 2), p1("p", 1, 1, 1, 1), q1("q", 1, 2, 1, 2);
    mg::smithnormalform(r, d1, p1, q1);
    expect_matrix(p1, {{1}}, "P of the row");
    // 4 * -1 + 6 * 1 = 2 and 4 * 3 - 6 * 2 = 0, the expected D of the row.
    expect_matrix(q1, {{-1, 3}, {1, -2}}, "Q of the row");
    ktr::array2<int> z("z", 1, 2, 1, 2, 0), dz("d", 1, 2, 1, 2), pz("p", 1, 2, 1, 2), qz("q", 1, 2, 1, 2);
    mg::smithnormalform(z, dz, pz, qz);
    // With nothing to reduce, both transformations have to come back as identities, although pz
    // and qz were not preset here.
    expect_matrix(pz, {{1, 0}, {0, 1}}, "P of zero");
    expect_matrix(qz, {{1, 0}, {0, 1}}, "Q of zero");
}

TEST(SmithNormalForm, InvariantFactorsOfRandomMatrices) {
    unsigned s = 2024u;
    auto next = [&s](int lo, int hi) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on each run with
        // the same width of unsigned.
        s = s * 1664525u + 1013904223u;
        // The shift drops the low bits, which repeat with short periods in such a generator. For
        // (-6, 6) the remainder runs from 0 to 12.
        return lo + static_cast<int>((s >> 8) % static_cast<unsigned>(hi - lo + 1));
    };
    const long shapes[][2] = {{2, 3}, {3, 2}, {3, 3}, {4, 4}, {2, 5}, {4, 3}, {5, 5}};
    for (int trial = 0; trial < 40; ++trial) {
        const long nr = shapes[trial % 7][0], nc = shapes[trial % 7][1];
        ktr::array2<int> m("m", 1, nr, 1, nc);
        for (long j = 1; j <= nc; ++j)
            for (long i = 1; i <= nr; ++i) m(i, j) = next(-6, 6);
        // Sometimes a rank-deficient matrix: the last row a combination of two others.
        if (trial % 3 == 0 && nr >= 3)
            for (long j = 1; j <= nc; ++j) m(nr, j) = 2 * m(1, j) - 3 * m(2, j);
        ktr::array2<int> d("d", 1, nr, 1, nc), p("p", 1, nr, 1, nr), q("q", 1, nc, 1, nc);
        // The flag is cleared in each trial so that the assertion below speaks of this reduction
        // alone.
        mg::init_err_mathgen();
        mg::smithnormalform(m, d, p, q);
        ASSERT_FALSE(mg::err_mathgen) << trial;
        EXPECT_TRUE(mg::is_diagonal_matrix_i(d)) << trial;
        // A determinant of 1 or -1 means that the inverse is an integer matrix too, so P and Q
        // lose nothing of M.
        const __int128 dp = det_exact(p), dq = det_exact(q);
        EXPECT_TRUE(dp == 1 || dp == -1) << trial;
        EXPECT_TRUE(dq == 1 || dq == -1) << trial;
        for (long i = 1; i <= nr; ++i)
            for (long j = 1; j <= nc; ++j) {
                // Elements of P and Q can grow far beyond those of M, so the sum is kept in 128
                // bits.
                __int128 acc = 0;
                for (long a = 1; a <= nr; ++a)
                    for (long b = 1; b <= nc; ++b) acc += static_cast<__int128>(p(i, a)) * m(a, b) * q(b, j);
                EXPECT_TRUE(acc == d(i, j)) << "P M Q, trial " << trial;
            }
        // d1 d2 ... dk = gcd of the k x k minors.
        std::int64_t prod = 1;
        const long r = std::min(nr, nc);
        for (int k = 1; k <= r; ++k) {
            EXPECT_GE(d(k, k), 0) << trial;
            // For (6,4;4,6) the elements have gcd 2 and the determinant is 20, so the diagonal
            // must be 2 and 10. After a zero factor the product stays 0, as do the larger minors.
            prod *= d(k, k);
            EXPECT_EQ(prod, minor_gcd(m, k)) << "trial " << trial << " k " << k;
            // The remainder is taken only for a non-zero divisor, since an integer division by
            // zero is undefined.
            if (k > 1 && d(k - 1, k - 1) != 0) {
                EXPECT_EQ(d(k, k) % d(k - 1, k - 1), 0) << trial;
            }
        }
    }
}

TEST(SmithNormalForm, OverflowIsReported) {
    mg::init_err_mathgen();
    // The smallest 32-bit int, written as a difference because 2147483648 is no int literal. Its
    // absolute value does not fit in int, so the pivot cannot be made positive.
    ktr::array2<int> m = imat({{-2147483647 - 1}});
    ktr::array2<int> t = eye(1);
    mg::rowechelonformt(m, t);
    EXPECT_TRUE(mg::err_mathgen);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " RowEchelonFormT: integer overflow, the reduction is incomplete");
    // Cleared again so that the second report must come from smithnormalform.
    mg::init_err_mathgen();
    ktr::array2<int> d("d", 1, 1, 1, 1), p("p", 1, 1, 1, 1), q("q", 1, 1, 1, 1);
    mg::smithnormalform(imat({{-2147483647 - 1}}), d, p, q);
    EXPECT_TRUE(mg::err_mathgen);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), " SmithNormalForm: integer overflow, the reduction is incomplete");
    // Without overflow the pair is not touched.
    const krsl_test::scoped_value keep(mg::err_mathgen, mg::err_mathgen_mess);
    // A flag and a text set beforehand show whether a successful reduction writes to either of
    // them.
    mg::err_mathgen = true;
    mg::err_mathgen_mess = "kept";
    ktr::array2<int> ok = imat({{2, 4}, {6, 8}});
    mg::rowechelonformm(ok);
    EXPECT_TRUE(mg::err_mathgen);
    EXPECT_EQ(ktr::trim(mg::err_mathgen_mess.view()), "kept");
    mg::init_err_mathgen();
}
