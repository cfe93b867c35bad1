// qm_output_files (final share): the selected-points profile file of a
// pattern, written by the final pass (QM_Output_Files_Points.cpp).
#pragma once

#include <optional>

namespace qm_output_files {

// select_points(n, npoints, all) writes the selected-points profile file of
// pattern n (npoints its points), which the control-file reader reads back
// as the special profile of a later run, under the name that reader opens
// (quelmark_inout::special_profile_name of fileprof(n)): a header with the
// counts and the zero and conversion constants, then per point its record
// (place N, point i, the numbers NRef1..NRef2 of the reflections listed,
// three intensities, the background, the abscissa and the positions of the
// first and last reflection listed, 0 when none) and the contributions
// "jLPC_x_Omega" of the reflections listed, eight to a record.
//
// The points: with `all` every point 1..npoints; otherwise the points at
// the positions of the wavelength-1 reflections of the phases of kind Jbt 2
// within the measured range and outside the excluded regions, one entry per
// point in increasing order (the points of several such phases merged, so
// the list never holds more than the points of the pattern).  The
// reflections listed at a point are those of its reflection range (kr) that
// belong to the last phase of kind 2, N (2theta: of wavelength 1), numbered
// by their running number among the wavelength-1 reflections of N.  The
// intensities: with several phases, or Jvi of N -13 or -10, the phase's own
// intensity sum scale F^2 c_k plus the background, the variance and the
// observed counts; otherwise observed, variance, calculated.  A pattern
// whose x unit is neither 2theta nor time of flight gets the header alone.
// A file that cannot be created is named on the console and in the listing
// and sets quelmark_inout::output_failed; the run goes on.
void select_points(int n, int npoints, std::optional<int> all = std::nullopt);

// The contribution c of reflection k at point i of pattern n: the shape of
// the reflection at the point, as the final pass places and shapes it
// (qm_output_cycles::reflection_window, reflection_shape, point_shape),
// times refs(k, 3, n) and corr(k, n).  prof_contrib_cw on 2theta data,
// prof_contrib_tof on time-of-flight data.  Both leave the current-point
// state of prfx holding this reflection at this point.
void prof_contrib_cw(int i, int k, int n, float& c);
void prof_contrib_tof(int i, int k, int n, float& c);

} // namespace qm_output_files
