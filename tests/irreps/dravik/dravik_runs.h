// Helpers of the tests that run the program dravik as a user runs it: the
// run in a folder, with QUELMARK naming the installation, and its console
// as one text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "library/test_support.h"

namespace dravik_runs {

// The program in the folder with the arguments and what is typed at its prompt.
inline krsl_test::program_outcome run_dravik(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                             const std::string& typed = "") {
    return krsl_test::run_program(DRAVIK_EXE, folder, args, typed, {"QUELMARK=" + std::string(KRSL_QUELMARK_DIR)});
}

// The console of a run as one text.
inline std::string console_text(const krsl_test::program_outcome& o) {
    std::string s;
    for (const auto& l : o.console) s += l + "\n";
    return s;
}
inline bool said(const krsl_test::program_outcome& o, std::string_view text) {
    return console_text(o).find(text) != std::string::npos;
}

} // namespace dravik_runs
