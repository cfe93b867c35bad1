// krsl_standard_settings: the quasi-standard basis M' along the symmetry
// axes of the Laue class, its correction Mc to the conventional cell, the
// alternative axis settings tried by the matchings, and the generators of a
// group in the order of its Laue class.
//
// The construction of M' follows the usual route of the identification of
// space-group types from their operators (Grosse-Kunstleve, Acta Cryst.
// A55 (1999) 383): the principal rotation axis becomes the third basis
// vector, the first two are lattice vectors perpendicular to it, chosen
// along a secondary twofold axis or as a vector and its image under the
// principal rotation; a cubic cell is built from its four threefold axes,
// two body diagonals adding up to twice a cube edge.
#include <array>
#include <string>
#include <vector>
#include <string_view>

#include "rational/KRSL_Standard_Settings.h"
#include "rational/KRSL_Standard_Settings_Text.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_standard_settings {

namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace ktr = krsl_text_records;
using ra::operator==;

using detail::any_of;
using detail::one;
using detail::trimmed_right;
using detail::zero;

namespace {

rmat3 identity3() {
    rmat3 m;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) m(i, j) = i == j ? one : zero;
    return m;
}

// The nested lists are read row by row into whole numbers with denominator 1. They must be three
// by three, since the running indices are not compared with the size of the matrix.
rmat3 from_rows(std::initializer_list<std::initializer_list<std::int64_t>> r) {
    rmat3 m;
    long i = 1;
    for (const auto& row : r) {
        long j = 1;
        for (std::int64_t x : row) m(i, j++) = rational{x, 1};
        ++i;
    }
    return m;
}

// The abc symbol of (m, 0) or of its transpose.
std::string abc_symbol(cmat_view<rational> m, bool transpose) {
    // The 4x4 identity gives aux its zero translation and its last row. Only the rotation block is
    // overwritten below, so the symbol carries no translation part.
    rgr::set_identity_matrix(4);
    array2<rational> aux = rgr::identity_matrix;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) aux(i, j) = m(i, j);
    ktr::fstring<256> symb;
    // Forming the symbol is for printing only, so the error flag of the group module is put back
    // afterwards. A caller sees the same err_group before and after.
    const bool keep = rgr::err_group;
    if (transpose) rgr::get_symb_op_from_mat(cmat_view<rational>(aux).transposed(), symb, "abc");
    else rgr::get_symb_op_from_mat(aux, symb, "abc");
    rgr::err_group = keep;
    return symb.trimmed();
}

void axis_line(cvec_view<rational> v) {
    std::string s = "                Axis direction in the primitive setting: [";
    for (long i = 1; i <= 3; ++i) {
        if (i > 1) s += ",";
        // Only the numerator is printed, so the components of v have to be whole numbers for the
        // printed direction to be the true one.
        s += ktr::format("(i2)", static_cast<std::int32_t>(v(i).numerator));
    }
    ktr::write_line(6, s + "]");
}

// w := pinv R p for the rotation block R of op.
void to_primitive(cmat_view<rational> pinv, const symm_oper_type& op, cmat_view<rational> p, rmat3& w) {
    // The product goes through rp, right factor first. The result is the operator's rotation
    // expressed in the basis whose vectors are the columns of p, which is why axes taken from w
    // are primitive-lattice directions and not directions of the group's own setting.
    rmat3 rp;
    ra::rational_matmul_into(cmat_view<rational>(op.mat).block(1, 3, 1, 3), p, rp);
    ra::rational_matmul_into(pinv, rp, w);
}

void set_column(mat_view<rational> m, long j, cvec_view<rational> v) {
    for (long i = 1; i <= 3; ++i) m(i, j) = v(i);
}

// The operators of one order; an empty selection is a failure of its own.
bool select_rotations(const spg_type& g, std::int32_t order, std::int32_t& nso, array2<std::int32_t>& idd) {
    // Column 1 of idd holds the position of the operator in g.op, and column 2 the sign that tells
    // a proper rotation (1) from an improper one (-1). An error raised by get_rotations is passed
    // on with its own message; only the empty list gets a message here.
    get_rotations(g.op, g.multip, order, nso, idd);
    if (err_std) return false;
    if (nso == 0) {
        set_err_std("Error in Get_Mp_Matrix. The group has no rotation of order " + std::to_string(order) +
                    " for its Laue class " + g.laue);
        return false;
    }
    return true;
}

