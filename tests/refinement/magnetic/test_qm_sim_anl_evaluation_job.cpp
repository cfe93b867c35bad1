// The evaluation of a search over the profile points of a special profile
// in one job of the thread team (qm_sim_anl::calc_cost: the F^2 of the
// reflections, then the points), and the values of the reflections it
// keeps from one evaluation to the next (their vectors, s^2 and
// corrections, qm_single_xtal::begin_nuclear_values):
// - after every move the F^2 are those of the full kernel and the cost,
//   scale, intensities of the points and corrections those of one thread,
//   bit for bit, on 1, 2, 3 and 8 threads, with and without an extinction
//   model;
// - an evaluation made again from a new copy of the points leaves the
//   evaluations after it their reflections' F^2 and one thread's values;
// - a new metric, or a reflection given another code or satellite entry
//   between two evaluations (without the kept terms forgotten), is
//   computed from its new values, not from the kept ones;
// - with reflections beyond the sphere under an extinction model, the
//   corrections and the extinction error pair are those of the
//   reflections corrected in turn;
// - a block whose rows leave one of its columns stops the run naming it;
// - with a member held back, the others sum the runs that read their own
//   blocks alone before the wait, and the values stay those of one thread;
// - the blocks of nuclear_block_bounds cover the reflections once, in
//   order, each cut at the start of a cache line of the F^2 column where
//   the blocks are long enough, and near the even cut; a member outside
//   the team takes none.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "magnetic/QM_Sim_Anl_Fast.h"
#include "sim_anl/QM_Sim_Anl.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "model/QM_Cellx.h"
#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections_Integ.h"
#include "refinement/structure_factor_support.h"
#include "refinement/fast_phase_support.h"
#include "refinement/calc/team_always.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsa = qm_sim_anl;
namespace m3d = krsl_math_3d;
namespace ext = extinction_correction;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void move(int step, std::mt19937& rng);

