// krsl_eispack: eigenvalues and eigenvectors of a real upper Hessenberg
// matrix by the Francis double-shift QR algorithm (Martin, Peters and
// Wilkinson, Numer. Math. 14 (1970) 219; Peters and Wilkinson, Numer. Math.
// 16 (1970) 181), EISPACK HQR and HQR2 in their revision of 1983 (tests of
// negligibility without a tolerance constant).
#include <algorithm>
#include <cmath>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

namespace {

using detail::sign;

// The smallest 0.01^k times base (k >= 1) that is negligible against base:
// the perturbation that replaces an exactly zero divisor of the back
// substitution.
double negligible_against(double base) {
    double t = base;
    do {
        t *= 0.01;
    } while (base + t > base);
    return t;
}

// The QR iteration of hqr (vectors false: only the rows and columns of the
// active block are transformed) and of hqr2 (vectors true: the whole
// Schur form is kept and the transformations go into z).  Returns the norm
// of the Hessenberg part of h, which the back substitution needs.
double qr_iteration(int n, int low, int igh, mat_view<double> h, vec_view<double> wr, vec_view<double> wi,
                    mat_view<double> z, bool vectors, int& ierr) {
    ierr = 0;
    double norm = 0.0;
    // Roots isolated by the balancing, and the norm of the Hessenberg part.
    for (int i = 1, k = 1; i <= n; ++i) {
        for (int j = k; j <= n; ++j) norm += std::fabs(h.u(i, j));
        k = i;
        if (i >= low && i <= igh) continue;
        wr(i) = h.u(i, i);
        wi(i) = 0.0;
    }
    int en = igh;
    double t = 0.0;
    int itn = 30 * n;  // one budget for all the eigenvalues of the call
    while (en >= low) {
        int its = 0;
        const int na = en - 1;
        const int enm2 = na - 1;
        for (;;) {
            // A single small subdiagonal element.
            int l = low;
            for (int ll = en; ll > low; --ll) {
                double s = std::fabs(h.u(ll - 1, ll - 1)) + std::fabs(h.u(ll, ll));
                if (s == 0.0) s = norm;
                if (s + std::fabs(h.u(ll, ll - 1)) == s) {
                    l = ll;
                    break;
                }
            }
            double x = h.u(en, en);
            if (l == en) {  // one root
                h.u(en, en) = x + t;
                wr(en) = x + t;
                wi(en) = 0.0;
                en = na;
                break;
            }
            double y = h.u(na, na);
            double w = h.u(en, na) * h.u(na, en);
            if (l == na) {  // two roots
                double p = (y - x) / 2.0;
                const double q = p * p + w;
                double zz = std::sqrt(std::fabs(q));
                x += t;
                h.u(en, en) = x;
                h.u(na, na) = y + t;
                if (q >= 0.0) {  // a real pair
                    zz = p + sign(zz, p);
                    wr(na) = x + zz;
                    wr(en) = zz != 0.0 ? x - w / zz : wr(na);
                    wi(na) = 0.0;
                    wi(en) = 0.0;
                    if (vectors) {
                        // The rotation that makes the 2 x 2 block triangular.
                        x = h.u(en, na);
                        const double s = std::fabs(x) + std::fabs(zz);
                        p = x / s;
                        double qq = zz / s;
                        const double r = std::sqrt(p * p + qq * qq);
                        p /= r;
                        qq /= r;
                        for (int j = na; j <= n; ++j) {
                            zz = h.u(na, j);
                            h.u(na, j) = qq * zz + p * h.u(en, j);
                            h.u(en, j) = qq * h.u(en, j) - p * zz;
                        }
                        for (int i = 1; i <= en; ++i) {
                            zz = h.u(i, na);
                            h.u(i, na) = qq * zz + p * h.u(i, en);
                            h.u(i, en) = qq * h.u(i, en) - p * zz;
                        }
                        for (int i = low; i <= igh; ++i) {
                            zz = z.u(i, na);
                            z.u(i, na) = qq * zz + p * z.u(i, en);
                            z.u(i, en) = qq * z.u(i, en) - p * zz;
                        }
                    }
                } else {  // a complex pair, the positive imaginary part first
                    wr(na) = x + p;
                    wr(en) = x + p;
                    wi(na) = zz;
                    wi(en) = -zz;
                }
                en = enm2;
                break;
            }
            if (itn == 0) {
                ierr = en;
                return norm;
            }
            if (its == 10 || its == 20) {  // exceptional shift
                t += x;
                for (int i = low; i <= en; ++i) h.u(i, i) -= x;
                const double s = std::fabs(h.u(en, na)) + std::fabs(h.u(na, enm2));
                x = 0.75 * s;
                y = x;
                w = -0.4375 * s * s;
            }
            ++its;
            --itn;
            // Two consecutive small subdiagonal elements.
            int m = enm2;
            double p = 0.0, q = 0.0, r = 0.0, zz = 0.0;
            for (m = enm2; m >= l; --m) {
                zz = h.u(m, m);
                r = x - zz;
                double s = y - zz;
                p = (r * s - w) / h.u(m + 1, m) + h.u(m, m + 1);
                q = h.u(m + 1, m + 1) - zz - r - s;
                r = h.u(m + 2, m + 1);
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l) break;
                const double tst1 =
                    std::fabs(p) * (std::fabs(h.u(m - 1, m - 1)) + std::fabs(zz) + std::fabs(h.u(m + 1, m + 1)));
                if (tst1 + std::fabs(h.u(m, m - 1)) * (std::fabs(q) + std::fabs(r)) == tst1) break;
            }
            for (int i = m + 2; i <= en; ++i) {
                h.u(i, i - 2) = 0.0;
                if (i != m + 2) h.u(i, i - 3) = 0.0;
            }
            // The double QR step on rows l..en and columns m..en.
            const int jend = vectors ? n : en;
            for (int k = m; k <= na; ++k) {
                const bool notlas = k != na;
                if (k != m) {
                    p = h.u(k, k - 1);
                    q = h.u(k + 1, k - 1);
                    r = notlas ? h.u(k + 2, k - 1) : 0.0;
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x == 0.0) continue;
                    p /= x;
                    q /= x;
                    r /= x;
                }
                const double s = sign(std::sqrt(p * p + q * q + r * r), p);
                if (k != m)
                    h.u(k, k - 1) = -s * x;
                else if (l != m)
                    h.u(k, k - 1) = -h.u(k, k - 1);
                p += s;
                x = p / s;
                y = q / s;
                zz = r / s;
                q /= p;
                r /= p;
                const int iend = std::min(en, k + 3);
                const int ibeg = vectors ? 1 : l;
                if (notlas) {
                    for (int j = k; j <= jend; ++j) {
                        const double pp = h.u(k, j) + q * h.u(k + 1, j) + r * h.u(k + 2, j);
                        h.u(k, j) -= pp * x;
                        h.u(k + 1, j) -= pp * y;
                        h.u(k + 2, j) -= pp * zz;
                    }
                    for (int i = ibeg; i <= iend; ++i) {
                        const double pp = x * h.u(i, k) + y * h.u(i, k + 1) + zz * h.u(i, k + 2);
                        h.u(i, k) -= pp;
                        h.u(i, k + 1) -= pp * q;
                        h.u(i, k + 2) -= pp * r;
                    }
                    if (vectors) {
                        for (int i = low; i <= igh; ++i) {
                            const double pp = x * z.u(i, k) + y * z.u(i, k + 1) + zz * z.u(i, k + 2);
                            z.u(i, k) -= pp;
                            z.u(i, k + 1) -= pp * q;
                            z.u(i, k + 2) -= pp * r;
                        }
                    }
                } else {
                    for (int j = k; j <= jend; ++j) {
                        const double pp = h.u(k, j) + q * h.u(k + 1, j);
                        h.u(k, j) -= pp * x;
                        h.u(k + 1, j) -= pp * y;
                    }
                    for (int i = ibeg; i <= iend; ++i) {
                        const double pp = x * h.u(i, k) + y * h.u(i, k + 1);
                        h.u(i, k) -= pp;
                        h.u(i, k + 1) -= pp * q;
                    }
                    if (vectors) {
                        for (int i = low; i <= igh; ++i) {
                            const double pp = x * z.u(i, k) + y * z.u(i, k + 1);
                            z.u(i, k) -= pp;
                            z.u(i, k + 1) -= pp * q;
                        }
                    }
                }
            }
        }
    }
    return norm;
}

