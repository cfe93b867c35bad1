// krsl_bvspar: bond-valence reference data.
//
//  - species keys ("FE+3", "O-2"): their comparison and the search of a
//    table by key;
//  - the anion lists bvs_anions (the 14 columns of the bond-valence and
//    softness-sensitive sets) and bvel_anions (the one anion of the
//    energy-landscape set) with their ionic radii, and the 37 reference
//    texts that every tabulated value names by its number;
//  - the three parameter sets, built on demand by their set_ routines and
//    freed by their deallocate_ routines: bvs_table (d0, b of s =
//    exp((d0 - d)/b), 247 cation species), sbvs_table (softness-sensitive
//    d0, b with coordination number and cut-off, 168 species) and
//    bvel_table (energy-landscape Morse parameters against oxide, 132
//    species);
//  - the ion property table ap_table (183 species);
//  - the per-structure pair tables written by krsl_bvs_energy_calc.
//
// The constant data are generated (KRSL_BVSpar_Data_*.cpp, by
// tools/gen_bvspar_tables.py from tools/bvspar_tables.csv): only cells with a
// source at hand are filled; every other cell is empty (bvs: d0 0, b 0.37,
// reference 0; sbvs: all zero; bvel: a row of zeros).  Readers must treat an
// empty cell as missing (cell_filled).
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in KRSL_BVSpar_Variables.cpp.

#include <cstdint>
#include <optional>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"

