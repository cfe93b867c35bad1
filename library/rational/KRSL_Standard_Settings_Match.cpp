// krsl_standard_settings: the origin shift between two generator lists,
// the matching of a group against the standard space groups of the
// settings table and against the magnetic-group database, and the three
// entries of the identification of a standard setting.
//
// The origin shift solves (W_i - I) x = t_std,i - t_grp,i modulo the
// lattice for all generators at once.  In a basis of the lattice the
// rotations are integral, and the integer Smith normal form D = L A R of
// the stacked matrix A (L, R unimodular) turns the congruence into the
// diagonal one D y = L b modulo integers, x = R y; a unimodular L maps
// lattice vectors onto lattice vectors, so no solution is lost (Cohen, A
// Course in Computational Algebraic Number Theory, 1993, section 2.4.4).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "math/KRSL_Math_General.h"
#include "rational/KRSL_Standard_Settings.h"
#include "rational/KRSL_Standard_Settings_Text.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_standard_settings {

namespace ra = krsl_rational_arithmetic;
namespace rgr = krsl_rational_groups;
namespace ktr = krsl_text_records;
namespace mag = krsl_magnetic_groups;
namespace cs = krsl_crystallographic_symmetry;
namespace st = krsl_symmetry_tables;
using ra::operator==;

using detail::any_of;
using detail::one;
using detail::trimmed_right;
using detail::zero;

namespace {

// The 4 x 4 matrix (t 0; 0 1) and its inverse.
void augmented(cmat_view<rational> t, array2<rational>& c, array2<rational>& cinv) {
    c.deallocate();
    c.allocate(1, 4, 1, 4, zero);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) c(i, j) = t(i, j);
    c(4, 4) = one;
    cinv.deallocate();
    cinv.allocate(1, 4, 1, 4, zero);
    ra::matinv_rational(c, cinv);
}

// cinv (W t; 0 1) c for the 4 x 4 matrix of an operator of order 4.
array2<rational> transformed(cmat_view<rational> cinv, cmat_view<rational> w, cmat_view<rational> c) {
    return ra::rational_matmul_matmat(cinv, ra::rational_matmul_matmat(w, c));
}

// The abc symbol of the transformation t with the origin shift s (the
// transpose of t written, so that component i is column i of t).
std::string transformation_symbol(cmat_view<rational> t, cvec_view<rational> s) {
    array2<rational> x("x", 1, 4, 1, 4, zero);
    for (long i = 1; i <= 3; ++i) {
        for (long j = 1; j <= 3; ++j) x(i, j) = t(j, i);
        x(i, 4) = s(i);
    }
    x(4, 4) = one;
    ktr::fstring<256> symb;
    const bool keep = rgr::err_group;
    rgr::get_symb_op_from_mat(x, symb, "abc");
    rgr::err_group = keep;
    return symb.trimmed();
}

bool same_rotation(const symm_oper_type& a, const symm_oper_type& b) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (!(a.mat(i, j) == b.mat(i, j))) return false;
    return true;
}

} // namespace

// ---- origin shift -----------------------------------------------------------------------------

