// krsl_standard_settings: rotation classes, point group, Laue class and
// lattice letters.
#include "rational/KRSL_Standard_Settings.h"

#include <vector>

#include "text_records/KRSL_Text_Records.h"

namespace krsl_standard_settings {

namespace ra = krsl_rational_arithmetic;
namespace ktr = krsl_text_records;
using ra::operator==;

// Only records the failure. Control goes back to the caller, so each failing branch must still
// return or store its fallback result itself.
void set_err_std(std::string_view message) {
    err_std = true;
    err_std_mess.assign(message);
}

namespace {

// The block holds rows and columns 1 to 3 only, so the translation part of the operator never
// enters the determinants, traces and comparisons made from it.
cmat_view<rational> rotation_block(const symm_oper_type& op) {
    return cmat_view<rational>(op.mat).block(1, 3, 1, 3);
}

// Equal rotation blocks, or (negated) a block equal to minus the other.
bool equal_rotations(cmat_view<rational> a, cmat_view<rational> b, bool negated) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (!(a(i, j) == (negated ? -b(i, j) : b(i, j)))) return false;
    return true;
}

} // namespace

// ---- rotation classes ----------------------------------------------------------------------

void get_rotation_order(cmat_view<rational> w, std::int32_t& n) {
    // Only the trace is read, so w must already be proper. The mirror diag(1, 1, -1) has trace 1
    // and would be given order 4; a caller with a rotoinversion has to pass its negative.
    err_std = false;
    const rational t = ra::rational_simplify(ra::rational_trace(w));
    if (ra::isinteger_rational_scalar(t)) {
        // After the integer test the numerator alone is the value. A proper rotation by an angle
        // phi has trace 1 + 2 cos phi: 90 degrees gives 1 and so order 4, 120 degrees gives 0 and
        // so order 3.
        switch (t.numerator) {
        case 3: n = 1; return;
        case -1: n = 2; return;
        case 0: n = 3; return;
        case 1: n = 4; return;
        case 2: n = 6; return;
        default: break;
        }
    }
    set_err_std("Error in Get_Rotation_Order. Rotation matrix is not an allowed crystallographic rotation");
}

void get_rotations(cvec_view<symm_oper_type> op, std::int32_t nops, std::int32_t n, std::int32_t& nso,
                   array2<std::int32_t>& idd) {
    err_std = false;
    nso = 0;
    if (nops > op.size()) nops = static_cast<std::int32_t>(op.size());
    idd.deallocate();
    // Sized for the case where every operator matches. Only rows 1 to nso hold results, so callers
    // must go by nso and not by the extent of idd.
    idd.allocate(1, nops < 1 ? 0 : nops, 1, 2, 0);
    // Guards the lookup in traces, which covers 1 to 6 only. It also keeps out order 5, whose
    // placeholder entry 0 is the trace of a threefold rotation and would select those instead.
    const bool known = n == 1 || n == 2 || n == 3 || n == 4 || n == 6;
    for (std::int32_t i = 1; i <= nops; ++i) {
        const cmat_view<rational> w = rotation_block(op(i));
        const rational d = ra::rational_simplify(ra::rational_determinant(w));
        if (!ra::isinteger_rational_scalar(d)) {
            set_err_std("Error in Get_Rotations. Determinant is not an integer.");
            return;
        }
        const rational t = ra::rational_simplify(ra::rational_trace(w));
        if (!ra::isinteger_rational_scalar(t)) {
            set_err_std("Error in Get_Rotations. Trace is not an integer.");
            return;
        }
        // Placed after the integrality tests, so a bad matrix is reported even when the order
        // selects nothing.
        if (!known) continue;
        // A rotoinversion is minus a proper rotation, so both signs flip together: a fourfold
        // rotation has determinant 1 and trace 1, its rotoinversion -1 and -1. A mirror, with
        // determinant -1 and trace 1, counts as order 2.
        if ((d.numerator == 1 && t.numerator == traces(n)) || (d.numerator == -1 && t.numerator == -traces(n))) {
            ++nso;
            idd(nso, 1) = i;
            idd(nso, 2) = static_cast<std::int32_t>(d.numerator);
        }
    }
}

// ---- point group ----------------------------------------------------------------------------

