// Definitions of the dynamic arrays declared in QM_Final_Calc_Out.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "final/QM_Final_Calc_Out.h"

namespace qm_final_calc_out {

constinit array2<float> rbrag{"RBRAG", 1, quelmark_params::NPHT, 1, quelmark_params::NPATT};
constinit array2<float> sbrag{"SBRAG", 1, quelmark_params::NPHT, 1, quelmark_params::NPATT};
constinit array2<float> t2o{"T2O", 1, quelmark_params::NPHT, 1, quelmark_params::NPATT};
constinit array2<float> rf{"RF", 1, quelmark_params::NPHT, 1, quelmark_params::NPATT};
constinit array1<float> ymaxi{"YMAXI", 1, quelmark_params::NPATT};
constinit array1<float> ymini{"YMINI", 1, quelmark_params::NPATT};
constinit array1<pass_sums_type> pass_sums{"pass_sums", 1, quelmark_params::NPHT};
constinit array1<float> fraction{"fraction", 1, quelmark_params::NPHT};
constinit array1<int> fraction_left_out{"fraction_left_out", 1, quelmark_params::NPHT};
constinit array1<float> sfrac{"sfrac", 1, quelmark_params::NPHT};
constinit array1<float> fraction_first{"fraction_first", 1, quelmark_params::NPHT};
constinit array1<float> sfrac_first{"sfrac_first", 1, quelmark_params::NPHT};
constinit array1<int> fraction_left_out_first{"fraction_left_out_first", 1, quelmark_params::NPHT};
constinit array2<float> mag_f2{"mag_f2"};

} // namespace qm_final_calc_out
