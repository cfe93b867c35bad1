// qm_util_out, the text routine of the module: replacement of a substring
// in a text that keeps its length.  (The limit and report services of the
// module have their own header.)
#pragma once

#include <string_view>

#include "text_records/KRSL_Text_Records.h"

namespace qm_util_out {

// Replaces in line, which keeps its length, every occurrence of old (its
// trailing blanks included in the search) that starts at or before the
// last non-blank character of line: the characters before it, then
// new_text whole, then the characters of line from the occurrence's start
// plus the trimmed length of old on, cut or padded to the length of line.
// After each replacement the search starts again at the beginning of the
// line, except when new_text itself contains old: the search then goes on
// behind the inserted text, so that the replacement ends.
void replace_car(krsl_text_records::text_out line, std::string_view old, std::string_view new_text);

} // namespace qm_util_out
