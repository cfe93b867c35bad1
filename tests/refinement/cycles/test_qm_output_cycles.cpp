// The cycle results on toy problems: the update rule of every refined value
// (sigma = |sqrt(|C_ii|) m|, shift = relaxation m solution, the record of a
// parameter from its first value with a positive multiplier), the order and
// text of the report with stand-ins for the steps of other subsystems, the
// limits applied during a cycle, the short output, the final call after
// convergence, a value reached by two sections that takes its shift once,
// the guards of form factors, microabsorption and transformed backgrounds,
// and the smoothing of Fourier-filtered backgrounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;

using quelmark_test::dump;
using quelmark_test::has_line;
using quelmark_test::has_text;

class CycleReport : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
        make_pattern(20, 10.0f, 0.1f, 10);
        qi::filenam = "toy";
        qp::nphase = 1;
        qp::natom(1) = 2;
        qp::jbt(1) = qp::ianis(1) = qp::layert(1) = qp::ndic(1) = qp::nangc(1) = qp::nmagr(1) = 0;
        qp::suppress(1) = qp::gshubnikov(1) = false;
        qp::phsnm(1) = "Toy phase";
        qp::symb(1) = "P m -3 m";
        krsl_crystal_metrics::set_crystal_cell({4, 4, 4}, {90, 90, 90}, qp::cellp(1));
        const char* labels[] = {"Fe1", "O1"};
        for (int iat = 1; iat <= 2; ++iat) {
            qp::atext(iat) = labels[iat - 1];
            qp::multipl(iat) = 1;
            qp::n_t(iat) = 0;
            qp::ntyp(iat) = "FE";
            for (int k = 1; k <= qp::NAT_P; ++k) {
                qp::xl(iat, k) = 0.0f;
                qp::a(iat, k) = 0.0f;
                qp::lp(iat, k) = 0;
            }
        }
        // Atom 1: x, y, z, B, occupancy; atom 2 shares B.
        const float x1[] = {0.125f, 0.25f, 0.375f, 0.53125f, 0.8125f};
        for (int k = 1; k <= 5; ++k) qp::xl(1, k) = x1[k - 1];
        qp::xl(2, 4) = 0.75f;
        qp::xl(2, 5) = 1.0f;
        tie(1, 1, 1, 2.0f);  // x of Fe1, multiplier 2
        tie(1, 4, 2, -1.0f); // B of Fe1, multiplier -1 ...
        tie(2, 4, 2, 1.0f);  // ... and B of O1, +1: the record comes from O1
        tie(1, 5, 3, -2.0f); // occupancy of Fe1, only a negative multiplier
        qp::maxs = 3;
        set_parameter(1, 1.0f / 1048576.0f, 0.0078125f); // sigma 2^-10, solution 2^-7
        set_parameter(2, 0.00390625f, 0.125f);          // sigma 0.0625
        set_parameter(3, 0.015625f, 0.0625f);           // sigma 0.125
        qp::valx(3) = 42.0f;
        qp::svalx(3) = 7.0f;
        qp::dvx(3) = 5.0f;
        qp::relax(1) = 0.5f;
        qp::relax(2) = qp::relax(3) = qp::relax(4) = 1.0f;
        qp::nrell = 0;
        qp::mcycle = 3;
        qp::ishor = 0;
        qp::jcil = 0;
        qp::optimize = false;
        qp::nlinc = 0;
        qp::t_chi2 = 2.5f;
        qp::iwgt(1) = 0;
        qp::disp_ds(1) = false;
        qp::single_wave(1) = true;
        qp::lamda(2, 1) = qp::lamda(1, 1);
        calls.clear();
        auto& s = oc::report_stages;
        s.calc_rfac = [this](int n) { calls.push_back("calc_rfac " + std::to_string(n)); };
        s.write_r_factors = [this](int n, bool print, bool final_call, int cycle, const qm_rfactors::pattern_tags& t) {
            calls.push_back("write_r_factors " + std::to_string(n) + " " + std::to_string(print) + " " +
                            std::to_string(final_call) + " " + std::to_string(cycle) + " " + t(n).trimmed());
        };
        s.profilen_further_params = [this](int p, int ph, oc::cycle_state_type&) {
            calls.push_back("profilen_further_params " + std::to_string(p) + " " + std::to_string(ph));
        };
        s.bragg = [this](bool print, int cycle) {
            calls.push_back("bragg " + std::to_string(print) + " " + std::to_string(cycle));
        };
    }
    static void tie(int iat, int k, int ip, float m) {
        qp::lp(iat, k) = ip;
        qp::a(iat, k) = m;
    }
    static void set_parameter(int ip, float variance, float solution) {
        qp::rjac(ip, ip) = variance;
        qp::vx(ip) = solution;
    }
    std::vector<std::string> summary() {
        krsl_text_records::flush_unit(8);
        return file_lines("summary.txt");
    }
    std::vector<std::string> calls;

private:
    krsl_test::scoped_value<oc::report_stages_type, int, int, int, bool> keep_{oc::report_stages, qp::nrell, qp::ishor,
                                                                             qp::jcil, qp::optimize};
};

// ---- the update rule ---------------------------------------------------------------------------

struct rule_case {
    const char* what;
    float variance, solution, relax, mult, value;
    float sigma, shift, value_after;
};
const rule_case rule_cases[] = {
    {"unit multiplier", 0.0004f, 0.01f, 1.0f, 1.0f, 1.0f, 0.02f, 0.01f, 1.01f},
    {"the sigma takes the multiplier's size, the shift its sign", 0.0004f, 0.01f, 1.0f, -0.5f, 1.0f, 0.01f, -0.005f,
     0.995f},
    {"relaxation scales the shift, not the sigma", 0.0004f, 0.01f, 0.25f, 2.0f, 1.0f, 0.04f, 0.005f, 1.005f},
    {"a negative diagonal is taken by its size", -0.0004f, 0.01f, 1.0f, 1.0f, 1.0f, 0.02f, 0.01f, 1.01f},
};

