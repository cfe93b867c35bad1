// krsl_eispack: the real generalized eigenproblem A x = lambda B x by the QZ
// algorithm of C. B. Moler and G. W. Stewart (SIAM J. Numer. Anal. 10
// (1973) 241) in the EISPACK form (QZHES, QZIT, QZVAL, QZVEC, with Ward's
// eps1 refinement) and its driver rgg.
#include <algorithm>
#include <cmath>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;
using detail::need_vectors;
using detail::sign;

namespace {

// The elementary reflector of two or three elements: from (a1, a2[, a3]),
// s = the sum of their magnitudes, r = sign(|u|, u1) of the scaled vector,
// v = -(u + r e1) / r, and u2, u3 = v2 / v1, v3 / v1.  Applied to x, y[, z]
// it adds t v with t = x + u2 y [+ u3 z].
struct reflector {
    // The reflector is kept in factored form, so a caller builds it once and applies it to rows of
    // A and B, or to columns of A, B and Z. A failed build leaves the old numbers in place, so the
    // result of build must be tested before rows or columns is called.
    double u2 = 0.0, u3 = 0.0, v1 = 0.0, v2 = 0.0, v3 = 0.0;
    bool three = false;

    // False (nothing built) when the elements are all zero.
    bool build(double a1, double a2) {
        three = false;
        const double s = std::fabs(a1) + std::fabs(a2);
        if (s == 0.0) return false;
        const double p1 = a1 / s, p2 = a2 / s;
        const double r = sign(std::sqrt(p1 * p1 + p2 * p2), p1);
        // Since r takes the sign of p1, p1 + r cannot cancel and v1 lies between -2 and -1, so the
        // division by v1 is well defined. For (3, 4): s = 7, r = 5/7, v1 = -1.6, v2 = -0.8, u2 =
        // 0.5. Applied to that pair, t = 3 + 0.5 * 4 = 5 gives (3 - 8, 4 - 4) = (-5, 0).
        v1 = -(p1 + r) / r;
        v2 = -p2 / r;
        u2 = v2 / v1;
        return true;
    }
    bool build(double a1, double a2, double a3) {
        three = true;
        const double s = std::fabs(a1) + std::fabs(a2) + std::fabs(a3);
        if (s == 0.0) return false;
        const double p1 = a1 / s, p2 = a2 / s, p3 = a3 / s;
        const double r = sign(std::sqrt(p1 * p1 + p2 * p2 + p3 * p3), p1);
        v1 = -(p1 + r) / r;
        v2 = -p2 / r;
        v3 = -p3 / r;
        u2 = v2 / v1;
        u3 = v3 / v1;
        return true;
    }
    // Rows p, q[, p3] of x over columns j0..j1.
    void rows(mat_view<double>& x, int p, int q, int p3, int j0, int j1) const {
        // The sum t is taken from the old elements before either row is changed. With a
        // two-element reflector p3 is not used as an index, which is why callers pass 0 for it,
        // and any u3 and v3 left from an earlier build are ignored.
        for (int j = j0; j <= j1; ++j) {
            double t = x.u(p, j) + u2 * x.u(q, j);
            if (three) t += u3 * x.u(p3, j);
            x.u(p, j) += t * v1;
            x.u(q, j) += t * v2;
            if (three) x.u(p3, j) += t * v3;
        }
    }
    // Columns p, q[, p3] of x over rows i0..i1.
    void columns(mat_view<double>& x, int p, int q, int p3, int i0, int i1) const {
        for (int i = i0; i <= i1; ++i) {
            double t = x.u(i, p) + u2 * x.u(i, q);
            if (three) t += u3 * x.u(i, p3);
            x.u(i, p) += t * v1;
            x.u(i, q) += t * v2;
            if (three) x.u(i, p3) += t * v3;
        }
    }
};

// The scaled complex quotient (tr + i ti) / (dr + i di) of QZVEC.
void qz_divide(double tr, double ti, double dr, double di, double& t1, double& t2) {
    // Dividing through by the larger part of the divisor keeps |rr| <= 1 and avoids forming dr^2 +
    // di^2, which could overflow or underflow. For (1 + 2i) / (3 + 4i) the second branch is taken:
    // rr = 0.75, d = 6.25, t1 = 2.75 / 6.25 = 0.44, t2 = 0.5 / 6.25 = 0.08. The divisor must not
    // be 0.
    if (std::fabs(di) <= std::fabs(dr)) {
        const double rr = di / dr;
        const double d = dr + di * rr;
        t1 = (tr + ti * rr) / d;
        t2 = (ti - tr * rr) / d;
    } else {
        const double rr = dr / di;
        const double d = dr * rr + di;
        t1 = (tr * rr + ti) / d;
        t2 = (ti * rr - tr) / d;
    }
}

// The complex rotation (c real, s = sr + i si, c^2 + |s|^2 = 1) that
// annihilates the second of the complex pair (a1 + i a1i, a2 + i a2i) in the
// 2 x 2 blocks of qzval: c = |a1|, s = conj(a1) a2 / |a1|, normalised; the
// identity when the first is 0.
void complex_rotation(double a1, double a1i, double a2, double a2i, double& c, double& sr, double& si) {
    c = std::sqrt(a1 * a1 + a1i * a1i);
    sr = 1.0;
    si = 0.0;
    // A zero first number returns c = 0, s = 1, which exchanges the two elements and also avoids
    // the division by c below. Otherwise, for the real pair (3, 4): c = 3, sr = 4, r = 5, giving c
    // = 0.6 and sr = 0.8.
    if (c == 0.0) return;
    sr = (a1 * a2 + a1i * a2i) / c;
    si = (a1 * a2i - a1i * a2) / c;
    const double r = std::sqrt(c * c + sr * sr + si * si);
    c /= r;
    sr /= r;
    si /= r;
}

} // namespace

