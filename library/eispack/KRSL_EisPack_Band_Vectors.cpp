// krsl_eispack: symmetric band matrices by inverse iteration (EISPACK BANDV,
// which also solves shifted band systems) and by the QR method with shifts
// of origin (EISPACK BQR; Martin, Reinsch and Wilkinson, Handbook II/7),
// and the back-transformation of the eigenvectors of a symmetric tridiagonal
// matrix made from a nonsymmetric one by FIGI (EISPACK BAKVEC).
#include <algorithm>
#include <cmath>
#include <string>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::array1;
using detail::need;
using detail::sign;

// Handles band and tridiagonal matrices in three independent routines. bandv expands the band
// minus a shift w(r), eliminates with row interchanges and then solves one system or iterates for
// one eigenvector per column of z. A negative e21 means that both halves of the band are stored;
// |e21| = 1 makes order zero, and z then brings right-hand sides that the solutions replace.
// Otherwise the sign of order tells whether w ascends or descends. bqr finds one eigenvalue per
// call by QR steps within the band, and bakvec rescales the rows of eigenvectors.
void bandv(int n, int mbw, cmat_view<double> a, double e21, int m, cvec_view<double> w, mat_view<double> z,
           int& ierr) {
    ierr = 0;
    if (n < 1 || m < 1) return;
    int mb = mbw;
    if (e21 < 0.0) mb = (mbw + 1) / 2;
    if (mb < 1 || mb > n) {
        ierr = 12 * n;
        set_err_eispack(mb < 1 ? " BANDV - Fatal error!: MB <= 0" : " BANDV - Fatal error!: N < MB");
        return;
    }
    need(a, n, mbw);
    need(w, m);
    need(z, n, m);
    const int m1 = mb - 1;
    const int m21 = m1 + mb;
    const double order = 1.0 - std::fabs(e21);
    // The expanded band (row i of the factor at rv(i + (p-1) n), position p
    // = 1..m21) and the iterate.
    array1<double> rv("rv", 1, static_cast<long>(n) * m21), rv6("rv6", 1, n);
    double norm = 0.0, eps2 = 0.0, eps3 = 0.0, eps4 = 0.0, uk = 0.0, x0 = 0.0;
    int group = 0;
    for (int r = 1; r <= m; ++r) {
        int its = 1;
        bool failed = false;
        double x1 = w.u(r);
        if (r == 1) {
            // The norm of the matrix: the largest sum over one diagonal.
            norm = 0.0;
            for (int j = 1; j <= mb; ++j) {
                const int jj = mb + 1 - j;
                const int kj = jj + m1;
                int ij = 1;
                double v = 0.0;
                for (int i = jj; i <= n; ++i) {
                    v += std::fabs(a.u(i, j));
                    if (e21 >= 0.0) continue;
                    v += std::fabs(a.u(ij, kj));
                    ++ij;
                }
                norm = std::max(norm, v);
            }
            // With both halves stored, each sum took in a diagonal and its mirror image, and the
            // main diagonal twice.
            if (e21 < 0.0) norm *= 0.5;
            // A zero matrix still needs a positive eps3, which stands in for vanishing pivots as a
            // divisor.
            if (norm == 0.0) norm = 1.0;
            // Values closer than eps2 form a group whose vectors are orthogonalised. For linear
            // systems order is zero, so eps2 is too and no group ever forms.
            eps2 = 1.0e-3 * norm * std::fabs(order);
            eps3 = machine_epsilon * norm;
            uk = std::sqrt(static_cast<double>(n));
            eps4 = uk * eps3;
            group = 0;
        } else if (std::fabs(x1 - x0) >= eps2) {
            group = 0;
        } else {
            // Close or equal values get distinct shifts in the direction of
            // the ordering.
            ++group;
            // For w = 2, 2, 2 in ascending order the shifts become 2, 2 + eps3 and 2 + 2 eps3,
            // because x0 is the shift last used and not the value in w.
            if (order * (x1 - x0) <= 0.0) x1 = x0 + order * eps3;
        }
        // The band expanded, the shift subtracted, the starting vector.
        for (int i = 1; i <= n; ++i) {
            long ij = i + static_cast<long>(std::min(0, i - m1)) * n;
            long kj = ij + static_cast<long>(mb) * n;
            long ij1 = kj + static_cast<long>(m1) * n;
            for (int j = 1; j <= m1; ++j) {
                // Rows near the top have no elements left of column 1. Where ij is not positive, a
                // zero goes to the unused tail of the row instead; where ij is from 1 to m1, the
                // slot is left alone, since the first elimination step shifts it out.
                if (ij > m1) {
                    rv(ij) = a.u(i, j);
                } else if (ij <= 0) {
                    rv(ij1) = 0.0;
                    ij1 += n;
                }
                ij += n;
                // The element (i, i+j) above the diagonal is read from its mirror image (i+j, i)
                // in symmetric storage, or from a(i, mb+j) when both halves are stored.
                int ii = i + j;
                if (ii > n) continue;
                int jj = mb - j;
                if (e21 < 0.0) {
                    ii = i;
                    jj = mb + j;
                }
                rv(kj) = a.u(ii, jj);
                kj += n;
            }
            rv(ij) = a.u(i, mb) - x1;
            rv6.u(i) = eps4;
            if (order == 0.0) rv6.u(i) = z.u(i, r);
        }
        if (m1 != 0) {
            // Gaussian elimination with row interchanges.
            for (int i = 1; i <= n; ++i) {
                const int ii = i + 1;
                int maxk = std::min(i + m1 - 1, n);
                long maxj = static_cast<long>(std::min(n - i, m21 - 2)) * n;
                // Rows i to i+m1-1 move one position left, so that column i stands at position 1
                // in each row that can hold it. Row i+m1 already starts there: for m1 = 2 and i =
                // 3, rows 3 and 4 move and row 5 begins with column 3.
                for (int k = i; k <= maxk; ++k) {
                    long kj1 = k;
                    const long j0 = kj1 + n;
                    for (long kj = j0; kj <= j0 + maxj; kj += n) {
                        rv(kj1) = rv(kj);
                        kj1 = kj;
                    }
                    rv(kj1) = 0.0;
                }
                if (i == n) continue;
                double u = 0.0;
                int k = i;
                maxk = std::min(i + m1, n);
                maxj = static_cast<long>(std::min(n - ii, m21 - 2)) * n;
                for (int j = i; j <= maxk; ++j) {
                    if (std::fabs(rv(j)) < std::fabs(u)) continue;
                    u = rv(j);
                    k = j;
                }
                const long j0 = i + n;
                const long jj = j0 + maxj;
                if (k != i) {
                    long kj = k;
                    for (long ij = i; ij <= jj; ij += n) {
                        std::swap(rv(ij), rv(kj));
                        kj += n;
                    }
                    if (order == 0.0) std::swap(rv6(i), rv6(k));
                }
                // The whole column is zero, so there is nothing to eliminate; back substitution
                // later puts eps3 in place of this pivot.
                if (u == 0.0) continue;
                for (int kk = ii; kk <= maxk; ++kk) {
                    const double v = rv(kk) / u;
                    long kj = kk;
                    for (long ij = j0; ij <= jj; ij += n) {
                        kj += n;
                        rv(kj) -= v * rv(ij);
                    }
                    // Only a real right-hand side follows the elimination. For eigenvectors the
                    // starting vector counts as already transformed, so the multipliers need not
                    // be kept and a retry can reuse the same triangular factor.
                    if (order == 0.0) rv6(kk) -= v * rv6(i);
                }
            }
        }
        double xu = 1.0;
        for (;;) {
            // Back substitution; pivots below eps3 replaced by +-eps3.
            for (int i = n; i >= 1; --i) {
                const int maxj = std::min(n + 1 - i, m21);
                if (maxj != 1) {
                    int ij1 = i;
                    const long j0 = i + static_cast<long>(n);
                    const long jj = j0 + static_cast<long>(maxj - 2) * n;
                    for (long ij = j0; ij <= jj; ij += n) {
                        ++ij1;
                        rv6(i) -= rv(ij) * rv6(ij1);
                    }
                }
                double v = rv(i);
                if (std::fabs(v) < eps3) {
                    // A nearly singular system is reported, yet a solution is still computed with
                    // the replaced pivot.
                    if (order == 0.0) ierr = -r;
                    v = sign(eps3, v);
                }
                rv6(i) /= v;
            }
            xu = 1.0;
            if (order == 0.0) break;
            // Orthogonalised against the earlier members of the group.
            for (int jj = 1; jj <= group; ++jj) {
                // The group consists of the columns just before r: with r = 5 and group = 2, j
                // takes the values 3 and 4.
                const int j = r - group - 1 + jj;
                xu = 0.0;
                for (int i = 1; i <= n; ++i) xu += rv6(i) * z.u(i, j);
                for (int i = 1; i <= n; ++i) rv6(i) -= xu * z.u(i, j);
            }
            double sum = 0.0;
            for (int i = 1; i <= n; ++i) sum += std::fabs(rv6(i));
            // The start was of size eps4, so a sum of 0.1 shows that the solve magnified it
            // strongly, as a shift close to an eigenvalue does. A NaN fails this test and leads to
            // another attempt, up to n in all.
            if (sum >= 0.1) {
                double len = 0.0;
                for (int i = 1; i <= n; ++i) len = pythag(len, rv6(i));
                xu = 1.0 / len;
                break;
            }
            if (its >= n) {
                ierr = -r;
                failed = true;
                break;
            }
            // A new starting vector.
            ++its;
            // Each retry lowers a different component, beginning with the second. For n = 4, uk is
            // 2, so the vector is eps4 in the first place, eps4 / 3 elsewhere and -5/3 eps4 at
            // position its.
            xu = eps4 / (uk + 1.0);
            rv6(1) = eps4;
            for (int i = 2; i <= n; ++i) rv6(i) = xu;
            rv6(its) -= eps4 * uk;
        }
        // A vector that no starting vector gave is stored as zeros, not as
        // the last iterate times 0 (which keeps a NaN or infinity).
        for (int i = 1; i <= n; ++i) z.u(i, r) = failed ? 0.0 : rv6(i) * xu;
        x0 = x1;
    }
}

