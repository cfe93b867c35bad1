// The final calculation: weight fractions against a hand calculation of the
// Hill-Howard relation, correlations 100 C_ij / sqrt(C_ii C_jj) of both
// signs, the Bragg R-factor block as exact text built from its layouts, the
// background and difference files, the table of refined parameters, the CIF
// names kept in the working folder, and the sequence itself with a stand-in
// final pass: the background completes the calculated profile, a simulation
// takes it as observed, the magnetic F^2 in the top rows of bk survives the
// store of the background, the control-file decision and the exports that
// this build does not write.
#include <limits>
#include <cstdint>
#include <bit>
#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>
#include <string>
#include <vector>

#include "final/QM_Final_Calc_Out.h"
#include "pcr/QM_Pcr_Write.h"
#include "model/QM_Globals.h"
#include "refinement/test_refinement_support.h"
#include "driver/Quelmark_Sub.h"

using namespace quelmark_test;
namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace fco = qm_final_calc_out;

namespace {

class FinalCalc : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = point_capacity;
        qp::maxreflx = 8;
        qp::maxparam = 70;
        qp::maxoverl = 4;
        qp::allocate_arrays();
        clear_flags();
        qp::nphase = 2;
        qi::filenam = "run";
        qi::filedat(1) = "../data/sample";
        for (int p = 1; p <= 2; ++p) {
            qp::jbt(p) = 0;
            qp::jcontr(p, 1) = 1;
            qp::brindley(p, 1) = 1.0f;
        }
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
    }
    void TearDown() override {
        clear_flags();
        run_folder_test::TearDown();
    }
    int point_capacity = 40;
    // The fixed-size selectors of patterns and phases that these tests set
    // (the run-time arrays are allocated afresh for each test).
    static void clear_flags() {
        for (int i = 1; i <= qp::NPATT; ++i) {
            qp::jobtyp(i) = qp::ipl(i) = qp::iot(i) = qp::pl_prf(i) = qp::jlkh(i) = qp::jfou(i) = qp::ianaly(i) = 0;
            qp::ireso(i) = qp::anm(i) = qp::affpat(i) = qp::iconstep(i) = qp::npts(i) = qp::instr(i) = qp::ixunit(i) = 0;
            qp::nexcrg(i) = 0; // (no excluded region left by a test of the plot files)
            qp::glb(1, i) = qp::zero_i(i) = 0.0f;
            qi::cry_pat(i) = false;
        }
        for (int p = 1; p <= qp::NPHT; ++p) {
            qp::jbt(p) = qp::nvk(p) = qp::jview(p) = qp::jdist(p) = qp::nph_magdom(p) = qp::natom(p) = 0;
            qp::mag_only(p) = qp::gshubnikov(p) = qp::sup_spc(p) = qp::suppress(p) = false;
            for (int i = 1; i <= qp::NPATT; ++i) qp::brindley(p, i) = qp::num_refl(p, i) = 0;
        }
        qp::nxt = qp::mat = 0;
        qp::t_chi2 = qp::t_chi2_ini = 0.0f;
        qp::last_shifts_untested = false;
        qp::biso_calculated.clear();
    }
    std::vector<std::string> listing() {
        ktr::close_unit(7);
        return file_lines("run.out");
    }
    std::vector<std::string> summary() {
        ktr::close_unit(8);
        return file_lines("run.sum");
    }
    // The listing and the summary opened afresh for the report of two
    // phases of these names.
    void two_phase_report(const char* name1, const char* name2) {
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
        qp::phsnm(1) = name1;
        qp::phsnm(2) = name2;
    }
    // Scale s with variance vs, volume v with variance vv, ATZ atz; one
    // atom of occupancy 1, so that the phase scatters (a phase that scatters
    // nothing has no weight fraction).
    static void phase(int p, float s, float vs, float v, float vv, float atz) {
        scattering_phase(p);
        qp::par(p, 1, 1) = s;
        qp::volum(1, p, 1) = v;
        qp::volum(2, p, 1) = vv;
        qp::volum(3, p, 1) = vs;
        qp::atz(p) = atz;
    }
};

// ---- weight fractions ------------------------------------------------------------------------

TEST_F(FinalCalc, WeightFractionsOfTwoPhasesAgreeWithTheHandCalculation) {
    // W1 = 0.001 x 100 x 200 = 20, W2 = 0.002 x 50 x 100 = 10: 2/3 and 1/3.
    // v1 = (1e-5)^2 / 0.001^2 + 0.01 / 100^2 = 1.01e-4,
    // v2 = (4e-5)^2 / 0.002^2 + 0.0025 / 50^2 = 4.01e-4.
    // sd(w1) = w1 sqrt((1 - w1)^2 v1 + w2^2 v2) = (2/3)(1/3) sqrt(5.02e-4)
    //        = 0.0049790; sd(w2) = (1/3)(2/3) sqrt(5.02e-4), the same, as it
    // must be since w1 + w2 = 1.
    phase(1, 0.001f, 1.0e-10f, 100.0f, 0.01f, 200.0f);
    phase(2, 0.002f, 1.6e-9f, 50.0f, 0.0025f, 100.0f);
    fco::weight_fractions(1);
    EXPECT_NEAR(fco::fraction(1), 66.6667f, 1e-3f);
    EXPECT_NEAR(fco::fraction(2), 33.3333f, 1e-3f);
    EXPECT_NEAR(fco::sfrac(1), 0.49790f, 1e-4f);
    EXPECT_NEAR(fco::sfrac(2), 0.49790f, 1e-4f);
}