const char* axis_name(std::int32_t order) {
    switch (order) {
    case 2: return "twofold";
    case 3: return "threefold";
    case 4: return "fourfold";
    case 6: return "sixfold";
    default: return "";
    }
}

} // namespace

// ---- the two vectors perpendicular to a principal axis --------------------------------------

void get_pseudo_standard_base(cmat_view<rational> w, cmat_view<rational> vperp, cvec_view<rational> bz,
                              vec_view<rational> bx, vec_view<rational> by) {
    // bx and by are outputs and stay as they were passed in when this returns with err_std set, so
    // the caller has to test the flag before using them. They are also not written for a rotation
    // order other than 2, 3, 4 or 6.
    err_std = false;
    const rational detw = ra::rational_simplify(ra::rational_determinant(w));
    if (!(detw == 1) && !(detw == -1)) {
        set_err_std("Error in Get_Vectors_Perpendicular_To_Rotation_Axis subroutine.  Determinant is not +-1");
        return;
    }
    // a is the proper part of w. In three dimensions a change of sign of the whole matrix changes
    // the sign of the determinant, so a matrix with determinant -1 becomes one with +1, and a
    // fourfold rotoinversion is treated as the fourfold rotation about the same axis.
    rmat3 a;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) a(i, j) = detw.numerator == 1 ? w(i, j) : -w(i, j);
    std::int32_t n = 0;
    get_rotation_order(a, n);
    if (err_std) return;
    rmat3 b;
    // The third column stays bz for the whole search. Only columns 1 and 2 are exchanged, so the
    // determinant of b measures the volume of the cell each candidate pair would give.
    set_column(b, 3, bz);
    // A twofold rotation turns a perpendicular vector v into -v, which is no second direction.
    // Both vectors therefore have to come from vperp, and the six pairs are all the ways to choose
    // two of its four columns.
    if (n == 2) {
        static constexpr int pairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
        long best = 0;
        rational mindet;
        for (long k = 0; k < 6; ++k) {
            set_column(b, 1, vperp.col(pairs[k][0]));
            set_column(b, 2, vperp.col(pairs[k][1]));
            const rational d = ra::rational_abs(ra::rational_simplify(ra::rational_determinant(b)));
            // The smallest absolute determinant wins, and on a tie the earlier pair stays. A zero
            // determinant would win as well, so the columns of vperp must be pairwise independent.
            if (k == 0 || d < mindet) {
                mindet = d;
                best = k;
            }
        }
        for (long i = 1; i <= 3; ++i) {
            bx(i) = vperp(i, pairs[best][0]);
            by(i) = vperp(i, pairs[best][1]);
        }
    } else if (n == 3 || n == 4 || n == 6) {
        // For these orders one vector is enough: its image under the rotation is also
        // perpendicular to the axis and has the same length, so each column of vperp is tried
        // together with its own image. The two vectors are then related by the principal rotation.
        long best = 1;
        rational mindet;
        rvec3 bestr;
        for (long k = 1; k <= 4; ++k) {
            const array1<rational> r = ra::rational_matmul_matvec(a, vperp.col(k));
            set_column(b, 1, vperp.col(k));
            set_column(b, 2, r);
            const rational d = ra::rational_abs(ra::rational_simplify(ra::rational_determinant(b)));
            if (k == 1 || d < mindet) {
                mindet = d;
                best = k;
                // r exists only within one pass of the loop, so the image belonging to the best
                // column is copied here. bx and by must come from the same pass, otherwise they
                // would not be vector and image.
                for (long i = 1; i <= 3; ++i) bestr(i) = r(i);
            }
        }
        for (long i = 1; i <= 3; ++i) {
            bx(i) = vperp(i, best);
            by(i) = bestr(i);
        }
    }
}

// ---- the quasi-standard basis -------------------------------------------------------------------

