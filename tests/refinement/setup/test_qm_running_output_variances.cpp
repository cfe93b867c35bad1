// The correction of the variances from a table of amplitudes (Iwg = 3): the
// published example at 2theta = 25, the table variables 1/d and Q, the
// choice of the file, the check files named after the run code and the
// pattern, the listing that says what is done, and every file that leaves
// the variances as they were.
#include <gtest/gtest.h>

#include <cmath>

#include "setup/QM_Running_Output_Variances.h"
#include "refinement/read_intens_support.h"

using quelmark_test::has_line;
using quelmark_test::read_intens_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ktr = krsl_text_records;

namespace {

class VarianceCorrection : public read_intens_test {
protected:
    void SetUp() override {
        read_intens_test::SetUp();
        qi::filenam = "run";
        for (int n = 1; n <= 2; ++n) {
            qi::filedat(n) = "scan";
            qp::ixunit(n) = 0;
            qp::lamda(1, n) = 1.5406f;
            qp::glb(1, n) = 0.0f;
            qp::dtt1(n) = 0.0f;
        }
    }
    // Pattern n: the abscissae given, each with the variance 1000 + its index.
    static void points(int n, const std::vector<float>& x) {
        qp::npts(n) = static_cast<int>(x.size());
        for (std::size_t k = 0; k < x.size(); ++k) {
            qp::txv(static_cast<int>(k + 1), n) = x[k];
            qp::var(static_cast<int>(k + 1), n) = 1000.0f + static_cast<float>(k + 1);
        }
    }
    static void correct(int n) { variances::corr_variances(n, qp::npts(n)); }
    // The five points of the published example after a header and the code line.
    static std::string example(const std::string& code_line, const std::string& after = "") {
        return "Amplitudes of the test\n" + code_line + "\n10 100\n20 200\n30 300\n40 400\n50 500 extra items\n" + after;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
};

TEST_F(VarianceCorrection, PublishedExampleAtTwentyFiveDegrees) {
    write("scan.wgt", example("0 1.5"));
    points(1, {5.0f, 10.0f, 25.0f, 50.0f, 60.0f});
    correct(1);
    // At 25: halfway between the squares 40000 and 90000.
    EXPECT_FLOAT_EQ(qp::var(3, 1), 1003.0f / 1.0021667f);
    EXPECT_FLOAT_EQ(qp::var(2, 1), 1002.0f / (10000.0f / 3.0e7f + 1.0f)); // a knot of the table
    EXPECT_FLOAT_EQ(qp::var(4, 1), 1004.0f / (250000.0f / 3.0e7f + 1.0f));
    EXPECT_FLOAT_EQ(qp::var(1, 1), 1001.0f); // outside the table
    EXPECT_FLOAT_EQ(qp::var(5, 1), 1005.0f);
    // The check files: every point, and the points with corr > 0.
    const std::vector<std::string> c1 = file_lines("run_test_var_1.xy");
    ASSERT_EQ(c1.size(), 5u);
    EXPECT_EQ(c1[2], ktr::format("(4f20.5)", 25.0f, 1003.0f, 65000.0f, 1003.0f / (65000.0f / 3.0e7f + 1.0f)));
    EXPECT_EQ(c1[0], ktr::format("(4f20.5)", 5.0f, 1001.0f, 0.0f, 1001.0f));
    const std::vector<std::string> c2 = file_lines("run_test_var2_1.xy");
    ASSERT_EQ(c2.size(), 3u);
    EXPECT_EQ(c2[1], ktr::format("(3f20.5)", 1003.0f - 1.5f * 65000.0f, 25.0f, 1003.0f / (1.5f * 65000.0f)));
    const std::vector<std::string> l = listing();
    const std::vector<std::string> expected = {
        "",
        " => File for modifying variances => scan.wgt",
        " => Variances are modified according to Var= Var(statistics) / (|corr| / 3.0E+07 + 1) ",
        "    Where corr is interpolated between the SQUARES of the given values ",
        " => Header: Amplitudes of the test",
        "    Multiplier factor:     1.5000",
        "    (the multiplier enters only the check file of Var(statistics) - fact * corr)",
        "    Scattering variable: 2Theta ",
        " => Check files: run_test_var_1.xy and run_test_var2_1.xy"};
    EXPECT_EQ(l, expected);
}

TEST_F(VarianceCorrection, FileOfTheDataFileElseCorrVarElseAWarning) {
    points(1, {25.0f});
    write("corr_var.wgt", example("0 1.0"));
    correct(1);
    EXPECT_FLOAT_EQ(qp::var(1, 1), 1001.0f / 1.0021667f);
    EXPECT_TRUE(has_line(listing(), " => File for modifying variances => corr_var.wgt"));

    std::filesystem::remove(dir / "corr_var.wgt");
    std::filesystem::remove(dir / "run_test_var_1.xy");
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    points(1, {25.0f});
    correct(1);
    EXPECT_FLOAT_EQ(qp::var(1, 1), 1001.0f);
    EXPECT_FALSE(exists("run_test_var_1.xy"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"", " => WARNING: File corr_var.wgt, for correcting variances, not found!",
                                                   " => WARNING: corrected variances are not used!", ""}));
}

TEST_F(VarianceCorrection, TableEndsAtATextLineOrTheEndOfTheFileAndNeedsFivePoints) {
    for (const std::string& after : {std::string(), std::string("the end\n60 600\n"), std::string("\n")}) {
        write("scan.wgt", example("0 1.0", after));
        points(1, {25.0f, 55.0f});
        correct(1);
        EXPECT_FLOAT_EQ(qp::var(1, 1), 1001.0f / 1.0021667f) << after;
        EXPECT_FLOAT_EQ(qp::var(2, 1), 1002.0f) << after; // 55 lies beyond the table of five points
    }
    // Four points only: nothing changes and no check file is written.
    write("scan.wgt", "header\n0 1.0\n10 100\n20 200\n30 300\n40 400\n");
    std::filesystem::remove(dir / "run_test_var_1.xy");
    ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
    points(1, {25.0f});
    correct(1);
    EXPECT_FLOAT_EQ(qp::var(1, 1), 1001.0f);
    EXPECT_FALSE(exists("run_test_var_1.xy"));
    EXPECT_TRUE(has_line(listing(), " => WARNING: too small number of points in file => scan.wgt"));
    // A table longer than the pattern is read whole: its last interval
    // serves a pattern of two points.
    write("scan.wgt", example("0 1.0"));
    points(1, {25.0f, 45.0f});
    correct(1);
    EXPECT_FLOAT_EQ(qp::var(2, 1), 1002.0f / (205000.0f / 3.0e7f + 1.0f));
}

TEST_F(VarianceCorrection, InverseDSpacingOnTimeOfFlightDecreasesAlongThePattern) {
    // s = Dtt1 / t = 10, 5, 2.5, 1 against a table on 1, 2, 4, 8, 16.
    write("scan.wgt", "tof\n2 1.0\n1 1000\n2 2000\n4 3000\n8 4000\n16 5000\n");
    qp::ixunit(1) = 1;
    qp::dtt1(1) = 10000.0f;
    points(1, {1000.0f, 2000.0f, 4000.0f, 10000.0f, 20000.0f});
    correct(1);
    const double corr[] = {16e6 + 0.25 * 9e6, 9e6 + 0.25 * 7e6, 4e6 + 0.25 * 5e6, 1e6, 0.0}; // s = 0.5 is outside
    for (int k = 1; k <= 5; ++k) EXPECT_NEAR(qp::var(k, 1), (1000.0 + k) / (corr[k - 1] / 3.0e7 + 1.0), 1e-3) << k;
    EXPECT_TRUE(has_line(listing(), "    Scattering variable: s=1/d "));
}

// Under a calibration without a linear term, t = Dtt2 d^2, s = 1/d is
// sqrt(Dtt2 / t): Dtt1 / t made it 0 at every point, so that no variance
// was corrected.  The points of the case above at the same s keep its
// corrections; a Dtt1 of 1e-3 beside Dtt2, too small to carry the
// calibration, gives them again.
TEST_F(VarianceCorrection, InverseDSpacingOnTimeOfFlightWithoutALinearTerm) {
    write("scan.wgt", "tof\n2 1.0\n1 1000\n2 2000\n4 3000\n8 4000\n16 5000\n");
    qp::ixunit(1) = 1;
    qp::nprof(1) = 9;
    qp::dtt2(1) = 10000.0f;
    qp::thmin(1) = 100.0f; // (the range of the points)
    qp::thmax(1) = 20000.0f;
    for (float dtt1 : {0.0f, 1.0e-3f}) {
        SCOPED_TRACE(dtt1);
        qp::dtt1(1) = dtt1;
        points(1, {100.0f, 400.0f, 1600.0f, 10000.0f, 20000.0f}); // s = 10, 5, 2.5, 1, 0.707
        correct(1);
        const double corr[] = {16e6 + 0.25 * 9e6, 9e6 + 0.25 * 7e6, 4e6 + 0.25 * 5e6, 1e6, 0.0};
        for (int k = 1; k <= 5; ++k)
            EXPECT_NEAR(qp::var(k, 1), (1000.0 + k) / (corr[k - 1] / 3.0e7 + 1.0), 2e-3 * (1.0 + k)) << k;
    }
    qp::dtt2(1) = 0.0f;
    qp::nprof(1) = 0;
    qp::thmin(1) = qp::thmax(1) = 0.0f;
}

TEST_F(VarianceCorrection, MomentumTransferOfATwoThetaPatternWithItsZeroShift) {
    // Q = 2 pi 2 sin((2theta - zero) / 2) / lambda; the table is linear in Q
    // squared amplitudes 0 to 4e6 over Q = 0 .. 4.
    write("scan.wgt", "Q table\n3 1.0\n0 0\n1 1000\n2 1414.2135\n3 1732.0508\n4 2000\n");
    qp::glb(1, 1) = 0.1f;
    points(1, {30.0f, 50.0f});
    correct(1);
    for (int k = 1; k <= 2; ++k) {
        const double t = qp::txv(k, 1);
        const double q = 6.2831855 * 2.0 * std::sin((t - 0.1) / 114.59156 * 1.0) / 1.5406;
        const double corr = 1.0e6 * q; // the squares 0, 1e6, 2e6, 3e6, 4e6 are linear in Q
        EXPECT_NEAR(qp::var(k, 1), (1000.0 + k) / (corr / 3.0e7 + 1.0), 2e-3) << k;
    }
    EXPECT_TRUE(has_line(listing(), "    Scattering variable: Q= 2pi/d "));
}

TEST_F(VarianceCorrection, EnergyPatternKeepsItsVariancesAndTheMultiplierOnlyShowsInTheCheckFile) {
    write("scan.wgt", example("0 1.0"));
    qp::ixunit(1) = 2;
    points(1, {25.0f, 30.0f});
    correct(1);
    EXPECT_FLOAT_EQ(qp::var(1, 1), 1001.0f);
    EXPECT_FLOAT_EQ(qp::var(2, 1), 1002.0f);
    EXPECT_EQ(file_lines("run_test_var_1.xy").size(), 2u);
    EXPECT_TRUE(file_lines("run_test_var2_1.xy").empty());
    // The multiplier 0: the same variances as the multiplier 1.
    qp::ixunit(1) = 0;
    for (const char* code : {"0 0.0", "0 1.0"}) {
        write("scan.wgt", example(code));
        points(1, {25.0f});
        correct(1);
        EXPECT_FLOAT_EQ(qp::var(1, 1), 1001.0f / 1.0021667f) << code;
    }
}

TEST_F(VarianceCorrection, CheckFilesOfTwoPatternsDoNotOverwriteEachOther) {
    write("scan.wgt", example("0 1.0"));
    points(1, {25.0f});
    points(2, {25.0f, 35.0f});
    correct(1);
    correct(2);
    EXPECT_EQ(file_lines("run_test_var_1.xy").size(), 1u);
    EXPECT_EQ(file_lines("run_test_var_2.xy").size(), 2u);
    EXPECT_EQ(file_lines("run_test_var2_2.xy").size(), 2u);
    EXPECT_EQ(variances::check_file_name(2), "run_test_var_2.xy");
}

TEST_F(VarianceCorrection, UnreadableOrDisorderedTablesLeaveTheVariances) {
    struct row {
        std::string content;
        std::vector<std::string> lines;
    };
    const std::vector<row> rows = {
        {"header\nzero one\n", {" => WARNING: error reading file => scan.wgt"}},
        {"header\n", {" => WARNING: error reading file => scan.wgt"}},
        {"header\n0 1.0\n10 100\n20 200\n15 300\n40 400\n50 500\n",
         {" => WARNING: the abscissae of the file for correcting variances do not increase",
          "scan.wgt, line 5: the abscissa "}},
        {"header\n0\n1.0\n10 100\n20 200\n20 300\n40 400\n50 500\n", {"scan.wgt, line 6: the abscissa "}},
        {"header\n0 1.0\n10 100\n20 Inf\n30 300\n40 400\n50 500\n",
         {" => WARNING: a value of the file for correcting variances is not a finite number", "scan.wgt, line 4:"}},
    };
    for (const row& r : rows) {
        write("scan.wgt", r.content);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        points(1, {25.0f});
        correct(1);
        EXPECT_FLOAT_EQ(qp::var(1, 1), 1001.0f) << r.content;
        const std::vector<std::string> l = listing();
        for (const std::string& t : r.lines) EXPECT_TRUE(has_line(l, t)) << r.content << t;
        EXPECT_TRUE(has_line(l, " => WARNING: corrected variances are not used!")) << r.content;
    }
}

} // namespace
