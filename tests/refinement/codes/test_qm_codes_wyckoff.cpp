// Site constraints against an independent crystallographic library: for a
// representative point of every Wyckoff position of the 230 standard
// settings, the shifts that the constrained codes of x, y, z and of the six
// betas allow are exactly the shifts the site symmetry allows (the basis of
// the allowed position and tensor shifts was generated once with cctbx,
// tests/fixtures/site_constraints/make_wyckoff_constraints.py).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "codes/QM_Codes.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
using krsl_math_3d::vec3_sp;

struct site_record {
    std::vector<std::string> group_operators; // on the first site of a group
    int number = 0;
    std::string hall;
    int order = 0;
    std::string letter;
    vec3_sp x;
    int npos = 0, nadp = 0;
    std::vector<double> pos_basis, adp_basis; // npos vectors of 3, nadp vectors of 6
};

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> f;
    std::size_t a = 0;
    for (std::size_t b; (b = line.find(sep, a)) != std::string::npos; a = b + 1) f.push_back(line.substr(a, b - a));
    f.push_back(line.substr(a));
    return f;
}

std::vector<double> numbers(const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    for (double d; in >> d;) v.push_back(d);
    return v;
}

std::vector<site_record> read_fixture() {
    const std::string text = krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/site_constraints/wyckoff_constraints.txt");
    std::vector<site_record> sites;
    std::istringstream lines(text);
    std::vector<std::string> group_ops;
    for (std::string line; std::getline(lines, line);) {
        const auto f = split(line, '|');
        if (f.size() == 4 && f[0] == "G") {
            group_ops = split(f[3], ';');
            continue;
        }
        if (f.size() != 9) continue;
        site_record s;
        s.group_operators.swap(group_ops);
        s.number = std::stoi(f[0]);
        s.hall = f[1];
        s.order = std::stoi(f[2]);
        s.letter = f[3];
        const auto x = numbers(f[4]);
        for (long i = 1; i <= 3; ++i) s.x(i) = static_cast<float>(x.at(i - 1));
        s.npos = std::stoi(f[5]);
        s.pos_basis = numbers(f[6]);
        s.nadp = std::stoi(f[7]);
        s.adp_basis = numbers(f[8]);
        sites.push_back(s);
    }
    return sites;
}

// The group of the number in this library's standard setting holds every
// operator of the independent library's standard setting (same settings,
// so the points of the fixture are points of the same sites).
bool same_setting(const symm::space_group_type& g, const std::vector<std::string>& ops) {
    for (const std::string& t : ops) {
        krsl_math_3d::mat3_i r;
        vec3_sp tr;
        symm::read_xsym(t, 1, r, &tr, false);
        bool found = false;
        for (long k = 1; k <= g.multiplicity && !found; ++k) {
            const auto& op = g.operators(k);
            bool same = true;
            for (long i = 1; i <= 3; ++i) {
                const float d = op.tr(i) - tr(i);
                if (std::fabs(d - std::round(d)) > 1e-4f) same = false;
                for (long j = 1; j <= 3; ++j)
                    if (op.rot(i, j) != r(i, j)) same = false;
            }
            found = same;
        }
        if (!found) return false;
    }
    return true;
}

// The rank of the columns (each of length n) by elimination with pivoting.
int rank(std::vector<std::vector<double>> cols, std::size_t n) {
    int r = 0;
    for (std::size_t row = 0; row < n && !cols.empty(); ++row) {
        std::size_t best = cols.size();
        double big = 1e-6;
        for (std::size_t c = static_cast<std::size_t>(r); c < cols.size(); ++c)
            if (std::fabs(cols[c][row]) > big) big = std::fabs(cols[best = c][row]);
        if (best == cols.size()) continue;
        std::swap(cols[static_cast<std::size_t>(r)], cols[best]);
        const auto& p = cols[static_cast<std::size_t>(r)];
        for (std::size_t c = static_cast<std::size_t>(r) + 1; c < cols.size(); ++c) {
            const double f = cols[c][row] / p[row];
            for (std::size_t k = 0; k < n; ++k) cols[c][k] -= f * p[k];
        }
        ++r;
    }
    return r;
}

// The columns of the shifts that codes allow: one column per parameter
// number, component i moved by the multiplier of code i.
std::vector<std::vector<double>> code_columns(const float* codes, std::size_t n) {
    std::vector<int> seen;
    std::vector<std::vector<double>> cols;
    for (std::size_t i = 0; i < n; ++i) {
        const float c = codes[i];
        const int num = static_cast<int>(std::fabs(c) / 10.0f);
        if (num == 0) continue;
        std::size_t k = 0;
        while (k < seen.size() && seen[k] != num) ++k;
        if (k == seen.size()) {
            seen.push_back(num);
            cols.emplace_back(n, 0.0);
        }
        cols[k][i] = (c < 0 ? -1.0 : 1.0) * (std::fabs(c) - 10.0 * num);
    }
    return cols;
}

