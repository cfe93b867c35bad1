// The integrated-intensity agreement factors of the cycle results
// (integ_output) on small models: the factors of one phase against a hand
// calculation, a group of overlapping powder reflections compared once, the
// largest deviation kept per phase, the threshold, a reflection without a
// scale code and the half-wavelength contamination, domain fractions,
// satellites, flipping ratios and magnetic classes, and the weighting
// scheme 3 of a multiphase pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Output_Cycles_Integ.h"
#include "sxtal_mphas/QM_Output_Cycles_Integ_Report.h"
#include "calc/QM_Profil.h"
#include "refinement/engine_support.h"
#include "refinement/phase_step_support.h"
#include "library/test_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;
namespace ktr = krsl_text_records;

using quelmark_test::PhaseStep;

// ---- integrated-intensity agreement factors ----------------------------------------------------

class IntegFactors : public PhaseStep {
protected:
    void SetUp() override {
        PhaseStep::SetUp();
        qi::cry_pat(1) = true;
        qp::nphase = 2;
        clear_phase(2);
        qp::jcontr(2, 1) = 1;
        for (int ph = 1; ph <= 2; ++ph) {
            qp::par(ph, 1, 1) = 1.0f;
            qp::n_domains(ph) = qp::nvk(ph) = qp::ipow(ph, 1) = qp::itypdata(ph, 1) = 0;
            qp::gshubnikov(ph) = false;
            qp::rmub(ph, 1) = 0.0f;
            qp::rmuc(ph, 1) = 0.0f;
            qp::q_i2(ph, 1) = 0.0f;
            qp::npari(ph) = 0;
        }
        qp::iwgt(1) = 0;
        qp::lst2(1) = 0;
        qp::icryg = 0;
        reports.clear();
        oc::integ_stages.report = [this](int n, int ph, int mode, int cycle) {
            reports.push_back({n, ph, mode, cycle});
        };
    }
    // Reflection r of the pattern: calculated ff (corr 1, scale code 1), observation and sigma.
    static void reflection(int r, float ff, float obs, float sigma, int code = 1) {
        qp::ff(r, 1) = ff;
        qp::corr(r, 1) = 1.0f;
        qp::fobs(r, 1) = obs;
        qp::sigm(r, 1) = sigma;
        qp::icod(r, 1) = code;
        qp::ihkl(r, 1) = 0;
        qp::refs(r, 4, 1) = 0.1f * static_cast<float>(r);
    }
    static void denominators(int ph) {
        // As the reader fills them: sums of the observed amplitudes and values.
        int before = 0;
        for (int p = 1; p <= ph; ++p) before += qp::nobs(p, 1);
        float s1 = 0, s2 = 0;
        for (int r = qp::maxreflx - before + 1; r <= qp::maxreflx - before + qp::nobs(ph, 1); ++r) {
            if (qp::fobs(r, 1) < 0.0f) continue;
            s1 += std::sqrt(qp::fobs(r, 1));
            s2 += qp::fobs(r, 1);
        }
        qp::sumif(ph, 1) = s1;
        qp::sumif2(ph, 1) = s2;
    }
    std::vector<std::array<int, 4>> reports;
    krsl_test::scoped_value<oc::integ_stages_type> keep_stages_{oc::integ_stages};
};

