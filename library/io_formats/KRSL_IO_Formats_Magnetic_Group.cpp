// krsl_io_formats: magnetic space groups from the magnetic-group database
// (set_magnetic_space_group) and from text lines
// (readn_set_magnetic_space_group).
//
// The database lists for each group its general position in the BNS setting
// (the first Wyckoff site): every coset representative modulo the centring
// translations, with the matrix that acts on the moment.  That matrix is
// det(R) R for an operator without time inversion and -det(R) R for one
// combined with it (moments are axial vectors), which is how the time
// inversion of each operator is read back.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "magnetic_groups/KRSL_Magnetic_Groups.h"
#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

namespace ktr = krsl_text_records;
namespace symm = krsl_crystallographic_symmetry;
namespace mag = krsl_magnetic_groups;
namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;
using krsl_math_3d::mat3_i;

namespace {

constexpr std::string_view identity_setting = "a,b,c;0,0,0";

std::string without_blanks(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

std::string primes_dropped(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != '\'' && c != ' ') r += c;
    return r;
}

// The blank-separated words of a text.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        std::size_t e = text.find(' ', i);
        if (e == std::string_view::npos) e = text.size();
        w.emplace_back(text.substr(i, e - i));
        i = e;
    }
    return w;
}

// One integer read in free form from the text; false when it does not read.
bool read_integer(std::string_view text, int& value) {
    if (ktr::len_trim(text) == 0) return false;
    int v = 0;
    if (ktr::read_free(text, v) != 0) return false;
    value = v;
    return true;
}

// The magnetic point group of a BNS symbol: the lattice part dropped (one
// letter, or for type 4 the letter, the underscore and the anti-translation
// letter), glide letters become m, a screw part _n is dropped, and a
// black-white lattice adds the time inversion 1'.
std::string point_group_of(std::string_view bns, int type) {
    const std::string s = ktr::trim(bns);
    const std::size_t skip = type == 4 ? 3 : 1;
    std::string r = s.size() > skip ? s.substr(skip) : std::string();
    for (std::size_t j = 0; j < r.size(); ++j) {
        const char c = r[j];
        if (c == 'a' || c == 'b' || c == 'c' || c == 'd' || c == 'e' || c == 'g' || c == 'n') r[j] = 'm';
        else if (c == '_') {
            r[j] = ' ';
            if (j + 1 < r.size()) r[j + 1] = ' ';
            ++j;
        }
    }
    if (type == 4) r += "1'";
    return without_blanks(r);
}

bool is_identity(const mat3_i& r) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (r(i, j) != (i == j ? 1 : 0)) return false;
    return true;
}

bool is_minus_identity(const mat3_i& r) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (r(i, j) != (i == j ? -1 : 0)) return false;
    return true;
}

// +1 when the moment matrix is det(R) R, -1 otherwise.
float time_inversion_of(const mat3_i& rot, const mat3_i& mom) {
    const int d = krsl_math_3d::determ_a_i(rot);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (mom(i, j) != d * rot(i, j)) return -1.0f;
    return 1.0f;
}

// The coordinate and moment symbols of an operator: from the plain form
// "(x,y,z;u,v,w)" the parts before and after the semicolon, from the
// magnetic-CIF form "x,y,z mx,my,mz +1" its first two words.
void operator_symbols(const mat3_i& rot, const mat3_i& mom, const vec3_sp& t, bool mcif, std::string& xyz,
                      std::string& moment) {
    std::string text(256, ' ');
    symm::get_shubnikov_operator_symbol(rot, mom, t, text, mcif);
    const std::string s = ktr::trim(ktr::adjustl(text));
    if (mcif) {
        const std::size_t b1 = s.find(' ');
        xyz = s.substr(0, b1);
        const std::size_t b2 = b1 == std::string::npos ? std::string::npos : s.find_first_not_of(' ', b1);
        const std::size_t b3 = b2 == std::string::npos ? std::string::npos : s.find(' ', b2);
        moment = b2 == std::string::npos ? std::string() : s.substr(b2, b3 == std::string::npos ? std::string::npos : b3 - b2);
    } else {
        const std::size_t k = s.find(';');
        if (k == std::string::npos || s.size() < 2) {
            xyz = s;
            moment.clear();
            return;
        }
        xyz = s.substr(1, k - 1);
        moment = s.substr(k + 1, s.size() - k - 2);
    }
}

vec3_sp reduced(const vec3_sp& t) {
    vec3_sp r;
    for (long i = 1; i <= 3; ++i) r(i) = mg::modulo_lat(t(i));
    return r;
}

void deep_copy_identity_fields(const magnetic_space_group_type& from, magnetic_space_group_type& to) {
    to.unified_symbol = from.unified_symbol.view();
    to.laue_symbol = from.laue_symbol.view();
    to.from_parent = from.from_parent.view();
    to.has_magnetic_cell = from.has_magnetic_cell;
    to.has_moment_constraints = from.has_moment_constraints;
}

} // namespace

// ---- the group of the database --------------------------------------------------------------

