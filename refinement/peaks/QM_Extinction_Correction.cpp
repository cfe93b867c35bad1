// extinction_correction: the Becker-Coppens factor, its angle coefficients
// and the error pair (see QM_Extinction_Correction.h).
#include <cmath>

#include "peaks/QM_Extinction_Correction.h"

namespace extinction_correction {

namespace ktr = krsl_text_records;

std::string extinc_name(int m) {
    if (m < 0 || m > 4) m = 0;
    return ktr::padded(extinc_type[m], 25);
}

void init_extinc_error() {
    extinc_error = false;
    extinc_error_mess = "";
}

std::string extinc_failure() { return extinc_error ? extinc_error_mess.trimmed() : std::string(); }

namespace {

// The factor and its derivatives in the precision R (see becker_coppens).
template <class R>
void becker_coppens_in(R I, const R (&c)[4], R Q, R T, int model, R& y, R* dydQ, R* dydT, R* dydlnI) {
    const R c1 = c[0], c2 = c[1], c3 = c[2], c4 = c[3];
    if (dydQ) *dydQ = 0;
    if (dydT) *dydT = 0;
    if (dydlnI) *dydlnI = 0;
    y = 1;
    if (model != 1 && model != 2) return;
    if (Q <= 0 || T <= 0) {
        // x = 0: y = 1 with the one-sided limits of the derivatives.
        if (Q <= 0 && T > 0) {
            if (dydQ && c2 != 0) *dydQ = -c1 * I / c2;
        } else if (T <= 0 && Q > 0) {
            if (dydT) *dydT = model == 1 ? -c1 * I * (R(2) * std::sqrt(R(2)) / R(3)) : -c1 * I;
        }
        return;
    }
    const R g = R(1.5) * Q / c2;
    const R h = R(1.5) * T;
    const R phi = model == 1 ? R(1) / std::sqrt(R(1) + g * g / (R(2) * T * T)) : R(1) / (R(1) + g / h);
    const R x = (c1 * I / R(1.5)) * g * phi;
    // The angle coefficient B (c4) of the Gaussian distribution is
    // 0.02 - 0.025 cos 2theta, slightly negative at low angles, where
    // 1 + B x reaches 0 near x = 200 and D would change sign.  The
    // denominator is kept at least 0.05 (y is then below 0.01, extinction
    // all but total), beyond which the x^2 term grows as c3 x^2 / 0.05: D
    // stays positive and increasing in x, y finite and decreasing.
    const R least_denominator = R(0.05);
    const R den_raw = R(1) + c4 * x;
    const bool floored = den_raw < least_denominator;
    const R den = floored ? least_denominator : den_raw;
    const R c4_eff = floored ? R(0) : c4;
    const R d = R(1) + R(2) * x + c3 * x * x / den;
    y = R(1) / std::sqrt(d);
    if (!dydQ && !dydT && !dydlnI) return;
    const R u = model == 1 ? g * phi / (R(2) * T * T) : R(1) / h;
    const R dydx = -(y / d) * (R(1) + c3 * x * (R(1) - R(0.5) * c4_eff * x / den) / den);
    // x is proportional to I: I dy/dI = x dy/dx.
    if (dydlnI) *dydlnI = x * dydx;
    // x / Q = c1 I phi / c2, which stays finite where Q is small.
    if (dydQ) *dydQ = dydx * (c1 * I * phi / c2) * (R(1) - g * phi * u);
    if (dydT) *dydT = dydx * R(1.5) * u * x * phi * g / h;
}

} // namespace

void becker_coppens(float I, const float (&c)[4], float Q, float T, int model, float& y, float* dydQ, float* dydT,
                    float* dydlnI) {
    // Q or T whose squares lie beyond single precision (a refinement that
    // drives Ext1 to 1e20) made inf / inf of the mosaic width, a factor
    // without a value and the cycle a divergence blamed on the scale, or a
    // width of 0 and the factor 1 of no extinction.  Such values, and any
    // whose sums do not stay finite, are taken in double precision, which
    // gives the factor (such extinction brings it near 0) and its slopes.
    constexpr float large = 1.0e15f;
    if (std::abs(Q) < large && std::abs(T) < large) {
        becker_coppens_in<float>(I, c, Q, T, model, y, dydQ, dydT, dydlnI);
        const auto finite = [](const float* v) { return v == nullptr || std::isfinite(*v); };
        if (std::isfinite(y) && finite(dydQ) && finite(dydT) && finite(dydlnI)) return;
    }
    const double cd[4] = {c[0], c[1], c[2], c[3]};
    double yd = 1.0, dq = 0.0, dt = 0.0, dl = 0.0;
    becker_coppens_in<double>(I, cd, Q, T, model, yd, dydQ ? &dq : nullptr, dydT ? &dt : nullptr,
                              dydlnI ? &dl : nullptr);
    y = static_cast<float>(yd);
    if (dydQ) *dydQ = static_cast<float>(dq);
    if (dydT) *dydT = static_cast<float>(dt);
    if (dydlnI) *dydlnI = static_cast<float>(dl);
}

float ag_theta(float c) { return 0.58f + (0.48f + 0.24f * c) * c; }
float bg_theta(float c) { return 0.02f - 0.025f * c; }
float al_theta(float c) { return 0.025f + 0.285f * c; }
float bl_theta(float c) {
    if (c > 0.0f) return 0.15f - 0.2f * (0.75f - c) * (0.75f - c);
    return -0.45f * c;
}
float get_tbar() { return 2.0f; }

} // namespace extinction_correction
