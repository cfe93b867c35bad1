// qm_superspacegroups: the satellite reflection list of a superspace phase.
#pragma once

#include "superspace/KRSL_SuperSpaceGroups.h"

namespace qm_superspacegroups {

// The main and satellite reflections of superspace phase n in pattern p:
// generated from the phase's cell, superspace group and modulation vectors
// (gen_sreflections, merged by the group), or read from the phase's
// reflection file (from_file); kept in supref(n, p), and those inside the
// pattern appended to its reflection record after the phases before n (ihkl
// the entry of supref), which is then sorted by position.  Phases go in
// increasing n within a pattern.  Failures end the run through stop_cond
// naming the file and line (a count of reflections that is negative or
// beyond maxreflx, a record that does not read, a file shorter than its
// count).
void super_genera(int p, int n, bool from_file);
// The listing (unit 7) of reflections first..last of pattern p, superspace
// phase n: number, wavelength, the 3 + nk indices of the satellite list,
// multiplicity, character, width, position and geometric factor.
void list_superspace_reflections(int n, int p, int first, int last);

} // namespace qm_superspacegroups
