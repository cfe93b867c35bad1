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
#include "end_to_end_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class SicZnRefinement : public krsl_test::folder_test {};

using end_to_end::b_value;
using end_to_end::summary_b;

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
