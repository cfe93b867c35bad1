// The report sections of one phase in one pattern, line by line against the
// lines gfortran writes with the same record layouts and data
// (tests/fixtures/cycle_report/phase_sections.txt, made by
// tools/gen_phase_reports_gfortran.f90): the profile listing and summary of
// a constant-wavelength phase with profile 7 and no strain model, of one
// with profile 5 and a strain model, and of a time-of-flight phase with
// profile 9, with the run-parameter record of each; the scales, domain
// fractions and extinction of integrated-intensity phases; and the
// single-crystal reflection file, which keeps one block per phase.  Also the
// conditions under which each section writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "reflections/QM_Reflections.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;
namespace ktr = krsl_text_records;

std::string dump(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += "[" + l + "]\n";
    return all;
}

// The blocks of the fixture: name -> lines.
std::map<std::string, std::vector<std::string>> phase_blocks() {
    return quelmark_test::fixture_blocks("cycle_report/phase_sections.txt");
}

class PhaseReports : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 10);
        blocks = phase_blocks();
        ASSERT_FALSE(blocks.empty());
        open_files();
        // Slot k: value 0.25 k + 0.125 (the scale 0.0123456789), shift k/64, sigma k/128.
        for (int k = 1; k <= oc::N_ROW; ++k) {
            qp::par(1, k, 1) = 0.25f * static_cast<float>(k) + 0.125f;
            oc::sy(k) = static_cast<float>(k) / 64.0f;
            oc::sz(k) = static_cast<float>(k) / 128.0f;
        }
        qp::par(1, 1, 1) = 0.0123456789f;
        const float cell[6] = {5.125f, 6.25f, 7.375f, 90.0f, 100.5f, 120.0f};
        for (int j = 1; j <= 6; ++j) {
            oc::dcv(j) = cell[j - 1];
            for (int i = 1; i <= 6; ++i) oc::dcsm(i, j) = i == j ? static_cast<float>(j) / 256.0f : 99.0f;
        }
        qp::istr(1) = qp::ismo(1) = qp::isi(1) = qp::n_domains(1) = 0;
        qp::iuvw(1) = qp::ph_shift(1, 1) = qp::num_scale(1, 1) = 0;
        qp::sup_spc(1) = false;
        kinfo_saved = qp::kinfo(1);
        qp::jcil = 1;
        st.print = st.final_call = true;
    }
    void TearDown() override {
        qp::kinfo(1) = kinfo_saved;
        qp::jcil = 0;
        engine_test::TearDown();
    }
    void open_files() {
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(oc::rpa_unit, path("x.rpa"), "replace"), 0);
    }
    std::vector<std::string> lines_of_unit(int unit, const char* name) {
        ktr::flush_unit(unit);
        return file_lines(name);
    }
    std::vector<std::string> summary() { return lines_of_unit(8, "summary.txt"); }
    std::vector<std::string> rpa() { return lines_of_unit(oc::rpa_unit, "x.rpa"); }
    // The sections of a profile pattern in the order of the step.
    void profile_sections() {
        oc::profile_parameters_listing(1, 1, st);
        oc::second_wavelength_shape_listing(1, 1, st);
        oc::phase_profile_summary(1, 1, st);
        oc::shape_and_shift_summary(1, 1, st);
    }
    void integrated_sections() {
        oc::integrated_parameters_listing(1, 1, st);
        oc::integrated_overall_summary(1, 1, st);
    }
    // The domain slots hold small fractions: the slot of fraction i holds i/16 + 1/64.
    static void domain_values() {
        const int slots[23] = {2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
        for (int i = 1; i <= 23; ++i) qp::par(1, slots[i - 1], 1) = static_cast<float>(i) / 16.0f + 1.0f / 64.0f;
    }
    void expect_block(const std::string& name, const std::vector<std::string>& got) {
        EXPECT_EQ(got, blocks.at(name)) << name << "\n" << dump(got);
    }

    std::map<std::string, std::vector<std::string>> blocks;
    oc::cycle_state_type st;
    qp::kvect_info_type kinfo_saved;
};

TEST_F(PhaseReports, ConstantWavelengthProfile7WithHarmonicSizesAsLaidOut) {
    qp::npro(1, 1) = 7;
    qp::sup_spc(1) = true;
    qp::kinfo(1).nq = 3;
    qp::isi(1) = 8;
    qp::iuvw(1) = 1;
    qp::ph_shift(1, 1) = 1;
    profile_sections();
    expect_block("cw7 listing", listing());
    expect_block("cw7 summary", summary());
    expect_block("cw7 rpa", rpa());
}

