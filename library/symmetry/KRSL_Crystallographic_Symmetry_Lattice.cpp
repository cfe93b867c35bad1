// krsl_crystallographic_symmetry: lattice symbols and centring vectors, the
// type of a rotation, the crystal system, Laue class and point group of an
// operator set, and the complete operator list of a group.
#include <algorithm>
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace krsl_crystallographic_symmetry {

using krsl_math_general::modulo_lat;

// ---- records ----------------------------------------------------------------------------------

wyck_pos_type::wyck_pos_type() {
    // An empty orbit holds empty texts: zero bytes, not blanks.
    std::fill_n(site.data(), site.size(), '\0');
    std::fill_n(representative.data(), representative.size(), '\0');
    for (auto& t : pos_texts) std::fill_n(t.data(), t.size(), '\0');
}

// The empty orbit is one function-local static, built on the first call and shared by all later
// ones, so the returned reference stays valid after the call and callers don't own it.
const wyck_pos_type& orbit_list::empty_orbit() {
    static const wyck_pos_type empty;
    return empty;
}

// ---- lattice symbols ----------------------------------------------------------------------

namespace {

// The lattice character of the last latsym call, for a symbol without one.
char last_lattice_char = '\0';

// Writes the shared lattice state: nlat, inlat, lat_ch and the columns of ltr from 2 on. Column 1
// is the origin, which the caller has already set, so points must be one more than the number of
// vectors: F passes 4 points and fills columns 2 to 4.
void set_current_lattice(char letter, int code, int points, std::initializer_list<vec3_sp> vectors) {
    nlat = points;
    inlat = code;
    long k = 2;
    for (const vec3_sp& v : vectors) {
        for (long i = 1; i <= 3; ++i) ltr(i, k) = v(i);
        ++k;
    }
    lat_ch = std::string_view(&letter, 1);
}

void lattice_symbol(std::string_view symbol, const int* count, const cmat_view<float>* vectors) {
    init_err_symm();
    const std::string s = krsl_text_records::trim(krsl_text_records::adjustl(symbol));
    // A symbol that is empty or holds only dashes and blanks falls back on the letter of the
    // previous call. Before any letter has been seen this is the zero character, which ends in the
    // default case as an error.
    char ch = last_lattice_char;
    // Leading dashes are skipped, so "-P 2" gives P. Only the first remaining character counts.
    for (char x : s)
        if (x != '-' && x != ' ') {
            ch = x;
            break;
        }
    // The letter is stored before it is checked, so an unknown letter is remembered too, and a
    // blank symbol after it repeats the same error.
    last_lattice_char = ch;
    // The table is cut back to the origin alone before the letter is examined. A rejected symbol
    // therefore leaves nlat at 1, while inlat keeps the code of the last accepted lattice.
    nlat = 1;
    for (long i = 1; i <= 3; ++i) ltr(i, 1) = 0.0f;
    const std::string found = ch == '\0' ? std::string() : std::string(1, ch);
    const float h = 0.5f, t1 = 1.0f / 3.0f, t2 = 2.0f / 3.0f;
    switch (ch) {
    case 'P': case 'p': set_current_lattice('P', 1, 1, {}); return;
    case 'A': case 'a': set_current_lattice('A', 2, 2, {{0.0f, h, h}}); return;
    case 'B': case 'b': set_current_lattice('B', 3, 2, {{h, 0.0f, h}}); return;
    case 'C': case 'c': set_current_lattice('C', 4, 2, {{h, h, 0.0f}}); return;
    case 'I': case 'i': set_current_lattice('I', 5, 2, {{h, h, h}}); return;
    // These are the obverse centring vectors of a rhombohedral lattice on hexagonal axes.
    case 'R': case 'r': set_current_lattice('R', 6, 3, {{t2, t1, t1}, {t1, t2, t2}}); return;
    case 'F': case 'f': set_current_lattice('F', 7, 4, {{h, h, 0.0f}, {h, 0.0f, h}, {0.0f, h, h}}); return;
    // X and Z both mean centring vectors supplied by the caller, and both end as lat_ch "Z" with
    // code 8. Until the vectors are accepted, lat_ch holds the letter as it was typed.
    case 'X': case 'x': case 'Z': case 'z': {
        lat_ch = found;
        if (!count || !vectors) {
            set_err_symm("Unconventional Lattice Symbol Z needs centring vectors");
            return;
        }
        // The table has room for the origin and 191 centring vectors.
        if (*count < 0 || *count > max_lattice_points - 1 || *count > vectors->cols() || vectors->rows() < 3) {
            set_err_symm("Unconventional Lattice Symbol Z: the number of centring vectors should be in [0,191]"
                         " and within the list given");
            return;
        }
        // The origin takes column 1, so three given vectors make nlat 4 and go to columns 2 to 4.
        // A count of 0 is accepted and leaves just the origin.
        nlat = *count + 1;
        inlat = 8;
        for (long k = 1; k <= *count; ++k)
            for (long i = 1; i <= 3; ++i) ltr(i, k + 1) = (*vectors)(i, k);
        lat_ch = "Z";
        return;
    }
    default:
        lat_ch = found;
        set_err_symm("Wrong Lattice Symbol " + found);
        return;
    }
}

} // namespace

void latsym(std::string_view symbol) { lattice_symbol(symbol, nullptr, nullptr); }

void latsym(std::string_view symbol, int count, cmat_view<float> vectors) {
    lattice_symbol(symbol, &count, &vectors);
}

// ---- completion of centring vectors ----------------------------------------------------------

namespace {

// The limit applies to the sum of the three absolute differences, not to each one. Against
// (2/3,1/3,1/3), the vector (0.667,0.333,0.333) is off by about 0.001 and fails, while
// (0.6667,0.3333,0.3333) is off by about 0.0001 and matches.
constexpr float centring_tolerance = 0.0006f;

float abs_sum(float a, float b, float c) { return std::fabs(a) + std::fabs(b) + std::fabs(c); }

// The components are compared as they stand, without reduction to one cell, so 0 and 1 count as
// different here.
bool same_vector(cmat_view<float> a, long i, cmat_view<float> b, long j) {
    return abs_sum(a(1, i) - b(1, j), a(2, i) - b(2, j), a(3, i) - b(3, j)) < centring_tolerance;
}

bool zero_vector(cmat_view<float> a, long i) { return abs_sum(a(1, i), a(2, i), a(3, i)) < centring_tolerance; }

// The largest multiple worth forming of a vector: the largest of nint(1/c)
// over its components c of magnitude above the tolerance (0 for the others).
int multiplier_bound(cmat_view<float> v, long k) {
    int bound = 0;
    for (long i = 1; i <= 3; ++i) {
        const float c = v(i, k);
        // For (1/4,1/2,0) the components give 4, 2 and 0, so the bound is 4. Tiny components are
        // left out to avoid dividing by a value near zero.
        const int b = std::fabs(c) > centring_tolerance ? static_cast<int>(std::lround(1.0f / c)) : 0;
        if (i == 1 || b > bound) bound = b;
    }
    return bound;
}

} // namespace

void get_centring_vectors(int& count, mat_view<float> vectors, text_out letter) {
    using namespace krsl_symmetry_tables;
    // The caller's count and list are both input and output: the list is compacted and then
    // extended in place, so its columns must leave room for the completed set. With no vectors the
    // letter stays P and nothing else changes.
    letter.assign("P");
    if (count <= 0) return;
    const long m = vectors.cols();
    if (count > m) count = static_cast<int>(m);

    // Duplicates become zero vectors, on a copy.
    array2<float> w("centring vectors", 1, 3, 1, m);
    for (long j = 1; j <= m; ++j)
        for (long i = 1; i <= 3; ++i) w(i, j) = vectors(i, j);
    for (long k = 1; k <= count - 1; ++k) {
        if (w(1, k) + w(2, k) + w(3, k) < centring_tolerance) continue;
        for (long j = k + 1; j <= count; ++j)
            if (same_vector(w, j, w, k))
                for (long i = 1; i <= 3; ++i) w(i, j) = 0.0f;
    }
    // Copying from w closes the gaps left by duplicates and by zero vectors that were given. With
    // the list (1/2,1/2,0), (1/2,1/2,0), (0,1/2,1/2), the third vector moves to column 2 and count
    // becomes 2.
    int n = 0;
    for (long k = 1; k <= count; ++k) {
        if (zero_vector(w, k)) continue;
        ++n;
        for (long i = 1; i <= 3; ++i) vectors(i, n) = w(i, k);
    }
    count = n;

    // Completion by combinations a v(i) + b v(j), until a pass adds nothing.
    bool added = true;
    // From (1/2,1/2,0) and (1/2,0,1/2), a = b = 1 gives (1,1/2,1/2), reduced to (0,1/2,1/2), which
    // is added. The next pass finds nothing new and the loop ends. It cannot run forever, since
    // every further pass needs an added vector and the list is limited to m columns.
    while (added) {
        added = false;
        const int n_pass = count;
        for (long i = 1; i <= n_pass; ++i) {
            // The end of the inner loop is read again for each i, so vectors added earlier in the
            // pass already serve as partners, though they become the first vector only in the next
            // pass. Starting j at i also covers the multiples of a single vector.
            const int n_j = count;
            for (long j = i; j <= n_j; ++j) {
                const int bi = multiplier_bound(vectors, i), bj = multiplier_bound(vectors, j);
                for (int a = 0; a <= bi; ++a)
                    for (int b = 0; b <= bj; ++b) {
                        vec3_sp v;
                        for (long r = 1; r <= 3; ++r)
                            v(r) = modulo_lat(static_cast<float>(a) * vectors(r, i) + static_cast<float>(b) * vectors(r, j));
                        if (abs_sum(v(1), v(2), v(3)) < centring_tolerance) continue;
                        // Rounding can leave a component just below 1 where it means 0. Such a
                        // combination is dropped, as it would otherwise pass for a new vector.
                        if (v(1) > 0.9994f || v(2) > 0.9994f || v(3) > 0.9994f) continue;
                        bool known = false;
                        for (long k = 1; k <= count && !known; ++k)
                            known = abs_sum(v(1) - vectors(1, k), v(2) - vectors(2, k), v(3) - vectors(3, k)) < centring_tolerance;
                        if (known) continue;
                        // Room is checked only after the vector has proved new, so a list that
                        // fills the columns exactly is still accepted. On failure the vectors
                        // found so far stay in place, with count equal to m.
                        if (count >= m) {
                            set_err_symm(" Centring vectors: the completed list needs more room than the list given");
                            letter.assign("Z");
                            return;
                        }
                        ++count;
                        for (long r = 1; r <= 3; ++r) vectors(r, count) = v(r);
                        added = true;
                    }
            }
        }
    }

    // Naming.
    const cmat_view<float> cv = vectors;
    // The vectors in the list differ from one another, so it is enough that each one matches some
    // column of the table; their order does not matter.
    auto matches_one = [&](long k, cmat_view<float> table, long first, long last) {
        for (long c = first; c <= last; ++c)
            if (same_vector(cv, k, table, c)) return true;
        return false;
    };
    if (count == 1) {
        if (matches_one(1, ltr_i, 2, 2)) letter.assign("I");
        else if (matches_one(1, ltr_a, 2, 2)) letter.assign("A");
        else if (matches_one(1, ltr_b, 2, 2)) letter.assign("B");
        else if (matches_one(1, ltr_c, 2, 2)) letter.assign("C");
    } else if (count == 2) {
        if (matches_one(1, ltr_r, 2, 3) && matches_one(2, ltr_r, 2, 3)) letter.assign("R");
    } else if (count == 3) {
        if (matches_one(1, ltr_f, 2, 4) && matches_one(2, ltr_f, 2, 4) && matches_one(3, ltr_f, 2, 4))
            letter.assign("F");
    } else {
        letter.assign("Z");
    }
}

// ---- classification ---------------------------------------------------------------------------

int axes_rotation(const mat3_i& r) {
    // The trace of a rotation does not depend on the choice of axes, so determinant and trace
    // together fix the type. The mirror (x,y,-z) has determinant -1 and trace 1, hence -2. A
    // result of 0 marks a matrix that is no crystallographic rotation, and callers treat it as an
    // error.
    const int d = krsl_math_3d::determ_a_i(r);
    const int t = r(1, 1) + r(2, 2) + r(3, 3);
    if (d == 1) {
        switch (t) {
        case 3: return 1;
        case 2: return 6;
        case 1: return 4;
        case 0: return 3;
        case -1: return 2;
        default: return 0;
        }
    }
    if (d == -1) {
        switch (t) {
        case 1: return -2;
        case 0: return -3;
        case -1: return -4;
        case -2: return -6;
        case -3: return -1;
        default: return 0;
        }
    }
    return 0;
}

void get_crystal_system_r_op(int count, cvec_view<mat3_i> rot, int& system, text_out letter) {
    if (count >= 1) system = 1;
    int two = 0, three = 0, four = 0, six = 0;
    for (long k = 1; k <= count; ++k) {
        switch (axes_rotation(rot(k))) {
        case 2: case -2: ++two; break;
        case 3: case -3: ++three; break;
        case 4: case -4: ++four; break;
        case 6: case -6: ++six; break;
        case 1: case -1: break;
        default:
            set_err_symm(" Axes rotation wrong");
            system = 1;
            return;
        }
    }
    // The counts are exact and suit a reduced list, without the copies made by an inversion centre
    // or by centring. 222 gives two = 3, but mmm written out in full gives 6 and drops to the last
    // branch. Six is tested before three because a hexagonal group also holds two three-fold
    // rotations, and four before two because 422 holds two-fold axes as well.
    if (three == 8) { system = 7; letter.assign("c"); }
    else if (six == 2) { system = 6; letter.assign("h"); }
    else if (three == 2) { system = 5; letter.assign("h"); }
    else if (four == 2) { system = 4; letter.assign("t"); }
    else if (two == 3) { system = 3; letter.assign("o"); }
    else if (two == 1) { system = 2; letter.assign("m"); }
    else { system = 1; letter.assign("a"); }
}

// On orthogonal axes each column of a rotation holds a single 1 or -1. The hexagonal (x-y,x,z) has
// the first column (1,1,0), whose sum 2 gives true. The search starts at 2, so the first operator,
// normally the identity, is not examined.
bool is_hexa(int n, cvec_view<mat3_i> rot) {
    for (long k = 2; k <= n; ++k) {
        const mat3_i& r = rot(k);
        for (long j = 1; j <= 2; ++j)
            if (std::abs(r(1, j)) + std::abs(r(2, j)) + std::abs(r(3, j)) > 1) return true;
    }
    return false;
}

namespace {

// Entry number of a name table into name; the error message outside 1..last.
template <class Table>
void table_name(const Table& table, int number, int last, const char* message, text_out name) {
    // An earlier error is cleared first, so afterwards the error state speaks for this call alone.
    // For a number out of range, name keeps its previous text.
    init_err_symm();
    if (number < 1 || number > last) {
        set_err_symm(message);
        return;
    }
    name.assign(table(number).view());
}

} // namespace

void get_laue_str(int number, text_out name) {
    table_name(krsl_symmetry_tables::laue_class, number, 16, " Laue Number Incorrect", name);
}

// Entry 42 ("-3m1", an alternative name of entry 23) is not reachable.
void get_pointgroup_str(int number, text_out name) {
    table_name(krsl_symmetry_tables::point_group, number, 41, " Point Group Number Incorrect", name);
}

void get_laue_pg(const space_group_type& group, text_out laue, text_out pg) {
    // Both names are blanked first, so a combination of counts that fits no branch below returns
    // empty texts without raising an error.
    laue.assign("");
    pg.assign("");
    init_err_symm();
    // Only the first numops operators are read, which is the reduced set at the head of the list.
    // A list that is not allocated or is too short counts as empty.
    const long n = group.operators.allocated() && group.numops <= group.operators.size() ? group.numops : 0;
    if (n <= 0) {
        set_err_symm(" No symmetry operators are given");
        return;
    }
    int n1 = 0, n2 = 0, n3 = 0, n4 = 0, n6 = 0, m1 = 0, m2 = 0, m3 = 0, m4 = 0, m6 = 0;
    for (long k = 1; k <= n; ++k) {
        switch (axes_rotation(group.operators(k).rot)) {
        case 1: ++n1; break;
        case 2: ++n2; break;
        case 3: ++n3; break;
        case 4: ++n4; break;
        case 6: ++n6; break;
        case -1: ++m1; break;
        case -2: ++m2; break;
        case -3: ++m3; break;
        case -4: ++m4; break;
        case -6: ++m6; break;
        default:
            set_err_symm(" Rotation Not Determined");
            return;
        }
    }
    const int c = n1 + n2 + n3 + n4 + n6 + m1 + m2 + m3 + m4 + m6;
    // Here 1 means no inversion centre; set_operator_list treats 0 as a centre at centre_coord and
    // 2 as one at the origin. In a centric group the reduced set holds half of the point group, so
    // the same count c stands for different groups: 12 is 23 without a centre and m-3 with one.
    const bool acentric = group.centred == 1;
    auto set = [&](const char* p, const char* l) {
        pg.assign(p);
        laue.assign(l);
    };
    // Whether some operator of the given type is row target of mod6, searched
    // in rows first..last, a negative result r (minus that row) taken as
    // shift - r.  The orientation of the axes decides between the names of a
    // point group (-62m or -6m2, -4m2 or -42m, 312 or 32, 31m or 3m), and it
    // shows in any of the operators of the type, whatever their order.  A
    // failed search leaves its error and counts as no match.
    auto has_row = [&](int type, int first, int last, int shift, int target) {
        for (long k = 1; k <= n; ++k) {
            if (axes_rotation(group.operators(k).rot) != type) continue;
            int r = 0;
            searchop(group.operators(k).rot, first, last, r);
            if (err_symm) return false;
            // With shift 24, the result -4 becomes 28, the target that selects -4m2. With shift
            // -12, the result -34 becomes 22, the target for the mirror of 31m.
            if ((r < 0 ? shift - r : r) == target) return true;
        }
        return false;
    };

    if (n3 + m3 == 8) {
        if (c == 12) set(acentric ? "23" : "m-3", "m-3");
        else if (c == 24) {
            if (!acentric) set("m-3m", "m-3m");
            else if (n4 == 6) set("432", "m-3m");
            else if (m4 == 6) set("-43m", "m-3m");
        }
    } else if (n6 + m6 == 2) {
        if (c == 6) {
            if (!acentric) set("6/m", "6/m");
            else set(n6 == 2 ? "6" : "-6", "6/m");
        } else if (c == 12) {
            if (!acentric) set("6/mmm", "6/mmm");
            else if (m6 == 2) set(has_row(2, 25, 36, -12, 31) ? "-62m" : "-6m2", "6/mmm");
            else if (n6 == 2 && n2 == 7) set("622", "6/mmm");
            else if (n6 == 2 && m2 == 6) set("6mm", "6/mmm");
        }
    } else if (n3 + m3 == 2) {
        if (c == 3) set(acentric ? "3" : "-3", "-3");
        else if (c == 6) {
            // The row tests below use the hexagonal rows 25 to 36, so a group on other axes is
            // named from its counts alone.
            if (!group.hexa) {
                if (!acentric) set("-3m", "-3m");
                else if (n2 == 3) set("32", "-3m");
                else if (m2 == 3) set("3m", "-3m");
            } else if (!acentric) {
                // The reduced set of a centric group holds either the mirrors
                // or the two-fold axes normal to them: the mirror (y,x,z) and
                // the two-fold axis (-y,-x,-z) both mean -31m.
                if (m2 + n2 > 0) {
                    const bool tertiary = has_row(-2, 25, 36, -12, 22) || (!err_symm && has_row(2, 25, 36, -12, 34));
                    set(tertiary ? "-31m" : "-3m", tertiary ? "-31m" : "-3m");
                }
            } else if (n2 == 3) {
                if (has_row(2, 25, 36, -12, 34)) set("312", "-31m");
                else set("32", "-3m");
            } else if (m2 == 3) {
                if (has_row(-2, 25, 36, -12, 22)) set("31m", "-31m");
                else set("3m", "-3m");
            }
        }
    } else if (n4 + m4 == 2) {
        if (c == 4) {
            if (!acentric) set("4/m", "4/m");
            else set(n4 == 2 ? "4" : "-4", "4/m");
        } else if (c == 8) {
            if (!acentric) set("4/mmm", "4/mmm");
            else if (m4 == 2) set(has_row(-2, 1, 24, 24, 28) ? "-4m2" : "-42m", "4/mmm");
            else if (n4 == 2 && n2 == 5) set("422", "4/mmm");
            else if (n4 == 2 && m2 == 4) set("4mm", "4/mmm");
        }
    } else if (n2 + m2 == 3) {
        // With two mirrors and one two-fold axis, the row of that axis fixes the order of the
        // symbol: row 4 gives 2mm, row 3 gives m2m, and otherwise mm2.
        if (!acentric) set("mmm", "mmm");
        else if (n2 == 3) set("222", "mmm");
        else if (m2 == 2) set(has_row(2, 1, 24, 24, 4) ? "2mm" : (has_row(2, 1, 24, 24, 3) ? "m2m" : "mm2"), "mmm");
    } else if (n2 + m2 == 1) {
        if (acentric) set(n2 == 1 ? "2" : "m", "2/m");
        else set("2/m", "2/m");
    } else if (c == 1) {
        set(acentric ? "1" : "-1", "-1");
    }
}

// ---- the complete operator list --------------------------------------------------------------

void set_operator_list(space_group_type& group, int n, cvec_view<mat3_i> rot, cvec_view<vec3_sp> tr, bool fixed) {
    // The old list is released before the new operators are read, so rot and tr must not refer to
    // storage inside group.operators. If the checks below fail, the group is left with no list and
    // multiplicity 0, though numops is already n.
    if (group.operators.allocated()) group.operators.deallocate();
    group.multiplicity = 0;
    group.numops = n;
    // A fixed list is taken as complete: neither the inversion centre nor the centring vectors of
    // the group extend it.
    const bool centric = !fixed && (group.centred == 0 || group.centred == 2);
    const int points = fixed ? 1 : (group.num_lat > 0 ? group.num_lat : 1);
    const long m = centric ? 2L * n : n;
    // For Fm-3m, 24 operators are doubled by the centre to 48 and multiplied by 4 lattice points
    // to 192, exactly the capacity.
    const long total = m * points;
    if (n < 0 || n > rot.size() || n > tr.size() || total > max_group_operators ||
        (!fixed && group.num_lat > 1 && group.lattice_vectors.size(2) < group.num_lat)) {
        set_err_symm(" The operators of the group exceed the capacity of a space group (192)");
        return;
    }
    group.operators.allocate(1, total);
    for (long i = 1; i <= n; ++i) {
        group.operators(i).rot = rot(i);
        group.operators(i).tr = tr(i);
    }
    if (centric) {
        // Inversion through a centre at c sends x to 2c - x, so (R,t) becomes (-R, 2c - t). With c
        // = 1/4 and t = 1/2 the new translation is 0. For a centre at the origin it is just -t, so
        // 1/4 becomes 3/4 after reduction.
        for (long i = 1; i <= n; ++i) {
            sym_oper_type& p = group.operators(n + i);
            const sym_oper_type& o = group.operators(i);
            for (long r = 1; r <= 3; ++r) {
                for (long c = 1; c <= 3; ++c) p.rot(r, c) = -o.rot(r, c);
                p.tr(r) = modulo_lat(group.centred == 0 ? 2.0f * group.centre_coord(r) - o.tr(r) : -o.tr(r));
            }
        }
    }
    // Block l repeats the first m operators shifted by centring vector l, starting from 2 because
    // the first block already belongs to the origin. With m = 48, the second block begins at
    // operator 49. The leading numops entries thus remain the reduced set that get_laue_pg reads.
    for (long l = 2; l <= points; ++l)
        for (long i = 1; i <= m; ++i) {
            sym_oper_type& p = group.operators((l - 1) * m + i);
            const sym_oper_type& o = group.operators(i);
            p.rot = o.rot;
            for (long r = 1; r <= 3; ++r) p.tr(r) = modulo_lat(o.tr(r) + group.lattice_vectors(r, l));
        }
    group.multiplicity = static_cast<int>(total);
}

} // namespace krsl_crystallographic_symmetry
