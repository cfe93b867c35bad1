// The report of a Laue phase against the sections that
// tools/gen_laue_report_gfortran.f90 writes with gfortran for the same data
// (tests/fixtures/laue/report.txt): the cycle report, the final reflection
// listing with a summation group of a reflection and its harmonic, the
// summary, the profile list sorted by sin(theta)/lambda, the block of the
// file of badly fitted reflections and the correction file, named by run,
// pattern and phase.  Phase 12 has a negative packed code and one
// reflection carries the extreme indices -128 0 127: the one decoder of
// the project gives h, k, l in their order.  Then the cycle report of the
// global items of a Laue pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "laue/QM_Laue_Calc.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Output_Cycles_Integ.h"
#include "sxtal_mphas/QM_Output_Cycles_Integ_Report.h"
#include "reflections/QM_Reflections.h"
#include "refinement/engine_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;
namespace ql = qm_laue;
namespace ktr = krsl_text_records;

constexpr int ph = 12;

class LaueReport : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(80, 10.0f, 0.1f, 10);
        qp::maxreflx = 60;
        qi::cry_pat(1) = true;
        qi::cry_mphas(1) = false;
        qp::ixunit(1) = 10;
        qp::nphase = ph;
        qp::icryg = 0;
        qp::iwgt(1) = 0;
        qp::lst2(1) = 0;
        qp::pl_prf(1) = 1;
        qp::iot(1) = 0;
        qp::jfou(1) = 0;
        qi::filenam = "xx";
        qp::title = "COMM Laue report test";
        for (int f = 1; f <= ph; ++f) {
            qp::nobs(f, 1) = 0;
            qp::n_domains(f) = qp::nvk(f) = qp::ipow(f, 1) = qp::itypdata(f, 1) = 0;
            qp::merg_mag(f) = false;
        }
        qp::nvk(ph) = 1;
        qp::par(ph, 1, 1) = 2.0f;
        qp::par(ph, 2, 1) = 3.0f;
        qp::rmub(ph, 1) = 2.0f;
        qp::rmuc(ph, 1) = 0.0f;
        qp::q_i2(ph, 1) = 0.0f;
        qp::npari(ph) = 0;
        qp::nobserv(ph, 1) = 2;
        qp::nobs(ph, 1) = 5;
        reflection(60, 3, -2, 1, 0, 1, 50.0f, 0.8f, -1.0f, 1.0f, 0.25f, 1.2f, "setA harmonic");
        reflection(59, 6, -4, 2, 0, 1, 20.0f, 1.5f, 150.0f, 5.0f, 0.5f, 0.6f, "setB");
        reflection(58, -128, 0, 127, 1, 2, 10.0f, 1.0f, 32.0f, 2.0f, 0.45f, 0.9f, "setC");
        reflection(57, 1, 1, 0, 0, 1, 5.0f, 1.0f, 3.0f, 2.0f, 0.1f, 1.5f, "");
        reflection(56, 2, 0, 0, 0, 0, 7.0f, 1.0f, 40.0f, 2.0f, 0.2f, 1.1f, "");
        qp::sumif(ph, 1) = std::sqrt(150.0f) + std::sqrt(32.0f);
        qp::sumif2(ph, 1) = 182.0f;
        qp::sumif_f(ph, 1) = std::sqrt(150.0f);
        qp::sumif2_f(ph, 1) = 150.0f;
        qp::sumif_s(ph, 1) = std::sqrt(32.0f);
        qp::sumif2_s(ph, 1) = 32.0f;
        // The factors of the three used measurements, in the calculation's order.
        for (auto* a : {&ql::d_wave, &ql::d_flux, &ql::d_eff, &ql::d_ext, &ql::d_abs}) a->allocate(1, 3, 1.0f);
        ql::d_ihkl.allocate(1, 3, 1, 3, 0);
        const int hk[3][3] = {{3, -2, 1}, {6, -4, 2}, {-128, 0, 127}};
        const float w[3] = {1.2f, 0.6f, 0.9f}, fl[3] = {0.5f, 0.9f, 0.7f}, ef[3] = {0.75f, 0.95f, 0.85f},
                    ex[3] = {1.0f, 1.0f, 0.98f};
        for (int k = 1; k <= 3; ++k) {
            for (int j = 1; j <= 3; ++j) ql::d_ihkl(j, k) = hk[k - 1][j - 1];
            ql::d_wave(k) = w[k - 1];
            ql::d_flux(k) = fl[k - 1];
            ql::d_eff(k) = ef[k - 1];
            ql::d_ext(k) = ex[k - 1];
        }
        ql::keep_measurement_factors(1, ph, 3);
        ASSERT_EQ(ktr::open_unit(7, path("xx.out"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("xx.sum"), "replace"), 0);
        qm_single_xtal::start_bad_reflections();
    }
    static void reflection(int r, int h, int k, int l, int ivk, int code, float ff, float corr, float obs,
                           float sigma, float stl, float lambda, const char* extra) {
        qp::irefs(r, 1) = reflections_mod::encode_irefs(ph, 0, h, k, l);
        qp::ff(r, 1) = ff;
        qp::corr(r, 1) = corr;
        qp::fobs(r, 1) = obs;
        qp::sigm(r, 1) = sigma;
        qp::icod(r, 1) = code;
        qp::ihkl(r, 1) = ivk;
        qp::refs(r, 4, 1) = stl;
        qp::refs(r, 5, 1) = lambda;
        qp::extrasxinfo(r, 1) = extra;
        qp::bk(qp::maxpoint - qp::maxreflx + r, 1) = 0.0f;
    }
    std::vector<std::string> lines(const std::string& f) {
        ktr::flush_unit(7);
        ktr::flush_unit(8);
        return file_lines(f);
    }
};

