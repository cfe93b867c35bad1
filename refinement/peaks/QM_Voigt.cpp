// pseudo_voigt_mod: the Thompson-Cox-Hastings width and mixing and the de
// Keijser split (the shape functions are inline in the header).
#include "peaks/QM_Voigt.h"

#include <cmath>

namespace pseudo_voigt_mod {

namespace {

// H^5 as the polynomial of Thompson, Cox and Hastings in a = HG, b = HL,
// term by term from the left, each term its coefficient times the powers.
float tch_power5(float a, float b) {
    const float a2 = a * a, b2 = b * b;
    const float a3 = a2 * a, b3 = b2 * b, a4 = a2 * a2, b4 = b2 * b2;
    return a4 * a + 2.69269f * a4 * b + 2.42843f * a3 * b2 + 4.47163f * a2 * b3 + 0.07842f * a * b4 + b4 * b;
}

// The mixing of the ratio q = HL / H, raised to the floor.
float tch_eta(float q) {
    const float eta = ((0.11116f * q - 0.47719f) * q + 1.36603f) * q;
    return eta < eta_floor ? eta_floor : eta;
}

float tch_deta_dq(float q) { return 1.36603f - (0.95438f - 0.33348f * q) * q; }

// dH/dHG and dH/dHL from the derivatives of the polynomial: dH = dP / (5 H^4).
void tch_width_derivatives(float a, float b, float h, float& dh_da, float& dh_db) {
    const float h2 = h * h;
    const float c = 0.2f / (h2 * h2);
    const float a2 = a * a, b2 = b * b;
    const float a3 = a2 * a, b3 = b2 * b, a4 = a2 * a2, b4 = b2 * b2;
    dh_da = c * (5.0f * a4 + 10.77076f * a3 * b + 7.28529f * a2 * b2 + 8.94326f * a * b3 + 0.07842f * b4);
    dh_db = c * (2.69269f * a4 + 4.85686f * a3 * b + 13.41489f * a2 * b2 + 0.31368f * a * b3 + 5.0f * b4);
}

} // namespace

void tch(float hg, float hl, float& h, float& eta) {
    h = std::pow(tch_power5(hg, hl), 0.2f);
    eta = h > 0.0f ? tch_eta(hl / h) : eta_floor;
}

void dtch(float hg, float hl, float h, float& dh_dhg, float& dh_dhl, float& deta_dhg, float& deta_dhl) {
    if (h == 0.0f) {
        dh_dhg = dh_dhl = deta_dhg = deta_dhl = 0.0f;
        return;
    }
    tch_width_derivatives(hg, hl, h, dh_dhg, dh_dhl);
    const float q = hl / h;
    const float de = tch_deta_dq(q);
    deta_dhg = -de * q * dh_dhg / h;
    deta_dhl = de * (1.0f - q * dh_dhl) / h;
}

void g_tch(int mode, float hg, float hl, float& h, float& q, float* eta, float* dh_dhg, float* dh_dhl,
           float* deta_dq) {
    switch (mode) {
    case 0:
        h = std::pow(std::fabs(tch_power5(hg, hl)), 0.2f);
        q = h > 0.0f ? hl / h : 0.0f;
        if (eta) *eta = tch_eta(q);
        break;
    case 1:
        if (dh_dhg && dh_dhl) {
            if (h == 0.0f) *dh_dhg = *dh_dhl = 0.0f;
            else tch_width_derivatives(hg, hl, h, *dh_dhg, *dh_dhl);
        }
        break;
    case 2:
        if (deta_dq) *deta_dq = tch_deta_dq(q);
        break;
    default:
        break;
    }
}

void keijser(float h, float eta, float& hg, float& hl) {
    constexpr float pi = 3.1415927f;
    constexpr float sqrt_pi_ln2 = 2.1289341f; // sqrt(pi / ln 2)
    const float phi = 2.0f * (eta / pi + (1.0f - eta) / sqrt_pi_ln2);
    const float beta = h / phi;
    if (phi - lorentz_norm < 0.0f) {
        hg = 2.0f * beta / sqrt_pi_ln2;
        hl = 0.0f;
        return;
    }
    const float beta_g = beta * (0.642f + 1.4187f * std::sqrt(phi - lorentz_norm) - 2.2043f * phi + 1.8706f * phi * phi);
    const float beta_l = beta * (2.0207f - 0.4803f * phi - 1.7756f * phi * phi);
    hg = 2.0f * beta_g / sqrt_pi_ln2;
    hl = lorentz_norm * beta_l;
}

} // namespace pseudo_voigt_mod
