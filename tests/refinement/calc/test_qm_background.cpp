// The background of each pattern: every model by its formula (polynomial,
// cosine series, Chebyshev series by the recurrence of the polynomials,
// amorphous terms, interpolated points, extra profiles, the clamp), the
// derivatives of every model against central finite differences, the heights
// of refinable points in the slots the control file gives them, and the
// stored curve read off at a stretched abscissa.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "calc/QM_Profil_Background.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "refinement/engine_support.h"

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qpr = qm_profil;

constexpr double pi = 3.14159265358979323846;

// Coefficients c0, c1, ... into glb 14, 15, ... of pattern 1.
void coefficients(const std::vector<float>& c) {
    for (std::size_t m = 0; m < c.size(); ++m) qp::glb(14 + static_cast<int>(m), 1) = c[m];
}

class Background : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(46, 5.0f, 2.0f); // 5 to 95 degrees
    }
    const krsl_test::scoped_value<ktr::array3<float>> keep_profiles_{qp::bk_pr};
};

struct model_case {
    const char* name;
    std::function<void()> set;                 // the pattern's items and coefficients
    std::function<double(double x)> expected;  // the textbook formula at abscissa x
};

// Polynomial coefficients b0..b11 with origin 50 (the negative powers of x
// are kept small so that the background stays positive).
const std::vector<float> poly = {100.0f, -20.0f, 5.0f, 1.0f, -0.5f, 0.2f, 0.1f, -0.05f, 0.02f, 30.0f, 40.0f, 50.0f};

double polynomial(double x) {
    const double xp = std::max(x, 0.1);
    const double r = xp / 50.0 - 1.0;
    double v = 0;
    for (int n = 0; n <= 8; ++n) v += poly[static_cast<std::size_t>(n)] * std::pow(r, n);
    return v + poly[9] / xp + poly[10] / (xp * xp) + poly[11] / (xp * xp * xp);
}

std::vector<model_case> models() {
    return {
        {"polynomial",
         [] {
             qp::nbckgd(1) = 0;
             qp::bkpos(1) = 50.0f;
             coefficients(poly);
         },
         polynomial},
        {"polynomial with amorphous terms",
         [] {
             qp::nbckgd(1) = 1;
             qp::isbac(1) = -1;
             qp::bkpos(1) = 50.0f;
             coefficients(poly);
             for (int m = 0; m < 6; ++m) {
                 qp::glb(26 + m, 1) = 40.0f + 10.0f * static_cast<float>(m); // amplitudes
                 qp::glb(32 + m, 1) = 1.5f + 0.7f * static_cast<float>(m);   // distances
             }
         },
         [](double x) {
             const double q = 4 * pi * std::sin(x / 2 * pi / 180) / 1.5406;
             double v = polynomial(x);
             for (int m = 0; m < 6; ++m) {
                 const double a = 40.0 + 10.0 * m, r = static_cast<double>(1.5f + 0.7f * static_cast<float>(m));
                 v += a * std::sin(q * r) / (q * r);
             }
             return v;
         }},
        {"cosine series",
         [] {
             qp::nbckgd(1) = 4;
             qp::isbac(1) = -1;
             std::vector<float> c(18);
             for (int m = 0; m < 18; ++m) c[static_cast<std::size_t>(m)] = m == 0 ? 500.0f : 20.0f / (1.0f + m);
             coefficients(c);
         },
         [](double x) {
             double v = 500;
             for (int m = 1; m < 18; ++m) v += static_cast<double>(20.0f / (1.0f + m)) * std::cos(m * x * pi / 180);
             return v;
         }},
        {"Chebyshev series",
         [] {
             qp::nbckgd(1) = 5;
             qp::isbac(1) = -1;
             std::vector<float> c(24);
             for (int m = 0; m < 24; ++m) c[static_cast<std::size_t>(m)] = m == 0 ? 500.0f : 30.0f / (1.0f + m);
             coefficients(c);
         },
         [](double x) {
             const double t = std::clamp(2 * (x - 50.0) / 90.0, -1.0, 1.0);
             double t0 = 1, t1 = t, v = 500 + 15.0 * t;
             for (int m = 2; m < 24; ++m) {
                 const double t2 = 2 * t * t1 - t0; // T_m = 2 t T_(m-1) - T_(m-2)
                 v += static_cast<double>(30.0f / (1.0f + m)) * t2;
                 t0 = t1;
                 t1 = t2;
             }
             return v;
         }},
        {"interpolated points",
         [] {
             qp::brefint(1) = true;
             qp::nbckgd(1) = 4;
             const float pos[] = {10.0f, 30.0f, 30.00001f, 60.0f};
             const float h[] = {100.0f, 300.0f, 200.0f, 50.0f};
             for (int j = 1; j <= 4; ++j) {
                 qp::pos(j, 1) = pos[j - 1];
                 qp::glb(13 + j, 1) = h[j - 1];
             }
         },
         [](double x) {
             if (x < 10) return 100.0;
             if (x < 30) return 100.0 + (x - 10) * 10.0;
             if (x < 60) return 200.0 - (x - 30.00001) * 5.0; // the two points at 30 give a step
             return 50.0;                                    // flat after the last point
         }},
        {"extra background profile",
         [] {
             qp::nbckgd(1) = 0;
             qp::bkpos(1) = 50.0f;
             coefficients(poly);
             qp::iglmore(1) = 2;
             qp::nbk_pr(1) = 2;
             qp::bk_pr.allocate(1, 46, 1, 2, 1, 1);
             for (int k = 1; k <= 46; ++k) {
                 qp::bk_pr(k, 1, 1) = static_cast<float>(k);
                 qp::bk_pr(k, 2, 1) = 100.0f;
             }
             qp::glb(391, 1) = 2.0f;
             qp::glb(392, 1) = 0.5f;
         },
         [](double x) { return polynomial(x) + 2.0 * ((x - 5) / 2 + 1) + 50.0; }},
    };
}

