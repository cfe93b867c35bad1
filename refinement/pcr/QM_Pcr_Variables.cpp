// Definitions of the dynamic arrays declared in QM_Pcr.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "pcr/QM_Pcr.h"

namespace read_pcr_mod {

constinit array1<fstring<512>> vary_command{"vary_command", 1, NPATT};
constinit array1<fstring<512>> fix_command{"fix_command", 1, NPATT};
constinit array1<log32> vary_comm{"vary_comm", 1, NPATT};
constinit array1<log32> fix_comm{"fix_comm", 1, NPATT};
constinit array1<int> i_ray{"i_ray", 1, NPATT};
constinit array1<int> n_cold{"n_cold"};
constinit array1<int> n_cold_nvk{"n_cold_nvk", 1, quelmark_params::NPHT};
constinit krsl_text_records::array2<float> cell_limits{"cell_limits", 1, 12, 1, quelmark_params::NPHT};

} // namespace read_pcr_mod
