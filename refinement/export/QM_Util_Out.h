// qm_util_out: services of the cycle report that the structure export
// module holds: the box limits of refined parameters while the shifts of a
// cycle are applied, the report of the parameters that hit a limit, and the
// principal axes and RMS displacements of an anisotropic atom.
//
// Reads and writes the per-parameter arrays of quelmark_params (numpar,
// vlim1, vlim2, iana, shf, jplim); writes the listing (unit 7) and the
// summary (unit 8) when they are open.  Keeps no state of its own.
#pragma once

#include "text_records/KRSL_Text_Records.h"

namespace qm_util_out {

// Moves `value` by the cycle's `shift` (relaxation x multiplier x solution of
// parameter k) within the box of parameter k:
//  - a parameter without limits (numpar(k) = 0) takes value + shift;
//  - a parameter already moved in this update (iana(k) = 1) takes the shift
//    applied to its first value times this value's multiplier `mult`;
//  - otherwise the new value is clamped to [vlim1(k), vlim2(k)] (the lower
//    limit tested first); a clamp appends -k (lower) or +k (upper) to jplim
//    and counts it in `count`; shf(k) receives the shift actually applied and
//    iana(k) becomes 1.
void limite(float& value, float shift, float mult, int k, int& count);

// The report of the parameters in jplim(1..count): a warning heading and one
// line per parameter with the limit it was fixed to, to the listing always
// and to the summary when `last` (last cycle or the pass after convergence).
void plimite(bool last, int count, int maxs);

// The displacement ellipsoid of one atom of phase n from its six betas
// (beta11, beta22, beta33, beta12, beta13, beta23, each times 10^4): the
// eigenvalues and eigenvectors of U in the orthonormal frame of the phase's
// cell, Uequiv and Bequiv, and, when no eigenvalue is negative, the RMS
// displacement along each principal axis with its angles to a, b and c;
// written to the listing.
void rms_b(int n, const krsl_text_records::fixed_array1<float, 1, 6>& beta);

// The numbers rms_b writes, without writing them (for the report and its tests).
struct ellipsoid_type {
    krsl_text_records::fixed_array1<float, 1, 3> lambda;      // eigenvalues of U (A^2), in the solver's order
    krsl_text_records::fixed_array2<float, 3, 3> vectors;     // eigenvector i in column i (orthonormal frame)
    krsl_text_records::fixed_array2<float, 3, 3> angles;      // angles(j, i): eigenvector i to cell axis j (degrees)
    krsl_text_records::fixed_array1<float, 1, 3> rms;         // sqrt of the non-negative eigenvalues
    float uequiv = 0.0f;
    float bequiv = 0.0f;
    int negative = 0; // number of negative eigenvalues
};
ellipsoid_type displacement_ellipsoid(int n, const krsl_text_records::fixed_array1<float, 1, 6>& beta);

} // namespace qm_util_out
