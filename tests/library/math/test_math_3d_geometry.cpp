// Barycentres, planes, centroids and polyhedron volumes of krsl_math_3d.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "math/KRSL_Math_3D.h"

using namespace krsl_math_3d;
using krsl_math_general::cmat_view;
using krsl_text_records::array2;
using plane4 = krsl_text_records::fixed_array1<float, 1, 4>;

namespace {
// One row per point.
array2<float> rows(const std::vector<vec3_sp>& pts) {
    // Points go in as rows here and as columns in the next helper, because the module's routines
    // differ: barycentres, planes and volumes take rows, centroids take columns. Array indices
    // start at 1 and vector indices at 0, hence the + 1 below.
    array2<float> a("points", 1, static_cast<long>(pts.size()), 1, 3);
    for (std::size_t i = 0; i < pts.size(); ++i)
        for (int k = 1; k <= 3; ++k) a(static_cast<long>(i) + 1, k) = pts[i](k);
    return a;
}
// One column per vertex.
array2<float> columns(const std::vector<vec3_sp>& pts) {
    // The first bound is the coordinate, 1 to 3, and the second the vertex. For three vertices
    // both layouts are 3 by 3, so a mix-up would not show in the shape.
    array2<float> a("vertices", 1, 3, 1, static_cast<long>(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i)
        for (int k = 1; k <= 3; ++k) a(k, static_cast<long>(i) + 1) = pts[i](k);
    return a;
}
array2<float> same_sigmas(std::size_t n, float s) {
    // The last constructor argument fills the whole array, so every coordinate of every point has
    // the same sigma.
    array2<float> a("sigmas", 1, static_cast<long>(n), 1, 3, s);
    return a;
}
void expect_near(const vec3_sp& a, const vec3_sp& b, float tol) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(a(i), b(i), tol) << i;
}
// The six vertices lie at distance r from c along the axes. The centre, the circumscribed radius r
// and the volume 4/3 r^3 are thus known beforehand.
std::vector<vec3_sp> octahedron(const vec3_sp& c, float r) {
    return {{c(1) + r, c(2), c(3)}, {c(1) - r, c(2), c(3)}, {c(1), c(2) + r, c(3)},
            {c(1), c(2) - r, c(3)}, {c(1), c(2), c(3) + r}, {c(1), c(2), c(3) - r}};
}
} // namespace

TEST(Baricentre, MeanAndMeanAbsoluteDeviation) {
    const auto p = rows({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}});
    array2<float> s("s", 1, 4, 1, 3, 0.1f);
    // The negative sigma shows that absolute values are averaged: (0.1 + 0.3 + 0.1 + 0.1) / 4 =
    // 0.15, while the signed mean would be 0.
    s(2, 1) = -0.3f;
    vec3_sp c, sd;
    get_baricentre(4, p, c);
    EXPECT_FALSE(err_math3d);
    EXPECT_EQ(c, (vec3_sp{0.5f, 0.5f, 0.5f}));
    get_baricentre(4, p, c, s, sd);
    expect_near(sd, {0.15f, 0.1f, 0.1f}, 1e-7f);
    // A count of zero sets the error pair and clears both outputs, so the means of the call before
    // do not linger in c and sd.
    get_baricentre(0, p, c, s, sd);
    EXPECT_TRUE(err_math3d);
    EXPECT_EQ(err_math3d_mess, "Number of Points for Baricenter calculations was zero or negative!");
    EXPECT_EQ(c, vec3_sp{});
    EXPECT_EQ(sd, vec3_sp{});
    get_baricentre(2, p, c); // only the first n points
    // The first two points are (0, 0, 0) and (2, 0, 0), with the mean (1, 0, 0); all four would
    // give 0.5 in each component.
    EXPECT_EQ(c, (vec3_sp{1, 0, 0}));
}

