// krsl_crystallographic_symmetry: groups in other settings.  A change of
// basis and origin (x' = S^-1 (x - o), the columns of S the new basis
// vectors in the old ones) takes an operator (R, t) to (S^-1 R S,
// S^-1 (t + (R - I) o)) and the lattice to the old lattice translations and
// unit vectors seen in the new basis, completed to a group.  Here: the text
// of a change of setting, a group written out in any setting
// (ns_space_group_type) with a symbol in the manner of a Hall symbol, the
// settings of the tables of representations (Miller-Love, Kovalev,
// Bradley-Cracknell, Zak), the group built from the transformed operators
// that are acceptable generators, the setting change of a magnetic group,
// and the copy of a group of any setting into a space_group_type.
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {

using krsl_math_3d::matmul;
using krsl_math_3d::matvec;
using krsl_math_3d::transpose;
using krsl_string_utilities::pack_string;
using krsl_text_records::adjustl;
using krsl_text_records::padded;
using krsl_text_records::trim;

namespace {

// This tolerance is compared with single components and also with sums of three components. It has
// to stay far below the smallest real translation, or a true centring vector would count as zero.
constexpr float null_tolerance = 0.0002f;

// A vector reduced into [0, 1), a component that rounding leaves just
// below 1 taken as 0.
vec3_sp reduced(const vec3_sp& v) {
    vec3_sp r;
    for (long i = 1; i <= 3; ++i) {
        // The limit is 1 - 0.0002, so 0.99995 becomes 0 while 0.9997 stays. Without this step a
        // translation that is zero up to rounding would look like a separate vector in the
        // comparisons of the callers.
        r(i) = krsl_math_general::modulo_lat(v(i));
        if (r(i) > 1.0f - null_tolerance) r(i) = 0.0f;
    }
    return r;
}

// This is a test for zero only on reduced vectors, whose components are not negative. For others,
// such as (1/2,-1/2,0), the terms cancel and abs_sum has to be used.
float component_sum(const vec3_sp& v) { return v(1) + v(2) + v(3); }
float abs_sum(const vec3_sp& v) { return std::fabs(v(1)) + std::fabs(v(2)) + std::fabs(v(3)); }

mat3_sp as_real(const mat3_i& m) {
    mat3_sp r;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) r(i, j) = static_cast<float>(m(i, j));
    return r;
}

mat3_i rounded(const mat3_sp& m) {
    mat3_i r;
    // Rounding to the nearest integer matters because products with an inverse matrix leave values
    // such as 0.99999, which a plain cast would turn into 0.
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) r(i, j) = static_cast<int>(std::lround(m(i, j)));
    return r;
}

// An absent kind counts as not IT, and so does a mixed spelling such as "It". Blanks around the
// word are ignored.
bool is_kind_it(const std::optional<std::string_view>& kind) {
    return kind && (trim(adjustl(*kind)) == "IT" || trim(adjustl(*kind)) == "it");
}

// The matrix whose columns are the new basis vectors.
mat3_sp basis_columns(const mat3_sp& matrix, const std::optional<std::string_view>& kind) {
    // Without the kind IT the rows of the matrix are the new basis vectors, and the transposition
    // brings them into columns. Code that uses S must take it from here and not from the matrix
    // argument.
    return is_kind_it(kind) ? matrix : transpose(matrix);
}

// (S^-1 R S, S^-1 (t + (R - I) o)), the translation not reduced.
void transformed(const mat3_sp& s, const mat3_sp& s_inv, const mat3_sp& r, const vec3_sp& t, const vec3_sp& o, mat3_sp& r_new,
                 vec3_sp& t_new) {
    // The result r_new is written before r is used again in the next step, so the two must be
    // different objects.
    r_new = matmul(s_inv, matmul(r, s));
    vec3_sp u = matvec(r, o);
    // This is t + R o - o. For an inversion at the old origin, S the unit matrix and o =
    // (1/4,0,0), it gives -1/4 - 1/4 = -1/2 along x, an inversion whose centre is no longer at the
    // new origin.
    for (long i = 1; i <= 3; ++i) u(i) = t(i) + u(i) - o(i);
    t_new = matvec(s_inv, u);
}

// The centring translations of a new cell: the old centring translations
// (columns 2..n_old of old) and the old unit vectors seen in the new basis,
// and for a cell det times larger the images of the points of the new cell
// (i, j, k) = 0..det-1 that are new, until det - 1 of them are found.  The
// list holds at most its columns.
int new_centring(const mat3_sp& s_inv, cmat_view<float> old, int n_old, int det, array2<float>& list) {
    // The list is allocated anew at full capacity and filled with zeros, so the columns behind the
    // returned count are zero and earlier contents are lost.
    list.allocate(1, 3, 1, max_lattice_points, 0.0f);
    int k = 0;
    auto keep = [&](const vec3_sp& u) {
        // Vectors beyond the capacity are dropped without an error.
        if (k >= max_lattice_points) return;
        ++k;
        for (long i = 1; i <= 3; ++i) list(i, k) = u(i);
    };
    // Column 1 of the old list is the zero translation and is skipped. A centring vector that
    // becomes integral in the new basis is now a plain lattice translation and is not kept.
    for (long l = 2; l <= n_old; ++l) {
        const vec3_sp u = reduced(matvec(s_inv, vec3_sp{old(1, l), old(2, l), old(3, l)}));
        if (component_sum(u) >= null_tolerance) keep(u);
    }
    // Column j of S^-1 is the old unit vector j in the new basis. For c' = 2c the third column is
    // (0,0,1/2) and is kept, while the first two are integral and drop out.
    for (long j = 1; j <= 3; ++j) {
        const vec3_sp u = reduced(vec3_sp{s_inv(1, j), s_inv(2, j), s_inv(3, j)});
        if (component_sum(u) >= null_tolerance) keep(u);
    }
    if (det > 1) {
        // A cell det times larger holds det - 1 further lattice points at most, so the search
        // stops once that many are added. For c' = 2c the only image is (0,0,1/2), which is known
        // already, and all the loops run out with nothing added.
        const int target = k + det - 1;
        for (int i = 0; i < det && k < target; ++i)
            for (int j = 0; j < det && k < target; ++j)
                for (int l = 0; l < det && k < target; ++l) {
                    if (i == 0 && j == 0 && l == 0) continue;
                    const vec3_sp u = reduced(
                        matvec(s_inv, vec3_sp{static_cast<float>(i), static_cast<float>(j), static_cast<float>(l)}));
                    if (component_sum(u) < null_tolerance) continue;
                    bool known = false;
                    // Plain differences are enough for this comparison, because both vectors have
                    // passed reduced() and components near 1 have become 0. This is the only
                    // duplicate test here; the two loops above keep vectors unchecked.
                    for (long c = 1; c <= k && !known; ++c)
                        known = std::fabs(u(1) - list(1, c)) + std::fabs(u(2) - list(2, c)) + std::fabs(u(3) - list(3, c)) <
                                null_tolerance;
                    if (!known) keep(u);
                }
    }
    return k;
}

// The letter of the completed centring list(:, 1..k) of a new cell.  A list
// that is no conventional lattice is named P by the completion, which would
// drop its translations (a cell doubled along c would lose half of its
// operators): such a list is the non-conventional lattice Z.
std::string named_lattice(int& k, array2<float>& list) {
    std::string letter(1, ' ');
    // Both k and the list are passed to be changed: afterwards they describe the completed
    // lattice, and callers must go on with these values and not with those of new_centring.
    get_centring_vectors(k, list, letter);
    if (letter == "P" && k > 0) letter = "Z";
    return letter;
}

} // namespace

