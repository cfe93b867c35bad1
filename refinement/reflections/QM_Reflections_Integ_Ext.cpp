// reflections_mod: the extinction correction of one reflection of an
// integrated-intensity pattern (correct_int) and the Lorentz-polarisation-
// absorption factor of a powder cluster (loren).
//
// The isotropic and anisotropic models are those of SHELXL (G. M. Sheldrick,
// Acta Cryst. A64, 112 (2008)): y = (1 + E X)^(-1/2), X = 0.001 F^2
// lambda^3 / sin 2theta, with E = Ext1 or the quadratic form of the
// indices; the Becker-Coppens models are those of extinction_correction.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections_Integ.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace ext = extinction_correction;

namespace {

constexpr int ext1 = 13; // the slot of Ext1 among the phase-pattern parameters

// A reflection whose sin theta is not below 1: the correction stays at the
// starting factor and the error pair names the reflection.
void sphere_error(const krsl_math_3d::vec3_sp& h) {
    ext::extinc_error = true;
    ext::extinc_error_mess = ktr::format("(a,3f8.2,a)", " ----> WARNING!: Extinction correction fixed to 1.0 for reflection: ",
                                         h(1), h(2), h(3), "  Check cell parameters !!!");
}

void set_deriv(int phase, int slot, int pattern, float value) {
    const int n = qp::lpar(phase, slot, pattern);
    if (n != 0) qp::deriv(n) = value;
}

} // namespace

void extinction_slope(float slope) {
    const int n = std::min(qp::maxs, qp::deriv.allocated() ? static_cast<int>(qp::deriv.ubound()) : 0);
    for (int k = 1; k <= n; ++k) qp::deriv(k) *= slope;
}

float reflection_wavelength(int n, int ph, int r) {
    return qp::jtyp(ph, n) == -1 ? qp::refs(r, 5, n) : qp::r_lambda(ph, n);
}

float loren(int job, float cthm, float rpol, float mur, float s2, float c) {
    const float a = std::exp(-(1.7133f - 0.0368f * s2) * mur + (0.0927f + 0.375f * s2) * mur * mur);
    float lpa = a / (2.0f * s2 * c);
    if (job == 0 || job == 2) {
        const float g = 1.0f - 2.0f * s2;
        lpa *= rpol > 0.0f ? 1.0f - rpol + rpol * g * g : 1.0f + cthm * g * g;
    }
    return lpa;
}

namespace {
bool at_origin(const krsl_math_3d::vec3_sp& h) { return std::abs(h(1)) + std::abs(h(2)) + std::abs(h(3)) <= 1.0e-5f; }
} // namespace

bool correction_reads_f2(int pattern, int phase, const krsl_math_3d::vec3_sp& h) {
    const int model = qp::iextinc(phase);
    return !at_origin(h) && qp::magnitude(qp::ipow(phase, pattern)) <= 1 && model >= 1 && model <= 4;
}

void correct_int(int pattern, int reflection, int phase, const krsl_math_3d::vec3_sp& h, float ss, float lambda,
                 bool derivatives) {
    const int i = reflection, p = pattern, n = phase;
    float c0 = 1.0f;
    if (qp::genk(n) == "Y" && qp::eff_mom(n) && qp::ihkl(i, p) != 0) c0 = static_cast<float>(qp::nvk(n));
    if (qp::jtyp(n, p) == -1 && qp::refs(i, 6, p) > 0.0f) c0 *= qp::refs(i, 6, p);
    float& corr = qp::corr(i, p);
    if (!correction_reads_f2(p, n, h)) {
        // The factor of a peak cluster's integrated intensity is the one
        // its reflection carries; the origin's, and any without an
        // extinction model, the starting factor.
        corr = !at_origin(h) && qp::magnitude(qp::ipow(n, p)) > 1 ? qp::refs(i, 1, p) : c0;
        return;
    }
    const int model = qp::iextinc(n);
    const float f2 = qp::ff(i, p);
    const float s = std::sqrt(ss) * lambda;
    // sin 2theta = 2 s cos theta; at s >= 1 the reflection lies on or beyond
    // the sphere and no factor exists.
    if (beyond_sphere(ss, lambda)) {
        corr = c0;
        sphere_error(h);
        return;
    }
    const float sin2t = 2.0f * s * std::sqrt(1.0f - s * s);
    if (model == 1) {
        const float x = 0.001f * lambda * lambda * lambda * f2 / sin2t;
        // Its least value, set by whichever reflection comes first (the
        // corrections of a search's evaluation run on several threads).
        const std::atomic_ref<float> least(qp::par(n, ext1, p));
        if (least.load(std::memory_order_relaxed) < 0.0f) least.store(1.0e-5f, std::memory_order_relaxed);
        const float e1 = least.load(std::memory_order_relaxed);
        const float y = 1.0f / std::sqrt(1.0f + e1 * x);
        corr = c0 * y;
        if (!derivatives) return;
        extinction_slope(1.0f - 0.5f * e1 * x * y * y);
        set_deriv(n, ext1, p, -0.5f * x * y * y * y * f2 / corr);
        return;
    }
    if (model == 4) {
        const float k = qp::jtyp(n, p) == 0 || qp::jtyp(n, p) == 2 ? 1.0e-6f : 0.001f;
        const float x = k * lambda * lambda * lambda * f2 * 0.25f / (sin2t * ss);
        const float m[6] = {h(1) * h(1), h(2) * h(2), h(3) * h(3), h(1) * h(2), h(1) * h(3), h(2) * h(3)};
        float q = 0.0f;
        for (int j = 0; j < 6; ++j) q += qp::par(n, ext1 + j, p) * m[j];
        const float y = 1.0f / std::sqrt(1.0f + x * std::max(q, 0.0f));
        corr = c0 * y;
        if (!derivatives) return;
        extinction_slope(1.0f - 0.5f * x * std::max(q, 0.0f) * y * y);
        const float g = -0.5f * x * y * y * y;
        for (int j = 0; j < 6; ++j) set_deriv(n, ext1 + j, p, g * m[j] * f2 / corr);
        return;
    }
    // Becker-Coppens, Gaussian (2) or Lorentzian (3) mosaic distribution.
    const float e = qp::jtyp(n, p) == -1 ? (lambda / s) * (lambda / s) : lambda / sin2t;
    const float c[4] = {qp::refs(i, 1, p), e, qp::refs(i, 2, p), qp::refs(i, 3, p)};
    float y = 1.0f, dq = 0.0f, dt = 0.0f, dl = 0.0f;
    ext::becker_coppens(f2, c, qp::par(n, ext1, p), qp::par(n, ext1 + 1, p), model - 1, y, &dq, &dt, &dl);
    corr = c0 * y;
    if (!derivatives) return;
    extinction_slope(y > 0.0f ? 1.0f + dl / y : 1.0f);
    set_deriv(n, ext1, p, f2 / corr * dq);
    set_deriv(n, ext1 + 1, p, f2 / corr * dt);
}

} // namespace reflections_mod
