// krsl_rational_groups: symmetry operators of any dimension as augmented
// matrices of exact fractions, their text symbols, and groups closed from
// generators with their operators in one canonical order.
//
// An operator of a space of dimension n (3 for space groups, more for
// superspace groups) is the (n+1) x (n+1) augmented matrix (W t; 0 1): the
// upper-left block is the rotation, column n+1 the translation.  The
// records call the order of the matrix d (space dimension d - 1); d runs
// from 4 to 11 (ten coordinates at most, the letters of the symbols).
// Operators carry a time inversion (+1, or -1 with time reversal) and the
// sign of the determinant of their 3 x 3 rotation block.  Two operators
// are equal when their time inversions and every matrix element are equal.
//
// Files: KRSL_Rational_Groups.cpp (records, allocation, products, the
// reduction of translations, sorting, initialisation),
// KRSL_Rational_Groups_Symbols.cpp (reading and writing symbols, the
// generator lists), KRSL_Rational_Groups_Order.cpp (the canonical order of a
// group's operators), KRSL_Rational_Groups_Build.cpp (the generator check,
// the closure and the two constructors), KRSL_Rational_Groups_Report.cpp
// (the report), KRSL_Rational_Groups_Subgroups.cpp (multiplication tables,
// cosets, group predicates and the subgroup searches).
//
// Failures are reported through the error pair err_group / err_group_mess
// (256 characters); nothing is thrown.  init_group, the symbol reader, the
// generator splitter, the generator check and the closure clear the pair
// when they start; the other operations only set it, so a caller tests the
// flag right after the call it cares about.  One thread: the module state
// (identity_matrix, maxnum_op, the error pair) is shared by every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rational/KRSL_Rational_Arithmetic.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_rational_groups {

using krsl_rational_arithmetic::rational;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::cmat_view;
using krsl_text_records::ctext_array_view;
using krsl_text_records::cvec_view;
using krsl_text_records::fstring;
using krsl_text_records::mat_view;
using krsl_text_records::text_out;
using krsl_text_records::vec_view;

// ---- records --------------------------------------------------------------------------

struct symm_oper_type {
    std::int32_t time_inv = 1; // +1, or -1 combined with time reversal
    std::int32_t dt = 1;       // sign of the determinant of the 3 x 3 rotation block
    array2<rational> mat{"mat"}; // the d x d augmented matrix
};

// A group of operators.  The records are polymorphic so that
// initialize_group can tell a space-group record from a record extending it
// (the superspace-group record of the superspace library).
struct group_type {
    std::int32_t multip = 0;           // number of operators
    std::int32_t d = 0;                // order of the augmented matrices
    fstring<6> symbol_style = "xyz";   // "xyz", "abc" or "x1x2x3"
    array1<symm_oper_type> op{"op"};   // the operators
    array1<fstring<80>> symb_op{"symb_op"}; // their symbols, in the same order

    group_type() = default;
    group_type(const group_type&) = default;
    group_type(group_type&&) = default;
    group_type& operator=(const group_type&) = default;
    group_type& operator=(group_type&&) = default;
    virtual ~group_type() = default;
};

// A space, magnetic (Shubnikov) or superspace group.
struct spg_type : group_type {
    std::int32_t numspg = 0;      // space-group number
    std::int32_t numshu = 0;      // Shubnikov-group number
    std::int32_t numops = 0;      // size of the reduced set
    std::int32_t centred = 0;     // 1 no inversion centre, 2 at the origin, 0 elsewhere (centre_coord)
    std::int32_t anticentred = 0; // the same for the inversion with time reversal
    std::int32_t mag_type = 0;    // 1 to 4, the four types of magnetic space groups
    std::int32_t num_lat = 0;     // centring translations
    std::int32_t num_alat = 0;    // anti-translations
    fstring<1> spg_lat;           // lattice letter of the space group
    fstring<2> shu_lat;           // lattice symbol of the Shubnikov group
    std::string spg_symb, shu_symb, pg, laue, to_std_spg, to_std_shu;
    std::string generators_list;  // the generators joined by ";"
    array1<rational> centre_coord{"centre_coord"};
    array1<rational> anticentre_coord{"anticentre_coord"};
    array2<rational> lat_tr{"lat_tr"};   // (d-1) x num_lat, one translation per column
    array2<rational> alat_tr{"alat_tr"}; // (d-1) x num_alat
};

