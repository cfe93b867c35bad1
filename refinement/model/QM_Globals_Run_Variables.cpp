// Definitions of the dynamic arrays declared in QM_Globals_Run.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "model/QM_Globals_Run.h"

namespace quelmark_params {

constinit array1<float> relax{"relax", 1, 4};
constinit array1<int> seed_sa{"seed_sa", 1, 8};
constinit array1<float> r_f2{"r_f2", 1, NSOL};
constinit array1<int> var_compl{"var_compl", 1, 12};
constinit array1<float> x_8{"x_8", 1, NPR};
constinit array2<float> p_8{"p_8", 1, NPR, 1, INPR};
constinit array2<float> pp_8{"pp_8", 1, NPR, 1, INPR};
constinit array1<float> anpr{"anpr", 1, INPR};
constinit array1<sa_ylmp_type> sa_ylmp{"sa_ylmp", 1, N_TERMS};
constinit array1<den_nlm_type> den_nlm{"den_nlm", 1, N_TERMS};
constinit array1<float> f{"f", 1, N_FIT_POINTS};
constinit array1<float> sinlam{"sinlam", 1, N_FIT_POINTS};
constinit array1<int> mformf{"mformf", 1, N_SPE};

} // namespace quelmark_params
