// reflections_mod: what the maximum-entropy export and the intensity
// clusters share: the observed position of a reflection, the excluded
// regions, the free unit of a file of their own and the names of the files
// of a phase in a pattern.
#pragma once

#include <string>

#include "reflections/QM_Reflections_Names.h"

namespace reflections_mod {

// The name of a file of phase f in pattern p: the run code, `plain` and
// the extension for phase 1 of pattern 1 (today's names); the phase and the
// pattern that `plain` does not hold are added otherwise
// (phase_pattern_name).
std::string export_file_name(int phase, int pattern, const std::string& plain, const std::string& extension,
                             name_holds holds = name_holds::nothing);

namespace detail {

// The observed position of reflection r of phase f in pattern p, where the
// summation places the peak: the stored position with the zero shift of the
// pattern (the refined zero and the resolution file's), the phase's own zero, and
// the displacement (cos 2theta, or cos theta) and transparency (sin 2theta)
// terms for 2theta; the d^2 and 1/d terms for time of flight (none for the
// profile that stores the peak position itself, 10); the 1/d^2 term for
// energy.
float observed_position(int r, int phase, int pattern);
// x lies in an excluded region of pattern p (limits included).
bool excluded(float x, int pattern);
// A unit above the fixed units of the run's files, for a file the writer
// opens and closes itself; -1 when none is free.
int free_unit();

} // namespace detail

} // namespace reflections_mod
