// krsl_crystal_metrics: strain and deformation between two states of a lattice.
//
// A frame F holds the Cartesian cell vectors in its columns; the deformation
// D from state 0 to state 1 is F1 = D F0.  The finite strains are the
// Green-Lagrange tensor E = (D^T D - I)/2 and the Euler-Almansi tensor
// e = (I - D^-T D^-1)/2, the infinitesimal ones their linear parts
// (Malvern, Introduction to the Mechanics of a Continuous Medium, 1969,
// ch. 4; for cells: Ohashi, in Hazen and Finger, Comparative Crystal
// Chemistry, 1982, ch. 5).
#include <cmath>
#include <string>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystal_metrics {

using krsl_math_3d::matmul;
using krsl_math_3d::transpose;
using krsl_math_general::acosd_sp;

namespace {

// The general inverse; false when a is singular.
bool inverse_of(const mat3_sp& a, mat3_sp& b) {
    bool singular = false;
    krsl_math_general::invert_matrix_sp(a, b, singular);
    return !singular;
}

} // namespace

void init_strain_tensor(strain_tensor_type& s) {
    s.strain_codes.fill(0);
    s.strain_frame = "";
    s.strain_title = "";
    s.strain.fill(0.0f);
    s.strain_sig.fill(0.0f);
    s.eigen_values.fill(0.0f);
    s.eigen_values_sig.fill(0.0f);
    s.eigen_vectors.fill(0.0f);
    s.cart_angles.fill(0.0f);
    s.work_angles.fill(0.0f);
    s.dir_angles.fill(0.0f);
    s.dir_angles_sig.fill(0.0f);
    s.rec_angles.fill(0.0f);
    s.rec_angles_sig.fill(0.0f);
    s.lowindex.fill(0);
    s.lowindex_dev.fill(0.0f);
    s.strain_extra_2a.fill(0.0f);
    s.strain_extra_2b.fill(0.0f);
    s.strain_extra_2c.fill(0.0f);
    s.strain_note = "";
}

mat3_sp calc_cell_strain(int code, const mat3_sp& f0, const mat3_sp& f1) {
    mat3_sp e;
    if (code < 1 || code > 4) {
        set_err_crys(" Invalid strain code in Calc_Cell_Strain (1 to 4): " + krsl_text_records::format("(i0)", code));
        return e;
    }
    const mat3_sp s0 = transpose(f0), s1 = transpose(f1);
    mat3_sp inv, w;
    // Codes 1, 2: W = D^-T (from the deformed frame back); codes 3, 4: W = D^T.
    if (!inverse_of(code <= 2 ? s1 : s0, inv)) {
        set_err_crys(" Singular frame in Calc_Cell_Strain");
        return e;
    }
    w = code <= 2 ? matmul(inv, s0) : matmul(inv, s1);
    const mat3_sp wwt = matmul(w, transpose(w));
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) {
            const float d = i == j ? 1.0f : 0.0f;
            const float sym = 0.5f * (w(i, j) + w(j, i));
            switch (code) {
            case 1: e(i, j) = 0.5f * (d - wwt(i, j)); break;  // Euler-Almansi
            case 2: e(i, j) = d - sym; break;
            case 3: e(i, j) = 0.5f * (wwt(i, j) - d); break;  // Green-Lagrange
            default: e(i, j) = sym - d; break;
            }
        }
    return e;
}

mat3_sp calc_deformation_tensor(const mat3_sp& f0, const mat3_sp& f1) {
    mat3_sp inv;
    if (!inverse_of(f0, inv)) return identity;
    return matmul(f1, inv);
}

mat3_sp calc_deformed_metric(const mat3_sp& f, const mat3_sp& t) {
    const mat3_sp p = matmul(t, f);
    return matmul(transpose(p), p);
}

void find_lowindex_dir(const vec3_sp& direction, const crystal_cell_type& cell, std::string_view space, int n,
                       vec3_i& indices, float& angle) {
    indices = vec3_i{0, 0, 0};
    angle = 180.0f;
    const bool direct = krsl_string_utilities::u_case(space).find('D') != std::string::npos;
    for (int u = 0; u <= n; ++u)
        for (int v = -n; v <= n; ++v)
            for (int w = -n; w <= n; ++w) {
                // Only co-prime indices: [002] is the direction [001], reached through it.
                if (!krsl_math_general::co_prime(vec3_i{u, v, w})) continue;
                const vec3_sp h{static_cast<float>(u), static_cast<float>(v), static_cast<float>(w)};
                const vec3_sp c = cart_u_vector(direct ? "D" : "R", h, cell);
                const float t = std::fabs(acosd_sp(krsl_math_3d::dot_product(c, direction)));
                const float dev = t > 90.0f ? 180.0f - t : t;
                if (dev < angle) {
                    angle = dev;
                    const int s = t > 90.0f ? -1 : 1;
                    indices = vec3_i{s * u, s * v, s * w};
                }
            }
}

