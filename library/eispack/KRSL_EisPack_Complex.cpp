// krsl_eispack: the complex general eigenproblem.  Balancing (CBAL, CBABK2),
// the unitary Householder reduction to Hessenberg form (CORTH, CORTB) with
// the complex QR algorithm (COMQR, COMQR2; Francis, Comput. J. 4 (1961) 265,
// 332, in the form of Wilkinson and Reinsch, Handbook II/15), the stabilised
// elementary reduction (COMHES, COMBAK) with the modified LR algorithm
// (COMLR, COMLR2; Martin and Wilkinson, Handbook II/16), and the drivers
// cg_qr and cg_lr.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "eispack/KRSL_EisPack_Common.h"

namespace krsl_eispack {

using detail::need;
using detail::need_block;
using detail::need_vectors;

namespace {

// |Re x| + |Im x|, the size measure of the complex routines.
inline double size1(double re, double im) { return std::fabs(re) + std::fabs(im); }

// The element that the exceptional shift adds, h(en-1, en-2): for en = 2 it
// would lie in column 0, outside the matrix, and 0 stands in its place.
inline double below_subdiagonal(const mat_view<double>& h, int en) { return en >= 3 ? h.u(en - 1, en - 2) : 0.0; }

// The subdiagonal of rows low+1..igh made real by a diagonal unitary
// similarity (the first step of COMQR and COMQR2).  Row i is multiplied by
// conj(y) over columns i..jhi, column i by y over rows ilo..min(i+1, igh),
// and with vectors also column i of z over rows low..igh.
void real_subdiagonal(int low, int igh, int jhi, bool all_rows, mat_view<double> hr, mat_view<double> hi,
                      mat_view<double>* zr, mat_view<double>* zi) {
    // Rows are taken in ascending order because the column step for row i also multiplies h(i+1,
    // i), the next subdiagonal element. That element has its final phase only when the loop
    // reaches it.
    for (int i = low + 1; i <= igh; ++i) {
        const int ll = std::min(i + 1, igh);
        // An element that is already real is left alone, with its sign, so a negative real
        // subdiagonal stays negative. Past this test the imaginary part is not zero, so norm is a
        // non-zero divisor.
        if (hi.u(i, i - 1) == 0.0) continue;
        const double norm = pythag(hr.u(i, i - 1), hi.u(i, i - 1));
        // y is the phase of the element. For h(i, i-1) = 3 + 4i the norm is 5 and y = 0.6 + 0.8i,
        // and conj(y) times 3 + 4i gives exactly 5, the value stored directly instead of being
        // computed in the row loop.
        const double yr = hr.u(i, i - 1) / norm;
        const double yi = hi.u(i, i - 1) / norm;
        hr.u(i, i - 1) = norm;
        hi.u(i, i - 1) = 0.0;
        for (int j = i; j <= jhi; ++j) {
            // The new imaginary part waits in si because the next line still needs the old one.
            const double si = yr * hi.u(i, j) - yi * hr.u(i, j);
            hr.u(i, j) = yr * hr.u(i, j) + yi * hi.u(i, j);
            hi.u(i, j) = si;
        }
        // Rows above low matter only when the whole triangle is wanted for vectors; for
        // eigenvalues alone the active block is enough. The limit ll takes in the subdiagonal
        // element below column i, but not beyond row igh.
        for (int j = all_rows ? 1 : low; j <= ll; ++j) {
            const double si = yr * hi.u(j, i) + yi * hr.u(j, i);
            hr.u(j, i) = yr * hr.u(j, i) - yi * hi.u(j, i);
            hi.u(j, i) = si;
        }
        if (zr != nullptr)
            for (int j = low; j <= igh; ++j) {
                const double si = yr * zi->u(j, i) + yi * zr->u(j, i);
                zr->u(j, i) = yr * zr->u(j, i) - yi * zi->u(j, i);
                zi->u(j, i) = si;
            }
    }
}

// The eigenvalues isolated by the balancing: w(i) = h(i, i) outside low..igh.
void isolated_values(int n, int low, int igh, const mat_view<double>& hr, const mat_view<double>& hi,
                     vec_view<double> wr, vec_view<double> wi) {
    for (int i = 1; i <= n; ++i) {
        if (i >= low && i <= igh) continue;
        wr.u(i) = hr.u(i, i);
        wi.u(i) = hi.u(i, i);
    }
}

// The first l, going down from en, whose subdiagonal element is negligible
// against its two diagonal neighbours (low when there is none).  The QR
// iteration keeps the subdiagonal real and tests only its real part.
int split_point(int low, int en, const mat_view<double>& hr, const mat_view<double>& hi, bool real_sub) {
    // The loop stops above low, so h(low, low-1), which lies outside the block, is never read.
    for (int l = en; l > low; --l) {
        const double tst1 = size1(hr.u(l - 1, l - 1), hi.u(l - 1, l - 1)) + size1(hr.u(l, l), hi.u(l, l));
        const double sub = real_sub ? std::fabs(hr.u(l, l - 1)) : size1(hr.u(l, l - 1), hi.u(l, l - 1));
        // The test lets the floating-point addition decide: the element is negligible when adding
        // it does not change the sum. With a diagonal sum of 4 in double precision, 1e-17 passes
        // and 1e-15 does not. With a diagonal sum of 0, a non-zero element never passes.
        if (tst1 + sub == tst1) return l;
    }
    return low;
}

// The Wilkinson shift of the trailing 2 x 2 block: sigma = h(en, en) -
// x / (y + sqrt(y^2 + x)) with x = h(en-1, en) h(en, en-1) (given) and y
// = (h(en-1, en-1) - h(en, en)) / 2, the root taken on y's side.
void wilkinson_shift(int en, const mat_view<double>& hr, const mat_view<double>& hi, double xr, double xi,
                     double& sr, double& si) {
    sr = hr.u(en, en);
    si = hi.u(en, en);
    // With a zero product the block is triangular, so h(en, en) is itself an eigenvalue and serves
    // as the shift. This also keeps the division below from meeting y = 0 with a zero root.
    if (xr == 0.0 && xi == 0.0) return;
    const int enm1 = en - 1;
    const double yr = (hr.u(enm1, enm1) - sr) / 2.0;
    const double yi = (hi.u(enm1, enm1) - si) / 2.0;
    double zzr = 0.0, zzi = 0.0;
    csroot(yr * yr - yi * yi + xr, 2.0 * yr * yi + xi, zzr, zzi);
    // The sum below is the real part of conj(y) times the root; making it non-negative avoids
    // cancellation in y + root and selects the eigenvalue nearer h(en, en). For the real block
    // with diagonal 4, 1 and off-diagonal elements 2, 2: x = 4, y = 1.5, root = 2.5, sigma = 1 - 4
    // / 4 = 0, and the eigenvalues are 0 and 5.
    if (yr * zzr + yi * zzi < 0.0) {
        zzr = -zzr;
        zzi = -zzi;
    }
    // xr and xi are by-value parameters, so reusing them for the quotient does not change the
    // caller's numbers.
    cdiv(xr, xi, yr + zzr, yi + zzi, xr, xi);
    sr -= xr;
    si -= xi;
}

// Eigenvectors of the upper triangular matrix that COMQR2 and COMLR2 leave
// in h (the eigenvalues on its diagonal, also in w), carried through the
// accumulated transformations in z (rows low..igh).  Returns the norm of the
// triangle (the largest |Re| + |Im| on and above the diagonal); for n = 1
// or a zero norm nothing else is done.
double triangular_vectors(int n, int low, int igh, mat_view<double> hr, mat_view<double> hi,
                          const vec_view<double>& wr, const vec_view<double>& wi, mat_view<double> zr,
                          mat_view<double> zi) {
    // The norm is taken before the back-substitution, which overwrites the triangle column by
    // column with the vectors.
    double norm = 0.0;
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) norm = std::max(norm, size1(hr.u(i, j), hi.u(i, j)));
    if (n == 1 || norm == 0.0) return norm;
    // Back-substitution, vector by vector from the last.
    for (int en = n; en >= 2; --en) {
        // Column en of h is replaced by the vector for eigenvalue en. Working down from n is
        // essential: the vector for en reads columns up to en, and those to its left must still
        // hold the original triangle. The eigenvalues come from w because the diagonal is
        // overwritten with 1.
        const double xr = wr.u(en), xi = wi.u(en);
        hr.u(en, en) = 1.0;
        hi.u(en, en) = 0.0;
        for (int i = en - 1; i >= 1; --i) {
            double zzr = 0.0, zzi = 0.0;
            // The term j = en uses the original h(i, en), which is replaced only after this sum,
            // times the vector's own element in row en. That element is no longer 1 if an earlier
            // step rescaled the column, so the product stays consistent.
            for (int j = i + 1; j <= en; ++j) {
                zzr += hr.u(i, j) * hr.u(j, en) - hi.u(i, j) * hi.u(j, en);
                zzi += hr.u(i, j) * hi.u(j, en) + hi.u(i, j) * hr.u(j, en);
            }
            double yr = xr - wr.u(i);
            const double yi = xi - wi.u(i);
            if (yr == 0.0 && yi == 0.0) {
                // Equal eigenvalues: a divisor negligible against the norm.
                yr = norm;
                // The divisor shrinks by a factor of 100 until adding it to the norm has no
                // effect. For norm = 1 in double precision the values are 0.01, 0.0001 and so on,
                // ending near 1e-16. The quotient is then large but normally finite, and the
                // scaling below deals with its size.
                do yr = 0.01 * yr;
                while (norm + yr > norm);
            }
            cdiv(zzr, zzi, yr, yi, hr.u(i, en), hi.u(i, en));
            // Overflow control.
            const double tr = size1(hr.u(i, en), hi.u(i, en));
            if (tr == 0.0) continue;
            // Rescaling waits until 1 / tr vanishes beside tr, which in double precision happens
            // near 1e8: at tr = 1e3 nothing is done, at tr = 1e9 the vector is divided. The
            // division covers rows i to en, all the elements found so far, so the direction of the
            // vector is kept.
            if (tr + 1.0 / tr > tr) continue;
            for (int j = i; j <= en; ++j) {
                hr.u(j, en) /= tr;
                hi.u(j, en) /= tr;
            }
        }
    }
    // Vectors of the isolated roots.  The diagonal of rows 2..n is copied
    // too: it holds the 1 of the back-substitution unless the overflow
    // control rescaled its column (equal eigenvalues), and keeping the
    // identity's 1 there would then return a vector that is not an
    // eigenvector.  Row 1 has no back-substitution (its vector is e1): its
    // diagonal still holds the eigenvalue, so the identity's 1 stays.
    for (int i = 1; i <= n; ++i) {
        // Rows outside low..igh are not touched by the accumulated transformations, so there the
        // vector components are those of the triangular matrix itself, and the multiplication
        // below leaves these rows out.
        if (i >= low && i <= igh) continue;
        for (int j = i == 1 ? 2 : i; j <= n; ++j) {
            zr.u(i, j) = hr.u(i, j);
            zi.u(i, j) = hi.u(i, j);
        }
    }
    // Multiplication by the transformations: vectors of the full matrix.
    for (int j = n; j >= low + 1; --j) {
        // Column j of the product needs columns low..m of z with m no greater than j, so going
        // from right to left lets each result overwrite a column that later products do not read.
        // For j beyond igh the sum stops at igh, where the block ends. Column low needs no
        // product, as its vector has just one component inside the block.
        const int m = std::min(j, igh);
        for (int i = low; i <= igh; ++i) {
            double zzr = 0.0, zzi = 0.0;
            for (int k = low; k <= m; ++k) {
                zzr += zr.u(i, k) * hr.u(k, j) - zi.u(i, k) * hi.u(k, j);
                zzi += zr.u(i, k) * hi.u(k, j) + zi.u(i, k) * hr.u(k, j);
            }
            // The sums are stored only after the loop over k, because for k = j that loop reads
            // the old z(i, j).
            zr.u(i, j) = zzr;
            zi.u(i, j) = zzi;
        }
    }
    return norm;
}

// The vector matrix of COMQR2 and COMLR2 starts as the identity.
void complex_identity(int n, mat_view<double> zr, mat_view<double> zi) {
    r8mat_identity(n, zr);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) zi.u(i, j) = 0.0;
}

