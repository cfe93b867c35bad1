// Tests of the integrated-intensity refinement: anglesite PbSO4 (P n m a)
// with the neutron F^2 of the cctbx fixture
// (tests/fixtures/structure_factors/structure_factors_cctbx.txt) as the
// reference of the calculated values; the agreement factors of a table of
// five reflections by hand; a summation group; twin-domain fractions; the
// lambda/2 term and the slots of two phases, and that of a superspace
// reflection (the reflection 2H); SHELXL's weights; every
// derivative path against central differences and the normal equations
// against a dense recomputation; the set-up checks and the scale estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "single_xtal/QM_Single_Xtal.h"
#include "sxtal_mphas/QM_SXtal_Mphas.h"
#include "cycles/QM_Output_Cycles_Integ.h"
#include "sxtal_mphas/QM_Output_Cycles_Integ_Report.h"
#include "sfac/QM_Structure_Factors.h"
#include "refinement/structure_factor_support.h"
#include "refinement/engine_support.h"
#include "refinement/superspace_phase_support.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "magnetic/QM_Sim_Anl_Fast.h"
#include "model/QM_Cellx.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsx = qm_single_xtal;
namespace oc = qm_output_cycles;
namespace m3d = krsl_math_3d;

int sx_pack(int h, int k, int l) { return (h + 128) * 65536 + (k + 128) * 256 + (l + 128); }

class SxIntegTest : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 120;
        qp::maxparam = 40;
        qp::maxoverl = 4;
        qp::maxreflx = 60;
        qp::allocate_arrays();
        reset_structure_model();
        phases = cctbx_phases();
        pb = phases[2];
        ASSERT_EQ(pb.name, "PbSO4");
        qp::nphase = 1;
        qp::maxs = 0;
        qp::domains = false;
        setup_phase(1);
        qi::cry_pat(1) = true;
        qi::cry_mphas(1) = false;
        qp::ixunit(1) = 0;
        qp::iwgt(1) = 0;
        qp::w_pat(1) = 1.0f;
        qp::lst2(1) = 0;
        qp::pl_prf(1) = 0;
        qp::icycle_c = 2;
        qp::jlkh(1) = 0;
        for (int k = 1; k <= qp::maxparam; ++k) {
            qp::vx(k) = 0.0f;
            for (int j = 1; j <= qp::maxparam; ++j) qp::rjac(k, j) = 0.0f;
        }
        oc::integ_stages.report = [](int, int, int, int) {};
    }
    void TearDown() override {
        oc::integ_stages = oc::built_integ_stages();
        qp::domains = false;
        structure_factor_test::TearDown();
    }
    void setup_phase(int f) {
        build_phase(pb, true, f);
        for (int k = 1; k <= qp::MPAR; ++k) {
            qp::par(f, k, 1) = 0.0f;
            qp::lpar(f, k, 1) = 0;
        }
        qp::par(f, 1, 1) = 10.0f;
        qp::par(f, 6, 1) = 1.0f / (8.4797f * 8.4797f);
        qp::par(f, 7, 1) = 1.0f / (5.3988f * 5.3988f);
        qp::par(f, 8, 1) = 1.0f / (6.9593f * 6.9593f);
        qp::irf(f, 1) = 4;
        qp::jtyp(f, 1) = 1;
        qp::r_lambda(f, 1) = 0.84f;
        qp::rmua(f, 1) = 1.0f;
        qp::rmub(f, 1) = 0.0f;
        qp::rmuc(f, 1) = 0.0f;
        qp::q_i2(f, 1) = 0.0f;
        qp::n_domains(f) = qp::nph_magdom(f) = qp::iextinc(f) = qp::nvk(f) = 0;
        qp::itypdata(f, 1) = qp::ipow(f, 1) = 0;
        qp::sup_spc(f) = false;
        qp::jcontr(f, 1) = 1;
        qp::npari(f) = 0;
        qp::nobs(f, 1) = 0;
    }
    // Reflection k of the fixture (0-based) at slot r with the observation, sigma and code.
    void reflection(int r, int k, float obs, float sigma, int code = 1, int half = 0) {
        const auto& x = pb.refl[static_cast<std::size_t>(k)];
        qp::irefs(r, 1) = sx_pack(static_cast<int>(x.h), static_cast<int>(x.k), static_cast<int>(x.l));
        qp::fobs(r, 1) = obs;
        qp::sigm(r, 1) = sigma;
        qp::icod(r, 1) = code;
        qp::iww(r, 1) = half;
        qp::ihkl(r, 1) = 0;
        qp::refs(r, 4, 1) = std::sqrt(x.s2);
        qp::refs(r, 5, 1) = 0.84f;
    }
    float f2_ref(int k) const { return static_cast<float>(pb.refl[static_cast<std::size_t>(k)].f2_neutron); }
    // The table of five reflections (fixture reflections five_k) at slots
    // 60 down to 56, the sigmas times sigma_scale; one parameter refined.
    static constexpr int five_k[5] = {0, 1, 3, 4, 5};
    static constexpr float five_obs[5] = {4.0f, 2.1f, 3.5f, 18.9f, 150.0f};
    static constexpr float five_sig[5] = {0.2f, 0.3f, 0.25f, 0.5f, 3.0f};
    void five_reflections(float sigma_scale = 1.0f) {
        qp::nobs(1, 1) = 5;
        qp::nobserv(1, 1) = 5;
        qp::npari(1) = 1;
        for (int i = 0; i < 5; ++i) reflection(60 - i, five_k[i], five_obs[i], sigma_scale * five_sig[i]);
    }
    std::vector<sf_phase> phases;
    sf_phase pb;
};