// The acentric P 21 21 21 phase of the fixture file (two atoms
// anisotropic), X-rays, its reflections at the top slots, and 1,300 profile
// points each reached by 1 to 12 consecutive reflections of the block.
class EvaluationJob : public structure_factor_test {
protected:
    int points = 1300; // 21 runs of the cost: enough for the team
    void SetUp() override {
        structure_factor_test::SetUp();
        fresh_fast_model(1000);
        const std::vector<sf_phase> phases = cctbx_phases("fast_structure_factors_cctbx.txt");
        ASSERT_EQ(phases.size(), 3u);
        start_search(phases[2], {6.123f, 7.456f, 9.789f});
        ASSERT_GT(ihigh - ilow, 10);
        make_points(31122026, false);
    }
    // The phase p of the cell at the top slots, its reflections' factors
    // set, and the profile cost of pattern 1 with the scale's fit.
    void start_search(const sf_phase& p, const float (&cell)[3]) {
        build_phase(p, false, 1);
        integrated_fast_phase(p, 0, cell);
        qp::jbt(1) = 0;
        qp::nphase = 1;
        ihigh = qp::maxreflx;
        ilow = ihigh - static_cast<int>(p.refl.size()) + 1;
        qsa::set_formfactors(1, 1, 0, ihigh, ilow, cellx::al);
        qp::iot(1) = -1;
        qi::fileprof(1) = "job";
        qp::nrell = 1;
        qp::nscalef = 1;
        qp::weight_sim = false;
        qp::iwgt(1) = 0;
    }
    // The profile points, each reached by 1 to 12 consecutive reflections,
    // their first going up the slots as the points go on (or down); the
    // points gap_lo .. gap_hi - 1 reached by none (their background alone).
    void make_points(unsigned seed, bool down, int gap_lo = 0, int gap_hi = 0) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        start_special_profile(points);
        const int span = ihigh - ilow + 1;
        for (int m = 1; m <= points; ++m) {
            const bool gap = m >= gap_lo && m < gap_hi;
            const int n = gap ? 0 : 1 + static_cast<int>(11.0f * u(random));
            const int step = down ? points - m : m - 1;
            fill_profile_point(m, n, gap ? ilow : ilow + (span - std::max(n, 1)) * step / (points - 1), 20.0f,
                               500.0f, 0.05f, [&] { return u(random); });
        }
        qsa::forget_profile_points();
        ASSERT_EQ(qsa::profile_points_refusal(1, 1, ilow, ihigh), "");
    }
    void TearDown() override {
        qm_iterate_calc_cw::requested_threads = 0;
        structure_factor_test::TearDown();
    }
    // The F^2 of every reflection by the full kernel at the model as it stands.
    std::vector<std::uint32_t> full_f2() const {
        std::vector<std::uint32_t> f;
        for (int slot = ihigh; slot >= ilow; --slot) {
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            qm_single_xtal::reflection_vector(1, 1, slot, ihh, hnn);
            float full = -1.0f;
            qsa::stfac_nd(1, ihigh, slot, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), hnn,
                          qm_single_xtal::s_squared(hnn), full);
            f.push_back(bits(full));
        }
        return f;
    }
    // One evaluation from the scale 1: its cost, scale, the intensities of
    // the points and the F^2 and corrections of the reflections.
    struct outcome {
        std::vector<std::uint32_t> values;
        std::vector<std::uint32_t> f2;
    };
    outcome evaluate() {
        qp::par(1, 1, 1) = 1.0f;
        float cost = -1.0f;
        qsa::calc_cost(1, 1, 0, ihigh, ilow, 1.0f, cost);
        outcome o;
        o.values = {bits(cost), bits(qp::par(1, 1, 1))};
        for (int m = 1; m <= points; ++m) o.values.push_back(bits(qp::sprof.points(m).ycal));
        for (int slot = ihigh; slot >= ilow; --slot) {
            o.f2.push_back(bits(qp::ff(slot, 1)));
            o.values.push_back(bits(qp::corr(slot, 1)));
        }
        return o;
    }
    // From the same start on 1, 2, 3 and 8 threads, `steps` moves each
    // evaluated: every F^2 the full kernel's, and the values of every
    // evaluation those of one thread.
    void expect_every_team_as_one_thread(int steps, unsigned seed) {
        std::vector<std::vector<std::uint32_t>> reference;
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            for (int a = 1; a <= qp::natom(1); ++a)
                for (int c = 1; c <= 3; ++c) qp::xl(a, c) = 0.1f * static_cast<float>(a + c);
            qsa::forget_kept_terms();
            qm_iterate_calc_cw::requested_threads = threads;
            std::mt19937 rng(seed);
            long differ = 0;
            std::vector<std::vector<std::uint32_t>> got;
            for (int step = 0; step < steps; ++step) {
                move(step, rng);
                const outcome o = evaluate();
                differ += o.f2 != full_f2();
                got.push_back(o.values);
            }
            EXPECT_EQ(differ, 0);
            if (reference.empty()) reference = got;
            EXPECT_EQ(got, reference);
        }
    }
    int ihigh = 0, ilow = 0;
};

// The same phase with 360 reflections in the order of their angles (h k l
// of the cell up to s^2 = 0.3, 000 left out) and 9,600 points (150 runs of
// the cost): the runs and the reflections are cut among the members
// together, and each member's block is long enough that runs of its points
// read it alone.
class EvaluationJobWide : public EvaluationJob {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        fresh_fast_model(4000, 400);
        const std::vector<sf_phase> phases = cctbx_phases("fast_structure_factors_cctbx.txt");
        ASSERT_EQ(phases.size(), 3u);
        sf_phase p = phases[2];
        const float cell[3] = {6.123f, 7.456f, 9.789f};
        p.refl.clear();
        for (int h = 0; h <= 8; ++h)
            for (int k = 0; k <= 8; ++k)
                for (int l = 0; l <= 10; ++l) {
                    const float s2 = (h * h / (cell[0] * cell[0]) + k * k / (cell[1] * cell[1]) +
                                      l * l / (cell[2] * cell[2])) / 4.0f;
                    if (h + k + l > 0 && s2 <= 0.3f)
                        p.refl.push_back({static_cast<float>(h), static_cast<float>(k), static_cast<float>(l), s2});
                }
        std::stable_sort(p.refl.begin(), p.refl.end(),
                         [](const sf_reflection& x, const sf_reflection& y) { return x.s2 < y.s2; });
        ASSERT_GE(p.refl.size(), 360u);
        p.refl.resize(360);
        start_search(p, cell);
        points = 9600;
        make_points(2012027, false);
    }
    void TearDown() override {
        qsa::detail::member_held_back = -1;
        EvaluationJob::TearDown();
    }
};