// The QR iteration of COMQR (vectors false) and COMQR2 (vectors true) on
// the Hessenberg matrix with real subdiagonal; returns the error index.
int complex_qr_iteration(int n, int low, int igh, mat_view<double> hr, mat_view<double> hi, vec_view<double> wr,
                         vec_view<double> wi, bool vectors, mat_view<double> zr, mat_view<double> zi) {
    // Each pass of the outer loop finds one eigenvalue, at position en, and then shrinks the
    // active block by one row. The inner loop repeats sweeps of shift, factorisation into Q R and
    // formation of R Q until the last subdiagonal element is negligible.
    isolated_values(n, low, igh, hr, hi, wr, wi);
    int en = igh;
    // tr and ti sum up the shifts subtracted from the diagonal so far. They are never reset, since
    // the remaining diagonal elements keep carrying the earlier shifts, and must be added back
    // when a value is accepted.
    double tr = 0.0, ti = 0.0;
    // The budget of 30 n sweeps is shared by all the eigenvalues; its counts the sweeps for the
    // current one only, to time the exceptional shifts.
    int itn = 30 * n;
    const int jhi_all = vectors ? n : 0;
    while (en >= low) {
        int its = 0;
        const int enm1 = en - 1;
        for (;;) {
            const int l = split_point(low, en, hr, hi, true);
            if (l == en) {
                if (vectors) {
                    // With vectors the shift also goes back into h, because triangular_vectors
                    // measures the norm on the matrix itself, diagonal included.
                    hr.u(en, en) += tr;
                    hi.u(en, en) += ti;
                    wr.u(en) = hr.u(en, en);
                    wi.u(en) = hi.u(en, en);
                } else {
                    wr.u(en) = hr.u(en, en) + tr;
                    wi.u(en) = hi.u(en, en) + ti;
                }
                break;
            }
            // When the budget is spent, the values above en have already been stored, as have the
            // isolated ones. Entries of w between low and en may hold rotation cosines rather than
            // eigenvalues.
            if (itn == 0) return en;
            double sr = 0.0, si = 0.0;
            // After 10 and 20 sweeps without convergence, a shift built from subdiagonal sizes
            // breaks a possible cycle. With h(en, en-1) = 0.5 and h(en-1, en-2) = -0.25 it is
            // 0.75. It is not zero, because a zero h(en, en-1) would have split the matrix.
            if (its == 10 || its == 20) {
                sr = std::fabs(hr.u(en, enm1)) + std::fabs(below_subdiagonal(hr, en));
                si = 0.0;
            } else {
                // The subdiagonal element is real, so the product handed to the shift needs just
                // two real multiplications.
                wilkinson_shift(en, hr, hi, hr.u(enm1, en) * hr.u(en, enm1), hi.u(enm1, en) * hr.u(en, enm1), sr,
                                si);
            }
            // The subtraction starts at low, not l, so that one running total is valid for the
            // diagonal elements of all the blocks still waiting above the split.
            for (int i = low; i <= en; ++i) {
                hr.u(i, i) -= sr;
                hi.u(i, i) -= si;
            }
            tr += sr;
            ti += si;
            ++its;
            --itn;
            // Reduction to triangular form by rows; the rotations' cosines
            // go to w, their sines to the imaginary subdiagonal.
            const int lp1 = l + 1;
            // For eigenvalues alone the columns right of en no longer matter. With vectors the
            // rotations must reach column n to keep h a similarity transform of the input.
            const int jrow = vectors ? jhi_all : en;
            for (int i = lp1; i <= en; ++i) {
                const double s = hr.u(i, i - 1);
                hr.u(i, i - 1) = 0.0;
                // The divisor is non-zero because split_point found no negligible, and hence no
                // zero, subdiagonal element between l and en. For h(i-1, i-1) = 3 and s = 4 the
                // norm is 5, the cosine 0.6 and the sine 0.8, and the rotation turns the pair (3,
                // 4) into (5, 0).
                const double norm = pythag(pythag(hr.u(i - 1, i - 1), hi.u(i - 1, i - 1)), s);
                const double xr = hr.u(i - 1, i - 1) / norm;
                wr.u(i - 1) = xr;
                const double xi = hi.u(i - 1, i - 1) / norm;
                wi.u(i - 1) = xi;
                hr.u(i - 1, i - 1) = norm;
                hi.u(i - 1, i - 1) = 0.0;
                // The imaginary subdiagonal is free for the sine because the matrix element there
                // is real. The sines remain after the sweep, so these imaginary parts are not
                // matrix data, which is why split_point is called with real_sub true.
                hi.u(i, i - 1) = s / norm;
                for (int j = i; j <= jrow; ++j) {
                    const double yr = hr.u(i - 1, j), yi = hi.u(i - 1, j);
                    const double zzr = hr.u(i, j), zzi = hi.u(i, j);
                    hr.u(i - 1, j) = xr * yr + xi * yi + hi.u(i, i - 1) * zzr;
                    hi.u(i - 1, j) = xr * yi - xi * yr + hi.u(i, i - 1) * zzi;
                    hr.u(i, j) = xr * zzr - xi * zzi - hi.u(i, i - 1) * yr;
                    hi.u(i, j) = xr * zzi + xi * zzr - hi.u(i, i - 1) * yi;
                }
            }
            // The rotations made the diagonal of R real in rows l to en-1. The last element may
            // still be complex, so row en is multiplied by the conjugate of its phase; otherwise
            // the new subdiagonal element below column en-1 would be complex. sr and si now hold
            // that phase instead of the shift.
            si = hi.u(en, en);
            if (si != 0.0) {
                const double norm = pythag(hr.u(en, en), si);
                sr = hr.u(en, en) / norm;
                si /= norm;
                hr.u(en, en) = norm;
                hi.u(en, en) = 0.0;
                if (vectors)
                    for (int j = en + 1; j <= n; ++j) {
                        const double yr = hr.u(en, j), yi = hi.u(en, j);
                        hr.u(en, j) = sr * yr + si * yi;
                        hi.u(en, j) = sr * yi - si * yr;
                    }
            }
            // The inverse operation by columns.
            for (int j = lp1; j <= en; ++j) {
                const double xr = wr.u(j - 1), xi = wi.u(j - 1);
                // For eigenvalues alone the rows above the split point can be left as they are,
                // since they do not affect the values of the block l..en.
                for (int i = vectors ? 1 : l; i <= j; ++i) {
                    const double yr = hr.u(i, j - 1);
                    double yi = 0.0;
                    const double zzr = hr.u(i, j), zzi = hi.u(i, j);
                    // On the row i = j the imaginary slot of column j-1 holds the sine of this
                    // rotation, which the lines below and the update of z still need. The
                    // element's true imaginary part is zero there, so yi stays 0 and the slot is
                    // not written.
                    if (i != j) {
                        yi = hi.u(i, j - 1);
                        hi.u(i, j - 1) = xr * yi + xi * yr + hi.u(j, j - 1) * zzi;
                    }
                    hr.u(i, j - 1) = xr * yr - xi * yi + hi.u(j, j - 1) * zzr;
                    hr.u(i, j) = xr * zzr + xi * zzi - hi.u(j, j - 1) * yr;
                    hi.u(i, j) = xr * zzi - xi * zzr - hi.u(j, j - 1) * yi;
                }
                // z takes the same column rotations as h, so that z times h times the inverse of z
                // remains the input matrix. Only its rows low..igh have to follow.
                if (vectors)
                    for (int i = low; i <= igh; ++i) {
                        const double yr = zr.u(i, j - 1), yi = zi.u(i, j - 1);
                        const double zzr = zr.u(i, j), zzi = zi.u(i, j);
                        zr.u(i, j - 1) = xr * yr - xi * yi + hi.u(j, j - 1) * zzr;
                        zi.u(i, j - 1) = xr * yi + xi * yr + hi.u(j, j - 1) * zzi;
                        zr.u(i, j) = xr * zzr + xi * zzi - hi.u(j, j - 1) * yr;
                        zi.u(i, j) = xr * zzi - xi * zzr - hi.u(j, j - 1) * yi;
                    }
            }
            // A zero si means that the last diagonal element was already real, so there is no
            // phase to undo and the next sweep starts at once. Otherwise column en is multiplied
            // by the phase whose conjugate was applied to row en, which completes the similarity.
            if (si == 0.0) continue;
            for (int i = vectors ? 1 : l; i <= en; ++i) {
                const double yr = hr.u(i, en), yi = hi.u(i, en);
                hr.u(i, en) = sr * yr - si * yi;
                hi.u(i, en) = sr * yi + si * yr;
            }
            if (vectors)
                for (int i = low; i <= igh; ++i) {
                    const double yr = zr.u(i, en), yi = zi.u(i, en);
                    zr.u(i, en) = sr * yr - si * yi;
                    zi.u(i, en) = sr * yi + si * yr;
                }
        }
        // At en = low this index lies outside the block, but split_point has then returned low at
        // once, so the sweep code that uses enm1 is not reached.
        en = enm1;
    }
    return 0;
}

