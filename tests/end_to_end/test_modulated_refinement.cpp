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
// the refined Fourier coefficient, and the magnetic CIF in P1 on the
// 1 x 1 x 10 supercell of k (the moments 2 cos(2 pi 0.3 n) of the refined
// amplitude), both read by gemmi, PyCifRW and cctbx, and the viewer file
// with its coefficient cards.
//
// The modulation vector refined: fe_modulated_q (1.2 A neutrons, a list of
// some 2700 main and satellite reflections, far more than the 384 rows of
// the vector codes) and fe_modulated_tof (a back-scattering time-of-flight
// bank), both of q = (0, 0, 0.3712) simulated by generators of their own
// (tools/gen_fe_modulated_q_pattern.py, tools/gen_fe_modulated_tof_pattern.py)
// and started from qz = 0.3732: the scale, Mcos_x and qz (and the width
// Sig-1 of the time-of-flight peaks) come back to their generating values
// within three standard deviations; and every kind of parameter of the
// phase and the pattern, refined alone on the long list, ends normally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end_support.h"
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
    const std::vector<std::string> ssp = krsl_test::lines_of(krsl_test::slurp(dir / (code + "_ssg1.mcif")));
    auto has = [&](const std::string& l) { return std::find(ssp.begin(), ssp.end(), l) != ssp.end(); };
    EXPECT_TRUE(has("_cell_modulation_dimension    1"));
    EXPECT_TRUE(has("  1   0.00000   0.00000   0.30000"));
    EXPECT_TRUE(has("   2  -x1,-x2,-x3,-x4,1"));
    bool cosine = false;
    for (const std::string& l : ssp) {
        std::istringstream s(l);
        std::string id, c;
        if (!(s >> id >> c) || id != "1" || c.find('(') == std::string::npos) continue;
        cosine = std::fabs(std::stod(c) - a) < 1.0e-3;
    }
    EXPECT_TRUE(cosine) << "the refined Mcos_x " << a;

    // The P1 supercell: ten Fe sites along c with the refined cosine wave.
    const std::vector<std::string> mcif = krsl_test::lines_of(krsl_test::slurp(dir / (code + "1.mcif")));
    std::vector<std::vector<std::string>> moments;
    bool in = false;
    for (const std::string& l : mcif) {
        if (l == "_atom_site_moment.spherical_modulus") in = true;
        else if (in && l.empty()) in = false;
        else if (in) moments.push_back(krsl_test::words(l));
    }
    ASSERT_EQ(moments.size(), 10u);
    for (std::size_t n = 0; n < moments.size(); ++n) {
        ASSERT_GE(moments[n].size(), 5u);
        EXPECT_EQ(moments[n][0], "Fe1_" + std::to_string(n + 1));
        const std::string t = moments[n][1];
        const double mx = std::stod(t.substr(0, t.find('(')));
        EXPECT_NEAR(mx, a * std::cos(6.283185307179586 * 0.3 * static_cast<double>(n)), 2e-3) << n;
    }
    const std::vector<std::string> qst = krsl_test::lines_of(krsl_test::slurp(dir / (code + "1.qst")));
    std::vector<std::string> skp;
    for (const std::string& l : qst)
        if (l.rfind("SKP", 0) == 0 || l.rfind("MATOM", 0) == 0 || l.rfind("K ", 0) == 0) skp.push_back(l);
    ASSERT_EQ(skp.size(), 5u);
    EXPECT_EQ(skp[1], "K     0.00000   0.00000   0.30000");
    EXPECT_EQ(skp[2], "MATOM Fe1_1  Fe       0.00000   0.00000   0.00000  SCALE 1.0 GROUP");
    EXPECT_EQ(skp[4].substr(0, 18), "SKP           2  1");
    EXPECT_NEAR(std::stod(skp[4].substr(18, 10)), a, 2e-3);
    const cif_readers::outcome r = cif_readers::check(dir, {code + "_ssg1.mcif", code + "1.mcif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
}

// The run of example `code` in folder `sub` with the control file edited by
// `edit` (from the shipped text to the one run).
krsl_test::program_outcome run_example(const std::filesystem::path& dir, const std::string& sub,
                                       const std::string& code,
                                       const std::vector<std::pair<std::string, std::string>>& edit = {}) {
    const std::filesystem::path where = end_to_end::example_folder(dir, sub, {code + ".pcr", code + ".xy"});
    for (const auto& [from, to] : edit) end_to_end::replace_in(where / (code + ".pcr"), from, to);
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    return krsl_test::run_program(QUELMARK_EXE, where, {code, code + ".xy"});
}
std::string tail_of(const krsl_test::program_outcome& o) {
    std::string t;
    for (std::size_t k = o.console.size() > 8 ? o.console.size() - 8 : 0; k < o.console.size(); ++k)
        t += "\n" + o.console[k];
    return t;
}
// The number of main and satellite reflections the listing says were generated.
int generated_count(const std::vector<std::string>& out) {
    int n = -1;
    for (const std::string& l : out)
        if (const auto at = l.find("The number of reflections generated is:"); at != std::string::npos)
            n = std::stoi(l.substr(at + 39));
    return n;
}

TEST_F(ModulatedRefinement, ModulationVectorRefinesBackToTheGeneratingOne) {
    struct example_case {
        std::string code;
        std::map<std::string, float> generated; // by the generator of its pattern
    };
    const std::vector<example_case> cases = {
        {"fe_modulated_q", {{"Scale_ph1_pat1", 400.0f}, {"Mcos_x[1]_Fe1_ph1", 2.0f}, {"Kz_1_ph1", 0.3712f}}},
        {"fe_modulated_tof",
         {{"Scale_ph1_pat1", 20000.0f}, {"Mcos_x[1]_Fe1_ph1", 2.0f}, {"Kz_1_ph1", 0.3712f}, {"Sig-1_ph1_pat1", 40.0f}}},
    };
    for (const example_case& c : cases) {
        SCOPED_TRACE(c.code);
        const krsl_test::program_outcome o = run_example(dir, c.code, c.code);
        ASSERT_EQ(o.status, 0) << tail_of(o);
        for (const std::string& l : o.console) EXPECT_EQ(l.find("Not yet available"), std::string::npos) << l;
        const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / c.code / (c.code + ".out")));
        EXPECT_GT(generated_count(out), 384);
        const auto p = end_to_end::refined_parameters(out);
        ASSERT_EQ(p.size(), c.generated.size());
        for (const auto& [name, g] : c.generated) {
            SCOPED_TRACE(name);
            ASSERT_EQ(p.count(name), 1u);
            const end_to_end::refined r = p.at(name);
            EXPECT_GT(r.sigma, 0.0f);
            EXPECT_LE(std::fabs(r.value - g), 3.0f * r.sigma) << "refined " << r.value << " +- " << r.sigma;
        }
    }
}

