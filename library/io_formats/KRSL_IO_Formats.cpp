// krsl_io_formats: the module error state, the default magnetic group and
// the helpers the structure readers share.
#include <cctype>
#include <charconv>
#include <cmath>

#include "io_formats/KRSL_IO_Formats.h"
#include "io_formats/KRSL_IO_Formats_Internal.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_io_formats {

// Holds the error pair and the small services that the structure readers build on: parsing numbers
// with deviations, wording messages, resetting outputs and bringing displacement values to betas.
// The number parsers report only through their return value, leaving the message to the caller;
// list_full and whole_file set the pair themselves. Both parsers go through decimal_text, which
// accepts a word only when all of it is a number.
void init_err_form() { krsl_text_records::clear_error_pair(err_form, err_form_mess); }

void set_err_form(std::string_view message) { krsl_text_records::set_error_pair(err_form, err_form_mess, message); }

void reset_magnetic_group(magnetic_space_group_type& mgp) {
    // Assigning a fresh record drops what an earlier read left, so the flags have to be set after
    // it.
    mgp = magnetic_space_group_type{};
    mgp.has_magnetic_cell = true;
    mgp.moment_form_symbols = false;
}

namespace detail {

namespace {

// A decimal number written whole: sign, digits with at most one point,
// optional exponent.  decimals: the digits after the point.
bool decimal_text(std::string_view w, float& value, int& decimals) {
    value = 0.0f;
    decimals = 0;
    std::size_t k = 0;
    if (k < w.size() && (w[k] == '+' || w[k] == '-')) ++k;
    int digits = 0;
    bool point = false;
    for (; k < w.size(); ++k) {
        const char c = w[k];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // At least one digit is required, which refuses an empty word, a lone sign and a lone point,
    // while "5." and ".5" pass.
    if (digits == 0) return false;
    if (k < w.size()) {
        if (w[k] != 'e' && w[k] != 'E') return false;
        ++k;
        if (k < w.size() && (w[k] == '+' || w[k] == '-')) ++k;
        int exp_digits = 0;
        for (; k < w.size() && w[k] >= '0' && w[k] <= '9'; ++k) ++exp_digits;
        if (exp_digits == 0 || k != w.size()) return false;
    }
    std::string text(w);
    // std::from_chars does not accept a leading plus sign, although the scan above does. A plus
    // inside the exponent may stay.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double v = 0.0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
    value = static_cast<float>(v);
    // A number such as 1e39 fits a double but not a float, so finiteness is tested again after
    // narrowing.
    return std::isfinite(value);
}

} // namespace

bool number_with_sigma(std::string_view word, float& value, float& sigma) {
    value = 0.0f;
    sigma = 0.0f;
    const std::size_t p = word.find('(');
    int decimals = 0;
    if (p == std::string_view::npos) return decimal_text(word, value, decimals);
    // At least one digit must stand between the parentheses and nothing may follow them: "5.4()"
    // has 5 characters where p + 3 = 6 are needed.
    if (word.size() < p + 3 || word.back() != ')') return false;
    const std::string_view digits = word.substr(p + 1, word.size() - p - 2);
    for (const char c : digits)
        if (c < '0' || c > '9') return false;
    std::string_view mantissa = word.substr(0, p);
    int exponent = 0;
    if (const std::size_t e = mantissa.find_first_of("eE"); e != std::string_view::npos) {
        float ev = 0.0f;
        int ed = 0;
        // The exponent is read by putting "1" before it: "E2" becomes "1E2", or 100, whose
        // logarithm is 2.
        if (!decimal_text(std::string("1") + std::string(mantissa.substr(e)), ev, ed)) return false;
        exponent = static_cast<int>(std::lround(std::log10(static_cast<double>(ev))));
    }
    if (!decimal_text(word.substr(0, p), value, decimals)) return false;
    double s = 0.0;
    std::from_chars(digits.data(), digits.data() + digits.size(), s);
    // The deviation counts units of the last written decimal, shifted by the exponent. For
    // "1.25E2(4)" decimals is 2 and exponent 2, so the value is 125 and sigma 4.
    sigma = static_cast<float>(s * std::pow(10.0, exponent - decimals));
    return true;
}

// A deviation in parentheses is refused here, since the whole word has to be the number.
bool plain_number(std::string_view word, float& value) {
    int decimals = 0;
    return decimal_text(word, value, decimals);
}

// Only composes the text; the error pair stays as it is until the caller passes the result to
// set_err_form.
std::string at_line(int line, std::string_view message) {
    return krsl_text_records::format("(a,i0,a,a)", "Line ", line, ": ", message);
}

void list_full(int line, std::string_view what, long room) {
    set_err_form(at_line(line, krsl_text_records::format("(a,a,a,i0,a)", "more ", what, " than the ", static_cast<int>(room),
                                                         " of the list")));
}

void reset_atom_list(atom_list_type& atm_list) {
    atm_list.natoms = 0;
    atm_list.atoms.deallocate();
}

// Values and deviations take the same conversion, chosen by u_kind. Since the kind ends as "beta",
// a second call changes nothing and cannot scale the values twice.
void aniso_to_betas(atom_type& atom, const crystal_cell_type& cell) {
    namespace cm = krsl_crystal_metrics;
    const std::string kind = krsl_text_records::trim(atom.u_kind.view());
    if (kind != "u_ij" && kind != "b_ij") {
        // Any other kind, a blank one included, is labelled beta with its values untouched. The
        // comparison is by exact lower-case text.
        atom.u_kind = "beta";
        return;
    }
    cm::adp6 u, s;
    for (int j = 1; j <= 6; ++j) {
        u(j) = atom.u(j);
        s(j) = atom.u_sigma(j);
    }
    if (kind == "u_ij") {
        u = cm::convert_u_betas(u, cell);
        s = cm::convert_u_betas(s, cell);
    } else {
        u = cm::convert_b_betas(u, cell);
        s = cm::convert_b_betas(s, cell);
    }
    for (int j = 1; j <= 6; ++j) {
        atom.u(j) = u(j);
        // A deviation is a magnitude, so the sign a conversion might give it is dropped.
        atom.u_sigma(j) = std::fabs(s(j));
    }
    atom.u_kind = "beta";
}

// The result has two characters whatever the input: "CU2+" gives "Cu", "O-2" gives "O" and a
// blank, and an empty species gives two blanks.
std::string chemical_symbol(std::string_view species) {
    std::string s(species.substr(0, std::min<std::size_t>(2, species.size())));
    s.resize(2, ' ');
    const bool letter = std::isalpha(static_cast<unsigned char>(s[1])) != 0;
    return krsl_string_utilities::u_case(s.substr(0, 1)) + (letter ? krsl_string_utilities::l_case(s.substr(1, 1)) : " ");
}

void clear_phase_lists(int& n_phase, text_array_view phase_names, mat_view<int> phase_lines) {
    n_phase = 0;
    // The whole capacity is cleared, not just the entries in use, so nothing from an earlier file
    // remains beyond the new count.
    for (long k = 1; k <= phase_names.size(); ++k) phase_names.put(k, "");
    for (long j = 1; j <= phase_lines.cols(); ++j)
        for (long i = 1; i <= phase_lines.rows(); ++i) phase_lines(i, j) = 0;
}

// file_to_filelist does not clear the error pair, so the caller must do so first; an error left
// from before would be taken for a failure of this read.
bool whole_file(const std::string& name, file_list_type& file) {
    file_to_filelist(name, file);
    if (!err_form) return true;
    // The reason is copied before init_err_form blanks it. It goes last in the new message, so the
    // file name survives if the text is cut.
    const std::string why = krsl_text_records::trim(err_form_mess.view());
    init_err_form();
    set_err_form("No lines were read for " + name + " !! " + why);
    return false;
}

} // namespace detail

} // namespace krsl_io_formats
