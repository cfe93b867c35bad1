// krsl_math_3d: barycentres, planes through points (with standard
// deviations by perturbation), centroids of coordination polyhedra and
// polyhedron volumes.
#include <cmath>
#include <limits>
#include <vector>

#include "math/KRSL_Math_3D.h"

namespace krsl_math_3d {

namespace mg = krsl_math_general;

namespace {
vec3_sp sub(const vec3_sp& a, const vec3_sp& b) { return vec3_sp{a(1) - b(1), a(2) - b(2), a(3) - b(3)}; }
float length(const vec3_sp& a) { return std::sqrt(dot_product(a, a)); }
// Points given to the barycentre, plane and volume routines are stored one per row and read here;
// get_centroid_coord stores one vertex per column and reads through col_of. Mixing the two
// transposes the coordinates without any error.
vec3_sp row_of(mg::cmat_view<float> m, long i) { return vec3_sp{m(i, 1), m(i, 2), m(i, 3)}; }
vec3_sp col_of(mg::cmat_view<float> m, long j) { return vec3_sp{m(1, j), m(2, j), m(3, j)}; }
// Cramer's rule for w c = rhs with det w given.
vec3_sp cramer(const mat3_sp& w, const vec3_sp& rhs, float det) {
    // The caller must have rejected a det near zero, since it is divided by without a test.
    vec3_sp c;
    for (int k = 1; k <= 3; ++k) {
        // A fresh copy of w for each unknown restores the column that the previous turn overwrote
        // with rhs.
        mat3_sp wk = w;
        for (int i = 1; i <= 3; ++i) wk(i, k) = rhs(i);
        c(k) = determ_a_r(wk) / det;
    }
    return c;
}
} // namespace

// ---- barycentres ---------------------------------------------------------------------------

namespace {
// The deviations are computed only when both sigmas and centre_sd are given; the two public
// overloads pass either both or neither. Outputs are zeroed before n is tested, so a rejected call
// leaves zeros and not old values.
void baricentre_impl(int n, mg::cmat_view<float> points, vec3_sp& centre, const mg::cmat_view<float>* sigmas,
                     vec3_sp* centre_sd) {
    init_err_math3d();
    if (centre_sd) centre_sd->fill(0.0f);
    centre.fill(0.0f);
    if (n <= 0) {
        set_err_math3d("Number of Points for Baricenter calculations was zero or negative!");
        return;
    }
    const float fn = static_cast<float>(n);
    for (int k = 1; k <= 3; ++k) {
        float s = 0.0f;
        for (long i = 1; i <= n; ++i) s = s + points(i, k);
        centre(k) = s / fn;
    }
    if (sigmas && centre_sd) {
        // The deviation is the plain mean of the absolute sigmas, not a sum of squares: 0.01, 0.02
        // and 0.03 give 0.02.
        for (int k = 1; k <= 3; ++k) {
            float s = 0.0f;
            for (long i = 1; i <= n; ++i) s = s + std::fabs((*sigmas)(i, k));
            (*centre_sd)(k) = s / fn;
        }
    }
}
} // namespace

void get_baricentre(int n, mg::cmat_view<float> points, vec3_sp& centre) {
    baricentre_impl(n, points, centre, nullptr, nullptr);
}
void get_baricentre(int n, mg::cmat_view<float> points, vec3_sp& centre, mg::cmat_view<float> sigmas, vec3_sp& centre_sd) {
    baricentre_impl(n, points, centre, &sigmas, &centre_sd);
}

// ---- planes ---------------------------------------------------------------------------------

void get_plane_from_3points(const vec3_sp& p1, const vec3_sp& p2, const vec3_sp& p3, float& a, float& b, float& c, float& d) {
    // The normal follows the order of the points, and d is chosen so that a x + b y + c z + d = 0.
    // For (0,0,1), (1,0,1), (0,1,1) the product is (0,0,1) and d is -1. Points on one line give mm
    // = 0, so the caller must exclude them, as get_centroid_coord does.
    const vec3_sp m = cross_product_sp(sub(p2, p1), sub(p3, p1));
    const float mm = length(m);
    a = m(1) / mm;
    b = m(2) / mm;
    c = m(3) / mm;
    d = -(a * p2(1) + b * p2(2) + c * p2(3));
}

namespace {

// The generator of the perturbation signs: a lagged additive sequence of
// three saved values modulo 1e8.
float next_generator_value() {
    // M1, M2 and M3 outlive the call, so the signs drawn for one plane depend on the planes
    // computed before it. Concurrent callers would share this sequence.
    float g = M1 + M2 + M3;
    // The added constant keeps the sequence from staying at zero when all three saved values are
    // zero.
    if (M2 < 5.0e7f) g = g + 1357.0f;
    // Three saved values below 1e8 sum to less than 3e8, so up to two subtractions bring the
    // result back into range: 4e7 + 6e7 + 9e7 = 1.9e8 becomes 9e7.
    if (g >= 1.0e8f) g = g - 1.0e8f;
    if (g >= 1.0e8f) g = g - 1.0e8f;
    // The shift must run from the oldest value to the newest, otherwise a value is overwritten
    // before it has been moved on.
    M1 = M2;
    M2 = M3;
    M3 = g;
    return g;
}

using point_list = std::vector<vec3_sp>; // element 0 unused: points 1..n

// Smallest eigenvalue of the moment matrix: the smaller root of the
// characteristic polynomial without its cubic term, refined by Newton steps
// on the full polynomial.  False when the quadratic has no real root.
bool smallest_moment(const mat3_sp& a, float& mu) {
    constexpr int max_newton = 50;
    const float axx = a(1, 1), axy = a(1, 2), axz = a(1, 3), ayy = a(2, 2), ayz = a(2, 3), azz = a(3, 3);
    const float t = axx + ayy + azz;
    const float d = determ_a_r(a);
    // With t the trace and d the determinant, det(A - mu I) = -mu^3 + t mu^2 + c mu + d, where c
    // is minus the sum of the principal 2x2 minors.
    const float c = axy * axy + axz * axz + ayz * ayz - axx * ayy - axx * azz - ayy * azz;
    // A vanishing determinant means a zero eigenvalue: the points already lie in one plane and no
    // root needs to be sought.
    if (std::fabs(d) < eps) {
        mu = 0.0f;
        return true;
    }
    const float disc = c * c - 4.0f * d * t;
    // Equal moments in all directions end here: for diag(1,1,1), t = 3, c = -3, d = 1 and disc = 9
    // - 12 = -3. The false return reaches get_plane_from_points, which reports the error.
    if (disc < 0.0f) return false;
    // For diag(1,4,9), t = 14, c = -49 and d = 36, so disc = 385 and the start is about 1.049; the
    // first Newton step gives about 0.999, near the true root 1.
    mu = (-c - std::sqrt(disc)) / (2.0f * t);
    if (std::fabs(mu) >= eps) {
        for (int it = 0; it < max_newton; ++it) {
            const float f = -mu * mu * mu + t * mu * mu + c * mu + d;
            if (std::fabs(f) <= eps) break;
            const float fp = -3.0f * mu * mu + 2.0f * t * mu + c;
            if (fp == 0.0f) break;
            mu = mu - f / fp;
        }
    }
    return true;
}

vec3_sp normalised(const vec3_sp& v) {
    const float l = length(v);
    return vec3_sp{v(1) / l, v(2) / l, v(3) / l};
}

// The plane of the current points: unit normal p and constant t = p . (a
// point of the plane).  False when the eigenvalue estimate fails.
bool plane_of(int n, const point_list& x, const point_list& s, vec3_sp& p, float& t) {
    // Three points fix the plane exactly, so the sigmas play no part. The triple product x1 . (x2
    // x x3) equals x1 . m, because the other terms of m are perpendicular to x1; dividing it by mm
    // therefore gives p . x1.
    if (n == 3) {
        const vec3_sp m = cross_product_sp(sub(x[2], x[1]), sub(x[3], x[1]));
        const float mm = length(m);
        p = vec3_sp{m(1) / mm, m(2) / mm, m(3) / mm};
        t = dot_product(x[1], cross_product_sp(x[2], x[3])) / mm;
        return true;
    }
    // Barycentre and moments about it.
    vec3_sp xm;
    for (int k = 1; k <= 3; ++k) {
        float sum = 0.0f;
        for (int i = 1; i <= n; ++i) sum = sum + x[static_cast<std::size_t>(i)](k);
        xm(k) = sum / static_cast<float>(n);
    }
    // The sums start from the default-constructed matrix and so rely on its being zero. Only the
    // upper triangle is accumulated; the loop after it mirrors the rest.
    mat3_sp a;
    for (int i = 1; i <= n; ++i) {
        const vec3_sp r = sub(x[static_cast<std::size_t>(i)], xm);
        for (int v = 1; v <= 3; ++v)
            for (int u = 1; u <= v; ++u) a(u, v) = a(u, v) + r(u) * r(v);
    }
    for (int v = 1; v <= 3; ++v)
        for (int u = v + 1; u <= 3; ++u) a(u, v) = a(v, u);
    const float tiny = std::numeric_limits<float>::min();
    // Written as a negated comparison, so that a NaN also counts as negligible.
    auto negligible = [&](float q) { return !(std::fabs(q) > tiny); };
    // A zero row of moments means that the coordinate is the same for all points, and its axis is
    // the normal. Points that all have z = 2 reach the third branch and get (0,0,1).
    if (negligible(a(1, 1)) && negligible(a(1, 2)) && negligible(a(1, 3))) {
        p = vec3_sp{1.0f, 0.0f, 0.0f};
    } else if (negligible(a(1, 2)) && negligible(a(2, 2)) && negligible(a(2, 3))) {
        p = vec3_sp{0.0f, 1.0f, 0.0f};
    } else if (negligible(a(1, 3)) && negligible(a(2, 3)) && negligible(a(3, 3))) {
        p = vec3_sp{0.0f, 0.0f, 1.0f};
    } else {
        float mu = 0.0f;
        if (!smallest_moment(a, mu)) return false;
        mat3_sp b = a;
        for (int k = 1; k <= 3; ++k) b(k, k) = a(k, k) - mu;
        // Null vector of the first two rows of A - mu I; when those rows are
        // parallel (a normal perpendicular to z), of the other pairs of rows.
        vec3_sp q{b(1, 3) * b(2, 2) - b(1, 2) * b(2, 3), b(2, 3) * b(1, 1) - b(1, 2) * b(1, 3),
                  b(1, 2) * b(1, 2) - b(1, 1) * b(2, 2)};
        // The length of q divided by ref is the sine of the angle between the two rows, which
        // makes the test independent of the size of the moments. The negated comparison also
        // catches a zero row, where both sides are 0.
        const float ref = length(row_of(b, 1)) * length(row_of(b, 2));
        if (!(length(q) > 1.0e-6f * ref)) {
            const vec3_sp q13 = cross_product_sp(row_of(b, 1), row_of(b, 3));
            const vec3_sp q23 = cross_product_sp(row_of(b, 2), row_of(b, 3));
            const vec3_sp& best = length(q13) >= length(q23) ? q13 : q23;
            if (length(best) > length(q)) q = best;
        }
        p = normalised(q);
    }
    // Weighted refinement by inverse iteration.
    std::vector<float> w(static_cast<std::size_t>(n) + 1, 0.0f);
    for (int pass = 0;; ++pass) {
        float wsum = 0.0f;
        for (int i = 1; i <= n; ++i) {
            const vec3_sp& si = s[static_cast<std::size_t>(i)];
            const float a1 = p(1) * si(1), a2 = p(2) * si(2), a3 = p(3) * si(3);
            // The weight is the inverse variance of the point along the current normal, which is
            // why it is recomputed in each pass. It requires a non-zero sigma in some direction
            // that p has a component in.
            w[static_cast<std::size_t>(i)] = 1.0f / (a1 * a1 + a2 * a2 + a3 * a3);
            wsum = wsum + w[static_cast<std::size_t>(i)];
        }
        const float wmean = wsum / static_cast<float>(n);
        float wt = 0.0f;
        vec3_sp wx;
        mat3_sp wxx;
        for (int i = 1; i <= n; ++i) {
            float& wi = w[static_cast<std::size_t>(i)];
            // Scaling to a mean weight of 1 keeps the determinant test below independent of the
            // size of the sigmas. With p along z and two points of sigma 0.01 and 0.02, the
            // weights 10000 and 2500 become 1.6 and 0.4.
            wi = wi / wmean;
            wt = wt + wi;
            const vec3_sp& xi = x[static_cast<std::size_t>(i)];
            for (int u = 1; u <= 3; ++u) {
                wx(u) = wx(u) + wi * xi(u);
                for (int v = 1; v <= 3; ++v) wxx(u, v) = wxx(u, v) + wi * xi(u) * xi(v);
            }
        }
        mat3_sp aw;
        for (int v = 1; v <= 3; ++v)
            for (int u = 1; u <= 3; ++u) aw(u, v) = wxx(u, v) - wx(u) * wx(v) / wt;
        // A nearly singular matrix cannot be inverted; the points are then flat enough for the
        // current p to stand, and the plane is put through the unweighted barycentre.
        if (std::fabs(determ_a_r(aw)) <= eps / 10.0f) {
            t = dot_product(p, xm);
            return true;
        }
        // Multiplying by the inverse stretches the direction of the smallest moment most: moments
        // 0.01 and 1 are scaled by 100 and 1, so p turns towards the normal with each pass.
        const vec3_sp pn = normalised(matvec(invert_sp(aw), p));
        const vec3_sp g{wx(1) / wt, wx(2) / wt, wx(3) / wt}; // weighted centroid
        bool converged = true;
        // Absolute values are compared because p and -p describe the same plane.
        for (int k = 1; k <= 3; ++k)
            if (!(std::fabs(std::fabs(pn(k)) - std::fabs(p(k))) < eps)) converged = false;
        p = pn;
        if (converged || pass + 1 > 200) {
            // Also after the last allowed pass: the plane through the
            // weighted centroid of the last weights.
            t = dot_product(p, g);
            return true;
        }
    }
}

} // namespace

void get_plane_from_points(int n, mg::cmat_view<float> points, mg::cmat_view<float> sigmas,
                           krsl_text_records::fixed_array1<float, 1, 4>& plane,
                           krsl_text_records::fixed_array1<float, 1, 4>* plane_sd, std::string_view mode,
                           const mat3_sp* matrix) {
    init_err_math3d();
    plane.fill(0.0f);
    if (plane_sd) plane_sd->fill(0.0f);
    if (n < 3) {
        set_err_math3d("The number of Points is less than 3!");
        return;
    }
    // Only the first non-blank character of mode counts; anything but F or f, an empty mode
    // included, means orthogonal coordinates.
    char letter = ' ';
    for (char ch : mode)
        if (ch != ' ') { letter = ch; break; }
    const bool fractional = letter == 'F' || letter == 'f';
    if (fractional && matrix == nullptr) {
        set_err_math3d("You need pass the Metric array to convert Fractional to Orthogonal coordinates!");
        return;
    }
    point_list x(static_cast<std::size_t>(n) + 1), s(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        x[static_cast<std::size_t>(i)] = row_of(points, i);
        s[static_cast<std::size_t>(i)] = row_of(sigmas, i);
        if (fractional) {
            x[static_cast<std::size_t>(i)] = matvec(*matrix, x[static_cast<std::size_t>(i)]);
            s[static_cast<std::size_t>(i)] = matvec(*matrix, s[static_cast<std::size_t>(i)]);
        }
    }
    // Each trial is displaced from these unperturbed points and not from the previous trial, so
    // the steps do not add up to a random walk.
    const point_list x0 = x;
    vec3_sp p_ref;
    float t_ref = 0.0f;
    krsl_text_records::fixed_array1<float, 1, 4> q; // squared deviations of p(1..3) and t
    const float small = eps / 10.0f;
    // Trial 0 uses the given points and sets the reference; the 200 others are perturbed. Each
    // turn prepares the points of the next one, hence the break before the perturbation in the
    // last turn.
    for (int trial = 0; trial <= 200; ++trial) {
        vec3_sp p;
        float t = 0.0f;
        // A failure in any trial abandons the whole calculation; plane is assigned only after the
        // loop, so it is still zero then.
        if (!plane_of(n, x, s, p, t)) {
            set_err_math3d("Error in Get_Plane_From_Points Procedure!");
            return;
        }
        if (trial == 0) {
            p_ref = p;
            t_ref = t;
        } else if (dot_product(p, p_ref) < 0.0f) {
            // (p, t) and (-p, -t) are one plane: the normal of a perturbed
            // trial is compared with the reference on the same side, or a
            // change of side (points exactly in a coordinate plane take the
            // axis as their first normal, perturbed ones the eigenvector,
            // which may point the other way) would count as a deviation of 2.
            p = vec3_sp{-p(1), -p(2), -p(3)};
            t = -t;
        }
        for (int k = 1; k <= 3; ++k) {
            const float dl = std::fabs(p(k) - p_ref(k));
            if (dl > small) q(k) = q(k) + dl * dl;
        }
        const float dl = std::fabs(t - t_ref);
        if (dl > small) q(4) = q(4) + dl * dl;
        if (trial == 200) break;
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= 3; ++k) {
                // One value is drawn for each coordinate, and the middle of the generator's range
                // decides the sign of the step.
                const float g = next_generator_value();
                const float step = 0.001f * s[static_cast<std::size_t>(i)](k);
                x[static_cast<std::size_t>(i)](k) =
                    g >= 5.0e7f ? x0[static_cast<std::size_t>(i)](k) + step : x0[static_cast<std::size_t>(i)](k) - step;
            }
    }
    plane = krsl_text_records::fixed_array1<float, 1, 4>{p_ref(1), p_ref(2), p_ref(3), -t_ref};
    // The factor is 1000 / sqrt(200): it takes the root mean square over the 200 trials and undoes
    // the step of 0.001 sigma. A sum q of 2e-6 gives 0.1; sums up to 1e-8, a deviation of about
    // 0.007, are reported as 0.
    if (plane_sd)
        for (int k = 1; k <= 4; ++k) (*plane_sd)(k) = q(k) > 1.0e-8f ? 70.71068f * std::sqrt(q(k)) : 0.0f;
}

