// The pattern files of the two-phase example as a user gets them: quelmark
// sic_zn sic_zn.xy with the shipped control file (Prf 3: the column file),
// with Prf 7 (the Grace project, rendered by Grace where it is installed)
// and with Prf 1, which a pattern of variable step turns into the merged
// column file, as the listing says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "refinement/grace_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class SicZnPatternFiles : public krsl_test::folder_test {
protected:
    // Runs the example with the Prf flag of the control file set to prf.
    void run_with_prf(int prf) {
        for (const char* f : {"sic_zn.pcr", "sic_zn.xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f,
                                       std::filesystem::copy_options::overwrite_existing);
        std::string pcr = krsl_test::slurp(dir / "sic_zn.pcr");
        const std::string flags = "   0   0   1   0   2   0   4   0   0   3  10";
        const std::size_t at = pcr.find(flags);
        ASSERT_NE(at, std::string::npos);
        pcr.replace(at, flags.size(), flags.substr(0, 36) + krsl_text_records::format("(i4)", prf) + "  10");
        krsl_test::spit(dir / "sic_zn.pcr", pcr);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sic_zn", "sic_zn.xy"});
        ASSERT_EQ(o.status, 0);
    }
    // The lines of the column file that hold a point: five fields.
    static long point_lines(const std::vector<std::string>& l) {
        return std::count_if(l.begin(), l.end(), [](const std::string& s) {
            return std::count(s.begin(), s.end(), '\t') == 4;
        });
    }
    // The points of the data file: its lines of two numbers.
    long data_points() {
        long n = 0;
        for (const std::string& s : krsl_test::lines_of(krsl_test::slurp(dir / "sic_zn.xy"))) {
            float x = 0, y = 0;
            if (!s.empty() && s[0] != '!' && krsl_text_records::read_free(s, x, y) == 0 && x >= 20.0f) ++n;
        }
        return n;
    }
};

TEST_F(SicZnPatternFiles, ColumnFileOfTheShippedRun) {
    run_with_prf(3);
    const std::vector<std::string> l = krsl_test::lines_of(krsl_test::slurp(dir / "sic_zn.prf"));
    ASSERT_GT(l.size(), 5u);
    EXPECT_EQ(l[3], " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tPosr\t(hkl)\tK");
    const long points = data_points();
    EXPECT_EQ(points, 4001); // 20 to 100 degrees in steps of 0.02
    EXPECT_EQ(point_lines(l), points);
    // Every reflection line names its phase, 1 (Zn) or 2 (SiC).
    long ones = 0, twos = 0;
    for (const std::string& s : l) {
        if (s.size() > 5 && s.find('(') != std::string::npos && s.substr(s.size() - 5, 2) == " :") {
            ones += s.back() == '1';
            twos += s.back() == '2';
        }
    }
    EXPECT_GT(ones, 0);
    EXPECT_GT(twos, 0);
    EXPECT_EQ(static_cast<long>(l.size()), 4 + points + ones + twos);
}

TEST_F(SicZnPatternFiles, GraceProjectOfTheRun) {
    run_with_prf(7);
    ASSERT_TRUE(std::filesystem::exists(dir / "sic_zn.agr"));
    const std::vector<std::string> l = krsl_test::lines_of(krsl_test::slurp(dir / "sic_zn.agr"));
    EXPECT_EQ(l.front(), "# Grace project file");
    EXPECT_NE(std::find(l.begin(), l.end(), "@    world xmin       20.00000"), l.end());
    EXPECT_NE(std::find(l.begin(), l.end(), "@    world xmax      100.00000"), l.end());
    if (grace_test::gracebat().empty()) GTEST_SKIP() << "gracebat (Debian package grace) is not installed";
    EXPECT_EQ(grace_test::grace_output(dir, {"sic_zn.agr"}), std::vector<std::string>{});
}

TEST_F(SicZnPatternFiles, VariableStepPatternWithPrf1GetsTheMergedColumnFile) {
    run_with_prf(1);
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / "sic_zn.out"));
    EXPECT_NE(std::find(out.begin(), out.end(),
                        " => The step of pattern 1 is not constant: its profile file is written in columns (Prf = -3) "
                        "instead of Prf = 1"),
              out.end());
    const std::vector<std::string> l = krsl_test::lines_of(krsl_test::slurp(dir / "sic_zn.prf"));
    ASSERT_GT(l.size(), 5u);
    EXPECT_EQ(l[3], " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tBragg\tPosr\t(hkl)\tK");
    // Every point has its line, the first ones with a reflection beside them.
    const long merged = std::count_if(l.begin() + 4, l.end(), [](const std::string& s) {
        return std::count(s.begin(), s.end(), '\t') == 8;
    });
    EXPECT_GT(merged, 0);
    EXPECT_EQ(merged + point_lines(l), data_points());
}

} // namespace
