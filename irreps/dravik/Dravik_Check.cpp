// The checks of a block of representations of the group of k given in the
// input file (LITTLE_GROUP): its operators are those of the group of k, one
// of each coset of the lattice translations, and its matrices form
// irreducible representations of them with the phase of the lattice
// translations that the program applies (write_irreps: a translation T
// added to an operator multiplies its matrices by exp(2 pi i k.T)).
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "dravik/Dravik.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace mod_dravik {

namespace ktr = krsl_text_records;
namespace kp = karep_proc;
namespace sv = symmetry_var;
namespace symm = krsl_crystallographic_symmetry;
namespace pvec = krsl_propagation_vectors;

double block_matrix_tolerance(int d) {
    const double element = block_value_tolerance + 2.0 * std::numbers::pi * block_phase_tolerance;
    return (2.0 * std::sqrt(static_cast<double>(std::max(d, 1))) + 1.0) * element;
}

namespace {

using cplx = std::complex<double>;
using matrix = std::vector<cplx>; // d x d, row by row

// The tolerance of a translation read as a fraction (x+1/3 as x+0.3333).
constexpr double translation_tolerance = 0.002;

bool integral(double x) { return std::fabs(x - std::round(x)) <= translation_tolerance; }

// A number in at most four decimals without the zeros after them: 0.5, -0.3333, 0.
std::string number_text(double x) {
    if (std::fabs(x) < 5e-5) return "0";
    std::string s = ktr::format("(f0.4)", x);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s.starts_with(".")) s = "0" + s;
    if (s.starts_with("-.")) s = "-0" + s.substr(1);
    return s;
}

std::string vector_text(const double (&v)[3]) {
    return "(" + number_text(v[0]) + "," + number_text(v[1]) + "," + number_text(v[2]) + ")";
}

struct op_type {
    int rot[3][3]{};
    double t[3]{};
    std::string symbol;
};

bool same_rotation(const int (&a)[3][3], const int (&b)[3][3]) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a[i][j] != b[i][j]) return false;
    return true;
}

bool same_rotation(const int (&a)[3][3], const symm::sym_oper_type& b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (a[i][j] != b.rot(i + 1, j + 1)) return false;
    return true;
}

// k R (k a row vector).
void k_times(const vec3_sp& k, const int (&r)[3][3], double (&out)[3]) {
    for (int j = 0; j < 3; ++j) {
        out[j] = 0.0;
        for (int i = 0; i < 3; ++i) out[j] += static_cast<double>(k(i + 1)) * r[i][j];
    }
}

bool leaves_k(const vec3_sp& k, const int (&r)[3][3], const std::string& lattice, double (&kr)[3]) {
    k_times(k, r, kr);
    vec3_sp v;
    for (int i = 0; i < 3; ++i) v(i + 1) = static_cast<float>(kr[i]);
    return pvec::k_equiv(v, k, lattice);
}

// An operator of group with the rotation r and the translation t up to a
// vector of integers (the list of the group holds its centring translations):
// its number, 0 when the group has none; with_rotation tells whether some
// operator has the rotation.
int group_operator(const symm::space_group_type& group, const op_type& op, int& with_rotation) {
    with_rotation = 0;
    const long n = group.operators.allocated() ? std::min<long>(group.multiplicity, group.operators.size()) : 0;
    for (long i = 1; i <= n; ++i) {
        const auto& s = group.operators(i);
        if (!same_rotation(op.rot, s)) continue;
        if (with_rotation == 0) with_rotation = static_cast<int>(i);
        if (integral(op.t[0] - s.tr(1)) && integral(op.t[1] - s.tr(2)) && integral(op.t[2] - s.tr(3)))
            return static_cast<int>(i);
    }
    return 0;
}

// The symbol of the group as the SPGR line gives it.
std::string group_symbol(const symm::space_group_type& group) {
    std::string s = ktr::trim(symm::spaceg.view());
    return s.empty() ? ktr::trim(group.hm_symbol.view()) : s;
}

