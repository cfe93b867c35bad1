// qm_read_intens, the pieces that the layout readers share: reading the data
// file line by line with its line count, the failure reports that name the
// file and the line, the point limit, the TSAMP keyword, the DATT record and
// the acceptance window.  Included only by the files of the module.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "data/QM_Read_Intens.h"

namespace qm_read_intens {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

inline constexpr int data_unit = 4;    // the data file
inline constexpr int listing_unit = 7; // the listing (.out)
inline constexpr int rpa_unit = 2;     // the parameter file (.rpa)

// The stop texts of the readers.
inline constexpr std::string_view stop_intensity = " Error on Intensity file, check your instr parameter! ";
inline constexpr std::string_view stop_end_dat = " End of file *.DAT ";
inline constexpr std::string_view stop_too_many = " Too many points ";
inline constexpr std::string_view stop_uxd = " Error on Socabim UXD Intensity file, check your instr parameter! ";
inline constexpr std::string_view stop_interrupted = " Program interrupted";
inline constexpr std::string_view profile_error = " Error reading a profile DATA file:";

// ---- the data file -----------------------------------------------------------------------------

// The next line of the data file whole (line_da counts it); the I/O status.
int next_line(std::string& line);
// Back to the start of the line just read (line_da counts it off).
void back_line();
// "file, line N: text" at the current line of the data file.
std::string where(std::string_view text);

// ---- failures (each ends the run) --------------------------------------------------------

// The stop text alone.
[[noreturn]] void stop_run(std::string_view stop_text);
// The place and what is wrong, then the stop text.
[[noreturn]] void fail(std::string_view what, std::string_view stop_text);
// The place and what is wrong in the words of the findfmt failure block.
[[noreturn]] void fail_profile(std::string_view what);
// The findfmt failure block: the heading, the lines of mess_findfmt, the stop.
[[noreturn]] void findfmt_failure();
// The point-limit report for a pattern of m points, then " Too many points ".
[[noreturn]] void too_many_points(long m);
// Stops unless m points fit the pattern (the point-limit report otherwise).
void check_point_count(long m);
// Stops unless 2 <= m: every pattern needs two points for the abscissa
// after its last point.
void check_two_points(long m, std::string_view what, std::string_view stop_text = stop_intensity);

// ---- the check of the points (every reader) --------------------------------------------------

// Point k of the pattern came from the current line of the data file: the
// check of the points names that line.  A reader calls it where it stores
// the point; a reader that moves points moves their lines with them.
void point_read(int k);
// Points first..last (those from 1 on) came from the current line.
void points_read(int first, int last);
// A reader that knows how many points it marks makes room for their lines
// at once (rather than the table growing again and again along the file).
void expect_points(int count);
void point_moved(int from, int to);
// Points first..last (1 <= first, last within the room expect_points made)
// came from line `line` of the data file: the members of the thread team
// note the lines of their own points this way, side by side.
void points_read_on_line(int first, int last, int line);
// Forgets the lines of the points (a new file, or points made anew).
void forget_point_lines();
// The line of point k: line_of_point (QM_Read_Intens.h).
// The one check of the observed points of pattern n that every reader goes
// through (the completion of readint calls it; a reader may call it earlier,
// before it interpolates, say): the abscissae are finite and increase, the
// counts are at most max_count in magnitude and their sigmas at most
// max_count, and a variance is not negative
// where the weights of the pattern are taken from it (every Iwg but 1,
// weights scaled by the mean variance, and 2, unit variances).  Stops the run
// naming the file and the line of the point (its number where no line is
// known).
void check_points(int n, std::string_view stop_text = stop_intensity);

// The largest count (and sigma) of a profile point: its square, 1e30, and
// the sums of squares over a pattern stay within single precision.
inline constexpr float max_count = 1.0e15f;

// ---- fixed-column and free-form records -------------------------------------------------------

// The next line into `line`; at the end of the file, or on a line that
// cannot be read, the run stops with "the file ends before <what>".
void need_line(std::string& line, std::string_view what, std::string_view stop_text = stop_intensity);
// Stops unless the line (trailing blanks not counted) reaches column col,
// the first column of the last field it is to hold: a line cut short would
// otherwise read its missing fields as zeros.
void check_line_reaches(const std::string& line, int col, std::string_view what,
                        std::string_view stop_text = stop_intensity);
// The stop of a record that does not read by its fixed-column format.
[[noreturn]] void fixed_read_failed(std::string_view fmt, std::string_view what,
                                    std::string_view stop_text = stop_intensity);
// The values of a fixed-column record by its format (blanks in a numeric
// field ignored, an all-blank field zero, implied decimals), the line
// reaching column need_col (0: any length).  Stops naming the line when it
// does not read.
template <class... T>
void read_fixed(const std::string& line, std::string_view fmt, int need_col, std::string_view what, T&... xs) {
    if (need_col > 0) check_line_reaches(line, need_col, what);
    if (ktr::read_fmt(line, fmt, xs...) != 0) fixed_read_failed(fmt, what);
}
// A list-directed read of the items from the next lines (from `first`, a
// line already read, when given), continuing over as many lines as the items
// need; stops naming the line when the file ends first or a value does not
// read.
void read_list_items(std::span<const ktr::in_item> items, std::string_view what, const std::string* first = nullptr);
template <class... T>
void read_list(std::string_view what, T&... xs) {
    const ktr::in_item items[] = {ktr::detail::in_of(xs)...};
    read_list_items(items, what);
}
template <class... T>
void read_list_from(const std::string& first, std::string_view what, T&... xs) {
    const ktr::in_item items[] = {ktr::detail::in_of(xs)...};
    read_list_items(items, what, &first);
}
// The words of the messages about a list of values: "count", "counts",
// "the header announces".
struct list_words {
    std::string_view singular;
    std::string_view plural;
    std::string_view announced;
};
// Reads `need` values in free form from the next lines (blanks, tabs, commas
// or semicolons between them, r*c for r copies of c, any number to a line,
// the values after the last one needed not read) and stores value k
// (1-based) into out[k - 1] (out holds at least need values: checked once),
// and, when mark_lines, notes its line for the point check (point_read).
// Stops naming the line at a value that does not read, at a slash and when
// the file ends first ("the file ends after k of the need counts the header
// announces").  left_on_line, when given, receives the number of values of
// the last line read after value `need` (those the read leaves).
void read_list_values(int need, const list_words& words, std::span<float> out, bool mark_lines,
                      int* left_on_line = nullptr);
// The values a list of `need` counts leaves unread: `left` of them on its
// last line and, when the data file is not kept open for the next pattern,
// those of the lines after it (to the end of the file or a line beginning
// with BANK, the next bank of the file; comment lines passed over).  A file
// that holds more values than its header announces (a header line lost,
// whose first line of counts is then read as THMIN STEP THMAX, or a count or
// a range wrong) is named in a warning at the first line of such values.
void warn_values_left(int n, int need, int left, const list_words& words);
// The data file of pattern n stays open for the next pattern (its next
// bank): the next pattern names the same file and is time of flight.
bool kept_for_next_pattern(int n);
// The members of the thread team read the lines of the values by pieces
// of the file where more than one thread runs (on one as well when
// on_one_thread is set, for the tests) and the text left in the file for
// the values (about 16 bytes a value) is team_bytes or more: pieces of
// piece_bytes at most, 16 at least.  The values, the lines of the points,
// the position of the file and every message are those of the reading line
// after line.
namespace detail {
inline long team_bytes = 65536;
inline long piece_bytes = 16384;
inline bool on_one_thread = false;
} // namespace detail

// The records of a point layout: per_record points a record, each of
// `values` values in `width` columns, its last field starting at column
// last_start of the point; the first value of a point is an integer when
// first_is_integer (a counter number).  A record must reach the last field
// of its last point unless whole_records is false: then a record may end
// before the last fields of its last point (which read as zeros), and must
// reach the first value of that point (a blank line, or a line cut short,
// is refused).
struct point_layout {
    std::string_view fmt;
    int per_record;
    int values;
    int width;
    int last_start;
    bool first_is_integer = false;
    bool whole_records = true;
};
// Reads npts points of the layout from the next records; take(i, values,
// integer) stores point i, whose line is noted for the point check (unless
// mark_lines is false: a second block of values of the same points).  A
// missing, short or unreadable record stops the run ("the file ends after i
// of the npts points <announced> announces").
void read_point_records(int npts, const point_layout& layout, std::string_view announced,
                        const std::function<void(int, const float*, int)>& take, bool mark_lines = true);

// ---- the points of a pattern ----------------------------------------------------------------

// "file, line N: text" at the given line.
std::string where_line(int line, std::string_view text);

// The number of points of the grid from THMIN to THMAX at STEP,
// int((thmax - thmin) / step + add): add 1.5 rounds a THMAX that is not a
// whole number of steps from THMIN to the nearest point count.  A step that
// is not positive, values that are not finite, fewer than two points or
// more than the capacity stop here.
int grid_points(float thmin, float step, float thmax, float add = 1.5f);
// The count guard of the counter-number formats over points 1..npts: a count
// of 1.0e-5 or below becomes 1, a counter number of 0 (or below, with
// nonpositive_to_one) becomes 1, var = f y / iww; a negative counter number
// left stops the run.
void count_guard(int n, int npts, float f, bool nonpositive_to_one);
// The mean of var / max(y, 0.001) over points 1..m.
float mean_variance_ratio(int n, int m);
// The grid abscissae txv(i) = thmin + (i - 1) step, i = 1..npts.
void grid_abscissae(int n, int npts);

// ---- point lines ----------------------------------------------------------------------------

// A line with each tab made a blank: findfmt ends a field at a tab that
// does not open it, so that two tabs, or a blank and a tab, as an editor
// aligns columns, would make an empty value and shift those after it.  The
// point lines and the INTER line are read so.
std::string tabs_as_blanks(std::string_view line);
// The values X, Y, SIGMA of a data line (the missing ones 0), as findfmt with
// the field string "fff" and the format it builds read them, tabs taken as
// blanks; the line is not blank.  A line of up to three plain decimal
// numbers set off by blanks or tabs is read at once; any other goes through
// findfmt (in aline, tabs_as_blanks), whose faults stop the run.  False when
// findfmt accepts the line but the values do not read by its format.
// values receives the number of values the line holds (1 to 3).
bool read_point_line(const std::string& line, float& x, float& y, float& s, int& values);
// The sigma column of the lines X, Y, SIGMA of a free-form layout, which a
// line may leave out.  A line of X alone (a line cut short, its count lost)
// and a negative sigma are refused at their line; a point whose sigma is 0
// or left out, in a file whose other points give theirs, is counted, and
// the reader warns once at the first of them (such a point takes a variance
// of its own, 1 or FAC_Y, which gives a count of 10000 a hundred times the
// weight of its neighbours).
struct sigma_column {
    int given = 0;         // points with a sigma above 0
    int missing = 0;       // points whose sigma is 0 or left out
    int first_missing = 0; // the line of the first of them
    // The point of the current line, which holds `values` values (1 to 3).
    void note(int values, float x, float sigma);
    // The warning, when some points give a sigma and others do not; variance
    // says what the others take ("the variance 1").
    void warn(std::string_view variance) const;
};

// A plain decimal number, [sign] digits [. digits] [e|E [sign] digits] with
// at least one digit before the exponent, into v, with the value the free
// form gives it; false for any other text and for a value outside the range
// of a single (which the free form reads by its own rules).
bool plain_number(std::string_view t, float& v);
// A whole number of at most seven digits with an optional sign (the counts
// of most files): a single exactly, so that its value is the one of
// plain_number without the general conversion; false for any other text.
inline bool small_whole_number(std::string_view t, float& v) {
    const std::size_t n = t.size();
    const std::size_t s = n > 0 && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    if (n <= s || n - s > 7) return false;
    int whole = 0;
    for (std::size_t q = s; q < n; ++q) {
        const unsigned d = static_cast<unsigned char>(t[q]) - static_cast<unsigned>('0');
        if (d > 9) return false;
        whole = 10 * whole + static_cast<int>(d);
    }
    v = t[0] == '-' ? -static_cast<float>(whole) : static_cast<float>(whole);
    return true;
}
// True when the line is blank or its first character that is not a blank
// or a tab is "!" or "#".
bool comment_or_blank(std::string_view line);

// ---- shared building blocks -----------------------------------------------------------------

// The listing line.
void listing(std::string_view text);
// The TSAMP keyword of a line: tsamp(n) from the text after it, 0 when that
// does not read (reading goes on, with a warning).
void tsamp_keyword(std::string_view line, int n);
// A temperature or run number from a text: false (and a warning naming the
// line) when it does not read.
bool read_descriptive(std::string_view text, float& value, std::string_view what);
bool read_descriptive(std::string_view text, int& value, std::string_view what);
// The DATT record on the parameter file when jcil > 0.
void write_datt(int n);
// The acceptance window of the usable range: true when x is dropped.
bool outside_window(float x, int n);
// True when the text (trailing blanks ignored) begins with the word.
bool begins_with(std::string_view text, std::string_view word);

// ---- the layouts of readint (each leaves its pattern for the completion) ----------------------

void read_free_format(int n);   // instr 0
void read_xy_sigma(int n);      // instr 10
void read_multibank(int n, bool just_opened); // instr 14 and -14
void read_q5m(int n);           // instr 1
void read_q5p_fixed_step(int n); // instr 2
void read_q5p_sets(int n);      // instr 3
void read_q5m_summed(int n);    // instr 6
void read_q9(int n);            // instr 7
void read_synchrotron(int n);   // instr 4
void read_bnbl(int n);          // instr -4
void read_two_axis(int n);      // instr 5
void read_dmc(int n);           // instr 8
void read_variable_time(int n); // instr 11 and -11
void read_panalytical(int n);   // instr 13: the reader chosen by the extension

} // namespace qm_read_intens