// ---- centroids ----------------------------------------------------------------------------------

void get_centroid_coord(int n, mg::cmat_view<float> vertices, vec3_sp& centroid, vec3_sp& baricentre) {
    init_err_math3d();
    centroid.fill(0.0f);
    baricentre.fill(0.0f);
    if (n < 3) {
        set_err_math3d("Centroid calculation needs 3 vertives as minimum");
        return;
    }
    if (n == 3) {
        const vec3_sp p1 = col_of(vertices, 1), p2 = col_of(vertices, 2), p3 = col_of(vertices, 3);
        const vec3_sp m = cross_product_sp(sub(p2, p1), sub(p3, p1));
        // This test must precede get_plane_from_3points, which divides by the length of this
        // product.
        if (m(1) == 0.0f && m(2) == 0.0f && m(3) == 0.0f) {
            set_err_math3d("Imposible to define a Plane with the three given points ");
            return;
        }
        float ra = 0, rb = 0, rc = 0, d1 = 0;
        get_plane_from_3points(p1, p2, p3, ra, rb, rc, d1);
        vec3_sp r{ra, rb, rc};
        const float rl = mg::euclidean_norm(3, r);
        r = vec3_sp{r(1) / rl, r(2) / rl, r(3) / rl};
        vec3_sp u = sub(p2, p1), v = sub(p3, p1);
        const float ul = mg::euclidean_norm(3, u), vl = mg::euclidean_norm(3, v);
        if (ul <= 1.0e-4f || vl <= 1.0e-4f) {
            set_err_math3d("Check your points! Seems that two of them are equal");
            return;
        }
        const vec3_sp half_u{u(1) / 2.0f, u(2) / 2.0f, u(3) / 2.0f}, half_v{v(1) / 2.0f, v(2) / 2.0f, v(3) / 2.0f};
        u = vec3_sp{u(1) / ul, u(2) / ul, u(3) / ul};
        v = vec3_sp{v(1) / vl, v(2) / vl, v(3) / vl};
        const vec3_sp mid_u{p1(1) + half_u(1), p1(2) + half_u(2), p1(3) + half_u(3)};
        const vec3_sp mid_v{p1(1) + half_v(1), p1(2) + half_v(2), p1(3) + half_v(3)};
        // The centre of the circle through the points is where three planes meet: that of the
        // triangle and those halving the edges p1-p2 and p1-p3 at right angles. These are the
        // constants of the last two.
        const float d2 = -dot_product(u, mid_u), d3 = -dot_product(v, mid_v);
        const mat3_sp w{{r(1), r(2), r(3)}, {u(1), u(2), u(3)}, {v(1), v(2), v(3)}};
        // The rows are unit vectors and r is perpendicular to u and v, so det is the sine of the
        // angle at p1, and nearly collinear points are rejected.
        const float det = determ_a_r(w);
        if (std::fabs(det) <= 1.0e-4f) {
            set_err_math3d("Determinant is singular to calculate Centroid point");
            return;
        }
        // For (0,0,0), (2,0,0), (0,2,0) the planes are z = 0, x = 1 and y = 1: centroid is
        // (1,1,0), while baricentre is (2/3,2/3,0).
        centroid = cramer(w, vec3_sp{-d1, -d2, -d3}, det);
        for (int k = 1; k <= 3; ++k) baricentre(k) = (p1(k) + p2(k) + p3(k)) / 3.0f;
        return;
    }
    // Best-fitting sphere: sums of the coordinates, their products and the
    // cubic terms.
    float sx = 0, sy = 0, sz = 0, sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
    float sxxx = 0, syyy = 0, szzz = 0, sxxy = 0, sxxz = 0, sxyy = 0, syyz = 0, sxzz = 0, syzz = 0;
    for (long j = 1; j <= n; ++j) {
        const float x = vertices(1, j), y = vertices(2, j), z = vertices(3, j);
        sx = sx + x;
        sy = sy + y;
        sz = sz + z;
        sxx = sxx + x * x;
        sxy = sxy + x * y;
        sxz = sxz + x * z;
        syy = syy + y * y;
        syz = syz + y * z;
        szz = szz + z * z;
        sxxx = sxxx + x * x * x;
        syyy = syyy + y * y * y;
        szzz = szzz + z * z * z;
        sxxy = sxxy + x * x * y;
        sxxz = sxxz + x * x * z;
        sxyy = sxyy + x * y * y;
        syyz = syyz + y * y * z;
        sxzz = sxzz + x * z * z;
        syzz = syzz + y * z * z;
    }
    const float fn = static_cast<float>(n);
    // Least squares on 2 c . p + const = |p|^2, with the constant eliminated, leaves w c = t in
    // moments about the mean. For (2,0,0), (0,0,0), (1,1,0), (1,-1,0), (1,0,1), (1,0,-1) the x
    // terms are 8 - 36/6 = 2 and 0.5 (16 - 6*12/6) = 2, so c(1) = 1.
    const mat3_sp w{{sxx - sx * sx / fn, sxy - sx * sy / fn, sxz - sx * sz / fn},
                    {sxy - sx * sy / fn, syy - sy * sy / fn, syz - sy * sz / fn},
                    {sxz - sx * sz / fn, syz - sy * sz / fn, szz - sz * sz / fn}};
    const float sp2 = sxx + syy + szz; // sum of |p|^2
    const vec3_sp t{0.5f * ((sxxx + sxyy + sxzz) - sx * sp2 / fn), 0.5f * ((sxxy + syyy + syzz) - sy * sp2 / fn),
                    0.5f * ((sxxz + syyz + szzz) - sz * sp2 / fn)};
    const float det = determ_a_r(w);
    // Vertices in one plane do not determine a sphere and end here, with both outputs still zero.
    if (std::fabs(det) <= 1.0e-4f) {
        set_err_math3d("Determinant is singular to calculate Centroid point");
        return;
    }
    centroid = cramer(w, t, det);
    baricentre = vec3_sp{sx / fn, sy / fn, sz / fn};
}

