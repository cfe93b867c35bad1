// The reflections contributing to each profile point: the point range of a
// reflection by the step count and by bisection, the clamps at both ends,
// excluded regions, the start of the first range at reflection 1 where the
// summation cuts reflections off at their width (and not in time of
// flight), the sort of a multiphase list, and the stops of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace lsq = qm_iterate_calc_cw;
using quelmark_test::engine_test;

class Assignk : public engine_test {};

struct expected_range {
    int point, first, last;
};

void expect_ranges(const std::vector<expected_range>& want) {
    for (const auto& w : want) {
        const auto [first, last] = engine_test::range_of(w.point);
        EXPECT_EQ(first, w.first) << "point " << w.point;
        EXPECT_EQ(last, w.last) << "point " << w.point;
    }
}

// Constant step 0.02 from 10, a reflection at 10.50 with H = 0.1 and Wdt 4:
// lo = 10.10 and hi = 10.90 give points int(5 + 1.5) = 6 to int(45 + 1.5) = 46.
TEST_F(Assignk, RangeOfAReflectionByTheStepCount) {
    make_pattern(101, 10.0f, 0.02f);
    add_reflection(10.50f, 0.1f);
    lsq::assignk(1, 101);
    expect_ranges({{5, 0, 0}, {6, 1, 1}, {46, 1, 1}, {47, 0, 0}});
}

// The instrumental zero of the resolution file moves the range with the
// peak (as the summation places it): zero_i = 0.1 puts the reflection at
// 10.60, lo = 10.20 and hi = 11.00 give points 11 to 51.
// The same for an energy-dispersive pattern, whose Dtt1 and Dtt2 take the
// resolution file's terms as its zero does (the range stood at 10.50).
TEST_F(Assignk, RangeOfAReflectionMovedByTheInstrumentalZero) {
    for (int unit : {0, 2}) {
        SCOPED_TRACE(unit);
        make_pattern(101, 10.0f, 0.02f);
        qp::ixunit(1) = unit;
        qp::dtt2(1) = 0.0f;
        qp::zero_i(1) = 0.1f;
        add_reflection(10.50f, 0.1f);
        lsq::assignk(1, 101);
        expect_ranges({{10, 0, 0}, {11, 1, 1}, {51, 1, 1}, {52, 0, 0}});
    }
}

// The displacement across the beam (glb(2)) moves the range with the peak
// as the summation places it: by cos(2theta) in the patterns that take it
// (disp_ds: neutrons), by cos(theta) in the others.  Glb(2) = 1, a
// reflection at 60 with H = 0.1 and Wdt 4 from 59 in steps of 0.02: cos 60 =
// 0.5 puts it at 60.5, lo = 60.1 and hi = 60.9 give points 56 to 96;
// cos 30 = 0.866 puts it at 60.866, points 74 to 114.
TEST_F(Assignk, RangeOfAReflectionMovedByTheDisplacementAsTheSummationMovesIt) {
    struct row {
        bool disp_ds;
        int first, last;
    };
    for (const row r : {row{true, 56, 96}, row{false, 74, 114}}) {
        SCOPED_TRACE(r.disp_ds);
        make_pattern(151, 59.0f, 0.02f);
        qp::glb(2, 1) = 1.0f;
        qp::disp_ds(1) = r.disp_ds;
        add_reflection(60.0f, 0.1f);
        lsq::assignk(1, 151);
        expect_ranges({{r.first - 1, 0, 0}, {r.first, 1, 1}, {r.last, 1, 1}, {r.last + 1, 0, 0}});
        qp::glb(2, 1) = 0.0f;
        qp::disp_ds(1) = false;
    }
}

