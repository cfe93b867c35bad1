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
// group n (rotation and time inversion) modulo its lattice translations;
// false when one is not.
bool expect_carried_to_database(const spg_type& g, int n) {
    rmat3 t;
    rvec3 s;
    read_transformation(g.to_std_shu, t, s);
    if (rgr::err_group) return false;
    const bool hex = mag::uses_hexagonal_table(n);
    const int nl = mag::lattice_bns_vectors_count(n);
    array2<rational> lattr("lattr", 1, 3, 1, std::max(1, nl), zero);
    for (int j = 1; j <= nl; ++j)
        for (long i = 1; i <= 3; ++i)
            lattr(i, j) = ra::rational_simplify(rational{mag::lattice_bns_vectors(j, n)(i), mag::lattice_bns_vectors_denom(j, n)});
    const int nops = mag::setting_block(mag::msg_setting::bns, n).operator_count;
    std::set<int> met;
    bool all_found = true;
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
        all_found = all_found && found;
    }
    EXPECT_EQ(static_cast<int>(met.size()), nops);
    // As many operators per lattice point as the database group: the
    // lattices are the same, and the sets equal.
    EXPECT_EQ(g.multip / (g.num_lat + 1), nops) << g.to_std_shu;
    return all_found && static_cast<int>(met.size()) == nops && g.multip / (g.num_lat + 1) == nops;
}

// The operator symbols of database group n in its BNS setting, its
// centring vectors included, carried into the setting (T, s): C^-1 W C for
// C = (T, s), so that the standard setting is reached by (T, s).
std::string database_operators(int n, const rmat3& t, const rvec3& s) {
    const bool hex = mag::uses_hexagonal_table(n);
    std::string out;
    auto add = [&](const auto& rot, const rvec3& tr, int time_inv) {
        array2<rational> w("w", 1, 4, 1, 4, zero);
        for (long i = 1; i <= 3; ++i) {
            for (long j = 1; j <= 3; ++j) w(i, j) = rational{rot(i, j), 1};
            w(i, 4) = tr(i);
        }
        w(4, 4) = one;
        // The inverse of (T, s) carries the standard setting into the new one.
        rmat3 tinv;
        ra::matinv_rational(t, tinv);
        const array1<rational> si = ra::rational_matmul_matvec(tinv, s);
        rvec3 sinv;
        for (long i = 1; i <= 3; ++i) sinv(i) = -si(i);
        const array2<rational> x = to_setting(tinv, sinv, w);
        krsl_text_records::fstring<80> symb;
        rgr::get_symb_op_from_mat(x, symb, "xyz", time_inv);
        out += std::string(out.empty() ? "" : ";") + std::string(symb.trimmed());
    };
    const int nops = mag::setting_block(mag::msg_setting::bns, n).operator_count;
    for (int j = 1; j <= nops; ++j) {
        const int p = mag::ops_bns_point_op(j, n);
        rvec3 tr;
        for (long i = 1; i <= 3; ++i) tr(i) = ra::rational_simplify(rational{mag::ops_bns_trans(j, n)(i), mag::ops_bns_trans_denom(j, n)});
        if (hex) add(mag::point_op_hex_matrix(p), tr, mag::ops_bns_timeinv(j, n));
        else add(mag::point_op_matrix(p), tr, mag::ops_bns_timeinv(j, n));
    }
    krsl_math_3d::mat3_i unit;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) unit(i, j) = i == j ? 1 : 0;
    for (int j = 4; j <= mag::lattice_bns_vectors_count(n); ++j) {
        rvec3 tr;
        for (long i = 1; i <= 3; ++i)
            tr(i) = ra::rational_simplify(rational{mag::lattice_bns_vectors(j, n)(i), mag::lattice_bns_vectors_denom(j, n)});
        add(unit, tr, 1);
    }
    return out;
}

// The BNS number labels of spglib's database, by UNI number (the order of
// the suite's database).
const std::vector<std::string>& spglib_bns_numbers() {
    static std::vector<std::string> labels;
    if (!labels.empty()) return labels;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/magnetic_groups/spglib_types.txt");
    std::string line;
    labels.assign(1, "");
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        int uni = 0;
        std::string bns;
        ss >> uni >> bns;
        labels.push_back(bns);
    }
    return labels;
}

// A sweep of the whole database takes two seconds; the sanitizer build,
// some seven times slower, takes every fourth group (every crystal system
// and magnetic type still met).
#ifdef KRSL_SANITIZED_BUILD
constexpr int group_stride = 4;
#else
constexpr int group_stride = 1;
#endif
// A sweep stops after this many groups that are not identified.
constexpr int max_failures = 5000;

// Identifies the group of the operators and checks the number and that the
// transformation carries the operators onto the database's set; false on
// a failure.
bool identified_as(const std::string& operators, int n, const std::string& what) {
    SCOPED_TRACE(what + " " + mag::nlabel_bns(n).trimmed() + " " + operators);
    spg_type g;
    rgr::group_constructor_string(operators, g);
    EXPECT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
    if (rgr::err_group) return false;
    identify_group(g);
    EXPECT_FALSE(err_std) << err_std_mess;
    if (err_std) return false;
    EXPECT_EQ(g.numshu, n) << mag::nlabel_bns(g.numshu).trimmed() << " " << g.to_std_shu;
    if (g.numshu != n) return false;
    EXPECT_EQ(g.shu_symb, std::string(mag::spacegroup_label_bns(n).view()));
    return expect_carried_to_database(g, n);
}

} // namespace

