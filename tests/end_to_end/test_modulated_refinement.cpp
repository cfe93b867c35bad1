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
#include <utility>
#include <vector>

#include "library/test_support.h"
#include "cif_readers.h"
#include "end_to_end/end_to_end_support.h"

namespace {

class ModulatedRefinement : public krsl_test::folder_test {};

// The rows of the moment loop of a magnetic CIF in P1 (label, the three
// components and the modulus), as words.
std::vector<std::vector<std::string>> p1_moment_rows(const std::vector<std::string>& mcif) {
    std::vector<std::vector<std::string>> moments;
    bool in = false;
    for (const std::string& l : mcif) {
        if (l == "_atom_site_moment.spherical_modulus") in = true;
        else if (in && l.empty()) in = false;
        else if (in) moments.push_back(krsl_test::words(l));
    }
    return moments;
}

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
    const std::vector<std::vector<std::string>> moments =
        p1_moment_rows(krsl_test::lines_of(krsl_test::slurp(dir / (code + "1.mcif"))));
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

// Every regular file of a folder by name, with its lines but those that
// tell the clock.
std::map<std::string, std::vector<std::string>> folder_files(const std::filesystem::path& d) {
    std::map<std::string, std::vector<std::string>> m;
    for (const auto& e : std::filesystem::directory_iterator(d))
        if (e.is_regular_file()) m[e.path().filename().string()] = end_to_end::clockless_lines(e.path());
    return m;
}

// fe_modulated with the edits of its control file, run in dir/threads_1 and
// dir/threads_7 with 1 and 7 threads: the files of the first run (but the
// lines of the clock), each expected the same in the second.
std::map<std::string, std::vector<std::string>> run_with_threads(
    const std::filesystem::path& dir, const std::vector<std::pair<std::string, std::string>>& edits) {
    const std::string code = "fe_modulated";
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    std::map<std::string, std::vector<std::string>> files[2];
    const std::string threads[2] = {"1", "7"};
    for (int t = 0; t < 2; ++t) {
        const std::filesystem::path run = dir / ("threads_" + threads[t]);
        std::filesystem::create_directories(run);
        for (const std::string ext : {".pcr", ".xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ext), run / (code + ext));
        for (const auto& [from, to] : edits) end_to_end::replace_in(run / (code + ".pcr"), from, to);
        const krsl_test::program_outcome o =
            krsl_test::run_program(QUELMARK_EXE, run, {code, code + ".xy"}, "", {"QUELMARK_THREADS=" + threads[t]});
        EXPECT_EQ(o.status, 0) << threads[t] << " threads";
        files[t] = folder_files(run);
    }
    EXPECT_EQ(files[0].size(), files[1].size());
    for (const auto& [name, lines] : files[0]) {
        EXPECT_TRUE(files[1].count(name) && files[1].at(name) == lines) << name << " differs between 1 and 7 threads";
    }
    return files[0];
}

// The cos column of the Fourier parameters of a superspace magnetic CIF
// (rows id cos sin) by id.
std::map<std::string, end_to_end::cif_number_read> fourier_cosines(const std::vector<std::string>& mcif) {
    std::map<std::string, end_to_end::cif_number_read> cosine;
    bool params = false;
    for (const std::string& l : mcif) {
        const std::vector<std::string> w = krsl_test::words(l);
        if (l == "    _atom_site_moment_Fourier_param.sin") params = true;
        else if (params && w.size() != 3) params = false;
        else if (params) cosine[w[0]] = end_to_end::read_cif_number(w[1]);
    }
    return cosine;
}

// Two Fourier values tied to one parameter by codes of different
// multipliers: fe_modulated with Mcos_y coded 20.50 on parameter 2, which
// Mcos_x (21.00) codes first, so that the moment turns in the a-b plane
// with Mcos_y = Mcos_x / 2.  The magnetic CIF in P1 gives each copy n the
// moment (Mcos_x, Mcos_y, 0) cos(2 pi 0.3 n) and the deviations of both
// components |cos(2 pi 0.3 n)| times their own, sigma(Mcos_x) and half of
// it, the root of the parameter's element of the covariance times each
// code's multiplier; the superspace magnetic CIF gives the two
// coefficients the same deviations.  The P1 file wrote for Mcos_y the
// deviation of Mcos_x (svalx of the parameter's first coded value).  Both
// files are read by gemmi and PyCifRW, and every file of the run is the
// same with 1 and 7 threads (but the lines of the clock).
TEST_F(ModulatedRefinement, TiedFourierValuesTakeTheDeviationsOfTheirOwnCodes) {
    const std::string code = "fe_modulated";
    const std::map<std::string, std::vector<std::string>> files =
        run_with_threads(dir, {{"  Mcs1    1.500   0.000   0.000", "  Mcs1    1.500   0.750   0.000"},
                               {"         21.00    0.00    0.00    0.00", "         21.00   20.50    0.00    0.00"}});
    for (const std::string ext : {".out", "_ssg1.mcif", "1.mcif"}) ASSERT_TRUE(files.count(code + ext)) << ext;
    const std::filesystem::path run = dir / "threads_1";
    // The last cycle's row of Mcos: values, shifts and deviations of x, y, z.
    std::vector<double> v;
    for (const std::string& l : files.at(code + ".out")) {
        if (l.size() < 8 || l.substr(l.size() - 8) != "<-- Mcos") continue;
        std::istringstream s(l.substr(0, l.size() - 8));
        v.clear();
        double x = 0;
        while (s >> x) v.push_back(x);
    }
    ASSERT_EQ(v.size(), 9u);
    const double cx = v[0], sx = v[2], cy = v[3], sy = v[5];
    ASSERT_GT(sx, 0.0);
    EXPECT_NEAR(cy, 0.5 * cx, 2.0e-4);
    EXPECT_NEAR(sy, 0.5 * sx, 2.0e-6);
    // The superspace magnetic CIF: the cos coefficients of x and y (rows
    // id cos sin of the parameter loop, ids 1 and 2) with their own deviations.
    std::map<std::string, end_to_end::cif_number_read> cosine = fourier_cosines(files.at(code + "_ssg1.mcif"));
    ASSERT_TRUE(cosine.count("1") && cosine.count("2"));
    EXPECT_NEAR(cosine["1"].value, cx, 2.0e-3);
    EXPECT_NEAR(cosine["2"].value, cy, 2.0e-3);
    // (an s.u. of one or two digits, within one in its last place)
    EXPECT_NEAR(cosine["1"].su, sx, cosine["1"].place);
    EXPECT_NEAR(cosine["2"].su, sy, cosine["2"].place);
    // The P1 supercell: ten copies along c, each with both components and
    // their deviations scaled by |cos(2 pi 0.3 n)|.
    const std::vector<std::vector<std::string>> moments = p1_moment_rows(files.at(code + "1.mcif"));
    ASSERT_EQ(moments.size(), 10u);
    for (std::size_t n = 0; n < moments.size(); ++n) {
        ASSERT_GE(moments[n].size(), 5u);
        const double c = std::cos(6.283185307179586 * 0.3 * static_cast<double>(n));
        const end_to_end::cif_number_read mx = end_to_end::read_cif_number(moments[n][1]),
                                         my = end_to_end::read_cif_number(moments[n][2]);
        EXPECT_NEAR(mx.value, cx * c, 2.0e-3) << n;
        EXPECT_NEAR(my.value, cy * c, 2.0e-3) << n;
        EXPECT_NEAR(mx.su, sx * std::fabs(c), mx.place) << n << " " << moments[n][1];
        EXPECT_NEAR(my.su, sy * std::fabs(c), my.place) << n << " " << moments[n][2];
    }
    const cif_readers::outcome r = cif_readers::check(run, {code + "_ssg1.mcif", code + "1.mcif"}, "gemmi,pycifrw");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok", "gemmi").size(), 2u) << r.text();
    EXPECT_EQ(r.tagged("ok", "pycifrw").size(), 2u) << r.text();
}

// The same moment described by its modulus and angles (Jbt -7): Mcos and
// phi_cos refined from 1.5 and 20 degrees, theta_cos 90.  Both magnetic
// CIF files give the components along the cell axes, x = M cos(phi) and
// y = M sin(phi) on this orthogonal cell, each with the deviation the
// covariance of M and phi gives it: between |a - b| and a + b for the
// terms a = sigma(M) |dx/dM| and b = sigma(phi) |dx/dphi| of the listed
// deviations (whatever their correlation), the same text in the superspace
// file and on the copy at the origin of the P1 file.  Both files are read
// by gemmi and PyCifRW, and every file is the same with 1 and 7 threads.
TEST_F(ModulatedRefinement, SphericalTermGivesAxisComponentsWithPropagatedDeviations) {
    const std::string code = "fe_modulated";
    const std::map<std::string, std::vector<std::string>> files = run_with_threads(
        dir, {{"   1   0   0 0.0 0.0 1.0   7   0   2", "   1   0   0 0.0 0.0 1.0  -7   0   2"},
              {"  Mcs1    1.500   0.000   0.000", "  Mcs1    1.500  20.000  90.000"},
              {"         21.00    0.00    0.00    0.00", "         21.00   31.00    0.00    0.00"},
              {"    2    !Number of refined", "    3    !Number of refined"}});
    for (const std::string ext : {".out", "_ssg1.mcif", "1.mcif"}) ASSERT_TRUE(files.count(code + ext)) << ext;
    const end_to_end::refined_value m = end_to_end::final_parameter(files.at(code + ".out"), "MomCos[1]_Fe1_ph1");
    const end_to_end::refined_value phi = end_to_end::final_parameter(files.at(code + ".out"), "MPhiCos[1]_Fe1_ph1");
    ASSERT_TRUE(m.found && phi.found);
    ASSERT_GT(m.sigma, 0.0);
    ASSERT_GT(phi.sigma, 0.0);
    constexpr double deg = 0.017453292519943295;
    const double c = std::cos(phi.value * deg), s = std::sin(phi.value * deg);
    const double want[2] = {m.value * c, m.value * s};
    const double a[2] = {m.sigma * std::fabs(c), m.sigma * std::fabs(s)};
    const double b[2] = {phi.sigma * deg * m.value * std::fabs(s), phi.sigma * deg * m.value * std::fabs(c)};
    const std::map<std::string, end_to_end::cif_number_read> cosine = fourier_cosines(files.at(code + "_ssg1.mcif"));
    const std::vector<std::vector<std::string>> moments = p1_moment_rows(files.at(code + "1.mcif"));
    ASSERT_EQ(moments.size(), 10u);
    ASSERT_GE(moments[0].size(), 5u);
    for (int k = 0; k < 2; ++k) {
        const std::string id = std::to_string(k + 1);
        ASSERT_TRUE(cosine.count(id)) << id;
        const end_to_end::cif_number_read& v = cosine.at(id);
        EXPECT_NEAR(v.value, want[k], 2.0 * v.place) << id;
        EXPECT_GE(v.su, std::fabs(a[k] - b[k]) - v.place) << id;
        EXPECT_LE(v.su, a[k] + b[k] + v.place) << id;
        const end_to_end::cif_number_read p = end_to_end::read_cif_number(moments[0][static_cast<std::size_t>(k + 1)]);
        EXPECT_EQ(p.value, v.value) << moments[0][static_cast<std::size_t>(k + 1)];
        EXPECT_EQ(p.su, v.su) << moments[0][static_cast<std::size_t>(k + 1)];
    }
    const cif_readers::outcome r = cif_readers::check(dir / "threads_1", {code + "_ssg1.mcif", code + "1.mcif"}, "gemmi,pycifrw");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok", "gemmi").size(), 2u) << r.text();
    EXPECT_EQ(r.tagged("ok", "pycifrw").size(), 2u) << r.text();
}

// The average moment described by its modulus and angles (Jbt -7) with
// both angles on one parameter: the modulus fixed at 0.3, phi0 coded 31.00
// and theta0 30.50 (so that theta0 moves by half of phi0's shift), from 30
// and 60 degrees.  The superspace magnetic CIF gives the components along
// the axes of the orthogonal cell, M (sin t cos p, sin t sin p, cos t),
// each with the deviation |dx/dp| sigma(p), dx/dp = dx/dphi0 + dx/dtheta0 / 2,
// from the listed deviation of the parameter: the two angles move
// together.  Taken as two independent angles, each with the deviation of
// phi0 (svalx of the parameter's first coded value), the file gave z
// 0.12(3) for 0.122(14).  Every file is the same with 1 and 7 threads.
TEST_F(ModulatedRefinement, AverageMomentWithTiedAnglesTakesTheDeviationOfTheirParameter) {
    const std::string code = "fe_modulated";
    const std::map<std::string, std::vector<std::string>> files = run_with_threads(
        dir, {{"   1   0   0 0.0 0.0 1.0   7   0   2", "   1   0   0 0.0 0.0 1.0  -7   0   2"},
              {"  MagM0   0.000   0.000   0.000\n          0.00    0.00    0.00\n",
               "  MagM0   0.300  30.000  60.000\n          0.00   31.00   30.50\n"},
              {"  Mcs1    1.500   0.000   0.000", "  Mcs1    1.500   0.000  90.000"},
              {"    2    !Number of refined", "    3    !Number of refined"}});
    for (const std::string ext : {".out", "_ssg1.mcif"}) ASSERT_TRUE(files.count(code + ext)) << ext;
    const end_to_end::refined_value phi = end_to_end::final_parameter(files.at(code + ".out"), "Mphi_Fe1_ph1");
    ASSERT_TRUE(phi.found);
    ASSERT_GT(phi.sigma, 0.0);
    // theta0 = 60 + (phi0 - 30) / 2.
    constexpr double deg = 0.017453292519943295;
    const double m = 0.3, p = phi.value * deg, t = (60.0 + 0.5 * (phi.value - 30.0)) * deg, sp = phi.sigma * deg;
    const double want[3] = {m * std::sin(t) * std::cos(p), m * std::sin(t) * std::sin(p), m * std::cos(t)};
    const double by_p[3] = {m * (-std::sin(t) * std::sin(p) + 0.5 * std::cos(t) * std::cos(p)),
                            m * (std::sin(t) * std::cos(p) + 0.5 * std::cos(t) * std::sin(p)), -0.5 * m * std::sin(t)};
    std::vector<std::string> row;
    const std::vector<std::string>& mcif = files.at(code + "_ssg1.mcif");
    for (std::size_t i = 0; i + 1 < mcif.size(); ++i)
        if (mcif[i] == "    _atom_site_moment.crystalaxis_z") row = krsl_test::words(mcif[i + 1]);
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], "Fe1");
    for (std::size_t k = 0; k < 3; ++k) {
        const end_to_end::cif_number_read v = end_to_end::read_cif_number(row[k + 1]);
        EXPECT_NEAR(v.value, want[k], v.place) << row[k + 1];
        // (an s.u. of one or two digits, within one in its last place)
        EXPECT_NEAR(v.su, std::fabs(by_p[k]) * sp, v.place) << row[k + 1];
    }
}

// With Rpa -1 the end of the run writes the VESTA file of the superspace
// phase 1: fe_modulated1.vesta, which imports the magnetic CIF in P1 of the
// phase that the run writes, fe_modulated1.mcif, without a density grid;
// the listing names no output as not written.
TEST_F(ModulatedRefinement, VestaFileImportsTheMagneticCifInP1) {
    const std::string code = "fe_modulated";
    for (const std::string ext : {".pcr", ".xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ext), dir / (code + ext));
    end_to_end::replace_in(dir / (code + ".pcr"), "   0   0   1   0   1   0   0   0   0   0  10   0   0   0   0   0   0",
                           "   0   0   1   0   1   0   0   0   0   0  10  -1   0   0   0   0   0");
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, dir, {code, code + ".xy"}).status, 0);
    const std::vector<std::string> vesta = krsl_test::lines_of(krsl_test::slurp(dir / (code + "1.vesta")));
    ASSERT_GE(vesta.size(), 9u);
    EXPECT_EQ(vesta[0], "#VESTA_FORMAT_VERSION 3.1.9");
    EXPECT_EQ(vesta[7], "IMPORT_STRUCTURE");
    EXPECT_EQ(vesta[8], code + "1.mcif");
    EXPECT_TRUE(std::filesystem::exists(dir / vesta[8]));
    for (const std::string& l : vesta) EXPECT_EQ(l.find("IMPORT_DENSITY"), std::string::npos) << l;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(dir / (code + ".out"))))
        EXPECT_EQ(l.find("Not written by this build"), std::string::npos) << l;
}

