// The kept terms of the fast nuclear kernel (qm_sim_anl::begin_kept_terms,
// stfac_nd_kept): after many moves of the kinds a search makes (one
// coordinate of one atom, its B, its occupancy, an anisotropic factor
// switched on and off, two atoms at once, a new metric, a new table
// factor, an evaluation over part of the block only, a forgotten store),
// F^2 and the structure factor of every reflection are those of the full
// kernel stfac_nd bit for bit, for a centric (CsCl) and an acentric
// (P 21 21 21, two atoms anisotropic) phase with X-rays and f''; and the
// same through the evaluation of a search (qm_single_xtal::phase_values_nd)
// on the thread team, whatever its number of threads; the combination of a
// reflection's sums as the full kernel's for every source of the list and
// with and without the cross term, given its constants or not; a
// reflection beyond the table or the structure factors stops the run
// naming them; and what a move costs: only the terms of what changed are
// computed again (every term after the store is forgotten, none without a
// change, those of the moved atoms at every reflection, of one reflection
// whose table factor changed, of the reflections a narrower evaluation left
// out and of those a wider block adds).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "magnetic/QM_Sim_Anl_Fast.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "model/QM_Cellx.h"
#include "refinement/structure_factor_support.h"
#include "refinement/fast_phase_support.h"
#include "io/QM_InOut.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsa = qm_sim_anl;
namespace m3d = krsl_math_3d;

class KeptTerms : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        fresh_fast_model(400);
        phases = cctbx_phases("fast_structure_factors_cctbx.txt");
        ASSERT_EQ(phases.size(), 3u);
    }
    void TearDown() override {
        qm_iterate_calc_cw::requested_threads = 0;
        structure_factor_test::TearDown();
    }
    // Phase 1 from p (X-rays), its reflections at the top slots.
    void setup(const sf_phase& p, const float (&edges)[3]) {
        build_phase(p, false, 1);
        integrated_fast_phase(p, 0, edges);
        qp::jbt(1) = 0;
        qp::nphase = 1;
    }
    std::vector<sf_phase> phases;
};

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// One move of the kind `kind` on the atoms of phase 1 (nat atoms): what a
// search changes between two evaluations.
void move(int kind, int nat, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::uniform_int_distribution<int> atom(1, nat);
    const int a = atom(rng);
    switch (kind) {
    case 0: qp::xl(a, 1) = u(rng); break;
    case 1: qp::xl(a, 2) = u(rng); break;
    case 2: qp::xl(a, 3) = u(rng); break;
    case 3: qp::xl(a, 4) = 3.0f * u(rng); break;
    case 4: qp::xl(a, 5) = u(rng); break;
    case 5: qp::xl(a, 13) = qp::xl(a, 13) == 0.0f ? 0.004f * u(rng) : 0.0f; break; // anisotropy on or off
    default: {
        const int b = atom(rng);
        qp::xl(a, 1) += 0.05f * u(rng);
        qp::xl(b, 3) -= 0.05f * u(rng);
    }
    }
}

struct kept_case {
    int phase;              // in the fixture file
    float edges[3];         // the cell
};

