// Values of a control file that are numbers but leave the calculation
// without a finite result, each in a shipped example of integrated
// intensities.  Such runs used to go on: a single-crystal wavelength of 0
// made the generation of the reflections loop for good (the sphere of
// reflection without a bound), an oxygen at z = 1e38 of the flipping-ratio
// example gave structure factors without a value that the ratio took as 1
// (a "Convergence reached" with NaN columns in the reflection list), and an
// occupancy of 99999999 of the Laue example made the chi-square of the
// first cycle infinite, which its small shifts took for convergence.  Now
// the wavelength is refused where it is read (a calculation of Job -1 at
// its job line), the ratio without a value ends the run as a divergence
// (the oxygen at z = 1e38 and the occupancy of 99999999 are now refused
// where they are read, test_absurd_reals.cpp), and an infinite chi-square
// is no convergence (a scale of 3e16 of that Laue run, which is read as
// given); the examples as shipped are left to their own tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

class IntegratedValuesWithoutBound : public krsl_test::folder_test {};

using end_to_end::console_text;

TEST_F(IntegratedValuesWithoutBound, RefusedOrDivergedOrNotConvergedOnAChiSquareWithoutBound) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    // Line 47 of pbso4_sx_sim.pcr, the single-crystal line, Lambda 0.84 -> 0:
    // refused where it is read, and with Job -1 (time of flight) the job
    // line is refused first.
    auto without_wavelength = [&](const char* sub, bool time_of_flight, const std::string& says) {
        SCOPED_TRACE(sub);
        const fs::path d = end_to_end::example_folder(dir, sub, {"pbso4_sx_sim.pcr"});
        end_to_end::replace_in(d / "pbso4_sx_sim.pcr", "  0.8400     0       0      0.0000    0.0000     1",
                               "  0.0000     0       0      0.0000    0.0000     1");
        if (time_of_flight)
            end_to_end::replace_in(d / "pbso4_sx_sim.pcr",
                                   "\n   1   0   1   0   0   0   0   0   0   0   0   0   0   0   4",
                                   "\n  -1   0   1   0   0   0   0   0   0   0   0   0   0   0   4");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"pbso4_sx_sim"});
        const std::string text = console_text(o);
        EXPECT_GT(o.status, 0) << text;
        EXPECT_TRUE(end_to_end::says(o.console, says)) << text;
    };
    without_wavelength("no_wavelength", false,
                       "pbso4_sx_sim.pcr, line 47: the single-crystal line gives Lambda = 0.00000; the wavelength "
                       "(angstroms) must be above 0");
    // (a calculation of time of flight is refused at its job line, before
    // any wavelength: its reflections would have none of their own)
    without_wavelength("no_wavelength_tof", true,
                       "pbso4_sx_sim.pcr, line 3: the job line gives Job = -1 with Cry = 4: a single-crystal "
                       "calculation is made at the wavelength of");
    {
        // Line 61 of pbso4_laue.pcr, the scale, 3.5 -> 3e16: the first
        // cycle's chi-square overflows.
        const fs::path d = end_to_end::example_folder(dir, "huge_scale", {"pbso4_laue.pcr", "pbso4_laue.int"});
        end_to_end::replace_in(d / "pbso4_laue.pcr", "  3.5000  0.0000  0.0000  0.0000  0.0000  0.0000   1",
                               "  3e16    0.0000  0.0000  0.0000  0.0000  0.0000   1");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"pbso4_laue"});
        const std::string text = console_text(o);
        EXPECT_TRUE(end_to_end::says(o.console, "Conv. not yet reached -> the chi2 of the cycle is not finite")) << text;
        EXPECT_EQ(text.find("Convergence reached at this CYCLE !!!!: CYCLE No.       1"), std::string::npos) << text;
    }
}

} // namespace