TEST_F(Background, EveryModelByItsFormula) {
    for (const auto& c : models()) {
        SCOPED_TRACE(c.name);
        make_pattern(46, 5.0f, 2.0f);
        c.set();
        qpr::background_pattern(1);
        for (int k = 1; k <= 46; ++k) {
            const double x = qp::txv(k, 1);
            const double want = c.expected(x);
            EXPECT_NEAR(qp::bk(k, 1), want, 2e-5 * std::max(1.0, std::fabs(want)) + 1e-3) << "x = " << x;
        }
    }
}

// The amorphous terms of a time-of-flight pattern take Q = 2 pi Dtt1 / t;
// under a calibration without a linear term that Q was 0 and the terms were
// left out: Q is 2 pi / d, d = sqrt(t / Dtt2).
TEST_F(Background, AmorphousTermsOfACalibrationWithoutLinearTerm) {
    make_pattern(46, 5000.0f, 200.0f);
    qp::ixunit(1) = 1;
    qp::nbckgd(1) = 1;
    qp::isbac(1) = -1;
    qp::bkpos(1) = 10000.0f;
    coefficients({100.0f});
    for (int m = 0; m < 6; ++m) {
        qp::glb(26 + m, 1) = 40.0f + 10.0f * static_cast<float>(m);
        qp::glb(32 + m, 1) = 1.5f + 0.7f * static_cast<float>(m);
    }
    for (const auto& [dtt1, dtt2] : {std::pair{7000.0f, 0.0f}, std::pair{0.0f, 3500.0f}}) {
        SCOPED_TRACE(dtt1);
        qp::dtt1(1) = dtt1;
        qp::dtt2(1) = dtt2;
        qpr::background_pattern(1);
        for (int k = 1; k <= 46; ++k) {
            const double t = qp::txv(k, 1);
            const double d = dtt1 > 0.0f ? t / 7000.0 : std::sqrt(t / 3500.0);
            const double q = 2 * pi / d;
            double want = 100.0;
            for (int m = 0; m < 6; ++m) {
                const double a = 40.0 + 10.0 * m, r = static_cast<double>(1.5f + 0.7f * static_cast<float>(m));
                want += a * std::sin(q * r) / (q * r);
            }
            EXPECT_NEAR(qp::bk(k, 1), want, 2e-4) << "t = " << t;
        }
    }
    qp::dtt1(1) = qp::dtt2(1) = 0.0f;
    qp::ixunit(1) = 0;
}

