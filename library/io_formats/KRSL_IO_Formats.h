// krsl_io_formats: structure file formats of the library.  This build holds
// the KRL keyword files, the structures of CIF data blocks, SHELX files and
// control-file phases with the lists of the blocks and phases of a file,
// the magnetic space groups read from the magnetic-group database and from
// text lines (a control file's group block, a KRL SHUBNIKOV line, the
// four-line database reference) and the symmetry constraints on the
// magnetic moment of a site.
//
// Error state.  Every reader of the module reports its failures through one
// module-wide pair, err_form / err_form_mess (150 characters): nothing is
// thrown and nothing is printed.  A reader sets the pair and returns at once,
// leaving its outputs as far as they were filled; the caller tests err_form
// after the call and shows err_form_mess without its trailing blanks.  Each
// operation says whether it clears the pair first.  The pair is module
// state: the readers are not re-entrant.
//
// Refinement codes.  A refined value carries the code sign(m) (10 p + |m|),
// p the number of its refined parameter and m its multiplier; a value with
// code 0 is fixed.  The moment constraints below give every component one
// code, so a component follows one parameter with one multiplier.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "geometry/KRSL_Geometry_Calc.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_io_formats {

using krsl_text_records::ctext_array_view;
using krsl_text_records::fstring;
using krsl_text_records::mat_view;
using krsl_text_records::text_array_view;
using krsl_text_records::text_out;
using krsl_text_records::vec_view;
using krsl_text_records::cvec_view;
using krsl_crystallographic_symmetry::magnetic_space_group_type;
using krsl_math_3d::vec3_sp;
using krsl_math_3d::mat3_sp;
using krsl_atom_typedef::atom_type;
using krsl_atom_typedef::atom_list_type;
using krsl_crystal_metrics::crystal_cell_type;
using krsl_crystallographic_symmetry::space_group_type;
using krsl_geometry_calc::point_list_type;

// ---- error state ------------------------------------------------------------------------------
inline bool err_form = false;
inline krsl_text_records::message_text err_form_mess;
// err_form false, err_form_mess blank.
void init_err_form();
// err_form true, err_form_mess the message cut at 150 characters.
void set_err_form(std::string_view message);

// The letters that name free parameters: the k-th names the k-th.
inline constexpr std::string_view cdd = "abcdefghijklmnopqrstuvwxyz";

// ---- magnetic space groups --------------------------------------------------------------------
// The default value of a magnetic group record as the readers below start
// from: every number 0, every text blank, has_magnetic_cell true, every other
// flag false, no lists.
void reset_magnetic_group(magnetic_space_group_type& mgp);

// Group symb of the magnetic-group database (its sequential number 1..1651
// written as an integer, or its BNS, OG or unified symbol: exact, case and
// leading blanks counting, trailing blanks ignored; the first group in the
// order of the numbers whose symbol matches) in the BNS setting, every
// operator with its moment matrix, time inversion and symbols, the centring
// translations and anti-translations, the magnetic point group, the parent
// group, crystal system, Laue class for the cell constraints and the
// centrosymmetry.  setting: a change of basis and origin "a,b,c;0,0,0"
// applied through setting_change_maggroup (trn_to hands its direction on;
// a blank setting or exactly "a,b,c;0,0,0" applies none).  parent: the
// parent group as words, symbol, optionally its number, optionally the
// transformation from it.  mcif: symbols in the magnetic-CIF form.  The
// database is loaded when no database is in place; it is freed again when
// this call loaded it, unless keep_db is true.  Clears the error pair; sets
// it when the database cannot be read, the number or symbol names no group,
// or the setting change fails (its message from the symmetry module).
void set_magnetic_space_group(std::string_view symb, std::string_view setting, magnetic_space_group_type& mgp,
                              std::optional<std::string_view> parent = std::nullopt, std::optional<bool> mcif = std::nullopt,
                              std::optional<bool> keep_db = std::nullopt, std::optional<bool> trn_to = std::nullopt);

