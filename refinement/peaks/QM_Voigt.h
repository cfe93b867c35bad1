// pseudo_voigt_mod: the pseudo-Voigt peak and the Thompson-Cox-Hastings
// combination of a Gaussian and a Lorentzian width, with their derivatives.
//
// P. Thompson, D. E. Cox and J. B. Hastings, J. Appl. Cryst. 20, 79 (1987):
// the Voigt of Gaussian and Lorentzian full widths HG and HL is replaced by
// the pseudo-Voigt eta L + (1 - eta) G of total width
//     H = (HG^5 + 2.69269 HG^4 HL + 2.42843 HG^3 HL^2 + 4.47163 HG^2 HL^3
//          + 0.07842 HG HL^4 + HL^5)^(1/5)
// and mixing eta = 1.36603 q - 0.47719 q^2 + 0.11116 q^3, q = HL / H.
// The split of a pseudo-Voigt of known H and eta back into Gaussian and
// Lorentzian widths uses the integral-breadth formulas of T. H. de Keijser,
// J. I. Langford, E. J. Mittemeijer and A. B. P. Vogels, J. Appl. Cryst. 15,
// 308 (1982).
//
// Widths are full widths at half maximum in the abscissa unit of the pattern.
// The reduced abscissa of a profile point T of a peak at Tk is
// x = ((T - Tk) / H)^2; the shape functions take x.  Everything is single
// precision.  The module has no state.
//
// Callers: the reflection generators and readers (tch once per reflection),
// the least-squares engine (tch, dtch, pv_w1, dpv_x, dpv_e, dpv_enn for every
// reflection and profile point of every cycle), the final calculation, the
// instrumental resolution (keijser).  The shape functions are inline: they
// run at every profile point.
#pragma once

#include <cmath>

namespace pseudo_voigt_mod {

// 4 ln 2, 2 sqrt(ln 2 / pi), 2 / pi, 8 / pi, and 2 sqrt(ln 2 / pi) 4 ln 2.
inline constexpr float four_ln2 = 2.7725887f;
inline constexpr float gauss_norm = 0.93943727f;
inline constexpr float lorentz_norm = 0.63661975f;
inline constexpr float eight_over_pi = 2.5464790f;
inline constexpr float gauss_slope = 2.6046731f;
// The smallest mixing tch gives (a pure Gaussian has 1.0e-6, not 0).
inline constexpr float eta_floor = 1.0e-6f;

// Total width H and mixing eta (at least eta_floor) of the widths HG, HL.
// HG = HL = 0 gives H = 0 and eta = eta_floor (a zero-width peak has no
// mixing; the floor is the value of every peak without a Lorentzian part).
void tch(float hg, float hl, float& h, float& eta);
// dH/dHG, dH/dHL, deta/dHG, deta/dHL at the widths HG, HL and the total width
// H that tch gave for them.  The floor of eta is not taken into account.  At
// H = 0 the four derivatives are 0 (H is not differentiable there).
void dtch(float hg, float hl, float h, float& dh_dhg, float& dh_dhl, float& deta_dhg, float& deta_dhl);
// The three steps of tch and dtch one at a time:
//   mode 0: H from HG, HL (the power of the absolute value of the
//           polynomial), q = HL / H, and eta when asked for;
//   mode 1: dH/dHG and dH/dHL from HG, HL, H when both are asked for;
//   mode 2: deta/dq from q when asked for.
// Any other mode, or an output not asked for, leaves the outputs untouched.
void g_tch(int mode, float hg, float hl, float& h, float& q, float* eta = nullptr, float* dh_dhg = nullptr,
           float* dh_dhl = nullptr, float* deta_dq = nullptr);

// The far tail of the Gaussian, which a sum beside another term may leave
// out bit for bit: where the exponent is below gauss_tail_exponent the
// Gaussian is below exp(-26) < gauss_tail_bound, so a coefficient c times it
// is below |c| gauss_tail_bound, and a product below quarter_place (2^-26)
// of the other term is less than half the place of the sum: the sum is the
// other term, rounded, with or without it.
inline constexpr float gauss_tail_exponent = -26.0f;
inline constexpr float gauss_tail_bound = 5.2e-12f;
inline constexpr float quarter_place = 1.4901161e-08f;

// exp(-4 ln 2 x), the Gaussian of peak value 1 at the reduced abscissa x.
// An exponent below -104 is 0 without the call: expf rounds every value
// below ln(2^-150) = -103.97 to 0 (the same 0, bit for bit), but takes its
// slow underflow path to say so, and most points of a window of many
// widths lie there.
inline float gauss_peak(float x) {
    const float a = -four_ln2 * x;
    return a < -104.0f ? 0.0f : std::exp(a);
}

// H times the pseudo-Voigt of unit area at the reduced abscissa x.
inline float pv_w1(float eta, float x) {
    const float g = gauss_peak(x);
    return (1.0f - eta) * gauss_norm * g + eta * lorentz_norm / (1.0f + 4.0f * x);
}
// Minus the derivative of pv_w1 with respect to x.
inline float dpv_x(float eta, float x) {
    const float g = gauss_peak(x);
    const float l = 1.0f + 4.0f * x;
    return eight_over_pi * eta / (l * l) + gauss_slope * (1.0f - eta) * g;
}
// The derivative of pv_w1 with respect to eta.
inline float dpv_e(float x) { return lorentz_norm / (1.0f + 4.0f * x) - gauss_norm * gauss_peak(x); }
// The pseudo-Voigt of peak value 1 at x, and its derivative with respect to eta.
inline float pv_nn(float eta, float x) {
    return (1.0f - eta) * gauss_peak(x) + eta / (1.0f + 4.0f * x);
}
inline float dpv_enn(float x) { return 1.0f / (1.0f + 4.0f * x) - gauss_peak(x); }

// pv_w1, dpv_x and dpv_e of one point at once, from one exponential and one
// division: the profile loops need the three together at every point.  The
// values are those of the three functions, bit for bit.
inline void pv_w1_derivs(float eta, float x, float& value, float& minus_dx, float& d_eta) {
    const float g = gauss_peak(x);
    const float l = 1.0f + 4.0f * x;
    const float lorentz = lorentz_norm / l;
    value = (1.0f - eta) * gauss_norm * g + eta * lorentz;
    minus_dx = eight_over_pi * eta / (l * l) + gauss_slope * (1.0f - eta) * g;
    d_eta = lorentz - gauss_norm * g;
}

// The Gaussian and Lorentzian widths HG, HL of the Voigt whose integral
// breadth and shape match the pseudo-Voigt of width H and mixing eta.  For
// eta above 1 the breadth ratio leaves the range of the Voigt: the whole
// width is then Gaussian (HL = 0).
void keijser(float h, float eta, float& hg, float& hl);

} // namespace pseudo_voigt_mod
