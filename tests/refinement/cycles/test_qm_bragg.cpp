// The Rietveld partition of the observed profile among overlapping
// reflections, the Bragg R-factors of the cycles and the final pass that
// share it: two overlapping Gaussians against a hand calculation, the
// agreement of the cycle's and the final pass's R-factors on one model, the
// position and window of time-of-flight reflections, the last point of a
// pattern (never an abscissa past the data), skipped and empty reflections,
// simulated patterns and constant-scale profile matching.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "final/QM_Final_Calc_Out_Pass.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Output_Cycles_Bragg.h"
#include "model/QM_Prfx.h"
#include "calc/QM_Profil.h"
#include "calc/QM_Profil_Background.h"
#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "profiles/KRSL_PowderProfiles_TOF.h"
#include "reflections/QM_Reflections.h"
#include "refinement/bragg_support.h"

namespace {

namespace qp = quelmark_params;
namespace oc = qm_output_cycles;
namespace fco = qm_final_calc_out;

class BraggPartition : public quelmark_test::bragg_test {
protected:
    // 201 points 20..24 by 0.02, background 10; two Gaussians of FWHM 0.2
    // 0.15 apart: calculated 1000 and 500, observed 1200 and 400.
    void two_overlapping() {
        make_model(201, 20.0f, 0.02f, 10.0f, {{21.95f, 0.2f, 1000.0f, 1200.0f}, {22.10f, 0.2f, 500.0f, 400.0f}});
    }
    static float rb_of(const fco::pass_sums_type& s) { return static_cast<float>(100.0 * s.s_di / std::max(s.s_i, 1.0)); }
    static float rf_of(const fco::pass_sums_type& s) { return static_cast<float>(100.0 * s.s_df / std::max(s.s_f, 1.0)); }
};

// Hand calculation (double precision, the partition written out point by
// point): Icalc = Ic sum G dx = 1000, 500 (to 1e-8); Iobs = Ic sum G dx (y -
// b) / yc = 1127.5747, 472.4253 (the two add up to the observed 1600);
// RB = 100 (127.5747 + 27.5747) / 1600 = 9.6968; RF = 4.6677.
TEST_F(BraggPartition, TwoOverlappingGaussiansAgreeWithTheHandCalculation) {
    two_overlapping();
    const float expect_obs[] = {1127.5747f, 472.4253f};
    const float expect_calc[] = {1000.0f, 500.0f};
    float total = 0.0f;
    for (int r = 1; r <= 2; ++r) {
        const oc::reflection_window_type w = oc::reflection_window(r, 1, 1, 0.0f);
        ASSERT_FALSE(w.skipped);
        oc::reflection_shape(r, 1, 1, w);
        const oc::partition_result_type pr = oc::partition_result(r, 1, 1, oc::partition_sums(1, 1, w, false));
        EXPECT_NEAR(pr.icalc, expect_calc[r - 1], 2.0e-3f) << r;
        EXPECT_NEAR(pr.iobs, expect_obs[r - 1], 2.0e-2f) << r;
        EXPECT_NEAR(pr.fobs, std::sqrt(expect_obs[r - 1]), 1.0e-3f) << r;
        total += pr.iobs;
    }
    EXPECT_NEAR(total, 1600.0f, 2.0e-2f);
    oc::bragg(true, 1);
    EXPECT_NEAR(qp::r_braggs(1, 1), 9.6968f, 2.0e-3f);
    const auto lines = listing();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " => ---------> Pattern#  1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " =>    Bragg R-factor: 0.970E+01"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " =>    RF-factor     : 0.467E+01"), lines.end());
}

// The cycle's Bragg R (yc without background) and the final pass (yc with
// the background added) share the position, the window and the partition:
// they agree on the same model, here with a pseudo-Voigt, a zero shift and
// a third peak at the end of the pattern.
TEST_F(BraggPartition, CycleAndFinalPassAgreeOnTheSameModel) {
    make_model(201, 20.0f, 0.02f, 25.0f,
               {{21.95f, 0.2f, 1000.0f, 1200.0f}, {22.10f, 0.2f, 500.0f, 400.0f}, {23.98f, 0.2f, 300.0f, 350.0f}});
    qp::npro(1, 1) = 5;
    qp::par(1, 17, 1) = 0.3f; // eta
    qp::glb(1, 1) = 0.01f;    // zero of the pattern
    qp::par(1, 95, 1) = -0.01f; // phase zero taking it back, so the profiles above stay where they are
    oc::bragg(false, 3);
    const float rb_cycle = qp::r_braggs(1, 1);
    add_background();
    fco::final_pass(1, qp::glb(1, 1) + qp::zero_i(1));
    const fco::pass_sums_type& s = fco::pass_sums(1);
    EXPECT_GT(rb_cycle, 1.0f);
    EXPECT_NEAR(rb_of(s), rb_cycle, 1.0e-4f * rb_cycle);
    EXPECT_EQ(s.listed, 3);
    // RF of the cycle is reported on the console; recompute it from the shared routines.
    float sf = 0, sdf = 0;
    for (int r = 1; r <= 3; ++r) {
        fco::pass_reflection_type v;
        ASSERT_TRUE(fco::pass_reflection(r, 1, 1, 0.01f, 0.0f, v));
        sf += v.fobs;
        sdf += std::fabs(v.fobs - v.fcalc);
    }
    EXPECT_NEAR(rf_of(s), 100.0f * sdf / sf, 1.0e-4f);
}

// The last point of a pattern has no following abscissa: the spacing
// before it is taken, and the slot past the data is never read.
TEST_F(BraggPartition, LastPointTakesThePreviousSpacing) {
    make_model(201, 20.0f, 0.02f, 10.0f, {{24.0f, 0.2f, 1000.0f, 1000.0f}});
    qp::txv(202, 1) = 1.0e30f; // storage past the data (maxpoint is npts + 1)
    EXPECT_FLOAT_EQ(oc::point_spacing(201, 1), qp::txv(201, 1) - qp::txv(200, 1));
    const oc::reflection_window_type w = oc::reflection_window(1, 1, 1, 0.0f);
    EXPECT_EQ(w.j2, 201);
    const oc::partition_sums_type s = oc::partition_sums(1, 1, w, false);
    // Half a Gaussian by the rectangle rule: 1/2 + G(0) dx / 2 = 0.5 + 0.0469719.
    EXPECT_NEAR(s.sw, 0.5469719f, 1.0e-4f);
    EXPECT_NEAR(s.sp, s.sw, 1.0e-4f); // observed equals calculated
}

// A one-point pattern takes the step of the pattern as its spacing.
TEST_F(BraggPartition, OnePointPatternTakesItsStep) {
    make_model(1, 20.0f, 0.05f, 10.0f, {});
    EXPECT_FLOAT_EQ(oc::point_spacing(1, 1), 0.05f);
}

// Position and window of one reflection by x unit and profile, from the
// pattern's constants: 2theta with the geometric terms; time of flight
// with Dtt2 d^2 + Dtt_1overd / d (Npr 13: Dtt2 d^2 alone) and the decay
// lengths ln 4 / alpha, ln 4 / beta (Npr 13, whose terms all decay after
// the peak: none before it, the reach of its fast pulse and its storage
// decay after); Npr 10 at its stored position; Npr 7 with the plain window.
TEST_F(BraggPartition, PositionAndWindowByUnitAndProfile) {
    struct case_type {
        int unit, npr;
        float x, left, right, alfa, beta;
    };
    const float ln4 = 1.3862944f;
    // refs: H 10, position 5000, d 1.5, alpha 0.1, beta 0.05; wdt 2; zero 5,
    // Dtt2 2, Dtt_1overd 3: x = 5000 + 5 + 4.5 + 2.
    const case_type cases[] = {
        {1, 9, 5011.5f, 2.0f * (ln4 / 0.1f + 10.0f), 2.0f * (10.0f + ln4 / 0.05f), 0.1f, 0.05f},
        // Npr 13: 2 H + y / alpha + c / beta, c = 2 ln 4 + ln 2, y = 6.9295633 the
        // root of exp(-y)(1 + y + y^2/2) = 4^-2 / 2.
        {1, 13, 5009.5f, 2.0f * 10.0f, 2.0f * 10.0f + 6.9295633f / 0.1f + (2.0f * ln4 + 0.6931472f) / 0.05f, 0.1f,
         0.05f},
        {1, 10, 5000.0f, 2.0f * (ln4 / 0.1f + 10.0f), 2.0f * (10.0f + ln4 / 0.05f), 0.1f, 0.05f},
        {1, 7, 5011.5f, 20.0f, 20.0f, 0.0f, 0.0f},
        // Energy: d = 1 / refs 4 = 1 / 1.5, x = 5000 + 5 + 2 / 2.25.
        {2, 5, 5005.0f + 2.0f / 2.25f, 20.0f, 20.0f, 0.0f, 0.0f},
    };
    for (const case_type& c : cases) {
        make_model(2001, 4000.0f, 1.0f, 0.0f, {{5000.0f, 10.0f, 100.0f, 100.0f}});
        qp::ixunit(1) = c.unit;
        qp::npro(1, 1) = c.npr;
        qp::wdt(1) = 2.0f;
        qp::refs(1, 4, 1) = 1.5f;
        qp::refs(1, 5, 1) = 0.1f;
        qp::refs(1, 6, 1) = 0.05f;
        qp::dtt2(1) = 2.0f;
        qp::dtt_1overd(1) = 3.0f;
        const oc::reflection_window_type w = oc::reflection_window(1, 1, 1, 5.0f);
        const std::string at = "unit " + std::to_string(c.unit) + " npr " + std::to_string(c.npr);
        EXPECT_NEAR(w.x, c.x, 1.0e-3f) << at;
        EXPECT_NEAR(w.left, c.left, 1.0e-3f) << at;
        EXPECT_NEAR(w.right, c.right, 1.0e-3f) << at;
        EXPECT_FALSE(w.use_asym) << at;
        EXPECT_FLOAT_EQ(prfx::twoth0, w.x) << at;
        if (c.unit == 1) {
            EXPECT_FLOAT_EQ(prfx::tof_alfa, c.alfa) << at;
            EXPECT_FLOAT_EQ(prfx::tof_beta, c.beta) << at;
        }
        // The points of the window: 4000 + (j - 1) within x - left .. x + right (rounded to the nearest point).
        EXPECT_EQ(w.j1, static_cast<int>(w.x - w.left - 4000.0f + 1.5f)) << at;
        EXPECT_EQ(w.j2, static_cast<int>(w.x + w.right - 4000.0f + 1.5f)) << at;
    }
    // 2theta: zero + phase zero + (glb 2 + par 96) cos(theta) + (glb 3 + par 97) sin(2theta).
    make_model(201, 20.0f, 0.02f, 0.0f, {{22.0f, 0.2f, 100.0f, 100.0f}});
    qp::par(1, 95, 1) = 0.01f;
    qp::glb(2, 1) = 0.02f;
    qp::par(1, 97, 1) = 0.03f;
    const oc::reflection_window_type w = oc::reflection_window(1, 1, 1, 0.005f);
    const double rad = 3.14159265358979 / 180.0;
    EXPECT_NEAR(w.x, 22.0 + 0.005 + 0.01 + 0.02 * std::cos(11.0 * rad) + 0.03 * std::sin(22.0 * rad), 2.0e-5);
    EXPECT_NEAR(w.left, 0.8f, 1.0e-6f);
    EXPECT_TRUE(w.use_asym);
    // The split pseudo-Voigt reaches to the right by its right-hand width.
    qp::npro(1, 1) = 11;
    qp::halfl(1, 1) = 0.4f;
    const oc::reflection_window_type s = oc::reflection_window(1, 1, 1, 0.0f);
    EXPECT_NEAR(s.left, 0.8f, 1.0e-6f);
    EXPECT_NEAR(s.right, 1.6f, 1.0e-6f);
    EXPECT_FLOAT_EQ(s.hr, 0.4f);
}

// A reflection beyond thmax or inside an excluded region has no window and
// no line; one whose points have no reflections assigned gets the floors:
// Sw = Sp = 1e-8, q = 1, Iobs = Ic 1e-8.
TEST_F(BraggPartition, SkippedAndEmptyReflections) {
    make_model(201, 20.0f, 0.02f, 10.0f,
               {{21.0f, 0.2f, 1000.0f, 1000.0f}, {22.5f, 0.2f, 800.0f, 900.0f}, {24.1f, 0.2f, 100.0f, 100.0f}});
    qp::nexcrg(1) = 1;
    qp::alow(1, 1) = 20.8f;
    qp::ahigh(1, 1) = 21.2f;
    EXPECT_TRUE(oc::reflection_window(1, 1, 1, 0.0f).skipped);  // excluded
    EXPECT_FALSE(oc::reflection_window(2, 1, 1, 0.0f).skipped);
    EXPECT_TRUE(oc::reflection_window(3, 1, 1, 0.0f).skipped);  // beyond thmax = 24
    for (int k = 1; k <= 201; ++k)
        if (qp::txv(k, 1) > 22.0f) qp::kr(k, 1) = k % 2 == 0 ? 0 : qp::kr_excluded();
    add_background();
    fco::final_pass(1, 0.0f);
    EXPECT_EQ(fco::pass_sums(1).listed, 1);
    fco::pass_reflection_type v;
    ASSERT_TRUE(fco::pass_reflection(2, 1, 1, 0.0f, 0.0f, v));
    EXPECT_FLOAT_EQ(v.sw, 1.0e-8f);
    EXPECT_FLOAT_EQ(v.sp, 1.0e-8f);
    EXPECT_FLOAT_EQ(v.q, 1.0f);
    EXPECT_FLOAT_EQ(v.iobs, 800.0f * 1.0e-8f);
    // A phase whose every reflection is skipped has R-factors of 0.
    qp::r_braggs(1, 1) = 50.0f;
    qp::alow(1, 1) = 19.0f;
    qp::ahigh(1, 1) = 25.0f;
    oc::bragg(false, 1);
    EXPECT_FLOAT_EQ(qp::r_braggs(1, 1), 0.0f);
}

// A simulated pattern: Iobs = Icalc = Ic, sigma 0, and the sums give R = 0.
TEST_F(BraggPartition, SimulatedPatternGivesZeroR) {
    two_overlapping();
    qp::jobtyp(1) = 2;
    add_background();
    fco::final_pass(1, 0.0f);
    const fco::pass_sums_type& s = fco::pass_sums(1);
    EXPECT_FLOAT_EQ(s.s_i, 1.0f);
    EXPECT_FLOAT_EQ(s.s_di, 0.0f);
    fco::pass_reflection_type v;
    ASSERT_TRUE(fco::pass_reflection(1, 1, 1, 0.0f, 0.0f, v));
    EXPECT_FLOAT_EQ(v.iobs, 1000.0f);
    EXPECT_FLOAT_EQ(v.icalc, 1000.0f);
    EXPECT_FLOAT_EQ(v.sigma_iobs, 0.0f);
}

// Constant-scale profile matching: F^2 takes the ratio Iobs / Icalc; the
// second-wavelength twin of a 2theta reflection takes the F^2 of its first
// component instead.
TEST_F(BraggPartition, ProfileMatchingTakesTheRatio) {
    make_model(201, 20.0f, 0.02f, 10.0f,
               {{21.0f, 0.2f, 1000.0f, 1500.0f}, {23.0f, 0.2f, 400.0f, 200.0f}, {23.0f, 0.2f, 400.0f, 200.0f, 2}});
    qp::irefs(3, 1) = reflections_mod::encode_irefs(1, 2, 2, 1, 0); // same h k l as reflection 2
    qp::jbt(1) = 2;
    // Reflection 3 shares the peak of 2: the calculated profile holds both,
    // the observed one both observed peaks.
    oc::bragg(false, 1);
    EXPECT_NEAR(qp::ff(1, 1), 1500.0f, 0.1f);
    EXPECT_NEAR(qp::ff(2, 1), 200.0f, 0.1f);
    EXPECT_FLOAT_EQ(qp::ff(3, 1), qp::ff(2, 1));
}

// A profile-matching phase whose reflection file and reflection-list file
// this build does not write: the final pass goes on, extracts the observed
// value of every first component and lists its reflections.
TEST_F(BraggPartition, ProfileMatchingFinalPassGoesOnWithoutItsFiles) {
    make_model(201, 20.0f, 0.02f, 10.0f, {{21.0f, 0.2f, 1000.0f, 1500.0f}, {23.0f, 0.2f, 400.0f, 200.0f}});
    qp::jbt(1) = 2;
    qp::jview(1) = 11; // keep the extracted values
    qp::jlkh(1) = 1;
    qp::jcil = 2;
    add_background();
    fco::final_pass(1, 0.0f);
    EXPECT_EQ(fco::pass_sums(1).extracted, 2);
    EXPECT_EQ(fco::pass_sums(1).listed, 2);
    EXPECT_FLOAT_EQ(qp::phasen(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::phasen(2, 1), 2.0f);
    qp::jcil = 0;
    qp::jview(1) = 0;
}

// A phase with a magnetic space group marked magnetic only: the nuclear
// R-factor stored is 0 while the Bragg R still counts every reflection;
// the console has the pattern and phase lines although the listing is
// suppressed, and the magnetic-group lines.
TEST_F(BraggPartition, MagneticOnlyPhaseAndConsoleLines) {
    two_overlapping();
    qp::gshubnikov(1) = true;
    qp::mag_only(1) = true;
    qp::ihkl(1, 1) = 1; // purely magnetic
    qp::ihkl(2, 1) = 2; // both
    qp::r_nucs(1, 1) = 77.0f;
    oc::bragg(false, 1);
    EXPECT_FLOAT_EQ(qp::r_nucs(1, 1), 0.0f);
    EXPECT_NEAR(qp::r_braggs(1, 1), 9.6968f, 2.0e-3f);
    const auto log = messages();
    auto has = [&](const std::string& t) { return std::find(log.begin(), log.end(), t) != log.end(); };
    EXPECT_TRUE(has(" => ---------> Pattern#       1")) << log.size();
    EXPECT_TRUE(has(" => Phase:       1"));
    EXPECT_TRUE(has(" =>    Bragg R-factor:   9.697"));
    EXPECT_TRUE(has(" =>      Nuclear  R-factor:   0.000"));
    const auto lines = listing();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); }));
}

