// read_pcr_mod: the sections of read_pcr, in the order of the control file,
// shared by the source files of the unit (not by other modules).  Each
// section returns false when the reading stops there: ierr_fmt is then
// non-zero with its message lines, or quelmark_inout::file_error is set.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "pcr/QM_Pcr.h"

namespace read_pcr_mod {

// The line of each pattern's job line (pattern 1: the job line of the
// single-pattern layout), named by the checks of the counts it gives that
// are made after the file names.
inline constinit array1<int> job_line{"job_line", 1, NPATT};
// The line of each phase's (first) control line, named by the checks of the
// counts it gives that are made once later blocks say what the phase is.
inline constinit array1<int> phase_control_line{"phase_control_line", 1, quelmark_params::NPHT};
// The line that gives Nre, the count of the limits lines, and the name of
// that line (the job line of the single-pattern layout, the global job line
// of the multi-pattern one), named when a search has no limits line.
inline constinit int limits_count_line = 0;
inline constinit const char* limits_count_record = "job line";
// The line of the second annealing line (NCyclM .. NAlgor), named by the
// annealing's set-up when it refuses those settings (0: none read).
inline constinit int annealing_sweeps_line = 0;
// The line of the first annealing line (T_ini, Anneal, ...), 0 when none was read.
inline constinit int annealing_schedule_line = 0;
// The file line of each line k of the group block of phase iph kept in
// page_text(k, iph), for the readers that parse those lines later and name
// a line that does not read (blank lines are not kept, so k does not give
// it).
inline constinit krsl_text_records::array2<int> group_block_line{"group_block_line", 1, quelmark_params::N_TEXT_LINES,
                                                                 1, quelmark_params::NPHT};

// The line of the codes of each modulation vector (1 .. 3) of a superspace
// phase, named when the codes are checked again once they are set up.
inline constinit krsl_text_records::array2<int> vector_code_line{"vector_code_line", 1, 3, 1, quelmark_params::NPHT};
// The codes of the modulation vectors of superspace phase iph against its
// group once the codes are set up (true for another phase): with automatic
// codes a bare code is the parameter of its component alone.  Refused
// naming the code line (ierr_fmt).
bool superspace_vector_codes_fit(int iph);

// The line of each kept operator m of the symmetry block of phase iph
// (operator_line(m, iph); 0 when the phase has no such block), named by
// the checks of the operators made once later records are read.
inline constinit krsl_text_records::array2<int> operator_line{"operator_line", 1, quelmark_params::N_EQ, 1,
                                                              quelmark_params::NPHT};
// The operators of a magnetic phase described by basis functions (Isy -2)
// against its propagation vector i, just read: those of the group of k keep
// k (k R = k modulo a vector of the reciprocal lattice).  A block of the
// extended little group or of the whole group does not and is as valid, so
// an operator that does not keep k is warned about on the console and the
// listing (the first, at its line, with the count of the others), never
// refused; nothing is said for any other phase.
void warn_basis_operators_off_vector(int iph, int i);

// The integer as text without blanks (format "(i0)"), for the message
// texts and record names built from pieces.
std::string i0(int n);
// A vector of three components for a message: "(x,y,z)", each in f8.4
// without its blanks.
std::string vector_text(const std::array<float, 3>& v);
// "what" of a record of pattern p: "<record> of pattern p"; of phase iph:
// "<record> of phase iph"; of phase iph in pattern ipat: "<record> of phase
// iph in pattern ipat".
std::string of_pattern(std::string_view record, int p);
std::string of_phase(std::string_view record, int iph);
std::string of_phase_pattern(std::string_view record, int iph, int ipat);
// A line of one value per pattern (the text `values` of the line just
// read) that gives some but fewer than the n patterns: a warning at the
// line, on the console and in the listing, naming the record (`what`) and
// what the run does with the patterns left without a value (`effect`).
void warn_short_of_patterns(std::string_view values, int n, std::string_view what, std::string_view effect);
// A count of the line just read outside low .. high: refused (false,
// ierr_fmt 100), naming the line, the record, the item and its value, and
// the limit.
bool count_within(int value, int low, int high, std::string_view record, std::string_view item,
                  std::string_view limit);
// A real of a record beyond bound in magnitude: refused (false, ierr_fmt
// 100) as count_within refuses a count, at the line (-1: the line just
// read).  The bounds are far beyond any physical value of their fields, so
// that only a typing error (1e30 for 0.31000) reaches them; a value that is
// no finite number passes, for the refusal that names it as such.
bool real_within(float value, float bound, std::string_view record, std::string_view item, std::string_view limit,
                 int line = -1);
// The refusal of a real of a record that is outside what its field holds
// (false, ierr_fmt 100): "the <record> gives <item> = <value>; <limit>", at
// the line (-1: the line just read), as real_within words it.
bool real_refused(float value, std::string_view record, std::string_view item, std::string_view limit,
                  int line = -1);
// The keyword occurs in the text (exact case, anywhere).
bool contains(std::string_view text, std::string_view key);
// The symmetry block of a phase with explicit operators (Isy /= 0), after its
// space-group line; failures in ierr_fmt.
void read_explicit_symmetry(int iph, std::string_view symbol);
// The time-reversal line of a nuclear-and-magnetic phase with the "Mag" tag
// (Isy = 0): one sign per kept operator (and the centre), the magnetic
// matrices made from them; failures in ierr_fmt.
void read_time_reversal(int iph);
// A refinement code below unset in magnitude becomes 1 (the VARY keywords).
void free_code(float& code, float unset);

// Job, file-name and output-flag records (QM_Pcr_Job.cpp).
bool read_job_lines();
bool read_wght_lines(int p);
bool read_data_file_names();
void settings_after_names();
bool read_resolution_file_names();
bool check_patterns_and_read_resolution_files();
bool read_output_flags();
void forced_output_settings();
// Splits a file name at the last "." of its last path component: the name
// before it, and the extension from it (dot included, cut to 6 characters);
// false (name whole, extension blank) when that component has no dot.  Both
// texts are padded or cut to their lengths (file may be a part of neither).
bool split_extension(std::string_view file, krsl_text_records::text_out name, krsl_text_records::text_out extension);

// Instrument, VARY/FIX, cycle, background and scattering-factor records
// (QM_Pcr_Instrument.cpp).
bool read_instrument_records();
bool read_cycle_records();
bool read_background_and_excluded_regions();
bool read_extra_scattering_factors();
// Calls the resolution-file reader for pattern p (stops the run when this
// build has none); false when it could not use the file.
bool read_resolution_file(int p);

// The phase section (QM_Pcr_Phases.cpp and the files of its readers; the
// readers of the Parts themselves are declared in QM_Pcr.h).
// The space-group line of phase iph and its group and operator tables
// (QM_Pcr_Space_Group.cpp), the last part of its header.
void read_space_group(int& iph);
// The group block of Shubnikov phase iph after its space-group line (line
// group_line): kept in page_text, read into mspg(iph), and the ordinary
// group spgr(iph) with the lattice counts of the phase set from it.
void read_magnetic_group_block(int iph, int group_line);
// The ordinary group of a magnetic group: parent number and symbol, the
// centring vectors followed by the anti-translations, every operator
// without its magnetic part (the record reset first).
void set_spg(const krsl_crystallographic_symmetry::magnetic_space_group_type& mg,
             krsl_crystallographic_symmetry::space_group_type& sg);
// The line after the header "Phase No.: n" (n = p_ph(iph)) of the
// reflection file of phase iph in pattern ipat (FILE_HKL command); a file
// that cannot be opened, that holds no such header or ends after it is an
// error of the reader (checking: what the header is read for).
bool reflection_file_header(int iph, int ipat, std::string_view checking, std::string& next_line);

// The lines of coefficients of the microstructure models, one layout for
// the reader and the writer (QM_Pcr_Profile_Options.cpp): each line a
// first slot and a number of values (its codes on the next line).
struct slot_line {
    int first = 0;
    int n = 0;
};
// The Laue-class strain coefficients of Strain-Model ismo (from slot 18):
// in S_HKL form (Str not 4) or as spherical or cubic harmonics (Str 4), the
// whole set of terms of the class (qm_micro_structure); empty for a model
// without them (-1, below -2, above 14).
std::vector<slot_line> strain_coefficient_lines(int istr, int ismo);
// The size coefficients of Size-Model isi read from slot 51 on: the
// harmonic series of |isi| 15 to 22 (qm_micro_structure), six values for
// any other |isi| of 15 or more but 30; empty for the other models.
std::vector<slot_line> size_coefficient_lines(int isi);
// The second-order (from slot 64) and fourth-order (from slot 70) shift
// coefficients of ModS -102 or 101 to 114, the whole set of terms of the
// class; empty for another ModS.
std::vector<slot_line> anisotropic_shift_lines(int mods);
// The Laue class of an anisotropic shift model (-2 for ModS -102).
inline int shift_laue_class(int mods) { return mods == -102 ? -2 : mods - 100; }

// The symmetry-mode blocks of phase iph (|Jbt| = 6) after its atom records
// (QM_Pcr_Modes.cpp); false with ierr_fmt set on a failure.
bool read_modes(int iph);
// The keyword of a line that continues the selection list of an A_MODES
// line, for lists longer than a line holds.
inline constexpr std::string_view mode_list_continuation = "A_MODES_MORE";
// The selectors of n amplitudes (1 a mode drawn with arrows, 0 drawn
// displaced, -1 not drawn; a first selector of 2 or -2 asks for the
// irreducible representations) from the values of the selection list: all
// zero (or none) is -3; a first value within -2..2 starts the list of the
// selectors themselves; n all 1, -n all 0, -3 all -1; any other first value
// m is a count of entries j (selector j 1) or -j (selector j 0), every other
// selector -1 (for one or two amplitudes the count 3, so that "3 -1" gives
// the selector 0 of one amplitude, which no other form gives).
std::vector<int> decode_mode_selectors(int n, std::vector<int> values);
// What is wrong with the values of a selection list of n amplitudes: more
// selectors than amplitudes, a selector after the first outside -1..1, a
// count m not below n (but the count 3 of one or two amplitudes), more
// entries than the count, an entry beyond n; empty when they read.
std::string mode_selector_fault(int n, const std::vector<int>& values);

// The closing blocks after the last phase: limits, the block of the Monte
// Carlo, annealing or single-crystal run, linear restraints
// (QM_Pcr_Closing.cpp); failures in ierr_fmt.
void read_closing_blocks();

// The atom-line pieces of the nuclear reader shared by the rigid-body
// reader (QM_Pcr_Atoms.cpp): the comment of atom i, the plausibility
// warnings, a value line and its code line into slots first .. first+n-1,
// the spherical-harmonic set of a SASH atom.
namespace atom_lines {
void comment(int i);
void checks(int iph, int i);
bool slot_lines(std::string_view record, int i, int first, int n, bool check_betas);
bool sash(int iph, int j, int i);
// X, Y, Z, Biso and Occ of atom i just read on its atom line within the
// bounds that only a typing error passes; refused at the line otherwise.
bool values_within(int iph, int i, std::string_view record);
} // namespace atom_lines
// The atom records of a rigid-body phase (Jbt 4, -4; QM_Pcr_Atoms_Rigid.cpp);
// false after a line that does not read.
bool read_rigid_body(int iph, int nat);
// The modulated atoms of a superspace phase (|Jbt| = 7;
// QM_Pcr_Atoms_Modulated.cpp); false after a line that does not read or an
// atom with more harmonics than its value slots hold.
bool read_superspace_atoms(int iph, int nat);

} // namespace read_pcr_mod
