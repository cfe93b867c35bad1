// Displacement parameters, rotations, Cartesian vectors, volumes and the
// derivatives of the orthogonalisation matrix of krsl_crystal_metrics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "library/crystal/test_crystal_metrics_support.h"
#include "library/test_support.h"

namespace crys = krsl_crystal_metrics;
using krsl_test::keep_crys_state;
using krsl_test::make_cell;

namespace {

// Converts displacement tensors between U, beta and B, turns vectors about axes, and
// differentiates orthogonalisation matrices, then compares the results with fixture values, closed
// formulas or finite differences. Six-value tensors run in the order 11, 22, 33, 12, 13, 23, and
// the helpers here turn fixture vectors into that form and compare them. The tests build a cell
// first, since lattice directions, reciprocal lengths and Cartesian frames come from it. Where one
// routine has no outside reference, it is checked against a second route to the same quantity,
// such as a metric product or a cell built in another frame.
crys::adp6 a6(const std::vector<double>& v) {
    crys::adp6 r;
    for (long i = 1; i <= 6; ++i) r(i) = static_cast<float>(v.at(static_cast<std::size_t>(i - 1)));
    return r;
}

// The tolerance is relative to the largest reference component, not to each component, so that
// small off-diagonal terms are not held to an accuracy single precision cannot give. With a
// largest value of 0.02 and rel = 2e-6, all six must agree within 4e-8. A reference of six zeros
// would demand exact equality.
void expect_adp_near(const crys::adp6& a, const std::vector<double>& b, double rel, const char* what) {
    double scale = 0.0;
    for (double x : b) scale = std::max(scale, std::fabs(x));
    for (long i = 1; i <= 6; ++i) EXPECT_NEAR(a(i), b.at(static_cast<std::size_t>(i - 1)), rel * scale) << what << " " << i;
}

} // namespace

// U (CIF), beta and B of random tensors in random cells against cctbx.adptbx,
// the equivalent isotropic U, and the Cartesian tensor C (beta / 2 pi^2) C^T
// that the atom report diagonalises.
TEST(DisplacementParameters, ConversionsAgainstCctbx) {
    const keep_crys_state keep;
    for (const auto& b : krsl_test::read_blocks("crystal_metrics/cells_cctbx.txt", "cell")) {
        const auto& p = b.at("cell");
        crys::crystal_cell_type c;
        // The block stores three lengths followed by three angles, hence the offset 3 for the
        // second vector. The frame matters for the u_cart check below, because Cartesian
        // components change with the way the axes are laid on the cell.
        crys::set_crystal_cell(krsl_test::v3(p), krsl_test::v3(p, 3), c, "AC");
        const crys::adp6 u = a6(b.at("u_cif")), beta = a6(b.at("beta")), bb = a6(b.at("b_cif"));
        // Both directions of each conversion start from reference values, not from the result of
        // the opposite conversion, so two errors that cancel in a round trip still show.
        expect_adp_near(crys::convert_u_betas(u, c), b.at("beta"), 2e-6, "U to beta");
        expect_adp_near(crys::convert_betas_u(beta, c), b.at("u_cif"), 2e-6, "beta to U");
        expect_adp_near(crys::convert_b_betas(bb, c), b.at("beta"), 2e-6, "B to beta");
        expect_adp_near(crys::convert_betas_b(beta, c), b.at("b_cif"), 2e-6, "beta to B");
        expect_adp_near(crys::convert_u_b(u), b.at("b_cif"), 1e-6, "U to B");
        expect_adp_near(crys::convert_b_u(bb), b.at("u_cif"), 1e-6, "B to U");
        EXPECT_NEAR(crys::u_equiv(c, u), b.at("ueq")[0], 2e-6 * b.at("ueq")[0]);
        // The six values are unfolded into a symmetric matrix: 4 is the 12 term, 5 the 13 term and
        // 6 the 23 term. Exchanging any of these would still give a symmetric matrix, but the
        // wrong tensor.
        crys::mat3_sp t{{beta(1), beta(4), beta(5)}, {beta(4), beta(2), beta(6)}, {beta(5), beta(6), beta(3)}};
        // Since beta(ij) = 2 pi^2 a*(i) a*(j) U(ij), this division leaves the tensor on the direct
        // cell vectors, which C ... C^T then carries to Cartesian axes.
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) t(i, j) = t(i, j) / crys::two_pi2;
        const crys::mat3_sp uc =
            krsl_math_3d::matmul(krsl_math_3d::matmul(c.Cr_Orth_cel, t), krsl_math_3d::transpose(c.Cr_Orth_cel));
        const auto& ucart = b.at("u_cart");
        const crys::adp6 got{uc(1, 1), uc(2, 2), uc(3, 3), uc(1, 2), uc(1, 3), uc(2, 3)};
        // The tolerance is ten times that of the direct conversions, which leaves room for the
        // rounding of two single-precision matrix products.
        expect_adp_near(got, ucart, 2e-5, "U cart");
        // An isotropic B: betas (B/4) G*.
        const crys::adp6 iso = crys::get_betas_from_biso(1.5f, c);
        const crys::adp6 from_g{c.GR(1, 1), c.GR(2, 2), c.GR(3, 3), c.GR(1, 2), c.GR(1, 3), c.GR(2, 3)};
        // B = 1.5 gives the factor 1.5 / 4 = 0.375. The tolerance is scaled by the 11 term for all
        // six values, since the off-diagonal terms of G* can be close to zero.
        for (long i = 1; i <= 6; ++i) EXPECT_NEAR(iso(i), 0.375f * from_g(i), 2e-5f * 0.375f * c.GR(1, 1)) << i;
    }
}