// Every derivative of every model against the central difference of the
// recomputed background, at every point and for every slot 14 to 400.
TEST_F(Background, DerivativesAgainstCentralDifferences) {
    ktr::array1<float> d("d", 1, qp::NGL);
    for (const auto& c : models()) {
        SCOPED_TRACE(c.name);
        make_pattern(46, 5.0f, 2.0f);
        c.set();
        qp::bref(1) = true;
        std::vector<std::vector<float>> analytic(47);
        for (int k = 1; k <= 46; ++k) {
            qpr::background_slot_derivatives(k, 1, d);
            analytic[static_cast<std::size_t>(k)].assign(d.data(), d.data() + d.size());
        }
        int checked = 0;
        for (int slot = 14; slot <= qp::NGL; ++slot) {
            const float g = qp::glb(slot, 1);
            const float h = std::max(1.0e-2f, 1.0e-3f * std::fabs(g));
            qp::glb(slot, 1) = g + h;
            qpr::background_pattern(1);
            std::vector<float> up(qp::bk.column(1).begin(), qp::bk.column(1).begin() + 46);
            qp::glb(slot, 1) = g - h;
            qpr::background_pattern(1);
            qp::glb(slot, 1) = g;
            for (int k = 1; k <= 46; ++k) {
                const double fd = (static_cast<double>(up[static_cast<std::size_t>(k - 1)]) - qp::bk(k, 1)) / (2.0 * h);
                const double an = analytic[static_cast<std::size_t>(k)][static_cast<std::size_t>(slot - 1)];
                const double scale = std::max({1.0, std::fabs(an), std::fabs(fd)});
                // Central differences of single-precision values: their rounding over 2h.
                const double rounding = 4 * 6.0e-8 * std::fabs(qp::bk(k, 1)) / h;
                EXPECT_NEAR(an, fd, 3e-3 * scale + rounding)
                    << "slot " << slot << " point " << k;
                if (an != 0.0) ++checked;
            }
        }
        EXPECT_GT(checked, 0);
    }
}

// Five refinable points, heights in glb(13 + j) as the control file gives
// them, and no reflections: the calculated profile is the background, and
// the derivative by each point's parameter equals the central difference at
// every profile point (before the first point, on a point, between points
// and after the last).
TEST_F(Background, RefinablePointsDeriveInTheirOwnSlots) {
    qp::brefint(1) = qp::bref(1) = true;
    qp::nbckgd(1) = 5;
    const float pos[] = {12.0f, 25.0f, 41.0f, 60.0f, 83.0f};
    const float h[] = {150.0f, 120.0f, 180.0f, 90.0f, 60.0f};
    qp::maxs = 5;
    for (int j = 1; j <= 5; ++j) {
        qp::pos(j, 1) = pos[j - 1];
        qp::glb(13 + j, 1) = h[j - 1];
        qp::lglb(13 + j, 1) = j;
        qp::aglb(13 + j, 1) = 1.0f;
    }
    qpr::background_pattern(1);
    for (int k = 1; k <= 46; ++k) {
        for (int m = 1; m <= qp::maxs; ++m) qp::deriv(m) = 0.0f;
        qpr::add_background_derivatives(k, 1);
        for (int j = 1; j <= 5; ++j) {
            const float step = 0.5f;
            qp::glb(13 + j, 1) = h[j - 1] + step;
            qpr::background_pattern(1);
            const float up = qpr::backa(k, 1);
            qp::glb(13 + j, 1) = h[j - 1] - step;
            qpr::background_pattern(1);
            const float down = qpr::backa(k, 1);
            qp::glb(13 + j, 1) = h[j - 1];
            EXPECT_NEAR(qp::deriv(j), (up - down) / (2 * step), 1e-4) << "point " << k << ", height " << j;
        }
    }
}

// 377 points, the last below the end of the pattern: the flat end needs no
// extra point, so neither the scale of the first extra background profile
// (glb 391) nor the position slot after the points is written.
TEST_F(Background, AllPointSlotsUsedWriteNothingBeyondThem) {
    qp::brefint(1) = true;
    qp::nbckgd(1) = qp::IBACP;
    for (int j = 1; j <= qp::IBACP; ++j) {
        qp::pos(j, 1) = 5.0f + 0.2f * static_cast<float>(j - 1); // the last at 80.2
        qp::glb(13 + j, 1) = 100.0f + static_cast<float>(j);
    }
    qp::pos(qp::IBACP + 1, 1) = -7.0f;
    qp::glb(391, 1) = 0.25f;
    qpr::background_pattern(1);
    EXPECT_EQ(qp::glb(391, 1), 0.25f);
    EXPECT_EQ(qp::pos(qp::IBACP + 1, 1), -7.0f);
    EXPECT_FLOAT_EQ(qp::bk(46, 1), 100.0f + qp::IBACP); // flat at the last height to the end
}