// The same kind of structure refined from single-crystal integrated
// intensities with first-order satellites, as a user runs it: quelmark
// fe_modulated_sx with the shipped control file and F^2 file (P -1 on a
// monoclinic-angled cell, Fe3+ at the origin with the moment C cos(2 pi
// k.L), C = 2 a^ + 1 b^ Bohr magnetons, k = (0, 0, 0.3), and O at +-(0.27,
// 0.31, 0.38); the main reflections from cctbx, the satellites from their
// closed form, by tools/gen_modulated_single_crystal.py).  The control file
// starts the eight parameters away from the generating values; each ends
// within three standard deviations of its generating value.  The listing
// gives every reflection by its four indices, the fundamental and the
// satellite agreement apart, and so do the profile list and the list of
// badly fitted reflections.
TEST_F(ModulatedRefinement, RefinedFromSingleCrystalIntensitiesWithSatellites) {
    const std::string code = "fe_modulated_sx";
    for (const std::string ext : {".pcr", ".int"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / (code + ext), dir / (code + ext));
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {code});
    ASSERT_EQ(o.status, 0);
    for (const std::string& l : o.console) EXPECT_EQ(l.find("Not yet available"), std::string::npos) << l;
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(dir / (code + ".out")));
    end_to_end::expect_generating_values(out, {{"Scale1", 40.0},  {"X_O1", 0.27},    {"Y_O1", 0.31},          {"Z_O1", 0.38},
                 {"Biso_Fe1", 0.35}, {"Biso_O1", 0.6}, {"Mcos_x[1]_Fe1", 2.0}, {"Mcos_y[1]_Fe1", 1.0}});
    auto has_line = [](const std::vector<std::string>& lines, const std::string& start) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    // The listing: the heading of the four indices and the satellite (0 0 -1 -1)
    // ... (0 0 -1 1) of the list with its code 1; the satellite agreement.
    EXPECT_TRUE(has_line(out, "   h   k   l   m   cod      F2obs         F2cal      F2cal(mag)"));
    EXPECT_TRUE(has_line(out, "   0   0  -1   1     1       3.2821"));
    // The satellite agreement over the satellites alone (the main reflections
    // of the list are the fundamental ones): a few percent.
    double rf2_satellites = -1;
    for (const std::string& l : out)
        if (l.rfind(" =>    RF2 - satellite   reflections: ", 0) == 0) rf2_satellites = std::stod(l.substr(39));
    EXPECT_GT(rf2_satellites, 0.0);
    EXPECT_LT(rf2_satellites, 20.0);
    const std::vector<std::string> prf = krsl_test::lines_of(krsl_test::slurp(dir / (code + ".prf")));
    ASSERT_GE(prf.size(), 4u);
    EXPECT_EQ(prf[1], "     0.00000     0.00000     0.30000   # 1 modulation vector");
    EXPECT_EQ(prf[2].substr(0, 76), " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   m");
    const std::vector<std::string> bad = krsl_test::lines_of(krsl_test::slurp(dir / (code + "_bad_refl.hkl")));
    EXPECT_TRUE(has_line(bad, "   h   k   l   m   cod      F2obs         F2cal       Dif/sig"));
}

