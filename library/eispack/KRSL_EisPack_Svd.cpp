// krsl_eispack: the singular value decomposition of a real rectangular
// matrix by Householder bidiagonalisation and the implicitly shifted QR
// algorithm on the bidiagonal form (Golub and Reinsch, Numer. Math. 14
// (1970) 403; Handbook I/10): EISPACK SVD, and MINFIT, which returns U^T B
// for right-hand sides B instead of U (the least-squares form).
#include <algorithm>
#include <cmath>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::array1;
using detail::need;
using detail::sign;

namespace {

// Householder reduction of the leading m x n block of u to upper
// bidiagonal form: the diagonal in w, the superdiagonal in rv1 (rv1(1) = 0),
// the reflections left in u.  column_step(i, h) is called after the column
// reflection of step i has been applied to the matrix (MINFIT applies it to
// the right-hand sides there).  Returns the largest |w(i)| + |rv1(i)|.
template <class ColumnStep>
double bidiagonalize(int m, int n, mat_view<double> u, vec_view<double> w, vec_view<double> rv1,
                     ColumnStep column_step) {
    double g = 0.0, scale = 0.0, x = 0.0;
    for (int i = 1; i <= n; ++i) {
        const int l = i + 1;
        rv1.u(i) = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        if (i <= m) {
            for (int k = i; k <= m; ++k) scale += std::fabs(u.u(k, i));
            if (scale != 0.0) {
                for (int k = i; k <= m; ++k) {
                    u.u(k, i) /= scale;
                    s += u.u(k, i) * u.u(k, i);
                }
                const double f = u.u(i, i);
                g = -sign(std::sqrt(s), f);
                const double h = f * g - s;
                u.u(i, i) = f - g;
                if (i != n)
                    for (int j = l; j <= n; ++j) {
                        s = 0.0;
                        for (int k = i; k <= m; ++k) s += u.u(k, i) * u.u(k, j);
                        const double ff = s / h;
                        for (int k = i; k <= m; ++k) u.u(k, j) += ff * u.u(k, i);
                    }
                column_step(i, h);
                for (int k = i; k <= m; ++k) u.u(k, i) *= scale;
            }
        }
        w.u(i) = scale * g;
        g = 0.0;
        s = 0.0;
        scale = 0.0;
        if (i <= m && i != n) {
            for (int k = l; k <= n; ++k) scale += std::fabs(u.u(i, k));
            if (scale != 0.0) {
                for (int k = l; k <= n; ++k) {
                    u.u(i, k) /= scale;
                    s += u.u(i, k) * u.u(i, k);
                }
                const double f = u.u(i, l);
                g = -sign(std::sqrt(s), f);
                const double h = f * g - s;
                u.u(i, l) = f - g;
                for (int k = l; k <= n; ++k) rv1.u(k) = u.u(i, k) / h;
                if (i != m)
                    for (int j = l; j <= m; ++j) {
                        s = 0.0;
                        for (int k = l; k <= n; ++k) s += u.u(j, k) * u.u(i, k);
                        for (int k = l; k <= n; ++k) u.u(j, k) += s * rv1.u(k);
                    }
                for (int k = l; k <= n; ++k) u.u(i, k) *= scale;
            }
        }
        x = std::max(x, std::fabs(w.u(i)) + std::fabs(rv1.u(i)));
    }
    return x;
}

// The right-hand transformations of the reduction (rows of u) accumulated
// into v, which may be u itself (MINFIT).
void accumulate_right(int n, mat_view<double> u, mat_view<double> v, const vec_view<double>& rv1) {
    for (int i = n; i >= 1; --i) {
        if (i < n) {
            const int l = i + 1;
            const double g = rv1.u(l);
            if (g != 0.0) {
                // Two divisions against underflow.
                for (int j = l; j <= n; ++j) v.u(j, i) = (u.u(i, j) / u.u(i, l)) / g;
                for (int j = l; j <= n; ++j) {
                    double s = 0.0;
                    for (int k = l; k <= n; ++k) s += u.u(i, k) * v.u(k, j);
                    for (int k = l; k <= n; ++k) v.u(k, j) += s * v.u(k, i);
                }
            }
            for (int j = l; j <= n; ++j) {
                v.u(i, j) = 0.0;
                v.u(j, i) = 0.0;
            }
        }
        v.u(i, i) = 1.0;
    }
}

// Diagonalisation of the bidiagonal form (w, rv1) by QR sweeps with the
// shift of the trailing 2 x 2 minor.  left(p, q, c, s) rotates the left
// singular side (columns of U, or rows of U^T B) in places p and q;
// right(p, q, c, s) the columns of V, negate(k) column k of V.  At most 30
// sweeps per singular value; returns 0 or the index k that did not
// converge.  The two published routines form the shift's first product in
// opposite orders (swapped_shift selects MINFIT's).
template <class Left, class Right, class Negate>
int diagonalize(int n, vec_view<double> w, vec_view<double> rv1, double tst1, bool swapped_shift, Left left,
                Right right, Negate negate) {
    for (int k = n; k >= 1; --k) {
        int its = 0;
        for (;;) {
            // Splitting test.
            int l = k;
            bool cancel = false;
            for (; l >= 1; --l) {
                if (tst1 + std::fabs(rv1.u(l)) == tst1) break;
                if (tst1 + std::fabs(w.u(l - 1)) == tst1) {
                    cancel = true;
                    break;
                }
            }
            if (cancel) {
                // Cancellation of rv1(l), w(l-1) being negligible.
                double c = 0.0, s = 1.0;
                const int l1 = l - 1;
                for (int i = l; i <= k; ++i) {
                    const double f = s * rv1.u(i);
                    rv1.u(i) = c * rv1.u(i);
                    if (tst1 + std::fabs(f) == tst1) break;
                    const double g = w.u(i);
                    const double h = pythag(f, g);
                    w.u(i) = h;
                    c = g / h;
                    s = -f / h;
                    left(l1, i, c, s);
                }
            }
            double z = w.u(k);
            if (l == k) {
                if (z < 0.0) {
                    w.u(k) = -z;
                    negate(k);
                }
                break;
            }
            if (its == 30) return k;
            ++its;
            // The shift from the bottom 2 x 2 minor.
            double x = w.u(l);
            double y = w.u(k - 1);
            double g = rv1.u(k - 1);
            double h = rv1.u(k);
            double f = swapped_shift ? 0.5 * (((g - z) / y) * ((g + z) / h) + y / h - h / y)
                                     : 0.5 * (((g + z) / h) * ((g - z) / y) + y / h - h / y);
            g = pythag(f, 1.0);
            f = x - (z / x) * z + (h / x) * (y / (f + sign(g, f)) - h);
            // The QR sweep.
            double c = 1.0, s = 1.0;
            for (int i1 = l; i1 <= k - 1; ++i1) {
                const int i = i1 + 1;
                g = rv1.u(i);
                y = w.u(i);
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                rv1.u(i1) = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = -x * s + g * c;
                h = y * s;
                y = y * c;
                right(i1, i, c, s);
                z = pythag(f, h);
                w.u(i1) = z;
                // A zero z leaves the rotation as it was.
                if (z != 0.0) {
                    c = f / z;
                    s = h / z;
                }
                f = c * g + s * y;
                x = -s * g + c * y;
                left(i1, i, c, s);
            }
            rv1.u(l) = 0.0;
            rv1.u(k) = f;
            w.u(k) = x;
        }
    }
    return 0;
}

// Rotation of columns p and q of x over rows 1..rows.
void rotate_columns(mat_view<double> x, int rows, int p, int q, double c, double s) {
    for (int j = 1; j <= rows; ++j) {
        const double y = x.u(j, p), z = x.u(j, q);
        x.u(j, p) = y * c + z * s;
        x.u(j, q) = -y * s + z * c;
    }
}

} // namespace

