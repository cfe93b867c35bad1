// Tests of the fast structure factors (qm_sim_anl) and of the simulated
// integrated intensities (qm_single_xtal::calc_integ_intens_ndev): F^2 of
// NaCl, CsCl and a P 21 21 21 structure (anisotropic ADPs on two atoms)
// against cctbx for X-rays with f' and f'' (|F(h)|^2, no Friedel mean),
// neutrons and electrons by the Mott-Bethe formula
// (tests/fixtures/structure_factors/fast_structure_factors_cctbx.txt, from
// tools/gen_fast_structure_factors_cctbx.py), and against the structure
// factor of the profile calculation; the capacity rule of the table; the
// table kept apart from the variances of the profile patterns; the fixed
// part of Irf 3; a negative species pointer; the mode kernel; and the
// simulation of a pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "magnetic/QM_Sim_Anl_Fast.h"
#include "sfac/QM_Sim_Anl_Table.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "sfac/QM_Structure_Factors.h"
#include "model/QM_Cellx.h"
#include "refinement/structure_factor_support.h"
#include "refinement/fast_phase_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsa = qm_sim_anl;
namespace m3d = krsl_math_3d;
namespace ktr = krsl_text_records;

int pack(int h, int k, int l) { return (h + 128) * 65536 + (k + 128) * 256 + (l + 128); }

enum class radiation { xray, neutron, electron };

class FastSfac : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        fresh_fast_model(120);
        phases = cctbx_phases("fast_structure_factors_cctbx.txt");
        ASSERT_EQ(phases.size(), 3u);
    }
    // Phase 1 from p for radiation r, its reflections at the top slots
    // (first one at maxreflx), the pattern one of integrated intensities.
    void setup(const sf_phase& p, radiation r) {
        build_phase(p, r == radiation::neutron, 1);
        integrated_fast_phase(p, r == radiation::electron ? 4 : r == radiation::neutron ? 1 : 0, cell);
        if (r == radiation::electron) {
            for (std::size_t k = 0; k < p.species.size(); ++k) {
                const int j = static_cast<int>(k) + 1;
                qp::dfp(j, 1) = qp::dfpp(j, 1) = 0.0f;
                qp::ac(11, j, 1) = p.species[k].z;
            }
        }
    }
    int ihigh() const { return qp::maxreflx; }
    int ilow(const sf_phase& p) const { return qp::maxreflx - static_cast<int>(p.refl.size()) + 1; }
    float fast(int slot, const sf_phase& p) {
        const auto& x = p.refl[static_cast<std::size_t>(ihigh() - slot)];
        const m3d::vec3_sp h{x.h, x.k, x.l};
        float f2 = -1.0f;
        qsa::stfac_nd(1, ihigh(), slot, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, x.s2, f2);
        return f2;
    }
    float full(int slot, const sf_phase& p) {
        const auto& x = p.refl[static_cast<std::size_t>(ihigh() - slot)];
        const m3d::vec3_sp h{x.h, x.k, x.l};
        float f2 = -1.0f;
        qm_structure_factors::stfac(1, slot, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, x.s2, f2);
        return f2;
    }
    std::vector<sf_phase> phases;
    float cell[3] = {1, 1, 1};
    void cell_of(const std::string& name) {
        if (name == "NaCl") cell[0] = cell[1] = cell[2] = 5.6402f;
        else if (name == "CsCl") cell[0] = cell[1] = cell[2] = 4.123f;
        else {
            cell[0] = 6.123f;
            cell[1] = 7.456f;
            cell[2] = 9.789f;
        }
    }
};