// The LR iteration of COMLR (vectors false) and COMLR2 (vectors true);
// returns the error index.
int complex_lr_iteration(int n, int low, int igh, mat_view<double> hr, mat_view<double> hi, vec_view<double> wr,
                         vec_view<double> wi, bool vectors, mat_view<double> zr, mat_view<double> zi) {
    // The course is that of the QR iteration, with the same sweep budget, split test and running
    // shift, but each sweep factors the block into L R by elimination with row interchanges and
    // multiplies back as R L. The subdiagonal stays complex, so both of its parts are tested and
    // transformed.
    isolated_values(n, low, igh, hr, hi, wr, wi);
    int en = igh;
    double tr = 0.0, ti = 0.0;
    int itn = 30 * n;
    while (en >= low) {
        int its = 0;
        const int enm1 = en - 1;
        for (;;) {
            const int l = split_point(low, en, hr, hi, false);
            if (l == en) {
                if (vectors) {
                    hr.u(en, en) += tr;
                    hi.u(en, en) += ti;
                    wr.u(en) = hr.u(en, en);
                    wi.u(en) = hi.u(en, en);
                } else {
                    wr.u(en) = hr.u(en, en) + tr;
                    wi.u(en) = hi.u(en, en) + ti;
                }
                break;
            }
            if (itn == 0) return en;
            double sr = 0.0, si = 0.0;
            if (its == 10 || its == 20) {
                // Here both parts of the subdiagonal are matrix data, so the exceptional shift is
                // complex, built separately from the sizes of the real and imaginary parts.
                const double below_r = below_subdiagonal(hr, en), below_i = below_subdiagonal(hi, en);
                sr = std::fabs(hr.u(en, enm1)) + std::fabs(below_r);
                si = std::fabs(hi.u(en, enm1)) + std::fabs(below_i);
            } else {
                const double xr = hr.u(enm1, en) * hr.u(en, enm1) - hi.u(enm1, en) * hi.u(en, enm1);
                const double xi = hr.u(enm1, en) * hi.u(en, enm1) + hi.u(enm1, en) * hr.u(en, enm1);
                wilkinson_shift(en, hr, hi, xr, xi, sr, si);
            }
            for (int i = low; i <= en; ++i) {
                hr.u(i, i) -= sr;
                hi.u(i, i) -= si;
            }
            tr += sr;
            ti += si;
            ++its;
            --itn;
            // Two consecutive small subdiagonal elements.
            double xr = size1(hr.u(enm1, enm1), hi.u(enm1, enm1));
            double yr = size1(hr.u(en, enm1), hi.u(en, enm1));
            double zzr = size1(hr.u(en, en), hi.u(en, en));
            // Without a suitable pair of small elements the sweep starts at the split point
            // itself.
            int m = l;
            // While mm moves up, yr is the size of h(mm, mm-1) and yi that of h(mm+1, mm); zzr, xr
            // and xi are the sizes of the diagonal elements at mm, mm-1 and mm+1. Shifting the
            // values along saves computing them again. yi is not zero, since a zero would have
            // been taken as the split point.
            for (int mm = enm1; mm > l; --mm) {
                const double yi = yr;
                yr = size1(hr.u(mm, mm - 1), hi.u(mm, mm - 1));
                const double xi = zzr;
                zzr = xr;
                xr = size1(hr.u(mm - 1, mm - 1), hi.u(mm - 1, mm - 1));
                const double tst1 = zzr / yi * (zzr + xr + xi);
                // Two elements may be small together though neither is negligible alone. With
                // diagonal sizes of 1, yi = 1e-9 and yr = 1e-8, tst1 is 3e9 and absorbs yr, so the
                // sweep can start at mm, while split_point would keep both elements beside a
                // diagonal sum of 2.
                if (tst1 + yr == tst1) {
                    m = mm;
                    break;
                }
            }
            // Triangular decomposition H = L R with interchanges; the marks
            // of the interchanges go to wr.
            const int jrow = vectors ? n : en;
            for (int i = m + 1; i <= en; ++i) {
                const int im1 = i - 1;
                const double pr = hr.u(im1, im1), pi = hi.u(im1, im1);
                const double qr = hr.u(i, im1), qi = hi.u(i, im1);
                double cr = 0.0, ci = 0.0;
                // The larger of the two elements becomes the pivot, which keeps the modulus of the
                // multiplier at or below about the square root of 2. The pivot is non-zero,
                // because the subdiagonal element was not negligible. p and q keep the values from
                // before the interchange, so the quotient is q / p without one and p / q with one.
                if (size1(pr, pi) < size1(qr, qi)) {
                    for (int j = im1; j <= jrow; ++j) {
                        std::swap(hr.u(im1, j), hr.u(i, j));
                        std::swap(hi.u(im1, j), hi.u(i, j));
                    }
                    cdiv(pr, pi, qr, qi, cr, ci);
                    wr.u(i) = 1.0;
                } else {
                    cdiv(qr, qi, pr, pi, cr, ci);
                    wr.u(i) = -1.0;
                }
                // The eliminated position stores the multiplier until the composition step uses
                // it. The row loop below therefore starts at column i and leaves it alone.
                hr.u(i, im1) = cr;
                hi.u(i, im1) = ci;
                for (int j = i; j <= jrow; ++j) {
                    hr.u(i, j) = hr.u(i, j) - cr * hr.u(im1, j) + ci * hi.u(im1, j);
                    hi.u(i, j) = hi.u(i, j) - cr * hi.u(im1, j) - ci * hr.u(im1, j);
                }
            }
            // Composition R L = H.
            for (int j = m + 1; j <= en; ++j) {
                const double pr = hr.u(j, j - 1), pi = hi.u(j, j - 1);
                // The multiplier is copied out and its place cleared first, because the column
                // step adds into row j of column j-1 and so forms the new subdiagonal element
                // there.
                hr.u(j, j - 1) = 0.0;
                hi.u(j, j - 1) = 0.0;
                const int ifirst = vectors ? 1 : l;
                // The interchange comes before the addition: the inverse of the elimination is
                // applied from the right, and its factors must act in this order for the sweep to
                // be a similarity transformation.
                if (wr.u(j) > 0.0) {
                    for (int i = ifirst; i <= j; ++i) {
                        std::swap(hr.u(i, j - 1), hr.u(i, j));
                        std::swap(hi.u(i, j - 1), hi.u(i, j));
                    }
                    if (vectors)
                        for (int i = low; i <= igh; ++i) {
                            std::swap(zr.u(i, j - 1), zr.u(i, j));
                            std::swap(zi.u(i, j - 1), zi.u(i, j));
                        }
                }
                for (int i = ifirst; i <= j; ++i) {
                    hr.u(i, j - 1) = hr.u(i, j - 1) + pr * hr.u(i, j) - pi * hi.u(i, j);
                    hi.u(i, j - 1) = hi.u(i, j - 1) + pr * hi.u(i, j) + pi * hr.u(i, j);
                }
                if (vectors)
                    for (int i = low; i <= igh; ++i) {
                        // The same column operation on z keeps it the accumulated transformation;
                        // the matching interchange was done above.
                        zr.u(i, j - 1) = zr.u(i, j - 1) + pr * zr.u(i, j) - pi * zi.u(i, j);
                        zi.u(i, j - 1) = zi.u(i, j - 1) + pr * zi.u(i, j) + pi * zr.u(i, j);
                    }
            }
        }
        en = enm1;
    }
    return 0;
}