void get_origin_shift(cvec_view<symm_oper_type> gen_grp, cvec_view<symm_oper_type> gen_std, std::int32_t ngen,
                      cmat_view<rational> p, vec_view<rational> shift, bool& shift_found) {
    shift_found = false;
    if (ngen < 1 || ngen > gen_grp.size() || ngen > gen_std.size()) return;
    if (ra::rational_simplify(ra::rational_determinant(p)).numerator == 0) return;
    rmat3 pinv;
    ra::matinv_rational(p, pinv);
    const long nrow = 3L * ngen;
    array2<int> a("origin shift A", 1, nrow, 1, 3, 0);
    array1<rational> b("origin shift b", 1, nrow, zero);
    rmat3 wp, w;
    rvec3 tg, ts;
    for (std::int32_t g = 1; g <= ngen; ++g) {
        const symm_oper_type& os = gen_std(g);
        const symm_oper_type& og = gen_grp(g);
        // W' = p^-1 W p, t' = p^-1 t: the operators in the basis p.
        ra::rational_matmul_into(cmat_view<rational>(os.mat).block(1, 3, 1, 3), p, wp);
        ra::rational_matmul_into(pinv, wp, w);
        if (!ra::isinteger_rational_matrix(w)) return; // the lattice of p is not invariant
        for (long i = 1; i <= 3; ++i) {
            tg(i) = og.mat(i, 4);
            ts(i) = os.mat(i, 4);
        }
        const array1<rational> tgp = ra::rational_matmul_matvec(pinv, tg);
        const array1<rational> tsp = ra::rational_matmul_matvec(pinv, ts);
        for (long j = 1; j <= 3; ++j) {
            const long r = 3L * (g - 1) + j;
            for (long k = 1; k <= 3; ++k) {
                const rational e = ra::rational_simplify(w(j, k) - (j == k ? 1 : 0));
                a(r, k) = static_cast<int>(e.numerator);
            }
            b(r) = tsp(j) - tgp(j);
        }
    }
    array2<int> d("origin shift D", 1, nrow, 1, 3, 0), l("origin shift L", 1, nrow, 1, nrow, 0),
        rr("origin shift R", 1, 3, 1, 3, 0);
    const bool keep = krsl_math_general::err_mathgen;
    krsl_math_general::err_mathgen = false;
    krsl_math_general::smithnormalform(a, d, l, rr);
    const bool failed = krsl_math_general::err_mathgen;
    krsl_math_general::err_mathgen = keep;
    if (failed) return;
    // b := L b.
    array1<rational> lb("origin shift Lb", 1, nrow, zero);
    for (long i = 1; i <= nrow; ++i) {
        rational s = zero;
        for (long k = 1; k <= nrow; ++k)
            if (l(i, k) != 0) s = s + b(k) * static_cast<std::int64_t>(l(i, k));
        lb(i) = ra::rational_simplify(s);
    }
    rvec3 y;
    for (long i = 1; i <= 3; ++i) {
        if (d(i, i) == 0) {
            if (!ra::isinteger_rational_scalar(lb(i))) return;
            y(i) = zero;
        } else {
            y(i) = lb(i) / static_cast<std::int64_t>(d(i, i));
        }
    }
    for (long i = 4; i <= nrow; ++i)
        if (!ra::isinteger_rational_scalar(lb(i))) return;
    rvec3 x;
    for (long i = 1; i <= 3; ++i) {
        rational s = zero;
        for (long k = 1; k <= 3; ++k) s = s + y(k) * static_cast<std::int64_t>(rr(i, k));
        x(i) = s;
    }
    const array1<rational> px = ra::rational_matmul_matvec(p, x);
    for (long i = 1; i <= 3; ++i) shift(i) = ra::rational_simplify(px(i));
    shift_found = true;
}

// ---- the standard symbol of a number, and the reduction of a vector ------------------------------

void get_hm_standard(std::int32_t numspg, text_out symbol) {
    if (numspg < 1 || numspg > 230) {
        ktr::write_line(6, "Error in Get_HM_Standard subroutine: numSpg out of range");
        return;
    }
    st::set_spgr_info();
    for (long k = 1; k <= st::num_spgr_info; ++k) {
        if (st::spgr_info(k).number != numspg) continue;
        long row = k;
        if (st::spgr_info(k).hm_symbol.view().find(':') != std::string_view::npos && k < st::num_spgr_info) row = k + 1;
        symbol.assign(st::spgr_info(row).hm_symbol.view());
        return;
    }
}

void pbc(vec_view<rational> v) {
    for (long i = 1; i <= v.size(); ++i) {
        const rational x = v(i);
        if (x.denominator == 0) continue;
        const std::int64_t t = x.numerator / x.denominator;
        if (x > 1) v(i) = x - t;
        else if (x < 0) v(i) = x - t + 1;
    }
}

// ---- matching against the standard space groups ------------------------------------------------

