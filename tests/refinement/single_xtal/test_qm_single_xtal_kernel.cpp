// The kernel selection of integrated intensities for a magnetic phase
// (Jbt 1, Fourier coefficients, two atoms in P 4/m): the chiral mixture of
// the two chiral versions with the derivative of the chiral fraction, the
// sum over a set of two magnetic domains with the derivative of the first
// population, the magnetic part kept in the tail of bk, and the atom
// derivatives of both (population- and fraction-weighted) against central
// differences.
#include <gtest/gtest.h>

#include <cmath>

#include "single_xtal/QM_Single_Xtal.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "refinement/magnetic_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qmag = qm_magnetic_stf;
namespace qsx = qm_single_xtal;
namespace m3d = krsl_math_3d;

// Checks the kernel selection on one reflection against sums built by hand from its parts. SetUp
// builds the phase in the global quelmark_params tables and numbers the atom parameters. Each test
// then switches on a chiral mixture or a domain set, gets the single contributions from kernel(),
// and compares their weighted sum with the result of selected() and the derivatives it leaves in
// deriv.
class SxKernelMagnetic : public magnetic_test {
protected:
    void SetUp() override {
        magnetic_test::SetUp();
        // The sizes must be set between the release of the old arrays and the new allocation. With
        // 40 points and 20 reflections the tail of bk starts at 40 - 20 + 1 = 21.
        qp::deallocate_all();
        qp::maxpoint = 40;
        qp::maxreflx = 20;
        qp::allocate_arrays();
        reset_structure_model();
        magnetic_phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, 1, {1, -1, 1, -1, 1, -1, 1, -1});
        qp::icet(1) = 1;
        j0_species();
        const float car[2][6] = {{1.2f, -0.4f, 0.8f, 0.3f, 0.5f, -0.2f}, {-0.6f, 1.1f, 0.2f, 0.4f, -0.3f, 0.7f}};
        for (int k = 0; k < 2; ++k) {
            mag_atom at;
            at.x = 0.13f + 0.2f * k;
            at.y = 0.27f;
            at.z = 0.31f - 0.1f * k;
            at.b = 0.5f;
            at.occ = 0.9f;
            at.magph = 0.11f * (k + 1);
            at.species = 1;
            // Each row of car holds the three real components first, then the three imaginary
            // ones.
            for (int c = 0; c < 3; ++c) {
                at.re[c] = car[k][c];
                at.im[c] = car[k][3 + c];
            }
            add_atom(at);
        }
        qp::ihkl(1, 1) = qp::icod(1, 1) = qp::iww(1, 1) = 0;
        qp::chiral(1) = 0;
        qp::nph_magdom(1) = 0;
        qp::jlkh(1) = 0;
        for (int k = 1; k <= qp::MPAR; ++k) {
            qp::par(1, k, 1) = 0.0f;
            qp::lpar(1, k, 1) = 0;
        }
        atoms = refine_all({1, 2, 3, 6, 7, 8, 9});
        // One parameter more than the atoms use: number atoms + 1 is left for the chiral fraction
        // or the first population, whichever the test refines.
        qp::maxs = atoms + 1;
    }
    // These switches are global and would otherwise stay set after the test that turned them on.
    void TearDown() override {
        qp::chiral(1) = 0;
        qp::nph_magdom(1) = 0;
        magnetic_test::TearDown();
    }
    // Projects h on the columns of cmat and returns a quarter of the squared length, which is
    // (sin(theta)/lambda)^2 because |q| = 2 sin(theta)/lambda.
    double s2(const m3d::vec3_sp& h) const {
        double q2 = 0.0;
        for (int j = 1; j <= 3; ++j) {
            double q = 0.0;
            for (int i = 1; i <= 3; ++i) q += h(i) * qp::cmat(i, j, 1);
            q2 += q * q;
        }
        return 0.25 * q2;
    }
    float kernel(const qmag::magnetic_options& o = {}) {
        float f = 0.0f;
        const int saved = qp::maxs;
        // With maxs at 0 the direct call runs with no refined parameters; the count is restored
        // afterwards because selected() and the derivative check need it.
        qp::maxs = 0;
        qmag::calmag(1, 1, 1, nops, qp::natom(1), 0, qp::icet(1), h, static_cast<float>(s2(h)), f, o);
        qp::maxs = saved;
        return f;
    }
    float selected() {
        float f2 = 0.0f;
        qsx::integ_seljbt(1, 1, 1, nops, qp::natom(1), 0, qp::icet(1), ihh, h, static_cast<float>(s2(h)), f2);
        return f2;
    }
    // The real and the integer indices must name the same reflection, since selected() passes
    // both.
    const m3d::vec3_sp h{1.0f, 2.0f, 1.0f};
    const m3d::vec3_i ihh{1, 2, 1};
    int atoms = 0;
};