// A magnetic group from lines n_ini..n_end of lines (each left-adjusted and
// taken to 180 characters).  mode (any case, leading blanks allowed):
//  "pcr"       the magnetic-group block of a control-file phase: symbol and
//              number line, label lines, the count line after "N_Clat",
//              centring and anti-centring vectors, one line per operator in
//              the notation of the first (keyword and x,y,z,+1; keyword,
//              x,y,z and u,v,w; keyword, x,y,z, u,v,w and +1; u,v,w or
//              mx,my,mz letters); the list completed by the inversion, the
//              centring vectors and the anti-translations;
//  "krl"       the first line of lines 1..n_end holding "shubnikov": the
//              group after the keyword, to "setting:" or the end of the
//              line, and the setting after "setting:" to a "!" or the end;
//  "database"  four lines from n_ini: group symbol ("Magnetic Space"),
//              "Transform to standard:", "Parent Space Group:" with
//              "IT_number:", "Transform from Parent:" (labels in any case);
//              the group from the database.
// A block that holds "transform to standard:" and "<--nonmagnetic" is read
// as "database" whatever the mode.  Another mode leaves mgp reset without an
// error.  sym_style: in "krl" mode, "mx" asks for magnetic-CIF symbols; in
// "pcr" mode its presence keeps the moment symbols in u,v,w letters.
// Clears the error pair; sets it at the first line that cannot be read,
// naming the line: by its place in lines ("(line 6 of the group block)"),
// or, with file_lines (the line of its file of each of lines 1, 2, ...,
// 0 for one not known), by the line of the file ("(line 36)"), which
// err_form_line then holds as well (0 for a fault of no one line).
void readn_set_magnetic_space_group(ctext_array_view lines, int n_ini, int n_end, magnetic_space_group_type& mgp,
                                    std::string_view mode, std::optional<std::string_view> sym_style = std::nullopt,
                                    std::span<const int> file_lines = {});
// The line of its file at which the last call of
// readn_set_magnetic_space_group with file_lines failed; 0 otherwise.
inline int err_form_line = 0;

// ---- symmetry constraints ---------------------------------------------------------------------
// Outcome of a constraint derivation.
enum class constraint_status {
    done = 0,          // the relations were found
    solver_failed = 1, // the eigen-solver did not converge (krsl_eispack's pair tells why)
    not_expressible = 2, // the allowed values need a component that follows two parameters
    too_many_parameters = 3 // more free directions than the 26 letters that name them
};

// The relations that the constraint matrix mat (n x n, 1 <= n <= 26; a
// projector such as the average of the matrices of a site stabiliser; it is
// destroyed) puts on n parameters of symmetrised values val.  The free
// directions are the eigenvectors of eigenvalue 1 (|lambda - 1| < 1e-6); they
// are brought to the basis in which each parameter follows at most one of
// them (reduced echelon form of their span), each scaled so that its
// smallest component of magnitude 1e-6 or more is +1.  nfree: the number of
// free parameters; the k-th, named cdd[k-1], is direction k.  par_name(i):
// the letter of the parameter that parameter i follows, "0" when symmetry
// fixes it; mult(i): its multiplier (the component of the direction);
// val_ctr(i) = mult(i) times the value of its free parameter (that of the
// component scaled to +1).  The names and multipliers come from the
// directions whatever the values, so a zero value may be refined.  When the
// solver fails, or a parameter would follow two directions, nfree is 0,
// every name "0", every multiplier 0 and val_ctr = val; the status says why
// (also when there are more than 26 free directions, which no letter of cdd
// could name).
// Sets no error pair.
constraint_status get_refinement_codes(int n, vec_view<float> val, mat_view<double> mat, int& nfree,
                                       vec_view<float> mult, text_array_view par_name, vec_view<float> val_ctr);

// The moment (components along the cell axes, Bohr magnetons) of an atom at
// x constrained by the site symmetry in mgp: the average of the moment
// matrices of the site stabiliser (computed, or nss, ss_ptr(1..nss) and atr
// (3 x nss) given, the identity first) acting on the moment divided by the
// cell lengths side.  When every code is 0 nothing changes.  A general
// position keeps its moment and takes codes 10 (maxcode + i) + 1.  A site
// whose average vanishes, or any site of a grey group, gets moment and codes
// 0.  Otherwise the moment is replaced by its symmetrised value, component i
// takes the code sign(m_i) (10 (maxcode + k) + |m_i|) of the k-th free
// parameter it follows (0 when fixed), and maxcode advances by the number of
// free parameters.  The relations hold between lattice components and the
// codes act on the moments: m_i is the direction's component times side_i
// over the length of the axis whose component is +1 (the parameter is the
// moment along that axis); a multiplier of 10 or more, which no code holds,
// gives not_expressible with codes 0 and maxcode kept.  ipr: a unit that receives the listing of each step.
// The status is that of get_refinement_codes; a failure leaves the moment
// symmetrised and its codes 0.
constraint_status get_moment_ctr(const vec3_sp& x, vec3_sp& moment, const magnetic_space_group_type& mgp, int& maxcode,
                                 vec3_sp& codes, const vec3_sp& side, const int* nss = nullptr, const int* ss_ptr = nullptr,
                                 const float* atr = nullptr, std::optional<int> ipr = std::nullopt);

