// Reflection records and arithmetic, asymmetric units, equivalents,
// multiplicities and systematic absences of krsl_reflections_utilities;
// absences and multiplicities of every setting against cctbx.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "library/reflections/test_reflections_utilities_support.h"

namespace {

namespace refl = krsl_reflections_utilities;
namespace crys = krsl_crystal_metrics;
namespace symtab = krsl_symmetry_tables;
using krsl_test::key3;
using refl::vec3_i;
using refl::vec3_sp;
namespace symm = krsl_crystallographic_symmetry;

crys::crystal_cell_type cubic(float a) {
    crys::crystal_cell_type c;
    crys::set_crystal_cell(crys::vec3_sp{a, a, a}, crys::vec3_sp{90.0f, 90.0f, 90.0f}, c);
    return c;
}

// ---- records and arithmetic ---------------------------------------------------------------

TEST(ReflectionArithmetic, SinThetaOverLambdaProductsAndEquality) {
    const crys::crystal_cell_type c = cubic(4.0f);
    EXPECT_FLOAT_EQ(refl::hs_i(vec3_i{0, 0, 0}, c), 0.0f);
    EXPECT_FLOAT_EQ(refl::hs_i(vec3_i{1, 0, 0}, c), 0.125f);
    EXPECT_FLOAT_EQ(refl::hs_r(vec3_sp{1.0f, 1.0f, 1.0f}, c), 0.125f * std::sqrt(3.0f));
    // A monoclinic cell: 1/d^2 = h GR h' with the cross term of beta.
    crys::crystal_cell_type m;
    crys::set_crystal_cell(crys::vec3_sp{5.0f, 6.0f, 7.0f}, crys::vec3_sp{90.0f, 110.0f, 90.0f}, m);
    const double sb = std::sin(110.0 * M_PI / 180.0), cb = std::cos(110.0 * M_PI / 180.0);
    const double inv_d2 = (1.0 / 25.0 + 9.0 * sb * sb / 36.0 + 4.0 / 49.0 - 2.0 * 2.0 * cb / 35.0) / (sb * sb);
    EXPECT_NEAR(refl::hs_i(vec3_i{1, 3, 2}, m), 0.5 * std::sqrt(inv_d2), 1.0e-6);

    EXPECT_TRUE(refl::hkl_equalr(vec3_sp{1.0f, 2.0f, 3.0f}, vec3_sp{1.0001f, 2.0f, 3.0f}));
    EXPECT_FALSE(refl::hkl_equalr(vec3_sp{1.0f, 2.0f, 3.0f}, vec3_sp{1.0003f, 2.0f, 3.0f}));
    EXPECT_TRUE(refl::hkl_equali(vec3_i{1, -2, 3}, vec3_i{1, -2, 3}));
    EXPECT_FALSE(refl::hkl_equali(vec3_i{1, -2, 3}, vec3_i{1, 2, 3}));

    refl::mat3_i one{}, inv{}, r{};
    for (long i = 1; i <= 3; ++i) {
        one(i, i) = 1;
        inv(i, i) = -1;
    }
    // x' = (y, -x + y, z): a row vector h goes to h R, column j = sum_i h(i) R(i, j).
    r(1, 2) = 1;
    r(2, 1) = -1;
    r(2, 2) = 1;
    r(3, 3) = 1;
    EXPECT_EQ(krsl_test::key(refl::hr_i(vec3_i{1, 2, 3}, one)), (key3{1, 2, 3}));
    EXPECT_EQ(krsl_test::key(refl::hr_i(vec3_i{1, 2, 3}, inv)), (key3{-1, -2, -3}));
    EXPECT_EQ(krsl_test::key(refl::hr_i(vec3_i{1, 2, 3}, r)), (key3{-2, 3, 3}));
    const vec3_sp hr = refl::hr_r(vec3_sp{0.5f, 0.25f, 1.0f}, r);
    EXPECT_FLOAT_EQ(hr(1), -0.25f);
    EXPECT_FLOAT_EQ(hr(2), 0.75f);
}

TEST(ReflectionArithmetic, UnitCartesianVectorIsNormalToTheLatticePlanes) {
    crys::crystal_cell_type c;
    crys::set_crystal_cell(crys::vec3_sp{5.0f, 6.0f, 7.0f}, crys::vec3_sp{80.0f, 100.0f, 110.0f}, c);
    const vec3_i h{1, -2, 3};
    const vec3_sp u = refl::unit_cart_hkli(h, c);
    EXPECT_NEAR(krsl_math_3d::dot_product(u, u), 1.0f, 1.0e-6f);
    // Perpendicular to every direct-lattice vector t with h.t = 0 (in the plane of the family).
    for (const vec3_i& t : {vec3_i{2, 1, 0}, vec3_i{3, 0, -1}, vec3_i{0, 3, 2}}) {
        const vec3_sp tf{static_cast<float>(t(1)), static_cast<float>(t(2)), static_cast<float>(t(3))};
        const vec3_sp tc = krsl_math_3d::matvec(c.Cr_Orth_cel, tf);
        EXPECT_NEAR(krsl_math_3d::dot_product(u, tc), 0.0f, 1.0e-5f) << t(1) << t(2) << t(3);
    }
    const vec3_sp z = refl::unit_cart_hklr(vec3_sp{0.0f, 0.0f, 0.0f}, c);
    EXPECT_EQ(z(1) == 0.0f && z(2) == 0.0f && z(3) == 0.0f, true);
    // (0,0,1) of an orthogonal cell lies along c*, which frame CA puts in the bc-plane along z.
    const vec3_sp w = refl::unit_cart_hkli(vec3_i{0, 0, 1}, cubic(3.0f));
    EXPECT_NEAR(w(3), 1.0f, 1.0e-6f);
}

TEST(ReflectionList, InitialiserFreesAndAllocatesZeroRecords) {
    refl::reflection_list_type list;
    refl::init_reflist(list, 3);
    ASSERT_EQ(list.ref_count, 3);
    ASSERT_EQ(list.refs.size(), 3);
    list.refs(2).f_obs = 5.0f;
    list.refs(2).hkl(1) = 7;
    refl::init_reflist(list, 3);
    EXPECT_EQ(list.refs(2).f_obs, 0.0f);
    EXPECT_EQ(list.refs(2).hkl(1), 0);
    refl::init_reflist(list);
    EXPECT_EQ(list.ref_count, 0);
    EXPECT_FALSE(list.refs.allocated());
    refl::reflection_list_type copy = list;
    refl::init_reflist(list, 1);
    list.refs(1).mult = 4;
    copy = list;
    list.refs(1).mult = 6;
    EXPECT_EQ(copy.refs(1).mult, 4);  // the list owns its records
}

// ---- asymmetric units ---------------------------------------------------------------------

TEST(AsymmetricUnit, ClassRulesOfSingleReflections) {
    struct row_type {
        const char* cls;
        const char* text;
        key3 h, expected;
    };
    const row_type rows[] = {
        {"tric", "", {-1, 2, 0}, {1, -2, 0}},      {"tric", "", {1, -2, -3}, {-1, 2, 3}},
        {"ortho", "", {-1, 2, -3}, {1, 2, 3}},     {"mono", "b", {1, -2, 3}, {0, 0, 0}},
        {"mono", "b", {-1, -2, -3}, {1, 2, 3}},    {"mono", "b", {-1, 2, 0}, {0, 0, 0}},
        {"mono", "", {-1, -2, -3}, {1, 2, 3}},     {"mono", "x", {1, 2, 3}, {0, 0, 0}},
        {"mono", "c", {1, -2, -3}, {-1, 2, 3}},    {"mono", "a", {2, 1, 0}, {2, 1, 0}},
        {"mono", "a", {2, -1, 0}, {0, 0, 0}},      {"mono", "a", {0, -1, 2}, {0, -1, 2}},
        {"tetra", "4/mmm", {2, 1, -1}, {0, 0, 0}}, {"tetra", "4/mmm", {2, 1, 1}, {2, 1, 1}},
        {"tetra", "4/mmm", {1, 2, 1}, {0, 0, 0}},  {"tetra", "", {1, 0, 0}, {0, 0, 0}},
        {"trig", "-3m", {2, 1, -1}, {2, 1, -1}},   {"trig", "-3m", {1, 1, -1}, {0, 0, 0}},
        {"trig", "-3m", {1, 2, 1}, {0, 0, 0}},     {"cubic", "m-3", {2, 1, 1}, {2, 1, 1}},
        {"cubic", "m-3", {3, 2, 1}, {3, 2, 1}},    {"cubic", "m-3", {1, 1, 2}, {0, 0, 0}},
        {"cubic", "m-3m", {0, 0, 0}, {0, 0, 0}},   {"cubic", "M-3M ", {3, 2, 1}, {3, 2, 1}},
        {"hexa", "6/mmm", {2, 1, 3}, {2, 1, 3}},   {"hexa", "6/mmm", {1, 2, 3}, {0, 0, 0}},
    };
    for (const row_type& r : rows) {
        const vec3_i h{r.h[0], r.h[1], r.h[2]};
        const std::string c = r.cls;
        vec3_i got;
        if (c == "tric") got = refl::asu_hkl_triclinic(h);
        else if (c == "ortho") got = refl::asu_hkl_orthorhombic(h);
        else if (c == "mono") got = *r.text ? refl::asu_hkl_monoclinic(h, r.text) : refl::asu_hkl_monoclinic(h);
        else if (c == "tetra") got = refl::asu_hkl_tetragonal(h, r.text);
        else if (c == "trig") got = refl::asu_hkl_trigonal(h, r.text);
        else if (c == "hexa") got = refl::asu_hkl_hexagonal(h, r.text);
        else got = refl::asu_hkl_cubic(h, r.text);
        EXPECT_EQ(krsl_test::key(got), r.expected) << c << " " << r.text << " " << r.h[0] << r.h[1] << r.h[2];
    }
}

TEST(AsymmetricUnit, GroupChoosesTheClass) {
    const krsl_test::keep_reflection_state keep;
    symm::space_group_type g = krsl_test::group_of("P 1 21/c 1");
    EXPECT_EQ(krsl_test::key(refl::asu_hkl(vec3_i{1, -2, 3}, g)), (key3{0, 0, 0}));
    // The setting code names the unique axis: "-c1" takes the c rule.
    g.setting_choice = "-c1";
    EXPECT_EQ(krsl_test::key(refl::asu_hkl(vec3_i{-1, 2, 0}, g)), (key3{-1, 2, 0}));
    g.setting_choice = "b2";
    EXPECT_EQ(krsl_test::key(refl::asu_hkl(vec3_i{-1, 2, 0}, g)), (key3{0, 0, 0}));
    // 231 has no asymmetric unit; nor has a group of no number with a Laue text the rules lack.
    g.numspg = 231;
    EXPECT_EQ(krsl_test::key(refl::asu_hkl(vec3_i{1, 2, 3}, g)), (key3{0, 0, 0}));
    g.numspg = 0;
    g.laue = "-3m1";
    EXPECT_EQ(krsl_test::key(refl::asu_hkl(vec3_i{1, 0, 0}, g)), (key3{0, 0, 0}));
    g.laue = "m-3m";
    EXPECT_EQ(krsl_test::key(refl::asu_hkl(vec3_i{0, 1, 2}, g)), (key3{0, 0, 0}));
    EXPECT_EQ(krsl_test::key(refl::get_hequiv_asu(vec3_i{0, 1, 2}, krsl_test::group_of("F m -3 m"))),
              (key3{2, 1, 0}));
    EXPECT_EQ(krsl_test::key(refl::get_hequiv_asu(vec3_i{0, 0, 0}, krsl_test::group_of("F m -3 m"))),
              (key3{0, 0, 0}));
    // With no accepted equivalent, h R of the last reduced operator.
    symm::space_group_type p = krsl_test::group_of("P -3 m 1");
    p.numspg = 0;
    p.laue = "-3m1";
    const vec3_i last = refl::hr_i(vec3_i{1, 2, 3}, p.operators(p.numops).rot);
    EXPECT_EQ(krsl_test::key(refl::get_hequiv_asu(vec3_i{1, 2, 3}, p)), krsl_test::key(last));
}

// In every setting of the table each orbit of the Laue class (point group
// and Friedel's law) has exactly one member that asu_hkl keeps as it is.
TEST(AsymmetricUnit, OneMemberOfEveryLaueOrbitInEverySetting) {
    const krsl_test::keep_reflection_state keep;
    constexpr int L = 6;
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        const symm::space_group_type g = krsl_test::group_of_row(row);
        std::set<key3> seen;
        int failures = 0;
        for (int h = -L; h <= L; ++h)
            for (int k = -L; k <= L; ++k)
                for (int l = -L; l <= L; ++l) {
                    if ((h == 0 && k == 0 && l == 0) || seen.count({h, k, l})) continue;
                    const std::set<key3> orbit = krsl_test::orbit_of(vec3_i{h, k, l}, g, true);
                    int kept = 0;
                    for (const key3& m : orbit) {
                        seen.insert(m);
                        const vec3_i v{m[0], m[1], m[2]};
                        if (refl::hkl_equali(refl::asu_hkl(v, g), v)) ++kept;
                    }
                    if (kept != 1 && failures++ < 3)
                        ADD_FAILURE() << "row " << row << " " << symtab::spgr_info(row).hm_symbol.trimmed() << " ("
                                      << h << "," << k << "," << l << "): " << kept << " members kept";
                }
    }
}

