// qm_flipr: the flipping ratio of one reflection, its derivatives, the
// observed magnetic amplitude and the extinction factors of the three
// channels (see QM_Flipr_Ratio.h).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "model/QM_Globals.h"
#include "peaks/QM_Extinction_Correction.h"
#include "magnetic/QM_Flipr.h"
#include "magnetic/QM_Flipr_Ratio.h"

namespace qm_flipr {

namespace qp = quelmark_params;

namespace {

// A+, B+, A-, B- of the polarisations and the factors y1, y2 of the two
// states, in the precision T of the calculation.
template <class T>
struct coefficients_of {
    T ap, bp, am, bm;
};

template <class T>
coefficients_of<T> coefficients(T pp, T pm, T y1, T y2) {
    return {(y1 * (1 + pp) + y2 * (1 - pp)) / 2, (y1 * (1 + pp) - y2 * (1 - pp)) / 2,
            (y1 * (1 - pm) + y2 * (1 + pm)) / 2, (y1 * (1 - pm) - y2 * (1 + pm)) / 2};
}

} // namespace

flip_ratio_type flipping_ratio(std::complex<float> fn, std::complex<float> fm, float q2, float pp, float pm,
                               const flip_extinction_type& y) {
    const coefficients_of<float> c = coefficients(pp, pm, y.y1, y.y2);
    const float fn2 = std::norm(fn), fm2 = std::norm(fm);
    const float x = fn.real() * fm.real() + fn.imag() * fm.imag();
    const float q4 = q2 * q2, flip = q2 * (1 - q2);
    flip_ratio_type out;
    out.ip = (fn2 + q4 * fm2) * c.ap + 2 * q2 * c.bp * x + y.y3 * flip * fm2;
    out.im = (fn2 + q4 * fm2) * c.am + 2 * q2 * c.bm * x + y.y3 * flip * fm2;
    // (intensities without a value, from structure factors without one,
    // give a ratio without one: the refinement's checks then see it,
    // rather than the ratio of 1 of a reflection without intensity)
    if (std::isnan(out.ip) || std::isnan(out.im)) {
        out.r = std::numeric_limits<float>::quiet_NaN();
        return out;
    }
    if (!(out.im > 0.0f)) {
        out.r = out.ip > 0.0f ? max_flipping_ratio : 1.0f;
        return out;
    }
    out.r = out.ip / out.im;
    if (out.r > max_flipping_ratio) {
        out.r = max_flipping_ratio;
        return out;
    }
    const float r = out.r, im = out.im;
    auto ratio_slope = [&](float dip, float dim) { return (dip - r * dim) / im; };
    // By the extinction factors.
    const float inp = fn2 + q4 * fm2 + 2 * q2 * x, inm = fn2 + q4 * fm2 - 2 * q2 * x;
    const float dip_dy[3] = {(1 + pp) * inp / 2, (1 - pp) * inm / 2, flip * fm2};
    const float dim_dy[3] = {(1 - pm) * inp / 2, (1 + pm) * inm / 2, flip * fm2};
    for (int k = 0; k < 3; ++k) out.dr_dy[k] = ratio_slope(dip_dy[k], dim_dy[k]);
    // By one part of a structure factor: the direct slopes of I+ and I-,
    // plus the paths through the factors (dy the factors' slopes by it).
    auto by_part = [&](float dip, float dim, const float (&dy)[6], int part) {
        for (int k = 0; k < 3; ++k) {
            dip += dip_dy[k] * dy[2 * k + part];
            dim += dim_dy[k] * dy[2 * k + part];
        }
        return ratio_slope(dip, dim);
    };
    // The magnetic structure factor, F_M,r (part 0) or F_M,i (part 1).
    auto by_magnetic = [&](float fmp, float fnp, int part) {
        return by_part(2 * q4 * fmp * c.ap + 2 * q2 * fnp * c.bp + 2 * y.y3 * flip * fmp,
                       2 * q4 * fmp * c.am + 2 * q2 * fnp * c.bm + 2 * y.y3 * flip * fmp, y.dymag, part);
    };
    // The nuclear structure factor.
    auto by_nuclear = [&](float fnp, float fmp, int part) {
        return by_part(2 * fnp * c.ap + 2 * q2 * fmp * c.bp, 2 * fnp * c.am + 2 * q2 * fmp * c.bm, y.dyfn, part);
    };
    out.dr_dfmr = by_magnetic(fm.real(), fn.real(), 0);
    out.dr_dfmi = by_magnetic(fm.imag(), fn.imag(), 1);
    out.dr_dfnr = by_nuclear(fn.real(), fm.real(), 0);
    out.dr_dfni = by_nuclear(fn.imag(), fm.imag(), 1);
    return out;
}

observed_amplitude_type observed_magnetic_amplitude(float ro, float sig, float fn, float q2, float pp, float pm,
                                                    float calc, const flip_extinction_type& y, float in_phase) {
    observed_amplitude_type out;
    if (!(q2 > 0.0f)) return out;
    // In double precision, the small root by the product of the roots:
    // ratios near 1 give a' and a near 0 and a small root (sqrt(d) - b) /
    // 2a that is the difference of two nearly equal numbers, whose single
    // precision lost every digit within some 1e-4 of R = 1 (and 5 % at
    // 1e-3).
    const double r = ro, in = in_phase, q = q2;
    const auto [ap, bp, am, bm] = coefficients<double>(pp, pm, y.y1, y.y2);
    const double t = y.y3 * (1 - q) / q;
    const double a0 = r * am - ap;
    const double a = a0 + t * (r - 1);
    const double b = 2 * in * (r * bm - bp);
    // dF/dRo of F(x, Ro) = a x^2 + b x + a0.
    auto dF_dRo = [&](double x) { return x * x * (am + t) + 2 * in * bm * x + am; };
    double x1 = 0, x2 = 0, slope = 0;
    bool with_sigma = false;
    if (std::abs(a) <= 1.0e-6) {
        // The linear root, where dF/dx = b.
        if (std::abs(b) > 1.0e-6) {
            x1 = x2 = -a0 / b;
            with_sigma = true;
            slope = b;
        }
    } else {
        const double d = b * b - 4 * a * a0;
        const double sq = d > 0.0 ? std::sqrt(d) : 0.0;
        // x1 = (sqrt(d) - b) / 2a and x2 = -(b + sqrt(d)) / 2a, the one of
        // them whose terms add taken so, the other as a' / (a x).
        // Without a real root (d <= 0) both are the vertex -b / 2a.
        const double big = -(b + std::copysign(sq, b)) / 2;
        if (!(d > 0.0)) {
            x1 = x2 = -b / (2 * a);
        } else if (b >= 0.0) {
            x2 = big / a;
            x1 = a0 / big;
        } else {
            x1 = big / a;
            x2 = a0 / big;
        }
        with_sigma = std::abs(sq) > 1.0e-6;
        slope = sq;
    }
    // F_M = x F_N / q^2.
    out.m1 = static_cast<float>(std::abs(x1 * fn / q2) / mag_length);
    out.m2 = static_cast<float>(std::abs(x2 * fn / q2) / mag_length);
    const bool first = std::abs(out.m1 - std::abs(calc)) <= std::abs(out.m2 - std::abs(calc));
    out.chosen = first ? out.m1 : out.m2;
    if (with_sigma) {
        // dF/dx = 2 a x + b = +sqrt(d) at x1 and -sqrt(d) at x2 (b at the
        // one root of the linear equation).
        const double x = first ? x1 : x2;
        const double dxdro = -dF_dRo(x) / (first || std::abs(a) <= 1.0e-6 ? slope : -slope);
        out.sigma = static_cast<float>(std::abs(sig * fn * dxdro / q2) / mag_length);
    }
    return out;
}

void correct_fr(int ipat, int irefl, int iphase, const krsl_math_3d::vec3_sp& h, float s2, float fnr, float fni,
                float fmr, float fmi, float& y1, float& y2, float& y3, float (&dyp)[6], float (&dym)[6],
                float (&dypm)[6], float (&dymag)[6], float* dyfn) {
    for (int k = 0; k < 6; ++k) dyp[k] = dym[k] = dypm[k] = dymag[k] = 0.0f;
    if (dyfn)
        for (int k = 0; k < 6; ++k) dyfn[k] = 0.0f;
    y1 = y2 = y3 = 1.0f;
    if (std::lround(std::abs(h(1)) + std::abs(h(2)) + std::abs(h(3))) == 0 || std::abs(qp::ipow(iphase, ipat)) >= 2)
        return;
    const int m = qp::iextinc(iphase);
    if (m < 1 || m > 4) return;
    const float lambda = qp::r_lambda(iphase, ipat);
    const float sl2 = s2 * lambda * lambda; // sin^2 theta
    // On or beyond the sphere of reflection no factor exists.
    if (!(sl2 > 0.0f && sl2 < 1.0f)) return;
    const float sin2t = 2.0f * std::sqrt(sl2 * (1.0f - sl2));
    const float q2 = qp::gam(irefl, ipat);
    const float fn2 = fnr * fnr + fni * fni, fm2 = fmr * fmr + fmi * fmi, x = fnr * fmr + fni * fmi;
    const float in[3] = {fn2 + q2 * (fm2 + 2 * x), fn2 + q2 * (fm2 - 2 * x), q2 * (1 - q2) * fm2};
    float y[3] = {1, 1, 1};
    float dydi[3] = {0, 0, 0}; // dy_c/dI_c, 0 for an intensity too small to give one
    float* dy[3] = {dyp, dym, dypm};
    auto par = [&](int k) -> float& { return qp::par(iphase, 12 + k, ipat); };
    float floor_i = 0.0f;
    if (m == 1) {
        // Its least value, set by whichever reflection comes first, through
        // an atomic access as the intensity correction sets it: a ratio
        // computed on a member of a thread team then writes no shared value
        // that another member reads at once.
        const std::atomic_ref<float> least(par(1));
        if (least.load(std::memory_order_relaxed) < 0.0f) least.store(1.0e-5f, std::memory_order_relaxed);
        const float e1 = least.load(std::memory_order_relaxed);
        const float w = lambda * lambda * lambda * 0.001f / sin2t;
        for (int c = 0; c < 3; ++c) {
            y[c] = 1.0f / std::sqrt(1.0f + e1 * in[c] * w);
            dy[c][0] = -0.5f * in[c] * w * y[c] * y[c] * y[c];
        }
        floor_i = 0.001f;
    } else if (m == 4) {
        const float mk[6] = {h(1) * h(1), h(2) * h(2), h(3) * h(3), h(1) * h(2), h(1) * h(3), h(2) * h(3)};
        float e = 0.0f;
        for (int k = 0; k < 6; ++k) e += par(k + 1) * mk[k];
        e = std::max(e, 0.0f);
        for (int c = 0; c < 3; ++c) {
            const float kc = in[c] * lambda * lambda * lambda * 0.001f / sin2t * 0.25f / s2;
            y[c] = 1.0f / std::sqrt(1.0f + e * kc);
            for (int k = 0; k < 6; ++k) dy[c][k] = -0.5f * kc * y[c] * y[c] * y[c] * mk[k];
        }
        floor_i = 1.0e-5f;
    } else {
        const float cst[4] = {qp::refs(irefl, 1, ipat), lambda / sin2t, qp::refs(irefl, 2, ipat),
                              qp::refs(irefl, 3, ipat)};
        const bool want = qp::lpar(iphase, 13, ipat) != 0 || qp::lpar(iphase, 14, ipat) != 0;
        for (int c = 0; c < 3; ++c) {
            float dq = 0, dt = 0, dlni = 0;
            // I dy/dI as well: the factor changes with the channel's
            // intensity, and so with every parameter of F_N and F_M.
            extinction_correction::becker_coppens(in[c], cst, par(1), par(2), m - 1, y[c], want ? &dq : nullptr,
                                                  want ? &dt : nullptr, &dlni);
            dy[c][0] = dq;
            dy[c][1] = dt;
            if (in[c] > 0.0f) dydi[c] = dlni / in[c];
        }
    }
    if (m == 1 || m == 4)
        for (int c = 0; c < 3; ++c) {
            const bool small = m == 1 ? std::abs(in[c]) <= floor_i : in[c] < floor_i;
            if (!small) dydi[c] = (y[c] * y[c] * y[c] - y[c]) / (2 * in[c]);
        }
    y1 = y[0], y2 = y[1], y3 = y[2];
    // dI/dF_M per channel and component.
    const float di[3][2] = {{2 * q2 * (fnr + fmr), 2 * q2 * (fni + fmi)},
                            {2 * q2 * (fmr - fnr), 2 * q2 * (fmi - fni)},
                            {2 * q2 * (1 - q2) * fmr, 2 * q2 * (1 - q2) * fmi}};
    for (int c = 0; c < 3; ++c) {
        dymag[2 * c] = dydi[c] * di[c][0];
        dymag[2 * c + 1] = dydi[c] * di[c][1];
        if (dyfn && c < 2) {
            // dI1/dF_N = 2 (F_N + q^2 F_M), dI2/dF_N = 2 (F_N - q^2 F_M), dI3/dF_N = 0.
            const float sg = c == 0 ? 1.0f : -1.0f;
            dyfn[2 * c] = dydi[c] * 2 * (fnr + sg * q2 * fmr);
            dyfn[2 * c + 1] = dydi[c] * 2 * (fni + sg * q2 * fmi);
        }
    }
}

} // namespace qm_flipr