TEST_F(SxIntegTest, FiveReflectionTableByHand) {
    // Scale 10; the calculated values 10 F^2 of cctbx; one parameter refined.
    const auto& ks = five_k;
    const auto& obs = five_obs;
    const auto& sig = five_sig;
    five_reflections();
    float sumif = 0, sumif2 = 0;
    for (int i = 0; i < 5; ++i) {
        sumif += std::sqrt(obs[i]);
        sumif2 += obs[i];
    }
    qp::sumif(1, 1) = sumif;
    qp::sumif2(1, 1) = sumif2;
    qsx::calc_integ_intens(1, 0);
    double srf = 0, srf2 = 0, sw = 0, swo = 0;
    for (int i = 0; i < 5; ++i) {
        const float ic = 10.0f * f2_ref(ks[i]);
        EXPECT_NEAR(qp::ff(60 - i, 1), f2_ref(ks[i]), 1.0e-3f * f2_ref(ks[i]) + 1.0e-4f) << i;
        EXPECT_FLOAT_EQ(qp::corr(60 - i, 1), 1.0f);
        srf += std::fabs(std::sqrt(obs[i]) - std::sqrt(ic));
        srf2 += std::fabs(obs[i] - ic);
        sw += (obs[i] - ic) * (obs[i] - ic) / (sig[i] * sig[i]);
        swo += obs[i] * obs[i] / (sig[i] * sig[i]);
    }
    oc::integ_output(1, 1, 2, 1);
    const auto& f = oc::integ_factors;
    EXPECT_EQ(f.neff, 5);
    EXPECT_NEAR(f.rf2, 100.0 * srf2 / sumif2, 2.0e-3 * f.rf2);
    EXPECT_NEAR(f.rf, 100.0 * srf / sumif, 2.0e-3 * f.rf);
    EXPECT_NEAR(f.rf2w, 100.0 * std::sqrt(sw / swo), 2.0e-3 * f.rf2w);
    EXPECT_NEAR(f.chi2, sw / 4.0, 2.0e-3 * f.chi2);
    // The observations the calculation formed carry the same values.
    const auto o = qsx::integ_observations(1, false);
    ASSERT_EQ(o.size(), 5u);
    double chi = 0.0;
    for (const auto& x : o) chi += x.w * (x.fo - x.yc) * (x.fo - x.yc);
    EXPECT_NEAR(chi / 4.0, f.chi2, 1.0e-4 * f.chi2);
}

TEST_F(SxIntegTest, ReportCalledTwiceInACycleGivesTheSameChi2) {
    // The cycle loop (silent) and the cycle's Bragg report both report the
    // phase on the same calculation: with the chi2 variance factor
    // (Rmuc > 0.9) the second report must not divide by the factor the
    // first one stored, and the factor must not swing from cycle to cycle.
    five_reflections(0.5f);
    qp::sumif(1, 1) = 10.0f;
    qp::sumif2(1, 1) = 100.0f;
    qp::rmuc(1, 1) = 1.0f;
    qsx::calc_integ_intens(1, 0);
    oc::integ_output(1, 1, 2, 1);
    const float first = oc::integ_factors.chi2;
    ASSERT_GT(first, 2.0f);
    EXPECT_FLOAT_EQ(qp::q_i2(1, 1), first);
    oc::integ_output(1, 1, 0, 1);
    EXPECT_FLOAT_EQ(oc::integ_factors.chi2, first);
    EXPECT_FLOAT_EQ(qp::chi2(1), first);
    EXPECT_FLOAT_EQ(qp::q_i2(1, 1), first);
    for (int cycle = 2; cycle <= 3; ++cycle) {
        qsx::calc_integ_intens(1, 0);
        // The calculation weighs by the factor: its chi2 is near 1.
        const auto o = qsx::integ_observations(1, false);
        double chi = 0.0;
        for (const auto& x : o) chi += x.w * (x.fo - x.yc) * (x.fo - x.yc);
        for (int mode : {2, 0}) {
            oc::integ_output(1, 1, mode, cycle);
            EXPECT_NEAR(oc::integ_factors.chi2, chi / 4.0, 1.0e-4 * chi) << "cycle " << cycle << " mode " << mode;
            EXPECT_NEAR(oc::integ_factors.chi2, 1.0f, 1.0e-4f) << "cycle " << cycle << " mode " << mode;
            // The next factor stays the chi2 without a factor; the cycle's
            // global chi2 takes the chi2 of the report.
            EXPECT_NEAR(qp::q_i2(1, 1), first, 1.0e-4f * first) << "cycle " << cycle;
            EXPECT_FLOAT_EQ(qsx::reported_chi2(1, 1), oc::integ_factors.chi2);
        }
    }
    // Without the factor (Rmuc 0) q_i2 is the chi2 of the report.
    qp::rmuc(1, 1) = 0.0f;
    qsx::calc_integ_intens(1, 0);
    oc::integ_output(1, 1, 2, 4);
    EXPECT_NEAR(oc::integ_factors.chi2, first, 1.0e-4f * first);
    EXPECT_FLOAT_EQ(qp::q_i2(1, 1), oc::integ_factors.chi2);
    EXPECT_FLOAT_EQ(qsx::reported_chi2(1, 1), oc::integ_factors.chi2);
}

