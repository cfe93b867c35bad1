// krsl_io_formats: CIF files.  The lines of a block are read as the token
// stream of the CIF syntax (Hall, Allen & Brown, Acta Cryst. A47 (1991) 655;
// CIF 1.1): data names, values unquoted or between quotes, text fields
// between lines that begin with ";", and loops whose values run on over as
// many lines as they need.  Data names compare without case, and a dotted
// name of the newer dictionaries (_cell.length_a) is the same name as its
// older spelling (_cell_length_a).  On this one model stand the item readers
// (cell, symbols, operators, formula, wavelength, ...), the atom-site loops,
// the structure reader of one data block and the list of the data blocks of
// a file.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace cm = krsl_crystal_metrics;
using krsl_text_records::adjustl;
using krsl_text_records::format;
using krsl_text_records::trim;

namespace {

// ---- the token stream ---------------------------------------------------------------------------

using detail::cif_item;
using detail::cif_loop;
using detail::cif_model;
using detail::cif_token;

// Lower case, and the dot of a newer dictionary's name an underscore.
std::string normalised_name(std::string_view name) {
    std::string s = su::l_case(trim(adjustl(name)));
    std::replace(s.begin(), s.end(), '.', '_');
    return s;
}

bool starts_with_word(const std::string& lower, std::string_view word) { return lower.compare(0, word.size(), word) == 0; }

// A reserved word of the syntax (begins a loop, block, frame or global part).
bool reserved(const cif_token& t) {
    if (t.quoted) return false;
    const std::string l = su::l_case(t.text);
    return starts_with_word(l, "loop_") || starts_with_word(l, "data_") || starts_with_word(l, "save_") ||
           l == "global_" || l == "stop_";
}

bool is_name(const cif_token& t) { return !t.quoted && !t.text.empty() && t.text[0] == '_'; }

std::string line_text(ctext_array_view lines, int i) {
    std::string s(lines.get(i));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

bool white(char c) { return c == ' ' || c == '\t'; }

// The tokens of lines first..last (cut at the lines held).
std::vector<cif_token> tokenize(ctext_array_view lines, int first, int last, std::string& fault) {
    std::vector<cif_token> out;
    last = static_cast<int>(std::min<long>(last, lines.size()));
    for (int i = std::max(first, 1); i <= last; ++i) {
        std::string l = line_text(lines, i);
        std::size_t k = 0;
        if (!l.empty() && l[0] == ';') {
            // A text field: up to the next line that begins with ";".
            cif_token t;
            t.line = i;
            t.quoted = true;
            t.text = l.substr(1);
            int j = i + 1;
            for (; j <= last; ++j) {
                const std::string m = line_text(lines, j);
                if (!m.empty() && m[0] == ';') break;
                t.text += "\n" + m;
            }
            if (j > last) {
                if (fault.empty()) fault = detail::at_line(i, "a text field that begins here is not closed");
                out.push_back(t);
                return out;
            }
            out.push_back(t);
            i = j;
            l = line_text(lines, j);
            k = 1;
        }
        while (k < l.size()) {
            while (k < l.size() && white(l[k])) ++k;
            if (k >= l.size() || l[k] == '#') break;
            cif_token t;
            t.line = i;
            if (l[k] == '\'' || l[k] == '"') {
                // A quoted value ends at its quote followed by a blank or the end.
                const char q = l[k];
                std::size_t e = k + 1;
                while (e < l.size() && !(l[e] == q && (e + 1 == l.size() || white(l[e + 1])))) ++e;
                if (e >= l.size()) {
                    if (fault.empty()) fault = detail::at_line(i, "a quoted value is not closed");
                    t.text = l.substr(k + 1);
                    k = l.size();
                } else {
                    t.text = l.substr(k + 1, e - k - 1);
                    k = e + 1;
                }
                t.quoted = true;
            } else {
                std::size_t e = k;
                while (e < l.size() && !white(l[e])) ++e;
                t.text = l.substr(k, e - k);
                k = e;
            }
            out.push_back(t);
        }
    }
    return out;
}

cif_model parse_cif(ctext_array_view lines, int first, int last) {
    cif_model m;
    const std::vector<cif_token> t = tokenize(lines, first, last, m.fault);
    std::size_t k = 0;
    while (k < t.size()) {
        if (!t[k].quoted && starts_with_word(su::l_case(t[k].text), "loop_")) {
            cif_loop loop;
            loop.line = t[k].line;
            ++k;
            while (k < t.size() && is_name(t[k])) {
                loop.names.push_back(normalised_name(t[k].text));
                loop.name_lines.push_back(t[k].line);
                ++k;
            }
            while (k < t.size() && !is_name(t[k]) && !reserved(t[k])) loop.values.push_back(t[k++]);
            if (!loop.names.empty() && loop.values.size() % loop.names.size() != 0 && m.fault.empty())
                m.fault = detail::at_line(loop.line, format("(a,i0,a,i0,a)", "the loop that begins here holds ",
                                                            static_cast<int>(loop.values.size()), " values, not a multiple of its ",
                                                            static_cast<int>(loop.names.size()), " data names"));
            m.loops.push_back(std::move(loop));
        } else if (is_name(t[k])) {
            cif_item item;
            item.name = normalised_name(t[k].text);
            item.line = t[k].line;
            ++k;
            if (k < t.size() && !is_name(t[k]) && !reserved(t[k])) {
                item.has_value = true;
                item.value = t[k++];
            }
            m.items.push_back(std::move(item));
        } else {
            ++k;
        }
    }
    return m;
}

// The value of a name given once or as the first row of a loop; nullptr
// when absent.  line: where the name stands.
const cif_token* find_value(const cif_model& m, std::string_view name, int& line) {
    const std::string key = normalised_name(name);
    for (const cif_item& it : m.items)
        if (it.name == key) {
            line = it.line;
            return it.has_value ? &it.value : nullptr;
        }
    for (const cif_loop& lp : m.loops) {
        const int c = lp.column(key);
        if (c < 0) continue;
        line = lp.name_lines[static_cast<std::size_t>(c)];
        return lp.rows() > 0 ? &lp.at(0, c) : nullptr;
    }
    return nullptr;
}

// "?" or "." unquoted: a value unknown or not applicable.
bool missing(const cif_token* t) { return t == nullptr || (!t->quoted && (t->text == "?" || t->text == ".")); }

// The text of the first of the names the block holds with a value, blank
// when none; n_ini moves to its line.
std::string text_of(const cif_model& m, std::initializer_list<std::string_view> names, int& n_ini) {
    for (const std::string_view name : names) {
        int line = 0;
        const cif_token* t = find_value(m, name, line);
        if (missing(t)) continue;
        n_ini = line;
        // A text field gives its first line that is not blank.
        std::string s = t->text;
        if (s.find('\n') != std::string::npos) {
            std::string first;
            std::size_t p = 0;
            while (p <= s.size()) {
                const std::size_t q = std::min(s.find('\n', p), s.size());
                first = trim(adjustl(s.substr(p, q - p)));
                if (!first.empty()) break;
                p = q + 1;
            }
            s = first;
        }
        s = trim(adjustl(s));
        if (s == "?" || s == ".") continue;
        return s;
    }
    return {};
}

// A number (with its deviation) of the first of the names the block holds;
// false when none holds a number.
bool number_of(const cif_model& m, std::initializer_list<std::string_view> names, int& n_ini, float& value, float& sigma) {
    for (const std::string_view name : names) {
        int line = 0;
        const cif_token* t = find_value(m, name, line);
        if (missing(t)) continue;
        if (detail::number_with_sigma(t->text, value, sigma)) {
            n_ini = line;
            return true;
        }
    }
    return false;
}

cif_model block_model(ctext_array_view lines, int n_ini, int n_end) { return parse_cif(lines, n_ini, n_end); }

// ---- data blocks --------------------------------------------------------------------------------

struct cif_block_range {
    int first = 0;
    int last = 0;
    std::string name;
};

// The data blocks of lines 1..n_lines: each "data_" line (any case) but
// "data_global" begins one, which ends before the next "data_" line.  The
// block data_global holds what the blocks after it share (the report items
// of a submission form); a file whose only block it is holds its structure
// there, and that block is the file's one block.  The lines of a text
// field (from a line that begins with ";" to the next one) are text: a CIF
// held in a text field, as the structure factors of a journal file, begins
// no block.
std::vector<cif_block_range> cif_blocks(ctext_array_view lines, int n_lines) {
    std::vector<cif_block_range> out;
    n_lines = static_cast<int>(std::min<long>(n_lines, lines.size()));
    bool text_field = false;
    int global = 0;
    for (int i = 1; i <= n_lines; ++i) {
        if (const std::string_view raw = lines.get(i); !raw.empty() && raw[0] == ';') text_field = !text_field;
        if (text_field) continue;
        const std::string l = trim(adjustl(lines.get(i)));
        if (!starts_with_word(su::l_case(l), "data_")) continue;
        if (!out.empty() && out.back().last == 0) out.back().last = i - 1;
        std::string name = l.substr(5);
        if (const std::size_t b = name.find_first_of(" \t"); b != std::string::npos) name.resize(b);
        if (su::l_case(name) == "global") {
            if (global == 0) global = i;
            continue;
        }
        out.push_back({i, 0, name});
    }
    if (!out.empty() && out.back().last == 0) out.back().last = n_lines;
    if (out.empty() && global > 0) out.push_back({global, n_lines, "global"});
    return out;
}

// The older symbol of a group whose H-M symbol holds the double glide plane
// "e" (introduced in International Tables A, 5th edition, 2002, section
// 1.3 and Table 4.3.2.1): the five groups 39, 41, 64, 67 and 68 in each
// setting of their axes.  Where a C (A, B) centring puts two glide planes
// through one mirror line, "e" names both, and the older symbol names one of
// them; both give the same operators (Cmce = Cmca = Cmcb).  The group
// constructor reads the older symbols; a symbol that is none of these comes
// back unchanged.  The symbol is compared without blanks.
std::string older_glide_symbol(const std::string& base) {
    static constexpr std::string_view table[][2] = {
        {"Aem2", "A b m 2"}, {"Bme2", "B m a 2"}, {"B2em", "B 2 c m"}, {"C2me", "C 2 m b"}, {"Cm2e", "C m 2 a"},
        {"Ae2m", "A c 2 m"}, {"Aea2", "A b a 2"}, {"Bbe2", "B b a 2"}, {"B2eb", "B 2 c b"}, {"C2ce", "C 2 c b"},
        {"Cc2e", "C c 2 a"}, {"Ae2a", "A c 2 a"}, {"Cmce", "C m c a"}, {"Ccme", "C c m b"}, {"Aema", "A b m a"},
        {"Aeam", "A c a m"}, {"Bbem", "B b c m"}, {"Bmeb", "B m a b"}, {"Cmme", "C m m a"}, {"Aemm", "A b m m"},
        {"Bmem", "B m c m"}, {"Ccce", "C c c a"}, {"Aeaa", "A b a a"}, {"Bbeb", "B b c b"}};
    std::string compact;
    for (const char c : base)
        if (!white(c)) compact += c;
    for (const auto& row : table)
        if (compact == row[0]) return std::string(row[1]);
    return base;
}

// The H-M symbol with the setting suffixes of CIF files brought to the form
// of the group constructor, a symbol with "e" in its older form (above): "R -3 m :H" and "R -3 m H" give "R -3 m",
// "R 3 :R" "R 3:R", "P n n n :1" and "P n n n S" "P n n n:1", "F d -3 m :2"
// and "F d -3 m Z" "F d -3 m" (origin at the centre, the constructor's
// default).
std::string hm_with_setting(std::string s) {
    s = trim(adjustl(s));
    if (s.empty()) return s;
    // The setting after a colon, or a final letter S, Z, H or R standing
    // alone (written "R -3 m H", "P n n n S").
    std::string base = s, suffix;
    if (const std::size_t c = s.rfind(':'); c != std::string::npos) {
        base = trim(s.substr(0, c));
        suffix = su::u_case(trim(adjustl(s.substr(c + 1))));
    } else if (s.size() > 2 && s[s.size() - 2] == ' ') {
        const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
        if (last == 'H' || last == 'R' || last == 'S' || last == 'Z') {
            base = trim(s.substr(0, s.size() - 2));
            suffix = std::string(1, last);
        }
    }
    base = older_glide_symbol(base);
    if (suffix.empty()) return base;
    if (suffix == "H") return base;  // hexagonal axes: the constructor's default
    if (suffix == "R") return base + ":R";
    if (suffix == "S" || suffix == "1") return base + ":1";  // origin choice 1 (S: standard of the older tables)
    if (suffix == "Z" || suffix == "2") return base;  // origin at the centre: the constructor's default
    return base + ":" + suffix;
}

// The spaced readings of an H-M symbol written without blanks ("Fd-3m",
// "P21/c", "P4212"): the lattice letter, then each part a rotation (an
// optional "-", a digit, a smaller digit of a screw axis, an optional "/"
// and a letter) or a letter.  Every reading is given, since "P4212" may be
// "P 42 1 2" (refused by the constructor) or "P 4 21 2".
void spaced_readings(const std::string& s, std::size_t k, const std::string& done, std::vector<std::string>& out) {
    if (out.size() > 16) return;
    if (k == s.size()) {
        out.push_back(done);
        return;
    }
    auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return c >= '1' && c <= '6'; };
    if (letter(s[k])) {
        spaced_readings(s, k + 1, done + " " + s[k], out);
        return;
    }
    std::size_t j = k;
    if (s[j] == '-') ++j;
    if (j >= s.size() || !digit(s[j])) return;
    const std::size_t d = j;
    for (const bool screw : {true, false}) {
        std::size_t e = d + 1;
        if (screw) {
            if (s[k] == '-' || e >= s.size() || !digit(s[e]) || s[e] >= s[d]) continue;
            ++e;
        }
        std::string part = s.substr(k, e - k);
        if (e + 1 < s.size() && s[e] == '/' && letter(s[e + 1])) {
            spaced_readings(s, e + 2, done + " " + part + s.substr(e, 2), out);
        }
        spaced_readings(s, e, done + " " + part, out);
    }
}

std::vector<std::string> hm_readings(const std::string& symbol) {
    std::vector<std::string> out{symbol};
    if (symbol.find(' ') != std::string::npos || symbol.size() < 2) return out;
    std::string base = symbol, suffix;
    if (const std::size_t c = symbol.find(':'); c != std::string::npos) {
        base = symbol.substr(0, c);
        suffix = symbol.substr(c);
    }
    std::vector<std::string> spaced;
    spaced_readings(base, 1, base.substr(0, 1), spaced);
    for (const std::string& r : spaced) out.push_back(r + suffix);
    return out;
}

// The type symbol with its charge sign first: "Fe3+" Fe+3, "O2-" O-2.
std::string sfac_symbol(std::string_view type) {
    std::string s(type.substr(0, std::min<std::size_t>(4, type.size())));
    for (const char sign : {'+', '-'}) {
        const std::size_t p = s.find(sign);
        if (p != std::string::npos && p + 1 == s.size() && p >= 2 && std::isdigit(static_cast<unsigned char>(s[p - 1])))
            s = s.substr(0, p - 1) + sign + s[p - 1];
    }
    return s;
}

} // namespace

