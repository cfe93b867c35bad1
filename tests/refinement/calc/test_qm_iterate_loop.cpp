// The refinement cycle loop with stand-ins for the calculations of other
// subsystems: a summation of the background alone (the residual and the
// weight of every point into the normal equations), a chi-square of the
// residuals and cycle results that apply the shifts.  The heights of five
// refinable background points are fitted to a background drawn from known
// heights; the ways out of the loop (no cycle, a calculation, convergence by
// chi-square or by shifts, divergence, a zero diagonal) are checked with
// what they print and what they hand on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "platform/KRSL_Platform.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Profil_Background.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace lsq = qm_iterate_calc_cw;
namespace qpr = qm_profil;

constexpr float true_heights[] = {150.0f, 120.0f, 180.0f, 90.0f, 60.0f};
constexpr float positions[] = {12.0f, 25.0f, 41.0f, 60.0f, 83.0f};

class CycleLoop : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        prepare();
    }
    // The pattern, the settings and the stand-ins of one run of the loop,
    // with fresh recorders, listing and message files.
    void prepare() {
        computed.clear();
        codes.clear();
        heights_after.clear();
        forced_chi2.clear();
        chisq_calls = 0;
        summed = 0;
        gaussian_warning = false;
        (void)messages();
        catch_messages();
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
        make_pattern(46, 5.0f, 2.0f);
        qi::filenam = "fit";
        qi::filedat(1) = "data";
        add_reflection(50.0f, 20.0f); // reaches every point
        // The observed profile: the background of the true heights.
        qp::brefint(1) = true;
        qp::nbckgd(1) = 5;
        for (int j = 1; j <= 5; ++j) {
            qp::pos(j, 1) = positions[j - 1];
            qp::glb(13 + j, 1) = true_heights[j - 1];
        }
        qpr::background_pattern(1);
        for (int k = 1; k <= 46; ++k) qp::y(k, 1) = qp::bk(k, 1);
        // Start 10 % above every height: every first shift is negative.
        qp::maxs = 5;
        for (int j = 1; j <= 5; ++j) {
            qp::glb(13 + j, 1) = 1.1f * true_heights[j - 1];
            qp::lglb(13 + j, 1) = j;
            qp::aglb(13 + j, 1) = 1.0f;
        }
        qp::mcycle = 6;
        qp::iasg = qp::irit = qp::idum = qp::mat = qp::nlinc = 0;
        qp::slcons = false;
        qp::t_chi2_ini = 0.0f;
        qp::jbt(1) = 0;
        auto& s = lsq::cycle_stages;
        s.calcul = [this](int ir, int, bool& neg_gauss, bool&) {
            computed.push_back(ir);
            if (gaussian_warning) neg_gauss = true;
        };
        s.summat = [this](int i, int n, float) {
            ++summed;
            for (int m = 1; m <= qp::maxs; ++m) qp::deriv(m) = 0.0f;
            qpr::add_background_derivatives(i, n);
            qp::yc(i, n) = 0.0f;
            if (!lsq::refined_job(qp::jobtyp(n))) return;
            const float r = qp::y(i, n) - qpr::backa(i, n);
            lsq::add_to_normal_equations(qp::w_pat(n) / qp::var(i, n), r);
        };
        s.chisq1 = [this](int n, int, int) {
            float sum = 0.0f;
            for (int k = 1; k <= qp::npts(n); ++k) sum += std::pow(qp::y(k, n) - qpr::backa(k, n), 2.0f) / qp::var(k, n);
            qp::es2(n) = forced_chi2.empty() ? sum : forced_chi2[std::min(chisq_calls, forced_chi2.size() - 1)] *
                                                         static_cast<float>(qp::num1(n) - qp::maxs);
            ++chisq_calls;
        };
        s.output_cycles = [this](int, int code) {
            codes.push_back(code);
            for (int k = 14; k <= qp::NGL; ++k)
                if (qp::lglb(k, 1) > 0) qp::glb(k, 1) += qp::aglb(k, 1) * qp::vx(qp::lglb(k, 1));
            heights_after.emplace_back();
            for (int j = 1; j <= 5; ++j) heights_after.back().push_back(qp::glb(13 + j, 1));
        };
    }
    bool has_message(const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    std::vector<int> computed;
    std::vector<int> codes;
    std::vector<std::vector<float>> heights_after;
    std::vector<float> forced_chi2;
    std::size_t chisq_calls = 0;
    int summed = 0;
    bool gaussian_warning = false;
};

// The linear problem is solved in the first cycle: the negative first shifts
// are applied whole (no damping without a previous shift), the chi-square
// then stops changing and the loop hands over the converged cycle.
TEST_F(CycleLoop, FitsRefinablePointHeights) {
    int stop_flag = 0;
    lsq::iterate(stop_flag, qp::maxs);
    EXPECT_EQ(stop_flag, 0);
    ASSERT_GE(heights_after.size(), 1u);
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(heights_after[0][static_cast<std::size_t>(j)], true_heights[j], 1e-2);
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 123}));
    EXPECT_EQ(computed, std::vector<int>({1, 1, 1})); // one reflection, computed once per cycle
    EXPECT_EQ(qp::num(1), 46);
    EXPECT_EQ(qp::num1(1), 46);
    EXPECT_EQ(qp::icycle_c, 6);
    for (int m = 1; m <= 5; ++m) EXPECT_EQ(qp::vx(m), 0.0f); // no shift after convergence
    EXPECT_GT(qp::rjac(1, 1), 0.0f); // the covariance of the last solve
    const auto msg = messages();
    EXPECT_EQ(msg.back(), " => Normal end, final calculations and writing...");
    EXPECT_TRUE(has_message(msg, "    ===================>>> CYCLE:       3"));
    EXPECT_TRUE(has_message(msg, " => Control file *.pcr: fit"));
    EXPECT_TRUE(has_message(msg, " => Pattern:   1  data"));
    EXPECT_FALSE(has_message(msg, "    ===================>>> CYCLE:       4"));
}

