// krsl_molecular_crystals: rigid molecules in crystals.
//
// A molecule is a named group of atoms described in one of four coordinate
// systems, its code in coord_kind:
//   "C" Cartesian x, y, z (angstrom) in the molecule's own orthonormal frame;
//   "F" fractional coordinates of the cell;
//   "S" spherical r, theta (from +z), phi (from +x towards +y) about the
//       origin of the molecular frame, angles in degrees;
//   "Z" Z-matrix: distance to atom N1, bond angle with N1, N2 and torsion
//       angle with N1, N2, N3 (atom_links), in degrees.
// A molecule placed in a crystal (positioned) has its frame origin at the
// fractional position centre and the orientation euler_matrix E: an atom at
// x in the molecular frame sits at f = O E x + c (O the cell's Orth_Cr_cel).
// A molecular crystal is a cell, a space group, free atoms and molecules.
//
// Files: _Records.cpp (records, error pair, Euler matrix), _Read.cpp (text
// blocks MOLE/MOLEX and ATOM), _Coords.cpp (Cartesian, fractional,
// spherical and Z-matrix conversions), _Frames.cpp (connectivity,
// reference atoms and own frame), _Lists.cpp (formulas, atom lists,
// listings).
//
// Conventions.  Single precision, angles in degrees.  Atom references count
// from 1, 0 meaning none.  An operation with an optional output molecule
// resets it first (declared initial state), puts the result there and
// leaves its input unchanged; without it the input is replaced.  Failures go
// through the module pair err_molec / err_molec_mess (150 characters), never
// thrown; the readers and fix_reference clear it on entry, the conversions,
// the connectivity builder and the atom-list operations do not.  The module
// state is shared: one call at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "math/KRSL_Math_3D.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_molecular_crystals {

using krsl_atom_typedef::atom_list_type;
using krsl_atom_typedef::atom_type;
using krsl_crystal_metrics::crystal_cell_type;
using krsl_crystallographic_symmetry::space_group_type;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_sp;
using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::ctext_array_view;
using krsl_text_records::fixed_array1;
using krsl_text_records::fstring;
using krsl_text_records::text_out;

// A text of N zero characters: the texts of a record in its declared state.
template <std::size_t N>
fstring<N> nul_text() {
    fstring<N> t;
    for (std::size_t k = 0; k < N; ++k) t.data()[k] = '\0';
    return t;
}

using vec6_sp = fixed_array1<float, 1, 6>;
using vec6_i = fixed_array1<std::int32_t, 1, 6>;
using vec3_i = fixed_array1<std::int32_t, 1, 3>;
using mat3_i = krsl_text_records::fixed_array2<std::int32_t, 3, 3>;

// A molecule.  The seventeen per-atom arrays (atom_label .. atom_links) are
// all allocated with n_atoms items, or all absent with n_atoms 0.  A default
// record is the declared initial state: numbers zero, logicals false, no
// atoms, texts of zero characters (init_molecule leaves blanks instead).
struct molecule_type {
    fstring<80> mol_name = nul_text<80>();
    std::int32_t n_atoms = 0;
    bool positioned = false;      // centre and angles place it in a crystal
    bool euler_set = false;       // euler_matrix holds the rotation of angles
    bool links_complete = false;  // every atom from the third on refers to earlier atoms only
    fstring<1> angle_kind = nul_text<1>(); // 'E' Euler (alp, bet, gam), 'P' polar (PHI, THE, CHI)
    fstring<1> coord_kind = nul_text<1>(); // 'C', 'F', 'S' or 'Z'
    fstring<3> tls_kind = nul_text<3>();   // by position: 'T', 'L', 'S' given
    vec3_sp centre;
    vec3_sp centre_mult;
    vec3_i centre_code;
    vec3_sp angles;
    vec3_sp angles_mult;
    vec3_i angles_code;
    vec6_sp tls_t;   // T11, T22, T33, T12, T13, T23
    vec6_sp tls_t_mult;
    vec6_i tls_t_code;
    vec6_sp tls_l;   // L11, L22, L33, L12, L13, L23
    vec6_sp tls_l_mult;
    vec6_i tls_l_code;
    mat3_sp tls_s;   // (i, j) = Sij
    mat3_sp tls_s_mult;
    mat3_i tls_s_code;
    mat3_sp euler_matrix;
    array1<fstring<20>> atom_label{"atom_label"};
    array1<fstring<4>> atom_species{"atom_species"};
    array1<std::int32_t> atomic_number{"atomic_number"};
    array2<std::int32_t> spare_pair{"spare_pair"};          // (2, n), kept zero
    array2<float> atom_coords{"atom_coords"};               // (3, n)
    array2<float> atom_coords_mult{"atom_coords_mult"};     // (3, n)
    array2<std::int32_t> atom_coords_code{"atom_coords_code"}; // (3, n)
    array1<float> atom_biso{"atom_biso"};
    array1<float> atom_biso_mult{"atom_biso_mult"};
    array1<std::int32_t> atom_biso_code{"atom_biso_code"};
    array1<float> atom_occ{"atom_occ"};
    array1<float> atom_occ_mult{"atom_occ_mult"};
    array1<std::int32_t> atom_occ_code{"atom_occ_code"};
    array1<std::int32_t> spare_word{"spare_word"};          // kept zero
    array2<std::int32_t> spare_list_1{"spare_list_1"};      // (10, n), kept zero
    array2<std::int32_t> spare_list_2{"spare_list_2"};      // (10, n), kept zero
    array2<std::int32_t> atom_links{"atom_links"};          // (3, n): N1, N2, N3
};