// A phase with a magnetic space group (not magnetic only) on the two
// overlapping Gaussians, with magnetic F^2 of 100 and 50 kept above the
// points of bk: reflection 1 purely magnetic, reflection 2 both.  With the
// shares So = 1.1275747, 0.9448506 and Sw = 1 of the hand calculation:
// magnetic R = 100 (100 0.1275747 + 50 0.0551494) / 150 = 10.3433, purely
// magnetic R = 12.7575, nuclear R (reflection 2 only) = 100 27.5747 /
// 472.4253 = 5.8368.  A purely magnetic phase (Jbt 1) reports its Bragg R
// as its magnetic R-factor.
TEST_F(BraggPartition, MagneticGroupRFactorsAndTheirLines) {
    make_model(601, 20.0f, 0.02f, 10.0f, {{21.95f, 0.2f, 1000.0f, 1200.0f}, {22.10f, 0.2f, 500.0f, 400.0f}});
    const int top = qp::maxpoint - qp::maxreflx; // 202: the slots are far from the peaks
    ASSERT_GT(top, 200);
    qp::bk(top + 1, 1) = 100.0f;
    qp::bk(top + 2, 1) = 50.0f;
    qp::gshubnikov(1) = true;
    qp::jbt(1) = 0;
    qp::ihkl(1, 1) = 1;
    qp::ihkl(2, 1) = 2;
    oc::bragg(true, 1);
    EXPECT_NEAR(qp::r_braggs(1, 1), 9.6968f, 2.0e-3f);
    EXPECT_NEAR(qp::r_mags(1, 1), 10.3433f, 2.0e-3f);
    EXPECT_NEAR(qp::r_pmags(1, 1), 12.7575f, 2.0e-3f);
    EXPECT_NEAR(qp::r_nucs(1, 1), 5.8368f, 2.0e-3f);
    const std::vector<std::string> expect_listing = {
        "", " => ---------> Pattern#  1", " => Phase:  1", " =>    Bragg R-factor: 0.970E+01",
        " =>    RF-factor     : 0.467E+01", " => Phase:  1", " =>       Nuclear R-factor: 0.584E+01",
        " =>      Magnetic R-factor: 0.103E+02", " => Pure Magnetic R-factor: 0.128E+02"};
    EXPECT_EQ(listing(), expect_listing);
    const auto log = messages();
    auto has = [&](const std::string& t) { return std::find(log.begin(), log.end(), t) != log.end(); };
    EXPECT_TRUE(has(" =>      Nuclear  R-factor:   5.837"));
    EXPECT_TRUE(has(" =>      Magnetic R-factor:   10.34"));
    EXPECT_TRUE(has(" => Pure Magnetic R-factor:   12.76"));

    // Purely magnetic phase: one line, the Bragg R under the magnetic label.
    krsl_text_records::close_unit(7);
    ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    qp::jbt(1) = 1;
    oc::bragg(true, 2);
    const std::vector<std::string> expect_magnetic = {"", " => ---------> Pattern#  1", " => Phase:  1",
                                                      " => Magnetic R-factor: 0.970E+01"};
    EXPECT_EQ(listing(), expect_magnetic);
}