// The moment constraints read from the symmetrised test vector (17, 7, 5)
// (divided by side when given): components that come out zero, equal,
// opposite or in a small integer ratio (values times 1000 rounded) are tied.
// Parameter numbers are kept from the codes on entry (a component with a
// multiplier and no number that stays a refined leader after the relations
// gets maxcode + 1, ...; a zeroed or tied one takes none); a tied component follows
// its leader: it is refined with the leader's number and the multiplier
// factor times the leader's, and stays fixed with a fixed leader.  maxcode
// becomes the largest number in use.  ctr_code: the relations as (a,a,c),
// (0,b,0), (a,2a,c).  Writes the listing on ipr when given.
void get_moment_ctr_wigner(const vec3_sp& x, vec3_sp& moment, const magnetic_space_group_type& mgp, int& maxcode,
                           vec3_sp& codes, std::optional<vec3_sp> side = std::nullopt, const int* nss = nullptr,
                           const int* ss_ptr = nullptr, const float* atr = nullptr, std::optional<int> ipr = std::nullopt,
                           krsl_text_records::text_out ctr_code = {});


// ---- text files held in memory -----------------------------------------------------------------
// The lines of a text file, in file order, blank-padded to 256 characters.
inline constexpr int file_line_length = 256;
struct file_list_type {
    std::int32_t nlines = 0;
    krsl_text_records::array1<fstring<file_line_length>> line{"line"};
};

// file_list := the lines of the file (trailing blanks of the name ignored).
// The record is reset first.  Does not clear the error pair; sets it, with
// the record left empty, for a missing or empty file ("The file <name>
// contains nothing") and for a line longer than 256 characters (the line
// and the file named), which would otherwise lose its end.
void file_to_filelist(std::string_view file_name, file_list_type& file_list);

// ---- job description of a KRL file -------------------------------------------------------------
struct interval_type {
    float low = 0.0f;
    float high = 0.0f;
};

// A diffraction job: title, phases, patterns with their kind ("XRAY_2THE",
// "NEUT_2THE", "XRAY_SXTA", "NEUT_SXTA", "NEUT_TOF", "XRAY_ENER") and
// ranges (sin(theta)/lambda in 1/angstrom, Q = 4 pi sin(theta)/lambda, d in
// angstrom, 2theta in degrees, energy, time of flight), wavelengths,
// conversion constants (t = dtt1 d + dtt2 d^2, E d = dtt1), the UVWXY
// widths, step, background and command lines.  Default: no arrays, zeros.
struct job_info_type {
    fstring<120> title;
    std::int32_t n_phases = 0;
    std::int32_t n_patterns = 0;
    std::int32_t n_commands = 0;
    krsl_text_records::array1<fstring<16>> pattern_kind{"pattern_kind"};
    krsl_text_records::array1<fstring<128>> phase_name{"phase_name"};
    krsl_text_records::array1<fstring<128>> command_line{"command_line"};
    krsl_text_records::array1<interval_type> stl_range{"stl_range"};
    krsl_text_records::array1<interval_type> q_range{"q_range"};
    krsl_text_records::array1<interval_type> d_range{"d_range"};
    krsl_text_records::array1<interval_type> two_theta_range{"two_theta_range"};
    krsl_text_records::array1<interval_type> energy_range{"energy_range"};
    krsl_text_records::array1<interval_type> tof_range{"tof_range"};
    krsl_text_records::array1<interval_type> lambda{"lambda"};
    krsl_text_records::array1<float> lambda_ratio{"lambda_ratio"};
    krsl_text_records::array1<float> dtt1{"dtt1"};
    krsl_text_records::array1<float> dtt2{"dtt2"};
    float u = 0.0f, v = 0.0f, w = 0.0f, x = 0.0f, y = 0.0f;
    float step = 0.0f;
    float background = 0.0f;
};

// The default value, arrays freed.
void reset_job_info(job_info_type& job_info);
// The d-spacing of a time of flight: the positive root of
// t = dtt1 d + dtt2 d^2 (t / dtt1 when dtt2 = 0).
float tof_d_spacing(float tof, float dtt1, float dtt2);
// The job lines of n_ini..n_end: TITLE (upper-cased), NPATT, PHASE_ (name
// from column 8), CMDL (command from column 8), PATT_ (kind and five
// numbers from column 8), UVWXY, STEP, BACKGD (unreadable values take their
// defaults).  Without PATT_ lines one "XRAY_2THE" pattern at 1.5405
// angstrom, 2theta 0 to 120.  Clears the error pair; a PATT_ line that does
// not hold a kind and five numbers sets it naming the line (that pattern
// keeps zero ranges, the rest is read).
void get_job_info(ctext_array_view lines, int n_ini, int n_end, job_info_type& job_info);

