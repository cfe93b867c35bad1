// qm_structure_factors: general and site multiplicities of a phase over the
// operators its structure factor sums.
#include "sfac/QM_Structure_Factors_Sites.h"

#include <algorithm>
#include <cmath>

#include "model/QM_Globals.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace qm_structure_factors {

namespace {

namespace qp = quelmark_params;
namespace symm = krsl_crystallographic_symmetry;

// The listed operators of phase iph that the group holds.
int listed_operators(int iph) {
    // The count is the smallest of mltg, the operators held and the group's multiplicity, so loops
    // over operators(1 .. count) stay inside the array. It is 0 when the array is not allocated,
    // which the callers take as the sign to use the group's own multiplicity.
    const symm::space_group_type& g = qp::spgr(iph);
    const int held = g.operators.allocated() ? static_cast<int>(g.operators.size()) : 0;
    return std::min(qp::mltg(iph), std::min(held, g.multiplicity));
}

// At least 1, since the result is a factor of the general multiplicity and the untranslated point
// counts as the first centring point.
int centring_points(int iph) {
    const symm::space_group_type& g = qp::spgr(iph);
    const int held = g.lattice_vectors.allocated() ? static_cast<int>(g.lattice_vectors.ubound(2)) : 1;
    return std::max(1, std::min(g.num_lat, held));
}

int centre_factor(int iph) { return qp::icet(iph) == 2 ? 2 : 1; }

} // namespace

bool centre_implied(int iph) { return qp::icet(iph) == 2 && qp::spgr(iph).centred == 1; }

int structure_multiplicity(int iph) {
    const int m = centre_factor(iph) * centring_points(iph) * listed_operators(iph);
    // The first two factors are at least 1, so m falls below 1 only when no operator is listed.
    return m >= 1 ? m : qp::spgr(iph).multiplicity;
}

int structure_site_multiplicity(int iph, const krsl_math_3d::vec3_sp& x) {
    const symm::space_group_type& g = qp::spgr(iph);
    const int listed = listed_operators(iph);
    if (listed < 1) return symm::get_multip_pos_crys(x, g);
    const int points = centring_points(iph);
    const int signs = centre_factor(iph);
    int fixing = 0;
    for (int k = 1; k <= listed; ++k) {
        const krsl_math_3d::vec3_sp y = symm::applyso(g.operators(k), x);
        for (int s = 0; s < signs; ++s)
            for (int c = 1; c <= points; ++c) {
                bool fixed = true;
                for (int i = 1; i <= 3 && fixed; ++i) {
                    // The inversion negates the whole image, translation included, because the
                    // centre lies at the origin. Point c = 1 is taken as zero without reading
                    // lattice_vectors, which may not be allocated.
                    const float v = (s == 0 ? y(i) : -y(i)) + (c == 1 ? 0.0f : g.lattice_vectors(i, c)) - x(i);
                    // Subtracting the nearest integer drops whole cell translations: v = 0.9996
                    // leaves 0.0004 and counts as fixed, v = 0.5 does not.
                    fixed = std::fabs(v - std::round(v)) < 0.001f;
                }
                if (fixed) ++fixing;
            }
    }
    // The identity is listed first: a list without it leaves the group's count.
    if (fixing < 1) return symm::get_multip_pos_crys(x, g);
    // With 4 listed operators, icet = 2 and one centring point the general multiplicity is 8; a
    // point that 2 of those 8 images leave in place gets 4.
    return structure_multiplicity(iph) / fixing;
}

int phase_multiplicity(int iph) {
    return centre_implied(iph) ? structure_multiplicity(iph) : qp::spgr(iph).multiplicity;
}

int phase_site_multiplicity(int iph, const krsl_math_3d::vec3_sp& x) {
    return centre_implied(iph) ? structure_site_multiplicity(iph, x) : symm::get_multip_pos_crys(x, qp::spgr(iph));
}

} // namespace qm_structure_factors
