// krsl_io_formats: what the writers of CIF and SHELX files share (not a
// public interface): the file opened on a free unit and written record by
// record with its failures reported through the module's error pair, and
// the fixed sections of the CIF submission form.
#pragma once

#include <string>
#include <string_view>

#include "io_formats/KRSL_IO_Formats_Cif_Writers.h"

namespace krsl_io_formats::detail {

// One output file.  open() takes a free unit (or the unit the file is
// already connected to, closed first) and replaces the file; put() writes
// one record as it is; close() closes the unit.  The first failure sets the
// error pair naming the file, and every later put() does nothing.
class record_file {
public:
    bool open(std::string_view file_name);
    void put(std::string_view record);
    // A record of one blank.
    void blank() { put(" "); }
    // Closes the unit; true when every record was written.
    bool close();
    bool failed() const { return status_ != 0; }

private:
    int unit_ = -1;
    int status_ = 0;
    std::string name_;
};

// A value with its standard deviation (left out when negative or not
// finite), as the text of setnum_std without blanks; "?" (unknown) for a
// value that is not finite; the error pair of the string utilities is left
// as it was.
std::string value_text(float value, float sigma);
// The same text with the blank that setnum_std puts before a value that is
// not negative, so that the digits of a column of such values line up.
std::string value_field(float value, float sigma);

// The fixed sections of the CIF template (report items as "?").
void cif_submission_banner(record_file& f);
void cif_global_block(record_file& f);
void cif_structural_banner(record_file& f);
void cif_front_matter(record_file& f);
void cif_chemical_data(record_file& f);
void cif_crystal_data_heading(record_file& f, int kind);
void cif_experiment_sections(record_file& f, int kind);
void cif_geometry_and_trailer(record_file& f);
// The six U_ij of an anisotropic atom and their deviations (kind "u_ij"
// as stored, "beta" converted with the cell, "b_ij" divided by 8 pi^2);
// false for any other kind.
bool atom_uij(const atom_type& a, const crystal_cell_type& cell, krsl_crystal_metrics::adp6& u,
              krsl_crystal_metrics::adp6& s);

// "#" and 77 "=".
inline const std::string cif_separator = "#" + std::string(77, '=');

} // namespace krsl_io_formats::detail
