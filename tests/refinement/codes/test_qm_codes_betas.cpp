// Site constraints on anisotropic displacement parameters: the summed test
// tensor and the pattern of ties for the stabilisers of the common site
// symmetries (worked on by hand: 2-fold axes along a, b, c, [110], [1-10],
// [011] and the hexagonal a and b, mirrors, 222, 4, 3 on hexagonal axes, 3
// along [111], 23), the numbers handed out, the ties to a fixed beta, and the
// betas of an isotropic B.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"
#include "refinement/test_refinement_support.h"

namespace {

namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;
using krsl_math_3d::vec3_sp;
using six = std::array<float, 6>;

// The summed tensor as the trace listing gives it: the three rows after
// "Beta_TOT matrix:", elements (1,1), (2,2), (3,3), (1,2), (1,3), (2,3).
six listed_tensor(const std::string& listing) {
    const std::size_t at = listing.find("Beta_TOT matrix:");
    six t{};
    if (at == std::string::npos) return t;
    std::istringstream rows(listing.substr(listing.find('\n', at) + 1));
    float m[3][3] = {};
    for (auto& r : m) rows >> r[0] >> r[1] >> r[2];
    t = {m[0][0], m[1][1], m[2][2], m[0][1], m[0][2], m[1][2]};
    return t;
}

TEST(BetaConstraints, WorkedStabilisers) {
    struct row {
        const char* what;
        const char* group;
        vec3_sp x;
        six tensor;   // the sum over the stabiliser
        six expected; // codes from (21, 31, 41, 51, 61, 71)
    };
    // Hexagonal groups on hexagonal axes; the point's stabiliser is the one named.
    const row rows[] = {
        {"identity only", "P 1", {0.1f, 0.2f, 0.3f}, {17, 13, 11, 7, 3, 5}, {21, 31, 41, 51, 61, 71}},
        {"1 and -1", "P -1", {0.0f, 0.0f, 0.0f}, {34, 26, 22, 14, 6, 10}, {21, 31, 41, 51, 61, 71}},
        {"2 along c", "P 1 1 2", {0.0f, 0.0f, 0.3f}, {34, 26, 22, 14, 0, 0}, {21, 31, 41, 51, 0, 0}},
        {"mirror normal to c", "P 1 1 m", {0.1f, 0.2f, 0.0f}, {34, 26, 22, 14, 0, 0}, {21, 31, 41, 51, 0, 0}},
        {"2 along b", "P 1 2 1", {0.0f, 0.3f, 0.0f}, {34, 26, 22, 0, 6, 0}, {21, 31, 41, 0, 61, 0}},
        {"2 along a", "P 2 1 1", {0.3f, 0.0f, 0.0f}, {34, 26, 22, 0, 0, 10}, {21, 31, 41, 0, 0, 71}},
        {"222", "P 2 2 2", {0.0f, 0.0f, 0.0f}, {68, 52, 44, 0, 0, 0}, {21, 31, 41, 0, 0, 0}},
        {"mm2", "P m m 2", {0.0f, 0.0f, 0.3f}, {68, 52, 44, 0, 0, 0}, {21, 31, 41, 0, 0, 0}},
        {"4 along c", "P 4", {0.0f, 0.0f, 0.3f}, {60, 60, 44, 0, 0, 0}, {21, 21, 41, 0, 0, 0}},
        {"2 along [110]", "P 4 2 2", {0.2f, 0.2f, 0.0f}, {30, 30, 22, 14, -2, 2}, {21, 21, 41, 51, 61, -61}},
        {"2 along [1-10]", "P 4 2 2", {0.2f, -0.2f, 0.0f}, {30, 30, 22, 14, 8, 8}, {21, 21, 41, 51, 61, 61}},
        {"3 along c, hexagonal", "P 3", {0.0f, 0.0f, 0.3f}, {46, 46, 33, 23, 0, 0}, {21, 21, 41, 20.5f, 0, 0}},
        {"2 along a, hexagonal", "P 3 2 1", {0.3f, 0.0f, 0.0f}, {33, 26, 22, 13, 5, 10}, {21, 31, 41, 30.5f, 70.5f, 71}},
        {"2 along b, hexagonal", "P 3 2 1", {0.0f, 0.3f, 0.0f}, {34, 29, 22, 17, 6, 3}, {21, 31, 41, 20.5f, 61, 60.5f}},
        {"3 along [111]", "P 2 3", {0.2f, 0.2f, 0.2f}, {41, 41, 41, 15, 15, 15}, {21, 21, 21, 51, 51, 51}},
        {"23", "P 2 3", {0.0f, 0.0f, 0.0f}, {164, 164, 164, 0, 0, 0}, {21, 21, 21, 0, 0, 0}},
        {"2 along [011]", "P 4 3 2", {0.0f, 0.2f, 0.2f}, {34, 24, 24, 4, -4, 10}, {21, 31, 31, 51, -51, 71}},
    };
    krsl_test::scoped_folder dir;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        symm::space_group_type g;
        symm::set_spacegroup(r.group, g);
        ASSERT_FALSE(symm::err_symm) << r.group;
        six betas{0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
        six codes{21, 31, 41, 51, 61, 71};
        int maxcode = 7;
        const int unit = 41;
        ASSERT_EQ(ktr::open_unit(unit, dir.path("trace.txt"), "replace"), 0);
        quelmark_codes::get_atombet_ctr(r.x, betas, g, maxcode, codes, nullptr, nullptr, nullptr, &unit);
        ktr::close_unit(unit);
        const six t = listed_tensor(krsl_test::slurp(dir.path("trace.txt")));
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(t[i], r.tensor[i], 1e-3f) << "tensor element " << i + 1;
            EXPECT_FLOAT_EQ(codes[i], r.expected[i]) << "beta " << i + 1;
        }
        EXPECT_EQ(maxcode, 7);
    }
}

