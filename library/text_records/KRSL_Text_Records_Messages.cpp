// Messages of the library's failures: file names fitted into a message, and
// the messages of a position in an input file.
#include "text_records/KRSL_Text_Records_Messages.h"

#include "text_records/KRSL_Text_Records_Format.h"

namespace krsl_text_records {

std::string counted(long long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string with_file_name(std::string_view before, std::string_view name, std::string_view after,
                           std::size_t length) {
    static constexpr std::string_view ellipsis = "...";
    name = trim_view(name);
    std::string r(before);
    const std::size_t fixed = before.size() + after.size();
    if (fixed + name.size() <= length) {
        r += name;
    } else if (fixed + ellipsis.size() < length) {
        // The name is longer than length - fixed here, so keep is below its size and the substr
        // start cannot wrap. With length 20, fixed 5 and a name of 18 characters, keep is 12 and
        // the result is exactly 20.
        const std::size_t keep = length - fixed - ellipsis.size();
        r += ellipsis;
        r += name.substr(name.size() - keep);
    } else {
        // Also taken when exactly three characters are left, which the dots fill; with fewer, the
        // resize below cuts the text from its end.
        r += ellipsis;
    }
    r += after;
    if (r.size() > length) r.resize(length);
    return r;
}

std::string position_message(const input_position_type& pos, std::string_view message, std::size_t length) {
    // Line number and message together form the "after" part, so they count as fixed text and only
    // the file name gives way.
    const std::string where = pos.line > 0 ? format("(a,i0,a)", ", line ", pos.line, ": ") : std::string(": ");
    return with_file_name("", pos.file, where + std::string(message), length);
}

} // namespace krsl_text_records