TEST_F(KeptTerms, KeptTermsGiveTheFullKernelBitForBitAfterManyMoves) {
    const kept_case cases[] = {{1, {4.123f, 4.123f, 4.123f}}, {2, {6.123f, 7.456f, 9.789f}}};
    for (const kept_case& c : cases) {
        const sf_phase& p = phases[static_cast<std::size_t>(c.phase)];
        setup(p, c.edges);
        const int nat = qp::natom(1), nops = qp::mltg(1), icen = qp::icet(1);
        const int ihigh = qp::maxreflx, ilow = ihigh - static_cast<int>(p.refl.size()) + 1;
        ASSERT_LE(nat * (ihigh - ilow + 1), qp::maxpoint);
        qsa::set_formfactors(1, 1, 0, ihigh, ilow, cellx::al);
        std::mt19937 rng(20261231);
        float metric = 1.0f; // s^2 scaled as by a cell parameter in the search
        long compared = 0, differ = 0;
        std::string first;
        for (int step = 0; step < 1500; ++step) {
            move(step % 7, nat, rng);
            if (step % 53 == 17) metric *= 1.0005f;
            if (step % 131 == 40) qsa::sf_table(5, 1) *= 1.01f; // a factor of the table made anew
            if (step % 211 == 99) qsa::forget_kept_terms();
            // Now and then an evaluation over the upper part of the block
            // alone: the reflections below it must not keep the terms of the
            // atoms moved since they were made.
            const int lo = step % 97 == 5 ? ihigh - 3 : ilow;
            qsa::begin_kept_terms(1, 1, 0, nat, nops, icen, ihigh, lo);
            for (int slot = ihigh; slot >= lo; --slot) {
                const auto& x = p.refl[static_cast<std::size_t>(ihigh - slot)];
                const m3d::vec3_sp h{x.h, x.k, x.l};
                const float s2 = x.s2 * metric;
                float kept = -1.0f, full = -1.0f;
                qsa::stfac_nd_kept(1, ihigh, slot, 1, nops, nat, 0, icen, h, s2, kept);
                const float ka = qp::asfa(slot, 1), kb = qp::bsfa(slot, 1);
                qsa::stfac_nd(1, ihigh, slot, 1, nops, nat, 0, icen, h, s2, full);
                ++compared;
                if (bits(kept) != bits(full) || bits(ka) != bits(qp::asfa(slot, 1)) ||
                    bits(kb) != bits(qp::bsfa(slot, 1))) {
                    if (differ++ == 0)
                        first = p.name + " step " + std::to_string(step) + " slot " + std::to_string(slot) + ": " +
                                std::to_string(kept) + " against " + std::to_string(full);
                }
            }
        }
        EXPECT_EQ(differ, 0) << first;
        EXPECT_GT(compared, 1500L * 4);
    }
}

// The evaluation of a search: phase_values_nd over the kept terms, on 1, 3
// and 8 threads, gives the F^2 and corrections of the full kernel at every
// reflection, bit for bit, after each move.
TEST_F(KeptTerms, SearchEvaluationOnAnyNumberOfThreadsGivesTheFullKernel) {
    const sf_phase& p = phases[2];
    std::vector<float> reference;
    for (int threads : {1, 3, 8}) {
        // The same start for each number of threads.
        setup(p, {6.123f, 7.456f, 9.789f});
        const int nat = qp::natom(1);
        const int ihigh = qp::maxreflx, ilow = ihigh - static_cast<int>(p.refl.size()) + 1;
        qsa::set_formfactors(1, 1, 0, ihigh, ilow, cellx::al);
        qm_iterate_calc_cw::requested_threads = threads;
        std::mt19937 rng(77);
        std::vector<float> values;
        long differ = 0;
        for (int step = 0; step < 300; ++step) {
            move(step % 7, nat, rng);
            qm_single_xtal::phase_values_nd(1, 1, ilow, ihigh);
            for (int slot = ihigh; slot >= ilow; --slot) {
                const float got = qp::ff(slot, 1);
                values.push_back(got);
                values.push_back(qp::corr(slot, 1));
                m3d::vec3_i ihh;
                m3d::vec3_sp hnn;
                qm_single_xtal::reflection_vector(1, 1, slot, ihh, hnn);
                float full = -1.0f;
                qsa::stfac_nd(1, ihigh, slot, 1, qp::mltg(1), nat, 0, qp::icet(1), hnn, qm_single_xtal::s_squared(hnn),
                              full);
                if (bits(got) != bits(full)) ++differ;
            }
        }
        EXPECT_EQ(differ, 0) << threads << " threads";
        if (reference.empty()) reference = values;
        ASSERT_EQ(values.size(), reference.size());
        long other = 0;
        for (std::size_t k = 0; k < values.size(); ++k) other += bits(values[k]) != bits(reference[k]);
        EXPECT_EQ(other, 0) << threads << " threads against one";
    }
}

