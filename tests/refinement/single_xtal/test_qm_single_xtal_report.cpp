// The reports of integrated-intensity phases against the sections that
// tools/gen_integ_report_gfortran.f90 writes with gfortran for the same
// data (tests/fixtures/single_xtal/report.txt): the cycle report of a phase
// in the listing, the final reflection listing, the final summary of two
// phases, the profile list sorted by sin(theta)/lambda and the file of
// badly fitted reflections, which keeps the block of every phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "single_xtal/QM_Single_Xtal.h"
#include "sxtal_mphas/QM_SXtal_Mphas.h"
#include "cycles/QM_Output_Cycles_Integ.h"
#include "sxtal_mphas/QM_Output_Cycles_Integ_Report.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "refinement/engine_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;
namespace ktr = krsl_text_records;

int sx_report_pack(int h, int k, int l) { return (h + 128) * 65536 + (k + 128) * 256 + (l + 128); }

class SxIntegReport : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(80, 10.0f, 0.1f, 10);
        qp::maxreflx = 60;
        qi::cry_pat(1) = true;
        qi::cry_mphas(1) = false;
        qp::nphase = 2;
        qp::icryg = 0;
        qp::iwgt(1) = 0;
        qp::lst2(1) = 0;
        qp::pl_prf(1) = 1;
        qp::iot(1) = 0;
        qp::jfou(1) = 0;
        qp::jlkh(1) = 0;
        qi::filenam = "xx";
        qp::title = "COMM Report test";
        for (int ph = 1; ph <= 2; ++ph) {
            for (int k = 1; k <= qp::MPAR; ++k) {
                qp::par(ph, k, 1) = 0.0f;
                qp::lpar(ph, k, 1) = 0;
            }
            qp::par(ph, 1, 1) = 1.0f;
            qp::n_domains(ph) = qp::nvk(ph) = qp::ipow(ph, 1) = qp::itypdata(ph, 1) = 0;
            qp::gshubnikov(ph) = false;
            qp::jbt(ph) = 0;
            qp::merg_mag(ph) = false;
            qp::rmub(ph, 1) = 1.0f;
            qp::rmuc(ph, 1) = 0.0f;
            qp::q_i2(ph, 1) = 0.0f;
            qp::npari(ph) = 0;
            qp::nobserv(ph, 1) = 2;
        }
        qp::nobs(1, 1) = 3;
        qp::nobs(2, 1) = 2;
        reflection(60, 1, 0, 1, 100.0f, 110.0f, 5.0f, 0.3f);
        reflection(59, 0, 1, 1, 64.0f, 60.0f, 4.0f, 0.1f);
        reflection(58, 2, 0, 0, 25.0f, 2.0f, 3.0f, 0.2f);
        reflection(57, 1, 1, 1, 50.0f, 30.0f, 2.0f, 0.25f);
        reflection(56, 2, 0, 1, 40.0f, 41.0f, 1.0f, 0.35f);
        qp::sumif(1, 1) = std::sqrt(110.0f) + std::sqrt(60.0f);
        qp::sumif2(1, 1) = 170.0f;
        qp::sumif(2, 1) = std::sqrt(30.0f) + std::sqrt(41.0f);
        qp::sumif2(2, 1) = 71.0f;
        ASSERT_EQ(ktr::open_unit(7, path("xx.out"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("xx.sum"), "replace"), 0);
        oc::integ_stages = oc::built_integ_stages();
    }
    static void reflection(int r, int h, int k, int l, float ff, float obs, float sigma, float stl) {
        qp::irefs(r, 1) = sx_report_pack(h, k, l);
        qp::ff(r, 1) = ff;
        qp::corr(r, 1) = 1.0f;
        qp::fobs(r, 1) = obs;
        qp::sigm(r, 1) = sigma;
        qp::icod(r, 1) = 1;
        qp::iww(r, 1) = 0;
        qp::ihkl(r, 1) = 0;
        qp::refs(r, 4, 1) = stl;
        qp::extrasxinfo(r, 1) = "";
        qp::bk(qp::maxpoint - qp::maxreflx + r, 1) = 0.0f;
        for (int i = 1; i <= 3; ++i) qp::mhv(i, r, 1) = {0.0f, 0.0f};
    }
    std::vector<std::string> lines(const std::string& f) {
        ktr::flush_unit(7);
        ktr::flush_unit(8);
        return file_lines(f);
    }
};

