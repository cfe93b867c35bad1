// The shipped database as a whole: the 1651 groups with their types and
// crystal systems, the two point-operator tables against the symmetry
// module's, the operators of every group closed and distinct modulo its
// lattice in both settings, the OG setting of every group of type 4 as the
// BNS-OG transformation of its BNS setting, the general position of every
// group against its operators and lattice; the load once per process, the
// accessors' checks and the look-up by name.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "library/magnetic_groups/magnetic_groups_support.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables.h"

namespace {

namespace mag = krsl_magnetic_groups;
namespace symm = krsl_crystallographic_symmetry;
namespace symtab = krsl_symmetry_tables;
using mag::msg_setting;
using mag_test::scoped_shipped_database;

TEST(MagneticDatabase, WholeFileLoadsWithItsTypes) {
    const mag_test::scoped_database keep;
    const krsl_test::scoped_environment q("QUELMARK", mag_test::shipped_quelmark);
    mag::read_magnetic_data();
    ASSERT_FALSE(mag::err_magg) << mag::err_magg_mess.trimmed();
    ASSERT_TRUE(mag::database_loaded);
    EXPECT_EQ(mag::magnetic_database.groups.size(), 1651);
    std::array<int, 5> types{};
    for (int g = 1; g <= 1651; ++g) {
        ASSERT_GE(mag::magtype(g), 1) << g;
        ASSERT_LE(mag::magtype(g), 4) << g;
        ++types[static_cast<std::size_t>(mag::magtype(g))];
        // Groups of types 1 to 3 have no OG block of their own.
        if (mag::magtype(g) != 4) {
            EXPECT_EQ(mag::setting_block(msg_setting::og, g).operator_count, 0) << g;
        }
    }
    EXPECT_EQ(types[1], 230);
    EXPECT_EQ(types[2], 230);
    EXPECT_EQ(types[3], 674);
    EXPECT_EQ(types[4], 517);
    // First and last entries as the file gives them.
    EXPECT_EQ(mag::nlabel_bns(1), "1.1");
    EXPECT_EQ(mag::spacegroup_label_bns(1), "P1");
    EXPECT_EQ(mag::nlabel_og(1), "1.1.1");
    EXPECT_EQ(mag::spacegroup_label_bns(3), "P_S1");
    EXPECT_EQ(mag::spacegroup_label_og(3), "P_2s1");
    EXPECT_EQ(mag::nlabel_bns(1651).trimmed(), "230.149");
    EXPECT_EQ(mag::nlabelparts_bns(1651)(1), 230);
    EXPECT_EQ(mag::nlabelparts_bns(1651)(2), 149);
    EXPECT_EQ(mag::point_op_label(2), "4x");
    EXPECT_EQ(mag::point_op_xyz(2), "x,-z,y");
    EXPECT_EQ(mag::point_op_matrix(2), (mag::mat3_i{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}));
    EXPECT_EQ(mag::point_op_hex_label(2), "6z");
    EXPECT_EQ(mag::point_op_hex_matrix(2), (mag::mat3_i{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}));
    // The same BNS number in the shared counts and the setting's own.
    EXPECT_EQ(mag::ops_count(3), 2);
    EXPECT_EQ(mag::lattice_og_vectors(3, 3), (mag::vec3_i{0, 0, 2}));
}

// The space-group number in each BNS label lies in the range of the crystal
// system that the group number gives, and the ranges meet where the
// space-group types change system.
TEST(MagneticDatabase, CrystalSystemRanges) {
    const scoped_shipped_database db;
    const int first_sg[] = {1, 3, 16, 75, 143, 168, 195, 231};
    for (int g = 1; g <= 1651; ++g) {
        const int s = mag::magnetic_crystal_system(g);
        ASSERT_GE(s, 1);
        const int sg = mag::nlabelparts_bns(g)(1);
        EXPECT_GE(sg, first_sg[s - 1]) << g;
        EXPECT_LT(sg, first_sg[s]) << g;
    }
    for (long s = 1; s <= 7; ++s) {
        const int g = mag::first_group_of_system(s);
        EXPECT_EQ(mag::nlabelparts_bns(g)(1), first_sg[s - 1]) << s;
        EXPECT_EQ(mag::nlabelparts_bns(mag::first_group_of_system(s + 1) - 1)(1), first_sg[s] - 1) << s;
    }
    EXPECT_EQ(mag::magnetic_crystal_system(0), 0);
    EXPECT_EQ(mag::magnetic_crystal_system(1652), 0);
    EXPECT_EQ(mag::crystal_system_name(mag::magnetic_crystal_system(1231)).trimmed(), "Trigonal");
    // Group 1231 takes its rotations from the hexagonal table, 1230 and 1503
    // from the other.
    EXPECT_EQ(&mag::group_operator_rotation(msg_setting::bns, 2, 1231),
              &mag::magnetic_database.hex_point_ops(mag::ops_bns_point_op(2, 1231)));
    EXPECT_EQ(&mag::group_operator_rotation(msg_setting::bns, 2, 1230),
              &mag::magnetic_database.point_ops(mag::ops_bns_point_op(2, 1230)));
    EXPECT_EQ(&mag::group_operator_rotation(msg_setting::bns, 2, 1503),
              &mag::magnetic_database.point_ops(mag::ops_bns_point_op(2, 1503)));
    EXPECT_EQ(mag::group_operator_rotation(msg_setting::bns, 2, 1231).matrix, (mag::mat3_i{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}));
}

// Each point operator names the same rotation in the symmetry module's
// tables, with the same label: the numbering the Seitz symbols take.
TEST(MagneticDatabase, PointOperatorsMatchTheSymmetryTables) {
    const scoped_shipped_database db;
    std::set<int> seen, seen_hex;
    for (int i = 1; i <= mag::num_point_ops; ++i) {
        const mag::msg_point_op_type& p = mag::magnetic_database.point_ops(i);
        ASSERT_GE(p.table_number, 1) << i;
        seen.insert(p.table_number);
        EXPECT_EQ(p.label, symtab::litvin_point_op_label(p.table_number)) << i;
        mag::mat3_i r;
        symm::read_xsym(symtab::litvin_point_op(p.table_number).view(), 1, r, nullptr, false);
        EXPECT_EQ(r, p.matrix) << i;
        mag::mat3_i x;
        symm::read_xsym(p.xyz.view(), 1, x, nullptr, false);
        EXPECT_EQ(x, p.matrix) << i;
    }
    for (int i = 1; i <= mag::num_hex_point_ops; ++i) {
        const mag::msg_point_op_type& p = mag::magnetic_database.hex_point_ops(i);
        ASSERT_GE(p.table_number, 1) << i;
        seen_hex.insert(p.table_number);
        EXPECT_EQ(p.label, symtab::litvin_point_op_hex_label(p.table_number)) << i;
        mag::mat3_i r;
        symm::read_xsym(symtab::litvin_point_op_hex(p.table_number).view(), 1, r, nullptr, false);
        EXPECT_EQ(r, p.matrix) << i;
    }
    EXPECT_EQ(seen.size(), 48u);
    EXPECT_EQ(seen_hex.size(), 24u);
    symm::init_err_symm();
}

// ---- operators modulo the lattice --------------------------------------------------------------

struct operator_key {
    mag::mat3_i r;
    std::array<long, 3> t;
    int theta;
    bool operator<(const operator_key& o) const {
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i)
                if (r(i, j) != o.r(i, j)) return r(i, j) < o.r(i, j);
        return std::tie(t, theta) < std::tie(o.t, o.theta);
    }
    bool operator==(const operator_key& o) const { return r == o.r && t == o.t && theta == o.theta; }
};