// Back substitution for the eigenvectors of the quasi-triangular Schur form
// held in h, stored in place of h (EISPACK HQR2 after the iteration).
void back_substitution(int n, mat_view<double> h, cvec_view<double> wr, cvec_view<double> wi, double norm) {
    for (int en = n; en >= 1; --en) {
        const double p = wr(en);
        const double q = wi(en);
        const int na = en - 1;
        if (q == 0.0) {  // a real vector
            int m = en;
            h.u(en, en) = 1.0;
            double zz = 0.0, s = 0.0;
            for (int i = en - 1; i >= 1; --i) {
                const double w = h.u(i, i) - p;
                double r = 0.0;
                for (int j = m; j <= en; ++j) r += h.u(i, j) * h.u(j, en);
                if (wi(i) < 0.0) {  // the lower row of a 2 x 2 block, met first
                    zz = w;
                    s = r;
                    continue;
                }
                m = i;
                if (wi(i) == 0.0) {
                    double t = w;
                    if (t == 0.0) t = negligible_against(norm);
                    h.u(i, en) = -r / t;
                } else {  // the real 2 x 2 equations of rows i, i+1
                    const double x = h.u(i, i + 1);
                    const double y = h.u(i + 1, i);
                    const double qq = (wr(i) - p) * (wr(i) - p) + wi(i) * wi(i);
                    const double t = (x * s - zz * r) / qq;
                    h.u(i, en) = t;
                    h.u(i + 1, en) = std::fabs(x) > std::fabs(zz) ? (-r - w * t) / x : (-s - y * t) / zz;
                }
                // Overflow control.
                const double t = std::fabs(h.u(i, en));
                if (t != 0.0 && t + 1.0 / t <= t)
                    for (int j = i; j <= en; ++j) h.u(j, en) /= t;
            }
        } else if (q < 0.0) {  // the complex vector of the pair na, en
            int m = na;
            // The last component chosen imaginary so that the eigenvector
            // matrix is triangular.
            if (std::fabs(h.u(en, na)) > std::fabs(h.u(na, en))) {
                h.u(na, na) = q / h.u(en, na);
                h.u(na, en) = -(h.u(en, en) - p) / h.u(en, na);
            } else {
                cdiv(0.0, -h.u(na, en), h.u(na, na) - p, q, h.u(na, na), h.u(na, en));
            }
            h.u(en, na) = 0.0;
            h.u(en, en) = 1.0;
            double zz = 0.0, r = 0.0, s = 0.0;
            for (int i = en - 2; i >= 1; --i) {
                const double w = h.u(i, i) - p;
                double ra = 0.0, sa = 0.0;
                for (int j = m; j <= en; ++j) {
                    ra += h.u(i, j) * h.u(j, na);
                    sa += h.u(i, j) * h.u(j, en);
                }
                if (wi(i) < 0.0) {
                    zz = w;
                    r = ra;
                    s = sa;
                    continue;
                }
                m = i;
                if (wi(i) == 0.0) {
                    cdiv(-ra, -sa, w, q, h.u(i, na), h.u(i, en));
                } else {  // the complex 2 x 2 equations of rows i, i+1
                    const double x = h.u(i, i + 1);
                    const double y = h.u(i + 1, i);
                    double vr = (wr(i) - p) * (wr(i) - p) + wi(i) * wi(i) - q * q;
                    const double vi = (wr(i) - p) * 2.0 * q;
                    if (vr == 0.0 && vi == 0.0)
                        vr = negligible_against(norm * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) +
                                                        std::fabs(zz)));
                    cdiv(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi, h.u(i, na), h.u(i, en));
                    if (std::fabs(x) > std::fabs(zz) + std::fabs(q)) {
                        h.u(i + 1, na) = (-ra - w * h.u(i, na) + q * h.u(i, en)) / x;
                        h.u(i + 1, en) = (-sa - w * h.u(i, en) - q * h.u(i, na)) / x;
                    } else {
                        cdiv(-r - y * h.u(i, na), -s - y * h.u(i, en), zz, q, h.u(i + 1, na), h.u(i + 1, en));
                    }
                }
                // Overflow control.
                const double t = std::max(std::fabs(h.u(i, na)), std::fabs(h.u(i, en)));
                if (t != 0.0 && t + 1.0 / t <= t) {
                    for (int j = i; j <= en; ++j) {
                        h.u(j, na) /= t;
                        h.u(j, en) /= t;
                    }
                }
            }
        }
        // q > 0: the pair is solved at its second member.
    }
}

} // namespace

