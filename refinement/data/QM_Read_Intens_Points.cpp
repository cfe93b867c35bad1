// qm_read_intens, the pieces the layout readers share to read their records
// and points: lines that must be there, fixed-column records that must reach
// their last field, list-directed values over as many lines as they need,
// the records of a point layout, the grid of a constant step and the count
// guard of the counter-number formats.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "calc/QM_Iterate_Calc_CW.h"
#include "data/QM_Read_Intens_Common.h"
#include "io/QM_InOut_Session.h"

namespace qm_read_intens {

// ---- lines and records ------------------------------------------------------------------------

void need_line(std::string& line, std::string_view what, std::string_view stop_text) {
    const int st = next_line(line);
    if (st == ktr::iostat_end) fail("the file ends before " + std::string(what), stop_text);
    if (st != 0) fail("the line cannot be read: " + ktr::iostat_message(st), stop_text);
}

void check_line_reaches(const std::string& line, int col, std::string_view what, std::string_view stop_text) {
    const int len = ktr::len_trim(line);
    if (len >= col) return;
    fail(ktr::format("(a,i0,a,i0,a)", "the line ends at column ", len, ", before column ", col, " where ") +
             std::string(what) + " must stand",
         stop_text);
}

void fixed_read_failed(std::string_view fmt, std::string_view what, std::string_view stop_text) {
    fail("the line does not read as " + std::string(what) + " by the format " + std::string(fmt) + ": " +
             ktr::last_io_message(),
         stop_text);
}

void read_list_items(std::span<const ktr::in_item> items, std::string_view what, const std::string* first) {
    constexpr std::string_view stop_text = stop_intensity;
    // The lines read so far: a list-directed read runs on into the next line
    // when the values of one do not suffice.
    std::vector<std::string> lines(1);
    if (first)
        lines[0] = *first;
    else
        need_line(lines[0], what, stop_text);
    while (true) {
        std::vector<std::string_view> recs(lines.begin(), lines.end());
        const int st = ktr::read_free_text(recs, items);
        if (st == 0) return;
        if (st != ktr::iostat_end)
            fail("the line does not read as " + std::string(what) + ": " + ktr::last_io_message(), stop_text);
        lines.emplace_back();
        need_line(lines.back(), what, stop_text);
    }
}

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

// The first character at or after i that is no separator (len: none).  Runs
// of blanks, which fill the fixed-width columns of most count files, are
// passed over eight at a time.
std::size_t skip_separators(const char* p, std::size_t i, std::size_t len) {
    constexpr std::uint64_t blanks = 0x2020202020202020ULL;
    for (;;) {
        if constexpr (std::endian::native == std::endian::little) {
            while (i + 8 <= len) {
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                if (const std::uint64_t other = w ^ blanks; other != 0) {
                    i += static_cast<std::size_t>(std::countr_zero(other)) / 8; // (the first byte that is no blank)
                    break;
                }
                i += 8;
            }
        }
        if (i >= len || !is_separator(p[i])) return i;
        ++i;
    }
}

bool is_digit_char(char c) { return c >= '0' && c <= '9'; }

// Whether the comma at offset c of the line, which ends the word from
// `start`, is a decimal comma: the word is digits (a sign before them) set
// off by a blank, a tab or the start of the line, and digits follow the
// comma up to a blank, a tab or the end of the line ("4,2" among counts set
// off by blanks).  A comma between values set off by commas ("42,84,25"),
// or after a number with its point ("0.5,0.6"), separates them, and so does
// the comma of a word that stands alone on its line ("120,135", the last
// line of a file of counts set off by commas): nothing beside it tells the
// two apart, and the free form reads two values.
bool decimal_comma_at(std::string_view line, std::size_t start, std::size_t c) {
    if (start > 0 && line[start - 1] != ' ' && line[start - 1] != '\t') return false;
    std::size_t q = start;
    if (q < c && (line[q] == '+' || line[q] == '-')) ++q;
    if (q == c) return false;
    for (; q < c; ++q)
        if (!is_digit_char(line[q])) return false;
    std::size_t e = c + 1;
    if (e >= line.size() || !is_digit_char(line[e])) return false;
    while (e < line.size() && is_digit_char(line[e])) ++e;
    if (e != line.size() && line[e] != ' ' && line[e] != '\t') return false;
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
    bool alone = true;
    for (std::size_t q0 = 0; q0 < start && alone; ++q0) alone = blank(line[q0]);
    for (std::size_t q1 = e; q1 < line.size() && alone; ++q1) alone = blank(line[q1]);
    return !alone;
}

// The next word of a line from offset i on (empty: none is left), i moved
// past it.  A decimal comma stays within its word, which then reads as no
// number (a comma would make two values of it, every later value one place
// on and the last one left out).
std::string_view next_word(std::string_view line, std::size_t& i) {
    const std::size_t len = line.size();
    i = skip_separators(line.data(), i, len);
    const std::size_t start = i;
    while (i < len && !is_separator(line[i])) ++i;
    if (i < len && line[i] == ',' && decimal_comma_at(line, start, i))
        for (++i; i < len && !is_separator(line[i]);) ++i;
    return line.substr(start, i - start);
}

// The numbers of a line from offset i on: its words that read as numbers, a
// repeat r*c counting its r copies (text after the values is no count).
long numbers_from(std::string_view line, std::size_t i) {
    long count = 0;
    for (std::string_view word = next_word(line, i); !word.empty(); word = next_word(line, i)) {
        int repeat = 1;
        float v = 0.0f;
        if (const std::size_t star = word.find('*'); star != std::string_view::npos) {
            if (ktr::read_free(word.substr(0, star), repeat) != 0 || repeat < 1) continue;
            word = word.substr(star + 1);
        }
        if (word.find_first_of("'\"/") == std::string_view::npos && ktr::read_free(word, v) == 0) count += repeat;
    }
    return count;
}

// The values of one line in free form, put as values k+1 .. need (out[k] ..
// out[need-1]); values after the last one needed are not read.  Stops the
// run at a value that does not read and at a slash (which would end the list
// early).  The words of the messages are made only when one is written.
// `left`: the numbers of the line after the last one needed (numbers_from,
// and the copies of a repeat r*c left), 0 unless the line holds value `need`.
void take_values(std::string_view line, int need, int& k, const list_words& words, float* out, int& left) {
    std::size_t i = 0;
    left = 0;
    while (k < need) {
        const std::string_view word = next_word(line, i);
        if (word.empty()) break;
        float v = 0.0f;
        // A plain number (almost every value of a file) is converted where it
        // stands; any other text takes the route of the free form.
        if (small_whole_number(word, v) || plain_number(word, v)) {
            out[k++] = v;
            continue;
        }
        if (word.front() == '/')
            fail(ktr::format("(a,i0,a,i0,a)", "a slash ends the " + std::string(words.plural) + " after ", k, " of the ", need, " ") +
                     std::string(words.announced),
                 stop_intensity);
        if (word.find(',') != std::string_view::npos)
            fail(ktr::format("(a,i0,a)", std::string(words.singular) + " ", k + 1, " ") + decimal_comma_text(word),
                 stop_intensity);
        long repeat = 1;
        std::string_view value = word;
        if (const std::size_t star = word.find('*'); star != std::string_view::npos) {
            int r = 0;
            if (ktr::read_free(word.substr(0, star), r) != 0 || r < 1 || star + 1 >= word.size())
                fail("the repeated " + std::string(words.singular) + " \"" + std::string(word) + "\" does not read", stop_intensity);
            repeat = r;
            value = word.substr(star + 1);
        }
        if (plain_number(value, v)) {
        } else if (ktr::read_free(value, v) != 0 || value.find_first_of("'\"/") != std::string_view::npos)
            fail(ktr::format("(a,i0,a)", std::string(words.singular) + " ", k + 1, " \"") + std::string(word) +
                     "\" does not read as a number",
                 stop_intensity);
        const long n = std::min<long>(repeat, need - k);
        std::fill(out + k, out + k + n, v);
        k += static_cast<int>(n);
        left = static_cast<int>(std::min<long>(repeat - n, 1000000000L));
    }
    if (k == need) left += static_cast<int>(std::min(numbers_from(line, i), 1000000000L));
}

// ---- the values of a list read on the thread team -------------------------------------------
//
// The text after the position of the file is cut into pieces of bytes; a
// piece holds the lines that begin in it.  First each member reads its
// pieces from the file (at their offsets, the unit left where it is) and
// counts the words of each of their lines; the counts, summed in the order
// of the lines, give the place of the first value of every line and the
// line where the values end.  Then each member reads its pieces again and
// converts their words into their places, noting the line of each point.
// A line the members do not take (a word that is no plain number: a repeat
// count, a slash, a bad value; a last line without line end; a read that
// fails) ends the lines taken: what stands before it is what the reader
// line after line puts there, the unit is moved to its start, and the
// reader line after line goes on from there, with its messages (what the
// pieces after it put in the places after its own is put anew by it).

// The lines of one piece: the offset of its first line and the offset after
// the line end of each (from the start of the round), the count of words of
// each line; `stops`: the line after the last one is for the reader line
// after line.  The sums then note how many of the lines are taken, the
// place of their first value and the line of the data file before the
// first; the conversion, the lines taken before the first that is no list
// of plain numbers (-1: every line taken is), and the numbers of the line
// of value `need` after it (numbers_from, as the reader line after line
// counts them: its words after that value may be text or repeats).
struct text_piece {
    std::int64_t first_start = 0;
    std::vector<std::int64_t> ends;
    std::vector<int> counts;
    bool stops = false;
    int lines_taken = 0, first_value = 0, line_before = 0;
    int plain_lines = -1;
    int left_after_need = 0;
};

// The text of a piece, kept by each thread from piece to piece (its pages
// touched once).
ktr::uncleared_buffer<char>& piece_text() {
    thread_local ktr::uncleared_buffer<char> text("the text of a piece of the data file");
    return text;
}

// The words of a line.
int word_count(std::string_view line) {
    int count = 0;
    for (std::size_t i = 0; !next_word(line, i).empty();) ++count;
    return count;
}

// The line without the carriage return of a line end written on Windows,
// as read_line drops it.
std::string_view without_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The lines of the round (which begins at offset `start` of the file) that
// begin at from .. to - 1 of it, with the counts of their words, into p.
void split_piece(text_piece& p, std::int64_t start, std::int64_t from, std::int64_t to) {
    // The byte before `from` as well: a line begins at `from` when it is a line end.
    const std::int64_t t0 = from > 0 ? from - 1 : 0;
    ktr::uncleared_buffer<char>& t = piece_text();
    t.resize(static_cast<std::size_t>(to - t0));
    std::size_t got = 0, size = 0;
    if (ktr::read_at(data_unit, start + t0, std::span<char>(t.data(), t.size()), got) != 0) {
        p.stops = true;
        return;
    }
    size = got;
    std::size_t s = 0;
    if (from > 0) {
        const void* nl = std::memchr(t.data(), '\n', size);
        if (nl == nullptr) return; // no line begins in the piece
        s = static_cast<std::size_t>(static_cast<const char*>(nl) - t.data()) + 1;
    }
    p.first_start = t0 + static_cast<std::int64_t>(s);
    const std::size_t next_piece = static_cast<std::size_t>(to - t0);
    while (s < next_piece) {
        std::size_t e = 0;
        for (;;) {
            if (const void* nl = std::memchr(t.data() + s, '\n', size - s)) {
                e = static_cast<std::size_t>(static_cast<const char*>(nl) - t.data());
                break;
            }
            // The line goes on past the text read: the next bytes, doubling.
            const std::size_t more = std::max<std::size_t>(4096, size - s);
            if (size - s > ktr::max_line_length) {
                p.stops = true;
                return;
            }
            t.resize(size + more);
            std::size_t g = 0;
            const int st = ktr::read_at(data_unit, start + t0 + static_cast<std::int64_t>(size),
                                        std::span<char>(t.data() + size, more), g);
            size += g;
            if (st != 0 || g == 0) {
                p.stops = true; // (a last line without line end, or a read that fails)
                return;
            }
        }
        const std::string_view line(t.data() + s, e - s);
        if (line.size() > ktr::max_line_length) {
            p.stops = true;
            return;
        }
        p.counts.push_back(word_count(without_return(line)));
        p.ends.push_back(t0 + static_cast<std::int64_t>(e) + 1);
        s = e + 1;
    }
}

// The values of the lines taken of a piece into out (at most `need` in
// all), and the lines of their points when mark_lines; plain_lines set at
// the first line that is no list of plain numbers.
void convert_piece(text_piece& p, std::int64_t start, int need, float* out, bool mark_lines) {
    if (p.lines_taken == 0) return;
    const std::int64_t end = p.ends[static_cast<std::size_t>(p.lines_taken - 1)];
    ktr::uncleared_buffer<char>& t = piece_text();
    t.resize(static_cast<std::size_t>(end - p.first_start));
    std::size_t got = 0;
    if (ktr::read_at(data_unit, start + p.first_start, std::span<char>(t.data(), t.size()), got) != 0 ||
        got != t.size()) {
        p.plain_lines = 0;
        return;
    }
    int k = p.first_value;
    std::size_t s = 0;
    for (int j = 0; j < p.lines_taken; ++j) {
        const std::size_t e = static_cast<std::size_t>(p.ends[static_cast<std::size_t>(j)] - p.first_start) - 1;
        const std::string_view line = without_return(std::string_view(t.data() + s, e - s));
        const int m = std::min(p.counts[static_cast<std::size_t>(j)], need - k);
        std::size_t i = 0;
        for (int w = 0; w < m; ++w) {
            const std::string_view word = next_word(line, i);
            if (!small_whole_number(word, out[k + w]) && !plain_number(word, out[k + w])) {
                p.plain_lines = j;
                return;
            }
        }
        if (mark_lines) points_read_on_line(k + 1, k + m, p.line_before + j + 1);
        if (k + m == need) p.left_after_need = static_cast<int>(std::min(numbers_from(line, i), 1000000000L));
        k += m;
        s = e + 1;
    }
}

// Values k+1 .. need (out[k] .. out[need-1]) by pieces on the team, as far as
// the pieces take them; k, the unit and line_da are left where the reader
// line after line, having read as far, would leave them.
void read_values_on_team(int need, int& k, float* out, bool mark_lines, int& left) {
    namespace lsq = qm_iterate_calc_cw;
    if (lsq::thread_count() <= 1 && !detail::on_one_thread) return;
    while (k < need) {
        std::int64_t start = 0, size = 0;
        if (ktr::text_extent(data_unit, start, size) != 0) return;
        // A round of text for the values left, about 16 bytes a value (the
        // text of a file that holds more after them is not all read).
        constexpr std::int64_t round_cap = std::int64_t{1} << 26;
        const std::int64_t round = std::min({size - start, std::int64_t{16} * (need - k) + 4096, round_cap});
        if (round < std::max<long>(detail::team_bytes, 1)) return;
        const std::int64_t piece_bytes = std::max(detail::piece_bytes, 1L);
        const std::int64_t pieces = std::max<std::int64_t>(16, (round + piece_bytes - 1) / piece_bytes);
        const std::int64_t width = (round + pieces - 1) / pieces;
        std::vector<text_piece> piece(static_cast<std::size_t>(pieces));
        lsq::for_each_index(static_cast<int>(pieces), [&](int c) {
            const std::int64_t from = std::min(round, c * width), to = std::min(round, from + width);
            split_piece(piece[static_cast<std::size_t>(c)], start, from, to);
        });
        // The place of the first value of every piece and its line, in the
        // order of the lines, to the line that holds value `need` or the
        // end of the lines taken.
        int taken_to = 0, place = k, line_number = line_da;
        bool stopped = false;
        for (text_piece& p : piece) {
            p.first_value = place;
            p.line_before = line_number;
            for (std::size_t j = 0; j < p.counts.size() && place < need; ++j) {
                place += std::min(p.counts[j], need - place);
                ++p.lines_taken;
                ++line_number;
            }
            ++taken_to;
            if (place == need || p.stops) {
                stopped = p.stops && place < need;
                break;
            }
        }
        lsq::for_each_index(taken_to, [&](int c) { convert_piece(piece[static_cast<std::size_t>(c)], start, need, out, mark_lines); });
        // The lines taken, to the first that is no list of plain numbers.
        std::int64_t after = -1;
        for (int c = 0; c < taken_to; ++c) {
            const text_piece& p = piece[static_cast<std::size_t>(c)];
            const int lines = p.plain_lines >= 0 ? p.plain_lines : p.lines_taken;
            for (int j = 0; j < lines; ++j) {
                k += std::min(p.counts[static_cast<std::size_t>(j)], need - k);
                left = k == need ? p.left_after_need : 0;
                ++line_da;
                after = p.ends[static_cast<std::size_t>(j)];
            }
            if (p.plain_lines >= 0) {
                stopped = true;
                break;
            }
        }
        if (after >= 0 && ktr::move_to_offset(data_unit, start + after) != 0)
            fail("the line cannot be read: " + ktr::iostat_message(ktr::iostat_read_failed), stop_intensity);
        if (stopped || after < 0) return;
    }
}

} // namespace

