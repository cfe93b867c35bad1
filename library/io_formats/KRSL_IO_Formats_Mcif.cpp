// krsl_io_formats: the magnetic CIF reader.  A magnetic CIF file (the
// magnetic extension of CIF: Perez-Mato et al., Annu. Rev. Mater. Res.
// 45 (2015) 217) is read as CIF tokens: single items, and loops whose rows end
// at the next data name, "loop_" or "data_" (a comment is no row).  Both
// generations of data names are taken: the older ones joined by underscores
// (_magnetic_space_group_bns_number) and the newer dotted ones
// (_space_group_magn.number_bns, _space_group.magn_number_bns), the dot
// counting as an underscore.  The operators and centring operations become a
// complete magnetic space group (cleanup_symmetry_operators), then the
// representations, propagation vectors, atoms, moments and moment
// constraints are set.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General_Basic.h"
#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace sct = krsl_scattering_chemical_tables;
using detail::cif_loop;
using detail::cif_model;
using detail::cif_token;
using krsl_math_3d::mat3_i;
using krsl_text_records::adjustl;
using krsl_text_records::format;
using krsl_text_records::trim;

namespace {

// Rows a loop may hold.
constexpr int max_rows_long = 384;   // operators, centrings, atoms, anisotropic rows, moments
// These limits are checked before the tables of a loop are filled, so a file with too many rows is
// refused with a message and never cut short. The constraint loop is tested twice, on its row
// count and on its count of text lines.
constexpr int max_rows_short = 30;   // propagation vectors, representations, atom types, constraints

// U = B / (8 pi^2).
constexpr float eight_pi2 = 78.95683f;

// Text values are held in 50 characters (after the quotes are gone).
std::string item_text(const cif_token& t) {
    // Blanks are stripped before the cut, so leading blanks do not use up any of the 50
    // characters. A longer value is shortened without an error.
    std::string s = trim(adjustl(t.text));
    if (s.size() > 50) s.resize(50);
    return s;
}

// In CIF a bare ? means a value not known and a bare . one that does not apply. Inside quotes the
// same characters are ordinary text, so the quoted flag has to be tested as well.
bool unknown(const cif_token& t) { return !t.quoted && (t.text == "?" || t.text == "."); }

// The value of the last occurrence of the name among the single items.
const cif_token* last_item(const cif_model& m, std::initializer_list<std::string_view> names, int& line) {
    // The order of the names gives no preference here: whichever spelling stands last in the file
    // wins. line is written only when something is found, so callers must not use it after a null
    // result. The pointer leads into m.items and is good only while the model is unchanged.
    const cif_token* v = nullptr;
    for (const auto& it : m.items)
        for (const std::string_view n : names)
            if (it.name == detail::cif_name(n) && it.has_value) {
                v = &it.value;
                line = it.line;
            }
    return v;
}

// Column of the first name of the list that the loop holds, -1 when none.
int column(const cif_loop& lp, std::initializer_list<std::string_view> names) {
    // Here the order of the names is a preference, unlike in last_item: an earlier name wins even
    // when a later name sits in a column further to the left.
    for (const std::string_view n : names) {
        const int c = lp.column(detail::cif_name(n));
        if (c >= 0) return c;
    }
    return -1;
}

// A loop (its index) holding one of the names; -1 when none.
int loop_with(const cif_model& m, std::initializer_list<std::string_view> names) {
    // The first matching loop in file order is taken. A second loop with the same names is not
    // looked at by callers that go through this search.
    for (std::size_t k = 0; k < m.loops.size(); ++k)
        if (column(m.loops[k], names) >= 0) return static_cast<int>(k);
    return -1;
}

// A number with its deviation; "?" and "." read as 0 without error.
bool number(const cif_token& t, float& v, float& s) {
    // A placeholder therefore looks the same as a true 0 to the caller. Where the two must be told
    // apart, as for the occupancy or the moment magnitude, the caller tests unknown() first and
    // keeps its own default.
    if (unknown(t)) {
        v = s = 0.0f;
        return true;
    }
    return detail::number_with_sigma(t.text, v, s);
}

// The rows of a loop, refused beyond the room of its table.
bool rows_fit(const cif_loop& lp, int room, std::string_view what, const std::string& file) {
    // A loop of exactly room rows still passes. On refusal the error is already set, so callers
    // just return false and add no message of their own.
    if (lp.rows() <= room) return true;
    set_err_form(format("(a,a,a,a,a,i0,a,i0)", "The ", what, " loop of ", file, " at line ", lp.line,
                        " holds more rows than the limit ", room));
    return false;
}

// A fraction or a decimal: 1/2, -0.25, 3.
bool fraction_value(std::string_view text, float& v) {
    const std::string s = trim(adjustl(text));
    const std::size_t p = s.find('/');
    // Text without a slash is read as one plain number. With a slash, "1/2" is split at position 1
    // into "1" and "2" and gives 0.5; a zero denominator is refused before the division, and v is
    // then left as it was.
    if (p == std::string::npos) return detail::plain_number(s, v);
    float a = 0.0f, b = 0.0f;
    if (!detail::plain_number(s.substr(0, p), a) || !detail::plain_number(s.substr(p + 1), b) || b == 0.0f) return false;
    v = a / b;
    return true;
}

// An operator text "x,-y,z+1/2,-1": the coordinate part and the time
// inversion after the last comma (given_ti when the text has three parts).
bool split_operator(const std::string& text, std::string& coords, int& ti, const cif_token* given_ti) {
    // The number of commas decides the form. "x,-y,z+1/2,-1" has three, so coords becomes
    // "x,-y,z+1/2" and ti becomes -1, and a separate time-inversion column is ignored. With two
    // commas that column must exist; an operator that states its time inversion nowhere is
    // refused, not taken as +1.
    const int commas = static_cast<int>(std::count(text.begin(), text.end(), ','));
    if (commas == 3) {
        const std::size_t p = text.rfind(',');
        coords = text.substr(0, p);
        float v = 0.0f;
        std::string t = trim(adjustl(text.substr(p + 1)));
        // Only +1 and -1 pass, which makes the cast to int below exact and lets later code
        // multiply matrices by ti without a further check.
        if (!detail::plain_number(t, v) || std::fabs(v) != 1.0f) return false;
        ti = static_cast<int>(v);
        return true;
    }
    if (commas == 2 && given_ti != nullptr) {
        coords = text;
        float v = 0.0f;
        if (!detail::plain_number(trim(given_ti->text), v) || std::fabs(v) != 1.0f) return false;
        ti = static_cast<int>(v);
        return true;
    }
    return false;
}

// "mx,-my,mz" of a moment matrix.
std::string moment_symbol(const mat3_i& rot) {
    // The zero translation keeps the symbol to its rotation part. Each axis letter then gets an m
    // in front, so a matrix written as "x,-y,z" comes out as "mx,-my,mz".
    fstring<80> t;
    vec3_sp z;
    z.fill(0.0f);
    symm::get_symsymbi(rot, z, t);
    std::string s;
    for (const char c : trim(t.view())) {
        if (c == 'x' || c == 'y' || c == 'z') {
            s += 'm';
            s += c;
        } else if (c != ' ') {
            s += c;
        }
    }
    return s;
}

// The moment matrix of a moment text "-mx,my,-mz" (the letters m dropped).
bool read_moment_matrix(const std::string& text, mat3_i& rot) {
    // Without its letters m the text has the form of a coordinate operator, "-mx,my,-mz" becoming
    // "-x,y,-z", so the same symmetry parser can read it. No translation is asked for, hence the
    // null pointer.
    std::string s;
    for (const char c : text)
        if (c != 'm' && c != 'M' && c != ' ') s += c;
    if (std::count(s.begin(), s.end(), ',') != 2) return false;
    // err_symm is shared by the whole symmetry module. It is saved and put back so that the
    // outcome of this one parse reaches the caller through the return value only and does not
    // disturb a state set elsewhere.
    const bool err = symm::err_symm;
    symm::read_xsym(s, 1, rot, nullptr, false);
    const bool bad = symm::err_symm;
    symm::err_symm = err;
    return !bad;
}

// Splits an operator text into matrix and translation: "x,-y,z+1/2" gives the diagonal 1,-1,1 and
// the shift 0,0,1/2. The time inversion must already be cut off by split_operator. The shared
// error flag is kept as in read_moment_matrix.
bool read_coordinates(const std::string& text, mat3_i& rot, vec3_sp& tr) {
    const bool err = symm::err_symm;
    symm::read_xsym(text, 1, rot, &tr);
    const bool bad = symm::err_symm;
    symm::err_symm = err;
    return !bad;
}

// The text of one row of a loop: its values separated by blanks.
std::string row_text(const cif_loop& lp, int row) {
    // Used to quote the faulty row in messages. The values are joined by single blanks, so the
    // spacing of the file is not kept.
    std::string s;
    for (std::size_t c = 0; c < lp.names.size(); ++c) {
        if (c > 0) s += ' ';
        s += lp.at(row, static_cast<int>(c)).text;
    }
    return s;
}

// Labels compare whole (trailing blanks ignored).
bool same_label(std::string_view a, std::string_view b) { return trim(a) == trim(b); }

// The chemical symbol of a label or type word: the first character in upper
// case and the second in lower case unless it is a digit or a sign.
std::string symbol_of(std::string_view w) {
    // "FE1" gives "Fe" and "O1" gives "O", since a digit or sign in second place ends the symbol.
    // Characters from the third on are ignored, so a form-factor symbol such as MFE3 must lose its
    // M before it comes here.
    std::string s;
    if (w.empty()) return s;
    s += su::u_case(std::string(1, w[0]));
    if (w.size() > 1 && std::string_view("1234567890+-").find(w[1]) == std::string_view::npos)
        s += su::l_case(std::string(1, w[1]));
    return s;
}

// The row of the magnetic form-factor table whose symbol is the word, 0 when none.
long form_factor_row(std::string_view w) {
    // The table counts from 1, which leaves 0 free to mean no match. The table must have been
    // filled by set_magnetic_form() before, which atoms() does ahead of its first lookup. An empty
    // word never matches, even against a blank table entry.
    const std::string key = su::u_case(trim(w));
    for (long j = 1; j <= sct::magnetic_form.size(); ++j)
        if (sct::magnetic_form(j).symbol.trimmed() == key && !key.empty()) return j;
    return 0;
}

// State of one read. The cell, the group and the atom list belong to the caller and are filled in
// place, so a read that fails midway leaves them partly set. The model m owns the tokens, while
// lines is only a view of the caller's text. Steps that return bool give false only with the error
// already set.
struct reader {
    std::string file;
    crystal_cell_type& cell;
    magnetic_space_group_type& mgp;
    atom_list_type& atm_list;
    cif_model m;
    // Kept beside the parsed model because the model holds normalised names; written_first_name
    // goes back to this text to tell the dotted spelling from the underscored one.
    ctext_array_view lines{};
    std::string cell_fault{}; // a cell given in part: what is missing, and where

