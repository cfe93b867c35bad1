// read_line, and the formatted and free-form reads of a unit, on a file of
// the input's bytes (NUL bytes, carriage returns, lines of megabytes, no last
// line end), with a line-length limit chosen by the input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "KRSL_Text_Records.h"
#include "fuzz_input.h"

using namespace krsl_text_records;

namespace {
const std::string& path() {
    static const std::string p = "/tmp/krsl_fuzz_read_line_" + std::to_string(::getpid()) + ".dat";
    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const unsigned mode = in.small(3);
    const unsigned limit = in.small(255);
    const std::string fmt = mode == 2 ? in.text(128) : std::string();
    const unsigned grow = in.small(255);
    std::string bytes = in.rest();
    if (grow > 250 && !bytes.empty()) {
        // very long lines: the input repeated up to a few megabytes
        const std::string unit_text = bytes;
        while (bytes.size() < (std::size_t(1) << 22)) bytes += unit_text;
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
