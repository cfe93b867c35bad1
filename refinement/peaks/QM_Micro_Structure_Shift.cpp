// qm_micro_structure: hkl-dependent peak shifts.
#include <array>
#include <cmath>

#include "model/QM_Globals.h"
#include "peaks/QM_Micro_Structure.h"

namespace qm_micro_structure {

namespace qp = quelmark_params;

namespace {

// The unit factor of the condition and general forms: the change of the
// position per change of 1/d^2 (times 2 and 1.0e-2): 2 d^2 tan(theta) for
// 2theta (t = tan(theta)), -d^3 dT/dd for time of flight (t = d; dT/dd is
// Dtt1, or the derivative of a calibration without a linear term,
// tof_breadth_slope), and
// 0.5 Dtt1 d for energy (t = 1/d; Dtt1 the whole one of the pattern, the
// refined term plus that of the instrument file, as in the position Dtt1/d).
float shift_unit_factor(int pattern, float t, float q) {
    switch (qp::ixunit(pattern)) {
    case 0:
        return 0.01f * 2.0f * t / q;
    case 1:
        return -0.01f * t * tof_breadth_slope(pattern, t) / q;
    case 2:
        return 0.01f * 0.5f * qp::dtt1(pattern) / t;
    default:
        return 0.0f;
    }
}

void put(deriv_vector* d, int j, float v) {
    if (d) (*d)(j) = v;
}

// The conditions of models -2 to -10: the first that holds shifts by its coefficient.
void condition_model(int model, int pattern, int phase, const vec3_sp& hv, float fs, float& value, deriv_vector* d) {
    const int conditions = -model - qp::nshft(phase);
    for (int j = 1; j <= conditions && j <= 10; ++j) {
        auto n = [&](int i) { return qp::shft(i, j, phase); };
        const int v = static_cast<int>(std::lround(n(1) * hv(1) + n(2) * hv(2) + n(3) * hv(3)));
        const int n4 = static_cast<int>(std::lround(n(4))), n5 = static_cast<int>(std::lround(n(5)));
        bool holds;
        if (v == 0) {
            if (n4 != n5) return; // the search ends without a shift
            holds = true;
        } else {
            // v - n5 a multiple of n4; with n4 = 0, v = n5.
            holds = n4 == 0 ? v == n5 : (v - n5) % n4 == 0;
        }
        if (holds) {
            value = fs * qp::par(phase, 63 + j, pattern);
            put(d, j, fs);
            return;
        }
    }
}

// The general form of a Laue class: quadratic terms with the coefficients
// from slot 64 on, quartic terms from slot 70 on; the derivatives packed,
// quadratic first.
void general_form(int laue, int pattern, int phase, const vec3_sp& hv, float fs, float& value, deriv_vector* d) {
    std::array<float, 6> t2{};
    std::array<float, 15> t4{};
    const int n2 = quadratic_terms(laue, hv, t2);
    const int n4 = quartic_terms(laue, hv, t4);
    float sum = 0.0f;
    for (int j = 1; j <= n2; ++j) {
        sum += qp::par(phase, 63 + j, pattern) * t2[static_cast<std::size_t>(j - 1)];
        put(d, j, fs * t2[static_cast<std::size_t>(j - 1)]);
    }
    for (int j = 1; j <= n4; ++j) {
        sum += qp::par(phase, 69 + j, pattern) * t4[static_cast<std::size_t>(j - 1)];
        put(d, n2 + j, fs * t4[static_cast<std::size_t>(j - 1)]);
    }
    value = fs * sum;
}

} // namespace

void shifhkl(int pattern, int reflection, int wavelength, const vec3_sp& hv, int phase, float t, float& value,
             float q, metric_view g, deriv_vector* derivs) {
    if (derivs)
        for (int j = 1; j <= 21; ++j) (*derivs)(j) = 0.0f;
    value = 0.0f;
    const int model = qp::ishif(phase);
    if (model == 0 || q <= 0.0f) return;
    if ((model < -10 || model > 114) && model != -102) return;
    const float shift1 = qp::par(phase, 38, pattern);
    if (model == 1 || model == -1) {
        // Uniaxial: the cosine (or the sine) of the angle between h and the axis.
        float gv = 0.0f;
        if (!axis_factor(qp::psh, phase, hv, q, g, model == -1, gv)) return;
        value = shift1 * gv;
        put(derivs, 1, gv);
        return;
    }
    if (model == 2) {
        // A coefficient per reflection times tan(theta) of the wavelength.
        const float lam = qp::lamda(wavelength, pattern);
        const float s2 = q * lam * lam / 4.0f;
        const float tt = std::sqrt(std::fabs(s2 / (1.0f - s2)));
        const float coefficient = qp::phasen(reflection, pattern);
        value = shift1 * coefficient * tt;
        put(derivs, 1, coefficient * tt);
        return;
    }
    const float fs = shift_unit_factor(pattern, t, q);
    if (model >= -10 && model <= -2) condition_model(model, pattern, phase, hv, fs, value, derivs);
    else if (model >= 101 && model <= 114) general_form(model - 100, pattern, phase, hv, fs, value, derivs);
    else if (model == -102) general_form(-2, pattern, phase, hv, fs, value, derivs);
}

} // namespace qm_micro_structure
