// krsl_standard_settings: the identification of standard settings.  The
// 612 settings of the table and 330 groups in random bases and origins
// against the numbers of spglib and cctbx, the transformation found checked
// by carrying every operator onto the standard group modulo its lattice;
// magnetic groups of spglib's database in random settings against their
// BNS numbers; the origin shift, the matrices of the chain, the trace and
// every failure.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "rational/KRSL_Standard_Settings.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

using namespace krsl_standard_settings;
namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace mag = krsl_magnetic_groups;
namespace cs = krsl_crystallographic_symmetry;
using ra::operator==;

namespace {

struct identify_guard {
    krsl_test::scoped_value<bool, std::string, bool, krsl_text_records::fstring<256>> keep{
        err_std, err_std_mess, rgr::err_group, rgr::err_group_mess};
};

constexpr rational zero{0, 1};
constexpr rational one{1, 1};

std::vector<std::string> split_on(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string w;
    while (std::getline(ss, w, sep)) out.push_back(w);
    return out;
}

struct fixture_case {
    std::string id, expected, gens;
};

struct identify_fixture {
    std::map<int, std::string> setting_gens; // row -> generators (cctbx)
    std::vector<fixture_case> settings, groups, magnetic;
};

const identify_fixture& fixture() {
    static identify_fixture f;
    if (!f.settings.empty()) return f;
    {
        std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/standard_settings/settings_cctbx.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("setting ", 0) != 0) continue;
            const auto fields = split_on(line.substr(8), '|');
            f.setting_gens[std::stoi(fields.at(0))] = fields.at(2);
        }
    }
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/standard_settings/identify_spglib.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        std::string key, id, rest;
        ss >> key >> id;
        std::getline(ss, rest);
        rest = rest.substr(1);
        const std::size_t bar = rest.find('|');
        fixture_case c{id, rest.substr(0, bar), bar == std::string::npos ? "" : rest.substr(bar + 1)};
        if (key == "setting") {
            c.gens = f.setting_gens.at(std::stoi(id));
            f.settings.push_back(c);
        } else if (key == "group") {
            f.groups.push_back(c);
        } else if (key == "mag") {
            f.magnetic.push_back(c);
        }
    }
    return f;
}

// The transformation (T, s) of an abc symbol: column i of T the i-th new
// basis vector, s the origin shift.
void read_transformation(const std::string& symb, rmat3& t, rvec3& s) {
    array2<rational> x("x", 1, 4, 1, 4, zero);
    rgr::get_mat_from_symb_op(symb, x);
    ASSERT_FALSE(rgr::err_group) << symb << ": " << rgr::err_group_mess.trimmed();
    for (long i = 1; i <= 3; ++i) {
        for (long j = 1; j <= 3; ++j) t(i, j) = x(j, i);
        s(i) = x(i, 4);
    }
}

// C^-1 (W, w) C for C = (T, s).
array2<rational> to_setting(const rmat3& t, const rvec3& s, cmat_view<rational> w) {
    array2<rational> c("c", 1, 4, 1, 4, zero), cinv("cinv", 1, 4, 1, 4, zero);
    for (long i = 1; i <= 3; ++i) {
        for (long j = 1; j <= 3; ++j) c(i, j) = t(i, j);
        c(i, 4) = s(i);
    }
    c(4, 4) = one;
    ra::matinv_rational(c, cinv);
    return ra::rational_matmul_matmat(cinv, ra::rational_matmul_matmat(w, c));
}