void calc_paxes_angles(strain_tensor_type& s, const crystal_cell_type& cell, int limit) {
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) s.cart_angles(i, j) = acosd_sp(s.eigen_vectors(i, j));
    s.work_angles.fill(0.0f);
    s.dir_angles.fill(0.0f);
    for (long j = 1; j <= 3; ++j) {
        vec3_sp e{s.eigen_vectors(1, j), s.eigen_vectors(2, j), s.eigen_vectors(3, j)};
        const float len = std::sqrt(krsl_math_3d::dot_product(e, e));
        if (len > 0.0f)
            for (long i = 1; i <= 3; ++i) e(i) = e(i) / len;
        for (long i = 1; i <= 3; ++i) s.eigen_vectors(i, j) = e(i);
        for (long b = 1; b <= 3; ++b) {
            vec3_sp axis;
            axis(b) = 1.0f;
            s.dir_angles(b, j) = acosd_sp(krsl_math_3d::dot_product(e, cart_u_vector("D", axis, cell)));
            s.rec_angles(b, j) = acosd_sp(krsl_math_3d::dot_product(e, cart_u_vector("R", axis, cell)));
        }
    }
    for (long j = 1; j <= 3; ++j) {
        const vec3_sp e{s.eigen_vectors(1, j), s.eigen_vectors(2, j), s.eigen_vectors(3, j)};
        vec3_i idx;
        float dev = 0.0f;
        find_lowindex_dir(e, cell, "D", limit, idx, dev);
        for (long k = 1; k <= 3; ++k) s.lowindex(3 + j, k) = idx(k);
        s.lowindex_dev(3 + j) = dev;
        find_lowindex_dir(e, cell, "R", limit, idx, dev);
        for (long k = 1; k <= 3; ++k) s.lowindex(j, k) = idx(k);
        s.lowindex_dev(j) = dev;
    }
}

void fix_tensor(mat3_sp& t, std::string_view system) {
    const std::string key = krsl_string_utilities::u_case(krsl_text_records::adjustl(system)).substr(0, 4);
    auto mean_off = [&t](long i, long j) { t(i, j) = 0.5f * (t(i, j) + t(j, i)); };
    if (key == "TRIC" || key == "MONO") {
        mean_off(1, 2);
        mean_off(1, 3);
        mean_off(2, 3);
    } else if (key == "ORTH") {
        t(1, 2) = t(1, 3) = t(2, 3) = 0.0f;
    } else if (key == "TETR" || key == "TRIG" || key == "HEXA") {
        t(1, 2) = t(1, 3) = t(2, 3) = 0.0f;
        const float m = 0.5f * (t(1, 1) + t(2, 2));
        t(1, 1) = t(2, 2) = m;
    } else if (key == "CUBI") {
        t(1, 2) = t(1, 3) = t(2, 3) = 0.0f;
        const float m = (t(1, 1) + t(2, 2) + t(3, 3)) / 3.0f;
        t(1, 1) = t(2, 2) = t(3, 3) = m;
    }
    t(2, 1) = t(1, 2);
    t(3, 1) = t(1, 3);
    t(3, 2) = t(2, 3);
}

void orient_eigenvectors(vec3_sp& values, mat3_sp& vectors) {
    const mat3_sp in = vectors;
    const vec3_sp vin = values;
    fixed_array1<bool, 1, 3> row_used, col_used;
    for (int pass = 1; pass <= 3; ++pass) {
        // The largest remaining element (the first in column order on ties).
        long r = 0, c = 0;
        float best = -1.0f;
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i)
                if (!row_used(i) && !col_used(j) && std::fabs(in(i, j)) > best) {
                    best = std::fabs(in(i, j));
                    r = i;
                    c = j;
                }
        // Eigenvector c lies closest to Cartesian axis r: it becomes the r-th.
        for (long i = 1; i <= 3; ++i) vectors(i, r) = in(i, c);
        values(r) = vin(c);
        row_used(r) = col_used(c) = true;
    }
}

} // namespace krsl_crystal_metrics