// ---- text of a change of setting ----------------------------------------------------------

void get_setting_info(const mat3_sp& matrix, const vec3_sp& origin, text_out setting, std::optional<std::string_view> kind) {
    // The text is made from rows, one new basis vector to a row, so a matrix of kind IT with its
    // vectors in columns is transposed first. This is the opposite case to basis_columns.
    const mat3_sp rows = is_kind_it(kind) ? transpose(matrix) : matrix;
    std::string xyz(80, ' ');
    // A zero translation keeps the text to its linear terms; the origin is written separately at
    // the end.
    get_symsymbr(rows, vec3_sp{0.0f, 0.0f, 0.0f}, xyz);
    std::string t = trim(xyz);
    // The first and last commas cut the triplet into three parts. From "x+y,-x+y,z" comes "a'=x+y,
    // b'=-x+y, c'=z", which the loop below turns into "a'=a+b, b'=-a+b, c'=c".
    const std::size_t first = t.find(','), last = t.rfind(',');
    if (first != std::string::npos && last != first) {
        t = "a'=" + t.substr(0, first + 1) + " b'=" + t.substr(first + 1, last - first) + " c'=" + t.substr(last + 1);
    } else {
        t = "a'=" + t;
    }
    // The letters are exchanged after the labels are in place. That does no harm, as the labels
    // hold none of x, y, z, but it must come before the origin text is joined on.
    for (char& c : t) {
        if (c == 'x') c = 'a';
        else if (c == 'y') c = 'b';
        else if (c == 'z') c = 'c';
    }
    setting.assign(trim(t) + " " + " -> Origin: " + krsl_string_utilities::frac_trans_2dig(origin));
}

// ---- groups in any setting ------------------------------------------------------------------

