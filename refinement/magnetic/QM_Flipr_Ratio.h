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

#include <atomic>
#include <complex>

#include "math/KRSL_Math_3D.h"
#include "reflections/QM_Reflections_Integ.h"

namespace qm_flipr {

// The bound of R, the largest ratio an observation may give too.
inline constexpr float max_flipping_ratio = reflections_mod::max_flipping_ratio;

struct flip_extinction_type {
    float y1 = 1.0f, y2 = 1.0f, y3 = 1.0f;
    // dy1/dF_M,r, dy1/dF_M,i, dy2/dF_M,r, dy2/dF_M,i, dy3/dF_M,r, dy3/dF_M,i
    float dymag[6] = {0, 0, 0, 0, 0, 0};
    // The same by the nuclear structure factor F_N.
    float dyfn[6] = {0, 0, 0, 0, 0, 0};
};

struct flip_ratio_type {
    float ip = 0, im = 0, r = 1;
    float dr_dfmr = 0, dr_dfmi = 0;     // by the magnetic structure factor (with the paths through y)
    float dr_dfnr = 0, dr_dfni = 0;     // by the nuclear structure factor (with the paths through y)
    float dr_dy[3] = {0, 0, 0};         // by y1, y2, y3
};

flip_ratio_type flipping_ratio(std::complex<float> fn, std::complex<float> fm, float q2, float pplus, float pminus,
                               const flip_extinction_type& y = {});

// The magnetic amplitudes that the observed ratio ro implies, the phase of
// F_M relative to F_N being that of the model: with F_M = mu v, v the
// direction of the calculated F_M taken with the sign that makes
// c = Re(F_N v*) / |F_N| >= 0 (in_phase, 1 for a centric reflection with
// real F_N and F_M, |cos| of the angle between the calculated F_N and F_M
// of an acentric one), the roots x of Ro I- = I+ in x = q^2 mu / |F_N|,
//     a x^2 + b x + a' = 0,  a' = Ro A- - A+,  b = 2 c (Ro B- - B+),
//     a = a' + y3 (Ro - 1) (1 - q^2) / q^2,
// give m = |x| |F_N| / q^2 / 0.2695420086 (Bohr magnetons; fn is F_N of a
// centric reflection or |F_N|: only its magnitude enters).  chosen is the root
// nearer to |calc| (m1 on a tie), sigma its standard deviation from sig(Ro)
// through dx/dRo.  A vanishing leading coefficient (|a| <= 1e-6) leaves the
// linear root x = -a'/b, whose slope dF/dx is b.  A ratio that gives no
// amplitude has sigma 0: q^2 = 0 or F_N = 0 (R is then the same for any
// F_M; every amplitude 0), a and b both vanishing (amplitudes 0), or no
// real root (both amplitudes those of the vertex -b/2a, the nearest the
// model comes to the ratio).  So sigma is above 0 exactly when the ratio
// gives the amplitude.
struct observed_amplitude_type {
    float m1 = 0, m2 = 0, chosen = 0, sigma = 0;
};
observed_amplitude_type observed_magnetic_amplitude(float ro, float sig, float fn, float q2, float pplus,
                                                    float pminus, float calc, const flip_extinction_type& y = {},
                                                    float in_phase = 1.0f);

// The extinction factors y1, y2, y3 of reflection irefl of phase iphase in
// pattern ipat by the phase's model, with the derivatives by E1 .. E6
// (dyp, dym, dypm, six elements each) and by F_M (dymag; for every model,
// the Becker-Coppens ones through their I dy/dI: the factors change with
// the intensities of the channels, and so with every parameter of F_N and
// F_M).  A negative E1 of
// the isotropic model is reset to 1e-5 in par (as for integrated
// intensities), the anisotropic form is clamped at 0, and a reflection on or
// beyond the sphere of reflection keeps the factors 1.  dyfn, when given
// (six elements, laid out as dymag), receives the derivatives by F_N.
void correct_fr(int ipat, int irefl, int iphase, const krsl_math_3d::vec3_sp& h, float s2, float fnr, float fni,
                float fmr, float fmi, float& y1, float& y2, float& y3, float (&dyp)[6], float (&dym)[6],
                float (&dypm)[6], float (&dymag)[6], float* dyfn = nullptr);

// Set once the warning of a scale code above 6 (a magnetic scale of 0) has
// been written in this run; start_run clears it.
inline std::atomic<bool> scale_code_warned{false};
// The state of a new run: the warning of a scale code above 6 is written
// again at its first such ratio.
inline void start_run() { scale_code_warned.store(false, std::memory_order_relaxed); }

// The flipping ratio R = I+ / I- of reflection irefl of pattern ipat for
// phase iphase (nsym operators, natom atoms after offset, icent 1 acentric
// or 2 centric, h the indices, s2 = (sin theta/lambda)^2), from the atoms:
//   F_N = c sum_atoms b T_iso Occ sum_ops o DW e^{i phi},
//   F_M = c k sum_atoms f T_iso Occ sum_ops m DW e^{i phi},
// c = N_lat icent / ocf, k the magnetic scale of the reflection (icod: 1..5
// the phase slots 1..5, 6 slot 12), b = f' + i f'' of the atom's nuclear
// species (1 for a negative species), o the form factor of an atom of
// negative species (an object's own, or the scattering length of the
// species associated to a model atom), f the radial expansion of
// an MPOL atom (1 for the others), m the form factor of a local-frame model
// atom along L e(h R) per operator (1 for MPOL), phi = 2 pi (h R . x + h.t)
// (only the cosine for icent = 2, where a local-frame model atom adds
// Re(m e^{i phi}): the operator with its inverted partner, whose form
// factor is m*).  With read_strf F_N is refs(irefl, 5..6).
// Stores ggi, cci (F_N), asfa, bsfa (F_M in Bohr magnetons), |F_M|^2
// in the last maxreflx points of bk, the extinction factors in halfl,
// halfg, corr (1 without a model), the phase of F_M and the observed magnetic
// amplitude (jfou) and, when parameters are refined, adds the derivatives
// of R by the magnetic scale (at any scale, 0 and negative ones too) and
// the extinction parameters (times the sign
// of the code), and by the positions (through the phase of each operator),
// the Biso (through T_iso), the occupancies, the betas (through the
// anisotropic factor), all four through the nuclear and the magnetic sum,
// and by the form-factor columns (of a model atom through F_M, of an
// object through F_N; times the multiplier of the code) into deriv.
void flipr(int ipat, int irefl, int iphase, int nsym, int natom, int offset, int icent,
           const krsl_math_3d::vec3_sp& h, float s2, float& r);

} // namespace qm_flipr
