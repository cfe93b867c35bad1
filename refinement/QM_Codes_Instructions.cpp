// quelmark_codes: the refinement instructions of a phase, read from its name
// line and its COMMANDS block into the instruction state (instr_state), and
// the profile and cell instructions that turn the profile flags into codes.
#include "KRSL_Text_Records.h"
#include "QM_Codes.h"

namespace quelmark_codes {

namespace ktr = krsl_text_records;

bool label_list_type::contains(const ktr::fstring<6>& atom_label) const {
    for (int k = 1; k <= n; ++k)
        if (label(k).view() == atom_label.view()) return true;
    return false;
}

bool label_list_type::add(std::string_view text) {
    if (n >= max_instruction_labels) return false;
    label(++n) = text;
    return true;
}

} // namespace quelmark_codes