void get_gensymb_from_gener(ctext_array_view texts, int count, text_out symbol) {
    constexpr int max_store = 24;
    // The count is cut to the texts really there, so a caller may pass a count larger than the
    // array.
    if (count > texts.size()) count = static_cast<int>(texts.size());
    std::string sym, centre_text;
    char letter = 'P';
    bool lattice_found = false;
    if (count >= 1) {
        const std::string_view first = texts.get(1);
        // The symbols with a minus sign are tried first, since "-I" also contains "I" and would
        // otherwise lose its inversion. Operator triplets in small letters match none of them, and
        // then the first text is read as an operator.
        for (const char* l : {"-I", "-A", "-B", "-C", "-R", "-F", "-Z", "-P"})
            if (!lattice_found && first.find(l) != std::string_view::npos) {
                sym = l;
                letter = l[1];
                lattice_found = true;
            }
        for (const char* l : {"I", "A", "B", "C", "R", "F", "P", "Z"})
            if (!lattice_found && first.find(l) != std::string_view::npos) {
                sym = l;
                letter = l[0];
                lattice_found = true;
            }
    }
    // The operators: the texts after the lattice symbol, at most max_store.
    fixed_array1<mat3_i, 1, max_store> rot;
    fixed_array1<vec3_sp, 1, max_store> tr;
    int n = 0;
    // A lattice symbol takes up text 1, so operators start at 2 in that case. Texts beyond the
    // 24th operator are ignored.
    for (long k = lattice_found ? 2 : 1; k <= count && n < max_store; ++k) {
        ++n;
        read_xsym(texts.get(k), 1, rot(n), &tr(n), false);
    }
    const mat3_i unit{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const mat3_i minus_unit{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    mat3_i zero;
    // A zero rotation, which no operator can have, marks an entry already used for the lattice or
    // the inversion. The loop that writes the pieces passes over such entries.
    zero.fill(0);
    if (!lattice_found) {
        // Pure translations give the centring vectors.
        array2<float> centring("centring", 1, 3, 1, max_lattice_points, 0.0f);
        int nc = 0;
        for (long k = 1; k <= n; ++k) {
            // Identity rotations are taken out whether or not they have a translation; only a
            // translation that is not zero enters the centring list. With a lattice symbol given
            // this block is not entered.
            if (rot(k) != unit) continue;
            if (abs_sum(tr(k)) >= null_tolerance && nc < max_lattice_points) {
                ++nc;
                for (long i = 1; i <= 3; ++i) centring(i, nc) = tr(k)(i);
            }
            rot(k) = zero;
        }
        // Without centring vectors the letter stays P, its starting value.
        if (nc > 0) {
            std::string l(1, ' ');
            get_centring_vectors(nc, centring, l);
            letter = l[0];
        }
    }
    bool inversion = false;
    // The loop ends at the first inversion, and only that one is turned into a sign or a centre.
    for (long k = 1; k <= n && !inversion; ++k) {
        if (rot(k) != minus_unit) continue;
        inversion = true;
        rot(k) = zero;
        // An inversion at the origin is written as a minus sign before the letter, replacing the
        // symbol collected so far.
        if (abs_sum(tr(k)) < null_tolerance) {
            sym = std::string("-") + letter;
        } else {
            // The centre lies at half the translation of the inversion: -x+1/2,-y,-z has its
            // centre at (1/4,0,0). The text waits in centre_text, because it belongs at the end of
            // the symbol.
            centre_text = "-1" + krsl_string_utilities::frac_trans_2dig(vec3_sp{0.5f * tr(k)(1), 0.5f * tr(k)(2), 0.5f * tr(k)(3)});
            if (!lattice_found) sym = std::string(1, letter);
        }
    }
    if (!inversion && !lattice_found) sym = std::string(1, letter);
    for (long k = 1; k <= n; ++k) {
        if (rot(k) == zero) continue;
        std::string s(80, ' ');
        // The symbol text is cut down in one of three ways below: an empty one is replaced by the
        // rotation order and "[]", one with a bracket keeps its screw or glide part, and a plain
        // one keeps its first word.
        symmetry_symbol_str(rot(k), tr(k), s);
        s = trim(adjustl(s));
        std::string piece;
        if (s.empty()) {
            piece = trim(adjustl(krsl_text_records::format("(i2)", axes_rotation(rot(k))))) + "[]";
        } else if (s.find(')') != std::string::npos) {
            // The piece ends at the first closing bracket, so the location of the axis or plane
            // behind it is dropped. The plus sign of a rotation sense becomes a blank before the
            // packing.
            piece = s.substr(0, s.find(')') + 1);
            const std::size_t plus = piece.find('+');
            if (plus != std::string::npos) piece[plus] = ' ';
            piece = pack_string(piece);
        } else {
            // For "4+ 0,0,z" the first word is "4+" and the piece "4"; a minus sign stays, so "4-"
            // is kept whole. A symbol without a blank is taken entirely.
            piece = s.substr(0, s.find(' '));
            const std::size_t plus = piece.find('+');
            if (plus != std::string::npos) piece.erase(plus, 1);
        }
        sym = trim(sym) + " " + piece;
    }
    symbol.assign(trim(trim(sym) + " " + trim(centre_text)));
}

// The new group is put together in a fixed order: lattice, reduced operators, inversion, then the
// copies by inversion and by centring, and at last the texts made from them. On an error it
// returns with err_symm set and new_group filled only in part.
void setting_change_nonconv(const mat3_sp& matrix, const vec3_sp& origin, const space_group_type& group,
                            ns_space_group_type& new_group, std::optional<std::string_view> kind) {
    new_group = ns_space_group_type{};
    init_err_symm();
    std::string setting(180, ' ');
    get_setting_info(matrix, origin, setting, kind);
    const std::string old_symbol = trim(pack_string(group.hm_symbol.view()));
    const mat3_sp s = basis_columns(matrix, kind);
    const mat3_sp unit{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    // The test looks at the matrix and not at the origin, so a pure origin shift keeps the old
    // Hermann-Mauguin symbol further down.
    const bool identity = krsl_math_general::equal_matrix_r(s, unit, 3);
    const float det = krsl_math_3d::determ_a_r(matrix);
    setting = trim(setting) + " det: " + krsl_text_records::format("(f6.2)", det);
    mat3_sp s_inv;
    int code = 0;
    krsl_math_3d::matrix_inverse(s, s_inv, code);
    if (code != 0) {
        set_err_symm("Inversion Matrix Failed on: Setting_Change_NonConv");
        return;
    }

    // The new lattice.
    array2<float> list{"centring"};
    // A cell smaller than the old one, such as the primitive cell of an F lattice with det 0.25,
    // gives a value of 1 or less. Then new_centring skips its search for further points.
    const int n_det = static_cast<int>(std::lround(det));
    int k = new_centring(s_inv, group.lattice_vectors, group.num_lat, n_det, list);
    const std::string letter = named_lattice(k, list);
    if (err_symm) return;
    // The call to latsym leaves the lattice in the shared values nlat, inlat and ltr, which the
    // rest of this function reads. Nothing that sets them again may be called before the operators
    // are complete.
    latsym(letter, k, list);
    new_group.lattice_letter = letter;
    // The first character of the old symbol is kept and the new letter added, so "mP" with the new
    // letter C becomes "mC".
    new_group.lattice_symbol = std::string(1, group.lattice_symbol.view()[0]) + letter;

    // The reduced set: one operator for each new rotation.
    fixed_array1<ns_sym_oper_type, 1, max_group_operators> ops;
    int m = 0;
    for (long i = 1; i <= group.numops && i <= group.multiplicity && m < max_group_operators; ++i) {
        ns_sym_oper_type o;
        // The first operator is the identity. A change of basis leaves it as it is, so it is
        // copied without going through the rounding of the transformation.
        if (i == 1) {
            o.rot = as_real(group.operators(1).rot);
            o.tr = group.operators(1).tr;
        } else {
            vec3_sp t;
            mat3_sp r;
            transformed(s, s_inv, as_real(group.operators(i).rot), group.operators(i).tr, origin, r, t);
            o.rot = r;
            o.tr = reduced(t);
        }
        bool known = false;
        // Rotations alone are compared. An operator that differs from a kept one only by its
        // translation is dropped here, as the centring copies are made anew from the list of the
        // new lattice.
        for (long j = 1; j <= m && !known; ++j) known = krsl_math_general::equal_matrix_r(ops(j).rot, o.rot, 3);
        if (!known) ops(++m) = o;
    }
    new_group.centred = group.centred;
    new_group.centre_coord = group.centre_coord;
    // The operator right behind the reduced set is taken as the inversion, which relies on the old
    // group being stored in that order. The bound keeps the access inside the stored operators.
    if (group.centred != 1 && group.numops + 1 <= group.multiplicity) {
        const sym_oper_type& inv = group.operators(group.numops + 1);
        mat3_sp r;
        vec3_sp t;
        transformed(s, s_inv, as_real(inv.rot), inv.tr, origin, r, t);
        t = reduced(t);
        // With the origin moved by (1/4,0,0) in an unchanged cell, an inversion at the old origin
        // gets the translation 1/2 along x. The group then has code 0 and its centre at (1/4,0,0).
        if (abs_sum(t) > 0.0006f) {
            new_group.centred = 0;
            new_group.centre_coord = vec3_sp{0.5f * t(1), 0.5f * t(2), 0.5f * t(3)};
        } else {
            new_group.centred = 2;
            new_group.centre_coord.fill(0.0f);
        }
    }
    const int f = new_group.centred == 1 ? 1 : 2;
    // The product is formed as a long and checked before anything is allocated. A cubic F group
    // with 24 rotations and a centre gives 4 * 24 * 2 = 192, which still fits.
    const long total = static_cast<long>(nlat) * m * f;
    if (total > max_group_operators) {
        set_err_symm(" The group in the new setting has more operators than a group holds (192)");
        return;
    }
    new_group.multiplicity = static_cast<int>(total);
    new_group.numops = m;
    new_group.operators.allocate(1, new_group.multiplicity);
    new_group.op_symbols.allocate(1, new_group.multiplicity);
    // The list is laid out in blocks: 1..m the reduced set, m+1..2m its products with the
    // inversion if there is one, then the same block again for each further centring vector. The
    // loops below and other functions count on this order.
    for (long j = 1; j <= m; ++j) new_group.operators(j) = ops(j);
    new_group.num_lat = nlat;
    new_group.lattice_vectors.allocate(1, 3, 1, nlat);
    for (long l = 1; l <= nlat; ++l)
        for (long i = 1; i <= 3; ++i) new_group.lattice_vectors(i, l) = ltr(i, l);
    new_group.crystal_system = group.crystal_system.view();
    new_group.setting_type = std::string_view(setting).substr(0, 90);
    // The index is checked because the table latt is read from 1 to 8 here; another value leaves
    // the text empty.
    new_group.bravais = inlat >= 1 && inlat <= 8 ? krsl_symmetry_tables::latt(inlat).view() : std::string_view();
    new_group.centrosymmetry = new_group.centred == 1
                                   ? std::string("Acentric")
                                   : "Centric, -1 at " + krsl_string_utilities::frac_trans_2dig(new_group.centre_coord);
    new_group.num_generators = group.num_generators;
    new_group.pg = group.pg.view();
    new_group.laue = group.laue.view();
    new_group.numspg = group.numspg;
    // An inversion at c takes (R, t) to (-R, 2c - t). With c = (1/4,0,0) and t = (0,0,1/2) the sum
    // is (1/2,0,-1/2), reduced to (1/2,0,1/2).
    if (f == 2)
        for (long j = 1; j <= m; ++j) {
            ns_sym_oper_type& o = new_group.operators(m + j);
            for (long a = 1; a <= 3; ++a)
                for (long b = 1; b <= 3; ++b) o.rot(a, b) = -ops(j).rot(a, b);
            o.tr = reduced(vec3_sp{2.0f * new_group.centre_coord(1) - ops(j).tr(1), 2.0f * new_group.centre_coord(2) - ops(j).tr(2),
                                   2.0f * new_group.centre_coord(3) - ops(j).tr(3)});
        }
    // The first f * m operators must be complete before this loop, which copies them. With m = 4
    // and f = 2, the vector l = 2 fills the places 9 to 16. Vector 1 is the zero translation,
    // whose block already exists.
    for (long l = 2; l <= nlat; ++l)
        for (long j = 1; j <= f * m; ++j) {
            ns_sym_oper_type& o = new_group.operators((l - 1) * f * m + j);
            o.rot = new_group.operators(j).rot;
            o.tr = reduced(vec3_sp{new_group.operators(j).tr(1) + ltr(1, l), new_group.operators(j).tr(2) + ltr(2, l),
                                   new_group.operators(j).tr(3) + ltr(3, l)});
        }
    for (long j = 1; j <= new_group.multiplicity; ++j)
        get_symsymbr(new_group.operators(j).rot, new_group.operators(j).tr, new_group.op_symbols(j));

    new_group.hall_symbol = "From:" + group.hall_symbol.trimmed();
    // A group in an unchanged basis keeps its symbol. Otherwise "From:" is put in front, with
    // blanks packed out for a group without a number and the symbol as stored for the rest.
    if (identity) new_group.hm_symbol = old_symbol;
    else if (group.numspg == 0) new_group.hm_symbol = "From:" + old_symbol;
    else new_group.hm_symbol = "From:" + group.hm_symbol.trimmed();

    // The generator symbol: the lattice, the inversion, one or two operators.
    fixed_array1<fstring<80>, 1, 4> gen;
    int ng = 0;
    const std::string lat(new_group.lattice_letter.view());
    // For a centre away from the origin the inversion goes in as an operator text, from which
    // get_gensymb_from_gener works out the centre. At the origin a minus sign before the letter is
    // enough.
    if (new_group.centred == 0) {
        gen(++ng) = lat;
        gen(++ng) = new_group.op_symbols(m + 1).view();
    } else {
        gen(++ng) = new_group.centred == 1 ? lat : "-" + lat;
    }
    // A group of a single operator has no operator 2 to name.
    if (new_group.multiplicity >= 2) gen(++ng) = new_group.op_symbols(2).view();
    // This makes four texts at most, the size of gen: lattice, inversion and two operators. A
    // reduced set of two or three rotations is generated by operator 2 alone.
    if (m >= 4) gen(++ng) = new_group.op_symbols(3).view();
    get_gensymb_from_gener(gen, ng, new_group.ghall_symbol);
}

// The field that changes its kind is the rotation, real in the source and integral in the target.
// The texts are copied and not worked out again, so they stay those of the source.
void copy_ns_spg_to_spg(const ns_space_group_type& source, space_group_type& target) {
    target = space_group_type{};
    init_err_symm();
    target.numspg = source.numspg;
    target.hm_symbol = source.hm_symbol.view();
    target.hall_symbol = source.hall_symbol.view();
    target.ghall_symbol = source.ghall_symbol.view();
    target.crystal_system = source.crystal_system.view();
    target.laue = source.laue.view();
    target.pg = source.pg.view();
    target.setting_choice = source.setting_choice.view();
    target.setting_type = source.setting_type.view();
    target.lattice_letter = source.lattice_letter.view();
    target.lattice_symbol = source.lattice_symbol.view();
    target.num_lat = source.num_lat;
    // The arrays of a record that was never filled may be unallocated. Their size is then taken as
    // 0 and not asked for.
    const long n = source.lattice_vectors.allocated() ? source.lattice_vectors.size(2) : 0;
    target.lattice_vectors.allocate(1, 3, 1, n);
    for (long l = 1; l <= n; ++l)
        for (long i = 1; i <= 3; ++i) target.lattice_vectors(i, l) = source.lattice_vectors(i, l);
    target.bravais = source.bravais.view();
    target.centrosymmetry = source.centrosymmetry.view();
    target.centred = source.centred;
    target.centre_coord = source.centre_coord;
    target.numops = source.numops;
    target.multiplicity = source.multiplicity;
    target.num_generators = source.num_generators;
    const long m = source.multiplicity > 0 ? source.multiplicity : 0;
    // The arrays may be shorter than the multiplicity says. Operators and texts beyond their end
    // keep the starting values of the target.
    const long have = source.operators.allocated() ? source.operators.size() : 0;
    const long texts = source.op_symbols.allocated() ? source.op_symbols.size() : 0;
    target.op_symbols.allocate(1, m);
    target.operators.allocate(1, m);
    for (long k = 1; k <= m; ++k) {
        if (k <= texts) target.op_symbols(k) = source.op_symbols(k).view();
        if (k <= have) {
            // Rounding is exact only for integral rotations. A fractional element cannot be held
            // by the target: 0.5 would become 1.
            target.operators(k).rot = rounded(source.operators(k).rot);
            target.operators(k).tr = source.operators(k).tr;
        }
    }
}

// ---- settings of the tables of representations -----------------------------------------------

namespace {

// An operator as a 4 x 4 matrix, its translation in 1/24 brought into 0..23.
using mat4 = fixed_array2<double, 4, 4>;

mat4 augmented(const mat3_sp& r, const vec3_sp& t) {
    mat4 m;
    m.fill(0.0);
    for (long i = 1; i <= 3; ++i) {
        for (long j = 1; j <= 3; ++j) m(i, j) = r(i, j);
        const long k = std::lround(24.0f * t(i));
        // Adding 48 and then 24 gives a result from 0 to 23 for negative numbers too. For -1/4, k
        // = -6 and 42 % 24 = 18, that is 3/4.
        m(i, 4) = static_cast<double>(((k + 48) % 24 + 24) % 24);
    }
    m(4, 4) = 1.0;
    return m;
}

// The product a b applies b first and then a. Its translation column is the rotation of a applied
// to that of b plus the translation of a, so it stays in 1/24 when both factors use that unit, but
// it is not reduced again.
mat4 product(const mat4& a, const mat4& b) {
    mat4 c;
    for (long i = 1; i <= 4; ++i)
        for (long j = 1; j <= 4; ++j) {
            double s = 0.0;
            for (long k = 1; k <= 4; ++k) s += a(i, k) * b(k, j);
            c(i, j) = s;
        }
    return c;
}

// The augmented matrix with translations in 1/24 of an operator given in
// 1/24 units (the rotation block acts on plain coordinates, the translation
// column is in 1/24).
mat4 unit4() {
    mat4 m;
    m.fill(0.0);
    for (long i = 1; i <= 4; ++i) m(i, i) = 1.0;
    return m;
}

} // namespace

// The operators of the group are changed in place. The change goes from the first setting to IT
// and from there to the second, as the table holds a single text from IT to each other setting.
// Early returns leave the operators as they were.
void setting_change_conv(std::string_view from_code, std::string_view to_code, space_group_type& group, text_out transf,
                         text_out inverse) {
    init_err_symm();
    // The table has to be set up before its row for the group is read below.
    krsl_symmetry_tables::set_system_equiv();
    transf.assign("");
    inverse.assign("");
    // Two characters are used, shifted to the left and turned into capitals, so " ml" is read as
    // "ML". Padding first makes the cut valid for shorter codes.
    const std::string a = krsl_string_utilities::u_case(padded(adjustl(from_code), 2).substr(0, 2));
    const std::string b = krsl_string_utilities::u_case(padded(adjustl(to_code), 2).substr(0, 2));
    if (trim(a).empty() || trim(b).empty()) {
        set_err_symm(" Blank Option");
        return;
    }
    // The number is the index of the row in the table, so a group without one cannot be changed
    // this way.
    if (group.numspg < 1 || group.numspg > 230) {
        set_err_symm(" Space Group Not Defined...");
        return;
    }
    group.setting_type = "Changed from " + a + " to " + b;
    const krsl_symmetry_tables::system_equiv_type& row = krsl_symmetry_tables::system_equiv(group.numspg);
    auto table_text = [&](const std::string& c) -> std::string {
        if (c == "ML") return std::string(row.ML.view());
        if (c == "KO") return std::string(row.KO.view());
        if (c == "BC") return std::string(row.BC.view());
        if (c == "ZA") return std::string(row.ZA.view());
        return std::string();
    };
    auto known = [](const std::string& c) { return c == "IT" || c == "ML" || c == "KO" || c == "BC" || c == "ZA"; };
    // With equal codes there is nothing to do: the operators stay and both result texts remain
    // empty.
    if (known(a) && a == b) return;

    // The steps: x_X = R_X x_IT + t_X read from the table, and their inverses.
    struct step {
        mat3_sp r, r_inv;
        vec3_sp t, t_inv;
    };
    auto read_step = [&](const std::string& c, step& s) {
        const std::string text = table_text(c);
        transf.assign(text);
        mat3_i r;
        vec3_sp t;
        read_xsym(text, 1, r, &t, false);
        // The inverse in real numbers: a transformation of determinant 2 or 3
        // (a centred cell to a primitive one) has a fractional inverse.
        s.r = as_real(r);
        s.t = t;
        int code = 0;
        krsl_math_3d::matrix_inverse(s.r, s.r_inv, code);
        if (code != 0) {
            set_err_symm("Inversion Matrix Failed");
            return false;
        }
        // From x_X = R x_IT + t follows x_IT = R^-1 x_X - R^-1 t, so the inverse translation is
        // -R^-1 t and not simply -t.
        const vec3_sp bt = matvec(s.r_inv, t);
        s.t_inv = vec3_sp{-bt(1), -bt(2), -bt(3)};
        return true;
    };
    // A step is read as a change from IT to the other setting. Exchanging its two halves makes it
    // the change back to IT.
    auto swap = [](step& s) {
        std::swap(s.r, s.r_inv);
        std::swap(s.t, s.t_inv);
    };
    // Unit matrices stand for no change, so a change that needs one step can use the same product
    // as one with two.
    mat4 f1 = unit4(), f1_inv = unit4(), f2 = unit4(), f2_inv = unit4();
    step s1, s2;
    if (a == "IT" && known(b)) {
        if (!read_step(b, s1)) return;
    } else if (known(a) && b == "IT") {
        if (!read_step(a, s1)) return;
        swap(s1);
    } else if (known(a) && known(b)) {
        // Between two settings other than IT the first step is turned round to lead to IT, and the
        // second then leads from IT to the wanted setting.
        if (!read_step(a, s1)) return;
        swap(s1);
        if (!read_step(b, s2)) return;
        f2 = augmented(s2.r, s2.t);
        f2_inv = augmented(s2.r_inv, s2.t_inv);
    } else if (a == "IT") {
        // No table text for the wanted code: a zero rotation cannot be inverted.
        set_err_symm("Inversion Matrix Failed");
        return;
    }
    if (a != "IT" || known(b)) {
        if ((a == "IT" && known(b)) || (known(a) && known(b))) {
            f1 = augmented(s1.r, s1.t);
            f1_inv = augmented(s1.r_inv, s1.t_inv);
        }
    }
    if (!known(a) || !known(b)) {
        f1 = unit4();
        f1_inv = unit4();
        f2 = unit4();
        f2_inv = unit4();
    }
    // The first step stands on the right because it acts first. The inverse has the factors in the
    // reverse order, inv(f2 f1) = f1_inv f2_inv.
    const mat4 forward = product(f2, f1), backward = product(f1_inv, f2_inv);
    for (long k = 1; k <= group.multiplicity; ++k) {
        sym_oper_type& op = group.operators(k);
        // The operator W becomes F W F^-1: back into the old setting, the old operator, and
        // forward again.
        const mat4 w = product(forward, product(augmented(as_real(op.rot), op.tr), backward));
        for (long i = 1; i <= 3; ++i) {
            // The inverse may hold fractions such as 1/3, so an integral element can come out as
            // 0.99999 and has to be rounded, not cut.
            for (long j = 1; j <= 3; ++j) op.rot(i, j) = static_cast<int>(std::lround(w(i, j)));
            // The translation in 1/24, rounded, into [0, 1).
            const double t24 = std::round(w(i, 4));
            // Adding 10 makes the value positive before it is reduced without changing its
            // fraction: -6/24 gives 9.75 and then 0.75.
            op.tr(i) = krsl_math_general::modulo_lat(static_cast<float>(t24 / 24.0 + 10.0));
        }
    }
    for (long k = 1; k <= group.numops && k <= group.multiplicity; ++k)
        get_symsymbi(group.operators(k).rot, group.operators(k).tr, group.op_symbols(k));
    // The inverse of the whole change, x_from = R' x_to + t'; a table of a
    // smaller cell has a fractional inverse (x/2+y/2).
    mat3_sp ri;
    vec3_sp ti;
    for (long i = 1; i <= 3; ++i) {
        for (long j = 1; j <= 3; ++j) ri(i, j) = static_cast<float>(backward(i, j));
        // The translation column is in 1/24, while the text wants fractions of the cell.
        ti(i) = static_cast<float>(backward(i, 4) / 24.0);
    }
    get_symsymbr(ri, ti, inverse);
}

// ---- groups built from transformed generators -------------------------------------------------

void max_conv_lattice_type(int count, cmat_view<float> vectors, text_out letter) {
    // An empty list is a primitive lattice.
    if (count <= 0) {
        letter.assign("P");
        return;
    }
    static const int known[6][3] = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}};
    static const int flag_of[6] = {0, 1, 2, 3, 4, 4};  // A B C I R R
    bool flag[5] = {false, false, false, false, false};
    for (long k = 1; k <= count && k <= vectors.cols(); ++k) {
        int v[3];
        // In twelfths both halves and thirds are whole numbers, so the vectors can be compared
        // exactly: 1/2 is 6, 1/3 is 4 and 2/3 is 8. A vector that matches no row is passed over.
        for (long i = 1; i <= 3; ++i) v[i - 1] = static_cast<int>(std::lround(12.0f * vectors(i, k)));
        for (int r = 0; r < 6; ++r)
            if (v[0] == known[r][0] && v[1] == known[r][1] && v[2] == known[r][2]) flag[flag_of[r]] = true;
    }
    // Two face centrings imply the third, as (0,1/2,1/2) + (1/2,0,1/2) = (1/2,1/2,0) up to a
    // lattice translation. Hence two flags are enough for F.
    if (int(flag[0]) + int(flag[1]) + int(flag[2]) >= 2) {
        letter.assign("F");
        return;
    }
    static const char letters[5] = {'A', 'B', 'C', 'I', 'R'};
    char result = 'P';
    for (int i = 0; i < 5; ++i)
        if (flag[i]) result = letters[i];
    letter.assign(std::string(1, result));
}

// The count is brought into the range from 0 to the smaller of the texts given and
// max_work_operators before it is used.
void get_crystal_system_r_st(int count, ctext_array_view texts, int& system, text_out letter) {
    if (count > texts.size()) count = static_cast<int>(texts.size());
    if (count < 0) count = 0;
    fixed_array1<mat3_i, 1, max_work_operators> rot;
    if (count > max_work_operators) count = max_work_operators;
    // The null pointer asks for no translation, since the crystal system follows from the
    // rotations alone.
    for (long k = 1; k <= count; ++k) read_xsym(texts.get(k), 1, rot(k), nullptr, false);
    get_crystal_system_r_op(count, rot, system, letter);
}

namespace {

// The window of translation components of a generator, by crystal system:
// each component 0 or within [lower, upper].
struct window {
    float lower = 0.5f, upper = 0.5f;
    bool holds(const vec3_sp& t) const {
        for (long i = 1; i <= 3; ++i) {
            const float c = t(i);
            // Zero passes before the limits are looked at, so the window 0.5 to 0.5 accepts 0 and
            // 1/2 but not 1/4. The vector must be reduced beforehand, as a component of -1/2 would
            // fail.
            if (std::fabs(c) <= null_tolerance) continue;
            if (c < lower - null_tolerance || c > upper + null_tolerance) return false;
        }
        return true;
    }
};

// This window belongs to the old group and is chosen by the name in its record. The spelling must
// match exactly, and any other name gets the window of 1/2 alone.
window window_of_name(std::string_view system, char lattice) {
    const std::string s = trim(system);
    if (s == "Triclinic") return {0.0f, 1.0f};
    if (s == "Monoclinic") return {0.5f, 0.5f};
    // An F lattice allows quarters, such as those of diamond glides; the other orthorhombic
    // lattices allow halves only.
    if (s == "Orthorhombic") return lattice == 'F' ? window{0.25f, 0.75f} : window{0.5f, 0.5f};
    if (s == "Tetragonal" || s == "Cubic") return {0.25f, 0.75f};
    if (s == "Rhombohedral" || s == "Hexagonal" || s == "Trigonal") return {1.0f / 6.0f, 2.0f / 3.0f};
    return {0.5f, 0.5f};
}

// This window belongs to the new generators and is chosen by the number that
// get_crystal_system_r_st returns. For systems 5 and 6 it reaches to 5/6, while the window by name
// ends at 2/3.
window window_of_number(int system, char lattice) {
    switch (system) {
    case 1: return {0.0f, 1.0f};
    case 2: return {0.5f, 0.5f};
    case 3: return lattice == 'F' ? window{0.25f, 0.75f} : window{0.5f, 0.5f};
    case 4: case 7: return {0.25f, 0.75f};
    case 5: case 6: return {1.0f / 6.0f, 5.0f / 6.0f};
    default: return {0.5f, 0.5f};
    }
}

} // namespace

void similar_transf_sg(const mat3_sp& matrix, const vec3_sp& origin, const space_group_type& group, space_group_type& new_group,
                       std::optional<std::string_view> kind, std::optional<std::string_view> lattice) {
    // The new group is cleared before the old one is read, so the two arguments must not be the
    // same object.
    new_group = space_group_type{};
    err_symm = false;
    std::string setting(80, ' ');
    get_setting_info(matrix, origin, setting, kind);
    const std::string old_symbol = trim(pack_string(group.hm_symbol.view()));
    const mat3_sp s = basis_columns(matrix, kind);
    const int d = static_cast<int>(krsl_math_3d::determ_a_r(s));
    mat3_sp s_inv;
    int code = 0;
    krsl_math_3d::matrix_inverse(s, s_inv, code);
    if (code != 0) {
        set_err_symm("Inversion Matrix Failed on: similar_SG");
        return;
    }

    // The centring of the new cell.
    char letter = 'P';
    // A letter given by the caller is taken as it is, in capitals, and the lattice is then not
    // worked out from the matrix.
    if (lattice && !trim(adjustl(*lattice)).empty()) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(adjustl(*lattice)[0])));
    } else {
        array2<float> list{"centring"};
        int k = new_centring(s_inv, group.lattice_vectors, group.num_lat, d, list);
        std::string l = named_lattice(k, list);
        // The builder below is given generators of conventional lattices only, so a list named Z
        // is reduced to the best conventional letter its vectors contain.
        if (l == "Z") max_conv_lattice_type(k, list, l);
        letter = l[0];
    }

    // The generators: the centring of the letter, then the transformed
    // operators whose rotations stay integral and whose translations fall
    // within the window of the crystal system.
    static fixed_array1<fstring<40>, 1, 60> gen;
    int ng = 0;
    auto add = [&](std::string_view t) {
        // Texts beyond the 60 places of the array are dropped without a message.
        if (ng < 60) gen(++ng) = t;
    };
    // One or two vectors are enough because the group closure gives the rest: for F the sum of the
    // two is (0,1/2,1/2), and for R twice (2/3,1/3,1/3) gives (1/3,2/3,2/3). P needs none.
    switch (letter) {
    case 'A': add("x,y+1/2,z+1/2"); break;
    case 'B': add("x+1/2,y,z+1/2"); break;
    case 'C': add("x+1/2,y+1/2,z"); break;
    case 'F': add("x+1/2,y+1/2,z"); add("x+1/2,y,z+1/2"); break;
    case 'I': add("x+1/2,y+1/2,z+1/2"); break;
    case 'R': add("x+2/3,y+1/3,z+1/3"); break;
    default: break;
    }
    const window first = window_of_name(group.crystal_system.view(), group.lattice_letter.view()[0]);
    for (long i = 2; i <= group.numops && i <= group.multiplicity; ++i) {
        mat3_sp r;
        vec3_sp t;
        transformed(s, s_inv, as_real(group.operators(i).rot), group.operators(i).tr, origin, r, t);
        // Two conditions must hold: the elements are integers, and none is larger than 1 in size.
        // An operator that the new cell does not keep, or that the text could not hold as
        // integers, is left out.
        bool integral = krsl_math_general::zbelongm(r);
        for (long a = 1; a <= 3 && integral; ++a)
            for (long b = 1; b <= 3; ++b)
                if (std::abs(std::lround(r(a, b))) > 1) integral = false;
        if (!integral) continue;
        // The window expects components in [0, 1), so the reduction has to come first.
        t = reduced(t);
        if (!first.holds(t)) continue;
        std::string text(40, ' ');
        get_symsymbi(rounded(r), t, text);
        add(trim(text));
    }
    int system = 0;
    std::string system_letter(1, ' ');
    // The crystal system is now worked out from the generators that are left, as the new cell may
    // have less symmetry than the old group. The second window and the axis test below depend on
    // it.
    get_crystal_system_r_st(ng, gen, system, system_letter);
    const window second = window_of_number(system, letter);
    int kept = 0;
    for (long k = 1; k <= ng; ++k) {
        const std::string text = gen(k).trimmed();
        mat3_i r;
        vec3_sp t;
        read_xsym(text, 1, r, &t, false);
        bool keep = second.holds(t);
        const std::size_t i1 = text.find(','), i2 = text.rfind(',');
        if (keep && i1 != std::string::npos && i2 != i1) {
            const std::string c1 = text.substr(0, i1), c12 = text.substr(0, i2), c2 = text.substr(i1, i2 - i1),
                              c3 = text.substr(i2);
            auto has = [](const std::string& x, const char* letters) { return x.find_first_of(letters) != std::string::npos; };
            // Up to orthorhombic the axes may only change sign, so "y,x,z" is refused. In the
            // systems 4 to 6 z must stay apart from x and y, so "z,x,y" is refused but "-y,x,z"
            // stays. Cubic groups have no such limit.
            if (system >= 1 && system <= 3) keep = !(has(c1, "yz") || has(c2, "xz") || has(c3, "xy"));
            else if (system >= 4 && system <= 6) keep = !(has(c12, "z") || has(c3, "xy"));
        }
        // The list is closed up in place. As kept never passes k, no text is overwritten before it
        // is read.
        if (keep) gen(++kept) = text;
    }
    ng = kept;
    // The inversion is not in the reduced set and is added after the filters. It is therefore the
    // last generator and the first to go when the loop below shortens the list.
    if (group.centred != 1 && group.numops + 1 <= group.multiplicity) {
        const sym_oper_type& inv = group.operators(group.numops + 1);
        mat3_sp r;
        vec3_sp t;
        transformed(s, s_inv, as_real(inv.rot), inv.tr, origin, r, t);
        t = reduced(t);
        // A translation that belongs to the new lattice is removed, so that the inversion is given
        // with its centre at the origin.
        if (lattice_trans(t, std::string(1, letter))) t.fill(0.0f);
        if (second.holds(t)) {
            std::string text(40, ' ');
            get_symsymbi(rounded(r), t, text);
            add(trim(text));
        }
    }
    // The builder needs at least one text, and the identity gives the group of the lattice alone.
    if (ng == 0) add("x,y,z");

    // The group, built again without the last generator while a pure
    // translation that is not a lattice translation turns up.
    for (;;) {
        set_spacegroup("  ", new_group, ctext_array_view(gen.data(), ng), ng, "GEN");
        if (err_symm) return;
        bool stray = false;
        for (long k = 1; k <= new_group.multiplicity && !stray; ++k) {
            // A symbol that begins with t is a pure translation. If it is none of the new lattice,
            // some generator does not fit the chosen centring.
            std::string sym(80, ' ');
            symmetry_symbol_op(new_group.operators(k), sym);
            if (adjustl(sym)[0] == 't' && !lattice_trans(new_group.operators(k).tr, new_group.lattice_letter.view()))
                stray = true;
        }
        // The loop ends in any case, since ng falls by one in each round and a single generator is
        // accepted as it is.
        if (!stray || ng <= 1) break;
        --ng;
    }
    // The Hall symbol is worked out once the group is final, not in the rounds that are thrown
    // away.
    get_hallsymb_from_gener(new_group);
    std::string hm = "From(" + old_symbol + ")";
    if (lattice && !trim(adjustl(*lattice)).empty()) hm = "From(" + old_symbol + ") Lat:" + std::string(1, letter);
    // The symbol is cut to 20 characters, so a long old symbol can lose its closing bracket or the
    // lattice letter.
    new_group.hm_symbol = std::string_view(hm).substr(0, hm.size() < 20 ? hm.size() : 20);
    new_group.setting_type = trim(setting);
}