void need_complex(int n, const mat_view<double>& ar, const mat_view<double>& ai) {
    need(ar, n, n);
    need(ai, n, n);
}

} // namespace

// ---- balancing ------------------------------------------------------------------------

void cbal(int n, mat_view<double> ar, mat_view<double> ai, int& low, int& igh, vec_view<double> scale) {
    // An empty matrix yields low = 1 and igh = 0, an empty block, without looking at the views.
    if (n < 1) {
        low = 1;
        igh = 0;
        return;
    }
    need_complex(n, ar, ai);
    need(scale, n);
    int k = 1, l = n;
    // Records and performs one exchange of rows and columns j and m. scale(m) keeps the 1-based
    // partner index as a double, which cbabk2 later converts back, and it is recorded even when
    // nothing moves. k and l are captured by reference, so the ranges follow their current values.
    auto exchange = [&](int j, int m) {
        scale.u(m) = j;
        if (j == m) return;
        for (int i = 1; i <= l; ++i) {
            std::swap(ar.u(i, j), ar.u(i, m));
            std::swap(ai.u(i, j), ai.u(i, m));
        }
        for (int i = k; i <= n; ++i) {
            std::swap(ar.u(j, i), ar.u(m, i));
            std::swap(ai.u(j, i), ai.u(m, i));
        }
    };
    auto nonzero = [&](int i, int j) { return ar.u(i, j) != 0.0 || ai.u(i, j) != 0.0; };
    // When the isolation reports completion there is no block to scale, and the routine ends
    // before any scale entry is set to a factor.
    if (detail::isolate_eigenvalues(k, l, nonzero, exchange)) {
        low = k;
        igh = l;
        return;
    }
    // Balancing of rows and columns k..l by powers of the radix.
    for (int i = k; i <= l; ++i) scale.u(i) = 1.0;
    // Scaling one row and column changes the sums of the others, so the passes repeat until one of
    // them changes nothing.
    bool noconv = true;
    while (noconv) {
        noconv = false;
        for (int i = k; i <= l; ++i) {
            double c = 0.0, r = 0.0;
            for (int j = k; j <= l; ++j) {
                // The diagonal element is left out since the scaling cannot change it: it is
                // multiplied by both f and 1 / f.
                if (j == i) continue;
                c += size1(ar.u(j, i), ai.u(j, i));
                r += size1(ar.u(i, j), ai.u(i, j));
            }
            double f = 1.0;
            if (!detail::balance_factor(c, r, f)) continue;
            const double g = 1.0 / f;
            // Factors from successive passes multiply up, so scale(i) ends as the total factor of
            // column i. With f = 2, column i doubles and row i is halved, and a vector of the
            // balanced matrix needs its component i doubled to fit the original.
            scale.u(i) *= f;
            noconv = true;
            for (int j = k; j <= n; ++j) {
                ar.u(i, j) *= g;
                ai.u(i, j) *= g;
            }
            for (int j = 1; j <= l; ++j) {
                ar.u(j, i) *= f;
                ai.u(j, i) *= f;
            }
        }
    }
    low = k;
    igh = l;
}