std::string operator_symbol(const symm::sym_oper_type& s) {
    std::string text(40, ' ');
    krsl_math_3d::mat3_i r;
    vec3_sp t;
    for (int i = 1; i <= 3; ++i) {
        t(i) = s.tr(i);
        for (int j = 1; j <= 3; ++j) r(i, j) = s.rot(i, j);
    }
    symm::get_symsymbi(r, t, text);
    return ktr::trim(text);
}

// The label of a representation: the text in parentheses of the label of
// its first matrix line ("IR(G2):" gives G2), else its number.
std::string representation_name(int nu, const block_lines_type& lines) {
    const std::string number = ktr::format("(i0)", nu);
    if (lines.matrix.empty() || static_cast<int>(lines.matrix[0].size()) < nu) return "representation " + number;
    const int p = lines.matrix[0][static_cast<std::size_t>(nu - 1)];
    if (p < 1 || !slin.allocated() || p > slin.size()) return "representation " + number;
    const std::string& line = slin(p);
    const std::size_t colon = line.find(':');
    const std::string label = line.substr(0, colon);
    const std::size_t open = label.find('('), close = label.find(')');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) return "representation " + number;
    return "representation " + number + " (" + ktr::trim(label.substr(open + 1, close - open - 1)) + ")";
}

int line_at(const std::vector<int>& v, int i) { return i >= 1 && i <= static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i - 1)] : 0; }

int matrix_line(const block_lines_type& lines, int g, int nu) {
    if (g < 1 || g > static_cast<int>(lines.matrix.size())) return 0;
    return line_at(lines.matrix[static_cast<std::size_t>(g - 1)], nu);
}

double largest_difference(const matrix& a, const matrix& b) {
    double m = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

matrix product(const matrix& a, const matrix& b, int d) {
    matrix c(static_cast<std::size_t>(d * d), cplx{0.0, 0.0});
    for (int i = 0; i < d; ++i)
        for (int l = 0; l < d; ++l) {
            const cplx x = a[static_cast<std::size_t>(i * d + l)];
            if (x == cplx{0.0, 0.0}) continue;
            for (int j = 0; j < d; ++j) c[static_cast<std::size_t>(i * d + j)] += x * b[static_cast<std::size_t>(l * d + j)];
        }
    return c;
}

matrix adjoint(const matrix& a, int d) {
    matrix c(a.size());
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) c[static_cast<std::size_t>(j * d + i)] = std::conj(a[static_cast<std::size_t>(i * d + j)]);
    return c;
}

matrix unit_matrix(int d) {
    matrix c(static_cast<std::size_t>(d * d), cplx{0.0, 0.0});
    for (int i = 0; i < d; ++i) c[static_cast<std::size_t>(i * d + i)] = 1.0;
    return c;
}

// The operators of the block as karep_proc holds them, with their symbols.
std::vector<op_type> block_operators() {
    const int n = kp::ngk;
    std::vector<op_type> ops(static_cast<std::size_t>(std::max(n, 0)));
    for (int g = 1; g <= n; ++g) {
        op_type& o = ops[static_cast<std::size_t>(g - 1)];
        for (int i = 0; i < 3; ++i) {
            o.t[i] = kp::t(i + 1, g);
            for (int j = 0; j < 3; ++j) o.rot[i][j] = kp::ir(i + 1, j + 1, g);
        }
        o.symbol = ktr::trim(sv::symm_symb(g).view());
        if (o.symbol.empty()) {
            symm::sym_oper_type s;
            for (int i = 1; i <= 3; ++i) {
                s.tr(i) = static_cast<float>(o.t[i - 1]);
                for (int j = 1; j <= 3; ++j) s.rot(i, j) = o.rot[i - 1][j - 1];
            }
            o.symbol = operator_symbol(s);
        }
    }
    return ops;
}