TEST_F(PhaseReports, ConstantWavelengthProfile5WithAStrainModelAsLaidOut) {
    qp::npro(1, 1) = 5;
    qp::istr(1) = 1;
    qp::sup_spc(1) = true; // harmonics only without a strain model
    qp::kinfo(1).nq = 3;
    qp::isi(1) = 8;
    profile_sections();
    expect_block("cw5 listing", listing());
    expect_block("cw5 summary", summary());
    expect_block("cw5 rpa", rpa()); // ends with "STRA " alone
}

TEST_F(PhaseReports, TimeOfFlightProfile9AsLaidOut) {
    qp::ixunit(1) = 1;
    qp::npro(1, 1) = 9;
    profile_sections();
    expect_block("tof9 listing", listing());
    expect_block("tof9 summary", summary());
    expect_block("tof9 rpa", rpa());
}

TEST_F(PhaseReports, IntegratedPhaseWithSevenDomainsAsLaidOut) {
    qi::cry_pat(1) = true;
    qp::n_domains(1) = 7;
    qp::num_scale(1, 1) = 30; // not read for a phase with domains
    domain_values();
    integrated_sections();
    expect_block("dom listing", listing());
    expect_block("dom summary", summary());
    // The dependent fraction: 1 minus the first six, sigma the root of their squared sigmas.
    float sum = 0.0f, var = 0.0f;
    for (int i = 1; i <= 6; ++i) {
        sum += oc::x_dom(i);
        var += oc::sx_dom(i) * oc::sx_dom(i);
    }
    EXPECT_FLOAT_EQ(oc::x_dom(7), 1.0f - sum);
    EXPECT_FLOAT_EQ(oc::sx_dom(7), std::sqrt(var));
    EXPECT_FLOAT_EQ(oc::x_dom(6), qp::par(1, 20, 1));
    EXPECT_FLOAT_EQ(oc::sx_dom(23), oc::sz(38));
    EXPECT_TRUE(rpa().empty());
}

TEST_F(PhaseReports, IntegratedPhaseWithSevenScalesOnALauePatternAsLaidOut) {
    qi::cry_pat(1) = true;
    qp::ixunit(1) = 10; // no Lambda/2 line
    qp::num_scale(1, 1) = 7;
    domain_values();
    integrated_sections();
    expect_block("scales listing", listing());
    expect_block("scales summary", summary());
}

TEST_F(PhaseReports, DomainFractionsOfOneAndTwoDomains) {
    qi::cry_pat(1) = true;
    oc::cycle_state_type print_only;
    print_only.print = true;
    qp::n_domains(1) = 1;
    oc::integrated_parameters_listing(1, 1, print_only);
    EXPECT_EQ(oc::x_dom(1), 1.0f);
    EXPECT_EQ(oc::sx_dom(1), 0.0f);
    qp::n_domains(1) = 2;
    oc::integrated_parameters_listing(1, 1, print_only);
    EXPECT_FLOAT_EQ(oc::x_dom(2), 1.0f - qp::par(1, 2, 1));
    EXPECT_FLOAT_EQ(oc::sx_dom(2), oc::sz(2));
    const auto l = listing();
    EXPECT_NE(std::find(l.begin(), l.end(), ktr::format("(a,i2,a,2f16.6)", " => Domain Fraction  ( ", 2, "): ",
                                                        oc::x_dom(2), oc::sx_dom(2))),
              l.end())
        << dump(l);
    EXPECT_TRUE(summary().empty()); // the summary only in the final call
}

