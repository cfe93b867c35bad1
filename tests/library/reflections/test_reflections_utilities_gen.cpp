// Generation of reflection lists by krsl_reflections_utilities: the lists
// of every setting hold each non-absent orbit once, with multiplicities that
// add up to the non-absent lattice points of the sphere; the unique,
// single-crystal and magnetic lists.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "library/reflections/test_reflections_utilities_support.h"

namespace {

namespace refl = krsl_reflections_utilities;
namespace crys = krsl_crystal_metrics;
namespace symtab = krsl_symmetry_tables;
namespace symm = krsl_crystallographic_symmetry;
using krsl_test::key3;
using refl::vec3_i;
using refl::vec3_sp;

// The tests here generate reflection lists for many space groups and compare them with a
// brute-force count that shares only the absence rule and the sin(theta)/lambda formula with the
// generators. check_list ties the two together: it expands each listed representative into its
// orbit, then compares the summed multiplicities with points_in_shell. Later tests pin down order,
// capacity, limits and options on small cells whose reflections can be worked out by hand. The
// magnetic tests build their groups with magnetic_of from ordinary space groups, then check single
// absences and the families listed by hkl_gen_shub. Each test first creates a
// keep_reflection_state, because building groups and generating lists change module-wide state.
crys::crystal_cell_type cell_of(float a, float b, float c, float al = 90.0f, float be = 90.0f, float ga = 90.0f) {
    crys::crystal_cell_type cell;
    crys::set_crystal_cell(crys::vec3_sp{a, b, c}, crys::vec3_sp{al, be, ga}, cell);
    return cell;
}

// The key is an array ordered lexicographically by h, then k, then l, so it serves in sets and
// maps and in checks of list order.
key3 key_of(const refl::short_reflection_type& r) { return {r.hkl(1), r.hkl(2), r.hkl(3)}; }

// The non-absent lattice points h != 0 with s_min <= s <= s_max.
long points_in_shell(const crys::crystal_cell_type& c, const symm::space_group_type& g, float s_min, float s_max) {
    long n = 0;
    int m[3];
    // An index obeys |h| <= 2 a s in any cell, oblique ones included. Rounding 2 a s + 1 to the
    // nearest integer never falls below the largest possible index: a = 5 and s = 0.32 give 4.2,
    // so the loop runs to 4 although 3 is the largest index that fits.
    for (int i = 0; i < 3; ++i) m[i] = static_cast<int>(std::lround(2.0f * c.cell_par(i + 1) * s_max + 1.0f));
    for (int h = -m[0]; h <= m[0]; ++h)
        for (int k = -m[1]; k <= m[1]; ++k)
            for (int l = -m[2]; l <= m[2]; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const vec3_i v{h, k, l};
                const float s = refl::hs_i(v, c);
                // Both ends of the shell are inclusive, and h and -h are counted as two points.
                // The sums compared with this count must therefore include Friedel mates.
                if (s < s_min || s > s_max || refl::hkl_absenti(v, g)) continue;
                ++n;
            }
    return n;
}

// A list of representatives: none absent, their Laue orbits disjoint, each
// multiplicity the size of its orbit, the orbits covering every non-absent
// point of the shell.  Returns a description of the first fault.
template <class List>
std::string check_list(const List& list, int count, const crys::crystal_cell_type& c, const symm::space_group_type& g,
                       float s_min, float s_max) {
    // Collects the orbit members of all records seen so far; one common member is enough to show
    // that two records stand for the same orbit.
    std::set<key3> covered;
    long total = 0;
    for (int i = 1; i <= count; ++i) {
        // Records are read with one-based parentheses, so a std::vector has to be wrapped in a
        // vec_view before it is passed in.
        const auto& r = list(i);
        const vec3_i h{r.hkl(1), r.hkl(2), r.hkl(3)};
        const std::string at = " at (" + std::to_string(h(1)) + "," + std::to_string(h(2)) + "," +
                               std::to_string(h(3)) + ")";
        if (refl::hkl_absenti(h, g)) return "absent reflection listed" + at;
        if (std::fabs(r.stl - refl::hs_i(h, c)) > 1.0e-6f) return "wrong sin(theta)/lambda" + at;
        // The orbit includes the Friedel mates, so this check suits lists generated with Friedel's
        // law. Without that law the multiplicity can be half the orbit size.
        const std::set<key3> orbit = krsl_test::orbit_of(h, g, true);
        if (r.mult != static_cast<int>(orbit.size())) return "multiplicity " + std::to_string(r.mult) + at;
        for (const key3& m : orbit)
            if (!covered.insert(m).second) return "orbit listed twice" + at;
        total += r.mult;
    }
    // By now the orbits are known to be disjoint and each multiplicity equals its orbit size, so a
    // total below the number of points means that orbits were left out. This relies on a cell
    // whose metric the group keeps, since otherwise members of one orbit could lie on both sides
    // of a limit.
    const long points = points_in_shell(c, g, s_min, s_max);
    if (total != points) return "multiplicities add to " + std::to_string(total) + ", points " + std::to_string(points);
    // An empty string means success, which lets the caller compare with "" and have the fault
    // printed on failure.
    return "";
}

// Limits of sin(theta)/lambda for the run over all settings. Raising s_hi lengthens the lists,
// which have to stay below the 2000 records reserved in the tests.
constexpr float s_lo = 0.05f, s_hi = 0.32f;

TEST(ReflectionGeneration, EverySettingListsEachOrbitOnce) {
    // Declared before anything that changes module state. A failing ASSERT returns from the test
    // early, and the destructor still runs then.
    const krsl_test::keep_reflection_state keep;
    std::vector<refl::short_reflection_type> list(2000);
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        const symm::space_group_type g = krsl_test::group_of_row(row);
        const crys::crystal_cell_type c = krsl_test::cell_for(g);
        const std::string where = "row " + std::to_string(row) + " " + symtab::spgr_info(row).hm_symbol.trimmed();
        int n = 0;
        // The limits are passed high first here, while hkl_uni_reflect below gets them low first.
        refl::hkl_gen(c, g, true, s_hi, s_lo, n, list);
        // A full list could have been cut off at its capacity, so the count must stay strictly
        // below the size. ASSERT is used because the comparison that follows would mean nothing
        // for a cut list.
        ASSERT_LT(n, static_cast<int>(list.size())) << where;
        EXPECT_EQ(check_list(refl::vec_view<refl::short_reflection_type>(list), n, c, g, s_lo, s_hi), "")
            << where << " (hkl_gen)";

        refl::array1<refl::short_reflection_type> gen;
        refl::hkl_gen_general(c, g, true, s_hi, n, gen);
        // This generator takes an upper limit alone, so the reference count starts at 0 instead of
        // s_lo.
        EXPECT_EQ(check_list(gen, n, c, g, 0.0f, s_hi), "") << where << " (hkl_gen_general)";
        // The order is by sin(theta)/lambda with a tolerance: a record may lie up to 0.001 below
        // its predecessor. The list of hkl_uni_reflect is held to exact ascending order below.
        for (int i = 2; i <= n; ++i) EXPECT_LE(gen(i - 1).stl, gen(i).stl + 0.001f) << where;

        refl::hkl_uni_reflect(c, g, true, s_lo, s_hi, "s", n, list);
        EXPECT_EQ(check_list(refl::vec_view<refl::short_reflection_type>(list), n, c, g, s_lo, s_hi), "")
            << where << " (hkl_uni_reflect)";
        for (int i = 2; i <= n; ++i) EXPECT_LE(list[i - 2].stl, list[i - 1].stl) << where;
    }
}