// The matrices of the block, value x exp(2 pi i phase), per representation
// and operator, and the dimensions.
struct block_matrices_type {
    std::vector<std::vector<matrix>> D;
    std::vector<int> dims;
};

block_matrices_type block_matrices() {
    const int n = kp::ngk, nreps = kp::nreps;
    block_matrices_type m;
    m.D.resize(static_cast<std::size_t>(nreps));
    m.dims.resize(static_cast<std::size_t>(nreps));
    for (int nu = 1; nu <= nreps; ++nu) {
        const int d = std::abs(kp::idim(nu));
        m.dims[static_cast<std::size_t>(nu - 1)] = d;
        auto& dn = m.D[static_cast<std::size_t>(nu - 1)];
        dn.assign(static_cast<std::size_t>(n), matrix(static_cast<std::size_t>(d * d)));
        for (int g = 1; g <= n; ++g)
            for (int i = 1; i <= d; ++i)
                for (int j = 1; j <= d; ++j)
                    dn[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>((i - 1) * d + j - 1)] =
                        std::polar(static_cast<double>(kp::repr(i, j, nu, g)),
                                   2.0 * std::numbers::pi * static_cast<double>(kp::repi(i, j, nu, g)));
    }
    return m;
}

std::string operator_text(const std::vector<op_type>& ops, int g) {
    return ktr::format("(i0)", g) + " (" + ops[static_cast<std::size_t>(g - 1)].symbol + ")";
}

// The first matrix that is not unitary; group names the group whose
// representations the block holds ("the group of k").
bool null_matrix(const matrix& a, double tol) {
    return std::all_of(a.begin(), a.end(), [tol](const cplx& x) { return std::abs(x) <= tol; });
}

// skip_null: a matrix of zeros is no fault (an operator outside the group).
std::optional<block_fault_type> unitarity_fault(const block_matrices_type& m, const std::vector<op_type>& ops,
                                                const block_lines_type& lines, const std::string& group,
                                                bool skip_null = false) {
    const int n = static_cast<int>(ops.size());
    for (int nu = 1; nu <= static_cast<int>(m.D.size()); ++nu) {
        const int d = m.dims[static_cast<std::size_t>(nu - 1)];
        const double tol = block_matrix_tolerance(d);
        const auto& dn = m.D[static_cast<std::size_t>(nu - 1)];
        for (int g = 1; g <= n; ++g) {
            const matrix& a = dn[static_cast<std::size_t>(g - 1)];
            if (skip_null && null_matrix(a, tol)) continue;
            const double off = largest_difference(product(a, adjoint(a, d), d), unit_matrix(d));
            if (off > tol)
                return block_fault_type{matrix_line(lines, g, nu),
                                        "the matrix of " + representation_name(nu, lines) + " for operator " +
                                            operator_text(ops, g) + " is not unitary: D D+ differs from the unit matrix by " +
                                            number_text(off) + " (the matrices of a representation of " + group +
                                            " are unitary; the tolerance is " + number_text(tol) + ")"};
        }
    }
    return std::nullopt;
}

// The product gh = {R_g R_h | R_g t_h + t_g} of two operators.
void compose(const op_type& a, const op_type& b, int (&r)[3][3], double (&t)[3]) {
    for (int i = 0; i < 3; ++i) {
        t[i] = a.t[i];
        for (int j = 0; j < 3; ++j) {
            r[i][j] = 0;
            for (int l = 0; l < 3; ++l) r[i][j] += a.rot[i][l] * b.rot[l][j];
            t[i] += a.rot[i][j] * b.t[j];
        }
    }
}

} // namespace

