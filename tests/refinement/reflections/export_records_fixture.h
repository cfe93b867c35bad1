// The records of the maximum-entropy and cluster files as gfortran writes
// them (tests/fixtures/export_records/gfortran_records.txt, from
// tools/gen_export_records_gfortran.f90): blocks of lines, each introduced
// by "@<name>".
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace quelmark_test {

inline const std::vector<std::string>& gfortran_records(const std::string& name) {
    static const std::map<std::string, std::vector<std::string>> blocks = [] {
        std::map<std::string, std::vector<std::string>> b;
        std::string key;
        for (const std::string& line : krsl_test::lines_of(
                 krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/export_records/gfortran_records.txt"))) {
            if (!line.empty() && line[0] == '@') b[key = line.substr(1)];
            else b[key].push_back(line);
        }
        return b;
    }();
    const auto at = blocks.find(name);
    if (at == blocks.end()) throw std::runtime_error("no block @" + name + " in gfortran_records.txt");
    return at->second;
}

// The single record of a block, or its record k (from 0).
inline const std::string& gfortran_record(const std::string& name, std::size_t k = 0) {
    return gfortran_records(name).at(k);
}

} // namespace quelmark_test