void set_magnetic_space_group(std::string_view symb, std::string_view setting, magnetic_space_group_type& mgp,
                              std::optional<std::string_view> parent, std::optional<bool> mcif,
                              std::optional<bool> keep_db, std::optional<bool> trn_to) {
    reset_magnetic_group(mgp);
    magnetic_space_group_type work;
    reset_magnetic_group(work);
    init_err_form();

    // The database, loaded once; freed again below when this call loaded it.
    const bool was_loaded = mag::database_loaded;
    mag::read_magnetic_data();
    if (mag::err_magg || !mag::database_loaded) {
        set_err_form(" => Error reading the magnetic database: " + mag::err_magg_mess.trimmed());
        return;
    }
    const bool free_after = !was_loaded && !(keep_db && *keep_db);
    auto release = [&] {
        if (free_after) mag::deallocate_database();
    };

    // The group by its number or by one of its symbols.
    int n = 0;
    if (read_integer(symb, n)) {
        if (n < 1 || n > mag::num_magnetic_groups) {
            set_err_form(" => The number of the Shubnikov group: " + ktr::format("(i4)", n) + " is illegal!");
            release();
            return;
        }
    } else {
        const std::string wanted = ktr::trim(symb);
        for (int g = 1; g <= mag::num_magnetic_groups && n == 0; ++g) {
            if (mag::spacegroup_label_bns(g).trimmed() == wanted || mag::spacegroup_label_og(g).trimmed() == wanted ||
                mag::spacegroup_label_unified(g).trimmed() == wanted)
                n = g;
        }
        if (n == 0) {
            set_err_form(" => The BNS symbol: " + wanted + " is illegal! ");
            release();
            return;
        }
    }
    const bool change = ktr::len_trim(setting) != 0 && ktr::trim(setting) != identity_setting;

    // Numbers, symbols, type.
    work.shubnikov_number = n;
    work.bns_number = mag::nlabel_bns(n).view();
    work.og_number = mag::nlabel_og(n).view();
    work.bns_symbol = mag::spacegroup_label_bns(n).view();
    work.og_symbol = mag::spacegroup_label_og(n).view();
    work.unified_symbol = mag::spacegroup_label_unified(n).view();
    const int type = mag::magtype(n);
    work.magnetic_type = type;
    work.point_group_symbol = point_group_of(work.bns_symbol.view(), type);

    // Parent group and transformations.
    work.is_standard_setting = true;
    work.moment_form_symbols = mcif && *mcif;
    work.has_magnetic_cell = true;
    work.has_moment_constraints = false;
    work.from_parent = "";
    work.to_standard = identity_setting;
    work.from_standard = identity_setting;
    if (!parent) {
        const std::string number = type == 4 ? work.og_number.trimmed() : work.bns_number.trimmed();
        const std::size_t dot = number.find('.');
        int pn = 0;
        read_integer(number.substr(0, dot), pn);
        work.parent_number = pn;
        std::string s;
        if (type == 4) {
            s = work.og_symbol.trimmed();
            const bool two = s.size() >= 3 && s[2] == '2';
            if (s.size() >= 2) s[1] = ' ';
            if (s.size() >= 3) s[2] = ' ';
            if (two && s.size() >= 4) s[3] = ' ';
        } else {
            s = work.bns_symbol.trimmed();
            if (type == 2 && s.size() >= 2) s.resize(s.size() - 2);
        }
        work.parent_symbol = primes_dropped(s);
    } else {
        const std::vector<std::string> words = words_of(*parent);
        if (!words.empty()) work.parent_symbol = words[0];
        int pn = 0;
        if (words.size() >= 2 && read_integer(words[1], pn)) {
            work.parent_number = pn;
            if (words.size() >= 3) work.from_parent = words[2];
        } else {
            work.parent_number = 0;
            if (words.size() >= 2) work.from_parent = words[1];
        }
    }

    // Crystal system and the Laue class of the cell constraints (trigonal
    // groups take the hexagonal metric).
    static constexpr const char* laue_of_system[] = {"-1", "-1", "2/m", "mmm", "4/mmm", "6/mmm", "6/mmm", "m3m"};
    const int system = mag::magnetic_crystal_system(n);
    work.crystal_system = system >= 1 ? mag::crystal_system_name(system).view() : std::string_view("Unknown");
    work.laue_symbol = laue_of_system[system >= 1 && system <= 7 ? system : 0];

    // Lattice.
    const std::string bns = work.bns_symbol.trimmed();
    work.lattice_type = bns.substr(0, type == 4 ? 3 : 1);
    work.lattice_type_symbol = work.lattice_type.view();
    const int c = mag::lattice_bns_vectors_count(n);
    const int num_lat = c - 2 >= 1 ? c - 2 : 1;
    work.centring_count = num_lat;
    work.centring_vectors.allocate(1, 3, 1, num_lat, 0.0f);
    for (int k = 2; k <= num_lat; ++k) {
        const float d = static_cast<float>(mag::lattice_bns_vectors_denom(k + 2, n));
        for (long i = 1; i <= 3; ++i)
            work.centring_vectors(i, k) = static_cast<float>(mag::lattice_bns_vectors(k + 2, n)(i)) / d;
    }

    // The general position and its copies by the centring translations.  A
    // grey group's positions carry zero moment matrices (no site holds a
    // moment) and the database lists each position once: the operators are
    // the positions without time inversion, and then the same combined with
    // it (moment matrix -det(R) R).
    const mag::msg_wyckoff_site_type& site = mag::group_wyckoff_site(mag::msg_setting::bns, 1, n);
    const int p = site.pos_count;
    const bool grey = type == 2;
    const int multip = p * num_lat * (grey ? 2 : 1);
    work.multiplicity = multip;
    work.operators.allocate(1, multip);
    work.operator_symbols.allocate(1, multip);
    work.moment_operators.allocate(1, multip);
    work.moment_operator_symbols.allocate(1, multip);
    const bool mcif_symbols = work.moment_form_symbols;
    for (int i = 1; i <= p; ++i) {
        const mag::msg_wyckoff_position_type& pos = mag::group_wyckoff_position(mag::msg_setting::bns, i, 1, n);
        symm::sym_oper_type& op = work.operators(i);
        mat3_i rot, mom;
        vec3_sp t;
        for (long a = 1; a <= 3; ++a) {
            for (long b = 1; b <= 3; ++b) {
                rot(a, b) = pos.xyz(a, b);
                mom(a, b) = pos.mag(a, b);
                op.rot(a, b) = pos.xyz(a, b);
                work.moment_operators(i).rotation(a, b) = pos.mag(a, b);
            }
            t(a) = static_cast<float>(pos.fract(a)) / static_cast<float>(pos.fract_denom);
            op.tr(a) = t(a);
        }
        if (grey) {
            const int d = krsl_math_3d::determ_a_i(rot);
            for (long a = 1; a <= 3; ++a)
                for (long b = 1; b <= 3; ++b) mom(a, b) = work.moment_operators(i).rotation(a, b) = d * rot(a, b);
        }
        work.moment_operators(i).phase = time_inversion_of(rot, mom);
        std::string xyz, moment;
        operator_symbols(rot, mom, t, mcif_symbols, xyz, moment);
        work.operator_symbols(i) = xyz;
        work.moment_operator_symbols(i) = moment;
    }
    for (int l = 2; l <= num_lat; ++l) {
        for (int j = 1; j <= p; ++j) {
            const int m = j + (l - 1) * p;
            symm::sym_oper_type& op = work.operators(m);
            op.rot = work.operators(j).rot;
            vec3_sp t;
            for (long a = 1; a <= 3; ++a) t(a) = work.operators(j).tr(a) + work.centring_vectors(a, l);
            t = reduced(t);
            op.tr = t;
            work.moment_operators(m) = work.moment_operators(j);
            work.moment_operator_symbols(m) = work.moment_operator_symbols(j).view();
            mat3_i rot, mom;
            for (long a = 1; a <= 3; ++a)
                for (long b = 1; b <= 3; ++b) {
                    rot(a, b) = op.rot(a, b);
                    mom(a, b) = work.moment_operators(m).rotation(a, b);
                }
            std::string xyz, moment;
            operator_symbols(rot, mom, t, false, xyz, moment);
            work.operator_symbols(m) = xyz;
        }
    }

    if (grey)
        for (int j = 1; j <= p * num_lat; ++j) {
            const int m = j + p * num_lat;
            work.operators(m) = work.operators(j);
            work.operator_symbols(m) = work.operator_symbols(j).view();
            mat3_i rot, mom;
            for (long a = 1; a <= 3; ++a)
                for (long b = 1; b <= 3; ++b) {
                    rot(a, b) = work.operators(j).rot(a, b);
                    mom(a, b) = -work.moment_operators(j).rotation(a, b);
                    work.moment_operators(m).rotation(a, b) = mom(a, b);
                }
            work.moment_operators(m).phase = -1.0f;
            std::string xyz, moment;
            operator_symbols(rot, mom, work.operators(j).tr, mcif_symbols, xyz, moment);
            work.moment_operator_symbols(m) = moment;
        }

    // Anti-translations: the pure translations combined with time
    // inversion (none in a grey group, where time inversion alone is one).
    int n_anti = 0;
    if (type != 2)
        for (int m = 1; m <= multip; ++m) {
            mat3_i rot;
            for (long a = 1; a <= 3; ++a)
                for (long b = 1; b <= 3; ++b) rot(a, b) = work.operators(m).rot(a, b);
            if (is_identity(rot) && work.moment_operators(m).phase < 0.0f) ++n_anti;
        }
    work.anti_translation_count = n_anti;
    work.anti_translations.allocate(1, 3, 1, n_anti, 0.0f);
    for (int m = 1, k = 0; m <= multip && k < n_anti; ++m) {
        mat3_i rot;
        for (long a = 1; a <= 3; ++a)
            for (long b = 1; b <= 3; ++b) rot(a, b) = work.operators(m).rot(a, b);
        if (!is_identity(rot) || work.moment_operators(m).phase >= 0.0f) continue;
        ++k;
        for (long a = 1; a <= 3; ++a) work.anti_translations(a, k) = work.operators(m).tr(a);
    }

    // Centrosymmetry: an inversion without time inversion; at the origin the
    // reduced set is the first half of the listed positions.
    work.centring_code = 1;
    work.centre.fill(0.0f);
    work.reduced_count = p;
    int last_inversion = 0;
    for (int i = 1; i <= p; ++i) {
        mat3_i rot;
        for (long a = 1; a <= 3; ++a)
            for (long b = 1; b <= 3; ++b) rot(a, b) = work.operators(i).rot(a, b);
        if (!is_minus_identity(rot) || work.moment_operators(i).phase <= 0.0f) continue;
        work.centring_code = 0;
        last_inversion = i;
        const auto& t = work.operators(i).tr;
        if (std::fabs(t(1)) + std::fabs(t(2)) + std::fabs(t(3)) < 0.001f) {
            work.centring_code = 2;
            break;
        }
    }
    work.centrosymmetry = "Non-Centrosymmetric";
    if (work.centring_code == 0) {
        work.centrosymmetry = "Centrosymmetric, -1 not @the origin ";
        for (long a = 1; a <= 3; ++a) work.centre(a) = 0.5f * work.operators(last_inversion).tr(a);
    } else if (work.centring_code == 2) {
        work.centrosymmetry = "Centrosymmetric, -1@the origin ";
        work.reduced_count = p / 2;
    }

    if (change) {
        symm::setting_change_maggroup(setting, work, mgp, trn_to);
        if (symm::err_symm) set_err_form(symm::err_symm_mess.trimmed());
        else deep_copy_identity_fields(work, mgp);
    } else {
        mgp = work;
    }
    release();
}

} // namespace krsl_io_formats

