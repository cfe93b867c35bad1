// krsl_math_general: row echelon and Smith normal forms of integer matrices
// by unimodular integer operations (exchanges of rows, changes of sign and
// additions of integer multiples of one row to another).
//
// The arithmetic is checked: an entry that would leave the range of a 4-byte
// integer stops the reduction and sets the error pair (the pair is only set,
// never cleared here, so that it survives a longer piece of work).
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "math/KRSL_Math_General_Linalg.h"

namespace krsl_math_general {

using krsl_text_records::array2;

namespace {

struct overflow {};

int checked(std::int64_t v) {
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) throw overflow{};
    return static_cast<int>(v);
}
std::int64_t magnitude(int v) { return std::llabs(static_cast<std::int64_t>(v)); }
std::int64_t mul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) throw overflow{};
    return r;
}
std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) throw overflow{};
    return r;
}

void swap_rows(mat_view<int> a, long r1, long r2) {
    if (r1 == r2) return;
    for (long j = 1; j <= a.cols(); ++j) {
        const int t = a(r1, j);
        a(r1, j) = a(r2, j);
        a(r2, j) = t;
    }
}
void negate_row(mat_view<int> a, long r) {
    for (long j = 1; j <= a.cols(); ++j) a(r, j) = checked(-static_cast<std::int64_t>(a(r, j)));
}
// row j := row j - q row r
void combine_rows(mat_view<int> a, long j, long r, std::int64_t q) {
    for (long k = 1; k <= a.cols(); ++k)
        a(j, k) = checked(static_cast<std::int64_t>(a(j, k)) - q * static_cast<std::int64_t>(a(r, k)));
}

// The reduction of both row echelon forms; t (may be null) follows every row
// operation of m.
void echelon(mat_view<int> m, mat_view<int>* t) {
    const long nrow = m.rows(), ncol = m.cols();
    auto op_swap = [&](long r1, long r2) {
        swap_rows(m, r1, r2);
        if (t != nullptr) swap_rows(*t, r1, r2);
    };
    long r = 1, c = 1;
    while (r <= nrow && c <= ncol) {
        long i = r;
        while (i <= nrow && m(i, c) == 0) ++i;
        if (i > nrow) {
            ++c;
            continue;
        }
        op_swap(r, i);
        for (long j = r + 1; j <= nrow; ++j)
            if (m(j, c) != 0 && magnitude(m(j, c)) < magnitude(m(r, c))) op_swap(r, j);
        if (m(r, c) < 0) {
            negate_row(m, r);
            if (t != nullptr) negate_row(*t, r);
        }
        for (long j = r + 1; j <= nrow; ++j) {
            const std::int64_t q = static_cast<std::int64_t>(m(j, c)) / static_cast<std::int64_t>(m(r, c));
            if (q != 0) {
                combine_rows(m, j, r, q);
                if (t != nullptr) combine_rows(*t, j, r, q);
            }
        }
        bool done = true;
        for (long j = r + 1; j <= nrow; ++j)
            if (m(j, c) != 0) done = false;
        if (done) {
            ++r;
            ++c;
        }
    }
}

void transpose_into(cmat_view<int> from, mat_view<int> to) {
    for (long j = 1; j <= from.cols(); ++j)
        for (long i = 1; i <= from.rows(); ++i) to(j, i) = from(i, j);
}

// g = gcd(a, b) = s a + t b for a, b > 0.
void extended_gcd(std::int64_t a, std::int64_t b, std::int64_t& g, std::int64_t& s, std::int64_t& t) {
    std::int64_t r0 = a, r1 = b, s0 = 1, s1 = 0, t0 = 0, t1 = 1;
    while (r1 != 0) {
        const std::int64_t q = r0 / r1;
        std::int64_t x = r0 - q * r1;
        r0 = r1;
        r1 = x;
        x = s0 - q * s1;
        s0 = s1;
        s1 = x;
        x = t0 - q * t1;
        t0 = t1;
        t1 = x;
    }
    g = r0;
    s = s0;
    t = t0;
}

