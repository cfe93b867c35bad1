// The corundum example with soft and linear restraints
// (examples/al2o3_restraints.pcr: an Al-O distance, an O-Al-O angle with
// the second oxygen through the three-fold axis, B(Al) = B(O) as a linear
// restraint) run as a user runs it.  The run ends normally, lists the
// restraints at set-up, reports them in every cycle, and ends with the
// restrained quantities near their targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace {

class CorundumRestraints : public krsl_test::folder_test {
protected:
    std::vector<std::string> file_lines(const std::string& name) const {
        return krsl_test::lines_of(krsl_test::slurp(dir / name));
    }
    static int count(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    // The last value of column `word` (counted from 0) of the lines that begin with `head`.
    static double last_value(const std::vector<std::string>& lines, const std::string& head, int word) {
        double v = NAN;
        for (const std::string& l : lines)
            if (l.rfind(head, 0) == 0) {
                const std::vector<std::string> w = krsl_test::words(l.substr(head.size()));
                if (static_cast<int>(w.size()) > word) v = std::stod(w[static_cast<std::size_t>(word)]);
            }
        return v;
    }
};

TEST_F(CorundumRestraints, RunListsTheRestraintsAtSetUpAndInEveryCycle) {
    for (const char* f : {"al2o3_restraints.pcr", "al2o3.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3_restraints", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> out = file_lines("al2o3_restraints.out");
    // Set-up.
    EXPECT_EQ(count(out, " ==>  GLOBAL LINEAR RESTRAINTS"), 1);
    EXPECT_EQ(count(out, "    Restraint named: \"Bequal\" with   2 coefficients"), 1);
    EXPECT_EQ(count(out, "    Distance between Al and O is   1.97000 with standard error:   0.01000"), 1);
    EXPECT_EQ(count(out, "    Angle between atoms O, Al and O is  81.00000 with standard error:   0.50000"), 1);
    EXPECT_EQ(count(out, "     ( 2) (  -y, x-y, z) + {  0.0000  0.0000  0.0000}"), 1);
    // Every cycle.
    const int cycles = count(out, " => CYCLE No.:");
    ASSERT_GE(cycles, 2);
    EXPECT_EQ(count(out, " => Distance  restraints:      Dobs     Dcalc  diff/sigma"), cycles);
    EXPECT_EQ(count(out, " => Angle restraints:       Ang_obs  Ang_calc  diff/sigma"), cycles);
    EXPECT_EQ(count(out, " ==> GENERAL LINEAR RESTRAINTS:"), cycles);
    EXPECT_EQ(count(out, "         Sum{W(Vobs-Vcal)**2}/  1 ="), cycles);
    // The restrained quantities end near their targets (diff/sigma of the
    // last cycle), and the summary holds the final blocks.
    EXPECT_LT(std::fabs(last_value(out, "    (Al     - O     ):", 2)), 3.0);
    EXPECT_LT(std::fabs(last_value(out, "    (O      - Al     - O     ):", 2)), 4.0);
    EXPECT_LT(std::fabs(last_value(out, "    Indentifier: \"Bequal\"", 2)), 3.0);
    const std::vector<std::string> sum = file_lines("al2o3_restraints.sum");
    EXPECT_EQ(count(sum, " => Restraints(dist):"), 1);
    EXPECT_EQ(count(sum, " => Restraints(Angles):"), 1);
    EXPECT_EQ(count(sum, " => Sum Restraints(linear):"), 1);
}

} // namespace