// Moves of one coordinate of one atom, as a search makes them.
void move(int step, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int a = 1 + step % qp::natom(1);
    qp::xl(a, 1 + step % 3) = u(rng);
}

// Without an extinction model (the corrections kept) and with the
// isotropic one (the corrections computed at every evaluation from F^2).
TEST_F(EvaluationJob, EveryNumberOfThreadsGivesTheFullKernelAndTheOneThreadCost) {
    // (the jobs kept on the team: they are too short for it to pay)
    const qm_test_team::team_always team_kept;
    for (const int model : {0, 1}) {
        SCOPED_TRACE("extinction model " + std::to_string(model));
        qp::iextinc(1) = model;
        qp::par(1, 13, 1) = model == 1 ? 0.02f : 0.0f; // Ext1
        expect_every_team_as_one_thread(60, 5);
    }
}

// The points' reflections going down the slots as the points go on (as a
// list in the order of the angles gives them, the first reflection at the
// top slot): each member then computes the block of the reflections
// counted from the top, and every number of threads still gives the full
// kernel's F^2 and the one thread's cost, scale and intensities.
TEST_F(EvaluationJob, PointsWhoseReflectionsGoDownTheSlotsGiveTheOneThreadCost) {
    // (the jobs kept on the team: they are too short for it to pay)
    const qm_test_team::team_always team_kept;
    make_points(1012027, true);
    ASSERT_GT(qp::sprof.points(1).jref_first, qp::sprof.points(points).jref_first);
    expect_every_team_as_one_thread(40, 7);
}

// A long stretch of points that no reflection reaches (their background
// alone), the points' reflections going down the slots or up: a member
// whose runs read no reflection first gets an empty block, the cuts
// between the blocks still leave every reflection to one member (an order
// of the blocks taken from their starts put the empty block after the one
// above it, whose reflections then went to nobody), and every F^2, cost,
// scale and intensity stays that of one thread.
TEST_F(EvaluationJobWide, AMemberWhoseRunsReadNoReflectionLeavesNoReflectionOut) {
    // (the jobs kept on the team: they are too short for it to pay)
    const qm_test_team::team_always team_kept;
    struct row {
        bool down;
        int gap_lo, gap_hi;
    } rows[] = {{true, 1500, 8500}, {true, 2000, 7600}, {true, 1000, 9000}, {false, 1500, 8500}};
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.down ? "down" : "up") + " the slots, points " + std::to_string(r.gap_lo) + " to " +
                     std::to_string(r.gap_hi) + " without reflections");
        make_points(424242, r.down, r.gap_lo, r.gap_hi);
        expect_every_team_as_one_thread(4, 11);
    }
}

// With one member held back before its block of reflections, the others
// sum the runs that read their own blocks alone before the wait (some are
// so summed on every team), and every F^2, cost, scale and intensity stays
// that of one thread, the points' reflections going up the slots or down.
TEST_F(EvaluationJobWide, RunsSummedBeforeTheWaitGiveTheOneThreadValues) {
    // (the jobs kept on the team: they are too short for it to pay)
    const qm_test_team::team_always team_kept;
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "reflections down the slots" : "reflections up the slots");
        make_points(down ? 1012027 : 2012027, down);
        for (const int held : {-1, 1}) {
            SCOPED_TRACE("member held back: " + std::to_string(held));
            qsa::detail::member_held_back = held;
            const long before = qsa::detail::runs_summed_before_wait.load();
            expect_every_team_as_one_thread(8, 11);
            if (held >= 0) {
                EXPECT_GT(qsa::detail::runs_summed_before_wait.load() - before, 0);
            }
        }
        qsa::detail::member_held_back = -1;
    }
}

