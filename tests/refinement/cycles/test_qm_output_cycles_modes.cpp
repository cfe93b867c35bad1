// The magnetic items of a cycle of phases described by symmetry modes: the
// moments built by magnetic modes with their standard deviations through
// the covariance of the amplitudes (by hand), the moment tables and the
// listing line; the positions a magnetic phase takes from the displacive
// modes of the structural phase whose name holds its tag.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Globals.h"
#include "cycles/QM_Output_Cycles_Magnetic.h"
#include "refinement/engine_support.h"
#include "refinement/mode_support.h"

namespace {

namespace qp = quelmark_params;
namespace oc = qm_output_cycles;
using quelmark_test::dump;

class ModeCycle : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
        make_pattern(20, 10.0f, 0.1f, 10);
        qp::nphase = 1;
        qp::symmetry_modes = true;
        for (int f = 1; f <= 4; ++f) {
            qp::jhelix(f) = qp::ianis(f) = qp::nmagc(f) = qp::nph_magdom(f) = qp::n_bas(f) = 0;
            qp::gshubnikov(f) = qp::sup_spc(f) = qp::mom_spher_calc(f) = false;
            qp::ref_magmodes(f) = false;
            qp::refer_cell_given(f) = false;
            qp::f_pat(f) = 1;
            qp::isym(f) = 1;
            krsl_crystal_metrics::set_crystal_cell({5, 6, 7}, {90, 90, 90}, qp::cellp(f));
            for (int i = 1; i <= 3; ++i) {
                qp::savec(f, i, 1) = qp::cellp(f).cell_par(i);
                qp::savec(f, i + 3, 1) = 90.0f;
                for (int j = 1; j <= 3; ++j) qp::cmat(i, j, f) = qp::cellp(f).Orth_Cr_cel(i, j);
            }
        }
        qp::relax(1) = qp::relax(2) = qp::relax(3) = qp::relax(4) = 1.0f;
        qp::nrell = 0;
        qp::jcil = 0;
    }
    static void atom(int g, const char* label, float x) {
        qp::atext(g) = label;
        qp::n_t(g) = 1;
        qp::ikv(g) = 0;
        for (int k = 1; k <= qp::NAT_P; ++k) {
            qp::xl(g, k) = qp::a(g, k) = 0.0f;
            qp::lp(g, k) = 0;
        }
        qp::xl(g, 1) = x;
        qp::xl(g, 5) = 1.0f;
        qp::xl(g, 6) = 0.5f;
    }
    void run(int phase, int before) {
        oc::cycle_state_type st;
        st.print = st.final_call = true;
        st.isdone.assign(static_cast<std::size_t>(qp::maxparam) + 1, 0);
        oc::mag_write(qp::natom(phase), phase, before, st, false);
    }
};

