// cellx: the cell of the phase being treated and its reciprocal metric.
// Set by the phase reader of the control file and the cell-constraint
// routine (which imposes the relations of the crystal system), by the run
// set-up and by the single-crystal and Laue intensity routines; read by the
// reflection readers and generators, which hand the metric on to the
// microstructure and correction routines.  All zero after the start values.
#pragma once

#include "text_records/KRSL_Text_Records.h"

namespace cellx {

inline float aa = 0.0f;    // cell edges, in angstroms
inline float b = 0.0f;
inline float c = 0.0f;
inline float alpha = 0.0f; // cell angles, in degrees
inline float beta = 0.0f;
inline float gamma = 0.0f;
// Reciprocal metric of the phase and pattern being treated: only the diagonal
// and (1,2), (1,3), (2,3) are filled; the entries below the diagonal stay zero.
inline constinit krsl_text_records::array2<float> al{"al", 1, 3, 1, 3};

} // namespace cellx
