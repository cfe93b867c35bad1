// krsl_atom_typedef: atoms and atom lists.
//
//  - the atom record atom_type and the list atom_list_type, their
//    allocation, copy and the equivalent isotropic U of a list; the magnetic
//    atom matom_type and its list (KRSL_Atom_TypeDef.cpp);
//  - the "Atoms information:" report and the raw records of a list (_Report);
//  - the atoms of the whole cell (atoms_cell_type), the expansion of a list
//    to the cell, the labels of atom pairs, the equivalent positions of the
//    atoms, site multiplicities and the merging of atoms with peaks (_Cell);
//  - the constraints that the site symmetry puts on a second-rank tensor of
//    an atom (_Tensor).
//
// Conventions.  Coordinates are fractional, B values in square angstrom;
// the six anisotropic values are in the order 11, 22, 33, 12, 13, 23.  A
// refinable value comes with its standard deviation, a refinement multiplier
// and an integer refinement code (0: not refined).  Lists are indexed from 1.
// Failures are reported through the module's error pair (err_atmd,
// err_atmd_mess); nothing is thrown and no allocation failure ends the
// process.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_atom_typedef {

using krsl_crystal_metrics::crystal_cell_type;
using krsl_math_3d::vec3_sp;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::array3;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;

// ---- atoms and lists ------------------------------------------------------------------------

// The fields that an atom and a magnetic atom share: occupancy, isotropic
// and anisotropic displacement parameters, charge, moment, indices and free
// values, each refinable value with its standard deviation, multiplier and code.
struct atom_parameters {
    float occ = 0.0f;
    float occ_sigma = 0.0f;
    float occ_mlt = 0.0f;
    std::int32_t occ_code = 0;
    float biso = 0.0f;
    float biso_sigma = 0.0f;
    float biso_mlt = 0.0f;
    std::int32_t biso_code = 0;
    fstring<4> u_kind = "none";        // "beta", "u_ij", "b_ij" or "none"
    fstring<5> thermal_kind = "isotr"; // "isotr" or "aniso"
    named_fixed_array1<float, 1, 6, "u"> u;
    named_fixed_array1<float, 1, 6, "u_sigma"> u_sigma;
    float u_eq = 0.0f;
    named_fixed_array1<float, 1, 6, "u_mlt"> u_mlt;
    named_fixed_array1<std::int32_t, 1, 6, "u_code"> u_code;
    float charge = 0.0f;
    float moment = 0.0f;
    named_fixed_array1<std::int32_t, 1, 5, "ind"> ind;  // indices for the callers
    std::int32_t n_free = 0;
    named_fixed_array1<float, 1, 25, "free_values"> free_values;
    named_fixed_array1<float, 1, 25, "free_mlt"> free_mlt;
    named_fixed_array1<std::int32_t, 1, 25, "free_code"> free_code;
};

// One atom; a default record is an atom at its defaults (init_atom_type).
struct atom_type : atom_parameters {
    fstring<20> label;
    fstring<2> chem_symbol;
    fstring<4> scatt_symbol;
    fstring<1> wyckoff = ".";
    bool active = true;
    std::int32_t z = 0;     // atomic number
    std::int32_t mult = 0;  // site multiplicity
    named_fixed_array1<float, 1, 3, "x"> x;
    named_fixed_array1<float, 1, 3, "moment_xyz"> moment_xyz;
    named_fixed_array1<float, 1, 3, "x_sigma"> x_sigma;
    named_fixed_array1<float, 1, 3, "moment_xyz_sigma"> moment_xyz_sigma;
    named_fixed_array1<float, 1, 3, "x_mlt"> x_mlt;
    named_fixed_array1<float, 1, 3, "moment_xyz_mlt"> moment_xyz_mlt;
    named_fixed_array1<std::int32_t, 1, 3, "x_code"> x_code;
    named_fixed_array1<std::int32_t, 1, 3, "moment_xyz_code"> moment_xyz_code;
    fstring<80> info = "None";
};

// natoms atoms; after allocate_atom_list the array holds exactly natoms.
struct atom_list_type {
    std::int32_t natoms = 0;
    array1<atom_type> atoms{"atoms"};
};