TEST_F(CycleReport, UpdateRuleGivesSigmaAndShiftOfEveryValue) {
    for (const rule_case& c : rule_cases) {
        SCOPED_TRACE(c.what);
        oc::cycle_state_type st;
        st.isdone.assign(4, 0);
        set_parameter(1, c.variance, c.solution);
        qp::relax(2) = c.relax;
        float v = c.value;
        oc::update_value(v, c.mult, 1, oc::relax_class::anisotropic, 7, st);
        EXPECT_FLOAT_EQ(oc::sz(7), c.sigma);
        EXPECT_FLOAT_EQ(oc::sy(7), c.shift);
        EXPECT_FLOAT_EQ(v, c.value_after);
        EXPECT_EQ(st.isdone[1] != 0, c.mult > 0.0f);
        if (c.mult > 0.0f) {
            EXPECT_FLOAT_EQ(qp::valx(1), c.value_after);
            EXPECT_FLOAT_EQ(qp::svalx(1), c.sigma);
            EXPECT_FLOAT_EQ(qp::dvx(1), c.shift);
        }
    }
    // A fixed value: zero sigma and shift, nothing moves, nothing recorded.
    oc::cycle_state_type st;
    st.isdone.assign(4, 0);
    float v = 3.0f;
    oc::update_value(v, 1.0f, 0, oc::relax_class::atoms, 9, st);
    EXPECT_EQ(oc::sz(9), 0.0f);
    EXPECT_EQ(oc::sy(9), 0.0f);
    EXPECT_EQ(v, 3.0f);
}

// One cycle of the toy problem: values, records and the listing line of the atom.
TEST_F(CycleReport, CycleShiftsAtomsAndRecordsEachParameterOnce) {
    oc::output_cycles(1, 0);
    EXPECT_FLOAT_EQ(qp::xl(1, 1), 0.1328125f); // 0.125 + 0.5 x 2 x 2^-7
    EXPECT_FLOAT_EQ(qp::xl(1, 4), 0.46875f);   // -0.0625
    EXPECT_FLOAT_EQ(qp::xl(2, 4), 0.8125f);    // +0.0625
    EXPECT_FLOAT_EQ(qp::xl(1, 5), 0.75f);      // 0.5 x -2 x 0.0625
    EXPECT_FLOAT_EQ(qp::xl(1, 2), 0.25f);      // fixed
    EXPECT_FLOAT_EQ(qp::valx(1), 0.1328125f);
    EXPECT_FLOAT_EQ(qp::svalx(1), 0.001953125f);
    EXPECT_FLOAT_EQ(qp::dvx(1), 0.0078125f);
    // Parameter 2: from O1, the value with the positive multiplier.
    EXPECT_FLOAT_EQ(qp::valx(2), 0.8125f);
    EXPECT_FLOAT_EQ(qp::svalx(2), 0.0625f);
    EXPECT_FLOAT_EQ(qp::dvx(2), 0.0625f);
    // Parameter 3: only a negative multiplier, no record.
    EXPECT_EQ(qp::valx(3), 42.0f);
    EXPECT_EQ(qp::svalx(3), 7.0f);
    EXPECT_EQ(qp::dvx(3), 5.0f);

    const std::vector<std::string> out = listing();
    EXPECT_EQ(out.at(0), " " + std::string(132, '+'));
    EXPECT_EQ(out.at(2), " => CYCLE No.:    1");
    EXPECT_TRUE(has_line(out, " => Phase  1 Name: Toy phase"));
    EXPECT_TRUE(has_line(out, std::string(" Fe1   ") + "  " + " 0.13281 0.00781 0.00195 " + " 0.25000 0.00000 0.00000 " +
                                  " 0.37500 0.00000 0.00000 " + " 0.46875-0.06250 0.06250 " + " 0.75000-0.06250 0.25000"))
        << dump(out);
    EXPECT_TRUE(has_line(out, ""));
    EXPECT_TRUE(has_line(out, " => Global user-weigthed Chi2 (Bragg contrib.):  0.250E+01"));
    EXPECT_TRUE(summary().empty()); // not the final call
    EXPECT_EQ(calls, (std::vector<std::string>{"calc_rfac 1", "profilen_further_params 1 1",
                                               "write_r_factors 1 1 0 1 L.S.", "bragg 1 1"}));
}

// The call after convergence: shifts zero, sigmas recomputed, summary written before the last cycle.
TEST_F(CycleReport, ConvergedCallIsFinalAndLeavesValuesUnchanged) {
    oc::output_cycles(1, 0);
    for (int ip = 1; ip <= 3; ++ip) qp::vx(ip) = 0.0f;
    qp::svalx(1) = -1.0f;
    qp::iwgt(1) = 1;
    (void)listing();
    oc::output_cycles(1, 123);
    EXPECT_FLOAT_EQ(qp::xl(1, 1), 0.1328125f);
    EXPECT_FLOAT_EQ(qp::svalx(1), 0.001953125f);
    EXPECT_EQ(qp::dvx(1), 0.0f);
    const std::vector<std::string> out = listing();
    EXPECT_TRUE(has_line(out, " =>  Convergence reached at this CYCLE !!!!"));
    EXPECT_TRUE(has_line(out, " =>  Parameter shifts set to zero"));
    const std::vector<std::string> sum = summary();
    EXPECT_TRUE(has_line(sum, " ==> RESULTS OF REFINEMENT:"));
    EXPECT_TRUE(has_line(sum, " => No. of fitted parameters:    3"));
    EXPECT_TRUE(has_line(sum, " => Phase No.  1 Toy phase                               P m -3 m            "));
    EXPECT_TRUE(has_line(sum, " =>  No. of reflections for pattern#:   1:     0  ")) << dump(sum);
    EXPECT_TRUE(has_line(sum, std::string(" Fe1    ") + " 0.13281( 195) " + " 0.25000(   0) " + " 0.37500(   0) " +
                                  " 0.469( 62) " + " 0.750(250) " + "   1"));
    EXPECT_TRUE(has_line(messages(), " => Convergence reached at this CYCLE !!!!: CYCLE No.       1"));
    EXPECT_EQ(calls.back(), "bragg 1 1");
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), "write_r_factors 1 1 1 1 M.L.") != calls.end());
}

