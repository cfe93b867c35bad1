// Helpers of the tests of the representation module: running it on a group
// and a propagation vector with the listing in a file, the matrices and
// characters of its results as complex numbers, and the algebraic checks
// every set of irreducible representations of a little group must pass.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <complex>
#include <filesystem>
#include <string>
#include <vector>

#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "reflections/KRSL_Propagation_Vectors.h"
#include "text_records/KRSL_Text_Records.h"
#include "karep/karmod.h"

namespace irreps_test {

using cplx = std::complex<double>;
using cmatrix = std::vector<std::vector<cplx>>;

inline constexpr int listing_unit = 2;

// The listing of karep goes to this file of the test folder.
inline void open_listing(const std::filesystem::path& file) {
    krsl_text_records::close_unit(listing_unit);
    ASSERT_EQ(krsl_text_records::open_unit(listing_unit, file.string(), "replace"), 0);
}

inline void close_listing() { krsl_text_records::close_unit(listing_unit); }

// Matrix of irrep n at operator op of the results.
inline cmatrix matrix_of(int n, int op) {
    const int d = karep_proc::idim(n);
    cmatrix m(d, std::vector<cplx>(d));
    for (int i = 1; i <= d; ++i)
        for (int j = 1; j <= d; ++j)
            m[i - 1][j - 1] = std::polar<double>(karep_proc::repr(i, j, n, op), 2.0 * M_PI * karep_proc::repi(i, j, n, op));
    return m;
}

inline cplx character_of(int n, int op) {
    return std::polar<double>(karep_proc::chr(n, op), 2.0 * M_PI * karep_proc::chi(n, op));
}

inline cmatrix product(const cmatrix& a, const cmatrix& b) {
    const std::size_t d = a.size();
    cmatrix c(d, std::vector<cplx>(d));
    for (std::size_t i = 0; i < d; ++i)
        for (std::size_t j = 0; j < d; ++j)
            for (std::size_t l = 0; l < d; ++l) c[i][j] += a[i][l] * b[l][j];
    return c;
}

inline double max_difference(const cmatrix& a, const cmatrix& b, cplx factor = 1.0) {
    double e = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a.size(); ++j) e = std::max(e, std::abs(a[i][j] - factor * b[i][j]));
    return e;
}

// Operator of G_k with the rotation rot, 0 when none.
inline int operator_with_rotation(const int rot[3][3]) {
    for (int op = 1; op <= karep_proc::ngk; ++op) {
        bool same = true;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                if (karep_proc::ir(i, j, op) != rot[i - 1][j - 1]) same = false;
        if (same) return op;
    }
    return 0;
}

// The checks of one result, with k the vector it was computed for; what
// fails is reported with the context text.
inline void check_irreps(const krsl_math_3d::vec3_sp& k, const std::string& context, double tol = 2.0e-4) {
    using namespace karep_proc;
    ASSERT_GE(ngk, 1) << context;
    ASSERT_GE(nreps, 1) << context;
    // Completeness: the squared dimensions add up to the order of the little co-group.
    int sum = 0;
    for (int n = 1; n <= nreps; ++n) sum += idim(n) * idim(n);
    EXPECT_EQ(sum, ngk) << context;
    // Characters: the trace of the matrices, and orthonormal over the coset representatives.
    for (int n = 1; n <= nreps; ++n)
        for (int op = 1; op <= ngk; ++op) {
            const cmatrix m = matrix_of(n, op);
            cplx tr = 0.0;
            for (int i = 0; i < idim(n); ++i) tr += m[i][i];
            EXPECT_LT(std::abs(tr - character_of(n, op)), tol) << context << " irrep " << n << " op " << op;
        }
    for (int a = 1; a <= nreps; ++a)
        for (int b = 1; b <= nreps; ++b) {
            cplx s = 0.0;
            for (int op = 1; op <= ngk; ++op) s += std::conj(character_of(a, op)) * character_of(b, op);
            s /= static_cast<double>(ngk);
            EXPECT_LT(std::abs(s - (a == b ? 1.0 : 0.0)), tol) << context << " irreps " << a << ", " << b;
        }
    // Unitary matrices, and D(g1) D(g2) = exp(2 pi i k.L) D(g3) for g1 g2 = {1|L} g3.
    for (int n = 1; n <= nreps; ++n)
        for (int o1 = 1; o1 <= ngk; ++o1) {
            const cmatrix m1 = matrix_of(n, o1);
            cmatrix m1h = m1;
            for (int i = 0; i < idim(n); ++i)
                for (int j = 0; j < idim(n); ++j) m1h[i][j] = std::conj(m1[j][i]);
            cmatrix unit(idim(n), std::vector<cplx>(idim(n)));
            for (int i = 0; i < idim(n); ++i) unit[i][i] = 1.0;
            EXPECT_LT(max_difference(product(m1, m1h), unit), tol) << context << " irrep " << n << " op " << o1;
            for (int o2 = 1; o2 <= ngk; ++o2) {
                int rot[3][3];
                double tr[3];
                for (int i = 1; i <= 3; ++i) {
                    tr[i - 1] = t(i, o1);
                    for (int j = 1; j <= 3; ++j) {
                        rot[i - 1][j - 1] = 0;
                        for (int l = 1; l <= 3; ++l) rot[i - 1][j - 1] += ir(i, l, o1) * ir(l, j, o2);
                        tr[i - 1] += ir(i, j, o1) * t(j, o2);
                    }
                }
                const int o3 = operator_with_rotation(rot);
                ASSERT_GT(o3, 0) << context << ": G_k is not closed";
                double kl = 0.0;
                for (int i = 1; i <= 3; ++i) kl += k(i) * (tr[i - 1] - t(i, o3));
                const cplx phase = std::polar(1.0, 2.0 * M_PI * kl);
                EXPECT_LT(max_difference(product(m1, matrix_of(n, o2)), matrix_of(n, o3), phase), tol)
                    << context << " irrep " << n << " ops " << o1 << " x " << o2 << " = " << o3;
            }
        }
}

} // namespace irreps_test

