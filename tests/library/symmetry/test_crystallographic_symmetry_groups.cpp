// Space groups of the settings table built from their Hall symbols, compared
// with cctbx.sgtbx (fixture tools/gen_hall_groups_cctbx.py), and the groups
// of the Hermann-Mauguin symbols compared with those of their Hall symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "library/test_crystallographic_symmetry_groups.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace symtab = krsl_symmetry_tables;
using krsl_test::rot9;
using krsl_test::tw3;

using krsl_test::expected;
using krsl_test::expected_group;
using krsl_test::family_of;

TEST(HallSymbols, EverySettingMatchesAnIndependentLibrary) {
    const krsl_test::keep_symmetry_state keep;
    symtab::set_spgr_info();
    ASSERT_EQ(expected().size(), 612u);
    for (const expected_group& e : expected()) {
        ASSERT_EQ(symtab::spgr_info(e.row).hall_symbol.trimmed(), e.hall) << "fixture row " << e.row;
        SCOPED_TRACE("row " + std::to_string(e.row) + " " + e.hall);
        const krsl_test::built_group b = krsl_test::from_hall(e.hall);
        ASSERT_FALSE(b.error) << b.message;
        const symm::space_group_type& g = b.group;

        // Order, lattice and centre.
        EXPECT_EQ(g.multiplicity, e.order);
        EXPECT_EQ(g.num_lat, e.nlat);
        EXPECT_EQ(g.lattice_letter.trimmed(), e.centring);
        EXPECT_EQ(b.lattice_symbol, family_of(e.system) + e.centring);
        EXPECT_EQ(symtab::sys_cry(b.system).trimmed(), e.system);
        std::vector<tw3> lat = krsl_test::lattice_twelfths(g), want = e.lattice;
        std::sort(lat.begin(), lat.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(lat, want);
        // A Hall symbol with "-1" and translation letters puts the centre off
        // the origin even where the inversion it gives differs from the one at
        // the origin by a centring translation ("B 2ab 2c -1ac": code 0 with
        // the centre (1/4,0,1/4)); the group is the same.
        if (!e.centric) EXPECT_EQ(b.centring, 1);
        else if (!e.origin_centric) EXPECT_EQ(b.centring, 0);
        else EXPECT_TRUE(b.centring == 2 || (b.centring == 0 && e.hall.find("-1") != std::string::npos)) << b.centring;
        if (e.centric) {
            // The inversion partner of the identity is the inversion through the centre.
            const tw3 inv = krsl_test::least({krsl_test::twelfth(2.0f * b.centre(1)), krsl_test::twelfth(2.0f * b.centre(2)),
                                              krsl_test::twelfth(2.0f * b.centre(3))},
                                             lat);
            EXPECT_EQ(inv, e.inversion);
        }

        // The operators, one coset of lattice translations per rotation.
        EXPECT_EQ(krsl_test::cosets(g, e.hall), e.ops);
        EXPECT_EQ(b.count * g.num_lat * (b.centring == 1 ? 1 : 2), g.multiplicity);
        // Operator 1 is the identity without translation.
        EXPECT_EQ(krsl_test::rows_of(g.operators(1).rot), (rot9{1, 0, 0, 0, 1, 0, 0, 0, 1}));
        EXPECT_EQ(g.operators(1).tr, (symm::vec3_sp{0.0f, 0.0f, 0.0f}));
    }
}

// The Hermann-Mauguin route places the origin at a centre of symmetry and
// uses hexagonal axes for the rhombohedral groups: every tabulated symbol
// without a setting suffix (the origin choice 2 rows and the hexagonal axes)
// gives the group of its Hall symbol, except the settings that the group
// constructor always builds from their Hall symbols.
TEST(HermannMauguinSymbols, GiveTheGroupOfTheirHallSymbol) {
    const krsl_test::keep_symmetry_state keep;
    symtab::set_spgr_info();
    const std::vector<std::string> hall_route = {"P N M 21", "P 21 N M", "P M 21 N", "B A M B",
                                                 "C 4 2 21", "C -4 B 2", "F -4 D 2"};
    int compared = 0;
    for (long row = 1; row <= symtab::num_spgr_info; ++row) {
        const std::string hm = symtab::spgr_info(row).hm_symbol.trimmed();
        if (hm.find(':') != std::string::npos) continue;
        if (std::find(hall_route.begin(), hall_route.end(), hm) != hall_route.end()) continue;
        const std::string hall = symtab::spgr_info(row).hall_symbol.trimmed();
        SCOPED_TRACE("row " + std::to_string(row) + " " + hm + " / " + hall);
        const krsl_test::built_group a = krsl_test::from_hms(hm);
        const krsl_test::built_group b = krsl_test::from_hall(hall);
        EXPECT_FALSE(a.error) << a.message;
        EXPECT_FALSE(b.error) << b.message;
        if (a.error || b.error) continue;
        EXPECT_EQ(a.group.multiplicity, b.group.multiplicity);
        EXPECT_EQ(a.group.num_lat, b.group.num_lat);
        EXPECT_EQ(a.centring, b.centring);
        EXPECT_EQ(a.system, b.system);
        EXPECT_EQ(a.lattice, b.lattice);
        EXPECT_EQ(krsl_test::cosets(a.group, hm), krsl_test::cosets(b.group, hall));
        ++compared;
    }
    EXPECT_GT(compared, 400);
}

} // namespace
