// krsl_superspacegroups: the groups of propagation vectors in a parent space
// group and their intersection (against cctbx's operators), and the trial
// vectors summed over the rotations of a group (exact sums by hand).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "library/test_support.h"
#include "rational/KRSL_Rational_Groups.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

using namespace krsl_superspacegroups;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace symm = krsl_crystallographic_symmetry;
namespace pv = krsl_propagation_vectors;

namespace {

struct kvector_guard {
    krsl_test::scoped_value<bool, fstring<180>, bool, fstring<256>> keep{err_ssg, err_ssg_mess, rgr::err_group,
                                                                         rgr::err_group_mess};
};

using op_key = std::vector<int>; // nine rotation entries, translation in twelfths

// The operators of a group as rotation entries and translations in [0, 1) in twelfths.
std::set<op_key> operator_set(const symm::space_group_type& g) {
    std::set<op_key> s;
    for (long n = 1; n <= g.multiplicity; ++n) {
        op_key k;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) k.push_back(g.operators(n).rot(i, j));
        for (int i = 1; i <= 3; ++i) {
            double t = g.operators(n).tr(i);
            t -= std::floor(t + 1e-5);
            k.push_back(static_cast<int>(std::lround(t * 12.0)) % 12);
        }
        s.insert(k);
    }
    return s;
}

struct kvector_case {
    std::string name, hall;
    std::vector<std::vector<float>> k;
    std::vector<std::set<op_key>> groups; // one per vector, then the intersection
};

std::vector<kvector_case> read_cases() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/superspace/kvector_groups_cctbx.txt");
    std::vector<kvector_case> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "case") {
            kvector_case c;
            s >> c.name;
            const auto q1 = line.find('"'), q2 = line.rfind('"');
            c.hall = line.substr(q1 + 1, q2 - q1 - 1);
            cases.push_back(c);
        } else if (word == "k") {
            std::vector<float> k(3);
            s >> k[0] >> k[1] >> k[2];
            cases.back().k.push_back(k);
        } else if (word == "group") {
            int n = 0;
            s >> n;
            std::set<op_key> g;
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream o(line);
                op_key key(12);
                for (int& v : key) o >> v;
                g.insert(key);
            }
            cases.back().groups.push_back(g);
        }
    }
    return cases;
}

symm::space_group_type group_of(std::string_view text) {
    symm::space_group_type g;
    symm::set_spacegroup(text, g);
    EXPECT_FALSE(symm::err_symm) << text << ": " << symm::err_symm_mess.trimmed();
    return g;
}

std::vector<std::string> symbols_of(const symm::space_group_type& g) {
    std::vector<std::string> s;
    for (long n = 1; n <= g.multiplicity; ++n) s.push_back(g.op_symbols(n).trimmed());
    return s;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

} // namespace

// The group of each vector (extended by -k) and the operators common to all,
// for seven parent groups (primitive, centred, non-symmorphic) and one to
// three vectors, against the operators cctbx keeps.
TEST(SuperspaceKvectors, GroupsOfVectorsAndIntersectionAgainstCctbx) {
    const kvector_guard guard;
    const std::vector<kvector_case> cases = read_cases();
    ASSERT_EQ(cases.size(), 7u);
    for (const kvector_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.groups.size(), c.k.size() + 1);
        const symm::space_group_type parent = group_of(c.hall);
        std::vector<symm::space_group_type> groups(c.k.size());
        for (std::size_t j = 0; j < c.k.size(); ++j) {
            pv::group_k_type gk;
            pv::k_star({c.k[j][0], c.k[j][1], c.k[j][2]}, parent, gk, true);
            pv::set_gk(gk, groups[j], true);
            ASSERT_FALSE(symm::err_symm) << symm::err_symm_mess.trimmed();
            EXPECT_EQ(operator_set(groups[j]), c.groups[j]) << "vector " << j + 1;
        }
        symm::space_group_type common;
        testing::internal::CaptureStdout();
        set_intersection_spgt(groups, common);
        const std::string said = testing::internal::GetCapturedStdout();
        ASSERT_FALSE(symm::err_symm) << symm::err_symm_mess.trimmed();
        EXPECT_EQ(operator_set(common), c.groups.back());
        // One line for every symbol of the reference group that is not kept.
        std::size_t smallest = 0;
        for (std::size_t j = 1; j < groups.size(); ++j)
            if (groups[j].multiplicity < groups[smallest].multiplicity) smallest = j;
        EXPECT_EQ(occurrences(said, "Discarded"),
                  static_cast<std::size_t>(groups[smallest].multiplicity - common.multiplicity));

        // The whole service writes each group, then the intersection, in full.
        array2<float> kv("kv", 1, 3, 1, static_cast<long>(c.k.size()));
        for (std::size_t j = 0; j < c.k.size(); ++j)
            for (int i = 0; i < 3; ++i) kv(i + 1, static_cast<long>(j + 1)) = c.k[j][i];
        err_ssg = true;
        testing::internal::CaptureStdout();
        set_ssgs_from_gkk(parent, static_cast<std::int32_t>(c.k.size()), kv);
        const std::string listing = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(err_ssg);
        EXPECT_EQ(occurrences(listing, "Information on Space Group"), c.k.size() + 1);
    }
}

