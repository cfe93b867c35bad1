// Tests of the kernel of a phase described by structural and magnetic
// symmetry modes (Jbt -6) against the magnetic-group kernel of the same
// structure given by its atoms: with every amplitude 0 the parent structure,
// with amplitudes the displaced structure with its occupancies and moments
// (components along the cell axes, a reference cell, spherical moments on
// which the modes do not act, column 12 exactly 1); the twin without
// derivatives from its table; the classes of a reflection; every derivative
// against central differences in a centred group with an anti-translation
// and a domain; the tables of a phase kept when another phase is prepared.
#include <gtest/gtest.h>

#include <cmath>

#include "magnetic/QM_Sim_Anl_Fast.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "model/QM_Cellx.h"
#include "magnetic/QM_MagModes.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "sfac/QM_Structure_Factors.h"
#include "sfac/QM_Structure_Factors_Modes.h"
#include "refinement/magnetic_support.h"
#include "refinement/mode_support.h"
#include "sfac/QM_Look_Scatt.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qsf = qm_structure_factors;
namespace qmm = qm_magmodes;
namespace m3d = krsl_math_3d;

const m3d::vec3_sp cell_lengths{5.1f, 5.1f, 12.6f};

class MagModes : public magnetic_test {
protected:
    // Two magnetic atoms Fe1, Fe2 of the group of the symbol (with the
    // anti-translation c/2 when anti), a nuclear species with f' and f''.
    void structure(const std::string& symbol, bool anti, int nt = 1, float column12 = 0.0f) {
        magnetic_phase(symbol, cell_lengths, {90.0f, 90.0f, 90.0f}, -6);
        qp::icet(1) = 1;
        magnetic_group_from_spgr(1, "four_prime", anti);
        j0_species();
        const float mom[2][3] = {{1.2f, 0.4f, -0.7f}, {0.3f, -0.9f, 1.1f}};
        for (int k = 0; k < 2; ++k) {
            mag_atom at;
            at.x = 0.13f + 0.2f * k;
            at.y = 0.27f - 0.1f * k;
            at.z = 0.11f + 0.05f * k;
            at.b = 0.4f + 0.1f * k;
            at.occ = 0.9f;
            at.species = 1;
            at.nt = nt;
            at.magph = column12;
            if (nt == 3) {
                at.beta[0] = 0.004f;
                at.beta[2] = 0.002f;
                at.beta[3] = 0.001f;
            }
            for (int c = 0; c < 3; ++c) at.re[c] = mom[k][c];
            add_atom(at);
            const int g = qp::natom(1);
            qp::ptr(g, 1, 1) = 2;
            qp::atext(g) = k == 0 ? "Fe1" : "Fe2";
        }
        qp::dfp(2, 1) = 0.6f;
        qp::dfpp(2, 1) = 0.05f;
        qp::refer_cell_given(1) = false;
        // Two displacive amplitudes, one of them on both atoms; one magnetic
        // amplitude on Fe1 (two lines); one occupational amplitude on Fe2.
        set_mode_tables(1,
                        {{1, "Fe1", "GM1", {0.1f, 0.0f, 0.02f}, 1.0f},
                         {1, "Fe2", "GM1", {-0.1f, 0.0f, 0.02f}, 1.0f},
                         {2, "Fe2", "GM2", {0.0f, 0.05f, 0.0f}, 0.7f}},
                        2,
                        {{1, "Fe1", "mGM1", {0.1f, 0.0f, 0.0f}, 1.0f}, {1, "Fe1", "mGM1", {0.0f, 0.0f, 0.05f}, 2.0f}}, 1,
                        {{1, "Fe2", "GM1+", -0.5f}}, 1);
    }
    void amplitudes(int first_number = 0) {
        const float v[4] = {0.3f, -0.2f, 1.5f, 0.1f};
        const int offsets[4] = {0, 0, 2, 3}, ks[4] = {1, 2, 1, 1};
        for (int j = 0; j < 4; ++j)
            set_amplitude(1, offsets[j], ks[j], v[j], first_number ? first_number + j : 0, j == 1 ? -1.0f : 1.0f);
    }
    void modes(const m3d::vec3_sp& h, float s2, float& fn, float& fm, const qsf::shubnikov_options& o = {}) {
        qmm::stfac_mag_modes(1, 1, 1, qp::natom(1), 0, qp::icet(1), h, s2, fn, fm, o);
    }
    void shub(const m3d::vec3_sp& h, float s2, float& fn, float& fm) {
        qp::ifirst(2, 1) = 0;
        qsf::stfac_shub(1, 1, 1, qp::natom(1), 0, qp::icet(1), h, s2, fn, fm);
    }
    static float s2_of(const m3d::vec3_sp& h) {
        return 0.25f * ((h(1) * h(1) + h(2) * h(2)) / (5.1f * 5.1f) + h(3) * h(3) / (12.6f * 12.6f));
    }
    // The atoms given the positions, occupancies and moments of the modes.
    static void atoms_as_modes() {
        for (int g = 1; g <= qp::natom(1); ++g) {
            const auto& e = qsf::mode_atom(g);
            for (int c = 1; c <= 3; ++c) qp::xl(g, c) = e.x[static_cast<std::size_t>(c - 1)];
            qp::xl(g, 5) = e.occ;
            if (!e.spherical)
                for (int c = 1; c <= 3; ++c) qp::xl(g, 5 + c) = static_cast<float>(e.m[0][static_cast<std::size_t>(c - 1)]);
        }
    }
    const std::vector<m3d::vec3_sp> hkls{{1, 0, 0}, {1, 1, 0}, {1, 2, 1}, {0, 0, 3}, {2, 1, 5}, {1, 0, 2}};
};

