// qm_superspacegroups: the modulated (superspace) phases of the refinement
// program; in this build the average space group of a superspace phase.
#pragma once

#include <optional>

#include "superspace/KRSL_SuperSpaceGroups.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"

namespace qm_superspacegroups {

// The average (basic) space group of a superspace group as a magnetic
// space group: each operator cut to its three ordinary components, keeping
// its time inversion (magnetic types other than 2 and 4, from the
// generators; primed operators and anti-translations survive) or leaving
// out the primed ones (types 2 and 4, whose average structure is that of the
// unprimed operators: all those of the group when the record holds its
// operators, since products of primed generators are unprimed).
// Returns false, with the constructor's message on standard output and
// mspg in its default state, when no group can be built.  debug writes the
// progress lines.
bool get_average_spg_from_superspacegroup(const krsl_superspacegroups::superspacegroup_type& ssg,
                                          krsl_crystallographic_symmetry::magnetic_space_group_type& mspg,
                                          std::optional<bool> debug = std::nullopt);

} // namespace qm_superspacegroups
