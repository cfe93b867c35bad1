// krsl_crystallographic_symmetry: orbits, sub-orbits, site stabilisers,
// multiplicities and occupancies of points in space groups and magnetic
// space groups, and the agreement of the three for every point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "library/test_crystallographic_symmetry_groups.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace tr = krsl_text_records;
using symm::vec3_sp;

symm::space_group_type group(const std::string& symbol) { return krsl_test::built(symbol); }

vec3_sp column(const tr::array2<float>& a, long k) { return vec3_sp{a(1, k), a(2, k), a(3, k)}; }

void expect_point(const vec3_sp& got, const vec3_sp& want, const std::string& where) {
    for (long i = 1; i <= 3; ++i) EXPECT_NEAR(got(i), want(i), 1.0e-6f) << where << " component " << i;
}

// Work arrays as long as the general multiplicity.
struct site_arrays {
    explicit site_arrays(long m)
        : pos("positions", 1, 3, 1, m), ops("ops", 1, m), trans("trans", 1, 3, 1, m), sub("sub", 1, m) {}
    tr::array2<float> pos;
    tr::array1<int> ops;
    tr::array2<float> trans;
    tr::array1<int> sub;
};

// ---- orbits ------------------------------------------------------------------------------------

TEST(Orbits, TriclinicGroups) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type p1 = group("P 1"), pm1 = group("P -1");
    site_arrays a(2);
    int n = 0;
    symm::get_orbit(vec3_sp{1.25f, 0.1f, 0.2f}, p1, n, a.pos, a.ops);
    EXPECT_EQ(n, 1);
    expect_point(column(a.pos, 1), vec3_sp{1.25f, 0.1f, 0.2f}, "P 1");
    EXPECT_EQ(a.ops(1), 1);

    symm::get_orbit(vec3_sp{0.0f, 0.0f, 0.0f}, pm1, n, a.pos);
    EXPECT_EQ(n, 1);

    const vec3_sp p{1.25f, 0.1f, 0.2f};
    symm::get_orbit(p, pm1, n, a.pos, a.ops);
    ASSERT_EQ(n, 2);
    expect_point(column(a.pos, 1), p, "first, unreduced");
    expect_point(column(a.pos, 2), vec3_sp{0.75f, 0.9f, 0.8f}, "second, reduced");
    EXPECT_EQ(a.ops(2), 2);
    symm::get_orbit(p, pm1, n, a.pos, std::nullopt, false, true);
    expect_point(column(a.pos, 1), vec3_sp{0.25f, 0.1f, 0.2f}, "centre_box");
    expect_point(column(a.pos, 2), vec3_sp{-0.25f, -0.1f, -0.2f}, "centre_box");
    symm::get_orbit(p, pm1, n, a.pos, std::nullopt, false, false, true);
    expect_point(column(a.pos, 2), vec3_sp{-1.25f, -0.1f, -0.2f}, "keep_raw");
}

TEST(Orbits, CentredGroupAndSubOrbits) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type g = group("C 2/m");
    ASSERT_EQ(g.multiplicity, 8);
    site_arrays a(8);
    const vec3_sp p{0.123f, 0.234f, 0.345f};
    int n = 0;
    symm::get_orbit(p, g, n, a.pos, a.ops);
    EXPECT_EQ(n, 8);
    // Each position comes from the lowest operator that gives it.
    for (long i = 2; i <= n; ++i) EXPECT_GT(a.ops(i), a.ops(i - 1));
    symm::get_orbit(p, g, n, a.pos, std::nullopt, true);
    EXPECT_EQ(n, 4);

    std::vector<int> all;
    for (int k = 1; k <= 8; ++k) all.push_back(k);
    symm::get_suborbits(p, g, all, n, a.pos, a.sub);
    EXPECT_EQ(n, 4);
    for (long i = 1; i <= 4; ++i) EXPECT_EQ(a.sub(i), 1);
    for (long i = 5; i <= 8; ++i) EXPECT_EQ(a.sub(i), 0);
    symm::get_suborbits(p, g, all, n, a.pos, a.sub, true);
    EXPECT_EQ(n, 8);
    for (long i = 1; i <= 8; ++i) EXPECT_EQ(a.sub(i), 1);
    // The identity alone: every position its own sub-orbit.
    symm::get_suborbits(p, g, std::vector<int>{1, 0}, n, a.pos, a.sub, true);
    for (long i = 1; i <= n; ++i) EXPECT_EQ(a.sub(i), i);
    // The subgroup 2/m without the centring: two sub-orbits of four.
    symm::get_suborbits(p, g, std::vector<int>{1, 2, 3, 4, 0}, n, a.pos, a.sub, true);
    ASSERT_EQ(n, 8);
    int first = 0, second = 0;
    for (long i = 1; i <= n; ++i) {
        EXPECT_TRUE(a.sub(i) == 1 || a.sub(i) == 2) << i;
        if (a.sub(i) == 1) ++first;
        if (a.sub(i) == 2) ++second;
    }
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 4);
}