// ---- module state ----------------------------------------------------------------------

// Largest number of operators that the constructors may generate.
inline std::int32_t maxnum_op = 2048;
// The identity of the order of the last set_identity_matrix (and of every
// allocation of operators).
inline constinit array2<rational> identity_matrix{"identity_matrix"};
// Factor of the operator count for each centring code (0: 2, 1: 1, 2: 2).
inline constexpr krsl_text_records::named_fixed_array1<std::int32_t, 0, 2, "cent"> cent{2, 1, 2};
// Coordinate letters of the three symbol styles.
inline constexpr krsl_text_records::named_fixed_array1<fstring<1>, 1, 10, "abc"> abc{"a", "b", "c", "d", "e",
                                                                                     "f", "g", "h", "i", "j"};
inline constexpr krsl_text_records::named_fixed_array1<fstring<3>, 1, 10, "x1x2x3"> x1x2x3{
    "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9", "x10"};
inline constexpr krsl_text_records::named_fixed_array1<fstring<1>, 1, 10, "xyz"> xyz{"x", "y", "z", "t", "u",
                                                                                     "v", "w", "p", "q", "r"};
// The largest order of an operator matrix (ten coordinates).
inline constexpr std::int32_t max_order = 11;

inline bool err_group = false;
inline fstring<256> err_group_mess;

// Flag true and the message (cut or padded to its 256 characters).
void set_err_group(std::string_view message);

// ---- operators and groups ------------------------------------------------------------------

// mat := the d x d identity, time_inv := 1, dt := 1; identity_matrix becomes
// the d x d identity.
void allocate_operator(std::int32_t d, symm_oper_type& op);
// op := n identities of order d.
void allocate_operators(std::int32_t d, std::int32_t n, array1<symm_oper_type>& op);
// op of g := multip identities of order d, symb_op := multip blank texts, d
// and multip of g set; nothing else changes.
void allocate_group(std::int32_t d, std::int32_t multip, group_type& g);
// identity_matrix := the d x d identity (allocated anew).
void set_identity_matrix(std::int32_t d);
// A B: the matrix product, each translation element brought into [0, 1)
// through the double-precision remainder converted back by continued
// fractions (maximum_denominator, 1e-8), time inversions and determinant
// signs multiplied.
symm_oper_type multiply_symm_oper(const symm_oper_type& a, const symm_oper_type& b);
// The same into c (not a or b), whose matrix must have the order of the
// product (no allocation: the closure's loop).
void multiply_symm_oper_into(const symm_oper_type& a, const symm_oper_type& b, symm_oper_type& c);
// Equal time inversions and equal matrices (dt is not compared).
bool equal_symm_oper(const symm_oper_type& a, const symm_oper_type& b);
// Every translation element M(k, n), k < n (n the rows of M), brought into
// [0, 1) exactly: an integer becomes 0, a fraction t becomes t - q, or
// t - q + 1 when t < 0, with q its integer part.
void reduced_translation(mat_view<rational> m);
// The determinant (rational_determinant).
rational rdet(cmat_view<rational> m);
// The dt of an operator matrix: the sign (1, -1; 0 when singular) of the
// determinant of its leading 3 x 3 block (the whole matrix when smaller).
// For the unimodular rotations of crystallography it is the nearest integer
// of the determinant; the sign keeps its meaning for any matrix, and the
// products of signs stay signs.
std::int32_t rotation_determinant_sign(cmat_view<rational> m);
// The first n operators sorted by insertion into decreasing order of their
// time_inv (key "tim", trailing blanks not counting) or of their dt (any
// other key); equal keys keep their order.
void sort_op(std::int32_t n, vec_view<symm_oper_type> op, std::string_view key);
// multip and d := 0; for a record that is exactly an spg_type (not one
// extending it) also the numbers, the lattice texts, the six symbol texts
// (42 blanks) and generators_list (one blank), centred and anticentred 1.
void initialize_group(group_type& g);
// err_group := false, err_group_mess := blank; maxnum_op := max_op when
// given; the single-precision tolerance of krsl_math_general := tol, or
// 0.001 when absent.
void init_group(std::optional<std::int32_t> max_op = std::nullopt, std::optional<float> tol = std::nullopt);

