// quelmark_params: the tab cleaning of text lines.
#include "model/QM_Globals_Run.h"

namespace quelmark_params {

namespace ktr = krsl_text_records;

std::string adjl_tab(std::string_view text) {
    std::string s(text);
    const int n = ktr::len_trim(s);
    for (int k = 0; k < n; ++k)
        if (s[static_cast<std::size_t>(k)] == '\t') s[static_cast<std::size_t>(k)] = ' ';
    return ktr::adjustl(s);
}

} // namespace quelmark_params
