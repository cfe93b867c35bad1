// karep_proc: the irreducible representations of the little group G_k of a
// propagation vector k in a space group, by Zak's induction method
// (J. Zak, J. Math. Phys. 1, 165 (1960); the procedure of Hovestreydt, Aroyo,
// Sattler and Wondratschek's KAREP, J. Appl. Cryst. 25, 544 (1992)).
//
// One run of the irreducible-representation program calls karep once (or,
// when the input gives the representations itself, write_read_irreps); the
// later stages of the program (listing of the group of k, decomposition,
// projection operators) read the module variables below.
//
// Operators.  A symmetry operator is a 4 x 4 integer augmented (Seitz)
// matrix op(i, j): (1..3, 1..3) the rotation R acting on column vectors of
// fractional coordinates, (1..3, 4) the translation in 24ths of the
// conventional lattice vectors (6 means 1/4), row 4 = (0, 0, 0, 1).
// Translations are not reduced into the cell inside the group tables: the
// product of two operators is the plain matrix product.  Two operators are
// the same coset representative when their rotations are equal.  An
// operator table has slots 0..49: a group occupies slots 1..order (the
// identity in slot 1), generators wait in slots 49 - j.
//
// Representations.  Inside the induction every matrix element is a modulus
// m and a phase phi in 24ths of a turn, m exp(i phi pi / 12); in the results
// (repr, repi, chr, chi) the phase is a fraction of a turn.  A complex value
// formed as a sum is brought back to that form by decmpl.
//
// Failures.  The module keeps an error pair (err_karep, err_karep_mess); the
// operations that can fail (a space group that cannot be built, a capacity
// exceeded, an induction step without a solution) clear it when they start,
// set it and return false or the error flag.  karep and space_group stop the
// program with the message on the console, since the rest of the program
// cannot go on without a group and its representations.
#pragma once

// The dynamic arrays are declared here and defined, with their extents, in karmod_Variables.cpp.

#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace karep_proc {

using krsl_crystallographic_symmetry::space_group_type;
using krsl_math_3d::vec3_sp;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using krsl_text_records::array4;
using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;
using krsl_text_records::text_out;

// ---- capacities ------------------------------------------------------------------------
inline constexpr int max_ops = 48;          // operators of a group table (order of m-3m)
inline constexpr int max_reps = 48;         // representations of the result arrays
inline constexpr int max_rep_dim = 48;      // rows and columns of repr / repi
inline constexpr int max_work_reps = 12;    // irreps of one group of the induction chain
inline constexpr int max_work_dim = 6;      // dimension of an irrep of the induction
inline constexpr int max_ext_dim = 3;       // dimension of an irrep extended or induced
inline constexpr int max_sub_order = 24;    // order of a subgroup of the chain
inline constexpr int max_sg_generators = 5; // generators of a space group
inline constexpr int max_gk_generators = 5; // generators of a little group (IGB has 6 entries)
inline constexpr int max_gen_texts = 8;     // generator texts of a given list

// ---- operator matrices and tables --------------------------------------------------------
using op_matrix = fixed_array2<int, 4, 4>;
using op_table_type = fixed_array1<op_matrix, 0, 49>;

// Five-index single-precision buffer of the induction, (row, column, irrep,
// element, stage), every access checked.
class stage_buffer {
public:
    explicit stage_buffer(const char* name) : name_(name) {}
    void allocate();   // 6 x 6 x 12 x 48 x 2, zero
    void deallocate();
    bool allocated() const { return !v_.empty(); }
    void clear();
    float& operator()(long i, long j, long n, long op, long s) { return v_[off(i, j, n, op, s)]; }
    float operator()(long i, long j, long n, long op, long s) const { return v_[off(i, j, n, op, s)]; }

private:
    std::size_t off(long i, long j, long n, long op, long s) const;
    const char* name_;
    std::vector<float> v_;
};

