// krsl_crystallographic_symmetry: space groups and their symmetry operators.
//
// This header holds the records of a space group (sym_oper_type,
// wyck_pos_type, wyckoff_type, space_group_type, lattice_centring_type), the
// module state (error pair, current lattice, hexagonal flag) and the
// operations on operators and lattices:
//
//  - operator arithmetic: products, equality, images of points;
//  - lattice centring: lattice symbols and their translations, the
//    lattice-translation tests, the completion of a list of centring vectors;
//  - operator texts: reading "x+1/2,-y,z", writing it for integer and real
//    rotations, magnetic parts "u,v,w,+1", symmetry codes "2.556";
//  - classification: type of a rotation, crystal system, Laue class and
//    point group of an operator set;
//  - the reduced operator set of a group from a Hall symbol, a
//    Hermann-Mauguin symbol, a list of generators or a fixed list, in the
//    order every user of a group record relies on, and its expansion by the
//    inversion and the centring translations into the full operator list.
//
// Conventions.  An operator maps fractional coordinates x to R x + t; R is an
// integer 3x3 matrix (element (i, j): coefficient of coordinate j in image
// coordinate i), t three single-precision reals.  Operators, lattice vectors
// and table rows are numbered from 1.  Failures are reported through the
// module's error pair (err_symm, err_symm_mess), cleared by the public
// operation that can fail when it starts; the caller tests err_symm.
//
// A text that an operation writes is a text_out: the caller's std::string
// (of the size it has) or fstring<N>, receiving the text padded or cut.
//
// Operator lists are passed as views of 3x3 rotations (vec3/mat3 of
// krsl_math_3d) and of translations, element 1 first; every access is
// checked, and where an operation would write more operators than the
// caller's list holds it reports the shortage instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "math/KRSL_Math_3D.h"
#include "math/KRSL_Math_General.h"
#include "symmetry/KRSL_Symmetry_Tables.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_crystallographic_symmetry {

using krsl_math_3d::mat3;
using krsl_math_3d::mat3_i;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3;
using krsl_math_3d::vec3_i;
using krsl_math_3d::vec3_sp;
using krsl_math_general::cmat_view;
using krsl_math_general::cvec_view;
using krsl_math_general::mat_view;
using krsl_math_general::vec_view;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::ctext_array_view;
using krsl_text_records::fixed_array1;
using krsl_text_records::fixed_array2;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;
using krsl_text_records::named_fixed_array2;
using krsl_text_records::text_array_view;
using krsl_text_records::text_out;

// ---- capacities -------------------------------------------------------------------------
inline constexpr int max_group_operators = 192;  // 48 rotations times 4 lattice points
inline constexpr int max_lattice_points = 192;   // columns of ltr
inline constexpr int max_work_operators = 384;   // working lists a group is generated from
inline constexpr int max_table_operators = 48;   // table of the closure (one per rotation)
inline constexpr int max_special_orbits = 26;
inline constexpr int max_orbit_positions = 48;

// ---- records ----------------------------------------------------------------------------

// One symmetry operator x -> rot x + tr.
struct sym_oper_type {
    named_fixed_array2<int, 3, 3, "rot"> rot;
    named_fixed_array1<float, 1, 3, "tr"> tr;
};

// One special Wyckoff orbit of a setting.  The texts of an empty orbit hold
// zero bytes (empty texts, not blanks).
struct wyck_pos_type {
    std::int32_t multp = 0;
    fstring<8> site;
    std::int32_t num_pos = 0;
    fstring<40> representative;
    named_fixed_array1<fstring<40>, 1, max_orbit_positions, "pos_texts"> pos_texts;

    wyck_pos_type();
};

// The special orbits 1 .. max_special_orbits of one setting, each made with
// those before it when it is first written: an orbit not made is the empty
// orbit.  A group so holds the orbits of its setting, not the room of the
// setting with the most (26 orbits of 48 positions, 51 KB, which every group
// record, those of the phases of a run and every temporary group, would
// otherwise fill).  The room of all the orbits is taken at the first write
// and kept, so that, as in an array of fixed size, an orbit written stays
// where it is while the record lives (an assignment of the record writes
// its orbits in place).
class orbit_list {
public:
    orbit_list() = default;
    orbit_list(const orbit_list& o) { assign(o); }
    orbit_list(orbit_list&& o) noexcept = default;
    orbit_list& operator=(const orbit_list& o) {
        if (this != &o) assign(o);
        return *this;
    }
    orbit_list& operator=(orbit_list&& o) {
        if (this != &o) assign(o);
        return *this;
    }
    static constexpr const char* name() { return "orbit"; }
    // Orbit j (1 .. max_special_orbits), made for writing.
    wyck_pos_type& operator()(long j) {
        check(j);
        make(static_cast<std::size_t>(j));
        return made_[static_cast<std::size_t>(j - 1)];
    }
    const wyck_pos_type& operator()(long j) const {
        check(j);
        return static_cast<std::size_t>(j) <= made_.size() ? made_[static_cast<std::size_t>(j - 1)] : empty_orbit();
    }

private:
    static void check(long j) {
        if (j < 1 || j > max_special_orbits) krsl_text_records::array_bound_violation("orbit", 1, j, 1, max_special_orbits);
    }
    static const wyck_pos_type& empty_orbit();
    void make(std::size_t n) {
        if (n <= made_.size()) return;
        if (made_.capacity() < static_cast<std::size_t>(max_special_orbits)) made_.reserve(max_special_orbits);
        made_.resize(n);
    }
    // The orbits of o, those made here beyond them emptied.
    void assign(const orbit_list& o) {
        make(o.made_.size());
        for (std::size_t k = 0; k < made_.size(); ++k) made_[k] = k < o.made_.size() ? o.made_[k] : empty_orbit();
    }
    std::vector<wyck_pos_type> made_;
};

