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

} // namespace