TEST_F(SxIntegTest, ReportWeighsAsTheCalculationForVariancesBelowTheFloor) {
    // The variance factor 4 (Rmuc > 0.9) is applied before the floor of
    // 1e-10: a variance of 1e-12 (sigma 1e-6) weighs 1 / 1e-10 in the
    // calculation, and a scheme-3 variance made negative by its b term as
    // much; the report must give the chi2 of those weights (the global
    // chi2 that scales the standard deviations), and keep as the next
    // factor the chi2 by the floored variances without the factor.
    struct row {
        int iwgt;
        float b, sigma;
    } rows[] = {{0, 0.0f, 1.0e-6f}, {3, -1.0f, 0.2f}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.iwgt);
        five_reflections();
        qp::sigm(60, 1) = c.sigma;
        qp::iwgt(1) = c.iwgt;
        qp::wght(1).a = 0.0f;
        qp::wght(1).b = c.b;
        qp::wght(1).c = qp::wght(1).d = qp::wght(1).e = 0.0f;
        qp::wght(1).f = 1.0f;
        qp::sumif(1, 1) = 10.0f;
        qp::sumif2(1, 1) = 100.0f;
        qp::rmuc(1, 1) = 1.0f;
        qp::q_i2(1, 1) = 4.0f;
        qsx::calc_integ_intens(1, 0);
        const auto o = qsx::integ_observations(1, false);
        ASSERT_EQ(o.size(), 5u);
        double chi = 0.0, bare = 0.0;
        for (const auto& x : o) {
            const double d2 = (x.fo - x.yc) * (x.fo - x.yc);
            chi += x.w * d2;
            float v = 0.0f, q = 1.0f;
            qp::rmuc(1, 1) = 0.0f;
            qsx::integ_variance(1, 1, x.fo, x.yc, qp::sigm(x.slot, 1), qp::refs(x.slot, 4, 1), v, q);
            qp::rmuc(1, 1) = 1.0f;
            bare += q * d2 / v;
        }
        // The floored observation weighs 1e10 in the calculation.
        EXPECT_FLOAT_EQ(o.front().w, 1.0e10f);
        oc::integ_output(1, 1, 2, 1);
        EXPECT_NEAR(oc::integ_factors.chi2, chi / 4.0, 1.0e-4 * chi / 4.0);
        EXPECT_NEAR(qsx::reported_chi2(1, 1), chi / 4.0, 1.0e-4 * chi / 4.0);
        EXPECT_NEAR(qp::q_i2(1, 1), bare / 4.0, 1.0e-4 * bare / 4.0);
    }
}

TEST_F(SxIntegTest, SummationGroupIsOneObservation) {
    // (-1, -1, 50): the two negative observations join the third, in the
    // fit and in the agreement factors alike, for single-crystal data (Ipow
    // 0) as for powder clusters.
    ASSERT_EQ(qp::ipow(1, 1), 0);
    qp::nobs(1, 1) = 3;
    qp::nobserv(1, 1) = 1;
    reflection(60, 0, -1.0f, 1.0f);
    reflection(59, 1, -1.0f, 1.0f);
    reflection(58, 4, 50.0f, 2.0f);
    qp::sumif(1, 1) = std::sqrt(50.0f);
    qp::sumif2(1, 1) = 50.0f;
    const auto o = qsx::integ_observations(1, false);
    ASSERT_EQ(o.size(), 1u);
    const float sum = 10.0f * (f2_ref(0) + f2_ref(1) + f2_ref(4));
    EXPECT_NEAR(o[0].yc, sum, 1.0e-3f * sum);
    EXPECT_FLOAT_EQ(o[0].fo, 50.0f);
    EXPECT_FLOAT_EQ(o[0].w, 0.25f);
    oc::integ_output(1, 1, 2, 1);
    EXPECT_EQ(oc::integ_factors.neff, 1);
    EXPECT_NEAR(oc::integ_factors.rf2, 100.0f * std::fabs(50.0f - sum) / 50.0f, 1.0e-2f);
    EXPECT_NEAR(oc::integ_factors.chi2, (50.0f - sum) * (50.0f - sum) / 4.0f, 1.0e-3f * oc::integ_factors.chi2);
    // A non-negative observation below the threshold drops the open group;
    // a closing reflection without scale code is not compared.
    qp::rmub(1, 1) = 3.0f;
    qp::fobs(58, 1) = 5.0f;
    EXPECT_TRUE(qsx::integ_observations(1, false).empty());
    qp::rmub(1, 1) = 0.0f;
    qp::icod(58, 1) = 0;
    EXPECT_TRUE(qsx::integ_observations(1, false).empty());
}