// ---- KRL keyword files ------------------------------------------------------------------------
// A KRL file is a list of lines, each beginning with a keyword (case
// ignored).  A keyword is the first word of its line: a line whose first
// word, lower-cased, begins with the keyword's letters gives the value,
// which is the rest of the line after that word.  Blank lines and lines
// beginning with "!" (or with the reader's comment character) are skipped.
// Numbers are blank-separated and may carry a standard deviation in
// parentheses in units of their last decimal: 5.4321(3) is 5.4321 with 0.0003.
//
// The ATOM line:
//   ATOM label species x y z [Biso [Occ [spin [charge]]]] [Moment: mx my mz] [# info]
// The label keeps up to 20 characters; the species gives the scattering
// symbol (4 characters) and the chemical symbol (Fe3+ -> Fe, O2- -> O; with a
// moment part a magnetic form factor MFE3 -> Fe); a charge below 1e-5 in
// magnitude is taken from the species' sign and digit.  A U_IJ, B_IJ or BETA
// line right after an ATOM line gives six values 11 22 33 12 13 23.

// Six cell parameters a, b, c, alpha, beta, gamma.
using cell_values = krsl_text_records::fixed_array1<float, 1, 6>;

// The atom of an ATOM line (the "#" text, the moment part and the words are
// taken off line).  Clears the error pair; sets it on a line that is not an
// ATOM line or lacks its coordinates or moment components.
void read_atom(text_out line, atom_type& atom);
// Six anisotropic values of kind "u_ij", "b_ij" or "beta" from a line whose
// first word is the keyword.  Clears the error pair; exactly six values or
// the pair is set.
void read_uvals(std::string_view line, atom_type& atom, std::string_view kind);
// The atoms of the ATOM lines n_ini..n_end (leading blanks allowed), each
// with the anisotropic line that follows it; the list's array must hold one
// atom per ATOM line.  Every readable atom is kept; the first line that does
// not read leaves the error pair set with its message and its line number.
void read_file_atomlist(ctext_array_view lines, int n_ini, int n_end, atom_list_type& atm_list);
// The same scan into a point list: label as name, coordinates, tag 0.  An
// atom beyond the capacity of the list sets the error pair.
void read_file_pointlist(ctext_array_view lines, int n_ini, int n_end, point_list_type& pl);
// The CELL line of the range, with deviations, built in frame (absent: "A").
// Clears the error pair; " Bad Cell Parameters..." unless six numbers.
void read_file_cellt(ctext_array_view lines, int n_ini, int n_end, crystal_cell_type& cell,
                     std::optional<std::string_view> frame = std::nullopt);
// The six numbers of the CELL line of the range, without deviations.
void read_file_cellc(ctext_array_view lines, int n_ini, int n_end, cell_values& cellp);
// A single CELL line (the keyword is taken off line).
void read_cell(text_out line, cell_values& cellp);
// The group text of SPGR (SUBG when subgroup), else SPACEG, else SHUB; blank
// and the error pair set when none gives a text.  Clears the error pair.
void read_file_spg(ctext_array_view lines, int n_ini, int n_end, text_out spg_text, bool subgroup = false);
// WAVE lambda1 [lambda2 [ratio]]; defaults 1.54056, 1.54056, 0.  Never an error.
void read_file_lambda(ctext_array_view lines, int n_ini, int n_end, float& lambda1, float& lambda2, float& ratio);
// RNGSL [stl_min] stl_max; default 0 to 1.  Never an error.
void read_file_rngsintl(ctext_array_view lines, int n_ini, int n_end, float& stl_min, float& stl_max);
// TRANS: twelve numbers (matrix by rows, origin) or a text such as
// "a,b,c;1/2,0,0" (lines beginning with "#" are skipped).  Clears the pair.
void read_file_transf(ctext_array_view lines, int n_ini, int n_end, mat3_sp& matrix, vec3_sp& origin);

// The crystal structure of phase n_phase (default 1) of the KRL lines
// 1..n_lines.  Phase blocks begin at lines whose first word begins with
// "phase_" (any case); a block ends before the next one.  Without such lines
// the whole file is phase 1.  The cell (frame absent: "A"), the space group
// (SPGR/SPACEG/SHUB text, else GEN lines as generators, else SYMM lines as
// the complete list) and the atoms; every atom gets its site multiplicity,
// an occupancy left at 0 becomes mult / multiplicity, U_IJ and B_IJ values
// and their deviations become betas.  Outputs are reset first.  Failures
// through the error pair: cell, group text, a group that cannot be built, a
// phase the file does not hold, more than 192 GEN or SYMM lines, an atom line;
// no atom is completed after one.  job_info, when given, is filled from the
// block by get_job_info; a PATT_ line it cannot read is reported when the
// structure itself reads.
void readn_set_xtal_krl(ctext_array_view lines, int n_lines, crystal_cell_type& cell, space_group_type& spg,
                        atom_list_type& atm_list, std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int> n_phase = std::nullopt, job_info_type* job_info = nullptr);