TEST_F(FinalCalc, WeightFractionDeviationsAgreeWithANumericalPropagation) {
    // Three phases, each scale and volume with its own standard deviation.
    // Moving one input at a time by +-1 sigma and taking the central
    // difference of every fraction gives var(f_p) = sum over the inputs of
    // (df_p)^2, the first-order propagation without any closed form; the
    // deviations must agree with it (and add no variance for the
    // constraint f1 + f2 + f3 = 100 beyond what the inputs carry).
    struct input {
        float s, sd_s, v, sd_v, atz;
    };
    const input in[] = {
        {0.0010f, 1.5e-5f, 100.0f, 0.20f, 200.0f},
        {0.0020f, 1.0e-5f, 50.0f, 0.05f, 100.0f},
        {0.0005f, 2.0e-5f, 300.0f, 0.90f, 150.0f},
    };
    qp::nphase = 3;
    qp::jbt(3) = 0;
    qp::jcontr(3, 1) = 1;
    qp::brindley(3, 1) = 1.0f;
    auto set_all = [&] {
        for (int p = 1; p <= 3; ++p) {
            const input& x = in[p - 1];
            phase(p, x.s, x.sd_s * x.sd_s, x.v, x.sd_v * x.sd_v, x.atz);
        }
    };
    set_all();
    fco::weight_fractions(1);
    double sum = 0.0;
    float sd[4] = {0, 0, 0, 0};
    for (int p = 1; p <= 3; ++p) {
        sum += fco::fraction(p);
        sd[p] = fco::sfrac(p);
    }
    EXPECT_NEAR(sum, 100.0, 1e-4);
    double var[4] = {0, 0, 0, 0};
    for (int k = 1; k <= 3; ++k)
        for (int which = 0; which < 2; ++which) {
            double f_plus[4], f_minus[4];
            for (int sign : {1, -1}) {
                set_all();
                if (which == 0)
                    qp::par(k, 1, 1) += static_cast<float>(sign) * in[k - 1].sd_s;
                else
                    qp::volum(1, k, 1) += static_cast<float>(sign) * in[k - 1].sd_v;
                fco::weight_fractions(1);
                for (int p = 1; p <= 3; ++p) (sign > 0 ? f_plus : f_minus)[p] = fco::fraction(p);
            }
            for (int p = 1; p <= 3; ++p) {
                const double d = 0.5 * (f_plus[p] - f_minus[p]);
                var[p] += d * d;
            }
        }
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_GT(sd[p], 0.0f);
        EXPECT_NEAR(sd[p], std::sqrt(var[p]), 0.01 * std::sqrt(var[p]));
    }
}

TEST_F(FinalCalc, WeightFractionsOfSpecialPhases) {
    struct row {
        const char* what;
        int nphase, jbt2;
        bool mag_only2;
        float brindley1;
        float f1, s1, f2;
        float scale1 = 0.001f, scale2 = 0.002f, s2 = 0.0f;
    };
    const row rows[] = {
        // One crystalline phase is 100 % whatever its scale: no deviation.
        {"single phase", 1, 0, false, 1.0f, 100.0f, 0.0f, 0.0f},
        // A magnetic phase takes no part: phase 1 alone again.
        {"magnetic second phase", 2, 1, false, 1.0f, 100.0f, 0.0f, 0.0f},
        {"magnetic-only second phase", 2, 0, true, 1.0f, 100.0f, 0.0f, 0.0f},
        // A Brindley coefficient of 0 is taken as 1 (and stored as such).
        {"Brindley 0", 1, 0, false, 0.0f, 100.0f, 0.0f, 0.0f},
        // A phase of scale 0 is a phase switched off: 0 %, and no 0/0 in its
        // deviation.  Alone, no phase is present: 0 % with a deviation of 0.
        {"single phase of scale 0", 1, 0, false, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        // Beside phase 1 (W1 = 20) its scale's deviation 4e-5 gives
        // sd(W2) = 50 x 100 x 4e-5 = 0.2: both fractions 100 x 0.2 / 20 = 1 %.
        {"second phase of scale 0", 2, 0, false, 1.0f, 100.0f, 1.0f, 0.0f, 0.001f, 0.0f, 1.0f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        qp::nphase = r.nphase;
        qp::jbt(2) = r.jbt2;
        qp::mag_only(2) = r.mag_only2;
        qp::brindley(1, 1) = r.brindley1;
        phase(1, r.scale1, 1.0e-10f, 100.0f, 0.01f, 200.0f);
        phase(2, r.scale2, 1.6e-9f, 50.0f, 0.0025f, 100.0f);
        fco::weight_fractions(1);
        EXPECT_FLOAT_EQ(fco::fraction(1), r.f1);
        EXPECT_FLOAT_EQ(fco::sfrac(1), r.s1);
        if (r.nphase == 2) {
            EXPECT_FLOAT_EQ(fco::fraction(2), r.f2);
            EXPECT_FLOAT_EQ(fco::sfrac(2), r.s2);
        }
        EXPECT_FLOAT_EQ(qp::brindley(1, 1), 1.0f);
    }
}

// ---- R-factors and their report ----------------------------------------------------------------

TEST_F(FinalCalc, RfactorsFromTheSumsOfThePass) {
    fco::pass_sums_type s;
    s.s_i = 2000.0;
    s.s_di = 105.0;
    s.s_f = 400.0;
    s.s_df = 12.4;
    s.s_w = 37.5;
    fco::bragg_rfactors(1, 1, s);
    EXPECT_FLOAT_EQ(fco::rbrag(1, 1), 5.25f);
    EXPECT_FLOAT_EQ(fco::rf(1, 1), 3.1f);
    EXPECT_FLOAT_EQ(fco::sbrag(1, 1), 37.5f);
    EXPECT_FLOAT_EQ(fco::t2o(1, 1), 2000.0f);
    EXPECT_FLOAT_EQ(qp::r_braggs(1, 1), 5.25f);

    // No observed intensity: the message, naming the phase and the pattern
    // (it said "one of the phases"), and the sums taken against 1.
    catch_messages();
    qp::phsnm(2) = "SiC 3C";
    fco::pass_sums_type empty;
    empty.s_di = 0.5;
    fco::bragg_rfactors(2, 1, empty);
    EXPECT_FLOAT_EQ(fco::rbrag(2, 1), 50.0f);
    EXPECT_FLOAT_EQ(fco::t2o(2, 1), 1.0f);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{" =>Sum(Iobs)=0 for phase 2 (SiC 3C) in pattern 1: have you really reflections?"}));
}

TEST_F(FinalCalc, BraggReportOfTwoPhasesAsText) {
    qp::phsnm(1) = "Zn";
    qp::phsnm(2) = "SiC";
    phase(1, 0.001f, 1.0e-10f, 100.0f, 0.0001f, 200.0f);
    phase(2, 0.002f, 1.6e-9f, 50.0f, 0.0025f, 100.0f);
    fco::weight_fractions(1);
    fco::rbrag(1, 1) = 5.25f;
    fco::rf(1, 1) = 3.1f;
    fco::rbrag(2, 1) = 12.5f;
    fco::rf(2, 1) = 0.75f;
    fco::bragg_report(1);
    // sd(w1) = (2/9) sqrt(1e-4 + 1e-8 + 4.01e-4) = 0.49757 %.
    const std::vector<std::string> expected = {
        "",
        "     -----------------------------------------------------",
        "     BRAGG R-Factors and weight fractions for Pattern #  1",
        "     -----------------------------------------------------",
        "",
        " => Phase:  1     Zn",
        " => Bragg R-factor:   5.25       Vol:  100.000( 0.010)  Fract(%):   66.67( 0.50)",
        " => Rf-factor=  3.10             ATZ:         200.000   Brindley:  1.0000",
        "",
        " => Phase:  2     SiC",
        " => Bragg R-factor:   12.5       Vol:   50.000( 0.050)  Fract(%):   33.33( 0.50)",
        " => Rf-factor= 0.750             ATZ:         100.000   Brindley:  1.0000",
    };
    EXPECT_EQ(listing(), expected);
    EXPECT_EQ(summary(), expected);
}