TEST(ReflectionGeneration, WithoutFriedelLawEachLaueOrbitOnceWithItsPointGroupMultiplicity) {
    const krsl_test::keep_reflection_state keep;
    std::vector<refl::short_reflection_type> list(2000);
    // None of these groups has an inversion centre, so dropping Friedel's law makes a difference.
    // In a centrosymmetric group the two orbits compared below would be the same.
    for (const char* sym : {"P 1", "P 1 2 1", "P 4", "P 3", "P 3 1 2", "P 6 2 2", "P 2 3", "F -4 3 m", "I 41 3 2"}) {
        const symm::space_group_type g = krsl_test::group_of(sym);
        const crys::crystal_cell_type c = krsl_test::cell_for(g);
        int n = 0;
        refl::hkl_gen(c, g, false, 0.0f, s_hi, n, list);
        std::set<key3> covered;
        long total = 0;
        for (int i = 1; i <= n; ++i) {
            const vec3_i h{list[i - 1].hkl(1), list[i - 1].hkl(2), list[i - 1].hkl(3)};
            // The multiplicity counts the point group alone while the list holds one record for
            // each Laue orbit. In P 4 a general reflection such as (1,2,3) has multiplicity 4 but
            // covers 8 points; (1,2,0) has 4 in both senses, because the two-fold rotation already
            // gives its negative.
            EXPECT_EQ(list[i - 1].mult, static_cast<int>(krsl_test::orbit_of(h, g, false).size())) << sym;
            for (const key3& m : krsl_test::orbit_of(h, g, true)) EXPECT_TRUE(covered.insert(m).second) << sym;
            // Adds the Laue orbit size and not the multiplicity, since the reference count
            // includes the Friedel mates.
            total += static_cast<long>(krsl_test::orbit_of(h, g, true).size());
        }
        EXPECT_EQ(total, points_in_shell(c, g, 0.0f, s_hi)) << sym;
    }
}

