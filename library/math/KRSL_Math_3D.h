// krsl_math_3d: three-dimensional vectors and 3x3 matrices: products,
// determinants, inverses, rotations, coordinate systems, the symmetric 3x3
// eigenproblem, small integer linear systems, planes, barycentres, centroids
// and polyhedron volumes.
//
// Representation.  A 3-vector is krsl_text_records::fixed_array1<T, 1, 3>
// (elements 1..3) and a 3x3 matrix krsl_text_records::fixed_array2<T, 3, 3>
// (element (i, j) in row i and column j, stored column by column); both are
// checked on every access.  The aliases vec3<T> and mat3<T> name them, with
// T = int (_in, _i), float (_sp, _r), double (_dp), std::complex<float>
// (_cmpl_sp) and std::complex<double> (_cmpl_dp).  Lists of points are
// krsl_math_general::mat_view<const float> views (one row per point, or one
// column per vertex where stated).  Operations return new values and change
// nothing in place.
#pragma once

#include <complex>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "math/KRSL_Math_General_Basic.h"
#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"
#include "text_records/KRSL_Text_Records_Messages.h"

namespace krsl_math_3d {

template <class T>
using vec3 = krsl_text_records::fixed_array1<T, 1, 3>;
template <class T>
using mat3 = krsl_text_records::fixed_array2<T, 3, 3>;
using vec3_i = vec3<int>;
using vec3_sp = vec3<float>;
using vec3_dp = vec3<double>;
using vec3_cmpl_sp = vec3<std::complex<float>>;
using vec3_cmpl_dp = vec3<std::complex<double>>;
using mat3_i = mat3<int>;
using mat3_sp = mat3<float>;
using mat3_dp = mat3<double>;
using mat3_cmpl_sp = mat3<std::complex<float>>;
using mat3_cmpl_dp = mat3<std::complex<double>>;

// The first three elements of any vector view as a 3-vector (checked).
template <class T>
vec3<T> to_vec3(krsl_math_general::cvec_view<T> v) {
    return vec3<T>{v(1), v(2), v(3)};
}

// ---- the 3x3 kit: matmul, matvec, dot_product, transpose -------------------------------
// The one place where 3x3 matrices and 3-vectors of int, float or double are
// multiplied and transposed; every module uses these rather than a loop of
// its own.  The names are those of the Fortran intrinsics in which the
// crystallographic formulas are written:
//   matmul(a, b)       the product a b of two matrices;
//   matvec(a, x)       the matrix times a column vector, a x (Fortran's
//                      matmul(a, x)); x a (a row vector times the matrix) is
//                      matvec(transpose(a), x);
//   dot_product(u, v)  u(1) v(1) + u(2) v(2) + u(3) v(3);
//   transpose(a)       element (i, j) = a(j, i).
// Mixed element types follow the arithmetic of the intrinsics: the result
// has the type of the product of the two element types, so an integer
// rotation times a real point is a real vector (matvec(mat3_i, vec3_sp) is a
// vec3_sp, the integers converted before they are multiplied).  Integers are
// multiplied modulo 2^32, like the other integer products of the module, so
// that an overflow (undetected) has a defined value.  Each sum is formed in
// the order k = 1, 2, 3.  The functions are constexpr templates: they can be
// evaluated at compile time as soon as the fixed arrays can.
namespace detail {
template <class T>
concept kit_element = std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, double>;
// The type in which the products of the kit are formed: the result type, or
// an unsigned integer for int.
template <class T>
using arith_t = std::conditional_t<std::is_same_v<T, int>, std::uint32_t, T>;
// v converted to R, then to the arithmetic type of R.
template <class R, class T>
constexpr arith_t<R> ar(T v) {
    return static_cast<arith_t<R>>(static_cast<R>(v));
}
// a1 b1 + a2 b2 + a3 b3 in the arithmetic of R: the one sum of the kit.
template <class R, class A, class B>
constexpr R sum3(A a1, B b1, A a2, B b2, A a3, B b3) {
    return static_cast<R>(ar<R>(a1) * ar<R>(b1) + ar<R>(a2) * ar<R>(b2) + ar<R>(a3) * ar<R>(b3));
}
} // namespace detail

// Element type of the product of an A and a B (int times float is float).
template <detail::kit_element A, detail::kit_element B>
using product_t = decltype(A{} * B{});

template <detail::kit_element A, detail::kit_element B>
constexpr product_t<A, B> dot_product(const vec3<A>& u, const vec3<B>& v) {
    return detail::sum3<product_t<A, B>>(u.u(1), v.u(1), u.u(2), v.u(2), u.u(3), v.u(3));
}

template <detail::kit_element A, detail::kit_element B>
constexpr vec3<product_t<A, B>> matvec(const mat3<A>& a, const vec3<B>& x) {
    vec3<product_t<A, B>> y;
    for (long i = 1; i <= 3; ++i) y.u(i) = detail::sum3<product_t<A, B>>(a.u(i, 1), x.u(1), a.u(i, 2), x.u(2), a.u(i, 3), x.u(3));
    return y;
}

template <detail::kit_element A, detail::kit_element B>
constexpr mat3<product_t<A, B>> matmul(const mat3<A>& a, const mat3<B>& b) {
    mat3<product_t<A, B>> c;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i)
            c.u(i, j) = detail::sum3<product_t<A, B>>(a.u(i, 1), b.u(1, j), a.u(i, 2), b.u(2, j), a.u(i, 3), b.u(3, j));
    return c;
}

