// read_pcr_mod: the reading frame shared by every block reader of the
// control file (data lines, raw lines, giving a line back, the echo, the
// messages that name the line).
#include <algorithm>
#include <charconv>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;

namespace {

// Width of the message lines of the line reader: a longer message goes on
// over further lines (add_message_line), the file name of a position line
// kept whole unless it is longer than this.
constexpr std::size_t message_width = 132;
constexpr std::size_t position_width = 1024;

// A message as lines of at most width characters, so that the message
// lines show it whole: the text is split at its line breaks ('\n'), and a
// part longer than width is broken at the last blank that leaves a line of
// at most width characters (a word longer than a line at the width), each
// further line starting with four blanks; trailing blanks are dropped.  An
// empty text gives one empty line.
std::vector<std::string> wrap_message(std::string_view text, std::size_t width) {
    constexpr std::string_view indent = "    ";
    std::vector<std::string> lines;
    const auto trimmed = [](std::string_view t) { return std::string(t.substr(0, static_cast<std::size_t>(ktr::len_trim(t)))); };
    std::size_t start = 0;
    for (;;) {
        const std::size_t brk = text.find('\n', start);
        std::string_view part = text.substr(start, brk == std::string_view::npos ? std::string_view::npos : brk - start);
        std::string prefix;
        while (prefix.size() + static_cast<std::size_t>(ktr::len_trim(part)) > width) {
            const std::size_t room = width - prefix.size();
            // The last blank within the room after the first word.
            const std::size_t first_word = part.find_first_not_of(' ');
            std::size_t cut = part.rfind(' ', room);
            if (cut == std::string_view::npos || cut <= first_word) cut = room;
            lines.push_back(trimmed(prefix + std::string(part.substr(0, cut))));
            part = part.substr(cut);
            const std::size_t next = part.find_first_not_of(' ');
            part = next == std::string_view::npos ? std::string_view() : part.substr(next);
            prefix = indent;
        }
        if (!part.empty() || prefix.empty()) lines.push_back(trimmed(prefix + std::string(part)));
        if (brk == std::string_view::npos) break;
        start = brk + 1;
    }
    return lines;
}

} // namespace

std::string first_word_unless_number() {
    if (su::ierr_fmt == -1) return {};
    const std::string line = ktr::trim(ktr::adjustl(std::string(aline.view())));
    const std::string word = line.substr(0, line.find_first_of(" \t"));
    float number = 0.0f;
    if (word.empty() || ktr::read_free(word, number) == 0) return {};
    // A hint quotes the word: a longer one (a line of 100,000 letters) is
    // cut, so that the hint's lines do not push the position line of the
    // message, the file and the line, out of its five lines.
    constexpr std::size_t quoted = 32;
    return word.size() > quoted ? word.substr(0, quoted) + "..." : word;
}

namespace {
// The values a word of a free-form list stands for: a repeat count r*c (r
// of 1 or more, c a number or nothing) for r, as the free-form read takes
// it; a number for 1; any other word for none.
int values_of_word(std::string_view word) {
    const std::size_t star = word.find('*');
    if (star != std::string_view::npos && star > 0) {
        int r = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + star, r);
        const std::string_view value = word.substr(star + 1);
        float number = 0.0f;
        if (error != std::errc() || end != word.data() + star || r < 1) return 0;
        return value.empty() || ktr::read_free(value, number) == 0 ? r : 0;
    }
    float number = 0.0f;
    return ktr::read_free(word, number) == 0 ? 1 : 0;
}
} // namespace

int leading_numbers(std::string_view text, std::string_view separators) {
    const std::string line = ktr::trim(ktr::adjustl(std::string(text)));
    int n = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(separators, at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(line.find_first_of(separators, start), line.size());
        const int values = values_of_word(std::string_view(line).substr(start, end - start));
        if (values == 0) break;
        // (a count beyond any list of a line is held where it stands)
        n = values > std::numeric_limits<int>::max() - n ? std::numeric_limits<int>::max() : n + values;
        at = end;
    }
    return n;
}

int leading_numbers() {
    if (su::ierr_fmt == -1) return 0;
    return leading_numbers(aline.view(), " \t");
}

void warn_codes_beyond(std::string_view record, int n) {
    const int held = leading_numbers();
    if (held <= n) return;
    const int extra = held - n;
    qi::mess_cons_and_listing(ktr::trim(position_line(
        ktr::format("(a,i0,a,i0,a)", "WARNING: the line read as the " + std::string(record) + " holds ", held,
                    " numbers, not ", n,
                    " (one code for each value): " +
                        (extra == 1 ? std::string("the last number is not read")
                                    : ktr::format("(a,i0,a)", "the last ", extra, " numbers are not read"))),
        current_line())));
}

void add_message_line(std::string_view text) {
    su::message_lines_type& m = su::mess_findfmt;
    constexpr int capacity = 5;
    for (const std::string& piece : wrap_message(text, message_width)) {
        if (m.nlines < capacity) {
            ++m.nlines;
        } else {
            // Full: the oldest line gives way, so that the newest text is whole.
            for (int k = 1; k < capacity; ++k) m.txt(k) = m.txt(k + 1).view();
        }
        m.txt(m.nlines) = piece;
    }
}

int current_line() { return su::line_nb; }

std::string position_line(std::string_view text, int line) {
    const ktr::input_position_type where{ktr::trim(ktr::unit_name(pcr_unit)), line < 0 ? 0 : line};
    return " => " + ktr::position_message(where, text, position_width);
}

namespace {
// The error set is the refusal of a value held from an earlier line.
bool held_value_refused = false;
} // namespace

void add_hint_line(std::string_view text) {
    if (!held_value_refused) add_message_line(text);
}