// Which section writes where, by the flags and the kind of pattern.
TEST_F(PhaseReports, SectionsWriteOnlyUnderTheirConditions) {
    struct flag_case {
        const char* what;
        bool cry, print, final_call;
        int istr;
        bool listing, summary;
    };
    const flag_case cases[] = {
        {"profile, final call", false, true, true, 0, true, true},
        {"profile, non-final printed cycle", false, true, false, 0, true, false},
        {"profile, short output, no strain model", false, false, false, 0, false, false},
        {"profile, short output, strain model: listing block in every cycle", false, false, false, 2, true, false},
        {"integrated, no strain model", true, true, true, 0, false, false},
        {"integrated, strain model: the listing block all the same", true, true, true, 2, true, false},
    };
    qp::npro(1, 1) = 5;
    for (const flag_case& c : cases) {
        SCOPED_TRACE(c.what);
        open_files();
        qi::cry_pat(1) = c.cry;
        qp::istr(1) = c.istr;
        st.print = c.print;
        st.final_call = c.final_call;
        profile_sections();
        const auto l = listing();
        const auto s = summary();
        EXPECT_EQ(!l.empty(), c.listing) << dump(l);
        EXPECT_EQ(!s.empty(), c.summary) << dump(s);
        const bool profile_block = std::find(l.begin(), l.end(), " => Cell parameters: ") != l.end();
        EXPECT_EQ(profile_block, c.listing);
        EXPECT_EQ(!rpa().empty(), c.final_call && !c.cry);
    }
    // An integrated-intensity phase in a profile pattern gets none of its sections.
    open_files();
    qi::cry_pat(1) = false;
    integrated_sections();
    EXPECT_TRUE(listing().empty());
    EXPECT_TRUE(summary().empty());
}

TEST_F(PhaseReports, ProfileRecordOnlyWithTheRpaFlag) {
    qp::jcil = 0;
    qp::npro(1, 1) = 5;
    profile_sections();
    EXPECT_FALSE(summary().empty());
    EXPECT_TRUE(rpa().empty());
}

TEST_F(PhaseReports, FurtherShapeLinesByProfileFunction) {
    struct shape_case {
        int npro, ixunit;
        const char* heading; // "" when none
    };
    const shape_case cases[] = {
        {5, 0, ""}, {6, 0, ""}, {4, 0, " => Further shape parameters : "}, {8, 0, " => Further shape parameters : "},
        {7, 0, " => Further shape parameters (S_L and D_L): "}, {7, 1, " => Absorption parameters: "},
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE(c.npro);
        open_files();
        qp::npro(1, 1) = c.npro;
        qp::ixunit(1) = c.ixunit;
        oc::second_wavelength_shape_listing(1, 1, st);
        oc::shape_and_shift_summary(1, 1, st);
        const auto l = listing();
        const auto s = summary();
        const std::string h(c.heading);
        if (h.empty()) {
            EXPECT_TRUE(l.empty()) << dump(l);
            EXPECT_TRUE(s.empty()) << dump(s);
        } else {
            ASSERT_EQ(l.size(), 3u) << dump(l);
            EXPECT_EQ(l[0], h);
            EXPECT_EQ(l[1], ktr::format("(5x,3f10.6)", qp::par(1, 41, 1), oc::sy(41), oc::sz(41)));
            ASSERT_GE(s.size(), 2u) << dump(s);
            EXPECT_EQ(s[1], c.ixunit == 1 ? " => Absorption parameters: " : " => Add. shape parameters: ");
        }
    }
}

TEST_F(PhaseReports, SplitPseudoVoigtLinesWithoutAStrainModel) {
    qp::npro(1, 1) = 11;
    profile_sections();
    auto l = listing();
    auto s = summary();
    const auto heading_l = std::find(l.begin(), l.end(), " => SPLIT PV PARAMS. (UR,VR,WR,ET0R,XR): ");
    ASSERT_NE(heading_l, l.end()) << dump(l);
    ASSERT_GE(l.end() - heading_l, 6);
    EXPECT_EQ(heading_l[5], ktr::format("(5x,3f12.6)", qp::par(1, 50, 1), oc::sy(50), oc::sz(50)));
    const auto heading_s = std::find(s.begin(), s.end(), " => Split PV parameters (Ur,Vr,Wr,ETAr0,Xr): ");
    ASSERT_NE(heading_s, s.end()) << dump(s);
    EXPECT_EQ(heading_s[1], ktr::format("(27x,2f10.5)", qp::par(1, 46, 1), oc::sz(46)));
    // With a strain model neither block is written.
    open_files();
    qp::istr(1) = 2;
    profile_sections();
    l = listing();
    s = summary();
    EXPECT_EQ(std::find(l.begin(), l.end(), " => SPLIT PV PARAMS. (UR,VR,WR,ET0R,XR): "), l.end());
    EXPECT_EQ(std::find(s.begin(), s.end(), " => Split PV parameters (Ur,Vr,Wr,ETAr0,Xr): "), s.end());
}

