// quelmark_to_cif: the powder-profile CIF of a pattern (CODE_prof.cif), the
// powder-diffraction part of a CIF submission in the items of the powder CIF
// dictionary (B. H. Toby, International Tables for Crystallography G (2005),
// 4.2): a data block with the instrument and specimen items left as "?" for
// the author, the radiation, the profile R-factors and chi-square values,
// the observed, calculated and background intensities of every point
// outside the excluded regions, and the reflections of the first wavelength
// with their observed and calculated squared structure factors.
//
// Read: the global data model of the pattern as the final calculation
// leaves it (points, reflections, agreement factors, excluded regions), the
// propagation and modulation vectors of its phases, the run's date text.
// Nothing of it is changed.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quelmark_to_cif {

// The block of pattern g (1 to n_patt) as the file named, which is replaced:
// one call, one file holding one block (a unit the file is connected to is
// closed first).  The file is closed when the call returns.  A file that
// cannot be opened or written ends the run through the stop routine with a
// message naming the file.
//
// The block is named after the last component of the data-file name
// (blanks turned into "_"), or "profile" without one.  The point loop holds
// the point number, the abscissa (2theta corrected for the zero shift; the
// d-spacing of a time-of-flight point; the energy in eV of an
// energy-dispersive point; none for another x unit), the observed intensity
// with its standard deviation, the calculated intensity and the background;
// the reflection loop h, k, l (reals for satellites), multiplicity, phase,
// "o", F^2 observed and calculated, the phase of F in degrees and d.  A loop
// without rows is not written; the point count is always written.
//
// observed holds, for each reflection of the pattern in stored order, what
// the final pass measured of it: a reflection that no point of the pattern
// measures (its peak outside the points or in excluded regions) has no
// observed F^2 and is left out of the reflection loop, which would give it
// as observed with F^2 0; the others give their observed F^2.  Without it
// (a caller that has run no pass) every reflection is listed with the
// stored fobs.
//
// It also holds the phase of the calculated structure factor (radians) as
// the calculation left it before the pass, which stores the extracted
// reflections of a profile-matching phase of Jvi 10 to 13 in the same list
// by their count; a profile-matching phase (|Jbt| 2), whose reflections
// have no structure factor, has "?" for it.
struct profile_reflection_type {
    bool measured = false;
    float f2_obs = 0.0f; // Iobs / (refs(r,3) scale corr), on the scale of ff
    float phase = 0.0f;  // phasen(r) before the pass
};
void write_cif_powder_profile(std::string_view file_name, int g,
                              std::span<const profile_reflection_type> observed = {});

// The name of the data block of pattern g: "profile" when the pattern has no
// data-file name, otherwise the last component of that name with every
// blank, control character or character outside ASCII turned into "_"
// (krsl_io_formats::cif_block_code).
std::string profile_block_name(int g);

} // namespace quelmark_to_cif
