// qm_structure_factors: the operators the structure factor of a phase sums,
// counted as the structure they describe: the listed operators (mltg of
// them), their partners through the inversion at the origin when the phase
// is centric (icet = 2), and every centring translation of the group.  A
// phase given by its own operators with the centre implied (Cen = 2) lists
// no inversion partner, so that the group built from its operators holds
// only half the structure; the stored occupancies (the chemical occupancy
// times the site multiplicity over the general multiplicity) and the
// structure factor refer to this whole set.
#pragma once

#include "math/KRSL_Math_3D.h"

namespace qm_structure_factors {

// Whether the structure of phase iph holds more than the group built: a
// centric phase (icet = 2) whose group holds no inversion (a phase given by
// its operators with the centre implied).
bool centre_implied(int iph);

// The general multiplicity of phase iph: centre x centring points x listed
// operators; the group's own multiplicity when no operator is listed.
int structure_multiplicity(int iph);

// The multiplicity of the point x (fractional) in phase iph: the general
// multiplicity over the number of operators of the set that leave x in
// place (modulo a lattice translation, within 0.001 per coordinate); the
// multiplicity in the group built when no operator is listed.
int structure_site_multiplicity(int iph, const krsl_math_3d::vec3_sp& x);

// The multiplicities the atoms of phase iph are counted with (the site
// multiplicities of the listing, the cell content, the occupancies of the
// CIF): those of the structure when the centre is implied, those of the
// group built otherwise.
int phase_multiplicity(int iph);
int phase_site_multiplicity(int iph, const krsl_math_3d::vec3_sp& x);

} // namespace qm_structure_factors