// A magnetic atom.  The magnetic blocks are kept for the callers: no
// operation of the library reads them.
struct matom_type : atom_parameters {
    fstring<10> label;
    fstring<2> chem_symbol;
    fstring<4> scatt_symbol;
    fstring<1> wyckoff = ".";
    bool active = true;
    std::int32_t z = 0;
    std::int32_t mult = 1;
    named_fixed_array1<float, 1, 3, "x"> x;
    named_fixed_array1<float, 1, 3, "x_sigma"> x_sigma;
    named_fixed_array1<float, 1, 3, "x_mlt"> x_mlt;
    named_fixed_array1<std::int32_t, 1, 3, "x_code"> x_code;
    fstring<40> info;
    std::int32_t mag_count = 0;
    named_fixed_array1<float, 1, 192, "mag_block_1"> mag_block_1;
    named_fixed_array1<std::int32_t, 1, 36, "mag_codes_1"> mag_codes_1;
    named_fixed_array1<float, 1, 180, "mag_block_2"> mag_block_2;
    named_fixed_array1<std::int32_t, 1, 36, "mag_codes_2"> mag_codes_2;
    named_fixed_array1<float, 1, 480, "mag_block_3"> mag_block_3;
    named_fixed_array1<std::int32_t, 1, 144, "mag_codes_3"> mag_codes_3;
    fstring<5> mag_kind = "none";
    named_fixed_array1<float, 1, 25, "mag_block_4"> mag_block_4;
};

// A list of magnetic atoms with an applied field (value, direction).
struct matom_list_type {
    std::int32_t natoms = 0;
    bool field_given = false;
    float field_value = 0.0f;
    named_fixed_array1<float, 1, 3, "field_direction"> field_direction{0.0f, 0.0f, 1.0f};
    array1<matom_type> atoms{"matom_list_type::atoms"};
};

// ---- module state -------------------------------------------------------------------------
inline bool err_atmd = false;
inline krsl_text_records::message_text err_atmd_mess;

void init_err_atmd();
void set_err_atmd(std::string_view message);

// ---- records ------------------------------------------------------------------------------
void init_atom_type(atom_type& atom);
// natoms := n and max(n, 0) atoms at their defaults.  When the atoms cannot
// be allocated: natoms 0, no atoms, status -1 and the error pair set.
void allocate_atom_list(int n, atom_list_type& list, int* status = nullptr);
// Frees the atoms; natoms is left as it was.
void deallocate_atom_list(atom_list_type& list);
// The list holds the atoms 1..natoms it counts.  A freed list keeps its
// count without atoms: every operation that walks a list refuses one that
// does not hold its atoms, through the error pair naming the routine, and
// leaves its results empty.
bool atom_list_holds(const atom_list_type& list, std::string_view routine);
// target := an independent copy of the atoms 1..natoms of source.
void copy_atom_list(const atom_list_type& source, atom_list_type& target);
// u_eq of every atom from its six values taken as U.
void atom_uequi_list(const crystal_cell_type& cell, atom_list_type& list);

void init_matom_type(matom_type& atom);
// natoms := n, the field (not given, 0, direction (0, 0, 1)) set from value
// and direction when they are given, max(n, 0) atoms at their defaults.  An
// allocation failure leaves no atoms, natoms 0 and the error pair set.
void allocate_matom_list(int n, matom_list_type& list, std::optional<float> value = std::nullopt,
                         const vec3_sp* direction = nullptr);
void deallocate_matom_list(matom_list_type& list);

// ---- report and raw records ----------------------------------------------------------------
// The "Atoms information:" report on the unit (6 when absent): level 0 (the
// default), 1 (moments, charges, active marks) or 2 (moment components); any
// other level writes no atom rows.  Anisotropic tensors follow, with the
// conversions that need a cell and their eigen-analysis when cell is given.
void write_atom_list(const atom_list_type& list, int level = 0, std::optional<int> unit = std::nullopt,
                     const crystal_cell_type* cell = nullptr);
// A record with natoms, then one record of 639 bytes per atom.
void write_bin_atom_list(const atom_list_type& list, int unit);
// Reads what write_bin_atom_list wrote; ok false on a read error, an
// allocation failure or a count of atoms that the file cannot hold (the
// error pair then names the file and the limit).
void read_bin_atom_list(atom_list_type& list, int unit, bool& ok);

// ---- atoms of the cell ----------------------------------------------------------------------
struct atoms_cell_type {
    std::int32_t nat = 0;
    array1<fstring<20>> labels{"labels"};
    array2<float> xyz{"xyz"};                  // 3 x n
    array1<float> charge{"charge"};
    array1<float> moment{"moment"};
    array2<float> free_values{"free_values"};  // 10 x n
    array1<std::int32_t> n_neighbours{"n_neighbours"};
    array2<std::int32_t> neighbours{"neighbours"};   // m x n
    array2<float> distances{"distances"};            // m x n
    array3<float> translations{"translations"};      // 3 x m x n
    std::int32_t n_distinct = 0;
    array1<float> distinct_distances{"distinct_distances"};       // n m
    array1<fstring<20>> distinct_labels{"distinct_labels"};       // n m
};

