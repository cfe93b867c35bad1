// krsl_crystallographic_symmetry: groups in other settings.  The group in
// any basis and origin, the group built from the transformed generators and
// the magnetic group in a new cell against cctbx's change of basis; the
// settings of the tables of representations by their round trip and the
// closure of the transformed groups; the text of a setting and the symbol of
// generators; the copy into a space_group_type; the raw records of a group.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"
#include "library/test_crystallographic_symmetry_groups.h"
#include "library/test_support.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;
using symm::mat3_i;
using symm::mat3_sp;
using symm::vec3_sp;

// An operator in 24ths: the rotation by rows and the translation reduced into 0..23.
using op24 = std::pair<krsl_test::rot9, std::array<int, 3>>;

int in24(float t) {
    const int k = static_cast<int>(std::lround(24.0f * t));
    return ((k % 24) + 24) % 24;
}

template <class Rot>
op24 op_of(const Rot& r, const vec3_sp& t) {
    op24 o;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) o.first[static_cast<std::size_t>(3 * (i - 1) + (j - 1))] = static_cast<int>(std::lround(r(i, j)));
    for (long i = 1; i <= 3; ++i) o.second[static_cast<std::size_t>(i - 1)] = in24(t(i));
    return o;
}

float fraction(const std::string& s) {
    const std::size_t slash = s.find('/');
    if (slash == std::string::npos) return std::stof(s);
    return std::stof(s.substr(0, slash)) / std::stof(s.substr(slash + 1));
}

// One change of setting of the fixture and the group cctbx gives.
struct setting_case {
    std::string symbol;
    mat3_sp m;  // rows: the new basis vectors
    vec3_sp origin;
    std::set<std::array<int, 3>> lattice;
    std::set<op24> ops;
    int count = 0;  // operators listed (each once)
};

const std::vector<setting_case>& setting_cases() {
    static const std::vector<setting_case> cases = [] {
        std::vector<setting_case> v;
        std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/crystallographic_symmetry/setting_changes_cctbx.txt");
        EXPECT_TRUE(in.good()) << "missing fixture setting_changes_cctbx.txt";
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("case ", 0) == 0) {
                std::vector<std::string> f;
                std::stringstream ss(line.substr(5));
                std::string x;
                while (std::getline(ss, x, '|')) f.push_back(x);
                setting_case c;
                c.symbol = f.at(0);
                std::istringstream m(f.at(1)), o(f.at(2));
                for (long i = 1; i <= 3; ++i)
                    for (long j = 1; j <= 3; ++j) {
                        m >> x;
                        c.m(i, j) = fraction(x);
                    }
                for (long i = 1; i <= 3; ++i) {
                    o >> x;
                    c.origin(i) = fraction(x);
                }
                v.push_back(c);
                continue;
            }
            if (v.empty()) continue;
            std::istringstream s(line);
            std::string word;
            s >> word;
            if (word == "ltr") {
                std::array<int, 3> t{};
                s >> t[0] >> t[1] >> t[2];
                v.back().lattice.insert(t);
            } else if (word == "op") {
                std::string rot, tr;
                std::getline(s, rot, '|');
                std::getline(s, tr);
                op24 o;
                std::istringstream r(rot), t(tr);
                for (int& e : o.first) r >> e;
                for (int& e : o.second) t >> e;
                v.back().ops.insert(o);
                ++v.back().count;
            }
        }
        return v;
    }();
    return cases;
}

// The suite's spelling of cctbx's symbols: hexagonal axes of R groups
// without a suffix, the origin choice after the colon without a blank.
std::string suite_symbol(std::string s) {
    if (const std::size_t h = s.find(" :H"); h != std::string::npos) s.erase(h);
    if (const std::size_t c = s.find(" :"); c != std::string::npos) s.erase(c, 1);
    return s;
}

std::string where_of(const setting_case& c) {
    std::string w = c.symbol + " |";
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) w += " " + std::to_string(c.m(i, j));
    return w;
}

float det_of(const mat3_sp& m) { return krsl_math_3d::determ_a_r(m); }

// ---- texts of a setting and generator symbols -----------------------------------------------------

