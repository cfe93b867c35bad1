// krsl_crystallographic_symmetry: the reduced operator set of a group from a
// Hall symbol (Hall, Acta Cryst. A37, 517 (1981); Hall, Acta Cryst. A37, 921
// (1981)), from a list of generators, and the classification of a fixed list.
//
// The closure works on augmented matrices with integer translations in
// twelfths of the cell edges, kept in 0..11.  Its table holds one operator
// per rotation of the reduced set (at most 24): the identity, the
// generators, their new powers and then the new products, in the order in
// which they are found.  A product is new when no entry has its rotation with
// a translation equal to it or differing from it by a centring translation.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {

using krsl_text_records::len_trim;

namespace {

// ---- augmented operators in twelfths --------------------------------------------------------

struct op12 {
    mat3_i r;
    std::array<int, 3> t{};
    bool operator==(const op12& o) const { return r == o.r && t == o.t; }
};

int mod12(int k) { return ((k % 12) + 12) % 12; }

vec3_i as_vec(const std::array<int, 3>& t) { return vec3_i{t[0], t[1], t[2]}; }

// A rotation from its rows (row i the coefficients of image coordinate i).
using rows9 = std::array<int, 9>;
mat3_i from_rows(const rows9& m) { return mat3_i{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}}; }

op12 identity12() {
    op12 e;
    e.r = from_rows({1, 0, 0, 0, 1, 0, 0, 0, 1});
    return e;
}

// a b (b applied first), translation in 0..11.
op12 product12(const op12& a, const op12& b) {
    op12 c;
    c.r = krsl_math_3d::matmul(a.r, b.r);
    const vec3_i at = krsl_math_3d::matvec(a.r, as_vec(b.t));
    for (int i = 0; i < 3; ++i) c.t[static_cast<std::size_t>(i)] = mod12(at.u(i + 1) + a.t[static_cast<std::size_t>(i)]);
    return c;
}

int nint12(float t) { return static_cast<int>(std::lround(12.0f * t)); }

// ---- lattices in twelfths -------------------------------------------------------------------

// The centring translations of the lattice of a closure, in twelfths: the
// standard ones of P..F (lattice numbers 1..7) or a list (Z, number 8).
struct lattice12 {
    int number = 1;
    std::vector<std::array<int, 3>> vectors;
};

lattice12 standard_lattice(int number) {
    lattice12 l;
    l.number = number;
    switch (number) {
    case 2: l.vectors = {{0, 6, 6}}; break;
    case 3: l.vectors = {{6, 0, 6}}; break;
    case 4: l.vectors = {{6, 6, 0}}; break;
    case 5: l.vectors = {{6, 6, 6}}; break;
    case 6: l.vectors = {{8, 4, 4}, {4, 8, 8}}; break;
    case 7: l.vectors = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}}; break;
    default: break;
    }
    return l;
}

// Subtracts a centring translation from t where the rule of the lattice
// allows; true when t was changed.
bool reduce_translation(const lattice12& lat, std::array<int, 3>& t) {
    auto sub = [&](int a, int b, int c) {
        t[0] -= a;
        t[1] -= b;
        t[2] -= c;
        return true;
    };
    const int x = t[0], y = t[1], z = t[2];
    switch (lat.number) {
    case 2: return y >= 6 && z >= 6 && sub(0, 6, 6);
    case 3: return x >= 6 && z >= 6 && sub(6, 0, 6);
    case 4: return x >= 6 && y >= 6 && sub(6, 6, 0);
    case 5: return x >= 6 && y >= 6 && z >= 6 && sub(6, 6, 6);
    case 6:
        if (x < 8) return x >= 4 && y >= 8 && z >= 8 && sub(4, 8, 8);
        return y >= 4 && z >= 4 && sub(8, 4, 4);
    case 7:
        if (y < 6) return x >= 6 && z >= 6 && sub(6, 0, 6);
        if (z < 6) return x >= 6 && sub(6, 6, 0);
        return sub(0, 6, 6);
    case 8: {
        bool changed = false;
        for (const auto& v : lat.vectors)
            if (t[0] >= v[0] && t[1] >= v[1] && t[2] >= v[2]) changed = sub(v[0], v[1], v[2]);
        return changed;
    }
    default: return false;
    }
}

// The two operators have the same rotation and translations equal or
// differing by a centring translation.
bool same_modulo_lattice(const op12& a, const op12& b, const lattice12& lat) {
    if (a.r != b.r) return false;
    if (a.t == b.t) return true;
    const std::array<int, 3> d{mod12(a.t[0] - b.t[0]), mod12(a.t[1] - b.t[1]), mod12(a.t[2] - b.t[2])};
    for (const auto& v : lat.vectors)
        if (d[0] == mod12(v[0]) && d[1] == mod12(v[1]) && d[2] == mod12(v[2])) return true;
    return false;
}

// ---- the closure table ------------------------------------------------------------------------

struct closure_table {
    int n = 0;
    std::array<op12, max_table_operators> e{};
    bool append(const op12& o) {
        if (n >= max_table_operators) return false;
        e[static_cast<std::size_t>(n++)] = o;
        return true;
    }
    const op12& at(int k) const { return e[static_cast<std::size_t>(k - 1)]; }  // k in 1..n
};