template <detail::kit_element T>
constexpr mat3<T> transpose(const mat3<T>& a) {
    mat3<T> t;
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 3; ++i) t.u(i, j) = a.u(j, i);
    return t;
}

// ---- module state -----------------------------------------------------------------------
// Tolerance of the coordinate conversions, the plane fit and the small
// linear systems.
inline float eps = 1.0e-5f;
inline bool err_math3d = false;
inline krsl_text_records::message_text err_math3d_mess;

void init_err_math3d();
// Flag true and the message, cut or padded to its 150 characters (the
// error-pair convention of KRSL_Text_Records_Messages.h).
void set_err_math3d(std::string_view message);
void set_eps(float value);
void set_eps_default();

// ---- products ---------------------------------------------------------------------------
vec3_i cross_product_in(const vec3_i& u, const vec3_i& v);
vec3_sp cross_product_sp(const vec3_sp& u, const vec3_sp& v);
vec3_dp cross_product_dp(const vec3_dp& u, const vec3_dp& v);
vec3_cmpl_sp cross_product_cmpl_sp(const vec3_cmpl_sp& u, const vec3_cmpl_sp& v);
vec3_cmpl_dp cross_product_cmpl_dp(const vec3_cmpl_dp& u, const vec3_cmpl_dp& v);
// Element (i, j) = u(i) v(j); nothing conjugated.
mat3_i tensor_product_in(const vec3_i& u, const vec3_i& v);
mat3_sp tensor_product_sp(const vec3_sp& u, const vec3_sp& v);
mat3_dp tensor_product_dp(const vec3_dp& u, const vec3_dp& v);
mat3_cmpl_sp tensor_product_cmpl_sp(const vec3_cmpl_sp& u, const vec3_cmpl_sp& v);
mat3_cmpl_dp tensor_product_cmpl_dp(const vec3_cmpl_dp& u, const vec3_cmpl_dp& v);
// Rows (0, a3, -a2), (-a3, 0, a1), (a2, -a1, 0): M x = x × a, x M = a × x.
mat3_i mat_cross_in(const vec3_i& a);
mat3_sp mat_cross_sp(const vec3_sp& a);
mat3_dp mat_cross_dp(const vec3_dp& a);
mat3_cmpl_sp mat_cross_cmpl_sp(const vec3_cmpl_sp& a);
mat3_cmpl_dp mat_cross_cmpl_dp(const vec3_cmpl_dp& a);

// ---- determinants, inverses, lengths ---------------------------------------------------
int determ_a_i(const mat3_i& a);
float determ_a_r(const mat3_sp& a);
// a · (b × c).
int determ_v_i(const vec3_i& a, const vec3_i& b, const vec3_i& c);
float determ_v_r(const vec3_sp& a, const vec3_sp& b, const vec3_sp& c);
// The inverse by cofactors; the zero matrix when |det| is not above the
// smallest positive normal number.  Nothing is reported.
mat3_sp invert_sp(const mat3_sp& a);
mat3_dp invert_dp(const mat3_dp& a);
// b = the inverse of a, code 0; code 1 and the error pair set when
// |det| < 1.0e-20 (b then holds the undivided adjugate).
void matrix_inverse(const mat3_sp& a, mat3_sp& b, int& code);
// Length of the vector a b.
float veclength(const mat3_sp& a, const vec3_sp& b);

// ---- rotations about the Cartesian axes (angle in degrees, active) -------------------
vec3_sp rotate_ox(const vec3_sp& x, float angle);
vec3_sp rotate_oy(const vec3_sp& x, float angle);
vec3_sp rotate_oz(const vec3_sp& x, float angle);

