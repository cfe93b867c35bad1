// krsl_string_utilities: error pair, arrays of texts, case conversion, words,
// substrings, file names and free units.
#include "strings/KRSL_String_Utilities.h"

#include <algorithm>
#include <vector>

namespace krsl_string_utilities {

using krsl_text_records::adjustl;
using krsl_text_records::assign_fixed;
using krsl_text_records::index;
using krsl_text_records::len_trim;
using krsl_text_records::padded;
using krsl_text_records::substr;
using krsl_text_records::trim;

// Works on blank-padded texts in the Fortran manner: positions count from 1, an index of 0 means
// "not found", and many results keep the length of their input. sstring_replace works on a copy,
// which replace_in treats either step by step or by pieces cut at the places that
// get_substring_positions finds. getword peels words off a line with cutst and handles quoted ones
// itself. The error pair err_string and err_string_mess is shared state: getword clears it on
// entry and sets it on failure, so read it before the next call.
void init_err_string() { krsl_text_records::clear_error_pair(err_string, err_string_mess); }
void set_err_string(std::string_view message) { krsl_text_records::set_error_pair(err_string, err_string_mess, message); }

// ---- case ------------------------------------------------------------------------

std::string u_case(std::string_view text) {
    std::string r(text);
    const int n = len_trim(text);
    // Only a to z change; bytes of accented letters stay as they are, and so does the length.
    for (int i = 0; i < n; ++i)
        if (r[i] >= 'a' && r[i] <= 'z') r[i] = static_cast<char>(r[i] - 32);
    return r;
}

std::string l_case(std::string_view text) {
    std::string r(text);
    const int n = len_trim(text);
    for (int i = 0; i < n; ++i)
        if (r[i] >= 'A' && r[i] <= 'Z') r[i] = static_cast<char>(r[i] + 32);
    return r;
}

void ucase(text_out text) { text.assign(u_case(text.view())); }
void lcase(text_out text) { text.assign(l_case(text.view())); }

// ---- string operations -------------------------------------------------------------

std::string pack_string(std::string_view text) {
    const std::size_t n = static_cast<std::size_t>(len_trim(text));
    std::string r;
    r.reserve(n);
    for (char c : text)
        if (c != ' ') r += c;
    // Keeps the trimmed length: "a b c" becomes "abc" and two blanks.
    r.resize(n, ' ');
    return r;
}

std::string strip_string(std::string_view text, std::string_view cut) {
    const std::size_t n = static_cast<std::size_t>(len_trim(text));
    std::string_view c = krsl_text_records::trim_view(cut);
    if (c.empty()) return std::string(text.substr(0, n));
    // Searches from the end, so only the last occurrence counts: "file.cfl.cfl" cut at ".cfl" has
    // i = 9 and keeps "file.cfl", padded to 12 characters.
    const int i = index(text, c, true);
    if (i == 0) return std::string(text.substr(0, n));
    return padded(text.substr(0, static_cast<std::size_t>(i - 1)), n);
}

std::string expand_tabs(std::string_view text) {
    constexpr std::size_t stop = 8;
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\t')
            out.append(stop - out.size() % stop, ' ');
        else
            out.push_back(c);
    }
    return out;
}

bool equal_sets_text(ctext_array_view set1, int n1, ctext_array_view set2, int n2) {
    if (n1 != n2) return false;
    // Sets of different element length are unequal, even when their trimmed texts agree.
    if (set1.elem_len() != set2.elem_len()) return false;
    if (n1 <= 0) return true;
    for (int i = 1; i <= n1; ++i) {
        const std::string_view a = set1.get(i);
        bool found = false;
        for (int j = 1; j <= n2 && !found; ++j) found = krsl_text_records::text_equal(a, set2.get(j));
        if (!found) return false;
    }
    return true;
}

int string_count(std::string_view text, std::string_view pattern) {
    const std::string_view pat = krsl_text_records::trim_view(pattern);
    // An empty pattern would be found again at every step: it occurs 0 times.
    if (pat.empty()) return 0;
    std::string work = trim(text);
    int count = 0;
    while (true) {
        const int i = index(work, pat);
        if (i == 0) return count;
        ++count;
        // Goes on behind the match, so occurrences do not overlap ("aa" is found twice in
        // "aaaaa"), and the text shrinks each time, which ends the loop.
        work = trim(adjustl(std::string_view(work).substr(static_cast<std::size_t>(i - 1) + pat.size())));
    }
}