TEST_F(SxIntegTest, DomainFractionsOfTwoTwins) {
    qp::domains = true;
    qp::n_domains(1) = 2;
    qp::par(1, 2, 1) = 0.3f; // fraction of domain 1
    qp::par(1, 3, 1) = 0.9f; // the slot of the dependent domain: not used
    qp::nobs(1, 1) = 2;
    reflection(60, 4, 5.0f, 1.0f, 1);
    reflection(59, 4, 12.0f, 1.0f, 2);
    const auto o = qsx::integ_observations(1, true);
    ASSERT_EQ(o.size(), 2u);
    EXPECT_NEAR(o[0].yc, 10.0f * 0.3f * f2_ref(4), 1.0e-3f);
    EXPECT_NEAR(o[1].yc, 10.0f * 0.7f * f2_ref(4), 1.0e-3f);
    // With the scale (1) and the fraction (2) refined: the normal vector is
    // sum w (Io - Ic) dIc with dIc/ds0 = x_d F2 and dIc/dx1 = s0 F2, -s0 F2.
    qp::lpar(1, 1, 1) = 1;
    qp::lpar(1, 2, 1) = 2;
    qp::maxs = 2;
    qsx::calc_integ_intens_domains(1, 2);
    const double f2 = qp::ff(60, 1);
    const double d1 = 5.0 - 3.0 * f2, d2 = 12.0 - 7.0 * f2;
    EXPECT_NEAR(qp::vx(1), d1 * 0.3 * f2 + d2 * 0.7 * f2, 1.0e-3);
    EXPECT_NEAR(qp::vx(2), d1 * 10.0 * f2 - d2 * 10.0 * f2, 1.0e-2);
    EXPECT_NEAR(qp::rjac(1, 2), 0.3 * f2 * 10.0 * f2 - 0.7 * f2 * 10.0 * f2, 1.0e-2);
    EXPECT_NEAR(qp::rjac(2, 2), 2.0 * 100.0 * f2 * f2, 1.0e-2);
    // The pattern weight enters the domain calculation as the plain one.
    const float vx1 = qp::vx(1);
    qp::vx(1) = 0.0f;
    qp::w_pat(1) = 2.0f;
    qsx::calc_integ_intens_domains(1, 2);
    EXPECT_NEAR(qp::vx(1), 2.0f * vx1, 1.0e-4f * std::fabs(vx1));
    qp::w_pat(1) = 1.0f;
    // The report scales the reflections alike.
    qp::nobserv(1, 1) = 2;
    qp::sumif2(1, 1) = 17.0f;
    qp::sumif(1, 1) = 1.0f;
    oc::integ_output(1, 1, 2, 1);
    EXPECT_NEAR(oc::integ_factors.rf2, 100.0 * (std::fabs(d1) + std::fabs(d2)) / 17.0, 1.0e-2);
}

TEST_F(SxIntegTest, HalfWavelengthTermIsTheSquareOfTheDoubledReflection) {
    // Reflection 1 0 1 with the lambda/2 code 1 and x = 0.2; its partner
    // 2 0 2 at 4 s^2 in the slot maxreflx - (reflections of all lists) - 1.
    qp::nobs(1, 1) = 2;
    qp::par(1, 35, 1) = 0.2f;
    reflection(60, 0, 9.0f, 1.0f, 1, 1);
    reflection(59, 1, 3.0f, 1.0f, 1, 0); // no lambda/2 code: takes no slot
    const auto o = qsx::integ_observations(1, false);
    ASSERT_EQ(o.size(), 2u);
    float f202 = 0.0f;
    const m3d::vec3_sp h{2.0f, 0.0f, 2.0f};
    qm_structure_factors::stfac(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, 4.0f * pb.refl[0].s2, f202);
    EXPECT_EQ(qsx::half_slot(1, 1, 1), 57);
    EXPECT_NEAR(qp::ff(57, 1), f202, 1.0e-4f * f202);
    EXPECT_NEAR(o[0].yc, 10.0f * (f2_ref(0) + 0.2f * f202), 1.0e-3f);
    EXPECT_NEAR(o[1].yc, 10.0f * f2_ref(1), 1.0e-4f);
    // A second phase: its lambda/2 reflections go below those of phase 1,
    // and the report of each phase reads its own partner.
    qp::nphase = 2;
    setup_phase(2);
    qp::nobs(2, 1) = 1;
    qp::par(2, 35, 1) = 0.5f;
    qp::par(2, 1, 1) = 1.0f;
    reflection(58, 3, 1.0f, 1.0f, 1, 1);
    EXPECT_EQ(qsx::half_slot(1, 1, 1), 56);
    EXPECT_EQ(qsx::half_slot(1, 2, 1), 55);
    qsx::calc_integ_intens(1, 0);
    float f222 = 0.0f;
    const m3d::vec3_sp h2{2.0f, 2.0f, 2.0f};
    qm_structure_factors::stfac(1, 1, 2, qp::mltg(2), qp::natom(2), qp::natom(1), qp::icet(2), h2,
                                4.0f * pb.refl[3].s2, f222);
    EXPECT_NEAR(qp::ff(56, 1), f202, 1.0e-4f * f202);
    EXPECT_NEAR(qp::ff(55, 1), f222, 1.0e-4f * f222);
    for (int ph = 1; ph <= 2; ++ph) {
        qp::nobserv(ph, 1) = 2;
        oc::integ_output(1, ph, 1, 1);
        ASSERT_FALSE(oc::integ_rows.empty());
        const auto& row = oc::integ_rows.front();
        if (ph == 1) EXPECT_NEAR(row.half, 10.0f * 0.2f * f202, 1.0e-4f);
        else EXPECT_NEAR(row.half, 0.5f * f222, 1.0e-4f);
    }
}

