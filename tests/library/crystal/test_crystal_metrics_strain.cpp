// Strain and deformation between two frames, principal axes and their
// low-index directions, tensor constraints and eigenvector order of
// krsl_crystal_metrics.
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "library/crystal/test_crystal_metrics_support.h"
#include "library/test_support.h"

namespace crys = krsl_crystal_metrics;
using krsl_math_3d::matmul;
using krsl_math_3d::transpose;
using krsl_test::expect_matrix_near;
using krsl_test::keep_crys_state;
using krsl_test::make_cell;

namespace {

// Compares strain measures, deformation tensors and principal axes with values worked out by hand
// or by matrix algebra. A frame is a matrix whose columns are the cell vectors, and a deformed
// frame is made as F1 = D F0, so the known D gives the reference for the strains and for the
// recovered tensor. The later tests follow the other steps around a strain record: clearing it,
// applying the symmetry of a crystal system, naming low-index directions and ordering
// eigenvectors.
crys::mat3_sp scaled(const crys::mat3_sp& m, float f) {
    crys::mat3_sp r;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) r(i, j) = f * m(i, j);
    return r;
}

// Meant for matrices that have an inverse; the test uses it on a deformation close to the unit
// matrix.
crys::mat3_sp inverse(const crys::mat3_sp& m) {
    crys::mat3_sp r;
    int code = 0;
    krsl_math_3d::matrix_inverse(m, r, code);
    return r;
}

// With a = D^T D and b the unit matrix this is the Green-Lagrange strain, formed without calling
// the strain routine.
crys::mat3_sp half_difference(const crys::mat3_sp& a, const crys::mat3_sp& b) {
    crys::mat3_sp r;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) r(i, j) = 0.5f * (a(i, j) - b(i, j));
    return r;
}

const crys::mat3_sp zero{};

} // namespace

TEST(CellStrain, EqualFramesAndUniformExpansion) {
    const keep_crys_state keep;
    const crys::mat3_sp f0 = make_cell({5.5f, 6.6f, 7.7f, 81, 95, 102.5f}).Cr_Orth_cel;
    for (int code = 1; code <= 4; ++code) expect_matrix_near(crys::calc_cell_strain(code, f0, f0), zero, 0, "equal", 1e-6);
    expect_matrix_near(crys::calc_deformation_tensor(f0, f0), crys::identity, 1e-6, "T of equal frames");
    // Here D is 1.01 times the unit matrix, so each strain measure is a multiple of the unit
    // matrix and does not depend on the shape of the triclinic cell.
    const crys::mat3_sp f1 = scaled(f0, 1.01f);
    struct row {
        int code;
        double diagonal;
    };
    // The four measures give 0.009852, 0.009901, 0.010050 and 0.010000. They lie about 5e-5 or
    // more apart, well above the tolerance 2e-6, so a mix-up of codes would show.
    const row rows[] = {{1, 0.5 * (1.0 - 1.0 / (1.01 * 1.01))},  // Euler-Almansi
                        {2, 1.0 - 1.0 / 1.01},
                        {3, 0.5 * (1.01 * 1.01 - 1.0)},          // Green-Lagrange, 0.01005
                        {4, 0.01}};
    for (const row& r : rows) {
        const crys::mat3_sp e = crys::calc_cell_strain(r.code, f0, f1);
        for (long i = 1; i <= 3; ++i) {
            EXPECT_NEAR(e(i, i), r.diagonal, 2e-6) << r.code;
            for (long j = 1; j <= 3; ++j)
                if (i != j) {
                    EXPECT_NEAR(e(i, j), 0.0, 2e-6) << r.code;
                }
        }
    }
}