// Reduces the pair in place to A upper Hessenberg and B upper triangular, the form that qzit works
// on. Z collects only the transformations applied from the right, because those alone are needed
// to carry eigenvectors back; the left ones are not kept.
void qzhes(int n, mat_view<double> a, mat_view<double> b, bool matz, mat_view<double> z) {
    if (n < 1) return;
    need(a, n, n);
    need(b, n, n);
    // This comes before the exit for n = 1, so that a single-element problem still gets Z = (1).
    if (matz) r8mat_identity(n, z);
    if (n <= 1) return;
    // B to upper triangular form by Householder reflections from the left.
    for (int l = 1; l <= n - 1; ++l) {
        double s = 0.0;
        for (int i = l + 1; i <= n; ++i) s += std::fabs(b.u(i, l));
        // The sum covers only the elements below the diagonal: when they are all zero the column
        // is already triangular and is left as it is. The diagonal element joins the scale
        // afterwards.
        if (s == 0.0) continue;
        s += std::fabs(b.u(l, l));
        double r = 0.0;
        for (int i = l; i <= n; ++i) {
            b.u(i, l) /= s;
            r += b.u(i, l) * b.u(i, l);
        }
        r = sign(std::sqrt(r), b.u(l, l));
        b.u(l, l) += r;
        // With u the scaled column after r has been added to its top element, rho = r * u(l)
        // equals half of |u|^2, so apply performs x - u (u'x) / rho, a full reflection.
        const double rho = r * b.u(l, l);
        auto apply = [&](mat_view<double>& x, int j) {
            double t = 0.0;
            for (int i = l; i <= n; ++i) t += b.u(i, l) * x.u(i, j);
            t = -t / rho;
            for (int i = l; i <= n; ++i) x.u(i, j) += t * b.u(i, l);
        };
        // The vector u lives in column l of B itself, so B's later columns and all of A must be
        // updated before that column is overwritten. Columns of B left of l are already zero in
        // rows l..n and need no work.
        for (int j = l + 1; j <= n; ++j) apply(b, j);
        for (int j = 1; j <= n; ++j) apply(a, j);
        // The reflected column is -r in the scaled numbers, and s undoes the scaling. A column (3,
        // 4) has s = 7 and r = 5/7, so the diagonal becomes -5.
        b.u(l, l) = -s * r;
        for (int i = l + 1; i <= n; ++i) b.u(i, l) = 0.0;
    }
    // A to upper Hessenberg form, B kept triangular.
    reflector q;
    for (int k = 1; k <= n - 2; ++k)
        for (int l = n - 1; l >= k + 1; --l) {
            const int l1 = l + 1;
            if (!q.build(a.u(l, k), a.u(l1, k))) continue;
            q.rows(a, l, l1, 0, k, n);
            a.u(l1, k) = 0.0;
            q.rows(b, l, l1, 0, l, n);
            // The row step has filled in b(l+1, l). It is removed by a column reflector with the
            // diagonal element as the pivot, hence the order l1, l. Columns l and l + 1 both lie
            // to the right of k, so the zeros just made in A are not disturbed.
            if (!q.build(b.u(l1, l1), b.u(l1, l))) continue;
            q.columns(b, l1, l, 0, 1, l1);
            b.u(l1, l) = 0.0;
            q.columns(a, l1, l, 0, 1, n);
            if (matz) q.columns(z, l1, l, 0, 1, n);
        }
}

