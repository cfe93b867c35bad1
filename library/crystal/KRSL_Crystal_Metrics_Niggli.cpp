// krsl_crystal_metrics: cells from metric tensors, changes of basis,
// primitive cells, the Niggli reduction and the zone-axis basis.
//
// The reduction is the algorithm of Krivy and Gruber, Acta Cryst. A32 (1976)
// 297, with the tolerances of Grosse-Kunstleve, Sauter and Adams, Acta
// Cryst. A60 (2004) 1, on the Niggli matrix (A, B, C; xi/2, eta/2, zeta/2)
// of International Tables A, 9.2.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "strings/KRSL_String_Utilities.h"

namespace krsl_crystal_metrics {

using krsl_math_3d::dot_product;
using krsl_math_3d::matmul;
using krsl_math_3d::matvec;
using krsl_math_3d::transpose;
using krsl_math_general::acosd_sp;
using krsl_math_general::cosd_sp;

namespace {

vec3_sp lengths_of(const cell_params6& p) { return vec3_sp{p(1), p(2), p(3)}; }
vec3_sp angles_of(const cell_params6& p) { return vec3_sp{p(4), p(5), p(6)}; }

// A cell without frame code and without standard deviations.
void plain_cell(const cell_params6& p, crystal_cell_type& cell) {
    set_crystal_cell(lengths_of(p), angles_of(p), cell);
}

// The six parameters of the cell a record of set_crystal_cell would hold for
// the metric m G m^T (angles below 1.0e-5 stored as 90).
cell_params6 changed_parameters(const mat3_sp& gd, const mat3_sp& m) {
    cell_params6 p;
    cell_from_metric(matmul(matmul(m, gd), transpose(m)), p);
    for (long i = 4; i <= 6; ++i)
        if (p(i) < 1.0e-5f) p(i) = 90.0f;
    return p;
}

// The parameters behind a Niggli matrix.
cell_params6 niggli_parameters(float a2, float b2, float c2, float xi, float eta, float zeta) {
    // The quotients need the full products, xi = 2bc cos(alpha), not the halves kept in a
    // niggli_matrix. A = B = 9 with zeta = -9 gives -9 / (2 * 3 * 3) = -0.5 and so gamma = 120.
    const float a = std::sqrt(a2), b = std::sqrt(b2), c = std::sqrt(c2);
    return cell_params6{a, b, c, acosd_sp(xi / (2.0f * b * c)), acosd_sp(eta / (2.0f * a * c)),
                        acosd_sp(zeta / (2.0f * a * b))};
}

// The second row takes b.c, a.c and a.b as they stand in the metric, which is xi/2, eta/2 and
// zeta/2; reduce doubles them again.
niggli_matrix niggli_of_metric(const mat3_sp& g) {
    niggli_matrix n;
    n(1, 1) = g(1, 1);
    n(1, 2) = g(2, 2);
    n(1, 3) = g(3, 3);
    n(2, 1) = g(2, 3);
    n(2, 2) = g(1, 3);
    n(2, 3) = g(1, 2);
    return n;
}

// Callers that hand back parameters leave them alone after failed, but still deliver the reduced
// cell after no_matrix.
enum class reduction { done, no_matrix, failed };

// The reduction with the reference and reduced cells; the outputs as
// niggli_cell_nigglimat.  no_matrix: reduced, but no matrix of the search
// leads to the reduced cell (m is then zero and the error pair set).
reduction reduce(niggli_matrix& nm, niggli_point* point, crystal_cell_type* cell, mat3_sp* m) {
    float A = nm(1, 1), B = nm(1, 2), C = nm(1, 3);
    float xi = 2.0f * nm(2, 1), eta = 2.0f * nm(2, 2), zeta = 2.0f * nm(2, 3);
    // A, B and C are squared lengths, so the sixth root of their product is the geometric mean of
    // the edges: A = B = C = 100 gives 10 and eps = 1.0e-3. Values within eps count as equal; with
    // exact comparisons rounding could keep the steps undoing each other up to the pass limit.
    const float eps = 1.0e-4f * std::pow(A * B * C, 1.0f / 6.0f);
    crystal_cell_type reference;
    // The starting cell must be recorded before the loop overwrites A to zeta. It serves the
    // matrix search, which runs when both m and cell are given.
    if (m && cell) plain_cell(niggli_parameters(A, B, C, xi, eta, zeta), reference);

    auto sign_of = [eps](float x) { return x < -eps ? -1.0f : 1.0f; };
    bool reduced = false;
    // A step that ends in continue may have broken the order or the signs set up before it, so the
    // pass starts again at A1. Reaching the end of the body means that none of those steps
    // applied.
    for (int pass = 1; pass <= 100 && !reduced; ++pass) {
        // A1
        if (A > B + eps || (std::fabs(A - B) <= eps && std::fabs(xi) > std::fabs(eta) + eps)) {
            // Exchanging a and b exchanges alpha and beta, so xi and eta move with A and B, while
            // zeta belongs to the pair itself and stays.
            std::swap(A, B);
            std::swap(xi, eta);
        }
        // A2
        if (B > C + eps || (std::fabs(B - C) <= eps && std::fabs(eta) > std::fabs(zeta) + eps)) {
            std::swap(B, C);
            std::swap(eta, zeta);
            continue;
        }
        // A3, A4
        auto sgn = [eps](float x) { return std::fabs(x) < eps ? 0 : (x < -eps ? -1 : 1); };
        const int l = sgn(xi), mm = sgn(eta), n = sgn(zeta);
        // Turning one cell vector round flips two of the three terms, so the sign of their product
        // is fixed. A positive product allows three positive terms: (-1, -1, 2) becomes (1, 1, 2).
        // Otherwise none may stay positive: (1, 1, -2) becomes (-1, -1, -2). A term near zero
        // leads to the second form.
        if (l != 0 && mm != 0 && n != 0 && l * mm * n > 0) {
            xi = std::fabs(xi);
            eta = std::fabs(eta);
            zeta = std::fabs(zeta);
        } else {
            xi = -std::fabs(xi);
            eta = -std::fabs(eta);
            zeta = -std::fabs(zeta);
        }
        // A5
        if (std::fabs(xi) > B + eps || (std::fabs(xi - B) <= eps && 2.0f * eta < zeta - eps) ||
            (std::fabs(xi + B) <= eps && zeta < -eps)) {
            // c is replaced by c - s b. C has to be updated before xi because it uses the old
            // value. With B = 16, C = 30 and xi = 20, C becomes 16 + 30 - 20 = 26 and xi becomes
            // 20 - 32 = -12.
            const float s = sign_of(xi);
            C = B + C - xi * s;
            eta = eta - zeta * s;
            xi = xi - 2.0f * B * s;
            continue;
        }
        // A6
        if (std::fabs(eta) > A + eps || (std::fabs(eta - A) <= eps && 2.0f * xi < zeta - eps) ||
            (std::fabs(eta + A) <= eps && zeta < -eps)) {
            const float s = sign_of(eta);
            C = A + C - eta * s;
            xi = xi - zeta * s;
            eta = eta - 2.0f * A * s;
            continue;
        }
        // A7
        if (std::fabs(zeta) > A + eps || (std::fabs(zeta - A) <= eps && 2.0f * xi < eta - eps) ||
            (std::fabs(zeta + A) <= eps && eta < -eps)) {
            // Here b becomes b - s a, so B changes instead of C; the restart puts A, B and C in
            // order again if needed.
            const float s = sign_of(zeta);
            B = A + B - zeta * s;
            xi = xi - eta * s;
            zeta = zeta - 2.0f * A * s;
            continue;
        }
        // A8
        const float S = xi + eta + zeta + A + B;
        // The squared length of a + b + c is C + S, so a negative S means that this diagonal is
        // shorter than c. A zero S is a tie settled by the second test.
        if (S < -eps || (std::fabs(S) < eps && 2.0f * (A + eta) + zeta > eps)) {
            // c becomes a + b + c, and C is computed first from the old xi and eta. With A = B =
            // 4, C = 9, xi = zeta = -3 and eta = -3.5, S is -1.5: C = 7.5, xi = 2 and eta = 1.5.
            C = A + B + C + xi + eta + zeta;
            xi = 2.0f * B + xi + zeta;
            eta = 2.0f * A + eta + zeta;
            continue;
        }
        reduced = true;
    }
    nm(1, 1) = A;
    nm(1, 2) = B;
    nm(1, 3) = C;
    nm(2, 1) = 0.5f * xi;
    nm(2, 2) = 0.5f * eta;
    nm(2, 3) = 0.5f * zeta;
    if (!reduced) {
        set_err_crys(" The limit of iterations in Niggli_Cell_NiggliMat has been reached!");
        return reduction::failed;
    }
    // The point uses the full xi, eta and zeta, not the halves just stored, and is set before the
    // cell is built.
    if (point) *point = niggli_point{A / C, B / C, xi / C, eta / C, zeta / C};
    if (!cell) return reduction::done;
    plain_cell(niggli_parameters(A, B, C, xi, eta, zeta), *cell);
    if (err_crys) return reduction::failed;
    if (!m) return reduction::done;
    bool found = false;
    get_transfm_matrix(reference, *cell, *m, found);
    if (found) return reduction::done;
    // An unsuccessful search leaves its last trial matrix in m, which must not pass for a result.
    m->fill(0.0f);
    set_err_crys(" No matrix with entries -2..2 turns the given cell into its Niggli cell");
    return reduction::no_matrix;
}

} // namespace

// The lengths are stored first because the angles divide by them, as in cos(alpha) = g(2,3) / (b
// c).
void cell_from_metric(const mat3_sp& g, cell_params6& p, float* volume) {
    for (long i = 1; i <= 3; ++i) p(i) = g(i, i) < FLT_MIN ? 0.0f : std::sqrt(g(i, i));
    p(4) = acosd_sp(g(2, 3) / (p(2) * p(3)));
    p(5) = acosd_sp(g(1, 3) / (p(1) * p(3)));
    p(6) = acosd_sp(g(1, 2) / (p(1) * p(2)));
    if (volume) {
        float det = 0.0f;
        krsl_math_general::determinant_sp(g, 3, det);
        *volume = std::sqrt(std::fabs(det));
    }
}

void change_setting_cell(const crystal_cell_type& cell, const mat3_sp& m, crystal_cell_type& new_cell,
                         std::optional<std::string_view> kind) {
    // By default the rows of m are the new vectors; with "it" or "IT" the columns are. A mixed
    // spelling such as "It" is treated as the default.
    const bool it = kind && (krsl_text_records::trim_view(*kind) == "it" || krsl_text_records::trim_view(*kind) == "IT");
    const mat3_sp s = it ? m : transpose(m);
    cell_params6 p;
    cell_from_metric(matmul(matmul(transpose(s), cell.GD), s), p);
    plain_cell(p, new_cell);
}

// The search runs through up to 5^9 = 1953125 matrices and returns the first match. A symmetric
// lattice can have several, so the scan order decides which one is found. m doubles as the trial
// buffer and is overwritten even when nothing matches.
void get_transfm_matrix(const crystal_cell_type& reference, const crystal_cell_type& target, mat3_sp& m, bool& found,
                        float tolerance) {
    found = false;
    // The nine entries as digits of an odometer in the order M(1,1)
    // (outermost), M(2,1), M(3,1), M(1,2), ..., M(3,3) (innermost): the
    // column-major order of the matrix.
    fixed_array1<int, 1, 9> e;
    e.fill(-2);
    e(9) = -3;  // the first increment below gives the first matrix
    mat3_i k;
    while (true) {
        // Digits at 2 fall back to -2 and carry to the left: (.., 1, 2, 2) is followed by (.., 2,
        // -2, -2). A carry past the first digit ends the scan.
        long pos = 9;
        while (pos >= 1 && e(pos) == 2) {
            e(pos) = -2;
            --pos;
        }
        if (pos < 1) break;
        ++e(pos);
        for (long q = 1; q <= 9; ++q) k((q - 1) % 3 + 1, (q - 1) / 3 + 1) = e(q);
        if (krsl_math_3d::determ_a_i(k) != 1) continue;
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) m(i, j) = static_cast<float>(k(i, j));
        const cell_params6 p = changed_parameters(reference.GD, m);
        float d = 0.0f;
        for (long i = 1; i <= 3; ++i)
            d += std::fabs(p(i) - target.cell_par(i)) + std::fabs(p(i + 3) - target.cell_ang(i));
        if (d < tolerance) {
            found = true;
            return;
        }
    }
}