TEST(Planes, ThroughThreePoints) {
    float a, b, c, d;
    // The plane is a x + b y + c z + d = 0 with the normal along (p2 - p1) × (p3 - p1), here +z.
    // The height 1 then gives d = -1, and a different order of the points could turn all four
    // signs round.
    get_plane_from_3points({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, a, b, c, d);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    EXPECT_EQ(c, 1.0f);
    EXPECT_EQ(d, -1.0f);
    // The plane x + y + z = 1: each point satisfies it.
    const vec3_sp p1{1, 0, 0}, p2{0, 1, 0}, p3{0, 0, 1};
    get_plane_from_3points(p1, p2, p3, a, b, c, d);
    for (const vec3_sp& p : {p1, p2, p3}) EXPECT_NEAR(a * p(1) + b * p(2) + c * p(3) + d, 0.0f, 1e-7f);
    EXPECT_NEAR(a * a + b * b + c * c, 1.0f, 1e-6f);
}

TEST(Planes, LeastSquaresPlaneWorkedCases) {
    // The four elements are the unit normal followed by d. The deviations go through a pointer,
    // and the later calls pass a null one or leave it out when they are not wanted.
    plane4 pl, sd;
    const std::vector<vec3_sp> three{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    get_plane_from_points(3, rows(three), same_sigmas(3, 0.01f), pl, &sd);
    EXPECT_FALSE(err_math3d);
    EXPECT_NEAR(pl(1), 0.0f, 1e-6f);
    EXPECT_NEAR(pl(2), 0.0f, 1e-6f);
    EXPECT_NEAR(pl(3), 1.0f, 1e-6f);
    EXPECT_NEAR(pl(4), -1.0f, 1e-6f);
    // The deviations are held to a range and not to values, since they come from random trial
    // perturbations.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_GE(sd(k), 0.0f);
        EXPECT_LT(sd(k), 0.1f);
    }

    // The array still holds three points; the count argument alone decides, and the plane of the
    // call before is cleared.
    get_plane_from_points(2, rows(three), same_sigmas(3, 0.01f), pl, &sd);
    EXPECT_TRUE(err_math3d);
    EXPECT_EQ(err_math3d_mess, "The number of Points is less than 3!");
    EXPECT_EQ(pl, plane4{});

    // The blank before the f does not hide the fractional mode here, unlike in the coordinate
    // conversions, where the first character decides. Without a cell matrix this mode is refused.
    get_plane_from_points(3, rows(three), same_sigmas(3, 0.01f), pl, nullptr, " f");
    EXPECT_TRUE(err_math3d);
    EXPECT_EQ(err_math3d_mess, "You need pass the Metric array to convert Fractional to Orthogonal coordinates!");

    // Corners of a unit square at z = 2.
    const std::vector<vec3_sp> square{{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};
    get_plane_from_points(4, rows(square), same_sigmas(4, 0.01f), pl, &sd, "C");
    EXPECT_FALSE(err_math3d);
    // The sign of a fitted normal is arbitrary, so its size is tested, and the ratio d / c = -2 on
    // the next line cancels the sign.
    EXPECT_NEAR(std::fabs(pl(3)), 1.0f, 1e-6f);
    EXPECT_NEAR(pl(4) / pl(3), -2.0f, 1e-5f);
    EXPECT_NEAR(pl(1), 0.0f, 1e-6f);
    // Perturbations of 1e-5 move a well-determined plane little: the normal
    // of a perturbed trial pointing to the other side is the same plane, not
    // a deviation of 2 (which would give standard deviations in the
    // thousands).
    for (int k = 1; k <= 4; ++k) EXPECT_LT(sd(k), 0.05f) << k;

    // Fractional coordinates turned Cartesian by the cell matrix.
    const mat3_sp cell{{2, 0, 0}, {0, 2, 0}, {0, 0, 4}};
    // The cell matrix turns 0.5 into 0.5 * 2 = 1 along x and y and into 0.5 * 4 = 2 along z. These
    // are the corners of the square above, so the ratio d / c is again -2.
    const std::vector<vec3_sp> frac{{0, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0.5f, 0.5f}};
    get_plane_from_points(4, rows(frac), same_sigmas(4, 0.001f), pl, nullptr, "Fractional", &cell);
    EXPECT_FALSE(err_math3d);
    EXPECT_NEAR(pl(4) / pl(3), -2.0f, 1e-5f);
}

TEST(Planes, NoisyPointsOnATiltedPlane) {
    // z = 0.5 x + 0.3 y: normal parallel to (0.5, 0.3, -1).
    std::mt19937 gen(11);
    // The noise is added to z alone, and its width equals the sigma passed to the fit.
    std::normal_distribution<float> noise(0.0f, 1.0e-3f);
    std::vector<vec3_sp> pts;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
            const float x = static_cast<float>(i) - 2.0f, y = static_cast<float>(j) * 1.5f - 2.0f;
            pts.push_back({x, y, 0.5f * x + 0.3f * y + 1.0f + noise(gen)});
        }
    plane4 pl, sd;
    get_plane_from_points(static_cast<int>(pts.size()), rows(pts), same_sigmas(pts.size(), 1.0e-3f), pl, &sd);
    ASSERT_FALSE(err_math3d) << err_math3d_mess.trimmed();
    // The plane 0.5 x + 0.3 y - z + 1 = 0 is divided by the length of its normal, sqrt(1.34), to
    // compare it with the unit normal of the fit.
    const float len = std::sqrt(0.25f + 0.09f + 1.0f);
    // The fit may return either direction of the normal. The sign is read from the third element
    // and applied to all four expected values, which also ties the sign of d to that of the
    // normal.
    const float sign = pl(3) < 0 ? 1.0f : -1.0f;
    EXPECT_NEAR(pl(1), sign * 0.5f / len, 2e-3f);
    EXPECT_NEAR(pl(2), sign * 0.3f / len, 2e-3f);
    EXPECT_NEAR(pl(3), -sign / len, 2e-3f);
    EXPECT_NEAR(pl(4), sign * 1.0f / len, 5e-3f);
    // The same input again: the same plane, other perturbations.
    plane4 pl2, sd2;
    get_plane_from_points(static_cast<int>(pts.size()), rows(pts), same_sigmas(pts.size(), 1.0e-3f), pl2, &sd2);
    // The fitted plane has to be free of the random trials, so two calls agree exactly. The
    // deviations are left out of the comparison.
    EXPECT_EQ(pl, pl2);
}

TEST(Planes, AVerticalPlaneWhoseFirstMomentRowsAreParallel) {
    // x + y = 2 for points spread along (1, -1, 0) and z: the first two
    // rows of the moment matrix are parallel.
    const std::vector<vec3_sp> pts{{2, 0, 0}, {0, 2, 0}, {2, 0, 1}, {0, 2, 1}, {1, 1, 0.5f}};
    plane4 pl;
    get_plane_from_points(5, rows(pts), same_sigmas(5, 0.01f), pl);
    ASSERT_FALSE(err_math3d);
    // The cross product of two parallel rows is the zero vector, and dividing it by its length
    // would give NaN. The explicit test names the element in which that happens.
    for (int k = 1; k <= 4; ++k) ASSERT_TRUE(std::isfinite(pl(k))) << k;
    EXPECT_NEAR(std::fabs(pl(1)), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(pl(1), pl(2), 1e-5f);
    EXPECT_NEAR(pl(3), 0.0f, 1e-5f);
    // The normal is (1, 1, 0) / sqrt(2) up to sign and d is -2 / sqrt(2) with the same sign, so
    // the ratio is -2 either way.
    EXPECT_NEAR(pl(4) / pl(1), -2.0f, 1e-4f);
}

TEST(Centroids, ThreeVertices) {
    vec3_sp c, b;
    // The first output is the circumcentre and the second the mean of the vertices. In a right
    // triangle the circumcentre is the midpoint of the hypotenuse, (1, 1, 0), while the mean is
    // (2/3, 2/3, 0).
    get_centroid_coord(3, columns({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}), c, b);
    EXPECT_FALSE(err_math3d);
    expect_near(c, {1, 1, 0}, 1e-6f);
    expect_near(b, {2.0f / 3, 2.0f / 3, 0}, 1e-6f);
    // The circumcentre is equidistant from the three vertices.
    const std::vector<vec3_sp> tri{{0.3f, -1.0f, 2.0f}, {1.5f, 0.2f, 1.0f}, {-0.4f, 0.9f, 0.1f}};
    get_centroid_coord(3, columns(tri), c, b);
    ASSERT_FALSE(err_math3d);
    // The lambda takes c by reference and so measures from the centre found by the call just
    // above.
    auto dist = [&](const vec3_sp& p) {
        return std::sqrt((p(1) - c(1)) * (p(1) - c(1)) + (p(2) - c(2)) * (p(2) - c(2)) + (p(3) - c(3)) * (p(3) - c(3)));
    };
    EXPECT_NEAR(dist(tri[0]), dist(tri[1]), 1e-5f);
    EXPECT_NEAR(dist(tri[0]), dist(tri[2]), 1e-5f);
}

TEST(Centroids, Failures) {
    // The nines show that a failing call clears both outputs.
    vec3_sp c{9, 9, 9}, b{9, 9, 9};
    struct {
        std::vector<vec3_sp> v;
        const char* message;
    } cases[] = {
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, "Imposible to define a Plane with the three given points "},
        {{{0, 0, 0}, {0, 0, 0}, {2, 2, 2}}, "Imposible to define a Plane with the three given points "},
        {{{0, 0, 0}, {1.0e-5f, 0, 0}, {0, 2, 0}}, "Check your points! Seems that two of them are equal"},
        {{{0, 0, 0}, {1, 0, 0}}, "Centroid calculation needs 3 vertives as minimum"},
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, "Determinant is singular to calculate Centroid point"},
    };
    // Each case ends at a different check: collinear or coincident points define no plane, points
    // 1e-5 apart count as equal, two vertices are too few, and four corners of a square lie on
    // infinitely many spheres.
    for (const auto& k : cases) {
        get_centroid_coord(static_cast<int>(k.v.size()), columns(k.v), c, b);
        EXPECT_TRUE(err_math3d);
        // The message is compared at its full width of 150 characters, trailing blanks included.
        EXPECT_EQ(err_math3d_mess.view(), krsl_text_records::padded(k.message, 150));
        EXPECT_EQ(c, vec3_sp{});
        EXPECT_EQ(b, vec3_sp{});
    }
}

