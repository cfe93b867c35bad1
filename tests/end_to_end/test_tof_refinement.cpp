// The time-of-flight example run as a user runs it: quelmark mgo_tof
// mgo_tof.xy in a folder of its own with the shipped control file and
// pattern (periclase MgO, a back-scattering neutron bank, back-to-back
// exponentials with a pseudo-Voigt, simulated by tools/gen_tof_pattern.py
// independently of the suite).  The run converges and ends normally; every
// refined value lies within three standard deviations of the value the
// pattern was generated from (read from the final list of refined
// parameters of the listing); the Bragg R-factor is small and not zero; the
// run is the same with one thread and with four.  The bank angle refines
// to its generating value from a start off it.  The energy-dispersive
// example calculates its pattern and lists each reflection at E = hc / (2
// sin(theta) d).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

class TofRefinement : public krsl_test::folder_test {
protected:
    std::vector<std::string> file_lines(const std::filesystem::path& p) const {
        return krsl_test::lines_of(krsl_test::slurp(p));
    }
    // The run in folder `where`; its console.
    krsl_test::program_outcome run(const std::filesystem::path& where, const std::string& threads) {
        std::filesystem::create_directories(where);
        for (const char* f : {"mgo_tof.pcr", "mgo_tof.xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, where / f,
                                       std::filesystem::copy_options::overwrite_existing);
        return krsl_test::run_program(QUELMARK_EXE, where, {"mgo_tof", "mgo_tof.xy", "-threads=" + threads});
    }
};

using end_to_end::refined;
using end_to_end::refined_parameters;

TEST_F(TofRefinement, RefinesBackToTheGeneratingValues) {
    const krsl_test::program_outcome o = run(dir / "one", "1");
    std::string tail;
    for (std::size_t k = o.console.size() > 6 ? o.console.size() - 6 : 0; k < o.console.size(); ++k)
        tail += "\n" + o.console[k];
    ASSERT_EQ(o.status, 0) << tail;
    bool converged = false;
    for (const std::string& l : o.console) converged = converged || l.find("Convergence reached") != std::string::npos;
    EXPECT_TRUE(converged) << tail;
    const auto out = file_lines(dir / "one" / "mgo_tof.out");
    const auto p = refined_parameters(out);
    // The values of tools/gen_tof_pattern.py.
    const std::map<std::string, float> generated = {
        {"Zero_pat1", -3.0f},          {"Bck_0_pat1", 800.0f},       {"Bck_1_pat1", 100.0f},
        {"Bck_2_pat1", -200.0f},       {"Biso_O_ph1", 0.35f},        {"Scale_ph1_pat1", 400.0f},
        {"Sig-1_ph1_pat1", 40.0f},     {"Cell_A_ph1_pat1", 4.2112f}, {"Beta0_ph1_pat1", 0.035f},
    };
    ASSERT_EQ(p.size(), generated.size());
    for (const auto& [name, g] : generated) {
        SCOPED_TRACE(name);
        ASSERT_EQ(p.count(name), 1u);
        const refined r = p.at(name);
        EXPECT_GT(r.sigma, 0.0f);
        EXPECT_LE(std::fabs(r.value - g), 3.0f * r.sigma) << "refined " << r.value << " +- " << r.sigma;
    }
    // The Bragg R-factor of the phase: small, not zero.
    float bragg = -1.0f;
    for (const std::string& l : o.console)
        if (const auto at = l.find("Bragg R-factor:"); at != std::string::npos)
            (void)krsl_text_records::read_free(l.substr(at + 15), bragg);
    EXPECT_GT(bragg, 0.1f);
    EXPECT_LT(bragg, 3.0f);

    // Four threads: the same listing and summary, byte for byte, but for
    // the lines of dates and times.
    const krsl_test::program_outcome o4 = run(dir / "four", "4");
    ASSERT_EQ(o4.status, 0);
    for (const char* f : {"mgo_tof.out", "mgo_tof.sum"}) {
        SCOPED_TRACE(f);
        const auto a = file_lines(dir / "one" / f), b = file_lines(dir / "four" / f);
        ASSERT_EQ(a.size(), b.size());
        int differ = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const bool timed = a[k].find("Date") != std::string::npos || a[k].find("Time") != std::string::npos ||
                               a[k].find("CPU") != std::string::npos || a[k].find("minutes") != std::string::npos ||
                               a[k].find("seconds") != std::string::npos;
            if (!timed && a[k] != b[k] && ++differ <= 3) ADD_FAILURE() << "line " << k + 1 << ":\n" << a[k] << "\n" << b[k];
        }
        EXPECT_EQ(differ, 0);
    }
}