TEST(DisplacementParameters, CubicCellAndConstants) {
    const keep_crys_state keep;
    const crys::crystal_cell_type c = make_cell({5, 5, 5, 90, 90, 90});
    const crys::adp6 u{0.01f, 0.01f, 0.01f, 0, 0, 0};
    const crys::adp6 beta = crys::convert_u_betas(u, c);
    // With a = 5, a*^2 = 0.2^2 = 0.04, so beta(11) = 2 pi^2 x 0.01 x 0.04 = 0.0078957.
    EXPECT_FLOAT_EQ(beta(1), 19.739208f * 0.01f * 0.04f);
    EXPECT_FLOAT_EQ(crys::convert_betas_u(beta, c)(3), 0.01f);
    EXPECT_FLOAT_EQ(crys::u_equiv(c, u), 0.01f);
    const crys::adp6 bi = crys::get_betas_from_biso(1.0f, c);
    // B / 4 x a*^2 = 0.25 x 0.04 = 0.01.
    EXPECT_FLOAT_EQ(bi(1), 0.01f);
    EXPECT_NEAR(bi(4), 0.0f, 1e-9f);
    // 78.95683 is 8 pi^2, the factor between B and U. Filling all six places shows that
    // off-diagonal terms take the same factor as the diagonal ones, without an extra 2.
    const crys::adp6 b8{78.95683f, 78.95683f, 78.95683f, 78.95683f, 78.95683f, 78.95683f};
    EXPECT_FLOAT_EQ(crys::convert_b_u(b8)(5), 1.0f);
    EXPECT_FLOAT_EQ(crys::convert_u_b(crys::adp6{1, 1, 1, 1, 1, 1})(6), 78.95683f);
    // u_equiv takes the six values as U whatever they are.
    EXPECT_FLOAT_EQ(crys::u_equiv(c, beta), beta(1));
}