// Finds one eigenvalue of a symmetric band matrix stored by its lower half. t accumulates the
// shifts taken off the diagonal and ends as the eigenvalue, while a becomes the transformed matrix
// minus t, with its last row cleared. For further eigenvalues the caller lowers n by one and
// passes a, t and r on unchanged.
void bqr(int nm, int n, int mb, mat_view<double> a, double& t, double& r, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    if (mb < 1 || nm < n) {
        ierr = 12 * n;
        set_err_eispack(mb < 1 ? " BQR - Fatal error!: MB <= 0" : " BQR - Fatal error!: NM < N");
        return;
    }
    need(a, n, mb);
    // Once n is smaller than mb, only the last m1 columns of a are in use, hence the offset mb -
    // m1 in the subscripts: mb = 3 and n = 2 use columns 2 and 3.
    const int m1 = std::min(mb, n);
    const int m = m1 - 1;
    const int m2 = m + m;
    const int m21 = m2 + 1;
    const int m3 = m21 + m;
    const int m31 = m3 + 1;
    const int m4 = m31 + m2;
    const int mn = m + n;
    // The column of the shifted matrix (1..m3), the Householder divisors
    // (m3+1..m4) and vectors (m4+1 onwards).
    array1<double> rv("rv", 1, 2L * mb * mb + 4L * mb - 3);
    int its = 0;
    for (;;) {
        double g = a.u(n, mb);
        if (m == 0) {
            t += g;
            for (int i = 1; i <= n; ++i) a.u(i, mb) -= g;
            return;
        }
        double f = 0.0;
        for (int k = 1; k <= m; ++k) f += std::fabs(a.u(n, k + mb - m1));
        if (its == 0 && f > r) r = f;
        // True when the off-diagonal sum f of the last row is too small to change r in floating
        // point, or when both are zero.
        if (r + f <= r) {
            // Converged: the eigenvalue is t + g.
            t += g;
            for (int i = 1; i <= n; ++i) a.u(i, mb) -= g;
            for (int k = 1; k <= m1; ++k) a.u(n, k + mb - m1) = 0.0;
            return;
        }
        if (its == 30) {
            ierr = n;
            return;
        }
        ++its;
        // The shift from the bottom 2 x 2 minor.
        if (!(f > 0.25 * r && its < 5)) {
            f = a.u(n, mb - 1);
            if (f != 0.0) {
                const double q = (a.u(n - 1, mb) - g) / (2.0 * f);
                const double s = pythag(q, 1.0);
                // Moves g to the eigenvalue of the minor nearer to it; giving s the sign of q
                // avoids cancellation. For diagonal 5 and 2 with f = 2, q = 0.75 and s = 1.25, so
                // g = 2 - 2 / 2 = 1; the other eigenvalue is 6.
                g -= f / (q + sign(s, q));
            }
            t += g;
            for (int i = 1; i <= n; ++i) a.u(i, mb) -= g;
        }
        // A zero divisor marks an empty slot, which multiply skips.
        for (int k = m31; k <= m4; ++k) rv(k) = 0.0;
        // Applies the stored reflections to the ll leading elements of the
        // column (or row) held in rv(1..).
        auto multiply = [&](int ll) {
            long kj = m4 - m1;
            for (int j = 1; j <= ll; ++j) {
                kj += m1;
                const int jm = j + m3;
                if (rv(jm) == 0.0) continue;
                double ff = 0.0;
                for (int k = 1; k <= m1; ++k) {
                    ++kj;
                    ff += rv(kj) * rv(j + k - 1);
                }
                ff /= rv(jm);
                kj -= m1;
                for (int k = 1; k <= m1; ++k) {
                    ++kj;
                    rv(j + k - 1) -= rv(kj) * ff;
                }
                kj -= m1;
            }
        };
        // Column ii of R and row i = ii - m of the new matrix are made in the same pass. The lag
        // of m is needed because row i of R is complete only when column i+m has been formed, and
        // storing the new row i overwrites column i of R, whose elements have by then been used.
        for (int ii = 1; ii <= mn; ++ii) {
            const int i = ii - m;
            const int ni = n - ii;
            int l = 0;
            if (ni >= 0) {
                // A column of the shifted matrix.
                l = std::max(1, 2 - i);
                for (int k = 1; k <= m3; ++k) rv(k) = 0.0;
                for (int k = l; k <= m1; ++k) rv(k + m) = a.u(ii, k + mb - m1);
                const int ll = std::min(m, ni);
                // The part below the diagonal comes from later rows of a, which this sweep has not
                // changed yet.
                for (int k = 1; k <= ll; ++k) rv(k + m21) = a.u(ii + k, mb - k);
                // Premultiplied by the earlier reflections, then the new one.
                multiply(m2);
                f = rv(m21);
                double s = 0.0;
                rv(m4) = 0.0;
                double scale = 0.0;
                for (int k = m21; k <= m3; ++k) scale += std::fabs(rv(k));
                if (scale != 0.0) {
                    for (int k = m21; k <= m3; ++k) {
                        const double x = rv(k) / scale;
                        s += x * x;
                    }
                    s = scale * scale * s;
                    // g takes the sign opposite to f, so f - g does not cancel. For a column (3,
                    // 4), s = 25, g = -5, the divisor is 25 + 15 = 40 and the vector (8, 4);
                    // applied to (3, 4) this gives (-5, 0).
                    g = -sign(std::sqrt(s), f);
                    rv(m21) = g;
                    rv(m4) = s - f * g;
                    long kj = m4 + static_cast<long>(m2) * m1 + 1;
                    rv(kj) = f - g;
                    for (int k = 2; k <= m1; ++k) {
                        ++kj;
                        rv(kj) = rv(k + m2);
                    }
                }
                // The column of the triangular factor R.
                for (int k = l; k <= m1; ++k) a.u(ii, k + mb - m1) = rv(k + m);
            }
            l = std::max(1, m1 + 1 - i);
            if (i > 0) {
                // A row of R postmultiplied: a column of the new matrix.
                for (int k = 1; k <= m21; ++k) rv(k) = 0.0;
                const int ll = std::min(m1, ni + m1);
                for (int kk = 1; kk <= ll; ++kk) {
                    const int k = kk - 1;
                    rv(k + m1) = a.u(i + k, mb - k);
                }
                // The first m1 slots now hold the reflections that reach row i; those formed later
                // act only on columns beyond the half that is stored.
                multiply(m1);
                for (int k = l; k <= m1; ++k) a.u(i, k + mb - m1) = rv(k);
            }
            // The reflections move up by one.
            if (l > 1) --l;
            long kj1 = m4 + static_cast<long>(l) * m1;
            for (int j = l; j <= m2; ++j) {
                const int jm = j + m3;
                rv(jm) = rv(jm + 1);
                for (int k = 1; k <= m1; ++k) {
                    ++kj1;
                    rv(kj1 - m1) = rv(kj1);
                }
            }
        }
    }
}

