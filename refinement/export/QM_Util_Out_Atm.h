// qm_util_out (part): the atom-coordinates file of a phase (extension
// .atm), written by the final calculation for each phase whose distance
// option Jdi is not 0, 3 or 4.
//
// atomcor(n, off) writes <code><n>.atm on unit 22: a header with the cell,
// the space-group symbol and, for a magnetic phase, the propagation
// vectors; then, atom by atom (off atoms of the earlier phases before
// them), its positions under the operators of the phase:
//  - a magnetic phase (|Jbt| 1 or 5, |Jbt| 10 unless Jdi = 2): one record
//    of four lines per distinct image (position reduced into [0, 1),
//    moment R' = S R, I' = S I rotated by the magnetic matrix S of the
//    operator, magnetic phase phi with the operator's phase and the lattice
//    shift T.k), or with Jdi = -1 the keyword records "ATOM " and "MK_P ";
//    a centrosymmetric magnetic phase takes the group of its operators with
//    -x,-y,-z added (built for the file only: the phase keeps its group),
//    each operator with the magnetic matrix and phase of the operator of
//    the phase it comes from;
//  - a non-magnetic phase: one label record per distinct image (the image
//    before reduction), and with |Jdi| = 2 its copies by the centre of
//    symmetry and by the centring translations, positions that differ by
//    a lattice translation counted once (each site of the cell once).
// Conical phases (|Jbt| 5) give one position per atom, their moments from
// the cone axis of the first atom.  Moments given in Cartesian form are
// written as components along the cell axes in Bohr magnetons, c_i =
// a_i (Orth_Cr v)_i.
//
// Nothing in the data model changes.  A file that cannot be opened, or a
// group that cannot be built, is named on the console and in the listing
// (unit 7, when open); the missing file sets quelmark_inout::output_failed
// (the run ends with exit status 1 after its other files), the missing
// group leaves the file with the operators of the phase alone.
#pragma once

namespace qm_util_out {

void atomcor(int n, int off);

} // namespace qm_util_out
