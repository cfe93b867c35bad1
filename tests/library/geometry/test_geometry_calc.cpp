// krsl_geometry_calc: distances, angles, dihedral angles, reductions,
// rotations and Euler angles, and the standard deviations of distances,
// angles and torsions.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "geometry/KRSL_Geometry_Calc.h"

namespace geo = krsl_geometry_calc;
namespace crys = krsl_crystal_metrics;
using krsl_math_3d::mat3_i;
using krsl_math_3d::mat3_sp;
using krsl_math_3d::vec3_sp;

namespace {

// Lengths come first, then angles in degrees. ls and as hold the standard deviations of the three
// lengths and three angles; left at zero, the cell counts as exact and adds nothing to a
// propagated deviation.
crys::crystal_cell_type cell_of(float a, float b, float c, float al, float be, float ga, const char* frame = "CA",
                                vec3_sp ls = {0, 0, 0}, vec3_sp as = {0, 0, 0}) {
    crys::crystal_cell_type cell;
    // The deviations go in as pointers to this function's own by-value parameters, which stay
    // alive just for the duration of the call.
    crys::set_crystal_cell(vec3_sp{a, b, c}, vec3_sp{al, be, ga}, cell, frame, &ls, &as);
    return cell;
}

// A cell whose Cr_Orth_cel is the identity: fractional = Cartesian.
crys::crystal_cell_type identity_cell() { return cell_of(1, 1, 1, 90, 90, 90); }

// Indices run from 1 to 3 as in the library's matrices. EXPECT rather than ASSERT lets one run
// report each element that differs, and a tol of 0 demands exact equality.
void expect_matrix(const mat3_sp& m, const mat3_sp& e, float tol) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) EXPECT_NEAR(m(i, j), e(i, j), tol) << "element " << i << "," << j;
}

