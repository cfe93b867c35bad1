// Definitions of the dynamic arrays declared in QM_Form_Fac_Var.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "model/QM_Form_Fac_Var.h"

namespace form_fac_var {

constinit krsl_text_records::array1<int> iform{"iform", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> xph{"xph", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> xth{"xth", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> chi{"chi", 1, N_OBJECTS};
constinit krsl_text_records::array3<float> uvw{"uvw", 1, 3, 1, 3, 1, N_OBJECTS};
constinit krsl_text_records::array1<float> r_1{"r_1", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> r_2{"r_2", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> r_3{"r_3", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> r_4{"r_4", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> r_5{"r_5", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> r_6{"r_6", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> d12{"d12", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> d23{"d23", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> d30{"d30", 1, N_OBJECTS};
constinit krsl_text_records::array1<float> exc{"exc", 1, N_OBJECTS};

} // namespace form_fac_var
