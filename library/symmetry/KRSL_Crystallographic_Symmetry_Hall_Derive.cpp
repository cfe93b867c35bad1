// krsl_crystallographic_symmetry: the Hall symbol of a group given by its
// operators (Hall, Acta Cryst. A37, 517 (1981)), and its identification with
// a setting of the settings table.
//
// The symbol is derived from the group's reduced operators: a lattice part,
// the inversion when it is off the origin, and at most four generators chosen
// by their rotation order and axis, with their translations in letters (or a
// screw digit) and the default axes left out.  A group is a tabulated setting
// when it has the operators of a row: the derived symbol names the row
// directly when it is spelled as the table spells it; otherwise (translations
// written with another representative of their coset of centring
// translations, a change of origin in the row's symbol, the face-diagonal
// axes of the rhombohedral settings) the group's operators are compared with
// those of the rows.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {

namespace {

using rows9 = std::array<int, 9>;
using t12 = std::array<int, 3>;

mat3_i from_rows(const rows9& m) { return mat3_i{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}}; }

// The recognised rotations: absolute order, axis symbol, second axis.
struct axis_rotation {
    rows9 m;
    int order;
    char axis;
    char axis2;
};

const std::array<axis_rotation, 19>& axis_rotations() {
    static const std::array<axis_rotation, 19> t = {{
        {{1, 0, 0, 0, -1, 0, 0, 0, -1}, 2, 'x', ' '},   // x_2    x,-y,-z
        {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, 2, 'y', ' '},   // y_2    -x,y,-z
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, 2, 'z', ' '},   // z_2    -x,-y,z
        {{-1, 0, 0, 0, 0, -1, 0, -1, 0}, 2, '\'', 'x'}, // x_2p   -x,-z,-y
        {{0, 0, -1, 0, -1, 0, -1, 0, 0}, 2, '\'', 'y'}, // y_2p   -z,-y,-x
        {{0, -1, 0, -1, 0, 0, 0, 0, -1}, 2, '\'', 'z'}, // z_2p   -y,-x,-z
        {{-1, 0, 0, 0, 0, 1, 0, 1, 0}, 2, '"', 'x'},    // x_2pp  -x,z,y
        {{0, 0, 1, 0, -1, 0, 1, 0, 0}, 2, '"', 'y'},    // y_2pp  z,-y,x
        {{0, 1, 0, 1, 0, 0, 0, 0, -1}, 2, '"', 'z'},    // z_2pp  y,x,-z
        {{1, 0, 0, 0, 0, -1, 0, 1, -1}, 3, 'x', ' '},   // x_3    x,-z,y-z
        {{-1, 0, 1, 0, 1, 0, -1, 0, 0}, 3, 'y', ' '},   // y_3    -x+z,y,-x
        {{0, -1, 0, 1, -1, 0, 0, 0, 1}, 3, 'z', ' '},   // z_3    -y,x-y,z
        {{0, 0, 1, 1, 0, 0, 0, 1, 0}, 3, '*', ' '},     // xyz_3  z,x,y
        {{1, 0, 0, 0, 0, -1, 0, 1, 0}, 4, 'x', ' '},    // x_4    x,-z,y
        {{0, 0, 1, 0, 1, 0, -1, 0, 0}, 4, 'y', ' '},    // y_4    z,y,-x
        {{0, -1, 0, 1, 0, 0, 0, 0, 1}, 4, 'z', ' '},    // z_4    -y,x,z
        {{1, 0, 0, 0, 1, -1, 0, 1, 0}, 6, 'x', ' '},    // x_6    x,y-z,y
        {{0, 0, 1, 0, 1, 0, -1, 0, 1}, 6, 'y', ' '},    // y_6    z,y,-x+z
        {{1, -1, 0, 1, 0, 0, 0, 0, 1}, 6, 'z', ' '},    // z_6    x-y,x,z
    }};
    return t;
}

