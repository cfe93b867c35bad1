// krsl_eispack: eigenvalues and eigenvectors of symmetric tridiagonal
// matrices by the QL algorithm with explicit shifts (Bowdler, Martin,
// Reinsch and Wilkinson, Numer. Math. 11 (1968) 293), its rational variant
// without square roots (Reinsch, Comm. ACM 16 (1973) 689) and with implicit
// shifts (Martin and Wilkinson, Numer. Math. 12 (1968) 377), in EISPACK's
// revision of 1983; the symmetrisation of nonsymmetric tridiagonal matrices
// and the tridiagonal drivers.  EISPACK TQLRAT, TQL1, TQL2, IMTQL1, IMTQL2,
// IMTQLV, FIGI, FIGI2, RST, RT.
#include <cmath>
#include <utility>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;
using detail::need_vectors;
using detail::sign;

namespace {

// At most this many iterations per eigenvalue.
constexpr int max_iterations = 30;

// The converged value p put in place among the ascending d(1..l-1): larger
// values move up one place (with their tags when ind is given), p goes above
// the first one <= p, so that equal values keep their order of discovery.
void insert_ordered(int l, double p, vec_view<double> d, vec_view<int>* ind, int tag) {
    int i = l;
    for (; i >= 2; --i) {
        if (p >= d.u(i - 1)) break;
        d.u(i) = d.u(i - 1);
        if (ind) ind->u(i) = ind->u(i - 1);
    }
    d.u(i) = p;
    if (ind) ind->u(i) = tag;
}

// Ascending order by selection, the columns of z moving with their values
// (the first of equal values stays in front).
void sort_with_vectors(int n, vec_view<double> d, mat_view<double> z) {
    for (int i = 1; i < n; ++i) {
        int k = i;
        double p = d.u(i);
        for (int j = i + 1; j <= n; ++j) {
            if (d.u(j) >= p) continue;
            k = j;
            p = d.u(j);
        }
        if (k == i) continue;
        d.u(k) = d.u(i);
        d.u(i) = p;
        for (int j = 1; j <= n; ++j) std::swap(z.u(j, i), z.u(j, k));
    }
}

// The plane rotation of columns i and i+1 of z by (c, s).
inline void rotate_columns(mat_view<double> z, int n, int i, double c, double s) {
    for (int k = 1; k <= n; ++k) {
        const double h = z.u(k, i + 1);
        z.u(k, i + 1) = s * z.u(k, i) + c * h;
        z.u(k, i) = c * z.u(k, i) - s * h;
    }
}

// Moves e(2..n) to e(1..n-1) and sets e(n) = 0: e(i) then couples rows i and
// i+1, and the zero ends every search for a negligible element.
void shift_subdiagonal(int n, vec_view<double> e) {
    for (int i = 2; i <= n; ++i) e.u(i - 1) = e.u(i);
    e.u(n) = 0.0;
}

// The start of every QL routine: ierr = 0, and false when there is nothing
// to iterate (n < 1; or n = 1, whose diagonal is its eigenvalue); otherwise
// the subdiagonal (or its squares) moved down by one place.
bool ql_start(int n, vec_view<double> d, vec_view<double> e, int& ierr) {
    ierr = 0;
    if (n < 1) return false;
    need_vectors(n, d, e);
    if (n == 1) return false;
    shift_subdiagonal(n, e);
    return true;
}

// QL with explicit shifts: tql1 (vectors false, ordered as found) and tql2
// (vectors true, rotations accumulated in z, sorted at the end).
void explicit_ql(int n, vec_view<double> d, vec_view<double> e, mat_view<double> z, bool vectors, int& ierr) {
    if (!ql_start(n, d, e, ierr)) return;
    if (vectors) need(z, n, n);
    double f = 0.0, tst1 = 0.0;
    for (int l = 1; l <= n; ++l) {
        int j = 0;
        const double h0 = std::fabs(d.u(l)) + std::fabs(e.u(l));
        if (tst1 < h0) tst1 = h0;
        // A small subdiagonal element (e(n) = 0 always qualifies; a value
        // that is not a number ends the search there too).
        int m = l;
        while (m < n && tst1 + std::fabs(e.u(m)) != tst1) ++m;
        if (m != l) {
            do {
                if (j == max_iterations) {
                    ierr = l;
                    return;
                }
                ++j;
                // The shift.
                const int l1 = l + 1;
                double g = d.u(l);
                double p = (d.u(l1) - g) / (2.0 * e.u(l));
                double r = pythag(p, 1.0);
                d.u(l) = e.u(l) / (p + sign(r, p));
                d.u(l1) = e.u(l) * (p + sign(r, p));
                const double dl1 = d.u(l1);
                double h = g - d.u(l);
                for (int i = l + 2; i <= n; ++i) d.u(i) -= h;
                f += h;
                // The QL transformation.
                p = d.u(m);
                double c = 1.0, c2 = c, c3 = c;
                const double el1 = e.u(l1);
                double s = 0.0, s2 = 0.0;
                for (int i = m - 1; i >= l; --i) {
                    c3 = c2;
                    c2 = c;
                    s2 = s;
                    g = c * e.u(i);
                    h = c * p;
                    r = pythag(p, e.u(i));
                    e.u(i + 1) = s * r;
                    s = e.u(i) / r;
                    c = p / r;
                    p = c * d.u(i) - s * g;
                    d.u(i + 1) = h + s * (c * g + s * d.u(i));
                    if (vectors) rotate_columns(z, n, i, c, s);
                }
                p = -s * s2 * c3 * el1 * e.u(l) / dl1;
                e.u(l) = s * p;
                d.u(l) = c * p;
            } while (tst1 + std::fabs(e.u(l)) > tst1);
        }
        if (vectors)
            d.u(l) += f;
        else
            insert_ordered(l, d.u(l) + f, d, nullptr, 0);
    }
    if (vectors) sort_with_vectors(n, d, z);
}

// What the implicit QL iteration does with a converged value.
enum class implicit_mode { ordered, vectors, tagged };

// QL with implicit shifts on the working diagonal d and the shifted
// subdiagonal e (e(i) couples rows i and i+1, e(n) = 0): imtql1 (ordered),
// imtql2 (rotations in z, sorted at the end) and imtqlv (ordered with the
// tags of the blocks, which the zeros of e2 also end; e2 set to 0 where the
// matrix splits).
void implicit_ql(int n, vec_view<double> d, vec_view<double> e, mat_view<double> z, vec_view<double> e2,
                 vec_view<int> ind, implicit_mode mode, int& ierr) {
    ierr = 0;
    int k = 0, tag = 0;
    for (int l = 1; l <= n; ++l) {
        int j = 0;
        for (;;) {
            // A small subdiagonal element.
            int m = l;
            bool underflowed = false;
            for (; m < n; ++m) {
                const double tst1 = std::fabs(d.u(m)) + std::fabs(d.u(m + 1));
                if (tst1 + std::fabs(e.u(m)) == tst1) break;
                // An element of e2 that has underflowed splits the matrix too.
                if (mode == implicit_mode::tagged && e2.u(m + 1) == 0.0) {
                    underflowed = true;
                    break;
                }
            }
            if (mode == implicit_mode::tagged && (underflowed || m > k)) {
                if (!underflowed && m != n) e2.u(m + 1) = 0.0;
                k = m;
                ++tag;
            }
            double p = d.u(l);
            if (m == l) break;
            if (j == max_iterations) {
                ierr = l;
                return;
            }
            ++j;
            // The shift.
            double g = (d.u(l + 1) - p) / (2.0 * e.u(l));
            double r = pythag(g, 1.0);
            g = d.u(m) - p + e.u(l) / (g + sign(r, g));
            double s = 1.0, c = 1.0;
            p = 0.0;
            bool recovered = false;
            for (int i = m - 1; i >= l; --i) {
                const double f = s * e.u(i);
                const double b = c * e.u(i);
                r = pythag(f, g);
                e.u(i + 1) = r;
                if (r == 0.0) {
                    // Recovery from underflow.
                    d.u(i + 1) -= p;
                    e.u(m) = 0.0;
                    recovered = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d.u(i + 1) - p;
                r = (d.u(i) - g) * s + 2.0 * c * b;
                p = s * r;
                d.u(i + 1) = g + p;
                g = c * r - b;
                if (mode == implicit_mode::vectors) rotate_columns(z, n, i, c, s);
            }
            if (recovered) continue;
            d.u(l) -= p;
            e.u(l) = g;
            e.u(m) = 0.0;
        }
        if (mode == implicit_mode::ordered)
            insert_ordered(l, d.u(l), d, nullptr, 0);
        else if (mode == implicit_mode::tagged)
            insert_ordered(l, d.u(l), d, &ind, tag);
    }
    if (mode == implicit_mode::vectors) sort_with_vectors(n, d, z);
}

} // namespace

void tqlrat(int n, vec_view<double> d, vec_view<double> e2, int& ierr) {
    if (!ql_start(n, d, e2, ierr)) return;
    double f = 0.0, t = 0.0, b = 0.0, c = 0.0;
    for (int l = 1; l <= n; ++l) {
        int j = 0;
        double h = std::fabs(d.u(l)) + std::sqrt(e2.u(l));
        if (!(t > h)) {
            t = h;
            b = machine_epsilon * t;
            c = b * b;
        }
        // A small squared subdiagonal element (e2(n) = 0 qualifies).
        int m = l;
        while (m < n && !(e2.u(m) <= c)) ++m;
        if (m != l) {
            for (;;) {
                if (j == max_iterations) {
                    ierr = l;
                    return;
                }
                ++j;
                // The shift.
                const int l1 = l + 1;
                double s = std::sqrt(e2.u(l));
                double g = d.u(l);
                double p = (d.u(l1) - g) / (2.0 * s);
                double r = pythag(p, 1.0);
                d.u(l) = s / (p + sign(r, p));
                h = g - d.u(l);
                for (int i = l1; i <= n; ++i) d.u(i) -= h;
                f += h;
                // The rational QL transformation.
                g = d.u(m);
                if (g == 0.0) g = b;
                h = g;
                s = 0.0;
                for (int i = m - 1; i >= l; --i) {
                    p = g * h;
                    r = p + e2.u(i);
                    e2.u(i + 1) = s * r;
                    s = e2.u(i) / r;
                    d.u(i + 1) = h + s * (h + d.u(i));
                    g = d.u(i) - e2.u(i) / g;
                    if (g == 0.0) g = b;
                    h = g * p / r;
                }
                e2.u(l) = s * g;
                d.u(l) = h;
                // Guard against underflow in the convergence test.
                if (h == 0.0) break;
                if (std::fabs(e2.u(l)) <= std::fabs(c / h)) break;
                e2.u(l) = h * e2.u(l);
                if (e2.u(l) == 0.0) break;
            }
        }
        insert_ordered(l, d.u(l) + f, d, nullptr, 0);
    }
}

void tql2(int n, vec_view<double> d, vec_view<double> e, mat_view<double> z, int& ierr) {
    explicit_ql(n, d, e, z, true, ierr);
}

void tql1(int n, vec_view<double> d, vec_view<double> e, int& ierr) {
    explicit_ql(n, d, e, mat_view<double>(), false, ierr);
}

void imtql1(int n, vec_view<double> d, vec_view<double> e, int& ierr) {
    if (!ql_start(n, d, e, ierr)) return;
    implicit_ql(n, d, e, mat_view<double>(), vec_view<double>(), vec_view<int>(), implicit_mode::ordered, ierr);
}

void imtql2(int n, vec_view<double> d, vec_view<double> e, mat_view<double> z, int& ierr) {
    if (!ql_start(n, d, e, ierr)) return;
    need(z, n, n);
    implicit_ql(n, d, e, z, vec_view<double>(), vec_view<int>(), implicit_mode::vectors, ierr);
}

void imtqlv(int n, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, vec_view<double> w,
            vec_view<int> ind, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need_vectors(n, d, e, e2, w, ind);
    krsl_text_records::array1<double> rv1("rv1", 1, n);
    for (int i = 1; i <= n; ++i) {
        w.u(i) = d.u(i);
        if (i != 1) rv1.u(i - 1) = e.u(i);
    }
    e2.u(1) = 0.0;
    rv1.u(n) = 0.0;
    implicit_ql(n, w, rv1, mat_view<double>(), e2, ind, implicit_mode::tagged, ierr);
}

void figi(int n, cmat_view<double> t, vec_view<double> d, vec_view<double> e, vec_view<double> e2, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need(t, n, 3);
    need_vectors(n, d, e, e2);
    e.u(1) = 0.0;
    e2.u(1) = 0.0;
    d.u(1) = t.u(1, 2);
    for (int i = 2; i <= n; ++i) {
        e2.u(i) = t.u(i, 1) * t.u(i - 1, 3);
        if (e2.u(i) < 0.0) {
            ierr = n + i;
            return;
        }
        if (e2.u(i) == 0.0) {
            if (t.u(i, 1) != 0.0 || t.u(i - 1, 3) != 0.0) {
                ierr = -(3 * n + i);
                return;
            }
            e.u(i) = 0.0;
        } else {
            e.u(i) = std::sqrt(e2.u(i));  // e and e2 may be one array
        }
        d.u(i) = t.u(i, 2);
    }
}

void figi2(int n, cmat_view<double> t, vec_view<double> d, vec_view<double> e, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need(t, n, 3);
    need_vectors(n, d, e);
    r8mat_identity(n, z);
    e.u(1) = 0.0;
    d.u(1) = t.u(1, 2);
    for (int i = 2; i <= n; ++i) {
        const double h = t.u(i, 1) * t.u(i - 1, 3);
        if (h < 0.0) {
            ierr = n + i;
            return;
        }
        if (h == 0.0) {
            if (t.u(i, 1) != 0.0 || t.u(i - 1, 3) != 0.0) {
                ierr = 2 * n + i;
                return;
            }
            e.u(i) = 0.0;
            z.u(i, i) = 1.0;
        } else {
            e.u(i) = std::sqrt(h);
            z.u(i, i) = z.u(i - 1, i - 1) * e.u(i) / t.u(i - 1, 3);
        }
        d.u(i) = t.u(i, 2);
    }
}

void rst(int n, vec_view<double> w, vec_view<double> e, bool matz, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    if (!matz) {
        imtql1(n, w, e, ierr);
        if (ierr != 0) set_err_eispack(" RST - Fatal error!: Error return from IMTQL1");
        return;
    }
    r8mat_identity(n, z);
    imtql2(n, w, e, z, ierr);
    if (ierr != 0) set_err_eispack(" RST - Fatal error!: Error return from IMTQL2");
}

void rt(int n, cmat_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    krsl_text_records::array1<double> fv1("fv1", 1, n);
    if (!matz) {
        figi(n, a, w, fv1, fv1, ierr);
        if (ierr != 0) {
            set_err_eispack(" RT - Fatal error!: Error return from FIGI");
            return;
        }
        imtql1(n, w, fv1, ierr);
        if (ierr != 0) set_err_eispack(" RT - Fatal error!: Error return from IMTQL1");
        return;
    }
    figi2(n, a, w, fv1, z, ierr);
    if (ierr != 0) {
        set_err_eispack(" RT - Fatal error!: Error return from FIGI2");
        return;
    }
    imtql2(n, w, fv1, z, ierr);
    if (ierr != 0) set_err_eispack(" RT - Fatal error!: Error return from IMTQL2");
}

} // namespace krsl_eispack
