// The irreducible representations of the little groups of all 230 space
// groups (standard settings) at k = 0 and at the special points of the
// Brillouin zone.
#include <gtest/gtest.h>

#include "library/test_support.h"
#include "irreps/karep/test_irreps_support.h"

namespace {

TEST(KarepAllGroups, ZeroVector) {
    krsl_test::scoped_folder folder;
    irreps_test::open_listing(folder.path("k0.dvk"));
    const krsl_math_3d::vec3_sp k{0.0f, 0.0f, 0.0f};
    for (int num = 1; num <= 230; ++num) {
        karep_proc::karep(irreps_test::listing_unit, k, 0, "GM", std::to_string(num), 0, false);
        const std::string context = "group " + std::to_string(num) + " at k = 0";
        EXPECT_EQ(karep_proc::ngk, karep_proc::spg.numops * ((karep_proc::spg.centred == 1) ? 1 : 2)) << context;
        irreps_test::check_irreps(k, context);
    }
    irreps_test::close_listing();
}

} // namespace

namespace {

TEST(KarepAllGroups, SpecialPoints) {
    krsl_test::scoped_folder folder;
    irreps_test::open_listing(folder.path("special.dvk"));
    int runs = 0;
    for (int num = 1; num <= 230; ++num) {
        krsl_crystallographic_symmetry::space_group_type g;
        krsl_crystallographic_symmetry::set_spacegroup(std::to_string(num), g, std::nullopt, std::nullopt,
                                                       std::nullopt, true);
        ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm) << num;
        for (const auto& k : irreps_test::special_points(g)) {
            karep_proc::karep(irreps_test::listing_unit, k, 0, "SP", std::to_string(num), 0, false);
            const std::string context = "group " + std::to_string(num) + " at k = (" + std::to_string(k(1)) + ", " +
                                        std::to_string(k(2)) + ", " + std::to_string(k(3)) + ")";
            krsl_propagation_vectors::group_k_type gk;
            krsl_propagation_vectors::k_star(k, g, gk);
            EXPECT_EQ(karep_proc::ngk, gk.gk_order) << context;
            irreps_test::check_irreps(k, context);
            ++runs;
        }
    }
    irreps_test::close_listing();
    // Every group with a centre of symmetry has special points; the count
    // guards against a rule that finds none.
    EXPECT_GT(runs, 500);
}

} // namespace

namespace {

// Vectors on lines and planes of symmetry inside the zone: a lattice
// translation L left over by a conjugation carries the phase k . L, here not a
// whole 24th of a turn (2.4 for L = c and k = (0, 0, 0.1)).  Rounded, it
// breaks the induction: P4_2cm at (0, 0, 0.1) finds no conjugate irrep.  At
// k = (0, 0.01, 0) the screw axis of P2_1 has the phases 0.12 and 12.12.
TEST(KarepAllGroups, VectorsInsideTheZone) {
    krsl_test::scoped_folder folder;
    irreps_test::open_listing(folder.path("lines.dvk"));
    const float v = 0.1f, w = 0.37f;
    const krsl_math_3d::vec3_sp vectors[] = {
        {v, 0.0f, 0.0f}, {0.0f, v, 0.0f}, {0.0f, 0.0f, v},  {v, v, 0.0f},       {v, v, v},
        {v, v, 0.5f},    {0.5f, 0.5f, w}, {w, 0.0f, 0.5f},  {0.5f, w, 0.0f},    {0.0f, 0.5f, w},
        {v, 2 * v, 0.0f}, {1.0f / 3.0f, 1.0f / 3.0f, w},     {w, 0.5f, 0.5f},
        // Near the centre and the boundary: phases of a few hundredths of a
        // 24th, which the sign test of the polar form must still resolve.
        {0.0f, 0.01f, 0.0f}, {0.0f, 0.0f, 0.01f}, {0.01f, 0.01f, 0.01f}, {0.5f, 0.5f, 0.01f}, {0.01f, 0.5f, 0.5f},
        {0.0f, 0.0f, 0.49f}};
    for (int num = 1; num <= 230; ++num)
        for (const auto& k : vectors) {
            karep_proc::karep(irreps_test::listing_unit, k, 0, "LN", std::to_string(num), 0, false);
            irreps_test::check_irreps(k, "group " + std::to_string(num) + " at k = (" + std::to_string(k(1)) + ", " +
                                             std::to_string(k(2)) + ", " + std::to_string(k(3)) + ")");
        }
    irreps_test::close_listing();
}

} // namespace
