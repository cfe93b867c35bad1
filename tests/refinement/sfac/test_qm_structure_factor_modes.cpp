// Tests of the nuclear kernel of a phase described by displacive and
// occupational symmetry modes: with every amplitude 0 it is the kernel of
// the parent structure; with amplitudes, that of the displaced structure
// given as free atoms; every derivative (amplitudes, a coordinate refined
// directly, a negative code) against central differences; the tables of a
// phase prepared once per cycle and kept when another mode phase is
// prepared after it.
#include <gtest/gtest.h>

#include <cmath>

#include "sfac/QM_Structure_Factors.h"
#include "sfac/QM_Structure_Factors_Modes.h"
#include "refinement/mode_support.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qsf = qm_structure_factors;
namespace m3d = krsl_math_3d;

// Quartz (acentric, an anisotropic oxygen): three displacive amplitudes,
// one of them acting twice on O, and one occupational amplitude.
class ModeStructureFactors : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        quartz = cctbx_phases()[3];
        build_phase(quartz, false);
        qp::jbt(1) = 6;
        set_mode_tables(1,
                        {{1, "Si", "GM1", {0.1f, 0.0f, 0.0f}, 1.0f},
                         {2, "O", "GM3", {0.05f, 0.0f, 0.02f}, 0.8f},
                         {2, "O", "GM3", {0.0f, 0.03f, 0.0f}, 0.8f},
                         {3, "O", "GM3", {0.0f, 0.0f, 0.1f}, 0.5f},
                         {1, "Nobody", "GM1", {1.0f, 1.0f, 1.0f}, 1.0f}},
                        3, {}, 0, {{1, "O", "GM1+", 0.4f}}, 1);
    }
    float modes_f2(const sf_reflection& r, int nr = 1) {
        float f2 = 0.0f;
        qsf::stfac_modes(1, nr, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), {r.h, r.k, r.l}, r.s2, f2);
        return f2;
    }
    float parent_f2(const sf_reflection& r, int nr = 1) {
        float f2 = 0.0f;
        qsf::stfac(1, nr, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), {r.h, r.k, r.l}, r.s2, f2);
        return f2;
    }
    sf_phase quartz;
};

TEST_F(ModeStructureFactors, ZeroAmplitudesGiveTheParentStructure) {
    for (int irf : {0, 4}) {
        qp::irf(1, 1) = irf;
        for (const auto& r : quartz.refl) {
            qp::ifirst(1, 1) = 0;
            const float m = modes_f2(r);
            const float am = qp::asfa(1, 1), bm = qp::bsfa(1, 1);
            EXPECT_EQ(m, parent_f2(r)) << r.h << r.k << r.l;
            EXPECT_EQ(am, qp::asfa(1, 1));
            EXPECT_EQ(bm, qp::bsfa(1, 1));
        }
    }
}

// The displaced structure: x = x0 + sum A c v over the lines of the atom's
// label (both lines of mode 2 on O), o = o0 + A f; a line of another label
// moves nothing.
TEST_F(ModeStructureFactors, AmplitudesGiveTheDisplacedStructure) {
    const float a1 = 0.3f, a2 = -0.4f, a3 = 0.25f, ao = -0.2f;
    set_amplitude(1, 0, 1, a1);
    set_amplitude(1, 0, 2, a2);
    set_amplitude(1, 0, 3, a3);
    set_amplitude(1, 3, 1, ao);
    std::vector<float> f2;
    for (const auto& r : quartz.refl) {
        qp::ifirst(1, 1) = 0;
        f2.push_back(modes_f2(r));
    }
    const auto& si = qsf::mode_atom(1);
    EXPECT_NEAR(si.x[0], quartz.atoms[0].x + a1 * 0.1f, 1.0e-7);
    const auto& o = qsf::mode_atom(2);
    EXPECT_NEAR(o.x[0], quartz.atoms[1].x + a2 * 0.8f * 0.05f, 1.0e-7);
    EXPECT_NEAR(o.x[1], quartz.atoms[1].y + a2 * 0.8f * 0.03f, 1.0e-7);
    EXPECT_NEAR(o.x[2], quartz.atoms[1].z + a2 * 0.8f * 0.02f + a3 * 0.5f * 0.1f, 1.0e-7);
    EXPECT_NEAR(o.occ, quartz.atoms[1].occ + ao * 0.4f, 1.0e-7);
    // The same structure as free atoms.
    for (int c = 1; c <= 3; ++c) {
        qp::xl(1, c) = si.x[static_cast<std::size_t>(c - 1)];
        qp::xl(2, c) = o.x[static_cast<std::size_t>(c - 1)];
    }
    qp::xl(2, 5) = o.occ;
    for (std::size_t k = 0; k < quartz.refl.size(); ++k) {
        const float p = parent_f2(quartz.refl[k]);
        EXPECT_NEAR(f2[k], p, 1.0e-5 * p + 1.0e-4) << k;
    }
}