// The entry of the table whose rotation is r or -r; nullptr when none.
const axis_rotation* find_axis(const mat3_i& r) {
    for (const axis_rotation& a : axis_rotations()) {
        const mat3_i m = from_rows(a.m);
        if (krsl_math_general::equal_matrix_i(m, r, 3)) return &a;
        bool minus = true;
        for (long i = 1; i <= 3 && minus; ++i)
            for (long j = 1; j <= 3 && minus; ++j) minus = m(i, j) == -r(i, j);
        if (minus) return &a;
    }
    return nullptr;
}

// Translation letters, in the order in which they are tried.
constexpr char traslacion[8] = {'n', 'a', 'b', 'c', 'd', 'u', 'v', 'w'};
constexpr t12 tras_val[8] = {{6, 6, 6}, {6, 0, 0}, {0, 6, 0}, {0, 0, 6}, {3, 3, 3}, {3, 0, 0}, {0, 3, 0}, {0, 0, 3}};

// At most three letters, each taken in turn where its vector fits in what is
// left.  A translation that the letters cannot express whole ((1/3, 0, 0) on
// a two-fold axis) is not written at all: letters for a part of it would
// name another translation.
std::string letter_notation(t12 t) {
    std::string out;
    for (int pass = 0; pass < 3; ++pass) {
        if (t == t12{0, 0, 0}) break;
        for (int k = 0; k < 8; ++k) {
            const t12& v = tras_val[k];
            if (t[0] - v[0] >= 0 && t[1] - v[1] >= 0 && t[2] - v[2] >= 0) {
                out += traslacion[k];
                for (int i = 0; i < 3; ++i) t[static_cast<std::size_t>(i)] -= v[static_cast<std::size_t>(i)];
                break;
            }
        }
    }
    return t == t12{0, 0, 0} ? out : std::string();
}

int nint(float x) { return static_cast<int>(std::lround(x)); }

struct hall_entry {
    int order = 0;  // signed: negative for a rotoinversion
    char axis = ' ';
    char axis2 = ' ';
    std::string tras;
};

int abs_order(const hall_entry& e) { return e.order < 0 ? -e.order : e.order; }

// ---- the groups of the table rows, for the comparison of operators ------------------------------

// A group as the sorted list of its operators, each the rotation and the
// translation in 1/24 reduced into [0, 24): equal lists are equal groups.
using canonical_ops = std::vector<std::array<int, 12>>;

canonical_ops canonical(const space_group_type& g) {
    canonical_ops c;
    if (!g.operators.allocated()) return c;
    const long m = g.multiplicity < g.operators.size() ? g.multiplicity : g.operators.size();
    c.reserve(static_cast<std::size_t>(m > 0 ? m : 0));
    for (long k = 1; k <= m; ++k) {
        const sym_oper_type& o = g.operators(k);
        std::array<int, 12> e{};
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) e[static_cast<std::size_t>(3 * (i - 1) + (j - 1))] = o.rot(i, j);
        for (long i = 1; i <= 3; ++i) {
            const int v = nint(24.0f * o.tr(i));
            e[static_cast<std::size_t>(8 + i)] = ((v % 24) + 24) % 24;
        }
        c.push_back(e);
    }
    std::sort(c.begin(), c.end());
    return c;
}

// The operators of the group of a row's Hall symbol, remembered with the
// symbol they were made from (a row whose symbol changes is made again).
struct row_group {
    bool made = false;
    krsl_text_records::fstring<16> hall;
    canonical_ops ops;
};