// Integrated-intensity patterns go to their report through the cycle's
// hook, with every phase when the run is a single-crystal simulation.
TEST_F(BraggPartition, IntegratedPatternsGoToTheirReport) {
    two_overlapping();
    qp::nphase = 2;
    qp::jcontr(2, 1) = 0;
    std::vector<std::array<int, 4>> calls;
    qm_iterate_calc_cw::cycle_stages.integ_output = [&](int n, int ph, int mode, int cycle) {
        calls.push_back({n, ph, mode, cycle});
    };
    quelmark_inout::cry_pat(1) = true;
    oc::bragg(true, 4);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::array<int, 4>{1, 1, 0, 4}));
    calls.clear();
    quelmark_inout::cry_pat(1) = false;
    qp::icryg = 4;
    oc::bragg(true, 5);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (std::array<int, 4>{1, 2, 0, 5}));
    calls.clear();
    qp::icryg = 0;
    quelmark_inout::cry_mphas(1) = true;
    oc::bragg(true, 6);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::array<int, 4>{1, 0, 0, 6}));
    quelmark_inout::cry_mphas(1) = false;
}

} // namespace

namespace {

// After the cycle's partition on the thread team, the caller holds the
// shape state that the phase's last reflection leaves (as one thread's loop
// over the reflections leaves it), whichever member computed it: with that
// reflection inside the pattern, and beyond it (skipped, so that its
// window alone sets the state), on 1, 2 and 8 threads.
TEST_F(BraggPartition, CallerKeepsTheShapeStateOfThePhasesLastReflection) {
    const auto fields = [](const oc::shape_state_type& s) {
        return std::vector<float>{s.twotheta, s.twoth0, s.delta, s.tl1, s.tl2, s.dd, s.ci, s.cd, s.s_l, s.d_l,
                                  s.use_asym ? 1.0f : 0.0f, s.use_hps ? 1.0f : 0.0f, s.tof_alfa, s.tof_beta,
                                  s.tof_gamma, s.tof_eta, s.dspacing, s.kappa, static_cast<float>(s.iph), s.prfder,
                                  s.dprdt, s.dprdg, s.dprde, s.dprds, s.dprdd, s.etm1, s.etm2};
    };
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    for (const bool last_beyond : {false, true}) {
        std::vector<peak> peaks;
        for (int j = 0; j < 60; ++j) peaks.push_back({20.2f + 0.06f * static_cast<float>(j), 0.1f, 100.0f, 120.0f});
        if (last_beyond) peaks.push_back({24.5f, 0.1f, 100.0f, 100.0f}); // beyond thmax = 24
        const int last = static_cast<int>(peaks.size());
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::string(last_beyond ? "last beyond" : "last inside") + ", threads " +
                         std::to_string(threads));
            make_model(201, 20.0f, 0.02f, 10.0f, peaks);
            qp::npro(1, 1) = 5;
            qp::par(1, 17, 1) = 0.3f; // eta
            const oc::shape_state_type before = oc::shape_state(1, 1);
            qm_iterate_calc_cw::requested_threads = threads;
            oc::bragg(false, 1);
            qm_iterate_calc_cw::requested_threads = keep_threads;
            const std::vector<float> got = fields(oc::shape_state(1, 1));
            // One thread's last reflection, from the state before.
            oc::take_shape_state(before, 1, 1);
            const oc::reflection_window_type w = oc::reflection_window(last, 1, 1, 0.0f);
            ASSERT_EQ(w.skipped, last_beyond);
            if (!w.skipped) {
                oc::reflection_shape(last, 1, 1, w);
                (void)oc::partition_sums(1, 1, w, false);
            }
            const std::vector<float> expect = fields(oc::shape_state(1, 1));
            ASSERT_EQ(got.size(), expect.size());
            for (std::size_t f = 0; f < got.size(); ++f)
                EXPECT_EQ(std::memcmp(&got[f], &expect[f], sizeof(float)), 0)
                    << "field " << f << ": " << got[f] << " against " << expect[f];
        }
    }
    qm_iterate_calc_cw::requested_threads = keep_threads;
}

