// A code on a component of a propagation (modulation) vector: least squares
// refine the vector from the positions of its satellites in a powder
// pattern; integrated intensities give no derivative with respect to it
// (the normal matrix would be singular for that parameter).  The superspace
// examples with a code on k_z: the single-crystal one is refused where the
// code line is read, naming the file, the line and why; the powder one
// refines k_z.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end/end_to_end_support.h"

namespace {

namespace fs = std::filesystem;

class VectorCodesIntegrated : public krsl_test::folder_test {};

struct vector_case {
    const char* code;
    std::vector<std::string> files;
    std::vector<std::string> args;
    const char* refined_count; // the count line as shipped
    const char* refined_more;  // one more parameter
    const char* vector_code;   // the code of k_z
    bool refused;
};

int line_of(const fs::path& file, const std::string& text) {
    const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(file));
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k] == text) return static_cast<int>(k) + 1;
    return 0;
}

} // namespace

TEST_F(VectorCodesIntegrated, AVectorIsRefinedFromPowderDataOnly) {
    const std::string codes = "    0.000000    0.000000    0.000000";
    const vector_case cases[] = {
        {"fe_modulated_sx", {"fe_modulated_sx.pcr", "fe_modulated_sx.int"}, {"fe_modulated_sx"},
         "    8    !Number of refined parameters", "    9    !Number of refined parameters", "91.00", true},
        {"fe_modulated", {"fe_modulated.pcr", "fe_modulated.xy"}, {"fe_modulated", "fe_modulated.xy"},
         "    2    !Number of refined parameters", "    3    !Number of refined parameters", "31.00", false},
    };
    for (const vector_case& c : cases) {
        SCOPED_TRACE(c.code);
        const fs::path d = end_to_end::example_folder(dir, c.code, c.files);
        const fs::path pcr = d / (std::string(c.code) + ".pcr");
        const std::string coded = "    0.000000    0.000000    " + std::string(c.vector_code);
        end_to_end::replace_in(pcr, c.refined_count, c.refined_more);
        end_to_end::replace_in(pcr, "  1\n" + codes + "\n", "  1\n" + coded + "\n");
        const int line = line_of(pcr, coded);
        ASSERT_GT(line, 0);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, c.args);
        bool refused = false, singular = false;
        for (const std::string& l : o.console) {
            refused = refused || l.find("propagation vector is refined from powder data") != std::string::npos;
            singular = singular || l.find("Singular matrix") != std::string::npos;
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_FALSE(singular);
        if (c.refused) {
            EXPECT_NE(o.status, 0);
            bool named = false;
            for (const std::string& l : o.console)
                named = named || l.find(std::string(c.code) + ".pcr, line " + std::to_string(line) +
                                        ": modulation vector 1 of phase 1 (codes)") != std::string::npos;
            EXPECT_TRUE(named) << krsl_test::slurp(d / "console.out");
            EXPECT_FALSE(fs::exists(d / (std::string(c.code) + ".sum")) &&
                         krsl_test::slurp(d / (std::string(c.code) + ".sum")).find("Kz_1") != std::string::npos);
        } else {
            EXPECT_EQ(o.status, 0) << krsl_test::slurp(d / "console.out");
            EXPECT_NE(krsl_test::slurp(d / (std::string(c.code) + ".out")).find("Kz_1"), std::string::npos);
        }
    }
}