TEST(SettingTexts, SettingInfoAndGeneratorSymbols) {
    const krsl_test::keep_symmetry_state keep;
    std::string t(80, ' ');
    const mat3_sp rows{{1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    symm::get_setting_info(rows, vec3_sp{0.0f, 0.0f, 0.5f}, t);
    EXPECT_EQ(ktr::trim(t), "a'=a-b, b'=a+b, c'=c  -> Origin: (0,0,1/2)");
    // The same basis given by its columns.
    std::string u(80, ' ');
    symm::get_setting_info(krsl_math_3d::transpose(rows), vec3_sp{0.0f, 0.0f, 0.5f}, u, "it");
    EXPECT_EQ(u, t);
    // A text field shorter than the text: cut.
    std::string short_text(10, ' ');
    symm::get_setting_info(rows, vec3_sp{0.0f, 0.0f, 0.0f}, short_text);
    EXPECT_EQ(short_text, "a'=a-b, b'");

    struct row {
        std::vector<std::string> texts;
        const char* symbol;
    };
    const row rows_of_symbols[] = {
        {{"P"}, "P"},
        {{"-P", "-x,y+1/2,-z+1/2"}, "-P 2(0,1/2,0)"},
        {{"P", "-x+1/2,-y+1/2,-z+1/2", "-x,-y,z"}, "P 2 -1(1/4,1/4,1/4)"},
        {{"x,y,z", "x+1/2,y+1/2,z", "-x,-y,-z"}, "-C"},
        {{"-I", "y,-x,z", "-x,-y,z"}, "-I 4- 2"},
        {{"P", "-y,x-y,z+1/3"}, "P 3(0,0,1/3)"},
        {{"P", "x+1/2,-y,z"}, "P a"},
    };
    for (const row& r : rows_of_symbols) {
        ktr::array1<ktr::fstring<80>> texts("texts", 1, static_cast<long>(r.texts.size()));
        for (std::size_t k = 0; k < r.texts.size(); ++k) texts(static_cast<long>(k + 1)) = r.texts[k];
        std::string s(90, ' ');
        symm::get_gensymb_from_gener(texts, static_cast<int>(r.texts.size()), s);
        EXPECT_EQ(ktr::trim(s), r.symbol) << r.texts[0];
    }
}

// ---- a group in any setting ---------------------------------------------------------------------

TEST(NonConventionalSetting, EveryOperatorAgainstCctbx) {
    const krsl_test::keep_symmetry_state keep;
    for (const setting_case& c : setting_cases()) {
        const std::string where = where_of(c);
        const symm::space_group_type g = krsl_test::built(suite_symbol(c.symbol));
        symm::ns_space_group_type ns;
        symm::setting_change_nonconv(c.m, c.origin, g, ns);
        ASSERT_FALSE(symm::err_symm) << where << ": " << symm::err_symm_mess.trimmed();
        // The lattice of the new cell.
        std::set<std::array<int, 3>> lattice;
        for (long l = 1; l <= ns.num_lat; ++l)
            lattice.insert({in24(ns.lattice_vectors(1, l)), in24(ns.lattice_vectors(2, l)), in24(ns.lattice_vectors(3, l))});
        EXPECT_EQ(lattice, c.lattice) << where;
        EXPECT_EQ(ns.num_lat, static_cast<int>(c.lattice.size())) << where;
        // Every operator once, and the texts written from them.
        std::set<op24> ops;
        for (long k = 1; k <= ns.multiplicity; ++k) {
            ops.insert(op_of(ns.operators(k).rot, ns.operators(k).tr));
            std::string text(50, ' ');
            symm::get_symsymbr(ns.operators(k).rot, ns.operators(k).tr, text);
            EXPECT_EQ(ns.op_symbols(k).trimmed(), ktr::trim(text)) << where;
        }
        EXPECT_EQ(ns.multiplicity, c.count) << where;
        EXPECT_EQ(ops, c.ops) << where;
        // The order of the list: the reduced set, the inversion partners,
        // the centring copies.
        const int f = ns.centred == 1 ? 1 : 2;
        EXPECT_EQ(ns.multiplicity, ns.num_lat * f * ns.numops) << where;
        const std::string setting(ns.setting_type.trimmed());
        EXPECT_NE(setting.find(" det: "), std::string::npos) << where;

        // The copy into a space_group_type keeps every operator.
        symm::space_group_type copy;
        symm::copy_ns_spg_to_spg(ns, copy);
        EXPECT_FALSE(symm::err_symm);
        ASSERT_EQ(copy.multiplicity, ns.multiplicity) << where;
        std::set<op24> copied;
        for (long k = 1; k <= copy.multiplicity; ++k) copied.insert(op_of(copy.operators(k).rot, copy.operators(k).tr));
        EXPECT_EQ(copied, c.ops) << where;
        EXPECT_EQ(copy.num_lat, ns.num_lat);
        EXPECT_EQ(copy.hm_symbol.view(), ns.hm_symbol.view());
        EXPECT_EQ(copy.centred, ns.centred);
        EXPECT_EQ(copy.wyckoff.num_orbit, 0);
        EXPECT_FALSE(copy.hexa);
    }
}

TEST(NonConventionalSetting, TextsCentresAndFailures) {
    const krsl_test::keep_symmetry_state keep;
    const mat3_sp unit{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const symm::space_group_type g = krsl_test::built("P 1 21/c 1");
    symm::ns_space_group_type ns;
    symm::setting_change_nonconv(unit, vec3_sp{0.0f, 0.0f, 0.0f}, g, ns);
    EXPECT_EQ(ns.setting_type.trimmed(), "a'=a, b'=b, c'=c  -> Origin: (0,0,0) det:   1.00");
    EXPECT_EQ(ns.hm_symbol.trimmed(), "P121/c1");
    EXPECT_EQ(ns.hall_symbol.trimmed(), "From:" + g.hall_symbol.trimmed());
    EXPECT_EQ(ns.centred, 2);
    EXPECT_EQ(ns.centrosymmetry.trimmed(), "Centric, -1 at (0,0,0)");
    EXPECT_EQ(ns.ghall_symbol.trimmed(), "-P 2(0,1/2,0)");
    EXPECT_EQ(ns.lattice_symbol.view(), "mP");

    // The origin moved off the centre.
    symm::setting_change_nonconv(unit, vec3_sp{0.25f, 0.25f, 0.25f}, g, ns);
    EXPECT_EQ(ns.centred, 0);
    EXPECT_EQ(ns.centrosymmetry.trimmed(), "Centric, -1 at (1/4,1/4,1/4)");
    const std::string gh(ns.ghall_symbol.trimmed());
    EXPECT_EQ(gh.substr(0, 2), "P ") << gh;
    EXPECT_EQ(gh.substr(gh.size() - 15), "-1(1/4,1/4,1/4)") << gh;

    // And back onto the centre: each inversion partner is -R, -t.
    symm::space_group_type off;
    symm::copy_ns_spg_to_spg(ns, off);
    symm::ns_space_group_type back;
    symm::setting_change_nonconv(unit, vec3_sp{0.25f, 0.25f, 0.25f}, off, back);
    EXPECT_EQ(back.centred, 2);
    for (long j = 1; j <= back.numops; ++j) {
        const symm::ns_sym_oper_type& a = back.operators(j);
        const symm::ns_sym_oper_type& b = back.operators(back.numops + j);
        for (long i = 1; i <= 3; ++i) {
            EXPECT_NEAR(b.tr(i), krsl_math_general::modulo_lat(-a.tr(i)) > 0.9999f ? 0.0f : krsl_math_general::modulo_lat(-a.tr(i)),
                        1.0e-5f);
            for (long k = 1; k <= 3; ++k) EXPECT_EQ(b.rot(i, k), -a.rot(i, k));
        }
    }

    // A singular matrix: the error and a reset record.
    const mat3_sp singular{{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    symm::setting_change_nonconv(singular, vec3_sp{0.0f, 0.0f, 0.0f}, g, ns);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), "Inversion Matrix Failed on: Setting_Change_NonConv");
    EXPECT_EQ(ns.numspg, 0);
    EXPECT_EQ(ns.multiplicity, 0);
    EXPECT_FALSE(ns.operators.allocated());
    EXPECT_EQ(ns.hm_symbol.trimmed(), "");

    // A group of one operator in a primitive cell.
    symm::setting_change_nonconv(unit, vec3_sp{0.0f, 0.0f, 0.0f}, krsl_test::built("P 1"), ns);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(ns.multiplicity, 1);
    EXPECT_EQ(ns.ghall_symbol.trimmed(), "P");
}

// ---- the group built from the transformed generators ------------------------------------------------

TEST(SimilarTransformation, GroupsAgainstCctbx) {
    const krsl_test::keep_symmetry_state keep;
    // The changes whose group keeps only a subgroup of the transformed
    // operators, with its order: the generators whose texts mix the axes
    // are dropped (the diagonal two-fold axis of the primitive cell of
    // C 1 2/c 1, the three-fold axis of the rhombohedral cell), and a
    // centring vector that no conventional lattice holds, (0,0,1/2), is
    // not a translation of the new group.
    const std::map<std::string, int> subgroup_order = {{"C 1 2/c 1|0.5 -0.5 0", 2}, {"P 1 2/m 1|1 0 0", 4}, {"R -3 m :H|0.666667 0.333333 0.333333", 4}};
    int full = 0;
    for (const setting_case& c : setting_cases()) {
        const std::string where = where_of(c);
        const symm::space_group_type g = krsl_test::built(suite_symbol(c.symbol));
        symm::space_group_type s;
        symm::similar_transf_sg(c.m, c.origin, g, s);
        ASSERT_FALSE(symm::err_symm) << where << ": " << symm::err_symm_mess.trimmed();
        EXPECT_EQ(s.hm_symbol.trimmed(),
                  ("From(" + ktr::trim(krsl_string_utilities::pack_string(g.hm_symbol.view())) + ")").substr(0, 20))
            << where;
        // Every operator of the new group is one of cctbx's.
        for (long k = 1; k <= s.multiplicity; ++k)
            EXPECT_TRUE(c.ops.count(op_of(s.operators(k).rot, s.operators(k).tr)) == 1)
                << where << ": operator " << s.op_symbols(k).trimmed();
        std::ostringstream key;
        key << c.symbol << "|" << c.m(1, 1) << " " << c.m(1, 2) << " " << c.m(1, 3);
        const auto sub = subgroup_order.find(key.str());
        if (sub != subgroup_order.end()) {
            EXPECT_EQ(s.multiplicity, sub->second) << where;
        } else {
            EXPECT_EQ(s.multiplicity, c.count) << where;
            ++full;
        }
    }
    EXPECT_EQ(full, static_cast<int>(setting_cases().size()) - 3);
}

TEST(SimilarTransformation, LatticeLettersAndCrystalSystems) {
    const krsl_test::keep_symmetry_state keep;
    struct row {
        std::vector<vec3_sp> v;
        const char* letter;
    };
    const row rows[] = {
        {{}, "P"},
        {{{0.0f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.0f}}, "F"},
        {{{0.5f, 0.5f, 0.5f}, {2.0f / 3, 1.0f / 3, 1.0f / 3}}, "R"},
        {{{0.5f, 0.5f, 0.5f}}, "I"},
        {{{0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}}, "I"},
        {{{0.0f, 0.0f, 0.5f}}, "P"},
    };
    for (const row& r : rows) {
        ktr::array2<float> v("v", 1, 3, 1, static_cast<long>(r.v.size() > 0 ? r.v.size() : 1), 0.0f);
        for (std::size_t k = 0; k < r.v.size(); ++k)
            for (long i = 1; i <= 3; ++i) v(i, static_cast<long>(k + 1)) = r.v[k](i);
        std::string l(1, ' ');
        symm::max_conv_lattice_type(static_cast<int>(r.v.size()), v, l);
        EXPECT_EQ(l, r.letter);
    }
    ktr::array1<ktr::fstring<40>> texts("texts", 1, 2);
    texts(1) = "x,y,z";
    texts(2) = "-x,-y,z";
    int system = 0;
    std::string letter(1, ' ');
    symm::get_crystal_system_r_st(2, texts, system, letter);
    EXPECT_EQ(system, 2);
    EXPECT_EQ(letter, "m");

    // The identity gives the group back; a singular matrix is refused.
    const mat3_sp unit{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const symm::space_group_type g = krsl_test::built("P 4/m m m");
    symm::space_group_type s;
    symm::similar_transf_sg(unit, vec3_sp{0.0f, 0.0f, 0.0f}, g, s);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(s.hm_symbol.trimmed(), "From(P4/mmm)");
    EXPECT_EQ(s.multiplicity, 16);
    EXPECT_TRUE(symm::spgr_equal(s, g));
    const mat3_sp singular{{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    symm::similar_transf_sg(singular, vec3_sp{0.0f, 0.0f, 0.0f}, g, s);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), "Inversion Matrix Failed on: similar_SG");
    EXPECT_EQ(s.multiplicity, 0);
}

// ---- settings of the tables of representations ------------------------------------------------------

// Every group of the 230 in each table's setting: the operators stay a group
// (their full multiplication table closes), and the way back gives the
// operators of the International Tables again.
// The table's new basis vectors (the columns of R^-1 of x' = R x + t) are
// translations of the lattice of the group.
bool basis_of_the_lattice(const std::string& table_text, const symm::space_group_type& g) {
    mat3_i r;
    vec3_sp t;
    symm::read_xsym(table_text, 1, r, &t, false);
    mat3_sp rr, inv;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) rr(i, j) = static_cast<float>(r(i, j));
    int code = 0;
    krsl_math_3d::matrix_inverse(rr, inv, code);
    for (long j = 1; j <= 3; ++j)
        if (!symm::lattice_trans(vec3_sp{inv(1, j), inv(2, j), inv(3, j)}, g.lattice_letter.view())) return false;
    return true;
}

TEST(RepresentationTableSettings, EveryGroupThereAndBack) {
    const krsl_test::keep_symmetry_state keep;
    int closed = 0, other_cells = 0;
    for (int n = 1; n <= 230; ++n) {
        const symm::space_group_type g = krsl_test::built(std::to_string(n));
        for (const char* code : {"ML", "KO", "BC", "ZA"}) {
            const std::string where = std::to_string(n) + " " + code;
            symm::space_group_type t = g;
            std::string transf(35, ' '), inverse(35, ' ');
            symm::setting_change_conv("IT", code, t, transf, inverse);
            ASSERT_FALSE(symm::err_symm) << where << ": " << symm::err_symm_mess.trimmed();
            EXPECT_EQ(t.setting_type.trimmed(), std::string("Changed from IT to ") + code) << where;
            EXPECT_FALSE(ktr::trim(transf).empty()) << where;
            // Integral rotations of determinant +-1 that close into a group.
            for (long k = 1; k <= t.multiplicity; ++k) EXPECT_EQ(std::abs(krsl_math_3d::determ_a_i(t.operators(k).rot)), 1) << where;
            ktr::array2<int> table("table", 1, t.multiplicity, 1, t.multiplicity, 0);
            symm::set_spg_mult_table(t, table, true);
            EXPECT_FALSE(symm::err_symm) << where << ": " << symm::err_symm_mess.trimmed();
            if (!symm::err_symm) ++closed;
            // The reduced set keeps its texts in step with its operators.
            for (long k = 1; k <= t.numops; ++k) {
                std::string s(50, ' ');
                symm::get_symsymbi(t.operators(k).rot, t.operators(k).tr, s);
                EXPECT_EQ(t.op_symbols(k).view(), s) << where;
            }
            // Back: every operator again, up to a translation of the
            // lattice (a table of a primitive cell makes the centring
            // translations integral on the way).  Only where the table's
            // basis vectors are translations of the group's lattice: in
            // another cell the translations reduced into it are not those of
            // the group.
            symm::setting_change_conv(code, "it", t, transf, inverse);
            ASSERT_FALSE(symm::err_symm) << where;
            if (!basis_of_the_lattice(transf, g)) {
                ++other_cells;
                continue;
            }
            for (long k = 1; k <= g.multiplicity; ++k)
                EXPECT_TRUE(symm::equiv_symop(t.operators(k), g.operators(k), g.lattice_letter.view()))
                    << where << " operator " << k << ": " << g.op_symbols(k).trimmed();

        }
    }
    EXPECT_EQ(closed, 4 * 230);
    // The Kovalev and Zak cells of the seven R groups in hexagonal axes.
    EXPECT_EQ(other_cells, 14);
}

TEST(RepresentationTableSettings, CodesAndFailures) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type g = krsl_test::built("P 1 21/c 1");
    std::string transf(35, ' '), inverse(35, ' ');
    struct row {
        const char *from, *to, *setting, *error;
        bool same_ops;
    };
    const row rows[] = {
        {"IT", "IT", "Changed from IT to IT", "", true},
        {"ml", "ML", "Changed from ML to ML", "", true},
        {" ", "ML", "", " Blank Option", true},
        {"IT", " ", "", " Blank Option", true},
        {"IT", "XX", "Changed from IT to XX", "Inversion Matrix Failed", true},
        {"ML", "XX", "Changed from ML to XX", "", true},
    };
    for (const row& r : rows) {
        symm::space_group_type t = g;
        symm::setting_change_conv(r.from, r.to, t, transf, inverse);
        EXPECT_EQ(symm::err_symm_mess.trimmed(), r.error) << r.from << r.to;
        EXPECT_EQ(symm::err_symm, *r.error != '\0') << r.from << r.to;
        EXPECT_EQ(t.setting_type.trimmed(), *r.setting ? std::string(r.setting) : g.setting_type.trimmed()) << r.from << r.to;
        for (long k = 1; k <= g.multiplicity; ++k)
            EXPECT_EQ(op_of(t.operators(k).rot, t.operators(k).tr), op_of(g.operators(k).rot, g.operators(k).tr));
    }
    // A group without a number.
    symm::space_group_type none = g;
    none.numspg = 0;
    symm::setting_change_conv("IT", "ML", none, transf, inverse);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), " Space Group Not Defined...");

    // The text of the table and of the inverse of the whole change.
    struct inv_row {
        const char *group, *to, *text, *inverse;
    };
    const inv_row inv_rows[] = {
        {"3", "ML", "z,x,y", "y,z,x"},
        {"79", "BC", " y+z,x+z,x+y", "-x/2+y/2+z/2,x/2-y/2+z/2,x/2+y/2-z/2"},
    };
    for (const inv_row& r : inv_rows) {
        symm::space_group_type t = krsl_test::built(r.group);
        std::string wide(60, ' ');
        symm::setting_change_conv("IT", r.to, t, transf, wide);
        EXPECT_FALSE(symm::err_symm) << r.group;
        EXPECT_EQ(ktr::trim(transf), r.text) << r.group;
        EXPECT_EQ(ktr::trim(wide), r.inverse) << r.group;
    }

    // Two tables: the text of the second comes out; translations in 24ths.
    symm::space_group_type t = krsl_test::built("14");
    symm::setting_change_conv("ML", "KO", t, transf, inverse);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(ktr::trim(transf), "-z+1/4,x,-y+1/4");
    symm::space_group_type r = krsl_test::built("14");
    r.operators(2).tr(1) = 0.9999f;
    symm::setting_change_conv("ML", "XX", r, transf, inverse);
    EXPECT_EQ(r.operators(2).tr(1), 0.0f);
}

