// krsl_math_general: linear interpolation, cubic splines, smoothing,
// points on a segment, polynomial least squares and the median.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "math/KRSL_Math_General_Basic.h"

namespace krsl_math_general {

namespace {
// x**k for an integer k >= 0 by binary powering (the usual evaluation of an
// integer power: repeated squaring, the odd bits multiplied in ascending order).
float powi(float x, int k) {
    // For k = 5 (binary 101) y starts as x, the squarings turn x into x^2 and then x^4, and only
    // the x^4 step multiplies, giving x * x^4. For k = 0 the loop never runs and the result is 1,
    // even for x = 0.
    unsigned n = static_cast<unsigned>(k);
    float y = (n % 2u) ? x : 1.0f;
    while (n >>= 1) {
        x = x * x;
        if (n % 2u) y = y * x;
    }
    return y;
}
} // namespace

// ---- linear interpolation ------------------------------------------------------------

void linear_interpolation(cvec_view<float> x, cvec_view<float> y, float xi, float& yi) {
    const long n = x.size();
    // An empty table gives 0 and a single point gives its own ordinate, since neither has a
    // segment to interpolate on.
    if (n < 1) { yi = 0.0f; return; }
    if (n == 1) { yi = y(1); return; }
    int i = locate_r(x, static_cast<int>(n), xi);
    if (i >= n) {
        // At the last abscissa its ordinate; beyond it the last segment is
        // extended, as the first one is below x(1).
        if (xi == x(n)) { yi = y(n); return; }
        // Step back one position so that x(i + 1) and y(i + 1) stay inside the table.
        i = static_cast<int>(n - 1);
    }
    // The two abscissae of the segment must differ, as their difference is the divisor. With
    // points (1, 10) and (3, 20), xi = 2 gives 10 + 1 * (10 / 2) = 15, and xi = 5 extends the same
    // line to 30.
    yi = y(i) + (xi - x(i)) * ((y(i + 1) - y(i)) / (x(i + 1) - x(i)));
}

// ---- cubic splines (Press et al., Numerical Recipes, 1992, spline/splint) ---------------

namespace {
// Tridiagonal sweep of the spline; the ends are given by their first row
// (y2(1), u(1)) and the last (qn, un), or the chord-slope end.
void spline_sweep(cvec_view<float> x, cvec_view<float> y, long n, float y2_1, float u_1, float qn, float un,
                  vec_view<float> y2, bool chord_end = false) {
    // One extra entry lets u be indexed from 1 like the views; entry 0 is not used.
    std::vector<float> u(static_cast<std::size_t>(n) + 1, 0.0f);
    y2(1) = y2_1;
    u[1] = u_1;
    // Forward elimination. y2 temporarily holds the factor that links row i to row i + 1 and u the
    // reduced right side, so row i - 1 must be finished first. With n = 2 there is no interior row
    // and the loop is skipped.
    for (long i = 2; i <= n - 1; ++i) {
        // Example with x = 1, 2, 3, y = 0, 1, 0 and both ends natural: sig = 0.5, p = 2, y2(2) =
        // -0.25 and u[2] = -3. The back substitution then leaves second derivatives 0, -3, 0.
        const float sig = (x(i) - x(i - 1)) / (x(i + 1) - x(i - 1));
        const float p = sig * y2(i - 1) + 2.0f;
        y2(i) = (sig - 1.0f) / p;
        u[static_cast<std::size_t>(i)] =
            ((((y(i + 1) - y(i)) / (x(i + 1) - x(i)) - (y(i) - y(i - 1)) / (x(i) - x(i - 1))) * 6.0f) /
                 (x(i + 1) - x(i - 1)) -
             sig * u[static_cast<std::size_t>(i - 1)]) /
            p;
    }
    const float u_last = u[static_cast<std::size_t>(n - 1)];
    // The chord-slope end as -0.5 u(n-1) / (0.5 y2(n-1) + 1), which keeps the
    // sign of a zero u(n-1) (0 - 0.5 u(n-1) would not).
    y2(n) = chord_end ? -0.5f * u_last / (0.5f * y2(n - 1) + 1.0f) : (un - qn * u_last) / (qn * y2(n - 1) + 1.0f);
    // Back substitution replaces the factors in y2 by the second derivatives. It must run
    // downwards, because y2(k) needs the final y2(k + 1).
    for (long k = n - 1; k >= 1; --k) y2(k) = y2(k) * y2(k + 1) + u[static_cast<std::size_t>(k)];
}
} // namespace

void spline(cvec_view<float> x, cvec_view<float> y, int n, float yp1, float ypn, vec_view<float> y2) {
    // With no points y2 is left untouched.
    if (n < 1) return;
    if (n == 1) { y2(1) = 0.0f; return; }
    float y2_1 = 0.0f, u_1 = 0.0f, qn = 0.0f, un = 0.0f;
    // An end slope above 1e30 asks for a natural end: the zeros set above stay and the second
    // derivative is 0 there. Otherwise the curve is made to leave x(1) with slope yp1. The negated
    // test sends a NaN slope into this branch, so it shows up in the result.
    if (!(yp1 > 1.0e30f)) {
        y2_1 = -0.5f;
        u_1 = (3.0f / (x(2) - x(1))) * ((y(2) - y(1)) / (x(2) - x(1)) - yp1);
    }
    // Same convention at the far end; qn and un become the last row of the system.
    if (!(ypn > 1.0e30f)) {
        qn = 0.5f;
        un = (3.0f / (x(n) - x(n - 1))) * (ypn - (y(n) - y(n - 1)) / (x(n) - x(n - 1)));
    }
    spline_sweep(x, y, n, y2_1, u_1, qn, un, y2);
}

void second_derivative(cvec_view<float> x, cvec_view<float> y, int n, vec_view<float> d2y) {
    if (n < 1) return;
    if (n == 1) { d2y(1) = 0.0f; return; }
    // These are the values spline would compute if the end slopes equalled the slopes of the first
    // and last chords, because the difference of chord and end slope, and with it u_1 and un, is
    // then zero.
    spline_sweep(x, y, n, -0.5f, 0.0f, 0.5f, 0.0f, d2y, true);
}

void splint(cvec_view<float> xa, cvec_view<float> ya, cvec_view<float> y2a, int n, float x, float& y) {
    if (n < 1) { y = 0.0f; return; }
    if (n == 1) { y = ya(1); return; }
    // Bisection for neighbouring knots around x; xa must ascend. An x outside the table ends in
    // the first or last interval, whose cubic is then extended. For knots 1, 2, 3, 4 and x = 2.5,
    // lo becomes 2, then hi becomes 3.
    long lo = 1, hi = n;
    while (hi - lo > 1) {
        const long k = (hi + lo) / 2;
        if (xa(k) > x)
            hi = k;
        else
            lo = k;
    }
    const float h = xa(hi) - xa(lo);
    // a and b are the weights of the two knots and add up to 1. At a knot one is 1 and the other
    // 0, so both cubic terms vanish and the curve passes through the data.
    const float a = (xa(hi) - x) / h;
    const float b = (x - xa(lo)) / h;
    // Halfway between knots with h = 2, a = b = 0.5 and the cubic part is -0.25 * (y2a(lo) +
    // y2a(hi)), added to the mean of the two ordinates.
    y = ya(lo) * a + ya(hi) * b + h * h * ((a * a * a - a) * y2a(lo) + (b * b * b - b) * y2a(hi)) / 6.0f;
}

void first_derivative(cvec_view<float> x, cvec_view<float> y, int n, cvec_view<float> d2y, vec_view<float> d1y) {
    // A slope needs two points: a single point gets 0 and an empty table writes nothing.
    if (n < 2) {
        if (n == 1) d1y(1) = 0.0f;
        return;
    }
    float h = 0.0f;
    for (long i = 1; i <= n; ++i) {
        // The last point has no following interval and reuses the h of the one before it, so h has
        // to live outside the loop.
        if (i < n) h = x(i + 1) - x(i);
        const float c = 0.5f * h;
        float ym = 0.0f, yp = 0.0f;
        // Central difference on the spline itself, half a step to each side, so d2y must belong to
        // this same table. At the first point the left probe lies below x(1), and at the last the
        // right one lies beyond x(n); splint extends the end cubics for them.
        splint(x, y, d2y, n, x(i) - c, ym);
        splint(x, y, d2y, n, x(i) + c, yp);
        d1y(i) = (yp - ym) / h;
    }
}

// ---- smoothing ------------------------------------------------------------------------

namespace {
// One pass of the (1, 5, 10, 0, 10, 5, 1) weights from y into out (n >= 6).
void smoothing_pass(const std::vector<float>& y, std::vector<float>& out, long n) {
    auto v = [&](long k) { return y[static_cast<std::size_t>(k)]; };
    // The weights add up to 32 and 0.03125 is 1/32, so a constant series is unchanged. The point
    // itself has weight 0. With n = 6 this loop is empty and the six end formulas below fill all
    // of out.
    for (long k = 4; k <= n - 3; ++k)
        out[static_cast<std::size_t>(k)] =
            (v(k - 3) + v(k + 3) + 5.0f * (v(k - 2) + v(k + 2)) + 10.0f * (v(k - 1) + v(k + 1))) * 0.03125f;
    // Near the ends the neighbours that do not exist are dropped and the divisor is the sum of the
    // weights left: 16 here, 26 for the second point and 31 for the third.
    out[1] = (10.0f * v(2) + 5.0f * v(3) + v(4)) * 0.0625f;
    out[2] = (10.0f * (v(1) + v(3)) + 5.0f * v(4) + v(5)) / 26.0f;
    out[3] = (10.0f * (v(2) + v(4)) + 5.0f * (v(1) + v(5)) + v(6)) / 31.0f;
    // Mirror image of the first three formulas for the last three points.
    out[static_cast<std::size_t>(n - 2)] =
        (10.0f * (v(n - 1) + v(n - 3)) + 5.0f * (v(n) + v(n - 4)) + v(n - 5)) / 31.0f;
    out[static_cast<std::size_t>(n - 1)] = (10.0f * (v(n) + v(n - 2)) + 5.0f * v(n - 3) + v(n - 4)) / 26.0f;
    out[static_cast<std::size_t>(n)] = (10.0f * v(n - 1) + 5.0f * v(n - 2) + v(n - 3)) * 0.0625f;
}

void smooth_into(cvec_view<float> y, long n, int niter, vec_view<float> dest) {
    // Without passes or points dest is not written at all.
    if (niter <= 0 || n < 1) return;
    std::vector<float> cur(static_cast<std::size_t>(n) + 1, 0.0f), next(cur.size(), 0.0f);
    // Working on a copy lets y and dest be the same storage, as in the in-place smoothingvec.
    for (long k = 1; k <= n; ++k) cur[static_cast<std::size_t>(k)] = y(k);
    // Series shorter than 6 points reach dest unsmoothed, because the end formulas read up to six
    // values.
    if (n >= 6) {
        for (int it = 0; it < niter; ++it) {
            smoothing_pass(cur, next, n);
            // After the swap cur holds the newest pass, so it is the right one to copy out for any
            // niter.
            std::swap(cur, next);
        }
    }
    for (long k = 1; k <= n; ++k) dest(k) = cur[static_cast<std::size_t>(k)];
}
} // namespace

void smoothingvec(vec_view<float> y, int n, int niter) { smooth_into(y, n, niter, y); }
void smoothingvec(vec_view<float> y, int n, int niter, vec_view<float> ys) { smooth_into(y, n, niter, ys); }

// ---- points on a segment -----------------------------------------------------------------

void points_in_line2d(cvec_view<float> x1, cvec_view<float> xn, int n, mat_view<float> xp) {
    // Clear the whole matrix first, so that the early returns below leave zeros. Column k receives
    // point k, abscissa in row 1 and ordinate in row 2.
    for (long j = 1; j <= xp.cols(); ++j)
        for (long i = 1; i <= xp.rows(); ++i) xp(i, j) = 0.0f;
    if (n < 2) return;
    const float dx = xn(1) - x1(1), dy = xn(2) - x1(2);
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len <= 1.0e-4f) return;
    // The end points are copied rather than computed, so they carry no rounding.
    xp(1, 1) = x1(1);
    xp(2, 1) = x1(2);
    xp(1, n) = xn(1);
    xp(2, n) = xn(2);
    if (n == 2) return;
    const float nm1 = static_cast<float>(n - 1);
    // Nearly horizontal segment: the ordinate is held at x1(2) and each abscissa is built on the
    // previous column, so k must ascend. From 0 to 3 with n = 4 the step is 1, giving 0, 1, 2, 3.
    if (std::fabs(dy) <= 1.0e-4f) {
        const float step = std::fabs(dx) / nm1;
        for (long k = 2; k <= n - 1; ++k) {
            xp(1, k) = xn(1) > x1(1) ? xp(1, k - 1) + step : xp(1, k - 1) - step;
            xp(2, k) = x1(2);
        }
    } else if (std::fabs(dx) <= 1.0e-4f) {
        // A nearly vertical segment is handled apart because the general case divides by dx.
        const float step = std::fabs(dy) / nm1;
        for (long k = 2; k <= n - 1; ++k) {
            xp(1, k) = x1(1);
            xp(2, k) = xn(2) > x1(2) ? xp(2, k - 1) + step : xp(2, k - 1) - step;
        }
    } else {
        // The point at distance t L from x1 on the line y = s x + b: the root
        // of (s^2 + 1) X^2 + B X + C = 0 that lies between the end abscissae.
        const float s = dy / dx;
        const float b = x1(2) - s * x1(1);
        const float a = s * s + 1.0f;
        const float bq = 2.0f * ((b - x1(2)) * s - x1(1));
        for (long k = 2; k <= n - 1; ++k) {
            const float t = static_cast<float>(k - 1) / nm1;
            // Example from (0, 0) to (3, 4) with n = 3: a = 25/9, bq = 0, t = 0.5 and c = -6.25,
            // so the roots are 1.5 and -1.5; 1.5 is kept and the point is (1.5, 2).
            const float c = x1(1) * x1(1) + (b - x1(2)) * (b - x1(2)) - len * len * (t * t);
            const float disc = std::sqrt(bq * bq - 4.0f * a * c);
            const float rp = (disc - bq) / (2.0f * a);
            const float rm = -(disc + bq) / (2.0f * a);
            // The roots lie on either side of x1(1). When the segment runs towards smaller
            // abscissae the test fails and the smaller root rm is taken.
            xp(1, k) = (x1(1) <= rp && rp <= xn(1)) ? rp : rm;
            xp(2, k) = xp(1, k) * s + b;
        }
    }
}

