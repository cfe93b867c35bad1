// krsl_bvspar: the element tables of oxidation states and electronegativities.
#include <gtest/gtest.h>

#include <vector>

#include "bond_valence/KRSL_BVSpar.h"

namespace bvp = krsl_bvspar;

namespace {

// Copies the whole column of element z, trailing zeros included, so expected lists must be written
// out to the full 11 or 8 entries. Vector equality compares the length too.
std::vector<int> column(const bvp::array2<std::int32_t>& t, int z) {
    std::vector<int> v;
    for (long r = 1; r <= t.ubound(1); ++r) v.push_back(t(r, z));
    return v;
}

}  // namespace

TEST(BVSparOxstates, ColumnsOfSelectedElements) {
    bvp::set_oxidation_states_table();
    bvp::set_common_oxidation_states_table();
    bvp::set_pauling_electronegativity();
    // The bounds are asserted before any column is read, as the loops below rely on rows starting
    // at 1 and elements running to 108.
    ASSERT_EQ(bvp::oxstates_table.lbound(1), 1);
    ASSERT_EQ(bvp::oxstates_table.ubound(1), 11);
    ASSERT_EQ(bvp::oxstates_table.ubound(2), 108);
    ASSERT_EQ(bvp::common_oxstates_table.ubound(1), 8);
    ASSERT_EQ(bvp::common_oxstates_table.ubound(2), 108);
    ASSERT_EQ(bvp::paulingx.lbound(), 1);
    ASSERT_EQ(bvp::paulingx.ubound(), 108);
    // Zeros are padding and no oxidation state. A full list has no zero at all, as for carbon with
    // 8 common states or osmium with 11 states, so a reader must also stop at the last row. Xenon
    // has states but no common ones.
    const struct {
        int z;
        std::vector<int> all;
        std::vector<int> common;
        float pauling;
    } cases[] = {
        {1, {-1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {-1, 1, 0, 0, 0, 0, 0, 0}, 2.2f},
        {2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0.0f},
        {4, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 1, 0, 0, 0, 0, 0, 0}, 1.57f},
        {5, {-5, -1, 1, 2, 3, 0, 0, 0, 0, 0, 0}, {3, 1, 0, 0, 0, 0, 0, 0}, 2.04f},
        {6, {-4, -3, -2, -1, 1, 2, 3, 4, 0, 0, 0}, {-4, -3, -2, -1, 1, 2, 3, 4}, 2.55f},
        {8, {-2, -1, 1, 2, 0, 0, 0, 0, 0, 0, 0}, {-2, 0, 0, 0, 0, 0, 0, 0}, 3.44f},
        {10, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0.0f},
        {18, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 0.0f},
        {26, {-4, -2, -1, 1, 2, 3, 4, 5, 6, 0, 0}, {2, 3, 6, 0, 0, 0, 0, 0}, 1.83f},
        {54, {2, 4, 6, 8, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, 2.6f},
        {76, {-4, -2, -1, 1, 2, 3, 4, 5, 6, 7, 8}, {4, 0, 0, 0, 0, 0, 0, 0}, 2.2f},
        {77, {-3, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 4, 0, 0, 0, 0, 0, 0}, 2.2f},
        {92, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 0, 0, 0}, 1.38f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(column(bvp::oxstates_table, c.z), c.all) << c.z;
        EXPECT_EQ(column(bvp::common_oxstates_table, c.z), c.common) << c.z;
        // The single-precision value widened: 2.2 is not the double 2.2.
        EXPECT_EQ(bvp::paulingx(c.z), static_cast<double>(c.pauling)) << c.z;
    }
    // Widened to double, 2.2f is about 2.20000005, so code comparing with a plain 2.2 would not
    // match.
    EXPECT_NE(bvp::paulingx(1), 2.2);
    // These elements have a single state, z - 100: 4 for element 104, 8 for element 108. Their
    // electronegativity of 0 stands for no value.
    for (int z = 104; z <= 108; ++z) {
        std::vector<int> one(11, 0), cone(8, 0);
        one[0] = cone[0] = z - 100;
        EXPECT_EQ(column(bvp::oxstates_table, z), one) << z;
        EXPECT_EQ(column(bvp::common_oxstates_table, z), cone) << z;
        EXPECT_EQ(bvp::paulingx(z), 0.0) << z;
    }
}

// Every list stops at its first zero, holds no zero before it, and every
// common state is one of the element's states; lists ascend except the
// common states of Be and B.
TEST(BVSparOxstates, ListsAreConsistentAndASecondCallRewritesThem) {
    // Each test fills the three tables itself, so it can run alone or in any order.
    bvp::set_oxidation_states_table();
    bvp::set_common_oxidation_states_table();
    bvp::set_pauling_electronegativity();
    for (int z = 1; z <= 108; ++z) {
        const std::vector<int> all = column(bvp::oxstates_table, z), com = column(bvp::common_oxstates_table, z);
        bool ended = false;
        for (std::size_t r = 0; r < all.size(); ++r) {
            if (all[r] == 0) ended = true;
            else EXPECT_FALSE(ended) << z;
            // The zero test keeps padding out of the comparison: in -1, 1, 0 the last step would
            // otherwise count as descending.
            if (r > 0 && all[r] != 0) { EXPECT_LT(all[r - 1], all[r]) << z; }
        }
        for (int c : com) {
            // Padding must not be searched for: osmium's 11 states leave no zero in its full list,
            // so the zeros after its common state 4 would not be found.
            if (c == 0) break;
            EXPECT_NE(std::find(all.begin(), all.end(), c), all.end()) << z << " " << c;
        }
    }
    bvp::oxstates_table(1, 26) = 99;
    // Row 8 of iron is padding, so this checks that a second call also rewrites the zeros and not
    // just the listed states.
    bvp::common_oxstates_table(8, 26) = 99;
    bvp::paulingx(26) = 9.0;
    bvp::set_oxidation_states_table();
    bvp::set_common_oxidation_states_table();
    bvp::set_pauling_electronegativity();
    EXPECT_EQ(bvp::oxstates_table(1, 26), -4);
    EXPECT_EQ(bvp::common_oxstates_table(8, 26), 0);
    EXPECT_EQ(bvp::paulingx(26), static_cast<double>(1.83f));
}