void svd(int m, int n, cmat_view<double> a, vec_view<double> w, bool matu, mat_view<double> u, bool matv,
         mat_view<double> v, int& ierr) {
    ierr = 0;
    if (m < 1 || n < 1) {
        ierr = -1;
        set_err_eispack(" SVD - Fatal error!: M or N below 1.");
        return;
    }
    need(a, m, n);
    need(u, m, n);
    need(w, n);
    if (matv) need(v, n, n);
    // The copy tolerates u and a being the same array.
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= m; ++i) u.u(i, j) = a.u(i, j);
    array1<double> rv1("rv1", 1, n);
    const double x = bidiagonalize(m, n, u, w, rv1, [](int, double) {});
    if (matv) accumulate_right(n, u, v, rv1);
    if (matu) {
        // The left-hand transformations.
        const int mn = std::min(m, n);
        for (int i = mn; i >= 1; --i) {
            const int l = i + 1;
            const double g = w.u(i);
            for (int j = l; j <= n; ++j) u.u(i, j) = 0.0;
            if (g != 0.0) {
                if (i != mn)
                    for (int j = l; j <= n; ++j) {
                        double s = 0.0;
                        for (int k = l; k <= m; ++k) s += u.u(k, i) * u.u(k, j);
                        const double f = (s / u.u(i, i)) / g;
                        for (int k = i; k <= m; ++k) u.u(k, j) += f * u.u(k, i);
                    }
                for (int j = i; j <= m; ++j) u.u(j, i) /= g;
            } else {
                for (int j = i; j <= m; ++j) u.u(j, i) = 0.0;
            }
            u.u(i, i) += 1.0;
        }
    }
    ierr = diagonalize(
        n, w, rv1, x, false,
        [&](int p, int q, double c, double s) {
            if (matu) rotate_columns(u, m, p, q, c, s);
        },
        [&](int p, int q, double c, double s) {
            if (matv) rotate_columns(v, n, p, q, c, s);
        },
        [&](int k) {
            if (matv)
                for (int j = 1; j <= n; ++j) v.u(j, k) = -v.u(j, k);
        });
}