void get_mp_matrix(const spg_type& g, cmat_view<rational> p, mat_view<rational> mp, std::optional<bool> printd) {
    // The columns of mp are the new basis vectors in terms of the columns of p. Each branch fills
    // all three columns, then the handedness is settled once at the end. A failure can leave mp
    // partly filled, so it may be used only when err_std is false.
    err_std = false;
    const bool talk = printd.value_or(false);
    const rational detp = ra::rational_simplify(ra::rational_determinant(p));
    if (detp.numerator == 0) {
        set_err_std("Error in Get_Mp_Matrix. The matrix of the primitive basis is singular");
        return;
    }
    rmat3 pinv;
    ra::matinv_rational(p, pinv);
    if (talk) {
        ktr::write_line(6, "         => Constructing (M',0) matrix....");
        ktr::write_line(6, "            This matrix transforms the primitive basis in a basis with  vectors along "
                           "the symmetry axes of the Laue class");
        ktr::write_line(6, "            Laue Class: " + g.laue);
    }
    // laue is a view into g.laue and not a copy, so it is good only as long as g is unchanged.
    // Trimming lets blank-padded class symbols match the names below.
    const std::string_view laue = trimmed_right(g.laue);
    array2<std::int32_t> idd("idd");
    std::int32_t nso = 0;
    rmat3 w, u;
    rvec3 bx, by, bz;
    auto search_line = [&](std::string_view what) {
        if (talk) ktr::write_line(6, "            Searching for the " + std::string(what) + "...");
    };
    // The axis of w into v; false (err_std set) when w has none.
    auto axis_of = [&](const rmat3& m, rvec3& v) {
        get_rotation_axis(m, v);
        return !err_std;
    };

    if (laue == "-1") {
        // This class prescribes no axis direction, so the primitive basis is kept as it is.
        ra::rational_identity_matrix(3, mp);
    } else if (any_of(laue, {"2/m", "4/m", "-3", "-3 R", "6/m"})) {
        // The class 6/m is handled through its threefold rotation: the square of a sixfold
        // rotation is a threefold one about the same axis. The sixfold axis is therefore found
        // without a case of its own.
        const std::int32_t order = laue == "2/m" ? 2 : laue == "4/m" ? 4 : 3;
        search_line(std::string(axis_name(order)) + " axis");
        if (!select_rotations(g, order, nso, idd)) return;
        // The first operator of the list is enough, because these classes have a single axis of
        // the chosen order. Any other entry gives the same line, perhaps with the opposite sense.
        to_primitive(pinv, g.op(idd(1, 1)), p, w);
        if (!axis_of(w, bz)) return;
        if (talk) {
            axis_line(bz);
            ktr::write_line(6, "            Searching for lattice vectors perpendicular to the rotation axis.    "
                               "Building the complete basis...");
        }
        ktr::fixed_array2<rational, 3, 4> vperp;
        get_vectors_perpendicular_to_rotation_axis(w, vperp);
        if (err_std) return;
        get_pseudo_standard_base(w, vperp, bz, bx, by);
        if (err_std) return;
        set_column(mp, 1, bx);
        set_column(mp, 2, by);
        set_column(mp, 3, bz);
    } else if (laue == "4/mmm" || any_of(laue, {"-3m", "-3m R", "-3m1", "-31m", "6/mmm"})) {
        // 6/mmm shares the trigonal path for the same reason as 6/m above. The flag only selects
        // order 4 or 3 and decides whether the sign of an improper operator is removed.
        const bool tetragonal = laue == "4/mmm";
        const std::int32_t order = tetragonal ? 4 : 3;
        search_line(std::string(axis_name(order)) + " axis");
        if (!select_rotations(g, order, nso, idd)) return;
        to_primitive(pinv, g.op(idd(1, 1)), p, w);
        // The trigonal and hexagonal classes turn the twofold axis by the
        // proper threefold rotation.
        if (!tetragonal && idd(1, 2) == -1)
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) w(i, j) = -w(i, j);
        if (!axis_of(w, bz)) return;
        if (talk) axis_line(bz);
        search_line("twofold axis");
        // A group without any twofold operator has no second axis either:
        // the same failure as twofold operators all along the first axis.
        get_rotations(g.op, g.multip, 2, nso, idd);
        if (err_std) return;
        bool found = false;
        // Order 2 also covers operators about the principal axis itself: in 4/mmm the square of
        // the fourfold rotation is a twofold one along bz. Such an axis cannot serve as the first
        // basis vector, so the loop goes on until bx is not colinear with bz. An empty list leaves
        // found false.
        for (std::int32_t k = 1; k <= nso && !found; ++k) {
            to_primitive(pinv, g.op(idd(k, 1)), p, u);
            if (!axis_of(u, bx)) return;
            found = !ra::rational_colinear(bx, bz, 3);
        }
        if (!found) {
            set_err_std(tetragonal ? "Error in Get_Mprime_Matrix. Unable to find a second rotation   axis linearly "
                                     "independent from the first"
                                   : "Error in Get_Mprime_Matrix. Unable to find a second rotation  axis linearly "
                                     "independent from the first");
            return;
        }
        if (talk) axis_line(bx);
        // The second vector is the image of the twofold axis under the principal operator, so both
        // have the same length. For a tetragonal class w may be a rotoinversion, which gives the
        // opposite of the rotated vector; the call to set_right_handedness at the end comes after
        // that choice.
        const array1<rational> r = ra::rational_matmul_matvec(w, bx);
        set_column(mp, 1, bx);
        set_column(mp, 2, r);
        set_column(mp, 3, bz);
    } else if (laue == "mmm") {
        search_line("three twofold axis");
        if (!select_rotations(g, 2, nso, idd)) return;
        // k counts the distinct axes found so far and is also the number of columns of mp already
        // filled. The list can hold several operators about one axis, such as a rotation and a
        // mirror or their centring copies, so nso may be larger than three.
        long k = 0;
        for (std::int32_t s = 1; s <= nso && k < 3; ++s) {
            to_primitive(pinv, g.op(idd(s, 1)), p, w);
            if (!axis_of(w, bz)) return;
            bool known = false;
            // Only the columns up to k are compared, because the later ones have not been set yet.
            for (long c = 1; c <= k && !known; ++c) known = ra::rational_colinear(bz, mp.col(c), 3);
            if (known) continue;
            ++k;
            set_column(mp, k, bz);
            if (talk) axis_line(bz);
        }
        if (k < 3) {
            set_err_std("Error in Get_Mp_Matrix. Unable to find three independent twofold axes");
            return;
        }
    } else if (any_of(laue, {"m3", "m-3", "m3m", "m-3m"})) {
        search_line("four threefold axes");
        if (!select_rotations(g, 3, nso, idd)) return;
        ktr::fixed_array2<rational, 3, 4> cubicaxes;
        long naxes = 0;
        // all_unit stays true while each accepted axis has components of 1 or -1 only. Those are
        // the body diagonals of the basis in use.
        bool all_unit = true;
        for (std::int32_t s = 1; s <= nso; ++s) {
            to_primitive(pinv, g.op(idd(s, 1)), p, w);
            if (!axis_of(w, bz)) return;
            bool known = false;
            for (long c = 1; c <= naxes && !known; ++c)
                known = ra::rational_colinear(bz, cmat_view<rational>(cubicaxes).col(c), 3);
            if (known) continue;
            // A fifth independent axis is recorded as 5 and ends the search, since cubicaxes has
            // room for four columns. The test below then reports it as "more".
            if (naxes == 4) {
                naxes = 5; // more than four: no cubic group
                break;
            }
            ++naxes;
            set_column(cubicaxes, naxes, bz);
            if (talk) axis_line(bz);
            for (long i = 1; i <= 3; ++i)
                if (!(ra::rational_abs(bz(i)) == 1)) all_unit = false;
        }
        if (naxes != 4) {
            set_err_std("Error in Get_Mp_Matrix. A cubic group has four threefold axes, this group has " +
                        std::string(naxes > 4 ? "more" : std::to_string(naxes)));
            return;
        }
        // When the four threefold axes are already the body diagonals, the primitive basis is
        // itself the cube and M' is the identity. Otherwise the edges have to be built from the
        // axes.
        if (all_unit) {
            ra::rational_identity_matrix(3, mp);
        } else {
            const cmat_view<rational> q(cubicaxes);
            bool accepted = false;
            rmat3 pm, pminv;
            // An axis is known only up to its sign, so axis 1 is held fixed and the signs of the
            // other three are tried, eight combinations in all. For example, [1,1,1] + [1,-1,-1] =
            // [2,0,0], whose half is the edge [1,0,0], while the difference [0,2,2] gives only a
            // face diagonal.
            for (int s1 = 1; s1 >= -1 && !accepted; s1 -= 2) {
                for (int s2 = 1; s2 >= -1 && !accepted; s2 -= 2) {
                    for (int s3 = 1; s3 >= -1 && !accepted; s3 -= 2) {
                        for (long i = 1; i <= 3; ++i) {
                            mp(i, 1) = (q(i, 1) + q(i, 2) * s1) / 2;
                            mp(i, 2) = (q(i, 1) + q(i, 3) * s2) / 2;
                            mp(i, 3) = (q(i, 1) + q(i, 4) * s3) / 2;
                        }
                        // The new vectors have to be lattice vectors, so their components must be
                        // whole numbers. In a body-centred lattice the shortest vectors along the
                        // threefold axes are half diagonals: two of them add up to one edge, the
                        // division by 2 leaves half an edge, and the doubling restores it. All
                        // nine entries are doubled so that the edges stay equal.
                        if (!ra::isinteger_rational_matrix(mp))
                            for (long i = 1; i <= 3; ++i)
                                for (long j = 1; j <= 3; ++j) mp(i, j) = mp(i, j) * 2;
                        ra::rational_matmul_into(p, mp, pm);
                        // A wrong sign can put the three vectors in one plane. With the diagonals
                        // [1,1,1], [1,-1,-1], [-1,1,-1] and [-1,-1,1], the signs +, +, - give
                        // [1,0,0], [0,1,0] and [1,1,0], with determinant 0. Such a trial must be
                        // left before pm is inverted.
                        if (ra::rational_simplify(ra::rational_determinant(pm)).numerator == 0) continue;
                        ra::matinv_rational(pm, pminv);
                        bool ok = true;
                        // The trial cell is tested by writing the threefold operators in it: an
                        // axis with a component other than 1 or -1 is not a body diagonal of that
                        // cell, and the trial is rejected.
                        for (std::int32_t s = 1; s <= nso && ok; ++s) {
                            to_primitive(pminv, g.op(idd(s, 1)), pm, w);
                            if (!ra::isinteger_rational_matrix(w)) continue;
                            if (!axis_of(w, bz)) return;
                            for (long i = 1; i <= 3; ++i)
                                if (!(ra::rational_abs(bz(i)) == 1)) ok = false;
                        }
                        // Setting accepted ends all three sign loops through their conditions, so
                        // mp still holds the trial that passed.
                        accepted = ok;
                    }
                }
            }
            if (!accepted) {
                set_err_std("Error in Get_Mp_Matrix:  Unable to build a standard setting for the cubic crystal "
                            "system...");
                return;
            }
        }
    } else {
        set_err_std("Error in Get_Mp_Matrix. Unknown Laue class: \"" + g.laue + "\"");
        return;
    }
    // The branches above fix directions but not the hand of the basis, so this step has to follow
    // every one of them and precede any use of mp.
    set_right_handedness(mp);
    if (talk)
        ktr::write_line(6, "            Primitive setting --> Quasi-Standard setting transformation: " +
                               abc_symbol(mp, false));
}