// The magnetic structure of phase n_phase (default 1) of the KRL lines: the
// phases, cell and atoms as readn_set_xtal_krl; the group is the text of
// SPGR, SPACEG or SHUB taken as a magnetic group of the database (number,
// BNS, OG or unified symbol), optionally followed by a setting in braces,
// "P2'/c' {-a,b,-c;0,0,0}".  Every atom gets its multiplicity in the
// magnetic group.  A group that is not found or cannot be built, and a
// setting that is no change of basis (singular, of negative determinant, a
// component beyond +-99), are refused with their message and no atom is
// read.
void readn_set_xtal_krl_shub(ctext_array_view lines, int n_lines, crystal_cell_type& cell,
                             magnetic_space_group_type& mgp, atom_list_type& atm_list,
                             std::optional<std::string_view> frame = std::nullopt,
                             std::optional<int> n_phase = std::nullopt, job_info_type* job_info = nullptr);

// ---- KRL writers ------------------------------------------------------------------------------
// A whole structure on the open unit lun: title, cell, the space group
// (its symbol, or GEN lines with every operator when the symbol does not
// rebuild the same operators), the atoms, and the information lines up to
// END_INFO_LINES (at most 201).  use_sfac: the atoms carry their scattering
// symbols.  Reports nothing.
void write_krl_atom_list_type(int lun, const crystal_cell_type& cell, const space_group_type& spg,
                              const atom_list_type& atm_list, std::optional<std::string_view> title = std::nullopt,
                              std::optional<ctext_array_view> info_lines = std::nullopt, bool use_sfac = false);
// The ATOM lines of the list on lun (absent: 6), each anisotropic atom with
// its Beta, U_ij or B_ij line, and with a cell a comment line of the values
// in the other convention.
void write_atoms_krl_atm(const atom_list_type& atm_list, std::optional<int> lun = std::nullopt,
                         const crystal_cell_type* cell = nullptr, bool use_sfac = false);

// ---- CIF files --------------------------------------------------------------------------------
// The readers take the lines of a file and the range n_ini..n_end of one
// data block (lines beyond those held are not read).  The range is read as
// CIF tokens: data names, values (unquoted words taken whole, values between
// quotes, text fields between lines that begin with ";") and loops whose
// rows may run over several lines.  Names compare without case, and the
// dotted names of the newer dictionaries equal their older spelling
// (_cell.length_a is _cell_length_a).  A value "?" or "." is absent.
// Numbers may carry a standard deviation in parentheses.  An item reader
// that finds its name moves n_ini to the line of the name; an absent or
// unreadable item keeps its default, and only a list too short for what
// the file holds (or a formula term that is no element and count) sets the
// error pair, naming the line and the limit.

// The common name, else the systematic one (a text field gives its first
// line that is not blank); blank when absent.
void read_cif_chemicalname(ctext_array_view lines, int& n_ini, int n_end, text_out chem_name);
// _chemical_formula_sum: each word an element symbol and its count ("Fe2"
// Fe 2, "He" He 1, "Si O2" Si 1 O 2); n_elem_atm terms, counts in n_elem
// when given.  Defaults 0, blank, 0.
void read_cif_cont(ctext_array_view lines, int& n_ini, int n_end, int& n_elem_atm, text_array_view elem_atm,
                   std::optional<vec_view<float>> n_elem = std::nullopt);