namespace {

// A standard space group as the matching uses it: its counts, lattice
// letter, centrosymmetry and Laue class, its operators as rational
// matrices, and (made on first use) its generators and a primitive basis
// of its lattice.  The 230 groups are built once per process from the
// settings table, on first use; the matching reads them for every group
// it identifies.
struct standard_candidate {
    bool built = false, prepared = false, have_target = false;
    std::int32_t numspg = 0, numops = 0, centred = 0, multiplicity = 0, num_lat = 0;
    std::string lattice_letter, hm_symbol, laue;
    array1<symm_oper_type> ops{"candidate operators"};
    array2<rational> lattice{"candidate centrings"}; // 3 x (num_lat - 1), the null vector left out
    fixed_array1<symm_oper_type, 1, 3> gen_std;
    std::int32_t ngen = 0;
    rmat3 p_target;
};

standard_candidate& candidate_of(std::int32_t number) {
    static std::vector<standard_candidate> cache(231);
    standard_candidate& c = cache.at(static_cast<std::size_t>(number));
    if (c.built) return c;
    ktr::fstring<12> sgstring;
    get_hm_standard(number, sgstring);
    cs::space_group_type sg;
    cs::set_spacegroup(sgstring.view(), sg);
    c.numspg = sg.numspg;
    c.numops = sg.numops;
    c.centred = sg.centred;
    c.multiplicity = sg.multiplicity;
    c.num_lat = sg.num_lat;
    c.lattice_letter = std::string(sg.lattice_letter.view());
    c.hm_symbol = std::string(sg.hm_symbol.view());
    c.laue = std::string(sg.laue.view());
    rgr::set_identity_matrix(4);
    c.ops.allocate(1, sg.multiplicity);
    for (std::int32_t j = 1; j <= sg.multiplicity; ++j) {
        c.ops(j).mat = rgr::identity_matrix;
        for (long r = 1; r <= 3; ++r) {
            for (long q = 1; q <= 3; ++q) c.ops(j).mat(r, q) = rational{sg.operators(j).rot(r, q), 1};
            c.ops(j).mat(r, 4) = ra::assign_rational_real_sp(sg.operators(j).tr(r));
        }
    }
    const std::int32_t nl = sg.num_lat - 1;
    c.lattice.allocate(1, 3, 1, nl < 0 ? 0 : nl, zero);
    for (std::int32_t j = 1; j <= nl; ++j)
        for (long r = 1; r <= 3; ++r) c.lattice(r, j) = ra::assign_rational_real_sp(sg.lattice_vectors(r, j + 1));
    c.built = true;
    return c;
}

} // namespace

