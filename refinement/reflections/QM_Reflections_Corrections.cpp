// reflections_mod: the intensity corrections of powder reflections.  The
// geometric factor (Lorentz, polarisation, absorption of the geometry and
// the user correction curve) and the sample factors (preferred orientation,
// overall temperature factor, surface roughness, time-of-flight absorption
// and extinction) with their derivatives.
//
// Formulas: Lorentz-polarisation factors of the geometries after
// International Tables C, 6.2; cylinder absorption of A. W. Hewat, Acta
// Cryst. A35, 248 (1979) and of N. N. Lobanov and L. Alte da Veiga, 6th
// European Powder Diffraction Conference (1998); March-Dollase: W. A. Dollase,
// J. Appl. Cryst. 19, 267 (1986); surface roughness: W. Pitschke, H. Hermann
// and N. Mattern, Powder Diffr. 8, 74 (1993); extinction: T. M. Sabine, Aust.
// J. Phys. 38, 507 (1985).
#include <array>
#include <cmath>

#include "math/KRSL_Math_General.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "peaks/QM_Tof_Absorption.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace mg = krsl_math_general;

namespace {

// Gates the parts that depend on the radiation: the low-angle illumination loss and the layer
// absorption in lpabs, and the surface roughness in corrections. For other job types those factors
// stay at 1.
bool xrays(int p) { return qp::jobtyp(p) == 0 || qp::jobtyp(p) == 2; }

// Cylinder absorption by the Lobanov-Alte da Veiga formula, S = sin^2(theta).
// Above muR = 3 the asymptotic form; its last constant is 0.0004259 (as in
// the time-of-flight coefficients of tof_absorption, in percent there): with
// ten times that value the floor U4 turns negative at low angles.
float lobanov_absorption(float mu, float s2) {
    // s2 is sin^2(theta) and must not be negative. The formula takes odd powers of sin(theta), so
    // the root is formed once here.
    const float rs = std::sqrt(s2);
    if (mu <= 3.0f) {
        // The two constants near 26 almost cancel: at s2 = 0 the coefficient is -26.0456 +
        // 25.99978 = -0.04582. In single precision their last digits carry the result, so neither
        // can be shortened.
        const float t1 = 0.109561f * rs - 26.0456f + (25.99978f - 0.01911f * std::sqrt(rs)) * std::exp(-0.024514f * s2);
        const float t2 = -0.02489f - 0.39499f * s2 + 1.219077f * s2 * rs - 1.31268f * s2 * s2 +
                         0.871081f * s2 * s2 * rs - 0.2327f * s2 * s2 * s2;
        const float t3 = 0.003045f + 0.018167f * s2 - 0.03305f * s2 * s2;
        return std::exp(-mu * (1.697653f + mu * (t1 + mu * (t2 + mu * t3))));
    }
    // u1 is the value of the asymptotic form at mu = 3, where the power term is exactly 1. As mu
    // grows that term dies away and the result falls from u1 towards the floor u4, at a rate set
    // by u2 and u3.
    const float u1 = 0.01433902f + 0.11075504f * s2 - 0.0877629f * s2 * s2 + 0.1002088f * s2 * s2 * s2 -
                     0.0336778f * s2 * s2 * s2 * s2;
    const float u2 = (0.013869f - 0.01249f * s2) * std::exp(3.27094f * s2) +
                     (0.337894f + 13.77317f * s2) / std::pow(1.0f + 11.53544f * s2, 1.555039f);
    const float u3 = 1.933433f / std::pow(1.0f + 23.12967f * s2, 1.686715f) - 0.13576f * rs + 1.163198f;
    const float u4 = 0.00044365f - 0.0004259f / std::pow(1.0f + 0.41051f * s2, 148.4202f);
    return u4 + (u1 - u4) / std::pow(1.0f + u2 * (mu - 3.0f), u3);
}

// ---- preferred orientation ---------------------------------------------------------------

constexpr int max_axes = 5;
// Size of the fixed arrays of equivalents. The function equivalents clips its count to this, so
// the indexing stays in bounds whatever the group.
constexpr int max_equivalents = 192;

// The scalar product of two index vectors in the reciprocal metric al.
float metric_product(const float a[3], const float b[3], ktr::cmat_view<float> al) {
    // The off-diagonal elements of al already hold the factor 2 of the quadratic form (D hk, not 2
    // D' hk), so each is halved and shared between the two cross products. With a = b = (1, 1, 0)
    // the term is 0.5 D (1 + 1) = D, as in 1/d^2.
    return al(1, 1) * a[0] * b[0] + al(2, 2) * a[1] * b[1] + al(3, 3) * a[2] * b[2] +
           0.5f * al(1, 2) * (a[0] * b[1] + a[1] * b[0]) + 0.5f * al(1, 3) * (a[0] * b[2] + a[2] * b[0]) +
           0.5f * al(2, 3) * (a[1] * b[2] + a[2] * b[1]);
}

// Squared cosine of the angle between g and axis j of phase n.
float cos2_axis(const float g[3], int j, int n, int p, float q, ktr::cmat_view<float> al) {
    // Each axis takes four consecutive slots of pref: three components, then the squared length
    // that the division below uses. Axis 1 is in slots 1 to 4, axis 2 in slots 5 to 8. The fourth
    // slot must be kept in step with the components and the cell.
    const float u[3] = {qp::pref(n, 4 * j - 3, p), qp::pref(n, 4 * j - 2, p), qp::pref(n, 4 * j - 1, p)};
    const float gu = metric_product(g, u, al);
    const float len = qp::pref(n, 4 * j, p) * q;
    // A zero axis or q = 0 gives 0, as if the axis were perpendicular to the reflection, instead
    // of a division by zero.
    return len != 0.0f ? gu * gu / len : 0.0f;
}

// The March-Dollase bracket, y being the squared cosine; its power -3/2 is the orientation weight.
// g divides, so it must not be 0. With g = 0.8, y = 1 gives 0.64 (weight 1.95) and y = 0 gives
// 1.25 (weight 0.72); g = 1 gives 1 for every y. The absolute value absorbs a y that rounding puts
// just above 1.
float jfun(float y, float g) { return g * g * y + std::abs(1.0f - y) / g; }

// The preferred-orientation factor P and its derivatives by the model's
// parameters (G1, G2 for models 0 and 1; G_j and f_j of each axis for the
// multi-axial models, in that order).
struct orientation_type {
    // With active false, p stays 1 and no derivative is added. With active true and handled false
    // the requested model does not exist in this branch: p is still 1 but is not a result, so the
    // correction routines test the pair before using it.
    bool active = false;
    bool handled = true;
    float p = 1.0f;
    float d_g1 = 0.0f, d_g2 = 0.0f;
    std::array<float, max_axes> d_gj{};
    std::array<float, max_axes> d_fj{};
    int axes = 0;
};

// The branch decides which models exist (through unit_of), the small-cosine limit of model 0, and
// whether model 1 averages over the equivalents.
enum class branch { constant_wavelength, time_of_flight, energy };
// The pattern unit (ixunit) of a branch.
int unit_of(branch b) { return b == branch::time_of_flight ? 1 : (b == branch::energy ? 2 : 0); }

// The equivalents g_k = h R_k of the first m operators of the phase's group.
int equivalents(int n, const vec3_sp& h, std::array<std::array<float, 3>, max_equivalents>& g) {
    // Unless sym_fix is set, the operator count is multiplied by centred so that the
    // inversion-related operators are included; a centred of 0 is counted like 2. With numops = 8,
    // centred 1 gives 8 while 2 or 0 gives 16.
    const auto& grp = qp::spgr(n);
    int m = grp.numops;
    if (!qp::sym_fix(n)) {
        m = grp.numops * grp.centred;
        if (m == 0) m = 2 * grp.numops;
    }
    // The product may exceed the operators the group really holds, so it is cut to multiplicity
    // before operators(k) is read.
    if (m > grp.multiplicity && grp.multiplicity > 0) m = grp.multiplicity;
    if (m > max_equivalents) m = max_equivalents;
    // Without any operator the reflection stands for itself, so the count returned is at least 1
    // and the averages can divide by it.
    if (m < 1) {
        g[0] = {h(1), h(2), h(3)};
        return 1;
    }
    // The indices multiply the rotation from the left, as a row vector, which is how
    // reciprocal-space indices transform. Translations do not matter here.
    for (int k = 1; k <= m; ++k) {
        const auto& r = grp.operators(k).rot;
        for (int c = 1; c <= 3; ++c)
            g[k - 1][c - 1] = h(1) * static_cast<float>(r(1, c)) + h(2) * static_cast<float>(r(2, c)) +
                              h(3) * static_cast<float>(r(3, c));
    }
    return m;
}

orientation_type orientation(int p, int n, float q, const vec3_sp& h, ktr::cmat_view<float> al, float v, branch b) {
    orientation_type o;
    const float g1 = qp::par(n, 12, p), g2 = qp::par(n, 13, p);
    const int nor = qp::nori(p);
    // Slots 12 and 13 of par and lpar decide activity for every model, including the multi-axial
    // ones, whose own parameters are in slots 85 and up.
    o.active = orientation_acts(unit_of(b), nor, g1, g2, qp::lpar(n, 12, p) != 0, qp::lpar(n, 13, p) != 0);
    if (!o.active) return o;
    const float hv[3] = {h(1), h(2), h(3)};
    if (nor == 0) {
        const float c2 = cos2_axis(hv, 1, n, p, q, al);
        const float small = b == branch::energy ? 1.0e-7f : 1.0e-8f;
        // The squared angle in radians for a reflection perpendicular to the axis, (pi/2)^2. It is
        // kept when the squared cosine is too small to divide by.
        float a2 = 2.4674013f;
        if (std::abs(c2) >= small) {
            const float a = std::atan(std::sqrt(std::abs((1.0f - c2) / c2)));
            a2 = a * a;
        }
        // Model 0 is P = G2 + (1 - G2) exp(G1 a^2), a being the angle to the axis in radians. G1 =
        // 0 gives P = 1 whatever G2 is. The derivatives by G1 and G2 below reuse the same
        // exponential.
        const float e = std::exp(g1 * a2);
        o.p = g2 + (1.0f - g2) * e;
        o.d_g1 = a2 * (1.0f - g2) * e;
        o.d_g2 = 1.0f - e;
        return o;
    }
    if (nor == 1) {
        std::array<std::array<float, 3>, max_equivalents> g{};
        int m = 1;
        // The energy branch takes the reflection alone. The others average over the equivalents,
        // because symmetry-related planes overlap in a powder line but make different angles with
        // the axis.
        if (b == branch::energy)
            g[0] = {hv[0], hv[1], hv[2]};
        else
            m = equivalents(n, h, g);
        float sum = 0.0f, dsum = 0.0f;
        for (int k = 0; k < m; ++k) {
            const float c2 = cos2_axis(g[k].data(), 1, n, p, q, al);
            const float jv = jfun(c2, g1);
            sum += std::pow(jv, -1.5f);
            // The inner derivative of jfun by G, 2 G y - (1 - y)/G^2, times J^(-5/2). The factor
            // -3/2 is common to all terms and is applied once after the sum.
            dsum += std::pow(jv, -2.5f) * (2.0f * g1 * c2 - std::abs(1.0f - c2) / (g1 * g1));
        }
        const float p0 = sum / static_cast<float>(m);
        o.p = g2 + (1.0f - g2) * p0;
        o.d_g1 = (1.0f - g2) * (-1.5f) * dsum / static_cast<float>(m);
        o.d_g2 = 1.0f - p0;
        return o;
    }
    if (nor >= 2 && orientation_function_exists(unit_of(b), nor)) {
        std::array<std::array<float, 3>, max_equivalents> g{};
        const int m = equivalents(n, h, g);
        int ax = qp::naxes(n, p);
        // Keeps the axis count within the fixed arrays f, pj and dj, and makes at least one axis
        // so that the last fraction always exists.
        ax = ax < 1 ? 1 : (ax > max_axes ? max_axes : ax);
        o.axes = ax;
        // At least one azimuth step, since the step count divides below. Model 2 has no azimuth
        // average and ignores it.
        const int steps = nor == 3 ? std::max(1, static_cast<int>(qp::norstp(n, p))) : 1;
        std::array<float, max_axes> f{}, pj{}, dj{};
        // Only the fractions of the first ax - 1 axes are read as parameters; the last axis takes
        // what remains, so the fractions add up to 1. With three axes and f1 = 0.5, f2 = 0.3 the
        // last gets 0.2.
        float rest = 1.0f;
        for (int j = 1; j < ax; ++j) {
            f[j - 1] = qp::par(n, 86 + 2 * (j - 1), p);
            rest -= f[j - 1];
        }
        f[ax - 1] = rest;
        const float v2 = v * v;
        for (int j = 1; j <= ax; ++j) {
            const float gj = qp::par(n, 85 + 2 * (j - 1), p);
            float sum = 0.0f, dsum = 0.0f;
            for (int k = 0; k < m; ++k) {
                const float c2 = cos2_axis(g[k].data(), j, n, p, q, al);
                if (nor == 2) {
                    const float jv = jfun(c2, gj);
                    sum += std::pow(jv, -1.5f);
                    dsum += std::pow(jv, -2.5f) * (2.0f * gj * c2 - std::abs(1.0f - c2) / (gj * gj));
                } else {
                    float s1 = 0.0f, s2 = 0.0f;
                    // Averages the weight and its derivative over equally spaced azimuths of a
                    // full turn. The cost is steps times equivalents times axes for each
                    // reflection, so a large norstp is felt directly.
                    for (int iq = 1; iq <= steps; ++iq) {
                        const float phi = static_cast<float>(iq) * 6.2831853f / static_cast<float>(steps);
                        const float sp = std::sin(phi);
                        const float y = c2 * v2 + std::abs(1.0f - c2) * std::abs(1.0f - v2) * sp * sp;
                        const float jv = jfun(y, gj);
                        s1 += std::pow(jv, -1.5f);
                        s2 += std::pow(jv, -2.5f) * (2.0f * gj * y - std::abs(1.0f - y) / (gj * gj));
                    }
                    sum += s1 / static_cast<float>(steps);
                    dsum += s2 / static_cast<float>(steps);
                }
            }
            // Both averages run over the equivalents. The derivative by G_j also carries the
            // fraction f_j, because P is the fraction-weighted sum of the axis factors.
            pj[j - 1] = sum / static_cast<float>(m);
            dj[j - 1] = f[j - 1] * (-1.5f) * dsum / static_cast<float>(m);
        }
        o.p = 0.0f;
        for (int j = 0; j < ax; ++j) o.p += f[j] * pj[j];
        for (int j = 0; j < ax; ++j) {
            o.d_gj[j] = dj[j];
            // Raising f_j lowers the last fraction by the same amount, hence the difference from
            // the last axis factor. For the last axis itself it is 0, so a code on its fraction
            // slot adds nothing.
            o.d_fj[j] = pj[j] - pj[ax - 1];
        }
        return o;
    }
    // Reached by a model number the branch does not have. The result is only marked here; the
    // caller chooses the message and stops the run.
    o.handled = false;
    return o;
}

// Adds the derivatives of the preferred-orientation parameters: (dP/dpar) I/P.
void orientation_derivatives(int p, int n, const orientation_type& o, float intensity) {
    // intensity must already include P: dividing by o.p turns dP/dpar into a logarithmic slope,
    // and the product is the derivative of the corrected intensity. This therefore runs after
    // scale_derivatives, or the new terms would be scaled a second time.
    if (!o.active) return;
    if (!o.handled) {
        qi::stop_cond(" P.Orient. Model not available ", 1);
        return;
    }
    auto add = [&](int slot, float dp) {
        // lpar gives the index of the refined parameter in deriv, 0 when it is not refined. The
        // sum is accumulated, so several slots can share one refined parameter.
        const int k = qp::lpar(n, slot, p);
        if (k != 0 && o.p != 0.0f) qp::deriv(k) += dp * intensity / o.p;
    };
    // axes is 0 only for models 0 and 1, which use slots 12 and 13. The multi-axial models
    // interleave G and fraction: axis 1 in slots 85 and 86, axis 2 in 87 and 88.
    if (o.axes == 0) {
        add(12, o.d_g1);
        add(13, o.d_g2);
    } else {
        for (int j = 1; j <= o.axes; ++j) {
            add(85 + 2 * (j - 1), o.d_gj[j - 1]);
            add(86 + 2 * (j - 1), o.d_fj[j - 1]);
        }
    }
}

// Product rule, first part: the slopes collected for the uncorrected intensity take the factor c.
// It covers all maxs entries, so the terms of the correction's own parameters may only be added
// afterwards.
void scale_derivatives(float c) {
    for (int k = 1; k <= qp::maxs; ++k) qp::deriv(k) *= c;
}
void add_derivative(int k, float value) {
    if (k != 0) qp::deriv(k) += value;
}

} // namespace

