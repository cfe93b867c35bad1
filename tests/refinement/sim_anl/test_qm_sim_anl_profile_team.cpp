// The profile cost of a search (qm_sim_anl::calc_cost over special-profile
// points) on the thread team: the sums of the points, the fitted scale, the
// intensity of every point and the cost are the same bit for bit on 1, 2,
// 3 and 8 threads (the R-factor and the weighted cost, with and without the
// scale's fit, which every member takes from the reflections' weights
// before the one pass over the points); the fitted scale is that of the
// points' own sums; and a point whose record is given new contributions
// between two evaluations is summed with the new ones (the copy of the
// contributions the cost reads is not taken for it, nor the weights of the
// fit): the same for a background changed in place, a count below 0 and
// a record that the copy cannot hold; the sums from the copy are those
// from the records bit for bit, whatever the count of contributions,
// wherever the window ends in the F^2 column and however short the column;
// and a window past the column's top stops the run naming it.  The Bragg
// sum of the scale's fit from the members' parts is the loop's over the
// terms bit for bit wherever the bounds allow it, and the bounds refuse it
// at a float's rounding edge, for terms that are not finite and where
// cancellation leaves the float open.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sim_anl/QM_Sim_Anl.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "model/QM_Cellx.h"
#include "refinement/structure_factor_support.h"
#include "refinement/fast_phase_support.h"
#include "refinement/calc/team_always.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsa = qm_sim_anl;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// A P 1 phase of 300 reflections whose F^2 the test sets, and 2,500 points
// (40 runs of the cost) each reached by 1 to 20 consecutive reflections,
// their windows moving along the pattern, some points reached by none.
class ProfileTeam : public structure_factor_test {
protected:
    static constexpr int reflections = 300, points = 2500;
    void SetUp() override {
        structure_factor_test::SetUp();
        std::mt19937 random(20261231);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        model(reflections, [&] { return u(random); });
        start_special_profile(points);
        for (int m = 1; m <= points; ++m) {
            const int n = m % 97 == 0 ? 0 : 1 + static_cast<int>(19.0f * u(random));
            fill_profile_point(m, n, 1 + (reflections - 25) * (m - 1) / points, 50.0f, 2000.0f, 0.02f,
                               [&] { return u(random); });
        }
        qsa::forget_profile_points();
    }
    // The model made anew: the P 1 phase of `slots` reflections, F^2 below
    // 1000 (draw(): a value in [0, 1)), the cost of pattern 1 over its points.
    template <class Draw>
    void model(int slots, Draw&& draw) {
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 4000;
        qp::maxparam = 40;
        qp::maxoverl = 4;
        qp::maxreflx = slots;
        qp::allocate_arrays();
        reset_structure_model();
        build_phase(one_atom_p1(), true, 1);
        qi::cry_pat(1) = true;
        qp::iot(1) = -1;
        qi::fileprof(1) = "team";
        qp::nrell = 1;
        qp::nscalef = 0;
        qp::weight_sim = false;
        qp::iwgt(1) = 0;
        for (int k = 1; k <= slots; ++k) qp::ff(k, 1) = 1000.0f * draw();
    }
    void TearDown() override {
        qm_iterate_calc_cw::requested_threads = 0;
        qp::iot(1) = 0; // (the cost kind left as the tests after these expect it)
        structure_factor_test::TearDown();
    }
    // Cost, scale and the points' intensities of one evaluation from the
    // scale 2 (the F^2 as they stand: no reflection is computed).
    struct outcome {
        std::uint32_t cost, scale;
        std::vector<std::uint32_t> ycal;
    };
    // (slots and count: those of the model and of its points)
    static outcome evaluate(int slots = reflections, int count = points) {
        qp::par(1, 1, 1) = 2.0f;
        float cost = -1.0f;
        qsa::calc_cost(1, 1, 0, slots, slots + 1, 1.0f, cost);
        outcome o{bits(cost), bits(qp::par(1, 1, 1)), {}};
        for (int m = 1; m <= count; ++m) o.ycal.push_back(bits(qp::sprof.points(m).ycal));
        return o;
    }
    // Cost, scale and every point's intensity the same bits as `expected`.
    static void expect_same(const outcome& o, const outcome& expected) {
        EXPECT_EQ(o.cost, expected.cost);
        EXPECT_EQ(o.scale, expected.scale);
        int differ = 0;
        for (std::size_t m = 0; m < o.ycal.size() && m < expected.ycal.size(); ++m) differ += o.ycal[m] != expected.ycal[m];
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(o.ycal.size(), expected.ycal.size());
    }
    // body(row) for each row of a table of changes, on one thread and
    // eight, with and without the scale's fit, each from the fixture made
    // anew.
    template <class Rows, class Body>
    void for_each_change(const Rows& rows, Body&& body) {
        for (const auto& r : rows)
            for (const int threads : {1, 8})
                for (const int nscalef : {0, 1}) {
                    SCOPED_TRACE(std::string(r.change) + ", " + std::to_string(threads) + " threads, nscalef " +
                                 std::to_string(nscalef));
                    TearDown();
                    SetUp();
                    qp::nscalef = nscalef;
                    qm_iterate_calc_cw::requested_threads = threads;
                    body(r);
                }
    }
    // The contributions of the first `count` points with any given new
    // storage of the same values, which the copy then no longer holds (the
    // old storage kept alive in `old`, so that the new is not the old one
    // handed out again).
    static void renew_contributions(int count, std::vector<krsl_text_records::array1<float>>& old) {
        old.reserve(old.size() + static_cast<std::size_t>(count));
        for (int m = 1; m <= count; ++m) {
            auto& pt = qp::sprof.points(m);
            if (pt.ncontrib <= 0) continue;
            old.push_back(std::move(pt.contrib));
            pt.contrib = krsl_text_records::array1<float>("contrib", 1, pt.ncontrib);
            for (int j = 1; j <= pt.ncontrib; ++j) pt.contrib(j) = old.back()(j);
        }
    }
};