// The lattice of a setting: basis vectors 1 to 3 and the centrings after them.
class lattice_of {
public:
    lattice_of(msg_setting s, int g) {
        const int n = mag::setting_block(s, g).lattice_vector_count;
        std::array<std::array<double, 3>, 3> b{};
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) b[i - 1][j - 1] = component(mag::group_lattice_vector(s, j, g), i);
        invert(b);
        for (int k = 4; k <= n; ++k) {
            std::array<double, 3> c{};
            for (int i = 1; i <= 3; ++i) c[static_cast<std::size_t>(i - 1)] = component(mag::group_lattice_vector(s, k, g), i);
            centrings_.push_back(in_basis(c));
        }
    }
    // The translation in the lattice basis reduced modulo the lattice: the
    // least of its images under the centrings, in units of 1/960.
    std::array<long, 3> reduced(const std::array<double, 3>& t) const {
        const std::array<double, 3> x = in_basis(t);
        std::array<long, 3> best{};
        bool first = true;
        std::vector<std::array<double, 3>> shifts{{0.0, 0.0, 0.0}};
        shifts.insert(shifts.end(), centrings_.begin(), centrings_.end());
        for (const auto& c : shifts) {
            std::array<long, 3> k{};
            for (std::size_t i = 0; i < 3; ++i) {
                const double y = (x[i] - c[i]) * 960.0;
                const long n = std::lround(y);
                EXPECT_NEAR(y, static_cast<double>(n), 1e-6);
                k[i] = ((n % 960) + 960) % 960;
            }
            if (first || k < best) best = k;
            first = false;
        }
        return best;
    }

