// qm_micro_structure: strain broadening.
#include <array>
#include <cmath>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Micro_Structure.h"

namespace qm_micro_structure {

namespace qp = quelmark_params;

namespace {

// Computes the strain term of one reflection and, on request, its derivatives by the parameters.
// strain clears the outputs, then chooses a model by istr and ismo; the models build their terms
// from h and the parameters and write value and derivatives directly. Most forms are of fourth
// degree in h and are divided by q squared, so the result depends on the direction of h and not on
// its length. A model that leaves early relies on the zeros strain has already written. The global
// model data are only read here.
constexpr float deg = 0.017453292f;       // degrees to radians
constexpr float half_deg = 0.0087266463f; // half an angle in degrees, to radians

// The strain parameters Strain1 .. Strain15 of the phase in the pattern.
struct strain_parameters {
    // Element 0 is unused and stays 0, so that an index equals the parameter number.
    std::array<float, 16> s{}; // s[1] .. s[15]
    // Parameter j lies in slot 17 + j of par, so the copy covers slots 18 to 32.
    strain_parameters(int phase, int pattern) {
        for (int j = 1; j <= 15; ++j) s[static_cast<std::size_t>(j)] = qp::par(phase, 17 + j, pattern);
    }
    float operator[](int j) const { return s[static_cast<std::size_t>(j)]; }
};

// Does nothing without a derivative vector, so the models can call it without a test of their own.
void put(deriv_vector* d, int j, float v) {
    if (d) (*d)(j) = v;
}

// value = M (S1 factor)^2, derivative 2 M S1 factor^2.
void one_parameter(float m, float s1, float factor, float& value, deriv_vector* d) {
    // With m = 1, s1 = 3 and factor = 2 the value is 36 and the derivative 24. The sign of s1 does
    // not change the value, and at s1 = 0 the derivative is 0 as well.
    const float t = s1 * factor;
    value = m * t * t;
    put(d, 1, 2.0f * m * s1 * factor * factor);
}

// The special models 1 to 11 (istr 0).
void special_model(int model, int pattern, int phase, const vec3_sp& hv, float q, metric_view g, float m,
                   float& value, deriv_vector* d) {
    const strain_parameters p(phase, pattern);
    const float h = hv(1), k = hv(2), l = hv(3);
    const float a = qp::savec(phase, 1, pattern), b = qp::savec(phase, 2, pattern), c = qp::savec(phase, 3, pattern);
    const float gamma = qp::savec(phase, 6, pattern);
    const float q2 = q * q;
    switch (model) {
    case 1: // orthorhombic strain in a tetragonal lattice
        // For h00 of a tetragonal cell q = h^2/a^2, so the factor is 2; for hh0 it is 0 and the
        // reflection stays unbroadened.
        one_parameter(m, p[1], 2.0f * std::fabs(h * h - k * k) / (a * a * q), value, d);
        break;
    case 2: // strain along a
        one_parameter(m, p[1], 2.0f * h * h / (a * a * q), value, d);
        break;
    case 3: { // strain along [110] of a P112/m lattice
        // gamma is in degrees, and half_deg halves and converts it in one step. With a = b, hh0
        // has u^2 = 4q, so the factor below becomes 2.
        const float u = std::fabs(h + k) / (a * std::cos(gamma * half_deg));
        one_parameter(m, p[1], u * u / (2.0f * q), value, d);
        break;
    }
    case 4: { // strain along [1,1,0] and [1,-1,0] of a P112/m lattice
        const float u = std::fabs(h + k) / (a * std::cos(gamma * half_deg));
        const float v = std::fabs(h - k) / (b * std::sin(gamma * half_deg));
        const float u4 = u * u * u * u, v4 = v * v * v * v;
        // The two directions add without a cross term. With a = b, hh0 has u^2 = 4q and v = 0,
        // which leaves 4 m p[1]^2, the same as model 3.
        value = m * (p[1] * p[1] * u4 + p[2] * p[2] * v4) / (4.0f * q2);
        put(d, 1, 2.0f * m * p[1] * u4 / (4.0f * q2));
        put(d, 2, 2.0f * m * p[2] * v4 / (4.0f * q2));
        break;
    }
    case 5: { // strain along a and/or b, orthorhombic
        const float gp = h / a, fp = k / b;
        const float g2 = gp * gp, f2 = fp * fp;
        // p[3] acts as the correlation of the two strains: 1 turns the bracket into (p[1] g2 +
        // p[2] f2)^2 and -1 into the squared difference. Within -1 to 1 the bracket cannot fall
        // below 0.
        value = 4.0f * m * (p[1] * p[1] * g2 * g2 + p[2] * p[2] * f2 * f2 + 2.0f * p[3] * p[1] * p[2] * g2 * f2) / q2;
        put(d, 1, 4.0f * m * (2.0f * p[1] * g2 + 2.0f * p[2] * p[3] * f2) * g2 / q2);
        put(d, 2, 4.0f * m * (2.0f * p[2] * f2 + 2.0f * p[1] * p[3] * g2) * f2 / q2);
        put(d, 3, 4.0f * m * 2.0f * p[1] * p[2] * g2 * f2 / q2);
        break;
    }
    case 6: { // strain along a, b and c with corr(a,b) = corr(a,c) = -1, corr(b,c) = 0
        const float gp = h / a, fp = k / b, lp = l / c;
        const float g2 = gp * gp, f2 = fp * fp, l2 = lp * lp;
        // The correlations are fixed by the signs, so there is no f2 l2 term. For l = 0 this is
        // model 5 with p[3] = -1.
        value = 4.0f * m *
                (p[1] * p[1] * g2 * g2 + p[2] * p[2] * f2 * f2 + p[3] * p[3] * l2 * l2 - 2.0f * p[1] * p[2] * g2 * f2 -
                 2.0f * p[1] * p[3] * g2 * l2) /
                q2;
        put(d, 1, 4.0f * m * (2.0f * p[1] * g2 * g2 - 2.0f * p[2] * g2 * f2 - 2.0f * p[3] * g2 * l2) / q2);
        put(d, 2, 4.0f * m * (2.0f * p[2] * f2 * f2 - 2.0f * p[1] * g2 * f2) / q2);
        put(d, 3, 4.0f * m * (2.0f * p[3] * l2 * l2 - 2.0f * p[1] * g2 * l2) / q2);
        break;
    }
    case 7: { // uniaxial strain along the axis of the phase
        const float len2 = qp::pst(4, phase);
        if (len2 <= 0.0f) break; // an axis of zero length has no direction
        const vec3_sp axis{qp::pst(1, phase), qp::pst(2, phase), qp::pst(3, phase)};
        const float w = axis_product(axis, hv, g);
        // The factor is the squared cosine of the angle between h and the axis: 1 along it, 0
        // across it. This needs len2 to be the axis length squared under the same metric g.
        // Reversing the axis changes nothing, since w is squared.
        one_parameter(m, p[1], w * w / (q * len2), value, d);
        break;
    }
    case 8: { // hexagonal lattices
        // The raw indices enter without a or c, so p[1] and p[2] take up the cell lengths and are
        // not plain relative strains. For 110, m2 is 3.
        const float m2 = h * h + h * k + k * k, l2 = l * l;
        value = m * (p[1] * p[1] * m2 * m2 + p[2] * p[2] * l2 * l2 + 2.0f * p[1] * p[2] * p[3] * m2 * l2) / q2;
        put(d, 1, m * (2.0f * p[1] * m2 * m2 + 2.0f * p[2] * p[3] * m2 * l2) / q2);
        put(d, 2, m * (2.0f * p[2] * l2 * l2 + 2.0f * p[1] * p[3] * m2 * l2) / q2);
        put(d, 3, 2.0f * m * p[1] * p[2] * m2 * l2 / q2);
        break;
    }
    case 9: { // compounds of the LaNi5 type: already the width in the pattern's units
        const float s = h * h + k * k + l * l;
        const float n = s * s;
        const float t2 = l * l * l * l / n, t3 = (h * h * k * k + k * k * l * l) / n, t4 = h * h * k * k / n;
        // Neither m nor q enters, and the parameters count linearly. For 001 the value is p[1] +
        // p[2]; for 111 the weights t2, t3 and t4 are 1/9, 2/9 and 1/9.
        value = p[1] + p[2] * t2 + p[3] * t3 + p[4] * t4;
        put(d, 1, 1.0f);
        put(d, 2, t2);
        put(d, 3, t3);
        put(d, 4, t4);
        break;
    }
    case 10: { // orthogonal lattices, six terms
        const float h2 = h * h, k2 = k * k, l2 = l * l;
        // p[4], p[5] and p[6] correlate the pairs hk, hl and kl. With all three at 1 the bracket
        // is the square of p[1] h2 + p[2] k2 + p[3] l2.
        value = m *
                (p[1] * p[1] * h2 * h2 + p[2] * p[2] * k2 * k2 + p[3] * p[3] * l2 * l2 +
                 2.0f * p[1] * p[2] * p[4] * h2 * k2 + 2.0f * p[1] * p[3] * p[5] * h2 * l2 +
                 2.0f * p[2] * p[3] * p[6] * k2 * l2) /
                q2;
        put(d, 1, m * (2.0f * p[1] * h2 * h2 + 2.0f * p[2] * p[4] * h2 * k2 + 2.0f * p[3] * p[5] * h2 * l2) / q2);
        put(d, 2, m * (2.0f * p[2] * k2 * k2 + 2.0f * p[1] * p[4] * h2 * k2 + 2.0f * p[3] * p[6] * k2 * l2) / q2);
        put(d, 3, m * (2.0f * p[3] * l2 * l2 + 2.0f * p[1] * p[5] * h2 * l2 + 2.0f * p[2] * p[6] * k2 * l2) / q2);
        put(d, 4, 2.0f * m * p[1] * p[2] * h2 * k2 / q2);
        put(d, 5, 2.0f * m * p[1] * p[3] * h2 * l2 / q2);
        put(d, 6, 2.0f * m * p[2] * p[3] * k2 * l2 / q2);
        break;
    }
    case 11: { // monoclinic lattices with the two-fold axis along c, eight terms
        // hkl2 keeps the sign of h k, unlike the other products, so p[8] can broaden hkl and h-kl
        // differently.
        const float h2 = h * h, k2 = k * k, l2 = l * l, hkl2 = h * k * l2;
        value = m *
                (p[1] * p[1] * h2 * h2 + p[2] * p[2] * k2 * k2 + p[3] * p[3] * l2 * l2 + p[4] * p[4] * h2 * k2 +
                 2.0f * p[1] * p[2] * p[5] * h2 * k2 + 2.0f * p[1] * p[3] * p[6] * h2 * l2 +
                 2.0f * p[2] * p[3] * p[7] * k2 * l2 + 2.0f * p[3] * p[4] * p[8] * hkl2) /
                q2;
        put(d, 1, m * (2.0f * p[1] * h2 * h2 + 2.0f * p[2] * p[5] * h2 * k2 + 2.0f * p[3] * p[6] * h2 * l2) / q2);
        put(d, 2, m * (2.0f * p[2] * k2 * k2 + 2.0f * p[1] * p[5] * h2 * k2 + 2.0f * p[3] * p[7] * k2 * l2) / q2);
        put(d, 3,
            m * (2.0f * p[3] * l2 * l2 + 2.0f * p[1] * p[6] * h2 * l2 + 2.0f * p[2] * p[7] * k2 * l2 +
                 2.0f * p[4] * p[8] * hkl2) /
                q2);
        put(d, 4, m * (2.0f * p[4] * h2 * k2 + 2.0f * p[3] * p[8] * hkl2) / q2);
        put(d, 5, 2.0f * m * p[1] * p[2] * h2 * k2 / q2);
        put(d, 6, 2.0f * m * p[1] * p[3] * h2 * l2 / q2);
        put(d, 7, 2.0f * m * p[2] * p[3] * k2 * l2 / q2);
        put(d, 8, 2.0f * m * p[3] * p[4] * hkl2 / q2);
        break;
    }
    default:
        // An unknown model number keeps the zeros set by strain.
        break;
    }
}

// The S_HKL form (istr 1): M sum S_j term_j / Q^2.
void quartic_model(int laue, int pattern, int phase, const vec3_sp& hv, float q, float m, float& value,
                   deriv_vector* d) {
    std::array<float, 15> t{};
    const int n = quartic_terms(laue, hv, t);
    const float q2 = q * q;
    float sum = 0.0f;
    // The form is linear in the coefficients, so each derivative is complete before the sum is.
    // Coefficients are not squared and their signs count.
    for (int j = 1; j <= n; ++j) {
        const float tj = t[static_cast<std::size_t>(j - 1)];
        sum += qp::par(phase, 17 + j, pattern) * tj;
        put(d, j, m * tj / q2);
    }
    value = m * sum / q2;
}

// The harmonic series (istr 4): f = sum S_j term_j, value M f^2.
void harmonic_model(int laue, int pattern, int phase, const vec3_sp& hv, float q, float m, float& value,
                    deriv_vector* d) {
    const vec3_sp u = scattering_direction(phase, hv, q);
    std::array<float, 9> t{};
    const int n = harmonic_strain_terms(laue, u(1), u(2), u(3), t);
    float f = 0.0f;
    // The sum must be complete before the derivatives, because each one contains the whole f;
    // hence the second loop. If only the first, constant term has a coefficient, the value is m
    // S1^2 in all directions.
    for (int j = 1; j <= n; ++j) f += qp::par(phase, 17 + j, pattern) * t[static_cast<std::size_t>(j - 1)];
    value = m * f * f;
    for (int j = 1; j <= n; ++j) put(d, j, 2.0f * m * f * t[static_cast<std::size_t>(j - 1)]);
}

// The variance of 1/d^2 from the standard deviations of the cell constants
// and their correlations (the sines of the angles S5 ...), M Var / Q^2, with
// D_i the derivative of 1/d^2 by the cell constant i.
void cell_constant_model(int pattern, int phase, const vec3_sp& hv, float q, float m, float& value, deriv_vector* d) {
    const strain_parameters p(phase, pattern);
    const float h = hv(1), k = hv(2), l = hv(3);
    const float q2 = q * q;
    // The lattice type is taken from numspg and not from ismo, which can hold a number outside the
    // Laue classes when this model is reached.
    const int laue = qp::numspg(phase);
    if (laue >= 6 && laue <= 12) {
        // Trigonal and hexagonal: 1/d^2 = 4 (h^2 + hk + k^2) / (3 a^2) + l^2 / c^2.
        const float a = qp::savec(phase, 1, pattern), c = qp::savec(phase, 3, pattern);
        const float da = -8.0f * (h * h + h * k + k * k) / (3.0f * a * a * a);
        const float dc = -2.0f * l * l / (c * c * c);
        // The sine keeps the correlation within -1 to 1 whatever angle is refined: 30 degrees
        // gives 0.5, 90 gives 1.
        const float rho = std::sin(p[3] * deg);
        value = m * (p[1] * p[1] * da * da + p[2] * p[2] * dc * dc + 2.0f * rho * p[1] * p[2] * da * dc) / q2;
        put(d, 1, 2.0f * m * (p[1] * da + rho * p[2] * dc) * da / q2);
        put(d, 2, 2.0f * m * (p[2] * dc + rho * p[1] * da) * dc / q2);
        // The angle is in degrees, so the chain rule brings in the cosine and the factor deg.
        put(d, 3, 2.0f * m * p[1] * p[2] * std::cos(p[3] * deg) * da * dc * deg / q2);
        return;
    }
    // Monoclinic with the two-fold axis along b (and its special cases):
    // 1/d^2 = (h^2/a^2 + l^2/c^2 - 2 hl cos(beta)/(a c)) / sin^2(beta) + k^2/b^2.
    const float a = qp::savec(phase, 1, pattern), b = qp::savec(phase, 2, pattern), c = qp::savec(phase, 3, pattern);
    const float beta = qp::savec(phase, 5, pattern) * deg;
    const float sb = std::sin(beta), cb = std::cos(beta);
    const float bb = h * l / (a * c);
    std::array<float, 4> dq{};
    // At beta = 90 degrees the cosine is 0 and the sine 1, which leaves -2 h^2/a^3, the orthogonal
    // result.
    dq[0] = (-2.0f * h * h / (a * a * a) + 2.0f * h * l * cb / (a * a * c)) / (sb * sb);
    dq[1] = -2.0f * k * k / (b * b * b);
    dq[2] = (-2.0f * l * l / (c * c * c) + 2.0f * h * l * cb / (a * c * c)) / (sb * sb);
    // d(1/d^2)/d(beta) per degree: 2 ((k^2/b^2 - 1/d^2) cos(beta) + hl/(ac)) / sin(beta).
    dq[3] = 2.0f * ((k * k / (b * b) - q) * cb + bb) * deg / sb;
    const std::array<float, 4> s{p[1], p[2], p[3], p[4]};
    // The pairs ab, ac, a-beta, bc, b-beta, c-beta and their correlation angles S5 .. S10.
    constexpr int pair_i[6] = {0, 0, 0, 1, 1, 2}, pair_j[6] = {1, 2, 3, 2, 3, 3};
    // Filled symmetrically so that the derivative loop can walk whole rows. The diagonal stays 0;
    // the squares are summed separately.
    std::array<std::array<float, 4>, 4> rho{};
    std::array<float, 6> angle{};
    for (int n = 0; n < 6; ++n) {
        angle[static_cast<std::size_t>(n)] = p[5 + n];
        const float r = std::sin(p[5 + n] * deg);
        rho[static_cast<std::size_t>(pair_i[n])][static_cast<std::size_t>(pair_j[n])] = r;
        rho[static_cast<std::size_t>(pair_j[n])][static_cast<std::size_t>(pair_i[n])] = r;
    }
    float var = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) var += s[i] * s[i] * dq[i] * dq[i];
    for (int n = 0; n < 6; ++n) {
        const auto i = static_cast<std::size_t>(pair_i[n]), j = static_cast<std::size_t>(pair_j[n]);
        // Each pair is visited once, so the factor 2 accounts for both orders. For n = 3 the pair
        // is b and c, with angle p[8].
        var += 2.0f * rho[i][j] * s[i] * s[j] * dq[i] * dq[j];
    }
    value = m * var / q2;
    if (!d) return;
    for (std::size_t i = 0; i < 4; ++i) {
        // t gathers s_i D_i plus the correlated share of the other constants; times 2 m D_i / q2
        // it is the derivative by s_i.
        float t = s[i] * dq[i];
        for (std::size_t j = 0; j < 4; ++j)
            if (j != i) t += rho[i][j] * s[j] * dq[j];
        put(d, static_cast<int>(i) + 1, 2.0f * m * t * dq[i] / q2);
    }
    for (int n = 0; n < 6; ++n) {
        const auto i = static_cast<std::size_t>(pair_i[n]), j = static_cast<std::size_t>(pair_j[n]);
        // The angle derivatives go to elements 5 to 10, in the order of the pair tables.
        put(d, 5 + n,
            2.0f * m * s[i] * s[j] * dq[i] * dq[j] * std::cos(angle[static_cast<std::size_t>(n)] * deg) * deg / q2);
    }
}

// Decides for istr 1 between the quartic form and the cell constants, and for istr 4 whether a
// series is computed at all.
bool laue_class_of_form(int model) { return model == -2 || (model >= 1 && model <= 14); }

} // namespace