TEST_F(SxIntegReport, CycleAndFinalSectionsAgreeWithGfortran) {
    const auto fx = fixture_blocks("single_xtal/report.txt");
    for (const char* b : {"cycle", "final_listing", "final_summary", "prf", "bad_refl"}) ASSERT_TRUE(fx.count(b)) << b;
    // The cycle reports of both phases (they keep the largest deviations),
    // then the final calls.
    oc::integ_output(1, 1, 0, 1);
    oc::integ_output(1, 2, 0, 1);
    EXPECT_FLOAT_EQ(oc::maxdelt(1, 1), 2.0f);
    EXPECT_FLOAT_EQ(oc::maxdelt(2, 1), 10.0f);
    const auto cycle = lines("xx.out");
    ASSERT_GE(cycle.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(cycle.begin(), cycle.begin() + 6), fx.at("cycle")) << dump(cycle);
    oc::integ_output(1, 1, 1, 1);
    oc::integ_output(1, 2, 1, 1);
    const auto out = lines("xx.out");
    const auto& want = fx.at("final_listing");
    ASSERT_GE(out.size(), 12 + want.size());
    EXPECT_EQ(std::vector<std::string>(out.begin() + 12, out.begin() + 12 + static_cast<long>(want.size())), want)
        << dump(out);
    EXPECT_EQ(lines("xx.sum"), fx.at("final_summary")) << dump(lines("xx.sum"));
    EXPECT_EQ(file_lines("xx.prf"), fx.at("prf")) << dump(file_lines("xx.prf"));
    // Each phase keeps its block in the file of badly fitted reflections.
    EXPECT_EQ(file_lines("xx_bad_refl.hkl"), fx.at("bad_refl")) << dump(file_lines("xx_bad_refl.hkl"));
    // The second phase's profile list goes to a file of its own.
    int prf_files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".prf") ++prf_files;
    EXPECT_EQ(prf_files, 2);
}

TEST_F(SxIntegReport, SilentModeWritesNothingAndPowderListsNoBadReflections) {
    oc::integ_output(1, 1, 2, 1);
    EXPECT_TRUE(lines("xx.out").empty());
    EXPECT_TRUE(lines("xx.sum").empty());
    // Powder clusters (Ipow 2): no RF line; the bad-reflection file has its
    // heading only.
    qp::ipow(1, 1) = 2;
    oc::integ_output(1, 1, 0, 1);
    oc::integ_output(1, 1, 1, 1);
    const auto out = lines("xx.out");
    EXPECT_FALSE(has_text(out, " =>    RF  -factor : "));
    EXPECT_TRUE(has_line(out, " => Ical= scale*j*LP*Corr*F2  (C.W.)"));
    EXPECT_EQ(file_lines("xx_bad_refl.hkl").size(), 6u);
}

TEST_F(SxIntegReport, FlippingRatiosAreComparedAtTheScaleOfTheCalculation) {
    // A flipping-ratio phase (type 10): its scale enters the kernel's
    // magnetic amplitude, and the calculated ratio ff corr is fitted at
    // scale 1; the report compares the same value.
    qp::jbt(1) = 10;
    qp::itypdata(1, 1) = 2;
    qp::par(1, 1, 1) = 2.0f;
    oc::integ_output(1, 1, 2, 1);
    const auto& f = oc::integ_factors;
    EXPECT_EQ(f.neff, 2);
    EXPECT_NEAR(f.rf2, 100.0f * (10.0f + 4.0f) / 170.0f, 1.0e-4f);
    EXPECT_NEAR(f.chi2, ((10.0f / 5.0f) * (10.0f / 5.0f) + 1.0f) / 2.0f, 1.0e-5f);
    // Flipping ratios of a phase of another type take the ordinary path.
    qp::jbt(1) = 0;
    oc::integ_output(1, 1, 2, 1);
    EXPECT_NEAR(f.rf2, 100.0f * (90.0f + 68.0f) / 170.0f, 1.0e-3f);
}