// ---- stabilisers and multiplicities -------------------------------------------------------------

TEST(SiteSymmetry, StabilisersAndTheirTranslations) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type pm1 = group("P -1");
    site_arrays a(2);
    int order = 0;
    symm::get_stabilizerc(vec3_sp{0.1f, 0.2f, 0.3f}, pm1, order, a.ops, a.trans);
    EXPECT_EQ(order, 1);
    EXPECT_EQ(a.ops(1), 1);
    EXPECT_EQ(a.ops(2), 0);
    const struct {
        vec3_sp point, restoring;
    } cases[] = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
                 {{0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
                 {{0.5f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}},
                 // A point outside the cell: its inversion image comes back
                 // with (3, 0, 0), and the stabiliser agrees with its
                 // multiplicity 1.
                 {{1.5f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases) {
        symm::get_stabilizerc(c.point, pm1, order, a.ops, a.trans);
        ASSERT_EQ(order, 2);
        EXPECT_EQ(a.ops(2), 2);
        expect_point(column(a.trans, 1), vec3_sp{0.0f, 0.0f, 0.0f}, "identity");
        expect_point(column(a.trans, 2), c.restoring, "inversion");
        EXPECT_EQ(symm::get_multip_pos_crys(c.point, pm1), 1);
    }

    // P 2/m: 1 identity, 2 two-fold axis, 3 inversion, 4 mirror.  The mirror
    // needs no translation and comes first.
    const symm::space_group_type p2m = group("P 2/m");
    site_arrays b(4);
    symm::get_stabilizerc(vec3_sp{0.5f, 0.0f, 0.5f}, p2m, order, b.ops, b.trans);
    ASSERT_EQ(order, 4);
    EXPECT_EQ((std::vector<int>{b.ops(1), b.ops(2), b.ops(3), b.ops(4)}), (std::vector<int>{1, 4, 2, 3}));
    expect_point(column(b.trans, 2), vec3_sp{0.0f, 0.0f, 0.0f}, "mirror");
    expect_point(column(b.trans, 3), vec3_sp{1.0f, 0.0f, 1.0f}, "two-fold axis");
    expect_point(column(b.trans, 4), vec3_sp{1.0f, 0.0f, 1.0f}, "inversion");
}

// A group record without operators (never built, or reset) has no site to
// analyse: the four site routines say so through the error pair and give
// nothing, instead of reading operators that are not there.
TEST(SiteSymmetry, GroupWithoutOperatorsIsReportedThroughTheErrorPair) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type empty;
    symm::magnetic_space_group_type mempty;
    site_arrays a(2);
    const vec3_sp x{0.1f, 0.2f, 0.3f};
    int order = -1;
    symm::get_stabilizerc(x, empty, order, a.ops, a.trans);
    EXPECT_EQ(order, 0);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_NE(symm::err_symm_mess.trimmed().find("no symmetry operators"), std::string::npos);
    order = -1;
    symm::get_stabilizerm(x, mempty, order, a.ops, a.trans);
    EXPECT_EQ(order, 0);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::get_multip_pos_crys(x, empty), 0);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::get_multip_pos_mag(x, mempty), 0);
    EXPECT_TRUE(symm::err_symm);
    // A built group clears the pair.
    EXPECT_EQ(symm::get_multip_pos_crys(x, group("P -1")), 2);
    EXPECT_FALSE(symm::err_symm);
}