// The ways the loop ends, by job and settings.
TEST_F(CycleLoop, WaysOut) {
    struct way_case {
        const char* what;
        int mcycle, job, maxs, irit;
        std::vector<int> codes;
        bool solves;
        int cycles;
    };
    const std::vector<way_case> cases = {
        {"no cycle", 0, 0, 5, 0, {}, false, 0},
        {"a calculation job: one pass", 4, 2, 5, 0, {}, false, 1},
        {"electrons are refined like X-rays", 6, 4, 5, 0, {0, 0, 0, 123}, true, 3},
        {"nothing refined, shift test: converged in cycle 1", 6, 0, 0, 1, {0, 123}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepare();
        qp::mcycle = c.mcycle;
        qp::jobtyp(1) = c.job;
        qp::maxs = c.maxs;
        qp::irit = c.irit;
        qp::eps = 0.1f;
        int stop_flag = 0;
        lsq::iterate(stop_flag, c.maxs);
        EXPECT_EQ(stop_flag, 0);
        EXPECT_EQ(codes, c.codes);
        const auto msg = messages();
        EXPECT_EQ(msg.back(), " => Normal end, final calculations and writing...");
        EXPECT_EQ(has_message(msg, " =>  Solving L.S. equations..."), c.solves);
        EXPECT_EQ(summed, 46 * c.cycles);
    }
}

// The loop tells the final output whether the shifts of the last cycle are
// in the values without a calculation made from them (a run that ends on
// its cycle limit; a converged run zeroes its last shifts), and keeps the
// isotropic temperature factors of the atoms at the last calculation.
TEST_F(CycleLoop, TheShiftsOfTheLastCycleAreUntestedOnlyAtTheCycleLimit) {
    struct row {
        const char* what;
        int mcycle, maxs;
        bool untested;
    };
    const row rows[] = {
        {"converged in cycle 3 of 6", 6, 5, false},
        {"one cycle: its shifts applied, never calculated", 1, 5, true},
        {"two cycles: the second one's shifts", 2, 5, true},
        {"nothing refined: no shift", 1, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        prepare();
        qp::nphase = 1;
        qp::natom(1) = 1;
        qp::xl(1, 4) = 0.75f;
        qp::mcycle = r.mcycle;
        qp::maxs = r.maxs;
        qp::last_shifts_untested = !r.untested;
        int stop_flag = 0;
        lsq::iterate(stop_flag, qp::maxs);
        qp::natom(1) = 0;
        EXPECT_EQ(stop_flag, 0);
        EXPECT_EQ(qp::last_shifts_untested, r.untested);
        EXPECT_EQ(qp::biso_calculated, std::vector<float>{0.75f});
    }
}

// A chi-square above 5000 times that of cycle 1 stops the loop on
// divergence without the cycle's solve or report; 5000 times does not.
TEST_F(CycleLoop, StrongDivergence) {
    for (float second : {50001.0f, 50000.0f}) {
        SCOPED_TRACE(second);
        prepare();
        qp::mcycle = 2;
        forced_chi2 = {10.0f, second};
        int stop_flag = 0;
        lsq::iterate(stop_flag, qp::maxs);
        const bool diverged = second > 50000.0f;
        EXPECT_EQ(stop_flag, diverged ? 1 : 0);
        EXPECT_EQ(codes.size(), diverged ? 1u : 2u);
        const auto out = listing();
        EXPECT_EQ(has_message(out, " ==> Strong DIVERGENCE!!, at cycle no.:  2"), diverged);
        const auto msg = messages();
        EXPECT_EQ(msg.back(), diverged ? " => WARNING: Abnormal end, final calculations and writing..."
                                       : " => Normal end, final calculations and writing...");
    }
}

// The chi-square that the final one is measured against (for the ".new"
// file of a refinement that made the fit worse): the earlier run's, as the
// control file's comment gives it, or the first cycle's when the comment
// gives 0 or the file has none (the reader's start value).
TEST_F(CycleLoop, ChiSquareTheFinalOneIsMeasuredAgainst) {
    struct row {
        float read, measured_against;
    };
    const row rows[] = {{0.0f, 10.0f}, {qp::chi2_not_given, 10.0f}, {4.0f, 4.0f}, {250.0f, 250.0f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.read);
        prepare();
        qp::mcycle = 3;
        forced_chi2 = {10.0f, 40.0f, 900.0f};
        qp::t_chi2_ini = r.read;
        int stop_flag = 0;
        lsq::iterate(stop_flag, qp::maxs);
        EXPECT_EQ(stop_flag, 0);
        EXPECT_FLOAT_EQ(qp::t_chi2_ini, r.measured_against);
        EXPECT_FLOAT_EQ(qp::t_chi2, 900.0f);
    }
}

// A refined parameter that no point depends on: the diagonal check names it
// and the program ends with a failure status through the stop routine,
// applying nothing (the cycle results are never reached) and keeping what
// the listing held before.
TEST_F(CycleLoop, ZeroDiagonalNamesTheParameterAndEndsTheRunAsAFailure) {
    qp::maxs = 6;
    qp::nampar(6) = "Bck_unused";
    lsq::cycle_stages.output_cycles = [](int, int) { quelmark_inout::mess_cons(" cycle results reached"); };
    int stop_flag = 0;
    krsl_text_records::write_line(7, " listing line before the cycle");
    krsl_text_records::flush_unit(7);
    krsl_text_records::flush_unit(message_unit);
    EXPECT_EXIT(lsq::iterate(stop_flag, qp::maxs), ::testing::ExitedWithCode(1), "");
    const auto out = listing();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), " listing line before the cycle");
    EXPECT_TRUE(has_message(out, " ==> Singular matrix!!, problem with parameter no.:    6 ->Bck_unused"));
    const auto msg = messages();
    EXPECT_TRUE(has_message(msg, "    ==> Singular matrix!!, problem with Bck_unused no.:       6"));
    EXPECT_FALSE(has_message(msg, " => cycle results reached"));
    ASSERT_FALSE(msg.empty());
    EXPECT_EQ(msg.back(), " =>  Singular Matrix!!");
}

// A negative width reported in a cycle: the warning of the pattern in that
// cycle, and the closing lines once before the end.
TEST_F(CycleLoop, NegativeWidthWarnings) {
    gaussian_warning = true;
    qp::mcycle = 1;
    int stop_flag = 0;
    lsq::iterate(stop_flag, qp::maxs);
    const auto msg = messages();
    EXPECT_TRUE(has_message(msg, " => W A R N I N G: negative GAUSSIAN FWHM somewhere in pattern:       1"));
    ASSERT_GE(msg.size(), 4u);
    EXPECT_EQ(msg[msg.size() - 4], " => Negative GAUSSIAN and/or LORENTZIAN FWHM detected ...");
    EXPECT_EQ(msg.back(), " => Normal end, final calculations and writing...");
}

