// The codes of the absorption block of a Laue pattern.  The calculated Laue
// intensities take no absorption factor (transmission 1), so a coefficient
// freed on the absorption codes line would be a parameter that changes
// nothing, a singular normal matrix.  The Laue example (PbSO4) with an
// absorption block of either model whose codes line frees a coefficient
// refines as without it: the line is reported, naming the file and the
// line, no absorption parameter is refined, and the rewritten control file
// keeps the codes as they were given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end/end_to_end_support.h"

namespace {

namespace fs = std::filesystem;

class LaueAbsorptionCodes : public krsl_test::folder_test {};

const std::string header = "         1         1         0         1          0.08000          0.65000          0.01000";
const std::string efficiency = "! Detector Efficiency correction coefficients";
const std::string flags = "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
const std::string flags_pcr = "   0   0   1   0   1   0   0   0   0   0   0   0   0   0   0   0   0";

std::string six_zeros() { return "     0.00000     0.00000     0.00000     0.00000     0.00000     0.00000\n"; }

struct absorption_case {
    const char* name;
    int model;
    std::string block;     // inserted before the efficiency block
    std::string codes;     // the codes line as the rewritten file writes it
    std::string line_name; // the record the message names
};

} // namespace

TEST_F(LaueAbsorptionCodes, AFreedAbsorptionCoefficientIsReportedKeptAndNotRefined) {
    // The absorption block follows the spectrum block; its codes line is
    // given as the rewritten file writes it.
    const absorption_case cases[] = {
        {"exponential model", 1,
         "! A, B, C, D coefficients (exponential) and codes\n"
         "     0.10000     0.20000     0.00000     0.00000\n"
         "        1.00        0.00        0.00       -1.00\n" +
             six_zeros() + six_zeros() + six_zeros() + six_zeros(),
         "        1.00        0.00        0.00       -1.00", "absorption codes line of pattern 1"},
        {"pseudo-spherical model", 2,
         "! Absorption Coefficients for pseudo-spherical correction\n"
         "     0.10000     0.20000     0.00000     0.00000     0.00000     0.00000\n"
         "        0.00        1.00        0.00        0.00        0.00        0.00\n",
         "        0.00        1.00        0.00        0.00        0.00        0.00",
         "pseudo-spherical absorption codes line of pattern 1"},
    };
    for (const absorption_case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path d = end_to_end::example_folder(dir, std::to_string(c.model), {"pbso4_laue.pcr", "pbso4_laue.int"});
        end_to_end::replace_in(d / "pbso4_laue.pcr", header,
                               "         1         1         " + std::to_string(c.model) +
                                   "         1          0.08000          0.65000          0.01000");
        end_to_end::replace_in(d / "pbso4_laue.pcr", efficiency, "!\n" + c.block + efficiency);
        end_to_end::replace_in(d / "pbso4_laue.pcr", flags, flags_pcr);
        const std::vector<std::string> input = krsl_test::lines_of(krsl_test::slurp(d / "pbso4_laue.pcr"));
        int line = 0;
        for (std::size_t k = 0; k < input.size() && line == 0; ++k)
            if (input[k] == c.codes) line = static_cast<int>(k) + 1;
        ASSERT_GT(line, 0);

        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"pbso4_laue"});
        ASSERT_EQ(o.status, 0) << krsl_test::slurp(d / "console.out");
        bool reported = false, named = false, singular = false;
        for (const std::string& l : o.console) {
            reported = reported || l.find(" => The " + c.line_name + " frees ") != std::string::npos;
            named = named || l.find("pbso4_laue.pcr, line " + std::to_string(line) + ": " + c.line_name) !=
                                 std::string::npos;
            singular = singular || l.find("Singular matrix") != std::string::npos;
        }
        EXPECT_TRUE(reported);
        EXPECT_TRUE(named);
        EXPECT_FALSE(singular);
        const std::string listing = krsl_test::slurp(d / "pbso4_laue.out");
        EXPECT_EQ(listing.find("Laue_Abs_"), std::string::npos);
        // The rewritten file keeps the codes of the line.
        const std::string rewritten = krsl_test::slurp(d / "pbso4_laue.pcr");
        EXPECT_NE(rewritten.find("\n" + c.codes + "\n"), std::string::npos) << rewritten;
    }
}
