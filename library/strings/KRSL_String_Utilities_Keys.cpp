// krsl_string_utilities: text files held in memory and their keyword lines.
#include <algorithm>
#include <optional>
#include <string>

#include "strings/KRSL_String_Utilities.h"

namespace krsl_string_utilities {

using krsl_text_records::adjustl;
using krsl_text_records::counted;
using krsl_text_records::format;
using krsl_text_records::index;
using krsl_text_records::len_trim;
using krsl_text_records::trim;
using krsl_text_records::with_file_name;

namespace {

template <class T>
void zero(vec_view<T> a) {
    for (long k = 1; k <= a.size(); ++k) a(k) = T{};
}

// A file connected for reading: the unit it already had (rewound), or a free
// unit opened here.  Returns the unit, or -1 (error pair set when no unit is
// free or the file cannot be opened).
int connect_file(std::string_view filename, bool& opened_here) {
    // The flag goes back to the caller because it decides who closes: number_lines and
    // reading_lines close the unit only when it is true, so a connection that existed before the
    // call survives it.
    opened_here = false;
    const std::string name = trim(filename);
    int lun = krsl_text_records::unit_of_file(name);
    if (lun >= 0) {
        krsl_text_records::rewind_unit(lun);
        return lun;
    }
    lun = get_logunit();
    if (lun < 0) {
        set_err_string(with_file_name("No free logical unit to open the file ", name, ""));
        return -1;
    }
    if (krsl_text_records::open_unit(lun, name, "old", "rewind", "formatted", "read") != 0) {
        set_err_string(with_file_name("The file ", name, " cannot be opened "));
        return -1;
    }
    opened_here = true;
    return lun;
}

} // namespace

// Counts the records before the stop line, or up to the first failed read when there is none. A
// missing file gives n = 0 and leaves the error pair untouched, unlike reading_lines, which
// reports it.
void number_lines(std::string_view filename, int& n, std::optional<std::string_view> stop) {
    n = 0;
    const std::string name = trim(filename);
    if (!krsl_text_records::file_exists(name)) return;
    bool opened_here = false;
    const int lun = connect_file(name, opened_here);
    if (lun < 0) return;
    const std::size_t lstop = stop ? static_cast<std::size_t>(len_trim(*stop)) : 0;
    // The stop text is compared as a case-blind prefix: "end" has lstop 3 and also stops at "
    // Endpoint". Records are left-aligned before the test but stop is not, so it has to begin with
    // a non-blank character.
    const std::string ustop = stop ? u_case(stop->substr(0, lstop)) : std::string();
    std::string rec;
    while (krsl_text_records::read_line(lun, rec) == 0) {
        // The first 256 characters of a record are looked at.
        const std::string line = adjustl(krsl_text_records::padded(rec, 256));
        if (stop && u_case(line.substr(0, lstop)) == ustop) break;
        ++n;
    }
    if (opened_here)
        krsl_text_records::close_unit(lun);
    else
        krsl_text_records::rewind_unit(lun);
}

// Fills filevar from the first record of the file. The error pair is cleared on entry and the
// tests of err_string below keep the first message, so a long line is not masked by a later
// shortage.
void reading_lines(std::string_view filename, int nlines, text_array_view filevar) {
    init_err_string();
    const std::string name = trim(filename);
    if (!krsl_text_records::file_exists(name)) {
        set_err_string(with_file_name("The file ", name, " does not exist "));
        return;
    }
    bool opened_here = false;
    const int lun = connect_file(name, opened_here);
    if (lun < 0) return;
    const int capacity = static_cast<int>(filevar.size());
    const int nread = std::min(nlines, capacity);
    std::string rec;
    int i = 0;
    // i is declared outside the loop because its final value tells the outcome: nread + 1 when
    // every read succeeded, otherwise the number of the record that failed.
    for (i = 1; i <= nread; ++i) {
        if (krsl_text_records::read_line(lun, rec) != 0) break;
        const long room = filevar.room(i);
        // Trailing blanks do not count towards the length. Reading goes on after a long line, and
        // only the first one is named.
        if (room > 0 && len_trim(rec) > room && !err_string) {
            // The line would lose its end without a word.
            set_err_string(with_file_name(format("(a,i0,a,i0,a)", "Line ", i, " is longer than ", static_cast<int>(room),
                                                 " characters, in the file "),
                                          name, ""));
        }
        filevar.put(i, rec);
    }
    // With 5 lines asked, room for them and 3 in the file, the loop stops at i = 4, so got is 3
    // and elements 4 and 5 are blanked to keep old text from passing as file content.
    if (i <= nread) {
        const int got = i - 1;
        for (; i <= nread; ++i) filevar.put(i, "");
        if (!err_string) {
            set_err_string(with_file_name("Only " + counted(got, "line", "lines") +
                                              format("(a,i0,2a)", " of the ", nlines, " asked ",
                                                     got == 1 ? "is in the file " : "are in the file "),
                                          name, ""));
        }
    } else if (nlines > capacity && !err_string) {
        set_err_string(with_file_name(format("(a,i0,a,i0,a)", "Only ", capacity, " of the ", nlines,
                                             " lines asked are read from the file "),
                                      name, ""));
    }
    // A unit that was already connected stays where the last read left it; connect_file rewinds it
    // at the next use.
    if (opened_here) krsl_text_records::close_unit(lun);
}

namespace {

// The keyword search common to the read_key operations: the number of the
// first line of the range that holds the keyword (0 when none), and in rest
// what follows the word that holds it, left-aligned, in the line's case.
int find_key(ctext_array_view filevar, int nline_ini, int nline_end, std::string_view keyword, std::string_view comment,
             std::string& rest) {
    // Clipping here and starting at 1 or above keeps the index inside the array; an empty range
    // falls through to the return of 0.
    const int last = static_cast<int>(std::min<long>(nline_end, filevar.size()));
    const std::string key = l_case(adjustl(keyword));
    for (int i = std::max(nline_ini, 1); i <= last; ++i) {
        const std::string line = adjustl(filevar.get(i));
        // The blank test has to come first, since it guards line[0].
        if (len_trim(line) == 0 || line[0] == '!') continue;
        // Only the first character of comment counts, and it adds to '!' rather than replacing it.
        if (!comment.empty() && line[0] == comment[0]) continue;
        // The keyword may match anywhere, even inside a word. For key "cell" and line "Unit_Cell
        // 5.4", np is 6, the text becomes "Cell 5.4", and dropping its first word leaves "5.4".
        const int np = index(l_case(line), key);
        if (np == 0) continue;
        std::string text = line.substr(static_cast<std::size_t>(np - 1));
        cutst(text);
        rest = adjustl(text);
        return i;
    }
    return 0;
}

// The keyword search of the operations that read numbers: count and arrays
// are zeroed first.
template <class T, class U>
int find_key_numbers(ctext_array_view filevar, int nline_ini, int nline_end, std::string_view keyword,
                     std::string_view comment, vec_view<T> a, vec_view<U> b, int& iv, std::string& rest) {
    iv = 0;
    zero(a);
    zero(b);
    return find_key(filevar, nline_ini, nline_end, keyword, comment, rest);
}

} // namespace

// On success nline_ini becomes the line found, not the one after it, so a search for a further
// occurrence must start from nline_ini + 1. On a miss it is unchanged and text is blank.
void read_key_str(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword, text_out text,
                  std::string_view comment) {
    std::string rest;
    const int i = find_key(filevar, nline_ini, nline_end, keyword, comment, rest);
    text.assign(rest);
    if (i == 0) return;
    nline_ini = i;
}

void read_key_strval(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword,
                     text_out text, std::string_view comment) {
    read_key_str(filevar, nline_ini, nline_end, keyword, text, comment);
}

void read_key_strval(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword,
                     text_out text, vec_view<float> vet, vec_view<int> ivet, int& iv, std::string_view comment) {
    std::string rest;
    const int i = find_key_numbers(filevar, nline_ini, nline_end, keyword, comment, vet, ivet, iv, rest);
    text.assign(rest);
    if (i == 0) return;
    // The position moves before the numbers are read, so it marks the keyword line even if getnum
    // then fails.
    nline_ini = i;
    // getnum resets the error pair, so a keyword with nothing after it leaves the pair as it was.
    if (len_trim(rest) == 0) return;
    getnum(rest, vet, ivet, iv);
    if (iv < 1) {
        zero(vet);
        zero(ivet);
    }
}

void read_key_value(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword,
                    vec_view<float> vet, vec_view<int> ivet, int& iv, std::string_view comment,
                    text_out line_rest) {
    std::string rest;
    const int i = find_key_numbers(filevar, nline_ini, nline_end, keyword, comment, vet, ivet, iv, rest);
    if (i == 0) return;
    rest = l_case(rest);
    line_rest.assign(rest);
    getnum(rest, vet, ivet, iv);
    // A failed conversion leaves nline_ini alone, though iv and the arrays keep the numbers read
    // before the bad word: "0.5 abc" gives iv = 1.
    if (!err_string) nline_ini = i;
}

void read_key_valuestd(ctext_array_view filevar, int& nline_ini, int nline_end, std::string_view keyword,
                       vec_view<float> vet1, vec_view<float> vet2, int& iv, std::string_view comment) {
    std::string rest;
    const int i = find_key_numbers(filevar, nline_ini, nline_end, keyword, comment, vet1, vet2, iv, rest);
    if (i == 0) return;
    // "5.43(2) 7" gives 5.43 and 7 in vet1, 0.02 and 0 in vet2. A keyword with nothing after it is
    // an error here, because getnum_std rejects a blank line, so nline_ini does not move.
    getnum_std(rest, vet1, vet2, iv);
    if (!err_string) nline_ini = i;
}

} // namespace krsl_string_utilities