TEST_F(MagModes, ZeroAmplitudesGiveTheParentStructure) {
    structure("P 4/m", true);
    qp::ihkl(1, 1) = 2;
    for (const auto& h : hkls) {
        float fn = 0, fm = 0, gn = 0, gm = 0;
        qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
        modes(h, s2_of(h), fn, fm);
        shub(h, s2_of(h), gn, gm);
        EXPECT_FLOAT_EQ(fn, gn) << h(1) << h(2) << h(3);
        EXPECT_FLOAT_EQ(fm, gm) << h(1) << h(2) << h(3);
    }
}

// Amplitudes: the displaced positions (both lines of mode 1), the
// occupancy of Fe2, the moment of Fe1 (n_c v_c c A with the cell lengths,
// or with those of a reference cell); the group kernel of that structure
// gives the same F^2, and mhv the vector times flat.
TEST_F(MagModes, AmplitudesGiveTheDisplacedStructureWithItsMoments) {
    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "reference cell" : "cell of the phase");
        structure("P 4/m", true);
        amplitudes();
        qp::refer_cell_given(1) = reference;
        const float ref[3] = {5.0f, 5.0f, 12.0f};
        for (int c = 1; c <= 3; ++c) qp::refer_cell(c, 1) = ref[c - 1];
        qp::flat(1) = 2.0f;
        qp::ihkl(1, 1) = 2;
        std::vector<float> fn, fm;
        std::vector<std::complex<float>> mhv;
        for (const auto& h : hkls) {
            float n = 0, m = 0;
            qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
            modes(h, s2_of(h), n, m);
            fn.push_back(n);
            fm.push_back(m);
            mhv.push_back(qp::mhv(3, 1, 1));
        }
        const auto& fe1 = qsf::mode_atom(1);
        const auto& fe2 = qsf::mode_atom(2);
        EXPECT_NEAR(fe1.x[0], 0.13f + 0.3f * 0.1f, 1e-7);
        EXPECT_NEAR(fe2.x[0], 0.33f - 0.3f * 0.1f, 1e-7);
        EXPECT_NEAR(fe2.x[1], 0.17f - 0.2f * 0.7f * 0.05f, 1e-7);
        EXPECT_NEAR(fe2.occ, 0.9f - 0.5f * 0.1f, 1e-7);
        const float na = reference ? 5.0f : 5.1f, nc = reference ? 12.0f : 12.6f;
        EXPECT_NEAR(fe1.m[0][0], 1.2f + 1.5f * na * 0.1f, 1e-5);
        EXPECT_NEAR(fe1.m[0][2], -0.7f + 1.5f * nc * 0.05f * 2.0f, 1e-5);
        EXPECT_NEAR(fe2.m[0][1], -0.9f, 1e-7); // no magnetic line on Fe2
        atoms_as_modes();
        qp::jbt(1) = 10;
        for (std::size_t k = 0; k < hkls.size(); ++k) {
            float n = 0, m = 0;
            shub(hkls[k], s2_of(hkls[k]), n, m);
            EXPECT_NEAR(fn[k], n, 1e-5 * n + 1e-6) << k;
            EXPECT_NEAR(fm[k], m, 1e-5 * m + 1e-6) << k;
            EXPECT_NEAR(std::abs(mhv[k] - 2.0f * qp::mhv(3, 1, 1)), 0.0, 1e-5 * std::abs(mhv[k]) + 1e-6) << k;
        }
    }
}

