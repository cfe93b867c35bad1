// krsl_eispack: the real general eigenproblem around the QR iteration:
// balancing (Parlett and Reinsch, Numer. Math. 13 (1969) 293), the
// orthogonal (Householder) and the stabilised elementary reductions to
// Hessenberg form with their accumulations and back-transformations
// (Martin and Wilkinson, Numer. Math. 12 (1968) 349), and the two drivers.
// EISPACK BALANC, BALBAK, ORTHES, ORTRAN, ORTBAK, ELMHES, ELTRAN, ELMBAK.
#include <cmath>
#include <utility>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;

void balanc(int n, mat_view<double> a, int& low, int& igh, vec_view<double> scale) {
    if (n < 1) return;
    need(a, n, n);
    need(scale, n);
    int k = 1, l = n;
    // Exchange of rows and columns j and m (the isolated eigenvalue goes to m).
    auto exchange = [&](int j, int m) {
        scale.u(m) = j;
        if (j == m) return;
        for (long i = 1; i <= l; ++i) std::swap(a.u(i, j), a.u(i, m));
        for (long i = k; i <= n; ++i) std::swap(a.u(j, i), a.u(m, i));
    };
    if (detail::isolate_eigenvalues(k, l, [&](int i, int j) { return a.u(i, j) != 0.0; }, exchange)) {
        low = k;
        igh = l;
        return;
    }
    for (int i = k; i <= l; ++i) scale.u(i) = 1.0;
    // Norm reduction: each row and column pair scaled by a power of the
    // radix (exact) until no scaling changes the sum of their norms by 5 %.
    bool noconv = true;
    while (noconv) {
        noconv = false;
        for (int i = k; i <= l; ++i) {
            double c = 0.0, r = 0.0;
            for (int j = k; j <= l; ++j) {
                if (j == i) continue;
                c += std::fabs(a.u(j, i));
                r += std::fabs(a.u(i, j));
            }
            double f = 1.0;
            if (!detail::balance_factor(c, r, f)) continue;
            const double g = 1.0 / f;
            scale.u(i) *= f;
            noconv = true;
            for (long j = k; j <= n; ++j) a.u(i, j) *= g;
            for (long j = 1; j <= l; ++j) a.u(j, i) *= f;
        }
    }
    low = k;
    igh = l;
}

void balbak(int n, int low, int igh, cvec_view<double> scale, int m, mat_view<double> z) {
    if (n < 1 || m < 1) return;
    need(z, n, m);
    if (igh != low) {
        detail::need_block(low, igh, n);
        for (int i = low; i <= igh; ++i) {
            const double s = scale(i);
            for (long j = 1; j <= m; ++j) z.u(i, j) *= s;
        }
    }
    // The permutations in the reverse order of balanc: rows above the block
    // from low - 1 down to 1, rows below it from igh + 1 up to n.
    for (int ii = 1; ii <= n; ++ii) {
        int i = ii;
        if (i >= low && i <= igh) continue;
        if (i < low) i = low - ii;
        const int k = static_cast<int>(scale(i));
        if (k == i) continue;
        for (long j = 1; j <= m; ++j) std::swap(z(i, j), z(k, j));
    }
}