std::string decimal_comma_text(std::string_view word) {
    std::string pointed(word);
    pointed[pointed.find(',')] = '.';
    return "\"" + std::string(word) + "\" holds a decimal comma: write " + pointed + " (a comma separates two values)";
}

std::string_view decimal_comma_word(std::string_view line) {
    std::size_t i = 0;
    while (true) {
        const std::string_view word = next_word(line, i);
        if (word.empty()) return word;
        if (word.find(',') != std::string_view::npos) return word;
    }
}

void read_list_values(int need, const list_words& words, std::span<float> out, bool mark_lines, int* left_on_line) {
    int left = 0;
    if (left_on_line != nullptr) *left_on_line = 0;
    if (need <= 0) return;
    if (static_cast<std::size_t>(need) > out.size())
        ktr::array_bound_violation("values of a list", 1, need, 1, static_cast<long>(out.size()));
    if (mark_lines) expect_points(need);
    std::string line;
    int k = 0;
    read_values_on_team(need, k, out.data(), mark_lines, left);
    while (k < need) {
        const int st = next_line(line);
        if (st == ktr::iostat_end)
            fail(ktr::format("(a,i0,a,i0,a)", "the file ends after ", k, " of the ", need, " ") +
                     std::string(words.plural) + " " + std::string(words.announced),
                 stop_intensity);
        if (st != 0) fail("the line cannot be read: " + ktr::iostat_message(st), stop_intensity);
        const int first = k + 1;
        take_values(line, need, k, words, out.data(), left);
        if (mark_lines) points_read(first, k);
    }
    if (left_on_line != nullptr) *left_on_line = left;
}

