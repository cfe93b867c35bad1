// qm_output_cycles, the phase-and-pattern step of the cycle results: the
// update of the 1800 slots of one phase in one pattern (scale, cell,
// profile, asymmetry, preferred orientation, strain, size, extinction,
// absorption, propagation vectors, further parameters), its range guards,
// the direct cell with its standard deviations, and the report sections of
// the phase in that pattern (listing, summary, run-parameter file).
//
// profilen_further_params runs the sections in order; the report sections
// read the rows SZ and SY (QM_Output_Cycles.h) and the statics below, which
// the update sections fill earlier in the same call.  Single-threaded.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Output_Cycles_Phase_Variables.cpp.

#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals_Run.h"
#include "cycles/QM_Output_Cycles.h"

namespace qm_output_cycles {

using krsl_text_records::array2;

// ---- statics of the step (kept between calls, overwritten before use in each call) ----
// The direct cell of the phase (a, b, c, alpha, beta, gamma) and the
// covariance-derived standard deviations of its six constants (row k, k).
extern constinit array1<float> dcv;
extern constinit array2<float> dcsm;
// Domain fractions of an integrated-intensity phase and their standard deviations.
extern constinit array1<float> x_dom;
extern constinit array1<float> sx_dom;
// Lengths, angles and their standard deviations handed to the cell builder.
extern constinit array1<float> cell;
extern constinit array1<float> celang;
extern constinit array1<float> cells;
extern constinit array1<float> celangs;
// The March-Dollase parameters r_i and fractions f_i of the axes of the
// multi-axial preferred orientation as this cycle computed them, with their
// standard deviations (the listed values).
extern constinit array1<float> dol;
extern constinit array1<float> sdol;
extern constinit array1<float> frx;
extern constinit array1<float> sfrx;
// A record layout assembled at run time, and a trailing remark of a report line.
inline fstring<512> fmtform;
inline fstring<50> brz;
// Shift (SKY) and standard deviation (SKZ) of component c of propagation
// vector i of the phase, sized by the vectors a phase may have.
extern constinit array2<float> sky;
extern constinit array2<float> skz;

// ---- the step and its sections ------------------------------------------------------------
// The whole step for phase `iph` in pattern `n` (the report stage of the cycle driver).
void profilen_further_params(int n, int iph, cycle_state_type& st);

// The sections of the step built with it, in its order:
// the update of slots 1..1800 with the clamps of X, Y, L_Aniso_Strain and
// the time-of-flight absorption (values shifted without box limits only);
void phase_slots_update(int n, int iph, cycle_state_type& st);
// the bounds and the report of the further parameters (TLS components,
// symmetry-mode amplitudes) of the phase, in its call for pattern 1;
void further_parameters(int iph, cycle_state_type& st);
// the pattern heading and the range guards of scales, extinction,
// absorption and preferred orientation (every call, whatever the flags);
void phase_pattern_guards(int n, int iph, cycle_state_type& st);
// the update of the propagation vectors of the phase (nvk > 0), once per
// cycle: in the call for the first pattern in use that the phase reaches;
void propagation_vectors_update(int n, int iph, cycle_state_type& st);
// the direct cell from the metric slots 6..11: cell shifts into SY(6..11),
// savec, the records of the refined cell parameters, volum, cellp, fmat,
// cmat, ctmat;
void direct_cell_update(int n, int iph, cycle_state_type& st);
// the propagation vectors in the listing (nvk > 0 and the print flag);
void propagation_vectors_listing(int iph, cycle_state_type& st);
// the cell and the vectors in the summary with the CELL, SIGM, NNVK, VECK
// records (final flag, irf neither 4 nor -4);
void cell_vectors_summary(int n, int iph, cycle_state_type& st);
// Report sections called by profilen_further_params, in its order:
// the profile summary of a profile pattern (listing);
void profile_parameters_listing(int n, int iph, cycle_state_type& st);
// scales or domain fractions, extinction and Lambda/2 of an integrated-intensity pattern (listing);
void integrated_parameters_listing(int n, int iph, cycle_state_type& st);
// U, V, W of the second wavelength, absorption and further shape parameters (listing);
void second_wavelength_shape_listing(int n, int iph, cycle_state_type& st);
// the compact profile summary and its run-parameter record (summary, .rpa);
void phase_profile_summary(int n, int iph, cycle_state_type& st);
// the overall parameters of an integrated-intensity pattern (summary);
void integrated_overall_summary(int n, int iph, cycle_state_type& st);
// second-wavelength and additional-shape parameters of the summary; phase-dependent shifts.
void shape_and_shift_summary(int n, int iph, cycle_state_type& st);
// The microstructure sections (QM_Output_Cycles_Phase_Micro.cpp), in the
// order of the step:
// the guards, the sum rule and the report of the multi-axial March-Dollase
// preferred orientation (nori 2 or 3; the guards in every call: a value
// outside its range takes its shift back and its multiplier is halved in
// place, the fractions follow the sum rule);
void multiaxial_preferred_orientation(int n, int iph, cycle_state_type& st);
// the hkl-dependent shift parameters (jsol not 0): three shifts, hkl
// conditions, or the quadratic and quartic forms of a Laue class (listing);
void additional_shift_report(int n, int iph, cycle_state_type& st);
// the additional strain parameters of a special strain model (ismo > 8, istr 0);
void additional_strain_report(int n, int iph, cycle_state_type& st);
// the size parameters of hkl conditions (isi -2 to -9), of the quadratic
// form (isi 30) or of the harmonics (isi 15 or more);
void size_conditions_report(int n, int iph, cycle_state_type& st);
// the strain models (general quartic form, Laue-class S_HKL terms with
// their GSTR records, spherical harmonics) and the Lorentzian mixing of the
// anisotropic strain (ismo not 0, npro 7 or more);
void strain_model_report(int n, int iph, cycle_state_type& st);
// the general size parameters (istr 2 or 3);
void general_size_report(int n, int iph, cycle_state_type& st);
// the parameters of the special reflections of the phase (listing only).
void special_reflections_report(int n, int iph, cycle_state_type& st);

// The single-crystal reflection file <code>.int of phase iph in pattern k
// (a single-crystal simulation), unit 15.
void write_hkl_sx(int iph, int k);

} // namespace qm_output_cycles