void get_primitive_cell(std::string_view lattice, const crystal_cell_type& centred, crystal_cell_type& primitive,
                        mat3_sp& m) {
    const std::string l = krsl_text_records::adjustl(lattice);
    const char c = l.empty() ? ' ' : static_cast<char>(l[0] >= 'a' && l[0] <= 'z' ? l[0] - 32 : l[0]);
    const float h = 0.5f, t1 = 1.0f / 3.0f, t2 = 2.0f / 3.0f;
    switch (c) {
    // The rows are the primitive vectors in the centred basis. The determinants are 1/2 for A, B,
    // C and I, 1/4 for F and 1/3 for R, one over the number of lattice points per centred cell,
    // and positive, so the handedness is kept.
    case 'A': m = mat3_sp{{1, 0, 0}, {0, h, h}, {0, -h, h}}; break;
    case 'B': m = mat3_sp{{h, 0, h}, {0, 1, 0}, {-h, 0, h}}; break;
    case 'C': m = mat3_sp{{h, h, 0}, {-h, h, 0}, {0, 0, 1}}; break;
    case 'F': m = mat3_sp{{h, 0, h}, {h, h, 0}, {0, h, h}}; break;
    case 'I': m = mat3_sp{{1, 0, 0}, {0, 1, 0}, {h, h, h}}; break;
    case 'R': m = mat3_sp{{t2, t1, t1}, {-t1, t1, t1}, {-t1, -t2, t1}}; break;
    default:
        primitive = centred;
        m = identity;
        return;
    }
    // The Cartesian primitive vectors and their metric.
    fixed_array1<vec3_sp, 1, 3> v;
    for (long i = 1; i <= 3; ++i) v(i) = matvec(centred.Cr_Orth_cel, vec3_sp{m(i, 1), m(i, 2), m(i, 3)});
    mat3_sp g;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) g(i, j) = dot_product(v(i), v(j));
    cell_params6 p;
    cell_from_metric(g, p);
    plain_cell(p, primitive);
}

