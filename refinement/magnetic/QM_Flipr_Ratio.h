// qm_flipr, flipping ratios of polarised neutrons: the ratio R = I+ / I- of
// one reflection from its nuclear and magnetic structure factors F_N and
// F_M, the squared sine q^2 of the angle between the scattering vector and
// the polarisation, the polarisations P+ and P- of the two states and the
// extinction factors y1 (+ state), y2 (- state) and y3 (spin flip); the
// derivatives of R; the magnetic amplitude that an observed ratio implies;
// and the extinction factors of the three channels (correct_fr).
//
// The intensities (P. J. Brown, J. B. Forsyth and R. Mason, Phil. Trans. R.
// Soc. Lond. B290, 481 (1980)), X = F_N . F_M:
//     A+ = (y1 (1 + P+) + y2 (1 - P+)) / 2,  B+ = (y1 (1 + P+) - y2 (1 - P+)) / 2
//     A- = (y1 (1 - P-) + y2 (1 + P-)) / 2,  B- = (y1 (1 - P-) - y2 (1 + P-)) / 2
//     I+- = (|F_N|^2 + q^4 |F_M|^2) A+- + 2 q^2 B+- X + y3 q^2 (1 - q^2) |F_M|^2
// Without extinction y1 = y2 = y3 = 1: A+- = 1, B+ = P+, B- = -P-.
//
// I- = 0: with I+ = 0 as well (no scattering at all) R = 1; otherwise R is
// bounded at 1e6 (the ratio of a reflection whose - state vanishes), with
// zero derivatives there.
#pragma once

#include <complex>

#include "math/KRSL_Math_3D.h"

namespace qm_flipr {

inline constexpr float max_flipping_ratio = 1.0e6f;

struct flip_extinction_type {
    float y1 = 1.0f, y2 = 1.0f, y3 = 1.0f;
    // dy1/dF_M,r, dy1/dF_M,i, dy2/dF_M,r, dy2/dF_M,i, dy3/dF_M,r, dy3/dF_M,i
    float dymag[6] = {0, 0, 0, 0, 0, 0};
};

struct flip_ratio_type {
    float ip = 0, im = 0, r = 1;
    float dr_dfmr = 0, dr_dfmi = 0;     // by the magnetic structure factor (with the paths through y)
    float dr_dy[3] = {0, 0, 0};         // by y1, y2, y3
};

flip_ratio_type flipping_ratio(std::complex<float> fn, std::complex<float> fm, float q2, float pplus, float pminus,
                               const flip_extinction_type& y = {});

// The magnetic amplitudes that the observed ratio ro implies for a centric
// reflection with real F_N and F_M: the roots x of Ro I- = I+ in x = q^2
// F_M / F_N,
//     a x^2 + b x + a' = 0,  a' = Ro A- - A+,  b = 2 (Ro B- - B+),
//     a = a' + y3 (Ro - 1) (1 - q^2) / q^2,
// give m = |x F_N / q^2| / 0.2695420086 (Bohr magnetons).  chosen is the root
// nearer to |calc| (m1 on a tie), sigma its standard deviation from sig(Ro)
// through dx/dRo.  A vanishing leading coefficient (|a| <= 1e-6) leaves the
// linear root x = -a'/b (0 at q^2 = 1, where a = a'), with sigma 0; q^2 = 0
// carries no magnetic information: every amplitude 0.
struct observed_amplitude_type {
    float m1 = 0, m2 = 0, chosen = 0, sigma = 0;
};
observed_amplitude_type observed_magnetic_amplitude(float ro, float sig, float fn, float q2, float pplus,
                                                    float pminus, float calc, const flip_extinction_type& y = {});

// The extinction factors y1, y2, y3 of reflection irefl of phase iphase in
// pattern ipat by the phase's model, with the derivatives by E1 .. E6
// (dyp, dym, dypm, six elements each) and by F_M (dymag).  A negative E1 of
// the isotropic model is reset to 1e-5 in par (as for integrated
// intensities), the anisotropic form is clamped at 0, and a reflection on or
// beyond the sphere of reflection keeps the factors 1.
void correct_fr(int ipat, int irefl, int iphase, const krsl_math_3d::vec3_sp& h, float s2, float fnr, float fni,
                float fmr, float fmi, float& y1, float& y2, float& y3, float (&dyp)[6], float (&dym)[6],
                float (&dypm)[6], float (&dymag)[6]);

} // namespace qm_flipr
