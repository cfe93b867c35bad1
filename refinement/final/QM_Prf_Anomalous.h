// qm_prf: anomalous differences between a pattern measured near an
// absorption edge (resonant scattering) and a reference pattern measured
// away from it (Anm -1).  anomalous_difference_pattern writes the Vistrace
// graphics file (".vgf") of the observed and calculated differences on a
// common grid of 2 sin(theta)/lambda; anomalous_difference_simpat simulates
// the measurement: the pattern recomputed with the reference's squared
// structure factors (transform_pattern), Poisson noise drawn on it (seeded
// by the run's noise-seed rule), and the differences written as a profile
// file and a graphics file.  A pair that gives nothing to divide by (a zero
// sum, no peak above background, disjoint ranges, fewer than two grid
// points), or a file that cannot be created, writes no file but one
// listing line saying why; the run goes on.
#pragma once

#include <string>
#include <vector>

namespace qm_prf {

// Resamples the curve (x, y) of n_in points (x increasing) onto the grid
// x0 + (k - 1) step, k = 1 .. n_out, by linear interpolation between the
// two points that bracket each grid point (both ends included); y receives
// the n_out values, and every element beyond them 0 (y is grown to at least
// max(n_in, n_out) elements).  A grid point outside [x(1), x(n_in)] gets the
// end value when it lies within 10^-4 step of the end (the rounding of the
// last grid point), otherwise 0.
void linear_interpol(int n_in, const std::vector<float>& x, std::vector<float>& y, float x0, float step, int n_out);

// The graphics file <code>_<n>_<r>.vgf of pattern n (Anm 1) against the
// reference r (Anm -1); np_n and np_r the points of the two patterns.
// Returns whether the file was written.
bool anomalous_difference_pattern(int n, int r, int np_n, int np_r);

// The profile of pattern a at its points from its own reflections, peak
// shapes and corrections, with the squared structure factor of each
// reflection taken from the reflection of pattern b with the same code
// (nothing from a reflection that b does not hold), without background.
// out holds at least npts(a) elements, every element beyond them 0.
void transform_pattern(int a, int b, std::vector<float>& out);

// The simulated anomalous-difference files of pattern n (Anm 2) against the
// reference r: <code>_<n>_<r>.prf and <code>_<n>_<r>.vgf.  np: the points of
// pattern n.  Returns whether the files were written.
bool anomalous_difference_simpat(int n, int r, int np);

// The name <code>_<n>_<r>.vgf, each number written whole (run together,
// 1 and 13 would give the name of 11 and 3); for ".prf" the profile's own
// name <code>_<n>_<r>.prf (anomalous_profile_file_name).
std::string anomalous_file_name(int n, int r, const std::string& extension);

// The name of the simulated anomalous-difference profile, <code>_<n>_<r>.prf:
// <code>_<n><r>.prf is the profile file of pattern nr, or of phase r in
// pattern n, and n and r run together would not tell 2, 13 from 21, 3.
std::string anomalous_profile_file_name(int n, int r);

} // namespace qm_prf
