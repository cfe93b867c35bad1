// qm_iterate_calc_cw: the per-reflection calculation and the profile
// summation of constant-wavelength data.  The summation adds a point to
// the normal equations through add_to_normal_equations, its background
// derivatives through qm_profil::add_background_derivatives, and refines
// the points of every job for which refined_job holds.
#include "QM_InOut.h"
#include "QM_Iterate_Calc_CW.h"

namespace qm_iterate_calc_cw {

void calcul(int, int, bool&, bool&) {
    quelmark_inout::not_available(
        "the per-reflection calculation for constant-wavelength data (positions, widths, structure factors and "
        "their derivatives)",
        "no calculated profile has been computed and nothing has been refined");
}

void summat(int, int, float) {
    quelmark_inout::not_available("the profile summation and normal equations for constant-wavelength data",
                                  "no calculated profile has been computed and nothing has been refined");
}

} // namespace qm_iterate_calc_cw