// The special orbits of one setting (the general position is not listed).
struct wyckoff_type {
    std::int32_t num_orbit = 0;
    orbit_list orbit;
};

// A space group.  A default-constructed record is the empty record: numbers
// 0, texts blank, hexa false, no operators.  Operators of a built group come
// in this order: the reduced set (1..numops, the identity first); for a
// centric group (centred 0 or 2) the inversion partner of each in the same
// order; then, for each centring vector L = 2..num_lat, a copy of all the
// previous ones shifted by it (translations reduced into [0, 1)).
struct space_group_type {
    std::int32_t numspg = 0;
    fstring<20> hm_symbol;
    fstring<16> hall_symbol;
    fstring<90> ghall_symbol;
    fstring<12> crystal_system;
    fstring<5> laue;
    fstring<5> pg;
    fstring<5> setting_choice;
    fstring<90> setting_type;
    bool hexa = false;
    fstring<1> lattice_letter;
    fstring<2> lattice_symbol;
    std::int32_t num_lat = 0;
    array2<float> lattice_vectors{"lattice_vectors"};  // 3 x num_lat, column 1 the origin
    fstring<51> bravais;
    fstring<80> centrosymmetry;
    std::int32_t centred = 0;  // 0 centric off the origin, 1 acentric, 2 centric at the origin
    named_fixed_array1<float, 1, 3, "centre_coord"> centre_coord;
    std::int32_t numops = 0;
    std::int32_t multiplicity = 0;
    std::int32_t num_generators = 0;
    array1<sym_oper_type> operators{"operators"};
    array1<fstring<50>> op_symbols{"op_symbols"};
    wyckoff_type wyckoff;
    named_fixed_array2<float, 3, 2, "asym_unit"> asym_unit;  // (i, 1) lower, (i, 2) upper limit of coordinate i
};

// The magnetic part of one operator: the matrix applied to magnetic moments
// and the time-inversion factor (+1, or -1 for an operator combined with time
// inversion).
struct msym_oper_type {
    named_fixed_array2<int, 3, 3, "rotation"> rotation;
    float phase = 0.0f;
};

// A magnetic (Shubnikov) space group.  The orbit, stabiliser and multiplicity
// operations read lattice_type, centring_count (the lattice translations, the
// null translation first), centring_vectors, multiplicity, operators and
// moment_operators; the readers of structure files fill the rest.
struct magnetic_space_group_type {
    std::int32_t shubnikov_number = 0;
    fstring<15> bns_number;
    fstring<15> og_number;
    fstring<34> bns_symbol;
    fstring<34> og_symbol;
    fstring<34> unified_symbol;
    fstring<34> point_group_symbol;
    std::int32_t magnetic_type = 0;
    std::int32_t parent_number = 0;
    fstring<20> parent_symbol;
    bool is_standard_setting = false;
    bool moment_form_symbols = true;
    bool has_magnetic_cell = false;
    bool has_moment_constraints = false;
    fstring<80> to_parent;
    fstring<80> from_parent;
    fstring<80> to_standard;
    fstring<80> from_standard;
    fstring<12> crystal_system;
    fstring<5> laue_symbol;
    fstring<3> lattice_type;
    fstring<4> lattice_type_symbol;
    std::int32_t centring_count = 0;
    std::int32_t anti_translation_count = 0;
    array2<float> centring_vectors{"centring_vectors"};    // 3 x centring_count
    array2<float> anti_translations{"anti_translations"};  // 3 x anti_translation_count
    fstring<80> centrosymmetry;
    std::int32_t centring_code = 0;
    named_fixed_array1<float, 1, 3, "centre"> centre;
    std::int32_t reduced_count = 0;
    std::int32_t multiplicity = 0;
    std::int32_t generator_count = 0;
    std::int32_t kvector_count = 0;
    std::int32_t irrep_count = 0;
    array1<std::int32_t> irrep_dimension{"irrep_dimension"};
    array1<std::int32_t> small_irrep_dimension{"small_irrep_dimension"};
    array1<std::int32_t> irrep_modes_number{"irrep_modes_number"};
    array1<fstring<15>> irrep_id{"irrep_id"};
    array1<fstring<20>> irrep_direction_type{"irrep_direction_type"};
    array1<fstring<20>> irrep_action{"irrep_action"};
    array1<fstring<15>> kvector_label{"kvector_label"};
    array2<float> kvectors{"kvectors"};
    array1<fstring<40>> operator_symbols{"operator_symbols"};
    array1<sym_oper_type> operators{"operators"};
    array1<fstring<40>> moment_operator_symbols{"moment_operator_symbols"};
    array1<msym_oper_type> moment_operators{"moment_operators"};
};