// Every group of the database given as its own BNS operator set (and so
// by spglib's, for all but the twelve groups whose set the database keeps
// in another setting): the number is its own, the BNS number spglib's, and
// the transformation found is a symmetry of the setting (it carries the
// set onto itself).
TEST(StandardSettingsIdentify, EveryMagneticGroupInItsOwnSetting) {
    const identify_guard guard;
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    mag::read_magnetic_data();
    ASSERT_TRUE(mag::database_loaded);
    const auto& bns = spglib_bns_numbers();
    ASSERT_EQ(bns.size(), 1652u);
    const rmat3 id = [] {
        rmat3 m;
        ra::rational_identity_matrix(3, m);
        return m;
    }();
    int done = 0, failures = 0;
    for (int n = 1; n <= mag::num_magnetic_groups; n += group_stride) {
        ASSERT_EQ(mag::nlabel_bns(n).trimmed(), bns[static_cast<std::size_t>(n)]);
        if (identified_as(database_operators(n, id, rvec3{}), n, "own setting")) ++done;
        else if (++failures == max_failures) break;
    }
    EXPECT_EQ(done, (mag::num_magnetic_groups - 1) / group_stride + 1);
}

// Every group of spglib's database in a random setting of determinant 1
// with a random origin (tools/gen_magnetic_identify_spglib.py), given by
// generators of spglib's operators; for the three groups whose set in
// spglib's database is not the group of its number, the suite's own set
// under the same transformation.
TEST(StandardSettingsIdentify, EveryMagneticGroupInARandomSetting) {
    const identify_guard guard;
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    mag::read_magnetic_data();
    ASSERT_TRUE(mag::database_loaded);
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/standard_settings/magnetic_identify_spglib.txt");
    std::string line;
    int cases = 0, kept = 0, done = 0, failures = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream ss(line);
        std::string key, rest;
        int uni = 0;
        ss >> key >> uni;
        std::getline(ss, rest);
        const auto fields = split_on(rest.substr(1), '|');
        ASSERT_GE(fields.size(), 2u) << line;
        ASSERT_EQ(uni, ++cases) << line;
        ASSERT_EQ(mag::nlabel_bns(uni).trimmed(), fields[0]);
        if ((uni - 1) % group_stride != 0) continue;
        std::string operators;
        if (key == "kept") {
            rmat3 t;
            rvec3 s;
            read_transformation(fields[1], t, s);
            operators = database_operators(uni, t, s);
            ++kept;
        } else {
            ASSERT_EQ(key, "mag");
            ASSERT_EQ(fields.size(), 3u) << line;
            operators = fields[2];
        }
        if (identified_as(operators, uni, "random setting " + fields[1])) ++done;
        else if (++failures == max_failures) break;
    }
    if (failures < max_failures) {
        EXPECT_EQ(cases, mag::num_magnetic_groups);
    }
    EXPECT_EQ(done, (mag::num_magnetic_groups - 1) / group_stride + 1);
#ifndef KRSL_SANITIZED_BUILD
    EXPECT_EQ(kept, 3);
#endif
}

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

// ---- the origin shift ----------------------------------------------------------------------------

namespace {

rmat3 ident3() {
    rmat3 m;
    ra::rational_identity_matrix(3, m);
    return m;
}

// (W - I) x - d is integral for each generator (d = t_std - t_grp), in the
// basis p.
bool solves(const std::vector<symm_oper_type>& grp, const std::vector<symm_oper_type>& stdg, const rmat3& p,
            const rvec3& x) {
    rmat3 pinv;
    ra::matinv_rational(p, pinv);
    for (std::size_t g = 0; g < grp.size(); ++g) {
        rvec3 r;
        for (long i = 1; i <= 3; ++i) {
            rational v = stdg[g].mat(i, 4) - grp[g].mat(i, 4);
            for (long j = 1; j <= 3; ++j) v = v - (grp[g].mat(i, j) - (i == j ? 1 : 0)) * x(j);
            r(i) = v;
        }
        const array1<rational> rp = ra::rational_matmul_matvec(pinv, r);
        for (long i = 1; i <= 3; ++i)
            if (!ra::isinteger_rational_scalar(ra::rational_simplify(rp(i)))) return false;
    }
    return true;
}

symm_oper_type op_of(const std::string& symbol) {
    symm_oper_type op = rgr::operator_from_symbol(symbol);
    EXPECT_FALSE(rgr::err_group) << symbol;
    return op;
}

} // namespace

