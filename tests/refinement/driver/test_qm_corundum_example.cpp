// The shipped refinement example examples/al2o3.pcr (corundum, Cu K-alpha1
// X-rays, the simulated pattern al2o3.xy of tools/gen_corundum_pattern.py)
// run in the program's own process from its control file: the control-file
// reader, the run set-up, the cycle loop with the real per-reflection
// calculation, profile summation, chi-square, solution and the update of
// atoms and pattern globals by the cycle results.  The update of the items
// of the phase in its pattern (scale, profile, cell) is stood in for by the
// same update rule applied to every refined slot, the Bragg R-factors by
// nothing, and the final calculation by a record of the refined values and
// their standard deviations; the refinement from the perturbed start values
// of the control file must reach the values the pattern was generated from
// within three standard deviations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "driver/Quelmark_Sub.h"
#include "refinement/example_run_support.h"

namespace {

namespace qp = quelmark_params;
namespace qs = quelmark_sub;
using estimate = quelmark_test::refined_estimate;

class CorundumExample : public quelmark_test::example_run_test {
protected:
    void SetUp() override {
        example_run_test::SetUp();
        final_record = [this] { record(); };
        prepare_run(QUELMARK_EXAMPLES, {"al2o3.pcr", "al2o3.xy"}, "al2o3 al2o3.xy");
    }
    // The refined values by name, and the cell from the reciprocal metric
    // A = B = F = 4 / (3 a^2), C = 1 / c^2 that the cycles refine.
    void record() {
        record_named_values();
        const float a_star = qp::par(1, 6, 1), c_star = qp::par(1, 8, 1);
        const float sa = std::sqrt(std::fabs(qp::rjac(qp::lpar(1, 6, 1), qp::lpar(1, 6, 1))));
        const float sc = std::sqrt(std::fabs(qp::rjac(qp::lpar(1, 8, 1), qp::lpar(1, 8, 1))));
        const float a = 2.0f / std::sqrt(3.0f * a_star), c = 1.0f / std::sqrt(c_star);
        refined["a"] = {a, 0.5f * a * sa / a_star};
        refined["c"] = {c, 0.5f * c * sc / c_star};
    }
};

TEST_F(CorundumExample, RefinementReachesTheGeneratingStructureWithinThreeStandardDeviations) {
    qs::quelmark(0);
    // The values of tools/gen_corundum_pattern.py; the control file starts
    // every one of them but the zero shift far more than three standard
    // deviations away.
    const std::map<std::string, float> generated = {
        {"a", 4.7589f},          {"c", 12.9910f},         {"Z_Al_ph1", 0.35216f}, {"X_O_ph1", 0.30624f},
        {"Biso_Al_ph1", 0.25f}, {"Biso_O_ph1", 0.30f},      {"Scale_ph1_pat1", 5.0e-3f},
        {"W-Cagl_ph1_pat1", 0.010f}, {"Zero_pat1", 0.0f}, {"Bck_0_pat1", 60.0f},  {"Bck_1_pat1", -25.0f},
        {"Bck_2_pat1", 18.0f},
    };
    expect_within_three_sigma(generated);
    if (HasFatalFailure()) return;
    // Poisson counts fitted by their own model: a chi-square near 1.
    EXPECT_GT(final_chi2, 0.9f);
    EXPECT_LT(final_chi2, 1.1f);
}

} // namespace
