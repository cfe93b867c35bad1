// krsl_crystallographic_symmetry: products of operators, multiplication
// tables, intersections of groups, translationengleiche subgroups (against
// every subgroup of the point group that cctbx gives), the symmetry
// relations of displacement parameters (against cctbx's constraints) and
// products of operator texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"
#include "library/test_crystallographic_symmetry_groups.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;
using symm::vec3_sp;

symm::space_group_type group(const std::string& symbol) { return krsl_test::built(symbol); }

// ---- multiplication tables ---------------------------------------------------------------------

// The table of a group: the identity first, every row and every column a
// permutation (a Latin square), and the products associative.
void expect_group_table(const ktr::array2<int>& t, int n, const std::string& where) {
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(t(1, i), i) << where;
        EXPECT_EQ(t(i, 1), i) << where;
        std::vector<int> row, col;
        for (int j = 1; j <= n; ++j) {
            row.push_back(t(i, j));
            col.push_back(t(j, i));
        }
        std::sort(row.begin(), row.end());
        std::sort(col.begin(), col.end());
        for (int j = 1; j <= n; ++j) {
            ASSERT_EQ(row[static_cast<std::size_t>(j - 1)], j) << where << " row " << i;
            ASSERT_EQ(col[static_cast<std::size_t>(j - 1)], j) << where << " column " << i;
        }
    }
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            for (int k = 1; k <= n; ++k) ASSERT_EQ(t(t(i, j), k), t(i, t(j, k))) << where << " " << i << j << k;
}

TEST(MultiplicationTable, PTwoOneOverC) {
    const krsl_test::keep_symmetry_state keep;
    const symm::space_group_type g = group("P 21/c");
    ktr::array2<int> t("table", 1, 4, 1, 4, -1);
    symm::set_spg_mult_table(g, t);
    ASSERT_FALSE(symm::err_symm);
    expect_group_table(t, 4, "P 21/c");
    // The two-fold screw squared is a lattice translation: the identity.
    EXPECT_EQ(t(2, 2), 1);
    EXPECT_EQ(t(2, 3), 4);
}

// Every standard setting: the table of the reduced set with its inversion
// partners (products up to centring translations) and the full table
// (products up to integers) are groups.
TEST(MultiplicationTable, EveryStandardGroupIsClosed) {
    const krsl_test::keep_symmetry_state keep;
    for (int number = 1; number <= 230; ++number) {
        const symm::space_group_type g = group(std::to_string(number));
        const int n = g.centred == 1 ? g.numops : 2 * g.numops;
        ktr::array2<int> t("table", 1, g.multiplicity, 1, g.multiplicity, -1);
        symm::set_spg_mult_table(g, t);
        ASSERT_FALSE(symm::err_symm) << number << ": " << symm::err_symm_mess.trimmed();
        expect_group_table(t, n, std::to_string(number));
        // Entries outside the n x n block are cleared.
        if (g.multiplicity > n) {
            EXPECT_EQ(t(n + 1, 1), 0) << number;
        }
        if (g.multiplicity <= 48) {
            symm::set_spg_mult_table(g, t, true);
            ASSERT_FALSE(symm::err_symm) << number << " full: " << symm::err_symm_mess.trimmed();
            expect_group_table(t, g.multiplicity, std::to_string(number) + " full");
        }
    }
    // The large centred cubic groups, fully.
    for (const char* s : {"F m -3 m", "I a -3 d", "F d -3 c"}) {
        const symm::space_group_type g = group(s);
        ktr::array2<int> t("table", 1, g.multiplicity, 1, g.multiplicity, -1);
        symm::set_spg_mult_table(g, t, true);
        ASSERT_FALSE(symm::err_symm) << s;
        expect_group_table(t, g.multiplicity, s);
    }
}

