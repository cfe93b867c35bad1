// Helpers of the tests that hold the users' references in docs/ against the
// readers' own sources.
#pragma once

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace krsl_test {

// Blanks collapsed, backquotes dropped, lower case: the form in which a
// name of a reader's source is looked for in a reference.
inline std::string normalised(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == '`') continue;
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The lines of a source text that are not comment lines (a line whose
// first non-blank characters are "//").
inline std::vector<std::string> code_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find('\n', start);
        if (end == std::string::npos) end = s.size();
        std::string line = s.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 2, "//") == 0) continue;
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace krsl_test