// An evaluation made again from a new copy of the points (a record given
// other contributions since the copy) leaves the evaluations after it as
// they would be without it: each computes its reflections' F^2 again (the
// full kernel's after the next move), and every number of threads gives
// the one thread's values, the copies made the same.
TEST_F(EvaluationJob, AnEvaluationMadeAgainLeavesTheNextOnesTheirReflections) {
    // (the jobs kept on the team: they are too short for it to pay)
    const qm_test_team::team_always team_kept;
    std::vector<std::vector<std::uint32_t>> reference;
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        make_points(20270101, false);
        for (int a = 1; a <= qp::natom(1); ++a)
            for (int c = 1; c <= 3; ++c) qp::xl(a, c) = 0.1f * static_cast<float>(a + c);
        qsa::forget_kept_terms();
        qm_iterate_calc_cw::requested_threads = threads;
        std::mt19937 rng(11);
        std::vector<std::vector<std::uint32_t>> got;
        move(0, rng);
        got.push_back(evaluate().values);
        // One record given other contributions, in storage of its own.
        auto& pt = qp::sprof.points(7);
        ASSERT_GT(pt.ncontrib, 0);
        krsl_text_records::array1<float> other("contrib", 1, pt.ncontrib);
        for (int j = 1; j <= pt.ncontrib; ++j) other(j) = 1.5f * pt.contrib(j);
        pt.contrib = std::move(other);
        const long copies = qsa::profile_points_copies();
        got.push_back(evaluate().values);
        EXPECT_EQ(qsa::profile_points_copies(), copies + 1) << "the evaluation was not made again from a new copy";
        for (int step = 1; step <= 4; ++step) {
            move(step, rng);
            const outcome o = evaluate();
            EXPECT_EQ(o.f2, full_f2()) << "after move " << step;
            got.push_back(o.values);
        }
        EXPECT_EQ(qsa::profile_points_copies(), copies + 1);
        if (reference.empty()) reference = got;
        EXPECT_EQ(got, reference);
    }
}

// What the evaluation keeps of a reflection follows the reflection: a new
// metric (a cell moved by the search), and reflections given the codes of
// others, are computed from their new values at the next evaluation.
TEST_F(EvaluationJob, KeptReflectionValuesFollowANewMetricAndANewCode) {
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        qm_iterate_calc_cw::requested_threads = threads;
        (void)evaluate();
        (void)evaluate();
        cellx::al(1, 1) *= 1.002f;
        qp::par(1, 6, 1) = cellx::al(1, 1);
        const outcome metric = evaluate();
        EXPECT_EQ(metric.f2, full_f2());
        // Two reflections exchange their codes (the block as a new list
        // would give it): the F^2 of each is that of its new indices.
        std::swap(qp::irefs(ihigh - 2, 1), qp::irefs(ihigh - 7, 1));
        const outcome code = evaluate();
        EXPECT_EQ(code.f2, full_f2());
        EXPECT_NE(code.f2, metric.f2);
        std::swap(qp::irefs(ihigh - 2, 1), qp::irefs(ihigh - 7, 1));
        cellx::al(1, 1) /= 1.002f;
        qp::par(1, 6, 1) = cellx::al(1, 1);
        EXPECT_EQ(evaluate().f2, full_f2());
    }
}

// A block of reflections whose rows leave one of its columns (the column
// made shorter than the block, two rows below its top, after an evaluation
// kept the block's values) stops the run naming the column at the first
// row beyond it that the block's walk meets (its top row: a block is taken
// from its last reflection down), on one thread and on the team, rather
// than being read or written past it.
TEST_F(EvaluationJob, ABlockBeyondTheRowsOfAColumnStopsTheRunNamingIt) {
    const krsl_test::scoped_fresh_process fresh;
    struct column_case {
        const char* name;
        std::function<void(int)> shorten; // to rows 1 .. top
    };
    auto shorter = [](auto& a) {
        return [&a](int top) {
            const long patterns = a.ubound(2);
            a.deallocate();
            a.allocate(1, top, 1, patterns);
        };
    };
    const column_case columns[] = {{"irefs", shorter(qp::irefs)}, {"ihkl", shorter(qp::ihkl)},
                                   {"ff", shorter(qp::ff)},       {"corr", shorter(qp::corr)},
                                   {"asfa", shorter(qp::asfa)},   {"bsfa", shorter(qp::bsfa)}};
    for (const column_case& c : columns)
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            EXPECT_DEATH(
                {
                    qm_iterate_calc_cw::requested_threads = threads;
                    (void)evaluate();
                    c.shorten(ihigh - 2);
                    (void)evaluate();
                },
                "index " + std::to_string(ihigh) + " of dimension 1 of array '" + c.name +
                    "' is outside its bounds");
        }
}