// A time-of-flight phase without a strain model whose Lorentzian size is
// given per harmonic: the harmonic table replaces the anisotropic size line,
// headed "Lorentzian" in the listing and "Lorenzian" in the summary (the
// run-time layout of constant wavelength has them the other way round).
// With a single set of q-coefficients the ordinary line stays.  Slot 52
// holds 13.125, shift 0.8125, sigma 0.40625.
TEST_F(PhaseReports, TimeOfFlightHarmonicSizesReplaceTheAnisotropicSizeLine) {
    qp::ixunit(1) = 1;
    qp::npro(1, 1) = 9;
    qp::sup_spc(1) = true;
    qp::isi(1) = 8;
    auto at = [](const std::vector<std::string>& v, const char* t) { return std::find(v.begin(), v.end(), t); };
    auto mentions = [](const std::vector<std::string>& v, const char* t) {
        return std::any_of(v.begin(), v.end(), [&](const std::string& x) { return x.find(t) != std::string::npos; });
    };
    for (int nq : {2, 1}) {
        SCOPED_TRACE(nq);
        open_files();
        qp::kinfo(1).nq = nq;
        profile_sections();
        const auto l = listing();
        const auto s = summary();
        EXPECT_EQ(mentions(l, "(Ani-LorSize)"), nq == 1) << dump(l);
        EXPECT_EQ(mentions(s, "(Ani-LorSize)"), nq == 1) << dump(s);
        EXPECT_EQ(at(l, " => Lorenzian size parameter for harmonics"), l.end()) << dump(l);
        EXPECT_EQ(at(s, " => Lorentzian size parameter for harmonics"), s.end()) << dump(s);
        const auto hl = at(l, " => Lorentzian size parameter for harmonics");
        const auto hs = at(s, " => Lorenzian size parameter for harmonics");
        if (nq == 1) {
            EXPECT_EQ(hl, l.end());
            EXPECT_EQ(hs, s.end());
            continue;
        }
        ASSERT_NE(hl, l.end()) << dump(l);
        ASSERT_GE(l.end() - hl, 4);
        EXPECT_EQ(hl[1], "    Harmonic       Value       Shift       Sigma");
        EXPECT_EQ(hl[3], "           2    13.12500     0.81250     0.40625");
        EXPECT_EQ(hl[4], " => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ");
        ASSERT_NE(hs, s.end()) << dump(s);
        ASSERT_GE(s.end() - hs, 4);
        EXPECT_EQ(hs[1], "    Harmonic       Value       Sigma");
        EXPECT_EQ(hs[3], "           2    13.12500     0.40625");
        EXPECT_EQ(hs[4], " => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0: ");
    }
}

// ---- the single-crystal reflection file ------------------------------------------------------------

