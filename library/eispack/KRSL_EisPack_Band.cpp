// krsl_eispack: the symmetric band matrix reduced to tridiagonal form by
// scaled plane rotations without square roots (H. R. Schwarz, Numer. Math.
// 12 (1968) 231; EISPACK BANDR), and its driver rsb.
#include <algorithm>
#include <cmath>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;
using detail::need_vectors;

// Turns a symmetric matrix held as its lower band into a tridiagonal one and, through rsb, into
// eigenvalues and optional eigenvectors. The last band column a(i, mb) is the diagonal, and
// element (i, i-k) sits at a(i, mb-k). bandr keeps the matrix as D^1/2 A D^1/2 with D in d, so the
// rotations need no square roots until the end; then d, e and e2 receive the diagonal, the
// subdiagonal and its squares, and a is overwritten. rsb checks the sizes, calls bandr and passes
// e2 to tqlrat, or e and z to tql2.
void bandr(int n, int mb, mat_view<double> a, vec_view<double> d, vec_view<double> e, vec_view<double> e2,
           bool matz, mat_view<double> z) {
    if (n < 1 || mb < 1) return;
    need(a, n, mb);
    need_vectors(n, d, e, e2);
    // The rescaling against underflow uses the precision of double and its
    // square root (the published routine's 2^-64 and 2^-32 are below it).
    constexpr double dmin = 0x1p-52;
    constexpr double dminrt = 0x1p-26;
    // The diagonal scaling matrix of the rotations.
    for (int j = 1; j <= n; ++j) d.u(j) = 1.0;
    if (matz) r8mat_identity(n, z);
    const int m1 = mb - 1;
    if (m1 == 0) {
        // Diagonal already.
        for (int j = 1; j <= n; ++j) {
            d.u(j) = a.u(j, mb);
            e.u(j) = 0.0;
            e2.u(j) = 0.0;
        }
        return;
    }
    if (m1 > 1) {
        for (int k = 1; k <= n - 2; ++k) {
            const int maxr = std::min(m1, n - k);
            for (int r = maxr; r >= 2; --r) {
                const int kr = k + r;
                const int mr = mb - r;
                double g = a.u(kr, mr);
                // The neighbour above, element (k+r-1, k), is copied to column 1, because the
                // chase loop looks there for the partner of g at every step. The slot overwritten
                // belongs to a column already reduced or lies outside the matrix.
                a.u(kr - 1, 1) = a.u(kr - 1, mr + 1);
                int ugl = k;
                // The element g is chased down the band, m1 rows at a time.
                for (int j = kr; j <= n; j += m1) {
                    const int j1 = j - 1;
                    const int j2 = j1 - 1;
                    if (g == 0.0) break;
                    double b1 = a.u(j1, 1) / g;
                    double b2 = b1 * d.u(j1) / d.u(j);
                    const double s2 = 1.0 / (1.0 + b1 * b2);
                    // The form is chosen so that the factor going into d is at least one half.
                    // With both scales 1, a(j1, 1) = 1 and g = 3 give b1 = b2 = 1/3 and s2 = 0.9,
                    // hence form S; with 3 and 1 instead, s2 = 0.1 and form C scales by c2 = 0.9.
                    if (s2 >= 0.5) {
                        // The rotation in the form S.
                        double u = d.u(j1);
                        d.u(j1) = s2 * d.u(j);
                        d.u(j) = s2 * u;
                        const double f1 = 2.0 * a.u(j, m1);
                        const double f2 = b1 * a.u(j, mb);
                        // The new diagonal element of row j waits in u, because the next two
                        // statements still read the old a(j, mb).
                        u = b1 * (f2 - f1) + a.u(j1, mb);
                        a.u(j, m1) = b2 * (b1 * a.u(j, m1) - a.u(j1, mb)) + f2 - a.u(j, m1);
                        a.u(j1, mb) = b2 * (b2 * a.u(j1, mb) + f1) + a.u(j, mb);
                        a.u(j, mb) = u;
                        for (int l = ugl; l <= j2; ++l) {
                            const int i2 = mb - j + l;
                            u = b2 * a.u(j1, i2 + 1) + a.u(j, i2);
                            a.u(j, i2) = -a.u(j1, i2 + 1) + b1 * a.u(j, i2);
                            a.u(j1, i2 + 1) = u;
                        }
                        ugl = j;
                        a.u(j1, 1) = b2 * a.u(j1, 1) + g;
                        if (j != n) {
                            const int maxl = std::min(m1, n - j1);
                            for (int l = 2; l <= maxl; ++l) {
                                const int i1 = j1 + l;
                                const int i2 = mb - l;
                                u = b2 * a.u(i1, i2) + a.u(i1, i2 + 1);
                                a.u(i1, i2 + 1) = -a.u(i1, i2) + b1 * a.u(i1, i2 + 1);
                                a.u(i1, i2) = u;
                            }
                            // The rotation fills element (j+m1, j-1), one place outside the band.
                            // It has no slot in a, so g carries it to the next pass, which removes
                            // it m1 rows further down.
                            const int i1 = j + m1;
                            if (i1 <= n) {
                                g = a.u(i1, 1);
                                a.u(i1, 1) = b1 * a.u(i1, 1);
                            }
                        }
                        if (matz) {
                            for (int l = 1; l <= n; ++l) {
                                u = b2 * z.u(l, j1) + z.u(l, j);
                                z.u(l, j) = -z.u(l, j1) + b1 * z.u(l, j);
                                z.u(l, j1) = u;
                            }
                        }
                    } else {
                        // The rotation in the form C.
                        b1 = g / a.u(j1, 1);
                        b2 = b1 * d.u(j) / d.u(j1);
                        const double c2 = 1.0 - s2;
                        d.u(j1) = c2 * d.u(j1);
                        d.u(j) = c2 * d.u(j);
                        const double f1 = 2.0 * a.u(j, m1);
                        const double f2 = b1 * a.u(j1, mb);
                        a.u(j, m1) = -b2 * (b1 * a.u(j, m1) - a.u(j, mb)) - f2 + a.u(j, m1);
                        a.u(j1, mb) = b2 * (b2 * a.u(j, mb) + f1) + a.u(j1, mb);
                        a.u(j, mb) = b1 * (f2 - f1) + a.u(j, mb);
                        for (int l = ugl; l <= j2; ++l) {
                            const int i2 = mb - j + l;
                            const double u = a.u(j1, i2 + 1) + b2 * a.u(j, i2);
                            a.u(j, i2) = -b1 * a.u(j1, i2 + 1) + a.u(j, i2);
                            a.u(j1, i2 + 1) = u;
                        }
                        ugl = j;
                        a.u(j1, 1) = a.u(j1, 1) + b2 * g;
                        if (j != n) {
                            const int maxl = std::min(m1, n - j1);
                            for (int l = 2; l <= maxl; ++l) {
                                const int i1 = j1 + l;
                                const int i2 = mb - l;
                                const double u = a.u(i1, i2) + b2 * a.u(i1, i2 + 1);
                                a.u(i1, i2 + 1) = -b1 * a.u(i1, i2) + a.u(i1, i2 + 1);
                                a.u(i1, i2) = u;
                            }
                            const int i1 = j + m1;
                            // a(i1, 1) itself stays unchanged in this form: what would be mixed
                            // into it lies outside the band and is zero.
                            if (i1 <= n) g = b2 * a.u(i1, 1);
                        }
                        if (matz) {
                            for (int l = 1; l <= n; ++l) {
                                const double u = z.u(l, j1) + b2 * z.u(l, j);
                                z.u(l, j) = -b1 * z.u(l, j1) + z.u(l, j);
                                z.u(l, j1) = u;
                            }
                        }
                    }
                }
            }
            // The rotations can only shrink d, by up to about one half each time, so its size is
            // checked once in 64 columns.
            if (k % 64 != 0) continue;
            // Rescaling against underflow.
            for (int j = k; j <= n; ++j) {
                if (d.u(j) >= dmin) continue;
                // Row and column j shrink by 2^-26 and their common diagonal element by 2^-52,
                // while d(j) grows by 2^52. The products sqrt(d(i)) a(i, j) sqrt(d(j)), which are
                // the real matrix, therefore stay the same.
                for (int l = std::max(1, mb + 1 - j); l <= m1; ++l) a.u(j, l) *= dminrt;
                if (j != n) {
                    const int maxl = std::min(m1, n - j);
                    for (int l = 1; l <= maxl; ++l) a.u(j + l, mb - l) *= dminrt;
                }
                if (matz)
                    for (int l = 1; l <= n; ++l) z.u(l, j) *= dminrt;
                a.u(j, mb) *= dmin;
                d.u(j) /= dmin;
            }
        }
    }
    // The square roots of the scaling matrix.
    for (int j = 2; j <= n; ++j) e.u(j) = std::sqrt(d.u(j));
    if (matz)
        for (int k = 2; k <= n; ++k)
            for (int j = 1; j <= n; ++j) z.u(j, k) *= e.u(k);
    double u = 1.0;
    for (int j = 2; j <= n; ++j) {
        // u holds the root for row j-1, since e(j-1) has by now been replaced by a subdiagonal
        // element.
        a.u(j, m1) = u * e.u(j) * a.u(j, m1);
        u = e.u(j);
        e2.u(j) = a.u(j, m1) * a.u(j, m1);
        a.u(j, mb) = d.u(j) * a.u(j, mb);
        d.u(j) = a.u(j, mb);
        e.u(j) = a.u(j, m1);
    }
    d.u(1) = a.u(1, mb);
    e.u(1) = 0.0;
    e2.u(1) = 0.0;
}

// Eigenvalues go to w and, with matz, eigenvectors to z, where the QL step continues from the
// rotations that bandr accumulated. a is destroyed. A bad mb gives ierr = 12 * n before any work
// is done; otherwise ierr is what the QL routine returns.
void rsb(int n, int mb, mat_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    if (mb <= 0) {
        ierr = 12 * n;
        set_err_eispack(" RSB - Fatal error!: MB <= 0");
        return;
    }
    if (n < mb) {
        ierr = 12 * n;
        set_err_eispack(" RSB - Fatal error!: N < MB");
        return;
    }
    krsl_text_records::array1<double> fv1("fv1", 1, n), fv2("fv2", 1, n);
    bandr(n, mb, a, w, fv1, fv2, matz, z);
    if (!matz) {
        tqlrat(n, w, fv2, ierr);
        if (ierr != 0) set_err_eispack(" RSB - Fatal error!: Error return from TQLRAT");
    } else {
        tql2(n, w, fv1, z, ierr);
        if (ierr != 0) set_err_eispack(" RSB - Fatal error!: Error return from TQL2");
    }
}

} // namespace krsl_eispack
