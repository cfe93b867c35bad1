// The Thompson-Cox-Hastings pseudo-Voigt with its derivatives at 10 million
// profile points (bench_qm_voigt [points] [rounds]).
//
// Two measures, each the best of the rounds:
//   per point   at every point the TCH width and mixing of its own pair of
//               widths (tch), their four derivatives (dtch), the shape
//               and its derivatives by the abscissa and the mixing
//               (pv_w1_derivs, the values of pv_w1, dpv_x and dpv_e): the
//               whole chain at every point;
//   per peak    the way the least-squares engine uses them: tch and dtch once
//               per reflection, the shape and its two derivatives at each of
//               the points the peak covers (here 100 points per reflection).
// Each prints the time per point and a checksum of every value computed.
#include <chrono>
#include <cstdlib>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "peaks/QM_Voigt.h"

namespace ktr = krsl_text_records;
namespace pvoigt = pseudo_voigt_mod;

namespace {

using clock_type = std::chrono::steady_clock;

// Widths and abscissae of the points: Gaussian and Lorentzian widths from 0.05
// to 0.3 degrees, points spread over +-4 widths around the peak.
struct points_type {
    std::vector<float> hg, hl, dt;
};

points_type make_points(long n) {
    points_type p;
    p.hg.resize(static_cast<std::size_t>(n));
    p.hl.resize(static_cast<std::size_t>(n));
    p.dt.resize(static_cast<std::size_t>(n));
    unsigned s = 12345u;
    auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (long i = 0; i < n; ++i) {
        p.hg[static_cast<std::size_t>(i)] = 0.05f + 0.25f * next();
        p.hl[static_cast<std::size_t>(i)] = 0.05f + 0.25f * next();
        p.dt[static_cast<std::size_t>(i)] = 8.0f * (next() - 0.5f) * 0.2f;
    }
    return p;
}

double per_point(const points_type& p, double& checksum) {
    const std::size_t n = p.hg.size();
    double sum = 0.0;
    const auto t0 = clock_type::now();
    for (std::size_t i = 0; i < n; ++i) {
        float h, eta, dg, dl, eg, el;
        pvoigt::tch(p.hg[i], p.hl[i], h, eta);
        pvoigt::dtch(p.hg[i], p.hl[i], h, dg, dl, eg, el);
        const float r = p.dt[i] / h;
        const float x = r * r;
        float v, dx, de;
        pvoigt::pv_w1_derivs(eta, x, v, dx, de);
        sum += static_cast<double>(v + dx + de + dg + dl + eg + el);
    }
    const auto t1 = clock_type::now();
    checksum = sum;
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n);
}

double per_peak(const points_type& p, double& checksum) {
    const std::size_t n = p.hg.size();
    constexpr std::size_t width = 100;
    double sum = 0.0;
    const auto t0 = clock_type::now();
    for (std::size_t k = 0; k < n; k += width) {
        float h, eta, dg, dl, eg, el;
        pvoigt::tch(p.hg[k], p.hl[k], h, eta);
        pvoigt::dtch(p.hg[k], p.hl[k], h, dg, dl, eg, el);
        const float hinv = 1.0f / h;
        float s = 0.0f;
        const std::size_t end = k + width < n ? k + width : n;
        for (std::size_t i = k; i < end; ++i) {
            const float r = p.dt[i] * hinv;
            const float x = r * r;
            float v, dx, de;
            pvoigt::pv_w1_derivs(eta, x, v, dx, de);
            s += v + dx + de;
        }
        sum += static_cast<double>(s + dg + dl + eg + el);
    }
    const auto t1 = clock_type::now();
    checksum = sum;
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n);
}

} // namespace

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 10000000L;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const points_type p = make_points(n);
    double best_point = 1e30, best_peak = 1e30, c1 = 0.0, c2 = 0.0;
    for (int r = 0; r < rounds; ++r) {
        const double a = per_point(p, c1);
        const double b = per_peak(p, c2);
        if (a < best_point) best_point = a;
        if (b < best_peak) best_peak = b;
    }
    ktr::write_fmt(6, "(a,i0,a,i0,a)", " TCH pseudo-Voigt with derivatives, ", static_cast<int>(n), " points, best of ",
                   rounds, " rounds");
    ktr::write_fmt(6, "(a,f8.2,a,es16.8)", "   per point (tch, dtch, shape):  ", best_point, " ns per point, checksum ", c1);
    ktr::write_fmt(6, "(a,f8.2,a,es16.8)", "   per peak of 100 points:        ", best_peak, " ns per point, checksum ", c2);
    return 0;
}