    // Returns false so that a step can set the error and leave in a single statement, return
    // fail(...).
    bool fail(const std::string& message) {
        set_err_form(message);
        return false;
    }

    // before + "<file>: Line <line>: <what>", as the messages of the loops
    // name a place; when the whole passes the length of the message, the
    // file's path gives way from the left (its name, at the end, is kept),
    // not the line or the words.  Without a file name, the line alone.
    std::string at_file_line(std::string_view before, int line, std::string_view what) const {
        if (file.empty()) return std::string(before) + detail::at_line(line, what);
        return krsl_text_records::with_file_name(before, file, ": " + detail::at_line(line, what));
    }

    // The first data name of a loop as the file writes it, in lower case: the
    // newer and the older spelling of a name are one name once read, but the
    // message of a faulty loop names the spelling of its family.
    std::string written_first_name(const cif_loop& lp) const {
        // Line numbers count from 1. When the line is unknown or out of range, the normalised name
        // from the model is the answer, so callers that compare spellings must accept that form
        // too.
        const int ln = lp.name_lines.empty() ? 0 : lp.name_lines.front();
        if (ln < 1 || ln > lines.size()) return lp.names.front();
        const std::string text = su::l_case(std::string(lines.get(ln)));
        for (std::size_t p = 0; p < text.size();) {
            while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
            std::size_t e = p;
            while (e < text.size() && text[e] != ' ' && text[e] != '\t') ++e;
            // The words of the line are tried one after the other, because "loop_" may stand on
            // the same line as the first name. The comparison uses the normalised form, but the
            // text returned keeps the file's own dots and underscores.
            if (e > p && detail::cif_name(text.substr(p, e - p)) == lp.names.front()) return text.substr(p, e - p);
            p = e;
        }
        return lp.names.front();
    }

    // A loop whose first name is that of an operator, centring,
    // transformation or constraint loop must hold the columns that name
    // calls for; passed over, it would leave a group without its centring
    // operations or a structure without its constraints, and no error.
    bool headers() {
        for (const cif_loop& lp : m.loops) {
            if (lp.names.empty()) continue;
            const std::string& first = lp.names.front();
            // Both sides are normalised, so one test covers the dotted and the underscored
            // spelling. Only the first name of the loop is judged: a loop that begins with some
            // other column is not checked in this method.
            auto is = [&](std::string_view n) { return first == detail::cif_name(n); };
            auto has = [&](std::initializer_list<std::string_view> n) { return column(lp, n) >= 0; };
            if (is("_space_group_magn_transforms.id")) {
                int k = 0;
                // Counts the names of the transformation family, the id included. Three are needed
                // because transforms() reads the second and third columns by position.
                for (const std::string& n : lp.names) k += n.rfind(detail::cif_name("_space_group_magn_transforms"), 0) == 0;
                if (k < 3) return fail(" Error reading _space_group_magn_transforms in loop");
            } else if (is("_magnetic_atom_site_moment_symmetry_constraints_label")) {
                if (!has({"_atom_site_magnetic_moment_symmetry_constraints_mxmymz"}))
                    return fail(" Error reading the magnetic_atom_site_moment_symmetry_constraints loop");
            } else if (is("_magnetic_space_group_symop_id")) {
                if (!has({"_magnetic_space_group_symop_operation_xyz"}))
                    return fail(" Error reading the _magnetic_space_group_symop_operation loop");
            } else if (is("_space_group_symop_magn_operation.id") || is("_space_group_symop.magn_id") ||
                       is("_space_group_magn_symop_operation.id")) {
                // These are the same three names by which operators() finds its coordinate column,
                // so a loop that passes here can be read there. The two lists have to change
                // together.
                if (!has({"_space_group_symop_magn_operation.xyz", "_magnetic_space_group_symop_operation_xyz",
                          "_space_group_magn_symop_operation.xyz"}))
                    return fail(written_first_name(lp) == "_space_group_symop_magn_id"
                                    ? " Error reading the _space_group_symop.magn_operation loop"
                                    : " Error reading the _space_group_symop_magn_operation loop");
            } else if (is("_space_group_symop_magn_centering.id")) {
                if (!has({"_space_group_symop_magn_centering.xyz", "_magnetic_space_group_centering_xyz"}))
                    return fail(written_first_name(lp) == "_space_group_symop.magn_centering_id"
                                    ? " Error reading the _space_group_symop_magn_centering loop"
                                    : " Error reading the _space_group_symop_magn_centering.xyz loop");
            }
        }
        return true;
    }