TEST(ReflectionGeneration, OrderLimitsAndCapacityOfTheAsymmetricUnitGenerator) {
    const krsl_test::keep_reflection_state keep;
    const crys::crystal_cell_type c = cell_of(5.0f, 5.0f, 5.0f);
    const symm::space_group_type p1 = krsl_test::group_of("P 1");
    std::vector<refl::short_reflection_type> list(10);
    int n = 0;
    // In a cubic cell of edge 5, s = sqrt(h*h + k*k + l*l) / 10. The limit 0.11 admits the six
    // points at 0.1 and stops before (1,1,0) at 0.141; Friedel's law leaves three records.
    refl::hkl_gen(c, p1, true, 0.0f, 0.11f, n, list);
    ASSERT_EQ(n, 3);
    // The loop order has h slowest and l fastest, and of each pair h, -h the member with the
    // positive index is listed.
    const key3 expected[] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(key_of(list[i]), expected[i]);
        EXPECT_EQ(list[i].mult, 2);
        EXPECT_FLOAT_EQ(list[i].stl, 0.1f);
    }
    EXPECT_EQ(list[3].mult, 0);  // records after count are cleared
    // A limit equal to sin(theta)/lambda lets the reflection in; limits in either order.
    refl::hkl_gen(c, p1, true, 0.1f, 0.1f, n, list);
    // The limits are equal, so the shell has no thickness and the three records get in only if
    // both comparisons are inclusive.
    EXPECT_EQ(n, 3);
    std::vector<refl::short_reflection_type> big(100), big2(100);
    int n1 = 0, n2 = 0;
    refl::hkl_gen(c, p1, true, 0.5f, 0.1f, n1, big);
    refl::hkl_gen(c, p1, true, 0.1f, 0.5f, n2, big2);
    ASSERT_EQ(n1, n2);
    for (int i = 0; i < n1; ++i) EXPECT_EQ(key_of(big[i]), key_of(big2[i]));
    // Capacity 3 keeps the first three in loop order.
    std::vector<refl::short_reflection_type> three(3);
    // The 26 points with h*h + k*k + l*l <= 3 alone make 13 Friedel pairs, so three records cannot
    // hold the list and the generator has to stop at the capacity.
    refl::hkl_gen(c, p1, true, 0.0f, 0.2f, n, three);
    EXPECT_EQ(n, 3);
    refl::hkl_gen(c, p1, true, 0.0f, 0.2f, n1, big);
    ASSERT_GT(n1, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(key_of(three[i]), key_of(big[i]));
    // m-3m: only h >= k >= l >= 0.
    const symm::space_group_type pm3m = krsl_test::group_of("P m -3 m");
    // The limit 0.18 lies between (1,1,1) at 0.173 and (2,0,0) at 0.2. The multiplicities 6, 12
    // and 8 checked below add up to the 26 points inside.
    refl::hkl_gen(c, pm3m, true, 0.0f, 0.18f, n, list);
    std::map<key3, int> m;
    for (int i = 0; i < n; ++i) m[key_of(list[i])] = list[i].mult;
    // The size is checked before the lookups because operator[] on a map inserts a missing key
    // with the value 0.
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m[(key3{1, 0, 0})], 6);
    EXPECT_EQ(m[(key3{1, 1, 0})], 12);
    EXPECT_EQ(m[(key3{1, 1, 1})], 8);
    // A group of no number takes its class from the Laue text; an unknown text lists nothing.
    symm::space_group_type g0 = pm3m;
    // The Laue text copied from P m -3 m is still in place, so the same three records are
    // expected.
    g0.numspg = 0;
    refl::hkl_gen(c, g0, true, 0.0f, 0.18f, n, list);
    EXPECT_EQ(n, 3);
    g0.laue = "m3m";
    refl::hkl_gen(c, g0, true, 0.0f, 0.18f, n, list);
    EXPECT_EQ(n, 0);
}

