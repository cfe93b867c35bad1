// read_pcr_mod: the control-file reader of the refinement program.  It
// reads the control file of a run (the code followed by ".pcr", open on unit
// 1) from its first line to its last into the global data model, with the
// echo listing "debug_PCR.lst" when the title asks for it.
//
// The reading is one pass from the first line to the end.  This unit holds
// the reading frame that every block reader shares, the head of the file
// (title, comment lines, NPATT and W_PAT lines, the data-file prompt, the
// rebuilding of the run-time model and the pattern weights), the job,
// file-name and output-flag records, the instrument records with the VARY
// and FIX lines, the cycle records, the background points, the excluded
// regions and the extra scattering factors, and what follows the phase
// section.  The phase section itself and the other later blocks are reached
// through pcr_stages (below).
//
// ---- The reading frame: the contract of every block reader -----------------------------
//
// Current line and line count.  Every line the readers consume is counted in
// the line number of the free-format line reader
// (krsl_string_utilities::line_nb), at once: a data line by findfmt itself,
// a raw line by next_raw_line, a line given back by give_back (minus one).
// So line_nb is always the number of the last line consumed, and every
// message can name it.
//
// Data lines.  A record of fields is read by its field-type string ("i" an
// integer, "f" a real, a digit 1 to 9 a word of at most that many
// characters, "E" a word of at most 14 characters):
//     if (!read_record("cycle line", "iffffffffff", mcycle, eps, ...)) return false;
// which is next_data_line (the string copied into fmtfields; findfmt reads
// the next line that is neither blank nor a comment, "!" or "#", into aline,
// echoes it and builds the run-time format fmtformat) and then read_values
// (the values read from aline with fmtformat, in the order given).  Fields
// missing at the end of a line read as zero or blank.  On a failure the
// reader returns false, ierr_fmt is non-zero and mess_findfmt holds the
// message lines, the last of which names the file, the line and the record
// ("what"): the caller returns at once, and so does every caller up to
// read_pcr.  Nothing already stored is undone.
//
// Raw lines.  next_raw_line reads the next line whole as text (at most
// line_length characters), counts it, echoes it (unless asked not to) and
// cleans it (TABs to blanks, left-adjusted, trailing blanks cut; unless asked
// not to).  It
// returns 0, iostat_end at the end of the file, or raw_line_too_long for a
// line longer than line_length (consumed and counted all the same).  An
// optional line takes the end of the file as "absent"; required_raw_line
// makes the end of the file and a line too long an error with a message.
// Comment marks are tested by the readers themselves ("!" in column 1).
//
// Giving a line back.  give_back() issues one BACKSPACE on unit 1 and, when
// the echo is on, one on the echo unit, and uncounts the line: the next read
// sees the same line again, and the echo listing shows it once.
//
// Echo listing.  When the title holds "print_pcr" (any case), every line
// read is written, trimmed, to "debug_PCR.lst" on unit echo_unit (lpcr is
// echo_unit; 0 when the echo is off); findfmt echoes the lines it reads,
// comment lines included, and next_raw_line the raw lines.  The W_PAT line
// is not echoed, and the NPATT line is echoed once more after its count.
//
// Errors of the readers' own checks.  reader_error sets ierr_fmt (100 unless
// given) and the message lines, and adds the position line
// " => file, line N: what".  The free-format reads of values inside a line
// are read_free_values (the variables keep their values when the read fails).
//
// Later subsystems.  A block that belongs to a later subsystem is called
// through pcr_stages; a member that is empty stops the run there with
// " => Not yet available in this build of Quelmark: ..." (exit status 1).
// A block of the phase section that this build does not read yet (explicit
// symmetry operators, magnetic and superspace groups, rigid bodies, symmetry
// modes, modulated atoms, soft restraints, the special profile file) stops
// the run the same way through phase_block_missing, naming the phase and
// the line where the reading stopped.
//
// Written by: this unit (its module state; the run's head, pattern,
// instrument, cycle and background values, see the data-model headers), the
// phase-section readers (the same frame).
// Read by: the run set-up (i_ray, vary/fix lines), the refinement-code
// numbering (vary/fix lines, n_cold).
#pragma once

// The dynamic arrays are declared here and defined, with their extents, in QM_Pcr_Variables.cpp.

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals_Run.h"
#include "peaks/QM_Irf.h"