// ---- correction matrices ------------------------------------------------------------------------

void get_mc_matrix(std::string_view laue_in, cmat_view<rational> mp, mat_view<rational> mc, std::optional<bool> printd) {
    // mc is written only at the end, so a failure to find the lattice type leaves it as passed in,
    // with err_std set.
    const bool talk = printd.value_or(false);
    if (talk) {
        ktr::write_line(6, "         => Constructing (Mc,0) matrix....");
        ktr::write_line(6, "            This matrix corrects (M',0) if (M',0) does not bring the system to a "
                           "standard setting");
    }
    const std::string_view laue = trimmed_right(laue_in);
    const bool tetragonal = laue == "4/m" || laue == "4/mmm";
    const bool trigonal3 = laue == "-3" || laue == "-3 R";
    const bool trigonal3m = any_of(laue, {"-3m", "-3m R", "-3m1", "-31m"});
    const bool hexagonal = laue == "6/mmm";
    // The blank letter stands for classes whose lattice type is not asked for. It matches none of
    // the letter cases below, so those classes keep the identity, apart from 2/m, which needs no
    // letter.
    ktr::fstring<1> lattyp(" ");
    if (tetragonal || trigonal3 || trigonal3m || hexagonal) {
        get_lattice_type_from_m(mp, lattyp);
        if (err_std) return;
    }
    const char l = lattyp.view()[0];
    rmat3 m = identity3();
    const rmat3 c_h = from_rows({{1, 1, 0}, {-1, 2, 0}, {0, 0, 1}});
    if (laue == "2/m") {
        // Read by columns, the new a, b and c are the old b, c and a. The twofold axis, third in
        // M', thereby becomes the second basis vector. The exchange is cyclic, so the determinant
        // is +1 and the hand is kept.
        m = from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
    } else if (tetragonal && l == 'C') {
        // The inverse gives a' = (a+b)/2, b' = (a-b)/2 and c' = -c. Its determinant is 1/2, so the
        // C-centred cell is replaced by one of half the volume, and the reversed c keeps the
        // determinant positive.
        ra::matinv_rational(from_rows({{1, 1, 0}, {1, -1, 0}, {0, 0, -1}}), m);
    } else if (tetragonal && l == 'F') {
        // Here a' = (a+b)/2 and b' = (-a+b)/2 with c unchanged, again with determinant 1/2. A
        // tetragonal F cell turns into a body-centred cell of half the volume.
        ra::matinv_rational(from_rows({{1, 1, 0}, {-1, 1, 0}, {0, 0, 1}}), m);
    } else if ((trigonal3 || trigonal3m) && l == 'S') {
        // This is a half turn about the third axis, which exchanges the obverse and reverse
        // settings of a rhombohedral lattice on hexagonal axes.
        m = from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}});
    } else if ((trigonal3m || hexagonal) && l == 'H') {
        // The matrix c_h has determinant 1*2 - 1*(-1) = 3, so its inverse has 1/3 and the cell
        // shrinks to a third of its volume: a' = (2a+b)/3 and b' = (-a+b)/3.
        ra::matinv_rational(c_h, m);
    }
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) mc(i, j) = ra::rational_simplify(m(i, j));
    if (talk)
        ktr::write_line(6, "            Quasi-standard setting --> Standard setting transformation: " +
                               abc_symbol(mc, true));
}

