// qm_output_cycles: the Bragg R-factors of each phase after a cycle, and the
// position, window, shape terms and Rietveld partition of one reflection
// that the cycle report and the final pass over the reflections share.
#include "cycles/QM_Output_Cycles_Bragg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Calc_TOF_En.h"
#include "profiles/KRSL_PowderProfiles_TOF.h"
#include "cycles/QM_Output_Cycles.h"
#include "model/QM_Prfx.h"
#include "calc/QM_Profil.h"
#include "calc/QM_Profil_Background.h"
#include "peaks/QM_Voigt.h"
#include "reflections/QM_Reflections.h"

namespace qm_output_cycles {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace rmod = reflections_mod;
using detail::listing;
using detail::put;
using detail::stage;

constexpr float deg = 57.2958f;      // degrees per radian of the position corrections
constexpr float floor_sum = 1.0e-8f; // floors of the partition sums and of tiny intensities
constexpr float tiny_ic = 1.0e-6f;   // an integrated intensity below this gives no observed share

float tan_half(float pos) { return std::tan(0.5f * pos / 57.29578f); }
float tan_full(float pos) { return std::tan(pos / 57.29578f); }

// The x units of a pattern.
constexpr int unit_2theta = 0;
constexpr int unit_tof = 1;
constexpr int unit_energy = 2;

} // namespace

reflection_window_type reflection_window(int r, int n, int iph, float zero) {
    reflection_window_type w;
    auto par = [&](int j) { return qp::par(iph, j, n); };
    const int npr = qp::npro(iph, n);
    const int unit = qp::ixunit(n);
    w.h = qp::refs(r, 1, n);
    w.hr = w.h;
    w.pos = qp::refs(r, 2, n);
    w.left = w.right = w.h * qp::wdt(n);
    w.use_asym = w.pos <= qp::rlim(n);
    prfx::iph = iph;
    prfx::tl1 = w.h;
    if (npr == 11) {
        qp::etm2(iph, n) = par(50) * w.pos + par(49);
        w.hr = qp::halfl(r, n);
        prfx::tl2 = w.hr;
        w.right = w.hr * qp::wdt(n);
    }
    if (npr == 12 || (npr == 7 && unit != unit_tof)) {
        prfx::s_l = par(41) + qp::sl_i(r, n);
        prfx::d_l = par(42) + qp::dl_i(r, n);
    }
    float q = 0.0f;
    if (unit == unit_tof) {
        const float d = qp::refs(r, 4, n);
        w.use_asym = false;
        prfx::dspacing = d;
        prfx::tof_eta = qp::gam(r, n);
        prfx::tof_gamma = w.h;
        prfx::kappa = qp::beta1_i(n) + par(37);
        if (npr == 7) {
            prfx::tof_alfa = prfx::tof_beta = 0.0f;
        } else {
            prfx::tof_alfa = qp::refs(r, 5, n);
            prfx::tof_beta = qp::refs(r, 6, n);
        }
        // The Lorentzian part of the shapes as the summation takes it.
        krsl_powderprofiles_tof::lorcomp = qp::halfl(r, n) > 0.001f || npr == 7;
        // The position and the one window of the summation and the assignment.
        qm_calc_tof_en::tof_reach(r, n, npr, w.left, w.right);
        if (npr == 10) zero = 0.0f; // the stored position of this shape is already the peak position
        q = reflections_mod::tof_point_shift(r, n, npr);
        // Without a linear term the stored part is the shifts alone: the
        // position given is the calibration's time without the zero.
        if (reflections_mod::tof_without_linear_term(n, npr)) {
            w.pos = reflections_mod::tof_listed_position(r, n, npr);
            q = 0.0f;
        }
    } else if (unit == unit_energy) {
        const float d = qp::refs(r, 4, n) != 0.0f ? 1.0f / qp::refs(r, 4, n) : 0.0f;
        w.use_asym = false;
        q = qp::dtt2(n) * d * d;
    } else {
        const float c = qp::disp_ds(n) ? std::cos(w.pos / deg) : std::cos(0.5f * w.pos / deg);
        q = par(95) + (qp::glb(2, n) + par(96)) * c + (qp::glb(3, n) + par(97)) * std::sin(w.pos / deg);
    }
    w.x = w.pos + zero + q;
    prfx::twoth0 = w.x;
    prfx::use_asym = w.use_asym;
    w.skipped = w.x > qp::thmax(n);
    for (int k = 1; k <= qp::nexcrg(n) && !w.skipped; ++k)
        if (qp::alow(k, n) <= w.x && w.x <= qp::ahigh(k, n)) w.skipped = true;
    if (w.skipped) {
        w.j1 = 1;
        w.j2 = 0;
        return w;
    }
    qm_iterate_calc_cw::point_range(n, w.x - w.left, w.x + w.right, w.j1, w.j2);
    return w;
}

