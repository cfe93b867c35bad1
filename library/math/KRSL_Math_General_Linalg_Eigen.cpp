// krsl_math_general: eigenvalues and eigenvectors of real symmetric and
// complex Hermitian matrices by Householder reduction to tridiagonal form
// and the QL algorithm with implicit shifts (Wilkinson and Reinsch, Handbook
// for Automatic Computation II, 1971; Numerical Recipes, 2nd ed., 11.2-11.3).
// 4-byte arithmetic; the negligibility tests compare with the 8-byte ep_ss.
#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

#include "math/KRSL_Math_General_Linalg.h"

namespace krsl_math_general {

using krsl_text_records::array1;
using krsl_text_records::array2;

namespace {

// The bound is absolute, not relative to the neighbouring entries, so the scale of the input
// decides when a value counts as zero.
bool negligible(float x) { return static_cast<double>(std::fabs(x)) <= ep_ss; }

// Works from the last row up, each step clearing row i left of its subdiagonal. Input is read from
// the lower triangle and the diagonal alone, which frees the part above the diagonal for storage.
// On return d holds the diagonal and e(2..n) the subdiagonal; a holds the orthogonal
// transformation if it was kept, otherwise leftovers.
void reduce(mat_view<float> a, int n, vec_view<float> d, vec_view<float> e, bool keep_transformation) {
    if (n <= 0) return;
    for (int i = n; i >= 2; --i) {
        const int l = i - 1;
        float h = 0.0f;
        if (l > 1) {
            float scale = 0.0f;
            for (int k = 1; k <= l; ++k) scale += std::fabs(a(i, k));
            // Nothing to eliminate: h stays 0, and through d(i) this tells the accumulation below
            // that step i has no reflection.
            if (negligible(scale)) {
                e(i) = a(i, l);
            } else {
                for (int k = 1; k <= l; ++k) {
                    // After scaling the absolute values sum to 1, so h is at least 1/l and the
                    // divisions by h below are well conditioned.
                    a(i, k) /= scale;
                    h += a(i, k) * a(i, k);
                }
                float f = a(i, l);
                // g takes the sign opposite to f so that f - g adds magnitudes instead of
                // cancelling. For the row (3, 4): scale = 7, h = 25/49, g = -5/7, hence e(i) = -5,
                // h becomes 45/49 and the last component of the reflection vector 9/7.
                float g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
                e(i) = scale * g;
                h -= f * g;
                a(i, l) = f - g;
                f = 0.0f;
                for (int j = 1; j <= l; ++j) {
                    // Column i above the diagonal keeps u/h while row i keeps u; the accumulation
                    // needs both.
                    if (keep_transformation) a(j, i) = a(i, j) / h;
                    g = 0.0f;
                    // Product of the symmetric block with u, taken from the lower triangle: along
                    // row j up to the diagonal, then down column j.
                    for (int k = 1; k <= j; ++k) g += a(j, k) * a(i, k);
                    for (int k = j + 1; k <= l; ++k) g += a(k, j) * a(i, k);
                    // The entries e(1..l) are still free at this stage and serve as workspace;
                    // later steps overwrite them with their final values.
                    e(j) = g / h;
                    f += e(j) * a(i, j);
                }
                const float hh = f / (h + h);
                for (int j = 1; j <= l; ++j) {
                    f = a(i, j);
                    g = e(j) - hh * f;
                    e(j) = g;
                    // Rank-two update of the lower triangle. It reads e(k) for k <= j, which this
                    // loop has already corrected by hh, so j must run upwards.
                    for (int k = 1; k <= j; ++k) a(j, k) = a(j, k) - f * e(k) - g * a(i, k);
                }
            }
        } else {
            e(i) = a(i, l);
        }
        d(i) = h;
    }
    e(1) = 0.0f;
    if (!keep_transformation) {
        for (int i = 1; i <= n; ++i) d(i) = a(i, i);
        return;
    }
    d(1) = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const int l = i - 1;
        // The leading l by l block already holds the product of the earlier reflections; the
        // reflection of step i is applied to it from u in row i and u/h in column i.
        if (!negligible(d(i)) && l >= 1) {
            for (int j = 1; j <= l; ++j) {
                float g = 0.0f;
                for (int k = 1; k <= l; ++k) g += a(i, k) * a(k, j);
                for (int k = 1; k <= l; ++k) a(k, j) -= g * a(k, i);
            }
        }
        // The diagonal element has to be saved before row and column i are turned into those of
        // the identity, ready for the next, larger block.
        d(i) = a(i, i);
        a(i, i) = 1.0f;
        for (int j = 1; j <= l; ++j) {
            a(i, j) = 0.0f;
            a(j, i) = 0.0f;
        }
    }
}

// Eigenvalues replace d, e is destroyed, and the columns of z, if given, are rotated along. z must
// enter as the matrix from the tridiagonal reduction, or as the identity if the matrix was
// tridiagonal from the start.
void ql_implicit(vec_view<float> d, vec_view<float> e, int n, mat_view<float>* z, const char* message) {
    init_err_mathgen();
    if (n <= 0) return;
    // Renumbers the subdiagonal so that e(i) couples d(i) and d(i + 1); e(n) becomes a zero
    // sentinel.
    for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
    e(n) = 0.0f;
    for (int l = 1; l <= n; ++l) {
        int iter = 0;
        for (;;) {
            // Finds the end m of the unreduced block starting at l. If m equals l, d(l) is
            // decoupled and is an eigenvalue.
            int m = l;
            for (; m <= n - 1; ++m)
                if (negligible(e(m))) break;
            if (m == l) break;
            if (iter == 200) {
                set_err_mathgen(message);
                // Gives up on this l only; the outer loop goes on, so d is still filled but holds
                // an unconverged value.
                break;
            }
            ++iter;
            // The shift is the eigenvalue of the leading 2 by 2 block closer to d(l). e(l) is not
            // negligible here, since m differs from l. For d = (2, 2), e = 1: g = 0, r = 1, the
            // shift is 1, and the sweep ends with d = (1, 3) and e(l) = 0.
            float g = (d(l + 1) - d(l)) / (2.0f * e(l));
            float r = std::sqrt(g * g + 1.0f);
            g = d(m) - d(l) + e(l) / (g + (g < 0.0f ? -r : r));
            float s = 1.0f, c = 1.0f, p = 0.0f;
            bool restart = false;
            for (int i = m - 1; i >= l; --i) {
                const float f = s * e(i);
                const float b = c * e(i);
                r = std::sqrt(f * f + g * g);
                e(i + 1) = r;
                // A vanishing rotation splits the block early. The pending p is taken off d(i +
                // 1), e(m), overwritten by the first rotation, is cleared, and the search for m
                // starts again without the closing updates of the sweep.
                if (negligible(r)) {
                    d(i + 1) -= p;
                    e(m) = 0.0f;
                    restart = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d(i + 1) - p;
                r = (d(i) - g) * s + 2.0f * c * b;
                p = s * r;
                d(i + 1) = g + p;
                g = c * r - b;
                if (z != nullptr) {
                    mat_view<float>& zz = *z;
                    // The same plane rotation acts on columns i and i + 1, keeping column j of z
                    // paired with d(j).
                    for (int k = 1; k <= n; ++k) {
                        const float t = zz(k, i + 1);
                        zz(k, i + 1) = s * zz(k, i) + c * t;
                        zz(k, i) = c * zz(k, i) - s * t;
                    }
                }
            }
            if (restart) continue;
            d(l) -= p;
            e(l) = g;
            e(m) = 0.0f;
        }
    }
}

// Shared entry of the symmetric solver.
void diagonalize_symmetric(cmat_view<float> a, int n, vec_view<float> e_val, mat_view<float>* e_vect, bool sort) {
    // The whole view is cleared, so entries beyond n, and all of them after a dimension error,
    // read as zero.
    for (long i = 1; i <= e_val.size(); ++i) e_val(i) = 0.0f;
    init_err_mathgen();
    if (a.rows() < n || a.cols() < n) {
        set_err_mathgen(" Diagonalize_SYMM: Error in dimension of input matrix: A(m,m) with m < n");
        return;
    }
    const long nn = n < 0 ? 0 : n;
    // The reduction overwrites its matrix, so it works on a copy and the caller's input stays as
    // it was.
    array2<float> w("eigen work", 1, nn, 1, nn);
    for (long j = 1; j <= nn; ++j)
        for (long i = 1; i <= nn; ++i) w(i, j) = a(i, j);
    array1<float> off("off-diagonal", 1, nn);
    if (e_vect != nullptr) {
        tred2(w, n, e_val, off);
        tqli2(e_val, off, n, w);
        if (sort) eigsrt(e_val, w, n, 1);
        for (long j = 1; j <= nn; ++j)
            for (long i = 1; i <= nn; ++i) (*e_vect)(i, j) = w(i, j);
    } else {
        tred1(w, n, e_val, off);
        tqli1(e_val, off, n);
        // Kind 0 leaves w alone, which holds no eigenvectors after tred1.
        if (sort) eigsrt(e_val, w, n, 0);
    }
}

// The real symmetric form of order 2n of a Hermitian matrix holds each
// eigenvalue twice, with the eigenvectors (u; v) and (-v; u) that both stand
// for the complex vector u + i v (up to a factor i).  One representative of
// each pair is taken, in the order of the positions: a position whose complex
// vector is (within rounding) in the span of the representatives already
// taken for the same eigenvalue is its partner and is passed over.  For a
// repeated eigenvalue the representatives are made orthonormal.
struct herm_choice {
    std::vector<int> position;
    std::vector<std::vector<std::complex<double>>> vector;
};

// A first pass takes clear representatives, a second fills any shortage, and the result is put
// back in order of position. The columns of w must be orthonormal and belong to the entries of d.
herm_choice choose_pairs(const array1<float>& d, const array2<float>& w, int n) {
    const int n2 = 2 * n;
    herm_choice ch;
    float dmax = 0.0f;
    for (int i = 1; i <= n2; ++i) dmax = std::max(dmax, std::fabs(d(i)));
    // Eigenvalues count as equal within 1e-4 of the largest magnitude, for example 0.01 if that is
    // 100. The floor keeps the tolerance positive for a zero matrix.
    const double close = 1.0e-4 * std::max(static_cast<double>(dmax), 1.0e-30);
    std::vector<double> residual(static_cast<std::size_t>(n2) + 1, 0.0);
    std::vector<std::vector<std::complex<double>>> cand(static_cast<std::size_t>(n2) + 1);
    // Rebuilds the complex vector from the two halves of column p and removes its components along
    // the representatives of the same eigenvalue. The squared length left is near 1 for a new
    // direction and near 0 for a partner.
    auto project = [&](int p) {
        std::vector<std::complex<double>> c(static_cast<std::size_t>(n));
        for (int k = 1; k <= n; ++k) c[k - 1] = {static_cast<double>(w(k, p)), static_cast<double>(w(n + k, p))};
        for (std::size_t q = 0; q < ch.position.size(); ++q) {
            if (std::fabs(static_cast<double>(d(ch.position[q])) - static_cast<double>(d(p))) > close) continue;
            std::complex<double> dot = 0.0;
            for (int k = 0; k < n; ++k) dot += std::conj(ch.vector[q][k]) * c[k];
            for (int k = 0; k < n; ++k) c[k] -= dot * ch.vector[q][k];
        }
        double norm2 = 0.0;
        for (const auto& x : c) norm2 += std::norm(x);
        residual[p] = norm2;
        cand[p] = c;
    };
    std::vector<bool> taken(static_cast<std::size_t>(n2) + 1, false);
    // Uses the residual and candidate stored by project, which must have run for p against the
    // current representatives.
    auto take = [&](int p) {
        double norm2 = residual[p];
        std::vector<std::complex<double>> c = cand[p];
        // Unchanged unless a representative of the same eigenvalue was projected out.
        const double scale = norm2 > 0.0 ? 1.0 / std::sqrt(norm2) : 1.0;
        if (std::fabs(norm2 - 1.0) > 1.0e-6)
            for (auto& x : c) x *= scale;
        ch.position.push_back(p);
        ch.vector.push_back(c);
        taken[p] = true;
    };
    for (int p = 1; p <= n2 && static_cast<int>(ch.position.size()) < n; ++p) {
        project(p);
        if (residual[p] > 0.5) take(p);
    }
    // Rounding may leave a repeated eigenvalue short of representatives: the
    // positions with the largest remaining residual fill the count.
    while (static_cast<int>(ch.position.size()) < n) {
        int best = 0;
        for (int p = 1; p <= n2; ++p) {
            if (taken[p]) continue;
            // Projected afresh in each round, because the representative added last may have
            // reduced the residuals.
            project(p);
            if (best == 0 || residual[p] > residual[best]) best = p;
        }
        take(best);
    }
    // Representatives in the order of their positions.
    std::vector<std::size_t> order(ch.position.size());
    // The filling loop can pick a position lower than earlier ones, hence the sort through an
    // index.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return ch.position[x] < ch.position[y]; });
    herm_choice sorted;
    for (std::size_t k : order) {
        sorted.position.push_back(ch.position[k]);
        sorted.vector.push_back(ch.vector[k]);
    }
    return sorted;
}

// With a = A + i B the real matrix is [A -B; B A], symmetric because A is symmetric and B
// antisymmetric. For example [2 i; -i 2] has eigenvalues 3 and 1, and its real form has 3, 3, 1,
// 1.
void herm(cmat_view<std::complex<float>> a, int n, vec_view<float> e_val, mat_view<std::complex<float>>* e_vect,
          bool sort) {
    for (long i = 1; i <= e_val.size(); ++i) e_val(i) = 0.0f;
    init_err_mathgen();
    if (a.rows() < n || a.cols() < n) {
        set_err_mathgen(" Diagonalize_HERM: Error in dimension of input matrix: A(m,m) with m < n");
        return;
    }
    if (n <= 0) return;
    const int n2 = 2 * n;
    array2<float> w("hermitian work", 1, n2, 1, n2);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            w(i, j) = a(i, j).real();
            w(n + i, j) = a(i, j).imag();
            w(n + i, n + j) = a(i, j).real();
            w(i, n + j) = -a(i, j).imag();
        }
    array1<float> d("hermitian diagonal", 1, n2);
    array1<float> e("hermitian off-diagonal", 1, n2);
    if (e_vect != nullptr) {
        tred2(w, n2, d, e);
        tqli2(d, e, n2, w);
        if (sort) eigsrt(d, w, n2, 1);
        const herm_choice ch = choose_pairs(d, w, n);
        for (int j = 1; j <= n; ++j) {
            e_val(j) = d(ch.position[j - 1]);
            for (int k = 1; k <= n; ++k)
                (*e_vect)(k, j) = std::complex<float>(static_cast<float>(ch.vector[j - 1][k - 1].real()),
                                                      static_cast<float>(ch.vector[j - 1][k - 1].imag()));
        }
        return;
    }
    tred1(w, n2, d, e);
    tqli1(d, e, n2);
    if (sort) {
        eigsrt(d, w, n2, 0);
        // Sorting puts the two copies next to each other, so the odd positions give one of each
        // pair: 3, 3, 1, 1 yields 3, 1.
        for (int j = 1; j <= n; ++j) e_val(j) = d(2 * j - 1);
        return;
    }
    // Unsorted without eigenvectors: the copies are paired by value (in
    // descending order, equal values by position); each pair is represented
    // by its earlier position, and the values come in the order of those.
    std::vector<int> idx(static_cast<std::size_t>(n2));
    std::iota(idx.begin(), idx.end(), 1);
    std::stable_sort(idx.begin(), idx.end(), [&](int x, int y) { return d(x) > d(y); });
    std::vector<int> reps;
    // For d = (1, 3, 1, 3) the sorted indices are 2, 4, 1, 3; the pairs give 2 and 1, which sort
    // to positions 1, 2 and values 1, 3.
    for (int k = 0; k + 1 < n2; k += 2) reps.push_back(std::min(idx[k], idx[k + 1]));
    std::sort(reps.begin(), reps.end());
    for (int j = 1; j <= n; ++j) e_val(j) = d(reps[j - 1]);
}

} // namespace

