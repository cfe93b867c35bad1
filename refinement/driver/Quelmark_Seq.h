// quelmark_seq: sequential mode.  The same control file is run once for
// every number of a range, each time against the data file whose name is a
// data-file code followed by that number; the control file carries the
// refined values from one run to the next (every run rewrites it in place),
// and the results of every run are saved under numbered names.
//
// Command line (after the key word "seq..." or "cyc..."): control-file code,
// data-file name with or without extension, first and last number, five
// one-character answers (save profile, reflection, microstructure and
// distance files, and the calculated pattern), one more character ("n": no
// wait for Enter at the end), a start count of processed files, and "-temp"
// with the name of a temperature file; "+OUT" anywhere after the data-file
// name keeps a numbered copy of each listing.  A name in double quotes (the
// main program quotes an argument that holds a blank) is taken whole.  A
// blank line asks for the code, the data files, the range and four answers
// at the console.  The numbers of the range are 1 to 999 999 999 (those a
// data file's name can hold); a range beyond them stops the program with
// its usage before anything is written.
//
// In single-pattern mode a number without a data file is passed over; the
// numbers passed over are said, with their count, in the log and on the
// console (a range far beyond the files present ends with the last file).
// A refinement that diverges is named on the console after its chi2; it
// leaves the control file as the last refinement that converged wrote it,
// so that the next number starts from those values, and neither the
// control file nor its result files are copied under its number (its
// summary is); the end then says that the sequence did not end normally.
// Every file the mode writes for a run is named in the table of output
// names (QM_InOut_Outputs.h), so that the guard of the run refuses a data
// file that one of them would replace.
//
// Reads and writes: quelmark_inout (code, data-file names, log unit, mode
// flags), quelmark_params (processed count, chi2 of pattern 1, numbers of
// phases and patterns as the last run left them).  Files are copied and
// removed through the platform's file services, never through a shell.
#pragma once

#include <string>

#include "text_records/KRSL_Text_Records.h"

namespace quelmark_seq {

// Set when the last sequence ended abnormally, because the names of its
// data files could not be resolved (its "Abnormal end..." message); the main
// program then ends with a failure status instead of reporting success.
inline bool abnormal_end = false;

// Runs sequential mode on the line (the text after the key word, or blank
// for the console questions).  Returns when the range is done or when the
// names of the data files cannot be resolved; stops the program on a bad
// command line.  The line is read by moving its words out of it: on return
// it holds what was left of it (padded or cut to its length).
void qm_seq(krsl_text_records::text_out line);

// For a number n: the width D of the number (its decimal digits for 1 to
// 99 999 999, else 9), and the layout of a text followed by the number
// right-aligned in D columns, such as "(a,i3)".
void forma(int n, krsl_text_records::text_out layout, int* digits = nullptr);

// The naming of the numbered data files, found from the smallest number of
// the range: plain (each number in its own width), zero-padded to a fixed
// width, or none found.
struct naming_type {
    bool found = false;
    bool zero_padded = false;
    int width = 0; // digits of every number when zero-padded
};
// Plain when filecod + nmin + ext exists or in multi-pattern mode; else the
// widths 8 down to D + 1 are tried with leading zeros.
naming_type find_naming(std::string_view filecod, std::string_view ext, int nmin, bool multi_pattern);
// The data-file name (without extension) of the number n in that naming; a
// number of more digits than a zero-padded width is written with all of
// them (run99, then run100).
std::string numbered_name(std::string_view filecod, int n, const naming_type& naming);

} // namespace quelmark_seq