private:
    static double component(const mag::msg_lattice_vector_type& v, int i) {
        return static_cast<double>(v.vector(i)) / static_cast<double>(v.denom);
    }
    void invert(const std::array<std::array<double, 3>, 3>& b) {
        const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                           b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                           b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
        ASSERT_GT(std::fabs(det), 1e-9);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
                inv_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = (b[i1][j1] * b[i2][j2] - b[i1][j2] * b[i2][j1]) / det;
            }
    }
    std::array<double, 3> in_basis(const std::array<double, 3>& t) const {
        std::array<double, 3> x{};
        for (std::size_t i = 0; i < 3; ++i) x[i] = inv_[i][0] * t[0] + inv_[i][1] * t[1] + inv_[i][2] * t[2];
        return x;
    }
    std::array<std::array<double, 3>, 3> inv_{};
    std::vector<std::array<double, 3>> centrings_;
};

struct real_operator {
    mag::mat3_i r;
    std::array<double, 3> t;
    int theta;
};

real_operator operator_of(msg_setting s, int j, int g) {
    const mag::msg_operator_type& op = mag::group_operator(s, j, g);
    real_operator o{mag::group_operator_rotation(s, j, g).matrix, {}, op.timeinv};
    for (int i = 1; i <= 3; ++i)
        o.t[static_cast<std::size_t>(i - 1)] = static_cast<double>(op.trans(i)) / static_cast<double>(op.trans_denom);
    return o;
}

operator_key key_of(const real_operator& o, const lattice_of& lat) { return {o.r, lat.reduced(o.t), o.theta}; }

real_operator product(const real_operator& a, const real_operator& b) {
    real_operator c{krsl_math_3d::matmul(a.r, b.r), {}, a.theta * b.theta};
    for (int i = 1; i <= 3; ++i) {
        double v = a.t[static_cast<std::size_t>(i - 1)];
        for (int k = 1; k <= 3; ++k) v += a.r(i, k) * b.t[static_cast<std::size_t>(k - 1)];
        c.t[static_cast<std::size_t>(i - 1)] = v;
    }
    return c;
}

TEST(MagneticDatabase, OperatorsClosedAndDistinctModuloTheLattice) {
    const scoped_shipped_database db;
    int settings = 0;
    for (int g = 1; g <= 1651; ++g) {
        for (msg_setting s : {msg_setting::bns, msg_setting::og}) {
            if (s == msg_setting::og && mag::magtype(g) != 4) continue;
            const int n = mag::setting_block(s, g).operator_count;
            const lattice_of lat(s, g);
            std::vector<real_operator> ops;
            std::set<operator_key> keys;
            for (int j = 1; j <= n; ++j) {
                ops.push_back(operator_of(s, j, g));
                keys.insert(key_of(ops.back(), lat));
            }
            ASSERT_EQ(keys.size(), static_cast<std::size_t>(n)) << "operators repeat in group " << g;
            // The identity, unprimed, is operator 1.
            EXPECT_EQ(ops.front().r, (mag::mat3_i{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})) << g;
            EXPECT_EQ(ops.front().theta, 1) << g;
            for (const real_operator& a : ops)
                for (const real_operator& b : ops)
                    ASSERT_TRUE(keys.count(key_of(product(a, b), lat))) << "not closed: group " << g;
            ++settings;
        }
    }
    EXPECT_EQ(settings, 1651 + 517);
}

