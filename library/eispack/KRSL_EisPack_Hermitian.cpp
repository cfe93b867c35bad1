// krsl_eispack: complex Hermitian matrices, reduced to real symmetric
// tridiagonal form by unitary Householder similarity transformations
// (Mueller, as in the EISPACK Guide; the complex analogue of Martin, Reinsch
// and Wilkinson, Handbook II/2), in two storage forms: two arrays (HTRIDI,
// HTRIBK, driver ch) and one array with the imaginary parts in the strict
// upper triangle (HTRID3, HTRIB3, driver ch3).
#include <cmath>
#include <vector>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;
using detail::need_vectors;

void htridi(int n, mat_view<double> ar, mat_view<double> ai, vec_view<double> d, vec_view<double> e,
            vec_view<double> e2, mat_view<double> tau) {
    if (n < 1) return;
    need(ar, n, n);
    need(ai, n, n);
    need_vectors(n, d, e, e2);
    need(tau, 2, n);
    tau.u(1, n) = 1.0;
    tau.u(2, n) = 0.0;
    for (int i = 1; i <= n; ++i) d.u(i) = ar.u(i, i);
    for (int i = n; i >= 1; --i) {
        const int l = i - 1;
        double h = 0.0, scale = 0.0;
        if (l >= 1)
            for (int k = 1; k <= l; ++k) scale += std::fabs(ar.u(i, k)) + std::fabs(ai.u(i, k));
        if (l >= 1 && scale == 0.0) {
            tau.u(1, l) = 1.0;
            tau.u(2, l) = 0.0;
        }
        if (l < 1 || scale == 0.0) {
            e.u(i) = 0.0;
            e2.u(i) = 0.0;
        } else {
            for (int k = 1; k <= l; ++k) {
                ar.u(i, k) /= scale;
                ai.u(i, k) /= scale;
                h += ar.u(i, k) * ar.u(i, k) + ai.u(i, k) * ai.u(i, k);
            }
            e2.u(i) = scale * scale * h;
            double g = std::sqrt(h);
            e.u(i) = scale * g;
            double f = pythag(ar.u(i, l), ai.u(i, l));
            double si = 0.0;
            bool update = true;
            if (f != 0.0) {
                // The phase of the next diagonal element of T.
                tau.u(1, l) = (ai.u(i, l) * tau.u(2, i) - ar.u(i, l) * tau.u(1, i)) / f;
                si = (ar.u(i, l) * tau.u(2, i) + ai.u(i, l) * tau.u(1, i)) / f;
                h += f * g;
                g = 1.0 + g / f;
                ar.u(i, l) *= g;
                ai.u(i, l) *= g;
                if (l == 1) update = false;
            } else {
                tau.u(1, l) = -tau.u(1, i);
                si = tau.u(2, i);
                ar.u(i, l) = g;
            }
            if (update) {
                f = 0.0;
                for (int j = 1; j <= l; ++j) {
                    // Element j of A u, then of p.
                    g = 0.0;
                    double gi = 0.0;
                    for (int k = 1; k <= j; ++k) {
                        g += ar.u(j, k) * ar.u(i, k) + ai.u(j, k) * ai.u(i, k);
                        gi += -ar.u(j, k) * ai.u(i, k) + ai.u(j, k) * ar.u(i, k);
                    }
                    for (int k = j + 1; k <= l; ++k) {
                        g += ar.u(k, j) * ar.u(i, k) - ai.u(k, j) * ai.u(i, k);
                        gi += -ar.u(k, j) * ai.u(i, k) - ai.u(k, j) * ar.u(i, k);
                    }
                    e.u(j) = g / h;
                    tau.u(2, j) = gi / h;
                    f += e.u(j) * ar.u(i, j) - tau.u(2, j) * ai.u(i, j);
                }
                const double hh = f / (h + h);
                // The reduced A.
                for (int j = 1; j <= l; ++j) {
                    f = ar.u(i, j);
                    g = e.u(j) - hh * f;
                    e.u(j) = g;
                    const double fi = -ai.u(i, j);
                    const double gi = tau.u(2, j) - hh * fi;
                    tau.u(2, j) = -gi;
                    for (int k = 1; k <= j; ++k) {
                        ar.u(j, k) = ar.u(j, k) - f * e.u(k) - g * ar.u(i, k) + fi * tau.u(2, k) + gi * ai.u(i, k);
                        ai.u(j, k) = ai.u(j, k) - f * tau.u(2, k) - g * ai.u(i, k) - fi * e.u(k) - gi * ar.u(i, k);
                    }
                }
            }
            for (int k = 1; k <= l; ++k) {
                ar.u(i, k) *= scale;
                ai.u(i, k) *= scale;
            }
            tau.u(2, l) = -si;
        }
        const double hh = d.u(i);
        d.u(i) = ar.u(i, i);
        ar.u(i, i) = hh;
        ai.u(i, i) = scale * std::sqrt(h);
    }
}

