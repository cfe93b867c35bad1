// The files a program has opened for writing, as the logical-unit layer
// records them: for a check that a program knows every file it writes.
#pragma once

#include <string>
#include <vector>

namespace krsl_text_records {

// The files opened for writing (action "write" or "readwrite", not scratch
// files) since the program began, by the names they were opened with, in
// the order of their first opening, each once.
std::vector<std::string> files_opened_for_writing();

} // namespace krsl_text_records