TEST_F(IntegFactors, FactorsOfOnePhaseAgreeWithAHandCalculation) {
    // Phase 1 owns the last three reflections: 398, 399, 400.
    qp::nphase = 1;
    qp::nobs(1, 1) = 3;
    qp::nobserv(1, 1) = 3;
    qp::npari(1) = 1;
    reflection(400, 100.0f, 110.0f, 5.0f); // D = 10
    reflection(399, 64.0f, 60.0f, 4.0f);   // D = -4
    reflection(398, 25.0f, 2.0f, 3.0f);    // below 1 sigma when rmub = 1: excluded
    qp::rmub(1, 1) = 1.0f;
    denominators(1);
    oc::integ_output(1, 1, 0, 3);
    // Counted: 400 and 399.  SRF = |sqrt(110) - 10| + |sqrt(60) - 8|, SRF2 = 14,
    // SW = 100/25 + 16/16 = 5, sumif2w = 110^2/25 + 60^2/16.
    const float srf = std::fabs(std::sqrt(110.0f) - 10.0f) + std::fabs(std::sqrt(60.0f) - 8.0f);
    const float sumif = std::sqrt(110.0f) + std::sqrt(60.0f) + std::sqrt(2.0f);
    const auto& f = oc::integ_factors;
    EXPECT_EQ(f.neff, 2);
    EXPECT_NEAR(f.rf, 100.0f * srf / sumif, 1.0e-4f);
    EXPECT_NEAR(f.rf2, 100.0f * 14.0f / 172.0f, 1.0e-4f);
    EXPECT_NEAR(f.rf2w, 100.0f * std::sqrt(5.0f / (12100.0f / 25.0f + 3600.0f / 16.0f)), 1.0e-4f);
    EXPECT_FLOAT_EQ(f.chi2, 5.0f / 2.0f);
    EXPECT_FLOAT_EQ(qp::q_i2(1, 1), 2.5f);
    EXPECT_FLOAT_EQ(qp::chi2(1), 2.5f);
    EXPECT_FLOAT_EQ(qp::r_braggs(1, 1), f.rf2);
    EXPECT_FLOAT_EQ(oc::maxdelt(1, 1), 2.0f); // |10| / 5
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::array<int, 4>{1, 1, 0, 3}));
    // The silent mode reports nothing; rmuc above 0.9 with the previous chi2
    // of 2.5 divides the chi2 by 2.5 and leaves RF2w unchanged.
    qp::rmuc(1, 1) = 1.0f;
    const float rf2w = f.rf2w;
    oc::integ_output(1, 1, 2, 3);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FLOAT_EQ(oc::integ_factors.chi2, 1.0f);
    EXPECT_NEAR(oc::integ_factors.rf2w, rf2w, 1.0e-4f);
}

TEST_F(IntegFactors, GroupOfOverlappingPowderReflectionsIsComparedOnce) {
    // Two members (negative observations) before their carrier: one
    // comparison of the carrier's observation with the sum of three values.
    // Single-crystal data (Ipow 0: reflections of twin domains, or of two
    // phases, measured on one spot) group the same way, as the fit forms
    // its observations: the factors compare what was fitted.
    for (const int ipow : {2, -2, 1, 0}) {
        SCOPED_TRACE(ipow);
        qp::nphase = 1;
        qp::nobs(1, 1) = 3;
        qp::nobserv(1, 1) = 2;
        qp::ipow(1, 1) = ipow;
        reflection(400, 10.0f, -1.0f, 1.0f);
        reflection(399, 20.0f, -1.0f, 1.0f);
        reflection(398, 30.0f, 64.0f, 2.0f);
        qp::sumif(1, 1) = 8.0f;
        qp::sumif2(1, 1) = 64.0f;
        oc::integ_output(1, 1, 2, 1);
        EXPECT_EQ(oc::integ_factors.neff, 1);
        EXPECT_NEAR(oc::integ_factors.rf2, 100.0f * 4.0f / 64.0f, 1.0e-4f);
        EXPECT_NEAR(oc::integ_factors.rf, 100.0f * (std::sqrt(64.0f) - std::sqrt(60.0f)) / 8.0f, 1.0e-3f);
        EXPECT_FLOAT_EQ(oc::integ_factors.chi2, 16.0f / 4.0f / 2.0f);
    }
}

