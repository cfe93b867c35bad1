// form_fac_var: the geometry of up to 100 user form-factor objects
// (cylinders "CYLI", parallelepipeds "PARA", ellipsoids "ELLI"), worked out
// by the form-factor routine of the structure factors and kept for the rest
// of a refinement cycle.  The object number is the number of the atom entry
// that describes it, counted over all phases.  All zero after the start values.
#pragma once

#include "text_records/KRSL_Text_Records.h"

namespace form_fac_var {

inline constexpr int N_OBJECTS = 100;

inline constinit krsl_text_records::array1<int> iform{"iform", 1, N_OBJECTS}; // 1: geometry worked out in this cycle
inline int mycycleff = 0; // the cycle for which the iform flags hold
inline int ifflabel = 0;  // the routine's report header has been written in this call
inline constinit krsl_text_records::array1<float> xph{"xph", 1, N_OBJECTS}; // the three orientation angles
inline constinit krsl_text_records::array1<float> xth{"xth", 1, N_OBJECTS};
inline constinit krsl_text_records::array1<float> chi{"chi", 1, N_OBJECTS};
inline constinit krsl_text_records::array3<float> uvw{"uvw", 1, 3, 1, 3, 1, N_OBJECTS}; // rotation matrix of each object
inline constinit krsl_text_records::array1<float> r_1{"r_1", 1, N_OBJECTS}; // size and shape values
inline constinit krsl_text_records::array1<float> r_2{"r_2", 1, N_OBJECTS};
inline constinit krsl_text_records::array1<float> r_3{"r_3", 1, N_OBJECTS};
inline constinit krsl_text_records::array1<float> r_4{"r_4", 1, N_OBJECTS};
inline constinit krsl_text_records::array1<float> r_5{"r_5", 1, N_OBJECTS};
inline constinit krsl_text_records::array1<float> r_6{"r_6", 1, N_OBJECTS};
inline constinit krsl_text_records::array1<float> d12{"d12", 1, N_OBJECTS}; // further shape values
inline constinit krsl_text_records::array1<float> d23{"d23", 1, N_OBJECTS};
inline constinit krsl_text_records::array1<float> d30{"d30", 1, N_OBJECTS};
inline constinit krsl_text_records::array1<float> exc{"exc", 1, N_OBJECTS};

} // namespace form_fac_var