// One operator of a group in a non-conventional setting: a real rotation
// (element (i, j) the coefficient of coordinate j in image coordinate i)
// and a translation in fractions of the new cell edges.
struct ns_sym_oper_type {
    named_fixed_array2<float, 3, 3, "rot"> rot;
    named_fixed_array1<float, 1, 3, "tr"> tr;
};

// A space group in any basis and origin (setting_change_nonconv): the fields
// of space_group_type up to the operator texts, with real rotations.  A
// default-constructed record is the reset one: numbers 0 (num_lat 1), texts
// blank, no lists.
struct ns_space_group_type {
    std::int32_t numspg = 0;
    fstring<20> hm_symbol;
    fstring<16> hall_symbol;
    fstring<90> ghall_symbol;
    fstring<12> crystal_system;
    fstring<5> laue;
    fstring<5> pg;
    fstring<5> setting_choice;
    fstring<90> setting_type;
    fstring<1> lattice_letter;
    fstring<2> lattice_symbol;
    std::int32_t num_lat = 1;
    array2<float> lattice_vectors{"lattice_vectors"};  // 3 x num_lat, column 1 the origin
    fstring<51> bravais;
    fstring<80> centrosymmetry;
    std::int32_t centred = 0;
    named_fixed_array1<float, 1, 3, "centre_coord"> centre_coord;
    std::int32_t numops = 0;
    std::int32_t multiplicity = 0;
    std::int32_t num_generators = 0;
    array1<ns_sym_oper_type> operators{"operators"};
    array1<fstring<50>> op_symbols{"op_symbols"};
};

// A list of centring vectors, one per column (rows 1-3 the coordinates; an
// optional fourth row when asked for).
struct lattice_centring_type {
    std::int32_t num_vectors = 0;
    std::int32_t flag = 0;
    array2<float> vectors{"lattice_centring_type::vectors"};
};

// ---- module state -----------------------------------------------------------------------
inline bool err_symm = false;
inline krsl_text_records::message_text err_symm_mess;

// The current lattice: the lattice of the most recent latsym call.
inline fstring<1> lat_ch;        // P A B C I R F, Z for a user list
inline std::int32_t inlat = 0;   // 1..8 for P A B C I R F Z
inline std::int32_t nlat = 0;    // lattice points, the origin counted
inline named_fixed_array2<float, 3, max_lattice_points, "ltr"> ltr;  // column 1 the origin

inline bool hexa = false;        // the last group built has hexagonal axes
inline fstring<20> spaceg;       // kept for the programs; the library never reads it

// ---- error pair -------------------------------------------------------------------------
void init_err_symm();
void set_err_symm(std::string_view message);

// ---- operator arithmetic ----------------------------------------------------------------
// a b (b applied first); translation reduced into the cell unless reduce is false.
sym_oper_type sym_prod(const sym_oper_type& a, const sym_oper_type& b, bool reduce = true);
// Same rotation and translations within 0.0002 (nothing reduced).
bool equal_symop(const sym_oper_type& a, const sym_oper_type& b);
// op equals none of list(1..n).
bool is_new_op(const sym_oper_type& op, int n, cvec_view<sym_oper_type> list);
// R x + t, not reduced.
vec3_sp applyso(const sym_oper_type& op, const vec3_sp& x);

// ---- lattice centring -------------------------------------------------------------------
// Replaces lat by a list of n zero vectors (3 rows, 4 with four_rows).
void allocate_lattice_centring(lattice_centring_type& lat, int n, bool four_rows = false);
// v is a lattice translation of the lattice named by letter (Z: the current lattice).
bool lattice_trans(const vec3_sp& v, std::string_view letter);
// v is integral, or differs by an integral vector from column found_at of list(:, 1..count).
bool is_lattice_vec(const vec3_sp& v, cmat_view<float> list, int count, int& found_at);

