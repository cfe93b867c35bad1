// krsl_magnetic_groups: the database of the 1651 magnetic space groups
// (Shubnikov groups) in the Belov-Neronova-Smirnova (BNS) and
// Opechowski-Guccione (OG) settings.
//
// The groups are those of the tables of Stokes and Campbell (after Litvin,
// Acta Cryst. A57 (2001) 729, and Bradley and Cracknell, 1972), numbered 1 to
// 1651 in the order of their BNS numbers.  A group is one index g across the
// module's tables: its labels and symbols, its magnetic type, its operators,
// lattice vectors and Wyckoff sites in the BNS setting and, for a group of
// type 4, in the OG setting too, with the transformation between the two.
// Operators name their rotation by a number into one of two tables of point
// operators: the hexagonal table (24 entries) for the trigonal and hexagonal
// groups 1231 to 1502, the other table (48 entries) for every other group.
//
// Storage.  The database keeps each group by its own counts: the operators,
// lattice vectors, sites and positions of every group and setting lie one
// after the other in pools sized by what was read (about 10 MB for the
// whole file), and each group records where its entries start and how many
// it has.  The accessors take the indices of the database's tables in their
// order, the group last (ops_bns_point_op(j, g), wyckoff_bns_xyz(k, w, g)),
// and refuse an index beyond the group's own count: such an access ends the
// program with a message, as every checked array does.
//
// Counts of one setting and of the group.  Each setting of a group keeps its
// own counts (setting_block).  The accessors of the shared counts
// (ops_count, wyckoff_site_count, wyckoff_pos_count, wyckoff_mult,
// wyckoff_label) give, for a group of type 4, the values of its OG setting,
// the values the database's format stores last; in every group of the
// shipped file the two settings have the same counts.
//
// Loading.  read_magnetic_data reads the text file magnetic_data.txt in the
// Databases folder of the folder that the environment variable QUELMARK
// names; read_magnetic_binary reads its stream copy magnetic_data.bin in the
// working folder.  A read fills a new database and puts it in place only
// when the whole file has been read and checked; database_loaded is true
// exactly while a complete database is in place.  read_magnetic_data loads
// the file once per process: once a database is in place it returns at once,
// so that every user calls it on first use and tests database_loaded (or
// err_magg) after the call.  deallocate_database frees the database; the next
// read_magnetic_data reads the file again.  A read that fails leaves the
// database in place as it was (none, or the complete one of an earlier read)
// and says why in err_magg_mess.
//
// Failures are reported through the error pair err_magg / err_magg_mess (256
// characters), cleared by each public operation that can fail when it starts.
// Messages about a place in a file name the file and the line (the byte for
// the stream file).  Single-threaded: the database and the error pair are
// module state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "math/KRSL_Math_3D.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_magnetic_groups {

using krsl_math_3d::mat3_i;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_i;
using krsl_math_3d::vec3_sp;
using krsl_text_records::array1;
using krsl_text_records::fixed_array1;
using krsl_text_records::fstring;
using krsl_text_records::named_fixed_array1;
using krsl_text_records::named_fixed_array2;

// ---- bounds of the database --------------------------------------------------------------
inline constexpr int num_magnetic_groups = 1651;
inline constexpr int num_point_ops = 48;       // the non-hexagonal point operators
inline constexpr int num_hex_point_ops = 24;   // the hexagonal point operators
inline constexpr int max_group_ops = 96;       // operators of one group in one setting
inline constexpr int max_lattice_vectors = 6;  // lattice vectors of one group in one setting
inline constexpr int max_wyckoff_sites = 27;   // Wyckoff sites of one group
inline constexpr int max_site_positions = 96;  // positions of one Wyckoff site

// The crystal systems by group number: system s (1 triclinic, 2 monoclinic,
// 3 orthorhombic, 4 tetragonal, 5 trigonal, 6 hexagonal, 7 cubic) holds the
// groups first_group_of_system(s) to first_group_of_system(s + 1) - 1.
inline constexpr named_fixed_array1<int, 1, 8, "first_group_of_system"> first_group_of_system = {
    1, 8, 99, 661, 1231, 1339, 1503, 1652};
inline constexpr named_fixed_array1<fstring<12>, 1, 7, "crystal_system_name"> crystal_system_name = {
    "Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal", "Trigonal", "Hexagonal", "Cubic"};