class HklSxFile : public PhaseReports {
protected:
    void SetUp() override {
        PhaseReports::SetUp();
        qi::filenam = "sim";
        qp::title = "Simulated single crystal";
        qp::nphase = 2;
        qp::maxs = 0;
        qp::polarp(1) = 0.875f;
        qp::polarm(1) = -0.625f;
        for (int f = 1; f <= 2; ++f) {
            qp::r_lambda(f, 1) = 0.8125f;
            qp::sup_spc(f) = false;
        }
        // Phase 1: no vectors and no UB matrix: every reflection is written,
        // whatever its gam (without a matrix a simulation gives all of them
        // gam = 1, and a file that left those out held no reflection).
        qp::nvk(1) = 0;
        qp::ub_given(1) = false;
        qp::itypdata(1, 1) = 0;
        qp::ipow(1, 1) = 1;
        reflection(1, 1, {1, 0, 0}, 0, 1234.5625f, 0.9375f, 0.5f);
        reflection(1, 2, {1, 1, 0}, 0, 10.0f, 0.5f, 0.0f);
        reflection(1, 3, {2, -1, 3}, 0, 20.0f, 0.5f, 1.0f);
        reflection(1, 4, {0, 0, 4}, 0, 87.25f, 0.875f, 0.25f);
        qp::num_refl(1, 1) = qp::nobs(1, 1) = 4;
    }
    // Reflection n of phase f at the end of the arrays, phase 1 last:
    // maxreflx + 1 - n for phase 1, below its four reflections for phase 2.
    static void reflection(int f, int n, std::array<int, 3> hkl, int v, float fobs, float corr, float gam) {
        const int i = qp::maxreflx + 1 - n - (f == 2 ? 4 : 0);
        qp::irefs(i, 1) = reflections_mod::encode_irefs(f, 0, hkl[0], hkl[1], hkl[2]);
        qp::ihkl(i, 1) = v;
        qp::fobs(i, 1) = fobs;
        qp::corr(i, 1) = corr;
        qp::gam(i, 1) = gam;
    }
    // Phase 2, stored below the reflections of phase 1 (which stay in place,
    // so a block that took them for its own would show): UB matrix,
    // nvk = -1, two satellites of vector 1, data of type F (Itypdata 1),
    // written as the square roots of the calculated F^2, which the reader of
    // the file squares again.
    static void second_phase() {
        qp::nvk(2) = -1;
        qp::pvk(2, 1, 1) = 0.5f;
        qp::pvk(2, 1, 2) = 0.0f;
        qp::pvk(2, 1, 3) = 0.25f;
        qp::ub_given(2) = true;
        const float ub[3][3] = {{0.125f, 0.0f, 0.0f}, {0.0f, 0.25f, 0.0f}, {0.0f, 0.0f, -0.375f}};
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) qp::ub_mat(r, c, 2) = ub[r - 1][c - 1];
        qp::itypdata(2, 1) = 1;
        qp::ipow(2, 1) = 0;
        reflection(2, 1, {1, 2, 3}, 1, 55.5f, 0.75f, 0.0f);
        reflection(2, 2, {-1, 0, 2}, 1, 9.125f, 1.0f, 0.5f);
        qp::num_refl(2, 1) = qp::nobs(2, 1) = 2;
    }
    std::vector<std::string> int_file() {
        ktr::flush_unit(15);
        return file_lines("sim.int");
    }
};

TEST_F(HklSxFile, KeepsABlockPerPhase) {
    const auto expected = blocks.at("int");
    oc::write_hkl_sx(1, 1);
    const auto first = int_file();
    ASSERT_EQ(first.size(), 9u) << dump(first);
    EXPECT_EQ(first, std::vector<std::string>(expected.begin(), expected.begin() + 9));
    second_phase();
    oc::write_hkl_sx(2, 1);
    EXPECT_EQ(int_file(), expected) << dump(int_file());
}

// With a UB matrix the plain list leaves out the reflections along the
// field (gam 0) and perpendicular to it (gam 1); F^2 (Itypdata 0) are
// written as calculated, after the code the extinction constants e1 e2 e3
// (0: a simulated reflection has none), the extinction factor y and q^2.
TEST_F(HklSxFile, WithAMatrixThePlainListLeavesOutTheReflectionsAlongAndAcrossTheField) {
    qp::ub_given(1) = true;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) qp::ub_mat(r, c, 1) = r == c ? 0.25f : 0.0f;
    oc::write_hkl_sx(1, 1);
    const auto lines = int_file();
    ASSERT_EQ(lines.size(), 10u) << dump(lines);
    EXPECT_EQ(lines[8], "   1   0   0    1234.5625       0.1000  1  0.0000  0.0000  0.0000  0.9375  0.5000");
    EXPECT_EQ(lines[9], "   0   0   4      87.2500       0.1000  1  0.0000  0.0000  0.0000  0.8750  0.2500");
}

// Flipping ratios without a UB matrix: the reader of the file takes the
// polarisations from the header line (0, read as 1, when the line ends
// after iPow) and q^2 from the first column after the code.  The header
// carries the polarisations of the run with the UB flag 0, and each record
// q^2, the extinction constants e1 e2 e3 (0: a simulated reflection has
// none) and then the extinction factor, in a column the reader leaves;
// every reflection is written.
TEST_F(HklSxFile, FlippingRatiosWithoutAMatrixCarryTheirPolarisationsAndQ2WhereTheReaderTakesThem) {
    qp::itypdata(1, 1) = 2;
    qp::ipow(1, 1) = 0;
    qp::polarp(1) = 0.875f;
    qp::polarm(1) = 0.625f;
    oc::write_hkl_sx(1, 1);
    const auto lines = int_file();
    ASSERT_EQ(lines.size(), 9u) << dump(lines);
    const std::vector<std::string> head = {
        "Simulated single crystal",
        "(3i4,2f13.4,i3,5f8.4)",
        "!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat ",
        "  0.8125       2       0   0.87500   0.62500    0",
        "!  h   k   l      Gcalc   pseudo-sig  Cod q(=sin^2(gam)  e1  e2  e3 Extinction(y)",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), head) << dump(lines);
    EXPECT_EQ(lines[5], "   1   0   0    1234.5625       0.1000  1  0.5000  0.0000  0.0000  0.0000  0.9375");
    EXPECT_EQ(lines[6], "   1   1   0      10.0000       0.1000  1  0.0000  0.0000  0.0000  0.0000  0.5000");
    EXPECT_EQ(lines[8], "   0   0   4      87.2500       0.1000  1  0.2500  0.0000  0.0000  0.0000  0.8750");
}

