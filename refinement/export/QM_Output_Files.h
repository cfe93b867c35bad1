// qm_output_files: the structures of the end of a run built from what the
// refinement left, in this build the structures restored from the
// symmetry-mode amplitudes of a phase (|Jbt| = 6).
//
// restore_structure(n, natoms) rebuilds, after the last cycle, the
// distorted structure of phase n from its parent atoms and its refined
// amplitudes (Perez-Mato, Orobengoa and Aroyo, Acta Cryst. A66 (2010) 558):
//   x' = x + sum over the displacive lines r of the atom's label of c_r v_r A_m(r),
//   o' = o + sum over its occupational lines q of f_q A_m(q),
// every amplitude counted, refined or fixed; the standard deviation of a
// coordinate (of the occupancy) is that of the sum, the lines of one mode
// taken together and the amplitudes as independent.  It writes to the
// listing (unit 7) and the summary (unit 8):
//   - by the first selector of the A_MODES line (p_mode(1, n)): -1, 0 or 1
//     the structure of every single mode, 2 or -2 that of every irreducible
//     representation (its lines: those of its label, in the order of first
//     appearance) with its global amplitude sqrt(sum A^2) over the modes it
//     holds first (a mode in two representations counts in the first), the
//     standard deviation sqrt(sum (A s)^2) / A_R, or sqrt(sum s^2) when
//     A_R <= 1e-6; the viewer and VESTA files of these structures are named
//     in `not_written` (this build writes none);
//   - the complete structure, atom by atom, also as the library keyword file
//     code_n.krl (cell, group, atoms with their standard deviations, the
//     moments of a Shubnikov phase, the bond-tally instructions);
// then the positions and occupancies of the phase's atoms become the
// restored ones (xl 1..3 and 5), so that later writers show them.  A file
// that cannot be opened is reported on the console and in the listing,
// named with the reason, and the program ends with exit status 1 after the
// rest of the run (quelmark_inout::output_failed).
#pragma once

#include <string>
#include <vector>

namespace qm_output_files {

void restore_structure(int n, int natoms, std::vector<std::string>* not_written = nullptr);

// The file code of phase n: the run's code, "_" and the phase number.
std::string phase_file_code(int n);

} // namespace qm_output_files