    // ---- single items and the cell -------------------------------------------------------------
    bool items() {
        int line = 0;
        // A field whose item is absent or a placeholder keeps the value it was reset to, and that
        // is no error. The name lists differ only in spelling, and the last occurrence in the file
        // decides.
        auto text = [&](std::initializer_list<std::string_view> names, auto& field, bool pack) {
            const cif_token* t = last_item(m, names, line);
            if (t == nullptr || unknown(*t)) return;
            std::string s = item_text(*t);
            if (pack) s = su::pack_string(s);
            field = s;
        };
        if (const cif_token* t = last_item(m, {"_magnetic_space_group_standard_setting"}, line); t != nullptr) {
            const std::string s = item_text(*t);
            // Only the first letter counts, so "yes" and "Y" both set the flag. Any other text
            // leaves it as the reset left it.
            if (!s.empty() && (s[0] == 'y' || s[0] == 'Y')) mgp.is_standard_setting = true;
        }
        text({"_parent_space_group.name_H-M", "_parent_space_group_name_H-M", "_parent_space_group.name_H-M_alt"},
             mgp.parent_symbol, false);
        if (const cif_token* t = last_item(m, {"_parent_space_group.IT_number", "_parent_space_group_IT_number"}, line);
            t != nullptr && !unknown(*t)) {
            int n = 0;
            if (krsl_text_records::read_free(t->text, n) != 0)
                return fail(" Error reading the number of the parent space group");
            mgp.parent_number = n;
        }
        text({"_magnetic_space_group_bns_number", "_space_group.magn_number_bns", "_space_group_magn.number_bns"},
             mgp.bns_number, false);
        text({"_magnetic_space_group_bns_name", "_space_group_magn.name_bns", "_space_group.magn_name_bns"}, mgp.bns_symbol,
             true);
        text({"_space_group_magn.name_UNI", "_space_group.magn_name_UNI"}, mgp.unified_symbol, true);
        text({"_magnetic_space_group_og_number", "_space_group_magn.number_og", "_space_group.magn_number_og"},
             mgp.og_number, false);
        text({"_magnetic_space_group_point_group", "_space_group_magn.point_group", "_space_group.magn_point_group"},
             mgp.point_group_symbol, true);
        text({"_magnetic_space_group_og_name", "_space_group_magn.name_og", "_space_group.magn_name_og"}, mgp.og_symbol,
             true);
        text({"_magnetic_space_group.transform_from_parent_Pp_abc", "_magnetic_space_group_transform_from_parent_Pp_abc",
              "_parent_space_group.child_transform_Pp_abc"},
             mgp.from_parent, true);
        text({"_parent_space_group.transform_Pp_abc"}, mgp.to_parent, true);
        // This value can still be replaced: transforms() runs after items() and overwrites
        // to_standard when the first row of its loop refers to BNS.
        text({"_magnetic_space_group.transform_to_standard_Pp_abc", "_magnetic_space_group_transform_to_standard_Pp_abc",
              "_space_group_magn.transform_BNS_Pp_abc"},
             mgp.to_standard, true);

        // The cell.
        static constexpr const char* par[] = {"a", "b", "c", "alpha", "beta", "gamma"};
        static constexpr const char* names[] = {"length_a", "length_b", "length_c", "angle_alpha", "angle_beta",
                                                "angle_gamma"};
        vec3_sp cel, cel_std, ang, ang_std;
        cel.fill(0.0f);
        cel_std.fill(0.0f);
        ang.fill(0.0f);
        ang_std.fill(0.0f);
        // A cell is given whole: one item missing would leave a length or an
        // angle of 0, and a cell of no volume.
        int first_line = 0;
        const char* absent = nullptr;
        for (int k = 0; k < 6; ++k) {
            const std::string n1 = std::string("_magnetic_cell_") + names[k];
            const std::string n2 = std::string("_cell_") + names[k];
            // The magnetic and the ordinary cell names are searched together for each parameter,
            // so the later one in the file wins, parameter by parameter.
            const cif_token* t = last_item(m, {n1, n2}, line);
            if (t == nullptr) {
                if (absent == nullptr) absent = names[k];
                continue;
            }
            // File lines count from 1, so 0 stands for no parameter met so far. A file with no
            // cell item at all keeps first_line at 0 and is accepted, with the caller's cell left
            // untouched.
            if (first_line == 0) first_line = line;
            float v = 0.0f, s = 0.0f;
            // A placeholder is refused here instead of being read as 0, as a zero edge or angle
            // gives no cell. A CIF number such as 5.431(2) carries its deviation in the brackets,
            // here 0.002.
            if (unknown(*t) || !detail::number_with_sigma(t->text, v, s))
                return fail(at_file_line(format("(a,a,a)", " Error reading the magnetic unit cell parameter '", par[k],
                                                "' -> "),
                                         line, "not a number: " + t->text));
            if (k < 3) {
                cel(k + 1) = v;
                cel_std(k + 1) = s;
                if (k == 0) mgp.has_magnetic_cell = true;
            } else {
                // The vectors count from 1 and k from 0: k = 3, 4, 5 are alpha, beta, gamma and go
                // to places 1, 2, 3.
                ang(k - 2) = v;
                ang_std(k - 2) = s;
            }
        }
        // (refused once the operators are read, whose absence is told first)
        if (first_line != 0 && absent != nullptr) {
            cell_fault = at_file_line(format("(a,a,a)", " Error reading the magnetic unit cell: the item _cell_", absent,
                                             " is missing -> "),
                                      first_line, "the cell items begin here");
            // Clearing the flag skips the block below, so an incomplete set of parameters never
            // reaches set_crystal_cell.
            mgp.has_magnetic_cell = false;
        }
        if (mgp.has_magnetic_cell) {
            // Six numbers that make no cell (an edge of 0 or negative, angles
            // that close none, a volume beyond single precision) would leave
            // the record with the new edges beside the metrics it held before.
            krsl_crystal_metrics::set_crystal_cell(cel, ang, cell);
            if (krsl_crystal_metrics::err_crys) {
                cell_fault = at_file_line(" Error reading the magnetic unit cell: its parameters make no cell (" +
                                              trim(adjustl(krsl_crystal_metrics::err_crys_mess.view())) + ") -> ",
                                          first_line, "the cell items begin here");
                mgp.has_magnetic_cell = false;
                // True although the cell is bad: the fault waits in cell_fault and run_lines
                // reports it after the operators. Returning false here would end the read with no
                // error set.
                return true;
            }
            cell.cell_sig = cel_std;
            cell.ang_sig = ang_std;
        }
        return true;
    }

    // ---- transformations loop -----------------------------------------------------------------
    void transforms() {
        // An optional loop, of which only the first row is used, with columns taken by position:
        // the id, the transformation, then the setting it leads to. A row "1 a,b,c;0,0,0 BNS" sets
        // to_standard to "a,b,c;0,0,0"; a row whose third value does not begin with BNS changes
        // nothing.
        const int k = loop_with(m, {"_space_group_magn_transforms.id"});
        if (k < 0) return;
        const cif_loop& lp = m.loops[static_cast<std::size_t>(k)];
        if (lp.rows() < 1 || lp.names.size() < 3) return;
        if (su::u_case(lp.at(0, 2).text).rfind("BNS", 0) == 0) mgp.to_standard = lp.at(0, 1).text;
    }