// ---- operator symbols ---------------------------------------------------------------------
//
// Symbols: d-1 comma-separated components, component i the row i of the
// matrix as a sum of signed terms, each a coefficient with the letter of a
// column (x, y, z, t, u, v, w, p, q, r; x1 .. x10; a .. j) or a signed
// constant, the translation: '-x+1/2,y,-z', 'x1,x2,-x3+1/2,x4'.  Numbers
// are integers or quotients of integers, never decimals.  The xyz and
// x1x2x3 styles may end in one more component, the time inversion (1 or
// -1; absent means 1).  The abc style (a symbol with a "b") is a setting
// transformation: the components, ";" and the origin, 'a-b,a+b,c;0,0,1/2'.

// The matrix order of a symbol: its components plus one.  A last
// component that is an integer and nothing else (sign and digits, blanks
// around) is the time inversion: 'x,y,z' and 'x,y,z,-1' are both 4.
std::int32_t get_dimension(std::string_view symb);
// Reads the symbol into the caller's d x d matrix (d from 2 to 11) and the
// time inversion (into *time_inv when given).  Clears the error pair on
// entry; every symbol that is not an operator of order d is refused with a
// message that names it: a wrong number of components, a missing letter, a
// forbidden character ("=", ";", "."), a coefficient, translation or origin
// that is no integer or quotient of integers (a letter outside the style,
// a "*", an empty component or a stray sign, a zero denominator, a value
// beyond 32 bits), a time inversion other than 1 or -1, an abc symbol
// without its origin, and a singular matrix (whose matrix is also printed
// to standard output).  The translations come back in [0, 1).
void get_mat_from_symb_op(std::string_view symb, mat_view<rational> mat, std::int32_t* time_inv = nullptr);
inline void get_mat_from_symb_op(std::string_view symb, mat_view<rational> mat, std::int32_t& time_inv) {
    get_mat_from_symb_op(symb, mat, &time_inv);
}
// The operator of a symbol (its order from get_dimension, dt the sign of
// the determinant of the 3 x 3 block); the caller tests err_group.
symm_oper_type operator_from_symbol(std::string_view symb);
// Writes the d x d matrix as a symbol into the caller's text, in the style
// "xyz" (also for a style absent or unknown), "x1x2x3" or "abc"; with
// time_inv given, it ends the xyz and x1x2x3 forms (",1", ",-1").  Unit
// coefficients are written bare ('x', '-y'), others as '2x', 'x/2',
// '3x/2'; translations as they are stored.  A symbol that does not fit the
// text, and a matrix of more than ten coordinates, set err_group (which
// this writer does not clear); the text then holds the start of the symbol.
void get_symb_op_from_mat(cmat_view<rational> mat, text_out symb, std::string_view style = "xyz",
                          std::optional<std::int32_t> time_inv = std::nullopt);
// The symbol of an operator in 80 characters, always with its time inversion.
fstring<80> symbol_operator(const symm_oper_type& op, std::string_view style = "xyz");
// Splits a list of symbols separated by ";" ('x,y,z;-x,y,-z,-1'): d from
// the first; a trailing ";" adds nothing, an empty piece between two is a
// blank generator.  When one generator carries a time inversion, ",1" is
// appended to those that do not.  Clears the error pair on entry; a
// generator that does not fit the caller's texts of N characters is
// refused (err_group), naming it.
template <std::size_t N>
void get_operators_from_string(std::string_view gen_list, std::int32_t& d, std::int32_t& ngen,
                               array1<fstring<N>>& gen);

// ---- operator ordering ----------------------------------------------------------------------