// Spherical moments (column 12 above 1): the moment of the modulus and
// angles, the magnetic modes do not act; the group kernel of Jbt -10 gives
// the same.  Column 12 exactly 1 is a moment by components with modes.
TEST_F(MagModes, SphericalMomentsAndTheSelectorOfColumn12) {
    structure("P 4/m", false, 1, 2.0f);
    for (int g = 1; g <= 2; ++g) {
        qp::xl(g, 6) = 1.5f + 0.3f * g;
        qp::xl(g, 7) = 30.0f * g;
        qp::xl(g, 8) = 70.0f - 20.0f * g;
    }
    amplitudes();
    qp::ihkl(1, 1) = 2;
    std::vector<float> fm;
    for (const auto& h : hkls) {
        float n = 0, m = 0;
        qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
        modes(h, s2_of(h), n, m);
        fm.push_back(m);
    }
    EXPECT_TRUE(qsf::mode_atom(1).spherical);
    EXPECT_TRUE(qsf::mode_atom(1).dm.empty());
    atoms_as_modes();
    qp::jbt(1) = -10;
    for (std::size_t k = 0; k < hkls.size(); ++k) {
        float n = 0, m = 0;
        shub(hkls[k], s2_of(hkls[k]), n, m);
        EXPECT_NEAR(fm[k], m, 1e-5 * m + 1e-6) << k;
    }
    qp::jbt(1) = -6;
    qp::xl(1, 12) = 1.0f;
    qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
    float n = 0, m = 0;
    modes(hkls[2], s2_of(hkls[2]), n, m);
    EXPECT_FALSE(qsf::mode_atom(1).spherical);
    EXPECT_FALSE(qsf::mode_atom(1).dm.empty());
}