namespace {
// The exponent m of the Pearson VII (Npr 6) of phase iph in pattern n at
// position pos: Shape1 + 100 X / pos + 10000 Y / pos^2.
float pearson_exponent(int iph, int n, float pos) {
    auto par = [&](int j) { return qp::par(iph, j, n); };
    return 100.0f * par(15) / pos + par(17) + 10000.0f * par(16) / (pos * pos);
}
} // namespace

void reflection_shape(int r, int n, int iph, const reflection_window_type& w) {
    auto par = [&](int j) { return qp::par(iph, j, n); };
    const int npr = qp::npro(iph, n);
    switch (npr) {
    case 5: case 11: case 12: qp::etm1(iph, n) = par(15) * w.pos + par(17) + par(33) * w.h; break;
    case 6:
        qp::etm1(iph, n) = pearson_exponent(iph, n, w.pos);
        qm_profil::prsvii(n);
        break;
    case 7: case 9: case 10: case 13: qp::etm1(iph, n) = qp::gam(r, n); break;
    default: break;
    }
    if (qp::ixunit(n) != unit_2theta) return;
    const float t = tan_half(w.pos);
    if (npr == 4) {
        qp::etm1(iph, n) = par(17);
        prfx::ci = par(15);
        prfx::cd = par(42) * t + par(16);
        prfx::dd = par(41) * 57.29578f * t;
    } else if (npr == -4) {
        qp::etm1(iph, n) = 0.0f;
        prfx::ci = par(15);
        prfx::cd = 0.0f;
        prfx::dd = par(41) * 57.29578f * t;
    }
}

// (m as reflection_shape makes it; a window is made, and the shape state
// put back after it, only for a reflection whose m is below 0.6)
void stop_at_unacceptable_pearson(int n, int iph, int nref, float zero) {
    if (qp::npro(iph, n) != 6) return;
    for (int r = 1; r <= nref; ++r) {
        if (rmod::decode_irefs(qp::irefs(r, n)).phase != iph) continue;
        if (pearson_exponent(iph, n, qp::refs(r, 2, n)) >= 0.6f) continue;
        const shape_state_type kept = shape_state(iph, n);
        const reflection_window_type w = reflection_window(r, n, iph, zero);
        if (!w.skipped) reflection_shape(r, n, iph, w); // (stops the run)
        take_shape_state(kept, iph, n);
    }
}

float point_shape(int n, int iph, const reflection_window_type& w, float x) {
    auto par = [&](int j) { return qp::par(iph, j, n); };
    const int npr = qp::npro(iph, n);
    const float delta = x - w.x;
    prfx::twotheta = x;
    prfx::delta = delta;
    if (qp::ixunit(n) == unit_tof) {
        namespace tof = krsl_powderprofiles_tof;
        float omega = 0.0f;
        switch (npr) {
        case 7: case 9: case 10: case 14:
            tof::tof_jorgensen_vondreele(delta, prfx::tof_alfa, prfx::tof_beta, prfx::tof_gamma, prfx::tof_eta, omega);
            break;
        case 13:
            tof::tof_carpenter(delta, prfx::dspacing, prfx::tof_alfa, prfx::tof_beta, prfx::tof_gamma, prfx::tof_eta,
                               prfx::kappa, qp::glb(9, n), omega);
            break;
        default: break;
        }
        return omega;
    }
    const float width = npr == 11 && delta > 0.0f ? w.hr : w.h;
    const float u = delta * delta / (width * width);
    float a = 1.0f;
    if (w.use_asym) {
        float fa = 0.0f, fb = 0.0f;
        qm_profil::fabzp(delta / w.h, fa, fb);
        const float t1 = tan_half(w.pos);
        const float t2 = std::fabs(w.pos - 90.0f) < 1.0e-5f ? 1.0e37f : tan_full(w.pos);
        a = 1.0f - (par(14) * fa + par(35) * fb) / t1 - (par(36) * fa + par(37) * fb) / t2;
        if (a <= 0.0f) a = 1.0e-4f;
    }
    return qm_profil::profil(n, npr, u, w.x) * a;
}

float point_spacing(int j, int n) {
    const int np = qp::npts(n);
    if (j < np) return qp::txv(j + 1, n) - qp::txv(j, n);
    if (np >= 2) return qp::txv(np, n) - qp::txv(np - 1, n);
    return qp::step(n);
}