// The matrix prints of the listing: the diagonal (Mat 2), eight entries a
// record, or the whole matrix with the vector before and after the
// restraints (Mat 3), the lower triangle still empty.
TEST_F(CycleLoop, MatrixPrints) {
    for (int mat : {2, 3}) {
        SCOPED_TRACE("Mat " + std::to_string(mat));
        prepare();
        qp::mat = mat;
        qp::mcycle = 1;
        int stop_flag = 0;
        lsq::iterate(stop_flag, qp::maxs);
        const auto out = listing();
        if (mat == 2) {
            const auto at = std::find(out.begin(), out.end(), " => Diagonal of LSQ matrix before inversion at cycle:    1");
            ASSERT_NE(at, out.end());
            ASSERT_GE(out.end() - at, 3);
            // Five entries "iii:" g9.2 on one record.
            const std::string& rec = *(at + 2);
            EXPECT_EQ(rec.size(), 5u * 13u);
            EXPECT_EQ(rec.substr(0, 4), "  1:");
            EXPECT_EQ(rec.substr(52, 4), "  5:");
        } else {
            for (const char* heading : {" => LSQ matrix and vector before applying restraints and inversion at cycle:    1",
                                        " => LSQ matrix and vector before inversion at cycle:    1"}) {
                const auto at = std::find(out.begin(), out.end(), heading);
                ASSERT_NE(at, out.end()) << heading;
                ASSERT_GE(out.end() - at, 7);
                for (int row = 0; row < 5; ++row) EXPECT_EQ((at + 2 + row)->size(), 5u * 10u + 14u);
                EXPECT_EQ((at + 3)->substr(0, 10), "  0.00    "); // row 2, column 1: below the diagonal
            }
        }
    }
}

// With Ls2 = 4 (what the reader makes of Ls2 0 for the plotted pattern)
// the built plot hook answers every cycle without a word, and the loop
// runs to its normal end.
TEST_F(CycleLoop, ThePlotHookAnswersEveryCycle) {
    krsl_test::scoped_value keep(qp::lst2);
    qp::lst2(1) = 4;
    int calls = 0;
    const auto hook = lsq::cycle_stages.plot_patterns;
    ASSERT_TRUE(hook);
    lsq::cycle_stages.plot_patterns = [&](int cycle) {
        ++calls;
        hook(cycle);
    };
    int stop_flag = 0;
    lsq::iterate(stop_flag, qp::maxs);
    EXPECT_EQ(stop_flag, 0);
    EXPECT_EQ(calls, 3); // after the report of each of the three cycles
    const auto msg = messages();
    EXPECT_EQ(msg.back(), " => Normal end, final calculations and writing...");
    EXPECT_FALSE(std::any_of(msg.begin(), msg.end(),
                             [](const std::string& m) { return m.find("Not yet available") != std::string::npos; }));
}

// A stage of the cycle that this build does not have stops the run naming it.
TEST_F(CycleLoop, MissingStageStopsTheRun) {
    lsq::cycle_stages.output_cycles = nullptr;
    int stop_flag = 0;
    krsl_text_records::flush_unit(message_unit);
    EXPECT_EXIT(lsq::iterate(stop_flag, qp::maxs), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(has_message(messages(), " => Not yet available in this build of Quelmark: the cycle results (shifts "
                                        "applied and the cycle report)"));
}

} // namespace

namespace {

// An integrated-intensity pattern whose chi-square has no value (NaN, as
// from an observation that is no number) diverged: the run ends at the
// first cycle with the quantity named and a failure status, as a profile
// whose sums are not finite does.  (The cycles went on with a NaN
// chi-square to "Normal end" and status 0.)
TEST_F(CycleLoop, IntegratedPatternWithoutAChiSquareIsADivergence) {
    qi::cry_pat(1) = true;
    qp::icry = 1;
    qp::irf(1, 1) = 4;
    qp::jcontr(1, 1) = 1;
    qp::nphase = 1;
    auto& s = lsq::cycle_stages;
    s.calc_integ_intens = [](int, int) {
        for (int m = 1; m <= qp::maxs; ++m) qp::deriv(m) = static_cast<float>(m);
        lsq::add_to_normal_equations(1.0f, 0.5f);
    };
    s.integ_output = [](int, int ph, int, int) { qp::q_i2(ph, 1) = std::numeric_limits<float>::quiet_NaN(); };
    s.output_cycles = [](int, int) { quelmark_inout::mess_cons(" cycle results reached"); };
    int stop_flag = 0;
    EXPECT_EXIT(lsq::iterate(stop_flag, qp::maxs), ::testing::ExitedWithCode(1), "");
    const auto out = listing();
    EXPECT_TRUE(has_message(out, " ==> DIVERGENCE!!, at cycle no.:  1: non-finite agreement factor of the integrated "
                                 "intensities"))
        << ::testing::PrintToString(out);
    const auto msg = messages();
    EXPECT_FALSE(has_message(msg, " => cycle results reached"));
    ASSERT_FALSE(msg.empty());
    EXPECT_EQ(msg.back(), " =>  Divergence: non-finite value in the refinement cycle");
}

} // namespace