void warn_values_left(int n, int need, int left, const list_words& words) {
    int first_line = left > 0 ? line_da : 0;
    long more = left;
    if (!kept_for_next_pattern(n)) {
        // The file is closed after this pattern: what it holds after the
        // counts is read by no one.  (Kept open, it is the next bank's.)
        const int line_before = line_da;
        std::string line;
        while (next_line(line) == 0 && !begins_with(line, "BANK")) {
            if (!line.empty() && (line[0] == '!' || line[0] == '#')) continue;
            const long v = numbers_from(line, 0);
            if (v > 0 && first_line == 0) first_line = line_da;
            more += v;
        }
        line_da = line_before;
    }
    if (more == 0) return;
    const int shown = static_cast<int>(std::min<long>(more, 2000000000L));
    quelmark_inout::mess_cons_and_listing(where_line(
        first_line,
        ktr::format("(a,i0,a,i0,a)", "WARNING: ", shown, shown == 1 ? " value after the " : " values after the ", need,
                    " " + std::string(words.plural) + " " + std::string(words.announced) +
                        " are not read: the file holds more counts than its header gives (a header line lost, "
                        "whose first line of counts then reads as THMIN STEP THMAX, or a value of the header wrong)")));
}

void read_point_records(int npts, const point_layout& layout, std::string_view announced,
                        const std::function<void(int, const float*, int)>& take, bool mark_lines) {
    std::string line;
    const int per = layout.values;
    std::vector<float> r(static_cast<std::size_t>(per * layout.per_record), 0.0f);
    std::vector<int> ints(static_cast<std::size_t>(layout.per_record), 0);
    std::vector<ktr::in_item> items;
    if (mark_lines) expect_points(npts);
    int i = 0;
    while (i < npts) {
        const int st = next_line(line);
        if (st != 0)
            fail(ktr::format("(a,i0,a,i0,a)", "the file ends after ", i, " of the ", npts, " points ") +
                     std::string(announced) + " announces",
                 stop_intensity);
        const int m = std::min(layout.per_record, npts - i);
        // A record reaches the last field of its last point, or (not
        // whole_records) may end before the last fields of that point (the
        // blanks after them cut off), not before the point: a blank line, or
        // a line cut short, among the records, or the last line of a file
        // cut in the middle, would read its points as zeros, and those of a
        // record among the others would put every later count at the
        // abscissa of another point.  (The message is made only for a line
        // that falls short.)
        if (const int col = (m - 1) * layout.width + (layout.whole_records ? layout.last_start : 1);
            ktr::len_trim(line) < col)
            check_line_reaches(line, col,
                               ktr::format("(a,i0)", layout.whole_records ? "the last value of point "
                                                                          : "the first value of point ",
                                           i + m));
        items.clear();
        for (int j = 0; j < m; ++j)
            for (int c = 0; c < per; ++c) {
                if (c == 0 && layout.first_is_integer)
                    items.push_back(ktr::detail::in_of(ints[static_cast<std::size_t>(j)]));
                else
                    items.push_back(ktr::detail::in_of(r[static_cast<std::size_t>(j * per + c)]));
            }
        const std::string_view recs[] = {line};
        if (ktr::read_records(recs, layout.fmt, items) != 0)
            fail("the record does not read by the format " + std::string(layout.fmt) + ": " + ktr::last_io_message(),
                 stop_intensity);
        for (int j = 0; j < m; ++j) {
            if (mark_lines) point_read(i + j + 1);
            take(i + j + 1, r.data() + j * per, ints[static_cast<std::size_t>(j)]);
        }
        i += m;
    }
}