TEST_F(LaueReport, CycleAndFinalSectionsAgreeWithGfortran) {
    const auto fx = fixture_blocks("laue/report.txt");
    for (const char* b : {"cycle", "final_listing", "final_summary", "prf", "bad_refl", "corrections"})
        ASSERT_TRUE(fx.count(b)) << b;
    ASSERT_LT(qp::irefs(60, 1), 0); // phase 12: a negative packed code
    // Through the integrated-intensity report of the cycle loop.
    oc::integ_output(1, ph, 0, 1);
    EXPECT_EQ(lines("xx.out"), fx.at("cycle")) << dump(lines("xx.out"));
    EXPECT_NEAR(qp::q_i2(ph, 1), 2.5f, 1.0e-5f);
    EXPECT_NEAR(qp::r_braggs(ph, 1), 100.0f * 12.0f / 182.0f, 1.0e-4f);
    oc::integ_output(1, ph, 1, 1);
    const auto out = lines("xx.out");
    const auto& want = fx.at("final_listing");
    ASSERT_GE(out.size(), fx.at("cycle").size() + want.size());
    EXPECT_EQ(std::vector<std::string>(out.begin() + static_cast<long>(fx.at("cycle").size()), out.end()), want)
        << dump(out);
    EXPECT_EQ(lines("xx.sum"), fx.at("final_summary")) << dump(lines("xx.sum"));
    std::string prf;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".prf") prf = e.path().filename().string();
    ASSERT_FALSE(prf.empty());
    EXPECT_EQ(file_lines(prf), fx.at("prf")) << dump(file_lines(prf));
    EXPECT_EQ(file_lines("xx_bad_refl.hkl"), fx.at("bad_refl")) << dump(file_lines("xx_bad_refl.hkl"));
    // The correction file of this phase and pattern, sorted by wavelength;
    // no file of a fixed name.
    EXPECT_EQ(ql::correction_file_name(1, ph), "xx_correction_file_1_12.inf");
    EXPECT_EQ(file_lines("xx_correction_file_1_12.inf"), fx.at("corrections"))
        << dump(file_lines("xx_correction_file_1_12.inf"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / "correction_file.inf"));
}

