// Site constraints on atom positions: the codes of x, y, z of atoms on the
// special positions of a few groups, with the factors -1, 2 and 1/2 of
// hexagonal and diagonal mirrors, and the numbers handed out for codes with
// a multiplier and no number.
#include <gtest/gtest.h>

#include <cmath>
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

namespace {

// At a representative point of every special Wyckoff position of the 230
// standard settings, shifts along the constrained codes keep the atom on its
// site: R d = d for every rotation R of the stabiliser, and there are as
// many parameters as the site has free directions (the rank of the mean of
// the rotations of the stabiliser).
TEST(AtomPositionConstraints, ShiftsKeepEveryWyckoffSite) {
    std::string failures;
    for (int number = 1; number <= 230; ++number) {
        symm::space_group_type g;
        symm::set_spacegroup(std::to_string(number), g);
        for (int k = 1; k <= g.wyckoff.num_orbit; ++k) {
            std::string rep = krsl_text_records::trim(g.wyckoff.orbit(k).pos_texts(1).view());
            rep = rep.substr(0, rep.find('\0'));
            ASSERT_FALSE(rep.empty()) << "group " << number << " orbit " << k;
            krsl_math_3d::mat3_i rot;
            vec3_sp tr;
            symm::read_xsym(rep, 1, rot, &tr, false);
            const vec3_sp generic{0.1234f, 0.2713f, 0.3371f};
            vec3_sp x;
            for (long i = 1; i <= 3; ++i) {
                x(i) = tr(i);
                for (long j = 1; j <= 3; ++j) x(i) += static_cast<float>(rot(i, j)) * generic(j);
            }
            vec3_sp codes{21.0f, 31.0f, 41.0f};
            int maxcode = 4;
            quelmark_codes::get_atompos_ctr(x, g, maxcode, codes);
            // A shift s_n of parameter n moves coordinate i by m_i s_n.
            const float s[5] = {0.0f, 0.0f, 0.013f, 0.029f, 0.047f};
            vec3_sp d;
            int params = 0;
            bool seen[5] = {};
            for (long i = 1; i <= 3; ++i) {
                const float c = codes(i);
                const int n = static_cast<int>(std::fabs(c) / 10.0f);
                const float m = (c < 0 ? -1.0f : 1.0f) * (std::fabs(c) - 10.0f * n);
                d(i) = n >= 2 && n <= 4 ? m * s[n] : 0.0f;
                if (n >= 2 && n <= 4 && !seen[n]) {
                    seen[n] = true;
                    ++params;
                }
            }
            // the free directions: the columns of the triplet that carry a letter
            int free_directions = 0;
            for (long j = 1; j <= 3; ++j)
                if (rot(1, j) != 0 || rot(2, j) != 0 || rot(3, j) != 0) ++free_directions;
            int order = 0;
            krsl_text_records::fixed_array1<int, 1, 48> ops;
            krsl_text_records::fixed_array2<float, 3, 48> trans;
            symm::get_stabilizerc(x, g, order, ops, trans);
            bool invariant = true;
            for (int e = 1; e <= order; ++e) {
                const auto& op = g.operators(ops(e));
                for (long i = 1; i <= 3; ++i) {
                    float rd = 0.0f;
                    for (long j = 1; j <= 3; ++j) rd += static_cast<float>(op.rot(i, j)) * d(j);
                    if (std::fabs(rd - d(i)) > 1e-5f) invariant = false;
                }
            }
            if (!invariant || params != free_directions)
                failures += std::to_string(number) + ":" + rep + " ";
        }
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

} // namespace