TEST_F(SxIntegReport, ANewRunRewritesTheListOfBadlyFittedReflections) {
    // Two runs of the same control file in one process (the prompt's "same
    // problem" or a sequence): the second run's set-up starts the file
    // afresh, so it holds that run's blocks only.
    oc::integ_output(1, 1, 0, 1);
    oc::integ_output(1, 1, 1, 1);
    const auto one_run = file_lines("xx_bad_refl.hkl");
    ASSERT_GE(one_run.size(), 6u);
    qm_sxtal_mphas::check_integ_setup(1);
    oc::integ_output(1, 1, 0, 1);
    oc::integ_output(1, 1, 1, 1);
    EXPECT_EQ(file_lines("xx_bad_refl.hkl"), one_run) << dump(file_lines("xx_bad_refl.hkl"));
    // Within a run the next phase appends its block.
    oc::integ_output(1, 2, 0, 1);
    oc::integ_output(1, 2, 1, 1);
    EXPECT_GT(file_lines("xx_bad_refl.hkl").size(), one_run.size());
}

// Fou 6 with no maximum-entropy data set open (the report called outside
// the final pass of a pattern): the report opens the phase's data set and
// its preference file itself, writes into it the same records as into the
// Fourier file, closes it with the count of its lines, and names nothing
// as not written.  Without the Fourier file open the data set still gets
// its records.
TEST_F(SxIntegReport, FouSixWritesTheMaximumEntropyDataSetItself) {
    qp::jfou(1) = 6;
    qm_final_calc_out::fourier_mem_unit = 0;
    const std::string column = "#  h   k   l      Fo(R)          Fo(I)        sigma(F)";
    auto data_lines = [&](const std::vector<std::string>& mem) {
        const auto at = std::find(mem.begin(), mem.end(), column);
        EXPECT_NE(at, mem.end()) << dump(mem);
        if (at == mem.end()) return std::vector<std::string>{};
        EXPECT_GE(at - mem.begin(), 1);
        // The count record (NREF1) just above the column line.
        EXPECT_EQ(*(at - 1), ktr::format("(i7)", static_cast<int>(mem.end() - at - 1))) << dump(mem);
        return std::vector<std::string>(at + 1, mem.end());
    };
    ASSERT_EQ(ktr::open_unit(9, path("xx.fou"), "replace", "rewind", "formatted", "write"), 0);
    oc::integ_output(1, 1, 1, 1);
    ktr::close_unit(9);
    EXPECT_EQ(qm_final_calc_out::fourier_mem_unit, 0);
    const auto fou = file_lines("xx.fou");
    ASSERT_FALSE(fou.empty());
    EXPECT_EQ(data_lines(file_lines("xx_dys_01.mem")), fou) << dump(file_lines("xx_dys_01.mem"));
    EXPECT_TRUE(has_line(file_lines("xx_dys_01.prf"), "xx_dys_01.mem")) << dump(file_lines("xx_dys_01.prf"));
    EXPECT_FALSE(has_text(lines("xx.out"), "Not written")) << dump(lines("xx.out"));

    std::filesystem::remove(path("xx_dys_01.mem"));
    oc::integ_output(1, 1, 1, 1);
    EXPECT_EQ(data_lines(file_lines("xx_dys_01.mem")), fou) << dump(file_lines("xx_dys_01.mem"));
}