void get_substring_positions(std::string_view text, std::string_view pattern, vec_view<int> pos, int& n) {
    n = 0;
    const std::string_view pat = krsl_text_records::trim_view(pattern);
    const int lt = len_trim(text);
    const std::size_t p = pat.size();
    for (int i = 1; i <= lt; ++i) {
        const std::size_t s = static_cast<std::size_t>(i - 1);
        // The pattern no longer fits here; without this test a shorter remainder would be
        // compared.
        if (s + p > text.size()) continue;
        if (text.substr(s, p) == pat) {
            ++n;
            // n goes on counting when pos is full, so a caller sees by n > pos.size() that
            // positions are missing. Overlapping matches count: "aa" in "aaaaa" gives 1, 2, 3, 4.
            if (n <= pos.size()) pos(n) = i;
        }
    }
}

namespace {

constexpr std::size_t piece_length = 1024;

// Direct mode of sstring_replace: the pattern is not part of the replacement.
void replace_direct(std::string& text, std::string_view pattern, std::string_view replacement) {
    const std::size_t len = text.size();
    // A replacement can rebuild an occurrence from the text around it; a step
    // that leaves the text as it was, or a run longer than any real sequence
    // of replacements in a text of this length, would go on for ever.
    const std::size_t max_steps = (len + 1) * (len + 1) + 16;
    for (std::size_t step = 0; step < max_steps; ++step) {
        // Each search starts again at the front, so an occurrence formed by the last step is found
        // too: removing "ab" from "aabb" leaves "ab" and then nothing.
        const int i = index(text, pattern);
        if (i == 0) return;
        std::string t(std::string_view(text).substr(0, static_cast<std::size_t>(i - 1)));
        t += replacement;
        t += trim(substr(text, i + static_cast<int>(pattern.size()), static_cast<int>(len)));
        t = padded(t, len);
        if (t == text) return;
        text = t;
    }
}

} // namespace

namespace {

// sstring_replace on a copy of the caller's text (the pattern and the
// replacement may be parts of it).
void replace_in(std::string& text, std::string_view pattern, std::string_view replacement, text_out warning) {
    // A blank pattern would match the blank padding of the text for ever.
    if (len_trim(pattern) == 0) return;
    // When the replacement holds the pattern, as in a to ba, the direct mode would find its own
    // output again; such cases go to the split mode.
    if (index(replacement, pattern) == 0) {
        replace_direct(text, pattern, replacement);
        return;
    }
    // Split mode: the text is cut into the pieces between the occurrences and
    // rebuilt with the replacement between them.
    std::vector<int> all(text.size() + 1, 0);
    int m_all = 0;
    // At most one match starts at each character, so the list cannot overflow.
    get_substring_positions(text, pattern, vec_view<int>(all.data(), static_cast<long>(all.size())), m_all);
    if (m_all == 0) return;
    // Occurrences that overlap an earlier one are not replaced (aa in aaaaa
    // is replaced twice, at 1 and at 3).
    const int q = static_cast<int>(pattern.size());
    std::vector<int> p;
    for (int k = 0; k < m_all; ++k)
        if (p.empty() || all[static_cast<std::size_t>(k)] >= p.back() + q) p.push_back(all[static_cast<std::size_t>(k)]);
    const std::size_t m = p.size();
    if (m >= 2) {
        int dmax = 0;
        for (std::size_t k = 0; k + 1 < m; ++k) dmax = std::max(dmax, p[k + 1] - p[k]);
        if (dmax > static_cast<int>(piece_length))
            warning.assign(" => Warning! ... string too long to be fetch into the splitted_string");
    }
    const int len = static_cast<int>(text.size());
    auto piece = [&](int from, int to) { return std::string(substr(text, from, to).substr(0, piece_length)); };
    std::vector<std::string> pieces;
    // m occurrences give m + 1 pieces. For "a" to "ba" in "xaya" with two blanks behind it, p is 2
    // and 4, the pieces are "x", "y" and a blank one, and the result is "xbayba".
    pieces.push_back(piece(1, p[0] - 1));
    for (std::size_t k = 1; k < m; ++k) pieces.push_back(piece(p[k - 1] + q, p[k] - 1));
    pieces.push_back(piece(p[m - 1] + q, len));
    std::string t;
    for (std::size_t k = 0; k < m; ++k) {
        t = padded(trim(t) + trim(pieces[k]) + std::string(replacement), text.size());
    }
    t = padded(trim(t) + trim(pieces[m]), text.size());
    text = t;
}

} // namespace

void sstring_replace(text_out text, std::string_view pattern, std::string_view replacement, text_out warning) {
    // Cleared first, so a text found here afterwards comes from this call.
    warning.assign("");
    std::string t = text.str();
    replace_in(t, pattern, replacement, warning);
    text.assign(t);
}