TEST_F(LaueReport, EachPhaseAndPatternKeepsItsOwnCorrectionFile) {
    // Two phases of one pattern: each final report writes its own file from
    // the factors its calculation kept, the first one is not overwritten.
    qp::nobs(3, 1) = 0;
    ql::keep_measurement_factors(1, 3, 1);
    oc::integ_output(1, 3, 1, 1);
    oc::integ_output(1, ph, 1, 1);
    const auto three = file_lines("xx_correction_file_1_3.inf");
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[1], "   3  -2   1     1.20000     0.50000     1.00000     0.75000     1.00000");
    EXPECT_EQ(file_lines("xx_correction_file_1_12.inf").size(), 4u);
    EXPECT_EQ(ql::correction_file_name(2, 1), "xx_correction_file_2_1.inf");
}

TEST_F(LaueReport, SimulationTakesTheCalculatedIntensitiesAndWritesNoBadList) {
    qp::icryg = 4;
    for (int r = 56; r <= 60; ++r) qp::fobs(r, 1) = 1.0f; // every one its own observation
    oc::integ_output(1, ph, 1, 1);
    EXPECT_FLOAT_EQ(qp::fobs(60, 1), 80.0f);
    EXPECT_FLOAT_EQ(qp::fobs(58, 1), 30.0f);
    EXPECT_FLOAT_EQ(qp::fobs(56, 1), 1.0f); // code 0: not calculated
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir) / "xx_bad_refl.hkl"));
    qp::icryg = 0;
}

TEST_F(LaueReport, ReportCalledTwiceInACycleGivesTheSameChi2) {
    // Chi2 2.5 without the variance factor (the cycle report above); with
    // Rmuc > 0.9 and that chi2 as the factor, both reports of one cycle give
    // 1, the factor stays 2.5, and the cycle's global chi2 takes the 1.
    qp::rmuc(ph, 1) = 1.0f;
    qp::q_i2(ph, 1) = 2.5f;
    for (int mode : {2, 0}) {
        oc::integ_output(1, ph, mode, 1);
        EXPECT_NEAR(qp::q_i2(ph, 1), 2.5f, 1.0e-5f) << "mode " << mode;
        EXPECT_NEAR(qm_single_xtal::reported_chi2(ph, 1), 1.0f, 1.0e-5f) << "mode " << mode;
    }
    ktr::flush_unit(7);
    const auto out = lines("xx.out");
    bool listed = false;
    for (const auto& l : out)
        if (l.find("Chi2(Intens)") != std::string::npos) {
            EXPECT_NE(l.find("1.00"), std::string::npos) << l;
            listed = true;
        }
    EXPECT_TRUE(listed) << dump(out);
}

TEST_F(LaueReport, FourierRecordsOfEveryObservationGroup) {
    // Fou 4: h k l, Fobs, Fcal, phase in degrees; Fobs = Fcal sqrt(Gobs /
    // Gcal) of the group, for each of its reflections with a code; the
    // reflection excluded by its code has none.
    qp::jfou(1) = 4;
    qp::icryg = 1;
    qp::phsnm(ph) = "laue phase";
    for (int r = 56; r <= 60; ++r) qp::phasen(r, 1) = 0.5f;
    ASSERT_EQ(ktr::open_unit(9, path("xx.fou"), "replace"), 0);
    oc::integ_output(1, ph, 1, 1);
    ktr::close_unit(9);
    const auto fou = file_lines("xx.fou");
    const float r = std::sqrt(150.0f / 140.0f);
    const std::vector<std::string> want = {
        ktr::format("(3i4,3f12.4)", 3, -2, 1, r * std::sqrt(50.0f), std::sqrt(50.0f), 28.64789f),
        ktr::format("(3i4,3f12.4)", 6, -4, 2, r * std::sqrt(20.0f), std::sqrt(20.0f), 28.64789f),
        ktr::format("(3i4,3f12.4)", -128, 0, 127, std::sqrt(32.0f / 30.0f) * std::sqrt(10.0f), std::sqrt(10.0f),
                    28.64789f),
        ktr::format("(3i4,3f12.4)", 1, 1, 0, std::sqrt(0.3f) * std::sqrt(5.0f), std::sqrt(5.0f), 28.64789f),
    };
    EXPECT_EQ(fou, want) << dump(fou);
    EXPECT_EQ(want[0], "   3  -2   1      7.3193      7.0711     28.6479");
    qp::icryg = 0;
}

