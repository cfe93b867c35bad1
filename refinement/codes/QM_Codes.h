// quelmark_codes: the refinement codes of the run, the symmetry constraints
// on them and the numbering of the refined parameters.
//
// The code of a refinable value is a single-precision real c = s (10 n + m):
// n the number of the refined parameter that drives the value (0: none),
// m the multiplier (0 <= m < 10) and s its sign; c = 0 keeps the value
// fixed.  Five families of values carry codes, each a triple of value, code
// and parameter number: atoms (xl, a, lp), phases per pattern (par, apar,
// lpar), patterns (glb, aglb, lglb), propagation vectors (pvk, avk, lvk) and
// the populations of the magnetic domains (magdom: population,
// population_code, population_number).  The codes are held merged (as in
// the control file: the code arrays hold c) or split (the number arrays
// hold n and the code arrays the signed multiplier);
// quelmark_params::code_splitted tells which.
//
// Canonical order of all codes of a run (the list of get_n_codes): for each
// phase the 80 codes of each of its atoms, then the 3 components of each of
// its propagation vectors, then for each magnetic domain its population and
// its chiral population; then for each pattern the 1800 codes of each phase
// and the 400 codes of the pattern.
//
// The split and the automatic numbering are in QM_Codes.cpp and
// QM_Codes_Numbering.cpp, the cell constraints by Laue class, which the
// control-file reader applies to the cell of every phase and pattern, in
// QM_Codes_Cell.cpp.
//
// Written by: the control-file reader (cell_done cleared at the start of
// every reading), the cell constraints (cell_done of a phase once applied,
// the current cell of cellx and its reciprocal metric, the cell codes, the
// cell record cellp of the phase), the split and the numbering (codes and
// numbers of every family, valx, maxs, automatic, code_splitted, suppress,
// ianis, maximum_lcode), the structure-code check (stfac_nref).
// Read by: the control-file reader (get_n_codes), the run set-up (mod_codes,
// restore_codes, get_n_codes, check_structure_codes), the control-file
// writer (restore_codes), the symmetry constraints (maximum_lcode), the
// parameter names (the walks of QM_Codes_Walk.h).
#pragma once

#include <span>
#include <string_view>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_3D.h"
#include "model/QM_Globals_Run.h"

