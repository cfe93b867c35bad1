// quelmark_to_cif (magnetic share): the magnetic CIF of a phase whose
// magnetic symmetry is a magnetic (Shubnikov) space group, and the project
// file of the outside viewer VESTA that loads a CIF or magnetic CIF of the
// run.
//
// write_mcif_template(file, phase, pattern) writes the magnetic CIF
// template of the phase: placeholders for what the run cannot know, the
// parent group, the magnetic group in its BNS setting with its setting
// transformations, the cell of the pattern, the magnetic operators and
// centrings with their time reversal, the atom sites (U iso or equivalent,
// occupancies in the magnetic group), the anisotropic U, the moments along
// the cell axes and, as comments, their spherical components.  The data
// block is named after the file; a loop without rows is not written and a
// value the run does not have is "?".
//
// write_vesta_file(magnetic, phase, structure, scale) writes the VESTA
// project file (format 3.1.9) that imports the structure file: the CIF of
// the run, or with `magnetic` the magnetic CIF of the phase; the drawing
// boundary (BOX of the cell-information text of phase 1), the bond searches
// (CONN) and polyhedra (POLY) asked for in the atom texts of phase 1 and,
// with a scale, the length of the moment arrows.
//
// A file that cannot be created stops the run through quelmark_inout's stop
// routine with a message naming it.  Phase numbers in file names have one
// digit up to 9 and two from 10 on (phase_number_text).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelmark_to_cif {

void write_mcif_template(std::string_view file, int phase, int pattern);

void write_vesta_file(bool magnetic = false, std::optional<int> phase = std::nullopt,
                      std::optional<std::string_view> structure = std::nullopt,
                      std::optional<float> scale = std::nullopt);

// ---- services shared with the other magnetic CIF writers -----------------------------------

// The phase (or pattern) number in a file name: one digit up to 9, two from 10.
std::string phase_number_text(int n);

// The name of the data block of a CIF file: the file name without its
// folder and extension, every character that a block name cannot hold
// (blanks, control characters, characters outside ASCII) replaced by "_"
// (krsl_io_formats::cif_block_code); "quelmark" when nothing is left.
std::string cif_block_name(std::string_view file);

// The value with its standard uncertainty as the CIF number text (1.234(5),
// the value alone when the s.u. is 0 or negative; a blank before a value
// that is not negative); "?" for a value that is not finite
// (krsl_io_formats::cif_number_field).
std::string cif_number(float value, float sigma);

// Opens the file for writing (status "replace"): on the unit it is already
// connected to, else on `preferred` when that is free, else on a free unit.
// A file that cannot be created stops the run, naming it and the reason.
int open_output(std::string_view file, int preferred, std::string_view what);

} // namespace quelmark_to_cif