TEST_F(IntegFactors, EachPhaseKeepsItsOwnLargestDeviation) {
    // Phase 1 (reflections 399-400) fits badly, phase 2 (397-398) well; the
    // mode-0 call for phase 2 comes last and must not replace the maximum of phase 1.
    qp::nobs(1, 1) = 2;
    qp::nobs(2, 1) = 2;
    for (int ph = 1; ph <= 2; ++ph) qp::nobserv(ph, 1) = 2;
    reflection(400, 100.0f, 150.0f, 5.0f); // 10 sigma
    reflection(399, 100.0f, 100.0f, 5.0f);
    reflection(398, 100.0f, 101.0f, 5.0f); // 0.2 sigma
    reflection(397, 100.0f, 100.0f, 5.0f);
    denominators(1);
    denominators(2);
    oc::integ_output(1, 1, 0, 1);
    oc::integ_output(1, 2, 0, 1);
    EXPECT_FLOAT_EQ(oc::maxdelt(1, 1), 10.0f);
    EXPECT_FLOAT_EQ(oc::maxdelt(2, 1), 0.2f);
    // The chi2 of the pattern is that of the phase treated last.
    EXPECT_FLOAT_EQ(qp::chi2(1), qp::q_i2(2, 1));
    EXPECT_FLOAT_EQ(qp::q_i2(1, 1), 100.0f / 2.0f);
}

TEST_F(IntegFactors, AllReflectionsBelowTheThresholdGiveZeroFactors) {
    qp::nphase = 1;
    qp::nobs(1, 1) = 2;
    qp::nobserv(1, 1) = 2;
    reflection(400, 10.0f, 1.0f, 1.0f);
    reflection(399, 10.0f, 2.0f, 1.0f);
    qp::rmub(1, 1) = 3.0f;
    denominators(1);
    oc::integ_output(1, 1, 0, 1);
    EXPECT_EQ(oc::integ_factors.neff, 0);
    EXPECT_EQ(oc::integ_factors.rf, 0.0f);
    EXPECT_EQ(oc::integ_factors.rf2, 0.0f);
    EXPECT_EQ(oc::integ_factors.chi2, 0.0f);
    EXPECT_EQ(oc::maxdelt(1, 1), 0.0f);
}

// A pattern with point rows for every reflection index, so that the second
// scale code (iww) of a reflection can be stored.
class IntegFactorsWide : public IntegFactors {
protected:
    void SetUp() override {
        IntegFactors::SetUp();
        make_pattern(420, 10.0f, 0.1f, 40);
        qi::cry_pat(1) = true;
        qp::nphase = 1;
        clear_phase(1);
        qp::jcontr(1, 1) = 1;
        qp::par(1, 1, 1) = 1.0f;
        qp::iwgt(1) = 0;
        ASSERT_GE(qp::iww.ubound(1), qp::maxreflx);
    }
};