namespace {

// The per-thread work arrays of the partition of one block of `points`
// points of a window, written before they are read: made for the `most`
// points a block may have, in storage whose pages are touched only where a
// block writes them, so that no array grows block after block.  (Made
// anew, without the values held, for more points.)
struct partition_work {
    qm_iterate_calc_cw::team_buffer<int> points{"points of a window's partition"};
    qm_iterate_calc_cw::team_buffer<float> values{"values of a window's partition"};
    std::span<int> point;
    std::span<float> u, delta, dx, omega, weight, y, b, yc, var, share, variance;
};
partition_work& partition_work_of(int points, int most) {
    thread_local partition_work w;
    const auto need = static_cast<std::size_t>(std::max(points, 0));
    if (w.point.size() < need) {
        const std::size_t made = std::max(need, static_cast<std::size_t>(std::max(most, 0)));
        std::span<float>* const arrays[] = {&w.u,   &w.delta, &w.dx,  &w.omega, &w.weight,  &w.y,
                                            &w.b,   &w.yc,    &w.var, &w.share, &w.variance};
        w.points.resize(0); // (nothing kept)
        w.values.resize(0);
        w.points.resize(made);
        w.values.resize(made * std::size(arrays));
        w.point = {w.points.data(), made};
        float* next = w.values.data();
        for (std::span<float>* a : arrays) {
            *a = {next, made};
            next += made;
        }
    }
    return w;
}

// The pseudo-Voigt of unit area over its width h (profil's profile 5:
// ((1 - eta) gauss_norm g + eta L) / h at the reduced abscissae u[c]) as
// vectors over the points, the same operations in the same order, so the
// same bits.  The Gaussian is one exponential a point where it can change
// the value: none where it rounds to 0 (gauss_peak), nor in the far tail
// (pseudo_voigt_mod::gauss_tail_exponent) where its product is below
// quarter_place of the Lorentzian term, so that the sum is that term, bit
// for bit, as in the point loop's kernel.
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) void
pseudo_voigt_values(int m, const float* __restrict u, float eta, float h, float* __restrict g,
                    float* __restrict out) {
    namespace pv = pseudo_voigt_mod;
    constexpr float tail = pv::gauss_tail_exponent, tail_bound = pv::gauss_tail_bound;
    constexpr float quarter_place = pv::quarter_place;
    const float wg = (1.0f - eta) * pv::gauss_norm;
    const float wg_tail = __builtin_fabsf(wg) * tail_bound;
    for (int c = 0; c < m; ++c) out[c] = pv::lorentz_norm / (1.0f + 4.0f * u[c]); // L
    // Whether the point needs its exponential (kept in g as 1 or 0 first).
    for (int c = 0; c < m; ++c) {
        const float e = -pv::four_ln2 * u[c];
        const bool negligible = (e < tail) & (wg_tail < __builtin_fabsf(eta * out[c]) * quarter_place);
        g[c] = !(e < -104.0f) & !negligible ? 1.0f : 0.0f;
    }
    for (int c = 0; c < m; ++c)
        if (g[c] != 0.0f) g[c] = std::exp(-pv::four_ln2 * u[c]);
    for (int c = 0; c < m; ++c) out[c] = (wg * g[c] + eta * out[c]) / h;
}

// The distance delta = x - x0 of each of m points and its reduced abscissa
// (delta / width)^2, the width h, or right for a point above x0.
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) void
window_terms(int m, const float* __restrict x, float x0, float h, float right, float* __restrict delta,
             float* __restrict u) {
    for (int c = 0; c < m; ++c) {
        const float d = x[c] - x0;
        const float width = d > 0.0f ? right : h;
        delta[c] = d;
        u[c] = d * d / (width * width);
    }
}
// The spacing x[c + 1] - x[c] of each of m points.
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) void spacings(int m, const float* __restrict x,
                                                                             float* __restrict dx) {
    for (int c = 0; c < m; ++c) dx[c] = x[c + 1] - x[c];
}