// ---- item readers -------------------------------------------------------------------------------

void read_cif_chemicalname(ctext_array_view lines, int& n_ini, int n_end, text_out chem_name) {
    const cif_model m = block_model(lines, n_ini, n_end);
    chem_name.assign(text_of(m, {"_chemical_name_common", "_chemical_name_systematic"}, n_ini));
}

void read_cif_title(ctext_array_view lines, int& n_ini, int n_end, text_out title) {
    const cif_model m = block_model(lines, n_ini, n_end);
    title.assign(text_of(m, {"_publ_section_title"}, n_ini));
}

void read_cif_cont(ctext_array_view lines, int& n_ini, int n_end, int& n_elem_atm, text_array_view elem_atm,
                   std::optional<vec_view<float>> n_elem) {
    n_elem_atm = 0;
    for (long k = 1; k <= elem_atm.size(); ++k) elem_atm.put(k, "");
    if (n_elem)
        for (long k = 1; k <= n_elem->size(); ++k) (*n_elem)(k) = 0.0f;
    const cif_model m = block_model(lines, n_ini, n_end);
    int line = n_ini;
    const std::string formula = text_of(m, {"_chemical_formula_sum"}, line);
    if (formula.empty()) return;
    n_ini = line;
    // Each word is an element symbol and its count: split at the first
    // character that is not a letter ("Fe2" Fe 2, "He" He 1, "C6.5" C 6.5).
    std::size_t p = 0;
    while (p < formula.size()) {
        while (p < formula.size() && white(formula[p])) ++p;
        if (p >= formula.size()) break;
        std::size_t e = p;
        while (e < formula.size() && !white(formula[e])) ++e;
        const std::string word = formula.substr(p, e - p);
        p = e;
        std::size_t d = 0;
        while (d < word.size() && std::isalpha(static_cast<unsigned char>(word[d]))) ++d;
        float count = 1.0f;
        if (d == 0 || d > 2 || (d < word.size() && !detail::plain_number(word.substr(d), count))) {
            set_err_form(detail::at_line(line, "the formula term " + word + " is not an element symbol and its count"));
            return;
        }
        if (n_elem_atm >= elem_atm.size() || (n_elem && n_elem_atm >= n_elem->size())) {
            set_err_form(detail::at_line(
                line, format("(a,i0,a)", "the formula holds more terms than the ",
                             static_cast<int>(n_elem ? std::min(elem_atm.size(), n_elem->size()) : elem_atm.size()),
                             " of the lists")));
            return;
        }
        ++n_elem_atm;
        elem_atm.put(n_elem_atm, detail::chemical_symbol(word.substr(0, d)));
        if (n_elem) (*n_elem)(n_elem_atm) = count;
    }
}

