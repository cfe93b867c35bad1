// krsl_eispack: Householder reduction of a real symmetric matrix to
// symmetric tridiagonal form in full and packed storage, the
// back-transformations of its eigenvectors, and the drivers of the complete
// symmetric eigenproblem (Martin, Reinsch and Wilkinson, Numer. Math. 11
// (1968) 181; EISPACK TRED1, TRED2, TRED3, TRBAK1, TRBAK3, RS, RSP).
#include <cmath>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;
using detail::need_vectors;

namespace {

// The Householder vector of row i held in d(1..l) (divided by scale, h the
// sum of its squares): d(l) becomes f - g with g = -sign(sqrt(h), f), e(i)
// the subdiagonal element scale g; returns h - f g.
double householder_vector(int i, int l, double scale, double h, vec_view<double> d, vec_view<double> e) {
    const double f = d.u(l);
    const double g = -detail::sign(std::sqrt(h), f);
    e.u(i) = scale * g;
    d.u(l) = f - g;
    return h - f * g;
}

// p = A u / h is in e(1..l) (not yet divided by h) and u in d: e becomes
// q = p - K u with K = u^T p / 2h, for the update A - u q^T - q u^T.
void householder_q(int l, double h, vec_view<double> d, vec_view<double> e) {
    double f = 0.0;
    for (int j = 1; j <= l; ++j) {
        e.u(j) /= h;
        f += e.u(j) * d.u(j);
    }
    const double hh = f / (h + h);
    for (int j = 1; j <= l; ++j) e.u(j) -= hh * d.u(j);
}

// One Householder step of tred1 (accumulate false) and tred2 (true) on the
// lower triangle of the leading l x l block of w: d(1..l) holds row i
// divided by scale, h the sum of its squares.  Sets e(i) and u = d (the
// Householder vector), applies I - u u^T / h on both sides; tred2 also keeps
// u in column i and moves the next row into d.  Returns the new h.
double householder_step(mat_view<double> w, int i, int l, double scale, double h, vec_view<double> d,
                        vec_view<double> e, bool accumulate) {
    h = householder_vector(i, l, scale, h, d, e);
    if (l == 1 && !accumulate) return h;
    double f = 0.0, g = 0.0;
    // p = A u / h in e, over the lower triangle.
    for (int j = 1; j <= l; ++j) e.u(j) = 0.0;
    for (int j = 1; j <= l; ++j) {
        f = d.u(j);
        if (accumulate) w.u(j, i) = f;
        g = e.u(j) + w.u(j, j) * f;
        for (int k = j + 1; k <= l; ++k) {
            g += w.u(k, j) * d.u(k);
            e.u(k) += w.u(k, j) * f;
        }
        e.u(j) = g;
    }
    householder_q(l, h, d, e);
    for (int j = 1; j <= l; ++j) {
        f = d.u(j);
        g = e.u(j);
        for (int k = j; k <= l; ++k) w.u(k, j) = w.u(k, j) - f * e.u(k) - g * d.u(k);
        if (accumulate) {
            d.u(j) = w.u(l, j);
            w.u(i, j) = 0.0;
        }
    }
    return h;
}

} // namespace

void tred1(int n, mat_view<double> a, vec_view<double> d, vec_view<double> e, vec_view<double> e2) {
    if (n < 1) return;
    need(a, n, n);
    need_vectors(n, d, e, e2);
    // The last row keeps the diagonal while d holds the row being reduced.
    for (int i = 1; i <= n; ++i) {
        d.u(i) = a.u(n, i);
        a.u(n, i) = a.u(i, i);
    }
    for (int i = n; i >= 1; --i) {
        const int l = i - 1;
        double h = 0.0, scale = 0.0;
        for (int k = 1; k <= l; ++k) scale += std::fabs(d.u(k));
        if (scale == 0.0) {
            // The row is reduced already (or i = 1).
            for (int j = 1; j <= l; ++j) {
                d.u(j) = a.u(l, j);
                a.u(l, j) = a.u(i, j);
                a.u(i, j) = 0.0;
            }
            e.u(i) = 0.0;
            e2.u(i) = 0.0;
            continue;
        }
        for (int k = 1; k <= l; ++k) {
            d.u(k) /= scale;
            h += d.u(k) * d.u(k);
        }
        e2.u(i) = scale * scale * h;
        householder_step(a, i, l, scale, h, d, e, false);
        for (int j = 1; j <= l; ++j) {
            const double f = d.u(j);
            d.u(j) = a.u(l, j);
            a.u(l, j) = a.u(i, j);
            a.u(i, j) = f * scale;
        }
    }
}