namespace {

// The search of the end-of-run check for a value that is not finite: the
// first such value wherever it falls in the blocks the search tests as
// vectors (the first, one within, the last of a block, the first of the
// next, the last value), an infinity of either sign, a NaN of either sign
// or a sum of finite values that overflows (to either infinity), and none
// in a pattern without one.  Each row is searched with its bad value alone
// in its block (so that the test of the block must see that value itself)
// and with a later bad value in the same block, which the search must not
// find first.
TEST(NonFiniteSearch, FirstValueThatIsNotFiniteWhereverItFalls) {
    constexpr std::size_t size = 1500;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float negative_nan = std::copysign(nan, -1.0f);
    const float big = std::numeric_limits<float>::max();
    struct row {
        std::size_t at;       // where the bad value is put (size: nowhere)
        float a, b;           // the values put there
        bool sum;             // searched as a + b
        std::size_t expected; // the index found
    };
    const row rows[] = {
        {0, inf, 0.0f, false, 0},           {3, -inf, 0.0f, false, 3},      {511, nan, 0.0f, false, 511},
        {512, inf, 0.0f, false, 512},       {1499, nan, 0.0f, false, 1499}, {size, 0.0f, 0.0f, false, size},
        {200, negative_nan, 0.0f, false, 200},
        {700, big, big, true, 700},         {1023, 1.0f, inf, true, 1023},  {1024, nan, 1.0f, true, 1024},
        {800, -big, -big, true, 800},       {1499, big, big, true, 1499},   {300, 1.0f, -inf, true, 300},
        {900, big, -big, true, size},       {size, 0.0f, 0.0f, true, size},
    };
    for (const row& r : rows)
        for (const bool later : {false, true}) {
            std::vector<float> a(size, 1.0f), b(size, -0.5f);
            if (r.at < size) a[r.at] = r.a, b[r.at] = r.b;
            const bool put_later = later && r.at + 5 < size;
            if (put_later) a[r.at + 5] = inf;
            const std::size_t expected = r.expected == size && put_later ? r.at + 5 : r.expected;
            EXPECT_EQ(qm_iterate_calc_cw::detail::first_non_finite(a.data(), r.sum ? b.data() : nullptr, size),
                      expected)
                << "bad value at " << r.at << (r.sum ? " (a sum)" : "") << (put_later ? ", a later one" : "");
        }
    EXPECT_EQ(qm_iterate_calc_cw::detail::first_non_finite(nullptr, nullptr, 0), 0u);
}

// The work storage of the team: its elements checked against the size, a
// size whose bytes a size_t cannot hold (n * sizeof(T) would wrap to a few
// bytes) refused, and a refused size leaving the buffer as it was.
TEST(TeamBuffer, SizeBeyondMemoryRefusedAndBufferKept) {
    lsq::team_buffer<int> b("test buffer");
    b.resize(3);
    for (std::size_t k = 0; k < 3; ++k) b.at(k) = static_cast<int>(10 + k);
    EXPECT_THROW(b.resize(std::numeric_limits<std::size_t>::max() / sizeof(int) + 2), std::bad_alloc);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b.at(0), 10);
    EXPECT_EQ(b.at(2), 12);
    b.resize(2); // smaller: the same storage
    EXPECT_EQ(b.at(1), 11);
    EXPECT_EQ(b.end() - b.begin(), 2);
}

// A buffer that grows from heap storage into storage of fresh pages, and
// on within them, keeps the elements it held (the written ones, whichever
// storage held them), and its new elements can be written to the end.
TEST(TeamBuffer, GrowthAcrossTheStorageOfPagesKeepsTheElements) {
    lsq::team_buffer<int> b("test buffer");
    for (const std::size_t n : {std::size_t{10}, std::size_t{16383}, std::size_t{16384}, std::size_t{100000},
                                std::size_t{300001}}) {
        const std::size_t held = b.size();
        b.resize(n);
        for (std::size_t k = 0; k < held; ++k) ASSERT_EQ(b.at(k), static_cast<int>(3 * k + 1)) << n << " " << k;
        for (std::size_t k = held; k < n; ++k) b.at(k) = static_cast<int>(3 * k + 1);
    }
    b.resize(5);
    EXPECT_EQ(b.at(4), 13);
}

// A buffer is neither copied nor moved: a move member by member would hand
// the storage over and leave the source its size and capacity, so that the
// source's next resize within that capacity kept no storage and its at()
// read through a null pointer.
TEST(TeamBuffer, NeitherCopiedNorMoved) {
    using buffer = lsq::team_buffer<int>;
    EXPECT_FALSE(std::is_copy_constructible_v<buffer>);
    EXPECT_FALSE(std::is_copy_assignable_v<buffer>);
    EXPECT_FALSE(std::is_move_constructible_v<buffer>);
    EXPECT_FALSE(std::is_move_assignable_v<buffer>);
}

// The team hands out every item once, whatever the count (pieces of one
// item up to eight, the last piece short or not) and the number of threads;
// and the pieces of for_each_piece cover first .. last once, each piece's
// items ascending.
TEST(TeamItems, EveryItemOnceWhateverTheCountAndTheThreads) {
    const int keep = lsq::requested_threads;
    for (const int threads : {1, 2, 3, 8}) {
        lsq::requested_threads = threads;
        for (const int count : {1, 15, 16, 17, 127, 128, 129, 1000, 1001, 5003}) {
            std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
            lsq::for_each_index(count, [&](int j) {
                ASSERT_TRUE(j >= 0 && j < count) << j;
                seen[static_cast<std::size_t>(j)].fetch_add(1);
            });
            for (int j = 0; j < count; ++j)
                ASSERT_EQ(seen[static_cast<std::size_t>(j)].load(), 1) << "threads " << threads << " count " << count << " item " << j;
            std::vector<std::atomic<int>> covered(static_cast<std::size_t>(count));
            lsq::for_each_piece(1, count, 7, [&](int lo, int hi) {
                ASSERT_TRUE(1 <= lo && lo <= hi && hi <= count && hi - lo < 7) << lo << " " << hi;
                ASSERT_TRUE((lo - 1) % 7 == 0) << lo;
                for (int i = lo; i <= hi; ++i) covered[static_cast<std::size_t>(i - 1)].fetch_add(1);
            });
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(covered[static_cast<std::size_t>(i)].load(), 1) << "threads " << threads << " count " << count << " point " << i + 1;
        }
    }
    lsq::requested_threads = keep;
}