// ---- magnetic groups in a new cell --------------------------------------------------------------------

// "2a-b,..." of the rows of an integral matrix.
std::string setting_text(const setting_case& c) {
    std::string s;
    for (long i = 1; i <= 3; ++i) {
        std::string row;
        for (long j = 1; j <= 3; ++j) {
            const int k = static_cast<int>(std::lround(c.m(i, j)));
            if (k == 0) continue;
            const std::string letter(1, "abc"[j - 1]);
            if (k > 0 && !row.empty()) row += "+";
            if (k == -1) row += "-";
            else if (k != 1) row += std::to_string(k);
            row += letter;
        }
        s += (i > 1 ? "," : "") + row;
    }
    s += ";";
    for (long i = 1; i <= 3; ++i) {
        const float o = c.origin(i);
        s += (i > 1 ? "," : "") + (o == 0.0f ? std::string("0") : "1/" + std::to_string(static_cast<int>(std::lround(1.0f / o))));
    }
    return s;
}

bool integral(const mat3_sp& m) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (m(i, j) != std::round(m(i, j))) return false;
    return true;
}

TEST(MagneticSettingChange, OperatorsAgainstCctbx) {
    const krsl_test::keep_symmetry_state keep;
    int changed = 0, shrunk = 0;
    for (const setting_case& c : setting_cases()) {
        const std::string where = where_of(c);
        const symm::space_group_type g = krsl_test::built(suite_symbol(c.symbol));
        // Time inversion on every operator of determinant -1 (the
        // determinant is a homomorphism onto +-1): a group of the third kind.
        std::set<krsl_test::rot9> primed;
        for (long k = 1; k <= g.multiplicity; ++k) {
            const mat3_i& r = g.operators(k).rot;
            if (krsl_math_3d::determ_a_i(r) == -1) primed.insert(krsl_test::rows_of(r));
        }
        const symm::magnetic_space_group_type m = krsl_test::magnetic_of(g, primed);
        symm::magnetic_space_group_type n;
        if (!integral(c.m) || det_of(c.m) < 0.5f) continue;
        const std::string text = setting_text(c);
        symm::setting_change_maggroup(text, m, n);
        ASSERT_FALSE(symm::err_symm) << where << " " << text << ": " << symm::err_symm_mess.trimmed();
        ++changed;
        EXPECT_EQ(n.multiplicity, c.count) << where;
        std::set<op24> ops;
        // The primed rotations in the new axes: P^-1 R P.
        const mat3_sp p = krsl_math_3d::transpose(c.m);
        mat3_sp p_inv;
        int code = 0;
        krsl_math_3d::matrix_inverse(p, p_inv, code);
        std::set<krsl_test::rot9> primed_new;
        for (const krsl_test::rot9& r : primed) {
            mat3_sp rr;
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) rr(i, j) = static_cast<float>(r[static_cast<std::size_t>(3 * (i - 1) + j - 1)]);
            const mat3_sp t = krsl_math_3d::matmul(p_inv, krsl_math_3d::matmul(rr, p));
            krsl_test::rot9 q{};
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) q[static_cast<std::size_t>(3 * (i - 1) + j - 1)] = static_cast<int>(std::lround(t(i, j)));
            primed_new.insert(q);
        }
        for (long k = 1; k <= n.multiplicity; ++k) {
            ops.insert(op_of(n.operators(k).rot, n.operators(k).tr));
            const bool is_primed = primed_new.count(krsl_test::rows_of(n.operators(k).rot)) == 1;
            EXPECT_EQ(n.moment_operators(k).phase, is_primed ? -1.0f : 1.0f) << where << " operator " << k;
            const int d = krsl_math_3d::determ_a_i(n.operators(k).rot) * (is_primed ? -1 : 1);
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) EXPECT_EQ(n.moment_operators(k).rotation(i, j), d * n.operators(k).rot(i, j));
            // The two texts: coordinates and moments.
            std::string xyz(40, ' ');
            symm::get_symsymbi(n.operators(k).rot, n.operators(k).tr, xyz);
            EXPECT_EQ(n.operator_symbols(k).view(), xyz) << where;
            EXPECT_EQ(n.moment_operator_symbols(k).trimmed().find_first_of("xyz"), std::string::npos) << where;
        }
        EXPECT_EQ(ops, c.ops) << where;
        std::set<std::array<int, 3>> lattice;
        for (long l = 1; l <= n.centring_count; ++l)
            lattice.insert({in24(n.centring_vectors(1, l)), in24(n.centring_vectors(2, l)), in24(n.centring_vectors(3, l))});
        EXPECT_EQ(lattice, c.lattice) << where;
        EXPECT_EQ(n.to_standard.trimmed().substr(n.to_standard.trimmed().size() - 16), "-> det: " + ktr::format("(f8.4)", 1.0f / det_of(c.m)))
            << where;
        EXPECT_FALSE(n.is_standard_setting);
        EXPECT_EQ(n.reduced_count, m.reduced_count);
        EXPECT_EQ(n.bns_symbol.view(), m.bns_symbol.view());
    }
    EXPECT_GE(changed, 8);
    // The cells that shrink: the multiplicity is not recovered.
    for (const char* text : {"1/2a-1/2b,1/2a+1/2b,c;0,0,0"}) {
        const symm::space_group_type g = krsl_test::built("C 1 2/c 1");
        symm::magnetic_space_group_type n;
        symm::setting_change_maggroup(text, krsl_test::magnetic_of(g, {}), n);
        EXPECT_TRUE(symm::err_symm) << text;
        EXPECT_EQ(symm::err_symm_mess.trimmed(), " => Error! The total multiplicity has not been recovered");
        EXPECT_FALSE(n.operators.allocated());
        ++shrunk;
    }
    EXPECT_EQ(shrunk, 1);
}