// A reflection of the kept block whose rows lie beyond the scattering-factor
// table (a block begun wider than the table was made for) stops the run
// naming the table, rather than being read past it.
TEST_F(KeptTerms, AReflectionBeyondTheTableStopsTheRunNamingIt) {
    const krsl_test::scoped_fresh_process fresh;
    fresh_fast_model(40); // a table of 40 rows: 20 reflections of two atoms
    const sf_phase& p = phases[1];
    setup(p, {4.123f, 4.123f, 4.123f});
    const int nat = qp::natom(1), nops = qp::mltg(1), icen = qp::icet(1);
    ASSERT_EQ(nat, 2);
    const int ihigh = qp::maxreflx;
    qsa::set_formfactors(1, 1, 0, ihigh, ihigh - 19, cellx::al);
    ASSERT_EQ(qsa::sf_table.ubound(1), 40);
    qsa::begin_kept_terms(1, 1, 0, nat, nops, icen, ihigh, ihigh - 30);
    const auto& x = p.refl[0];
    const m3d::vec3_sp h{x.h, x.k, x.l};
    float f2 = 0.0f;
    // (the reflection 25 below the top: rows 51 and 52)
    EXPECT_DEATH(qsa::stfac_nd_kept(1, ihigh, ihigh - 25, 1, nops, nat, 0, icen, h, x.s2, f2),
                 "'sf_table' is outside its bounds");
    // Within the table it is the kernel's value.
    float full = 0.0f;
    qsa::stfac_nd_kept(1, ihigh, ihigh - 3, 1, nops, nat, 0, icen, h, x.s2, f2);
    qsa::stfac_nd(1, ihigh, ihigh - 3, 1, nops, nat, 0, icen, h, x.s2, full);
    EXPECT_EQ(bits(f2), bits(full));
}

// The combination of a reflection's sums follows the source of its list and
// the cross term of anomalous scattering as the full kernel does, bit for
// bit with the structure factors it stores, whether the kept kernel reads
// the constants and the structure factor through the checked accessors or
// is given them (as a block of reflections reads them once): irf 0 and 4
// (the structure factor stored), irf 3 (a stored partial structure factor
// added and kept), and integrated intensities with and without the cross
// term (ipow below 2 or not; powder data never).
TEST_F(KeptTerms, TheSumsCombineAsTheFullKernelForEveryListSource) {
    struct combination_case {
        int irf;
        bool integrated;
        int ipow;
    };
    const combination_case cases[] = {{0, true, 0}, {4, true, 0}, {3, true, 0}, {0, true, 2}, {3, true, 1}, {0, false, 0}};
    const sf_phase& p = phases[2];
    setup(p, {6.123f, 7.456f, 9.789f});
    const int nat = qp::natom(1), nops = qp::mltg(1), icen = qp::icet(1);
    const int ihigh = qp::maxreflx, ilow = ihigh - static_cast<int>(p.refl.size()) + 1;
    qsa::set_formfactors(1, 1, 0, ihigh, ilow, cellx::al);
    std::mt19937 rng(7);
    std::vector<std::uint32_t> with_cross, without_cross;
    for (const combination_case& c : cases) {
        SCOPED_TRACE("irf " + std::to_string(c.irf) + ", integrated " + std::to_string(c.integrated) + ", ipow " +
                     std::to_string(c.ipow));
        qp::irf(1, 1) = c.irf;
        qi::cry_pat(1) = c.integrated;
        qp::ipow(1, 1) = c.ipow;
        for (int slot = ilow; slot <= ihigh; ++slot) {
            qp::asfa(slot, 1) = 0.5f + 0.01f * static_cast<float>(ihigh - slot);
            qp::bsfa(slot, 1) = -0.25f;
        }
        long differ = 0;
        std::vector<std::uint32_t> f2s;
        for (int step = 0; step < 6; ++step) {
            move(step % 7, nat, rng);
            qsa::begin_kept_terms(1, 1, 0, nat, nops, icen, ihigh, ilow);
            for (int slot = ihigh; slot >= ilow; --slot) {
                const auto& x = p.refl[static_cast<std::size_t>(ihigh - slot)];
                const m3d::vec3_sp h{x.h, x.k, x.l};
                const float a0 = qp::asfa(slot, 1), b0 = qp::bsfa(slot, 1);
                float full = -1.0f;
                qsa::stfac_nd(1, ihigh, slot, 1, nops, nat, 0, icen, h, x.s2, full);
                const std::uint32_t fa = bits(qp::asfa(slot, 1)), fb = bits(qp::bsfa(slot, 1));
                // (the partial structure factor of irf 3 is read, never written)
                if (c.irf == 3) differ += fa != bits(a0) || fb != bits(b0);
                for (const bool given : {false, true}) {
                    qp::asfa(slot, 1) = a0;
                    qp::bsfa(slot, 1) = b0;
                    float kept = -1.0f;
                    if (given) {
                        const qsa::combination_type combination = qsa::combination_of(1, 1);
                        const qsa::kept_reflection r{combination, qp::asfa(slot, 1), qp::bsfa(slot, 1)};
                        qsa::stfac_nd_kept(1, ihigh, slot, 1, nops, nat, 0, icen, h, x.s2, kept, &r);
                    } else {
                        qsa::stfac_nd_kept(1, ihigh, slot, 1, nops, nat, 0, icen, h, x.s2, kept);
                    }
                    differ += bits(kept) != bits(full) || bits(qp::asfa(slot, 1)) != fa || bits(qp::bsfa(slot, 1)) != fb;
                    if (step == 5 && given) f2s.push_back(bits(kept));
                }
            }
        }
        EXPECT_EQ(differ, 0);
        if (c.irf == 0 && c.ipow == 0) (c.integrated ? with_cross : without_cross) = f2s;
    }
    // (the phase scatters anomalously: the cross term changes F^2)
    ASSERT_FALSE(with_cross.empty());
    EXPECT_NE(with_cross, without_cross);
}