// The share t (y - b) / g of each point's weight t and the variance
// var (t / g)^2 it adds, g the calculated Bragg part (yc - b with the
// background in yc, else yc); where |g| <= ytiny, t and var t^2.
template <bool with_background>
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) void
shares_of(int m, const float* __restrict t, const float* __restrict y, const float* __restrict b,
          const float* __restrict yc, const float* __restrict var, float ytiny, float* __restrict share,
          float* __restrict variance) {
    // (Two loops: the compiler makes vectors of each, not of one with both.)
    for (int c = 0; c < m; ++c) {
        const float g = with_background ? yc[c] - b[c] : yc[c];
        const float part = t[c] * (y[c] - b[c]) / g;
        share[c] = __builtin_fabsf(g) > ytiny ? part : t[c];
    }
    for (int c = 0; c < m; ++c) {
        const float g = with_background ? yc[c] - b[c] : yc[c];
        const float tg = t[c] / g;
        const float v_shared = var[c] * tg * tg, v_alone = var[c] * t[c] * t[c];
        variance[c] = __builtin_fabsf(g) > ytiny ? v_shared : v_alone;
    }
}
// out[c] = a[c] b[c], c < m.
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) void products(int m, const float* __restrict a,
                                                                             const float* __restrict b,
                                                                             float* __restrict out) {
    for (int c = 0; c < m; ++c) out[c] = a[c] * b[c];
}
// out[c] = column[point[c] - first], c < m: a column's values at the points.
void gather(int m, const int* __restrict point, int first, const float* __restrict column, float* __restrict out) {
    for (int c = 0; c < m; ++c) out[c] = column[point[c] - first];
}
// Whether every one of m points counts in a window's partition: assigned
// (a code neither 0 nor that of an excluded point) and within the cut-off
// (reduced abscissa u not above limit).  The tests joined by &, without
// branches, one vector operation a few points (made for processors with
// AVX2, whose vectors compare the 64-bit codes, and without).
__attribute__((QM_POINT_KERNEL_VARIANTS)) bool
all_count(int m, const std::int64_t* __restrict codes, const float* __restrict u, std::int64_t excluded, float limit) {
    int counts = 1;
    for (int c = 0; c < m; ++c)
        counts &= static_cast<int>(codes[c] != 0) & static_cast<int>(codes[c] != excluded) &
                  static_cast<int>(!(u[c] > limit));
    return counts != 0;
}
void partition_shares(int m, const float* t, const float* y, const float* b, const float* yc, const float* var,
                      bool yc_has_background, float ytiny, float* share, float* variance) {
    if (yc_has_background) shares_of<true>(m, t, y, b, yc, var, ytiny, share, variance);
    else shares_of<false>(m, t, y, b, yc, var, ytiny, share, variance);
}

} // namespace

