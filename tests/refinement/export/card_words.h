// Helpers of the tests that re-read the cards of viewer files: the words of
// a card and whether a run of them are numbers.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace quelmark_test {

inline std::vector<std::string> card_words(const std::string& card) {
    std::istringstream in(card);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    return w;
}

// Words from .. from + n - 1 exist and each reads whole as a number.
inline bool card_numbers(const std::vector<std::string>& w, std::size_t from, std::size_t n) {
    if (w.size() < from + n) return false;
    for (std::size_t i = from; i < from + n; ++i) {
        std::size_t used = 0;
        try {
            (void)std::stod(w[i], &used);
        } catch (...) {
            return false;
        }
        if (used != w[i].size()) return false;
    }
    return true;
}

} // namespace quelmark_test