bool orientation_acts(int unit, int nor, float pref1, float pref2, bool pref1_refined, bool pref2_refined) {
    // In energy a model number above 1 does not switch the factor on by itself; a non-zero or
    // refined parameter is needed there.
    return pref1_refined || std::abs(pref1) >= 1.0e-7f || std::abs(pref2) >= 1.0e-7f || pref2_refined ||
           (unit != 2 && nor > 1);
}

bool orientation_function_exists(int unit, int nor) {
    if (nor == 0 || nor == 1) return true;
    if (nor == 2) return unit != 2;
    if (nor == 3) return unit != 1 && unit != 2;
    return false;
}

// ---- the correction curve and the geometric factor -----------------------------------------

float correction_curve(int p, float x) {
    const int np = qp::npcorr(p);
    if (qp::icorr(p) == 1) {
        // One point cannot be interpolated and acts as a constant; an empty table is no
        // correction.
        if (np < 2) return np == 1 ? qp::corrv(1, p) : 1.0f;
        // The last point and beyond: the last value (the table gives nothing past it).
        if (x >= qp::corrp(np, p)) return qp::corrv(np, p);
        // The index is clamped to 1..np - 1 so that point j + 1 exists, which also makes an x
        // below the table use the first interval. With points (10, 1.0) and (20, 1.2), x = 15
        // gives 1.1, x = 5 gives 0.9 and x = 25 has already returned 1.2.
        int j = mg::locate_r(ktr::cmat_view<float>(qp::corrp).col(p), np, x);
        if (j < 1) j = 1;
        if (j >= np) j = np - 1;
        const float dx = qp::corrp(j + 1, p) - qp::corrp(j, p);
        // Two points at the same abscissa would divide by zero; the value of the first is taken.
        if (dx == 0.0f) return qp::corrv(j, p);
        return qp::corrv(j, p) + (x - qp::corrp(j, p)) / dx * (qp::corrv(j + 1, p) - qp::corrv(j, p));
    }
    // itycorr is 1 for every pattern by default: a polynomial without
    // coefficients (no correction given) is no correction, not a factor 0
    // that would wipe out every reflection of the pattern.
    if (qp::itycorr(p) == 1 && np > 0) {
        float k = 0.0f, power = 1.0f;
        for (int m = 1; m <= np; ++m) {
            k += qp::corrv(m, p) * power;
            power *= x;
        }
        return k;
    }
    return 1.0f;
}