partition_sums_type partition_sums(int n, int iph, const reflection_window_type& w, bool yc_has_background) {
    partition_sums_type s;
    if (w.skipped) return s;
    auto par = [&](int j) { return qp::par(iph, j, n); };
    const int npr = qp::npro(iph, n);
    const float ytiny = 1.0e-6f * qp::yo_max(n);
    const float limit = qp::wdt(n) * qp::wdt(n);
    const float t1 = w.use_asym ? tan_half(w.pos) : 1.0f;
    const float t2 = w.use_asym ? tan_full(w.pos) : 1.0f;
    // The window's points within the pattern's points (no point beyond
    // them holds data), their range in the pattern's arrays checked once
    // here and the points read unchecked.
    const int j_lo = std::max(w.j1, 1), j_hi = std::min(w.j2, qp::npts(n));
    if (j_hi < j_lo) return s;
    for (auto* a : {&qp::y, &qp::yc, &qp::var}) (void)(*a)(j_lo, n), (void)(*a)(j_hi, n);
    (void)qp::kr(j_lo, n), (void)qp::kr(j_hi, n);
    // The spacing of a point reads its neighbours: every point's abscissa.
    const int np = qp::npts(n);
    (void)qp::txv(1, n), (void)qp::txv(np, n);
    const float last_spacing = point_spacing(np, n);
    const bool curve = qm_profil::background_from_curve(n);
    if (!curve) (void)qp::bk(j_lo, n), (void)qp::bk(j_hi, n);
    const std::int64_t excluded = qp::kr_excluded();
    // The window in blocks of points, each block as a whole: first the
    // points that count with their reduced abscissae, then their weights
    // Omega_j dx_j, then the sums over them in the points' order: the same
    // sums as one loop of calls makes, with the divisions of the
    // pseudo-Voigt and of the shares as vectors over the points.  The
    // blocks keep each member's work arrays in its caches and their pages
    // few: sized for the widest window (about 9,000 points in the
    // 100,001-point run), the twelve arrays of the 8 members of a team took
    // 950 pages in the first cycle report, 1.6 ms of it.
    constexpr int block = 2048;
    const int m = j_hi - j_lo + 1;
    partition_work& pw = partition_work_of(std::min(m, block), block);
    const bool tof = qp::ixunit(n) == unit_tof;
    const bool lorentz_ahead = tof && (npr == 9 || npr == 10 || npr == 14) && krsl_powderprofiles_tof::lorcomp;
    int last_j = 0; // the last point that counts, whose state the calls leave
    // The last point that counts of the last block that has one, for the
    // pseudo-Voigt's call after the values.
    int last_point = 0;
    float last_u = 0.0f, last_delta = 0.0f;
    float* const omega = pw.omega.data();
    float* const weight = pw.weight.data();
    for (int c0 = 0; c0 < m; c0 += block) {
        const int mb = std::min(block, m - c0);
        const int jb = j_lo + c0; // the block's first point
        // Every point's distance, reduced abscissa and spacing (as vectors),
        // then those of the points that count moved to the front.
        window_terms(mb, &qp::txv.u(jb, n), w.x, w.h, npr == 11 ? w.hr : w.h, pw.delta.data(), pw.u.data());
        // The points with a following abscissa.
        const int spaced = std::clamp(std::min(j_hi, np - 1) - jb + 1, 0, mb);
        spacings(spaced, &qp::txv.u(jb, n), pw.dx.data());
        for (int c = spaced; c < mb; ++c) pw.dx[static_cast<std::size_t>(c)] = last_spacing;
        int count = 0;
        const auto* const codes = &qp::kr.u(jb, n);
        // (Time of flight: the window alone decides; every reduced abscissa,
        // NaN too, passes an infinite limit.)
        if (all_count(mb, codes, pw.u.data(), excluded, tof ? std::numeric_limits<float>::infinity() : limit)) {
            // Every point counts (most blocks): they stay where they are.
            int* const point = pw.point.data();
            for (int c = 0; c < mb; ++c) point[c] = jb + c;
            count = mb;
            last_j = jb + mb - 1;
        } else {
            // Each point written at the front's end and kept there or not,
            // without a branch (a point's slot is at or before its own:
            // count <= c).
            int* const point = pw.point.data();
            float* const u = pw.u.data();
            float* const delta = pw.delta.data();
            float* const dx = pw.dx.data();
            for (int c = 0; c < mb; ++c) {
                const auto code = codes[c];
                const bool assigned = code != 0 && code != excluded;
                last_j = assigned ? jb + c : last_j;
                const float uc = u[c], dc = delta[c], xc = dx[c];
                // Time of flight: the window alone decides (the tails of the
                // exponentials reach beyond wdt widths).
                const bool kept = assigned && (tof || !(uc > limit));
                point[count] = jb + c;
                u[count] = uc;
                delta[count] = dc;
                dx[count] = xc;
                count += kept ? 1 : 0;
            }
        }
        if (npr == 5) {
            // profil's pseudo-Voigt without the calls; the last point's call
            // after the blocks leaves the derivative factor the calls left.
            pseudo_voigt_values(count, pw.u.data(), qp::etm1(iph, n), prfx::tl1, pw.weight.data(), omega);
            if (count > 0) {
                const auto k = static_cast<std::size_t>(count - 1);
                last_point = pw.point[k];
                last_u = pw.u[k];
                last_delta = pw.delta[k];
            }
        } else {
            // The exponential integrals of the time-of-flight shapes with a
            // Lorentzian part, for all the block's points at once.
            if (lorentz_ahead)
                krsl_powderprofiles_tof::lorentz_sides_ahead(count, pw.delta.data(), prfx::tof_alfa, prfx::tof_beta,
                                                             prfx::tof_gamma);
            for (int c = 0; c < count; ++c) {
                const auto k = static_cast<std::size_t>(c);
                prfx::twotheta = qp::txv.u(pw.point[k], n);
                prfx::delta = pw.delta[k];
                omega[c] = qm_profil::profil(n, npr, pw.u[k], w.x);
            }
        }
        if (w.use_asym) {
            for (int c = 0; c < count; ++c) {
                float fa = 0.0f, fb = 0.0f;
                qm_profil::fabzp(pw.delta[static_cast<std::size_t>(c)] / w.h, fa, fb);
                float a = 1.0f - (par(14) * fa + par(35) * fb) / t1 - (par(36) * fa + par(37) * fb) / t2;
                if (a <= 0.0f) a = 1.0e-4f;
                omega[c] *= a;
            }
        }
        products(count, omega, pw.dx.data(), weight);
        // The observed, background, calculated and variance of each point:
        // where the points that count are consecutive (most blocks), read
        // where they are in their columns; else gathered from the window's
        // stretch of each column by the offset of a point.
        const bool consecutive = count > 0 && pw.point[static_cast<std::size_t>(count - 1)] - pw.point[0] == count - 1;
        auto column_at = [&](krsl_text_records::array2<float>& column, float* out) -> const float* {
            if (consecutive) return &column.u(pw.point[0], n);
            gather(count, pw.point.data(), j_lo, &column.u(j_lo, n), out);
            return out;
        };
        const float* const y = column_at(qp::y, pw.y.data());
        const float* const yc = column_at(qp::yc, pw.yc.data());
        const float* const var = column_at(qp::var, pw.var.data());
        const float* b = pw.b.data();
        if (curve) {
            for (int c = 0; c < count; ++c) {
                const auto k = static_cast<std::size_t>(c);
                pw.b[k] = qm_profil::backa(pw.point[k], n);
            }
        } else {
            b = column_at(qp::bk, pw.b.data());
        }
        partition_shares(count, weight, y, b, yc, var, yc_has_background, ytiny, pw.share.data(),
                         pw.variance.data());
        for (int c = 0; c < count; ++c) {
            s.sw += weight[c];
            s.sp += pw.share[static_cast<std::size_t>(c)];
            s.sv += pw.variance[static_cast<std::size_t>(c)];
        }
    }
    if (npr == 5 && last_point != 0) {
        prfx::twotheta = qp::txv.u(last_point, n);
        prfx::delta = last_delta;
        (void)qm_profil::profil(n, npr, last_u, w.x);
    }
    // The state of the last point that counts, as the loop of calls left it.
    if (last_j != 0) {
        prfx::twotheta = qp::txv.u(last_j, n);
        prfx::delta = prfx::twotheta - w.x;
    }
    return s;
}

