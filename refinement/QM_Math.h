// qm_math: small numerical routines shared by the export writers and the
// cycle results.
#pragma once

#include "KRSL_Text_Records.h"

namespace qm_math {

// Low-pass Fourier filter of y(1..n) in place with a window of pts points:
// padded with zeros to a power of two m >= n + 2 pts (m <= capacity, else
// the run stops with "=> Too many points for Fourier filtering!"), real
// transform of half the padded array, damped coefficients, inverse; y(1..)
// returns at half amplitude, which the callers double.
void smooft(krsl_text_records::array1<float>& y, int n, float pts, int capacity);

} // namespace qm_math
