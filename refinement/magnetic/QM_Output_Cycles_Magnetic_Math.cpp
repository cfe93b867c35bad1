// qm_output_cycles, the arithmetic of the moment reports (see
// QM_Output_Cycles_Magnetic_Math.h): spherical components, moduli with their
// standard deviations, components of spherical moments along the cell axes,
// the perpendicularity rules of helices and the magnetisation of a cell.
// Standard deviations propagate through first derivatives (Prince,
// Mathematical Techniques in Crystallography and Materials Science, 1994,
// ch. 12).
#include "magnetic/QM_Output_Cycles_Magnetic_Math.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "model/QM_Globals.h"

namespace qm_output_cycles {

namespace qp = quelmark_params;

namespace {
constexpr float to_rad = 0.017453292f;
constexpr float to_deg_sp = 57.29578f;
constexpr double to_deg = 57.29577951308232;
} // namespace

void get_spherical_components(const vec3f& m, const vec3f& s, vec3f& sph, vec3f& ssph) {
    const float x = m[0], y = m[1], z = m[2];
    const float sx2 = s[0] * s[0], sy2 = s[1] * s[1], sz2 = s[2] * s[2];
    const float h = x * x + y * y + z * z;
    const float mod = std::sqrt(h);
    float vm = 0.0f, vt = 0.0f, vp = 0.0f, theta = 0.0f, phi = 0.0f;
    if (mod > 0.0f) {
        vm = (sx2 * x * x + sy2 * y * y + sz2 * z * z) / h;
        float t = z / mod;
        if (std::fabs(t) > 1.0f) t = std::copysign(1.0f, t);
        theta = std::acos(t);
        const float hp = h - z * z; // x^2 + y^2
        if (hp > 1.0e-12f * h) {
            vt = vm * z * z / (h * hp) + sz2 / hp;
        } else {
            // Along z: theta moves by the transverse scatter over the modulus.
            vt = 0.5f * (sx2 + sy2) / h;
        }
        const double th = theta;
        if (std::fabs(th) < 1.0e-5 || std::fabs(th - 3.141592653589793) < 1.0e-5) {
            phi = 0.0f;
            vp = 0.0f;
        } else {
            if (std::fabs(x) > 1.0e-5f) {
                const float r = y / x;
                const float jac = 1.0f / (r * r + 1.0f);
                vp = jac * jac * (y * y * sx2 / (x * x * x * x) + sy2 / (x * x));
            }
            phi = std::atan2(y, x);
        }
    } else {
        // A zero moment: the propagation averaged over all directions.
        vm = (sx2 + sy2 + sz2) / 3.0f;
    }
    sph = {mod, phi * to_deg_sp, theta * to_deg_sp};
    ssph = {std::sqrt(vm), static_cast<float>(std::sqrt(static_cast<double>(vp)) * to_deg),
            static_cast<float>(std::sqrt(static_cast<double>(vt)) * to_deg)};
}

namespace detail {

moment_cell_type moment_cell(int phase) {
    moment_cell_type c;
    const auto& cell = qp::cellp(phase);
    for (int i = 1; i <= 3; ++i) {
        c.side[static_cast<std::size_t>(i - 1)] = cell.cell_par(i);
        for (int j = 1; j <= 3; ++j) {
            c.crysort[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = cell.Cr_Orth_cel(i, j);
            c.matr[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = cell.Orth_Cr_cel(i, j);
        }
    }
    const int pat = std::clamp(qp::f_pat(phase), 1, qp::NPATT);
    for (int i = 0; i < 3; ++i) c.cosa[static_cast<std::size_t>(i)] = std::cos(qp::savec(phase, 4 + i, pat) * to_rad);
    return c;
}

namespace {
vec3f mat_vec(const mat3f& m, const vec3f& v) {
    vec3f r{};
    for (std::size_t i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}
float norm(const vec3f& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
} // namespace

vec3f cartesian_of_axes(const moment_cell_type& c, const vec3f& v) {
    return mat_vec(c.crysort, {v[0] / c.side[0], v[1] / c.side[1], v[2] / c.side[2]});
}

float modulus_sigma(const moment_cell_type& c, const vec3f& v, const mat3f& cov, float& modulus, double& variance) {
    modulus = norm(cartesian_of_axes(c, v));
    const float ca = c.cosa[0], cb = c.cosa[1], cg = c.cosa[2];
    const vec3f g{v[0] + v[1] * cg + v[2] * cb, v[0] * cg + v[1] + v[2] * ca, v[0] * cb + v[1] * ca + v[2]};
    double var = 0.0;
    for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t k = 0; k < 3; ++k) var += static_cast<double>(g[j]) * g[k] * cov[j][k];
    variance = var;
    if (!(modulus > 0.0f)) {
        // dM/dv is undefined at 0: the scatter of the components, averaged.
        return static_cast<float>(std::sqrt(std::fabs((cov[0][0] + cov[1][1] + cov[2][2]) / 3.0)));
    }
    return static_cast<float>(std::sqrt(std::fabs(var))) / modulus;
}

vec3f axis_components(const vec3f& side, const mat3f& to_cell, const vec3f& spherical, const mat3f& cov, vec3f& sigma,
                      mat3f* derivatives) {
    const float mod = spherical[0];
    const float ph = spherical[1] * to_rad, th = spherical[2] * to_rad;
    const float sf = std::sin(ph), cf = std::cos(ph), st = std::sin(th), ct = std::cos(th);
    const vec3f x{mod * st * cf, mod * st * sf, mod * ct};
    const vec3f dphi{-mod * st * sf, mod * st * cf, 0.0f};
    const vec3f dth{mod * ct * cf, mod * ct * sf, -mod * st};
    const vec3f px = mat_vec(to_cell, x), pphi = mat_vec(to_cell, dphi), pth = mat_vec(to_cell, dth);
    vec3f p{};
    mat3f d{};
    for (std::size_t i = 0; i < 3; ++i) {
        p[i] = side[i] * px[i];
        d[i][0] = std::fabs(mod) < 1.0e-12f ? 0.0f : p[i] / mod;
        d[i][1] = side[i] * pphi[i] * to_rad;
        d[i][2] = side[i] * pth[i] * to_rad;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        double v = 0.0;
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k) v += static_cast<double>(d[i][j]) * cov[j][k] * d[i][k];
        sigma[i] = static_cast<float>(std::sqrt(std::fabs(v)));
    }
    if (derivatives != nullptr) *derivatives = d;
    return p;
}

bool perpendicular_iz(const vec3f& cosa, const vec3f& r, vec3f& i) {
    const float ca = cosa[0], cb = cosa[1], cg = cosa[2];
    const float den = r[2] + r[0] * cb + r[1] * ca;
    if (den == 0.0f) return false;
    i[2] = -(i[0] * r[0] + i[1] * r[1] + cg * (i[0] * r[1] + i[1] * r[0]) + r[2] * (i[0] * cb + i[1] * ca)) / den;
    return true;
}

void perpendicular_spherical(float phi_r, float theta_r, float& phi_i, float& theta_i) {
    if (std::fabs(theta_r - theta_i) > 90.0f) {
        theta_i = theta_r + 90.0f;
        phi_i = phi_r;
        return;
    }
    const float cot_r = 1.0f / std::tan(theta_r * to_rad), cot_i = 1.0f / std::tan(theta_i * to_rad);
    float c = -cot_r * cot_i;
    // Both polar angles near 0 or near 180 give |c| > 1: no exact
    // perpendicular azimuth exists, and the nearest one is taken.
    if (!(c <= 1.0f)) c = 1.0f;
    if (!(c >= -1.0f)) c = -1.0f;
    phi_i = phi_r + std::acos(c) / to_rad;
}

magnetisation_type magnetisation(const moment_cell_type& c, const std::vector<mat3f>& operators,
                                 const std::vector<vec3f>& m, const std::vector<vec3f>& s,
                                 const std::vector<float>& w,
                                 const std::vector<moment_derivatives_type>* derivatives) {
    magnetisation_type r;
    // The matrices act on the components along the lattice vectors, v =
    // m / side; on the components along the unit axis vectors they are
    // D R D^-1 with D = diag(a, b, c) (the same matrix where a rotation only
    // mixes axes of equal length).
    mat3f sum{};
    for (const mat3f& op : operators)
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) sum[i][j] += op[i][j] * c.side[i] / c.side[j];
    vec3f var{};
    for (std::size_t a = 0; a < m.size(); ++a) {
        const float occ = a < w.size() ? w[a] : 1.0f;
        const vec3f part = mat_vec(sum, m[a]);
        for (std::size_t k = 0; k < 3; ++k) {
            r.m[k] += occ * part[k];
            // One atom's images move together: its contribution to
            // component k is sum_j (w S)_kj m_j with S the summed matrix.
            for (std::size_t j = 0; j < 3; ++j) {
                const float d = occ * sum[k][j] * s[a][j];
                var[k] += d * d;
            }
        }
    }
    if (derivatives != nullptr && derivatives->size() == m.size()) {
        // The gradient of each component of the sum by every refined
        // parameter, then its variance through their covariance.
        std::array<std::map<int, double>, 3> grad;
        for (std::size_t a = 0; a < m.size(); ++a) {
            const float occ = a < w.size() ? w[a] : 1.0f;
            const moment_derivatives_type& md = (*derivatives)[a];
            for (std::size_t j = 0; j < 3; ++j) {
                const int n = md.number[j];
                if (n < 1 || n > qp::maxs) continue;
                for (std::size_t k = 0; k < 3; ++k) {
                    double g = 0.0;
                    for (std::size_t i = 0; i < 3; ++i) g += static_cast<double>(sum[k][i]) * md.d[i][j];
                    grad[k][n] += occ * g;
                }
            }
            for (const auto& [n, dv] : md.more) {
                if (n < 1 || n > qp::maxs) continue;
                for (std::size_t k = 0; k < 3; ++k) {
                    double g = 0.0;
                    for (std::size_t i = 0; i < 3; ++i) g += static_cast<double>(sum[k][i]) * dv[i];
                    grad[k][n] += occ * g;
                }
            }
        }
        for (std::size_t k = 0; k < 3; ++k) {
            double v = 0.0;
            for (const auto& [n1, g1] : grad[k])
                for (const auto& [n2, g2] : grad[k]) v += g1 * g2 * qp::rjac(n1, n2);
            var[k] = static_cast<float>(v);
        }
    }
    for (std::size_t k = 0; k < 3; ++k) r.sigma[k] = std::sqrt(std::fabs(var[k]));
    // The components along the unit axis vectors are divided by the cell
    // lengths before the matrix, as for the moments themselves, so that the
    // modulus is right in oblique cells too.
    r.modulus = norm(cartesian_of_axes(c, r.m));
    r.modulus_sigma = norm(cartesian_of_axes(c, r.sigma));
    return r;
}

} // namespace detail
} // namespace qm_output_cycles