TEST(ReflectionGeneration, UniqueListsShellsOptionsAndRecords) {
    const krsl_test::keep_reflection_state keep;
    const crys::crystal_cell_type c = cell_of(5.0f, 6.0f, 7.0f);
    const symm::space_group_type g = krsl_test::group_of("P n m a");
    std::vector<refl::short_reflection_type> a(500), b(500);
    int na = 0, nb = 0;
    // With "R" the limits are d-spacings in the length unit of the cell. From s = 1 / (2 d), the
    // values 1.0 and 5.0 become 0.5 and 0.1, the shell of the next call, whose limits are also
    // given high first.
    refl::hkl_uni_reflect(c, g, true, 1.0f, 5.0f, "R", na, a);
    refl::hkl_uni_reflect(c, g, true, 0.5f, 0.1f, "s", nb, b);
    ASSERT_EQ(na, nb);
    ASSERT_GT(na, 10);
    for (int i = 0; i < na; ++i) EXPECT_EQ(key_of(a[i]), key_of(b[i]));
    // Capacity 5: the first five met, complete false.
    std::vector<refl::short_reflection_type> five(5);
    // Starts as true so that the false expected below must have been written by the call.
    bool complete = true;
    refl::uni_options opt;
    // Without sorting, the records stay in the order in which they are met. A list cut at five can
    // then be compared with the start of the full list; after a sort by s the two need not agree.
    opt.no_order = true;
    opt.complete = &complete;
    int n = 0;
    refl::hkl_uni_reflect(c, g, true, 0.1f, 0.5f, "s", n, five, opt);
    EXPECT_EQ(n, 5);
    EXPECT_FALSE(complete);
    refl::uni_options unsorted;
    unsorted.no_order = true;
    refl::hkl_uni_reflect(c, g, true, 0.1f, 0.5f, "s", n, a, unsorted);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(key_of(five[i]), key_of(a[i]));
    // The same options with room for 500 records: complete is false from the previous use and has
    // to be set back to true.
    refl::hkl_uni_reflect(c, g, true, 0.1f, 0.5f, "s", n, a, opt);
    EXPECT_TRUE(complete);
    // Limits narrow the range; with exact_limits they replace it.
    krsl_text_records::fixed_array2<int, 3, 2> lim;
    // Column 1 holds the lower and column 2 the upper limits, with one row each for h, k and l.
    lim(1, 1) = 0; lim(2, 1) = 0; lim(3, 1) = 0;
    // The upper limit of 100 for h is far above the computed one, 2 * 5 * 0.5 + 1 = 6, and so must
    // not widen the range.
    lim(1, 2) = 100; lim(2, 2) = 1; lim(3, 2) = 1;
    refl::uni_options narrow;
    // The options keep a pointer, so lim has to outlive them, and the change made to lim further
    // down reaches the next call without being set again.
    narrow.limits = &lim;
    refl::hkl_uni_reflect(c, g, true, 0.1f, 0.5f, "s", n, a, narrow);
    ASSERT_GT(n, 0);
    int hmax = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_LE(a[i].hkl(2), 1);
        EXPECT_LE(a[i].hkl(3), 1);
        hmax = std::max(hmax, a[i].hkl(1));
    }
    EXPECT_LE(hmax, 6);  // the computed limit nint(2 a s + 1)
    lim(1, 2) = 20;
    narrow.exact_limits = true;
    refl::hkl_uni_reflect(c, g, true, 0.1f, 0.5f, "s", n, a, narrow);
    for (int i = 0; i < n; ++i) EXPECT_LE(a[i].hkl(1), 20);
    // The full records: only hkl, mult and stl are written.
    std::vector<refl::reflection_type> full(500);
    // Marks a field that the generator must leave alone; the 9.0 is looked for again after the
    // call.
    for (auto& r : full) r.f_obs = 9.0f;
    refl::hkl_uni_reflection(c, g, true, 0.1f, 0.5f, "s", n, full);
    ASSERT_EQ(n, nb);
    EXPECT_EQ(full[0].f_obs, 9.0f);
    EXPECT_EQ(full[0].mult, b[0].mult);
    // The record just after the count is cleared, as in the short lists. Reading it needs n to be
    // below the size of the array.
    EXPECT_EQ(full[n].mult, 0);
    refl::reflection_list_type list;
    refl::hkl_uni_refllist(c, g, true, 0.1f, 0.5f, "s", 1000, list);
    ASSERT_EQ(list.ref_count, nb);
    EXPECT_EQ(list.refs(1).hkl(1), b[0].hkl(1));
    EXPECT_EQ(list.refs(1).f_obs, 0.0f);
    // The longest edge is 7, so the smallest s is 1 / 14 = 0.071 and nothing lies in this shell.
    // An empty result still leaves the array allocated.
    refl::hkl_uni_refllist(c, g, true, 0.01f, 0.02f, "s", 1000, list);
    EXPECT_EQ(list.ref_count, 0);
    EXPECT_TRUE(list.refs.allocated());
}

