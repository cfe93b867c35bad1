// krsl_crystallographic_symmetry: the symbol of the symmetry element of an
// operator (type and sense of the rotation, screw or glide component, the
// location of the element, as in the International Tables for
// Crystallography, Vol. A, section 11.1), the generators named by a
// Hermann-Mauguin symbol, the lattice letter of a set of centring vectors and
// the numbers of Laue classes and point groups.
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {

using krsl_text_records::trim;

namespace {

constexpr float symbol_tolerance = 0.0002f;

bool near_value(float a, float b) { return std::fabs(a - b) <= symbol_tolerance; }

// The text of a value as get_fraction_2dig writes it ("+1/2", "-1", "0").
std::string fraction(float v) {
    std::string t(30, ' ');
    krsl_string_utilities::get_fraction_2dig(v, t);
    return trim(krsl_text_records::adjustl(t));
}

std::string drop_plus(std::string t) {
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    return t;
}

// The coordinates of a vector as the solutions of a system without free
// variable ("1/2,0,1/4").
std::string point_text(const vec3_sp& v) {
    std::string t(80, ' ');
    get_string_resolv(v, vec3_sp{0.0f, 0.0f, 0.0f}, vec3_i{0, 0, 0}, t);
    return trim(t);
}

// The solutions of (a - I) x = b.
struct solution_set {
    vec3_sp c, k;
    vec3_i f;
};

solution_set solve(mat3_i a, const vec3_sp& b) {
    for (long i = 1; i <= 3; ++i) a(i, i) -= 1;
    solution_set s;
    krsl_math_3d::resolv_sist_3x3(a, b, s.c, s.k, s.f);
    return s;
}

std::string solution_text(const solution_set& s) {
    std::string t(80, ' ');
    get_string_resolv(s.c, s.k, s.f, t);
    return trim(t);
}

// The sense of a rotation about the axis s: two points of the axis and one
// off it, moved by the operator; true for a positive determinant.
bool positive_sense(const mat3_i& r, const vec3_sp& t, const solution_set& s) {
    vec3_sp p0{0.0f, 0.0f, 0.0f}, p1{1.0f, 1.0f, 1.0f};
    for (long i = 1; i <= 3; ++i) {
        const long f = s.f(i);
        p0(i) = f != 0 ? s.c(i) + s.k(i) * p0(f) : s.c(i);
        p1(i) = f != 0 ? s.c(i) + s.k(i) * p1(f) : s.c(i);
    }
    vec3_sp p2{0.0f, 0.0f, 0.0f};
    if (p1(1) > 0.0f) {
        p2 = vec3_sp{-(0.7f * p1(2) * p1(2) + 0.5f * p1(3) * p1(3)) / p1(1), 0.7f * p1(2), 0.5f * p1(3)};
    } else if (p1(2) > 0.0f) {
        p2 = vec3_sp{0.5f * p1(1), -(0.5f * p1(1) * p1(1) + 0.7f * p1(3) * p1(3)) / p1(2), 0.7f * p1(3)};
    } else if (p1(3) > 0.0f) {
        p2 = vec3_sp{0.5f * p1(1), 0.7f * p1(2), -(0.5f * p1(1) * p1(1) + 0.7f * p1(2) * p1(2)) / p1(3)};
    }
    constexpr float lift[3] = {0.5f, 1.0f, 1.5f};
    for (long i = 1; i <= 3; ++i)
        if (near_value(p2(i), p0(i))) p2(i) = p2(i) * p2(i) + lift[i - 1];
    const vec3_sp rp = krsl_math_3d::matvec(r, p2);
    mat3_sp d;
    for (long j = 1; j <= 3; ++j) {
        d(1, j) = p1(j) - p0(j);
        d(2, j) = p2(j) - p0(j);
        d(3, j) = rp(j) + t(j) - p0(j);
    }
    return krsl_math_3d::determ_a_r(d) > 0.0f;
}

// The letter of a glide reflection with glide vector g (International
// Tables for Crystallography, Vol. A, section 2.1.2, the symbols of symmetry
// planes): a, b, c for half an
// axis, n for half of a face or body diagonal, d for a quarter of one (the
// components taken modulo 1 into (-1/2, 1/2], as the d glides of the F and
// I cells come with components 3/4), g for any other.  The direction of the
// glide vector does not change its letter: g and -g name the same kind.
char glide_letter(const vec3_sp& g) {
    int halves = 0, zeros = 0, quarters = 0, reduced_zeros = 0;
    for (long i = 1; i <= 3; ++i) {
        if (near_value(g(i), 0.0f)) ++zeros;
        else if (near_value(std::fabs(g(i)), 0.5f)) ++halves;
        float r = krsl_math_general::modulo_lat(g(i));
        if (r > 0.5f) r -= 1.0f;
        if (near_value(r, 0.0f) || near_value(r, 1.0f) || near_value(r, -1.0f)) ++reduced_zeros;
        else if (near_value(std::fabs(r), 0.25f)) ++quarters;
    }
    if (halves == 1 && zeros == 2) {
        if (!near_value(g(1), 0.0f)) return 'a';
        if (!near_value(g(2), 0.0f)) return 'b';
        return 'c';
    }
    if (halves >= 2 && halves + zeros == 3) return 'n';
    if (quarters >= 2 && quarters + reduced_zeros == 3) return 'd';
    return 'g';
}

std::string order_text(int n) { return krsl_text_records::trim(krsl_text_records::adjustl(krsl_text_records::format("(i2)", n))); }

} // namespace

void get_string_resolv(const vec3_sp& t, const vec3_sp& x, const vec3_i& ix, text_out text) {
    vec3_sp k = x;
    bool half = false;
    for (long i = 1; i <= 3; ++i)
        if (fraction(k(i)).find("1/2") != std::string::npos) half = true;
    if (half)
        for (long i = 1; i <= 3; ++i) k(i) = 2.0f * k(i);
    std::string out;
    for (long i = 1; i <= 3; ++i) {
        if (i > 1) out += ',';
        if (std::fabs(k(i)) <= symbol_tolerance) {
            out += drop_plus(fraction(t(i)));
            continue;
        }
        if (near_value(k(i), 1.0f)) {
        } else if (near_value(k(i), -1.0f)) {
            out += '-';
        } else {
            out += drop_plus(fraction(k(i)));
        }
        const int f = ix(i);
        if (f >= 1 && f <= 3) out += "xyz"[f - 1];
        if (t(i) != 0.0f) out += fraction(t(i));
    }
    text.assign(krsl_string_utilities::pack_string(out));
}

void symmetry_symbol_str(const mat3_i& rot, const vec3_sp& tr, text_out symbol) {
    init_err_symm();
    const int n = axes_rotation(rot);
    std::string out;
    if (n == 1) {
        if (std::fabs(tr(1)) + std::fabs(tr(2)) + std::fabs(tr(3)) <= 0.0006f) out = "1";
        else out = "t (" + point_text(tr) + ")";
    } else if (n == -1) {
        out = "-1 " + point_text(vec3_sp{0.5f * tr(1), 0.5f * tr(2), 0.5f * tr(3)});
    } else if (n == 2 || n == 3 || n == 4 || n == 6) {
        // The intrinsic (screw) part: the sum of the translations of the powers, over n.
        vec3_sp s = tr, rt = tr;
        for (int p = 2; p <= n; ++p) {
            rt = krsl_math_3d::matvec(rot, rt);
            for (long i = 1; i <= 3; ++i) s(i) += rt(i);
        }
        const bool screw = std::fabs(s(1)) > symbol_tolerance || std::fabs(s(2)) > symbol_tolerance ||
                           std::fabs(s(3)) > symbol_tolerance;
        vec3_sp w{0.0f, 0.0f, 0.0f}, b;
        if (screw)
            for (long i = 1; i <= 3; ++i) w(i) = s(i) / static_cast<float>(n);
        for (long i = 1; i <= 3; ++i) b(i) = -(tr(i) - w(i));
        const solution_set axis = solve(rot, b);
        out = order_text(n);
        if (n != 2) out += positive_sense(rot, tr, axis) ? "+" : "-";
        if (screw) out += " (" + point_text(w) + ")";
        out += " " + solution_text(axis);
    } else if (n == -3 || n == -4 || n == -6) {
        const solution_set point = solve(rot, vec3_sp{-tr(1), -tr(2), -tr(3)});
        const mat3_i r2 = krsl_math_3d::matmul(rot, rot);
        const vec3_sp rt = krsl_math_3d::matvec(rot, tr);
        const solution_set axis = solve(r2, vec3_sp{-(rt(1) + tr(1)), -(rt(2) + tr(2)), -(rt(3) + tr(3))});
        out = order_text(n) + (positive_sense(rot, tr, axis) ? "-" : "+") + " " + solution_text(axis) + "; " +
              solution_text(point);
    } else if (n == -2) {
        const vec3_sp rt = krsl_math_3d::matvec(rot, tr);
        const vec3_sp u{rt(1) + tr(1), rt(2) + tr(2), rt(3) + tr(3)};
        if (std::fabs(u(1)) <= symbol_tolerance && std::fabs(u(2)) <= symbol_tolerance && std::fabs(u(3)) <= symbol_tolerance) {
            out = "m " + solution_text(solve(rot, vec3_sp{-tr(1), -tr(2), -tr(3)}));
        } else {
            const vec3_sp g{0.5f * u(1), 0.5f * u(2), 0.5f * u(3)};
            const solution_set plane = solve(rot, vec3_sp{-(tr(1) - g(1)), -(tr(2) - g(2)), -(tr(3) - g(3))});
            const char letter = glide_letter(g);
            out = std::string(1, letter) + " ";
            if (letter == 'n' || letter == 'd' || letter == 'g') out += "(" + point_text(g) + ") ";
            out += solution_text(plane);
        }
    }
    symbol.assign(out);
}

void symmetry_symbol_op(const sym_oper_type& op, text_out symbol) { symmetry_symbol_str(op.rot, op.tr, symbol); }

void symmetry_symbol_xyz(std::string_view text, text_out symbol) {
    mat3_i rot;
    vec3_sp tr;
    read_xsym(text, 1, rot, &tr, true);
    symmetry_symbol_str(rot, tr, symbol);
}

// ---- generators named by a Hermann-Mauguin symbol ---------------------------------------------------

void get_generators_from_spgsymbol(const space_group_type& grp, text_array_view gen_texts, vec_view<int> gen_ops,
                                   int& n_gen) {
    for (long k = 1; k <= gen_ops.size(); ++k) gen_ops(k) = 0;
    n_gen = 0;
    // The pieces: the parts of the symbol after the lattice letter, each cut
    // at its slash ("21/c" gives "21" and "c"); a symbol whose three parts
    // all carry a slash gives six.
    std::string text = krsl_text_records::padded(krsl_text_records::adjustl(grp.hm_symbol.sub(2, 20)), 20);
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) text = krsl_text_records::padded(text.substr(0, colon), 20);
    std::string pieces[6];
    int count = 0;
    auto cut = [&](std::string part) {
        const std::size_t slash = part.find('/');
        if (slash == std::string::npos) {
            pieces[count++] = part.substr(0, 6);
        } else {
            pieces[count++] = part.substr(0, slash).substr(0, 6);
            pieces[count++] = part.substr(slash + 1).substr(0, 6);
        }
    };
    for (int part = 1; part <= 3; ++part) {
        if (part > 1 && krsl_text_records::len_trim(text) == 0) break;
        std::string p;
        if (part < 3) {
            const std::size_t blank = text.find(' ');
            p = text.substr(0, blank);
            text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
        } else {
            p = trim(text);
        }
        cut(trim(p));
    }

    // "1" names no generator; a screw axis is matched by its order.
    static const char* const screw[11][2] = {{"21", "2"}, {"31", "3"}, {"32", "3"}, {"41", "4"}, {"42", "4"}, {"43", "4"},
                                             {"61", "6"}, {"62", "6"}, {"63", "6"}, {"64", "6"}, {"65", "6"}};
    std::string kept[6];
    int nk = 0;
    const long room = gen_ops.size() < gen_texts.size() ? gen_ops.size() : gen_texts.size();
    for (int k = 0; k < count; ++k) {
        std::string p = trim(pieces[k]);
        if (!p.empty() && p[0] == '1') continue;
        for (const auto& s : screw)
            if (p == s[0]) {
                p = s[1];
                break;
            }
        if (nk >= room) break;  // the caller's lists are full
        kept[nk++] = p;
    }
    n_gen = nk;

    bool done[6] = {false, false, false, false, false, false};
    int n_done = 0;
    std::string symbol(80, ' ');
    for (long j = 2; j <= grp.multiplicity && n_done < nk; ++j) {
        symmetry_symbol_xyz(grp.op_symbols(j).view(), symbol);
        std::string word = krsl_text_records::adjustl(symbol);
        word = word.substr(0, word.find(' ')).substr(0, 6);
        for (int k = 0; k < nk; ++k) {
            if (done[k] || word.find(kept[k]) == std::string::npos) continue;
            done[k] = true;
            ++n_done;
            gen_ops(k + 1) = static_cast<int>(j);
            break;
        }
    }
    // A piece that no operator matched gets a blank text (its number stays 0).
    for (long k = 1; k <= nk; ++k)
        gen_texts.put(k, gen_ops(k) >= 1 ? grp.op_symbols(gen_ops(k)).view() : std::string_view());
}