// The crystal system 1..7 of group g; 0 outside 1..1651.
int magnetic_crystal_system(int g);
// The operators of group g name the hexagonal table (trigonal and hexagonal groups).
constexpr bool uses_hexagonal_table(int g) { return g >= 1231 && g <= 1502; }

// ---- records of the database ----------------------------------------------------------------

// A point operator of one of the two tables.  table_number is the number of
// the same rotation in the point-operation tables of the symmetry module
// (krsl_symmetry_tables::litvin_point_op, litvin_point_op_hex), whose
// numbering the Seitz symbols of krsl_crystallographic_symmetry take; the
// database numbers its operators in an order of its own.
struct msg_point_op_type {
    fstring<8> label;
    fstring<10> xyz;
    named_fixed_array2<int, 3, 3, "point_op_matrix"> matrix;
    int table_number = 0;
};

// An operator {R|t} of a group: R = point operator point_op of the group's
// table, t = trans / trans_denom, timeinv -1 when combined with time reversal.
struct msg_operator_type {
    int point_op = 0;
    named_fixed_array1<int, 1, 3, "ops_trans"> trans;
    int trans_denom = 1;
    int timeinv = 1;
};

// A lattice vector vector / denom.
struct msg_lattice_vector_type {
    named_fixed_array1<int, 1, 3, "lattice_vector"> vector;
    int denom = 1;
};

// A position of a Wyckoff site: xyz (x, y, z) + fract / fract_denom, with the
// matrix mag acting on the magnetic moment.
struct msg_wyckoff_position_type {
    named_fixed_array1<int, 1, 3, "wyckoff_fract"> fract;
    int fract_denom = 1;
    named_fixed_array2<int, 3, 3, "wyckoff_xyz"> xyz;
    named_fixed_array2<int, 3, 3, "wyckoff_mag"> mag;
};

// A Wyckoff site: its positions are first_position + 1 .. first_position +
// pos_count of the position pool.
struct msg_wyckoff_site_type {
    int pos_count = 0;
    int mult = 0;
    fstring<1> label;
    long first_position = 0;
};

// One setting of a group: its entries in the pools start after the first_
// index and number the _count.
struct msg_setting_block_type {
    long first_operator = 0;
    int operator_count = 0;
    long first_lattice_vector = 0;
    int lattice_vector_count = 0;
    long first_site = 0;
    int site_count = 0;
};

enum class msg_setting { bns, og };

// One group.  The OG block is empty (no operators, vectors or sites) for
// groups of types 1 to 3, whose BNS entries describe both settings.
struct msg_group_type {
    named_fixed_array1<int, 1, 2, "nlabelparts_bns"> nlabelparts_bns;
    fstring<12> nlabel_bns;
    fstring<14> spacegroup_label_bns;
    named_fixed_array1<int, 1, 3, "nlabelparts_og"> nlabelparts_og;
    fstring<12> nlabel_og;
    fstring<14> spacegroup_label_og;
    fstring<27> spacegroup_label_unified;
    int magtype = 0;
    named_fixed_array2<int, 3, 3, "bnsog_point_op"> bnsog_point_op;  // type 4 only
    named_fixed_array1<int, 1, 3, "bnsog_origin"> bnsog_origin;      // type 4 only
    int bnsog_origin_denom = 1;                                       // type 4 only
    msg_setting_block_type bns;
    msg_setting_block_type og;
};

// A whole database: the two point-operator tables, the groups and the pools
// their settings point into.
struct magnetic_database_type {
    named_fixed_array1<msg_point_op_type, 1, num_point_ops, "point_op"> point_ops;
    named_fixed_array1<msg_point_op_type, 1, num_hex_point_ops, "point_op_hex"> hex_point_ops;
    array1<msg_group_type> groups{"magnetic_groups"};
    array1<msg_operator_type> operators{"magnetic_group_operators"};
    array1<msg_lattice_vector_type> lattice_vectors{"magnetic_group_lattice_vectors"};
    array1<msg_wyckoff_site_type> sites{"magnetic_group_wyckoff_sites"};
    array1<msg_wyckoff_position_type> positions{"magnetic_group_wyckoff_positions"};
};

// The same entries up to every count, the unified symbols compared only when
// with_unified is true (the stream file does not carry them).
bool same_database(const magnetic_database_type& a, const magnetic_database_type& b, bool with_unified = true);

// ---- module state ---------------------------------------------------------------------------
inline bool database_loaded = false;     // a complete database is in place
inline magnetic_database_type magnetic_database;
inline bool err_magg = false;
inline fstring<256> err_magg_mess;
inline int current_group = 1;            // kept for the programs; the library never reads it
inline bool mcif = false;                // the listing writes Wyckoff positions in the magnetic-CIF form

