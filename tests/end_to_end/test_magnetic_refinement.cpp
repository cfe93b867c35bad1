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
//
// The same antiferromagnet given by its magnetic space group, P_S1 (BNS 1.3)
// in the cell (a, b, 2c), a phase of kind Jbt 10 with its nuclear scattering
// (fe_afm_mag, its pattern simulated by the same tool with the nuclear
// structure factor of the two iron atoms of the magnetic cell): the moment
// refines back within three standard deviations, and the magnetisation of
// the cell, whose anti-translation reverses the moment, is zero.  The group
// line may carry the tag "Mag" (columns 21-28): the run is the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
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
        // The summary holds the results once, also when the refinement
        // converges on its last cycle (fe_afm: cycle 8 of 8).
        const std::vector<std::string> sum = krsl_test::lines_of(krsl_test::slurp(dir / (code + ".sum")));
        EXPECT_EQ(std::count(sum.begin(), sum.end(), " ==> RESULTS OF REFINEMENT:"), 1);
        EXPECT_EQ(std::count_if(sum.begin(), sum.end(), [](const std::string& l) { return l.rfind(" => Scor:", 0) == 0; }), 1);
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

// The value and standard deviation of a parameter in the closing list of the
// refined parameters: "-> Parameter number  n : name  value ( +/- sigma )".
bool refined_value(const std::vector<std::string>& out, const std::string& name, double& value, double& sigma) {
    bool found = false;
    for (const std::string& l : out) {
        const std::size_t at = l.find(" " + name + " ");
        if (l.find("->  Parameter number") == std::string::npos || l.find(" : ") == std::string::npos ||
            at == std::string::npos)
            continue;
        std::string rest = l.substr(at + name.size() + 2);
        for (char& c : rest)
            if (c == '(' || c == ')' || c == '+' || c == '/') c = ' ';
        std::istringstream s(rest);
        // "+/-" leaves a lone minus sign between the two numbers.
        std::string dash;
        found = static_cast<bool>(s >> value >> dash >> sigma) && dash == "-";
    }
    return found;
}

TEST_F(MagneticRefinement, AntiferromagnetGivenByItsMagneticGroup) {
    const std::string code = "fe_afm_mag";
    // The group is read from the magnetic database under QUELMARK.
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const std::string shipped = "P_S1                 number: 1.3";
    for (const std::string& group_line : {shipped, std::string("P_S1                Mag  number: 1.3")}) {
        SCOPED_TRACE(group_line);
        for (const std::string ext : {".pcr", ".xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ext), dir / (code + ext),
                                       std::filesystem::copy_options::overwrite_existing);
        if (group_line != shipped) end_to_end::replace_in(dir / (code + ".pcr"), shipped, group_line);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {code, code + ".xy"});
        ASSERT_EQ(o.status, 0) << (o.console.empty() ? std::string() : o.console.back());
        const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / (code + ".out")));
        double mx = 0.0, smx = 0.0;
        ASSERT_TRUE(refined_value(out, "Rx_Fe1_ph1", mx, smx));
        ASSERT_GT(smx, 0.0);
        EXPECT_LE(std::fabs(mx - 2.0), 3.0 * smx) << "refined " << mx << " +- " << smx << ", generated 2";
        // The anti-translation (0, 0, 1/2)' carries the moment onto its
        // opposite: no net magnetisation.
        const std::string head = " => Magnetization Vector  per unit cell:";
        int lines = 0;
        for (const std::string& l : out) {
            if (l.rfind(head, 0) != 0) continue;
            ++lines;
            EXPECT_EQ(l.substr(head.size()), "   0.000( 0.000)    0.000( 0.000)    0.000( 0.000)");
        }
        EXPECT_GE(lines, 1);
    }
}

// A code of multiplier 0 (10 p) holds its value on parameter p: the
// warning stands at the line of the code for every kind of value, and what
// it says of a parameter that only such values carry holds for both ways a
// value enters the derivatives: the scale's fit goes astray (its shifts
// move nothing; the run ends), the moment's column is 0 and the matrix
// singular (the run stops).  Held values that share the parameter of the
// scale (the zero point, a background coefficient, the cell, the
// propagation vector, a domain population) are named at their lines too;
// the second domain population, fixed by the set-up, is not.
TEST_F(MagneticRefinement, ValuesHeldByAMultiplierZeroAreNamedAtTheirLines) {
    const std::string code = "fe_afm";
    struct row {
        const char* what;
        std::string from, to;
        int line;
        const char* held; // the written code
        int status;
        const char* ending; // in a console line the run ends with, or null
    };
    const std::string atom = "0.00    0.00    0.00    0.00     0.00   21.00    0.00    0.00";
    const row rows[] = {
        {"the scale, alone on parameter 1", "     11.0000     0.000", "     10.0000     0.000", 48, "10.00", 0,
         "Something is going wrong in magnetic moment!"},
        {"Rx, alone on parameter 2", atom, "0.00    0.00    0.00    0.00     0.00   20.00    0.00    0.00", 42,
         "20.00", 1, "Singular Matrix!!"},
        {"the zero point", "  0.00000    0.0  0.00000", "  0.00000   10.0  0.00000", 20, "10.00", 0, nullptr},
        {"a background coefficient", "\n       0.00        0.00", "\n      10.00        0.00", 23, "10.00", 0, nullptr},
        {"the cell", "\n    0.00000    0.00000    0.00000    0.00000", "\n   10.00000    0.00000    0.00000    0.00000",
         54, "10.00", 0, nullptr},
        {"the propagation vector", "Propagation Vector  1\n    0.000000", "Propagation Vector  1\n   10.000000", 60,
         "10.00", 0, nullptr},
        {"a domain population", "Fe antiferromagnet\n",
         "Fe antiferromagnet\nCOMMANDS\nMAGDOM u,v,w : 0.5 10.00\nMAGDOM -u,v,w : 0.5 10.00\nEND\n", 29, "10.00", 0,
         nullptr},
    };
    const std::string said = " gives its value the multiplier 0 on parameter ";
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const std::string ext : {".pcr", ".xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ext), dir / (code + ext),
                                       std::filesystem::copy_options::overwrite_existing);
        end_to_end::replace_in(dir / (code + ".pcr"), r.from, r.to);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {code, code + ".xy"});
        EXPECT_EQ(o.status, r.status);
        std::vector<std::string> warned;
        for (const std::string& l : o.console)
            if (l.find(said) != std::string::npos) warned.push_back(l);
        ASSERT_EQ(warned.size(), 1u) << end_to_end::console_text(o);
        const std::string at = " => fe_afm.pcr, line " + std::to_string(r.line) + ": WARNING: the code " + r.held + said;
        EXPECT_EQ(warned[0].rfind(at, 0), 0u) << warned[0];
        EXPECT_NE(warned[0].find("a parameter that only such values carry cannot be refined (its shifts move "
                                 "nothing: the fit goes astray, or its matrix is singular)"),
                  std::string::npos)
            << warned[0];
        if (r.ending != nullptr) {
            EXPECT_TRUE(std::any_of(o.console.begin(), o.console.end(),
                                    [&](const std::string& l) { return l.find(r.ending) != std::string::npos; }))
                << end_to_end::console_text(o);
        }
        const std::string listing = krsl_test::slurp(dir / (code + ".out"));
        EXPECT_NE(listing.find(at.substr(4)), std::string::npos);
    }
}

} // namespace
