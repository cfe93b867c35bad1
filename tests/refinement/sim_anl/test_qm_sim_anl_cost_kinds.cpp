// The annealing cost of a phase against a direct calculation at the same
// parameters: the R-factor 100 sum |Fo - s corr F2| / sum Fo and the
// weighted chi-square with F2 of every reflection from the kernel of the
// least-squares refinement (integ_seljbt, the kernels with derivatives),
// for a nuclear phase (Jbt 0) and the phase kinds of the magnetic family:
// the conical spiral (Jbt 5), Fourier coefficients (Jbt 1) with a chiral fraction,
// spherical components (Jbt -1) with a set of two domains, and a nuclear
// and magnetic phase (Jbt 10) whose nuclear reflections carry the reduced
// magnetic part, through its magnetic matrices and through a magnetic group
// given by its symmetry operators (mag_grp).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/QM_Cellx.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "sim_anl/QM_Sim_Anl.h"
#include "refinement/magnetic_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsa = qm_sim_anl;
namespace qsx = qm_single_xtal;
namespace m3d = krsl_math_3d;

class AnnealingCostKinds : public magnetic_test {
protected:
    // Phase 1 of kind jbt in P 4/m with one atom carrying a moment and a
    // nuclear species, and six integrated reflections in the top slots.
    void phase(int jbt) {
        magnetic_phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, jbt, {1, -1, 1, -1, 1, -1, 1, -1});
        qp::icet(1) = 1;
        j0_species();
        qp::nscat(1) = 2;
        qp::ac(1, 2, 1) = 0.0f;
        qp::dfp(2, 1) = 0.95f; // a nuclear scattering length
        mag_atom at;
        at.x = 0.13f;
        at.y = 0.27f;
        at.z = 0.31f;
        at.b = 0.3f;
        at.species = 1;
        if (jbt < 0) { // modulus, azimuth, polar angle
            at.re[0] = 2.2f;
            at.re[1] = 35.0f;
            at.re[2] = 60.0f;
        } else {
            at.re[0] = 1.5f;
            at.re[1] = -0.4f;
            at.re[2] = 0.8f;
            at.im[1] = 0.6f; // a complex coefficient: the chiral versions differ
        }
        add_atom(at);
        qp::ptr(1, 1, 1) = 2;
        integrated_pattern(1.7f, 5.1f, 6.3f);
        qp::icryg = 3;
        qp::chiral(1) = 0;
        qp::nph_magdom(1) = 0;
        qp::mag_grp(1) = false;
        qp::sup_spc(1) = false;
        qp::nscalef = 0;
        qp::weight_sim = false;
        const int hkl[6][3] = {{1, 0, 0}, {2, 1, 1}, {1, 2, 3}, {0, 0, 1}, {3, 1, 0}, {1, 1, 2}};
        qp::nobs(1, 1) = 6;
        for (int k = 0; k < 6; ++k) {
            const int r = qp::maxreflx - k;
            qp::irefs(r, 1) = (hkl[k][0] + 128) * 65536 + (hkl[k][1] + 128) * 256 + (hkl[k][2] + 128);
            qp::ihkl(r, 1) = 0;
            qp::icod(r, 1) = 1;
            qp::fobs(r, 1) = 2.0f + 3.0f * static_cast<float>(k);
            qp::sigm(r, 1) = 0.5f;
            qp::refs(r, 5, 1) = 1.2f;
        }
    }
    // The cost and the R-factor of the refinement's kernel at the same
    // parameters (and the corrections the cost left).
    void expect_cost_of_the_refinement_kernel() {
        const int ihigh = qp::maxreflx, ilow = qp::maxreflx - 5;
        float sumobs = 0.0f;
        for (int r = ilow; r <= ihigh; ++r) sumobs += qp::fobs(r, 1);
        qsx::load_metric(1, 1);
        qsa::set_formfactors(1, 1, 0, ihigh, ilow, cellx::al);
        float cost = -1.0f;
        qsa::calc_cost(1, 1, 0, ihigh, ilow, sumobs, cost);
        double sum = 0.0, largest = 0.0;
        for (int r = ihigh; r >= ilow; --r) {
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            qsx::reflection_vector(1, 1, r, ihh, hnn);
            float f2 = -1.0f;
            qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
            qsx::integ_seljbt(1, r, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), ihh, hnn, qsx::s_squared(hnn), f2);
            EXPECT_NEAR(qp::ff(r, 1), f2, 1.0e-5f * (1.0f + f2)) << "slot " << r;
            largest = std::max(largest, static_cast<double>(f2));
            sum += std::fabs(qp::fobs(r, 1) - qp::par(1, 1, 1) * qp::corr(r, 1) * f2);
        }
        ASSERT_GT(largest, 0.01);
        EXPECT_NEAR(cost, 100.0 * sum / sumobs, 1.0e-4 * (1.0 + cost));
        // The weighted cost: chi2 = sum (Fo - Ic)^2 / sigma^2 / (Nobs - Npar)
        // (weighting scheme 0: the variance of the observation).
        qp::weight_sim = true;
        qp::iwgt(1) = 0;
        qp::nobserv(1, 1) = 6;
        qp::npari(1) = 2;
        qsa::calc_cost(1, 1, 0, ihigh, ilow, sumobs, cost);
        double chi2 = 0.0;
        for (int r = ihigh; r >= ilow; --r) {
            const double d = qp::fobs(r, 1) - qp::par(1, 1, 1) * qp::corr(r, 1) * qp::ff(r, 1);
            chi2 += d * d / (qp::sigm(r, 1) * qp::sigm(r, 1));
        }
        EXPECT_NEAR(cost, chi2 / 4.0, 1.0e-4 * (1.0 + cost));
        qp::weight_sim = false;
    }
};

TEST_F(AnnealingCostKinds, NuclearPhase) {
    phase(0);
    expect_cost_of_the_refinement_kernel();
}

TEST_F(AnnealingCostKinds, FourierCoefficientsWithAChiralFraction) {
    phase(1);
    qp::chiral(1) = 1;
    qp::par(1, qp::chiral_fraction_slot(false, false), 1) = 0.3f;
    expect_cost_of_the_refinement_kernel();
}

TEST_F(AnnealingCostKinds, SphericalComponentsOverTwoDomains) {
    phase(-1);
    two_domains(0.65f, 0.35f);
    expect_cost_of_the_refinement_kernel();
}

// The conical spiral (Jbt 5): the ferromagnetic part of the cone, the
// moment 2 on a cone of 30 degrees about the axis at azimuth 20 and polar
// angle 50 degrees, in the reflections of vector number 0.
TEST_F(AnnealingCostKinds, ConicalSpiral) {
    phase(5);
    const float cone[5] = {2.0f, 30.0f, 0.1f, 20.0f, 50.0f};
    for (int c = 0; c < 5; ++c) qp::xl(1, 6 + c) = cone[c];
    expect_cost_of_the_refinement_kernel();
}

// Jbt 10: the nuclear part of every nuclear reflection with the reduced
// magnetic part of the magnetic matrices (no propagation vector), then of a
// phase whose magnetic symmetry is given as a group (mag_grp) with a
// propagation vector: its nuclear reflections still carry a magnetic part.
TEST_F(AnnealingCostKinds, NuclearAndMagneticPhase) {
    phase(10);
    expect_cost_of_the_refinement_kernel();
    phase(10);
    qp::nvk(1) = 1;
    for (int c = 1; c <= 3; ++c) qp::pvk(1, 1, c) = 0.0f;
    qp::mag_grp(1) = true;
    expect_cost_of_the_refinement_kernel();
}

} // namespace
