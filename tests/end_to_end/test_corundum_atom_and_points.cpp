// The corundum example (examples/al2o3.pcr) run with the atom file of its
// phase (Jdi 2, with the identity cell transformation its reader then
// takes) and the profile-point file of its pattern: Ipr -2 names the file
// on the line after the output flags and lists every point, Ipr -1 the
// points at the peaks of profile-matching phases, of which this run has
// none, and the same run with the phase as a profile-matching one (Jbt 2,
// its codes renumbered by Aut 1) lists the points at its peaks with the
// contributions of its reflections.  The atom file lists the 12 Al and 18 O positions of the cell
// (Wyckoff positions 12c and 18e of R -3 c, International Tables A) with
// the refined coordinates; neither file is named as not written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end_support.h"

namespace {

namespace fs = std::filesystem;
using end_to_end::example_folder;
using end_to_end::replace_in;

class CorundumAtomAndPoints : public krsl_test::folder_test {};

std::vector<std::string> lines(const fs::path& f) { return krsl_test::lines_of(krsl_test::slurp(f)); }

const std::string flags = "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0";

void atom_file_asked(const fs::path& d) {
    replace_in(d / "al2o3.pcr", "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0   5   0",
               "   2   0   0 0.0 0.0 1.0   0   0   0   0   0       611.768   0   5   1\n"
               "!Jvi Jdi Hel Sol Mom Ter  Brind   RMua    RMub    RMuc   Jtyp  Nsp_Ref Ph_Shift N_Domains\n"
               "   0   2   0   0   0   0  1.0000  0.0000  0.0000  0.0000    0       0       0       0");
    const std::string o_codes = "                 71.00     0.00     0.00    81.00      0.00\n";
    replace_in(d / "al2o3.pcr", o_codes,
               o_codes + "! Multiple Cell Transformation (origin in old cell)\n"
                         "! IT convention : (a',b',c') = (a, b, c) . M\n"
                         "   1.0   0.0   0.0   0.0000\n   0.0   1.0   0.0   0.0000\n   0.0   0.0   1.0   0.0000\n");
}

bool names_not_written(const std::vector<std::string>& out, const std::string& what) {
    for (const std::string& l : out)
        if (l.find("Not written by this build") != std::string::npos && l.find(what) != std::string::npos) return true;
    return false;
}

TEST_F(CorundumAtomAndPoints, AtomFileAndEveryPointOfThePattern) {
    const fs::path d = example_folder(dir, "al2o3", {"al2o3.pcr", "al2o3.xy"});
    replace_in(d / "al2o3.pcr", flags + "\n",
               "  -2   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0\nal2o3_points\n");
    atom_file_asked(d);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> out = lines(d / "al2o3.out");
    EXPECT_FALSE(names_not_written(out, "atom file"));
    EXPECT_FALSE(names_not_written(out, "profile-point file"));

    const std::vector<std::string> atm = lines(d / "al2o31.atm");
    ASSERT_EQ(atm.size(), 3u + 12u + 18u);
    EXPECT_EQ(atm[0], "TITLE  Atom coordinates of phase no:  1");
    EXPECT_EQ(atm[1].substr(0, 27), "CELL    4.758910   4.758910");
    EXPECT_EQ(atm[2], "SPGR R -3 c              ");
    // The refined z of Al and x of O (README: 0.35217(2) and 0.30641(11)).
    EXPECT_EQ(atm[3], "Al_1      0.00000 0.00000 0.35217");
    EXPECT_EQ(atm[15], "O_1       0.30641 0.00000 0.25000");
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(atm[static_cast<std::size_t>(2 + k)].substr(0, 9), "Al_" + std::to_string(k) + std::string(k < 10 ? 5 : 4, ' '));
    for (int k = 1; k <= 18; ++k) EXPECT_EQ(atm[static_cast<std::size_t>(14 + k)].rfind("O_" + std::to_string(k) + " ", 0), 0u);

    // Every point of the pattern (20 to 120 degrees in steps of 0.02), those
    // that no reflection reaches left out; no phase of kind 2, so no
    // reflection is listed at any point.
    const std::vector<std::string> spr = lines(d / "al2o3_points.spr");
    ASSERT_GE(spr.size(), 5u);
    EXPECT_EQ(spr[0], "! Npoi  Neff x-unit        zero     SyCos     SySin");
    EXPECT_EQ(spr[1].substr(0, 6), "  5001");
    int previous = 0;
    for (std::size_t k = 4; k < spr.size(); ++k) {
        std::istringstream in(spr[k]);
        int place = 0, point = 0, nref1 = 0, nref2 = 0;
        double yobs = 0, sigma2 = 0, ycal = 0, backg = 0, x = 0;
        ASSERT_TRUE(in >> place >> point >> nref1 >> nref2 >> yobs >> sigma2 >> ycal >> backg >> x) << spr[k];
        EXPECT_EQ(place, point);
        EXPECT_GT(point, previous);
        previous = point;
        EXPECT_EQ(nref1, 0);
        EXPECT_EQ(nref2, -1);
        EXPECT_NEAR(x, 20.0 + 0.02 * (point - 1), 1e-3);
        EXPECT_GT(backg, 0.0);
    }
    EXPECT_GT(spr.size(), 4u + 1000u);
}

TEST_F(CorundumAtomAndPoints, SelectedPointsWithoutProfileMatchingPhaseGiveAnEmptyList) {
    const fs::path d = example_folder(dir, "al2o3", {"al2o3.pcr", "al2o3.xy"});
    replace_in(d / "al2o3.pcr", flags, "  -1   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    EXPECT_FALSE(names_not_written(lines(d / "al2o3.out"), "profile-point file"));
    const std::vector<std::string> spr = lines(d / "al2o3.spr");
    ASSERT_EQ(spr.size(), 4u);
    EXPECT_EQ(spr[1].substr(0, 18), "     0     0     0");
}

// Profile matching: the points at the peaks, each once and in increasing
// order, each with the contributions of the reflections that reach it; a
// point reached by one reflection lies within half a step of its peak.
TEST_F(CorundumAtomAndPoints, SelectedPointsOfAProfileMatchingPhase) {
    const fs::path d = example_folder(dir, "al2o3", {"al2o3.pcr", "al2o3.xy"});
    replace_in(d / "al2o3.pcr", flags, "  -1   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0");
    replace_in(d / "al2o3.pcr", "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   0",
               "   0   5   1   0   0   0   0   0   1   0   0   0   0   0   0   0   0   0   1");
    replace_in(d / "al2o3.pcr", "   2   0   0 0.0 0.0 1.0   0   0   0   0   0",
               "   2   0   0 0.0 0.0 1.0   2   0   0   0   0");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    EXPECT_FALSE(names_not_written(lines(d / "al2o3.out"), "profile-point file"));
    const std::vector<std::string> spr = lines(d / "al2o3.spr");
    ASSERT_GE(spr.size(), 6u);
    std::istringstream head(spr[1]);
    int npoi = 0, neff = 0, unit = -1;
    double zero = 0;
    ASSERT_TRUE(head >> npoi >> neff >> unit >> zero);
    EXPECT_EQ(unit, 0);
    EXPECT_GE(npoi, 30); // the reflections of corundum from 20 to 120 degrees, some on one point
    int records = 0, previous = 0, single = 0;
    for (std::size_t k = 4; k < spr.size();) {
        std::istringstream in(spr[k]);
        int place = 0, point = 0, nref1 = 0, nref2 = 0;
        double yobs = 0, sigma2 = 0, ycal = 0, backg = 0, x = 0, x1 = 0, x2 = 0;
        ASSERT_TRUE(in >> place >> point >> nref1 >> nref2 >> yobs >> sigma2 >> ycal >> backg >> x >> x1 >> x2)
            << spr[k];
        ++records;
        EXPECT_EQ(place, records);
        EXPECT_GT(point, previous);
        previous = point;
        const int count = nref2 - nref1 + 1;
        ASSERT_GE(count, 1) << spr[k];
        EXPECT_LE(nref2, neff);
        if (count == 1) {
            ++single;
            EXPECT_LE(std::fabs(x - (x1 + zero)), 0.01 + 1e-3) << spr[k];
        }
        // The contributions, eight to a record.
        std::vector<double> c;
        for (++k; k < spr.size() && spr[k].rfind(std::string(24, ' '), 0) == 0; ++k) {
            std::istringstream v(spr[k]);
            for (double value; v >> value;) c.push_back(value);
        }
        ASSERT_EQ(static_cast<int>(c.size()), count) << point;
        EXPECT_GT(*std::max_element(c.begin(), c.end()), 0.0) << point;
    }
    EXPECT_EQ(records, npoi);
    EXPECT_GE(single, 5);
}

} // namespace