shape_state_type shape_state(int iph, int n) {
    using namespace prfx;
    return shape_state_type{twotheta, twoth0,   delta,     tl1,     tl2,      dd,    ci,
                            cd,       s_l,      d_l,       use_asym, use_hps, tof_alfa, tof_beta,
                            tof_gamma, tof_eta, dspacing, kappa,   prfx::iph, prfder, dprdt,
                            dprdg,    dprde,    dprds,     dprdd,   qp::etm1(iph, n), qp::etm2(iph, n)};
}

void take_shape_state(const shape_state_type& s, int iph, int n) {
    prfx::twotheta = s.twotheta, prfx::twoth0 = s.twoth0, prfx::delta = s.delta, prfx::tl1 = s.tl1;
    prfx::tl2 = s.tl2, prfx::dd = s.dd, prfx::ci = s.ci, prfx::cd = s.cd, prfx::s_l = s.s_l, prfx::d_l = s.d_l;
    prfx::use_asym = s.use_asym, prfx::use_hps = s.use_hps;
    prfx::tof_alfa = s.tof_alfa, prfx::tof_beta = s.tof_beta, prfx::tof_gamma = s.tof_gamma;
    prfx::tof_eta = s.tof_eta, prfx::dspacing = s.dspacing, prfx::kappa = s.kappa, prfx::iph = s.iph;
    prfx::prfder = s.prfder, prfx::dprdt = s.dprdt, prfx::dprdg = s.dprdg, prfx::dprde = s.dprde;
    prfx::dprds = s.dprds, prfx::dprdd = s.dprdd;
    qp::etm1(iph, n) = s.etm1;
    qp::etm2(iph, n) = s.etm2;
}

partition_result_type partition_result(int r, int n, int iph, const partition_sums_type& s) {
    partition_result_type p;
    const float scale = qp::par(iph, 1, n);
    const float r3 = qp::refs(r, 3, n);
    p.ic = std::fabs(scale * qp::ff(r, n) * qp::corr(r, n) * r3);
    p.sw = std::max(s.sw, floor_sum);
    p.sv = std::fabs(s.sv);
    p.floor_sp = s.sp <= floor_sum;
    p.sp = p.floor_sp ? floor_sum : s.sp;
    p.icalc = p.ic * p.sw;
    p.iobs = p.ic > tiny_ic ? p.ic * p.sp : floor_sum;
    const float denom = r3 * scale;
    p.fcalc = denom != 0.0f ? std::sqrt(std::fabs(p.icalc / denom)) : 0.0f;
    p.fobs = denom != 0.0f ? std::sqrt(std::fabs(p.iobs / denom)) : 0.0f;
    return p;
}

