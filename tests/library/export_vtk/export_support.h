// Support of the tests of krsl_export_vtk: little-endian words of a byte
// string, a file that cannot be written whole (a link to /dev/full), the
// module's error pair kept as a test found it, and the independent readers
// run through the distribution's Python.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "export_vtk/KRSL_Export_Vtk.h"
#include "library/test_support.h"

namespace export_test {

namespace vtk = krsl_export_vtk;

// The 32-bit integer, 32-bit and 64-bit real at a byte offset.
inline std::int32_t i32_at(const std::string& b, std::size_t off) {
    std::uint32_t u = 0;
    for (int k = 3; k >= 0; --k) u = (u << 8) | static_cast<unsigned char>(b.at(off + static_cast<std::size_t>(k)));
    return static_cast<std::int32_t>(u);
}
inline float f32_at(const std::string& b, std::size_t off) {
    const std::uint32_t u = static_cast<std::uint32_t>(i32_at(b, off));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double f64_at(const std::string& b, std::size_t off) {
    const std::uint64_t lo = static_cast<std::uint32_t>(i32_at(b, off));
    const std::uint64_t hi = static_cast<std::uint32_t>(i32_at(b, off + 4));
    const std::uint64_t u = lo | (hi << 32);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// Little-endian bytes of values, to build expected files.
inline void put_i32(std::string& b, std::int32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xff));
}
inline void put_f32(std::string& b, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    put_i32(b, static_cast<std::int32_t>(u));
}
inline void put_f64(std::string& b, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    put_i32(b, static_cast<std::int32_t>(u & 0xffffffffu));
    put_i32(b, static_cast<std::int32_t>(u >> 32));
}

// The module's error pair put back at the end of the scope; the test starts
// with the flag false.
class scoped_vtk_error {
public:
    scoped_vtk_error() : keep_(vtk::vtk_error, vtk::vtk_message) { vtk::vtk_error = false; vtk::vtk_message.clear(); }

private:
    krsl_test::scoped_value<bool, krsl_text_records::fstring<vtk::vtk_message_length>> keep_;
};

// Makes `name` in the folder a link to /dev/full, whose writes fail with
// "no space left on device"; false when the system has no /dev/full.
inline bool link_to_full_device(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists("/dev/full", ec)) return false;
    std::filesystem::create_symlink("/dev/full", file, ec);
    return !ec;
}

// Runs /usr/bin/python3 on a reader script of this folder with the
// arguments; skip_reason is set (and the lines empty) when the interpreter
// or the module the script imports is absent.
struct reader_output {
    std::string skip_reason;
    int status = -1;
    std::vector<std::string> lines;
};

inline reader_output run_reader(const std::filesystem::path& folder, const std::string& script,
                                const std::string& module, const std::string& package,
                                const std::vector<std::string>& args) {
    reader_output r;
    const std::string python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        r.skip_reason = python + " is not installed: the file is not read by " + package;
        return r;
    }
    const krsl_test::program_outcome probe = krsl_test::run_program(python, folder, {"-c", "import " + module});
    if (probe.status != 0) {
        r.skip_reason = package + " is not installed (Debian package): the file is not read by its reader";
        return r;
    }
    // The folder of the reader script in the source tree (__FILE__ may be a
    // path relative to the build folder, as the compiler cache writes it).
    const std::filesystem::path here = std::filesystem::path(KRSL_QUELMARK_DIR) / "tests" / "library" / "export_vtk";
    std::vector<std::string> all = {(here / script).string()};
    all.insert(all.end(), args.begin(), args.end());
    const krsl_test::program_outcome o = krsl_test::run_program(python, folder, all);
    r.status = o.status;
    r.lines = o.console;
    return r;
}

// The words of the reader's lines that begin with tag.
inline std::vector<std::vector<std::string>> tagged(const reader_output& r, const std::string& tag) {
    std::vector<std::vector<std::string>> v;
    for (const std::string& l : r.lines) {
        std::vector<std::string> w = krsl_test::words(l);
        if (!w.empty() && w[0] == tag) v.push_back(w);
    }
    return v;
}

} // namespace export_test