TEST(MultiplicationTable, AListThatIsNotClosedIsReported) {
    const krsl_test::keep_symmetry_state keep;
    symm::space_group_type g = group("P 2/m");
    // Operator 4 (the mirror) replaced by a second copy of the two-fold axis:
    // the product of the axis and the inversion is missing.
    g.operators(4) = g.operators(2);
    ktr::array2<int> t("table", 1, 4, 1, 4, -1);
    symm::set_spg_mult_table(g, t);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(symm::err_symm_mess.trimmed(), " Problems constructing the multiplication Table of the space group: P 2/m");
    // A table too small for the operators is refused before anything is written.
    ktr::array2<int> small("small", 1, 2, 1, 2, -1);
    symm::set_spg_mult_table(group("P 2/m"), small);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(small(1, 1), -1);
}

// ---- products and equivalence ----------------------------------------------------------------------

TEST(OperatorProducts, ProductsEquivalenceAndTexts) {
    const krsl_test::keep_symmetry_state keep;
    symm::sym_oper_type a, b;
    symm::read_xsym("-x,-y,z+1/2", 1, a.rot, &a.tr);
    symm::read_xsym("x+1/2,y,-z+3/4", 1, b.rot, &b.tr);
    const symm::sym_oper_type c = symm::product_symop(a, b);
    std::string text(40, ' ');
    symm::get_symsymbi(c.rot, c.tr, text);
    EXPECT_EQ(ktr::trim(text), "-x-1/2,-y,-z+5/4");  // not reduced
    symm::sym_oper_type d = c;
    d.tr = vec3_sp{0.0f, 0.5f, 0.25f};  // c less (1/2,1/2,0) and integers
    EXPECT_FALSE(symm::equiv_symop(c, d, "P"));
    EXPECT_TRUE(symm::equiv_symop(c, d, "C"));
    EXPECT_TRUE(symm::equiv_symop(c, d, "f"));
    EXPECT_FALSE(symm::equiv_symop(a, b, "F"));

    const struct {
        const char *a, *b;
        bool reduce;
        const char* product;
    } cases[] = {
        {"-x,-y,z", "x+1/2,y,z", true, "-x+1/2,-y,z"},
        {"-x,-y,z", "x+1/2,y,z", false, "-x-1/2,-y,z"},
        {"y,-x+y,z+1/6", "y,-x+y,z+1/6", true, "-x+y,-x,z+1/3"},
        {"z,x,y", "z,x,y", true, "y,z,x"},
    };
    for (const auto& k : cases) {
        std::string p(40, ' ');
        symm::sym_prod_st(k.a, k.b, p, k.reduce);
        EXPECT_EQ(ktr::trim(p), k.product) << k.a << " * " << k.b;
    }
    std::string p(40, '?');
    symm::sym_prod_st("x,y", "x,y,z", p);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(ktr::trim(p), "");
}

// ---- intersections ----------------------------------------------------------------------------------

TEST(Intersection, CommonOperatorsOfGroupsInOneSetting) {
    const krsl_test::keep_symmetry_state keep;
    std::vector<symm::space_group_type> groups;
    groups.push_back(group("P 21/c"));
    groups.push_back(group("P -1"));
    symm::space_group_type r;
    symm::set_intersection_spg(groups, r);
    ASSERT_FALSE(symm::err_symm) << symm::err_symm_mess.trimmed();
    EXPECT_EQ(r.numspg, 2);
    EXPECT_EQ(r.multiplicity, 2);
    EXPECT_TRUE(symm::spgr_equal(r, groups[1]));

    // One group gives itself; P m m m and P 4/m share P 2/m along c.
    std::vector<symm::space_group_type> one{group("P 4/m m m")};
    symm::set_intersection_spg(one, r);
    EXPECT_TRUE(symm::spgr_equal(r, one[0]));
    std::vector<symm::space_group_type> two{group("P m m m"), group("P 4/m")};
    symm::set_intersection_spg(two, r);
    ASSERT_FALSE(symm::err_symm);
    EXPECT_EQ(r.multiplicity, 4);
    EXPECT_EQ(r.numspg, 10);
    std::set<std::string> ops;
    for (long k = 1; k <= r.multiplicity; ++k) ops.insert(r.op_symbols(k).trimmed());
    EXPECT_EQ(ops, (std::set<std::string>{"x,y,z", "-x,-y,z", "-x,-y,-z", "x,y,-z"}));

    std::vector<symm::space_group_type> none;
    symm::set_intersection_spg(none, r);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(r.multiplicity, 0);
}

