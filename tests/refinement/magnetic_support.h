// Helpers of the tests of the magnetic structure-factor kernels: a data
// model of one pattern with one magnetic phase (its group, cell, magnetic
// matrices of the operators, atoms with moments), central finite differences
// of a kernel, and the signed row of a matrix in the rotation table.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "symmetry/KRSL_Crystallographic_Symmetry.h"
#include "symmetry/KRSL_Symmetry_Tables_Labels.h"
#include "refinement/structure_factor_support.h"

namespace quelmark_test {

// The signed row of the rotation table equal to m (0 when none).
inline int table_row(const krsl_math_3d::mat3_i& m) {
    for (int k = 1; k <= 36; ++k) {
        bool plus = true, minus = true;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                plus = plus && krsl_symmetry_tables::mod6(k)(i, j) == m(i, j);
                minus = minus && krsl_symmetry_tables::mod6(k)(i, j) == -m(i, j);
            }
        if (plus) return k;
        if (minus) return -k;
    }
    return 0;
}

inline int det3(const krsl_math_3d::mat3_i& r) {
    return r(1, 1) * (r(2, 2) * r(3, 3) - r(2, 3) * r(3, 2)) - r(1, 2) * (r(2, 1) * r(3, 3) - r(2, 3) * r(3, 1)) +
           r(1, 3) * (r(2, 1) * r(3, 2) - r(2, 2) * r(3, 1));
}

// The time-inversion sign of a rule for a rotation: "four_prime" primes
// the proper and improper fourfold rotations about c, any other rule none.
inline int rule_sign(const std::string& rule, const krsl_math_3d::mat3_i& r) {
    if (rule != "four_prime") return 1;
    const int d = det3(r);
    const int trace = d * (r(1, 1) + r(2, 2) + r(3, 3));
    return trace == 1 && d * r(3, 3) == 1 ? -1 : 1;
}

// mspg(f): the operators of spgr(f), then (with anti) each again with the
// translation t_a and time inversion; moment matrices s det(R) R.
inline void magnetic_group_from_spgr(int f, const std::string& rule, bool anti,
                                     const krsl_math_3d::vec3_sp& ta = {0.0f, 0.0f, 0.5f}) {
    namespace qp = quelmark_params;
    auto& mg = qp::mspg(f);
    const auto& sg = qp::spgr(f);
    const int n0 = sg.multiplicity;
    const int n = anti ? 2 * n0 : n0;
    mg.multiplicity = n;
    mg.operators.allocate(1, n);
    mg.moment_operators.allocate(1, n);
    for (int k = 1; k <= n; ++k) {
        const auto& op = sg.operators((k - 1) % n0 + 1);
        krsl_math_3d::mat3_i r;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) r(i, j) = op.rot(i, j);
        const int s = rule_sign(rule, r) * det3(r) * (k > n0 ? -1 : 1);
        mg.operators(k) = op;
        for (int i = 1; i <= 3; ++i) {
            if (k > n0) mg.operators(k).tr(i) = op.tr(i) + ta(i);
            for (int j = 1; j <= 3; ++j) mg.moment_operators(k).rotation(i, j) = s * r(i, j);
        }
    }
}

struct mag_atom {
    float x = 0, y = 0, z = 0, b = 0, occ = 1;
    float re[3] = {0, 0, 0}, im[3] = {0, 0, 0};
    float magph = 0;
    int ikv = 0, set = 1, nt = 1, species = 0;
    float beta[6] = {0, 0, 0, 0, 0, 0};
};

