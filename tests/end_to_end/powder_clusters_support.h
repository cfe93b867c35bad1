// The integrated-intensity file of an annealing over selected profile
// points, from the reflection list of the profile run that wrote the points
// (h k l mult I sigma 2theta hw a line after two header lines): its
// reflections in the list's order as powder clusters (h k l I sigma code 0
// 0 2theta), after the title, the format, the wavelength line and the line
// `cthm` (Cthm, then two zeros).
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace end_to_end {

// Writes the file `to` from the list `hkl`; returns the reflections written.
inline int powder_clusters_from_list(const std::filesystem::path& hkl, const std::filesystem::path& to,
                                     const std::string& title, const std::string& cthm) {
    std::string data = title + "\n(3i4,2f15.3,i4,3f12.4)\n  1.54056   0   2   0.0   0.0   0   0   0\n  " + cthm +
                       "  0.0000  0.0000\n";
    const std::vector<std::string> lines = krsl_test::lines_of(krsl_test::slurp(hkl));
    int written = 0;
    for (std::size_t k = 2; k < lines.size(); ++k) {
        std::istringstream in(lines[k]);
        int h = 0, kk = 0, l = 0, mult = 0;
        float i = 0, s = 0, tth = 0;
        if (!(in >> h >> kk >> l >> mult >> i >> s >> tth)) continue;
        data += krsl_text_records::format("(3i4,2f15.3,i4,3f12.4)", h, kk, l, i, s, 1, 0.0f, 0.0f, tth) + "\n";
        ++written;
    }
    krsl_test::spit(to, data);
    return written;
}

} // namespace end_to_end
