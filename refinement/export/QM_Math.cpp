// qm_math: range test, moment components, operators, Fourier smoothing
// (see QM_Math.h).
#include "export/QM_Math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "math/KRSL_Math_General.h"
#include "io/QM_InOut.h"

namespace qm_math {

namespace ktr = krsl_text_records;
namespace m3d = krsl_math_3d;
namespace mg = krsl_math_general;

namespace {

// Turns polar moments into components along other axes, applies operators and setting changes to
// positions, and smooths a profile by damping its Fourier coefficients. Both moment routines start
// from polar_moment and differ in how they leave its orthonormal frame. The smoothing is layered:
// smooft pads and damps, realft treats the real values as half as many complex ones, and four1
// transforms those. These three overwrite the caller's array, indexed from 1, and hold nothing
// between calls.
constexpr double pi = 3.141592653589793;
constexpr double two_pi = 6.28318530717959;

// The moment in the orthonormal frame of its polar angles.
m3d::vec3_sp polar_moment(float m, float phi, float theta) {
    const float st = mg::sind_sp(theta);
    return m3d::vec3_sp{m * st * mg::cosd_sp(phi), m * st * mg::sind_sp(phi), m * mg::cosd_sp(theta)};
}

} // namespace

bool belong(float x, float a, float b) { return a <= x && x <= b; }

// Solves c1 = u1 + u2 cos gamma, c2 = u2 sin gamma, so gamma must not be a multiple of 180. With
// gamma = 120 and c = (0, 1, 0), u = (0.577, 1.155, 0).
void spherx_gam(float m, float phi, float theta, float gamma, m3d::vec3_sp& u) {
    const m3d::vec3_sp c = polar_moment(m, phi, theta);
    const float sg = mg::sind_sp(gamma);
    u(1) = c(1) - c(2) * mg::cosd_sp(gamma) / sg;
    u(2) = c(2) / sg;
    u(3) = c(3);
}

void spherx_mat(float m, float phi, float theta, const m3d::mat3_sp& t, const m3d::vec3_sp& s, m3d::vec3_sp& u) {
    const m3d::vec3_sp tc = m3d::matvec(t, polar_moment(m, phi, theta));
    for (int i = 1; i <= 3; ++i) u(i) = s(i) * tc(i);
}

void apsym(const m3d::mat3_sp& r, const m3d::vec3_sp& x, m3d::vec3_sp& xp, const m3d::vec3_sp& tr, int n) {
    // The product is complete before xp is written, so xp may be the same vector as x.
    const m3d::vec3_sp rx = m3d::matvec(r, x);
    const float fn = static_cast<float>(n);
    for (int i = 1; i <= 3; ++i) xp(i) = rx(i) + fn * tr(i);
}

void change_setting(const m3d::mat3_sp& mt, const m3d::vec3_sp& org, m3d::vec3_sp& x) {
    m3d::vec3_sp d;
    // The origin is subtracted before the matrix acts, so org is expressed in the old setting.
    for (int i = 1; i <= 3; ++i) d(i) = x(i) - org(i);
    x = m3d::matvec(m3d::transpose(mt), d);
}

void four1(ktr::array1<float>& d, int nn, int isign) {
    const int n = 2 * nn;
    // Bit-reversal reordering of the pairs.
    int j = 1;
    // i and j index real parts, hence the step of 2; j > i swaps each pair once. For nn = 4 only
    // d(3), d(4) and d(5), d(6) change places.
    for (int i = 1; i < n; i += 2) {
        if (j > i) {
            std::swap(d(j), d(i));
            std::swap(d(j + 1), d(i + 1));
        }
        int m = nn;
        // Adds one to the reversed counter: the carry runs from the highest bit downwards.
        while (m >= 2 && j > m) {
            j -= m;
            m /= 2;
        }
        j += m;
    }
    // Danielson-Lanczos passes.
    int mmax = 2;
    while (n > mmax) {
        const int istep = 2 * mmax;
        const double theta = two_pi / static_cast<double>(isign * mmax);
        const double wtemp = std::sin(0.5 * theta);
        // Equals cos(theta) - 1, written with the half angle to keep its digits when theta is
        // small.
        const double wpr = -2.0 * wtemp * wtemp;
        const double wpi = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int m = 1; m < mmax; m += 2) {
            const float wrs = static_cast<float>(wr), wis = static_cast<float>(wi);
            for (int i = m; i <= n; i += istep) {
                const int k = i + mmax;
                const float tempr = wrs * d(k) - wis * d(k + 1);
                const float tempi = wrs * d(k + 1) + wis * d(k);
                d(k) = d(i) - tempr;
                d(k + 1) = d(i + 1) - tempi;
                d(i) += tempr;
                d(i + 1) += tempi;
            }
            // The old wr is kept because the wi update still needs it.
            const double wt = wr;
            wr = wt * wpr - wi * wpi + wr;
            wi = wi * wpr + wt * wpi + wi;
        }
        mmax = istep;
    }
}