TEST_F(HklSxFile, WritingAPhaseAgainStartsTheFileAnew) {
    second_phase();
    oc::write_hkl_sx(2, 1);
    oc::write_hkl_sx(2, 1);
    const auto expected = blocks.at("int");
    EXPECT_EQ(int_file(), std::vector<std::string>(expected.begin() + 9, expected.end())) << dump(int_file());
    // A unit 15 closed in between: the file is replaced as well.
    ktr::close_unit(15);
    qp::nvk(2) = 0;
    qp::ub_given(2) = false;
    qp::num_refl(2, 1) = 0;
    oc::write_hkl_sx(2, 1);
    EXPECT_EQ(int_file().size(), 5u) << dump(int_file());
    EXPECT_TRUE(ktr::unit_opened(15)); // left open for the caller
}

// A superspace phase: the layout of its 3 + d indices, no block of vectors
// (its reader takes those of the control file), and each reflection by the
// indices of its entry in the satellite list (the four reflections of
// phase 1 made its entries, the satellite index m1 = 1 on the last);
// another count of modulation vectors gives no layout and no reflections.
TEST_F(HklSxFile, SuperspacePhaseLayoutByItsModulationVectors) {
    qp::sup_spc(1) = true;
    qp::nvk(1) = 2;
    for (int nk : {1, 2, 3, 4}) {
        SCOPED_TRACE(nk);
        ktr::close_unit(15);
        qp::ssg(1).nk = nk;
        auto& list = qp::supref(1, 1);
        list.nref = 4;
        list.ref.deallocate();
        list.ref.allocate(1, 4);
        for (int e = 1; e <= 4; ++e) {
            const int i = qp::maxreflx + 1 - e;
            const auto c = reflections_mod::decode_irefs(qp::irefs(i, 1));
            list.ref(e).h.allocate(1, 3 + std::min(nk, 3), 0);
            list.ref(e).h(1) = c.h;
            list.ref(e).h(2) = c.k;
            list.ref(e).h(3) = c.l;
            if (e == 4) list.ref(e).h(4) = 1;
            qp::ihkl(i, 1) = e;
        }
        oc::write_hkl_sx(1, 1);
        const auto lines = int_file();
        const char* layouts[] = {"(4i4,2f13.4,i3,5f8.4)", "(5i4,2f13.4,i3,5f8.4)", "(6i4,2f13.4,i3,5f8.4)"};
        const char* headings[] = {"!  h   k   l   m      Gcalc", "!  h   k   l   m   n      Gcalc",
                                  "!  h   k   l   m   n   p      Gcalc"};
        // Title, layout (none for another count), the lambda comment and line,
        // then the heading and the four reflections.
        if (nk <= 3) {
            ASSERT_EQ(lines.size(), 4u + 5u) << dump(lines);
            EXPECT_EQ(lines[1], layouts[nk - 1]);
            EXPECT_EQ(lines[4].rfind(headings[nk - 1], 0), 0u) << lines[4];
            const std::string indices = std::string("   1   0   0") + (nk >= 2 ? "   0" : "") + (nk >= 3 ? "   0" : "");
            EXPECT_EQ(lines[5].rfind(indices + "   0", 0), 0u) << lines[5];
            const std::string last = std::string("   0   0   4   1") + (nk >= 2 ? "   0" : "") + (nk >= 3 ? "   0" : "");
            EXPECT_EQ(lines[8], last + "      87.2500       0.1000  1  0.0000  0.0000  0.0000  0.8750  0.2500");
        } else {
            ASSERT_EQ(lines.size(), 3u) << dump(lines);
            EXPECT_EQ(lines[1], "!  Lambda  Itypdata  iPow ");
        }
    }
    qp::ssg(1).nk = 0;
}

} // namespace