// The bank angle refined (MVARY TOF_2Theta_pat1) from 130 degrees with the
// scale held at its generating value: it moves the geometric factor 0.5 (2
// sin theta) d^4 of every reflection, and converges to the 150 degrees of
// the pattern, 2 sin(75) = 1.93185, within three standard deviations (its
// derivative was missing: the matrix was singular).  The control file is
// the shipped one with those changes (the numbers of the refined
// parameters kept consecutive).
TEST_F(TofRefinement, BankAngleRefinesFromAStartOffItsValue) {
    std::filesystem::create_directories(dir / "bank");
    std::string pcr = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "mgo_tof.pcr");
    auto change = [&](const std::string& from, const std::string& to) {
        const auto at = pcr.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        pcr.replace(at, from.size(), to);
    };
    change("0.00000    0.00   150.000", "0.00000    0.00   130.000");
    change("MgO periclase\n", "MgO periclase\nCOMMANDS\nMVARY TOF_2Theta_pat1 1.0\nEND COMMANDS\n");
    change(" 350.000000       0.0000", "400.000000       0.0000");
    change("      61.00000      0.00      0.00", "       0.00000      0.00      0.00");
    change("          0.00         71.00          0.00", "          0.00         61.00          0.00");
    change("   81.00000   81.00000   81.00000", "   71.00000   71.00000   71.00000");
    change("        0.00        0.00        0.00       91.00", "        0.00        0.00        0.00       81.00");
    {
        std::ofstream out(dir / "bank" / "bank.pcr");
        out << pcr;
    }
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "mgo_tof.xy", dir / "bank" / "bank.xy");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir / "bank", {"bank", "bank.xy"});
    ASSERT_EQ(o.status, 0);
    bool converged = false;
    for (const std::string& l : o.console) converged = converged || l.find("Convergence reached") != std::string::npos;
    EXPECT_TRUE(converged);
    const auto p = refined_parameters(file_lines(dir / "bank" / "bank.out"));
    ASSERT_EQ(p.count("TOF_2Theta_pat1"), 1u);
    const refined bank = p.at("TOF_2Theta_pat1");
    const float generated = 2.0f * std::sin(75.0f * static_cast<float>(M_PI) / 180.0f);
    EXPECT_GT(bank.sigma, 0.0f);
    EXPECT_LE(std::fabs(bank.value - generated), 3.0f * bank.sigma) << bank.value << " +- " << bank.sigma;
    const float start = 2.0f * std::sin(65.0f * static_cast<float>(M_PI) / 180.0f);
    EXPECT_GT(std::fabs(start - generated), 3.0f * bank.sigma); // it has moved
}

