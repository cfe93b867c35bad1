// krsl_powderprofiles_tof: the normalised peak shapes of time-of-flight
// neutron powder patterns with their analytic derivatives.
//
// - tof_jorgensen: back-to-back exponentials (rise alpha, decay beta)
//   convoluted with a Gaussian of variance sigma2 (Jorgensen et al., J. Appl.
//   Cryst. 11, 321 (1978)); tof_jorgensen_vondreele: the same convoluted with
//   a pseudo-Voigt of FWHM gamma and mixing eta, the Lorentzian part through
//   exp(z) E1(z) (Von Dreele, Jorgensen and Windsor, J. Appl. Cryst. 15, 581
//   (1982));
// - tof_carpenter: the moderator pulse of Ikeda and Carpenter (Nucl. Instr.
//   Meth. A239, 536 (1985)), a fast decay alpha and a slow (storage) decay
//   beta weighted by R = exp(-81.799 / (kappa lambda^2)), convoluted with the
//   pseudo-Voigt; the t^2 exp(-alpha t) of the fast part is the second
//   difference of the exponentials of the rates 0.95, 1 and 1.05 alpha.
//
// Every shape has unit area over the time axis (per microsecond).  Values
// and derivatives are single precision; the shapes compute in double.  The
// products exp(e) erfc(y) are taken stepwise (no factor above about exp(400))
// and, for y >= 20, by the asymptotic series of erfc (erfc itself leaves the
// normal doubles at 26.5), so a value is never an infinity nor a denormal; exp(e) erfc'(y) is the exact -2/sqrt(pi) exp(-t^2 / (2 sigma2)).
//
// A rise or decay rate that is not positive (a shape read without them, a
// pseudo-Voigt calculation of profile 7) means that side has no exponential:
// the shape is taken in the limit of an infinite rate there, so alpha = beta
// = 0 is the pseudo-Voigt (or the Gaussian) itself, finite and of unit area.
// tof_carpenter with alpha <= 0 is the pseudo-Voigt, with beta <= 0 or kappa
// <= 0 has no storage term (R = 0).
//
// lorcomp: when true the two pseudo-Voigt shapes add their Lorentzian part;
// one flag per thread, set by the caller before each reflection.
#pragma once

#include <complex>

namespace krsl_powderprofiles_tof {

inline thread_local bool lorcomp = false;

// Derivatives of a shape: by alpha, beta, dt (point minus peak), sigma2 (the
// Gaussian variance), gamma (FWHM), eta and kappa.
struct tof_shape_derivatives {
    float alfa = 0.0f, beta = 0.0f, dt = 0.0f, sigma = 0.0f, gamma = 0.0f, eta = 0.0f, kappa = 0.0f;
};

// The complementary error function by the Chebyshev-fitted approximation of
// fractional error below 1.2e-7 (Press et al., Numerical Recipes, 6.2), and
// its derivative -2/sqrt(pi) exp(-x^2); single and double precision.
float erfcc(float x);
float erfccp(float x);
double derfcc(double x);
double derfccp(double x);

// exp(z) E1(z) for complex z: the power series for |z| <= 2 and, up to
// |z| = 45, in a cone about the negative real axis; the continued fraction
// elsewhere, with its terms chosen by |z| and the argument; (1e300, 0) at
// z = 0.
std::complex<double> expi_e1(std::complex<double> z);
// h[j] = expi_e1(z[j]) for j < m, bit for bit, with the terms of several
// arguments taken side by side (as vectors of the processor).
void expi_e1_values(int m, const std::complex<double>* z, std::complex<double>* h);

// The shapes; d (when not null) receives the derivatives the shape has
// (tof_jorgensen: alpha to gamma; tof_jorgensen_vondreele: alpha to eta;
// tof_carpenter: all), the other members are left alone.
void tof_jorgensen(float dt, float alfa, float beta, float sigma2, float& value,
                   tof_shape_derivatives* d = nullptr);
void tof_jorgensen_vondreele(float dt, float alfa, float beta, float gamma, float eta, float& value,
                             tof_shape_derivatives* d = nullptr);
// The exponential integrals of the Lorentzian sides of the points dt[c],
// c < m, of one peak (rates alfa, beta, Lorentzian FWHM gamma), made ahead
// together (expi_e1_values) for this thread: the shapes of those points,
// asked for in the same order next, take them from there instead of one
// call each (the same values: a shape at any other argument computes its
// own).
void lorentz_sides_ahead(int m, const float* dt, float alfa, float beta, float gamma);
// dsp the d-spacing, s = 2 sin(theta) of the detector bank (lambda = dsp s).
void tof_carpenter(float dt, float dsp, float alfa, float beta, float gamma, float eta, float kappa, float s,
                   float& value, tof_shape_derivatives* d = nullptr);

// The window of a time-of-flight peak of FWHM h with rise rate rise and
// decay rate decay (<= 0: no exponential on that side), for a width factor
// wdt: left = wdt (h + ln 4 / rise), right = wdt (h + ln 4 / decay).  The
// exponential of a side falls by 4^-wdt over its part, so it leaves at most
// 4^-wdt of the area outside; the pseudo-Voigt part leaves what it leaves at
// wdt FWHM (the Gaussian nothing that counts for wdt >= 2, the Lorentzian
// about 1/(pi wdt) of its share per side), as for constant wavelength.
// Both are finite for any finite h and rates.
void tof_window(float h, float rise, float decay, float wdt, float& left, float& right);

// The window of the Ikeda-Carpenter shape (tof_carpenter) of FWHM h, fast
// decay alfa and storage decay beta (<= 0: no storage term), for a width
// factor wdt.  The pulse rises at the peak, so left = wdt h.  Before the
// pseudo-Voigt the pulse is (1 - R) G3 + R (G3 * S), G3(t) = alfa^3 t^2
// exp(-alfa t) / 2 (whose area beyond y / alfa is exp(-y)(1 + y + y^2/2),
// far more than one exponential of the rate leaves there) and S(t) = beta
// exp(-beta t); a sum of delays passes T1 + T2 only where one of them passes
// its own part, so right = wdt h + y / alfa + c / beta with c = wdt ln 4 +
// ln 2 and y the root of exp(-y)(1 + y + y^2/2) = 4^-wdt / 2 (without a
// storage term: c = 0 and the root for 4^-wdt) leaves at most 4^-wdt of the
// pulse, as tof_window does for one exponential, plus the pseudo-Voigt
// tails beyond wdt h.  With alfa <= 0 the shape is the pseudo-Voigt: wdt h.
void tof_carpenter_window(float h, float alfa, float beta, float wdt, float& left, float& right);

} // namespace krsl_powderprofiles_tof
