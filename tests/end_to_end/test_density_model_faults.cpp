// A flipping-ratio run whose control file describes a magnetisation density
// badly (the d-orbital example examples/ni_flip with one line changed): a
// form-factor line, the exponent line or the line of the local frame that
// does not read, and a frame given by atoms that cannot give one.  Each ends
// the run with a message that names the control file and the line, and a
// non-zero status; the listing keeps what the run had written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace {

class DensityModelFaults : public krsl_test::folder_test {};

TEST_F(DensityModelFaults, BadLinesOfTheModelEndTheRunNamingFileAndLine) {
    const std::string pcr = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "ni_flip.pcr");
    struct fault_case {
        const char* what;
        const char* from; // the start of the line that is changed
        const char* to;
        const char* message;
    };
    const fault_case cases[] = {
        {"form-factor line", "   1.20000   0.80000",
         "   1.20000   0.8O000   0.00000   0.00000   0.00000   0.00000   0.00000", "form-factor line 1 of atom 1"},
        {"exponent line", "  0  0  0  0  0  0", "  0  0  0  z  0  0", "exponent line of atom 1"},
        {"frame line", " 30.0000   1.00000", " 30.0000   1.00000 0.0a000 0.00000", "frame line of atom 1"},
        {"frame atom not in the phase", " 30.0000   1.00000", "  1  3  Ni2  O1  Ni2  O7",
         "the atom O7 is not an atom of phase 1"},
        {"frame axes", " 30.0000   1.00000", "  1  1  Ni2  O1  Ni2  O2",
         "the axes 1 and 1 are not two different axes 1 to 3"},
        {"parallel frame steps", " 30.0000   1.00000", "  1  3  Ni2  O1  O1  Ni2", "its two steps are parallel"},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = krsl_test::lines_of(pcr);
        int changed = 0;
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (changed == 0 && lines[i].rfind(c.from, 0) == 0) {
                lines[i] = c.to;
                changed = static_cast<int>(i) + 1;
            }
            text += lines[i] + "\n";
        }
        ASSERT_GT(changed, 0);
        for (const char* f : {"ni_flip.out", "ni_flip.sum"}) std::filesystem::remove(dir / f);
        krsl_test::spit(dir / "ni_flip.pcr", text);
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "ni_flip.int", dir / "ni_flip.int",
                                   std::filesystem::copy_options::overwrite_existing);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"ni_flip"});
        std::string console;
        for (const std::string& l : o.console) console += l + "\n";
        EXPECT_NE(o.status, 0) << console;
        EXPECT_NE(console.find("ni_flip.pcr, line " + std::to_string(changed)), std::string::npos) << console;
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
        // The listing keeps its opening records and ends with the message.
        const std::string out = krsl_test::slurp(dir / "ni_flip.out");
        EXPECT_NE(out.find("ni_flip.pcr, line " + std::to_string(changed)), std::string::npos) << out;
    }
}

} // namespace
