// Definitions of the dynamic arrays declared in QM_Laue.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "laue/QM_Laue.h"

namespace qm_laue {

constinit array1<log32> read_lfiles{"read_lfiles", 1, quelmark_params::NPATT};
constinit array1<int> header_line{"header_line", 1, quelmark_params::NPATT};
constinit array1<int> n_ind_ref{"n_ind_ref", 1, quelmark_params::NPHT};
constinit array1<int> l_column{"l_column", 1, quelmark_params::NPHT};
constinit array3<int> l_hkl{"l_hkl"};
constinit array2<float> l_sintl{"l_sintl"};
constinit array2<int> l_ihkl{"l_ihkl"};
constinit array2<log32> l_meas{"l_meas"};
constinit array2<float> stf{"stf"};
constinit array1<float> d_wave{"d_wave"};
constinit array1<float> d_flux{"d_flux"};
constinit array1<float> d_eff{"d_eff"};
constinit array1<float> d_ext{"d_ext"};
constinit array1<float> d_abs{"d_abs"};
constinit array2<int> d_ihkl{"d_ihkl"};

} // namespace qm_laue