void minfit(int nm, int m, int n, mat_view<double> a, vec_view<double> w, int ip, mat_view<double> b, int& ierr) {
    ierr = 0;
    if (m < 1 || n < 1) {
        ierr = -1;
        set_err_eispack(" MINFIT - Fatal error!: M or N below 1.");
        return;
    }
    if (nm < std::max(m, n)) {
        ierr = -2;
        set_err_eispack(" MINFIT - Fatal error!: NM below max(M, N).");
        return;
    }
    if (ip < 0) {
        ierr = -3;
        set_err_eispack(" MINFIT - Fatal error!: IP below 0.");
        return;
    }
    need(a, nm, n);
    need(w, n);
    if (ip > 0) need(b, nm, ip);
    array1<double> rv1("rv1", 1, n);
    const double x = bidiagonalize(m, n, a, w, rv1, [&](int i, double h) {
        for (int j = 1; j <= ip; ++j) {
            double s = 0.0;
            for (int k = i; k <= m; ++k) s += a.u(k, i) * b.u(k, j);
            const double f = s / h;
            for (int k = i; k <= m; ++k) b.u(k, j) += f * a.u(k, i);
        }
    });
    accumulate_right(n, a, a, rv1);
    if (m < n)
        for (int j = 1; j <= ip; ++j)
            for (int i = m + 1; i <= n; ++i) b.u(i, j) = 0.0;
    ierr = diagonalize(
        n, w, rv1, x, true,
        [&](int p, int q, double c, double s) {
            for (int j = 1; j <= ip; ++j) {
                const double y = b.u(p, j), z = b.u(q, j);
                b.u(p, j) = y * c + z * s;
                b.u(q, j) = -y * s + z * c;
            }
        },
        [&](int p, int q, double c, double s) { rotate_columns(a, n, p, q, c, s); },
        [&](int k) {
            for (int j = 1; j <= n; ++j) a.u(j, k) = -a.u(j, k);
        });
}

} // namespace krsl_eispack