// ---- the global items of a Laue pattern -------------------------------------------------------

class LaueParams : public engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(20, 10.0f, 0.1f, 4);
        qp::ixunit(1) = 10;
        for (int j = 1; j <= qp::NGL; ++j) {
            qp::glb(j, 1) = 0.01f * static_cast<float>(j);
            oc::sy(j) = 0.001f * static_cast<float>(j);
            oc::sz(j) = 0.0001f * static_cast<float>(j);
        }
        for (int j = 1; j <= 5; ++j) qp::pos(j, 1) = 0.5f + 0.25f * static_cast<float>(j);
        ASSERT_EQ(ktr::open_unit(7, path("xx.out"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("xx.sum"), "replace"), 0);
    }
    std::vector<std::string> lines(const std::string& f) {
        ktr::flush_unit(7);
        ktr::flush_unit(8);
        return file_lines(f);
    }
    static void kinds(int nl, int na, int ne, int job) {
        qp::n_lambd(1) = nl;
        qp::n_labs(1) = na;
        qp::n_leff(1) = ne;
        qp::jobtyp(1) = job;
    }
};

TEST_F(LaueParams, WithoutModelsOnlyTheNoGlobalParametersLine) {
    kinds(0, 0, 0, 1);
    oc::cycle_state_type st;
    st.print = true;
    ql::laue_params(1, st);
    const std::string text = " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS";
    EXPECT_EQ(lines("xx.out"), std::vector<std::string>{text});
    EXPECT_TRUE(lines("xx.sum").empty());
    st.print = false;
    st.final_call = true;
    ql::laue_params(1, st);
    EXPECT_EQ(lines("xx.sum"), std::vector<std::string>{text});
    EXPECT_EQ(lines("xx.out").size(), 1u);
}

TEST_F(LaueParams, HistogramSpectrumWithEfficiencyOfANeutronPattern) {
    kinds(5, 0, 1, 1);
    oc::cycle_state_type st;
    st.print = st.final_call = true;
    // Through the stage of the cycle report.
    oc::report_stages.laue_params(1, st);
    const std::vector<std::string> out = {
        " => Global parameters of Laue pattern",
        "",
        " =>  Histogram coefficients for interpolating the incident spectrum ",
        "    Wavelength       Flux          Shift          Sigma ",
        "        0.75000        0.41000        0.04100        0.00410",
        "        1.00000        0.42000        0.04200        0.00420",
        "        1.25000        0.43000        0.04300        0.00430",
        "        1.50000        0.44000        0.04400        0.00440",
        "        1.75000        0.45000        0.04500        0.00450",
        " ",
        " -> Detector Efficiency correction coefficients ",
        "",
        " Values:      0.01000     0.02000     0.03000     0.04000     0.05000     0.06000",
        " Shifts:      0.00100     0.00200     0.00300     0.00400     0.00500     0.00600",
        " Sigmas:      0.00010     0.00020     0.00030     0.00040     0.00050     0.00060",
        "",
        " Values:      0.07000     0.08000     0.09000     0.10000     0.11000     0.12000",
        " Shifts:      0.00700     0.00800     0.00900     0.01000     0.01100     0.01200",
        " Sigmas:      0.00070     0.00080     0.00090     0.00100     0.00110     0.00120",
    };
    EXPECT_EQ(lines("xx.out"), out) << dump(lines("xx.out"));
    const std::vector<std::string> sum = {
        " => Global parameters of Laue pattern",
        "",
        " =>  Histogram coefficients for interpolating the incident spectrum ",
        // No column line (the triples hold no shift).  The layout
        // (3F15.5/) ends every triple with a record of its own and
        // reverts with a new record, as gfortran writes it.
        "        0.75000        0.41000        0.00410", "",
        "        1.00000        0.42000        0.00420", "",
        "        1.25000        0.43000        0.00430", "",
        "        1.50000        0.44000        0.00440", "",
        "        1.75000        0.45000        0.00450", "",
    };
    EXPECT_EQ(lines("xx.sum"), sum) << dump(lines("xx.sum"));
}

