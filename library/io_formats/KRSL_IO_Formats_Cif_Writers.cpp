// krsl_io_formats: a crystal structure as a CIF file (S. R. Hall, F. H.
// Allen, I. D. Brown, Acta Cryst. A47 (1991) 655): the submission form of
// a structure report or the structural data alone, and the output file the
// CIF and SHELX writers share.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io_formats/KRSL_IO_Formats_Cif_Writers_Internal.h"
#include "strings/KRSL_String_Utilities.h"
#include "symmetry/KRSL_Symmetry_Tables.h"

namespace krsl_io_formats {

namespace su = krsl_string_utilities;
namespace cm = krsl_crystal_metrics;
using krsl_text_records::format;
using krsl_text_records::trim;
using krsl_text_records::adjustl;

namespace detail {

bool record_file::open(std::string_view file_name) {
    name_ = trim(file_name);
    status_ = 0;
    if (name_.empty()) {
        status_ = krsl_text_records::iostat_open_failed;
        set_err_form("No file name was given for the file to write");
        return false;
    }
    unit_ = krsl_text_records::unit_of_file(name_);
    if (unit_ > 0) {
        krsl_text_records::close_unit(unit_);
    } else {
        unit_ = krsl_text_records::find_free_unit();
    }
    if (unit_ < 0) {
        status_ = krsl_text_records::iostat_bad_unit;
        set_err_form("No free unit to write the file " + name_);
        return false;
    }
    status_ = krsl_text_records::open_unit(unit_, name_, "replace", "rewind", "formatted", "write");
    if (status_ != 0) {
        set_err_form("The file " + name_ + " cannot be opened for writing: " +
                     krsl_text_records::iostat_message(status_));
        unit_ = -1;
        return false;
    }
    return true;
}

void record_file::put(std::string_view record) {
    if (status_ != 0 || unit_ < 0) return;
    status_ = krsl_text_records::write_line(unit_, record);
    if (status_ != 0)
        set_err_form("Writing the file " + name_ + " failed: " + krsl_text_records::iostat_message(status_));
}

bool record_file::close() {
    if (unit_ < 0) return false;
    const int st = krsl_text_records::close_unit(unit_);
    unit_ = -1;
    if (st != 0 && status_ == 0) {
        status_ = st;
        set_err_form("Writing the file " + name_ + " failed: " + krsl_text_records::iostat_message(st));
    }
    return status_ == 0;
}

} // namespace detail

namespace {

// text with each character outside the characters `kept` accepts replaced
// by `replacement`: a UTF-8 sequence (a leading byte and the continuation
// bytes after it) counts as one character, as does any other byte.
template <class Keep>
std::string replaced_characters(std::string_view text, char replacement, Keep kept) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (kept(c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += replacement;
        if (c >= 0xC0)
            while (k + 1 < text.size() && (static_cast<unsigned char>(text[k + 1]) & 0xC0) == 0x80) ++k;
    }
    return out;
}

} // namespace

std::string ascii_text(std::string_view text, char replacement) {
    return replaced_characters(text, replacement, [](unsigned char c) { return c == '\t' || (c >= 32 && c < 127); });
}

std::string cif_hm_symbol(std::string_view hm, std::string_view hall) {
    namespace st = krsl_symmetry_tables;
    std::string symbol = trim(adjustl(hm));
    const std::string h = trim(adjustl(hall));
    if (symbol.empty() || h.empty() || symbol.find(':') != std::string::npos) return symbol;
    if (!st::spgr_info.allocated()) st::set_spgr_info();
    auto packed = [](std::string_view t) { return su::u_case(su::pack_string(t)); };
    long first = 0;
    bool tabulated = false;
    for (long r = 1; r <= st::num_spgr_info; ++r) {
        const st::spgr_info_type& row = st::spgr_info(r);
        if (su::l_case(trim(row.hall_symbol.view())) != su::l_case(h)) continue;
        if (first == 0) first = r;
        tabulated = tabulated || packed(row.hm_symbol.view()) == packed(symbol);
    }
    if (first == 0) return symbol;
    const st::spgr_info_type& row = st::spgr_info(first);
    // A cubic group named by its symbol of before 1983, without the bar of
    // the 3 (P m 3, F d 3 m), is named as the first row of its setting names
    // it (P m -3, F d -3 m): readers that know only the current symbols
    // (gemmi) build no group of the older ones.
    if (row.number >= 195 && tabulated && packed(row.hm_symbol.view()) != packed(symbol)) {
        const std::string current = trim(row.hm_symbol.view());
        symbol = current.substr(0, 1) + su::l_case(current.substr(1));
    }
    // "2", or joined to an axis permutation of 50, 59 and 68 ("2cab",
    // "2bca", "2ba-c", "2-cba", "2a-cb"): the second origin.
    if (trim(row.setting_choice.view()).starts_with('2')) symbol += ":2";
    return symbol;
}

std::string cif_block_code(std::string_view text) {
    return replaced_characters(text, '_', [](unsigned char c) { return c > 32 && c < 127; });
}

namespace {

// The markup of the CIF 1.1 conventions (Hall, Allen & Brown, Acta Cryst.
// A47 (1991) 655; International Tables for Crystallography Vol. G, 2.2.7)
// for the letters a crystallographer's text holds: an accented Latin
// letter as a backslash, the accent's sign and the letter (\'e, \"u, \<c,
// \%a for a ring, \,c for a cedilla, \;a for an ogonek, \>o for a double
// acute, \=a for a macron, \.z for a dot above, \(g for a breve), the
// letters without a base (\/o, \/l, \/d, \&s, \?i), a Greek letter as a
// backslash and its Latin key (\a alpha, \q theta, \W Omega), and signs
// that have an ASCII form (+- for plus-minus, \\times, -- for either dash:
// the conventions' --- is a single bond, no em dash; straight quotes for
// curly ones).
struct markup_entry {
    char32_t code;
    const char* text;
};
constexpr markup_entry markup_table[] = {
    {0x00B1, "+-"},      {0x00B5, "\\m"},     {0x00C0, "\\`A"},    {0x00C1, "\\'A"},    {0x00C2, "\\^A"},
    {0x00C3, "\\~A"},    {0x00C4, "\\\"A"},   {0x00C5, "\\%A"},    {0x00C6, "AE"},      {0x00C7, "\\,C"},
    {0x00C8, "\\`E"},    {0x00C9, "\\'E"},    {0x00CA, "\\^E"},    {0x00CB, "\\\"E"},   {0x00CC, "\\`I"},
    {0x00CD, "\\'I"},    {0x00CE, "\\^I"},    {0x00CF, "\\\"I"},   {0x00D0, "\\/D"},    {0x00D1, "\\~N"},
    {0x00D2, "\\`O"},    {0x00D3, "\\'O"},    {0x00D4, "\\^O"},    {0x00D5, "\\~O"},    {0x00D6, "\\\"O"},
    {0x00D7, "\\\\times"}, {0x00D8, "\\/O"},  {0x00D9, "\\`U"},    {0x00DA, "\\'U"},    {0x00DB, "\\^U"},
    {0x00DC, "\\\"U"},   {0x00DD, "\\'Y"},    {0x00DF, "\\&s"},    {0x00E0, "\\`a"},    {0x00E1, "\\'a"},
    {0x00E2, "\\^a"},    {0x00E3, "\\~a"},    {0x00E4, "\\\"a"},   {0x00E5, "\\%a"},    {0x00E6, "ae"},
    {0x00E7, "\\,c"},    {0x00E8, "\\`e"},    {0x00E9, "\\'e"},    {0x00EA, "\\^e"},    {0x00EB, "\\\"e"},
    {0x00EC, "\\`i"},    {0x00ED, "\\'i"},    {0x00EE, "\\^i"},    {0x00EF, "\\\"i"},   {0x00F0, "\\/d"},
    {0x00F1, "\\~n"},    {0x00F2, "\\`o"},    {0x00F3, "\\'o"},    {0x00F4, "\\^o"},    {0x00F5, "\\~o"},
    {0x00F6, "\\\"o"},   {0x00F8, "\\/o"},    {0x00F9, "\\`u"},    {0x00FA, "\\'u"},    {0x00FB, "\\^u"},
    {0x00FC, "\\\"u"},   {0x00FD, "\\'y"},    {0x00FF, "\\\"y"},   {0x0100, "\\=A"},    {0x0101, "\\=a"},
    {0x0102, "\\(A"},    {0x0103, "\\(a"},    {0x0104, "\\;A"},    {0x0105, "\\;a"},    {0x0106, "\\'C"},
    {0x0107, "\\'c"},    {0x0108, "\\^C"},    {0x0109, "\\^c"},    {0x010A, "\\.C"},    {0x010B, "\\.c"},
    {0x010C, "\\<C"},    {0x010D, "\\<c"},    {0x010E, "\\<D"},    {0x010F, "\\<d"},    {0x0110, "\\/D"},
    {0x0111, "\\/d"},    {0x0112, "\\=E"},    {0x0113, "\\=e"},    {0x0114, "\\(E"},    {0x0115, "\\(e"},
    {0x0116, "\\.E"},    {0x0117, "\\.e"},    {0x0118, "\\;E"},    {0x0119, "\\;e"},    {0x011A, "\\<E"},
    {0x011B, "\\<e"},    {0x011C, "\\^G"},    {0x011D, "\\^g"},    {0x011E, "\\(G"},    {0x011F, "\\(g"},
    {0x0120, "\\.G"},    {0x0121, "\\.g"},    {0x0122, "\\,G"},    {0x0123, "\\,g"},    {0x0124, "\\^H"},
    {0x0125, "\\^h"},    {0x0128, "\\~I"},    {0x0129, "\\~i"},    {0x012A, "\\=I"},    {0x012B, "\\=i"},
    {0x012C, "\\(I"},    {0x012D, "\\(i"},    {0x012E, "\\;I"},    {0x012F, "\\;i"},    {0x0130, "\\.I"},
    {0x0131, "\\?i"},    {0x0134, "\\^J"},    {0x0135, "\\^j"},    {0x0136, "\\,K"},    {0x0137, "\\,k"},
    {0x0139, "\\'L"},    {0x013A, "\\'l"},    {0x013B, "\\,L"},    {0x013C, "\\,l"},    {0x013D, "\\<L"},
    {0x013E, "\\<l"},    {0x0141, "\\/L"},    {0x0142, "\\/l"},    {0x0143, "\\'N"},    {0x0144, "\\'n"},
    {0x0145, "\\,N"},    {0x0146, "\\,n"},    {0x0147, "\\<N"},    {0x0148, "\\<n"},    {0x014C, "\\=O"},
    {0x014D, "\\=o"},    {0x014E, "\\(O"},    {0x014F, "\\(o"},    {0x0150, "\\>O"},    {0x0151, "\\>o"},
    {0x0152, "OE"},      {0x0153, "oe"},      {0x0154, "\\'R"},    {0x0155, "\\'r"},    {0x0156, "\\,R"},
    {0x0157, "\\,r"},    {0x0158, "\\<R"},    {0x0159, "\\<r"},    {0x015A, "\\'S"},    {0x015B, "\\'s"},
    {0x015C, "\\^S"},    {0x015D, "\\^s"},    {0x015E, "\\,S"},    {0x015F, "\\,s"},    {0x0160, "\\<S"},
    {0x0161, "\\<s"},    {0x0162, "\\,T"},    {0x0163, "\\,t"},    {0x0164, "\\<T"},    {0x0165, "\\<t"},
    {0x0168, "\\~U"},    {0x0169, "\\~u"},    {0x016A, "\\=U"},    {0x016B, "\\=u"},    {0x016C, "\\(U"},
    {0x016D, "\\(u"},    {0x016E, "\\%U"},    {0x016F, "\\%u"},    {0x0170, "\\>U"},    {0x0171, "\\>u"},
    {0x0172, "\\;U"},    {0x0173, "\\;u"},    {0x0174, "\\^W"},    {0x0175, "\\^w"},    {0x0176, "\\^Y"},
    {0x0177, "\\^y"},    {0x0178, "\\\"Y"},   {0x0179, "\\'Z"},    {0x017A, "\\'z"},    {0x017B, "\\.Z"},
    {0x017C, "\\.z"},    {0x017D, "\\<Z"},    {0x017E, "\\<z"},    {0x03D1, "\\q"},     {0x03D5, "\\f"},
    {0x2013, "--"},      {0x2014, "--"},     {0x2018, "'"},       {0x2019, "'"},       {0x201C, "\""},
    {0x201D, "\""},      {0x212B, "\\%A"},    {0x2212, "-"},
};

static_assert(std::is_sorted(std::begin(markup_table), std::end(markup_table),
                             [](const markup_entry& a, const markup_entry& b) { return a.code < b.code; }));

// The Latin keys of the Greek letters alpha to omega (U+03B1 to U+03C9,
// final sigma as sigma); the capitals (U+0391 to U+03A9) take them in
// upper case, U+03A2 being no letter.
constexpr std::string_view greek_keys = "abgdezhqiklmnxoprsstufcyw";

// One character of UTF-8 at text[k]: its code point and its length, or
// length 0 where the bytes are no UTF-8 sequence.  A sequence is one of
// the well-formed ones of RFC 3629 (Unicode 15, Table 3-7): a code point
// written in more bytes than it needs (the overlong E0 83 A9 for U+00E9),
// a surrogate (U+D800 to U+DFFF, ED A0 80 ...) and a code point beyond
// U+10FFFF are no characters, so that only a text a UTF-8 reader accepts
// is taken for letters.
std::pair<char32_t, std::size_t> utf8_character(std::string_view text, std::size_t k) {
    const auto c = static_cast<unsigned char>(text[k]);
    const std::size_t n = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || k + n > text.size()) return {0, 0};
    char32_t code = c & (0x7F >> n);
    for (std::size_t j = 1; j < n; ++j) {
        const auto d = static_cast<unsigned char>(text[k + j]);
        if ((d & 0xC0) != 0x80) return {0, 0};
        code = (code << 6) | (d & 0x3F);
    }
    // The smallest code point each length is for (2 bytes: the leading
    // bytes C0 and C1 are already refused).
    constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {0, 0};
    return {code, n};
}

// A superscript (+1) or subscript (-1) digit or sign as its ASCII
// character, or 0.
std::pair<int, char> script_character(char32_t code) {
    if (code == 0x00B9) return {1, '1'};
    if (code == 0x00B2 || code == 0x00B3) return {1, static_cast<char>('2' + (code - 0x00B2))};
    if (code == 0x2070 || (code >= 0x2074 && code <= 0x2079)) return {1, static_cast<char>('0' + (code - 0x2070))};
    if (code == 0x207A || code == 0x207B) return {1, code == 0x207A ? '+' : '-'};
    if (code >= 0x2080 && code <= 0x2089) return {-1, static_cast<char>('0' + (code - 0x2080))};
    if (code == 0x208A || code == 0x208B) return {-1, code == 0x208A ? '+' : '-'};
    return {0, 0};
}

std::string markup_of(char32_t code) {
    if (code >= 0x03B1 && code <= 0x03C9) return std::string("\\") + greek_keys[code - 0x03B1];
    if (code >= 0x0391 && code <= 0x03A9 && code != 0x03A2)
        return std::string("\\") + static_cast<char>(std::toupper(static_cast<unsigned char>(greek_keys[code - 0x0391])));
    const auto* e = std::lower_bound(std::begin(markup_table), std::end(markup_table), code,
                                     [](const markup_entry& m, char32_t c) { return m.code < c; });
    return e != std::end(markup_table) && e->code == code ? e->text : "?";
}

} // namespace

