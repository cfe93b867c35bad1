// The magnetic structure files of the shipped antiferromagnet, written as a
// user runs the examples: given by its magnetic group P_S1 (fe_afm_mag) the
// run writes fe_afm_mag1.mcif and fe_afm_mag1.vesta (which imports it);
// given by its Fourier coefficient with k = (0, 0, 1/2) (fe_afm) it writes
// the magnetic CIF in P1 fe_afm1.mcif on the doubled c, the moment reversed
// from the first copy to the second.  The CIF readers read both magnetic
// CIFs, and spglib finds the same magnetic group in the structures they hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "cif_readers.h"
#include "refinement/mcif_spglib_support.h"

namespace {

class MagneticCifExport : public krsl_test::folder_test {};

std::vector<std::string> starting(const std::vector<std::string>& v, const std::string& prefix) {
    std::vector<std::string> r;
    for (const std::string& l : v)
        if (l.rfind(prefix, 0) == 0) r.push_back(l);
    return r;
}

TEST_F(MagneticCifExport, AntiferromagnetByItsGroupAndByItsVector) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    for (const std::string code : {"fe_afm_mag", "fe_afm"}) {
        for (const std::string ext : {".pcr", ".xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ext), dir / (code + ext));
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {code, code + ".xy"});
        ASSERT_EQ(o.status, 0) << code;
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(dir / (code + ".out"))))
            EXPECT_EQ(l.find("magnetic CIF"), std::string::npos) << l;
    }
    const std::vector<std::string> vesta = krsl_test::lines_of(krsl_test::slurp(dir / "fe_afm_mag1.vesta"));
    ASSERT_GT(vesta.size(), 9u);
    EXPECT_EQ(vesta[8], "fe_afm_mag1.mcif");
    // The largest moment component, 2 within the refinement: 1.5 / 2.
    const std::vector<std::string> vects = starting(vesta, "VECTS  ");
    ASSERT_EQ(vects.size(), 1u);
    EXPECT_NEAR(std::stod(vects[0].substr(7)), 0.75, 0.01);

    const std::vector<std::string> group = krsl_test::lines_of(krsl_test::slurp(dir / "fe_afm_mag1.mcif"));
    EXPECT_EQ(starting(group, "_space_group_magn.number_BNS"), std::vector<std::string>{"_space_group_magn.number_BNS 1.3"});
    const std::vector<std::string> p1 = krsl_test::lines_of(krsl_test::slurp(dir / "fe_afm1.mcif"));
    EXPECT_EQ(starting(p1, "_cell_length_c"), std::vector<std::string>{"_cell_length_c     10.0000"});
    const std::vector<std::string> fe = starting(p1, "Fe1_");
    ASSERT_EQ(fe.size(), 4u);
    EXPECT_NE(fe[1].find("0.50000"), std::string::npos) << fe[1];
    const std::vector<std::string> m1 = krsl_test::words(fe[2]), m2 = krsl_test::words(fe[3]);
    ASSERT_EQ(m1.size(), 5u);
    ASSERT_EQ(m2.size(), 5u);
    for (std::size_t c = 1; c <= 3; ++c) EXPECT_NEAR(std::stod(m1[c]), -std::stod(m2[c]), 1.0e-4) << c;
    EXPECT_NEAR(std::stod(m1[1]), 2.0, 0.05);

    const cif_readers::outcome r = cif_readers::check(dir, {"fe_afm_mag1.mcif", "fe_afm1.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    const mcif_spglib::outcome s = mcif_spglib::check(dir, {"fe_afm_mag1.mcif", "fe_afm1.mcif"});
    ASSERT_TRUE(s.passed) << s.text();
    if (s.skip_reason.empty()) {
        ASSERT_EQ(s.files.size(), 2u);
        EXPECT_EQ(s.files[0].uni, s.files[1].uni) << s.text();
        EXPECT_EQ(s.files[0].sites, 2);
        EXPECT_EQ(s.files[1].sites, 2);
    }
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    if (!s.skip_reason.empty()) GTEST_SKIP() << s.skip_reason;
}

} // namespace
