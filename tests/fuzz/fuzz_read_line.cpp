// read_line, and the formatted and free-form reads of a unit, on a file of
// the input's bytes (NUL bytes, carriage returns, lines longer than the unit's
// buffer, no last line end), with a line-length limit chosen by the input.
//
// The input: the mode (read_line, free-form, formatted), the line limit (a
// byte below 64 is the limit, any other keeps the default), the format (mode
// 2, up to a NUL byte), the length byte, then the bytes of the file.  A length
// byte of 248 or more repeats the file's bytes to a length around the end of
// the unit's buffer, so that lines cross a refill.  (The copies once reached
// four megabytes: a tenth of a second a run under the sanitizers, and as the
// fuzzer favours the inputs that reach new code, it ran some 80 inputs a
// second and its length limit never grew past 8 bytes.)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text_records/KRSL_Text_Records.h"
#include "fuzz/fuzz_input.h"

using namespace krsl_text_records;

namespace {
// The read buffer of a unit (KRSL_Text_Records_Units.cpp).
constexpr std::size_t unit_buffer = std::size_t(1) << 18;

const std::string& path() {
    static const std::string p = krsl_fuzz::scratch_path("read_line", ".dat");
    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned mode = in.small(2);
    const unsigned limit = in.small(255);
    const std::string fmt = mode == 2 ? in.text(128) : std::string();
    const unsigned grow = in.small(255);
    std::string bytes = in.rest();
    if (grow >= 248 && !bytes.empty()) {
        // from 100 bytes before the end of the buffer to 180 after it
        const std::size_t target = unit_buffer - 100 + (grow - 248) * 40;
        bytes.reserve(target);
        while (bytes.size() < target)
            bytes += std::string_view(bytes).substr(0, std::min(bytes.size(), target - bytes.size()));
    }
    {
        std::FILE* f = std::fopen(path().c_str(), "wb");
        if (!f) return 0;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const std::size_t saved_limit = max_line_length;
    if (limit < 64) max_line_length = limit; // else the default
    const int unit = 17;
    if (open_unit(unit, path(), "old", "rewind", "formatted", "read") != 0) std::abort();
    std::string line;
    std::size_t total = 0;
    int st = 0;
    const std::size_t max_records = bytes.size() + 1; // a record per line end, and a last line
    for (std::size_t k = 0;; ++k) {
        if (mode == 0) {
            st = read_line(unit, line);
            if (st == 0) {
                if (line.size() > max_line_length || line.size() > bytes.size()) std::abort();
                if (line.find('\n') != std::string::npos) std::abort();
                total += line.size();
            }
        } else if (mode == 1) {
            int i = 0;
            double x = 0;
            std::string s(4, ' ');
            st = read_free_unit_items(unit, i, x, s);
        } else {
            int i = 0;
            float x = 0;
            std::string s(3, ' ');
            st = read_fmt_unit(unit, fmt, i, x, s);
        }
        if (st == iostat_end || st > 0) break;
        if (k >= max_records) std::abort(); // more records than lines
    }
    if (total > bytes.size()) std::abort();
    // After the end: rewind and read again, then backspace.
    rewind_unit(unit);
    read_line(unit, line);
    backspace_unit(unit);
    read_line(unit, line);
    close_unit(unit, "delete");
    max_line_length = saved_limit;
    return 0;
}
