// The intertwining matrix X of an irrep and its conjugate: X D1 = D2 X with X
// unitary, its power and the first non-zero element of the power, and the
// elimination that finds it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "irreps/karep/test_irreps_support.h"

namespace {

using irreps_test::cmatrix;
using irreps_test::cplx;
namespace ktr = krsl_text_records;

constexpr double pi = 3.14159265358979323846;

cmatrix mul(const cmatrix& a, const cmatrix& b) { return irreps_test::product(a, b); }

cmatrix adjoint(const cmatrix& a) {
    cmatrix c = a;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a.size(); ++j) c[i][j] = std::conj(a[j][i]);
    return c;
}

double distance(const cmatrix& a, const cmatrix& b) { return irreps_test::max_difference(a, b); }

cmatrix identity(int n) {
    cmatrix c(n, std::vector<cplx>(n));
    for (int i = 0; i < n; ++i) c[i][i] = 1.0;
    return c;
}

// Unitary matrices of the kind the induction meets: entries 0, 1 and roots
// of unity, scaled.
cmatrix unitary(int kind) {
    const double r2 = 1.0 / std::sqrt(2.0), r3 = 1.0 / std::sqrt(3.0);
    const cplx i(0.0, 1.0), w = std::polar(1.0, 2.0 * pi / 3.0);
    switch (kind) {
    case 0: return {{r2, r2}, {r2, -r2}};
    case 1: return {{r2, r2 * i}, {r2 * i, r2}};
    case 2: return {{1.0, 0.0}, {0.0, i}};
    case 3: return {{r3, r3, r3}, {r3, r3 * w, r3 * w * w}, {r3, r3 * w * w, r3 * w}};
    default: return {{0.0, i, 0.0}, {0.0, 0.0, -1.0}, {1.0, 0.0, 0.0}};
    }
}

class KarmodUnitrn : public ::testing::Test {
protected:
    void SetUp() override {
        karep_proc::rep1.allocate();
        karep_proc::rep2.allocate();
        icsb.fill(0);
        ex.fill(0);
        igb.fill(0);
        igb(1) = 1;
    }
    void TearDown() override {
        karep_proc::rep1.deallocate();
        karep_proc::rep2.deallocate();
    }
    // Matrix m of irrep 1 at element el, stage 1, with its phase lowered by
    // e 24ths (so that the conjugation phase e brings it back).
    static void put(int el, const cmatrix& m, int e = 0) {
        for (std::size_t i = 0; i < m.size(); ++i)
            for (std::size_t j = 0; j < m.size(); ++j) {
                const cplx z = m[i][j] * std::polar(1.0, -pi * e / 12.0);
                float mod = 0.0f, ph = 0.0f;
                karep_proc::decmpl(static_cast<float>(z.real()), static_cast<float>(z.imag()), mod, ph);
                karep_proc::rep1(i + 1, j + 1, 1, el, 1) = mod;
                karep_proc::rep2(i + 1, j + 1, 1, el, 1) = ph;
            }
    }
    cmatrix x_of(int n) const {
        cmatrix x(n, std::vector<cplx>(n));
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) x[i - 1][j - 1] = std::polar<double>(u1(i, j), pi * u2(i, j) / 12.0);
        return x;
    }
    ktr::fixed_array1<int, 1, karep_proc::max_gk_generators + 1> igb;
    ktr::fixed_array2<int, 3, karep_proc::max_sub_order> icsb;
    ktr::fixed_array2<float, 3, karep_proc::max_ops> ex;
    ktr::fixed_array2<float, 3, 3> u1, u2;
};