int rotation_order(const op12& g) {
    const int type = axes_rotation(g.r);
    if (type == -3) return 6;
    if (type == -1) return 2;
    return std::abs(type);
}

// Rotations of a finite group of integer matrices keep small entries; entries
// beyond this bound tell rotations that generate no finite group (and keep
// the products far from overflow).
constexpr int max_rotation_entry = 1000;

bool bounded(const op12& o) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (o.r.u(i, j) > max_rotation_entry || o.r.u(i, j) < -max_rotation_entry) return false;
    return true;
}

// What a candidate is to the table: 0 new; 1 known (an entry has its
// rotation with its translation, or with one that differs from it by a
// centring translation); 2 an entry has its rotation with a translation that
// differs by a translation the lattice lacks, which implied receives: the
// generators then make a group with more lattice translations than the
// lattice of the closure, and the table (one entry per rotation) cannot hold
// it.
int admission(const closure_table& tab, const op12& cand, const lattice12& lat, std::array<int, 3>& implied) {
    int found = 0;
    for (int k = 1; k <= tab.n; ++k) {
        const op12& e = tab.at(k);
        if (e.r != cand.r) continue;
        if (same_modulo_lattice(e, cand, lat)) return 1;
        if (found == 0) found = k;
    }
    if (found == 0) return 0;
    const op12& e = tab.at(found);
    for (int i = 0; i < 3; ++i) {
        const std::size_t c = static_cast<std::size_t>(i);
        implied[c] = mod12(cand.t[c] - e.t[c]);
    }
    return 2;
}

// The powers of every generator (table entries 2..1+ngen), then the products
// until the table is closed.  0 on success, 1 when the powers and 2 when the
// products overflow the table, 3 when the rotations grow without bound, 4
// when two operators of one rotation imply a lattice translation that the
// lattice lacks (in implied).
int close_table(closure_table& tab, int ngen, const lattice12& lat, std::array<int, 3>& implied) {
    for (int k = 1; k <= tab.n; ++k)
        if (!bounded(tab.at(k))) return 3;
    for (int g = 2; g <= 1 + ngen; ++g) {
        const op12 gen = tab.at(g);
        const int order = rotation_order(gen);
        op12 power = gen;
        for (int k = 1; k <= order - 1; ++k) {
            if (k > 1) power = product12(power, gen);
            if (!bounded(power)) return 3;
            // A power that an entry already holds, or holds up to a centring
            // translation, is not new (the power of one generator can be
            // another generator shifted by a centring vector).
            const int a = admission(tab, power, lat, implied);
            if (a == 1) continue;
            if (a == 2) return 4;
            op12 cand = power;
            if (reduce_translation(lat, cand.t) && cand.t == std::array<int, 3>{0, 0, 0}) continue;
            if (!tab.append(cand)) return 1;
        }
    }
    // A pass forms T(j) T(i) for j <= i up to the count at its start.  The
    // products of two entries that a pass before already had were formed
    // then, and were appended or found known: they are known now and are not
    // formed again.
    int done = 0;
    while (tab.n > 1) {
        const int n0 = tab.n;
        bool added = false;
        for (int j = 1; j <= n0; ++j)
            for (int i = j > done ? j : done + 1; i <= n0; ++i) {
                op12 cand = product12(tab.at(j), tab.at(i));
                reduce_translation(lat, cand.t);
                const int a = admission(tab, cand, lat, implied);
                if (a == 1) continue;
                if (a == 2) return 4;
                // Entries of two bounded factors cannot overflow; a new entry
                // must be bounded itself.
                if (!bounded(cand)) return 3;
                if (!tab.append(cand)) return 2;
                added = true;
            }
        if (!added) break;
        done = n0;
    }
    return 0;
}

// The caller's lists hold n operators.
bool room_for(int n, const vec_view<mat3_i>& rot, const vec_view<vec3_sp>& tr) {
    if (rot.size() >= n && tr.size() >= n) return true;
    set_err_symm(" The operator list given is too short for the operators of the group");
    return false;
}

bool is_unit(const mat3_i& m, int sign);

// A closed table that holds the inversion: the reduced set is the first of
// each pair of operators with opposite rotations, in table order (the other
// is its inversion partner), and the inversion gives the centre unless the
// centring code is known already.  False when the table holds no inversion.
bool split_inversion(closure_table& tab, int& centring, vec3_sp& centre) {
    int inv = 0;
    for (int k = 1; k <= tab.n && inv == 0; ++k)
        if (is_unit(tab.at(k).r, -1)) inv = k;
    if (inv == 0) return false;
    const op12 inversion = tab.at(inv);
    closure_table kept;
    for (int k = 1; k <= tab.n; ++k) {
        const op12& o = tab.at(k);
        bool partner = false;
        for (int j = 1; j <= kept.n && !partner; ++j) {
            const mat3_i& r = kept.at(j).r;
            partner = true;
            for (long a = 1; a <= 3 && partner; ++a)
                for (long b = 1; b <= 3 && partner; ++b) partner = r.u(a, b) == -o.r.u(a, b);
        }
        if (!partner) kept.append(o);
    }
    tab = kept;
    if (centring == 1) {
        if (inversion.t == std::array<int, 3>{0, 0, 0}) {
            centring = 2;
        } else {
            centring = 0;
            for (long i = 1; i <= 3; ++i)
                centre(i) = static_cast<float>(inversion.t[static_cast<std::size_t>(i - 1)]) / 24.0f;
        }
    }
    return true;
}