void corr_int(int p, float x, float& a) {
    if (qp::icorr(p) == 1) {
        a = correction_curve(p, x);
        return;
    }
    float k = 0.0f, power = 1.0f;
    for (int m = 1; m <= qp::npcorr(p); ++m) {
        k += qp::corrv(m, p) * power;
        power *= x;
    }
    a = k;
}

void tof_corr(int p, float d, float x, float& a) {
    const float d2 = d * d;
    a = 0.5f * qp::glb(9, p) * d2 * d2 * correction_curve(p, x);
}

void lpabs(int n, int p, float r, float s, float c, float x, float& a, int w) {
    // Time of flight and energy return here, so the arguments s, c and w are read only at constant
    // wavelength, where s and c must not be 0 because the Lorentz factor divides by them.
    if (qp::ixunit(p) == 1) {
        tof_corr(p, r, x, a);
        return;
    }
    if (qp::ixunit(p) == 2) {
        a = r * r;
        return;
    }
    const int geom = qp::ilor(p);
    float absorb = 1.0f;
    float illum = 1.0f;
    if (qp::sent0(p) > 0.0f && (geom == 0 || geom == 3 || geom == -1) && xrays(p)) {
        // Below the angle at which the beam just covers the sample, the intensity falls in
        // proportion to sin(theta). With sent0 = 10 degrees, s0 = sin(5) = 0.0872, and a
        // reflection at s = 0.0436 keeps half.
        const float s0 = mg::sind_sp(qp::sent0(p) * 0.5f);
        if (s <= s0 && s0 != 0.0f) illum = s / s0;
    }
    float dfac = 1.0f;
    const float alpha = qp::alpsd(p);
    // Fixed incidence angle alpha: the factor is 2 when alpha equals theta (alpha = 10, x = 20)
    // and changes with x otherwise. x must differ from alpha, which would make the sine in the
    // divisor 0.
    if (geom == 1) dfac = 1.0f + mg::sind_sp(alpha) / mg::sind_sp(x - alpha);
    const float mu = qp::tmv(w, p);
    if (geom == 5 || geom == 6) {
        if (xrays(p)) {
            float t = 1.0f;
            // Phases act as stacked layers in the order of their numbers: the beam crosses phases
            // 1 to n - 1 on the way in and out (hence 2/s) before it reaches phase n. Renumbering
            // the phases changes this factor.
            for (int j = 1; j < n; ++j) t *= std::exp(-2.0f * qp::rmua(j, p) / s);
            const float rm = qp::rmua(n, p);
            // The layer's own absorption integrated over its thickness. A negligible rmua skips
            // the division and leaves only the attenuation by the layers above.
            absorb = rm > 0.00001f ? t * (1.0f - std::exp(-2.0f * rm / s)) / (2.0f * rm) : t;
        }
    } else if (mu >= 0.000001f) {
        if (geom == 0 || geom == 3 || geom == -2) {
            const float s2 = s * s;
            if (qp::iabscor(p) == 2)
                absorb = std::exp(-(1.7133f - 0.0368f * s2) * mu + (0.0927f + 0.375f * s2) * mu * mu);
            else if (qp::iabscor(p) == 4)
                absorb = lobanov_absorption(mu, s2);
        } else if (geom == 2) {
            absorb = std::exp(-mu / c) / c;
        } else if (geom == 4) {
            const float sa = mg::sind_sp(alpha), sxa = mg::sind_sp(x + alpha);
            absorb = (std::exp(-mu / sxa) - std::exp(-mu / sa)) / (1.0f - sa / sxa);
        }
    }
    // The Lorentz factor 1/(2 sin^2(theta) cos(theta)); geometry -1 goes without it. absorb
    // carries the whole geometric product from here on, not absorption alone.
    if (geom != -1) absorb /= 2.0f * s * s * c * dfac;
    if (qp::jobtyp(p) == 0 || (qp::jobtyp(p) == 2 && geom != -1)) {
        // cos^2(2theta) from sin(theta). For theta = 30 degrees, s = 0.5 gives (1 - 0.5)^2 = 0.25.
        const float c2 = (1.0f - 2.0f * s * s) * (1.0f - 2.0f * s * s);
        const float kk = qp::rkk(p), mm = qp::cthm(p);
        if (qp::instr(p) == 4) {
            absorb *= 1.0f - kk + kk * c2;
        } else if (geom == 0 || geom == 1 || geom == 6) {
            absorb *= illum * (1.0f + mm * c2);
        } else if (geom == 2 || geom == 4) {
            const float rm = std::sqrt(mm);
            // A mixture, weighted by kk, of two polarisation terms, one with mm and one with its
            // square root. Each is normalised to 1 at cos^2(2theta) = 1, so kk moves the shape and
            // not the low-angle level.
            absorb *= illum * (kk * (1.0f + mm * c2) / (1.0f + mm) + (1.0f - kk) * (1.0f + rm * c2) / (1.0f + rm));
        } else if (geom == 3 || geom == -2) {
            absorb *= 1.0f - kk + kk * c2;
        }
    }
    if (geom == 6) {
        const float beta = qp::sent0(p) * 0.5f;
        const float theta = x * 0.5f;
        const float t = mg::tand_sp(beta);
        // Needs sent0 non-zero and theta different from beta: otherwise a sine or the difference
        // of squares in the divisors vanishes.
        absorb *= (2.0f * s * t / (s * s - t * t * c * c)) /
                  ((1.0f / mg::sind_sp(theta + beta) + 1.0f / mg::sind_sp(theta - beta)) * mg::sind_sp(beta));
    }
    a = correction_curve(p, x) * absorb;
}