// Puts the first multip operators of a closed group (identity first) into
// the canonical order: the reduced set (one representative per coset of the
// centrings and the inversion), its inversion images, one block per
// centring translation, and in a grey group the primed copy of all of
// that; for a group with anti-translations (type 4) the list is only sorted
// by time inversion.  Returns the centring code and centre, the same for
// the anti-centre (centre_coord and anticentre_coord: d-1 elements,
// written only when found), the reduced count, the centring translations
// and anti-translations (lat_tr, alat_tr: allocated (d-1) x the number
// found) and the magnetic type.  A list whose count does not match what the
// analysis expects sets err_group (" Warning! Multip=... Calculated
// Multip: ..."); the flag is not cleared on entry.
void reorder_operators(std::int32_t multip, vec_view<symm_oper_type> op, std::int32_t& centred,
                       vec_view<rational> centre_coord, std::int32_t& anticentred,
                       vec_view<rational> anticentre_coord, std::int32_t& numops, std::int32_t& num_lat,
                       std::int32_t& num_alat, array2<rational>& lat_tr, array2<rational>& alat_tr,
                       std::int32_t& mag_type);

// ---- group construction ----------------------------------------------------------------------

// The distinct generators of gen (blank symbols skipped; the identity, pure
// lattice translations, and repeats up to a lattice translation dropped), in
// the order met, into ordered_gen (80-character texts); with none retained,
// the first symbol alone.  Clears the error pair on entry; refuses symbols
// of different or too small dimensions, unreadable symbols, a symbol longer
// than 80 characters, and a list of which nothing is retained while its
// first symbol is blank or missing (ordered_gen then unallocated).
void check_generators(ctext_array_view gen, array1<fstring<80>>& ordered_gen);
// Closes op(1..ngen) (op(1) the identity) by repeated products into op,
// whose size is the capacity; multip := the order found; *table, when
// given, := the multip x multip product table (entry (i, j) the position of
// op(i) op(j)).  Clears the error pair on entry; a group that needs more
// entries than op has sets "Max_Order (n) reached! ..." (a group of exactly
// that many fits).  The work tables grow with the group; operators of
// integer rotations and translations of denominators within
// maximum_denominator are closed in integers, with the same result.
void get_group_from_generators(std::int32_t ngen, vec_view<symm_oper_type> op, std::int32_t& multip,
                               array2<std::int32_t>* table = nullptr);
// The group of the generators in gen_string ("x,y,z;-x,y,-z,-1" ...) or in
// the array gen, built into grp: operators in the canonical order with
// their symbols (in style, when given and not "xyz", which is then kept in
// symbol_style), centrings, anti-translations, centres and magnetic type.
// The caller tests err_group; after a failure multip and d are 0.
void group_constructor_string(std::string_view gen_string, spg_type& grp,
                              std::optional<std::string_view> style = std::nullopt);
void group_constructor_gen(ctext_array_view gen, spg_type& grp, std::optional<std::string_view> style = std::nullopt);

// ---- report ------------------------------------------------------------------------------------

// The report of a group: its counts, numbers and symbols (labels aligned in
// 32 columns), generators, centres, centring translations and
// anti-translations, and every operator symbol, written to unit lun
// (standard output when absent).  Reports nothing in err_group.
void print_group(const spg_type& grp, std::optional<int> lun = std::nullopt);

// ---- multiplication tables and subgroups of tables ---------------------------------------------

// table := the n x n table of the operators op (n = op.size()): entry (i, j)
// the index of op(i) op(j) in op, 0 when the product is not among them; row
// and column 1 (the identity) are filled without products.
void get_multiplication_table(cvec_view<symm_oper_type> op, array2<std::int32_t>& table);
// Every value of set1 occurs in set2 (false when set1 is longer).
bool included_in_set(cvec_view<std::int32_t> set1, cvec_view<std::int32_t> set2);
// Same size and every value of set1 occurs in set2.
bool equal_sets(cvec_view<std::int32_t> set1, cvec_view<std::int32_t> set2);
// elements(1..ngen) closed under the table (n x n, entries 1..n): the new
// elements follow in the order found, order := their number.  elements must
// hold n entries.  A table with an entry outside 1..n (an incomplete group,
// whose closure is not defined), a start outside 1..n and too short an
// elements array are refused: err_group is set and order := 0.  The flag is
// not cleared on entry.
void get_group_from_table(std::int32_t ngen, vec_view<std::int32_t> elements, cmat_view<std::int32_t> table,
                          std::int32_t& order);
