// quelmark_to_cif: the simple structure CIF of a run (write_simple_cif),
// the cell, symmetry and atom sites of every phase, with no instrument and
// no refinement items; the parent structure of phases described by
// symmetry modes.
#include "cif/QM_CIF.h"
#include "cif/QM_CIF_Writer.h"
#include "model/QM_Globals.h"
#include "io/QM_Util.h"
#include "text_records/KRSL_Text_Records.h"

namespace quelmark_to_cif {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;

// Phases 1 to n go into one file, a data block each. The symmetry depends on the phase alone,
// while cell and atom records also take the pattern. With n = 0 the loop is skipped and no block
// is written.
void write_simple_cif(std::string_view file_name, int n, int pattern) {
    detail::cif_file f(file_name);
    const std::string hashes(78, '#');
    f.put(hashes);
    f.put("###      Quelmark-generated Simple CIF       (version: May 2019)           ###");
    f.put("###      Simple CIF for structure visualization and exchange               ###");
    f.put(hashes);
    f.put("#  " + ktr::trim(quelmark_util::dat_tim.view()));
    f.blank();
    f.rule();
    f.put("# If more than one structure is reported, the remaining sections should be ");
    f.put("# completed per structure. For each data set, replace the '?' in the");
    f.put("# data_? line below by a unique identifier.");
    // Names are made once for the whole run of phases and indexed from 0, so phase 1 takes
    // names[0].
    const std::vector<std::string> names = block_names(n, {});
    for (int i = 1; i <= n; ++i) {
        f.blank();
        // Every item up to the next data_ line belongs to this block, so the header must precede
        // the phase's records.
        f.put("data_" + names[static_cast<std::size_t>(i - 1)] + " ");
        detail::put_audit(f);
        f.blank();
        f.rule();
        f.blank();
        f.blank();
        detail::put_symmetry(f, i);
        f.blank();
        detail::put_cell(f, i, pattern);
        // The value is a CIF text field: its semicolons delimit it only in column 1, so neither
        // line may be indented.
        f.put("_cell_special_details");
        f.put("; ?");
        f.put(";");
        f.put("# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS");
        f.blank();
        detail::put_atom_sites(f, i, pattern, false);
        detail::put_aniso(f, i, pattern);
        f.blank();
        f.rule();
        f.blank();
        f.rule();
        // Being inside the loop, this note follows each phase, not just the last.
        f.put("# Additional structures (last six sections and associated data_? identifiers) ");
        f.put("# may be added at this point.                                                 ");
        f.rule();
    }
    detail::put_trailer(f);
}

} // namespace quelmark_to_cif