namespace {

// The fixed-setting symbol of the point group of the representatives (the
// rotation parts up to sign), from the counts of their rotation classes.
std::string point_group_symbol(const std::vector<symm_oper_type>& rep,
                               const ktr::fixed_array1<std::int32_t, 1, 6>& nrot, bool acentric) {
    // The order of the tests below matters, since higher systems also contain lower rotations.
    // Group 6 has two threefold and one twofold rotation, 32 has three twofold ones, and 4 has
    // one; tested later, they would be taken for trigonal, orthorhombic and monoclinic. An empty
    // result means that no symbol fits.
    const auto n = static_cast<std::int32_t>(rep.size());
    const cvec_view<symm_oper_type> reps(rep);
    array2<std::int32_t> idd("idd");
    std::int32_t nso = 0;
    // Reads the determinant of the k-th match from idd by reference, so it refers to the latest
    // get_rotations call. Check nso before using it.
    auto first_det = [&](long k) { return idd(k, 2); };
    if (nrot(3) == 8) { // cubic
        if (n == 12) return acentric ? "23" : "m-3";
        if (n == 24) {
            if (!acentric) return "m-3m";
            // The six fourfold elements are all proper in 432 and all rotoinversions in -43m, so
            // the sign of the first one decides.
            get_rotations(reps, n, 4, nso, idd);
            if (nso == 6) return first_det(1) == 1 ? "432" : "-43m";
        }
        return "";
    }
    if (nrot(6) == 2) { // hexagonal
        if (n == 6) {
            if (!acentric) return "6/m";
            get_rotations(reps, n, 6, nso, idd);
            if (nso >= 1) return first_det(1) == 1 ? "6" : "-6";
        }
        if (n == 12) {
            if (!acentric) return "6/mmm";
            get_rotations(reps, n, 6, nso, idd);
            if (nso < 1) return "";
            if (first_det(1) != 1) return "-6m2";
            // Both remaining groups have seven elements of order 2. In 622 all are proper; in 6mm
            // only the one along the main axis is, the other six being mirrors. Of the first two
            // found, at least one is therefore a mirror in 6mm, whatever the order of the list.
            get_rotations(reps, n, 2, nso, idd);
            return nso == 7 && (first_det(1) == -1 || first_det(2) == -1) ? "6mm" : "622";
        }
        return "";
    }
    if (nrot(3) == 2) { // trigonal
        if (n == 3) return acentric ? "3" : "-3";
        if (n == 6) {
            if (!acentric) return "-3m";
            // The three elements of order 2 are all twofold axes in 32 and all mirrors in 3m, so
            // one sign is enough.
            get_rotations(reps, n, 2, nso, idd);
            if (nso == 3) return first_det(1) == 1 ? "32" : "3m";
        }
        return "";
    }
    if (nrot(4) == 2) { // tetragonal
        if (n == 4) {
            if (!acentric) return "4/m";
            get_rotations(reps, n, 4, nso, idd);
            if (nso == 2) return first_det(1) == 1 ? "4" : "-4";
        }
        if (n == 8) {
            if (!acentric) return "4/mmm";
            get_rotations(reps, n, 4, nso, idd);
            if (nso != 2) return "";
            if (first_det(1) != 1) return "-4m2";
            // The same argument as for 6mm: 4mm has one proper twofold rotation and four mirrors,
            // so two entries cannot both be proper.
            get_rotations(reps, n, 2, nso, idd);
            return nso == 5 && (first_det(1) == -1 || first_det(2) == -1) ? "4mm" : "422";
        }
        return "";
    }
    if (nrot(2) == 3) { // orthorhombic
        if (!acentric) return "mmm";
        // In mm2 one of the three elements is proper and two are mirrors, so again the first two
        // entries show at least one mirror.
        get_rotations(reps, n, 2, nso, idd);
        return nso >= 2 && (first_det(1) == -1 || first_det(2) == -1) ? "mm2" : "222";
    }
    if (nrot(2) == 1) { // monoclinic
        if (!acentric) return "2/m";
        get_rotations(reps, n, 2, nso, idd);
        return nso >= 1 && first_det(1) == 1 ? "2" : "m";
    }
    return acentric ? "1" : "-1";
}

} // namespace

