// krsl_math_general: integer arithmetic, the table of primes, lattice
// vectors, norms with a metric tensor, triangles of matrices, the dead-zone
// arc tangent, and the exchange of values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "math/KRSL_Math_General_Basic.h"

namespace krsl_math_general {

using krsl_text_records::array1;
using krsl_text_records::array2;

// ---- gcd, lcm -------------------------------------------------------------------

namespace {
// The 64-bit type lets the most negative int change sign without overflow. For 12 and 18 the pairs
// are (18, 12), (12, 6), (6, 0), giving 6. A zero argument returns the other magnitude, and two
// zeros give 0.
std::int64_t gcd64(std::int64_t u, std::int64_t v) {
    // Euclid's algorithm on the larger and the smaller magnitude.
    u = u < 0 ? -u : u;
    v = v < 0 ? -v : v;
    if (u < v) std::swap(u, v);
    while (v != 0) {
        const std::int64_t r = u % v;
        u = v;
        v = r;
    }
    return u;
}
} // namespace

int pgcd(int a, int b) { return static_cast<int>(gcd64(a, b)); }

int ppcm(int a, int b) {
    std::int64_t u = std::llabs(static_cast<long long>(a)), v = std::llabs(static_cast<long long>(b));
    if (u < v) std::swap(u, v);
    // When the smaller magnitude is 0 or 1 the larger one is returned, so ppcm(0, 7) is 7. This
    // also keeps the zero divisor of two null arguments out of the next line.
    if (v < 2) return u > std::numeric_limits<int>::max() ? 0 : static_cast<int>(u);
    // Dividing before multiplying keeps the intermediate small: for 4 and 6 it is 6 / 2 * 4 = 12.
    // A multiple that does not fit an int is reported as 0.
    const std::int64_t m = u / gcd64(u, v) * v;
    return m > std::numeric_limits<int>::max() ? 0 : static_cast<int>(m);
}

// ---- common factors -------------------------------------------------------------------

namespace {
long max_magnitude(cvec_view<int> v) {
    // An empty vector gives 0, like a vector of zeros.
    long m = 0;
    for (long i = 1; i <= v.size(); ++i) m = std::max(m, std::labs(static_cast<long>(v(i))));
    return m;
}
bool all_divisible(cvec_view<int> v, int p) {
    // Zero is divisible by every p, so an all-zero or empty vector passes; callers that divide
    // repeatedly must exclude it first.
    for (long i = 1; i <= v.size(); ++i)
        if (v(i) % p != 0) return false;
    return true;
}
bool co_prime_upto(cvec_view<int> v, long m, long b) {
    // m is the greatest magnitude. A unit component with nothing larger rules out a common factor,
    // while the null vector counts as not co-prime.
    if (m == 1) return true;
    if (m == 0) return false;
    // Testing primes is enough, since any common factor above 1 contains one. 7919 is the 1000th
    // prime, so for a larger b the count ends the loop.
    for (long k = 1; k <= 1000; ++k) {
        const int p = primes(k);
        if (all_divisible(v, p)) return false;
        if (b <= 7919 && p >= b) break; // the first prime >= b is the last one tested
    }
    return true;
}
} // namespace

bool co_prime(cvec_view<int> v) {
    const long m = max_magnitude(v);
    // A common divisor of a nonzero vector cannot exceed its greatest magnitude, so m also serves
    // as the bound. For (4, 6, 9) the primes 2, 3, 5, 7 and 11 are tried and none divides all
    // three.
    return co_prime_upto(v, m, m);
}
// A small limit shortens the search but can miss a larger factor: (22, 33) with limit 5 tests 2, 3
// and 5 only and returns true.
bool co_prime(cvec_view<int> v, int limit) { return co_prime_upto(v, max_magnitude(v), limit); }

void co_prime_vector(cvec_view<int> v, vec_view<int> w, int& f) {
    // w starts as a copy, so it holds valid output on the early return too.
    for (long i = 1; i <= v.size(); ++i) w(i) = v(i);
    f = 1;
    const long m = max_magnitude(v);
    // The null vector has to leave here, because the division loop below would never end on zeros.
    // From 7919 up the 1000 primes hold none greater than m, so w stays undivided and f stays 1.
    if (m < 2 || m >= 7919) return;
    long j = 1;
    while (primes(j) <= m) ++j; // the first prime greater than m
    int factor = 1;
    for (long k = 1; k <= j; ++k) {
        const int p = primes(k);
        // The test reads the already reduced w, so repeated factors come out one at a time: (8,
        // 12) is halved twice to (2, 3) and f becomes 4. head limits the test to the components
        // copied from v, as w may be longer.
        while (all_divisible(cvec_view<int>(w.head(v.size())), p)) {
            factor *= p;
            for (long i = 1; i <= v.size(); ++i) w(i) /= p;
        }
    }
    f = factor;
}
void co_prime_vector(cvec_view<int> v, vec_view<int> w) {
    int f = 1;
    co_prime_vector(v, w, f);
}

// ---- collinearity -------------------------------------------------------------------

namespace {
double modulus_dp(std::complex<float> z) {
    // Widening before squaring keeps the squares of very large or very small 4-byte parts from
    // overflowing or vanishing.
    const double re = z.real(), im = z.imag();
    return std::sqrt(re * re + im * im);
}
// Position of the first significant component among 1..n, n+1 when none.
template <class T, class Significant>
long first_significant(cvec_view<T> a, long n, Significant sig) {
    for (long i = 1; i <= n; ++i)
        if (sig(a(i))) return i;
    return n + 1;
}
// Vectors without a significant component among the first n (and n < 1)
// are taken as collinear with each other and with no other vector.
template <class T, class Significant, class Residual>
bool co_linear(cvec_view<T> a, cvec_view<T> b, int n, Significant sig, Residual off_line) {
    if (n < 1) return true;
    const long ia = first_significant(a, n, sig), ib = first_significant(b, n, sig);
    // Proportional vectors have their first significant component at the same place, so (0, 1, 2)
    // and (1, 2, 4) are rejected without computing a ratio.
    if (ia != ib) return false;
    if (ia > n) return true;
    // The shared position ia is passed on because b(ia) is significant and can serve as divisor.
    return off_line(a, b, ia, static_cast<long>(n));
}
} // namespace

bool co_linear_i(cvec_view<int> a, cvec_view<int> b, int n) {
    return co_linear(a, b, n, [](int x) { return x != 0; },
                     [](cvec_view<int> a, cvec_view<int> b, long i0, long m) {
                         // c is the factor that would turn b into a. For (1, 2, 3) and (2, 4, 7)
                         // it is 0.5, and the third component leaves 3 - 3.5 = -0.5.
                         const float c = static_cast<float>(a(i0)) / static_cast<float>(b(i0));
                         for (long i = 1; i <= m; ++i)
                             if (std::fabs(static_cast<float>(a(i)) - c * static_cast<float>(b(i))) > epss) return false;
                         return true;
                     });
}

bool co_linear_r(cvec_view<float> a, cvec_view<float> b, int n) {
    // Components within epss of zero count as absent, which keeps rounding noise from being chosen
    // as the divisor.
    return co_linear(a, b, n, [](float x) { return std::fabs(x) > epss; },
                     [](cvec_view<float> a, cvec_view<float> b, long i0, long m) {
                         const float c = a(i0) / b(i0);
                         // The check starts at 1, not at i0, so the small leading components are
                         // held to the tolerance as well. The tolerance is absolute and in the
                         // units of a.
                         for (long i = 1; i <= m; ++i)
                             if (std::fabs(a(i) - c * b(i)) > epss) return false;
                         return true;
                     });
}

bool co_linear_c(cvec_view<std::complex<float>> a, cvec_view<std::complex<float>> b, int n) {
    using cf = std::complex<float>;
    return co_linear(a, b, n, [](cf z) { return modulus_dp(z) > static_cast<double>(epss); },
                     [](cvec_view<cf> a, cvec_view<cf> b, long i0, long m) {
                         // The quotient in 8 bytes from the widened parts, rounded to 4-byte parts.
                         const double ar = a(i0).real(), ai = a(i0).imag(), br = b(i0).real(), bi = b(i0).imag();
                         // den is the squared modulus of b(i0) and cannot be zero, since that
                         // component passed the significance test. The quotient is a times the
                         // conjugate of b over den.
                         const double den = br * br + bi * bi;
                         const float cr = static_cast<float>((ar * br + ai * bi) / den);
                         const float ci = static_cast<float>((ai * br - ar * bi) / den);
                         for (long i = 1; i <= m; ++i) {
                             // a(i) - c b(i) in 4-byte arithmetic.
                             const float pr = cr * b(i).real() - ci * b(i).imag();
                             const float pi = cr * b(i).imag() + ci * b(i).real();
                             const cf d(a(i).real() - pr, a(i).imag() - pi);
                             if (modulus_dp(d) > static_cast<double>(epss)) return false;
                         }
                         return true;
                     });
}

// ---- reduction to the cell ---------------------------------------------------------------

float modulo_lat(float u) {
    // The shift by 10 makes arguments above -10 positive, where dropping the integer part acts as
    // a floor: -0.25 becomes 9.75 and then 0.75.
    const float t = u + 10.0f;
    float r = t - std::trunc(t);
    // Components at or below -10 leave a negative remainder: bring it into
    // [0, 1) as well (a remainder within rounding of -0 becomes 0).
    if (r < 0.0f) {
        // For u = -10.25 the remainder is -0.25, which becomes 0.75. A tiny negative remainder
        // plus 1 can round to exactly 1, which the next line folds back to 0.
        r = r + 1.0f;
        if (r >= 1.0f) r = 0.0f;
    }
    return r;
}

array1<float> modulo_lat(cvec_view<float> u) {
    array1<float> r("modulo_lat", 1, u.size());
    for (long i = 1; i <= u.size(); ++i) r(i) = modulo_lat(u(i));
    return r;
}

// ---- norms and scalar products with a metric ------------------------------------------

namespace {
template <class X, class Y>
float quadratic_form(cvec_view<X> x, cvec_view<Y> y, cmat_view<float> g) {
    // r = g y, then the sum over j of x(j) r(j), in 4-byte arithmetic.
    const long n = x.size();
    float s = 0.0f;
    for (long j = 1; j <= n; ++j) {
        float r = 0.0f;
        // The row index of g goes with x and the column index with y, which matters if g is not
        // symmetric.
        for (long i = 1; i <= n; ++i) r = r + g(j, i) * static_cast<float>(y(i));
        s = s + static_cast<float>(x(j)) * r;
    }
    return s;
}
bool square_of(cmat_view<float> g, long n) { return g.rows() == n && g.cols() == n; }
} // namespace

float norm_i(cvec_view<int> x, cmat_view<float> g) {
    // A tensor that is not n by n yields shape_error_value instead of a norm, so callers have to
    // tell that value from a result.
    if (!square_of(g, x.size())) return shape_error_value;
    // With a diagonal metric (4, 9) and x = (1, 1) the form is 13 and the norm is sqrt(13).
    return std::sqrt(quadratic_form(x, x, g));
}
float norm_r(cvec_view<float> x, cmat_view<float> g) {
    if (!square_of(g, x.size())) return shape_error_value;
    return std::sqrt(quadratic_form(x, x, g));
}
float scalar_i(cvec_view<int> x, cvec_view<int> y, cmat_view<float> g) {
    if (x.size() != y.size() || !square_of(g, x.size())) return shape_error_value;
    return quadratic_form(x, y, g);
}
float scalar_r(cvec_view<float> x, cvec_view<float> y, cmat_view<float> g) {
    if (x.size() != y.size() || !square_of(g, x.size())) return shape_error_value;
    return quadratic_form(x, y, g);
}

// MINPACK's enorm (More, Garbow and Hillstrom, 1980): three sums for small,
// intermediate and large components, the extreme ones scaled by their largest
// magnitude.
float euclidean_norm(int n, cvec_view<float> x) {
    constexpr float rdwarf = 3.834e-20f, rgiant = 1.304e19f;
    if (n <= 0) return 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, x1max = 0.0f, x3max = 0.0f;
    // Dividing by n bounds the sum of up to n intermediate squares by rgiant squared over n, about
    // 1.7e38 at most, which a float can hold.
    const float agiant = rgiant / static_cast<float>(n);
    for (long i = 1; i <= n; ++i) {
        const float xabs = std::fabs(x(i));
        if (xabs > rdwarf && xabs < agiant) {
            s2 = s2 + xabs * xabs;
        } else if (xabs > rdwarf) {
            // s1 is the sum of squares relative to x1max, so a new maximum rescales what was
            // collected. For 3e19 and 4e19, s1 goes from 1 to 1 + 0.75^2 = 1.5625, and the norm is
            // 4e19 * 1.25 = 5e19.
            if (xabs > x1max) {
                const float q = x1max / xabs;
                s1 = 1.0f + s1 * (q * q);
                x1max = xabs;
            } else {
                const float q = xabs / x1max;
                s1 = s1 + q * q;
            }
        } else if (xabs > x3max) {
            const float q = x3max / xabs;
            s3 = 1.0f + s3 * (q * q);
            x3max = xabs;
        } else if (xabs != 0.0f) {
            const float q = xabs / x3max;
            s3 = s3 + q * q;
        }
    }
    // With large components present the small sum is negligible and is left out. s2 is divided by
    // x1max twice, because x1max squared could overflow.
    if (s1 != 0.0f) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
    if (s2 != 0.0f) {
        // Factor out the larger of s2 and x3max, so that the quotient inside stays at or below 1.
        if (s2 >= x3max) return std::sqrt(s2 * (1.0f + (x3max / s2) * (x3max * s3)));
        return std::sqrt(x3max * ((s2 / x3max) + (x3max * s3)));
    }
    // Reached when no component exceeds rdwarf; for a null vector x3max is 0 and so is the result.
    return x3max * std::sqrt(s3);
}

// ---- triangles ---------------------------------------------------------------------------

namespace {
template <class T>
array2<T> triangle(cmat_view<T> a, int n, bool lower, const char* name) {
    // A negative n is treated as 0 and gives an empty matrix.
    const long nn = n < 0 ? 0 : n;
    array2<T> t(name, 1, nn, 1, nn, T{});
    // Only the part of a that exists is read. The result is still nn by nn, with zeros outside the
    // triangle and beyond the edges of a.
    const long k = std::min({nn, a.rows(), a.cols()});
    for (long j = 1; j <= k; ++j)
        for (long i = 1; i <= k; ++i)
            if (lower ? j <= i : i <= j) t(i, j) = a(i, j);
    return t;
}
} // namespace

array2<int> lower_triangular_i(cmat_view<int> a, int n) { return triangle(a, n, true, "lower_triangular_i"); }
array2<float> lower_triangular_r(cmat_view<float> a, int n) { return triangle(a, n, true, "lower_triangular_r"); }
array2<int> upper_triangular_i(cmat_view<int> a, int n) { return triangle(a, n, false, "upper_triangular_i"); }
array2<float> upper_triangular_r(cmat_view<float> a, int n) { return triangle(a, n, false, "upper_triangular_r"); }

// ---- arc tangent with a dead zone ---------------------------------------------------------

namespace {
constexpr float dead_zone = 1.0e-5f;
constexpr double pi_dp = 3.141592653589793;
constexpr double half_pi_dp = 1.5707963267948966;

float rtan_angle_sp(float y, float x) {
    const float ax = std::fabs(x), ay = std::fabs(y);
    // Two components inside the dead zone have no meaningful direction, so the angle is set to 0.
    if (ax < dead_zone && ay < dead_zone) return 0.0f;
    float angle;
    if (ax < dead_zone) {
        angle = 1.5707964f;
    } else {
        // The smaller magnitude is always divided by the larger, so the ratio never exceeds 1;
        // when y dominates, the complement to pi/2 restores the angle.
        if (ax > ay)
            angle = std::atan(ay / ax);
        else
            angle = static_cast<float>(half_pi_dp - static_cast<double>(std::atan(ax / ay)));
        // The angle so far belongs to the first quadrant; a negative x mirrors it across the y
        // axis and a negative y then flips its sign. For y = -1, x = -1 it goes from pi/4 to 3
        // pi/4 to -3 pi/4.
        if (x < 0.0f) angle = static_cast<float>(pi_dp - static_cast<double>(angle));
    }
    if (y < 0.0f) angle = -angle;
    return angle;
}
double rtan_angle_dp(double y, double x) {
    // The limit is the widened 4-byte constant, so both precisions share the same dead zone.
    const double tol = static_cast<double>(dead_zone);
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax < tol && ay < tol) return 0.0;
    double angle;
    if (ax < tol) {
        angle = half_pi_dp;
    } else {
        angle = ax > ay ? std::atan(ay / ax) : half_pi_dp - std::atan(ax / ay);
        if (x < 0.0) angle = pi_dp - angle;
    }
    if (y < 0.0) angle = -angle;
    return angle;
}
} // namespace