// Convergence on the last cycle: that cycle's report was the final one, so
// the call after convergence still reports the convergence in the listing
// but does not write the results to the summary a second time.
TEST_F(CycleReport, ConvergenceOnTheLastCycleWritesTheSummaryOnce) {
    oc::output_cycles(3, 0);
    for (int ip = 1; ip <= 3; ++ip) qp::vx(ip) = 0.0f;
    oc::output_cycles(3, 123);
    const std::vector<std::string> sum = summary();
    EXPECT_EQ(std::count(sum.begin(), sum.end(), " ==> RESULTS OF REFINEMENT:"), 1) << dump(sum);
    EXPECT_EQ(std::count(sum.begin(), sum.end(), " => Global user-weigthed Chi2 (Bragg contrib.):  0.250E+01"), 1)
        << dump(sum);
    EXPECT_TRUE(has_line(listing(), " =>  Convergence reached at this CYCLE !!!!"));
    EXPECT_EQ(qp::dvx(1), 0.0f);
}

// Short output: the cycles before the last write no report yet still shift; the last one reports.
TEST_F(CycleReport, ShortOutputReportsOnlyTheLastCycle) {
    qp::ishor = 1;
    oc::output_cycles(1, 0);
    EXPECT_FLOAT_EQ(qp::xl(1, 1), 0.1328125f);
    EXPECT_FLOAT_EQ(qp::valx(1), 0.1328125f);
    EXPECT_FALSE(has_text(listing(), "CYCLE No."));
    oc::output_cycles(3, 0);
    EXPECT_TRUE(has_line(listing(), " => CYCLE No.:    3"));
    EXPECT_TRUE(has_line(summary(), " ==> RESULTS OF REFINEMENT:"));
}

// The steps of other subsystems that a call reaches, by kind of run.
TEST_F(CycleReport, StepsOfOtherSubsystemsFollowTheKindOfRun) {
    struct step_case {
        const char* what;
        int icryg;
        bool optimize;
        int cycle;
        std::vector<std::string> expected;
    };
    const step_case cases[] = {
        {"a profile run", 0, false, 1,
         {"calc_rfac 1", "profilen_further_params 1 1", "write_r_factors 1 1 0 1 L.S.", "bragg 1 1"}},
        {"not a profile run: no R-factor indicators first", 2, false, 1,
         {"profilen_further_params 1 1", "write_r_factors 1 1 0 1 L.S.", "bragg 1 1"}},
        {"the final call of an optimisation: no Bragg R-factors", 0, true, 3,
         {"calc_rfac 1", "profilen_further_params 1 1", "write_r_factors 1 1 1 3 L.S."}},
        {"an optimisation before the final call", 0, true, 2,
         {"calc_rfac 1", "profilen_further_params 1 1", "write_r_factors 1 1 0 2 L.S.", "bragg 1 2"}},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        qp::icryg = c.icryg;
        qp::optimize = c.optimize;
        oc::output_cycles(c.cycle, 0);
        EXPECT_EQ(calls, c.expected);
    }
    // An integrated-intensity pattern that is not Laue data: no indicators, no globals.
    calls.clear();
    qp::icryg = 0;
    qp::optimize = false;
    qi::cry_pat(1) = true;
    oc::output_cycles(1, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"profilen_further_params 1 1", "bragg 1 1"}));
    qi::cry_pat(1) = false;
    // A suppressed phase: no shifts, no lines.
    qp::suppress(1) = true;
    const float x = qp::xl(1, 1);
    oc::output_cycles(1, 0);
    EXPECT_EQ(qp::xl(1, 1), x);
}

// Limits during the cycle: the first value is clamped and listed; without limits in the run nothing is.
TEST_F(CycleReport, LimitsApplyOnlyWhenTheRunHasThem) {
    qp::numpar(1) = 1;
    qp::vlim1(1) = 0.0f;
    qp::vlim2(1) = 0.13f;
    qp::nrell = 0;
    oc::output_cycles(1, 0);
    EXPECT_FLOAT_EQ(qp::xl(1, 1), 0.1328125f);
    EXPECT_FALSE(has_text(listing(), "gone out of limits"));
    qp::xl(1, 1) = 0.125f;
    qp::nrell = 1;
    qp::iana(1) = 1; // left over from the last call: cleared at the start
    oc::output_cycles(2, 0);
    EXPECT_FLOAT_EQ(qp::xl(1, 1), 0.13f);
    EXPECT_FLOAT_EQ(qp::valx(1), 0.13f);
    EXPECT_FLOAT_EQ(qp::dvx(1), 0.0078125f); // the unclamped shift
    const std::vector<std::string> out = listing();
    EXPECT_TRUE(has_line(out, " => WARNING!! the following parameters have gone out of limits!"));
    EXPECT_TRUE(has_line(out, "  -> Parameter no.:   1 Fixed to:     0.1300"));
}

// A layer phase prints the coordinate of its stacking direction in length units.
TEST_F(CycleReport, LayerPhasePrintsTheStackingCoordinateInLength) {
    krsl_crystal_metrics::set_crystal_cell({4, 4, 10}, {90, 90, 90}, qp::cellp(1));
    qp::layert(1) = 3;
    tie(1, 3, 1, 1.0f);
    tie(1, 1, 0, 0.0f);
    qp::xl(1, 3) = 0.25f;
    set_parameter(1, 1.0f / 16777216.0f, 0.0009765625f); // sigma 2^-12, shift 2^-10
    qp::relax(1) = 1.0f;
    oc::output_cycles(3, 0);
    EXPECT_FLOAT_EQ(qp::xl(1, 3), 0.2509765625f); // stored unscaled
    EXPECT_TRUE(has_text(listing(), " 2.50977 0.00977 0.00244 "));
    EXPECT_TRUE(has_text(summary(), " 2.50977( 244) "));
}

