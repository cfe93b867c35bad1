// The object example run as a user runs it: quelmark c60_shell c60_shell.xy
// in a folder of its own with the shipped control file and pattern (C60 in
// F m -3 m, its freely rotating molecules each one "SPHS" object, a
// spherical shell of 60 carbon atoms; 2.4 A neutrons, simulated by
// tools/gen_c60_shell_pattern.py from its own sum of 60 b_C sin(QR)/(QR)
// over every reflection).  The control file starts the shell radius at
// 3.45 A and refines it with the scale and the background: the radius of
// the last cycle lies within three standard deviations of the generating
// 3.55 A, which lies outside three of them from the start, so the run moved
// it by the object's form factor (with the factor 1 of a point the pattern
// does not depend on the radius and the normal matrix is singular).  The
// set-up listing names the atom as an object with the scattering length of
// its associated species.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class ObjectFormFactor : public krsl_test::folder_test {};

// The form-factor parameters 19..25 of atom `label` in the summary and
// their standard deviations (the line of the label without parentheses and
// the next line), or two empty vectors.
struct slot_values {
    std::vector<float> value, sigma;
};
slot_values summary_form_factors(const std::vector<std::string>& sum, const std::string& label) {
    slot_values v;
    for (std::size_t i = 0; i + 1 < sum.size(); ++i) {
        const std::string& line = sum[i];
        if (line.rfind(" " + label + " ", 0) != 0 || line.find('(') != std::string::npos) continue;
        float x[7], s[7];
        if (krsl_text_records::read_free(line.substr(1 + label.size()), x[0], x[1], x[2], x[3], x[4], x[5], x[6]) !=
                0 ||
            krsl_text_records::read_free(sum[i + 1], s[0], s[1], s[2], s[3], s[4], s[5], s[6]) != 0)
            continue;
        v.value.assign(x, x + 7);
        v.sigma.assign(s, s + 7);
    }
    return v;
}

TEST_F(ObjectFormFactor, ShellRadiusRefinesToTheGeneratingOne) {
    for (const char* f : {"c60_shell.pcr", "c60_shell.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"c60_shell", "c60_shell.xy"});
    ASSERT_EQ(o.status, 0);

    // The set-up listing: the atom's form factor is the object's, built on
    // the scattering length of carbon (the first letters of the label).
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / "c60_shell.out"));
    std::size_t object_line = out.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == " C60      SPHS   Form-factor of an user-supplied object") object_line = i;
        EXPECT_EQ(out[i].find("scatter with form factor 1"), std::string::npos) << out[i];
    }
    ASSERT_LT(object_line + 1, out.size()) << "no set-up line of the object atom";
    EXPECT_EQ(out[object_line + 1], " => Fermi length of the Chemical Species of the object: C       0.6646");

    // The summary: R (slot 19) refined, P (slot 20) kept.
    const slot_values v = summary_form_factors(krsl_test::lines_of(krsl_test::slurp(dir / "c60_shell.sum")), "C60");
    ASSERT_EQ(v.value.size(), 7u);
    const float r = v.value[0], sr = v.sigma[0];
    ASSERT_GT(sr, 0.0f);
    EXPECT_LE(std::fabs(r - 3.55f), 3.0f * sr) << "refined " << r << " +- " << sr << ", generated 3.55";
    EXPECT_GT(std::fabs(3.45f - 3.55f), 3.0f * sr) << "the start is not distinguished from the generating radius";
    EXPECT_FLOAT_EQ(v.value[1], 60.0f);
    EXPECT_FLOAT_EQ(v.sigma[1], 0.0f);
}

} // namespace
