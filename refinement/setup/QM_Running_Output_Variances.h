// variances: the correction of the variances of an observed pattern from a
// tabulated file (weighting scheme Iwg = 3), before the refinement starts.
//
// The correction file is the data file of the pattern with the extension
// ".wgt" (its name without extension, filedat, followed by ".wgt"), or else
// "corr_var.wgt" in the working folder: a header line, the code of the
// scattering variable (0 2theta, 1 time of flight, 2 s = 1/d, 3 Q = 2 pi / d;
// any other code is the profile abscissa itself) and a multiplier in free
// form, then one point a line, the variable and an amplitude, the variables
// increasing (the whole table is read, however many points the pattern
// has).  The squares of the amplitudes are interpolated linearly at
// the variable of every profile point (corr, 0 outside the table), and the
// variance of the point becomes var / (|corr| / 3.0e7 + 1).  The multiplier
// only enters the check file of the differences var - fact corr.
//
// Reads: npts, txv, var, ixunit, lamda(1, n), glb(1, n) (the zero shift),
// dtt1 of the pattern, filedat, filenam (the run code).  Writes: var of the
// pattern; the listing (unit 7); two check files named after the run code
// and the pattern, <code>_test_var_<n>.xy (abscissa, old variance, corr,
// new variance) and <code>_test_var2_<n>.xy (var - fact corr, abscissa,
// var / (fact corr), for the points with corr > 0).
//
// A correction file is outside input: a missing file, a code or multiplier
// that does not read, fewer than 5 points, or abscissae that do not
// increase leave the variances as they are, with warning lines in the
// listing that name the file and the line; the run goes on.
#pragma once

#include <string>

namespace variances {

// Corrects the variances of points 1..npts of pattern n.
void corr_variances(int n, int npts);

// The names of the two check files of pattern n (the run code filenam, the
// pattern number).
std::string check_file_name(int n);
std::string check_file_name_2(int n);

} // namespace variances
