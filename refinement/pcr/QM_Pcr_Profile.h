// read_pcr_mod: the pieces of the phase profile block shared by its two
// source files (QM_Pcr_Profile.cpp, QM_Pcr_Profile_Options.cpp); not used
// by other modules.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"

namespace read_pcr_mod {

// The value and code slots of phase iph in pattern ipat, and the lines that
// fill them.  Every reader returns false when the line does not read
// (ierr_fmt and the message lines set).
struct profile_lines {
    int iph = 0;
    int ipat = 0;

    float& value(int k) const { return quelmark_params::par(iph, k, ipat); }
    float& code(int k) const { return quelmark_params::apar(iph, k, ipat); }
    // A line of values into the slots, then the items of extra.
    bool values(std::string_view record, std::string_view fields, const std::vector<int>& slots,
                const item_list& extra = {}) const;
    // A line of codes into the same slots.
    bool codes(std::string_view record, std::string_view fields, const std::vector<int>& slots) const;
    // A line of values, then a line of codes with the same field string.
    bool both(std::string_view record, std::string_view fields, const std::vector<int>& slots) const;
    // One line of the items of before, then value and code of each slot in turn.
    bool pairs(std::string_view record, std::string_view fields, const std::vector<int>& slots,
               const item_list& before = {}) const;
    // A line of values and a line of codes for the n slots from first on.
    bool range(std::string_view record, int first, int n) const;
    // Value and code of the slot fixed at 0.
    void fix(int k) const;

    // The record of the last line of values read and the numbers it began
    // with: its line of codes is warned where it holds more (a code typed
    // too many, passed over unread), not where it holds the columns its
    // values line holds too (stored files give the asymmetry line eight).
    mutable std::string values_record;
    mutable int values_held = 0;
};

// The VARY and FIX keywords of the pattern that act on the codes of the
// block (after the cell codes).
void profile_keywords(const profile_lines& l);
// The cell of a phase whose reflections come from a file, when the file
// gives a cell that differs (after the cell line).
bool cell_from_reflection_file(const profile_lines& l);
// The multi-axial preferred orientation (Nor = 2 or 3).
bool multi_axial_orientation(const profile_lines& l);
// The lines of the shift, size and strain models and the further
// parameters of a rigid-body phase (after the shape line).
bool option_lines(const profile_lines& l);
// The modulation of a superspace phase after the last pattern of its
// profile block (QM_Pcr_Profile_Superspace.cpp): the q-coefficient sets from
// the group block's text lines into kinfo, the modulation vectors with their
// harmonics and satellite limits, the harmonic broadening of size model 8.
bool superspace_modulation(int iph);
// The codes of propagation (or modulation) vector i of phase iph, just read
// on the line named record: a least-squares run refines a vector from the
// positions of its satellites in a powder pattern; integrated intensities
// carry no derivative with respect to it, so codes on a vector of a phase
// that contributes to no powder pattern are refused, naming the line.
bool vector_codes_refinable(int iph, int i, std::string_view record);

} // namespace read_pcr_mod
