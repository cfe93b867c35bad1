// The program run on the shipped examples for the files that close a run:
// the per-phase profile files of the two-phase example, which add up with
// the background file to the calculated profile of the column profile
// file, and the report of array dimensions that ends the listing of the
// corundum example.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "refinement/test_refinement_support.h"

using quelmark_test::lines_of;

namespace {

class ProgramEndFiles : public krsl_test::folder_test {
protected:
    void copy_example(const std::string& code) {
        for (const std::string ext : {".pcr", ".xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ext), dir / (code + ext));
    }
    // Replaces the first characters of line k (from 1) of the file.
    void edit_line(const std::string& file, std::size_t k, const std::string& start) {
        std::vector<std::string> l = lines_of(krsl_test::slurp(dir / file));
        ASSERT_GE(l.size(), k);
        l[k - 1].replace(0, start.size(), start);
        std::string text;
        for (const std::string& s : l) text += s + "\n";
        krsl_test::spit(dir / file, text);
    }
    std::vector<std::string> file_lines(const std::string& name) const { return lines_of(krsl_test::slurp(dir / name)); }
    // The integers (I8 fields) of a constant-step file after its header.
    std::vector<long> counts(const std::string& name) const {
        std::vector<long> v;
        const std::vector<std::string> l = file_lines(name);
        for (std::size_t k = 1; k < l.size(); ++k)
            for (std::size_t at = 0; at + 8 <= l[k].size(); at += 8) v.push_back(std::stol(l[k].substr(at, 8)));
        return v;
    }
    // The Ycal column of the n points of the column profile file (Prf 3).
    std::vector<double> ycal(const std::string& name, std::size_t n) const {
        std::vector<double> v;
        const std::vector<std::string> l = file_lines(name);
        for (std::size_t k = 4; k < l.size() && v.size() < n; ++k) {
            const std::size_t t1 = l[k].find('\t'), t2 = l[k].find('\t', t1 + 1), t3 = l[k].find('\t', t2 + 1);
            if (t1 == std::string::npos || t3 == std::string::npos) break;
            v.push_back(std::stod(l[k].substr(t2 + 1, t3 - t2 - 1)));
        }
        return v;
    }
};

// The two-phase example as a calculation (Job 2: the profile is that of the
// final parameters) with Ipr 2 and the background file (Ppl 2): at every
// point the two phase files and the background add up to the calculated
// profile, within the rounding of the three integer files.
TEST_F(ProgramEndFiles, PhaseFilesAndBackgroundAddUpToTheCalculatedProfile) {
    copy_example("sic_zn");
    edit_line("sic_zn.pcr", 5, "   2   5");
    edit_line("sic_zn.pcr", 8, "   2   2");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sic_zn", "sic_zn.xy"});
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(file_lines("sic_zn1.sub").at(0), "   20.0000  0.020000  100.0000   ! Phase No:   1 Zn                            ");
    EXPECT_EQ(file_lines("sic_zn2.sub").at(0), "   20.0000  0.020000  100.0000   ! Phase No:   2 SiC 3C                        ");
    const std::vector<long> zn = counts("sic_zn1.sub"), sic = counts("sic_zn2.sub"), bac = counts("sic_zn.bac");
    const std::vector<double> yc = ycal("sic_zn.prf", 4001);
    ASSERT_EQ(zn.size(), 4001u);
    ASSERT_EQ(sic.size(), 4001u);
    ASSERT_EQ(bac.size(), 4001u);
    ASSERT_EQ(yc.size(), 4001u);
    long zn_only = 0, sic_only = 0;
    for (std::size_t j = 0; j < zn.size(); ++j) {
        EXPECT_LE(std::fabs(static_cast<double>(zn[j] + sic[j] + bac[j]) - yc[j]), 1.5 + 1e-6 * yc[j]) << j;
        if (zn[j] > 100 && sic[j] == 0) ++zn_only;
        if (sic[j] > 100 && zn[j] == 0) ++sic_only;
    }
    // Each file holds peaks of its own.
    EXPECT_GT(zn_only, 50);
    EXPECT_GT(sic_only, 50);
    for (const std::string& l : file_lines("sic_zn.out"))
        EXPECT_EQ(l.find("per-phase profile contributions"), std::string::npos) << l;

    // Ipr 3: the background under each contribution.
    edit_line("sic_zn.pcr", 8, "   3");
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, dir, {"sic_zn", "sic_zn.xy"}).status, 0);
    const std::vector<long> zn3 = counts("sic_zn1.sub");
    ASSERT_EQ(zn3.size(), 4001u);
    for (std::size_t j = 0; j < zn.size(); ++j) EXPECT_LE(std::labs(zn3[j] - bac[j] - zn[j]), 1) << j;
}

// The listing of the shipped corundum refinement ends, before the closing
// lines of the run, with the report of array dimensions, which is named
// nowhere as not written.
TEST_F(ProgramEndFiles, ListingOfTheCorundumExampleEndsWithTheDimensionReport) {
    copy_example("al2o3");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> out = file_lines("al2o3.out");
    ASSERT_GE(out.size(), 45u);
    // The closing lines of the run: two blank records, the CPU time in two
    // lines, a blank line and the end date.
    const std::size_t end = out.size() - 6;
    EXPECT_EQ(out[end].find_first_not_of(' '), std::string::npos) << out[end];
    EXPECT_EQ(out[end - 38], "");
    EXPECT_EQ(out[end - 37], " " + std::string(66, '-'));
    EXPECT_EQ(out[end - 36], " => Number of bytes for floating point variables: 4");
    EXPECT_EQ(out[end - 34], " " + std::string(66, '-'));
    EXPECT_EQ(out[end - 32].rfind(" => Total approximate array memory (dynamic + static): ", 0), 0u) << out[end - 32];
    EXPECT_EQ(out[end - 30], "    MaxPOINT=    80000 Max.num. of points(+int. Inten.)/diffraction pattern       ");
    EXPECT_EQ(out[end - 29], "    MaxREFLT=    25000 Max.num. of reflections/diffraction pattern               ");
    EXPECT_EQ(out[end - 28], "    MaxPARAM=      500 Max.num. of refinable parameters                          ");
    EXPECT_EQ(out[end - 27], "    MaxOVERL=     9000 Max.num. of overlapping reflections                       ");
    EXPECT_EQ(out[end - 1], "    NSOL    =       10 Max.num. of solutions to be stored in Montecarlo searchs   ");
    for (const std::string& l : out) EXPECT_EQ(l.find("report of array dimensions"), std::string::npos) << l;
}

} // namespace
