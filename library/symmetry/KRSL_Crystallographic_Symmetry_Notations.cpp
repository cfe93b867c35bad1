// krsl_crystallographic_symmetry: the other notations of an operator: Seitz
// symbols {R|t} and (2x|1/2,0,0)' of the point operations of m-3m and 6/mmm
// (Litvin's numbering of the magnetic-group tables), the symmetry-element
// and Kovalev labels of a rotation, the action of a rotation on a magnetic
// moment, the symbols of magnetic operators (x,y,z;u,v,w and
// x,y,z mx,my,mz +1), the operator lines of the listings and the symmetry
// codes (2_565) of the distance tables.
#include <cmath>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystallographic_symmetry {

using krsl_string_utilities::pack_string;
using krsl_text_records::adjustl;
using krsl_text_records::trim;

namespace {

constexpr float notation_tolerance = 0.0002f;

// The text of a value as get_fraction_2dig writes it ("+1/2", "-1", "0").
std::string fraction(float v) {
    std::string t(30, ' ');
    krsl_string_utilities::get_fraction_2dig(v, t);
    return trim(adjustl(t));
}

// Row of the rotation among rows first..last of mod6, signed (searchop);
// 0 with the error pair set when none matches.
int signed_row(const mat3_i& rot, int first, int last) {
    int s = 0;
    searchop(rot, first, last, s);
    return s;
}

// Entry of the cubic (1-48) or hexagonal (1-24) tables of point operations
// for a signed row of mod6; 0 for no row.
int entry_of_row(int s, bool hexagonal) {
    if (s == 0) return 0;
    const int k = s < 0 ? -s : s;
    if (hexagonal) return s > 0 ? k - 24 : k - 12;
    return s > 0 ? k : k + 24;
}

// The element symbol (intsymoh or intsymd6h) of a table entry.
std::string_view element_label(int j, bool hexagonal) {
    return hexagonal ? krsl_symmetry_tables::intsymd6h(j).view() : krsl_symmetry_tables::intsymoh(j).view();
}

std::string_view kovalev_label(int j, bool hexagonal) {
    return hexagonal ? krsl_symmetry_tables::kov_d6h(j).view() : krsl_symmetry_tables::kov_oh(j).view();
}

} // namespace

// ---- Seitz symbols of the magnetic-group tables ---------------------------------------------------

void get_seitz_symbol(int point_op, int time_inversion, const vec3_sp& tr, text_out symbol) {
    const int last = hexa ? 24 : 48;
    if (point_op < 1 || point_op > last) {
        // No point operation of the table in use.
        symbol.assign("");
        return;
    }
    const std::string label = hexa ? krsl_symmetry_tables::litvin_point_op_hex_label(point_op).trimmed()
                                   : krsl_symmetry_tables::litvin_point_op_label(point_op).trimmed();
    std::string transl;
    for (long i = 1; i <= 3; ++i) transl += fraction(tr(i)) + (i < 3 ? "," : "");
    transl = krsl_text_records::padded(transl, 25);
    std::string plain;
    for (const char c : transl)
        if (c != '+') plain += c;
    std::string s = pack_string("(" + label + " | " + plain + ")");
    if (time_inversion == -1) s = trim(s) + "'";
    symbol.assign(s);
}

void get_symel(const mat3_i& rot, text_out symbol) {
    const int j = entry_of_row(hexa ? signed_row(rot, 25, 36) : signed_row(rot, 1, 24), hexa);
    symbol.assign(j == 0 ? std::string_view() : element_label(j, hexa));
}

void get_symkov(const mat3_i& rot, text_out symbol) {
    const int j = entry_of_row(hexa ? signed_row(rot, 25, 36) : signed_row(rot, 1, 24), hexa);
    if (j == 0) {
        symbol.assign("");
        return;
    }
    symbol.assign(std::string(element_label(j, hexa)) + " -> " + std::string(kovalev_label(j, hexa)));
}

void decodmatmag(const mat3_i& rot, text_out symbol) {
    const int s = signed_row(rot, 1, 36);
    const int k = s < 0 ? -s : s;
    int entry = 0;
    if (k >= 1 && k <= 24) entry = s > 0 ? k : k + 24;
    else if (k >= 25 && k <= 36 && hexa) entry = s > 0 ? k + 24 : k + 36;
    symbol.assign(entry == 0 ? std::string_view() : krsl_symmetry_tables::magmat(entry).view());
}

std::string get_magmatsymb(std::string_view text, bool moment_form) {
    // The whole moment text, however much longer than the operator text it is.
    std::string out;
    const int n = krsl_text_records::len_trim(text);
    for (int k = 0; k < n; ++k) {
        const char c = text[static_cast<std::size_t>(k)];
        if (c == ' ') continue;
        if (c == 'x' || c == 'y' || c == 'z') {
            if (moment_form) {
                out += 'm';
                out += c;
            } else {
                out += c == 'x' ? 'u' : (c == 'y' ? 'v' : 'w');
            }
        } else {
            out += c;
        }
    }
    return out;
}

// ---- symbols of magnetic operators -----------------------------------------------------------------

namespace {

// A component that is empty ("x,,z", ",y,z", "x,y,") becomes "0".
std::string zero_empty_components(std::string t) {
    t = trim(t);
    if (!t.empty() && t.front() == ',') t = "0" + t;
    if (!t.empty() && t.back() == ',') t += "0";
    const std::size_t p = t.find(",,");
    if (p != std::string::npos) t.insert(p + 1, "0");
    return pack_string(t);
}

} // namespace

