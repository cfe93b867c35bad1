// The corundum example with a distance and bond-valence request
// (examples/al2o3_bvs/al2o3.pcr: Jdi 3, BVS with the species Al+3 and O-2)
// run as a user runs it.  The run writes the keyword file of the phase, the
// distance listing and the restraint file, names none of them as not
// written; the Al-O distances of the listing are those computed here from
// the refined coordinates of the keyword file (three near 1.85 A, three near
// 1.97 A), and the bond-valence sum of Al is that of those six bonds with
// the bond-valence parameters the listing names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace {

class CorundumBondValence : public krsl_test::folder_test {
protected:
    std::vector<std::string> file_lines(const std::string& name) const {
        return krsl_test::lines_of(krsl_test::slurp(dir / name));
    }
    // The value of a word such as 0.35217(3) or 0.00000.
    static double value_of(const std::string& w) { return std::stod(w.substr(0, w.find('('))); }
};

TEST_F(CorundumBondValence, RunWritesDistancesRestraintsAndBondValenceSums) {
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3_bvs" / "al2o3.pcr", dir / "al2o3.pcr");
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / "al2o3.xy");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    for (const char* f : {"al2o3_1.krl", "al2o3_1.dis", "KRSL_Restraints_1.tpcr"})
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    for (const std::string& l : file_lines("al2o3.out")) {
        EXPECT_EQ(l.find("distance and bond-valence run"), std::string::npos) << l;
        EXPECT_EQ(l.find("BONDTALLY finished in error"), std::string::npos) << l;
    }

    // The refined cell and coordinates as the keyword file gives them.
    double a = 0, c = 0, z_al = 0, x_o = 0;
    for (const std::string& l : file_lines("al2o3_1.krl")) {
        const std::vector<std::string> w = krsl_test::words(l);
        if (w.size() >= 7 && w[0] == "Cell") {
            a = value_of(w[1]);
            c = value_of(w[3]);
        }
        if (w.size() >= 6 && w[0] == "Atom" && w[1] == "Al") {
            EXPECT_EQ(w[2], "Al+3");
            z_al = value_of(w[5]);
        }
        if (w.size() >= 6 && w[0] == "Atom" && w[1] == "O") {
            EXPECT_EQ(w[2], "O-2");
            x_o = value_of(w[3]);
        }
    }
    ASSERT_GT(a, 4.7);
    ASSERT_GT(c, 12.9);
    ASSERT_GT(z_al, 0.34);
    ASSERT_GT(x_o, 0.29);

    // Every O of the 18e orbit (with the centring translations) within
    // 2.5 A of Al at (0, 0, z), in the hexagonal metric.
    const double xo[6][3] = {{x_o, 0, 0.25}, {0, x_o, 0.25}, {-x_o, -x_o, 0.25},
                             {-x_o, 0, 0.75}, {0, -x_o, 0.75}, {x_o, x_o, 0.75}};
    const double centring[3][3] = {{0, 0, 0}, {2.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3, 2.0 / 3}};
    std::vector<double> expected;
    for (const auto& p : xo)
        for (const auto& t : centring)
            for (int i = -2; i <= 2; ++i)
                for (int j = -2; j <= 2; ++j)
                    for (int k = -2; k <= 2; ++k) {
                        const double dx = p[0] + t[0] + i, dy = p[1] + t[1] + j, dz = p[2] + t[2] + k - z_al;
                        const double d2 = a * a * (dx * dx + dy * dy - dx * dy) + c * c * dz * dz;
                        if (d2 < 2.5 * 2.5) expected.push_back(std::sqrt(d2));
                    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_NEAR(expected[0], 1.85, 0.01);
    EXPECT_NEAR(expected[2], 1.85, 0.01);
    EXPECT_NEAR(expected[3], 1.97, 0.01);
    EXPECT_NEAR(expected[5], 1.97, 0.01);

    // The listing: the Al-O distances, the bond-valence parameters and the sum of Al.
    const std::vector<std::string> dis = file_lines("al2o3_1.dis");
    ASSERT_FALSE(dis.empty());
    EXPECT_NE(std::find(dis.begin(), dis.end(), "                      ====== PROGRAM BONDTALLY ======"), dis.end());
    std::vector<double> listed;
    double d0 = 0, b0 = 0, sum_al = -1;
    bool in_al = false;
    for (const std::string& l : dis) {
        const std::string key = "( Al   )-(  O   ):";
        if (const auto at = l.find(key); at != std::string::npos && listed.size() < 6)
            listed.push_back(value_of(krsl_test::words(l.substr(at + key.size()))[0]));
        if (const auto at = l.find("d0="); at != std::string::npos && l.find("AL+3") != std::string::npos) {
            d0 = std::stod(l.substr(at + 3));
            b0 = std::stod(l.substr(l.find("B0=") + 3));
        }
        if (l.find("Bond-valence and coordination of atom: Al") != std::string::npos) in_al = true;
        if (in_al && l.find("Sums:") != std::string::npos) {
            sum_al = value_of(krsl_test::words(l.substr(l.find("Sums:") + 5))[0]);
            in_al = false;
        }
    }
    ASSERT_EQ(listed.size(), 6u);
    std::sort(listed.begin(), listed.end());
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(listed[k], expected[k], 1.5e-4) << k;
    ASSERT_GT(d0, 1.0);
    ASSERT_GT(b0, 0.1);
    double bvs = 0;
    for (double d : expected) bvs += std::exp((d0 - d) / b0);
    EXPECT_NEAR(sum_al, bvs, 2e-3);

    // The restraint file proposes the angles around Al.
    const std::vector<std::string> tpcr = file_lines("KRSL_Restraints_1.tpcr");
    EXPECT_NE(std::find_if(tpcr.begin(), tpcr.end(),
                           [](const std::string& l) { return l.find("restraints around atom Al") != std::string::npos; }),
              tpcr.end());
}

} // namespace
