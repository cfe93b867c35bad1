// The irreducible-representation program dravik: its data model, its input
// reader and the listing of the group of k.
//
// One run: the main program (Dravik_Main.cpp) finds the input file from the
// file code, opens the listing (.dvk, unit 2) and the block file (.qm,
// unit 4) and hands the input to read_sym; read_sym stores the lines, reads
// a block of representations when the file gives one, and walks the keyword
// lines (Dravik_Read.cpp); at the KVEC line, or after the last line when the
// representations are given, the representations are listed in their
// standard form (write_irreps, Dravik_Irreps.cpp) and the group of k is
// built with the library; ATOM and SUBL lines become the sites of the
// analysis. The per-site stages follow in the main program.
//
// The representation core (karep_proc), the atoms of a site and the per-site
// analysis are called through the table of stages `stages`: a stage that
// this build does not have stops the run there with " => Not yet available
// in this build of Dravik: ..." and exit status 1; the tests stand in for
// stages with fakes.
//
// Failures: every failure ends the program with a message on the console
// (and in the listing once it is open) and exit status 1. A fault of the
// input names the file, the line and what is wrong.
#pragma once

// The dynamic arrays are declared here and defined, with their extents, in Dravik_Variables.cpp.

#include <array>
#include <complex>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "text_records/KRSL_Text_Records.h"

// ---- data model of the analysis ---------------------------------------------------------------
namespace symmetry_var {

using krsl_math_3d::vec3_sp;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;

// Sizes of the tables: sites, atoms of one site, operators of the analysis,
// representations, sub-orbits of one ATOM site (one digit in its code).
inline constexpr int max_sites = 250;
// The format of a heading that ends in a site number: two digits as long as
// they suffice, three for the sites from 100 on (so no heading shows "**").
constexpr const char* site_heading_format(int site) { return site < 100 ? "(a,i2)" : "(a,i3)"; }
inline constexpr int max_atoms = 48;
inline constexpr int max_ops = 48;
inline constexpr int max_reps = 48;
inline constexpr int max_suborbits = 9;

inline fstring<512> path_name;     // installation folder (QUELMARK)
inline bool long_output = true;    // cleared by SHORT_OUTPUT
inline fstring<132> title;
inline fstring<120> adline;        // work line of ATOM and SUBL lines
inline int nlong = 0;
inline bool spgr_read = false, gen_read = false, kvec_read = false, dravi_read = false, atom_read = false,
            too_many = false;
inline int ipol = 1;               // 0 axial vectors (moments), 1 polar vectors (displacements)
inline int nsites = 0;             // max_sites + 1 marks an overflow
inline named_fixed_array1<float, 1, 10, "vet"> vet;
inline named_fixed_array1<int, 1, 10, "ivet"> ivet;
inline int iv = 0;
inline vec3_sp vk;                 // propagation vector
inline bool bz = false;            // k equivalent to -k
inline fstring<120> list_gen;      // generators of the space group
inline named_fixed_array1<fstring<30>, 1, max_ops, "symm_symb"> symm_symb;

// Site tables: atom j of site s.
extern constinit array1<int> mult;
extern constinit array2<fstring<8>> atom;
extern constinit array3<float> x;
extern constinit array2<fstring<60>> symstr;
extern constinit array2<fstring<60>> symms;

// Operators: determinant and the matrix applied to a vector.
inline named_fixed_array1<int, 1, max_ops, "idet"> idet;
extern constinit array3<int> ivrep;

// Per-site tables of the analysis (permutation, phases, characters,
// multiplicities of the representations, basis-function work arrays).
extern constinit array2<int> iperm;
extern constinit array3<float> ret;
extern constinit array2<float> phase;
inline named_fixed_array1<fstring<1>, 1, max_ops, "cphase"> cphase;
inline named_fixed_array1<float, 1, max_ops, "charp"> charp;
inline named_fixed_array1<float, 1, max_ops, "charpi"> charpi;
inline named_fixed_array1<float, 1, max_ops, "charv"> charv;
inline named_fixed_array1<int, 1, max_reps, "ia"> ia;
inline named_fixed_array1<int, 1, max_reps, "ip"> ip;
inline named_fixed_array1<int, 1, max_ops, "itr"> itr;
inline named_fixed_array1<int, 1, max_ops, "istab"> istab;
inline int ng = 0;
extern constinit array1<float> psir;
extern constinit array1<float> psii;
extern constinit array1<float> psiir;
extern constinit array1<float> psiii;
extern constinit array1<float> psi1r;
extern constinit array1<float> psi1i;

} // namespace symmetry_var

