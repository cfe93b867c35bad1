// reflections_mod: names of the export files by phase and pattern.
#include "reflections/QM_Reflections_Names.h"

#include "text_records/KRSL_Text_Records.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;

// The result depends on the arguments alone; no check is made that the base really contains what
// holds claims.
std::string phase_pattern_name(std::string_view base, int phase, int pattern, name_holds holds,
                               std::string_view ext) {
    std::string name(base);
    const bool has_phase = holds == name_holds::phase || holds == name_holds::phase_and_pattern;
    const bool has_pattern = holds == name_holds::pattern || holds == name_holds::phase_and_pattern;
    // i0 writes the number without padding, so phase 12 adds "_ph12"; only 1 is left out, so a 0
    // would add "_ph0".
    if (phase != 1 && !has_phase) name += ktr::format("(a,i0)", "_ph", phase);
    if (pattern != 1 && !has_pattern) name += ktr::format("(a,i0)", "_pat", pattern);
    name += ext;
    return name;
}

} // namespace reflections_mod