std::string cif_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    int script = 0; // the run of superscripts (+1) or subscripts (-1) open
    auto close_script = [&] {
        if (script != 0) out += script > 0 ? '^' : '~';
        script = 0;
    };
    for (std::size_t k = 0; k < text.size();) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c == '\t' || (c >= 32 && c < 127)) {
            close_script();
            out += static_cast<char>(c);
            ++k;
            continue;
        }
        const auto [code, n] = utf8_character(text, k);
        if (n == 0) { // a byte that begins no UTF-8 character
            close_script();
            out += '?';
            ++k;
            continue;
        }
        k += n;
        const auto [kind, digit] = script_character(code);
        if (kind != script) {
            close_script();
            if (kind != 0) out += kind > 0 ? '^' : '~';
            script = kind;
        }
        if (kind != 0) out += digit;
        else out += markup_of(code);
    }
    close_script();
    return out;
}

namespace {

// A quote ends a quoted value where white space follows it (CIF 1.1,
// "Character strings and text fields"): the text holds such a quote of q.
bool quote_ends(std::string_view t, char q) {
    for (std::size_t k = 0; k + 1 < t.size(); ++k)
        if (t[k] == q && (t[k + 1] == ' ' || t[k + 1] == '\t')) return true;
    return false;
}

// The lines of a text (a line feed, a carriage return or both end a line),
// each made one that a CIF file holds, without trailing blanks; leading
// and trailing empty lines dropped.
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t k = 0; k <= text.size(); ++k) {
        if (k < text.size() && text[k] != '\n' && text[k] != '\r') {
            line += text[k];
            continue;
        }
        lines.push_back(trim(cif_text(line)));
        line.clear();
        if (k + 1 < text.size() && text[k] == '\r' && text[k + 1] == '\n') ++k;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(first));
    return lines;
}