TEST(ReflectionGeneration, TriclinicUniqueListsWithAndWithoutFriedelLaw) {
    const krsl_test::keep_reflection_state keep;
    const crys::crystal_cell_type c = cell_of(5.0f, 6.0f, 7.0f, 80.0f, 95.0f, 100.0f);
    const symm::space_group_type g = krsl_test::group_of("P 1");
    std::vector<refl::short_reflection_type> a(2000), b(2000);
    int na = 0, nb = 0;
    refl::hkl_uni_reflect(c, g, true, 0.0f, 0.3f, "s", na, a);
    refl::hkl_uni_reflect(c, g, false, 0.0f, 0.3f, "s", nb, b);
    EXPECT_EQ(na, nb);
    // The one operator of P 1 is the identity, so each Laue orbit is a pair h, -h and the list
    // holds exactly half of the points. Dropping Friedel's law keeps the same number of records
    // and changes the multiplicity from 2 to 1.
    EXPECT_EQ(2L * na, points_in_shell(c, g, 0.0f, 0.3f));
    for (int i = 0; i < na; ++i) {
        EXPECT_EQ(a[i].mult, 2);
        EXPECT_EQ(b[i].mult, 1);
    }
}

TEST(ReflectionGeneration, SingleCrystalListsEveryEquivalent) {
    const krsl_test::keep_reflection_state keep;
    const crys::crystal_cell_type c = cell_of(5.0f, 6.0f, 7.0f);
    const symm::space_group_type g = krsl_test::group_of("P 21 21 21");
    std::vector<refl::short_reflection_type> a(5000);
    int n = 0;
    refl::hkl_gen_sxtal_reflection(c, g, 0.0f, 0.3f, n, a);
    // Each non-absent point has its own record here, so the count itself equals the number of
    // points, with no multiplicities to add.
    EXPECT_EQ(n, points_in_shell(c, g, 0.0f, 0.3f));
    // Default order: h slowest, l fastest (ascending in (h, k, l)).
    auto ascending = [&](int i, long slow, long mid, long fast) {
        const key3 p{a[i - 1].hkl(slow), a[i - 1].hkl(mid), a[i - 1].hkl(fast)};
        const key3 q{a[i].hkl(slow), a[i].hkl(mid), a[i].hkl(fast)};
        return p < q;
    };
    ASSERT_GE(n, 3);
    for (int i = 1; i < n; ++i) ASSERT_TRUE(ascending(i, 1, 2, 3)) << i;
    std::set<key3> all;
    for (int i = 0; i < n; ++i) {
        all.insert(key_of(a[i]));
        // The screw axis along a removes (h,0,0) with odd h.
        EXPECT_FALSE(a[i].hkl(2) == 0 && a[i].hkl(3) == 0 && a[i].hkl(1) % 2 != 0);
        EXPECT_EQ(a[i].mult, refl::hkl_multi(vec3_i{a[i].hkl(1), a[i].hkl(2), a[i].hkl(3)}, g, false));
    }
    // The point group 222 turns (1,1,1) into neither (-1,-1,-1) nor (1,-1,1). Finding all three
    // shows that Friedel mates are listed as records of their own.
    EXPECT_TRUE(all.count({1, 1, 1}) && all.count({-1, -1, -1}) && all.count({1, -1, 1}));
    // The order {1, 2, 3} makes h the fastest index and l the slowest, the reverse of the default.
    const vec3_i order{1, 2, 3};
    refl::hkl_gen_sxtal_reflection(c, g, 0.0f, 0.3f, n, a, &order);
    for (int i = 1; i < n; ++i) ASSERT_TRUE(ascending(i, 3, 2, 1)) << i;
    krsl_text_records::fixed_array2<int, 3, 2> lim;
    for (long i = 1; i <= 3; ++i) {
        lim(i, 1) = 0;
        lim(i, 2) = 2;
    }
    refl::reflection_list_type list;
    // The null pointer keeps the default order. The limits restrict each index to 0..2, so no
    // negative index may appear.
    refl::hkl_gen_sxtal_list(c, g, 0.0f, 0.3f, n, list, nullptr, &lim);
    ASSERT_EQ(list.ref_count, n);
    for (int i = 1; i <= n; ++i)
        for (long j = 1; j <= 3; ++j) EXPECT_TRUE(list.refs(i).hkl(j) >= 0 && list.refs(i).hkl(j) <= 2);
    // The equivalent under one operator with its phase.
    symm::sym_oper_type op;
    for (long i = 1; i <= 3; ++i) op.rot(i, i) = 1;
    vec3_i k;
    float ph = 0.0f;
    refl::hkl_rpi(vec3_i{1, 2, 3}, 30.0f, op, k, ph);
    EXPECT_EQ(krsl_test::key(k), (key3{1, 2, 3}));
    EXPECT_FLOAT_EQ(ph, 30.0f);
    // A shift of half a cell along x changes the phase of (1,0,0) by 360 * 0.5 = 180 degrees.
    op.tr(1) = 0.5f;
    refl::hkl_rpi(vec3_i{1, 0, 0}, 0.0f, op, k, ph);
    EXPECT_FLOAT_EQ(ph, 180.0f);
    vec3_sp kr;
    refl::hkl_rpr(vec3_sp{1.0f, 0.0f, 0.0f}, 90.0f, op, kr, ph);
    // A half turn from 90 gives 270 or -90 depending on the sign convention; the result is
    // expected as 270.
    EXPECT_FLOAT_EQ(ph, 270.0f);
}