TEST_F(SxKernelMagnetic, ChiralMixtureAndItsFraction) {
    qp::chiral(1) = -1;
    qp::par(1, 39, 1) = 0.3f;
    qp::lpar(1, 39, 1) = atoms + 1;
    qmag::magnetic_options conj;
    conj.conjugate = true;
    const float fa = kernel(), fb = kernel(conj);
    // If both versions gave the same value, any fraction would fit and the checks below would
    // prove nothing.
    ASSERT_GT(std::fabs(fa - fb), 1.0e-3f * fa);
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    const float f2 = selected();
    EXPECT_NEAR(f2, 0.7f * fa + 0.3f * fb, 1.0e-5f * fa);
    // The mixture is (1 - x) fa + x fb with x = 0.3, so its slope in x is fb - fa.
    EXPECT_NEAR(qp::deriv(atoms + 1), fb - fa, 1.0e-5f * fa);
    EXPECT_FLOAT_EQ(qp::bk(qp::maxpoint - qp::maxreflx + 1, 1), f2);
    check_derivatives([&] { return selected(); });
}

TEST_F(SxKernelMagnetic, DomainSumAndItsPopulation) {
    qp::nph_magdom(1) = 1;
    auto& d = qp::magdom(1);
    d.n_domains = 2;
    d.chiral = d.twin = d.translated = false;
    d.domain_matrix(1) = m3d::mat3_i{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // A quarter turn about c, which makes the second domain's value differ from that of the
    // identity.
    d.domain_matrix(2) = m3d::mat3_i{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    d.population(1, 1) = 0.6f;
    d.population(1, 2) = 0.4f;
    d.population_number(1, 1) = atoms + 1;
    d.population_number(1, 2) = 0;
    qmag::magnetic_options o1, o2;
    // The options keep only pointers to these matrices, so the copies must outlive both kernel
    // calls.
    const m3d::mat3_i m1 = d.domain_matrix(1), m2 = d.domain_matrix(2);
    o1.domain = &m1;
    o2.domain = &m2;
    const float f1 = kernel(o1), f2 = kernel(o2);
    ASSERT_GT(std::fabs(f1 - f2), 1.0e-3f * f1);
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    EXPECT_NEAR(selected(), 0.6f * f1 + 0.4f * f2, 1.0e-5f * f1);
    // The second population has no parameter number of its own but takes the remainder 1 - p1, so
    // raising p1 adds f1 and removes f2.
    EXPECT_NEAR(qp::deriv(atoms + 1), f1 - f2, 1.0e-5f * f1);
    check_derivatives([&] { return selected(); });
    // One domain: its population times its value, no population derivative.
    d.n_domains = 1;
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    EXPECT_NEAR(selected(), 0.6f * f1, 1.0e-5f * f1);
    // The population still carries the number atoms + 1 here, yet its derivative must stay exactly
    // zero.
    EXPECT_EQ(qp::deriv(atoms + 1), 0.0f);
}

} // namespace