// _diffrn_radiation_wavelength (_diffrn_radiation_wavelength.value,
// .wavelength; the first of a loop); 0.71073 when absent.
void read_cif_lambda(ctext_array_view lines, int& n_ini, int n_end, float& lambda);
// _diffrn_ambient_pressure, else _cell_measurement_pressure, in GPa (the
// file's kPa times 1e-6) with its deviation; 0 and 1e-5 when absent.
void read_cif_pressure(ctext_array_view lines, int& n_ini, int n_end, float& pressure, float& pressure_std);
// _diffrn_ambient_temperature, else _cell_measurement_temperature (K) with
// its deviation; 298 and 1 when absent.
void read_cif_temp(ctext_array_view lines, int& n_ini, int n_end, float& temperature, float& temperature_std);
// _publ_section_title (a text field gives its first line that is not blank).
void read_cif_title(ctext_array_view lines, int& n_ini, int n_end, text_out title);
// _cell_formula_units_Z; 0 when absent.
void read_cif_z(ctext_array_view lines, int& n_ini, int n_end, int& z);
// a, b, c, alpha, beta, gamma with their deviations; each absent one keeps
// 1, 1, 1, 90, 90, 90 and deviation 0.
void read_cif_cell(ctext_array_view lines, int& n_ini, int n_end, cell_values& cell_par, cell_values* std_par = nullptr);
// The H-M symbol of _symmetry_space_group_name_H-M, else
// _cod_original_sg_symbol_H-M, else _space_group_name_H-M_alt, with its
// setting brought to the constructor's form: ":H", " H" (hexagonal axes)
// and ":2", ":Z", " Z" (origin at the centre), the constructor's defaults,
// are dropped; ":R" and " R" give ":R"; ":1", ":S", " S" (origin choice 1)
// give ":1".
void read_cif_hm(ctext_array_view lines, int& n_ini, int n_end, text_out spgr_hm);
// _symmetry_space_group_name_Hall, else _space_group_name_Hall.
void read_cif_hall(ctext_array_view lines, int& n_ini, int n_end, text_out spgr_hall);
// The operators of _symmetry_equiv_pos_as_xyz, else
// _space_group_symop_operation_xyz, each value whole ("x, y+1/2, -z").
void read_cif_symm(ctext_array_view lines, int& n_ini, int n_end, int& n_oper, text_array_view oper_symm);
// The atoms of the atom-site loop (label and the three fractional
// coordinates required; type symbol with its charge written sign first,
// "Fe3+" Fe+3; occupancy, 1 when absent; U_iso or B_iso), in the order of
// the file and with the occupancies as written, then the U (or B) values of
// the anisotropic loop attached by label (u_kind "u_ij" or "b_ij").  Sets
// the error pair (the list left empty) for a block without the loop, its
// label or a coordinate, a syntax fault of the block, and a coordinate,
// occupancy or displacement value that is not a number (naming the atom and
// the line).
void read_cif_atom(ctext_array_view lines, int& n_ini, int n_end, int& n_atom, atom_list_type& atm_list);
// The structure of data block n_phase (default 1; a "data_" line, any case,
// but "data_global" begins a block, which ends before the next "data_"
// line; a file without one is one block; the lines of a text field begin
// none).  The cell (all six parameters
// required; frame absent: "A"), the atoms, and the group: built from the
// operators of the block when it has them (a symbol giving the same
// operators names it), else from the H-M or the Hall symbol.  Every atom
// gets its site multiplicity, its occupancy on the scale of the general
// position (occ mult / multiplicity; 0 becomes mult / multiplicity) and its
// U or B values with their deviations as betas.  Does not clear the error
// pair; sets it for a block the file does not hold (naming the count), a
// missing cell parameter, a cell or group that cannot be built, no symmetry
// at all, and the failures of read_cif_atom.  The outputs are reset first.
void readn_set_xtal_cif(ctext_array_view lines, int n_lines, crystal_cell_type& cell, space_group_type& spg,
                        atom_list_type& atm_list, std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int> n_phase = std::nullopt);
// The data blocks of a CIF file, by the rule of readn_set_xtal_cif: their
// names (the text after "data_") and lines (row 1 the "data_" line, row 2
// the last line).  Clears the error pair; sets it for a file that gives no
// line and for more blocks than the lists hold (naming the file, the line
// and the limit; the blocks that fit are kept).
void get_nphases_ciffile(std::string_view file_name, int& n_phase, text_array_view phase_names, mat_view<int> phase_lines);

// ---- SHELX files ------------------------------------------------------------------------------
// An instruction is the first word of its line, its first four characters
// in any case (a "TITL Cell refinement" or a REM line holds no CELL); a line
// ending in " =" goes on in the next one; text after "!" is a remark.  Each
// reader takes the first line of n_ini..n_end that holds its instruction
// and moves n_ini to it.  A missing instruction keeps the defaults; one
// that does not read, and a list too short for what the file holds, set
// the error pair naming the line (and the limit).

// The text after TITL; blank without one.
void read_shx_titl(ctext_array_view lines, int& n_ini, int n_end, text_out title);
// CELL wavelength a b c alpha beta gamma and, after it, ZERR Z and the six
// standard deviations; zeros without them.
void read_shx_cell(ctext_array_view lines, int& n_ini, int n_end, cell_values& cell_par, cell_values* std_par = nullptr,
                   float* lambda = nullptr, int* z = nullptr);
