// The flipping ratio and the magnetisation-density structure factor of a
// multipolar atom with odd terms at a site without inversion of a
// centrosymmetric group (2g of P 4/m m m, site 4mm): the group lists half
// its operators with the centre implied, and the result must be that of the
// sum written out here over all sixteen operators, whichever operator of
// each inversion pair stands in the list.  And the factors a flipping
// ratio leaves for the listing without an extinction model.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "magnetic/QM_Flipr.h"
#include "magnetic/QM_Flipr_Ratio.h"
#include "refinement/structure_factor_support.h"
#include "sfac/QM_Look_Scatt.h"

namespace {

using namespace quelmark_test;
namespace qf = qm_flipr;
namespace m3d = krsl_math_3d;
namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;
using cd = std::complex<double>;

constexpr double two_pi = 6.283185307179586;
constexpr double a_len = 4.1, c_len = 5.3;

// Phase 1, P 4/m m m: atom 1 a multipole expansion (MULT, a negative
// species with the scattering length of species 1) at 2g (0, 0, z) with a
// dipole A(10+), a quadrupole A(20+) and an octupole A(30+) along c, its
// local frame turned by 30 degrees about a; atom 2 a plain oxygen at a
// general position.
class FliprCentricPairs : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        build();
    }

    void build() {
        qp::maxpoint = qp::maxreflx;
        qp::deallocate_all();
        qp::allocate_arrays();
        reset_structure_model();
        qp::icryg = 1;
        qp::read_strf(1) = 0;
        qp::polarp(1) = 0.97f;
        qp::polarm(1) = 0.92f;
        for (int k = 1; k <= qp::MPAR; ++k) {
            qp::par(1, k, 1) = 0.0f;
            qp::lpar(1, k, 1) = 0;
            qp::apar(1, k, 1) = 0.0f;
        }
        qp::par(1, 1, 1) = 1.1f; // the magnetic scale of code 1
        qp::iextinc(1) = 0;
        qp::r_lambda(1, 1) = 0.84f;

        sf_phase p;
        p.name = "pairs";
        p.symbol = "P 4/m m m";
        p.atoms = {sf_atom{"Co1", "Co", 0.0f, 0.0f, 0.23f, 0.4f, 0.125f},
                   sf_atom{"O1", "O", 0.31f, 0.12f, 0.37f, 0.6f, 1.0f}};
        sf_species co{"Co"}, o{"O"};
        co.length = 0.249f;
        o.length = 0.5803f;
        p.species = {co, o};
        build_phase(p, true);
        krsl_crystal_metrics::set_crystal_cell(m3d::vec3_sp{4.1f, 4.1f, 5.3f}, m3d::vec3_sp{90.0f, 90.0f, 90.0f},
                                               qp::cellp(1));
        qp::ocf(1) = 1.0f;
        qp::jbt(1) = 10;
        qp::ntyp(1) = "MULT";
        qp::ptr(1, 1, 1) = -1;
        qp::n_t(1) = 4;
        qp::n_mul = 1;
        qp::sp_pointers(1) = 1;
        qp::den_nlm(1) = {};
        for (int k = 1; k <= 6; ++k) qp::den_nlm(1).ival(k) = 4;
        const double c = std::cos(two_pi / 12.0), s = std::sin(two_pi / 12.0);
        const double l[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                frame[i][j] = l[i][j];
                qp::den_nlm(1).coef(3 * j + i + 1) = static_cast<float>(l[i][j]);
            }
        qp::xl(1, 19) = 1.0f; // A(00+)
        qp::xl(1, 20) = 3.0f; // Zed(s1)
        qp::xl(1, 24) = 0.5f; // A(10+)
        qp::xl(1, 26) = 2.5f; // Zed(1)
        qp::xl(1, 29) = 0.3f; // A(20+)
        qp::xl(1, 32) = 3.0f; // Zed(2)
        qp::xl(1, 36) = 0.2f; // A(30+)
        qp::xl(1, 40) = 3.5f; // Zed(3)
        ASSERT_TRUE(look_scatt::has_density_record(1, 1));
        ASSERT_EQ(qp::icet(1), 2);
        ASSERT_EQ(qp::mltg(1), 8);
        ASSERT_EQ(qp::spgr(1).multiplicity, 16);
    }

    double frame[3][3] = {};

    static float s2_of(const m3d::vec3_sp& h) {
        return static_cast<float>(0.25 * ((h(1) * h(1) + h(2) * h(2)) / (a_len * a_len) + h(3) * h(3) / (c_len * c_len)));
    }

    // F_M of the reflection written out over every operator of the group:
    // each equivalent atom at R x + t carries the density turned by R, whose
    // form factor is that of the first atom at H = h R, taken in its local
    // frame; the scale of code 1 and N_lat / ocf = 1.
    cd explicit_fm(const m3d::vec3_sp& h) const {
        const float s2 = s2_of(h);
        const double tiso = std::exp(-s2 * qp::xl(1, 4)), occ = qp::xl(1, 5);
        const symm::space_group_type& g = qp::spgr(1);
        cd sum = 0.0;
        for (int k = 1; k <= g.multiplicity; ++k) {
            const symm::sym_oper_type& op = g.operators(k);
            double hh[3], phase = 0.0;
            for (int i = 1; i <= 3; ++i) {
                hh[i - 1] = h(1) * op.rot(1, i) + h(2) * op.rot(2, i) + h(3) * op.rot(3, i);
                phase += hh[i - 1] * qp::xl(1, i) + h(i) * op.tr(i);
            }
            const double e[3] = {hh[0] / a_len, hh[1] / a_len, hh[2] / c_len};
            const double n = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            m3d::vec3_sp u;
            for (int i = 0; i < 3; ++i)
                u(i + 1) = static_cast<float>((frame[i][0] * e[0] + frame[i][1] * e[1] + frame[i][2] * e[2]) / n);
            float fr = 0.0f, fi = 0.0f;
            qf::mult_ffactor(1, s2, u, fr, fi);
            sum += cd(fr, fi) * std::exp(cd(0.0, two_pi * phase));
        }
        return qp::par(1, 1, 1) * qf::mag_length * tiso * occ * sum;
    }

    static float ratio(const m3d::vec3_sp& h, float q2) {
        qp::icod(1, 1) = 1;
        qp::gam(1, 1) = q2;
        float r = 0.0f;
        qf::flipr(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, s2_of(h), r);
        return r;
    }

    // The listed half of the operators with those of the positions in
    // `swapped` replaced by their inverted partners (-R, -t).
    static void swap_partners(const std::vector<int>& swapped) {
        symm::space_group_type& g = qp::spgr(1);
        for (int k : swapped) {
            bool found = false;
            for (int j = qp::mltg(1) + 1; j <= g.multiplicity && !found; ++j) {
                bool partner = true;
                for (int r = 1; r <= 3; ++r)
                    for (int c = 1; c <= 3; ++c) partner = partner && g.operators(j).rot(r, c) == -g.operators(k).rot(r, c);
                if (!partner) continue;
                std::swap(g.operators(k), g.operators(j));
                found = true;
            }
            ASSERT_TRUE(found) << k;
        }
    }
};

