// The refinement example run with inputs that are devices: a control file
// or a data file that is /dev/zero (through a link of the file's name)
// would be read for ever, a record of a gigabyte of zeros.  Each is refused,
// named, before anything is read or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

class NonRegularInputs : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        for (const char* f : {"al2o3.pcr", "al2o3.xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    }
    static std::string console(const krsl_test::program_outcome& o) {
        std::string s;
        for (const auto& l : o.console) s += l + "\n";
        return s;
    }
};

TEST_F(NonRegularInputs, DeviceAsControlOrDataFileIsRefusedAndNamed) {
    if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero on this system";
    struct row {
        const char* input;
        const char* said;
    };
    const row rows[] = {
        {"al2o3.pcr", "Error opening file: al2o3.pcr: it is not a regular file (a device or a socket); an input is "
                      "read from a regular file or a pipe"},
        {"al2o3.xy", "Error opening file: al2o3.xy: it is not a regular file (a device or a socket); an input is "
                     "read from a regular file or a pipe"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        const std::filesystem::path input = dir / r.input, kept = dir / (std::string(r.input) + ".kept");
        std::filesystem::rename(input, kept);
        std::filesystem::create_symlink("/dev/zero", input);
        const auto o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
        EXPECT_NE(o.status, 0) << console(o);
        EXPECT_TRUE(end_to_end::says(o.console, r.said)) << console(o);
        std::filesystem::remove(input);
        std::filesystem::rename(kept, input);
    }
}

} // namespace