// Every derivative against central differences: the four amplitudes (one
// with a negative code), B of both atoms, the betas, the moment of Fe2 by
// components or spherical (no magnetic line acts on it), in I 4/m with the
// anti-translation c/2, without and with a domain matrix and translation.
TEST_F(MagModes, DerivativesAgreeWithCentralDifferences) {
    struct row {
        const char* name;
        bool spherical, domain;
    };
    const row rows[] = {{"components", false, false}, {"spherical Fe2", true, false}, {"domain", false, true}};
    const m3d::mat3_i dom{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    const m3d::vec3_sp tdom{0.1f, 0.2f, 0.0f};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        structure("I 4/m", true, 3);
        amplitudes(1);
        if (r.spherical) {
            qp::xl(2, 12) = 2.0f;
            qp::xl(2, 6) = 1.4f;
            qp::xl(2, 7) = 35.0f;
            qp::xl(2, 8) = 65.0f;
        }
        int num = 4;
        for (int g = 1; g <= 2; ++g)
            for (int c : {4, 13, 15, 16}) {
                qp::lp(g, c) = ++num;
                qp::a(g, c) = c == 16 ? 0.5f : 1.0f;
            }
        for (int c : {6, 7, 8}) {
            qp::lp(2, c) = ++num;
            qp::a(2, c) = c == 7 ? -1.0f : 1.0f;
        }
        qp::maxs = num;
        qsf::shubnikov_options o;
        if (r.domain) {
            o.domain = &dom;
            o.translation = &tdom;
        }
        qp::ihkl(1, 1) = 2;
        for (const m3d::vec3_sp& h : {m3d::vec3_sp{1, 2, 3}, m3d::vec3_sp{2, 1, 1}}) {
            check_mode_derivatives(1, [&] {
                float fn = 0, fm = 0;
                modes(h, s2_of(h), fn, fm, o);
                return static_cast<double>(fn) + fm;
            }, 3.0e-3, 2.0e-3f, 2.0e-2f);
        }
        // The magnetic amplitude gets the magnetic part only; no nlatti.
        EXPECT_EQ(qp::nlatti(1), 1);
    }
}

// The twin without derivatives reads its form factors from the table and
// gives the kernel's values (neutrons: no f''); deriv untouched.
TEST_F(MagModes, TwinReadsItsTable) {
    structure("P 4/m", true);
    amplitudes(1);
    qp::dfpp(2, 1) = 0.0f;
    qp::maxs = 4;
    qp::ihkl(1, 1) = 2;
    for (const auto& h : hkls) {
        const float s2 = s2_of(h);
        for (int i = 1; i <= 2; ++i) {
            qm_sim_anl::ensure_table();
            qm_sim_anl::sf_table(i, 1) = qp::dfp(2, 1);
            qm_sim_anl::sf_table(i, 2) = look_scatt::magnetic_form_factor(1, i, s2);
        }
        float fn = 0, fm = 0, tn = 0, tm = 0;
        qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
        modes(h, s2, fn, fm);
        for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
        qmm::stfac_mag_modes_nd(1, 1, 1, 1, qp::natom(1), 0, qp::icet(1), h, s2, tn, tm);
        EXPECT_NEAR(tn, fn, 1e-5 * fn + 1e-6);
        EXPECT_NEAR(tm, fm, 1e-5 * fm + 1e-6);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(qp::deriv(k), 0.0f);
    }
}

// The evaluation of a global search (the annealing cost, the simulation of
// integrated intensities) gives the F^2 of the refinement's kernel: the
// nuclear and the magnetic part of the modes, the magnetic one weighted over
// the domains of the phase's set.
TEST_F(MagModes, GlobalSearchEvaluationCarriesBothPartsOverTheDomains) {
    structure("P 4/m", true);
    amplitudes();
    qp::dfpp(2, 1) = 0.0f; // neutrons: the evaluation has no anomalous terms
    integrated_pattern(1.0f, 5.1f, 12.6f);
    // Three reflections: the table holds natom x reflections rows.
    const std::vector<m3d::vec3_sp> list{hkls[1], hkls[2], hkls[4]};
    qp::nobs(1, 1) = static_cast<int>(list.size());
    const int top = qp::maxreflx, low = top - static_cast<int>(list.size()) + 1;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int r = top - static_cast<int>(k);
        const m3d::vec3_sp& h = list[k];
        qp::irefs(r, 1) = (static_cast<int>(h(1)) + 128) * 65536 + (static_cast<int>(h(2)) + 128) * 256 +
                          (static_cast<int>(h(3)) + 128);
        qp::ihkl(r, 1) = 2;
        qp::icod(r, 1) = 1;
        qp::refs(r, 5, 1) = 1.2f;
    }
    for (int domains : {0, 2}) {
        SCOPED_TRACE(domains ? "two domains" : "no domain set");
        qp::nph_magdom(1) = 0;
        if (domains) two_domains(0.6f, 0.4f);
        qm_single_xtal::load_metric(1, 1);
        qm_sim_anl::set_formfactors(1, 1, 0, top, low, cellx::al);
        qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
        qm_single_xtal::phase_values_nd(1, 1, low, top);
        double magnetic = 0.0;
        for (int r = top; r >= low; --r) {
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            qm_single_xtal::reflection_vector(1, 1, r, ihh, hnn);
            float f2 = -1.0f;
            qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
            qm_single_xtal::integ_seljbt(1, r, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), ihh, hnn,
                                         qm_single_xtal::s_squared(hnn), f2);
            magnetic += qp::bk(qp::maxpoint - qp::maxreflx + r, 1);
            EXPECT_NEAR(qp::ff(r, 1), f2, 1.0e-5f * f2 + 1.0e-6f) << "slot " << r;
        }
        EXPECT_GT(magnetic, 0.01) << "no magnetic part in the test's reflections";
    }
}