void strain(int pattern, int reflection, const vec3_sp& hv, int phase, float& value, float q, metric_view g,
            deriv_vector* derivs) {
    const float m = strain_unit_factor(pattern, q);
    // The reflection number serves only this check; the models work from h.
    if (reflection > qp::maxreflx) quelmark_inout::stop_cond("  Too many reflections passed to STRAIN!", 1);
    // All 21 elements are cleared, so those beyond the chosen model's parameters read 0 and hold
    // nothing from an earlier reflection.
    if (derivs)
        for (int j = 1; j <= 21; ++j) (*derivs)(j) = 0.0f;
    value = 0.0f;
    const int model = qp::ismo(phase);
    // This test must precede the models, which divide by q or its square.
    if (model == 0 || q <= 0.0f) return;
    switch (qp::istr(phase)) {
    case 0:
        special_model(model, pattern, phase, hv, q, g, m, value, derivs);
        break;
    case 1:
        // With istr 1 an ismo outside the classes, such as 15, falls through to the cell-constant
        // model.
        if (laue_class_of_form(model)) quartic_model(model, pattern, phase, hv, q, m, value, derivs);
        else cell_constant_model(pattern, phase, hv, q, m, value, derivs);
        break;
    case 4:
        // Another ismo leaves the term at 0. A class without a series does too, since its sum is
        // empty.
        if (laue_class_of_form(model)) harmonic_model(model, pattern, phase, hv, q, m, value, derivs);
        break;
    default:
        // Includes istr 2 and 3, for which sizef uses its quadratic form in h.
        cell_constant_model(pattern, phase, hv, q, m, value, derivs);
        break;
    }
}

} // namespace qm_micro_structure
