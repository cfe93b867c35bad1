// The irreducible representations of the little groups against an
// independent computation (spgrep, by another method: the committed fixture
// of tests/fixtures/irreps/): for the standard setting of every group at
// k = 0 and at the special points of the fixture, the order of the little
// co-group, and the irreps as a multiset of dimensions and characters,
// compared operator by operator after the translation phase.
#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "irreps/irreps_spgrep_fixture.h"
#include "irreps/karep/test_irreps_support.h"

namespace {

namespace fx = irreps_spgrep_fixture;

const std::string fixture_path = std::string(KRSL_FIXTURE_DIR) + "/irreps/little_group_irreps_spgrep.txt";

// The characters of irrep n of the result at the operators of the block, in
// the block's order, with the phase of the lattice vector between the two
// representatives of each rotation; false when a rotation of the block is
// not in the result.
bool characters_at_block_ops(const fx::block_type& b, int n, std::vector<std::complex<double>>& chars) {
    chars.clear();
    for (const fx::op_type& o : b.ops) {
        int rot[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) rot[i][j] = o.rot[static_cast<std::size_t>(3 * i + j)];
        const int op = irreps_test::operator_with_rotation(rot);
        if (op == 0) return false;
        // chi(R, t_block) = chi(R, t_ours) exp(2 pi i k.(t_block - t_ours)).
        double kl = 0.0;
        for (std::size_t i = 0; i < 3; ++i)
            kl += b.k[i] * (o.t24[i] / 24.0 - karep_proc::t(static_cast<long>(i) + 1, op));
        chars.push_back(irreps_test::character_of(n, op) * std::polar(1.0, 2.0 * M_PI * kl));
    }
    return true;
}

TEST(KarmodSpgrep, IrrepsOfEveryBlockOfTheFixture) {
    const fx::fixture_type f = fx::read(fixture_path);
    ASSERT_EQ(f.error, "");
    ASSERT_GT(f.blocks.size(), 230u);
    krsl_test::scoped_folder folder;
    irreps_test::open_listing(folder.path("spgrep.dvk"));
    for (const fx::block_type& b : f.blocks) {
        const std::string context = "group " + std::to_string(b.group) + " (" + b.hall + ") at k = (" +
                                    std::to_string(b.k[0]) + ", " + std::to_string(b.k[1]) + ", " +
                                    std::to_string(b.k[2]) + "), fixture line " + std::to_string(b.line);
        const krsl_math_3d::vec3_sp k{static_cast<float>(b.k[0]), static_cast<float>(b.k[1]),
                                     static_cast<float>(b.k[2])};
        karep_proc::karep(irreps_test::listing_unit, k, 0, "SP", std::to_string(b.group), 0, false);
        ASSERT_EQ(karep_proc::ngk, static_cast<int>(b.ops.size())) << context;
        ASSERT_EQ(karep_proc::nreps, static_cast<int>(b.irreps.size())) << context;
        std::vector<bool> used(b.irreps.size(), false);
        for (int n = 1; n <= karep_proc::nreps; ++n) {
            std::vector<std::complex<double>> chars;
            ASSERT_TRUE(characters_at_block_ops(b, n, chars)) << context << ": a rotation of the fixture is not in G_k";
            bool matched = false;
            for (std::size_t m = 0; m < b.irreps.size() && !matched; ++m) {
                if (used[m] || b.irreps[m].dim != karep_proc::idim(n)) continue;
                bool same = true;
                for (std::size_t i = 0; i < chars.size() && same; ++i)
                    same = std::abs(chars[i] - b.irreps[m].chars[i]) < 1.0e-3;
                if (same) used[m] = matched = true;
            }
            EXPECT_TRUE(matched) << context << ": irrep " << n << " of dimension " << karep_proc::idim(n)
                                 << " matches no irrep of the fixture";
        }
    }
    irreps_test::close_listing();
}

} // namespace