// The loop over the terms in their order, in double precision, rounded to
// float: what the scale's fit has always taken.
float loop_sum(const std::vector<double>& w, const std::vector<float>& f) {
    double t = 0.0;
    for (std::size_t s = 0; s < w.size(); ++s) t += w[s] * static_cast<double>(f[s]);
    return static_cast<float>(t);
}
// The parts of the terms cut at `cuts` (consecutive ranges, ends excluded).
std::vector<qsa::detail::fit_part> parts_of(const std::vector<double>& w, const std::vector<float>& f,
                                            const std::vector<std::size_t>& cuts) {
    std::vector<qsa::detail::fit_part> parts;
    std::size_t lo = 0;
    for (std::size_t c = 0; c <= cuts.size(); ++c) {
        const std::size_t hi = c < cuts.size() ? cuts[c] : w.size();
        qsa::detail::fit_part p;
        for (std::size_t s = lo; s < hi; ++s) {
            const double t = w[s] * static_cast<double>(f[s]);
            p.sum += t;
            p.magnitude += std::abs(t);
        }
        parts.push_back(p);
        lo = hi;
    }
    return parts;
}

// Drawn sums of the search's shape (a few hundred positive weights and F^2
// over many decades, cut into 1 to 64 parts anywhere): the sum from the
// parts, where given, is the loop's bit for bit, and it is given for all
// but a few in a million (at most a few of these: the draws are those of
// the standard library's distribution).
TEST(FitByBlocks, TheBlocksSumIsTheLoopsBitForBit) {
    std::mt19937 random(20270102);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int given = 0, refused = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        const std::size_t n = 1 + static_cast<std::size_t>(600.0 * u(random));
        std::vector<double> w(n);
        std::vector<float> f(n);
        for (std::size_t s = 0; s < n; ++s) {
            w[s] = std::pow(10.0, 6.0 * u(random) - 3.0);
            f[s] = static_cast<float>(std::pow(10.0, 8.0 * u(random) - 2.0));
        }
        const int count = 1 + static_cast<int>(63.0 * u(random));
        std::vector<std::size_t> cuts;
        for (int c = 1; c < count; ++c) cuts.push_back(static_cast<std::size_t>(static_cast<double>(n) * u(random)));
        std::sort(cuts.begin(), cuts.end());
        const auto parts = parts_of(w, f, cuts);
        float sum = -1.0f;
        if (qsa::detail::fit_sum_from_parts(parts.data(), static_cast<int>(parts.size()), static_cast<long>(n), sum)) {
            ++given;
            ASSERT_EQ(bits(sum), bits(loop_sum(w, f))) << "trial " << trial << ", " << n << " terms";
        } else {
            ++refused;
        }
    }
    EXPECT_LE(refused, 2);
    EXPECT_GE(given, 3998);
}

