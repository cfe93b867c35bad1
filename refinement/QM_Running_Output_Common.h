// qm_running_output: what the files of the run set-up share, the units of
// the listing and the summary and the writing of one line to them.
#pragma once

#include <string_view>

#include "KRSL_Text_Records.h"

namespace qm_running_output::detail {

inline constexpr int listing = 7; // the listing ".out"
inline constexpr int summary = 8; // the summary ".sum"

// One line to the listing.
inline void line(std::string_view text) { krsl_text_records::write_line(listing, text); }
// One line to the listing and then to the summary.
inline void both(std::string_view text) {
    krsl_text_records::write_line(listing, text);
    krsl_text_records::write_line(summary, text);
}

} // namespace qm_running_output::detail
