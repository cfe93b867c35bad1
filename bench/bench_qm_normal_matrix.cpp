// The normal equations of a refinement cycle: 100 refined parameters
// accumulated over 10,000 profile points (upper triangle, single precision,
// every derivative non-zero), mirrored and inverted in double precision
// (bench_qm_normal_matrix [normal|bound|ratio] [points] [parameters] [rounds]).
//
//   normal  the engine's own routines: add_to_normal_equations at every
//           point, the mirror, dp_inv;
//   bound   the multiply-add bound of the accumulation: the same points x
//           parameters^2 / 2 multiply-adds as a plain vectorised loop
//           under the same rules (single precision, no fused
//           multiply-add), without the checks, the vector of shifts' own
//           layout or the solve.
// Each prints the best time of the rounds and a checksum; `ratio` runs both,
// round by round, and prints the ratio of their best times: the
// accumulation and solve against the bound.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "calc/QM_Iterate_Calc_CW.h"

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace lsq = qm_iterate_calc_cw;

namespace {

using clock_type = std::chrono::steady_clock;

// Derivatives of every point: smooth functions of the point and the parameter.
std::vector<float> make_derivatives(int points, int params) {
    std::vector<float> d(static_cast<std::size_t>(points) * static_cast<std::size_t>(params));
    unsigned s = 2468u;
    for (auto& v : d) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
    }
    return d;
}

double normal(const std::vector<float>& d, int points, int params, double& checksum) {
    const auto t0 = clock_type::now();
    for (int m = 1; m <= params; ++m) {
        qp::vx(m) = 0.0f;
        for (int l = 1; l <= params; ++l) qp::rjac(m, l) = 0.0f;
    }
    for (int k = 0; k < points; ++k) {
        const float* row = d.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(params);
        for (int m = 1; m <= params; ++m) qp::deriv(m) = row[m - 1];
        lsq::add_to_normal_equations(1.0f + 0.001f * static_cast<float>(k % 7), 0.1f * row[0]);
    }
    for (int m = 1; m <= params; ++m)
        for (int l = m + 1; l <= params; ++l) qp::rjac(l, m) = qp::rjac(m, l);
    float cond = 0.0f;
    lsq::dp_inv(qp::rjac, qp::vx, params, cond);
    const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
    checksum = cond;
    for (int m = 1; m <= params; ++m) checksum += qp::vx(m);
    return t;
}

// The multiply-add bound of the accumulation: the same points x params^2 / 2
// multiply-adds of the rank-one updates of the upper triangle (and the
// vector), as a plain vectorised loop under the same rules (single
// precision, no fused multiply-add), on a triangle kept contiguous by
// columns; no checks, no skipped columns.
__attribute__((optimize("tree-vectorize"))) double bound(const std::vector<float>& d, int points, int params,
                                                          double& checksum) {
    std::vector<float> tri(static_cast<std::size_t>(params) * static_cast<std::size_t>(params + 1) / 2, 0.0f);
    std::vector<float> v(static_cast<std::size_t>(params), 0.0f);
    const auto t0 = clock_type::now();
    for (int k = 0; k < points; ++k) {
        const float* __restrict row = d.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(params);
        const float w = 1.0f + 0.001f * static_cast<float>(k % 7), wr = w * 0.1f * row[0];
        float* __restrict vv = v.data();
        for (int m = 0; m < params; ++m) vv[m] += wr * row[m];
        float* __restrict col = tri.data();
        for (int l = 0; l < params; ++l) {
            const float dl = w * row[l];
            for (int m = 0; m <= l; ++m) col[m] += row[m] * dl;
            col += l + 1;
        }
    }
    const double t = std::chrono::duration<double>(clock_type::now() - t0).count();
    checksum = 0.0;
    for (float x : v) checksum += x;
    for (float x : tri) checksum += 1.0e-6 * x;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "normal";
    const int points = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int params = argc > 3 ? std::atoi(argv[3]) : 100;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    qp::maxparam = qp::maxs = params;
    qp::deriv.allocate(1, params);
    qp::vx.allocate(1, params);
    qp::rjac.allocate(1, params, 1, params);
    const std::vector<float> d = make_derivatives(points, params);
    double best = 1e30, checksum = 0.0;
    if (mode == "ratio") {
        // Both in one process, alternating round by round so that both see
        // the same state of the machine: the ratio of the best times.
        double best_bound = 1e30, check_bound = 0.0;
        for (int r = 0; r < rounds; ++r) {
            best = std::min(best, normal(d, points, params, checksum));
            best_bound = std::min(best_bound, bound(d, points, params, check_bound));
        }
        ktr::write_fmt(6, "(a,i0,a,i0,a,i0,a)", " Normal equations against the multiply-add bound, ", points,
                       " points, ", params, " parameters, best of ", rounds, " rounds");
        ktr::write_fmt(6, "(a,f10.3,a,f10.3,a,f8.3)", "   normal ", best * 1.0e3, " ms, bound ", best_bound * 1.0e3,
                       " ms, ratio ", best / best_bound);
        return 0;
    }
    for (int r = 0; r < rounds; ++r) {
        const double t = mode == "bound" ? bound(d, points, params, checksum) : normal(d, points, params, checksum);
        if (t < best) best = t;
    }
    ktr::write_fmt(6, "(a,a,a,i0,a,i0,a,i0,a)", " Normal equations (", mode, "), ", points, " points, ", params,
                   " parameters, best of ", rounds, " rounds");
    ktr::write_fmt(6, "(a,f10.3,a,es16.8)", "   ", best * 1.0e3, " ms, checksum ", checksum);
    return 0;
}
