// krsl_eispack: eigenvectors of a real upper Hessenberg matrix for selected
// eigenvalues by inverse iteration (Peters and Wilkinson, Handbook II/18;
// EISPACK INVIT).  A complex eigenvalue is treated in complex arithmetic;
// the real and imaginary parts of A - lambda I are held in two work
// matrices of their own.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

namespace {

using krsl_text_records::array1;
using krsl_text_records::array2;

// The triangular factor of A - lambda I over the leading uk rows and
// columns, by Gaussian elimination with the interchange of rows i-1 and i
// when the candidate below is strictly larger in magnitude (only the upper
// factor is kept: the start vectors stand for vectors already multiplied by
// the inverse lower factor).  Zero pivots are replaced by eps3.
struct hessenberg_factor {
    array2<double> re{"invit_re"}, im{"invit_im"};

    void factor_real(cmat_view<double> a, int uk, double lambda, double eps3) {
        load(a, uk, lambda, 0.0);
        for (int i = 2; i <= uk; ++i) {
            const int mp = i - 1;
            if (std::fabs(re.u(i, mp)) > std::fabs(re.u(mp, mp)))
                for (int j = mp; j <= uk; ++j) std::swap(re.u(i, j), re.u(mp, j));
            if (re.u(mp, mp) == 0.0) re.u(mp, mp) = eps3;
            const double x = re.u(i, mp) / re.u(mp, mp);
            if (x == 0.0) continue;
            for (int j = i; j <= uk; ++j) re.u(i, j) -= x * re.u(mp, j);
        }
        if (re.u(uk, uk) == 0.0) re.u(uk, uk) = eps3;
    }

    // Row i is untouched when step i comes: real but for its diagonal, and
    // its subdiagonal element w is the real element of A.
    void factor_complex(cmat_view<double> a, int uk, double lr, double li, double eps3) {
        load(a, uk, lr, li);
        for (int i = 2; i <= uk; ++i) {
            const int mp = i - 1;
            const double w = re.u(i, mp);
            const double pr = re.u(mp, mp), pi = im.u(mp, mp);
            const double piv2 = pr * pr + pi * pi;
            if (w * w > piv2) {
                // Interchange: the pivot is w; the multiplier (x, y) =
                // (pr + i pi) / w takes the old pivot row minus it times row i.
                const double x = pr / w, y = pi / w;
                for (int j = i; j <= uk; ++j) {
                    const double rij = re.u(i, j), iij = im.u(i, j);
                    const double rmj = re.u(mp, j), imj = im.u(mp, j);
                    re.u(mp, j) = rij;
                    im.u(mp, j) = iij;
                    re.u(i, j) = rmj - (x * rij - y * iij);
                    im.u(i, j) = imj - (x * iij + y * rij);
                }
                re.u(mp, mp) = w;
                im.u(mp, mp) = 0.0;
            } else {
                double xr = pr, xi = pi, den = piv2;
                if (den == 0.0) {
                    xr = eps3;
                    xi = 0.0;
                    den = eps3 * eps3;
                    re.u(mp, mp) = eps3;
                    im.u(mp, mp) = 0.0;
                }
                // Multiplier w / pivot = (x, y).
                const double ww = w / den;
                const double x = xr * ww, y = -xi * ww;
                for (int j = i; j <= uk; ++j) {
                    const double rmj = re.u(mp, j), imj = im.u(mp, j);
                    re.u(i, j) -= x * rmj - y * imj;
                    im.u(i, j) -= x * imj + y * rmj;
                }
            }
            re.u(i, mp) = 0.0;
            im.u(i, mp) = 0.0;
        }
        if (re.u(uk, uk) == 0.0 && im.u(uk, uk) == 0.0) re.u(uk, uk) = eps3;
    }

    // Back substitution: v = U^-1 v in place (real), or (vr, vi) = U^-1 vr.
    void solve_real(int uk, array1<double>& v) const {
        for (int i = uk; i >= 1; --i) {
            double y = v.u(i);
            for (int j = i + 1; j <= uk; ++j) y -= re.u(i, j) * v.u(j);
            v.u(i) = y / re.u(i, i);
        }
    }
    void solve_complex(int uk, array1<double>& vr, array1<double>& vi) const {
        for (int i = uk; i >= 1; --i) {
            double x = vr.u(i), y = 0.0;
            for (int j = i + 1; j <= uk; ++j) {
                x -= re.u(i, j) * vr.u(j) - im.u(i, j) * vi.u(j);
                y -= re.u(i, j) * vi.u(j) + im.u(i, j) * vr.u(j);
            }
            cdiv(x, y, re.u(i, i), im.u(i, i), vr.u(i), vi.u(i));
        }
    }

private:
    void load(cmat_view<double> a, int uk, double lr, double li) {
        for (int i = 1; i <= uk; ++i) {
            for (int j = 1; j <= uk; ++j) {
                re.u(i, j) = j >= i - 1 ? a.u(i, j) : 0.0;
                im.u(i, j) = 0.0;
            }
            re.u(i, i) -= lr;
            im.u(i, i) = -li;
        }
    }
};

} // namespace

