// krsl_math_general, basic half: module state and tolerances.
#include "KRSL_Math_General_Basic.h"

namespace krsl_math_general {

void init_err_mathgen() {
    err_mathgen = false;
    err_mathgen_mess.clear();
}

void set_epsg_sp(float x) { epss = x; }
void set_epsg_dp(double x) { ep_ss = x; }
void set_epsg_default() { epss = 1.0e-5f; }
float epss_val() { return epss; }
double ep_ss_val() { return ep_ss; }

} // namespace krsl_math_general