namespace {

// The rotations of the space group (each once: the list of the group repeats
// them with its centring translations) that `wanted` selects, counted, and
// those of them that no operator of the block has.
struct rotations_missing {
    int order = 0;
    std::vector<int> missing;  // numbers of operators of the group
    std::string list(const symm::space_group_type& group) const {
        std::string text;
        for (std::size_t i = 0; i < missing.size() && i < 8; ++i)
            text += (i == 0 ? "" : "; ") + operator_symbol(group.operators(missing[i]));
        if (missing.size() > 8) text += "; ...";
        return text;
    }
};

template <class Wanted>
rotations_missing missing_rotations(const symm::space_group_type& group, const std::vector<op_type>& ops,
                                    Wanted wanted) {
    rotations_missing rm;
    const long m = group.operators.allocated() ? std::min<long>(group.multiplicity, group.operators.size()) : 0;
    std::vector<op_type> seen;
    for (long i = 1; i <= m; ++i) {
        op_type s;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) s.rot[a][b] = group.operators(i).rot(a + 1, b + 1);
        if (std::any_of(seen.begin(), seen.end(), [&](const op_type& o) { return same_rotation(s.rot, o.rot); }))
            continue;
        seen.push_back(s);
        if (!wanted(s)) continue;
        ++rm.order;
        if (std::none_of(ops.begin(), ops.end(), [&](const op_type& o) { return same_rotation(s.rot, o.rot); }))
            rm.missing.push_back(static_cast<int>(i));
    }
    return rm;
}

} // namespace