void identify_crystallographic_point_group(spg_type& g) {
    err_std = false;
    g.pg.clear();
    ktr::fixed_array1<std::int32_t, 1, 6> nrot;
    nrot.fill(0);
    // Inversion counts whether it comes through centred or anticentred; the group is acentric only
    // when both are 1.
    const bool acentric = g.centred == 1 && g.anticentred == 1;
    // Each rotation block recurs once for every centring and anti-translation besides the null
    // one, and again with opposite sign when there is an inversion. For C2/m, multip 8 with one
    // centring gives 8 / 2 = 4, halved to 2: the identity and the twofold rotation.
    std::int32_t nrep_max = g.multip / (g.num_lat + g.num_alat + 1);
    if (!acentric) nrep_max /= 2;
    std::vector<symm_oper_type> rep;
    rep.reserve(static_cast<std::size_t>(nrep_max > 0 ? nrep_max : 0));
    for (std::int32_t i = 1; i <= g.multip; ++i) {
        const cmat_view<rational> w = rotation_block(g.op(i));
        const rational d = ra::rational_simplify(ra::rational_determinant(w));
        if (!ra::isinteger_rational_scalar(d)) {
            set_err_std("Error in Identify_Crystallographic_Point_Group. Determinant is not an integer.");
            return;
        }
        bool known = false;
        for (const symm_oper_type& r : rep) {
            // The negated comparison can only succeed in a group with inversion, because W and -W
            // together generate -I. In an acentric group the representatives therefore keep every
            // distinct block with its own sign.
            if (equal_rotations(w, rotation_block(r), false) || equal_rotations(w, rotation_block(r), true)) {
                known = true;
                break;
            }
        }
        if (known) continue;
        if (static_cast<std::int32_t>(rep.size()) + 1 > nrep_max) {
            set_err_std("Error in Get_Crystallographic_Point_Group. nRepSymOp > numops");
            return;
        }
        // The first operator met stands for the pair W and -W. Which sign that is does not matter
        // for centrosymmetric groups, whose symbols are chosen from the counts alone.
        rep.push_back(g.op(i));
        const rational t = ra::rational_simplify(ra::rational_trace(w));
        if (!ra::isinteger_rational_scalar(t)) {
            set_err_std("Error in Get_Point_Group. Trace is not an integer.");
            return;
        }
        // Absolute values let W and -W count alike: 3 is order 1, 0 is order 3 and 2 is order 6.
        // The value 1 is shared by orders 2 and 4, and determinant times trace separates them: -1
        // for a twofold rotation or mirror, 1 for a fourfold rotation or rotoinversion.
        const std::int64_t at = t.numerator < 0 ? -t.numerator : t.numerator;
        if (at == 3) ++nrot(1);
        else if (at == 1 && d.numerator * t.numerator != 1) ++nrot(2);
        else if (at == 0) ++nrot(3);
        else if (at == 1) ++nrot(4);
        else if (at == 2) ++nrot(6);
    }
    g.pg = point_group_symbol(rep, nrot, acentric);
    if (g.pg.empty())
        set_err_std("Error in Identify_Crystallographic_Point_Group_Basic. Unable to identify point group");
}

// ---- Laue class ---------------------------------------------------------------------------------

namespace {

// The longest list has four symbols, so unused places in groups are null pointers.
struct laue_row {
    const char* laue;
    const char* groups[5];
};

// The point groups of each Laue class; the cubic classes also take the short
// symbols "m3" and "m3m" of the settings table.
constexpr laue_row laue_table[] = {
    {"-1", {"1", "-1"}},
    {"2/m", {"2", "m", "2/m"}},
    {"mmm", {"222", "mm2", "mmm"}},
    {"4/m", {"4", "-4", "4/m"}},
    {"4/mmm", {"422", "4mm", "-4m2", "4/mmm"}},
    {"-3", {"3", "-3"}},
    {"-3m", {"32", "3m", "-3m"}},
    {"6/m", {"6", "-6", "6/m"}},
    {"6/mmm", {"622", "6mm", "-6m2", "6/mmm"}},
    {"m-3", {"23", "m-3", "m3"}},
    {"m-3m", {"432", "-43m", "m-3m", "m3m"}},
};

} // namespace

