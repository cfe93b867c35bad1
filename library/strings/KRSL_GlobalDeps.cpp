// krsl_globaldeps: folders and the date and time.
#include "strings/KRSL_GlobalDeps.h"

namespace krsl_globaldeps {

using krsl_text_records::format;
using krsl_text_records::trim;

// Tests for a folder and turns one clock instant into text for a unit, a caller's buffer or both.
bool directory_exists(std::string_view dirname) {
    std::string name = trim(dirname.substr(0, std::min<std::size_t>(dirname.size(), 512)));
    // Must come before back(), which is undefined on an empty string.
    if (name.empty()) return false;
    if (name.back() != '/') name += '/';
    return krsl_platform::folder_exists(name);
}

void write_date_time(const krsl_platform::date_time_type& now, std::optional<int> lun, krsl_text_records::text_out dtim) {
    const std::string date = format("(i2.2,a,i2.2,a,i4)", now.day, "/", now.month, "/", now.year);
    // The widths keep leading zeros: 7 milliseconds print as 007, not as 7.
    const std::string time =
        format("(i2.2,a,i2.2,a,i2.2,a,i3.3)", now.hour, ":", now.minute, ":", now.second, ".", now.millisecond);
    if (lun) {
        krsl_text_records::write_line(*lun, "");
        krsl_text_records::write_line(*lun, " => Date: " + date + "  Time: " + time);
    }
    dtim.assign("#   Date: " + date + "  Time: " + time);
}

// The clock is read once, so date and time belong to the same instant.
void write_date_time(std::optional<int> lun, krsl_text_records::text_out dtim) {
    write_date_time(krsl_platform::current_date_time(), lun, dtim);
}

} // namespace krsl_globaldeps
