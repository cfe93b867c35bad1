// findfmt in both modes: lines of a file read through a unit, and a line
// given in the text, against a field-type string of the input; the format it
// returns then reads the line.  Also the column count of numeric formats.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "strings/KRSL_String_Utilities.h"
#include "fuzz/fuzz_input.h"

using namespace krsl_string_utilities;
namespace ktr = krsl_text_records;

namespace {
const std::string& path() {
    static const std::string p = krsl_fuzz::scratch_path("findfmt", ".dat");
    return p;
}

// Reads the line with the format findfmt built, into variables of the kinds
// of the field-type string.
void read_back(const std::string& line, std::string_view fields, const std::string& fmt) {
    int iv[20] = {};
    float fv[20] = {};
    std::string sv[20];
    std::vector<ktr::in_item> items;
    int ni = 0, nf = 0, ns = 0;
    for (char c : fields) {
        if (items.size() >= 20) break;
        if (c == 'I' || c == 'i') items.push_back(ktr::detail::in_of(iv[ni++]));
        else if (c == 'F' || c == 'f') items.push_back(ktr::detail::in_of(fv[nf++]));
        else if (c != ' ') {
            sv[ns].assign(14, ' ');
            items.push_back(ktr::detail::in_of(sv[ns++]));
        }
    }
    const std::string_view recs[] = {line};
    (void)ktr::read_records(recs, fmt, items);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    krsl_fuzz::input in(data, size);
    const bool file_mode = in.flag();
    const bool comments = in.flag();
    const unsigned line_len = in.small(120);  // 0: no limit
    const unsigned fmt_len = in.small(80);    // 0: no limit
    const std::string fields = in.text(40);
    std::string aline(line_len, ' ');
    std::string fmtstr(fmt_len, ' ');
    init_findfmt();
    if (!file_mode) {
        ktr::assign_fixed(aline, in.rest());
        if (line_len == 0) aline = in.rest();
        findfmt(0, aline, fields, fmtstr, 0, comments);
        if (aline.size() != line_len && line_len != 0) std::abort();
        if (fmtstr.size() != fmt_len && fmt_len != 0) std::abort();
        if (ierr_fmt == 0) read_back(aline, fields, fmtstr);
    } else {
        const std::string bytes = in.rest();
        std::FILE* f = std::fopen(path().c_str(), "wb");
        if (!f) return 0;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        // The line ends the reader takes: line feeds, or carriage returns in a
        // file whose first read (64 KiB) holds one before its last byte and no
        // line feed (an old Macintosh file).
        const std::string_view first(bytes.data(), std::min<std::size_t>(bytes.size(), std::size_t{1} << 16));
        const bool cr_ends = first.size() > 1 && first.find('\n') == std::string_view::npos &&
                             first.substr(0, first.size() - 1).find('\r') != std::string_view::npos;
        const int newlines = static_cast<int>(std::count(bytes.begin(), bytes.end(), cr_ends ? '\r' : '\n'));
        const int unit = 23;
        if (ktr::open_unit(unit, path(), "old", "rewind", "formatted", "read") != 0) std::abort();
        for (int k = 0; k < 10000; ++k) {
            findfmt(unit, aline, fields, fmtstr, 0, comments);
            if (mess_findfmt.nlines < 0 || mess_findfmt.nlines > 5) std::abort();
            if (ierr_fmt == 0) read_back(aline, fields, fmtstr);
            else if (ierr_fmt == -1 || ierr_fmt == 1 || ierr_fmt <= -100) break;
            // one count for each physical line read, one for the end of the file
            if (line_nb > newlines + 2) std::abort();
        }
        ktr::close_unit(unit, "delete");
    }
    int ncol = 0;
    numcol_from_numfmt(fmtstr, ncol);
    numcol_from_numfmt(fields, ncol);
    return 0;
}
