// krsl_geometry_calc: elementary rotations, Euler angles (z-y-z), the angles
// of a four-circle Eulerian cradle (Busing and Levy, Acta Cryst. 22 (1967)
// 457), the frame of three points, the rotation turning one vector onto
// another and the angle and axis of a rotation.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/KRSL_Geometry_Calc.h"
#include "math/KRSL_Math_General.h"

namespace krsl_geometry_calc {

namespace m3d = krsl_math_3d;
namespace mg = krsl_math_general;

namespace {

// The first letter alone decides: "D" or "deg" means degrees, while a missing, empty or other code
// means radians.
bool in_degrees(std::optional<std::string_view> code) {
    return code && !code->empty() && ((*code)[0] == 'D' || (*code)[0] == 'd');
}

float to_radians(float a, std::optional<std::string_view> code) {
    return in_degrees(code) ? static_cast<float>(static_cast<double>(a) * mg::to_rad) : a;
}

float from_radians(float a, std::optional<std::string_view> code) {
    return in_degrees(code) ? static_cast<float>(static_cast<double>(a) * mg::to_deg) : a;
}

// Sum of |M^T M - I| over the nine elements.
bool orthogonal(const mat3_sp& m) {
    // M^T M is also the identity for a matrix with determinant -1, so a reflection passes this
    // test. A NaN element makes the sum NaN, the comparison false and the matrix rejected.
    const mat3_sp p = m3d::matmul(m3d::transpose(m), m);
    float s = 0.0f;
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) s += std::fabs(p(i, j) - (i == j ? 1.0f : 0.0f));
    return s <= 5.0e-5f;
}

vec3_sp unit(const vec3_sp& v, float& length) {
    // The length goes back to the caller because a null vector is not divided and so gives no
    // direction; get_euler_from_fract tests it before using the result.
    length = std::sqrt(m3d::dot_product(v, v));
    vec3_sp u;
    if (length > 0.0f)
        for (long i = 1; i <= 3; ++i) u(i) = v(i) / length;
    return u;
}

constexpr float pi_sp = 3.14159265f;

} // namespace

mat3_sp matrix_rx(float angle, std::optional<std::string_view> code) {
    const float a = to_radians(angle, code);
    const float c = std::cos(a), s = std::sin(a);
    return mat3_sp{{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}};
}

mat3_sp matrix_ry(float angle, std::optional<std::string_view> code) {
    const float a = to_radians(angle, code);
    const float c = std::cos(a), s = std::sin(a);
    return mat3_sp{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}};
}