void tred2(int n, cmat_view<double> a, vec_view<double> d, vec_view<double> e, mat_view<double> z) {
    if (n < 1) return;
    need(a, n, n);
    need_vectors(n, d, e);
    need(z, n, n);
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) z.u(j, i) = a.u(j, i);
        d.u(i) = a.u(n, i);
    }
    for (int i = n; i >= 2; --i) {
        const int l = i - 1;
        double h = 0.0, scale = 0.0;
        if (l >= 2)
            for (int k = 1; k <= l; ++k) scale += std::fabs(d.u(k));
        if (scale == 0.0) {
            // Nothing to eliminate: the single off-diagonal element of row
            // 2, or a row that is zero already.
            e.u(i) = d.u(l);
            for (int j = 1; j <= l; ++j) {
                d.u(j) = z.u(l, j);
                z.u(i, j) = 0.0;
                z.u(j, i) = 0.0;
            }
        } else {
            for (int k = 1; k <= l; ++k) {
                d.u(k) /= scale;
                h += d.u(k) * d.u(k);
            }
            h = householder_step(z, i, l, scale, h, d, e, true);
        }
        d.u(i) = h;
    }
    // Accumulation of the transformations.
    for (int i = 2; i <= n; ++i) {
        const int l = i - 1;
        z.u(n, l) = z.u(l, l);
        z.u(l, l) = 1.0;
        const double h = d.u(i);
        if (h != 0.0) {
            for (int k = 1; k <= l; ++k) d.u(k) = z.u(k, i) / h;
            for (int j = 1; j <= l; ++j) {
                double g = 0.0;
                for (int k = 1; k <= l; ++k) g += z.u(k, i) * z.u(k, j);
                for (int k = 1; k <= l; ++k) z.u(k, j) -= g * d.u(k);
            }
        }
        for (int k = 1; k <= l; ++k) z.u(k, i) = 0.0;
    }
    for (int i = 1; i <= n; ++i) {
        d.u(i) = z.u(n, i);
        z.u(n, i) = 0.0;
    }
    z.u(n, n) = 1.0;
    e.u(1) = 0.0;
}

void tred3(int n, int /*nv*/, vec_view<double> a, vec_view<double> d, vec_view<double> e, vec_view<double> e2) {
    if (n < 1) return;
    need(a, static_cast<long>(n) * (n + 1) / 2);
    need_vectors(n, d, e, e2);
    for (int i = n; i >= 1; --i) {
        const int l = i - 1;
        long iz = static_cast<long>(i) * l / 2;
        double h = 0.0, scale = 0.0;
        for (int k = 1; k <= l; ++k) {
            ++iz;
            d.u(k) = a.u(iz);
            scale += std::fabs(d.u(k));
        }
        if (scale == 0.0) {
            e.u(i) = 0.0;
            e2.u(i) = 0.0;
        } else {
            for (int k = 1; k <= l; ++k) {
                d.u(k) /= scale;
                h += d.u(k) * d.u(k);
            }
            e2.u(i) = scale * scale * h;
            h = householder_vector(i, l, scale, h, d, e);
            a.u(iz) = scale * d.u(l);
            if (l > 1) {
                // p = A u / h, then A - u q^T - q u^T in the packed triangle.
                double f = 0.0, g = 0.0;
                long jk = 1;
                for (int j = 1; j <= l; ++j) {
                    f = d.u(j);
                    g = 0.0;
                    for (int k = 1; k <= j - 1; ++k) {
                        g += a.u(jk) * d.u(k);
                        e.u(k) += a.u(jk) * f;
                        ++jk;
                    }
                    e.u(j) = g + a.u(jk) * f;
                    ++jk;
                }
                householder_q(l, h, d, e);
                jk = 1;
                for (int j = 1; j <= l; ++j) {
                    f = d.u(j);
                    g = e.u(j);
                    for (int k = 1; k <= j; ++k) {
                        a.u(jk) = a.u(jk) - f * e.u(k) - g * d.u(k);
                        ++jk;
                    }
                }
            }
        }
        d.u(i) = a.u(iz + 1);
        a.u(iz + 1) = scale * std::sqrt(h);
    }
}