void cbabk2(int n, int low, int igh, cvec_view<double> scale, int m, mat_view<double> zr, mat_view<double> zi) {
    if (n < 1 || m < 1) return;
    need(scale, n);
    need(zr, n, m);
    need(zi, n, m);
    need_block(low, igh, n);
    // A block of one row has no off-diagonal elements to balance, so no scaling needs undoing.
    if (igh != low)
        for (int i = low; i <= igh; ++i) {
            const double s = scale.u(i);
            for (int j = 1; j <= m; ++j) {
                zr.u(i, j) *= s;
                zi.u(i, j) *= s;
            }
        }
    // The exchanges of the isolation undone, rows low-1 down to 1 and then
    // igh+1 up to n.
    auto unswap = [&](int i) {
        const int k = static_cast<int>(scale.u(i));
        if (k == i) return;
        // The index comes from the caller's array, so it is checked before it is used to address a
        // row of z.
        if (k < 1 || k > n) krsl_text_records::array_bound_violation("scale", 1, k, 1, n);
        for (int j = 1; j <= m; ++j) {
            std::swap(zr.u(i, j), zr.u(k, j));
            std::swap(zi.u(i, j), zi.u(k, j));
        }
    };
    // Scaling was the last step of cbal and is undone first. The exchanges follow in reverse order
    // of their making, since they may overlap and another order could put the components in the
    // wrong rows.
    for (int i = low - 1; i >= 1; --i) unswap(i);
    for (int i = igh + 1; i <= n; ++i) unswap(i);
}

// ---- unitary reduction and QR -------------------------------------------------------------

void corth(int n, int low, int igh, mat_view<double> ar, mat_view<double> ai, vec_view<double> ortr,
           vec_view<double> orti) {
    // A block of order 2 or less is already in Hessenberg form. The views are then neither checked
    // nor written, so ortr and orti keep what the caller put there.
    if (n < 1 || igh - 1 < low + 1) return;
    need_complex(n, ar, ai);
    need_vectors(n, ortr, orti);
    need_block(low, igh, n);
    for (int m = low + 1; m <= igh - 1; ++m) {
        double h = 0.0;
        // A column that is already zero from row m down leaves u(m) at zero, which is how the
        // accumulation in comqr2 recognises that there is no reflection to apply.
        ortr.u(m) = 0.0;
        orti.u(m) = 0.0;
        double scale = 0.0;
        // Dividing the column by the sum of its sizes keeps the squares below from overflowing or
        // underflowing.
        for (int i = m; i <= igh; ++i) scale += size1(ar.u(i, m - 1), ai.u(i, m - 1));
        if (scale == 0.0) continue;
        for (int i = igh; i >= m; --i) {
            ortr.u(i) = ar.u(i, m - 1) / scale;
            orti.u(i) = ai.u(i, m - 1) / scale;
            h += ortr.u(i) * ortr.u(i) + orti.u(i) * orti.u(i);
        }
        double g = std::sqrt(h);
        const double f = pythag(ortr.u(m), orti.u(m));
        if (f != 0.0) {
            // For a column (3, 4), scale is 7, g = 5/7 and f = 3/7, so h becomes 25/49 + 15/49 =
            // 40/49, half the squared length of u = (8/7, 4/7). Adding along the phase of u(m)
            // avoids cancellation. The closing lines turn the subdiagonal element into 3 * (-5/3)
            // = -5.
            h += f * g;
            g /= f;
            ortr.u(m) *= 1.0 + g;
            orti.u(m) *= 1.0 + g;
        } else {
            // With a zero leading element there is no phase to follow, so u(m) is taken real.
            // Storing scale in the matrix makes the final product with -g give minus the length of
            // the column.
            ortr.u(m) = g;
            ar.u(m, m - 1) = scale;
        }
        // (I - u u* / h) from the left ...
        for (int j = m; j <= n; ++j) {
            // f is the product of the conjugated u with column j, divided by h; f times u is then
            // subtracted. Column m-1 is not included, as its result is known and is set at the
            // end.
            double fr = 0.0, fi = 0.0;
            for (int i = igh; i >= m; --i) {
                fr += ortr.u(i) * ar.u(i, j) + orti.u(i) * ai.u(i, j);
                fi += ortr.u(i) * ai.u(i, j) - orti.u(i) * ar.u(i, j);
            }
            fr /= h;
            fi /= h;
            for (int i = m; i <= igh; ++i) {
                ar.u(i, j) += -fr * ortr.u(i) + fi * orti.u(i);
                ai.u(i, j) += -fr * orti.u(i) - fi * ortr.u(i);
            }
        }
        // ... and from the right.
        for (int i = 1; i <= igh; ++i) {
            // From the right, f is the product of row i with u, and the conjugate of u is what
            // gets subtracted. Rows from 1 take part so that the part above the block is
            // transformed too.
            double fr = 0.0, fi = 0.0;
            for (int j = igh; j >= m; --j) {
                fr += ortr.u(j) * ar.u(i, j) - orti.u(j) * ai.u(i, j);
                fi += ortr.u(j) * ai.u(i, j) + orti.u(j) * ar.u(i, j);
            }
            fr /= h;
            fi /= h;
            for (int j = m; j <= igh; ++j) {
                ar.u(i, j) += -fr * ortr.u(j) - fi * orti.u(j);
                ai.u(i, j) += fr * orti.u(j) - fi * ortr.u(j);
            }
        }
        // The rest of u stays unscaled in column m-1 below the subdiagonal, so u(m) must be
        // brought to the same units. cortb and comqr2 rebuild the vector from these two places, so
        // those matrix elements must survive until then.
        ortr.u(m) *= scale;
        orti.u(m) *= scale;
        ar.u(m, m - 1) *= -g;
        ai.u(m, m - 1) *= -g;
    }
}