// Iterates until A is quasi-triangular, with diagonal blocks of order 1 or 2, while B stays
// triangular. It expects the form left by qzhes. On failure ierr is the index en of the block that
// did not converge, and the eigenvalues still have to be taken out by qzval.
void qzit(int n, mat_view<double> a, mat_view<double> b, double eps1, bool matz, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need(a, n, n);
    need(b, n, n);
    if (matz) need(z, n, n);
    // The norms are largest row sums, over just the elements that can be nonzero in the Hessenberg
    // and triangular forms. A zero norm is replaced by 1 so that both tolerances stay positive.
    double anorm = 0.0, bnorm = 0.0;
    for (int i = 1; i <= n; ++i) {
        double ani = i != 1 ? std::fabs(a.u(i, i - 1)) : 0.0;
        double bni = 0.0;
        for (int j = i; j <= n; ++j) {
            ani += std::fabs(a.u(i, j));
            bni += std::fabs(b.u(i, j));
        }
        anorm = std::max(anorm, ani);
        bnorm = std::max(bnorm, bni);
    }
    if (anorm == 0.0) anorm = 1.0;
    if (bnorm == 0.0) bnorm = 1.0;
    const double ep = eps1 > 0.0 ? eps1 : machine_epsilon;
    const double epsa = ep * anorm;
    const double epsb = ep * bnorm;
    // lor1 and enorn bound the rows and columns being transformed. With matz the full triangular
    // matrices are needed for the vectors, so they stay at 1 and n; without it they shrink to the
    // active block, which is enough for the eigenvalues.
    int lor1 = 1, enorn = n, en = n;
    // The budget of QZ steps is shared by the whole matrix, whereas its below counts steps since
    // the last block was split off. For n = 10 it is 300 steps.
    int itn = 30 * n;
    reflector q;
    // A remaining block of order 1 or 2 needs no iteration, since qzval solves it directly.
    while (en > 2) {
        if (!matz) enorn = en;
        int its = 0;
        const int na = en - 1;
        const int enm2 = na - 1;
        bool new_block = false;
        while (!new_block) {
            int ish = 2;
            // Deflation: a negligible subdiagonal element of A.
            int l = en;
            for (; l >= 2; --l)
                if (std::fabs(a.u(l, l - 1)) <= epsa) break;
            if (l < 2) l = 1;
            if (l > 1) {
                a.u(l, l - 1) = 0.0;
                // A split at l = en frees a 1 x 1 block and a split at l = na a 2 x 2 block. With
                // en = 5, l = 5 gives en = 4 and l = 4 gives en = 3. Any smaller l merely marks
                // the top of the active block.
                if (l >= na) {
                    en = l - 1;
                    break;
                }
            }
            int ld = l;
            double a1 = 0.0, a2 = 0.0, a3 = 0.0, sh = 0.0;
            double a11 = 0.0, a21 = 0.0;
            bool single_start = false;
            bool failed = false;
            for (;;) {
                const int l1 = l + 1;
                const double b11 = b.u(l, l);
                if (std::fabs(b11) <= epsb) {
                    // A negligible top of B: zeroed, and the top row split off.
                    b.u(l, l) = 0.0;
                    // With b(l, l) = 0 the reflector that clears a(l+1, l) leaves column l of B
                    // zero, so B remains triangular and the active block can start one row lower.
                    // The loop then tests the new top in the same way.
                    if (q.build(a.u(l, l), a.u(l1, l))) {
                        q.rows(a, l, l1, 0, l, enorn);
                        q.rows(b, l, l1, 0, l, enorn);
                    }
                    if (l != 1) a.u(l, l - 1) = -a.u(l, l - 1);
                    l = l1;
                    a.u(l, l - 1) = 0.0;
                    if (l >= na) {
                        en = l - 1;
                        new_block = true;
                        break;
                    }
                    ld = l;
                    continue;
                }
                a11 = a.u(l, l) / b11;
                a21 = a.u(l1, l) / b11;
                // Reached with ish = 1 only after the search below has moved l down. The new top
                // of B has then been tested, and a11 and a21 recomputed, before the step starts.
                if (ish == 1) {
                    single_start = true;
                    break;
                }
                if (itn == 0) {
                    failed = true;
                    break;
                }
                // The test is for equality and its grows by one per step, so this replacement
                // happens once per block, when ten steps have brought no split.
                if (its == 10) {
                    // Ad hoc shift.
                    a1 = 0.0;
                    a2 = 1.0;
                    a3 = 1.1605;
                    break;
                }
                // Only the local divisors are raised to epsb; the elements of B are not changed.
                double b22 = b.u(l1, l1);
                if (std::fabs(b22) < epsb) b22 = epsb;
                double b33 = b.u(na, na);
                if (std::fabs(b33) < epsb) b33 = epsb;
                double b44 = b.u(en, en);
                if (std::fabs(b44) < epsb) b44 = epsb;
                const double a33 = a.u(na, na) / b33;
                const double a34 = a.u(na, en) / b44;
                const double a43 = a.u(en, na) / b33;
                const double a44 = a.u(en, en) / b44;
                const double b34 = b.u(na, en) / b44;
                // The shifts are the roots -t + sqrt(r) and -t - sqrt(r) of the bottom 2 x 2
                // problem. With B the identity, a33 = a44 = 2 and a34 = a43 = 1: t = -2 and r = 1,
                // so the roots are 3 and 1. With a34 = -1, r = -1 and the complex pair is handled
                // by one double step in real arithmetic.
                const double t = 0.5 * (a43 * b34 - a33 - a44);
                double r = t * t + a34 * a43 - a33 * a44;
                if (r < 0.0) {
                    // Double shift: the zeroth column of the product.
                    const double a12 = a.u(l, l1) / b22;
                    const double a22 = a.u(l1, l1) / b22;
                    const double b12 = b.u(l, l1) / b22;
                    // The whole column is divided by a21, since only its direction matters to the
                    // reflector. The divisor is not 0 because the deflation search found no
                    // negligible subdiagonal element inside the block.
                    a1 = ((a33 - a11) * (a44 - a11) - a34 * a43 + a43 * b34 * a11) / a21 + a12 - a11 * b12;
                    a2 = (a22 - a11) - a21 * b12 - (a33 - a11) - (a44 - a11) + a43 * b34;
                    a3 = a.u(l1 + 1, l1) / b22;
                    break;
                }
                // Single shift, the eigenvalue of the bottom 2 x 2 pair nearer
                // to a44; then two consecutive small subdiagonal elements.
                ish = 1;
                r = std::sqrt(r);
                sh = -t + r;
                const double s = -t - r;
                if (std::fabs(s - a44) < std::fabs(sh - a44)) sh = s;
                bool restart = false;
                for (int lq = enm2; lq > ld; --lq) {
                    double tt = a.u(lq, lq);
                    if (std::fabs(b.u(lq, lq)) > epsb) tt -= sh * b.u(lq, lq);
                    // The product of two neighbouring subdiagonal elements is compared with the
                    // shifted diagonal between them. If it is negligible, the step can start at
                    // lq, below the top ld of the block, although neither element alone is small
                    // enough to split there.
                    if (std::fabs(a.u(lq, lq - 1)) <= std::fabs(tt / a.u(lq + 1, lq)) * epsa) {
                        l = lq;
                        restart = true;
                        break;
                    }
                }
                if (restart) continue;
                l = ld;
                a11 = a.u(l, l) / b.u(l, l);
                a21 = a.u(l + 1, l) / b.u(l, l);
                single_start = true;
                break;
            }
            if (new_block) break;
            if (failed) {
                ierr = en;
                // The tolerance is stored on failure as well, just as at the normal end.
                if (n > 1) b.u(n, 1) = epsb;
                return;
            }
            if (single_start) {
                a1 = a11 - sh;
                a2 = a21;
                // Starting below ld, the first reflector would also act on a(l, l-1). The fill it
                // makes in a(l+1, l-1) is negligible by the test above, so only the change of sign
                // is carried out.
                if (l != ld) a.u(l, l - 1) = -a.u(l, l - 1);
            }
            ++its;
            --itn;
            if (!matz) lor1 = ld;
            // The bulge chased down the matrix pair.
            for (int k = l; k <= na; ++k) {
                const bool notlas = k != na && ish == 2;
                const int k1 = k + 1, k2 = k + 2;
                // In the first pass there is no bulge yet: the reflector comes from the shift
                // vector a1, a2, a3 and km1 is l. Later passes read it from column k - 1.
                const int km1 = std::max(k - 1, l);
                // Last row of A that the column operations can reach: k + 3 in a double step and k
                // + 2 in a single one, limited by the end of the block.
                const int ll = std::min(en, k1 + ish);
                if (!notlas) {
                    if (k != l) {
                        a1 = a.u(k, km1);
                        a2 = a.u(k1, km1);
                    }
                    if (!q.build(a1, a2)) break;  // the QZ step is abandoned
                    q.rows(a, k, k1, 0, km1, enorn);
                    q.rows(b, k, k1, 0, km1, enorn);
                    if (k != l) a.u(k1, km1) = 0.0;
                } else {
                    if (k != l) {
                        a1 = a.u(k, km1);
                        a2 = a.u(k1, km1);
                        a3 = a.u(k2, km1);
                    }
                    if (!q.build(a1, a2, a3)) continue;
                    q.rows(a, k, k1, k2, km1, enorn);
                    q.rows(b, k, k1, k2, km1, enorn);
                    if (k != l) {
                        a.u(k1, km1) = 0.0;
                        a.u(k2, km1) = 0.0;
                    }
                    // b(k+2, k+1) and b(k+2, k) zeroed from the right.
                    if (q.build(b.u(k2, k2), b.u(k2, k1), b.u(k2, k))) {
                        q.columns(a, k2, k1, k, lor1, ll);
                        q.columns(b, k2, k1, k, lor1, ll);
                        b.u(k2, k) = 0.0;
                        b.u(k2, k1) = 0.0;
                        if (matz) q.columns(z, k2, k1, k, 1, n);
                    }
                }
                // b(k+1, k) zeroed from the right.
                if (!q.build(b.u(k1, k1), b.u(k1, k))) continue;
                q.columns(a, k1, k, 0, lor1, ll);
                q.columns(b, k1, k, 0, lor1, ll);
                b.u(k1, k) = 0.0;
                if (matz) q.columns(z, k1, k, 0, 1, n);
            }
        }
    }
    // qzval and qzvec read the tolerance from here. The corner below the diagonal is free in a
    // triangular B, but for n = 1 it is the matrix element itself and must be left alone.
    if (n > 1) b.u(n, 1) = epsb;
}

