// instrumental_resolution: the instrumental resolution files (".irf") of the
// patterns and the instrumental values they give.
//
// The reader of the files is a later subsystem: the control-file reader
// reaches it through read_pcr_mod::pcr_stages.  This header holds the state
// of the module that the control-file reader already reads.
//
// Written by: the resolution-file reader (for each pattern whose Res is not
// 0, every time it reads the pattern's file).
// Read by: the control-file reader (the instrument record of a pattern keeps
// the values that the resolution file gave).
#pragma once

#include "QM_Globals_Run.h"

namespace instrumental_resolution {

using quelmark_params::log32;
using quelmark_params::NPATT;

inline krsl_text_records::array1<log32> wavel_g{"wavel_g", 1, NPATT}; // the file gave the wavelengths and their ratio
inline krsl_text_records::array1<log32> cthm_g{"cthm_g", 1, NPATT};   // it gave the monochromator coefficient Cthm
inline krsl_text_records::array1<log32> rkk_g{"rkk_g", 1, NPATT};     // it gave the polarisation factor

} // namespace instrumental_resolution