// The clamps at both ends of the pattern (constant step 0.02 from 10, Wdt 1):
// a range ending 0.005 before the first point still reaches point 1
// (int(-0.25 + 1.5) = 1), one ending 0.05 before reaches none
// (int(-2.5 + 1.5) = -1), one beyond the end reaches the last point.  The
// other reflection of each case reaches one point alone, the first point
// reached from a later reflection than the first: it starts at reflection 1.
TEST_F(Assignk, RangesAtTheEndsOfThePattern) {
    struct end_case {
        const char* what;
        float position, width;
        std::vector<expected_range> want;
    };
    const std::vector<end_case> cases = {
        {"ends 0.005 before the first point", 9.975f, 0.02f, {{1, 1, 1}, {2, 1, 2}, {3, 0, 0}}},
        {"ends 0.05 before the first point", 9.93f, 0.02f, {{1, 0, 0}, {2, 1, 2}}},
        {"begins before the first point", 9.99f, 0.03f, {{1, 1, 1}, {2, 1, 2}, {3, 0, 0}}},
        {"lies beyond the last point", 12.5f, 0.1f, {{51, 1, 1}, {100, 0, 0}, {101, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_pattern(101, 10.0f, 0.02f);
        qp::wdt(1) = 1.0f;
        // The reflection of the case first, a second one alone at point 2,
        // or at the last point when the first lies beyond the end.
        if (c.position > 12.0f) {
            add_reflection(11.0f, 0.001f);
            add_reflection(c.position, c.width);
        } else {
            add_reflection(c.position, c.width);
            add_reflection(10.02f, 0.001f);
        }
        lsq::assignk(1, 101);
        expect_ranges(c.want);
    }
}

// With variable steps the range comes from a bisection in the abscissae:
// [3.5, 5.5] over 0, 1, 3, 6, 10 is point 3 alone.
TEST_F(Assignk, RangeByBisectionWithVariableSteps) {
    make_pattern(5, 0.0f, 1.0f);
    const float x[] = {0, 1, 3, 6, 10};
    for (int k = 1; k <= 5; ++k) qp::txv(k, 1) = x[k - 1];
    qp::iconstep(1) = 0;
    qp::wdt(1) = 1.0f;
    add_reflection(4.5f, 1.0f);
    lsq::assignk(1, 5);
    expect_ranges({{2, 0, 0}, {3, 1, 1}, {4, 0, 0}});
}

// Points of excluded regions are marked whatever reaches them; a region that
// reaches the last point ends the regions (a later one is not marked).
TEST_F(Assignk, ExcludedRegions) {
    make_pattern(11, 0.0f, 1.0f);
    qp::wdt(1) = 1.0f;
    add_reflection(5.0f, 10.0f); // every point
    qp::nexcrg(1) = 2;
    qp::alow(1, 1) = 2.0f, qp::ahigh(1, 1) = 3.0f; // points 3 and 4
    qp::alow(2, 1) = 8.0f, qp::ahigh(2, 1) = 20.0f; // points 9 to 11, to the end
    qp::nexcrg(1) = 3;
    qp::alow(3, 1) = 0.0f, qp::ahigh(3, 1) = 0.0f; // after a region reaching the end: not processed
    lsq::assignk(1, 11);
    expect_ranges({{1, 1, 1}, {2, 1, 1}, {3, -1, -1}, {4, -1, -1}, {5, 1, 1}, {8, 1, 1}, {9, -1, -1}, {11, -1, -1}});
}

// Points 1 to 5 reached by reflection 1 only, points 6 and 7 by reflections
// 2 and 3, point 8 by reflection 3: in 2theta and in energy (whose summation
// leaves out a reflection beyond its width) the first point reached from a
// later reflection starts at reflection 1, the next keeps its own start; in
// time of flight, which sums every reflection of the range, it keeps its own.
TEST_F(Assignk, FirstRangeStartsAtReflectionOneOnlyWhereTheSumIsTheSame) {
    struct unit_case {
        int unit;
        int point6_first;
    };
    for (const auto& c : std::vector<unit_case>{{0, 1}, {2, 1}, {1, 2}}) {
        SCOPED_TRACE("x unit " + std::to_string(c.unit));
        make_pattern(12, 0.0f, 1.0f);
        qp::ixunit(1) = c.unit;
        qp::npro(1, 1) = 7;                                // the time-of-flight range is 1.1 Wdt H
        qp::wdt(1) = c.unit == 1 ? 1.0f / 1.1f : 1.0f;     // so that every unit has the range H
        add_reflection(2.0f, 2.0f);  // points 1 to 5
        add_reflection(5.5f, 0.5f);  // points 6 and 7
        add_reflection(6.0f, 1.0f);  // points 6 to 8
        lsq::assignk(1, 12);
        expect_ranges({{5, 1, 1}, {6, c.point6_first, 3}, {7, 2, 3}, {8, 3, 3}, {9, 0, 0}});
    }
}

// A single phase's list is taken as it is; two phases' lists are sorted by position.
TEST_F(Assignk, MultiphaseListIsSorted) {
    for (int phases : {1, 2}) {
        SCOPED_TRACE(std::to_string(phases) + " phases");
        make_pattern(12, 0.0f, 1.0f);
        qp::wdt(1) = 1.0f;
        qp::nphase = phases;
        add_reflection(8.0f, 0.4f);
        add_reflection(3.0f, 0.4f);
        if (phases == 2) {
            qp::num_refl(1, 1) = 1;
            qp::num_refl(2, 1) = 1;
            qp::irefs(2, 1) = reflections_mod::encode_irefs(2, 1, 1, 0, 0);
        }
        lsq::assignk(1, 12);
        EXPECT_EQ(qp::refs(1, 2, 1), phases == 1 ? 8.0f : 3.0f);
    }
}

// An overlap of Maxoverl = 100 reflections at a point is accepted, 101 stop
// the run with the report in the listing.  Reflection 1 reaches point 1,
// reflection 2 point 3 (which starts at reflection 1), reflections 3 to 50
// point 6 and reflections 51 onwards point 11.
TEST_F(Assignk, OverlapLimit) {
    for (int at_point : {100, 101}) {
        SCOPED_TRACE(std::to_string(at_point) + " reflections at point 11");
        make_pattern(40, 0.0f, 1.0f, 8, 100);
        qp::wdt(1) = 1.0f;
        add_reflection(0.0f, 0.4f);
        add_reflection(2.0f, 0.4f);
        for (int j = 3; j <= 50; ++j) add_reflection(5.0f, 0.4f);
        for (int j = 1; j <= at_point; ++j) add_reflection(10.0f, 0.4f);
        if (at_point == 100) {
            lsq::assignk(1, 40);
            expect_ranges({{3, 1, 2}, {6, 3, 50}, {11, 51, 150}});
        } else {
            krsl_text_records::flush_unit(7);
            EXPECT_EXIT(lsq::assignk(1, 40), ::testing::ExitedWithCode(1), "");
            const auto out = listing();
            const std::vector<std::string> want = {
                " => Excessive peak overlap for pattern   1",
                "    at the    11th step there are   101 reflections",
                " => Solutions: ",
                "    Decrease the value of *WDT* which is now    1.000",
                "    Perhaps the FWHM parameters give too broad peaks",
                "    Change the starting values of FWHM parameters!",
                "    The maximun allowed number of reflections contributing",
                "    to a single point is:    100",
                " =>  Excessive peak overlap", // the message that ends the run, in the listing too
            };
            ASSERT_GE(out.size(), want.size());
            EXPECT_EQ(std::vector<std::string>(out.end() - static_cast<long>(want.size()), out.end()), want);
            EXPECT_EQ(messages().back(), " =>  Excessive peak overlap");
        }
    }
}

// The first point reached from a later reflection than the first counts
// with its range started at reflection 1: reflection 1 reaches point 1,
// reflections 2 to 101 point 3, whose 100 reflections become 101.
TEST_F(Assignk, OverlapLimitOfTheRangeStartedAtReflectionOne) {
    make_pattern(40, 0.0f, 1.0f, 8, 100);
    qp::wdt(1) = 1.0f;
    add_reflection(0.0f, 0.4f);
    for (int j = 2; j <= 101; ++j) add_reflection(2.0f, 0.4f);
    krsl_text_records::flush_unit(7);
    EXPECT_EXIT(lsq::assignk(1, 40), ::testing::ExitedWithCode(1), "");
    const auto out = listing();
    EXPECT_NE(std::find(out.begin(), out.end(), "    at the     3th step there are   101 reflections"), out.end());
}

// The listings of the assignment: the ordered reflections (lst3), with the
// columns of the heading: j and the code as i6 each, three blanks, h k l as
// i4 each (and the vector index for a phase with propagation vectors), the
// phase, the six reflection values as f12.3; and the profile (lst2 = 1),
// one record per point with its background and its first and last
// reflection.
TEST_F(Assignk, ListingsOfOrderedReflectionsAndOfTheProfile) {
    struct listing_case {
        const char* what;
        int nvk;
        std::vector<std::string> want;
    };
    const std::vector<listing_case> cases = {
        {"no propagation vector",
         0,
         {"   No.  Code       H   K   L  Phase      Hw           2THETA/TOF    jLpAbs  d-spacing   tof_alfa  "
          "tof_beta",
          "",
          "     1     1      2  -1   3     1       0.500       2.000       0.000       1.000       0.000       0.000"}},
        {"propagation vectors",
         1,
         {"   No.  Code       H   K   L  IVK   Phase      Hw           2THETA/TOF    jLpAbs  d-spacing   "
          "tof_alfa  tof_beta",
          "",
          "     1     1      2  -1   3   2       1       0.500       2.000       0.000       1.000       0.000  "
          "     0.000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_pattern(4, 1.0f, 1.0f);
        qp::wdt(1) = 1.0f;
        qp::lst3(1) = 1;
        qp::lst2(1) = 1;
        qp::nvk(1) = c.nvk;
        add_reflection(2.0f, 0.5f);
        qp::irefs(1, 1) = reflections_mod::encode_irefs(1, 1, 2, -1, 3);
        qp::ihkl(1, 1) = 2;
        for (int k = 1; k <= 4; ++k) {
            qp::y(k, 1) = 10.0f * static_cast<float>(k);
            qp::bk(k, 1) = 2.0f;
            qp::var(k, 1) = 0.5f;
        }
        const auto before = listing().size();
        lsq::assignk(1, 4);
        const auto out = listing();
        ASSERT_GE(out.size(), before + c.want.size());
        EXPECT_EQ(std::vector<std::string>(out.begin() + static_cast<long>(before),
                                           out.begin() + static_cast<long>(before + c.want.size())),
                  c.want);
        const std::vector<std::string> profile = {
            "",
            " Pattern from        1.000000 to       4.000000 in steps of    1.000000   2theta  ",
            "     2theta         Ytotal         Backg         Ynet      Variance    K11    K21 ",
            "       1.000         10.00          2.00          8.00       0.500      0      0",
            "       2.000         20.00          2.00         18.00       0.500      1      1",
            "       3.000         30.00          2.00         28.00       0.500      1      1",
            "       4.000         40.00          2.00         38.00       0.500      0      0",
        };
        ASSERT_GE(out.size(), profile.size());
        EXPECT_EQ(std::vector<std::string>(out.end() - static_cast<long>(profile.size()), out.end()), profile);
        krsl_text_records::close_unit(7);
        ASSERT_EQ(krsl_text_records::open_unit(7, path("listing.txt"), "replace"), 0);
    }
}

// The other stops of the assignment, each with its last message line.
TEST_F(Assignk, SettingsThatCannotWorkStopTheRun) {
    struct stop_case {
        const char* what;
        void (*set)();
        const char* last_message;
    };
    const std::vector<stop_case> cases = {
        {"no reflection reaches a point (the last points excluded)",
         [] {
             add_reflection(100.0f, 0.001f);
             qp::nexcrg(1) = 1;
             qp::alow(1, 1) = 5.0f;
             qp::ahigh(1, 1) = 50.0f;
         },
         " =>  NO REFLECTIONS FOUND -> Check your INS parameter for input data and/or ZERO point"},
        {"asymmetry refined beyond its limit",
         [] {
             add_reflection(5.0f, 0.4f);
             qp::rlim(1) = 4.0f;
             qp::lpar(1, 14, 1) = 3;
         },
         " =>  Asymmetry parameters usage invalid !!"},
        {"preferred orientation refined from zero",
         [] {
             add_reflection(5.0f, 0.4f);
             qp::lpar(1, 13, 1) = 2;
         },
         " =>  Preferred orientation usage invalid !!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_pattern(12, 0.0f, 1.0f);
        qp::wdt(1) = 1.0f;
        c.set();
        krsl_text_records::flush_unit(message_unit);
        EXPECT_EXIT(lsq::assignk(1, 12), ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(messages().back(), c.last_message);
        catch_messages();
    }
}

} // namespace

// Abscissae that no point can hold: the range of a point stays inside the
// pattern (or is empty) for an infinite or undefined position and for a
// pattern whose constant step is 0, instead of an integer conversion out of
// range.
TEST_F(Assignk, RangeOfAnAbscissaNoPointCanHold) {
    struct odd_case {
        const char* what;
        float step, lo, hi;
        int want_lo, want_hi;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<odd_case> cases = {
        {"infinite upper end", 0.02f, 10.5f, inf, 26, 101},
        {"infinite lower end", 0.02f, -inf, 10.1f, 1, 6},
        {"both ends infinite", 0.02f, -inf, inf, 1, 101},
        {"undefined position", 0.02f, nan, nan, 1, 0},
        {"step of 0, range above the first point", 0.0f, 10.5f, 11.0f, 101, 101},
        {"step of 0, range below the first point", 0.0f, 9.0f, 9.5f, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_pattern(101, 10.0f, c.step);
        int k_lo = -7, k_hi = -7;
        lsq::point_range(1, c.lo, c.hi, k_lo, k_hi);
        EXPECT_EQ(k_lo, c.want_lo);
        EXPECT_EQ(k_hi, c.want_hi);
        EXPECT_GE(k_lo, 1);
        EXPECT_LE(k_hi, 101);
    }
}

// A pattern long enough for the thread team to fill its points in pieces
// (2048 points each, 40001 points from 10 in steps of 1/256, Wdt 4): the
// ranges are those of one loop over the reflections whatever the number of
// threads, at the ends of a piece too.  A reflection at 9 (H 0.5) reaches
// points 1 to 257 from before the pattern; one at 18 (H 0.25) reaches
// points 1793 to 2305 across the end of the first piece (its first point,
// the first reached from a later reflection, starts at reflection 1); one
// at 166 (H 1) reaches 38913 to the last point.  Then 300 reflections of
// unequal widths give the same codes at every point on 1, 3 and 8 threads.
TEST_F(Assignk, PiecesOfALongPatternOnTheThreadTeam) {
    const int keep_threads = lsq::requested_threads;
    const int np = 40001;
    std::vector<std::int64_t> reference;
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        lsq::requested_threads = threads;
        make_pattern(np, 10.0f, 1.0f / 256.0f);
        add_reflection(9.0f, 0.5f);
        add_reflection(18.0f, 0.25f);
        add_reflection(166.0f, 1.0f);
        lsq::assignk(1, np);
        expect_ranges({{1, 1, 1}, {257, 1, 1}, {258, 0, 0}, {1792, 0, 0}, {1793, 1, 2}, {1794, 2, 2},
                       {2048, 2, 2}, {2049, 2, 2}, {2305, 2, 2}, {2306, 0, 0}, {38912, 0, 0}, {38913, 3, 3},
                       {np, 3, 3}});
        make_pattern(np, 10.0f, 1.0f / 256.0f);
        for (int j = 1; j <= 300; ++j)
            add_reflection(10.3f + 0.52f * static_cast<float>(j), 0.05f + 0.03f * static_cast<float>((j * 37) % 11));
        lsq::assignk(1, np);
        std::vector<std::int64_t> codes;
        for (int k = 1; k <= np; ++k) codes.push_back(qp::kr(k, 1));
        if (reference.empty()) reference = codes;
        else EXPECT_TRUE(codes == reference);
    }
    lsq::requested_threads = keep_threads;
}