// The classes: 1 magnetic only (F^2_N 0, asfa and bsfa kept), 0 nuclear
// only (F^2_M 0, mhv 0), mag_only gives no nuclear part; no derivative
// when refinement is off.
TEST_F(MagModes, ReflectionClassesAndNoDerivativesWithoutRefinement) {
    structure("P 4/m", false);
    amplitudes(1);
    qp::maxs = 4;
    const m3d::vec3_sp h{1, 2, 1};
    const float s2 = s2_of(h);
    float fn = 0, fm = 0;
    qp::ihkl(1, 1) = 2;
    modes(h, s2, fn, fm);
    ASSERT_GT(fn, 0.01f);
    ASSERT_GT(fm, 0.01f);
    qp::asfa(1, 1) = qp::bsfa(1, 1) = 7.0f;
    float n = -1, m = -1;
    qp::ihkl(1, 1) = 1;
    modes(h, s2, n, m);
    EXPECT_EQ(n, 0.0f);
    EXPECT_FLOAT_EQ(m, fm);
    EXPECT_EQ(qp::asfa(1, 1), 7.0f);
    qp::ihkl(1, 1) = 0;
    modes(h, s2, n, m);
    EXPECT_FLOAT_EQ(n, fn);
    EXPECT_EQ(m, 0.0f);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(qp::mhv(i, 1, 1), std::complex<float>(0.0f, 0.0f));
    qp::mag_only(1) = true;
    qp::ihkl(1, 1) = 2;
    modes(h, s2, n, m);
    EXPECT_EQ(n, 0.0f);
    qp::mag_only(1) = false;
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    qp::stfac_nref(1) = true;
    modes(h, s2, n, m);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(qp::deriv(k), 0.0f);
    qp::stfac_nref(1) = false;
}

