// krsl_geometry_calc: distances, bond angles and torsion angles with their
// standard deviations (propagation of the coordinate and cell deviations;
// torsion deviations after Stanford and Waser, Acta Cryst. A28 (1972) 213),
// and positions with their deviations through an integer matrix.
#include <algorithm>
#include <cmath>

#include "geometry/KRSL_Geometry_Calc.h"
#include "math/KRSL_Math_General.h"

namespace krsl_geometry_calc {

namespace m3d = krsl_math_3d;
namespace mg = krsl_math_general;

namespace {

// Turns deviations of fractional coordinates into deviations of derived quantities, adding squared
// contributions as if the inputs were independent; only sigma_transf_var takes a full variance
// matrix. The angle routine rests on three calls of distance_and_sigma, so cell deviations reach
// it through those distances, while the torsion routine works from its own Cartesian vectors and
// leaves the cell deviations out. Both call init_err_geom on entry, zero their outputs and report
// failure through set_err_geom, so the error state must be tested before the next such call. The
// distance routine and the two matrix routines report nothing.
constexpr std::string_view zero_distance = "Some of the distances between atoms are zero!";
constexpr std::string_view torsion_problem = "Problem in Torsion and Sigma routine!. Please check!";

// Maps the six cell parameters onto one index: 1 to 3 are the edges, 4 to 6 the angles, so k = 5
// reads ang_sig(2). Angle deviations come back in degrees, and the caller converts them.
float cell_sigma(const crystal_cell_type& cell, long k) {
    return k <= 3 ? cell.cell_sig(k) : cell.ang_sig(k - 3);
}

} // namespace

void distance_and_sigma(const crystal_cell_type& cell, const orth_derivatives& derm, const vec3_sp& x0,
                        const vec3_sp& x1, const vec3_sp& s0, const vec3_sp& s1, float& dis, float& s) {
    vec3_sp delta;
    for (long i = 1; i <= 3; ++i) delta(i) = x1(i) - x0(i);
    // The difference is made Cartesian before its length is taken. Both delta and c are needed
    // again below: c gives the direction of the derivative, delta the effect of a change in the
    // cell.
    const vec3_sp c = m3d::matvec(cell.Cr_Orth_cel, delta);
    dis = std::sqrt(m3d::dot_product(c, c));
    // Written as a negation so that a distance that is NaN also leaves here, before the division
    // by dis at the end.
    if (!(dis > 0.0f)) {
        s = 0.0f;  // coincident positions: no direction to propagate along
        return;
    }
    float sum = 0.0f;
    for (long j = 1; j <= 3; ++j) {
        float f = 0.0f;
        // f is dis times the derivative of the distance with respect to coordinate j; the common
        // division by dis waits until the last line. With an orthogonal edge of 10, delta =
        // (0.1,0,0) and s1(1) = 0.001 alone, c(1) = 1, f = 10 and s = 0.01.
        for (long i = 1; i <= 3; ++i) f += cell.Cr_Orth_cel(i, j) * c(i);
        sum += (f * s1(j)) * (f * s1(j)) + (f * s0(j)) * (f * s0(j));
    }
    // Without derivatives for all six cell parameters the cell contribution is left out as a
    // whole, and s holds the coordinate part only.
    const bool have_derivatives = derm.allocated() && derm.ubound(3) >= 6;
    for (long k = 1; k <= 6 && have_derivatives; ++k) {
        float dk = 0.0f;
        for (long i = 1; i <= 3; ++i) {
            float t = 0.0f;
            for (long j = 1; j <= 3; ++j) t += derm(i, j, k) * delta(j);
            dk += c(i) * t;
        }
        if (k <= 3) {
            const float v = dk * cell_sigma(cell, k);
            sum += v * v;
        } else {
            // The derivatives for k = 4 to 6 are taken per radian, so the deviation in degrees is
            // scaled first.
            const float v = static_cast<float>(static_cast<double>(dk) * cell_sigma(cell, k) * mg::to_rad);
            sum += v * v;
        }
    }
    s = std::sqrt(sum) / dis;
}

void angle_and_sigma(const crystal_cell_type& cell, const orth_derivatives& derm, const vec3_sp& x0,
                     const vec3_sp& x1, const vec3_sp& x2, const vec3_sp& s0, const vec3_sp& s1, const vec3_sp& s2,
                     float& ang, float& s) {
    init_err_geom();
    ang = 0.0f;
    s = 0.0f;
    float d1, sg1, d2, sg2, d3, sg3;
    distance_and_sigma(cell, derm, x0, x1, s0, s1, d1, sg1);
    distance_and_sigma(cell, derm, x2, x1, s2, s1, d2, sg2);
    distance_and_sigma(cell, derm, x0, x2, s0, s2, d3, sg3);
    // The formulas below divide by d1 and d2. The return leaves ang and s at the zeros set on
    // entry.
    if (d1 <= 0.0001f || d2 <= 0.0001f || d3 <= 0.0001f) {
        set_err_geom(zero_distance);
        return;
    }
    // Law of cosines for the angle at x1, the side x0-x2 lying opposite. With d1 = d2 = 1 and d3
    // squared = 2 the bracket is 1 + 1 - 2 = 0, which gives 90 degrees.
    ang = mg::acosd_sp(0.5f * (d1 / d2 + d2 / d1 - d3 * d3 / (d1 * d2)));
    const float a = sg1 / d1, b = sg2 / d2, c = d3 * sg3 / (d1 * d2);
    s = static_cast<float>(static_cast<double>(std::sqrt(a * a + b * b + c * c)) * mg::to_deg);
}

void torsion_and_sigma(const crystal_cell_type& cell, const vec3_sp& x0, const vec3_sp& x1, const vec3_sp& x2,
                       const vec3_sp& x3, const vec3_sp& s0, const vec3_sp& s1, const vec3_sp& s2, const vec3_sp& s3,
                       float& tao, float& s) {
    init_err_geom();
    tao = 0.0f;
    s = 0.0f;
    mat3_sp am;
    // Absolute matrix elements make the contributions of the three axes to a Cartesian deviation
    // add up; with signed elements they could cancel in an oblique cell.
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) am(i, j) = std::fabs(cell.Cr_Orth_cel(i, j));
    const vec3_sp p1 = m3d::matvec(cell.Cr_Orth_cel, x0), p2 = m3d::matvec(cell.Cr_Orth_cel, x1),
                  p3 = m3d::matvec(cell.Cr_Orth_cel, x2), p4 = m3d::matvec(cell.Cr_Orth_cel, x3);
    const vec3_sp q1 = m3d::matvec(am, s0), q2 = m3d::matvec(am, s1), q3 = m3d::matvec(am, s2),
                  q4 = m3d::matvec(am, s3);
    vec3_sp b1, b2, b3;
    for (long i = 1; i <= 3; ++i) {
        b1(i) = p2(i) - p1(i);
        // This bond runs backwards, from x2 to x1, so that c2 and c3 below are the cosines of the
        // bond angles at x1 and x2. The cosine of the torsion is unaffected because the vector
        // enters it twice; the order of the cross product for sint allows for the reversal.
        b2(i) = p2(i) - p3(i);
        b3(i) = p4(i) - p3(i);
    }
    const float d1 = std::sqrt(m3d::dot_product(b1, b1));
    const float d2 = std::sqrt(m3d::dot_product(b2, b2));
    const float d3 = std::sqrt(m3d::dot_product(b3, b3));
    if (d1 <= 0.0001f || d2 <= 0.0001f || d3 <= 0.0001f) {
        set_err_geom(zero_distance);
        return;
    }
    vec3_sp u1, u2, u3;
    for (long i = 1; i <= 3; ++i) {
        u1(i) = b1(i) / d1;
        u2(i) = b2(i) / d2;
        u3(i) = b3(i) / d3;
    }
    const float c2 = m3d::dot_product(u1, u2), c3 = m3d::dot_product(u2, u3);
    // Three atoms nearly in line, within about 0.8 degrees, define no plane and hence no torsion;
    // the sines used as divisors would also approach zero.
    if (std::fabs(c2) > 0.9999f || std::fabs(c3) > 0.9999f) {
        set_err_geom(torsion_problem);
        return;
    }
    const float sn2 = std::sqrt(1.0f - c2 * c2), sn3 = std::sqrt(1.0f - c3 * c3);
    if (std::fabs(sn2 * sn3) < 1.0e-5f) {
        set_err_geom(torsion_problem);
        return;
    }
    const float cost = m3d::dot_product(m3d::cross_product_sp(u1, u2), m3d::cross_product_sp(u2, u3)) / (sn2 * sn3);
    const float sint = m3d::dot_product(u3, m3d::cross_product_sp(u2, u1)) / (sn2 * sn3);
    // The two-argument arctangent keeps the sign, giving the range -180 to 180, where an arccosine
    // would lose it.
    const float t = static_cast<float>(static_cast<double>(std::atan2(sint, cost)) * mg::to_deg);
    // The variance formula takes one deviation per atom, so the three Cartesian ones are replaced
    // by their root mean square: (0.01, 0.02, 0.02) becomes about 0.0173.
    auto iso = [](const vec3_sp& q) { return std::sqrt((q(1) * q(1) + q(2) * q(2) + q(3) * q(3)) / 3.0f); };
    const float sg1 = iso(q1), sg2 = iso(q2), sg3 = iso(q3), sg4 = iso(q4);
    const float k = (d2 - d1 * c2) / (d1 * sn2), l = (d2 - d3 * c3) / (d3 * sn3);
    const float cot2 = c2 / sn2, cot3 = c3 / sn3;
    const float e1 = sg1 / (d1 * sn2), e2 = sg2 / d2, e3 = sg3 / d2, e4 = sg4 / (d3 * sn3);
    const float var = e1 * e1 + e2 * e2 * (k * k + cot3 * cot3 - 2.0f * k * cot3 * cost) +
                      e3 * e3 * (l * l + cot2 * cot2 - 2.0f * l * cot2 * cost) + e4 * e4;
    // Rounding can push the bracketed differences slightly below zero, and the square root would
    // then be NaN. The outputs are assigned only after this test, so a failure leaves both at 0.
    if (var < 0.0f) {
        set_err_geom(torsion_problem);
        return;
    }
    tao = t;
    s = static_cast<float>(static_cast<double>(std::sqrt(var)) * mg::to_deg);
}

