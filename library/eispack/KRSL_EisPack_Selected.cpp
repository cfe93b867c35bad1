// krsl_eispack: the smallest or largest eigenvalues of a symmetric
// tridiagonal matrix by the rational QR method with Newton corrections
// (Reinsch and Bauer, Numer. Math. 11 (1968) 264; EISPACK RATQR), and the
// drivers of partial symmetric eigenproblems, rsm (full storage) and rspp
// (packed storage).
#include <algorithm>
#include <cmath>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;
using detail::need_vectors;
using krsl_text_records::array1;

namespace {

// Negates w(1..n): the largest eigenvalues of T are the smallest of -T.
void negate(int n, vec_view<double> w) {
    for (int i = 1; i <= n; ++i) w.u(i) = -w.u(i);
}

} // namespace

void ratqr(int n, double& eps1, cvec_view<double> d, cvec_view<double> e, vec_view<double> e2, int m,
           vec_view<double> w, vec_view<int> ind, vec_view<double> bd, bool type, int idef, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need_vectors(n, d, e, e2, w, ind, bd);
    constexpr double eps = machine_epsilon;
    int jdef = idef;
    for (int i = 1; i <= n; ++i) w.u(i) = d.u(i);
    if (!type) {
        negate(n, w);
        jdef = -jdef;
    }
    double err = 0.0, s = 0.0;
    // Small subdiagonal elements, and the initial shift from the lower
    // Gerschgorin bound; bd receives e2.
    double tot = w.u(1), q = 0.0;
    int j = 0;
    for (int i = 1; i <= n; ++i) {
        const double p = q;
        if (i == 1 || !(p > eps * (std::fabs(d.u(i)) + std::fabs(d.u(i - 1))))) e2.u(i) = 0.0;
        bd.u(i) = e2.u(i);
        // An element of e2 that has underflowed counts too.
        if (e2.u(i) == 0.0) ++j;
        ind.u(i) = j;
        q = i != n ? std::fabs(e.u(i + 1)) : 0.0;
        tot = std::min(w.u(i) - p - q, tot);
    }
    if (jdef == 1 && tot < 0.0) {
        tot = 0.0;
    } else {
        for (int i = 1; i <= n; ++i) w.u(i) -= tot;
    }
    for (int k = 1; k <= m; ++k) {
        int i = n;
        double delta = 0.0, f = 0.0, qp = 0.0;
        // One QR transformation after another until eigenvalue k has
        // converged at some place i.
        for (;;) {
            tot += s;
            delta = w.u(n) - s;
            i = n;
            if (eps1 < std::fabs(eps * tot)) eps1 = std::fabs(eps * tot);
            // Iterated on only while delta exceeds the tolerance (a delta
            // that is not a number ends the iteration as converged).
            if (!(delta > eps1)) {
                if (delta < -eps1) {
                    ierr = 6 * n + 1;
                    return;
                }
                break;
            }
            // Small squares are replaced by zero against underflow.
            for (int jj = k + 1; jj <= n; ++jj)
                if (bd.u(jj) <= eps * eps) bd.u(jj) = 0.0;
            f = bd.u(n) / delta;
            qp = delta + f;
            double p = 1.0;
            bool converged = false;
            for (i = n - 1; i >= k; --i) {
                const double qq = w.u(i) - s - f;
                const double r = qq / qp;
                p = p * r + 1.0;
                const double ep = f * r;
                w.u(i + 1) = qp + ep;
                delta = qq - ep;
                if (!(delta > eps1)) {
                    if (delta < -eps1) {
                        ierr = 6 * n + 1;
                        return;
                    }
                    converged = true;
                    break;
                }
                f = bd.u(i) / qq;
                qp = delta + f;
                bd.u(i + 1) = qp * ep;
            }
            if (converged) break;
            i = k;
            w.u(k) = qp;
            s = qp / p;
            if (tot + s > tot) continue;
            // An irregular end of the iteration: the smallest diagonal
            // element (the last of equal ones) is deflated.
            ierr = 5 * n + k;
            s = 0.0;
            delta = qp;
            for (int jj = k; jj <= n; ++jj) {
                if (w.u(jj) > delta) continue;
                i = jj;
                delta = w.u(jj);
            }
            break;
        }
        // Convergence at place i.
        if (i < n) bd.u(i + 1) = bd.u(i) * f / qp;
        const int ii = ind.u(i);
        for (int jj = i - 1; jj >= k; --jj) {
            w.u(jj + 1) = w.u(jj) - s;
            bd.u(jj + 1) = bd.u(jj);
            ind.u(jj + 1) = ind.u(jj);
        }
        w.u(k) = tot;
        err += std::fabs(delta);
        bd.u(k) = err;
        ind.u(k) = ii;
    }
    if (!type) {
        // The order is descending: tinvit reads it from e2(1).
        const double f = bd.u(1);
        e2.u(1) = 2.0;
        bd.u(1) = f;
        negate(n, w);
    }
}

void rsm(int n, mat_view<double> a, vec_view<double> w, int m, mat_view<double> z, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    if (m > n) {
        // z has m columns and w the n eigenvalues: tinvit would read past w.
        ierr = 10 * n;
        set_err_eispack(" RSM - Fatal error!: M > N");
        return;
    }
    array1<double> fv1("fv1", 1, n), fv2("fv2", 1, n);
    if (m < 1) {
        tred1(n, a, w, fv1, fv2);
        tqlrat(n, w, fv2, ierr);
        if (ierr != 0) set_err_eispack(" RSM - Fatal error!: Error return from TQLRAT");
        return;
    }
    array1<double> d("d", 1, n);
    array1<int> ind("ind", 1, n);
    tred1(n, a, d, fv1, fv2);
    imtqlv(n, d, fv1, fv2, w, ind, ierr);
    if (ierr != 0) {
        set_err_eispack(" RSM - Fatal error!: Error return from IMTQLV");
        return;
    }
    tinvit(n, d, fv1, fv2, m, w, ind, z, ierr);
    if (ierr != 0) {
        set_err_eispack(" RSM - Fatal error!: Error return from TINVIT");
        return;
    }
    trbak1(n, a, fv1, m, z);
}

void rspp(int n, int nv, vec_view<double> a, vec_view<double> w, bool matz, mat_view<double> z, int m, bool type,
          int& ierr) {
    ierr = 0;
    if (n < 1) return;
    if (m > n) {
        ierr = 10 * n;
        set_err_eispack(" RSPP - Fatal error!: M > N");
        return;
    }
    if (static_cast<long>(n) * (n + 1) / 2 > nv) {
        ierr = 20 * n;
        set_err_eispack(" RSPP - Fatal error!: NV too small");
        return;
    }
    array1<double> d("d", 1, n), e("e", 1, n), e2("e2", 1, n), bd("bd", 1, n);
    array1<int> ind("ind", 1, n);
    tred3(n, nv, a, d, e, e2);
    double eps1 = 0.0;
    ratqr(n, eps1, d, e, e2, m, w, ind, bd, type, 0, ierr);
    if (ierr != 0) {
        set_err_eispack(" RSPP - Fatal error!: Error return from RATQR");
        return;
    }
    if (!matz) return;
    tinvit(n, d, e, e2, m, w, ind, z, ierr);
    if (ierr != 0) {
        set_err_eispack(" RSPP - Fatal error!: Error return from TINVIT");
        return;
    }
    trbak3(n, nv, a, m, z);
}

} // namespace krsl_eispack