// Every derivative against central differences: the amplitudes (one with a
// negative code), a coordinate that no mode moves refined directly (the y
// of Si), B and the betas; Friedel mean and |F(h)|^2.  A coordinate moved
// by a mode and refined directly (the x of O) takes its own derivative and
// passes nothing to the amplitudes.
TEST_F(ModeStructureFactors, DerivativesAgreeWithCentralDifferences) {
    set_amplitude(1, 0, 1, 0.3f, 1);
    set_amplitude(1, 0, 2, -0.4f, 2, -1.0f);
    set_amplitude(1, 0, 3, 0.25f, 3);
    set_amplitude(1, 3, 1, -0.2f, 4);
    qp::lp(1, 2) = 5;
    qp::a(1, 2) = 1.0f;
    qp::lp(2, 4) = 6;
    qp::a(2, 4) = 0.5f; // the derivative scales with the multiplier
    qp::lp(2, 13) = 7;
    qp::a(2, 13) = 1.0f;
    qp::maxs = 7;
    for (int irf : {0, 4}) {
        qp::irf(1, 1) = irf;
        for (std::size_t k : {1u, 3u, 5u, 8u}) {
            SCOPED_TRACE("Irf " + std::to_string(irf) + ", reflection " + std::to_string(k));
            const sf_reflection& r = quartz.refl[k];
            check_mode_derivatives(1, [&] { return static_cast<double>(modes_f2(r)); }, 3.0e-3, 2.0e-3f, 4.0e-2f);
        }
    }
    // The x of O refined directly: amplitude 2 gets only the y and z parts.
    const sf_reflection& r = quartz.refl[3];
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    qp::ifirst(1, 1) = 0;
    modes_f2(r);
    const float whole = qp::deriv(2);
    qp::lp(1, 2) = 0;
    qp::lp(2, 1) = 5;
    qp::a(2, 1) = 1.0f;
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    qp::ifirst(1, 1) = 0;
    modes_f2(r);
    EXPECT_NE(qp::deriv(5), 0.0f);
    // d/dA2 = (the derivatives by x, y, z of O) . dx/dA2, times -1 for the code.
    EXPECT_NEAR(qp::deriv(2), whole + qp::deriv(5) * 0.8f * 0.05f, 1.0e-3 * std::fabs(whole) + 1.0e-3);
}

// The tables of a phase are made at its first call of a cycle and kept:
// a change of xl is seen only after the flag is cleared; a second mode
// phase prepared after it leaves its derivative entries, so a later
// pattern still gives its amplitudes their derivatives.
TEST_F(ModeStructureFactors, TablesArePreparedOncePerCycleAndPerPhase) {
    set_amplitude(1, 0, 1, 0.3f, 1);
    qp::maxs = 1;
    const sf_reflection& r = quartz.refl[3];
    qp::ifirst(1, 1) = 0;
    const float first = modes_f2(r);
    EXPECT_EQ(qp::ifirst(1, 1), 1);
    const float x0 = qp::xl(1, 1);
    qp::xl(1, 1) = x0 + 0.05f;
    EXPECT_EQ(modes_f2(r), first); // the same positions in this cycle
    qp::ifirst(1, 1) = 0;
    EXPECT_NE(modes_f2(r), first); // the next cycle sees the change
    qp::xl(1, 1) = x0;

    // Phase 2: the same structure, its own mode lines.
    qp::nphase = 2;
    build_phase(quartz, false, 2);
    qp::jbt(2) = 6;
    set_mode_tables(2, {{1, "Si", "GM1", {0.0f, 0.1f, 0.0f}, 1.0f}}, 1);
    set_amplitude(2, 0, 1, 0.1f, 2);
    qp::maxs = 2;
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    qp::ifirst(1, 1) = 0;
    modes_f2(r);
    const float d1 = qp::deriv(1);
    ASSERT_NE(d1, 0.0f);
    float f2 = 0.0f;
    qp::ifirst(1, 2) = 0;
    qsf::stfac_modes(1, 1, 2, qp::mltg(2), qp::natom(2), qp::natom(1), qp::icet(2), {r.h, r.k, r.l}, r.s2, f2);
    EXPECT_EQ(qp::ifirst(1, 1), 1);
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    modes_f2(r); // phase 1 again, its tables kept
    EXPECT_EQ(qp::deriv(1), d1);
    EXPECT_EQ(qp::deriv(2), 0.0f);
}

} // namespace
