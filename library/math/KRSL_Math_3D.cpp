// krsl_math_3d: module state, products, determinants, inverses, rotations,
// coordinate systems and the symmetric 3x3 eigenproblem.
#include <cmath>
#include <cstdint>
#include <limits>

#include "math/KRSL_Math_3D.h"

namespace krsl_math_3d {

namespace mg = krsl_math_general;

// Implements 3-vector and 3x3 matrix arithmetic: products, determinants, inverses, axis rotations,
// coordinate conversions and a Jacobi diagonalizer. The products, determinants and plain inverses
// have template bodies in unnamed namespaces, with thin typed functions forwarding to them, while
// the coordinate conversions are written out once per precision. Two pieces of module state are
// shared. The tolerance eps steers the conversions from Cartesian coordinates, and the error pair
// is cleared on entry by matrix_inverse and matrix_diageigen and set when they fail, so a caller
// must read it before the next such call.
void init_err_math3d() { krsl_text_records::clear_error_pair(err_math3d, err_math3d_mess); }
void set_err_math3d(std::string_view message) { krsl_text_records::set_error_pair(err_math3d, err_math3d_mess, message); }
// The value is stored unchecked and stays in force for later conversions in both precisions until
// set_eps or set_eps_default changes it.
void set_eps(float value) { eps = value; }
void set_eps_default() { eps = 1.0e-5f; }

// ---- products ---------------------------------------------------------------------------

namespace {
// The integer variants compute modulo 2^32, as 4-byte two's-complement
// arithmetic wraps, so that an overflow (which goes undetected) gives a
// defined value: the element type of the arithmetic is unsigned for them.
template <class T>
detail::arith_t<T> ar(T v) { return detail::ar<T>(v); }

// Right-handed product: u = (1, 0, 0) and v = (0, 1, 0) give w(3) = 1 * 1 - 0 * 0 = 1, hence (0,
// 0, 1). Swapping the arguments flips the sign. Complex elements are multiplied as they are, with
// no conjugation.
template <class T>
vec3<T> cross(const vec3<T>& u, const vec3<T>& v) {
    vec3<T> w;
    w(1) = static_cast<T>(ar(u(2)) * ar(v(3)) - ar(u(3)) * ar(v(2)));
    w(2) = static_cast<T>(ar(u(3)) * ar(v(1)) - ar(u(1)) * ar(v(3)));
    w(3) = static_cast<T>(ar(u(1)) * ar(v(2)) - ar(u(2)) * ar(v(1)));
    return w;
}
template <class T>
mat3<T> tensor(const vec3<T>& u, const vec3<T>& v) {
    mat3<T> w;
    // The row index runs innermost because the matrix is stored column by column.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) w(i, j) = static_cast<T>(ar(u(i)) * ar(v(j)));
    return w;
}
template <class T>
mat3<T> crossmat(const vec3<T>& a) {
    mat3<T> m; // zero diagonal
    // The signs fix the operand order stated in the header. With a = (0, 0, 1) the non-zero
    // elements are m(1, 2) = 1 and m(2, 1) = -1, so m times (1, 0, 0) is (0, -1, 0), which is x ×
    // a and not a × x.
    m(1, 2) = a(3);
    m(1, 3) = static_cast<T>(-ar(a(2)));
    m(2, 1) = static_cast<T>(-ar(a(3)));
    m(2, 3) = a(1);
    m(3, 1) = a(2);
    m(3, 2) = static_cast<T>(-ar(a(1)));
    return m;
}
} // namespace

vec3_i cross_product_in(const vec3_i& u, const vec3_i& v) { return cross(u, v); }
vec3_sp cross_product_sp(const vec3_sp& u, const vec3_sp& v) { return cross(u, v); }
vec3_dp cross_product_dp(const vec3_dp& u, const vec3_dp& v) { return cross(u, v); }
vec3_cmpl_sp cross_product_cmpl_sp(const vec3_cmpl_sp& u, const vec3_cmpl_sp& v) { return cross(u, v); }
vec3_cmpl_dp cross_product_cmpl_dp(const vec3_cmpl_dp& u, const vec3_cmpl_dp& v) { return cross(u, v); }
mat3_i tensor_product_in(const vec3_i& u, const vec3_i& v) { return tensor(u, v); }
mat3_sp tensor_product_sp(const vec3_sp& u, const vec3_sp& v) { return tensor(u, v); }
mat3_dp tensor_product_dp(const vec3_dp& u, const vec3_dp& v) { return tensor(u, v); }
mat3_cmpl_sp tensor_product_cmpl_sp(const vec3_cmpl_sp& u, const vec3_cmpl_sp& v) { return tensor(u, v); }
mat3_cmpl_dp tensor_product_cmpl_dp(const vec3_cmpl_dp& u, const vec3_cmpl_dp& v) { return tensor(u, v); }
mat3_i mat_cross_in(const vec3_i& a) { return crossmat(a); }
mat3_sp mat_cross_sp(const vec3_sp& a) { return crossmat(a); }
mat3_dp mat_cross_dp(const vec3_dp& a) { return crossmat(a); }
mat3_cmpl_sp mat_cross_cmpl_sp(const vec3_cmpl_sp& a) { return crossmat(a); }
mat3_cmpl_dp mat_cross_cmpl_dp(const vec3_cmpl_dp& a) { return crossmat(a); }

// ---- determinants, inverses, lengths ---------------------------------------------------

namespace {
// Expansion along the first column.
template <class T>
T determ(const mat3<T>& a) {
    // Every element passes through ar, so for int the whole expansion wraps in unsigned arithmetic
    // and is converted back once at the end.
    auto e = [&](int i, int j) { return ar(a(i, j)); };
    // The minus sign of the middle cofactor is absorbed by swapping the two products in its
    // bracket, which is why all three terms are added.
    return static_cast<T>(e(1, 1) * (e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3)) +
                          e(2, 1) * (e(3, 2) * e(1, 3) - e(3, 3) * e(1, 2)) +
                          e(3, 1) * (e(1, 2) * e(2, 3) - e(2, 2) * e(1, 3)));
}
// Cofactor matrix: C(i, j) = (-1)^(i+j) times the minor of row i, column j.
template <class T>
mat3<T> cofactors(const mat3<T>& a) {
    mat3<T> c;
    // The alternating signs are built into the order of each difference: c(1, 2) is a(2, 3) a(3,
    // 1) - a(2, 1) a(3, 3), the negated minor. No separate sign factor may be applied by the
    // callers.
    c(1, 1) = a(2, 2) * a(3, 3) - a(2, 3) * a(3, 2);
    c(1, 2) = a(2, 3) * a(3, 1) - a(2, 1) * a(3, 3);
    c(1, 3) = a(2, 1) * a(3, 2) - a(2, 2) * a(3, 1);
    c(2, 1) = a(1, 3) * a(3, 2) - a(1, 2) * a(3, 3);
    c(2, 2) = a(1, 1) * a(3, 3) - a(1, 3) * a(3, 1);
    c(2, 3) = a(1, 2) * a(3, 1) - a(1, 1) * a(3, 2);
    c(3, 1) = a(1, 2) * a(2, 3) - a(1, 3) * a(2, 2);
    c(3, 2) = a(1, 3) * a(2, 1) - a(1, 1) * a(2, 3);
    c(3, 3) = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
    return c;
}
// Divides the transposed cofactor matrix by the determinant. For the diagonal matrix (2, 4, 5) the
// cofactors are (20, 10, 8) and det is 2 * 20 = 40, giving (0.5, 0.25, 0.2).
template <class T>
mat3<T> invert(const mat3<T>& a) {
    const mat3<T> c = cofactors(a);
    // Expanding along the first row reuses cofactors already at hand.
    const T det = a(1, 1) * c(1, 1) + a(1, 2) * c(1, 2) + a(1, 3) * c(1, 3);
    mat3<T> b;
    // A NaN determinant also fails this comparison, so it too yields the zero matrix.
    if (std::fabs(det) > std::numeric_limits<T>::min()) {
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) b(i, j) = c(j, i) / det;
    }
    return b;
}
} // namespace