void invit(int n, cmat_view<double> a, vec_view<double> wr, cvec_view<double> wi, vec_view<bool> select, int mm,
           int& m, mat_view<double> z, int& ierr) {
    ierr = 0;
    m = 0;
    if (n < 1) return;
    detail::need(a, n, n);
    detail::need_vectors(n, wr, wi, select);
    hessenberg_factor lu;
    lu.re.allocate(1, n, 1, n);
    lu.im.allocate(1, n, 1, n);
    array1<double> rv1("rv1", 1, n), rv2("rv2", 1, n);
    int uk = 0;
    int s = 1;  // the next column of z
    // ip: 0 a real eigenvalue, 1 the first member of a complex pair, -1 the
    // second.
    int ip = 0;
    double eps3 = 0.0, growto = 0.0, ukroot = 1.0;
    for (int k = 1; k <= n; ++k) {
        if (wi(k) != 0.0 && ip >= 0) {
            ip = 1;
            if (k < n && select(k) && select(k + 1)) select(k + 1) = false;
        }
        if (select(k)) {
            if (wi(k) != 0.0) ++s;
            if (s > mm) {
                // More columns needed than z has.
                ierr = ierr != 0 ? ierr - n : -(2 * n + 1);
                m = s - 1 - std::abs(ip);
                return;
            }
            if (uk < k) {
                // The order of the leading block that holds eigenvalue k.
                for (uk = k; uk < n; ++uk)
                    if (a(uk + 1, uk) == 0.0) break;
                double norm = 0.0;
                for (int i = 1, mp = 1; i <= uk; ++i) {
                    double x = 0.0;
                    for (int j = mp; j <= uk; ++j) x += std::fabs(a.u(i, j));
                    if (x > norm) norm = x;
                    mp = i;
                }
                if (norm == 0.0) norm = 1.0;
                eps3 = machine_epsilon * norm;
                ukroot = std::sqrt(static_cast<double>(uk));
                growto = 0.1 / ukroot;
            }
            double rlambd = wr(k);
            const double ilambd = wi(k);
            if (k > 1) {
                // A shift within eps3 of an earlier selected one is moved up.
                bool close = true;
                while (close) {
                    close = false;
                    for (int i = k - 1; i >= 1 && !close; --i)
                        if (select(i) && std::fabs(wr(i) - rlambd) < eps3 && std::fabs(wi(i) - ilambd) < eps3)
                            close = true;
                    if (close) rlambd += eps3;
                }
                wr(k) = rlambd;
                if (k + ip <= n) wr(k + ip) = rlambd;  // the conjugate keeps the same real part
            }
            const bool cplx = ilambd != 0.0;
            if (cplx)
                lu.factor_complex(a, uk, rlambd, ilambd, eps3);
            else
                lu.factor_real(a, uk, rlambd, eps3);
            for (int i = 1; i <= uk; ++i) {
                rv1.u(i) = eps3;
                rv2.u(i) = 0.0;
            }
            int first_zero = 0;  // where the column is cleared from (0: not)
            for (int its = 1;; ++its) {
                if (cplx)
                    lu.solve_complex(uk, rv1, rv2);
                else
                    lu.solve_real(uk, rv1);
                // Acceptance test: growth of the sum of the moduli.
                double norm = 0.0, normv = 0.0;
                int j = 1;
                for (int i = 1; i <= uk; ++i) {
                    const double x = cplx ? pythag(rv1.u(i), rv2.u(i)) : std::fabs(rv1.u(i));
                    if (normv < x) {
                        normv = x;
                        j = i;
                    }
                    norm += x;
                }
                if (norm >= growto) {
                    // Accepted: divided by component j, which becomes exactly 1
                    // (1 + 0i).
                    const double x = rv1.u(j), y = rv2.u(j);
                    for (int i = 1; i <= uk; ++i) {
                        if (cplx)
                            cdiv(rv1.u(i), rv2.u(i), x, y, z(i, s - 1), z(i, s));
                        else
                            z(i, s) = rv1.u(i) / x;
                    }
                    if (uk < n) first_zero = uk + 1;
                    break;
                }
                if (its >= uk) {
                    ierr = -k;
                    first_zero = 1;
                    break;
                }
                // A new start vector.
                const double y = eps3 / (ukroot + 1.0);
                rv1.u(1) = eps3;
                for (int i = 2; i <= uk; ++i) rv1.u(i) = y;
                rv1.u(uk - its + 1) -= eps3 * ukroot;
                for (int i = 1; i <= uk; ++i) rv2.u(i) = 0.0;
            }
            if (first_zero > 0) {
                for (int i = first_zero; i <= n; ++i) {
                    z(i, s) = 0.0;
                    if (cplx) z(i, s - 1) = 0.0;
                }
            }
            ++s;
        }
        if (ip == -1)
            ip = 0;
        else if (ip == 1)
            ip = -1;
    }
    m = s - 1 - std::abs(ip);
}

} // namespace krsl_eispack
