// reflections_mod: the reflection files that hand a phase's reflections to
// other programs or to a later run.
//
// - The maximum-entropy export (QM_Reflections_Dys.cpp): the data set file
//   <code>_dys_NN.mem of phase NN (title, cell, a fixed block of no
//   preferred orientation, space group, origin choice, grid divisions,
//   F(000), the number of reflections and the column line; the caller
//   appends one line per reflection) and the preference file
//   <code>_dys_NN.prf with the questions of the maximum-entropy program and
//   the answers this program chooses.  F(000) is the sum over the atoms of
//   the cell of their scattering amplitudes at zero angle: the number of
//   electrons for X-rays (f0(0) + f'), the sums of the positive and of the
//   negative scattering lengths for neutrons.
// - The intensity clusters of a profile-matching phase
//   (QM_Reflections_Clusters.cpp): neighbouring extracted intensities whose
//   peaks overlap are summed into clusters, written as an integrated-
//   intensity file of powder clusters (<code><phase>_cltr.int) that the
//   integrated-intensity reader takes back (Ipow 2, or -2 for time of
//   flight), or for Jvi 12 and -12 as a reflection list (.pow) with the
//   template of the control file of a structure-solution program (.cdr).
//
// Every file is named by its phase and pattern; those of phase 1 of
// pattern 1 keep their plain names.
#pragma once

#include <string>

namespace reflections_mod {

// ---- maximum-entropy export ------------------------------------------------------------------

// Creates the data set file of phase f in pattern p, writes its header up to
// the column line "#  h   k   l      Fo(R)          Fo(I)        sigma(F)"
// and returns in unit the logical unit of the open file; the caller writes
// the reflection lines, "(3i4,3f14.6)", and ends the file with
// close_dys_mem.  A file that cannot be created stops the run naming it.
void write_dys_mem(int phase, int pattern, int& unit);
// Closes the data set file open on unit and makes its reflection count
// (NREF1) that of the reflection lines the file holds: the count of the
// header is the caller's expectation, and a line that was not written (a
// reflection beyond the last abscissa, no lines at all for Fou -6) is not
// counted.
void close_dys_mem(int unit);
// Writes the whole preference file of phase f in pattern p.
void write_dys_prf(int phase, int pattern);
// The positive and the negative F(000) sums of phase f in pattern p and, when
// content is given, the cell content as text ("  Fe4  O6"): each species
// with the integer part of its atoms in the cell, in the order of first
// appearance among the atoms of the phase.
void calc_f000(int phase, int pattern, float& f_pos, float& f_neg, std::string* content = nullptr);

// What the data set header is made of: the base name of both files (the code,
// "_dys_", the phase in two digits; "_" and the pattern after it from
// pattern 2 on), the origin choice of a space-group number (2 for the groups
// with two origin choices, else 1), the grid divisions along an axis of
// length a (4 nint(10 a), at most 128) and the reflection count the header
// expects (the observed reflections of an integrated-intensity pattern; for
// a powder pattern with Fou 6 the reflections of the first wavelength up to
// the last abscissa and outside every excluded region; 0 with Fou -6).
std::string dys_file_base(int phase, int pattern);
int dys_origin_choice(int space_group_number);
int dys_grid_divisions(float axis);
int dys_expected_reflections(int phase, int pattern);

// ---- intensity clusters ---------------------------------------------------------------------------

// Regroups the n entries (phasen, fobs, sigm of the pattern: the reflection
// index, the extracted value and its sigma, by increasing position) of phase
// f into clusters of overlapping peaks, rewrites fobs and sigm of the entries
// (-1 for an entry merged into the next, the cluster's sum and combined
// sigma at the entry that closes it) and writes the cluster file, or the
// .pow list and the .cdr template for Jvi 12 and -12.  The grouping
// conditions go to the listing.  A file that cannot be created stops the
// run naming it; nothing is written to a file that did not open.
void intensity_clusters(int n, int phase, int pattern);

// The names of the .pow list and the .cdr template of phase f in pattern p
// (extension included).
std::string cluster_list_name(int phase, int pattern, const std::string& extension);

} // namespace reflections_mod