int determ_a_i(const mat3_i& a) { return determ(a); }
float determ_a_r(const mat3_sp& a) { return determ(a); }
// The triple product equals the determinant of the matrix with a, b and c as rows; three unit axes
// in order give 1, and exchanging two of them gives -1.
int determ_v_i(const vec3_i& a, const vec3_i& b, const vec3_i& c) { return dot_product(a, cross(b, c)); }
float determ_v_r(const vec3_sp& a, const vec3_sp& b, const vec3_sp& c) { return dot_product(a, cross(b, c)); }
mat3_sp invert_sp(const mat3_sp& a) { return invert(a); }
mat3_dp invert_dp(const mat3_dp& a) { return invert(a); }

// Unlike invert_sp, this reports a singular matrix through both code and the error pair, and its
// threshold is far larger. The threshold is absolute, so it depends on the scale of a: a diagonal
// of three 1.0e-7 has det near 1.0e-21 and is reported as singular.
void matrix_inverse(const mat3_sp& a, mat3_sp& b, int& code) {
    code = 0;
    init_err_math3d();
    const mat3_sp c = cofactors(a);
    // b receives the adjugate before the determinant is tested, which is what a caller finds there
    // on code 1. Since det below still reads a, a and b must be different objects.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) b(i, j) = c(j, i);
    const float det = a(1, 1) * c(1, 1) + a(1, 2) * c(1, 2) + a(1, 3) * c(1, 3);
    if (std::fabs(det) < 1.0e-20f) {
        code = 1;
        set_err_math3d("Singular Matrix: inversion imposible");
        return;
    }
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) b(i, j) = b(i, j) / det;
}