std::vector<std::vector<double>> basis_columns(const std::vector<double>& b, int count, std::size_t n) {
    std::vector<std::vector<double>> cols;
    for (int k = 0; k < count; ++k) cols.emplace_back(b.begin() + k * static_cast<long>(n), b.begin() + (k + 1) * static_cast<long>(n));
    return cols;
}

// The codes span the expected space: as many independent parameters, and no
// shift outside it.
bool same_space(const std::vector<std::vector<double>>& got, const std::vector<std::vector<double>>& expected,
                std::size_t n) {
    auto both = got;
    both.insert(both.end(), expected.begin(), expected.end());
    const int re = rank(expected, n);
    return rank(got, n) == re && rank(both, n) == re && static_cast<int>(got.size()) == re;
}

TEST(SiteConstraintsAgainstIndependentLibrary, EveryWyckoffPosition) {
    const auto sites = read_fixture();
    ASSERT_GT(sites.size(), 1700u) << "fixture missing or short";
    std::string pos_failures, adp_failures, value_failures;
    int groups_seen = 0, last = 0;
    symm::space_group_type g;
    for (const site_record& s : sites) {
        if (s.number != last) {
            symm::set_spacegroup(std::to_string(s.number), g);
            ASSERT_FALSE(symm::err_symm) << s.number;
            ASSERT_EQ(g.multiplicity, s.order) << s.number << " " << s.hall;
            ASSERT_EQ(s.group_operators.size(), static_cast<std::size_t>(s.order)) << s.number;
            ASSERT_TRUE(same_setting(g, s.group_operators)) << s.number << " " << s.hall;
            last = s.number;
            ++groups_seen;
        }
        const std::string where = std::to_string(s.number) + s.letter + " ";

        vec3_sp pc{21.0f, 31.0f, 41.0f};
        int maxcode = 7;
        quelmark_codes::get_atompos_ctr(s.x, g, maxcode, pc);
        const float pcodes[3] = {pc(1), pc(2), pc(3)};
        if (!same_space(code_columns(pcodes, 3), basis_columns(s.pos_basis, s.npos, 3), 3)) pos_failures += where;

        std::array<float, 6> bc{21, 31, 41, 51, 61, 71};
        // A generic tensor, symmetrised with the codes, must lie in the
        // allowed space.
        std::array<float, 6> betas{0.011f, 0.017f, 0.023f, 0.0031f, 0.0043f, 0.0057f};
        maxcode = 7;
        quelmark_codes::get_atombet_ctr(s.x, betas, g, maxcode, bc);
        const auto expected = basis_columns(s.adp_basis, s.nadp, 6);
        if (!same_space(code_columns(bc.data(), 6), expected, 6)) adp_failures += where;
        auto with_value = expected;
        with_value.emplace_back(betas.begin(), betas.end());
        if (rank(with_value, 6) != rank(expected, 6)) value_failures += where;
    }
    EXPECT_EQ(groups_seen, 230);
    EXPECT_TRUE(pos_failures.empty()) << "positions: " << pos_failures;
    EXPECT_TRUE(adp_failures.empty()) << "betas: " << adp_failures;
    EXPECT_TRUE(value_failures.empty()) << "symmetrised betas: " << value_failures;
}

} // namespace

namespace {

// Every point of the orbit of every special position of the 230 standard
// settings, not only its first representative (the allowed shifts of each
// point from cctbx, tools/gen_site_orbits_cctbx.py): the ties are a property
// of the site's stabiliser, so they hold at 2x,x,z of the hexagonal mm2 sites
// (y = x/2) and at x,-x,-x of the cubic .3m sites (z tied) as at the first
// point, and in any order of the stabiliser's elements.
TEST(SiteConstraintsAgainstIndependentLibrary, EveryPointOfEverySpecialOrbit) {
    const std::string text =
        krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/site_constraints/orbit_constraints.txt");
    std::istringstream lines(text);
    std::string failures;
    int points = 0, last = 0, bad = 0;
    symm::space_group_type g;
    for (std::string line; std::getline(lines, line);) {
        const auto f = split(line, '|');
        if (f.size() != 5) continue;
        const int number = std::stoi(f[0]);
        if (number != last) {
            symm::set_spacegroup(std::to_string(number), g);
            ASSERT_FALSE(symm::err_symm) << number;
            last = number;
        }
        const auto xv = numbers(f[2]);
        vec3_sp x;
        for (long i = 1; i <= 3; ++i) x(i) = static_cast<float>(xv.at(static_cast<std::size_t>(i - 1)));
        vec3_sp pc{21.0f, 31.0f, 41.0f};
        int maxcode = 7;
        quelmark_codes::get_atompos_ctr(x, g, maxcode, pc);
        const float codes[3] = {pc(1), pc(2), pc(3)};
        if (!same_space(code_columns(codes, 3), basis_columns(numbers(f[4]), std::stoi(f[3]), 3), 3) &&
            ++bad <= 40)
            failures += f[0] + f[1] + "(" + f[2] + ") ";
        ++points;
    }
    EXPECT_GT(points, 10000) << "fixture missing or short";
    EXPECT_EQ(bad, 0) << failures;
}

} // namespace
