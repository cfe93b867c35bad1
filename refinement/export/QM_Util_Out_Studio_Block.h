// qm_util_out (part): the pieces of the viewer file that the writer of the
// header (QM_Util_Out_Studio.cpp) and the writer of the magnetic block
// (QM_Util_Out_Studio_Mag.cpp) hand each other.
#pragma once

#include <string_view>

namespace qm_util_out::detail {

// One card without its trailing blanks (a blank card as one blank).
void card(int unit, std::string_view text);

// The symmetry cards of the joint file (mode -10): GENR cards of a phase
// given by generators, the Shubnikov group's SYMM cards, or SPACEG.
void joint_header(int phase, int unit);

// The magnetic block "{" ... "}" of modes -1, -10 and j > 0.
void magnetic_block(int phase, int atoms_before, int unit, int mode);

} // namespace qm_util_out::detail