// ---- the points of a pattern ------------------------------------------------------------------

std::string where_line(int line, std::string_view text) {
    return ktr::position_message({data_file, line}, text, 400);
}

int grid_points(float thmin, float step, float thmax, float add) {
    if (!std::isfinite(thmin) || !std::isfinite(thmax) || !std::isfinite(step))
        fail("THMIN, STEP and THMAX must be finite numbers", stop_intensity);
    if (!(step > 0.0f)) fail(ktr::format("(a,g0)", "the step must be positive, the header gives ", step), stop_intensity);
    const float q = (thmax - thmin) / step + add;
    if (!(q < static_cast<float>(point_capacity()) + 1.0f)) too_many_points(q < 2.0e9f ? static_cast<long>(q) : 2147483647L);
    const int m = static_cast<int>(q);
    check_two_points(m, "between THMIN and THMAX");
    return m;
}

void count_guard(int n, int npts, float f, bool nonpositive_to_one) {
    for (int i = 1; i <= npts; ++i) {
        if (qp::y(i, n) <= 1.0e-5f) qp::y(i, n) = 1.0f;
        int& w = qp::iww(i, n);
        if (w == 0 || (nonpositive_to_one && w < 0)) w = 1;
        if (w < 0) {
            quelmark_inout::mess_cons(where_line(line_of_point(i), ktr::format("(a,i0,a,i0,a)", "point ", i, ": the number of cells ", w,
                                                                            " summed into the point is negative")));
            stop_run(stop_intensity);
        }
        qp::var(i, n) = f * qp::y(i, n) / static_cast<float>(w);
    }
}

float mean_variance_ratio(int n, int m) {
    double s = 0.0;
    for (int i = 1; i <= m; ++i) s += qp::var(i, n) / std::max(qp::y(i, n), 0.001f);
    return static_cast<float>(s / m);
}

void grid_abscissae(int n, int npts) {
    for (int i = 1; i <= npts; ++i) qp::txv(i, n) = qp::thmin(n) + static_cast<float>(i - 1) * qp::step(n);
}

} // namespace qm_read_intens