// Sets the current lattice from a lattice letter (X and Z take count vectors,
// one per column of vectors).  Clears the error pair.
void latsym(std::string_view symbol);
void latsym(std::string_view symbol, int count, cmat_view<float> vectors);
// Removes duplicates from vectors(:, 1..count) (no zero vector), completes
// the list by combination and names its lattice (P, A, B, C, I, R, F or Z).
// The list never grows past the columns of vectors: a completion that would
// needs more is reported through the error pair.
void get_centring_vectors(int& count, mat_view<float> vectors, text_out letter);
// Crystal system (1..7) and its letter (a m o t h h c) of rot(1..count).
void get_crystal_system_r_op(int count, cvec_view<mat3_i> rot, int& system, text_out letter);

// ---- classification of rotations ----------------------------------------------------------
// 1 2 3 4 6 for proper rotations, -1 -2 -3 -4 -6 for improper ones, 0 otherwise.
int axes_rotation(const mat3_i& r);
// Some rotation among 2..n has a first or second column of absolute sum above 1.
bool is_hexa(int n, cvec_view<mat3_i> rot);
// Row number of laue_class / point_group into name; error outside 1-16 / 1-41.
void get_laue_str(int number, text_out name);
void get_pointgroup_str(int number, text_out name);
// Laue class and point group of a built group, from its reduced set.
void get_laue_pg(const space_group_type& group, text_out laue, text_out pg);

// ---- operator texts ---------------------------------------------------------------------------
// Reads "x+1/2,-y,z" from position start (1-based) into rot and, when given,
// tr.  A part may also end at "*"; what follows the third part is ignored.
// check: a singular rotation is an error.  Clears the error pair.
void read_xsym(std::string_view text, int start, mat3_i& rot, vec3_sp* tr = nullptr, bool check = true);
// The text names one coordinate letter (x, y, z in either case).
bool is_xyz(std::string_view text);
// The text occurs within "0123456789".
bool is_digit(std::string_view text);
// "x+1/2,-y,z" of an integer rotation and a translation.
void get_symsymbi(const mat3_i& rot, const vec3_sp& tr, text_out text);
// The same of a real rotation: fractional coefficients as x/2, 2y/3.
void get_symsymbr(const mat3_sp& rot, const vec3_sp& tr, text_out text);
// The inverse operator; its translation is not reduced.  Clears the error pair.
void inverse_symm(const mat3_i& rot, const vec3_sp& tr, mat3_i& rot_inv, vec3_sp& tr_inv);
// Row k of mod6 (or -k for minus that row) equal to rot, rows first..last.
// Clears the error pair; sets it when no row matches.
void searchop(const mat3_i& rot, int first, int last, int& index);
// The magnetic part "u,v,w,+1" (optionally after "msym " or "dsym ").
// Clears the error pair.
void read_msymm(std::string_view text, mat3_i& m, int& phase, bool check = false);
// A symmetry code "2.556" or "Fe1_2.546": operator number and lattice translation.
void read_symtrans_code(std::string_view code, int& number, vec3_sp& t);
// "(1/2,0,0; a,b,c)", or with other_form "(a,b,c; 1/2,0,0)".
void get_trasfm_symbol(const mat3_i& m, const vec3_sp& t, text_out symbol, bool other_form = false);
// "( 1/2,0, 1/2)".
void get_transl_symbol(const vec3_sp& t, text_out symbol);

// ---- reduced operator sets of a group ------------------------------------------------------
// The builders below share their outputs: crystal system (1..7), centring
// code (0, 1, 2), lattice number (1..8 for P A B C I R F Z), number of
// operators, the operators in rot/tr (from element 1), the lattice symbol
// (family letter and lattice letter, "mP").  Each leaves the lattice of the
// group as the current lattice.

// From a Hall symbol.  generators: the number of rotation generators read.
// A generator that repeats an operator adds nothing; generators whose
// products hold two operators of one rotation that differ by a translation
// the lattice lacks are an error.  Clears the error pair.
void get_so_from_hall(int& system, int& centring, int& lattice, int& count, vec_view<mat3_i> rot,
                      vec_view<vec3_sp> tr, text_out lattice_symbol, vec3_sp& centre, int& generators,
                      std::string_view symbol);

// From generators: count and rot/tr(1..count) hold the generators on entry,
// the reduced set on return; generators: those kept after pure translations
// and inversions were taken out.  A translation that the products of the
// generators imply (two operators of one rotation) becomes a centring
// translation of the lattice.  letter: the lattice letter.  When both
// centring outputs are given they receive the centring translations.  Does
// not clear the error pair.
void get_so_from_gener(int& system, int& centring, int& lattice, int& count, vec_view<mat3_i> rot,
                       vec_view<vec3_sp> tr, text_out lattice_symbol, vec3_sp& centre, int& generators,
                       text_out letter, int* centring_count = nullptr, array2<float>* centring_vectors = nullptr);