// ---- polyhedron volume ----------------------------------------------------------------------------

float polyhedron_volume(int n, mg::cmat_view<float> vertices, const vec3_sp& centre) {
    init_err_math3d();
    if (n < 4) {
        set_err_math3d("The number of vertices for polyhedron volume is less than 4");
        return 0.0f;
    }
    std::vector<vec3_sp> r(static_cast<std::size_t>(n) + 1);
    // With the centre as origin, the plane distance h below is also the height of the pyramid from
    // the centre. The centre has to lie inside the polyhedron for these pyramids to fill it.
    for (int j = 1; j <= n; ++j) r[static_cast<std::size_t>(j)] = sub(row_of(vertices, j), centre);
    auto at = [&](int k) -> const vec3_sp& { return r[static_cast<std::size_t>(k)]; };
    float volume = 0.0f;
    for (int i = 1; i <= n - 2; ++i)
        for (int j = i + 1; j <= n - 1; ++j)
            for (int l = j + 1; l <= n; ++l) {
                const vec3_sp dv = cross_product_sp(sub(at(j), at(i)), sub(at(l), at(i)));
                const float dn = length(dv);
                // Three vertices on one line make no triangle (and no normal).
                if (!(dn > 0.0f)) continue;
                const float area = dn / 2.0f;
                const float h = dot_product(at(i), dv) / dn;
                // A triangle whose plane passes through the centre spans no volume, and h would
                // give no side to compare the other vertices with.
                if (std::fabs(h) < 1.0e-5f) continue;
                float divisor = 3.0f;
                bool face = true;
                for (int m = 1; m <= n; ++m) {
                    if (m == i || m == j || m == l) continue;
                    // Positive when vertex m lies on the same side of the plane as the centre. A
                    // clearly negative value puts m beyond the plane, so the triangle is not a
                    // face.
                    const float s = (dot_product(sub(at(i), at(m)), dv) / dn) * h;
                    if (s < -0.001f) {
                        face = false;
                        break;
                    }
                    // A further vertex in the plane means a four-cornered face, whose four
                    // triangles cover it twice; hence 6 instead of 3. For a cube of edge 2, each
                    // face gives 4 * 2 * 1 / 6 = 4/3, and six faces give 8.
                    if (std::fabs(s) < 0.001f) divisor = 6.0f;
                }
                if (face) volume = volume + area * std::fabs(h) / divisor;
            }
    return volume;
}

} // namespace krsl_math_3d