void match_crystallographic_space_group(spg_type& g, cmat_view<rational> p, cmat_view<rational> m,
                                        const rmat3_list& a, std::int32_t n, std::optional<bool> printd) {
    const bool talk = printd.value_or(false);
    const std::string_view laue = trimmed_right(g.laue);
    std::int32_t first = 1, last = 0;
    std::string system;
    if (laue == "-1") { first = 1; last = 2; system = "triclinic"; }
    else if (laue == "2/m") { first = 3; last = 15; system = "monoclinic"; }
    else if (laue == "mmm") { first = 16; last = 74; system = "orthorhombic"; }
    else if (laue == "4/m" || laue == "4/mmm") { first = 75; last = 142; system = "tetragonal"; }
    else if (any_of(laue, {"-3", "-3 R", "-3m", "-3m R", "-3m1", "-31m"})) { first = 143; last = 167; system = "trigonal"; }
    else if (laue == "6/m" || laue == "6/mmm") { first = 168; last = 194; system = "hexagonal"; }
    else if (any_of(laue, {"m3", "m-3", "m3m", "m-3m"})) { first = 195; last = 230; system = "cubic"; }
    if (talk && !system.empty())
        ktr::write_line(6, "         => Matching representation against standard crystallographic " + system +
                               " space groups...");
    if (n > a.size()) n = static_cast<std::int32_t>(a.size());
    if (n < 0) n = 0;

    // The settings: T(k) = p m A(k), and g written in each.
    const std::int32_t h = g.multip / (g.num_lat + g.num_alat + 1);
    array1<spg_type> copies("setting copies", 1, n);
    array1<rmat3> t("setting transformations", 1, n);
    for (std::int32_t k = 1; k <= n; ++k) {
        spg_type& c = copies(k);
        c = g;
        if (c.centred == 1) c.centred = c.anticentred;
        c.numops = c.centred == 1 ? h : h / 2;
        rmat3 ma;
        ra::rational_matmul_into(m, a(k), ma);
        ra::rational_matmul_into(p, ma, t(k));
        array2<rational> ck("C"), cinv("Cinv");
        augmented(t(k), ck, cinv);
        const long d = g.d;
        for (std::int32_t j = 1; j <= g.multip; ++j) {
            array2<rational> w("W", 1, 4, 1, 4, zero);
            for (long r = 1; r <= 3; ++r) {
                for (long q = 1; q <= 3; ++q) w(r, q) = g.op(j).mat(r, q);
                w(r, 4) = g.op(j).mat(r, d);
            }
            w(4, 4) = one;
            const array2<rational> wt = transformed(cinv, w, ck);
            for (long r = 1; r <= 3; ++r) {
                for (long q = 1; q <= 3; ++q) c.op(j).mat(r, q) = wt(r, q);
                c.op(j).mat(r, d) = wt(r, 4);
            }
        }
        const cmat_view<rational> ci = cmat_view<rational>(cinv).block(1, 3, 1, 3);
        auto move_translations = [&](const array2<rational>& from, array2<rational>& to, std::int32_t count) {
            for (std::int32_t j = 1; j <= count; ++j) {
                rvec3 v;
                for (long r = 1; r <= 3; ++r) v(r) = from(r, j);
                array1<rational> tv = ra::rational_matmul_matvec(ci, v);
                pbc(tv);
                for (long r = 1; r <= 3; ++r) to(r, j) = tv(r);
            }
        };
        move_translations(g.lat_tr, c.lat_tr, g.num_lat);
        move_translations(g.alat_tr, c.alat_tr, g.num_alat);
        ktr::fstring<1> letter(c.spg_lat.view());
        get_lattice_type_from_m(ma, letter);
        if (err_std) letter = "Z"; // no lattice letter: no candidate will match this setting
        c.spg_lat = letter;
    }
    err_std = false;

    for (std::int32_t s = first; s <= last; ++s) {
        standard_candidate& cand = candidate_of(s);
        for (std::int32_t k = 1; k <= n; ++k) {
            spg_type& c = copies(k);
            if (cand.numops != c.numops || cand.lattice_letter != c.spg_lat.view() ||
                (cand.centred == 1) != (c.centred == 1))
                continue;
            if (!cand.prepared) {
                rgr::set_identity_matrix(4);
                get_generators(cand.laue, cand.ops, cand.multiplicity, cand.gen_std, cand.ngen);
                if (err_std) return;
                cand.prepared = true;
            }
            const std::int32_t ngen = cand.ngen;
            const fixed_array1<symm_oper_type, 1, 3>& gen_std = cand.gen_std;
            fixed_array1<symm_oper_type, 1, 3> gen_grp;
            std::int32_t matched = 0;
            for (std::int32_t i = 1; i <= ngen; ++i) {
                for (std::int32_t j = 1; j <= c.multip; ++j) {
                    if (same_rotation(c.op(j), gen_std(i))) {
                        gen_grp(++matched) = c.op(j);
                        break;
                    }
                }
                if (matched < i) break;
            }
            if (matched < ngen) continue;
            if (talk)
                ktr::write_no_advance(6, "            Trying to match space group " + cand.hm_symbol +
                                             "setting " + ktr::format("(i2)", k));
            if (!cand.have_target) {
                spg_type prim;
                prim.multip = cand.multiplicity;
                prim.num_lat = cand.num_lat - 1;
                prim.num_alat = 0;
                prim.lat_tr = cand.lattice;
                prim.op.allocate(1, cand.multiplicity);
                for (std::int32_t j = 1; j <= cand.multiplicity; ++j) {
                    prim.op(j).mat.allocate(1, 3, 1, 3, zero);
                    for (long r = 1; r <= 3; ++r)
                        for (long q = 1; q <= 3; ++q) prim.op(j).mat(r, q) = cand.ops(j).mat(r, q);
                }
                get_p_matrix(prim, cand.p_target);
                if (err_std) return;
                cand.have_target = true;
            }
            const rmat3& p_target = cand.p_target;
            rvec3 origshift;
            bool found = false;
            get_origin_shift(gen_grp, gen_std, ngen, p_target, origshift, found);
            if (!found) {
                if (talk) ktr::write_line(6, "        Failed");
                continue;
            }
            if (talk) ktr::write_line(6, "        Done!");
            const array1<rational> sh = ra::rational_matmul_matvec(t(k), origshift);
            const std::string symb = transformation_symbol(t(k), sh);
            if (talk) ktr::write_line(6, "            Original setting --> Standard crystallographic setting: " + symb);
            g.numspg = cand.numspg;
            g.spg_symb = cand.hm_symbol;
            g.to_std_spg = symb;
            return;
        }
    }
    set_err_std("Unable to indentify the space group");
}

// ---- matching against the magnetic-group database -----------------------------------------------