// The shape state the caller holds after the cycle's partitions, and the
// shapes' per-thread constants (the Pearson VII constants, the
// time-of-flight Lorentzian flag) beside it, are the bits of one thread's
// whatever the threads: for the shapes of 2theta patterns (pseudo-Voigt,
// Pearson VII, the axial-divergence shapes, split pseudo-Voigt, the
// Thompson-Cox-Hastings shape with a Lorentzian part) and of time of
// flight, the phase's last reflection inside the pattern or beyond it, one
// phase, two interleaved phases (the second's last reflection after the
// first's), and a second phase without a reflection; with the R-factor.
// (With the last reflection beyond the pattern, the Pearson VII constants
// were those of the last reflection the caller itself had computed.)
TEST_F(BraggPartition, ShapeStateAndConstantsAfterThePartitionsTheSameOnAnyThreads) {
    if (!krsl_powderprofiles_finger::init_profval) krsl_powderprofiles_finger::init_prof_val();
    struct case_type {
        int unit, npr;
        bool beyond;
        int phases; // 1; 2 (interleaved); 3 (a second phase without reflections)
    };
    std::vector<case_type> cases;
    for (const int npr : {5, 6, 7, 11, 12, 4})
        for (const bool beyond : {false, true})
            for (const int phases : {1, 2, 3}) cases.push_back({0, npr, beyond, phases});
    for (const int npr : {9, 10, 13, 14, 7})
        for (const bool beyond : {false, true})
            for (const int phases : {1, 2, 3}) cases.push_back({1, npr, beyond, phases});
    const auto bits = [](std::vector<std::uint32_t>& out, float f) {
        std::uint32_t u = 0;
        std::memcpy(&u, &f, sizeof u);
        out.push_back(u);
    };
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    for (const case_type& c : cases) {
        std::vector<std::uint32_t> one;
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE("unit " + std::to_string(c.unit) + ", profile " + std::to_string(c.npr) +
                         (c.beyond ? ", last beyond" : ", last inside") + ", phases " + std::to_string(c.phases) +
                         ", threads " + std::to_string(threads));
            const bool tof = c.unit == 1;
            std::vector<peak> peaks;
            for (int j = 0; j < 60; ++j) {
                const auto f = static_cast<float>(j);
                peaks.push_back(tof ? peak{4100.0f + 30.0f * f, 10.0f, 100.0f, 120.0f + f}
                                    : peak{20.2f + 0.06f * f, 0.1f, 100.0f, 120.0f + f});
            }
            if (c.beyond) peaks.push_back(tof ? peak{6100.0f, 10.0f, 100.0f, 100.0f} : peak{24.5f, 0.1f, 100.0f, 100.0f});
            if (c.phases == 2) peaks.push_back(tof ? peak{5990.0f, 10.0f, 80.0f, 90.0f} : peak{23.95f, 0.1f, 80.0f, 90.0f});
            if (tof) make_model(2001, 4000.0f, 1.0f, 10.0f, peaks);
            else make_model(201, 20.0f, 0.02f, 10.0f, peaks);
            qp::ixunit(1) = c.unit;
            const int nr = qp::num_refl(1, 1);
            for (int r = 1; r <= nr; ++r) {
                qp::refs(r, 4, 1) = 1.5f - 0.001f * static_cast<float>(r);
                qp::refs(r, 5, 1) = 0.1f;
                qp::refs(r, 6, 1) = 0.05f;
                qp::gam(r, 1) = 0.3f;
                qp::halfl(r, 1) = qp::refs(r, 1, 1) * 1.1f;
            }
            const int nph = c.phases == 1 ? 1 : 2;
            qp::nphase = nph;
            for (int p = 1; p <= nph; ++p) {
                const auto fp = static_cast<float>(p);
                qp::npro(p, 1) = c.npr;
                qp::jcontr(p, 1) = 1;
                qp::par(p, 1, 1) = 1.0f;
                qp::jbt(p) = qp::isym(p) = qp::nvk(p) = 0;
                qp::gshubnikov(p) = qp::suppress(p) = qp::sup_spc(p) = qp::mag_only(p) = false;
                qp::ocf(p) = 1.0f;
                qp::par(p, 15, 1) = 0.1f;
                qp::par(p, 16, 1) = 0.1f;
                qp::par(p, 17, 1) = c.npr == 6 ? 1.5f + 0.1f * fp : 0.3f + 0.05f * fp; // Pearson VII m, else eta
                qp::par(p, 41, 1) = 0.02f;
                qp::par(p, 42, 1) = 0.01f;
                qp::par(p, 49, 1) = 0.4f;
            }
            qp::rlim(1) = 90.0f;
            if (c.phases == 2)
                for (int r = 1; r <= nr; ++r) // every third reflection and the last of the second phase
                    if (r == nr || r % 3 == 0) qp::irefs(r, 1) = reflections_mod::encode_irefs(2, 1, r, 1, 0);
            // The same start of the caller's state and constants each time.
            oc::shape_state_type start{};
            start.twotheta = 1.25f;
            start.delta = -3.5f;
            start.prfder = 7.0f;
            start.etm1 = 0.77f;
            for (int p = 1; p <= nph; ++p) oc::take_shape_state(start, p, 1);
            for (int p = 1; p <= 2; ++p)
                qp::tf1(p, 1) = qp::tf2(p, 1) = qp::tf4(p, 1) = qp::tf6(p, 1) = qp::tf8(p, 1) = qp::tf9(p, 1) =
                    qp::cc4(p, 1) = 123.0f;
            krsl_powderprofiles_tof::lorcomp = false;
            qm_iterate_calc_cw::requested_threads = threads;
            oc::bragg(false, 1);
            qm_iterate_calc_cw::requested_threads = keep_threads;
            std::vector<std::uint32_t> got;
            const oc::shape_state_type st = oc::shape_state(1, 1);
            for (const float f : {st.twotheta, st.twoth0, st.delta, st.tl1, st.tl2, st.dd, st.ci, st.cd, st.s_l,
                                  st.d_l, st.tof_alfa, st.tof_beta, st.tof_gamma, st.tof_eta, st.dspacing, st.kappa,
                                  st.prfder, st.dprdt, st.dprdg, st.dprde, st.dprds, st.dprdd, st.etm1, st.etm2})
                bits(got, f);
            got.push_back((st.use_asym ? 1u : 0u) | (st.use_hps ? 2u : 0u) | static_cast<std::uint32_t>(st.iph) << 2);
            for (int p = 1; p <= nph; ++p) {
                for (const float f : {qp::tf1(p, 1), qp::tf2(p, 1), qp::tf4(p, 1), qp::tf6(p, 1), qp::tf8(p, 1),
                                      qp::tf9(p, 1), qp::cc4(p, 1), qp::etm1(p, 1), qp::etm2(p, 1)})
                    bits(got, f);
            }
            got.push_back(krsl_powderprofiles_tof::lorcomp ? 1u : 0u);
            bits(got, qp::r_braggs(1, 1));
            if (threads == 1) {
                one = got;
                continue;
            }
            ASSERT_EQ(got.size(), one.size());
            for (std::size_t f = 0; f < got.size(); ++f) EXPECT_EQ(got[f], one[f]) << "field " << f;
        }
    }
    qm_iterate_calc_cw::requested_threads = keep_threads;
}