// ---- the program's module ---------------------------------------------------------------------
namespace mod_dravik {

using krsl_math_3d::vec3_sp;
using krsl_text_records::array1;
using krsl_text_records::fstring;
using krsl_text_records::fixed_array1;

// Units of a run.
inline constexpr int input_unit = 1;
inline constexpr int listing_unit = 2;
inline constexpr int block_unit = 4;
inline constexpr int console = 6;
// Longest input line kept (a longer one is refused, a longer comment cut:
// see stored_line): a matrix line of a block of representations of the
// largest dimension, its head of at most 20 characters, two blanks and the
// max_ops * max_ops values in F10.5 (the blocks the database writes; a line
// of up to 2530 characters reads as it always did).
inline constexpr std::size_t line_length = 22 + std::size_t(10) * symmetry_var::max_ops * symmetry_var::max_ops;

// Every line of the input file, left-adjusted, in file order (1..n).
extern constinit array1<std::string> slin;
// Name of the input file, for the messages that name a place in it.
inline std::string input_file;
// A new version of the input file that the run reads and that replaces the
// input only when the run ends normally (a database request replaced by its
// block): part is the file written beside the input, target the file it
// replaces, request the line of the request in the input and lines the number
// of lines that took its place.  part is empty when no rewrite is pending.
struct input_rewrite_type {
    std::string part, target;
    int request = 0, lines = 0;
    bool database_block = false; // the block of the database (else the comment and the list)
};
inline input_rewrite_type input_rewrite;
// The pending rewrite dropped: its file removed, the input left as it was.
void drop_input_rewrite();
// The pending rewrite put in place of the input; false (with its message)
// when the system refuses.
bool commit_input_rewrite();
// The listing and the block file of the run (name, the unit it is open on):
// written to a file created new beside the outputs of the last run (part,
// beside target, the file that name or the link of that name stands for),
// which takes the place of target only when the run ends normally.  A run
// that fails leaves no block file: where there is one (the outputs of the
// last good run) both are left as they were and its own removed; else its
// listing takes the place of the listing there may be (of a run that
// failed), for it holds what was done and why the run failed.  Empty when no
// output is pending.
struct run_output_type {
    int unit = 0;
    std::string name, part, target;
};
inline std::vector<run_output_type> run_outputs;
// The names of the listing and the block file of the run, known once the
// input is found and before they are opened: a run stopped before (an SPGR
// symbol that names no group, a second block) says of those there are that
// they are the last run's, since they would read as this run's.
inline std::vector<std::string> run_output_names;
// The end of the pending outputs of a run that failed (see run_outputs);
// with say, the console says when those of the last run are kept.
void end_failed_run_outputs(bool say);
// The pending outputs put in place of those of the last run; false (with
// its message, and the end of a failed run) when the system refuses.
bool commit_run_outputs();
// The group of k, and the lattice letter of the space group of the analysis.
inline krsl_propagation_vectors::group_k_type gk;
inline fstring<1> lat_type;

// Simple fractions that the components of k are snapped to, as values and
// as texts, and the letter of each in the Seitz symbols.
inline constexpr int n_frac = 11;
inline constexpr fixed_array1<float, 1, n_frac> frac{1.0f / 2, 1.0f / 3, 2.0f / 3, 1.0f / 4, 3.0f / 4, 1.0f / 6,
                                                       5.0f / 6, 1.0f / 8, 3.0f / 8, 5.0f / 8, 7.0f / 8};
inline constexpr fixed_array1<fstring<3>, 1, n_frac> frs{"1/2", "1/3", "2/3", "1/4", "3/4", "1/6",
                                                          "5/6", "1/8", "3/8", "5/8", "7/8"};
inline constexpr fixed_array1<fstring<1>, 1, n_frac> trs{"p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
// Names of the coefficients of the basis functions and of the real constants.
inline constexpr fixed_array1<fstring<1>, 1, 36> coef{"u", "v", "w", "p", "q", "r", "a", "b", "c", "d", "e", "f",
                                                       "g", "l", "m", "n", "s", "t", "U", "V", "W", "P", "Q", "R",
                                                       "A", "B", "C", "D", "E", "F", "G", "L", "M", "N", "S", "T"};
inline constexpr fixed_array1<fstring<2>, 1, 50> numer{
    "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "p0", "p1", "p2", "p3", "p4", "p5", "p6",
    "p7", "p8", "p9", "q0", "q1", "q2", "q3", "q4", "q5", "q6", "q7", "q8", "q9", "s0", "s1", "s2", "s3",
    "s4", "s5", "s6", "s7", "s8", "s9", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};

// ---- stages that other parts of the program provide ------------------------------------------
// The representations of G_k computed from k (the representation core):
// k, the zone label, the group text, whether it is a list of generators,
// and the standard symbol whose table generators are used.
using karep_stage = std::function<void(const vec3_sp& k, std::string_view label, std::string_view group,
                                       bool generators, std::optional<std::string_view> symbol)>;
// The representations read from the input: the core rebuilds the space group
// from the symbol, lists it and echoes the block of the stored lines.
using read_irreps_stage = std::function<void(const vec3_sp& k, std::string_view label, std::string_view symbol)>;

struct stages_type {
    karep_stage karep;
    read_irreps_stage write_read_irreps;
    // The atoms of a site: the orbit of an ATOM position (keep-positions
    // flag, code, position, site), and the operators of a SUBL site.
    std::function<void(int keep_positions, std::string_view code, const vec3_sp& x, int isite)> genatoms;
    std::function<void(int isite)> determ_symmops;
    // Per site: permutation and phase tables, decomposition, basis functions.
    std::function<void(int isite)> trans;
    std::function<void()> decomp;
    std::function<void(int isite)> projection_operators;
};
// The stages of this build.
stages_type built_stages();
inline stages_type stages = built_stages();

// ---- atoms of a site ------------------------------------------------------------------------------
// Failures of the site analysis that the main program reports: the error
// pair of the module.
inline bool err_dravik = false;
inline krsl_text_records::message_text err_dravik_mess;
void init_err_dravik();
void set_err_dravik(std::string_view message);
// The position of atom j of site isite.
vec3_sp atom_position(int isite, int j);
// R_g x + t_g for operator g of the analysis, not reduced to the cell.
vec3_sp operator_image(int g, const vec3_sp& x);
// The orbit of xt under the operators of the analysis as site isite: atoms
// code_1, code_2, ... with the operator that generates each from xt; with
// keep_positions 0 the positions are reduced into [0, 1) and the lattice
// translation is part of the operator.
void genatoms(int keep_positions, std::string_view atcod, const vec3_sp& xt, int isite);
// The operators that produce the typed atoms of site isite from its first
// atom, each operator serving one atom. False (with the error pair set and
// the atoms listed in the listing) when some atom is not produced, or when
// an operator carries an atom onto a position that is none of the site's
// (the site is not closed under the operators, and its permutation tables
// would be wrong): the first such image is said on the console and in the
// listing.
bool determ_symmops(int isite);

// ---- permutation and phase tables of a site --------------------------------------------------------
// The first atom jp of site isite that differs from xpos by a lattice
// translation, and that translation vec = x(jp) - xpos; false when no atom
// does (jp is then the last atom, vec its difference).
bool returning_atom(int isite, const vec3_sp& xpos, int& jp, vec3_sp& vec);
// The first atom jp of site isite that differs from xpos by a lattice
// translation, and that translation vec = x(jp) - xpos; with none, a warning
// (console and listing) and the last atom.
void ret_per(int isite, const vec3_sp& xpos, int& jp, vec3_sp& vec);
// The tables of site isite for every operator of the analysis: ivrep,
// charv, iperm, ret, phase, charp, charpi, cphase; the site heading, and
// with the long listing the block of every operator.
void trans(int isite);

// ---- decomposition into irreducible representations ---------------------------------------------
// The counts ia (total representation) and ip (permutation representation)
// of every representation of the analysis for the current site, from the
// characters of trans; the sums in the listing (they grow with the number
// of terms), with the long listing the character table, the permutation
// decomposition and the exchange multiplets.
void decomp();

// ---- basis functions by projection operators ---------------------------------------------------
// The kept basis functions of one representation on one site: function n
// (1..count()) has 3m components, three per atom (x, y, z along the cell
// axes) in atom order; imag(n) tells that it has a non-negligible imaginary
// part; real_constants the distinct non-integer absolute values of its
// components (named r0, r1, ... by `numer`).
struct basis_set_type {
    int nc = 0;
    std::vector<std::vector<std::complex<float>>> f;
    std::vector<bool> imag;
    std::vector<float> real_constants;
    int count() const { return static_cast<int>(f.size()); }
    // Component c (1..3) of function n (1..count()) on atom j.
    std::complex<float> at(int n, int j, int c) const;
};
// The candidate P(mu, lambda) applied to the unit vector along axis alpha
// on the first atom of the site: the sum over the operators g of G_k of
// conj(D_{mu,lambda}(g)) exp(-2 pi i k.t_g) (V_g e_alpha) on the atom
// iperm(g, 1), t_g the returning vector of the first atom (3m components).
std::vector<std::complex<double>> projection_candidate(int nu, int mu, int lambda, int alpha, int m);
// The basis functions of representation nu on a site of m atoms: the
// non-null candidates that are independent of those kept before (a relative
// residual above 1e-3 against the span of the kept ones, in double
// precision, so the result depends neither on the scale of the candidates
// nor on the rounding of their single-precision phases), normalised
// (largest real component +1 or -1; a function whose real parts are
// negligible beside its imaginary parts by its imaginary part, largest
// imaginary component +1 or -1), and their real constants.
basis_set_type basis_functions(int nu, int m);
// The basis functions of every representation of the analysis that occurs
// on site isite: the listing (functions, symbolic Fourier coefficients) and
// the blocks of the block file.
void projection_operators(int isite);

// ---- block file for the control file of the refinement program ------------------------------
// Longest basis-function line that the control-file reader takes.
inline constexpr std::size_t max_basis_line = 256;
// The BASR (imaginary false) or BASI (true) line of atom j: one field per
// function, three integers (3i3, next field 10 columns on) or three decimals
// (3f8.4, next field 25 columns on); trailing blanks dropped. The text grows
// with the functions; the writer refuses lines longer than max_basis_line.
// With separated, tells whether every value leaves a blank before it: a
// decimal of -10 or less or of 100 or more, or an integer of that size,
// fills its field, and the control-file reader, which reads the line as
// free-form numbers, would take it and its neighbour as one number.
std::string basis_line(const basis_set_type& b, int j, bool imaginary, bool* separated = nullptr);
// The representation section of site isite and representation nu in the
// block file (unit 4), up to the end-of-block line (written by
// write_block_end): the atom list of the site (with atom_list: the first
// section of every site carries it, whatever the number of its
// representation, so that every site's atoms are in the file), headings, counts,
// the warning, the operator count, indicators and per atom the SYMM, BASR
// and BASI lines. A BASR or BASI line longer than max_basis_line, or one
// with a value that fills its whole field, is neither cut nor written: the
// operator and basis lines of the block are replaced by a message (also on
// the console) and false is returned.
bool write_block(int isite, int nu, const basis_set_type& b, std::string_view warning, int expected,
                 bool atom_list);
void write_block_end();

// ---- symbolic expressions of the Fourier coefficients ---------------------------------------------
// Joins three components into "(c1,c2,c3)" and factors out a real constant
// that every term of every component carries: r0.u, -r0.v, 0 give
// r0.(u,-v,0). The components lose that constant and their blanks.
void common_fact(std::array<std::string, 3>& fac, std::string& fact);
// Joins the real part fa and the imaginary part fb (no blanks) into fc and
// factors out a vector common to both (or common up to the sign of each
// part): Sk(2):r0.(u,0,0) and +ir1.(u,0,0) give Sk(2): (r0+i.r1).(u,0,0).
void phase_fact(const std::string& fa, const std::string& fb, std::string& fc);
// Occurrences (overlapping ones counted) of the trimmed sub in the trimmed
// text; their starting positions (1-based) in pos.
void rep_char(std::string_view text, std::string_view sub, int& n, std::vector<int>* pos = nullptr);
// Positions (1-based) of the "+" and "-" characters of the trimmed text.
void plus_minus_sep(std::string_view text, int& n, std::vector<int>& pos);
// The line "Sk(j): ..." of atom j (without the leading blanks) for the
// functions b; the text grows with the terms.
std::string fourier_expression(const basis_set_type& b, int j);
// The listing lines of the Fourier coefficients of representation nu on site
// isite (introduction, per atom the operator line and the expression, the
// values of the constants, with the long listing the hints). More than 36
// functions or 50 real constants have no names: a message replaces the
// expressions (listing and console) and false is returned.
bool write_fourier_coefficients(int isite, int nu, const basis_set_type& b);

// ---- messages and the end of the program -------------------------------------------------------
// Lines of text, one record each.
void write_lines(int unit, std::initializer_list<std::string_view> lines);
// A message line to the console and, when it is open, to the listing.
void message_both(std::string_view text);
// The end of a run that failed: the message on the console and in the
// listing, the units closed, exit status 1.
[[noreturn]] void stop_run(std::string_view message);
// A fault of the input: " => file, line N: what" (stop_run).
// (While a rewrite of the input is pending, the line of the new text is
// named by its place in the input.)
[[noreturn]] void input_error(int line, std::string_view what);
// A fault of the input file as a whole: " => file: what" (stop_run).
[[noreturn]] void input_file_error(std::string_view what);
// What input_file_error says of an input without a KVEC line.
inline constexpr std::string_view no_kvec_message = "Calculation of IRreps omitted ... no KVEC keyword given! ";
// A doubtful line of the input that is read as it stands: " => Warning! file,
// line N: what" on the console and in the listing.
void input_warning(int line, std::string_view what);
// The line of the input file that line `line` of the text the run reads
// stands for (the same line but while a rewrite is pending), 0 for a line
// of the block that replaces the request.
int line_of_input(int line);
// A stage this build does not have.
[[noreturn]] void not_available(std::string_view what);

// ---- the main program's own steps --------------------------------------------------------------
// The file code and the name of the input file from what the user gave: a
// comment after "!" is cut off, blanks around are dropped; a file name
// (the part after the last "/") with a "." names the input file itself and
// the code is the name without its extension (cut at the last "."); without
// one the file is code.krl, or code.smb when there is no code.krl.
struct input_names_type {
    std::string code;
    std::string filinp;
};
input_names_type input_names(std::string_view given);
// Stops the run (input_error on the second) when two of lines 1..n begin a
// block of representations or ask for one (LITTLE_GROUP, FULL_GROUP_IR,
// EXTENDED_LITTLE_GROUP): a run reads one.
void refuse_second_block(const array1<std::string>& lines, int n);
// The line number of the last database request (FULL_GROUP_IR or
// EXTENDED_LITTLE_GROUP alone on its line, or with a "!" remark after it)
// among lines 1..n, 0 when none.
int database_request_line(const array1<std::string>& lines, int n);
// The block of the database of physically irreducible representations for
// the request on line r of the n lines of the input file (open on unit 1):
// the SPGR and KVEC lines before it give the group and k.  The new text is
// written beside the input (input_rewrite), which the run then reads; it
// replaces the input only once the whole run has ended normally, so that an
// input the run refuses is left as it was: the lines before and after the
// request are kept, the request becomes the block, or, when the database has
// no representation for them, a comment with the warnings and the list of the
// group's representations (the run then goes on with the representations of
// G_k).  Without the database the run stops with the input left as it was.
// Unit 1 is closed on return.
void write_database_block(int r, int n);
// The defaults of the keywords that a run starts from, whatever an earlier
// run in this process read (the program is also called as a function).
void start_from_defaults();
// The version of the program, as its banners give it.
inline constexpr std::string_view program_version = "Version 6.00, April 2026";
// True for the arguments that ask for the usage (--help, -h, -help).
bool help_request(std::string_view argument);
// The usage of the program, on the console.
void write_usage();
// The run of the program on the first command-line argument (blank: ask;
// --help: the usage, --version: the version, and the status 0); `unused`, the arguments after the
// first, which a run does not read, is said after the banner when it is
// not blank.
// Returns the exit status of a normal end (0).
int dravik(std::string_view argument, std::string_view unused = {});
// The explanatory text written for a site before its basis functions.
void write_site_explanation(int isite);

// ---- input reader ---------------------------------------------------------------------------------
// Line i of the input file as it is kept (its tabs expanded to the stops of
// every 8 columns, so that a keyword followed by a tab is a keyword and a
// field stands in the column it shows, then left-adjusted); a line that holds
// more than line_length characters (trailing blanks aside) stops the run with
// its length and the limit, unless it is a comment ("!" or "#"), which is cut.
std::string stored_line(int i, std::string_view line);
// The symbol of a SPGR line: its text from column 6 up to a remark ("!"),
// trimmed, each run of blanks one blank (a symbol whose parts a tab,
// expanded to its stop, or a few blanks separate is the symbol with one
// blank between them).
std::string spgr_text(std::string_view line);
// Stops the run (input_error) on the first of lines 1..n whose SPGR symbol
// does not build a space group (neither a Hermann-Mauguin nor a Hall
// symbol), or is longer than a space-group symbol: before any output is
// opened.
void refuse_unknown_groups(const array1<std::string>& lines, int n);
// Reads the n lines of the input file open on unit 1, closes it, and fills
// the data model; writes its sections to the listing.
void read_sym(int n);

// ---- the checks of a LITTLE_GROUP block ---------------------------------------------------------
// The lines of the block of representations given in the file (read_sym
// fills it): the keyword line, the line of operator g (op[g - 1]) and the
// first line of the matrix of representation nu for operator g
// (matrix[g - 1][nu - 1]).
struct block_lines_type {
    int keyword = 0;
    std::vector<int> op;
    std::vector<std::vector<int>> matrix;
};
inline block_lines_type block_lines;
// A fault of the block: the line it names and what is wrong.
struct block_fault_type {
    int line = 0;
    std::string what;
};
// What a matrix element read from text may be off by: 0.001 in its value
// and 0.001 of a turn in its phase (the program's phase tolerance), and
// what the products of the checks of a representation of dimension d may
// then be off by: (2 sqrt(d) + 1) times the error of one element.
inline constexpr double block_value_tolerance = 1e-3;
inline constexpr double block_phase_tolerance = 1e-3;
double block_matrix_tolerance(int d);
// The first fault of the operators and representations of karep_proc (ngk,
// nreps, idim, ir, t, repr, repi, with the translations and phases as read
// or as karep leaves them) taken as those of the group of k of group at k,
// in this order:
// (a) an operator that is not one of group (its rotation with its
//     translation up to a lattice translation, centring ones included), that
//     does not leave k invariant (k R - k no vector of the reciprocal
//     lattice), or that is an operator met before up to a lattice
//     translation (the line of the operator);
// (b) fewer operators than the group of k has: one for each of its cosets
//     of the lattice translations, the order karep finds (the keyword line);
// (c) matrices that are no representation of the operators: a matrix that is
//     not unitary, D(g) D(h) other than exp(2 pi i k.T) D(m) where
//     gh = {E|T} m (T a lattice translation, m the operator of the block with
//     the rotation of gh: the convention of the phase that write_irreps
//     applies to a translation brought into the cell), a representation that
//     is not irreducible (the sum of |chi(g)|^2 over the operators other than
//     their number) and two representations with the same characters (the
//     first matrix line of the representation).
// Lines are those of `lines` (0 when it has none for the place).
std::optional<block_fault_type> little_group_fault(const krsl_crystallographic_symmetry::space_group_type& group,
                                                   const vec3_sp& k, const block_lines_type& lines);
// The first fault of a FULL_GROUP_IR or EXTENDED_LITTLE_GROUP block held in
// karep_proc: a matrix that is not unitary (the line of the matrix), or
// matrices that do not multiply as the operators: for gh = {E|T} m (m the
// operator of the block with the rotation of gh and, when there is one, its
// translation up to a vector of integers), D(g) D(h) D(m)+ is the matrix
// D(T) of the lattice translation T: the unit matrix for T = 0, and one
// matrix for each T (the first matrix line of g). A block of G(k,-k)
// (EXTENDED_LITTLE_GROUP) gives the operators outside it matrices of zeros:
// they are not judged. Before the matrices, when the space group of the SPGR
// line is given: a rotation of the group that no operator of the block has
// (the keyword line of the block).
std::optional<block_fault_type> full_group_fault(const krsl_crystallographic_symmetry::space_group_type* space_group,
                                                 const block_lines_type& lines);
// The keyword of a line: the upper-cased text before the first blank of the
// left-adjusted line, at most 25 characters.
std::string line_keyword(std::string_view line);
// The text before a remark ("!" and what follows), which no reader of a
// line takes for its values.
std::string before_remark(std::string_view text);
// Snaps a component of k to the first simple fraction within 0.001.
float snap_fraction(float a);
// Stops the run (input_error at `line`) where a component of k lies beyond
// +-99: a component of 1e38 is finite, but no listing holds it and the
// phases of its translations have no value; and where text, the KVEC line
// after its keyword, gives a number after the three components other than
// the label ("KVEC 0.5 0 0 0.25 X" would be analysed at (0.5, 0, 0)).
void check_k_components(int line, float k1, float k2, float k3, std::string_view text);
// The end of the message of a line whose numbers cannot be read, when one
// of the first values words of text (the numbers the line gives, before a
// "!" remark) is a fraction (1/2): ": the numbers are written as decimals
// ..."; else empty.
std::string fraction_hint(std::string_view text, std::size_t values = std::string_view::npos);
// The Brillouin-zone label: the two characters that end at the last
// non-blank character of the line.
std::string zone_label(std::string_view line);

// ---- listing of the group of k ---------------------------------------------------------------------
// The operators in standard form, their symbols, the representation matrices
// numerically and symbolically, determinants and characters.
void write_irreps();
// The components of k as the listing writes them between "(" and ")":
// each in F8.5, separated by commas; a component of -10 or less, which
// F8.5 writes as asterisks (KVEC -12.5 0 0), keeps its eight columns with
// fewer decimals (-12.5000).
std::string k_text(const krsl_math_3d::vec3_sp& k);
// The Seitz symbol of a Jones-faithful symbol; with element_text (the
// Kovalev text of the rotation) the oriented form; int_symbol receives the
// international symbol of the symmetry element.
void seitz_symb(std::string_view symbol, krsl_text_records::text_out seitz,
                std::optional<std::string_view> element_text = std::nullopt,
                krsl_text_records::text_out int_symbol = {});

// The symbols of complex phases met in the listing (phase in [0, 1) and a
// two-character symbol), kept for the run.
struct phase_symbol_type {
    float phase = 0.0f;
    fstring<2> symbol;
};
inline constexpr int max_phase_symbols = 50;
inline std::vector<phase_symbol_type> phase_symbols;

} // namespace mod_dravik
