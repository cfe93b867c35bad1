// Arithmetic of operator matrices and of the polar form: products, inverses,
// reduction of translations, the phase of a translation difference, the
// closure of generators in coset order and its capacity.
#include <gtest/gtest.h>

#include <cmath>

#include "karep/karmod.h"

namespace {

using karep_proc::op_matrix;
using karep_proc::op_table_type;

op_matrix op(std::initializer_list<std::initializer_list<int>> rows) {
    op_matrix m;
    karep_proc::set_identity(m);
    long i = 0;
    for (const auto& r : rows) {
        ++i;
        long j = 0;
        for (int v : r) m(i, ++j) = v;
    }
    return m;
}

bool same_rotation(const op_matrix& a, const op_matrix& b) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (a(i, j) != b(i, j)) return false;
    return true;
}

// Polar form: the phase is the one of the complex number whatever its
// modulus; the sign test is relative to the modulus.
TEST(KarmodDecmpl, PhasesInTwentyFourths) {
    struct row {
        float x, y, modulus, phase;
    };
    const float s = 0.04f;
    const row cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, 1.0f, 6.0f},
        {0.0f, -1.0f, 1.0f, 18.0f},
        {-1.0f, 0.0f, 1.0f, 12.0f},
        {1.0f, 0.0f, 1.0f, 0.0f},
        // Small moduli in the lower half-plane: 0.04 exp(-i pi/2) misses its
        // sign by 0.08 only, below any absolute tolerance of 0.1.
        {s * std::cos(-1.5707964f), s * std::sin(-1.5707964f), s, 18.0f},
        {0.03f, -0.03f, 0.0424264f, 21.0f},
        // exp(-i pi / 12): one 24th below a full turn.
        {std::cos(0.2617994f), -std::sin(0.2617994f), 1.0f, 23.0f},
        // Phases of a few hundredths of a 24th off the real axis (k = 0.01
        // and a screw axis) keep their sign on both sides of it.
        {std::cos(0.12f * 0.2617994f), -std::sin(0.12f * 0.2617994f), 1.0f, 23.88f},
        {std::cos(12.12f * 0.2617994f), std::sin(12.12f * 0.2617994f), 1.0f, 12.12f},
        {std::cos(11.9f * 0.2617994f), std::sin(11.9f * 0.2617994f), 1.0f, 11.9f},
        // A real value with a rounding residue in its imaginary part stays on
        // the axis.
        {0.99999994f, -1.0e-7f, 0.99999994f, 0.0f},
        {-0.99999994f, 1.0e-7f, 0.99999994f, 12.0f},
    };
    for (const row& c : cases) {
        float m = -1.0f, p = -1.0f;
        karep_proc::decmpl(c.x, c.y, m, p);
        EXPECT_NEAR(m, c.modulus, 1.0e-6f) << c.x << " " << c.y;
        EXPECT_NEAR(p, c.phase, 2.0e-3f) << c.x << " " << c.y;
    }
}

TEST(KarmodDecmpl, NegativeRealBeyondMinusOne) {
    // Rounding may make x / |z| fall just below -1; the phase is still 12.
    float m = 0.0f, p = 0.0f;
    karep_proc::decmpl(-0.70710677f, 0.0f, m, p);
    EXPECT_FLOAT_EQ(p, 12.0f);
}

TEST(KarmodOperators, ReduceTranslations) {
    const int in[] = {-24, -23, -1, 0, 23};
    const int out[] = {0, 1, 23, 0, 23};
    op_table_type a, b;
    for (int s = 1; s <= 5; ++s) {
        karep_proc::set_identity(a(s));
        for (long r = 1; r <= 3; ++r) a(s)(r, 4) = in[s - 1];
    }
    karep_proc::reduce(a, b, 5);
    for (int s = 1; s <= 5; ++s)
        for (long r = 1; r <= 3; ++r) EXPECT_EQ(b(s)(r, 4), out[s - 1]) << in[s - 1];
}

TEST(KarmodOperators, InverseTimesOperatorIsIdentity) {
    op_table_type tab;
    tab(1) = op({{0, -1, 0, 6}, {1, -1, 0, 0}, {0, 0, 1, 8}});   // 3+ with a translation
    tab(2) = op({{-1, 0, 0, 12}, {0, -1, 0, 0}, {0, 0, -1, 18}}); // inversion off the origin
    tab(3) = op({{0, 1, 0, 3}, {0, 0, 1, 9}, {1, 0, 0, 21}});     // 3 along [111]
    tab(4) = op({{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 6}});    // -4 with a translation
    for (int s = 1; s <= 4; ++s) {
        op_table_type w;
        karep_proc::invert(tab, s, w, 1);
        karep_proc::matmult(tab, s, w, 1, w, 2);
        op_matrix id;
        karep_proc::set_identity(id);
        EXPECT_TRUE(w(2) == id) << s;
    }
}

