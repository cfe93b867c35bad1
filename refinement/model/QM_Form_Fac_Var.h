// form_fac_var: the geometry of up to 100 user form-factor objects
// (cylinders "CYLI", parallelepipeds "PARA", ellipsoids "ELLI"), worked out
// by the form-factor routine of the structure factors and kept for the rest
// of a refinement cycle.  The object number is the number of the atom entry
// that describes it, counted over all phases.  All zero after the start values.
#pragma once

// The dynamic arrays are declared here and defined, with their extents,
// in QM_Form_Fac_Var_Variables.cpp.

#include "text_records/KRSL_Text_Records.h"

namespace form_fac_var {

inline constexpr int N_OBJECTS = 100;

extern constinit krsl_text_records::array1<int> iform; // 1: geometry worked out in this cycle
inline int mycycleff = 0; // the cycle for which the iform flags hold
inline int ifflabel = 0;  // the routine's report header has been written in this call
extern constinit krsl_text_records::array1<float> xph; // the three orientation angles
extern constinit krsl_text_records::array1<float> xth;
extern constinit krsl_text_records::array1<float> chi;
extern constinit krsl_text_records::array3<float> uvw; // rotation matrix of each object
extern constinit krsl_text_records::array1<float> r_1; // size and shape values
extern constinit krsl_text_records::array1<float> r_2;
extern constinit krsl_text_records::array1<float> r_3;
extern constinit krsl_text_records::array1<float> r_4;
extern constinit krsl_text_records::array1<float> r_5;
extern constinit krsl_text_records::array1<float> r_6;
extern constinit krsl_text_records::array1<float> d12; // further shape values
extern constinit krsl_text_records::array1<float> d23;
extern constinit krsl_text_records::array1<float> d30;
extern constinit krsl_text_records::array1<float> exc;

} // namespace form_fac_var
