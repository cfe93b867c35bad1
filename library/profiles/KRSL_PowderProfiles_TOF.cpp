// krsl_powderprofiles_tof: time-of-flight peak shapes (see KRSL_PowderProfiles_TOF.h).
#include "profiles/KRSL_PowderProfiles_TOF.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace krsl_powderprofiles_tof {

namespace {

using cplx = std::complex<double>;

constexpr double var_per_fwhm2 = 0.18033688011112042; // 1 / (8 ln 2)
constexpr double dvar_dgamma = 0.36067376022224085;   // 2 / (8 ln 2): d sigma2 / d gamma = this * gamma
constexpr double two_over_pi = 0.6366197723675814;
constexpr double sqrt_pi = 1.7724538509055159;
constexpr double two_over_sqrt_pi = 1.128379167096;
constexpr double pi = 3.141592653589793;
constexpr double ln4 = 1.3862943611198906;
constexpr double asymptotic_from = 20.0;

// exp(e) erfc(y) for y < 20, stepwise so that no factor exceeds about exp(400).
double exp_erfc(double e, double y) {
    double v = derfcc(y);
    const long n = std::max(1L, std::lround(0.0025 * e));
    const double f = std::exp(e / static_cast<double>(n));
    for (long k = 0; k < n && v != 0.0; ++k) v *= f;
    return v;
}

bool rate_present(double a) { return a > 0.0 && std::isfinite(a); }

// One exponential side of a shape: E(a, t) = exp(a^2 s2 / 2 + a t) erfc((t +
// a s2) / o), which is 2/a times the one-sided exponential a exp(a t), t < 0,
// convoluted with the unit Gaussian of variance s2, and L(a, t) = -(2/pi) Im
// exp(z) E1(z), z = a (t + i gamma/2), its twin for the Lorentzian of FWHM
// gamma; with their partial derivatives.  A rise side takes t = dt, a decay
// side t = -dt.
struct side_terms {
    double e = 0, e_a = 0, e_t = 0, e_s = 0; // E and dE/da, dE/dt, dE/ds2
    double l = 0, l_a = 0, l_t = 0, l_g = 0; // L and dL/da, dL/dt, dL/dgamma
};

cplx stored_expi_e1(cplx z);

// L(a, t) = -(2/pi) Im h from h = exp(z) E1(z).
inline double lorentz_side_value(cplx h) { return -two_over_pi * h.imag(); }

side_terms side(double a, double t, double s2, double o, double gamma, bool lor, bool derivs) {
    side_terms r;
    const double y = (t + a * s2) / o;
    const double g = std::exp(-t * t / (2.0 * s2)); // exp(x - y^2), exactly
    // erfc(y) leaves the normal doubles at y = 26.5 (and is 0 under flush to
    // zero): from y = 20 on the asymptotic series, whose first omitted term
    // 105 / (2 y^2)^4 is below 3e-10 there, takes over.
    if (y >= asymptotic_from) {
        const double p = 2.0 * y * y;
        r.e = g / (sqrt_pi * y) * (1.0 - 1.0 / p + 3.0 / (p * p) - 15.0 / (p * p * p));
    } else {
        r.e = exp_erfc(0.5 * a * a * s2 + a * t, y);
    }
    if (derivs) {
        const double ep = -two_over_sqrt_pi * g; // exp(x) erfc'(y)
        r.e_a = r.e * (t + a * s2) + ep * s2 / o;
        r.e_t = a * r.e + ep / o;
        r.e_s = 0.5 * r.e * a * a + ep * (a * s2 - t) / (o * o * o);
    }
    if (lor) {
        const cplx w(t, 0.5 * gamma);
        const cplx z = a * w;
        const cplx h = stored_expi_e1(z);
        r.l = lorentz_side_value(h);
        if (derivs) {
            const cplx hp = h - 1.0 / z; // d/dz [exp(z) E1(z)]
            r.l_a = -two_over_pi * (hp * w).imag();
            r.l_t = -two_over_pi * (hp * a).imag();
            r.l_g = -two_over_pi * (hp * cplx(0.0, 0.5 * a)).imag();
        }
    }
    return r;
}

// The back-to-back shape of rates alpha and beta (either absent) with the
// Gaussian of variance s2 and the Lorentzian of FWHM gamma.
struct b2b_terms {
    double g = 0, g_a = 0, g_b = 0, g_t = 0, g_s = 0; // Gaussian part and derivatives (by s2)
    double l = 0, l_a = 0, l_b = 0, l_t = 0, l_g = 0; // Lorentzian part and derivatives (by gamma)
};

b2b_terms back_to_back(double dt, double alfa, double beta, double s2, double gamma, bool lor, bool derivs) {
    b2b_terms r;
    const double o = std::sqrt(2.0 * s2);
    const bool ha = rate_present(alfa), hb = rate_present(beta);
    if (!ha && !hb) {
        // Both rates infinite: the Gaussian and the Lorentzian themselves.
        r.g = std::exp(-dt * dt / (2.0 * s2)) / std::sqrt(2.0 * pi * s2);
        r.g_t = -dt / s2 * r.g;
        r.g_s = r.g * (dt * dt / (2.0 * s2 * s2) - 0.5 / s2);
        if (lor) {
            const double q = dt * dt + 0.25 * gamma * gamma;
            r.l = gamma / (2.0 * pi * q);
            r.l_t = -2.0 * dt * r.l / q;
            r.l_g = r.l / gamma - r.l * 0.5 * gamma / q;
        }
        return r;
    }
    double n = 0, n_a = 0, n_b = 0;
    if (ha && hb) {
        n = 0.5 * alfa * beta / (alfa + beta);
        n_a = n * beta / (alfa * (alfa + beta));
        n_b = n * alfa / (beta * (alfa + beta));
    } else if (ha) {
        n = 0.5 * alfa;
        n_a = 0.5;
    } else {
        n = 0.5 * beta;
        n_b = 0.5;
    }
    side_terms u, v;
    if (ha) u = side(alfa, dt, s2, o, gamma, lor, derivs);
    if (hb) v = side(beta, -dt, s2, o, gamma, lor, derivs);
    const double es = u.e + v.e, ls = u.l + v.l;
    r.g = n * es;
    r.l = n * ls;
    if (!derivs) return r;
    r.g_a = n_a * es + n * u.e_a;
    r.g_b = n_b * es + n * v.e_a;
    r.g_t = n * (u.e_t - v.e_t);
    r.g_s = n * (u.e_s + v.e_s);
    r.l_a = n_a * ls + n * u.l_a;
    r.l_b = n_b * ls + n * v.l_a;
    r.l_t = n * (u.l_t - v.l_t);
    r.l_g = n * (u.l_g + v.l_g);
    return r;
}

} // namespace