// The pieces of a range that ends at the largest int: the last piece's end,
// computed one piece past its first item, passed the largest int (a piece
// ending before it began, and items never given).  On 1 and 8 threads, the
// last piece short.  And ranges of more items than the largest int (from
// -2 on, in pieces of 2^30): every piece once, and in order with its take
// (the in-order form's count of items passed the largest int, and it gave
// no piece at all).  More pieces than for_each_piece hands to one run (in
// a test, 5 a run rather than the largest int) go in consecutive runs:
// the same pieces as one run gives.
TEST(TeamItems, PiecesOfARangeEndingAtTheLargestInt) {
    const int keep = lsq::requested_threads;
    constexpr int most = std::numeric_limits<int>::max();
    const int first = most - 1000;
    for (const int threads : {1, 8}) {
        lsq::requested_threads = threads;
        std::vector<std::atomic<int>> covered(1001);
        lsq::for_each_piece(first, most, 8, [&](int lo, int hi) {
            ASSERT_TRUE(first <= lo && lo <= hi && hi - lo < 8) << lo << " " << hi;
            for (long long i = lo; i <= hi; ++i) covered[static_cast<std::size_t>(i - first)].fetch_add(1);
        });
        for (std::size_t i = 0; i < covered.size(); ++i)
            ASSERT_EQ(covered[i].load(), 1) << "threads " << threads << " item " << first + static_cast<long long>(i);
        constexpr int big = 1 << 30;
        const std::vector<std::pair<int, int>> expect{{-2, big - 3}, {big - 2, most - 2}, {most - 1, most - 1}};
        std::mutex lock;
        std::vector<std::pair<int, int>> pieces, bodies, takes;
        lsq::for_each_piece(-2, most - 1, big, [&](int lo, int hi) {
            const std::lock_guard<std::mutex> hold(lock);
            pieces.emplace_back(lo, hi);
        });
        std::sort(pieces.begin(), pieces.end());
        EXPECT_EQ(pieces, expect) << "threads " << threads;
        lsq::for_each_piece_in_order(
            -2, most - 1, big,
            [&](int lo, int hi) {
                const std::lock_guard<std::mutex> hold(lock);
                bodies.emplace_back(lo, hi);
            },
            [&](int lo, int hi) { takes.emplace_back(lo, hi); });
        std::sort(bodies.begin(), bodies.end());
        EXPECT_EQ(bodies, expect) << "threads " << threads;
        EXPECT_EQ(takes, expect) << "threads " << threads;
        for (const int run : {std::numeric_limits<int>::max(), 5, 1}) {
            const int keep_run = lsq::detail::most_pieces_a_run;
            lsq::detail::most_pieces_a_run = run;
            std::vector<std::pair<int, int>> parts;
            lsq::for_each_piece(-3, 1000, 7, [&](int lo, int hi) {
                const std::lock_guard<std::mutex> hold(lock);
                parts.emplace_back(lo, hi);
            });
            lsq::detail::most_pieces_a_run = keep_run;
            std::sort(parts.begin(), parts.end());
            ASSERT_EQ(parts.size(), 144u) << "threads " << threads << ", pieces a run " << run;
            for (std::size_t c = 0; c < parts.size(); ++c) {
                const int lo = -3 + 7 * static_cast<int>(c);
                EXPECT_EQ(parts[c], std::make_pair(lo, std::min(1000, lo + 6)))
                    << "threads " << threads << ", pieces a run " << run;
            }
        }
    }
    lsq::requested_threads = keep;
}

// The joins of runs completed in any order: members take the runs of a
// pass as they come, each waits until its slot's run before it has joined,
// puts its run in the slot, marks it and calls join_complete_runs, whose add
// records the run of each slot it joins.  Every run joins, in the runs'
// order, in every pass: a run left unjoined would keep its slot (the member
// that needs the slot next gives up after 2 s without a join) or end the
// pass short of its runs.  Many short passes, with slots fewer than the
// runs a team completes together and more: the window in which a member
// marks its run while another is about to let go is narrow; without the
// fence after the joiner lets go, or without its last look, a run was lost
// within the first 250 passes in each of three tries.
TEST(TeamItems, RunsCompletedInAnyOrderAllJoinInTheirOrder) {
    struct shape {
        int threads, runs, slots, passes;
    };
    for (const shape sh : {shape{2, 1000, 4, 2000}, shape{3, 1000, 6, 500}, shape{8, 64, 16, 500}, shape{8, 64, 3, 500}}) {
        SCOPED_TRACE(std::to_string(sh.threads) + " threads, " + std::to_string(sh.runs) + " runs, " +
                     std::to_string(sh.slots) + " slots");
        const auto slots = static_cast<std::size_t>(sh.slots);
        std::vector<std::atomic<int>> done(slots);
        std::vector<int> slot_run(slots);
        std::vector<int> order;
        order.reserve(static_cast<std::size_t>(sh.runs));
        for (int pass = 0; pass < sh.passes; ++pass) {
            for (auto& d : done) d.store(0);
            order.clear();
            std::atomic<int> joined{0}, joining{0}, next{0};
            std::atomic<bool> gave_up{false};
            const std::function<void(int)> add = [&](int s) { order.push_back(slot_run[static_cast<std::size_t>(s)]); };
            auto member = [&] {
                for (;;) {
                    const int r = next.fetch_add(1);
                    if (r >= sh.runs) return;
                    auto last_change = std::chrono::steady_clock::now();
                    for (int seen = joined.load(std::memory_order_acquire); seen <= r - sh.slots;) {
                        if (gave_up.load()) return;
                        std::this_thread::yield();
                        const int now = joined.load(std::memory_order_acquire);
                        if (now != seen) {
                            seen = now;
                            last_change = std::chrono::steady_clock::now();
                        } else if (std::chrono::steady_clock::now() - last_change > std::chrono::seconds(2)) {
                            gave_up.store(true);
                            return;
                        }
                    }
                    const auto s = static_cast<std::size_t>(r % sh.slots);
                    slot_run[s] = r;
                    done[s].store(r + 1, std::memory_order_release);
                    lsq::detail::join_complete_runs(done.data(), sh.slots, joined, joining, add);
                }
            };
            std::vector<std::thread> team;
            for (int t = 0; t < sh.threads; ++t) team.emplace_back(member);
            for (std::thread& t : team) t.join();
            ASSERT_FALSE(gave_up.load()) << "pass " << pass << ": a run kept its slot, " << joined.load() << " joined";
            ASSERT_EQ(joined.load(), sh.runs) << "pass " << pass;
            ASSERT_EQ(joining.load(), 0) << "pass " << pass;
            ASSERT_EQ(order.size(), static_cast<std::size_t>(sh.runs)) << "pass " << pass;
            for (int r = 0; r < sh.runs; ++r) ASSERT_EQ(order[static_cast<std::size_t>(r)], r) << "pass " << pass;
        }
    }
}

