// krsl_rational_groups: the records, their allocation and initialisation,
// the product and equality of operators, the reduction of translations and
// the sorting of operator lists.
#include "rational/KRSL_Rational_Groups.h"

#include <algorithm>
#include <utility>

#include "math/KRSL_Math_General_Basic.h"
#include "text_records/KRSL_Text_Records_Messages.h"

namespace krsl_rational_groups {

namespace ra = krsl_rational_arithmetic;

void set_err_group(std::string_view message) { krsl_text_records::set_error_pair(err_group, err_group_mess, message); }

// ---- allocation -----------------------------------------------------------------------

void set_identity_matrix(std::int32_t d) {
    identity_matrix.deallocate();
    identity_matrix.allocate(1, d, 1, d);
    ra::rational_identity_matrix(d, identity_matrix);
}

void allocate_operator(std::int32_t d, symm_oper_type& op) {
    set_identity_matrix(d);
    op.mat.deallocate();
    op.mat.allocate(1, d, 1, d);
    ra::rational_identity_matrix(d, op.mat);
    op.time_inv = 1;
    op.dt = 1;
}

void allocate_operators(std::int32_t d, std::int32_t n, array1<symm_oper_type>& op) {
    op.deallocate();
    op.allocate(1, n);
    // One identity made, copied into every entry (what allocate_operator
    // on each entry gives, with identity_matrix left of order d).
    symm_oper_type e;
    allocate_operator(d, e);
    for (long k = 1; k <= op.size(); ++k) op(k) = e;
}

void allocate_group(std::int32_t d, std::int32_t multip, group_type& g) {
    allocate_operators(d, multip, g.op);
    g.symb_op.deallocate();
    g.symb_op.allocate(1, multip);
    g.d = d;
    g.multip = multip;
}

// ---- products and equality ----------------------------------------------------------------

namespace {

// Whether the last row of an augmented matrix of order n is (0, ..., 0, 1) as stored.
bool augmented_row(const array2<rational>& m, long n) {
    for (long j = 1; j < n; ++j)
        if (m.u(n, j).numerator != 0 || m.u(n, j).denominator != 1) return false;
    return m.u(n, n).numerator == 1 && m.u(n, n).denominator == 1;
}

// C = A B for two augmented matrices of order n whose rotation blocks are
// small integers: the rotation in 64-bit integers, the translation
// A_W t_B + t_A; the last row (0, ..., 0, 1).  The value of the full
// product, without its products by the zeros and the one of the last rows.
// false (C not written) for other rotations, which the general product
// takes.
bool augmented_product(const array2<rational>& a, const array2<rational>& b, array2<rational>& c, long n) {
    // Integer rotations of entries below 2^20: no sum of ten products of
    // them leaves 64 bits, so the product needs no test of its own.
    constexpr std::int64_t small = std::int64_t(1) << 20;
    for (long j = 1; j < n; ++j)
        for (long i = 1; i < n; ++i) {
            const rational &p = a.u(i, j), &q = b.u(i, j);
            if (p.denominator != 1 || q.denominator != 1 || p.numerator >= small || p.numerator <= -small ||
                q.numerator >= small || q.numerator <= -small)
                return false;
        }
    std::int64_t w[max_order * max_order];
    for (long l = 1; l < n; ++l)
        for (long k = 1; k < n; ++k) {
            std::int64_t x = 0;
            for (long j = 1; j < n; ++j) x += a.u(k, j).numerator * b.u(j, l).numerator;
            w[(k - 1) + max_order * (l - 1)] = x;
        }
    for (long k = 1; k < n; ++k) {
        rational t = a.u(k, n);
        bool summed = false;
        for (long j = 1; j < n; ++j) {
            if (a.u(k, j).numerator == 0 || b.u(j, n).numerator == 0) continue;
            t = t + a.u(k, j) * b.u(j, n);
            summed = true;
        }
        // A translation taken as stored is reduced like a sum (the product's
        // elements are reduced values).
        c.u(k, n) = summed || t.denominator == 1 ? t : ra::rational_simplify(t);
    }
    for (long l = 1; l < n; ++l) {
        for (long k = 1; k < n; ++k) c.u(k, l) = rational{w[(k - 1) + max_order * (l - 1)], 1};
        c.u(n, l) = rational{0, 1};
    }
    c.u(n, n) = rational{1, 1};
    return true;
}

} // namespace

void multiply_symm_oper_into(const symm_oper_type& a, const symm_oper_type& b, symm_oper_type& c) {
    const long n = a.mat.size(1);
    const bool fast = n >= 2 && n <= max_order && a.mat.size(2) == n && b.mat.size(1) == n && b.mat.size(2) == n &&
                      c.mat.size(1) == n && c.mat.size(2) == n && augmented_row(a.mat, n) && augmented_row(b.mat, n);
    if (!fast || !augmented_product(a.mat, b.mat, c.mat, n)) ra::rational_matmul_into(a.mat, b.mat, c.mat);
    for (long k = 1; k < n; ++k) {
        rational& t = c.mat(k, n);
        // The product is reduced (a positive denominator).  The continued
        // fraction of the double-precision remainder gives back exactly this
        // remainder when its denominator is within the limit: taking it
        // exactly is the same and keeps every digit.
        if (t.denominator > 0 && t.denominator <= ra::maximum_denominator) {
            std::int64_t m = t.numerator % t.denominator;
            if (m < 0) m += t.denominator;
            t = rational{m, m == 0 ? 1 : t.denominator};
        } else {
            t = ra::rational_mod_int(t, 1);
            while (t < 0) t = t + 1;
            while (t >= 1) t = t - 1;
        }
    }
    // In 64 bits and narrowed: fields that a caller set to other values
    // than +-1 give a defined (wrapped) product, never an overflow.
    c.time_inv = static_cast<std::int32_t>(static_cast<std::int64_t>(a.time_inv) * b.time_inv);
    c.dt = static_cast<std::int32_t>(static_cast<std::int64_t>(a.dt) * b.dt);
}

symm_oper_type multiply_symm_oper(const symm_oper_type& a, const symm_oper_type& b) {
    symm_oper_type c;
    c.mat.allocate(1, a.mat.size(1), 1, b.mat.size(2));
    multiply_symm_oper_into(a, b, c);
    return c;
}

bool equal_symm_oper(const symm_oper_type& a, const symm_oper_type& b) {
    if (a.time_inv != b.time_inv) return false;
    if (a.mat.size(1) != b.mat.size(1) || a.mat.size(2) != b.mat.size(2)) return false;
    // equal_rational_matrix over the elements of two arrays of one shape,
    // in storage order (the closure's inner loop).
    const rational *p = a.mat.data(), *q = b.mat.data();
    for (long k = 0; k < a.mat.size(); ++k)
        if (p[k] != q[k]) return false;
    return true;
}

void reduced_translation(mat_view<rational> m) {
    const long n = m.rows();
    if (n < 2) return;
    // t less its floor, exactly (a fraction stored unreduced, such as 0/5
    // or -2/2, is reduced first and so gives 0).
    for (long k = 1; k < n; ++k) ra::rational_modulo_lat(m(k, n));
}

rational rdet(cmat_view<rational> m) { return ra::rational_determinant(m); }

std::int32_t rotation_determinant_sign(cmat_view<rational> m) {
    const long b = std::min<long>(3, m.rows());
    const rational det = rdet(m.block(1, b, 1, b));
    return det > 0 ? 1 : (det < 0 ? -1 : 0);
}

void sort_op(std::int32_t n, vec_view<symm_oper_type> op, std::string_view key) {
    const bool by_time = krsl_text_records::trim_view(key) == "tim";
    const auto key_of = [by_time](const symm_oper_type& o) { return by_time ? o.time_inv : o.dt; };
    for (long i = 2; i <= n; ++i) {
        symm_oper_type x = std::move(op(i));
        long j = i - 1;
        while (j >= 1 && key_of(op(j)) < key_of(x)) {
            op(j + 1) = std::move(op(j));
            --j;
        }
        op(j + 1) = std::move(x);
    }
}

// ---- initialisation -----------------------------------------------------------------------

void initialize_group(group_type& g) {
    g.multip = 0;
    g.d = 0;
    if (typeid(g) != typeid(spg_type)) return;
    auto& s = static_cast<spg_type&>(g);
    s.numspg = 0;
    s.numshu = 0;
    s.numops = 0;
    s.centred = 1;
    s.anticentred = 1;
    s.mag_type = 0;
    s.num_lat = 0;
    s.num_alat = 0;
    s.spg_lat = " ";
    s.shu_lat = "  ";
    for (std::string* t : {&s.spg_symb, &s.shu_symb, &s.pg, &s.laue, &s.to_std_spg, &s.to_std_shu})
        t->assign(42, ' ');
    s.generators_list.assign(1, ' ');
}

void init_group(std::optional<std::int32_t> max_op, std::optional<float> tol) {
    err_group = false;
    err_group_mess.clear();
    if (max_op) maxnum_op = *max_op;
    krsl_math_general::set_epsg_sp(tol.value_or(0.001f));
}

} // namespace krsl_rational_groups