// ---- equivalents and multiplicities -------------------------------------------------------

TEST(Equivalents, MultiplicitiesAndListsOfSmallGroups) {
    const krsl_test::keep_reflection_state keep;
    const symm::space_group_type pm1 = krsl_test::group_of("P -1");
    const symm::space_group_type p2 = krsl_test::group_of("P 1 2 1");
    EXPECT_EQ(refl::hkl_multi(vec3_i{1, 2, 3}, pm1, false), 2);
    EXPECT_EQ(refl::hkl_multi(vec3_i{1, 2, 3}, pm1, true), 2);
    // (1,0,0) and (-1,0,0) are two distinct equivalents under the two-fold axis.
    EXPECT_EQ(refl::hkl_multi(vec3_i{1, 0, 0}, p2, false), 2);
    EXPECT_EQ(refl::hkl_multi(vec3_i{1, 0, 0}, p2, true), 2);
    EXPECT_EQ(refl::hkl_multi(vec3_i{0, 1, 0}, p2, false), 1);
    EXPECT_EQ(refl::hkl_multi(vec3_i{0, 1, 0}, p2, true), 2);
    EXPECT_EQ(refl::hkl_multi(vec3_i{1, 2, 3}, p2, true), 4);
    EXPECT_EQ(refl::hkl_multi(vec3_i{1, 2, 3}, p2, false), 2);
    EXPECT_EQ(refl::hkl_multr(vec3_sp{1.0f, 2.0f, 3.0f}, p2, true), 4);

    krsl_text_records::array2<int> list("list", 1, 3, 1, 4);
    int mult = 0;
    refl::hkl_equiv_listi(vec3_i{1, 2, 3}, pm1, false, mult, list);
    ASSERT_EQ(mult, 2);
    EXPECT_EQ(list(1, 2), -1);
    EXPECT_EQ(list(3, 2), -3);
    refl::hkl_equiv_listi(vec3_i{1, 0, 0}, p2, false, mult, list);
    ASSERT_EQ(mult, 2);
    EXPECT_EQ(list(1, 2), -1);
    refl::hkl_equiv_listi(vec3_i{1, 0, 0}, p2, true, mult, list);
    EXPECT_EQ(mult, 2);
    // A list with room for one column holds h alone.
    krsl_text_records::array2<int> one("one", 1, 3, 1, 1);
    refl::hkl_equiv_listi(vec3_i{1, 2, 3}, p2, true, mult, one);
    EXPECT_EQ(mult, 1);
    krsl_text_records::array2<float> lr("lr", 1, 3, 1, 4);
    refl::hkl_equiv_listr(vec3_sp{1.0f, 2.0f, 3.0f}, p2, true, mult, lr);
    ASSERT_EQ(mult, 4);
    EXPECT_FLOAT_EQ(lr(1, 2), -1.0f);
    EXPECT_FLOAT_EQ(lr(3, 4), 3.0f);

    // Friedel mates are equivalent only with Friedel's law in an acentric group.
    EXPECT_FALSE(refl::hkl_equivr(vec3_sp{1.0f, 2.0f, 3.0f}, vec3_sp{-1.0f, -2.0f, -3.0f}, p2));
    EXPECT_TRUE(refl::hkl_equivr(vec3_sp{1.0f, 2.0f, 3.0f}, vec3_sp{-1.0f, -2.0f, -3.0f}, p2, true));
    EXPECT_TRUE(refl::hkl_equivr(vec3_sp{1.0f, 2.0f, 3.0f}, vec3_sp{-1.0f, 2.0f, -3.0f}, p2));
    EXPECT_TRUE(refl::hkl_equivi(vec3_i{1, 2, 3}, vec3_i{-1, -2, -3}, pm1));
    EXPECT_FALSE(refl::hkl_equivi(vec3_i{1, 2, 3}, vec3_i{-1, -2, -3}, p2, false));
}