// A phase of atoms whose atoms scatter nothing has calculated intensities
// of 0, so the data do not fix its scale: the SiC of a Zn + SiC refinement
// with its atoms taken out kept the scale of its control file and got 99.95
// % (Zn 0.05 %).  It is left out of the sums, and its report says why; a
// phase whose reflections carry partial structure factors read from a file
// (Irf 3 or -4) scatters through them, atoms or none.
TEST_F(FinalCalc, APhaseThatScattersNothingHasNoWeightFraction) {
    struct row {
        const char* what;
        int natom2;      // atoms of phase 2 (1 or 0)
        float occ2;      // the occupancy of its atom
        int irf2;        // its Irf in pattern 1
        bool left_out;   // phase 2 left out of the fractions
    };
    const row rows[] = {
        {"no atom", 0, 0.0f, 0, true},
        {"every occupancy 0", 1, 0.0f, 0, true},
        {"an atom that scatters", 1, 0.5f, 0, false},
        {"partial structure factors (Irf 3), no atom", 0, 0.0f, 3, false},
        {"partial structure factors (Irf -4), no atom", 0, 0.0f, -4, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        two_phase_report("Zn", "SiC");
        phase(1, 0.001f, 1.0e-10f, 100.0f, 0.0001f, 200.0f);
        phase(2, 0.002f, 1.6e-9f, 50.0f, 0.0025f, 100.0f);
        qp::natom(2) = r.natom2;
        qp::xl(2, 5) = r.occ2;
        qp::irf(2, 1) = r.irf2;
        fco::weight_fractions(1);
        fco::bragg_report(1);
        qp::irf(2, 1) = 0;
        EXPECT_EQ(fco::fraction_left_out(1), 0);
        EXPECT_EQ(fco::fraction_left_out(2), r.left_out ? 1 : 0);
        // W1 = 20, W2 = 10: 2/3 and 1/3 with both; 100 % and 0 % without W2.
        EXPECT_NEAR(fco::fraction(1), r.left_out ? 100.0f : 66.6667f, 1e-3f);
        EXPECT_NEAR(fco::fraction(2), r.left_out ? 0.0f : 33.3333f, 1e-3f);
        EXPECT_FLOAT_EQ(fco::sfrac(2), r.left_out ? 0.0f : fco::sfrac(1));
        const std::string why = " => The weight fraction of this phase is not computed: it scatters nothing (no atom, "
                                "or the occupancy 0 on every atom), so the data do not fix its scale; the fractions of "
                                "the other phases leave it out";
        for (const auto& text : {listing(), summary()}) {
            const auto at = std::find(text.begin(), text.end(), why);
            ASSERT_EQ(at != text.end(), r.left_out);
            // The line stands under the phase's own report (its Rf line).
            if (r.left_out) EXPECT_EQ(std::prev(at)->substr(0, 11), " => Rf-fact");
            if (r.left_out) EXPECT_EQ(std::count(text.begin(), text.end(), why), 1);
            if (r.left_out) EXPECT_NE(std::find(text.begin(), at, " => Phase:  2     SiC"), at);
        }
    }
}

// A phase whose list of reflections in the range of the pattern is empty
// (a cell of a = 0.8 A with Cu K-alpha) adds nothing to it, and its scale
// stays the control file's: it got a fraction from that scale (92 % in a
// run where its scale was large).  It is left out, with a line that says
// why; a phase whose list was never made (a pattern without lists) keeps
// the fraction of its scale.
TEST_F(FinalCalc, APhaseWithoutReflectionsInThePatternHasNoWeightFraction) {
    struct row {
        const char* what;
        int refl1, refl2; // reflections of the two phases in pattern 1
        int listed;       // their lists made (refl_listed)
        bool left_out;    // phase 2 left out of the fractions
    };
    const row rows[] = {
        {"phase 2 without reflections", 40, 0, 1, true},
        {"both with reflections", 40, 3, 1, false},
        {"lists not made", 40, 0, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        two_phase_report("Corundum", "Tiny cell");
        // W1 = 20, W2 = 200: 9.09 % and 90.91 % with both.
        phase(1, 0.001f, 1.0e-10f, 100.0f, 0.0001f, 200.0f);
        phase(2, 0.5f, 1.6e-9f, 4.0f, 0.0025f, 100.0f);
        qp::num_refl(1, 1) = r.refl1;
        qp::num_refl(2, 1) = r.refl2;
        qp::refl_listed(1, 1) = qp::refl_listed(2, 1) = r.listed;
        fco::weight_fractions(1);
        fco::bragg_report(1);
        qp::num_refl(1, 1) = qp::num_refl(2, 1) = 0;
        qp::refl_listed(1, 1) = qp::refl_listed(2, 1) = 0;
        EXPECT_EQ(fco::fraction_left_out(1), 0);
        EXPECT_EQ(fco::fraction_left_out(2), r.left_out ? fco::left_out_without_reflections : 0);
        EXPECT_NEAR(fco::fraction(1), r.left_out ? 100.0f : 100.0f / 11.0f, 1e-3f);
        EXPECT_NEAR(fco::fraction(2), r.left_out ? 0.0f : 1000.0f / 11.0f, 1e-3f);
        if (r.left_out) EXPECT_EQ(fco::sfrac(1), 0.0f);
        const std::string why = " => The weight fraction of this phase is not computed: it has no reflection in the "
                                "range of the pattern, so the data do not fix its scale; the fractions of the other "
                                "phases leave it out";
        for (const auto& text : {listing(), summary()}) {
            const auto at = std::find(text.begin(), text.end(), why);
            ASSERT_EQ(at != text.end(), r.left_out);
            if (r.left_out) EXPECT_NE(std::find(text.begin(), at, " => Phase:  2     Tiny cell"), at);
        }
    }
}

TEST_F(FinalCalc, BraggReportOfAMagneticPhase) {
    qp::nphase = 1;
    qp::jbt(1) = 1;
    qp::phsnm(1) = "Mag";
    fco::rbrag(1, 1) = 7.5f;
    fco::bragg_report(1);
    const std::vector<std::string> l = listing();
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[5], " => Phase:  1     Mag");
    EXPECT_EQ(l[6], " => Magnetic R-factor:   7.50    ");
}

// ---- inverse matrix and correlations -----------------------------------------------------------

TEST_F(FinalCalc, CorrelationOfBothSigns) {
    struct row {
        float c11, c22, c12;
        int percent;
    };
    const row rows[] = {
        {4.0f, 1.0f, 1.5f, 75},     // 100 x 1.5 / sqrt(4 x 1)
        {4.0f, 1.0f, -1.5f, -75},   // the same anticorrelation
        {1.0f, 1.0f, 0.504f, 50},   // rounded to 50: not listed
        {1.0f, 1.0f, 0.51f, 51},
        {1.0f, 1.0f, -0.9f, -90},
        {-4.0f, 1.0f, 1.5f, -75},   // a negative product of the diagonal flips the sign
        {0.0f, 1.0f, 1.5f, 0},      // a parameter without variance: no correlation
    };
    qp::maxs = 2;
    qp::nampar(1) = "Scale_ph1_pat1";
    qp::nampar(2) = "B_Zn";
    for (const row& r : rows) {
        SCOPED_TRACE(r.c12);
        qp::rjac(1, 1) = r.c11;
        qp::rjac(2, 2) = r.c22;
        qp::rjac(1, 2) = qp::rjac(2, 1) = r.c12;
        EXPECT_EQ(fco::correlation_percent(1, 2), r.percent);
    }

    // The report lists +75 and -75 alike.
    qp::mat = 1;
    qp::rjac(1, 1) = 4.0f;
    qp::rjac(2, 2) = 1.0f;
    qp::rjac(1, 2) = qp::rjac(2, 1) = -1.5f;
    fco::correlation_report();
    const std::vector<std::string> l = listing();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[2], " => Parameters with Correlation greater that 50% ==>");
    EXPECT_EQ(l[3], " -> Correlation of parameter: " + std::string(36, ' ') + "Scale_ph1_pat1      with: " +
                        std::string(46, ' ') + "B_Zn  ->  -75%");
}

