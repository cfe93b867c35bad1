// krsl_geometry_calc: distances, angles between vectors, dihedral angles and
// the reductions of angles and coordinates; the module's error pair.
#include "geometry/KRSL_Geometry_Calc.h"

#include <cmath>
#include <numbers>

#include "math/KRSL_Math_General.h"

namespace krsl_geometry_calc {

namespace m3d = krsl_math_3d;
namespace mg = krsl_math_general;

void init_err_geom() {
    err_geom = false;
    err_geom_mess = "";
}

// The flag and text stay set until init_err_geom runs. The calculations below never touch them:
// those that refuse degenerate or mismatched input return 0 instead.
void set_err_geom(std::string_view message) {
    err_geom = true;
    err_geom_mess = message;
}

float distance_fr(const vec3_sp& x0, const vec3_sp& x1, const crystal_cell_type& cell) {
    vec3_sp d;
    for (long i = 1; i <= 3; ++i) d(i) = x1(i) - x0(i);
    const vec3_sp c = m3d::matvec(cell.Cr_Orth_cel, d);
    return std::sqrt(m3d::dot_product(c, c));
}

double distance_fr_dp(const vec3_dp& x0, const vec3_dp& x1, const crystal_cell_type& cell) {
    vec3_dp d;
    // The cell matrix is widened from single precision, so the subtraction and the product gain
    // digits but the matrix elements do not.
    m3d::mat3_dp m;
    for (long i = 1; i <= 3; ++i) {
        d(i) = x1(i) - x0(i);
        for (long j = 1; j <= 3; ++j) m(i, j) = static_cast<double>(cell.Cr_Orth_cel(i, j));
    }
    const vec3_dp c = m3d::matvec(m, d);
    return std::sqrt(m3d::dot_product(c, c));
}

namespace {

vec3_sp spherical_to_cartesian(const vec3_sp& p) {
    // p(2) is measured from the z axis and p(3) in the xy plane from x: (2, 90, 0) has st = 1 and
    // gives (2, 0, 0).
    const float st = mg::sind_sp(p(2));
    return vec3_sp{p(1) * mg::cosd_sp(p(3)) * st, p(1) * mg::sind_sp(p(3)) * st, p(1) * mg::cosd_sp(p(2))};
}

float length_of_difference(const vec3_sp& u, const vec3_sp& v) {
    vec3_sp d;
    for (long i = 1; i <= 3; ++i) d(i) = v(i) - u(i);
    return std::sqrt(m3d::dot_product(d, d));
}

// The angle of two vectors from u.Gv, |u|, |v| (sums in single precision).
float angle_of(cvec_view<float> u, cvec_view<float> v, std::optional<cmat_view<float>> g) {
    const long n = u.size();
    // The 0 returned for a refusal is also the angle of parallel vectors, so a caller has to check
    // sizes itself to tell them apart.
    if (v.size() != n) return 0.0f;
    if (g && (g->rows() != n || g->cols() != n)) return 0.0f;
    auto metric_dot = [&](cvec_view<float> a, cvec_view<float> b) {
        float s = 0.0f;
        for (long i = 1; i <= n; ++i) {
            if (g) {
                float gb = 0.0f;
                for (long j = 1; j <= n; ++j) gb += (*g)(i, j) * b(j);
                s += a(i) * gb;
            } else {
                s += a(i) * b(i);
            }
        }
        return s;
    };
    const float mu = std::sqrt(metric_dot(u, u));
    const float mv = std::sqrt(metric_dot(v, v));
    // Written as a negated >= so that a NaN modulus, such as the root of a negative u.Gu, also
    // ends here with 0.
    if (!(mu >= 1.0e-5f) || !(mv >= 1.0e-5f)) return 0.0f;
    return mg::acosd_sp(metric_dot(u, v) / mu / mv);
}

} // namespace

float distance_sc(const vec3_sp& u, const vec3_sp& v, std::optional<std::string_view> code) {
    const char c = code && !code->empty() ? (*code)[0] : 'C';
    if (c == 'C' || c == 'c') return length_of_difference(u, v);
    if (c == 'S' || c == 's') return length_of_difference(spherical_to_cartesian(u), spherical_to_cartesian(v));
    return 0.0f;
}

float angle_uvi(cvec_view<int> u, cvec_view<int> v, std::optional<cmat_view<float>> g) {
    // Tested before the copy because the loop indexes v by the size of u.
    if (u.size() != v.size()) return 0.0f;
    array1<float> ru("u", 1, u.size()), rv("v", 1, v.size());
    for (long i = 1; i <= u.size(); ++i) {
        ru(i) = static_cast<float>(u(i));
        rv(i) = static_cast<float>(v(i));
    }
    return angle_of(ru, rv, g);
}

float angle_uvr(cvec_view<float> u, cvec_view<float> v, std::optional<cmat_view<float>> g) {
    return angle_of(u, v, g);
}

float angle_dihedral_uvw(const vec3_sp& u, const vec3_sp& v, const vec3_sp& w) {
    const vec3_sp a = m3d::cross_product_sp(u, v);
    const vec3_sp b = m3d::cross_product_sp(v, w);
    const float ma = std::sqrt(m3d::dot_product(a, a));
    const float mb = std::sqrt(m3d::dot_product(b, b));
    if (ma < 1.0e-5f || mb < 1.0e-5f) return 0.0f;
    const float theta = mg::acosd_sp(m3d::dot_product(a, b) / ma / mb);
    const vec3_sp ab = m3d::cross_product_sp(a, b);
    // a x b lies along v or against it, which gives the sign acos cannot. For u, v, w along x, y,
    // z: a = z, b = x, theta = 90, a x b = y, so the result is -90. A planar trans chain has a x b
    // = 0 and gives -180.
    return m3d::dot_product(ab, v) < 0.0f ? theta : -theta;
}

float angle_dihedral_ijkn(const vec3_sp& ri, const vec3_sp& rj, const vec3_sp& rk, const vec3_sp& rn) {
    vec3_sp u, v, w;
    for (long i = 1; i <= 3; ++i) {
        u(i) = rj(i) - ri(i);
        v(i) = rk(i) - rj(i);
        w(i) = rn(i) - rk(i);
    }
    return angle_dihedral_uvw(u, v, w);
}

float angle_modn(float a) {
    constexpr double pi = std::numbers::pi;
    // fmod keeps the sign of its dividend, so three whole turns are added first: -7 becomes
    // 11.850, leaves 5.566, and the next line brings it to -0.717.
    const float r = static_cast<float>(std::fmod(static_cast<double>(a) + 6.0 * pi, 2.0 * pi));
    if (static_cast<double>(r) > pi) return static_cast<float>(static_cast<double>(r) - 2.0 * pi);
    return r;
}

array1<float> angle_modv(cvec_view<float> a) {
    array1<float> r("angle_modv", 1, a.size());
    for (long i = 1; i <= a.size(); ++i) r(i) = angle_modn(a(i));
    return r;
}

float coord_modn(float x) {
    // trunc rounds towards zero, so the shift makes the sum positive first: -0.25 gives 9.75, then
    // 0.75. The sum is rounded to steps of about 1e-6, which the result inherits.
    const float y = x + 10.0f;
    return y - std::trunc(y);
}

array1<float> coord_modv(cvec_view<float> x) {
    array1<float> r("coord_modv", 1, x.size());
    for (long i = 1; i <= x.size(); ++i) r(i) = coord_modn(x(i));
    return r;
}

} // namespace krsl_geometry_calc
