// qm_final_calc_out (magnetic structure files): the magnetic CIF in P1 of a
// phase given by propagation vectors, the VESTA file and magnetic CIF of a
// phase with a magnetic space group, and the VESTA file of the structure at
// the end of the run (QM_Final_Calc_Out_Mcif.cpp).
#pragma once

#include <string>
#include <vector>

namespace qm_final_calc_out {

// Set once a VESTA file of a phase with a magnetic space group is written in
// the run (the end of the run then writes no plain one).
inline bool vesta_written = false;
// Set when the magnetic CIF in P1 of superspace phase 1 is written in the
// run (the VESTA file of the end of the run then imports it).
inline bool superspace_p1_written = false;

// The magnetic CIF in P1 of phase p (natcum atoms before it), with the
// supercell of MULTCELL of its cell-information text when given.
void magnetic_p1_cif(int p, int natcum);
// The magnetic CIF in P1 and the viewer file (unit 130 + p, closed by the
// caller) of superspace phase p.
void superspace_p1_files(int p, int natcum);
// The VESTA file and (with_mcif) the magnetic CIF of phase p with a
// magnetic space group.
void magnetic_group_files(int p, int natcum, bool with_mcif = true);
// The arrow scale of the VESTA file of phase p: 1.5 over the largest moment
// value of its magnetic atoms (the modulus for moments in spherical
// components), 1 when that is below 1e-5.
float vesta_moment_scale(int p, int natcum);
// The VESTA file at the end of the run: for a superspace phase 1 that of
// its magnetic CIF in P1 (CODE1.vesta importing CODE1.mcif; none when that
// file was refused), else the plain one unless a magnetic-group VESTA file
// was written, which imports the CIF the run writes at its end (cifs: their
// names, one a pattern or one for the run).
void structure_vesta_file(const std::vector<std::string>& cifs);
// The superspace magnetic CIF of superspace phase p (CODE_ssgP.mcif), the
// values of the phase's first pattern.
void superspace_magnetic_cif(int p);

// The structure files of the phases of multiphase single-crystal pattern
// i: for each phase not suppressed whose file is not yet written (written,
// one flag per phase, indexed by the phase number), the superspace magnetic
// CIF CODE_ssgP.mcif of a superspace phase (written again by every such
// pattern: its flag stays unset), the magnetic CIF CODEP.mcif of a phase
// with a magnetic space group, else the CIF CODEP.cif of the phase; all
// with the values of pattern i.
void multiphase_structure_files(int i, std::vector<bool>& written);

} // namespace qm_final_calc_out