// Every phase and radiation: the fast kernel gives cctbx's |F(h)|^2 and the
// full kernel's value, with the table filled once for the whole block.
TEST_F(FastSfac, SquaredStructureFactorsAgreeWithCctbxAndTheFullKernel) {
    for (const sf_phase& p : phases) {
        for (radiation r : {radiation::xray, radiation::neutron, radiation::electron}) {
            cell_of(p.name);
            setup(p, r);
            qsa::set_formfactors(1, 1, 0, ihigh(), ilow(p), cellx::al);
            for (int slot = ihigh(); slot >= ilow(p); --slot) {
                const auto& x = p.refl[static_cast<std::size_t>(ihigh() - slot)];
                const double want = r == radiation::xray      ? x.f2_exact
                                    : r == radiation::neutron ? x.f2_neutron
                                                              : x.f2_electron;
                const float got = fast(slot, p);
                const std::string what = p.name + " " + std::to_string(static_cast<int>(r)) + " " +
                                         std::to_string(x.h) + " " + std::to_string(x.k) + " " + std::to_string(x.l);
                EXPECT_NEAR(got, want, 2e-4 * want + 1e-3) << what;
                const float a = qp::asfa(slot, 1), b = qp::bsfa(slot, 1);
                EXPECT_NEAR(static_cast<double>(a) * a + static_cast<double>(b) * b,
                            got / static_cast<double>(qp::nlatti(1)), 1e-4 * got + 1e-4)
                    << what;
                EXPECT_NEAR(got, full(slot, p), 1e-5 * got + 1e-5) << what;
            }
        }
    }
}

// A centric phase has no sine sums: B' = B'' = 0, so bsfa is A'' alone and
// the X-ray F^2 equals A'^2 + A''^2.
TEST_F(FastSfac, CentricPhaseHasNoSineSums) {
    const sf_phase& p = phases[1];
    cell_of(p.name);
    setup(p, radiation::xray);
    ASSERT_EQ(qp::icet(1), 2);
    qsa::set_formfactors(1, 1, 0, ihigh(), ilow(p), cellx::al);
    const int slot = ihigh() - 1; // 1 0 0 or the second reflection: Cs - Cl
    const float f2 = fast(slot, p);
    const double a = qp::asfa(slot, 1), b = qp::bsfa(slot, 1);
    EXPECT_NEAR(f2, qp::nlatti(1) * (a * a + b * b), 1e-5 * f2);
    // bsfa is the f'' sum: the f'' of the species times the cosine sums.
    double app = 0.0;
    const auto& x = p.refl[1];
    for (int i = 1; i <= qp::natom(1); ++i) {
        const int s = qp::ptr(i, 1, 1);
        double cs = 0.0;
        for (int m = 1; m <= qp::mltg(1); ++m) {
            const auto& op = qp::spgr(1).operators(m);
            double hx = 0.0;
            for (int c = 1; c <= 3; ++c) {
                const double hr = x.h * op.rot(1, c) + x.k * op.rot(2, c) + x.l * op.rot(3, c);
                hx += hr * qp::xl(i, c);
            }
            hx += x.h * op.tr(1) + x.k * op.tr(2) + x.l * op.tr(3);
            cs += std::cos(2.0 * M_PI * hx);
        }
        app += cs * qp::dfpp(s, 1) * qp::xl(i, 5) * std::exp(-qp::xl(i, 4) * x.s2);
    }
    EXPECT_NEAR(b, app, 1e-5 + 1e-5 * std::abs(app));
}

// natom x reflections equal to MaxPOINT fills the table; one more row stops
// the run with the warning and the hint.
TEST_F(FastSfac, CapacityOfTheTable) {
    const sf_phase& p = phases[2];
    cell_of(p.name);
    setup(p, radiation::xray);
    const int nat = qp::natom(1);
    const int nref = qp::maxpoint / nat; // 120 / 6 = 20 rows of six atoms
    ASSERT_EQ(nat * nref, qp::maxpoint);
    for (int k = static_cast<int>(p.refl.size()); k < nref + 1; ++k) {
        const int slot = qp::maxreflx - k;
        qp::irefs(slot, 1) = pack(1, 1, 1);
        qp::ihkl(slot, 1) = 0;
        qp::refs(slot, 5, 1) = 1.54056f;
    }
    qsa::set_formfactors(1, 1, 0, ihigh(), ihigh() - nref + 1, cellx::al);
    EXPECT_EQ(qsa::sf_table.ubound(1), qp::maxpoint);
    EXPECT_GT(qsa::sf_table(qp::maxpoint, 1), 0.0f); // the last atom of the last reflection
    EXPECT_EXIT(
        {
            catch_messages();
            qsa::set_formfactors(1, 1, 0, ihigh(), ihigh() - nref, cellx::al);
        },
        ::testing::ExitedWithCode(1), "");
    const std::vector<std::string> m = file_lines("messages.txt");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], " =>W A R N I N G: Number of atoms x Reflections too big!: NATM x NREF =     126");
    EXPECT_EQ(m[1], " =>  To overcome this problem increase MaxPOINT above NATM x NREF in quelmark.dim");
}