// A molecular crystal: cell, group, free atoms and molecules.
struct molecular_crystal_type {
    std::int32_t n_free_atoms = 0;
    std::int32_t n_molecules = 0;
    std::int32_t spare_int_1 = 0;
    std::int32_t spare_int_2 = 0;
    crystal_cell_type cell;
    space_group_type space_group;
    array1<atom_type> free_atoms{"free_atoms"};
    array1<molecule_type> molecules{"molecules"};
};

// ---- error state -----------------------------------------------------------------------------
inline bool err_molec = false;
inline krsl_text_records::message_text err_molec_mess;
// err_molec false, err_molec_mess blank.
void init_err_molec();
// err_molec true, the message cut or padded to 150 characters.
void set_err_molec(std::string_view message);

// ---- records (_Records.cpp) ------------------------------------------------------------------
// Releases everything and resets (texts blank, numbers zero, flags false);
// a positive count sizes the seventeen per-atom arrays (labels and species
// blank, numbers zero).
void init_molecule(molecule_type& mol, std::optional<int> n_atoms = std::nullopt);
// The declared initial state (texts of zero characters), arrays released.
void reset_molecule(molecule_type& mol);
// Releases and resets the crystal; sizes n_mol empty molecules and n_free
// atoms at the defaults of atom_type.
void init_mol_crys(molecular_crystal_type& mol_crys, std::optional<int> n_free = std::nullopt,
                   std::optional<int> n_mol = std::nullopt);
// Rz(a) Ry(theta) Rz(c): kind exactly 'E' gives a = phi + 90, c = chi - 90
// (Euler angles), any other kind a = phi, c = chi (polar angles).
void set_euler_matrix(char angle_kind, float phi, float theta, float chi, mat3_sp& euler);
// Atom `from` of src copied with all its per-atom components onto atom `to`
// of dst (both sized).
void copy_atom(const molecule_type& src, int from, molecule_type& dst, int to);

// ---- readers (_Read.cpp) ---------------------------------------------------------------------
// One MOLE or MOLEX block from the open text unit lun (from its current
// position).  Clears the error pair first.
void read_molecule_in_file(int lun, molecule_type& mol);
// One MOLE or MOLEX block from lines(n_ini..n_end); n_ini ends on the last
// line taken (see the listing of the block in the module's documentation).
// Clears the error pair first.
void read_molecule_in_var(ctext_array_view lines, int& n_ini, int n_end, molecule_type& mol);
// The ATOM block of free atoms from the open unit lun into atoms(1..n):
// the count line "ATOM n", then n atom lines "label symbol x y z [B [occ]]
// [VARY]" each followed, with VARY, by its multipliers.  Clears the error
// pair first; a negative count is refused; on a failure n is the number of
// atoms stored.
void read_free_atoms(int lun, array1<atom_type>& atoms, int& n);

// ---- coordinate conversions (_Coords.cpp) ----------------------------------------------------
void spherical_to_cartesian(molecule_type& mol, molecule_type* new_mol = nullptr);
void cartesian_to_spherical(molecule_type& mol, molecule_type* new_mol = nullptr);
void fractional_to_cartesian(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol = nullptr);
void cartesian_to_fractional(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol = nullptr);
void fractional_to_spherical(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol = nullptr);
void spherical_to_fractional(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol = nullptr);

