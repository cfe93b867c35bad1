// The two-phase example run as a user runs it: quelmark sic_zn sic_zn.xy
// in a folder of its own with the shipped control file and pattern (Zn and
// 3C-SiC, Cu K-alpha1 X-rays, simulated by tools/gen_sic_zn_pattern.py).
// The control file states the model the pattern was made from (polarisation
// of an unmonochromated beam, form factors without anomalous terms, a
// pseudo-Voigt of constant Lorentzian fraction), so the refined isotropic
// displacement parameters, read from the summary, lie within three standard
// deviations of the generating ones.  A control file stating another model
// (no polarisation factor, f' and f'' of the tables, the Thompson-Cox-Hastings
// shape, two background terms) drove them to two to five times those values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class SicZnRefinement : public krsl_test::folder_test {};

// B and its standard deviation of the atom in the atom list of the summary
// (" Zn      0.33333(   0)  0.66667(   0)  0.25000(   0)  0.765(135) ...":
// the standard deviation in units of the last decimal, here the third), or
// -1 and -1.
struct b_value {
    float b = -1.0f, sigma = -1.0f;
};
b_value summary_b(const std::vector<std::string>& sum, const std::string& label) {
    b_value v;
    for (const std::string& line : sum) {
        if (line.rfind(" " + label + " ", 0) != 0 || line.find('(') == std::string::npos) continue;
        std::string plain = line.substr(1 + label.size());
        std::replace(plain.begin(), plain.end(), '(', ' ');
        std::replace(plain.begin(), plain.end(), ')', ' ');
        float x, sx, y, sy, z, sz, b, sb;
        if (krsl_text_records::read_free(plain, x, sx, y, sy, z, sz, b, sb) == 0) v = {b, sb * 1.0e-3f};
    }
    return v;
}

TEST_F(SicZnRefinement, RefinedDisplacementParametersAreTheGeneratingOnes) {
    for (const char* f : {"sic_zn.pcr", "sic_zn.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sic_zn", "sic_zn.xy"});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(dir / "sic_zn.sum"));
    struct atom_case {
        const char* label;
        float generated;
    };
    // The values of tools/gen_sic_zn_pattern.py.
    for (const atom_case& c : {atom_case{"Zn", 1.0f}, atom_case{"Si", 0.5f}, atom_case{"C", 0.5f}}) {
        SCOPED_TRACE(c.label);
        const b_value v = summary_b(sum, c.label);
        ASSERT_GT(v.sigma, 0.0f);
        EXPECT_LE(std::fabs(v.b - c.generated), 3.0f * v.sigma)
            << "refined " << v.b << " +- " << v.sigma << ", generated " << c.generated;
    }
}

} // namespace
