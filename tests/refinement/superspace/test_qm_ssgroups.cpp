// qm_superspacegroups: the average space group of a superspace phase as a
// magnetic space group, with its primed operators and anti-translations, or
// the unprimed operators alone for grey groups and groups with
// anti-translations in superspace.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "rational/KRSL_Rational_Groups.h"
#include "superspace/QM_SSGroups.h"

namespace {

namespace qss = qm_superspacegroups;
namespace ssgr = krsl_superspacegroups;
namespace rgr = krsl_rational_groups;
namespace symm = krsl_crystallographic_symmetry;

struct average_guard {
    krsl_test::scoped_value<bool, krsl_text_records::fstring<256>> keep{rgr::err_group, rgr::err_group_mess};
};

ssgr::superspacegroup_type group_of(const std::string& gens) {
    ssgr::superspacegroup_type g;
    rgr::group_constructor_string(gens, g);
    EXPECT_FALSE(rgr::err_group) << gens << " " << rgr::err_group_mess.trimmed();
    return g;
}

std::set<std::string> symbols_of(const symm::magnetic_space_group_type& m) {
    std::set<std::string> s;
    for (long k = 1; k <= m.multiplicity; ++k)
        s.insert(m.operator_symbols(k).trimmed() + (m.moment_operators(k).phase > 0 ? " +1" : " -1"));
    return s;
}

} // namespace

TEST(QmSuperspaceAverage, PrimedOperatorsKeptOrLeftOut) {
    const average_guard guard;
    struct row {
        std::string gens;
        int mag_type;                // of the superspace group, as given
        std::set<std::string> ops;   // of the average group, with the time inversion
        int anti, type;              // anti-translations and magnetic type of the result
    };
    const std::vector<row> rows = {
        // Type 3 in superspace: the primed rotation stays primed.
        {"-x1,x2,x3,-x4,-1", 3, {"x,y,z +1", "-x,y,z -1"}, 0, 0},
        // The same operator in a grey group is left out, but the grey group
        // holds the mirror unprimed (the product of m' and 1').
        {"-x1,x2,x3,-x4,-1;x1,x2,x3,x4,-1", 2, {"x,y,z +1", "-x,y,z +1"}, 0, 0},
        // A centring with time reversal in superspace that is an anti-translation in 3-D.
        {"x1+1/2,x2,x3,x4,-1;-x1,-x2,x3,x4", 3, {"x,y,z +1", "-x,-y,z +1", "x+1/2,y,z -1", "-x+1/2,-y,z -1"}, 1, 4},
        // Type 4 in superspace: the anti-translation x4+1/2 with time reversal
        // leaves the ordinary part; only unprimed operators remain.
        {"x1,x2,x3,x4+1/2,-1;-x1,-x2,x3,x4", 4, {"x,y,z +1", "-x,-y,z +1"}, 0, 0},
        // Operators that differ only in their internal part give one generator.
        {"x1+1/2,x2,x3,x4+1/2;x1+1/2,x2,x3,-x4+1/2", 1, {"x,y,z +1", "x+1/2,y,z +1"}, 0, 0},
    };
    for (const row& r : rows) {
        ssgr::superspacegroup_type g = group_of(r.gens);
        g.mag_type = r.mag_type;
        symm::magnetic_space_group_type m;
        ASSERT_TRUE(qss::get_average_spg_from_superspacegroup(g, m)) << r.gens;
        EXPECT_EQ(symbols_of(m), r.ops) << r.gens;
        EXPECT_EQ(m.anti_translation_count, r.anti) << r.gens;
        EXPECT_EQ(m.magnetic_type, r.type) << r.gens;
        for (long k = 1; k <= m.multiplicity; ++k) {
            // Moment rotation = time inversion x det x rotation.
            int det = 0;
            const auto& rot = m.operators(k).rot;
            det = rot(1, 1) * (rot(2, 2) * rot(3, 3) - rot(2, 3) * rot(3, 2)) -
                  rot(1, 2) * (rot(2, 1) * rot(3, 3) - rot(2, 3) * rot(3, 1)) +
                  rot(1, 3) * (rot(2, 1) * rot(3, 2) - rot(2, 2) * rot(3, 1));
            const int t = m.moment_operators(k).phase > 0 ? 1 : -1;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j)
                    EXPECT_EQ(m.moment_operators(k).rotation(i, j), t * det * rot(i, j)) << r.gens;
        }
        if (r.anti > 0) {
            EXPECT_FLOAT_EQ(m.anti_translations(1, 1), 0.5f);
        }
    }
    // The symbols of a mirror: no time-inversion field, the moment symbol that of the axial vector.
    ssgr::superspacegroup_type g = group_of("-x1,x2,x3,-x4,-1");
    g.mag_type = 3;
    symm::magnetic_space_group_type m;
    ASSERT_TRUE(qss::get_average_spg_from_superspacegroup(g, m));
    EXPECT_EQ(m.operator_symbols(2).trimmed(), "-x,y,z");
    EXPECT_EQ(m.moment_operator_symbols(2).trimmed(), "-x,y,z");
    EXPECT_EQ(m.centrosymmetry.trimmed(), "Acentric");
    EXPECT_EQ(m.generator_count, 1);
}