// Classifies a complete list rot/tr(1..count) without changing it.  A given
// lattice character (given_lattice not empty and not blank) takes every
// operator with the unit rotation as a centring vector of a Z lattice.  Does
// not clear the error pair.
void get_so_from_fix(int& system, int& centring, int& lattice, int count, cvec_view<mat3_i> rot,
                     cvec_view<vec3_sp> tr, text_out lattice_symbol, vec3_sp& centre, text_out letter,
                     std::string_view given_lattice = {});

// From a Hermann-Mauguin symbol ("P 21/c", "F d -3 m"), the origin at a centre
// of symmetry when there is one.  Clears the error pair.
void get_so_from_hms(int& system, int& centring, int& lattice, int& count, vec_view<mat3_i> rot,
                     vec_view<vec3_sp> tr, text_out lattice_symbol, std::string_view symbol);
// Validation of the parsed symbol hms(item, character) (3 x 4 characters).
void check_symbol_hm(const fixed_array2<char, 3, 4>& hms);
bool is_axis(std::string_view c);
bool is_plane(std::string_view c);
// Translations of tr(1..n) reduced into the cell; centring = 2 - centre_flag.
void mod_trans(int n, int centre_flag, vec_view<vec3_sp> tr, int* centring = nullptr);

// ---- the complete operator list -------------------------------------------------------------
// Fills group.operators and group.multiplicity from the reduced set
// rot/tr(1..n) in the order of a built group, with the inversion partners
// (group.centred 0 or 2, about group.centre_coord) and the copies shifted by
// group.lattice_vectors(:, 2..group.num_lat); fixed keeps the n operators as
// given.  group.numops becomes n.  A list longer than max_group_operators is
// reported through the error pair and leaves no operators.
void set_operator_list(space_group_type& group, int n, cvec_view<mat3_i> rot, cvec_view<vec3_sp> tr,
                       bool fixed = false);

// ---- the space-group constructor -------------------------------------------------------------
// Builds group from what a user writes: a number with an optional setting
// ("62", "48:1", "146:R", "14:c1": the setting code of a row of the settings
// table, and for the rhombohedral groups also 1 and 2 for H and R), a
// Hermann-Mauguin symbol ("P n m a", also with the setting code of its row
// after a colon: "R 3:H", "P n n n:2"), a Hall symbol ("-P 2ac 2n"), generators
// (mode "GEN") or a complete fixed list (mode "FIX"); gen(1..ngen) are
// operator texts.  mode (case ignored): "HMS", "ITC" (the standard
// generators of the number or symbol), "HAL", "GEN", "FIX"; absent, the text
// decides.  force_hall: a Hermann-Mauguin symbol of the table is built from
// its row's Hall symbol.  The record is emptied first; a failure leaves it
// partly filled, without operators, and sets the error pair.  A setting that
// the text asks for and the table lacks is an error.
void set_spacegroup(std::string_view spacegen, space_group_type& group,
                    std::optional<ctext_array_view> gen = std::nullopt, std::optional<int> ngen = std::nullopt,
                    std::optional<std::string_view> mode = std::nullopt, bool force_hall = false);
// Both groups have operators, as many, and the same operator texts in any order.
bool spgr_equal(const space_group_type& g1, const space_group_type& g2);
// The rotation part of the operator text is an integer matrix of determinant
// +1 or -1.  info, when given, receives the kind of rotation and
// "  [undet. loc.]".  Clears the error pair; sets it when ok is false.
void check_generator(std::string_view sgen, bool& ok, text_out info = {});
// The positions of the Wyckoff orbit of the representative triplet wyck_str
// ("x,x,1/4") in grp, without the centring translations, as triplets; the
// representative first.  orbit_texts must hold them (48 are always enough).
void wyckoff_orbit(const space_group_type& grp, std::string_view wyck_str, int& n, text_array_view orbit_texts);
// The Hall symbol of a group built from generators, and its identity fields
// from the settings table when the group is a tabulated setting
// ("Unknown", "Non-standard Setting" otherwise).  The settings table is
// filled when it is not (set_spacegroup fills it at every build).
void get_hallsymb_from_gener(space_group_type& grp, text_out hall_string = {});

// The identity fields of row row of the settings table: number, symbols,
// Laue class and point group (whose lookups clear the error pair), setting
// code and asymmetric unit.
void copy_spgr_info_row(space_group_type& g, long row);

// ---- symbols of symmetry elements and of groups -------------------------------------------------
// The coordinates of the solutions of a 3x3 system (constants t, coefficients
// x of the free variables ix), as "x,2x,1/4".
void get_string_resolv(const vec3_sp& t, const vec3_sp& x, const vec3_i& ix, text_out text);
// The symmetry element of an operator: "2 0,0,z", "3+ x,x,x",
// "2 (0,0,1/2) 0,1/4,z", "c x,1/4,z", "-3+ x,x,x; 0,0,0".  Clears the error pair.
void symmetry_symbol_str(const mat3_i& rot, const vec3_sp& tr, text_out symbol);
void symmetry_symbol_op(const sym_oper_type& op, text_out symbol);
// The same of an operator text ("-x,y+1/2,-z").
void symmetry_symbol_xyz(std::string_view text, text_out symbol);
// One operator of grp for each symmetry direction named in its
// Hermann-Mauguin symbol: its text into gen_texts(j) and its number into
// gen_ops(j), j = 1..n_gen (0 and a blank text where no operator matches).
void get_generators_from_spgsymbol(const space_group_type& grp, text_array_view gen_texts, vec_view<int> gen_ops,
                                   int& n_gen);
