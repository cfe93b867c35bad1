// qm_final_calc_out: the per-phase profile files (".sub"), the report of
// array dimensions closing the listing, and the counting-time rescaling of a
// pattern read with a time (or monitor) per point before its plot files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qm_final_calc_out {

// The profile of phase p at every point of pattern i (element j - 1 for
// point j), without background, with the squared structure factor of
// reflection r given by intensity(r) (a reflection given 0 is left out):
// the peak of each reflection placed, shaped and cut off as the cycles and
// the final pass place it (qm_output_cycles::reflection_window and
// reflection_shape), at the points whose reflection range (kr) holds it;
// each point sums its reflections in the order of the list.
std::vector<float> phase_profile(int i, int p, const std::function<float(int)>& intensity);

// The scale of the per-phase files for the largest ordinate ymax of the
// pattern: s = 1, y = ymax; while y >= 10^6, s falls by a decade and y
// becomes y s (the product compounds: 5 10^7 gives 0.01).
float sub_scale(float ymax);

// The part of the calculated profile of pattern i that comes from phase p
// alone, point by point, with the final parameters, written to
// <code><p><tail>.sub (unit 23; a failure stops the run): Ipr 2 the pure
// contribution, Ipr 3 or more background plus contribution (the background
// of each point as the final calculation has stored it in bk), both times
// sub_scale(ymax).  Constant step: a header with the zero-corrected range
// and integer counts ten to a line; variable step: abscissa and value, one
// point a line (2theta and time of flight only).  magnetic: the intensity of
// each reflection is its magnetic F^2 (the copy mag_f2 that the final
// calculation keeps, since bk then holds the background) instead of ff.
void sub_profile(int i, int p, bool magnetic, float ymax);

// The report of the run-time sizes (MaxPOINT, MaxREFLT, MaxPARAM, MaxOVERL)
// with the approximate array memory, and of the fixed maxima of this build,
// on the unit.
void print_dimensions(int unit);

// A pattern read with INSTR -11 carries a counting time beside each count:
// its data file (filedat with the extension it was read with, .dat when
// none) is read again and y receives the raw counts,
// var the counting times and yc(j) is multiplied by var(j) / mean time, for the
// points read (at most the pattern's points; the mean is taken over the
// times read).  A file that can no longer be read leaves the profiles as
// they are and says so in the listing.  Returns whether the profiles were
// rescaled.
bool counting_time_rescale(int i);

// Puts back the observed, calculated and variance profiles of pattern i as
// they were before counting_time_rescale changed them (nothing when it did
// not): the plot files show the raw counts, while what the run computes
// after them (the analysis of the refinement draws on the variances) takes
// the profiles the refinement was made on.
void counting_time_restore(int i);

} // namespace qm_final_calc_out
