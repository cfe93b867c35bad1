// qm_read_intens: the readers of observed powder profiles.
//
// readint(n) reads the data file of pattern n into the global data model:
// the point columns y, var, txv, iww of the pattern and its npts, thmin,
// step, thmax, iconstep, cnorm, numor, tsamp and yo_max.  The data-format
// code instr(n) chooses the layout; every layout ends in one completion
// (file kept open for the next bank, step reduction, largest count, the
// calculated column cleared, the abscissa after the last point).
//
// Layouts:
//    0      free format: THMIN STEP THMAX and the counts; BANK blocks; .mdi files
//    1      Q5M, Q6N multidetector data: counter numbers and counts, ten pairs a line
//    2      Q5P data: 400 counts at a fixed step of 0.2 degrees
//    3      Q5P, Q74 data in sets: a parameter line, counter numbers and counts
//    4      synchrotron counts and standard deviations in blocks of ten
//   -4      BNBL synchrotron scans in angular blocks, corrected for dead time,
//           rate offset and monitor
//    5      general two-axis format: parameter line, counts, optional sigmas
//    6      Q5M, Q6N data of the summing program, with monitors and an end marker
//    7      Q9, Q74W data: abscissa, count and sigma triplets
//    8      DMC format: counts and sigmas in blocks of ten
//    9      Socabim UXD files (data_socabim)
//   10      X, Y, sigma lines, with an optional interpolation onto a constant step
//   11,-11  variable counting time: counts normalised to the mean time
//   12      GSAS files: STD, ESD and ALT records (read_gsas)
//   13      PANalytical exports by the extension: XRDML (scans summed), UDF, CSV, JCP
//   14,-14  multi-bank time-of-flight files (TOF, Y, sigma), RALF binning
//
// Inputs: instr, ixunit, istep, jobtyp, low_range, high_range of the
// pattern, jcil, maxpoint, n_patt, and the data-file names filedat and
// extdat of quelmark_inout.  The file is read on unit 4; the listing is unit
// 7 and the parameter file (DATT records) unit 2.
//
// A data file is outside input.  No reader stores past the point columns:
// a pattern holds at most point_capacity() points (the column keeps one row
// for the abscissa after the last point), and a file with more is refused
// with the number of points it holds.  Every count and header value is
// checked where it is read; a short or malformed file stops the run with the
// file name and the line number, never with a shorter pattern.  Every
// failure ends the run through quelmark_inout::stop_cond (flag 1).
#pragma once

#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"

namespace qm_read_intens {

using krsl_text_records::named_fixed_array1;
using krsl_text_records::fstring;

// ---- state kept between calls ----------------------------------------------------------

// The data file is still open on unit 4 after the previous pattern (the same
// time-of-flight file: the next pattern reads its next bank).
inline bool keep_open = false;
// The pattern the file is kept open for (the one after the pattern that
// left it open); another pattern opens its own file.
inline int kept_for = 0;
// A multi-bank file read with RALF binning: every later multi-bank pattern of
// the run is read as RALF.
inline bool ralf_type = false;

inline fstring<132> aline;      // the current data line
inline fstring<80> fmtfields;   // field-type string handed to findfmt
inline fstring<132> fmtformat;  // the format findfmt builds
inline int line_da = 0;         // lines of the data file read so far
inline std::string data_file;   // name of the open data file (for messages)
// The line of the data file that point k of the pattern last read came from
// (0 where none is known), for the messages of later checks of the points.
int line_of_point(int k);

// Texts and values that several layouts share, kept from call to call.
inline fstring<132> txt1;   // multi-bank: the BANK line that ends the file header
inline fstring<132> txt2;   // multi-bank: the instrument name
inline fstring<132> txt3;
inline fstring<132> date;
inline int inum = 0;        // set or bank number of the DATT record
inline float fac_y = 1.0f;  // intensity factor
inline float fac_x = 1.0f;  // abscissa factor
inline fstring<18> jdate;   // multi-bank: the temperature text of the title
inline fstring<5> date1;    // X, Y, sigma: the word of the INTER line
inline fstring<56> dataid;
inline fstring<10> noexp;

// UXD: the current line and the separator of the data lines.
inline fstring<132> line_uxd;
inline fstring<1> separateur;

// GSAS: the BANK line, the first and last column of each of its items, the
// binning type, the data layout and the binning coefficients.
inline fstring<80> line_gsas;
inline named_fixed_array1<int, 1, 40, "pointi"> pointi;
inline named_fixed_array1<int, 1, 40, "pointf"> pointf;
inline fstring<8> bintyp;
inline fstring<8> datyp;
inline named_fixed_array1<float, 1, 4, "bcoef"> bcoef;

// ---- readers ---------------------------------------------------------------------------------

// The points a pattern may hold: maxpoint - 1 (row maxpoint takes the
// abscissa after the last point); 0 when maxpoint is below 1.
int point_capacity();

// Reads the observed profile of pattern n_pat (1 to n_patt; the point
// columns must be allocated).
void readint(int& n_pat);
// Socabim UXD (instr 9): heading, then the counts, from the current position
// of unit 4 to the end of the data; thmin, step, npts, thmax, y, var, tsamp.
void data_socabim(int pattern);
// GSAS (instr 12): one bank (heading and BANK line, or, with keep_open, the
// next BANK line), its data records and the usable range.
void read_gsas(int pattern);
// PANalytical exports (instr 13), each from the current position of unit 4:
// XRDML (the counts of every scan summed point by point), UDF (a header of
// keyword lines and the counts eight to a line), CSV (Xcelerator: header
// lines and one angle and count a line) and JCP (JCAMP-DX: an angle and five
// counts a line).
void data_panalytical_xrdml(int pattern);
void data_panalytical_udf(int pattern);
void data_panalytical_csv(int pattern);
void data_panalytical_jcp(int pattern);
// The blank-separated words of a line (1 for a blank line); only the blank
// separates, not the tab.
void nombre_de_colonnes(std::string_view line, int& ncol);

// The first word of a line of values in free form that holds a decimal
// comma ("4,2" set off by blanks, which the free form would read as the two
// values 4 and 2), or an empty view when none does; commas between values
// set off by commas ("1,2,3"), after a number with its point ("4.5,6") or
// before a blank ("7, 8") separate them.
std::string_view decimal_comma_word(std::string_view line);
// The message of such a word: "4,2" holds a decimal comma: write 4.2 (a
// comma separates two values).
std::string decimal_comma_text(std::string_view word);

// Clears the state that lasts for a run (ralf_type, keep_open with the file
// kept open, the shared texts and values); the run calls it before its
// set-up reads the first pattern.
void start_run();

} // namespace qm_read_intens
