// pir_data_module: the database of physically irreducible representations
// (PIRs) of the 230 space groups, PIR_data.txt, and what dravik does with it.
//
// The file (Databases/PIR_data.txt of the installation folder named by
// QUELMARK; its sources and conventions in Databases/README_PIR.md) holds,
// for every space group and every type of k-vector, one record per PIR:
// its label, dimension d, type (1 real, 2 pseudo-real, 3 complex), the size
// of the star of k, the k-vector entries (one per arm of the star, or one per
// pair of arms k, -k), and for every operator {R|v} of the group (modulo the
// centred lattice) the real matrix P(R) without its translation part.  The
// matrix of an operator g = {R|v + L} is
//     D(g) = T(tau) P(R),
// T the block-diagonal translation matrix: one d/N x d/N block per entry j
// (N entries) holding cos(2 pi k_j.tau) on its diagonal and +sin, -sin
// between the first and the second half of its rows (the real form of the
// phase exp(2 pi i k_j.tau), the convention D({E|t}) = exp(+2 pi i k.t) of
// the representation core); tau = L for a k without free parameters, and
// tau = (stored translation) + L for a k with free parameters.
//
// Storage.  K-vectors and operators are packed as signed bytes, matrix
// elements as one-byte indices into the table of 25 exact values
// (`constants`); every record is addressed by its pointers into the pools.
// The arrays are sized by what was read (the counts of the file are checked
// against the limits below where they are read) and live for the process.
//
// Failures.  The reader reports a file that cannot be opened or read, a
// count or index outside its limit and a value outside the table through
// the module's error pair, with the file and the line; the callers that need
// the database (load_database) then stop the program.  The matrix builders
// return a flag and a message; the unpackers stop the program on an index
// outside the database (a fault of the caller).
#pragma once