// Transforms b first and then takes the Euclidean norm, so a must map b into orthonormal axes for
// the result to be a true length.
float veclength(const mat3_sp& a, const vec3_sp& b) {
    const vec3_sp v = matvec(a, b);
    return std::sqrt(dot_product(v, v));
}

// ---- rotations -------------------------------------------------------------------------------

vec3_sp rotate_ox(const vec3_sp& x, float angle) {
    const float c = mg::cosd_sp(angle), s = mg::sind_sp(angle);
    return vec3_sp{x(1), c * x(2) - s * x(3), s * x(2) + c * x(3)};
}
// The minus sign sits on the z row here, unlike the other two axes, because a positive turn about
// y carries z towards x: (0, 0, 1) at 90 degrees becomes (1, 0, 0).
vec3_sp rotate_oy(const vec3_sp& x, float angle) {
    const float c = mg::cosd_sp(angle), s = mg::sind_sp(angle);
    return vec3_sp{c * x(1) + s * x(3), x(2), -s * x(1) + c * x(3)};
}
// A positive angle turns x towards y: (1, 0, 0) at 90 degrees becomes (0, 1, 0), up to rounding.
vec3_sp rotate_oz(const vec3_sp& x, float angle) {
    const float c = mg::cosd_sp(angle), s = mg::sind_sp(angle);
    return vec3_sp{c * x(1) - s * x(2), s * x(1) + c * x(2), x(3)};
}

// ---- coordinate systems ------------------------------------------------------------------------

namespace {
constexpr double pi_dp = 3.141592653589793;
// The emptiness test must come first, since mode[0] may not be read on an empty view. Leading
// blanks are not skipped, so " D" means radians.
bool degrees_mode(std::string_view mode) { return !mode.empty() && (mode[0] == 'D' || mode[0] == 'd'); }
// Degree conversions: the angle widened, one 8-byte multiplication, rounded back.
float sp_times(float angle, double factor) { return static_cast<float>(static_cast<double>(angle) * factor); }
} // namespace

void get_cart_from_cylin_sp(float rho, float phi, float zeta, vec3_sp& xo, std::string_view mode) {
    // phi is a by-value parameter, so the conversion leaves the caller's angle untouched.
    if (degrees_mode(mode)) phi = sp_times(phi, mg::to_rad);
    xo(1) = rho * std::cos(phi);
    xo(2) = rho * std::sin(phi);
    xo(3) = zeta;
}
void get_cart_from_cylin_dp(double rho, double phi, double zeta, vec3_dp& xo, std::string_view mode) {
    if (degrees_mode(mode)) phi = phi * mg::to_rad;
    xo(1) = rho * std::cos(phi);
    xo(2) = rho * std::sin(phi);
    xo(3) = zeta;
}

