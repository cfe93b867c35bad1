// The inputs of other structure programs from shipped examples: the
// Fourier-program template of corundum (Fou 3) gives the occupancies
// relative to the first site, Al 1 and O 1; the C60 example, a spherical
// shell of carbon atoms, asks for a SHELX file (Fou 2), which SHELX cannot
// hold: the listing names it as not written, the console counts it, no
// .ins is written and the run ends normally.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

class StructureInputsScaled : public krsl_test::folder_test {
protected:
    krsl_test::program_outcome run(const std::string& code, const std::string& fou) {
        const fs::path d = end_to_end::example_folder(dir, code, {code + ".pcr", code + ".xy"});
        end_to_end::set_output_flags(d / (code + ".pcr"), {{"Fou", fou}});
        const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
        return krsl_test::run_program(QUELMARK_EXE, d, {code, code + ".xy"});
    }
};

TEST_F(StructureInputsScaled, FourierTemplateOccupanciesAreRelativeToTheFirstSite) {
    const krsl_test::program_outcome o = run("al2o3", "3");
    ASSERT_EQ(o.status, 0);
    std::vector<std::vector<std::string>> atoms;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(dir / "al2o3" / "al2o3.inp")))
        if (l.rfind("Atom  ", 0) == 0) atoms.push_back(krsl_test::words(l));
    ASSERT_EQ(atoms.size(), 2u);
    // Al on 12c and O on 18e are both fully occupied: the first site is the
    // reference, 1 whatever the rounding of the stored occupancies.
    EXPECT_EQ(atoms[0][1], "Al");
    EXPECT_EQ(atoms[0][5], "1.00000");
    EXPECT_EQ(atoms[1][1], "O");
    EXPECT_NEAR(std::stod(atoms[1][5]), 1.0, 2.0e-5);
}

TEST_F(StructureInputsScaled, AShellIsNoSiteOfASHELXFile) {
    const krsl_test::program_outcome o = run("c60_shell", "2");
    ASSERT_EQ(o.status, 0);
    const std::string message =
        " => Not written by this build of Quelmark: the SHELX file c60_shell.ins: the atom C60 of phase 1 is a "
        "scattering object (SPHS), which SHELX cannot hold";
    EXPECT_TRUE(end_to_end::says(krsl_test::lines_of(krsl_test::slurp(dir / "c60_shell" / "c60_shell.out")), message));
    EXPECT_TRUE(end_to_end::says(o.console, " => 1 output asked for by the run is not written by this build of Quelmark: "
                                            "the listing names it"));
    EXPECT_FALSE(fs::exists(dir / "c60_shell" / "c60_shell.ins"));
}

} // namespace