// The table is storage of its own: the variances of profile patterns 1 and
// 2 (the first two columns of var) are what they were.
TEST_F(FastSfac, TableLeavesTheProfileVariancesAlone) {
    const sf_phase& p = phases[0];
    cell_of(p.name);
    setup(p, radiation::xray);
    ASSERT_GE(qp::var.ubound(2), 1);
    for (long c = 1; c <= qp::var.ubound(2); ++c)
        for (long i = 1; i <= qp::var.ubound(1); ++i) qp::var(i, c) = 1000.0f + static_cast<float>(i + 7 * c);
    qsa::set_formfactors(1, 1, 0, ihigh(), ilow(p), cellx::al);
    for (long c = 1; c <= qp::var.ubound(2); ++c)
        for (long i = 1; i <= qp::var.ubound(1); ++i)
            ASSERT_EQ(qp::var(i, c), 1000.0f + static_cast<float>(i + 7 * c)) << i << " " << c;
    // Row (ihigh - irefl) natom + i of column 1 holds the factor of atom i.
    const auto& x = p.refl[3];
    const float s2 = x.s2;
    const int k = qp::ptr(2, 1, 1);
    const float f = qp::ac(9, k, 1) + qp::dfp(k, 1) + qp::ac(1, k, 1) * std::exp(-qp::ac(2, k, 1) * s2) +
                    qp::ac(3, k, 1) * std::exp(-qp::ac(4, k, 1) * s2) +
                    qp::ac(5, k, 1) * std::exp(-qp::ac(6, k, 1) * s2) + qp::ac(7, k, 1) * std::exp(-qp::ac(8, k, 1) * s2);
    EXPECT_NEAR(qsa::sf_table(3 * 2 + 2, 1), f, 2e-5f * f);
    EXPECT_FLOAT_EQ(qsa::table_value(ihigh(), ihigh() - 3, 2, 2, 1), qsa::sf_table(8, 1));
}

// Irf 3: the stored partial structure factor enters every evaluation and is
// never overwritten; a negative species pointer gives f = 0 in the table
// and contributes through the f'' of its species only.
TEST_F(FastSfac, FixedPartAndNegativeSpecies) {
    const sf_phase& p = phases[2];
    cell_of(p.name);
    setup(p, radiation::xray);
    qsa::set_formfactors(1, 1, 0, ihigh(), ilow(p), cellx::al);
    const int slot = ihigh() - 4;
    const float f0 = fast(slot, p);
    const float a0 = qp::asfa(slot, 1), b0 = qp::bsfa(slot, 1);
    qp::irf(1, 1) = 3;
    qp::asfa(slot, 1) = 2.5f;
    qp::bsfa(slot, 1) = -1.5f;
    const float f1 = fast(slot, p);
    EXPECT_EQ(qp::asfa(slot, 1), 2.5f);
    EXPECT_EQ(qp::bsfa(slot, 1), -1.5f);
    // A' += 2.5 and B' -= 1.5 on top of the sums: F^2 = (A' - B'')^2 + (A'' + B')^2.
    // Recover A'' and B'' by the values of Irf 4 (asfa = A' - B'', bsfa = A'' + B').
    const double want = std::pow(a0 + 2.5, 2) + std::pow(b0 - 1.5, 2);
    EXPECT_NEAR(f1, qp::nlatti(1) * want, 1e-4 * f1);
    (void)f0;
    // Negative pointer on atom 1 (S): its row holds 0, and it adds i f'' only.
    qp::irf(1, 1) = 4;
    const int s = qp::ptr(1, 1, 1);
    qp::ptr(1, 1, 1) = -s;
    qsa::set_formfactors(1, 1, 0, ihigh(), ilow(p), cellx::al);
    EXPECT_EQ(qsa::sf_table(1, 1), 0.0f);
    const float f2 = fast(slot, p);
    // The same with atom 1 an f''-only species by hand.
    qp::ptr(1, 1, 1) = s;
    for (int c = 1; c <= 9; ++c) qp::ac(c, s, 1) = 0.0f;
    qp::dfp(s, 1) = 0.0f;
    // The other atoms of species s (none: S is alone) keep their factors.
    qsa::set_formfactors(1, 1, 0, ihigh(), ilow(p), cellx::al);
    EXPECT_NEAR(fast(slot, p), f2, 1e-5f * f2);
}

