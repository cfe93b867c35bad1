// krsl_bvs_energy_calc: bond-valence sums of a structure.
//
//  - the record atoms_conf_list_type (atoms, species, radii, tolerance) and
//    its species list built from the atoms (species_on_list), with the
//    softness-sensitive covalent radii of the ion table;
//  - the pair tables of the record's species (set_table_d0_b) from the
//    bond-valence sets of krsl_bvspar, completed or overridden by user lines
//    (complete_table);
//  - the bond-valence sums, polyhedral distortions and global instability
//    indices of the neighbours recorded by the last distance search
//    (krsl_geometry_calc::coord_info), with their listing and summary file
//    (calc_bvs), and two silent cost functions (cost_bvs,
//    cost_bvs_coulombrep).
//
// The bond valence of a bond of length d is s = exp((d0 - d)/b) (Brown and
// Altermatt, Acta Cryst. B41 (1985) 244), weighted by the relative
// occupation of the neighbour.  The global instability index follows
// Salinas-Sanchez et al., J. Solid State Chem. 100 (1992) 201.
//
// Failures are reported through the module's error pair (err_conf,
// err_conf_mess); nothing is thrown.  One call at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "bond_valence/KRSL_BVSpar.h"
#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "math/KRSL_Math_3D.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_bvs_energy_calc {

using krsl_atom_typedef::atom_list_type;
using krsl_atom_typedef::atom_type;
using krsl_crystal_metrics::crystal_cell_type;
using krsl_crystallographic_symmetry::space_group_type;
using krsl_math_3d::mat3_sp;
using krsl_text_records::array1;
using krsl_text_records::ctext_array_view;
using krsl_text_records::fstring;
using krsl_text_records::text_out;

inline constexpr int max_species = 50;

// ---- error pair -----------------------------------------------------------------------------
inline constexpr std::size_t err_conf_mess_length = 150;
inline bool err_conf = false;
inline constinit fstring<err_conf_mess_length> err_conf_mess;
void init_err_conf();
// Sets the error pair with the message.
void set_err_conf(std::string_view message);

// ---- the record ---------------------------------------------------------------------------------
// Species: cations in ascending text order, then anions likewise.  Per atom,
// ind(1) is its species index (0: none) and free_values(1), (2) its
// relative (chemical) occupation and deviation, set by species_on_list.
struct atoms_conf_list_type {
    std::int32_t natoms = 0;
    std::int32_t n_species = 0;
    std::int32_t n_anions = 0;
    std::int32_t n_cations = 0;
    float tol = 20.0f;            // percent over the sum of the two radii
    float n_atoms_ucell = 0.0f;   // occupation-weighted atoms in the cell
    array1<fstring<4>> species{"species"};
    array1<float> radius{"radius"};
    array1<atom_type> atom{"atom"};
};

// natoms = n, counts 0, tol 20; the atom array is allocated for n atoms
// (again when it holds fewer) and atoms 1..n reset to their defaults.
void allocate_atoms_conf_list(int n, atoms_conf_list_type& a);
// Frees the atoms; the counts become 0.
void deallocate_atoms_conf_list(atoms_conf_list_type& a);

// The species key of a chemical symbol and charge: upper-case symbol, sign
// and the digit of the nearest integer charge (halves away from zero),
// without blanks ("FE+3", "O-2").  False when the integer charge is 0 or
// outside -9..9 (no key).
bool species_key(std::string_view chem_symbol, float charge, fstring<4>& key);

// Species, radii and relative occupations of the record's atoms.  gen_mult:
// the multiplicity of the general position (occupations in the library's
// convention occ = chemical occupation x mult / gen_mult become chemical
// occupations); tol replaces the record's tolerance; covalent selects
// covalent radii, soft (when true, with covalent) the softness-sensitive
// ones of the ion table.  Clears the error pair first.
void species_on_list(atoms_conf_list_type& a, std::optional<int> gen_mult = std::nullopt,
                     std::optional<float> tol = std::nullopt, bool covalent = false,
                     std::optional<bool> soft = std::nullopt);

// Softness-sensitive covalent radius of a species of the ion table; the
// element's covalent radius when the table has none.
void get_soft_covalent_radius(std::string_view nam, float& radius);

// ---- pair tables ----------------------------------------------------------------------------------
// table_d0, table_b, table_ref of krsl_bvspar for the record's species, from
// bvs_table (sbvs_table first with soft), then the user lines (n_user_pars
// of user_pars: cation, anion, d0 and optionally b), which win over the
// tables.  A cation-anion pair that neither gives is an error.  Clears the
// error pair first.
void set_table_d0_b(const atoms_conf_list_type& a, std::optional<int> n_user_pars = std::nullopt,
                    ctext_array_view user_pars = {}, bool soft = false);
// Applies the user lines to the pair tables (reference 0).
void complete_table(const atoms_conf_list_type& a, int n_user_pars, ctext_array_view user_pars);

// ---- sums ---------------------------------------------------------------------------------------
// s = exp((d0 - d)/b0) and its deviation s sd / b0.
void bond_valence(float d0, float b0, float d, float sd, float& s, float& ss);

// The bond-valence report on lun and the summary file (filecode + "_sum.bvs",
// or "summary.bvs"); gii_line receives the GII(c) line.  Clears the error
// pair first.
void calc_bvs(const atoms_conf_list_type& a, int lun, std::optional<int> n_user_pars = std::nullopt,
              ctext_array_view user_pars = {}, std::optional<std::string_view> filecode = std::nullopt,
              text_out gii_line = nullptr);