void reader_error(std::initializer_list<std::string_view> lines, std::string_view what, int line, int code) {
    held_value_refused = false;
    su::ierr_fmt = code;
    su::message_lines_type& m = su::mess_findfmt;
    m.nlines = 0;
    for (int k = 1; k <= 5; ++k) m.txt(k).clear();
    for (std::string_view l : lines) add_message_line(l);
    add_message_line(position_line(what, line < 0 ? current_line() : line));
}

void echo(std::string_view line) {
    if (quelmark_inout::lpcr > 0) ktr::write_line(quelmark_inout::lpcr, ktr::trim_view(line));
}

bool comment_line(std::string_view line) { return !line.empty() && line[0] == '!'; }

namespace {
// A value of a record that the reader refuses whatever its field
// (ktr::refused_value: the least int, or a real that is no finite number,
// which no record holds and the writer of the file refuses), kept until
// the record's own checks have run: a check of its field names the field
// and its range; where none does, the next record read (or the end of the
// file) refuses the value at its line.
struct refused_in_record {
    bool set = false;
    std::string what;
    int line = 0;
    ktr::refused_item item;
};
refused_in_record refused_pending;
} // namespace

bool refuse_pending_value() {
    if (!refused_pending.set) return false;
    refused_pending.set = false;
    reader_error({}, "the " + refused_pending.what + " gives " + refused_pending.item.value + ": " +
                         refused_pending.item.rule,
                 refused_pending.line);
    held_value_refused = true;
    return true;
}

void forget_pending_value() {
    refused_pending.set = false;
    held_value_refused = false;
}

void hold_refused_value(std::string_view what, std::span<const ktr::in_item> items) {
    quelmark_inout::note_value_lines(items, current_line());
    if (refused_pending.set) return; // the first of the file is refused
    if (const ktr::refused_item r = ktr::refused_value(items, ktr::refused_kinds::integers_and_reals);
        !r.value.empty())
        refused_pending = {true, std::string(what), current_line(), r};
}

bool next_data_line(std::string_view what, std::string_view fields) {
    if (refuse_pending_value()) return false;
    fmtfields = fields;
    su::findfmt(pcr_unit, aline, fmtfields.view(), fmtformat, quelmark_inout::lpcr);
    if (su::ierr_fmt == 0) return true;
    if (su::ierr_fmt == -1) {
        // The line reader counted one line beyond the last of the file.
        const int last = current_line() - 1;
        add_message_line(
            position_line(ktr::format("(a,i0,2a)", "the file ends after line ", last, ", before the ", what), 0));
    } else {
        add_message_line(position_line("error in the " + std::string(what), current_line()));
    }
    return false;
}

bool read_values_items(std::string_view what, std::initializer_list<ktr::in_item> items) {
    return read_values_span(what, std::span<const ktr::in_item>(items.begin(), items.size()));
}

bool read_values_span(std::string_view what, std::span<const ktr::in_item> items) {
    if (refuse_pending_value()) return false;
    const std::string_view recs[] = {aline.view()};
    const int st = ktr::read_records(std::span<const std::string_view>(recs, 1), fmtformat.trimmed(), items);
    if (st == 0) {
        hold_refused_value(what, items);
        return true;
    }
    reader_error({" " + ktr::trim(ktr::last_io_message())}, "a value of the " + std::string(what) + " cannot be read");
    return false;
}

int next_raw_line(std::string& line, raw_text text, raw_echo echo_it) {
    const int st = ktr::read_line(pcr_unit, line);
    if (st != 0) {
        line.clear();
        return st;
    }
    su::inc_linenum(1);
    if (text == raw_text::cleaned) line = ktr::trim(quelmark_params::adjl_tab(line));
    if (echo_it == raw_echo::echoed) echo(line);
    if (ktr::len_trim(line) > line_length) {
        line.resize(line_length);
        return raw_line_too_long;
    }
    return 0;
}

void raw_line_error(int st, std::string_view what, std::initializer_list<std::string_view> lines, int code) {
    if (st == ktr::iostat_end)
        reader_error(lines,
                     ktr::format("(a,i0,2a)", "the file ends after line ", current_line(), ", before the ", what), 0,
                     code == 0 ? -1 : code);
    else if (st == raw_line_too_long)
        reader_error(lines, ktr::format("(3a,i0,a)", "the ", what, " is longer than ", line_length, " characters"),
                     -1, code == 0 ? 100 : code);
    else
        reader_error(lines, "the " + std::string(what) + " cannot be read (" + ktr::iostat_message(st) + ")",
                     current_line() + 1, code == 0 ? 100 : code);
}

bool required_raw_line(std::string& line, std::string_view what, raw_text text, raw_echo echo_it) {
    const int st = next_raw_line(line, text, echo_it);
    if (st == 0) return true;
    raw_line_error(st, what);
    return false;
}

bool first_raw_line_after_comments(std::string& line, std::string_view what,
                                   std::initializer_list<std::string_view> lines, int code) {
    do {
        const int st = next_raw_line(line);
        if (st != 0) {
            raw_line_error(st, what, lines, code);
            return false;
        }
    } while (comment_line(line));
    return true;
}

void give_back() {
    ktr::backspace_unit(pcr_unit);
    if (quelmark_inout::lpcr > 0) ktr::backspace_unit(quelmark_inout::lpcr);
    su::inc_linenum(-1);
}

void stage_missing(std::string_view what, std::string_view consequence) {
    quelmark_inout::not_available(what, consequence);
}

void phase_block_missing(std::string_view what, int iph) {
    quelmark_inout::not_available(what, krsl_text_records::format("(a,i0,a,i0,a)",
                                                                  "the control file has been read up to this block "
                                                                  "of phase ",
                                                                  iph, " (line ", current_line(),
                                                                  "); nothing has been refined"));
}

} // namespace read_pcr_mod
