// Definitions of the dynamic arrays declared in karmod.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "karep/karmod.h"

namespace karep_proc {

constinit array3<int> ir{"ir", 1, 3, 1, 3, 1, max_ops};
constinit array2<float> t{"t", 1, 3, 1, max_ops};
constinit array1<float> ph{"ph", 1, max_ops};
constinit array1<fstring<10>> names{"names", 1, max_ops};
constinit array4<float> repr{"repr", 1, max_rep_dim, 1, max_rep_dim, 1, max_reps, 1, max_ops};
constinit array4<float> repi{"repi", 1, max_rep_dim, 1, max_rep_dim, 1, max_reps, 1, max_ops};
constinit array2<float> chr{"chr", 1, max_reps, 1, max_ops};
constinit array2<float> chi{"chi", 1, max_reps, 1, max_ops};
constinit array1<fstring<10>> iso_names{"iso_names", 1, max_reps};
constinit array3<float> ch1{"ch1"};
constinit array3<float> ch2{"ch2"};
constinit array2<int> drep{"drep"};
constinit array3<std::complex<float>> D1{"D1", 1, 3, 1, 3, 1, 5};
constinit array3<std::complex<float>> D2{"D2", 1, 3, 1, 3, 1, 5};
constinit array2<std::complex<float>> A{"A", 1, 45, 1, 9};

} // namespace karep_proc