// The subgroups generated by one element, and (n > 3) by two, of the table:
// column s of sg (n x 4096) its generators and then its elements, orders(s)
// its order, nsg of them, duplicates dropped; unused columns hold the
// trivial group.  A table that is not complete (not square, or an entry
// outside 1..n) is refused: err_group set, nsg := 0.
void get_subgroups_from_table(cmat_view<std::int32_t> table, array2<std::int32_t>& sg, array1<std::int32_t>& orders,
                              std::int32_t& nsg);
// The number of subgroups get_subgroups_from_table holds at most.
inline constexpr std::int32_t max_table_subgroups = 4096;

// ---- cosets and predicates -----------------------------------------------------------------------

// cosets := one representative (an index in g) of each left coset g h of h
// in g other than h itself, an inversion centre preferred: index - 1 of
// them.  The operators of h carry the same symbols as those of g.
void get_cosets(const group_type& g, const group_type& h, array1<std::int32_t>& cosets);
// The rotation block is -1 (any translation) and time_inv = 1; the identity
// of the operator's own order is compared.
bool is_inversion_centre(const symm_oper_type& op);
// The rotation block is the identity (any translation) and time_inv = 1.
bool is_lattice_centring(const symm_oper_type& op);
// v is integral, or differs by an integral vector from one of the columns
// 1..nlattr of lattr (columns beyond those of lattr are not read).
bool is_lattice_vec(cvec_view<rational> v, cmat_view<rational> lattr, std::int32_t nlattr);
// Same multip and every operator 2..multip of g1 among those of g2.
bool equal_group(const group_type& g1, const group_type& g2);

// ---- subgroup searches --------------------------------------------------------------------------

// The subgroups of spg generated by one or two operators of its reduced set,
// then those with the inversion centre and with each centring translation
// added, duplicates dropped, into subgroups (its size the capacity; every
// element reset first): nsg of them.  sub_index keeps only the subgroups of
// that index; membership, when given, := the multip x nsg table (1 for yes,
// 0 for no) of which operator of spg is in which subgroup, found by symbol
// in any order (numbered before the index filter).
void get_subgroups(const spg_type& spg, vec_view<spg_type> subgroups, std::int32_t& nsg,
                   std::optional<std::int32_t> sub_index = std::nullopt, array2<std::int32_t>* membership = nullptr);
// The subgroups generated by up to three of the generators of spg (each
// also times the inversion centre), and by each of those sets with each
// centring translation.  A blank generators_list is refused (err_group).
void get_subgroups_subgen(const spg_type& spg, vec_view<spg_type> subgroups, std::int32_t& nsg,
                          std::optional<std::int32_t> sub_index = std::nullopt);

// ---- template bodies --------------------------------------------------------------------------

namespace detail {
// The generators of a list as texts without length limit (the body of
// get_operators_from_string); d from the first.
void split_generators(std::string_view gen_list, std::int32_t& d, std::vector<std::string>& gens);
// Sets the error pair for a generator longer than its n characters.
void refuse_long_generator(std::string_view gen, std::size_t n);
} // namespace detail

template <std::size_t N>
void get_operators_from_string(std::string_view gen_list, std::int32_t& d, std::int32_t& ngen,
                               array1<fstring<N>>& gen) {
    err_group = false;
    err_group_mess.clear();
    std::vector<std::string> gens;
    detail::split_generators(gen_list, d, gens);
    gen.deallocate();
    gen.allocate(1, static_cast<long>(gens.size()));
    ngen = static_cast<std::int32_t>(gens.size());
    for (std::size_t k = 0; k < gens.size(); ++k) {
        if (gens[k].size() > N && !err_group) detail::refuse_long_generator(gens[k], N);
        gen(static_cast<long>(k) + 1) = gens[k];
    }
}

} // namespace krsl_rational_groups
