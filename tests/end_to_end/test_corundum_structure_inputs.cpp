// The corundum example of the README with Fou 2 and Fou 7: the run writes
// the SHELX instruction file al2o3.ins, which cctbx's SHELX reader reads
// into R -3 c on hexagonal axes with the refined cell, its standard
// deviations on ZERR (once 0.001 A for a, b and c whatever the refinement
// gave), and the Al and O sites of the summary al2o3.sum; and the charge-flipping input al2o3.spf with the
// density-analysis input al2o3_edma.input, which describe the refined cell,
// the group and the cell content Al12 O18.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

const char* const output_line = "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0";

// The example run in the folder top/sub with Fou = fou; the folder.
std::filesystem::path run_with_fou(const std::filesystem::path& top, const std::string& sub, int fou) {
    const std::filesystem::path dir = end_to_end::example_folder(top, sub, {"al2o3.pcr", "al2o3.xy"});
    std::string with = output_line;
    with.replace(with.size() - 9, 1, std::to_string(fou));
    end_to_end::replace_in(dir / "al2o3.pcr", output_line, with);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    EXPECT_EQ(o.status, 0);
    return dir;
}

// The refined cell of the summary (with sigmas: its standard deviations).
std::vector<float> summary_cell(const std::vector<std::string>& sum, bool sigmas = false) {
    std::vector<float> cell;
    for (std::size_t k = 0; k < sum.size(); ++k)
        if (sum[k] == " => Cell parameters      :")
            for (std::size_t j = k + 1; j <= k + 6 && j < sum.size(); ++j) {
                float v = 0, s = 0;
                if (krsl_text_records::read_free(sum[j], v, s) == 0) cell.push_back(sigmas ? s : v);
            }
    return cell;
}

// x, y, z of an atom of the summary's atom list.
std::vector<float> summary_site(const std::vector<std::string>& sum, const std::string& label) {
    std::vector<float> x;
    for (const std::string& l : sum) {
        if (l.rfind(" " + label + " ", 0) != 0 || l.find('(') == std::string::npos) continue;
        std::string plain = l.substr(1 + label.size());
        std::replace(plain.begin(), plain.end(), '(', ' ');
        std::replace(plain.begin(), plain.end(), ')', ' ');
        float v[6];
        if (krsl_text_records::read_free(plain, v[0], v[1], v[2], v[3], v[4], v[5]) == 0) x = {v[0], v[2], v[4]};
    }
    return x;
}

std::vector<float> numbers_after(const std::string& line, std::size_t from) {
    std::vector<float> v;
    for (const std::string& w : krsl_test::words(line.substr(from))) v.push_back(std::stof(w));
    return v;
}

