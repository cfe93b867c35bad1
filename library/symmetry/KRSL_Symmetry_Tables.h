// krsl_symmetry_tables: the reference tables of space-group symmetry.
//
//  - the catalogue of 612 space-group settings (number, Hermann-Mauguin and
//    Hall symbols, Laue class, point group, a box holding an asymmetric unit,
//    setting code), allocated and filled by set_spgr_info;
//  - one generator list per space-group type in its standard setting
//    (spg_gen, filled by set_it_gen) and its lookup get_generators;
//  - the constant label tables: crystal systems, point groups, Laue classes,
//    lattice centrings, the 36 rotation matrices of m-3m and 6/mmm and the
//    notations of their point operations (KRSL_Symmetry_Tables_Labels.h);
//  - the Schoenflies symbols and the transformations from the International
//    Tables setting to the settings of the Miller-Love, Kovalev,
//    Bradley-Cracknell and Zak tables of irreducible representations
//    (system_equiv, filled by set_system_equiv);
//  - the special Wyckoff positions of 273 settings, one representative
//    coordinate triplet each (wyckoff_info, filled by set_wyckoff_info).
//
// The run-time tables are allocated on the first call of their set_ routine,
// rewritten whole at every later call, and freed by the matching remove_
// routine.  Rows are numbered from 1; readers scan them in order and the first
// matching row wins, so the row order is part of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"

namespace krsl_symmetry_tables {

// ---- module error pair ---------------------------------------------------------
// Set by get_generators only, which clears the flag when it starts but keeps
// the message of an earlier failure.
inline bool err_symtab = false;
inline krsl_text_records::message_text err_symtab_mess;
// Flag false, message blank.
void init_err_symtab();
// Flag true and the message, cut or padded to its 150 characters (the
// error-pair convention of KRSL_Text_Records_Messages.h).
void set_err_symtab(std::string_view message);

// ---- space-group settings ----------------------------------------------------------

// One tabulated setting.  asym_unit holds lower x, y, z then upper x, y, z of a
// box containing an asymmetric unit, in units of 1/24 of the cell edges.
struct spgr_info_type {
    std::int32_t number = 0;
    krsl_text_records::fstring<12> hm_symbol;
    krsl_text_records::fstring<16> hall_symbol;
    std::int32_t laue_index = 0; // row of laue_class
    std::int32_t pg_index = 0;   // row of point_group
    krsl_text_records::named_fixed_array1<std::int32_t, 1, 6, "asym_unit"> asym_unit;
    krsl_text_records::fstring<5> setting_choice;
};

inline constexpr long num_spgr_info = 612;

// Rows 1 to 612 once set_spgr_info has run; unallocated before.
inline constinit krsl_text_records::array1<spgr_info_type> spgr_info{"spgr_info"};

void set_spgr_info();
void remove_spgr_info();

// ---- standard generator lists ----------------------------------------------------------

// Entry n (1 to 230): columns 1-10 the Hermann-Mauguin symbol, column 11 a
// colon, column 12 a blank, columns 13-120 the generators separated by ";".
inline krsl_text_records::named_fixed_array1<krsl_text_records::fstring<120>, 1, 230, "spg_gen"> spg_gen;
inline bool it_set = false;

void set_it_gen();

// Generators of the standard setting of the group named by spg (its number, or
// its symbol as written in columns 1-10 of spg_gen, case ignored).  genstr
// keeps its length and receives columns 12-120 of the entry (a blank, then
// the list).  err_symtab tells whether an entry was found; a number outside
// 1-230 gives entry 1, an unknown symbol leaves genstr unchanged.
void get_generators(std::string_view spg, krsl_text_records::text_out genstr);

// Laue class (a row of laue_class, on hexagonal axes for the rhombohedral
// groups) of the space-group type with this number; "-1" outside 1-230.
krsl_text_records::fstring<5> get_laue_class(std::int32_t number);

// ---- setting equivalences --------------------------------------------------------------

// Row n: Schoenflies symbol of group n and the maps x' = R x + t, written as
// operator triplets, from its International Tables setting to the settings of
// the Miller-Love (ML), Kovalev (KO), Bradley-Cracknell (BC) and Zak (ZA)
// tables.
struct system_equiv_type {
    krsl_text_records::fstring<6> SC;
    krsl_text_records::fstring<17> ML;
    krsl_text_records::fstring<18> KO;
    krsl_text_records::fstring<32> BC;
    krsl_text_records::fstring<18> ZA;
};

inline constinit krsl_text_records::array1<system_equiv_type> system_equiv{"system_equiv"};

void set_system_equiv();
void remove_system_equiv();

// ---- Wyckoff positions -----------------------------------------------------------------

// One setting: its Hermann-Mauguin symbol as in spgr_info, the number of
// special positions and one representative triplet of each, in Wyckoff-letter
// order (entry 1 = letter a); entries beyond norbit are blank.
struct wyckoff_info_type {
    krsl_text_records::fstring<12> hm;
    std::int32_t norbit = 0;
    krsl_text_records::named_fixed_array1<krsl_text_records::fstring<15>, 1, 26, "orbit"> orbit;
};

inline constexpr long num_wyckoff_info = 273;

inline constinit krsl_text_records::array1<wyckoff_info_type> wyckoff_info{"wyckoff_info"};

void set_wyckoff_info();
void remove_wyckoff_info();
// The rows of the table as the compiler made them, the rows that
// set_wyckoff_info copies into wyckoff_info: read where they are, by a
// search that needs no copy of its own (the orbits of a group as it is
// built), they take no memory of the run.
std::span<const wyckoff_info_type> wyckoff_rows_as_built();

} // namespace krsl_symmetry_tables

#include "symmetry/KRSL_Symmetry_Tables_Labels.h"