TEST_F(FinalCalc, InverseMatrixListing) {
    qp::maxs = 60;
    qp::mat = 3;
    for (int i = 1; i <= 60; ++i) {
        for (int j = 1; j <= 60; ++j) qp::rjac(i, j) = i == j ? 1.0f : 0.0f;
        qp::vx(i) = 0.5f;
    }
    fco::correlation_report();
    const std::vector<std::string> l = listing();
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[1], " ==> Inverse of the LSQ matrix and final list of shifts:");
    // The column numbers in two records of 50 and 10, each after four blanks.
    EXPECT_EQ(l[3].size(), 4u + 50u * 11u);
    EXPECT_EQ(l[3].substr(0, 15), "              1");
    EXPECT_EQ(l[4], "    " + ktr::format("(10i11)", std::vector<int>{51, 52, 53, 54, 55, 56, 57, 58, 59, 60}));
    // Row 1: its number, the 60 elements and the shift.
    EXPECT_EQ(l[5].substr(0, 15), "   1   1.00    ");
    EXPECT_EQ(l.back(), " => Parameters with Correlation greater that 50% ==>");
}

// ---- background and difference files -------------------------------------------------------------

TEST_F(FinalCalc, BackgroundFileOfAConstantStepPattern) {
    qp::npts(1) = 23;
    qp::iconstep(1) = 1;
    qp::thmin(1) = 20.0f;
    qp::step(1) = 0.05f;
    qp::thmax(1) = 21.1f;
    qp::glb(1, 1) = 0.05f;
    qp::zero_i(1) = 0.01f;
    for (int j = 1; j <= 23; ++j) {
        qp::txv(j, 1) = 20.0f + 0.05f * static_cast<float>(j - 1);
        qp::bk(j, 1) = 100.0f + static_cast<float>(j);
    }
    qp::bk(1, 1) = 2.5f;
    qp::bk(2, 1) = -2.5f;
    qp::ipl(1) = 2;
    fco::background_file(1, 0.06f);
    const std::vector<std::string> b = file_lines("run.bac");
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0], "       19.940001        0.050000       21.040001  Background of: ../data/sample");
    EXPECT_EQ(b[1], "       3      -3     103     104     105     106     107     108     109     110");
    EXPECT_EQ(b[3], "     121     122     123");
}

TEST_F(FinalCalc, DifferenceFilesOfAVariableStepPattern) {
    qp::npts(1) = 2;
    qp::iconstep(1) = 0;
    qp::txv(1, 1) = 20.0f;
    qp::txv(2, 1) = 20.5f;
    qp::y(1, 1) = 150.0f;
    qp::y(2, 1) = 90.0f;
    qp::yc(1, 1) = 40.0f; // Bragg part only
    qp::yc(2, 1) = 0.0f;
    qp::bk(1, 1) = 100.0f;
    qp::bk(2, 1) = 100.0f;
    qp::var(1, 1) = 16.0f;
    qp::var(2, 1) = 9.0f;
    qp::tsamp(1) = 295.0f;
    qp::step(1) = 0.5f;
    qp::ipl(1) = 3;
    fco::background_file(1, 0.0f);
    EXPECT_EQ(file_lines("run.bac"), (std::vector<std::string>{"!  Difference pattern for : run",
                                                               "       20.0000       10.0000",
                                                               "       20.5000      -10.0000"}));
    // Difference plus background: observed minus calculated without background.
    qp::ipl(1) = 4;
    fco::background_file(1, 0.0f);
    EXPECT_EQ(file_lines("run.bac"),
              (std::vector<std::string>{"XYDATA", "Zero-corrected difference pattern + background of:run",
                                        "INTER   1.0  1.0  0      0.500000", "TEMP      295.0000",
                                        "2Theta/TOF/E(KeV)     Intensity         Sigma", std::string(45, '-'),
                                        "          20.0000        110.00          4.00",
                                        "          20.5000         90.00          3.00"}));
    // The same layout for a constant-step pattern.
    qp::iconstep(1) = 1;
    fco::background_file(1, 0.0f);
    EXPECT_EQ(file_lines("run.bac").front(), "XYDATA");
    // Ppl 0 or 1: no file.
    std::filesystem::remove("run.bac");
    qp::ipl(1) = 1;
    fco::background_file(1, 0.0f);
    EXPECT_FALSE(std::filesystem::exists("run.bac"));
}

// ---- refined parameters and CIF names ------------------------------------------------------------

TEST_F(FinalCalc, TableOfRefinedParametersIsAlignedOnTheSeparator) {
    qp::maxs = 2;
    qp::nampar(1) = "Scale_ph1_pat1";
    qp::nampar(2) = "Zero_pat1";
    qp::valx(1) = 0.00125f;
    qp::svalx(1) = 0.00002f;
    qp::valx(2) = -0.0215f;
    qp::svalx(2) = 0.0011f;
    fco::final_parameter_list();
    const std::vector<std::string> l = listing();
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[1], "     " + std::string(65, '-'));
    EXPECT_EQ(l[2], "      SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:");
    EXPECT_EQ(l[5], "      ->  Parameter number    1 : " + std::string(36, ' ') + "Scale_ph1_pat1" +
                        ktr::format("(g18.8,a,g18.8,a)", 0.00125f, "( +/-", 0.00002f, " )"));
    EXPECT_EQ(l[6].find("Zero_pat1"), l[5].find("Scale_ph1_pat1") + 5);
}