// The cases the bounds must refuse or get right, each cut into parts two
// ways.
TEST(FitByBlocks, TheBoundsRefuseWhatTheyCannotProve) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // (1 + 2^-24 is the midpoint of two floats: the loop gives it exactly
    // and rounds it to even, which no bound of width above 0 can prove)
    const double midpoint = 1.0 + 0x1p-24;
    struct row {
        const char* what;
        std::vector<double> w;
        std::vector<float> f;
        bool given;
    } rows[] = {
        {"a float's rounding midpoint", {midpoint / 4.0, midpoint / 4.0, midpoint / 2.0}, {1.0f, 1.0f, 1.0f}, false},
        {"a weight not a number", {1.0, nan, 2.0}, {1.0f, 1.0f, 1.0f}, false},
        {"an infinite weight", {1.0, inf, 2.0}, {1.0f, 1.0f, 1.0f}, false},
        {"an F^2 not a number", {1.0, 1.0}, {1.0f, std::numeric_limits<float>::quiet_NaN()}, false},
        {"terms that cancel to about their rounding", {1.0e8, -1.0e8, 1.0e-9}, {1.0f, 1.0f, 1.0f}, false},
        {"every term zero", {0.0, 0.0, 0.0}, {3.0f, 0.0f, 5.0f}, true},
        {"zero weights of negative-zero F^2", {1.0, 2.0}, {-0.0f, -0.0f}, true},
        {"a sum past the largest float", {1.0e30, 1.0e30}, {1.0e10f, 1.0e10f}, true},
        {"no term", {}, {}, true},
        {"one term", {0.3}, {7.0f}, true},
    };
    for (const row& r : rows)
        for (const std::vector<std::size_t>& cuts : {std::vector<std::size_t>{}, std::vector<std::size_t>{1, 1, 2}}) {
            SCOPED_TRACE(std::string(r.what) + ", " + std::to_string(cuts.size() + 1) + " parts");
            std::vector<std::size_t> inside;
            for (const std::size_t c : cuts) inside.push_back(std::min(c, r.w.size()));
            const auto parts = parts_of(r.w, r.f, inside);
            float sum = -1.0f;
            const bool given = qsa::detail::fit_sum_from_parts(parts.data(), static_cast<int>(parts.size()),
                                                               static_cast<long>(r.w.size()), sum);
            EXPECT_EQ(given, r.given);
            if (given) {
                EXPECT_EQ(bits(sum), bits(loop_sum(r.w, r.f)));
            }
        }
    // Blocks that round the other way than the loop: 129 terms of 2^-60 and
    // then 1 + 2^-24 (a float's midpoint) sum in the loop to above the
    // midpoint (129 of them pass half a unit of 1's last place), while the
    // parts, cut after the 64th, each stay below it; the float the parts
    // give is not the loop's, so the bounds must refuse it.
    std::vector<double> w(129, 0x1p-60);
    w.push_back(midpoint);
    const std::vector<float> f(w.size(), 1.0f);
    const auto parts = parts_of(w, f, {64});
    ASSERT_NE(bits(static_cast<float>(parts[0].sum + parts[1].sum)), bits(loop_sum(w, f)));
    float sum = -1.0f;
    EXPECT_FALSE(qsa::detail::fit_sum_from_parts(parts.data(), 2, static_cast<long>(w.size()), sum));
}

