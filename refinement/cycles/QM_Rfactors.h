// qm_rfactors: chi-square and the R-factors of a profile pattern.
//
// chisq1 walks the points of a pattern once per cycle, after its calculated
// profile is complete, and accumulates the sums of the fit statistics twice:
// over every non-excluded point, and over the points with Bragg
// contributions (kr neither 0 nor kr_excluded()).  The second set is the
// first minus the points without Bragg contributions.  From the sums come the
// profile R-factors Rp, Rwp (plain and with the background subtracted from
// the observed counts), the deviance and the Durbin-Watson statistic
// (Durbin and Watson, Biometrika 37 (1950) 409).  In the last cycle it also
// forms the factor for the standard deviations under serially correlated
// residuals (Berar and Lelann, J. Appl. Cryst. 24 (1991) 1; Berar,
// Adv. X-ray Anal. 35 (1992) 1).
//
// calc_rfac derives the degrees of freedom, expected R-factors, chi-square,
// deviance per degree of freedom, the Durbin-Watson limit and the N-sigma of
// the goodness of fit from the sums; write_r_factors reports them.
//
// Writes the statistics of the pattern in quelmark_params (QM_Globals_Patterns.h);
// all sums single precision, in point order.  Nothing is checked: a zero
// divisor gives an infinity or a NaN, as the listing then shows.
#pragma once

#include "text_records/KRSL_Text_Records.h"

namespace qm_rfactors {

// The tag of each pattern in the summary line of its R-factors ("L.S." or
// "M.L."), indexed by pattern.
using pattern_tags = krsl_text_records::fixed_array1<krsl_text_records::fstring<4>, 1, 80>;

// The sums and R-factors of pattern n in cycle `cycle` with the report
// code (0 during the cycles, 123 for the pass after convergence); in the
// last cycle (cycle = mcycle) or with code 123 also scor(n), written to
// the summary and the listing.
void chisq1(int n, int cycle, int code);

// The derived indicators of pattern n from the sums of the last chisq1 and
// from num(n), num1(n), maxs and n_patt.
void calc_rfac(int n);

// Writes the statistics of pattern n after calc_rfac: the listing records
// when print_cycle, the summary (and, with jcil > 0, the .rpa records on
// unit 2) when final_cycle, the console lines always; all points first,
// then the points with Bragg contributions.  Stores the background-corrected
// expected R-factors r_expected(n) and er_expected(n) first.
void write_r_factors(int n, bool print_cycle, bool final_cycle, int icycle, const pattern_tags& tags);

} // namespace qm_rfactors