// Malformed rows of the modulated example's F^2 file: the run ends with a
// message naming the file and the line and status 1, before any result
// file is written, and leaves the control file as it was.
TEST_F(ModulatedRefinement, MalformedSatelliteRowsAreRefusedAtTheirLine) {
    const std::string code = "fe_modulated_sx";
    const std::filesystem::path example = std::filesystem::path(QUELMARK_EXAMPLES);
    const std::string pcr = krsl_test::slurp(example / (code + ".pcr"));
    const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(example / (code + ".int")));
    ASSERT_EQ(lines[9], "  -1   0   0   1      0.5771      0.0613   1");
    const struct {
        const char* row;
        const char* message;
    } cases[] = {
        {"  -1   0   0   2      0.5771      0.0613   1",
         "fe_modulated_sx.int, line 10:  The satellite reflection:   -1   0   0   2 cannot be treated with the provided "
         "Q_coeff !"},
        {"  -1   0   0   x      0.5771      0.0613   1",
         "fe_modulated_sx.int, line 10: the data line cannot be decoded with the format (4i4,2f12.4,i4,3f8.0)"},
    };
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const std::filesystem::path run = dir / ("bad" + std::to_string(++k));
        std::filesystem::create_directories(run);
        krsl_test::spit(run / (code + ".pcr"), pcr);
        std::string data;
        for (std::size_t i = 0; i < lines.size(); ++i) data += (i == 9 ? std::string(c.row) : lines[i]) + "\n";
        krsl_test::spit(run / (code + ".int"), data);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, run, {code});
        EXPECT_EQ(o.status, 1);
        bool named = false;
        for (const std::string& l : o.console) named = named || l.find(c.message) != std::string::npos;
        EXPECT_TRUE(named) << c.message;
        for (const std::string ext : {".prf", "_bad_refl.hkl", "1.mcif", "_ssg1.mcif", "1.qst"})
            EXPECT_FALSE(std::filesystem::exists(run / (code + ext))) << ext;
        EXPECT_EQ(krsl_test::slurp(run / (code + ".pcr")), pcr);
    }
}

