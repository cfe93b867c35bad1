// Definitions of the dynamic arrays declared in KRSL_BVSpar.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "bond_valence/KRSL_BVSpar.h"

namespace krsl_bvspar {

constinit array1<bvs_par_type> bvs_table{"bvs_table"};
constinit array1<sbvs_par_type> sbvs_table{"sbvs_table"};
constinit array1<bvel_par_type> bvel_table{"bvel_table"};
constinit array1<atomic_properties_type> ap_table{"ap_table"};
constinit array2<float> table_d0{"table_d0"};
constinit array2<float> table_b{"table_b"};
constinit array2<std::int32_t> table_ref{"table_ref"};
constinit array2<float> table_avcoor{"table_avcoor"};
constinit array2<float> table_rzero{"table_rzero"};
constinit array2<float> table_rcutoff{"table_rcutoff"};
constinit array2<float> table_dzero{"table_dzero"};
constinit array2<float> table_rmin{"table_rmin"};
constinit array2<float> table_alpha{"table_alpha"};
constinit array2<std::int32_t> oxstates_table{"oxstates_table"};
constinit array2<std::int32_t> common_oxstates_table{"common_oxstates_table"};
constinit array1<double> paulingx{"paulingx"};

} // namespace krsl_bvspar