TEST_F(LaueParams, ChebyshevSpectrumAndAbsorptionOfAnXRayPattern) {
    kinds(1, 2, 1, 0);
    oc::cycle_state_type st;
    st.print = true;
    ql::laue_params(1, st);
    const auto out = lines("xx.out");
    // All 60 coefficients, each triple a record followed by an empty one
    // (the layout (1(1X,3F12.5/)) as gfortran writes it).
    ASSERT_GE(out.size(), 3u + 120u + 3u);
    EXPECT_EQ(out[2], " => Chebychev coefficients for modelling the incident spectrum (up to 60 values) ");
    EXPECT_EQ(out[3], "      0.41000     0.04100     0.00410");
    EXPECT_EQ(out[4], "");
    EXPECT_EQ(out[121], "      1.00000     0.10000     0.01000");
    EXPECT_EQ(out[122], "");
    EXPECT_EQ(out[123], " ");
    EXPECT_EQ(out[124], " -> Absorption Coefficients for pseudo-spherical correction ");
    EXPECT_EQ(out[125], " Values:      0.13000     0.14000     0.15000     0.16000     0.17000     0.18000");
    EXPECT_EQ(out[126], " Shifts:      0.01300     0.01400     0.01500     0.01600     0.01700     0.01800");
    EXPECT_TRUE(has_line(out, "    The First coefficient is the synchrotron polarisation: rho "));
    // Without the final flag the summary has the heading only.
    EXPECT_EQ(lines("xx.sum"), (std::vector<std::string>{" => Global parameters of Laue pattern", ""}));
    // A spectrum of kind 2 has no section; absorption and efficiency remain.
    kinds(2, 1, 1, 1);
    ASSERT_EQ(ktr::open_unit(7, path("xx2.out"), "replace"), 0);
    ql::laue_params(1, st);
    ktr::flush_unit(7);
    const auto two = file_lines("xx2.out");
    EXPECT_FALSE(has_text(two, "incident spectrum"));
    EXPECT_TRUE(has_line(two, " ->  A, B, C, D coefficients (exponential) "));
    EXPECT_TRUE(has_line(two, "     0.13000     0.14000     0.15000     0.16000"));
    EXPECT_TRUE(has_line(two, " -> Absorption Chebychev coefficients for vertical variable "));
    EXPECT_FALSE(has_text(two, "polarisation"));
}

} // namespace

namespace {

// A phase with two twin domains: each reflection is scaled by the phase
// scale times the fraction of its domain (the second the complement to 1),
// so the report gives what the same reflections give without domains and
// with those products as their scales; the scale-group slots themselves
// would give other values.
TEST_F(LaueReport, TwinDomainsScaleEachReflectionByItsDomainFraction) {
    const auto report = [](int domains, float s1, float s2) {
        qp::n_domains(ph) = domains;
        qp::par(ph, 1, 1) = s1;
        qp::par(ph, 2, 1) = s2;
        oc::integ_output(1, ph, 0, 1);
        return std::pair<float, float>{qp::r_braggs(ph, 1), qp::q_i2(ph, 1)};
    };
    const auto twinned = report(2, 2.0f, 0.75f);
    const auto products = report(0, 2.0f * 0.75f, 2.0f * 0.25f);
    const auto slots = report(0, 2.0f, 0.75f);
    EXPECT_NEAR(twinned.first, products.first, 1.0e-4f);
    EXPECT_NEAR(twinned.second, products.second, 1.0e-4f);
    EXPECT_GT(std::fabs(twinned.first - slots.first), 1.0f);
    qp::n_domains(ph) = 0;
}

} // namespace