TEST(SuperspaceKvectors, IntersectionEdgeCases) {
    const kvector_guard guard;
    // P2 and Pm: P2 is the reference, its two-fold is discarded, P1 remains.
    {
        const std::vector<symm::space_group_type> two{group_of("P 1 2 1"), group_of("P 1 m 1")};
        symm::space_group_type common;
        testing::internal::CaptureStdout();
        set_intersection_spgt(two, common);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "  Operator: -x,y,-z  Discarded  ng=  1\n");
        EXPECT_EQ(common.multiplicity, 1);
        EXPECT_EQ(symbols_of(common), std::vector<std::string>{"x,y,z"});
    }
    // P2/m and P-1: P-1 is the reference; its inversion is in P2/m.
    {
        const std::vector<symm::space_group_type> two{group_of("P 1 2/m 1"), group_of("P -1")};
        symm::space_group_type common;
        testing::internal::CaptureStdout();
        set_intersection_spgt(two, common);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(symm::spgr_equal(common, two[1]));
        EXPECT_EQ(common.multiplicity, 2);
    }
    // A single group is rebuilt from all its symbols (centring included).
    for (const char* name : {"P n m a", "C 1 2/c 1", "I a -3 d", "R -3 c"}) {
        const std::vector<symm::space_group_type> one{group_of(name)};
        symm::space_group_type again;
        testing::internal::CaptureStdout();
        set_intersection_spgt(one, again);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
        EXPECT_TRUE(symm::spgr_equal(again, one[0])) << name;
    }
    // No group: the result stays empty.
    symm::space_group_type none;
    set_intersection_spgt({}, none);
    EXPECT_EQ(none.multiplicity, 0);
}

// With nk = 1 the group of the vector is written twice: in the loop and as the final group.
TEST(SuperspaceKvectors, SingleVectorWrittenTwice) {
    const kvector_guard guard;
    const symm::space_group_type parent = group_of("P 4/m m m");
    array2<float> kv("kv", 1, 3, 1, 1);
    kv(1, 1) = 0.2f;
    kv(2, 1) = 0.2f;
    testing::internal::CaptureStdout();
    set_ssgs_from_gkk(parent, 1, kv);
    const std::string listing = testing::internal::GetCapturedStdout();
    ASSERT_EQ(occurrences(listing, "Information on Space Group"), 2u);
    // The same block twice over.
    ASSERT_EQ(listing.size() % 2, 0u);
    EXPECT_EQ(listing.substr(0, listing.size() / 2), listing.substr(listing.size() / 2));
}

// k(m, j) = sum over the reduced set of sum_l t_j(l) R(l, m), by hand:
// the identity leaves t_j; 1 and -1 cancel; 1 and 2_y give (0, 2 t_y, 0);
// 1, 4_z, 2_z, 4_z^-1 give (0, 0, 4 t_z).
TEST(SuperspaceKvectors, TrialVectorsSummedOverRotations) {
    const kvector_guard guard;
    const float t[6][3] = {{0.1234f, 0.4532f, 0.7512f}, {0.0f, 0.4532f, 0.7512f}, {0.1234f, 0.0f, 0.7512f},
                           {0.1234f, 0.4532f, 0.5f},    {0.5f, 0.4532f, 0.5f},    {0.3333f, 0.5f, 0.6666f}};
    const auto check = [&](const spg_type& g, auto expected, const char* what) {
        array2<float> k("k");
        k_ssg_compatible(g, k);
        ASSERT_EQ(k.size(1), 3) << what;
        ASSERT_EQ(k.size(2), 6) << what;
        for (int j = 0; j < 6; ++j)
            for (int m = 0; m < 3; ++m)
                EXPECT_NEAR(k(m + 1, j + 1), expected(j, m), 1e-6f) << what << " j=" << j + 1 << " m=" << m + 1;
    };
    spg_type p1;
    rgr::group_constructor_string("x,y,z", p1);
    ASSERT_FALSE(rgr::err_group);
    check(p1, [&](int j, int m) { return t[j][m]; }, "P1");

    // A reduced set holding 1 and -1 (a record filled by hand).
    spg_type inv;
    rgr::allocate_group(4, 2, inv);
    inv.numops = 2;
    for (long i = 1; i <= 4; ++i) {
        inv.op(1).mat(i, i) = ra::rational(1);
        inv.op(2).mat(i, i) = ra::rational(i == 4 ? 1 : -1);
    }
    check(inv, [](int, int) { return 0.0f; }, "1 and -1");

    spg_type p2;
    rgr::group_constructor_string("x,y,z;-x,y,-z", p2);
    ASSERT_FALSE(rgr::err_group);
    ASSERT_EQ(p2.numops, 2);
    check(p2, [&](int j, int m) { return m == 1 ? 2.0f * t[j][1] : 0.0f; }, "P2");

    spg_type p4;
    rgr::group_constructor_string("x,y,z;-y,x,z", p4);
    ASSERT_FALSE(rgr::err_group);
    ASSERT_EQ(p4.numops, 4);
    check(p4, [&](int j, int m) { return m == 2 ? 4.0f * t[j][2] : 0.0f; }, "P4");

    // Only the reduced set counts: P-1 built by the constructor has one operator in it.
    spg_type pm1;
    rgr::group_constructor_string("x,y,z;-x,-y,-z", pm1);
    ASSERT_FALSE(rgr::err_group);
    ASSERT_EQ(pm1.numops, 1);
    check(pm1, [&](int j, int m) { return t[j][m]; }, "P-1 reduced set");
}
