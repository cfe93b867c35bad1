// quelmark_params, reflections: the reflection list of every pattern as
// parallel run-time sized arrays that share one reflection index j (1 to
// maxreflx) and the pattern p (1 to n_patt), allocated at the start of every
// run, and the reflection tables that their readers size.
//
// The reflection record proper is the group reordered together when a
// pattern's list is sorted on column 2 of refs: irefs, ihkl, mlt, icod,
// spec_ref, ff, asfa, bsfa, corr, lp_mult, halfl, halfg, gam, ggi, cci, alfi,
// beti, sl_i, dl_i, phasen and the six columns of refs (reflections_mod::sort_rhkl
// moves every one of them with its reflection).  fobs, sigm, mhv,
// extrasxinfo, code_ph and aux_arr keep their order.
//
// Powder lists hold the reflections of the phases of a pattern in
// consecutive blocks, in phase order, num_refl(phase, pattern) each, until
// the least-squares engine sorts a pattern over all its phases (the phase of
// a reflection is then known from its code alone).  The code irefs packs
// phase, wavelength index and Miller indices (reflections_mod::encode_irefs
// and decode_irefs).  spec_ref is a logical: true for one of the phase's
// special reflections, whose five own parameters begin at par(phase,
// icod(j, p), p).  The six columns of refs of a powder reflection:
//   1 the total FWHM H in x units
//   2 the position without the zero, displacement and transparency shifts
//     (2theta in degrees with the hkl-dependent shift; Dtt1 d for time of
//     flight; Dtt1/d for energy); the sort key
//   3 the Lorentz-polarisation (and absorption) factor times the multiplier
//     of the reflection, lp_mult (the multiplicity and the multipliers of
//     the list); the constant-wavelength calculation of every cycle takes
//     the geometric factor again at the reflection's current position
//   4 sin^2(theta) for a 2theta pattern, the d-spacing for the other units
//   5, 6 the time-of-flight rise and decay coefficients alpha and beta
// Single-crystal lists keep s = sin(theta)/lambda in column 4.
//
// Written by: the reflection generation and the reflection-list readers
// (codes, indices, multiplicities, refs, observed intensities, the rest of
// an integrated-intensity line), the structure-factor, profile and
// integrated-intensity calculations (structure factors, widths,
// corrections), the Laue reader (code_ph), the control-file reader
// (hkl_sp), the multi-phase integrated-intensity reader (hkl_obs, phas_obs),
// and the start values of every run.
// Read by: the least-squares engine and profile evaluation, the
// single-crystal, Laue and flipping-ratio calculations, the cycle report,
// the final output and the reflection-list files.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Globals_Reflections_Variables.cpp.

#include <complex>
#include <cstdint>

#include "model/QM_Globals_Run.h"

namespace quelmark_params {

extern constinit array2<log32> spec_ref;           // one of the phase's special reflections (true)
extern constinit array2<int> irefs;                // packed integer code (phase number among its fields)
extern constinit array2<fstring<180>> extrasxinfo; // rest of the reflection's line in an intensity file
extern constinit array2<int> mlt;                  // multiplicity
extern constinit array2<int> icod;                 // first parameter of a special reflection; data-line code of single-crystal lists
extern constinit array2<int> ihkl;                 // propagation vector (0 none), magnetic character, or satellite entry
extern constinit array2<std::int8_t> code_ph;      // phase code of a Laue reflection, maxreflx by NPATT
extern constinit array2<float> ff;                 // calculated squared structure factor
extern constinit array2<float> phasen;             // phase of the structure factor
extern constinit array2<float> halfl;              // Lorentzian width
extern constinit array2<float> halfg;              // Gaussian width
extern constinit array2<float> gam;                // mixing parameter of the peak shape
extern constinit array2<float> ggi;                // instrumental Gaussian width contribution
extern constinit array2<float> cci;                // instrumental Lorentzian width contribution
extern constinit array2<float> alfi;               // rise coefficient of a TOF peak
// four work values per reflection and pattern, 4 by maxreflx by n_patt
// (the roots of the magnetic amplitude of a flipping ratio in 2 and 3:
// each pattern keeps its own until its report)
extern constinit array3<float> aux_arr;
extern constinit array2<float> beti;               // decay coefficient of a TOF peak
extern constinit array2<float> sl_i;               // axial-divergence asymmetry S/L
extern constinit array2<float> dl_i;               // axial-divergence asymmetry D/L
extern constinit array2<float> asfa;               // real part A of the structure factor
extern constinit array2<float> bsfa;               // imaginary part B
extern constinit array2<float> fobs;               // observed intensity
extern constinit array2<float> sigm;               // its standard deviation
extern constinit array2<float> corr;               // intensity correction factor
extern constinit array2<float> lp_mult;            // refs column 3 over the geometric factor: multiplicity and list multipliers
extern constinit array3<float> refs;               // six reals per reflection, maxreflx by 6 by n_patt
extern constinit array3<std::complex<float>> mhv;  // magnetic structure-factor vector, 3 by maxreflx by n_patt

// Reader-sized reflection tables.
// Integer indices of the special reflections: r by max(200, n) by nphase by
// n_patt (r = 4, or 3 + d for a superspace phase of d additional dimensions);
// allocated once, at the first special-reflection block of the process.
extern constinit array4<int> hkl_sp;
// Miller indices (dim by reflections by n_patt) and phase numbers (reflections
// by n_patt) of a multi-phase integrated-intensity file; allocated once.
extern constinit array3<std::int8_t> hkl_obs;
extern constinit array2<std::int8_t> phas_obs;

} // namespace quelmark_params