// ---- the sample factors -------------------------------------------------------------------------

void corrections(int p, int w, int i, int n, float q, float s2, const vec3_sp& h, ktr::cmat_view<float> al, float v,
                 float& b, int flag) {
    const orientation_type o = orientation(p, n, q, h, al, v, branch::constant_wavelength);
    if (o.active && !o.handled) {
        qi::stop_cond(" Illegal value of NOR  ", 1);
        return;
    }
    const int geom = qp::ilor(p);
    float sr = 1.0f, qr = 0.0f;
    const bool rough = (qp::iglmore(p) == 1 || qp::iglmore(p) == 3) &&
                       (geom == 0 || geom == 3 || geom == -1 || geom == -2) && xrays(p);
    // v = sin(theta): q = tau / sin(theta) (Pitschke, Hermann and Mattern).
    if (rough && v != 0.0f) {
        // Roughness factor 1 - g10 - g11 qr (1 - qr). With g10 = 0, g11 = 0.1, g12 = 0.05 and v =
        // 0.5, qr is 0.1 and sr is 0.991. The derivatives at the end of the routine reuse qr and
        // sr.
        qr = qp::glb(12, p) / v;
        sr = 1.0f - qp::glb(10, p) - qp::glb(11, p) * qr * (1.0f - qr);
    }
    const float bov = qp::par(n, 2, p);
    const float ratio = qp::ratio(w, p);
    qp::corr(i, p) = std::exp(-2.0f * bov * s2) * o.p * sr * ratio;
    b *= qp::corr(i, p);
    // corr and b are set before this return, so a calculation without refinement still gets the
    // corrected intensity.
    if (qp::maxs == 0 || flag == 0) return;
    // Taken after the multiplication: every factor enters as a product, so each derivative below
    // is this corrected intensity times the logarithmic slope of its factor.
    const float in = b;
    scale_derivatives(qp::corr(i, p));
    if (qp::lglb(13, p) != 0 && ratio != 0.0f) add_derivative(qp::lglb(13, p), in / ratio);
    add_derivative(qp::lpar(n, 2, p), -2.0f * s2 * in);
    orientation_derivatives(p, n, o, in);
    if (rough && sr != 0.0f) {
        add_derivative(qp::lglb(10, p), -in / sr);
        add_derivative(qp::lglb(11, p), -qr * (1.0f - qr) * in / sr);
        add_derivative(qp::lglb(12, p), -(qp::glb(11, p) / v) * (1.0f - 2.0f * qr) * in / sr);
    }
}

