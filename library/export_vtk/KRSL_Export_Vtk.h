// krsl_export_vtk: grids and cell contents as files for outside viewers.
//
// - write_grid_vesta_cp / _dp: a three-dimensional grid with its cell and a
//   title as a VESTA grid file (.pgrid for the grid kind "P" or "p", .ggrid
//   otherwise), a little-endian byte stream: the version record 3 0 0 0, the
//   title in 79 characters and a line feed, the kind word (1 for "P", else
//   0), the words 0 1 3, the extents N1 N2 N3, their product N, the cell (a,
//   b, c, alpha, beta, gamma as 32-bit reals: 152 bytes in all), then the N
//   values (32-bit reals from _cp, 64-bit from _dp), the first index fastest.
// - array3d_pointdata_2_vts: a grid sampled over a box of fractional
//   coordinates as a VTK XML structured-grid file (.vts) with raw appended
//   data: the Cartesian positions of the points and one scalar "density".
// - unitcell_to_pdbfile: every position of the cell of the atoms of an
//   asymmetric unit as a PDB file (.pdb): TITLE, CRYST1, ORIGX1-3, SCALE1-3
//   and one ATOM record per position.  CRYST1 follows the PDB format: the
//   space-group symbol left-justified in columns 56-66 and the general
//   multiplicity as Z in columns 67-70.  The atom serials count the
//   records from 1, beyond 99999 in the hybrid-36 code (hybrid36_serial) of
//   the PDB readers, which five columns hold to 87440031: a cell of more
//   positions is refused before the file is touched.
//
// The grids are views of any bounds and strides; indices count from 1 in the
// files whatever the caller's bounds.  The file name is given without its
// extension (trailing blanks dropped; a path stays, as does an extension
// already there), and an existing file of the resulting name is replaced.
//
// Failures: a file that cannot be opened sets vtk_error with vtk_message
// "Error opening the file: " and the name (nothing is written); a file that
// cannot be written or closed whole (a full disk) sets "Error writing the
// file: " and the name (what was written stays); a grid or a cell content
// that the format cannot count (more than 2^31 - 1 values or bytes, a list
// that does not hold the atoms it counts, a group whose operators are fewer
// than its multiplicity) sets a message that says so before any file is
// opened.  Nothing in the module clears the pair: a caller that tests it
// after a call sets vtk_error false before the call.  The writers are not
// re-entrant.
#pragma once

#include <string_view>

#include "crystal/KRSL_Atom_TypeDef.h"
#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"

namespace krsl_export_vtk {

using krsl_text_records::nd_view;

inline constexpr std::size_t vtk_message_length = 132;

inline bool vtk_error = false;
inline krsl_text_records::fstring<vtk_message_length> vtk_message;

// The grid files of VESTA.  Only the cell lengths and angles are read.
void write_grid_vesta_cp(nd_view<const float, 3> grid, const krsl_crystal_metrics::crystal_cell_type& cell,
                         std::string_view title, std::string_view filename, std::string_view code);
void write_grid_vesta_dp(nd_view<const double, 3> grid, const krsl_crystal_metrics::crystal_cell_type& cell,
                         std::string_view title, std::string_view filename, std::string_view code);

// The VTK structured grid over the fractional box [xmin, xmax) x [ymin, ymax)
// x [zmin, zmax) (step = length / points; a start above the end runs
// backwards), positions Cr_Orth_cel times the fractional point.
void array3d_pointdata_2_vts(nd_view<const float, 3> grid, const krsl_crystal_metrics::crystal_cell_type& cell,
                             float xmin, float xmax, float ymin, float ymax, float zmin, float zmax,
                             std::string_view filename);

// The PDB file of the cell contents: every atom's position reduced to the
// cell, then each image by the operators 2 .. multiplicity reduced to the
// cell and kept unless each of its coordinates lies within the library's
// site tolerance (krsl_crystallographic_symmetry::site_tolerance, modulo
// lattice translations) of a position already kept for the atom, so that
// an atom gives exactly its site multiplicity of records also when its
// special position is given to the five decimals of a structure file
// (Zn at 0.33333, 0.66667, 1/4 in P 63/m m c: two records, not six).
void unitcell_to_pdbfile(const krsl_crystal_metrics::crystal_cell_type& cell,
                         const krsl_crystallographic_symmetry::space_group_type& spg,
                         const krsl_atom_typedef::atom_list_type& atoms, std::string_view filename);

// The atom serial number of the five columns 7-11 of an ATOM record in the
// hybrid-36 code of the PDB readers (R. W. Grosse-Kunstleve, P. D. Adams,
// P. V. Afonine, Computational Crystallography Newsletter 2008; iotbx.pdb):
// 0 to 99999 in decimal digits, right-justified; 100000 to 43770015 as
// A0000 to ZZZZZ, 43770016 to 87440031 as a0000 to zzzzz (base 36 with
// the digits 0-9 and the letters).  A number outside 0 to
// max_hybrid36_serial gives five asterisks.
inline constexpr int max_hybrid36_serial = 87440031;
std::string hybrid36_serial(int n);

} // namespace krsl_export_vtk
