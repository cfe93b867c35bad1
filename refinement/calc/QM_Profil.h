// qm_profil: the normalised peak shape of one reflection at one profile
// point, for every profile-function number Npr of a phase in a pattern, with
// the constants of the Pearson VII shape, the two functions of the empirical
// asymmetry correction, the derivatives of the split shapes, and the
// distribution of the derivatives of a point over the refined parameters
// for the shapes with axial-divergence asymmetry (Npr 7 and 12).
//
// Inputs and outputs pass through prfx (QM_Prfx.h): the caller sets the
// point, the reflection and its widths; profil writes prfder (minus the
// derivative of the logarithm of the shape by x = (delta/H)^2) and, for Npr
// 7 and 12, the five derivatives dprdt .. dprdd.
//
// Shapes, x = (delta/H)^2, H = tl1, eta = etm1(iph, n):
//    0 Gaussian                 0.93943727 exp(-4 ln2 x) / H
//    1 Lorentzian               0.63661975 / (1 + 4x) / H
//    2 modified Lorentzian      0.81944966 / (1 + 1.6568543 x)^2 / H
//    3 intermediate Lorentzian  0.76642096 (1 + 2.3496041 x)^(-3/2) / H
//    4 three-part pseudo-Voigt  (ci pV(xp) + (1 - ci - cd) pV(x) + cd pV(xm)) / H
//   -4 two-part Gaussian        (ci G(xp) + (1 - ci) G(xm)) / H
//    5 pseudo-Voigt             pV(eta, x) / H
//    6 Pearson VII              cc4 / (1 + 4 (2^(1/m) - 1) x)^m / H
//    7, 12 pseudo-Voigt with axial-divergence asymmetry (Finger, Cox, Jephcoat)
//    8 numerical shape          interpolated in the tables of the shape file
//   11 split pseudo-Voigt       two halves of their own width and mixing
// xp, xm: ((delta +- dd)/H)^2.  Npr 9, 10, 14 (back-to-back exponentials with
// a pseudo-Voigt) and 13 (Ikeda-Carpenter): the time-of-flight shapes of
// krsl_powderprofiles_tof from the fields of prfx.
#pragma once

#include <cstdint>
#include <vector>

#include "text_records/KRSL_Text_Records.h"

