// The shipped database against spglib's magnetic database (an independent
// compilation): the BNS number, OG number and type of every group, and the
// complete operator sets (operators with the centring translations,
// translations reduced into [0, 1)) of a table of groups, of each magnetic
// type in each crystal system and of the space-group types with two origin
// choices (tests/fixtures/magnetic_groups/spglib_*.txt, made by
// tools/gen_magnetic_groups_spglib.py).
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library/magnetic_groups/magnetic_groups_support.h"

namespace {

namespace mag = krsl_magnetic_groups;
using mag::msg_setting;

// n/d reduced into [0, 1) as text: "0", "1/2", "2/3".
std::string reduced_fraction(long n, long d) {
    n = ((n % d) + d) % d;
    const long c = std::gcd(n, d);
    if (n == 0) return "0";
    return std::to_string(n / c) + "/" + std::to_string(d / c);
}

// The operator of the database as a line of the fixture: rotation row by
// row, translation fractions, time inversion.
std::string operator_line(const mag::mat3_i& r, const long t[3], long d, int theta) {
    std::string s;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) s += std::to_string(r(i, j)) + " ";
    for (int i = 0; i < 3; ++i) s += reduced_fraction(t[i], d) + " ";
    return s + (theta == -1 ? "-1" : "1");
}

// Every operator of the BNS setting of g with every centring vector (the
// lattice vectors after the first three).
std::set<std::string> database_operators(int g) {
    std::set<std::string> lines;
    const int n = mag::setting_block(msg_setting::bns, g).operator_count;
    const int v = mag::lattice_bns_vectors_count(g);
    for (int j = 1; j <= n; ++j) {
        const mag::msg_operator_type& op = mag::group_operator(msg_setting::bns, j, g);
        for (int c = 3; c <= v; ++c) {
            // c = 3 stands for the null centring.
            const long cd = c == 3 ? 1 : mag::lattice_bns_vectors_denom(c, g);
            const long d = static_cast<long>(op.trans_denom) * cd;
            long t[3];
            for (int i = 1; i <= 3; ++i)
                t[i - 1] = op.trans(i) * cd + (c == 3 ? 0 : mag::lattice_bns_vectors(c, g)(i) * op.trans_denom);
            lines.insert(operator_line(mag::group_operator_rotation(msg_setting::bns, j, g).matrix, t, d, op.timeinv));
        }
    }
    return lines;
}

TEST(MagneticSpglib, NumbersAndTypesOfAllGroups) {
    const mag_test::scoped_shipped_database db;
    std::istringstream in(krsl_test::slurp(KRSL_FIXTURE_DIR "/magnetic_groups/spglib_types.txt"));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        int uni = 0, type = 0;
        std::string bns, og;
        w >> uni >> bns >> og >> type;
        ASSERT_EQ(uni, ++n);
        EXPECT_EQ(mag::nlabel_bns(uni).trimmed(), bns) << uni;
        EXPECT_EQ(mag::nlabel_og(uni).trimmed(), og) << uni;
        EXPECT_EQ(mag::magtype(uni), type) << uni;
    }
    EXPECT_EQ(n, 1651);
}

TEST(MagneticSpglib, OperatorSetsOfATableOfGroups) {
    const mag_test::scoped_shipped_database db;
    std::istringstream in(krsl_test::slurp(KRSL_FIXTURE_DIR "/magnetic_groups/spglib_operators.txt"));
    std::string line;
    int groups = 0;
    std::set<int> types, systems;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream w(line);
        std::string tag, bns;
        int uni = 0, hall = 0, count = 0;
        w >> tag >> uni >> bns >> hall >> count;
        ASSERT_EQ(tag, "group") << line;
        std::set<std::string> expected;
        for (int k = 0; k < count; ++k) {
            ASSERT_TRUE(std::getline(in, line));
            expected.insert(line);
        }
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(count)) << uni;
        EXPECT_EQ(mag::nlabel_bns(uni).trimmed(), bns);
        const std::set<std::string> mine = database_operators(uni);
        EXPECT_EQ(mine.size(), expected.size()) << bns;
        EXPECT_TRUE(mine == expected) << "group " << uni << " " << bns;
        types.insert(mag::magtype(uni));
        systems.insert(mag::magnetic_crystal_system(uni));
        ++groups;
    }
    EXPECT_GE(groups, 56);
    EXPECT_EQ(types.size(), 4u);
    EXPECT_EQ(systems.size(), 7u);
}

} // namespace