void orthes(int n, int low, int igh, mat_view<double> a, vec_view<double> ort) {
    if (n < 1) return;
    need(a, n, n);
    need(ort, n);
    const int la = igh - 1, kp1 = low + 1;
    if (la < kp1) return;
    detail::need_block(low, igh, n);
    for (int m = kp1; m <= la; ++m) {
        double h = 0.0;
        ort.u(m) = 0.0;
        double scale = 0.0;
        // Scaling of the column avoids underflow in the sum of squares.
        for (int i = m; i <= igh; ++i) scale += std::fabs(a.u(i, m - 1));
        if (scale == 0.0) continue;
        for (int i = igh; i >= m; --i) {
            ort.u(i) = a.u(i, m - 1) / scale;
            h += ort.u(i) * ort.u(i);
        }
        const double g = -detail::sign(std::sqrt(h), ort.u(m));
        h -= ort.u(m) * g;
        ort.u(m) -= g;
        // (I - u u^T / h) A from the left ...
        for (int j = m; j <= n; ++j) {
            double f = 0.0;
            for (int i = igh; i >= m; --i) f += ort.u(i) * a.u(i, j);
            f /= h;
            for (int i = m; i <= igh; ++i) a.u(i, j) -= f * ort.u(i);
        }
        // ... and (I - u u^T / h) from the right.
        for (int i = 1; i <= igh; ++i) {
            double f = 0.0;
            for (int j = igh; j >= m; --j) f += ort.u(j) * a.u(i, j);
            f /= h;
            for (int j = m; j <= igh; ++j) a.u(i, j) -= f * ort.u(j);
        }
        ort.u(m) *= scale;
        a.u(m, m - 1) = scale * g;
    }
}

void ortran(int n, int low, int igh, cmat_view<double> a, vec_view<double> ort, mat_view<double> z) {
    if (n < 1) return;
    r8mat_identity(n, z);
    const int kl = igh - low - 1;
    if (kl < 1) return;
    need(a, n, n);
    need(ort, n);
    detail::need_block(low, igh, n);
    for (int mp = igh - 1; mp >= low + 1; --mp) {
        if (a.u(mp, mp - 1) == 0.0) continue;
        for (int i = mp + 1; i <= igh; ++i) ort.u(i) = a.u(i, mp - 1);
        for (int j = mp; j <= igh; ++j) {
            double g = 0.0;
            for (int i = mp; i <= igh; ++i) g += ort.u(i) * z.u(i, j);
            // The divisor is the negative of the h of orthes; two
            // divisions avoid its underflow.
            g = (g / ort.u(mp)) / a.u(mp, mp - 1);
            for (int i = mp; i <= igh; ++i) z.u(i, j) += g * ort.u(i);
        }
    }
}

void ortbak(int n, int low, int igh, cmat_view<double> a, vec_view<double> ort, int m, mat_view<double> z) {
    if (n < 1 || m < 1) return;
    if (igh - 1 < low + 1) return;
    need(a, n, n);
    need(ort, n);
    need(z, n, m);
    detail::need_block(low, igh, n);
    for (int mp = igh - 1; mp >= low + 1; --mp) {
        if (a.u(mp, mp - 1) == 0.0) continue;
        for (int i = mp + 1; i <= igh; ++i) ort.u(i) = a.u(i, mp - 1);
        for (int j = 1; j <= m; ++j) {
            double g = 0.0;
            for (int i = mp; i <= igh; ++i) g += ort.u(i) * z.u(i, j);
            g = (g / ort.u(mp)) / a.u(mp, mp - 1);
            for (int i = mp; i <= igh; ++i) z.u(i, j) += g * ort.u(i);
        }
    }
}

void elmhes(int n, int low, int igh, mat_view<double> a, vec_view<int> ind) {
    if (n < 1) return;
    need(a, n, n);
    need(ind, n);
    for (int i = 1; i <= igh; ++i) ind(i) = 0;
    const int la = igh - 1, kp1 = low + 1;
    if (la < kp1) return;
    detail::need_block(low, igh, n);
    for (int m = kp1; m <= la; ++m) {
        const int mm1 = m - 1;
        double x = 0.0;
        int i = m;
        // The pivot of largest magnitude; of equal ones the first.
        for (int j = m; j <= igh; ++j) {
            if (std::fabs(a.u(j, mm1)) <= std::fabs(x)) continue;
            x = a.u(j, mm1);
            i = j;
        }
        ind.u(m) = i;
        if (i != m) {
            for (int j = mm1; j <= n; ++j) std::swap(a.u(i, j), a.u(m, j));
            for (int j = 1; j <= igh; ++j) std::swap(a.u(j, i), a.u(j, m));
        }
        if (x == 0.0) continue;
        for (int ii = m + 1; ii <= igh; ++ii) {
            double y = a.u(ii, mm1);
            if (y == 0.0) continue;
            y /= x;
            a.u(ii, mm1) = y;
            for (int j = m; j <= n; ++j) a.u(ii, j) -= y * a.u(m, j);
            for (int j = 1; j <= igh; ++j) a.u(j, m) += y * a.u(j, ii);
        }
    }
}

