// krsl_crystal_metrics: displacement parameters, rotations, Cartesian
// vectors, volumes and the derivatives of the orthogonalisation matrix.
//
// Displacement parameters after Trueblood et al., Acta Cryst. A52 (1996)
// 770: T = exp(-sum beta_ij h_i h_j), beta_ij = 2 pi^2 a*_i a*_j U_ij,
// B = 8 pi^2 U; Ueq is a third of the trace of the Cartesian tensor
// (Fischer and Tillmanns, Acta Cryst. C44 (1988) 775).
#include <cfloat>
#include <cmath>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystal_metrics {

using krsl_math_3d::matvec;
using krsl_math_general::acosd_sp;
using krsl_math_general::cosd_sp;
using krsl_math_general::sind_sp;

namespace {

// Products a*_i a*_j of the six components (11, 22, 33, 12, 13, 23).
adp6 reciprocal_products(const crystal_cell_type& c) {
    // The diagonal squares come from GR, but the mixed products use plain lengths, because GR(1,2)
    // would carry the cosine of gamma* as well. With a* = b* = 0.1 and gamma* = 60, p(4) is 0.01
    // while GR(1,2) is 0.005.
    const auto& r = c.rcell_par;
    adp6 p;
    p(1) = c.GR(1, 1);
    p(2) = c.GR(2, 2);
    p(3) = c.GR(3, 3);
    p(4) = r(1) * r(2);
    p(5) = r(1) * r(3);
    p(6) = r(2) * r(3);
    return p;
}

} // namespace

adp6 convert_b_betas(const adp6& b, const crystal_cell_type& cell) {
    const adp6 p = reciprocal_products(cell);
    adp6 beta;
    // The quarter follows from 2 pi^2 U = B / 4. For B = 2 and a* = 0.1, beta11 = 2 * 0.01 / 4 =
    // 0.005.
    for (long i = 1; i <= 6; ++i) beta(i) = b(i) * p(i) / 4.0f;
    return beta;
}

// Inverse of convert_b_betas. It divides by the reciprocal products, so the record must have been
// built first: a default one has zero reciprocal edges and gives infinities or NaN.
adp6 convert_betas_b(const adp6& beta, const crystal_cell_type& cell) {
    const adp6 p = reciprocal_products(cell);
    adp6 b;
    for (long i = 1; i <= 6; ++i) b(i) = 4.0f * beta(i) / p(i);
    return b;
}

// B and U are scaled alike in all six components, so no cell is needed; the cell enters only on
// the way to or from beta.
adp6 convert_b_u(const adp6& b) {
    adp6 u;
    for (long i = 1; i <= 6; ++i) u(i) = b(i) / eight_pi2;
    return u;
}

adp6 convert_u_b(const adp6& u) {
    adp6 b;
    for (long i = 1; i <= 6; ++i) b(i) = eight_pi2 * u(i);
    return b;
}

adp6 convert_u_betas(const adp6& u, const crystal_cell_type& cell) {
    const adp6 p = reciprocal_products(cell);
    adp6 beta;
    // two_pi2 is a quarter of eight_pi2, so this agrees, up to rounding, with convert_u_b followed
    // by convert_b_betas.
    for (long i = 1; i <= 6; ++i) beta(i) = two_pi2 * u(i) * p(i);
    return beta;
}

// Needs a built cell for the same reason as convert_betas_b: each value is divided by a product of
// reciprocal edges.
adp6 convert_betas_u(const adp6& beta, const crystal_cell_type& cell) {
    const adp6 p = reciprocal_products(cell);
    adp6 u;
    for (long i = 1; i <= 6; ++i) u(i) = beta(i) / (two_pi2 * p(i));
    return u;
}