const canonical_ops& row_operators(long r) {
    static std::vector<row_group> rows(static_cast<std::size_t>(krsl_symmetry_tables::num_spgr_info + 1));
    row_group& rg = rows[static_cast<std::size_t>(r)];
    const auto& hall = krsl_symmetry_tables::spgr_info(r).hall_symbol;
    if (rg.made && rg.hall == hall) return rg.ops;

    // Building the row's group changes the current lattice and the error
    // pair, which belong to the caller: they are put back.
    const bool err = err_symm;
    const krsl_text_records::message_text mess = err_symm_mess;
    const fstring<1> keep_ch = lat_ch;
    const std::int32_t keep_inlat = inlat, keep_nlat = nlat;
    const auto keep_ltr = ltr;

    static fixed_array1<mat3_i, 1, max_work_operators> rot;
    static fixed_array1<vec3_sp, 1, max_work_operators> tr;
    int system = 0, centring = 0, lattice = 0, count = 0, generators = 0;
    std::string lattice_symbol(2, ' ');
    vec3_sp centre;
    get_so_from_hall(system, centring, lattice, count, rot, tr, lattice_symbol, centre, generators, hall.view());
    space_group_type g;
    if (!err_symm) {
        g.num_lat = nlat;
        g.lattice_vectors.allocate(1, 3, 1, nlat);
        for (long l = 1; l <= nlat; ++l)
            for (long i = 1; i <= 3; ++i) g.lattice_vectors(i, l) = ltr(i, l);
        g.centred = centring;
        g.centre_coord = centre;
        set_operator_list(g, count, rot, tr);
    }
    rg.ops = err_symm ? canonical_ops{} : canonical(g);
    rg.hall = hall;
    rg.made = true;

    err_symm = err;
    err_symm_mess = mess;
    lat_ch = keep_ch;
    inlat = keep_inlat;
    nlat = keep_nlat;
    ltr = keep_ltr;
    return rg.ops;
}

// The first row whose group has the operators ops; -1 when none.
long row_with_operators(const canonical_ops& ops) {
    if (ops.empty()) return -1;
    for (long r = 1; r <= krsl_symmetry_tables::num_spgr_info; ++r) {
        const canonical_ops& o = row_operators(r);
        if (o.size() == ops.size() && o == ops) return r;
    }
    return -1;
}

// The reduced count that the rows of a block need for a match of the symbol
// (0: rows from 503 on, not tested).
int reduced_count_of_row(long r) {
    if (r <= 14) return 1;
    if (r <= 162) return 2;
    if (r <= 426) return 4;
    if (r <= 494) return 8;
    if (r <= 502) return 3;
    return 0;
}

} // namespace