TEST_F(ProfileTeam, EveryNumberOfThreadsGivesTheOneThreadEvaluationBitForBit) {
    // (the jobs kept on the team: too short for it to pay, they would be
    // tried on the caller alone)
    const qm_test_team::team_always team_kept;
    struct row {
        bool weighted;
        int nscalef;
    } rows[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};
    for (const row& r : rows) {
        qp::weight_sim = r.weighted;
        qp::nscalef = r.nscalef;
        qm_iterate_calc_cw::requested_threads = 1;
        const outcome one = evaluate();
        // The scale was fitted where asked: the one whose Bragg sum, that of
        // the points' own sums, is the observed sum less the backgrounds.
        EXPECT_EQ(one.scale != bits(2.0f), r.nscalef != 0) << r.weighted;
        if (r.nscalef != 0) {
            double bragg = 0.0, backgrounds = 0.0;
            for (int m = 1; m <= points; ++m) {
                const auto& pt = qp::sprof.points(m);
                backgrounds += pt.backg;
                // (contribution n - j goes with slot first + j)
                for (int j = 0; j < pt.ncontrib; ++j)
                    bragg += static_cast<double>(pt.contrib(pt.ncontrib - j)) * qp::ff(pt.jref_first + j, 1);
            }
            const double expected = (qp::sprof.sum_yobs - backgrounds) / bragg;
            EXPECT_NEAR(std::bit_cast<float>(one.scale), expected, 1e-5 * expected) << r.weighted;
        }
        for (const int threads : {2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, weighted " + std::to_string(r.weighted) +
                         ", nscalef " + std::to_string(r.nscalef));
            qm_iterate_calc_cw::requested_threads = threads;
            for (int call = 0; call < 3; ++call) expect_same(evaluate(), one);
        }
    }
}

// A new temperature (the kept terms forgotten): the copy of the
// contributions stays where every record still holds what it copied, and a
// contribution or a background changed in place since is taken as it
// stands, on one thread and eight: the evaluation is that of a fresh copy.
TEST_F(ProfileTeam, ANewTemperatureKeepsTheCopyWhereTheRecordsHoldIt) {
    const qm_test_team::team_always team_kept;
    // A point of 9 or more contributions, not a multiple of 8 (read eight
    // at a time, the rest one by one).
    static const auto long_point = [] {
        for (int m = 1; m <= points; ++m) {
            const int n = qp::sprof.points(m).ncontrib;
            if (n >= 9 && n % 8 != 0) return m;
        }
        return 0;
    };
    struct row {
        const char* change;
        void (*apply)();
        bool copies_stay; // no new copy made
    } rows[] = {
        {"nothing", [] {}, true},
        {"the first contribution of a long point, in place",
         [] {
             auto& pt = qp::sprof.points(long_point());
             pt.contrib(1) = 3.0f * pt.contrib(1) + 1.0f;
         },
         false},
        {"the last contribution of a long point, in place",
         [] {
             auto& pt = qp::sprof.points(long_point());
             pt.contrib(pt.ncontrib) = 3.0f * pt.contrib(pt.ncontrib) + 1.0f;
         },
         false},
        {"a contribution's sign, in place", [] { qp::sprof.points(1300).contrib(1) = -0.0f; }, false},
        {"a background, in place", [] { qp::sprof.points(500).backg += 100.0f; }, true},
    };
    ASSERT_GT(long_point(), 0);
    for_each_change(rows, [](const row& r) {
        qp::sprof.points(1300).contrib(1) = 0.0f; // (a +0 that the sign's change makes -0)
        (void)evaluate();
        r.apply();
        qsa::forget_kept_terms();
        const long copies = qsa::profile_points_copies();
        const outcome next = evaluate();
        EXPECT_EQ(qsa::profile_points_copies(), copies + (r.copies_stay ? 0 : 1));
        qsa::forget_profile_points();
        expect_same(next, evaluate());
    });
}

