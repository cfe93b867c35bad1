// extinction_correction: the extinction factor of Becker and Coppens for a
// mosaic crystal of type I/II (P. J. Becker and P. Coppens, Acta Cryst. A30,
// 129 (1974); A31, 417 (1975)) with its angle coefficients A(theta) and
// B(theta), and the module's error pair, set when the correction of a
// reflection cannot be computed (a reflection beyond the sphere of
// reflection, usually a wrong cell).
//
// The factor: with g = 1.5 Q / c2 and h = 1.5 T, the mosaic term
//     phi = (1 + g^2 / (2 T^2))^(-1/2)   (Gaussian mosaic distribution, model 1)
//     phi = 1 / (1 + g / h)              (Lorentzian, model 2)
// the extinction variable x = (c1 I / 1.5) g phi and
//     y = D^(-1/2),   D = 1 + 2 x + c3 x^2 / (1 + c4 x).
// Q is the domain-size parameter (Ext1), T the mosaic parameter (Ext2), c1
// the factor of the variable, c2 = lambda / sin 2theta, c3 = A and c4 = B.
//
// The limits.  Q <= 0 (the usual start of a refinement) and T <= 0 (a
// mosaic spread without bound) both give x = 0 and y = 1 exactly; the
// derivatives there are the one-sided limits from positive values:
//     Q -> 0+, T > 0:  dy/dQ = -c1 I / c2,  dy/dT = 0
//     T -> 0+, Q > 0:  dy/dQ = 0,  dy/dT = -(2 sqrt 2 / 3) c1 I (model 1), -c1 I (model 2)
//     both <= 0:       both 0.
// A model other than 1 and 2 gives y = 1 and zero derivatives.
#pragma once

#include <string>

#include "text_records/KRSL_Text_Records.h"

namespace extinction_correction {

// The names of the extinction models 0 .. 4 of a phase (25 characters).
inline constexpr const char* extinc_type[5] = {"No correction", "Shelx-like Isotropic", "Becker-Coppens Gaussian",
                                               "Becker-Coppens Lorentzian", "Shelx-like Anisotropic"};
// The name of model m, 25 characters (a model outside 0 .. 4 is model 0).
std::string extinc_name(int m);

// The error pair: set with the message of the last reflection whose
// correction failed; cleared by init_extinc_error at the start of each run.
inline bool extinc_error = false;
inline krsl_text_records::fstring<120> extinc_error_mess;
void init_extinc_error();
// The message of the failure of the run, or an empty text.
std::string extinc_failure();

// The factor y of intensity I with the constants c(1..4), Q, T and the
// mosaic model (1 Gaussian, 2 Lorentzian); the derivatives by Q and T when
// the pointers are given, and I dy/dI (the change of y with the intensity,
// which enters the derivatives of I y by the structure) when dydlnI is.
void becker_coppens(float I, const float (&c)[4], float Q, float T, int model, float& y, float* dydQ = nullptr,
                    float* dydT = nullptr, float* dydlnI = nullptr);

// The angle coefficients A and B of the Gaussian and Lorentzian models as
// functions of c = cos 2theta (Becker and Coppens 1974, eqs. 16-17 and 20-21).
float ag_theta(float c);
float bg_theta(float c);
float al_theta(float c);
float bl_theta(float c);
// The mean path length constant of the crystal, 2.0.
float get_tbar();

} // namespace extinction_correction
