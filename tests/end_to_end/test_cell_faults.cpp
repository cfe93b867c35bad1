// The refinement example run with a cell that stops being one, as a user
// meets it (each run is the shipped al2o3.pcr and al2o3.xy with one or two
// changes):
// - shifts that leave the refined metric without a real volume (a start
//   cell 1.2 % short refined with a relaxation factor of 900 for the profile
//   parameters: at cycle 2 the coefficient of l^2 is negative) end the run
//   as a divergence naming the phase, with a failure status; the listing
//   keeps the cycles before it and the control file, which a normal end
//   rewrites (Pcr 1), is left as it was.  Before, the direct cell was built
//   from the absolute values of the metric and the run went on with a cell
//   that was not the metric's, until a singular matrix;
// - a limit line of a that reaches 0 gives a lower cell of no volume: the
//   run stops at its set-up, naming the phase and the cell, before any
//   cycle.  Before, the limits of a*^2 became [0, 1/4.8^2] and held the
//   refined a above 4.8 A;
// - a cell line whose values break the constraints of the group (b unlike a
//   or gamma unlike 120 on hexagonal axes, a cubic b or beta of another
//   cell) runs with the constrained cell, and the console and the listing
//   say at the cell line which values were replaced and by what.  Before,
//   the values were replaced without a word; the shipped cells, which keep
//   the constraints, give no such line;
// - a cell constant whose code has the multiplier 0 beside one that refines
//   the same parameter (a 31.00, b 30.00 of the magnetic example's cell) is
//   held, and the parameter is listed with the value and deviation of the
//   refined constant.  Before, it was listed with the held b, 4.5000000
//   (+/- 0.0000000).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;
using end_to_end::example_folder;
using end_to_end::replace_in;

class CellFaults : public krsl_test::folder_test {
protected:
    static std::string joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        return text;
    }
};

TEST_F(CellFaults, ShiftsThatLeaveTheMetricWithoutAVolumeAreADivergence) {
    const fs::path d = example_folder(dir, "relaxed", {"al2o3.pcr", "al2o3.xy"});
    replace_in(d / "al2o3.pcr", " 12  0.10  1.00  1.00  1.00  1.00 ", " 12  0.10  1.00  1.00 900.0  1.00 ");
    replace_in(d / "al2o3.pcr", "   4.758000   4.758000  12.994000", "   4.700000   4.700000  12.994000");
    // Pcr 1: a normal end rewrites the control file.
    replace_in(d / "al2o3.pcr", "   0   0   1   0   0   0   0   0   0   1  10   1",
               "   0   0   1   0   1   0   0   0   0   1  10   1");
    const std::string start = krsl_test::slurp(d / "al2o3.pcr");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
    EXPECT_EQ(o.status, 1);
    const std::string console = joined(o.console);
    EXPECT_NE(console.find(" ==> DIVERGENCE!!, at cycle no.:  2: the refined cell of phase 1 in pattern 1 is no cell"),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("is not positive definite: no real cell volume"), std::string::npos) << console;
    EXPECT_NE(console.find(" =>  Divergence: the refined cell of phase 1 is not a cell"), std::string::npos) << console;
    EXPECT_EQ(console.find("Singular"), std::string::npos) << console;
    EXPECT_EQ(console.find("Normal end"), std::string::npos) << console;
    const std::string listing = krsl_test::slurp(d / "al2o3.out");
    EXPECT_NE(listing.find(" => CYCLE No.:    1"), std::string::npos);
    EXPECT_NE(listing.find(" ==> DIVERGENCE!!, at cycle no.:  2: the refined cell of phase 1 in pattern 1 is no cell"),
              std::string::npos);
    EXPECT_EQ(krsl_test::slurp(d / "al2o3.pcr"), start);
}

TEST_F(CellFaults, LimitsOfTheCellThatReachNoCellStopTheRunAtItsSetUp) {
    const fs::path d = example_folder(dir, "limits", {"al2o3.pcr", "al2o3.xy"});
    // Nre 1 on the job line, and the limit line of Cell_A after the phase.
    replace_in(d / "al2o3.pcr", "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0",
               "   0   5   1   0   0   0   0   0   1   0   0   0   0   1   0");
    replace_in(d / "al2o3.pcr", "!  2Th1/TOF1", "   11      0.0000      4.8000      0.0000   0  Cell_A\n!  2Th1/TOF1");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
    EXPECT_EQ(o.status, 1);
    const std::string stop = " => The limits of the cell of phase 1 in pattern 1 give a lower cell 0.00000 0.00000 "
                             "12.9940 90.0000 90.0000 120.000 that is not a cell (Bad cell parameters)";
    const std::string console = joined(o.console);
    EXPECT_NE(console.find(stop), std::string::npos) << console;
    const std::string listing = krsl_test::slurp(d / "al2o3.out");
    EXPECT_NE(listing.find(stop), std::string::npos);
    EXPECT_EQ(listing.find("CYCLE No."), std::string::npos);
}

