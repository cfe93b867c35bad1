// karep_proc: the intertwining matrix X of an irrep of H and its conjugate
// under the coset representative g, X D1(h) = D2(h) X on the generators of H,
// as the null space of a homogeneous linear system solved by complex Gauss
// elimination with scaled partial pivoting (Golub and Van Loan, Matrix
// Computations, section 3.4).  By Schur's lemma every solution is a multiple
// of one unitary matrix; the first row of X is scaled to unit length.
#include <cmath>
#include <complex>
#include <string>

#include "karep/karmod.h"

namespace karep_proc {

namespace {

// Finds the matrix X that links an irrep of H to its conjugate under g. unitrn loads the generator
// matrices into D1 and D2 and writes the condition on X as linear equations in the shared work
// array A; gausz then reduces A, and getout replaces its top left block by the solution. This
// order is fixed, because getout reads the pivot columns that gausz leaves in Q, and unitrn
// afterwards builds the powers of X in the same A.
constexpr float deg15 = 0.2617994f; // pi / 12
using cplx = std::complex<float>;

// Real and imaginary parts below 1e-6 in magnitude are taken as 0.
cplx cleaned(cplx z) {
    float re = z.real(), im = z.imag();
    if (std::fabs(re) < 1.0e-6f) re = 0.0f;
    if (std::fabs(im) < 1.0e-6f) im = 0.0f;
    return {re, im};
}

} // namespace

// Reduces a in place: on return rows 1 to rank have a unit pivot in column q(row) and zeros in the
// other pivot columns, and the columns without a pivot are the free unknowns. The local arrays and
// q have 45 places, which bounds both m and n; dimension 3 with five generators gives m = 9 * 5 =
// 45.
void gausz(array2<cplx>& a, int m, int n, int& rank, fixed_array1<int, 1, 45>& q) {
    rank = 0;
    fixed_array1<double, 1, 45> scale;
    fixed_array1<int, 1, 45> mark;
    mark.fill(0);
    for (int i = 1; i <= m; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) big = std::max(big, static_cast<double>(std::abs(a(i, j))));
        scale(i) = big == 0.0 ? 1.0 : 1.0 / big;
    }
    for (int k = 1; k <= n; ++k) {
        if (rank == m) break;
        int piv = rank + 1;
        double best = -1.0;
        for (int i = rank + 1; i <= m; ++i) {
            const double v = static_cast<double>(std::abs(a(i, k))) * scale(i);
            if (v > best) {
                best = v;
                piv = i;
            }
        }
        // The threshold is the single-precision 1e-6, compared in double.
        if (best < static_cast<double>(1.0e-6f)) continue;
        // A column that fails the test above gets no pivot: rank stays where it is and the next
        // column is tried on the same row. Such a column is the free unknown that getout looks
        // for.
        ++rank;
        q(rank) = k;
        if (piv != rank) {
            for (int j = k; j <= n; ++j) std::swap(a(piv, j), a(rank, j));
            std::swap(scale(piv), scale(rank));
        }
        const std::complex<double> p(a(rank, k));
        const std::complex<double> recd = std::conj(p) / std::norm(p);
        const cplx rec(static_cast<float>(recd.real()), static_cast<float>(recd.imag()));
        for (int j = k; j <= n; ++j) a(rank, j) *= rec;
        // j runs downwards so that the multiplier a(i, k) is overwritten last; going upwards would
        // clear it first and leave the rest of the row unreduced.
        for (int i = rank + 1; i <= m; ++i)
            for (int j = n; j >= k; --j) a(i, j) = cleaned(a(i, j) - a(i, k) * a(rank, j));
    }
    for (int r = 1; r <= rank; ++r) mark(q(r)) = 1;
    // Working from the bottom up, a row already has zeros in the later pivot columns, so just the
    // free columns need updating. The multiplier a(i, pc) is set to 0 after its last use.
    for (int row = rank; row >= 2; --row) {
        const int pc = q(row);
        for (int c = pc + 1; c <= n; ++c) {
            if (mark(c) == 1) continue;
            for (int i = row - 1; i >= 1; --i) a(i, c) = cleaned(a(i, c) - a(i, pc) * a(row, c));
        }
        for (int i = row - 1; i >= 1; --i) a(i, pc) = cplx{0.0f, 0.0f};
    }
}