// W_OG = P W_BNS P^-1 and w_OG = P w_BNS + p - W_OG p, with P the transpose
// of the stored matrix and p the origin: the BNS operators of every group
// of type 4 become its OG operators modulo the OG lattice.
TEST(MagneticDatabase, OgSettingIsTheTransformedBnsSetting) {
    const scoped_shipped_database db;
    int checked = 0;
    for (int g = 1; g <= 1651; ++g) {
        if (mag::magtype(g) != 4) continue;
        const mag::mat3_i p = krsl_math_3d::transpose(mag::bnsog_point_op(g));
        // P^-1 = adj(P) / det(P), det(P) an integer.
        const int det = krsl_math_3d::determ_a_i(p);
        ASSERT_NE(det, 0) << g;
        std::array<double, 3> origin{};
        for (int i = 1; i <= 3; ++i)
            origin[static_cast<std::size_t>(i - 1)] =
                static_cast<double>(mag::bnsog_origin(g)(i)) / static_cast<double>(mag::bnsog_origin_denom(g));
        mag::mat3_sp pr, pinv;
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) pr(i, j) = static_cast<float>(p(i, j));
        int fail = 0;
        krsl_math_3d::matrix_inverse(pr, pinv, fail);
        ASSERT_EQ(fail, 0);
        const lattice_of og_lattice(msg_setting::og, g);
        std::set<operator_key> og, transformed;
        for (int j = 1; j <= mag::setting_block(msg_setting::og, g).operator_count; ++j)
            og.insert(key_of(operator_of(msg_setting::og, j, g), og_lattice));
        for (int j = 1; j <= mag::setting_block(msg_setting::bns, g).operator_count; ++j) {
            const real_operator b = operator_of(msg_setting::bns, j, g);
            real_operator o{{}, {}, b.theta};
            const mag::mat3_sp w = krsl_math_3d::matmul(krsl_math_3d::matmul(pr, [&] {
                mag::mat3_sp f;
                for (long c = 1; c <= 3; ++c)
                    for (long r = 1; r <= 3; ++r) f(r, c) = static_cast<float>(b.r(r, c));
                return f;
            }()), pinv);
            for (long c = 1; c <= 3; ++c)
                for (long r = 1; r <= 3; ++r) o.r(r, c) = static_cast<int>(std::lround(w(r, c)));
            for (int i = 1; i <= 3; ++i) {
                double v = origin[static_cast<std::size_t>(i - 1)];
                for (int k = 1; k <= 3; ++k)
                    v += p(i, k) * b.t[static_cast<std::size_t>(k - 1)] - o.r(i, k) * origin[static_cast<std::size_t>(k - 1)];
                o.t[static_cast<std::size_t>(i - 1)] = v;
            }
            transformed.insert(key_of(o, og_lattice));
        }
        EXPECT_EQ(transformed.size(), og.size()) << g;
        EXPECT_TRUE(transformed == og) << "group " << g << " " << mag::nlabel_bns(g).trimmed();
        ++checked;
    }
    EXPECT_EQ(checked, 517);
}

// Site 1 is the general position: its positions are the operators (the
// unprimed half of a grey group, whose positions carry no moment), and its
// multiplicity counts them with the centrings, as the builder of magnetic
// groups takes it.
TEST(MagneticDatabase, GeneralPositionMatchesTheOperators) {
    const scoped_shipped_database db;
    for (int g = 1; g <= 1651; ++g) {
        for (msg_setting s : {msg_setting::bns, msg_setting::og}) {
            if (s == msg_setting::og && mag::magtype(g) != 4) continue;
            const mag::msg_setting_block_type& b = mag::setting_block(s, g);
            ASSERT_GE(b.site_count, 1) << g;
            const mag::msg_wyckoff_site_type& site = mag::group_wyckoff_site(s, 1, g);
            const int listed = mag::magtype(g) == 2 ? b.operator_count / 2 : b.operator_count;
            EXPECT_EQ(site.pos_count, listed) << g;
            if (s == msg_setting::bns) {
                EXPECT_EQ(site.mult, listed * (b.lattice_vector_count - 2)) << g;
            }
            // Each listed position is an operator of the setting with the
            // moment matrix det(R) R, or -det(R) R for a primed one.
            const lattice_of lat(s, g);
            std::set<operator_key> ops;
            for (int j = 1; j <= b.operator_count; ++j) ops.insert(key_of(operator_of(s, j, g), lat));
            for (int k = 1; k <= site.pos_count; ++k) {
                const mag::msg_wyckoff_position_type& p = mag::group_wyckoff_position(s, k, 1, g);
                real_operator o{p.xyz, {}, 1};
                for (int i = 1; i <= 3; ++i)
                    o.t[static_cast<std::size_t>(i - 1)] = static_cast<double>(p.fract(i)) / static_cast<double>(p.fract_denom);
                const int d = krsl_math_3d::determ_a_i(p.xyz);
                bool plain = true, primed = true, zero = true;
                for (long c = 1; c <= 3; ++c)
                    for (long r = 1; r <= 3; ++r) {
                        plain = plain && p.mag(r, c) == d * p.xyz(r, c);
                        primed = primed && p.mag(r, c) == -d * p.xyz(r, c);
                        zero = zero && p.mag(r, c) == 0;
                    }
                if (mag::magtype(g) == 2) {
                    EXPECT_TRUE(zero) << g << " " << k;
                } else {
                    ASSERT_TRUE(plain || primed) << g << " " << k;
                    o.theta = plain ? 1 : -1;
                }
                EXPECT_TRUE(ops.count(key_of(o, lat))) << "group " << g << " position " << k;
            }
        }
    }
}

