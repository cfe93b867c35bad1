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

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles.h"
#include "driver/Quelmark_Sub.h"
#include "refinement/test_refinement_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qs = quelmark_sub;
namespace qoc = qm_output_cycles;

// A refined value and its standard deviation at the end of the run.
struct estimate {
    float value = 0.0f;
    float sigma = 0.0f;
};

class CorundumExample : public quelmark_test::run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        for (const char* f : {"al2o3.pcr", "al2o3.xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
        // The command line of the run: the code of the control file and the data file.
        krsl_text_records::fstring<512> command("al2o3 al2o3.xy");
        qi::take_command_tokens(command);
        qi::file_error = false;
        catch_messages();
        qs::run_stages = qs::built_stages();
        qs::run_stages.final_calcn_output = [this](int) { record(); };
        qoc::report_stages = qoc::built_report_stages();
        quelmark_sub::install_stages(); // the members the program installs
        qoc::report_stages.profilen_further_params = [](int n, int iph, qoc::cycle_state_type& st) {
            for (int j = 1; j <= qp::MPAR; ++j)
                if (const int ip = qp::lpar(iph, j, n); ip > 0)
                    qoc::update_value(qp::par(iph, j, n), qp::apar(iph, j, n), ip, qoc::relax_class::profile, j, st);
        };
        qoc::report_stages.bragg = [](bool, int) {};
    }
    // The refined values by name, and the cell from the reciprocal metric
    // A = B = F = 4 / (3 a^2), C = 1 / c^2 that the cycles refine.
    void record() {
        for (int k = 1; k <= qp::maxs; ++k) refined[qp::nampar(k).trimmed()] = {qp::valx(k), qp::svalx(k)};
        const float a_star = qp::par(1, 6, 1), c_star = qp::par(1, 8, 1);
        const float sa = std::sqrt(std::fabs(qp::rjac(qp::lpar(1, 6, 1), qp::lpar(1, 6, 1))));
        const float sc = std::sqrt(std::fabs(qp::rjac(qp::lpar(1, 8, 1), qp::lpar(1, 8, 1))));
        const float a = 2.0f / std::sqrt(3.0f * a_star), c = 1.0f / std::sqrt(c_star);
        refined["a"] = {a, 0.5f * a * sa / a_star};
        refined["c"] = {c, 0.5f * c * sc / c_star};
        final_chi2 = qp::t_chi2;
    }
    std::map<std::string, estimate> refined;
    float final_chi2 = 0.0f;

private:
    decltype(krsl_test::scoped_value(qoc::report_stages)) keep_report_ = krsl_test::scoped_value(qoc::report_stages);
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
    ASSERT_FALSE(refined.empty()) << "the run did not reach its final calculation";
    std::string names;
    for (const auto& r : refined) names += " " + r.first;
    for (const auto& [name, g] : generated) {
        SCOPED_TRACE(name);
        const auto it = refined.find(name);
        ASSERT_NE(it, refined.end()) << "refined:" << names;
        EXPECT_GT(it->second.sigma, 0.0f);
        EXPECT_LE(std::fabs(it->second.value - g), 3.0f * it->second.sigma)
            << "refined " << it->second.value << " +- " << it->second.sigma << ", generated " << g;
    }
    // Poisson counts fitted by their own model: a chi-square near 1.
    EXPECT_GT(final_chi2, 0.9f);
    EXPECT_LT(final_chi2, 1.1f);
}

} // namespace