std::optional<block_fault_type> little_group_fault(const symm::space_group_type& group, const vec3_sp& k,
                                                   const block_lines_type& lines) {
    const int n = kp::ngk;
    const std::string lattice(group.lattice_letter.view());
    const std::string symbol = group_symbol(group);
    const double kk[3] = {k(1), k(2), k(3)};
    const std::string k_text = vector_text(kk);
    auto fault = [](int line, std::string what) { return std::optional<block_fault_type>(block_fault_type{line, std::move(what)}); };

    // (a) The operators: of the group, leaving k invariant, each coset once.
    const std::vector<op_type> ops = block_operators();
    for (int g = 1; g <= n; ++g) {
        const op_type& o = ops[static_cast<std::size_t>(g - 1)];
        const int line = line_at(lines.op, g);
        int with_rotation = 0;
        if (group_operator(group, o, with_rotation) == 0) {
            if (with_rotation == 0)
                return fault(line, "the operator " + o.symbol + " is not an operator of the space group " + symbol +
                                       ": no operator of the group has its rotation");
            return fault(line, "the operator " + o.symbol + " is not an operator of the space group " + symbol +
                                   ": the operator of the group with its rotation is " +
                                   operator_symbol(group.operators(with_rotation)) +
                                   ", and the translations differ by no lattice translation");
        }
        double kr[3];
        if (!leaves_k(k, o.rot, lattice, kr))
            return fault(line, "the operator " + o.symbol + " does not leave k invariant: k R = " + vector_text(kr) +
                                   " is not k = " + k_text +
                                   " plus a vector of the reciprocal lattice, and the operators of a LITTLE_GROUP "
                                   "block are those of the group of k");
        for (int h = 1; h < g; ++h)
            if (same_rotation(o.rot, ops[static_cast<std::size_t>(h - 1)].rot)) {
                const int first = line_at(lines.op, h);
                return fault(line, "the operator " + o.symbol + " is operator " + ktr::format("(i0)", h) + " (" +
                                       ops[static_cast<std::size_t>(h - 1)].symbol +
                                       (first > 0 ? ", line " + ktr::format("(i0)", line_of_input(first)) : "") +
                                       ") again up to a lattice translation: a LITTLE_GROUP block gives one operator "
                                       "of each coset of the group of k");
            }
    }

    // (b) Every coset of the group of k: the rotations of the group that
    // leave k invariant, each once (the list of the group repeats them with
    // its centring translations).
    const rotations_missing rm = missing_rotations(group, ops, [&](const op_type& s) {
        double kr[3];
        return leaves_k(k, s.rot, lattice, kr);
    });
    if (!rm.missing.empty())
        return fault(lines.keyword,
                     ktr::format("(a,i0,a,a,i0,a)", "the block gives ", n, n == 1 ? " operator" : " operators",
                                 ", and the group of k has ", rm.order, " (") +
                         symbol + " at k = " + k_text + "): a LITTLE_GROUP block gives one operator of each of its "
                         "cosets, and " + rm.list(group) + (rm.missing.size() == 1 ? " is" : " are") + " missing");

    // (c) The matrices: unitary, multiplying as the operators, irreducible, inequivalent.
    const int nreps = kp::nreps;
    const block_matrices_type bm = block_matrices();
    const auto& D = bm.D;
    const auto& dims = bm.dims;
    auto op_text = [&](int g) { return operator_text(ops, g); };
    if (auto f = unitarity_fault(bm, ops, lines, "the group of k")) return f;
    for (int nu = 1; nu <= nreps; ++nu) {
        const int d = dims[static_cast<std::size_t>(nu - 1)];
        const double tol = block_matrix_tolerance(d);
        const auto& dn = D[static_cast<std::size_t>(nu - 1)];
        for (int g = 1; g <= n; ++g)
            for (int h = 1; h <= n; ++h) {
                const op_type& a = ops[static_cast<std::size_t>(g - 1)];
                const op_type& b = ops[static_cast<std::size_t>(h - 1)];
                // gh = {R_g R_h | R_g t_h + t_g} = {E|T} m.
                int r[3][3];
                double t[3];
                compose(a, b, r, t);
                int m = 0;
                for (int c = 1; c <= n && m == 0; ++c)
                    if (same_rotation(r, ops[static_cast<std::size_t>(c - 1)].rot)) m = c;
                if (m == 0) continue; // not met: (a) and (b) leave every coset one operator
                double T[3];
                double kt = 0.0;
                for (int i = 0; i < 3; ++i) {
                    T[i] = t[i] - ops[static_cast<std::size_t>(m - 1)].t[i];
                    kt += static_cast<double>(k(i + 1)) * T[i];
                }
                const cplx phase = std::polar(1.0, 2.0 * std::numbers::pi * kt);
                matrix expected = dn[static_cast<std::size_t>(m - 1)];
                for (cplx& x : expected) x *= phase;
                const double off = largest_difference(
                    product(dn[static_cast<std::size_t>(g - 1)], dn[static_cast<std::size_t>(h - 1)], d), expected);
                if (off > tol)
                    return fault(matrix_line(lines, g, nu),
                                 "the matrices of " + representation_name(nu, lines) +
                                     " do not multiply as the operators: operator " + op_text(g) + " times operator " +
                                     op_text(h) + " is operator " + op_text(m) + " plus the lattice translation T = " +
                                     vector_text(T) + ", and D(" + ktr::format("(i0)", g) + ") D(" +
                                     ktr::format("(i0)", h) + ") differs from exp(2 pi i k.T) D(" +
                                     ktr::format("(i0)", m) + ") by " + number_text(off) + " (k = " + k_text +
                                     "; the tolerance is " + number_text(tol) + ")");
            }
    }
    std::vector<std::vector<cplx>> chi(static_cast<std::size_t>(nreps), std::vector<cplx>(static_cast<std::size_t>(n)));
    for (int nu = 1; nu <= nreps; ++nu) {
        const int d = dims[static_cast<std::size_t>(nu - 1)];
        for (int g = 1; g <= n; ++g) {
            cplx c{0.0, 0.0};
            for (int i = 0; i < d; ++i)
                c += D[static_cast<std::size_t>(nu - 1)][static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(i * d + i)];
            chi[static_cast<std::size_t>(nu - 1)][static_cast<std::size_t>(g - 1)] = c;
        }
    }
    // With the products as they should be, the sums are whole multiples of
    // the number of operators: a tenth of it tells them apart.
    const double chi_tolerance = 0.1 * n;
    for (int nu = 1; nu <= nreps; ++nu) {
        double s = 0.0;
        for (const cplx& c : chi[static_cast<std::size_t>(nu - 1)]) s += std::norm(c);
        if (std::fabs(s - n) > chi_tolerance)
            return fault(matrix_line(lines, 1, nu),
                         representation_name(nu, lines) + " is not irreducible: the sum of |chi(g)|^2 over the " +
                             ktr::format("(i0)", n) + " operators is " + number_text(s) + ", not " + ktr::format("(i0)", n) +
                             " (the order of the group of k)");
    }
    for (int nu = 2; nu <= nreps; ++nu)
        for (int mu = 1; mu < nu; ++mu) {
            cplx s{0.0, 0.0};
            for (int g = 0; g < n; ++g)
                s += std::conj(chi[static_cast<std::size_t>(mu - 1)][static_cast<std::size_t>(g)]) *
                     chi[static_cast<std::size_t>(nu - 1)][static_cast<std::size_t>(g)];
            if (std::abs(s) > chi_tolerance)
                return fault(matrix_line(lines, 1, nu),
                             representation_name(nu, lines) + " has the characters of " + representation_name(mu, lines) +
                                 ": it is the same representation given twice (the sum of chi_" +
                                 ktr::format("(i0)", mu) + "(g)* chi_" + ktr::format("(i0)", nu) + "(g) is " +
                                 number_text(std::abs(s)) + ", not 0)");
        }
    return std::nullopt;
}