namespace qm_profil {

// The shape value of the current point (inverse abscissa units).  An
// unknown profile number stops the run with " Illegal profile Function
// request".
float profil(int n, int npr, float x, float pos);

// fa = 2 z exp(-z^2), fb = fa (4 z^2 - 3): the two functions of the
// empirical asymmetry correction (Berar and Baldinozzi).
void fabzp(float z, float& fa, float& fb);

// Pearson VII constants of phase prfx::iph in pattern n from m = etm1: tf1 =
// C = sqrt(2^(1/m) - 1), tf2, cc4 = 2 C Gamma(m) / (sqrt(pi) Gamma(m - 1/2)),
// tf4, tf6, tf8 (d ln cc4 / dm), tf9.  m below 0.6 stops the run.
void prsvii(int n);

// Gamma(m)/Gamma(m - 1/2) and its derivative by m at m_i = 0.6 + 0.02 (i - 1),
// i = 1 .. 52, the table the Pearson VII normalisation interpolates.
float rgd(int i);
float dgd(int i);

// Derivatives of the numerator of the three-part (dpr4) and two-part
// (dprm4) shapes: k = 1 by eta, 2 by ci, 3 by cd, 4 by dd.  Any other k (and
// the derivatives a shape does not have) leaves out unchanged.
void dpr4(int n, int k, float& out);
void dprm4(int n, int k, float& out);

// ---- the derivative distribution by classes of factor ------------------------------------
//
// The factor F(k) that a point gives the stored derivative of parameter k
// depends on k only through the part of the shape that k moves: the
// intensity (1), a width, the position, a mixing term, an asymmetry term.
// factor_classes gives every parameter number 1..maxs of a reflection its
// class, from the parameter numbers of its phase and pattern (lpar, lglb,
// lvk), once per reflection and cycle; factor_values_* give the value of
// every class at one point.  deriv(k) += dersto(irc, k) d F(k) is then a loop
// over the reflection's own non-zero derivatives, each times the value of
// its class.  A later rule overrides an earlier one; the class zero is a
// factor 0.
enum class factor_class : std::uint8_t {
    one, zero, width, width_right, width_both, half_position, position, mixing, mixing_right,
    asym_sl, asym_dl, asym_fa, asym_fb, strain7, lorentz_tan, lorentz, xi7,
    split_eta, split_ci, split_cd, split_cd_tan, split_dd,
    // Time of flight: the Gaussian variance, the Lorentzian FWHM, the
    // position (the entry holds minus the derivative of the position), the
    // rise and decay rates, kappa, the strain and xi terms, and the
    // crossover point and sharpness of profile 10, the cell (the metric and
    // the vectors: position, widths, rates, the storage term of profile 13
    // and the geometric factor follow d) and the bank angle 2 sin(theta)
    // (intensity, and the rise and storage term of profile 13).
    tof_var, tof_lor, tof_pos, tof_alpha, tof_beta, tof_kappa, tof_strain, tof_xi, tof_xcross, tof_wcross,
    tof_cell, tof_bank,
};
inline constexpr int n_factor_classes = static_cast<int>(factor_class::tof_bank) + 1;

// What the classes of a reflection depend on: pattern n, phase iph, profile
// npr, its special block ispec (0 none), the asymmetry in use (position at
// most Rlim), the position with its shifts at most 90 degrees (profile 11),
// no anisotropic size model and no strain model above 1 (profile 7).
struct factor_context {
    int n = 0, iph = 0, npr = 0, ispec = 0;
    int unit = 0; // the x unit of the pattern: 1 time of flight takes the rules of its own shapes
    bool use_asym = false, low_angle = true, nomicro = true;
};
// table[k], k = 1..maxs: the class of parameter k (table[0] unused).
void factor_classes(const factor_context& c, std::vector<std::uint8_t>& table);

// The value of every class at the current point (prfx as profil left it;
// arguments as for deriv_pr12, deriv_pr7, deriv_prof below).  false: the
// point gives no derivative at all (a shape value too small to divide by).
bool factor_values_pr12(int n, int irc, float omega, float fa, float fb, float asym, float* values);
bool factor_values_pr7(int n, int ir, int irc, float omega, float fa, float fb, float asym, float* values);
bool factor_values_prof(int n, int npr, int irc, float omega, float x2, float hs, float asym, float fa, float fb,
                        float* values);

// deriv(k) += dersto(irc, k) d F(k) for k = 1 .. maxs, for a reflection of
// profile 12 (deriv_pr12) or 7 (deriv_pr7): F(k) = 1 for a parameter that
// acts through the intensity, or the factor of the width, mixing, position,
// asymmetry parameter that k is.  ir the reflection, irc its slot in the
// store, ispec the first phase slot of its own profile parameters (0 for none),
// d the intensity without F^2 and corrections, omega the shape value, fa, fb
// the asymmetry functions, asym the asymmetry factor (its own dependence on
// the position and the width, through delta/H, included);
// nomicro: no anisotropic size model and no strain model above 1.
//
// The hkl-dependent shift coefficients (phase slots 64 to 84) get the
// position factor whenever a shift model is refined (ishif not 0), as the
// shift itself uses them.
void deriv_pr12(int n, int irc, int ispec, float d, float omega, float fa, float fb, float asym);
void deriv_pr7(int n, int ir, int irc, int ispec, float d, float omega, float fa, float fb, float asym,
               bool nomicro);

// The same for every other shape: deriv(k) += dersto(irc, k) d F(k), F(k)
// the derivative of the logarithm of the shape (and of the asymmetry
// factor) by the width, position, mixing or split term that parameter k
// changes, 1 for the intensity parameters.  npr the profile number, x2 =
// (delta/Hs)^2 with Hs the width of the side (profile 11) or of the peak,
// asym the asymmetry factor (1 without asymmetry), fa, fb the asymmetry
// functions; prfx holds the point and the reflection as profil left them.
// The asymmetry factor's own dependence on the position and the width
// (through delta/H) is part of the position and width factors.
//
// Profile 11: a parameter of one half acts on the other half's points
// through the normalisation W = (w_l H_l + w_r H_r) / 4 (w = 1.0126586 eta
// + 2.128934), so it gets d ln(1/W) there; xi (par 33) is a mixing
// parameter of the left half; U V W (3 to 5, and 43 to 45 of a
// second-wavelength reflection) widen the left half, 46 to 48 the right.  A
// special reflection's Gaussian term (the first of its block) is a width of
// HG^2 and its shift a position; its tan^2 and Lorentzian terms get 0 (they
// enter only profile 7).
// (Profile 12 gives those terms 0 too.)
void deriv_prof(int n, int npr, int irc, int ispec, float d, float omega, float x2, float hs, float asym, float fa,
                float fb);

// ---- the direct cell of a refined reciprocal metric -------------------------------------------
//
// The cell of a phase is refined as the six coefficients G1..G6 = A..F of
// 1/d^2 = A h^2 + B k^2 + C l^2 + D kl + E hl + F hk.  The direct metric is
// the inverse of the reciprocal one; with the cyclic triples (i, j, k):
//   a_i^2 = P / Q,  P = 4 G(j) G(k) - G(3+i)^2,  Q = 4 x 4 det(G*),
//   cos(angle between axes j and k) = T / sqrt(U),
//   T = G(3+j) G(3+k) - 2 G(i) G(3+i),
//   U = (4 G(i) G(j) - G(3+k)^2) (4 G(i) G(k) - G(3+j)^2),
// and the standard deviations follow from the covariance V of A..F by
// first-order propagation, sigma^2 = R.V.R with R the gradient of the
// quantity (Giacovazzo et al., Fundamentals of Crystallography, ch. 2).

// Work rows of esd, kept after each call: the gradient of the last
// quantity (R), the results a, b, c, alpha, beta, gamma (S) and their
// standard deviations (E).
inline constinit krsl_text_records::array1<float> esd_r{"R", 1, 6};
inline constinit krsl_text_records::array1<float> esd_s{"S", 1, 6};
inline constinit krsl_text_records::array1<float> esd_e{"E", 1, 6};

// g (1..6): in A..F, out a, b, c, alpha, beta, gamma (degrees); v (6 x 6):
// in the covariance of A..F, out with its diagonal replaced by the standard
// deviations of the six direct constants.  Every variance is multiplied by
// `scale` before the square root.  An angle whose squared cosine is at most
// 1.0e-10 is 90 with deviation 0; an angle whose off-diagonal coefficient
// G(3+i) has no variance (fixed by symmetry) has deviation 0; with a = b
// the deviation of a is that of b.
void esd(krsl_text_records::array2<float>& v, krsl_text_records::array1<float>& g, float scale);
// sqrt(max(0, r.v.r) scale): the deviation of a quantity of gradient r.
float errorp(const krsl_text_records::array2<float>& v, const krsl_text_records::array1<float>& r, float scale);
// The direct cell of phase iph in pattern n from its cell slots 6..11 of
// par: v the covariance m_a m_b rjac(l_a, l_b) of the refined slots (0 for
// a fixed one), converted by esd with scale 1; g the direct cell.
void direct(int n, krsl_text_records::array2<float>& v, krsl_text_records::array1<float>& g, int iph);

} // namespace qm_profil