void get_cylindr_coord_sp(const vec3_sp& xo, float& rho, float& phi, float& zeta, std::string_view mode) {
    zeta = xo(3);
    // Close to the z axis the azimuth carries no information, so phi is set to 0 when both x and y
    // are within eps; rho is still computed from the actual values. Otherwise atan2 gives the
    // angle in -pi to pi: (0, -2, 1) in degree mode yields phi = -90, rho = 2, zeta = 1.
    phi = (std::fabs(xo(2)) > eps || std::fabs(xo(1)) > eps) ? std::atan2(xo(2), xo(1)) : 0.0f;
    rho = std::sqrt(xo(1) * xo(1) + xo(2) * xo(2));
    if (degrees_mode(mode)) phi = sp_times(phi, mg::to_deg);
}
void get_cylindr_coord_dp(const vec3_dp& xo, double& rho, double& phi, double& zeta, std::string_view mode) {
    // Widening the shared float tolerance keeps both precisions switching at the same distance
    // from the axis.
    const double e = eps;
    zeta = xo(3);
    phi = (std::fabs(xo(2)) > e || std::fabs(xo(1)) > e) ? std::atan2(xo(2), xo(1)) : 0.0;
    rho = std::sqrt(xo(1) * xo(1) + xo(2) * xo(2));
    if (degrees_mode(mode)) phi = phi * mg::to_deg;
}

void get_cart_from_spher_sp(float r, float theta, float phi, vec3_sp& xo, std::string_view mode) {
    if (degrees_mode(mode)) {
        theta = sp_times(theta, mg::to_rad);
        phi = sp_times(phi, mg::to_rad);
    }
    // theta is the polar angle measured from +z and phi the azimuth from +x towards +y: r = 2,
    // theta = 90 degrees, phi = 0 gives (2, 0, 0) up to rounding.
    xo(1) = r * std::cos(phi) * std::sin(theta);
    xo(2) = r * std::sin(phi) * std::sin(theta);
    xo(3) = r * std::cos(theta);
}
void get_cart_from_spher_dp(double r, double theta, double phi, vec3_dp& xo, std::string_view mode) {
    if (degrees_mode(mode)) {
        theta = theta * mg::to_rad;
        phi = phi * mg::to_rad;
    }
    xo(1) = r * std::cos(phi) * std::sin(theta);
    xo(2) = r * std::sin(phi) * std::sin(theta);
    xo(3) = r * std::cos(theta);
}

void get_spheric_coord_sp(const vec3_sp& xo, float& r, float& theta, float& phi, std::string_view mode) {
    r = std::sqrt(dot_product(xo, xo));
    if (r > 0.0f) {
        float c = xo(3) / r;
        // Rounding in the root and the division can push the ratio slightly past 1, where acos
        // would return NaN, so it is clamped to the nearer end.
        if (std::fabs(c) > 1.0f) c = c < 0.0f ? -1.0f : 1.0f;
        theta = std::acos(c);
        // The test against pi is made in 8 bytes.
        if (std::fabs(theta) < eps || std::fabs(static_cast<double>(theta) - pi_dp) < static_cast<double>(eps))
            phi = 0.0f;
        else
            phi = std::atan2(xo(2), xo(1));
    } else {
        theta = 0.0f;
        phi = 0.0f;
    }
    // Conversion comes last because the pole test above compares theta with eps and pi in radians.
    // For (0, 0, -2) the ratio is -1, theta is pi, phi is forced to 0, and degree mode returns 180
    // and 0.
    if (degrees_mode(mode)) {
        theta = sp_times(theta, mg::to_deg);
        phi = sp_times(phi, mg::to_deg);
    }
}
void get_spheric_coord_dp(const vec3_dp& xo, double& r, double& theta, double& phi, std::string_view mode) {
    const double e = eps;
    r = std::sqrt(dot_product(xo, xo));
    if (r > 0.0) {
        double c = xo(3) / r;
        if (std::fabs(c) > 1.0) c = c < 0.0 ? -1.0 : 1.0;
        theta = std::acos(c);
        // At either pole the azimuth is undefined and is fixed at 0, so nearby points on the axis
        // do not return arbitrary angles.
        phi = (std::fabs(theta) < e || std::fabs(theta - pi_dp) < e) ? 0.0 : std::atan2(xo(2), xo(1));
    } else {
        theta = 0.0;
        phi = 0.0;
    }
    if (degrees_mode(mode)) {
        theta = theta * mg::to_deg;
        phi = phi * mg::to_deg;
    }
}

// ---- symmetric 3x3 eigenproblem (cyclic Jacobi) --------------------------------------------------

namespace {
// Serves as the convergence measure. A rotation preserves the sum of squares of the whole matrix,
// so each off-diagonal pair it zeroes moves 2 e(k, j)^2 into this sum, which grows until the
// matrix is diagonal.
float diagonal_square_sum(const mat3_sp& e) { return e(1, 1) * e(1, 1) + e(2, 2) * e(2, 2) + e(3, 3) * e(3, 3); }
} // namespace