void table_out(const closure_table& tab, vec_view<mat3_i> rot, vec_view<vec3_sp> tr) {
    for (int k = 1; k <= tab.n; ++k) {
        const op12& o = tab.at(k);
        rot(k) = o.r;
        for (long i = 1; i <= 3; ++i) tr(k)(i) = static_cast<float>(o.t[static_cast<std::size_t>(i - 1)]) / 12.0f;
    }
}

constexpr const char* lattice_letters = "PABCIRFZ";

// ---- Hall symbols -----------------------------------------------------------------------------

// Rotation matrices of kind 2, 3, 4, 6 about x, y, z, row by row (row i the
// coefficients of image coordinate i): 3 about x is x,-z,y-z, about y
// -x+z,y,-x, about z -y,x-y,z; 6 about z is x-y,x,z.
rows9 principal_rotation(int kind, int axis) {
    static const rows9 r2[3] = {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {-1, 0, 0, 0, -1, 0, 0, 0, 1}};
    static const rows9 r3[3] = {{1, 0, 0, 0, 0, -1, 0, 1, -1}, {-1, 0, 1, 0, 1, 0, -1, 0, 0}, {0, -1, 0, 1, -1, 0, 0, 0, 1}};
    static const rows9 r4[3] = {{1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 1}};
    static const rows9 r6[3] = {{1, 0, 0, 0, 1, -1, 0, 1, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 1}, {1, -1, 0, 1, 0, 0, 0, 0, 1}};
    const int a = axis - 1;
    switch (kind) {
    case 2: return r2[a];
    case 3: return r3[a];
    case 4: return r4[a];
    case 6: return r6[a];
    default: return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    }
}

struct hall_generator {
    int kind = 0;
    int axis = 0;
    op12 op;
};

int translation_letter(char c, std::array<int, 3>& t) {
    switch (c) {
    case 'A': t[0] += 6; return 1;
    case 'B': t[1] += 6; return 1;
    case 'C': t[2] += 6; return 1;
    case 'N': t[0] += 6; t[1] += 6; t[2] += 6; return 1;
    case 'U': t[0] += 3; return 1;
    case 'V': t[1] += 3; return 1;
    case 'W': t[2] += 3; return 1;
    case 'D': t[0] += 3; t[1] += 3; t[2] += 3; return 1;
    default: return 0;
    }
}

int axis_code(char c) {
    switch (c) {
    case 'X': return 1;
    case 'Y': return 2;
    case 'Z': return 3;
    case '\'': return 4;
    case '"': return 5;
    case '*': return 6;
    default: return 0;
    }
}

} // namespace