void eltran(int n, int low, int igh, cmat_view<double> a, cvec_view<int> ind, mat_view<double> z) {
    if (n < 1) return;
    r8mat_identity(n, z);
    const int kl = igh - low - 1;
    if (kl < 1) return;
    need(a, n, n);
    need(ind, n);
    detail::need_block(low, igh, n);
    for (int mp = igh - 1; mp >= low + 1; --mp) {
        for (int i = mp + 1; i <= igh; ++i) z.u(i, mp) = a.u(i, mp - 1);
        const int i = ind(mp);
        if (i == mp) continue;
        for (int j = mp; j <= igh; ++j) {
            z(mp, j) = z(i, j);
            z(i, j) = 0.0;
        }
        z(i, mp) = 1.0;
    }
}

void elmbak(int n, int low, int igh, cmat_view<double> a, cvec_view<int> ind, int m, mat_view<double> z) {
    if (n < 1 || m < 1) return;
    if (igh - 1 < low + 1) return;
    need(a, n, n);
    need(ind, n);
    need(z, n, m);
    detail::need_block(low, igh, n);
    for (int mp = igh - 1; mp >= low + 1; --mp) {
        for (int i = mp + 1; i <= igh; ++i) {
            const double x = a.u(i, mp - 1);
            if (x == 0.0) continue;
            for (int j = 1; j <= m; ++j) z.u(i, j) += x * z.u(mp, j);
        }
        const int i = ind(mp);
        if (i == mp) continue;
        for (long j = 1; j <= m; ++j) std::swap(z(i, j), z(mp, j));
    }
}

namespace {

// The chain shared by the two drivers: reduce and accumulate are the
// reduction to Hessenberg form and its accumulation, which share the work
// vector (ort, or the interchanges).
template <class Work, class Reduce, class Accumulate>
void real_general(int n, mat_view<double> a, vec_view<double> wr, vec_view<double> wi, bool matz,
                  mat_view<double> z, int& ierr, Work& work, Reduce reduce, Accumulate accumulate,
                  std::string_view message_hqr2, std::string_view message_hqr) {
    ierr = 0;
    if (n < 1) return;
    krsl_text_records::array1<double> scale("scale", 1, n);
    int low = 1, igh = n;
    balanc(n, a, low, igh, scale);
    reduce(n, low, igh, a, work);
    if (matz) {
        accumulate(n, low, igh, a, work, z);
        hqr2(n, low, igh, a, wr, wi, z, ierr);
        if (ierr != 0) {
            set_err_eispack(message_hqr2);
            return;
        }
        balbak(n, low, igh, scale, n, z);
    } else {
        hqr(n, low, igh, a, wr, wi, ierr);
        if (ierr != 0) set_err_eispack(message_hqr);
    }
}

} // namespace

void rg_ort(int n, mat_view<double> a, vec_view<double> wr, vec_view<double> wi, bool matz, mat_view<double> z,
            int& ierr) {
    krsl_text_records::array1<double> ort("ort", 1, n < 1 ? 0 : n);
    real_general(n, a, wr, wi, matz, z, ierr, ort, orthes, ortran, " RG_ORT: Error return from HQR2",
                 " RG_ORT: Error return from HQR");
}

void rg_elm(int n, mat_view<double> a, vec_view<double> wr, vec_view<double> wi, bool matz, mat_view<double> z,
            int& ierr) {
    krsl_text_records::array1<int> ind("ind", 1, n < 1 ? 0 : n);
    real_general(n, a, wr, wi, matz, z, ierr, ind, elmhes, eltran, " RG_ELM - Fatal error!: Error return from HQR2",
                 " RG_ELM - Fatal error!: Error return from HQR");
}

} // namespace krsl_eispack
