// qm_rfactors: chi-square and the R-factors of a profile pattern, built by
// the profile-calculation subsystem; the least-squares engine calls
// chisq1 once per active profile pattern and cycle.
#pragma once

namespace qm_rfactors {

// Chi-square and R-factors of pattern n in cycle `cycle` with the report
// code (0 during the cycles, 123 after convergence): fills es2, s2 and the
// R-factors of the pattern.
void chisq1(int n, int cycle, int code);

} // namespace qm_rfactors