TEST(SiteSymmetry, MultiplicitiesAndOccupancies) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type g = group("C 2/m");
    EXPECT_EQ(symm::get_multip_pos_crys(vec3_sp{0.123f, 0.234f, 0.345f}, g), 8);
    EXPECT_FLOAT_EQ(symm::get_occ_site(vec3_sp{0.123f, 0.234f, 0.345f}, g), 1.0f);
    EXPECT_EQ(symm::get_multip_pos_crys(vec3_sp{0.0f, 0.3f, 0.0f}, g), 4);
    EXPECT_FLOAT_EQ(symm::get_occ_site(vec3_sp{0.0f, 0.3f, 0.0f}, g), 0.5f);
    // The library tolerance is the caller's after every call.
    krsl_math_general::set_epsg_sp(3.0e-6f);
    symm::get_multip_pos_crys(vec3_sp{0.0f, 0.3f, 0.0f}, g);
    symm::get_occ_site(vec3_sp{0.0f, 0.3f, 0.0f}, g);
    int n = 0;
    site_arrays a(8);
    symm::get_orbit(vec3_sp{0.0f, 0.3f, 0.0f}, g, n, a.pos);
    EXPECT_FLOAT_EQ(krsl_math_general::epss_val(), 3.0e-6f);
}

// Orbit, stabiliser and multiplicity of one point never contradict one
// another, on and near special positions: a point within the tolerance of
// the two-fold axis of C 2/m is on it for all three.
TEST(SiteSymmetry, OrbitStabiliserAndMultiplicityAgree) {
    const krsl_test::keep_symmetry_state keep;
    struct group_case {
        const char* symbol;
        std::vector<vec3_sp> points;
    };
    const group_case cases[] = {
        {"C 2/m",
         {{0.0004f, 0.3f, 0.0f}, {0.0001f, 0.3f, 0.0f}, {0.0009f, 0.3f, 0.0f}, {0.0011f, 0.3f, 0.0f}, {0.002f, 0.3f, 0.0f},
          {0.9996f, 0.3f, 0.0002f}, {0.25f, 0.2501f, 0.5f}, {0.5f, 0.0f, 0.4996f}}},
        {"P 6/m m m",
         {{0.3333f, 0.6667f, 0.0f}, {0.33333f, 0.66667f, 0.5f}, {0.3336f, 0.6663f, 0.1f}, {0.5f, 0.0f, 0.0f},
          {0.4995f, 0.0f, 0.0f}, {0.1234f, 0.2468f, 0.5f}}},
        {"F d -3 m", {{0.125f, 0.125f, 0.125f}, {0.1249f, 0.125f, 0.1251f}, {0.3f, 0.3f, 0.3f}, {0.3f, 0.3004f, 0.3f}}},
        {"I a -3 d", {{0.125f, 0.0f, 0.25f}, {0.1253f, 0.0f, 0.25f}, {0.0f, 0.0f, 0.0f}}},
    };
    for (const group_case& c : cases) {
        const symm::space_group_type g = group(c.symbol);
        site_arrays a(g.multiplicity);
        for (const vec3_sp& p : c.points) {
            const std::string where = std::string(c.symbol) + " at " + std::to_string(p(1)) + " " + std::to_string(p(2)) +
                                      " " + std::to_string(p(3));
            const int m = symm::get_multip_pos_crys(p, g);
            int order = 0, n = 0, nprim = 0;
            symm::get_stabilizerc(p, g, order, a.ops, a.trans);
            symm::get_orbit(p, g, n, a.pos);
            symm::get_orbit(p, g, nprim, a.pos, std::nullopt, true);
            EXPECT_EQ(n, m) << where;
            EXPECT_EQ(nprim * g.num_lat, m) << where;
            EXPECT_EQ(m * order, g.multiplicity) << where;
        }
    }
    // The point of the worked example: on the two-fold axis for all three.
    const symm::space_group_type g = group("C 2/m");
    site_arrays a(8);
    int order = 0, n = 0;
    symm::get_stabilizerc(vec3_sp{0.0004f, 0.3f, 0.0f}, g, order, a.ops, a.trans);
    symm::get_orbit(vec3_sp{0.0004f, 0.3f, 0.0f}, g, n, a.pos);
    EXPECT_EQ(symm::get_multip_pos_crys(vec3_sp{0.0004f, 0.3f, 0.0f}, g), 4);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(order, 2);
}

// ---- magnetic groups --------------------------------------------------------------------------------