// ---- translationengleiche subgroups -------------------------------------------------------------------

using rotation_set = std::set<krsl_test::rot9>;

struct subgroup_case {
    std::string symbol;
    std::set<rotation_set> subgroups;
};

std::vector<subgroup_case> subgroup_cases() {
    std::vector<subgroup_case> v;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/crystallographic_symmetry/t_subgroups_cctbx.txt");
    EXPECT_TRUE(in.good()) << "missing fixture t_subgroups_cctbx.txt";
    std::string line;
    std::size_t expected = 0;
    while (std::getline(in, line)) {
        if (line.rfind("group ", 0) == 0) {
            const std::size_t bar = line.find('|');
            std::string s = line.substr(6, bar - 6);
            // The cctbx spelling of the standard setting: no suffix here.
            for (const char* suffix : {" :2", " :H"})
                if (s.size() > 3 && s.substr(s.size() - 3) == suffix) s.resize(s.size() - 3);
            EXPECT_EQ(v.empty() ? 0u : v.back().subgroups.size(), expected);
            v.push_back({s, {}});
            expected = std::stoul(line.substr(bar + 1));
        } else if (line.rfind("sub ", 0) == 0) {
            rotation_set rs;
            std::stringstream ss(line.substr(line.find('|') + 1));
            std::string r;
            while (std::getline(ss, r, ';')) {
                std::istringstream is(r);
                krsl_test::rot9 m{};
                for (int& x : m) is >> x;
                rs.insert(m);
            }
            v.back().subgroups.insert(rs);
        }
    }
    EXPECT_EQ(v.empty() ? 0u : v.back().subgroups.size(), expected);
    return v;
}

rotation_set rotations_of(const symm::space_group_type& g) {
    rotation_set s;
    for (long k = 1; k <= g.multiplicity; ++k) s.insert(krsl_test::rows_of(g.operators(k).rot));
    return s;
}

TEST(TranslationengleicheSubgroups, SmallGroups) {
    const krsl_test::keep_symmetry_state keep;
    std::vector<symm::space_group_type> subs(20);
    int n = 0;
    ktr::array2<int> in("membership", 1, 2, 1, 20, 7);
    symm::get_t_subgroups(group("P -1"), subs, n, in);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(subs[0].multiplicity, 1);
    EXPECT_EQ(subs[1].multiplicity, 2);
    EXPECT_EQ(in(1, 1), 1);
    EXPECT_EQ(in(1, 2), 1);
    EXPECT_EQ(in(2, 1), 0);
    EXPECT_EQ(in(2, 2), 1);
    EXPECT_EQ(in(1, 3), 0);  // columns beyond the subgroups cleared
    EXPECT_EQ(subs[2].multiplicity, 0);

    symm::get_t_subgroups(group("P 2/m"), subs, n);
    EXPECT_EQ(n, 5);
    symm::get_t_subgroups(group("P 1"), subs, n);
    EXPECT_EQ(n, 1);

    // A centred group: every subgroup keeps the centring translation.
    symm::get_t_subgroups(group("C 2/c"), subs, n);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(subs[0].multiplicity, 2);
    for (int k = 0; k < n; ++k) EXPECT_EQ(subs[static_cast<std::size_t>(k)].num_lat, 2) << k;

    // A full list ends the search: membership is then not touched.
    std::vector<symm::space_group_type> one(1);
    ktr::array2<int> untouched("untouched", 1, 8, 1, 1, 7);
    symm::get_t_subgroups(group("C 2/c"), one, n, untouched);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(untouched(2, 1), 7);
}

