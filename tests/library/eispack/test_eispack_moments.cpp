// rg_ort as the symmetry constraints of magnetic moments use it: the free
// directions of a moment on a site are the eigenvectors of eigenvalue 1 of
// the average of the moment matrices of the site's stabiliser (a projector:
// every eigenvalue 0 or 1).  Stabilisers from the library's space groups and
// magnetic groups; the expected number of free components from the
// magnetic point group of the site, checked against the character formula
// (1/|S|) sum theta det(R) tr(R).
#include <cmath>
#include <set>

#include "library/eispack/test_eispack_support.h"
#include "library/test_crystallographic_symmetry_groups.h"

namespace {

using namespace krsl_test;

struct site_case {
    const char* group;
    symm::vec3_sp point;
    int free_axial;   // moment of a nonmagnetic group (no time inversion)
    int free_primed;  // the same group with every improper operator primed
};

// The averaged moment matrix of the stabiliser of the point in m, with the
// matrices of its operators.
struct averaged_site {
    array2<double> average{"average"};
    std::vector<array2<double>> matrices;
    int order = 0;
    double character = 0.0;  // (1/|S|) sum of the traces
};

averaged_site average_of(const symm::magnetic_space_group_type& m, const symm::vec3_sp& point) {
    averaged_site s;
    array1<int> ops("ops", 1, m.multiplicity);
    array2<float> trans("trans", 1, 3, 1, m.multiplicity);
    symm::get_stabilizerm(point, m, s.order, ops, trans);
    s.average.allocate(1, 3, 1, 3);
    for (long k = 1; k <= s.order; ++k) {
        array2<double> r("r", 1, 3, 1, 3);
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) {
                r(i, j) = m.moment_operators(ops(k)).rotation(i, j);
                s.average(i, j) += r(i, j) / s.order;
            }
        s.character += (r(1, 1) + r(2, 2) + r(3, 3)) / s.order;
        s.matrices.push_back(r);
    }
    return s;
}

TEST(EispackMoments, FreeDirectionsOfSiteStabilisers) {
    const keep_symmetry_state keep_symmetry;
    const keep_eispack_state keep;
    clear_eispack_state();
    const site_case cases[] = {
        {"P 1", {0.1f, 0.2f, 0.3f}, 3, 3},
        {"P -1", {0.0f, 0.0f, 0.0f}, 3, 0},                 // -1 and -1'
        {"P 1 2/m 1", {0.0f, 0.0f, 0.0f}, 1, 0},            // 2/m: along b; 2/m': none
        {"P 1 m 1", {0.1f, 0.0f, 0.3f}, 1, 2},              // m: along b; m': in the mirror
        {"P n m a", {0.1f, 0.25f, 0.3f}, 1, 2},             // m on 4c
        {"C 1 2/c 1", {0.0f, 0.3f, 0.25f}, 1, 1},           // 2 on 4e
        {"P m m m", {0.0f, 0.0f, 0.0f}, 0, 0},              // mmm, m'm'm'
        {"P m m 2", {0.0f, 0.0f, 0.3f}, 0, 1},              // mm2; m'm'2: along the axis
        {"P 4/m", {0.0f, 0.0f, 0.0f}, 1, 0},                // 4/m; 4/m'
        {"P 4/m m m", {0.0f, 0.0f, 0.0f}, 0, 0},            // 4/mmm
        {"P 4 m m", {0.0f, 0.0f, 0.2f}, 0, 1},              // 4mm; 4m'm'
        {"P 3", {1.0f / 3, 2.0f / 3, 0.1f}, 1, 1},          // 3
        {"P -3", {0.0f, 0.0f, 0.0f}, 1, 0},                 // -3; -3'
        {"R -3 m", {0.0f, 0.0f, 0.0f}, 0, 0},               // -3m
        {"P 6/m", {0.0f, 0.0f, 0.0f}, 1, 0},                // 6/m; 6/m'
        {"P 6 m m", {0.0f, 0.0f, 0.2f}, 0, 1},              // 6mm; 6m'm'
        {"P 63/m", {1.0f / 3, 2.0f / 3, 0.25f}, 1, 0},      // -6; -6'
        {"P 63/m m c", {1.0f / 3, 2.0f / 3, 0.25f}, 0, 0},  // -6m2
        {"P 21 3", {0.1f, 0.1f, 0.1f}, 1, 1},               // 3 along [111]
        {"F m -3 m", {0.0f, 0.0f, 0.0f}, 0, 0},             // m-3m
    };
    for (const auto& c : cases) {
        const symm::space_group_type g = built(c.group);
        std::set<rot9> improper;
        for (long k = 1; k <= g.multiplicity; ++k)
            if (krsl_math_3d::determ_a_i(g.operators(k).rot) < 0) improper.insert(rows_of(g.operators(k).rot));
        for (bool primed : {false, true}) {
            SCOPED_TRACE(std::string(c.group) + (primed ? ", improper operators primed" : ""));
            const symm::magnetic_space_group_type m = magnetic_of(g, primed ? improper : std::set<rot9>{});
            const averaged_site s = average_of(m, c.point);
            const int expected = primed ? c.free_primed : c.free_axial;
            ASSERT_GT(s.order, 0);
            EXPECT_NEAR(s.character, expected, 1e-12);
            // The call of the constraint routines: the average overwritten,
            // vectors asked for; ierr must be tested before z is read.
            array2<double> a = s.average, z("z", 1, 3, 1, 3);
            array1<double> wr("wr", 1, 3), wi("wi", 1, 3);
            int ierr = -1;
            eis::rg_ort(3, a, wr, wi, true, z, ierr);
            ASSERT_EQ(ierr, 0);
            std::vector<std::vector<double>> free;
            for (long k = 1; k <= 3; ++k) {
                const bool one = std::fabs(wr(k) - 1.0) < 1e-6 && std::fabs(wi(k)) < 1e-6;
                if (!one) {
                    // A projector: every other eigenvalue is 0.
                    EXPECT_LT(std::fabs(wr(k)) + std::fabs(wi(k)), 1e-12) << k;
                    continue;
                }
                std::vector<double> v{z(1, k), z(2, k), z(3, k)};
                // Each free direction is kept by every operator of the stabiliser.
                const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                ASSERT_GT(len, 0.0);
                for (const auto& r : s.matrices)
                    for (long i = 1; i <= 3; ++i) {
                        double rv = 0.0;
                        for (long j = 1; j <= 3; ++j) rv += r(i, j) * v[j - 1];
                        EXPECT_NEAR(rv, v[i - 1], 1e-12 * len) << "component " << i;
                    }
                free.push_back(v);
            }
            EXPECT_EQ(static_cast<int>(free.size()), expected);
            EXPECT_EQ(rank_of(free), expected);
        }
    }
    EXPECT_FALSE(eis::err_eispack);
}

} // namespace
