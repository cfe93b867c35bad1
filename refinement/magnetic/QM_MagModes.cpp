// qm_magmodes: the kernel of the phases described by structural and
// magnetic symmetry modes (QM_MagModes.h), the magnetic-group kernel of
// qm_structure_factors fed from the mode tables.
#include "magnetic/QM_MagModes.h"

#include <cstdlib>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"

namespace qm_magmodes {

namespace qp = quelmark_params;
namespace qsf = qm_structure_factors;

void stfac_mag_modes(int n, int nr, int iph, int natom, int offset, int icent, const krsl_math_3d::vec3_sp& h,
                     float s2, float& f2n, float& f2m, const shubnikov_options& opt) {
    qsf::detail::group_source src;
    src.modes = true;
    // Both conditions must hold for |F(h)|^2 to replace the Friedel mean: an ipow of -1 passes, 2
    // does not.
    src.exact = quelmark_inout::cry_mphas(n) && std::abs(qp::ipow(iph, n)) <= 1;
    qsf::detail::group_kernel<true>(n, nr, iph, natom, offset, icent, h, s2, f2n, f2m, opt, src);
    // Done after the kernel returns, so this factor changes the stored vector but not f2n or f2m.
    for (int c = 1; c <= 3; ++c) qp::mhv(c, nr, n) *= qp::flat(iph);
}

void stfac_mag_modes_nd(int n, int first, int nr, int iph, int natom, int offset, int icent,
                        const krsl_math_3d::vec3_sp& h, float s2, float& f2n, float& f2m,
                        const shubnikov_options& opt) {
    qsf::detail::group_source src;
    src.modes = true;
    // Set whatever the pattern or ipow, unlike in stfac_mag_modes.
    src.exact = true;
    src.table = true;
    // With first = 10, nr = 8 and natom = 4, atom 3 reads row 2 * 4 + 3 = 11; nr must not exceed
    // first.
    src.table_first = first;
    shubnikov_options o = opt;
    // Overrides the caller's choice, on a copy because opt is const.
    o.no_anomalous = true;
    qsf::detail::group_kernel<false>(n, nr, iph, natom, offset, icent, h, s2, f2n, f2m, o, src);
    for (int c = 1; c <= 3; ++c) qp::mhv(c, nr, n) *= qp::flat(iph);
}

} // namespace qm_magmodes