// Instability index (100 x mean |BVS - |q|| per atom of the cell, or its rms
// form) and the like-charge penalty; free_values(3) of each atom gets its
// effective coordination.  Atoms with free_values(5) > 0.01 are left out.
// Both cost functions clear the error pair first; a record with no atoms in
// the cell (n_atoms_ucell 0) sets it and leaves gii at 0, the penalty and the
// coordinations computed.
void cost_bvs(atoms_conf_list_type& a, float& gii, float* erep = nullptr, bool rms_form = false);
// The same index over every atom, with a repulsion term that adds q_i q_k / d
// to the like-charge penalty and normalises it.
void cost_bvs_coulombrep(atoms_conf_list_type& a, float& gii, float& erep);

// ---- formal charges ---------------------------------------------------------------------------
inline constexpr std::size_t err_char_mess_length = 150;
inline bool err_char = false;
inline constinit fstring<err_char_mess_length> err_char_mess;
inline bool warn_char = false;
inline constinit fstring<err_char_mess_length> warn_char_mess;
// The most combinations of oxidation states examined (the product of the
// numbers of states of the elements); beyond it set_formal_charges fails.
inline constexpr long long max_charge_combinations = 1000000;

// The formal charge of every atom of the list: roles (cation or anion) from
// the first neighbours and the electronegativities, then the neutral
// combinations of oxidation states ranked by their distance from the common
// states and their Ewald energy; the mean charge of the equivalent best
// solutions, a non-integer (mixed) valence of a transition or rare-earth
// element when no integer combination is neutral.  tolerance (0.01 when
// absent) is the position tolerance during the call; the report goes to unit
// (6 when absent).  The atoms get their normalised chemical symbols, Z and
// charges.  Failures: err_char with err_char_mess, charges unchanged.
void set_formal_charges(const space_group_type& spg, const crystal_cell_type& cell, atom_list_type& atoms,
                        std::optional<float> tolerance = std::nullopt, std::optional<int> unit = std::nullopt);

// The Ewald energy in eV per atom of the charges of the record's atoms
// (nat, xyz, charge) in the lattice whose columns are the cell vectors
// (Cartesian, A) of volume volume.  0 for no atom or no volume.
void ewald(const mat3_sp& lattice, float volume, const krsl_atom_typedef::atoms_cell_type& ac, double& energy);

// ---- bond-valence energy landscape ------------------------------------------------------------------
// The Morse pair tables of the record's species (table_avcoor, table_rzero,
// table_rcutoff, table_dzero, table_rmin, table_alpha, table_ref): from the
// energy-landscape set (anion O-2), or with soft from the softness-sensitive
// set and the ion table (the anion's own row as partner); then the first
// n_user_pars lines of user_pars (cation, anion, Nc, R0, cut-off, D0, Rmin,
// alpha), which win.  In soft mode a pair without tabulated R0, b takes
// them from the first of the first n_user_bvs lines that holds both symbols
// as words (R0, b, Nc after the anion).  Does not clear err_conf.
void set_table_bvel_params(const atoms_conf_list_type& a, std::optional<int> n_user_pars = std::nullopt,
                           ctext_array_view user_pars = {}, std::optional<bool> soft = std::nullopt,
                           std::optional<int> n_user_bvs = std::nullopt);
// Lines 1..n (eight words or more) into the allocated tables (reference 0).
void complete_table_bvel(const atoms_conf_list_type& a, int n, ctext_array_view lines);
// The energy in eV of the test species atname (first four characters) at
// the fractional point (x, y, z) in the framework of the other atoms, within
// cutoff (A).  A species without principal quantum number in the ion table
// is refused.  ene is written only when computed; err_conf is not cleared.
void calc_site_ene(const atoms_conf_list_type& a, const space_group_type& spg, const crystal_cell_type& cell, float x,
                   float y, float z, std::string_view atname, float cutoff, float& ene);
// That energy on the grid ndimx x ndimy x ndimz (point (i, j, k) at (i/ndimx,
// j/ndimy, k/ndimz)): the grid file file_code + "_bvel.pgrid", with outp the
// text map file_code + ".map" (outp true: the grid as DENSITY_MAP, false:
// one line per point with its count of terms); with delta, volume, emin and
// npix the lowest energy, the points within delta of it and their volume;
// grid receives the energies.  A file that cannot be written sets err_conf.
void calc_map_bvel(const atoms_conf_list_type& a, const space_group_type& spg, const crystal_cell_type& cell,
                   std::string_view file_code, int ndimx, int ndimy, int ndimz, std::string_view atname, float cutoff,
                   std::optional<float> delta = std::nullopt, float* volume = nullptr, float* emin = nullptr,
                   int* npix = nullptr, std::optional<bool> outp = std::nullopt,
                   krsl_text_records::array3<float>* grid = nullptr);
// The bond-valence sum of the test species on the grid (pair tables of
// set_table_d0_b): file_code + ".map" and file_code + "_bvs.pgrid".  Without
// delta the map holds every sum and the map file lists the favourable
// positions (mismatch below 0.15, 0.8 A apart, at most ndimx); with delta
// only the points within delta of the valence and free of like-charge
// overlap, whose volume goes to volume.  A file that cannot be written sets
// err_conf.
void calc_map_bvs(const atoms_conf_list_type& a, const space_group_type& spg, const crystal_cell_type& cell,
                  std::string_view file_code, int ndimx, int ndimy, int ndimz, std::string_view atname, float cutoff,
                  std::optional<float> delta = std::nullopt, float* volume = nullptr);

}  // namespace krsl_bvs_energy_calc
