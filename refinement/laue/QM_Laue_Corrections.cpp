// qm_laue: the incident spectrum, the detector efficiency and the correction
// factor of one measured Laue reflection with its relative derivatives
// (derivative of the factor divided by the factor).
//
// Incident flux, Chebyshev kind: phi(lambda) = exp(-sum c_k u_k), and the
// efficiency eps(lambda) = 1 + (sum e_k u_k) / cos(beta), with
// u_k = T_k(x) - T_k(xn), T_k(x) = cos(k arccos x) the Chebyshev polynomials
// of the first kind (Abramowitz and Stegun, 22.3.15), x the wavelength and
// xn the normalisation wavelength mapped from [lambda_min, lambda_max] onto
// [-1, 1]: both series vanish at lambda_norm, so the flux and the efficiency
// are 1 there and the scale of the sets carries the absolute level.
//
// Extinction (models 1 and 4): y = (1 + e t)^(-1/2) with
// t = f0 F2 lambda^3 / sin(2 theta) (Becker and Coppens, Acta Cryst. A30, 129
// (1974), the Zachariasen limit), e the isotropic coefficient or the
// quadratic form of the indices (its negative values clamped at 0).
#include <algorithm>
#include <cmath>

#include "laue/QM_Laue.h"
#include "math/KRSL_Math_General_Basic.h"
#include "peaks/QM_Extinction_Correction.h"
#include "reflections/QM_Reflections_Integ.h"