// ---- alternative settings -------------------------------------------------------------------------

void get_a_matrices_crys(std::string_view laue_in, rmat3_list& a, std::int32_t& n) {
    // Entries 1 to n of a are set and the others are left untouched, so a caller must not read
    // past n.
    const std::string_view laue = trimmed_right(laue_in);
    const rmat3 r1 = identity3();
    rmat3 r2, r3;
    if (laue == "2/m") {
        n = 6;
        // R2 has order 2 and R3 has order 3, and both keep the b axis up to its sign. Their
        // products give six settings that permute the three directions a, c and -(a+c) of the
        // monoclinic plane.
        r2 = from_rows({{0, 0, 1}, {0, -1, 0}, {1, 0, 0}});
        r3 = from_rows({{-1, 0, 1}, {0, 1, 0}, {-1, 0, 0}});
    } else if (laue == "mmm") {
        n = 6;
        // R2 exchanges a and b and reverses c, so its determinant stays +1; R3 is a cyclic
        // exchange of the axes. Together they give the six ways to assign the three orthorhombic
        // axes.
        r2 = from_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}});
        r3 = from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
    } else if (laue == "m-3") {
        n = 2;
        r2 = from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    } else {
        n = 1;
    }
    // The settings are the inverses of 1, R3, R3^2, R2, R2 R3, R2 R3^2.
    rmat3_list ainv;
    ainv(1) = r1;
    if (n == 2) ainv(2) = r2;
    if (n == 6) {
        rmat3 r33, r23, r233;
        ra::rational_matmul_into(r3, r3, r33);
        ra::rational_matmul_into(r2, r3, r23);
        ra::rational_matmul_into(r2, r33, r233);
        ainv(2) = r3;
        ainv(3) = r33;
        ainv(4) = r2;
        ainv(5) = r23;
        ainv(6) = r233;
    }
    // The inversion is done once for the whole list, after the products have been formed from the
    // matrices themselves.
    for (long k = 1; k <= n; ++k) ra::matinv_rational(ainv(k), a(k));
}