adp6 get_betas_from_biso(float biso, const crystal_cell_type& cell) {
    const mat3_sp& o = cell.Orth_Cr_cel;
    // The inverse orthogonalisation matrix times its transpose is the reciprocal metric tensor,
    // whatever Cartesian frame the cell was built in. Its mixed terms keep their cosines, unlike
    // reciprocal_products, because an isotropic displacement in an oblique cell has non-zero mixed
    // betas. With a* = b* = 0.1, gamma* = 60 and biso = 4, beta11 is 0.01 and beta12 is 0.005.
    const mat3_sp g = krsl_math_3d::matmul(o, krsl_math_3d::transpose(o));
    const float f = biso / 4.0f;
    return adp6{f * g(1, 1), f * g(2, 2), f * g(3, 3), f * g(1, 2), f * g(1, 3), f * g(2, 3)};
}

float u_equiv(const crystal_cell_type& c, const adp6& u) {
    const auto& a = c.cell_par;
    const auto& r = c.rcell_par;
    // Sums U_ij a*_i a*_j (a_i . a_j); each mixed term stands for two equal tensor elements, hence
    // the factor 2. Component 12 pairs with gamma, 13 with beta and 23 with alpha. In an
    // orthogonal cell a a* = 1 and the cosines vanish, which leaves (U11 + U22 + U33) / 3.
    const float s = u(1) * a(1) * a(1) * r(1) * r(1) + u(2) * a(2) * a(2) * r(2) * r(2) +
                    u(3) * a(3) * a(3) * r(3) * r(3) +
                    2.0f * u(4) * a(1) * a(2) * r(1) * r(2) * cosd_sp(c.cell_ang(3)) +
                    2.0f * u(5) * a(1) * a(3) * r(1) * r(3) * cosd_sp(c.cell_ang(2)) +
                    2.0f * u(6) * a(2) * a(3) * r(2) * r(3) * cosd_sp(c.cell_ang(1));
    return s * (1.0f / 3.0f);
}

// The cell serves only to turn the direction into Cartesian components; the matrix returned acts
// on Cartesian vectors in both cases.
mat3_sp rot_matrix(const vec3_sp& direction, float phi, const crystal_cell_type* cell) {
    vec3_sp u = cell ? matvec(cell->Cr_Orth_cel, direction) : direction;
    const float len = std::sqrt(krsl_math_3d::dot_product(u, u));
    // Even the root of the smallest positive float lies far above FLT_MIN, so this branch means a
    // length of exactly zero, including vectors so short that their squares underflow.
    if (len < FLT_MIN) {
        u = vec3_sp{0.0f, 0.0f, 1.0f};
    } else {
        for (long i = 1; i <= 3; ++i) u(i) = u(i) / len;
    }
    const float c = cosd_sp(phi), s = sind_sp(phi), t = 1.0f - c;
    // Axis-angle formula: u u^T (1 - cos) + cos I + sin [u]x. For 90 degrees about z, r(2,1) = 1
    // and r(1,2) = -1, so x turns into y. Swapping the signs of the sine terms would reverse the
    // sense of rotation.
    mat3_sp r;
    r(1, 1) = u(1) * u(1) * t + c;
    r(1, 2) = u(1) * u(2) * t - u(3) * s;
    r(1, 3) = u(1) * u(3) * t + u(2) * s;
    r(2, 1) = u(1) * u(2) * t + u(3) * s;
    r(2, 2) = u(2) * u(2) * t + c;
    r(2, 3) = u(2) * u(3) * t - u(1) * s;
    r(3, 1) = u(1) * u(3) * t - u(2) * s;
    r(3, 2) = u(2) * u(3) * t + u(1) * s;
    r(3, 3) = u(3) * u(3) * t + c;
    return r;
}

vec3_sp cart_vector(std::string_view code, const vec3_sp& v, const crystal_cell_type& cell) {
    const std::string_view k = krsl_text_records::trim_view(code);
    if (k == "d" || k == "D") return matvec(cell.Cr_Orth_cel, v);
    // GR first turns Miller indices into direct-lattice components, so the result lies in the same
    // Cartesian frame as that of code "d" and the two can be combined in dot products.
    if (k == "r" || k == "R") return matvec(cell.Cr_Orth_cel, matvec(cell.GR, v));
    if (k == "bl" || k == "BL") return matvec(cell.BL_M, v);
    // GD turns direct components into reciprocal ones, which BL_M expects. Results of "bl" and
    // "bld" share the Busing-Levy frame, which need not be the frame of "d" and "r".
    if (k == "bld" || k == "BLD") return matvec(cell.BL_M, matvec(cell.GD, v));
    // Mixed case such as "Bl" matches none of the codes above and ends here.
    set_err_crys(" Unknown vector code in Cart_Vector: " + std::string(k));
    return vec3_sp{};
}