// The k0 example: the first point 2.5 steps after the start gives points 1
// to 3 the first height, point 4 lies on the first segment.
TEST_F(Background, PointsBeforeTheFirstPosition) {
    qp::brefint(1) = true;
    qp::nbckgd(1) = 2;
    qp::pos(1, 1) = 5.0f + 2.5f * 2.0f;
    qp::pos(2, 1) = 20.0f;
    qp::glb(14, 1) = 10.0f;
    qp::glb(15, 1) = 20.0f;
    qpr::background_pattern(1);
    for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(qp::bk(k, 1), 10.0f);
    EXPECT_FLOAT_EQ(qp::bk(4, 1), 11.0f); // x = 11: one step into the segment 10..20
}

// A refined job has no background below 0 or above the largest count; a
// calculation keeps the values.
TEST_F(Background, ClampOfARefinedJob) {
    for (int job : {0, 4, 2}) {
        SCOPED_TRACE("job " + std::to_string(job));
        make_pattern(46, 5.0f, 2.0f);
        qp::jobtyp(1) = job;
        qp::yo_max(1) = 150.0f;
        qp::bkpos(1) = 50.0f;
        coefficients({100.0f, 200.0f}); // 100 + 200 (x/50 - 1): -160 at 5, 460 at 95
        qpr::background_pattern(1);
        const bool clamps = job != 2;
        EXPECT_FLOAT_EQ(qp::bk(1, 1), clamps ? 0.0f : -80.0f);
        EXPECT_FLOAT_EQ(qp::bk(46, 1), clamps ? 0.0f : 280.0f);
        EXPECT_FLOAT_EQ(qp::bk(23, 1), 100.0f + 200.0f * (49.0f / 50.0f - 1.0f));
    }
}

// A polynomial at x = 0 (time of flight or energy) takes x as 0.1 in every term.
TEST_F(Background, PolynomialAtZero) {
    make_pattern(3, 0.0f, 1.0f);
    qp::bkpos(1) = 1.0f;
    qp::glb(14 + 9, 1) = 2.0f; // b9 / x'
    qpr::background_pattern(1);
    EXPECT_FLOAT_EQ(qp::bk(1, 1), 20.0f);
}

// A stored background curve (Nba 1 unrefined) read off at the stretched and
// shifted abscissa, scaled and offset, with its derivatives by the four
// values against central differences.
TEST_F(Background, StoredCurveAndItsDerivatives) {
    qp::nbckgd(1) = 1;
    qp::isbac(1) = 1;
    qp::brea(1) = true;
    for (int k = 1; k <= 46; ++k) qp::bk(k, 1) = 100.0f + 0.05f * std::pow(static_cast<float>(k), 2.0f);
    qp::glb(14, 1) = 1.2f, qp::glb(15, 1) = 7.0f, qp::glb(16, 1) = 0.01f, qp::glb(17, 1) = 0.3f;
    // Point 20 at x = 43: x' = 1.01 * 43 + 0.3 = 43.73, p = 20.365, between 20 and 21.
    const float curve = qp::bk(20, 1) + (qp::bk(21, 1) - qp::bk(20, 1)) * 0.365f;
    EXPECT_NEAR(qpr::backa(20, 1), curve * 1.2f + 7.0f, 1e-3);
    ktr::array1<float> d("d", 1, qp::NGL);
    for (int k : {2, 20, 40}) {
        qpr::background_slot_derivatives(k, 1, d);
        for (int slot = 14; slot <= 17; ++slot) {
            const float g = qp::glb(slot, 1);
            const float h = 1.0e-3f;
            qp::glb(slot, 1) = g + h;
            const float up = qpr::backa(k, 1);
            qp::glb(slot, 1) = g - h;
            const float down = qpr::backa(k, 1);
            qp::glb(slot, 1) = g;
            EXPECT_NEAR(d(slot), (up - down) / (2 * h), 2e-2 * std::max(1.0f, std::fabs(d(slot))))
                << "point " << k << " slot " << slot;
        }
    }
}

} // namespace