namespace {

// The database, loaded when no complete one is in place; false when it
// cannot be read whole: the reader's message is written to standard output
// as one record, as the callers have always shown it, and is also the
// message of err_std, so that the failure is not taken for a success.
bool magnetic_database_ready() {
    if (!mag::database_loaded) mag::read_magnetic_data();
    if (mag::database_loaded) return true;
    const std::string why = mag::err_magg ? std::string(mag::err_magg_mess.trimmed())
                                          : std::string("The magnetic-group database could not be read whole");
    ktr::write_line(6, why);
    set_err_std(why);
    return false;
}

// Whether the operators of grp, with point-operator numbers point_op and
// their origin moved by x ((W, w) -> (W, w + (W - I) x)), are the operators
// of database group nb modulo its lattice: each equals one of them in
// rotation, time inversion and translation up to a lattice vector, and
// every one is met.  Agreeing generators do not prove it alone: generators
// that miss part of the group (two about one axis) agree with the
// generators of groups of other types.
bool same_operators_as_database(const spg_type& grp, cvec_view<std::int32_t> point_op, cvec_view<rational> x,
                                int nb) {
    const int nops = mag::setting_block(mag::msg_setting::bns, nb).operator_count;
    if (grp.multip / (grp.num_lat + 1) != nops) return false;
    // The centring vectors of the database lattice (its first three
    // vectors are the unit vectors).
    const int nl = std::max(0, mag::lattice_bns_vectors_count(nb) - 3);
    array2<rational> lattr("database centrings", 1, 3, 1, std::max(1, nl), zero);
    for (int j = 1; j <= nl; ++j)
        for (long i = 1; i <= 3; ++i)
            lattr(i, j) = rational{mag::lattice_bns_vectors(j + 3, nb)(i), mag::lattice_bns_vectors_denom(j + 3, nb)};
    std::vector<bool> met(static_cast<std::size_t>(nops) + 1, false);
    rvec3 d;
    for (std::int32_t o = 1; o <= grp.multip; ++o) {
        const symm_oper_type& op = grp.op(o);
        bool found = false;
        for (int j = 1; j <= nops && !found; ++j) {
            if (mag::ops_bns_point_op(j, nb) != point_op(o) || mag::ops_bns_timeinv(j, nb) != op.time_inv) continue;
            const auto& tr = mag::ops_bns_trans(j, nb);
            const int den = mag::ops_bns_trans_denom(j, nb);
            for (long i = 1; i <= 3; ++i) {
                rational w = op.mat(i, 4) - rational{tr(i), den};
                for (long k = 1; k <= 3; ++k) w = w + (op.mat(i, k) - (i == k ? 1 : 0)) * x(k);
                d(i) = ra::rational_simplify(w);
            }
            if (rgr::is_lattice_vec(d, lattr, nl)) {
                found = true;
                met[static_cast<std::size_t>(j)] = true;
            }
        }
        if (!found) return false;
    }
    for (int j = 1; j <= nops; ++j)
        if (!met[static_cast<std::size_t>(j)]) return false;
    return true;
}

// Whether the lattice of g, carried into the basis t (columns the new
// vectors in the basis of g), is the lattice of database group nb: the
// unit vectors and the centrings of g are vectors of the database lattice,
// and both have the same number of points per cell.  A basis of the wrong
// volume gives operators that agree with the database's modulo its lattice
// and yet a group of another type (a subgroup of the same class).
bool same_lattice_as_database(const spg_type& g, cmat_view<rational> t, int nb) {
    const rational det = ra::rational_abs(ra::rational_simplify(ra::rational_determinant(t)));
    const int ndb = mag::lattice_bns_vectors_count(nb) - 2; // lattice points per cell
    if (!(ra::rational_simplify(det * (g.num_lat + 1)) == ndb)) return false;
    const int nl = std::max(0, ndb - 1);
    array2<rational> lattr("database centrings", 1, 3, 1, std::max(1, nl), zero);
    for (int j = 1; j <= nl; ++j)
        for (long i = 1; i <= 3; ++i)
            lattr(i, j) = rational{mag::lattice_bns_vectors(j + 3, nb)(i), mag::lattice_bns_vectors_denom(j + 3, nb)};
    rmat3 tinv;
    ra::matinv_rational(t, tinv);
    rvec3 v;
    for (std::int32_t k = 0; k <= 3 + g.num_lat - 1; ++k) {
        // k = 0, 1, 2: the unit vectors; then the centrings.
        for (long i = 1; i <= 3; ++i) v(i) = k < 3 ? (i == k + 1 ? one : zero) : g.lat_tr(i, k - 2);
        const array1<rational> w = ra::rational_matmul_matvec(tinv, v);
        for (long i = 1; i <= 3; ++i) v(i) = ra::rational_simplify(w(i));
        if (!rgr::is_lattice_vec(v, lattr, nl)) return false;
    }
    return true;
}

} // namespace