namespace {

// The reflections of CORTH applied to the columns cfirst..clast of z, from
// the last reflection to the first (CORTB, and the accumulation of COMQR2).
// Reflections whose u or whose subdiagonal element is zero are skipped.
void apply_reflections(int low, int igh, cmat_view<double> ar, cmat_view<double> ai,
                       vec_view<double> ortr, vec_view<double> orti, bool from_column, int clast,
                       mat_view<double> zr, mat_view<double> zi, bool skip_zero_u) {
    for (int p = igh - 1; p >= low + 1; --p) {
        if (skip_zero_u && ortr.u(p) == 0.0 && orti.u(p) == 0.0) continue;
        if (ar.u(p, p - 1) == 0.0 && ai.u(p, p - 1) == 0.0) continue;
        // h below is the negative of corth's h.
        const double h = ar.u(p, p - 1) * ortr.u(p) + ai.u(p, p - 1) * orti.u(p);
        // The tail of u is copied back out of the matrix, so the caller's ortr and orti are
        // overwritten. Going down in p makes this harmless to the loop: a later step needs only
        // its own leading element, at an index not yet overwritten.
        for (int i = p + 1; i <= igh; ++i) {
            ortr.u(i) = ar.u(i, p - 1);
            orti.u(i) = ai.u(i, p - 1);
        }
        // Starting from the identity, columns left of p are still zero in rows p..igh, so comqr2
        // can begin at column p. cortb works on arbitrary vectors and must take the columns from
        // 1.
        for (int j = from_column ? p : 1; j <= clast; ++j) {
            double gr = 0.0, gi = 0.0;
            for (int i = p; i <= igh; ++i) {
                gr += ortr.u(i) * zr.u(i, j) + orti.u(i) * zi.u(i, j);
                gi += ortr.u(i) * zi.u(i, j) - orti.u(i) * zr.u(i, j);
            }
            gr /= h;
            gi /= h;
            for (int i = p; i <= igh; ++i) {
                zr.u(i, j) += gr * ortr.u(i) - gi * orti.u(i);
                zi.u(i, j) += gr * orti.u(i) + gi * ortr.u(i);
            }
        }
    }
}

} // namespace

void cortb(int n, int low, int igh, cmat_view<double> ar, cmat_view<double> ai, vec_view<double> ortr,
           vec_view<double> orti, int m, mat_view<double> zr, mat_view<double> zi) {
    if (n < 1 || m < 1 || igh - 1 < low + 1) return;
    need(ar, n, n);
    need(ai, n, n);
    need_vectors(n, ortr, orti);
    need(zr, n, m);
    need(zi, n, m);
    need_block(low, igh, n);
    // Unlike comqr2, this call does not treat a zero u as a skip mark, so here a reflection is
    // left out only when its subdiagonal element is zero.
    apply_reflections(low, igh, ar, ai, ortr, orti, false, m, zr, zi, false);
}

void comqr(int n, int low, int igh, mat_view<double> hr, mat_view<double> hi, vec_view<double> wr,
           vec_view<double> wi, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need_complex(n, hr, hi);
    need_vectors(n, wr, wi);
    need_block(low, igh, n);
    if (low != igh) real_subdiagonal(low, igh, igh, false, hr, hi, nullptr, nullptr);
    // hr and hi merely fill the two z parameters; with vectors false the iteration does not touch
    // z.
    ierr = complex_qr_iteration(n, low, igh, hr, hi, wr, wi, false, hr, hi);
}

void comqr2(int n, int low, int igh, vec_view<double> ortr, vec_view<double> orti, mat_view<double> hr,
            mat_view<double> hi, vec_view<double> wr, vec_view<double> wi, mat_view<double> zr, mat_view<double> zi,
            int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need_complex(n, hr, hi);
    need_complex(n, zr, zi);
    need_vectors(n, wr, wi, ortr, orti);
    need_block(low, igh, n);
    complex_identity(n, zr, zi);
    // The accumulated transformations of corth.
    if (igh - low - 1 > 0) apply_reflections(low, igh, hr, hi, ortr, orti, true, igh, zr, zi, true);
    if (igh - low - 1 >= 0) real_subdiagonal(low, igh, n, true, hr, hi, &zr, &zi);
    ierr = complex_qr_iteration(n, low, igh, hr, hi, wr, wi, true, zr, zi);
    // After a failed iteration h is not triangular, so no vectors are formed and z holds just the
    // transformations accumulated so far.
    if (ierr != 0) return;
    triangular_vectors(n, low, igh, hr, hi, wr, wi, zr, zi);
}

void cg_qr(int n, mat_view<double> ar, mat_view<double> ai, vec_view<double> wr, vec_view<double> wi, bool matz,
           mat_view<double> zr, mat_view<double> zi, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    std::vector<double> scale(static_cast<std::size_t>(n)), ortr(scale.size()), orti(scale.size());
    int low = 0, igh = 0;
    // The input matrix is overwritten from here on: by the balancing, then by the reduced form
    // with the reflection data below it, and then by the iteration. The scale array must live
    // until cbabk2, which maps the vectors back to the matrix as given.
    cbal(n, ar, ai, low, igh, scale);
    corth(n, low, igh, ar, ai, ortr, orti);
    // Eigenvalues alone need no back-transformation, since balancing and reduction are
    // similarities; zr and zi are not used on this path.
    if (!matz) {
        comqr(n, low, igh, ar, ai, wr, wi, ierr);
        if (ierr != 0) set_err_eispack(" CG_QR - Fatal error!: Nonzero error return from COMQR.");
        return;
    }
    comqr2(n, low, igh, ortr, orti, ar, ai, wr, wi, zr, zi, ierr);
    if (ierr != 0) {
        set_err_eispack(" CG_QR - Fatal error!: Nonzero error return from COMQR2.");
        return;
    }
    cbabk2(n, low, igh, scale, n, zr, zi);
}

// ---- stabilised elementary reduction and LR -----------------------------------------------

void comhes(int n, int low, int igh, mat_view<double> ar, mat_view<double> ai, vec_view<int> ind) {
    if (n < 1 || igh - 1 < low + 1) return;
    need_complex(n, ar, ai);
    need(ind, n);
    need_block(low, igh, n);
    for (int m = low + 1; m <= igh - 1; ++m) {
        const int mm1 = m - 1;
        double xr = 0.0, xi = 0.0;
        int i = m;
        for (int j = m; j <= igh; ++j) {
            // The strict comparison keeps the first of equally large elements, and a column of
            // zeros leaves the pivot at 0 with i = m, so no interchange follows.
            if (size1(ar.u(j, mm1), ai.u(j, mm1)) <= size1(xr, xi)) continue;
            xr = ar.u(j, mm1);
            xi = ai.u(j, mm1);
            i = j;
        }
        // The pivot row is recorded even when it is m itself, as combak and comlr2 read an entry
        // for each m in this range.
        ind.u(m) = i;
        if (i != m) {
            for (int j = mm1; j <= n; ++j) {
                std::swap(ar.u(i, j), ar.u(m, j));
                std::swap(ai.u(i, j), ai.u(m, j));
            }
            // Exchanging the columns as well as the rows is what keeps the eigenvalues unchanged.
            for (int j = 1; j <= igh; ++j) {
                std::swap(ar.u(j, i), ar.u(j, m));
                std::swap(ai.u(j, i), ai.u(j, m));
            }
        }
        if (xr == 0.0 && xi == 0.0) continue;
        for (int r = m + 1; r <= igh; ++r) {
            double yr = ar.u(r, mm1), yi = ai.u(r, mm1);
            if (yr == 0.0 && yi == 0.0) continue;
            // For a pivot 4 and an element 2 the multiplier is 0.5: half of row m is taken from
            // row r, and half of column r is added to column m, the inverse operation. The
            // multiplier replaces the eliminated element, where combak and comlr2 look for it.
            cdiv(yr, yi, xr, xi, yr, yi);
            ar.u(r, mm1) = yr;
            ai.u(r, mm1) = yi;
            for (int j = m; j <= n; ++j) {
                ar.u(r, j) = ar.u(r, j) - yr * ar.u(m, j) + yi * ai.u(m, j);
                ai.u(r, j) = ai.u(r, j) - yr * ai.u(m, j) - yi * ar.u(m, j);
            }
            for (int j = 1; j <= igh; ++j) {
                ar.u(j, m) = ar.u(j, m) + yr * ar.u(j, r) - yi * ai.u(j, r);
                ai.u(j, m) = ai.u(j, m) + yr * ai.u(j, r) + yi * ar.u(j, r);
            }
        }
    }
}

