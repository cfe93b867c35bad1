// quelmark_inout: the console conventions of the refinement program (message
// lines, console input, the stop routine), the opening of the files of a run
// by kind on fixed units, the run's file names and the file and mode flags
// that several subsystems share, and the reading of the command line.
//
// Message lines go to one unit, logfil: 6 (the screen), or 34 once the main
// program or sequential mode has opened the log file.  There are no message
// levels: a warning, an error and a progress note are all plain lines.
//
// Written by: the main program and sequential mode (code, data-file names,
// log unit, mode flags), the control-file reader (file names per pattern and
// phase, multi-pattern flag, integrated-intensity flags, echo listing), the
// file opener itself (names tried, error state, extensions found, the
// pattern-tail switch), the run set-up (calculated-pattern flag), and the
// start values (error state, integrated-intensity flags, reflection-file
// names).
// Read by: every subsystem that writes messages or opens run files.
#pragma once

// The dynamic arrays are declared here and defined, with their extents, in QM_InOut_Variables.cpp.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals_Run.h"

namespace quelmark_inout {

using krsl_text_records::fstring;
using quelmark_params::log32;
using quelmark_params::NPATT;
using quelmark_params::NPHT;
using quelmark_params::NATS;

// ---- module variables ------------------------------------------------------------------

inline int logfil = 0; // unit of the message lines: 6 the screen, 34 the log file

inline fstring<512> filenam; // the run's code
extern constinit krsl_text_records::array1<fstring<512>> filedat;  // data-file names without extension
extern constinit krsl_text_records::array1<fstring<6>> extdat;     // their extensions, dot included
extern constinit krsl_text_records::array1<fstring<512>> fileres;  // resolution files
extern constinit krsl_text_records::array1<fstring<512>> fileprof; // files of selected profile points
extern constinit krsl_text_records::array2<fstring<512>> file_hkl; // reflection files per phase and pattern
extern constinit krsl_text_records::array2<fstring<9>> file_bpr;   // extra background-profile codes
inline fstring<512> filetemp; // temperature file of sequential mode
inline fstring<512> namefil;  // the name being opened or last opened by openfile
inline bool file_error = false; // an open failed (cleared only by the start values)
inline fstring<512> file_error_mess; // message of the last failure
// The name of the density grid (.pgrid) the run has written, blank when it
// wrote none: a VESTA file imports only a grid that is there.
inline fstring<512> density_grid_written;
// A result file of a run could not be written (its old content is kept and
// the failure was reported): the program goes on with the rest of the run
// and of its runs, then ends with exit status 1.  Never cleared for good: a
// sequence clears it while it runs, to report its own failures at its end,
// and sets it again after them when it was set before.
inline bool output_failed = false;
inline bool multi_pattern = false; // multi-pattern naming asked for; never cleared
inline bool multipatt = false; // pattern tails switched on by openfile option 1000; kept for the process
inline int ishkl = 0; // 1 when option 6 went past its first name
extern constinit krsl_text_records::array1<log32> cry_pat;   // integrated intensities
extern constinit krsl_text_records::array1<log32> cry_mphas; // multiphase single crystal
inline int lpcr = 0;            // unit of the control-file echo listing (111 while on)
inline bool print_pcr = false;  // echo the control-file lines
inline bool tolvane_compile = false; // control-file editor mode: no console messages, no console input
inline bool l_sequential = false; // the run is part of sequential mode
inline bool save_out = false;     // keep a numbered copy of each listing
inline bool save_calc = false;    // also write the calculated pattern to ".calc"
inline bool file_temp = false;    // read sample temperatures from filetemp
inline bool seq_positive = true;  // sequential mode runs upwards
// The number of the data file of the present run of sequential mode, and
// the result files the mode saves under the base name of the data file
// after each run (the answers of its line or of its questions): the table
// of output names holds the files the mode writes for the run by them.
inline int sequence_number = 0;
struct sequence_saves_type {
    bool profiles = false, reflections = false, microstructure = false, distances = false;
};
inline sequence_saves_type sequence_saves;

// ---- message lines, console input and the stop ----------------------------------------------

// In control-file editor mode (tolvane_compile) the message routines write
// nothing and read_cons reads nothing.
// One line to logfil: two blanks for a blank text; the text without its
// trailing blanks when its first or second character is "="; otherwise
// " => " and the text without its trailing blanks (leading blanks kept).
void mess_cons(std::string_view text);
// One line to logfil: " =>" (three blanks when the first or second character
// of text is "="), the text without trailing blanks, then by kind: 1 the
// integer (I8), 2 the real (G12.4), 3 both joined by " and "; any other kind
// nothing more.  With text2 (kinds 1 to 3): one blank and text2.  The line is
// never cut.
void message_cons(std::string_view text, int ival, float rval, int kind,
                  std::optional<std::string_view> text2 = std::nullopt);
// One line from standard input into the text (blank first; cut or padded to
// its length).  At the end of the input the text stays blank.
void read_cons(krsl_text_records::text_out text);
// The lines of the control file that hold values which later steps of the
// run check (0: not read from a line), set by its reader: the output-flag
// line of each pattern (Ins), the line of each phase's Irf in each pattern,
// the line of each phase's space-group symbol, and each atom's line (global
// atom index).  A step that refuses such a value names its line with
// stop_at_control_line.
inline constinit krsl_text_records::array1<int> instr_line{"instr_line", 1, NPATT};
inline constinit krsl_text_records::array2<int> irf_line{"irf_line", 1, NPHT, 1, NPATT};
inline constinit krsl_text_records::array1<int> space_group_line{"space_group_line", 1, NPHT};
inline constinit krsl_text_records::array1<int> atom_line{"atom_line", 1, NATS};
// The line of each real value that a record of the reader read (by the
// value's address: the values and codes of the model's arrays), noted as
// the reader holds the record's items, so that a code refused when the
// codes are split, after the reading, names the line it was written on.
// value_line gives 0 for a value that no record read (a code set by a VARY
// line or by the reader itself), and for one changed since its line was
// noted (a code numbered anew by the automatic numbering, a constraint or a
// PEQU or SAME list), whose line holds another code.
void note_value_lines(std::span<const krsl_text_records::in_item> items, int line);
// The line of one value set after the reading (0: none), with the code
// written on that line: a code that a link of the COMMANDS lines copies
// takes the line and the code of the code it was copied from, one that a
// link numbers anew no line.
void note_value_line(const float& value, int line, float written);
struct value_origin_type {
    int line = 0;       // 0: none
    float written = 0;  // the code written on that line
};
value_origin_type value_origin(const float& value);
int value_line(const float& value);
// Clears the four tables above and the lines of the values (at the start of
// each reading of a control file).
void forget_control_lines();
// " => C.pcr, line N: what" (C the run's code, filenam) to the console and
// the listing, where line > 0; then stop_cond(text, 1).
[[noreturn]] void stop_at_control_line(int line, std::string_view what, std::string_view text);
// The line of atom g (global atom index) in atom_line; 0 for an index
// beyond the table or an atom read from no line.
int atom_control_line(int g);
// stop_at_control_line at the line of atom g of phase iph, named
// "atom <label> of phase <iph>".
[[noreturn]] void stop_at_atom_line(int g, int iph, std::string_view text);
// The first line above alone ("" where line <= 0), in at most `length`
// characters: a longer one shortens the file name from its left, and keeps
// the line number and `what` whole.
std::string control_line_position(int line, std::string_view what, std::size_t length = 1024);
// A warning on what a control-file line gave: " => FILE, line N: WARNING:
// what" where the line is known (line > 0), else " => WARNING: What" (its
// first letter in capitals).
std::string control_line_warning(int line, std::string_view what);
// Writes the message by the rule of mess_cons; with a non-zero flag it goes
// to the listing of the run as well (mess_cons_and_listing, QM_InOut_Session.h)
// and the program then stops, closing every unit, with exit status 1.
void stop_cond(std::string_view text, int flag);
// What a run that stops (stop_cond with a flag) says before the message that
// ends it: the warnings the run holds back until its data are read, which a
// run that stops before them would otherwise never say.  Called once.
inline std::function<void()> before_stop;
// A stage of the run that this build does not have: the line
// " => Not yet available in this build of Quelmark: " what on the console,
// and, after a blank line, that line and " => The run of C.pcr stops here: "
// consequence in the listing (unit 7) and the summary (unit 8) when they are
// open; then the stop with consequence line (exit status 1).  The run never
// pretends to have read, refined or written what it has not.
[[noreturn]] void not_available(std::string_view what, std::string_view consequence);
// The normal end of the program: the message, then exit status 0.
[[noreturn]] void end_program(std::string_view text);
// Sets file_error and file_error_mess to " => Error opening file: " namefil
// " Unit:" and the unit (I2).  Writes nothing.
void stop_err(int lun);
// Why an output of the run named name cannot be created, on the console and
// in the listing, before the report of stop_err: a folder of that name, or
// the system's reason system_error (errno of the failed open; 0 for none,
// and nothing is said then).  namefil holds name afterwards.
void output_not_written(const std::string& name, int system_error);

// ---- run files by kind -------------------------------------------------------------------------

// Opens the file of kind nopf on its unit (see QM_InOut_Files.cpp for the
// table), with the pattern tail "_" + pattern in multi-pattern naming.
// pattern: 1 to NPATT, or 0 where the kind needs none; phase: 1 to NPHT for
// the kinds that carry a phase label (option 11 reads its sign).  A failure
// sets file_error and file_error_mess; the caller tests them.  count, when
// given, receives the number of records of a data, reflection, background,
// resolution, peak-shape or correction file (the file is left at its start).
void openfile(int nopf, int pattern, int phase, int* count = nullptr);
// The tail of the run files of a pattern: "_" + pattern (a lone "_" for
// pattern 0) in multi-pattern naming, else empty.
std::string pattern_tail(int pattern);
// The names of the files a run of the code filenam may write (every kind of
// the table of output names, QM_InOut_Outputs.h, in single and multi-pattern
// naming; a name with "*" stands for any text in its place), but for those
// whose writer never replaces an input (the control file, the calculated
// pattern): the names an input of the run must not have.
std::vector<std::string> run_output_names();
// The check file of the variance correction of pattern p (second = false:
// abscissa, old variance, corr, new variance; true: the differences
// var - fact corr), named after the run code and the pattern so that two
// patterns or two runs do not overwrite each other's.
std::string variance_check_file(int p, bool second);
// Stops the run (status 1) when a file it reads (control file, data files,
// resolution files) is the same file as one it writes, compared by identity
// (a link or another spelling of the name counts): called before any output
// is opened and again once the control file has named its files.
void refuse_inputs_that_are_outputs();
// The message with which refuse_inputs_that_are_outputs stops: the first
// input (in the order above) that is an output, with the first output in
// the order of run_output_names that it is; empty when none is.
std::string input_that_is_an_output();
// The listing and the summary of a run are opened only once the control file
// has named the run's data and resolution files (a multi-pattern file names
// them, or the console is asked), so that one of them that is the listing or
// the summary is refused before it would be truncated.  The run puts in
// open_run_outputs what refuses such inputs and opens the two files; the
// control-file reader calls inputs_named() as soon as it has read the names,
// and the run calls it again after the reader (the work is done once).
inline std::function<void()> open_run_outputs;
void inputs_named();

// ---- banner and command line ----------------------------------------------------------------------

// The banner lines 1 to 6 (fixed text) and the system line chosen by the
// operating-system code.
std::string_view banner_line(int k);
std::string_view system_line(std::string_view def_system);
// The eight banner messages through mess_cons.
void write_banner();

// The command-line arguments joined into one line: each argument without
// trailing blanks, in double quotes when it still holds a blank, after the
// line so far and one blank, left-adjusted (joined_arguments: all of it;
// join_arguments: in 512 characters, cut).  The main program refuses a line
// longer than the 512 characters it reads.
std::string joined_arguments(const std::string* args, int count);
fstring<512> join_arguments(const std::string* args, int count);
// The position of the dot that begins the extension of the last component
// of a path name, npos when that component has none (the dot of a folder,
// run.1/al2o3, begins no extension).
std::size_t extension_dot(std::string_view name);
// Takes the control-file code (less the extension of its file name, unless
// the name less it is no control file and the whole name with .pcr after it
// is one) into filenam, and the
// data-file name and its extension into filedat(1) and extdat(1), from the
// joined line; the line keeps what follows them, left-adjusted (padded or cut
// to its length).  Each word is taken whole: a word in double quotes (an
// argument that holds a blank) is the text up to the closing quote, any
// other the text up to its first blank.
void take_command_tokens(krsl_text_records::text_out cmdline);
// When the line's first word begins with a double quote: that word, the
// text up to the next double quote (or the end of the line), left-adjusted,
// and the line becomes the text after it, left-adjusted.  Otherwise nothing,
// and the line is as it was.
std::optional<std::string> take_quoted_word(std::string& line);
// The code of a control file named by a sequence or at the prompt: the name
// less a .pcr after it (heating.pcr runs heating.pcr, not heating.pcr.pcr),
// unless the whole name with .pcr after it is a file.  Another extension is
// kept: a sequence rewrites the file it runs, which must be the one named.
std::string control_code(std::string name);
// The log file of a code: the code less the extension of its file name, and ".log".
std::string log_file_name(std::string_view code);

} // namespace quelmark_inout