// ---- magnetic groups ----------------------------------------------------------------------

// The magnetic group of a space group whose operators carry the time
// inversions signs (1 for those not listed): moments turn with det(R) R
// times the sign.
symm::magnetic_space_group_type magnetic_of(const symm::space_group_type& g, int type,
                                            const std::vector<int>& signs = {}) {
    symm::magnetic_space_group_type m;
    m.magnetic_type = type;
    // The multiplicity counts all operators, centring copies included, while the reduced count is
    // the number of operators before centring and inversion are applied.
    m.multiplicity = g.multiplicity;
    m.reduced_count = g.numops;
    m.centring_count = g.num_lat;
    m.centring_vectors.allocate(1, 3, 1, g.num_lat);
    for (long l = 1; l <= g.num_lat; ++l)
        for (long i = 1; i <= 3; ++i) m.centring_vectors(i, l) = g.lattice_vectors(i, l);
    m.operators.allocate(1, g.multiplicity);
    m.moment_operators.allocate(1, g.multiplicity);
    for (long i = 1; i <= g.multiplicity; ++i) {
        m.operators(i) = g.operators(i);
        // Operators are numbered from 1 and signs from 0. Operators beyond the end of signs get 1,
        // so an empty list gives a group without time inversion.
        const int s = i <= static_cast<long>(signs.size()) ? signs[static_cast<std::size_t>(i - 1)] : 1;
        // A moment is an axial vector, so the determinant enters. For the inversion, rot is -1 and
        // d is -1, which leaves the moment unchanged unless the sign turns it.
        const int d = krsl_math_3d::determ_a_i(g.operators(i).rot);
        for (long a = 1; a <= 3; ++a)
            for (long b = 1; b <= 3; ++b) m.moment_operators(i).rotation(a, b) = d * s * g.operators(i).rot(a, b);
        m.moment_operators(i).phase = static_cast<float>(s);
    }
    return m;
}