void combak(int n, int low, int igh, cmat_view<double> ar, cmat_view<double> ai, cvec_view<int> ind, int m,
            mat_view<double> zr, mat_view<double> zi) {
    if (n < 1 || m < 1 || igh - 1 < low + 1) return;
    need(ar, n, n);
    need(ai, n, n);
    need(ind, n);
    need(zr, n, m);
    need(zi, n, m);
    need_block(low, igh, n);
    // The steps of comhes are undone from the last to the first, and within a step the multipliers
    // are applied before the interchange, since comhes interchanged before it eliminated.
    for (int mp = igh - 1; mp >= low + 1; --mp) {
        for (int i = mp + 1; i <= igh; ++i) {
            const double xr = ar.u(i, mp - 1), xi = ai.u(i, mp - 1);
            if (xr == 0.0 && xi == 0.0) continue;
            for (int j = 1; j <= m; ++j) {
                zr.u(i, j) = zr.u(i, j) + xr * zr.u(mp, j) - xi * zi.u(mp, j);
                zi.u(i, j) = zi.u(i, j) + xr * zi.u(mp, j) + xi * zr.u(mp, j);
            }
        }
        const int i = ind.u(mp);
        if (i == mp) continue;
        if (i < 1 || i > n) krsl_text_records::array_bound_violation("int", 1, i, 1, n);
        for (int j = 1; j <= m; ++j) {
            std::swap(zr.u(i, j), zr.u(mp, j));
            std::swap(zi.u(i, j), zi.u(mp, j));
        }
    }
}

void comlr(int n, int low, int igh, mat_view<double> hr, mat_view<double> hi, vec_view<double> wr,
           vec_view<double> wi, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need_complex(n, hr, hi);
    need_vectors(n, wr, wi);
    need_block(low, igh, n);
    ierr = complex_lr_iteration(n, low, igh, hr, hi, wr, wi, false, hr, hi);
}

void comlr2(int n, int low, int igh, cvec_view<int> ind, mat_view<double> hr, mat_view<double> hi,
            vec_view<double> wr, vec_view<double> wi, mat_view<double> zr, mat_view<double> zi, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    need_complex(n, hr, hi);
    need_complex(n, zr, zi);
    need_vectors(n, wr, wi);
    need(ind, n);
    need_block(low, igh, n);
    complex_identity(n, zr, zi);
    // The accumulated transformations of comhes: multipliers and
    // interchanges.
    for (int i = igh - 1; i >= low + 1; --i) {
        for (int k = i + 1; k <= igh; ++k) {
            // The multipliers of step i were stored in column i-1 of h and belong in column i of
            // z, below its unit diagonal.
            zr.u(k, i) = hr.u(k, i - 1);
            zi.u(k, i) = hi.u(k, i - 1);
        }
        const int j = ind.u(i);
        if (i == j) continue;
        if (j < 1 || j > n) krsl_text_records::array_bound_violation("int", 1, j, 1, n);
        // Row i of z is still a row of the identity here, so the interchange reduces to moving row
        // j up, clearing it and setting its 1. For igh = 4, i = 3, ind(3) = 4 and multiplier 0.5,
        // columns 3 and 4 of row 4 hold (0.5, 1); afterwards row 3 holds (0.5, 1) and row 4 holds
        // (1, 0).
        for (int k = i; k <= igh; ++k) {
            zr.u(i, k) = zr.u(j, k);
            zi.u(i, k) = zi.u(j, k);
            zr.u(j, k) = 0.0;
            zi.u(j, k) = 0.0;
        }
        zr.u(j, i) = 1.0;
    }
    ierr = complex_lr_iteration(n, low, igh, hr, hi, wr, wi, true, zr, zi);
    if (ierr != 0) return;
    const double norm = triangular_vectors(n, low, igh, hr, hi, wr, wi, zr, zi);
    // On success h(1, 1) returns the norm of the triangle in place of a matrix element; the
    // eigenvalues are in w.
    hr.u(1, 1) = norm;
}

void cg_lr(int n, mat_view<double> ar, mat_view<double> ai, vec_view<double> wr, vec_view<double> wi, bool matz,
           mat_view<double> zr, mat_view<double> zi, int& ierr) {
    ierr = 0;
    if (n < 1) return;
    std::vector<double> scale(static_cast<std::size_t>(n));
    // comhes fills ind for low+1..igh-1, the same range that comlr2 reads; the other entries keep
    // the 0.
    std::vector<int> ind(static_cast<std::size_t>(n), 0);
    int low = 0, igh = 0;
    cbal(n, ar, ai, low, igh, scale);
    comhes(n, low, igh, ar, ai, ind);
    if (!matz) {
        comlr(n, low, igh, ar, ai, wr, wi, ierr);
        if (ierr != 0) set_err_eispack(" CG_LR - Fatal error!: Nonzero error return from COMLR.");
        return;
    }
    comlr2(n, low, igh, ind, ar, ai, wr, wi, zr, zi, ierr);
    if (ierr != 0) {
        set_err_eispack(" CG_LR - Fatal error!: Nonzero error return from COMLR2.");
        return;
    }
    // The vectors are mapped back only after success, with the scale array that the balancing
    // filled for this matrix.
    cbabk2(n, low, igh, scale, n, zr, zi);
}


// ---- complex inverse iteration ------------------------------------------------------------