// The lattice letter (P A B C I R F, Z for anything else) of the centring
// vectors centring_vectors(:, 1..n_centring), the zero vector not among them.
void get_lattice_type(int n_centring, cmat_view<float> centring_vectors, text_out lat_type);
// Row of laue_class (1..14) and of point_group (1..39) of a symbol, the
// variant symbols folded onto the standard ones; 0 when not found.
int get_laue_num(std::string_view laue_symbol);
int get_pointgroup_num(std::string_view pg_symbol);

// ---- other notations of operators ------------------------------------------------------------
// The Seitz symbol "(2x|1/2,0,-1/4)" of point operation point_op (its
// number in litvin_point_op_label, 1-48, or with hexa in
// litvin_point_op_hex_label, 1-24), primed for time_inversion -1.  A number
// outside the table in use gives a blank symbol.
void get_seitz_symbol(int point_op, int time_inversion, const vec3_sp& tr, text_out symbol);
// The symmetry-element symbol "  2 ( 0, 0, z)" of a rotation, and the same
// followed by " -> " and its Kovalev label; from the hexagonal tables when
// hexa is set.  A rotation of neither table: blank symbol, error pair set.
void get_symel(const mat3_i& rot, text_out symbol);
void get_symkov(const mat3_i& rot, text_out symbol);
// The action of a rotation on a moment, "(-Mx,-My, Mz)" (cubic rows first,
// the hexagonal rows only with hexa).  No row: blank, error pair set.
void decodmatmag(const mat3_i& rot, text_out symbol);
// An operator text rewritten for moments: x y z become mx my mz (moment
// form) or u v w, blanks dropped; the whole text, however long.
std::string get_magmatsymb(std::string_view text, bool moment_form);
// The symbol of a magnetic operator: "(-x,y+1/2,-z;u,-v,w)", or in the
// moment form "-x,-y,z -mx,-my,mz +1".  The operator is time-reversed when
// the moment rotation is not det(rot) rot; time_inversion receives +1 or -1.
void get_shubnikov_operator_symbol(const mat3_i& rot, const mat3_i& moment_rot, const vec3_sp& tr, text_out symbol,
                                   bool moment_form = false, int* time_inversion = nullptr);
// "{-x,-y, z|  0   0  1/2}": the Jones symbol of entry index of x_oh (x_d6h
// with hexa) and the translation components that are multiples of 1/8, 1/6
// or whole numbers up to 4 (any other component is left out).
void get_seitz(int index, const vec3_sp& tr, text_out symbol);
// The operator line "   2 ::   2 ( 0, 0, z) :: h4 :: -x,-y,z :: {...}" on
// unit, and with magnetic a second line with the action on moments and phase.
void write_sym(int unit, int number, const mat3_i& rot, const vec3_sp& tr, float phase, bool magnetic);
// The symmetry code of operator number (1-196) and a lattice translation:
// code "2_565", prefixed "_2.565", value 2.565; the identity without
// translation gives ".", a blank prefixed code and 1.555.  Translations
// outside -5..4 show an asterisk (value 0).  Nothing is set for a number
// outside 1-196.
void write_symtrans_code(int number, const vec3_sp& t, text_out code = {}, text_out prefixed = {}, float* value = nullptr);

// ---- products, multiplication tables, intersections and subgroups -------------------------------------
// a b, its translation not reduced.
sym_oper_type product_symop(const sym_oper_type& a, const sym_oper_type& b);
// Same rotation and translations that differ by a lattice translation of the
// lattice named by letter (lattice_trans).
bool equiv_symop(const sym_oper_type& a, const sym_oper_type& b, std::string_view letter);
// table(i, j) = k with operator i times operator j equal to operator k up
// to a centring translation, over the reduced set and its inversion
// partners; full: over all operators, translations equal modulo integers.
// A product that is not in the list: error pair set, the rest of the table 0.
void set_spg_mult_table(const space_group_type& group, mat_view<int> table, bool full = false);
// The group generated by the operator texts that every group of the list
// has (the groups given in one setting).
void set_intersection_spg(cvec_view<space_group_type> groups, space_group_type& result);
// The translationengleiche subgroups generated by the centring translations
// with up to two operators of grp (and the inversion of a centric group):
// subgroups(1..n_subgroups), the search ending when the list is full.
// membership(i, s): 1 when operator i of grp lies in subgroup s (whatever
// the order of the subgroup's operators), else 0.
void get_t_subgroups(const space_group_type& grp, vec_view<space_group_type> subgroups, int& n_subgroups,
                     std::optional<mat_view<int>> membership = std::nullopt);