void read_cif_lambda(ctext_array_view lines, int& n_ini, int n_end, float& lambda) {
    lambda = 0.71073f;
    const cif_model m = block_model(lines, n_ini, n_end);
    float v = 0.0f, s = 0.0f;
    // The name of the older dictionary, of the newer one (.value) and of the
    // macromolecular one (.wavelength).
    if (number_of(m, {"_diffrn_radiation_wavelength", "_diffrn_radiation_wavelength.value",
                      "_diffrn_radiation_wavelength.wavelength"}, n_ini, v, s))
        lambda = v;
}

void read_cif_pressure(ctext_array_view lines, int& n_ini, int n_end, float& pressure, float& pressure_std) {
    pressure = 0.0f;
    pressure_std = 1.0e-5f;
    const cif_model m = block_model(lines, n_ini, n_end);
    float v = 0.0f, s = 0.0f;
    // Kilopascals in the file, gigapascals here.
    if (number_of(m, {"_diffrn_ambient_pressure", "_cell_measurement_pressure"}, n_ini, v, s)) {
        pressure = v * 1.0e-6f;
        pressure_std = s * 1.0e-6f;
    }
}

void read_cif_temp(ctext_array_view lines, int& n_ini, int n_end, float& temperature, float& temperature_std) {
    temperature = 298.0f;
    temperature_std = 1.0f;
    const cif_model m = block_model(lines, n_ini, n_end);
    float v = 0.0f, s = 0.0f;
    if (number_of(m, {"_diffrn_ambient_temperature", "_cell_measurement_temperature"}, n_ini, v, s)) {
        temperature = v;
        temperature_std = s;
    }
}