TEST(KarmodOperators, EqualComparesTheLeadingBlock) {
    op_table_type a;
    a(1) = op({{1, 0, 0, 6}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    a(2) = op({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    EXPECT_TRUE(karep_proc::equal(3, a, 1, a, 2));
    EXPECT_FALSE(karep_proc::equal(4, a, 1, a, 2));
    EXPECT_TRUE(karep_proc::equal(0, a, 1, a, 2));
}

TEST(KarmodOperators, PhaseOfATranslationDifference) {
    op_table_type a;
    a(1) = op({{1, 0, 0, 12}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    a(2) = op({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    struct row {
        float kx, phase;
    };
    // k . t in 24ths: 12 kx, brought into [0, 24); a value just below 24 is 0.
    const row cases[] = {{0.5f, 6.0f}, {-0.5f, 18.0f}, {2.0f, 0.0f}, {1.9999995f, 0.0f}, {0.25f, 3.0f}};
    for (const row& c : cases)
        EXPECT_NEAR(karep_proc::expon(krsl_math_3d::vec3_sp{c.kx, 0.0f, 0.0f}, a, 1, a, 2), c.phase, 1.0e-5f) << c.kx;
}

TEST(KarmodOperators, PositionsOfACharacter) {
    krsl_text_records::fixed_array1<int, 1, karep_proc::max_gen_texts> pos;
    pos.fill(7);
    int n = -1;
    karep_proc::get_ipos("x,y,z; -x,-y,z ;x+1/2", ';', n, pos);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(pos(1), 6);
    EXPECT_EQ(pos(2), 16);
    EXPECT_EQ(pos(3), 0);
}

// Closing generators: powers and cosets in the order g^a h_j at slot a |H| + j.
TEST(KarmodGener, CosetOrderOfTheClosure) {
    op_table_type tab;
    tab(48) = op({{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 6}});    // 4_1 along z
    tab(47) = op({{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}}); // inversion
    krsl_text_records::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
    int order = 0;
    ASSERT_TRUE(karep_proc::symgen(start, 2, order, tab));
    EXPECT_EQ(order, 8);
    EXPECT_EQ(start(1), 2);
    EXPECT_EQ(start(2), 5);
    // Slots 1..4: powers of the four-fold axis, plain products (the
    // translation of 4^3 is 18/24, not reduced).
    EXPECT_EQ(tab(4)(3, 4), 18);
    for (int j = 1; j <= 4; ++j) {
        op_table_type w;
        karep_proc::matmult(tab, 5, tab, j, w, 1);
        EXPECT_TRUE(w(1) == tab(4 + j)) << j;
    }
}

TEST(KarmodGener, GeneratorAlreadyInTheGroupAddsNothing) {
    op_table_type tab, gen;
    tab(48) = op({{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}});
    krsl_text_records::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
    int order = 0;
    ASSERT_TRUE(karep_proc::symgen(start, 1, order, tab));
    ASSERT_EQ(order, 2);
    // The same rotation with another translation is the same coset.
    gen(1) = op({{-1, 0, 0, 12}, {0, -1, 0, 12}, {0, 0, 1, 0}});
    int next = 3;
    const op_table_type before = tab;
    ASSERT_TRUE(karep_proc::gener(gen, 1, tab, next, 3));
    EXPECT_EQ(next, 3);
    for (int s = 1; s <= 2; ++s) EXPECT_TRUE(tab(s) == before(s));
}

TEST(KarmodGener, SingleGeneratorClosesItsCyclicGroup) {
    op_table_type tab;
    tab(48) = op({{1, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 4}}); // 6_1 along z
    krsl_text_records::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
    int order = 0;
    ASSERT_TRUE(karep_proc::symgen(start, 1, order, tab));
    EXPECT_EQ(order, 6);
    for (int s = 2; s <= 6; ++s) EXPECT_EQ(tab(s)(3, 4), 4 * (s - 1)) << s;
}

// A generator of infinite order (a shear) would fill the table without end:
// the closure stops at 48 slots with its error instead of writing past them.
TEST(KarmodGener, OverflowIsReported) {
    op_table_type tab;
    tab(48) = op({{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
    krsl_text_records::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
    int order = 0;
    EXPECT_FALSE(karep_proc::symgen(start, 1, order, tab));
    EXPECT_TRUE(karep_proc::err_karep);
    EXPECT_NE(karep_proc::err_karep_mess.trimmed().find("48"), std::string::npos);
    // The identity stays in slot 1.
    op_matrix id;
    karep_proc::set_identity(id);
    EXPECT_TRUE(tab(1) == id);
}

TEST(KarmodGener, MoreGeneratorsThanTheTableHolds) {
    op_table_type tab;
    krsl_text_records::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
    int order = 0;
    EXPECT_FALSE(karep_proc::symgen(start, 6, order, tab));
    EXPECT_TRUE(karep_proc::err_karep);
}

TEST(KarmodGener, ProductsKeepRotationsApart) {
    // A 2-fold and a 3-fold along [111] give 23 (12 cosets), each rotation once.
    op_table_type tab;
    tab(48) = op({{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}});
    tab(47) = op({{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}});
    tab(46) = op({{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    krsl_text_records::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
    int order = 0;
    ASSERT_TRUE(karep_proc::symgen(start, 3, order, tab));
    EXPECT_EQ(order, 12);
    for (int a = 1; a <= order; ++a)
        for (int b = a + 1; b <= order; ++b) EXPECT_FALSE(same_rotation(tab(a), tab(b))) << a << " " << b;
}

} // namespace

namespace {

// m-3m closed as 222, 23, 432 and last the rotoinversion -4 along z, whose
// square (the two-fold axis along z) is not the identity: the closure ends
// on the full table of 48 without writing that square over the identity.
TEST(KarmodGener, FullTableKeepsTheIdentity) {
    op_table_type tab;
    tab(48) = op({{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}});
    tab(47) = op({{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}});
    tab(46) = op({{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    tab(45) = op({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}});
    tab(44) = op({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, -1, 0}});
    krsl_text_records::fixed_array1<int, 1, karep_proc::max_sg_generators> start;
    int order = 0;
    ASSERT_TRUE(karep_proc::symgen(start, 5, order, tab));
    EXPECT_EQ(order, 48);
    EXPECT_EQ(start(5), 25);
    op_matrix id;
    karep_proc::set_identity(id);
    EXPECT_TRUE(tab(1) == id);
    for (int a = 1; a <= order; ++a)
        for (int b = a + 1; b <= order; ++b) EXPECT_FALSE(same_rotation(tab(a), tab(b))) << a << " " << b;
}

} // namespace
