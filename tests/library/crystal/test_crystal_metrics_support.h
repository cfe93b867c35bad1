// Helpers of the cell tests: the cells of the cctbx fixture, comparisons of
// matrices, lengths and angles of the columns of a frame in double precision,
// and the guard that puts the error pair of krsl_crystal_metrics back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "library/test_support.h"

namespace krsl_test {

namespace crys = krsl_crystal_metrics;

// The error pairs that the cell routines set or clear: their own and those
// of the matrix routines they call.
struct keep_crys_state {
    scoped_value<bool, krsl_text_records::message_text, bool, krsl_text_records::message_text, bool,
                 krsl_text_records::message_text>
        pairs{crys::err_crys,                 crys::err_crys_mess,
              krsl_math_3d::err_math3d,       krsl_math_3d::err_math3d_mess,
              krsl_math_general::err_mathgen, krsl_math_general::err_mathgen_mess};
};

// One cell of tests/fixtures/crystal_metrics/cells_cctbx.txt: every line
// "key v1 v2 ..." of its block.
using fixture_block = std::map<std::string, std::vector<double>>;

inline std::vector<fixture_block> read_blocks(const std::string& file, const std::string& first_key) {
    std::vector<fixture_block> blocks;
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/" + file);
    EXPECT_TRUE(in.good()) << file;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == first_key) blocks.emplace_back();
        std::vector<double> v;
        double x;
        while (s >> x) v.push_back(x);
        if (!blocks.empty()) blocks.back()[key] = v;
    }
    return blocks;
}

inline crys::vec3_sp v3(const std::vector<double>& v, std::size_t from = 0) {
    return crys::vec3_sp{static_cast<float>(v.at(from)), static_cast<float>(v.at(from + 1)),
                         static_cast<float>(v.at(from + 2))};
}

// A row-by-row list of nine values as a matrix.
inline crys::mat3_sp m3(const std::vector<double>& v) {
    crys::mat3_sp m;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) m(i, j) = static_cast<float>(v.at(static_cast<std::size_t>(3 * (i - 1) + j - 1)));
    return m;
}

// Elements within rel times the largest element of b, plus abs.
template <class A, class B>
void expect_matrix_near(const A& a, const B& b, double rel, const std::string& what, double abs = 0.0) {
    double scale = 0.0;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) scale = std::max(scale, std::fabs(static_cast<double>(b(i, j))));
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            EXPECT_NEAR(a(i, j), b(i, j), rel * scale + abs) << what << " (" << i << "," << j << ")";
}

// Length of column j of a frame, and the angle between columns i and j, in double.
template <class M>
double column_length(const M& m, long j) {
    double s = 0.0;
    for (long i = 1; i <= 3; ++i) s += static_cast<double>(m(i, j)) * m(i, j);
    return std::sqrt(s);
}
template <class M>
double column_angle(const M& m, long i, long j) {
    double d = 0.0;
    for (long k = 1; k <= 3; ++k) d += static_cast<double>(m(k, i)) * m(k, j);
    return std::acos(d / (column_length(m, i) * column_length(m, j))) * 57.29577951308232;
}

inline crys::crystal_cell_type make_cell(const std::array<float, 6>& p, const char* frame = nullptr) {
    crys::crystal_cell_type c;
    if (frame)
        crys::set_crystal_cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, c, frame);
    else
        crys::set_crystal_cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, c);
    return c;
}

} // namespace krsl_test