    // ---- operators ----------------------------------------------------------------------------
    bool operators() {
        // The second family first (_space_group_symop_magn_id with its
        // operation columns), then every other operator loop.
        int k = -1;
        for (std::size_t j = 0; j < m.loops.size() && k < 0; ++j)
            if (m.loops[j].column(detail::cif_name("_space_group_symop.magn_id")) >= 0 &&
                column(m.loops[j], {"_space_group_symop.magn_operation_xyz"}) >= 0)
                k = static_cast<int>(j);
        if (k < 0)
            k = loop_with(m, {"_space_group_symop_magn_operation.xyz", "_magnetic_space_group_symop_operation_xyz",
                              "_space_group_magn_symop_operation.xyz"});
        if (k < 0) return fail(" No symmetry operators have been provided in the MCIF file " + file);
        const cif_loop& ops = m.loops[static_cast<std::size_t>(k)];
        if (!rows_fit(ops, max_rows_long, "operator", file)) return false;
        // The dot counts as an underscore, so the first name here also matches
        // _space_group_symop.magn_operation_xyz. The column is therefore found whichever of the
        // two searches above picked the loop.
        const int xyz = column(ops, {"_space_group_symop_magn_operation.xyz", "_magnetic_space_group_symop_operation_xyz",
                                     "_space_group_magn_symop_operation.xyz"});
        // This column is optional. Without it, or with a placeholder in a row, the moment matrix
        // is worked out from the rotation and the time inversion.
        const int mxyz = column(ops, {"_space_group_symop_magn_operation.mxmymz",
                                      "_magnetic_space_group_symop_operation_mxmymz",
                                      "_space_group_magn_symop_operation.mxmymz"});
        const int tic = column(ops, {"_magnetic_space_group_symop_operation_timereversal",
                                     "_space_group_symop_magn_operation.timereversal"});
        const int n = ops.rows();
        if (n == 0) return fail(" No symmetry operators have been provided in the MCIF file " + file);

        // Centring operations: the first is the identity.
        const int kc = loop_with(m, {"_space_group_symop_magn_centering.xyz", "_magnetic_space_group_centering_xyz"});
        int n_cent = 0;
        const cif_loop* cent = nullptr;
        int cxyz = -1, ctic = -1;
        if (kc >= 0) {
            cent = &m.loops[static_cast<std::size_t>(kc)];
            if (!rows_fit(*cent, max_rows_long, "centring", file)) return false;
            cxyz = column(*cent, {"_space_group_symop_magn_centering.xyz", "_magnetic_space_group_centering_xyz"});
            ctic = column(*cent, {"_space_group_symop_magn_centering.timereversal"});
            n_cent = cent->rows();
        }
        if (cent != nullptr && written_first_name(*cent) == "_space_group_symop.magn_centering_id") {
            // Progress lines of the older centring loop: its rows as read,
            // and, without its moment column and with one row, that the
            // listed operators are decoded as they stand.
            for (int l = 0; l < n_cent; ++l) krsl_text_records::write_fmt(6, "(i3,a)", l + 1, "  " + row_text(*cent, l));
            if (n_cent < 2 && column(*cent, {"_space_group_symop_magn_centering.mxmymz"}) < 0)
                krsl_text_records::write_line(6, "  Decoding symmetry operators 1");
        }
        // A centring loop with no row or only the identity adds nothing. Otherwise every centring
        // is combined with every listed operator: 8 operators and 4 centrings give 32. Both counts
        // are at most 384 here, so the product cannot overflow an int.
        const int multip = n_cent <= 1 ? n : n * n_cent;
        if (multip > max_rows_long * 8) return fail(format("(a,a,a,i0)", " Too many operators in ", file, ": ", multip));
        // From here on the group is being rebuilt: old tables are dropped, and the new ones count
        // from 1 and have room for all products. If a later row cannot be read, the multiplicity
        // is already set while the tables are only partly filled, so callers must test err_form
        // before they use the group.
        mgp.multiplicity = multip;
        mgp.operators.deallocate();
        mgp.operator_symbols.deallocate();
        mgp.moment_operators.deallocate();
        mgp.moment_operator_symbols.deallocate();
        mgp.operators.allocate(1, multip);
        mgp.operator_symbols.allocate(1, multip);
        mgp.moment_operators.allocate(1, multip);
        mgp.moment_operator_symbols.allocate(1, multip);

        for (int r = 0; r < n; ++r) {
            std::string coords;
            int ti = 0;
            const std::string text = trim(ops.at(r, xyz).text);
            if (!split_operator(text, coords, ti, tic >= 0 ? &ops.at(r, tic) : nullptr))
                return fail(" Error reading the time inversion in line: " + row_text(ops, r));
            const long e = r + 1;
            mat3_i rot;
            vec3_sp tr;
            if (!read_coordinates(coords, rot, tr))
                return fail(detail::at_line(ops.at(r, xyz).line, "unreadable operator: " + text));
            mgp.operators(e).rot = rot;
            mgp.operators(e).tr = tr;
            mgp.operator_symbols(e) = coords;
            // phase holds the time inversion as +1 or -1.
            mgp.moment_operators(e).phase = static_cast<float>(ti);
            mat3_i mom;
            // A moment text given in the file is taken as it stands and is not compared with the
            // rotation part. The row's symbol then keeps the file's wording.
            if (mxyz >= 0 && !unknown(ops.at(r, mxyz))) {
                const std::string mt = trim(ops.at(r, mxyz).text);
                if (!read_moment_matrix(mt, mom))
                    return fail(detail::at_line(ops.at(r, mxyz).line, "unreadable moment part: " + mt));
                mgp.moment_operator_symbols(e) = mt;
            } else {
                // The moment, an axial vector: det(R) R, times the time inversion.
                const int d = krsl_math_3d::determ_a_i(rot) * ti;
                for (long i = 1; i <= 3; ++i)
                    for (long j = 1; j <= 3; ++j) mom(i, j) = d * rot(i, j);
                mgp.moment_operator_symbols(e) = moment_symbol(mom);
            }
            mgp.moment_operators(e).rotation = mom;
        }
        // The first n places hold the listed operators. Each further centring appends n more, so
        // after n_cent - 1 passes exactly multip places are filled.
        int filled = n;
        // Starts at 1 because row 0 is taken to be the identity, whose products are the listed
        // operators themselves. Row 0 is not read or checked.
        for (int l = 1; l < n_cent; ++l) {
            std::string coords;
            int c = 0;
            const std::string text = trim(cent->at(l, cxyz).text);
            if (!split_operator(text, coords, c, ctic >= 0 ? &cent->at(l, ctic) : nullptr))
                return fail(" Error reading the time inversion in line: " + row_text(*cent, l));
            // The matrix is only needed to parse the text. Just the translation and the time
            // inversion of a centring enter the products below; the rotation of the operator is
            // copied unchanged.
            mat3_i crot;
            vec3_sp ctr;
            if (!read_coordinates(coords, crot, ctr))
                return fail(detail::at_line(cent->at(l, cxyz).line, "unreadable centring operation: " + text));
            for (long k2 = 1; k2 <= n; ++k2) {
                const long e = ++filled;
                mgp.operators(e).rot = mgp.operators(k2).rot;
                vec3_sp t;
                // Two half translations add up to 1, a whole cell, so the sum is reduced by
                // lattice translations before it is stored.
                for (long i = 1; i <= 3; ++i) t(i) = ctr(i) + mgp.operators(k2).tr(i);
                mgp.operators(e).tr = krsl_math_general::modulo_lat(t);
                mat3_i mom;
                // A centring with time inversion -1 turns every moment matrix and every phase
                // round; with +1 they are copied. A listed operator of phase -1 under such a
                // centring therefore ends with phase +1.
                for (long i = 1; i <= 3; ++i)
                    for (long j = 1; j <= 3; ++j) mom(i, j) = c * mgp.moment_operators(k2).rotation(i, j);
                mgp.moment_operators(e).rotation = mom;
                mgp.moment_operators(e).phase = static_cast<float>(c) * mgp.moment_operators(k2).phase;
                fstring<80> s;
                // A product has no text in the file, so its symbol is written from the matrix and
                // the reduced translation. The first n symbols stay as the file gave them.
                symm::get_symsymbi(mgp.operators(e).rot, mgp.operators(e).tr, s);
                mgp.operator_symbols(e) = s.trimmed();
                mgp.moment_operator_symbols(e) = moment_symbol(mom);
            }
        }
        cleanup_symmetry_operators(mgp);
        // The clean-up reports through the shared error flag. That flag was cleared at the start
        // of the read, so its state here tells whether the group could be completed.
        return !err_form;
    }