TEST(StandardSettingsOriginShift, TextbookCases) {
    const identify_guard guard;
    rvec3 shift;
    bool found = false;
    // Identical lists: a zero shift.
    std::vector<symm_oper_type> gens{op_of("-y,x-y,z+1/3"), op_of("y,x,-z")};
    get_origin_shift(gens, gens, 2, ident3(), shift, found);
    ASSERT_TRUE(found);
    for (long i = 1; i <= 3; ++i) EXPECT_EQ(shift(i).numerator, 0);
    // The inversion (-I, t) against (-I, t - 2s): the shift is s.
    std::vector<symm_oper_type> inv{op_of("-x+1/2,-y,-z")}, inv_std{op_of("-x,-y+1/2,-z+1/2")};
    // t - 2s with t = (1/2, 0, 0), s = (1/4, -1/4, -1/4).
    get_origin_shift(inv, inv_std, 1, ident3(), shift, found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(solves(inv, inv_std, ident3(), shift));
    // A difference of (1/2, 1/2, 0) for the identity: no shift in P, a
    // lattice vector of C.
    std::vector<symm_oper_type> e{op_of("x,y,z")}, e_c{op_of("x+1/2,y+1/2,z")};
    for (long i = 1; i <= 3; ++i) shift(i) = rational{7, 1};
    get_origin_shift(e, e_c, 1, ident3(), shift, found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(shift(1) == 7) << "the shift is written only when found";
    rmat3 pc;
    pc(1, 1) = rational{1, 2}; pc(2, 1) = rational{1, 2};
    pc(1, 2) = rational{-1, 2}; pc(2, 2) = rational{1, 2};
    pc(3, 3) = one;
    get_origin_shift(e, e_c, 1, pc, shift, found);
    EXPECT_TRUE(found);
    for (long i = 1; i <= 3; ++i) EXPECT_EQ(shift(i).numerator, 0);
    // No generator, or a singular basis: nothing found.
    get_origin_shift(e, e_c, 0, pc, shift, found);
    EXPECT_FALSE(found);
    get_origin_shift(e, e_c, 1, rmat3{}, shift, found);
    EXPECT_FALSE(found);
}

// The shifts that need a lattice offset: for P321 and its family every
// random origin shift, the translations also moved by random lattice
// vectors, is found and solves the congruences.  (Solved through a rational
// diagonal form that is not unimodular, nearly half of the P321 and P3121
// cases are lost.)
TEST(StandardSettingsOriginShift, EveryShiftOfTheP321FamilyIsFound) {
    const identify_guard guard;
    const std::vector<std::vector<std::string>> families{
        {"-y,x-y,z", "y,x,-z"},          // P321
        {"-y,x-y,z+1/3", "y,x,-z"},      // P3121
        {"-y,x-y,z", "-y,-x,-z"},        // P312
        {"-x+y,-x,z", "y,x,-z"},         // P321, the other threefold
        {"-y,x,z", "x,-y,-z", "-x,-y,-z"}, // P4/mmm-like
    };
    std::mt19937 rng(72);
    std::uniform_int_distribution<int> num(0, 23), offset(-1, 1);
    int cases = 0;
    for (const auto& fam : families) {
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<symm_oper_type> stdg, grp;
            rvec3 s;
            for (long i = 1; i <= 3; ++i) s(i) = ra::rational_simplify(rational{num(rng), 24});
            for (const std::string& sym : fam) {
                symm_oper_type o = op_of(sym);
                stdg.push_back(o);
                // The origin moved by -s: t' = t - (W - I) s.
                for (long i = 1; i <= 3; ++i) {
                    rational v = o.mat(i, 4);
                    for (long j = 1; j <= 3; ++j) v = v - (o.mat(i, j) - (i == j ? 1 : 0)) * s(j);
                    o.mat(i, 4) = ra::rational_simplify(v + offset(rng));
                }
                grp.push_back(o);
            }
            rvec3 x;
            bool found = false;
            get_origin_shift(grp, stdg, static_cast<std::int32_t>(fam.size()), ident3(), x, found);
            ASSERT_TRUE(found) << fam.front() << " shift " << ra::rational_text(s(1)) << " " << ra::rational_text(s(2))
                               << " " << ra::rational_text(s(3));
            EXPECT_TRUE(solves(grp, stdg, ident3(), x));
            ++cases;
        }
    }
    EXPECT_EQ(cases, 200);
}

// ---- the matrices of the chain ----------------------------------------------------------------------

TEST(StandardSettingsChain, CorrectionMatrices) {
    const identify_guard guard;
    rmat3 mc;
    const rmat3 id = ident3();
    auto det = [](const rmat3& m) { return ra::rational_simplify(ra::rational_determinant(m)); };
    // Classes without a lattice letter.
    for (const char* l : {"-1", "mmm", "6/m", "m-3", "m-3m", " -1", "4mm"}) {
        err_std = false;
        get_mc_matrix(l, id, mc);
        EXPECT_FALSE(err_std) << l;
        EXPECT_TRUE(ra::equal_rational_matrix(mc, id)) << l;
    }
    // The monoclinic cyclic permutation, whatever M'.
    get_mc_matrix("2/m   ", id, mc);
    EXPECT_TRUE(mc(1, 3) == 1 && mc(2, 1) == 1 && mc(3, 2) == 1 && det(mc) == 1);
    // C and F centred tetragonal M': determinant 1/2; primitive: identity.
    const rmat3 mp_c = [] {
        rmat3 m;
        m(1, 1) = one; m(1, 2) = one; m(2, 1) = rational{-1, 1}; m(2, 2) = one; m(3, 3) = one;
        return m;
    }();
    get_mc_matrix("4/m", mp_c, mc);
    ASSERT_FALSE(err_std) << err_std_mess;
    EXPECT_TRUE((det(mc) == rational{1, 2}));
    get_mc_matrix("4/mmm", id, mc);
    EXPECT_TRUE(ra::equal_rational_matrix(mc, id));
    // H-centred hexagonal M': determinant 1/3.
    rmat3 mp_h;
    mp_h(1, 1) = one; mp_h(1, 2) = one; mp_h(2, 1) = rational{-1, 1}; mp_h(2, 2) = rational{2, 1}; mp_h(3, 3) = one;
    for (const char* l : {"6/mmm", "-3m", "-31m"}) {
        get_mc_matrix(l, mp_h, mc);
        ASSERT_FALSE(err_std) << err_std_mess;
        EXPECT_TRUE((det(mc) == rational{1, 3})) << l;
    }
    // A singular M' of a class that needs the letter: err_std, mc unchanged,
    // only the two opening lines printed.
    rmat3 keep = mc;
    const std::string out = stdout_of([&] { get_mc_matrix("4/m", rmat3{}, mc, true); });
    EXPECT_TRUE(err_std);
    EXPECT_TRUE(ra::equal_rational_matrix(mc, keep));
    EXPECT_EQ(out, "         => Constructing (Mc,0) matrix....\n"
                   "            This matrix corrects (M',0) if (M',0) does not bring the system to a standard "
                   "setting\n");
}

TEST(StandardSettingsChain, AlternativeSettings) {
    const identify_guard guard;
    rmat3_list a, b;
    std::int32_t n = 0, m = 0;
    const std::vector<std::pair<std::string, std::pair<int, int>>> counts{
        {"-1", {1, 1}}, {"2/m", {6, 6}}, {"mmm", {6, 6}}, {"4/mmm", {1, 1}}, {"-3", {1, 2}},
        {"-3m", {1, 2}}, {"6/mmm", {1, 1}}, {"m-3", {2, 2}}, {"m3", {1, 2}}, {"m-3m", {1, 1}}, {" mmm", {1, 1}}};
    for (const auto& [laue, nm] : counts) {
        get_a_matrices_crys(laue, a, n);
        get_a_matrices_shub(laue, b, m);
        EXPECT_EQ(n, nm.first) << laue;
        EXPECT_EQ(m, nm.second) << laue;
        for (long k = 1; k <= n; ++k) EXPECT_TRUE(ra::rational_simplify(ra::rational_determinant(a(k))) == 1) << laue;
        for (long k = 1; k <= m; ++k) EXPECT_TRUE(ra::rational_simplify(ra::rational_determinant(b(k))) == 1) << laue;
    }
    // Monoclinic: the same six in the same order; orthorhombic: the same six
    // in the orders 1, 3, 2, 5, 6, 4 of the crystallographic list.
    get_a_matrices_crys("2/m", a, n);
    get_a_matrices_shub("2/m", b, m);
    for (long k = 1; k <= 6; ++k) EXPECT_TRUE(ra::equal_rational_matrix(a(k), b(k))) << k;
    get_a_matrices_crys("mmm", a, n);
    get_a_matrices_shub("mmm", b, m);
    const int order[6] = {1, 3, 2, 5, 6, 4};
    for (long k = 1; k <= 6; ++k) EXPECT_TRUE(ra::equal_rational_matrix(a(order[k - 1]), b(k))) << k;
    // The second monoclinic setting (rows (0,0,-1) / (0,1,0) / (1,0,-1)).
    EXPECT_TRUE(a(1)(1, 1) == 1);
    get_a_matrices_crys("2/m", a, n);
    EXPECT_TRUE(a(2)(1, 3) == -1 && a(2)(2, 2) == 1 && a(2)(3, 1) == 1 && a(2)(3, 3) == -1 && a(2)(1, 1) == 0);
}

TEST(StandardSettingsChain, QuasiStandardBasis) {
    const identify_guard guard;
    auto build = [](const std::string& gens, const std::string& laue) {
        spg_type g;
        rgr::group_constructor_string(gens, g);
        EXPECT_FALSE(rgr::err_group) << gens;
        g.laue = laue;
        return g;
    };
    rmat3 mp;
    // Monoclinic unique b: the axis last, the handedness restored.
    get_mp_matrix(build("-x,y,-z", "2/m"), ident3(), mp);
    ASSERT_FALSE(err_std) << err_std_mess;
    EXPECT_TRUE(mp(3, 1) == 1 && mp(1, 2) == 1 && mp(2, 3) == 1) << "columns [0,0,1], [1,0,0], [0,1,0]";
    // Triclinic: the identity, with its trace.
    const std::string out = stdout_of([&] { get_mp_matrix(build("-x,-y,-z", "-1"), ident3(), mp, true); });
    EXPECT_TRUE(ra::equal_rational_matrix(mp, ident3()));
    EXPECT_EQ(out, "         => Constructing (M',0) matrix....\n"
                   "            This matrix transforms the primitive basis in a basis with  vectors along the "
                   "symmetry axes of the Laue class\n"
                   "            Laue Class: -1\n"
                   "            Primitive setting --> Quasi-Standard setting transformation: a,b,c;0,0,0\n");
    // Hexagonal: the twofold axis turned by 120 degrees about c.
    get_mp_matrix(build("x-y,x,z;-y,-x,-z", "6/mmm"), ident3(), mp);
    ASSERT_FALSE(err_std) << err_std_mess;
    EXPECT_TRUE(mp(3, 3) == 1 && mp(1, 3) == 0 && mp(2, 3) == 0);
    // The twofold axes along [1,1,0] or [-1,1,0] span an H-centred cell,
    // which the correction turns back to the primitive hexagonal one.
    rmat3 mc;
    get_mc_matrix("6/mmm", mp, mc);
    ASSERT_FALSE(err_std) << err_std_mess;
    const array2<rational> m = ra::rational_matmul_matmat(mp, mc);
    EXPECT_TRUE(ra::rational_simplify(ra::rational_determinant(m)) == 1);
    EXPECT_TRUE(ra::isinteger_rational_matrix(m));
    // Cubic F given in its primitive cell: the cube edges.
    spg_type f = build("-x,-y,z;z,x,y;y,x,-z;x,y+1/2,z+1/2;x+1/2,y,z+1/2", "m-3m");
    rmat3 p;
    get_p_matrix(f, p);
    ASSERT_FALSE(err_std);
    get_mp_matrix(f, p, mp);
    ASSERT_FALSE(err_std) << err_std_mess;
    const array2<rational> pm = ra::rational_matmul_matmat(p, mp);
    EXPECT_TRUE(ra::rational_abs(ra::rational_simplify(ra::rational_determinant(pm))) == 1)
        << "the conventional cube of the F lattice";
}

// Every failure of the quasi-standard basis is reported.
TEST(StandardSettingsChain, QuasiStandardBasisFailures) {
    const identify_guard guard;
    struct failure_case {
        std::string gens, laue, message;
    };
    const std::vector<failure_case> cases{
        {"-x,y,-z", "4/m", "Error in Get_Mp_Matrix. The group has no rotation of order 4 for its Laue class 4/m"},
        {"-x,y,-z", "-3m", "Error in Get_Mp_Matrix. The group has no rotation of order 3 for its Laue class -3m"},
        {"-y,x,z", "4/mmm",
         "Error in Get_Mprime_Matrix. Unable to find a second rotation   axis linearly independent from the first"},
        {"-y,x-y,z;-x,-y,z", "6/mmm",
         "Error in Get_Mprime_Matrix. Unable to find a second rotation  axis linearly independent from the first"},
        // No twofold operator at all: no second axis either.
        {"-y,x-y,z", "-3m",
         "Error in Get_Mprime_Matrix. Unable to find a second rotation  axis linearly independent from the first"},
        {"-y,x-y,z;-x,-y,-z", "-31m",
         "Error in Get_Mprime_Matrix. Unable to find a second rotation  axis linearly independent from the first"},
        {"-x,y,-z", "mmm", "Error in Get_Mp_Matrix. Unable to find three independent twofold axes"},
        {"-y,x-y,z", "m-3m", "Error in Get_Mp_Matrix. A cubic group has four threefold axes, this group has 1"},
        {"-x,y,-z", "4mm", "Error in Get_Mp_Matrix. Unknown Laue class: \"4mm\""},
        {"-x,y,-z", " 2/m", "Error in Get_Mp_Matrix. Unknown Laue class: \" 2/m\""},
        {"-x,y,-z", "", "Error in Get_Mp_Matrix. Unknown Laue class: \"\""},
    };
    for (const failure_case& c : cases) {
        spg_type g;
        rgr::group_constructor_string(c.gens, g);
        ASSERT_FALSE(rgr::err_group);
        g.laue = c.laue;
        rmat3 mp;
        err_std = false;
        get_mp_matrix(g, ident3(), mp);
        EXPECT_TRUE(err_std) << c.gens << " " << c.laue;
        EXPECT_EQ(err_std_mess, c.message);
    }
    // A singular primitive basis.
    spg_type g;
    rgr::group_constructor_string("-x,y,-z", g);
    g.laue = "2/m";
    rmat3 mp;
    get_mp_matrix(g, rmat3{}, mp);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_Mp_Matrix. The matrix of the primitive basis is singular");
    // The perpendicular pair of a matrix that is no rotation.
    rmat3 w = ident3();
    w(1, 1) = rational{2, 1};
    krsl_text_records::fixed_array2<rational, 3, 4> vperp;
    rvec3 bx, by, bz;
    get_pseudo_standard_base(w, vperp, bz, bx, by);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_Vectors_Perpendicular_To_Rotation_Axis subroutine.  Determinant is not +-1");
}

// ---- standard generators -------------------------------------------------------------------------

TEST(StandardSettingsChain, StandardGenerators) {
    const identify_guard guard;
    struct gen_case {
        std::string ops, laue;
        std::vector<std::string> expected; // symbols of the generators chosen
    };
    const std::vector<gen_case> cases{
        {"x,y,z;-x,-y,-z", "-1", {"-x,-y,-z,1"}},
        {"x,y,z", "-1", {"x,y,z,1"}},
        {"x,y,z;x,-y,z;-x,y,-z;-x,-y,-z", "2/m", {"x,-y,z,1", "-x,-y,-z,1"}},
        // mm2: the mirror along [0,1,0] listed first comes first.
        {"x,y,z;x,-y,z;-x,-y,z;-x,y,z", "mmm", {"x,-y,z,1", "-x,-y,z,1"}},
        // A centred list in which the centring copy of the twofold rotation
        // about [0,0,1] comes before any operator about [0,1,0] (the order
        // of a group with anti-translations): the second generator is about
        // [0,1,0] all the same, or the pair would generate no Cmm2.
        {"x,y,z;-x,-y,z;x+1/2,y+1/2,z;-x+1/2,-y+1/2,z;-x,y,z;x,-y,z", "mmm", {"-x,-y,z,1", "x,-y,z,1"}},
        // The fourfold in positive sense, wherever it stands.
        {"x,y,z;y,-x,z;-x,-y,z;-y,x,z;x,-y,-z;-x,y,-z;y,x,-z;-y,-x,-z", "4/mmm", {"-y,x,z,1", "x,-y,-z,1"}},
        {"x,y,z;-x,-y,z;x,-y,-z;-x,y,-z;z,x,y;y,z,x", "m-3   ", {"-x,-y,z,1", "z,x,y,1"}},
        {"x,y,z;-y,x-y,z;-x+y,-x,z;y,x,-z;x-y,-y,-z;-x,-x+y,-z", "-3m", {"-y,x-y,z,1", "y,x,-z,1"}},
        // A primed operator is a generator as it stands.
        {"x,y,z;-x,-y,-z,-1", "-1", {"-x,-y,-z,-1"}},
    };
    for (const gen_case& c : cases) {
        std::vector<symm_oper_type> ops;
        for (const std::string& s : split_on(c.ops, ';')) ops.push_back(op_of(s));
        fixed_array1<symm_oper_type, 1, 3> gen;
        std::int32_t ngen = -1;
        get_generators(c.laue, ops, static_cast<std::int32_t>(ops.size()), gen, ngen);
        ASSERT_FALSE(err_std) << c.ops << ": " << err_std_mess;
        ASSERT_EQ(ngen, static_cast<std::int32_t>(c.expected.size())) << c.ops;
        for (long k = 1; k <= ngen; ++k) EXPECT_EQ(rgr::symbol_operator(gen(k)).trimmed(), c.expected[k - 1]) << c.ops;
    }
    // A leading blank is no Laue class; an empty list has no twofold axis.
    std::vector<symm_oper_type> ops{op_of("x,y,z"), op_of("-x,-y,-z")};
    fixed_array1<symm_oper_type, 1, 3> gen;
    std::int32_t ngen = -1;
    get_generators(" -1", ops, 2, gen, ngen);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Match_Shubnikov_Group. Unknown Laue class");
    EXPECT_EQ(ngen, 0);
    get_generators("2/m", ops, 1, gen, ngen);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_Generators. The group has no operator of order 2");
    // An operator that is no rotation stops the search.
    std::vector<symm_oper_type> bad{op_of("x,y,z"), op_of("-x,-y,z")};
    bad[1].mat(1, 1) = rational{1, 2};
    get_generators("2/m", bad, 2, gen, ngen);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_Rotations. Determinant is not an integer.");
}

// ---- small operations --------------------------------------------------------------------------

TEST(StandardSettingsChain, ReductionAndStandardSymbols) {
    const identify_guard guard;
    array1<rational> v("v", 1, 7, zero);
    const rational in[7] = {{5, 4}, {-1, 3}, {1, 1}, {3, 2}, {2, 1}, {-1, 2}, {-1, 1}};
    const rational out[7] = {{1, 4}, {2, 3}, {1, 1}, {1, 2}, {0, 1}, {1, 2}, {1, 1}};
    for (long i = 1; i <= 7; ++i) v(i) = in[i - 1];
    pbc(v);
    for (long i = 1; i <= 7; ++i) EXPECT_TRUE(v(i) == out[i - 1]) << i << ": " << ra::rational_text(v(i));

    krsl_text_records::fstring<12> sym("unchanged");
    for (int n : {0, 231}) {
        const std::string printed = stdout_of([&] { get_hm_standard(n, sym); });
        EXPECT_EQ(printed, "Error in Get_HM_Standard subroutine: numSpg out of range\n");
        EXPECT_EQ(sym.trimmed(), "unchanged");
    }
    get_hm_standard(227, sym);
    EXPECT_EQ(sym.trimmed(), "F D -3 M") << "origin choice 2, the entry after \":1\"";
    get_hm_standard(146, sym);
    EXPECT_EQ(sym.trimmed(), "R 3") << "hexagonal axes, the entry before \":R\"";
    get_hm_standard(14, sym);
    EXPECT_EQ(sym.trimmed(), "P 1 21/C 1");
}

// ---- the trace and the failures of the entries --------------------------------------------------

TEST(StandardSettingsIdentify, TraceOfOneGroup) {
    const identify_guard guard;
    spg_type g;
    rgr::group_constructor_string("-x,-y,z;-x,-y,-z", g); // P 1 1 2/m
    identify_crystallographic_point_group(g);
    identify_laue_class(g);
    const std::string out = stdout_of([&] { identify_crystallographic_space_group(g, true); });
    ASSERT_FALSE(err_std) << err_std_mess;
    EXPECT_EQ(out,
              "         => Constructing (P,0) matrix....\n"
              "            This matrix transforms the original basis in a primitive basis\n"
              "            The basis is already primitive\n"
              "         => Constructing (M',0) matrix....\n"
              "            This matrix transforms the primitive basis in a basis with  vectors along the symmetry "
              "axes of the Laue class\n"
              "            Laue Class: 2/m\n"
              "            Searching for the twofold axis...\n"
              "                Axis direction in the primitive setting: [ 0, 0, 1]\n"
              "            Searching for lattice vectors perpendicular to the rotation axis.    Building the "
              "complete basis...\n"
              "            Primitive setting --> Quasi-Standard setting transformation: a,b,c;0,0,0\n"
              "         => Constructing (Mc,0) matrix....\n"
              "            This matrix corrects (M',0) if (M',0) does not bring the system to a standard setting\n"
              "            Quasi-standard setting --> Standard setting transformation: b,c,a;0,0,0\n"
              "         => Matching representation against standard crystallographic monoclinic space groups...\n"
              "            Trying to match space group P 1 2/m 1           setting  1        Done!\n"
              "            Original setting --> Standard crystallographic setting: b,c,a;0,0,0\n");
    EXPECT_EQ(g.numspg, 10);
    EXPECT_EQ(g.spg_symb, "P 1 2/m 1           ");
    EXPECT_EQ(g.to_std_spg, "b,c,a;0,0,0");
    // Without printd nothing is written.
    EXPECT_EQ(stdout_of([&] { identify_crystallographic_space_group(g); }), "");
}

TEST(StandardSettingsIdentify, FailuresOfTheEntries) {
    const identify_guard guard;
    spg_type g;
    // Dimensions.
    g.d = 3;
    identify_group(g);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Identify_Group. Group dimension < 4.");
    g.d = 5;
    identify_group(g);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Identify_Group. Superspace groups not implemented yet");
    EXPECT_EQ(g.numshu, 0);
    // The crystallographic entry refuses a Laue class never set.
    rgr::group_constructor_string("-x,y,-z", g);
    g.laue.clear();
    identify_crystallographic_space_group(g);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Identify_Crystallographic_Space_Group. The Laue class of the group is not set");
    g.laue = "     ";
    identify_crystallographic_space_group(g);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Identify_Crystallographic_Space_Group. The Laue class of the group is not set");
    g.laue = "4/m"; // a class the operators do not have
    identify_crystallographic_space_group(g);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_Mp_Matrix. The group has no rotation of order 4 for its Laue class 4/m");
    EXPECT_EQ(g.numspg, 0);
    // No setting to try, or a class outside the table: no match.
    g.laue = "2/m";
    rmat3_list a;
    err_std = false;
    match_crystallographic_space_group(g, ident3(), ident3(), a, 0);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Unable to indentify the space group");
    g.laue = "2mm";
    err_std = false;
    match_crystallographic_space_group(g, ident3(), ident3(), a, 1);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Unable to indentify the space group");
    // The magnetic matching of a group of another dimension and of an
    // unknown class.
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    spg_type h;
    rgr::group_constructor_string("-x,y,-z", h);
    h.laue = "2mm";
    match_shubnikov_group(h, ident3(), ident3());
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Match_Shubnikov_Group. Unknown Laue class");
    h.d = 5;
    match_shubnikov_group(h, ident3(), ident3());
    EXPECT_EQ(err_std_mess, "Error in Match_Shubnikov_Group. Group dimension different from 4.");
    // An operator that is no crystallographic rotation: the point group
    // fails and the chain stops with pg empty.
    spg_type bad;
    rgr::group_constructor_string("x,y,z;-x,-y,z", bad);
    bad.op(2).mat(1, 1) = rational{1, 2};
    bad.pg.clear();
    identify_group(bad);
    EXPECT_TRUE(err_std);
    EXPECT_TRUE(bad.pg.empty());
}

// A list of operators that is not closed: the group of each setting has more
// operators than the list, and the point-operator numbers are sized by it.
TEST(StandardSettingsIdentify, MagneticCandidateLargerThanTheList) {
    const identify_guard guard;
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    spg_type g;
    rgr::group_constructor_string("x-y,x,z", g);
    ASSERT_EQ(g.multip, 6);
    // Keep only the identity and the sixfold rotation.
    spg_type two = g;
    two.multip = 2;
    two.op.deallocate();
    two.op.allocate(1, 2);
    two.op(1) = g.op(1);
    for (long k = 1; k <= g.multip; ++k)
        if (rgr::symbol_operator(g.op(k)).trimmed() == "x-y,x,z,1") two.op(2) = g.op(k);
    two.laue = "6/m";
    two.mag_type = 1;
    match_shubnikov_group(two, ident3(), ident3());
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Unable to indentify the magnetic group");
    // The closed group is found.
    g.laue = "6/m";
    err_std = false;
    match_shubnikov_group(g, ident3(), ident3());
    ASSERT_FALSE(err_std) << err_std_mess;
    EXPECT_EQ(mag::nlabel_bns(g.numshu).trimmed(), "168.109");
    EXPECT_EQ(g.to_std_shu, "a,b,c;0,0,0");
}

// A basis of twice the volume of the cell: P_Cm (6.23) in a sheared
// setting, matched on M = (0,2,1), (-5,2,0), (4,0,1) (the quasi-standard
// basis that four vectors of the plane equation gave it, a supercell).  In
// the setting of determinant 2 the operators agree, modulo the lattice, with
// those of P_Cc (7.30), a subgroup of another type; the lattice does not, and
// nothing is identified.  The whole identification finds P_Cm.
TEST(StandardSettingsIdentify, MagneticMatchingRefusesABasisOfAnotherVolume) {
    const identify_guard guard;
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string ops = "x,y,z,1;-9x-20y+40z+5/3,4x+9y-16z-2/3,z,1;x+5/2,y-2,z-1/2,-1;"
                            "-9x-20y+40z+25/6,4x+9y-16z-8/3,z-1/2,-1";
    spg_type g;
    rgr::group_constructor_string(ops, g);
    ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
    identify_crystallographic_point_group(g);
    identify_laue_class(g);
    ASSERT_EQ(g.laue, "2/m");
    rmat3 m;
    const std::int64_t cols[3][3] = {{0, 2, 1}, {-5, 2, 0}, {4, 0, 1}};
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) m(i, j) = rational{cols[j - 1][i - 1], 1};
    ASSERT_TRUE(ra::rational_simplify(ra::rational_determinant(m)) == 2);
    err_std = false;
    match_shubnikov_group(g, ident3(), m);
    EXPECT_TRUE(err_std) << mag::nlabel_bns(std::max(1, g.numshu)).trimmed() << " " << g.to_std_shu;
    EXPECT_EQ(err_std_mess, "Unable to indentify the magnetic group");
    EXPECT_EQ(g.numshu, 0);
    identify_group(g);
    ASSERT_FALSE(err_std) << err_std_mess;
    EXPECT_EQ(mag::nlabel_bns(g.numshu).trimmed(), "6.23");
    EXPECT_TRUE(expect_carried_to_database(g, g.numshu));
}