// Flipping ratios of phase 1 as the flipping-ratio calculation leaves them
// with Fou 6: the magnetic structure factor (asfa, bsfa, in Bohr magnetons),
// the observed magnetic amplitude (alfi) and its sigma (beti), the phase of
// the calculated amplitude and the two roots of the ratio's equation.
class SxFlipReport : public SxIntegReport {
protected:
    void SetUp() override {
        SxIntegReport::SetUp();
        qp::jbt(1) = qp::jbt(2) = 10;
        qp::itypdata(1, 1) = qp::itypdata(2, 1) = 2;
        qp::jfou(1) = 6;
        // slot, obs, calc, sigma, sin(theta)/lambda, Re F_M, observed |M|, sigma, phase, roots
        flip(60, 1.30f, 1.25f, 0.02f, 0.3f, 1.0f, 1.2f, 0.05f, 0.0f, 1.2f, 3.4f);
        flip(59, 0.80f, 0.85f, 0.01f, 0.1f, -1.0f, 0.8f, 0.04f, 3.1415927f, 0.8f, 2.6f);
        // Below the threshold (1.01 < 1 x sigma 2): listed " Excl".
        flip(58, 1.01f, 1.00f, 2.0f, 0.2f, 2.5f, 2.0f, 0.3f, 0.0f, 2.0f, 3.0f);
        for (int r : {57, 56}) flip(r, 1.1f, 1.1f, 0.01f, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    static void flip(int r, float obs, float calc, float sigma, float stl, float fm, float mobs, float smobs,
                     float phase, float sol_p, float sol_m) {
        qp::fobs(r, 1) = obs;
        qp::ff(r, 1) = calc;
        qp::sigm(r, 1) = sigma;
        qp::refs(r, 4, 1) = stl;
        qp::ggi(r, 1) = 0.5f;
        qp::cci(r, 1) = 0.0f;
        qp::asfa(r, 1) = fm;
        qp::bsfa(r, 1) = 0.0f;
        qp::halfl(r, 1) = qp::halfg(r, 1) = qp::corr(r, 1) = 1.0f;
        qp::gam(r, 1) = 0.9f;
        qp::alfi(r, 1) = mobs;
        qp::beti(r, 1) = smobs;
        qp::phasen(r, 1) = phase;
        qp::aux_arr(2, r, 1) = sol_p;
        qp::aux_arr(3, r, 1) = sol_m;
    }
    std::vector<std::string> hkl_file() {
        if (ktr::unit_opened(10)) ktr::close_unit(10);
        return file_lines("xx.hkl");
    }
};

const char* const r_mag_text =
    " =>    R_Mag-factor      = 100 x      Sum(||Fmag(obs)|-|Fmag(cal)||)/Sum(|Fmag(obs)|)    =";

// Fou 6 and Hkl 2: the listing's observed magnetic amplitudes, the
// reflection file <code>.hkl with them, and R_Mag = 100 sum ||Mo| - |Mc|| /
// sum |Mo| by hand: (0.2 + 0.2 + 0.5) / (1.2 + 0.8 + 2.0) = 22.5 %, the
// reflection below the threshold included (every closed reflection has its
// amplitude record).  Expected rows written out by hand in the Fortran
// layouts (F12.4, F14.5, E11.4 as gfortran writes them).
TEST_F(SxFlipReport, ObservedMagneticAmplitudesTheirFileAndRMag) {
    qp::jlkh(1) = 2;
    // The console on a unit of its own (the caught messages share unit 77
    // with the file of badly fitted reflections).
    ASSERT_EQ(ktr::open_unit(78, path("console.txt"), "replace"), 0);
    qi::logfil = 78;
    oc::integ_output(1, 1, 1, 1);
    ktr::close_unit(78);
    EXPECT_TRUE(has_line(file_lines("console.txt"), "    =>    R_Mag-factor(%)   :   22.50")) << dump(file_lines("console.txt"));
    const auto out = lines("xx.out");
    EXPECT_TRUE(has_line(out, " => Flipping Ratios (I+/I-), Mag(A)&Mag(B) in 10^-12 cm, Mag(Obs) in uB:")) << dump(out);
    EXPECT_TRUE(has_line(out, "   h   k   l ivk   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)      "
                              "Mag(A)      Mag(B)   Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb  "
                              "q2=sin^2(alpha)  Mag(Obs)     Sig(Mag)      Sol.(+)        Sol.(-)"))
        << dump(out);
    const std::vector<std::string> listed = {
        "   1   0   1   0     1      1.3000      1.2500      2.5000      0.5000      0.0000      0.2695      0.0000      "
        "1.0000      1.0000      1.0000            0.30000       0.90000       1.20000       0.05000       1.20000       "
        "3.40000",
        "   0   1   1   0     1      0.8000      0.8500     -5.0000      0.5000      0.0000     -0.2695      0.0000      "
        "1.0000      1.0000      1.0000            0.10000       0.90000      -0.80000       0.04000       0.80000       "
        "2.60000",
        "   2   0   0   0     1      1.0100      1.0000      0.0050      0.5000      0.0000      0.6739      0.0000      "
        "1.0000      1.0000      1.0000 Excl       0.20000       0.90000       2.00000       0.30000       2.00000       "
        "3.00000"};
    for (const auto& l : listed) EXPECT_TRUE(has_line(out, l)) << l << "\n" << dump(out);
    const std::string r_mag = std::string(r_mag_text) + " 0.2250E+02";
    EXPECT_TRUE(has_line(out, r_mag)) << dump(out);
    EXPECT_TRUE(has_line(lines("xx.sum"), r_mag)) << dump(lines("xx.sum"));
    EXPECT_FALSE(has_text(out, "R_Mag of the flipping ratios")) << dump(out);
    EXPECT_FALSE(has_text(out, "flipping-ratio reflection file")) << dump(out);
    const std::vector<std::string> want = {
        " => Flipping Ratios (I+/I-):",
        "   h   k   l   cod  (I+/I-)obs  (I+/I-)cal    Dif/sig      Nucl(A)     Nucl(B)      Mag(A)      Mag(B)   "
        "Extinction(Yp)  (Ym)        (Ypm)       Sinthet/lamb    q2=sin^2(alpha)    Mag(Obs)  Sig(Mag)",
        "   1   0   1     1      1.3000      1.2500      2.5000      0.5000      0.0000      0.2695      0.0000      "
        "1.0000      1.0000      1.0000            0.30000       0.90000       1.20000       0.05000",
        "   0   1   1     1      0.8000      0.8500     -5.0000      0.5000      0.0000     -0.2695      0.0000      "
        "1.0000      1.0000      1.0000            0.10000       0.90000      -0.80000       0.04000",
        "   2   0   0     1      1.0100      1.0000      0.0050      0.5000      0.0000      0.6739      0.0000      "
        "1.0000      1.0000      1.0000 Excl       0.20000       0.90000       2.00000       0.30000"};
    EXPECT_EQ(hkl_file(), want) << dump(hkl_file());
}

// The file opened by the final calculation for the pattern keeps the block
// of every phase; a phase without any observed magnetic amplitude has an
// R_Mag of 0.  Without Fou 6 no amplitude is derived from the ratios: the
// file carries the calculated amplitude with a sigma of 0, the listing has
// its plain columns and no R_Mag line is written.
TEST_F(SxFlipReport, EveryPhaseAddsItsBlockAndWithoutFouSixNoAmplitudeIsObserved) {
    qp::jlkh(1) = 2;
    ASSERT_EQ(ktr::open_unit(10, path("xx.hkl"), "replace", "rewind", "formatted", "write"), 0);
    oc::integ_output(1, 1, 1, 1);
    oc::integ_output(1, 2, 1, 1);
    auto f = hkl_file();
    ASSERT_EQ(f.size(), 9u) << dump(f);
    EXPECT_EQ(f[5], " => Flipping Ratios (I+/I-):");
    EXPECT_TRUE(has_line(lines("xx.sum"), std::string(r_mag_text) + " 0.0000E+00")) << dump(lines("xx.sum"));

    qp::jfou(1) = 0;
    for (int u : {7, 8}) {
        ktr::close_unit(u);
        ASSERT_EQ(ktr::open_unit(u, path(u == 7 ? "xx.out" : "xx.sum"), "replace"), 0);
    }
    oc::integ_output(1, 1, 1, 1);
    f = hkl_file();
    ASSERT_EQ(f.size(), 5u) << dump(f);
    EXPECT_EQ(f[3].substr(f[3].size() - 28), "      -1.00000       0.00000") << f[3];
    const auto out = lines("xx.out");
    EXPECT_TRUE(has_line(out, " => Flipping Ratios (I+/I-), Mag(A)&Mag(B) in 10^-12 cm:")) << dump(out);
    EXPECT_FALSE(has_text(out, "R_Mag")) << dump(out);
    EXPECT_FALSE(has_text(lines("xx.sum"), "R_Mag"));
}

} // namespace