    // ---- representations and propagation vectors ----------------------------------------------
    bool irreps() {
        // Set to 0 first, so that each early return below leaves a group without representations,
        // which is a valid result.
        mgp.irrep_count = 0;
        const int k = loop_with(m, {"_irrep_id"});
        if (k < 0) return true;
        const cif_loop& lp = m.loops[static_cast<std::size_t>(k)];
        if (!rows_fit(lp, max_rows_short, "irreducible representation", file)) return false;
        const int n = lp.rows();
        if (n == 0) return true;
        const int cid = column(lp, {"_irrep_id"});
        const int cdim = column(lp, {"_irrep_dimension"});
        const int csmall = column(lp, {"_small_irrep_dimension", "_irrep_small_dimension"});
        const int cdir = column(lp, {"_irrep_direction_type"});
        const int cact = column(lp, {"_irrep_action"});
        const int cmod = column(lp, {"_irrep_modes_number"});
        // A first row with a placeholder id means that nothing is given, and the existing tables
        // are left alone.
        if (unknown(lp.at(0, cid))) return true;
        mgp.irrep_id.deallocate();
        mgp.irrep_dimension.deallocate();
        mgp.small_irrep_dimension.deallocate();
        mgp.irrep_direction_type.deallocate();
        mgp.irrep_action.deallocate();
        mgp.irrep_modes_number.deallocate();
        mgp.irrep_id.allocate(1, n);
        mgp.irrep_dimension.allocate(1, n, 0);
        mgp.small_irrep_dimension.allocate(1, n, 0);
        mgp.irrep_direction_type.allocate(1, n);
        mgp.irrep_action.allocate(1, n);
        mgp.irrep_modes_number.allocate(1, n, 0);
        // These numbers are optional: a missing column, a placeholder or unreadable text all give
        // 0 and no error.
        auto integer = [&](int r, int c) {
            int v = 0;
            if (c < 0 || unknown(lp.at(r, c)) || krsl_text_records::read_free(lp.at(r, c).text, v) != 0) v = 0;
            return v;
        };
        int count = 0;
        for (int r = 0; r < n; ++r) {
            if (unknown(lp.at(r, cid))) {
                // A placeholder row: no representation is given.
                count = 0;
                break;
            }
            const long e = ++count;
            mgp.irrep_id(e) = lp.at(r, cid).text;
            mgp.irrep_dimension(e) = integer(r, cdim);
            mgp.small_irrep_dimension(e) = integer(r, csmall);
            mgp.irrep_modes_number(e) = integer(r, cmod);
            if (cdir >= 0) mgp.irrep_direction_type(e) = lp.at(r, cdir).text;
            if (cact >= 0) mgp.irrep_action(e) = lp.at(r, cact).text;
        }
        mgp.irrep_count = count;
        return true;
    }

    bool kvectors() {
        // The count is raised only after the last row has been read, so a failed read leaves 0 and
        // no half-filled vector is counted.
        mgp.kvector_count = 0;
        const int k = loop_with(m, {"_magnetic_propagation_vector_seq_id", "_magnetic_propagation_vector.id"});
        if (k < 0) return true;
        const cif_loop& lp = m.loops[static_cast<std::size_t>(k)];
        if (!rows_fit(lp, max_rows_short, "propagation vector", file)) return false;
        const int cid = column(lp, {"_magnetic_propagation_vector_seq_id", "_magnetic_propagation_vector.id"});
        const int one = column(lp, {"_magnetic_propagation_vector_kxkykz", "_magnetic_propagation_vector.kxkykz"});
        int cx = column(lp, {"_magnetic_propagation_vector_kx"});
        int cy = column(lp, {"_magnetic_propagation_vector_ky"});
        int cz = column(lp, {"_magnetic_propagation_vector_kz"});
        if (one < 0 && (cx < 0 || cy < 0 || cz < 0)) {
            // Otherwise the three columns after the label that name a
            // propagation-vector component, in their order.
            std::vector<int> c;
            const std::string stem = detail::cif_name("_magnetic_propagation_vector");
            for (std::size_t j = 0; j < lp.names.size(); ++j)
                if (static_cast<int>(j) != cid && lp.names[j].find(stem) != std::string::npos) c.push_back(static_cast<int>(j));
            // With fewer than three such columns the indices stay as they were, and the test that
            // follows refuses the loop. With three or more, all three are replaced, even if one of
            // them had been found by its exact name.
            if (c.size() >= 3) {
                cx = c[0];
                cy = c[1];
                cz = c[2];
            }
        }
        if (one < 0 && (cx < 0 || cy < 0 || cz < 0)) return fail(" Error reading the propagation vector loop");
        const int n = lp.rows();
        mgp.kvector_label.deallocate();
        mgp.kvectors.deallocate();
        // At least one place is allocated, so the tables exist even for a loop without rows;
        // kvector_count then says 0.
        mgp.kvector_label.allocate(1, std::max(n, 1));
        mgp.kvectors.allocate(1, 3, 1, std::max(n, 1), 0.0f);
        for (int r = 0; r < n; ++r) {
            std::string comp[3];
            if (one >= 0) {
                std::string s = trim(adjustl(lp.at(r, one).text));
                // Enclosing brackets or parentheses.
                if (!s.empty() && (s.front() == '[' || s.front() == '(')) s.erase(0, 1);
                if (!s.empty() && (s.back() == ']' || s.back() == ')')) s.pop_back();
                // For "[1/2,0,-0.25]" the brackets are gone by now, the commas stand at 3 and 5,
                // and the parts are "1/2", "0" and "-0.25". Without a first comma p2 takes over
                // npos directly, because npos + 1 would wrap round to 0 and start the search again
                // from the beginning.
                std::size_t p1 = s.find(','), p2 = p1 == std::string::npos ? p1 : s.find(',', p1 + 1);
                if (p2 == std::string::npos || s.find(',', p2 + 1) != std::string::npos)
                    return fail(" Error reading the propagation vector loop: " + row_text(lp, r));
                comp[0] = s.substr(0, p1);
                comp[1] = s.substr(p1 + 1, p2 - p1 - 1);
                comp[2] = s.substr(p2 + 1);
            } else {
                comp[0] = lp.at(r, cx).text;
                comp[1] = lp.at(r, cy).text;
                comp[2] = lp.at(r, cz).text;
            }
            for (int i = 0; i < 3; ++i) {
                float v = 0.0f;
                if (!fraction_value(comp[i], v))
                    return fail(" Error reading the propagation vector loop: " + row_text(lp, r));
                // The first index is the component and the second the vector, both counted from 1.
                mgp.kvectors(i + 1, r + 1) = v;
            }
            mgp.kvector_label(r + 1) = lp.at(r, cid).text;
        }
        mgp.kvector_count = n;
        return true;
    }