void init_err_magg();
void set_err_magg(std::string_view message);

// ---- loading and freeing ----------------------------------------------------------------------
// Loads $QUELMARK/Databases/magnetic_data.txt when no database is in place
// (returns at once, err_magg false, when one is).  Clears the error pair;
// sets it when the variable is not set, the file cannot be opened, or a
// record is missing, malformed or out of the database's bounds.
void read_magnetic_data();
// Frees the database; database_loaded becomes false.  Nothing happens when
// none is in place.
void deallocate_database();
// Writes the database in place to magnetic_data.bin in the working folder
// (replaced when it exists).  Clears the error pair; sets it when no
// database is in place or the file cannot be written.
void write_magnetic_binary();
// Reads magnetic_data.bin of the working folder and puts the database in
// place (whether or not one was); the unified symbols, which the file does
// not carry, are those of the database in place before, blank without one.
// Clears the error pair; sets it when the file is missing, ends early or
// holds a count or number out of the database's bounds.
void read_magnetic_binary();

// ---- the group of a name ----------------------------------------------------------------------
// The group whose BNS number label ("15.89"), OG number label, BNS, OG or
// unified symbol is the text (exact, trailing blanks ignored; the first
// group in the order of the numbers whose label or symbol matches), or
// whose sequential number the text is ("1231"); 0 when none is or no
// database is in place.
int find_magnetic_group(std::string_view name);

// ---- accessors (the database in place; g = 1..1651) ------------------------------------------
const msg_group_type& group_entry(int g);
const msg_setting_block_type& setting_block(msg_setting s, int g);
// Operator j, lattice vector j, site w and position k of site w of a setting.
const msg_operator_type& group_operator(msg_setting s, int j, int g);
const msg_lattice_vector_type& group_lattice_vector(msg_setting s, int j, int g);
const msg_wyckoff_site_type& group_wyckoff_site(msg_setting s, int w, int g);
const msg_wyckoff_position_type& group_wyckoff_position(msg_setting s, int k, int w, int g);
// The point operator of the group's table that operator j of a setting names.
const msg_point_op_type& group_operator_rotation(msg_setting s, int j, int g);

// The database's own names.
inline const fstring<8>& point_op_label(int i) { return magnetic_database.point_ops(i).label; }
inline const fstring<10>& point_op_xyz(int i) { return magnetic_database.point_ops(i).xyz; }
inline const mat3_i& point_op_matrix(int i) { return magnetic_database.point_ops(i).matrix; }
inline const fstring<8>& point_op_hex_label(int i) { return magnetic_database.hex_point_ops(i).label; }
inline const fstring<10>& point_op_hex_xyz(int i) { return magnetic_database.hex_point_ops(i).xyz; }
inline const mat3_i& point_op_hex_matrix(int i) { return magnetic_database.hex_point_ops(i).matrix; }

inline const fstring<12>& nlabel_bns(int g) { return group_entry(g).nlabel_bns; }
inline const fixed_array1<int, 1, 2>& nlabelparts_bns(int g) { return group_entry(g).nlabelparts_bns; }
inline const fstring<14>& spacegroup_label_bns(int g) { return group_entry(g).spacegroup_label_bns; }
inline const fstring<12>& nlabel_og(int g) { return group_entry(g).nlabel_og; }
inline const fixed_array1<int, 1, 3>& nlabelparts_og(int g) { return group_entry(g).nlabelparts_og; }
inline const fstring<14>& spacegroup_label_og(int g) { return group_entry(g).spacegroup_label_og; }
inline const fstring<27>& spacegroup_label_unified(int g) { return group_entry(g).spacegroup_label_unified; }
inline int magtype(int g) { return group_entry(g).magtype; }
inline const mat3_i& bnsog_point_op(int g) { return group_entry(g).bnsog_point_op; }
inline const vec3_i& bnsog_origin(int g) { return group_entry(g).bnsog_origin; }
inline int bnsog_origin_denom(int g) { return group_entry(g).bnsog_origin_denom; }

// The counts shared by the two settings (those of the OG setting for type 4).
int ops_count(int g);
int wyckoff_site_count(int g);
int wyckoff_pos_count(int w, int g);
int wyckoff_mult(int w, int g);
const fstring<1>& wyckoff_label(int w, int g);