// ---- loading once, freeing, accessors ----------------------------------------------------------------

TEST(MagneticDatabase, LoadsOncePerProcess) {
    const mag_test::scoped_database keep;
    {
        const krsl_test::scoped_environment q("QUELMARK", mag_test::shipped_quelmark);
        mag::read_magnetic_data();
        ASSERT_TRUE(mag::database_loaded);
    }
    const mag::msg_group_type* first = &mag::group_entry(1);
    // In place, a second call reads nothing: not even a missing file.
    const krsl_test::scoped_environment q("QUELMARK", "/nonexistent/folder");
    mag::read_magnetic_data();
    EXPECT_FALSE(mag::err_magg);
    EXPECT_TRUE(mag::database_loaded);
    EXPECT_EQ(&mag::group_entry(1), first);
    // Freed, the next call reads the file again.
    mag::deallocate_database();
    EXPECT_FALSE(mag::database_loaded);
    EXPECT_EQ(mag::magnetic_database.groups.size(), 0);
    mag::deallocate_database();  // freeing nothing does nothing
    EXPECT_FALSE(mag::database_loaded);
    mag::read_magnetic_data();
    EXPECT_TRUE(mag::err_magg);
    EXPECT_FALSE(mag::database_loaded);
    q.set(mag_test::shipped_quelmark);
    mag::read_magnetic_data();
    ASSERT_TRUE(mag::database_loaded);
    EXPECT_TRUE(mag::same_database(mag::magnetic_database, mag_test::shipped_database()));
}

TEST(MagneticDatabase, AccessBeyondTheGroupsCountsIsRefused) {
    const scoped_shipped_database db;
    EXPECT_EQ(mag::ops_count(1), 1);
    EXPECT_EXIT(mag::ops_bns_point_op(2, 1), ::testing::ExitedWithCode(2), "ops_bns");
    EXPECT_EXIT(mag::ops_og_point_op(1, 1), ::testing::ExitedWithCode(2), "ops_og");
    EXPECT_EXIT(mag::lattice_bns_vectors(4, 1), ::testing::ExitedWithCode(2), "lattice_bns_vectors");
    EXPECT_EXIT(mag::wyckoff_bns_xyz(2, 1, 1), ::testing::ExitedWithCode(2), "wyckoff_bns_positions");
    EXPECT_EXIT(mag::wyckoff_mult(2, 1), ::testing::ExitedWithCode(2), "wyckoff_bns_sites");
    EXPECT_EXIT(mag::magtype(1652), ::testing::ExitedWithCode(2), "magnetic_groups");
}

TEST(MagneticDatabase, NoDatabaseNoAccess) {
    const mag_test::scoped_database keep;
    EXPECT_EXIT(mag::magtype(1), ::testing::ExitedWithCode(2), "magnetic_groups");
    EXPECT_EQ(mag::find_magnetic_group("1.1"), 0);
}

TEST(MagneticDatabase, GroupsFoundByNumberLabelOrSymbol) {
    const scoped_shipped_database db;
    const struct {
        const char* name;
        int group;
    } cases[] = {
        {"1.1", 1},          {"P1", 1},           {"1.3", 3},        {"P_S1", 3},     {"P_2s1", 3},
        {"1.3.3", 3},        {"143.1", 1231},     {"1231", 1231},    {"1651", 1651},  {"P1  ", 1},
        {"  P1", 0},         {"230.149", 1651},   {"0", 0},            {"1652", 0},       {"p1", 0},       {"15.89x", 0},
        {"", 0},             {"12345", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(mag::find_magnetic_group(c.name), c.group) << c.name;
    // Every group by its BNS number label and its BNS symbol (the first of
    // equal symbols: none repeats).
    for (int g = 1; g <= 1651; ++g) {
        EXPECT_EQ(mag::find_magnetic_group(mag::nlabel_bns(g)), g);
        EXPECT_EQ(mag::find_magnetic_group(mag::spacegroup_label_bns(g)), g);
    }
}

} // namespace