TEST(MagneticSettingChange, TextsDirectionsAndFailures) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type g = krsl_test::built("P 1 21/c 1");
    // P 21'/c': the screw and the glide combined with time inversion.
    const std::set<krsl_test::rot9> primed = {krsl_test::rows_of(g.operators(2).rot), krsl_test::rows_of(g.operators(4).rot)};
    symm::magnetic_space_group_type m = krsl_test::magnetic_of(g, primed);
    symm::magnetic_space_group_type n;
    symm::setting_change_maggroup("a,b,c;0,0,0", m, n);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(n.to_standard.trimmed(), "a,b,c;0,0,0 -> det:   1.0000");
    EXPECT_EQ(n.from_standard.trimmed(), "");
    EXPECT_EQ(n.multiplicity, 4);
    EXPECT_EQ(n.centring_code, 2);
    EXPECT_EQ(n.centrosymmetry.trimmed(), "Centrosymmetric, -1@the origin");
    EXPECT_EQ(n.anti_translation_count, 0);
    EXPECT_EQ(n.operator_symbols(2).trimmed(), "-x,y+1/2,-z+1/2");
    EXPECT_EQ(n.moment_operator_symbols(2).trimmed(), "u,-v,w");

    symm::setting_change_maggroup("a,b,c;0,0,0", m, n, false);
    EXPECT_EQ(n.from_standard.trimmed(), "a,b,c;0,0,0 -> det:   1.0000");
    // With the direction flag true the text takes the new cell back to the old.
    symm::setting_change_maggroup("a,b,2c;0,0,0", m, n, true);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), " => Error! The total multiplicity has not been recovered");
    EXPECT_EQ(n.to_standard.trimmed(), "a,b,2c;0,0,0 -> det:   2.0000");
    EXPECT_EQ(n.from_standard.trimmed(), "a,b,c/2;0,0,0 -> det:   0.5000");

    // A doubled cell: every operator also with (1/2,0,0); an anti-centring
    // from a primed identity translation.
    symm::magnetic_space_group_type p1 = krsl_test::magnetic_of(krsl_test::built("P 1"), {});
    symm::setting_change_maggroup("2a,b,c;0,0,0", p1, n);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(n.multiplicity, 2);
    EXPECT_EQ(n.centring_count, 2);
    EXPECT_EQ(n.centring_vectors(1, 2), 0.5f);
    EXPECT_EQ(n.operators(2).tr(1), 0.5f);
    EXPECT_EQ(n.centring_code, 1);
    EXPECT_EQ(n.centrosymmetry.trimmed(), "Non-Centrosymmetric");

    // The moment form of the texts.
    m.moment_form_symbols = true;
    symm::setting_change_maggroup("a,b,c;0,0,1/4", m, n);
    EXPECT_FALSE(symm::err_symm);
    EXPECT_EQ(n.moment_operator_symbols(1).trimmed(), "mx,my,mz");
    EXPECT_EQ(n.centring_code, 0);
    EXPECT_EQ(n.centrosymmetry.trimmed(), "Centrosymmetric, -1 not @the origin");

    struct row {
        const char* text;
        const char* message;
    };
    const row rows[] = {
        {"   ", " => The string containing the setting change is empty!"},
        {"-a,b,c;0,0,0", " => The transformation matrix should have a positive determinant!"},
        {"a,a,c;0,0,0", " => Wrong setting! Inversion Matrix Failed in Setting_Change_MagGroup!"},
    };
    for (const row& r : rows) {
        symm::setting_change_maggroup(r.text, m, n);
        EXPECT_TRUE(symm::err_symm) << r.text;
        EXPECT_EQ(symm::err_symm_mess.trimmed(), r.message);
        EXPECT_EQ(n.multiplicity, 0);
        EXPECT_EQ(n.to_standard.trimmed(), "");
    }
    // A text that the parser cannot read is refused, not guessed.
    symm::setting_change_maggroup("a,b,c", m, n);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(n.multiplicity, 0);

    // A cell that the rotations do not keep is no setting of the group:
    // a,b,2c of P23 would turn the threefold z,x,y into 2z,x,y/2.  The
    // cube doubled along all three edges is one.
    const symm::magnetic_space_group_type cubic = krsl_test::magnetic_of(krsl_test::built("P 2 3"), {});
    symm::setting_change_maggroup("a,b,2c;0,0,0", cubic, n);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), " => Wrong setting! The rotations of the group are not integral in the new cell");
    EXPECT_FALSE(n.operators.allocated());
    symm::setting_change_maggroup("2a,2b,2c;0,0,0", cubic, n);
    ASSERT_FALSE(symm::err_symm) << symm::err_symm_mess.trimmed();
    EXPECT_EQ(n.multiplicity, 96);
    for (long k = 1; k <= n.multiplicity; ++k)
        for (long i = 1; i <= 3; ++i) {
            int row = 0;
            for (long j = 1; j <= 3; ++j) row += std::abs(n.operators(k).rot(i, j));
            EXPECT_EQ(row, 1) << "operator " << k << " " << n.operator_symbols(k).trimmed();
        }
}