// Every subgroup of the point group, each once, with the membership of
// every operator of the group (the subgroups list their operators in an
// order of their own).
TEST(TranslationengleicheSubgroups, EverySubgroupOfThePointGroup) {
    const krsl_test::keep_symmetry_state keep;
    const std::vector<subgroup_case> cases = subgroup_cases();
    ASSERT_EQ(cases.size(), 17u);
    for (const subgroup_case& c : cases) {
        const symm::space_group_type g = group(c.symbol);
        std::vector<symm::space_group_type> subs(120);
        ktr::array2<int> in("membership", 1, g.multiplicity, 1, 120, 7);
        int n = 0;
        symm::get_t_subgroups(g, subs, n, in);
        ASSERT_LT(n, 120) << c.symbol;
        std::set<rotation_set> found;
        for (int s = 1; s <= n; ++s) {
            const symm::space_group_type& h = subs[static_cast<std::size_t>(s - 1)];
            EXPECT_EQ(h.num_lat, g.num_lat) << c.symbol;
            EXPECT_EQ(h.multiplicity % g.num_lat, 0) << c.symbol;
            const rotation_set r = rotations_of(h);
            EXPECT_TRUE(found.insert(r).second) << c.symbol << ": subgroup " << s << " twice";
            // Operator i of the group lies in subgroup s exactly when its
            // text is among the subgroup's.
            std::set<std::string> texts;
            for (long k = 1; k <= h.multiplicity; ++k) texts.insert(h.op_symbols(k).trimmed());
            for (long i = 1; i <= g.multiplicity; ++i)
                EXPECT_EQ(in(i, s), static_cast<int>(texts.count(g.op_symbols(i).trimmed()))) << c.symbol << " op " << i << " sub " << s;
        }
        EXPECT_EQ(found, c.subgroups) << c.symbol;
    }
}

// ---- displacement parameters ------------------------------------------------------------------------

using beta6 = std::array<double, 6>;

// The parameters that the relations give for free parameters set to the
// values v (one value per free parameter, in order).
beta6 expand(const ktr::fixed_array1<int, 1, 6>& codes, const ktr::fixed_array1<float, 1, 6>& mult, const beta6& free_values) {
    beta6 b{};
    std::size_t next = 0;
    std::array<double, 6> value_of{};
    for (int i = 1; i <= 6; ++i)
        if (codes(i) == i && mult(i) != 0.0f) value_of[static_cast<std::size_t>(i - 1)] = free_values[next++];
    for (int i = 1; i <= 6; ++i) b[static_cast<std::size_t>(i - 1)] = mult(i) * value_of[static_cast<std::size_t>(codes(i) - 1)];
    return b;
}

