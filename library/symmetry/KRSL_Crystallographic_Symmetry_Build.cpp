// krsl_crystallographic_symmetry: the space-group constructor set_spacegroup,
// the comparison of two groups, the check of a generator text and the
// Wyckoff orbits of a tabulated setting.
//
// The constructor recognises what the user wrote (a number with an optional
// setting, a Hermann-Mauguin or Hall symbol, generators or a fixed list),
// chooses the row of the settings table, has one of the generator routines
// build the reduced operator set (which also sets the current lattice),
// expands it into the complete operator list in the order of a built group,
// writes the operator texts, classifies the group and attaches the special
// Wyckoff orbits of the setting.
#include <cctype>
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {

using krsl_string_utilities::l_case;
using krsl_string_utilities::u_case;
using krsl_symmetry_tables::spgr_info;
using krsl_text_records::adjustl;
using krsl_text_records::index;
using krsl_text_records::len_trim;
using krsl_text_records::padded;
using krsl_text_records::text_equal;
using krsl_text_records::trim;

namespace {

// ---- lookups in the settings table -------------------------------------------------------

// Texts equal with the case of letters and trailing blanks ignored.
bool equal_nocase(std::string_view a, std::string_view b) {
    const int la = len_trim(a), lb = len_trim(b);
    if (la != lb) return false;
    for (int k = 0; k < la; ++k) {
        char x = a[static_cast<std::size_t>(k)], y = b[static_cast<std::size_t>(k)];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Two rows carry Hermann-Mauguin symbols that do not describe their
// operators: "B A M B" has the Hall symbol -B 2b 2b, which is B b m b, and the
// two-fold axes of "C -4 B 2" (C -4 2b) lie along [100] of the C cell, C -4 2 b.
// The table keeps its symbols; the correct ones find the rows too.
struct symbol_alias {
    const char* correct;
    const char* table;
};
constexpr symbol_alias hm_aliases[] = {{"B B M B", "B A M B"}, {"C -4 2 B", "C -4 B 2"}};

// First row whose Hermann-Mauguin symbol is the text (12 characters, upper
// case), or the row of its corrected symbol; -1 when none.
long row_of_hm(std::string_view s12) {
    for (long r = 1; r <= krsl_symmetry_tables::num_spgr_info; ++r)
        if (text_equal(spgr_info(r).hm_symbol.view(), s12)) return r;
    for (const symbol_alias& a : hm_aliases)
        if (text_equal(s12, a.correct)) return row_of_hm(a.table);
    return -1;
}

// A symbol with a setting code after a colon that the table does not spell
// so ("R 3:H", "P N N N:2", "P 1 21/C 1:B1"): the first row whose symbol
// without its own colon part is the text before the colon and whose setting
// code is the code (case ignored).  base_known: some row has that symbol.
long row_of_hm_setting(std::string_view s, bool& base_known) {
    base_known = false;
    const int p = index(s, ":");
    if (p <= 1) return -1;
    const std::string base = trim(s.substr(0, static_cast<std::size_t>(p - 1)));
    const std::string code = trim(adjustl(s.substr(static_cast<std::size_t>(p))));
    for (long r = 1; r <= krsl_symmetry_tables::num_spgr_info; ++r) {
        const std::string_view hm = spgr_info(r).hm_symbol.view();
        const int q = index(hm, ":");
        if (!text_equal(q > 0 ? hm.substr(0, static_cast<std::size_t>(q - 1)) : hm, base)) continue;
        base_known = true;
        if (!code.empty() && equal_nocase(spgr_info(r).setting_choice.view(), code)) return r;
    }
    return -1;
}

// First row whose Hall symbol, upper-cased, is the text (16 characters).
long row_of_hall(std::string_view s16) {
    for (long r = 1; r <= krsl_symmetry_tables::num_spgr_info; ++r)
        if (equal_nocase(spgr_info(r).hall_symbol.view(), s16)) return r;
    return -1;
}

// The symbol of International Tables whose letters, digits and signs, blanks
// left out and case ignored, are those of a symbol written without blanks
// ("P21/c" of "P 21/c", "Pnma" of "P n m a"): a standard symbol of the 230
// groups, else a symbol of one of the settings of the table ("Pbnm" of
// "P b n m", "Am2a" of "A m 2 a"), written with its letters after the
// lattice in lower case; empty when the text holds a blank, or no symbol
// or more than one is written so.
std::string spaced_standard_symbol(std::string_view given) {
    const std::string text = trim(adjustl(given));
    if (text.empty() || text.find(' ') != std::string::npos) return {};
    const auto compact = [](std::string_view s) {
        std::string c;
        for (const char ch : s)
            if (ch != ' ') c += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return c;
    };
    if (!krsl_symmetry_tables::it_set) krsl_symmetry_tables::set_it_gen();
    const std::string want = compact(text);
    std::string found;
    for (int n = 1; n <= 230; ++n) {
        const std::string symbol = trim(krsl_symmetry_tables::spg_gen(n).view().substr(0, 10));
        if (compact(symbol) != want) continue;
        if (!found.empty() && found != symbol) return {};
        found = symbol;
    }
    if (!found.empty()) return found;
    for (long r = 1; r <= krsl_symmetry_tables::num_spgr_info; ++r) {
        const std::string symbol = trim(spgr_info(r).hm_symbol.view());
        if (compact(symbol) != want) continue;
        if (!found.empty() && found != symbol) return {};
        found = symbol;
    }
    for (std::size_t k = 1; k < found.size(); ++k)
        found[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(found[k])));
    return found;
}

long first_row_of_number(int n) {
    for (long r = 1; r <= krsl_symmetry_tables::num_spgr_info; ++r)
        if (spgr_info(r).number == n) return r;
    return -1;
}

// The row that the number n without a setting means: origin choice 2 of the
// groups with two origins, hexagonal axes of the rhombohedral groups, else
// the first row of the number.
long standard_row(int n) {
    const long i = first_row_of_number(n);
    if (i < 1) return -1;
    if (index(spgr_info(i).hm_symbol.view(), ":") > 0 && i < krsl_symmetry_tables::num_spgr_info &&
        spgr_info(i + 1).number == n)
        return i + 1;
    return i;
}

// The row of number n with the setting written after the colon (blank: the
// standard row).  The setting is the setting code of a row of the number
// ("1", "2", "H", "R", "b1", "cab", "2ba-c" ...), case ignored; for the
// rhombohedral groups also 1 (hexagonal) and 2 (rhombohedral axes).  -1 when
// the table has no such setting of the number.
long row_of_setting(int n, std::string_view setting) {
    const std::string v = trim(adjustl(setting));
    if (v.empty()) return standard_row(n);
    const long i = first_row_of_number(n);
    if (i < 1) return -1;
    for (long k = i; k <= krsl_symmetry_tables::num_spgr_info && spgr_info(k).number == n; ++k)
        if (equal_nocase(spgr_info(k).setting_choice.view(), v)) return k;
    if (equal_nocase(spgr_info(i).setting_choice.view(), "H") && i < krsl_symmetry_tables::num_spgr_info &&
        spgr_info(i + 1).number == n) {
        if (v == "1") return i;
        if (v == "2") return i + 1;
    }
    return -1;
}

// The rows that are always built from their Hall symbols: their
// Hermann-Mauguin symbols name other origins or other groups than the rows'
// operators when read as symbols.
bool hall_only_row(long r) {
    static const char* const rows[] = {"P N M 21", "P 21 N M", "P M 21 N", "B A M B", "C 4 2 21", "C -4 B 2", "F -4 D 2"};
    for (const char* s : rows)
        if (text_equal(spgr_info(r).hm_symbol.view(), s)) return true;
    return false;
}

// Reduced generators of a group in the Hermann-Mauguin route, by number.
int generators_by_number(int n) {
    if (n <= 2) return 0;
    if (n <= 15) return 1;
    if (n <= 74) return 2;
    if (n <= 88) return 1;
    if (n <= 142) return 2;
    if (n <= 148) return 1;
    if (n <= 167) return 2;
    if (n <= 176) return 1;
    if (n <= 194) return 2;
    return 3;
}

// ---- fields of the record ------------------------------------------------------------------

constexpr const char* centre_texts[3] = {"Centric (-1 not at origin)", "Acentric", "Centric (-1 at origin)"};

// The lattice of the group: the current lattice left by the generator routine.
void lattice_fields(space_group_type& g, std::string_view lattice_symbol) {
    g.lattice_letter = lat_ch.view();
    g.lattice_symbol = lattice_symbol;
    const long n = nlat < 0 ? 0 : (nlat > max_lattice_points ? max_lattice_points : nlat);
    g.num_lat = static_cast<int>(n);
    g.lattice_vectors.allocate(1, 3, 1, n);
    for (long l = 1; l <= n; ++l)
        for (long i = 1; i <= 3; ++i) g.lattice_vectors(i, l) = ltr(i, l);
}

void centring_fields(space_group_type& g, int lattice, int code, const vec3_sp& centre, int n) {
    g.bravais = lattice >= 1 && lattice <= 8 ? krsl_symmetry_tables::latt(lattice).view() : std::string_view();
    g.centred = code;
    g.centrosymmetry = code >= 0 && code <= 2 ? centre_texts[code] : "";
    g.centre_coord = centre;
    if (code != 0) g.centre_coord.fill(0.0f);
    g.numops = n;
    // An inversion centre "off the origin" whose inversion differs from the
    // one at the origin by a lattice translation is at the origin as well
    // (B 2ab 2c -1ac, C 2bc 2n -1ab): the record follows the operators.
    if (code == 0 && g.num_lat >= 1) {
        vec3_sp inversion;
        for (long i = 1; i <= 3; ++i) inversion(i) = 2.0f * centre(i);
        int found = 0;
        if (is_lattice_vec(inversion, g.lattice_vectors, g.num_lat, found)) {
            g.centred = 2;
            g.centrosymmetry = centre_texts[2];
            g.centre_coord.fill(0.0f);
        }
    }
}

bool is_minus_unit(const mat3_i& r) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (r(i, j) != (i == j ? -1 : 0)) return false;
    return true;
}

// The Laue class and point group of a fixed list, which holds centring
// copies and inversion partners beside its reduced set: named from its
// distinct rotations, one of each pair R, -R when the list holds the inversion.
void classify_fixed_list(space_group_type& g) {
    space_group_type point;
    point.hexa = g.hexa;
    point.centred = 1;
    point.operators.allocate(1, g.multiplicity > 0 ? g.multiplicity : 1);
    int n = 0;
    for (long k = 1; k <= g.multiplicity; ++k) {
        const mat3_i& r = g.operators(k).rot;
        if (is_minus_unit(r)) point.centred = 2;
        bool seen = false;
        for (long j = 1; j <= n && !seen; ++j) {
            const mat3_i& q = point.operators(j).rot;
            bool same = true, opposite = true;
            for (long a = 1; a <= 3; ++a)
                for (long b = 1; b <= 3; ++b) {
                    same = same && q(a, b) == r(a, b);
                    opposite = opposite && q(a, b) == -r(a, b);
                }
            seen = same || opposite;
        }
        if (!seen) point.operators(++n).rot = r;
    }
    point.numops = n;
    point.multiplicity = n;
    get_laue_pg(point, g.laue, g.pg);
}

// Working storage of the constructor: the operator list the group is
// generated from.
struct build_work {
    fixed_array1<mat3_i, 1, max_work_operators> rot;
    fixed_array1<vec3_sp, 1, max_work_operators> tr;
};

build_work& work() {
    static build_work w;
    return w;
}

// Reads gen(1..n) into the working list; false (the reader's error) at the
// first text that fails.
bool read_operator_texts(ctext_array_view gen, int n, build_work& w) {
    for (long k = 1; k <= n; ++k) {
        read_xsym(gen.get(k), 1, w.rot(k), &w.tr(k), true);
        if (err_symm) return false;
    }
    return true;
}

// The count of operator texts is within the list given and the working list.
bool texts_fit(ctext_array_view gen, int n) {
    if (n <= gen.size() && n <= max_work_operators) return true;
    set_err_symm(" The number of generators exceeds the list of texts given or the working list (384)");
    return false;
}

} // namespace

// ---- the constructor -------------------------------------------------------------------------

void copy_spgr_info_row(space_group_type& g, long row) {
    const krsl_symmetry_tables::spgr_info_type& info = spgr_info(row);
    g.numspg = info.number;
    g.hm_symbol = info.hm_symbol.view();
    g.hall_symbol = info.hall_symbol.view();
    get_laue_str(info.laue_index, g.laue);
    get_pointgroup_str(info.pg_index, g.pg);
    g.setting_choice = info.setting_choice.view();
    for (long i = 1; i <= 3; ++i) {
        g.asym_unit(i, 1) = static_cast<float>(info.asym_unit(i)) / 24.0f;
        g.asym_unit(i, 2) = static_cast<float>(info.asym_unit(i + 3)) / 24.0f;
    }
}

void set_spacegroup(std::string_view spacegen, space_group_type& group, std::optional<ctext_array_view> gen,
                    std::optional<int> ngen, std::optional<std::string_view> mode, bool force_hall) {
    using namespace krsl_symmetry_tables;

    // Step A: the empty record, the tables, the working text.
    group = space_group_type{};
    init_err_symm();
    for (long i = 1; i <= 3; ++i) group.asym_unit(i, 2) = 1.0f;
    set_spgr_info();
    build_work& w = work();

    std::string s = u_case(padded(adjustl(spacegen), 20));
    const std::string s0 = s;
    long r = -1;
    std::string word = "   ";
    const std::string setting_error = " Setting not in the table of space-group settings: " + trim(s0);
    // A symbol that is no Hermann-Mauguin symbol of the table is tried as a
    // Hall symbol; when that fails too, the message says both.
    bool hall_by_default = false;

    // Step B: what the text is, and the row.
    if (mode) {
        word = u_case(padded(adjustl(*mode), 3)).substr(0, 3);
        if (word == "HMS") {
            r = row_of_hm(std::string_view(s).substr(0, 12));
            bool base_known = false;
            if (r < 1) r = row_of_hm_setting(s, base_known);
        } else if (word == "ITC") {
            const int p = index(s, ":");
            const std::string setting = p > 0 ? s.substr(static_cast<std::size_t>(p)) : std::string();
            const std::string number_text = p > 0 ? padded(s.substr(0, static_cast<std::size_t>(p - 1)), 20) : s;
            int n = 0;
            if (krsl_text_records::read_free(number_text, n) == 0) {
                if (n < 1 || n > 230) {
                    set_err_symm(" The number of the space group should be in the interval [1,230]");
                    return;
                }
                // The standard generators build the standard setting only.
                r = standard_row(n);
                if (row_of_setting(n, setting) != r) {
                    set_err_symm(setting_error + " (the standard generators give only the standard setting)");
                    return;
                }
                s = number_text;
            } else {
                s = s0;
                r = row_of_hm(std::string_view(s).substr(0, 12));
            }
        } else if (word == "HAL") {
            r = row_of_hall(std::string_view(s).substr(0, 16));
        }
    } else {
        const int p = index(s, ":");
        const std::string examined = p > 0 ? s.substr(0, static_cast<std::size_t>(p - 1)) : s;
        const std::string setting = p > 0 ? s.substr(static_cast<std::size_t>(p)) : std::string();
        fixed_array1<float, 1, 2> values;
        fixed_array1<int, 1, 2> ivalues;
        int count = 0;
        krsl_string_utilities::getnum(examined, values, ivalues, count);
        if (count == 1 && values(1) == static_cast<float>(ivalues(1))) {
            const int n = ivalues(1);
            if (n <= 0 || n >= 231) {
                set_err_symm(" Number of Space Group out of limits");
                return;
            }
            r = row_of_setting(n, setting);
            if (r < 1) {
                set_err_symm(setting_error);
                return;
            }
            s = padded(spgr_info(r).hall_symbol.view(), 20);
            word = "HAL";
        } else {
            r = row_of_hm(std::string_view(s).substr(0, 12));
            bool base_known = false;
            if (r < 1 && p > 0) {
                r = row_of_hm_setting(s, base_known);
                if (r < 1 && base_known) {
                    set_err_symm(setting_error);
                    return;
                }
            }
            if (r >= 1) {
                word = "HMS";
                if (force_hall) {
                    word = "HAL";
                    s = padded(spgr_info(r).hall_symbol.view(), 20);
                }
            } else {
                r = row_of_hall(std::string_view(s).substr(0, 16));
                if (r >= 1) word = "HAL";
                else word = gen ? "GEN" : "HAL";
                hall_by_default = r < 1 && !gen;
                // A text without blanks is no Hall symbol (a blank follows
                // its lattice symbol and separates its parts), though the
                // Hall route builds some group of many such texts ("Ia-3d" a
                // trigonal one of 12 operators, "Pm3" one of 3): it is
                // refused, naming the symbol of the tables it stands for
                // when there is one.
                const std::string given = trim(adjustl(spacegen));
                if (hall_by_default && !given.empty() && given.find(' ') == std::string::npos) {
                    const std::string spaced = spaced_standard_symbol(given);
                    set_err_symm(" The Hermann-Mauguin symbol \"" + given +
                                 "\" was not recognised: a symbol is written with a blank between its parts" +
                                 (spaced.empty() ? std::string(" (\"P n m a\", \"P 21/c\")")
                                                 : ", \"" + spaced + "\""));
                    return;
                }
            }
        }
    }
    // The rows whose symbols are not read as symbols, in either HMS case.
    if (word == "HMS" && r >= 1 && hall_only_row(r)) {
        word = "HAL";
        s = padded(spgr_info(r).hall_symbol.view(), 20);
    }

    // Step C: the reduced set.
    int ic = 1, code = 1, il = 0, n = 0, g = 0;
    std::string lattice_symbol(2, ' ');
    vec3_sp centre{0.0f, 0.0f, 0.0f};
    bool fixed = false;
    // A generator routine's error, kept through the copying of the row
    // (whose name lookups clear the pair) and reported at the end of Step C.
    bool generator_failed = false;
    std::string generator_message;
    auto keep_generator_error = [&] {
        generator_failed = err_symm;
        generator_message = err_symm_mess.trimmed();
    };

    if (word == "FIX") {
        if (!gen || !ngen) {
            set_err_symm(" Generators should be provided if FIX option is Used");
            return;
        }
        n = *ngen < 0 ? 0 : *ngen;
        g = *ngen - 1;
        if (!texts_fit(*gen, n) || !read_operator_texts(*gen, n, w)) return;
        const std::string given = trim(adjustl(spacegen));
        const std::string hint = given.empty() ? std::string("Z") : given.substr(0, 1);
        std::string letter(1, ' ');
        get_so_from_fix(ic, code, il, n, w.rot, w.tr, lattice_symbol, centre, letter, hint);
        keep_generator_error();
        group.hm_symbol = "unknown";
        group.hall_symbol = "unknown";
        group.setting_choice = std::string_view("Fixed symmetry operators (no info)");
        group.setting_type = "Non-Conventional (user-given operators)";
        fixed = true;
    } else if (word == "GEN") {
        if (!gen || !ngen) {
            set_err_symm(" Generators should be provided in GEN calling Set_SpaceGroup");
            return;
        }
        n = *ngen < 0 ? 0 : *ngen;
        if (!texts_fit(*gen, n)) return;
        for (long k = 1; k <= n; ++k) {
            bool ok = false;
            check_generator(gen->get(k), ok);
            if (!ok) return;
        }
        if (!read_operator_texts(*gen, n, w)) return;
        g = n;
        std::string letter(1, ' ');
        get_so_from_gener(ic, code, il, n, w.rot, w.tr, lattice_symbol, centre, g, letter);
        keep_generator_error();
        group.hm_symbol = "unknown";
        group.setting_type = "Non-Conventional (user-given operators)";
    } else if (word == "HAL") {
        get_so_from_hall(ic, code, il, n, w.rot, w.tr, lattice_symbol, centre, g, s);
        keep_generator_error();
        if (r >= 1) copy_spgr_info_row(group, r);
        else group.hall_symbol = std::string_view(s).substr(0, 16);
        group.setting_type = "Generated from Hall symbol";
    } else if (word == "HMS") {
        const std::string given = padded(adjustl(spacegen), 20);
        const int q = index(spacegen, ":");
        if (q > 0 && r < 1) {
            // A setting suffix that no row of the table has.
            set_err_symm(setting_error);
            return;
        }
        // The symbol read is the left-adjusted text: a caller's leading
        // blanks must not push its end out of the 20 characters read.
        if (q == 0) get_so_from_hms(ic, code, il, n, w.rot, w.tr, lattice_symbol, s);
        else get_so_from_hall(ic, code, il, n, w.rot, w.tr, lattice_symbol, centre, g, spgr_info(r).hall_symbol.view());
        if (q == 0) centre.fill(0.0f);
        keep_generator_error();
        if (r >= 1) copy_spgr_info_row(group, r);
        else group.hm_symbol = std::string_view(given).substr(0, 20);
        if (q > 0) {
            group.setting_type = "Generated from Hall symbol";
        } else {
            group.setting_type = "IT (Generated from Hermann-Mauguin symbol)";
            g = r >= 1 ? generators_by_number(group.numspg) : 0;
        }
    } else if (word == "ITC") {
        std::string genstr(130, ' ');
        get_generators(s, genstr);
        if (err_symtab) {
            set_err_symm(" Problems in SpaceGroup: " + trim(s) + " => the HM symbol or the number is incorrect ");
            return;
        }
        // The generator text, one operator between semicolons.
        const std::string list = trim(genstr);
        n = 0;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t semi = list.find(';', start);
            const std::string piece = trim(adjustl(list.substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
            if (n >= max_work_operators) {
                set_err_symm(" The standard generators exceed the working list (384)");
                return;
            }
            ++n;
            read_xsym(piece, 1, w.rot(n), &w.tr(n), true);
            if (err_symm) return;
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        g = n;
        std::string letter(1, ' ');
        get_so_from_gener(ic, code, il, n, w.rot, w.tr, lattice_symbol, centre, g, letter);
        keep_generator_error();
        if (r >= 1) {
            copy_spgr_info_row(group, r);
            group.setting_type = "Generated from explicit IT generators";
        } else {
            group.hm_symbol = std::string_view(padded(adjustl(spacegen), 20)).substr(0, 20);
        }
    } else {
        set_err_symm(" Problems in SpaceGroup");
        return;
    }
    // The fields every route fills alike (a fixed list has no crystal system).
    if (!fixed) group.crystal_system = sys_cry(ic >= 1 && ic <= 7 ? ic : 1).view();
    lattice_fields(group, lattice_symbol);
    centring_fields(group, il, code, centre, n);
    group.num_generators = g > 0 ? g : 0;

    // Step D: the complete group.
    if (generator_failed && hall_by_default) {
        set_err_symm(" The Hermann-Mauguin symbol \"" + trim(adjustl(spacegen)) +
                     "\" was not recognised (nor read as a Hall symbol" +
                     (trim(generator_message).empty() ? std::string() : ":" + generator_message) + ")");
        return;
    } else if (generator_failed) {
        set_err_symm(generator_message.empty() ? std::string("Error in the provided symbol/number of the space group")
                                               : generator_message);
        return;
    }
    init_err_symm();

    group.hexa = is_hexa(n, w.rot);
    hexa = group.hexa;

    set_operator_list(group, n, w.rot, w.tr, fixed);
    if (err_symm) return;
    group.op_symbols.allocate(1, group.multiplicity);
    for (long k = 1; k <= group.multiplicity; ++k)
        get_symsymbi(group.operators(k).rot, group.operators(k).tr, group.op_symbols(k));

    if (r < 1) {
        if (fixed) classify_fixed_list(group);
        else get_laue_pg(group, group.laue, group.pg);
        // A point group whose axes lie along no direction of the rotation
        // tables keeps the name of its Laue class; only a class that could
        // not be named is a failure.
        if (err_symm && group.laue.blank()) {
            const std::string m = err_symm_mess.trimmed();
            group.operators.deallocate();
            group.op_symbols.deallocate();
            group.multiplicity = 0;
            set_err_symm(m);
            return;
        }
        init_err_symm();
    }

    if (group.centred == 0) {
        // The inversion through the centre: the partner of the identity, or
        // in a fixed list the inversion operator of the list.
        long k = fixed ? 0 : static_cast<long>(n) + 1;
        if (fixed)
            for (long j = 1; j <= group.multiplicity && k == 0; ++j)
                if (is_minus_unit(group.operators(j).rot)) k = j;
        if (k >= 1 && k <= group.multiplicity)
            group.centrosymmetry = std::string(centre_texts[0]) + "  Gen(-1):" + group.op_symbols(k).trimmed();
    }

    if (word == "GEN") get_hallsymb_from_gener(group);

    if (!group.hm_symbol.blank()) {
        // The orbits of the setting, from the table as it was built.
        for (const wyckoff_info_type& row : wyckoff_rows_as_built()) {
            if (!text_equal(row.hm.view(), group.hm_symbol.sub(1, 12))) continue;
            const int orbits = row.norbit;
            group.wyckoff.num_orbit = orbits < 0 ? 0 : (orbits > max_special_orbits ? max_special_orbits : orbits);
            for (long j = 1; j <= group.wyckoff.num_orbit; ++j) {
                wyck_pos_type& o = group.wyckoff.orbit(j);
                int npos = 0;
                wyckoff_orbit(group, row.orbit(j).view(), npos, o.pos_texts);
                o.num_pos = npos;
                o.multp = npos * group.num_lat;
            }
            break;
        }
        // The printed case: lower case after the lattice letter, up to the
        // colon of a setting suffix.
        const int p = index(group.hm_symbol.view(), ":");
        const int last = p > 0 ? p : 20;
        group.hm_symbol.set_sub(2, last, l_case(group.hm_symbol.sub(2, last)));
    }
}

bool spgr_equal(const space_group_type& g1, const space_group_type& g2) {
    if (g1.multiplicity <= 0 || g2.multiplicity <= 0 || g1.multiplicity != g2.multiplicity) return false;
    if (!g1.op_symbols.allocated() || !g2.op_symbols.allocated()) return false;
    return krsl_string_utilities::equal_sets_text(g1.op_symbols, g1.multiplicity, g2.op_symbols, g2.multiplicity);
}

// ---- the generator check ----------------------------------------------------------------------

void check_generator(std::string_view sgen, bool& ok, text_out info) {
    init_err_symm();
    ok = false;
    // Three parts at the first and the last comma, blanks removed, lower case.
    const std::string text(sgen);
    const std::size_t c1 = text.find(','), c2 = text.rfind(',');
    std::string part[3];
    if (c1 == std::string::npos) {
        part[0] = text;
    } else {
        part[0] = text.substr(0, c1);
        if (c2 > c1) {
            part[1] = text.substr(c1 + 1, c2 - c1 - 1);
            part[2] = text.substr(c2 + 1);
        } else {
            part[2] = text.substr(c1 + 1);
        }
    }
    auto has_letter = [](std::string_view t) { return t.find_first_of("xyz") != std::string_view::npos; };
    mat3_sp m;
    m.fill(0.0f);
    krsl_string_utilities::letters_type letters;
    letters(1) = "x";
    letters(2) = "y";
    letters(3) = "z";
    for (int i = 0; i < 3; ++i) {
        std::string p = l_case(trim(krsl_string_utilities::pack_string(part[i])));
        // The translation is taken away: after the last "+" when nothing
        // after it is a letter ("x+1/2"), else before the first "+" when
        // nothing before it is ("1/2+x"); only when that changed nothing, the
        // same with "-", the sign kept ("1/2-x" gives "-x").
        const std::size_t before = p.size();
        std::size_t j = p.rfind('+');
        if (j != std::string::npos) {
            if (!has_letter(std::string_view(p).substr(j + 1))) {
                p = p.substr(0, j);
            } else {
                const std::size_t j1 = p.find('+');
                if (j1 > 0 && !has_letter(std::string_view(p).substr(0, j1))) p = p.substr(j1 + 1);
            }
        }
        if (p.size() == before) {
            j = p.rfind('-');
            if (j != std::string::npos) {
                if (!has_letter(std::string_view(p).substr(j + 1))) {
                    p = p.substr(0, j);
                } else {
                    const std::size_t j1 = p.find('-');
                    if (j1 > 0 && !has_letter(std::string_view(p).substr(0, j1))) p = p.substr(j1);
                }
            }
        }
        // A part that the coefficient reader rejects gives a row of zeros
        // (and so a determinant of 0): the generator is refused.
        fixed_array1<float, 1, 3> row;
        row.fill(0.0f);
        if (!p.empty()) {
            krsl_string_utilities::init_err_string();
            krsl_string_utilities::get_num_string(p, row, letters);
            if (krsl_string_utilities::err_string) row.fill(0.0f);
        }
        for (long k = 1; k <= 3; ++k) m(i + 1, k) = row(k);
    }
    const float det = krsl_math_3d::determ_a_r(m);
    const int d = static_cast<int>(std::lround(det));
    float deviation = 0.0f;
    for (long i = 1; i <= 3; ++i)
        for (long k = 1; k <= 3; ++k) deviation += std::fabs(std::round(m(i, k)) - m(i, k));
    if (info.present()) {
        const int t = static_cast<int>(std::lround(m(1, 1) + m(2, 2) + m(3, 3)));
        const char* symbol = nullptr;
        if (d == 1) {
            switch (t) {
            case 3: symbol = "1"; break;
            case 2: symbol = "6 or 61,62,..."; break;
            case 1: symbol = "4 or 41,42..."; break;
            case 0: symbol = "3 or 31/32"; break;
            case -1: symbol = "2 or 21"; break;
            default: break;
            }
        } else if (d == -1) {
            switch (t) {
            case 1: symbol = "m or g"; break;
            case 0: symbol = "-3"; break;
            case -1: symbol = "-4"; break;
            case -2: symbol = "-6"; break;
            case -3: symbol = "-1"; break;
            default: break;
            }
        }
        const std::string current = symbol ? std::string(symbol) : trim(info.view());
        info.assign(current + "  [undet. loc.]");
    }
    if (deviation > 0.0002f) {
        set_err_symm("The matrix corresponding to a generator has non-integer values!");
        return;
    }
    if (std::fabs(std::fabs(det) - 1.0f) > 0.0002f) {
        set_err_symm("The matrix corresponding to a generator has a determinant with absolute value different of 1.0");
        return;
    }
    ok = true;
}

// ---- Wyckoff orbits ------------------------------------------------------------------------------

void wyckoff_orbit(const space_group_type& grp, std::string_view wyck_str, int& n, text_array_view orbit_texts) {
    for (long k = 1; k <= orbit_texts.size(); ++k) orbit_texts.put(k, "");
    n = 0;
    if (len_trim(wyck_str) == 0 || orbit_texts.size() < 1) return;
    n = 1;
    orbit_texts.put(1, adjustl(wyck_str));

    // The position as an affine map of its free coordinates: W (x, y, z) + T.
    mat3_i w;
    vec3_sp t;
    read_xsym(wyck_str, 1, w, &t, true);
    // Every special position has a singular matrix, which the reader reports.
    err_symm = false;

    // Positions found so far, as maps.  Two positions are the same when their
    // maps have the same matrix and translations that differ by a lattice
    // translation: the same points for every value of the free coordinates.
    static fixed_array1<mat3_i, 1, max_group_operators> found_w;
    static fixed_array1<vec3_sp, 1, max_group_operators> found_t;
    found_w(1) = w;
    found_t(1) = t;
    auto known = [&](const mat3_i& w1, const vec3_sp& t1) {
        for (long i = 1; i <= n; ++i) {
            if (found_w(i) != w1) continue;
            vec3_sp d;
            for (long c = 1; c <= 3; ++c) d(c) = t1(c) - found_t(i)(c);
            for (long l = 1; l <= grp.num_lat; ++l) {
                bool same = true;
                for (long c = 1; c <= 3 && same; ++c) {
                    const float u = d(c) - (l > 1 ? grp.lattice_vectors(c, l) : 0.0f);
                    same = std::fabs(u - std::round(u)) <= 0.0002f;
                }
                if (same) return true;
            }
        }
        return false;
    };

    const long m = grp.num_lat > 0 ? grp.multiplicity / grp.num_lat : grp.multiplicity;
    for (long j = 2; j <= m; ++j) {
        const sym_oper_type& op = grp.operators(j);
        const mat3_i w1 = krsl_math_3d::matmul(op.rot, w);
        vec3_sp t1 = applyso(op, t);
        for (long c = 1; c <= 3; ++c) {
            t1(c) = krsl_math_general::modulo_lat(t1(c));
            if (t1(c) > 0.9998f) t1(c) = 0.0f;  // 1 - rounding is the origin
        }
        if (known(w1, t1)) continue;
        if (n >= orbit_texts.size() || n >= max_group_operators) {
            set_err_symm(" Wyckoff orbit: more positions than the list of texts holds");
            return;
        }
        ++n;
        found_w(n) = w1;
        found_t(n) = t1;
        mat3_sp wr;
        for (long a = 1; a <= 3; ++a)
            for (long b = 1; b <= 3; ++b) wr(a, b) = static_cast<float>(w1(a, b));
        std::string text(40, ' ');
        get_symsymbr(wr, t1, text);
        orbit_texts.put(n, adjustl(text));
    }
}

} // namespace krsl_crystallographic_symmetry
