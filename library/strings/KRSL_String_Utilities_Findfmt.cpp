// krsl_string_utilities: the free-format line reader.
//
// findfmt scans one data line against a field-type string and builds the
// run-time format ("(i2,f7.0,tr2,a3)") with which the caller reads the values
// from exactly the columns where the scan found them.  A bad line leaves an
// error code in ierr_fmt and message lines that quote the line and put a
// caret under the offending column.
#include <algorithm>
#include <string>

#include "strings/KRSL_String_Utilities.h"

namespace krsl_string_utilities {

using krsl_text_records::adjustl;
using krsl_text_records::assign_fixed;
using krsl_text_records::format;
using krsl_text_records::index;
using krsl_text_records::len_trim;
using krsl_text_records::trim;

namespace {

// Field codes: -1 integer, -2 real, 49..62 a word of at most code-48 characters.
constexpr int code_integer = -1;
constexpr int code_real = -2;

// Message texts by error code, from -2 to 13.
constexpr std::string_view error_text(int code) {
    switch (code) {
    case -2: return "FindFMT: data line formatted read error nber:";
    case -1: return "FindFMT: End of file !";
    case 0: return "FindFMT: no error";
    case 1: return "FindFMT: empty format descriptor (0 field) !";
    case 2: return "FindFMT: data string, read error !";
    case 3: return "FindFMT: integer field found real !";
    case 4: return "FindFMT: begged dot, sign or 'e' character !";
    case 5: return "FindFMT: invalid character in an integer field !";
    case 6: return "FindFMT: invalid field in format descriptor !";
    case 7: return "FindFMT: invalid character in a numeric field !";
    case 8: return "FindFMT: 0 character in current field !";
    case 9: return "FindFMT: format string length exceeded !";
    case 10: return "FindFMT: separator missing !";
    case 11: return "FindFMT: incomplete E or D format !";
    case 12: return "FindFMT: incomplete number !";
    case 13: return "FindFMT: data line longer than the line buffer !";
    default: return "";
    }
}

bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_exp(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Character at position k (from 1) of the line; a blank beyond its end.
char at(const std::string& s, int k) { return k >= 1 && k <= static_cast<int>(s.size()) ? s[static_cast<std::size_t>(k - 1)] : ' '; }

// Sets message line k (1..5) of the record, cut to 132 characters.
void set_line(int k, std::string_view text) { mess_findfmt.txt(k) = text; }

// Adds a line after the lines in use.  The record holds five lines: once it
// is full the fifth line is replaced, so that the newest line is still seen.
void append_line(std::string_view text) {
    if (mess_findfmt.nlines < 5) ++mess_findfmt.nlines;
    set_line(mess_findfmt.nlines, text);
}

// The message of the current ierr_fmt: the text, the quoted line and, for a
// position of 1 or more, the caret under that column.
void findfmt_err(const std::string& line, int ierr_pos, int len_line) {
    for (int k = 1; k <= 5; ++k) mess_findfmt.txt(k).clear();
    std::string text;
    if (ierr_fmt <= -100)
        text = " " + std::string(error_text(-2)) + format("(i4)", -100 - ierr_fmt);
    else
        text = " " + std::string(error_text(ierr_fmt));
    mess_findfmt.nlines = 1;
    set_line(1, text);
    const int lt = std::max(len_line, 1);
    const std::string shown = line.substr(0, std::min(line.size(), static_cast<std::size_t>(len_line)));
    const bool short_form = lt < 130;
    mess_findfmt.nlines = 2;
    set_line(2, short_form ? " '" + shown + "'" : " " + shown);
    if (ierr_pos < 1) return;
    std::string caret;
    if (short_form)
        caret = ierr_pos == 1 ? std::string("   ^----") : " " + std::string(static_cast<std::size_t>(ierr_pos), '-') + "^";
    else
        caret = " " + std::string(static_cast<std::size_t>(ierr_pos - 1), '-') + "^";
    mess_findfmt.nlines = 3;
    set_line(3, caret);
}

void add_line_number() {
    append_line(format("(a,i6,a)", " => Please check your input file at line: ", line_nb, " !"));
}

// Next field of the field-type string: its code, 0 past the end, and 0 with
// ierr_fmt 6 for a character that names no field.
int sgetftmfield(std::string_view fields, int& pos, int len_fields) {
    ++pos;
    if (pos > len_fields) return 0;
    const char c = fields[static_cast<std::size_t>(pos - 1)];
    if (c == 'I') return code_integer;
    if (c == 'F') return code_real;
    if (c >= '1' && c <= '9') return c;
    if (c >= 'A' && c <= 'E') return c - 'A' + 58;
    ierr_fmt = 6;
    return 0;
}

// A word field from line position s.  On success code becomes the length of
// the word plus 48, s its last column and gap the columns skipped before it.
// On failure returns the error position.
int treatmcharfield(int& code, const std::string& line, int len_line, int& s, int& gap) {
    gap = 0;
    if (s >= len_line) return 0;
    int col = s + 1;
    if (s >= 2) {
        const char c = at(line, col);
        if (c != ' ' && c != '\t') {
            ierr_fmt = 10;
            return col;
        }
        ++gap;
        ++col;
    }
    while (col <= len_line && at(line, col) == ' ') {
        ++gap;
        ++col;
    }
    const int max_width = code - 48;
    int n = 0;
    while (col + n <= len_line && n < max_width) {
        const char c = at(line, col + n);
        if (c == ' ' || c == '\t') break;
        ++n;
    }
    if (n == 0) {
        ierr_fmt = 8;
        return col - 1;
    }
    s = col + n - 1;
    code = n + 48;
    return 0;
}

// An integer (code -1) or real (code -2) field from line position s.  width
// receives the columns consumed.  On failure returns the error position.
int treatnumerfield(int code, std::string& line, int len_line, int& s, int& width) {
    const bool real = code == code_real;
    const int start = s;
    int col = s + 1;
    bool sign = false;
    width = 0;
    // The field ends before column col (its last accepted column is col-1).
    auto end_before = [&](int c) {
        s = c - 1;
        width = c - 1 - start;
        return 0;
    };
    auto end_of_line = [&]() {
        s = len_line + 1;
        width = len_line - start;
        return 0;
    };
    // Lead-in: blanks and signs.
    while (true) {
        if (col > len_line) return end_of_line();
        const char c = at(line, col);
        if (c == ' ') {
            if (sign) {
                ierr_fmt = 12;
                return col;
            }
            ++col;
            continue;
        }
        if (is_sign(c)) {
            sign = true;
            ++col;
            continue;
        }
        if (c == '\t') {
            if (col == start + 1 && col >= 2) {
                line[static_cast<std::size_t>(col - 1)] = ' ';
                ++col;
                continue;
            }
            if (sign) {
                ierr_fmt = 12;
                return col;
            }
            return end_before(col);
        }
        break;
    }
    // The character that opens the number.
    {
        const char c = at(line, col);
        if (start >= 2 && col == start + 1) {
            ierr_fmt = 10;
            return col;
        }
        if (c == '.') {
            if (!real) {
                ierr_fmt = 3;
                return col;
            }
        } else if (is_exp(c)) {
            ierr_fmt = real ? 11 : 5;
            return col;
        } else if (!is_digit(c)) {
            ierr_fmt = 7;
            return col;
        }
    }
    bool dot = at(line, col) == '.';
    ++col;
    // The rest of the number, each character judged with the one before it.
    while (col <= len_line) {
        const char c = at(line, col);
        const char prev = at(line, col - 1);
        if (is_digit(c)) {
            ++col;
            continue;
        }
        if (c == '.') {
            if (dot) {
                ierr_fmt = 4;
                return col;
            }
            if (!real) {
                ierr_fmt = 3;
                return col;
            }
            dot = true;
            ++col;
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (is_sign(prev)) {
                ierr_fmt = 12;
                return col;
            }
            return end_before(col);
        }
        if (is_sign(c)) {
            if (is_sign(prev)) {
                ierr_fmt = 4;
                return col;
            }
            if (real && is_exp(prev)) {
                ++col;
                continue;
            }
            return end_before(col);
        }
        if (is_exp(c)) {
            if (is_sign(prev)) {
                ierr_fmt = 11;
                return col;
            }
            if (prev == c) {
                ierr_fmt = 4;
                return col;
            }
            ++col;
            continue;
        }
        ierr_fmt = 7;
        return col;
    }
    return end_of_line();
}

// Appends the item of one field and a comma after format position ifmt.
// Sets ierr_fmt 9 when the format cannot hold it (a format of size 0 grows).
void buildfmt(int code, int count, int& ifmt, std::string& fmt, bool unlimited) {
    std::string item;
    if (code == code_integer)
        item = "i" + format("(i0)", count);
    else if (code == code_real)
        item = "f" + format("(i0)", count) + ".0";
    else if (count > 0)
        item = "tr" + format("(i0)", count) + ",a" + format("(i0)", code - 48);
    else
        item = "a" + format("(i0)", code - 48);
    item += ',';
    for (char c : item) {
        ++ifmt;
        if (unlimited) {
            if (ifmt > static_cast<int>(fmt.size())) fmt.resize(static_cast<std::size_t>(ifmt), ' ');
        } else if (ifmt > static_cast<int>(fmt.size())) {
            ierr_fmt = 9;
            return;
        }
        fmt[static_cast<std::size_t>(ifmt - 1)] = c;
    }
}

// Clean-up of a line read from a file: TABs to blanks, shifted left, and,
// when asked, the trailing comment cut.
std::string clean_line(std::string rec, bool cut_comments) {
    const int lt = len_trim(rec);
    for (int k = 0; k < lt; ++k)
        if (rec[static_cast<std::size_t>(k)] == '\t') rec[static_cast<std::size_t>(k)] = ' ';
    rec = adjustl(rec);
    if (cut_comments) {
        for (const char* mark : {"#", "!"}) {
            const int i = index(rec, mark);
            if (i > 1) std::fill(rec.begin() + (i - 1), rec.end(), ' ');
        }
    }
    return trim(rec);
}

// findfmt on copies of the caller's texts: a copy of size 0 has no length
// limit.
void find_format(int lun, std::string& aline, std::string_view fields, std::string& fmtstr, int echo_unit,
                 bool comment_switch) {
    const bool unlimited_fmt = fmtstr.empty();
    if (unlimited_fmt) fmtstr = "()";
    else assign_fixed(fmtstr, "()");
    int ifmt = 1;
    int ipos = 0;
    int fpos = 0;
    ierr_fmt = 0;
    const int len_fields = len_trim(fields);
    ++line_nb;

    if (len_fields == 0) {
        ierr_fmt = 1;
        findfmt_err(aline, 0, len_trim(aline));
        add_line_number();
        return;
    }
    const std::string ufields = u_case(fields.substr(0, static_cast<std::size_t>(len_fields)));
    const char last_field = ufields.back();
    int len_line = 0;

    if (lun >= 1) {
        const bool unlimited_line = aline.empty();
        const bool cut = comment_switch && (last_field == 'I' || last_field == 'F');
        while (true) {
            std::string rec;
            const int st = krsl_text_records::read_line(lun, rec);
            if (st == krsl_text_records::iostat_end) {
                ierr_fmt = -1;
                append_line(format("(a,i4)", " => Non FATAL End of file !,  logical unit: ", lun));
                return;
            }
            if (st == krsl_text_records::iostat_record_too_long) {
                // A line longer than the unit reader takes: passed over
                // unread, so the buffer holds nothing of it.
                ierr_fmt = 13;
                if (unlimited_line) aline.clear();
                else assign_fixed(aline, "");
                for (int k = 1; k <= 5; ++k) mess_findfmt.txt(k).clear();
                mess_findfmt.nlines = 1;
                set_line(1, " " + std::string(error_text(13)));
                append_line(format("(a,i0,a)", " => The line holds more than ",
                                   static_cast<long long>(krsl_text_records::max_line_length),
                                   " characters, the longest line read"));
                append_line(" => File: " + trim(krsl_text_records::unit_name(lun)));
                add_line_number();
                return;
            }
            if (st != 0) {
                ierr_fmt = -100 - st;
                findfmt_err(aline, 0, len_trim(aline));
                add_line_number();
                return;
            }
            const std::string cleaned = clean_line(rec, cut);
            if (unlimited_line)
                aline = cleaned;
            else
                assign_fixed(aline, cleaned);
            len_line = len_trim(aline);
            if (echo_unit >= 1) krsl_text_records::write_line(echo_unit, trim(aline));
            const bool skip = cleaned.empty() || cleaned[0] == '!' || cleaned[0] == '#';
            if (skip) {
                ++line_nb;
                continue;
            }
            if (!unlimited_line && cleaned.size() > aline.size()) {
                // The line does not fit the caller's buffer: its end would be
                // lost without a word.
                ierr_fmt = 13;
                findfmt_err(aline, 0, len_line);
                append_line(krsl_text_records::with_file_name(
                    " => File: ", krsl_text_records::unit_name(lun),
                    format("(a,i0,a,i0,a)", " (the line holds ", static_cast<int>(cleaned.size()), " characters, at most ",
                           static_cast<int>(aline.size()), " are read)"),
                    mess_findfmt.txt(1).size()));
                add_line_number();
                return;
            }
            break;
        }
    } else {
        len_line = len_trim(aline);
    }

    // Field loop.
    bool beyond_line = false;
    // A word cut at the maximum width of its field, its characters after
    // the cut left in the line: the column after the cut, the field's width
    // and the whole word (the next field fails there with error 10, whose
    // text then says what is wrong: the word is too long).
    int cut_at = 0, cut_width = 0;
    std::string cut_word;
    while (true) {
        int code = sgetftmfield(ufields, fpos, len_fields);
        if (ierr_fmt == 6) {
            findfmt_err(aline, ipos, len_line);
            add_line_number();
            return;
        }
        if (code == 0) break;
        int count = 0;  // gap of a word field, width of a numeric one
        if (beyond_line) {
            // Fields beyond the end of the line read as 0 or blank.
            // "i1", "f1.0" or "tr1,a" with the field's maximum width.
            buildfmt(code, 1, ifmt, fmtstr, unlimited_fmt);
        } else {
            int err_pos = 0;
            const int after_cut = ipos + 1 == cut_at ? cut_at : 0; // this field begins after a cut word
            cut_at = 0;
            if (code > 0) {
                const int width = code - 48;
                err_pos = treatmcharfield(code, aline, len_line, ipos, count);
                if (ierr_fmt == 0 && code - 48 == width && ipos < len_line && at(aline, ipos + 1) != ' ' &&
                    at(aline, ipos + 1) != '\t') {
                    int first = ipos - width + 1, last = ipos + 1;
                    while (last < len_line && at(aline, last + 1) != ' ' && at(aline, last + 1) != '\t') ++last;
                    cut_at = ipos + 1;
                    cut_width = width;
                    cut_word = aline.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
                }
            } else {
                err_pos = treatnumerfield(code, aline, len_line, ipos, count);
                if (ierr_fmt == 0 && count == 0) {
                    ierr_fmt = 8;
                    return;
                }
            }
            if (ierr_fmt != 0) {
                findfmt_err(aline, err_pos, len_line);
                if (ierr_fmt == 10 && after_cut > 0 && err_pos == after_cut)
                    set_line(1, format("(3a,i0,a)", " FindFMT: the word '",
                                       cut_word.size() > 60 ? cut_word.substr(0, 60) + "..." : cut_word,
                                       "' is longer than the ", cut_width, " characters of its field !"));
                add_line_number();
                return;
            }
            buildfmt(code, count, ifmt, fmtstr, unlimited_fmt);
        }
        if (ierr_fmt == 9) {
            findfmt_err(aline, ipos, len_line);
            add_line_number();
            return;
        }
        if (ipos >= len_line) beyond_line = true;
    }
    // The last comma closes the format.
    if (ifmt >= 2 && fmtstr[static_cast<std::size_t>(ifmt - 1)] == ',') fmtstr[static_cast<std::size_t>(ifmt - 1)] = ')';
}

} // namespace

void findfmt(int lun, text_out aline, std::string_view fields, text_out fmtstr, int echo_unit, bool comment_switch) {
    std::string line = aline.str(), format_text = fmtstr.str();
    find_format(lun, line, fields, format_text, echo_unit, comment_switch);
    aline.assign_growing(line);
    fmtstr.assign_growing(format_text);
}

void init_findfmt(int nline) {
    line_nb = nline;
    mess_findfmt.nlines = 0;
    for (int k = 1; k <= 5; ++k) mess_findfmt.txt(k).clear();
}

void inc_linenum(int n) { line_nb += n; }

} // namespace krsl_string_utilities