// A simulation of the modulated single crystal (Cry 4) at the generating
// values: its reflection list is the satellite list of the superspace
// group up to sin(theta)/lambda of 2theta 60 degrees at 0.84 A, its F^2 file
// gives each reflection by its four indices; read back as the observations
// of the example, it refines every parameter back to the generating value
// with a chi2 of nearly 0 (the kernel of the simulation, over its table of
// scattering factors, and that of the refinement give the same F^2).
TEST_F(ModulatedRefinement, SimulatedSingleCrystalIsRefinedBackToItsValues) {
    const std::string code = "fe_modulated_sx";
    const std::filesystem::path example = std::filesystem::path(QUELMARK_EXAMPLES);
    const std::string pcr = krsl_test::slurp(example / (code + ".pcr"));
    const std::filesystem::path simulation = dir / "simulation", refinement = dir / "refinement";
    std::filesystem::create_directories(simulation);
    std::filesystem::create_directories(refinement);
    krsl_test::spit(simulation / (code + ".pcr"), pcr);
    auto replace = [&](const std::string& from, const std::string& to) {
        end_to_end::replace_in(simulation / (code + ".pcr"), from, to);
    };
    replace("   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0",
            "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   4   0   0   0   0");
    replace("!NCY  Eps  R_at  R_an  R_pr  R_gl\n 15  0.05  1.00  1.00  1.00  1.00",
            "!NCY  Eps  R_at  R_an  R_pr  R_gl   Thmin  Step  Thmax  PSD  Sent0\n"
            "  1  0.05  1.00  1.00  1.00  1.00   2.0  0.02  60.0  0  0");
    replace("0.00000 0.00000 0.00000 0.50000  0.50000", "0.00000 0.00000 0.00000 0.35000  0.50000");
    replace("Mcs1    1.600   0.700", "Mcs1    2.000   1.000");
    replace("0.26200 0.31800 0.37200 0.80000", "0.27000 0.31000 0.38000 0.60000");
    replace("  30.000  0.0000", "  40.000  0.0000");
    replace("    0.000000    0.000000    0.000000\n",
            "    0.000000    0.000000    0.000000\n! Lambda   itypd    ipow    Polarp    Polarm  UB_mat\n"
            "  0.8400     0       0      0.0000    0.0000     0\n");
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, simulation, {code});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> data = krsl_test::lines_of(krsl_test::slurp(simulation / (code + ".int")));
    ASSERT_GT(data.size(), 1000u);
    EXPECT_EQ(data[1], "(4i4,2f13.4,i3,5f8.4)");
    EXPECT_EQ(data[4], "!  h   k   l   m      Gcalc   pseudo-sig  Cod  e1  e2  e3 Extinction(y) q(=sin^2(gam)");
    // Main reflections and satellites of both signs.
    int satellites = 0, mains = 0;
    for (std::size_t i = 5; i < data.size(); ++i) {
        const std::vector<std::string> w = krsl_test::words(data[i]);
        // (the extinction constants e1 e2 e3 of a simulated reflection, 0)
        ASSERT_EQ(w.size(), 12u) << data[i];
        for (std::size_t e = 7; e <= 9; ++e) EXPECT_EQ(w[e], "0.0000") << data[i];
        (w[3] == "0" ? mains : satellites) += 1;
    }
    EXPECT_GT(mains, 100);
    EXPECT_GT(satellites, mains);
    std::filesystem::copy_file(simulation / (code + ".int"), refinement / (code + ".int"));
    krsl_test::spit(refinement / (code + ".pcr"), pcr);
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, refinement, {code}).status, 0);
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(refinement / (code + ".out")));
    const struct {
        const char* name;
        double value;
    } cases[] = {{"Scale1", 40.0},  {"X_O1", 0.27},    {"Y_O1", 0.31},          {"Z_O1", 0.38},
                 {"Biso_Fe1", 0.35}, {"Biso_O1", 0.6}, {"Mcos_x[1]_Fe1", 2.0}, {"Mcos_y[1]_Fe1", 1.0}};
    for (const auto& c : cases) {
        const end_to_end::refined_value r = end_to_end::final_parameter(out, c.name);
        ASSERT_TRUE(r.found) << c.name;
        EXPECT_NEAR(r.value, c.value, 1.0e-5 * c.value + 1.0e-5) << c.name;
    }
}

