// The initial configuration cost of an annealing that starts from the
// control file (InitConf 1) is the cost of that configuration.  Over the
// selected profile points of corundum, started at the structure the
// Rietveld refinement gives (z(Al) 0.35217, x(O) 0.30641) with a tenth of
// the scale of the file, and with steps of 1e-5 for two sweeps: the scale
// is fitted to the observed intensity above the backgrounds of the points
// at once, so the cost printed for the start is the cost of the first
// sweep (a few percent), not that of the file's scale moved one step
// towards it (15 percent).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end/end_to_end_support.h"
#include "end_to_end/profile_point_annealing_support.h"

namespace {

namespace fs = std::filesystem;
using profile_point_annealing::lines;

class AnnealingStartCost : public krsl_test::folder_test {};

} // namespace

TEST_F(AnnealingStartCost, TheStartReadFromTheFileCostsWhatItsFirstSweepCosts) {
    const fs::path profile = profile_point_annealing::profile_run(dir);
    ASSERT_TRUE(fs::exists(profile / "al2o3.spr"));
    const fs::path d = profile_point_annealing::anneal_folder(dir, "start", profile);
    const fs::path pcr = d / "al2o3.pcr";
    end_to_end::replace_in(pcr, "Al     AL     0.00000  0.00000  0.35000", "Al     AL     0.00000  0.00000  0.35217");
    end_to_end::replace_in(pcr, "O      O      0.31000", "O      O      0.30641");
    // A tenth of the scale of the file.
    end_to_end::replace_in(pcr, "  0.0055  0.0000  0.0000  0.0000  0.0000  0.0000   1",
                           "  0.00055 0.0000  0.0000  0.0000  0.0000  0.0000   1");
    end_to_end::replace_in(pcr, "   1      0.3000      0.4000      0.0100   1  Z_Al",
                           "   1      0.3000      0.4000     -0.00001  1  Z_Al");
    end_to_end::replace_in(pcr, "   2      0.2500      0.3500      0.0100   1  X_O",
                           "   2      0.2500      0.3500     -0.00001  1  X_O");
    end_to_end::replace_in(pcr, "  5.00000   0.9000  0.00010       40        2        0        12345",
                           "  5.00000   0.9000  0.00010        1        0        1        12345");
    end_to_end::replace_in(pcr, "      20       3      43       1       0", "       2       3      43       1       0");

    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3"});
    ASSERT_EQ(o.status, 0) << krsl_test::slurp(d / "console.out");
    double start = -1;
    for (const std::string& l : lines(d / "al2o3.out"))
        if (const auto at = l.find(" => Initial configuration cost: "); at != std::string::npos)
            start = std::stod(l.substr(at + 32, 8));
    ASSERT_GE(start, 0.0);
    // The first record of the configuration log: NT, T, the cost after the
    // first sweep, the two components.
    double sweep = -1;
    for (const std::string& l : lines(d / "al2o3.cfg")) {
        if (l.empty() || l[0] == '!') continue;
        std::istringstream in(l);
        int nt = 0;
        double t = 0;
        ASSERT_TRUE(in >> nt >> t >> sweep) << l;
        break;
    }
    ASSERT_GE(sweep, 0.0);
    EXPECT_LT(sweep, 5.0);
    EXPECT_NEAR(start, sweep, 0.02 * sweep + 0.01);
}