// The status is dropped, so a failure shows in the error state set by reduce. m is filled only
// when cell is given as well.
void niggli_cell_nigglimat(niggli_matrix& nmat, niggli_point* point, crystal_cell_type* cell, mat3_sp* m) {
    reduce(nmat, point, cell, m);
}

void niggli_cell_abc(cell_params6& params, niggli_point* point, crystal_cell_type* cell, mat3_sp* m) {
    niggli_matrix nm;
    nm(1, 1) = params(1) * params(1);
    nm(1, 2) = params(2) * params(2);
    nm(1, 3) = params(3) * params(3);
    nm(2, 1) = params(2) * params(3) * cosd_sp(params(4));
    nm(2, 2) = params(1) * params(3) * cosd_sp(params(5));
    nm(2, 3) = params(1) * params(2) * cosd_sp(params(6));
    crystal_cell_type local;
    // The matrix search needs a reduced cell to aim at, so a local one is used when the caller
    // wants m alone.
    if (m && !cell) cell = &local;
    if (reduce(nm, point, cell, m) == reduction::failed) return;
    params = niggli_parameters(nm(1, 1), nm(1, 2), nm(1, 3), 2.0f * nm(2, 1), 2.0f * nm(2, 2), 2.0f * nm(2, 3));
}

void niggli_cell_params(float& a, float& b, float& c, float& alpha, float& beta, float& gamma, niggli_point* point,
                        crystal_cell_type* cell, mat3_sp* m) {
    init_err_crys();
    // Any two angles must add up to at least one degree more than the third. 60 and 50 with 109.5
    // are refused, since 110 < 110.5.
    if (alpha + beta < gamma + 1.0f || alpha + gamma < beta + 1.0f || beta + gamma < alpha + 1.0f) {
        set_err_crys(" The provided angles cannot set a unit cell!");
        return;
    }
    crystal_cell_type given;
    set_crystal_cell(vec3_sp{a, b, c}, vec3_sp{alpha, beta, gamma}, given);
    if (err_crys) return;
    niggli_matrix nm = niggli_of_metric(given.GD);
    // Noted before cell may be pointed at local, after which it no longer tells whether the caller
    // passed a record.
    const bool replace = cell == nullptr;
    crystal_cell_type local;
    if (m && !cell) cell = &local;
    if (reduce(nm, point, cell, m) == reduction::failed) return;
    if (!replace) return;
    const cell_params6 p =
        niggli_parameters(nm(1, 1), nm(1, 2), nm(1, 3), 2.0f * nm(2, 1), 2.0f * nm(2, 2), 2.0f * nm(2, 3));
    a = p(1);
    b = p(2);
    c = p(3);
    alpha = p(4);
    beta = p(5);
    gamma = p(6);
}