// A database that cannot be read whole is a failure with the reader's
// message, and the next identification reads it again.
TEST(StandardSettingsIdentify, MagneticDatabaseThatCannotBeRead) {
    const identify_guard guard;
    mag::deallocate_database();
    spg_type g;
    rgr::group_constructor_string("-x,-y,-z", g);
    {
        const krsl_test::scoped_environment q("QUELMARK", "/nonexistent/quelmark/folder");
        identify_group(g);
        EXPECT_TRUE(err_std);
        EXPECT_FALSE(mag::database_loaded);
        EXPECT_EQ(err_std_mess, mag::err_magg_mess.trimmed());
        EXPECT_FALSE(err_std_mess.empty());
        EXPECT_EQ(g.numshu, 0);
        err_std = false;
        match_shubnikov_group(g, ident3(), ident3());
        EXPECT_TRUE(err_std);
        EXPECT_EQ(err_std_mess, mag::err_magg_mess.trimmed());
    }
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    identify_group(g);
    ASSERT_FALSE(err_std) << err_std_mess;
    EXPECT_TRUE(mag::database_loaded);
    EXPECT_EQ(mag::nlabel_bns(g.numshu).trimmed(), "2.4");
}

// The reader's message of a database that cannot be read is also written to
// standard output, one record, whether or not a trace is asked for.
TEST(StandardSettingsIdentify, MagneticDatabaseFailureIsShownOnStandardOutput) {
    const identify_guard guard;
    mag::deallocate_database();
    spg_type g;
    rgr::group_constructor_string("-x,-y,-z", g);
    {
        const krsl_test::scoped_environment q("QUELMARK", "/nonexistent/quelmark/folder");
        const std::string out = stdout_of([&] { identify_shubnikov_group(g); });
        EXPECT_TRUE(err_std);
        ASSERT_FALSE(err_std_mess.empty());
        EXPECT_EQ(out, err_std_mess + "\n");
        EXPECT_EQ(err_std_mess, mag::err_magg_mess.trimmed());
        g.laue = "-1";
        const std::string out2 = stdout_of([&] { match_shubnikov_group(g, ident3(), ident3()); });
        EXPECT_EQ(out2, err_std_mess + "\n");
    }
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    EXPECT_EQ(stdout_of([&] { identify_group(g); }), "");
    ASSERT_FALSE(err_std) << err_std_mess;
}

