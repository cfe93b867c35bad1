// A modulated magnetic structure refined as a user runs it: quelmark
// fe_modulated fe_modulated.xy in a folder of its own with the shipped
// control file and pattern.  Fe3+ at the origin of P 1 carries the moment
// 2 cos(2 pi k.L) Bohr magnetons along a, k = (0, 0, 0.3), described in
// superspace (Jbt 7) by its first Fourier coefficient Mcos_x; 2.4 A
// neutrons, simulated by tools/gen_fe_modulated_pattern.py from the closed
// form of the first-order satellites.  The control file starts Mcos_x at
// 1.5 and refines it with the scale; the refined value lies within three
// standard deviations of the generating 2 (the row of the Fourier
// coefficients in the report of the last cycle), and the final listing
// shows the satellites with their four indices, as does the column profile
// file a superspace phase asks for; the run ends normally.  The run writes
// the superspace magnetic CIF of the phase, fe_modulated_ssg1.mcif, with
// the refined Fourier coefficient, read by gemmi, PyCifRW and cctbx.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "cif_readers.h"

namespace {

class ModulatedRefinement : public krsl_test::folder_test {};

TEST_F(ModulatedRefinement, RefinedAmplitudeIsTheGeneratingOne) {
    const std::string code = "fe_modulated";
    for (const std::string ext : {".pcr", ".xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ext), dir / (code + ext));
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {code, code + ".xy"});
    EXPECT_EQ(o.status, 0);
    for (const std::string& l : o.console) EXPECT_EQ(l.find("Not yet available"), std::string::npos) << l;
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / (code + ".out")));
    // The column profile file: the satellite (0 0 1 -1) of the phase's list
    // with its four indices, its character 2 (nuclear and magnetic) and s 1,
    // in the layout of one modulation vector (no tabs).
    const std::vector<std::string> prf = krsl_test::lines_of(krsl_test::slurp(dir / (code + ".prf")));
    bool satellite_line = false;
    for (const std::string& l : prf)
        satellite_line = satellite_line || (l.size() == 53 && l.find('\t') == std::string::npos &&
                                            l.substr(12) == "         0(   0   0   1  -1)   2   1 :  1");
    EXPECT_TRUE(satellite_line);
    // The Fourier coefficients of the last cycle: value, shift, sigma of
    // Mcos_x, Mcos_y, Mcos_z on the row that ends with "<-- Mcos".
    std::vector<double> v;
    int cycles = 0;
    for (const std::string& l : out) {
        if (l.size() < 8 || l.substr(l.size() - 8) != "<-- Mcos") continue;
        ++cycles;
        std::istringstream s(l.substr(0, l.size() - 8));
        v.clear();
        double x = 0;
        while (s >> x) v.push_back(x);
    }
    EXPECT_GE(cycles, 2);
    ASSERT_EQ(v.size(), 9u);
    const double a = v[0], sa = v[2];
    ASSERT_GT(sa, 0.0);
    EXPECT_LE(std::fabs(a - 2.0), 3.0 * sa) << "refined " << a << " +- " << sa << ", generated 2, started at 1.5";
    // The final listing shows the satellites with their four indices.
    bool satellite_header = false;
    for (const std::string& l : out)
        satellite_header = satellite_header || l.rfind("   No.  Code     H   K   L   M    Mult  FWHM", 0) == 0;
    EXPECT_TRUE(satellite_header);
    // The superspace magnetic CIF: the modulation vector, the two operators
    // of the group, the Fourier coefficient of the last cycle.
    const std::vector<std::string> mcif = krsl_test::lines_of(krsl_test::slurp(dir / (code + "_ssg1.mcif")));
    auto has = [&](const std::string& l) { return std::find(mcif.begin(), mcif.end(), l) != mcif.end(); };
    EXPECT_TRUE(has("_cell_modulation_dimension    1"));
    EXPECT_TRUE(has("  1   0.00000   0.00000   0.30000"));
    EXPECT_TRUE(has("   2  -x1,-x2,-x3,-x4,1"));
    bool cosine = false;
    for (const std::string& l : mcif) {
        std::istringstream s(l);
        std::string id, c;
        if (!(s >> id >> c) || id != "1" || c.find('(') == std::string::npos) continue;
        cosine = std::fabs(std::stod(c) - a) < 1.0e-3;
    }
    EXPECT_TRUE(cosine) << "the refined Mcos_x " << a;
    const cif_readers::outcome r = cif_readers::check(dir, {code + "_ssg1.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

} // namespace