// Z-matrix triple (d, a, t) of atom i from its references j, k, n: the
// torsion has the sign of krsl_geometry_calc::angle_dihedral_ijkn, -180 is
// stored as 180; an atom on the line j-k gets the angle 0 or 180 and the
// torsion 0.  False (error pair set, zt unchanged) when ri or rk coincides
// with rj, or when ri is off the line of collinear j, k, n.
bool get_z_from_cartesian(vec3_sp& zt, const vec3_sp& ri, const vec3_sp& rj, const vec3_sp& rk, const vec3_sp& rn);
// The position of atom i from its triple and its references.  False (error
// pair set, ri unchanged) when j and k coincide, or when j, k, n are
// collinear and the bond angle is not 0 or 180.
bool get_cartesian_from_z(const vec3_sp& zt, vec3_sp& ri, const vec3_sp& rj, const vec3_sp& rk, const vec3_sp& rn);
void cartesian_to_zmatrix(molecule_type& mol, molecule_type* new_mol = nullptr, const crystal_cell_type* cell = nullptr,
                          std::optional<float> d_min = std::nullopt, std::optional<float> d_max = std::nullopt);
void zmatrix_to_cartesian(molecule_type& mol, molecule_type* new_mol = nullptr);
void spherical_to_zmatrix(molecule_type& mol, molecule_type* new_mol = nullptr, const crystal_cell_type* cell = nullptr);
void fractional_to_zmatrix(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol = nullptr);
void zmatrix_to_spherical(molecule_type& mol, molecule_type* new_mol = nullptr);
void zmatrix_to_fractional(molecule_type& mol, const crystal_cell_type& cell, molecule_type* new_mol = nullptr);

// ---- connectivity and frames (_Frames.cpp) ---------------------------------------------------
// Bonds d_min <= d <= d_max (defaults 0.6, 3.0; two hydrogens never bond)
// and the three Z-matrix references of every atom into atom_links; atoms
// renumbered first when some atom has no bonded atom of lower number.
void create_connectivity_cartesian(molecule_type& mol, std::optional<float> d_min = std::nullopt,
                                   std::optional<float> d_max = std::nullopt);
// The atoms origin_atom, x_axis_atom, plane_atom (defaults 1, 2, 3) become
// atoms 1, 2, 3, the others keeping their order; with links_complete the
// references are renumbered to match.  Clears the error pair first.
void fix_reference(molecule_type& mol, molecule_type* new_mol = nullptr, std::optional<int> origin_atom = std::nullopt,
                   std::optional<int> x_axis_atom = std::nullopt, std::optional<int> plane_atom = std::nullopt);
// fix_reference, then atom 1 to the origin, atom 2 onto +x and atom 3 into
// the xy plane with y > 0; frame_matrix receives the new axes as columns.
void fix_orient_cartesian(molecule_type& mol, molecule_type* new_mol = nullptr,
                          std::optional<int> origin_atom = std::nullopt, std::optional<int> x_axis_atom = std::nullopt,
                          std::optional<int> plane_atom = std::nullopt, mat3_sp* frame_matrix = nullptr);

// ---- formulas, atom lists, listings (_Lists.cpp) ---------------------------------------------
// Empirical formulas in the order of the atomic numbers ("O3Fe1"), cut to
// the length of formula; the formula weight when asked.
void empiric_formula_fatom(const atom_list_type& atoms, text_out formula, float* weight = nullptr);
void empiric_formula_molcrys(const molecular_crystal_type& mol_crys, text_out formula, float* weight = nullptr);
void empiric_formula_molec(const molecule_type& mol, text_out formula, float* weight = nullptr);
// The molecule as an atom list in the coordinates of the first character of
// code ("C", "F", "S", "Z"; default "F").  Does not clear the error pair.
void molec_to_atomlist(const molecule_type& mol, atom_list_type& list, std::optional<std::string_view> code = std::nullopt,
                       const crystal_cell_type* cell = nullptr);
// The free atoms and the atoms of every placed molecule, in fractional
// coordinates.  Does not clear the error pair.
void molcrys_to_atomlist(const molecular_crystal_type& mol_crys, atom_list_type& list);
void write_molecular_crystal(const molecular_crystal_type& mol_crys, std::optional<int> unit = std::nullopt);
void write_molecule(const molecule_type& mol, std::optional<int> unit = std::nullopt);
// Atoms 1..n of atoms.
void write_free_atoms(const array1<atom_type>& atoms, int n, std::optional<int> unit = std::nullopt);

} // namespace krsl_molecular_crystals