void hqr(int n, int low, int igh, mat_view<double> h, vec_view<double> wr, vec_view<double> wi, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    detail::need(h, n, n);
    detail::need_block(low, igh, n);
    qr_iteration(n, low, igh, h, wr, wi, mat_view<double>(), false, ierr);
}

void hqr2(int n, int low, int igh, mat_view<double> h, vec_view<double> wr, vec_view<double> wi,
          mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    detail::need(h, n, n);
    detail::need(z, n, n);
    detail::need_vectors(n, wr, wi);
    detail::need_block(low, igh, n);
    const double norm = qr_iteration(n, low, igh, h, wr, wi, z, true, ierr);
    // After a failure z holds partly accumulated transformations, no
    // eigenvectors; with a zero matrix z is left as it came.
    if (ierr != 0 || norm == 0.0) return;
    back_substitution(n, h, wr, wi, norm);
    // The vectors of the isolated roots.
    for (int i = 1; i <= n; ++i) {
        if (i >= low && i <= igh) continue;
        for (int j = i; j <= n; ++j) z.u(i, j) = h.u(i, j);
    }
    // Multiplication by the transformation matrix gives the vectors of the
    // matrix that was reduced (descending j lets the product overwrite z).
    for (int j = n; j >= low; --j) {
        const int m = std::min(j, igh);
        for (int i = low; i <= igh; ++i) {
            double zz = 0.0;
            for (int k = low; k <= m; ++k) zz += z.u(i, k) * h.u(k, j);
            z.u(i, j) = zz;
        }
    }
}

} // namespace krsl_eispack