// The model the point loop reads once before its points gives every point
// of every model the derivatives that the point's own reading gives, bit
// for bit: the refined slots spread over fewer parameters (two slots on
// one, with multipliers), the unrefined ones skipped, the clamped points of
// a refined job without any; and so do the points given at once.
TEST_F(Background, ModelReadOnceGivesEveryPointItsOwnDerivatives) {
    auto cases = models();
    cases.push_back({"clamped polynomial",
                     [] {
                         qp::jobtyp(1) = 0;
                         qp::yo_max(1) = 150.0f;
                         qp::bkpos(1) = 50.0f;
                         coefficients({100.0f, 200.0f});
                     },
                     nullptr});
    cases.push_back({"stored curve",
                     [] {
                         qp::nbckgd(1) = 1;
                         qp::isbac(1) = 1;
                         qp::brea(1) = true;
                         for (int k = 1; k <= 46; ++k) qp::bk(k, 1) = 100.0f + static_cast<float>(k);
                         qp::glb(14, 1) = 1.2f, qp::glb(15, 1) = 7.0f, qp::glb(16, 1) = 0.01f;
                     },
                     nullptr});
    for (const int unit : {0, 1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", unit " + std::to_string(unit));
            make_pattern(46, 5.0f, 2.0f);
            c.set();
            qp::ixunit(1) = unit;
            qp::dtt1(1) = 5000.0f;
            qp::bref(1) = !qp::brea(1);
            if (qp::brefint(1)) qp::bref(1) = true;
            qp::maxs = 9;
            int l = 0;
            for (int slot = 14; slot <= 37; ++slot) {
                if (slot % 3 == 1) continue; // left unrefined
                qp::lglb(slot, 1) = 1 + (l++ % 8);
                qp::aglb(slot, 1) = slot % 2 == 0 ? 1.0f : -0.5f;
            }
            qp::lglb(391, 1) = 9;
            qp::aglb(391, 1) = 2.0f;
            qp::lglb(392, 1) = 3; // with series slots
            qp::aglb(392, 1) = 1.0f;
            qpr::background_pattern(1);
            qpr::point_background_type model;
            qpr::prepare_point_background(1, model);
            int differ = 0, nonzero = 0;
            for (int k = 1; k <= 46; ++k) {
                float alone[9] = {}, read_once[9] = {};
                qpr::add_background_derivatives(k, 1, alone);
                qpr::add_background_derivatives(model, k, read_once);
                for (int m = 0; m < 9; ++m) {
                    if (alone[m] != 0.0f) ++nonzero;
                    if (std::memcmp(&alone[m], &read_once[m], sizeof(float)) != 0 && ++differ <= 3)
                        ADD_FAILURE() << "point " << k << " parameter " << m + 1 << ": " << alone[m] << " against "
                                      << read_once[m];
                }
            }
            EXPECT_EQ(differ, 0);
            EXPECT_GT(nonzero, 0);
            // The same for many points at once (a polynomial series' basis
            // made for all of them together), in an order not theirs, each
            // point twice: more points than one batch of the basis.
            std::vector<int> points;
            for (int pass = 0; pass < 2; ++pass) {
                for (int k = 1; k <= 46; k += 2) points.push_back(k);
                for (int k = 2; k <= 46; k += 2) points.push_back(k);
            }
            std::vector<float> rows(points.size() * 9, 0.0f);
            qpr::add_background_derivatives(model, static_cast<int>(points.size()), points.data(), rows.data(), 9);
            int differ_at_once = 0;
            for (std::size_t p = 0; p < points.size(); ++p) {
                float read_once[9] = {};
                qpr::add_background_derivatives(model, points[p], read_once);
                for (int m = 0; m < 9; ++m)
                    if (std::memcmp(&rows[p * 9 + static_cast<std::size_t>(m)], &read_once[m], sizeof(float)) != 0 &&
                        ++differ_at_once <= 3)
                        ADD_FAILURE() << "at once, point " << points[p] << " parameter " << m + 1 << ": "
                                      << rows[p * 9 + static_cast<std::size_t>(m)] << " against " << read_once[m];
            }
            EXPECT_EQ(differ_at_once, 0);
        }
    }
}

