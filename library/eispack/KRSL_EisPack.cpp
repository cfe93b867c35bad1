// krsl_eispack: the error state and the numerical utilities that every
// eigen-solver of the module calls (EISPACK PYTHAG, CDIV, CSROOT).
#include <cmath>
#include <limits>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

void set_err_eispack(std::string_view message) {
    krsl_text_records::set_error_pair(err_eispack, err_eispack_mess, message);
}

// Moler and Morrison (1983): p converges cubically to sqrt(a^2 + b^2) while
// r = (q/p)^2 goes to 0; the loop ends when 4 + r no longer differs from 4.
// Nothing larger than the result is formed, and no square root is taken.
// An argument that is not a number, or two infinite ones (whose ratio is
// not a number), would keep r a NaN for ever: such arguments give NaN at
// once.  One infinite argument gives r = 0 and so infinity.
double pythag(double a, double b) {
    if (std::isnan(a) || std::isnan(b) || (std::isinf(a) && std::isinf(b)))
        return std::numeric_limits<double>::quiet_NaN();
    double p = std::fmax(std::fabs(a), std::fabs(b));
    if (p == 0.0) return 0.0;
    const double q = std::fmin(std::fabs(a), std::fabs(b)) / p;
    double r = q * q;
    for (;;) {
        const double t = 4.0 + r;
        if (t == 4.0) break;
        const double s = r / t;
        const double u = 1.0 + 2.0 * s;
        p = u * p;
        const double v = s / u;
        r = v * v * r;
    }
    return p;
}

void cdiv(double ar, double ai, double br, double bi, double& cr, double& ci) {
    const double s = std::fabs(br) + std::fabs(bi);
    const double ars = ar / s, ais = ai / s, brs = br / s, bis = bi / s;
    const double d = brs * brs + bis * bis;
    cr = (ars * brs + ais * bis) / d;
    ci = (ais * brs - ars * bis) / d;
}

void csroot(double xr, double xi, double& yr, double& yi) {
    const double tr = xr, ti = xi;
    double s = std::sqrt(0.5 * (pythag(tr, ti) + std::fabs(tr)));
    if (tr >= 0.0) yr = s;
    if (ti < 0.0) s = -s;
    if (tr <= 0.0) yi = s;
    if (tr < 0.0) yr = 0.5 * (ti / yi);
    else if (tr > 0.0) yi = 0.5 * (ti / yr);
}

void r8mat_identity(int n, mat_view<double> a) {
    if (n < 1) return;
    detail::need(a, n, n);
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) a.u(i, j) = 0.0;
    for (long i = 1; i <= n; ++i) a.u(i, i) = 1.0;
}

} // namespace krsl_eispack