mat3_sp identity() { return mat3_sp{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

} // namespace

TEST(GeometryDistances, FractionalCartesianSpherical) {
    const crys::crystal_cell_type cubic = cell_of(4, 4, 4, 90, 90, 90);
    const vec3_sp o{0, 0, 0}, p{0.5f, 0.5f, 0};
    // Half of each 4 A edge gives Cartesian steps of 2 and 2, so the distance is sqrt(8) = 2.8284.
    EXPECT_NEAR(geo::distance_fr(o, p, cubic), 2.8284f, 1e-4f);
    // Compared with EXPECT_EQ because swapping the points just flips the sign of the differences,
    // which must not change even the last bit of the result.
    EXPECT_EQ(geo::distance_fr(o, p, cubic), geo::distance_fr(p, o, cubic));
    EXPECT_EQ(geo::distance_fr(p, p, cubic), 0.0f);
    EXPECT_NEAR(geo::distance_fr_dp({0, 0, 0}, {0.5, 0.5, 0}, cubic), 2.0 * std::sqrt(2.0), 1e-6);
    // A monoclinic cell: |a x + c z|^2 = a^2 x^2 + c^2 z^2 + 2 a c x z cos(beta).
    const crys::crystal_cell_type mono = cell_of(5.1f, 6.2f, 7.3f, 90, 101.5f, 90);
    // The step is x = 0.3, z = 0.2, so 0.09 and 0.04 are their squares. The cosine of the obtuse
    // angle is negative and shortens the distance: 2.3409 + 2.1316 - 0.8907 = 3.5818, whose root
    // is about 1.8926.
    const double expected = std::sqrt(5.1 * 5.1 * 0.09 + 7.3 * 7.3 * 0.04 +
                                      2 * 5.1 * 7.3 * 0.3 * 0.2 * std::cos(101.5 * M_PI / 180));
    EXPECT_NEAR(geo::distance_fr({0, 0, 0}, {0.3f, 0, 0.2f}, mono), expected, 2e-5);

    // Read as spherical coordinates these are two unit vectors at right angles, so the chord is
    // sqrt(2). Read as Cartesian triples they differ by 90 in the last component alone. The code
    // is accepted in either case, a missing code means Cartesian, and an unknown one such as "X"
    // yields 0.
    const vec3_sp s1{1, 90, 0}, s2{1, 90, 90};
    const struct {
        std::optional<std::string_view> code;
        float expected;
    } cases[] = {{"s", std::sqrt(2.0f)}, {"S", std::sqrt(2.0f)}, {"Cartesian", 90.0f}, {std::nullopt, 90.0f},
                 {"X", 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(geo::distance_sc(s1, s2, c.code), c.expected, 1e-5f) << (c.code ? *c.code : "none");
}

TEST(GeometryAngles, VectorsWithAndWithoutMetric) {
    const int x[] = {1, 0, 0}, y[] = {0, 1, 0}, zero[] = {0, 0, 0};
    EXPECT_NEAR(geo::angle_uvi(geo::cvec_view<int>(x, 3), geo::cvec_view<int>(y, 3)), 90.0f, 1e-5f);
    // A zero vector has no direction; the result is defined as exactly 0 instead of the NaN that a
    // division by its length would give.
    EXPECT_EQ(geo::angle_uvi(geo::cvec_view<int>(x, 3), geo::cvec_view<int>(zero, 3)), 0.0f);
    // As a metric tensor this makes x and y unit vectors with x.y = -0.5, so the cosine is -0.5
    // and the angle 120 degrees, where the call without a metric gives 90.
    const mat3_sp hex{{1, -0.5f, 0}, {-0.5f, 1, 0}, {0, 0, 1}};
    EXPECT_NEAR(geo::angle_uvi(geo::cvec_view<int>(x, 3), geo::cvec_view<int>(y, 3), geo::cmat_view<float>(hex)),
                120.0f, 1e-4f);
    // Parallel and antiparallel vectors, also where the cosine rounds beyond
    // +-1 (1/sqrt(2)^2 in single precision).
    const float u[] = {3, 4, 0}, v[] = {6, 8, 0}, w[] = {-6, -8, 0}, e[] = {1, 1, 0}, me[] = {-1, -1, 0};
    // Exact comparisons are deliberate here: a cosine slightly beyond 1 passed on to acos would
    // give NaN, which equals nothing, so these four lines hold only if the cosine is limited to
    // the range -1 to 1.
    EXPECT_EQ(geo::angle_uvr(geo::cvec_view<float>(u, 3), geo::cvec_view<float>(v, 3)), 0.0f);
    EXPECT_EQ(geo::angle_uvr(geo::cvec_view<float>(u, 3), geo::cvec_view<float>(w, 3)), 180.0f);
    EXPECT_EQ(geo::angle_uvr(geo::cvec_view<float>(e, 3), geo::cvec_view<float>(e, 3)), 0.0f);
    EXPECT_EQ(geo::angle_uvr(geo::cvec_view<float>(e, 3), geo::cvec_view<float>(me, 3)), 180.0f);
    // Strided vectors: every second element.
    const float strided[] = {1, 9, 0, 9, 0, 9};
    const float zz[] = {0, 0, 1}, diag[] = {1, 0, 1};
    EXPECT_NEAR(geo::angle_uvr(geo::cvec_view<float>(strided, 3, 2), geo::cvec_view<float>(zz, 3)), 90.0f, 1e-5f);
    // This case proves that the stride is used. Elements 1, 3 and 5 give (1,0,0) and 45 degrees,
    // whereas reading the first three elements would give (1,9,0) and about 85 degrees; the check
    // against zz gives 90 either way.
    EXPECT_NEAR(geo::angle_uvr(geo::cvec_view<float>(strided, 3, 2), geo::cvec_view<float>(diag, 3)), 45.0f, 1e-4f);
    // Vectors of different lengths give 0.
    const float two[] = {1, 0};
    EXPECT_EQ(geo::angle_uvr(geo::cvec_view<float>(two, 2), geo::cvec_view<float>(u, 3)), 0.0f);
}

TEST(GeometryAngles, DihedralAgainstTorsionSign) {
    const vec3_sp p1{1, 0, 0}, p2{0, 0, 0}, p3{0, 0, 1}, p4{0, 1, 1};
    // Seen along the p2-p3 axis, which is z, the outer bonds point along x and y. This function
    // counts that quarter turn as negative, while torsion_and_sigma counts it as positive.
    EXPECT_NEAR(geo::angle_dihedral_ijkn(p1, p2, p3, p4), -90.0f, 1e-4f);
    const crys::crystal_cell_type c = identity_cell();
    const vec3_sp s{0.01f, 0.01f, 0.01f};
    float t = 0, st = 0;
    geo::torsion_and_sigma(c, p1, p2, p3, p4, s, s, s, s, t, st);
    EXPECT_FALSE(geo::err_geom);
    EXPECT_NEAR(t, 90.0f, 1e-4f);
    // Each of the four points can turn the torsion by 0.01 / 1 rad, because the bonds are 1 A long
    // and meet at right angles. Added in squares that is 0.01 * sqrt(4) = 0.02 rad = 1.1459
    // degrees; the cell itself is exact.
    EXPECT_NEAR(st, 1.1459f, 1e-4f);
    // Collinear points, planar anti and syn arrangements.
    EXPECT_EQ(geo::angle_dihedral_ijkn({0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 2}), 0.0f);
    // The anti arrangement must come out as -180. A result of +180 would describe the same
    // geometry but fail here, so the sign at the boundary is part of what is fixed.
    EXPECT_NEAR(geo::angle_dihedral_ijkn({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 1}), -180.0f, 1e-4f);
    EXPECT_NEAR(geo::angle_dihedral_ijkn({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}), 0.0f, 1e-4f);
    // For a general arrangement the two signs are opposite.
    const vec3_sp q1{0.3f, -0.2f, 0.1f}, q2{0, 0, 0}, q3{0.1f, 0.2f, 1.0f}, q4{-0.6f, 0.5f, 1.4f};
    geo::torsion_and_sigma(c, q1, q2, q3, q4, s, s, s, s, t, st);
    EXPECT_NEAR(geo::angle_dihedral_ijkn(q1, q2, q3, q4), -t, 1e-3f);
}

TEST(GeometryReductions, AnglesAndCoordinates) {
    const struct {
        // Inputs are in radians and whole turns are removed: 4 - 2 pi = -2.2832 and 7 - 2 pi =
        // 0.7168. For -25 three turns are added, which leaves -6.1504, still below -pi. The
        // single-precision value of pi lies just above pi, so both boundary inputs change sign.
        float in, out;
    } angles[] = {{4.0f, -2.2831852f}, {7.0f, 0.7168147f}, {-25.0f, -6.150444f}, {3.1415927f, -3.1415925f},
                  {-3.1415927f, 3.1415925f}, {0.5f, 0.5f}};
    for (const auto& a : angles) EXPECT_NEAR(geo::angle_modn(a.in), a.out, 2e-7f) << a.in;
    const struct {
        // The expected values agree with adding 10 and keeping the truncated remainder: -0.25
        // becomes 9.75 and then 0.75, -10.5 becomes -0.5 and stays negative, and 0.3 picks up the
        // rounding of 10.3. EXPECT_FLOAT_EQ allows 4 units in the last place, which still tells
        // 0.3000002 from 0.3.
        float in, out;
    } coords[] = {{-0.25f, 0.75f}, {2.75f, 0.75f}, {1.0f, 0.0f}, {-10.5f, -0.5f}, {0.3f, 0.3000002f}};
    for (const auto& c : coords) EXPECT_FLOAT_EQ(geo::coord_modn(c.in), c.out) << c.in;
    const float v[] = {4.0f, 7.0f};
    // The vector forms must agree element by element with the scalar ones; results count from 1,
    // so r(1) belongs to v[0].
    const auto r = geo::angle_modv(geo::cvec_view<float>(v, 2));
    EXPECT_FLOAT_EQ(r(1), geo::angle_modn(4.0f));
    EXPECT_FLOAT_EQ(r(2), geo::angle_modn(7.0f));
    const float x[] = {-0.25f, 2.75f, 1.0f};
    const auto rx = geo::coord_modv(geo::cvec_view<float>(x, 3));
    for (long i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(rx(i), geo::coord_modn(x[i - 1]));
}

TEST(GeometryRotations, ElementaryAndEulerMatrices) {
    // Column j is the image of axis j, so this positive turn carries x to y. The matrices for x
    // and y follow the same right-handed sense, y to z and z to x.
    expect_matrix(geo::matrix_rz(90, "D"), mat3_sp{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, 1e-6f);
    expect_matrix(geo::matrix_rx(90, "d"), mat3_sp{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, 1e-6f);
    expect_matrix(geo::matrix_ry(90, "D"), mat3_sp{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, 1e-6f);
    // Without a code the 90 is taken as radians, so the element is about -0.448 and not the 0 that
    // degrees would give.
    EXPECT_NEAR(geo::matrix_rz(90)(1, 1), std::cos(90.0f), 1e-6f);  // radians without a code
    // set_rotation_matrix takes its three angles in degrees without any code.
    expect_matrix(geo::set_rotation_matrix({0, 0, 90}), geo::matrix_rz(90, "D"), 1e-7f);
    // The product in z-y-z order equals the closed form.
    const mat3_sp zyz = krsl_math_3d::matmul(geo::matrix_rz(0.3f),
                                             krsl_math_3d::matmul(geo::matrix_ry(1.1f), geo::matrix_rz(-2.0f)));
    expect_matrix(geo::matrix_phithechi(0.3f, 1.1f, -2.0f), zyz, 1e-6f);

    // err_geom and its message are shared by the whole namespace and outlive a test, so the flag
    // is cleared first; otherwise an error left by an earlier call could trip the EXPECT_FALSE
    // below.
    geo::init_err_geom();
    // The starting value 9 is none of the expected angles, so an output that was never written
    // shows up as a failure.
    float p = 9, t = 9, c = 9;
    geo::get_phithechi(geo::matrix_phithechi(0.3f, 1.1f, -2.0f), p, t, c);
    EXPECT_NEAR(p, 0.3f, 1e-5f);
    EXPECT_NEAR(t, 1.1f, 1e-5f);
    EXPECT_NEAR(c, -2.0f, 1e-5f);
    // The trailing code has to match on both sides: it sets the unit of the angles going into the
    // matrix and of those coming back. The tolerance is wider because degrees are some 57 times
    // larger numbers than radians.
    geo::get_phithechi(geo::matrix_phithechi(30, 70, 120, "D"), p, t, c, "D");
    EXPECT_NEAR(p, 30.0f, 1e-3f);
    EXPECT_NEAR(t, 70.0f, 1e-3f);
    EXPECT_NEAR(c, 120.0f, 1e-3f);
    geo::get_phithechi(geo::matrix_rz(-0.4f), p, t, c);
    EXPECT_EQ(p, 0.0f);
    EXPECT_EQ(t, 0.0f);
    EXPECT_NEAR(c, 0.4f, 1e-5f);
    EXPECT_FALSE(geo::err_geom);
    // Twice the identity has perpendicular columns of length 2, so this matrix fails through the
    // lengths alone.
    mat3_sp twice = identity();
    for (long i = 1; i <= 3; ++i) twice(i, i) = 2;
    p = t = c = 7;
    geo::get_phithechi(twice, p, t, c);
    EXPECT_TRUE(geo::err_geom);
    // trimmed() keeps the blank at the start of the text, so the expected string needs it too.
    EXPECT_EQ(geo::err_geom_mess.trimmed(), " Error in Get_PhiTheChi ... the input matrix is not orthogonal!");
    // On an error the outputs keep what the caller put in, here 7.
    EXPECT_EQ(p, 7.0f);
    EXPECT_EQ(t, 7.0f);
    EXPECT_EQ(c, 7.0f);
}

TEST(GeometryRotations, CradleAngles) {
    using krsl_math_3d::matmul;
    // Builds Rz(-o) Ry(ch) Rz(-ph), the product that get_omegachiphi has to take apart; the outer
    // two angles enter with a minus sign.
    auto cradle = [](float o, float ch, float ph) {
        return matmul(geo::matrix_rz(-o), matmul(geo::matrix_ry(ch), geo::matrix_rz(-ph)));
    };
    // In the second row ch is 0, so both z rotations merge into one by -(o + ph) and the split is
    // no longer unique. The expected answer puts the whole of it into ph and leaves o at 0.
    const struct {
        float o, ch, ph, eo, ech, eph;
    } cases[] = {{0.4f, 0.9f, -1.3f, 0.4f, 0.9f, -1.3f},
                 {0.0f, 0.0f, -1.3f, 0.0f, 0.0f, -1.3f},
                 {0.0f, 3.14159265f, -1.3f, 0.0f, 3.14159265f, -(3.14159265f - 1.3f)}};
    for (const auto& k : cases) {
        geo::init_err_geom();
        float o = 9, ch = 9, ph = 9;
        geo::get_omegachiphi(cradle(k.o, k.ch, k.ph), o, ch, ph);
        EXPECT_FALSE(geo::err_geom);
        EXPECT_NEAR(o, k.eo, 1e-5f);
        EXPECT_NEAR(ch, k.ech, 1e-5f);
        EXPECT_NEAR(ph, k.eph, 1e-4f) << k.o << " " << k.ch << " " << k.ph;
    }
    mat3_sp bad = identity();
    // One off-diagonal 0.1 makes the first two columns meet with a dot product of 0.1, so here it
    // is mainly the right angle that is lost.
    bad(1, 2) = 0.1f;
    float o = 5, ch = 5, ph = 5;
    geo::get_omegachiphi(bad, o, ch, ph);
    EXPECT_TRUE(geo::err_geom);
    EXPECT_EQ(geo::err_geom_mess.trimmed(), " Error in Get_OmegaChiPhi ... the input matrix is not orthogonal!");
    EXPECT_EQ(o, 5.0f);
}

TEST(GeometryRotations, FrameOfThreePoints) {
    geo::init_err_geom();
    float p = 9, t = 9, c = 9;
    mat3_sp frame;
    // The arguments are the point that fixes the third axis, a second point that fixes the plane,
    // the origin, and the matrix from fractional to Cartesian. With z and x as directions the
    // frame is the identity and the three angles vanish.
    geo::get_euler_from_fract({0, 0, 1}, {1, 0, 0}, {0, 0, 0}, identity(), p, t, c, &frame);
    EXPECT_FALSE(geo::err_geom);
    expect_matrix(frame, identity(), 1e-6f);
    EXPECT_NEAR(p, 0, 1e-6f);
    EXPECT_NEAR(t, 0, 1e-6f);
    EXPECT_NEAR(c, 0, 1e-6f);
    // A general frame in a monoclinic cell: orthonormal, third axis along
    // x1 - xo, and equal to the rotation of its own angles.
    const crys::crystal_cell_type mono = cell_of(5.1f, 6.2f, 7.3f, 90, 101.5f, 90);
    const vec3_sp xo{0.1f, 0.2f, 0.3f}, x1{0.3f, 0.25f, 0.1f}, x2{0.05f, 0.5f, 0.4f};
    geo::get_euler_from_fract(x1, x2, xo, mono.Cr_Orth_cel, p, t, c, &frame, "D");
    EXPECT_FALSE(geo::err_geom);
    expect_matrix(krsl_math_3d::matmul(krsl_math_3d::transpose(frame), frame), identity(), 1e-5f);
    // Ties the two outputs together: the matrix rebuilt from the returned angles has to be the
    // returned frame.
    expect_matrix(geo::matrix_phithechi(p, t, c, "D"), frame, 1e-4f);
    // The vector is x1 - xo = (0.2, 0.05, -0.2) in fractions. It must be made Cartesian before it
    // is normalised, because the cell axes are neither equally long nor all perpendicular.
    const vec3_sp w = krsl_math_3d::matvec(mono.Cr_Orth_cel, vec3_sp{0.2f, 0.05f, -0.2f});
    const float lw = std::sqrt(krsl_math_3d::dot_product(w, w));
    for (long i = 1; i <= 3; ++i) EXPECT_NEAR(frame(i, 3), w(i) / lw, 1e-5f);
    // Coincident or collinear points give an error and leave the angles.
    const struct {
        // In turn: x1 on the origin, x2 on the origin, both on one ray, and both on one line but
        // on opposite sides. None of them defines a plane, so no frame exists.
        vec3_sp x1, x2;
    } bad[] = {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 0, 0}}, {{0, 0, 1}, {0, 0, 2}}, {{0, 0, 1}, {0, 0, -3}}};
    for (const auto& b : bad) {
        geo::init_err_geom();
        // The angles and the matrix get recognisable values first, to show that a failing call
        // leaves them as they were.
        p = t = c = 4;
        mat3_sp f = identity();
        geo::get_euler_from_fract(b.x1, b.x2, {0, 0, 0}, identity(), p, t, c, &f);
        EXPECT_TRUE(geo::err_geom);
        EXPECT_EQ(p, 4.0f);
        EXPECT_TRUE(std::isfinite(f(1, 1)) && f(1, 1) == 1.0f);
    }
}

TEST(GeometryRotations, MovingVectorsAndAxisOfRotation) {
    mat3_sp r;
    vec3_sp axis{9, 9, 9};
    float angle = 9;
    // The matrix takes the first vector to the second. Turning x to y is a right-handed quarter
    // turn about +z, hence an axis of (0,0,1) and 90 degrees.
    geo::get_matrix_moving_v_to_u({1, 0, 0}, {0, 1, 0}, r, &axis, &angle);
    EXPECT_NEAR(angle, 90.0f, 1e-4f);
    const vec3_sp moved = krsl_math_3d::matvec(r, vec3_sp{1, 0, 0});
    EXPECT_NEAR(moved(1), 0, 1e-6f);
    EXPECT_NEAR(moved(2), 1, 1e-6f);
    EXPECT_NEAR(axis(3), 1, 1e-6f);
    // A general pair: r v points along u.
    const vec3_sp v{0.3f, -1.2f, 0.4f}, u{2.0f, 0.5f, -0.7f};
    geo::get_matrix_moving_v_to_u(v, u, r, &axis, &angle);
    const vec3_sp rv = krsl_math_3d::matvec(r, v);
    // A rotation keeps lengths, and v and u differ in length, so r v can match u only up to the
    // positive factor q, about 1.3 / 2.177 = 0.597.
    const float q = std::sqrt(krsl_math_3d::dot_product(rv, rv) / krsl_math_3d::dot_product(u, u));
    for (long i = 1; i <= 3; ++i) EXPECT_NEAR(rv(i), q * u(i), 1e-5f);
    // Parallel vectors have a zero cross product and so no axis. The result must be the exact
    // identity with angle 0, even though the lengths differ.
    geo::get_matrix_moving_v_to_u({1, 0, 0}, {2, 0, 0}, r, &axis, &angle);
    expect_matrix(r, identity(), 0);
    EXPECT_EQ(angle, 0.0f);
    geo::get_matrix_moving_v_to_u({1, 0, 0}, {-1, 0, 0}, r, &axis, &angle);
    expect_matrix(r, mat3_sp{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, 0);

    geo::get_anglen_axis_from_rotmat(geo::matrix_rz(40, "D"), axis, angle);
    EXPECT_NEAR(angle, 40.0f, 1e-3f);
    // This axis is not normalised: its third component equals r(1,2) - r(2,1) = -2 sin 40 =
    // -1.2856.
    EXPECT_NEAR(axis(3), -1.2856f, 1e-4f);
    EXPECT_NEAR(axis(1), 0.0f, 1e-6f);
    geo::get_anglen_axis_from_rotmat(geo::matrix_rz(180, "D"), axis, angle);
    EXPECT_NEAR(angle, 180.0f, 1e-3f);
    // At 180 degrees that difference vanishes with the sine, so the axis has to be found another
    // way; its length is then sqrt(2).
    EXPECT_NEAR(axis(3), 1.4142f, 1e-4f);
}

TEST(GeometrySigmas, DistancesAnglesAndTransformations) {
    crys::orth_derivatives derm;
    // Zero deviations give zero.
    const crys::crystal_cell_type exact = cell_of(5.1f, 6.2f, 7.3f, 90, 101.5f, 90);
    // derm belongs to one cell and one frame, so it is recomputed each time the cell changes
    // before distance_and_sigma uses it.
    crys::get_deriv_orth_cell(exact, derm, "CA");
    const vec3_sp z{0, 0, 0};
    float d = 0, sd = 1;
    geo::distance_and_sigma(exact, derm, {0.1f, 0.2f, 0.3f}, {0.3f, 0.1f, 0.2f}, z, z, d, sd);
    EXPECT_EQ(sd, 0.0f);
    // A distance along a alone: d = f a, sigma = f sigma(a).
    const crys::crystal_cell_type ca = cell_of(4, 5, 6, 90, 90, 90, "CA", {0.01f, 0, 0});
    crys::get_deriv_orth_cell(ca, derm, "CA");
    geo::distance_and_sigma(ca, derm, {0, 0, 0}, {0.5f, 0, 0}, z, z, d, sd);
    EXPECT_NEAR(d, 2.0f, 1e-6f);
    EXPECT_NEAR(sd, 0.005f, 1e-7f);
    // The right angle of two 1 A bonds with 0.01 A deviations: 0.8103 degrees.
    const crys::crystal_cell_type unit = identity_cell();
    crys::get_deriv_orth_cell(unit, derm, "CA");
    const vec3_sp s{0.01f, 0.01f, 0.01f};
    float ang = 0, sang = 0;
    // The second position is the vertex and the only inexact one. A shift of it along x or along y
    // turns one bond by 0.01 rad, so the deviation is 0.01 * sqrt(2) rad = 0.8103 degrees.
    geo::angle_and_sigma(unit, derm, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, z, {0.01f, 0.01f, 0}, z, ang, sang);
    EXPECT_FALSE(geo::err_geom);
    EXPECT_NEAR(ang, 90.0f, 1e-4f);
    EXPECT_NEAR(sang, 0.8103f, 1e-4f);
    // Coincident positions: the zero-distance message and zeros.
    geo::angle_and_sigma(unit, derm, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, s, s, s, ang, sang);
    EXPECT_TRUE(geo::err_geom);
    EXPECT_EQ(geo::err_geom_mess.trimmed(), "Some of the distances between atoms are zero!");
    // Unlike the Euler angle routines, which leave their outputs alone on an error, the angle and
    // torsion routines set the value and its deviation to 0.
    EXPECT_EQ(ang, 0.0f);
    EXPECT_EQ(sang, 0.0f);
    // Three collinear consecutive points of a torsion.
    const struct {
        // The first set has a, b and c on a line, the second b, c and e; either way one of the two
        // planes of the torsion is undefined.
        vec3_sp a, b, c, e;
    } collinear[] = {{{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 2}}, {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 2}}};
    for (const auto& k : collinear) {
        float t = 3, st = 3;
        geo::torsion_and_sigma(unit, k.a, k.b, k.c, k.e, s, s, s, s, t, st);
        EXPECT_TRUE(geo::err_geom);
        EXPECT_EQ(geo::err_geom_mess.trimmed(), "Problem in Torsion and Sigma routine!. Please check!");
        EXPECT_EQ(t, 0.0f);
        EXPECT_EQ(st, 0.0f);
    }
    // Positions through an integer matrix.
    const mat3_i inv{{-1, 0, 0}, {0, 1, 0}, {1, 0, -1}};
    const vec3_sp x{0.1f, 0.2f, 0.3f}, sx{0.001f, 0.002f, 0.003f}, t{0.5f, 0, 0.5f};
    vec3_sp y, sy, y2, sy2;
    geo::sigma_transf_sig(inv, t, x, sx, y, sy);
    EXPECT_NEAR(y(1), 0.4f, 1e-6f);
    EXPECT_NEAR(y(3), 0.3f, 1e-6f);
    EXPECT_NEAR(sy(1), 0.001f, 1e-8f);
    EXPECT_NEAR(sy(2), 0.002f, 1e-8f);
    EXPECT_NEAR(sy(3), std::sqrt(0.001f * 0.001f + 0.003f * 0.003f), 1e-8f);
    // The diagonal holds the squares of sx and the covariances are zero, so the variance form must
    // reproduce the result of the deviation form.
    const mat3_sp v{{1e-6f, 0, 0}, {0, 4e-6f, 0}, {0, 0, 9e-6f}};
    geo::sigma_transf_var(inv, t, x, v, y2, sy2);
    for (long i = 1; i <= 3; ++i) {
        EXPECT_EQ(y2(i), y(i));
        EXPECT_NEAR(sy2(i), sy(i), 1e-8f);
    }
}

// The cell part of a distance deviation, propagated with derivatives in the
// cell's own frame, against numerical derivatives of the distance by the six
// cell parameters, in a triclinic cell built in each of the five frames.
TEST(GeometrySigmas, CellPartAgainstNumericalDerivatives) {
    const float p0[6] = {4.3f, 5.2f, 6.1f, 81.0f, 97.0f, 104.0f};
    const float sg[6] = {0.002f, 0.003f, 0.004f, 0.05f, 0.07f, 0.09f};
    const vec3_sp x0{0.12f, 0.34f, 0.21f}, x1{0.41f, 0.22f, 0.37f}, z{0, 0, 0};
    // A distance does not depend on how the Cartesian axes are laid into the cell. The same
    // reference value therefore holds for all five frames, and the numerical part below can use
    // the default one.
    for (const char* frame : {"CA", "AC", "BC", "BA", "CB"}) {
        const crys::crystal_cell_type cell =
            cell_of(p0[0], p0[1], p0[2], p0[3], p0[4], p0[5], frame, {sg[0], sg[1], sg[2]}, {sg[3], sg[4], sg[5]});
        crys::orth_derivatives derm;
        crys::init_err_crys();
        // The derivatives must be taken in the frame the cell was built with, since they are
        // combined with that cell's own matrix.
        crys::get_deriv_orth_cell(cell, derm, frame);
        EXPECT_FALSE(crys::err_crys) << frame;
        float d = 0, sd = 0;
        geo::distance_and_sigma(cell, derm, x0, x1, z, z, d, sd);
        double var = 0;
        for (int k = 0; k < 6; ++k) {
            float q[6];
            for (int m = 0; m < 6; ++m) q[m] = p0[m];
            // The step is in A for the three lengths and in degrees for the three angles. It is
            // fairly large because the distances are single precision and a tiny step would drown
            // in rounding; the central difference keeps the step error of second order.
            const float h = k < 3 ? 1e-2f : 0.5f;
            q[k] = p0[k] + h;
            const float dp = geo::distance_fr(x0, x1, cell_of(q[0], q[1], q[2], q[3], q[4], q[5]));
            q[k] = p0[k] - h;
            const float dm = geo::distance_fr(x0, x1, cell_of(q[0], q[1], q[2], q[3], q[4], q[5]));
            const double deriv = (static_cast<double>(dp) - dm) / (2.0 * h);
            // The squares are summed without cross terms, which treats the six parameters as
            // independent. Slope per degree times deviation in degrees cancels the unit, so no
            // conversion to radians is needed.
            var += deriv * deriv * sg[k] * sg[k];
        }
        // The tolerance is relative, 0.2 percent of the expected deviation.
        EXPECT_NEAR(sd, std::sqrt(var), 2e-3 * std::sqrt(var)) << frame;
    }
}