TEST_F(IntegFactorsWide, ReflectionWithoutScaleCodeAndTheHalfWavelengthContamination) {
    // Reflections 400 (scale code 1), 399 (code 0, second code 2, a member of
    // the group carried by 398) and 398 (code 1).  The partners of the
    // half-wavelength contamination lie below the block of the three: 396,
    // 395, 394 in processing order (each of them has a lambda/2 code).
    struct half_case {
        const char* what;
        float lambda2; // par slot 35
        int neff;
        float srf2; // sum of |Io - G| over the counted carriers
        float srf;  // sum of |Fo - sqrt(G)|
    };
    const half_case cases[] = {
        // 400: 100 + 0.1 x 20 = 102 against 110; 399: 0.5 x 50 = 25 joins 398: 30, so 55 against 60.
        {"contamination above 1e-4: the member takes the scale of its second code", 0.1f, 2, 13.0f,
         (std::sqrt(110.0f) - std::sqrt(102.0f)) + (std::sqrt(60.0f) - std::sqrt(55.0f))},
        // 400: 100 against 110; 399 is calculated as 0, so 30 against 60.
        {"no contamination: the reflection without scale code is calculated as 0", 0.0f, 2, 40.0f,
         (std::sqrt(110.0f) - 10.0f) + (std::sqrt(60.0f) - std::sqrt(30.0f))},
    };
    for (const half_case& c : cases) {
        SCOPED_TRACE(c.what);
        qp::nobs(1, 1) = 3;
        qp::nobserv(1, 1) = 3;
        qp::ipow(1, 1) = 2;
        qp::par(1, 2, 1) = 0.5f;
        qp::par(1, 35, 1) = c.lambda2;
        reflection(400, 100.0f, 110.0f, 5.0f);
        reflection(399, 50.0f, -1.0f, 1.0f, 0);
        qp::iww(399, 1) = 2;
        reflection(398, 30.0f, 60.0f, 2.0f);
        // Each reflection with a lambda/2 code takes the next partner slot.
        qp::iww(400, 1) = qp::iww(398, 1) = 1;
        for (int q = 394; q <= 397; ++q) {
            qp::corr(q, 1) = 1.0f;
            qp::ff(q, 1) = q == 396 ? 20.0f : 0.0f;
        }
        qp::sumif(1, 1) = 100.0f;
        qp::sumif2(1, 1) = 100.0f;
        oc::integ_output(1, 1, 2, 1);
        EXPECT_EQ(oc::integ_factors.neff, c.neff);
        EXPECT_NEAR(oc::integ_factors.rf2, c.srf2, 1.0e-4f);
        EXPECT_NEAR(oc::integ_factors.rf, c.srf, 1.0e-4f);
    }
    // A reflection without scale code that carries its own observation is
    // calculated but never counted.
    qp::par(1, 35, 1) = 0.1f;
    qp::nobs(1, 1) = 1;
    reflection(400, 50.0f, 40.0f, 1.0f, 0);
    qp::iww(400, 1) = 2;
    oc::integ_output(1, 1, 2, 1);
    EXPECT_EQ(oc::integ_factors.neff, 0);
    EXPECT_EQ(oc::integ_factors.rf2, 0.0f);
}