// for_each_piece_in_order: every piece's body runs once, and take runs for
// every piece on the thread that ran its body, after it (a take reads what
// its body left in a buffer of that thread), the takes in the pieces' order
// and one at a time, each seeing what the take before wrote, whatever the
// count (fewer pieces than the team takes at once, the last piece short or
// not) and the number of threads.  A sum made by take in the order of the
// items is the same bits as the loop of one thread.  A call from inside a
// job of the team runs on its caller alone.
TEST(TeamItems, PiecesTakenInTheirOrderOnTheThreadOfTheirBody) {
    const int keep = lsq::requested_threads;
    constexpr int piece = 7;
    for (const int threads : {1, 2, 3, 8}) {
        lsq::requested_threads = threads;
        for (const int count : {1, 15, 16, 111, 112, 113, 1000, 5003}) {
            const std::string where = "threads " + std::to_string(threads) + " count " + std::to_string(count);
            std::vector<std::atomic<int>> bodies(static_cast<std::size_t>(count) + 1);
            const int pieces = (count - 1) / piece + 1;
            std::vector<std::thread::id> body_thread(static_cast<std::size_t>(pieces));
            thread_local float left[piece]; // what a body leaves for its take
            std::atomic<int> taking{0}, overlapped{0}, elsewhere{0};
            int next_taken = 1; // the first point of the next piece take must see
            float sum = 0.0f;
            lsq::for_each_piece_in_order(
                1, count, piece,
                [&](int lo, int hi) {
                    body_thread[static_cast<std::size_t>((lo - 1) / piece)] = std::this_thread::get_id();
                    for (int i = lo; i <= hi; ++i) {
                        left[i - lo] = 1.0f / static_cast<float>(i);
                        bodies[static_cast<std::size_t>(i)].fetch_add(1);
                    }
                },
                [&](int lo, int hi) {
                    if (taking.fetch_add(1) != 0) overlapped.fetch_add(1);
                    if (body_thread[static_cast<std::size_t>((lo - 1) / piece)] != std::this_thread::get_id())
                        elsewhere.fetch_add(1);
                    ASSERT_EQ(lo, next_taken) << where;
                    ASSERT_TRUE(hi >= lo && hi - lo < piece && hi <= count) << lo << " " << hi;
                    for (int i = lo; i <= hi; ++i) {
                        ASSERT_EQ(bodies[static_cast<std::size_t>(i)].load(), 1) << i;
                        sum += left[i - lo];
                    }
                    next_taken = hi + 1;
                    taking.fetch_sub(1);
                });
            ASSERT_EQ(next_taken, count + 1) << where;
            EXPECT_EQ(overlapped.load(), 0) << where;
            EXPECT_EQ(elsewhere.load(), 0) << where;
            float serial = 0.0f;
            for (int i = 1; i <= count; ++i) serial += 1.0f / static_cast<float>(i);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(sum), std::bit_cast<std::uint32_t>(serial)) << where;
        }
        // Items up to the largest int: the last piece ends there, short.
        for (const int count : {20, 201}) {
            const int first = std::numeric_limits<int>::max() - (count - 1);
            long long covered = 0;
            int last_hi = 0;
            lsq::for_each_piece_in_order(
                first, std::numeric_limits<int>::max(), 7, [&](int, int) {},
                [&](int lo, int hi) {
                    ASSERT_TRUE(lo >= first && hi >= lo && hi - lo < 7) << lo << " " << hi;
                    covered += static_cast<long long>(hi) - lo + 1;
                    last_hi = hi;
                });
            EXPECT_EQ(covered, count) << "threads " << threads;
            EXPECT_EQ(last_hi, std::numeric_limits<int>::max()) << "threads " << threads;
        }
        // Nested in a job of the team: the inner pieces on the member that called.
        std::atomic<int> wrong{0}, inner{0};
        lsq::for_each_index(64, [&](int) {
            const std::thread::id member = std::this_thread::get_id();
            lsq::for_each_piece_in_order(
                1, 200, 5, [&](int lo, int hi) {
                    if (std::this_thread::get_id() != member) wrong.fetch_add(1);
                    inner.fetch_add(hi - lo + 1);
                },
                [&](int, int) {
                    if (std::this_thread::get_id() != member) wrong.fetch_add(1);
                });
        });
        EXPECT_EQ(wrong.load(), 0) << "threads " << threads;
        EXPECT_EQ(inner.load(), 64 * 200) << "threads " << threads;
    }
    lsq::requested_threads = keep;
}

// A member holds one piece at a time between its body and its take: while
// a slow take holds the turn, the other members begin at most one body each
// (the piece whose turn they then wait for), the pieces are shared by more
// than one member, and the sums of the takes are those of one thread's loop.
TEST(TeamItems, OnePieceAMemberBetweenItsBodyAndItsTake) {
    const int keep = lsq::requested_threads;
    lsq::requested_threads = 4;
    constexpr int piece = 10, count = 400;
    std::mutex m;
    std::set<std::thread::id> body_threads;
    thread_local float left[piece];
    std::atomic<int> bodies_during_slow_take{0}, in_slow_take{0};
    float sum = 0.0f;
    lsq::for_each_piece_in_order(
        1, count, piece,
        [&](int lo, int hi) {
            {
                const std::lock_guard<std::mutex> g(m);
                body_threads.insert(std::this_thread::get_id());
            }
            if (in_slow_take.load() != 0) bodies_during_slow_take.fetch_add(1);
            for (int i = lo; i <= hi; ++i) left[i - lo] = std::sqrt(static_cast<float>(i));
        },
        [&](int lo, int hi) {
            if (lo == 1 + 5 * piece) {
                in_slow_take.store(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                in_slow_take.store(0);
            }
            for (int i = lo; i <= hi; ++i) sum += left[i - lo];
        });
    lsq::requested_threads = keep;
    float serial = 0.0f;
    for (int i = 1; i <= count; ++i) serial += std::sqrt(static_cast<float>(i));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(sum), std::bit_cast<std::uint32_t>(serial));
    EXPECT_GT(body_threads.size(), 1u);
    EXPECT_LE(bodies_during_slow_take.load(), 3); // the three other members, one piece each
}