void get_hallsymb_from_gener(space_group_type& grp, text_out hall_string) {
    using krsl_symmetry_tables::spgr_info;
    // The constructor fills the settings table; a caller that comes without
    // it gets it filled rather than a read of a table that is not there.
    if (!spgr_info.allocated()) krsl_symmetry_tables::set_spgr_info();
    const int n_ops = grp.numops;
    if (n_ops > max_group_operators || (n_ops > 0 && (!grp.operators.allocated() || grp.operators.size() < n_ops))) {
        set_err_symm(" Error in generators: the reduced set exceeds the operators of the group (192)");
        return;
    }

    // 1, 2. The lattice part, and the inversion when it is off the origin.
    const char lattice_letter = grp.lattice_letter.view()[0];
    std::string symbol;
    if (grp.centred == 2) symbol = std::string("-") + lattice_letter;
    else symbol = std::string(1, lattice_letter);
    std::vector<hall_entry> gens;
    if (grp.centred == 0) {
        const t12 t{nint(24.0f * grp.centre_coord(1)), nint(24.0f * grp.centre_coord(2)), nint(24.0f * grp.centre_coord(3))};
        gens.push_back({-1, 'z', ' ', letter_notation(t)});
    }

    // 3. The operators whose rotation (or its negative) is in the table.
    std::vector<long> kept;
    for (long k = 1; k <= n_ops; ++k)
        if (find_axis(grp.operators(k).rot)) kept.push_back(k);

    // 4. Ordered by decreasing absolute order: each operator of the order, in
    // turn, exchanged with the first place not yet filled.
    std::vector<long> place(static_cast<std::size_t>(n_ops));
    for (long k = 1; k <= n_ops; ++k) place[static_cast<std::size_t>(k - 1)] = k;
    auto is_kept = [&](long op) { return std::find(kept.begin(), kept.end(), op) != kept.end(); };
    auto order_of = [&](long op) {
        const int t = axes_rotation(grp.operators(op).rot);
        return t < 0 ? -t : t;
    };
    {
        std::size_t filled = 0;
        for (int order : {6, 4, 3, 2})
            for (std::size_t k = 0; k < place.size(); ++k)
                if (is_kept(place[k]) && order_of(place[k]) == order) std::swap(place[k], place[filled++]);
    }
    const std::size_t nkept = kept.size();

    // 5, 6. The counts by absolute order; no three-fold generator beside a six-fold.
    if (nkept == 0) gens.push_back({1, 'z', ' ', ""});
    std::array<int, 7> norden{};
    for (std::size_t k = 0; k < nkept; ++k) ++norden[static_cast<std::size_t>(order_of(place[k]))];
    if (norden[6] > 0) norden[3] = 0;

    // 7. The generators.
    for (std::size_t k = 0; k < nkept; ++k) {
        const sym_oper_type& op = grp.operators(place[k]);
        const int order = order_of(place[k]);
        if (norden[static_cast<std::size_t>(order)] == 0) continue;
        const axis_rotation* a = find_axis(op.rot);
        const int signed_order = axes_rotation(op.rot);
        t12 t{};
        for (int i = 0; i < 3; ++i) t[static_cast<std::size_t>(i)] = ((nint(12.0f * op.tr(i + 1)) % 12) + 12) % 12;
        std::string tras;
        if ((order == 3 || order == 6) && (a->axis == 'x' || a->axis == 'y' || a->axis == 'z')) {
            const std::size_t along = a->axis == 'x' ? 0 : (a->axis == 'y' ? 1 : 2);
            bool across_zero = true;
            for (std::size_t i = 0; i < 3; ++i)
                if (i != along && t[i] != 0) across_zero = false;
            if (across_zero) {
                const int c = t[along];
                const char* digit = nullptr;
                if (order == 3) digit = c == 4 ? "1" : (c == 8 ? "2" : nullptr);
                else digit = c == 2 ? "1" : (c == 4 ? "2" : (c == 8 ? "4" : (c == 10 ? "5" : nullptr)));
                if (digit) {
                    tras = digit;
                    t[along] = 0;
                }
            }
        }
        tras += letter_notation(t);
        const hall_entry plain{signed_order, a->axis, ' ', tras};
        const hall_entry second{signed_order, a->axis, a->axis2, tras};
        bool take = false, with_second = false;
        if (nkept == 1) {
            take = true;
        } else if (norden[6] > 0) {
            if (order == 6 && a->axis == 'z') take = true;
            else if (order == 2 && (a->axis == '\'' || a->axis == '"') && a->axis2 == 'z') take = with_second = true;
        } else if (norden[4] > 0) {
            take = (order == 4 && a->axis == 'z') || (order == 3 && a->axis == '*') || (order == 2 && a->axis == 'x');
        } else if (norden[3] > 0) {
            if (order == 3 && (a->axis == 'z' || a->axis == '*')) take = true;
            else if (order == 2 && (a->axis == 'z' || a->axis == 'x' || a->axis == '\'' || a->axis == '"'))
                take = with_second = true;
        } else if (norden[2] > 0) {
            take = order == 2 && (a->axis == 'z' || a->axis == 'x');
        }
        if (!take) continue;
        if (gens.size() >= 4) {
            set_err_symm(" Error in generators");
            return;
        }
        gens.push_back(with_second ? second : plain);
    }

    // 8. Tidying.
    if (gens.size() >= 2) {
        long apostrophe = -1, quote = -1;
        for (std::size_t k = 0; k < gens.size(); ++k) {
            if (gens[k].axis == '\'') apostrophe = static_cast<long>(k);
            if (gens[k].axis == '"') quote = static_cast<long>(k);
        }
        if (apostrophe >= 0 && quote >= 0)
            gens.erase(gens.begin() + (gens[static_cast<std::size_t>(apostrophe)].axis2 == 'z' ? quote : apostrophe));
        auto o = [&](std::size_t k) { return abs_order(gens[k - 1]); };
        auto rotate = [&](std::size_t first, std::size_t last) {  // entries first..last move up one, first goes last
            std::rotate(gens.begin() + static_cast<long>(first - 1), gens.begin() + static_cast<long>(first),
                        gens.begin() + static_cast<long>(last));
        };
        if (gens.size() == 3) {
            if (o(1) == 1 || o(1) == 3) rotate(1, 3);
            if (o(2) == 1 || o(2) == 3) std::swap(gens[1], gens[2]);
        } else if (gens.size() == 4) {
            if (o(1) == 1) rotate(1, 4);
            if (o(2) == 1) rotate(2, 4);
            if (o(3) == 1) std::swap(gens[2], gens[3]);
            if (o(1) == 3) rotate(1, 3);
            if (o(2) == 3) std::swap(gens[1], gens[2]);
        }
        if (gens.size() >= 2 && (o(1) < o(2) || (o(1) == o(2) && gens[1].axis == 'z'))) std::swap(gens[0], gens[1]);
    }

    // 9. Composition, the default axes left out.
    for (std::size_t k = 0; k < gens.size(); ++k) {
        const hall_entry& e = gens[k];
        const int ao = abs_order(e);
        bool omit = false;
        if (k == 0) {
            omit = e.axis == 'z';
        } else if (k == 1) {
            const int o1 = abs_order(gens[0]);
            if (ao == 2)
                omit = (e.axis == 'x' && (o1 == 2 || o1 == 4)) || (e.axis == '\'' && (o1 == 3 || o1 == 6)) ||
                       !(o1 == 2 || o1 == 3 || o1 == 4 || o1 == 6);
            else omit = ao == 1;
        } else if (k == 2) {
            omit = ao == 1 || ao == 3;
        } else {
            omit = true;
        }
        symbol += ' ';
        if (e.order < 0) symbol += '-';
        symbol += static_cast<char>('0' + ao);
        if (!omit && e.axis != ' ') symbol += e.axis;
        symbol += krsl_text_records::trim(e.tras);
    }

    // 10. A centric lattice part keeps no second sign.
    if (!symbol.empty() && symbol[0] == '-') {
        const std::size_t last = symbol.rfind('-');
        if (last != 0) symbol.erase(last, 1);
    }
    if (symbol.size() > 40) symbol.resize(40);

    // 11. The row: the derived symbol as the table spells it (with the reduced
    // count of its block), when the row has the group's operators; otherwise
    // the first row with the group's operators.
    const canonical_ops ops = canonical(grp);
    long row = -1;
    bool by_symbol = false;
    const std::string key = krsl_text_records::padded(symbol, 16).substr(0, 16);
    for (long r = 1; r <= krsl_symmetry_tables::num_spgr_info; ++r) {
        if (spgr_info(r).hall_symbol.view() != std::string_view(key)) continue;
        const int need = reduced_count_of_row(r);
        if ((need == 0 || need == n_ops) && row_operators(r) == ops) {
            row = r;
            by_symbol = true;
        }
        break;
    }
    if (row < 0) row = row_with_operators(ops);

    // 12, 13. Write-back.
    std::string out = by_symbol || row < 0 ? symbol : spgr_info(row).hall_symbol.trimmed();
    if (out.empty() || out[0] != '-') out = " " + out;
    if (row >= 1) {
        copy_spgr_info_row(grp, row);
        grp.setting_type = "Tabulated Setting";
    } else {
        grp.hm_symbol = "Unknown";
        grp.setting_choice = "Gen. ";
        grp.setting_type = "Non-standard Setting";
    }
    hall_string.assign(out);
}

} // namespace krsl_crystallographic_symmetry
