// read_pcr_mod, the writing side: the control file rewritten at the end of a
// run with the refined values and their codes, so that the next run starts
// where this one stopped.
//
// write_pcr writes the whole file in the multi-pattern layout, or in the
// single-pattern layout for a one-pattern file read in that layout whose
// title begins with "COMM": in place (Pcr 1, the code followed by ".pcr") or
// as the code followed by ".new" (any other non-zero Pcr).  Every group of
// values has its comment record ("!...") above it; a line of values is
// followed by the line of their codes in the same columns.
//
// The file is the user's work, so nothing of it is ever lost:
// - the records are built in memory first (build_pcr); a file that needs
//   records this build cannot write stops the run with " => Not yet
//   available in this build of Quelmark: ..." before anything is written,
//   and a value that cannot be written (an infinity, a NaN) is refused with
//   its name;
// - the records then go to a temporary file beside the target, which is
//   flushed to the disk and renamed over the target only once all of it is
//   written and closed; on a failure (a folder that cannot be written, a
//   full disk, a folder in the way) the old file stays as it was, the
//   temporary file is removed, the console and the listing name the file
//   and the reason, and the program ends with exit status 1 after the rest
//   of the run (quelmark_inout::output_failed).
//
// The writer leaves the data model as it found it.  The reader's storage
// conventions (a negative Nba, Ratio or muR stored positive with a flag, the
// bank angle of a time-of-flight pattern stored as 2 sin(theta), split
// refinement codes) are turned back into the forms of the file in the text
// only: the final calculation goes on with the model after the writer, and
// its background, intensities and time-of-flight conversion read those
// values.
//
// Numbers are written by fixed formats of the text layer.  A value too
// wide for its field is written in the shortest form that holds it, after
// one blank, so that the file still reads (asterisks would not); so is a
// value that fills its field and would otherwise run into the number before
// it.
//
// Written by: nothing (the writer reads only).
// Read by: the final calculation (qm_final_calc_out, the file written),
// sequential mode (the control file that the next data file starts from).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records.h"

namespace read_pcr_mod {

// ---- the records of the file -------------------------------------------------------------------

class pcr_text;

// One record being built field by field; end() adds it to the file.  The
// fields are Fortran edit descriptors (Iw, Fw.d, Gw.d, A, Aw, nX, "/"), and
// the record is rendered by the text layer from the format they make, so
// that it is the record of that format digit for digit.  A numeric field
// that would print asterisks becomes the shortest field after one blank
// (I0, F0.d), and a numeric field that fills its width right after another
// numeric field gets one blank in front: both would no longer read.  A value
// that is not finite is written as the format writes it and refused (see
// pcr_text::refused).
class pcr_record {
public:
    explicit pcr_record(pcr_text& out) : out_(&out) {}
    pcr_record& a(std::string_view text);          // A: the text as it is
    pcr_record& a(std::string_view text, int w);   // Aw: padded or cut to w characters
    pcr_record& t(std::string_view text);          // A: the text without its trailing blanks
    pcr_record& x(int n);                          // nX
    pcr_record& slash();                           // "/": the next record
    pcr_record& i(int v, int w);                   // Iw
    pcr_record& f(float v, int w, int d);          // Fw.d
    pcr_record& g(float v, int w, int d);          // Gw.d
    pcr_record& tag(int pattern);                  // "  !-> Patt#:" and the pattern (I2)
    // The items in turn, each by the same descriptor.
    pcr_record& is(std::initializer_list<int> v, int w);
    pcr_record& fs(std::initializer_list<float> v, int w, int d);
    // The format and its records as they stand (for messages and tests).
    std::string format() const;
    void end();

private:
    enum class kind : unsigned char { text, number, control };
    struct field {
        kind k;
        std::string descriptor;
        std::size_t index = 0; // into the values of its kind
        bool real = false;
    };
    void number(std::string descriptor, std::string_view shortest, const std::string& alone, bool finite, bool real,
                std::size_t index);
    pcr_text* out_;
    std::vector<field> fields_;
    std::vector<std::string> texts_;
    std::vector<float> reals_;
    std::vector<int> ints_;
};

// The records of a file being written, and the first value that could not be
// written.
class pcr_text {
public:
    std::vector<std::string> records;
    std::string refused; // the message of the first value refused (empty: none)
    std::string context; // the record being written, for that message