namespace read_pcr_mod {

using krsl_text_records::array1;
using krsl_text_records::named_fixed_array1;
using krsl_text_records::fstring;
using quelmark_params::log32;
using quelmark_params::NPATT;

inline constexpr int pcr_unit = 1;         // the control file
inline constexpr int echo_unit = 111;      // the echo listing
inline constexpr std::string_view echo_file = "debug_PCR.lst";
inline constexpr int line_length = 512;    // the longest line of the control file
// Status of next_raw_line for a line longer than line_length.
inline constexpr int raw_line_too_long = krsl_text_records::iostat_record_too_long;

// ---- module state shared by the block readers --------------------------------------------

inline fstring<512> aline;     // the current data line (line reader or raw read)
inline fstring<512> fmtfields; // the field-type string of the current data line
inline fstring<512> fmtformat; // the run-time format built for it by findfmt
inline named_fixed_array1<fstring<40>, 1, 10, "words"> words; // words of a line (getword), for the block readers
inline int icount = 0;                           // words in use
// The VARY and FIX lines given after each pattern's instrument record, and
// whether they were given; reset at the start of every reading.
extern constinit array1<fstring<512>> vary_command;
extern constinit array1<fstring<512>> fix_command;
extern constinit array1<log32> vary_comm;
extern constinit array1<log32> fix_comm;
extern constinit array1<int> i_ray; // X-ray mark of each pattern for the run set-up; 0 after reading
// Parameter numbers of all codes as read, before the symmetry constraints
// renumber them (filled when the run has limits or linear restraints).
extern constinit array1<int> n_cold;
// The number of propagation vectors of each phase when n_cold was taken: the
// opposite vectors that the symmetry constraints add later have no number as
// read, and the remapping of limits and restraints skips them.
extern constinit array1<int> n_cold_nvk;
// The line of the refined-parameter count (maxs as read), for the check of
// the codes against it once the whole file is read.
inline int maxs_line = 0;
// The line of the NPATT record (0 in the single-pattern layout), for the
// checks of the patterns once the phases are read.
inline int npatt_line = 0;
// The line of each parameter-limits line, in the order read (entry i - 1
// for limits line i), for the checks of the run set-up that name one.
inline std::vector<int> limit_line_numbers;
// The output flags that a sequential run forces (short output, the control
// file rewritten in place, no plots, listings or Fourier files), as the
// control file gave them: the rewritten file keeps the user's flags, which
// the next run of the sequence forces again and a run of the file alone
// takes as given.  Per-pattern flags of patterns 1 to n_patt.
struct sequence_flags_type {
    bool kept = false;
    int jcil = 0, jsy = 0, mat = 0, nxt = 0, ishor = 0;
    std::vector<int> iot, ipl, ipc, lst1, lst3, jlkh, jfou, ianaly;
};
inline sequence_flags_type flags_given;
// The title line as read: the title keeps its first 150 characters, and the
// rewritten file gives the whole line while the title is the one read.
inline std::string title_read;
// The Aut switch as the job line gave it (1: automatic numbering of the
// codes).  The run set-up also switches the numbering on when a pattern is
// excluded (NPATT flag 0), for that run: the rewritten file gives the
// switch as read, its codes numbered.
inline bool aut_given = false;
// The cell limits of each phase in cell units (lower a, upper a, lower b,
// ..., upper gamma), kept by the run set-up when it turns the limits of the
// cell into limits of the internal cell parameters, for the control-file
// writer.
extern constinit krsl_text_records::array2<float> cell_limits;

// ---- the reader ------------------------------------------------------------------------------------

// Reads the control file open on unit 1, positioned at its first line, into
// the global data model; quelmark_inout::filenam holds the code, filedat(1)
// the data-file name of the command line (or blanks), l_sequential is set.
// On return ierr_fmt is 0 on success; otherwise mess_findfmt holds the
// message lines.  A resolution file that could not be used leaves
// quelmark_inout::file_error set instead.  The caller tests file_error, then
// ierr_fmt, and stops the run on either.
void read_pcr();
// The optional VARY line and then the optional FIX line of pattern p,
// after its instrument record: comment lines before each are passed over,
// a line without the keyword (capitals) is given back.
void reading_vary_fix_instructions(int& p);

// ---- the phase section ----------------------------------------------------------------------

// From the refined-parameter count line to the last closing block: the
// shift and background lines of every pattern, every phase (header, atoms,
// profile block, restraints) and the limits, annealing, single-crystal and
// linear-restraint blocks.  Failures in ierr_fmt.
void read_phases();
// The header of phase iph (name, commands, control lines, contributions,
// distance-control lines) and its space group and symmetry; nat receives
// the number of atoms of the phase.
void read_phcond(int& iph, int& nat);
// The operator tables of phase iph from its group (Isy = 0); symbol is the
// phase's symbol, nmax the magnetic matrices per operator provided for.
void read_symmetry(int& iph, std::string_view symbol, int nmax);
// The nat atom records of phase iph and the closing lines of its atoms.
void read_phatom(int& iph, int& nat);
// The profile block of phase iph in every pattern it contributes to, with
// the derived cell quantities, special reflections and propagation vectors.
void read_phprof(int& iph);
// The number of points of a calculated pattern (a simulation, which reads
// no data file), laid from Thmin to Thmax by Step: (Thmax - Thmin) / Step +
// 1.5, truncated; -1 where they give none (a Step of zero or of the wrong
// sign, a Thmax before Thmin by more than half a step, a value that is no
// finite number, two billion points or more).
int calculated_points(float thmin, float step, float thmax);
// Whether a pattern of job `job` is calculated at the points of its range
// rather than read from a data file: every job but the refinements against
// data, |Job| below 2 and Job 4 (Job -4, electrons, is a calculation as
// Job 2 is one of X-rays).
bool calculated_pattern(int job);
// The file line of q-coefficient set r of superspace phase iph (the line
// after the Q_COEFF keyword of its group block, r - 1 lines on), 0 when it
// is not known.
int q_coeff_set_line(int iph, int r);

// ---- the later blocks of the file -------------------------------------------------------------------

struct pcr_stages_type {
    // The phase section and the closing blocks: from the refined-parameter
    // count line to the linear restraints; failures in ierr_fmt.  This
    // build's reader (tests may stand in for it).
    std::function<void()> read_phases{&read_pcr_mod::read_phases};
    // The Laue or multiphase single-crystal block of a pattern with Uni = 10:
    // (pattern); failures in ierr_fmt.
    std::function<void(int pattern)> read_laue_global_parameters;
    // The instrumental resolution file of a pattern: (pattern); sets
    // quelmark_inout::file_error when the file cannot be used.
    std::function<void(int pattern)> read_irf;
    // The parameter numbers of every code as read: (count, list).
    std::function<void(int& count, array1<int>& list)> get_n_codes;
    // The VARY and FIX lines and the symmetry constraints applied to the
    // codes, and the refined parameters numbered: (debug flag).
    std::function<void(bool debug)> set_symmetryconstraints;
};
// The stages of this build: a subsystem that lands sets its member here;
// an empty member stops the run where the reader would call it.
inline pcr_stages_type built_pcr_stages() {
    pcr_stages_type stages;
    stages.read_irf = instrumental_resolution::read_irf;
    stages.get_n_codes = quelmark_codes::get_n_codes;
    stages.set_symmetryconstraints = quelmark_codes::set_symmetryconstraints;
    return stages;
}
inline pcr_stages_type pcr_stages = built_pcr_stages();

// ---- the reading frame (see the header comment) ---------------------------------------------------

// The next data line by the field-type string, into aline.
bool next_data_line(std::string_view what, std::string_view fields);
// The values of aline by fmtformat; false (ierr_fmt 100) when one does not read.
bool read_values_items(std::string_view what, std::initializer_list<krsl_text_records::in_item> items);
// The same with a list of items built at run time (value slots chosen by
// the options of a line).
bool read_values_span(std::string_view what, std::span<const krsl_text_records::in_item> items);
// A record's value that the readers refuse whatever its field (the least
// int, a real that is no finite number) waits for the record's own
// checks, which name the field: the next record read refuses it at its
// line, or refuse_pending_value at the end of the file (true, the error
// set, when one waited).  forget_pending_value drops it (the start of a
// reading).
bool refuse_pending_value();
void forget_pending_value();
// Holds the first of the items read from the current line that the readers
// refuse whatever its field (the least int, a real that is no finite
// number) for refuse_pending_value, under the record's name (unless a
// value of an earlier line waits).  read_values_span holds every item it
// reads.  A free-format read (read_free_values), whose failure its caller
// takes for a default or for a line of another kind, holds those of its
// values that it refuses so: the reals of the records that the run takes
// as they are and the file written after it holds again.  Every item held
// has its line noted (quelmark_inout::note_value_lines), for the checks of
// the codes after the reading.
void hold_refused_value(std::string_view what, std::span<const krsl_text_records::in_item> items);
template <class... T>
void hold_refused_values(std::string_view what, T&... values) {
    const krsl_text_records::in_item items[] = {krsl_text_records::detail::in_of(values)...};
    hold_refused_value(what, items);
}
using item_list = std::vector<krsl_text_records::in_item>;
template <class... T>
void add_items(item_list& items, T&... values) {
    (items.push_back(krsl_text_records::detail::in_of(values)), ...);
}
inline bool read_record_list(std::string_view what, std::string_view fields, const item_list& items) {
    return next_data_line(what, fields) && read_values_span(what, items);
}
template <class... T>
bool read_values(std::string_view what, T&... values) {
    return read_values_items(what, {krsl_text_records::detail::in_of(values)...});
}
template <class... T>
bool read_record(std::string_view what, std::string_view fields, T&... values) {
    return next_data_line(what, fields) && read_values(what, values...);
}

enum class raw_text { cleaned, as_read };
enum class raw_echo { echoed, silent };
// The next line whole, counted; 0, iostat_end (line empty, nothing
// counted), raw_line_too_long, or another positive input status.
int next_raw_line(std::string& line, raw_text text = raw_text::cleaned, raw_echo echo = raw_echo::echoed);
// The same; the end of the file, a line too long or an input error is a
// failure (false, ierr_fmt set; for the end of the file -1) whose message
// names what was expected.
bool required_raw_line(std::string& line, std::string_view what, raw_text text = raw_text::cleaned,
                       raw_echo echo = raw_echo::echoed);
// The first raw line that is not a comment ("!" in column 1), the comment
// lines before it consumed; a failure as for required_raw_line, with the
// lines given in front of the position (code 0: -1 at the end of the file,
// 100 otherwise).
bool first_raw_line_after_comments(std::string& line, std::string_view what,
                                   std::initializer_list<std::string_view> lines = {}, int code = 0);
// The failure of a raw read of status st (not 0): the lines, then the
// position of what was expected; code 0 takes -1 at the end of the file
// and 100 otherwise.
void raw_line_error(int st, std::string_view what, std::initializer_list<std::string_view> lines = {}, int code = 0);
// The last line read goes back to the input (and to the echo).
void give_back();
// True when the first character of the line is "!".
bool comment_line(std::string_view line);
// Writes the line, trimmed, to the echo listing when it is on.
void echo(std::string_view line);

// The number of the last line consumed.
int current_line();
// " => file, line N: text" (line 0: " => file: text") for the control file,
// whole (only a file name of more than a thousand characters gives way);
// the message lines take it over as many lines as it needs.
std::string position_line(std::string_view text, int line);
// ierr_fmt := code; the message lines := lines, then position_line(what,
// line) (line -1: the current line).
void reader_error(std::initializer_list<std::string_view> lines, std::string_view what, int line = -1,
                  int code = 100);
// Adds a message after the lines in use, over as many lines of at most 132
// characters as it takes (broken at blanks and at its line breaks, the
// further lines four blanks in); the record holds five lines: when it is
// full its oldest lines give way, so that the newest message is whole.
void add_message_line(std::string_view text);
// add_message_line for a line of advice on what a record that did not read
// most often is (an atom line where the codes are due, ...): nothing when
// the record was not read because a value of a line before it was refused
// (refuse_pending_value), whose message names that line, not the one the
// advice would be about.
void add_hint_line(std::string_view text);
// The first word of the line last read (aline) when it is no number, a
// label or a keyword (an atom line where numbers are due), its first 32
// characters and "..." when it is longer; empty when it reads as a number,
// when the line is blank or the file ended.
std::string first_word_unless_number();
// The count of numbers the line last read (aline) begins with, up to its
// first word that is no number (a comment): a line of n codes holds n.
int leading_numbers();
// The same count for a text, its words separated by any of `separators`;
// a repeat count r*c of the free form counts r.
int leading_numbers(std::string_view text, std::string_view separators);
// Warns, naming the line just read as the codes of `record`, where it
// begins with more than n numbers: those after the n codes are not read.
void warn_codes_beyond(std::string_view record, int n);

// Free-format read of the variables from the text; when it fails (a value
// that does not read, or fewer values than variables) every variable keeps
// its value and the result is false.
template <class... T>
bool read_free_values(std::string_view text, T&... values) {
    std::tuple<T...> copy(values...);
    const int st = std::apply([&](auto&... c) { return krsl_text_records::read_free(text, c...); }, copy);
    if (st != 0) return false;
    std::tie(values...) = copy;
    return true;
}

// The special profile file of pattern ipat (fileprof(ipat); ".spr" is
// appended when the file name, its folders apart, has no extension) read into
// quelmark_params::sprof, with the pattern's zero and conversion constants
// of its counts line.  A file that cannot be opened or read, or counts
// beyond the run's capacity, set ierr_fmt and mess_findfmt.
void read_profile_type(const int& ipat);

// The labels of a rigid-body phase (QM_Pcr_Atoms_Rigid.cpp): free when the
// label, to its last non-blank character, holds none of the digits 1 to 9;
// first atom of a group when the number starting at its 2nd character (or,
// when that is no digit 1-9, at its 3rd) reads in free form as 1.
bool is_free(std::string_view label);
bool is_first(std::string_view label);

// A stage of a later subsystem that this build lacks: stops the run.
[[noreturn]] void stage_missing(std::string_view what, std::string_view consequence);
// A block of phase iph that this build does not read: stops the run,
// saying that the file has been read up to that block of the phase.
[[noreturn]] void phase_block_missing(std::string_view what, int iph);

} // namespace read_pcr_mod
