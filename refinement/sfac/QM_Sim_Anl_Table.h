// qm_sim_anl: the scattering-factor table of the fast structure factors
// (magnetic/QM_Sim_Anl_Fast.h), read as well by the magnetic, magnetic-group
// and superspace kernels without derivatives.
//
// Table rule: the reflections of the block ilow .. ihigh are walked from
// ihigh down; the row of atom i (1 .. nat) at reflection irefl is
//   (ihigh - irefl) nat + i,
// column 1 the scattering factor with f' (nuclear, X-ray or electron by the
// phase's radiation; 0 for an atom without species), column 2 the magnetic
// form factor of the atom's magnetic species (unchanged when it has none).
// Its rows are MaxPOINT: nat times the number of reflections must not
// exceed it.  The table is storage of its own, so that no variance of a
// profile pattern is overwritten by it.
#pragma once

#include "text_records/KRSL_Text_Records.h"

namespace qm_sim_anl {

// The scattering-factor table: rows 1 .. MaxPOINT, columns 1 (nuclear,
// X-ray or electron) and 2 (magnetic form factor).
inline krsl_text_records::array2<float> sf_table{"sf_table"};

// The row of atom i at reflection irefl of a table built down from ihigh.
inline long table_row(int ihigh, int irefl, int nat, int i) {
    return static_cast<long>(ihigh - irefl) * nat + i;
}
// The value of column c at that row (0 outside the table).
float table_value(int ihigh, int irefl, int nat, int i, int c);
// Makes room for the table (MaxPOINT rows, two columns) when it has none of
// that size; the content is kept when the size is right.
void ensure_table();

} // namespace qm_sim_anl
