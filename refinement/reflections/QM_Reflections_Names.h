// reflections_mod: the names of the files that export a phase's
// reflections of one pattern (merged equivalents, maximum-entropy data sets,
// cluster and structure-solution lists).
//
// Each of those files used to carry its phase or its pattern in one
// character, or not at all, so that a later phase or pattern overwrote the
// file of an earlier one.  Every such file is now named by its phase and its
// pattern: the name a run wrote before stays the name of phase 1 of
// pattern 1, and the other phases and patterns add what the base name does
// not already hold.
#pragma once

#include <string>
#include <string_view>

namespace reflections_mod {

// What the base name of an export file already holds of its phase and
// pattern.
enum class name_holds { nothing, phase, pattern, phase_and_pattern };

// The name of the export file of phase `phase` and pattern `pattern` from
// its base name `base` (the name written for phase 1 of pattern 1, or the
// name whose phase and/or pattern part the caller has written itself, as
// `holds` says) followed by `ext`: base, then "_ph" and the phase number
// when the phase is not 1 and the base does not hold it, then "_pat" and the
// pattern number when the pattern is not 1 and the base does not hold it,
// then ext.  Numbers are written at their own width.
//   phase_pattern_name("cu2o", 1, 1, name_holds::nothing, ".pow")   -> "cu2o.pow"
//   phase_pattern_name("cu2o", 2, 3, name_holds::nothing, ".pow")   -> "cu2o_ph2_pat3.pow"
//   phase_pattern_name("cu2o_dys_03", 3, 2, name_holds::phase, ".mem") -> "cu2o_dys_03_pat2.mem"
std::string phase_pattern_name(std::string_view base, int phase, int pattern, name_holds holds,
                               std::string_view ext = {});

} // namespace reflections_mod
