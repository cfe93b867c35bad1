// Cry = -2 on the job line: the Monte Carlo search under the title of a grid
// search.  The Monte Carlo example (Ni in P 21 21 21) run with Cry 2 and with
// Cry -2 draws the same configurations: the two runs write the same files
// of the best configurations and the same report of them in the listing;
// only the title on the console differs, and the rewritten control file
// keeps Cry -2 with its Monte Carlo block, which runs again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end/end_to_end_support.h"

namespace {

namespace fs = std::filesystem;

class GridSearch : public krsl_test::folder_test {};

const std::string job_line = "   1   0   1   0   0   0   0   0   0   0   0   0   0   3   2   0   0   0   0";
const std::string grid_job_line = "   1   0   1   0   0   0   0   0   0   0   0   0   0   3  -2   0   0   0   0";
// Pcr = 1: the control file is rewritten at the end.
const std::string flags = "   0   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
const std::string flags_pcr = "   0   0   1   0   1   0   0   0   0   0   0   0   0   0   0   0   0";

fs::path search_folder(const fs::path& dir, const std::string& sub, bool grid) {
    const fs::path d = end_to_end::example_folder(dir, sub, {"mc_p212121.pcr", "mc_p212121.int"});
    end_to_end::replace_in(d / "mc_p212121.pcr", flags, flags_pcr);
    if (grid) end_to_end::replace_in(d / "mc_p212121.pcr", job_line, grid_job_line);
    return d;
}

// The listing from the report of the best configurations to its end, without
// the clock lines.
std::string best_report(const fs::path& listing) {
    const std::string text = krsl_test::slurp(listing);
    const std::size_t at = text.find("=> BEST STARTING CONFIGURATIONS FOR PHASE:");
    if (at == std::string::npos) return "<no report>";
    std::string kept;
    for (const std::string& l : krsl_test::lines_of(text.substr(at)))
        if (l.find("CPU Time") == std::string::npos && l.find("Run finished at") == std::string::npos &&
            l.find("time") == std::string::npos && l.find("minutes") == std::string::npos &&
            l.find("seconds") == std::string::npos)
            kept += l + "\n";
    return kept;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

} // namespace

TEST_F(GridSearch, MinusTwoIsTheMonteCarloSearchUnderTheGridTitle) {
    const fs::path mc = search_folder(dir, "mc", false);
    const fs::path grid = search_folder(dir, "grid", true);
    const krsl_test::program_outcome a = krsl_test::run_program(QUELMARK_EXE, mc, {"mc_p212121"});
    const krsl_test::program_outcome b = krsl_test::run_program(QUELMARK_EXE, grid, {"mc_p212121"});
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0) << krsl_test::slurp(grid / "console.out");

    EXPECT_TRUE(has_line(a.console, " **** MONTECARLO SEARCH FOR STARTING CONFIGURATION ****"));
    EXPECT_TRUE(has_line(b.console, " **** GRID SEARCH FOR STARTING CONFIGURATION ****"));
    EXPECT_FALSE(has_line(b.console, "MONTECARLO SEARCH"));

    for (int k = 1; k <= 5; ++k) {
        const std::string so = "mc_p212121.so" + std::to_string(k);
        ASSERT_TRUE(fs::exists(grid / so)) << so;
        EXPECT_EQ(krsl_test::slurp(grid / so), krsl_test::slurp(mc / so)) << so;
    }
    EXPECT_EQ(best_report(grid / "mc_p212121.out"), best_report(mc / "mc_p212121.out"));
    const std::string listing = krsl_test::slurp(grid / "mc_p212121.out");
    EXPECT_NE(listing.find("random configurations will be tested on"), std::string::npos);

    // The rewritten control file: Cry -2 and the Monte Carlo block, as read.
    const std::string rewritten = krsl_test::slurp(grid / "mc_p212121.pcr");
    EXPECT_NE(rewritten.find(grid_job_line), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("! Nconfg   Nsolu  Num_Ref  Nscalef"), std::string::npos) << rewritten;
    const krsl_test::program_outcome again = krsl_test::run_program(QUELMARK_EXE, grid, {"mc_p212121"});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(has_line(again.console, " **** GRID SEARCH FOR STARTING CONFIGURATION ****"));
}

// A search that draws fewer configurations than it keeps (Nconfg 2, Nsolu
// 5) reports the two it ranked and notes that the others were not found;
// before, the listing and the console reported solutions 3 to 5 with an
// RF2 of asterisks and parameters of 0, configurations never drawn.
TEST_F(GridSearch, SolutionsNeverFoundAreNotReported) {
    const fs::path d = search_folder(dir, "few", false);
    end_to_end::replace_in(d / "mc_p212121.pcr", "   30000       5        0        1", "       2       5        0        1");
    const krsl_test::program_outcome r = krsl_test::run_program(QUELMARK_EXE, d, {"mc_p212121"});
    ASSERT_EQ(r.status, 0) << krsl_test::slurp(d / "console.out");
    const std::string report = best_report(d / "mc_p212121.out");
    EXPECT_NE(report.find(" Sol#: 2 RF2="), std::string::npos) << report;
    EXPECT_EQ(report.find(" Sol#: 3"), std::string::npos) << report;
    EXPECT_EQ(report.find("********"), std::string::npos) << report;
    const std::string note =
        " => Solutions 3 to 5 were not found: the search ranked fewer configurations than it keeps (Nsolu)";
    EXPECT_NE(report.find(note), std::string::npos) << report;
    EXPECT_TRUE(has_line(r.console, note));
    EXPECT_TRUE(fs::exists(d / "mc_p212121.so2"));
    EXPECT_FALSE(fs::exists(d / "mc_p212121.so3"));
}
