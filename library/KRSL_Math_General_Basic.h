// krsl_math_general, basic half: module state (error pair and comparison
// tolerances), degree trigonometry, tolerant comparisons, integer and lattice
// arithmetic, swapping, sorting and searching, interpolation and fitting.
#pragma once

#include "KRSL_Text_Records.h"

namespace krsl_math_general {

// ---- error pair ------------------------------------------------------------------
// Operations that can fail clear the pair when they start, set the flag and a
// message when they fail, and return; the caller tests err_mathgen afterwards.
inline bool err_mathgen = false;
inline krsl_text_records::fstring<150> err_mathgen_mess;

void init_err_mathgen();

// ---- comparison tolerances -------------------------------------------------------
// epss: 4-byte tolerance of the real comparisons (default 1.0e-5);
// ep_ss: 8-byte tolerance of the 8-byte integrality tests and eigen-solvers.
inline float epss = 1.0e-5f;
inline double ep_ss = 1.0e-12;

void set_epsg_sp(float x);
void set_epsg_dp(double x);
// epss back to 1.0e-5; ep_ss is left as it is.
void set_epsg_default();
float epss_val();
double ep_ss_val();

} // namespace krsl_math_general