TEST(QmSuperspaceAverage, NoGroupIsToldToTheCaller) {
    const average_guard guard;
    ssgr::superspacegroup_type g;
    g.generators_list = " ";
    symm::magnetic_space_group_type m;
    m.multiplicity = 5;
    EXPECT_FALSE(qss::get_average_spg_from_superspacegroup(g, m));
    EXPECT_EQ(m.multiplicity, 0);
}

// The progress lines of the debug mode, exact: the symbols, each cut (and,
// keeping primes, with its time inversion), the generator text and the two
// free-format lines around the constructor.
TEST(QmSuperspaceAverage, DebugListing) {
    const average_guard guard;
    struct row {
        int mag_type;
        std::vector<std::string> lines;
    };
    const std::string calling = "  Calling Group_Constructor in Get_Average_SPG_from_SuperSpaceGroup";
    const std::string out = "  Out of Group_Constructor in Get_Average_SPG_from_SuperSpaceGroup";
    const std::vector<std::string> head{"", " => Operators obtained from Get_Operators_From_String:",
                                        "    String: x1+1/2,x2,x3,x4+1/2,1;-x1,x2,x3,-x4,-1",
                                        "   1   x1+1/2,x2,x3,x4+1/2,1", "   2   -x1,x2,x3,-x4,-1"};
    const std::vector<row> rows = {
        {3,
         {"   1 : x1+1/2,x2,x3,", "   1 : x1+1/2,x2,x3,1", "   2 : -x1,x2,x3,", "   2 : -x1,x2,x3,-1",
          "  GenGroup: x1+1/2,x2,x3,1;-x1,x2,x3,-1;", calling, out}},
        // Types 2 and 4 take the unprimed operators of the whole group.
        {2,
         {"   1 : x,y,z,", "   2 : -x,y,z,", "   3 : x+1/2,y,z,", "   4 : -x+1/2,y,z,", "",
          " => Short Operators obtained from stripping type-2,4 SSG operators:", "   1   x,y,z,1", "   2   x+1/2,y,z,1",
          "  GenGroup: x,y,z,1;x+1/2,y,z,1;", calling, out}},
    };
    for (const row& r : rows) {
        ssgr::superspacegroup_type g = group_of("x1+1/2,x2,x3,x4+1/2,1;-x1,x2,x3,-x4,-1");
        g.generators_list = "x1+1/2,x2,x3,x4+1/2,1;-x1,x2,x3,-x4,-1";
        g.mag_type = r.mag_type;
        symm::magnetic_space_group_type m;
        testing::internal::CaptureStdout();
        const bool ok = qss::get_average_spg_from_superspacegroup(g, m, true);
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << r.mag_type;
        std::vector<std::string> expected = head;
        expected.insert(expected.end(), r.lines.begin(), r.lines.end());
        EXPECT_EQ(krsl_test::lines_of(said), expected) << r.mag_type;
    }
}

// A grey group (or one with anti-translations) given by primed generators:
// its unprimed operators are products of primed ones, so the average group
// is that of all its unprimed operators, not of its unprimed generators.
TEST(QmSuperspaceAverage, UnprimedOperatorsOfPrimedGenerators) {
    const average_guard guard;
    struct row {
        std::string gens;
        std::set<std::string> ops;
    };
    const std::vector<row> rows = {
        // P-1.1': 1' and -1' give -1.
        {"x1,x2,x3,x4,-1;-x1,-x2,-x3,-x4,-1", {"x,y,z +1", "-x,-y,-z +1"}},
        // 1', the primed two-fold and the mirror: the two-fold is a product of primed operators.
        {"x1,x2,x3,x4,-1;-x1,-x2,x3,x4,-1;x1,x2,-x3,-x4",
         {"x,y,z +1", "-x,-y,z +1", "x,y,-z +1", "-x,-y,-z +1"}},
        // Unprimed generators alone: the same group as before.
        {"x1,x2,x3,x4,-1;-x1,-x2,x3,x4", {"x,y,z +1", "-x,-y,z +1"}},
    };
    for (const row& r : rows) {
        ssgr::superspacegroup_type g = group_of(r.gens);
        ASSERT_EQ(g.mag_type, 2) << r.gens;
        symm::magnetic_space_group_type m;
        ASSERT_TRUE(qss::get_average_spg_from_superspacegroup(g, m)) << r.gens;
        EXPECT_EQ(symbols_of(m), r.ops) << r.gens;
        EXPECT_EQ(m.multiplicity, static_cast<std::int32_t>(r.ops.size())) << r.gens;
    }
}
