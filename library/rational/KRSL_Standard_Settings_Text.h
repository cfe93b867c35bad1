// krsl_standard_settings: the small text helpers and rational constants
// that the quasi-standard basis and the matching against the standard
// groups share.
#pragma once

#include <initializer_list>
#include <string_view>

#include "rational/KRSL_Standard_Settings.h"

namespace krsl_standard_settings::detail {

inline constexpr rational zero{0, 1};
inline constexpr rational one{1, 1};

// The text without its trailing blanks (a leading blank is kept and so
// matches no symbol).
inline std::string_view trimmed_right(std::string_view s) {
    const std::size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

// Whether the Laue class is one of the names.
inline bool any_of(std::string_view laue, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (laue == n) return true;
    return false;
}

} // namespace krsl_standard_settings::detail