// The mode kernel: an atom displaced by a mode gives the F^2 of the atom at
// the displaced position; the positions are recomputed only when ifirst is 0.
TEST_F(FastSfac, ModeKernelMovesTheAtomsByTheirModes) {
    const sf_phase& p = phases[2];
    cell_of(p.name);
    setup(p, radiation::xray);
    qp::vector_modes.allocate(1, 1, 1, qp::NPHT);
    qp::n_vector_modes(1) = 1;
    qp::n_modes(1) = 1; // one amplitude, as the control file gives its block
    auto& m = qp::vector_modes(1, 1);
    m.nm = 1;
    m.atm = qp::atext(2);
    m.coeff = 0.5f;
    m.vec(1) = 0.02f;
    m.vec(2) = -0.04f;
    m.vec(3) = 0.01f;
    qp::par(1, qp::SLOT_LAST_FIXED + 1, 1) = 0.6f;
    qsa::set_formfactors(1, 1, 0, ihigh(), ilow(p), cellx::al);
    std::vector<float> moved;
    qp::ifirst(1, 1) = 0;
    for (int slot = ihigh(); slot >= ilow(p); --slot) {
        const auto& x = p.refl[static_cast<std::size_t>(ihigh() - slot)];
        float f2 = 0.0f;
        qsa::stfac_modes_nd(1, ihigh(), slot, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1),
                            m3d::vec3_sp{x.h, x.k, x.l}, x.s2, f2);
        moved.push_back(f2);
    }
    EXPECT_EQ(qp::ifirst(1, 1), 1);
    const float x0 = qp::xl(2, 1), y0 = qp::xl(2, 2), z0 = qp::xl(2, 3);
    qp::xl(2, 1) = x0 + 0.3f * 0.02f;
    qp::xl(2, 2) = y0 - 0.3f * 0.04f;
    qp::xl(2, 3) = z0 + 0.3f * 0.01f;
    bool differs = false;
    for (int slot = ihigh(); slot >= ilow(p); --slot) {
        const float want = fast(slot, p);
        const float got = moved[static_cast<std::size_t>(ihigh() - slot)];
        EXPECT_NEAR(got, want, 1e-5f * want + 1e-5f) << slot;
        differs = differs || std::abs(want - full(slot, p)) > 0.0f;
    }
    // Positions kept while ifirst is 1: moving the atom record changes nothing.
    float again = 0.0f;
    const auto& x = p.refl[2];
    qsa::stfac_modes_nd(1, ihigh(), ihigh() - 2, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1),
                        m3d::vec3_sp{x.h, x.k, x.l}, x.s2, again);
    EXPECT_FLOAT_EQ(again, moved[2]);
    qp::vector_modes.deallocate();
}