// ---- polynomial least squares ---------------------------------------------------------------

krsl_text_records::array1<float> polynomial_fit(cvec_view<float> x, cvec_view<float> y, int npoints, int m) {
    krsl_text_records::array1<float> c("polynomial_fit", 0, m < 0 ? -1 : m, 0.0f);
    // m+1 coefficients need at least m+1 points.
    if (m < 0 || npoints < m + 1) return c;
    const long order = m + 1;
    // s[k] collects the sums of x^k and t[k] those of x^k * y. s[0] is left at zero, since the
    // matrix takes npoints in its place.
    std::vector<float> s(static_cast<std::size_t>(2 * m) + 1, 0.0f), t(static_cast<std::size_t>(m) + 1, 0.0f);
    for (long j = 1; j <= npoints; ++j) {
        t[0] = t[0] + y(j);
        for (int k = 1; k <= 2 * m; ++k) s[static_cast<std::size_t>(k)] = s[static_cast<std::size_t>(k)] + powi(x(j), k);
        for (int k = 1; k <= m; ++k) t[static_cast<std::size_t>(k)] = t[static_cast<std::size_t>(k)] + powi(x(j), k) * y(j);
    }
    std::vector<float> nm(static_cast<std::size_t>(order * order), 0.0f);
    auto nmat = [&](long i, long j) -> float& { return nm[static_cast<std::size_t>(i + order * j)]; };
    // Entry (i, j) depends only on i + j, so the matrix is symmetric. For points (0, 1), (1, 3),
    // (2, 5) and m = 1 it is (3 3; 3 5) with t = (9, 13).
    for (long j = 0; j <= m; ++j)
        for (long i = 0; i <= m; ++i) nmat(i, j) = (i + j == 0) ? static_cast<float>(npoints) : s[static_cast<std::size_t>(i + j)];
    // Gaussian elimination without pivoting (the normal matrix is positive
    // definite for m+1 distinct abscissae); a zero pivot means a singular
    // matrix, and the coefficients are then left zero.
    for (long p = 0; p <= m - 1; ++p) {
        if (nmat(p, p) == 0.0f) return c;
        for (long r = p + 1; r <= m; ++r) {
            // f is taken before the row is changed, because the step k = p overwrites nmat(r, p).
            // The same multiple goes to t to keep the equations equivalent. In the example f = 1,
            // leaving 2 as the last pivot and t[1] = 4.
            const float f = nmat(r, p) / nmat(p, p);
            for (long k = p; k <= m; ++k) nmat(r, k) = nmat(r, k) - f * nmat(p, k);
            t[static_cast<std::size_t>(r)] = t[static_cast<std::size_t>(r)] - f * t[static_cast<std::size_t>(p)];
        }
    }
    // The elimination loop stops before the last pivot, so that one is tested here.
    if (nmat(m, m) == 0.0f) return c;
    std::vector<float> coef(static_cast<std::size_t>(order), 0.0f);
    coef[static_cast<std::size_t>(m)] = t[static_cast<std::size_t>(m)] / nmat(m, m);
    // Solve from the highest power down, as row i needs the coefficients above it. The example
    // gives 4 / 2 = 2 and then (9 - 3 * 2) / 3 = 1, that is y = 1 + 2x.
    for (long i = m - 1; i >= 0; --i) {
        float sum = 0.0f;
        for (long k = i + 1; k <= m; ++k) sum = sum + nmat(i, k) * coef[static_cast<std::size_t>(k)];
        coef[static_cast<std::size_t>(i)] = (t[static_cast<std::size_t>(i)] - sum) / nmat(i, i);
    }
    for (long k = 0; k <= m; ++k) c(k) = coef[static_cast<std::size_t>(k)];
    return c;
}

