// krsl_rational_arithmetic: linear algebra over exact fractions (products,
// extremes, tests, determinant, inverses, echelon and diagonal forms).
#include <algorithm>
#include <limits>
#include <utility>

#include "math/KRSL_Math_General_Linalg.h"
#include "rational/KRSL_Rational_Arithmetic.h"

namespace krsl_rational_arithmetic {

namespace {

// Used as big/1 and -big/1, the results for empty input. Both signs fit, whereas the smallest
// 64-bit value could not be negated.
constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();

// Zero by value (a stored 0/5 counts as zero).
bool is_zero(rational r) { return r.numerator == 0; }

// Watches the error flag over an operation that must stop at its first
// overflow (an elimination that could otherwise repeat without end): the
// flag is cleared for the operation and an earlier failure is kept.
class overflow_watch {
public:
    overflow_watch() : before_(err_rational) { err_rational = false; }
    // The flag leaves as the OR of old and new, so a watch can sit inside another: a failure seen
    // by the inner one is still raised when the outer one asks failed().
    ~overflow_watch() { err_rational = err_rational || before_; }
    overflow_watch(const overflow_watch&) = delete;
    overflow_watch& operator=(const overflow_watch&) = delete;
    bool failed() const { return err_rational; }

private:
    bool before_;
};

// The stored denominators are tested, so 0/0 is found as well as n/0.
bool has_zero_denominator(cmat_view<rational> m) {
    for (long j = 1; j <= m.cols(); ++j)
        for (long i = 1; i <= m.rows(); ++i)
            if (m(i, j).denominator == 0) return true;
    return false;
}

// a and b are row numbers from 1. The rows trade contents element by element, so views of the same
// storage see the exchange.
void swap_rows(mat_view<rational> m, long a, long b) {
    if (a == b) return;
    for (long j = 1; j <= m.cols(); ++j) std::swap(m(a, j), m(b, j));
}
void negate_row(mat_view<rational> m, long r) {
    for (long j = 1; j <= m.cols(); ++j) m(r, j) = -m(r, j);
}
// row j := row j - q row r
void subtract_row(mat_view<rational> m, long j, long r, rational q) {
    // Row r is only read, so one pivot row serves for every j. A refused product or difference
    // puts 0/1 into the sum and raises the flag; echelon tests the flag once per round of rows,
    // not here.
    for (long l = 1; l <= m.cols(); ++l) m(j, l) = m(j, l) - q * m(r, l);
}

// The echelon form of m; every row operation also on t when it is given.
void echelon(mat_view<rational> m, mat_view<rational>* t) {
    // Division by or of n/0 gives 0/1, so the multiplier for such an entry would be zero, the
    // entry would never clear and the loop below would stay on its column for ever. The matrix is
    // refused before any row is touched.
    if (has_zero_denominator(m)) {
        set_err_rational("Error in RowEchelonForm: an element of the matrix has a zero denominator");
        return;
    }
    const overflow_watch watch;
    const long nr = m.rows(), nc = m.cols();
    long r = 1, c = 1;
    // Invariant: rows above r are finished, and in the columns left of c every row from r down is
    // zero. A column without a pivot advances c alone, so r - 1 counts the pivots found.
    while (r <= nr && c <= nc) {
        long i = r;
        while (i <= nr && is_zero(m(i, c))) ++i;
        if (i > nr) {
            ++c;
            continue;
        }
        swap_rows(m, r, i);
        if (t) swap_rows(*t, r, i);
        // The search can start after i: rows r to i - 1 were zero in column c, and row i now holds
        // one of them or is r itself. The strict comparison keeps the earliest of equal
        // magnitudes. For a column (4, -2, 6) row 2 moves up, is negated to 2, and the multipliers
        // below become 2 and 3.
        for (long j = i + 1; j <= nr; ++j) {
            if (!is_zero(m(j, c)) && rational_abs(m(j, c)) < rational_abs(m(r, c))) {
                swap_rows(m, r, j);
                if (t) swap_rows(*t, r, j);
            }
        }
        // The sign is settled before the multipliers are formed, since they divide by the pivot; t
        // takes the same negation to stay in step.
        if (m(r, c) < 0) {
            negate_row(m, r);
            if (t) negate_row(*t, r);
        }
        // The last row has nothing below it to clear; moving r past nr ends the loop.
        if (r == nr) {
            ++r;
            ++c;
            continue;
        }
        for (long j = r + 1; j <= nr; ++j) {
            const rational q = m(j, c) / m(r, c);
            if (!is_zero(q)) {
                subtract_row(m, j, r, q);
                if (t) subtract_row(*t, j, r, q);
            }
        }
        // A refused result is stored as 0/1 and may leave column c uncleared, so going on could
        // repeat the column without end. m and t stay as far as the elimination got, with the flag
        // set.
        if (watch.failed()) return;
        // In exact arithmetic x - (x/p) p is zero, so one round clears the column; r and c move
        // only once that is confirmed.
        bool cleared = true;
        for (long j = r + 1; j <= nr; ++j) cleared = cleared && is_zero(m(j, c));
        if (cleared) {
            ++r;
            ++c;
        }
    }
}

// The copy owns its storage and is indexed from 1, so callers can eliminate in it and leave the
// argument untouched.
array2<rational> copy_of(rmat a, const char* name) {
    array2<rational> c(name, 1, a.rows(), 1, a.cols());
    for (long j = 1; j <= a.cols(); ++j)
        for (long i = 1; i <= a.rows(); ++i) c(i, j) = a(i, j);
    return c;
}

array2<rational> transpose_of(rmat a, const char* name) { return copy_of(a.transposed(), name); }

// Only the leading block of b with the extents of a is written; b must be at least that large.
void copy_into(rmat a, mat_view<rational> b) {
    for (long j = 1; j <= a.cols(); ++j)
        for (long i = 1; i <= a.rows(); ++i) b(i, j) = a(i, j);
}

} // namespace

// ---- products and sums ------------------------------------------------------------------

rational rational_dot_product(rvec u, rvec v) {
    rational s{0, 1};
    const long n = std::min(u.size(), v.size());
    for (long k = 1; k <= n; ++k) s = s + u(k) * v(k);
    return s;
}

rational rational_sum_vec(rvec v) {
    rational s{0, 1};
    for (long k = 1; k <= v.size(); ++k) s = s + v(k);
    return s;
}

array1<rational> rational_matmul_matvec(rmat m, rvec v) {
    array1<rational> w("matvec", 1, v.size());
    const long n = std::min(v.size(), m.cols());
    // Both operands are cut to n, so row k and v match in length. With a 4 x 3 matrix and 4
    // elements in v, n is 3 and w(4) keeps its initial 0/1.
    for (long k = 1; k <= n; ++k) w(k) = rational_dot_product(m.row(k).head(n), v.head(n));
    return w;
}

void rational_matmul_into(rmat a, rmat b, mat_view<rational> c) {
    const long s = a.cols() == b.rows() ? a.cols() : std::min(a.cols(), b.rows());
    // Leaves before the range check on c, which has no element (0, l) or (k, 0) to test. When only
    // the summed extent is zero the loops still run and fill c with 0/1.
    if (a.rows() == 0 || b.cols() == 0) return;
    // The whole range of c checked once (the loops stay inside a and b by s).
    (void)c(a.rows(), b.cols());
    for (long l = 1; l <= b.cols(); ++l)
        for (long k = 1; k <= a.rows(); ++k) {
            // Accumulated locally and stored once per element. a and b are still read after the
            // first elements of c are written, which is why c must not share their storage.
            rational x{0, 1};
            for (long j = 1; j <= s; ++j) {
                const rational& p = a.u(k, j);
                const rational& q = b.u(j, l);
                // A zero term adds nothing to a sum of values with
                // non-zero denominators (the sum stays reduced).
                if ((p.numerator == 0 || q.numerator == 0) && p.denominator != 0 && q.denominator != 0) continue;
                x = x + p * q;
            }
            c.u(k, l) = x;
        }
}

array2<rational> rational_matmul_matmat(rmat a, rmat b) {
    array2<rational> c("matmul", 1, a.rows(), 1, b.cols());
    rational_matmul_into(a, b, c);
    return c;
}

// ---- extremes ---------------------------------------------------------------------------

namespace {
// The strict predicate replaces loc only for a really better element, so the first of equal ones
// stays. The 0 for an empty vector is no valid index, and the callers test for it.
template <class Better>
long first_extreme(rvec v, Better better) {
    if (v.size() == 0) return 0;
    long loc = 1;
    for (long k = 2; k <= v.size(); ++k)
        if (better(v(k), v(loc))) loc = k;
    return loc;
}
// Storage order of a matrix: down the columns.
template <class Better>
std::array<std::int64_t, 2> first_extreme(rmat m, Better better) {
    // (0, 0) marks the empty matrix; the value functions test only the first component.
    if (m.rows() == 0 || m.cols() == 0) return {0, 0};
    std::array<std::int64_t, 2> loc{1, 1};
    for (long j = 1; j <= m.cols(); ++j)
        for (long i = 1; i <= m.rows(); ++i)
            if (better(m(i, j), m(loc[0], loc[1]))) loc = {i, j};
    return loc;
}
const auto larger = [](rational a, rational b) { return a > b; };
const auto smaller = [](rational a, rational b) { return a < b; };
} // namespace

rational rational_maxval_vector(rvec v) {
    const long k = first_extreme(v, larger);
    return k == 0 ? rational{-big, 1} : v(k);
}
rational rational_minval_vector(rvec v) {
    const long k = first_extreme(v, smaller);
    return k == 0 ? rational{big, 1} : v(k);
}
rational rational_maxval_matrix(rmat m) {
    const auto k = first_extreme(m, larger);
    return k[0] == 0 ? rational{-big, 1} : m(k[0], k[1]);
}
rational rational_minval_matrix(rmat m) {
    const auto k = first_extreme(m, smaller);
    return k[0] == 0 ? rational{big, 1} : m(k[0], k[1]);
}
std::int32_t rational_maxloc_vect(rvec v) { return static_cast<std::int32_t>(first_extreme(v, larger)); }
std::int32_t rational_minloc_vect(rvec v) { return static_cast<std::int32_t>(first_extreme(v, smaller)); }
std::array<std::int64_t, 2> rational_maxloc_mat(rmat m) { return first_extreme(m, larger); }
std::array<std::int64_t, 2> rational_minloc_mat(rmat m) { return first_extreme(m, smaller); }

// ---- tests ------------------------------------------------------------------------------

bool equal_rational_vector(rvec u, rvec v) {
    if (u.size() != v.size()) return false;
    // Elements are compared by cross-multiplication, so 1/2 and 2/4 count as equal without
    // reducing either vector.
    for (long k = 1; k <= u.size(); ++k)
        if (u(k) != v(k)) return false;
    return true;
}

bool equal_rational_matrix(rmat a, rmat b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    for (long j = 1; j <= a.cols(); ++j)
        for (long i = 1; i <= a.rows(); ++i)
            if (a(i, j) != b(i, j)) return false;
    return true;
}

bool isinteger_rational_vector(rvec v) {
    // Looks at the denominator as stored: 4/2 is not counted as an integer unless it was reduced
    // first.
    for (long k = 1; k <= v.size(); ++k)
        if (v(k).denominator != 1) return false;
    return true;
}

bool isinteger_rational_matrix(rmat m) {
    for (long j = 1; j <= m.cols(); ++j)
        if (!isinteger_rational_vector(m.col(j))) return false;
    return true;
}

bool isnullvector(rvec v) {
    for (long k = 1; k <= v.size(); ++k)
        if (v(k).numerator != 0) return false;
    return true;
}

bool isdiagonalmatrix(rmat m) {
    // The matrix may be rectangular; only positions with i equal to j are exempt, and zero is
    // judged by the numerator.
    for (long j = 1; j <= m.cols(); ++j)
        for (long i = 1; i <= m.rows(); ++i)
            if (i != j && m(i, j).numerator != 0) return false;
    return true;
}

bool rational_colinear(rvec u, rvec v, std::int32_t n) {
    const auto first_non_zero = [n](rvec w) {
        for (long k = 1; k <= n; ++k)
            if (w(k).numerator != 0) return k;
        // The long literal matches the type of k, as a lambda with a deduced return type needs
        // both returns to agree.
        return 0L;
    };
    const long ku = first_non_zero(u), kv = first_non_zero(v);
    if (ku != kv) return false;
    if (ku == 0) return true; // two zero vectors
    // v(kv) is non-zero here, so the quotient is a true ratio. For u = (0, 2, 4) and v = (0, 1,
    // 2), c is 2 and every difference vanishes; with v = (0, 1, 3) the last one is 4 - 6 = -2 and
    // the answer is false.
    const rational c = u(ku) / v(kv);
    for (long k = 1; k <= n; ++k)
        if (u(k) - c * v(k) != rational{0, 1}) return false;
    return true;
}

// ---- identity, trace, determinant, rank -------------------------------------------------------

void rational_identity_matrix(std::int32_t n, mat_view<rational> i) {
    for (long l = 1; l <= n; ++l)
        for (long k = 1; k <= n; ++k) i(k, l) = rational{k == l ? 1 : 0, 1};
}

rational rational_trace(rmat m) {
    if (m.rows() != m.cols()) {
        set_err_rational("Error in Trace: matrix is not a square matrix!");
        return rational{0, 1};
    }
    rational s{0, 1};
    for (long k = 1; k <= m.rows(); ++k) s = s + m(k, k);
    return s;
}

rational rational_determinant(rmat m) {
    const long n = m.rows();
    if (m.cols() != n) {
        set_err_rational("Error in Determinant: matrix is not a square matrix!");
        return rational{0, 1};
    }
    if (n == 0) return rational{0, 1};
    if (n == 1) return m(1, 1);
    // The exact value by elimination (any exact method gives the cofactor
    // expansion's value; this one costs n^3 instead of n! products, which
    // matters from superspace dimensions on).
    array2<rational> w = copy_of(m, "determinant work");
    rational det{1, 1};
    for (long k = 1; k <= n; ++k) {
        // Any non-zero pivot will do, as exact fractions have no rounding to limit; the first one
        // found is taken.
        long p = k;
        while (p <= n && is_zero(w(p, k))) ++p;
        // No pivot in this column means the remaining columns are dependent, so the determinant is
        // exactly zero.
        if (p > n) return rational{0, 1};
        if (p != k) {
            // Columns left of k are not read again, so the exchange starts at k. Each exchange
            // flips the sign of the determinant.
            for (long j = k; j <= n; ++j) std::swap(w(k, j), w(p, j));
            det = -det;
        }
        // The determinant is the signed product of the pivots. For [[0,2],[3,4]] the rows are
        // exchanged (det = -1), then multiplied by 3 and by 2, giving -6.
        det = det * w(k, k);
        for (long i = k + 1; i <= n; ++i) {
            if (is_zero(w(i, k))) continue;
            const rational q = w(i, k) / w(k, k);
            // Starts at k + 1: the entry in column k would become zero but is never read again, so
            // it is left as it is.
            for (long j = k + 1; j <= n; ++j) w(i, j) = w(i, j) - q * w(k, j);
        }
    }
    return det;
}

void rational_rank(rmat m, std::int32_t& r) {
    array2<rational> w = copy_of(m, "rank work");
    // Works on the copy, so m is unchanged. [[1,2],[2,4]] becomes [[1,2],[0,0]], one zero row,
    // rank 1. If the elimination stops early, the rows are counted as they then stand and the
    // error pair is set.
    rowechelonform_rational(w);
    const array1<rational> zero("zero row", 1, m.cols());
    long zero_rows = 0;
    const cmat_view<rational> wv(w);
    for (long i = 1; i <= m.rows(); ++i)
        if (equal_rational_vector(wv.row(i), zero)) ++zero_rows;
    r = static_cast<std::int32_t>(m.rows() - zero_rows);
}

// ---- inverses -----------------------------------------------------------------------------

void rational_inv_matrix(rmat a, mat_view<rational> b) {
    const long n = a.rows();
    if (a.cols() != n) {
        set_err_rational("Error: the provided matrix is not square!");
        return;
    }
    // Cleared only after the shape test, so a later raised flag belongs to this inversion or its
    // conversions; a failure from before the call is dropped.
    err_rational = false;
    array2<double> x("inverse input", 1, n, 1, n), y("inverse", 1, n, 1, n);
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) x(i, j) = assign_real_rational_dp(a(i, j));
    bool singular = false;
    krsl_math_general::invert_matrix_dp(x, y, singular);
    if (singular) {
        set_err_rational("Singular Matrix!");
        return;
    }
    // b is written only here, after a has been read completely into x, so a singular matrix leaves
    // b as it was.
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) b(i, j) = assign_rational_real_dp(y(i, j));
}