// A fatal stop raised inside the partition of the cycle's R-factors or of
// the final pass, which run their reflections on the thread team (here the
// profile of a function that the control-file reader refuses, set past
// it): the run ends once, from the main thread, with status 1 and the
// message written once, last, on 1, 2 and 8 threads.
TEST_F(BraggPartition, FatalStopInsideThePartitionEndsTheRunOnce) {
    std::vector<peak> peaks;
    for (int j = 0; j < 60; ++j) peaks.push_back({20.2f + 0.06f * static_cast<float>(j), 0.1f, 100.0f, 120.0f});
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    for (const bool at_end : {false, true}) {
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::string(at_end ? "final pass" : "cycle report") + ", threads " + std::to_string(threads));
            make_model(201, 20.0f, 0.02f, 10.0f, peaks);
            if (at_end) add_background();
            const std::string log = path("log.txt");
            std::remove(log.c_str());
            EXPECT_EXIT(
                {
                    quelmark_test::open_log_before_the_stop(log);
                    qp::npro(1, 1) = 99;
                    qm_iterate_calc_cw::requested_threads = threads;
                    if (at_end)
                        fco::final_pass(1, 0.0f);
                    else
                        oc::bragg(false, 1);
                    std::_Exit(3); // not reached: the pass stops
                },
                ::testing::ExitedWithCode(1), "");
            quelmark_test::expect_stop_once_and_last(file_lines("log.txt"), listing(),
                                                     " =>  Illegal profile Function request",
                                                     " the listing before the stop");
        }
    }
    qm_iterate_calc_cw::requested_threads = keep_threads;
}

} // namespace

