// A magnetic phase of Fourier coefficients (Jbt = 1) whose atom refines its
// betas: the pattern tests/fixtures/magnetic_betas/fe_afm_betas.xy of
// tools/gen_fe_afm_betas_pattern.py (an antiferromagnet, k = (0, 0, 1/2),
// with the anisotropic factor exp(-(b11 h1^2 + b22 h2^2 + b33 h3^2)) of
// b = (0.012, 0.008, 0.006)) refined in the program's own process from the
// control file beside it, which starts the betas at 0, the moment and the
// scale away from their values.  The betas get their derivatives from the
// magnetic kernel: the run reaches the generating values within three
// standard deviations (a beta without derivative stopped the first cycle on
// a singular matrix).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "driver/Quelmark_Sub.h"
#include "refinement/example_run_support.h"

namespace {

namespace qs = quelmark_sub;

class MagneticBetasExample : public quelmark_test::example_run_test {
protected:
    void SetUp() override {
        example_run_test::SetUp();
        final_record = [this] { record_named_values(); };
        prepare_run(std::filesystem::path(KRSL_FIXTURE_DIR) / "magnetic_betas", {"fe_afm_betas.pcr", "fe_afm_betas.xy"},
                    "fe_afm_betas fe_afm_betas.xy");
    }
};

TEST_F(MagneticBetasExample, RefinedBetasReachTheGeneratingValues) {
    qs::quelmark(0);
    const std::map<std::string, float> generated = {
        {"bet11_Fe1_ph1", 0.012f}, {"bet22_Fe1_ph1", 0.008f}, {"bet33_Fe1_ph1", 0.006f}, {"Rx_Fe1_ph1", 2.0f}};
    expect_within_three_sigma(generated);
    if (HasFatalFailure()) return;
    // Poisson counts fitted by their own model: a chi-square near 1.
    EXPECT_GT(final_chi2, 0.9f);
    EXPECT_LT(final_chi2, 1.15f);
}

} // namespace
