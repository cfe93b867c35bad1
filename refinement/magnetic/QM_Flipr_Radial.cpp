// qm_flipr: radial integrals <j_L(Q)> of the magnetic form-factor models and
// the Gaunt coefficients of the real harmonics.
//
// Slater function: R = N r^n exp(-zeta r), N^2 = (2 zeta)^(2n+3)/(2n+2)!.
// Hydrogen-like function (Bethe and Salpeter, Quantum Mechanics of One- and
// Two-Electron Atoms, 1957, eq. 3.17): R = N exp(-rho/2) rho^l
// L^(2l+1)_(n-l-1)(rho), rho = 2 Zeff r/(n a0).  Each integral is a sum of
// the integrals of r^k exp(-z r) j_L(Q r)
// (krsl_spherical_harmonics::int_slater_bessel_dp: in closed form, and by
// quadrature for the orders L above k - 1 that low Slater powers reach).
// Factorials and the sums are taken in double precision, so that every n
// the input allows is normalised and the alternating sums of the higher
// shells keep their digits.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "magnetic/QM_Flipr.h"
#include "math/KRSL_Math_General_Linalg.h"
#include "math/KRSL_Spherical_Harmonics.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"

namespace qm_flipr {

namespace {

namespace qp = quelmark_params;
namespace ksh = krsl_spherical_harmonics;
using krsl_math_general::factorial_dp;

double isb(int n, int l, double z, double q) {
    return ksh::int_slater_bessel_dp(n, l, z, q);
}

void clear(radial_table irj, radial_table dirj) {
    for (long k = 1; k <= irj.size(); ++k) irj(k) = 0.0f;
    for (long k = 1; k <= dirj.size(); ++k) dirj(k) = 0.0f;
}

} // namespace

void irj_itb(int ipat, int ispec, float s2, radial_table irj, radial_table dirj) {
    clear(irj, dirj);
    const long kmax = std::min<long>(irj.size(), 4);
    for (long k = 1; k <= kmax; ++k) {
        const int b = 7 * static_cast<int>(k - 1);
        const auto c = [&](int j) { return qp::ac(b + j, ispec, ipat); };
        float v = c(1) * std::exp(-c(2) * s2) + c(3) * std::exp(-c(4) * s2) + c(5) * std::exp(-c(6) * s2) + c(7);
        if (k > 1) v *= s2;
        irj(k) = v;
    }
}

void irj_slater(int n, int lmax, float zeta, float q, radial_table irj, radial_table dirj) {
    clear(irj, dirj);
    if (lmax / 2 < 0) return;
    const double f = std::pow(2.0 * zeta, 2 * n + 3) / factorial_dp(2 * n + 2);
    for (int v = 0; v <= lmax / 2 && v < irj.size(); ++v) {
        const int l = 2 * v;
        const double j = f * isb(2 * n, l, 2.0 * zeta, q);
        irj(v + 1) = static_cast<float>(j);
        if (v < dirj.size())
            dirj(v + 1) = static_cast<float>(j * (2 * n + 3) / zeta - 2.0 * f * isb(2 * n + 1, l, 2.0 * zeta, q));
    }
}

void irj_hydrog(int n, int l, int lmax, float zeff, float q, radial_table irj, radial_table dirj) {
    clear(irj, dirj);
    if (l >= n || l < 0) {
        quelmark_inout::stop_cond(" Invalid n in hydrogen-like radial function", 1);
        return;
    }
    const double o = 2.0 * zeff / (n * static_cast<double>(bohr_radius));
    if (o <= 0.0) {
        quelmark_inout::stop_cond("Zeff smaller or equal zero in hydrogen-like radial function", 1);
        return;
    }
    const int nr = n - l - 1;
    const double v = factorial_dp(nr) * factorial_dp(n + l) / (2.0 * n);
    const int nv = std::min<int>(lmax / 2 + 1, static_cast<int>(irj.size()));
    double sj[4] = {}, sd[4] = {};
    for (int m = 0; m <= 2 * nr; ++m) {
        double c = 0.0;
        for (int k = std::max(0, m - nr); k <= std::min(m, nr); ++k) {
            const int kp = m - k;
            c += 1.0 / (factorial_dp(k) * factorial_dp(kp) * factorial_dp(2 * l + 1 + k) *
                        factorial_dp(2 * l + 1 + kp) * factorial_dp(nr - k) * factorial_dp(nr - kp));
        }
        const int p = 2 * l + m;
        const double sign = m % 2 == 0 ? 1.0 : -1.0;
        const double op3 = std::pow(o, p + 3), op2 = std::pow(o, p + 2);
        for (int w = 0; w < nv && w < 4; ++w) {
            const int lw = 2 * w;
            const double i0 = isb(p, lw, o, q);
            sj[w] += sign * c * op3 * i0;
            sd[w] += sign * c * ((p + 3) * op2 * i0 - op3 * isb(p + 1, lw, o, q));
        }
    }
    for (int w = 0; w < nv && w < 4; ++w) {
        irj(w + 1) = static_cast<float>(sj[w] * v);
        if (w < dirj.size()) dirj(w + 1) = static_cast<float>(sd[w] * 2.0 * v / (n * static_cast<double>(bohr_radius)));
    }
}

void irj_sp(int n, float zeff_p, float zeff_s, float q, radial_table irj, radial_table dirj) {
    clear(irj, dirj);
    if (n < 2) {
        quelmark_inout::stop_cond(" Invalid n in hydrogen-like radial function ", 1);
        return;
    }
    const double na0 = n * static_cast<double>(bohr_radius);
    const double os = zeff_s / na0, op = zeff_p / na0;
    if (os <= 0.0 || op <= 0.0) {
        quelmark_inout::stop_cond("Zeff smaller or equal zero in hydrogen-like radial function", 1);
        return;
    }
    const double u =
        8.0 * std::sqrt(factorial_dp(n + 1) * factorial_dp(n) * factorial_dp(n - 1) * factorial_dp(n - 2)) / n;
    double s = 0.0, dp = 0.0, ds = 0.0;
    for (int w = 0; w <= 2 * n - 3; ++w) {
        const double i1 = isb(w + 1, 1, os + op, q), i2 = isb(w + 2, 1, os + op, q);
        for (int nn = std::max(0, w + 1 - n); nn <= std::min(n - 2, w); ++nn) {
            const int wp = w - nn;
            const double v = std::pow(-2.0, w) /
                             (factorial_dp(wp) * factorial_dp(wp + 1) * factorial_dp(n - 1 - wp) * factorial_dp(nn) *
                              factorial_dp(nn + 3) * factorial_dp(n - 2 - nn));
            const double t = v * std::pow(os, wp + 1.5) * std::pow(op, nn + 2.5);
            s += t * i1;
            dp += v * std::pow(os, wp + 1.5) * (nn + 2.5) * std::pow(op, nn + 1.5) * i1 - t * i2;
            ds += v * (wp + 1.5) * std::pow(os, wp + 0.5) * std::pow(op, nn + 2.5) * i1 - t * i2;
        }
    }
    if (irj.size() >= 1) irj(1) = static_cast<float>(s * u);
    if (dirj.size() >= 1) dirj(1) = static_cast<float>(dp * u / na0);
    if (dirj.size() >= 2) dirj(2) = static_cast<float>(ds * u / na0);
}

// ---- Gaunt coefficients --------------------------------------------------------------------------

namespace {

constexpr int gaunt_lmax = 6;
constexpr int nharm = (gaunt_lmax + 1) * (gaunt_lmax + 1);

// Index of the real harmonic (l, m, type) in 0 .. 48: l^2 + the position of
// its component in the order Y(l,l,-) .. Y(l,1,-), Y(l,0,+), .. Y(l,l,+).
int harmonic_index(int l, int m, int p) { return l * l + (p > 0 || m == 0 ? l + m : l - m); }

struct quadrature {
    std::vector<double> weight;             // per point
    std::vector<std::vector<float>> values; // per harmonic, per point
};

// Gauss-Legendre nodes in cos(theta) (16, exact to degree 31) times 32
// equal steps in phi: exact for the products of three harmonics of degree
// up to 6 (degree 18 in the direction cosines).
const quadrature& sphere_quadrature() {
    static const quadrature qd = [] {
        quadrature r;
        constexpr int nt = 16, np = 32;
        std::vector<double> x(nt), w(nt);
        for (int i = 0; i < nt; ++i) {
            double z = std::cos(std::numbers::pi * (i + 0.75) / (nt + 0.5));
            for (int it = 0; it < 100; ++it) {
                double p1 = 1.0, p2 = 0.0;
                for (int j = 1; j <= nt; ++j) {
                    const double p3 = p2;
                    p2 = p1;
                    p1 = ((2.0 * j - 1.0) * z * p2 - (j - 1.0) * p3) / j;
                }
                const double pp = nt * (z * p1 - p2) / (z * z - 1.0);
                const double z1 = z;
                z = z1 - p1 / pp;
                if (std::abs(z - z1) < 1.0e-15) {
                    w[static_cast<std::size_t>(i)] = 2.0 / ((1.0 - z * z) * pp * pp);
                    break;
                }
                w[static_cast<std::size_t>(i)] = 2.0 / ((1.0 - z * z) * pp * pp);
            }
            x[static_cast<std::size_t>(i)] = z;
        }
        r.values.assign(nharm, {});
        for (int i = 0; i < nt; ++i)
            for (int k = 0; k < np; ++k) {
                const double ct = x[static_cast<std::size_t>(i)], st = std::sqrt(1.0 - ct * ct);
                const double ph = 2.0 * std::numbers::pi * k / np;
                const krsl_math_3d::vec3_sp u{static_cast<float>(st * std::cos(ph)),
                                              static_cast<float>(st * std::sin(ph)), static_cast<float>(ct)};
                r.weight.push_back(w[static_cast<std::size_t>(i)] * 2.0 * std::numbers::pi / np);
                for (int l = 0; l <= gaunt_lmax; ++l)
                    for (int m = 0; m <= l; ++m)
                        for (int p : {1, -1}) {
                            if (m == 0 && p < 0) continue;
                            r.values[static_cast<std::size_t>(harmonic_index(l, m, p))].push_back(
                                ksh::real_spher_harm_ucvec(l, m, p, u));
                        }
            }
        return r;
    }();
    return qd;
}

} // namespace

float gaunt(int l1, int m1, int p1, int l2, int m2, int p2, int l3, int m3, int p3) {
    const auto ok = [](int l, int m) { return l >= 0 && l <= gaunt_lmax && m >= 0 && m <= l; };
    if (!ok(l1, m1) || !ok(l2, m2) || !ok(l3, m3)) return 0.0f;
    if ((m1 == 0 && p1 <= 0) || (m2 == 0 && p2 <= 0) || (m3 == 0 && p3 <= 0)) return 0.0f; // sin(0 phi)
    const quadrature& qd = sphere_quadrature();
    const auto& a = qd.values[static_cast<std::size_t>(harmonic_index(l1, m1, p1))];
    const auto& b = qd.values[static_cast<std::size_t>(harmonic_index(l2, m2, p2))];
    const auto& c = qd.values[static_cast<std::size_t>(harmonic_index(l3, m3, p3))];
    double s = 0.0;
    for (std::size_t k = 0; k < qd.weight.size(); ++k)
        s += qd.weight[k] * static_cast<double>(a[k]) * b[k] * c[k];
    if (std::abs(s) < 1.0e-7) s = 0.0;
    return static_cast<float>(s);
}

} // namespace qm_flipr