void niggli_cell_type(crystal_cell_type& given, niggli_point* point, crystal_cell_type* cell, mat3_sp* m) {
    init_err_crys();
    niggli_matrix nm = niggli_of_metric(given.GD);
    crystal_cell_type reduced;
    const reduction r = reduce(nm, point, cell ? cell : &reduced, m);
    if (r == reduction::failed) return;
    if (!cell) given = reduced;
}

void niggli_cell_vect(const vec3_sp& a, const vec3_sp& b, const vec3_sp& c, niggli_point* point,
                      crystal_cell_type* cell, mat3_sp* m) {
    if (std::fabs(krsl_math_3d::determ_v_r(a, b, c)) < 1.0e-4f) {
        set_err_crys(" The three input vectors are nor linearly independent!");
        return;
    }
    niggli_matrix nm;
    nm(1, 1) = dot_product(a, a);
    nm(1, 2) = dot_product(b, b);
    nm(1, 3) = dot_product(c, c);
    nm(2, 1) = dot_product(b, c);
    nm(2, 2) = dot_product(c, a);
    nm(2, 3) = dot_product(a, b);
    crystal_cell_type local;
    if (m && !cell) cell = &local;
    reduce(nm, point, cell, m);
}

void get_basis_from_uvw(float dmin, const vec3_i& axis, const crystal_cell_type& cell, zone_basis_type& basis,
                        bool& found, bool direct) {
    found = false;
    basis.layer_index = 0;
    vec3_i ax = axis;
    long dom = 1;
    for (long i = 2; i <= 3; ++i)
        if (std::abs(ax(i)) > std::abs(ax(dom))) dom = i;
    if (ax(dom) < 0)
        for (long i = 1; i <= 3; ++i) ax(i) = -ax(i);
    basis.zone_axis = ax;
    if (ax(dom) == 0) return;  // no axis
    const long j1 = dom == 1 ? 2 : 1, j2 = dom == 3 ? 2 : 3;
    const int lim = 3 * std::abs(ax(dom));
    const mat3_sp g = direct ? mat3_sp(cell.GD) : mat3_sp(cell.GR);
    // q is a squared length, which for a reciprocal vector is 1/d^2. dmin is therefore an upper
    // limit on the length in direct space and a lower limit on d in reciprocal space.
    const float qmax = direct ? dmin * dmin : 1.0f / (dmin * dmin);
    auto range = [&](long j) {
        const float r = direct ? dmin / cell.cell_par(j) + 1.0f : cell.cell_par(j) / dmin + 1.0f;
        return std::min(lim, static_cast<int>(std::lround(r)));
    };
    const int n1 = range(j1), n2 = range(j2);
    // The start vectors take part in the collinearity tests until real ones replace them, which
    // first and second record.
    vec3_i best1{71, 121, 113}, best2{117, 91, -111};
    float q1 = 1.0e5f, q2 = 1.0e5f;
    bool first = false, second = false;
    for (int h1 = n1; h1 >= -n1; --h1)
        for (int h2 = n2; h2 >= -n2; --h2) {
            if (h1 == 0 && h2 == 0) continue;
            // The condition h.axis = 0 is solved for the dominant component, which must come out
            // as an integer. For [1 1 2], h1 = 1 and h2 = 0 leave -1, not divisible by 2, while h1
            // = h2 = 1 give (1 1 -1).
            const int num = -(ax(j1) * h1 + ax(j2) * h2);
            if (num % ax(dom) != 0) continue;
            vec3_i h;
            h(j1) = h1;
            h(j2) = h2;
            h(dom) = num / ax(dom);
            const vec3_sp hf{static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3))};
            const float q = dot_product(hf, matvec(g, hf));
            if (q < 1.0e-20f || q > qmax) continue;
            if (q < q1) {
                // The old shortest vector moves to second place unless the new one is parallel to
                // it; in that case the second vector stays, being parallel to neither.
                if (!krsl_math_general::co_linear_i(h, best1, 3)) {
                    best2 = best1;
                    q2 = q1;
                    if (first) second = true;
                }
                best1 = h;
                q1 = q;
                first = true;
            } else if (q < q2 && !krsl_math_general::co_linear_i(h, best1, 3)) {
                best2 = h;
                q2 = q;
                second = true;
            }
        }
    // A vector with two or more negative components, or one negative and two zero ones, is turned round.
    auto turn = [](vec3_i& v) {
        int neg = 0, zero = 0;
        for (long i = 1; i <= 3; ++i) {
            if (v(i) < 0) ++neg;
            if (v(i) == 0) ++zero;
        }
        if (neg >= 2 || (neg == 1 && zero == 2))
            for (long i = 1; i <= 3; ++i) v(i) = -v(i);
    };
    turn(best1);
    turn(best2);
    basis.basis_1 = best1;
    basis.basis_2 = best2;
    // With a single direction in range found is false, although basis_2 has been written with its
    // start value.
    found = first && second;
}

} // namespace krsl_crystal_metrics