// A calibration without a linear term, T = Zero + Dtt2 d^2 (Dtt1 0, as some
// instruments give it), and the equivalent one with Dtt1 = 7000 us/A: the
// periclase calculation with an instrumental resolution file (Res 5) and a
// size broadening of the h00 reflections (Size-Model 4, Ani-LSize 0.5) and
// no other sample width.  The size was converted to time of flight with Dtt1
// alone, so that under Dtt1 0 it vanished and (2 0 0), (4 0 0) were
// "Resolution limited"; with the slope of the calibration, dT/dd = 2 Dtt2 d,
// the micro-structure file gives each of them the apparent size of the
// job with Dtt1, 2000 A (1/(Ani-LSize 1.0e-3)), to 0.1 per cent.  The
// positions the micro-structure file and the listing give were the stored
// part Dtt1 d + shifts, 0 for every reflection under Dtt1 0; they are the
// calibration's time without the zero, Dtt2 d^2, as Dtt1 d is under Dtt1.
TEST_F(TofRefinement, CalibrationWithoutLinearTermKeepsTheSizeBroadening) {
    const std::string irf_head = "  Instrumental resolution of the periclase bank\n"
                                 "NPROF   9\n"
                                 "TOFRG    5000.00000       5.00000   20000.00000\n";
    const std::string irf_tail = "TWOTH     150.000\n"
                                 "SIGMA        0.0000       35.0000        4.0000        0.0000\n"
                                 "GAMMA        0.0000        3.0000        0.0000\n"
                                 "ALFBE      0.000000      0.030000      0.300000      0.004000      0.000000      0.000000\n"
                                 "END\n";
    struct micro_line {
        float s, size, position;
    };
    // s = 1/d, App-size and position of each reflection h 0 0 of the
    // micro-structure file; every reflection of the listing at t(d).
    std::map<std::string, std::map<std::string, float>> icalc, hw; // of each job, by "h k l"
    auto sizes = [&](const std::string& job, const std::string& d2tof, auto t_of_d, bool corrected = false,
                     bool layered = false) {
        const std::filesystem::path where = dir / job;
        std::filesystem::create_directories(where);
        std::string pcr = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "mgo_tof.pcr");
        auto change = [&](const std::string& from, const std::string& to) {
            const auto at = pcr.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) pcr.replace(at, from.size(), to);
        };
        change("  -1   9   1   0   0   0   0   0   0   0   0   0   0   0   0   1   0",
               corrected ? "  -3   9   1   0   0   0   0   0   0   0   0   5   0   0   0   1   1"
                         : "  -3   9   1   0   0   0   0   0   0   0   0   5   0   0   0   1   0");
        // (Cor 1: the factor 0.5 at 0 us rising linearly to 2 at 30000 us)
        if (corrected) krsl_test::spit(where / (job + ".cor"), "intensity correction\n0.0 0.5\n30000.0 2.0\n");
        // (the layers stacked along c broaden the reflections of l and h or k not 0)
        if (layered) change("MgO periclase\n", "MgO periclase\nCOMMANDS\nLAYER_C 1\nEND COMMANDS\n");
        change("!\n!Ipr Ppl", job + ".irf\n!\n!Ipr Ppl");
        change("     0.00000   11.00  7000.00000    0.00", "     0.00000    0.00     0.00000    0.00");
        change("        0.0000       35.0000        4.0000        0.0000        0.0000        0.0000        0.0000       0",
               "        0.0000        0.0000        0.0000        0.0000        0.0000        0.0000        0.5000       4");
        change("          0.00         71.00", "          0.00          0.00");
        change("        0.0000        3.0000        0.0000        0.0000        0.0000",
               "        0.0000        0.0000        0.0000        0.0000        0.0000");
        krsl_test::spit(where / (job + ".pcr"), pcr);
        krsl_test::spit(where / (job + ".irf"), irf_head + d2tof + irf_tail);
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "mgo_tof.xy", where / "mgo_tof.xy");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, where, {job, "mgo_tof.xy"});
        EXPECT_EQ(o.status, 0);
        std::map<int, micro_line> by_h;
        for (const std::string& line : file_lines(where / (job + "1.mic"))) {
            std::istringstream in(line);
            float v[11];
            int h = 0, k = 0, l = 0;
            float position = 0.0f;
            bool ok = true;
            for (float& x : v) ok = ok && static_cast<bool>(in >> x);
            if (!ok || !(in >> h >> k >> l >> position) || k != 0 || l != 0) continue;
            by_h[h] = {v[0], v[9], position};
        }
        int listed = 0;
        for (const std::string& line : file_lines(where / (job + ".out"))) {
            std::istringstream in(line);
            int no = 0, code = 0, h = 0, k = 0, l = 0, m = 0;
            float hw_value = 0, pos = 0, ic = 0, io = 0, sg = 0;
            std::string hg; // (asterisks where the layer broadening is wide)
            float hl = 0, eta = 0, d = 0;
            if (!(in >> no >> code >> h >> k >> l >> m >> hw_value >> pos >> ic >> io >> sg >> hg >> hl >> eta >> d))
                continue;
            if (d < 0.5f || d > 5.0f) continue;
            ++listed;
            icalc[job][std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l)] = ic;
            hw[job][std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l)] = hw_value;
            EXPECT_NEAR(pos, t_of_d(d), 2.0e-5f * t_of_d(d)) << job << ": " << line;
        }
        EXPECT_GT(listed, 3) << job;
        for (const std::string& line : file_lines(where / (job + "1.mic")))
            if (line.find("Resolution limited") != std::string::npos) {
                std::istringstream in(line);
                float v[7];
                int h = 0, k = 0, l = 0;
                bool ok = true;
                for (float& x : v) ok = ok && static_cast<bool>(in >> x);
                if (ok && (in >> h >> k >> l) && k == 0 && l == 0) ADD_FAILURE() << job << ": " << line;
            }
        return by_h;
    };
    const auto linear = sizes("linear", "D2TOF       7000.00000         0.00000         0.00000         0.00000\n",
                              [](float d) { return 7000.0f * d; });
    const auto quadratic = sizes("quadratic", "D2TOF          0.00000      3500.00000         0.00000         0.00000\n",
                                 [](float d) { return 3500.0f * d * d; });
    // (2 0 0) at d = 2.105 and (4 0 0) at 1.0525 lie in both ranges.
    for (int h : {2, 4}) {
        SCOPED_TRACE(h);
        ASSERT_EQ(linear.count(h), 1u);
        ASSERT_EQ(quadratic.count(h), 1u);
        const micro_line a = linear.at(h), b = quadratic.at(h);
        EXPECT_NEAR(b.s, a.s, 1.0e-4f);
        EXPECT_NEAR(a.size, 2000.0f, 2.0f);
        EXPECT_NEAR(b.size, a.size, 1.0e-3f * a.size);
        const float d = 4.21f / static_cast<float>(h); // the cell of the control file
        EXPECT_NEAR(a.position, 7000.0f * d, 0.01f);
        EXPECT_NEAR(b.position, 3500.0f * d * d, 0.02f);
    }
    // A Dtt1 small against Dtt2 (1e-3 us/A beside Dtt2 3500, a Dtt1 refined
    // from 0) converted the size by itself, and its d range by t / Dtt1: no
    // reflection of the pattern was kept, and those kept would have been
    // "Resolution limited" and listed at 1e-3 d; the calibration is taken
    // whole, as under Dtt1 0, and gives the sizes and positions of Dtt1 0.
    const auto tiny = sizes("tiny_linear", "D2TOF          0.00100      3500.00000         0.00000         0.00000\n",
                            [](float d) { return 1.0e-3f * d + 3500.0f * d * d; });
    for (int h : {2, 4}) {
        SCOPED_TRACE(h);
        ASSERT_EQ(tiny.count(h), 1u);
        EXPECT_NEAR(tiny.at(h).size, quadratic.at(h).size, 1.0e-3f * quadratic.at(h).size);
        EXPECT_NEAR(tiny.at(h).position, quadratic.at(h).position, 0.02f);
    }
    // The layer broadening, (L dT/dd d)^2 / (8 ln 2) in the Gaussian variance,
    // was 0 under Dtt1 0 (the widths of the job without layers); it is now
    // d = 2 Dtt2 d / Dtt1 times that of the job with Dtt1, where it is the
    // whole width but for a few microseconds.
    sizes("linear_layer", "D2TOF       7000.00000         0.00000         0.00000         0.00000\n",
          [](float d) { return 7000.0f * d; }, false, true);
    sizes("quadratic_layer", "D2TOF          0.00000      3500.00000         0.00000         0.00000\n",
          [](float d) { return 3500.0f * d * d; }, false, true);
    for (const char* hkl : {"3 1 1", "2 2 2"}) {
        SCOPED_TRACE(hkl);
        ASSERT_EQ(hw["linear_layer"].count(hkl), 1u);
        ASSERT_EQ(hw["quadratic_layer"].count(hkl), 1u);
        const float d = 4.21f / std::sqrt(std::string(hkl) == "3 1 1" ? 11.0f : 12.0f);
        EXPECT_GT(hw["quadratic_layer"][hkl], 10.0f * hw["quadratic"][hkl]);
        EXPECT_NEAR(hw["quadratic_layer"][hkl] / hw["linear_layer"][hkl], d, 2.0e-3f * d);
    }
    // The intensity correction is read at the time of each reflection,
    // Dtt2 d^2: it was read at Dtt1 d = 0 us, the factor 0.5 for every one.
    sizes("corrected", "D2TOF          0.00000      3500.00000         0.00000         0.00000\n",
          [](float d) { return 3500.0f * d * d; }, true);
    ASSERT_EQ(icalc["corrected"].size(), icalc["quadratic"].size());
    for (const auto& [hkl, ic] : icalc["quadratic"]) {
        SCOPED_TRACE(hkl);
        if (ic < 1.0f) continue; // (a reflection of no intensity)
        std::istringstream in(hkl);
        int h = 0, k = 0, l = 0;
        in >> h >> k >> l;
        const float d = 4.21f / std::sqrt(static_cast<float>(h * h + k * k + l * l));
        const float factor = 0.5f + 1.5f * 3500.0f * d * d / 30000.0f;
        // (the listing prints the intensities to 0.1)
        EXPECT_NEAR(icalc["corrected"][hkl] / ic, factor, 2.0e-4f * factor + 0.1f / ic);
    }
}

