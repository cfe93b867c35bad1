// read_pcr_mod: the reading frame shared by every block reader of the
// control file (data lines, raw lines, giving a line back, the echo, the
// messages that name the line).
#include <span>

#include "model/QM_Globals.h"
#include "run/QM_InOut.h"
#include "pcr/QM_Pcr.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;

namespace {

// Width of the message lines of the line reader, and of the position line
// after its leading " => ".
constexpr std::size_t message_width = 132;
constexpr std::size_t position_width = message_width - 4;

} // namespace

void add_message_line(std::string_view text) {
    su::message_lines_type& m = su::mess_findfmt;
    if (m.nlines < 5) ++m.nlines;
    m.txt(m.nlines) = text;
}

int current_line() { return su::line_nb; }

std::string position_line(std::string_view text, int line) {
    const ktr::input_position_type where{ktr::trim(ktr::unit_name(pcr_unit)), line < 0 ? 0 : line};
    return " => " + ktr::position_message(where, text, position_width);
}

void reader_error(std::initializer_list<std::string_view> lines, std::string_view what, int line, int code) {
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

bool next_data_line(std::string_view what, std::string_view fields) {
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
    const std::string_view recs[] = {aline.view()};
    const int st = ktr::read_records(std::span<const std::string_view>(recs, 1), fmtformat.trimmed(), items);
    if (st == 0) return true;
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