// ---- anisotropic and form-factor items ---------------------------------------------------------------

// A beta of an atom with refined form factors is reached by both sections
// and takes its shift once; a form-factor shift beyond 10 is dropped with
// its warnings even in a cycle without report; a shift of exactly 10 stands.
TEST_F(CycleReport, FormFactorItemsTakeTheirShiftOnceAndWildShiftsAreDropped) {
    qp::ianis(1) = 3;
    qp::ishor = 1;
    for (int k = 1; k <= 5; ++k) tie(1, k, 0, 0.0f);
    tie(2, 4, 0, 0.0f);
    qp::xl(1, 13) = 0.002f;
    qp::xl(1, 19) = 1.5f;
    qp::xl(1, 20) = 2.0f;
    tie(1, 13, 1, 1.0f);
    tie(1, 19, 2, 1.0f);
    tie(1, 20, 3, 1.0f);
    set_parameter(1, 1.0e-8f, 0.001f);
    set_parameter(2, 0.01f, -12.5f);
    set_parameter(3, 0.01f, 10.0f);
    qp::relax(2) = 1.0f;
    oc::output_cycles(1, 0);
    EXPECT_FLOAT_EQ(qp::xl(1, 13), 0.003f); // once, not 0.004
    EXPECT_FLOAT_EQ(qp::dvx(1), 0.001f);
    EXPECT_FLOAT_EQ(qp::xl(1, 19), 1.5f);
    EXPECT_EQ(qp::svalx(2), 0.0f);
    EXPECT_EQ(qp::dvx(2), 0.0f);
    EXPECT_FLOAT_EQ(qp::xl(1, 20), 12.0f);
    const std::vector<std::string> out = listing();
    EXPECT_FALSE(has_text(out, "CYCLE No."));
    EXPECT_EQ(std::count(out.begin(), out.end(),
                         " ----> Warning! Some form-factor parameter is undergoing a crazy variation!"),
              1);
    EXPECT_TRUE(has_line(out, "       Program is fixing such parameter to its previous value (s.d. unreliable)"));
    const std::vector<std::string> msg = messages();
    EXPECT_TRUE(has_line(msg, " =>  Warning! A form-factor parameter is undergoing a crazy variation!")) << dump(msg);
}

// The magnetic moment of a multipole atom and the summary betas times 10^4.
TEST_F(CycleReport, MultipoleMomentAndBetasInTheSummary) {
    qp::ianis(1) = 3;
    qp::ntyp(1) = "MULT";
    qp::xl(1, 13) = 0.00123f;
    qp::xl(1, 14) = qp::xl(1, 15) = 0.002f;
    qp::xl(1, 19) = 1.2f;
    qp::xl(1, 21) = 0.3f;
    tie(1, 19, 4, 1.0f);
    tie(1, 21, 5, 1.0f);
    qp::maxs = 5;
    set_parameter(4, 0.0004f, 0.0f);
    set_parameter(5, 0.0001f, 0.0f);
    oc::output_cycles(3, 0);
    const std::vector<std::string> sum = summary();
    EXPECT_TRUE(has_line(sum, "        Magnetic Moment:     1.5000 (+/-     0.0300) Bohr magnetons"));
    EXPECT_TRUE(has_text(sum, " Fe1        12.3    20.0    20.0     0.0     0.0     0.0")) << dump(sum);
    EXPECT_TRUE(has_line(listing(), "    Isotropic temperature factor Uequiv(A**2):   0.0014"));
}

// ---- pattern global parameters ---------------------------------------------------------------------

TEST_F(CycleReport, MicroabsorptionGuardSetsBackOneItemAtATime) {
    struct micro_case {
        const char* what;
        float before[3], shift[3];
        float after[3];
        float mult_after[3];
        int warnings_p0, warnings_negative;
    };
    const micro_case cases[] = {
        {"P0 above 1 and Cp negative: P0 first, then Cp", {0.9f, 0.1f, 0.2f}, {0.3f, -0.3f, 0.0f},
         {0.9f, 0.1f, 0.2f}, {0.5f, 0.5f, 1.0f}, 1, 1},
        {"Cp and Tau negative: only Cp in this cycle", {0.5f, 0.1f, 0.2f}, {0.0f, -0.3f, -0.5f},
         {0.5f, 0.1f, -0.3f}, {1.0f, 0.5f, 1.0f}, 0, 1},
        {"all in range", {0.5f, 0.1f, 0.2f}, {0.25f, 0.25f, 0.25f}, {0.75f, 0.35f, 0.45f}, {1.0f, 1.0f, 1.0f}, 0, 0},
    };
    qp::iglmore(1) = 1;
    qp::maxs = 3;
    for (const micro_case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        for (int j = 0; j < 3; ++j) {
            qp::glb(10 + j, 1) = c.before[j];
            qp::aglb(10 + j, 1) = 1.0f;
            qp::lglb(10 + j, 1) = j + 1;
            set_parameter(j + 1, 0.0001f, c.shift[j]);
        }
        oc::cycle_state_type st;
        st.icycle = 1;
        st.isdone.assign(4, 0);
        oc::global_parameters(1, st);
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(qp::glb(10 + j, 1), c.after[j], 1.0e-6f) << "slot " << 10 + j;
            EXPECT_FLOAT_EQ(qp::aglb(10 + j, 1), c.mult_after[j]) << "slot " << 10 + j;
        }
        const std::vector<std::string> out = listing();
        EXPECT_EQ(std::count(out.begin(), out.end(), " ----> Warning! Microabsorption parameter P0 >1 !"), c.warnings_p0);
        EXPECT_EQ(std::count(out.begin(), out.end(), " ----> Warning! Some microabsorption parameter is negative!"),
                  c.warnings_negative);
    }
}