// ---- displacement parameters and operator texts --------------------------------------------------------
// The constraints that a rotation of a site's symmetry puts on beta11,
// beta22, beta33, beta12, beta13, beta23, invariant under
// beta' = rot beta rot^T: codes(i) = i with multipliers(i) 1 for a free
// parameter, 0 for one fixed at zero, codes(i) = j != i when parameter i is
// multipliers(i) times parameter j (j a free one).  Clears the error pair;
// sets it when a parameter cannot be written so (codes -1 left).
void sym_b_relations_op(const mat3_i& rot, vec_view<int> codes, vec_view<float> multipliers);
void sym_b_relations_st(std::string_view op_text, vec_view<int> codes, vec_view<float> multipliers);
// The text of the product a b of two operator texts, its translation
// reduced into [0, 1) unless reduce is false.
void sym_prod_st(std::string_view a, std::string_view b, text_out product, bool reduce = true);

// ---- reports ----------------------------------------------------------------------------------------
// The block "Information on Space Group" on unit (6 when absent).  The full
// form (every operator with its symmetry-element symbol, the centring
// vectors and the special Wyckoff positions) is written whenever full is
// given, whatever its value.
void write_spacegroup(const space_group_type& group, std::optional<int> unit = std::nullopt,
                      std::optional<bool> full = std::nullopt);
// The special Wyckoff positions of a table, the last orbit first; sort
// (given and true): ordered by their numbers of positions.
void write_wyckoff(const wyckoff_type& wyckoff, std::string_view symbol, std::optional<int> unit = std::nullopt,
                   std::optional<bool> sort = std::nullopt);
// Resets the identity fields of a magnetic group before a reader fills it
// again: numbers, symbols, transformations and flags; lists, counts of
// operators and the point-group symbol keep their values.
void init_magnetic_space_group_type(magnetic_space_group_type& group);
// The block "Information on Magnetic Space Group" on unit (6 when absent);
// every operator when full is true, else the reduced set.
void write_magnetic_space_group(const magnetic_space_group_type& group, std::optional<int> unit = std::nullopt,
                                std::optional<bool> full = std::nullopt);

// ---- settings -----------------------------------------------------------------------------------------
// "a'=a-b, b'=a+b, c'=c  -> Origin: (0,0,1/2)" of a change of basis and
// origin: the rows of matrix are the new basis vectors, or its columns for
// kind "IT"; origin in old fractional coordinates.
void get_setting_info(const mat3_sp& matrix, const vec3_sp& origin, text_out setting,
                      std::optional<std::string_view> kind = std::nullopt);
// The group in the new basis and origin, with its new centring translations,
// every operator written out and a generator symbol.  Clears the error pair;
// a singular matrix is an error (new_group reset).  Sets the current lattice.
void setting_change_nonconv(const mat3_sp& matrix, const vec3_sp& origin, const space_group_type& group,
                            ns_space_group_type& new_group, std::optional<std::string_view> kind = std::nullopt);
// A symbol in the manner of a Hall symbol ("-P 2(0,1/2,0)", "P 2 -1(1/4,1/4,1/4)")
// from a lattice symbol and generator texts, texts(1..count).
void get_gensymb_from_gener(ctext_array_view texts, int count, text_out symbol);
// The group in the setting of the tables of representations named by
// to_code ("IT", "ML", "KO", "BC", "ZA") from the one named by from_code;
// transf receives the table text of the transformation, inverse that of its
// inverse.  Clears the error pair.
void setting_change_conv(std::string_view from_code, std::string_view to_code, space_group_type& group, text_out transf,
                         text_out inverse);
// The group that group becomes under a change of basis and origin (kind as
// for get_setting_info), built from the transformed operators that make
// acceptable generators; lattice (given) fixes the new centring letter.
void similar_transf_sg(const mat3_sp& matrix, const vec3_sp& origin, const space_group_type& group,
                       space_group_type& new_group, std::optional<std::string_view> kind = std::nullopt,
                       std::optional<std::string_view> lattice = std::nullopt);
// The most symmetric conventional lattice letter (P A B C I R F) whose
// centring vectors are among vectors(:, 1..count).
void max_conv_lattice_type(int count, cmat_view<float> vectors, text_out letter);
// Crystal system (1..7) and its letter of the rotations of texts(1..count).
void get_crystal_system_r_st(int count, ctext_array_view texts, int& system, text_out letter);
// The magnetic group in the setting "a,b,2c;0,0,1/4" (new basis vectors and
// origin); inverse (given and true): the text takes the new setting back to
// the old one.  A cell in which the rotations of the group are not integral
// (one the group does not keep) is refused.  Clears the error pair.  Sets
// the current lattice.
void setting_change_maggroup(std::string_view setting, const magnetic_space_group_type& group,
                             magnetic_space_group_type& new_group, std::optional<bool> inverse = std::nullopt);