double derfcc(double x) {
    const double z = std::fabs(x);
    const double t = 1.0 / (1.0 + 0.5 * z);
    const double r =
        t * std::exp(-z * z - 1.26551223 +
                     t * (1.00002368 +
                          t * (0.37409196 +
                               t * (0.09678418 +
                                    t * (-0.18628806 +
                                         t * (0.27886807 +
                                              t * (-1.13520398 + t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))))));
    return x >= 0.0 ? r : 2.0 - r;
}

double derfccp(double x) { return -two_over_sqrt_pi * std::exp(-x * x); }

float erfcc(float x) {
    const float z = std::fabs(x);
    const float t = 1.0f / (1.0f + 0.5f * z);
    const float r =
        t * std::exp(-z * z - 1.26551223f +
                     t * (1.00002368f +
                          t * (0.37409196f +
                               t * (0.09678418f +
                                    t * (-0.18628806f +
                                         t * (0.27886807f +
                                              t * (-1.13520398f +
                                                   t * (1.48851587f + t * (-0.82215223f + t * 0.17087277f)))))))));
    return x >= 0.0f ? r : 2.0f - r;
}

float erfccp(float x) { return -1.1283792f * std::exp(-x * x); }

namespace {

// The cosine of the largest argument |arg z| at which the continued fraction
// is taken for 2 < |z| < 45; beyond it the power series, whose terms there
// share nearly one phase and so sum without cancellation.  Each bound keeps
// the continued fraction within about 180 terms and the series within about
// 1e-15 (checked against mpmath over the plane).
inline double fraction_cos_bound(double r) {
    if (r <= 5.0) return -0.5;                  // 120 degrees
    if (r <= 10.0) return -0.70710678118654752; // 135 degrees
    if (r <= 20.0) return -0.86602540378443865; // 150 degrees
    return -0.96592582628906829;                // 165 degrees
}

// The terms of the continued fraction that give exp(z) E1(z) to within
// 3e-16 of itself, for |z| from 2 to 45 by the bins of |z| and of the
// argument (15 degrees each, up to the bound above): the most that any of
// nine points of the bin needs, found against mpmath, and two more.
constexpr double fraction_radii[] = {2, 2.5, 3, 4, 5, 6, 8, 10, 13, 16, 20, 25, 30, 35, 40, 45};
constexpr unsigned char fraction_terms[15][12] = {
    {53, 55, 59, 65, 76, 91, 121, 175, 0, 0, 0, 0}, {45, 45, 49, 53, 62, 78, 99, 140, 0, 0, 0, 0},
    {38, 41, 43, 46, 52, 63, 83, 117, 0, 0, 0, 0},  {31, 31, 33, 36, 41, 49, 62, 87, 0, 0, 0, 0},
    {26, 27, 28, 31, 34, 40, 50, 68, 98, 0, 0, 0},  {22, 23, 24, 26, 29, 34, 42, 58, 89, 0, 0, 0},
    {19, 19, 20, 21, 23, 26, 31, 42, 63, 0, 0, 0},  {16, 17, 17, 18, 19, 22, 26, 34, 48, 77, 0, 0},
    {14, 14, 14, 15, 16, 18, 20, 25, 35, 63, 0, 0}, {12, 12, 13, 13, 14, 15, 16, 20, 27, 46, 0, 0},
    {11, 11, 11, 12, 12, 13, 14, 16, 19, 30, 64, 0}, {10, 10, 10, 10, 11, 11, 12, 13, 15, 20, 46, 0},
    {9, 9, 9, 9, 10, 10, 10, 11, 13, 15, 25, 0},     {9, 9, 9, 9, 9, 9, 10, 10, 11, 12, 15, 0},
    {8, 8, 9, 9, 9, 9, 9, 9, 9, 10, 11, 0}};

// The terms for |z| >= 45, at any argument (the same check).
inline int far_fraction_terms(double r) {
    return r < 50.0 ? 9 : r < 60.0 ? 8 : r < 80.0 ? 7 : r < 100.0 ? 6 : r < 150.0 ? 5 : r < 300.0 ? 4 : 3;
}

inline int fraction_terms_at(double r, double c) {
    if (r >= 45.0) return far_fraction_terms(r);
    int i = 0;
    while (i < 14 && r > fraction_radii[i + 1]) ++i;
    const double deg = std::acos(std::clamp(c, -1.0, 1.0)) * (180.0 / pi);
    const int j = std::clamp(static_cast<int>(deg / 15.0), 0, 11);
    const int n = fraction_terms[i][j];
    return n > 0 ? n : 200; // never reached: the series takes that bin
}

// The coefficients of the power series of E1, c_k = -k / (k + 1)^2, and the
// products of neighbours p_k = c_(k-1) c_k, so that the series runs as two
// interleaved chains in z^2 (half the dependent multiplications).
constexpr int series_terms = 240;
struct series_table {
    double c[series_terms + 1]{};
    double p[series_terms + 1]{};
    constexpr series_table() {
        for (int k = 1; k <= series_terms; ++k) c[k] = -static_cast<double>(k) / ((k + 1.0) * (k + 1.0));
        for (int k = 2; k <= series_terms; ++k) p[k] = c[k - 1] * c[k];
    }
};
constexpr series_table series{};

} // namespace

namespace {

// How expi_e1 takes z: the terms of its continued fraction (> 0), 0 for
// the power series, -1 at the origin.
int expi_e1_plan(double zr, double zi) {
    const double r2 = zr * zr + zi * zi;
    if (r2 == 0.0) return -1;
    const double r = std::sqrt(r2);
    const double c = zr / r; // cos arg z
    if (r <= 2.0 || (r < 45.0 && c < fraction_cos_bound(r))) return 0;
    return fraction_terms_at(r, c);
}

// exp(z) E1(z) from the sums sa, sb of the series' two chains.
cplx series_finish(cplx z, cplx sa, cplx sb) {
    const cplx e1 = -0.5772156649015328606 - std::log(z) + z * (1.0 + sa + sb);
    return std::exp(z) * e1;
}

// exp(z) E1(z) from the tail (fr, fi) of the continued fraction.
cplx fraction_finish(cplx z, double fr, double fi) {
    const double zr = z.real(), zi = z.imag();
    const double wr = zr + 1.0 - fr, wi = zi - fi;
    const double q = 1.0 / (wr * wr + wi * wi);
    cplx v(q * wr, -q * wi);
    // On the negative real axis itself the principal branch adds -i pi
    // exp(z) (below 1e-18 of the value here).
    if (zi == 0.0 && zr < 0.0 && !std::signbit(zi)) v -= cplx(0.0, pi) * std::exp(z);
    return v;
}

} // namespace

std::complex<double> expi_e1(std::complex<double> z) {
    const double zr = z.real(), zi = z.imag();
    const int n = expi_e1_plan(zr, zi);
    if (n < 0) return {1.0e300, 0.0};
    if (n == 0) {
        // E1(z) = -gamma - log z + z (1 + sum_k c_k z^k) (Abramowitz &
        // Stegun 5.1.11), the terms t_k = t_(k-2) p_k z^2 in two chains.
        const cplx z2 = z * z;
        cplx ta = series.c[1] * z;  // odd k
        cplx tb = series.p[2] * z2; // even k
        cplx sa = ta, sb = tb;
        for (int k = 3; k + 1 <= series_terms; k += 2) {
            ta *= series.p[k] * z2;
            tb *= series.p[k + 1] * z2;
            sa += ta;
            sb += tb;
            const double big = std::norm(sa + sb + 1.0);
            if (std::norm(ta) <= 1.0e-34 * big && std::norm(tb) <= 1.0e-34 * big) break;
        }
        return series_finish(z, sa, sb);
    }
    // The even contraction of the continued fraction (A & S 5.1.22)
    // exp(z) E1(z) = 1 / (z + 1 - 1^2 / (z + 3 - 2^2 / (z + 5 - ...))),
    // from its n-th term backwards, n chosen by the argument; each step one
    // division of a real by a complex number, by the textbook formula (the
    // operands are of moderate size: no scaling against overflow needed).
    double fr = 0.0, fi = 0.0;
    for (int k = n; k >= 1; --k) {
        const double kk = k;
        const double wr = zr + (2.0 * kk + 1.0) - fr, wi = zi - fi;
        const double q = kk * kk / (wr * wr + wi * wi);
        fr = q * wr;
        fi = -q * wi;
    }
    return fraction_finish(z, fr, fi);
}

namespace {

// Arguments that expi_e1_values evaluates side by side: a group of lanes
// runs its terms together (as vectors of the processor), each lane its own.
constexpr int lanes = 4;
typedef double lane_reals __attribute__((vector_size(4 * sizeof(double))));
typedef long long lane_masks __attribute__((vector_size(4 * sizeof(long long))));

// The two chains of the power series for the m <= lanes arguments z[c], each
// run term by term to its own end, with the same operations in the same
// order as expi_e1 (the complex products written out as the compiler forms
// them: real ac - bd, imaginary ad + bc), lane by lane, so the same sums; a
// lane that has ended keeps its sums while the others go on.
#if defined(__SANITIZE_THREAD__)
__attribute__((optimize("no-trapping-math")))
#else
__attribute__((optimize("no-trapping-math"), target_clones("avx2", "default")))
#endif
void series_lanes(int m, const cplx* z, cplx* sa_out, cplx* sb_out) {
    lane_reals z2r, z2i, tar, tai, tbr, tbi;
    lane_masks live;
    for (int c = 0; c < lanes; ++c) {
        const cplx zc = c < m ? z[c] : cplx(1.0, 0.0);
        const cplx z2 = zc * zc;
        const cplx ta = series.c[1] * zc, tb = series.p[2] * z2;
        z2r[c] = z2.real(), z2i[c] = z2.imag();
        tar[c] = ta.real(), tai[c] = ta.imag(), tbr[c] = tb.real(), tbi[c] = tb.imag();
        live[c] = c < m ? -1 : 0;
    }
    lane_reals sar = tar, sai = tai, sbr = tbr, sbi = tbi;
    for (int k = 3; k + 1 <= series_terms; k += 2) {
        if ((live[0] | live[1] | live[2] | live[3]) == 0) break;
        const double pa = series.p[k], pb = series.p[k + 1];
        const lane_reals qar = z2r * pa, qai = z2i * pa, qbr = z2r * pb, qbi = z2i * pb;
        const lane_reals ar = tar * qar - tai * qai, ai = tar * qai + tai * qar;
        const lane_reals br = tbr * qbr - tbi * qbi, bi = tbr * qbi + tbi * qbr;
        const lane_reals s1r = sar + ar, s1i = sai + ai, s2r = sbr + br, s2i = sbi + bi;
        const lane_reals ur = s1r + s2r + 1.0, ui = s1i + s2i;
        const lane_reals big = ur * ur + ui * ui;
        const lane_masks ended = (ar * ar + ai * ai <= 1.0e-34 * big) & (br * br + bi * bi <= 1.0e-34 * big);
        tar = live ? ar : tar, tai = live ? ai : tai;
        tbr = live ? br : tbr, tbi = live ? bi : tbi;
        sar = live ? s1r : sar, sai = live ? s1i : sai;
        sbr = live ? s2r : sbr, sbi = live ? s2i : sbi;
        live = live & ~ended;
    }
    for (int c = 0; c < m; ++c) {
        sa_out[c] = cplx(sar[c], sai[c]);
        sb_out[c] = cplx(sbr[c], sbi[c]);
    }
}

// The continued fraction for the m <= lanes arguments z[c] of n[c] terms,
// each from its own n-th term backwards, side by side: the same operations
// as expi_e1, a lane taking its steps k = n[c] .. 1 only.
#if defined(__SANITIZE_THREAD__)
__attribute__((optimize("no-trapping-math")))
#else
__attribute__((optimize("no-trapping-math"), target_clones("avx2", "default")))
#endif
void fraction_lanes(int m, const cplx* z, const int* n, double* fr_out, double* fi_out) {
    lane_reals zr, zi, terms;
    int most = 0;
    for (int c = 0; c < lanes; ++c) {
        zr[c] = c < m ? z[c].real() : 1.0;
        zi[c] = c < m ? z[c].imag() : 0.0;
        terms[c] = c < m ? n[c] : 0;
        most = std::max(most, c < m ? n[c] : 0);
    }
    lane_reals fr = {0.0, 0.0, 0.0, 0.0}, fi = {0.0, 0.0, 0.0, 0.0};
    for (int k = most; k >= 1; --k) {
        const double kk = k;
        const lane_reals wr = zr + (2.0 * kk + 1.0) - fr, wi = zi - fi;
        const lane_reals q = kk * kk / (wr * wr + wi * wi);
        const lane_masks on = kk <= terms;
        fr = on ? q * wr : fr;
        fi = on ? -q * wi : fi;
    }
    for (int c = 0; c < m; ++c) fr_out[c] = fr[c], fi_out[c] = fi[c];
}

} // namespace

void expi_e1_values(int m, const std::complex<double>* z, std::complex<double>* h) {
    // The arguments of the series and of the fraction, gathered in groups of
    // lanes in their order.
    int s_at[lanes], f_at[lanes], f_n[lanes];
    cplx s_z[lanes], f_z[lanes], sa[lanes], sb[lanes];
    double fr[lanes], fi[lanes];
    int ns = 0, nf = 0;
    auto flush_series = [&] {
        series_lanes(ns, s_z, sa, sb);
        for (int c = 0; c < ns; ++c) h[s_at[c]] = series_finish(s_z[c], sa[c], sb[c]);
        ns = 0;
    };
    auto flush_fraction = [&] {
        fraction_lanes(nf, f_z, f_n, fr, fi);
        for (int c = 0; c < nf; ++c) h[f_at[c]] = fraction_finish(f_z[c], fr[c], fi[c]);
        nf = 0;
    };
    for (int j = 0; j < m; ++j) {
        const int plan = expi_e1_plan(z[j].real(), z[j].imag());
        if (plan < 0) {
            h[j] = {1.0e300, 0.0};
        } else if (plan == 0) {
            s_at[ns] = j, s_z[ns] = z[j];
            if (++ns == lanes) flush_series();
        } else {
            f_at[nf] = j, f_z[nf] = z[j], f_n[nf] = plan;
            if (++nf == lanes) flush_fraction();
        }
    }
    if (ns > 0) flush_series();
    if (nf > 0) flush_fraction();
}

namespace {

// exp(z) E1(z) of the Lorentzian sides of the points of one peak, made
// ahead in order of the calls that will ask for them (per point the rise
// side, then the decay side), per thread.
struct lorentz_store {
    std::vector<cplx> z, h;
    std::size_t next = 0;
};
lorentz_store& store_of_thread() {
    thread_local lorentz_store s;
    return s;
}

bool same_bits(cplx a, cplx b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

void lorentz_sides_ahead(int m, const float* dt, float alfa, float beta, float gamma) {
    lorentz_store& s = store_of_thread();
    s.z.clear();
    s.h.clear();
    s.next = 0;
    const bool ha = rate_present(alfa), hb = rate_present(beta);
    if (m <= 0 || (!ha && !hb)) return;
    const double a = alfa, b = beta, g = gamma;
    const auto count = static_cast<std::size_t>(m);
    // The rise sides, then the decay sides (neighbouring arguments of one
    // side take nearly as many terms), each as side() forms its argument.
    thread_local std::vector<cplx> z, h;
    z.resize(2 * count);
    h.resize(2 * count);
    for (std::size_t c = 0; c < count; ++c) {
        const double t = dt[c];
        z[c] = a * cplx(t, 0.5 * g);
        z[count + c] = b * cplx(-t, 0.5 * g);
    }
    expi_e1_values(static_cast<int>(2 * count), z.data(), h.data());
    for (std::size_t c = 0; c < count; ++c) {
        if (ha) s.z.push_back(z[c]), s.h.push_back(h[c]);
        if (hb) s.z.push_back(z[count + c]), s.h.push_back(h[count + c]);
    }
}

namespace {

// exp(z) E1(z) from the store when z is the argument stored next (the same
// value, a function of z alone), else computed.
cplx stored_expi_e1(cplx z) {
    lorentz_store& s = store_of_thread();
    if (s.next < s.z.size() && same_bits(s.z[s.next], z)) return s.h[s.next++];
    return expi_e1(z);
}

} // namespace

void tof_jorgensen(float dt, float alfa, float beta, float sigma2, float& value, tof_shape_derivatives* d) {
    const double s2 = sigma2;
    const b2b_terms t = back_to_back(dt, alfa, beta, s2, 0.0, false, d != nullptr);
    value = static_cast<float>(t.g);
    if (d == nullptr) return;
    if (t.g <= 1.0e-30) {
        d->alfa = d->beta = d->dt = d->sigma = d->gamma = 0.0f;
        return;
    }
    d->alfa = static_cast<float>(t.g_a);
    d->beta = static_cast<float>(t.g_b);
    d->dt = static_cast<float>(t.g_t);
    d->sigma = static_cast<float>(t.g_s);
    d->gamma = static_cast<float>(t.g_s * 2.0 * std::sqrt(var_per_fwhm2 * s2));
}

void tof_jorgensen_vondreele(float dt, float alfa, float beta, float gamma, float eta, float& value,
                             tof_shape_derivatives* d) {
    const double g = gamma;
    const double s2 = var_per_fwhm2 * g * g;
    const bool lor = lorcomp;
    const b2b_terms t = back_to_back(dt, alfa, beta, s2, g, lor, d != nullptr);
    const double e = eta;
    value = static_cast<float>(lor ? e * t.l + (1.0 - e) * t.g : t.g);
    if (d == nullptr) return;
    const bool gz = t.g <= 1.0e-30; // no Gaussian derivatives
    const double ga = gz ? 0.0 : t.g_a, gb = gz ? 0.0 : t.g_b, gt = gz ? 0.0 : t.g_t,
                 gg = gz ? 0.0 : t.g_s * dvar_dgamma * g;
    double da = ga, db = gb, ddt = gt, dg = gg, de = 0.0;
    if (lor) {
        da = (1.0 - e) * ga + e * t.l_a;
        db = (1.0 - e) * gb + e * t.l_b;
        ddt = (1.0 - e) * gt + e * t.l_t;
        dg = (1.0 - e) * gg + e * t.l_g;
        de = t.l - t.g;
    }
    d->alfa = static_cast<float>(da);
    d->beta = static_cast<float>(db);
    d->dt = static_cast<float>(ddt);
    d->gamma = static_cast<float>(dg);
    d->sigma = g > 0.0 ? static_cast<float>(dg / (dvar_dgamma * g)) : 0.0f;
    d->eta = static_cast<float>(de);
}

void tof_carpenter(float dt, float dsp, float alfa, float beta, float gamma, float eta, float kappa, float s,
                   float& value, tof_shape_derivatives* d) {
    const bool lor = lorcomp;
    const bool derivs = d != nullptr;
    const double g = gamma;
    const double s2 = var_per_fwhm2 * g * g;
    const double o = std::sqrt(2.0 * s2);
    const double e = eta;
    if (!rate_present(alfa)) {
        // No moderator pulse: the pseudo-Voigt itself.
        const b2b_terms t = back_to_back(dt, 0.0, 0.0, s2, g, lor, derivs);
        value = static_cast<float>(lor ? e * t.l + (1.0 - e) * t.g : t.g);
        if (!derivs) return;
        const double gg = t.g_s * dvar_dgamma * g;
        const double dg = lor ? (1.0 - e) * gg + e * t.l_g : gg;
        d->alfa = d->beta = d->kappa = 0.0f;
        d->dt = static_cast<float>(lor ? (1.0 - e) * t.g_t + e * t.l_t : t.g_t);
        d->gamma = static_cast<float>(dg);
        d->sigma = static_cast<float>(dg / (dvar_dgamma * g));
        d->eta = static_cast<float>(lor ? t.l - t.g : 0.0);
        return;
    }
    const float lambda_f = dsp * s;
    const double lambda = lambda_f;
    const double a = alfa;
    double b = beta;
    double rr = 0.0, rr_k = 0.0;
    const double ll = lambda * lambda;
    if (rate_present(b) && kappa > 0.0f && ll > 0.0) {
        rr = std::exp(-81.799 / (static_cast<double>(kappa) * ll));
        rr_k = rr * 81.799 / (static_cast<double>(kappa) * kappa * ll);
    }
    // The coefficients divide by a_i - beta: a beta within a relative 1e-7 of
    // a rate is moved off it (the limit is finite, the division is not).
    const double rates3[3] = {0.95 * a, 1.05 * a, a};
    for (double ri : rates3)
        if (std::fabs(ri - b) <= 1.0e-7 * ri) b = ri * (1.0 + 1.0e-6);
    const double a1 = 0.95 * a, a2 = 1.05 * a;
    const double d1 = a1 - b, d2 = a2 - b, d3 = a - b;
    double c[4], c_a[4], c_b[4], c_r[4];
    c[0] = 1.0 - rr * a1 / d1;
    c[1] = 1.0 - rr * a2 / d2;
    c[2] = -2.0 * (1.0 - rr * a / d3);
    const double k4 = 2.0 * 0.0025 * a * a * b / (d1 * d3 * d2);
    c[3] = rr * k4;
    c_a[0] = rr * 0.95 * b / (d1 * d1);
    c_b[0] = -rr * a1 / (d1 * d1);
    c_r[0] = -a1 / d1;
    c_a[1] = rr * 1.05 * b / (d2 * d2);
    c_b[1] = -rr * a2 / (d2 * d2);
    c_r[1] = -a2 / d2;
    c_a[2] = -2.0 * rr * b / (d3 * d3);
    c_b[2] = 2.0 * rr * a / (d3 * d3);
    c_r[2] = 2.0 * a / d3;
    c_a[3] = c[3] * (2.0 / a - 0.95 / d1 - 1.0 / d3 - 1.05 / d2);
    c_b[3] = rr * 2.0 * 0.0025 * a * a / (d1 * d3 * d2) + c[3] * (1.0 / d1 + 1.0 / d3 + 1.0 / d2);
    c_r[3] = k4;
    const double f = 0.25 * a * 0.9975 / 0.05 / 0.05;
    const double rate[4] = {a1, a2, a, b};
    const double da_dalpha[4] = {0.95, 1.05, 1.0, 0.0};
    side_terms st[4];
    double sg = 0.0, sl = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (i == 3 && rr == 0.0) continue; // no storage term
        st[i] = side(rate[i], -static_cast<double>(dt), s2, o, g, lor, derivs);
        sg += c[i] * st[i].e;
        sl += c[i] * st[i].l;
    }
    const double v = f * (lor ? e * sl + (1.0 - e) * sg : sg);
    value = static_cast<float>(v);
    if (!derivs) return;
    const bool gz = sg <= 1.0e-35;
    const double we = lor ? 1.0 - e : 1.0, wl = lor ? e : 0.0;
    double dal = a > 0.0 ? v / a : 0.0, dbe = 0.0, dka = 0.0, ddt = 0.0, dga = 0.0;
    for (int i = 0; i < 4; ++i) {
        const side_terms& t = st[i];
        const double eg = gz ? 0.0 : we, eg_c = gz ? 0.0 : we; // Gaussian terms, and the coefficients' share
        const double m_c = eg_c * t.e + wl * t.l;              // what the coefficients multiply
        dal += f * (c_a[i] * m_c + c[i] * da_dalpha[i] * (eg * t.e_a + wl * t.l_a));
        dbe += f * c_b[i] * m_c;
        if (i == 3) dbe += f * c[i] * (eg * t.e_a + wl * t.l_a);
        dka += f * c_r[i] * rr_k * (we * t.e + wl * t.l);
        ddt -= f * c[i] * (eg * t.e_t + wl * t.l_t);
        dga += f * c[i] * (eg * t.e_s * dvar_dgamma * g + wl * t.l_g);
    }
    d->alfa = static_cast<float>(dal);
    d->beta = static_cast<float>(dbe);
    d->kappa = static_cast<float>(dka);
    d->dt = static_cast<float>(ddt);
    d->gamma = static_cast<float>(dga);
    d->sigma = g > 0.0 ? static_cast<float>(dga / (dvar_dgamma * g)) : 0.0f;
    d->eta = static_cast<float>(lor ? f * (sl - sg) : 0.0);
}

void tof_window(float h, float rise, float decay, float wdt, float& left, float& right) {
    const double hw = std::isfinite(h) ? std::fabs(static_cast<double>(h)) : 0.0;
    const double l = rate_present(rise) ? ln4 / rise : 0.0;
    const double r = rate_present(decay) ? ln4 / decay : 0.0;
    const double cap = 0.5 * static_cast<double>(std::numeric_limits<float>::max());
    left = static_cast<float>(std::min(cap, static_cast<double>(wdt) * (hw + l)));
    right = static_cast<float>(std::min(cap, static_cast<double>(wdt) * (hw + r)));
}

namespace {

// The root y >= 0 of y - ln(1 + y + y^2/2) = c: the distance, in units of
// 1 / alpha, beyond which t^2 exp(-alpha t) leaves exp(-c) of its area.  The
// left side is convex and increasing; Newton's method from the right of the
// root (c + 2 ln(1 + c) + 3 is there for every c >= 0) falls onto it.
double gamma3_reach(double c) {
    if (!(c > 0.0)) return 0.0;
    double y = c + 2.0 * std::log1p(c) + 3.0;
    for (int k = 0; k < 100; ++k) {
        const double p = 1.0 + y + 0.5 * y * y;
        const double step = (y - std::log(p) - c) / (0.5 * y * y / p);
        y -= step;
        if (std::fabs(step) <= 1.0e-12 * y) break;
    }
    return y;
}

} // namespace

void tof_carpenter_window(float h, float alfa, float beta, float wdt, float& left, float& right) {
    const double hw = std::isfinite(h) ? std::fabs(static_cast<double>(h)) : 0.0;
    const double w = wdt;
    const double cap = 0.5 * static_cast<double>(std::numeric_limits<float>::max());
    double r = w * hw;
    if (rate_present(alfa) && w > 0.0) {
        const bool storage = rate_present(beta);
        const double c = w * ln4 + (storage ? std::log(2.0) : 0.0);
        r += gamma3_reach(c) / alfa;
        if (storage) r += c / beta;
    }
    left = static_cast<float>(std::min(cap, w * hw));
    right = static_cast<float>(std::min(cap, r));
}

} // namespace krsl_powderprofiles_tof
