// krsl_io_formats: molecular crystals in structure files.  The front end
// reads a crystal of free atoms and rigid molecules from a KRL, CIF,
// control or SHELX file; the molecule blocks of a KRL phase (MOLE, MOLEX
// and the XYZ_FRAME line that places a molecule by three points) are read
// here through krsl_molecular_crystals; the writers give the crystal back
// as a KRL file that reads as the same crystal.
#pragma once

#include <optional>
#include <string_view>

#include "io_formats/KRSL_IO_Formats.h"
#include "molecular_crystals/KRSL_Molecular_Crystals.h"

namespace krsl_io_formats {

using krsl_molecular_crystals::molecular_crystal_type;
using krsl_molecular_crystals::molecule_type;

// The structure of file_name (or of file_list when it holds lines; an
// empty file_list receives the lines read) into mol_crys, which is reset
// first.  mode: its first three characters lower-cased, "cif", "pcr" or
// "shx"; anything else (or none) is KRL, whose molecule blocks of phase
// n_phase are read after its structure.  With a cell of three positive
// lengths every molecule is marked as placed in the crystal.  Clears the
// error pair; the first failure is the one reported, and then no free atom
// is transferred.
void readn_set_xtal_structure_molcr(std::string_view file_name, molecular_crystal_type& mol_crys,
                                    std::optional<std::string_view> mode = std::nullopt,
                                    std::optional<int> n_phase = std::nullopt, job_info_type* job_info = nullptr,
                                    file_list_type* file_list = nullptr,
                                    std::optional<std::string_view> frame = std::nullopt);

// The molecule blocks of phase n_phase (1..20, default 1; phases begin at
// "phase_" lines, at most 21 of them) of lines 1..n_lines.  Each block
// begins at a line that begins with MOLE (comments and blank lines passed
// over); the first XYZ_FRAME x1 x2 x3 line after a block places that
// molecule: centre x3, orientation of the frame of the three points
// (krsl_geometry_calc::get_euler_from_fract) in the molecule's angle
// convention.  A phase without blocks leaves mol_crys as it was.  Does not
// clear the error pair and keeps an error already set: a failing block
// sets it (unless set) with the molecule reader's message, and the
// molecules read before it are kept; so do too many phase lines, a phase
// outside 1..20 and an XYZ_FRAME whose points give no frame, each named by
// line (and file when file_name is given).
void readn_set_xtal_krl_molec(ctext_array_view lines, int n_lines, molecular_crystal_type& mol_crys,
                              std::optional<int> n_phase = std::nullopt,
                              std::optional<std::string_view> file_name = std::nullopt);

// The whole crystal on the open unit lun as a KRL file: title, cell, group,
// free atoms, molecule blocks.
void write_krl_molcrys(int lun, const molecular_crystal_type& mol_crys,
                       std::optional<std::string_view> title = std::nullopt);
// The free atoms (chemical symbols, anisotropic lines with their comment
// lines) and one MOLEX block per molecule on lun (6 when absent).  A block
// holds the centre and angles with their multipliers, the T, L and S lines
// its thermal word names, and the atoms in the molecule's own coordinates;
// an atom with a multiplier other than 0 ends in VARY followed by its
// multipliers, so that the block reads back whole.
void write_atoms_krl_molx(const molecular_crystal_type& mol_crys, std::optional<int> lun = std::nullopt);
// The free atoms alone ("!  No atoms ..." without any).
void write_atoms_krl_molx_orig(const molecular_crystal_type& mol_crys, std::optional<int> lun = std::nullopt);

} // namespace krsl_io_formats
