// qm_profil, background: the background of every profile pattern from its
// refined parameters, its derivatives with respect to them, and the
// background of one point as the summation and the listings read it.
//
// Models, by the pattern's items (the parameters are glb(k, n), k from 14,
// the "Bck_" parameters):
// - interpolated points (brefint): the heights of nb points at pos(j, n),
//   height of point j in glb(13 + j, n); linear between neighbouring
//   points, flat at the first height before the first point and at the last
//   height after the last point.  Nothing is written into pos or glb: the
//   flat end needs no extra point, so the heights never reach the scales of
//   the extra background profiles (glb 391 to 400);
// - Chebyshev series (nbckgd 5, refined): c0..c23 in glb 14..37 in
//   t = 2 (x - mid) / (thmax - thmin) clamped to [-1, 1];
// - cosine Fourier series (nbckgd 4, refined): c0..c17 in glb 14..31,
//   cos(n f x) in degrees, f = 180 / thmax for time of flight, else 1;
// - polynomial (every other kind): b0..b11 in glb 14..25,
//   sum b_n r^n (n <= 8) + b9 / x' + b10 / x'^2 + b11 / x'^3 with
//   x' = max(x, 0.1), r = x' / bkpos - 1;
// - amorphous terms (nbckgd 1, refined) after the polynomial: six Debye
//   terms A_m sin(Q R_m) / (Q R_m), A in glb 26..31, R in glb 32..37, Q from
//   the abscissa by the x unit (0 2theta, 1 time of flight, 2 energy, 3 Q,
//   4 s; no term for another unit, nor where Q <= 0); for time of flight Q =
//   2 pi Dtt1 / t, and under a calibration without a linear term (Dtt1 not
//   above 0, or small against Dtt2: not linear_term) 2 pi / d with d the
//   root of t = Dtt1 d + Dtt2 d^2 (2 pi Dtt1 / t was 0 or nearly);
// then for every kind the extra background profiles (iglmore 2 or 3) with
// their scales glb(390 + m, n), and, for a refined job, the clamp of values
// below 0 or above the largest count to 0.
//
// The derivatives use the same slots as the values: an interpolated point
// between pos(J-1) and pos(J) at fraction t gives 1 - t to the height of
// point J-1, glb(12 + J), and t to that of point J, glb(13 + J).
// Single precision throughout.
#pragma once

#include <cstddef>

#include "text_records/KRSL_Text_Records.h"

namespace qm_profil {

// Recomputes bk(1..npts(n), n) of pattern n from its background model.
void background_pattern(int n);

// The derivative of the background of point i of pattern n with respect to
// every background slot: d(k), k = 14..NGL, holds d bk(i, n) / d glb(k, n)
// (the other entries 0).  A clamped point has no derivative.  The values
// are those of background_pattern for the current glb.
void background_slot_derivatives(int i, int n, krsl_text_records::array1<float>& d);

// Adds the derivatives of the background of point i of pattern n into
// quelmark_params::deriv at the parameter numbers lglb(k, n) of the refined
// slots, each times its multiplier aglb(k, n) (the value moves by the
// multiplier times the shift of its parameter).  The profile summations of
// every x unit call it once per point of a pattern whose background is
// refined (bref, brea, or refined extra-profile scales).
void add_background_derivatives(int i, int n);
// The same into deriv[l - 1], l = 1..maxs (a buffer of the point loop).
void add_background_derivatives(int i, int n, float* deriv);

// The background of pattern n as a loop over its points reads it: made once
// before the loop (the parameters do not change within it), so that a point
// reads no array of the model, only the point's own extra profiles.  For a
// series background it holds the series' constants and coefficients, the
// amorphous terms, the scales of the extra profiles, the clamp, and the
// refined parameter and multiplier of each slot; the other models (the
// interpolated points and the stored curve) are read at each point as
// add_background_derivatives reads them.  The derivatives it gives are bit
// for bit those of add_background_derivatives.
struct point_background_type {
    static constexpr int series_slots = 24; // glb 14..37
    static constexpr int extra_slots = 10;  // glb 391..400
    int n = 0;
    // The series of the values (every model but the interpolated points).
    enum class kind_type { none, chebyshev, cosine, polynomial } kind = kind_type::none;
    // Whether a point's derivatives are those of the series (else they are
    // read at the point, as add_background_derivatives reads them).
    bool series_derivatives = false;
    float mid = 0.0f, range = 1.0f, f = 1.0f, bkpos = 1.0f; // the series' constants
    bool amorphous = false;
    int unit = 0;
    float lambda = 1.0f, dtt1 = 1.0f, dtt2 = 0.0f;
    bool linear_term = true; // (time of flight: Dtt1 carries the calibration, qm_micro_structure)
    int extras = 0; // extra background profiles
    bool clamp = false;
    float yo_max = 0.0f;
    int points = 0; // npts(n): the points whose extra profiles are read unchecked
    float coef[series_slots] = {};
    float extra_scale[extra_slots] = {};
    // The parameter (0: none) and multiplier of slot 14 + j and of 391 + j.
    int param[series_slots] = {}, extra_param[extra_slots] = {};
    float mult[series_slots] = {}, extra_mult[extra_slots] = {};
};
// The model of pattern n for the parameters as they are now.
void prepare_point_background(int n, point_background_type& m);
// Adds the derivatives of the background of point i into deriv[l - 1], as
// add_background_derivatives(i, m.n, deriv) does.
void add_background_derivatives(const point_background_type& m, int i, float* deriv);
// The same for the `count` points points[c] into rows + c * stride, the
// basis of a polynomial series without amorphous terms computed for all of
// them at once (as vectors over the points); the same bits.
void add_background_derivatives(const point_background_type& m, int count, const int* points, float* rows,
                                std::size_t stride);

// Whether any background slot of pattern n carries a refined parameter
// (lglb(k, n) from 1 to maxs, k = 14..NGL): without one a point has no
// background derivative, and the point loop of a cycle, which asks once,
// skips the evaluation.
bool refined_background(int n);

// The background of point i of pattern n: for a stored curve (nbckgd 1,
// isbac 1) the curve bk read off at the stretched and shifted abscissa
// (1 + glb 16) x + glb 17, scaled by glb 14 and offset by glb 15; otherwise
// bk(i, n) as computed for the cycle.
float backa(int i, int n);
// Whether the background of pattern n is a stored curve (backa reads the
// curve; for every other model it is bk(i, n)).
bool background_from_curve(int n);

} // namespace qm_profil
