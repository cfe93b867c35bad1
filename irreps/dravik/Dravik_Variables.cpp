// Definitions of the dynamic arrays declared in Dravik.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "dravik/Dravik.h"

namespace symmetry_var {

constinit array1<int> mult{"mult", 1, max_sites};
constinit array2<fstring<8>> atom{"atom", 1, max_atoms, 1, max_sites};
constinit array3<float> x{"x", 1, 3, 1, max_atoms, 1, max_sites};
constinit array2<fstring<60>> symstr{"symstr", 1, max_atoms, 1, max_sites};
constinit array2<fstring<60>> symms{"symms", 1, max_atoms, 1, max_sites};
constinit array3<int> ivrep{"ivrep", 1, 3, 1, 3, 1, max_ops};
constinit array2<int> iperm{"iperm", 1, max_atoms, 1, max_ops};
constinit array3<float> ret{"ret", 1, 3, 1, max_atoms, 1, max_ops};
constinit array2<float> phase{"phase", 1, max_atoms, 1, max_ops};
constinit array1<float> psir{"psir", 1, 2592};
constinit array1<float> psii{"psii", 1, 2592};
constinit array1<float> psiir{"psiir", 1, 15552};
constinit array1<float> psiii{"psiii", 1, 15552};
constinit array1<float> psi1r{"psi1r", 1, 324};
constinit array1<float> psi1i{"psi1i", 1, 324};
} // namespace symmetry_var

namespace mod_dravik {

constinit array1<std::string> slin{"slin"};

} // namespace mod_dravik