// A team made ahead of its work (as quelmark makes it when it starts) has
// its members asleep; its first job wakes them and they take items: the
// caller's first item waits until another thread has run one.
TEST(TeamItems, ATeamMadeAheadWakesForItsFirstJob) {
    const int keep = lsq::requested_threads;
    lsq::requested_threads = 5; // (a size no other test of the program makes)
    lsq::start_thread_team();
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the members asleep by now
    const std::thread::id caller = std::this_thread::get_id();
    constexpr int count = 400;
    std::vector<std::atomic<int>> seen(count);
    std::atomic<int> by_members{0};
    lsq::for_each_index(count, [&](int j) {
        seen[static_cast<std::size_t>(j)].fetch_add(1);
        if (std::this_thread::get_id() != caller) {
            by_members.fetch_add(1);
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (by_members.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    });
    EXPECT_GT(by_members.load(), 0);
    for (int j = 0; j < count; ++j) ASSERT_EQ(seen[static_cast<std::size_t>(j)].load(), 1) << j;
    lsq::requested_threads = keep;
}

// When the system refuses the team's threads, neither the making of the
// team ahead of its work nor a job ends the process: the work runs on the
// caller with every item once, and the pieces in order are taken in their
// order, each once.  The threads are refused by a limit of the address space
// that cannot hold their stacks (then none is started), or by a limit of the
// processes of the user after some have started (those are ended first).
namespace {
// The threads of the process.
int threads_of_the_process() {
    std::error_code ec;
    int n = 0;
    for (std::filesystem::directory_iterator i("/proc/self/task", ec), end; !ec && i != end; i.increment(ec)) ++n;
    return n;
}

// The work of a team of 1024 members, whose threads the system refuses: the
// jobs, then status 0 when every item was done once and every piece taken
// once in its order on the calling thread, 3 otherwise (5 when `threads`
// is given and the process has another number of threads as the work runs).
[[noreturn]] void work_with_refused_threads(int threads = -1) {
    lsq::requested_threads = 1024;
    lsq::start_thread_team();
    std::vector<int> seen(1000, 0);
    bool threads_as_given = true;
    lsq::for_each_index(1000, [&](int j) {
        if (j == 0 && threads >= 0) threads_as_given = threads_of_the_process() == threads;
        ++seen[static_cast<std::size_t>(j)];
    });
    if (!threads_as_given) std::_Exit(5);
    bool ok = std::all_of(seen.begin(), seen.end(), [](int v) { return v == 1; });
    const std::thread::id caller = std::this_thread::get_id();
    int next = 1;
    lsq::for_each_piece_in_order(
        1, 5000, 50, [&](int, int) { ok = ok && std::this_thread::get_id() == caller; },
        [&](int lo, int hi) {
            ok = ok && lo == next && hi == lo + 49;
            next = hi + 1;
        });
    std::_Exit(ok && next == 5001 ? 0 : 3);
}

// 96 MB more than the process has mapped: 8 MB of stack each, far less than
// the team needs.
[[noreturn]] void work_within_a_limit_of_the_address_space() {
    krsl_test::limit_address_space(std::size_t{96} << 20);
    work_with_refused_threads();
}

// A limit of the processes of a user of its own (its threads count) at three
// more threads than the process has: the thread that starts the members
// and two members start before the system refuses the next one.  The
// members started, and that thread, have ended when the work runs on the
// caller.
[[noreturn]] void work_within_a_limit_of_the_processes() {
    const int before = threads_of_the_process();
    const rlimit limit{static_cast<rlim_t>(before + 3), static_cast<rlim_t>(before + 3)};
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) std::_Exit(4);
    if (::setuid(static_cast<uid_t>(40000 + ::getpid() % 20000)) != 0) std::_Exit(4);
    work_with_refused_threads(before);
}

// A team refused for want of address space leaves the process the room it
// had: 80 MB of the 96 MB left are still there for the run (the stacks of
// members started and ended would stay mapped in the thread library's cache).
[[noreturn]] void room_after_refused_threads() {
    krsl_test::limit_address_space(std::size_t{96} << 20);
    lsq::requested_threads = 1024;
    lsq::start_thread_team();
    const std::unique_ptr<char[]> run(new (std::nothrow) char[std::size_t{80} << 20]);
    std::_Exit(run != nullptr ? 0 : 3);
}
} // namespace

namespace {
// The processors of every thread of a team of `size` on one job, the
// caller's under its own id: each member's first item waits until every
// member has taken one.  Empty when they did not all come within 20 s.
std::map<std::thread::id, std::vector<int>> processors_of_a_team(int size) {
    lsq::requested_threads = size;
    std::mutex m;
    std::map<std::thread::id, std::vector<int>> seen;
    std::atomic<int> members{0};
    lsq::for_each_index(16 * size, [&](int) {
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(m);
            first = seen.emplace(std::this_thread::get_id(), krsl_test::processors_of_the_thread()).second;
        }
        if (!first) return;
        members.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (members.load() < size && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    });
    if (members.load() != size) seen.clear();
    return seen;
}

// A team of as many members as the process has processors binds each
// member, the caller first, to one of them; a smaller team made after it
// leaves its members free, on every processor, though the caller is bound.
// Status 0 when all holds.
[[noreturn]] void teams_bound_and_free() {
    const std::vector<int> cpus = krsl_platform::allowed_processors();
    const int all = static_cast<int>(cpus.size());
    const std::map<std::thread::id, std::vector<int>> bound = processors_of_a_team(all);
    if (static_cast<int>(bound.size()) != all) std::_Exit(2);
    std::vector<int> one_each;
    for (const auto& [id, p] : bound) {
        if (p.size() != 1) std::_Exit(3);
        one_each.push_back(p[0]);
    }
    std::sort(one_each.begin(), one_each.end());
    if (one_each != cpus) std::_Exit(4);
    if (krsl_test::processors_of_the_thread() != std::vector<int>{cpus.front()}) std::_Exit(5);
    if (krsl_platform::processors_available() != all || lsq::thread_count() != all) std::_Exit(6);
    const std::map<std::thread::id, std::vector<int>> left_free = processors_of_a_team(all - 1);
    if (static_cast<int>(left_free.size()) != all - 1) std::_Exit(7);
    for (const auto& [id, p] : left_free)
        if (id != std::this_thread::get_id() && p != cpus) std::_Exit(8);
    std::_Exit(0);
}
} // namespace

TEST(TeamItemsDeath, ATeamOfEveryProcessorBindsItsMembersAndASmallerOneLeavesThemFree) {
    if (krsl_platform::processors_available() < 3) GTEST_SKIP() << "three processors at least";
    krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(teams_bound_and_free(), ::testing::ExitedWithCode(0), "");
}

TEST(TeamItemsDeath, RefusedThreadsLeaveTheWorkToTheCaller) {
    if (krsl_text_records::detail::sanitizer_storage)
        GTEST_SKIP() << "the sanitizer's shadow memory does not live within a limit of the address space";
    krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(work_within_a_limit_of_the_address_space(), ::testing::ExitedWithCode(0), "");
}

TEST(TeamItemsDeath, ThreadsRefusedAfterSomeStartedAreEndedAndTheWorkRunsOnTheCaller) {
    if (::geteuid() != 0) GTEST_SKIP() << "a user of its own, for a limit of its processes, needs root";
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer runs a thread of its own: the process's threads are not the program's alone";
#endif
    krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(work_within_a_limit_of_the_processes(), ::testing::ExitedWithCode(0), "");
}

TEST(TeamItemsDeath, ThreadsRefusedForWantOfAddressSpaceLeaveItToTheRun) {
    if (krsl_text_records::detail::sanitizer_storage)
        GTEST_SKIP() << "the sanitizer's shadow memory does not live within a limit of the address space";
    krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(room_after_refused_threads(), ::testing::ExitedWithCode(0), "");
}

// A fatal stop raised inside the pieces in order, in the body of a piece on
// a member, in a take, or in a body on the caller, while other members wait
// for their turn to take (spinning or, behind a slow take, asleep; on a
// machine of fewer than 16 processors, 16 threads sleep at once): the run
// ends once, from the main thread, with the stop's status and message, and
// no take runs out of turn, not even after the stop has moved the turn
// (status 5 then).
class TeamItemsStop : public quelmark_test::engine_test {};

TEST_F(TeamItemsStop, StopInsideThePiecesEndsTheRunOnce) {
    enum class raised { member_body, take, caller_body };
    constexpr int piece = 7, pieces = 400, from = 40, last = 48;
    for (const int threads : {2, 3, 8, 16})
        for (const raised where : {raised::member_body, raised::take, raised::caller_body})
            for (const bool slow_take : {false, true}) {
                SCOPED_TRACE("threads " + std::to_string(threads) +
                             " raised in " + std::to_string(static_cast<int>(where)) +
                             (slow_take ? ", slow take" : ""));
                const std::string log = path("log.txt");
                std::remove(log.c_str());
                EXPECT_EXIT(
                    {
                        quelmark_test::open_log_before_the_stop(log);
                        lsq::requested_threads = threads;
                        const std::thread::id caller = std::this_thread::get_id();
                        std::atomic<int> taken{0};
                        lsq::for_each_piece_in_order(
                            1, piece * pieces, piece,
                            [&](int lo, int) {
                                const int c = (lo - 1) / piece;
                                // (On any thread from piece `last` on: a member, or the
                                // caller, may happen to run no body from piece `from` on.)
                                const bool on_caller = std::this_thread::get_id() == caller;
                                if ((where == raised::member_body && c >= from && (!on_caller || c >= last)) ||
                                    (where == raised::caller_body && c >= from && (on_caller || c >= last)))
                                    krsl_platform::fatal_stop(" the stop inside the pieces", 2);
                            },
                            [&](int lo, int) {
                                const int c = (lo - 1) / piece;
                                if (c != taken.load()) std::_Exit(5); // out of turn
                                if (slow_take && c >= from - 2 && c <= last)
                                    std::this_thread::sleep_for(std::chrono::microseconds(1500));
                                if (where == raised::take && c == from)
                                    krsl_platform::fatal_stop(" the stop inside the pieces", 2);
                                taken.store(c + 1);
                            });
                        std::_Exit(3); // not reached: the pieces stop
                    },
                    ::testing::ExitedWithCode(2), "");
                quelmark_test::expect_stop_once_and_last(file_lines("log.txt"), listing(),
                                                         " =>  the stop inside the pieces",
                                                         " the listing before the stop");
            }
}

// A team made ahead (by a thread of its own) is adopted by the thread that
// first uses it: a stop raised by its members and its caller in a job ends
// the run once, from that thread, as with a team it made itself.
TEST_F(TeamItemsStop, StopInAJobOfATeamMadeAheadEndsTheRunOnceFromItsCaller) {
    for (const int threads : {3, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const std::string log = path("log.txt");
        std::remove(log.c_str());
        EXPECT_EXIT(
            {
                quelmark_test::open_log_before_the_stop(log);
                lsq::requested_threads = threads;
                lsq::start_thread_team();
                const std::thread::id caller = std::this_thread::get_id();
                lsq::for_each_index(400, [&](int j) {
                    if (j < 300 && std::this_thread::get_id() == caller) return;
                    if (j >= 100) krsl_platform::fatal_stop(" the stop inside the pieces", 2);
                });
                std::_Exit(3); // not reached: the job stops
            },
            ::testing::ExitedWithCode(2), "");
        quelmark_test::expect_stop_once_and_last(file_lines("log.txt"), listing(), " =>  the stop inside the pieces",
                                                 " the listing before the stop");
    }
}

// A team refused for want of address space, asked for before the run's log
// is open (as the program asks for it at its start), says so once, in that
// log, at its first use; the jobs then run on the caller.
TEST_F(TeamItemsStop, ARefusedTeamSaysSoOnceInTheRunsLogAtItsFirstUse) {
    if (krsl_text_records::detail::sanitizer_storage)
        GTEST_SKIP() << "the sanitizer's shadow memory does not live within a limit of the address space";
    const std::string log = path("log.txt");
    std::remove(log.c_str());
    EXPECT_EXIT(
        {
            krsl_test::limit_address_space(std::size_t{96} << 20);
            quelmark_inout::logfil = 6;
            lsq::requested_threads = 1024;
            lsq::start_thread_team(); // before the run's log is open
            quelmark_test::open_log_before_the_stop(log);
            std::atomic<int> done{0};
            lsq::for_each_index(1000, [&](int) { done.fetch_add(1); });
            lsq::for_each_index(1000, [&](int) { done.fetch_add(1); });
            krsl_text_records::close_unit(34);
            std::_Exit(done.load() == 2000 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    const std::vector<std::string> lines = file_lines("log.txt");
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         std::string(" => The system refuses the 1023 threads of the point loop: the run goes on one thread")),
              1)
        << ::testing::PrintToString(lines);
}

} // namespace
