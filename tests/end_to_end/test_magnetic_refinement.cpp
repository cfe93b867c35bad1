// The magnetic examples run as a user runs them: quelmark fe_ferro
// fe_ferro.xy and quelmark fe_afm fe_afm.xy in a folder of their own with
// the shipped control files and patterns (Fe3+ at the origin of P 1 with the
// moment (2, 0, 1) Bohr magnetons, the same in every cell or reversed from
// cell to cell along c, k = (0, 0, 1/2), given by its Fourier coefficient;
// 2.4 A neutrons, simulated by tools/gen_fe_magnetic_patterns.py from its own
// sum of |M_perp|^2 over the magnetic cell).  The control files start Mx at
// 1.5 and refine it with the scale; the refined Mx of the last cycle lies
// within three standard deviations of the generating 2.  The runs also list
// the moment in spherical components and write the sorted magnetic
// reflection list of the phase.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace {

class MagneticRefinement : public krsl_test::folder_test {};

TEST_F(MagneticRefinement, RefinedMomentIsTheGeneratingOne) {
    for (const std::string code : {"fe_ferro", "fe_afm"}) {
        SCOPED_TRACE(code);
        for (const std::string ext : {".pcr", ".xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ext), dir / (code + ext));
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {code, code + ".xy"});
        ASSERT_EQ(o.status, 0);
        const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / (code + ".out")));
        // The moment line after the last heading of the moment report:
        // label, Mx dMx sMx, My dMy sMy, Mz dMz sMz, M, sM, MPhas dMPhas sMPhas.
        std::vector<double> v;
        for (std::size_t i = 0; i + 1 < out.size(); ++i) {
            if (out[i].rfind(" Atom        Mx     dMx    sMx", 0) != 0) continue;
            for (std::size_t j = i + 1; j < out.size() && j < i + 4; ++j) {
                if (out[j].rfind(" Fe1 ", 0) != 0) continue;
                std::istringstream s(out[j].substr(5));
                v.clear();
                double x = 0;
                while (s >> x) v.push_back(x);
            }
        }
        ASSERT_EQ(v.size(), 14u);
        // Only Mx is refined: sM = sMx Mx / M, and sM has four decimals
        // where sMx has three.
        const double mx = v[0], m = v[9], sm = v[10];
        const double smx = sm * m / mx;
        ASSERT_GT(smx, 0.0);
        EXPECT_NEAR(smx, v[2], 0.0006);
        EXPECT_LE(std::fabs(mx - 2.0), 3.0 * smx) << "refined " << mx << " +- " << smx << ", generated 2";
        EXPECT_NEAR(v[6], 1.0, 1.0e-6); // Mz is fixed
        bool spherical = false;
        for (const std::string& l : out)
            spherical = spherical || l == " => Spherical components of Fourier Coefficients of Magnetic Moments";
        EXPECT_TRUE(spherical);
        const std::vector<std::string> hkl = krsl_test::lines_of(krsl_test::slurp(dir / (code + "1.hkl")));
        ASSERT_GE(hkl.size(), 4u);
        EXPECT_EQ(hkl[0].substr(0, 19), "! Phase No.:   1 Fe");
    }
}

} // namespace