// The dynamic arrays are declared here and defined, with their extents, in pir_mod_Variables.cpp.

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace pir_data_module {

using krsl_math_3d::vec3_sp;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;
using krsl_text_records::fstring;
using krsl_text_records::text_out;

// ---- limits of the database -------------------------------------------------------------------
inline constexpr int max_records = 10294;
inline constexpr int max_operators = 48;
inline constexpr int max_dimension = 48;
inline constexpr int max_kentries = 24;
inline constexpr long max_kvector_bytes = 350000;
inline constexpr long max_operator_bytes = 2000000;
inline constexpr long max_matrix_bytes = 9000000;
// Representations selected for one k, and the longest line of a block: the
// head of a matrix line ("IRREPR#nn(label):", at most 20 characters, and two
// blanks) and the d*d values of a matrix of the largest dimension in F10.5.
// The input reader of dravik keeps lines of that length (its line_length).
inline constexpr int max_selected = 24;
inline constexpr std::size_t max_block_line = 22 + std::size_t(10) * max_dimension * max_dimension;

// An operator as stored: the 4 x 4 augmented matrix of {R|t} times one
// common denominator d, m(4,4) = d.  A rational vector (p, q, r, d).
using operator_matrix = fixed_array2<int, 4, 4>;
using rational_vector = fixed_array1<int, 1, 4>;
using kvector_parameters = std::array<double, 3>;

// ---- the records (1..nrecords after a read) ---------------------------------------------------
inline int nrecords = 0;
extern constinit array1<int> spacegroupnumber;
extern constinit array1<fstring<10>> spacegroupsymbol;
extern constinit array1<fstring<8>> irsymbol;
extern constinit array1<int> irdimension;
extern constinit array1<int> irtype;
extern constinit array1<int> kcount;
extern constinit array1<int> pmkcount;
extern constinit array1<int> operatorcount;
extern constinit array1<long> kvectorpointer;
// 1 when the first k-vector entry of the record has no free parameter.
extern constinit array1<int> kspecial;
extern constinit array1<std::int8_t> kvector;
extern constinit array1<std::int8_t> operatormatrix;
extern constinit array1<std::int8_t> irmatrix;
extern constinit array2<long> operatormatrixpointer; // (operator, record)
extern constinit array2<long> irmatrixpointer;       // (operator, record)
extern constinit array3<int> irtranslation;          // (component, operator, record)
// The first and the last record of each space group (last = first - 1 when
// the group has none), derived from the records read.
inline fixed_array2<int, 2, 230> spg_point;
// The three header lines of the file read (the writer copies them).
inline std::array<std::string, 3> header_lines;
// Set by the callers once the file is in memory (load_database).
inline bool data_read = false;
// The file read last.
inline std::string database_file;

// The error pair of the module.
inline bool err_pir = false;
inline krsl_text_records::message_text err_pir_mess;
void init_err_pir();

// ---- the table of values and the reader ------------------------------------------------------
// The 25 values, single-precision constants held in double precision:
// 0, +-1, +-1/2, +-1/4, +-sqrt3/2, +-sqrt2/2, +-sqrt3/4, +-(1+sqrt3)/4,
// +-(sqrt3-1)/4, +-cos15, +-sin15, +-sqrt6/4, +-sqrt2/4 (index 1..25).
double constant_value(int index);
// Mode 1: x = the value of index (1..25).  Other modes: index = the first
// entry within 0.0001 of x; none stops the program with
// "Error in pir_data_constant: value of x not found.".
void pir_data_constant(int mode, std::int8_t& index, double& x);
// The index of the first entry within 0.0001 of x, 0 when none.
int constant_index(double x);

// Reads folder + "PIR_data.txt" (the working folder without a folder): the
// three header lines, then the records.  Every record array is cleared
// first; the database is in place only when the whole file has been read
// and checked.  False, with the error pair set ("file, line N: what"), on a
// file that cannot be opened, a malformed value or the end of the file
// inside a record, an index or count outside its limit, a record index met
// twice or missing, records of a group that do not follow each other in the
// order of the space-group numbers, or a matrix value outside the table.
bool pir_data_read(std::optional<std::string_view> folder = std::nullopt);
// The folder of the databases: QUELMARK followed by "/Databases/" ("/"
// not doubled); present tells whether QUELMARK is set.
std::string database_folder(bool* present = nullptr);
// Reads the database from folder once per process (data_read); a failure
// stops the program with the reader's message and, when QUELMARK was used,
// what it holds or that it is not set.
void load_database(std::string_view folder, bool folder_from_quelmark = true);

// The index 0..6 of a lattice letter in "PABCFIR", -1 for another letter.
int lattice_index(char letter);
// The database's symbol of each space group (P2_1/c for 14).
std::string_view spg_group(int number);

// ---- matrices from the packed database -------------------------------------------------------
// Operator opnumber of record irnumber (stops the program on an index outside).
void pir_data_unpack_operatormatrix(int irnumber, int opnumber, operator_matrix& m);
// The d x d point-operator matrix of operator opnumber into p(1..d, 1..d);
// the rest of p is left as it was.  nr < d stops the program.
void pir_data_unpack_irmatrix_pointoperator(int irnumber, int opnumber, krsl_text_records::mat_view<double> p, int nr);
// The translation matrix of record irnumber for tvector into t(1..nr, 1..nr).
void pir_data_get_irmatrix_translation(int irnumber, const kvector_parameters& kvectorparameter,
                                       const rational_vector& tvector, krsl_text_records::mat_view<double> t, int nr,
                                       bool& ok, text_out mess);
// The matrix of record irnumber for the operator g into d_out(1..n, 1..n).
void pir_data_get_irmatrix(int irnumber, const kvector_parameters& kvectorparameter, const operator_matrix& g,
                           krsl_text_records::mat_view<double> d_out, int n, bool& ok, text_out mess);
// c = a + b and w = m v for rational vectors, reduced by their common divisor.
void pir_data_vadd(const rational_vector& a, const rational_vector& b, rational_vector& c);
void pir_data_vsub(const rational_vector& a, const rational_vector& b, rational_vector& c);
void pir_data_vmlt(const fixed_array2<int, 3, 3>& m, const rational_vector& v, rational_vector& w);
// v(1..n) divided by the greatest common divisor of its entries (2 or more).
void pir_data_factor(int n, std::span<int> v);

// ---- k-vector entries --------------------------------------------------------------------------
// Entry e (1..pmkcount) of record r: constant part and up to three
// parameter directions (a group whose numerators are all 0 is absent).
struct kvector_form_type {
    std::array<double, 3> constant{};
    std::array<std::array<double, 3>, 3> direction{};
    std::array<bool, 3> present{};
    // The exact texts: numerators and denominators.
    std::array<std::array<int, 4>, 4> bytes{};
    int nparams() const { return static_cast<int>(present[0]) + present[1] + present[2]; }
    std::array<double, 3> at(const kvector_parameters& p) const;
};
kvector_form_type kvector_form(int irnumber, int entry = 1);
// The parameters of the form that give k (least squares over the present
// directions); false when the form does not reach k within 0.001 (sum of
// the absolute differences of the components).
bool solve_kvector_form(const kvector_form_type& form, const std::array<double, 3>& k, kvector_parameters& params);
// The components of the form as texts: "1/2", "a", "-2a", "1/2-a", "a+b"
// (a, b, g for the first, second and third parameter).
std::array<std::string, 3> kvector_texts(const kvector_form_type& form);

// ---- representations written into the input file -------------------------------------------
// "P 21/c" -> "P2_1/c" (the first pair of digits 1..6 of each word gets
// the underscore; words are kept whole, so that "P42/mnm" is "P4_2/mnm").
void convert_spg_symbol_qm_to_pir(std::string_view symbol, text_out pir_symbol);
// The space-group number of a symbol or number text (0 when none).
int space_group_number(std::string_view symbol, text_out pir_symbol);
// The selection for a user's group and k: the records whose star has as
// many arms as the library's star of k, whose arms include -k exactly when
// the library's do, and whose first entry reaches k; their parameters.
struct selection_type {
    int number = 0;                       // space group, 0 when not in the database
    int nk = 0;                           // arms of the library's star
    bool k_equiv_minus_k = false;
    bool k_to_minus_k = false;
    std::vector<int> records;
    std::vector<kvector_parameters> params;
};
selection_type select_records(std::string_view spg_symbol, const vec3_sp& k);
// The block of the representations of the group and k: the comment line,
// the keyword line (FULL_GROUP_IR, or EXTENDED_LITTLE_GROUP with option),
// per operator its SG_SYMM line and one IRREPR# line per representation.
// The database is read from database_dir when it is not in memory.  The
// lines are written to unit only when the whole block is made; ok false and
// nothing written otherwise (mess: why, blank when no record matched).
void pir_database(int unit, std::string_view database_dir, std::string_view spg_symbol, const vec3_sp& k, bool& ok,
                  text_out mess, std::optional<std::string_view> option = std::nullopt);
// The same block as lines.
bool pir_database_lines(std::string_view spg_symbol, const vec3_sp& k, bool extended, std::vector<std::string>& lines,
                        std::string& mess);
// The list of the PIRs of a space group with their k-vectors (unit).
void get_irreps_pir_database(std::string_view spg_symbol, int unit);

// ---- the tools ----------------------------------------------------------------------------------
// The dialogue over the database: standard input and output; the blocks go
// to smb_file.smb (written beside and renamed when the dialogue ends; an
// existing smb_file.smb is replaced only when the user says so).  Only whole
// blocks are written: a dialogue that ends before the first one leaves no
// file (an existing one as it was), and says so.
void explore_pir_database();
// The whole database as PIR_data2.txt (prefix + name): the header lines as
// read, then every record in the reader's layout.
void pir_data_write(std::optional<std::string_view> prefix = std::nullopt);
// The multiplication-table test of one record.
void pir_data_test_multiplication_table(int irnumber, bool& ok, text_out message);
// The unitary T (and T^-1 = T^dagger) that takes the real form of record
// irnumber to its complex form, n >= its dimension.
void pir_data_get_transform2complex(int irnumber, krsl_text_records::mat_view<std::complex<double>> t,
                                    krsl_text_records::mat_view<std::complex<double>> tinv, int n);
// C = A B of 4 x 4 operators, reduced.
void pir_data_opmlt(const operator_matrix& a, const operator_matrix& b, operator_matrix& c);
// C(1..n, 1..m) = A(1..n, 1..k) B(1..k, 1..m); C may be A or B.
void pir_data_dmatmlt(krsl_text_records::cmat_view<double> a, krsl_text_records::cmat_view<double> b,
                      krsl_text_records::mat_view<double> c, int n, int k, int m);
void pir_data_zmatmlt(krsl_text_records::cmat_view<std::complex<double>> a,
                      krsl_text_records::cmat_view<std::complex<double>> b,
                      krsl_text_records::mat_view<std::complex<double>> c, int n, int k, int m);
// The commands of dravik for the tools: "--pir-explore", "--pir-write
// [prefix]", "--pir-test [first [last]]"; the exit status.
int run_tool(std::string_view command, const std::vector<std::string>& args);

} // namespace pir_data_module
