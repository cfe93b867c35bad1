// The Laue example run as a user runs it: quelmark pbso4_laue in a folder
// of its own with the shipped control file and its intensity file
// (anglesite PbSO4 in P n m a, 802 neutron Laue measurements of 400
// independent reflections made by tools/gen_laue_pbso4.py: cctbx F^2 in
// the program's unit of scattering lengths times the Lorentz factor
// 4 (d/lambda)^2, a Chebyshev spectrum and efficiency, seeded noise).  The
// scale and the three spectrum coefficients, started away from the
// generating ones, refine back to them within three standard deviations,
// with a chi2 near 1, and the run writes its listing, summary, correction
// file and list of badly fitted reflections.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class LauePbso4Refinement : public krsl_test::folder_test {};

struct value_sigma {
    float value = -1.0e30f, sigma = -1.0f;
};

// The first non-blank line after the line that starts with head, skipped
// over `skip` non-blank lines, read as a value and its sigma.
value_sigma after(const std::vector<std::string>& lines, const std::string& head, int skip) {
    value_sigma v;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].rfind(head, 0) != 0) continue;
        int seen = 0;
        for (std::size_t j = k + 1; j < lines.size(); ++j) {
            if (lines[j].find_first_not_of(' ') == std::string::npos) continue;
            if (seen++ < skip) continue;
            krsl_text_records::read_free(lines[j], v.value, v.sigma);
            return v;
        }
    }
    return v;
}

TEST_F(LauePbso4Refinement, RunEndsNormallyAndReachesTheGeneratingScaleAndSpectrum) {
    for (const char* f : {"pbso4_laue.pcr", "pbso4_laue.int"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"pbso4_laue"});
    ASSERT_EQ(o.status, 0);
    for (const char* f : {"pbso4_laue.out", "pbso4_laue.sum", "pbso4_laue_bad_refl.hkl",
                          "pbso4_laue_correction_file_1_1.inf"})
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    const auto sum = krsl_test::lines_of(krsl_test::slurp(dir / "pbso4_laue.sum"));
    // The generating values of tools/gen_laue_pbso4.py (SCALE, FLUX).
    struct expected_case {
        const char* name;
        const char* head;
        int skip;
        float value;
    };
    const char* spectrum = " => Chebychev coefficients for modelling the incident spectrum";
    const expected_case cases[] = {
        {"scale", " => Scale factors ( 1: 6):", 0, 5.0f},
        {"c1", spectrum, 0, 0.45f},
        {"c2", spectrum, 1, -0.25f},
        {"c3", spectrum, 2, 0.10f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const value_sigma v = after(sum, c.head, c.skip);
        EXPECT_GT(v.sigma, 0.0f);
        EXPECT_LE(std::fabs(v.value - c.value), 3.0f * v.sigma) << v.value << " +- " << v.sigma;
    }
    // The coefficients not refined stay 0.
    const value_sigma c4 = after(sum, spectrum, 3);
    EXPECT_EQ(c4.value, 0.0f);
    EXPECT_EQ(c4.sigma, 0.0f);
    float chi2 = -1.0f;
    for (const auto& l : sum)
        if (l.rfind(" =>    Chi2(Intens): ", 0) == 0) krsl_text_records::read_free(l.substr(22), chi2);
    EXPECT_GT(chi2, 0.7f);
    EXPECT_LT(chi2, 1.3f);
}

} // namespace