// A superspace phase (P-1(00g), q = (0, 0, 0.3)) of one nuclear atom at
// +-(0.1, 0.2, 0.3), b = 0.945: the lambda/2 partner of the main reflection
// (1 0 1 0) is (2 0 2 0), |2 b cos 2 pi (0.2 + 0.6)|^2, and that of the
// satellite (0 0 1 1) the second-order satellite (0 0 2 2), which a phase
// of the first-order set alone does not scatter into; neither is an entry
// of the phase's list.  The evaluation without derivatives of a global
// search gives the reflections the F^2 of the refinement.
TEST_F(SxIntegTest, HalfWavelengthTermOfASuperspaceReflectionIsThatOfTwiceItsIndices) {
    superspace_phase("-x1,-x2,-x3,-x4", {{0.0f, 0.0f, 0.3f}}, {{1}}, {{"O1", "O", {0.1f, 0.2f, 0.3f}, {}, {}, 0}});
    qm_superspacegroups::reset_superspace_tables();
    qp::mag_only(1) = qp::nuc_only(1) = false;
    qp::gshubnikov(1) = true; // as the control-file reader sets it for a superspace phase
    qp::xl(1, 5) = 1.0f; // occupancy
    qp::ptr(1, 1, 1) = 1;
    qp::ptr(1, 2, 1) = 0;
    qp::dfp(1, 1) = 0.945f;
    qp::dfpp(1, 1) = 0.0f;
    for (int c = 1; c <= 9; ++c) qp::ac(c, 1, 1) = 0.0f;
    for (int k = 1; k <= qp::MPAR; ++k) qp::par(1, k, 1) = 0.0f;
    qp::par(1, 1, 1) = 10.0f;
    qp::par(1, 6, 1) = 1.0f / 16.0f;
    qp::par(1, 7, 1) = 1.0f / 25.0f;
    qp::par(1, 8, 1) = 1.0f / 36.0f;
    qp::par(1, 35, 1) = 0.2f;
    qp::icet(1) = 2;
    qp::nobs(1, 1) = 2;
    auto& list = qp::supref(1, 1);
    list.nref = 2;
    list.ref.allocate(1, 2);
    const int hs[2][4] = {{1, 0, 1, 0}, {0, 0, 1, 1}};
    for (int e = 1; e <= 2; ++e) {
        list.ref(e).h.allocate(1, 4, 0);
        for (int a = 1; a <= 4; ++a) list.ref(e).h(a) = hs[e - 1][a - 1];
        list.ref(e).character = 2;
        list.ref(e).pos = e - 1;
        const int r = 61 - e;
        qp::irefs(r, 1) = sx_pack(hs[e - 1][0], hs[e - 1][1], hs[e - 1][2]);
        qp::fobs(r, 1) = 1.0f;
        qp::sigm(r, 1) = 1.0f;
        qp::icod(r, 1) = 1;
        qp::iww(r, 1) = 1;
        qp::ihkl(r, 1) = e;
    }
    const auto o = qsx::integ_observations(1, false);
    ASSERT_EQ(o.size(), 2u);
    const double f = 2.0 * 0.945 * std::cos(6.283185307179586 * (2.0 * 0.1 + 2.0 * 0.3));
    EXPECT_NEAR(qp::ff(qsx::half_slot(1, 1, 1), 1), f * f, 1.0e-4 * f * f);
    EXPECT_EQ(qp::ff(qsx::half_slot(1, 1, 2), 1), 0.0f);
    // The list keeps its own two entries; the partners keep their parents'.
    EXPECT_EQ(list.nref, 2);
    EXPECT_EQ(qp::ihkl(qsx::half_slot(1, 1, 1), 1), 1);
    EXPECT_EQ(qp::ihkl(qsx::half_slot(1, 1, 2), 1), 2);
    // The evaluation without derivatives of a global search or simulation
    // (the kernel over the scattering-factor table) gives the same F^2.
    const float f_main = qp::ff(60, 1), f_sat = qp::ff(59, 1);
    EXPECT_GT(f_main, 0.0f);
    qp::ff(60, 1) = qp::ff(59, 1) = -1.0f;
    qsx::load_metric(1, 1);
    qm_sim_anl::set_formfactors(1, 1, 0, 60, 59, cellx::al);
    qsx::phase_values_nd(1, 1, 59, 60);
    EXPECT_NEAR(qp::ff(60, 1), f_main, 1.0e-5f * f_main);
    EXPECT_NEAR(qp::ff(59, 1), f_sat, 1.0e-6f);
    qm_superspacegroups::reset_superspace_tables();
    qp::gshubnikov(1) = qp::sup_spc(1) = false;
}