// ---- error pair ------------------------------------------------------------------------
inline bool err_karep = false;
inline krsl_text_records::message_text err_karep_mess;
void init_err_karep();
void set_err_karep(std::string_view message);
// The line of the caller's input that a stop of the module comes from (the
// message of a position, "job.krl, line 2: ..." without its arrow), written
// after the stop's own lines; empty: none.
inline std::string stop_position;
// Writes first_line (when not empty), the message of the error pair, hint
// (when not empty) and stop_position (when set) to the console and, when lun
// is another unit and open, to the listing on lun, and stops the program
// with status 1.
[[noreturn]] void stop_karep(int lun, std::string_view first_line, std::string_view hint = {});

// ---- results read by the rest of the program ------------------------------------------------
inline int ngk = 0;   // operators of G_k (coset representatives), at most 48
inline int nreps = 0; // irreps of G_k
inline named_fixed_array1<int, 1, max_reps, "idim"> idim; // dimension of each irrep
extern constinit array3<int> ir;            // ir(i, j, op): rotation of operator op
extern constinit array2<float> t;           // t(i, op): translation, fractions (not reduced)
extern constinit array1<float> ph;          // ph(op): fractional part of k . t(op), [0, 1)
extern constinit array1<fstring<10>> names; // "SYMM_K( n)"
// repr(i, j, n, op), repi(i, j, n, op): modulus and phase (fraction of a turn,
// [0, 1)) of element (i, j) of irrep n for operator op.
extern constinit array4<float> repr;
extern constinit array4<float> repi;
extern constinit array2<float> chr; // modulus of the character of irrep n at op
extern constinit array2<float> chi; // its phase, fraction of a turn
inline space_group_type spg;                               // the space group of the run
extern constinit array1<fstring<10>> iso_names; // labels of irreps given in the input
inline bool full_irreps = false;           // the input gives the irreps of the full group
inline bool extended_little_group = false; // the input gives those of the extended little group
inline bool iso_read = false;              // the irreps were read from the input

// ---- working buffers of the induction (allocated and freed by karep) -----------------------
inline stage_buffer rep1{"rep1"};                      // moduli
inline stage_buffer rep2{"rep2"};                      // phases, 24ths of a turn
extern constinit array3<float> ch1; // (12, 48, 2) moduli of the characters
extern constinit array3<float> ch2; // (12, 48, 2) their phases, 24ths
extern constinit array2<int> drep;  // (12, 2) dimensions per stage

// ---- tables kept by karep between its steps ----------------------------------------------
inline op_table_type SUP;                                // coset representatives of the space group
inline op_table_type SUB;                                // G_k in the order of its generation
inline named_fixed_array1<int, 1, max_sg_generators, "IGP"> IGP; // start slot of each space-group generator
inline named_fixed_array1<int, 1, max_gk_generators + 1, "IGB"> IGB; // IGB(1) = 1, IGB(g+1): slot of generator g
inline int ONGB = 0;                                     // generators of G_k chosen (0: trivial)
inline int Z1 = 1;                                       // stage holding the result
inline named_fixed_array1<int, 1, 2, "NREP"> NREP;       // irreps per stage
inline fstring<2> BL;                                    // lattice symbol, upper case

// ---- tables of the induction step (rebuilt at every step) ----------------------------------
inline op_table_type TMP;                                       // scratch operators of the step
inline fixed_array2<int, 3, max_sub_order> ICSB;                // ICSB(j, h): slot of the conjugate
// EX(j, h): phase of k . L in 24ths, L the lattice translation by which the
// conjugate differs from its table element.  Kept as computed: for a k inside
// the zone (k = (0, 0, 0.1): 2.4) a rounded phase breaks D(g1) D(g2) = D(g1 g2).
inline fixed_array2<float, 3, max_ops> EX;
inline named_fixed_array1<bool, 1, max_work_reps, "RFL"> RFL;   // irreps of H not yet in an orbit
inline named_fixed_array1<int, 1, 3, "CON"> CON;                // the orbit being treated
inline fixed_array2<std::complex<float>, 3, 3> C11;             // matrix of g^p in the induced irrep
inline fixed_array2<float, 3, 3> U1, U2;                        // moduli, phases of X