// The 72 point operations of m-3m and 6/mmm: the parameters allowed by the
// relations span the space that cctbx finds invariant under the operation.
TEST(DisplacementRelations, EveryPointOperationAgainstCctbx) {
    const krsl_test::keep_symmetry_state keep;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/crystallographic_symmetry/adp_constraints_cctbx.txt");
    ASSERT_TRUE(in.good()) << "missing fixture adp_constraints_cctbx.txt";
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        if (line.rfind("rot ", 0) != 0) continue;
        std::vector<std::string> f;
        std::stringstream ss(line.substr(4));
        std::string x;
        while (std::getline(ss, x, '|')) f.push_back(x);
        ASSERT_EQ(f.size(), 3u);
        symm::mat3_i r;
        std::istringstream rs(f[0]);
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) rs >> r(i, j);
        const int n = std::stoi(f[1]);
        std::vector<beta6> basis;
        std::stringstream bs(f[2]);
        std::string v;
        while (std::getline(bs, v, ';')) {
            std::istringstream is(v);
            beta6 b{};
            for (double& y : b) {
                std::string t;
                is >> t;
                float q = 0.0f;
                krsl_string_utilities::read_fract(t, q);
                y = q;
            }
            basis.push_back(b);
        }
        ASSERT_EQ(static_cast<int>(basis.size()), n);

        ktr::fixed_array1<int, 1, 6> codes;
        ktr::fixed_array1<float, 1, 6> mult;
        symm::sym_b_relations_op(r, codes, mult);
        const std::string where = f[0];
        ASSERT_FALSE(symm::err_symm) << where;
        int free = 0;
        for (int i = 1; i <= 6; ++i) {
            ASSERT_GE(codes(i), 1) << where;
            if (codes(i) != i) {
                // Tied to a free parameter that comes first.
                EXPECT_LT(codes(i), i) << where;
                EXPECT_EQ(codes(codes(i)), codes(i)) << where;
                EXPECT_NE(mult(codes(i)), 0.0f) << where;
            } else if (mult(i) != 0.0f) {
                EXPECT_EQ(mult(i), 1.0f) << where;
                ++free;
            }
        }
        EXPECT_EQ(free, n) << where;
        // Each parameter set from one free value lies in cctbx's space.
        for (int k = 0; k < free; ++k) {
            beta6 e{};
            e[static_cast<std::size_t>(k)] = 1.0;
            std::vector<beta6> rows = basis;
            rows.push_back(expand(codes, mult, e));
            EXPECT_EQ(krsl_test::rank_of(rows), n) << where << " free parameter " << k;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 72);
}

TEST(DisplacementRelations, WorkedCases) {
    const krsl_test::keep_symmetry_state keep;
    const struct {
        const char* op;
        std::array<int, 6> codes;
        std::array<float, 6> mult;
    } cases[] = {
        {"x,y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
        {"-x,-y,z", {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 0, 0}},
        // A four-fold axis along c: beta22 = beta11, beta12, beta13 and
        // beta23 fixed at zero (the rows of beta13 and beta23 are coupled).
        {"-y,x,z", {1, 1, 3, 4, 5, 6}, {1, 1, 1, 0, 0, 0}},
        // A three-fold axis along c in hexagonal axes: beta12 = beta11 / 2.
        {"-y,x-y,z", {1, 1, 3, 1, 5, 6}, {1, 1, 1, 0.5f, 0, 0}},
        // The two-fold axis along a in hexagonal axes: beta12 = beta22 / 2, beta23 = 2 beta13.
        {"x-y,-y,-z", {1, 2, 3, 2, 5, 5}, {1, 1, 1, 0.5f, 1, 2}},
        // A three-fold axis along [111]: one diagonal value, one off-diagonal one.
        {"z,x,y", {1, 1, 1, 4, 4, 4}, {1, 1, 1, 1, 1, 1}},
        {"y,x,-z", {1, 1, 3, 4, 5, 5}, {1, 1, 1, 1, 1, -1}},
    };
    for (const auto& c : cases) {
        ktr::fixed_array1<int, 1, 6> codes;
        ktr::fixed_array1<float, 1, 6> mult;
        symm::sym_b_relations_st(c.op, codes, mult);
        EXPECT_FALSE(symm::err_symm) << c.op;
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(codes(i), c.codes[static_cast<std::size_t>(i - 1)]) << c.op << " " << i;
            EXPECT_FLOAT_EQ(mult(i), c.mult[static_cast<std::size_t>(i - 1)]) << c.op << " " << i;
        }
    }
    // A text that does not read leaves every code undetermined.
    ktr::fixed_array1<int, 1, 6> codes;
    ktr::fixed_array1<float, 1, 6> mult;
    symm::sym_b_relations_st("x,y", codes, mult);
    EXPECT_TRUE(symm::err_symm);
    EXPECT_EQ(codes(1), -1);
}

} // namespace