void tred2(mat_view<float> a, int n, vec_view<float> d, vec_view<float> e) { reduce(a, n, d, e, true); }
void tred1(mat_view<float> a, int n, vec_view<float> d, vec_view<float> e) { reduce(a, n, d, e, false); }
// Expects in z the matrix left by tred2, and d and e from the same call.
void tqli2(vec_view<float> d, vec_view<float> e, int n, mat_view<float> z) {
    ql_implicit(d, e, n, &z, " Too many iterations in TQLI2");
}
void tqli1(vec_view<float> d, vec_view<float> e, int n) { ql_implicit(d, e, n, nullptr, " Too many iterations in TQLI1"); }

// Selection sort into descending order, with at most one column exchange per position. Because of
// >=, the last of several equal values is chosen, so equal eigenvalues may change places along
// with their vectors.
void eigsrt(vec_view<float> d, mat_view<float> v, int n, int kind) {
    for (int i = 1; i <= n - 1; ++i) {
        int k = i;
        float p = d(i);
        for (int j = i + 1; j <= n; ++j)
            if (d(j) >= p) {
                k = j;
                p = d(j);
            }
        if (k != i) {
            d(k) = d(i);
            d(i) = p;
            if (kind == 1)
                for (int r = 1; r <= n; ++r) std::swap(v(r, i), v(r, k));
        }
    }
}