TEST(MagneticReflections, LatticeNuclearAndMagneticAbsences) {
    const krsl_test::keep_reflection_state keep;
    krsl_text_records::array2<float> v("v", 1, 3, 1, 2);
    // Column 2 becomes the C centring (1/2, 1/2, 0) and column 1 stays the zero translation. The
    // product with (1,0,0) is 1/2, hence absent; with (1,1,0) it is 1, hence present. A count of 1
    // leaves column 2 out of account.
    v(1, 2) = 0.5f;
    v(2, 2) = 0.5f;
    EXPECT_TRUE(refl::hkl_lat_absent(vec3_i{1, 0, 0}, v, 2));
    EXPECT_FALSE(refl::hkl_lat_absent(vec3_i{1, 1, 0}, v, 2));
    EXPECT_FALSE(refl::hkl_lat_absent(vec3_i{1, 0, 0}, v, 1));

    const symm::space_group_type p1 = krsl_test::group_of("P 1");
    symm::magnetic_space_group_type m1 = magnetic_of(p1, 1);
    EXPECT_FALSE(refl::mhkl_absent(vec3_i{1, 2, 3}, m1));
    // The group holds just the identity, so the 2 comes from counting h together with -h.
    EXPECT_EQ(refl::hkl_mult_sh(vec3_i{1, 2, 3}, m1), 2);
    symm::magnetic_space_group_type grey = m1;
    grey.magnetic_type = 2;
    EXPECT_TRUE(refl::mhkl_absent(vec3_i{1, 0, 0}, grey));
    symm::magnetic_space_group_type black = m1;
    black.magnetic_type = 4;
    EXPECT_TRUE(refl::mhkl_absent(vec3_i{0, 0, 1}, black));  // no anti-translation
    black.anti_translation_count = 1;
    black.anti_translations.allocate(1, 3, 1, 1);
    // Moments related by an anti-translation are opposite, so magnetic scattering needs h . t to
    // be half-integral. With t = (0, 0, 1/2), (0,0,1) gives 1/2 and is present, while (0,0,2)
    // gives 1 and cancels.
    black.anti_translations(3, 1) = 0.5f;
    EXPECT_FALSE(refl::mhkl_absent(vec3_i{0, 0, 1}, black));
    EXPECT_TRUE(refl::mhkl_absent(vec3_i{0, 0, 2}, black));

    // P 61 with moments turning with the screw axis: the 00l reflections
    // scatter magnetically for l = 6n and 6n +- 1 only.
    const symm::space_group_type p61 = krsl_test::group_of("P 61");
    const symm::magnetic_space_group_type m61 = magnetic_of(p61, 1);
    for (int l = 1; l <= 12; ++l) {
        // Along the axis the moment component is unchanged by the screw and adds up for r = 0. The
        // transverse components turn by 60 degrees at each step and add up for r = 1 or 5. Nuclear
        // scattering survives for r = 0 alone.
        const int r = l % 6;
        EXPECT_EQ(refl::mhkl_absent(vec3_i{0, 0, l}, m61), !(r == 0 || r == 1 || r == 5)) << "l = " << l;
        EXPECT_EQ(refl::hkl_absent_sh(vec3_i{0, 0, l}, m61), r != 0) << "l = " << l;
    }
    // P 2'/m': the moments of -1 keep their sign, those of the two-fold axis turn.
    const symm::space_group_type p2m = krsl_test::group_of("P 1 2/m 1");
    const symm::magnetic_space_group_type mp = magnetic_of(p2m, 3, {1, -1, 1, -1});
    // (0,k,0) is kept by 1 and 2' (M = diag(1,-1,1)): the x and z components scatter.
    EXPECT_FALSE(refl::mhkl_absent(vec3_i{0, 1, 0}, mp));
    // The mirror keeps (1,0,1). Its determinant -1 and its sign -1 cancel, so its moment matrix is
    // again diag(1,-1,1) and the x and z components remain.
    EXPECT_FALSE(refl::mhkl_absent(vec3_i{1, 0, 1}, mp));
    // The two-fold axis along b gives (-1,2,-3) and the mirror gives (1,-2,3). Together with
    // (1,2,3) and its negative they make the multiplicity 4 checked below.
    EXPECT_TRUE(refl::hkl_equiv_sh(vec3_i{1, 2, 3}, vec3_i{-1, 2, -3}, mp));
    EXPECT_TRUE(refl::hkl_equiv_sh(vec3_i{1, 2, 3}, vec3_i{1, -2, 3}, mp));
    EXPECT_FALSE(refl::hkl_equiv_sh(vec3_i{1, 2, 3}, vec3_i{2, 1, 3}, mp));
    EXPECT_EQ(refl::hkl_mult_sh(vec3_i{1, 2, 3}, mp), 4);
}