TEST(Equivalents, CentreAwayFromTheOriginCountsTheInversion) {
    const krsl_test::keep_reflection_state keep;
    // Origin choice 1 of F d -3 m: centrosymmetric with the centre at 1/8,1/8,1/8.
    const symm::space_group_type g = krsl_test::group_of("227:1");
    ASSERT_EQ(g.centred, 0);
    EXPECT_EQ(refl::hkl_multi(vec3_i{1, 1, 1}, g, false), 8);
    EXPECT_EQ(refl::hkl_multi(vec3_i{3, 1, 1}, g, false), 24);
    EXPECT_TRUE(refl::hkl_equivi(vec3_i{1, 1, 1}, vec3_i{-1, -1, -1}, g));
    krsl_text_records::array2<int> list("list", 1, 3, 1, 48);
    int mult = 0;
    refl::hkl_equiv_listi(vec3_i{1, 1, 1}, g, false, mult, list);
    EXPECT_EQ(mult, 8);
}

TEST(Equivalents, EstimateOfTheNumberOfReflections) {
    EXPECT_EQ(refl::get_maxnumref(0.5f, 1000.0f), 4398);
    EXPECT_EQ(refl::get_maxnumref(0.5f, 1000.0f, std::nullopt, 4), 2199);
    EXPECT_EQ(refl::get_maxnumref(0.5f, 1000.0f, 0.5f), 209);
    EXPECT_EQ(refl::get_maxnumref(0.5f, 1000.0f, std::nullopt, 0), 8796);
    // A tiny wavelength or a huge cell: the estimate is a double, and the
    // int form saturates instead of overflowing.
    EXPECT_NEAR(refl::estimate_reflections(5.0e6f, 1000.0f), 1.05 * 4.1887902 * 1.0e3 * 1.0e21, 1.0e22);
    EXPECT_EQ(refl::get_maxnumref(5.0e6f, 1000.0f), 2147483647);
    EXPECT_EQ(refl::get_maxnumref(0.5f, 1.0e12f, std::nullopt, 2), 2147483647);
}