// The background of a pattern long enough for the thread team to share its
// points (9000 points, chunks of 256) is the same, bit for bit, on 1 and on
// 8 threads, for every model with an extra profile added and for a refined
// job whose points above the largest count are clamped to zero.
TEST_F(Background, PatternOnTheThreadTeamIsTheSameWhateverTheThreads) {
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    long clamped = 0;
    for (const auto& c : models()) {
        SCOPED_TRACE(c.name);
        make_pattern(9000, 5.0f, 0.01f);
        c.set();
        qp::iglmore(1) = 2;
        qp::nbk_pr(1) = 1;
        qp::bk_pr.allocate(1, 9000, 1, 1, 1, 1);
        for (int k = 1; k <= 9000; ++k) qp::bk_pr(k, 1, 1) = 0.01f * static_cast<float>(k % 977);
        qp::glb(391, 1) = 3.0f;
        qp::jobtyp(1) = 0;
        qp::yo_max(1) = 560.0f;
        std::vector<float> one;
        for (const int threads : {1, 8}) {
            qm_iterate_calc_cw::requested_threads = threads;
            for (int k = 1; k <= 9000; ++k) qp::bk(k, 1) = -1.0f;
            qpr::background_pattern(1);
            std::vector<float> b(9000);
            for (int k = 1; k <= 9000; ++k) b[static_cast<std::size_t>(k - 1)] = qp::bk(k, 1);
            if (threads == 1) {
                one = b;
                clamped += std::count(b.begin(), b.end(), 0.0f);
                EXPECT_LT(std::count(b.begin(), b.end(), 0.0f), 9000);
            } else {
                EXPECT_EQ(std::memcmp(one.data(), b.data(), b.size() * sizeof(float)), 0);
            }
        }
    }
    EXPECT_GT(clamped, 0) << "no clamped point";
    qm_iterate_calc_cw::requested_threads = keep_threads;
}

// The polynomial background of a whole pattern, computed as vectors over
// the points, is bit for bit the series point by point in float in the
// order of the slots (b0 + b1 r + ... + b8 r^8 + b9 / x' + b10 / x'^2 +
// b11 / x'^3, x' = max(x, 0.1), r = x' / Bkpos - 1), on 1 and 8 threads,
// with abscissae below 0.1 and an extra background profile.
TEST_F(Background, PolynomialOfAWholePatternIsTheSeriesOfEachPointBitForBit) {
    const int keep_threads = qm_iterate_calc_cw::requested_threads;
    constexpr int points = 9000;
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        qm_iterate_calc_cw::requested_threads = threads;
        make_pattern(points, 0.0f, 0.01f);
        qp::nbckgd(1) = 0;
        qp::bkpos(1) = 37.5f;
        coefficients(poly);
        qp::iglmore(1) = 2;
        qp::nbk_pr(1) = 1;
        qp::bk_pr.allocate(1, points, 1, 1, 1, 1);
        for (int k = 1; k <= points; ++k) qp::bk_pr(k, 1, 1) = 0.01f * static_cast<float>(k % 977);
        qp::glb(391, 1) = 3.0f;
        qpr::background_pattern(1);
        int differ = 0;
        for (int k = 1; k <= points; ++k) {
            const float x = qp::txv(k, 1);
            const float xp = std::max(x, 0.1f), r = xp / 37.5f - 1.0f;
            float v = 0.0f, rn = 1.0f;
            for (int j = 0; j <= 8; ++j, rn *= r) v += poly[static_cast<std::size_t>(j)] * rn;
            v += poly[9] * (1.0f / xp);
            v += poly[10] * (1.0f / (xp * xp));
            v += poly[11] * (1.0f / (xp * xp * xp));
            v += 3.0f * qp::bk_pr(k, 1, 1);
            const float got = qp::bk(k, 1);
            if (std::memcmp(&got, &v, sizeof v) != 0 && ++differ <= 5) ADD_FAILURE() << "x = " << x << ": " << got << " against " << v;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_LT(qp::txv(5, 1), 0.1f); // points below x' = 0.1
    }
    qm_iterate_calc_cw::requested_threads = keep_threads;
}