// The trace of the magnetic matching, for P 1 21/m 1 in its standard
// setting (P and M the identity): the crystal-system line, one line for each
// database entry and setting whose generators all agree (P2/m in each of its
// six settings, where no origin shift absorbs the screw translation), the
// last ending in "Done!", then the transformation.
TEST(StandardSettingsIdentify, TraceOfTheMagneticMatching) {
    const identify_guard guard;
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    spg_type g;
    rgr::group_constructor_string("-x,y+1/2,-z;-x,-y,-z", g);
    ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
    identify_crystallographic_point_group(g);
    identify_laue_class(g);
    ASSERT_EQ(g.laue, "2/m");
    ASSERT_EQ(g.mag_type, 1);
    err_std = false;
    const std::string out = stdout_of([&] { match_shubnikov_group(g, ident3(), ident3(), true); });
    ASSERT_FALSE(err_std) << err_std_mess;
    std::string failed;
    for (int k = 1; k <= 6; ++k)
        failed += "            Trying to match magnetic space group P2/m, setting " + std::to_string(k) + "        Failed\n";
    EXPECT_EQ(out, "         => Matching representation against standard monoclinic magnetic groups...\n" + failed +
                       "            Trying to match magnetic space group P2_1/m, setting 1        Done!\n"
                       "            Original setting --> Standard magnetic setting: a,b,c;0,0,0\n");
    EXPECT_EQ(mag::nlabel_bns(g.numshu).trimmed(), "11.50");
    EXPECT_EQ(g.shu_symb, "P2_1/m        ");
    EXPECT_EQ(g.to_std_shu, "a,b,c;0,0,0");
    // Without printd nothing is written.
    EXPECT_EQ(stdout_of([&] { match_shubnikov_group(g, ident3(), ident3()); }), "");
}