// Records changed between two evaluations (without forget_profile_points):
// the evaluation is that of a fresh copy, with and without the scale's fit,
// on one thread and eight.
TEST_F(ProfileTeam, RecordsChangedBetweenEvaluationsAreEvaluatedAsTheyStand) {
    const qm_test_team::team_always team_kept;
    struct row {
        const char* change;
        void (*apply)();
        int point; // a point whose intensity the change moves (0: none, and the
                   // evaluations before the new copy are those before the change)
    } rows[] = {
        // New contributions, as many as before, in a record of its own (the
        // old one kept alive, so that its storage is not handed to the new
        // one).
        {"new contributions",
         [] {
             auto& pt = qp::sprof.points(1000);
             static krsl_text_records::array1<float> old("old");
             old = pt.contrib;
             pt.contrib = krsl_text_records::array1<float>("contrib", 1, pt.ncontrib);
             for (int j = 1; j <= pt.ncontrib; ++j) pt.contrib(j) = 3.0f * old(j) + 1.0f;
         },
         1000},
        // A background changed in place (the fit's sum is the copy's).
        {"a background", [] { qp::sprof.points(500).backg += 100.0f; }, 500},
        // A count below 0 (an entry whose last reflection comes before its
        // first): no contribution, and read from the copy.
        {"a count below 0", [] { qp::sprof.points(700).ncontrib = -2; }, 700},
        // An empty record of other bounds: a new copy does not hold the
        // point, and its fit is made from the points' own sums.
        {"an empty record of other bounds",
         [] { qp::sprof.points(97).contrib = krsl_text_records::array1<float>("contrib", 0, -1); }, 0},
    };
    for_each_change(rows, [](const row& r) {
        const outcome before = evaluate();
        r.apply();
        const outcome changed = evaluate();
        const long copies = qsa::profile_points_copies();
        // (the evaluation after the change's makes no new copy, whatever
        // the change: a copy made again for it holds the records, and a
        // flag of the one before is not left standing)
        const outcome later = evaluate();
        EXPECT_EQ(qsa::profile_points_copies(), copies);
        qsa::forget_profile_points();
        const outcome fresh = evaluate();
        const outcome& expected = r.point > 0 ? fresh : before;
        for (const outcome* o : {&changed, &later}) expect_same(*o, expected);
        if (r.point > 0) {
            EXPECT_NE(changed.ycal[static_cast<std::size_t>(r.point - 1)],
                      before.ycal[static_cast<std::size_t>(r.point - 1)]);
        }
        // The fit from the points' own sums is the weights' fit, to
        // rounding.
        if (r.point == 0) {
            EXPECT_NEAR(std::bit_cast<float>(fresh.scale), std::bit_cast<float>(before.scale),
                        1e-6f * std::bit_cast<float>(before.scale));
        }
        // The same bits on one thread.
        qm_iterate_calc_cw::requested_threads = 1;
        const outcome one = evaluate();
        EXPECT_EQ(one.cost, fresh.cost);
        EXPECT_EQ(one.scale, fresh.scale);
    });
}

// The sums of the points from the copy of their contributions against the
// sums from their records (contributions given new storage of the same
// values, which the copy no longer holds): the same bits at every point,
// for 0 to 19 contributions (full blocks of 8 and every rest), windows that
// end next to the top of the F^2 column (the rest of a sum then cannot be
// read as a whole block), a NaN in the slot above the highest window, which
// no sum may read, and (a row of its own: the cost is then infinite) an
// infinite last contribution at some points, which no other point's sum
// may read.  Without the scale's fit the points are summed in one pass
// over the runs; with it and a record the copy cannot hold (the fit then
// from the points' own sums), point by point.  Each point read from its
// record keeps its sum; on one thread and eight.
TEST_F(ProfileTeam, SumsFromTheCopyAreTheSumsFromTheRecordsBitForBit) {
    const qm_test_team::team_always team_kept;
    struct row {
        int nscalef;
        bool copy_incomplete; // point 97 (no contribution) given a record of other bounds
        bool infinite;        // an infinite last contribution at every seventh point
    } rows[] = {{0, false, false}, {1, true, false}, {0, false, true}};
    for (const row& w : rows)
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, nscalef " + std::to_string(w.nscalef) +
                         (w.infinite ? ", infinite contributions" : ""));
            TearDown();
            SetUp();
            qp::nscalef = w.nscalef;
            std::mt19937 random(7);
            std::uniform_real_distribution<float> u(0.0f, 1.0f);
            qp::sprof.sum_yobs = 0.0f;
            int with_contributions = 0;
            for (int m = 1; m <= points; ++m) {
                auto& pt = qp::sprof.points(m);
                if (m > points - 120) {
                    const int n = m % 20, last = reflections - 1 - m % 3;
                    fill_profile_point(m, n, last - std::max(n, 1) + 1, 50.0f, 2000.0f, 0.02f,
                                       [&] { return u(random); });
                } else {
                    qp::sprof.sum_yobs += pt.yobs;
                }
                if (w.infinite && pt.ncontrib > 0 && m % 7 == 3)
                    pt.contrib(pt.ncontrib) = std::numeric_limits<float>::infinity();
                with_contributions += pt.ncontrib > 0;
            }
            if (w.copy_incomplete) qp::sprof.points(97).contrib = krsl_text_records::array1<float>("contrib", 0, -1);
            qp::ff(reflections, 1) = std::numeric_limits<float>::quiet_NaN();
            qsa::forget_profile_points();
            qm_iterate_calc_cw::requested_threads = threads;
            long before = qsa::profile_points_from_records();
            const outcome copied = evaluate();
            const long copied_from_records = qsa::profile_points_from_records() - before;
            EXPECT_EQ(copied_from_records, w.copy_incomplete ? 1 : 0);
            EXPECT_EQ(std::isinf(std::bit_cast<float>(copied.cost)), w.infinite);
            EXPECT_EQ(copied.scale != bits(2.0f), w.nscalef != 0); // the scale fitted where asked
            int nan = 0;
            for (const std::uint32_t y : copied.ycal) nan += std::isnan(std::bit_cast<float>(y));
            EXPECT_EQ(nan, 0);
            std::vector<krsl_text_records::array1<float>> old;
            renew_contributions(points, old);
            before = qsa::profile_points_from_records();
            const outcome recorded = evaluate();
            EXPECT_EQ(qsa::profile_points_from_records() - before, with_contributions + copied_from_records);
            EXPECT_EQ(recorded.cost, copied.cost);
            EXPECT_EQ(recorded.scale, copied.scale);
            int differ = 0, first = 0;
            for (int m = 0; m < points; ++m)
                if (recorded.ycal[static_cast<std::size_t>(m)] != copied.ycal[static_cast<std::size_t>(m)] &&
                    differ++ == 0)
                    first = m + 1;
            EXPECT_EQ(differ, 0) << "first at point " << first;
        }
}