// A second mode phase prepared after the first in the same cycle leaves
// the first one's tables: its reflections in a later pattern still give
// its amplitudes their derivatives.
TEST_F(MagModes, APhasePreparedLaterKeepsTheTablesOfTheFirst) {
    structure("P 4/m", true);
    amplitudes(1);
    qp::maxs = 5;
    // Phase 2: a copy of phase 1 with its own atoms and one amplitude.
    qp::nphase = 2;
    qp::spgr(2) = qp::spgr(1);
    qp::mspg(2) = qp::mspg(1);
    qp::jbt(2) = -6;
    qp::icet(2) = 1;
    qp::flat(2) = 1.0f;
    qp::natom(2) = 2;
    for (int c = 1; c <= 6; ++c) qp::savec(2, c, 1) = qp::savec(1, c, 1);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) qp::cmat(i, j, 2) = qp::cmat(i, j, 1);
    for (int g = 3; g <= 4; ++g) {
        for (int s = 1; s <= qp::NAT_P; ++s) {
            qp::xl(g, s) = qp::xl(g - 2, s);
            qp::lp(g, s) = 0;
        }
        qp::n_t(g) = qp::n_t(g - 2);
        qp::ptr(g, 1, 1) = qp::ptr(g - 2, 1, 1);
        qp::ptr(g, 2, 1) = qp::ptr(g - 2, 2, 1);
        qp::atext(g) = qp::atext(g - 2);
    }
    set_mode_tables(2, {{1, "Fe1", "GM1", {0.0f, 0.1f, 0.0f}, 1.0f}}, 1);
    set_amplitude(2, 0, 1, 0.2f, 5);
    const m3d::vec3_sp h{1, 2, 1};
    const float s2 = s2_of(h);
    float fn = 0, fm = 0;
    qp::ihkl(1, 1) = 2;
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    modes(h, s2, fn, fm);
    std::vector<float> first;
    for (int k = 1; k <= 5; ++k) first.push_back(qp::deriv(k));
    ASSERT_NE(first[0], 0.0f);
    qmm::stfac_mag_modes(1, 1, 2, 2, 2, 1, h, s2, fn, fm);
    for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
    modes(h, s2, fn, fm); // phase 1 again in the same cycle
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(qp::deriv(k), first[static_cast<std::size_t>(k - 1)]) << k;
    EXPECT_EQ(qp::deriv(5), 0.0f);
}

} // namespace

namespace {

// The phase angle of the nuclear part: below F^2 = 1e-5 it is 0 for a
// non-negative real part and pi for a negative one; the twin without
// derivatives leaves the stored phase alone.
TEST_F(MagModes, PhaseAngleOfAVanishingNuclearPartAndTheTwin) {
    structure("P 4/m", false);
    qp::jfou(1) = 1;
    qp::ihkl(1, 1) = 2;
    bool negative = false, positive = false;
    std::vector<m3d::vec3_sp> many;
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j)
            for (int l = 1; l <= 4; ++l) many.push_back({static_cast<float>(i), static_cast<float>(j), static_cast<float>(l)});
    for (const auto& h : many) {
        for (int g = 1; g <= 2; ++g) qp::xl(g, 5) = 1.0f; // well above the threshold: the angle of A + iB
        qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
        float fn = 0, fm = 0;
        modes(h, s2_of(h), fn, fm);
        const double re = qp::asfa(1, 1), im = qp::bsfa(1, 1);
        ASSERT_GT(re * re + im * im, 1e-5);
        double ph = std::atan2(im, re);
        if (ph < 0.0) ph += 2.0 * 3.14159265358979323846;
        EXPECT_NEAR(qp::phasen(1, 1), ph, 1e-5) << h(1) << h(2) << h(3);
        // Occupancies that leave F^2 below the threshold.
        for (int g = 1; g <= 2; ++g) qp::xl(g, 5) = 1.0e-4f;
        qp::ifirst(1, 1) = qp::ifirst(2, 1) = 0;
        modes(h, s2_of(h), fn, fm);
        const double a = qp::asfa(1, 1), b = qp::bsfa(1, 1);
        if (a * a + b * b >= 1e-5 || b == 0.0) continue;
        (a < 0.0 ? negative : positive) = true;
        EXPECT_FLOAT_EQ(qp::phasen(1, 1), a < 0.0 ? 3.1415927f : 0.0f) << h(1) << h(2) << h(3);
    }
    EXPECT_TRUE(negative && positive);
    qp::phasen(1, 1) = 7.0f;
    float tn = 0, tm = 0;
    qmm::stfac_mag_modes_nd(1, 1, 1, 1, qp::natom(1), 0, qp::icet(1), hkls[2], s2_of(hkls[2]), tn, tm);
    EXPECT_EQ(qp::phasen(1, 1), 7.0f);
}

} // namespace
