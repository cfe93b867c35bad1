// Values of a control file that are finite numbers but leave a result of the
// run without a finite value, each in a shipped example of a powder
// pattern.  Such runs used to end normally with status 0 while their files
// held infinities: a background coefficient of 1e38 overflowed the
// background at the high angles of the simulation si_sim (Inf in the
// pattern file), a U of 1e38 or a GauSiz of 1e38 gave peak widths without a
// value (the reflection lists of si_ed_sim and c60_shell; a U of 1e38 is now
// refused where it is read, test_absurd_reals.cpp), and a sine
// component of 1e38 of the modulated moment of fe_modulated, which the
// pattern does not see, a modulus beyond single precision in the listing;
// a scale of 1e38 in the single-crystal simulation pbso4_sx_sim, every
// intensity (Infinity in its listing, its RF2 NaN).
// Now each run ends before its final results are written, naming what is
// not finite and where, with a failure status; the listing and the summary
// keep what the run wrote, and the control file is left as it was.  A scale
// of 0 in a simulation is a phase switched off, no fault: its weight
// fraction is 0 % with a deviation of 0 (it was 0/0, NaN).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

class NonfiniteResults : public krsl_test::folder_test {};

using end_to_end::console_text;

struct nonfinite_case {
    const char* name;
    const char* code;        // the example (code.pcr, and code.xy when it has data)
    bool data;               // the run reads code.xy
    std::vector<std::pair<std::string, std::string>> edits; // texts of the control file and their replacements
    const char* says;        // what the console and the listing say of the value
    const char* stop;        // the stop message
};

TEST_F(NonfiniteResults, ARunWhoseResultIsNotFiniteEndsWithAFailureNamingIt) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const nonfinite_case cases[] = {
        // The coefficient of ((2theta / Bkpos) - 1)^3 of si_sim: the
        // background overflows from 2theta = 100.2 degrees on.
        {"background coefficient 1e38", "si_sim", false,
         {{"     100.00      0.0000      0.0000      0.0000      0.0000      0.0000",
           "     100.00      0.0000      0.0000      1e38        0.0000      0.0000"}},
         "The background of pattern 1 at point 1805 (100.200) is Inf: the calculated pattern is not a finite number "
         "there",
         "No finite result: check the background parameters"},
        // A flat background of 3.3e38 and a scale of 1e35: each finite, but
        // on the low side of the first peak (111) their sum is beyond a float.
        {"background plus profile beyond a float", "si_sim", false,
         {{"     100.00      0.0000      0.0000      0.0000      0.0000      0.0000",
           "     3.3e38      0.0000      0.0000      0.0000      0.0000      0.0000"},
          {"  1.0000       0.50000", "  1e35         0.50000"}},
         "The background of pattern 1 at point 383 (29.1000) is 0.330000E+39: the calculated pattern is not a finite "
         "number there",
         "No finite result: check the background parameters"},
        // GauSiz of c60_shell (a refinement): HG^2 = GauSiz / cos^2(theta)
        // overflows at the high angles, where the peaks then add nothing to
        // the sums of the cycles.
        {"GauSiz 1e38", "c60_shell", true,
         {{"   0.000000   0.000000   0.360000   0.000000   0.000000   0.000000   0.000000    0",
           "   0.000000   0.000000   0.360000   0.000000   0.000000   1e38       0.000000    0"}},
         "has a peak width that is not finite (FWHM Inf)", "No finite result: check the peak-width parameters"},
        // Msiny of the first harmonic of fe_modulated.
        {"modulated moment 1e38", "fe_modulated", true,
         {{"  Mcs1    1.500   0.000   0.000   0.000   0.000   0.000",
           "  Mcs1    1.500   0.000   0.000   0.000   1e38    0.000"}},
         "The magnetic moment of atom Fe1 of phase 1 is not finite along the cell axes or in modulus",
         "No finite result: check the magnetic moments"},
        // The scale of the single-crystal simulation pbso4_sx_sim: every
        // intensity overflows (the listing gave Infinity and RF2 NaN).
        {"integrated intensities at a scale of 1e38", "pbso4_sx_sim", false,
         {{"  1.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1", "  1e38    0.0000  0.0000  0.0000  0.0000  0.0000   1"}},
         "The reflection (   0   0   2) of phase 1 in pattern 1 has a calculated intensity that is not finite (F^2 "
         "10.2287, correction 1.00000, scale 0.100000E+39)",
         "No finite result: check the scales, the atoms and the corrections"},
    };
    for (const nonfinite_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = c.code, control = code + ".pcr";
        std::vector<std::string> files = {control}, args = {code};
        if (c.data) {
            files.push_back(code + ".xy");
            args.push_back(code + ".xy");
        }
        const fs::path d = end_to_end::example_folder(dir, c.name, files);
        for (const auto& [from, to] : c.edits) end_to_end::replace_in(d / control, from, to);
        const std::string changed = krsl_test::slurp(d / control);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, args, "", {"QUELMARK_THREADS=1"});
        const std::string text = console_text(o);
        EXPECT_EQ(o.status, 1) << text;
        EXPECT_TRUE(end_to_end::says(o.console, c.says)) << text;
        EXPECT_TRUE(end_to_end::says(o.console, c.stop)) << text;
        EXPECT_FALSE(end_to_end::says(o.console, "Normal end,")) << text;
        // The listing keeps the run's set-up and ends with the message; no
        // pattern file and no new control file are written, and the control
        // file is as it was.
        end_to_end::expect_listing_ends_with(d, code, c.says, c.stop);
        for (const char* ext : {".prf", ".new"}) EXPECT_FALSE(fs::exists(d / (code + ext))) << code + ext;
        EXPECT_EQ(krsl_test::slurp(d / control), changed);
    }
}

TEST_F(NonfiniteResults, ASimulationWithAPhaseOfScaleZeroEndsNormallyWithFiniteFigures) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const fs::path d = end_to_end::example_folder(dir, "scale_zero", {"si_sim.pcr"});
    end_to_end::replace_in(d / "si_sim.pcr", "  1.0000       0.50000", "  0.0000       0.50000");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"si_sim"}, "", {"QUELMARK_THREADS=1"});
    const std::string text = console_text(o);
    EXPECT_EQ(o.status, 0) << text;
    EXPECT_TRUE(end_to_end::says(o.console, "Normal end,")) << text;
    const std::regex no_number(R"(\b(nan|inf|infinity)\b)", std::regex::icase);
    for (const char* ext : {".out", ".sum", ".prf"}) {
        SCOPED_TRACE(ext);
        const std::string file = krsl_test::slurp(d / (std::string("si_sim") + ext));
        EXPECT_FALSE(file.empty());
        EXPECT_FALSE(std::regex_search(file, no_number));
    }
    const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(d / "si_sim.sum"));
    EXPECT_TRUE(end_to_end::says(sum, "Fract(%): 0.00( 0.00)"));
}

} // namespace