TEST(Centroids, SphereThroughAnOctahedron) {
    vec3_sp c, b;
    get_centroid_coord(6, columns(octahedron({0, 0, 0}, 1)), c, b);
    EXPECT_FALSE(err_math3d);
    expect_near(c, {0, 0, 0}, 1e-6f);
    // The shifted centre has a wider tolerance than the barycentre: it is solved from equations,
    // whereas the barycentre is a plain mean.
    get_centroid_coord(6, columns(octahedron({1, 2, 3}, 1)), c, b);
    EXPECT_FALSE(err_math3d);
    expect_near(c, {1, 2, 3}, 1e-4f);
    expect_near(b, {1, 2, 3}, 1e-6f);
}

TEST(PolyhedronVolume, CubeOctahedronAndTetrahedron) {
    // Square faces are covered by four triangles each.
    std::vector<vec3_sp> cube;
    // The three low bits of i are the coordinates: i = 5 gives (1, 0, 1). All eight corners appear
    // once.
    for (int i = 0; i < 8; ++i) cube.push_back({static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1), static_cast<float>((i >> 2) & 1)});
    // The four triangles of a face cover it twice, yet it must count once: six pyramids of 1/3 * 1
    // * 0.5 add up to 1, and a double count would give 2.
    EXPECT_NEAR(polyhedron_volume(8, rows(cube), {0.5f, 0.5f, 0.5f}), 1.0f, 1e-6f);
    EXPECT_FALSE(err_math3d);
    EXPECT_NEAR(polyhedron_volume(8, rows(cube), {0.3f, 0.6f, 0.45f}), 1.0f, 1e-5f); // any inner point
    // Of the 20 vertex triples 8 are faces. The other 12 contain two opposite vertices, so their
    // planes pass through the centre and must add nothing to the 4/3.
    EXPECT_NEAR(polyhedron_volume(6, rows(octahedron({0, 0, 0}, 1)), {0, 0, 0}), 4.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(polyhedron_volume(6, rows(octahedron({5, -1, 2}, 2)), {5, -1, 2}), 32.0f / 3.0f, 1e-5f);
    // Regular tetrahedron with edge 2 sqrt(2): volume 8/3.
    const std::vector<vec3_sp> tet{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    EXPECT_NEAR(polyhedron_volume(4, rows(tet), {0, 0, 0}), 8.0f / 3.0f, 1e-5f);
    // A tetrahedron around an off-centre inner point.
    const std::vector<vec3_sp> t2{{0, 0, 0}, {3, 0, 0}, {0, 2, 0}, {0, 0, 4}};
    // Three edges meet at right angles in the origin, so the volume is 3 * 2 * 4 / 6 = 4.
    EXPECT_NEAR(polyhedron_volume(4, rows(t2), {0.5f, 0.5f, 0.5f}), 4.0f, 1e-5f);
}

TEST(PolyhedronVolume, CollinearVerticesAndTooFewVertices) {
    // A vertex at the midpoint of an edge of the tetrahedron makes collinear
    // triples; the volume is unchanged.
    const std::vector<vec3_sp> t{{0, 0, 0}, {3, 0, 0}, {0, 2, 0}, {0, 0, 4}, {1.5f, 0, 0}};
    const float v = polyhedron_volume(5, rows(t), {0.5f, 0.5f, 0.5f});
    // A collinear triple has a zero normal, and dividing by its length would spread NaN through
    // the whole sum.
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(v, 4.0f, 1e-5f);
    // Three vertices are refused with the volume 0 and the error flag, although the array holds
    // five rows. The flag separates this result from a flat body.
    EXPECT_EQ(polyhedron_volume(3, rows(t), {0, 0, 0}), 0.0f);
    EXPECT_TRUE(err_math3d);
    EXPECT_EQ(err_math3d_mess, "The number of vertices for polyhedron volume is less than 4");
}