// A P0 clamped by its limit above 1 goes back to its value before the cycle,
// not to the clamped value minus the unclamped shift.
TEST_F(CycleReport, MicroabsorptionSetBackUndoesAClampedShift) {
    qp::iglmore(1) = 1;
    qp::maxs = 1;
    qp::nrell = 1;
    qp::numpar(1) = 1;
    qp::iana(1) = 0;
    qp::vlim1(1) = 0.0f;
    qp::vlim2(1) = 1.1f;
    qp::glb(10, 1) = 0.9f;
    qp::aglb(10, 1) = 1.0f;
    qp::lglb(10, 1) = 1;
    qp::glb(11, 1) = qp::glb(12, 1) = 0.1f;
    set_parameter(1, 0.0001f, 0.3f);
    oc::cycle_state_type st;
    st.isdone.assign(2, 0);
    oc::global_parameters(1, st);
    EXPECT_FLOAT_EQ(qp::glb(10, 1), 0.9f);
    EXPECT_FLOAT_EQ(qp::aglb(10, 1), 0.5f);
    EXPECT_EQ(st.nout, 1);
}

TEST_F(CycleReport, RefinedWavelengthIsAdoptedOnlyWhenPositive) {
    struct wave_case {
        bool single;
        float shift;
        float lambda1, lambda2;
    };
    const wave_case cases[] = {{true, 0.1f, 1.6f, 1.6f}, {false, 0.1f, 1.6f, 1.544f}, {true, -2.0f, 1.5f, 1.544f}};
    qp::maxs = 1;
    for (const wave_case& c : cases) {
        qp::lamda(1, 1) = 1.5f;
        qp::lamda(2, 1) = 1.544f;
        qp::single_wave(1) = c.single;
        qp::glb(9, 1) = 1.5f;
        qp::aglb(9, 1) = 1.0f;
        qp::lglb(9, 1) = 1;
        set_parameter(1, 0.0001f, c.shift);
        oc::cycle_state_type st;
        st.isdone.assign(2, 0);
        st.print = true;
        oc::global_parameters(1, st);
        EXPECT_FLOAT_EQ(qp::lamda(1, 1), c.lambda1);
        EXPECT_FLOAT_EQ(qp::lamda(2, 1), c.lambda2);
    }
    EXPECT_TRUE(has_text(listing(), " => Refined wavelength (Lambda1):  -0.500000")) << dump(listing());
}