// A point whose window passes the top of the F^2 column stops the run
// naming the column, rather than being read past it (from the copy or
// from its record).
// (Without the scale's fit the points take one pass; with it the slots'
// weights cannot give the fit, and the points' sums are made in a pass of
// their own before it.)
TEST_F(ProfileTeam, AWindowPastTheTopOfTheColumnStopsTheRunNamingIt) {
    const krsl_test::scoped_fresh_process fresh;
    for (const int nscalef : {0, 1}) {
        SCOPED_TRACE("nscalef " + std::to_string(nscalef));
        TearDown();
        SetUp();
        qp::nscalef = nscalef;
        std::mt19937 random(3);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        fill_profile_point(points, 5, reflections - 2, 50.0f, 2000.0f, 0.02f, [&] { return u(random); });
        qsa::forget_profile_points();
        qm_iterate_calc_cw::requested_threads = 1;
        EXPECT_DEATH(evaluate(), "'ff' is outside its bounds");
    }
}

// A column of fewer reflections than a block of 8 (the rests of the sums
// read element by element) and windows that end at its top: the sums
// from the copy are those from the records bit for bit.
TEST_F(ProfileTeam, AColumnShorterThanABlockGivesTheRecordsSums) {
    const qm_test_team::team_always team_kept;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    model(5, [&] { return u(random); });
    constexpr int short_points = 90;
    start_special_profile(short_points);
    for (int m = 1; m <= short_points; ++m) {
        const int n = 1 + m % 5, last = 5 - m % 2; // windows of 1 to 5 ending at the top or below it
        fill_profile_point(m, n, last - n + 1 > 0 ? last - n + 1 : 1, 50.0f, 2000.0f, 0.02f, [&] { return u(random); });
    }
    qsa::forget_profile_points();
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        qm_iterate_calc_cw::requested_threads = threads;
        qsa::forget_profile_points();
        const outcome copied = evaluate(5, short_points);
        std::vector<krsl_text_records::array1<float>> old;
        renew_contributions(short_points, old);
        const long before = qsa::profile_points_from_records();
        const outcome recorded = evaluate(5, short_points);
        EXPECT_EQ(qsa::profile_points_from_records() - before, short_points);
        EXPECT_EQ(recorded.cost, copied.cost);
        EXPECT_EQ(recorded.ycal, copied.ycal);
        EXPECT_TRUE(std::isfinite(std::bit_cast<float>(copied.cost)));
    }
}

} // namespace
