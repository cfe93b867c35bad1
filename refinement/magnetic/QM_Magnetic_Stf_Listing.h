// qm_magnetic_stf, the end-of-run outputs of magnetic phases: the listings
// of the Fourier coefficients of the moments in the description the control
// file did not use, and, per pattern and magnetic phase, the magnetic
// structure-factor file (.mstf) and the sorted magnetic reflection list with
// its RF2 (sortmag).  They write to the listing (unit 7), to a file of their
// own and to the phase's reflection-list file (unit 16), and fill the
// per-phase moment tables of quelmark_params.
#pragma once

namespace qm_magnetic_stf {

// Moments given in spherical components (jbt < 0), listed along the cell
// axes with their standard deviations (stored for jbt -1, and -10 in a
// simulated-annealing run).  offset: the atoms of the phases before.
void print_magmom_cryst(int phase, int offset);
// Moments given along the cell axes (jbt >= 0), listed in spherical components.
void print_magmom_spher(int phase, int offset);
// The first moment atom of the phase (its index among the atoms of all
// phases), or 0, of which a vector of the two listings above (the moment,
// its imaginary part, the harmonics, the travelling coefficient) is not
// finite along the cell axes or as a modulus and two angles: a component
// beyond about 1.8E+19 (muB) has a square, and so a modulus, beyond single
// precision.
int moment_without_value(int phase, int offset);

// The .mstf file of the phase in pattern n when save_mag_strf is set, and
// the sorted magnetic reflection list unless the phase has a magnetic space
// group; nref: the reflections of the pattern.
void sortmag(int n, int nref, int phase);

} // namespace qm_magnetic_stf