TEST_F(SxIntegTest, SchemeThreeIsShelxlWeighting) {
    // SHELXL (Sheldrick, Acta Cryst. A64 (2008) 112): w = q / (sigma^2 +
    // (a P)^2 + b P), P = (Fo^2 + 2 Fc^2) / 3, q = exp(v s^2) for v > 0,
    // 1 - exp(v s^2) for v < 0.  Words a, b, c (= v), d, e, f of the line.
    qp::iwgt(1) = 3;
    struct shelx_case {
        float a, b, v, fo, fc, sg, stl;
    };
    const shelx_case cases[] = {{0.05f, 1.2f, 0.0f, 120.0f, 100.0f, 4.0f, 0.3f},
                                {0.1f, 0.0f, 2.0f, 50.0f, 60.0f, 2.0f, 0.5f},
                                {0.0321f, 0.57f, -3.0f, 7.0f, 6.0f, 0.5f, 0.25f}};
    for (const auto& c : cases) {
        qp::wght(1) = {false, c.a, c.b, c.v, 0.0f, 0.0f, 1.0f / 3.0f};
        float v = 0, q = 0;
        qsx::integ_variance(1, 1, c.fo, c.fc, c.sg, c.stl, v, q);
        const double p = (c.fo + 2.0 * c.fc) / 3.0;
        const double want_v = c.sg * c.sg + (c.a * p) * (c.a * p) + c.b * p;
        const double s2 = static_cast<double>(c.stl) * c.stl;
        const double want_q = c.v > 0 ? std::exp(c.v * s2) : c.v < 0 ? 1.0 - std::exp(c.v * s2) : 1.0;
        EXPECT_NEAR(v, want_v, 1.0e-5 * want_v);
        EXPECT_NEAR(q, want_q, 1.0e-6);
    }
    // Scheme 2 by one rule for the calculation and the report: sigma^2 +
    // 0.01 ((Fo + 2 Fc) / 3)^2, times a previous chi2 above 0.1 with Rmuc.
    qp::iwgt(1) = 2;
    float v = 0, q = 0;
    qsx::integ_variance(1, 1, 30.0f, 60.0f, 3.0f, 0.2f, v, q);
    EXPECT_FLOAT_EQ(v, 9.0f + 0.01f * 50.0f * 50.0f);
    qp::rmuc(1, 1) = 1.0f;
    qp::q_i2(1, 1) = 0.05f;
    qsx::integ_variance(1, 1, 30.0f, 60.0f, 3.0f, 0.2f, v, q);
    EXPECT_FLOAT_EQ(v, 34.0f);
    qp::q_i2(1, 1) = 2.0f;
    qsx::integ_variance(1, 1, 30.0f, 60.0f, 3.0f, 0.2f, v, q);
    EXPECT_FLOAT_EQ(v, 68.0f);
}

// One refined quantity: where its value lives and its parameter number.
struct sx_param {
    const char* what;
    std::function<float&()> value;
    float step;
};

// Every derivative path against central differences of the observations,
// and rjac and vx against the dense sums over them.
void sx_check_normal_equations(const std::vector<sx_param>& params, bool domain_run, const std::vector<int>& skip = {}) {
    const int np = static_cast<int>(params.size());
    qp::maxs = np;
    for (int k = 1; k <= qp::maxparam; ++k) {
        qp::vx(k) = 0.0f;
        for (int j = 1; j <= qp::maxparam; ++j) qp::rjac(k, j) = 0.0f;
    }
    if (domain_run) qsx::calc_integ_intens_domains(1, np);
    else qsx::calc_integ_intens(1, np);
    const auto base = qsx::integ_observations(1, domain_run);
    ASSERT_FALSE(base.empty());
    std::vector<std::vector<double>> dy(base.size(), std::vector<double>(static_cast<std::size_t>(np), 0.0));
    for (int k = 0; k < np; ++k) {
        float& v = params[static_cast<std::size_t>(k)].value();
        const float v0 = v;
        auto at = [&](float e) {
            v = v0 + e;
            auto o = qsx::integ_observations(1, domain_run);
            v = v0;
            return o;
        };
        const float e = params[static_cast<std::size_t>(k)].step;
        const auto p1 = at(e), m1 = at(-e), p2 = at(0.5f * e), m2 = at(-0.5f * e);
        for (std::size_t i = 0; i < base.size(); ++i) {
            const double c1 = (static_cast<double>(p1[i].yc) - m1[i].yc) / (2.0 * e);
            const double c2 = (static_cast<double>(p2[i].yc) - m2[i].yc) / e;
            dy[i][static_cast<std::size_t>(k)] = (4.0 * c2 - c1) / 3.0;
        }
    }
    for (int k = 0; k < np; ++k) {
        if (std::find(skip.begin(), skip.end(), k + 1) != skip.end()) continue;
        SCOPED_TRACE(params[static_cast<std::size_t>(k)].what);
        double vx = 0.0, scale = 0.0;
        for (std::size_t i = 0; i < base.size(); ++i) {
            vx += base[i].w * (base[i].fo - base[i].yc) * dy[i][static_cast<std::size_t>(k)];
            scale += std::fabs(base[i].w * (base[i].fo - base[i].yc) * dy[i][static_cast<std::size_t>(k)]);
        }
        EXPECT_NEAR(qp::vx(k + 1), vx, 3.0e-3 * scale + 1.0e-5);
        for (int j = k; j < np; ++j) {
            if (std::find(skip.begin(), skip.end(), j + 1) != skip.end()) continue;
            double r = 0.0, rs = 0.0;
            for (std::size_t i = 0; i < base.size(); ++i) {
                r += base[i].w * dy[i][static_cast<std::size_t>(k)] * dy[i][static_cast<std::size_t>(j)];
                rs += std::fabs(base[i].w * dy[i][static_cast<std::size_t>(k)] * dy[i][static_cast<std::size_t>(j)]);
            }
            EXPECT_NEAR(qp::rjac(k + 1, j + 1), r, 3.0e-3 * rs + 1.0e-5) << "column " << j + 1;
        }
    }
}

