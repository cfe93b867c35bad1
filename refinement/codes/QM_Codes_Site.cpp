// Site constraints on atom positions.  The shifts d of a position x that
// keep it on its site are those that every element (R, t) of its stabiliser
// leaves alone, R d = d: the subspace invariant under the site-symmetry
// group, the common null space of the matrices R - 1 (International Tables
// A, section 8.3.2, the coordinate triplets of the Wyckoff positions).  The
// subspace is one property of the site, whatever the order in which its
// elements are met and whichever point of the orbit carries the atom.  Its
// basis in reduced echelon form, with the free coordinates taken first in
// the order x, y, z, gives the codes: a free coordinate keeps its own
// number, a dependent one follows the free one it is a multiple of.
#include <array>
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_General.h"
#include "codes/QM_Codes.h"
#include "codes/QM_Codes_Stabiliser.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;

namespace site_detail {

void invariant_subspace::add_row(std::array<double, 3> row) {
    for (int r = 0; r < nrows; ++r) {
        const double f = row[idx(pivot[idx(r)])];
        if (f != 0.0)
            for (int j = 0; j < 3; ++j) row[idx(j)] -= f * rows[idx(r)][idx(j)];
    }
    int p = -1;
    for (int j = 2; j >= 0 && p < 0; --j)
        if (std::fabs(row[idx(j)]) > 1.0e-9) p = j;
    if (p < 0) return;
    const double inv = 1.0 / row[idx(p)];
    for (double& v : row) v *= inv;
    row[idx(p)] = 1.0;
    for (int r = 0; r < nrows; ++r) {
        auto& other = rows[idx(r)];
        const double f = other[idx(p)];
        if (f != 0.0)
            for (int j = 0; j < 3; ++j) other[idx(j)] -= f * row[idx(j)];
        other[idx(p)] = 0.0;
    }
    rows[idx(nrows)] = row;
    pivot[idx(nrows)] = p;
    ++nrows;
}

void invariant_subspace::add(const krsl_math_3d::mat3_i& rot) {
    // The rows of R - 1 join the constraint rows; the elimination keeps the
    // rows in reduced echelon form with the pivots chosen from z down to x,
    // so that the coordinates left free are the first ones that can be.
    for (int i = 0; i < 3; ++i) {
        std::array<double, 3> row{};
        for (int j = 0; j < 3; ++j) row[idx(j)] = rot(i + 1, j + 1) - (i == j ? 1.0 : 0.0);
        add_row(row);
    }
    // A coordinate that is a sum of two free ones (no crystallographic
    // setting of three dimensions has one, a general basis may) cannot be
    // said by codes, which tie a value to one other: the second free one is
    // fixed, so that the codes never move the atom off its site.
    for (bool again = true; again;) {
        again = false;
        for (int r = 0; r < nrows && !again; ++r) {
            int seen = 0;
            for (int j = 0; j < 3; ++j) {
                if (j == pivot[idx(r)] || std::fabs(rows[idx(r)][idx(j)]) < 1.0e-9) continue;
                if (++seen == 2) {
                    std::array<double, 3> unit{};
                    unit[idx(j)] = 1.0;
                    add_row(unit);
                    again = true;
                    break;
                }
            }
        }
    }
}

coordinate_tie invariant_subspace::tie(int i) const {
    coordinate_tie t;
    int r = -1;
    for (int k = 0; k < nrows; ++k)
        if (pivot[idx(k)] == i) r = k;
    if (r < 0) {
        t.leader = i; // a free coordinate
        t.factor = 1.0;
        return t;
    }
    // d_i = -sum over the free coordinates j of rows[r][j] d_j.
    for (int j = 0; j < 3; ++j) {
        const double c = -rows[idx(r)][idx(j)];
        if (j == i || std::fabs(c) < 1.0e-9) continue;
        t.leader = j; // one free coordinate at most (add keeps it so)
        t.factor = c;
    }
    return t;
}

namespace {

// A tie as text: "0", the letter of the leader ("x" or "a"), with its
// factor before it ("-x", "2x") or its inverse after it ("x/2").
std::string tie_text(const coordinate_tie& t, char first_letter) {
    if (t.leader < 0) return "0";
    const std::string letter(1, static_cast<char>(first_letter + t.leader));
    const double f = t.factor;
    const auto near = [](double a, double b) { return std::fabs(a - b) < 1.0e-6; };
    if (near(f, 1.0)) return letter;
    if (near(f, -1.0)) return "-" + letter;
    if (near(f, std::round(f))) return std::to_string(static_cast<int>(std::round(f))) + letter;
    const double inv = 1.0 / f;
    if (near(inv, std::round(inv))) {
        const int d = static_cast<int>(std::round(inv));
        return (d < 0 ? "-" : "") + letter + "/" + std::to_string(d < 0 ? -d : d);
    }
    return letter + "*";
}

} // namespace

std::string invariant_subspace::code_string(int i) const {
    const std::string s = tie_text(tie(i), 'a');
    return s.size() < 3 ? std::string(3 - s.size(), ' ') + s : s;
}

std::string invariant_subspace::triplet() const {
    return tie_text(tie(0), 'x') + ", " + tie_text(tie(1), 'x') + ", " + tie_text(tie(2), 'x');
}

} // namespace site_detail

