// look_scatt: least-squares fit of the Gaussian coefficients of a species to
// a form factor given as a table of sin(theta)/lambda and value.
#include <algorithm>
#include <cmath>
#include <string>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "sfac/QM_Look_Scatt.h"

namespace look_scatt {

namespace {

namespace qp = quelmark_params;

// m = min(nkfo, 9): the number of elements the fit moves.
int fitted() { return std::min(qp::nkfo, 9); }

// Sum of Gaussians with amplitudes in the odd elements and exponents in the even ones; q is the
// squared abscissa that coef stores in sinlam, so it isn't squared again here.
double model(const fit_vector& x, int terms, double q) {
    double v = 0.0;
    for (int k = 1; k <= terms; ++k) v += x(2 * k - 1) * std::exp(-static_cast<double>(x(2 * k)) * q);
    return v;
}

// Bounds the loops over f and sinlam even when nkfo lies outside the table size.
int points() { return std::clamp(qp::nkfo, 0, qp::N_FIT_POINTS); }

// Only reports; the caller must return by itself.
void stop_fit(const char* why) {
    quelmark_inout::mess_cons(std::string("Fit of the form-factor coefficients stopped: ") + why);
}

} // namespace

// Sum of squared residuals over the table points, gathered in double and narrowed at the end; 0
// without points.
void chis(const fit_vector& x, float& chi2) {
    chi2 = 0.0f;
    const int n = points();
    if (n < 1) return;
    // Rounds up, so an odd m still gets a last term: m = 9 gives 5 terms, the fifth reading x(10)
    // as its exponent.
    const int terms = (fitted() + 1) / 2;
    double s = 0.0;
    for (int i = 1; i <= n; ++i) {
        const double r = qp::f(i) - model(x, terms, qp::sinlam(i));
        s += r * r;
    }
    chi2 = static_cast<float>(s);
}

// Analytic gradient of chis: with r = f - model, an amplitude gives -2 sum(r e) and an exponent +2
// x(2k-1) sum(r q e).
void grad(const fit_vector& x, fit_vector& g) {
    g.fill(0.0f);
    const int m = fitted();
    const int terms = (m + 1) / 2;
    const int n = points();
    for (int k = 1; k <= terms; ++k) {
        double sa = 0.0, sb = 0.0;
        for (int i = 1; i <= n; ++i) {
            const double q = qp::sinlam(i);
            const double r = qp::f(i) - model(x, terms, q);
            const double e = std::exp(-static_cast<double>(x(2 * k)) * q);
            sa += r * e;
            sb += r * q * e;
        }
        g(2 * k - 1) = static_cast<float>(-2.0 * sa);
        g(2 * k) = static_cast<float>(2.0 * x(2 * k - 1) * sb);
    }
    // Clears what the fit must not move. For m = 9 this drops the exponent derivative just written
    // to g(10), so x(10) keeps its starting value.
    for (int j = m + 1; j <= 10; ++j) g(j) = 0.0f;
}

// Quasi-Newton descent (Davidon-Fletcher-Powell): h approximates the inverse Hessian, and x is
// updated in place after each accepted step.
void steep(fit_vector& x, int iterations, int n) {
    n = std::clamp(n, 0, 10);
    if (iterations <= 0 || n == 0) return;
    double h[10][10] = {};
    // With the identity as metric, the first direction is the plain gradient.
    for (int i = 0; i < n; ++i) h[i][i] = 1.0;
    fit_vector g, g1, x1;
    grad(x, g);
    float c0 = 0.0f;
    chis(x, c0);
    for (int it = 0; it < iterations; ++it) {
        double d[10] = {};
        double s0 = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) d[i] += h[i][j] * g(j + 1);
            s0 -= g(i + 1) * d[i];
        }
        if (s0 == 0.0) return; // zero gradient: at a minimum
        // A parabola falling from c0 with slope s0 to a minimum of 0 gets there at -2 c0 / s0; the
        // trial step is capped at 1.
        const double l0 = std::min(1.0, std::abs(2.0 * c0 / s0));
        x1 = x;
        for (int i = 0; i < n; ++i) x1(i + 1) = static_cast<float>(x(i + 1) - l0 * d[i]);
        grad(x1, g1);
        float c1 = 0.0f;
        chis(x1, c1);
        double s1 = 0.0;
        for (int i = 0; i < n; ++i) s1 -= g1(i + 1) * d[i];
        // Cubic interpolation from the values and slopes at both ends. With c0 = c1 = 1, s0 = -4,
        // s1 = 4 and l0 = 0.5: z = 0, w = 4, den = 16, lambda = 0.25, midway between the equal
        // ends.
        const double z = 3.0 * std::abs(static_cast<double>(c0) - c1) / l0 + s0 + s1;
        const double disc = z * z - s0 * s1;
        // Without a real root of the cubic the trial step is kept.
        double lambda = l0;
        if (disc >= 0.0) {
            const double w = std::sqrt(disc);
            const double den = s1 - s0 + 2.0 * w;
            if (den == 0.0) {
                stop_fit("the line step has no finite length");
                return;
            }
            lambda = l0 * (1.0 - (s1 + w - z) / den);
        }
        fit_vector xn = x;
        double dx[10] = {};
        for (int i = 0; i < n; ++i) {
            dx[i] = -lambda * d[i];
            xn(i + 1) = static_cast<float>(x(i + 1) + dx[i]);
        }
        fit_vector gn;
        grad(xn, gn);
        float cn = 0.0f;
        chis(xn, cn);
        // Tested before x is overwritten, so a stop here leaves the last accepted coefficients.
        if (!std::isfinite(cn)) {
            stop_fit("the sum of squares is not finite at the next step");
            return;
        }
        double dg[10] = {}, hdg[10] = {};
        double dxdg = 0.0, dghdg = 0.0;
        for (int i = 0; i < n; ++i) dg[i] = static_cast<double>(gn(i + 1)) - g(i + 1);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) hdg[i] += h[i][j] * dg[j];
            dxdg += dx[i] * dg[i];
        }
        for (int i = 0; i < n; ++i) dghdg += dg[i] * hdg[i];
        // The step is taken before the curvature test, so a stop below still returns the new
        // point.
        x = xn;
        g = gn;
        c0 = cn;
        if (dxdg == 0.0 || dghdg == 0.0) {
            stop_fit("the metric cannot be updated (zero curvature along the step)");
            return;
        }
        // Rank-two update, after which h maps dg onto dx; both divisors were tested above.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) h[i][j] += dx[i] * dx[j] / dxdg - hdg[i] * hdg[j] / dghdg;
    }
}

// Sets the globals nkfo, sinlam and f, which chis and grad read, so they must be filled before
// steep runs.
void coef(int k, int npts, int n) {
    qp::nkfo = std::clamp(npts, 0, qp::N_FIT_POINTS);
    for (int i = 1; i <= qp::nkfo; ++i) {
        qp::sinlam(i) = qp::posi(i, n) * qp::posi(i, n);
        qp::f(i) = qp::scat(i, n);
    }
    fit_vector ab;
    const int m = std::min(qp::nkfo, 9);
    for (int j = 1; j <= m; ++j) ab(j) = static_cast<float>(j);
    steep(ab, 3, 10);
    if (std::abs(ab(3)) <= 1.0e-10f) ab(3) = -1.0e-6f;
    // Element 10 of the fit isn't stored: scattering_factor adds ac(9) as a constant, and ac(10)
    // receives the sum of the amplitudes, the model's value at q = 0.
    for (int j = 1; j <= 9; ++j) qp::ac(j, k, n) = ab(j);
    qp::ac(10, k, n) = ab(1) + ab(3) + ab(5) + ab(7) + ab(9);
}

} // namespace look_scatt