void diagonalize_symm(cmat_view<float> a, int n, vec_view<float> e_val) { diagonalize_symmetric(a, n, e_val, nullptr, true); }
// Values stay in the order in which the QL iteration left them.
void diagonalize_symm(cmat_view<float> a, int n, vec_view<float> e_val, no_sort_t) { diagonalize_symmetric(a, n, e_val, nullptr, false); }
// Column j of e_vect belongs to e_val(j); after a dimension error e_vect is not written.
void diagonalize_symm(cmat_view<float> a, int n, vec_view<float> e_val, mat_view<float> e_vect) {
    diagonalize_symmetric(a, n, e_val, &e_vect, true);
}
void diagonalize_symm(cmat_view<float> a, int n, vec_view<float> e_val, mat_view<float> e_vect, no_sort_t) {
    diagonalize_symmetric(a, n, e_val, &e_vect, false);
}

void diagonalize_herm(cmat_view<std::complex<float>> a, int n, vec_view<float> e_val) {
    herm(a, n, e_val, nullptr, true);
}
void diagonalize_herm(cmat_view<std::complex<float>> a, int n, vec_view<float> e_val, no_sort_t) {
    herm(a, n, e_val, nullptr, false);
}
void diagonalize_herm(cmat_view<std::complex<float>> a, int n, vec_view<float> e_val,
                      mat_view<std::complex<float>> e_vect) {
    herm(a, n, e_val, &e_vect, true);
}
// Pairs are represented in order of their positions in the unsorted real problem, so values and
// vectors still correspond.
void diagonalize_herm(cmat_view<std::complex<float>> a, int n, vec_view<float> e_val,
                      mat_view<std::complex<float>> e_vect, no_sort_t) {
    herm(a, n, e_val, &e_vect, false);
}

} // namespace krsl_math_general
