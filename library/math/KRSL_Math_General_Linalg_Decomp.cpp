// krsl_math_general: singular value decomposition and rank, linear
// dependence, LU decomposition, determinants and inversion.
#include <cmath>
#include <limits>
#include <vector>

#include "math/KRSL_Math_General_Linalg.h"

namespace krsl_math_general {

using krsl_text_records::array1;
using krsl_text_records::array2;

namespace {

// Gives |p| the sign of q. A q of -0.0 counts as positive because it compares equal to zero, which
// std::copysign would treat differently.
template <class T>
T sign_of(T p, T q) {
    return q >= T(0) ? std::fabs(p) : -std::fabs(p);
}

// Divides by the larger magnitude first, so the squared ratio is at most 1 and a large argument
// cannot overflow in its own square. For 3 and 4: 3/4 = 0.75, sqrt(1 + 0.5625) = 1.25, and 4 *
// 1.25 = 5.
template <class T>
T pythag(T a, T b) {
    const T tiny = std::numeric_limits<T>::min();
    const T p = std::fabs(a), q = std::fabs(b);
    if (p > q) return p * std::sqrt(T(1) + (q / p) * (q / p));
    // Reached when |a| is not above |b|, so a q this small means both are negligible. Two zeros
    // would otherwise be divided as 0/0.
    if (q < tiny) return T(0);
    return q * std::sqrt(T(1) + (p / q) * (p / q));
}

// Golub-Reinsch singular value decomposition (Golub and Reinsch, Numer. Math.
// 14 (1970) 403; the arrangement of Numerical Recipes, 2nd ed., 2.6).
template <class T>
void svdcmp(mat_view<T> a, vec_view<T> w, mat_view<T> v, const char* size_message, const char* convergence_message) {
    // Runs in four stages that share a, w and e: reduction to bidiagonal form, build-up of V,
    // build-up of U in a, then iteration on the bidiagonal form. The error pair is the sole sign
    // of failure, and rank_of reads it straight after the call.
    init_err_mathgen();
    const long m = a.rows(), n = a.cols();
    if (v.rows() != n || v.cols() != n || w.size() != n) {
        set_err_mathgen(size_message);
        return;
    }
    if (n == 0) return;
    const T tiny = std::numeric_limits<T>::min();
    auto exceeds = [tiny](T x) { return std::fabs(x) > tiny; };
    // One extra slot lets e use the same indices from 1 as the views; e[0] stays unused.
    std::vector<T> e(static_cast<std::size_t>(n) + 1, T(0));
    T g = 0, scale = 0, anorm = 0;

    // Householder reduction to upper bidiagonal form.
    for (long i = 1; i <= n; ++i) {
        const long l = i + 1;
        // g and scale still come from the row step of the previous pass, so this stores the
        // superdiagonal entry beside w(i). On the first pass both are 0, which makes e[1] zero, as
        // the later split search requires.
        e[i] = scale * g;
        g = 0;
        scale = 0;
        // With fewer rows than columns, the columns past m have no reflection left to do, and w(i)
        // becomes 0 for them.
        if (i <= m) {
            for (long r = i; r <= m; ++r) scale += std::fabs(a(r, i));
            if (exceeds(scale)) {
                T s = 0;
                for (long r = i; r <= m; ++r) {
                    a(r, i) /= scale;
                    s += a(r, i) * a(r, i);
                }
                const T f = a(i, i);
                // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits.
                // For a column (3, 4): scale = 7, s = 25/49, f = 3/7, g = -5/7, h = -40/49, and
                // w(i) becomes 7 * -5/7 = -5.
                g = -sign_of(std::sqrt(s), f);
                const T h = f * g - s;
                a(i, i) = f - g;
                for (long j = l; j <= n; ++j) {
                    T sum = 0;
                    for (long r = i; r <= m; ++r) sum += a(r, i) * a(r, j);
                    const T t = sum / h;
                    for (long r = i; r <= m; ++r) a(r, j) += a(r, i) * t;
                }
                // The reflection vector stays in column i below the diagonal and is scaled back
                // here, because the left-hand accumulation reads it again.
                for (long r = i; r <= m; ++r) a(r, i) *= scale;
            }
        }
        w(i) = scale * g;
        g = 0;
        scale = 0;
        // The last column has nothing to its right, so its row needs no reflection.
        if (i <= m && i != n) {
            for (long j = l; j <= n; ++j) scale += std::fabs(a(i, j));
            if (exceeds(scale)) {
                T s = 0;
                for (long j = l; j <= n; ++j) {
                    a(i, j) /= scale;
                    s += a(i, j) * a(i, j);
                }
                const T f = a(i, l);
                g = -sign_of(std::sqrt(s), f);
                const T h = f * g - s;
                a(i, l) = f - g;
                // e[j] for j >= l serves as scratch space for the scaled row. Each of these
                // entries is overwritten with its real superdiagonal value when the outer loop
                // reaches that column.
                for (long j = l; j <= n; ++j) e[j] = a(i, j) / h;
                for (long r = l; r <= m; ++r) {
                    T t = 0;
                    for (long j = l; j <= n; ++j) t += a(r, j) * a(i, j);
                    for (long j = l; j <= n; ++j) a(r, j) += t * e[j];
                }
                for (long j = l; j <= n; ++j) a(i, j) *= scale;
            }
        }
    }
    // anorm is the yardstick for "negligible" below: a value x is dropped when |x| + anorm rounds
    // to anorm, so the test follows both the size of the matrix and the precision of T.
    for (long i = 1; i <= n; ++i) anorm = std::fmax(anorm, std::fabs(w(i)) + std::fabs(e[i]));

    // Accumulation of the right-hand transformations.
    {
        // On the first pass i equals n, so the stale g is not read. From then on g holds e[i + 1]
        // and l equals i + 1, both set at the end of the pass before.
        long l = n + 1;
        for (long i = n; i >= 1; --i) {
            if (i < n) {
                if (exceeds(g)) {
                    // Two divisions in turn replace one division by the product a(i, l) * g, which
                    // could underflow when both factors are small.
                    for (long j = l; j <= n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
                    for (long j = l; j <= n; ++j) {
                        T t = 0;
                        for (long r = l; r <= n; ++r) t += a(i, r) * v(r, j);
                        for (long r = l; r <= n; ++r) v(r, j) += v(r, i) * t;
                    }
                }
                // Row and column i are cleared after the update above, since that update still
                // reads column i of v. With the 1 on the diagonal they border the block already
                // built.
                for (long j = l; j <= n; ++j) {
                    v(i, j) = 0;
                    v(j, i) = 0;
                }
            }
            v(i, i) = 1;
            g = e[i];
            l = i;
        }
    }

    // Accumulation of the left-hand transformations.
    for (long i = std::min(m, n); i >= 1; --i) {
        const long l = i + 1;
        g = w(i);
        // These entries held the right-hand reflection vectors. They can be cleared now because V
        // is already complete, so the two accumulations must not change places.
        for (long j = l; j <= n; ++j) a(i, j) = 0;
        if (exceeds(g)) {
            g = T(1) / g;
            for (long j = l; j <= n; ++j) {
                T s = 0;
                for (long r = l; r <= m; ++r) s += a(r, i) * a(r, j);
                const T t = (s / a(i, i)) * g;
                for (long r = i; r <= m; ++r) a(r, j) += a(r, i) * t;
            }
            for (long r = i; r <= m; ++r) a(r, i) *= g;
        } else {
            // A zero w(i) means there is no reflection to apply. The column is cleared and the
            // addition below turns it into a unit column.
            for (long r = i; r <= m; ++r) a(r, i) = 0;
        }
        a(i, i) += 1;
    }

    // Diagonalisation of the bidiagonal form.
    auto rotate = [](mat_view<T> mat, long rows, long j, long i, T c, T s) {
        // Applies a plane rotation to columns j and i of mat. Both old values are read before
        // either is written.
        for (long r = 1; r <= rows; ++r) {
            const T p = mat(r, j), q = mat(r, i);
            mat(r, j) = p * c + q * s;
            mat(r, i) = -p * s + q * c;
        }
    };
    // Each round settles w(k), working from the last value to the first; the settled ones take no
    // part in later rounds.
    for (long k = n; k >= 1; --k) {
        for (int pass = 1;; ++pass) {
            // Looks upwards from k for the place where the bidiagonal block splits. A negligible
            // e[l] splits it directly, while a negligible w(l - 1) first needs e[l] rotated away.
            // The test for l == 1 comes first, so w(0) is not read.
            long l = k;
            for (; l >= 1; --l) {
                // e(1) is always 0: the search stops at 1 at the latest.
                if (l == 1 || std::fabs(e[l]) + anorm == anorm) break;
                if (std::fabs(w(l - 1)) + anorm == anorm) {
                    // Cancellation of e(l).
                    const long nm = l - 1;
                    // Starting from c = 0 and s = 1, the first f is the whole of e[l]. Each
                    // rotation against column l - 1 pushes the remainder one place further along,
                    // until it is negligible or k has been passed.
                    T c = 0, s = 1;
                    for (long i = l; i <= k; ++i) {
                        const T f = s * e[i];
                        e[i] = c * e[i];
                        if (std::fabs(f) + anorm == anorm) break;
                        g = w(i);
                        T h = pythag(f, g);
                        w(i) = h;
                        h = T(1) / h;
                        c = g * h;
                        s = -f * h;
                        rotate(a, m, nm, i, c, s);
                    }
                    break;
                }
            }
            T z = w(k);
            // A block of one entry has converged. A negative value is made positive by negating
            // its column of V, which keeps the product U diag(w) V^T unchanged: -5 with column v
            // becomes 5 with column -v.
            if (l == k) {
                if (z < T(0)) {
                    w(k) = -z;
                    for (long r = 1; r <= n; ++r) v(r, k) = -v(r, k);
                }
                break;
            }
            // Tested after the convergence check, so a value that settles on pass 500 is still
            // accepted. On failure a, w and v are left partly iterated and must not be used.
            if (pass == 500) {
                set_err_mathgen(convergence_message);
                return;
            }
            // The shift comes from the bottom 2 x 2 minor of the block. The divisions by h, y and
            // x rest on the split search: with l < k, e[k], w(k - 1) and w(l) have all got past
            // the tests for being negligible.
            T x = w(l);
            const long nm = k - 1;
            T y = w(nm);
            g = e[nm];
            T h = e[k];
            T f = ((y - z) * (y + z) + (g - h) * (g + h)) / (T(2) * h * y);
            g = pythag(f, T(1));
            f = ((x - z) * (x + z) + h * ((y / (f + sign_of(g, f))) - h)) / x;
            T c = 1, s = 1;
            // One implicit QR sweep down the block. Each step uses one rotation on the right,
            // collected in v, and one on the left, collected in a, and so moves the unwanted entry
            // along until it leaves at the bottom.
            for (long j = l; j <= nm; ++j) {
                const long i = j + 1;
                g = e[i];
                y = w(i);
                h = s * g;
                g = c * g;
                z = pythag(f, h);
                e[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = -x * s + g * c;
                h = y * s;
                y = y * c;
                rotate(v, n, j, i, c, s);
                z = pythag(f, h);
                w(j) = z;
                // When z is zero any rotation will do, so c and s keep their values and a division
                // by zero is avoided.
                if (exceeds(z)) {
                    z = T(1) / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = -s * g + c * y;
                rotate(a, m, j, i, c, s);
            }
            // The sweep has used up the entry above the block, and the new e[k] and w(k) are what
            // the next pass tests for convergence.
            e[l] = 0;
            e[k] = f;
            w(k) = x;
        }
    }
}

// Works on a copy, since the decomposition overwrites its input with U. The decomposition comes in
// as a function pointer, so one body serves both precisions.
template <class T>
void rank_of(cmat_view<T> a, T tol, int& r, void (*decompose)(mat_view<T>, vec_view<T>, mat_view<T>)) {
    const long m = a.rows(), n = a.cols();
    array2<T> u("svd work", 1, m, 1, n);
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= m; ++i) u(i, j) = a(i, j);
    array1<T> w("singular values", 1, n);
    array2<T> v("svd V", 1, n, 1, n);
    decompose(u, w, v);
    r = 0;
    // r is already 0 here, so a failed decomposition cannot pass on a count made from unfinished
    // values.
    if (err_mathgen) return;
    for (long i = 1; i <= n; ++i)
        if (w(i) > tol) ++r;
}

// Element i of a picks the row and element j of b the column: (1, 2) with (3, 4, 5) gives a 2 x 3
// matrix whose entry (2, 3) is 10.
template <class T>
array2<T> outer(cvec_view<T> a, cvec_view<T> b) {
    array2<T> r("outer product", 1, a.size(), 1, b.size());
    for (long j = 1; j <= b.size(); ++j)
        for (long i = 1; i <= a.size(); ++i) r(i, j) = a(i) * b(j);
    return r;
}

// ---- LU ------------------------------------------------------------------------------

template <class T>
void lu_decomp(mat_view<T> a, T& d, bool& singular, vec_view<int>* indx, T tau) {
    // Eliminates column by column and updates the rest of the matrix after each pivot. L, with its
    // unit diagonal left out, ends up below the diagonal and U on and above it. The order is taken
    // from the rows alone, so a must have at least as many columns.
    const long n = a.rows();
    singular = false;
    if (indx != nullptr)
        for (long i = 1; i <= n; ++i) (*indx)(i) = static_cast<int>(i);
    d = T(1);
    std::vector<T> s(static_cast<std::size_t>(n) + 1, T(0));
    for (long i = 1; i <= n; ++i) {
        T big = 0;
        for (long k = 1; k <= n; ++k)
            if (std::fabs(a(i, k)) > big) big = std::fabs(a(i, k));
        s[i] = big;
    }
    // All rows are checked before the elimination changes anything. On this exit d is 1 and indx,
    // if given, is the identity.
    for (long i = 1; i <= n; ++i)
        if (std::fabs(s[i]) <= tau) {
            singular = true;
            return;
        }
    // The reciprocals weigh each candidate pivot against the largest entry of its own row, so
    // multiplying a whole row by a constant does not make it more attractive.
    for (long i = 1; i <= n; ++i) s[i] = T(1) / s[i];
    for (long j = 1; j <= n; ++j) {
        // First largest scaled magnitude.
        long p = j;
        // The strict comparison keeps the first of equal candidates. For rows (2, 1) and (4, 3)
        // the scaled values are 2/2 and 4/4, a tie, so row 1 stays although 4 is larger; the
        // multiplier is 2 and the second pivot is 3 - 2 * 1 = 1.
        T best = -std::numeric_limits<T>::infinity();
        for (long i = j; i <= n; ++i) {
            const T t = s[i] * std::fabs(a(i, j));
            if (t > best) {
                best = t;
                p = i;
            }
        }
        // Whole rows are exchanged, including the multipliers already stored to the left, so that
        // the finished L matches the final row order that lu_backsub expects.
        if (p != j) {
            if constexpr (std::is_same_v<T, float>)
                swap_spv(a.row(p), a.row(j));
            else
                swap_dpv(a.row(p), a.row(j));
            d = -d;
            // Row j is finished after this step, so its scale need only be moved to p and not
            // exchanged.
            s[p] = s[j];
        }
        if (indx != nullptr) (*indx)(j) = static_cast<int>(p);
        // Putting tau in place of the pivot keeps the divisions below defined, so the
        // factorisation runs to the end even though the matrix is reported singular.
        if (std::fabs(a(j, j)) <= tau) {
            a(j, j) = tau;
            singular = true;
        }
        for (long i = j + 1; i <= n; ++i) a(i, j) /= a(j, j);
        for (long k = j + 1; k <= n; ++k)
            for (long i = j + 1; i <= n; ++i) a(i, k) -= a(i, j) * a(j, k);
    }
}

// Expects a and indx from the same lu_decomp call. Forward substitution and the row exchanges run
// together in the first loop, and back substitution with U follows.
template <class T>
void lu_backsub(cmat_view<T> a, cvec_view<int> indx, vec_view<T> b) {
    const long n = a.rows();
    long f = 0;
    for (long i = 1; i <= n; ++i) {
        // Replays exchange i on b. Since indx(i) is not less than i, entries already solved are
        // left alone.
        const long ll = indx(i);
        T t = b(ll);
        b(ll) = b(i);
        // f marks the first nonzero entry met so far. Until then there is nothing to subtract,
        // which saves work on the unit vectors that invert passes in. No division follows because
        // the diagonal of L is 1.
        if (f != 0) {
            for (long k = f; k <= i - 1; ++k) t -= a(i, k) * b(k);
        } else if (t != T(0)) {
            f = i;
        }
        b(i) = t;
    }
    for (long i = n; i >= 1; --i) {
        T t = b(i);
        for (long k = i + 1; k <= n; ++k) t -= a(i, k) * b(k);
        b(i) = t / a(i, i);
    }
}

// d exp(sum of ln|pivot|) with the sign of the pivots folded into d.
template <class T>
T determinant_of_factors(const array2<T>& w, long n, T d) {
    // Summing logarithms keeps a long product from overflowing or underflowing on the way, though
    // the final result still can. Pivots -2 and 3 with d = -1 turn d into 1 and give exp(ln 6) =
    // 6, up to rounding. A pivot must not be zero, so the callers check singular first.
    T sigma = 0;
    for (long i = 1; i <= n; ++i) {
        if (w(i, i) < T(0)) d = -d;
        sigma += std::log(std::fabs(w(i, i)));
    }
    return d * std::exp(sigma);
}

// Factors a copy, so the caller's matrix stays as it was. A negative n is treated as 0, and the
// empty block gives an empty sum and so a determinant of 1.
template <class T>
void determinant_real(cmat_view<T> a, int n, T& determ, T tau) {
    const long nn = n < 0 ? 0 : n;
    array2<T> w("determinant work", 1, nn, 1, nn);
    for (long j = 1; j <= nn; ++j)
        for (long i = 1; i <= nn; ++i) w(i, j) = a(i, j);
    T d = 1;
    bool singular = false;
    lu_decomp<T>(w, d, singular, nullptr, tau);
    determ = singular ? T(0) : determinant_of_factors(w, nn, d);
}

// Factors a copy of a, then solves for one column of the inverse at a time. a is not read after
// the copy and b is written later, so b may share its storage.
template <class T>
void invert(cmat_view<T> a, mat_view<T> b, bool& singular, vec_view<int>* indx, T tau, T det_threshold) {
    const long n = a.rows();
    array2<T> w("inversion work", 1, n, 1, n);
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) w(i, j) = a(i, j);
    // The exchanges are kept here even when the caller does not ask for them, because each back
    // substitution needs them.
    array1<int> ix("inversion interchanges", 1, n);
    vec_view<int> ixv(ix);
    T d = 1;
    lu_decomp<T>(w, d, singular, &ixv, tau);
    // Handed over before the singular tests, so the caller can match the exchanges to the factors
    // that b receives on those exits.
    if (indx != nullptr)
        for (long i = 1; i <= n; ++i) (*indx)(i) = ix(i);
    auto copy_factors = [&]() {
        for (long j = 1; j <= n; ++j)
            for (long i = 1; i <= n; ++i) b(i, j) = w(i, j);
    };
    if (singular) {
        copy_factors();
        return;
    }
    // The limit is absolute and so depends on the scale of the matrix: in 8 bytes, 1.0e-13 times
    // the 3 x 3 identity has determinant 1.0e-39 and counts as singular.
    if (std::fabs(determinant_of_factors(w, n, d)) <= det_threshold) {
        singular = true;
        copy_factors();
        return;
    }
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) b(i, j) = 0;
    for (long i = 1; i <= n; ++i) {
        // Column i of b starts as a unit vector and is solved in place through the column view,
        // which leaves column i of the inverse there.
        b(i, i) = 1;
        lu_backsub<T>(w, ix, b.col(i));
    }
}

// ---- linear dependence -------------------------------------------------------------

// The three variants differ in the element type and in the real form of the
// complex problem; `put` fills the working matrix from b and a for one test.
struct dependence_messages {
    // Reported when a count is negative or larger than the array it describes.
    const char* dimension;
    // Reported when na matches neither the rows nor the columns of the block.
    const char* length;
};

// Adds a to b as an extra row or column and compares the rank with full rank. factor is the number
// of real rows or columns per original one: 1 for real data, 2 for complex.
template <class Fill>
void dependence_test(long a_size, int na, long b_rows, long b_cols, int nb, int mb, int factor, bool& info,
                     const dependence_messages& msg, Fill fill) {
    init_err_mathgen();
    // Set before the checks, so the error exits and a failed rank also report true; a failed rank
    // gives 0, which cannot equal the full count.
    info = true;
    if (na < 0 || nb < 0 || mb < 0 || nb > b_rows || mb > b_cols || na > a_size) {
        set_err_mathgen(msg.dimension);
        return;
    }
    // Large enough for one more row or column in either direction. The unused zero rows and
    // columns add only zero singular values, which the rank does not count.
    const long side = static_cast<long>(factor) * (std::max(nb, mb) + 1);
    array2<double> work("dependence work", 1, side, 1, side, 0.0);
    // The row test has priority when b is square. If nb + 1 exceeds mb there are more vectors than
    // dimensions, so they must be dependent and no rank is needed.
    if (na == mb) {
        if (nb + 1 > mb) return;
        fill(work, true);
        int r = 0;
        rank_dp(work, 1.0e-6, r);
        // Full rank means all nb + 1 rows are independent. With b = (1, 0, 0), a = (0, 1, 0) gives
        // rank 2 and info false, while a = (2, 0, 0) gives rank 1 and info stays true.
        if (r == factor * (nb + 1)) info = false;
    } else if (na == nb) {
        // The same shortcut with the roles exchanged: mb + 1 columns of length nb.
        if (mb + 1 > nb) return;
        fill(work, false);
        int r = 0;
        rank_dp(work, 1.0e-6, r);
        if (r == factor * (mb + 1)) info = false;
    } else {
        set_err_mathgen(msg.length);
    }
}

// Real values: rows 1..nb and columns 1..mb take b, a becomes row nb+1
// (row test) or column mb+1 (column test).
template <class AValue, class BValue>
void fill_real(array2<double>& w, bool row_test, int na, int nb, int mb, AValue a, BValue bval) {
    for (int j = 1; j <= mb; ++j)
        for (int i = 1; i <= nb; ++i) w(i, j) = bval(i, j);
    // na equals mb in the row test and nb in the column test, so this loop fills the whole added
    // line.
    for (int k = 1; k <= na; ++k) {
        if (row_test)
            w(nb + 1, k) = a(k);
        else
            w(k, mb + 1) = a(k);
    }
}

} // namespace

// ---- singular values ---------------------------------------------------------------

void svdcmp_sp(mat_view<float> a, vec_view<float> w, mat_view<float> v) {
    svdcmp<float>(a, w, v, " => Physical dimensions of arguments in SVDcmp_sp are not compatible",
                  " => SVDcmp_sp: convergence not reached !");
}
void svdcmp_dp(mat_view<double> a, vec_view<double> w, mat_view<double> v) {
    svdcmp<double>(a, w, v, " => Physical dimensions of arguments in SVDcmp_dp are not compatible",
                   " => SVDcmp_dp: convergence not reached !");
}
void rank_sp(cmat_view<float> a, float tol, int& r) { rank_of<float>(a, tol, r, &svdcmp_sp); }
void rank_dp(cmat_view<double> a, double tol, int& r) { rank_of<double>(a, tol, r, &svdcmp_dp); }
float pythag_sp(float a, float b) { return pythag<float>(a, b); }
double pythag_dp(double a, double b) { return pythag<double>(a, b); }
array2<float> outerprod_sp(cvec_view<float> a, cvec_view<float> b) { return outer<float>(a, b); }
array2<double> outerprod_dp(cvec_view<double> a, cvec_view<double> b) { return outer<double>(a, b); }

// ---- linear dependence -------------------------------------------------------------

void linear_dependentr(cvec_view<float> a, int na, cmat_view<float> b, int nb, int mb, bool& info) {
    dependence_test(a.size(), na, b.rows(), b.cols(), nb, mb, 1, info,
                    {" Linear_DependentR: Error in dimension of input matrix or vector",
                     " Linear_DependentR: input dimension of vector incompatible with matrix"},
                    [&](array2<double>& w, bool row_test) {
                        fill_real(w, row_test, na, nb, mb, [&](long k) { return static_cast<double>(a(k)); },
                                  [&](long i, long j) { return static_cast<double>(b(i, j)); });
                    });
}

void linear_dependenti(cvec_view<int> a, int na, cmat_view<int> b, int nb, int mb, bool& info) {
    // Integers enter as 4-byte reals, widened.
    auto conv = [](int x) { return static_cast<double>(static_cast<float>(x)); };
    // The step through float rounds large values, since it holds 24 significant bits: 16777217
    // enters the test as 16777216.
    dependence_test(a.size(), na, b.rows(), b.cols(), nb, mb, 1, info,
                    {" Linear_DependentI: Error in dimension of input matrix or vector",
                     " Linear_DependentI: input dimension of vector incompatible with matrix"},
                    [&](array2<double>& w, bool row_test) {
                        fill_real(w, row_test, na, nb, mb, [&](long k) { return conv(a(k)); },
                                  [&](long i, long j) { return conv(b(i, j)); });
                    });
}

void linear_dependentc(cvec_view<std::complex<float>> a, int na, cmat_view<std::complex<float>> b, int nb, int mb,
                       bool& info) {
    // Real form: the row x + iy becomes the rows (x, y) and (-y, x); the column
    // x + iy the columns (x over y) and (-y over x).
    dependence_test(a.size(), na, b.rows(), b.cols(), nb, mb, 2, info,
                    {" Linear_DependentC: Error in dimension of input matrix or vector",
                     " Linear_DependentC: input dimension of vector incompatible with matrix"},
                    [&](array2<double>& w, bool row_test) {
                        // Each complex line and its multiple by i become two real lines, so the
                        // real rank is twice the complex one. That is why the factor passed above
                        // is 2.
                        for (int j = 1; j <= mb; ++j)
                            for (int i = 1; i <= nb; ++i) {
                                const double re = b(i, j).real(), im = b(i, j).imag();
                                if (row_test) {
                                    w(i, j) = re;
                                    w(i, mb + j) = im;
                                    w(nb + i, j) = -im;
                                    w(nb + i, mb + j) = re;
                                } else {
                                    w(i, j) = re;
                                    w(nb + i, j) = im;
                                    w(i, mb + j) = -im;
                                    w(nb + i, mb + j) = re;
                                }
                            }
                        // The two real lines of a go directly after the 2 * nb rows or 2 * mb
                        // columns of b, at the last places that the doubled work matrix reserves
                        // for them.
                        for (int k = 1; k <= na; ++k) {
                            const double re = a(k).real(), im = a(k).imag();
                            if (row_test) {
                                w(2 * nb + 1, k) = re;
                                w(2 * nb + 1, mb + k) = im;
                                w(2 * nb + 2, k) = -im;
                                w(2 * nb + 2, mb + k) = re;
                            } else {
                                w(k, 2 * mb + 1) = re;
                                w(nb + k, 2 * mb + 1) = im;
                                w(k, 2 * mb + 2) = -im;
                                w(nb + k, 2 * mb + 2) = re;
                            }
                        }
                    });
}

// ---- LU decomposition, determinants and inversion -------------------------------------

void lu_decomp_sp(mat_view<float> a, float& d, bool& singular) { lu_decomp<float>(a, d, singular, nullptr, 1.0e-7f); }
// The address of the view tells lu_decomp to record the exchanges; the overload without indx
// passes a null pointer instead.
void lu_decomp_sp(mat_view<float> a, float& d, bool& singular, vec_view<int> indx) {
    lu_decomp<float>(a, d, singular, &indx, 1.0e-7f);
}
void lu_decomp_dp(mat_view<double> a, double& d, bool& singular) { lu_decomp<double>(a, d, singular, nullptr, 1.0e-35); }
void lu_decomp_dp(mat_view<double> a, double& d, bool& singular, vec_view<int> indx) {
    lu_decomp<double>(a, d, singular, &indx, 1.0e-35);
}
void lu_backsub_sp(cmat_view<float> a, cvec_view<int> indx, vec_view<float> b) { lu_backsub<float>(a, indx, b); }
void lu_backsub_dp(cmat_view<double> a, cvec_view<int> indx, vec_view<double> b) { lu_backsub<double>(a, indx, b); }

void determinant_sp(cmat_view<float> a, int n, float& determ) { determinant_real<float>(a, n, determ, 1.0e-7f); }
void determinant_dp(cmat_view<double> a, int n, double& determ) { determinant_real<double>(a, n, determ, 1.0e-35); }

void determinant_c(cmat_view<std::complex<float>> a, int n, float& determ) {
    const long nn = n < 0 ? 0 : n;
    array2<float> w("complex determinant work", 1, 2 * nn, 1, 2 * nn);
    for (long j = 1; j <= nn; ++j)
        for (long i = 1; i <= nn; ++i) {
            // Builds the real block matrix (Re, -Im; Im, Re), whose determinant is the squared
            // modulus. For the single entry 3 + 4i the block is (3, -4; 4, 3), with determinant 9
            // + 16 = 25.
            w(i, j) = a(i, j).real();
            w(nn + i, j) = a(i, j).imag();
            w(nn + i, nn + j) = a(i, j).real();
            w(i, nn + j) = -a(i, j).imag();
        }
    float d = 1;
    bool singular = false;
    lu_decomp<float>(w, d, singular, nullptr, 1.0e-7f);
    determ = singular ? 0.0f : determinant_of_factors(w, 2 * nn, d);
}

void invert_matrix_sp(cmat_view<float> a, mat_view<float> b, bool& singular) {
    invert<float>(a, b, singular, nullptr, 1.0e-7f, 1.0e-36f);
}
void invert_matrix_sp(cmat_view<float> a, mat_view<float> b, bool& singular, vec_view<int> indx) {
    invert<float>(a, b, singular, &indx, 1.0e-7f, 1.0e-36f);
}
// The determinant threshold of the 8-byte inversion is the 4-byte 1.0e-36 widened.
void invert_matrix_dp(cmat_view<double> a, mat_view<double> b, bool& singular) {
    invert<double>(a, b, singular, nullptr, 1.0e-35, static_cast<double>(1.0e-36f));
}
void invert_matrix_dp(cmat_view<double> a, mat_view<double> b, bool& singular, vec_view<int> indx) {
    invert<double>(a, b, singular, &indx, 1.0e-35, static_cast<double>(1.0e-36f));
}

void matinv(mat_view<float> a, int n, bool& singular) {
    // Gauss-Jordan elimination with full pivoting; the exchanges carry a sign
    // change that the final restoration undoes.
    singular = false;
    if (n <= 0) return;
    // The elimination overwrites a in place and may meet a bad pivot at any step, so the copy is
    // needed to give the matrix back.
    array2<float> saved("matinv copy", 1, n, 1, n);
    float amax = 0.0f;
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) {
            saved(i, j) = a(i, j);
            if (std::fabs(a(i, j)) > amax) amax = std::fabs(a(i, j));
        }
    // Relative to the largest entry, so scaling the whole matrix does not change the verdict. For
    // an all-zero block the threshold is 0, and the strict comparison below still reports it
    // singular.
    const float threshold = 1.0e-6f * amax;
    // rk[k] and ck[k] record the row and column exchanged with k, for the restoration at the end.
    std::vector<long> rk(static_cast<std::size_t>(n) + 1, 0), ck(static_cast<std::size_t>(n) + 1, 0);
    for (long k = 1; k <= n; ++k) {
        float m = 0.0f;
        bool found = false;
        for (long i = k; i <= n; ++i)
            for (long j = k; j <= n; ++j)
                if (std::fabs(m) - std::fabs(a(i, j)) <= 0.0f) {
                    // Of equal magnitudes the last one scanned wins. A zero entry also counts as
                    // found and is then turned down by the threshold test.
                    m = a(i, j);
                    rk[k] = i;
                    ck[k] = j;
                    found = true;
                }
        // A pivot that is zero, negligible against the matrix, or absent (only
        // NaN left) means a singular matrix: the caller gets its matrix back.
        if (!found || !(std::fabs(m) > threshold)) {
            singular = true;
            for (long j = 1; j <= n; ++j)
                for (long i = 1; i <= n; ++i) a(i, j) = saved(i, j);
            return;
        }
        // The row exchange brings the pivot into row k and the column exchange then brings it to
        // (k, k). It moves without the sign change both times, so a(k, k) equals m afterwards.
        if (rk[k] != k)
            for (long j = 1; j <= n; ++j) {
                const float t = a(k, j);
                a(k, j) = a(rk[k], j);
                a(rk[k], j) = -t;
            }
        if (ck[k] != k)
            for (long i = 1; i <= n; ++i) {
                const float t = a(i, k);
                a(i, k) = a(i, ck[k]);
                a(i, ck[k]) = -t;
            }
        // The order of these steps matters: the elimination needs column k already divided by -m
        // but row k still undivided. For (4, 2; 2, 3), step 1 leaves (0.25, 0.5; -0.5, 2) and step
        // 2 gives the inverse (0.375, -0.25; -0.25, 0.5).
        for (long i = 1; i <= n; ++i)
            if (i != k) a(i, k) = -a(i, k) / m;
        for (long i = 1; i <= n; ++i) {
            if (i == k) continue;
            for (long j = 1; j <= n; ++j)
                if (j != k) a(i, j) = a(i, j) + a(i, k) * a(k, j);
        }
        for (long j = 1; j <= n; ++j)
            if (j != k) a(k, j) = a(k, j) / m;
        a(k, k) = 1.0f / m;
    }
    // Exchanges are undone from last to first. Inverting swaps the two sides of the product, so a
    // row exchange of a is undone on the columns of the inverse and a column exchange on its rows.
    for (long k = n; k >= 1; --k) {
        if (rk[k] > k)
            for (long i = 1; i <= n; ++i) {
                const float t = a(i, k);
                a(i, k) = -a(i, rk[k]);
                a(i, rk[k]) = t;
            }
        if (ck[k] > k)
            for (long j = 1; j <= n; ++j) {
                const float t = a(k, j);
                a(k, j) = -a(ck[k], j);
                a(ck[k], j) = t;
            }
    }
}

} // namespace krsl_math_general