// ---- magnetic groups ---------------------------------------------------------------------------

std::string pp_abc_text(std::string_view transformation) {
    // This takes off the " -> det: " tail that setting_change_maggroup adds: "a,b,2c;0,0,0 -> det:
    // 2.0000" gives "a,b,2c;0,0,0". Without an arrow the whole text is returned.
    const std::size_t at = transformation.find("->");
    return trim(adjustl(transformation.substr(0, at)));
}

// The group is rebuilt from the transformed operators and accepted only if their number agrees
// with the multiplicity expected from the determinant. On an error err_symm is set and new_group
// is filled only in part.
void setting_change_maggroup(std::string_view setting, const magnetic_space_group_type& group,
                             magnetic_space_group_type& new_group, std::optional<bool> inverse) {
    // The result is cleared before the source is read, so both must not be the same object.
    new_group = magnetic_space_group_type{};
    init_err_symm();
    if (krsl_text_records::len_trim(setting) == 0) {
        set_err_symm(" => The string containing the setting change is empty!");
        return;
    }
    mat3_sp m;
    vec3_sp p;
    m.fill(0.0f);
    p.fill(0.0f);
    krsl_string_utilities::init_err_string();
    krsl_string_utilities::get_transf(setting, m, p);
    if (krsl_string_utilities::err_string) {
        // A text that does not read is no setting: nothing is guessed.
        set_err_symm(" => Wrong setting text: " + trim(krsl_string_utilities::err_string_mess.view()));
        return;
    }
    const float det = krsl_math_3d::determ_a_r(m);
    // Only a negative determinant is refused here; a zero one is caught by the failed inversion
    // below.
    if (det < 0.0f) {
        set_err_symm(" => The transformation matrix should have a positive determinant!");
        return;
    }
    // The rows of m are the new basis vectors, while transformed and new_centring expect them in
    // columns.
    const mat3_sp pm = transpose(m);
    mat3_sp p_inv, m_inv;
    int code = 0;
    krsl_math_3d::matrix_inverse(pm, p_inv, code);
    if (code != 0) {
        set_err_symm(" => Wrong setting! Inversion Matrix Failed in Setting_Change_MagGroup!");
        return;
    }
    krsl_math_3d::matrix_inverse(m, m_inv, code);
    // From x' = P^-1 (x - p) follows that the old origin has the new coordinates -P^-1 p. For an
    // unchanged basis and p = (1/4,0,0) this is (-1/4,0,0).
    const vec3_sp pp = matvec(p_inv, p);
    const vec3_sp p_i{-pp(1), -pp(2), -pp(3)};

    // The texts of the two directions of the change.
    std::string inverse_text(80, ' ');
    krsl_string_utilities::letters_type abc;
    abc(1) = "a";
    abc(2) = "b";
    abc(3) = "c";
    krsl_string_utilities::get_symb_from_mat(m_inv, inverse_text, abc);
    std::string origin_text = krsl_string_utilities::frac_trans_2dig(p_i);
    // The first and last characters, the brackets round the vector, are cut off so that the origin
    // can follow the semicolon. The size is tested because a text of fewer than two characters has
    // none to cut.
    origin_text = origin_text.size() >= 2 ? origin_text.substr(1, origin_text.size() - 2) : std::string();
    inverse_text = trim(adjustl(inverse_text)) + ";" + trim(adjustl(origin_text));
    auto with_det = [](const std::string& t, float v) { return krsl_text_records::format("(a,f8.4)", trim(adjustl(t)) + " -> det: ", v); };
    const bool reverse = inverse && *inverse;
    // The argument has three states. Absent, only to_standard is written; false adds the given
    // text as from_standard; true exchanges the two texts and also reverses the change itself
    // below.
    if (!inverse || !*inverse) new_group.to_standard = with_det(inverse_text, 1.0f / det);
    if (inverse && !*inverse) new_group.from_standard = with_det(trim(setting), det);
    if (reverse) {
        new_group.from_standard = with_det(inverse_text, 1.0f / det);
        new_group.to_standard = with_det(trim(setting), det);
    }
    // From here on q, qo and dd stand for the change in the wanted direction, and the code below
    // must use them and not pm, p and det.
    const mat3_sp q = reverse ? p_inv : pm;
    const vec3_sp qo = reverse ? p_i : p;
    const float dd = reverse ? 1.0f / det : det;
    mat3_sp q_inv;
    krsl_math_3d::matrix_inverse(q, q_inv, code);

    // The new lattice.
    array2<float> list{"centring"};
    int n = new_centring(q_inv, group.centring_vectors, group.centring_count, static_cast<int>(std::lround(dd)), list);
    const std::string letter = named_lattice(n, list);
    if (err_symm) return;
    latsym(letter, n, list);
    new_group.lattice_type = letter;
    new_group.lattice_type_symbol = letter;
    new_group.point_group_symbol = group.point_group_symbol.view();
    // The number of operators per cell grows with the volume: 8 operators and a cell twice as
    // large give 16. The list built below must reach exactly this number.
    new_group.multiplicity = static_cast<int>(std::lround(dd * static_cast<float>(group.multiplicity)));
    new_group.centring_count = n + 1;
    new_group.centring_vectors.allocate(1, 3, 1, n + 1, 0.0f);
    // Column 1 is left at the zero from the allocation, as lists of centring vectors begin with
    // the zero translation.
    for (long c = 1; c <= n; ++c)
        for (long i = 1; i <= 3; ++i) new_group.centring_vectors(i, c + 1) = list(i, c);

    // The operators: the old ones in the new setting, then their copies
    // shifted by the new centring translations.
    struct entry {
        mat3_sp r;
        vec3_sp t;
        int phase = 1;
    };
    const long capacity = new_group.multiplicity > 0 ? new_group.multiplicity : 0;
    array1<entry> ops("operators", 1, capacity > 0 ? capacity : 1);
    long count = 0;
    // Two entries are equal when phase and rotation agree and the translations differ by whole
    // numbers, so 0.99999 and 0 count as equal. The phase belongs to the test: an operator and its
    // primed partner are different elements.
    auto same = [](const entry& a, const entry& b) {
        if (a.phase != b.phase || !krsl_math_general::equal_matrix_r(a.r, b.r, 3)) return false;
        for (long i = 1; i <= 3; ++i) {
            const float u = a.t(i) - b.t(i);
            if (std::fabs(u - std::round(u)) > krsl_math_general::epss) return false;
        }
        return true;
    };
    bool overflow = false;
    auto append = [&](const entry& e) {
        for (long j = 1; j <= count; ++j)
            if (same(ops(j), e)) return;
        if (count >= capacity) {
            overflow = true;
            return;
        }
        ops(++count) = e;
    };
    if (group.multiplicity >= 1) {
        entry first;
        first.r = as_real(group.operators(1).rot);
        first.t = group.operators(1).tr;
        first.phase = static_cast<int>(std::lround(group.moment_operators(1).phase));
        append(first);
    }
    // A cell that the rotations do not keep (a,b,2c for a cubic group) is
    // no setting of the group: its operators would have fractional
    // rotations, which the integral records cannot hold.
    bool integral = true;
    // The identity in place 1 was copied unchanged above, so the transformation starts at 2. The
    // phase does not depend on the basis and is only rounded to an integer.
    for (long i = 2; i <= group.multiplicity; ++i) {
        entry e;
        transformed(q, q_inv, as_real(group.operators(i).rot), group.operators(i).tr, qo, e.r, e.t);
        integral = integral && krsl_math_general::zbelongm(e.r);
        e.t = reduced(e.t);
        e.phase = static_cast<int>(std::lround(group.moment_operators(i).phase));
        append(e);
    }
    // This is tested before the counts, so that a cell the rotations do not keep gives its own
    // message and not the one on the multiplicity.
    if (!integral) {
        set_err_symm(" => Wrong setting! The rotations of the group are not integral in the new cell");
        return;
    }
    // Every old operator must stay distinct in the new setting; the new
    // centring translations then complete the list (each of them, in
    // whatever order the completion of the lattice left them).
    if (count != group.multiplicity) overflow = true;
    // The count is frozen because append raises it inside the loop; otherwise the new copies would
    // be shifted again themselves.
    const long first_count = count;
    for (long c = 1; c <= n && !overflow; ++c)
        for (long j = 1; j <= first_count && !overflow; ++j) {
            entry e = ops(j);
            e.t = reduced(vec3_sp{e.t(1) + list(1, c), e.t(2) + list(2, c), e.t(3) + list(3, c)});
            append(e);
        }
    // With 8 old operators, a cell twice as large and one new centring vector the list has 8 + 8 =
    // 16 entries. Any other count means a lattice or setting that does not fit, and nothing is
    // stored.
    if (overflow || count != new_group.multiplicity) {
        set_err_symm(" => Error! The total multiplicity has not been recovered");
        return;
    }

    const long mult = new_group.multiplicity;
    new_group.operators.allocate(1, mult);
    new_group.operator_symbols.allocate(1, mult);
    new_group.moment_operators.allocate(1, mult);
    new_group.moment_operator_symbols.allocate(1, mult);
    fixed_array1<vec3_sp, 1, max_group_operators> anti;
    int n_anti = 0;
    const mat3_i unit{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (long k = 1; k <= mult; ++k) {
        sym_oper_type& op = new_group.operators(k);
        op.rot = rounded(ops(k).r);
        op.tr = ops(k).t;
        // A magnetic moment is an axial vector that time reversal turns round, so it transforms
        // with det(R) * phase * R. A mirror diag(1,1,-1) with phase +1 has dm = -1 and acts on the
        // moment as diag(-1,-1,1).
        const int dm = krsl_math_3d::determ_a_i(op.rot) * ops(k).phase;
        msym_oper_type& mo = new_group.moment_operators(k);
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) mo.rotation(i, j) = dm * op.rot(i, j);
        mo.phase = static_cast<float>(ops(k).phase);
        // An identity rotation with phase -1 is a translation combined with time reversal. These
        // are gathered into the list of anti-translations, which has no zero vector in front.
        if (op.rot == unit && ops(k).phase == -1 && n_anti < max_group_operators) anti(++n_anti) = op.tr;
    }
    new_group.anti_translation_count = n_anti;
    new_group.anti_translations.allocate(1, 3, 1, n_anti);
    for (long a = 1; a <= n_anti; ++a)
        for (long i = 1; i <= 3; ++i) new_group.anti_translations(i, a) = anti(a)(i);

    // The numbers and symbols name the group type, which a change of setting does not alter, so
    // they are copied from the old group.
    new_group.shubnikov_number = group.shubnikov_number;
    new_group.bns_number = group.bns_number.view();
    new_group.bns_symbol = group.bns_symbol.view();
    new_group.og_number = group.og_number.view();
    new_group.og_symbol = group.og_symbol.view();
    new_group.magnetic_type = group.magnetic_type;
    new_group.parent_number = group.parent_number;
    new_group.parent_symbol = group.parent_symbol.view();
    new_group.moment_form_symbols = group.moment_form_symbols;
    new_group.crystal_system = group.crystal_system.view();
    new_group.reduced_count = group.reduced_count;
    new_group.is_standard_setting = false;
    // No centre is assumed until the loop below finds an inversion.
    new_group.centring_code = 1;
    new_group.centrosymmetry = "Non-Centrosymmetric";
    const mat3_i minus_unit{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (long k = 1; k <= mult; ++k) {
        // An inversion with time reversal has a negative phase and does not make the group
        // centrosymmetric, so it is passed over.
        if (new_group.operators(k).rot != minus_unit || new_group.moment_operators(k).phase <= 0.0f) continue;
        const vec3_sp& t = new_group.operators(k).tr;
        if (abs_sum(t) < 0.001f) {
            new_group.centring_code = 2;
            new_group.centrosymmetry = "Centrosymmetric, -1@the origin ";
        } else {
            // The centre is half of the translation: t = (1/2,0,0) gives (1/4,0,0).
            new_group.centring_code = 0;
            new_group.centrosymmetry = "Centrosymmetric, -1 not @the origin ";
            new_group.centre = vec3_sp{0.5f * t(1), 0.5f * t(2), 0.5f * t(3)};
        }
        // The first inversion found decides, even if centring has produced others with different
        // translations.
        break;
    }
    for (long k = 1; k <= mult; ++k) {
        std::string sym(132, ' ');
        // The symbols are made from the stored integral operators, after all of them are in place,
        // and the flag copied from the old group chooses the form.
        get_shubnikov_operator_symbol(new_group.operators(k).rot, new_group.moment_operators(k).rotation,
                                      new_group.operators(k).tr, sym, new_group.moment_form_symbols);
        sym = trim(sym);
        if (new_group.moment_form_symbols) {
            // "x,y,z mx,my,mz +1": the triplet, and the moment triplet.
            const std::vector<std::string> w = [&] {
                std::vector<std::string> v;
                std::size_t pos = 0;
                // The text is cut at each blank. From "x,y,z mx,my,mz +1" come three words, of
                // which the first two are stored; the phase is already kept as a number.
                while (pos < sym.size()) {
                    const std::size_t b = sym.find(' ', pos);
                    v.push_back(sym.substr(pos, b == std::string::npos ? std::string::npos : b - pos));
                    if (b == std::string::npos) break;
                    pos = b + 1;
                }
                return v;
            }();
            new_group.operator_symbols(k) = w.size() > 0 ? std::string_view(w[0]) : std::string_view();
            new_group.moment_operator_symbols(k) = w.size() > 1 ? std::string_view(w[1]) : std::string_view();
        } else {
            // In the other form a semicolon divides the two triplets, with one enclosing character
            // at each end. In "(x,y,z;u,v,w)" it is at offset 6, so 5 characters are taken from
            // offset 1 and 13 - 6 - 2 = 5 from offset 7.
            const std::size_t semi = sym.find(';');
            if (semi == std::string::npos || sym.size() < 2) continue;
            new_group.operator_symbols(k) = std::string_view(sym).substr(1, semi - 1);
            new_group.moment_operator_symbols(k) = std::string_view(sym).substr(semi + 1, sym.size() - semi - 2);
        }
    }
}

} // namespace krsl_crystallographic_symmetry