void realft(ktr::array1<float>& d, int n, int isign) {
    const float c1 = 0.5f;
    float c2 = 0.5f;
    const int half = n / 2;
    double theta = half > 0 ? pi / static_cast<double>(half) : 0.0;
    if (isign == 1) {
        c2 = -0.5f;
        // Forward, the complex transform comes first and the loop below separates its result; the
        // inverse recombines first and calls four1 last.
        four1(d, half, 1);
    } else {
        theta = -theta;
    }
    const double wtemp = std::sin(0.5 * theta);
    const double wpr = -2.0 * wtemp * wtemp;
    const double wpi = std::sin(theta);
    double wr = 1.0 + wpr;
    double wi = wpi;
    const int n2p3 = n + 3;
    // Coefficients k and n/2 - k are handled together, starting at k = 1. For n = 8, d(3), d(4)
    // pair with d(7), d(8); the middle pair d(5), d(6) needs no change.
    for (int i = 2; i <= n / 4; ++i) {
        const int i1 = 2 * i - 1, i2 = i1 + 1, i3 = n2p3 - i2, i4 = i3 + 1;
        const float wrs = static_cast<float>(wr), wis = static_cast<float>(wi);
        const float h1r = c1 * (d(i1) + d(i3));
        const float h1i = c1 * (d(i2) - d(i4));
        const float h2r = -c2 * (d(i2) + d(i4));
        const float h2i = c2 * (d(i1) - d(i3));
        d(i1) = h1r + wrs * h2r - wis * h2i;
        d(i2) = h1i + wrs * h2i + wis * h2r;
        d(i3) = h1r - wrs * h2r + wis * h2i;
        d(i4) = -h1i + wrs * h2i + wis * h2r;
        const double wt = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + wt * wpi + wi;
    }
    const float h1r = d(1);
    if (isign == 1) {
        // F_0 and F_(n/2) are both real, so they share the first pair. d(2) is used even when n =
        // 1.
        d(1) = h1r + d(2);
        d(2) = h1r - d(2);
    } else {
        d(1) = c1 * (h1r + d(2));
        d(2) = c1 * (h1r - d(2));
        four1(d, half, -1);
    }
}

void smooft(ktr::array1<float>& y, int n, float pts, int capacity) {
    const float nmin_real = static_cast<float>(n) + 2.0f * pts;
    // Truncation toward zero; a window too large for an integer gives a
    // length no capacity holds.
    const std::int64_t nmin = std::isfinite(nmin_real) && std::fabs(nmin_real) < 4.0e18f
                                  ? static_cast<std::int64_t>(nmin_real)
                                  : std::int64_t{1} << 62;
    // With n = 100 and pts = 10, nmin is 120 and m becomes 128. 64 bits let the doubling reach
    // 2^62 without overflow.
    std::int64_t m = 2;
    while (m < nmin) m *= 2;
    if (m > capacity) quelmark_inout::stop_cond("=> Too many points for Fourier filtering!", 1);
    const int mm = static_cast<int>(m);
    const float cnst = (pts / static_cast<float>(mm)) * (pts / static_cast<float>(mm));
    for (int k = n + 1; k <= mm; ++k) y(k) = 0.0f;
    const int l = mm / 2;
    const float fl = static_cast<float>(l);
    realft(y, l, 1);
    y(1) /= fl;
    float fac = 1.0f;
    for (int j = 1; j <= l - 1; ++j) {
        // The factor falls as j grows, so once it vanishes the rest are zeroed directly. With pts
        // = 10 and mm = 128 it is 0 from j = 13.
        if (std::fabs(fac) <= 1.0e-8f) {
            y(2 * j + 1) = 0.0f;
            y(2 * j + 2) = 0.0f;
            continue;
        }
        // Squared in 64 bits, since j * j exceeds a 32-bit int from j = 46341.
        const float jj = static_cast<float>(static_cast<std::int64_t>(j) * j);
        fac = std::max(0.0f, (1.0f - cnst * jj) / fl);
        y(2 * j + 1) *= fac;
        y(2 * j + 2) *= fac;
    }
    // The same damping at j = mm / 2, where cnst * j * j is pts * pts / 4; it is 0 once pts
    // reaches 2.
    y(2) *= std::max(0.0f, (1.0f - 0.25f * pts * pts) / fl);
    realft(y, l, -1);
}

} // namespace qm_math
