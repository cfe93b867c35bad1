// The corundum example of the README with Rpa -1: the run writes the CIF
// submission template al2o3.cif, which gemmi, PyCifRW and cctbx read, and
// in which cctbx builds the refined cell and the Al and O sites that the
// summary al2o3.sum gives.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

TEST(CorundumCifSubmission, RpaMinusOneWritesTheTemplateOfTheRefinedStructure) {
    const krsl_test::scoped_folder top_folder;
    const std::filesystem::path& top = top_folder.dir;
    const std::filesystem::path dir = end_to_end::example_folder(top, "cif", {"al2o3.pcr", "al2o3.xy"});
    end_to_end::replace_in(dir / "al2o3.pcr", "   0   0   1   0   0   0   0   0   0   1  10   1   0",
                           "   0   0   1   0   0   0   0   0   0   1  10  -1   0");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "al2o3.cif"));
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.out"));
    for (const std::string& l : out) EXPECT_EQ(l.find("Not written by this build of Quelmark: the CIF file al2o3.cif"), std::string::npos);

    // The refined cell and sites of the summary.
    const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.sum"));
    std::vector<float> cell;
    for (std::size_t k = 0; k < sum.size(); ++k)
        if (sum[k] == " => Cell parameters      :")
            for (std::size_t j = k + 1; j <= k + 6 && j < sum.size(); ++j) {
                float v = 0, s = 0;
                ASSERT_EQ(krsl_text_records::read_free(sum[j], v, s), 0) << sum[j];
                cell.push_back(v);
            }
    ASSERT_EQ(cell.size(), 6u);
    auto site = [&](const std::string& label) {
        std::vector<float> x;
        for (const std::string& l : sum) {
            if (l.rfind(" " + label + " ", 0) != 0 || l.find('(') == std::string::npos) continue;
            std::string plain = l.substr(1 + label.size());
            for (char& c : plain)
                if (c == '(' || c == ')') c = ' ';
            float v[6];
            if (krsl_text_records::read_free(plain, v[0], v[1], v[2], v[3], v[4], v[5]) == 0) x = {v[0], v[2], v[4]};
        }
        return x;
    };

    const cif_readers::outcome r = cif_readers::check(dir, {"al2o3.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto structures = r.tagged("structure");
    ASSERT_EQ(structures.size(), 1u) << r.text();
    EXPECT_EQ(structures[0][1], "Al2O3");
    EXPECT_EQ(structures[0][2], "sites=2");
    EXPECT_EQ(structures[0][3], "space_group=R-3c:H");
    const std::string c = structures[0][5].substr(5);
    std::vector<float> read;
    std::size_t at = 0;
    while (at <= c.size()) {
        const std::size_t comma = c.find(',', at);
        read.push_back(std::stof(c.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    ASSERT_EQ(read.size(), 6u) << r.text();
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(read[k], cell[k], 1.0e-4f) << k;
    const auto sites = r.tagged("cifsite");
    ASSERT_EQ(sites.size(), 2u) << r.text();
    for (const auto& s : sites) {
        SCOPED_TRACE(s[2]);
        const std::vector<float> x = site(s[2]);
        ASSERT_EQ(x.size(), 3u);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(std::stof(s[3 + static_cast<std::size_t>(k)]), x[static_cast<std::size_t>(k)], 1.0e-5f);
        // The chemical occupancy of each site is 1; U is B / 8 pi^2 (B_ov 0).
        EXPECT_NEAR(std::stof(s[6]), 1.0f, 1.0e-4f);
        const end_to_end::b_value b = end_to_end::summary_b(sum, s[2]);
        EXPECT_NEAR(std::stof(s[7]), b.b / 78.9568f, 1.0e-5f);
    }
    EXPECT_EQ(sites[0][2], "Al");
    EXPECT_EQ(sites[1][2], "O");
}

using end_to_end::read_cif_number;

// Two values tied to one parameter by codes whose multipliers are not 1: the
// B of O coded 60.50 on the B of Al (parameter 6, first coded by Al with 1)
// and the x of O coded 70.50.  Each atom's CIF row takes its own value, and
// the deviation of the parameter times its own multiplier, as the listing
// gives them: the row of O wrote the value and s.u. of Al's B (U 0.00325(11)
// where O's B 0.378(4) gives 0.00479(5)).
TEST(CorundumCifSubmission, ValuesTiedWithAMultiplierTakeTheirOwnValueAndDeviation) {
    const krsl_test::scoped_folder top_folder;
    const std::filesystem::path dir = end_to_end::example_folder(top_folder.dir, "cif", {"al2o3.pcr", "al2o3.xy"});
    const std::filesystem::path pcr = dir / "al2o3.pcr";
    end_to_end::replace_in(pcr, "   0   0   1   0   0   0   0   0   0   1  10   1   0",
                           "   0   0   1   0   0   0   0   0   0   1  10  -1   0");
    end_to_end::replace_in(pcr, "   12    !Number", "   11    !Number");
    end_to_end::replace_in(pcr, "                 71.00     0.00     0.00    81.00      0.00",
                           "                 70.50     0.00     0.00    60.50      0.00");
    end_to_end::replace_in(pcr, "     91.00000", "     81.00000");
    end_to_end::replace_in(pcr, "    101.000", "     91.000");
    end_to_end::replace_in(pcr, "  111.00000  111.00000  121.00000    0.00000    0.00000  111.00000",
                           "  101.00000  101.00000  111.00000    0.00000    0.00000  101.00000");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.out"));
    const end_to_end::refined_value b6 = end_to_end::final_parameter(out, "Biso_Al_ph1");
    const end_to_end::refined_value x7 = end_to_end::final_parameter(out, "X_O_ph1");
    ASSERT_TRUE(b6.found && x7.found);
    const end_to_end::b_value bo = end_to_end::summary_b(dir / "al2o3.sum", "O");
    ASSERT_GT(bo.b, 0.0f);
    std::vector<std::string> al, ox;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(dir / "al2o3.cif"))) {
        std::vector<std::string> w;
        std::size_t k = 0;
        while ((k = l.find_first_not_of(' ', k)) != std::string::npos) {
            const std::size_t e = l.find(' ', k);
            w.push_back(l.substr(k, e - k));
            k = e;
        }
        if (w.size() == 8 && w[6] == "Uiso") (w[0] == "Al" ? al : w[0] == "O" ? ox : w) = w;
    }
    ASSERT_EQ(al.size(), 8u);
    ASSERT_EQ(ox.size(), 8u);
    constexpr double eight_pi2 = 78.95683520871486;
    // Al, first on parameter 6 with the multiplier 1: the parameter itself.
    const end_to_end::cif_number_read ual = read_cif_number(al[4]);
    EXPECT_NEAR(ual.value, b6.value / eight_pi2, 1.0e-5);
    EXPECT_NEAR(ual.su, b6.sigma / eight_pi2, 1.0e-5);
    // O: its own B, and half the deviation of parameter 6.
    const end_to_end::cif_number_read uo = read_cif_number(ox[4]);
    EXPECT_NEAR(uo.value, bo.b / eight_pi2, 1.0e-5);
    EXPECT_NEAR(uo.su, 0.5 * b6.sigma / eight_pi2, 1.0e-5);
    EXPECT_LT(uo.su, ual.su);
    // x of O, first on parameter 7 with 0.5: the deviation the listing gives.
    const end_to_end::cif_number_read xo = read_cif_number(ox[1]);
    EXPECT_NEAR(xo.value, x7.value, 1.0e-5);
    EXPECT_NEAR(xo.su, x7.sigma, 1.0e-5);
    // cctbx reads the U of each site from the file.
    const cif_readers::outcome r = cif_readers::check(dir, {"al2o3.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    for (const auto& s : r.tagged("cifsite"))
        if (s[2] == "O") EXPECT_NEAR(std::stod(s[7]), bo.b / eight_pi2, 1.0e-5);
}

} // namespace