// The two failures the group tables cannot give: four threefold axes that
// make no cube, and a rotation that is in no point-operator table of the
// database.
TEST(StandardSettingsIdentify, CubicAxesThatMakeNoCubeAndUntabulatedRotations) {
    const identify_guard guard;
    // Four images W' = S^-1 W S of the threefold rotation z,x,y about
    // [1,1,1], with axes S^-1 [1,1,1] = [1,0,0], [0,1,0], [1,1,0], [1,-1,0]:
    // all in one plane, so every trial cell (1/2)(q1 +- qk) is flat.
    const symm_oper_type r3 = op_of("z,x,y");
    const std::vector<std::vector<std::int64_t>> bases{
        {1, 0, 0, 1, 1, 0, 1, 0, 1}, {1, 1, 0, 0, 1, 0, 0, 1, 1}, {1, 0, 0, 0, 1, 0, 0, 1, 1}, {1, 0, 0, 2, 1, 0, 1, 0, 1}};
    spg_type g;
    g.multip = 5;
    g.op.allocate(1, 5);
    g.op(1) = op_of("x,y,z");
    for (int k = 1; k <= 4; ++k) {
        rmat3 s;
        for (long e = 0; e < 9; ++e) s(e / 3 + 1, e % 3 + 1) = rational{bases[k - 1][e], 1};
        ASSERT_TRUE(ra::rational_simplify(ra::rational_determinant(s)) == 1) << k;
        rmat3 sinv;
        ra::matinv_rational(s, sinv);
        symm_oper_type o = r3;
        const array2<rational> w = ra::rational_matmul_matmat(
            sinv, ra::rational_matmul_matmat(cmat_view<rational>(r3.mat).block(1, 3, 1, 3), s));
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) o.mat(i, j) = w(i, j);
        g.op(1 + k) = o;
    }
    g.laue = "m-3";
    rmat3 mp;
    err_std = false;
    get_mp_matrix(g, ident3(), mp);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Get_Mp_Matrix:  Unable to build a standard setting for the cubic crystal "
                            "system...");

    // A monoclinic group carried by a shear: -x,y,-z becomes a matrix with
    // an entry -2, in no table.
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    spg_type h;
    rgr::group_constructor_string("-x,y,-z", h);
    ASSERT_FALSE(rgr::err_group);
    identify_crystallographic_point_group(h);
    identify_laue_class(h);
    ASSERT_EQ(h.laue, "2/m");
    rmat3 shear = ident3();
    shear(1, 2) = one;
    err_std = false;
    match_shubnikov_group(h, ident3(), shear);
    EXPECT_TRUE(err_std);
    EXPECT_EQ(err_std_mess, "Error in Magnetic_Space_Group_Matching.  A symmetry operation of the group cannot be "
                            "matched against tabulated symmetry operations");
    EXPECT_EQ(h.numshu, 0);
}