void matinv_rational(rmat a, mat_view<rational> b) {
    const long n = a.rows();
    // All further work is in place in b, which gradually turns from the matrix into its inverse; a
    // is not read again.
    copy_into(a, b);
    array1<long> row_of("row_of", 1, n), col_of("col_of", 1, n);
    rational amax{0, 1}, savec;
    for (long k = 1; k <= n; ++k) {
        // amax keeps the sign of the pivot; only the comparison uses magnitudes. Its start at zero
        // lets the first element of the remaining block be taken, so row_of(k) and col_of(k) are
        // set at every step.
        amax = rational{0, 1};
        for (long i = k; i <= n; ++i)
            for (long j = k; j <= n; ++j)
                if (!(rational_abs(amax) - rational_abs(b(i, j)) > 0)) {
                    amax = b(i, j);
                    row_of(k) = i;
                    col_of(k) = j;
                }
        const long i = row_of(k);
        // An exchange that negates one of the two rows; the unwinding at the end carries the
        // matching sign, so the pair must be changed together.
        if (i > k)
            for (long j = 1; j <= n; ++j) {
                savec = b(k, j);
                b(k, j) = b(i, j);
                b(i, j) = -savec;
            }
        const long j = col_of(k);
        if (j > k)
            for (long l = 1; l <= n; ++l) {
                savec = b(l, k);
                b(l, k) = b(l, j);
                b(l, j) = -savec;
            }
        const rational r = recip(amax);
        // The order of these steps matters. Column k is scaled by -1/pivot first, the other
        // elements are then updated with the scaled column and the still unscaled row k, and row k
        // is scaled last. Scaling the row earlier would divide the update by the pivot twice.
        for (long l = 1; l <= n; ++l)
            if (l != k) b(l, k) = -(b(l, k) * r);
        for (long l = 1; l <= n; ++l)
            for (long m = 1; m <= n; ++m)
                if (l != k && m != k) b(l, m) = b(l, m) + b(l, k) * b(k, m);
        for (long m = 1; m <= n; ++m)
            if (m != k) b(k, m) = b(k, m) * r;
        b(k, k) = r;
    }
    // The exchanges are undone from last to first, with roles crossed: a row exchange in the
    // matrix is a column exchange in its inverse, and the reverse. For [[1,2],[3,4]] the loop
    // above leaves [[-1/2,-3/2],[-1,-2]]; the columns give [[3/2,-1/2],[2,-1]], then the rows give
    // [[-2,1],[3/2,-1/2]].
    for (long l = 1; l <= n; ++l) {
        const long k = n - l + 1;
        const long j = row_of(k);
        if (j > k)
            for (long i = 1; i <= n; ++i) {
                savec = b(i, k);
                b(i, k) = -b(i, j);
                b(i, j) = savec;
            }
        const long i = col_of(k);
        if (i > k)
            for (long m = 1; m <= n; ++m) {
                savec = b(k, m);
                b(k, m) = -b(i, m);
                b(i, m) = savec;
            }
    }
}