TEST(MagneticReflections, GeneratorClassifiesFamilies) {
    const krsl_test::keep_reflection_state keep;
    const symm::space_group_type p61 = krsl_test::group_of("P 61");
    const symm::magnetic_space_group_type m61 = magnetic_of(p61, 1);
    const crys::crystal_cell_type c = cell_of(6.0f, 6.0f, 12.0f, 90.0f, 90.0f, 120.0f);
    refl::array1<refl::short_reflection_type> list;
    int n = 0;
    refl::hkl_gen_shub(c, m61, 0.55f, n, list);
    ASSERT_EQ(n, list.size());
    std::map<key3, int> code;
    for (int i = 1; i <= n; ++i) {
        // The contribution code is 0 for nuclear scattering alone, 1 for magnetic alone and 2 for
        // both.
        code[key_of(list(i))] = list(i).contribution;
        if (i > 1) {
            EXPECT_LE(list(i - 1).stl, list(i).stl + 0.001f);
        }
        EXPECT_GE(list(i).hkl(1), 0);
    }
    EXPECT_EQ(code.count({0, 0, 1}), 1u);
    EXPECT_EQ(code[(key3{0, 0, 1})], 1);
    // The families (0,0,2) and (0,0,3) are absent in both senses and must not be listed. count is
    // used because operator[] would insert the key and hide the difference.
    EXPECT_EQ(code.count({0, 0, 2}), 0u);
    EXPECT_EQ(code.count({0, 0, 3}), 0u);
    EXPECT_EQ(code[(key3{0, 0, 6})], 2);
    EXPECT_EQ(code[(key3{1, 0, 0})], 2);
    // A grey group keeps only the nuclear reflections.
    symm::magnetic_space_group_type grey = m61;
    grey.magnetic_type = 2;
    refl::hkl_gen_shub(c, grey, 0.55f, n, list);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(list(i).contribution, 0);
    // With c = 12 the first possible reflection, (0,0,1), has s = 1 / 24 = 0.042, so the limit
    // 0.01 leaves nothing. The reused list must then be allocated but empty.
    refl::hkl_gen_shub(c, grey, 0.01f, n, list);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(list.allocated());
}

} // namespace