// A refinement under the calibration without a linear term, T = Zero +
// Dtt2 d^2 with Dtt2 = 3500: the periclase job of the example (Zero and
// the eight other parameters refined) against a pattern the program
// calculated with Zero = 5 us.  The run ends normally and its Zero reaches
// 5 us (within 0.05 us and three standard deviations).  The analysis of the
// summary (Ana 1) gave the first and last reflections at 0 us, s and d
// "n.d." and the sharpest reflection with no Q; they are at Dtt2 d^2 of
// (2 0 0) and (4 0 0), s = 1/d, and Q = 2 pi / d of (4 0 0).
TEST_F(TofRefinement, CalibrationWithoutLinearTermRefinesItsZero) {
    const std::filesystem::path where = dir / "quadratic";
    std::filesystem::create_directories(where);
    const std::string shipped = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "mgo_tof.pcr");
    auto job = [&](const std::string& name, const std::string& job_line, const std::string& zero_line) {
        std::string pcr = shipped;
        auto change = [&](const std::string& from, const std::string& to) {
            const auto at = pcr.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            pcr.replace(at, from.size(), to);
        };
        change("  -1   9   1   0   0   0   0   0   0   0   0   0", job_line);
        change("     0.00000   11.00  7000.00000    0.00     0.00000    0.00", zero_line);
        change("   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
               "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   1");
        krsl_test::spit(where / (name + ".pcr"), pcr);
    };
    job("sim", "  -3   9   1   0   0   0   0   0   0   0   0   0", "     5.00000    0.00     0.00000    0.00  3500.00000    0.00");
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "mgo_tof.xy", where / "mgo_tof.xy");
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, where, {"sim", "mgo_tof.xy"}).status, 0);
    // The calculated pattern (time, the calculated counts of the .prf) as the data of the refinement.
    std::string xy = "XYDATA\npericlase calculated under T = 5 + 3500 d^2\n-\n-\nINTER  1.0  1.0  2  5.0\n! no sigma\n";
    const auto prf = file_lines(where / "sim.prf");
    int points = 0;
    for (std::size_t k = 4; k < prf.size(); ++k) {
        std::istringstream in(prf[k]);
        double t = 0, yobs = 0, ycal = 0;
        if (!(in >> t >> yobs >> ycal)) break;
        xy += std::to_string(t) + " " + std::to_string(ycal) + "\n";
        ++points;
    }
    ASSERT_EQ(points, 3001);
    krsl_test::spit(where / "sim.xy", xy);
    job("fit", "  -1   9   1   0   0   0   0   0   0   0   0   0", "     0.00000   11.00     0.00000    0.00  3500.00000    0.00");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, where, {"fit", "sim.xy"});
    ASSERT_EQ(o.status, 0) << end_to_end::console_text(o);
    bool converged = false, singular = false;
    for (const std::string& l : o.console) {
        converged = converged || l.find("Convergence reached") != std::string::npos;
        singular = singular || l.find("Singular") != std::string::npos;
    }
    EXPECT_TRUE(converged);
    EXPECT_FALSE(singular);
    const auto p = refined_parameters(file_lines(where / "fit.out"));
    ASSERT_EQ(p.count("Zero_pat1"), 1u);
    const refined zero = p.at("Zero_pat1");
    EXPECT_NEAR(zero.value, 5.0f, 0.05f);
    EXPECT_LE(std::fabs(zero.value - 5.0f), 3.0f * zero.sigma);

    const auto sum = file_lines(where / "fit.sum");
    auto after = [&](const std::string& label) {
        std::vector<float> v;
        for (const std::string& l : sum)
            if (const auto at = l.find(label); at != std::string::npos) {
                std::istringstream in(l.substr(at + label.size()));
                float x = 0;
                while (in >> x) v.push_back(x);
            }
        return v;
    };
    const float d200 = 4.21f / 2.0f, d400 = 4.21f / 4.0f;
    const std::vector<float> t = after("2theta(degrees)/T.O.F(microsecs)/Energy(KeV) =>");
    ASSERT_EQ(t.size(), 2u);
    // (the cell refined: within 0.05 per cent of the start's)
    EXPECT_NEAR(t[0], 3500.0f * d200 * d200, 5.0e-4f * t[0]);
    EXPECT_NEAR(t[1], 3500.0f * d400 * d400, 5.0e-4f * t[1]);
    const std::vector<float> dd = after("D (angstroms  ) =>");
    ASSERT_EQ(dd.size(), 2u);
    EXPECT_NEAR(dd[0], d200, 5.0e-4f);
    EXPECT_NEAR(dd[1], d400, 5.0e-4f);
    // The sharpest reflection: phase, time, FWHM, Q, DQ, Delta, Dd/d.
    std::vector<float> sharp;
    for (std::size_t k = 0; k + 1 < sum.size(); ++k)
        if (sum[k].find("Phase  2Theta/TOF  FWHM     Q") != std::string::npos) {
            std::istringstream in(sum[k + 2]);
            float x = 0;
            while (in >> x) sharp.push_back(x);
        }
    ASSERT_EQ(sharp.size(), 7u);
    EXPECT_NEAR(sharp[3], 2.0f * static_cast<float>(M_PI) / d400, 5.0e-3f);
    // Dd/d = FWHM / (d dT/dd) in per cent, dT/dd = 2 Dtt2 d.
    EXPECT_NEAR(sharp[6], 100.0f * sharp[2] / (2.0f * 3500.0f * d400 * d400), 2.0e-3f);
}