// Rows i and j of a replaced by (x00 row i + x01 row j, x10 row i + x11 row j).
void mix_rows(mat_view<int> a, long i, long j, std::int64_t x00, std::int64_t x01, std::int64_t x10, std::int64_t x11) {
    for (long k = 1; k <= a.cols(); ++k) {
        const std::int64_t u = a(i, k), v = a(j, k);
        a(i, k) = checked(add(mul(x00, u), mul(x01, v)));
        a(j, k) = checked(add(mul(x10, u), mul(x11, v)));
    }
}
// Columns i and j of a replaced by (y00 col i + y10 col j, y01 col i + y11 col j).
void mix_cols(mat_view<int> a, long i, long j, std::int64_t y00, std::int64_t y01, std::int64_t y10, std::int64_t y11) {
    for (long k = 1; k <= a.rows(); ++k) {
        const std::int64_t u = a(k, i), v = a(k, j);
        a(k, i) = checked(add(mul(u, y00), mul(v, y10)));
        a(k, j) = checked(add(mul(u, y01), mul(v, y11)));
    }
}

// Brings the non-negative diagonal of d into the divisibility chain of the
// Smith form: zeros go last, and each entry divides the next (a pair a, b
// becomes gcd(a, b), lcm(a, b) by unimodular operations on both sides,
// recorded in p (rows) and q (columns)).
void divisibility_chain(mat_view<int> d, mat_view<int> p, mat_view<int> q) {
    const long r = std::min(d.rows(), d.cols());
    // Zeros last, keeping the order of the others.
    long put = 1;
    for (long k = 1; k <= r; ++k) {
        if (d(k, k) == 0) continue;
        if (k != put) {
            swap_rows(d, put, k);
            swap_rows(p, put, k);
            mat_view<int> dt = d.transposed(), qt = q.transposed();
            swap_rows(dt, put, k);
            swap_rows(qt, put, k);
        }
        ++put;
    }
    const long nz = put - 1;
    for (long i = 1; i <= nz; ++i)
        for (long j = i + 1; j <= nz; ++j) {
            const std::int64_t a = d(i, i), b = d(j, j);
            if (b % a == 0) continue;
            std::int64_t g = 0, s = 0, t = 0;
            extended_gcd(a, b, g, s, t);
            // [s t; -b/g a/g] diag(a, b) [1 -t b/g; 1 s a/g] = diag(g, a b / g)
            mix_rows(d, i, j, s, t, -b / g, a / g);
            mix_rows(p, i, j, s, t, -b / g, a / g);
            const std::int64_t y01 = -mul(t, b / g), y11 = mul(s, a / g);
            mix_cols(d, i, j, 1, y01, 1, y11);
            mix_cols(q, i, j, 1, y01, 1, y11);
        }
}

} // namespace

void rowechelonformm(mat_view<int> m) {
    try {
        echelon(m, nullptr);
    } catch (const overflow&) {
        set_err_mathgen(" RowEchelonFormM: integer overflow, the reduction is incomplete");
    }
}

void rowechelonformt(mat_view<int> m, mat_view<int> t) {
    try {
        echelon(m, &t);
    } catch (const overflow&) {
        set_err_mathgen(" RowEchelonFormT: integer overflow, the reduction is incomplete");
    }
}

void smithnormalform(cmat_view<int> m, mat_view<int> d, mat_view<int> p, mat_view<int> q) {
    const long nrow = m.rows(), ncol = m.cols();
    for (long j = 1; j <= nrow; ++j)
        for (long i = 1; i <= nrow; ++i) p(i, j) = i == j ? 1 : 0;
    for (long j = 1; j <= ncol; ++j)
        for (long i = 1; i <= ncol; ++i) q(i, j) = i == j ? 1 : 0;
    for (long j = 1; j <= ncol; ++j)
        for (long i = 1; i <= nrow; ++i) d(i, j) = m(i, j);
    array2<int> w("smith work", 1, ncol, 1, nrow);
    try {
        // Alternate row reductions of D and of its transpose until D is diagonal.
        for (long pass = 0;; ++pass) {
            if (pass % 2 == 0) {
                echelon(d, &p);
                transpose_into(d, w);
            } else {
                mat_view<int> wv(w);
                echelon(wv, &q);
                transpose_into(w, d);
            }
            if (is_diagonal_matrix_i(d)) break;
        }
        // Q accumulated the column operations as row operations on D^T.
        array2<int> qt("smith Q", 1, ncol, 1, ncol);
        transpose_into(q, qt);
        for (long j = 1; j <= ncol; ++j)
            for (long i = 1; i <= ncol; ++i) q(i, j) = qt(i, j);
        divisibility_chain(d, p, q);
    } catch (const overflow&) {
        set_err_mathgen(" SmithNormalForm: integer overflow, the reduction is incomplete");
    }
}

} // namespace krsl_math_general
