// qm_util_out: replacement of a substring (see QM_Util_Out_Text.h).
#include "export/QM_Util_Out_Text.h"

#include <string>

namespace qm_util_out {

namespace ktr = krsl_text_records;

void replace_car(ktr::text_out line, std::string_view old, std::string_view new_text) {
    std::string text = line.str();
    const std::size_t length = text.size();
    const auto k = static_cast<std::size_t>(ktr::len_trim(old));
    const bool grows_again = new_text.find(old) != std::string_view::npos;
    std::size_t from = 0;
    // Each pass without a self-containing replacement text removes an
    // occurrence or moves the first one; the bound only guards against a
    // text whose replacements would feed one another for ever.
    for (std::size_t pass = 0; pass <= (length + 1) * (length + 1); ++pass) {
        const std::size_t at = old.empty() ? std::string::npos : text.find(old, from);
        const auto last = static_cast<std::size_t>(ktr::len_trim(text));
        if (at == std::string::npos || at + 1 > last) break;
        std::string next = text.substr(0, at);
        next += new_text;
        if (at + k < length) next += text.substr(at + k);
        text = ktr::padded(next, length);
        from = grows_again ? at + new_text.size() : 0;
        if (from >= length) break;
    }
    line.assign(text);
}

} // namespace qm_util_out