TEST_F(FinalCalc, CifNamesStayInTheWorkingFolder) {
    struct row {
        int rpa, cry, patterns;
        bool mag_only1, integrated2;
        std::vector<std::string> names;
    };
    const row rows[] = {
        {0, 0, 1, false, false, {}},
        {-1, 0, 1, false, false, {"sub/run.cif"}},
        {-4, 0, 1, false, false, {"sub/sample.cif"}},
        {-1, 1, 1, false, false, {"sub/run.cif"}},
        {-1, 0, 1, true, false, {}},
        {-1, 0, 2, false, true, {"sub/run_1.cif", "sub/run_2.cif"}},
        {-5, 0, 2, false, false, {"sub/sample_1.cif", "sub/other_2.cif"}},
    };
    // The run's files go to sub/ (its code), the data files are elsewhere.
    qi::filenam = "sub/run";
    qi::filedat(2) = "/abs/other";
    for (const row& r : rows) {
        SCOPED_TRACE(r.rpa);
        qp::jcil = r.rpa;
        qp::icryg = r.cry;
        qp::n_patt = r.patterns;
        qp::mag_only(1) = r.mag_only1;
        qi::cry_pat(2) = r.integrated2;
        EXPECT_EQ(fco::end_of_run_cif_names(), r.names);
    }
    // The profile CIFs go to the same folder under the data-file names; a
    // second pattern of the same data file gets its number.
    EXPECT_EQ(fco::profile_cif_name(1), "sub/sample_prof.cif");
    EXPECT_EQ(fco::profile_cif_name(2), "sub/other_prof.cif");
    qi::filedat(2) = "../elsewhere/sample";
    qi::cry_pat(2) = false;
    EXPECT_EQ(fco::profile_cif_name(2), "sub/sample_2_prof.cif");
    qi::cry_pat(1) = true;
    EXPECT_EQ(fco::profile_cif_name(2), "sub/sample_prof.cif");
    qi::cry_pat(1) = false;
}

// ---- the sequence ---------------------------------------------------------------------------------

class FinalSequence : public FinalCalc {
protected:
    void SetUp() override {
        FinalCalc::SetUp();
        qp::nphase = 1;
        qp::affpat(1) = 1;
        qp::npts(1) = 3;
        qp::jcontr(1, 1) = 1;
        qp::phsnm(1) = "Si";
        phase(1, 0.001f, 1.0e-10f, 160.0f, 0.0001f, 224.68f);
        for (int j = 1; j <= 3; ++j) {
            qp::txv(j, 1) = 20.0f + static_cast<float>(j);
            qp::y(j, 1) = 50.0f * static_cast<float>(j);
            qp::yc(j, 1) = 10.0f * static_cast<float>(j);
            qp::bk(j, 1) = 30.0f;
        }
        fco::final_stages.final_pass = [this](int i, float) {
            passes.push_back(i);
            fco::pass_sums(1).s_i = 1000.0;
            fco::pass_sums(1).s_di = 40.0;
            fco::pass_sums(1).s_f = 100.0;
            fco::pass_sums(1).s_df = 2.0;
        };
        fco::final_stages.write_pcr = nullptr;
        // The cell contents of the fixture's phases are the ATZ it gives
        // (their atoms stand for a phase that scatters, of no species).
        fco::final_stages.set_atz = [](int p, float&, float& atz_calc) { atz_calc = qp::atz(p); };
    }
    void TearDown() override {
        fco::final_stages = fco::built_final_stages();
        quelmark_sub::install_stages(); // the members the program installs
        FinalCalc::TearDown();
    }
    std::vector<int> passes;
};

TEST_F(FinalSequence, ProfilesAreCompletedAndTheResultsWritten) {
    qp::maxpoint = 40;
    qp::bk(40 - 8 + 2, 1) = 7.0f; // magnetic F^2 of reflection 2
    fco::final_calcn_output(16);
    EXPECT_EQ(passes, std::vector<int>{1});
    for (int j = 1; j <= 3; ++j) {
        EXPECT_FLOAT_EQ(qp::yc(j, 1), 10.0f * static_cast<float>(j) + 30.0f);
        EXPECT_FLOAT_EQ(qp::y(j, 1), 50.0f * static_cast<float>(j)); // refined: observed kept
        EXPECT_FLOAT_EQ(qp::bk(j, 1), 30.0f);
    }
    EXPECT_FLOAT_EQ(fco::ymaxi(1), 150.0f);
    EXPECT_FLOAT_EQ(fco::ymini(1), 30.0f);
    EXPECT_FLOAT_EQ(fco::mag_f2(2, 1), 7.0f);
    EXPECT_FLOAT_EQ(fco::rbrag(1, 1), 4.0f);
    EXPECT_FLOAT_EQ(fco::rf(1, 1), 2.0f);
    const std::vector<std::string> l = listing();
    const auto has = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
    EXPECT_TRUE(has("     BRAGG R-Factors and weight fractions for Pattern #  1"));
    EXPECT_TRUE(has(" => Bragg R-factor:   4.00       Vol:  160.000( 0.010)  Fract(%):  100.00( 0.00)"));
    EXPECT_TRUE(has("      SYMBOLIC NAMES AND FINAL VALUES AND SIGMA OF REFINED PARAMETERS:"));
    // The viewer file of the phase is written, not named.
    EXPECT_FALSE(has(" => Not written by this build of Quelmark: the viewer file run1.qst"));
    EXPECT_TRUE(std::filesystem::exists(path("run1.qst")));
    // The listing ends with the report of array dimensions.
    EXPECT_FALSE(has(" => Not written by this build of Quelmark: the report of array dimensions"));
    ASSERT_GE(l.size(), 38u);
    EXPECT_EQ(l[l.size() - 38], "");
    EXPECT_EQ(l[l.size() - 37], " " + std::string(66, '-'));
    EXPECT_EQ(l[l.size() - 36], " => Number of bytes for floating point variables: 4");
    EXPECT_EQ(l.back(), "    NSOL    =       10 Max.num. of solutions to be stored in Montecarlo searchs   ");
}

// A pattern of many points is completed by the thread team in pieces: the
// same calculated profile, highest count and lowest background, bit for
// bit, on 1 and 8 threads, as the loop over the points gives them: the
// highest count in a late piece, a NaN count passed over, and the lowest
// background a zero whose first sign (-0.0 here, +0.0 later) is kept.
class FinalSequenceLong : public FinalSequence {
protected:
    FinalSequenceLong() { point_capacity = 70001; }
};