void cinvit(int n, cmat_view<double> ar, cmat_view<double> ai, vec_view<double> wr, cvec_view<double> wi,
            cvec_view<bool> select, int mm, int& m, mat_view<double> zr, mat_view<double> zi, int& ierr) {
    ierr = 0;
    m = 0;
    if (n < 1) return;
    need(ar, n, n);
    need(ai, n, n);
    need_vectors(n, wr, wi, select);
    if (mm > 0) {
        need(zr, n, mm);
        need(zi, n, mm);
    }
    const std::size_t nn = static_cast<std::size_t>(n);
    // The shifted matrix (two parts) and the iterate, for the call only.
    std::vector<double> rm1_s(nn * nn), rm2_s(nn * nn), rv1_s(nn), rv2_s(nn);
    const mat_view<double> rm1(rm1_s.data(), n, n, 1, n, "rm1"), rm2(rm2_s.data(), n, n, 1, n, "rm2");
    const vec_view<double> rv1(rv1_s.data(), n, 1, "rv1"), rv2(rv2_s.data(), n, 1, "rv2");
    // s is the column of z for the next vector. uk, eps3, growto and ukroot describe the leading
    // block that holds the current k and are kept for later k in the same block.
    int s = 1;
    int uk = 0;
    double eps3 = 0.0, growto = 0.0, ukroot = 0.0;
    for (int k = 1; k <= n; ++k) {
        if (!select.u(k)) continue;
        // When the columns run out, the code tells whether an earlier vector had failed. For n =
        // 5, a failure at k = 3 gives -3 - 5 = -8, and no failure gives -11. The vectors already
        // stored remain, and m counts them.
        if (s > mm) {
            if (ierr != 0) ierr -= n;
            if (ierr == 0) ierr = -(2 * n + 1);
            m = s - 1;
            return;
        }
        if (uk < k) {
            // The block that holds k ends at the first zero subdiagonal.
            for (uk = k; uk < n; ++uk)
                if (ar.u(uk + 1, uk) == 0.0 && ai.u(uk + 1, uk) == 0.0) break;
            double norm = 0.0;
            // The norm is the largest row sum of moduli over rows 1..uk; starting at column i-1
            // suffices as the matrix is Hessenberg.
            for (int i = 1; i <= uk; ++i) {
                double x = 0.0;
                for (int j = std::max(i - 1, 1); j <= uk; ++j) x += pythag(ar.u(i, j), ai.u(i, j));
                norm = std::max(norm, x);
            }
            // A zero matrix would make eps3 zero, and with it both the replaced pivots and the
            // starting vector.
            if (norm == 0.0) norm = 1.0;
            eps3 = machine_epsilon * std::fabs(norm);
            ukroot = std::sqrt(static_cast<double>(uk));
            growto = 0.1 / ukroot;
        }
        // An eigenvalue close to an earlier selected one is moved up by eps3.
        double rlambd = wr.u(k);
        const double ilambd = wi.u(k);
        if (k > 1) {
            bool close = true;
            while (close) {
                close = false;
                // Each move restarts the scan, because the raised value may now meet another one.
                // With three equal selected eigenvalues v, the second becomes v + eps3 and the
                // third, in exact arithmetic, v + 2 eps3. The changed value is returned in wr, so
                // it matches the vector computed with it.
                for (int i = k - 1; i >= 1; --i)
                    if (select.u(i) && std::fabs(wr.u(i) - rlambd) < eps3 && std::fabs(wi.u(i) - ilambd) < eps3) {
                        rlambd += eps3;
                        close = true;
                        break;
                    }
            }
            wr.u(k) = rlambd;
        }
        // H - lambda I on the block, and the first right-hand side.
        for (int i = 1; i <= uk; ++i) {
            // The copy leaves the caller's matrix intact. Elements below the subdiagonal are not
            // copied, and the elimination and back-substitution do not read them.
            for (int j = std::max(i - 1, 1); j <= uk; ++j) {
                rm1.u(i, j) = ar.u(i, j);
                rm2.u(i, j) = ai.u(i, j);
            }
            rm1.u(i, i) -= rlambd;
            rm2.u(i, i) -= ilambd;
            rv1.u(i) = eps3;
        }
        // Triangular decomposition with interchanges, zero pivots replaced
        // by eps3.
        for (int i = 2; i <= uk; ++i) {
            const int mp = i - 1;
            // The larger of the two candidates becomes the pivot, so the multiplier has modulus at
            // most about 1. The right-hand side is not transformed along with the rows: the
            // starting vector is used directly as the right-hand side of the triangular system.
            if (pythag(rm1.u(i, mp), rm2.u(i, mp)) > pythag(rm1.u(mp, mp), rm2.u(mp, mp)))
                for (int j = mp; j <= uk; ++j) {
                    std::swap(rm1.u(i, j), rm1.u(mp, j));
                    std::swap(rm2.u(i, j), rm2.u(mp, j));
                }
            if (rm1.u(mp, mp) == 0.0 && rm2.u(mp, mp) == 0.0) rm1.u(mp, mp) = eps3;
            double x = 0.0, y = 0.0;
            cdiv(rm1.u(i, mp), rm2.u(i, mp), rm1.u(mp, mp), rm2.u(mp, mp), x, y);
            if (x == 0.0 && y == 0.0) continue;
            for (int j = i; j <= uk; ++j) {
                rm1.u(i, j) = rm1.u(i, j) - x * rm1.u(mp, j) + y * rm2.u(mp, j);
                rm2.u(i, j) = rm2.u(i, j) - x * rm2.u(mp, j) - y * rm1.u(mp, j);
            }
        }
        // The elimination checks pivots only up to row uk-1, so the last one is examined here. It
        // is often tiny, because the shift is close to an eigenvalue, and that is what makes the
        // solution grow.
        if (rm1.u(uk, uk) == 0.0 && rm2.u(uk, uk) == 0.0) rm1.u(uk, uk) = eps3;
        int its = 0;
        bool accepted = false;
        for (;;) {
            // Back-substitution on the real right-hand side in rv1.
            for (int i = uk; i >= 1; --i) {
                // The imaginary part starts at 0 because the right-hand side is real. rv2 needs no
                // reset between attempts, since rows below i are rewritten before they are read.
                double x = rv1.u(i), y = 0.0;
                for (int j = i + 1; j <= uk; ++j) {
                    x = x - rm1.u(i, j) * rv1.u(j) + rm2.u(i, j) * rv2.u(j);
                    y = y - rm1.u(i, j) * rv2.u(j) - rm2.u(i, j) * rv1.u(j);
                }
                cdiv(x, y, rm1.u(i, i), rm2.u(i, i), rv1.u(i), rv2.u(i));
            }
            ++its;
            // Acceptance: growth of the sum of moduli beyond 0.1 / sqrt(uk).
            double norm = 0.0, normv = 0.0;
            int jmax = 1;
            for (int i = 1; i <= uk; ++i) {
                const double x = pythag(rv1.u(i), rv2.u(i));
                if (normv < x) {
                    normv = x;
                    jmax = i;
                }
                norm += x;
            }
            if (norm >= growto) {
                // Dividing by the component of largest modulus makes that component 1. x and y are
                // copies, so the divisor does not depend on the vector being normalised.
                const double x = rv1.u(jmax), y = rv2.u(jmax);
                for (int i = 1; i <= uk; ++i) cdiv(rv1.u(i), rv2.u(i), x, y, zr.u(i, s), zi.u(i, s));
                // The vector was computed for the leading uk rows alone; the rest of the column is
                // set to zero.
                for (int i = uk + 1; i <= n; ++i) {
                    zr.u(i, s) = 0.0;
                    zi.u(i, s) = 0.0;
                }
                accepted = true;
                break;
            }
            if (its >= uk) break;
            // A new starting vector: element uk - its + 1 lowered.
            const double y = eps3 / (ukroot + 1.0);
            // Each attempt lowers a different element, from uk down to 2, so the new right-hand
            // sides differ. For uk = 4, ukroot is 2 and the vector starts as eps3, eps3/3, eps3/3,
            // eps3/3; the first retry turns the last element into -5/3 eps3.
            rv1.u(1) = eps3;
            for (int i = 2; i <= uk; ++i) rv1.u(i) = y;
            rv1.u(uk - its + 1) -= eps3 * ukroot;
        }
        if (!accepted) {
            // The failure is recorded and the work goes on. A later failure replaces the index, so
            // ierr names the last one. The zero column still takes its place, which keeps the
            // columns of z in step with the selected eigenvalues.
            ierr = -k;
            for (int i = 1; i <= n; ++i) {
                zr.u(i, s) = 0.0;
                zi.u(i, s) = 0.0;
            }
        }
        ++s;
    }
    m = s - 1;
}

} // namespace krsl_eispack