vec3_sp cart_u_vector(std::string_view code, const vec3_sp& v, const crystal_cell_type& cell) {
    vec3_sp w = cart_vector(code, v, cell);
    const float len = std::sqrt(krsl_math_3d::dot_product(w, w));
    // Also covers an unknown code, for which cart_vector returns zeros: they pass through
    // undivided.
    if (len > 0.0f)
        for (long i = 1; i <= 3; ++i) w(i) = w(i) / len;
    return w;
}

float angle_to_cell_axis(int i, vec3_sp& u, std::string_view space, const crystal_cell_type& cell) {
    vec3_sp e;
    e(i) = 1.0f;
    // Only the first character counts; an empty code or one with a leading blank selects the
    // direct axes.
    const bool reciprocal = !space.empty() && (space[0] == 'R' || space[0] == 'r');
    const vec3_sp axis = cart_u_vector(reciprocal ? "R" : "D", e, cell);
    // A null vector has no direction: it is left as it is (and makes 90 degrees with every axis).
    const float len = std::sqrt(krsl_math_3d::dot_product(u, u));
    if (len > 0.0f)
        for (long k = 1; k <= 3; ++k) u(k) = u(k) / len;
    const float c = krsl_math_3d::dot_product(u, axis);
    // Rounding can lift the cosine of parallel vectors slightly above 1, outside the domain of the
    // arc cosine. The price is that angles below about 0.26 degrees come back as 0.
    return std::fabs(c - 1.0f) > 1.0e-5f ? acosd_sp(c) : 0.0f;
}

float volume_from_cell(const vec3_sp& a, const vec3_sp& ang) {
    const float ca = cosd_sp(ang(1)), cb = cosd_sp(ang(2)), cg = cosd_sp(ang(3));
    // The root is the volume of a cell with unit edges: 1 for right angles, 0.866 for gamma = 120.
    // Angles that close no cell, such as 120, 120, 130, make the radicand negative and the result
    // NaN.
    return a(1) * a(2) * a(3) * std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
}

void volume_sigma_from_cell(const vec3_sp& a, const vec3_sp& ang, const vec3_sp& s, const vec3_sp& sang,
                            float& volume, float& volume_sigma) {
    const float ca = cosd_sp(ang(1)), cb = cosd_sp(ang(2)), cg = cosd_sp(ang(3));
    const float sa = sind_sp(ang(1)), sb = sind_sp(ang(2)), sg = sind_sp(ang(3));
    const float c = std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
    volume = a(1) * a(2) * a(3) * c;
    volume_sigma = 0.0f;
    // The volume is already set here; with negligible deviations its sigma stays 0.
    if (std::fabs(s(1)) + std::fabs(s(2)) + std::fabs(s(3)) < 1.0e-5f &&
        std::fabs(sang(1)) + std::fabs(sang(2)) + std::fabs(sang(3)) < 1.0e-5f)
        return;
    const float rad = static_cast<float>(krsl_math_general::to_rad);
    const float abc = a(1) * a(2) * a(3);
    // Each term is a partial derivative of the volume times the deviation of its parameter, added
    // in quadrature as for independent errors. The factor rad brings the angular deviations from
    // degrees to radians. A cubic cell of edge 10 with edge deviations of 0.01 has three terms of
    // 1 and angle terms of practically 0, so the sigma is about 1.73.
    const fixed_array1<float, 1, 6> t{s(1) * a(2) * a(3) * c,
                        s(2) * a(1) * a(3) * c,
                        s(3) * a(1) * a(2) * c,
                        (ca - cg * cb) * sang(1) * abc * (sa / c) * rad,
                        (cb - ca * cg) * sang(2) * abc * (sb / c) * rad,
                        (cg - ca * cb) * sang(3) * abc * (sg / c) * rad};
    float sum = 0.0f;
    for (float x : t) sum += x * x;
    volume_sigma = std::sqrt(sum);
}