// Two mode phases evaluated in turn (as two patterns of a simulation walk
// them): each keeps the mode positions of its own atoms, so the second call
// of phase 1, with its positions still valid, gives the F^2 of the first.
TEST_F(FastSfac, ModePositionsArePerPhase) {
    const sf_phase& p = phases[2];
    cell_of(p.name);
    setup(p, radiation::xray);
    // Phase 2: the same atoms, group and metric, moved by another mode.
    qp::spgr(2) = qp::spgr(1);
    qp::nlatti(2) = qp::nlatti(1);
    qp::irf(2, 1) = qp::irf(1, 1);
    qp::ipow(2, 1) = 0;
    qp::vector_modes.allocate(1, 1, 1, qp::NPHT);
    for (int ph = 1; ph <= 2; ++ph) {
        qp::n_vector_modes(ph) = 1;
        qp::n_modes(ph) = 1;
        auto& m = qp::vector_modes(1, ph);
        m.nm = 1;
        m.atm = qp::atext(2);
        m.coeff = 1.0f;
        m.vec(1) = ph == 1 ? 0.05f : -0.08f;
        m.vec(2) = ph == 1 ? 0.02f : 0.06f;
        m.vec(3) = 0.0f;
        qp::par(ph, qp::SLOT_LAST_FIXED + 1, 1) = 1.0f;
    }
    qsa::set_formfactors(1, 1, 0, ihigh(), ilow(p), cellx::al);
    const auto& x = p.refl[3];
    const m3d::vec3_sp h{x.h, x.k, x.l};
    const int slot = ihigh() - 3;
    auto modes = [&](int ph) {
        float f2 = -1.0f;
        qsa::stfac_modes_nd(1, ihigh(), slot, ph, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, x.s2, f2);
        return f2;
    };
    qp::ifirst(1, 1) = qp::ifirst(1, 2) = 0;
    const float first = modes(1);
    const float second = modes(2);
    ASSERT_GT(std::abs(first - second), 1e-3f * first);
    EXPECT_EQ(modes(1), first);
    EXPECT_EQ(modes(2), second);
    qp::vector_modes.deallocate();
}

// A simulation run: every reflection of the phase, with or without scale
// code, gets the F^2 of the full kernel and its correction; the magnetic
// tail of a nuclear phase is not written.
TEST_F(FastSfac, SimulationStoresEveryReflection) {
    const sf_phase& p = phases[2];
    cell_of(p.name);
    setup(p, radiation::xray);
    qp::icryg = 4;
    qp::nphase = 1;
    qp::jbt(1) = 0;
    qp::icod(ihigh() - 2, 1) = 0;
    const int tail = qp::maxpoint - qp::maxreflx;
    for (int slot = ilow(p); slot <= ihigh(); ++slot) {
        qp::ff(slot, 1) = -7.0f;
        qp::corr(slot, 1) = -7.0f;
        qp::bk(tail + slot, 1) = -3.0f;
    }
    qm_single_xtal::calc_integ_intens_ndev(1);
    for (int slot = ihigh(); slot >= ilow(p); --slot) {
        const float want = full(slot, p);
        EXPECT_NEAR(qp::ff(slot, 1), want, 1e-5f * want + 1e-5f) << slot;
        EXPECT_GT(qp::corr(slot, 1), 0.0f) << slot;
        EXPECT_EQ(qp::bk(tail + slot, 1), -3.0f) << slot;
    }
    // The same corrections as the calculation with derivatives gives them.
    std::vector<float> c;
    for (int slot = ihigh(); slot >= ilow(p); --slot) c.push_back(qp::corr(slot, 1));
    qp::icryg = 0;
    ktr::array1<float> ratio("ratio", 1, qp::NPHT, 1.0f);
    qm_single_xtal::calc_integ_intens_nd(1, ratio);
    for (int slot = ihigh(); slot >= ilow(p); --slot)
        if (qp::icod(slot, 1) != 0) { EXPECT_FLOAT_EQ(qp::corr(slot, 1), c[static_cast<std::size_t>(ihigh() - slot)]); }
}

} // namespace
