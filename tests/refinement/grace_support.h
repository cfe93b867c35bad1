// Grace (the Debian package grace) as the independent reader of the plot
// files: gracebat renders a project file or loads data files in batch mode.
// It ends with status 0 even after a syntax error, so a file is taken as
// read only when gracebat writes nothing at all and makes its picture.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "library/test_support.h"

namespace grace_test {

// The gracebat on PATH, or an empty text.
inline std::string gracebat() {
    const char* path = std::getenv("PATH");
    std::string_view p = path ? path : "";
    while (!p.empty()) {
        const std::size_t colon = p.find(':');
        const std::filesystem::path candidate = std::filesystem::path(std::string(p.substr(0, colon))) / "gracebat";
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
        if (colon == std::string_view::npos) break;
        p.remove_prefix(colon + 1);
    }
    return {};
}

// What gracebat writes when it renders to PNG, in folder, the files given by
// the arguments (a project file, or "-nxy" and a data file, ...); the
// picture must exist afterwards, else the text says so.
inline std::vector<std::string> grace_output(const std::filesystem::path& folder, const std::vector<std::string>& args) {
    std::vector<std::string> a{"-hardcopy", "-hdevice", "PNG", "-printfile", "grace_check.png"};
    a.insert(a.end(), args.begin(), args.end());
    std::filesystem::remove(folder / "grace_check.png");
    krsl_test::program_outcome o = krsl_test::run_program(gracebat(), folder, a);
    if (o.status != 0) o.console.push_back("gracebat ended with status " + std::to_string(o.status));
    if (!std::filesystem::exists(folder / "grace_check.png") || std::filesystem::file_size(folder / "grace_check.png") == 0)
        o.console.push_back("gracebat made no picture");
    return o.console;
}

} // namespace grace_test

// Skips the test with a message when gracebat is not installed.
#define SKIP_WITHOUT_GRACE()                                                                                          \
    if (grace_test::gracebat().empty()) GTEST_SKIP() << "gracebat (Debian package grace) is not installed"