// The lattice type: 1 P, 2 I, 3 R (obverse), 4 F, 5 A, 6 B, 7 C, positive
// centrosymmetric (inversion at the origin), negative not; 1 without LATT.
void read_shx_latt(ctext_array_view lines, int& n_ini, int n_end, int& latt);
// The operator texts of every SYMM line from n_ini on; n_ini moves to the
// line after the last one.
void read_shx_symm(ctext_array_view lines, int& n_ini, int n_end, int& n_oper, text_array_view oper_symm);
// The species of every SFAC line (the words that are not numbers, so that
// the long form gives its one species) and, when n_elem is given, the
// numbers of UNIT.
void read_shx_cont(ctext_array_view lines, int& n_ini, int n_end, int& n_elem_atm, text_array_view elem_atm,
                   std::optional<vec_view<float>> n_elem = std::nullopt);
// The free variables of every FVAR line in their order (the first is the
// overall scale); one of 1.0 without FVAR.  fvar after the last value is 0.
void read_shx_fvar(ctext_array_view lines, int& n_ini, int n_end, int& n_fvar, vec_view<float> fvar);
// The atoms of n_ini..n_end: up to END every line that is not an
// instruction is an atom "label species x y z [sof [U | U11 U22 U33 U23 U13
// U12]] [peak height]" (without sof the SHELX default 11, occupancy 1;
// without U, U 0); after END, where a result file writes its Q peaks, the
// lines that read as atoms are taken and the others passed over.  Values coded as
// 10 m + p: m = +-1 p fixed, m > 1 p fv(m), m < -1 p (fv(-m) - 1).  A U from
// -0.5 to -5 rides: -U times the equivalent U of the previous atom that is
// not a hydrogen.  Anisotropic U are stored 11 22 33 12 13 23 (u_kind
// "u_ij") with their equivalent U in u_eq.  Clears nothing; sets the error
// pair, naming the line, for a line before END that is neither an
// instruction nor an atom, a species that SFAC does not give, a free variable that FVAR does
// not give and a riding U without a parent.
void read_shx_atom(ctext_array_view lines, int n_ini, int n_end, int n_fvar, cvec_view<float> fvar,
                   ctext_array_view elem_atm, const crystal_cell_type& cell, atom_list_type& atm_list);
// The structure of a SHELX file: the cell of CELL and ZERR (frame absent:
// "A"), the group generated by the SYMM operators with the inversion of a
// positive LATT and the centring translations of |LATT|, and the atoms with
// their multiplicities, B = 8 pi^2 U (equivalent U of the anisotropic ones)
// and betas.  The outputs are reset first; the error pair is not cleared:
// it is set for a missing or unreadable CELL, a cell or group that cannot be
// built, and the failures of the readers above.
void readn_set_xtal_shx(ctext_array_view lines, int n_lines, crystal_cell_type& cell, space_group_type& spg,
                        atom_list_type& atm_list, std::optional<std::string_view> frame = std::nullopt);

// ---- control files ----------------------------------------------------------------------------
// Phase n_phase (default 1) of the lines of a control file as a structure:
// the number of phases (the line after "!Nph" of a file of several patterns,
// else the third number of the first line of four or more numbers), the
// phases after their "Data for PHASE" headers, the cell line under the
// heading that names alpha and gamma, the symbol before "<--Space", and the
// atoms after the "!Atom Typ" heading (an atom line has at least five
// numbers after label and species: x y z Biso Occ, and N_t = 2 takes six
// betas from the second line below; the code lines are passed over).  The
// chemical symbol is the species' first letter and its second when that is
// a letter (FE+3 Fe, O-2 O).  The list holds the atoms read, at most the
// count of the "!Nat" line.  Does not clear the error pair; sets it for no
// phase, a phase that the file does not hold (naming the count), a cell
// line without six numbers, a blank or unknown symbol, a cell that cannot
// be built, and a betas line that is missing or holds fewer than six numbers.
void readn_set_xtal_pcr(ctext_array_view lines, int n_lines, crystal_cell_type& cell, space_group_type& spg,
                        atom_list_type& atm_list, std::optional<std::string_view> frame = std::nullopt,
                        std::optional<int> n_phase = std::nullopt);
// The phases of a control file: their names (the line after each header)
// and lines (row 1 the name line, row 2 the line before the next name line
// or the last line).  Clears the error pair; sets it for a file that gives
// no line, no phase, fewer headers than phases and more phases than the
// lists hold (naming the file and the limit).
void get_nphases_pcrfile(std::string_view file_name, int& n_phase, text_array_view phase_names, mat_view<int> phase_lines);
// The phases of a CIF file (extension beginning "cif", any case) or a
// control file ("pcr"); other extensions and none are refused.
void get_phases_file(std::string_view file_name, int& n_phase, text_array_view phase_names, mat_view<int> phase_lines);