void get_so_from_hall(int& system, int& centring, int& lattice, int& count, vec_view<mat3_i> rot,
                      vec_view<vec3_sp> tr, text_out lattice_symbol, vec3_sp& centre, int& generators,
                      std::string_view symbol) {
    system = 1;
    centring = 1;
    lattice = 0;
    count = 0;
    for (long k = 1; k <= rot.size(); ++k) rot(k).fill(0);
    for (long k = 1; k <= tr.size(); ++k) tr(k).fill(0.0f);
    lattice_symbol.assign("");
    centre.fill(0.0f);
    generators = 1;
    init_err_symm();

    const std::string s = krsl_text_records::padded(krsl_string_utilities::u_case(krsl_text_records::adjustl(symbol)), 16);
    auto at = [&](int k) { return s[static_cast<std::size_t>(k - 1)]; };  // k in 1..16
    int len = len_trim(s);
    if (len == 0) {
        set_err_symm(" IBRAVL is Equal Zero");
        return;
    }

    // The centre: a leading "-", or a final "-1" with translation letters
    // that put it off the origin.
    int latpos = 1;
    if (at(1) == '-') {
        centring = 2;
        latpos = 2;
    } else {
        const int paren = krsl_text_records::index(s, "(");
        const std::string_view before = std::string_view(s).substr(0, static_cast<std::size_t>(paren > 0 ? paren - 1 : len));
        const int m = krsl_text_records::index(before, "-1", true);
        if (m > 0) {
            std::array<int, 3> sum{0, 0, 0};
            for (int k = m + 2; k <= len; ++k) translation_letter(at(k), sum);
            for (int& c : sum) c = mod12(c);
            if (sum != std::array<int, 3>{0, 0, 0}) {
                centring = 0;
                for (long i = 1; i <= 3; ++i) centre(i) = (static_cast<float>(sum[static_cast<std::size_t>(i - 1)]) / 12.0f) / 2.0f;
                len = m - 2;
            } else {
                centring = 2;
            }
        }
    }

    const std::size_t lpos = latpos <= len ? std::string_view("PABCIRF").find(at(latpos)) : std::string_view::npos;
    if (lpos == std::string_view::npos) {
        lattice = 0;
        set_err_symm(" IBRAVL is Equal Zero");
        return;
    }
    lattice = static_cast<int>(lpos) + 1;

    // The rotation generators, then an optional change of origin.
    std::array<hall_generator, 4> gen{};
    int ngen = 0;
    int pos = latpos + 2;
    while (pos <= len) {
        int end = pos;
        while (end <= len && at(end) != ' ') ++end;
        --end;  // last character of the token
        if (pos <= end && at(pos) == '(') {
            std::array<int, 3> v{0, 0, 0};
            int comp = 0, sign = 1;
            for (int k = pos + 1; k <= len - 1; ++k) {
                const char c = at(k);
                if (c == ' ') continue;
                if (c == '-') {
                    sign = -1;
                    continue;
                }
                if (comp == 3) {
                    set_err_symm(" The change of origin of the Hall symbol has more than three components");
                    return;
                }
                if (c >= '1' && c <= '5') {
                    v[static_cast<std::size_t>(comp)] = sign * (c - '0');
                    sign = 1;
                }
                ++comp;
            }
            // (I|v) G (I|-v): t + v - R v.
            for (int g = 0; g < ngen; ++g) {
                op12& o = gen[static_cast<std::size_t>(g)].op;
                const vec3_i rv = krsl_math_3d::matvec(o.r, as_vec(v));
                for (int i = 0; i < 3; ++i) {
                    const std::size_t c = static_cast<std::size_t>(i);
                    o.t[c] = mod12(o.t[c] + v[c] - rv.u(i + 1));
                }
            }
            break;
        }
        int k = pos;
        bool minus = false;
        if (k <= end && at(k) == '-') {
            minus = true;
            ++k;
        }
        const char digit = k <= end ? at(k) : ' ';
        const int kind = digit == '1' ? 1 : digit == '2' ? 2 : digit == '3' ? 3 : digit == '4' ? 4 : digit == '6' ? 6 : 0;
        if (kind == 0) {
            set_err_symm("");
            return;
        }
        if (ngen == 4) {
            set_err_symm(" The Hall symbol has more than four rotation generators");
            return;
        }
        // Default axis: z for the first generator; x for the second, or the
        // apostrophe axis for a two-fold rotation after a three- or six-fold
        // one; the body diagonal for a three-fold third generator, else x.
        int def = 3;
        if (ngen == 1) def = (kind == 2 && (gen[0].kind == 3 || gen[0].kind == 6)) ? 4 : 1;
        else if (ngen == 2) def = kind == 3 ? 6 : 1;
        else if (ngen == 3) def = 1;
        int axis = 0;
        std::array<int, 3> t{0, 0, 0};
        for (int c = k + 1; c <= end; ++c) {
            const char ch = at(c);
            if (const int a = axis_code(ch)) {
                axis = a;
            } else if (translation_letter(ch, t)) {
            } else if (ch >= '1' && ch <= '5') {
                const int ax = axis ? axis : def;
                if (kind == 1 || kind == 2) {
                    set_err_symm("");
                    return;
                }
                if (ax > 3) {
                    set_err_symm(" A screw subscript of the Hall symbol on a diagonal axis");
                    return;
                }
                t = {0, 0, 0};
                const int d = ch - '0';
                t[static_cast<std::size_t>(ax - 1)] = kind == 6 ? 2 * d : 12 * d / kind;
            } else {
                set_err_symm(std::string(" Invalid character in the Hall symbol: ") + ch);
                return;
            }
        }
        if (!axis) axis = def;
        const int first_axis = ngen == 0 ? axis : gen[0].axis;
        rows9 m{};
        bool allowed = true;
        switch (kind) {
        case 1:
            allowed = axis <= 3;
            m = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            break;
        case 2:
            if (axis <= 3) m = principal_rotation(2, axis);
            else if (axis == 4) {
                allowed = first_axis != 4 && first_axis != 5;
                if (first_axis == 1) m = {-1, 0, 0, 0, 0, -1, 0, -1, 0};
                else if (first_axis == 2) m = {0, 0, -1, 0, -1, 0, -1, 0, 0};
                else m = {0, -1, 0, -1, 0, 0, 0, 0, -1};
            } else if (axis == 5) {
                allowed = first_axis <= 3;
                if (first_axis == 1) m = {-1, 0, 0, 0, 0, 1, 0, 1, 0};
                else if (first_axis == 2) m = {0, 0, 1, 0, -1, 0, 1, 0, 0};
                else m = {0, 1, 0, 1, 0, 0, 0, 0, -1};
            } else {
                allowed = false;
            }
            break;
        case 3:
            if (axis <= 3) m = principal_rotation(3, axis);
            else if (axis == 6) m = {0, 0, 1, 1, 0, 0, 0, 1, 0};
            else allowed = false;
            break;
        default:
            allowed = axis <= 3;
            if (allowed) m = principal_rotation(kind, axis);
            break;
        }
        if (!allowed) {
            set_err_symm("");
            return;
        }
        if (minus)
            for (int& x : m) x = -x;
        hall_generator& h = gen[static_cast<std::size_t>(ngen++)];
        h.kind = kind;
        h.axis = axis;
        h.op.r = from_rows(m);
        h.op.t = t;
        pos = end + 2;
    }

    // The table: the identity and the generators, unless the only generator
    // is of kind 1 (P 1, -P 1, P -1).
    // A generator that the table holds already (an identity "1", a two-fold
    // axis written twice as in P 2 2 2) is not copied again: the reduced set
    // holds one operator per rotation.
    closure_table tab;
    tab.append(identity12());
    const lattice12 lat12 = standard_lattice(lattice);
    std::array<int, 3> implied{};
    int copied = 0, st = 0;
    if (!(ngen == 1 && gen[0].kind == 1))
        for (int g = 0; g < ngen && st == 0; ++g) {
            op12 o = gen[static_cast<std::size_t>(g)].op;
            for (int& c : o.t) c = mod12(c);
            const int a = admission(tab, o, lat12, implied);
            if (a == 2) st = 4;
            if (a != 0) continue;
            tab.append(o);
            ++copied;
        }
    generators = ngen;
    if (st == 0) st = close_table(tab, copied, lat12, implied);
    if (st == 4) {
        set_err_symm(" The generators of the Hall symbol imply a lattice translation that its lattice symbol lacks");
        return;
    }
    if (st != 0) {
        set_err_symm(st == 1 ? " Dimension of Table exceeded (I)" : " Dimension of Table exceeded (II)");
        return;
    }
    // Generators whose products hold the inversion ("P -3"): the centre and
    // the reduced set from the table.
    split_inversion(tab, centring, centre);
    if (!room_for(tab.n, rot, tr)) return;
    table_out(tab, rot, tr);
    count = tab.n;
    std::string family(1, ' ');
    get_crystal_system_r_op(count, rot, system, family);
    const char letter = lattice_letters[lattice - 1];
    lattice_symbol.assign(family + letter);
    if (err_symm) return;
    latsym(std::string(1, letter));
}

