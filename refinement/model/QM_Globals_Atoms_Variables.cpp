// Definitions of the dynamic arrays declared in QM_Globals_Atoms.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "model/QM_Globals_Atoms.h"

namespace quelmark_params {

constinit array2<float> xl{"xl", 1, NATS, 1, NAT_P};
constinit array2<float> a{"a", 1, NATS, 1, NAT_P};
constinit array2<int> lp{"lp", 1, NATS, 1, NAT_P};
constinit array1<fstring<6>> atext{"atext", 1, NATS};
constinit array1<fstring<4>> ntyp{"ntyp", 1, NATS};
constinit array1<fstring<80>> atm_info{"atm_info", 1, NATS};
constinit array1<int> n_t{"n_t", 1, NATS};
constinit array1<int> imagr{"imagr", 1, NATS};
constinit array1<int> ikv{"ikv", 1, NATS};
constinit array2<int> isap{"isap", 1, 2, 1, NATS};
constinit array3<int> ptr{"ptr", 1, NATS, 1, 2, 1, NPATT};
constinit array1<int> sp_pointers{"sp_pointers", 1, NATS};
constinit array1<int> multipl{"multipl", 1, NATS};
constinit array1<float> covr{"covr", 1, NATS};
constinit array1<int> nk{"nk", 1, NATS};
constinit array2<int> p_mode{"p_mode", 1, NATS, 1, NPHT};

} // namespace quelmark_params