namespace {

// The sums of the partition as a plain loop of profile calls makes them,
// point after point (the definition the vectors over the points keep).
oc::partition_sums_type sums_by_calls(int n, int iph, const oc::reflection_window_type& w, bool with_background) {
    oc::partition_sums_type s;
    const int npr = qp::npro(iph, n);
    const float ytiny = 1.0e-6f * qp::yo_max(n);
    const float limit = qp::wdt(n) * qp::wdt(n);
    const float t1 = std::tan(0.5f * w.pos / 57.29578f), t2 = std::tan(w.pos / 57.29578f);
    for (int j = std::max(w.j1, 1); j <= std::min(w.j2, qp::npts(n)); ++j) {
        const auto code = qp::kr(j, n);
        if (code == 0 || code == qp::kr_excluded()) continue;
        prfx::twotheta = qp::txv(j, n);
        const float dx = oc::point_spacing(j, n);
        const float delta = qp::txv(j, n) - w.x;
        prfx::delta = delta;
        const float width = npr == 11 && delta > 0.0f ? w.hr : w.h;
        const float u = delta * delta / (width * width);
        // Time of flight: the window alone decides.
        if (u > limit && qp::ixunit(n) != 1) continue;
        float omega = qm_profil::profil(n, npr, u, w.x);
        if (w.use_asym) {
            float fa = 0.0f, fb = 0.0f;
            qm_profil::fabzp(delta / w.h, fa, fb);
            float a = 1.0f - (qp::par(iph, 14, n) * fa + qp::par(iph, 35, n) * fb) / t1 -
                      (qp::par(iph, 36, n) * fa + qp::par(iph, 37, n) * fb) / t2;
            if (a <= 0.0f) a = 1.0e-4f;
            omega *= a;
        }
        const float t = omega * dx;
        s.sw += t;
        const float b = qm_profil::backa(j, n);
        const float g = with_background ? qp::yc(j, n) - b : qp::yc(j, n);
        if (std::fabs(g) > ytiny) {
            s.sp += t * (qp::y(j, n) - b) / g;
            const float tg = t / g;
            s.sv += qp::var(j, n) * tg * tg;
        } else {
            s.sp += t;
            s.sv += qp::var(j, n) * t * t;
        }
    }
    return s;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The partition of reflection r of pattern 1 by partition_sums against the
// loop of calls, bit for bit, and the shape state each leaves; the window.
oc::reflection_window_type expect_partition_of_the_loop(int r, bool with_background) {
    const oc::reflection_window_type w = oc::reflection_window(r, 1, 1, 0.0f);
    EXPECT_FALSE(w.skipped) << r;
    oc::reflection_shape(r, 1, 1, w);
    const oc::partition_sums_type want = sums_by_calls(1, 1, w, with_background);
    const float twotheta = prfx::twotheta, delta = prfx::delta, prfder = prfx::prfder;
    prfx::twotheta = prfx::delta = prfx::prfder = -7.0f;
    const oc::partition_sums_type got = oc::partition_sums(1, 1, w, with_background);
    EXPECT_TRUE(same_bits(got.sw, want.sw)) << r << ": " << got.sw << " against " << want.sw;
    EXPECT_TRUE(same_bits(got.sp, want.sp)) << r << ": " << got.sp << " against " << want.sp;
    EXPECT_TRUE(same_bits(got.sv, want.sv)) << r << ": " << got.sv << " against " << want.sv;
    EXPECT_TRUE(same_bits(prfx::twotheta, twotheta)) << r;
    EXPECT_TRUE(same_bits(prfx::delta, delta)) << r;
    EXPECT_TRUE(same_bits(prfx::prfder, prfder)) << r;
    EXPECT_GT(want.sw, 0.1f) << r;
    return w;
}

} // namespace

// The partition over a window, computed as vectors over its points, gives
// the sums of the plain loop of profile calls bit for bit, and leaves the
// shape state (the point, its distance, the derivative factor) as the loop
// left it: pseudo-Voigts of mixings 0, 0.3 and 1.2 with and without
// asymmetry, the Gaussian and the split pseudo-Voigt, with and without
// excluded and unassigned points in the window (with none, every point of
// a block within the cut-off counts and the columns are read in place),
// points with no calculated counts to share, and the background in the
// calculated counts or not.
TEST_F(BraggPartition, VectorsOverThePointsGiveTheSumsOfTheLoopOfCalls) {
    struct case_type {
        int npr;
        float eta;
        bool asym;
    };
    const case_type cases[] = {{5, 0.3f, false}, {5, 0.0f, false}, {5, 1.2f, false}, {5, 0.3f, true},
                               {0, 0.0f, false}, {11, 0.4f, false}, {0, 0.0f, true}};
    for (const case_type& c : cases) {
        for (const bool with_background : {false, true})
        for (const bool gaps : {true, false}) {
            SCOPED_TRACE("profile " + std::to_string(c.npr) + " eta " + std::to_string(c.eta) +
                         (c.asym ? " asymmetric" : "") + (with_background ? ", background in yc" : "") +
                         (gaps ? ", excluded and unassigned points" : ", every point assigned"));
            make_model(401, 20.0f, 0.01f, 10.0f,
                       {{21.50f, 0.15f, 1000.0f, 1100.0f}, {21.62f, 0.2f, 400.0f, 300.0f}, {23.9f, 0.1f, 50.0f, 60.0f}});
            qp::npro(1, 1) = c.npr;
            qp::par(1, 17, 1) = c.eta;
            qp::par(1, 49, 1) = 0.6f, qp::par(1, 50, 1) = 0.0f; // the right mixing of the split shape
            qp::rlim(1) = c.asym ? 90.0f : 0.0f;
            qp::par(1, 14, 1) = c.asym ? 0.05f : 0.0f;
            qp::par(1, 35, 1) = c.asym ? -0.02f : 0.0f;
            for (int k = 1; k <= 401; ++k) {
                if (gaps && k % 17 == 5) qp::kr(k, 1) = 0;                // no reflection
                if (gaps && k % 23 == 7) qp::kr(k, 1) = qp::kr_excluded(); // an excluded point
                if (k % 13 == 0) qp::yc(k, 1) = with_background ? qp::bk(k, 1) : 0.0f; // nothing to share
                qp::var(k, 1) = 1.0f + 0.01f * static_cast<float>(k % 11);
            }
            for (int r = 1; r <= 3; ++r) expect_partition_of_the_loop(r, with_background);
        }
    }
}

// The same for the shapes of time of flight (Npr 9, 10, 14 with and
// without their Lorentzian part, whose exponential integrals the partition
// makes ahead for the window, and Npr 13), where the window alone decides
// which points count, and for a background read from a stored curve
// (scaled, shifted and stretched: not bk itself); with and without
// excluded and unassigned points.
TEST_F(BraggPartition, TimeOfFlightShapesAndStoredCurveGiveTheSumsOfTheLoopOfCalls) {
    struct case_type {
        int npr;
        float lorentz; // halfl: above 0.001 the shape has its Lorentzian part
        bool curve;
    };
    const case_type cases[] = {{9, 0.0f, false}, {9, 4.0f, false}, {10, 4.0f, false}, {14, 4.0f, false},
                               {14, 0.0f, false}, {13, 4.0f, false}, {9, 4.0f, true},  {0, 0.0f, true}};
    for (const case_type& c : cases) {
        for (const bool with_background : {false, true})
        for (const bool gaps : {true, false}) {
            SCOPED_TRACE("profile " + std::to_string(c.npr) + (c.lorentz > 0.0f ? " Lorentzian" : "") +
                         (c.curve ? ", stored curve" : "") + (with_background ? ", background in yc" : "") +
                         (gaps ? ", excluded and unassigned points" : ", every point assigned"));
            const bool tof = c.npr != 0;
            if (tof) {
                make_model(2001, 4000.0f, 1.0f, 20.0f, {{5000.0f, 10.0f, 100.0f, 110.0f}, {5030.0f, 12.0f, 50.0f, 40.0f}});
                qp::ixunit(1) = 1;
                qp::wdt(1) = 4.0f;
                for (int r = 1; r <= 2; ++r) {
                    qp::refs(r, 4, 1) = 1.5f;
                    qp::refs(r, 5, 1) = 0.1f;
                    qp::refs(r, 6, 1) = 0.05f;
                    qp::halfl(r, 1) = c.lorentz;
                    qp::gam(r, 1) = 0.4f;
                }
                qp::dtt2(1) = 2.0f;
                qp::dtt_1overd(1) = 3.0f;
            } else {
                make_model(401, 20.0f, 0.01f, 10.0f, {{21.50f, 0.15f, 1000.0f, 1100.0f}, {21.62f, 0.2f, 400.0f, 300.0f}});
            }
            qp::npro(1, 1) = c.npr;
            if (c.curve) {
                // The stored curve in bk; the background 0.9 curve(1.001 x + 0.01) + 2.
                qp::nbckgd(1) = 1;
                qp::isbac(1) = 1;
                qp::glb(14, 1) = 0.9f, qp::glb(15, 1) = 2.0f, qp::glb(16, 1) = 0.001f, qp::glb(17, 1) = 0.01f;
                for (int k = 1; k <= qp::npts(1); ++k) qp::bk(k, 1) = 15.0f + 0.01f * static_cast<float>(k % 37);
            }
            for (int k = 1; k <= qp::npts(1); ++k) {
                if (gaps && k % 17 == 5) qp::kr(k, 1) = 0;
                if (gaps && k % 23 == 7) qp::kr(k, 1) = qp::kr_excluded();
                if (k % 13 == 0) qp::yc(k, 1) = with_background ? qm_profil::backa(k, 1) : 0.0f;
                qp::var(k, 1) = 1.0f + 0.01f * static_cast<float>(k % 11);
            }
            for (int r = 1; r <= 2; ++r) {
                const oc::reflection_window_type w = expect_partition_of_the_loop(r, with_background);
                if (c.curve) {
                    EXPECT_NE(qm_profil::backa(w.j1 + 1, 1), qp::bk(w.j1 + 1, 1)) << r;
                }
            }
        }
    }
}

// Windows of several thousand points, which the partition takes in blocks:
// the sums and the shape state left are those of the loop of calls, bit
// for bit, for the pseudo-Voigt (whose one call after the values leaves
// the derivative factor), the Gaussian with asymmetry, the split
// pseudo-Voigt and a time-of-flight shape with its Lorentzian part (whose
// exponential integrals are made ahead block by block); with points that
// count in the window's last block, and with none there (the last point
// that counts, and the last assigned one, in an earlier block); with and
// without excluded and unassigned points within it (without, whole blocks
// count and are read in place).
TEST_F(BraggPartition, WindowsOfManyBlocksGiveTheSumsOfTheLoopOfCalls) {
    struct case_type {
        int npr;
        bool asym, tof;
    };
    const case_type cases[] = {{5, false, false}, {5, true, false}, {0, true, false}, {11, false, false}, {9, false, true}};
    for (const case_type& c : cases) {
        for (const bool empty_end : {false, true})
        for (const bool gaps : {true, false}) {
            SCOPED_TRACE("profile " + std::to_string(c.npr) + (c.asym ? " asymmetric" : "") +
                         (empty_end ? ", nothing counts at the window's end" : "") +
                         (gaps ? ", excluded and unassigned points" : ", every point assigned but the end's"));
            constexpr int points = 6001;
            if (c.tof) {
                make_model(points, 4000.0f, 0.5f, 20.0f, {{5500.0f, 400.0f, 100.0f, 110.0f}});
                qp::ixunit(1) = 1;
                qp::refs(1, 4, 1) = 1.5f;
                qp::refs(1, 5, 1) = 0.1f;
                qp::refs(1, 6, 1) = 0.05f;
                qp::halfl(1, 1) = 40.0f;
                qp::gam(1, 1) = 0.4f;
                qp::dtt2(1) = 2.0f;
                qp::dtt_1overd(1) = 3.0f;
            } else {
                make_model(points, 20.0f, 0.001f, 10.0f, {{23.0f, 1.0f, 1000.0f, 1100.0f}});
            }
            qp::npro(1, 1) = c.npr;
            qp::par(1, 17, 1) = 0.3f;
            qp::par(1, 49, 1) = 0.6f, qp::par(1, 50, 1) = 0.0f;
            qp::rlim(1) = c.asym ? 90.0f : 0.0f;
            qp::par(1, 14, 1) = c.asym ? 0.05f : 0.0f;
            qp::par(1, 35, 1) = c.asym ? -0.02f : 0.0f;
            for (int k = 1; k <= points; ++k) {
                if ((gaps && k % 17 == 5) || (empty_end && k >= 4090)) qp::kr(k, 1) = 0;
                if (gaps && k % 23 == 7) qp::kr(k, 1) = qp::kr_excluded();
                qp::var(k, 1) = 1.0f + 0.01f * static_cast<float>(k % 11);
            }
            const oc::reflection_window_type w = expect_partition_of_the_loop(1, false);
            // The whole pattern in the window: three blocks of points, the
            // last from point 4097 on.
            EXPECT_EQ(std::max(w.j1, 1), 1);
            EXPECT_EQ(std::min(w.j2, points), points);
        }
    }
}