TEST_F(IntegFactors, DomainFractionsSatellitesFlippingRatiosAndMagneticClasses) {
    // Two twin domains: fraction 1 in slot 2, fraction 2 completes the sum to
    // 1; scale of the phase 2.  Reflection 400 (domain 1, fundamental) has
    // the scale 2 x 0.25, 399 (domain 2, satellite of vector 1) 2 x 0.75.
    qp::nphase = 1;
    qp::nobs(1, 1) = 2;
    qp::nobserv(1, 1) = 3;
    qp::n_domains(1) = 2;
    qp::nvk(1) = 1;
    qp::par(1, 1, 1) = 2.0f;
    qp::par(1, 2, 1) = 0.25f;
    reflection(400, 100.0f, 60.0f, 1.0f, 1);  // G = 50, D = 10
    reflection(399, 100.0f, 130.0f, 1.0f, 2); // G = 150, D = -20
    qp::ihkl(399, 1) = 1;
    qp::sumif(1, 1) = qp::sumif2(1, 1) = 100.0f;
    qp::sumif_f(1, 1) = qp::sumif2_f(1, 1) = 10.0f;
    qp::sumif_s(1, 1) = qp::sumif2_s(1, 1) = 20.0f;
    oc::integ_output(1, 1, 2, 1);
    const auto& f = oc::integ_factors;
    EXPECT_NEAR(f.rf2, 30.0f, 1.0e-4f);
    EXPECT_NEAR(f.rf2_f, 100.0f * 10.0f / 10.0f, 1.0e-4f);
    EXPECT_NEAR(f.rf2_s, 100.0f * 20.0f / 20.0f, 1.0e-4f);
    // Unit weights: the weighted sums of the fundamental and the satellite set.
    EXPECT_FLOAT_EQ(qp::sumif2w_f(1, 1), 3600.0f);
    EXPECT_FLOAT_EQ(qp::sumif2w_s(1, 1), 16900.0f);
    EXPECT_NEAR(f.rf2w_s, 100.0f * std::sqrt(400.0f / 16900.0f), 1.0e-3f);
    EXPECT_FLOAT_EQ(f.chi2, 500.0f / 3.0f);

    // Flipping ratios: the weighted denominator is the sum of w (R - 1)^2.
    qp::n_domains(1) = 0;
    qp::nvk(1) = 0;
    qp::par(1, 1, 1) = 1.0f;
    qp::itypdata(1, 1) = 2;
    qp::sumflip(1, 1) = 4.0f;
    qp::sumflipw(1, 1) = 0.5f; // below 1: divided by 1
    reflection(400, 1.5f, 1.25f, 0.5f); // D = -0.25, w = 4
    reflection(399, 0.5f, 0.75f, 0.5f); // D = 0.25
    oc::integ_output(1, 1, 2, 1);
    EXPECT_FLOAT_EQ(qp::sumif2w(1, 1), 4.0f * 0.0625f * 2.0f);
    EXPECT_NEAR(f.rflip, 100.0f * 0.5f / 4.0f, 1.0e-4f);
    EXPECT_NEAR(f.rflipw, 100.0f * std::sqrt(0.5f), 1.0e-3f);
    qp::itypdata(1, 1) = 0;

    // A magnetic-space-group phase: RF by class (nuclear, pure magnetic, mixed).
    qp::gshubnikov(1) = true;
    qp::nobs(1, 1) = 3;
    reflection(400, 100.0f, 121.0f, 1.0f); // nuclear: |11 - 10| / 11
    reflection(399, 16.0f, 25.0f, 1.0f);   // pure magnetic: |5 - 4| / 5
    reflection(398, 9.0f, 4.0f, 1.0f);     // mixed: |2 - 3| / 2
    qp::ihkl(399, 1) = 1;
    qp::ihkl(398, 1) = 2;
    oc::integ_output(1, 1, 2, 1);
    EXPECT_NEAR(qp::r_nucs(1, 1), 100.0f / 11.0f, 1.0e-3f);
    EXPECT_NEAR(qp::r_pmags(1, 1), 100.0f / 5.0f, 1.0e-3f);
    EXPECT_NEAR(qp::r_mags(1, 1), 100.0f / 2.0f, 1.0e-3f);
    EXPECT_NEAR(f.rf2_class[2], 100.0f * 5.0f / 4.0f, 1.0e-3f);
    qp::gshubnikov(1) = false;
}

TEST_F(IntegFactors, WeightingSchemeThreeWithoutExponentAndAMultiphasePatternGoesWhole) {
    qp::nphase = 1;
    qp::nobs(1, 1) = 1;
    qp::nobserv(1, 1) = 2;
    qp::iwgt(1) = 3;
    qp::wght(1) = {false, 0.1f, 0.5f, 0.0f, 2.0f, 0.0f, 1.0f};
    reflection(400, 40.0f, 50.0f, 2.0f);
    denominators(1);
    oc::integ_output(1, 1, 2, 1);
    // V = 4 + 2 + (0.1 * 50)^2 + 0.5 * 50 = 56, Q = 1; N - P = 2.
    EXPECT_NEAR(oc::integ_factors.chi2, 100.0f / 56.0f / 2.0f, 1.0e-5f);
    // A multiphase pattern goes whole to the multiphase report, which the
    // built stages hold.
    EXPECT_TRUE(static_cast<bool>(oc::built_integ_stages().integ_output_mp));
    std::vector<std::array<int, 3>> mp_calls;
    oc::integ_stages.integ_output_mp = [&](int n, int mode, int icycle) { mp_calls.push_back({n, mode, icycle}); };
    qi::cry_mphas(1) = true;
    oc::integ_output(1, 1, 0, 4);
    qi::cry_mphas(1) = false;
    oc::integ_stages = oc::built_integ_stages();
    ASSERT_EQ(mp_calls.size(), 1u);
    EXPECT_EQ(mp_calls[0], (std::array<int, 3>{1, 0, 4}));
}

} // namespace