    // ---- atoms ----------------------------------------------------------------------------------
    bool atoms() {
        // A file without an atom loop is valid: the list is empty and the moment, constraint and
        // atom-type loops are then not read at all.
        const int ka = loop_with(m, {"_atom_site_label", "_magnetic_atom_site_label"});
        if (ka < 0) {
            atm_list.natoms = 0;
            return true;
        }
        const cif_loop& lp = m.loops[static_cast<std::size_t>(ka)];
        auto col = [&](std::string_view name) {
            const std::string n(name);
            // Both generations of each name are tried, the plain one first. The joined strings
            // live until the end of this statement, which is long enough because column() keeps
            // none of the views.
            return column(lp, {"_atom_site_" + n, "_magnetic_atom_site_" + n});
        };
        const int clab = col("label"), ctype = col("type_symbol"), cx = col("fract_x"), cy = col("fract_y"),
                  cz = col("fract_z"), cu = col("U_iso_or_equiv"), cb = col("B_iso_or_equiv"), cocc = col("occupancy"),
                  cmul = col("symmetry_multiplicity"), cwyc = std::max(col("Wyckoff_label"), col("Wyckoff_symbol"));
        if (clab < 0 || cx < 0 || cy < 0 || cz < 0) return fail(" Error reading the asymmetric unit of atoms");
        if (!rows_fit(lp, max_rows_long, "atom-site", file)) return false;
        const int n = lp.rows();
        if (n == 0) {
            atm_list.natoms = 0;
            return true;
        }
        krsl_atom_typedef::allocate_atom_list(n, atm_list);
        // Fills the form-factor table that form_factor_row searches, both in the loop below and in
        // form_factors(). It has to come before the first lookup.
        sct::set_magnetic_form();
        for (int r = 0; r < n; ++r) {
            atom_type& a = atm_list.atoms(r + 1);
            const std::string label = lp.at(r, clab).text;
            // Refused and not shortened: the displacement, moment and constraint loops find their
            // atoms by the whole label, and a cut label would no longer match or might match a
            // different atom.
            if (label.size() > 20) return fail(detail::at_line(lp.at(r, clab).line, "an atom label longer than 20 characters: " + label));
            a.label = label;
            const std::string type = ctype >= 0 && !unknown(lp.at(r, ctype)) ? lp.at(r, ctype).text : std::string();
            if (type.empty()) {
                // Without a type the element is guessed from the label, "Fe1" giving "Fe", and the
                // same text serves as the scattering symbol.
                a.chem_symbol = symbol_of(label);
                a.scatt_symbol = a.chem_symbol.view();
            } else {
                a.scatt_symbol = type.substr(0, 4);
                // A magnetic form-factor symbol (MFE3) names its element after the M.
                const long j = form_factor_row(type);
                // The first letter is dropped only when the whole word is a table symbol. MFE3
                // then becomes "FE3" and so "Fe", while a type that is not in the table, whatever
                // its first letter, is read from its start.
                a.chem_symbol = symbol_of(j > 0 && type.size() > 1 ? std::string_view(type).substr(1) : std::string_view(type));
            }
            const int cxyz[3] = {cx, cy, cz};
            for (int i = 0; i < 3; ++i) {
                float v = 0.0f, s = 0.0f;
                if (!number(lp.at(r, cxyz[i]), v, s))
                    return fail(detail::at_line(lp.at(r, cxyz[i]).line, "a coordinate of atom " + label + " is not a number"));
                a.x(i + 1) = v;
                a.x_sigma(i + 1) = s;
            }
            float v = 0.0f, s = 0.0f;
            // U wins when the file gives both columns. The other value is derived by the factor 8
            // pi^2, so a U of 0.01 is stored with a B of about 0.79, and the deviation is kept on
            // the B scale.
            if (cu >= 0) {
                if (!number(lp.at(r, cu), v, s))
                    return fail(detail::at_line(lp.at(r, cu).line, "the U of atom " + label + " is not a number"));
                a.u_eq = v;
                a.biso = v * eight_pi2;
                a.biso_sigma = s * eight_pi2;
            } else if (cb >= 0) {
                if (!number(lp.at(r, cb), v, s))
                    return fail(detail::at_line(lp.at(r, cb).line, "the B of atom " + label + " is not a number"));
                a.u_eq = v / eight_pi2;
                a.biso = v;
                a.biso_sigma = s;
            }
            a.u_kind = "u_ij";
            // A site is full unless the file says otherwise. The placeholder test must come before
            // number(), which would turn ? into an occupancy of 0.
            float occ = 1.0f, occ_s = 0.0f;
            if (cocc >= 0 && !unknown(lp.at(r, cocc)) && !number(lp.at(r, cocc), occ, occ_s))
                return fail(detail::at_line(lp.at(r, cocc).line, "the occupancy of atom " + label + " is not a number"));
            a.occ_sigma = occ_s;
            int mult = 0;
            if (cmul >= 0 && !unknown(lp.at(r, cmul))) {
                if (krsl_text_records::read_free(lp.at(r, cmul).text, mult) != 0 || mult < 1)
                    return fail(detail::at_line(lp.at(r, cmul).line, "the multiplicity of atom " + label + " is not a positive integer"));
            } else {
                krsl_text_records::array2<float> pos("positions");
                // Without a multiplicity in the file, the distinct positions that the group makes
                // from this atom are counted, so operators() must have succeeded before. An orbit
                // has no more points than the group has operators, which gives the size of the
                // table.
                pos.allocate(1, 3, 1, std::max(mgp.multiplicity, 1), 0.0f);
                symm::get_morbit_pos(a.x, mgp, mult, pos);
            }
            a.mult = mult;
            // The stored occupancy carries the site multiplicity relative to the general position:
            // a full site of multiplicity 4 in a group of 16 operators gets 0.25, and a full
            // general position gets 1.
            a.occ = occ * static_cast<float>(mult) / static_cast<float>(mgp.multiplicity);
            if (cwyc >= 0 && !unknown(lp.at(r, cwyc))) a.wyckoff = lp.at(r, cwyc).text.substr(0, 1);
        }
        // The order matters and the chain stops at the first fault. constraints() works on the
        // moments that moments() has stored, and atom_types() sets the scattering symbols that
        // form_factors() then looks up in the table.
        return aniso() && moments() && constraints() && atom_types() && form_factors();
    }

    bool aniso() {
        const int k = loop_with(m, {"_atom_site_aniso_label"});
        if (k < 0) return true;
        const cif_loop& lp = m.loops[static_cast<std::size_t>(k)];
        if (!rows_fit(lp, max_rows_long, "anisotropic displacement", file)) return false;
        static constexpr const char* uij[] = {"_atom_site_aniso_U_11", "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
                                              "_atom_site_aniso_U_12", "_atom_site_aniso_U_13", "_atom_site_aniso_U_23"};
        int cu[6];
        // The columns may stand in any order in the file; the tensor is always stored as 11, 22,
        // 33, 12, 13, 23. A column that is absent gives -1.
        for (int j = 0; j < 6; ++j) cu[j] = column(lp, {uij[j]});
        const int clab = column(lp, {"_atom_site_aniso_label"});
        for (int r = 0; r < lp.rows(); ++r)
            for (long i = 1; i <= atm_list.natoms; ++i) {
                atom_type& a = atm_list.atoms(i);
                // An atom already marked is passed over, so the first row for a label wins. A row
                // whose label fits no atom is ignored without an error.
                if (a.thermal_kind.trimmed() == "aniso" || !same_label(a.label.view(), lp.at(r, clab).text)) continue;
                for (int j = 0; j < 6; ++j) {
                    float v = 0.0f, s = 0.0f;
                    // A component the loop does not give is 0.
                    if (cu[j] >= 0 && !number(lp.at(r, cu[j]), v, s))
                        return fail(detail::at_line(lp.at(r, cu[j]).line, std::string("the ") + (uij[j] + 16) + " of atom " +
                                                                               a.label.trimmed() + " is not a number"));
                    a.u(j + 1) = v;
                    a.u_sigma(j + 1) = s;
                }
                a.thermal_kind = "aniso";
                // The tensor now describes the displacement, so the isotropic B read from the atom
                // loop is cleared. u_eq is not touched.
                a.biso = 0.0f;
                a.biso_sigma = 0.0f;
            }
        return true;
    }