// With the first free unknown at -1 and other free ones at 0, each pivot unknown equals its row's
// entry in the free column: for x1 + 0.5 x2 = 0, x2 = -1 gives x1 = 0.5. The solution is gathered
// in x before a is overwritten.
bool getout(array2<cplx>& a, int n, int rank, fixed_array1<int, 1, 45>& q, int dim) {
    for (int j = rank + 1; j <= n; ++j) q(j) = 0;
    if (rank >= n) {
        set_err_karep(" => The intertwining system has full rank: the representations are not equivalent");
        return false;
    }
    int first_free = 0;
    for (int c = 1; c <= n && first_free == 0; ++c) {
        bool pivot = false;
        for (int j = 1; j <= rank; ++j)
            if (q(j) == c) pivot = true;
        if (!pivot) first_free = c;
    }
    fixed_array1<cplx, 1, 9> x;
    x.fill(cplx{0.0f, 0.0f});
    x(first_free) = cplx{-1.0f, 0.0f};
    for (int j = 1; j <= rank; ++j) x(q(j)) = a(j, first_free);
    float s = 0.0f;
    for (int b = 1; b <= dim; ++b) s += std::norm(x(b));
    s = std::sqrt(s);
    const float factor = s < 1.0e-6f ? 1.0f : 1.0f / s;
    for (int r = 1; r <= dim; ++r)
        for (int c = 1; c <= dim; ++c) a(r, c) = factor * x((r - 1) * dim + c);
    return true;
}

bool unitrn(int w, int n, int irrep, const fixed_array1<int, 1, max_gk_generators + 1>& igb,
            const fixed_array2<int, 3, max_sub_order>& icsb, int stage, fixed_array2<float, 3, 3>& u1,
            fixed_array2<float, 3, 3>& u2, int& row, int& col, float& phase, int p,
            const fixed_array2<float, 3, max_ops>& ex) {
    init_err_karep();
    if (w < 1 || w > 5 || n < 1 || n > 3 || p < 1 || p * n > 9) {
        set_err_karep(" => Intertwining matrix of dimension " + std::to_string(n) + " with " + std::to_string(w) +
                      " generators and power " + std::to_string(p) + " exceeds the work arrays");
        return false;
    }
    // D1 is the matrix of the conjugated generator, read from slot icsb(2, tt) and multiplied by
    // the phase e; D2 is the matrix of the generator itself.
    for (int k = 1; k <= w; ++k) {
        const int tt = igb(k + 1);
        const int c = icsb(2, tt);
        const float e = ex(2, tt);
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                const float ph1 = std::fmod(rep2(i, j, irrep, c, stage) + 24.0f + e, 24.0f);
                D1(i, j, k) = cleaned(std::polar(rep1(i, j, irrep, c, stage), ph1 * deg15));
                D2(i, j, k) = cleaned(std::polar(rep1(i, j, irrep, tt, stage), rep2(i, j, irrep, tt, stage) * deg15));
            }
    }
    const int nn = n * n;
    const int m = nn * w;
    for (int r = 1; r <= m; ++r)
        for (int c = 1; c <= nn; ++c) A(r, c) = cplx{0.0f, 0.0f};
    for (int k = 1; k <= w; ++k)
        for (int u = 1; u <= n; ++u)
            for (int v = 1; v <= n; ++v) {
                // One row stands for element (u, v) of X D1 - D2 X = 0 for generator k, with X(u,
                // l) as unknown (u - 1) * n + l. For n = 2, element (1, 2) of the second generator
                // is row 4 + 0 + 2 = 6.
                const int r = (k - 1) * nn + (u - 1) * n + v;
                for (int l = 1; l <= n; ++l) {
                    A(r, (u - 1) * n + l) += D1(l, v, k);
                    A(r, (l - 1) * n + v) -= D2(u, l, k);
                }
            }
    int rank = 0;
    gausz(A, m, nn, rank, Q);
    if (!getout(A, nn, rank, Q, n)) return false;

    // Powers of X on the diagonal blocks: block s + 1 = X times block s.
    for (int s = 1; s <= p - 1; ++s)
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) {
                cplx z{0.0f, 0.0f};
                for (int l = 1; l <= n; ++l) z += A(a, l) * A((s - 1) * n + l, (s - 1) * n + b);
                A(s * n + a, s * n + b) = z;
            }
    // The last block holds X to the power p. Its first non-zero element is returned with its
    // place, so that zak can compare the phase with the same element of the matrix of g^p.
    row = 0;
    col = 0;
    phase = 0.0f;
    const int o = (p - 1) * n;
    for (int a = 1; a <= n && row == 0; ++a)
        for (int b = 1; b <= n && row == 0; ++b) {
            const cplx z = A(o + a, o + b);
            if (std::abs(z) != 0.0f) {
                row = a;
                col = b;
                float mod = 0.0f;
                decmpl(z.real(), z.imag(), mod, phase);
            }
        }
    if (row == 0) {
        set_err_karep(" => The power of the intertwining matrix vanishes");
        return false;
    }
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) decmpl(A(a, b).real(), A(a, b).imag(), u1(a, b), u2(a, b));
    return true;
}

} // namespace karep_proc