// Read row by row and applied to a column vector, a positive angle turns x towards y: at 90
// degrees (1,0,0) goes to (0,1,0). matrix_rx turns y towards z and matrix_ry z towards x in the
// same way.
mat3_sp matrix_rz(float angle, std::optional<std::string_view> code) {
    const float a = to_radians(angle, code);
    const float c = std::cos(a), s = std::sin(a);
    return mat3_sp{{c, -s, 0.0f}, {s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
}

mat3_sp set_rotation_matrix(const vec3_sp& angles) {
    const mat3_sp rx = matrix_rx(angles(1), "D");
    const mat3_sp ry = matrix_ry(angles(2), "D");
    const mat3_sp rz = matrix_rz(angles(3), "D");
    // The product acts on a column vector from the right, so the turn about z comes first, then y,
    // then x. Changing the order changes the matrix. The three angles are taken in degrees.
    return m3d::matmul(rx, m3d::matmul(ry, rz));
}

mat3_sp matrix_phithechi(float phi, float theta, float chi, std::optional<std::string_view> code) {
    const float p = to_radians(phi, code), t = to_radians(theta, code), c = to_radians(chi, code);
    const float cp = std::cos(p), sp = std::sin(p), ct = std::cos(t), st = std::sin(t), cc = std::cos(c),
                sc = std::sin(c);
    // This is the product Rz(phi) Ry(theta) Rz(chi) written out. The third column is the turned z
    // axis and the third row holds theta and chi without phi; get_phithechi reads the angles back
    // from these two.
    mat3_sp m;
    m(1, 1) = cp * ct * cc - sp * sc;
    m(1, 2) = -cp * ct * sc - sp * cc;
    m(1, 3) = cp * st;
    m(2, 1) = sp * ct * cc + cp * sc;
    m(2, 2) = -sp * ct * sc + cp * cc;
    m(2, 3) = sp * st;
    m(3, 1) = -st * cc;
    m(3, 2) = st * sc;
    m(3, 3) = ct;
    return m;
}

void get_phithechi(const mat3_sp& m, float& phi, float& theta, float& chi, std::optional<std::string_view> code) {
    // The formulas below hold for orthogonal matrices alone. On refusal the three angles keep the
    // values the caller had in them.
    if (!orthogonal(m)) {
        set_err_geom(" Error in Get_PhiTheChi ... the input matrix is not orthogonal! ");
        return;
    }
    float p, t, c;
    // With theta at 0 both remaining turns are about the same axis and only their sum can be
    // known, so phi is fixed at 0. The general formulas would call atan2 with two values near zero
    // here.
    if (std::fabs(m(3, 3) - 1.0f) < 1.0e-5f) {
        p = 0.0f;
        t = 0.0f;
        c = std::acos(std::clamp(m(1, 1), -1.0f, 1.0f));
    } else if (std::fabs(m(3, 3) + 1.0f) < 1.0e-5f) {
        p = 0.0f;
        t = pi_sp;
        c = std::acos(std::clamp(-m(1, 1), -1.0f, 1.0f));
    } else {
        // theta lies between 0 and pi, so its sine is positive and cancels inside atan2 without
        // changing the quadrant. For phi = 30, theta = 90 and chi = 0 degrees, m(2,3) = 0.5 and
        // m(1,3) = 0.866 give phi = 30 again.
        t = std::acos(std::clamp(m(3, 3), -1.0f, 1.0f));
        p = std::atan2(m(2, 3), m(1, 3));
        c = std::atan2(m(3, 2), -m(3, 1));
    }
    phi = from_radians(p, code);
    theta = from_radians(t, code);
    chi = from_radians(c, code);
}

void get_omegachiphi(const mat3_sp& m, float& omega, float& chi, float& phi, std::optional<std::string_view> code) {
    if (!orthogonal(m)) {
        set_err_geom(" Error in Get_OmegaChiPhi ... the input matrix is not orthogonal! ");
        return;
    }
    float o, c, p;
    // At chi = 0 the omega and phi axes coincide, so omega is set to 0 and phi takes the whole
    // turn.
    if (std::fabs(m(3, 3) - 1.0f) < 1.0e-5f) {
        o = 0.0f;
        c = 0.0f;
        p = std::atan2(m(1, 2), m(1, 1));
    } else if (std::fabs(m(3, 3) + 1.0f) < 1.0e-5f) {
        o = 0.0f;
        c = pi_sp;
        p = std::atan2(-m(1, 2), m(1, 1));
    } else {
        o = std::atan2(-m(2, 3), m(1, 3));
        // The root is the sine of chi taken as positive, which keeps chi between 0 and pi. The
        // signs used for omega and phi belong to this choice and must change with it.
        c = std::atan2(std::sqrt(m(3, 1) * m(3, 1) + m(3, 2) * m(3, 2)), m(3, 3));
        p = std::atan2(-m(3, 2), -m(3, 1));
    }
    omega = from_radians(o, code);
    chi = from_radians(c, code);
    phi = from_radians(p, code);
}

// The frame has its z axis from xo to x1 and its xz plane through x2, on the side of positive x.
// mt turns fractional differences into Cartesian ones before any length or product is formed. With
// x1 along Cartesian z and x2 along x the frame is the identity and the angles are 0.
void get_euler_from_fract(const vec3_sp& x1, const vec3_sp& x2, const vec3_sp& xo, const mat3_sp& mt, float& phi,
                          float& theta, float& chi, mat3_sp* frame, std::optional<std::string_view> code) {
    vec3_sp d1, d2;
    for (long i = 1; i <= 3; ++i) {
        d1(i) = x1(i) - xo(i);
        d2(i) = x2(i) - xo(i);
    }
    // A frame needs three distinct points off one line: the lengths below
    // are tested before they divide, so that no NaN reaches the angles.
    float lw, lu, lv;
    const vec3_sp w = unit(m3d::matvec(mt, d1), lw);
    vec3_sp u = unit(m3d::matvec(mt, d2), lu);
    const vec3_sp v = unit(m3d::cross_product_sp(w, u), lv);
    // lv is the sine of the angle at xo, since w and u already have unit length. Written as a
    // negated comparison, the test also catches NaN, for which a plain "less than" would be false.
    if (!(lw > 1.0e-5f) || !(lu > 1.0e-5f) || !(lv > 1.0e-5f)) {
        set_err_geom(" Error in Get_Euler_From_Fract ... the three points are coincident or collinear! ");
        return;
    }
    // The first u need not be at right angles to w. For w = (0,0,1) and u = (0.6,0,0.8), v becomes
    // (0,1,0) and u is replaced by (1,0,0); without this step get_phithechi would refuse the
    // matrix.
    u = m3d::cross_product_sp(v, w);
    mat3_sp f;
    for (long i = 1; i <= 3; ++i) {
        f(i, 1) = u(i);
        f(i, 2) = v(i);
        f(i, 3) = w(i);
    }
    if (frame) *frame = f;
    get_phithechi(f, phi, theta, chi, code);
}

// Directions alone matter; v and u may differ in length. axis and angle are optional and are
// zeroed first, so they stay zero when the vectors are parallel or antiparallel.
void get_matrix_moving_v_to_u(const vec3_sp& v, const vec3_sp& u, mat3_sp& r, vec3_sp* axis, float* angle) {
    if (axis) *axis = vec3_sp{0.0f, 0.0f, 0.0f};
    if (angle) *angle = 0.0f;
    long m = 1, n = 1;
    for (long i = 2; i <= 3; ++i) {
        if (std::fabs(v(i)) > std::fabs(v(m))) m = i;
        if (std::fabs(u(i)) > std::fabs(u(n))) n = i;
    }
    bool parallel = false;
    if (m == n) {
        parallel = true;
        if (std::fabs(u(n)) > 1.0e-5f) {
            // Parallel vectors are multiples of each other: q comes from the largest component, to
            // divide by a number well away from zero, and the other components must then follow
            // it.
            const float q = v(m) / u(m);
            for (long i = 1; i <= 3; ++i)
                if (std::fabs(v(i) - q * u(i)) > 1.0e-5f) parallel = false;
        }
    }
    if (parallel) {
        // For opposite directions r is minus the identity, an inversion through the origin, which
        // also takes v onto the direction of u.
        const float sign = v(m) * u(m) < 0.0f ? -1.0f : 1.0f;
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) r(i, j) = i == j ? sign : 0.0f;
        return;
    }
    // The axis is not normalised. For v = (1,0,0) and u = (0,2,0) it is (0,0,2), and the angle is
    // 90 degrees.
    const vec3_sp a = m3d::cross_product_sp(v, u);
    const float mv = std::sqrt(m3d::dot_product(v, v)), mu = std::sqrt(m3d::dot_product(u, u));
    const float ang = mg::acosd_sp(m3d::dot_product(u, v) / mv / mu);
    r = krsl_crystal_metrics::rot_matrix(a, ang);
    if (axis) *axis = a;
    if (angle) *angle = ang;
}

void get_anglen_axis_from_rotmat(const mat3_sp& r, vec3_sp& axis, float& angle) {
    // The trace of a rotation is 1 + 2 cos(angle). Rounding can push the cosine slightly past 1 or
    // -1, so it is clamped before the arccosine; the angle lies between 0 and 180 degrees.
    const float c = std::clamp(0.5f * (r(1, 1) + r(2, 2) + r(3, 3) - 1.0f), -1.0f, 1.0f);
    angle = mg::acosd_sp(c);
    // At 180 degrees the matrix is symmetric, so the differences used in the other branch vanish
    // and the axis is taken from the diagonal. For a half turn about (1,1,0), r(1,1) and r(2,2)
    // are 0, r(3,3) is -1 and r(1,2) is 1, which gives (1,1,0).
    if (std::fabs(angle - 180.0f) < 0.001f) {
        const float s2 = r(1, 2) < 0.0f ? -1.0f : 1.0f;
        const float s3 = r(1, 3) < 0.0f ? -1.0f : 1.0f;
        axis = vec3_sp{std::sqrt(std::max(r(1, 1) + 1.0f, 0.0f)), s2 * std::sqrt(std::max(r(2, 2) + 1.0f, 0.0f)),
                       s3 * std::sqrt(std::max(r(3, 3) + 1.0f, 0.0f))};
    } else {
        // The length of this vector is twice the sine of the angle, so a caller needing a unit
        // axis has to normalise it. For the identity it is the null vector.
        axis = vec3_sp{r(2, 3) - r(3, 2), r(3, 1) - r(1, 3), r(1, 2) - r(2, 1)};
    }
}

} // namespace krsl_geometry_calc