TEST_F(SxIntegTest, DerivativesAndNormalEquationsAgreeWithADenseRecomputation) {
    // Seven observations of scale groups 1 and 2, one summation group, the
    // lambda/2 term on three of them (one of code 0 that contributes through
    // it), weighting scheme 2.
    qp::iwgt(1) = 2;
    qp::nobs(1, 1) = 9;
    qp::par(1, 2, 1) = 4.0f;
    qp::par(1, 35, 1) = 0.1f;
    const int ks[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const float obs[9] = {4.0f, 2.1f, -1.0f, 3.5f, 18.9f, 150.0f, 5.0f, 2.5f, 20.0f};
    const int codes[9] = {1, 1, 2, 0, 2, 1, 2, 1, 1};
    const int halves[9] = {1, 0, 2, 1, 0, 1, 0, 0, 1};
    for (int i = 0; i < 9; ++i) reflection(60 - i, ks[i], obs[i], 0.1f * std::fabs(obs[i]) + 0.2f, codes[i], halves[i]);
    // The atoms: Pb x and B, O3 y and z; the scales of groups 1 and 2; the
    // lambda/2 fraction.
    auto atom = [](int g, int s, int num) {
        qp::lp(g, s) = num;
        qp::a(g, s) = 1.0f;
        return [g, s]() -> float& { return qp::xl(g, s); };
    };
    auto slot = [](int k, int num) {
        qp::lpar(1, k, 1) = num;
        return [k]() -> float& { return qp::par(1, k, 1); };
    };
    const std::vector<sx_param> params = {
        {"Pb x", atom(1, 1, 1), 1.0e-3f}, {"Pb B", atom(1, 4, 2), 2.0e-2f}, {"O3 y", atom(5, 2, 3), 1.0e-3f},
        {"O3 z", atom(5, 3, 4), 1.0e-3f}, {"Scale1", slot(1, 5), 1.0e-2f},  {"Scale2", slot(2, 6), 1.0e-2f},
        {"x-Lambda/2", slot(35, 7), 1.0e-3f},
    };
    sx_check_normal_equations(params, false);
}

TEST_F(SxIntegTest, DomainAndExtinctionDerivativesAgreeWithADenseRecomputation) {
    // Three domains (the third dependent), the lambda/2 term of domain 3,
    // the scale, two fractions and a coordinate refined.
    qp::domains = true;
    qp::n_domains(1) = 3;
    qp::par(1, 2, 1) = 0.3f;
    qp::par(1, 3, 1) = 0.5f;
    qp::par(1, 35, 1) = 0.05f;
    qp::nobs(1, 1) = 6;
    const int codes[6] = {1, 2, 3, 3, 1, 2};
    const float obs[6] = {2.0f, -1.0f, 6.0f, 4.0f, 9.0f, 30.0f};
    for (int i = 0; i < 6; ++i) reflection(60 - i, i + 3, obs[i], 0.5f, codes[i], i == 2 || i == 3 ? 3 : 0);
    qp::lp(1, 3) = 4;
    qp::a(1, 3) = 1.0f;
    qp::lpar(1, 1, 1) = 1;
    qp::lpar(1, 2, 1) = 2;
    qp::lpar(1, 3, 1) = 3;
    const std::vector<sx_param> params = {
        {"Scale", [] () -> float& { return qp::par(1, 1, 1); }, 1.0e-2f},
        {"Dom_x1", [] () -> float& { return qp::par(1, 2, 1); }, 1.0e-3f},
        {"Dom_x2", [] () -> float& { return qp::par(1, 3, 1); }, 1.0e-3f},
        {"Pb z", [] () -> float& { return qp::xl(1, 3); }, 1.0e-3f},
    };
    sx_check_normal_equations(params, true);
    // Extinction (model 1, Ext1 refined alone): its derivative through the
    // corrections.
    qp::domains = false;
    qp::n_domains(1) = 0;
    qp::lpar(1, 2, 1) = qp::lpar(1, 3, 1) = 0;
    qp::lp(1, 3) = 0;
    qp::iextinc(1) = 1;
    qp::par(1, 13, 1) = 50.0f;
    qp::lpar(1, 1, 1) = 1;
    qp::lpar(1, 13, 1) = 2;
    const std::vector<sx_param> ext = {
        {"Scale", [] () -> float& { return qp::par(1, 1, 1); }, 1.0e-2f},
        {"Ext1", [] () -> float& { return qp::par(1, 13, 1); }, 1.0f},
    };
    sx_check_normal_equations(ext, false);
    EXPECT_LT(qp::corr(60, 1), 1.0f);
}

// Strong extinction in every model: the factor y depends on F^2 itself, so
// that the derivatives by the parameters of the structure (a coordinate and
// B of Pb) are those of F^2 y(F^2), not y dF^2/dp; with the scale and the
// extinction parameters, against central differences of the observations.
TEST_F(SxIntegTest, DerivativesUnderStrongExtinctionFollowTheFactorsDependenceOnF2) {
    struct model_case {
        const char* what;
        int model;
        std::vector<std::pair<int, float>> ext; // slot, value
    };
    const model_case cases[] = {
        {"isotropic", 1, {{13, 400.0f}}},
        {"Becker-Coppens Gaussian", 2, {{13, 1.0f}, {14, 0.2f}}},
        {"Becker-Coppens Lorentzian", 3, {{13, 1.0f}, {14, 0.2f}}},
        {"anisotropic", 4, {{13, 40.0f}, {14, 80.0f}, {15, 60.0f}}},
    };
    qp::nobs(1, 1) = 6;
    const float obs[6] = {4.0f, 2.1f, 3.5f, 18.9f, 150.0f, 60.0f};
    for (int i = 0; i < 6; ++i) {
        reflection(60 - i, i, obs[i], 0.05f * obs[i] + 0.2f);
        // The angle coefficients of the Becker-Coppens models, per reflection.
        qp::refs(60 - i, 1, 1) = 1.0f;
        qp::refs(60 - i, 2, 1) = 0.58f;
        qp::refs(60 - i, 3, 1) = 0.02f;
    }
    for (const model_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 13; k <= 19; ++k) {
            qp::par(1, k, 1) = 0.0f;
            qp::lpar(1, k, 1) = 0;
        }
        qp::iextinc(1) = c.model;
        std::vector<sx_param> params = {
            {"Pb x", [] () -> float& { return qp::xl(1, 1); }, 1.0e-3f},
            {"Pb B", [] () -> float& { return qp::xl(1, 4); }, 2.0e-2f},
            {"Scale", [] () -> float& { return qp::par(1, 1, 1); }, 1.0e-2f},
        };
        qp::lp(1, 1) = 1;
        qp::lp(1, 4) = 2;
        qp::a(1, 1) = qp::a(1, 4) = 1.0f;
        qp::lpar(1, 1, 1) = 3;
        int num = 3;
        for (const auto& [slot, value] : c.ext) {
            qp::par(1, slot, 1) = value;
            qp::lpar(1, slot, 1) = ++num;
            const int k = slot;
            params.push_back({"Ext", [k] () -> float& { return qp::par(1, k, 1); }, 1.0e-2f * value});
        }
        sx_check_normal_equations(params, false);
        float least = 1.0f;
        for (int r = 55; r <= 60; ++r) least = std::min(least, qp::corr(r, 1));
        EXPECT_LT(least, 0.6f) << "extinction strong enough to show the dependence on F^2";
    }
}