namespace quelmark_codes {

// ---- the code of one value ---------------------------------------------------------------------

// The split form of a merged code c: n = int(|c| / 10) in single precision,
// truncated; mu = |c| - 10 n with the sign of c (+ for -0.0).  A code
// whose number has no int (|c| >= 10 x 2^31, infinite, NaN) gives the
// largest int, which the capacity check refuses.
struct split_code_type {
    int number = 0;
    float multiplier = 0.0f;
};
split_code_type split_code(float code);
// The merged code of a split pair: s (10 n + |mu|), s the sign of mu; with
// automatic numbering off, 0 for a pair without a number.
float merge_code(int number, float multiplier, bool automatic);
// The parameter number of a merged code, int(|c| / 10), truncated.
int code_number(float code);

// ---- the state of the numbering ------------------------------------------------------------------

// The largest parameter number in use: set by the symmetry constraints
// (which number new parameters after it) and by mod_codes (the largest
// number met by the split, before any renumbering).
inline int maximum_lcode = 0;
// Scratch of mod_codes: per pattern, the contribution flag of the phase
// being examined plus the pattern's in-use flag.
inline constinit krsl_text_records::array1<int> PATFAS{"PATFAS", 1, quelmark_params::NPATT};
// Cosines of the cell angles alpha, beta, gamma of the helical phase being
// split.
inline constinit krsl_text_records::array1<float> COSA{"COSA", 1, 3};

// ---- the operations on all codes of a run --------------------------------------------------------

// Splits every code of the run and makes the codes fit the run: the codes
// of excluded patterns (affpat 0) and of phases that contribute to no
// pattern in use (suppress) become 0, the Fourier components of helices
// (jhelix 1) are kept perpendicular, one population of each set of magnetic
// domains is fixed, ianis of every non-profile-matching phase is set, valx
// is seeded from the first holder of each number with a positive
// multiplier, and with automatic numbering (switched on here too when a
// pattern is excluded) the parameters are numbered and compacted.  A number
// above maxparam is refused: ierr_fmt 100 and two lines in mess_findfmt
// (the caller stops the run); nothing is then renumbered.
void mod_codes();
// The split walk of mod_codes alone (phase suppression, atoms, vectors,
// domains, phase-pattern and pattern codes), with the largest number met in
// maxcode; no automatic numbering, code_splitted and maximum_lcode left alone.
void treat_codes(int& maxcode);
// The atoms of one phase (natom of them, the first at global index
// first_atom + 1): ianis, the split, the helix consistency; maxcode raised
// in place.  False on a number above maxparam (ianis stored first).
bool treat_atomcodes(int iph, int natom, int first_atom, int& maxcode, bool suppress);
// Automatic numbering and compaction of split codes: a holder with a
// multiplier (|mu| > 0.001) and no number takes the lowest free number (then
// maxcode + 1, + 2, ...), its multiplier reduced by 1 when |mu| > 1.001, and
// the numbers in use are packed into 1 .. maxs.  A new number above maxparam
// is refused like a code above it (ierr_fmt 100).
void modify_codes(int maxcode);
// Merges every split code back (code_splitted false).
void restore_codes();
// The parameter number of every merged code, in the canonical order: list
// (re)allocated 1 .. n.
void get_n_codes(int& n, krsl_text_records::array1<int>& list);
// The largest parameter number of the merged codes (0 without codes), in
// maxcode and as the result.
int get_code_max(int& maxcode);
// Marks (stfac_nref) each phase none of whose structural values is refined:
// its structure factors need to be computed once only.  Reads split numbers.
void check_structure_codes();

// ---- the cell constraints --------------------------------------------------------------------------

// Per phase: the crystal-system constraints of the cell have been applied.
inline constinit krsl_text_records::array1<quelmark_params::log32> cell_done{"cell_done", 1, quelmark_params::NPHT};

// The cell constraints of phase iph in pattern ipat, by the Laue class
// quelmark_params::numspg(iph) (1 "-1" .. 14 "m-3m"; for 2/m the unique axis
// named by the setting code of the phase's group): the current cell of
// cellx and the six cell codes apar(iph, 6..11, ipat) are tied and fixed
// (equal axes, angles of 90 or 120 degrees; equal codes for equal
// quantities, 0 for fixed ones).
//  - With running_maximum (the numbering of the codes): a cell code of a
//    (and of alpha on rhombohedral axes) that names no parameter yet
//    (integer part of code/10 zero, |code| >= 0.01) gets the next number,
//    multiplier 1, and the running maximum grows; nothing else is done.
//  - Without it (the control-file reader): then the cell record of the
//    current cell is built (Cartesian frame "AC") and cellx::al receives its
//    reciprocal metric, the diagonal of GR and twice its off-diagonal
//    elements at (1,2), (1,3), (2,3), so that 1/d^2 = al(1,1) h^2 + al(2,2)
//    k^2 + al(3,3) l^2 + al(2,3) kl + al(1,3) hl + al(1,2) hk; the first time
//    in a reading for the phase, the record also goes to cellp(iph).  A cell
//    that is not one (a length or an angle that gives no metric) leaves the
//    library's error pair krsl_crystal_metrics::err_crys set, for the caller.
void cell_const(int iph, int ipat, int* running_maximum = nullptr);

// ---- the instruction state of a phase ------------------------------------------------------------

// What the name line and the COMMANDS block of one phase ask of its codes,
// filled by the reading of the instruction lines (QM_Codes_Instructions.cpp)
// and applied by the profile and cell instructions, the PEQU lists and the
// atom pass.  Cleared (clear()) at the start of every phase.
inline constexpr int max_instruction_labels = 48; // atom labels per list and phase
inline constexpr int max_instruction_words = 20;  // words used of one line
inline constexpr int profile_rows = 23;           // rows of the profile flag tables

// A list of atom labels (6 characters, compared over the whole length, so
// "O1" does not match "O10").  add() refuses a label past the 48th.
struct label_list_type {
    int n = 0;
    krsl_text_records::fixed_array1<krsl_text_records::fstring<6>, 1, max_instruction_labels> label;
    bool contains(const krsl_text_records::fstring<6>& atom_label) const;
    bool add(std::string_view text); // false (nothing stored) when the list is full
};

struct instruction_state_type {
    // Switches of the name line and the COMMANDS lines.
    bool vary_xyz = false, vary_b = false, vary_moment = false, vary_fourier = false, vary_cell = false;
    bool fix_xyz = false, fix_b = false, fix_moment = false, fix_fourier = false, fix_cell = false;
    bool bov = false; // a VARY bov was given: " b" is no longer looked for
    // Multipliers of vary-xyz, vary-moment (mxmymz) and vary-Fourier (McosMsin).
    float mult_xyz = 0.0f, mult_mxmymz = 0.0f, mult_mcosmsin = 0.0f;
    // Label lists: VARY xyz_, x_, y_, " z_", b_, occ_ and FIX xyz_, x_, y_, " z_", b_, occ_.
    label_list_type var_xyz, var_x, var_y, var_z, var_b, var_occ;
    label_list_type fixa_xyz, fix_x, fix_y, fix_z, fixa_b, fixa_occ;
    // FIX_ species (4 characters each).
    int n_species = 0;
    krsl_text_records::fixed_array1<krsl_text_records::fstring<4>, 1, max_instruction_words> species;
    // SAME words (species, value, species, value, ...) and the parameter
    // number of each pair i = 1 .. n_same / 2 (handed out when the line is read).
    int n_same = 0;
    krsl_text_records::fixed_array1<krsl_text_records::fstring<12>, 1, max_instruction_words> spcb_same;
    krsl_text_records::fixed_array1<int, 1, max_instruction_words> same_codes;
    // PEQU_pat words with one parameter number each (0 for "cell"); cell_shared
    // when the list names the whole cell.
    int n_pat_pequ = 0;
    krsl_text_records::fixed_array1<krsl_text_records::fstring<12>, 1, max_instruction_words> nams_pat_pequ;
    krsl_text_records::fixed_array1<int, 1, max_instruction_words> pequ_pat_codes;
    bool cell_shared = false;
    // Profile flag tables: row (1 .. 23, the profile keywords) by pattern.
    krsl_text_records::fixed_array2<bool, profile_rows, quelmark_params::NPATT> vary_prof;
    krsl_text_records::fixed_array2<bool, profile_rows, quelmark_params::NPATT> fix_prof;