// A magnetic group of the given operators ("x,y,z" texts), their moment
// rotations (+1 or -1 times the unit matrix) and the lattice translations.
symm::magnetic_space_group_type magnetic(const std::vector<std::string>& ops, const std::vector<int>& moment_sign,
                                         const std::vector<vec3_sp>& centring) {
    symm::magnetic_space_group_type m;
    m.lattice_type = "P";
    m.multiplicity = static_cast<int>(ops.size());
    m.operators.allocate(1, m.multiplicity);
    m.moment_operators.allocate(1, m.multiplicity);
    for (long k = 1; k <= m.multiplicity; ++k) {
        symm::mat3_i r;
        vec3_sp t;
        symm::read_xsym(ops[static_cast<std::size_t>(k - 1)], 1, r, &t);
        m.operators(k).rot = r;
        m.operators(k).tr = t;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) m.moment_operators(k).rotation(i, j) = i == j ? moment_sign[static_cast<std::size_t>(k - 1)] : 0;
    }
    m.centring_count = static_cast<int>(centring.size()) + 1;
    m.centring_vectors.allocate(1, 3, 1, m.centring_count, 0.0f);
    for (long l = 2; l <= m.centring_count; ++l)
        for (long i = 1; i <= 3; ++i) m.centring_vectors(i, l) = centring[static_cast<std::size_t>(l - 2)](i);
    return m;
}

TEST(MagneticOrbits, AntiTranslationsMakeDistinctPositions) {
    const krsl_test::keep_symmetry_state keep;
    // P 1 with the anti-translation (1/2, 0, 0).
    const symm::magnetic_space_group_type m = magnetic({"x,y,z", "x+1/2,y,z"}, {1, -1}, {});
    site_arrays a(2);
    int n = 0;
    const vec3_sp p{0.1f, 0.2f, 0.3f};
    symm::get_morbit_pos(p, m, n, a.pos, a.ops);
    ASSERT_EQ(n, 2);
    expect_point(column(a.pos, 2), vec3_sp{0.6f, 0.2f, 0.3f}, "shifted");
    EXPECT_EQ(symm::get_multip_pos_mag(p, m), 2);
    int order = 0;
    symm::get_stabilizerm(p, m, order, a.ops, a.trans);
    EXPECT_EQ(order, 1);

    // The moments: the second position carries the rotated moment.
    tr::array2<float> moments("moments", 1, 3, 1, 2);
    bool conflict = true;
    symm::get_morbit_mom(p, vec3_sp{1.0f, 0.0f, 0.0f}, m, n, a.pos, moments, std::nullopt, &conflict);
    ASSERT_EQ(n, 2);
    expect_point(column(moments, 1), vec3_sp{1.0f, 0.0f, 0.0f}, "moment 1");
    expect_point(column(moments, 2), vec3_sp{-1.0f, 0.0f, 0.0f}, "moment 2");
    EXPECT_FALSE(conflict);

    // A lattice translation (a centring vector of the group) counts once,
    // and the lattice points make the multiplicity.
    const symm::magnetic_space_group_type c =
        magnetic({"x,y,z", "x+1/2,y+1/2,z"}, {1, 1}, {vec3_sp{0.5f, 0.5f, 0.0f}});
    EXPECT_EQ(symm::get_multip_pos_mag(p, c), 2);
    symm::get_morbit_pos(p, c, n, a.pos);
    EXPECT_EQ(n, 2);
}

TEST(MagneticOrbits, MomentThatTheSiteDoesNotAllow) {
    const krsl_test::keep_symmetry_state keep;
    // -1' at the origin reverses the moment of the site it fixes.
    const symm::magnetic_space_group_type m = magnetic({"x,y,z", "-x,-y,-z"}, {1, -1}, {});
    site_arrays a(2);
    tr::array2<float> moments("moments", 1, 3, 1, 2);
    int n = 0;
    bool conflict = false;
    symm::get_morbit_mom(vec3_sp{0.0f, 0.0f, 0.0f}, vec3_sp{0.0f, 0.0f, 2.0f}, m, n, a.pos, moments, std::nullopt,
                         &conflict);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(conflict);
    expect_point(column(moments, 1), vec3_sp{0.0f, 0.0f, 2.0f}, "first moment kept");
    // A general point has no conflict.
    symm::get_morbit_mom(vec3_sp{0.1f, 0.2f, 0.3f}, vec3_sp{0.0f, 0.0f, 2.0f}, m, n, a.pos, moments, std::nullopt,
                         &conflict);
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(conflict);
}

} // namespace