TEST_F(FinalSequenceLong, ProfileOfManyPiecesIsCompletedAsByOneThread) {
    constexpr int points = 69990; // pieces enough for the team
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    std::vector<std::uint32_t> first_run;
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        qm_iterate_calc_cw::requested_threads = threads;
        qp::npts(1) = points;
        for (int j = 1; j <= points; ++j) {
            qp::txv(j, 1) = 20.0f + 0.001f * static_cast<float>(j);
            qp::y(j, 1) = 50.0f + static_cast<float>(j % 97);
            qp::yc(j, 1) = 10.0f + 0.25f * static_cast<float>(j % 13);
            qp::bk(j, 1) = 30.0f + static_cast<float>(j % 7);
        }
        qp::y(60000, 1) = 5000.0f;                           // the highest count, late
        qp::yc(30000, 1) = std::numeric_limits<float>::quiet_NaN(); // passed over
        qp::bk(40000, 1) = -0.0f;                            // the lowest background, first
        qp::bk(50000, 1) = 0.0f;                             // the same value later
        fco::final_calcn_output(16);
        EXPECT_FLOAT_EQ(fco::ymaxi(1), 5000.0f);
        EXPECT_EQ(fco::ymini(1), 0.0f);
        EXPECT_TRUE(std::signbit(fco::ymini(1)));
        EXPECT_FLOAT_EQ(qp::yc(1, 1), 10.25f + 31.0f);
        EXPECT_TRUE(std::isnan(qp::yc(30000, 1)));
        std::vector<std::uint32_t> bits;
        for (int j = 1; j <= points; ++j) bits.push_back(std::bit_cast<std::uint32_t>(qp::yc(j, 1)));
        bits.push_back(std::bit_cast<std::uint32_t>(fco::ymaxi(1)));
        bits.push_back(std::bit_cast<std::uint32_t>(fco::ymini(1)));
        if (first_run.empty()) first_run = bits;
        else EXPECT_EQ(bits, first_run);
        // The next run starts from the same pattern.
        TearDown();
        SetUp();
    }
    qm_iterate_calc_cw::requested_threads = keep_threads;
}

TEST_F(FinalSequence, MagneticF2InTheTopRowsSurvivesAFullPattern) {
    // A pattern whose points reach into the last maxreflx rows of bk.
    qp::npts(1) = 40;
    for (int j = 1; j <= 40; ++j) {
        qp::txv(j, 1) = static_cast<float>(j);
        qp::bk(j, 1) = 30.0f;
    }
    for (int r = 1; r <= 8; ++r) qp::bk(32 + r, 1) = 100.0f + static_cast<float>(r);
    fco::store_background();
    for (int r = 1; r <= 8; ++r) EXPECT_FLOAT_EQ(fco::mag_f2(r, 1), 100.0f + static_cast<float>(r));
}

TEST_F(FinalSequence, MagneticF2OfAListLongerThanThePointsIsKept) {
    // Fewer rows than reflections: reflection r keeps its magnetic F^2 in row
    // maxpoint - maxreflx + r when that row exists (r = 3 .. 8 in rows
    // 1 .. 6 here), which is where the final pass reads it.
    qp::deallocate_all();
    qp::maxpoint = 6;
    qp::maxreflx = 8;
    qp::allocate_arrays();
    qp::npts(1) = 0;
    for (int j = 1; j <= 6; ++j) qp::bk(j, 1) = 200.0f + static_cast<float>(j);
    fco::store_background();
    for (int r = 1; r <= 8; ++r) {
        SCOPED_TRACE(r);
        EXPECT_FLOAT_EQ(fco::mag_f2(r, 1), r <= 2 ? 0.0f : 200.0f + static_cast<float>(r - 2));
    }
}

TEST_F(FinalSequence, ASimulationTakesTheCalculatedProfileAsObserved) {
    qp::jobtyp(1) = 2;
    qp::pl_prf(1) = 1;
    qp::thmin(1) = 21.0f;
    qp::thmax(1) = 23.0f;
    qp::step(1) = 1.0f;
    fco::final_calcn_output(16);
    for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(qp::y(j, 1), qp::yc(j, 1));
    EXPECT_TRUE(std::filesystem::exists("run.prf"));
}

// A pattern read with a counting time per point (INSTR -11): its plot file
// shows the raw counts read again from its data file, and the profiles go
// back to those of the refinement once the plot files are written, so that
// what follows (the analysis of the refinement draws on the variances)
// does not take the counting times for variances.
TEST_F(FinalSequence, CountingTimesReachThePlotFileAndLeaveTheProfilesAsRefined) {
    qp::instr(1) = -11;
    qp::pl_prf(1) = 3;
    qp::thmin(1) = 21.0f;
    qp::thmax(1) = 23.0f;
    qp::step(1) = 1.0f;
    qi::filedat(1) = "sample";
    for (int j = 1; j <= 3; ++j) qp::var(j, 1) = 40.0f + static_cast<float>(j);
    krsl_test::spit(path("sample.dat"), "h1\nh2\nh3\nh4\n21 1 23\n" +
                                            ktr::format("(3(f6.0,f10.0))", 1.0f, 11.0f, 2.0f, 12.0f, 3.0f, 13.0f) + "\n");
    fco::final_calcn_output(16);
    qp::instr(1) = 0;
    const std::vector<std::string> prf = file_lines("run.prf");
    ASSERT_GE(prf.size(), 7u);
    for (int j = 1; j <= 3; ++j) {
        SCOPED_TRACE(j);
        const std::string& row = prf[static_cast<std::size_t>(3 + j)];
        const std::size_t t1 = row.find('\t'), t2 = row.find('\t', t1 + 1), t3 = row.find('\t', t2 + 1);
        ASSERT_NE(t3, std::string::npos) << row;
        // Yobs the raw count; Ycal with its background times t_j / mean t (2).
        EXPECT_NEAR(std::stod(row.substr(t1 + 1, t2 - t1 - 1)), 10.0 + j, 1e-3) << row;
        EXPECT_NEAR(std::stod(row.substr(t2 + 1, t3 - t2 - 1)), (10.0 * j + 30.0) * j / 2.0, 1e-3) << row;
        EXPECT_FLOAT_EQ(qp::y(j, 1), 50.0f * static_cast<float>(j));
        EXPECT_FLOAT_EQ(qp::yc(j, 1), 10.0f * static_cast<float>(j) + 30.0f);
        EXPECT_FLOAT_EQ(qp::var(j, 1), 40.0f + static_cast<float>(j));
    }
}