namespace {

// The position constraints in a space group or in a magnetic group (whose
// crystallographic operators stand for it; time inversion plays no role).
template <class Group>
void atompos_constraints(const krsl_math_3d::vec3_sp& x, const Group& spg, int& maxcode, krsl_math_3d::vec3_sp& codes,
                         const int* order, const int* ptr, const float* atr, const int* unit) {
    const krsl_math_3d::vec3_sp xr = site_detail::reduced_position(x);
    const site_detail::stabiliser_type stab = site_detail::site_stabiliser(xr, spg, order, ptr, atr);
    const int n = stab.order;

    float num[3], mul[3];
    const float given[3] = {codes(1), codes(2), codes(3)};
    site_detail::split_site_codes(given, 3, num, mul, maxcode, 0.001f);

    site_detail::invariant_subspace inv;
    const auto code_strings = [&](const char* sep) {
        return inv.code_string(0) + sep + inv.code_string(1) + sep + inv.code_string(2);
    };
    if (unit != nullptr) {
        ktr::write_line(*unit, "");
        ktr::write_fmt(*unit, "(a,3f10.5)", " => Atom Position:", xr(1), xr(2), xr(3));
        if (n > 1) ktr::write_line(*unit, " => List of symmetry element of the stabilizer without identity:");
    }
    for (int k = 2; k <= n; ++k) {
        const symm::sym_oper_type* opp = site_detail::group_operator(spg, stab.ops(k));
        if (opp == nullptr) continue;
        const symm::sym_oper_type& op = *opp;
        krsl_math_3d::mat3_i rot;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) rot(i, j) = op.rot(i, j);
        inv.add(rot);
        if (unit == nullptr) continue;
        // The trace: the element, and the code strings of the subspace left
        // by the elements met so far.
        krsl_math_3d::vec3_sp t;
        for (long i = 1; i <= 3; ++i) t(i) = op.tr(i) + stab.trans(i, k);
        ktr::fstring<80> triplet, element;
        symm::get_symsymbi(rot, t, triplet);
        symm::symmetry_symbol_xyz(ktr::trim_view(triplet.view()), element);
        ktr::write_fmt(*unit, "(a,i2,a,t20,a,t55,a,t90,a,a,a)", "     Operator ", k, ": ",
                       ktr::trim_view(triplet.view()), ktr::trim_view(element.view()), "  ssymb:", code_strings("  "),
                       "  ");
    }

    float cnum[3], cmul[3];
    for (int i = 0; i < 3; ++i) {
        const site_detail::coordinate_tie t = inv.tie(i);
        if (t.leader < 0) {
            cnum[i] = cmul[i] = 0.0f;
        } else {
            cnum[i] = num[t.leader];
            cmul[i] = static_cast<float>(t.factor) * mul[t.leader];
        }
    }
    for (int i = 0; i < 3; ++i)
        codes(i + 1) = std::fabs(cmul[i]) < 0.001f
                           ? 0.0f
                           : (cmul[i] < 0.0f ? -1.0f : 1.0f) * (10.0f * cnum[i] + std::fabs(cmul[i]));
    if (unit != nullptr) {
        ktr::write_fmt(*unit, "(a,3f10.4)", "     Codes positions: ", codes(1), codes(2), codes(3));
        ktr::write_line(*unit, "     Codes   string : ( " + code_strings("") + " )");
        ktr::write_line(*unit, "     End of calculation of symmetry constraints in atom positions ");
        ktr::write_line(*unit, "");
    }
}

} // namespace
void get_atompos_ctr(const krsl_math_3d::vec3_sp& x, const symm::space_group_type& spg, int& maxcode,
                     krsl_math_3d::vec3_sp& codes, const int* order, const int* ptr, const float* atr,
                     const int* unit) {
    atompos_constraints(x, spg, maxcode, codes, order, ptr, atr, unit);
}

void get_matompos_ctr(const krsl_math_3d::vec3_sp& x, const symm::magnetic_space_group_type& mspg, int& maxcode,
                      krsl_math_3d::vec3_sp& codes, const int* order, const int* ptr, const float* atr,
                      const int* unit) {
    atompos_constraints(x, mspg, maxcode, codes, order, ptr, atr, unit);
}


} // namespace quelmark_codes
