// Definitions of the dynamic arrays declared in QM_Globals_Profile.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "model/QM_Globals_Profile.h"

namespace quelmark_params {

constinit array2<float> txv{"txv"};
constinit array2<float> y{"y"};
constinit array2<float> var{"var"};
constinit array2<float> yc{"yc"};
constinit array2<float> bk{"bk"};
constinit array2<std::int64_t> kr{"kr"};
constinit array2<int> iww{"iww"};
constinit array3<float> bk_pr{"bk_pr"};

} // namespace quelmark_params