// Each row gives y(i) = sum of a(i,j) x(j) + t(i), with t taken as exact. The row (1,-1,0) with
// deviations 0.003 and 0.004 gives 0.005. y must not be the same object as x, nor sy the same as
// s, since later rows still read the inputs.
void sigma_transf_sig(const mat3_i& a, const vec3_sp& t, const vec3_sp& x, const vec3_sp& s, vec3_sp& y,
                      vec3_sp& sy) {
    for (long i = 1; i <= 3; ++i) {
        float v = 0.0f, w = 0.0f;
        for (long j = 1; j <= 3; ++j) {
            v += static_cast<float>(a(i, j)) * x(j);
            w += static_cast<float>(a(i, j) * a(i, j)) * s(j) * s(j);
        }
        y(i) = v + t(i);
        sy(i) = std::sqrt(w);
    }
}

void sigma_transf_var(const mat3_i& a, const vec3_sp& t, const vec3_sp& x, const mat3_sp& v, vec3_sp& y,
                      vec3_sp& sy) {
    for (long i = 1; i <= 3; ++i) {
        float p = 0.0f, w = 0.0f;
        for (long j = 1; j <= 3; ++j) {
            p += static_cast<float>(a(i, j)) * x(j);
            for (long k = 1; k <= 3; ++k)
                w += static_cast<float>(a(i, j)) * v(j, k) * static_cast<float>(a(i, k));
        }
        y(i) = p + t(i);
        // The off-diagonal terms let correlated errors cancel: the row (1,-1,0) with v11 = v22 =
        // v12 gives 0. Rounding may take such a sum below zero, hence the floor before the root.
        sy(i) = std::sqrt(std::max(w, 0.0f));
    }
}

} // namespace krsl_geometry_calc