// The same measurements as a Laue list at one wavelength (a pattern of x
// unit Laue without spectrum or efficiency model: every measurement has the
// factor 1), each line h k l m F2 sigma aux d aux beta lambda aux aux: the
// main reflections are assigned to the independent reflections of the
// average group P -1, the satellites of the modulated phase are computed
// each on its own.  The run ends normally and refines every parameter to
// the value and standard deviation of the single-crystal run; its listing
// gives a satellite its satellite index.
TEST_F(ModulatedRefinement, LaueListAtOneWavelengthRefinesAsTheSingleCrystalList) {
    const std::filesystem::path example = std::filesystem::path(QUELMARK_EXAMPLES);
    const std::vector<std::string> sx = krsl_test::lines_of(krsl_test::slurp(example / "fe_modulated_sx.int"));
    ASSERT_GT(sx.size(), 10u);
    // 1/d of h + m q in the cell a = 4, b = 4.5, c = 5, beta = 100 degrees.
    auto d_spacing = [](double h, double k, double l) {
        const double a = 4.0, b = 4.5, c = 5.0, beta = 100.0 * 6.283185307179586 / 360.0;
        const double sb = std::sin(beta), cb = std::cos(beta);
        const double inv2 = (h * h / (a * a) + l * l / (c * c) - 2.0 * h * l * cb / (a * c)) / (sb * sb) + k * k / (b * b);
        return 1.0 / std::sqrt(inv2);
    };
    std::string data = "Amplitude-modulated Fe3+ moment, Laue measurements at 0.84 A\n";
    for (std::size_t i = 3; i < sx.size(); ++i) {
        std::istringstream in(sx[i]);
        int h = 0, k = 0, l = 0, m = 0;
        double f2 = 0, sig = 0;
        ASSERT_TRUE(in >> h >> k >> l >> m >> f2 >> sig) << sx[i];
        data += krsl_text_records::format("(4i4,2f12.4,a,f10.5,a)", h, k, l, m, f2, sig, "   0 ",
                                          d_spacing(h, k, l + 0.3 * m), "   0   0.000 0.84000   0   0") + "\n";
    }
    krsl_test::spit(dir / "fe_laue.int", data);
    std::filesystem::copy_file(example / "fe_modulated_sx.pcr", dir / "fe_laue.pcr");
    auto replace = [&](const std::string& from, const std::string& to) {
        end_to_end::replace_in(dir / "fe_laue.pcr", from, to);
    };
    replace("   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0",
            "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1  10   0   0   0");
    replace("!NCY", "!   Information about Laue patterns\n"
                    "! Laue_Sets   Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)\n"
                    "         1         0         0         0          0.02000          0.45000          0.01000\n"
                    "!   List of Intensity files:\n     fe_laue.int\n!\n!NCY");
    for (const std::string ext : {".pcr", ".int"})
        std::filesystem::copy_file(example / ("fe_modulated_sx" + ext), dir / ("fe_modulated_sx" + ext));
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    const krsl_test::program_outcome laue = krsl_test::run_program(QUELMARK_EXE, dir, {"fe_laue"});
    ASSERT_EQ(laue.status, 0);
    for (const std::string& l : laue.console) EXPECT_EQ(l.find("Not yet available"), std::string::npos) << l;
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, dir, {"fe_modulated_sx"}).status, 0);
    const auto out_laue = krsl_test::lines_of(krsl_test::slurp(dir / "fe_laue.out"));
    const auto out_sx = krsl_test::lines_of(krsl_test::slurp(dir / "fe_modulated_sx.out"));
    for (const char* name :
         {"Scale1", "X_O1", "Y_O1", "Z_O1", "Biso_Fe1", "Biso_O1", "Mcos_x[1]_Fe1", "Mcos_y[1]_Fe1"}) {
        const end_to_end::refined_value a = end_to_end::final_parameter(out_laue, name);
        const end_to_end::refined_value b = end_to_end::final_parameter(out_sx, name);
        ASSERT_TRUE(a.found && b.found) << name;
        EXPECT_NEAR(a.value, b.value, 1.0e-3 * b.sigma) << name;
        EXPECT_NEAR(a.sigma, b.sigma, 1.0e-3 * b.sigma) << name;
    }
    // The Laue listing names a satellite by its satellite index (the
    // satellite (0 0 -1 1) of the list, its code 1).
    EXPECT_TRUE(std::any_of(out_laue.begin(), out_laue.end(),
                            [](const std::string& l) { return l.rfind("   0   0  -1   1     1 ", 0) == 0; }));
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