TEST_F(SxIntegTest, SetUpRefusesMissingLambdaHalfRoomAndCodesBeyondTheDomains) {
    // 59 reflections leave no slot below them for two lambda/2 reflections.
    qp::nobs(1, 1) = 59;
    for (int r = 2; r <= 60; ++r) reflection(r, 0, 1.0f, 1.0f, 1, r >= 59 ? 1 : 0);
    qp::par(1, 35, 1) = 0.1f;
    catch_messages();
    EXPECT_EXIT(qm_sxtal_mphas::check_integ_setup(1), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(has_text(messages(), "no room for its        2 lambda/2 reflections")) << dump(messages());
    qp::par(1, 35, 1) = 0.0f;
    qm_sxtal_mphas::check_integ_setup(1); // no lambda/2 term: nothing to check
    // A reflection of domain 3 in a phase of two domains.
    qp::nobs(1, 1) = 3;
    qp::domains = true;
    qp::n_domains(1) = 2;
    reflection(60, 0, 1.0f, 1.0f, 1);
    reflection(59, 1, 1.0f, 1.0f, 2);
    reflection(58, 3, 1.0f, 1.0f, 3);
    catch_messages();
    EXPECT_EXIT(qm_sxtal_mphas::check_integ_setup(1), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(has_text(messages(), "phase #  1: reflection (   1   1   1) number     3 has the domain code  3"))
        << dump(messages());
    qp::icod(58, 1) = 2;
    qm_sxtal_mphas::check_integ_setup(1);
}

TEST_F(SxIntegTest, ScaleEstimateWithNothingToCompareLeavesTheScale) {
    qp::nobs(1, 1) = 2;
    reflection(60, 4, 18.0f, 1.0f);
    reflection(59, 5, 150.0f, 1.0f);
    krsl_text_records::array1<float> s("s", 1, qp::NPHT, 0.0f);
    qm_sxtal_mphas::set_up_ratios(1, s);
    EXPECT_NEAR(s(1), (18.0f + 150.0f) / (10.0f * (f2_ref(4) + f2_ref(5))), 1.0e-3f);
    EXPECT_FLOAT_EQ(s(2), 1.0f);
    // Every observation below its threshold: no estimate.
    qp::rmub(1, 1) = 1000.0f;
    qm_sxtal_mphas::set_up_ratios(1, s);
    EXPECT_FLOAT_EQ(s(1), 1.0f);
    // The lambda/2 term stays out of the sums.
    qp::rmub(1, 1) = 0.0f;
    qp::par(1, 35, 1) = 0.5f;
    qp::iww(60, 1) = qp::iww(59, 1) = 1;
    qm_sxtal_mphas::set_up_ratios(1, s);
    EXPECT_NEAR(s(1), (18.0f + 150.0f) / (10.0f * (f2_ref(4) + f2_ref(5))), 1.0e-3f);
}

} // namespace