    void clear() { *this = instruction_state_type{}; }
};

// The instruction state of the phase being treated by set_symmetryconstraints.
inline instruction_state_type instr_state;

// The PEQU_pha list of the run (the last such line of any phase) with one
// parameter number per word; cleared once per run.
struct pequ_pha_type {
    int n = 0;
    int phase = 0; // the phase whose COMMANDS block gave the list
    krsl_text_records::fixed_array1<krsl_text_records::fstring<12>, 1, max_instruction_words> nams_pha_pequ;
    krsl_text_records::fixed_array1<int, 1, max_instruction_words> pequ_pha_codes;
};
inline pequ_pha_type pequ_pha;

// ---- the instruction lines of a phase --------------------------------------------------------------

// The reflection limits of the name line phsnm(iph): every "DLIM n d"
// reported on the console and stored into dlim(iph, n).  A pair that does
// not read, or a pattern that the run does not have, stores nothing.
void read_name_line_dlim(int iph);
// The VARY and FIX parts of the name line of phase iph into state.
void read_name_line_switches(int iph, instruction_state_type& state);
// The instruction that a COMMANDS line gives through its command word (the
// line left-adjusted and padded to 132 characters): its first four
// characters in upper case DLIM, MDLI, VARY, FIX_, SAME, PEQU followed by
// _pat or _pha, or "FIX " (FIX and a blank); its first five in upper case,
// without trailing blanks, EQUAL, MVARY or MFIX; none for any other line.
enum class instruction_kind { none, dlim, mdli, vary, fix_species, same, pequ, fix, equal, mvary, mfix };
instruction_kind command_instruction(std::string_view textcom);
// The COMMANDS lines of phase iph in order into state: DLIM, MDLI (stored at
// once), VARY, FIX_, SAME and PEQU (their parameter numbers handed out after
// maximum_lcode), FIX.  The minus signs of a SAME line become blanks in
// cmd_text.  A label, a word or a pattern number beyond the fixed lists or
// the run is reported and ignored.
void read_command_lines(int iph, instruction_state_type& state);
// The profile and cell flags of state turned into the codes apar(iph, ., t)
// of every pattern t, then the cell constraints with numbering after
// maximum_lcode.
void apply_profile_instructions(int iph, const instruction_state_type& state);
// The PEQU_pat list of state applied to phase iph (then, when it names the
// whole cell, the cell constraints again without numbering), and the
// run's PEQU_pha list to every phase.
void apply_pequ_pat(int iph, const instruction_state_type& state);
void apply_pequ_pha();
// The EQUAL, MVARY and MFIX lines of phase iph, applied in order to the
// values they name; a name that no value of the run carries is reported
// with its line and skipped.
void apply_links(int iph);
// The refinement codes that the instructions of every phase and the
// symmetry of its atoms' sites ask for, written into the merged codes; new
// parameters are numbered after the largest number read.  Called once per
// run by the control-file reader (debug false).
void set_symmetryconstraints(bool debug);
// Without automatic codes (Aut = 0) the codes of the positions are taken as
// given: a console warning names every atom of phase iph whose codes would
// move it off its special position, with the tie its site needs ("x, x, 0").
void check_site_codes(int iph);
// The moments of the atoms of phase iph, a phase of kind 10 or -10 (the
// moments in spherical components) given by its magnetic space group,
// against their sites: a moment that the operators
// keeping its site do not leave as it is (a moment on the centre of P-1',
// or across a twofold axis) stops the run at the atom's line with the moment
// the site allows.  The structure factor sums the images of every operator,
// so such a moment would be listed and exported as given while the
// intensities saw only its allowed part.
void check_site_moments(int iph);

// ---- site constraints ----------------------------------------------------------------------------

// The codes of x, y, z of an atom at x in group spg, tied and fixed by its
// site stabiliser (given as order, operator indices ptr(1..order) and lattice
// translations atr(3, order), column after column; computed when any of the
// three is absent).  A code with a multiplier and no number gets the next
// number of maxcode first (consumed even when the site then fixes the
// coordinate).  A tied coordinate takes the number of the one it follows,
// with the factor -1, 2 or 1/2 of the site (x,-x,z; x,2x,z; 2x,x,z).  With
// unit, the trace of the work (position, elements of the stabiliser with
// their code strings, the codes) is listed on that unit.
void get_atompos_ctr(const krsl_math_3d::vec3_sp& x, const krsl_crystallographic_symmetry::space_group_type& spg,
                     int& maxcode, krsl_math_3d::vec3_sp& codes, const int* order = nullptr,
                     const int* ptr = nullptr, const float* atr = nullptr, const int* unit = nullptr);
// The same in a magnetic group: its crystallographic operators (time
// inversion plays no role), the stabiliser computed in the magnetic group.
void get_matompos_ctr(const krsl_math_3d::vec3_sp& x,
                      const krsl_crystallographic_symmetry::magnetic_space_group_type& mspg, int& maxcode,
                      krsl_math_3d::vec3_sp& codes, const int* order = nullptr, const int* ptr = nullptr,
                      const float* atr = nullptr, const int* unit = nullptr);

// The six betas (b11, b22, b33, b12, b13, b23) of an atom at x and their
// codes, tied, fixed and symmetrised by its site stabiliser (as above; the
// translations play no role): a generic tensor summed over the stabiliser
// selects one of 29 patterns of ties (after Peterse & Palm, Acta Cryst.
// 20 (1966) 147).
// A code with a multiplier and no number gets the next number of maxcode
// first; all codes below 0.01 in sum leave everything unchanged.  A refined
// beta takes the multiplier of the pattern (1, -1 or 1/2); a tied beta refines
// exactly when its leader does.  With unit, the codes, the pattern and the summed
// tensor are listed on that unit.  The magnetic form reads the rotations of
// the magnetic group's crystallographic operators.
void get_atombet_ctr(const krsl_math_3d::vec3_sp& x, std::span<float, 6> betas,
                     const krsl_crystallographic_symmetry::space_group_type& spg, int& maxcode,
                     std::span<float, 6> codes, const int* order = nullptr, const int* ptr = nullptr,
                     const float* atr = nullptr, const int* unit = nullptr);
void get_atombet_ctr(const krsl_math_3d::vec3_sp& x, std::span<float, 6> betas,
                     const krsl_crystallographic_symmetry::magnetic_space_group_type& mspg, int& maxcode,
                     std::span<float, 6> codes, const int* order = nullptr, const int* ptr = nullptr,
                     const float* atr = nullptr, const int* unit = nullptr);
// The betas of an isotropic B in the cell of phase iph (cellp): beta =
// B/4 L L^T, L the orthonormal-to-crystal matrix (the reciprocal metric
// tensor B/4 G*).  Codes: (code of B, 1, 1, 1, 1, 1) when |code of B| >
// 1e-5 (the five others ask for numbers that get_atombet_ctr grants or
// ties), else all 0.
void get_betas_from_biso(int iph, float biso, float biso_code, std::span<float, 6> betas,
                         std::span<float, 6> codes);

// The older site constraints on a magnetic moment (no part of the run calls
// them; the atom pass uses the moment constraints of the structure
// formats): the test moment (17, 7, 5), divided by scale when given,
// averaged over the magnetic operators of the stabiliser in mspg (as above)
// and rounded, selects which components are fixed, equal, opposite or in an
// integral ratio; the moment and its codes are rewritten.  A code with a
// multiplier and no number gets the next number of maxcode first; codes
// below 0.01 in sum change nothing.  A tied component refines exactly when
// the one it follows does.  With unit, the operators, codes and the averaged moment are
// listed there.
void get_moment_ctr_old(const krsl_math_3d::vec3_sp& x, krsl_math_3d::vec3_sp& moment,
                        const krsl_crystallographic_symmetry::magnetic_space_group_type& mspg, int& maxcode,
                        krsl_math_3d::vec3_sp& codes, const krsl_math_3d::vec3_sp* scale = nullptr,
                        const int* order = nullptr, const int* ptr = nullptr, const float* atr = nullptr,
                        const int* unit = nullptr);

// ---- the atom pass of a phase ----------------------------------------------------------------------


// The atom pass of phase iph (automatic numbering on, a phase of atoms:
// jbt 0, +-6, +-7, +-10; the cell constraints done and the lattice centring
// of the phase's group set): for every atom in order, isotropic to
// anisotropic displacement, numbering of the displacement and occupancy
// parameters, the shared site of an earlier atom, the site stabiliser, the
// atom instructions of state, and the site constraints on the position, the
// betas and (magnetic phases) the moments.  New parameters are numbered
// after maximum_lcode.
void atom_pass(int iph, const instruction_state_type& state);
// The homogeneous moment and the Fourier coefficients of the moment
// modulation of atom g of the superspace phase iph at x, with their codes,
// made to obey the site symmetry in the phase's superspace group
// (QM_Codes_Atoms_Superspace.cpp); new parameters after maxcode.  The
// Fourier coefficients are those of the atom's own harmonics (|Max_Qcoeff|,
// imagr), the first columns of the phase's q_coeff.  Relations the codes
// cannot say, and an atom with more harmonics than its phase, stop the run
// naming the atom.
void superspace_moment_constraints(int g, int iph, const krsl_math_3d::vec3_sp& x, int& maxcode);
// The harmonics of the moment modulation that atom g of the superspace phase
// iph carries: its own count |Max_Qcoeff| (imagr), at most the phase's nq
// and the slots of an atom.
int atom_fourier_harmonics(int g, int iph);
// Atom g of the superspace phase iph carries no more harmonics (|Max_Qcoeff|)
// than its phase has q-coefficient sets: the structure factors take the
// phase's sets only, so further coefficients would be listed and refined
// without ever entering them.  Otherwise the run stops naming the atom and
// its line of the control file.
bool harmonics_within_phase(int g, int iph);
// Every atom of phase iph that carries modulation amplitudes, when the phase
// is described in superspace, through harmonics_within_phase: with automatic
// codes or without, the amplitudes the phase cannot use are refused.
void check_superspace_harmonics(int iph);
// Phase iph has a magnetic superspace group (a Shubnikov group given in
// superspace: gshubnikov, and a superspace group with its operators and
// magnetic type), in which the moments of its atoms can be constrained.
bool has_magnetic_superspace_group(int iph);

} // namespace quelmark_codes
