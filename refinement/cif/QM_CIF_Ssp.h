// quelmark_to_cif (superspace share): the magnetic CIF files in the
// superspace formalism of incommensurate magnetic structures (the magCIF
// dictionary of the IUCr Commission on Magnetic Structures, with the
// superspace items of Perez-Mato et al., Annu. Rev. Mater. Res. 45 (2015)
// 217; superspace groups after Janner & Janssen, Acta Cryst. A33 (1977) 408).
//
// write_mcif_ssp_template(file, phase, pattern) writes the magnetic CIF of a
// phase described by a (3+d)-dimensional superspace group: placeholders for
// what the run cannot know, the reliability factors of the pattern, the
// superspace group with its number label and point group, the refined cell,
// the modulation vectors, the superspace operators and centrings in
// x1,x2,x3,x4 notation with their time inversion, the atom sites, the
// average moments and the Fourier coefficients of the moment modulation of
// each set of q-coefficients.
//
// write_mcif_ssp_tkp1(file, phase, pattern) writes the magnetic CIF of a
// phase given by propagation vectors and Fourier coefficients in the
// superspace group of lowest symmetry, P1 with one modulation vector per
// incommensurate propagation vector (2k not a lattice vector); no file when
// the phase has none.  No caller in the program.
//
// Files every CIF reader takes (departures from the layout of the older
// files of these kinds):
//  - one named data block holds the items (after an empty data_global);
//  - a loop is written only when it has rows, and every row has one value
//    per data name: a negative standard uncertainty is written as the value
//    alone, a value the run has not as "?";
//  - the descriptions of the non-standard items are comments;
//  - an R-factor stands apart from its item name, whatever its size;
//  - rows are never cut;
//  - a phase whose moments are refined in spherical components gives its
//    spherical moment and Fourier loops as comments (their data names are
//    those of the loops in components along the cell axes that follow, and
//    a data name is given once in a block);
//  - P1 from propagation vectors: the parent group number is 1, the
//    identity operator and centring are written for any modulation
//    dimension, and the Fourier wave vectors are one per modulation vector,
//    numbered as the propagation vector in the phase list, so that the
//    Fourier terms name a wave vector of that loop.
// A file that cannot be created stops the run naming it and why.
#pragma once

#include <string>
#include <string_view>

namespace quelmark_to_cif {

void write_mcif_ssp_template(std::string_view file, int phase, int pattern);
void write_mcif_ssp_tkp1(std::string_view file, int phase, int pattern);

// The name of the superspace magnetic CIF of phase p of the run: the code,
// "_ssg", the phase number (one digit up to 9, two from 10), ".mcif".
std::string superspace_mcif_name(int phase);

// The propagation vectors a magnetic CIF of phase n uses: Nvk, half of it
// rounded up when the vectors come in pairs k, -k (genk "Y"), so that a
// vector without its partner is kept.
// Shared with the magnetic CIF in P1 (export/QM_CIF_Ssp_P1.h).
int used_vector_count(int n);

} // namespace quelmark_to_cif