// The lines as a CIF text field: it begins with a line that begins with
// ";" and ends before the next such line, so a line of the text that
// begins with ";" gets a blank before it (CIF 1.1 has no other escape).
// The field stands on lines of its own: what follows it on its closing
// line is the next value.
std::string text_field(const std::vector<std::string>& lines) {
    std::string out = "\n;";
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) out += "\n";
        out += !lines[k].empty() && lines[k][0] == ';' ? " " + lines[k] : lines[k];
    }
    return out + "\n;";
}

} // namespace

std::string cif_value(std::string_view text) {
    if (text.find_first_of("\n\r") != std::string_view::npos) {
        const std::vector<std::string> lines = text_lines(text);
        if (lines.empty()) return "?";
        if (lines.size() > 1) return text_field(lines);
        return cif_value(lines[0]);
    }
    const std::string t = trim(adjustl(cif_text(text)));
    if (t.empty()) return "?";
    bool plain = std::none_of(t.begin(), t.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    if (std::string_view("_#$'\"[];").find(t[0]) != std::string_view::npos) plain = false;
    const std::string low = su::l_case(t);
    for (std::string_view w : {"data_", "loop_", "save_", "global_", "stop_"})
        if (low.rfind(w, 0) == 0) plain = false;
    if (t == "?" || t == ".") plain = false;
    if (plain) return t;
    // A quote that white space follows would end the value: the other quote
    // character is taken when the text holds one of them so, and a text
    // field when it holds both.
    const bool single_ends = quote_ends(t, '\''), double_ends = quote_ends(t, '"');
    if (single_ends && double_ends) return text_field({t});
    return single_ends ? "\"" + t + "\"" : "'" + t + "'";
}

std::vector<std::string> cif_labels(const std::vector<std::string>& labels) {
    std::vector<std::string> texts, first, out;
    std::vector<bool> exact; // the label's text needs no replaced character
    for (const std::string& l : labels) {
        texts.push_back(trim(adjustl(l)));
        first.push_back(cif_value(l));
        exact.push_back(cif_text(texts.back()) == texts.back());
    }
    // Whether the value is taken by another label: by an earlier one as
    // written, or by a later one whose text it is (a label as given keeps
    // its value where a replaced character made another one alike).
    const auto taken = [&](const std::string& v, std::size_t i) {
        for (std::size_t j = 0; j < out.size(); ++j)
            if (out[j] == v) return true;
        for (std::size_t j = i + 1; j < first.size(); ++j)
            if (exact[j] && first[j] == v && texts[j] != texts[i]) return true;
        return false;
    };
    for (std::size_t i = 0; i < labels.size(); ++i) {
        bool same_text = false; // a label given twice stays as it was given
        for (std::size_t j = 0; j < i; ++j)
            if (texts[j] == texts[i]) same_text = true;
        std::string v = first[i];
        const std::string base = trim(cif_text(texts[i]));
        for (int n = 2; !same_text && taken(v, i); ++n) v = cif_value(base + "_" + format("(i0)", n));
        out.push_back(v);
    }
    return out;
}

namespace {

constexpr double eight_pi2 = 78.95683520871486;

} // namespace

std::string detail::value_field(float value, float sigma) {
    if (!std::isfinite(value)) return "?";
    fstring<50> t;
    const bool err = su::err_string;
    const krsl_text_records::message_text mess = su::err_string_mess;
    su::setnum_std(value, sigma >= 0.0f && std::isfinite(sigma) ? sigma : 0.0f, t);
    su::err_string = err;
    su::err_string_mess = mess;
    return trim(t.view());
}

std::string detail::value_text(float value, float sigma) { return trim(adjustl(value_field(value, sigma))); }

bool detail::atom_uij(const atom_type& a, const crystal_cell_type& cell, cm::adp6& u, cm::adp6& s) {
    cm::adp6 v, d;
    for (int k = 1; k <= 6; ++k) {
        v(k) = a.u(k);
        d(k) = a.u_sigma(k);
    }
    const std::string kind = su::l_case(trim(a.u_kind.view()));
    if (kind == "u_ij") {
        u = v;
        s = d;
    } else if (kind == "beta") {
        u = cm::convert_betas_u(v, cell);
        s = cm::convert_betas_u(d, cell);
    } else if (kind == "b_ij") {
        u = cm::convert_b_u(v);
        s = cm::convert_b_u(d);
    } else {
        return false;
    }
    for (int k = 1; k <= 6; ++k) s(k) = std::fabs(s(k));
    return true;
}

namespace {

// Ueq and its deviation: Ueq is linear in the U_ij, so each deviation
// counts by the weight of its U_ij in u_equiv (covariances unknown).
void u_eq_with_sigma(const crystal_cell_type& cell, const cm::adp6& u, const cm::adp6& s, float& ueq, float& sig) {
    ueq = cm::u_equiv(cell, u);
    double var = 0.0;
    for (int k = 1; k <= 6; ++k) {
        cm::adp6 e;
        e(k) = 1.0f;
        const double w = cm::u_equiv(cell, e);
        var += (w * s(k)) * (w * s(k));
    }
    sig = static_cast<float>(std::sqrt(var));
}

bool finite_all(std::initializer_list<float> v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

std::string lower_trim(std::string_view t) { return su::l_case(trim(t)); }

// What the writer cannot write, before any file is touched: the message, or
// blank.
std::string refusal(const space_group_type& spg, const atom_list_type& atm_list) {
    const int m = spg.multiplicity;
    if (m < 1 || !spg.op_symbols.allocated() || spg.op_symbols.size() < m)
        return "The space group has no operators to write (multiplicity " + format("(i0)", m) + ")";
    const int n = atm_list.natoms;
    if (n < 0 || (n > 0 && (!atm_list.atoms.allocated() || atm_list.atoms.size() < n)))
        return "The atom list holds fewer atoms than its count " + format("(i0)", n);
    for (int i = 1; i <= n; ++i) {
        const atom_type& a = atm_list.atoms(i);
        const std::string who = "Atom " + trim(a.label.view()) + format("(a,i0,a)", " (", i, ")");
        if (a.mult < 1 || a.mult > m)
            return who + ": site multiplicity " + format("(i0)", a.mult) + " outside 1.." + format("(i0)", m);
        if (!finite_all({a.x(1), a.x(2), a.x(3), a.x_sigma(1), a.x_sigma(2), a.x_sigma(3), a.occ, a.occ_sigma, a.biso,
                         a.biso_sigma}))
            return who + ": a coordinate, occupancy or B value is not a number";
        if (lower_trim(a.thermal_kind.view()) == "aniso") {
            const std::string kind = lower_trim(a.u_kind.view());
            if (kind != "u_ij" && kind != "beta" && kind != "b_ij")
                return who + ": anisotropic values of unknown kind '" + trim(a.u_kind.view()) + "'";
            for (int k = 1; k <= 6; ++k)
                if (!finite_all({a.u(k), a.u_sigma(k)})) return who + ": an anisotropic value is not a number";
        }
    }
    return "";
}

// "_name" padded to 37 characters and the text of setnum_std.
std::string cell_record(std::string_view name, float value, float sigma) {
    std::string s(name);
    s.resize(37, ' ');
    return s + detail::value_text(value, sigma);
}

void symmetry_section(detail::record_file& f, const space_group_type& spg) {
    f.put("_symmetry_cell_setting               ?");
    f.put("_symmetry_space_group_name_H-M       " + cif_value(cif_hm_symbol(spg.hm_symbol.view(), spg.hall_symbol.view())));
    f.put("_symmetry_space_group_name_Hall      " + cif_value(spg.hall_symbol.view()));
    f.blank();
    f.put("loop_");
    f.put("    _symmetry_equiv_pos_as_xyz");
    for (int k = 1; k <= spg.multiplicity; ++k) {
        std::string op = "'" + trim(spg.op_symbols(k).view()) + "'";
        if (op.size() > 180) op.resize(180);
        f.put(op);
    }
    f.blank();
}

void cell_section(detail::record_file& f, const crystal_cell_type& cell) {
    const char* len[3] = {"_cell_length_a", "_cell_length_b", "_cell_length_c"};
    const char* ang[3] = {"_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    for (int k = 1; k <= 3; ++k) f.put(cell_record(len[k - 1], cell.cell_par(k), cell.cell_sig(k)));
    for (int k = 1; k <= 3; ++k) f.put(cell_record(ang[k - 1], cell.cell_ang(k), cell.ang_sig(k)));
    std::string vol = "_cell_volume";
    vol.resize(31, ' ');
    f.put(vol + format("(f14.4)", cell.cell_vol));
}

// The atom-site loop and, when an atom is anisotropic, the loop of its U_ij.
void atom_sections(detail::record_file& f, const crystal_cell_type& cell, const space_group_type& spg,
                   const atom_list_type& atm_list) {
    f.blank();
    f.put(detail::cif_separator);
    f.blank();
    f.put("# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS");
    f.blank();
    const int n = atm_list.natoms;
    if (n == 0) {
        f.put("# The atom list holds no atoms.");
        return;
    }
    f.put("loop_");
    for (std::string_view name : {"_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x",
                                  "_atom_site_fract_y", "_atom_site_fract_z", "_atom_site_U_iso_or_equiv",
                                  "_atom_site_occupancy", "_atom_site_adp_type"})
        f.put("    " + std::string(name));
    // The labels of both loops, distinct where the atoms' labels are.
    std::vector<std::string> texts;
    for (int i = 1; i <= n; ++i) texts.push_back(atm_list.atoms(i).label.str());
    const std::vector<std::string> labels = cif_labels(texts);
    const double m = spg.multiplicity;
    bool any_aniso = false;
    for (int i = 1; i <= n; ++i) {
        const atom_type& a = atm_list.atoms(i);
        std::string label = labels.at(static_cast<std::size_t>(i - 1));
        label.resize(std::max<std::size_t>(label.size(), 20), ' ');
        const std::string_view symbol = a.scatt_symbol.blank() ? a.chem_symbol.view() : a.scatt_symbol.view();
        std::string row = trim(" " + label + "  " + cif_value(symbol));
        for (int k = 1; k <= 3; ++k) row += " " + detail::value_field(a.x(k), a.x_sigma(k));
        std::string u_text = " ?", adp = ".";
        const std::string kind = lower_trim(a.thermal_kind.view());
        if (kind == "isotr") {
            u_text = detail::value_field(static_cast<float>(a.biso / eight_pi2), static_cast<float>(a.biso_sigma / eight_pi2));
            adp = "Uiso";
        } else if (kind == "aniso") {
            cm::adp6 u, s;
            detail::atom_uij(a, cell, u, s);
            float ueq = 0.0f, sig = 0.0f;
            u_eq_with_sigma(cell, u, s, ueq, sig);
            u_text = detail::value_field(ueq, sig);
            adp = "Uani";
            any_aniso = true;
        }
        // The chemical occupancy of the site: the list keeps occupancies on
        // the scale of the general position (occ = site occupancy times the
        // site multiplicity over the general multiplicity).
        const double f_site = m / a.mult;
        row += " " + u_text + " " +
               detail::value_field(static_cast<float>(a.occ * f_site), static_cast<float>(a.occ_sigma * f_site)) + " " + adp;
        if (row.size() > 180) row.resize(180);
        f.put(row);
    }
    if (!any_aniso) return;
    f.blank();
    f.put("loop_");
    for (std::string_view name : {"_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22",
                                  "_atom_site_aniso_U_33", "_atom_site_aniso_U_12", "_atom_site_aniso_U_13",
                                  "_atom_site_aniso_U_23", "_atom_site_aniso_type_symbol"})
        f.put("    " + std::string(name));
    for (int i = 1; i <= n; ++i) {
        const atom_type& a = atm_list.atoms(i);
        if (lower_trim(a.thermal_kind.view()) != "aniso") continue;
        cm::adp6 u, s;
        detail::atom_uij(a, cell, u, s);
        std::string row = " " + labels.at(static_cast<std::size_t>(i - 1));
        for (int k = 1; k <= 6; ++k) row += " " + detail::value_field(u(k), s(k));
        if (row.size() > 180) row.resize(180);
        const std::string_view symbol = a.scatt_symbol.blank() ? a.chem_symbol.view() : a.scatt_symbol.view();
        f.put(row + "  " + cif_value(symbol));
    }
}

} // namespace

void write_cif_template(std::string_view file_name, int template_kind, std::string_view block_code,
                        const crystal_cell_type& cell, const space_group_type& spg, const atom_list_type& atm_list) {
    init_err_form();
    const std::string why = refusal(spg, atm_list);
    if (!why.empty()) {
        set_err_form("The file " + trim(file_name) + " is not written. " + why);
        return;
    }
    detail::record_file f;
    if (!f.open(file_name)) return;
    const int kind = template_kind;
    const bool form = kind < 2;
    if (kind == 0) detail::cif_submission_banner(f);
    if (kind >= 2) detail::cif_structural_banner(f);
    if (form) {
        // Every item of a CIF stands in a data block: the report items of
        // the form open the block data_global, as the single-crystal form
        // has it.
        if (kind != 0) detail::cif_global_block(f);
        detail::cif_front_matter(f);
    }
    f.blank();
    // A block name is one word of printable ASCII: a blank, tab, control
    // or other character inside the code becomes "_" (cif_block_code), as
    // in the block names of the refinement's files.
    const std::string code = cif_block_code(trim(adjustl(block_code)));
    f.put(code.empty() ? std::string("data_?") : "data_" + code);
    f.blank();
    if (form) detail::cif_chemical_data(f);
    detail::cif_crystal_data_heading(f, kind);
    symmetry_section(f, spg);
    cell_section(f, cell);
    if (form) detail::cif_experiment_sections(f, kind);
    atom_sections(f, cell, spg, atm_list);
    if (form) detail::cif_geometry_and_trailer(f);
    f.close();
}

} // namespace krsl_io_formats