    pcr_record rec() { return pcr_record(*this); }
    void line(std::string_view text) { records.emplace_back(text); } // one record (A)
    void separator() { line("!"); }                                   // the record "!"
    // The whole file as text, a line end after every record.
    std::string joined() const;
};

// The refinement code of a value as the file shows it: the stored code, or,
// while the run's codes are split (code_splitted), the code merged from its
// parameter number and multiplier (10 n + m with the multiplier's sign).
float file_code(float code, int number);

// The atom records of a phase in superspace (Jbt +-7): per atom its line of
// X, Y, Z, Biso, Occ, the homogeneous moment and the cosine and sine
// Fourier coefficients of each of its harmonics (and of its displacements),
// each line followed by the line of its codes, code(atom, slot) giving the
// code written for a slot.  The control-file writer gives the file's codes;
// the configuration files of a search give the codes of the search.
using atom_code_fn = std::function<float(int atom, int slot)>;
void superspace_atoms(pcr_text& out, int iph, int offset, const atom_code_fn& code);

// The form-factor records of a multipole atom (N_type 4 or 5) of a phase of
// kind +-10 or -6, by the atom's type as the reader takes them: the lines of
// its form-factor values, each followed by the line of their codes
// (code(atom, slot)), then the exponents and local frame of its radial
// functions (MULT, DIPO, QUAD, HXAP and the hybrid orbitals) or the
// spherical-harmonic set of a SASH atom.  Those sets are taken in atom
// order from the start of the file: restart_atom_sets before its first
// phase.
void multipole_atom_lines(pcr_text& out, int atom, const atom_code_fn& code);
void restart_atom_sets();

// ---- the record groups -------------------------------------------------------------------------------

// The record groups of the file, each called where it belongs in the file;
// an empty member (a group of a later build) means that a file that needs
// those records stops the run before anything is written.  The
// predicates that decide whether a file needs them are in
// QM_Pcr_Write_Needs.cpp.
struct pcr_write_stages_type {
    // Single-crystal, Laue and incident-spectrum block of pattern j (Uni 10).
    std::function<void(pcr_text& out, int pattern)> laue_block;
    // Per phase i and pattern j: the integrated-intensity block (scale,
    // domains, extinction, cell, x-Lambda/2), in place of the profile
    // block's first two groups.
    std::function<void(pcr_text& out, int phase, int pattern)> integrated_block;
    // Per phase and pattern: the peak-shift model, the size and strain
    // models with the Lorentzian strain, the TLS parameters, the special
    // reflections (groups 5 to 8 of the block).
    std::function<void(pcr_text& out, int phase, int pattern)> peak_shifts;
    std::function<void(pcr_text& out, int phase, int pattern)> size_strain;
    std::function<void(pcr_text& out, int phase, int pattern)> tls;
    std::function<void(pcr_text& out, int phase, int pattern)> special_reflections;
    // The closing records of phase i: propagation vectors, harmonic
    // broadening, chiral fraction, soft constraints.
    std::function<void(pcr_text& out, int phase)> phase_closing;
    // The symmetry-mode, rigid-body and multipole atom records of phase i
    // (atom offset given).
    std::function<void(pcr_text& out, int phase, int offset)> modes;
    std::function<void(pcr_text& out, int phase, int offset)> rigid_body;
    std::function<void(pcr_text& out, int phase, int offset)> jbt10;
    // The records after the last phase: limits, Monte Carlo, annealing or
    // single-crystal parameters, linear restraints.
    std::function<void(pcr_text& out)> closing;
};
// The record groups this build writes (every member is set).
pcr_write_stages_type built_pcr_write_stages();
inline pcr_write_stages_type pcr_write_stages = built_pcr_write_stages();

// The record groups of later builds that the file of this run needs and
// that pcr_write_stages does not provide, each named for the message; empty
// when the whole file can be written.
std::vector<std::string> missing_records();

// ---- the writer ------------------------------------------------------------------------------------

// The records of the whole file for the current data model, in the layout
// the run asks for.  False when a value was refused or the file needs
// records of a later build (missing_records); out.refused holds the message.
bool build_pcr(pcr_text& out);

// The rewrite of the control file: called once per run by the final
// calculation when Pcr (nxt) is not 0.  The target is the code followed by
// ".pcr" for Pcr 1, by ".new" otherwise.  Stops the run (not available) when
// the file needs records of a later build.  A file that cannot be written is
// reported (console and listing, the file named with the reason) and sets
// quelmark_inout::output_failed; the old file is kept.
void write_pcr();
// The file the last write_pcr wrote (empty when it wrote none).
inline std::string written_file;

// The records into the file, safely: a temporary file beside it (the name
// followed by ".tmp", or ".tmp1", ... while such a file exists: none is
// replaced), written, closed, flushed to the disk, then renamed
// over the file (through a symbolic link, over the file it names).  On a
// failure false, reason the cause, the old file as it was and no temporary
// file left.
bool save_records(const std::vector<std::string>& records, const std::string& file, std::string& reason);

// The limits of refined parameter p as the control file gives them: for a
// cell parameter of a phase whose cell has limits (limit_cell), in a
// pattern in use, the limits in cell units that the run set-up kept in
// cell_limits (gamma of a group with hexagonal axes excepted), else vlim1
// and vlim2 as they stand.
void file_limits(int p, float& low, float& high);
// The limits of the limited cell parameters put back into vlim1 and vlim2
// from cell_limits (file_limits of every limit entry).  The writer does
// not call it: it writes file_limits, and the model keeps the limits of the
// internal cell parameters that the run works with.
void restore_cell_limits();

// The data-file name of pattern j that a sequential multi-pattern run
// writes: the next numbered file of the sequence that exists (see
// QM_Pcr_Write.cpp), with its extension; whether the name read holds a
// number after its last "_", and whether a following file was found (when
// none is, the name read is written again).
struct sequence_file_type {
    std::string next;
    bool numbered = false;
    bool found = false;
};
sequence_file_type following_sequence_file(int j);
std::string next_sequence_file(int j);

} // namespace read_pcr_mod