// ---- raw records ---------------------------------------------------------------------------------------

class RawRecords : public krsl_test::folder_test {};

TEST_F(RawRecords, WrittenAndReadBack) {
    const krsl_test::keep_symmetry_state keep;
    for (const char* symbol : {"P 1", "C 1 2/c 1", "P 63/m m c", "F d -3 m", "R -3 m"}) {
        const symm::space_group_type g = krsl_test::built(symbol);
        const std::string file = path("group.bin");
        ASSERT_EQ(ktr::open_unit(31, file, "replace", "rewind", "unformatted"), 0);
        EXPECT_EQ(symm::write_bin_spacegroup(g, 31), 0);
        ktr::close_unit(31);
        ASSERT_EQ(ktr::open_unit(31, file, "old", "rewind", "unformatted"), 0);
        symm::space_group_type b;
        b.numspg = 99;
        bool ok = false;
        symm::read_bin_spacegroup(b, 31, ok);
        ktr::close_unit(31);
        EXPECT_TRUE(ok) << symbol;
        EXPECT_EQ(b.numspg, g.numspg);
        EXPECT_EQ(b.hm_symbol.view(), g.hm_symbol.view());
        EXPECT_EQ(b.hall_symbol.view(), g.hall_symbol.view());
        EXPECT_EQ(b.crystal_system.view(), g.crystal_system.view());
        EXPECT_EQ(b.laue.view(), g.laue.view());
        EXPECT_EQ(b.pg.view(), g.pg.view());
        EXPECT_EQ(b.setting_type.view(), g.setting_type.view());
        EXPECT_EQ(b.hexa, g.hexa);
        EXPECT_EQ(b.lattice_letter.view(), g.lattice_letter.view());
        EXPECT_EQ(b.lattice_symbol.view(), g.lattice_symbol.view());
        ASSERT_EQ(b.num_lat, g.num_lat);
        for (long l = 1; l <= g.num_lat; ++l)
            for (long i = 1; i <= 3; ++i) EXPECT_EQ(b.lattice_vectors(i, l), g.lattice_vectors(i, l));
        EXPECT_EQ(b.bravais.view(), g.bravais.view());
        EXPECT_EQ(b.centrosymmetry.view(), g.centrosymmetry.view());
        EXPECT_EQ(b.centred, g.centred);
        EXPECT_EQ(b.centre_coord, g.centre_coord);
        EXPECT_EQ(b.numops, g.numops);
        EXPECT_EQ(b.num_generators, g.num_generators);
        ASSERT_EQ(b.multiplicity, g.multiplicity);
        for (long k = 1; k <= g.multiplicity; ++k) {
            EXPECT_EQ(b.operators(k).rot, g.operators(k).rot);
            EXPECT_EQ(b.operators(k).tr, g.operators(k).tr);
            EXPECT_EQ(b.op_symbols(k).view(), g.op_symbols(k).view());
        }
        EXPECT_EQ(b.asym_unit, g.asym_unit);
        ASSERT_EQ(b.wyckoff.num_orbit, g.wyckoff.num_orbit) << symbol;
        for (long j = 1; j <= g.wyckoff.num_orbit; ++j) {
            const symm::wyck_pos_type &x = b.wyckoff.orbit(j), &y = g.wyckoff.orbit(j);
            EXPECT_EQ(x.multp, 0);  // not in the records
            ASSERT_EQ(x.num_pos, y.num_pos);
            EXPECT_EQ(x.representative.view(), y.representative.view());
            for (long k = 1; k <= y.num_pos; ++k) EXPECT_EQ(x.pos_texts(k).view(), y.pos_texts(k).view());
        }
    }
}