// ---- generators ---------------------------------------------------------------------------------

namespace {

// t is a translation of the lattice (in twelfths, any range).
bool lattice_vector12(const lattice12& lat, const std::array<int, 3>& t) {
    const std::array<int, 3> d{mod12(t[0]), mod12(t[1]), mod12(t[2])};
    if (d == std::array<int, 3>{0, 0, 0}) return true;
    for (const auto& v : lat.vectors)
        if (d[0] == mod12(v[0]) && d[1] == mod12(v[1]) && d[2] == mod12(v[2])) return true;
    return false;
}

// The translations that the closed table, its lattice and the inversions
// taken out of the generators imply beyond the lattice, the first into
// implied (twelfths): R v for a rotation R of the table and a centring v (the
// rotations keep the lattice), the difference of two inversions, and for an
// inversion (-1, t) and an entry (R, a) the translation R t + 2a - t of the
// commutator (-1, t) (R, a) (-1, t)^-1 (R, a)^-1, without which the inversion
// images of the table are no group with it ("-x+1/4,y+1/2,-z+3/4" and
// "x+1/4,-y,z+1/4" hold (1/2,0,1/2)).  False when there is none.
bool implied_translation(const closure_table& tab, const lattice12& lat,
                         const std::vector<std::array<int, 3>>& inversions, std::array<int, 3>& implied) {
    auto take = [&](const std::array<int, 3>& t) {
        if (lattice_vector12(lat, t)) return false;
        for (int i = 0; i < 3; ++i) implied[static_cast<std::size_t>(i)] = mod12(t[static_cast<std::size_t>(i)]);
        return true;
    };
    for (int k = 1; k <= tab.n; ++k)
        for (const auto& v : lat.vectors) {
            const vec3_i w = krsl_math_3d::matvec(tab.at(k).r, as_vec(v));
            if (take({w.u(1), w.u(2), w.u(3)})) return true;
        }
    if (inversions.empty()) return false;
    const std::array<int, 3>& t = inversions.front();
    for (const auto& u : inversions)
        if (take({u[0] - t[0], u[1] - t[1], u[2] - t[2]})) return true;
    for (int k = 1; k <= tab.n; ++k) {
        const op12& e = tab.at(k);
        if (is_unit(e.r, -1) && take({e.t[0] - t[0], e.t[1] - t[1], e.t[2] - t[2]})) return true;
        const vec3_i rt = krsl_math_3d::matvec(e.r, as_vec(t));
        if (take({rt.u(1) + 2 * e.t[0] - t[0], rt.u(2) + 2 * e.t[1] - t[1], rt.u(3) + 2 * e.t[2] - t[2]})) return true;
    }
    return false;
}

// Reference centring translations in twelfths: A, B, C, I and the two of R.
constexpr std::array<std::array<int, 3>, 6> reference12 = {{{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}}};

bool is_unit(const mat3_i& m, int sign) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (m(i, j) != (i == j ? sign : 0)) return false;
    return true;
}

bool is_zero(const mat3_i& m) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (m(i, j) != 0) return false;
    return true;
}

std::array<int, 3> twelfths(const vec3_sp& t) { return {nint12(t(1)), nint12(t(2)), nint12(t(3))}; }

bool same12(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return mod12(a[0] - b[0]) == 0 && mod12(a[1] - b[1]) == 0 && mod12(a[2] - b[2]) == 0;
}
bool sum_zero12(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    return mod12(a[0] + b[0]) == 0 && mod12(a[1] + b[1]) == 0 && mod12(a[2] + b[2]) == 0;
}

