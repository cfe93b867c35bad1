// Propagation vectors: equivalence modulo the reciprocal lattice, the little
// group and star of k, the space group of G_k and the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reflections/KRSL_Propagation_Vectors.h"
#include "text_records/KRSL_Text_Records.h"
#include "library/reflections/test_reflections_utilities_support.h"

namespace {

namespace pvec = krsl_propagation_vectors;
namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;
using pvec::vec3_sp;

TEST(PropagationVectors, EquivalenceModuloTheReciprocalLattice) {
    struct row_type {
        vec3_sp k1, k2;
        const char* lattice;
        bool equiv;
    };
    const row_type rows[] = {
        {{0.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, "P", true},
        {{0.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, "I", false},
        {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, "F", true},
        {{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, "F", false},
        {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, "F", false},
        {{2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, "F", true},
        {{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, "c", true},
        {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, "C", false},
        {{0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, "A", true},
        {{1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, " B", true},
        {{1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, "I", true},
        {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, "I", false},
        {{-1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, "R", true},
        {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, "R", false},
        {{0.3f, 0.2f, 0.1f}, {0.3f, 0.2f, 0.1f}, "Z", false},
        {{0.3f, 0.2f, 0.1f}, {1.3f, 0.2f, 0.1f}, "P", true},
        {{0.3f, 0.2f, 0.1f}, {0.3001f, 0.2f, 0.1f}, "P", false},
    };
    for (const row_type& r : rows)
        EXPECT_EQ(pvec::k_equiv(r.k1, r.k2, r.lattice), r.equiv)
            << r.lattice << " " << r.k1(1) << "," << r.k1(2) << "," << r.k1(3);
    EXPECT_TRUE(pvec::k_equiv_minus_k(vec3_sp{0.0f, 0.0f, 0.5f}, "P"));
    EXPECT_FALSE(pvec::k_equiv_minus_k(vec3_sp{1.0f / 3.0f, 1.0f / 3.0f, 0.0f}, "P"));
    EXPECT_FALSE(pvec::k_equiv_minus_k(vec3_sp{0.0f, 0.0f, 0.5f}, "I"));
}

TEST(PropagationVectors, GammaPointAndGeneralVectorOfPMinus1) {
    const krsl_test::keep_reflection_state keep;
    const symm::space_group_type pm1 = krsl_test::group_of("P -1");
    pvec::group_k_type gk;
    pvec::k_star(vec3_sp{0.0f, 0.0f, 0.0f}, pm1, gk);
    EXPECT_EQ(gk.gk_order, 2);
    EXPECT_EQ(gk.star_count, 1);
    EXPECT_TRUE(gk.k_equals_minus_k);
    pvec::k_star(vec3_sp{0.1f, 0.2f, 0.3f}, pm1, gk);
    EXPECT_EQ(gk.gk_order, 1);
    EXPECT_EQ(gk.star_count, 2);
    EXPECT_EQ(gk.op_index(191), 2);
    EXPECT_EQ(gk.op_index(192), 1);
    EXPECT_EQ(gk.op_index(2), 0);
    EXPECT_FALSE(gk.k_equals_minus_k);
    EXPECT_TRUE(gk.k_to_minus_k);
    EXPECT_FLOAT_EQ(gk.star(1, 2), -0.1f);
    pvec::k_star(vec3_sp{0.1f, 0.2f, 0.3f}, pm1, gk, true);
    EXPECT_EQ(gk.op_index(2), 2);
    EXPECT_EQ(gk.gk_order, 1);
    // Acentric: -k is reached by no operator of P 1.
    pvec::k_star(vec3_sp{0.1f, 0.2f, 0.3f}, krsl_test::group_of("P 1"), gk, true);
    EXPECT_FALSE(gk.k_to_minus_k);
    EXPECT_EQ(gk.op_index(2), 0);
}

// Stars and little groups of special vectors: |star| |G_k| is the order of
// the point group, the arms are distinct and each is k R of its first
// operator; known star sizes.
TEST(PropagationVectors, StarsAndLittleGroupsOfSpecialVectors) {
    const krsl_test::keep_reflection_state keep;
    struct row_type {
        const char* group;
        vec3_sp k;
        int star;
    };
    const float t = 1.0f / 3.0f;
    const row_type rows[] = {
        {"P m -3 m", {0.0f, 0.0f, 0.0f}, 1},   {"P m -3 m", {0.5f, 0.0f, 0.0f}, 3},
        {"P m -3 m", {0.5f, 0.5f, 0.0f}, 3},   {"P m -3 m", {0.5f, 0.5f, 0.5f}, 1},
        {"P m -3 m", {0.1f, 0.0f, 0.0f}, 6},   {"P m -3 m", {0.1f, 0.1f, 0.1f}, 8},
        {"P m -3 m", {0.1f, 0.2f, 0.3f}, 48},  {"F m -3 m", {0.0f, 1.0f, 0.0f}, 3},
        {"F m -3 m", {0.5f, 0.5f, 0.5f}, 4},   {"F m -3 m", {1.0f, 0.5f, 0.0f}, 6},
        {"I m -3 m", {1.0f, 0.0f, 0.0f}, 1},   {"I m -3 m", {0.5f, 0.5f, 0.5f}, 2},
        {"P 6/m m m", {t, t, 0.0f}, 2},        {"P 6/m m m", {0.5f, 0.0f, 0.0f}, 3},
        {"P 6/m m m", {0.0f, 0.0f, 0.5f}, 1},  {"P 63 m c", {t, t, 0.0f}, 2},
        {"P 4/m m m", {0.5f, 0.0f, 0.0f}, 2},  {"P 4/m m m", {0.5f, 0.5f, 0.0f}, 1},
        {"P n m a", {0.5f, 0.0f, 0.0f}, 1},    {"P n m a", {0.1f, 0.2f, 0.0f}, 4},
        {"P 1 21/c 1", {0.0f, 0.5f, 0.0f}, 1}, {"P 1 21/c 1", {0.1f, 0.2f, 0.3f}, 4},
        {"P 21 3", {0.1f, 0.2f, 0.3f}, 12},    {"R -3 m", {0.0f, 0.0f, 1.5f}, 1},
        {"P 1", {0.1f, 0.2f, 0.3f}, 1},        {"141:2", {0.0f, 0.0f, 1.0f}, 1},
    };
    for (const row_type& r : rows) {
        const symm::space_group_type g = krsl_test::group_of(r.group);
        const long order = g.centred != 1 ? 2L * g.numops : g.numops;
        pvec::group_k_type gk;
        pvec::k_star(r.k, g, gk);
        const std::string where = std::string(r.group) + " k=" + std::to_string(r.k(1)) + "," +
                                  std::to_string(r.k(2)) + "," + std::to_string(r.k(3));
        EXPECT_EQ(gk.star_count, r.star) << where;
        EXPECT_EQ(static_cast<long>(gk.star_count) * gk.gk_order, order) << where;
        const std::string lat(g.lattice_letter.view());
        for (int j = 1; j <= gk.star_count; ++j) {
            const vec3_sp arm{gk.star(1, j), gk.star(2, j), gk.star(3, j)};
            const vec3_sp image = krsl_reflections_utilities::hr_r(r.k, g.operators(gk.op_index(193 - j)).rot);
            EXPECT_TRUE(pvec::k_equiv(arm, image, lat)) << where << " arm " << j;
            for (int i = 1; i < j; ++i)
                EXPECT_FALSE(pvec::k_equiv(arm, vec3_sp{gk.star(1, i), gk.star(2, i), gk.star(3, i)}, lat))
                    << where << " arms " << i << " " << j;
        }
        for (int i = 1; i <= gk.gk_order; ++i) {
            const vec3_sp image = krsl_reflections_utilities::hr_r(r.k, g.operators(gk.op_index(i)).rot);
            EXPECT_TRUE(pvec::k_equiv(image, r.k, lat)) << where;
            if (i > 1) {
                EXPECT_GT(gk.op_index(i), gk.op_index(i - 1)) << where;
            }
        }
    }
}

TEST(PropagationVectors, SpaceGroupOfTheLittleGroup) {
    const krsl_test::keep_reflection_state keep;
    pvec::group_k_type gk;
    symm::space_group_type out;
    // X of P m -3 m: G_k is 4/mmm.
    pvec::k_star(vec3_sp{0.5f, 0.0f, 0.0f}, krsl_test::group_of("P m -3 m"), gk);
    pvec::set_gk(gk, out);
    ASSERT_FALSE(symm::err_symm) << symm::err_symm_mess.trimmed();
    EXPECT_EQ(out.multiplicity, 16);
    // A general vector in the plane of the mirror of P 1 2/m 1: G_k = {1, m},
    // the mirror being an inversion partner of the two-fold axis.
    pvec::k_star(vec3_sp{0.1f, 0.0f, 0.2f}, krsl_test::group_of("P 1 2/m 1"), gk);
    ASSERT_EQ(gk.gk_order, 2);
    pvec::set_gk(gk, out);
    ASSERT_FALSE(symm::err_symm);
    EXPECT_EQ(out.multiplicity, 2);
    EXPECT_EQ(out.centred, 1);
    // The centring of the parent is kept.
    pvec::k_star(vec3_sp{0.1f, 0.2f, 0.3f}, krsl_test::group_of("C 1 2/m 1"), gk);
    pvec::set_gk(gk, out);
    ASSERT_FALSE(symm::err_symm);
    EXPECT_EQ(out.multiplicity, 2);
    EXPECT_EQ(out.lattice_letter.view(), "C");
    // The extension by -k: G(k,-k) of a general vector of P -1 is P -1.
    pvec::k_star(vec3_sp{0.1f, 0.2f, 0.3f}, krsl_test::group_of("P -1"), gk, true);
    pvec::set_gk(gk, out);
    EXPECT_EQ(out.multiplicity, 1);
    pvec::set_gk(gk, out, true);
    EXPECT_EQ(out.multiplicity, 2);
}

TEST(PropagationVectors, ReflectionsEquivalentUnderTheLittleGroup) {
    const krsl_test::keep_reflection_state keep;
    pvec::group_k_type gk;
    pvec::k_star(vec3_sp{0.0f, 0.0f, 0.5f}, krsl_test::group_of("P 4"), gk);
    EXPECT_EQ(gk.gk_order, 4);
    EXPECT_TRUE(pvec::hk_equiv(vec3_sp{1.0f, 2.0f, 3.0f}, vec3_sp{-2.0f, 1.0f, 3.0f}, gk));
    EXPECT_FALSE(pvec::hk_equiv(vec3_sp{1.0f, 2.0f, 3.0f}, vec3_sp{-1.0f, -2.0f, -3.0f}, gk));
    EXPECT_TRUE(pvec::hk_equiv(vec3_sp{1.0f, 2.0f, 3.0f}, vec3_sp{-1.0f, -2.0f, -3.0f}, gk, true));
    pvec::k_star(vec3_sp{0.0f, 0.0f, 0.3f}, krsl_test::group_of("P 4"), gk);
    EXPECT_FALSE(pvec::hk_equiv(vec3_sp{1.0f, 2.0f, 3.0f}, vec3_sp{-1.0f, -2.0f, -3.0f}, gk, true));
}

std::vector<std::string> group_k_report(const pvec::group_k_type& gk, const std::string& file) {
    EXPECT_EQ(ktr::open_unit(34, file, "replace"), 0);
    pvec::write_group_k(gk, 34);
    ktr::close_unit(34);
    std::vector<std::string> lines;
    const std::string text = krsl_test::slurp(file);
    std::size_t p = 0;
    while (p < text.size()) {
        const std::size_t e = text.find('\n', p);
        lines.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    return lines;
}

TEST(PropagationVectors, ReportOfTheGroupOfK) {
    const krsl_test::keep_reflection_state keep;
    krsl_test::scoped_folder dir;
    pvec::group_k_type gk;
    pvec::k_star(vec3_sp{0.5f, 0.0f, 0.0f}, krsl_test::group_of("P 1 2/m 1"), gk, true);
    const std::vector<std::string> a = group_k_report(gk, dir.path("gk.txt"));
    const std::vector<std::string> expected = {
        "",
        "      PROPAGATION VECTOR GROUP INFORMATION",
        "      ====================================",
        "",
        " => The input propagation vector is: K=(  0.5000  0.0000  0.0000 )",
        " =>  K .. IS .. equivalent to -K, the extended little group is G(k) ",
        " => The operators following the k-vectors constitute the co-set decomposition G[Gk]",
        "    The list of equivalent k-vectors are also given on the right of operators.     ",
        " => Numerals of the extended little group operators:  {  1,  2,  3,  4 }",
        " => The star of K is formed by the following   1 vectors:",
        "",
        "",
        "  Eqv. -K: k_1  = (  0.5000  0.0000  0.0000 )    Op: (  1) x,y,z",
        "                                                 Op: (  2) -x,y,-z   -> (  -0.5000  0.0000  0.0000 )",
        "                                                 Op: (  3) -x,-y,-z  -> (  -0.5000  0.0000  0.0000 )",
        "                                                 Op: (  4) x,-y,z    -> (   0.5000  0.0000  0.0000 )",
        "",
        " => G_k has the following symmetry operators: ",
        "",
        "      1 SYMM(  1) = x,y,z",
        "      2 SYMM(  2) = -x,y,-z",
        "      3 SYMM(  3) = -x,-y,-z",
        "      4 SYMM(  4) = x,-y,z",
    };
    EXPECT_EQ(a, expected);

    // An acentric group and a vector not equivalent to -k: the extension and the closing note.
    pvec::k_star(vec3_sp{0.0f, 0.0f, 0.3f}, krsl_test::group_of("P 1 2 1"), gk, true);
    const std::vector<std::string> b = group_k_report(gk, dir.path("gk2.txt"));
    ASSERT_GT(b.size(), 12u);
    EXPECT_EQ(b[5], " =>  K .. IS NOT .. equivalent to -K, the extended little group is G(k,-k) ");
    EXPECT_EQ(b[8], " => Numerals of the extended little group operators:  {  1,  2 }");
    EXPECT_EQ(b[12], "           k_1  = (  0.0000  0.0000  0.3000 )    Op: (  1) x,y,z");
    EXPECT_EQ(b[14], "  Eqv. -K: k_2  = (  0.0000  0.0000 -0.3000 )    Op: (  2) -x,y,-z");
    EXPECT_EQ(b[b.size() - 2], "    to be real values.   ");
    EXPECT_EQ(b[b.size() - 5], " => The original space group is non-centrosymmetric and K is not equivalent to -K");
    pvec::k_star(vec3_sp{0.1f, 0.2f, 0.3f}, krsl_test::group_of("P 1"), gk, true);
    const std::vector<std::string> c = group_k_report(gk, dir.path("gk3.txt"));
    EXPECT_EQ(c[5], " => -K .. IS NOT .. in the star of k, the extended little group is G(k,-k)=G(k) ");
    EXPECT_EQ(c[8], " => Numerals of the extended little group operators:  {  1}");
}

// A k of some tens of cells (the KVEC line of dravik reads up to 99) has
// arms of up to twice its components under the hexagonal operators: one of
// 100 or more ran into the component before it (98.7500100.7500) and one of
// -100 or less was written as asterisks. They keep their eight columns with
// fewer decimals; the components that fit are written as before.
TEST(PropagationVectors, ReportOfTheGroupOfKHoldsArmsOfAHundredCellsOrMore) {
    const krsl_test::keep_reflection_state keep;
    krsl_test::scoped_folder dir;
    std::string all;
    {
        pvec::group_k_type star;
        pvec::k_star(vec3_sp{98.75f, 2.0f, 0.2f}, krsl_test::group_of("P 6"), star, true);
        for (const auto& l : group_k_report(star, dir.path("hexagonal.txt"))) all += l + "\n";
    }
    EXPECT_EQ(all.find('*'), std::string::npos) << all;
    EXPECT_NE(all.find(" => The input propagation vector is: K=( 98.7500  2.0000  0.2000 )"), std::string::npos) << all;
    for (const char* arm : {"           k_2  = ( 100.750-98.7500  0.2000 )    Op: (  2) x-y,x,z",
                            "           k_3  = (  2.0000 -100.75  0.2000 )    Op: (  3) -y,x-y,z",
                            "           k_4  = (-98.7500 -2.0000  0.2000 )    Op: (  4) -x,-y,z"})
        EXPECT_NE(all.find(std::string(arm) + "\n"), std::string::npos) << arm;
}

} // namespace