// A general deformation D (F1 = D F0): code 3 is (D^T D - I)/2, code 1 the
// same strain carried to the deformed state, D^-T E D^-1; under a rigid
// rotation both finite strains vanish.
TEST(CellStrain, FiniteStrainsOfAGeneralDeformation) {
    const keep_crys_state keep;
    const crys::mat3_sp f0 = make_cell({5.5f, 6.6f, 7.7f, 81, 95, 102.5f}).Cr_Orth_cel;
    // The matrix is not symmetric, so it holds a small rotation besides the stretch; a symmetric
    // one could not reveal a missing transpose.
    const crys::mat3_sp d{{1.02f, 0.015f, -0.01f}, {-0.02f, 0.985f, 0.03f}, {0.005f, 0.01f, 1.04f}};
    const crys::mat3_sp f1 = matmul(d, f0);
    const crys::mat3_sp lagrange = crys::calc_cell_strain(3, f0, f1);
    expect_matrix_near(lagrange, half_difference(matmul(transpose(d), d), crys::identity), 0, "Green-Lagrange", 1e-5);
    const crys::mat3_sp di = inverse(d);
    const crys::mat3_sp euler = crys::calc_cell_strain(1, f0, f1);
    // Ties code 1 to code 3 through D^-1, so the check needs no second formula for the strain
    // itself.
    expect_matrix_near(euler, matmul(matmul(transpose(di), lagrange), di), 0, "Euler-Almansi", 1e-5);
    expect_matrix_near(crys::calc_deformation_tensor(f0, f1), d, 1e-5, "deformation tensor");
    // The metric of the deformed frame.
    expect_matrix_near(crys::calc_deformed_metric(f0, d), matmul(transpose(f1), f1), 1e-5, "deformed metric");

    const float c = std::cos(0.3f), s = std::sin(0.3f);
    // Q^T Q = 1, so strains built on D^T D vanish for any angle. A linear measure such as (D +
    // D^T)/2 - 1 would give cos(0.3) - 1 = -0.045 on the diagonal.
    const crys::mat3_sp q{{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    const crys::mat3_sp rotated = matmul(q, f0);
    expect_matrix_near(crys::calc_cell_strain(1, f0, rotated), zero, 0, "rotation, code 1", 1e-5);
    expect_matrix_near(crys::calc_cell_strain(3, f0, rotated), zero, 0, "rotation, code 3", 1e-5);
}

TEST(CellStrain, InvalidCodeAndSingularFrame) {
    const keep_crys_state keep;
    const crys::mat3_sp f0 = make_cell({5, 6, 7, 90, 90, 90}).Cr_Orth_cel;
    crys::init_err_crys();
    // Codes run from 1 to 4; another one gives a zero matrix, which looks like no strain, so the
    // error flag has to be read as well.
    expect_matrix_near(crys::calc_cell_strain(5, f0, f0), zero, 0.0, "code 5");
    EXPECT_TRUE(crys::err_crys);
    // The second row is twice the first, so the frame has no inverse. The deformation tensor falls
    // back to the unit matrix.
    const crys::mat3_sp singular{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}};
    EXPECT_EQ(crys::calc_deformation_tensor(singular, f0), crys::identity);
}

TEST(StrainRecord, InitialisationKeepsTheCells) {
    const keep_crys_state keep;
    crys::strain_tensor_type s;
    s.cell_0 = make_cell({4, 5, 6, 90, 90, 90});
    // Each field gets a value other than its cleared one, so that the checks can tell cleared
    // fields from kept ones. The cells and strain_extra survive the call, which matters when a
    // record is used again.
    s.strain_extra(3) = 7.0f;
    s.strain(1, 2) = 3.0f;
    s.lowindex(5, 2) = 4;
    s.strain_title = "title";
    crys::init_strain_tensor(s);
    EXPECT_EQ(s.strain(1, 2), 0.0f);
    EXPECT_EQ(s.lowindex(5, 2), 0);
    EXPECT_TRUE(s.strain_title.blank());
    EXPECT_EQ(s.strain_extra(3), 7.0f);
    EXPECT_EQ(s.cell_0.cell_par(2), 5.0f);
}

TEST(TensorConstraints, FixTensorBySystem) {
    const crys::mat3_sp t0{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // The tensor is changed in place, so it is restored from t0 before each further call.
    crys::mat3_sp t = t0;
    crys::fix_tensor(t, "cubic");
    // The three diagonal terms are replaced by their mean, (1 + 5 + 9) / 3 = 5.
    EXPECT_EQ(t, (crys::mat3_sp{{5, 0, 0}, {0, 5, 0}, {0, 0, 5}}));
    t = t0;
    crys::fix_tensor(t, "  tric");
    // Opposite terms are averaged: (2 + 4)/2 = 3, (3 + 7)/2 = 5 and (6 + 8)/2 = 7. The name may
    // have leading blanks and be cut to four letters.
    EXPECT_EQ(t, (crys::mat3_sp{{1, 3, 5}, {3, 5, 7}, {5, 7, 9}}));
    t = t0;
    crys::fix_tensor(t, "Hexagonal");
    // The first two diagonal terms share their mean, (1 + 5) / 2 = 3, and the third stays free.
    EXPECT_EQ(t, (crys::mat3_sp{{3, 0, 0}, {0, 3, 0}, {0, 0, 9}}));
    t = t0;
    crys::fix_tensor(t, "ORTHO");
    EXPECT_EQ(t, (crys::mat3_sp{{1, 0, 0}, {0, 5, 0}, {0, 0, 9}}));
    t = t0;
    crys::fix_tensor(t, "other");  // only the lower triangle copied from the upper one
    EXPECT_EQ(t, (crys::mat3_sp{{1, 2, 3}, {2, 5, 6}, {3, 6, 9}}));
}

TEST(LowIndexDirections, CubicCell) {
    const keep_crys_state keep;
    const crys::crystal_cell_type c = make_cell({5, 5, 5, 90, 90, 90});
    crys::vec3_i idx;
    float ang = 0;
    crys::find_lowindex_dir({0, 0, 1}, c, "D", 1, idx, ang);
    EXPECT_EQ(idx, (crys::vec3_i{0, 0, 1}));
    EXPECT_EQ(ang, 0.0f);
    crys::find_lowindex_dir({0, 0, -1}, c, "d", 1, idx, ang);
    // The sign of the direction is kept: the opposite vector gives (0 0 -1), not (0 0 1) with an
    // angle of 180 degrees.
    EXPECT_EQ(idx, (crys::vec3_i{0, 0, -1}));
    const float r = 1.0f / std::sqrt(3.0f);
    crys::find_lowindex_dir({r, r, -r}, c, "R", 2, idx, ang);
    EXPECT_EQ(idx, (crys::vec3_i{1, 1, -1}));
    // The wide tolerance suits an angle near zero taken from a cosine: a rounding error of 6e-8
    // below 1 already means 0.02 degree.
    EXPECT_NEAR(ang, 0.0f, 0.05f);
    // The indices are co-prime: (001), not (002) met first in the search.
    crys::find_lowindex_dir({0, 0, 1}, c, "R", 2, idx, ang);
    EXPECT_EQ(idx, (crys::vec3_i{0, 0, 1}));
    const float h = 1.0f / std::sqrt(2.0f);
    crys::find_lowindex_dir({0, h, h}, c, "D", 3, idx, ang);
    EXPECT_EQ(idx, (crys::vec3_i{0, 1, 1}));
}

// The eigenvector nearest to Cartesian axis r becomes the r-th, with its
// eigenvalue: a cyclic order of three vectors is put right.
TEST(EigenvectorOrder, NearestToEachAxis) {
    // These are the cosine and sine of about 0.1 radian, so each vector is tilted slightly off its
    // axis but still clearly nearest to it.
    const float c = 0.995f, s = 0.0998749f;
    // Columns: nearly y, nearly z, nearly x (eigenvalues 2, 3, 1).
    crys::mat3_sp v{{0, s, c}, {c, 0, -s}, {-s, c, 0}};
    crys::vec3_sp values{2, 3, 1};
    // The reordering works in place, so the original columns are kept for the comparison.
    const crys::mat3_sp in = v;
    crys::orient_eigenvectors(values, v);
    EXPECT_EQ(values, (crys::vec3_sp{1, 2, 3}));
    for (long i = 1; i <= 3; ++i) {
        // Columns are moved, not recomputed, so equality is exact. The first place takes column 3,
        // the vector nearest x, and with it the eigenvalue 1.
        EXPECT_EQ(v(i, 1), in(i, 3));
        EXPECT_EQ(v(i, 2), in(i, 1));
        EXPECT_EQ(v(i, 3), in(i, 2));
    }
    // A pair exchanged.
    crys::mat3_sp w{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    crys::vec3_sp wv{5, 6, 7};
    crys::orient_eigenvectors(wv, w);
    EXPECT_EQ(w, crys::identity);
    EXPECT_EQ(wv, (crys::vec3_sp{6, 5, 7}));
}

TEST(PrincipalAxes, AnglesAndLowIndexDirections) {
    const keep_crys_state keep;
    const crys::crystal_cell_type c = make_cell({4, 5, 6, 90, 90, 90});
    crys::strain_tensor_type s;
    crys::init_strain_tensor(s);
    s.eigen_vectors = crys::mat3_sp{{0, 0, 2}, {0, 1, 0}, {1, 0, 0}};  // z, y, 2x (the last not normalised)
    crys::calc_paxes_angles(s, c, 2);
    // The third vector came in with length 2 and must be normalised in the record itself.
    EXPECT_NEAR(s.eigen_vectors(1, 3), 1.0f, 1e-7f);
    // The first index is the axis and the second the eigenvector: vector 1 lies along z, so its
    // angle to axis 3 is 0 and to axis 1 is 90.
    EXPECT_EQ(s.cart_angles(3, 1), 0.0f);
    EXPECT_EQ(s.cart_angles(1, 1), 90.0f);
    EXPECT_NEAR(s.dir_angles(3, 1), 0.0f, 1e-3f);
    EXPECT_NEAR(s.dir_angles(1, 3), 0.0f, 1e-3f);
    // In this orthogonal cell the direct, reciprocal and Cartesian axes are parallel, so the three
    // tables of angles agree.
    EXPECT_NEAR(s.rec_angles(2, 2), 0.0f, 1e-3f);
    EXPECT_NEAR(s.dir_angles(1, 1), 90.0f, 1e-3f);
    for (long k = 1; k <= 3; ++k) {
        // Rows 1 to 3 of lowindex hold the reciprocal indices of the three eigenvectors and rows 4
        // to 6 the direct ones, so row 6 is the direct direction of the third vector.
        EXPECT_EQ(s.lowindex(1, k), k == 3 ? 1 : 0);  // (001) for the first axis
        EXPECT_EQ(s.lowindex(6, k), k == 1 ? 1 : 0);  // [100] for the third
    }
    EXPECT_NEAR(s.lowindex_dev(4), 0.0f, 1e-3f);
}