void get_a_matrices_shub(std::string_view laue_in, rmat3_list& a, std::int32_t& n) {
    const std::string_view laue = trimmed_right(laue_in);
    n = 1;
    a(1) = identity3();
    if (laue == "2/m") {
        n = 6;
        // These are the matrices that get_a_matrices_crys computes for this class, in the same
        // order, but written out. For example, a(2) is the inverse of R3, which equals R3 squared
        // because R3 has order 3.
        a(2) = from_rows({{0, 0, -1}, {0, 1, 0}, {1, 0, -1}});
        a(3) = from_rows({{-1, 0, 1}, {0, 1, 0}, {-1, 0, 0}});
        a(4) = from_rows({{0, 0, 1}, {0, -1, 0}, {1, 0, 0}});
        a(5) = from_rows({{-1, 0, 0}, {0, -1, 0}, {-1, 0, 1}});
        a(6) = from_rows({{1, 0, -1}, {0, -1, 0}, {0, 0, -1}});
    } else if (laue == "mmm") {
        n = 6;
        // The same six matrices as in get_a_matrices_crys, but in another order: a(2) here is a(3)
        // there, and a(6) here is a(4) there. An index into one list therefore must not be used in
        // the other.
        a(2) = from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
        a(3) = from_rows({{0, 1, 0}, {0, 0, 1}, {1, 0, 0}});
        a(4) = from_rows({{1, 0, 0}, {0, 0, -1}, {0, 1, 0}});
        a(5) = from_rows({{0, 0, -1}, {0, 1, 0}, {1, 0, 0}});
        a(6) = from_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}});
    } else if (any_of(laue, {"-3", "-3 R", "-3m", "-3m R", "-3m1", "-31m"})) {
        n = 2;
        // The half turn about c is the second setting of the trigonal classes. It is the same
        // matrix as the correction get_mc_matrix applies for the lattice letter S.
        a(2) = from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}});
    } else if (any_of(laue, {"m-3", "m3"})) {
        // The quarter turn about c: the cube axes found for a group of
        // class m-3 are those of the standard setting or turned by 90
        // degrees, and Pa-3 (with its magnetic groups) is not invariant
        // under that turn (its normaliser has no fourfold axis).
        n = 2;
        a(2) = from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    }
}