void rtan_sp(float y, float x, float& f) { f = rtan_angle_sp(y, x); }
void rtan_sp(float y, float x, float& f, std::string_view) {
    // The unnamed text argument is not read: passing one selects this overload and so degrees. The
    // product is formed in 8 bytes and rounded once.
    f = static_cast<float>(static_cast<double>(rtan_angle_sp(y, x)) * to_deg);
}
void rtan_dp(double y, double x, double& f) { f = rtan_angle_dp(y, x); }
void rtan_dp(double y, double x, double& f, std::string_view) { f = rtan_angle_dp(y, x) * to_deg; }

// ---- exchange of values -------------------------------------------------------------------

namespace {
template <class T>
void swap_vec(vec_view<T> a, vec_view<T> b) {
    // The size of a sets the count, so b must be at least as long; further elements of b stay
    // unchanged.
    for (long i = 1; i <= a.size(); ++i) std::swap(a(i), b(i));
}
template <class T>
void swap_mat(mat_view<T> a, mat_view<T> b) {
    // The shape of a governs both matrices, so b must cover it.
    for (long j = 1; j <= a.cols(); ++j)
        for (long i = 1; i <= a.rows(); ++i) std::swap(a(i, j), b(i, j));
}
} // namespace

void swap_i(int& a, int& b) { std::swap(a, b); }
void swap_sp(float& a, float& b) { std::swap(a, b); }
void swap_dp(double& a, double& b) { std::swap(a, b); }
void swap_c(std::complex<float>& a, std::complex<float>& b) { std::swap(a, b); }
void swap_iv(vec_view<int> a, vec_view<int> b) { swap_vec(a, b); }
void swap_spv(vec_view<float> a, vec_view<float> b) { swap_vec(a, b); }
void swap_dpv(vec_view<double> a, vec_view<double> b) { swap_vec(a, b); }
void swap_cv(vec_view<std::complex<float>> a, vec_view<std::complex<float>> b) { swap_vec(a, b); }
void swap_im(mat_view<int> a, mat_view<int> b) { swap_mat(a, b); }
void swap_spm(mat_view<float> a, mat_view<float> b) { swap_mat(a, b); }
void swap_dpm(mat_view<double> a, mat_view<double> b) { swap_mat(a, b); }
void swap_cm(mat_view<std::complex<float>> a, mat_view<std::complex<float>> b) { swap_mat(a, b); }
void masked_swap_r(float& a, float& b, bool mask) {
    if (mask) std::swap(a, b);
}
void masked_swap_rv(vec_view<float> a, vec_view<float> b, cvec_view<bool> mask) {
    // The mask, not the vectors, sets the range: a and b must reach its size, and elements past it
    // keep their values.
    for (long i = 1; i <= mask.size(); ++i)
        if (mask(i)) std::swap(a(i), b(i));
}
void masked_swap_rm(mat_view<float> a, mat_view<float> b, cmat_view<bool> mask) {
    // As for vectors, the shape of the mask decides which elements are visited, and both matrices
    // must cover it.
    for (long j = 1; j <= mask.cols(); ++j)
        for (long i = 1; i <= mask.rows(); ++i)
            if (mask(i, j)) std::swap(a(i, j), b(i, j));
}

} // namespace krsl_math_general