// n = n_asym mult atoms and m = max(n, nint(0.74048 (dmax/1.1)^3))
// neighbours each, every element cleared; arrays of other extents are made
// again.  An allocation failure leaves no arrays, nat 0 and the error pair set.
void allocate_atoms_cell(int n_asym, int mult, float dmax, atoms_cell_type& cell_atoms);
void deallocate_atoms_cell(atoms_cell_type& cell_atoms);
// The atoms of the record into atoms 1..nat of a list that holds them.
void atoms_cell_to_list(const atoms_cell_type& cell_atoms, atom_list_type& list);
// The atoms of the list into a record whose arrays hold them.
void atom_list_to_cell(const atom_list_type& list, atoms_cell_type& cell_atoms);
// Every position of the active atoms in the cell: the conventional cell
// (conventional), or the primitive cell of the lattice (positions that
// differ by a centring translation are one atom).  Copies of one atom get
// the labels A, A_2, A_3, ...; an atom on a special position gets the
// occupancy of the operators that map it onto itself.
void atlist1_extencell_atlist2(const krsl_crystallographic_symmetry::space_group_type& group,
                               const atom_list_type& list, atom_list_type& expanded, bool conventional);
// The 8-character label of a pair of atoms ("Fe1 O3  " for Fe1_2 and O3_1).
fstring<8> wrt_lab(std::string_view name1, std::string_view name2);
// pair names the two atoms, in either order.
bool equiv_atm(std::string_view name1, std::string_view name2, std::string_view pair);

// ---- equivalent positions -------------------------------------------------------------------
struct atom_equiv_type {
    std::int32_t mult = 0;
    fstring<2> chem_symbol;
    array1<fstring<20>> labels{"atom_equiv_type::labels"};
    array2<float> x{"atom_equiv_type::x"};  // 3 x mult
};

struct atom_equiv_list_type {
    std::int32_t n_asym = 0;
    array1<atom_equiv_type> atoms{"atom_equiv_list_type::atoms"};
};

// The positions of every atom in the conventional cell (conventional) or in
// the primitive cell into cell_atoms, whose arrays must hold them, and the
// number of positions of each atom into its mult.  print: a listing on unit.
void multi(int unit, bool print, bool conventional, const krsl_crystallographic_symmetry::space_group_type& group,
           atom_list_type& list, atoms_cell_type& cell_atoms);
// The labelled positions of every atom in the conventional cell; a listing
// with the Cartesian coordinates on unit when it is given.
void set_atom_equiv_list(const krsl_crystallographic_symmetry::space_group_type& group, const crystal_cell_type& cell,
                         const atom_list_type& list, atom_equiv_list_type& equiv, std::optional<int> unit = std::nullopt);

// A structural model merged with peaks (rows 1-3 of peaks: the position,
// row 4: a value kept as the occupancy): first the atoms that lie within
// 0.25 angstrom of an image of a peak (the nearest lattice image counted),
// their chemical symbol replaced by the number of the peak; then the other
// atoms; then the peaks that no atom explains, as new atoms Pk_n with the
// site multiplicity of the peak.
void merge_atoms_peaks(const crystal_cell_type& cell, const atom_list_type& list, int n_peaks,
                       krsl_math_general::cmat_view<float> peaks,
                       const krsl_crystallographic_symmetry::space_group_type& group, atom_list_type& merged);

// ---- site-symmetry constraints of second-rank tensors ----------------------------------------
using tensor6 = krsl_text_records::fixed_array1<float, 1, 6>;
using codes6 = krsl_text_records::fixed_array1<int, 1, 6>;

// The constraints that the site symmetry of x puts on a symmetric tensor
// (11, 22, 33, 12, 13, 23): values, codes and multipliers rewritten so that
// the tensor stays invariant; components with a multiplier but no code get
// new codes from last_code upwards.  The site-symmetry operators are given
// as their count and their numbers in the group's list (the identity first),
// or found from the group.  A listing on unit when it is given.
void get_atom_2nd_tensor_ctr(const vec3_sp& x, tensor6& values, const krsl_crystallographic_symmetry::space_group_type& group,
                             int& last_code, codes6& codes, tensor6& multipliers, std::optional<int> order = std::nullopt,
                             std::optional<krsl_math_general::cvec_view<int>> operators = std::nullopt,
                             std::optional<int> unit = std::nullopt);

} // namespace krsl_atom_typedef