TEST_F(TofRefinement, EnergyDispersiveCalculationRuns) {
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "si_ed_sim.pcr", dir / "si_ed_sim.pcr");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"si_ed_sim"});
    ASSERT_EQ(o.status, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "si_ed_sim.prf"));
    // Silicon, a = 5.431 A, a detector at 2theta = 10 degrees: the energies
    // of (1 1 1), (2 2 0) and (3 1 1) in the reflection list (hc = 12.398419 keV A).
    const auto out = file_lines(dir / "si_ed_sim.out");
    struct hkl_case {
        int h, k, l;
    };
    for (const hkl_case c : {hkl_case{1, 1, 1}, hkl_case{2, 2, 0}, hkl_case{3, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.h) + std::to_string(c.k) + std::to_string(c.l));
        const double d = 5.431 / std::sqrt(double(c.h * c.h + c.k * c.k + c.l * c.l));
        const double e = 12.398419 / (2.0 * std::sin(5.0 * M_PI / 180.0) * d);
        bool found = false;
        for (const std::string& line : out) {
            std::istringstream in(line);
            int no = 0, code = 0, h = 0, k = 0, l = 0, m = 0;
            float hw = 0, eta = 0, pos = 0;
            if (!(in >> no >> code >> h >> k >> l >> m >> hw >> eta >> pos)) continue;
            if (h != c.h || k != c.k || l != c.l) continue;
            found = true;
            EXPECT_NEAR(pos, e, 2.0e-3);
        }
        EXPECT_TRUE(found);
    }
}