std::optional<block_fault_type> full_group_fault(const symm::space_group_type* space_group,
                                                 const block_lines_type& lines) {
    const std::vector<op_type> ops = block_operators();
    const int n = static_cast<int>(ops.size());
    const block_matrices_type bm = block_matrices();
    const std::string group = kp::extended_little_group ? "the extended little group" : "the space group";
    // Both blocks list every rotation of the space group (those of G(k,-k)
    // and, with matrices of zeros, the others): the decomposition and the
    // projections sum over the operators of the block, so a block whose
    // keyword line counts fewer operators than the group has (its other
    // operator and matrix lines are then passed over as lines of no keyword)
    // would decompose every site over a part of the group.
    if (space_group != nullptr) {
        const rotations_missing rm = missing_rotations(*space_group, ops, [](const op_type&) { return true; });
        if (!rm.missing.empty())
            return block_fault_type{
                lines.keyword,
                ktr::format("(a,i0,a,a,i0,a)", "the block gives ", n, n == 1 ? " operator" : " operators",
                            ", and the space group has ", rm.order, " (") +
                    group_symbol(*space_group) + "): " +
                    (kp::extended_little_group ? "an EXTENDED_LITTLE_GROUP" : "a FULL_GROUP_IR") +
                    " block gives one operator of each rotation of the space group, and " + rm.list(*space_group) +
                    (rm.missing.size() == 1 ? " is" : " are") + " missing"};
    }
    // A block of G(k,-k) lists every operator of the space group, those
    // outside G(k,-k) with matrices of zeros (the top-left block of a matrix
    // that sends the arm k to another arm).
    const bool skip_null = kp::extended_little_group;
    if (auto f = unitarity_fault(bm, ops, lines, group, skip_null)) return f;

    // The product of two operators of the block is an operator m of the block
    // (the same rotation, the translation up to a lattice translation T):
    // D(g) D(h) = D(T) D(m). D(T) is the unit matrix for T = 0 and one matrix
    // for each T; a pair whose product has no operator in the block is not
    // judged.
    struct translation_matrix {
        long key[3];
        int g, h, m;
        matrix x;
    };
    for (int nu = 1; nu <= static_cast<int>(bm.D.size()); ++nu) {
        const int d = bm.dims[static_cast<std::size_t>(nu - 1)];
        const double tol = block_matrix_tolerance(d);
        const auto& dn = bm.D[static_cast<std::size_t>(nu - 1)];
        std::vector<translation_matrix> seen;
        std::vector<bool> outside(static_cast<std::size_t>(n), false);
        for (int g = 1; g <= n; ++g)
            outside[static_cast<std::size_t>(g - 1)] = skip_null && null_matrix(dn[static_cast<std::size_t>(g - 1)], tol);
        for (int g = 1; g <= n; ++g)
            for (int h = 1; h <= n; ++h) {
                if (outside[static_cast<std::size_t>(g - 1)] || outside[static_cast<std::size_t>(h - 1)]) continue;
                int r[3][3];
                double t[3];
                compose(ops[static_cast<std::size_t>(g - 1)], ops[static_cast<std::size_t>(h - 1)], r, t);
                int m = 0, with_rotation = 0;
                for (int c = 1; c <= n && m == 0; ++c) {
                    const op_type& o = ops[static_cast<std::size_t>(c - 1)];
                    if (!same_rotation(r, o.rot)) continue;
                    if (with_rotation == 0) with_rotation = c;
                    if (integral(t[0] - o.t[0]) && integral(t[1] - o.t[1]) && integral(t[2] - o.t[2])) m = c;
                }
                if (m == 0) m = with_rotation;
                if (m == 0) continue;
                double T[3];
                long key[3];
                bool zero = true;
                for (int i = 0; i < 3; ++i) {
                    T[i] = t[i] - ops[static_cast<std::size_t>(m - 1)].t[i];
                    key[i] = std::lround(T[i] * 1000.0);
                    if (std::fabs(T[i]) > translation_tolerance) zero = false;
                }
                const matrix x = product(product(dn[static_cast<std::size_t>(g - 1)], dn[static_cast<std::size_t>(h - 1)], d),
                                         adjoint(dn[static_cast<std::size_t>(m - 1)], d), d);
                const std::string pair = "operator " + operator_text(ops, g) + " times operator " + operator_text(ops, h) +
                                         " is operator " + operator_text(ops, m);
                const std::string product_text = "D(" + ktr::format("(i0)", g) + ") D(" + ktr::format("(i0)", h) + ")";
                if (zero) {
                    const double off = largest_difference(x, unit_matrix(d));
                    if (off > tol)
                        return block_fault_type{
                            matrix_line(lines, g, nu),
                            "the matrices of " + representation_name(nu, lines) + " do not multiply as the operators: " +
                                pair + ", and " + product_text + " D(" + ktr::format("(i0)", m) +
                                ")+ differs from the unit matrix by " + number_text(off) + " (the tolerance is " + number_text(tol) + ")"};
                    continue;
                }
                const auto same = std::find_if(seen.begin(), seen.end(), [&](const translation_matrix& s) {
                    return s.key[0] == key[0] && s.key[1] == key[1] && s.key[2] == key[2];
                });
                if (same == seen.end()) {
                    seen.push_back({{key[0], key[1], key[2]}, g, h, m, x});
                    continue;
                }
                const double off = largest_difference(x, same->x);
                if (off > tol)
                    return block_fault_type{
                        matrix_line(lines, g, nu),
                        "the matrices of " + representation_name(nu, lines) + " do not multiply as the operators: " + pair +
                            " plus the lattice translation T = " + vector_text(T) + ", and " + product_text + " D(" +
                            ktr::format("(i0)", m) + ")+ differs by " + number_text(off) + " from the D(T) that D(" +
                            ktr::format("(i0)", same->g) + ") D(" + ktr::format("(i0)", same->h) + ") D(" +
                            ktr::format("(i0)", same->m) + ")+ gives (one lattice translation has one matrix; the "
                            "tolerance is " + number_text(tol) + ")"};
            }
    }
    return std::nullopt;
}

} // namespace mod_dravik