TEST_F(FliprCentricPairs, OddMultipolesAtASiteWithoutInversionAsTheSumOverAllOperators) {
    struct reflection_case {
        m3d::vec3_sp h;
        float q2;
    };
    const reflection_case cases[] = {{{0, 0, 3}, 1.0f}, {{1, 0, 2}, 0.8f}, {{1, 1, 3}, 0.6f}, {{2, 1, 1}, 0.9f},
                                     {{0, 1, 1}, 0.5f}};
    // Which partner of each inversion pair stands in the list: the group's
    // own half, the other half, and a mixture.
    const std::vector<std::vector<int>> halves = {{}, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 5, 7}};
    for (const reflection_case& rc : cases) {
        const m3d::vec3_sp& h = rc.h;
        SCOPED_TRACE(testing::Message() << "h " << h(1) << " " << h(2) << " " << h(3));
        const cd fm = explicit_fm(h);
        ASSERT_GT(std::abs(fm.real()), 1.0e-3); // a magnetic part to compare
        for (const std::vector<int>& half : halves) {
            build();
            swap_partners(half);
            SCOPED_TRACE(testing::Message() << half.size() << " operators swapped");
            const float q2 = rc.q2;
            const float r = ratio(h, q2);
            const double tol = 2.0e-5 * std::abs(fm) / qf::mag_length;
            EXPECT_NEAR(qp::asfa(1, 1), fm.real() / qf::mag_length, tol);
            EXPECT_NEAR(qp::bsfa(1, 1), fm.imag() / qf::mag_length, tol);
            // R from the intensities of the two states with this F_M.
            const cd fn(qp::ggi(1, 1), qp::cci(1, 1));
            const double x = fn.real() * fm.real() + fn.imag() * fm.imag();
            const double ip = std::norm(fn) + q2 * std::norm(fm) + 2 * 0.97 * q2 * x;
            const double im = std::norm(fn) + q2 * std::norm(fm) - 2 * 0.92 * q2 * x;
            EXPECT_NEAR(r, ip / im, 3.0e-5 * ip / im);
            // The magnetisation density of the same atoms, in Bohr magnetons.
            ktr::fixed_array1<float, 1, 2> cmag{0.0f, 0.0f}, fmd;
            qf::mag_str(1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, s2_of(h), cmag, &fmd);
            const double bohr = qp::par(1, 1, 1) * qf::mag_length;
            EXPECT_NEAR(fmd(1), fm.real() / bohr, tol);
            EXPECT_NEAR(fmd(2), fm.imag() / bohr, tol);
        }
    }
}

// Without an extinction model the ratio's factors are 1: what a slot held
// before (another phase, an earlier run) is not left for the calculated value
// and the listing.
TEST_F(FliprCentricPairs, WithoutAnExtinctionModelTheFactorsAreOne) {
    qp::halfl(1, 1) = 0.3f;
    qp::halfg(1, 1) = 0.4f;
    qp::corr(1, 1) = 0.0f;
    ratio(m3d::vec3_sp{1, 0, 2}, 0.8f);
    EXPECT_EQ(qp::halfl(1, 1), 1.0f);
    EXPECT_EQ(qp::halfg(1, 1), 1.0f);
    EXPECT_EQ(qp::corr(1, 1), 1.0f);
    // With a model whose factors differ from 1: the spin-flip factor y3 in corr.
    qp::iextinc(1) = 1;
    qp::par(1, 13, 1) = 50.0f;
    ratio(m3d::vec3_sp{1, 0, 2}, 0.8f);
    EXPECT_LT(qp::halfl(1, 1), 1.0f);
    EXPECT_LT(qp::corr(1, 1), 1.0f);
}

} // namespace
