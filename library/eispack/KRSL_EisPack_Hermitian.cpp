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

namespace {

// The two storage forms of a Hermitian matrix for the common reduction:
// re(i, k) and im(i, k) give the lower triangle (k < i, and the diagonal
// k = i), im_read(j, j) the imaginary diagonal (0 in the one-array form).
struct two_arrays {
    mat_view<double> ar, ai;
    static constexpr bool is_one_array = false;
    double& re(int i, int k) const { return ar.u(i, k); }
    double& im(int i, int k) const { return ai.u(i, k); }
    double im_read(int i, int k) const { return ai.u(i, k); }
};
struct one_array {
    mat_view<double> a;
    static constexpr bool is_one_array = true;
    double& re(int i, int k) const { return a.u(i, k); }
    double& im(int i, int k) const { return a.u(k, i); }
    double im_read(int i, int k) const { return i == k ? 0.0 : a.u(k, i); }
};

// HTRIDI (two arrays) and HTRID3 (one array): the rows from the last up,
// each scaled by the sum of |Re| + |Im| of its elements, reflected onto the
// subdiagonal with the phase of its element (i, i-1) moved into tau.
template <class Storage>
void hermitian_reduce(int n, const Storage& h, vec_view<double> d, vec_view<double> e, vec_view<double> e2,
                      mat_view<double> tau) {
    tau.u(1, n) = 1.0;
    tau.u(2, n) = 0.0;
    if constexpr (!Storage::is_one_array)
        for (int i = 1; i <= n; ++i) d.u(i) = h.re(i, i);
    for (int i = n; i >= 1; --i) {
        const int l = i - 1;
        double hsum = 0.0, scale = 0.0;
        if (l >= 1)
            for (int k = 1; k <= l; ++k) scale += std::fabs(h.re(i, k)) + std::fabs(h.im(i, k));
        if (l >= 1 && scale == 0.0) {
            tau.u(1, l) = 1.0;
            tau.u(2, l) = 0.0;
        }
        if (l < 1 || scale == 0.0) {
            e.u(i) = 0.0;
            e2.u(i) = 0.0;
        } else {
            for (int k = 1; k <= l; ++k) {
                h.re(i, k) /= scale;
                h.im(i, k) /= scale;
                hsum += h.re(i, k) * h.re(i, k) + h.im(i, k) * h.im(i, k);
            }
            e2.u(i) = scale * scale * hsum;
            double g = std::sqrt(hsum);
            e.u(i) = scale * g;
            double f = pythag(h.re(i, l), h.im(i, l));
            double si = 0.0;
            bool update = true;
            if (f != 0.0) {
                // The phase of the next diagonal element of T.
                tau.u(1, l) = (h.im(i, l) * tau.u(2, i) - h.re(i, l) * tau.u(1, i)) / f;
                si = (h.re(i, l) * tau.u(2, i) + h.im(i, l) * tau.u(1, i)) / f;
                hsum += f * g;
                g = 1.0 + g / f;
                h.re(i, l) *= g;
                h.im(i, l) *= g;
                if (l == 1) update = false;
            } else {
                tau.u(1, l) = -tau.u(1, i);
                si = tau.u(2, i);
                h.re(i, l) = g;
            }
            if (update) {
                f = 0.0;
                for (int j = 1; j <= l; ++j) {
                    // Element j of A u, then of p.
                    g = 0.0;
                    double gi = 0.0;
                    for (int k = 1; k <= j; ++k) {
                        g += h.re(j, k) * h.re(i, k) + h.im_read(j, k) * h.im(i, k);
                        gi += -h.re(j, k) * h.im(i, k) + h.im_read(j, k) * h.re(i, k);
                    }
                    for (int k = j + 1; k <= l; ++k) {
                        g += h.re(k, j) * h.re(i, k) - h.im(k, j) * h.im(i, k);
                        gi += -h.re(k, j) * h.im(i, k) - h.im(k, j) * h.re(i, k);
                    }
                    e.u(j) = g / hsum;
                    tau.u(2, j) = gi / hsum;
                    f += e.u(j) * h.re(i, j) - tau.u(2, j) * h.im(i, j);
                }
                const double hh = f / (hsum + hsum);
                // The reduced A.
                for (int j = 1; j <= l; ++j) {
                    f = h.re(i, j);
                    g = e.u(j) - hh * f;
                    e.u(j) = g;
                    const double fi = -h.im(i, j);
                    const double gi = tau.u(2, j) - hh * fi;
                    tau.u(2, j) = -gi;
                    // One array: the diagonal has no imaginary part and
                    // receives only the real part of its update.
                    if constexpr (Storage::is_one_array) h.re(j, j) -= 2.0 * (f * g + fi * gi);
                    const int klast = Storage::is_one_array ? j - 1 : j;
                    for (int k = 1; k <= klast; ++k) {
                        h.re(j, k) = h.re(j, k) - f * e.u(k) - g * h.re(i, k) + fi * tau.u(2, k) + gi * h.im(i, k);
                        h.im(j, k) = h.im(j, k) - f * tau.u(2, k) - g * h.im(i, k) - fi * e.u(k) - gi * h.re(i, k);
                    }
                }
            }
            for (int k = 1; k <= l; ++k) {
                h.re(i, k) *= scale;
                h.im(i, k) *= scale;
            }
            tau.u(2, l) = -si;
        }
        // The working diagonal to d; eta(i) = scale sqrt(h) to the place of
        // the imaginary diagonal (the two-array form gets its entry
        // diagonal back).
        if constexpr (Storage::is_one_array) {
            d.u(i) = h.re(i, i);
            h.re(i, i) = scale * std::sqrt(hsum);
        } else {
            const double entry = d.u(i);
            d.u(i) = h.re(i, i);
            h.re(i, i) = entry;
            h.im(i, i) = scale * std::sqrt(hsum);
        }
    }
}

} // namespace

void htridi(int n, mat_view<double> ar, mat_view<double> ai, vec_view<double> d, vec_view<double> e,
            vec_view<double> e2, mat_view<double> tau) {
    if (n < 1) return;
    need(ar, n, n);
    need(ai, n, n);
    need_vectors(n, d, e, e2);
    need(tau, 2, n);
    hermitian_reduce(n, two_arrays{ar, ai}, d, e, e2, tau);
}

void htrid3(int n, mat_view<double> a, vec_view<double> d, vec_view<double> e, vec_view<double> e2,
            mat_view<double> tau) {
    if (n < 1) return;
    need(a, n, n);
    need_vectors(n, d, e, e2);
    need(tau, 2, n);
    hermitian_reduce(n, one_array{a}, d, e, e2, tau);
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
