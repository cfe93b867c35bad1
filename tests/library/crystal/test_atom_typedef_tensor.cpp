// Symmetry constraints of second-rank tensors at atomic sites
// (krsl_atom_typedef::get_atom_2nd_tensor_ctr): every special position of
// the Wyckoff table against the site-symmetry constraints of cctbx, the
// cases of the classification, new refinement codes and the listing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "library/test_crystallographic_symmetry_groups.h"
#include "library/test_support.h"

namespace atd = krsl_atom_typedef;
namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;

namespace {

struct site_case {
    std::string hall;
    int orbit = 0;
    atd::vec3_sp x;
    std::vector<std::array<int, 9>> rotations;
    std::vector<std::array<double, 6>> basis;
};

std::vector<site_case> site_cases() {
    std::vector<site_case> v;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/atom_typedef/site_tensor_constraints_cctbx.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line.substr(line.find(' ') + 1));
        if (line.rfind("site ", 0) == 0) {
            site_case c;
            const std::string rest = line.substr(5);
            const std::size_t b1 = rest.find('|'), b2 = rest.find('|', b1 + 1);
            c.hall = rest.substr(0, b1);
            c.orbit = std::stoi(rest.substr(b1 + 1, b2 - b1 - 1));
            std::istringstream xs(rest.substr(b2 + 1));
            for (long i = 1; i <= 3; ++i) xs >> c.x(i);
            c.x = krsl_math_general::modulo_lat(c.x);  // the stabiliser search expects a point of the cell
            v.push_back(c);
        } else if (line.rfind("rot ", 0) == 0) {
            std::array<int, 9> r{};
            for (int& e : r) s >> e;
            v.back().rotations.push_back(r);
        } else if (line.rfind("basis ", 0) == 0) {
            std::array<double, 6> b{};
            for (double& e : b) s >> e;
            v.back().basis.push_back(b);
        }
    }
    return v;
}

struct result {
    atd::tensor6 values, multipliers;
    atd::codes6 codes;
    int last = 0;
};

// The constraints at x with codes 0, multipliers 1 and last code 0.
result constrain(const symm::space_group_type& g, const atd::vec3_sp& x, const atd::tensor6& values,
                 std::optional<int> order = std::nullopt, std::optional<krsl_math_general::cvec_view<int>> ops = std::nullopt) {
    result r;
    r.values = values;
    r.multipliers = atd::tensor6{1, 1, 1, 1, 1, 1};
    atd::get_atom_2nd_tensor_ctr(x, r.values, g, r.last, r.codes, r.multipliers, order, ops);
    return r;
}

symm::space_group_type group_of(const std::string& hall) {
    const krsl_test::built_group b = krsl_test::from_hall(hall);
    EXPECT_FALSE(b.error) << hall << ": " << b.message;
    return b.group;
}

} // namespace

// For every special position: the number of independent components is
// cctbx's, and every tensor of cctbx's basis is left as it is (so the
// constrained tensors are exactly those the site symmetry leaves invariant).
// The stabiliser of the group gives the same constraints as the operators
// of the site-symmetry group given by their numbers.
TEST(TensorConstraints, EveryWyckoffPositionAgainstCctbx) {
    const krsl_test::keep_symmetry_state keep;
    const std::vector<site_case> cases = site_cases();
    ASSERT_GT(cases.size(), 1700u);
    std::string last_hall;
    symm::space_group_type g;
    for (const site_case& c : cases) {
        if (c.hall != last_hall) {
            g = group_of(c.hall);
            last_hall = c.hall;
        }
        const std::string what = c.hall + " orbit " + std::to_string(c.orbit);
        // The operators of the site group by their rotations.
        std::vector<int> ops{1};
        for (const auto& r : c.rotations) {
            if (r == std::array<int, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}) continue;
            for (long k = 1; k <= g.multiplicity; ++k)
                if (krsl_test::rows_of(g.operators(k).rot) == r) {
                    ops.push_back(static_cast<int>(k));
                    break;
                }
        }
        ASSERT_EQ(ops.size(), c.rotations.size()) << what;
        const result found = constrain(g, c.x, atd::tensor6{0.1f, 0.2f, 0.3f, 0.04f, 0.05f, 0.06f});
        const result given = constrain(g, c.x, atd::tensor6{0.1f, 0.2f, 0.3f, 0.04f, 0.05f, 0.06f},
                                       static_cast<int>(ops.size()), krsl_math_general::cvec_view<int>(ops));
        std::set<int> distinct;
        for (long i = 1; i <= 6; ++i) {
            EXPECT_EQ(found.codes(i), given.codes(i)) << what;
            EXPECT_EQ(found.multipliers(i), given.multipliers(i)) << what;
            if (found.codes(i) != 0) distinct.insert(found.codes(i));
        }
        EXPECT_EQ(distinct.size(), c.basis.size()) << what;
        EXPECT_EQ(found.last, 6) << what;
        for (const auto& b : c.basis) {
            atd::tensor6 t;
            for (long i = 1; i <= 6; ++i) t(i) = static_cast<float>(b[static_cast<std::size_t>(i - 1)]);
            const result r = constrain(g, c.x, t);
            for (long i = 1; i <= 6; ++i) EXPECT_NEAR(r.values(i), t(i), 1e-6f) << what << " component " << i;
        }
    }
}