// With an extinction model and a wavelength that puts the upper half of
// the reflections (by s^2) beyond the sphere: the corrections of those
// reflections are left to the caller after the job (they set the error
// pair), and the corrections and the error pair of an evaluation are those
// of the reflections corrected one by one from the highest slot down (the
// error pair names the last of them).
class EvaluationBeyondSphere : public EvaluationJob {
protected:
    void SetUp() override {
        EvaluationJob::SetUp();
        std::vector<float> s2;
        for (int slot = ihigh; slot >= ilow; --slot) s2.push_back(s_squared_of(slot));
        std::sort(s2.begin(), s2.end());
        qp::r_lambda(1, 1) = 1.0f / std::sqrt(s2[s2.size() / 2]) * 1.0001f;
        qp::iextinc(1) = 1;
        qp::par(1, 13, 1) = 0.02f;
        qsa::set_formfactors(1, 1, 0, ihigh, ilow, cellx::al);
    }
    static float s_squared_of(int slot) {
        m3d::vec3_i ihh;
        m3d::vec3_sp hnn;
        qm_single_xtal::reflection_vector(1, 1, slot, ihh, hnn);
        return qm_single_xtal::s_squared(hnn);
    }
    bool beyond(int slot) const { return !(std::abs(std::sqrt(s_squared_of(slot)) * qp::r_lambda(1, 1)) < 1.0f); }
    struct corrections {
        std::vector<std::uint32_t> corr;
        bool error = false;
        std::string message;
    };
    // The reflections corrected one by one from the F^2 the evaluation left.
    corrections one_by_one() const {
        ext::init_extinc_error();
        corrections o;
        for (int slot = ihigh; slot >= ilow; --slot) {
            m3d::vec3_i ihh;
            m3d::vec3_sp hnn;
            qm_single_xtal::reflection_vector(1, 1, slot, ihh, hnn);
            reflections_mod::correct_int(1, slot, 1, hnn, qm_single_xtal::s_squared(hnn), qp::r_lambda(1, 1), false);
            o.corr.push_back(bits(qp::corr(slot, 1)));
        }
        o.error = ext::extinc_error;
        o.message = ext::extinc_error_mess.trimmed();
        return o;
    }
    corrections evaluated() {
        ext::init_extinc_error();
        for (int slot = ilow; slot <= ihigh; ++slot) qp::corr(slot, 1) = -7.0f;
        (void)evaluate();
        corrections o;
        for (int slot = ihigh; slot >= ilow; --slot) o.corr.push_back(bits(qp::corr(slot, 1)));
        o.error = ext::extinc_error;
        o.message = ext::extinc_error_mess.trimmed();
        return o;
    }
};