// A refined Dtt1 that comes to carry the time-of-flight calibration, or
// ceases to (ten times the slope of Dtt2 over the 5000 to 20000 us of the
// pattern), changes the factor by which the broadenings become times: the
// listing says so in the cycle of the change, and only then (the results
// moved without a word).
TEST_F(CycleReport, RefinedDtt1ThatChangesWhatCarriesTheCalibrationIsNamed) {
    struct dtt1_case {
        float start, shift;
        int warnings_now_carries, warnings_now_small;
    };
    const dtt1_case cases[] = {
        {10.0f, 6990.0f, 1, 0},   // from 10 beside Dtt2 1 (d 136 A at 20000 us) to 7000
        {7000.0f, -6990.0f, 0, 1}, // back
        {7000.0f, 50.0f, 0, 0},    // an instrument's Dtt1 refined
        {0.0f, 0.5f, 0, 0},        // 0.5 stays small against 2 Dtt2 d
        {0.0f, 7000.0f, 1, 0},     // from Dtt1 0
    };
    qp::ixunit(1) = 1;
    qp::nprof(1) = 9;
    qp::thmin(1) = 5000.0f;
    qp::thmax(1) = 20000.0f;
    qp::maxs = 1;
    for (const dtt1_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.shift);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        qp::glb(2, 1) = qp::dtt1(1) = c.start;
        qp::glb(3, 1) = qp::dtt2(1) = 1.0f;
        qp::aglb(2, 1) = 1.0f;
        qp::lglb(2, 1) = 1;
        set_parameter(1, 0.0001f, c.shift);
        oc::cycle_state_type st;
        st.icycle = 1;
        st.isdone.assign(2, 0);
        oc::global_parameters(1, st);
        EXPECT_FLOAT_EQ(qp::dtt1(1), c.start + c.shift);
        const std::vector<std::string> out = listing();
        auto count = [&](const char* text) {
            return std::count_if(out.begin(), out.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        EXPECT_EQ(count(" => WARNING: The refined Dtt1 of pattern 1 ("), c.warnings_now_carries + c.warnings_now_small)
            << dump(out);
        EXPECT_EQ(count(") now carries the calibration: the sample broadenings are turned into times by Dtt1 alone"),
                  c.warnings_now_carries);
        EXPECT_EQ(count(") is now small against the other terms of the calibration"), c.warnings_now_small);
    }
    qp::lglb(2, 1) = 0;
    qp::thmin(1) = qp::thmax(1) = 0.0f;
}

// Background: the sections of the model in their order; a wild transformation coefficient is reset.
TEST_F(CycleReport, BackgroundSectionsAndTransformationGuard) {
    qp::isbac(1) = -1;
    qp::nbckgd(1) = 1;
    oc::cycle_state_type st;
    st.print = st.final_call = true;
    st.isdone.assign(4, 0);
    oc::global_parameters(1, st);
    const std::vector<std::string> out = listing();
    const auto poly = std::find(out.begin(), out.end(), " => Background Polynomial Parameters ==>");
    const auto debye = std::find(out.begin(), out.end(), " => Background Debye-Parameters ==>");
    ASSERT_NE(poly, out.end());
    ASSERT_NE(debye, out.end());
    EXPECT_LT(poly, debye);
    EXPECT_EQ(std::count(poly, debye, std::string(5, ' ') + " 0.00000E+00 0.00000E+00 0.00000E+00"), 6);

    for (bool refined : {true, false}) {
        SCOPED_TRACE(refined);
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
        qp::isbac(1) = 1;
        qp::nbckgd(1) = 1;
        qp::glb(16, 1) = 0.15f;
        qp::glb(17, 1) = 2.0f;
        qp::lglb(16, 1) = refined ? 1 : 0;
        qp::aglb(16, 1) = refined ? 1.0f : 0.0f;
        set_parameter(1, 0.0001f, 0.0f);
        st.isdone.assign(4, 0);
        oc::global_parameters(1, st);
        EXPECT_FLOAT_EQ(qp::glb(16, 1), refined ? 0.0f : 0.15f);
        const std::vector<std::string> sum = summary();
        const auto head = std::find(sum.begin(), sum.end(), "         a/Sa          b/Sb          c/Sc          d/Sd ");
        ASSERT_NE(head, sum.end());
        ASSERT_GE(sum.end() - head, 4);
        EXPECT_EQ(*(head + 2), std::string("       0.00000       0.00000") + (refined ? "       0.00000" : "       0.15000") +
                                   "       2.00000");
        EXPECT_EQ(*(head + 3), std::string("       0.00000       0.00000") + (refined ? "       0.99990" : "       0.00000") +
                                   "       0.00000");
    }
}

// ---- the Fourier-filtered background ---------------------------------------------------------------

TEST_F(CycleReport, SmoothingCyclesFollowTheWindowAndZeroMeansEveryCycle) {
    struct window_case {
        int window;
        std::vector<int> cycles;
    };
    const window_case cases[] = {{3, {3, 6, 9}}, {-3, {3, 6, 9}}, {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                                 {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    for (const window_case& c : cases) {
        qp::win_cyc(1) = c.window;
        std::vector<int> due;
        for (int cycle = 1; cycle <= 9; ++cycle)
            if (oc::smoothing_due(1, cycle)) due.push_back(cycle);
        EXPECT_EQ(due, c.cycles) << "window " << c.window;
    }
}

TEST_F(CycleReport, FilterResidualLeavesOutTheExcludedRegions) {
    // 20 points from 10.0 in steps of 0.1; residual y - yc - bk = point number.
    for (int i = 1; i <= 20; ++i) {
        qp::y(i, 1) = static_cast<float>(i) + 3.0f;
        qp::yc(i, 1) = 2.0f;
        qp::bk(i, 1) = 1.0f;
    }
    struct region_case {
        const char* what;
        int constant_step;
        std::vector<std::pair<float, float>> regions;
        std::vector<int> zeroed;
    };
    const region_case cases[] = {
        {"none", 1, {}, {}},
        {"a region wholly before the first point is skipped", 1, {{5.0f, 9.5f}}, {}},
        {"a region inside", 1, {{10.3f, 10.52f}}, {4, 5, 6}},
        {"a region over the end ends the scan", 1, {{11.7f, 13.0f}, {10.0f, 10.1f}}, {18, 19, 20}},
        {"variable step: the points found by bisection", 0, {{10.25f, 10.55f}}, {3, 4, 5, 6}},
    };
    for (const region_case& c : cases) {
        SCOPED_TRACE(c.what);
        qp::iconstep(1) = c.constant_step;
        qp::nexcrg(1) = static_cast<int>(c.regions.size());
        for (std::size_t r = 0; r < c.regions.size(); ++r) {
            qp::alow(static_cast<int>(r) + 1, 1) = c.regions[r].first;
            qp::ahigh(static_cast<int>(r) + 1, 1) = c.regions[r].second;
        }
        oc::array1<float> work("work", 1, 40, -1.0f);
        oc::detail::filter_residual(1, work);
        for (int i = 1; i <= 20; ++i) {
            const bool zero = std::find(c.zeroed.begin(), c.zeroed.end(), i) != c.zeroed.end();
            EXPECT_FLOAT_EQ(work(i), zero ? 0.0f : static_cast<float>(i)) << "point " << i;
        }
        EXPECT_EQ(work(21), -1.0f); // beyond the points: untouched
    }
}

// ---- report sections as laid out, line by line -----------------------------------------------------

// The blocks of the gfortran-written fixture (tools/gen_cycle_report_gfortran.f90): name -> lines.
std::map<std::string, std::vector<std::string>> report_blocks() {
    return quelmark_test::fixture_blocks("cycle_report/sections.txt");
}

// The listing without the displacement-ellipsoid blocks of the atoms
// (their own test is in test_qm_util_out).
std::vector<std::string> without_ellipsoids(std::vector<std::string> lines) {
    for (;;) {
        const auto u = std::find(lines.begin(), lines.end(), "    U-Eigen Value (A**2) ----      Eigen vector(Orth. syst.)");
        if (u == lines.end()) return lines;
        auto end = std::find_if(u, lines.end(), [](const std::string& l) {
            return l.rfind("    Isotropic temperature factor Bequiv(A**2): ", 0) == 0;
        });
        end += 2; // and the empty line after it
        if (end != lines.end() && end->rfind("     R.M.S.", 0) == 0) end += 5;
        lines.erase(u - 1, end);
    }
}

TEST_F(CycleReport, GlobalItemsOfA2ThetaPatternAsLaidOut) {
    const auto blocks = report_blocks();
    // Zero, displacement, transparency, wavelength, ratio, microabsorption and one polynomial coefficient.
    const int slots[] = {1, 2, 3, 9, 13, 10, 11, 12, 14};
    const float start[] = {0.25f, 0.5f, -0.25f, 1.5f, 0.5f, 0.25f, 0.5f, 0.75f, 100.125f};
    qp::maxs = 9;
    for (int i = 0; i < 9; ++i) {
        qp::glb(slots[i], 1) = start[i];
        qp::aglb(slots[i], 1) = 1.0f;
        qp::lglb(slots[i], 1) = i + 1;
        set_parameter(i + 1, 0.00390625f, 0.125f); // sigma 0.0625, shift 0.125
    }
    qp::relax(4) = 1.0f;
    qp::iglmore(1) = 1;
    oc::taf(1) = "L.S.";
    oc::cycle_state_type st;
    st.icycle = 3;
    st.print = st.final_call = true;
    st.isdone.assign(10, 0);
    oc::global_parameters(1, st);
    EXPECT_EQ(listing(), blocks.at("A listing")) << dump(listing());
    EXPECT_EQ(summary(), blocks.at("A summary")) << dump(summary());
    EXPECT_EQ(calls, (std::vector<std::string>{"write_r_factors 1 1 1 3 L.S."}));
}

TEST_F(CycleReport, BackgroundSectionsOfEveryModelAsLaidOut) {
    const auto blocks = report_blocks();
    struct model_case {
        const char* block; // "" for a model without a section
        int isbac, nbckgd;
        bool interpolated;
        int iglmore, profiles;
    };
    const model_case cases[] = {
        {"interpolation", 1, 3, true, 0, 0},   {"poly12", -1, 3, false, 0, 0},  {"debye", -1, 1, false, 0, 0},
        {"fourier", -1, 4, false, 0, 0},       {"chebyshev", -1, 5, false, 0, 0}, {"user", -1, 2, false, 2, 2},
        {"transform", 1, 1, false, 0, 0},      {"", -1, 2, false, 0, 0},
    };
    for (int j = 1; j <= qp::NGL; ++j) {
        qp::glb(j, 1) = static_cast<float>(j);
        oc::sy(j) = static_cast<float>(j) / 100.0f;
        oc::sz(j) = static_cast<float>(j) / 1000.0f;
    }
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.block);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
        qp::isbac(1) = c.isbac;
        qp::nbckgd(1) = c.nbckgd;
        qp::brefint(1) = c.interpolated;
        qp::iglmore(1) = c.iglmore;
        qp::nbk_pr(1) = c.profiles;
        oc::cycle_state_type st;
        st.print = st.final_call = true;
        oc::background_parameters(1, st);
        const std::string name(c.block);
        EXPECT_EQ(listing(), name.empty() ? std::vector<std::string>{} : blocks.at("B " + name + " listing"))
            << dump(listing());
        EXPECT_EQ(summary(), name.empty() ? std::vector<std::string>{} : blocks.at("B " + name + " summary"))
            << dump(summary());
    }
}

// Betas of two atoms, then the form-factor items: a multipole atom with
// refined items whose betas are listed again (n_t 5), and a dipole atom
// with fixed items.
TEST_F(CycleReport, AnisotropicAndFormFactorItemsAsLaidOut) {
    const auto blocks = report_blocks();
    qp::ianis(1) = 3;
    qp::maxs = 4;
    set_parameter(4, 1.0f / 4194304.0f, 0.0009765625f); // sigma 2^-11, shift 2^-10
    qp::relax(2) = 1.0f;
    for (int iat = 1; iat <= 2; ++iat)
        for (int k = 13; k <= 80; ++k) qp::xl(iat, k) = static_cast<float>(k) / 100.0f;
    for (int k = 13; k <= 80; ++k) tie(1, k, 4, 1.0f);
    qp::ntyp(1) = "MULT";
    qp::n_t(1) = 5;
    qp::ntyp(2) = "DIPO";
    oc::cycle_state_type st;
    st.print = st.final_call = true;
    st.isdone.assign(5, 0);
    oc::anisotropic_parameters(1, 1, st, false);
    EXPECT_EQ(without_ellipsoids(listing()), blocks.at("C listing")) << dump(listing());
    EXPECT_EQ(summary(), blocks.at("C summary")) << dump(summary());
    EXPECT_FLOAT_EQ(qp::xl(1, 13), 0.13f + 0.0009765625f); // once
}

// In a rigid-body phase (jbt 4) the form-factor items of atoms with n_t
// below 4 are left alone; any other phase kind, and jbt -4, shifts them.
TEST_F(CycleReport, FormFactorItemsOfRigidBodyAtomsBelowFourAreSkippedOnlyInJbtFour) {
    struct skip_case {
        int jbt, n_t;
        bool shifted;
    };
    const skip_case cases[] = {{4, 0, false}, {4, 3, false}, {4, 4, true}, {-4, 0, true}, {0, 0, true}};
    qp::ianis(1) = 3;
    qp::maxs = 4;
    set_parameter(4, 0.0001f, 0.25f);
    qp::relax(2) = 1.0f;
    tie(1, 19, 4, 1.0f);
    for (const skip_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "jbt " << c.jbt << " n_t " << c.n_t);
        qp::jbt(1) = c.jbt;
        qp::n_t(1) = c.n_t;
        qp::xl(1, 19) = 1.0f;
        oc::cycle_state_type st;
        st.isdone.assign(5, 0);
        oc::anisotropic_parameters(1, 1, st, false);
        EXPECT_FLOAT_EQ(qp::xl(1, 19), c.shifted ? 1.25f : 1.0f);
    }
}

// The whole smoothing step: without a window the filtered residual comes
// back as itself, so the background takes up y - yc outside the excluded
// region and keeps its value inside.
TEST_F(CycleReport, FourierFilterWithoutWindowGivesTheResidualToTheBackground) {
    for (int i = 1; i <= 20; ++i) {
        qp::y(i, 1) = 10.0f + static_cast<float>(i);
        qp::yc(i, 1) = 2.0f;
        qp::bk(i, 1) = 3.0f;
    }
    qp::nexcrg(1) = 1;
    qp::alow(1, 1) = 10.3f;
    qp::ahigh(1, 1) = 10.52f; // points 4, 5, 6
    qp::fwindow(1) = 0.0f;
    qp::win_cyc(1) = 2;
    qp::isbac(1) = -1;
    qp::nbckgd(1) = 2;
    oc::output_cycles(1, 0); // not a smoothing cycle
    EXPECT_EQ(qp::bk(1, 1), 3.0f);
    oc::output_cycles(2, 0);
    for (int i = 1; i <= 20; ++i) {
        const bool excluded = i >= 4 && i <= 6;
        EXPECT_NEAR(qp::bk(i, 1), excluded ? 3.0f : 8.0f + static_cast<float>(i), 1.0e-4f) << "point " << i;
    }
}

// A rigid-body phase: the first eight items of an atom with orientation
// angles in radians (ikv 1, internal angles stored as given: imagr 1) and
// of an atom listed as stored (ikv 0), then their internal items.
TEST_F(CycleReport, RigidBodyAtomsAndInternalItemsAsLaidOut) {
    const auto blocks = report_blocks();
    qp::jbt(1) = 4;
    qp::ianis(1) = 1;
    qp::jcontr(1, 1) = 1;
    qp::maxs = 4;
    set_parameter(4, 1.0f / 4194304.0f, 0.0009765625f); // sigma 2^-11, shift 2^-10
    qp::relax(1) = qp::relax(2) = 1.0f;
    for (int iat = 1; iat <= 2; ++iat)
        for (int k = 1; k <= 15; ++k) {
            tie(iat, k, iat == 1 ? 4 : 0, iat == 1 ? 1.0f : 0.0f);
            qp::xl(iat, k) = static_cast<float>(k) / 100.0f;
        }
    qp::ikv(1) = 1;
    qp::imagr(1) = 1;
    qp::ikv(2) = qp::imagr(2) = 0;
    oc::cycle_state_type st;
    st.print = st.final_call = true;
    st.isdone.assign(5, 0);
    bool spherical = true, marked = true;
    oc::atom_parameters(1, 1, st, spherical, marked);
    EXPECT_FALSE(spherical);
    EXPECT_FALSE(marked);
    oc::anisotropic_parameters(1, 1, st, marked);
    EXPECT_EQ(listing(), blocks.at("D listing")) << dump(listing());
    EXPECT_EQ(summary(), blocks.at("D summary")) << dump(summary());
}

// The conversion constants of a time-of-flight pattern with thermal and
// epithermal regions, and of an energy pattern; no displacement lines.
TEST_F(CycleReport, ConversionConstantsOfTimeOfFlightAndEnergyAsLaidOut) {
    const auto blocks = report_blocks();
    struct unit_case {
        const char* block;
        int ixunit, nprof;
    };
    const unit_case cases[] = {{"tof", 1, 10}, {"energy", 2, 0}};
    qp::isbac(1) = -1;
    qp::nbckgd(1) = 2; // the filtered background: no section
    qp::maxs = 1;
    qp::relax(4) = 1.0f;
    qp::dtt1_i(1) = 1000.0f;
    qp::dtt2_i(1) = 2000.0f;
    qp::dtt_1overd_i(1) = 3000.0f;
    qp::dtt1t_i(1) = 4000.0f;
    qp::dtt2t_i(1) = 5000.0f;
    oc::taf(1) = "L.S.";
    for (const unit_case& c : cases) {
        SCOPED_TRACE(c.block);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
        qp::ixunit(1) = c.ixunit;
        qp::nprof(1) = c.nprof;
        for (int j = 1; j <= 8; ++j) {
            qp::glb(j, 1) = static_cast<float>(j) + 0.5f;
            qp::aglb(j, 1) = 1.0f;
            qp::lglb(j, 1) = 1;
        }
        set_parameter(1, 0.00390625f, 0.1f); // sigma 0.0625, shift 0.1
        oc::cycle_state_type st;
        st.print = st.final_call = true;
        st.isdone.assign(2, 0);
        oc::global_parameters(1, st);
        const std::string name(c.block);
        EXPECT_EQ(listing(), blocks.at("E " + name + " listing")) << dump(listing());
        EXPECT_EQ(summary(), blocks.at("E " + name + " summary")) << dump(summary());
        EXPECT_FLOAT_EQ(qp::dtt1(1), qp::glb(2, 1) + 1000.0f);
        EXPECT_FLOAT_EQ(qp::dtt2(1), qp::glb(3, 1) + 2000.0f);
        if (c.ixunit == 1) {
            EXPECT_FLOAT_EQ(qp::dtt_1overd(1), qp::glb(4, 1) + 3000.0f);
            EXPECT_FLOAT_EQ(qp::dtt1t(1), qp::glb(5, 1) + 4000.0f);
            EXPECT_FLOAT_EQ(qp::dtt2t(1), qp::glb(6, 1) + 5000.0f);
        }
    }
}

// The run-parameter records of a cycle: written by the final call only,
// in the order of the report (phase, its atoms, the pattern's globals and
// background), and only when the run asks for the file.
TEST_F(CycleReport, RunParameterRecordsComeFromTheFinalCallInReportOrder) {
    struct rpa_case {
        int jcil, cycle, code;
        std::vector<std::string> tags;
    };
    const std::vector<std::string> all = {"PHAS", "SPGR", "NATM", "COND", "ATOM", "SIGM", "ATOM",
                                          "SIGM", "ZERO", "BACK", "SIGM"};
    const rpa_case cases[] = {{1, 1, 0, {}}, {1, 3, 0, all}, {1, 1, 123, all}, {0, 3, 0, {}}};
    for (const rpa_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "jcil " << c.jcil << " cycle " << c.cycle << " code " << c.code);
        ASSERT_EQ(krsl_text_records::open_unit(2, path("toy.rpa"), "replace"), 0);
        qp::jcil = c.jcil;
        oc::output_cycles(c.cycle, c.code);
        krsl_text_records::close_unit(2);
        std::vector<std::string> tags;
        for (const std::string& l : file_lines("toy.rpa")) tags.push_back(l.substr(0, 4));
        EXPECT_EQ(tags, c.tags) << dump(file_lines("toy.rpa"));
    }
}

// A standard deviation of 1 or more is kept in svalx and reported as 0.999999.
TEST_F(CycleReport, SigmaOfOneOrMoreIsReportedJustBelowOne) {
    set_parameter(1, 0.5625f, 0.0f); // x of Fe1, multiplier 2: sigma 1.5
    set_parameter(2, 2.25f, 0.0f);   // B of O1: sigma 1.5
    oc::output_cycles(3, 0);
    EXPECT_FLOAT_EQ(qp::svalx(1), 1.5f);
    EXPECT_FLOAT_EQ(qp::svalx(2), 1.5f);
    const std::vector<std::string> out = listing();
    EXPECT_TRUE(has_text(out, " Fe1      0.12500 0.00000 1.00000 ")) << dump(out);
    const std::vector<std::string> sum = summary();
    EXPECT_TRUE(has_text(sum, " Fe1     0.12500(****) ")) << dump(sum);
    EXPECT_TRUE(has_text(sum, " 0.750(999) ")) << dump(sum);
}

} // namespace
