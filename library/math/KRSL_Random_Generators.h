// krsl_random_generators: deviates of common distributions built on the
// platform's seedable uniform generator (krsl_platform::random_uniform).
//
// Every deviate is drawn from uniform numbers u in [0, 1) in a fixed order, so
// that a seeded generator reproduces its deviates.  The computations are in
// 4-byte reals except lngamma and integral (8-byte).  Operations with an
// argument `first` compute their set-up values when it is true and keep them
// until the next call with first true; with first false they use the kept
// values whatever parameters are passed.  The module state is for one thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"
#include "text_records/KRSL_Text_Records_Messages.h"

namespace krsl_random_generators {

// ---- error pair ------------------------------------------------------------------
inline bool err_random = false;
inline krsl_text_records::message_text err_random_mess;
void init_err_random();
// Flag true and the message, cut or padded to its 150 characters (the
// error-pair convention of KRSL_Text_Records_Messages.h).
void set_err_random(std::string_view message);

// ---- continuous deviates ---------------------------------------------------------
// Standard normal deviate (Leva's ratio of uniforms, ACM TOMS 18, 1992).
void random_normal(float& fn_val);
// Multivariate normal vector of order n with means h(1..n) and the covariance
// matrix packed by columns of its upper triangle in d (element (i,j), i <= j,
// at d(j(j-1)/2 + i)).  With first true the lower Cholesky factor is formed
// into f (element (i,j), j <= i, at f((j-1)(2n-j)/2 + i)) and kept; with
// first false f is used as it is.  ier = 1 when the matrix is not positive
// definite (x is then not written), else 0.
void random_mvnorm(int n, const krsl_text_records::array1<float>& h, const krsl_text_records::array1<float>& d,
                   krsl_text_records::array1<float>& f, bool first, krsl_text_records::array1<float>& x, int& ier);
// Exponential deviate of mean 1.
void random_exponential(float& fn_val);
// Gamma deviate of shape s and scale 1 (s > 1: Best's XG; s < 1: a switching
// rejection method; s = 1: exponential).
void random_gamma(float s, bool first, float& fn_val);
void random_gamma1(float s, bool first, float& fn_val);
void random_gamma2(float s, bool first, float& fn_val);
// Chi-square deviate of ndf degrees of freedom.
void random_chisq(int ndf, bool first, float& fn_val);
// Beta deviate (Cheng's log-logistic method), density x^(aa-1) (1-x)^(bb-1).
void random_beta(float aa, float bb, bool first, float& fn_val);
// Student's t deviate of m degrees of freedom (Kinderman and Monahan); the
// set-up is redone whenever m differs from that of the last set-up.
void random_t(int m, float& fn_val);
// Standard Cauchy deviate.
void random_cauchy(float& fn_val);
// Weibull deviate of shape a and scale 1.
void random_weibull(float a, float& fn_val);
// Von Mises angle (radians, in [-pi, pi]) of concentration k (Best and
// Fisher's comparison method VMD); k at most 9.5.
void random_von_mises(float k, bool first, float& fn_val);
// Integral of exp(dk cos x) from a to b by 6-point Gauss-Legendre quadrature.
void integral(float a, float b, float& result, double dk);
// Generalised inverse Gaussian deviate, density x^(h-1) exp(-b (x + 1/x)/2).
void random_inv_gauss(float h, float b, bool first, float& fn_val);

// ---- discrete deviates ------------------------------------------------------------
// Binomial deviate of n trials with probability p by inversion from the mode.
void random_binomial1(int n, float p, bool first, int& ival);
// Binomial deviate by inversion (n p' <= 30) or BTPE of Kachitvichyanukul and
// Schmeiser (Comm. ACM 31, 1988), p' = min(p, 1-p).
void random_binomial2(int n, float p, bool first, int& ival);
// Binomial probability of r successes in n trials.
float bin_prob(int n, float p, int r);
// Natural logarithm of the absolute value of the gamma function; 0 at zero and
// at the negative integers.
double lngamma(double x);
// Negative binomial deviate: number of events of probability p before sk
// events of probability 1-p.
void random_neg_binomial(float sk, float p, int& ival);
// Poisson count of mean mu.  A mean that is negative or not a number gives 0;
// counts beyond 2^63 - 1 (means near 9.2e18 and above) are held at that value.
void random_poisson(float mu, std::int64_t& ival);
// Product method (for small means).
void gpp_f(float mu, std::int64_t& ival);
// Normal approximation: normal deviate by gg_f(method); approximation 1 the
// square-root form, 0 or less the plain form.  Never negative.
void gpg_f(float mu, int method, int approximation, std::int64_t& ival);
// Standard normal deviate: method 2 Box-Muller, method 3 ratio of uniforms;
// any other method leaves fn_val as it was.
void gg_f(int method, float& fn_val);

// ---- permutations and seeding -----------------------------------------------------
// Random permutation of 1..n in order(1..n) (Fisher-Yates).
void random_order(krsl_text_records::array1<int>& order, int n);
// Asks for the seed of the uniform generator on the console, reads it from
// the input unit (default 5) and lists it on the output unit (default 6).
void seed_random_number(int input_unit = 5, int output_unit = 6);

} // namespace krsl_random_generators