// Replaces e, the off-diagonal of the symmetric matrix, by the diagonal of the similarity scaling
// and multiplies the rows of z by it. e is destroyed, and on an error z is left untouched although
// e is partly overwritten.
void bakvec(int n, cmat_view<double> t, vec_view<double> e, int m, mat_view<double> z, int& ierr) {
    if (n < 1 || m < 1) {
        ierr = 0;
        return;
    }
    need(t, n, 3);
    need(e, n);
    need(z, n, m);
    e.u(1) = 1.0;
    if (n == 1) {
        ierr = 0;
        return;
    }
    for (int i = 2; i <= n; ++i) {
        if (e.u(i) != 0.0) {
            // With t(i-1, 3) = 2, t(i, 1) = 8 and e(i) = 4, the scale grows by 4 / 2 = 2 from row
            // i-1 to row i.
            e.u(i) = e.u(i - 1) * e.u(i) / t.u(i - 1, 3);
        } else if (t.u(i, 1) != 0.0 || t.u(i - 1, 3) != 0.0) {
            // Only one of the two mirrored elements is zero, so no diagonal scaling can make the
            // matrix symmetric here.
            ierr = 2 * n + i;
            return;
        } else {
            // Both elements are zero and the matrix splits at this row, so the scale may start
            // again from 1.
            e.u(i) = 1.0;
        }
    }
    for (int j = 1; j <= m; ++j)
        for (int i = 2; i <= n; ++i) z.u(i, j) *= e.u(i);
    ierr = 0;
}

} // namespace krsl_eispack