// A transformation text of a group record in the form of the magnetic CIF
// items *_Pp_abc ("a,b,2c;0,0,1/4"): without the determinant that
// setting_change_maggroup writes after it (" -> det:   2.0000"), trimmed.
std::string pp_abc_text(std::string_view transformation);

// ---- raw records and copies ---------------------------------------------------------------------------
// The group as raw records on unit (open for unformatted sequential
// output): header, two records per operator, asymmetric unit, Wyckoff
// orbits.  Returns the first I/O status that is not 0, else 0.
int write_bin_spacegroup(const space_group_type& group, int unit);
// Reads them back into the reset group; ok is false at the first record that
// fails (what was read before stays).  A count beyond the slots it fills
// (lattice points, operators, orbits, positions of an orbit) is not used:
// ok false, and the error pair names the file, the record and the limit.
void read_bin_spacegroup(space_group_type& group, int unit, bool& ok);
// A group of a non-conventional setting as a space_group_type (rotations
// rounded to integers; no Wyckoff table).  Clears the error pair.
void copy_ns_spg_to_spg(const ns_space_group_type& source, space_group_type& target);

// ---- orbits and site symmetry -------------------------------------------------------------------
// The site of a point: the operators whose image of the point lies within
// site_tolerance of it, component by component, modulo integral
// translations, closed under products.  The orbits (one position per coset
// of it), the stabilisers and the multiplicities all start from it, so that
// for every point the multiplicity equals the number of positions of its
// orbit and multiplicity times stabiliser order equals the general
// multiplicity.
inline constexpr float site_tolerance = 1.0e-3f;

// The orbit of point: positions(:, 1..npos), the point itself first, the
// others reduced into [0, 1) (keep_raw: as computed); op_of_pos(i) the
// operator that gave position i.  primitive_set: positions that differ by a
// centring translation count once.  centre_box: coordinates of 0.5 or more
// decreased by 1 at the end.
void get_orbit(const vec3_sp& point, const space_group_type& grp, int& npos, mat_view<float> positions,
               std::optional<vec_view<int>> op_of_pos = std::nullopt, bool primitive_set = false,
               bool centre_box = false, bool keep_raw = false);
// The orbit under every operator of a magnetic group (centring and
// anti-centring translations make distinct positions).
void get_morbit_pos(const vec3_sp& point, const magnetic_space_group_type& mgrp, int& npos, mat_view<float> positions,
                    std::optional<vec_view<int>> op_of_pos = std::nullopt);
// The same with the moment carried to every position (moment rotations of
// the operators).  A position reached again with another moment means that
// the site's symmetry does not allow the moment: each position keeps the
// moment of its first image, and conflict (when given) becomes true.
void get_morbit_mom(const vec3_sp& point, const vec3_sp& moment, const magnetic_space_group_type& mgrp, int& npos,
                    mat_view<float> positions, mat_view<float> moments,
                    std::optional<vec_view<int>> op_of_pos = std::nullopt, bool* conflict = nullptr);
// The orbit split into the sub-orbits of the subgroup of the operators
// sub_ops (numbers in grp, ended by 0): suborbit_of_pos(i) the sub-orbit of
// position i (0 beyond npos).  full_cell: centring-related positions are
// distinct.
void get_suborbits(const vec3_sp& point, const space_group_type& grp, cvec_view<int> sub_ops, int& npos,
                   mat_view<float> positions, vec_view<int> suborbit_of_pos, bool full_cell = false,
                   bool keep_raw = false);
// The operators that leave point in place: stab_ops(1..stab_order), the
// identity first, and for each the lattice translation stab_trans(:, k) with
// R x + t + T = x; grouped by T in the order (-1,-1,-1), (-1,-1,0), ... (the
// last component fastest), in operator order within one T.  A group that
// holds no operators gives stab_order 0 and sets the error pair (as the two
// multiplicities, which then give 0).
void get_stabilizerc(const vec3_sp& point, const space_group_type& grp, int& stab_order, vec_view<int> stab_ops,
                     mat_view<float> stab_trans);
void get_stabilizerm(const vec3_sp& point, const magnetic_space_group_type& mgrp, int& stab_order,
                     vec_view<int> stab_ops, mat_view<float> stab_trans);
// Multiplicity of the point in the conventional cell.
int get_multip_pos_crys(const vec3_sp& point, const space_group_type& grp);
int get_multip_pos_mag(const vec3_sp& point, const magnetic_space_group_type& mgrp);
// Multiplicity over the general multiplicity (1.0 for a general position).
float get_occ_site(const vec3_sp& point, const space_group_type& grp);

} // namespace krsl_crystallographic_symmetry