// Takes the quasi-triangular pair from qzit and returns each eigenvalue as (alfr + i alfi) / beta
// with beta >= 0. The division is left to the caller because beta can be 0. Blocks with real roots
// are split in A and B; blocks with complex roots stay as they are, since qzvec works from them.
void qzval(int n, mat_view<double> a, mat_view<double> b, vec_view<double> alfr, vec_view<double> alfi,
           vec_view<double> beta, bool matz, mat_view<double> z) {
    if (n < 1) return;
    need(a, n, n);
    need(b, n, n);
    need_vectors(n, alfr, alfi, beta);
    if (matz) need(z, n, n);
    const double epsb = b.u(n, 1);
    reflector q;
    bool skip = false;
    for (int en = n; en >= 1; --en) {
        const int na = en - 1;
        if (skip) {
            skip = false;
            continue;
        }
        if (en == 1 || a.u(en, na) == 0.0) {
            // A 1 x 1 block: one real root.
            alfr.u(en) = b.u(en, en) < 0.0 ? -a.u(en, en) : a.u(en, en);
            beta.u(en) = std::fabs(b.u(en, en));
            alfi.u(en) = 0.0;
            continue;
        }
        skip = true;
        // A 2 x 2 block.
        double a1 = 0.0, a2 = 0.0, an = 0.0, bn = 0.0, e = 0.0;
        double a11 = 0.0, a12 = 0.0, a21 = 0.0, a22 = 0.0, b11 = 0.0, b12 = 0.0, b22 = 0.0;
        bool real_roots = true;
        bool apply_z = true;
        bool q_from_a = false;
        double c = 0.0, d = 0.0;
        // With b(na, na) negligible, column na of B is already null, so a row reflector that
        // clears a(en, na) is enough and no column step is made.
        if (std::fabs(b.u(na, na)) <= epsb) {
            apply_z = false;
            // With b(en, en) negligible, row en of B is null, so a column reflector built from row
            // en of A clears a(en, na). Setting bn = 0 suppresses the row step later.
            q_from_a = true;
        } else if (std::fabs(b.u(en, en)) <= epsb) {
            a1 = a.u(en, en);
            a2 = a.u(en, na);
            bn = 0.0;
        } else {
            an = std::fabs(a.u(na, na)) + std::fabs(a.u(na, en)) + std::fabs(a.u(en, na)) + std::fabs(a.u(en, en));
            bn = std::fabs(b.u(na, na)) + std::fabs(b.u(na, en)) + std::fabs(b.u(en, en));
            a11 = a.u(na, na) / an;
            a12 = a.u(na, en) / an;
            a21 = a.u(en, na) / an;
            a22 = a.u(en, en) / an;
            b11 = b.u(na, na) / bn;
            b12 = b.u(na, en) / bn;
            b22 = b.u(en, en) / bn;
            // The problem is shifted by the diagonal quotient of smaller magnitude, and c and d
            // give the roots relative to it. For A = (2 1; 1 2) and B the identity: an = 6, bn =
            // 2, e = 2/3, c = 0 and d = 1/9, so e becomes 1 and the root is e * an / bn = 3. With
            // a12 = -1, d = -1/9 and the roots are 2 + i and 2 - i.
            e = a11 / b11;
            double ei = a22 / b22;
            const double s = a21 / (b11 * b22);
            double t = (a22 - e * b22) / b22;
            if (std::fabs(e) > std::fabs(ei)) {
                e = ei;
                t = (a11 - e * b11) / b11;
            }
            c = 0.5 * (t - s * b12);
            d = c * c + s * (a12 - e * b12);
            if (d < 0.0) {
                real_roots = false;
            } else {
                // Two real roots: a(en, na) and b(en, na) are zeroed.
                e += c + sign(std::sqrt(d), c);
                a11 -= e * b11;
                a12 -= e * b12;
                a22 -= e * b22;
                if (std::fabs(a11) + std::fabs(a12) >= std::fabs(a21) + std::fabs(a22)) {
                    a1 = a12;
                    a2 = a11;
                } else {
                    a1 = a22;
                    a2 = a21;
                }
            }
        }
        if (real_roots) {
            if (apply_z) {
                // The real z.
                if (q.build(a1, a2)) {
                    q.columns(a, en, na, 0, 1, en);
                    q.columns(b, en, na, 0, 1, en);
                    if (matz) q.columns(z, en, na, 0, 1, n);
                }
                if (bn != 0.0) {
                    // After the column step the first columns of A and B are parallel, so one row
                    // reflector clears a(en, na) and b(en, na) together. It can be built from
                    // either matrix, and this test of the scales decides which.
                    if (an < std::fabs(e) * bn) {
                        q_from_a = true;
                    } else {
                        a1 = b.u(na, na);
                        a2 = b.u(en, na);
                    }
                }
            }
            if (q_from_a) {
                a1 = a.u(na, na);
                a2 = a.u(en, na);
            }
            // The real q.
            if ((!apply_z || bn != 0.0) && q.build(a1, a2)) {
                q.rows(a, na, en, 0, na, n);
                q.rows(b, na, en, 0, na, n);
            }
            // An exact zero matters here: qzvec recognises a 2 x 2 block by a nonzero subdiagonal
            // element.
            a.u(en, na) = 0.0;
            b.u(en, na) = 0.0;
            alfr.u(na) = b.u(na, na) < 0.0 ? -a.u(na, na) : a.u(na, na);
            alfr.u(en) = b.u(en, en) < 0.0 ? -a.u(en, en) : a.u(en, en);
            beta.u(na) = std::fabs(b.u(na, na));
            beta.u(en) = std::fabs(b.u(en, en));
            alfi.u(en) = 0.0;
            alfi.u(na) = 0.0;
            continue;
        }
        // Two complex roots.
        e += c;
        const double ei = std::sqrt(-d);
        const double a11r = a11 - e * b11, a11i = ei * b11;
        const double a12r = a12 - e * b12, a12i = ei * b12;
        const double a22r = a22 - e * b22, a22i = ei * b22;
        double a1i = 0.0, a2i = 0.0;
        // As in the real case, the larger row of the shifted matrix determines the rotation, here
        // with complex elements.
        if (std::fabs(a11r) + std::fabs(a11i) + std::fabs(a12r) + std::fabs(a12i) <
            std::fabs(a21) + std::fabs(a22r) + std::fabs(a22i)) {
            a1 = a22r;
            a1i = a22i;
            a2 = -a21;
            a2i = 0.0;
        } else {
            a1 = a12r;
            a1i = a12i;
            a2 = -a11r;
            a2i = -a11i;
        }
        // The complex z.
        double cz, szr, szi;
        complex_rotation(a1, a1i, a2, a2i, cz, szr, szi);
        if (an < (std::fabs(e) + ei) * bn) {
            a1 = cz * a11 + szr * a12;
            a1i = szi * a12;
            a2 = cz * a21 + szr * a22;
            a2i = szi * a22;
        } else {
            a1 = cz * b11 + szr * b12;
            a1i = szi * b12;
            a2 = szr * b22;
            a2i = szi * b22;
        }
        // The complex q.
        double cq, sqr, sqi;
        complex_rotation(a1, a1i, a2, a2i, cq, sqr, sqi);
        // The diagonal elements that the transformations would produce.
        const double ssr = sqr * szr + sqi * szi;
        const double ssi = sqr * szi - sqi * szr;
        // The rotations are not applied to A, B or Z; only the two diagonal quotients they would
        // give are evaluated, one in each pass.
        for (int pass = 1; pass <= 2; ++pass) {
            double tr = 0.0, ti = 0.0, dr = 0.0, di = 0.0;
            if (pass == 1) {
                tr = cq * cz * a11 + cq * szr * a12 + sqr * cz * a21 + ssr * a22;
                ti = cq * szi * a12 - sqi * cz * a21 + ssi * a22;
                dr = cq * cz * b11 + cq * szr * b12 + ssr * b22;
                di = cq * szi * b12 + ssi * b22;
            } else {
                tr = ssr * a11 - sqr * cz * a12 - cq * szr * a21 + cq * cz * a22;
                ti = -ssi * a11 - sqi * cz * a12 + cq * szi * a21;
                dr = ssr * b11 - sqr * cz * b12 + cq * cz * b22;
                di = -ssi * b11 - sqi * cz * b12;
            }
            const double t = ti * dr - tr * di;
            // The sign of the imaginary part selects the place, so the root with positive
            // imaginary part goes to na and its conjugate to en. qzvec reads the pair from na.
            const int j = t < 0.0 ? en : na;
            const double r = std::sqrt(dr * dr + di * di);
            beta.u(j) = bn * r;
            // Multiplying by the conjugate of dr + i di and dividing by its modulus makes beta
            // real and nonnegative, while an and bn undo the scaling.
            alfr.u(j) = an * (tr * dr + ti * di) / r;
            alfi.u(j) = an * t / r;
        }
    }
    // For n = 2 the tolerance shares its place with b(en, na), which a real pair sets to 0, so it
    // is put back for qzvec.
    b.u(n, 1) = epsb;
}