TEST_F(FinalSequence, ControlFileIsDivertedWhenChi2GrewByTwentyPercent) {
    struct row {
        int job;
        float chi2;
        int pcr_after;
        const char* line;
    };
    const row rows[] = {
        {0, 12.0f, 2, " => Not written by this build of Quelmark: the file run.new with the refined values"},
        {0, 11.99f, 1, " => Not written by this build of Quelmark: the control file with the refined values (run.pcr)"},
        // A simulated pattern: the control file is rewritten as Pcr says.
        {2, 12.0f, 1, " => Not written by this build of Quelmark: the control file with the refined values (run.pcr)"},
    };
    const std::vector<std::string> warning = {
        " =>  W A R N I N G!",
        " =>  Current parameters not saved to the current PCR file: final(Chi2) > 1.2*initial(Chi2)",
        " =>  Current parameters are saved in the file run.new"};
    // Without a writer the listing names the file that is not written, and
    // no warning says that it was saved; with the writer the warning names
    // the file it wrote, after writing it, and a file that could not be
    // written gets no warning.
    for (const int writer : {0, 1, 2}) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::to_string(writer) + " " + std::to_string(r.chi2));
            int calls = 0;
            int pcr_seen = 0;
            if (writer == 0)
                fco::final_stages.write_pcr = nullptr;
            else
                fco::final_stages.write_pcr = [&calls, &pcr_seen, writer] {
                    ++calls;
                    pcr_seen = qp::nxt;
                    if (writer == 1) read_pcr_mod::written_file = qp::nxt == 1 ? "run.pcr" : "run.new";
                };
            ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
            qp::jobtyp(1) = r.job;
            qp::nxt = 1;
            qp::t_chi2_ini = 10.0f;
            qp::t_chi2 = r.chi2;
            catch_messages();
            fco::final_calcn_output(16);
            EXPECT_EQ(qp::nxt, r.pcr_after);
            std::vector<std::string> m = messages();
            const std::vector<std::string> l = listing();
            // The last console line counts the outputs the listing names as
            // not written; with none named there is no such line.
            const long named = std::count_if(l.begin(), l.end(), [](const std::string& x) {
                return x.rfind(" => Not written by this build of Quelmark: ", 0) == 0;
            });
            if (named > 0) {
                ASSERT_FALSE(m.empty());
                EXPECT_EQ(m.back(), named == 1 ? std::string(" => 1 output asked for by the run is not written by this "
                                                             "build of Quelmark: the listing names it")
                                               : " => " + std::to_string(named) +
                                                     " outputs asked for by the run are not written by this build of "
                                                     "Quelmark: the listing names them");
                m.pop_back();
            }
            for (const std::string& x : m) EXPECT_EQ(x.find("asked for by the run"), std::string::npos) << x;
            EXPECT_EQ(m, writer == 1 && r.pcr_after == 2 ? warning : std::vector<std::string>{});
            EXPECT_EQ(std::find(l.begin(), l.end(), r.line) != l.end(), writer == 0);
            EXPECT_EQ(calls, writer == 0 ? 0 : 1);
            if (writer != 0) {
                EXPECT_EQ(pcr_seen, r.pcr_after);
            }
        }
    }
}