void htrid3(int n, mat_view<double> a, vec_view<double> d, vec_view<double> e, vec_view<double> e2,
            mat_view<double> tau) {
    if (n < 1) return;
    need(a, n, n);
    need_vectors(n, d, e, e2);
    need(tau, 2, n);
    tau.u(1, n) = 1.0;
    tau.u(2, n) = 0.0;
    for (int i = n; i >= 1; --i) {
        const int l = i - 1;
        double h = 0.0, scale = 0.0;
        if (l >= 1)
            for (int k = 1; k <= l; ++k) scale += std::fabs(a.u(i, k)) + std::fabs(a.u(k, i));
        if (l >= 1 && scale == 0.0) {
            tau.u(1, l) = 1.0;
            tau.u(2, l) = 0.0;
        }
        if (l < 1 || scale == 0.0) {
            e.u(i) = 0.0;
            e2.u(i) = 0.0;
        } else {
            for (int k = 1; k <= l; ++k) {
                a.u(i, k) /= scale;
                a.u(k, i) /= scale;
                h += a.u(i, k) * a.u(i, k) + a.u(k, i) * a.u(k, i);
            }
            e2.u(i) = scale * scale * h;
            double g = std::sqrt(h);
            e.u(i) = scale * g;
            double f = pythag(a.u(i, l), a.u(l, i));
            double si = 0.0;
            bool update = true;
            if (f != 0.0) {
                tau.u(1, l) = (a.u(l, i) * tau.u(2, i) - a.u(i, l) * tau.u(1, i)) / f;
                si = (a.u(i, l) * tau.u(2, i) + a.u(l, i) * tau.u(1, i)) / f;
                h += f * g;
                g = 1.0 + g / f;
                a.u(i, l) *= g;
                a.u(l, i) *= g;
                if (l == 1) update = false;
            } else {
                tau.u(1, l) = -tau.u(1, i);
                si = tau.u(2, i);
                a.u(i, l) = g;
            }
            if (update) {
                f = 0.0;
                for (int j = 1; j <= l; ++j) {
                    g = 0.0;
                    double gi = 0.0;
                    for (int k = 1; k <= j - 1; ++k) {
                        g += a.u(j, k) * a.u(i, k) + a.u(k, j) * a.u(k, i);
                        gi += -a.u(j, k) * a.u(k, i) + a.u(k, j) * a.u(i, k);
                    }
                    g += a.u(j, j) * a.u(i, j);
                    gi -= a.u(j, j) * a.u(j, i);
                    for (int k = j + 1; k <= l; ++k) {
                        g += a.u(k, j) * a.u(i, k) - a.u(j, k) * a.u(k, i);
                        gi += -a.u(k, j) * a.u(k, i) - a.u(j, k) * a.u(i, k);
                    }
                    e.u(j) = g / h;
                    tau.u(2, j) = gi / h;
                    f += e.u(j) * a.u(i, j) - tau.u(2, j) * a.u(j, i);
                }
                const double hh = f / (h + h);
                for (int j = 1; j <= l; ++j) {
                    f = a.u(i, j);
                    g = e.u(j) - hh * f;
                    e.u(j) = g;
                    const double fi = -a.u(j, i);
                    const double gi = tau.u(2, j) - hh * fi;
                    tau.u(2, j) = -gi;
                    a.u(j, j) -= 2.0 * (f * g + fi * gi);
                    for (int k = 1; k <= j - 1; ++k) {
                        a.u(j, k) = a.u(j, k) - f * e.u(k) - g * a.u(i, k) + fi * tau.u(2, k) + gi * a.u(k, i);
                        a.u(k, j) = a.u(k, j) - f * tau.u(2, k) - g * a.u(k, i) - fi * e.u(k) - gi * a.u(i, k);
                    }
                }
            }
            for (int k = 1; k <= l; ++k) {
                a.u(i, k) *= scale;
                a.u(k, i) *= scale;
            }
            tau.u(2, l) = -si;
        }
        d.u(i) = a.u(i, i);
        a.u(i, i) = scale * std::sqrt(h);
    }
}