    bool moments() {
        const int k = loop_with(m, {"_magnetic_atom_site_moment_label", "_atom_site_moment.label"});
        if (k < 0) return true;
        const cif_loop& lp = m.loops[static_cast<std::size_t>(k)];
        const int clab = column(lp, {"_magnetic_atom_site_moment_label", "_atom_site_moment.label"});
        const int cm[3] = {column(lp, {"_atom_site_moment.crystalaxis_x", "_magnetic_atom_site_moment_crystalaxis_x",
                                       "_magnetic_atom_site_moment_crystalaxis_mx"}),
                           column(lp, {"_atom_site_moment.crystalaxis_y", "_magnetic_atom_site_moment_crystalaxis_y",
                                       "_magnetic_atom_site_moment_crystalaxis_my"}),
                           column(lp, {"_atom_site_moment.crystalaxis_z", "_magnetic_atom_site_moment_crystalaxis_z",
                                       "_magnetic_atom_site_moment_crystalaxis_mz"})};
        const int cmod = column(lp, {"_atom_site_moment.spherical_modulus", "_atom_site_moment.magnitude"});
        // All three components must have a column. A placeholder inside a column is accepted,
        // however, and gives a component of 0.
        if (cm[0] < 0 || cm[1] < 0 || cm[2] < 0) return fail(" Error reading the magnetic moments of magnetic atoms");
        if (!rows_fit(lp, max_rows_long, "magnetic moment", file)) return false;
        for (int r = 0; r < lp.rows(); ++r) {
            vec3_sp mv, ms;
            for (int i = 0; i < 3; ++i) {
                float v = 0.0f, s = 0.0f;
                if (!number(lp.at(r, cm[i]), v, s))
                    return fail(format("(a,i4,a,a)", " Error reading magnetic moment #", r + 1,
                                       " -> a component is not a number: ", row_text(lp, r)));
                mv(i + 1) = v;
                ms(i + 1) = s;
            }
            // 99: magnetic, the magnitude not given (no column, or "?").
            float mod = 99.0f, mod_s = 0.0f;
            // The tests run from left to right, so without the column or with a placeholder
            // number() is not called and mod keeps its 99.
            if (cmod >= 0 && !unknown(lp.at(r, cmod)) && !number(lp.at(r, cmod), mod, mod_s))
                return fail(format("(a,i4,a,a)", " Error reading magnetic moment #", r + 1,
                                   " -> the magnitude is not a number: ", row_text(lp, r)));
            // Every atom with this label gets the moment, and a later row with the same label
            // overwrites an earlier one. A label without an atom is passed over silently.
            for (long i = 1; i <= atm_list.natoms; ++i) {
                atom_type& a = atm_list.atoms(i);
                if (!same_label(a.label.view(), lp.at(r, clab).text)) continue;
                a.moment_xyz = mv;
                a.moment_xyz_sigma = ms;
                a.moment = mod;
            }
        }
        return true;
    }

    bool constraints() {
        const int k = loop_with(m, {"_magnetic_atom_site_moment_symmetry_constraints_label"});
        if (k < 0) return true;
        const cif_loop& lp = m.loops[static_cast<std::size_t>(k)];
        // Set as soon as the loop exists, before its rows are checked.
        mgp.has_moment_constraints = true;
        if (!rows_fit(lp, max_rows_short, "moment constraint", file)) return false;
        krsl_text_records::array2<float> mat("constraint");
        mat.allocate(1, 3, 1, 3, 0.0f);
        su::letters_type xyz;
        xyz(1) = "x";
        xyz(2) = "y";
        xyz(3) = "z";
        // One row a line: the label, then the constraint, with or without
        // commas between its components (mx,my,0 or mx my 0).
        std::vector<std::vector<const cif_token*>> rows;
        for (const cif_token& t : lp.values) {
            // Tokens are grouped by their line number and not by the number of columns, since "mx
            // my 0" gives three values where "mx,my,0" gives one. A new group receives its token
            // at once, so front() is never asked of an empty one.
            if (rows.empty() || rows.back().front()->line != t.line) rows.emplace_back();
            rows.back().push_back(&t);
        }
        // rows_fit above counted values against column names. The groups built here follow the
        // text lines and can be more numerous, so they are tested again.
        if (static_cast<int>(rows.size()) > max_rows_short) {
            set_err_form(format("(a,a,a,i0,a,i0)", "The moment constraint loop of ", file, " at line ", lp.line,
                                " holds more rows than the limit ", max_rows_short));
            return false;
        }
        for (const auto& row : rows) {
            const std::string label = row.front()->text;
            std::string text;
            for (std::size_t c = 1; c < row.size(); ++c) text += (c > 1 ? " " : "") + row[c]->text;
            // Text without commas gets one between its words: "mx my 0" becomes "mx,my,0". From
            // here on both forms are handled alike.
            if (text.find(',') == std::string::npos) {
                std::string joined;
                int nw = 0;
                for (std::size_t p = 0; p < text.size();) {
                    while (p < text.size() && text[p] == ' ') ++p;
                    // For the last word find() gives npos, and the minimum turns that into the end
                    // of the text.
                    const std::size_t e = std::min(text.find(' ', p), text.size());
                    if (e > p) joined += (nw++ > 0 ? "," : "") + text.substr(p, e - p);
                    p = e;
                }
                text = joined;
            }
            std::string ctr;
            for (const char c : text)
                if (c != 'm' && c != 'M' && c != ' ') ctr += c;
            if (std::count(ctr.begin(), ctr.end(), ',') != 2)
                return fail(detail::at_line(row.front()->line, "a moment constraint of three components expected: " + text));
            // The matrix is shared by all rows, so the coefficients of the previous row have to be
            // wiped first.
            mat.fill(0.0f);
            const bool err = su::err_string;
            su::get_mat_from_symb(ctr, mat, xyz);
            su::err_string = err;
            for (long i = 1; i <= atm_list.natoms; ++i) {
                atom_type& a = atm_list.atoms(i);
                if (!same_label(a.label.view(), label)) continue;
                // The result is built apart from the atom's moment, because each component may
                // need all three old ones. Under "my,mx,mz" a moment 1,2,0 becomes 2,1,0; written
                // in place, the second component would read the new 2 and not the old 1.
                vec3_sp mv;
                for (long p = 1; p <= 3; ++p) {
                    mv(p) = 0.0f;
                    for (long q = 1; q <= 3; ++q) mv(p) += mat(p, q) * a.moment_xyz(q);
                }
                a.moment_xyz = mv;
                a.info = label + " " + text;
                // The magnitude read by moments() gives way to the mark 99, since the components
                // may now have another length.
                a.moment = 99.0f;
                // Only the first atom with this label is constrained, whereas moments() serves
                // every atom that carries it.
                break;
            }
        }
        return true;
    }

