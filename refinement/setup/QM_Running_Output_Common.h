// qm_running_output: what the files of the run set-up share, the units of
// the listing and the summary, the writing of one line to them and the name
// of a pattern's data file as the reports show it.
#pragma once

#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"
#include "io/QM_InOut.h"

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
// One formatted write to the listing and the same to the summary.
template <class... T>
void both_fmt(std::string_view fmt, const T&... xs) {
    krsl_text_records::write_fmt(listing, fmt, xs...);
    krsl_text_records::write_fmt(summary, fmt, xs...);
}
// The data file of pattern p: its name, and its extension when it has one.
inline std::string data_file_name(int p) {
    std::string name = krsl_text_records::trim(quelmark_inout::filedat(p));
    name += krsl_text_records::trim(quelmark_inout::extdat(p));
    return name;
}

} // namespace qm_running_output::detail