void get_shubnikov_operator_symbol(const mat3_i& rot, const mat3_i& moment_rot, const vec3_sp& tr, text_out symbol,
                                   bool moment_form, int* time_inversion) {
    std::string xyz(40, ' '), uvw(40, ' ');
    get_symsymbi(rot, tr, xyz);
    get_symsymbi(moment_rot, vec3_sp{0.0f, 0.0f, 0.0f}, uvw);
    for (char& c : uvw) {
        if (c == 'x') c = 'u';
        else if (c == 'y') c = 'v';
        else if (c == 'z') c = 'w';
    }
    xyz = zero_empty_components(xyz);
    uvw = zero_empty_components(uvw);
    // Moments are axial vectors: without time inversion the moment rotation
    // is det(R) R.
    const int d = krsl_math_3d::determ_a_i(rot);
    bool plain = true;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            if (d * rot(i, j) != moment_rot(i, j)) plain = false;
    const std::string inversion = plain ? "+1" : "-1";
    if (moment_form) {
        std::string mm;
        for (const char c : uvw) {
            if (c == 'u') mm += "mx";
            else if (c == 'v') mm += "my";
            else if (c == 'w') mm += "mz";
            else mm += c;
        }
        symbol.assign(xyz + " " + mm + " " + inversion);
    } else {
        symbol.assign("(" + xyz + ";" + uvw + ")");
    }
    if (time_inversion) *time_inversion = plain ? 1 : -1;
}

// ---- Seitz symbols {R|t} and operator lines ------------------------------------------------------------

void get_seitz(int index, const vec3_sp& tr, text_out symbol) {
    static constexpr float values[16] = {0.0f,        0.5f,  1.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.75f, 1.0f / 6.0f, 5.0f / 6.0f,
                                         0.125f,      0.375f, 0.625f,     0.875f,      1.0f,  2.0f,  3.0f,        4.0f};
    static constexpr const char* texts[16] = {" 0 ", "1/2", "1/3", "2/3", "1/4", "3/4", "1/6", "5/6",
                                              "1/8", "3/8", "5/8", "7/8", "1  ", "2  ", "3  ", "4  "};
    const int last = hexa ? 24 : 48;
    if (index < 1 || index > last) {
        symbol.assign("");
        return;
    }
    std::string s = "{";
    if (hexa) s += std::string(krsl_symmetry_tables::x_d6h(index).view().substr(1, 12));
    else s += std::string(krsl_symmetry_tables::x_oh(index).view().substr(1, 8));
    s += "|";
    for (long i = 1; i <= 3; ++i) {
        const float a = std::fabs(tr(i));
        for (int k = 0; k < 16; ++k)
            if (std::fabs(a - values[k]) <= notation_tolerance) {
                s += tr(i) < 0.0f ? "-" : " ";
                s += texts[k];
                break;
            }
    }
    symbol.assign(s + "}");
}

void write_sym(int unit, int number, const mat3_i& rot, const vec3_sp& tr, float phase, bool magnetic) {
    const int s = hexa ? signed_row(rot, 25, 36) : signed_row(rot, 1, 24);
    const int j = entry_of_row(s, hexa);
    std::string element, kovalev, seitz(80, ' '), xyz(35, ' ');
    if (j != 0) {
        element = trim(element_label(j, hexa));
        kovalev = trim(kovalev_label(j, hexa));
    }
    get_symsymbi(rot, tr, xyz);
    get_seitz(j, tr, seitz);
    krsl_text_records::write_fmt(unit, "(i4,4(a,a))", number, " :: ", element, " :: ", kovalev, " :: ", trim(xyz), " :: ",
                                 trim(seitz));
    if (!magnetic) return;
    const int k = s < 0 ? -s : s;
    int entry = 0;
    if (j != 0) entry = hexa ? 48 + k - 24 + (s < 0 ? 12 : 0) : k + (s < 0 ? 24 : 0);
    const std::string moment = entry == 0 ? std::string() : std::string(krsl_symmetry_tables::magmat(entry).view());
    krsl_text_records::write_fmt(unit, hexa ? "(a,i2,a,a19,a,f12.4)" : "(a,i2,a,a13,a,f12.4)", "      (", number, "): ", moment,
                                 " MPhas: ", phase);
}

void write_symtrans_code(int number, const vec3_sp& t, text_out code, text_out prefixed, float* value) {
    if (number < 1 || number > 196) return;
    const int a = static_cast<int>(std::lround(t(1))) + 5;
    const int b = static_cast<int>(std::lround(t(2))) + 5;
    const int c = static_cast<int>(std::lround(t(3))) + 5;
    if (number == 1 && a == 5 && b == 5 && c == 5) {
        code.assign(".");
        prefixed.assign("");
        if (value) *value = 1.555f;
        return;
    }
    const std::string head = trim(adjustl(krsl_text_records::format("(i3)", number)));
    const std::string digits = krsl_text_records::format("(3i1)", a, b, c);
    code.assign(head + "_" + digits);
    const std::string dotted = head + "." + digits;
    prefixed.assign("_" + dotted);
    if (value) {
        // A translation outside -5..4 leaves an asterisk in the digits: no
        // number, and the value 0.
        float v = 0.0f;
        if (dotted.find('*') != std::string::npos || krsl_text_records::read_fmt(dotted, "(f8.3)", v) != 0) v = 0.0f;
        *value = v;
    }
}

} // namespace krsl_crystallographic_symmetry