void identify_laue_class(spg_type& g) {
    // An empty pg, as a failed point group identification leaves it, matches no row; the message
    // set here then replaces the earlier one.
    const std::string_view pg = ktr::trim_view(g.pg);
    for (const laue_row& row : laue_table) {
        for (const char* s : row.groups) {
            // The null test must come first, since comparing a string_view with a null pointer is
            // undefined. Each symbol stands in one row only, so the order of the rows has no
            // influence.
            if (s != nullptr && pg == s) {
                g.laue = row.laue;
                return;
            }
        }
    }
    set_err_std("Error in Identify_Laue_Class. Inconsistent crystallographic point group.");
}

// ---- lattice letters -------------------------------------------------------------------------------

namespace {

rational q(std::int64_t n, std::int64_t d) { return rational{n, d}; }

// The comparison is exact, not modulo the lattice: a component of -1/2 or 3/2 does not match 1/2.
// Vectors must be reduced to [0, 1) beforehand.
bool equal3(cvec_view<rational> v, const rational (&t)[3]) {
    return v(1) == t[0] && v(2) == t[1] && v(3) == t[2];
}

} // namespace

void get_lattice_type(std::int32_t l, cmat_view<rational> latc, text_out lattyp) {
    // The centring vectors of the conventional cells (International Tables
    // A, Table 1.2.1.2), each with its flag.
    static const rational lattice[10][3] = {
        {q(0, 1), q(1, 2), q(1, 2)}, {q(1, 2), q(0, 1), q(1, 2)}, {q(1, 2), q(1, 2), q(0, 1)},
        {q(1, 2), q(1, 2), q(1, 2)}, {q(2, 3), q(1, 3), q(1, 3)}, {q(1, 3), q(2, 3), q(2, 3)},
        {q(1, 3), q(2, 3), q(1, 3)}, {q(2, 3), q(1, 3), q(2, 3)}, {q(2, 3), q(1, 3), q(0, 1)},
        {q(1, 3), q(2, 3), q(0, 1)}};
    // Flag of each row: A B C I R R S S H H (indices into "ABCIRSH").
    static constexpr int flag_of_row[10] = {0, 1, 2, 3, 4, 4, 5, 5, 6, 6};
    static constexpr char letters[] = "ABCIRSH";
    bool flag[7] = {false, false, false, false, false, false, false};
    // A count beyond the columns given reads no further than they go.
    if (l > latc.cols()) l = static_cast<std::int32_t>(latc.cols());
    // The space components only: the centrings of a superspace group carry
    // one more per extra coordinate, and one along those alone is no
    // centring of the lattice.
    if (l >= 1 && latc.rows() < 3) {
        lattyp.assign("Z");
        set_err_std("Error in Get_Lattice_Type. Unable to identify lattice type.");
        return;
    }
    if (l >= 1) latc = latc.block(1, 3, 1, l);
    // Counts vectors, not distinct ones, so repeated centrings also use up the limit of three.
    // Three is what an F lattice needs.
    std::int32_t fractional = 0;
    for (std::int32_t i = 1; i <= l; ++i)
        if (!ra::isinteger_rational_vector(latc.col(i))) ++fractional;
    if (fractional == 0) {
        lattyp.assign("P");
        return;
    }
    if (fractional > 3) {
        lattyp.assign("Z");
        set_err_std("Error in Get_Lattice_Type. Number of centring vectors > 3.");
        return;
    }
    for (std::int32_t i = 1; i <= l; ++i) {
        const cvec_view<rational> v = latc.col(i);
        // An integral vector is a lattice vector, no centring.
        if (ra::isinteger_rational_vector(v)) continue;
        bool found = false;
        for (int r = 0; r < 10; ++r) {
            if (equal3(v, lattice[r])) {
                // Rows 5 and 6 share a flag because they are multiples of each other: twice (2/3,
                // 1/3, 1/3) is (4/3, 2/3, 2/3), which is (1/3, 2/3, 2/3) modulo the lattice.
                // Either one alone gives R; S and H work the same way.
                flag[flag_of_row[r]] = true;
                found = true;
                break;
            }
        }
        if (!found) {
            lattyp.assign("Z");
            set_err_std("Error in Get_Lattice_Type. Unable to identify lattice type.");
            return;
        }
    }
    // Two face centrings imply the third: (0, 1/2, 1/2) + (1/2, 0, 1/2) = (1/2, 1/2, 1), which is
    // the C centring. Two flags are therefore enough, and the list need not be complete.
    if (static_cast<int>(flag[0]) + static_cast<int>(flag[1]) + static_cast<int>(flag[2]) >= 2) {
        lattyp.assign("F");
        return;
    }
    char letter = 'P';
    // With several flags set, the last one in the order of letters wins.
    for (int k = 0; k < 7; ++k)
        if (flag[k]) letter = letters[k];
    lattyp.assign(std::string_view(&letter, 1));
}