// Structure factors shorter than the block (asfa and bsfa ending below its
// top), stored through the checked accessors: a reflection beyond their
// rows stops the run naming the first of them, asfa, rather than being
// written past them, and one within them is the full kernel's, its
// structure factor too.
TEST_F(KeptTerms, AReflectionBeyondTheStructureFactorsStopsTheRunNamingThem) {
    const krsl_test::scoped_fresh_process fresh;
    const sf_phase& p = phases[2];
    setup(p, {6.123f, 7.456f, 9.789f});
    const int nat = qp::natom(1), nops = qp::mltg(1), icen = qp::icet(1);
    const int ihigh = qp::maxreflx, ilow = ihigh - static_cast<int>(p.refl.size()) + 1;
    qsa::set_formfactors(1, 1, 0, ihigh, ilow, cellx::al);
    const long patterns = qp::asfa.ubound(2);
    for (auto* a : {&qp::asfa, &qp::bsfa}) {
        a->deallocate();
        a->allocate(1, ihigh - 2, 1, patterns);
    }
    qsa::begin_kept_terms(1, 1, 0, nat, nops, icen, ihigh, ilow);
    auto vector_of = [&](int slot) {
        const auto& x = p.refl[static_cast<std::size_t>(ihigh - slot)];
        return m3d::vec3_sp{x.h, x.k, x.l};
    };
    const float s2_top = p.refl[0].s2;
    float f2 = 0.0f;
    EXPECT_DEATH(qsa::stfac_nd_kept(1, ihigh, ihigh, 1, nops, nat, 0, icen, vector_of(ihigh), s2_top, f2),
                 "index " + std::to_string(ihigh) + " of dimension 1 of array 'asfa' is outside its bounds");
    const int slot = ihigh - 5;
    const float s2 = p.refl[static_cast<std::size_t>(ihigh - slot)].s2;
    float full = 0.0f;
    qsa::stfac_nd_kept(1, ihigh, slot, 1, nops, nat, 0, icen, vector_of(slot), s2, f2);
    const std::uint32_t ka = bits(qp::asfa(slot, 1)), kb = bits(qp::bsfa(slot, 1));
    qsa::stfac_nd(1, ihigh, slot, 1, nops, nat, 0, icen, vector_of(slot), s2, full);
    EXPECT_EQ(bits(f2), bits(full));
    EXPECT_EQ(ka, bits(qp::asfa(slot, 1)));
    EXPECT_EQ(kb, bits(qp::bsfa(slot, 1)));
}

