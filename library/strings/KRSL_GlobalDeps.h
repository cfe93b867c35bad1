// krsl_globaldeps: what depends on the operating system: whether a folder
// exists, and the current date and time as a line of text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"

namespace krsl_globaldeps {

// True when the file system holds a folder of that name (at most 512
// characters of it are used; "data" and "data/" alike).  Blank: false.
bool directory_exists(std::string_view dirname);

// Date and time of the system clock.  To the unit (when given): an empty
// record and " => Date: dd/mm/yyyy  Time: hh:mm:ss.sss".  Into dtim (when
// present): "#   Date: dd/mm/yyyy  Time: hh:mm:ss.sss", cut to its length.
void write_date_time(std::optional<int> lun = std::nullopt, krsl_text_records::text_out dtim = {});
inline void write_date_time(krsl_text_records::text_out dtim) { write_date_time(std::nullopt, dtim); }
// The same for a given instant.
void write_date_time(const krsl_platform::date_time_type& now, std::optional<int> lun, krsl_text_records::text_out dtim);

} // namespace krsl_globaldeps