TEST(TensorConstraints, CasesOfTheClassification) {
    const krsl_test::keep_symmetry_state keep;
    // A general position: nothing tied, a new code for every component.
    const symm::space_group_type p1 = group_of("P 1");
    result r;
    r.values = atd::tensor6{1, 2, 3, 4, 5, 6};
    r.multipliers = atd::tensor6{1, 1, 1, 1, 1, 1};
    r.last = 10;
    atd::get_atom_2nd_tensor_ctr({0.1f, 0.2f, 0.3f}, r.values, p1, r.last, r.codes, r.multipliers);
    EXPECT_EQ(r.codes, (atd::codes6{11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(r.last, 16);
    EXPECT_EQ(r.values, (atd::tensor6{1, 2, 3, 4, 5, 6}));
    // A two-fold axis along b (P 2, site 1a): abc0e0.
    const symm::space_group_type p2 = group_of("P 2y");
    r = constrain(p2, {0, 0.3f, 0}, atd::tensor6{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(r.multipliers, (atd::tensor6{1, 1, 1, 0, 1, 0}));
    EXPECT_EQ(r.values, (atd::tensor6{1, 2, 3, 0, 5, 0}));
    EXPECT_EQ(r.codes, (atd::codes6{1, 2, 3, 0, 5, 0}));
    // A site of cubic symmetry (P m -3 m, 1a): aaa000; codes 2 to 6 handed
    // out and then dropped.
    const symm::space_group_type pm3m = group_of("-P 4 2 3");
    r.values = atd::tensor6{1, 2, 3, 4, 5, 6};
    r.multipliers = atd::tensor6{1, 1, 1, 1, 1, 1};
    r.codes = atd::codes6{};
    r.last = 10;
    atd::get_atom_2nd_tensor_ctr({0, 0, 0}, r.values, pm3m, r.last, r.codes, r.multipliers);
    EXPECT_EQ(r.codes, (atd::codes6{11, 11, 11, 0, 0, 0}));
    EXPECT_EQ(r.values, (atd::tensor6{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(r.last, 16);
    // A three-fold axis in hexagonal axes (P 3, 1a): aaca00, T12 = T11/2.
    const symm::space_group_type p3 = group_of("P 3");
    r = constrain(p3, {0, 0, 0.2f}, atd::tensor6{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(r.multipliers, (atd::tensor6{1, 1, 1, 0.5f, 0, 0}));
    EXPECT_EQ(r.values, (atd::tensor6{1, 1, 3, 0.5f, 0, 0}));
    EXPECT_EQ(r.codes, (atd::codes6{1, 1, 3, 1, 0, 0}));
    // A two-fold axis along [110] (P 4 2 2, x, x, 0): aacdee with T23 = -T13,
    // the tied component keeping the code of the other.
    const symm::space_group_type p422 = group_of("P 4 2");
    r = constrain(p422, {0.3f, 0.3f, 0}, atd::tensor6{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(r.multipliers, (atd::tensor6{1, 1, 1, 1, 1, -1}));
    EXPECT_EQ(r.values, (atd::tensor6{1, 1, 3, 4, 5, -5}));
    EXPECT_EQ(r.codes, (atd::codes6{1, 1, 3, 4, 5, 5}));
}

TEST(TensorConstraints, GivenOperatorsAndListing) {
    const krsl_test::keep_symmetry_state keep;
    const krsl_test::scoped_value<bool, ktr::message_text> pair(atd::err_atmd, atd::err_atmd_mess);
    const symm::space_group_type pm3m = group_of("-P 4 2 3");
    // The identity alone, given with its count: no constraint at the origin.
    const std::vector<int> identity{1};
    result r = constrain(pm3m, {0, 0, 0}, atd::tensor6{1, 2, 3, 4, 5, 6}, 1, krsl_math_general::cvec_view<int>(identity));
    EXPECT_EQ(r.values, (atd::tensor6{1, 2, 3, 4, 5, 6}));
    // Only the count given: the stabiliser is searched.
    r = constrain(pm3m, {0, 0, 0}, atd::tensor6{1, 2, 3, 4, 5, 6}, 1);
    EXPECT_EQ(r.values, (atd::tensor6{1, 1, 1, 0, 0, 0}));
    krsl_test::scoped_folder dir;
    const std::string file = dir.path("tensor.txt");
    ASSERT_EQ(ktr::open_unit(51, file, "replace"), 0);
    atd::tensor6 v{1, 2, 3, 4, 5, 6}, m{1, 1, 1, 1, 1, 1};
    atd::codes6 c{};
    int last = 0;
    const symm::space_group_type p2 = group_of("P 2y");
    atd::get_atom_2nd_tensor_ctr({0, 0.3f, 0}, v, p2, last, c, m, std::nullopt, std::nullopt, 51);
    ktr::close_unit(51);
    EXPECT_EQ(krsl_test::slurp(file),
              "     Codes on TensVal       :      1    2    3    0    5    0\n"
              "     Codes and multipliers:  a b c 0 e 0   1.000  1.000  1.000  0.000  1.000  0.000\n"
              "     Tensor_TOT matrix:  \n"
              "                           34.0000      0.0000      6.0000\n"
              "                            0.0000     26.0000      0.0000\n"
              "                            6.0000      0.0000     22.0000\n");
    // More operators than the site group can hold: reported, nothing changed.
    std::vector<int> many(49, 1);
    atd::init_err_atmd();
    r = constrain(pm3m, {0, 0, 0}, atd::tensor6{1, 2, 3, 4, 5, 6}, 49, krsl_math_general::cvec_view<int>(many));
    EXPECT_TRUE(atd::err_atmd);
    EXPECT_EQ(r.values, (atd::tensor6{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(r.last, 0);  // no code handed out by a refused call
    // Operator numbers outside the group's list: reported, nothing changed
    // (the rotation of a number past the list was read before).
    const int past = pm3m.multiplicity + 1;
    const struct {
        std::vector<int> ops;
        int refused;
    } cases[] = {{{1, past}, past}, {{1, 0}, 0}, {{-3, 2}, -3}};
    for (const auto& k : cases) {
        atd::init_err_atmd();
        r = constrain(pm3m, {0, 0, 0}, atd::tensor6{1, 2, 3, 4, 5, 6}, 2, krsl_math_general::cvec_view<int>(k.ops));
        EXPECT_TRUE(atd::err_atmd) << k.refused;
        EXPECT_EQ(atd::err_atmd_mess.trimmed(), " Get_Atom_2nd_Tensor_Ctr: operator number " + std::to_string(k.refused) +
                                                    " given, the group has " + std::to_string(pm3m.multiplicity) +
                                                    " operators");
        EXPECT_EQ(r.values, (atd::tensor6{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(r.codes, (atd::codes6{0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(r.last, 0);
    }
    // The last valid number is taken.
    const std::vector<int> edge{1, pm3m.multiplicity};
    atd::init_err_atmd();
    r = constrain(pm3m, {0, 0, 0}, atd::tensor6{1, 2, 3, 4, 5, 6}, 2, krsl_math_general::cvec_view<int>(edge));
    EXPECT_FALSE(atd::err_atmd);
    EXPECT_EQ(r.last, 6);
}