TEST_F(RawRecords, HeaderLayoutShortFilesAndCounts) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type g = krsl_test::built("P 1");
    const std::string file = path("p1.bin");
    ASSERT_EQ(ktr::open_unit(32, file, "replace", "rewind", "unformatted"), 0);
    symm::write_bin_spacegroup(g, 32);
    ktr::close_unit(32);
    // The header: 4 + 20 + 16 + 12 + 5 + 5 + 5 + 90 + 4 + 1 + 2 + 4 + 12 + 51
    // + 80 + 4 + 12 + 4 + 4 + 4 bytes, the operator records 48 and 50, the
    // asymmetric unit 24, the count of orbits 4, each framed by 8 bytes.
    const std::string bytes = krsl_test::slurp(file);
    ASSERT_EQ(bytes.size(), 339u + 8 + 48 + 8 + 50 + 8 + 24 + 8 + 4 + 8);
    EXPECT_EQ(bytes.substr(4 + 4, 3), "P 1");

    // A file that ends after the header: the header is read, ok false.
    const std::string head = path("head.bin");
    krsl_test::spit(head, bytes.substr(0, 339 + 8));
    ASSERT_EQ(ktr::open_unit(33, head, "old", "rewind", "unformatted"), 0);
    symm::space_group_type b;
    bool ok = true;
    symm::read_bin_spacegroup(b, 33, ok);
    ktr::close_unit(33);
    EXPECT_FALSE(ok);
    EXPECT_EQ(b.numspg, 1);
    EXPECT_EQ(b.multiplicity, 1);
    EXPECT_EQ(b.operators(1).rot(1, 1), 0);

    // Counts beyond the slots they fill are refused before they are used.
    struct row {
        const char* what;
        std::size_t offset;  // of the count in the file
        std::int32_t value;
        int record;
        const char* limit;
    };
    const std::size_t n_at = 4 + 4 + 20 + 16 + 12 + 5 + 5 + 5 + 90 + 4 + 1 + 2;
    const std::size_t m_at = n_at + 4 + 12 + 51 + 80 + 4 + 12 + 4;
    const std::size_t w_at = 339 + 8 + 48 + 8 + 50 + 8 + 24 + 8 + 4;
    const row rows[] = {
        {"number of lattice translations", n_at, 193, 1, "192"},
        {"number of lattice translations", n_at, -1, 1, "192"},
        {"general multiplicity", m_at, 100000, 1, "192"},
        {"number of operators of the reduced set", m_at - 4, 5, 1, "1"},
        {"number of special orbits", w_at, 27, 5, "26"},
    };
    for (const row& r : rows) {
        std::string bad = bytes;
        for (int k = 0; k < 4; ++k) bad[r.offset + static_cast<std::size_t>(k)] = static_cast<char>((static_cast<std::uint32_t>(r.value) >> (8 * k)) & 0xff);
        const std::string name = path("bad.bin");
        krsl_test::spit(name, bad);
        ASSERT_EQ(ktr::open_unit(34, name, "old", "rewind", "unformatted"), 0);
        symm::init_err_symm();
        symm::read_bin_spacegroup(b, 34, ok);
        ktr::close_unit(34);
        EXPECT_FALSE(ok) << r.what;
        ASSERT_TRUE(symm::err_symm) << r.what;
        const std::string mess(symm::err_symm_mess.trimmed());
        EXPECT_NE(mess.find("bad.bin, space-group record " + std::to_string(r.record) + ": the " + r.what + " read, " +
                            std::to_string(r.value) + ", lies outside 0 to " + r.limit),
                  std::string::npos)
            << mess;
    }

    // The positions of an orbit: a group with special orbits, its first
    // orbit's count made 49.
    const symm::space_group_type c = krsl_test::built("P m m m");
    ASSERT_GT(c.wyckoff.num_orbit, 0);
    ASSERT_EQ(ktr::open_unit(35, file, "replace", "rewind", "unformatted"), 0);
    symm::write_bin_spacegroup(c, 35);
    ktr::close_unit(35);
    std::string with_orbits = krsl_test::slurp(file);
    const std::size_t p_at = 339 + 8 + static_cast<std::size_t>(c.multiplicity) * (48 + 8 + 50 + 8) + 24 + 8 + 4 + 8 + 4;
    const std::int32_t p = 49;
    for (int k = 0; k < 4; ++k) with_orbits[p_at + static_cast<std::size_t>(k)] = static_cast<char>((p >> (8 * k)) & 0xff);
    krsl_test::spit(file, with_orbits);
    ASSERT_EQ(ktr::open_unit(35, file, "old", "rewind", "unformatted"), 0);
    symm::read_bin_spacegroup(b, 35, ok);
    ktr::close_unit(35);
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string(symm::err_symm_mess.trimmed()).find("the number of positions of an orbit read, 49, lies outside 0 to 48"),
              std::string::npos)
        << symm::err_symm_mess.trimmed();
    EXPECT_EQ(b.multiplicity, c.multiplicity);
}

} // namespace