void get_separator_pos(std::string_view line, std::string_view sep, vec_view<int> pos, int& n) {
    n = 0;
    const int lt = len_trim(line);
    if (lt == 0 || sep.empty()) return;
    // Only the first character of sep separates.
    const char s = sep[0];
    for (int i = 1; i <= lt; ++i) {
        if (line[static_cast<std::size_t>(i - 1)] == '"') {
            const int j = index(substr(line, i + 1, lt), "\"");
            // Jumps to the closing quote. In a,"b,c",d the quote at 3 finds j = 4, so i becomes 7,
            // and only the commas at 2 and 8 are reported.
            i = j == 0 ? lt : i + j;
        }
        if (line[static_cast<std::size_t>(i - 1)] == s) {
            ++n;
            if (n <= pos.size()) pos(n) = i;
        }
    }
}

// Takes the first word off the line and moves the rest to the front, so repeated calls walk
// through it: "ab cd" gives the word "ab" with nlong2 = 2 and leaves "cd" with nlong1 = 2. Both
// lengths may be null.
void cutst(text_out line_arg, int* nlong1, text_out word, int* nlong2) {
    if (nlong1) *nlong1 = 0;
    if (nlong2) *nlong2 = 0;
    std::string line = adjustl(line_arg.view());
    word.assign("");
    if (len_trim(line) == 0) {
        line_arg.assign(line);
        return;
    }
    const int i = index(line, " ");
    std::string_view w;
    std::string rest;
    // Without a blank the whole line is the word, and the rest becomes blanks of the same length.
    if (line.size() == 1 || i == 0) {
        w = line;
        if (nlong2) *nlong2 = line.size() == 1 ? 1 : len_trim(line);
        rest.assign(line.size(), ' ');
    } else {
        w = std::string_view(line).substr(0, static_cast<std::size_t>(i - 1));
        if (nlong2) *nlong2 = i - 1;
        rest = padded(std::string_view(line).substr(static_cast<std::size_t>(i - 1)), line.size());
    }
    word.assign(w);
    line = adjustl(rest);
    line_arg.assign(line);
    if (nlong1) *nlong1 = len_trim(line);
}

void getword(std::string_view line, text_array_view dire, int& nd) {
    init_err_string();
    nd = 0;
    const long capacity = dire.size();
    std::string work(line);
    // As long as the line, so no word is cut.
    std::string word(line.size(), ' ');
    while (true) {
        work = adjustl(work);
        int wl = 0;
        if (!work.empty() && work[0] == '"') {
            const int j = index(std::string_view(work).substr(1), "\"");
            // The words stored before the open quote stay in dire, and nd counts them.
            if (j == 0) {
                set_err_string("Non balanced quotes!");
                return;
            }
            const std::string_view inside = std::string_view(work).substr(1, static_cast<std::size_t>(j - 1));
            assign_fixed(word, inside);
            wl = len_trim(inside);
            // j is also the zero-based place of the closing quote in work, so the rest starts at j
            // + 1.
            work = padded(std::string_view(work).substr(static_cast<std::size_t>(j + 1)), work.size());
        } else {
            cutst(work, nullptr, word, &wl);
        }
        if (wl == 0) return;
        ++nd;
        // Tested after counting: on overflow nd is capacity + 1, while dire holds the first
        // capacity words.
        if (nd > capacity) {
            set_err_string("Dimension of DIRE exceeded");
            return;
        }
        dire.put(nd, std::string_view(word).substr(0, std::min(word.size(), static_cast<std::size_t>(wl))));
    }
}

// ---- file names and units ------------------------------------------------------------

void get_basename(std::string_view filename, std::string_view sep, text_out basename) {
    const std::string_view s = krsl_text_records::trim_view(sep);
    const int i = s.empty() ? 0 : index(filename, s, true);
    // With "/" as separator, "a/b/c.cfl" has i = 4 and gives "c.cfl"; without a separator the
    // whole name is returned.
    basename.assign(i == 0 ? filename : filename.substr(static_cast<std::size_t>(i)));
}

void get_dirname(std::string_view filename, text_out directory) {
    const int i = index(filename, "/", true);
    // The slash itself is left out; a name without one is returned whole.
    directory.assign(i == 0 ? filename : filename.substr(0, static_cast<std::size_t>(i - 1)));
}

void get_extension(std::string_view filename, text_out extension, bool dotinc) {
    const int i = index(filename, ".", true);
    // For "a.cfl", i = 2 gives ".cfl" with dotinc and "cfl" without.
    extension.assign(i == 0 ? std::string_view() : filename.substr(static_cast<std::size_t>(dotinc ? i - 1 : i)));
}

int get_logunit() {
    // Starts above the console units 5 and 6. The unit is not reserved: until it is opened, a
    // second call returns the same number.
    for (int u = 7; u <= 499; ++u)
        if (!krsl_text_records::unit_opened(u)) return u;
    return -1;
}

void get_logunit(int& lun) { lun = get_logunit(); }

} // namespace krsl_string_utilities
