// krsl_crystallographic_symmetry: the reduced operator set of a group from
// its Hermann-Mauguin symbol, derived from the letters and digits of the
// symbol by fixed rules per crystal system (no table), the origin at a
// centre of symmetry when the group has one (International Tables for
// Crystallography, Vol. A, chapters 4.1 and 8.3).
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {


// The view over the literal stops before the terminating null, so c is compared with the six
// digits and nothing else.
bool is_axis(std::string_view c) {
    for (char a : std::string_view("123456"))
        if (krsl_text_records::text_equal(c, std::string_view(&a, 1))) return true;
    return false;
}

bool is_plane(std::string_view c) {
    for (char a : std::string_view("ABCDMN"))
        if (krsl_text_records::text_equal(c, std::string_view(&a, 1))) return true;
    return false;
}

// Reduces the first n translations in place, so tr must hold at least n of them. The optional
// centring result turns the flag around: flag 1 (no centre) gives 1, flag 0 (centre at the origin)
// gives 2. A null pointer skips it.
void mod_trans(int n, int centre_flag, vec_view<vec3_sp> tr, int* centring) {
    for (long k = 1; k <= n; ++k) tr(k) = krsl_math_general::modulo_lat(tr(k));
    if (centring) *centring = 2 - centre_flag;
}

namespace {

bool axis_char(char c) { return c >= '1' && c <= '6'; }
bool plane_char(char c) { return c == 'A' || c == 'B' || c == 'C' || c == 'D' || c == 'M' || c == 'N'; }

} // namespace

// Reports the first broken rule through set_err_symm and returns at once, so a later scan runs
// only when the earlier ones have passed. The symbol itself is not changed. The caller has to look
// at err_symm afterwards.
void check_symbol_hm(const fixed_array2<char, 3, 4>& hms) {
    const std::string_view good = "123456ABCDMNP/- ";
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 4; ++j) {
            const char c = hms(i, j);
            if (good.find(c) == std::string_view::npos) {
                set_err_symm(std::string(" The symbol: ") + c + " is not allowed");
                return;
            }
            // 5 is the subscript of the screw axis 65, never a rotation.
            if (c == '5' && !(j > 1 && hms(i, j - 1) == '6')) {
                set_err_symm(" The fivefold axis is not allowed");
                return;
            }
        }
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) {
            const char c = hms(i, j);
            // Blanks pad short items to four characters; without this skip two padding blanks
            // would count as a repeated symbol.
            if (c == ' ') continue;
            for (long k = j + 1; k <= 4; ++k)
                if (hms(i, k) == c) {
                    set_err_symm(std::string(" The symbol: ") + c + " has been repeated within the same symmetry direction");
                    return;
                }
            // j stops at 3, so j + 1 stays inside the item. Only direct neighbours are compared:
            // 2M is refused here, while 2/M passes because the slash stands between the axis and
            // the plane.
            const char next = hms(i, j + 1);
            if (axis_char(c) && plane_char(next)) {
                set_err_symm(" A rotation axis cannot be immediately followed by a plane\r within the same symmetry direction");
                return;
            }
            if (plane_char(c) && axis_char(next)) {
                set_err_symm(" A mirror plane cannot be immediately followed by a rotation axis\r within the same symmetry direction");
                return;
            }
        }
    for (long i = 1; i <= 3; ++i) {
        int planes = 0, digits = 0;
        for (long j = 1; j <= 4; ++j) {
            if (plane_char(hms(i, j))) ++planes;
            if (axis_char(hms(i, j))) ++digits;
        }
        if (planes > 1) {
            set_err_symm(" There is more than one plane within the same symmetry direction");
            return;
        }
        // A screw subscript must be smaller than its axis: 21 passes since '2' is above '1', and
        // 23 is refused. The comparison is on character codes, where '-' lies below the digits, so
        // an item such as -42 is refused too.
        if (digits >= 2 && hms(i, 1) < hms(i, 2)) {
            set_err_symm(std::string(" Screw axis: ") + hms(i, 1) + " " + hms(i, 2) + " not allowed");
            return;
        }
    }
}