namespace {

// The back-transformation of HTRIBK and HTRIB3: ure(i, k), uim(i, k) give
// the reflection vector of row i, eta(i) its normaliser.
template <class Re, class Im, class Eta>
void hermitian_back(int n, cmat_view<double> tau, int m, mat_view<double> zr, mat_view<double> zi, Re ure, Im uim,
                    Eta eta) {
    for (int k = 1; k <= n; ++k)
        for (int j = 1; j <= m; ++j) {
            zi.u(k, j) = -zr.u(k, j) * tau.u(2, k);
            zr.u(k, j) = zr.u(k, j) * tau.u(1, k);
        }
    for (int i = 2; i <= n; ++i) {
        const int l = i - 1;
        const double h = eta(i);
        if (h == 0.0) continue;
        for (int j = 1; j <= m; ++j) {
            double s = 0.0, si = 0.0;
            for (int k = 1; k <= l; ++k) {
                s += ure(i, k) * zr.u(k, j) - uim(i, k) * zi.u(k, j);
                si += ure(i, k) * zi.u(k, j) + uim(i, k) * zr.u(k, j);
            }
            // Two divisions by eta against underflow.
            s = (s / h) / h;
            si = (si / h) / h;
            for (int k = 1; k <= l; ++k) {
                zr.u(k, j) = zr.u(k, j) - s * ure(i, k) - si * uim(i, k);
                zi.u(k, j) = zi.u(k, j) - si * ure(i, k) + s * uim(i, k);
            }
        }
    }
}

} // namespace

void htribk(int n, cmat_view<double> ar, cmat_view<double> ai, cmat_view<double> tau, int m, mat_view<double> zr,
            mat_view<double> zi) {
    if (n < 1 || m < 1) return;
    need(ar, n, n);
    need(ai, n, n);
    need(tau, 2, n);
    need(zr, n, m);
    need(zi, n, m);
    hermitian_back(
        n, tau, m, zr, zi, [&](int i, int k) { return ar.u(i, k); }, [&](int i, int k) { return ai.u(i, k); },
        [&](int i) { return ai.u(i, i); });
}

void htrib3(int n, cmat_view<double> a, cmat_view<double> tau, int m, mat_view<double> zr, mat_view<double> zi) {
    if (n < 1 || m < 1) return;
    need(a, n, n);
    need(tau, 2, n);
    need(zr, n, m);
    need(zi, n, m);
    hermitian_back(
        n, tau, m, zr, zi, [&](int i, int k) { return a.u(i, k); }, [&](int i, int k) { return a.u(k, i); },
        [&](int i) { return a.u(i, i); });
}

namespace {

// The QL stage of ch and ch3 on the tridiagonal matrix in w, e, e2; the
// reduction's back-transformation follows through back().  Messages: the
// failing step's.
template <class Back>
void hermitian_ql(int n, vec_view<double> w, std::vector<double>& e, std::vector<double>& e2, bool matz,
                  mat_view<double> zr, int& ierr, const char* values_message, const char* vectors_message,
                  Back back) {
    if (!matz) {
        tqlrat(n, w, e2, ierr);
        if (ierr != 0) set_err_eispack(values_message);
        return;
    }
    r8mat_identity(n, zr);
    tql2(n, w, e, zr, ierr);
    if (ierr != 0) {
        set_err_eispack(vectors_message);
        return;
    }
    back();
}

} // namespace

void ch(int n, mat_view<double> ar, mat_view<double> ai, vec_view<double> w, bool matz, mat_view<double> zr,
        mat_view<double> zi, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double> e(nn), e2(nn), tau_s(2 * nn);
    const mat_view<double> tau(tau_s.data(), 2, n, 1, 2, "tau");
    htridi(n, ar, ai, w, e, e2, tau);
    hermitian_ql(n, w, e, e2, matz, zr, ierr, " CH - Fatal error!: Nonzero error return from TLQRAT",
                 " CH - Fatal error!: Nonzero error return from TLQ2", [&] { htribk(n, ar, ai, tau, n, zr, zi); });
}

void ch3(int n, mat_view<double> a, vec_view<double> w, bool matz, mat_view<double> zr, mat_view<double> zi,
         int& ierr) {
    ierr = 0;
    if (n < 1) return;
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double> e(nn), e2(nn), tau_s(2 * nn);
    const mat_view<double> tau(tau_s.data(), 2, n, 1, 2, "tau");
    htrid3(n, a, w, e, e2, tau);
    hermitian_ql(n, w, e, e2, matz, zr, ierr, " CH3 - Fatal error!: Nonzero error return from TQLRAT.",
                 " CH3 - Fatal error!: Nonzero error return from TQL2.", [&] { htrib3(n, a, tau, n, zr, zi); });
}

} // namespace krsl_eispack