TEST_F(CellFaults, ACellThatBreaksTheConstraintsOfItsGroupIsSaidAtTheCellLine) {
    struct cell_case {
        const char* name;
        const char* job;
        const char* data;
        const char* cell;
        const char* typed;
        const char* warning; // empty: the shipped cell, no warning
    };
    const cell_case cases[] = {
        {"shipped_hexagonal", "al2o3", "al2o3.xy", "   4.758000   4.758000  12.994000  90.000000  90.000000 120.000000",
         "   4.758000   4.758000  12.994000  90.000000  90.000000 120.000000", ""},
        {"hexagonal_b_gamma", "al2o3", "al2o3.xy", "   4.758000   4.758000  12.994000  90.000000  90.000000 120.000000",
         "   4.758000   5.000000  12.994000  90.000000  90.000000  90.000000",
         " => al2o3.pcr, line 46: WARNING: the cell line of phase 1 in pattern 1 gives b = 5.00000, gamma = 90.00000, "
         "which the Laue class -3m1 of its space group does not allow; the cell used is b = 4.75800, gamma = "
         "120.00000"},
        {"hexagonal_gamma_near_180", "al2o3", "al2o3.xy",
         "   4.758000   4.758000  12.994000  90.000000  90.000000 120.000000",
         "   4.758000   4.758000  12.994000  90.000000  90.000000 179.990000",
         " => al2o3.pcr, line 46: WARNING: the cell line of phase 1 in pattern 1 gives gamma = 179.99001, which the "
         "Laue class -3m1 of its space group does not allow; the cell used is gamma = 120.00000"},
        {"cubic_b_beta", "si_sim", "", "   5.431000   5.431000   5.431000  90.000000  90.000000  90.000000",
         "   5.431000   6.000000   5.431000  90.000000  80.000000  90.000000",
         " => si_sim.pcr, line 44: WARNING: the cell line of phase 1 in pattern 1 gives b = 6.00000, beta = 80.00000, "
         "which the Laue class m-3m of its space group does not allow; the cell used is b = 5.43100, beta = "
         "90.00000"},
    };
    for (const cell_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string job = c.job;
        std::vector<std::string> files = {job + ".pcr"};
        if (*c.data) files.push_back(c.data);
        const fs::path d = example_folder(dir, c.name, files);
        replace_in(d / (job + ".pcr"), c.cell, c.typed);
        std::vector<std::string> args = {job};
        if (*c.data) args.push_back(c.data);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, args);
        EXPECT_EQ(o.status, 0);
        const std::string console = joined(o.console);
        const std::string listing = krsl_test::slurp(d / (job + ".out"));
        if (*c.warning) {
            EXPECT_NE(console.find(c.warning), std::string::npos) << console;
            EXPECT_NE(listing.find(c.warning), std::string::npos);
        } else {
            EXPECT_EQ(console.find("WARNING: the cell line"), std::string::npos) << console;
            EXPECT_EQ(listing.find("WARNING: the cell line"), std::string::npos);
        }
    }
}

TEST_F(CellFaults, AParameterSharedWithAHeldConstantIsListedWithTheRefinedOne) {
    const fs::path d = example_folder(dir, "held", {"fe_afm.pcr", "fe_afm.xy"});
    replace_in(d / "fe_afm.pcr",
               "   4.000000   4.500000   5.000000  90.000000  90.000000  90.000000\n"
               "    0.00000    0.00000    0.00000    0.00000    0.00000    0.00000",
               "   4.000000   4.500000   5.000000  90.000000  90.000000  90.000000\n"
               "   31.00000   30.00000    0.00000    0.00000    0.00000    0.00000");
    replace_in(d / "fe_afm.pcr", "    2    !Number", "    3    !Number");
    replace_in(d / "fe_afm.pcr", "  1000.0       0.00000", "  24000.0      0.00000"); // near the refined scale
    // Rpa -1: the CIF file of the refined structure.
    replace_in(d / "fe_afm.pcr", "   0   0   1   0   1   0   0   0   0   1  10   0   0",
               "   0   0   1   0   1   0   0   0   0   1  10  -1   0");
    const krsl_test::program_outcome o =
        krsl_test::run_program(QUELMARK_EXE, d, {"fe_afm", "fe_afm.xy"}, "", {"QUELMARK=" KRSL_QUELMARK_DIR});
    ASSERT_EQ(o.status, 0) << joined(o.console);
    const std::string listing = krsl_test::slurp(d / "fe_afm.out");
    const std::string name = "Cell_A_ph1_pat1";
    const auto at = listing.rfind(name);
    ASSERT_NE(at, std::string::npos);
    const std::vector<std::string> w = krsl_test::words(listing.substr(at, listing.find('\n', at) - at));
    ASSERT_GE(w.size(), 5u) << listing.substr(at, 80); // name value ( +/- sigma )
    const double a = std::stod(w[1]), sigma = std::stod(w[4]);
    EXPECT_NEAR(a, 4.0, 1.0e-4) << listing.substr(at, 80); // the refined a, not the held b of 4.5
    EXPECT_GT(sigma, 0.0) << listing.substr(at, 80);
    EXPECT_LT(sigma, 1.0e-3) << listing.substr(at, 80);
    EXPECT_NE(listing.find("the code 30.00 gives its value the multiplier 0 on parameter 3"), std::string::npos);
    // The CIF file gives the refined a with its s.u. and the held b as the
    // run held it, without one.  Before, b was given the value and s.u. of
    // parameter 3, the refined a (and, before that, a those of the held b).
    const std::string cif = krsl_test::slurp(d / "fe_afm.cif");
    auto cif_value = [&](const std::string& item) {
        const auto p = cif.find(item + " ");
        if (p == std::string::npos) return std::string("(no ") + item + ")";
        const std::vector<std::string> v = krsl_test::words(cif.substr(p, cif.find('\n', p) - p));
        return v.size() == 2 ? v[1] : std::string("(no value)");
    };
    const std::string cif_a = cif_value("_cell_length_a");
    EXPECT_EQ(cif_a.substr(0, 6), "3.9999") << cif_a;
    EXPECT_NE(cif_a.find('('), std::string::npos) << cif_a;
    EXPECT_EQ(cif_value("_cell_length_b"), "4.50000");
    EXPECT_EQ(cif_value("_cell_length_c"), "5.00000");
}

} // namespace