// Solves (beta A - alfa B) x = 0 by back substitution for each root, then multiplies by Z. It
// needs the output of qzval and the accumulated Z. B is overwritten by the vectors. A complex pair
// gives one vector, for the root with positive imaginary part, with its real part in column na and
// its imaginary part in column en.
void qzvec(int n, cmat_view<double> a, mat_view<double> b, cvec_view<double> alfr, cvec_view<double> alfi,
           cvec_view<double> beta, mat_view<double> z) {
    if (n < 1) return;
    need(a, n, n);
    need(b, n, n);
    need(z, n, n);
    need_vectors(n, alfr, alfi, beta);
    const double epsb = b.u(n, 1);
    bool skip = false;
    // Columns are solved from the last to the first, because column en of B is replaced by its
    // vector while the earlier columns must still hold B.
    for (int en = n; en >= 1; --en) {
        const int na = en - 1;
        if (skip) {
            skip = false;
            continue;
        }
        bool mark = false;  // the row just passed is the lower row of a 2 x 2 block
        if (alfi.u(en) == 0.0) {
            // A real vector.
            int m = en;
            b.u(en, en) = 1.0;
            if (na == 0) continue;
            const double alfm = alfr.u(m), betm = beta.u(m);
            double zz = 0.0, s = 0.0;
            for (int i = en - 1; i >= 1; --i) {
                const double w = betm * a.u(i, i) - alfm * b.u(i, i);
                double r = 0.0;
                // m is the first row whose component is already known. b(j, en) is part of the
                // vector for j >= m, while b(i, en) in the current row is still an element of B
                // until it is stored.
                for (int j = m; j <= en; ++j) r += (betm * a.u(i, j) - alfm * b.u(i, j)) * b.u(j, en);
                // Row i is the lower row of a 2 x 2 block and cannot be solved alone. Its pivot
                // and right-hand side are kept in zz and s, and m is not moved, so the sum for the
                // row above leaves out the unknown component.
                if (i > 1 && !mark && betm * a.u(i, i - 1) != 0.0) {
                    zz = w;
                    s = r;
                    mark = true;
                    continue;
                }
                m = i;
                if (!mark) {
                    // A zero pivot arises from a repeated root; the small epsb takes its place so
                    // that the division can go on.
                    const double t = w == 0.0 ? epsb : w;
                    b.u(i, en) = -r / t;
                } else {
                    const double x = betm * a.u(i, i + 1) - alfm * b.u(i, i + 1);
                    const double y = betm * a.u(i + 1, i);
                    // The two rows read w x1 + x x2 = -r and y x1 + zz x2 = -s. With w = 3, x = 1,
                    // y = 1, zz = 2, r = -4 and s = -3: qq = 5, t = (-3 + 8) / 5 = 1, and the
                    // second component is (3 - 1) / 2 = 1. It is taken from the row with the
                    // larger coefficient, x or zz.
                    const double qq = w * zz - x * y;
                    const double t = (x * s - zz * r) / qq;
                    b.u(i, en) = t;
                    b.u(i + 1, en) = std::fabs(x) > std::fabs(zz) ? (-r - w * t) / x : (-s - y * t) / zz;
                    mark = false;
                }
            }
            continue;
        }
        // A complex vector, pair at na, en; the last component is chosen
        // imaginary so that the vector matrix stays triangular.
        skip = true;
        int m = na;
        const double almr = alfr.u(m), almi = alfi.u(m), betm = beta.u(m);
        {
            const double y = betm * a.u(en, na);
            // The last component is i, and row en of the system then gives component na. b(en, en)
            // is still needed as an element of B in both formulas, so it may be set to 1 only
            // after them.
            b.u(na, na) = -almi * b.u(en, en) / y;
            b.u(na, en) = (almr * b.u(en, en) - betm * a.u(en, en)) / y;
            b.u(en, na) = 0.0;
            b.u(en, en) = 1.0;
        }
        double zz = 0.0, z1 = 0.0, r = 0.0, s = 0.0;
        for (int i = na - 1; i >= 1; --i) {
            const double w = betm * a.u(i, i) - almr * b.u(i, i);
            const double w1 = -almi * b.u(i, i);
            double ra = 0.0, sa = 0.0;
            for (int j = m; j <= en; ++j) {
                const double x = betm * a.u(i, j) - almr * b.u(i, j);
                const double x1 = -almi * b.u(i, j);
                ra += x * b.u(j, na) - x1 * b.u(j, en);
                sa += x * b.u(j, en) + x1 * b.u(j, na);
            }
            if (i > 1 && !mark && betm * a.u(i, i - 1) != 0.0) {
                zz = w;
                z1 = w1;
                r = ra;
                s = sa;
                mark = true;
                continue;
            }
            m = i;
            double t1 = 0.0, t2 = 0.0;
            if (!mark) {
                qz_divide(-ra, -sa, w, w1, t1, t2);
            } else {
                const double x = betm * a.u(i, i + 1) - almr * b.u(i, i + 1);
                const double x1 = -almi * b.u(i, i + 1);
                const double y = betm * a.u(i + 1, i);
                const double tr = y * ra - w * r + w1 * s;
                const double ti = y * sa - w * s - w1 * r;
                double dr = w * zz - w1 * z1 - x * y;
                const double di = w * z1 + w1 * zz - x1 * y;
                if (dr == 0.0 && di == 0.0) dr = epsb;
                qz_divide(tr, ti, dr, di, t1, t2);
                b.u(i + 1, na) = t1;
                b.u(i + 1, en) = t2;
                mark = false;
                // The upper component is recovered from the row with the larger coefficient: the
                // lower row, divided by the real y, or the upper row, divided by w + i w1.
                if (std::fabs(y) > std::fabs(w) + std::fabs(w1)) {
                    t1 = (-r - zz * b.u(i + 1, na) + z1 * b.u(i + 1, en)) / y;
                    t2 = (-s - zz * b.u(i + 1, en) - z1 * b.u(i + 1, na)) / y;
                } else {
                    const double trp = -ra - x * b.u(i + 1, na) + x1 * b.u(i + 1, en);
                    const double tip = -sa - x * b.u(i + 1, en) - x1 * b.u(i + 1, na);
                    qz_divide(trp, tip, w, w1, t1, t2);
                }
            }
            b.u(i, na) = t1;
            b.u(i, en) = t2;
        }
    }
    // Back to the coordinates of the given problem.
    for (int j = n; j >= 1; --j)
        for (int i = 1; i <= n; ++i) {
            double zz = 0.0;
            for (int k = 1; k <= j; ++k) zz += z.u(i, k) * b.u(k, j);
            z.u(i, j) = zz;
        }
    // Normalised so that the component of largest modulus has modulus 1.
    // A zero vector has no such component and is returned as zeros.
    skip = false;
    for (int j = 1; j <= n; ++j) {
        if (skip) {
            skip = false;
            double d = 0.0;
            for (int i = 1; i <= n; ++i) {
                // The modulus is formed from scaled parts to avoid overflow in the squares. For 3
                // and 4: r = 7, and 7 * sqrt(9/49 + 16/49) = 5.
                double r = std::fabs(z.u(i, j - 1)) + std::fabs(z.u(i, j));
                if (r != 0.0) {
                    const double p = z.u(i, j - 1) / r, q = z.u(i, j) / r;
                    r *= std::sqrt(p * p + q * q);
                }
                d = std::max(d, r);
            }
            if (d == 0.0) continue;
            for (int i = 1; i <= n; ++i) {
                z.u(i, j - 1) /= d;
                z.u(i, j) /= d;
            }
            continue;
        }
        // The first column of a pair is passed over, and both columns are divided by one common d
        // when the second is reached, which keeps the ratio of real to imaginary parts.
        if (alfi.u(j) != 0.0) {
            skip = true;
            continue;
        }
        double d = 0.0;
        for (int i = 1; i <= n; ++i) d = std::max(d, std::fabs(z.u(i, j)));
        if (d == 0.0) continue;
        for (int i = 1; i <= n; ++i) z.u(i, j) /= d;
    }
}

// Runs the stages in their required order, each working on what the previous one left in A and B,
// so the given matrices are destroyed. If qzit fails, ierr is its nonzero index and alfr, alfi and
// beta are not set. With matz false, Z is not filled.
void rgg(int n, mat_view<double> a, mat_view<double> b, vec_view<double> alfr, vec_view<double> alfi,
         vec_view<double> beta, bool matz, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    qzhes(n, a, b, matz, z);
    // An eps1 of 0 makes qzit use machine_epsilon as the relative tolerance.
    qzit(n, a, b, 0.0, matz, z, ierr);
    if (ierr != 0) {
        set_err_eispack(" RGG - Fatal error!: Error return from QZIT");
        return;
    }
    qzval(n, a, b, alfr, alfi, beta, matz, z);
    if (matz) qzvec(n, a, b, alfr, alfi, beta, z);
}

} // namespace krsl_eispack