// The reflections of the list that no point of mgo_tof.xy measures (6 4 0 to
// 5 3 3, their peaks at 4088 to 4495 us below its first point at 5000) have
// no observed value.  The reflection-list file of Iobs and Icalc (Hkl 1)
// wrote them as '  1   6   4   0    24  0.583991  4087.936    10.816      0.0
// 0.0      0.0', an observed and calculated 0, and the layout read back as
// integrated intensities (Hkl 4) with the sigma 0; both now leave them out
// and say so.  The powder-profile CIF gave every reflection the observed F^2
// 0.0000 (4 4 0 too, whose Iobs is 21953): it now gives Iobs over the
// intensity factors, the F^2 of the Fourier file's moduli, and leaves out
// the reflections no point measures.
TEST_F(TofRefinement, ReflectionFilesLeaveOutWhatNoPointMeasures) {
    const std::vector<std::string> unmeasured = {"   6   4   0", "   5   5   1", "   7   1   1",
                                                 "   4   4   4", "   6   2   2", "   5   3   3"};
    const std::string words = " reflection(s) of phase 1 in pattern 1 that no point of the pattern measures";
    float iobs_440 = 0.0f, icalc_440 = 0.0f;
    for (const char* hkl : {"1", "4"}) {
        SCOPED_TRACE(hkl);
        const std::filesystem::path where = dir / (std::string("hkl") + hkl);
        std::filesystem::create_directories(where);
        for (const char* f : {"mgo_tof.pcr", "mgo_tof.xy"})
            std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, where / f);
        end_to_end::replace_in(where / "mgo_tof.pcr", "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
                               std::string("   0   0   1   0   0   0   0   0   0   1  10  -1   0   ") + hkl + "   0   0   0");
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, where, {"mgo_tof", "mgo_tof.xy"});
        ASSERT_EQ(o.status, 0);
        int said = 0;
        for (const std::string& l : o.console)
            if (l.find(" => The reflection-list file leaves out 6" + words) != std::string::npos &&
                l.find("(the first: 6 4 0)") != std::string::npos)
                ++said;
        EXPECT_EQ(said, 1);
        const std::vector<std::string> rows = file_lines(where / "mgo_tof.hkl");
        int listed = 0;
        for (const std::string& r : rows) {
            const std::string idx = hkl[0] == '1' ? (r.size() > 15 ? r.substr(3, 12) : std::string()) : r.substr(0, 12);
            for (const std::string& u : unmeasured) EXPECT_NE(idx, u) << r;
            if (idx == "   4   4   0") {
                ++listed;
                if (hkl[0] == '1') {
                    std::string tail = r.substr(15);
                    int mult = 0;
                    float d = 0, t = 0, hw = 0;
                    ASSERT_EQ(krsl_text_records::read_free(tail, mult, d, t, hw, iobs_440, icalc_440), 0) << r;
                }
            }
        }
        EXPECT_EQ(listed, 1);
        if (hkl[0] != '1') continue;
        // The profile CIF of the same run.
        const std::vector<std::string> cif = file_lines(where / "mgo_tof_prof.cif");
        bool seen_440 = false;
        for (const std::string& r : cif) {
            if (r.find("  o  ") == std::string::npos) continue;
            for (const std::string& u : unmeasured) EXPECT_NE(r.substr(0, 12), u) << r;
            if (r.substr(0, 12) != "   4   4   0") continue;
            seen_440 = true;
            int mult = 0, phase = 0;
            std::string status;
            float meas = 0, calc = 0;
            std::istringstream in(r.substr(12));
            in >> mult >> phase >> status >> meas >> calc;
            ASSERT_TRUE(in) << r;
            ASSERT_GT(icalc_440, 0.0f);
            // F^2 observed over calculated is Iobs over Icalc for a peak the
            // pattern holds whole (to the share of the peak's tails beyond
            // its window, which Icalc leaves out: 0.4 % here).
            EXPECT_NEAR(meas / calc, iobs_440 / icalc_440, 1.0e-2f) << r;
        }
        EXPECT_TRUE(seen_440);
    }
}

} // namespace