// A run that ended on its cycle limit has the shifts of its last cycle in
// its values, with nothing calculated from them: when they take an isotropic
// temperature factor below -1 from -1 or more (a divergence of a run of one
// cycle), the values go to the ".new" file and the control file keeps the
// user's; the chi-square of such a run is that of the values before.
TEST_F(FinalSequence, UntestedShiftsThatMakeBisoStronglyNegativeGoToTheNewFile) {
    struct row {
        const char* what;
        bool untested;
        float calculated, final_value;
        int pcr_after;
    };
    const row rows[] = {
        {"the last shifts untested take B from 0.5 to -18.6", true, 0.5f, -18.6368f, 2},
        {"a converged run: its last values were calculated", false, 0.5f, -18.6368f, 1},
        {"B was strongly negative already", true, -1.5f, -18.6368f, 1},
        {"B stays at -1 or more", true, 0.5f, -1.0f, 1},
        {"B of -1 calculated, below -1 after", true, -1.0f, -1.01f, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        int pcr_seen = 0;
        fco::final_stages.write_pcr = [&pcr_seen] {
            pcr_seen = qp::nxt;
            read_pcr_mod::written_file = qp::nxt == 1 ? "run.pcr" : "run.new";
        };
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        qp::nphase = 2;
        qp::natom(1) = 0;
        qp::natom(2) = 2; // the second atom of the second phase is the one
        qp::atext(1) = "O";
        qp::atext(2) = "Al";
        qp::xl(1, 4) = 0.4f;
        qp::xl(2, 4) = r.final_value;
        qp::biso_calculated = {0.4f, r.calculated};
        qp::last_shifts_untested = r.untested;
        qp::nxt = 1;
        qp::t_chi2_ini = 10.0f;
        qp::t_chi2 = 10.0f;
        catch_messages();
        fco::final_calcn_output(16);
        EXPECT_EQ(qp::nxt, r.pcr_after);
        EXPECT_EQ(pcr_seen, r.pcr_after);
        const std::vector<std::string> m = messages();
        const std::vector<std::string> warning = {
            " =>  W A R N I N G!",
            " =>  Current parameters not saved to the current PCR file: the untested shifts of the last cycle make "
            "Biso of atom Al " + ktr::format("(g0.6)", r.final_value),
            " =>  Current parameters are saved in the file run.new"};
        EXPECT_EQ(std::search(m.begin(), m.end(), warning.begin(), warning.end()) != m.end(), r.pcr_after == 2)
            << (m.empty() ? std::string() : m.front());
    }
    qp::natom(2) = 0;
}

TEST_F(FinalSequence, TheFourierFileAndTheSHELXFileOfFouTwoAreWritten) {
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    qp::pl_prf(1) = qp::jlkh(1) = qp::jfou(1) = qp::jcil = qp::iot(1) = qp::ireso(1) = qp::ianaly(1) = 0;
    qp::isym(1) = 0;
    qp::maxs = 0;
    qp::jfou(1) = 2;
    fco::final_calcn_output(16);
    const std::vector<std::string> l = listing();
    for (const std::string& x : l) EXPECT_EQ(x.find("Not written by this build"), std::string::npos) << x;
    // The Fourier file itself is written (its rows come from the pass), and
    // the SHELX instruction file that names it.
    EXPECT_TRUE(std::filesystem::exists(path("run.fou")));
    EXPECT_TRUE(std::filesystem::exists(path("run.ins")));
}

// Rpa -1 writes the powder-profile CIF of the pattern under its data-file
// name in the run's folder, and no longer names it as not written.
TEST_F(FinalSequence, RpaMinusOneWritesThePowderProfileCif) {
    qp::jcil = -1;
    fco::final_calcn_output(16);
    const std::vector<std::string> l = listing();
    for (const std::string& x : l) EXPECT_EQ(x.find("sample_prof.cif"), std::string::npos) << x;
    const std::vector<std::string> f = file_lines("sample_prof.cif");
    EXPECT_NE(std::find(f.begin(), f.end(), "data_sample"), f.end());
    EXPECT_NE(std::find(f.begin(), f.end(), "_pd_proc_number_of_points      3"), f.end());
}

// Rpa -1: the CIF submission template of the run is written, and the
// listing does not name it as not written.
TEST_F(FinalSequence, RpaMinusOneWritesTheSubmissionTemplate) {
    qp::jcil = -1;
    qp::maxs = 0;
    fco::final_calcn_output(16);
    EXPECT_TRUE(std::filesystem::exists(path("run.cif")));
    const std::vector<std::string> l = listing();
    EXPECT_EQ(std::find(l.begin(), l.end(), " => Not written by this build of Quelmark: the CIF file run.cif"), l.end());
    const std::vector<std::string> cif = file_lines("run.cif");
    EXPECT_NE(std::find(cif.begin(), cif.end(), "data_Si "), cif.end());
}

// The reflection list (Hkl 1) and the analysis (Ana 1) are written, and
// the listing does not name them as not written.
TEST_F(FinalSequence, ReflectionListAndAnalysisAreWritten) {
    qp::jlkh(1) = 1;
    qp::ianaly(1) = 1;
    qp::maxs = 1;
    fco::final_calcn_output(16);
    // The file is opened for the pass (a stand-in here, which writes nothing
    // into it) and closed after the pattern loop.
    EXPECT_TRUE(std::filesystem::exists(path("run.hkl")));
    const std::vector<std::string> sum = summary();
    EXPECT_NE(std::find(sum.begin(), sum.end(), "       -    ANALYSIS OF THE REFINEMENT FOR PATTERN #  1   -"),
              sum.end());
    for (const std::string& line : listing())
        EXPECT_EQ(line.find("Not written by this build of Quelmark: the reflection-list"), std::string::npos) << line;
}

TEST_F(FinalSequence, PlotFilesOfEachPrfThePrinterPagesAndTheCalculatedPattern) {
    struct row {
        int prf;
        std::vector<const char*> files;
        const char* first_line; // of the first file
    };
    const row rows[] = {
        {1, {"run.prf"}, nullptr},
        {2, {"run.prf"}, "IGOR"},
        {3, {"run.prf"}, nullptr},
        {-3, {"run.prf"}, nullptr},
        {4, {"run.pl1", "run.pl2"}, nullptr},
        {5, {"run.pl1", "run.pl2"}, nullptr},
        {6, {"run.pl1", "run.pl2"}, nullptr},
        {7, {"run.agr"}, "# Grace project file"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.prf);
        for (const char* f : {"run.prf", "run.pl1", "run.pl2", "run.agr"}) std::filesystem::remove(path(f));
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        for (int j = 1; j <= 3; ++j) qp::yc(j, 1) = 10.0f * static_cast<float>(j); // the Bragg part again
        qp::pl_prf(1) = r.prf;
        qp::iot(1) = 0;
        fco::final_calcn_output(16);
        for (const char* f : r.files) EXPECT_TRUE(std::filesystem::exists(path(f))) << f;
        if (r.first_line) {
            EXPECT_EQ(file_lines(r.files.front()).front(), r.first_line);
        }
        for (const std::string& line : listing()) EXPECT_EQ(line.find("plot file"), std::string::npos) << line;
    }
    // The column file of a pattern of three points: header, titles, three
    // point lines and the reflection lines (none here).
    qp::pl_prf(1) = 3;
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    fco::final_calcn_output(16);
    const std::vector<std::string> prf = file_lines("run.prf");
    ASSERT_EQ(prf.size(), 7u);
    EXPECT_EQ(prf[3], " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tPosr\t(hkl)\tK");
    EXPECT_EQ(prf[4].substr(0, 12), "     21.0000");

    // Ipr 1: the printer pages in the listing; Sav: the calculated pattern.
    qp::pl_prf(1) = 0;
    qp::iot(1) = 1;
    qi::save_calc = true;
    qi::filedat(1) = "data/sample";
    qp::def_system = "LIN"; // the folder of the data file is left out
    qp::iconstep(1) = 1;
    qp::thmin(1) = 21.0f;
    qp::step(1) = 1.0f;
    qp::t1_lim(1) = 21.0f;
    qp::t2_lim(1) = 23.0f;
    for (int j = 1; j <= 3; ++j) qp::yc(j, 1) = 10.0f * static_cast<float>(j);
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    fco::final_calcn_output(16);
    const std::vector<std::string> l = listing();
    const std::string col = "2THETA   YOBS    YCALC VARIANCE ";
    EXPECT_NE(std::find(l.begin(), l.end(), "1 " + col + col + col + col), l.end());
    for (const std::string& line : l) EXPECT_EQ(line.find("printer plot"), std::string::npos) << line;
    const std::vector<std::string> calc = file_lines("sample.calc");
    ASSERT_EQ(calc.size(), 4u);
    EXPECT_EQ(calc[0], "! Calculated Pattern for data/sample");
    // The calculated profile with its background, 40 to 60, with the three
    // decimals of a largest intensity of 150.
    EXPECT_EQ(calc[3], " 40.000  50.000  60.000");
    qi::save_calc = false;
}

// A magnetic phase given along the cell axes gets its moments listed in
// spherical components, and one given in spherical components along the
// axes; a phase of a symmetry kind (Isy not 0) with a generated list gets
// its sorted magnetic reflection list in the reflection file of the phase.
TEST_F(FinalSequence, AMagneticPhaseListsItsMomentsAndItsSortedReflections) {
    struct row {
        int jbt;
        const char* heading;
    };
    for (const row& r : {row{1, " => Spherical components of Fourier Coefficients of Magnetic Moments"},
                         row{-1, " => Crystallographic components of Fourier Coefficients of Magnetic Moments"}}) {
        SCOPED_TRACE(r.jbt);
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        qp::jbt(1) = r.jbt;
        qp::mag_phase(1) = 1;
        qp::isym(1) = 1;
        fco::final_calcn_output(16);
        const std::vector<std::string> l = listing();
        EXPECT_NE(std::find(l.begin(), l.end(), r.heading), l.end());
        const std::vector<std::string> hkl = file_lines(path("run1.hkl"));
        ASSERT_GE(hkl.size(), 3u);
        EXPECT_EQ(hkl[0], "! Phase No.:   1 Si");
        EXPECT_EQ(hkl[2], "   h   k   l  Mult       F2(obs)      F2(calc)     d-spacing");
    }
    qp::mag_phase(1) = 0;
    qp::isym(1) = 0;
    qp::jbt(1) = 0;
}

} // namespace