// ---- magnetic CIF files and the structure-file front ends -------------------------------------
// The operators of mgp (multiplicity of them, in any order, the pure
// translations among them) in the canonical order: the identity (without
// time inversion) first, a time-inverted inversion at the origin second,
// then the reduced set, its inverted copies when the inversion lies at the
// origin, one block per anti-centring translation and one per centring
// translation, each operator with fresh texts "x,y,z" and "mx,my,mz".  The
// centring translations (zero vector first) and the anti-translations go to
// their tables; the centre is classified ("Centric (-1 at origin)",
// "Acentric", "Centric (-1 not at origin)" with its position).  Magnetic
// type: 4 with anti-translations, 2 for a grey group (time inversion alone,
// 1', is the anti-translation (0,0,0)), 3 when another operator carries time
// inversion, else 1.  Sets the error pair (and returns) when no identity is
// given ("The identity operator is not provided in the mCIF file"), when the
// cosets do not account for the multiplicity (" Warning! Multip=...") and
// when the rebuilt list has another size.
void cleanup_symmetry_operators(magnetic_space_group_type& mgp);

// A magnetic structure from a magnetic CIF file, either generation of data
// names: the cell (when the file gives its length a), the magnetic group of
// the operator loop combined with the centring loop, its symbols, settings,
// representations and propagation vectors, and the atoms with coordinates,
// U or B (as B), occupancies on the scale of the general position
// (occupancy mult / multiplicity), multiplicities, anisotropic U, moments
// along the cell axes, moment constraints (applied to the moments; info the
// row) and magnetic form factors (ind(2) the row of the table).  Labels are
// compared whole.  Values are taken as CIF tokens (quoted values without
// their quotes; a loop ends at the next data name, "loop_" or "data_").
// Clears the error pair; sets it at the first fault (no operators, a time
// inversion or number that does not read, a loop longer than its table,
// 384 rows or 30 for the short ones) naming the file and line where known.
void readn_set_magnetic_structure_mcif(std::string_view file_name, crystal_cell_type& cell,
                                       magnetic_space_group_type& mgp, atom_list_type& atm_list);
// The same from lines 1..n_lines held in memory (file_name names them in the messages).
void readn_set_magnetic_structure_mcif(ctext_array_view lines, int n_lines, std::string_view file_name,
                                       crystal_cell_type& cell, magnetic_space_group_type& mgp, atom_list_type& atm_list);

// A magnetic structure on the open unit lun as a magnetic CIF file of one
// named data block: header, group and settings, representations, the cell
// (cell when the group's has_magnetic_cell, else alt_cell when given),
// propagation vectors, moment constraints (the info texts of more than seven
// characters), operators, atom sites, anisotropic U and moments (atoms with
// a moment of 0.01 or more), every value a field of its own and every label
// whole.  Anisotropic values "u_ij" are written as they are, "b_ij" as
// U = B / (8 pi^2), "beta" converted with alt_cell (else with cell when it is
// the magnetic cell).  Clears the error pair; refuses (writing nothing, the
// pair set) an atom without a multiplicity, an empty label or one holding a
// blank, and anisotropic values it cannot convert.
void write_mcif(int lun, const crystal_cell_type& cell, const magnetic_space_group_type& mgp,
                const atom_list_type& atm_list, const crystal_cell_type* alt_cell = nullptr);

// A crystal structure of a file, or of the lines a file list holds
// (file_list->nlines > 0: the file is not read; a list with no lines
// receives the file's lines), read by mode (its first three characters, any
// case): "cif" readn_set_xtal_cif, "pcr" readn_set_xtal_pcr, "shx"
// readn_set_xtal_shx, anything else (or none) readn_set_xtal_krl with the
// job description.  Lines are kept whole (a line longer than the 256
// characters a line of the list holds is refused with the file and line).
// The outputs are reset first; clears the error pair; a missing or empty
// file: "The file <name> contains nothing".
void readn_set_xtal_structure_split(std::string_view file_name, crystal_cell_type& cell, space_group_type& spg,
                                    atom_list_type& atm_list, std::optional<std::string_view> mode = std::nullopt,
                                    std::optional<int> n_phase = std::nullopt, job_info_type* job_info = nullptr,
                                    file_list_type* file_list = nullptr,
                                    std::optional<std::string_view> frame = std::nullopt);
// The same for a magnetic structure: "cif" readn_set_magnetic_structure_mcif
// (of the lines held), anything else readn_set_xtal_krl_shub.
void readn_set_xtal_structure_magn(std::string_view file_name, crystal_cell_type& cell, magnetic_space_group_type& mgp,
                                   atom_list_type& atm_list, std::optional<std::string_view> mode = std::nullopt,
                                   std::optional<int> n_phase = std::nullopt, job_info_type* job_info = nullptr,
                                   file_list_type* file_list = nullptr,
                                   std::optional<std::string_view> frame = std::nullopt);

} // namespace krsl_io_formats