namespace irreps_test {

// Rank of a list of integer rows of three columns.
inline int rank3(std::vector<std::array<double, 3>> rows) {
    int rank = 0;
    for (int c = 0; c < 3 && rank < static_cast<int>(rows.size()); ++c) {
        std::size_t piv = rank;
        for (std::size_t r = rank; r < rows.size(); ++r)
            if (std::fabs(rows[r][c]) > std::fabs(rows[piv][c])) piv = r;
        if (std::fabs(rows[piv][c]) < 1.0e-9) continue;
        std::swap(rows[piv], rows[rank]);
        for (std::size_t r = rank + 1; r < rows.size(); ++r) {
            const double f = rows[r][c] / rows[rank][c];
            for (int j = 0; j < 3; ++j) rows[r][j] -= f * rows[rank][j];
        }
        ++rank;
    }
    return rank;
}

// The special points of the Brillouin zone of a group, by this rule: the
// vectors k != 0 whose coordinates in the conventional reciprocal basis
// are taken from {0, 1/4, 1/3, 1/2, 2/3, 3/4, 1, 3/2} and whose little
// co-group leaves no vector but 0 fixed (q R = q for every rotation R of
// G_k only for q = 0: the type of k has no free parameter), one vector per
// star (the first in the order of the grid, z fastest).
inline std::vector<krsl_math_3d::vec3_sp> special_points(const krsl_crystallographic_symmetry::space_group_type& g) {
    namespace pvec = krsl_propagation_vectors;
    static const float grid[] = {0.0f, 0.25f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 1.5f};
    const std::string lattice(g.lattice_letter.view());
    std::vector<krsl_math_3d::vec3_sp> chosen, covered;
    for (float x : grid)
        for (float y : grid)
            for (float z : grid) {
                const krsl_math_3d::vec3_sp k{x, y, z};
                if (pvec::k_equiv(k, krsl_math_3d::vec3_sp{0.0f, 0.0f, 0.0f}, lattice)) continue;
                bool seen = false;
                for (const auto& c : covered)
                    if (pvec::k_equiv(k, c, lattice)) seen = true;
                if (seen) continue;
                pvec::group_k_type gk;
                pvec::k_star(k, g, gk);
                std::vector<std::array<double, 3>> rows;
                for (int i = 1; i <= gk.gk_order; ++i) {
                    const auto& rot = g.operators(gk.op_index(i)).rot;
                    // q (R - 1) = 0: column j of R - 1 is one equation.
                    for (int j = 1; j <= 3; ++j)
                        rows.push_back({double(rot(1, j) - (j == 1)), double(rot(2, j) - (j == 2)),
                                        double(rot(3, j) - (j == 3))});
                }
                for (int a = 1; a <= gk.star_count; ++a)
                    covered.push_back(krsl_math_3d::vec3_sp{gk.star(1, a), gk.star(2, a), gk.star(3, a)});
                if (rank3(rows) == 3) chosen.push_back(k);
            }
    return chosen;
}

} // namespace irreps_test