// ---- the group from text lines ------------------------------------------------------------------

namespace krsl_io_formats {

namespace {

// Line k of the text, left-adjusted and taken to 180 characters, its
// trailing blanks dropped.
std::string text_line(ctext_array_view lines, int k) {
    if (k < 1 || k > lines.size()) return {};
    return ktr::trim(ktr::substr(ktr::adjustl(lines.get(k)), 1, 180));
}

// The text after position from (1-based) up to before the first marker at
// or after it (to the end without one), left-adjusted and trimmed.
std::string field_to(std::string_view line, int from, std::string_view marker) {
    const std::string rest(ktr::substr(line, from, static_cast<int>(line.size())));
    const int e = marker.empty() ? 0 : ktr::index(rest, marker);
    return ktr::trim(ktr::adjustl(e > 0 ? rest.substr(0, static_cast<std::size_t>(e - 1)) : rest));
}

// The lines of the file of the block being read (empty: not known).
std::span<const int> block_file_lines;

// The place of line k of the block in a message: the line of its file when
// known (kept in err_form_line for the caller), else its place in the block.
std::string line_tag(int k) {
    if (k >= 1 && static_cast<std::size_t>(k) <= block_file_lines.size() && block_file_lines[k - 1] > 0) {
        err_form_line = block_file_lines[k - 1];
        return " (line " + std::to_string(err_form_line) + ")";
    }
    return " (line " + std::to_string(k) + " of the group block)";
}

bool contains(std::string_view s, std::string_view sub) { return ktr::index(s, sub) > 0; }

// The largest magnitude of an element of a change of basis or of its origin
// shift (as a magnetic supercell or an origin a few cells away may need).
constexpr float max_setting_component = 99.0f;

} // namespace

// The text before a "->" remark is the change of basis (a setting change
// writes its determinant there).
std::string detail::transformation_fault(std::string_view text) {
    const std::string abc = symm::pp_abc_text(text);
    if (abc.empty()) return {};
    krsl_math_3d::mat3_sp m;
    vec3_sp o;
    m.fill(0.0f);
    o.fill(0.0f);
    su::init_err_string();
    su::get_transf(abc, m, o);
    if (su::err_string) {
        std::string why = ktr::trim(su::err_string_mess.view());
        su::init_err_string();
        return "unreadable (" + why + ")";
    }
    for (int i = 1; i <= 3; ++i) {
        if (!std::isfinite(o(i))) return "an origin component is no finite number";
        for (int j = 1; j <= 3; ++j)
            if (!std::isfinite(m(i, j))) return "a basis component is no finite number";
    }
    // A setting is a cell of a few times the standard one, its origin
    // within a few cells: a component of 1e30 gives no usable setting (its
    // operators lose every digit of their translations).
    for (int i = 1; i <= 3; ++i) {
        if (std::fabs(o(i)) > max_setting_component)
            return "an origin component lies beyond +-" + std::to_string(static_cast<int>(max_setting_component)) +
                   " cells";
        for (int j = 1; j <= 3; ++j)
            if (std::fabs(m(i, j)) > max_setting_component)
                return "a basis component lies beyond +-" + std::to_string(static_cast<int>(max_setting_component));
    }
    const double det = static_cast<double>(krsl_math_3d::determ_a_r(m));
    if (!std::isfinite(det) || std::fabs(det) < 1e-4)
        return "its matrix is singular (determinant 0)";
    // A negative determinant makes the right-handed cell a left-handed one:
    // the operators of the group would be those of its mirror image, a
    // setting of another group where the group is chiral (International
    // Tables A, section 1.5.1: the settings of a group keep det P > 0).
    if (det < 0.0)
        return "its determinant is negative (" + ktr::trim(ktr::format("(f0.4)", det)) +
               "): a change of handedness";
    return {};
}

namespace {

// Sets the error pair when text, the change of basis of the label at line k
// of the group block, is none; true then.
bool refused_transformation(std::string_view label, std::string_view text, int k) {
    const std::string why = detail::transformation_fault(text);
    if (!why.empty())
        set_err_form(" " + std::string(label) + " " + ktr::trim(text) + " is no change of basis" + line_tag(k) + ": " +
                     why);
    return !why.empty();
}

// "krl": the first line holding the keyword SHUBNIKOV.
void read_krl(ctext_array_view lines, int n_end, magnetic_space_group_type& mgp,
              std::optional<std::string_view> sym_style) {
    for (int k = 1; k <= n_end; ++k) {
        std::string line = text_line(lines, k);
        // A comment ends the line.
        const int bang = ktr::index(line, "!");
        if (bang > 0) line.resize(static_cast<std::size_t>(bang - 1));
        const std::string low = su::l_case(line);
        const int at = ktr::index(low, "shubnikov");
        if (at == 0) continue;
        const int s = ktr::index(low, "setting:");
        const int group_end = s > 0 ? s - 1 : static_cast<int>(line.size());
        std::string group = ktr::trim(ktr::adjustl(ktr::substr(line, at + 9, group_end)));
        if (group.size() > 40) group.resize(40);
        std::string setting(identity_setting);
        if (s > 0) setting = ktr::trim(ktr::adjustl(ktr::substr(line, s + 8, static_cast<int>(line.size()))));
        // The setting is a change of basis as those of a control-file block are.
        if (refused_transformation("setting:", setting, k)) return;
        const bool mcif = sym_style && contains(su::l_case(*sym_style), "mx");
        set_magnetic_space_group(group, setting, mgp, std::nullopt, mcif, std::nullopt, true);
        if (!err_form && mgp.to_standard.trimmed() == identity_setting) mgp.is_standard_setting = true;
        return;
    }
    set_err_form(" Error reading the keyword SHUBNIKOV: the keyword is not found! ");
}

// "database": four lines naming a group of the database; labels in any case.
void read_database(ctext_array_view lines, int n_ini, magnetic_space_group_type& mgp) {
    const std::string first = text_line(lines, n_ini);
    if (!contains(su::l_case(first), "magnetic space")) {
        set_err_form(" The Magnetic Space Group symbol is not provided in the PCR/KRL file! ");
        return;
    }
    const std::string group = first.substr(0, first.find(' '));
    const std::string second = text_line(lines, n_ini + 1);
    const int ts = ktr::index(su::l_case(second), "transform to standard:");
    if (ts == 0) {
        set_err_form(" The transformation to standard is needed even if it is: a,b,c;0,0,0 ");
        return;
    }
    // The setting runs to the "<--" comment; without one it is the first
    // word after the label, so that a note after it is not taken in.
    std::string setting = field_to(second, ts + 22, "<--");
    if (ktr::index(ktr::substr(second, ts + 22, static_cast<int>(second.size())), "<--") == 0)
        setting = setting.substr(0, setting.find(' '));
    // The parent: symbol, number and transformation.  A line without a
    // symbol leaves the parent to the database (the transformation, when
    // given, is kept): a transformation is never taken for a symbol.
    std::string parent;
    const std::string third = text_line(lines, n_ini + 2);
    const std::string third_low = su::l_case(third);
    const int ps = ktr::index(third_low, "parent space group:");
    if (ps > 0) {
        const int q = ktr::index(third_low, "it_number:");
        if (q > ps) {
            parent = ktr::trim(ktr::adjustl(ktr::substr(third, ps + 19, q - 1)));
            const std::string number = field_to(third, q + 10, "<--");
            if (!number.empty() && !parent.empty()) parent += " " + number;
        } else {
            parent = field_to(third, ps + 19, "<--");
        }
    }
    const std::string fourth = text_line(lines, n_ini + 3);
    const int fp = ktr::index(su::l_case(fourth), "transform from parent:");
    const std::string from = fp > 0 ? field_to(fourth, fp + 22, "<--") : std::string();
    // Both changes of basis must be ones: the setting is applied to the
    // operators, and the transformation from the parent reaches the
    // magnetic CIF as typed.
    if (refused_transformation("Transform to standard:", setting, n_ini + 1)) return;
    if (refused_transformation("Transform from Parent:", from, n_ini + 3)) return;
    parent = ktr::trim(ktr::adjustl(parent));
    const bool has_symbol = !parent.empty();
    if (has_symbol && !from.empty()) parent += "  " + from;
    if (!has_symbol) set_magnetic_space_group(group, setting, mgp, std::nullopt, std::nullopt, std::nullopt, true);
    else set_magnetic_space_group(group, setting, mgp, parent, std::nullopt, std::nullopt, true);
    if (!err_form && !has_symbol && !from.empty()) mgp.from_parent = from;
}

// Bounds of the counts of a control-file group block.
constexpr int max_block_operators = 192;
constexpr int max_block_vectors = 192;

// Three reals of a vector line.
bool read_vector(std::string_view text, float& a, float& b, float& c) {
    return ktr::len_trim(text) > 0 && ktr::read_free(text, a, b, c) == 0;
}

void read_pcr(ctext_array_view lines, int n_ini, int n_end, magnetic_space_group_type& mgp,
              std::optional<std::string_view> sym_style) {
    // Header: symbol, number and the label lines up to the count line.
    const std::string head = text_line(lines, n_ini);
    const int k = ktr::index(head, "Magnetic Space");
    if (k == 0) {
        set_err_form(" The Magnetic Space Group symbol is not provided in the PCR file! ");
        return;
    }
    const int j = ktr::index(head, "number:");
    if (j > 0 && j < k) {
        mgp.bns_symbol = ktr::trim(head.substr(0, static_cast<std::size_t>(j - 1)));
        std::string number = ktr::trim(ktr::adjustl(ktr::substr(head, j + 7, k - 4)));
        if (number.size() > 15) number.resize(15);
        mgp.bns_number = number;
    } else {
        mgp.bns_symbol = field_to(head, 1, "<--");
    }
    if (contains(mgp.bns_symbol.view(), ".")) mgp.unified_symbol = mgp.bns_symbol.view();

    int count_line = 0;
    for (int n = n_ini + 1; n <= n_end && count_line == 0; ++n) {
        const std::string line = text_line(lines, n);
        // The two changes of basis reach the magnetic CIF as typed
        // (*_Pp_abc items): a text that is none stops the reading.
        auto refused = [n](std::string_view label, std::string_view text) { return refused_transformation(label, text, n); };
        int p = ktr::index(line, "Transform to standard:");
        if (p > 0) {
            mgp.to_standard = field_to(line, p + 22, "<-");
            if (refused("Transform to standard:", mgp.to_standard.view())) return;
            if (mgp.to_standard.trimmed() == identity_setting) mgp.is_standard_setting = true;
        }
        p = ktr::index(line, "Parent Space Group:");
        if (p > 0) {
            const int q = ktr::index(line, "IT_number:");
            std::string parent = q > p ? ktr::trim(ktr::adjustl(ktr::substr(line, p + 19, q - 1)))
                                       : field_to(line, p + 19, "");
            if (parent.size() > 20) parent.resize(20);
            mgp.parent_symbol = parent;
            int number = 0;
            mgp.parent_number = q > 0 && read_integer(ktr::substr(line, q + 10, static_cast<int>(line.size())), number)
                                    ? number
                                    : 0;
        }
        p = ktr::index(line, "Transform from Parent:");
        if (p > 0) {
            mgp.from_parent = field_to(line, p + 22, "<-");
            if (refused("Transform from Parent:", mgp.from_parent.view())) return;
        }
        if (ktr::index(line, "N_Clat") > 0) count_line = n + 1;
    }
    int ns = 0, ce = 0, nc = 0, na = 0;
    if (count_line == 0) {
        set_err_form(" The number of symmetry operators is not provided in the PCR file! ");
        return;
    }
    {
        const std::string line = text_line(lines, count_line);
        if (count_line > n_end || ktr::len_trim(line) == 0 || ktr::read_free(line, ns, ce, nc, na) != 0) {
            set_err_form(" Unreadable count line (operators, centring code, centring and anti-centring vectors)" +
                         line_tag(count_line) + ": " + line);
            return;
        }
    }
    if (ns == 0) {
        set_err_form(" The number of symmetry operators is not provided in the PCR file! ");
        return;
    }
    if (ns < 0 || ns > max_block_operators || nc < 0 || nc > max_block_vectors || na < 0 || na > max_block_vectors) {
        set_err_form(" Counts out of range (operators 1 to " + std::to_string(max_block_operators) +
                     ", vectors 0 to " + std::to_string(max_block_vectors) + ")" + line_tag(count_line));
        return;
    }
    if (ce > 2) {
        set_err_form(" Centring code " + std::to_string(ce) + " above 2 (1 acentric, 2 inversion at the origin)" +
                     line_tag(count_line));
        return;
    }
    int section = count_line + 1;

    // Sizes.
    const int num_lat = nc + 1;
    mgp.centring_count = num_lat;
    mgp.centring_vectors.allocate(1, 3, 1, num_lat, 0.0f);
    mgp.anti_translation_count = 0;
    if (na >= 1) {
        mgp.anti_translations.allocate(1, 3, 1, na, 0.0f);
        mgp.anti_translation_count = na;
        mgp.magnetic_type = 4;
    }
    const int centred = ce >= 1 ? ce : 1;
    mgp.centring_code = centred;
    mgp.reduced_count = ns;
    const int multip = (na + num_lat) * centred * ns;
    mgp.multiplicity = multip;
    mgp.operators.allocate(1, multip);
    mgp.operator_symbols.allocate(1, multip);
    mgp.moment_operators.allocate(1, multip);
    mgp.moment_operator_symbols.allocate(1, multip);

    // Vectors.
    auto read_vectors = [&](std::string_view heading, int count, auto&& store, std::string_view missing) {
        int h = 0;
        for (int n = section; n <= n_end && h == 0; ++n)
            if (ktr::index(text_line(lines, n), heading) > 0) h = n;
        if (h == 0) {
            set_err_form(missing);
            return false;
        }
        for (int v = 1; v <= count; ++v) {
            const std::string line = text_line(lines, h + v);
            float a = 0, b = 0, c = 0;
            if (h + v > n_end || !read_vector(line, a, b, c)) {
                set_err_form(" Unreadable vector (three numbers expected)" + line_tag(h + v) + ": " + line);
                return false;
            }
            store(v, a, b, c);
        }
        section = h + count + 1;
        return true;
    };
    if (nc > 0 && !read_vectors("Centring vectors", nc,
                                [&](int v, float a, float b, float c) {
                                    mgp.centring_vectors(1, v + 1) = a;
                                    mgp.centring_vectors(2, v + 1) = b;
                                    mgp.centring_vectors(3, v + 1) = c;
                                },
                                " 'Centring vectors' line is not provided in the PCR file! "))
        return;
    if (na > 0 && !read_vectors("Anti-Centring vectors", na,
                                [&](int v, float a, float b, float c) {
                                    mgp.anti_translations(1, v) = a;
                                    mgp.anti_translations(2, v) = b;
                                    mgp.anti_translations(3, v) = c;
                                },
                                " 'Anti-Centring vectors' line is not provided in the PCR file! "))
        return;

    // Operator lines: the first fixes the layout and the notation.
    int layout = 0;
    bool u_style = false, mx_style = false;
    const bool mcif_symbols_wanted = !sym_style.has_value();
    int m = 0;
    for (int n = section; n <= n_end && m < ns; ++n) {
        std::string line = text_line(lines, n);
        if (line.empty() || line[0] == '!') continue;
        const int bang = ktr::index(line, "!");
        if (bang > 0) line = ktr::trim(line.substr(0, static_cast<std::size_t>(bang - 1)));
        const std::vector<std::string> w = words_of(line);
        if (layout == 0) {
            const int nw = static_cast<int>(w.size());
            if (nw < 2 || nw > 4) {
                set_err_form(" Error in Shubnikov operator: " + line);
                return;
            }
            layout = nw;
            u_style = line.find_first_of("uU") != std::string::npos;
            mx_style = contains(line, "mx") || contains(line, "MX");
            if (layout == 3 && !u_style && !mx_style) {
                set_err_form(" Operator without time inversion: a moment part in u,v,w or mx,my,mz letters or a "
                             "time inversion is needed" + line_tag(n) + ": " + line);
                return;
            }
        }
        if (static_cast<int>(w.size()) < layout) {
            set_err_form(" Error in Shubnikov operator: " + line + line_tag(n));
            return;
        }
        ++m;
        std::string coords, moment_text, inversion_text;
        if (layout == 2) {
            const std::size_t c = w[1].rfind(',');
            coords = c == std::string::npos ? w[1] : w[1].substr(0, c);
            inversion_text = c == std::string::npos ? std::string() : w[1].substr(c + 1);
        } else {
            coords = w[1];
            moment_text = w[2];
            if (layout == 4) inversion_text = w[3];
        }
        mat3_i rot, mom;
        vec3_sp t;
        t.fill(0.0f);
        symm::read_xsym(coords, 1, rot, &t);
        if (symm::err_symm) {
            set_err_form(" Unreadable operator" + line_tag(n) + ": " + line + " (" + symm::err_symm_mess.trimmed() + ")");
            return;
        }
        int inversion = 1;
        if (layout != 3 && !read_integer(inversion_text, inversion)) {
            set_err_form(" Error reading the time inversion in line: " + line);
            return;
        }
        if (layout == 2 || (!u_style && !mx_style)) {
            const int d = krsl_math_3d::determ_a_i(rot) * (inversion >= 0 ? 1 : -1);
            for (long a = 1; a <= 3; ++a)
                for (long b = 1; b <= 3; ++b) mom(a, b) = d * rot(a, b);
        } else {
            std::string text = moment_text;
            if (!u_style) {
                std::string u;
                for (char c : text) {
                    if (c == 'm' || c == 'M') continue;
                    if (c == 'x' || c == 'X') u += 'u';
                    else if (c == 'y' || c == 'Y') u += 'v';
                    else if (c == 'z' || c == 'Z') u += 'w';
                    else u += c;
                }
                text = u;
            }
            int dummy = 0;
            symm::read_msymm(text + ",0.0", mom, dummy);
            if (symm::err_symm) {
                set_err_form(" Unreadable moment part" + line_tag(n) + ": " + line + " (" +
                             symm::err_symm_mess.trimmed() + ")");
                return;
            }
        }
        symm::sym_oper_type& op = mgp.operators(m);
        for (long a = 1; a <= 3; ++a) {
            for (long b = 1; b <= 3; ++b) {
                op.rot(a, b) = rot(a, b);
                mgp.moment_operators(m).rotation(a, b) = mom(a, b);
            }
            op.tr(a) = t(a);
        }
        mgp.operator_symbols(m) = coords;
        const bool mcif = mx_style && mcif_symbols_wanted;
        mgp.moment_form_symbols = mcif;
        std::string xyz, msym;
        operator_symbols(rot, mom, t, mcif, xyz, msym);
        mgp.moment_operator_symbols(m) = msym;
        mgp.moment_operators(m).phase = time_inversion_of(rot, mom);
    }
    if (m < ns) {
        set_err_form(" The group block gives " + std::to_string(m) + " of the " + std::to_string(ns) +
                     " symmetry operators announced" + line_tag(count_line));
        return;
    }

    // Completion: the inversion, the centring translations, the
    // anti-translations (combined with the first nb operators).
    int nb = ns, filled = ns;
    auto symbols_of = [&](int e) {
        mat3_i rot, mom;
        for (long a = 1; a <= 3; ++a)
            for (long b = 1; b <= 3; ++b) {
                rot(a, b) = mgp.operators(e).rot(a, b);
                mom(a, b) = mgp.moment_operators(e).rotation(a, b);
            }
        std::string xyz(40, ' '), uvw(40, ' ');
        symm::get_symsymbi(rot, mgp.operators(e).tr, xyz);
        symm::get_symsymbi(mom, vec3_sp{0.0f, 0.0f, 0.0f}, uvw);
        mgp.operator_symbols(e) = ktr::trim(xyz);
        mgp.moment_operator_symbols(e) = symm::get_magmatsymb(ktr::trim(uvw), mgp.moment_form_symbols);
    };
    if (ce == 2) {
        for (int e = 1; e <= ns; ++e) {
            symm::sym_oper_type& op = mgp.operators(ns + e);
            vec3_sp t;
            for (long a = 1; a <= 3; ++a) {
                for (long b = 1; b <= 3; ++b) op.rot(a, b) = -mgp.operators(e).rot(a, b);
                t(a) = -mgp.operators(e).tr(a);
            }
            op.tr = reduced(t);
            mgp.moment_operators(ns + e) = mgp.moment_operators(e);
            symbols_of(ns + e);
        }
        nb = filled = 2 * ns;
    }
    for (int l = 2; l <= num_lat; ++l)
        for (int e = 1; e <= nb; ++e) {
            ++filled;
            symm::sym_oper_type& op = mgp.operators(filled);
            op.rot = mgp.operators(e).rot;
            vec3_sp t;
            for (long a = 1; a <= 3; ++a) t(a) = mgp.operators(e).tr(a) + mgp.centring_vectors(a, l);
            op.tr = reduced(t);
            mgp.moment_operators(filled) = mgp.moment_operators(e);
            symbols_of(filled);
        }
    for (int l = 1; l <= na; ++l)
        for (int e = 1; e <= nb; ++e) {
            ++filled;
            symm::sym_oper_type& op = mgp.operators(filled);
            op.rot = mgp.operators(e).rot;
            vec3_sp t;
            for (long a = 1; a <= 3; ++a) t(a) = mgp.operators(e).tr(a) + mgp.anti_translations(a, l);
            op.tr = reduced(t);

            for (long a = 1; a <= 3; ++a)
                for (long b = 1; b <= 3; ++b)
                    mgp.moment_operators(filled).rotation(a, b) = -mgp.moment_operators(e).rotation(a, b);
            mgp.moment_operators(filled).phase = -mgp.moment_operators(e).phase;
            symbols_of(filled);
        }

    // The magnetic type, which the absences of magnetic reflections need:
    // 4 with anti-translations, 2 when time inversion alone is an operator
    // (a grey group), 3 when some other operator carries time inversion,
    // else 1.
    if (mgp.magnetic_type != 4) {
        int type = 1;
        for (int e = 1; e <= multip && type != 2; ++e) {
            if (mgp.moment_operators(e).phase >= 0.0f) continue;
            mat3_i rot;
            for (long a = 1; a <= 3; ++a)
                for (long b = 1; b <= 3; ++b) rot(a, b) = mgp.operators(e).rot(a, b);
            const auto& t = mgp.operators(e).tr;
            const bool lattice = std::fabs(t(1) - std::round(t(1))) + std::fabs(t(2) - std::round(t(2))) +
                                     std::fabs(t(3) - std::round(t(3))) < 0.001f;
            type = is_identity(rot) && lattice ? 2 : 3;
        }
        mgp.magnetic_type = type;
    }
}

} // namespace

void readn_set_magnetic_space_group(ctext_array_view lines, int n_ini, int n_end, magnetic_space_group_type& mgp,
                                    std::string_view mode, std::optional<std::string_view> sym_style,
                                    std::span<const int> file_lines) {
    init_err_form();
    err_form_line = 0;
    block_file_lines = file_lines;
    struct forget_lines {
        ~forget_lines() { block_file_lines = {}; }
    } forget;
    reset_magnetic_group(mgp);
    symm::init_magnetic_space_group_type(mgp);
    if (n_end > lines.size()) n_end = static_cast<int>(lines.size());
    if (n_ini < 1) n_ini = 1;
    std::string m = su::l_case(ktr::trim(ktr::adjustl(mode)));
    if (m.size() > 8) m.resize(8);
    if (m != "database") {
        bool transform = false, nonmagnetic = false;
        for (int n = n_ini; n <= n_end && !(transform && nonmagnetic); ++n) {
            const std::string low = su::l_case(text_line(lines, n));
            transform = transform || contains(low, "transform to standard:");
            nonmagnetic = nonmagnetic || contains(low, "<--nonmagnetic");
        }
        if (transform && nonmagnetic) m = "database";
    }
    if (m == "pcr") read_pcr(lines, n_ini, n_end, mgp, sym_style);
    else if (m == "krl") read_krl(lines, n_end, mgp, sym_style);
    else if (m == "database") read_database(lines, n_ini, mgp);
}

} // namespace krsl_io_formats
