// Helpers of the tests of krsl_io_formats: the module's error pair put back
// at the end of a test, the shipped magnetic-group database in place, and
// the operators of a magnetic group as comparable text lines.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "library/magnetic_groups/magnetic_groups_support.h"

namespace io_test {

namespace iof = krsl_io_formats;
namespace symm = krsl_crystallographic_symmetry;

// The error pair of the module, put back when the scope ends.
class scoped_err_form {
public:
    scoped_err_form() : err_(iof::err_form), mess_(iof::err_form_mess) {}
    ~scoped_err_form() {
        iof::err_form = err_;
        iof::err_form_mess = mess_;
    }
    scoped_err_form(const scoped_err_form&) = delete;
    scoped_err_form& operator=(const scoped_err_form&) = delete;

private:
    bool err_;
    krsl_text_records::message_text mess_;
};

// The shipped database in place and the error pairs kept for the scope.
struct scoped_groups {
    mag_test::scoped_shipped_database db;
    scoped_err_form err;
};

// A real that is a fraction of denominator at most 12 as "n/d" reduced
// into [0, 1).
inline std::string fraction_text(float v) {
    for (long d = 1; d <= 12; ++d) {
        const double x = static_cast<double>(v) * static_cast<double>(d);
        const long n = std::lround(x);
        if (std::fabs(x - static_cast<double>(n)) < 1.0e-3) {
            const long m = ((n % d) + d) % d;
            if (m == 0) return "0";
            const long c = std::gcd(m, d);
            return std::to_string(m / c) + "/" + std::to_string(d / c);
        }
    }
    return "?";
}

// Operator k of the group in the layout of the spglib fixture: rotation row
// by row, translation fractions in [0, 1), time inversion.
inline std::string operator_line(const symm::magnetic_space_group_type& g, long k) {
    std::string s;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) s += std::to_string(g.operators(k).rot(i, j)) + " ";
    for (long i = 1; i <= 3; ++i) s += fraction_text(g.operators(k).tr(i)) + " ";
    return s + (g.moment_operators(k).phase < 0.0f ? "-1" : "1");
}

inline std::set<std::string> operator_set(const symm::magnetic_space_group_type& g) {
    std::set<std::string> lines;
    for (long k = 1; k <= g.multiplicity; ++k) lines.insert(operator_line(g, k));
    return lines;
}

// Every moment matrix is det(R) R, negated exactly when the operator is
// combined with time inversion.
inline bool moments_follow_phases(const symm::magnetic_space_group_type& g) {
    for (long k = 1; k <= g.multiplicity; ++k) {
        const auto& r = g.operators(k).rot;
        const int d = r(1, 1) * (r(2, 2) * r(3, 3) - r(2, 3) * r(3, 2)) - r(1, 2) * (r(2, 1) * r(3, 3) - r(2, 3) * r(3, 1)) +
                      r(1, 3) * (r(2, 1) * r(3, 2) - r(2, 2) * r(3, 1));
        const int t = g.moment_operators(k).phase < 0.0f ? -1 : 1;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j)
                if (g.moment_operators(k).rotation(i, j) != t * d * r(i, j)) return false;
    }
    return true;
}

} // namespace io_test
