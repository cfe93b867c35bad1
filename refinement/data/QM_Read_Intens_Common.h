// qm_read_intens, the pieces that the layout readers share: reading the data
// file line by line with its line count, the failure reports that name the
// file and the line, the point limit, the TSAMP keyword, the DATT record and
// the acceptance window.  Included only by the files of the module.
#pragma once

#include <string>
#include <string_view>

#include "model/QM_Globals.h"
#include "run/QM_InOut.h"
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
void point_moved(int from, int to);
// Forgets the lines of the points (a new file, or points made anew).
void forget_point_lines();
// The one check of the observed points of pattern n that every reader goes
// through (the completion of readint calls it; a reader may call it earlier,
// before it interpolates, say): the abscissae are finite and increase, the
// counts and their variances are finite, and a variance is not negative
// where the weights of the pattern are taken from it (Iwg 0).  Stops the run
// naming the file and the line of the point (its number where no line is
// known).
void check_points(int n);

// ---- point lines ----------------------------------------------------------------------------

// The values X, Y, SIGMA of a data line (the missing ones 0), as findfmt with
// the field string "fff" and the format it builds read them; the line is
// not blank.  A line of up to three plain decimal numbers is read at once;
// any other goes through findfmt (in aline, tabs turned into blanks first
// when clean_tabs is set), whose faults stop the run.  False when findfmt
// accepts the line but the values do not read by its format.
bool read_point_line(const std::string& line, float& x, float& y, float& s, bool clean_tabs);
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

} // namespace qm_read_intens
