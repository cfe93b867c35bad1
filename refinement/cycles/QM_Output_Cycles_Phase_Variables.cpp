// Definitions of the dynamic arrays declared in QM_Output_Cycles_Phase.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "cycles/QM_Output_Cycles_Phase.h"

namespace qm_output_cycles {

constinit array1<float> dcv{"DCV", 1, 6};
constinit array2<float> dcsm{"DCSM", 1, 6, 1, 6};
constinit array1<float> x_dom{"X_DOM", 1, 24};
constinit array1<float> sx_dom{"SX_DOM", 1, 24};
constinit array1<float> cell{"CELL", 1, 3};
constinit array1<float> celang{"CELANG", 1, 3};
constinit array1<float> cells{"CELLS", 1, 3};
constinit array1<float> celangs{"CELANGS", 1, 3};
constinit array1<float> dol{"DOL", 1, 5};
constinit array1<float> sdol{"SDOL", 1, 5};
constinit array1<float> frx{"FRX", 1, 5};
constinit array1<float> sfrx{"SFRX", 1, 5};
constinit array2<float> sky{"SKY", 1, quelmark_params::N_EQ, 1, 3};
constinit array2<float> skz{"SKZ", 1, quelmark_params::N_EQ, 1, 3};

} // namespace qm_output_cycles