// ---- median ------------------------------------------------------------------------------

void am_median(vec_view<float> x, int n, float& xmed) {
    // Lists of one or two values are answered directly; longer ones are partially reordered in
    // place, so the caller's x changes.
    if (n < 1) { xmed = 0.0f; return; }
    if (n == 1) { xmed = x(1); return; }
    if (n == 2) { xmed = 0.5f * (x(1) + x(2)); return; }
    // For odd n, h1 is the middle position (n = 5: 3); for even n, h and h1 are the two middle
    // ones (n = 4: 2 and 3).
    const long h = n / 2, h1 = h + 1;
    const bool odd = (n % 2) != 0;
    long lo = 1, hi = n;
    // The loop narrows [lo, hi] at every pass for ordered values; the bound
    // only guards against values that do not order (NaN).
    for (long pass = 0; pass < 4L * n + 64; ++pass) {
        const long mid = (lo + hi) / 2;
        const float xl = x(lo), xh = x(hi);
        // Median of the first, middle and last value of the interval, which avoids a poor split on
        // ordered data. For 9, 1, 5 it is max(5, min(1, 9)) = 5.
        const float key = std::max(std::min(xl, xh), std::min(x(mid), std::max(xl, xh)));
        long i = lo, j = hi;
        // Partition around key: afterwards, for ordered values, nothing in lo..j exceeds key and
        // nothing in i..hi is below it. The indices end crossed by one, or equal on an element
        // that matches key.
        do {
            while (i < hi && x(i) < key) ++i;
            while (j > lo && x(j) > key) --j;
            if (i < j) {
                std::swap(x(i), x(j));
                ++i;
                --j;
            } else {
                break;
            }
        } while (i <= j);
        if (!odd) {
            // The split falls exactly between the two middle positions, so the median is the mean
            // of the largest lower and the smallest upper value.
            if (j == h && i == h1) {
                float xmax = x(1), xmin = x(n);
                for (long k = lo; k <= j; ++k) xmax = std::max(xmax, x(k));
                for (long k = i; k <= hi; ++k) xmin = std::min(xmin, x(k));
                xmed = 0.5f * (xmin + xmax);
                return;
            }
            // Keep only the side that still contains the middle positions.
            if (j < h) lo = i;
            if (i > h1) hi = j;
            // Both indices stopped on one middle position, which now holds its final value; the
            // interval is cut there, and the other middle value remains to be found.
            if (i == j) {
                if (i == h) lo = h;
                if (j == h1) hi = h1;
            }
        } else {
            if (j < h1) lo = i;
            if (i > h1) hi = j;
            if (i == j && i == h1) { xmed = key; return; }
        }
        // One or two values are left, which the code after the loop settles.
        if (!(lo < hi - 1)) break;
    }
    if (!odd) {
        xmed = 0.5f * (x(h) + x(h1));
    } else {
        // The middle position is one of the last two, so they must be in order before it is read.
        if (x(lo) > x(hi)) std::swap(x(lo), x(hi));
        xmed = x(h1);
    }
}

} // namespace krsl_math_general
