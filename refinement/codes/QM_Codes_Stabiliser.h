// quelmark_codes, the site stabiliser shared by the site constraints on
// positions and on displacement parameters: taken from the caller (order,
// operator indices, lattice translations; all three given) or computed from
// the position reduced into the cell, in a space group or in a magnetic group
// (whose crystallographic operators then stand for the group).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"

namespace quelmark_codes::site_detail {

// The largest order of a site-symmetry group of a three-dimensional group:
// 48 of the space groups (m-3m), 96 of the magnetic ones, whose grey groups
// (Pm-3m1') keep every site under each operation with and without time
// reversal.
inline constexpr int max_stabiliser = 96;

struct stabiliser_type {
    int order = 0;
    krsl_text_records::fixed_array1<int, 1, max_stabiliser> ops;
    krsl_text_records::fixed_array2<float, 3, max_stabiliser> trans;
};

inline void compute_stabiliser(const krsl_math_3d::vec3_sp& xr,
                               const krsl_crystallographic_symmetry::space_group_type& g, stabiliser_type& s) {
    krsl_crystallographic_symmetry::get_stabilizerc(xr, g, s.order, s.ops, s.trans);
}
inline void compute_stabiliser(const krsl_math_3d::vec3_sp& xr,
                               const krsl_crystallographic_symmetry::magnetic_space_group_type& g,
                               stabiliser_type& s) {
    krsl_crystallographic_symmetry::get_stabilizerm(xr, g, s.order, s.ops, s.trans);
}

// The position reduced into [0, 1).
inline krsl_math_3d::vec3_sp reduced_position(const krsl_math_3d::vec3_sp& x) {
    krsl_math_3d::vec3_sp xr;
    for (long i = 1; i <= 3; ++i) xr(i) = krsl_math_general::modulo_lat(x(i));
    return xr;
}

// The stabiliser given by the caller (at most max_stabiliser elements are
// kept; atr column-major, 3 per element) or, when any part is absent, the one
// of the reduced position xr in group g (none in a group without operators).
template <class Group>
stabiliser_type site_stabiliser(const krsl_math_3d::vec3_sp& xr, const Group& g, const int* order, const int* ptr,
                                const float* atr) {
    stabiliser_type s;
    if (order != nullptr && ptr != nullptr && atr != nullptr) {
        s.order = std::clamp(*order, 0, max_stabiliser);
        for (int k = 1; k <= s.order; ++k) {
            s.ops(k) = ptr[k - 1];
            for (int i = 1; i <= 3; ++i) s.trans(i, k) = atr[3 * (k - 1) + (i - 1)];
        }
    } else if (g.operators.allocated() && g.operators.size() > 0 && g.multiplicity > 0) {
        // (a group without operators leaves the site without elements; the
        // library would say so through its error pair)
        compute_stabiliser(xr, g, s);
    }
    return s;
}

// How one coordinate of a site may shift: fixed (leader -1), free (leader
// itself, factor 1) or factor times the shift of the free coordinate leader
// (0, 1, 2 for x, y, z).
struct coordinate_tie {
    int leader = -1;
    double factor = 0.0;
};

// The shifts that the rotations of a site's stabiliser leave alone, R d = d
// for every rotation added: the constraint rows R - 1 kept in reduced echelon
// form, pivots taken from z down to x so that the free coordinates are the
// first ones that can be.  Where a coordinate would be the sum of two free
// ones (which codes cannot say), the second free one is fixed.
class invariant_subspace {
public:
    void add(const krsl_math_3d::mat3_i& rot);
    // The tie of coordinate i (0, 1, 2).
    coordinate_tie tie(int i) const;
    // The number of free coordinates.
    int dimension() const { return 3 - nrows; }
    // The tie of coordinate i as a code string ("  0", "  a", " -a", " 2a",
    // "a/2") and the three ties as a coordinate triplet ("x, x, 0").
    std::string code_string(int i) const;
    std::string triplet() const;

private:
    static constexpr std::size_t idx(int i) { return static_cast<std::size_t>(i); }
    void add_row(std::array<double, 3> row);
    std::array<std::array<double, 3>, 3> rows{};
    std::array<int, 3> pivot{};
    int nrows = 0;
};

// The split of n merged codes into numbers and signed multipliers (number
// int(|c| / 10), multiplier c - 10 number with the sign of c); a code with a
// multiplier above threshold and no number gets the next number of maxcode,
// in order.  The sum of the magnitudes of the codes as they came.
inline float split_site_codes(const float* codes, int n, float* num, float* mult, int& maxcode, float threshold) {
    float total = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float c = codes[i];
        num[i] = std::trunc(std::fabs(c) / 10.0f);
        mult[i] = c - (c < 0.0f ? -10.0f : 10.0f) * num[i];
        if (num[i] < 1.0f && std::fabs(mult[i]) > threshold) num[i] = static_cast<float>(++maxcode);
        total += std::fabs(c);
    }
    return total;
}

// The operator of index op of the group's list, or nullptr outside it.
template <class Group>
const krsl_crystallographic_symmetry::sym_oper_type* group_operator(const Group& g, int op) {
    const long n = g.operators.allocated() ? g.operators.size() : 0;
    if (op < 1 || op > n) return nullptr;
    return &g.operators(op);
}

} // namespace quelmark_codes::site_detail
