// Shipped examples as a new user brings them to the program: files written
// on another system (a UTF-8 byte-order mark before the first line, lines
// that end in a carriage return alone) give the results of the shipped
// files, and a hand edit whose meaning the program cannot take (a decimal
// comma or a tab in the fixed columns of an intensity file, background
// points out of order, a wavelength in another unit) is refused, naming the
// file and the line or the value to check, rather than run to another
// result.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

using end_to_end::console_text;

class OtherSystems : public krsl_test::folder_test {
protected:
    // A folder of its own holding copies of the example's files.
    fs::path copy(const std::string& folder, const std::vector<std::string>& files) const {
        const fs::path run = dir / folder;
        fs::create_directories(run);
        for (const std::string& f : files) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, run / f);
        return run;
    }
    // The lines of a result file but those of the clock (dates, times, CPU time).
    static std::vector<std::string> clockless(const fs::path& file) {
        std::vector<std::string> kept;
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(file)))
            if (l.find("Date") == std::string::npos && l.find("Time") == std::string::npos &&
                l.find("CPU") == std::string::npos)
                kept.push_back(l);
        return kept;
    }
};

std::string with_byte_order_mark(const std::string& text) { return "\xEF\xBB\xBF" + text; }
std::string with_carriage_returns_alone(std::string text) {
    for (char& c : text)
        if (c == '\n') c = '\r';
    return text;
}

// Before, a byte-order mark hid the XYDATA heading of the pattern (its INTER
// line was not read, one point more or less was taken, and the refinement
// ended normally with other values), and a file of carriage returns alone
// read as one line: the control file "ended after line 1", the intensity
// file had no format line.
TEST_F(OtherSystems, ExamplesWrittenOnAnotherSystemGiveTheResultsOfTheShippedFiles) {
    struct example {
        std::vector<std::string> files, args;
        std::string summary;
    };
    const example al2o3{{"al2o3.pcr", "al2o3.xy"}, {"al2o3", "al2o3.xy"}, "al2o3.sum"};
    const example sx{{"pbso4_sx.pcr", "pbso4_sx.int"}, {"pbso4_sx"}, "pbso4_sx.sum"};
    const struct {
        const char* what;
        const example& ex;
        const char* file;
        std::function<std::string(const std::string&)> made;
    } rows[] = {
        {"control file with a byte-order mark", al2o3, "al2o3.pcr", with_byte_order_mark},
        {"control file of carriage returns", al2o3, "al2o3.pcr", with_carriage_returns_alone},
        {"pattern with a byte-order mark", al2o3, "al2o3.xy", with_byte_order_mark},
        {"pattern of carriage returns", al2o3, "al2o3.xy", with_carriage_returns_alone},
        {"intensities of carriage returns", sx, "pbso4_sx.int", with_carriage_returns_alone},
        {"intensities with a byte-order mark", sx, "pbso4_sx.int", with_byte_order_mark},
    };
    int k = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path shipped = copy("shipped" + std::to_string(k), r.ex.files);
        const fs::path other = copy("other" + std::to_string(k++), r.ex.files);
        krsl_test::spit(other / r.file, r.made(krsl_test::slurp(other / r.file)));
        const krsl_test::program_outcome a = krsl_test::run_program(QUELMARK_EXE, shipped, r.ex.args);
        ASSERT_EQ(a.status, 0) << console_text(a);
        const krsl_test::program_outcome b = krsl_test::run_program(QUELMARK_EXE, other, r.ex.args);
        EXPECT_EQ(b.status, 0) << console_text(b);
        EXPECT_EQ(clockless(other / r.ex.summary), clockless(shipped / r.ex.summary));
    }
}

} // namespace
