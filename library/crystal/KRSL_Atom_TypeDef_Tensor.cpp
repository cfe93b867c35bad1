// krsl_atom_typedef: the constraints that the site symmetry of an atom puts
// on a symmetric second-rank tensor (anisotropic displacement parameters as
// betas, U or B, or any tensor of the same transformation law T' = R T R^T).
//
// The site-symmetry average S of a test tensor T0 with unequal, non-zero
// components is invariant under the site group; equalities, zeros and halves
// among the components of S are those that every invariant tensor obeys
// (Peterse and Palm, Acta Cryst. 20 (1966) 147; the hexagonal relations
// T12 = T11/2 or T22/2 of Trueblood et al., Acta Cryst. A52 (1996) 770).
#include <algorithm>
#include <cmath>
#include <string>

#include "crystal/KRSL_Atom_TypeDef.h"

namespace krsl_atom_typedef {

namespace symm = krsl_crystallographic_symmetry;

namespace {

struct constraint {
    const char* pattern = "abcdef";
    tensor6 m{1, 1, 1, 1, 1, 1};
};

// The constraints of the rounded sum N of the site-symmetry images of T0.
// Each entry: the pattern (a letter per class of tied components, "0" for a
// component forced to zero) and the multipliers.
constraint classify(int b11, int b22, int b33, int b12, int b13, int b23) {
    auto c = [](const char* p, float m1, float m2, float m3, float m4, float m5, float m6) {
        constraint k;
        k.pattern = p;
        k.m = tensor6{m1, m2, m3, m4, m5, m6};
        return k;
    };
    const constraint none;
    if (b11 != b22) {
        if (b11 == b33) {
            if (b12 == 0 && b23 == 0) return b13 == 0 ? c("aba000", 1, 1, 1, 0, 0, 0) : c("aba0e0", 1, 1, 1, 0, 1, 0);
            if (b12 == b23) return c("abaded", 1, 1, 1, 1, 1, 1);
            if (b12 == -b23) return c("abaded", 1, 1, 1, 1, 1, -1);
            return none;
        }
        if (b22 == b33) {
            if (b12 == 0 && b13 == 0) return b23 == 0 ? c("abb000", 1, 1, 1, 0, 0, 0) : c("abb00f", 1, 1, 1, 0, 0, 1);
            if (b12 == b13) return c("abbddf", 1, 1, 1, 1, 1, 1);
            if (b12 == -b13) return c("abbddf", 1, 1, 1, 1, -1, 1);
            return none;
        }
        // b11, b22, b33 pairwise different.
        if (b12 == 0 && b13 == 0) return b23 == 0 ? c("abc000", 1, 1, 1, 0, 0, 0) : c("abc00f", 1, 1, 1, 0, 0, 1);
        if (b13 == 0 && b23 == 0) {
            if (b12 == b11 / 2) return c("abca00", 1, 1, 1, 0.5f, 0, 0);
            if (b12 == b22 / 2) return c("abcb00", 1, 1, 1, 0.5f, 0, 0);
            return c("abcd00", 1, 1, 1, 1, 0, 0);
        }
        if (b12 == 0 && b23 == 0) return c("abc0e0", 1, 1, 1, 0, 1, 0);
        if (b12 == b11 / 2 && b13 == 0) return c("abca0f", 1, 1, 1, 0.5f, 0, 1);
        if (b12 == b22 / 2) {
            if (b23 == 0) return c("abcbe0", 1, 1, 1, 0.5f, 1, 0);
            if (b13 == b23 / 2) return c("abcbff", 1, 1, 1, 0.5f, 0.5f, 1);
        }
        if (b12 == b11 / 2 && b23 == b13 / 2) return c("abcaee", 1, 1, 1, 0.5f, 1, 0.5f);
        return none;
    }
    if (b11 != b33) {  // b11 = b22
        if (b12 == 0 && b13 == 0 && b23 == 0) return c("aac000", 1, 1, 1, 0, 0, 0);
        if (b13 == 0 && b23 == 0) return b12 == b11 / 2 ? c("aaca00", 1, 1, 1, 0.5f, 0, 0) : c("aacd00", 1, 1, 1, 1, 0, 0);
        if (b13 == b23) return c("aacdee", 1, 1, 1, 1, 1, 1);
        if (b13 == -b23) return c("aacdee", 1, 1, 1, 1, 1, -1);
        return none;
    }
    // b11 = b22 = b33
    if (b12 == 0 && b13 == 0 && b23 == 0) return c("aaa000", 1, 1, 1, 0, 0, 0);
    if (b12 == b13 && b12 == b23) return c("aaaddd", 1, 1, 1, 1, 1, 1);
    if (b12 == b13 && b12 == -b23) return c("aaaddd", 1, 1, 1, 1, 1, -1);
    if (b12 == -b13 && b12 == -b23) return c("aaaddd", 1, 1, 1, 1, -1, -1);
    if (b12 == -b13 && b12 == b23) return c("aaaddd", 1, 1, 1, 1, -1, 1);
    return none;
}

int nint(float x) { return static_cast<int>(std::lround(x)); }

} // namespace

void get_atom_2nd_tensor_ctr(const vec3_sp& x, tensor6& values, const symm::space_group_type& group, int& last_code,
                             codes6& codes, tensor6& multipliers, std::optional<int> order,
                             std::optional<krsl_math_general::cvec_view<int>> operators, std::optional<int> unit) {
    // The site-symmetry operators.  Given ones are checked before anything
    // changes: their count, and their numbers against the group's list.
    krsl_text_records::fixed_array1<int, 1, 48> ops;
    int n = 0;
    if (order && operators) {
        n = *order;
        if (n < 1 || n > 48 || n > operators->size()) {
            set_err_atmd(" Get_Atom_2nd_Tensor_Ctr: " + krsl_text_records::format("(i0)", n) +
                         " site-symmetry operators given, between 1 and 48 and at most as many as listed expected");
            return;
        }
        const long in_group = group.operators.allocated() ? group.operators.size() : 0;
        for (long k = 1; k <= n; ++k) {
            ops(k) = (*operators)(k);
            if (ops(k) < 1 || ops(k) > in_group || ops(k) > group.multiplicity) {
                set_err_atmd(" Get_Atom_2nd_Tensor_Ctr: operator number " + krsl_text_records::format("(i0)", ops(k)) +
                             " given, the group has " + krsl_text_records::format("(i0)", std::min<long>(in_group, group.multiplicity)) +
                             " operators");
                return;
            }
        }
    } else {
        krsl_text_records::fixed_array2<float, 3, 48> trans;
        symm::get_stabilizerc(x, group, n, ops, trans);
    }
    // Codes as reals; new codes for components with a multiplier and no code.
    tensor6 c;
    for (long i = 1; i <= 6; ++i) {
        c(i) = static_cast<float>(codes(i));
        if (c(i) < 1.0f && std::fabs(multipliers(i)) > 0.01f) c(i) = static_cast<float>(++last_code);
    }
    // S = sum over the site group of R T0 R^T.
    const krsl_math_3d::mat3_i t0{{17, 7, 3}, {7, 13, 5}, {3, 5, 11}};
    krsl_math_3d::mat3_sp s;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) s(i, j) = static_cast<float>(t0(i, j));
    for (long k = 2; k <= n; ++k) {
        const krsl_math_3d::mat3_i& r = group.operators(ops(k)).rot;
        const krsl_math_3d::mat3_i rt = krsl_math_3d::matmul(krsl_math_3d::matmul(r, t0), krsl_math_3d::transpose(r));
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) s(i, j) += static_cast<float>(rt(i, j));
    }
    const constraint k = classify(nint(s(1, 1)), nint(s(2, 2)), nint(s(3, 3)), nint(s(1, 2)), nint(s(1, 3)), nint(s(2, 3)));
    const std::string pattern = k.pattern;
    // Values and codes: each component of a class is the multiple m_i of the
    // free value, carried by the first component of the class with
    // multiplier 1 (the halves of the hexagonal relations are tied to it).
    tensor6 v = values;
    // The component of class `letter` that carries its value: the first of
    // multiplier 1 or -1 (0 when the class has none).
    auto carrier_of = [&](char letter) {
        for (long j = 1; j <= 6; ++j)
            if (pattern.at(static_cast<std::size_t>(j - 1)) == letter && std::fabs(k.m(j)) == 1.0f) return j;
        return 0L;
    };
    for (long i = 1; i <= 6; ++i) {
        const char letter = pattern.at(static_cast<std::size_t>(i - 1));
        if (letter == '0') {
            v(i) = 0.0f;
            c(i) = 0.0f;
            continue;
        }
        const long carrier = carrier_of(letter);
        if (carrier == 0 || carrier == i) continue;
        v(i) = k.m(i) * k.m(carrier) * values(carrier);
        c(i) = c(carrier);
    }
    for (long i = 1; i <= 6; ++i) {
        codes(i) = std::fabs(k.m(i)) >= 0.01f && pattern.at(static_cast<std::size_t>(i - 1)) != '0' ? nint(c(i)) : 0;
        multipliers(i) = k.m(i);
        values(i) = v(i);
    }
    if (!unit) return;
    krsl_text_records::write_fmt(*unit, "(a,6i5)", "     Codes on TensVal       :  ", codes(1), codes(2), codes(3), codes(4),
                                 codes(5), codes(6));
    std::string letters;
    for (char ch : pattern) {
        letters += ch;
        letters += ' ';
    }
    krsl_text_records::write_fmt(*unit, "(a,a,6f7.3)", "     Codes and multipliers:  ", letters, k.m(1), k.m(2), k.m(3), k.m(4),
                                 k.m(5), k.m(6));
    krsl_text_records::write_line(*unit, "     Tensor_TOT matrix:  ");
    for (long i = 1; i <= 3; ++i) krsl_text_records::write_fmt(*unit, "(22x,3f12.4)", s(i, 1), s(i, 2), s(i, 3));
}

} // namespace krsl_atom_typedef