// The lattices that the centring translations found so far name: a pure
// translation in twelfths raises the flag of the reference vector it equals,
// Z when it equals none.
struct lattice_flags {
    bool a = false, b = false, c = false, i = false, r = false, z = false;
    void raise(const std::array<int, 3>& q) {
        int match = -1;
        for (int k = 0; k < 6 && match < 0; ++k)
            if (q == reference12[static_cast<std::size_t>(k)]) match = k;
        switch (match) {
        case 0: a = true; break;
        case 1: b = true; break;
        case 2: c = true; break;
        case 3: i = true; break;
        case 4: case 5: r = true; break;
        default: z = true; break;
        }
    }
    int faces() const { return int(a) + int(b) + int(c); }
};

// The working centring list (up to max_lattice_points vectors).
struct centring_list {
    int n = 0;
    array2<float> v{"centring list", 1, 3, 1, max_lattice_points};
    bool add(const vec3_sp& t) {
        if (n >= max_lattice_points) return false;
        ++n;
        for (long i = 1; i <= 3; ++i) v(i, n) = t(i);
        return true;
    }
};

} // namespace

namespace {

// One closure of the generators rot/tr(1..count).  True, with the
// translation in implied (twelfths), when two operators of the group have one
// rotation and translations that differ by a translation the lattice found
// from the generators lacks; the caller then gives that translation as a
// generator too.
bool gener_closure(int& system, int& centring, int& lattice, int& count, vec_view<mat3_i> rot, vec_view<vec3_sp> tr,
                   text_out lattice_symbol, vec3_sp& centre, int& generators, text_out letter, int* centring_count,
                   array2<float>* centring_vectors, std::array<int, 3>& implied) {
    system = 1;
    centring = 1;
    lattice = 0;
    centre.fill(0.0f);
    lattice_symbol.assign("");
    letter.assign("");
    nlat = 0;
    ltr.fill(0.0f);
    const bool want_centring = centring_count && centring_vectors;
    if (centring_vectors && centring_vectors->allocated()) centring_vectors->deallocate();

    int n = count;
    if (n < 0 || n > rot.size() || n > tr.size()) {
        set_err_symm(" The operator list given is shorter than its count of generators");
        return false;
    }
    auto clear = [&](long k) {
        rot(k).fill(0);
        tr(k).fill(0.0f);
    };
    auto plain = [&](long k) { return !is_zero(rot(k)) && !is_unit(rot(k), 1) && !is_unit(rot(k), -1); };

    // 1. Two generators with the same rotation give a pure translation, two
    // with opposite rotations an inversion.
    for (long i = 1; i <= n; ++i) {
        if (!plain(i)) continue;
        for (long j = i + 1; j <= n; ++j) {
            if (!plain(j) || !plain(i)) continue;
            const std::array<int, 3> a = twelfths(tr(i)), b = twelfths(tr(j));
            mat3_i minus_i;
            for (long r = 1; r <= 3; ++r)
                for (long c = 1; c <= 3; ++c) minus_i(r, c) = -rot(i)(r, c);
            if (rot(j) == rot(i)) {
                // g_j g_i^-1 is the translation t_j - t_i: it is kept whenever
                // it is not whole (the sum t_i + t_j loses it for translations
                // other than halves: x+1/4 and x+3/4 differ by 1/2).
                const vec3_sp d{static_cast<float>(mod12(b[0] - a[0])) / 12.0f, static_cast<float>(mod12(b[1] - a[1])) / 12.0f,
                                static_cast<float>(mod12(b[2] - a[2])) / 12.0f};
                if (d(1) == 0.0f && d(2) == 0.0f && d(3) == 0.0f) {
                    clear(j);
                } else {
                    rot(j).fill(0);
                    rot(j)(1, 1) = rot(j)(2, 2) = rot(j)(3, 3) = 1;
                    tr(j) = d;
                }
            } else if (rot(j) == minus_i) {
                // g_j g_i^-1 is the inversion with translation t_i + t_j
                // (taken at the origin when the two translations are equal).
                const bool at_origin = same12(a, b) || sum_zero12(a, b);
                rot(j).fill(0);
                rot(j)(1, 1) = rot(j)(2, 2) = rot(j)(3, 3) = -1;
                tr(j) = at_origin ? vec3_sp{0.0f, 0.0f, 0.0f}
                                  : vec3_sp{static_cast<float>(mod12(a[0] + b[0])) / 12.0f,
                                            static_cast<float>(mod12(a[1] + b[1])) / 12.0f,
                                            static_cast<float>(mod12(a[2] + b[2])) / 12.0f};
            }
        }
    }

    // 2. Pure translations become centring vectors (reduced into the cell).
    static centring_list list;
    list.n = 0;
    lattice_flags flags;
    for (long k = 1; k <= n; ++k) {
        if (!is_unit(rot(k), 1)) continue;
        const vec3_sp t = krsl_math_general::modulo_lat(tr(k));
        std::array<int, 3> q = twelfths(t);
        for (int& c : q) c = mod12(c);
        if (q == std::array<int, 3>{0, 0, 0}) {
            clear(k);
            continue;
        }
        if (!list.add(t)) {
            set_err_symm(" More centring translations than the lattice can hold (191)");
            return false;
        }
        flags.raise(q);
        clear(k);
    }

    // 3. The lattice.
    bool flag_a = flags.a, flag_b = flags.b, flag_c = flags.c, flag_i = flags.i, flag_r = flags.r, flag_z = flags.z;
    bool flag_p = true, flag_f = false;
    if (flags.faces() >= 2) {
        flag_f = true;
        flag_p = flag_a = flag_b = flag_c = flag_i = false;
    }
    if (flag_r && (flag_f || flag_i || flag_a || flag_b || flag_c)) flag_z = true;
    // The body centring with a face centring holds their sum as well
    // ((1/2,1/2,1/2) and (1/2,1/2,0) give (0,0,1/2)): no conventional
    // lattice; also beside the face centrings of F, which lower the flag I.
    if (flags.i && flags.faces() >= 1) flag_z = true;
    if (flag_z) flag_p = flag_a = flag_b = flag_c = flag_i = flag_r = flag_f = false;
    char lat_letter = ' ';
    lattice12 lat12;
    // A named lattice takes its standard translations, those that latsym sets.
    auto standard = [&](char l, int number) {
        lat_letter = l;
        lattice = number;
        latsym(std::string(1, l));
        list.n = 0;
        for (long k = 2; k <= nlat; ++k) list.add(vec3_sp{ltr(1, k), ltr(2, k), ltr(3, k)});
        lat12 = standard_lattice(number);
    };
    if (flag_p) standard('P', 1);
    if (flag_a) standard('A', 2);
    if (flag_b) standard('B', 3);
    if (flag_c) standard('C', 4);
    if (flag_i) standard('I', 5);
    if (flag_r) standard('R', 6);
    if (flag_f) standard('F', 7);
    if (flag_z) {
        lattice = 8;
        std::string l(1, ' ');
        get_centring_vectors(list.n, list.v, l);
        if (err_symm) return false;
        // A list that names no conventional lattice stays a Z lattice: its
        // translations must stay in the current lattice.
        lat_letter = l[0] == 'P' && list.n > 0 ? 'Z' : l[0];
        lat12.number = 8;
        lat12.vectors.clear();
        for (long k = 1; k <= list.n; ++k) {
            std::array<int, 3> q{nint12(list.v(1, k)), nint12(list.v(2, k)), nint12(list.v(3, k))};
            for (int& c : q) c = mod12(c);
            lat12.vectors.push_back(q);
        }
    }
    letter.assign(std::string(1, lat_letter));

    // 4. The centring outputs and the current lattice.
    if (want_centring) {
        *centring_count = list.n;
        centring_vectors->allocate(1, 3, 1, list.n);
        for (long k = 1; k <= list.n; ++k)
            for (long i = 1; i <= 3; ++i) (*centring_vectors)(i, k) = list.v(i, k);
    }
    latsym(std::string(1, lat_letter), list.n, list.v);
    if (err_symm) return false;

    // 5. Inversions give the centring code.
    std::vector<std::array<int, 3>> inversions; // their translations, twelfths in 0..11
    for (long k = 1; k <= n; ++k) {
        if (!is_unit(rot(k), -1)) continue;
        std::array<int, 3> q = twelfths(tr(k));
        for (int& c : q) c = mod12(c);
        inversions.push_back(q);
        if (twelfths(tr(k)) == std::array<int, 3>{0, 0, 0}) {
            centring = 2;
        } else if (centring != 2) {
            centring = 0;
            for (long i = 1; i <= 3; ++i) centre(i) = tr(k)(i) / 2.0f;
        }
        clear(k);
    }

    // 6. Compaction.
    int kept = 0;
    for (long k = 1; k <= n; ++k) {
        if (is_zero(rot(k))) continue;
        ++kept;
        if (kept != k) {
            rot(kept) = rot(k);
            tr(kept) = tr(k);
        }
    }
    if (kept > 0 && is_unit(rot(kept), 1)) --kept;
    generators = kept;
    if (kept > max_table_operators - 1) {
        set_err_symm(" Dimension of Table exceeded (I)");
        return false;
    }

    // 7. The closure.
    closure_table tab;
    tab.append(identity12());
    for (long k = 1; k <= kept; ++k) {
        std::array<int, 3> q = twelfths(tr(k));
        for (int& c : q) c = mod12(c);
        op12 o;
        o.r = rot(k);
        o.t = q;
        tab.append(o);
    }
    const int st = close_table(tab, kept, lat12, implied);
    if (st == 4) return true;
    if (st == 3) {
        set_err_symm(" The rotations of the generators do not form a finite group");
        return false;
    }
    if (st == 1) {
        set_err_symm(" Dimension of Table exceeded (I)");
        return false;
    }
    if (st == 2) {
        set_err_symm(" Dimension of Table exceeded (II): " + krsl_text_records::format("(i5)", max_table_operators + 1));
        return false;
    }

    if (implied_translation(tab, lat12, inversions, implied)) return true;

    // 8, 9. The reduced set without the inversion partners, and the operators.
    split_inversion(tab, centring, centre);
    if (!room_for(tab.n, rot, tr)) return false;
    table_out(tab, rot, tr);
    count = tab.n;

    // 10. The crystal system.
    std::string family(1, ' ');
    get_crystal_system_r_op(count, rot, system, family);
    lattice_symbol.assign(family + lattice_letters[lattice - 1]);
    return false;
}

} // namespace

