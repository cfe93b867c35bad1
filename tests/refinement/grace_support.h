// Grace (the Debian package grace) as the independent reader of the plot
// files: gracebat renders a project file or loads data files in batch mode.
// It ends with status 0 even after a syntax error, so a file is taken as
// read only when gracebat writes nothing at all and makes its picture.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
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

// The texts Grace draws from the project file in folder (rendered to SVG,
// one <text> element per string drawn, XML entities given back), in the
// order drawn; empty when gracebat made no picture.
inline std::vector<std::string> grace_drawn_texts(const std::filesystem::path& folder, const std::string& project) {
    std::filesystem::remove(folder / "grace_check.svg");
    krsl_test::run_program(gracebat(), folder,
                           {project, "-hardcopy", "-hdevice", "SVG", "-printfile", "grace_check.svg"});
    const std::string svg = krsl_test::slurp(folder / "grace_check.svg");
    std::vector<std::string> texts;
    for (std::size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
        const std::size_t open = svg.find('>', at), close = svg.find("</text>", at);
        if (open == std::string::npos || close == std::string::npos || close < open) break;
        std::string t = svg.substr(open + 1, close - open - 1), out;
        for (std::size_t k = 0; k < t.size(); ++k) {
            bool named = false;
            for (const auto& [entity, c] : {std::pair<std::string_view, char>{"&quot;", '"'}, {"&amp;", '&'},
                                            {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}})
                if (t.compare(k, entity.size(), entity) == 0) {
                    out += c;
                    k += entity.size() - 1;
                    named = true;
                    break;
                }
            if (!named) out += t[k];
        }
        texts.push_back(out);
    }
    return texts;
}

} // namespace grace_test

// Skips the test with a message when gracebat is not installed.
#define SKIP_WITHOUT_GRACE()                                                                                          \
    if (grace_test::gracebat().empty()) GTEST_SKIP() << "gracebat (Debian package grace) is not installed"