// The terms computed again by each evaluation of a sequence of changes,
// for a centric and an acentric phase: a table of the change and of the
// terms it must cost (nref reflections, nat atoms).
TEST_F(KeptTerms, OnlyTheTermsOfWhatChangedAreComputedAgain) {
    const kept_case cases[] = {{1, {4.123f, 4.123f, 4.123f}}, {2, {6.123f, 7.456f, 9.789f}}};
    for (const kept_case& c : cases) {
        const sf_phase& p = phases[static_cast<std::size_t>(c.phase)];
        SCOPED_TRACE(p.name);
        setup(p, c.edges);
        const int nat = qp::natom(1), nops = qp::mltg(1), icen = qp::icet(1);
        const int ihigh = qp::maxreflx, ilow = ihigh - static_cast<int>(p.refl.size()) + 1;
        const long nref = ihigh - ilow + 1;
        ASSERT_GE(nat, 2);
        ASSERT_GT(nref, 12);
        qsa::set_formfactors(1, 1, 0, ihigh, ilow, cellx::al);
        float metric = 1.0f;
        // One evaluation of the slots ihigh .. lo: the terms it computed.
        auto evaluate = [&](int lo) {
            const long before = qsa::kept_terms_made_on_this_thread();
            qsa::begin_kept_terms(1, 1, 0, nat, nops, icen, ihigh, lo);
            for (int slot = ihigh; slot >= lo; --slot) {
                const auto& x = p.refl[static_cast<std::size_t>(ihigh - slot)];
                float f2 = -1.0f;
                qsa::stfac_nd_kept(1, ihigh, slot, 1, nops, nat, 0, icen, m3d::vec3_sp{x.h, x.k, x.l},
                                   x.s2 * metric, f2);
            }
            return qsa::kept_terms_made_on_this_thread() - before;
        };
        struct step {
            const char* change;
            std::function<void()> make;
            int lo;        // the evaluation's lowest slot
            long expected; // the terms it computes
        };
        const int narrow = ihigh - 9;
        const step steps[] = {
            {"the first evaluation, of the upper 10 reflections", [] {}, narrow, 10L * nat},
            {"the block widened to every reflection", [] {}, ilow, (nref - 10) * nat},
            {"nothing changed", [] {}, ilow, 0},
            {"one coordinate of one atom", [] { qp::xl(1, 2) += 0.0123f; }, ilow, nref},
            {"two atoms",
             [] {
                 qp::xl(1, 1) += 0.01f;
                 qp::xl(2, 3) -= 0.02f;
             },
             ilow, 2 * nref},
            {"the B of one atom", [] { qp::xl(2, 4) += 0.3f; }, ilow, nref},
            {"one table factor", [] { qsa::sf_table(2, 1) *= 1.01f; }, ilow, 1},
            {"one atom, evaluated over the upper 4 reflections", [] { qp::xl(1, 3) += 0.005f; }, ihigh - 3, 4},
            {"then every reflection: those left out", [] {}, ilow, nref - 4},
            {"the metric", [&metric] { metric *= 1.0005f; }, ilow, nref * nat},
            {"the translation of an operator", [] { qp::spgr(1).operators(1).tr(2) += 0.5f; }, ilow, nref * nat},
            {"the same group again", [] {}, ilow, 0},
            {"the translation put back", [] { qp::spgr(1).operators(1).tr(2) -= 0.5f; }, ilow, nref * nat},
            {"the store forgotten", [] { qsa::forget_kept_terms(); }, ilow, nref * nat},
            {"nothing changed again", [] {}, ilow, 0},
        };
        for (const step& s : steps) {
            s.make();
            EXPECT_EQ(evaluate(s.lo), s.expected) << s.change;
        }
    }
}

} // namespace