// ---- coordinate systems -------------------------------------------------------------------
// Angles in radians, in degrees when mode begins with "D" or "d".
void get_cart_from_cylin_sp(float rho, float phi, float zeta, vec3_sp& xo, std::string_view mode = {});
void get_cart_from_cylin_dp(double rho, double phi, double zeta, vec3_dp& xo, std::string_view mode = {});
void get_cylindr_coord_sp(const vec3_sp& xo, float& rho, float& phi, float& zeta, std::string_view mode = {});
void get_cylindr_coord_dp(const vec3_dp& xo, double& rho, double& phi, double& zeta, std::string_view mode = {});
void get_cart_from_spher_sp(float r, float theta, float phi, vec3_sp& xo, std::string_view mode = {});
void get_cart_from_spher_dp(double r, double theta, double phi, vec3_dp& xo, std::string_view mode = {});
void get_spheric_coord_sp(const vec3_sp& xo, float& r, float& theta, float& phi, std::string_view mode = {});
void get_spheric_coord_dp(const vec3_dp& xo, double& r, double& theta, double& phi, std::string_view mode = {});

// ---- symmetric 3x3 eigenproblem --------------------------------------------------------------
// Cyclic Jacobi rotations on the symmetric matrix of the upper triangle of a:
// values (unsorted) and unit eigenvectors in the columns of vectors.  Clears
// the error pair; sets it when 50 sweeps do not converge.
void matrix_diageigen(const mat3_sp& a, vec3_sp& values, mat3_sp& vectors);

// ---- small integer linear systems ------------------------------------------------------------
// A y = t with integer A of 1..3 rows and 2 or 3 columns.  Solution: variable
// i is ts(i) when ix(i) = 0, else ts(i) + x(i) p with p the free parameter
// standing for variable ix(i).  Clears the error pair; sets it when the
// system is inconsistent, or when its solutions need two parameters in one
// variable (rank 1 with a row of three non-zero coefficients), with the
// message "Inconsistent case ax+by+cz=t (1x3)".
void resolv_sist_1x2(const krsl_text_records::fixed_array1<int, 1, 2>& w, float t,
                     krsl_text_records::fixed_array1<float, 1, 2>& ts, krsl_text_records::fixed_array1<float, 1, 2>& x,
                     krsl_text_records::fixed_array1<int, 1, 2>& ix);
void resolv_sist_1x3(const vec3_i& w, float t, vec3_sp& ts, vec3_sp& x, vec3_i& ix);
void resolv_sist_2x2(const krsl_text_records::fixed_array2<int, 2, 2>& w, const krsl_text_records::fixed_array1<float, 1, 2>& t,
                     krsl_text_records::fixed_array1<float, 1, 2>& ts, krsl_text_records::fixed_array1<float, 1, 2>& x,
                     krsl_text_records::fixed_array1<int, 1, 2>& ix);
void resolv_sist_2x3(const krsl_text_records::fixed_array2<int, 2, 3>& w, const krsl_text_records::fixed_array1<float, 1, 2>& t,
                     vec3_sp& ts, vec3_sp& x, vec3_i& ix);
void resolv_sist_3x3(const mat3_i& w, const vec3_sp& t, vec3_sp& ts, vec3_sp& x, vec3_i& ix);

// ---- planes and barycentres -----------------------------------------------------------------
// Generator state of the plane fit's perturbations (advances with every call).
inline float M1 = 3.200778e7f;
inline float M2 = 2.371781e7f;
inline float M3 = 5.2636372e7f;

// Barycentre of points(1..n, 1..3) (one row per point); with sigmas, the mean
// absolute standard deviation in centre_sd.
void get_baricentre(int n, krsl_math_general::cmat_view<float> points, vec3_sp& centre);
void get_baricentre(int n, krsl_math_general::cmat_view<float> points, vec3_sp& centre,
                    krsl_math_general::cmat_view<float> sigmas, vec3_sp& centre_sd);
// Plane a x + b y + c z + d = 0 through three points, (a, b, c) the unit normal.
void get_plane_from_3points(const vec3_sp& p1, const vec3_sp& p2, const vec3_sp& p3, float& a, float& b, float& c, float& d);
// Weighted least-squares plane through n points with standard deviations
// estimated by 200 perturbations.  mode beginning with "F" or "f" (after
// leading blanks) takes fractional coordinates, turned Cartesian by *matrix.
void get_plane_from_points(int n, krsl_math_general::cmat_view<float> points, krsl_math_general::cmat_view<float> sigmas,
                           krsl_text_records::fixed_array1<float, 1, 4>& plane,
                           krsl_text_records::fixed_array1<float, 1, 4>* plane_sd = nullptr, std::string_view mode = {},
                           const mat3_sp* matrix = nullptr);

// ---- centroids and polyhedron volume --------------------------------------------------------------
// Point equidistant from the vertices (columns 1..n of a 3-row array): the
// circumcentre of three vertices, the best-fitting sphere's centre of more.
void get_centroid_coord(int n, krsl_math_general::cmat_view<float> vertices, vec3_sp& centroid, vec3_sp& baricentre);
// Volume of the convex polyhedron of vertices(1..n, 1..3) around an inner point.
float polyhedron_volume(int n, krsl_math_general::cmat_view<float> vertices, const vec3_sp& centre);

} // namespace krsl_math_3d