namespace {

// The magnetic character of reflection r of a phase with a magnetic space
// group: whether it has a magnetic part, a nuclear part, and none but magnetic.
struct magnetic_kind_type {
    bool magnetic = false, nuclear = true, pure_magnetic = false;
};
magnetic_kind_type magnetic_kind(int r, int n, int iph) {
    magnetic_kind_type m;
    // A superspace phase: the character of its entry in the satellite list.
    if (qp::sup_spc(iph)) {
        const int c = qp::supref(iph, n).ref(qp::ihkl(r, n)).character;
        m.magnetic = c != 0;
        m.nuclear = c != 1;
        m.pure_magnetic = c == 1;
        return m;
    }
    if (!qp::gshubnikov(iph)) return m;
    const int c = qp::ihkl(r, n);
    m.magnetic = c != 0;
    m.nuclear = c != 1;
    m.pure_magnetic = c == 1;
    return m;
}

// The number of reflections in the list of pattern n: the blocks of every phase.
int pattern_reflections(int n) {
    int total = 0;
    for (int p = 1; p <= qp::nphase; ++p) total += qp::num_refl(p, n);
    return std::min(total, qp::maxreflx);
}

struct bragg_sums_type {
    float io = 0, di = 0, fo = 0, df = 0; // all reflections
    float mc = 0, dm = 0, pc = 0, dp = 0; // magnetic and purely magnetic
    float no = 0, dn = 0;                 // nuclear
};

void profile_r_factors(int k, int iph, bool print) {
    bragg_sums_type s;
    const int nref = pattern_reflections(k);
    const float scale = qp::par(iph, 1, k);
    const float zero = qp::glb(1, k) + qp::zero_i(k);
    const bool constant_scale_matching = std::abs(qp::jbt(iph)) == 2;
    // The partition of each reflection, which reads the pattern and the
    // model and writes nothing shared, by the members of the thread team;
    // then the sums in the reflections' order, as one thread makes them.
    struct partitioned {
        bool used = false;
        rmod::reflection_code_type code;
        partition_result_type pr;
    };
    static std::vector<partitioned> rows;
    rows.assign(static_cast<std::size_t>(std::max(nref, 0)), partitioned{});
    const shape_state_type state = shape_state(iph, k);
    // The last reflection of the phase: the caller keeps the shape state
    // that its body leaves, whichever member computes it (its partition,
    // over the widest window, is not made again on the caller alone).
    int last = 0;
    for (int i = nref; i >= 1 && last == 0; --i)
        if (rmod::decode_irefs(qp::irefs(i, k)).phase == iph) last = i;
    shape_state_type last_state = state;
    stop_at_unacceptable_pearson(k, iph, nref, zero);
    qm_iterate_calc_cw::for_each_index(nref, [&](int j) {
        take_shape_state(state, iph, k);
        const int i = j + 1;
        partitioned& row = rows[static_cast<std::size_t>(j)];
        row.code = rmod::decode_irefs(qp::irefs(i, k));
        if (row.code.phase != iph) return;
        const reflection_window_type w = reflection_window(i, k, iph, zero);
        if (!w.skipped) {
            reflection_shape(i, k, iph, w);
            row.pr = partition_result(i, k, iph, partition_sums(k, iph, w, false));
            row.used = true;
        }
        if (i == last) last_state = shape_state(iph, k);
    });
    if (last != 0) {
        // What the state does not hold, the shapes' per-thread constants,
        // as one thread leaves them: the Pearson VII constants of the last
        // reflection whose shape was computed (one beyond the pattern has
        // none), the time-of-flight Lorentzian flag of the last one's
        // window; then the state of the last one's body.
        int shaped = 0;
        for (int i = last; i >= 1 && shaped == 0; --i)
            if (rows[static_cast<std::size_t>(i - 1)].used) shaped = i;
        if (shaped != 0) reflection_shape(shaped, k, iph, reflection_window(shaped, k, iph, zero));
        (void)reflection_window(last, k, iph, zero);
        take_shape_state(last_state, iph, k);
    }
    for (int i = 1; i <= nref; ++i) {
        const partitioned& row = rows[static_cast<std::size_t>(i - 1)];
        if (!row.used) continue;
        const rmod::reflection_code_type& code = row.code;
        const partition_result_type& pr = row.pr;
        const magnetic_kind_type mk = magnetic_kind(i, k, iph);
        s.io += pr.iobs;
        s.di += std::fabs(pr.iobs - pr.icalc);
        s.fo += pr.fobs;
        s.df += std::fabs(pr.fobs - pr.fcalc);
        if (mk.magnetic) {
            const float im = magnetic_f2(i, k) * scale * qp::refs(i, 3, k) * qp::corr(i, k);
            const float mo = im * pr.sp, mc = im * pr.sw;
            s.mc += mc;
            s.dm += std::fabs(mo - mc);
            if (mk.pure_magnetic) {
                s.pc += mc;
                s.dp += std::fabs(mo - mc);
            }
        }
        if (mk.nuclear) {
            s.no += pr.iobs;
            s.dn += std::fabs(pr.iobs - pr.icalc);
        }
        if (!constant_scale_matching) continue;
        // The extracted intensity replaces F^2: Iobs / Icalc = sp / sw.  The
        // second-wavelength component of a 2theta reflection takes the F^2
        // of its first-wavelength twin instead.
        bool copied = false;
        if (qp::ixunit(k) == unit_2theta && code.wavelength >= 2) {
            for (int m = i - 1; m >= 1 && !copied; --m) {
                const rmod::reflection_code_type c = rmod::decode_irefs(qp::irefs(m, k));
                if (c.phase == iph && c.h == code.h && c.k == code.k && c.l == code.l &&
                    qp::ihkl(m, k) == qp::ihkl(i, k)) {
                    qp::ff(i, k) = qp::ff(m, k);
                    copied = true;
                }
            }
        }
        if (!copied) qp::ff(i, k) *= pr.icalc > floor_sum ? pr.iobs / pr.icalc : 1.0f;
    }
    const float rb = 100.0f * s.di / std::max(1.0f, s.io);
    const float rf = 100.0f * s.df / std::max(1.0f, s.fo);
    qp::r_braggs(iph, k) = rb;
    const bool magnetic_group = static_cast<bool>(qp::gshubnikov(iph));
    if (magnetic_group) {
        qp::r_mags(iph, k) = 100.0f * s.dm / std::max(1.0f, s.mc);
        qp::r_nucs(iph, k) = qp::mag_only(iph) ? 0.0f : 100.0f * s.dn / std::max(1.0f, s.no);
        qp::r_pmags(iph, k) = 100.0f * s.dp / std::max(1.0f, s.pc);
    }
    const int jbt = std::abs(qp::jbt(iph));
    if (jbt == 1 || jbt == 5) {
        if (print) {
            put(listing, "(a,i3)", " => Phase:", iph);
            put(listing, "(a,e10.3)", " => Magnetic R-factor:", rb);
        }
        qi::message_cons(" Phase:", iph, 0.0f, 1);
        qi::message_cons(" Magnetic R-factor:", 0, rb, 2);
        return;
    }
    if (print) {
        put(listing, "(a,i3)", " => Phase:", iph);
        put(listing, "(a,e10.3)", " =>    Bragg R-factor:", rb);
        put(listing, "(a,e10.3)", " =>    RF-factor     :", rf);
    }
    qi::message_cons(" Phase:", iph, 0.0f, 1);
    qi::message_cons("    Bragg R-factor:", 0, rb, 2);
    qi::message_cons("    RF-factor     :", 0, rf, 2);
    if (magnetic_group && jbt != 2) {
        qi::message_cons("      Nuclear  R-factor:", 0, qp::r_nucs(iph, k), 2);
        qi::message_cons("      Magnetic R-factor:", 0, qp::r_mags(iph, k), 2);
        qi::message_cons(" Pure Magnetic R-factor:", 0, qp::r_pmags(iph, k), 2);
        if (print) {
            put(listing, "(a,i3)", " => Phase:", iph);
            put(listing, "(a,e10.3)", " =>       Nuclear R-factor:", qp::r_nucs(iph, k));
            put(listing, "(a,e10.3)", " =>      Magnetic R-factor:", qp::r_mags(iph, k));
            put(listing, "(a,e10.3)", " => Pure Magnetic R-factor:", qp::r_pmags(iph, k));
        }
    }
}

} // namespace