TEST(Absences, ScrewAxisAndRealIndices) {
    const krsl_test::keep_reflection_state keep;
    const symm::space_group_type g = krsl_test::group_of("P 1 1 21");
    EXPECT_TRUE(refl::hkl_absentr(vec3_sp{0.0f, 0.0f, 1.0f}, g));
    EXPECT_FALSE(refl::hkl_absentr(vec3_sp{0.0f, 0.0f, 2.0f}, g));
    EXPECT_FALSE(refl::hkl_absentr(vec3_sp{1.0f, 0.0f, 1.0f}, g));
    EXPECT_TRUE(refl::hkl_absenti(vec3_i{0, 0, -3}, g));
    EXPECT_FALSE(refl::hkl_absenti(vec3_i{0, 0, 0}, g));
    // An empty group makes nothing absent.
    EXPECT_FALSE(refl::hkl_absenti(vec3_i{0, 0, 1}, symm::space_group_type{}));
    const symm::space_group_type f = krsl_test::group_of("F m -3 m");
    EXPECT_TRUE(refl::hkl_absenti(vec3_i{1, 0, 0}, f));
    EXPECT_FALSE(refl::hkl_absenti(vec3_i{2, 0, 0}, f));
    EXPECT_TRUE(refl::hkl_absenti(vec3_i{2, 1, 0}, f));
}