class magnetic_test : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qp::maxparam = 200;
        qp::deallocate_all();
        qp::allocate_arrays();
        reset_structure_model();
    }

    // Phase 1 of kind jbt with the group of the symbol and the cell; every
    // operator's magnetic matrix of set 1 is s_g det(R) R (s_g of signs, +1
    // when signs is shorter); flat = nlatti = 1, no propagation vector.
    void magnetic_phase(const std::string& symbol, const krsl_math_3d::vec3_sp& len, const krsl_math_3d::vec3_sp& ang,
                        int jbt, const std::vector<int>& signs = {}) {
        krsl_crystallographic_symmetry::set_spacegroup(symbol, qp::spgr(1));
        ASSERT_FALSE(krsl_crystallographic_symmetry::err_symm) << symbol;
        qp::jbt(1) = jbt;
        qp::isym(1) = 1;
        qp::jhelix(1) = 0;
        qp::mag_only(1) = false; // fixed-size state another test of the program may have set
        qp::nvk(1) = 0;
        qp::genk(1) = "N";
        qp::nmagr(1) = 1;
        qp::flat(1) = 1.0f;
        qp::nlatti(1) = 1;
        qp::ifirst(2, 1) = 0;
        for (int j = 1; j <= qp::N_EQ; ++j) qp::ibz(1, j) = 1;
        for (int j = 0; j <= qp::N_EQ; ++j) qp::inv_temp(1, j) = 0;
        krsl_crystal_metrics::crystal_cell_type cell;
        krsl_crystal_metrics::set_crystal_cell(len, ang, cell);
        for (int i = 1; i <= 3; ++i) {
            qp::savec(1, i, 1) = len(i);
            qp::savec(1, i + 3, 1) = ang(i);
            for (int j = 1; j <= 3; ++j) qp::cmat(i, j, 1) = cell.Orth_Cr_cel(i, j);
        }
        orth = cell.Cr_Orth_cel;
        const auto& grp = qp::spgr(1);
        nops = grp.multiplicity;
        qp::mltg(1) = nops;
        for (int g = 1; g <= nops; ++g) {
            const auto& op = grp.operators(g);
            krsl_math_3d::mat3_i r;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) r(i, j) = op.rot(i, j);
            const int det = r(1, 1) * (r(2, 2) * r(3, 3) - r(2, 3) * r(3, 2)) -
                            r(1, 2) * (r(2, 1) * r(3, 3) - r(2, 3) * r(3, 1)) +
                            r(1, 3) * (r(2, 1) * r(3, 2) - r(2, 2) * r(3, 1));
            const int s = static_cast<std::size_t>(g - 1) < signs.size() ? signs[static_cast<std::size_t>(g - 1)] : 1;
            krsl_math_3d::mat3_i m;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) m(i, j) = s * det * r(i, j);
            qp::mvec(1, 1, g) = table_row(m);
            qp::ivec(1, g) = table_row(r); // the operator tables of explicit operators
            for (int i = 1; i <= 3; ++i) qp::tr(1, g, i) = op.tr(i);
            qp::pmag(1, 1, g) = 0.0f;
        }
        qp::natom(1) = 0;
    }

    void add_atom(const mag_atom& at) {
        const int g = ++qp::natom(1);
        for (int s = 1; s <= qp::NAT_P; ++s) {
            qp::xl(g, s) = qp::a(g, s) = 0.0f;
            qp::lp(g, s) = 0;
        }
        qp::xl(g, 1) = at.x;
        qp::xl(g, 2) = at.y;
        qp::xl(g, 3) = at.z;
        qp::xl(g, 4) = at.b;
        qp::xl(g, 5) = at.occ;
        for (int k = 0; k < 3; ++k) {
            qp::xl(g, 6 + k) = at.re[k];
            qp::xl(g, 9 + k) = at.im[k];
        }
        qp::xl(g, 12) = at.magph;
        for (int k = 0; k < 6; ++k) qp::xl(g, 13 + k) = at.beta[k];
        qp::n_t(g) = at.nt;
        qp::ikv(g) = at.ikv;
        qp::imagr(g) = at.set;
        qp::ptr(g, 2, 1) = at.species;
        qp::ptr(g, 1, 1) = 0;
    }

    // Operators n + 1 .. 2 n of phase 1: the images of 1 .. n by a centre
    // that carries time inversion (rotation and translation negated, the
    // magnetic matrix of set 1 negated).
    static void anti_centre_images(int n) {
        for (int i = 1; i <= n; ++i) {
            qp::ivec(1, n + i) = -qp::ivec(1, i);
            for (int c = 1; c <= 3; ++c) qp::tr(1, n + i, c) = -qp::tr(1, i, c);
            qp::mvec(1, 1, n + i) = -qp::mvec(1, 1, i);
        }
    }

    // Basis functions of phase 1 that carry the moments of the magnetic
    // matrices of set 1 over operators 1 .. n: b_1(g) = R_g e_x, b_2(g) =
    // R_g e_z, real.
    static void basis_of_the_magnetic_matrices(int n) {
        qp::nmagr(1) = 1;
        qp::n_bas(1) = 2;
        qp::icompl(1, 1) = qp::icompl(2, 1) = 0;
        for (int g = 1; g <= n; ++g) {
            const auto& t = krsl_symmetry_tables::mod6(std::abs(qp::mvec(1, 1, g)));
            const int s = qp::mvec(1, 1, g) < 0 ? -1 : 1;
            for (int c = 1; c <= 3; ++c) {
                qp::basr(c, 1, 1, g) = static_cast<float>(s * t(c, 1));
                qp::basr(c, 2, 1, g) = static_cast<float>(s * t(c, 3));
                qp::basi(c, 1, 1, g) = qp::basi(c, 2, 1, g) = 0.0f;
            }
        }
    }

    // Phase 1 alone in pattern 1 of integrated neutron intensities at 1.2 A
    // (no extinction), scale `scale`, the metric of a tetragonal cell a, a, c
    // in its cell slots, no refined parameter.
    static void integrated_pattern(float scale, float a, float c) {
        for (int k = 1; k <= qp::MPAR; ++k) qp::par(1, k, 1) = 0.0f;
        qp::par(1, 1, 1) = scale;
        qp::par(1, 6, 1) = qp::par(1, 7, 1) = 1.0f / (a * a);
        qp::par(1, 8, 1) = 1.0f / (c * c);
        qp::maxs = 0;
        qp::nphase = 1;
        quelmark_inout::cry_pat(1) = true;
        qp::irf(1, 1) = 4;
        qp::jtyp(1, 1) = 1;
        qp::r_lambda(1, 1) = 1.2f;
        qp::ipow(1, 1) = qp::itypdata(1, 1) = qp::iextinc(1) = 0;
    }

    // Phase 1 with the magnetic-domain set 1 of two domains, the identity
    // and the fourfold rotation about c, populations p1 and p2.
    static void two_domains(float p1, float p2) {
        qp::nph_magdom(1) = 1;
        qp::magdom_type& d = qp::magdom(1);
        d = qp::magdom_type{};
        d.n_domains = 2;
        const int rot[2][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
        for (int i = 1; i <= 2; ++i)
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 3; ++c) d.domain_matrix(i)(r, c) = rot[i - 1][r - 1][c - 1];
        d.population(1, 1) = p1;
        d.population(1, 2) = p2;
    }

    // Species 1: a <j0> form factor (Fe3+ coefficients of the usual tables).
    static void j0_species() {
        const float c[7] = {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 2.3034f, 0.0044f};
        for (int j = 1; j <= 7; ++j) qp::ac(j, 1, 1) = c[j - 1];
    }

    // Refine every listed column of every atom, one parameter each.
    int refine_all(const std::vector<int>& cols) {
        int num = 0;
        for (int g = 1; g <= qp::natom(1); ++g)
            for (int c : cols) {
                qp::lp(g, c) = ++num;
                qp::a(g, c) = 1.0f;
            }
        qp::maxs = num;
        return num;
    }

    // Every analytic derivative against central differences of the values:
    // the derivative by a parameter is the sum over the values that carry it
    // of the multiplier times the derivative by the value.
    void check_derivatives(const std::function<float()>& value, float step = 1.0e-3f, double rel = 3.0e-3) {
        const int np = qp::maxs;
        for (int k = 1; k <= qp::maxparam; ++k) qp::deriv(k) = 0.0f;
        qp::ifirst(2, 1) = 0;
        value();
        std::vector<double> an(static_cast<std::size_t>(np) + 1);
        double largest = 0.0;
        for (int k = 1; k <= np; ++k) {
            an[static_cast<std::size_t>(k)] = qp::deriv(k);
            largest = std::max(largest, std::fabs(an[static_cast<std::size_t>(k)]));
        }
        ASSERT_GT(largest, 0.0);
        const int saved = qp::maxs;
        qp::maxs = 0;
        std::vector<double> fd(an.size(), 0.0);
        std::vector<std::string> where(an.size());
        for (int g = 1; g <= qp::natom(1); ++g)
            for (int c = 1; c <= 18; ++c) {
                const int k = qp::lp(g, c);
                if (k == 0) continue;
                const float v0 = qp::xl(g, c);
                qp::xl(g, c) = v0 + step;
                qp::ifirst(2, 1) = 0;
                const double up = value();
                qp::xl(g, c) = v0 - step;
                qp::ifirst(2, 1) = 0;
                const double dn = value();
                qp::xl(g, c) = v0;
                fd[static_cast<std::size_t>(k)] += qp::a(g, c) * (up - dn) / (2.0 * step);
                where[static_cast<std::size_t>(k)] += " atom " + std::to_string(g) + ", column " + std::to_string(c);
            }
        for (int k = 1; k <= np; ++k)
            if (!where[static_cast<std::size_t>(k)].empty()) {
                EXPECT_NEAR(an[static_cast<std::size_t>(k)], fd[static_cast<std::size_t>(k)], rel * largest + 1.0e-6)
                    << "parameter " << k << ":" << where[static_cast<std::size_t>(k)];
            }
        qp::maxs = saved;
        qp::ifirst(2, 1) = 0;
    }

    krsl_text_records::named_fixed_array2<float, 3, 3, "Cr_Orth_cel"> orth;
    int nops = 0;
};

// |F_perp|^2 of copies (each with its position x and moment along the
// axes) in an orthogonal cell of sides a: the components
// along the unit vectors of the axes are Cartesian, Q = (H1/a1, H2/a2, H3/a3).
template <class Atoms>
inline double copies_intensity(const Atoms& atoms, const std::array<double, 3>& h, const std::array<double, 3>& a) {
    std::array<std::complex<double>, 3> f{};
    for (const auto& at : atoms) {
        const double arg = 6.283185307179586 * (h[0] * at.x[0] + h[1] * at.x[1] + h[2] * at.x[2]);
        const std::complex<double> e(std::cos(arg), std::sin(arg));
        for (std::size_t c = 0; c < 3; ++c) f[c] += static_cast<double>(at.moment[c]) * e;
    }
    const std::array<double, 3> q{h[0] / a[0], h[1] / a[1], h[2] / a[2]};
    const double qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    std::complex<double> fq = 0.0;
    for (std::size_t c = 0; c < 3; ++c) fq += f[c] * q[c];
    double perp = 0.0;
    for (std::size_t c = 0; c < 3; ++c) perp += std::norm(f[c] - fq * q[c] / qq);
    return perp;
}

} // namespace quelmark_test