namespace {

mat3_i rows(int a1, int a2, int a3, int b1, int b2, int b3, int c1, int c2, int c3) {
    return mat3_i{{a1, a2, a3}, {b1, b2, b3}, {c1, c2, c3}};
}

// The working list of the Hermann-Mauguin route (module storage).
struct hm_work {
    // Rotation k and translation k form one operator, so the two lists are filled and copied with
    // the same index.
    named_fixed_array1<mat3_i, 1, max_table_operators, "hm rotations"> r;
    named_fixed_array1<vec3_sp, 1, max_table_operators, "hm translations"> t;
    named_fixed_array2<char, 3, 4, "hms"> hms;
};

// The translations are single-precision fractions and sums of them, so they are compared within a
// small absolute tolerance and not for equality.
bool near(float a, float b) { return std::fabs(a - b) <= 0.0002f; }

} // namespace

// Splits the symbol into items, finds the crystal system from them, checks them, then builds the
// operators in the work list and copies them out. Inversion is not listed as an operator but
// returned through centring. On an error return count stays 1 and centring keeps the caller's
// value, so err_symm must be tested before the results are used.
void get_so_from_hms(int& system, int& centring, int& lattice, int& count, vec_view<mat3_i> rot,
                     vec_view<vec3_sp> tr, text_out lattice_symbol, std::string_view symbol) {
    // This storage outlives the call, so the items and both operator lists are cleared below
    // before anything is read from them.
    static hm_work w;
    auto& R = w.r;
    auto& T = w.t;
    auto& hms = w.hms;
    // The parsing below knows capital letters only and takes the first non-blank character as the
    // lattice letter, hence the change of case and the left adjustment.
    const std::string group = krsl_text_records::padded(krsl_string_utilities::u_case(krsl_text_records::adjustl(symbol)), 20);
    system = 1;
    count = 1;
    lattice = 0;
    // Both flags are 1 for no centre and 0 for a centre. cf ends up in centring; nc selects the
    // construction in the orthorhombic and tetragonal cases. Some branches clear cf alone, so the
    // two are not interchangeable.
    int cf = 1, nc = 1;  // centre flag, no-centre flag
    hms.fill(' ');
    init_err_symm();
    // The branches below write just the non-zero translation components and rely on the rest being
    // zero from here.
    for (long k = 1; k <= max_table_operators; ++k) {
        R(k).fill(0);
        T(k).fill(0.0f);
    }
    R(1) = rows(1, 0, 0, 0, 1, 0, 0, 0, 1);
    // Copies the operators found so far to the caller's list.
    auto out = [&](int n) {
        // Both lengths are tested before the first write, so a list that is too short is left
        // untouched.
        if (rot.size() < n || tr.size() < n) {
            set_err_symm(" The operator list given is too short for the operators of the group");
            return false;
        }
        for (long k = 1; k <= n; ++k) {
            rot(k) = R(k);
            tr(k) = T(k);
        }
        return true;
    };

    // Items of the symbol: hms(item, character).
    const int last = krsl_text_records::len_trim(group);
    char lattice_char = ' ';
    // items is -1 until the lattice letter is read, 0 right after it, and then the number of the
    // current item. For P 21/C the letter gives lattice 1, and item 1 becomes the four characters
    // 2, 1, / and C.
    int items = -1, pos = 0;
    bool after_blank = false;
    for (int k = 1; k <= last; ++k) {
        const char c = group[static_cast<std::size_t>(k - 1)];
        if (c == ' ') {
            after_blank = true;
            continue;
        }
        if (items < 0) {
            lattice_char = c;
            const std::size_t p = std::string_view("PABCFIR").find(c);
            if (p == std::string_view::npos) break;
            constexpr int remap[7] = {1, 2, 3, 4, 7, 5, 6};
            lattice = remap[p];
            items = 0;
            after_blank = false;
            continue;
        }
        if (after_blank) {
            if (items < 3) ++items;
            pos = 0;
            after_blank = false;
        }
        // The lattice letter must be followed by a blank.
        if (items == 0) break;
        // pos stays at 4 in a longer item, which keeps the index inside hms.
        if (pos < 4) ++pos;
        hms(items, pos) = c;
        // A slash puts a plane normal to an even-fold axis, and the two together imply an
        // inversion centre.
        if (c == '/') cf = nc = 0;
    }
    // Catches an empty symbol, an unknown lattice letter and a letter without items after it. The
    // identity is still copied out when the list has room.
    if (lattice == 0 || items <= 0) {
        lattice = 0;
        set_err_symm(" Wrong space-group symbol: " + std::string(symbol));
        out(1);
        return;
    }
    auto item = [&](long i) { return std::string{hms(i, 1), hms(i, 2), hms(i, 3), hms(i, 4)}; };
    auto begins = [&](long i, char c) { return hms(i, 1) == c; };
    auto contains = [&](long i, char c) { return item(i).find(c) != std::string_view::npos; };
    auto is_item = [&](long i, std::string_view s) { return krsl_text_records::text_equal(item(i), s); };

    // The crystal system.
    char family = ' ';
    for (long j = 1; j <= 4 && family == ' '; ++j) {
        // The second item is looked at first because a 3 there means cubic whatever axis comes
        // first: P 4 3 2 is cubic, not tetragonal. Going character by character also finds the 6
        // of P 63 before its subscript 3 could be taken for a three-fold axis.
        if (hms(2, j) == '3') { system = 7; family = 'c'; }
        else if (hms(1, j) == '3') { system = 5; family = 'h'; }
        else if (hms(1, j) == '6') { system = 6; family = 'h'; }
        else if (hms(1, j) == '4') { system = 4; family = 't'; }
    }
    if (family == ' ') {
        if (items <= 1) {
            if (begins(1, '1') || begins(1, '-')) {
                system = 1;
                family = 'a';
            } else {
                // The short monoclinic symbol is the full one with unique axis b.
                system = 2;
                family = 'm';
                // Moves the single item to the second direction, so 2/M becomes 1, 2/M, 1 and the
                // monoclinic case needs no special path for short symbols. The check of the symbol
                // follows later and sees the moved items.
                for (long j = 1; j <= 4; ++j) {
                    hms(2, j) = hms(1, j);
                    hms(1, j) = hms(3, j) = ' ';
                }
                hms(1, 1) = hms(3, 1) = '1';
            }
        } else if (begins(1, '1') || begins(2, '1')) {
            // Testing two items covers the three settings: 1 2 1 and 1 1 2 start with a 1, and 2 1
            // 1 has it in second place.
            system = 2;
            family = 'm';
        } else {
            system = 3;
            family = 'o';
        }
    }
    const char lat_letter = lattice_char;
    lattice_symbol.assign(system == 6 ? std::string("hP") : std::string{family, lat_letter});
    check_symbol_hm(hms);
    if (err_symm) {
        out(1);
        return;
    }
    // If the lattice is refused here, the caller's operator list is not written at all.
    latsym(std::string(1, lat_letter));
    if (err_symm) return;

    auto set_t = [&](long k, float x, float y, float z) { T(k) = vec3_sp{x, y, z}; };
    // Operators n+1..2n = (E, te) times operators 1..n.
    auto double_by = [&](int n, const mat3_i& e, const vec3_sp& te) {
        // The product is (eR, eT + te). It reads entries 1 to n and writes above n, so nothing is
        // overwritten before use. Sums may leave the unit cell here; mod_trans reduces them at the
        // end.
        for (long k = 1; k <= n; ++k) {
            R(n + k) = krsl_math_3d::matmul(e, R(k));
            const vec3_sp et = krsl_math_3d::matvec(e, T(k));
            for (long i = 1; i <= 3; ++i) T(n + k)(i) = et(i) + te(i);
        }
        return 2 * n;
    };
    // Index 0, 1, 2 stands for direction 1, 2, 3, hence the i - 1 in the uses below. Each mirror
    // is the negative of the two-fold rotation about the same direction.
    const mat3_i two[3] = {rows(1, 0, 0, 0, -1, 0, 0, 0, -1), rows(-1, 0, 0, 0, 1, 0, 0, 0, -1), rows(-1, 0, 0, 0, -1, 0, 0, 0, 1)};
    const mat3_i mirror[3] = {rows(-1, 0, 0, 0, 1, 0, 0, 0, 1), rows(1, 0, 0, 0, -1, 0, 0, 0, 1), rows(1, 0, 0, 0, 1, 0, 0, 0, -1)};
    const float h = 0.5f, q = 0.25f, q3 = 0.75f;
    int n = 1;

    switch (system) {
    case 1: {
        // The inversion goes into the flag alone, so the list holds just the identity for both
        // triclinic groups.
        if (begins(1, '-')) cf = 0;
        break;
    }
    case 2: {
        n = 2;
        // The unique axis is the last item that is not 1. For 2/M the two-fold rotation is stored,
        // and the mirror follows from the inversion flag.
        const long u = !is_item(3, "1") ? 3 : (!is_item(2, "1") ? 2 : 1);
        R(2) = begins(u, '2') ? two[u - 1] : mirror[u - 1];
        // A screw gives half along its own axis, a glide letter half along the axis it names, and
        // N half along the two other axes. P 1 21/C 1 thus yields -x, y+1/2, -z+1/2.
        for (long i = 1; i <= 3; ++i) {
            if (begins(i, '2') && hms(i, 2) == '1') T(2)(i) = h;
            if (contains(i, 'A')) T(2)(1) = h;
            if (contains(i, 'B')) T(2)(2) = h;
            if (contains(i, 'C')) T(2)(3) = h;
            if (contains(i, 'N'))
                for (long c = 1; c <= 3; ++c)
                    if (c != i) T(2)(c) = h;
        }
        break;
    }
    case 3: {
        n = 4;
        const bool any_two = begins(1, '2') || begins(2, '2') || begins(3, '2');
        // Three planes without a two-fold item, as in P N M A, mean a centric group. The operators
        // are then the two-fold rotations, and the planes arise from them through the inversion.
        if (!any_two) cf = nc = 0;
        for (long i = 1; i <= 3; ++i) R(1 + i) = !any_two || begins(i, '2') ? two[i - 1] : mirror[i - 1];
        bool d_glide = false;
        for (long i = 1; i <= 3; ++i) {
            vec3_sp& t = T(1 + i);
            if (begins(i, '2') && hms(i, 2) == '1') t(i) = h;
            if (contains(i, 'A')) t(1) = h;
            if (contains(i, 'B')) t(2) = h;
            if (contains(i, 'C')) t(3) = h;
            if (contains(i, 'N'))
                for (long c = 1; c <= 3; ++c)
                    if (c != i) t(c) = h;
            if (contains(i, 'D')) {
                // In a group without a centre D puts a quarter on all three components; with a
                // centre the component along the item's own axis stays zero.
                for (long c = 1; c <= 3; ++c)
                    if (nc == 1 || c != i) t(c) = q;
                d_glide = true;
            }
        }
        // The D translations are complete as set, so the origin adjustments below must not touch
        // them.
        if (d_glide) break;
        if (nc == 1) {
            bool has_mirror = false;
            for (long k = 2; k <= 4; ++k) has_mirror = has_mirror || krsl_math_3d::determ_a_i(R(k)) == -1;
            if (has_mirror) {
                // Glide components must add up over the three operators.
                for (long c = 1; c <= 3; ++c) {
                    // The three rotations multiply to the identity, so for these mirror groups
                    // each component must add up to a whole number. In P N A 21 the first adds up
                    // to 1/2 and needs another half.
                    const float s = T(2)(c) + T(3)(c) + T(4)(c);
                    if (near(s, 0.0f) || near(s, 1.0f)) continue;
                    // M beside N moves the two-fold axis and leaves the mirror in place: P M N 21
                    // gets -x+1/2, -y, z+1/2.
                    if (c == 1 && begins(1, 'M') && begins(2, 'N')) T(4)(1) = h;
                    else if (c == 2 && begins(2, 'M') && begins(3, 'N')) T(2)(2) = h;
                    else if (c == 3 && begins(3, 'M') && begins(1, 'N')) T(3)(3) = h;
                    else {
                        // Otherwise the two-fold axis keeps its place and both planes take the
                        // half. P N A 21 then has -x+1/2, y+1/2, z+1/2 and x+1/2, -y+1/2, z beside
                        // -x, -y, z+1/2.
                        long last_two = 0;
                        for (long k = 2; k <= 4; ++k)
                            if (krsl_math_3d::determ_a_i(R(k)) == 1) last_two = k;
                        for (long k = 2; k <= 4; ++k)
                            if (k != last_two) T(k)(c) = h;
                    }
                }
            } else {
                // Each screw axis adds 1/2 to g, so 0.5, 1 and 1.5 mean one, two and three screws.
                // The halves are exact in binary, so the plain comparisons below tell them apart.
                const float g = T(2)(1) + T(3)(2) + T(4)(3);
                if (g > 1.0f) {
                    // For P 21 21 21 this gives (1/2, 1/2, 0), (0, 1/2, 1/2) and (1/2, 0, 1/2),
                    // which places the three axes so that they do not meet.
                    T(2)(2) = T(3)(3) = T(4)(1) = h;
                } else if (g > 0.5f) {
                    if (std::fabs(T(2)(1)) < 1.0e-6f) T(3)(3) = T(4)(2) = h;
                    if (std::fabs(T(3)(2)) < 1.0e-6f) T(4)(1) = T(2)(3) = h;
                    if (std::fabs(T(4)(3)) < 1.0e-6f) T(2)(2) = T(3)(1) = h;
                } else if (g > 0.0f) {
                    if (!near(T(2)(1), 0.0f)) T(4)(1) = h;
                    if (!near(T(3)(2), 0.0f)) T(2)(2) = h;
                    if (!near(T(4)(3), 0.0f)) T(3)(3) = h;
                }
            }
        } else {
            auto sum01 = [](float a, float b) {
                const float s = a + b;
                return near(s, 1.0f) ? 0.0f : s;
            };
            // With the centre at the origin, the component along each axis follows from the other
            // two operators. P N M A gives 1/2 for all three. The sums read off-axis components
            // and write on-axis ones, so their order does not matter.
            T(2)(1) = sum01(T(3)(1), T(4)(1));
            T(3)(2) = sum01(T(2)(2), T(4)(2));
            T(4)(3) = sum01(T(2)(3), T(3)(3));
            if (lattice >= 2 && lattice <= 5) {
                int with_m = 0;
                for (long i = 1; i <= 3; ++i) with_m += contains(i, 'M') ? 1 : 0;
                vec3_sp shift{0.0f, 0.0f, 0.0f};
                bool shifted = false;
                if (lattice == 5 && with_m == 2) {
                    shift = vec3_sp{q, q, q};
                    shifted = true;
                } else if (lattice <= 4 && (with_m == 1 || with_m == 2) && !contains(lattice - 1, 'M')) {
                    shift = vec3_sp{q, q, q};
                    shift(lattice - 1) = 0.0f;
                    shifted = true;
                }
                if (shifted)
                    for (long k = 1; k <= 4; ++k) {
                        const vec3_sp rs = krsl_math_3d::matvec(R(k), shift);
                        for (long i = 1; i <= 3; ++i) {
                            // Moving the origin changes a translation by shift - R*shift. With a
                            // shift of (1/4, 1/4, 1/4) the two-fold rotation about a gains (0,
                            // 1/2, 1/2).
                            float v = T(k)(i) + shift(i) - rs(i);
                            if (v < 0.0f) v += 1.0f;
                            else if (v > 1.0f) v -= 1.0f;
                            T(k)(i) = v;
                        }
                    }
            }
        }
        break;
    }
    case 4: {
        const int nitems = items;
        n = 4;
        const bool bar = begins(1, '-');
        // The rotoinversion is the negative of the four-fold rotation. This operator generates the
        // other two non-trivial ones below.
        R(2) = bar ? rows(0, 1, 0, -1, 0, 0, 0, 0, -1) : rows(0, -1, 0, 1, 0, 0, 0, 0, 1);
        int screw = 0;  // 41, 42, 43 as 1, 2, 3
        if (!bar && hms(1, 2) >= '1' && hms(1, 2) <= '3') {
            screw = hms(1, 2) - '0';
            T(2)(3) = 0.25f * static_cast<float>(screw);
        }
        // The plane letter sits in place 3 for 4/N and in place 4 for 42/N, where the subscript
        // comes first. P 4/N gets -y+1/2, x, z, and P 42/N gets -y, x+1/2, z+1/2 from the next
        // test.
        if (hms(1, 3) == 'N' || (hms(1, 4) == 'N' && nitems == 3)) T(2)(1) = h;
        if ((hms(1, 4) == 'N' && nitems == 1) || (lattice == 5 && screw == 1 && nc == 1)) T(2)(2) = h;
        if (lattice == 5 && screw == 1 && nc == 0) {
            if (nitems == 3) { T(2)(1) = q; T(2)(2) = q3; }
            else { T(2)(1) = q3; T(2)(2) = q; }
        } else if (!bar && ((begins(2, '2') && hms(2, 2) == '1') || (hms(1, 4) != 'N' && begins(2, 'N') && begins(3, 'M')))) {
            // The four-fold axis of P 4 21 2 or P 42 n m lies off the
            // origin; the -4 of P -4 21 m stays at it.
            T(2)(1) = T(2)(2) = h;
        }
        R(3) = rows(-1, 0, 0, 0, -1, 0, 0, 0, 1);
        {
            const vec3_sp rt = krsl_math_3d::matvec(R(2), T(2));
            for (long i = 1; i <= 3; ++i) T(3)(i) = rt(i) + T(2)(i);
            if (lattice == 5 && near(T(3)(1), h) && near(T(3)(2), h) && near(T(3)(3), h)) T(3).fill(0.0f);
        }
        R(4) = krsl_math_3d::matmul(R(2), R(3));
        {
            const vec3_sp rt = krsl_math_3d::matvec(R(2), T(3));
            for (long i = 1; i <= 3; ++i) T(4)(i) = T(2)(i) + rt(i);
        }
        if (nitems == 3) {
            mat3_i e;
            vec3_sp te{0.0f, 0.0f, 0.0f};
            auto first_case_te = [&] {
                if (begins(2, 'C')) te = vec3_sp{0.0f, 0.0f, h};
                else if (begins(2, 'N')) te = vec3_sp{h, h, h};
                else if (begins(2, 'B')) te = vec3_sp{h, h, 0.0f};
            };
            const bool two2 = begins(2, '2'), two3 = begins(3, '2');
            if (nc == 1 && !two2 && !two3) {
                e = mirror[0];
                first_case_te();
            } else if (nc == 1 && two2 && two3) {
                e = rows(0, 1, 0, 1, 0, 0, 0, 0, -1);
                const bool screw21 = hms(2, 2) == '1';
                // The height is 1 - screw/4: 41 gives 3/4, 42 gives 1/2 and 43 gives 1/4.
                if (!(screw21 || screw == 0 || lattice == 5)) te(3) = screw == 1 ? q3 : (screw == 2 ? h : q);
            } else if (nc == 1 && two2) {
                e = two[0];
                if (begins(3, 'C')) te = vec3_sp{0.0f, 0.0f, h};
                else if (begins(3, 'D')) te = vec3_sp{0.0f, h, q};
                if (hms(2, 2) == '1') te(1) = te(2) = h;
            } else if (nc == 1) {
                e = mirror[0];
                if (begins(2, 'C') || begins(2, 'N')) te(3) = h;
                if (begins(2, 'N') || begins(2, 'B')) te(1) = te(2) = h;
            } else {
                e = mirror[0];
                first_case_te();
                // The N plane adds a half along x to what the second item gave. The sum can reach
                // 1, which mod_trans takes care of.
                if (hms(1, 3) == 'N' || hms(1, 4) == 'N') te(1) = te(1) + h;
            }
            n = double_by(4, e, te);
        }
        break;
    }
    case 5:
    case 6: {
        const bool bar6 = begins(1, '-') && hms(1, 2) == '6';
        if (begins(1, '3') || begins(1, '-')) {
            n = 3;
            R(2) = rows(0, -1, 0, 1, -1, 0, 0, 0, 1);
            R(3) = rows(-1, 1, 0, -1, 0, 0, 0, 0, 1);
            if (begins(1, '3') && (hms(1, 2) == '1' || hms(1, 2) == '2')) {
                T(2)(3) = hms(1, 2) == '1' ? 1.0f / 3.0f : 2.0f / 3.0f;
                // The second power doubles the screw shift: 31 gives 1/3 and 2/3, while 32 gives
                // 2/3 and 4/3, brought back to 1/3.
                float t3 = 2.0f * T(2)(3);
                if (t3 >= 1.0f) t3 -= 1.0f;
                T(3)(3) = t3;
            }
            if (begins(1, '-') && hms(1, 2) == '3') cf = 0;
            if (bar6) {
                // A -6 axis is a three-fold axis with a mirror normal to it, so the other three
                // operators are the first three with z reversed.
                for (long k = 1; k <= 3; ++k) {
                    R(3 + k) = R(k);
                    R(3 + k)(3, 3) = -1;
                    T(3 + k) = T(k);
                }
                n = 6;
            }
        } else {
            n = 6;
            R(2) = rows(1, -1, 0, 1, 0, 0, 0, 0, 1);
            if (hms(1, 2) >= '1' && hms(1, 2) <= '5') T(2)(3) = static_cast<float>(hms(1, 2) - '0') / 6.0f;
            // Each power is operator 2 times the one before, so the loop must run upwards. For 61
            // the heights go from 1/6 to 5/6 in steps of 1/6.
            for (long k = 2; k <= 5; ++k) {
                R(k + 1) = krsl_math_3d::matmul(R(2), R(k));
                const vec3_sp rt = krsl_math_3d::matvec(R(2), T(k));
                for (long i = 1; i <= 3; ++i) {
                    float v = rt(i) + T(2)(i);
                    if (v > 1.0f) v -= 1.0f;
                    T(k + 1)(i) = v;
                }
            }
        }
        if (items > 1) {
            // A c glide makes the mirror normal to c of the -6 list a glide;
            // operators 4-6 of a six-fold list are its powers and stay.
            if (bar6 && (begins(2, 'C') || begins(3, 'C')))
                for (long k = 4; k <= 6; ++k) T(k)(3) = h;
            mat3_i e;
            vec3_sp te{0.0f, 0.0f, 0.0f};
            if (begins(2, '1') && !begins(3, '2')) {
                e = rows(0, 1, 0, 1, 0, 0, 0, 0, 1);
                if (begins(3, 'C')) te(3) = h;
            } else if (begins(2, '1')) {
                e = rows(0, -1, 0, -1, 0, 0, 0, 0, -1);
                // The diagonal two-fold axis lies at a height set by the screw: for P 31 1 2 the
                // shift is 2/3, for P 32 1 2 it is 4/3 less 1, or 1/3.
                float z = 2.0f * T(2)(3);
                if (z > 1.0f) z -= 1.0f;
                te(3) = z;
            } else if (begins(2, '2')) {
                e = rows(0, 1, 0, 1, 0, 0, 0, 0, -1);
                const bool screw3 = begins(1, '3') && (hms(1, 2) == '1' || hms(1, 2) == '2');
                // Here a three-fold screw needs no shift, but a six-fold one does: P 61 2 2 gets
                // 2/6.
                te(3) = screw3 ? 0.0f : 2.0f * T(2)(3);
            } else {
                e = rows(0, -1, 0, -1, 0, 0, 0, 0, 1);
                if (begins(2, 'C')) te(3) = h;
            }
            n = double_by(n, e, te);
        }
        break;
    }
    case 7: {
        // A first item that starts with a plane letter, as in M -3 M, makes the group centric; 2
        // 3, 4 3 2 and -4 3 M have no centre.
        if (!(begins(1, '-') || begins(1, '2') || begins(1, '4'))) cf = 0;
        R(2) = two[0];
        R(3) = two[1];
        R(4) = two[2];
        if (begins(1, 'N')) {
            set_t(2, 0.0f, h, h);
            set_t(3, h, 0.0f, h);
            set_t(4, h, h, 0.0f);
        } else if (begins(1, 'D')) {
            set_t(2, 0.0f, q, q);
            set_t(3, q, 0.0f, q);
            set_t(4, q, q, 0.0f);
        }
        const bool screw13 = hms(1, 2) == '1' || hms(1, 2) == '3';
        // These replace translations set above. An F lattice is left out because the three vectors
        // are its own centring translations.
        if ((begins(3, 'D') || begins(1, 'A') || screw13) && lattice != 7) {
            set_t(2, h, h, 0.0f);
            set_t(3, 0.0f, h, h);
            set_t(4, h, 0.0f, h);
        }
        // The two cyclic permutations of x, y, z are the three-fold rotations about the body
        // diagonal through the origin. They carry the four operators into places 5 to 8 and 9 to
        // 12.
        for (long k = 1; k <= 4; ++k) {
            const mat3_i c1 = rows(0, 1, 0, 0, 0, 1, 1, 0, 0), c2 = rows(0, 0, 1, 1, 0, 0, 0, 1, 0);
            R(4 + k) = krsl_math_3d::matmul(c1, R(k));
            T(4 + k) = krsl_math_3d::matvec(c1, T(k));
            R(8 + k) = krsl_math_3d::matmul(c2, R(k));
            T(8 + k) = krsl_math_3d::matvec(c2, T(k));
        }
        n = 12;
        if (items == 3) {
            const mat3_i e = begins(3, '2') ? rows(0, 1, 0, 1, 0, 0, 0, 0, -1) : rows(0, 1, 0, 1, 0, 0, 0, 0, 1);
            vec3_sp te{0.0f, 0.0f, begins(3, 'C') ? h : 0.0f};
            const int screw = begins(1, '4') && hms(1, 2) >= '1' && hms(1, 2) <= '3' ? hms(1, 2) - '0' : 0;
            if (screw == 2 || begins(3, 'N')) {
                te = begins(3, 'D') || screw == 1 || screw == 3 ? vec3_sp{q, q, q} : vec3_sp{h, h, h};
            } else if (screw == 1 || screw == 3 || begins(3, 'D')) {
                te = vec3_sp{q, q, q};
            }
            // In a P lattice the two screws need different points: 41 gets (3/4, 1/4, 1/4) and 43
            // gets (1/4, 3/4, 3/4).
            if (screw == 1 && lattice == 1) te(1) = q3;
            if ((screw == 1 && lattice == 5) || (screw == 3 && lattice == 1)) te(2) = te(3) = q3;
            n = double_by(12, e, te);
        }
        break;
    }
    default: break;
    }
    mod_trans(n, cf, vec_view<vec3_sp>(T.data(), n), &centring);
    // count is raised only after the copy has succeeded, so it does not announce operators that
    // were not delivered.
    if (!out(n)) return;
    count = n;
}

} // namespace krsl_crystallographic_symmetry