void matrix_diageigen(const mat3_sp& a, vec3_sp& values, mat3_sp& vectors) {
    // An absolute bound for the diagonal differences and off-diagonal elements, but a relative one
    // for the growth per sweep.
    constexpr float small = 1.0e-7f;
    constexpr int max_sweeps = 50;
    init_err_math3d();
    // Upper triangle of a, zeros below the diagonal.
    mat3_sp e;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= j; ++i) e(i, j) = a(i, j);
    // Starts as the identity and accumulates every transformation, so that a = vectors * e *
    // transpose(vectors) holds throughout, up to rounding and neglected tiny elements.
    vectors = mat3_sp{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float s_old = diagonal_square_sum(e);
    // The first index of each pair is the smaller one, which keeps e(k, j) in the stored upper
    // triangle.
    static constexpr krsl_text_records::fixed_array2<int, 3, 2> pairs{{1, 2}, {1, 3}, {2, 3}};
    for (int sweep = 1; sweep <= max_sweeps; ++sweep) {
        for (int pair = 1; pair <= 3; ++pair) {
            const int k = pairs(pair, 1), j = pairs(pair, 2);
            const float d = e(k, k) - e(j, j);
            float c, s;
            // Equal diagonal elements call for a 45 degree angle, c = s = 1/sqrt(2). Testing this
            // first also protects the division by d further down. The pair is mixed even if its
            // off-diagonal element is already zero, so a multiple of the identity does not return
            // the coordinate axes as eigenvectors.
            if (std::fabs(d) <= small) {
                c = 0.70710677f;
                s = 0.70710677f;
            } else if (std::fabs(e(k, j)) <= small) {
                e(k, j) = 0.0f;
                continue;
            } else {
                // Uses tan(2 angle) = 2 e(k, j) / d, with the sign of d moved into sg so that c
                // stays at least about 0.707 and can be divided by. Example: diagonal 4 and 1 with
                // off-diagonal 2 gives d = 3, sg = 4, w = 5, c = 0.894, s = 0.447, and the new
                // diagonal is 5 and 0.
                const float sg = 2.0f * e(k, j) * std::fabs(d) / d;
                const float w = std::sqrt(d * d + sg * sg);
                c = std::sqrt((1.0f + std::fabs(d) / w) / 2.0f);
                s = sg / (2.0f * w * c);
            }
            mat3_sp jm{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
            jm(k, k) = c;
            jm(k, j) = s;
            jm(j, k) = s;
            // With -c here jm is symmetric and its own inverse, but has determinant -1. Each
            // application therefore flips the handedness of vectors, and callers cannot assume a
            // right-handed set.
            jm(j, j) = -c;
            // Multiplying on the right keeps column i of vectors paired with e(i, i).
            vectors = matmul(vectors, jm);
            // The symmetric matrix that the upper triangle stands for.
            mat3_sp full;
            for (int q = 1; q <= 3; ++q)
                for (int p = 1; p <= 3; ++p) full(p, q) = p <= q ? e(p, q) : e(q, p);
            const mat3_sp rotated = matmul(transpose(jm), matmul(full, jm));
            for (int q = 1; q <= 3; ++q)
                for (int p = 1; p <= 3; ++p) e(p, q) = p <= q ? rotated(p, q) : 0.0f;
            // The element is zero in exact arithmetic; storing 0 discards the rounding residue.
            e(k, j) = 0.0f;
        }
        const float s_new = diagonal_square_sum(e);
        // A matrix that is zero to working precision leaves nothing on the
        // diagonal (0/0 below): its eigenvalues are zero and it has converged.
        const bool null_matrix = s_new == 0.0f && std::fabs(e(1, 2)) <= small && std::fabs(e(1, 3)) <= small &&
                                 std::fabs(e(2, 3)) <= small;
        // null_matrix is tested first so that the quotient is not evaluated as 0/0. Otherwise the
        // sweeps end once the diagonal sum has stopped growing in relative terms.
        if (null_matrix || 1.0f - s_old / s_new <= small) {
            values = vec3_sp{e(1, 1), e(2, 2), e(3, 3)};
            return;
        }
        s_old = s_new;
    }
    // The last estimate is still returned when the sweeps run out, so the error flag is the sole
    // sign that values and vectors are not converged.
    values = vec3_sp{e(1, 1), e(2, 2), e(3, 3)};
    set_err_math3d(" Convergence not reached in diagonalization");
}

} // namespace krsl_math_3d