// Absences and multiplicities with and without Friedel's law of every
// reflection of a box in the group of every setting, against cctbx
// (tools/gen_reflections_fixtures.py).
TEST(Absences, EverySettingAgainstCctbx) {
    const krsl_test::keep_reflection_state keep;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/reflections_utilities/absences_multiplicities_cctbx.txt");
    ASSERT_TRUE(in.good());
    const std::string letters = "abcdefgh";
    const int mults[] = {2, 4, 6, 8, 12, 16, 24, 48};
    std::string line;
    long rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        long row = 0;
        int L = 0;
        std::string codes;
        s >> row >> L >> codes;
        ++rows;
        const symm::space_group_type g = krsl_test::group_of_row(row);
        std::size_t pos = 0;
        int failures = 0;
        for (int l = 0; l <= L; ++l)
            for (int k = -L; k <= L; ++k)
                for (int h = -L; h <= L; ++h) {
                    const int last = l != 0 ? l : k != 0 ? k : h;
                    if (last <= 0) continue;
                    ASSERT_LT(pos, codes.size()) << "row " << row;
                    const char c = codes[pos++];
                    const vec3_i v{h, k, l};
                    const vec3_i mv{-h, -k, -l};
                    const bool absent = c == '.';
                    int mf = 0, ma = 0;
                    if (!absent) {
                        const std::size_t i = letters.find(static_cast<char>(std::tolower(c)));
                        mf = mults[i];
                        ma = std::isupper(static_cast<unsigned char>(c)) ? mf / 2 : mf;
                    }
                    bool ok = refl::hkl_absenti(v, g) == absent && refl::hkl_absenti(mv, g) == absent;
                    ok = ok && refl::hkl_absentr(vec3_sp{float(h), float(k), float(l)}, g) == absent;
                    if (!absent) {
                        ok = ok && refl::hkl_multi(v, g, true) == mf && refl::hkl_multi(v, g, false) == ma &&
                             refl::hkl_multi(mv, g, false) == ma &&
                             refl::hkl_multr(vec3_sp{float(h), float(k), float(l)}, g, false) == ma;
                    }
                    if (!ok && failures++ < 3)
                        ADD_FAILURE() << "row " << row << " " << symtab::spgr_info(row).hm_symbol.trimmed() << " ("
                                      << h << "," << k << "," << l << "): expected " << c << ", absent "
                                      << refl::hkl_absenti(v, g) << " mult " << refl::hkl_multi(v, g, true) << "/"
                                      << refl::hkl_multi(v, g, false);
                }
        EXPECT_EQ(pos, codes.size()) << "row " << row;
    }
    EXPECT_EQ(rows, symtab::num_spgr_info);
}

} // namespace