// Values symmetrised with the codes, numbers handed out first, and the ties
// to a fixed beta.
TEST(BetaConstraints, CodesAndValues) {
    struct row {
        const char* what;
        const char* group;
        vec3_sp x;
        six codes;
        int maxcode;
        six expected;
        int maxcode_after;
        six betas_after; // from betas (0.01, 0.02, 0.03, 0.004, 0.005, 0.006)
    };
    const six b{0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    const row rows[] = {
        {"nothing refined", "P 4", {0, 0, 0.3f}, {0, 0, 0, 0, 0, 0}, 7, {0, 0, 0, 0, 0, 0}, 7, b},
        {"general position: multipliers 1", "P 1", {0.1f, 0.2f, 0.3f}, {41.5f, -42, 0, 0, 0, 0}, 7,
         {41, 41, 0, 0, 0, 0}, 7, b},
        {"numbers before the pattern", "P 2 3", {0, 0, 0}, {1, 1, 1, 1, 1, 1}, 10, {111, 111, 111, 0, 0, 0}, 16,
         {0.01f, 0.01f, 0.01f, 0, 0, 0}},
        // beta22 follows beta11, which is fixed: beta22 stays fixed
        {"tied to a fixed beta", "P 4", {0, 0, 0.3f}, {0, 31, 41, 0, 0, 0}, 7, {0, 0, 41, 0, 0, 0}, 7,
         {0.01f, 0.01f, 0.03f, 0, 0, 0}},
        // beta22 follows beta11, which is refined: beta22 moves with it even
        // though its own code is 0, or the tensor would leave the fourfold
        // symmetry of the site
        {"unrefined beta tied to a refined one", "P 4", {0, 0, 0.3f}, {21, 0, 41, 0, 0, 0}, 7,
         {21, 21, 41, 0, 0, 0}, 7, {0.01f, 0.01f, 0.03f, 0, 0, 0}},
        {"unrefined off-diagonal tied to a refined one", "P 4 2 2", {0.2f, 0.2f, 0}, {21, 0, 41, 51, 61, 0}, 7,
         {21, 21, 41, 51, 61, -61}, 7, {0.01f, 0.01f, 0.03f, 0.004f, 0.005f, -0.005f}},
        {"half of beta11 on hexagonal axes", "P 6", {0, 0, 0.3f}, {21, 31, 41, 51, 61, 71}, 7,
         {21, 21, 41, 20.5f, 0, 0}, 7, {0.01f, 0.01f, 0.03f, 0.005f, 0, 0}},
        {"opposite off-diagonal", "P 4 2 2", {0.2f, 0.2f, 0}, {21, 31, 41, 51, 61, 71}, 7,
         {21, 21, 41, 51, 61, -61}, 7, {0.01f, 0.01f, 0.03f, 0.004f, 0.005f, -0.005f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        symm::space_group_type g;
        symm::set_spacegroup(r.group, g);
        six betas = b;
        six codes = r.codes;
        int maxcode = r.maxcode;
        quelmark_codes::get_atombet_ctr(r.x, betas, g, maxcode, codes);
        for (int i = 0; i < 6; ++i) {
            EXPECT_FLOAT_EQ(codes[i], r.expected[i]) << "code " << i + 1;
            EXPECT_FLOAT_EQ(betas[i], r.betas_after[i]) << "beta " << i + 1;
        }
        EXPECT_EQ(maxcode, r.maxcode_after);
    }
}

// A stabiliser given by the caller is used as given: the identity alone
// leaves a site of P 4 free.
TEST(BetaConstraints, GivenStabiliser) {
    symm::space_group_type g;
    symm::set_spacegroup("P 4", g);
    six betas{0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    six codes{21, 31, 41, 51, 61, 71};
    int maxcode = 7;
    const int order = 1, ptr[1] = {1};
    const float atr[3] = {0, 0, 0};
    quelmark_codes::get_atombet_ctr({0, 0, 0.3f}, betas, g, maxcode, codes, &order, ptr, atr);
    EXPECT_FLOAT_EQ(codes[1], 31.0f);
    EXPECT_FLOAT_EQ(codes[3], 51.0f);
}

TEST(BetaConstraints, BetasFromIsotropicB) {
    struct row {
        vec3_sp lengths, angles;
        float code;
        six betas, codes;
    };
    // A hexagonal cell: G*(1,1) = 4/(3 a^2), G*(1,2) = 2/(3 a^2).
    const float a = 3.0f, hex11 = 0.25f * 0.8f * 4.0f / (3.0f * a * a);
    const row rows[] = {
        {{4, 4, 4}, {90, 90, 90}, 41, {0.0125f, 0.0125f, 0.0125f, 0, 0, 0}, {41, 1, 1, 1, 1, 1}},
        {{4, 4, 4}, {90, 90, 90}, 0, {0.0125f, 0.0125f, 0.0125f, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {{a, a, 5}, {90, 90, 120}, -0.5f, {hex11, hex11, 0.2f / 25.0f, hex11 / 2, 0, 0},
         {-0.5f, 1, 1, 1, 1, 1}},
    };
    auto keep = krsl_test::scoped_value(quelmark_params::cellp(1));
    for (const row& r : rows) {
        krsl_crystal_metrics::set_crystal_cell(r.lengths, r.angles, quelmark_params::cellp(1));
        six betas{}, codes{};
        quelmark_codes::get_betas_from_biso(1, 0.8f, r.code, betas, codes);
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(betas[i], r.betas[i], 1e-6f) << "beta " << i + 1;
            EXPECT_FLOAT_EQ(codes[i], r.codes[i]) << "code " << i + 1;
        }
    }
}

} // namespace