void get_deriv_orth_cell(const crystal_cell_type& cell, orth_derivatives& de, std::optional<std::string_view> code) {
    // Everything starts at zero, so the branches below assign only the elements that depend on a
    // parameter, and the error return leaves a fully sized array of zeros.
    de.allocate(1, 3, 1, 3, 1, 6, 0.0f);
    std::string frame = "CA";
    if (code && krsl_text_records::len_trim(*code) > 0) {
        std::string k = krsl_text_records::trim(krsl_string_utilities::u_case(krsl_text_records::adjustl(*code)));
        if (k.size() > 2) k.resize(2);
        // Only two-character codes are rejected. A single unknown letter passes on to
        // normalised_frame and ends as "CA" without an error.
        if (k.size() == 2 && k != "CA" && k != "AC" && k != "BC" && k != "BA" && k != "CB") {
            set_err_crys("Invalid CarType in call to Get_Deriv_Orth_Cell");
            return;
        }
        // One character completed as the orthogonalisation matrix takes it.
        frame = normalised_frame(k);
    }
    const float a = cell.cell_par(1), b = cell.cell_par(2), c = cell.cell_par(3);
    const float ca = cosd_sp(cell.cell_ang(1)), cb = cosd_sp(cell.cell_ang(2)), cg = cosd_sp(cell.cell_ang(3));
    const float sa = sind_sp(cell.cell_ang(1)), sb = sind_sp(cell.cell_ang(2)), sg = sind_sp(cell.cell_ang(3));
    // Each frame's matrix (get_cryst_orthog_matrix) written with one
    // quotient g of cosines and the root r it leaves, both differentiated
    // by the chain rule: d cos / d angle = -sin, d sin / d angle = cos.
    if (frame == "AC") {
        // M(1,3) = c cb, M(2,3) = c g, M(3,3) = c r; since cb^2 + g^2 + r^2 = 1 the column keeps
        // length c. The root r must be positive, as it is a divisor below; it reaches zero when
        // the cell is flat.
        const float g = (ca - cb * cg) / sg;
        const float r = std::sqrt(sb * sb - g * g);
        de(1, 1, 1) = 1.0f;
        de(1, 2, 2) = cg;
        de(2, 2, 2) = sg;
        de(1, 3, 3) = cb;
        de(2, 3, 3) = g;
        de(3, 3, 3) = r;
        de(2, 3, 4) = -c * sa / sg;
        de(3, 3, 4) = c * g * sa / (sg * r);
        de(1, 3, 5) = -c * sb;
        de(2, 3, 5) = c * sb * cg / sg;
        de(3, 3, 5) = c * (sb * cb - g * sb * cg / sg) / r;
        de(1, 2, 6) = -b * sg;
        de(2, 2, 6) = b * cg;
        de(2, 3, 6) = c * (cb - ca * cg) / (sg * sg);
        de(3, 3, 6) = -c * g * (cb - ca * cg) / (sg * sg * r);
    } else if (frame == "BC") {
        // M(1,3) = -c g, M(3,3) = c r with g = (ca cg - cb)/sg, r = sqrt(sa^2 - g^2).
        const float g = (ca * cg - cb) / sg;
        const float r = std::sqrt(sa * sa - g * g);
        // Derivatives of g by alpha, beta and gamma. Those of r follow as -g g_x / r, with an
        // extra sa ca / r for alpha, because r starts from sa^2.
        const float g_al = -sa * cg / sg, g_be = sb / sg, g_ga = (cb * cg - ca) / (sg * sg);
        de(1, 1, 1) = sg;
        de(2, 1, 1) = cg;
        de(2, 2, 2) = 1.0f;
        de(1, 3, 3) = -g;
        de(2, 3, 3) = ca;
        de(3, 3, 3) = r;
        de(1, 3, 4) = -c * g_al;
        de(2, 3, 4) = -c * sa;
        de(3, 3, 4) = c * (sa * ca - g * g_al) / r;
        de(1, 3, 5) = -c * g_be;
        de(3, 3, 5) = -c * g * g_be / r;
        de(1, 1, 6) = a * cg;
        de(2, 1, 6) = -a * sg;
        de(1, 3, 6) = -c * g_ga;
        de(3, 3, 6) = -c * g * g_ga / r;
    } else if (frame == "BA") {
        // M(1,1) = a r, M(3,1) = -a g with g = (ca cg - cb)/sa, r = sqrt(sg^2 - g^2).
        const float g = (ca * cg - cb) / sa;
        const float r = std::sqrt(sg * sg - g * g);
        // Here r starts from sg^2, so the extra sine-cosine term falls on gamma instead of alpha.
        const float g_al = (ca * cb - cg) / (sa * sa), g_be = sb / sa, g_ga = -ca * sg / sa;
        de(1, 1, 1) = r;
        de(2, 1, 1) = cg;
        de(3, 1, 1) = -g;
        de(2, 2, 2) = 1.0f;
        de(2, 3, 3) = ca;
        de(3, 3, 3) = sa;
        de(1, 1, 4) = -a * g * g_al / r;
        de(3, 1, 4) = -a * g_al;
        de(2, 3, 4) = -c * sa;
        de(3, 3, 4) = c * ca;
        de(1, 1, 5) = -a * g * g_be / r;
        de(3, 1, 5) = -a * g_be;
        de(1, 1, 6) = a * (sg * cg - g * g_ga) / r;
        de(2, 1, 6) = -a * sg;
        de(3, 1, 6) = -a * g_ga;
    } else if (frame == "CB") {
        // M(1,2) = -b g, M(2,2) = b r with g = (ca cb - cg)/sb, r = sqrt(sa^2 - g^2).
        const float g = (ca * cb - cg) / sb;
        const float r = std::sqrt(sa * sa - g * g);
        // As in frame "BC", r starts from sa^2 and alpha takes the extra term, but the derivatives
        // now fill the column of b.
        const float g_al = -sa * cb / sb, g_be = (cb * cg - ca) / (sb * sb), g_ga = sg / sb;
        de(1, 1, 1) = sb;
        de(3, 1, 1) = cb;
        de(1, 2, 2) = -g;
        de(2, 2, 2) = r;
        de(3, 2, 2) = ca;
        de(3, 3, 3) = 1.0f;
        de(1, 2, 4) = -b * g_al;
        de(2, 2, 4) = b * (sa * ca - g * g_al) / r;
        de(3, 2, 4) = -b * sa;
        de(1, 1, 5) = a * cb;
        de(3, 1, 5) = -a * sb;
        de(1, 2, 5) = -b * g_be;
        de(2, 2, 5) = -b * g * g_be / r;
        de(1, 2, 6) = -b * g_ga;
        de(2, 2, 6) = -b * g * g_ga / r;
    } else {
        // Frame "CA": a = a (r, g, cb), b = b (0, sa, ca) and c along z. For gamma = 120 with the
        // other angles at 90, g = -0.5 and r = 0.866.
        const float g = (cg - ca * cb) / sa;
        const float r = std::sqrt(sb * sb - g * g);
        // h is the derivative of g by alpha; those by beta and gamma, ca sb / sa and -sg / sa, are
        // written out in place.
        const float h = (cb - ca * cg) / (sa * sa);
        de(1, 1, 1) = r;
        de(2, 1, 1) = g;
        de(3, 1, 1) = cb;
        de(2, 2, 2) = sa;
        de(3, 2, 2) = ca;
        de(3, 3, 3) = 1.0f;
        de(1, 1, 4) = -a * g * h / r;
        de(2, 1, 4) = a * h;
        de(2, 2, 4) = b * ca;
        de(3, 2, 4) = -b * sa;
        de(1, 1, 5) = a * (sb * cb - g * ca * sb / sa) / r;
        de(2, 1, 5) = a * ca * sb / sa;
        de(3, 1, 5) = -a * sb;
        de(1, 1, 6) = a * g * sg / (sa * r);
        de(2, 1, 6) = -a * sg / sa;
    }
}

} // namespace krsl_crystal_metrics