    bool atom_types() {
        const int k = loop_with(m, {"_atom_type_symbol"});
        if (k < 0) return true;
        const cif_loop& lp = m.loops[static_cast<std::size_t>(k)];
        // The magnetic layout: the symbol, then the form-factor symbol.
        if (lp.names.size() < 2 || lp.names[1].rfind("_atom_type", 0) != 0)
            return fail(" Error reading the _atom_type_symbol in loop");
        if (!rows_fit(lp, max_rows_short, "atom type", file)) return false;
        const int cs = column(lp, {"_atom_type_symbol"});
        // The form-factor symbol is taken from the second column when the type symbol is the
        // first, and from the first column otherwise.
        const int cf = cs == 0 ? 1 : 0;
        for (int r = 0; r < lp.rows(); ++r)
            for (long i = 1; i <= atm_list.natoms; ++i) {
                atom_type& a = atm_list.atoms(i);
                // An exact comparison, with the case as symbol_of writes it: a row "Fe" matches an
                // iron atom, a row "FE" does not.
                if (a.chem_symbol.trimmed() != lp.at(r, cs).text) continue;
                a.scatt_symbol = lp.at(r, cf).text.substr(0, 4);
                // A bare . says that the type has no form factor. Any other text marks the atom as
                // magnetic with 99, also over a magnitude read earlier.
                if (lp.at(r, cf).text != ".") a.moment = 99.0f;
            }
        return true;
    }

    bool form_factors() {
        // Looking up an atom without a magnetic form factor is normal and may leave an error in
        // the scattering module. Flag and message are therefore saved here and put back after the
        // loop.
        const bool err = sct::err_scatt;
        const krsl_text_records::message_text mess = sct::err_scatt_mess;
        for (long i = 1; i <= atm_list.natoms; ++i) {
            atom_type& a = atm_list.atoms(i);
            long j = form_factor_row(a.scatt_symbol.view());
            // A symbol that is no table entry itself gets a second try through
            // get_magnetic_form_factor, whose answer is cut to four characters and searched again.
            // If that fails too, the atom keeps its symbol and its index.
            if (j == 0) j = form_factor_row(sct::get_magnetic_form_factor(a.scatt_symbol.trimmed()).view().substr(0, 4));
            if (j == 0) continue;
            // Holds the row of the form-factor table, counted from 1.
            a.ind(2) = static_cast<std::int32_t>(j);
            a.scatt_symbol = sct::magnetic_form(j).symbol;
        }
        sct::err_scatt = err;
        sct::err_scatt_mess = mess;
        return true;
    }

    // The loops whose values do not fill their rows: the constraint loop is
    // read line by line, a moment loop names its row, any other is refused.
    bool syntax() {
        const std::string constraint = detail::cif_name("_magnetic_atom_site_moment_symmetry_constraints_label");
        const std::string moment[] = {detail::cif_name("_magnetic_atom_site_moment_label"),
                                      detail::cif_name("_atom_site_moment.label")};
        // Remembers that the constraint loop has an uneven number of values. That is allowed
        // there, and the general fault the parser may have noted is then not reported at the end.
        bool loop_fault = false;
        for (const cif_loop& lp : m.loops) {
            // A loop without names is skipped; further down the number of names is a divisor and
            // must not be 0.
            if (lp.names.empty()) continue;
            // Every row line of a moment loop holds one value per name (rows
            // with a value too many and too few may still add up).
            if (lp.column(moment[0]) >= 0 || lp.column(moment[1]) >= 0) {
                int row = 0, line = -1, count = 0;
                std::string text;
                bool bad = false;
                // The index runs one past the last value so that the last line is checked as well.
                // With 4 names and lines of 5 and 3 values the total of 8 looks right, but the
                // change of line after the fifth value finds 5 instead of 4 and reports row 1.
                for (std::size_t v = 0; v <= lp.values.size(); ++v) {
                    if (v == lp.values.size() || lp.values[v].line != line) {
                        // A line of -1 means that no row has been started, so nothing is compared
                        // on the first pass. The text is cleared only after this test and still
                        // holds the faulty row for the message.
                        if (line >= 0 && count != static_cast<int>(lp.names.size())) {
                            bad = true;
                            break;
                        }
                        if (v == lp.values.size()) break;
                        ++row;
                        line = lp.values[v].line;
                        count = 0;
                        text.clear();
                    }
                    ++count;
                    text += (count > 1 ? " " : "") + lp.values[v].text;
                }
                if (bad)
                    return fail(format("(a,i4,a,a)", " Error reading magnetic moment #", row,
                                       " -> The number of itemes expected for this line is not correct!, read: ", text));
                continue;
            }
            if (lp.values.size() % lp.names.size() == 0) continue;
            loop_fault = true;
            if (lp.column(constraint) >= 0) continue;
            return fail(file + ": " + detail::at_line(lp.line, format("(a,i0,a,i0,a)", "the loop that begins here holds ",
                                                                      static_cast<int>(lp.values.size()),
                                                                      " values, not a multiple of its ",
                                                                      static_cast<int>(lp.names.size()), " data names")));
        }
        if (!m.fault.empty() && !loop_fault) return fail(file + ": " + m.fault);
        return true;
    }

    void run() {
        file_list_type fl;
        file_to_filelist(file, fl);
        if (err_form) {
            // An empty or missing file gives no operators; a line too long
            // to be held keeps its own message.
            if (fl.nlines == 0 && err_form_mess.trimmed().find("contains nothing") != std::string::npos) {
                init_err_form();
                fail(" No symmetry operators have been provided in the MCIF file " + file);
            }
            return;
        }
        // The reader keeps a view of the lines in fl, so fl must live until this call returns.
        run_lines(fl.line, fl.nlines);
    }

    void run_lines(ctext_array_view file_lines, int n_lines) {
        m = detail::parse_cif_lines(file_lines, 1, n_lines);
        // Must be set before headers() and operators(), both of which look up the written spelling
        // of names in these lines.
        lines = file_lines;
        // The shape of the loops is checked before any step picks values by row and column. Each
        // step after that relies on the one before, and the first failure ends the read with its
        // message in place.
        if (!syntax() || !headers()) return;
        if (!items()) return;
        transforms();
        if (!operators()) return;
        if (!cell_fault.empty()) {
            fail(cell_fault);
            return;
        }
        if (!irreps() || !kvectors()) return;
        // The result can be dropped: a failure is already recorded in the error flag, and no step
        // follows.
        atoms();
    }
};

} // namespace

// Reads the file by name. There is no return value, so the caller must test err_form afterwards.
// The atom list and the group are reset first and nothing of an earlier read remains in them,
// whereas the cell is not reset and keeps its contents when the file gives none.
void readn_set_magnetic_structure_mcif(std::string_view file_name, crystal_cell_type& cell, magnetic_space_group_type& mgp,
                                       atom_list_type& atm_list) {
    detail::reset_atom_list(atm_list);
    reset_magnetic_group(mgp);
    init_err_form();
    symm::init_magnetic_space_group_type(mgp);
    reader r{trim(file_name), cell, mgp, atm_list, {}};
    r.run();
}

// The same read from lines already in memory. The file name serves only for messages and may be
// empty.
void readn_set_magnetic_structure_mcif(ctext_array_view lines, int n_lines, std::string_view file_name,
                                       crystal_cell_type& cell, magnetic_space_group_type& mgp, atom_list_type& atm_list) {
    detail::reset_atom_list(atm_list);
    reset_magnetic_group(mgp);
    init_err_form();
    symm::init_magnetic_space_group_type(mgp);
    reader r{trim(file_name), cell, mgp, atm_list, {}};
    // The count is limited to the lines the array really holds, so a count that is too large
    // cannot lead past its end.
    r.run_lines(lines, std::min<int>(n_lines, static_cast<int>(lines.size())));
}

} // namespace krsl_io_formats