void get_so_from_gener(int& system, int& centring, int& lattice, int& count, vec_view<mat3_i> rot,
                       vec_view<vec3_sp> tr, text_out lattice_symbol, vec3_sp& centre, int& generators,
                       text_out letter, int* centring_count, array2<float>* centring_vectors) {
    // The generators as given: a translation that their products imply is
    // added to them and the closure made again ("-y,x,z+1/4" with "-x,-y,z"
    // hold the translation (0,0,1/2)), until the lattice holds every
    // translation of the group.
    static fixed_array1<mat3_i, 1, max_work_operators> given_rot;
    static fixed_array1<vec3_sp, 1, max_work_operators> given_tr;
    int n = count;
    if (n >= 0 && n <= rot.size() && n <= tr.size() && n <= max_work_operators)
        for (long k = 1; k <= n; ++k) {
            given_rot(k) = rot(k);
            given_tr(k) = tr(k);
        }
    std::array<int, 3> implied{};
    while (gener_closure(system, centring, lattice, count, rot, tr, lattice_symbol, centre, generators, letter,
                         centring_count, centring_vectors, implied)) {
        if (n >= rot.size() || n >= tr.size() || n >= max_work_operators) {
            set_err_symm(" The generators imply more lattice translations than the operator list given holds");
            return;
        }
        ++n;
        given_rot(n) = mat3_i{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        given_tr(n) = vec3_sp{static_cast<float>(implied[0]) / 12.0f, static_cast<float>(implied[1]) / 12.0f,
                              static_cast<float>(implied[2]) / 12.0f};
        for (long k = 1; k <= n; ++k) {
            rot(k) = given_rot(k);
            tr(k) = given_tr(k);
        }
        count = n;
    }
}

// ---- fixed lists ----------------------------------------------------------------------------------

void get_so_from_fix(int& system, int& centring, int& lattice, int count, cvec_view<mat3_i> rot,
                     cvec_view<vec3_sp> tr, text_out lattice_symbol, vec3_sp& centre, text_out letter,
                     std::string_view given_lattice) {
    system = 1;
    centring = 1;
    lattice = 0;
    centre.fill(0.0f);
    lattice_symbol.assign("");
    const char given = given_lattice.empty() ? ' ' : given_lattice[0];
    char lat_letter = given;
    const long n = count;
    if (n > rot.size() || n > tr.size()) {
        set_err_symm(" The operator list given is shorter than its count of operators");
        return;
    }

    static centring_list list;
    list.n = 0;
    auto add = [&](const vec3_sp& t) {
        if (list.add(t)) return true;
        set_err_symm(" More centring translations than the lattice can hold (191)");
        return false;
    };
    if (lat_letter != ' ') {
        // A given lattice character: every operator with the unit rotation
        // after the first is a centring vector, as written.
        for (long k = 2; k <= n; ++k)
            if (is_unit(rot(k), 1) && !add(tr(k))) return;
        if (list.n > 0) {
            lat_letter = 'Z';
            lattice = 8;
        } else {
            lat_letter = 'P';
            lattice = 1;
        }
    } else {
        lattice_flags f;
        for (long k = 1; k <= n; ++k) {
            if (!is_unit(rot(k), 1)) continue;
            const std::array<int, 3> q = twelfths(tr(k));
            if (q == std::array<int, 3>{0, 0, 0}) continue;
            f.raise(q);
            if (!add(tr(k))) return;
        }
        if (f.faces() < 2) {
            lat_letter = 'P';
            lattice = 1;
            if (f.a) { lat_letter = 'A'; lattice = 2; }
            if (f.b) { lat_letter = 'B'; lattice = 3; }
            if (f.c) { lat_letter = 'C'; lattice = 4; }
            if (f.i) { lat_letter = 'I'; lattice = 5; }
        }
        if (f.r) { lat_letter = 'R'; lattice = 6; }
        if (f.faces() >= 2) { lat_letter = 'F'; lattice = 7; }
        if (f.z) { lat_letter = 'Z'; lattice = 8; }
    }
    letter.assign(std::string(1, lat_letter));
    latsym(std::string(1, lat_letter), list.n, list.v);
    if (err_symm) return;

    for (long k = 1; k <= n; ++k) {
        if (!is_unit(rot(k), -1)) continue;
        if (twelfths(tr(k)) != std::array<int, 3>{0, 0, 0}) {
            centring = 0;
            for (long i = 1; i <= 3; ++i) centre(i) = tr(k)(i) / 2.0f;
        } else {
            centring = 2;
        }
    }

    std::string family(1, ' ');
    get_crystal_system_r_op(count, rot, system, family);
    if (lattice < 1) {
        set_err_symm(" Lattice Type couldn't be determined");
        return;
    }
    lattice_symbol.assign(family + lattice_letters[lattice - 1]);
}

} // namespace krsl_crystallographic_symmetry
