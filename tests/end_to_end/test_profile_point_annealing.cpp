// Simulated annealing over selected profile points, from the files a user
// makes: the corundum example (examples/al2o3.pcr) run as a profile-matching
// one (Jbt 2) with Ipr -1 writes the points at its peaks with the
// contributions of their reflections (al2o3.spr) and its reflection list
// (al2o31.hkl); an annealing job (Cry 3, Ipr -1) over those points, with the
// reflections of that list in its order as powder clusters, finds z(Al) and
// x(O) of corundum from a random start (the Rietveld refinement of the
// example gives 0.35217(2) and 0.30641(11)).  Num_Ref 43 keeps the points of
// the 43 listed reflections; with Ipr -2 every point is kept, and the last
// one, which reaches reflection 44 beyond the list, is refused before the
// search, naming the file and the point.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "end_to_end/end_to_end_support.h"
#include "end_to_end/powder_clusters_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "end_to_end/profile_point_annealing_support.h"

namespace {

namespace fs = std::filesystem;
using profile_point_annealing::anneal_folder;
using profile_point_annealing::lines;
using profile_point_annealing::profile_run;

class ProfilePointAnnealing : public krsl_test::folder_test {};

TEST_F(ProfilePointAnnealing, FindsCorundumFromTheSelectedPointsOfItsProfileRun) {
    const fs::path profile = profile_run(dir);
    ASSERT_TRUE(fs::exists(profile / "al2o3.spr"));
    // 43 reflections listed; the points reach 44.
    ASSERT_EQ(lines(profile / "al2o31.hkl").size(), 2u + 43u);
    EXPECT_EQ(lines(profile / "al2o3.spr")[1].substr(0, 12), "    42    44");

    const fs::path d = anneal_folder(dir, "anneal", profile);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3"});
    ASSERT_EQ(o.status, 0);
    bool rp_label = false;
    for (const std::string& l : o.console) rp_label = rp_label || l.find("Sol#: 1 <Rp-Factor(y)>:") != std::string::npos;
    EXPECT_TRUE(rp_label);
    // The best configuration as a phase block: z(Al) and x(O) of corundum.
    double z_al = 0, x_o = 0, r_best = -1;
    for (const std::string& l : lines(d / "al2o3.so1")) {
        std::istringstream in(l);
        std::string label, type;
        double x = 0, y = 0, z = 0;
        if (l.rfind("!  Data for PHASE", 0) == 0) r_best = std::stod(l.substr(l.rfind(':') + 1));
        if (!(in >> label >> type >> x >> y >> z)) continue;
        if (label == "Al") z_al = z;
        if (label == "O") x_o = x;
    }
    EXPECT_NEAR(z_al, 0.35217, 0.001);
    EXPECT_NEAR(x_o, 0.30641, 0.002);
    // The profile R-factor of the points at the structure: a few percent
    // (a random start is far worse: the first temperature's mean is ~20).
    EXPECT_GT(r_best, 0.5);
    EXPECT_LT(r_best, 5.0);
    const std::vector<std::string> anl = lines(d / "al2o3.anl");
    ASSERT_GE(anl.size(), 4u);
    std::istringstream first(anl[3]);
    int nt = 0;
    double t = 0, mean_cost = 0;
    ASSERT_TRUE(first >> nt >> t >> mean_cost) << anl[3];
    EXPECT_GT(mean_cost, 4.0 * r_best);
}

TEST_F(ProfilePointAnnealing, APointBeyondTheReflectionsOfThePhaseIsRefusedBeforeTheSearch) {
    const fs::path profile = profile_run(dir);
    const fs::path d = anneal_folder(dir, "every_point", profile);
    // Ipr -2: the file named on the next line, every point kept.
    end_to_end::replace_in(d / "al2o3.pcr", "  -1   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
                           "  -2   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\nal2o3");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3"});
    EXPECT_EQ(o.status, 1);
    bool named = false;
    for (const std::string& l : o.console)
        named = named || l.find("al2o3.spr: point 42 (at 117.840) takes reflections 41 to 44; phase 1 has "
                                "reflections 1 to 43") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_FALSE(fs::exists(d / "al2o3.so1"));
    EXPECT_FALSE(fs::exists(d / "al2o3.cfg"));
}

// Ipr -2 keeps every point whatever Num_Ref: the search computes the F^2 of
// every reflection that reaches a point, not only the Num_Ref first ones,
// so that the costs of the search are those of the final evaluation over
// the whole list: the best cost of the search (Sol# 1) is the R_Bragg the
// final evaluation gives its configuration (the .so1 header), and the
// structure is found as with every reflection selected.  The point beyond
// the list is left out of the file (its count lowered).
TEST_F(ProfilePointAnnealing, EveryPointOfIprMinusTwoIsFittedWithFreshFSquaredBeyondNumRef) {
    const fs::path profile = profile_run(dir);
    const fs::path d = anneal_folder(dir, "few_selected", profile);
    std::vector<std::string> spr = lines(d / "al2o3.spr");
    std::size_t last = spr.size();
    while (last > 4 && spr[last - 1].rfind(std::string(24, ' '), 0) == 0) --last;
    spr.resize(last - 1);
    ASSERT_EQ(spr[1].substr(0, 6), "    42");
    spr[1].replace(0, 6, "    41");
    std::string text;
    for (const std::string& l : spr) text += l + "\n";
    krsl_test::spit(d / "al2o3.spr", text);
    end_to_end::replace_in(d / "al2o3.pcr", "  -1   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0",
                           "  -2   0   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0\nal2o3");
    end_to_end::replace_in(d / "al2o3.pcr", "      20       3      43       1       0",
                           "      20       3       3       1       0");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3"});
    ASSERT_EQ(o.status, 0);
    double search_best = -1;
    for (const std::string& l : o.console)
        if (const auto at = l.find("Sol#: 1 <Rp-Factor(y)>:"); at != std::string::npos)
            search_best = std::stod(l.substr(at + 23, 10));
    double final_cost = -1, z_al = 0;
    for (const std::string& l : lines(d / "al2o3.so1")) {
        if (l.rfind("!  Data for PHASE", 0) == 0) final_cost = std::stod(l.substr(l.rfind(':') + 1));
        std::istringstream in(l);
        std::string label, type;
        double x = 0, y = 0, z = 0;
        if (l.rfind("Al ", 0) == 0 && in >> label >> type >> x >> y >> z) z_al = z;
    }
    EXPECT_NEAR(search_best, final_cost, 0.01);
    EXPECT_LT(final_cost, 5.0);
    EXPECT_NEAR(z_al, 0.35217, 0.001);
    // The special profile of the annealing in the column profile file.
    EXPECT_TRUE(fs::exists(d / "al2o3.prf"));
}

} // namespace