void read_cif_z(ctext_array_view lines, int& n_ini, int n_end, int& z) {
    z = 0;
    const cif_model m = block_model(lines, n_ini, n_end);
    float v = 0.0f, s = 0.0f;
    if (number_of(m, {"_cell_formula_units_Z"}, n_ini, v, s) && std::fabs(v) < 1.0e6f) z = static_cast<int>(std::lround(v));
}

namespace {

constexpr std::string_view cell_names[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                            "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

// The six cell items; found(k) tells which were read.
void cell_items(const cif_model& m, int& n_ini, cell_values& cell_par, cell_values& std_par, bool found[6]) {
    const float defaults[6] = {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f};
    for (int k = 0; k < 6; ++k) {
        float v = 0.0f, s = 0.0f;
        found[k] = number_of(m, {cell_names[k]}, n_ini, v, s);
        cell_par(k + 1) = found[k] ? v : defaults[k];
        std_par(k + 1) = found[k] ? s : 0.0f;
    }
}

} // namespace

void read_cif_cell(ctext_array_view lines, int& n_ini, int n_end, cell_values& cell_par, cell_values* std_par) {
    const cif_model m = block_model(lines, n_ini, n_end);
    cell_values s;
    bool found[6];
    cell_items(m, n_ini, cell_par, s, found);
    if (std_par) *std_par = s;
}

void read_cif_hm(ctext_array_view lines, int& n_ini, int n_end, text_out spgr_hm) {
    const cif_model m = block_model(lines, n_ini, n_end);
    spgr_hm.assign(hm_with_setting(text_of(
        m, {"_symmetry_space_group_name_H-M", "_cod_original_sg_symbol_H-M", "_space_group_name_H-M_alt"}, n_ini)));
}

void read_cif_hall(ctext_array_view lines, int& n_ini, int n_end, text_out spgr_hall) {
    const cif_model m = block_model(lines, n_ini, n_end);
    spgr_hall.assign(text_of(m, {"_symmetry_space_group_name_Hall", "_space_group_name_Hall"}, n_ini));
}

void read_cif_symm(ctext_array_view lines, int& n_ini, int n_end, int& n_oper, text_array_view oper_symm) {
    n_oper = 0;
    for (long k = 1; k <= oper_symm.size(); ++k) oper_symm.put(k, "");
    const cif_model m = block_model(lines, n_ini, n_end);
    // Each row of the loop gives its operator whole, blanks and all.
    std::vector<const cif_token*> ops;
    int line = 0;
    for (const std::string_view name : {"_symmetry_equiv_pos_as_xyz", "_space_group_symop_operation_xyz"}) {
        const std::string key = normalised_name(name);
        for (const cif_loop& lp : m.loops) {
            const int c = lp.column(key);
            if (c < 0 || !ops.empty()) continue;
            line = lp.name_lines[static_cast<std::size_t>(c)];
            for (int r = 0; r < lp.rows(); ++r) ops.push_back(&lp.at(r, c));
        }
        if (ops.empty())
            for (const cif_item& it : m.items)
                if (it.name == key && it.has_value) {
                    line = it.line;
                    ops.push_back(&it.value);
                    break;
                }
        if (!ops.empty()) break;
    }
    if (ops.empty()) return;
    n_ini = line;
    for (const cif_token* t : ops) {
        if (missing(t)) continue;
        if (n_oper >= oper_symm.size()) {
            detail::list_full(t->line, "symmetry operators", oper_symm.size());
            return;
        }
        ++n_oper;
        oper_symm.put(n_oper, trim(adjustl(t->text)));
    }
}

// ---- the atom-site loops ------------------------------------------------------------------------

void read_cif_atom(ctext_array_view lines, int& n_ini, int n_end, int& n_atom, atom_list_type& atm_list) {
    detail::reset_atom_list(atm_list);
    n_atom = 0;
    const cif_model m = block_model(lines, n_ini, n_end);
    if (!m.fault.empty()) {
        set_err_form(" Error reading atoms: " + m.fault);
        return;
    }
    const cif_loop* site = nullptr;
    for (const cif_loop& lp : m.loops)
        if (lp.column("_atom_site_fract_x") >= 0 || lp.column("_atom_site_label") >= 0) {
            site = &lp;
            break;
        }
    if (site == nullptr) {
        // A block of a journal file may hold only reflections or a report.
        set_err_form(format("(a,i0,a,i0)", " Error reading atoms: no atom-site loop in the block of lines ",
                            std::max(n_ini, 1), " to ", static_cast<int>(std::min<long>(n_end, lines.size()))));
        return;
    }
    const int c_label = site->column("_atom_site_label");
    const int c_type = site->column("_atom_site_type_symbol");
    const int c_x[3] = {site->column("_atom_site_fract_x"), site->column("_atom_site_fract_y"),
                        site->column("_atom_site_fract_z")};
    const int c_occ = site->column("_atom_site_occupancy");
    const int c_u = site->column("_atom_site_u_iso_or_equiv");
    const int c_b = site->column("_atom_site_b_iso_or_equiv");
    n_ini = site->line;
    if (c_label < 0 || c_x[0] < 0 || c_x[1] < 0 || c_x[2] < 0) {
        set_err_form(detail::at_line(site->line, " Error reading atoms: the atom-site loop lacks its label or a fractional coordinate"));
        return;
    }
    const int rows = site->rows();
    if (rows == 0) return;
    krsl_atom_typedef::allocate_atom_list(rows, atm_list);
    // A value that must be a number: refused naming the atom and its line.
    auto value_of = [&](const cif_token& t, std::string_view what, const std::string& label, float& v, float& s,
                        bool allow_missing) {
        if (allow_missing && missing(&t)) return true;
        if (detail::number_with_sigma(t.text, v, s)) return true;
        set_err_form(detail::at_line(t.line, " Error reading atoms: " + std::string(what) + " of atom " + label + " is not a number: " + t.text));
        return false;
    };
    static constexpr std::string_view axes[3] = {"fract_x", "fract_y", "fract_z"};
    for (int r = 0; r < rows; ++r) {
        atom_type& a = atm_list.atoms(r + 1);
        const std::string label = site->at(r, c_label).text;
        a.label = label;
        if (c_type >= 0 && !missing(&site->at(r, c_type))) {
            const std::string s = sfac_symbol(site->at(r, c_type).text);
            a.scatt_symbol = s;
            a.chem_symbol = detail::chemical_symbol(s);
        } else {
            a.chem_symbol = detail::chemical_symbol(label);
            a.scatt_symbol = trim(a.chem_symbol.view());
        }
        for (int k = 0; k < 3; ++k) {
            float v = 0.0f, s = 0.0f;
            if (!value_of(site->at(r, c_x[k]), axes[k], label, v, s, false)) {
                detail::reset_atom_list(atm_list);
                return;
            }
            a.x(k + 1) = v;
            a.x_sigma(k + 1) = s;
        }
        a.occ = 1.0f;
        a.occ_sigma = 0.0f;
        if (c_occ >= 0) {
            float v = 1.0f, s = 0.0f;
            if (!value_of(site->at(r, c_occ), "the occupancy", label, v, s, true)) {
                detail::reset_atom_list(atm_list);
                return;
            }
            a.occ = v;
            a.occ_sigma = s;
        }
        float v = 0.0f, s = 0.0f;
        if (c_u >= 0 && !missing(&site->at(r, c_u))) {
            if (!value_of(site->at(r, c_u), "U_iso", label, v, s, false)) {
                detail::reset_atom_list(atm_list);
                return;
            }
            a.u_eq = v;
            a.biso = v * cm::eight_pi2;
            a.biso_sigma = s * cm::eight_pi2;
        } else if (c_b >= 0 && !missing(&site->at(r, c_b))) {
            if (!value_of(site->at(r, c_b), "B_iso", label, v, s, false)) {
                detail::reset_atom_list(atm_list);
                return;
            }
            a.u_eq = v / cm::eight_pi2;
            a.biso = v;
            a.biso_sigma = s;
        }
        a.u_kind = "u_ij";
    }
    atm_list.natoms = rows;
    n_atom = rows;

    // The anisotropic loop: U (or B) values attached by label, each row to
    // the first atom of that label not yet anisotropic.
    for (const cif_loop& lp : m.loops) {
        const int c_al = lp.column("_atom_site_aniso_label");
        if (c_al < 0) continue;
        static constexpr std::string_view ij[6] = {"11", "22", "33", "12", "13", "23"};
        for (const std::string_view kind : {"u", "b"}) {
            int c[6];
            bool all = true;
            for (int k = 0; k < 6; ++k) {
                c[k] = lp.column("_atom_site_aniso_" + std::string(kind) + "_" + std::string(ij[k]));
                all = all && c[k] >= 0;
            }
            if (!all) continue;
            for (int r = 0; r < lp.rows(); ++r) {
                const std::string label = lp.at(r, c_al).text;
                // A row of six unknown values ("?" or ".") gives the atom no
                // anisotropic values: it keeps its isotropic U, as a program
                // writes for an atom refined isotropically in a loop of all
                // atoms.  A row with some values missing is refused below.
                bool none = true;
                for (int k = 0; k < 6; ++k) none = none && missing(&lp.at(r, c[k]));
                if (none) continue;
                for (int n = 1; n <= atm_list.natoms; ++n) {
                    atom_type& a = atm_list.atoms(n);
                    if (trim(a.label.view()) != label || trim(a.thermal_kind.view()) == "aniso") continue;
                    for (int k = 0; k < 6; ++k) {
                        float uv = 0.0f, us = 0.0f;
                        if (!value_of(lp.at(r, c[k]), "U_" + std::string(ij[k]), label, uv, us, false)) {
                            detail::reset_atom_list(atm_list);
                            n_atom = 0;
                            return;
                        }
                        a.u(k + 1) = uv;
                        a.u_sigma(k + 1) = us;
                    }
                    a.thermal_kind = "aniso";
                    a.u_kind = kind == "u" ? "u_ij" : "b_ij";
                    break;
                }
            }
            break;
        }
    }
}

// ---- the structure of one data block ------------------------------------------------------------

void readn_set_xtal_cif(ctext_array_view lines, int n_lines, crystal_cell_type& cell, space_group_type& spg,
                        atom_list_type& atm_list, std::optional<std::string_view> frame, std::optional<int> n_phase) {
    detail::reset_atom_list(atm_list);
    spg = space_group_type{};
    n_lines = static_cast<int>(std::min<long>(n_lines, lines.size()));
    const std::vector<cif_block_range> blocks = cif_blocks(lines, n_lines);
    const int p = n_phase.value_or(1);
    int first = 1, last = n_lines;
    if (!blocks.empty() || p != 1) {
        const int count = static_cast<int>(blocks.size());
        if (p < 1 || p > std::max(count, 1)) {
            set_err_form(format("(a,i0,a,i0,a)", " => Data block ", p, " asked, the file holds ", std::max(count, 1),
                                std::max(count, 1) == 1 ? " data block" : " data blocks"));
            return;
        }
        if (count > 0) {
            first = blocks[static_cast<std::size_t>(p - 1)].first;
            last = blocks[static_cast<std::size_t>(p - 1)].last;
        }
    }
    const cif_model m = block_model(lines, first, last);
    if (!m.fault.empty()) {
        set_err_form(" => " + m.fault);
        return;
    }
    // The cell: all six parameters must be in the block.
    cell_values par, sig;
    bool found[6];
    int at = first;
    cell_items(m, at, par, sig, found);
    for (int k = 0; k < 6; ++k)
        if (!found[k]) {
            set_err_form(format("(a,a,a,i0,a,i0)", " => The cell parameter ", cell_names[k],
                                " is missing or not a number in the block of lines ", first, " to ", last));
            return;
        }
    const vec3_sp lengths{par(1), par(2), par(3)}, angles{par(4), par(5), par(6)};
    const vec3_sp slen{sig(1), sig(2), sig(3)}, sang{sig(4), sig(5), sig(6)};
    cm::init_err_crys();
    cm::set_crystal_cell(lengths, angles, cell, frame ? *frame : std::string_view("A"), &slen, &sang);
    if (cm::err_crys) {
        set_err_form(" => The cell cannot be built: " + trim(adjustl(cm::err_crys_mess.view())));
        return;
    }
    at = first;
    int n_atom = 0;
    read_cif_atom(lines, at, last, n_atom, atm_list);
    if (err_form) return;

    // The group: the operator list when the block has one (it fixes the
    // setting and origin whatever the symbol says), else the H-M symbol,
    // else the Hall symbol.  A symbol that gives the same operators names
    // the group.
    at = first;
    krsl_text_records::fixed_array1<fstring<60>, 1, 192> ops;
    int n_oper = 0;
    read_cif_symm(lines, at, last, n_oper, ops);
    if (err_form) return;
    at = first;
    fstring<40> hm, hall;
    read_cif_hm(lines, at, last, hm);
    at = first;
    read_cif_hall(lines, at, last, hall);
    space_group_type by_symbol;
    bool symbol_ok = false;
    std::string symbol_fault;
    for (const std::string_view sym : {hm.view(), hall.view()}) {
        const std::string s = trim(sym);
        if (s.empty()) continue;
        // A symbol written without blanks is tried in its spaced readings.
        const std::vector<std::string> readings = sym.data() == hm.view().data() ? hm_readings(s) : std::vector<std::string>{s};
        for (const std::string& r : readings) {
            symm::init_err_symm();
            symm::set_spacegroup(r, by_symbol);
            // A spaced reading counts only when it names a group of the tables.
            symbol_ok = !symm::err_symm && by_symbol.multiplicity > 0 && (r == s || by_symbol.numspg > 0);
            if (symbol_ok) break;
            if (symbol_fault.empty()) symbol_fault = "the symbol " + s + ": " + trim(adjustl(symm::err_symm_mess.view()));
        }
        if (symbol_ok) break;
    }
    if (n_oper > 0) {
        symm::init_err_symm();
        symm::set_spacegroup(" ", spg, ctext_array_view(ops), n_oper, std::string_view("GEN"));
        if (symm::err_symm || spg.multiplicity <= 0) {
            set_err_form(" => The space group cannot be built from the operators of the file: " +
                         trim(adjustl(symm::err_symm_mess.view())));
            return;
        }
        if (symbol_ok && symm::spgr_equal(by_symbol, spg)) spg = by_symbol;
    } else if (symbol_ok) {
        spg = by_symbol;
    } else if (!symbol_fault.empty()) {
        set_err_form(" => The space group cannot be built from " + symbol_fault);
        return;
    } else {
        set_err_form(" => No Space Group/No Symmetry information in this file ");
        return;
    }

    // Multiplicities, occupancies on the scale of the general position, betas.
    const float f = std::max(1.0f, static_cast<float>(spg.multiplicity));
    for (int k = 1; k <= atm_list.natoms; ++k) {
        atom_type& a = atm_list.atoms(k);
        a.mult = symm::get_multip_pos_crys(vec3_sp{a.x(1), a.x(2), a.x(3)}, spg);
        const float o = a.occ * static_cast<float>(a.mult) / f;
        a.occ = o < 1.0e-5f ? static_cast<float>(a.mult) / f : o;
        a.occ_sigma = a.occ_sigma * static_cast<float>(a.mult) / f;
        if (trim(a.thermal_kind.view()) == "aniso")
            detail::aniso_to_betas(a, cell);
        else
            a.thermal_kind = "isotr";
    }
}

// ---- the data blocks of a file ------------------------------------------------------------------

void get_nphases_ciffile(std::string_view file_name, int& n_phase, text_array_view phase_names, mat_view<int> phase_lines) {
    init_err_form();
    detail::clear_phase_lists(n_phase, phase_names, phase_lines);
    const std::string name = trim(file_name);
    file_list_type file;
    if (!detail::whole_file(name, file)) return;
    const std::vector<cif_block_range> blocks = cif_blocks(file.line, file.nlines);
    const long room = std::min(phase_names.size(), phase_lines.rows() >= 2 ? phase_lines.cols() : 0L);
    for (const cif_block_range& b : blocks) {
        if (n_phase >= room) {
            set_err_form(format("(a,a,a,i0,a,i0,a)", "File ", name, ", line ", b.first, ": more data blocks than the ",
                                static_cast<int>(room), " the lists hold"));
            return;
        }
        ++n_phase;
        phase_names.put(n_phase, b.name);
        phase_lines(1, n_phase) = b.first;
        phase_lines(2, n_phase) = b.last;
    }
}

namespace detail {

cif_model parse_cif_lines(ctext_array_view lines, int first, int last) { return parse_cif(lines, first, last); }

std::string cif_name(std::string_view name) { return normalised_name(name); }

} // namespace detail

} // namespace krsl_io_formats