void correctof(int p, int i, int n, float q, float s2, const vec3_sp& h, ktr::cmat_view<float> al, float& b,
               int flag, tof_correction_slopes* slopes) {
    // The angle argument is 0 because only model 3 reads it, and that model does not exist for
    // time of flight.
    const orientation_type o = orientation(p, n, q, h, al, 0.0f, branch::time_of_flight);
    if (o.active && !o.handled) {
        qi::stop_cond(qp::nori(p) == 3 ? " Illegal value of NOR for TOF " : " illegal value of nori  ", 1);
        return;
    }
    // The wavelength of the reflection, 2 sin(theta) d: glb(9) is 2 sin(theta) of the bank and
    // column 4 of refs is d.
    const float lw = qp::refs(i, 4, p) * qp::glb(9, p);
    const float a1 = qp::par(n, 41, p), a2 = qp::par(n, 42, p);
    // da and db are the derivatives of ln(ab) by the two absorption parameters, not of ab itself,
    // so they can multiply the corrected intensity directly. A model that leaves one untouched has
    // slope 0.
    float ab = 1.0f, da = 0.0f, db = 0.0f;
    switch (qp::iabscor(p)) {
    case 1: {
        const float x = a1 * lw + a2;
        if (x <= 0.001f) {
            // Series of (1 - exp(-2x))/(2x), which is 0/0 at x = 0. The closed form in the other
            // branch gives, for x = 0.5, ab = 0.632 and db = (0.368/0.632 - 1)/0.5 = -0.836.
            ab = 1.0f - x + (2.0f / 3.0f) * x * x;
            db = (4.0f * x / 3.0f - 1.0f) / ab;
            da = lw * db;
        } else {
            // 1 - exp(-2x) through expm1: no cancellation for x just above the series.
            const float e = std::exp(-2.0f * x);
            ab = -std::expm1(-2.0f * x) / (2.0f * x);
            db = (e / ab - 1.0f) / x;
            da = lw * db;
        }
        break;
    }
    case 2: {
        const float y = a1 * lw;
        ab = std::exp(-(tof_absorption::t1 + tof_absorption::t2 * y) * y);
        da = -lw * (tof_absorption::t1 + 2.0f * tof_absorption::t2 * y);
        break;
    }
    case 3:
        ab = std::exp(-a1 * lw);
        da = -lw;
        break;
    case 4: {
        const float y = a1 * lw;
        if (y < 3.0f) {
            ab = std::exp(-y * (tof_absorption::k0 + y * (tof_absorption::k1 + y * (tof_absorption::k2 + y * tof_absorption::k3))));
            da = -lw * (tof_absorption::k0 + y * (2.0f * tof_absorption::k1 + y * (3.0f * tof_absorption::k2 + 4.0f * tof_absorption::k3 * y)));
        } else {
            // From y = 3 on, the asymptotic form; its constants are in percent, hence the 100. ab
            // divides da to make the slope logarithmic.
            const float z = 1.0f + tof_absorption::k5 * (y - 3.0f);
            ab = (tof_absorption::k7 + (tof_absorption::k4 - tof_absorption::k7) / std::pow(z, tof_absorption::k6)) / 100.0f;
            da = -lw * tof_absorption::k5 * tof_absorption::k6 * (tof_absorption::k4 - tof_absorption::k7) / (100.0f * std::pow(z, tof_absorption::k6 + 1.0f) * ab);
        }
        // The second parameter acts as a floor here: once it exceeds the model, the factor no
        // longer depends on the first one.
        if (a2 > ab) {
            ab = a2;
            da = 0.0f;
        }
        break;
    }
    default:
        break;
    }
    // Every absorption model is a function of a1 lambda: d ln(ab) / d lambda = da a1 / lambda.
    const float dab_dlw = lw != 0.0f ? da * a1 / lw : 0.0f;
    float e = 1.0f, de = 0.0f, de_dlw = 0.0f, de_dsin2 = 0.0f;
    const float ext = qp::par(n, 17, p);
    // A zero or negative extinction parameter leaves e = 1 with zero slopes.
    if (ext > 0.0f) {
        const float sb = 0.5f * qp::glb(9, p);
        const float sin2b = sb * sb;
        const float vol = qp::cellp(n).cell_vol;
        const float lv = vol != 0.0f ? lw / vol : 0.0f;
        const float x = ext * qp::ff(i, p) * lv * lv;
        const float eb = 1.0f / std::sqrt(1.0f + x);
        float el, del;
        if (x < 1.0f) {
            // For x < 1 a power series, otherwise the asymptotic expansion; del is the derivative
            // of the same branch and must be changed together with it.
            el = 1.0f - x / 2.0f + x * x / 4.0f - 5.0f * x * x * x / 48.0f;
            del = -0.5f + x / 2.0f - 5.0f * x * x / 16.0f;
        } else {
            const float r = std::sqrt(2.0f / (3.14159265f * x));
            const float poly = 1.0f - 1.0f / (8.0f * x) - 3.0f / (128.0f * x * x) - 15.0f / (1024.0f * x * x * x);
            el = r * poly;
            const float dpoly = 1.0f / (8.0f * x * x) + 6.0f / (128.0f * x * x * x) + 45.0f / (1024.0f * x * x * x * x);
            del = r * dpoly - 0.5f * el / x;
        }
        // The two limits are mixed by the bank angle, cos^2(theta) el + sin^2(theta) eb. For x =
        // 0.5 and glb(9) = 1, el = 0.7995, eb = 0.8165 and sin2b = 0.25 give e = 0.8037.
        e = el + (eb - el) * sin2b;
        const float deb = -0.5f * eb * eb * eb;
        de = e != 0.0f ? qp::ff(i, p) * lv * lv * ((1.0f - sin2b) * del + sin2b * deb) / e : 0.0f;
        // x goes with lambda^2; the mixing with sin^2(theta) of the bank.
        if (e != 0.0f && lw != 0.0f) {
            de_dlw = 2.0f * x * ((1.0f - sin2b) * del + sin2b * deb) / (e * lw);
            de_dsin2 = (eb - el) / e;
        }
    }
    const float bov = qp::par(n, 2, p);
    qp::corr(i, p) = ab * o.p * std::exp(-2.0f * bov * s2) * e;
    b *= qp::corr(i, p);
    // Filled before the early return, so a caller gets the slopes even when no derivatives are
    // requested. The bank value acts through the wavelength and through sin^2(theta) = bank^2/4,
    // whose slope is bank/2.
    if (slopes != nullptr) {
        const float bank = qp::glb(9, p), dsp = qp::refs(i, 4, p);
        const float dlw = dab_dlw + de_dlw; // d ln(corr) / d lambda
        slopes->bank = dlw * dsp + de_dsin2 * 0.5f * bank;
        slopes->dsp = dlw * bank;
        // With s2 = q/4, exp(-2 B s2) is exp(-B q/2), which gives the slope -B/2.
        slopes->q = -0.5f * bov;
    }
    if (qp::maxs == 0 || flag == 0) return;
    const float in = b;
    scale_derivatives(qp::corr(i, p));
    add_derivative(qp::lpar(n, 2, p), -2.0f * s2 * in);
    orientation_derivatives(p, n, o, in);
    add_derivative(qp::lpar(n, 41, p), da * in);
    add_derivative(qp::lpar(n, 42, p), db * in);
    add_derivative(qp::lpar(n, 17, p), de * in);
}

void correct_en(int p, int i, int n, float q, float s2, const vec3_sp& h, ktr::cmat_view<float> al, float& b,
                int flag) {
    const orientation_type o = orientation(p, n, q, h, al, 0.0f, branch::energy);
    if (o.active && !o.handled) {
        qi::stop_cond(qp::nori(p) == 2 ? " P.Orient. Model not available " : " Illegal value of NORI  ", 1);
        return;
    }
    const float bov = qp::par(n, 2, p);
    // In energy the sample factor holds only the overall temperature factor and the preferred
    // orientation. The sequence is that of the other two routines: correct b, scale the old
    // derivatives, then add the new ones.
    qp::corr(i, p) = std::exp(-2.0f * bov * s2) * o.p;
    b *= qp::corr(i, p);
    if (qp::maxs == 0 || flag == 0) return;
    const float in = b;
    scale_derivatives(qp::corr(i, p));
    add_derivative(qp::lpar(n, 2, p), -2.0f * s2 * in);
    orientation_derivatives(p, n, o, in);
}

} // namespace reflections_mod