// ---- standard generators ------------------------------------------------------------------------

void get_generators(std::string_view laue_in, cvec_view<symm_oper_type> op, std::int32_t nop,
                    fixed_array1<symm_oper_type, 1, 3>& gen, std::int32_t& ngen) {
    err_std = false;
    ngen = 0;
    // All three slots are allocated before the search, including those that may stay unused. Only
    // gen(1) to gen(ngen) hold generators on return.
    for (long s = 1; s <= 3; ++s) rgr::allocate_operator(4, gen(s));
    // The count is limited to the length of the list, so a larger nop cannot lead to a read past
    // its end.
    if (nop > op.size()) nop = static_cast<std::int32_t>(op.size());
    const std::string_view laue = trimmed_right(laue_in);

    // The inversion, wherever its centre lies.
    std::int32_t inv = 0;
    for (std::int32_t i = 1; i <= nop && inv == 0; ++i) {
        const cmat_view<rational> w = cmat_view<rational>(op(i).mat).block(1, 3, 1, 3);
        bool minus_one = true;
        for (long r = 1; r <= 3 && minus_one; ++r)
            for (long c = 1; c <= 3 && minus_one; ++c) minus_one = w(r, c) == (r == c ? -1 : 0);
        if (minus_one) inv = i;
    }

    // Both lambdas below capture these by reference and fill them anew, so a list is valid only
    // until the next call of either. A false result of pick can mean "none found" or an error; the
    // caller has to look at err_std to tell them apart.
    array2<std::int32_t> idd("idd");
    std::int32_t nso = 0;
    // The first operator of the order whose axis is one of axes (and, with
    // sense, turns counter-clockwise), into slot; 0 when none.
    auto pick = [&](std::int32_t order, const std::vector<std::array<int, 3>>& axes, bool sense,
                    long slot) -> bool {
        get_rotations(op, nop, order, nso, idd);
        if (err_std) return false;
        for (std::int32_t k = 1; k <= nso; ++k) {
            const symm_oper_type& o = op(idd(k, 1));
            const cmat_view<rational> w = cmat_view<rational>(o.mat).block(1, 3, 1, 3);
            rvec3 axis;
            get_rotation_axis(w, axis);
            if (err_std) return false;
            bool on_axis = false;
            // The components are compared exactly, so [0,0,-1] or [0,0,2] would not match [0,0,1].
            // The sign and scale that get_rotation_axis gives to the axis matter here.
            for (const auto& e : axes)
                if (axis(1) == e[0] && axis(2) == e[1] && axis(3) == e[2]) on_axis = true;
            if (!on_axis) continue;
            // An axis of order 3 or higher carries a rotation and its inverse. Asking for the
            // positive sense makes the choice independent of which of the two comes first in the
            // list.
            if (sense && !positive_sense_of_rotation(w, axis)) continue;
            gen(slot) = o;
            return true;
        }
        return false;
    };
    // The first operator of the order, which the class must hold.
    auto first_of = [&](std::int32_t order) -> bool {
        get_rotations(op, nop, order, nso, idd);
        if (err_std) return false;
        if (nso == 0) {
            set_err_std("Error in Get_Generators. The group has no operator of order " + std::to_string(order));
            return false;
        }
        gen(1) = op(idd(1, 1));
        return true;
    };

    // A group with an inversion gets it as its only generator from the last step of this function.
    // Without one, the identity is used, so that the list is not empty.
    if (laue == "-1") {
        if (inv == 0) {
            if (!first_of(1)) return;
            ngen = 1;
        }
    } else if (laue == "2/m") {
        if (!first_of(2)) return;
        ngen = 1;
    } else if (laue == "mmm") {
        get_rotations(op, nop, 2, nso, idd);
        if (err_std) return;
        // One operator about [0,0,1] and one about [0,1,0], in list order:
        // two operators about one axis (a rotation and its centring copy,
        // or the rotation and the mirror of mm2) generate no orthorhombic
        // group, and would match a group of another type.
        bool have_z = false, have_y = false;
        for (std::int32_t k = 1; k <= nso && ngen < 2; ++k) {
            const symm_oper_type& o = op(idd(k, 1));
            rvec3 axis;
            get_rotation_axis(cmat_view<rational>(o.mat).block(1, 3, 1, 3), axis);
            if (err_std) {
                ngen = 0;
                return;
            }
            const bool z = axis(1) == 0 && axis(2) == 0 && axis(3) == 1;
            const bool y = axis(1) == 0 && axis(2) == 1 && axis(3) == 0;
            // The x axis is not collected, because the product of the operators about z and y
            // already gives the one about x. The flags keep a second operator about the same axis
            // out of the other slot.
            if ((z && !have_z) || (y && !have_y)) {
                gen(++ngen) = o;
                have_z = have_z || z;
                have_y = have_y || y;
            }
        }
    } else {
        std::int32_t order1 = 0, order2 = 0;
        std::vector<std::array<int, 3>> axes2;
        static constexpr std::array<int, 3> z{0, 0, 1}, x{1, 0, 0}, d110{1, 1, 0}, dm110{-1, 1, 0}, d111{1, 1, 1};
        bool cubic = false;
        if (laue == "4/m" || laue == "4/mmm") {
            order1 = 4;
            order2 = 2;
            axes2 = {x};
        } else if (any_of(laue, {"-3", "-3 R", "-3m", "-3m R", "-3m1", "-31m"})) {
            order1 = 3;
            order2 = 2;
            // Two axes are allowed because the trigonal groups come in two orientations: the
            // twofold axes of 321 include [1,1,0], those of 312 include [-1,1,0].
            axes2 = {d110, dm110};
        } else if (laue == "6/m" || laue == "6/mmm") {
            order1 = 6;
            order2 = 2;
            axes2 = {dm110};
        } else if (any_of(laue, {"m3", "m-3", "m3m", "m-3m"})) {
            cubic = true;
        } else {
            set_err_std("Error in Match_Shubnikov_Group. Unknown Laue class");
            return;
        }
        if (cubic) {
            // The classes m-3m and m-3 are told apart by the operators and not by the symbol: when
            // there is no fourfold operator about c, the twofold one along the same axis takes
            // slot 1. No sense is asked of it, since a half turn is its own inverse.
            bool p1 = pick(4, {z}, true, 1);
            if (err_std) return;
            if (!p1) {
                p1 = pick(2, {z}, false, 1);
                if (err_std) return;
            }
            if (p1) ngen = 1;
            const bool p2 = pick(3, {d111}, true, 2);
            if (err_std) {
                ngen = 0;
                return;
            }
            if (p2) ngen = 2;
        } else {
            const bool p1 = pick(order1, {z}, true, 1);
            if (err_std) return;
            if (p1) ngen = 1;
            // Groups of the classes 4/m, -3 and 6/m have no operator of order 2 about these axes.
            // The search then finds nothing without raising an error, and ngen stays at 1.
            const bool p2 = pick(order2, axes2, false, 2);
            if (err_std) {
                // The count is put back to zero on an error, so that the generator already found
                // is not taken for a complete list.
                ngen = 0;
                return;
            }
            if (p2) ngen = 2;
        }
    }
    // The inversion comes last. At most two generators precede it, so the three slots are enough.
    if (inv > 0) {
        ++ngen;
        gen(ngen) = op(inv);
    }
}

} // namespace krsl_standard_settings