// At every step the reflection at the lowest slot beyond the sphere and the
// highest inside it exchange their codes or not, and the kept terms are
// forgotten or not: kept values made at one listing of the codes are read
// at the other.
TEST_F(EvaluationBeyondSphere, CorrectionsAndErrorPairAreThoseOfTheReflectionsInTurn) {
    int out = 0, in = 0;
    int count = 0;
    for (int slot = ilow; slot <= ihigh; ++slot) {
        if (beyond(slot) && out == 0) out = slot;
        if (!beyond(slot)) in = slot;
        count += beyond(slot) ? 1 : 0;
    }
    ASSERT_NE(out, 0);
    ASSERT_NE(in, 0);
    ASSERT_GT(count, 1);
    ASSERT_LT(count, ihigh - ilow);
    struct step_type {
        bool swapped, forget;
    };
    const step_type steps[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    for (const int threads : {1, 2, 3, 8}) {
        qm_iterate_calc_cw::requested_threads = threads;
        int k = 0;
        for (const step_type& s : steps) {
            SCOPED_TRACE(std::to_string(threads) + " threads, step " + std::to_string(++k));
            if (s.swapped) std::swap(qp::irefs(in, 1), qp::irefs(out, 1));
            if (s.forget) qsa::forget_kept_terms();
            const corrections got = evaluated();
            const corrections want = one_by_one();
            if (s.swapped) std::swap(qp::irefs(in, 1), qp::irefs(out, 1));
            EXPECT_TRUE(got.error);
            EXPECT_EQ(got.message, want.message);
            EXPECT_EQ(got.corr, want.corr);
        }
    }
}

// Under the extinction model, after moves of the atoms: the corrections of
// single-crystal data follow the F^2 of each evaluation, and those of the
// integrated intensities of peak clusters (ipow 2), which the reflections
// carry and no F^2 changes, are kept from one evaluation to the next; both
// are the corrections of the reflections in turn, with their error pair
// (none for the peak clusters, whose factor needs no angle), on 1 and 8
// threads.
TEST_F(EvaluationBeyondSphere, CorrectionsFollowF2OrAreTheReflectionsOwnAfterMoves) {
    for (int slot = ilow; slot <= ihigh; ++slot) qp::refs(slot, 1, 1) = 1.0f + 0.01f * static_cast<float>(slot - ilow);
    for (const int ipow : {0, 2}) {
        qp::ipow(1, 1) = ipow;
        for (const int threads : {1, 8}) {
            SCOPED_TRACE("ipow " + std::to_string(ipow) + ", " + std::to_string(threads) + " threads");
            qm_iterate_calc_cw::requested_threads = threads;
            qsa::forget_kept_terms();
            std::mt19937 rng(17);
            std::vector<std::uint32_t> first;
            for (int step = 0; step < 8; ++step) {
                move(step, rng);
                const corrections got = evaluated();
                const corrections want = one_by_one();
                EXPECT_EQ(got.corr, want.corr) << "step " << step;
                EXPECT_EQ(got.error, want.error) << "step " << step;
                EXPECT_EQ(got.error, ipow == 0) << "step " << step;
                if (step == 0) first = got.corr;
                else if (ipow == 2) EXPECT_EQ(got.corr, first) << "step " << step;
                else EXPECT_NE(got.corr, first) << "step " << step;
            }
        }
    }
}

// The blocks of the members: consecutive, covering every reflection once;
// where the blocks are 32 reflections or longer on average and the phase of
// the columns' lines is known, every cut starts a line (phase + c a
// multiple of 16) within 8 reflections of the even cut; otherwise the even
// cuts.
TEST(NuclearBlocks, CutsCoverTheReflectionsAndStartCacheLines) {
    long aligned_cases = 0;
    for (const long count : {0L, 1L, 15L, 100L, 255L, 256L, 345L, 384L, 1000L, 4097L})
        for (const int size : {1, 2, 3, 7, 8, 13})
            for (const int phase : {-1, 0, 1, 7, 15}) {
                SCOPED_TRACE(std::to_string(count) + " reflections, " + std::to_string(size) + " members, phase " +
                             std::to_string(phase));
                const bool aligned = phase >= 0 && count >= 32L * size;
                aligned_cases += aligned && size > 1;
                long next = 0;
                for (int t = 0; t < size; ++t) {
                    const qm_single_xtal::block_bounds b = qm_single_xtal::nuclear_block_bounds(count, t, size, phase);
                    EXPECT_EQ(b.lo, next) << "member " << t;
                    EXPECT_LE(b.lo, b.hi) << "member " << t;
                    next = b.hi;
                    if (t == size - 1) continue;
                    const long even = count * (t + 1) / size;
                    if (aligned) {
                        EXPECT_EQ((phase + b.hi) % 16, 0) << "cut after member " << t;
                        EXPECT_LE(std::abs(b.hi - even), 8) << "cut after member " << t;
                    } else {
                        EXPECT_EQ(b.hi, even) << "cut after member " << t;
                    }
                }
                EXPECT_EQ(next, count);
            }
    EXPECT_GT(aligned_cases, 20);
    // The line start nearest a cut (element c starts a line where phase + c
    // is a multiple of 16), the lower on a tie, within 0 .. count; an
    // unknown phase leaves the cut.
    struct line_case {
        long cut, count;
        int phase;
        long want;
    };
    for (const line_case& c : {line_case{37, 100, -1, 37}, line_case{7, 100, 0, 0}, line_case{8, 100, 0, 0},
                               line_case{9, 100, 0, 16}, line_case{20, 100, 3, 13}, line_case{5, 100, 10, 6},
                               line_case{99, 100, 0, 96}, line_case{95, 100, 0, 96}, line_case{2, 100, 6, 0},
                               line_case{99, 100, 6, 100}}) {
        EXPECT_EQ(qm_single_xtal::nuclear_line_cut(c.cut, c.count, c.phase), c.want)
            << "cut " << c.cut << " of " << c.count << ", phase " << c.phase;
    }
    // A member outside the team, or no team, takes no reflection.
    for (const auto& [t, size] : {std::pair{8, 8}, std::pair{-1, 8}, std::pair{0, 0}}) {
        const qm_single_xtal::block_bounds b = qm_single_xtal::nuclear_block_bounds(1000, t, size, 0);
        EXPECT_EQ(b.hi - b.lo, 0) << "member " << t << " of " << size;
    }
}

} // namespace