namespace krsl_bvspar {

using krsl_text_records::array1;
using krsl_text_records::array2;
using krsl_text_records::fixed_array1;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;

inline constexpr int n_bvs_anions = 14;
inline constexpr int n_bvel_anions = 1;
inline constexpr int bvs_rows = 247;
inline constexpr int sbvs_rows = 168;
inline constexpr int bvel_rows = 132;
inline constexpr int ap_rows = 183;

// ---- species keys ------------------------------------------------------------------------------

// Two keys are equal when they agree character by character after the
// shorter has been filled with blanks: trailing blanks never matter, letters
// are compared as stored.
bool same_key(std::string_view a, std::string_view b);

// ---- anion lists and references ------------------------------------------------------------------

inline constexpr fixed_array1<fstring<4>, 1, n_bvs_anions> bvs_anions{
    "O-2", "F-1", "CL-1", "BR-1", "I-1", "S-2", "SE-2", "TE-2", "N-3", "P-3", "AS-3", "H-1", "O-1", "SE-1"};
inline constexpr fixed_array1<float, 1, n_bvs_anions> bvs_anions_rion{
    1.40f, 1.19f, 1.67f, 1.95f, 2.16f, 1.84f, 1.98f, 2.21f, 1.71f, 2.12f, 2.22f, 2.08f, 1.35f, 1.80f};
inline constexpr fixed_array1<fstring<4>, 1, n_bvel_anions> bvel_anions{"O-2"};
inline constexpr fixed_array1<float, 1, n_bvel_anions> bvel_anions_rion{1.40f};

// Position of an anion key in bvs_anions (first equal key), 0 when absent.
int bvs_anion_index(std::string_view key);

// Text n of the references table, n = 0 .. 36 (0: values given by the user).
extern const fixed_array1<fstring<80>, 0, 36> references;

// ---- parameter sets ------------------------------------------------------------------------------

struct bvs_par_type {
    fstring<4> symb;
    named_fixed_array1<float, 1, n_bvs_anions, "d0"> d0;
    named_fixed_array1<float, 1, n_bvs_anions, "b_par"> b_par;
    named_fixed_array1<std::int32_t, 1, n_bvs_anions, "refnum"> refnum;
};

struct sbvs_par_type {
    fstring<4> symb;
    named_fixed_array1<float, 1, n_bvs_anions, "d0"> d0;
    named_fixed_array1<float, 1, n_bvs_anions, "b_par"> b_par;
    named_fixed_array1<float, 1, n_bvs_anions, "cn"> cn;
    named_fixed_array1<float, 1, n_bvs_anions, "ctoff"> ctoff;
    named_fixed_array1<std::int32_t, 1, n_bvs_anions, "refnum"> refnum;
};

struct bvel_par_type {
    fstring<5> symb;
    named_fixed_array1<float, 1, n_bvel_anions, "avcoor"> avcoor;
    named_fixed_array1<float, 1, n_bvel_anions, "rzero"> rzero;
    named_fixed_array1<float, 1, n_bvel_anions, "rcutoff"> rcutoff;
    named_fixed_array1<float, 1, n_bvel_anions, "dzero"> dzero;
    named_fixed_array1<float, 1, n_bvel_anions, "rmin"> rmin;
    named_fixed_array1<float, 1, n_bvel_anions, "alpha"> alpha;
    named_fixed_array1<std::int32_t, 1, n_bvel_anions, "refnum"> refnum;
};

extern constinit array1<bvs_par_type> bvs_table;
extern constinit array1<sbvs_par_type> sbvs_table;
extern constinit array1<bvel_par_type> bvel_table;

// Allocate the table (rows from 1) when it is not allocated, then write every
// row from the constant data; a table already allocated keeps its storage.
void set_bvs_table();
void set_sbvs_table();
void set_bvel_table();
// Free the table when allocated; nothing otherwise.
void deallocate_bvs_table();
void deallocate_sbvs_table();
void deallocate_bvel_table();

// First row (1 ..) of the allocated table whose key equals key; 0 when none.
int find_bvs_row(std::string_view key);
int find_sbvs_row(std::string_view key);
int find_bvel_row(std::string_view key);

// A cell with parameters: bvs and sbvs need d0 > 0 and b > 0, bvel a
// positive well (dzero, rmin and alpha all > 0).
bool cell_filled(const bvs_par_type& row, int col);
bool cell_filled(const sbvs_par_type& row, int col);
bool cell_filled(const bvel_par_type& row, int col);

// ---- ion property table --------------------------------------------------------------------------

struct atomic_properties_type {
    std::int32_t atomic_number = 0;
    fstring<4> symb;
    std::int32_t oxidation_state = 0;
    std::int32_t default_oxidation_state = 0;
    float atomic_mass = 0.0f;
    std::int32_t principal_quantum_number = 0;
    std::int32_t group = 0;
    std::int32_t block = 0;
    float soft_covalent_radius = 0.0f;
    float softness = 0.0f;
};

extern constinit array1<atomic_properties_type> ap_table;

void set_atomic_properties();
void deallocate_ap_table();
// First row of the allocated ion table whose symbol equals key; 0 when none.
int find_ap_row(std::string_view key);

// ---- pair tables of one structure (written by krsl_bvs_energy_calc) ---------------------------

extern constinit array2<float> table_d0;
extern constinit array2<float> table_b;
extern constinit array2<std::int32_t> table_ref;
extern constinit array2<float> table_avcoor;
extern constinit array2<float> table_rzero;
extern constinit array2<float> table_rcutoff;
extern constinit array2<float> table_dzero;
extern constinit array2<float> table_rmin;
extern constinit array2<float> table_alpha;

// ---- element tables: oxidation states and electronegativities ---------------------------------
// Columns by atomic number 1 .. 108.  A column lists the element's states
// from row 1, then zeros (0 is never a state); a column of zeros is an
// element without entry.  paulingx(Z): Pauling electronegativity, 0 where
// none is known.  Each set_ routine allocates its table when needed and
// writes all of it; nothing frees them.
inline constexpr int n_elements_states = 108;
inline constexpr int n_oxstates = 11;
inline constexpr int n_common_oxstates = 8;
extern constinit array2<std::int32_t> oxstates_table;        // (11, 108)
extern constinit array2<std::int32_t> common_oxstates_table; // (8, 108)
extern constinit array1<double> paulingx;                    // (108)
void set_oxidation_states_table();
void set_common_oxidation_states_table();
void set_pauling_electronegativity();

}  // namespace krsl_bvspar