void get_lattice_type_from_m(cmat_view<rational> m, text_out lattyp, std::optional<bool> verbose) {
    err_std = false;
    const bool talk = verbose.value_or(false);
    const rational detm = ra::rational_simplify(ra::rational_determinant(m));
    if (detm.numerator == 0) {
        set_err_std("Error in Get_Lattice_Type_from_M. The transformation matrix is singular");
        return;
    }
    // The columns of the inverse are the old basis vectors in the new basis. For M with rows (1,
    // -1, 0), (1, 1, 0), (0, 0, 1), det M is 2 and the first two columns are (1/2, -1/2, 0) and
    // (1/2, 1/2, 0). Both reduce to (1/2, 1/2, 0), one is kept, and the letter is C.
    rmat3 minv;
    ra::matinv_rational(m, minv);
    // n = 1 / det(M^-1) = det(M): the lattice points in the cell of M; a
    // transformation that changes the hand (det M < 0) spans the same
    // number of points, |det M|.
    const rational n = ra::rational_simplify(ra::rational_abs(ra::recip(ra::rational_determinant(minv))));
    if (!ra::isinteger_rational_scalar(n)) {
        set_err_std("Error in Get_Lattice_Type_from_M. Inverse of the determinant is not integer");
        return;
    }
    if (n.numerator < 2) {
        if (talk) ktr::write_line(6, "         => Standard lattice is primitive ");
        lattyp.assign("P");
        return;
    }
    if (talk)
        ktr::write_fmt(6, "(a,i2,a)", "         => Standard lattice is non primitive.", static_cast<int>(n.numerator),
                       " lattice points in the unit cell");
    rmat3 maux;
    // An entry stays true only if all three components of its column are integral, that is, if the
    // column is a lattice vector of the new cell. The array counts from 0, the matrix columns from
    // 1.
    bool isorigin[3] = {true, true, true};
    for (long i = 1; i <= 3; ++i) {
        for (long c = 1; c <= 3; ++c) {
            rational x = ra::rational_simplify(minv(i, c));
            if (ra::isinteger_rational_scalar(x)) {
                maux(i, c) = q(0, 1);
            } else {
                ra::rational_modulo_lat(x);
                maux(i, c) = x;
                isorigin[c - 1] = false;
            }
        }
    }
    rmat3 latc;
    std::int32_t nlat = 0;
    const cmat_view<rational> aux(maux);
    for (long c = 1; c <= 3; ++c) {
        if (isorigin[c - 1]) continue;
        bool known = false;
        // Colinear columns are dropped, so latc receives generators rather than the full list of
        // centrings.
        for (long k = 1; k <= nlat; ++k)
            if (ra::rational_colinear(aux.col(c), cmat_view<rational>(latc).col(k), 3)) known = true;
        if (known) continue;
        ++nlat;
        for (long i = 1; i <= 3; ++i) latc(i, nlat) = maux(i, c);
    }
    if (nlat == 0) {
        lattyp.assign("P");
    } else {
        get_lattice_type(nlat, latc, lattyp);
    }
    // err_std was cleared on entry, so here it tells whether get_lattice_type failed.
    if (talk && !err_std) {
        ktr::write_line(6, "            Lattice type: " + lattyp.str());
    }
}