TEST(Rotations, AxisAngleMatrices) {
    const keep_crys_state keep;
    // A null axis stands for a rotation about z. The signs checked below fix the sense: +90
    // degrees takes x to y, so element (2,1) is +1 and element (1,2) is -1.
    const crys::mat3_sp z = crys::rot_matrix({0, 0, 0}, 90.0f);
    EXPECT_NEAR(z(1, 2), -1.0f, 1e-6f);
    EXPECT_NEAR(z(2, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(z(3, 3), 1.0f, 1e-6f);
    EXPECT_NEAR(z(1, 1), 0.0f, 1e-6f);
    // About a lattice direction of a triclinic cell: orthogonal, determinant
    // 1, the axis fixed, a perpendicular vector turned by phi (right-handed).
    const crys::crystal_cell_type c = make_cell({5.5f, 6.6f, 7.7f, 81, 95, 102.5f});
    const crys::vec3_sp dir{1, -2, 1};
    // With a cell given, the axis is read as lattice coordinates and the matrix acts on Cartesian
    // vectors. The expected axis below is therefore Cr_Orth_cel times dir, not dir itself.
    const crys::mat3_sp r = crys::rot_matrix(dir, 37.0f, &c);
    krsl_test::expect_matrix_near(krsl_math_3d::matmul(r, krsl_math_3d::transpose(r)), crys::identity, 2e-6, "R R^T");
    // R R^T = 1 also holds for a reflection; the determinant tells the two apart.
    EXPECT_NEAR(krsl_math_3d::determ_a_r(r), 1.0f, 2e-6f);
    const crys::vec3_sp axis = krsl_math_3d::matvec(c.Cr_Orth_cel, dir);
    const crys::vec3_sp fixed = krsl_math_3d::matvec(r, axis);
    for (long i = 1; i <= 3; ++i) EXPECT_NEAR(fixed(i), axis(i), 2e-5f);
    // The product with z gives a vector perpendicular to the axis. It would vanish for an axis
    // along z, so dir must not be changed to such a direction.
    const crys::vec3_sp perp = krsl_math_3d::cross_product_sp(axis, {0, 0, 1});
    const crys::vec3_sp turned = krsl_math_3d::matvec(r, perp);
    const float len = std::sqrt(krsl_math_3d::dot_product(perp, perp));
    // A rotation keeps the length, so dividing by len^2 leaves the cosine of the angle. The cosine
    // is the same for +37 and -37 degrees; the triple product below settles the sign.
    EXPECT_NEAR(krsl_math_3d::dot_product(perp, turned) / (len * len), std::cos(37.0 * 0.017453292519943295), 2e-6);
    const crys::vec3_sp sense = krsl_math_3d::cross_product_sp(perp, turned);
    EXPECT_GT(krsl_math_3d::dot_product(sense, axis), 0.0f);
}

TEST(CartesianVectors, CodesAndAngles) {
    const keep_crys_state keep;
    const crys::crystal_cell_type cubic = make_cell({5, 5, 5, 90, 90, 90});
    const crys::vec3_sp r = crys::cart_vector("r", {1, 0, 0}, cubic);
    // The reciprocal length is 1 / 5 = 0.2, so reciprocal vectors carry no factor 2 pi.
    EXPECT_NEAR(r(1), 0.2f, 1e-7f);
    EXPECT_NEAR(r(2), 0.0f, 1e-7f);
    // In a triclinic cell: "d" is C v, "r" is the reciprocal vector of h
    // (perpendicular to the lattice planes, of length 1/d), "bl" and "bld" the
    // same vectors in the Busing-Levy frame (the frame CA).
    const crys::crystal_cell_type c = make_cell({5.5f, 6.6f, 7.7f, 81, 95, 102.5f}, "AC");
    const crys::crystal_cell_type ca = make_cell({5.5f, 6.6f, 7.7f, 81, 95, 102.5f});
    const crys::vec3_sp h{1, 2, -1};
    const crys::vec3_sp rh = crys::cart_vector("R", h, c);
    // Both lattice vectors lie in the planes (1 2 -1): 2 - 2 + 0 = 0 and 1 + 0 - 1 = 0. Their
    // Cartesian images must be perpendicular to the reciprocal vector in an oblique cell too.
    for (const crys::vec3_sp& in_plane : {crys::vec3_sp{2, -1, 0}, crys::vec3_sp{1, 0, 1}})
        EXPECT_NEAR(krsl_math_3d::dot_product(rh, crys::cart_vector("D", in_plane, c)), 0.0f, 1e-5f);
    // h^T G* h is 1/d^2 and does not depend on the frame, so it checks the length of rh without
    // using the orthogonalisation matrix.
    const float q = krsl_math_3d::dot_product(h, krsl_math_3d::matvec(c.GR, h));
    EXPECT_NEAR(krsl_math_3d::dot_product(rh, rh), q, 1e-6f);
    // The Busing-Levy codes are asked of the cell in frame AC and compared with the plain codes of
    // the same cell in frame CA. Equal results show that these codes do not follow the frame
    // stored in the cell.
    const crys::vec3_sp bl = crys::cart_vector("BL", h, c), rca = crys::cart_vector("r", h, ca);
    const crys::vec3_sp bld = crys::cart_vector("bld", h, c), dca = crys::cart_vector("d", h, ca);
    for (long i = 1; i <= 3; ++i) {
        EXPECT_NEAR(bl(i), rca(i), 1e-6f) << i;
        EXPECT_NEAR(bld(i), dca(i), 1e-4f) << i;
    }
    const crys::vec3_sp u = crys::cart_u_vector("D", h, c);
    EXPECT_NEAR(krsl_math_3d::dot_product(u, u), 1.0f, 1e-6f);
    // A null vector has no direction: it comes back as zero instead of the NaN that a division by
    // its length would give.
    EXPECT_EQ(crys::cart_u_vector("D", {0, 0, 0}, c), (crys::vec3_sp{0, 0, 0}));
    // A code that names no vector kind: zero and the error pair.
    crys::init_err_crys();
    EXPECT_EQ(crys::cart_vector("x", h, c), (crys::vec3_sp{0, 0, 0}));
    EXPECT_TRUE(crys::err_crys);
    // Angles to the cell axes.
    crys::vec3_sp w{0, 0, 2};
    EXPECT_EQ(crys::angle_to_cell_axis(3, w, "D", cubic), 0.0f);
    // The call normalises its vector argument in place, (0,0,2) becoming (0,0,1), so the argument
    // must be a variable and a caller loses the original length.
    EXPECT_EQ(w, (crys::vec3_sp{0, 0, 1}));
    crys::vec3_sp x = crys::cart_vector("D", {1, 0, 0}, c);
    // The vector lies along a and axis 2 is b, so the angle is gamma, 102.5 degrees.
    EXPECT_NEAR(crys::angle_to_cell_axis(2, x, "d", c), 102.5f, 1e-3f);
    crys::vec3_sp y = crys::cart_vector("R", {0, 1, 0}, c);
    // For reciprocal codes the axes are the reciprocal ones: the angle from b* to c* is alpha*,
    // the first reciprocal angle.
    EXPECT_NEAR(crys::angle_to_cell_axis(3, y, "rec", c), c.rcell_ang(1), 1e-3f);
}

TEST(Volumes, FromSixParameters) {
    const crys::vec3_sp l{4, 5, 6}, a{80, 95, 100}, zero{0, 0, 0};
    // The sigma starts at 1 so that the zero expected from exact parameters must have been written
    // by the call.
    float v = 0, s = 1;
    crys::volume_sigma_from_cell(l, a, zero, zero, v, s);
    EXPECT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(v, crys::volume_from_cell(l, a));
    crys::volume_sigma_from_cell(l, a, {0.01f, 0, 0}, zero, v, s);
    // The volume is proportional to a, so an error of 0.01 on a = 4 gives the relative error 0.01
    // / 4 = 0.25 % on the volume.
    EXPECT_FLOAT_EQ(s, 0.01f * v / 4.0f);
    // No absolute value: angles that close no cell give NaN.
    EXPECT_TRUE(std::isnan(crys::volume_from_cell(l, {10, 10, 170})));
}

// The derivatives of Cr_Orth_cel by the six parameters (angles per radian)
// against central differences, in each of the five frames.
TEST(OrthogonalisationDerivatives, AgainstFiniteDifferences) {
    const keep_crys_state keep;
    const float p[6] = {5.5f, 6.6f, 7.7f, 81.0f, 95.0f, 102.5f};
    for (const char* frame : {"CA", "AC", "BC", "BA", "CB"}) {
        crys::crystal_cell_type c = make_cell({p[0], p[1], p[2], p[3], p[4], p[5]}, frame);
        crys::orth_derivatives d;
        // The third index of d runs over a, b, c, alpha, beta, gamma as 1 to 6, which is why the
        // zero-based k below is read as k + 1.
        crys::get_deriv_orth_cell(c, d, frame);
        ASSERT_FALSE(crys::err_crys);
        for (int k = 0; k < 6; ++k) {
            float up[6], dn[6];
            for (int i = 0; i < 6; ++i) up[i] = dn[i] = p[i];
            // The steps, 0.01 for lengths and 0.2 degree for angles, balance two errors: smaller
            // steps would lose the difference in single-precision rounding, larger ones would add
            // curvature terms to the quotient.
            const float h = k < 3 ? 1e-2f : 0.2f;
            up[k] += h;
            dn[k] -= h;
            crys::mat3_sp mu, md;
            // Both displaced matrices must be built in the frame of the derivative; otherwise the
            // difference would mix in a rotation between frames.
            crys::get_cryst_orthog_matrix({up[0], up[1], up[2]}, {up[3], up[4], up[5]}, mu, frame);
            crys::get_cryst_orthog_matrix({dn[0], dn[1], dn[2]}, {dn[3], dn[4], dn[5]}, md, frame);
            // The angle steps are in degrees but the derivatives are per radian, so the quotient
            // is multiplied by 180 / pi.
            const double per = k < 3 ? 1.0 : 57.29577951308232;  // per radian
            for (long i = 1; i <= 3; ++i)
                for (long j = 1; j <= 3; ++j) {
                    const double fd = (mu(i, j) - md(i, j)) / (2.0 * h) * per;
                    // The factor 1 + |fd| makes the tolerance absolute for derivatives near zero
                    // and relative for large ones, such as those by an angle.
                    EXPECT_NEAR(d(i, j, k + 1), fd, 2e-3 * (1.0 + std::fabs(fd))) << frame << " " << i << j << " by " << k + 1;
                }
        }
    }
}

TEST(OrthogonalisationDerivatives, FrameCodes) {
    const keep_crys_state keep;
    const crys::crystal_cell_type c = make_cell({5, 6, 7, 80, 95, 100}, "AC");
    crys::orth_derivatives ac, a1, none;
    crys::get_deriv_orth_cell(c, ac, "AC");
    crys::get_deriv_orth_cell(c, a1, "A ");
    // A lone A stands for AC. The compared element is the derivative of Cr_Orth_cel(2,3) by alpha.
    EXPECT_EQ(ac(2, 3, 4), a1(2, 3, 4));
    crys::get_deriv_orth_cell(c, none);
    // Without a code the frame is CA, although the cell itself was built in AC: the routine does
    // not take the frame from the cell. With c along z, element (3,3) is c itself and its
    // derivative is 1.
    EXPECT_EQ(none(3, 3, 3), 1.0f);  // frame CA: d Cr_Orth_cel(3,3) / dc
    struct row {
        const char* code;
        const char* message;
    };
    // Codes in lower case, with blanks or of one character name the frame
    // the orthogonalisation matrix takes from them.
    for (const auto& [code, frame] : {std::pair<const char*, const char*>{" cb", "CB"}, {"ba", "BA"}, {"B", "BC"}}) {
        crys::init_err_crys();
        crys::orth_derivatives d, named;
        crys::get_deriv_orth_cell(c, d, code);
        crys::get_deriv_orth_cell(c, named, frame);
        EXPECT_FALSE(crys::err_crys) << code;
        for (long k = 1; k <= 6; ++k)
            for (long j = 1; j <= 3; ++j)
                for (long i = 1; i <= 3; ++i) EXPECT_EQ(d(i, j, k), named(i, j, k)) << code;
    }
    // The code BB uses a known letter twice and is refused like an unknown pair.
    const row rows[] = {{"xy", "Invalid CarType in call to Get_Deriv_Orth_Cell"},
                        {"BB", "Invalid CarType in call to Get_Deriv_Orth_Cell"}};
    for (const row& r : rows) {
        crys::init_err_crys();
        crys::orth_derivatives d;
        crys::get_deriv_orth_cell(c, d, r.code);
        EXPECT_TRUE(crys::err_crys) << r.code;
        EXPECT_EQ(crys::err_crys_mess.trimmed(), r.message) << r.code;
        // Absolute values are summed so that terms of opposite sign cannot cancel: the sum is zero
        // only if all 54 derivatives are.
        double sum = 0;
        for (long k = 1; k <= 6; ++k)
            for (long j = 1; j <= 3; ++j)
                for (long i = 1; i <= 3; ++i) sum += std::fabs(d(i, j, k));
        EXPECT_EQ(sum, 0.0) << r.code;
    }
}
