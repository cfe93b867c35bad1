// Definitions of the dynamic arrays declared in QM_Globals_Reflections.h: one definition
// for the whole program, so that the destruction of each array is
// registered once at start-up and not once in every file that includes
// the header.
#include "model/QM_Globals_Reflections.h"

namespace quelmark_params {

constinit array2<log32> spec_ref{"spec_ref"};
constinit array2<int> irefs{"irefs"};
constinit array2<fstring<180>> extrasxinfo{"extrasxinfo"};
constinit array2<int> mlt{"mlt"};
constinit array2<int> icod{"icod"};
constinit array2<int> ihkl{"ihkl"};
constinit array2<std::int8_t> code_ph{"code_ph"};
constinit array2<float> ff{"ff"};
constinit array2<float> phasen{"phasen"};
constinit array2<float> halfl{"halfl"};
constinit array2<float> halfg{"halfg"};
constinit array2<float> gam{"gam"};
constinit array2<float> ggi{"ggi"};
constinit array2<float> cci{"cci"};
constinit array2<float> alfi{"alfi"};
constinit array3<float> aux_arr{"aux_arr"};
constinit array2<float> beti{"beti"};
constinit array2<float> sl_i{"sl_i"};
constinit array2<float> dl_i{"dl_i"};
constinit array2<float> asfa{"asfa"};
constinit array2<float> bsfa{"bsfa"};
constinit array2<float> fobs{"fobs"};
constinit array2<float> sigm{"sigm"};
constinit array2<float> corr{"corr"};
constinit array2<float> lp_mult{"lp_mult"};
constinit array3<float> refs{"refs"};
constinit array3<std::complex<float>> mhv{"mhv"};
constinit array4<int> hkl_sp{"hkl_sp"};
constinit array3<std::int8_t> hkl_obs{"hkl_obs"};
constinit array2<std::int8_t> phas_obs{"phas_obs"};

} // namespace quelmark_params
