// krsl_io_formats: helpers that several readers of the module share (not a
// public interface): strict numbers with standard deviations, the line
// message, the empty atom list and the conversion of anisotropic values to
// betas with their deviations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"

namespace krsl_io_formats::detail {

// One word read whole as a number, optionally with a standard deviation in
// parentheses counted in units of the last decimal of the mantissa
// ("5.4307(2)" is 5.4307 with 0.0002, "1.2e-3(4)" 0.0012 with 0.0004).  False
// for anything else ("?", ".", "1.2.3", "e2", "0.5x"); value and sigma then 0.
bool number_with_sigma(std::string_view word, float& value, float& sigma);
// The same without a deviation allowed.
bool plain_number(std::string_view word, float& value);

// "Line <i>: <message>".
std::string at_line(int line, std::string_view message);

// "Line <i>: more <what> than the <room> of the list", the error pair set.
void list_full(int line, std::string_view what, long room);

// What is wrong with a change of basis typed as a,b,2c;0,0,1/4 (a text
// before a "->" remark): empty when it reads as a regular matrix of positive
// determinant and an origin shift of finite numbers, every component within
// +-99; a blank text is no fault (none given).
std::string transformation_fault(std::string_view text);

// The list without atoms, its array freed.
void reset_atom_list(atom_list_type& atm_list);

// Anisotropic values of kind "u_ij" or "b_ij" and their deviations as betas
// of the cell (each beta is its U or B times a positive factor of the cell,
// so a deviation converts by the same factor); the kind becomes "beta".
void aniso_to_betas(atom_type& atom, const crystal_cell_type& cell);

// The chemical symbol of a species text: its first letter in upper case and
// the second in lower case when it is a letter ("FE+3" Fe, "O-2" O, "C12" C).
std::string chemical_symbol(std::string_view species);

// The outputs of the phase lists cleared: no phase, blank names, zero lines.
void clear_phase_lists(int& n_phase, text_array_view phase_names, mat_view<int> phase_lines);
// The whole file; false with the error pair set to "No lines were read for
// <name> !!" and the reason when it gives no line or a line cannot be held.
bool whole_file(const std::string& name, file_list_type& file);

// ---- the CIF token model (the CIF readers and the magnetic CIF reader) ----
struct cif_token {
    std::string text;
    int line = 0;
    bool quoted = false;  // between quotes or a text field: never a name, "?" or "."
};

struct cif_item {
    std::string name;  // normalised
    int line = 0;
    bool has_value = false;
    cif_token value;
};

struct cif_loop {
    int line = 0;  // the line of "loop_"
    std::vector<std::string> names;  // normalised
    std::vector<int> name_lines;
    std::vector<cif_token> values;
    int column(std::string_view name) const {
        for (std::size_t k = 0; k < names.size(); ++k)
            if (names[k] == name) return static_cast<int>(k);
        return -1;
    }
    int rows() const { return names.empty() ? 0 : static_cast<int>(values.size() / names.size()); }
    const cif_token& at(int row, int col) const { return values[static_cast<std::size_t>(row) * names.size() + col]; }
};

struct cif_model {
    std::vector<cif_item> items;
    std::vector<cif_loop> loops;
    std::string fault;  // the first syntax fault, with its line
};

// The items and loops of lines first..last read as CIF tokens (comments
// dropped, quoted values and text fields whole, a loop running to the next
// data name or reserved word); fault: the first syntax fault, with its line.
cif_model parse_cif_lines(ctext_array_view lines, int first, int last);
// A data name lower-cased, the dot of a newer dictionary's name an underscore.
std::string cif_name(std::string_view name);

// The head of a KRL structure file: the title line when given, the
// generated-file and column comments, the "Cell " line with deviations,
// the group number comment and the "Spgr  " line (or the generators of a
// group its symbol does not give back).
void write_krl_head(int lun, const crystal_cell_type& cell, const space_group_type& spg,
                    std::optional<std::string_view> title);

} // namespace krsl_io_formats::detail