// ---- echelon and diagonal forms --------------------------------------------------------------

void rowechelonform_rational(mat_view<rational> m) { echelon(m, nullptr); }
void rowechelonformt_rational(mat_view<rational> m, mat_view<rational> t) { echelon(m, &t); }

void rational_smithnormalform(rmat a, std::int32_t m, std::int32_t n, mat_view<rational> d, mat_view<rational> p,
                              mat_view<rational> q) {
    const rmat am = a.block(1, m, 1, n);
    // The echelon routine multiplies into P and Q without initialising them, so both must start as
    // identities. They are written before A is copied, so neither may share storage with A.
    rational_identity_matrix(m, p);
    rational_identity_matrix(n, q);
    copy_into(am, d);
    const mat_view<rational> dm = d.block(1, m, 1, n), pm = p.block(1, m, 1, m), qm = q.block(1, n, 1, n);
    array2<rational> w("smith work", 1, n, 1, m);
    const overflow_watch watch;
    for (int pass = 1;; ++pass) {
        // Odd passes reduce the rows of D; even passes reduce the rows of its transpose w, that is
        // the columns of D, and copy the result back. For [[1,2],[3,4]] pass 1 gives [[1,2],[0,2]]
        // and pass 2 gives diag(1, 2).
        if (pass % 2 == 1) {
            rowechelonformt_rational(dm, pm);
            w = transpose_of(dm, "smith work");
        } else {
            rowechelonformt_rational(w, qm);
            copy_into(cmat_view<rational>(w).transposed(), dm);
        }
        // Each echelon call has its own watch, which hands a failure on to this one.
        if (watch.failed()) return; // the echelon pass said why
        if (isdiagonalmatrix(dm)) break;
        if (pass == 101) {
            set_err_rational("Error in Rational_SmithNormalForm. Unable to diagonalize matrix.");
            return;
        }
    }
    // The even passes built the transpose of Q, as they worked on the transpose of D. The separate
    // copy is needed because writing the transpose straight into qm would overwrite elements not
    // yet read.
    const array2<rational> qt = transpose_of(qm, "smith Q");
    copy_into(qt, qm);
}

} // namespace krsl_rational_arithmetic