namespace qm_laue {

namespace ktr = krsl_text_records;
namespace mg = krsl_math_general;
namespace ec = extinction_correction;
using namespace quelmark_params;

namespace {

// The relative derivative d/factor with 1/factor taken as 0 below 1e-10,
// stored at parameter number n (nothing for 0).
void store(int n, float d, float factor) {
    if (n == 0) return;
    deriv(n) = factor < 1.0e-10f ? 0.0f : d / factor;
}

// T_k(x) for |x| <= 1 (x clamped: rounding of lambda at the limits of the
// range).
double cheb(int k, double x) { return std::cos(k * std::acos(std::clamp(x, -1.0, 1.0))); }

} // namespace

void chebyshev_terms(int p, float lambda, int n, float* u) {
    const double lc = 0.5 * (double(lambda_min(p)) + double(lambda_max(p)));
    const double lw = double(lambda_max(p)) - double(lambda_min(p));
    const double x = lw > 0.0 ? 2.0 * (double(lambda) - lc) / lw : 0.0;
    const double xn = lw > 0.0 ? 2.0 * (double(lambda_norm(p)) - lc) / lw : 0.0;
    for (int k = 1; k <= n; ++k) u[k - 1] = static_cast<float>(cheb(k, x) - cheb(k, xn));
}

void incident_spectrum_chebychev(int p, float lambda, int n, const float* c, float& phi, float* dphi) {
    if (n < 1) {
        phi = 1.0f;
        return;
    }
    float u[max_spectrum_cheb];
    const int m = std::min(n, max_spectrum_cheb);
    chebyshev_terms(p, lambda, m, u);
    double arg = 0.0;
    for (int k = 0; k < m; ++k) arg += double(c[k]) * u[k];
    phi = static_cast<float>(std::exp(-arg));
    if (dphi)
        for (int k = 0; k < m; ++k) dphi[k] = -phi * u[k];
}

void efficiency_chebychev(int p, float lambda, int n, const float* e, float& s, float* ds) {
    s = 0.0f;
    if (n < 1) return;
    float u[max_spectrum_cheb];
    const int m = std::min(n, max_spectrum_cheb);
    chebyshev_terms(p, lambda, m, u);
    double sum = 0.0;
    for (int k = 0; k < m; ++k) sum += double(e[k]) * u[k];
    s = static_cast<float>(sum);
    if (ds)
        for (int k = 0; k < m; ++k) ds[k] = u[k];
}

void incident_spectrum_interpolate(int p, float lambda, float& phi, int& par1, float& wgt1, int& par2, float& wgt2,
                                   bool& ok) {
    const int n = std::min(n_lambd(p), max_spectrum_points);
    par1 = par2 = 0;
    wgt1 = wgt2 = 0.0f;
    phi = 1.0f;
    ok = false;
    if (n < 2 || lambda < pos(1, p) || lambda > pos(n, p)) return;
    const int i = std::min(mg::locate_r(ktr::cmat_view<float>(pos).col(p), n, lambda), n - 1);
    const float span = pos(i + 1, p) - pos(i, p);
    const float u = span > 0.0f ? (lambda - pos(i, p)) / span : 0.0f;
    const float g1 = glb(40 + i, p), g2 = glb(41 + i, p);
    phi = g1 + (g2 - g1) * u;
    par1 = lglb(40 + i, p);
    par2 = lglb(41 + i, p);
    wgt1 = par1 != 0 ? 1.0f - u : 0.0f;
    wgt2 = par2 != 0 ? u : 0.0f;
    ok = true;
}

float incident_flux(int p, float lambda) {
    const int kind = n_lambd(p);
    if (kind == 0) return 1.0f;
    if (kind == 1) {
        float c[max_spectrum_cheb], d[max_spectrum_cheb];
        // The series runs over the leading non-zero coefficients and on to
        // the last refined one: a refined coefficient that starts at 0 (or
        // passes through it) keeps its term and its derivative, otherwise
        // its column of the normal equations would be empty.  A first
        // coefficient 0 that is not refined means no spectrum: flux 1.
        int n = 0;
        while (n < max_spectrum_cheb && std::fabs(glb(41 + n, p)) > 1.0e-10f) ++n;
        if (n > 0 || lglb(41, p) != 0)
            for (int k = n + 1; k <= max_spectrum_cheb; ++k)
                if (lglb(40 + k, p) != 0) n = k;
        for (int k = 0; k < n; ++k) c[k] = glb(41 + k, p);
        float phi = 1.0f;
        if (n == 0) return phi;
        incident_spectrum_chebychev(p, lambda, n, c, phi, d);
        for (int k = 0; k < n; ++k) store(lglb(41 + k, p), d[k], phi);
        return phi;
    }
    if (kind == 2) {
        const int n = npoint_h(p);
        if (n < 2 || !wave.allocated()) return 1.0f;
        // Above the last point the last segment is extended (the reader has
        // already excluded such wavelengths).
        const int i = std::min(mg::locate_r(ktr::cmat_view<float>(wave).col(p), n, lambda), n - 1);
        const float span = wave(i + 1, p) - wave(i, p);
        if (!(span > 0.0f)) return bk(i, p);
        return bk(i, p) + (bk(i + 1, p) - bk(i, p)) / span * (lambda - wave(i, p));
    }
    float phi = 1.0f, w1 = 0.0f, w2 = 0.0f;
    int n1 = 0, n2 = 0;
    bool ok = false;
    incident_spectrum_interpolate(p, lambda, phi, n1, w1, n2, w2, ok);
    if (!ok) {
        ktr::write_line(6, "  Error in Incident_Spectrum_Interpolate");
        return 1.0f;
    }
    store(n1, w1, phi);
    store(n2, w2, phi);
    return phi;
}

float detector_efficiency(int p, float lambda, float cosb) {
    if (n_leff(p) == 0) return 1.0f / cosb;
    if (n_leff(p) != 1) return 1.0f;
    float e[max_efficiency_cheb], d[max_efficiency_cheb];
    for (int k = 0; k < max_efficiency_cheb; ++k) e[k] = glb(1 + k, p);
    float s = 0.0f;
    efficiency_chebychev(p, lambda, max_efficiency_cheb, e, s, d);
    const float eps = 1.0f + s / cosb;
    for (int k = 0; k < max_efficiency_cheb; ++k) store(lglb(1 + k, p), d[k] / cosb, eps);
    return eps;
}

void correct_int_laue(int p, int r, int f, const vec3_sp& hnn, float s, float lambda, float f2, int k) {
    const bool mono = n_lambd(p) == 0 && n_labs(p) == 0 && n_leff(p) == 0;
    float lor = mono ? 1.0f : refs(r, 3, p);
    corr(r, p) = lor;
    const float cosb = mg::cosd_sp(beti(r, p));
    if (genk(f) == "Y" && eff_mom(f) && laue_satellite(r, p)) {
        lor *= static_cast<float>(nvk(f));
        corr(r, p) = lor;
    }
    const float h = hnn(1), kk = hnn(2), l = hnn(3);
    if (std::fabs(h) + std::fabs(kk) + std::fabs(l) <= 1.0e-5f) return;

    const float x = s * lambda;
    const int model = iextinc(f);
    if (model == 1 || model == 4) {
        if (std::fabs(x) > 1.0f) {
            ec::extinc_error = true;
            ec::extinc_error_mess = ktr::format("(a,3f8.2,a)",
                                                " ----> WARNING!: Extinction correction fixed to 1.0 for reflection: ",
                                                h, kk, l, "  Check cell parameters !!!");
        } else if (model == 1) {
            const float sin2t = std::sin(2.0f * std::asin(x));
            const float t = 0.001f * f2 * lambda * lambda * lambda / sin2t;
            float e = par(f, 13, p);
            if (e < 0.0f) {
                e = 1.0e-5f;
                par(f, 13, p) = e;
            }
            const float y = 1.0f / std::sqrt(1.0f + e * t);
            d_ext(k) = y; // kept for the report, as the anisotropic model does
            corr(r, p) = lor * y;
            reflections_mod::extinction_slope(1.0f - 0.5f * e * t * y * y);
            store(lpar(f, 13, p), -0.5f * t * y * y * y, y);
        } else {
            const float sin2t = std::sin(2.0f * std::asin(x));
            const float f0 = (jtyp(f, p) == 0 || jtyp(f, p) == 2) ? 1.0e-6f : 0.001f;
            const float t = f0 * f2 * lambda * lambda * lambda / sin2t * 0.25f / (s * s);
            const float m[6] = {h * h, kk * kk, l * l, h * kk, h * l, kk * l};
            float q = 0.0f;
            for (int j = 0; j < 6; ++j) q += par(f, 13 + j, p) * m[j];
            // A negative quadratic form is clamped at 0 (no extinction), as
            // for the anisotropic extinction of single-crystal data.
            const float y = 1.0f / std::sqrt(1.0f + std::max(q, 0.0f) * t);
            d_ext(k) = y;
            corr(r, p) = lor * y;
            reflections_mod::extinction_slope(1.0f - 0.5f * std::max(q, 0.0f) * t * y * y);
            const float g = -0.5f * t * y * y * y;
            for (int j = 0; j < 6; ++j) store(lpar(f, 13 + j, p), m[j] * g, y);
        }
    }
    if (mono) return;
    const float phi = incident_flux(p, lambda);
    d_flux(k) = phi;
    corr(r, p) *= phi;
    const float eps = detector_efficiency(p, lambda, cosb);
    d_eff(k) = eps;
    d_ihkl(1, k) = static_cast<int>(std::lround(h));
    d_ihkl(2, k) = static_cast<int>(std::lround(kk));
    d_ihkl(3, k) = static_cast<int>(std::lround(l));
    corr(r, p) *= eps;
}

} // namespace qm_laue
