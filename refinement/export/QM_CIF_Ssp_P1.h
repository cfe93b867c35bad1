// quelmark_to_cif (superspace share): the magnetic CIF of a magnetic phase
// in the superspace formalism with the trivial superspace group P1 of one
// to three modulation vectors, and the table of the sites of the phase in
// the cell that it writes.
//
// write_mcif_ssp_p1(n, offset, p) writes CODE_ssg_n.mcif for phase n
// (offset atoms before it), the cell of pattern p: one data block named
// after the file, the superspace group P1 with its identity operator and
// centring, the cell, the modulation dimension and the wave vectors (the
// propagation vectors k_j with 2k_j not a lattice vector, tolerance
// 0.0003), the sites, their static moments and the cosine and sine Fourier
// amplitudes of their moments,
//   M(x4) = M0 + sum_j [ C_j cos(2 pi x4_j) + S_j sin(2 pi x4_j) ],
//   x4_j = k_j . (x + l) for the copy of site x in cell l.
// A superspace phase has one term per set Q_q of its modulation
// coefficients, every harmonic it carries (k, 2k, k1 + k2, ...):
//   M(x4) = M0 + sum_q [ C_q cos(2 pi Q_q.x4) + S_q sin(2 pi Q_q.x4) ],
// the sets listed as the Fourier wave vectors q with their coefficients
// (_atom_site_Fourier_wave_vector), to which the terms refer.
// No file without a modulation vector; a loop without rows is not written;
// the shared tolerance epss is 0.0003 while it works and goes back to the
// value it had.  A superspace phase with more than six sets of modulation
// coefficients is refused with a line in the listing.
//
// p1_site_table(n, offset) expands the phase into its sites in the cell:
//  - basis functions (Isy -2, but for a cone or a helix in real space,
//    which take their own values):
//    per operator image, centre and centring the
//    sum of the coefficients times the basis functions with the phase
//    factor of the image;
//  - superspace: each operator (R, E, H | t, t_i) of the group gives the
//    site R r + t unless a site of the table lies there modulo the lattice;
//    static moment M_g M0 (M_g = time inversion x det R x R) and, per set
//    Q_q, the term M_g (C + iS) e^{2 pi i Q_q.(H r + t_i)} of the set Q_q E
//    (its conjugate for -Q_q E), so that the moment of the site at any
//    cell is the one the structure factors of the phase scatter from and
//    the one the magnetic CIF in P1 on the supercell lists;
//  - otherwise the Fourier coefficients (along the axes, spherical, helix,
//    cone) per operator image, centre and centring.
// For propagation vectors the term of a site x is S e^{2 pi i (k.x - phase)}
// (phase: the atom's magnetic phase, plus the operator's), so that the copy
// in cell l gets Re[S e^{-2 pi i (k.l + phase)}], the moment the structure
// factors scatter from and the magnetic CIF in P1 lists; the partner of a
// centre at -x takes the factor of -x.  S and the phase of an image and of
// its partner are those of qm_output_files::p1_image_moment (the Fourier
// coefficients): what the structure factor sums.
// Sites that coincide modulo the lattice are kept once: the first, which
// takes the static moment of a later one when its own is zero and, column
// by column, the terms that only the later one has.
#pragma once

#include <array>
#include <complex>
#include <string>
#include <vector>

namespace quelmark_to_cif {

struct p1_site_type {
    bool keep = true;
    std::array<float, 3> x{}, moment{};
    std::string label, type;
    std::vector<std::array<std::complex<float>, 3>> terms; // one per column
};
std::vector<p1_site_type> p1_site_table(int n, int offset);

void write_mcif_ssp_p1(int n, int offset, int p);

} // namespace quelmark_to_cif