inline int ops_bns_point_op(int j, int g) { return group_operator(msg_setting::bns, j, g).point_op; }
inline const vec3_i& ops_bns_trans(int j, int g) { return group_operator(msg_setting::bns, j, g).trans; }
inline int ops_bns_trans_denom(int j, int g) { return group_operator(msg_setting::bns, j, g).trans_denom; }
inline int ops_bns_timeinv(int j, int g) { return group_operator(msg_setting::bns, j, g).timeinv; }
inline int ops_og_point_op(int j, int g) { return group_operator(msg_setting::og, j, g).point_op; }
inline const vec3_i& ops_og_trans(int j, int g) { return group_operator(msg_setting::og, j, g).trans; }
inline int ops_og_trans_denom(int j, int g) { return group_operator(msg_setting::og, j, g).trans_denom; }
inline int ops_og_timeinv(int j, int g) { return group_operator(msg_setting::og, j, g).timeinv; }

inline int lattice_bns_vectors_count(int g) { return setting_block(msg_setting::bns, g).lattice_vector_count; }
inline const vec3_i& lattice_bns_vectors(int j, int g) { return group_lattice_vector(msg_setting::bns, j, g).vector; }
inline int lattice_bns_vectors_denom(int j, int g) { return group_lattice_vector(msg_setting::bns, j, g).denom; }
inline int lattice_og_vectors_count(int g) { return setting_block(msg_setting::og, g).lattice_vector_count; }
inline const vec3_i& lattice_og_vectors(int j, int g) { return group_lattice_vector(msg_setting::og, j, g).vector; }
inline int lattice_og_vectors_denom(int j, int g) { return group_lattice_vector(msg_setting::og, j, g).denom; }

inline const vec3_i& wyckoff_bns_fract(int k, int w, int g) {
    return group_wyckoff_position(msg_setting::bns, k, w, g).fract;
}
inline int wyckoff_bns_fract_denom(int k, int w, int g) {
    return group_wyckoff_position(msg_setting::bns, k, w, g).fract_denom;
}
inline const mat3_i& wyckoff_bns_xyz(int k, int w, int g) { return group_wyckoff_position(msg_setting::bns, k, w, g).xyz; }
inline const mat3_i& wyckoff_bns_mag(int k, int w, int g) { return group_wyckoff_position(msg_setting::bns, k, w, g).mag; }
inline const vec3_i& wyckoff_og_fract(int k, int w, int g) {
    return group_wyckoff_position(msg_setting::og, k, w, g).fract;
}
inline int wyckoff_og_fract_denom(int k, int w, int g) {
    return group_wyckoff_position(msg_setting::og, k, w, g).fract_denom;
}
inline const mat3_i& wyckoff_og_xyz(int k, int w, int g) { return group_wyckoff_position(msg_setting::og, k, w, g).xyz; }
inline const mat3_i& wyckoff_og_mag(int k, int w, int g) { return group_wyckoff_position(msg_setting::og, k, w, g).mag; }

// ---- listing and dumps of one group ------------------------------------------------------------
// The listing of group num: header, operators as Seitz symbols, lattice
// translations and Wyckoff positions as Shubnikov symbols, in the BNS
// description and for type 4 also in the OG one.  lun absent: standard
// output, the compact layout (translations four and positions three to a
// line).  With trn (row i: the i-th new basis vector on the standard basis)
// and orig both given, the Wyckoff positions in that setting (direct false:
// trn and orig lead from the new setting to the standard one).  setting
// ("BNS" or "OG", exact) chooses the Wyckoff positions of a group of type 4.
// The Seitz symbols of groups 1231 to 1502 take the hexagonal labels.  Clears
// the error pair; sets it, writing nothing, when no database is in place or
// num is not a group number.  A singular trn writes one line on standard
// output and nothing else.
void write_magnetic_data(int num, std::optional<int> lun = std::nullopt, std::optional<mat3_sp> trn = std::nullopt,
                         std::optional<vec3_sp> orig = std::nullopt, bool direct = true,
                         std::optional<std::string_view> setting = std::nullopt);
// Group num as text records on the formatted unit lun, and as raw records
// (fixed-width machine values) on the unformatted sequential unit lun; the
// standard settings, BNS then (type 4) OG.  Clear the error pair; set it,
// writing nothing, when no database is in place or num is not a group number.
void write_magnetic_data_ascii(int num, int lun);
void write_magnetic_data_binary(int num, int lun);

} // namespace krsl_magnetic_groups
