// krsl_bvs_energy_calc: the Ewald lattice sum of point charges.
//
// E = k [ 1/2 sum'_{ijT} q_i q_j erfc(a r)/r + (2 pi / V) sum_{K != 0}
//     exp(-K^2 / 4a^2) / K^2 |sum_i q_i exp(i K.r_i)|^2 - (a / sqrt(pi)) sum_i q_i^2 ] / N
// (P. P. Ewald, Ann. Phys. 369 (1921) 253; the form of M. P. Allen and D. J.
// Tildesley, Computer Simulation of Liquids, 1987, section 5.5), with the
// splitting a = 0.4 / A, a real-space cut-off of 12 A (erfc(4.8) neglected)
// and a reciprocal cut-off of 4 / A (exp(-25) neglected), k = e^2/(4 pi eps0).
#include <cmath>
#include <vector>

#include "bond_valence/KRSL_BVS_Energy_Calc.h"
#include "math/KRSL_Math_3D.h"

namespace krsl_bvs_energy_calc {

namespace m3 = krsl_math_3d;

namespace {

constexpr double alpha_split = 0.4;
constexpr double real_cut2 = 144.0;
constexpr double recip_cut2 = 16.0;
constexpr double four_alpha2 = 0.6400000000000001;
constexpr double two_pi = 6.283185307179586;
constexpr double half_coulomb = 7.199819885;       // e^2/(4 pi eps0) / 2, eV A
constexpr double alpha_coulomb = 5.7598559080000005;
constexpr double sqrt_pi = 1.7724538509055159;
constexpr double two_pi_coulomb = 90.47560503154284;

struct wave {
    float k[3];
    float k2;
};

}  // namespace

void ewald(const mat3_sp& lattice, float volume, const krsl_atom_typedef::atoms_cell_type& ac, double& energy) {
    const int n = ac.nat;
    // No atom or no volume: no energy (the formula would divide by zero).
    if (n <= 0 || !(volume > 0.0f)) {
        energy = 0.0;
        return;
    }
    m3::vec3_sp a[3];
    for (int j = 0; j < 3; ++j)
        for (long m = 1; m <= 3; ++m) a[j](m) = lattice(m, j + 1);
    m3::vec3_sp b[3] = {m3::cross_product_sp(a[1], a[2]), m3::cross_product_sp(a[2], a[0]),
                        m3::cross_product_sp(a[0], a[1])};
    for (auto& v : b)
        for (long m = 1; m <= 3; ++m) v(m) = static_cast<float>(static_cast<double>(v(m)) * two_pi / volume);

    int mr[3], pr[3];
    for (int j = 0; j < 3; ++j) {
        float sa = 0.0f, sb = 0.0f, ba = 0.0f;
        for (long m = 1; m <= 3; ++m) {
            sa += a[j](m) * a[j](m);
            sb += b[j](m) * b[j](m);
            ba += b[j](m) * a[j](m);
        }
        const double la = std::sqrt(static_cast<double>(sa)), lb = std::sqrt(static_cast<double>(sb));
        const double dspace = ba / lb, kspace = ba / la;
        mr[j] = static_cast<int>(std::trunc(12.0 / dspace)) + 1;
        pr[j] = static_cast<int>(std::trunc(4.0 / kspace)) + 1;
    }

    std::vector<float> r(3 * static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 1; i <= n; ++i)
        for (long m = 1; m <= 3; ++m)
            r[3 * (i - 1) + (m - 1)] = a[0](m) * ac.xyz(1, i) + a[1](m) * ac.xyz(2, i) + a[2](m) * ac.xyz(3, i);

    // Real-space pair matrix phi(j, i): atom j with atom i and its images.
    std::vector<float> phi(static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(std::max(n, 0)), 0.0f);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            float& p = phi[static_cast<std::size_t>(i - 1) * n + (j - 1)];
            float dr[3];
            for (int m = 0; m < 3; ++m) dr[m] = r[3 * (j - 1) + m] - r[3 * (i - 1) + m];
            for (int t1 = -mr[0]; t1 <= mr[0]; ++t1)
                for (int t2 = -mr[1]; t2 <= mr[1]; ++t2)
                    for (int t3 = -mr[2]; t3 <= mr[2]; ++t3) {
                        if (j == i && t1 == 0 && t2 == 0 && t3 == 0) continue;
                        double rr[3], d2 = 0.0;
                        for (int m = 0; m < 3; ++m) {
                            rr[m] = static_cast<double>(dr[m]) + static_cast<double>(t1 * a[0](m + 1)) +
                                    static_cast<double>(t2 * a[1](m + 1)) + static_cast<double>(t3 * a[2](m + 1));
                            d2 += rr[m] * rr[m];
                        }
                        if (d2 > real_cut2) continue;
                        const double d = std::sqrt(d2);
                        p = static_cast<float>(static_cast<double>(p) + std::erfc(alpha_split * d) / d);
                    }
        }

    std::vector<wave> waves;
    for (int h1 = -pr[0]; h1 <= pr[0]; ++h1)
        for (int h2 = -pr[1]; h2 <= pr[1]; ++h2)
            for (int h3 = -pr[2]; h3 <= pr[2]; ++h3) {
                double k[3], k2 = 0.0;
                for (int m = 0; m < 3; ++m) {
                    k[m] = static_cast<double>(h1 * b[0](m + 1)) + static_cast<double>(h2 * b[1](m + 1)) +
                           static_cast<double>(h3 * b[2](m + 1));
                    k2 += k[m] * k[m];
                }
                if (k2 > 0.0 && k2 <= recip_cut2)
                    waves.push_back({{static_cast<float>(k[0]), static_cast<float>(k[1]), static_cast<float>(k[2])},
                                     static_cast<float>(k2)});
            }

    double self = 0.0, real = 0.0, recip = 0.0;
    for (int i = 1; i <= n; ++i) {
        const float qi = ac.charge(i);
        self += static_cast<double>(qi) * qi;
        for (int j = 1; j <= n; ++j)
            real += static_cast<double>(qi * ac.charge(j) * phi[static_cast<std::size_t>(i - 1) * n + (j - 1)]);
    }
    for (const wave& w : waves) {
        const float f = static_cast<float>(std::exp(-static_cast<double>(w.k2) / four_alpha2) / w.k2);
        double c = 0.0, s = 0.0;
        for (int i = 1; i <= n; ++i) {
            const float kr = w.k[0] * r[3 * (i - 1)] + w.k[1] * r[3 * (i - 1) + 1] + w.k[2] * r[3 * (i - 1) + 2];
            c += ac.charge(i) * std::cos(static_cast<double>(kr));
            s += ac.charge(i) * std::sin(static_cast<double>(kr));
        }
        recip += static_cast<double>(f) * (c * c + s * s);
    }
    energy = (half_coulomb * real - alpha_coulomb * self / sqrt_pi + two_pi_coulomb * recip / volume) /
             static_cast<double>(n);
}

}  // namespace krsl_bvs_energy_calc