void match_shubnikov_group(spg_type& g, cmat_view<rational> p, cmat_view<rational> m, std::optional<bool> printd) {
    const bool talk = printd.value_or(false);
    if (g.d != 4) {
        set_err_std("Error in Match_Shubnikov_Group. Group dimension different from 4.");
        return;
    }
    if (!magnetic_database_ready()) return;
    const std::string_view laue = trimmed_right(g.laue);
    int first = 0, last = -1;
    std::string system;
    if (laue == "-1") { first = 1; last = 7; system = "triclinic"; }
    else if (laue == "2/m") { first = 8; last = 98; system = "monoclinic"; }
    else if (laue == "mmm") { first = 99; last = 660; system = "orthorhombic"; }
    else if (laue == "4/m" || laue == "4/mmm") { first = 661; last = 1230; system = "tetragonal"; }
    else if (any_of(laue, {"-3", "-3 R", "-3m", "-3m R", "-3m1", "-31m"})) { first = 1231; last = 1338; system = "trigonal"; }
    else if (laue == "6/m" || laue == "6/mmm") { first = 1339; last = 1502; system = "hexagonal"; }
    else if (any_of(laue, {"m3", "m-3", "m3m", "m-3m"})) { first = 1503; last = 1651; system = "cubic"; }
    else {
        set_err_std("Error in Match_Shubnikov_Group. Unknown Laue class");
        return;
    }
    if (talk)
        ktr::write_line(6, "         => Matching representation against standard " + system + " magnetic groups...");
    const bool hex = mag::uses_hexagonal_table(first);
    const int ntable = hex ? mag::num_hex_point_ops : mag::num_point_ops;
    array1<rmat3> table("point-operator table", 1, ntable);
    for (int i = 1; i <= ntable; ++i) {
        const auto& pm = hex ? mag::point_op_hex_matrix(i) : mag::point_op_matrix(i);
        for (long r = 1; r <= 3; ++r)
            for (long c = 1; c <= 3; ++c) table(i)(r, c) = rational{pm(r, c), 1};
    }
    rmat3_list a;
    std::int32_t na = 0;
    get_a_matrices_shub(g.laue, a, na);
    rmat3 caux;
    ra::rational_matmul_into(p, m, caux);
    // A triclinic group with an anti-translation: no generator carries it,
    // so the basis is chosen to give it the standard form (0, 0, 1/2) of the
    // tables (P_S1, P_S-1): its third vector is twice the anti-translation
    // (modulo the lattice), the other two unit vectors completing a basis of
    // determinant 1.
    if (laue == "-1" && g.num_alat > 0) {
        rmat3 cinv;
        ra::matinv_rational(caux, cinv);
        rvec3 at;
        for (long i = 1; i <= 3; ++i) at(i) = g.alat_tr(i, 1);
        array1<rational> ap = ra::rational_matmul_matvec(cinv, at);
        // The parity vector of 2a (a half-vector modulo the lattice).
        int par[3] = {0, 0, 0};
        bool half = true;
        for (long i = 1; i <= 3; ++i) {
            const rational x = ra::rational_simplify(ap(i) * 2);
            if (!ra::isinteger_rational_scalar(x)) half = false;
            else par[i - 1] = static_cast<int>(((x.numerator % 2) + 2) % 2);
        }
        int k = -1;
        for (int i = 0; i < 3; ++i)
            if (par[i] == 1 && k < 0) k = i;
        if (half && k >= 0) {
            int e1 = k == 0 ? 1 : 0, e2 = k == 2 ? 1 : 2;
            rmat3 u;
            for (long i = 1; i <= 3; ++i) {
                u(i, 1) = rational{i - 1 == e1 ? 1 : 0, 1};
                u(i, 2) = rational{i - 1 == e2 ? 1 : 0, 1};
                u(i, 3) = rational{par[i - 1], 1};
            }
            set_right_handedness(u);
            a(1) = u;
        }
    }

    struct setting {
        bool valid = true;
        rmat3 t;
        spg_type grp;
        array1<std::int32_t> point_op{"point-operator numbers"}; // sized by the group of the setting
        fixed_array1<symm_oper_type, 1, 3> gen;
        std::int32_t ngen = 0;
        fixed_array1<std::int32_t, 1, 3> pos{0, 0, 0};
        rmat3 pk;
    };
    array1<setting> sets("magnetic settings", 1, na);
    array1<ktr::fstring<80>> symbols("symbols", 1, g.multip);
    for (std::int32_t k = 1; k <= na; ++k) {
        setting& s = sets(k);
        ra::rational_matmul_into(caux, a(k), s.t);
        array2<rational> ck("C"), cinv("Cinv");
        augmented(s.t, ck, cinv);
        for (std::int32_t j = 1; j <= g.multip; ++j) {
            const array2<rational> w = transformed(cinv, g.op(j).mat, ck);
            rgr::get_symb_op_from_mat(w, symbols(j), "xyz", g.op(j).time_inv);
        }
        rgr::group_constructor_gen(symbols, s.grp, "xyz");
        if (rgr::err_group) {
            s.valid = false;
            continue;
        }
        s.grp.laue = g.laue;
        s.grp.pg = g.pg;
        s.point_op.allocate(1, s.grp.multip, 0);
        for (std::int32_t j = 1; j <= s.grp.multip; ++j) {
            for (int i = 1; i <= ntable && s.point_op(j) == 0; ++i) {
                bool eq = true;
                for (long r = 1; r <= 3 && eq; ++r)
                    for (long c = 1; c <= 3 && eq; ++c) eq = s.grp.op(j).mat(r, c) == table(i)(r, c);
                if (eq) s.point_op(j) = i;
            }
            if (s.point_op(j) == 0) {
                set_err_std("Error in Magnetic_Space_Group_Matching.  A symmetry operation of the group cannot be "
                            "matched against tabulated symmetry operations");
                return;
            }
        }
    }
    for (std::int32_t k = 1; k <= na; ++k) {
        setting& s = sets(k);
        if (!s.valid) continue;
        get_magnetic_lattice_type(s.grp);
        if (laue == "-1" && s.grp.shu_lat.view()[1] != ' ') s.grp.shu_lat = std::string(1, s.grp.shu_lat.view()[0]) + "S";
        get_generators(s.grp.laue, s.grp.op, s.grp.multip, s.gen, s.ngen);
        if (err_std) {
            // A setting whose generators cannot be chosen matches nothing.
            s.valid = false;
            err_std = false;
            continue;
        }
        for (std::int32_t q = 1; q <= s.ngen; ++q) {
            for (std::int32_t j = 1; j <= s.grp.multip; ++j)
                if (rgr::equal_symm_oper(s.grp.op(j), s.gen(q))) s.pos(q) = j;
            if (s.pos(q) == 0) {
                set_err_std("Error in Match_Shubnikov_Group. Generator cannot be mapped.");
                return;
            }
        }
    }
    for (std::int32_t k = 1; k <= na; ++k) {
        setting& s = sets(k);
        if (!s.valid) continue;
        get_p_matrix(s.grp, s.pk);
        if (err_std) {
            s.valid = false;
            err_std = false;
        }
    }

    const std::int32_t count = g.multip / (g.num_lat + 1);
    for (int nb = first; nb <= last; ++nb) {
        const int nops = mag::setting_block(mag::msg_setting::bns, nb).operator_count;
        if (mag::magtype(nb) != g.mag_type || nops != count) continue;
        const std::string_view label = mag::spacegroup_label_bns(nb).view();
        std::string maglat(2, ' ');
        maglat[0] = label[0];
        if (label.size() > 2 && label[1] == '_') maglat[1] = label[2];
        for (std::int32_t k = 1; k <= na; ++k) {
            setting& s = sets(k);
            if (!s.valid || s.grp.shu_lat.view() != maglat) continue;
            fixed_array1<symm_oper_type, 1, 3> gen_std;
            std::int32_t matched = 0;
            for (std::int32_t q = 1; q <= s.ngen; ++q) {
                const int pnum = s.point_op(s.pos(q));
                for (int j = 1; j <= nops; ++j) {
                    if (mag::ops_bns_point_op(j, nb) != pnum || mag::ops_bns_timeinv(j, nb) != s.gen(q).time_inv)
                        continue;
                    gen_std(q) = s.gen(q);
                    const auto& tr = mag::ops_bns_trans(j, nb);
                    const int den = mag::ops_bns_trans_denom(j, nb);
                    for (long r = 1; r <= 3; ++r) gen_std(q).mat(r, 4) = ra::rational_simplify(rational{tr(r), den});
                    ++matched;
                    break;
                }
                if (matched < q) break;
            }
            if (matched < s.ngen) continue;
            if (talk)
                ktr::write_no_advance(6, "            Trying to match magnetic space group " +
                                             std::string(trimmed_right(label)) + ", setting " + ktr::format("(i1)", k));
            rvec3 origshift;
            bool found = false;
            get_origin_shift(s.gen, gen_std, s.ngen, s.pk, origshift, found);
            if (found)
                found = same_lattice_as_database(g, s.t, nb) && same_operators_as_database(s.grp, s.point_op, origshift, nb);
            if (!found) {
                if (talk) ktr::write_line(6, "        Failed");
                continue;
            }
            if (talk) ktr::write_line(6, "        Done!");
            const array1<rational> sh = ra::rational_matmul_matvec(s.t, origshift);
            const std::string symb = transformation_symbol(s.t, sh);
            if (talk) ktr::write_line(6, "            Original setting --> Standard magnetic setting: " + symb);
            g.shu_symb = std::string(label);
            g.numshu = nb;
            g.to_std_shu = symb;
            return;
        }
    }
    set_err_std("Unable to indentify the magnetic group");
}