// ---- work arrays of the unitarisation ----------------------------------------------------
extern constinit array3<std::complex<float>> D1; // conjugate representation per generator
extern constinit array3<std::complex<float>> D2; // the representation itself
extern constinit array2<std::complex<float>> A;  // coefficients, then X and its powers
inline named_fixed_array1<int, 1, 45, "Q"> Q;                   // pivot column of each pivot row

// ---- group arithmetic --------------------------------------------------------------------
// Adds A(i) to the group held in B(1..f-1) and closes it (powers of the
// generator and their cosets, compared by rotation); n: next free slot.
// Returns false (error pair set) when the group would outgrow 48 slots.
bool gener(const op_table_type& A, int i, op_table_type& B, int& n, int f);
// Slot 1 the identity, then the generators of slots 48, 47, ..., 49 - m closed
// one after the other; start(i): next free slot before generator i.
bool symgen(fixed_array1<int, 1, max_sg_generators>& start, int m, int& order, op_table_type& table);
void matmult(const op_table_type& A, int i, const op_table_type& B, int j, op_table_type& C, int k);
void invert(const op_table_type& A, int i, op_table_type& B, int j);
// B(1..n) = A(1..n) with every translation component brought into 0..23.
void reduce(const op_table_type& A, op_table_type& B, int n);
bool equal(int n, const op_table_type& A, int i, const op_table_type& B, int j);
// Phase of k . (t_A(i) - t_B(j)) in 24ths of a turn, in [0, 24).
float expon(const vec3_sp& k, const op_table_type& A, int i, const op_table_type& B, int j);
// Polar form (modulus, phase in 24ths) of x + i y.
void decmpl(float x, float y, float& modulus, float& phase);
// Positions (from 1) of the character c in text, into pos (cleared first).
void get_ipos(std::string_view text, char c, int& count, fixed_array1<int, 1, max_gen_texts>& pos);
void set_identity(op_matrix& m);
// "x+1/2,-y,z" of an operator matrix (translation divided by 24).
void operator_text(const op_matrix& m, text_out text);

// ---- space group ---------------------------------------------------------------------------
// The largest translation component, in cells, of an operator typed in the
// input (a generator of a GEN line, an operator of a representation block).
// The group tables hold translations in 24ths of a cell and the listing
// brings an operator into the cell by its whole number of cells, both in an
// int; and a single-precision translation of thousands of millions of cells
// (digits run on after the operator, x,y,-z 9999999999) has no fraction
// left: -x,-y,-z+3000000000.5 would give the group of -x,-y,-z.
inline constexpr int max_operator_translation = 99;
// True when a component of t lies beyond +-max_operator_translation cells.
bool translation_beyond_range(const krsl_math_3d::vec3_sp& t);
// An operator of the input is read in its first n characters (20 for the
// operator of a block, 30 for a generator).  Where that cut falls inside a
// word, the text read is another operator or none (the 22 characters of
// -x+y+2/3,-x+1/3,-z+1/3 cut at 20 read as -x+y+2/3,-x+1/3,-z+1): the text
// as written up to the first blank at or after the cut (at most 40
// characters, "..." then), for the message that refuses it; "" where the cut
// falls at a blank (a remark after the operator) or the text is no longer.
std::string word_cut_at(std::string_view text, std::size_t n);
// The space group of a list of generators separated by ";" (the text of a
// GEN line) into group: false, with the reason in message, when the list
// holds more than max_gen_texts generators, a generator with a translation
// beyond max_operator_translation cells, or makes no space group.
bool group_of_generators(std::string_view list, krsl_crystallographic_symmetry::space_group_type& group,
                         std::string& message);