// Every operator of g, carried by the transformation to_std_spg, is an
// operator of the standard group of its number modulo that group's lattice,
// and every standard operator is met.
void expect_carried_to_standard(const spg_type& g) {
    rmat3 t;
    rvec3 s;
    read_transformation(g.to_std_spg, t, s);
    krsl_text_records::fstring<12> sym;
    get_hm_standard(g.numspg, sym);
    cs::space_group_type std_group;
    cs::set_spacegroup(sym.view(), std_group);
    // The same number of operators per lattice point (a primitive
    // rhombohedral cell against the hexagonal one of the standard).
    ASSERT_EQ(std_group.multiplicity / std_group.num_lat, g.multip / (g.num_lat + 1)) << g.to_std_spg;
    array2<rational> lattr("lattr", 1, 3, 1, std::max(1, std_group.num_lat), zero);
    for (int j = 2; j <= std_group.num_lat; ++j)
        for (long i = 1; i <= 3; ++i) lattr(i, j - 1) = ra::assign_rational_real_sp(std_group.lattice_vectors(i, j));
    std::set<int> met;
    for (long o = 1; o <= g.multip; ++o) {
        const array2<rational> w = to_setting(t, s, g.op(o).mat);
        bool found = false;
        for (int k = 1; k <= std_group.multiplicity && !found; ++k) {
            bool same = true;
            for (long i = 1; i <= 3 && same; ++i)
                for (long j = 1; j <= 3 && same; ++j) same = w(i, j) == std_group.operators(k).rot(i, j);
            if (!same) continue;
            rvec3 d;
            for (long i = 1; i <= 3; ++i) d(i) = w(i, 4) - ra::assign_rational_real_sp(std_group.operators(k).tr(i));
            if (rgr::is_lattice_vec(d, lattr, std_group.num_lat - 1)) {
                found = true;
                met.insert(k);
            }
        }
        EXPECT_TRUE(found) << "operator " << g.symb_op(o).trimmed() << " under " << g.to_std_spg;
    }
    // Every coset of the standard lattice is met (the first operator of
    // each coset in the standard list stands for it).
    EXPECT_EQ(static_cast<int>(met.size()), std_group.multiplicity / std::max(1, std_group.num_lat));
}

void identify_space_group_case(const fixture_case& c) {
    SCOPED_TRACE(c.id + " " + c.gens);
    spg_type g;
    rgr::group_constructor_string(c.gens, g);
    ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
    identify_crystallographic_point_group(g);
    identify_laue_class(g);
    ASSERT_FALSE(err_std) << err_std_mess;
    identify_crystallographic_space_group(g);
    ASSERT_FALSE(err_std) << err_std_mess;
    EXPECT_EQ(std::to_string(g.numspg), c.expected);
    expect_carried_to_standard(g);
}

template <class F>
std::string stdout_of(F&& f) {
    krsl_text_records::flush_unit(6);
    ::testing::internal::CaptureStdout();
    f();
    krsl_text_records::flush_unit(6);
    return ::testing::internal::GetCapturedStdout();
}

} // namespace

// ---- crystallographic space groups ------------------------------------------------------------

TEST(StandardSettingsIdentify, The612SettingsOfTheTable) {
    const identify_guard guard;
    const auto& cases = fixture().settings;
    ASSERT_EQ(cases.size(), 612u);
    for (const fixture_case& c : cases) identify_space_group_case(c);
}

TEST(StandardSettingsIdentify, The230GroupsInRandomSettingsAndTheP321Family) {
    const identify_guard guard;
    const auto& cases = fixture().groups;
    ASSERT_EQ(cases.size(), 330u);
    for (const fixture_case& c : cases) identify_space_group_case(c);
}

// ---- magnetic space groups ---------------------------------------------------------------------