void trbak1(int n, cmat_view<double> a, cvec_view<double> e, int m, mat_view<double> z) {
    if (n < 2 || m < 1) return;
    need(a, n, n);
    need(e, n);
    need(z, n, m);
    for (int i = 2; i <= n; ++i) {
        const int l = i - 1;
        if (e.u(i) == 0.0) continue;
        for (int j = 1; j <= m; ++j) {
            double s = 0.0;
            for (int k = 1; k <= l; ++k) s += a.u(i, k) * z.u(k, j);
            // The divisor is the negative of the h of tred1; two divisions
            // avoid its underflow.
            s = (s / a.u(i, l)) / e.u(i);
            for (int k = 1; k <= l; ++k) z.u(k, j) += s * a.u(i, k);
        }
    }
}

void trbak3(int n, int /*nv*/, cvec_view<double> a, int m, mat_view<double> z) {
    if (n < 2 || m < 1) return;
    need(a, static_cast<long>(n) * (n + 1) / 2);
    need(z, n, m);
    for (int i = 2; i <= n; ++i) {
        const int l = i - 1;
        const long iz = static_cast<long>(i) * l / 2;
        const double h = a.u(iz + i);
        if (h == 0.0) continue;
        for (int j = 1; j <= m; ++j) {
            double s = 0.0;
            for (int k = 1; k <= l; ++k) s += a.u(iz + k) * z.u(k, j);
            s = (s / h) / h;
            for (int k = 1; k <= l; ++k) z.u(k, j) -= s * a.u(iz + k);
        }
    }
}

void rs(int n, mat_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    krsl_text_records::array1<double> fv1("fv1", 1, n), fv2("fv2", 1, n);
    if (!matz) {
        tred1(n, a, w, fv1, fv2);
        tqlrat(n, w, fv2, ierr);
        if (ierr != 0) set_err_eispack(" RS - Fatal error!: Error return from TQLRAT");
    } else {
        tred2(n, a, w, fv1, z);
        tql2(n, w, fv1, z, ierr);
        if (ierr != 0) set_err_eispack(" RS - Fatal error!: Error return from TQL2");
    }
}

void rsp(int n, int nv, vec_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    if (static_cast<long>(n) * (n + 1) / 2 > nv) {
        ierr = 20 * n;
        set_err_eispack(" RSP - Fatal error!: NV too small");
        return;
    }
    krsl_text_records::array1<double> fv1("fv1", 1, n), fv2("fv2", 1, n);
    tred3(n, nv, a, w, fv1, fv2);
    if (!matz) {
        tqlrat(n, w, fv2, ierr);
        if (ierr != 0) set_err_eispack(" RSP - Fatal error!: Error return from TQLRAT");
        return;
    }
    r8mat_identity(n, z);
    tql2(n, w, fv1, z, ierr);
    if (ierr != 0) {
        set_err_eispack(" RSP - Fatal error!: Error return from TQL2");
        return;
    }
    trbak3(n, nv, a, n, z);
}

} // namespace krsl_eispack
