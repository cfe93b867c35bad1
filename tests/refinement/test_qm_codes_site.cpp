// Site constraints on atom positions: the codes of x, y, z of atoms on the
// special positions of a few groups, with the factors -1, 2 and 1/2 of
// hexagonal and diagonal mirrors, and the numbers handed out for codes with
// a multiplier and no number.
#include <gtest/gtest.h>

#include <string>

#include "KRSL_Crystallographic_Symmetry.h"
#include "QM_Codes.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
using krsl_math_3d::vec3_sp;

TEST(AtomPositionConstraints, SpecialPositions) {
    struct row {
        const char* group;
        vec3_sp x, codes;
        int maxcode;
        vec3_sp expected;
        int maxcode_after;
    };
    const row rows[] = {
        {"P 1", {0.1f, 0.2f, 0.3f}, {1.0f, 0.0f, 0.5f}, 7, {81.0f, 0.0f, 90.5f}, 9},    // general position
        {"P -1", {0.0f, 0.0f, 0.0f}, {21.0f, 31.0f, 41.0f}, 4, {0.0f, 0.0f, 0.0f}, 4},  // inversion centre
        {"P -1", {0.5f, 0.0f, 1.5f}, {21.0f, 31.0f, 41.0f}, 4, {0.0f, 0.0f, 0.0f}, 4},  // one outside the cell
        {"P m -3 m", {0.1f, 0.1f, 0.1f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, 21.0f, 21.0f}, 4}, // x,x,x
        {"P m -3 m", {0.1f, 0.1f, 0.1f}, {1.0f, 1.0f, 1.0f}, 7, {81.0f, 81.0f, 81.0f}, 10},
        {"P m -3 m", {0.1f, 0.1f, 0.1f}, {0.0f, 31.0f, 41.0f}, 4, {0.0f, 0.0f, 0.0f}, 4},
        {"P -3 m 1", {0.1f, -0.1f, 0.3f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, -21.0f, 41.0f}, 4}, // x,-x,z
        {"P 6/m m m", {0.1f, 0.2f, 0.3f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, 22.0f, 41.0f}, 4},  // x,2x,z
        {"P 6/m m m", {0.2f, 0.1f, 0.3f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, 20.5f, 41.0f}, 4},  // 2x,x,z
        {"P m -3 m", {0.0f, 0.2f, -0.2f}, {0.0f, 31.0f, 41.0f}, 4, {0.0f, 31.0f, -31.0f}, 4},   // 0,y,-y
        // x,y,y: z follows y, or the refinement would break the mirror
        {"P m -3 m", {0.1f, 0.2f, 0.2f}, {21.0f, 31.0f, 41.0f}, 4, {21.0f, 31.0f, 31.0f}, 4},
        {"P m -3 m", {0.1f, 0.2f, 0.2f}, {21.0f, 0.0f, 41.0f}, 4, {21.0f, 0.0f, 0.0f}, 4},
    };
    for (const row& r : rows) {
        symm::space_group_type g;
        symm::set_spacegroup(r.group, g);
        vec3_sp codes = r.codes;
        int maxcode = r.maxcode;
        quelmark_codes::get_atompos_ctr(r.x, g, maxcode, codes);
        const std::string where = std::string(r.group) + " at " + std::to_string(r.x(1)) + "," +
                                  std::to_string(r.x(2)) + "," + std::to_string(r.x(3));
        for (long i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(codes(i), r.expected(i)) << where << " coordinate " << i;
        EXPECT_EQ(maxcode, r.maxcode_after) << where;
    }
}

} // namespace