// Fe1: one line of mode 1 along a (n_a v c = 5 x 1 x 0.2 = 1 per unit
// amplitude); Fe2: mode 1 along b and mode 2 along c.  The standard
// deviations come from the covariance of the two amplitudes.
TEST_F(ModeCycle, MomentsFromMagneticModesWithTheirStandardDeviations) {
    qp::jbt(1) = -6;
    qp::natom(1) = 2;
    atom(1, "Fe1", 0.1f);
    atom(2, "Fe2", 0.3f);
    quelmark_test::set_mode_tables(1, {{1, "Fe1", "GM1", {0.0f, 0.0f, 0.0f}, 1.0f}}, 1,
                                   {{1, "Fe1", "mGM1", {1.0f, 0.0f, 0.0f}, 0.2f},
                                    {1, "Fe2", "mGM1", {0.0f, 0.5f, 0.0f}, 1.0f},
                                    {2, "Fe2", "mGM2", {0.0f, 0.0f, 1.0f}, 0.1f}},
                                   2, {{1, "Fe2", "GM1+", 0.5f}}, 1);
    quelmark_test::set_amplitude(1, 1, 1, 1.5f, 1);
    quelmark_test::set_amplitude(1, 1, 2, -2.0f, 2);
    quelmark_test::set_amplitude(1, 3, 1, -0.4f);
    qp::ref_magmodes(1) = true;
    qp::maxs = 2;
    qp::rjac(1, 1) = 0.0004f;
    qp::rjac(2, 2) = 0.0009f;
    qp::rjac(1, 2) = qp::rjac(2, 1) = 0.0002f;
    run(1, 0);
    // Fe1: (0.5 + 1.5, 0, 0) +- (0.02, 0, 0).
    EXPECT_NEAR(qp::mom_ph(1, 1, 1), 2.0f, 1e-6f);
    EXPECT_NEAR(qp::smom_ph(1, 1, 1), 0.02f, 1e-7f);
    // Fe2: (0.5, 6 x 0.5 x 1.5, 7 x 0.1 x (-2)) = (0.5, 4.5, -1.4),
    // s = (0, 3 x 0.02, 0.7 x 0.03).
    EXPECT_NEAR(qp::mom_ph(2, 2, 1), 4.5f, 1e-5f);
    EXPECT_NEAR(qp::mom_ph(3, 2, 1), -1.4f, 1e-5f);
    EXPECT_NEAR(qp::smom_ph(2, 2, 1), 0.06f, 1e-6f);
    EXPECT_NEAR(qp::smom_ph(3, 2, 1), 0.021f, 1e-6f);
    EXPECT_EQ(qp::smom_ph(1, 2, 1), 0.0f);
    EXPECT_TRUE(qp::mom_spher_calc(1));
    EXPECT_NEAR(qp::mom_spher(1, 2, 1), std::sqrt(0.25f + 4.5f * 4.5f + 1.4f * 1.4f), 1e-5f);
    // The modulus of Fe2 and its standard deviation through the gradient,
    // with the covariance 3 x 0.7 x 0.0002 of its b and c components.
    const double m = std::sqrt(0.25 + 4.5 * 4.5 + 1.4 * 1.4);
    const double v = (4.5 * 4.5 * 0.06 * 0.06 + 1.4 * 1.4 * 0.021 * 0.021 - 2.0 * 4.5 * 1.4 * 3.0 * 0.7 * 0.0002) / (m * m);
    const std::vector<std::string> out = listing();
    const std::string want = krsl_text_records::format("(1x,a,2x,3(2f8.4,1x),2(f8.4,1x))", "Fe2   ", 0.5f, 0.0f, 4.5f,
                                                       0.06f, -1.4f, 0.021f, static_cast<float>(m),
                                                       static_cast<float>(std::sqrt(v)));
    EXPECT_TRUE(quelmark_test::has_line(out, want)) << want << "\n" << dump(out);
    EXPECT_TRUE(quelmark_test::has_text(out, " => Magnetic Moment Components and Standard Deviations")) << dump(out);
}

// Phase 3 takes its positions from phase 2, whose name holds "magph3 ";
// phase 1 names "magph31", which is not the tag of phase 3.  A label that
// the paired phase lacks keeps its position.
TEST_F(ModeCycle, PositionsFromThePairedStructuralPhase) {
    qp::nphase = 3;
    qp::jbt(1) = qp::jbt(2) = 6;
    qp::jbt(3) = 1;
    qp::phsnm(1) = "Structure magph31";
    qp::phsnm(2) = "Structure magph3 for the moments";
    qp::phsnm(3) = "Moments";
    qp::natom(1) = qp::natom(2) = 1;
    qp::natom(3) = 2;
    atom(1, "Fe1", 0.1f);
    atom(2, "Fe1", 0.2f);
    atom(3, "Fe1", 0.0f);
    atom(4, "Fe9", 0.7f);
    quelmark_test::set_mode_tables(1, {{1, "Fe1", "GM1", {1.0f, 0.0f, 0.0f}, 1.0f}}, 1);
    quelmark_test::set_mode_tables(2, {{1, "Fe1", "GM2", {0.0f, 1.0f, 0.0f}, 0.5f}}, 1);
    quelmark_test::set_amplitude(1, 0, 1, 0.3f);
    quelmark_test::set_amplitude(2, 0, 1, 0.1f);
    run(3, 2);
    EXPECT_NEAR(qp::xl(3, 1), 0.2f, 1e-7f);
    EXPECT_NEAR(qp::xl(3, 2), 0.05f, 1e-7f);
    EXPECT_NEAR(qp::xl(4, 1), 0.7f, 1e-7f);
    EXPECT_EQ(qp::xl(4, 2), 0.0f);
}

} // namespace