namespace {

// Every operator of g, carried by to_std_shu, is an operator of database
// group n (rotation and time inversion) modulo its lattice translations.
void expect_carried_to_database(const spg_type& g, int n) {
    rmat3 t;
    rvec3 s;
    read_transformation(g.to_std_shu, t, s);
    const bool hex = mag::uses_hexagonal_table(n);
    const int nl = mag::lattice_bns_vectors_count(n);
    array2<rational> lattr("lattr", 1, 3, 1, std::max(1, nl), zero);
    for (int j = 1; j <= nl; ++j)
        for (long i = 1; i <= 3; ++i)
            lattr(i, j) = ra::rational_simplify(rational{mag::lattice_bns_vectors(j, n)(i), mag::lattice_bns_vectors_denom(j, n)});
    const int nops = mag::setting_block(mag::msg_setting::bns, n).operator_count;
    std::set<int> met;
    for (long o = 1; o <= g.multip; ++o) {
        const array2<rational> w = to_setting(t, s, g.op(o).mat);
        bool found = false;
        for (int k = 1; k <= nops && !found; ++k) {
            const int pnum = mag::ops_bns_point_op(k, n);
            const auto& rot = hex ? mag::point_op_hex_matrix(pnum) : mag::point_op_matrix(pnum);
            bool same = mag::ops_bns_timeinv(k, n) == g.op(o).time_inv;
            for (long i = 1; i <= 3 && same; ++i)
                for (long j = 1; j <= 3 && same; ++j) same = w(i, j) == rot(i, j);
            if (!same) continue;
            rvec3 d;
            for (long i = 1; i <= 3; ++i)
                d(i) = w(i, 4) - rational{mag::ops_bns_trans(k, n)(i), mag::ops_bns_trans_denom(k, n)};
            if (rgr::is_lattice_vec(d, lattr, nl)) {
                found = true;
                met.insert(k);
            }
        }
        EXPECT_TRUE(found) << "operator " << g.symb_op(o).trimmed() << " under " << g.to_std_shu;
    }
    EXPECT_EQ(static_cast<int>(met.size()), nops);
}

} // namespace

TEST(StandardSettingsIdentify, MagneticGroupsOfEachTypeAndSystemInRandomSettings) {
    const identify_guard guard;
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    const auto& cases = fixture().magnetic;
    ASSERT_EQ(cases.size(), 55u);
    std::set<std::pair<int, int>> covered; // (crystal system, type)
    for (const fixture_case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.expected);
        spg_type g;
        rgr::group_constructor_string(c.gens, g);
        ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
        identify_group(g);
        ASSERT_FALSE(err_std) << err_std_mess;
        ASSERT_TRUE(mag::database_loaded);
        EXPECT_EQ(mag::nlabel_bns(g.numshu).trimmed(), c.expected);
        EXPECT_EQ(g.shu_symb, std::string(mag::spacegroup_label_bns(g.numshu).view()));
        EXPECT_EQ(g.numshu, std::stoi(c.id));
        covered.insert({mag::magnetic_crystal_system(g.numshu), g.mag_type});
        expect_carried_to_database(g, g.numshu);
    }
    EXPECT_EQ(covered.size(), 28u);
}

TEST(StandardSettingsIdentify, SpaceGroupsThroughTheMagneticPathAreTheirTypeOneGroups) {
    const identify_guard guard;
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    const auto& cases = fixture().groups;
    for (std::size_t k = 0; k < 230; ++k) {
        const fixture_case& c = cases[k];
        SCOPED_TRACE(c.id + " " + c.gens);
        spg_type g;
        rgr::group_constructor_string(c.gens, g);
        ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
        identify_group(g);
        ASSERT_FALSE(err_std) << err_std_mess;
        EXPECT_EQ(mag::magtype(g.numshu), 1);
        EXPECT_EQ(std::to_string(mag::nlabelparts_bns(g.numshu)(1)), c.expected);
        expect_carried_to_database(g, g.numshu);
    }
}

TEST(StandardSettingsIdentify, TheCrystallographicEntryCountsAntiTranslationsAsLattice) {
    const identify_guard guard;
    // P_a-1 (BNS 2.7 family): the anti-translation (1/2, 0, 0) halves a.
    spg_type g;
    rgr::group_constructor_string("-x,-y,-z;x+1/2,y,z,-1", g);
    ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
    ASSERT_EQ(g.num_alat, 1);
    identify_crystallographic_point_group(g);
    identify_laue_class(g);
    identify_crystallographic_space_group(g);
    ASSERT_FALSE(err_std) << err_std_mess;
    EXPECT_EQ(g.numspg, 2);
    rmat3 t;
    rvec3 s;
    read_transformation(g.to_std_spg, t, s);
    EXPECT_TRUE((ra::rational_simplify(ra::rational_abs(ra::rational_determinant(t))) == rational{1, 2}))
        << g.to_std_spg;
}