void bragg(bool print, int icycle) {
    for (int k = 1; k <= qp::n_patt; ++k) {
        if (qp::affpat(k) == 0) continue;
        if (print) put(listing, "(/,a,i3)", " => ---------> Pattern#", k);
        qi::message_cons(" ---------> Pattern#", k, 0.0f, 1);
        const auto& integ_output = qm_iterate_calc_cw::cycle_stages.integ_output;
        if (qi::cry_mphas(k)) {
            // A multiphase single-crystal pattern is reported whole (phase 0).
            stage(integ_output, "the report of integrated intensities")(k, 0, 0, icycle);
            continue;
        }
        for (int iph = 1; iph <= qp::nphase; ++iph) {
            if ((qi::cry_pat(k) && qp::jcontr(iph, k) != 0) || qp::icryg == 4) {
                stage(integ_output, "the report of integrated intensities")(k, iph, 0, icycle);
            } else if (qp::jcontr(iph, k) != 0) {
                profile_r_factors(k, iph, print);
            }
        }
    }
}

// The magnetic squared structure factor of reflection r, which the profile
// calculation keeps above the points of bk.
float magnetic_f2(int r, int n) {
    const int slot = qp::maxpoint - qp::maxreflx + r;
    if (slot < 1 || slot > qp::maxpoint) return 0.0f;
    return qp::bk(slot, n);
}

} // namespace qm_output_cycles