// Each kind of parameter refined alone (the codes of the shipped control
// file replaced by the one of the case) on the list of some 2700 entries of
// fe_modulated_q: the run ends normally with the parameter and a standard
// deviation in the final list.
TEST_F(ModulatedRefinement, EveryKindOfParameterRefinesOnAListBeyond384Satellites) {
    // The codes of the shipped file: scale 1, Mcos_x 2, qz 3, three refined.
    const std::vector<std::pair<std::string, std::string>> none = {
        {"    3    !Number of refined parameters", "    1    !Number of refined parameters"},
        {"     11.0000     0.000     0.000", "      0.0000     0.000     0.000"},
        {"         21.00    0.00    0.00", "          0.00    0.00    0.00"},
        {"    0.000000    0.000000   31.000000", "    0.000000    0.000000    0.000000"},
    };
    struct kind_case {
        std::string name, parameter;
        std::pair<std::string, std::string> code;
    };
    const std::vector<kind_case> cases = {
        {"scale", "Scale_ph1_pat1", {"      0.0000     0.000     0.000", "     11.0000     0.000     0.000"}},
        {"Fourier coefficient", "Mcos_x[1]_Fe1_ph1",
         {"1.500   0.000   0.000   0.000   0.000   0.000\n          0.00",
          "1.500   0.000   0.000   0.000   0.000   0.000\n         11.00"}},
        {"modulation vector", "Kz_1_ph1", {"    0.000000    0.000000    0.000000", "    0.000000    0.000000   11.000000"}},
        {"isotropic displacement", "Biso_Fe1_ph1",
         {"                      0.00    0.00    0.00    0.00     0.00", "                      0.00    0.00    0.00   11.00     0.00"}},
        {"cell", "Cell_A_ph1_pat1",
         {"90.000000\n    0.00000    0.00000", "90.000000\n   11.00000    0.00000"}},
        {"peak width", "W-Cagl_ph1_pat1",
         {"   0.000000    0\n      0.000      0.000      0.000", "   0.000000    0\n      0.000      0.000     11.000"}},
        {"zero", "Zero_pat1", {"  0.00000    0.0  0.00000", "  0.00000   11.0  0.00000"}},
        {"background", "Bck_0_pat1", {"      0.0000\n       0.00        0.00", "      0.0000\n      11.00        0.00"}},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> edit = none;
        edit.push_back(c.code);
        const std::string sub = "kind_" + std::to_string(&c - cases.data());
        const krsl_test::program_outcome o = run_example(dir, sub, "fe_modulated_q", edit);
        ASSERT_EQ(o.status, 0) << tail_of(o);
        const std::vector<std::string> out =
            krsl_test::lines_of(krsl_test::slurp(dir / sub / "fe_modulated_q.out"));
        EXPECT_GT(generated_count(out), 384);
        const auto p = end_to_end::refined_parameters(out);
        ASSERT_EQ(p.size(), 1u);
        ASSERT_EQ(p.count(c.parameter), 1u) << p.begin()->first;
        EXPECT_GT(p.at(c.parameter).sigma, 0.0f);
    }
}

} // namespace