// Builds spg from a symbol or a generator list and returns its generators
// (rotation and translation in 24ths) with the inversion added for a
// centrosymmetric group; lists them.  ierr 1 (error pair set) when the group
// cannot be built or has more generators than the table holds.
void get_generatorsk(int lun, std::string_view spgtext, int& num, int& ngen,
                     fixed_array1<op_matrix, 1, max_sg_generators>& genera, int& ierr, bool given_gen,
                     std::optional<std::string_view> symbol = std::nullopt);
// The coset table of the space group into SUP, listed unless k_only is 1.
void space_group(int lun, std::string_view spgtext, int k_only, fixed_array1<int, 1, max_sg_generators>& start,
                 int& ngen, int& order, op_table_type& sup, bool given_gen,
                 std::optional<std::string_view> symbol = std::nullopt);

// ---- little group --------------------------------------------------------------------------
// The operators of sup(1..order) that leave k invariant, generated into sub
// in an order of normal extensions of prime index; igb, ngen, n_inv, ongb,
// improper as described for karep's tables.  Returns false (error pair set)
// when a capacity is exceeded.
bool little_group(int lun, std::string_view lattice, std::string_view label, const vec3_sp& k, int order,
                  const op_table_type& sup, fixed_array1<int, 1, max_gk_generators + 1>& igb, int& ngen,
                  int& n_inv, int& ongb, int& improper, op_table_type& sub);

// ---- induction ------------------------------------------------------------------------------
// Zak's induction along the chain of sub; the irreps end in stage z1.
// Returns false (error pair set) when an orbit cannot be formed or a
// capacity is exceeded.
bool zak(const vec3_sp& k, const fixed_array1<int, 1, max_gk_generators + 1>& igb, int ngen, int n_inv, int ongb,
         const op_table_type& sub, int& order, int& z1, fixed_array1<int, 1, 2>& nrep);

// ---- unitarisation ---------------------------------------------------------------------------
// The matrix X with X D1(h) = D2(h) X on the generators of H, with the
// position and phase (24ths) of the first non-zero element of X^p.
// Returns false (error pair set) when the system has no non-trivial solution
// or the sizes exceed the work arrays.
bool unitrn(int w, int n, int irrep, const fixed_array1<int, 1, max_gk_generators + 1>& igb,
            const fixed_array2<int, 3, max_sub_order>& icsb, int stage, fixed_array2<float, 3, 3>& u1,
            fixed_array2<float, 3, 3>& u2, int& row, int& col, float& phase, int p,
            const fixed_array2<float, 3, max_ops>& ex);
// Complex Gauss elimination with scaled partial pivoting of a(1..m, 1..n)
// into reduced row-echelon form; rank and pivot columns q(1..rank).
void gausz(array2<std::complex<float>>& a, int m, int n, int& rank, fixed_array1<int, 1, 45>& q);
// The first null-space vector, its first n entries of unit length, into
// a(1..dim, 1..dim).  False when the rank is n (no null space).
bool getout(array2<std::complex<float>>& a, int n, int rank, fixed_array1<int, 1, 45>& q, int dim);

// ---- entry points ---------------------------------------------------------------------------
// The group of k and its irreps for the space group spgtext (a symbol, or a
// generator list when given_gen) and k; lists the sections on unit lun
// (list_flag 1: with every matrix).  Fills the results above.
void karep(int lun, const vec3_sp& k, int k_only, std::string_view label, std::string_view spgtext, int list_flag,
           bool given_gen, std::optional<std::string_view> symbol = std::nullopt);
// Irreps given in the input: rebuilds spg from the symbol, writes the
// heading and k, echoes the block of input lines and takes the irrep labels
// into iso_names.
void write_read_irreps(int lun, const vec3_sp& k, std::string_view label, std::string_view symbol,
                       krsl_text_records::ctext_array_view lines, int nlines);

} // namespace karep_proc
