// qm_prf: the pattern writers of the end of a run.  write_prf writes the
// compact profile file of one pattern (".prf", Prf output flag 1) that
// plotting programs read: a header with the title, the cell, symbol and
// temperature of phase 1 of pattern 1 and the range of the pattern, the
// observed and calculated profiles in blocks of eight numbers, the
// reflection codes and positions of all phases, the excluded regions and,
// when phases carry propagation vectors, the vectors and the vector number
// of each reflection.
//
// Reads the data model (quelmark_params): title, cellp(1), symb(1),
// tsamp(1), and of pattern l thmin, thmax, step, ixunit, npts, lamda, glb,
// zero_i, dtt1, dtt2, nexcrg, alow, ahigh, y, yc, irefs, refs, ihkl; nphase,
// num_refl, nvk, pvk.  Writes only unit 17, which the final calculation
// opens before and closes after the call; a value too wide for its field is
// written as asterisks.  Single-threaded.
#pragma once

#include "text_records/KRSL_Text_Records.h"

namespace qm_prf {

// The unit of the profile file.
inline constexpr int prf_unit = 17;

// The layout of the intensity blocks of the last call ("(8(f7.4,1x))" and
// its kin) and the cell text of its title line.  Rebuilt at every call.
inline krsl_text_records::fstring<12> FORMA;
inline krsl_text_records::fstring<200> CELL_SP_STRING;

// The layout of eight intensities per line for the largest intensity ymax:
// four decimals below 100, three below 1000, two below 10000, one below
// 100000, none otherwise (also for a maximum that is not a number).
krsl_text_records::fstring<12> intensity_layout(float ymax);

// The profile file of pattern l on unit 17.  vectors: the sum of nvk over
// the phases (0: no vector records); nrefl: the reflections written; zero:
// the zero offset of the second record (glb(1) + zero_i of the pattern);
// ymax: the largest observed or calculated intensity, which chooses the
// decimals of the intensity blocks.
void write_prf(const int& l, const int& vectors, const int& nrefl, const float& zero, const float& ymax);

} // namespace qm_prf