// ---- the identification entries ---------------------------------------------------------------------

void identify_group(spg_type& g, std::optional<bool> printd) {
    if (g.d <= 3) {
        set_err_std("Error in Identify_Group. Group dimension < 4.");
        return;
    }
    if (g.d > 4) {
        set_err_std("Error in Identify_Group. Superspace groups not implemented yet");
        return;
    }
    err_std = false;
    identify_shubnikov_group(g, printd);
}

namespace {

// The primitive basis P and the product M = M' Mc of the quasi-standard
// basis and its correction, with the lattice letter of M checked; false
// (err_std set) when a step fails.
bool standard_basis(spg_type& g, bool include_alat, rmat3& pm, rmat3& mm, std::optional<bool> printd) {
    rmat3 mp, mc;
    get_p_matrix(g, pm, include_alat, printd);
    if (err_std) return false;
    get_mp_matrix(g, pm, mp, printd);
    if (err_std) return false;
    get_mc_matrix(g.laue, mp, mc, printd);
    if (err_std) return false;
    ra::rational_matmul_into(mp, mc, mm);
    ktr::fstring<1> lattyp;
    get_lattice_type_from_m(mm, lattyp);
    return !err_std;
}

} // namespace

void identify_crystallographic_space_group(spg_type& g, std::optional<bool> printd) {
    err_std = false;
    if (g.d != 4) {
        set_err_std("Error in Identify_Crystallographic_Space_Group. Group dimension different from 4.");
        return;
    }
    if (trimmed_right(g.laue).empty()) {
        set_err_std("Error in Identify_Crystallographic_Space_Group. The Laue class of the group is not set");
        return;
    }
    rmat3 pm, mm;
    // Anti-translations count as lattice translations: the space group of
    // the operators without their time inversion.
    if (!standard_basis(g, true, pm, mm, printd)) return;
    rmat3_list a;
    std::int32_t na = 0;
    get_a_matrices_crys(g.laue, a, na);
    match_crystallographic_space_group(g, pm, mm, a, na, printd);
}

void identify_shubnikov_group(spg_type& g, std::optional<bool> printd) {
    err_std = false;
    if (g.d != 4) {
        set_err_std("Error in Match_Shubnikov_Group. Group dimension different from 4.");
        return;
    }
    if (!magnetic_database_ready()) return;
    identify_crystallographic_point_group(g);
    if (err_std) return;
    identify_laue_class(g);
    if (err_std) return;
    rmat3 pm, mm;
    if (!standard_basis(g, false, pm, mm, printd)) return;
    match_shubnikov_group(g, pm, mm, printd);
}

} // namespace krsl_standard_settings