void get_lattice_type(int n_centring, cmat_view<float> centring_vectors, text_out lat_type) {
    if (n_centring > 3) {
        lat_type.assign("Z");
        return;
    }
    if (n_centring <= 0) {
        lat_type.assign("P");
        return;
    }
    static const int lattice[6][3] = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}};
    static const int mark_of_row[6] = {1, 2, 3, 4, 5, 5};  // A B C I R R
    bool mark[7] = {true, false, false, false, false, false, false};  // P A B C I R F
    for (long k = 1; k <= n_centring; ++k) {
        krsl_text_records::fixed_array1<int, 1, 3> v;
        for (long i = 1; i <= 3; ++i) v(i) = static_cast<int>(std::lround(12.0f * centring_vectors(i, k)));
        int row = -1;
        for (int r = 0; r < 6 && row < 0; ++r) {
            krsl_text_records::fixed_array1<int, 1, 3> ref;
            for (long i = 1; i <= 3; ++i) ref(i) = lattice[r][i - 1];
            if (krsl_math_general::equal_vector_i(v, ref, 3)) row = r;
        }
        if (row < 0) {
            lat_type.assign("Z");
            return;
        }
        mark[mark_of_row[row]] = true;
    }
    if (int(mark[1]) + int(mark[2]) + int(mark[3]) >= 2) {
        mark[1] = mark[2] = mark[3] = mark[4] = false;
        mark[6] = true;
    }
    static const char letters[7] = {'P', 'A', 'B', 'C', 'I', 'R', 'F'};
    char result = 'P';
    for (int i = 0; i < 7; ++i)
        if (mark[i]) result = letters[i];
    lat_type.assign(std::string(1, result));
}

// ---- Laue classes and point groups ------------------------------------------------------------------

int get_laue_num(std::string_view laue_symbol) {
    const std::string s = krsl_text_records::adjustl(laue_symbol);
    for (long i = 1; i <= 16; ++i)
        if (krsl_text_records::text_equal(krsl_symmetry_tables::laue_class(i).view(), s)) {
            if (i == 15) return 13;
            if (i == 16) return 14;
            return static_cast<int>(i);
        }
    return 0;
}

int get_pointgroup_num(std::string_view pg_symbol) {
    const std::string s = krsl_text_records::padded(krsl_text_records::adjustl(pg_symbol), 5).substr(0, 5);
    for (long i = 1; i <= 42; ++i)
        if (krsl_symmetry_tables::point_group(i).view() == std::string_view(s)) {
            if (i == 40) return 36;
            if (i == 41) return 39;
            if (i == 42) return 23;
            return static_cast<int>(i);
        }
    return 0;
}

} // namespace krsl_crystallographic_symmetry