// Generators of irreducible representations of dimension 2 (Pauli matrices)
// and 3 (the rotations of 23: a two-fold axis and the three-fold along [111]).
std::vector<cmatrix> generators(int n) {
    if (n == 2) return {{{1.0, 0.0}, {0.0, -1.0}}, {{0.0, 1.0}, {1.0, 0.0}}};
    return {{{-1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, {0.0, 0.0, 1.0}},
            {{0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}};
}

// The same irrep on both sides, no conjugation phase: the only free column is
// the last variable, so X = -I (moduli 1 on the diagonal, phases 12).
TEST_F(KarmodUnitrn, IdenticalIrrepsGiveMinusIdentity) {
    const auto g = generators(2);
    put(2, g[0]);
    put(3, g[1]);
    igb(2) = 2;
    igb(3) = 3;
    icsb(2, 2) = 2;
    icsb(2, 3) = 3;
    int row = 0, col = 0;
    float phase = -1.0f;
    ASSERT_TRUE(karep_proc::unitrn(2, 2, 1, igb, icsb, 1, u1, u2, row, col, phase, 1, ex));
    for (long i = 1; i <= 2; ++i)
        for (long j = 1; j <= 2; ++j) {
            EXPECT_NEAR(u1(i, j), i == j ? 1.0f : 0.0f, 1.0e-6f);
            EXPECT_NEAR(u2(i, j), i == j ? 12.0f : 0.0f, 1.0e-4f);
        }
    // p = 1: the first non-zero element of X itself.
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    EXPECT_NEAR(phase, 12.0f, 1.0e-4f);
}

// D1 = U^+ D2 U (times a conjugation phase undone by EX): X is U up to a
// phase, unitary, and X D1 = D2 X; X^p has its first element where U^p has.
TEST_F(KarmodUnitrn, ConjugateRepresentations) {
    struct row {
        int n, p, e, kind;
    };
    // Conjugation phases of quarter turns keep the moduli of both sides equal
    // to the last bit: the elimination scales every row to its largest
    // element, so a row of rounding residues would count as an equation.
    const row cases[] = {{2, 2, 0, 0}, {2, 3, 6, 1}, {2, 1, 18, 2}, {3, 2, 12, 3}, {3, 3, 18, 4}, {3, 1, 6, 3}};
    for (const row& c : cases) {
        const auto g = generators(c.n);
        const cmatrix u = unitary(c.kind);
        ASSERT_LT(distance(mul(u, adjoint(u)), identity(c.n)), 1.0e-9);
        std::vector<cmatrix> d1;
        for (std::size_t k = 0; k < g.size(); ++k) {
            d1.push_back(mul(adjoint(u), mul(g[k], u)));
            put(static_cast<int>(k) + 2, g[k]);
            put(static_cast<int>(k) + 4, d1.back(), c.e);
            igb(static_cast<long>(k) + 2) = static_cast<int>(k) + 2;
            icsb(2, static_cast<long>(k) + 2) = static_cast<int>(k) + 4;
            ex(2, static_cast<long>(k) + 2) = c.e;
        }
        int r = 0, col = 0;
        float phase = 0.0f;
        ASSERT_TRUE(karep_proc::unitrn(2, c.n, 1, igb, icsb, 1, u1, u2, r, col, phase, c.p, ex))
            << c.n << " " << c.p << karep_proc::err_karep_mess.trimmed();
        const cmatrix x = x_of(c.n);
        EXPECT_LT(distance(mul(x, adjoint(x)), identity(c.n)), 2.0e-5) << c.n << " " << c.p;
        for (std::size_t k = 0; k < g.size(); ++k)
            EXPECT_LT(distance(mul(x, d1[k]), mul(g[k], x)), 2.0e-5) << c.n << " " << c.p << " generator " << k;
        // The first non-zero element of X^p and its phase.
        cmatrix xp = identity(c.n);
        for (int s = 0; s < c.p; ++s) xp = mul(xp, x);
        int er = 0, ec = 0;
        for (int i = 0; i < c.n && er == 0; ++i)
            for (int j = 0; j < c.n && er == 0; ++j)
                if (std::abs(xp[i][j]) > 1.0e-4) {
                    er = i + 1;
                    ec = j + 1;
                }
        EXPECT_EQ(r, er);
        EXPECT_EQ(col, ec);
        double ph = std::arg(xp[er - 1][ec - 1]) * 12.0 / pi;
        if (ph < 0.0) ph += 24.0;
        EXPECT_NEAR(std::remainder(phase - ph, 24.0), 0.0, 2.0e-3) << c.n << " " << c.p;
    }
}

// Inequivalent representations leave only X = 0: the failure is reported.
TEST_F(KarmodUnitrn, InequivalentRepresentationsAreRefused) {
    const auto g = generators(2);
    put(2, g[0]);
    put(3, g[1]);
    put(4, identity(2));
    put(5, g[1]);
    igb(2) = 2;
    igb(3) = 3;
    icsb(2, 2) = 4;
    icsb(2, 3) = 5;
    int r = 0, c = 0;
    float phase = 0.0f;
    EXPECT_FALSE(karep_proc::unitrn(2, 2, 1, igb, icsb, 1, u1, u2, r, c, phase, 2, ex));
    EXPECT_TRUE(karep_proc::err_karep);
}

TEST_F(KarmodUnitrn, SizesBeyondTheWorkArraysAreRefused) {
    int r = 0, c = 0;
    float phase = 0.0f;
    struct row {
        int w, n, p;
    };
    const row cases[] = {{6, 2, 2}, {2, 4, 2}, {2, 3, 4}, {0, 2, 2}};
    for (const row& k : cases) {
        EXPECT_FALSE(karep_proc::unitrn(k.w, k.n, 1, igb, icsb, 1, u1, u2, r, c, phase, k.p, ex)) << k.w << k.n << k.p;
        EXPECT_TRUE(karep_proc::err_karep);
    }
}

// The elimination: a column whose largest scaled candidate lies below 1e-6
// is free; 1e-6 itself is a pivot.  An all-zero row has scale 1 and is never
// a pivot row.
TEST(KarmodGausz, PivotThreshold) {
    struct row {
        float c;
        int rank, q1;
    };
    const row cases[] = {{0.9e-6f, 1, 2}, {1.0e-6f, 1, 1}, {0.5f, 1, 1}};
    for (const row& k : cases) {
        ktr::array2<std::complex<float>> a{"a", 1, 45, 1, 9};
        a(1, 1) = k.c;
        a(1, 2) = 1.0f;
        ktr::fixed_array1<int, 1, 45> q;
        int rank = 0;
        karep_proc::gausz(a, 1, 2, rank, q);
        EXPECT_EQ(rank, k.rank) << k.c;
        EXPECT_EQ(q(1), k.q1) << k.c;
    }
}

TEST(KarmodGausz, ReducedRowEchelonForm) {
    // Rows: zero, (0, 2i, 4, 2), (1, 1, 0, 1), (1, 1+2i, 4, 3) (the sum of the two before).
    ktr::array2<std::complex<float>> a{"a", 1, 45, 1, 9};
    const std::complex<float> i1(0.0f, 1.0f);
    const std::complex<float> rows[3][4] = {{0.0f, 2.0f * i1, 4.0f, 2.0f},
                                           {1.0f, 1.0f, 0.0f, 1.0f},
                                           {1.0f, 1.0f + 2.0f * i1, 4.0f, 3.0f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) a(r + 2, c + 1) = rows[r][c];
    ktr::fixed_array1<int, 1, 45> q;
    int rank = 0;
    karep_proc::gausz(a, 4, 4, rank, q);
    ASSERT_EQ(rank, 2);
    EXPECT_EQ(q(1), 1);
    EXPECT_EQ(q(2), 2);
    // Row 1: x1 + (-2i) x3 + (1 + i) x4 ... solved: x1 = -x2 - x4, x2 = 2i x3 + i x4.
    const std::complex<float> expect[2][4] = {{1.0f, 0.0f, 2.0f * i1, 1.0f + i1},
                                              {0.0f, 1.0f, -2.0f * i1, -i1}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_LT(std::abs(a(r + 1, c + 1) - expect[r][c]), 1.0e-5f) << r << " " << c;
    // The first null-space vector (free column 3): -1 there, the pivot rows'
    // coefficients at the pivot variables; its first two entries scaled to unit length.
    ASSERT_TRUE(karep_proc::getout(a, 4, rank, q, 2));
    const std::complex<float> x1 = 2.0f * i1, x2 = -2.0f * i1;
    const float s = std::sqrt(std::norm(x1) + std::norm(x2));
    EXPECT_LT(std::abs(a(1, 1) - x1 / s), 1.0e-5f);
    EXPECT_LT(std::abs(a(1, 2) - x2 / s), 1.0e-5f);
    EXPECT_LT(std::abs(a(2, 1) - std::complex<float>(-1.0f) / s), 1.0e-5f);
    EXPECT_LT(std::abs(a(2, 2)), 1.0e-6f);
}

TEST(KarmodGausz, FullRankHasNoSolution) {
    ktr::array2<std::complex<float>> a{"a", 1, 45, 1, 9};
    a(1, 1) = 1.0f;
    a(2, 2) = 2.0f;
    ktr::fixed_array1<int, 1, 45> q;
    int rank = 0;
    karep_proc::gausz(a, 2, 2, rank, q);
    EXPECT_EQ(rank, 2);
    EXPECT_FALSE(karep_proc::getout(a, 2, rank, q, 1));
    EXPECT_TRUE(karep_proc::err_karep);
}

} // namespace
