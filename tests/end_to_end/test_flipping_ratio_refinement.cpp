// The flipping-ratio example run as a user runs it: quelmark ni_flip in a
// folder of its own with the shipped control file and its ratios
// (a ferromagnet whose Ni2+ magnetisation density is one d orbital, type
// QUAD with the tabulated <j0>, <j2>, <j4> of the ion and a local frame
// turned about a, in P 4/m; the ratios made by
// tools/gen_ni_flipping_ratios.py from the multipole expansion of the
// orbital density, with seeded noise).  The run ends normally, and the
// orbital's population (the moment) and its d(z2) amplitude, started at 1.2
// and 0.4, reach the generating 1.70 and 0.60 within three standard
// deviations with a chi-square near 1.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class FlippingRatioRefinement : public krsl_test::folder_test {};

// The final value and standard deviation of a refined parameter by its
// symbolic name, from the last block of the listing
// ("  ->  Parameter number    1 :    FF1_Ni2     1.7001170    ( +/-    0.16740497E-02 )").
struct refined_value {
    float value = 0.0f, sigma = -1.0f;
};
refined_value final_value(const std::vector<std::string>& out, const std::string& name) {
    refined_value v;
    for (const std::string& line : out) {
        const auto at = line.find(" " + name + " ");
        const auto open = line.find("( +/-"), close = line.rfind(')');
        if (line.find("Parameter number") == std::string::npos || at == std::string::npos ||
            open == std::string::npos || close == std::string::npos || open < at || close < open)
            continue;
        const std::size_t from = at + name.size() + 1;
        if (krsl_text_records::read_free(line.substr(from, open - from), v.value) != 0 ||
            krsl_text_records::read_free(line.substr(open + 5, close - open - 5), v.sigma) != 0)
            v = refined_value{};
    }
    return v;
}

TEST_F(FlippingRatioRefinement, RunEndsNormallyAndReachesTheGeneratingOrbital) {
    for (const char* f : {"ni_flip.pcr", "ni_flip.int"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"ni_flip"});
    ASSERT_EQ(o.status, 0);
    for (const char* f : {"ni_flip.out", "ni_flip.sum"}) EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    const auto out = krsl_test::lines_of(krsl_test::slurp(dir / "ni_flip.out"));
    // The values of tools/gen_ni_flipping_ratios.py: the population Occ
    // (column 19) and the amplitude A(20+) (column 27) beside A(22+) = 0.8.
    struct parameter_case {
        const char* name;
        float generating;
    };
    for (const parameter_case& p : {parameter_case{"FF1_Ni2", 1.70f}, parameter_case{"FF9_Ni2", 0.60f}}) {
        SCOPED_TRACE(p.name);
        const refined_value v = final_value(out, p.name);
        ASSERT_GT(v.sigma, 0.0f);
        EXPECT_LE(std::fabs(v.value - p.generating), 3.0f * v.sigma) << v.value << " +/- " << v.sigma;
    }
    // The species of the d orbital: the tabulated integrals of Ni2+.
    bool listed = false;
    for (const std::string& l : out) listed = listed || l.rfind(" MNI2 <j4>: ", 0) == 0;
    EXPECT_TRUE(listed);
    // The final report: a chi-square of the ratios near 1.
    float chi2 = -1.0f;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(dir / "ni_flip.sum")))
        if (l.rfind(" =>    Chi2(I+/I-)", 0) == 0) krsl_text_records::read_free(l.substr(l.rfind('=') + 1), chi2);
    EXPECT_GT(chi2, 0.6f);
    EXPECT_LT(chi2, 1.4f);
}

// The same ratios refined from a control file that starts the position and
// the Biso of Ni away from the generating (x, z) = (0.21, 0.24), B = 0.35
// (tests/fixtures/flipping_positions: 0.215, 0.236, 0.80) with the orbital:
// every one reaches its generating value within three standard deviations
// (without derivatives by the positions and the Biso the first cycle
// stopped on a singular matrix).
TEST_F(FlippingRatioRefinement, PositionAndBisoReachTheGeneratingValues) {
    std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "flipping_positions" / "ni_flip_xb.pcr",
                               dir / "ni_flip_xb.pcr");
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "ni_flip.int", dir / "ni_flip_xb.int");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"ni_flip_xb"});
    ASSERT_EQ(o.status, 0);
    const auto out = krsl_test::lines_of(krsl_test::slurp(dir / "ni_flip_xb.out"));
    struct parameter_case {
        const char* name;
        float generating;
    };
    for (const parameter_case& p : {parameter_case{"FF1_Ni2", 1.70f}, parameter_case{"FF9_Ni2", 0.60f},
                                    parameter_case{"X_Ni2", 0.21f}, parameter_case{"Z_Ni2", 0.24f},
                                    parameter_case{"Biso_Ni2", 0.35f}}) {
        SCOPED_TRACE(p.name);
        const refined_value v = final_value(out, p.name);
        ASSERT_GT(v.sigma, 0.0f);
        EXPECT_LE(std::fabs(v.value - p.generating), 3.0f * v.sigma) << v.value << " +/- " << v.sigma;
    }
}

} // namespace