TEST(CorundumStructureInputs, FouTwoWritesTheShelxFileOfTheRefinedStructure) {
    const krsl_test::scoped_folder top;
    const std::filesystem::path dir = run_with_fou(top.dir, "fou2", 2);
    ASSERT_TRUE(std::filesystem::exists(dir / "al2o3.ins"));
    const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.sum"));
    const std::vector<float> cell = summary_cell(sum);
    ASSERT_EQ(cell.size(), 6u);
    const std::vector<std::string> ins = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.ins"));
    ASSERT_GE(ins.size(), 2u);
    EXPECT_NE(std::find(ins.begin(), ins.end(), "LATT   3"), ins.end());
    EXPECT_NE(std::find(ins.begin(), ins.end(), "UNIT   12  18"), ins.end());
    EXPECT_EQ(ins[ins.size() - 2], "HKLF 3");
    // ZERR gives the standard deviations of the refined cell (those of the
    // summary, 1e-5 and 4e-5 A for a and c, to its five decimals; none for
    // the angles of the hexagonal cell), from which SHELX takes those of
    // its distances: not 0.001 A whatever the refinement gave.
    const std::vector<float> sigma = summary_cell(sum, true);
    ASSERT_EQ(sigma.size(), 6u);
    std::vector<float> zerr;
    for (const std::string& l : ins)
        if (l.rfind("ZERR ", 0) == 0) zerr = numbers_after(l, 5);
    ASSERT_EQ(zerr.size(), 7u);
    ASSERT_GT(sigma[0], 0.0f);
    ASSERT_GT(sigma[2], 0.0f);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(zerr[k + 1], sigma[k], 6.0e-6f) << k;

    const cif_readers::outcome r = cif_readers::check(dir, {"al2o3.ins"}, "cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto ok = r.tagged("ok", "cctbx");
    ASSERT_EQ(ok.size(), 1u) << r.text();
    EXPECT_EQ(ok[0][3], "sites=2");
    EXPECT_EQ(ok[0][4], "space_group=R-3c:H");
    std::string c = ok[0][5].substr(5);
    std::replace(c.begin(), c.end(), ',', ' ');
    const std::vector<float> read = numbers_after(c, 0);
    ASSERT_EQ(read.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(read[k], cell[k], 1.0e-4f) << k;
    const auto sites = r.tagged("site");
    ASSERT_EQ(sites.size(), 2u) << r.text();
    const char* labels[] = {"Al", "O"};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(sites[i][1], i == 0 ? "AL" : "O"); // the reader gives labels in upper case
        const std::vector<float> x = summary_site(sum, labels[i]);
        ASSERT_EQ(x.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(std::stof(sites[i][2 + k]), x[k], 1.0e-5f);
        EXPECT_NEAR(std::stof(sites[i][5]), 1.0f, 1.0e-4f); // each site fully occupied
        const end_to_end::b_value b = end_to_end::summary_b(sum, labels[i]);
        EXPECT_NEAR(std::stof(sites[i][6]), b.b / 78.9568f, 2.0e-5f);
    }
}

TEST(CorundumStructureInputs, FouSevenWritesTheChargeFlippingAndDensityInputs) {
    const krsl_test::scoped_folder top;
    const std::filesystem::path dir = run_with_fou(top.dir, "fou7", 7);
    ASSERT_TRUE(std::filesystem::exists(dir / "al2o3.spf"));
    ASSERT_TRUE(std::filesystem::exists(dir / "al2o3_edma.input"));
    const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.sum"));
    const std::vector<float> cell = summary_cell(sum);
    ASSERT_EQ(cell.size(), 6u);
    for (const char* f : {"al2o3.spf", "al2o3_edma.input"}) {
        SCOPED_TRACE(f);
        const std::vector<std::string> l = krsl_test::lines_of(krsl_test::slurp(dir / f));
        auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
        EXPECT_TRUE(has("composition   Al12  O18"));
        EXPECT_TRUE(has("# Space group  R -3 c"));
        std::vector<float> read;
        int operators = 0;
        bool in_symmetry = false;
        for (const std::string& x : l) {
            if (x.rfind("cell ", 0) == 0) read = numbers_after(x, 5);
            if (x == "endsymmetry") in_symmetry = false;
            if (in_symmetry) ++operators;
            if (x == "symmetry") in_symmetry = true;
        }
        EXPECT_EQ(operators, 36);
        ASSERT_EQ(read.size(), 6u);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(read[k], cell[k], 1.0e-4f) << k;
    }
    const std::vector<std::string> spf = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.spf"));
    EXPECT_NE(std::find(spf.begin(), spf.end(), "fbegin  al2o3.fou"), spf.end());
    EXPECT_NE(std::find(spf.begin(), spf.end(), "outputfile al2o3.xplor"), spf.end());
    const std::vector<std::string> edma = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3_edma.input"));
    EXPECT_NE(std::find(edma.begin(), edma.end(), "inputfile al2o3.xplor"), edma.end());
    EXPECT_FALSE(std::filesystem::exists(dir / "edma.input"));
}

} // namespace

namespace {

// The Fourier reflection file that the SHELX and charge-flipping inputs
// name is written by the same run, a record per reflection, and the listing
// does not name it as not written.
TEST(CorundumStructureInputs, FouTwoWritesTheFourierReflectionFileTheInputsName) {
    const krsl_test::scoped_folder top;
    const std::filesystem::path dir = run_with_fou(top.dir, "fou2_fourier", 2);
    ASSERT_TRUE(std::filesystem::exists(dir / "al2o3.fou"));
    const std::vector<std::string> fou = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.fou"));
    int rows = 0;
    for (const std::string& l : fou) {
        int h = 0, k = 0, m = 0;
        if (krsl_text_records::read_free(l, h, k, m) == 0) ++rows;
    }
    EXPECT_GT(rows, 10) << krsl_test::slurp(dir / "al2o3.fou");
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.out")))
        EXPECT_EQ(l.find("al2o3.fou"), std::string::npos) << l;
}

} // namespace
