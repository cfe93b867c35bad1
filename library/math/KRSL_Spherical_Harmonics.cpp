// krsl_spherical_harmonics: real, density-scaled and cubic harmonics,
// associated Legendre functions, spherical Bessel functions and
// Slater-Bessel radial integrals.
#include "math/KRSL_Spherical_Harmonics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "profiles/KRSL_PowderProfiles_Finger.h"
#include "text_records/KRSL_Text_Records_Format.h"

namespace krsl_spherical_harmonics {

namespace {

constexpr double deg_to_rad = 0.017453292519943295;

// Integer part of a double (toward zero), held within the int range; NaN gives 0.
int trunc_int(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

// (2l+1) (l-m)!/(l+m)!, formed by dividing 2l+1 in turn by l-m+1 .. l+m.
double legendre_weight(int l, int m) {
    double t = 2.0 * l + 1.0;
    for (int k = l - m + 1; k <= l + m; ++k) t /= static_cast<double>(k);
    return t;
}

// Density normalisation c(l, m, type), columns cosine / sine.  The constants
// are (2 - delta(l,0)) over the integral of |y| on the sphere, to eight
// decimals (tools/gen_density_harmonic_norm.cpp computes them; a few entries
// keep the established values of the multipole refinements, which agree with
// the rule to within 4e-7).
struct cs_pair {
    double c, s;
};
const cs_pair density_norm[11][11] = {
    /* l =  0 */ {{0.28209481, 0.00000000}},
    /* l =  1 */ {{0.65147001, 0.00000000}, {0.65146995, 0.65147001}},
    /* l =  2 */ {{0.65552906, 0.00000000}, {0.68646836, 0.68646836}, {0.68646848, 0.68646848}},
    /* l =  3 */ {{0.65613421, 0.00000000}, {0.70087744, 0.70087744}, {0.69189514, 0.69189514}, {0.71929145, 0.71929127}},
    /* l =  4 */ {{0.65620991, 0.00000000}, {0.70847465, 0.70847465}, {0.69879557, 0.69879557}, {0.70616252, 0.70616252},
                  {0.74899834, 0.74899846}},
    /* l =  5 */ {{0.65617182, 0.00000000}, {0.71306654, 0.71306654}, {0.70407304, 0.70407304}, {0.70547526, 0.70547526},
                  {0.72266090, 0.72266090}, {0.77591368, 0.77591368}},
    /* l =  6 */ {{0.65611044, 0.00000000}, {0.71609589, 0.71609589}, {0.70800866, 0.70800866}, {0.70703234, 0.70703234},
                  {0.71554820, 0.71554820}, {0.73945146, 0.73945146}, {0.80047959, 0.80047959}},
    /* l =  7 */ {{0.65604923, 0.00000000}, {0.71822054, 0.71822054}, {0.71099447, 0.71099447}, {0.70896553, 0.70896553},
                  {0.71344650, 0.71344650}, {0.72696195, 0.72696195}, {0.75586914, 0.75586914}, {0.82308122, 0.82308122}},
    /* l =  8 */ {{0.65599424, 0.00000000}, {0.71977973, 0.71977973}, {0.71331149, 0.71331149}, {0.71081289, 0.71081289},
                  {0.71311987, 0.71311987}, {0.72154721, 0.72154721}, {0.73882592, 0.73882592}, {0.77168257, 0.77168257},
                  {0.84402781, 0.84402781}},
    /* l =  9 */ {{0.65594642, 0.00000000}, {0.72096465, 0.72096465}, {0.71514836, 0.71514836}, {0.71246259, 0.71246259},
                  {0.71349597, 0.71349597}, {0.71902416, 0.71902416}, {0.73046522, 0.73046522}, {0.75072248, 0.75072248},
                  {0.78682722, 0.78682722}, {0.86356526, 0.86356526}},
    /* l = 10 */ {{0.65590489, 0.00000000}, {0.72189049, 0.72189049}, {0.71663238, 0.71663238}, {0.71390416, 0.71390416},
                  {0.71415124, 0.71415124}, {0.71787404, 0.71787404}, {0.72590032, 0.72590032}, {0.73974367, 0.73974367},
                  {0.76244821, 0.76244821}, {0.80130650, 0.80130650}, {0.88188988, 0.88188988}},
};

// Cubic harmonics as combinations of real harmonics (Von der Lage and Bethe,
// Phys. Rev. 71 (1947) 612; Kara and Kurki-Suonio, Acta Cryst. A37 (1981) 201).
struct cubic_term {
    int m;
    int p;       // +1 cosine type, -1 sine type
    float coef;
};
struct cubic_row {
    int l;
    int j;       // 0: the only harmonic of its l; 1 or 2 otherwise
    int nterm;
    cubic_term t[6];
};
const cubic_row cubic_table[] = {
    {0, 0, 1, {{0, 1, 1.0f}}},
    {3, 0, 1, {{2, -1, 1.0f}}},
    {4, 0, 2, {{0, 1, 0.7637626f}, {4, 1, 0.6454972f}}},
    {6, 1, 2, {{0, 1, 0.35355338f}, {4, 1, -0.9354144f}}},
    {6, 2, 2, {{2, 1, 0.8291562f}, {6, 1, -0.559017f}}},
    {7, 0, 2, {{2, -1, 0.7359801f}, {6, -1, 0.6770032f}}},
    {8, 0, 3, {{0, 1, 0.7180703f}, {4, 1, 0.3818813f}, {8, 1, 0.5818433f}}},
    {9, 1, 2, {{2, -1, 0.4330127f}, {6, -1, -0.9013878f}}},
    {9, 2, 2, {{4, -1, 0.8416254f}, {8, -1, -0.5400617f}}},
    {10, 1, 3, {{0, 1, 0.41142535f}, {4, 1, -0.586302f}, {8, 1, -0.6978389f}}},
    {10, 2, 3, {{2, 1, 0.8020157f}, {6, 1, 0.15728822f}, {10, 1, -0.5762215f}}},
    {12, 1, 4, {{0, 1, 0.69550264f}, {4, 1, 0.31412554f}, {8, 1, 0.34844953f}, {12, 1, 0.54422796f}}},
    {12, 2, 3, {{4, 1, 0.5589794f}, {8, 1, -0.8062675f}, {12, 1, 0.193584f}}},
    {14, 0, 4, {{0, 1, 0.44009644f}, {4, 1, -0.45768183f}, {8, 1, -0.4911323f}, {12, 1, -0.59634846f}}},
    {16, 1, 5,
     {{0, 1, 0.6813617f}, {4, 1, 0.275868f}, {8, 1, 0.29048988f}, {12, 1, 0.32756975f}, {16, 1, 0.5176454f}}},
    {16, 2, 4, {{4, 1, 0.6370482f}, {8, 1, -0.32999033f}, {12, 1, -0.64798075f}, {16, 1, 0.25572816f}}},
    {18, 1, 5,
     {{0, 1, 0.45791513f}, {4, 1, -0.38645598f}, {8, 1, -0.40209463f}, {12, 1, -0.43746594f}, {16, 1, -0.5365715f}}},
    {18, 2, 4, {{4, 1, 0.1487275f}, {8, 1, -0.63774604f}, {12, 1, 0.72334164f}, {16, 1, -0.21894515f}}},
    {20, 1, 6,
     {{0, 1, 0.671415f}, {4, 1, 0.2498262f}, {8, 1, 0.25782847f}, {12, 1, 0.27469334f}, {16, 1, 0.31248918f},
      {20, 1, 0.49719957f}}},
    {20, 2, 5,
     {{4, 1, 0.6629954f}, {8, 1, -0.11295259f}, {12, 1, -0.4273844f}, {16, 1, -0.5281043f}, {20, 1, 0.29347435f}}},
};

// The row of (l, j): j = 1 the first of two rows of one l, any other j the second.
const cubic_row* find_cubic(int l, int j, int lmax) {
    if (l > lmax) return nullptr;
    for (const cubic_row& r : cubic_table) {
        if (r.l != l) continue;
        if (r.j == 0 || (r.j == 1 && j == 1) || (r.j == 2 && j != 1)) return &r;
    }
    return nullptr;
}

template <class Harmonic>
float cubic_sum(const cubic_row* row, Harmonic y) {
    if (row == nullptr) return 0.0f;
    float sum = 0.0f;
    for (int k = 0; k < row->nterm; ++k) sum += row->t[k].coef * y(row->l, row->t[k].m, row->t[k].p);
    return sum;
}

// Secant search for the order at which envj(n, a) reaches the target
// (at most 20 steps), from the orders n0 and n0 + 5.
int secant_order(double a, int n0, double target) {
    int ka = n0;
    double fa = envj(ka, a) - target;
    int kb = ka + 5;
    double fb = envj(kb, a) - target;
    int kc = kb;
    for (int it = 1; it <= 20; ++it) {
        kc = trunc_int(static_cast<double>(kb) - static_cast<double>(kb - ka) / (1.0 - fa / fb));
        const double fc = envj(kc, a) - target;
        if (kc == kb) break;
        ka = kb;
        fa = fb;
        kb = kc;
        fb = fc;
    }
    return kc;
}

} // namespace

void init_err_spher() { krsl_text_records::clear_error_pair(err_spher, err_spher_mess); }
void set_err_spher(std::string_view message) { krsl_text_records::set_error_pair(err_spher, err_spher_mess, message); }

// ---------------------------------------------------------------------------------
float plgndr(int l, int m, float x) {
    if (m < 0 || m > l || std::fabs(x) > 1.0f) return 0.0f;
    float pmm = 1.0f;
    if (m > 0) {
        const float somx2 = std::sqrt((1.0f - x) * (1.0f + x));
        float fact = 1.0f;
        for (int i = 1; i <= m; ++i) {
            pmm = -pmm * fact * somx2;
            fact += 2.0f;
        }
    }
    if (l == m) return pmm;
    float pmmp1 = x * static_cast<float>(2 * m + 1) * pmm;
    if (l == m + 1) return pmmp1;
    float pll = 0.0f;
    for (int ll = m + 2; ll <= l; ++ll) {
        pll = (x * static_cast<float>(2 * ll - 1) * pmmp1 - static_cast<float>(ll + m - 1) * pmm) /
              static_cast<float>(ll - m);
        pmm = pmmp1;
        pmmp1 = pll;
    }
    return pll;
}

float real_spher_harm_ang(int l, int m, int p, float theta, float phi) {
    if (m < 0 || m > l) return 0.0f;
    const double pi = 3.141592653589793;
    const float x = static_cast<float>(std::cos(static_cast<double>(theta) * deg_to_rad));
    const double ph = static_cast<double>(phi) * deg_to_rad;
    const float trig = p > 0 ? static_cast<float>(std::cos(m * ph)) : static_cast<float>(std::sin(m * ph));
    double norm = legendre_weight(l, m);
    norm = std::sqrt(m == 0 ? norm / (4.0 * pi) : norm / (2.0 * pi));
    return static_cast<float>(static_cast<double>(plgndr(l, m, x) * trig) * norm);
}

float real_spher_harm_ucvec(int l, int m, int p, cvec_view<float> u) {
    if (l == 0 && m == 0) return 0.2820948f;
    if (m < 0 || m > l) return 0.0f;
    float v1 = u(1), v2 = u(2), v3 = u(3);
    const float g = v1 * v1 + v2 * v2 + v3 * v3;
    if (std::fabs(g - 1.0f) > 2.0e-5f) {
        if (g <= 1.0e-5f) return 0.0f;
        const float r = std::sqrt(g);
        v1 /= r;
        v2 /= r;
        v3 /= r;
    }
    float phi = 0.0f;
    if (!(std::fabs(v3 - 1.0f) < 1.0e-5f || std::fabs(v3 + 1.0f) < 1.0e-5f)) phi = std::atan2(v2, v1);
    // A vector accepted as a unit vector may have |z| just above 1 (by 1.0e-5
    // at most, or by rounding of the normalisation): it stands on the axis.
    const float ct = std::fmax(-1.0f, std::fmin(1.0f, v3));
    const float mphi = static_cast<float>(m) * phi;
    const float trig = p > 0 ? std::cos(mphi) : std::sin(mphi);
    const double t = legendre_weight(l, m);
    const double norm = m > 0 ? std::sqrt(t / 2.0) / static_cast<double>(1.7724539f)
                              : std::sqrt(t) / static_cast<double>(3.5449078f);
    return static_cast<float>(static_cast<double>(plgndr(l, m, ct) * trig) * norm);
}

double density_harmonic_norm(int l, int m, int p) {
    if (l < 0 || m < 0 || l > 10 || m > l) return 0.0;
    return p >= 1 ? density_norm[l][m].c : density_norm[l][m].s;
}

float real_spher_harmcharge_ucvec(int l, int m, int p, cvec_view<float> u) {
    if (l < 0 || m < 0 || l > 10 || m > 10 || m > l) return 0.0f;
    const double y = static_cast<double>(real_spher_harm_ucvec(l, m, p, u));
    return static_cast<float>(y * density_harmonic_norm(l, m, p));
}

float cubic_harm_ang(int l, int j, float theta, float phi) {
    return cubic_sum(find_cubic(l, j, 10),
                     [&](int ll, int m, int p) { return real_spher_harm_ang(ll, m, p, theta, phi); });
}

float cubic_harm_ucvec(int l, int j, cvec_view<float> u) {
    return cubic_sum(find_cubic(l, j, 20), [&](int ll, int m, int p) { return real_spher_harm_ucvec(ll, m, p, u); });
}

// ---------------------------------------------------------------------------------
void pikout_lj_cubic(std::string_view group, mat_view<int> lj, int& ncoef, int unit) {
    struct group_entry {
        const char* symbol;
        int n;
        krsl_text_records::fixed_array2<int, 11, 2> pairs; // (l, j) of each coefficient
        const char* line1;
        const char* line2;
    };
    static constexpr group_entry groups[5] = {
        {"23", 11, {{0, 1}, {3, 1}, {4, 1}, {6, 1}, {6, 2}, {7, 1}, {8, 1}, {9, 1}, {9, 2}, {10, 1}, {10, 2}},
         " => Allowed cubic harmonics for point group < T, 23 >", " => Eleven coefficients"},
        {"m3", 7, {{0, 1}, {4, 1}, {6, 1}, {6, 2}, {8, 1}, {10, 1}, {10, 2}},
         " => Allowed cubic harmonics for point group < Th, m3 >", " => Seven coefficients"},
        {"432", 6, {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {9, 2}, {10, 1}},
         " => Allowed cubic harmonics for point group < O, 432 >", " => Six coefficients"},
        {"-43m", 8, {{0, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}},
         " => Allowed cubic harmonics for point group < Td, -43m >", " => Eight coefficients"},
        {"m3m", 5, {{0, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}},
         " => Allowed cubic harmonics for point group < Oh, m3m >", " => Five coefficients"},
    };
    init_err_spher();
    const std::string_view name = krsl_text_records::trim_view(group);
    for (const group_entry& e : groups) {
        if (name != e.symbol) continue;
        ncoef = e.n;
        for (int k = 1; k <= e.n; ++k) {
            lj(1, k) = e.pairs(k, 1);
            lj(2, k) = e.pairs(k, 2);
        }
        if (unit >= 1) {
            std::string pairs;
            for (int k = 1; k <= e.n; ++k)
                pairs += krsl_text_records::format("(a,2i3,a)", "  (", e.pairs(k, 1), e.pairs(k, 2), ")");
            krsl_text_records::write_fmt(unit, "(a)", e.line1);
            krsl_text_records::write_fmt(unit, "(a)", e.line2);
            krsl_text_records::write_fmt(unit, "(a)", pairs);
        }
        return;
    }
    set_err_spher(" Wrong cubic point group passed to subroutine: pikout_lj_cubic ");
}

// ---------------------------------------------------------------------------------
double envj(int n, double x) {
    const double dn = static_cast<double>(n);
    return 0.5 * std::log10(6.28 * dn) - dn * std::log10(1.36 * x / dn);
}

int start1(double x, int mp) {
    const double a = std::fabs(x);
    return secant_order(a, trunc_int(1.1 * a) + 1, static_cast<double>(mp));
}

int start2(double x, int n, int mp) {
    const double a = std::fabs(x);
    const double h = 0.5 * mp;
    const double e = envj(n, a);
    if (e <= h) return secant_order(a, trunc_int(1.1 * a) + 1, static_cast<double>(mp)) + 10;
    return secant_order(a, n, h + e) + 10;
}

void sphjn(int n, double x, int& nm, vec_view<double> jn, vec_view<double> djn) {
    // Element k+1 of the views holds order k.
    nm = n;
    const bool has1 = jn.size() >= 2;
    if (std::fabs(x) <= 1.0e-30) {
        for (int k = 0; k <= n; ++k) {
            jn(k + 1) = 0.0;
            djn(k + 1) = 0.0;
        }
        jn(1) = 1.0;
        if (djn.size() >= 2) djn(2) = 1.0 / 3.0;
        return;
    }
    jn(1) = std::sin(x) / x;
    const double j1 = (jn(1) - std::cos(x)) / x;
    if (has1) jn(2) = j1;
    if (n >= 2) {
        const double sa = jn(1), sb = j1;
        int m = start1(x, 200);
        if (m < n)
            nm = m;
        else
            m = start2(x, n, 15);
        double f0 = 0.0, f1 = 1.0e-100, f = 0.0;
        for (int k = m; k >= 0; --k) {
            f = (2.0 * k + 3.0) * f1 / x - f0;
            if (k <= nm) jn(k + 1) = f;
            f0 = f1;
            f1 = f;
        }
        const double cs = std::fabs(sa) > std::fabs(sb) ? sa / f : sb / f0;
        for (int k = 0; k <= nm; ++k) jn(k + 1) *= cs;
    }
    djn(1) = (std::cos(x) - jn(1)) / x;
    for (int k = 1; k <= nm; ++k) djn(k + 1) = jn(k) - (k + 1.0) * jn(k + 1) / x;
}

// ---------------------------------------------------------------------------------
namespace {

// The recurrence in the power of r (upward from k = l - 1), in the
// precision T.
template <class T>
T slater_bessel(int n, int l, T z, T s) {
    if (n < -1 || l < 0 || l > n + 1) return T(0);
    const T q = s * s + z * z;
    const T ratio = T(2) * s / q;
    T w = T(1);
    for (int k = 1; k <= l; ++k) w *= ratio;
    // l! in 8 bytes (exact to 22!), so that it does not wrap above 12! as a
    // 4-byte integer would.
    double lfact_dp = 1.0;
    for (int k = 2; k <= l; ++k) lfact_dp *= static_cast<double>(k);
    const T lfact = static_cast<T>(lfact_dp);
    if (l == n + 1) return lfact * w / q;
    const T il = static_cast<T>(2 * l + 2) * lfact * w * z / q / q;
    if (l == n) return il;
    T ikm2 = lfact * w / q;   // I(l-1)
    T ikm1 = il;              // I(l)
    T ik = il;
    for (int k = l + 1; k <= n; ++k) {
        ik = (T(2) * z * static_cast<T>(k + 1) * ikm1 - static_cast<T>((k - l) * (k + l + 1)) * ikm2) / q;
        ikm2 = ikm1;
        ikm1 = ik;
    }
    return ik;
}

// The integral of r^N exp(-z r) j_l(s r), N = n + 2 >= 0, z > 0, by
// composite 16-point Gauss-Legendre quadrature: panels no longer than half
// a period of the Bessel factor, up to r = (2N + 60)/z, beyond which the
// integrand is below 10^-20 of its peak.  For the orders above n + 1, whose
// integrals are not rational in z and s (for n = -2, l = 0 it is
// atan(s/z)/s).
double slater_bessel_panels(int n, int l, double z, double s) {
    static const auto rule = [] {
        std::vector<double> x, w; // the positive halves of the 16-point rule
        krsl_powderprofiles_finger::gauss_legendre_half(16, x, w);
        std::vector<std::array<double, 2>> r;
        for (std::size_t i = 0; i < x.size(); ++i) {
            r.push_back({x[i], w[i]});
            r.push_back({-x[i], w[i]});
        }
        return r;
    }();
    const int big_n = n + 2;
    if (s <= 0.0) { // j_l(0) = 0 for l > 0
        if (l > 0) return 0.0;
        double f = 1.0;
        for (int k = 2; k <= big_n; ++k) f *= k;
        return f / std::pow(z, big_n + 1);
    }
    const double rmax = (2.0 * big_n + 60.0) / z;
    const long panels = std::max(16L, static_cast<long>(std::ceil(rmax * s / 3.14159265358979323846)));
    const double h = rmax / static_cast<double>(panels);
    std::vector<double> jv(static_cast<std::size_t>(l + 2)), djv(static_cast<std::size_t>(l + 2));
    const vec_view<double> jn(jv.data(), l + 2), djn(djv.data(), l + 2);
    double sum = 0.0;
    for (long p = 0; p < panels; ++p) {
        const double mid = (static_cast<double>(p) + 0.5) * h;
        for (const auto& [x, w] : rule) {
            const double r = mid + 0.5 * h * x;
            int nm = 0;
            sphjn(l, s * r, nm, jn, djn);
            if (nm < l) continue; // j_l below the range of the recurrence: negligible
            sum += w * std::pow(r, big_n) * std::exp(-z * r) * jn(l + 1);
        }
    }
    return 0.5 * h * sum;
}

} // namespace

float int_slater_bessel(int n, int l, float z, float s) { return slater_bessel<float>(n, l, z, s); }
double int_slater_bessel_dp(int n, int l, double z, double s) {
    if (l > n + 1 && l >= 0 && n >= -2 && z > 0.0 && s >= 0.0) return slater_bessel_panels(n, l, z, s);
    return slater_bessel<double>(n, l, z, s);
}

} // namespace krsl_spherical_harmonics
