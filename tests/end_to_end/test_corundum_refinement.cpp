// The refinement example of the README run as a user runs it: quelmark
// al2o3 al2o3.xy in a folder of its own with the shipped control file and
// pattern (corundum, Cu K-alpha1 X-rays, simulated by
// tools/gen_corundum_pattern.py).  The run ends normally, writes the
// listing, the summary, the profile file and the run-parameter file; the
// refined values lie within three standard deviations of the values the
// pattern was generated from (read from the run-parameter records, W from
// the summary, whose field keeps its standard deviation: the run-parameter
// record writes it with four decimals), and the Bragg R-factors of the
// phase are small and not zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "cycles/QM_Output_Cycles_Rpa.h"

namespace {

namespace qoc = qm_output_cycles;

class CorundumRefinement : public krsl_test::folder_test {
protected:
    std::vector<std::string> file_lines(const std::string& name) const {
        return krsl_test::lines_of(krsl_test::slurp(dir / name));
    }
    static std::string trimmed(std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // The last record of the tag (and first text without its trailing
    // blanks, the label of an atom record).
    const qoc::rpa_record_type* last(const std::string& tag, const std::string& label = "") const {
        const qoc::rpa_record_type* found = nullptr;
        for (const auto& r : records)
            if (r.tag == tag && (label.empty() || (!r.texts.empty() && trimmed(r.texts[0]) == label))) found = &r;
        return found;
    }
    // The value and standard deviation of W in the last profile block of
    // the summary: the second line after " => Halfwidth parameters : " (U,
    // then V and W on lines indented by 27 blanks), or -1 and -1.
    std::pair<float, float> summary_w() const {
        const std::vector<std::string> sum = file_lines("al2o3.sum");
        std::pair<float, float> w{-1.0f, -1.0f};
        for (std::size_t k = 0; k + 2 < sum.size(); ++k)
            if (sum[k].rfind(" => Halfwidth parameters : ", 0) == 0 &&
                krsl_text_records::read_free(sum[k + 2], w.first, w.second) != 0)
                w = {-1.0f, -1.0f};
        return w;
    }
    std::vector<qoc::rpa_record_type> records;
};

// A refined value read back, its standard deviation and the generating value.
struct check_case {
    const char* what;
    float value, sigma, generated;
};

TEST_F(CorundumRefinement, RunWritesItsFilesAndReachesTheGeneratingStructure) {
    for (const char* f : {"al2o3.pcr", "al2o3.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    std::string tail;
    for (std::size_t k = o.console.size() > 5 ? o.console.size() - 5 : 0; k < o.console.size(); ++k)
        tail += "\n" + o.console[k];
    ASSERT_EQ(o.status, 0) << tail;
    for (const char* f : {"al2o3.out", "al2o3.sum", "al2o3.prf", "al2o3.rpa"}) {
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
        EXPECT_GT(std::filesystem::exists(dir / f) ? std::filesystem::file_size(dir / f) : 0u, 0u) << f;
    }
    ASSERT_EQ(qoc::read_rpa_records(file_lines("al2o3.rpa"), records), "");

    const auto* al = last("ATOM ", "Al");
    const auto* ox = last("ATOM ", "O");
    const auto* cell = last("CELL ");
    const auto* scale = last("SCAL ");
    const auto* uvw = last("HUVW ");
    const auto* zero = last("ZERO ");
    const auto* back = last("BACK ");
    const auto* bragg = last("BRAG");
    for (const auto* r : {al, ox, cell, scale, uvw, zero, back, bragg}) ASSERT_NE(r, nullptr);
    ASSERT_EQ(al->reals.size(), 5u);
    ASSERT_EQ(al->sigmas.size(), 5u);
    ASSERT_EQ(ox->reals.size(), 5u);
    ASSERT_EQ(ox->sigmas.size(), 5u);
    ASSERT_EQ(cell->reals.size(), 6u);
    ASSERT_EQ(cell->sigmas.size(), 6u);
    ASSERT_GE(scale->reals.size(), 2u);
    ASSERT_EQ(uvw->reals.size(), 6u);
    ASSERT_GE(zero->reals.size(), 2u);
    ASSERT_GE(back->reals.size(), 3u);
    ASSERT_GE(back->sigmas.size(), 3u);
    const auto [w, sigma_w] = summary_w();
    // The values of tools/gen_corundum_pattern.py.
    const check_case cases[] = {
        {"a", cell->reals[0], cell->sigmas[0], 4.7589f},
        {"c", cell->reals[2], cell->sigmas[2], 12.9910f},
        {"z(Al)", al->reals[2], al->sigmas[2], 0.35216f},
        {"B(Al)", al->reals[3], al->sigmas[3], 0.25f},
        {"x(O)", ox->reals[0], ox->sigmas[0], 0.30624f},
        {"B(O)", ox->reals[3], ox->sigmas[3], 0.30f},
        {"scale", scale->reals[0], scale->reals[1], 5.0e-3f},
        {"W (summary)", w, sigma_w, 0.010f},
        {"W (run parameters, four decimals)", uvw->reals[4], std::max(uvw->reals[5], 0.5e-4f), 0.010f},
        {"zero", zero->reals[0], zero->reals[1], 0.0f},
        {"background 0", back->reals[0], back->sigmas[0], 60.0f},
        {"background 1", back->reals[1], back->sigmas[1], -25.0f},
        {"background 2", back->reals[2], back->sigmas[2], 18.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GT(c.sigma, 0.0f);
        EXPECT_LE(std::fabs(c.value - c.generated), 3.0f * c.sigma)
            << "refined " << c.value << " +- " << c.sigma << ", generated " << c.generated;
    }
    // The Bragg R-factor and Rf of the phase: the model the pattern was
    // made from, fitted to Poisson counts, leaves them small but not zero
    // (zero would mean no observed intensity was shared out to the
    // reflections); the cell volume a^2 c sin 120 of the refined cell; a
    // single phase is the whole sample.
    ASSERT_EQ(bragg->reals.size(), 6u);
    EXPECT_GT(bragg->reals[0], 0.05f);
    EXPECT_LT(bragg->reals[0], 3.0f);
    EXPECT_GT(bragg->reals[1], 0.05f);
    EXPECT_LT(bragg->reals[1], 3.0f);
    const float volume = cell->reals[0] * cell->reals[0] * cell->reals[2] * std::sqrt(3.0f) / 2.0f;
    EXPECT_NEAR(bragg->reals[2], volume, 2e-3f);
    EXPECT_NEAR(bragg->reals[2], 254.792f, 0.01f);
    EXPECT_FLOAT_EQ(bragg->reals[3], 100.0f);
    // The fixed values stay where the control file puts them.
    EXPECT_FLOAT_EQ(cell->reals[1], cell->reals[0]);
    EXPECT_FLOAT_EQ(cell->reals[5], 120.0f);
    EXPECT_FLOAT_EQ(al->reals[0], 0.0f);
    EXPECT_FLOAT_EQ(ox->reals[2], 0.25f);

    // The viewer file of the phase: the group, the refined cell and atoms
    // (their texts from the control file's "#" on), the default box.
    const std::vector<std::string> qst = file_lines("al2o31.qst");
    ASSERT_EQ(qst.size(), 7u);
    EXPECT_EQ(qst[0], "!   FILE for Quelmark Studio: generated automatically by Quelmark");
    EXPECT_EQ(qst[1], "!Title: Al2O3 corundum");
    EXPECT_EQ(qst[2], "SPACEG R -3 c");
    // The cell card holds six decimals, the run-parameter record five.
    ASSERT_EQ(qst[3].rfind("CELL ", 0), 0u) << qst[3];
    float cv[6] = {};
    ASSERT_EQ(krsl_text_records::read_free(qst[3].substr(5, 63), cv[0], cv[1], cv[2], cv[3], cv[4], cv[5]), 0) << qst[3];
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(cv[k], cell->reals[static_cast<std::size_t>(k)], 1.0e-5f) << k;
    EXPECT_EQ(qst[3].substr(68), "   hexagonal axes");
    EXPECT_EQ(qst[4], "BOX   -0.15  1.15   -0.15  1.15    -0.15  1.15");
    EXPECT_EQ(qst[5], krsl_text_records::format("(a,3f10.5,a)", "ATOM Al      Al    ", 0.0f, 0.0f, al->reals[2], "   12c"));
    EXPECT_EQ(qst[6], krsl_text_records::format("(a,3f10.5,a)", "ATOM O       O     ", ox->reals[0], 0.0f, 0.25f, "   18e"));
    const std::vector<std::string> out = file_lines("al2o3.out");
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const std::string& l) { return l.find("Not written by this build of Quelmark: the viewer") != std::string::npos; }),
              0);
}

} // namespace
