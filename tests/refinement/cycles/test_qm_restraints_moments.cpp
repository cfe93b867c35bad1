// qm_restraints: the moment restraints of a phase in the normal equations:
// three components along the cell axes (Jbt 1 and +-10) against the one
// moment value of the other magnetic descriptions (Jbt -1: Rm, Rphi, Rtheta).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "cycles/QM_Restraints.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;

// One phase of three atoms in a monoclinic cell; the moment values 6, 7, 8
// of every atom follow parameters 3 (i - 1) + 1 .. 3 (i - 1) + 3.
class MomentRestraints : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 12);
        prepare();
    }
    static void prepare() {
        qp::maxs = 9;
        qp::nphase = 1;
        qp::natom(1) = 3;
        qp::ndic(1) = qp::nangc(1) = 0;
        const float cell[6] = {5.1f, 6.2f, 7.3f, 90.0f, 101.5f, 90.0f};
        for (int k = 1; k <= 6; ++k) qp::savec(1, k, 1) = cell[k - 1];
        const char* labels[3] = {"Fe1", "Fe2", "Fe1"};
        const int kinds[3] = {1, 1, 0};  // the third atom carries no moment
        for (int i = 1; i <= 3; ++i) {
            qp::atext(i) = labels[i - 1];
            qp::n_t(i) = kinds[i - 1];
            for (int k = 1; k <= 8; ++k) {
                qp::lp(i, k) = k >= 6 ? 3 * (i - 1) + k - 5 : 0;
                qp::a(i, k) = k >= 6 ? 1.0f : 0.0f;
                qp::xl(i, k) = 0.0f;
            }
        }
        for (int p = 1; p <= 12; ++p) {
            qp::vx(p) = 0.0f;
            for (int q = 1; q <= 12; ++q) qp::rjac(p, q) = 0.0f;
        }
        qp::nmagc(1) = 1;
        qp::cmatom(1, 1) = "Fe1";
        qp::smo(1, 1) = 3.0f;
        qp::ssmo(1, 1) = 0.5f;
        qp::noapply_momc(1, 1) = 0;
    }
};

TEST_F(MomentRestraints, ComponentsAlongTheAxesAgainstOneMomentValue) {
    const double cb = std::cos(101.5 * M_PI / 180.0);
    const struct {
        int jbt;
        float m[3];
        double length;       // the value restrained
        bool three_values;   // gradient over values 6, 7, 8 (else value 6 alone)
    } cases[] = {
        {1, {1.0f, 0.5f, 2.0f}, std::sqrt(1.0 + 0.25 + 4.0 + 2.0 * 2.0 * cb), true},
        {10, {1.0f, 0.5f, 2.0f}, std::sqrt(1.0 + 0.25 + 4.0 + 2.0 * 2.0 * cb), true},
        {-10, {1.0f, 0.5f, 2.0f}, std::sqrt(1.0 + 0.25 + 4.0 + 2.0 * 2.0 * cb), true},
        // Rm, Rphi, Rtheta: the moment is Rm, its angles are not restrained.
        {-1, {2.5f, 30.0f, 60.0f}, 2.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jbt);
        prepare();
        qp::jbt(1) = c.jbt;
        for (int k = 0; k < 3; ++k) qp::xl(1, 6 + k) = qp::xl(2, 6 + k) = qp::xl(3, 6 + k) = c.m[k];
        float chi = 0.25f;  // weight chi / sigma^2 = 1
        qm_restraints::slack(chi);
        const double r = 3.0 - c.length;
        EXPECT_EQ(qp::napcm(1), 1);  // Fe2 has another label, the third Fe1 no moment
        EXPECT_NEAR(qp::sumacm(1), r * r, 1e-4);
        EXPECT_NEAR(qp::rmsm(1), std::fabs(r), 1e-5);
        double g[3] = {1.0, 0.0, 0.0};
        if (c.three_values) {
            const double gm[3] = {c.m[0] + cb * c.m[2], c.m[1], c.m[2] + cb * c.m[0]};
            for (int k = 0; k < 3; ++k) g[k] = gm[k] / c.length;
        }
        for (int p = 1; p <= 3; ++p) {
            EXPECT_NEAR(qp::vx(p), r * g[p - 1], 1e-5) << p;
            for (int q = p; q <= 3; ++q) EXPECT_NEAR(qp::rjac(p, q), g[p - 1] * g[q - 1], 1e-5) << p << "," << q;
        }
        for (int p = 4; p <= 9; ++p) EXPECT_EQ(qp::vx(p), 0.0f) << p;
    }
}

TEST_F(MomentRestraints, SwitchedOffAndZeroMoments) {
    qp::jbt(1) = 1;
    qp::xl(1, 6) = 1.0f;
    qp::noapply_momc(1, 1) = 1;
    float chi = 1.0f;
    qm_restraints::slack(chi);
    EXPECT_EQ(qp::napcm(1), 0);
    EXPECT_EQ(qp::sumacm(1), 0.0f);
    EXPECT_EQ(qp::vx(1), 0.0f);

    // A zero moment counts in the statistics but has no gradient.
    catch_messages();
    qp::noapply_momc(1, 1) = 0;
    qp::xl(1, 6) = 0.0f;
    qm_restraints::slack(chi);
    EXPECT_EQ(qp::napcm(1), 1);
    EXPECT_NEAR(qp::rmsm(1), 3.0f, 1e-6f);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(qp::vx(p), 0.0f) << p;
        EXPECT_EQ(qp::rjac(p, p), 0.0f) << p;
    }
    EXPECT_TRUE(quelmark_test::has_text(messages(), "a zero moment")) << quelmark_test::dump(messages());
}

} // namespace
