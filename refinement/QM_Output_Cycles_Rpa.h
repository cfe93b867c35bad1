// qm_output_cycles, run-parameter file: the records of the final call of
// the cycle results in the run-parameter file (unit 2, open when jcil > 0).
// Each writes its tagged records with the values after the final shifts;
// the standard deviations are those of the update, taken from the caller's
// row of sigmas.
#pragma once

#include "KRSL_Text_Records.h"

namespace qm_output_cycles {

// PHAS, SPGR, NATM and COND of a phase.
void rpa_phase_records(int phase);
// ATOM and SIGM of an atom: sigma(1..5) the standard deviations of x, y, z,
// B and occupancy as the report shows them.
void rpa_atom_records(int atom, const krsl_text_records::array1<float>& sigma);
// ZERO, LAMBDA1 (wavelength refined) and MICR (microabsorption in use) of a
// profile pattern: sigma(slot) the standard deviations of its global items.
void rpa_global_records(int pattern, const krsl_text_records::array1<float>& sigma);
// The background records of a profile pattern (BACK, BACQ, BACD, BACT with
// their SIGM records, by its background model).
void rpa_background_records(int pattern, const krsl_text_records::array1<float>& sigma);

} // namespace qm_output_cycles