void get_magnetic_lattice_type(spg_type& g) {
    // get_lattice_type does not clear the flag, and the test after it would otherwise stop on an
    // error left by an earlier call.
    err_std = false;
    std::string lat = "P";
    if (g.num_lat >= 1) {
        ktr::fstring<1> letter;
        get_lattice_type(g.num_lat, cmat_view<rational>(g.lat_tr).block(1, 3, 1, g.num_lat), letter);
        lat = letter.str();
    }
    // Stored before the error test, so a failed lattice leaves "Z " and a group without
    // anti-translations is already complete, for example "C ".
    g.shu_lat = lat + " ";
    if (err_std || g.num_alat == 0) return;
    static const rational alattice[9][3] = {
        {q(1, 2), q(0, 1), q(0, 1)}, {q(0, 1), q(1, 2), q(0, 1)}, {q(0, 1), q(0, 1), q(1, 2)},
        {q(0, 1), q(1, 2), q(1, 2)}, {q(1, 2), q(0, 1), q(1, 2)}, {q(1, 2), q(1, 2), q(0, 1)},
        {q(1, 2), q(1, 2), q(1, 2)}, {q(2, 3), q(1, 3), q(5, 6)}, {q(1, 3), q(2, 3), q(1, 6)}};
    // Flags: a b c A B C I r (row 9 sets r as row 8 does).
    enum { fa, fb, fc, fA, fB, fC, fI, fr };
    // The last two rows are the R centrings plus (0, 0, 1/2): (2/3, 1/3, 1/3) becomes (2/3, 1/3,
    // 5/6), and (1/3, 2/3, 2/3) becomes (1/3, 2/3, 1/6) modulo the lattice.
    static constexpr int flag_of_row[9] = {fa, fb, fc, fA, fB, fC, fI, fr, fr};
    bool f[8] = {false, false, false, false, false, false, false, false};
    char second = ' ';
    const cmat_view<rational> alat(g.alat_tr);
    for (std::int32_t k = 1; k <= g.num_alat; ++k) {
        bool found = false;
        for (int r = 0; r < 9; ++r) {
            if (equal3(alat.col(k), alattice[r])) {
                f[flag_of_row[r]] = true;
                found = true;
                break;
            }
        }
        if (!found) {
            // Any letter other than a blank skips the choice by lattice below, so one unknown
            // vector decides the result.
            second = 'Z';
            break;
        }
    }
    if (second == ' ') {
        // Preset, so that a combination the lattice has no letter for ends as Z with an error.
        second = 'Z';
        switch (lat[0]) {
        case 'P':
            // The difference of two anti-translations is an ordinary translation, which in a
            // primitive lattice must be integral. Two distinct ones therefore contradict the
            // letter P.
            if (g.num_alat > 1) {
                g.shu_lat = lat + "Z";
                set_err_std("Error in Get_Magnetic_Lattice_Type. Primitive lattice with more than one anti-translation.");
                return;
            }
            if (f[fa]) second = 'a';
            else if (f[fb]) second = 'b';
            else if (f[fc]) second = 'c';
            else if (f[fA]) second = 'A';
            else if (f[fB]) second = 'B';
            else if (f[fC]) second = 'C';
            else if (f[fI]) second = 'I';
            break;
        case 'A':
            if (f[fa] || f[fI]) second = 'a';
            else if (f[fb] || f[fc]) second = 'b';
            else if (f[fB] || f[fC]) second = 'B';
            break;
        case 'C':
            // Adding (1/2, 1/2, 0) pairs a with b, c with I, and A with B.
            if (f[fa] || f[fb]) second = 'a';
            else if (f[fc] || f[fI]) second = 'c';
            else if (f[fA] || f[fB]) second = 'A';
            break;
        case 'F':
            if (f[fa] || f[fb] || f[fc] || f[fI]) second = 'S';
            break;
        case 'I':
            // Adding (1/2, 1/2, 1/2) turns (1/2, 0, 0) into (0, 1/2, 1/2), so a pairs with A, and
            // likewise b with B and c with C.
            if (f[fa] || f[fA]) second = 'a';
            else if (f[fb] || f[fB]) second = 'b';
            else if (f[fc] || f[fC]) second = 'c';
            break;
        case 'R':
            // Either (0, 0, 1/2) or its sum with an R centring identifies this lattice.
            if (f[fc] || f[fr]) second = 'I';
            break;
        // Lattices B, S and H come here and keep Z.
        default: break;
        }
    }
    g.shu_lat = lat + std::string(1, second);
    if (second == 'Z') set_err_std("Error in Get_Magnetic_Lattice_Type. Unable to identify lattice type.");
}

} // namespace krsl_standard_settings
