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

void becker_coppens(float I, const float (&c)[4], float Q, float T, int model, float& y, float* dydQ, float* dydT,
                    float* dydlnI) {
    const float c1 = c[0], c2 = c[1], c3 = c[2], c4 = c[3];
    if (dydQ) *dydQ = 0.0f;
    if (dydT) *dydT = 0.0f;
    if (dydlnI) *dydlnI = 0.0f;
    y = 1.0f;
    if (model != 1 && model != 2) return;
    if (Q <= 0.0f || T <= 0.0f) {
        // x = 0: y = 1 with the one-sided limits of the derivatives.
        if (Q <= 0.0f && T > 0.0f) {
            if (dydQ && c2 != 0.0f) *dydQ = -c1 * I / c2;
        } else if (T <= 0.0f && Q > 0.0f) {
            if (dydT) *dydT = model == 1 ? -c1 * I * (2.0f * std::sqrt(2.0f) / 3.0f) : -c1 * I;
        }
        return;
    }
    const float g = 1.5f * Q / c2;
    const float h = 1.5f * T;
    const float phi = model == 1 ? 1.0f / std::sqrt(1.0f + g * g / (2.0f * T * T)) : 1.0f / (1.0f + g / h);
    const float x = (c1 * I / 1.5f) * g * phi;
    // The angle coefficient B (c4) of the Gaussian distribution is
    // 0.02 - 0.025 cos 2theta, slightly negative at low angles, where
    // 1 + B x reaches 0 near x = 200 and D would change sign.  The
    // denominator is kept at least 0.05 (y is then below 0.01, extinction
    // all but total), beyond which the x^2 term grows as c3 x^2 / 0.05: D
    // stays positive and increasing in x, y finite and decreasing.
    constexpr float least_denominator = 0.05f;
    const float den_raw = 1.0f + c4 * x;
    const bool floored = den_raw < least_denominator;
    const float den = floored ? least_denominator : den_raw;
    const float c4_eff = floored ? 0.0f : c4;
    const float d = 1.0f + 2.0f * x + c3 * x * x / den;
    y = 1.0f / std::sqrt(d);
    if (!dydQ && !dydT && !dydlnI) return;
    const float u = model == 1 ? g * phi / (2.0f * T * T) : 1.0f / h;
    const float dydx = -(y / d) * (1.0f + c3 * x * (1.0f - 0.5f * c4_eff * x / den) / den);
    // x is proportional to I: I dy/dI = x dy/dx.
    if (dydlnI) *dydlnI = x * dydx;
    // x / Q = c1 I phi / c2, which stays finite where Q is small.
    if (dydQ) *dydQ = dydx * (c1 * I * phi / c2) * (1.0f - g * phi * u);
    if (dydT) *dydT = dydx * 1.5f * u * x * phi * g / h;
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
