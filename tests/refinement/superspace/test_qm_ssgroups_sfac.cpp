// qm_superspacegroups: the moment of a modulated magnetic atom and the
// structure factors of superspace phases.  The magnetic amplitude per Bohr
// magneton, a moment parallel to Q, the satellites of a sine-modulated
// moment against the closed form |M_perp|^2 / 4, the main reflections of an
// unmodulated phase against the nuclear structure factor, every derivative
// against central differences, and the twin without derivatives against the
// kernel, with a flag of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "refinement/structure_factor_support.h"
#include "rational/KRSL_Rational_Groups.h"
#include "sfac/QM_Structure_Factors.h"
#include "superspace/QM_SSGroups_Sfac.h"

namespace {

namespace qss = qm_superspacegroups;
namespace ssgr = krsl_superspacegroups;
namespace rgr = krsl_rational_groups;
using krsl_math_3d::vec3_sp;
namespace qp = quelmark_params;

constexpr double ssf_amp = 0.2695420113693928;

class SuperspaceSfac : public quelmark_test::structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qss::reset_superspace_tables();
        qp::jbt(1) = 7;
        qp::sup_spc(1) = true;
        qp::mag_only(1) = qp::nuc_only(1) = false;
    }
    void TearDown() override {
        qss::reset_superspace_tables();
        structure_factor_test::TearDown();
    }

    // Cell and cmat of an orthogonal cell or one with gamma.
    void cell(float a, float b, float c, float gamma = 90.0f) {
        krsl_crystal_metrics::set_crystal_cell({a, b, c}, {90.0f, 90.0f, gamma}, qp::cellp(1));
        const float p[6] = {a, b, c, 90.0f, 90.0f, gamma};
        for (int k = 1; k <= 6; ++k) qp::savec(1, k, 1) = p[k - 1];
        // Cartesian (x along a, y in the a-b plane) to fractions: the inverse of the orthogonalisation.
        const double g = gamma * 0.017453292519943295;
        for (int r = 1; r <= 3; ++r)
            for (int s = 1; s <= 3; ++s) qp::cmat(r, s, 1) = 0.0f;
        qp::cmat(1, 1, 1) = 1.0f / a;
        qp::cmat(1, 2, 1) = static_cast<float>(-std::cos(g) / (a * std::sin(g)));
        qp::cmat(2, 2, 1) = static_cast<float>(1.0 / (b * std::sin(g)));
        qp::cmat(3, 3, 1) = 1.0f / c;
    }

    // The superspace group of the generators and nk modulation vectors with
    // the satellite sets q_coeff (one column per set).
    void group(const std::string& gens, const std::vector<std::vector<int>>& sets) {
        rgr::group_constructor_string(gens, qp::ssg(1));
        ASSERT_FALSE(rgr::err_group) << rgr::err_group_mess.trimmed();
        const int nk = qp::ssg(1).d - 4;
        qp::ssg(1).nk = nk;
        qp::kinfo(1).nk = nk;
        qp::kinfo(1).nq = static_cast<int>(sets.size());
        qp::kinfo(1).q_coeff.deallocate();
        qp::kinfo(1).q_coeff.allocate(1, std::max(nk, 1), 1, std::max<long>(1, static_cast<long>(sets.size())), 0);
        for (std::size_t q = 0; q < sets.size(); ++q)
            for (int a = 1; a <= nk; ++a) qp::kinfo(1).q_coeff(a, static_cast<long>(q) + 1) = sets[q][a - 1];
    }

    // The reflections of the list of phase 1 in pattern 1, entry j for reflection j.
    void reflections(const std::vector<std::vector<int>>& hs, int character = 2) {
        auto& list = qp::supref(1, 1);
        list.nref = static_cast<int>(hs.size());
        list.ref.deallocate();
        list.ref.allocate(1, list.nref);
        for (int j = 1; j <= list.nref; ++j) {
            const auto& h = hs[j - 1];
            list.ref(j).h.allocate(1, static_cast<long>(h.size()));
            for (std::size_t a = 0; a < h.size(); ++a) list.ref(j).h(static_cast<long>(a) + 1) = h[a];
            list.ref(j).character = character;
            list.ref(j).pos = h.size() > 3 && h[3] != 0 ? 1 : 0;
            qp::ihkl(j, 1) = j;
        }
    }

    // Atom g: position, B, occupancy, kind; species 1 nuclear (length b,
    // anomalous fpp), species 2 a magnetic form factor <j0> = A exp(-a s^2) + D.
    void atom(int g, float x, float y, float z, float b, float occ, int kind) {
        for (int s = 1; s <= qp::NAT_P; ++s) {
            qp::xl(g, s) = qp::a(g, s) = 0.0f;
            qp::lp(g, s) = 0;
        }
        qp::xl(g, 1) = x;
        qp::xl(g, 2) = y;
        qp::xl(g, 3) = z;
        qp::xl(g, 4) = b;
        qp::xl(g, 5) = occ;
        qp::n_t(g) = kind;
        qp::ptr(g, 1, 1) = 1;
        qp::ptr(g, 2, 1) = 2;
    }
    void species(float length, float fpp) {
        qp::dfp(1, 1) = length;
        qp::dfpp(1, 1) = fpp;
        for (int c = 1; c <= 9; ++c) qp::ac(c, 1, 1) = qp::ac(c, 2, 1) = 0.0f;
        qp::ac(1, 2, 1) = 0.6f;
        qp::ac(2, 2, 1) = 9.0f;
        qp::ac(7, 2, 1) = 0.4f;
        qp::dfp(2, 1) = qp::dfpp(2, 1) = 0.0f;
    }

    // The scattering vector of the indices with the vectors kv (one per row).
    static vec3_sp hnn(const std::vector<int>& h, const std::vector<vec3_sp>& kv) {
        vec3_sp v{static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])};
        for (std::size_t a = 0; a < kv.size(); ++a)
            for (int c = 1; c <= 3; ++c) v(c) += static_cast<float>(h[3 + a]) * kv[a](c);
        return v;
    }
    static float s2_of(const vec3_sp& v) {
        const auto& gr = qp::cellp(1).GR;
        float q = 0.0f;
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) q += v(a) * gr(a, b) * v(b);
        return 0.25f * q;
    }

    // f2n + f2m of reflection j from fresh tables.
    static double total(int j, int nat, const vec3_sp& h, int icent = 1) {
        qss::reset_superspace_tables();
        float f2n = 0, f2m = 0;
        qss::stfac_superspace(1, j, 1, nat, 0, icent, h, s2_of(h), f2n, f2m);
        return static_cast<double>(f2n) + f2m;
    }
};

TEST_F(SuperspaceSfac, MomentOfAModulatedAtomAndItsDerivatives) {
    cell(4.0f, 5.0f, 6.0f, 100.0f);
    atom(1, 0, 0, 0, 0, 1, 1);
    const float v[6] = {2.0f, 30.0f, 90.0f, 1.5f, 0.0f, 0.0f};
    for (int c = 0; c < 6; ++c) qp::xl(1, 21 + c) = v[c];
    qss::fixed_array1<float, 1, 6> t, st;
    qss::fixed_array1<float, 1, 18> d;
    qss::get_magmom_cryst(1, 1, 21, t, &st, &d);
    // Cartesian (sqrt(3), 1, 0) and (0, 0, 1.5) along the unit vectors of a
    // cell with gamma = 100: x along a, so M = m1 e_a + m2 e_b with
    // m2 sin(gamma) = My and m1 + m2 cos(gamma) = Mx.
    const double g = 100.0 * 0.017453292519943295;
    const double m2 = 1.0 / std::sin(g), m1 = std::sqrt(3.0) - m2 * std::cos(g);
    EXPECT_NEAR(t(1), m1, 2e-5);
    EXPECT_NEAR(t(2), m2, 2e-5);
    EXPECT_EQ(t(3), 0.0f); // cos(90 degrees) times 2: below 1e-4 reads 0
    EXPECT_EQ(t(4), 0.0f);
    EXPECT_EQ(t(5), 0.0f);
    EXPECT_NEAR(t(6), 1.5, 1e-6);
    // Derivatives against central differences (angles per degree).
    const int order[6] = {0, 2, 4, 1, 3, 5}; // dsph blocks: Mc, Ms, phc, phs, thc, ths
    for (int p = 0; p < 6; ++p) {
        const int col = 21 + p;
        const float h = p % 3 == 0 ? 1e-2f : 0.05f;
        const float keep = qp::xl(1, col);
        qss::fixed_array1<float, 1, 6> up, dn;
        qp::xl(1, col) = keep + h;
        qss::get_magmom_cryst(1, 1, 21, up, nullptr, &d);
        qp::xl(1, col) = keep - h;
        qss::get_magmom_cryst(1, 1, 21, dn, nullptr, &d);
        qp::xl(1, col) = keep;
        qss::get_magmom_cryst(1, 1, 21, t, nullptr, &d);
        const int block = order[p];
        const int part = p < 3 ? 0 : 3;
        for (int c = 1; c <= 3; ++c) {
            const double numeric = (static_cast<double>(up(part + c)) - dn(part + c)) / (2.0 * h);
            // Values rounded to 0 (|t| <= 1e-4) spoil the difference only at that level.
            EXPECT_NEAR(d(3 * block + c), numeric, 2e-3) << "column " << col << " component " << c;
        }
    }
    // Standard deviations: only the refined modulus of the cos part.
    qp::svalx.deallocate();
    qp::svalx.allocate(0, 10, 0.0f);
    qp::lp(1, 21) = 3;
    qp::svalx(3) = 0.1f;
    qss::get_magmom_cryst(1, 1, 21, t, &st, &d);
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(st(c), std::fabs(d(c)) * 0.1f, 1e-6);
    for (int c = 4; c <= 6; ++c) EXPECT_EQ(st(c), 0.0f);
    // A non-magnetic atom leaves the outputs alone.
    qp::n_t(1) = 0;
    t(1) = 42.0f;
    qss::get_magmom_cryst(1, 1, 21, t);
    EXPECT_EQ(t(1), 42.0f);
}

// The deviations of the six components of a Fourier term whose spherical
// values are tied by their codes: Mcos on parameter 1 (multiplier 1) and
// Msin on the same parameter with 2, phi_cos on parameter 2 and theta_cos
// on it with -0.5, phi_sin fixed, theta_sin on parameter 3, with a
// correlated covariance of the three parameters.  Each component's
// deviation is sqrt(g^T C g), g its derivatives by the three parameters,
// here taken by central differences of the components when a parameter
// moves every value coded on it by its multiplier.  The rule of the listed
// deviations (svalx of the first coded value, uncorrelated) gave Msin the
// deviation of Mcos and both angles of the cos part that of phi_cos.
TEST_F(SuperspaceSfac, MomentDeviationsCarryTheCodesAndTheCovariance) {
    cell(4.0f, 5.0f, 6.0f, 100.0f);
    atom(1, 0, 0, 0, 0, 1, 1);
    const float v[6] = {2.0f, 30.0f, 60.0f, 1.5f, 120.0f, 45.0f};
    const int number[6] = {1, 2, 2, 1, 0, 3};
    const float mult[6] = {1.0f, 1.0f, -0.5f, 2.0f, 0.0f, 1.0f};
    for (int c = 0; c < 6; ++c) {
        qp::xl(1, 21 + c) = v[c];
        qp::lp(1, 21 + c) = number[c];
        qp::a(1, 21 + c) = mult[c];
    }
    const double cov[3][3] = {{4.0e-4, 2.0e-3, -1.0e-3}, {2.0e-3, 0.25, 0.05}, {-1.0e-3, 0.05, 0.16}};
    const int keep_maxs = qp::maxs;
    qp::maxs = 3;
    qp::rjac.deallocate();
    qp::rjac.allocate(1, 3, 1, 3, 0.0f);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) qp::rjac(i, j) = static_cast<float>(cov[i - 1][j - 1]);
    qp::svalx.deallocate();
    qp::svalx.allocate(0, 10, 0.0f);
    for (int i = 1; i <= 3; ++i) qp::svalx(i) = std::sqrt(qp::rjac(i, i));
    qss::fixed_array1<float, 1, 6> t, st;
    qss::get_magmom_cryst(1, 1, 21, t, &st);
    // g(n, c): the derivative of component c by parameter n.
    double g[3][6] = {};
    const double h[3] = {1.0e-2, 0.1, 0.1};
    for (int n = 1; n <= 3; ++n) {
        qss::fixed_array1<float, 1, 6> up, dn;
        for (int c = 0; c < 6; ++c)
            if (number[c] == n) qp::xl(1, 21 + c) = v[c] + mult[c] * static_cast<float>(h[n - 1]);
        qss::get_magmom_cryst(1, 1, 21, up);
        for (int c = 0; c < 6; ++c)
            if (number[c] == n) qp::xl(1, 21 + c) = v[c] - mult[c] * static_cast<float>(h[n - 1]);
        qss::get_magmom_cryst(1, 1, 21, dn);
        for (int c = 0; c < 6; ++c) qp::xl(1, 21 + c) = v[c];
        for (int c = 1; c <= 6; ++c) g[n - 1][c - 1] = (static_cast<double>(up(c)) - dn(c)) / (2.0 * h[n - 1]);
    }
    for (int c = 1; c <= 6; ++c) {
        double var = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) var += g[i][c - 1] * cov[i][j] * g[j][c - 1];
        EXPECT_NEAR(st(c), std::sqrt(var), 2.0e-3 * std::sqrt(var) + 1.0e-6) << "component " << c;
    }
    qp::rjac.deallocate();
    qp::svalx.deallocate();
    qp::maxs = keep_maxs;
    for (int c = 0; c < 6; ++c) {
        qp::lp(1, 21 + c) = 0;
        qp::a(1, 21 + c) = 0.0f;
    }
}

// One atom at the origin, group P1 (3+1): the homogeneous moment of 2 Bohr
// magnetons gives f2m = (0.2695420113693928 x 2 x <j0>)^2 when it is
// perpendicular to Q and 0 when parallel; a moment Mcos cos(2 pi x4) gives
// each first-order satellite (amplitude x Mcos_perp / 2)^2.
TEST_F(SuperspaceSfac, MagneticAmplitudeParallelMomentAndSineModulation) {
    cell(4.0f, 4.5f, 5.0f);
    group("x1,x2,x3,x4", {{1}});
    species(0.0f, 0.0f);
    qp::natom(1) = 1;
    atom(1, 0, 0, 0, 0, 1, 1);
    qp::xl(1, 6) = 2.0f; // along a
    const std::vector<vec3_sp> kv{vec3_sp{0.0f, 0.0f, 0.31f}};
    reflections({{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, -1}, {1, 0, 0, 1}});
    const double j0 = [&] {
        const float s2 = s2_of(hnn({0, 0, 1, 0}, kv));
        return 0.6 * std::exp(-9.0 * s2) + 0.4;
    }();
    float f2n = 0, f2m = 0;
    // Q along c, moment along a: all of it perpendicular.
    vec3_sp h = hnn({0, 0, 1, 0}, kv);
    qss::stfac_superspace(1, 2, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
    EXPECT_NEAR(f2m, std::pow(ssf_amp * 2.0 * j0, 2), 1e-6);
    EXPECT_FLOAT_EQ(std::abs(qp::mhv(1, 2, 1)), static_cast<float>(ssf_amp * 2.0 * j0));
    EXPECT_EQ(f2n, 0.0f); // no nuclear scattering length
    // Q along a: parallel to the moment.
    h = hnn({1, 0, 0, 0}, kv);
    qss::stfac_superspace(1, 1, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
    EXPECT_NEAR(f2m, 0.0, 1e-9);
    // The modulation Mcos = 3 along a, Msin = 0: satellites only from it.
    qp::xl(1, 6) = 0.0f;
    qp::xl(1, 21) = 3.0f;
    qss::reset_superspace_tables();
    for (int j : {3, 4}) {
        h = hnn(j == 3 ? std::vector<int>{0, 0, 0, 1} : std::vector<int>{0, 0, 0, -1}, kv);
        const float s2 = s2_of(h);
        const double fm = 0.6 * std::exp(-9.0 * s2) + 0.4;
        qss::stfac_superspace(1, j, 1, 1, 0, 1, h, s2, f2n, f2m);
        EXPECT_NEAR(f2m, std::pow(ssf_amp * fm, 2) * 9.0 / 4.0, 1e-6) << j;
        EXPECT_EQ(f2n, 0.0f);
    }
    // Msin = 3 along b added: |M_perp|^2 / 4 with M_perp = (3, 3, 0) for Q along c.
    qp::xl(1, 25) = 3.0f;
    qss::reset_superspace_tables();
    h = hnn({0, 0, 0, 1}, kv);
    qss::stfac_superspace(1, 3, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
    const double fm = 0.6 * std::exp(-9.0 * s2_of(h)) + 0.4;
    EXPECT_NEAR(f2m, std::pow(ssf_amp * fm, 2) * 18.0 / 4.0, 1e-6);
    // A satellite (1, 0, 0, 1): Q = a* + 0.31 c*, M_perp of (3, 3i, 0).
    h = hnn({1, 0, 0, 1}, kv);
    qss::stfac_superspace(1, 5, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
    {
        const double qx = 1.0 / 4.0, qz = 0.31 / 5.0, q2 = qx * qx + qz * qz;
        const double fm5 = 0.6 * std::exp(-9.0 * s2_of(h)) + 0.4;
        // Real part (3, 0, 0), imaginary part (0, 3, 0): |a|^2 - (Q.a)^2/Q^2 + |b|^2.
        const double perp = 9.0 - 9.0 * qx * qx / q2 + 9.0;
        EXPECT_NEAR(f2m, std::pow(ssf_amp * fm5 / 2.0, 2) * perp, 1e-6);
    }
    // A reflection of character 0 has no magnetic part.
    qp::supref(1, 1).ref(3).character = 0;
    h = hnn({0, 0, 0, 1}, kv);
    qss::stfac_superspace(1, 3, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
    EXPECT_EQ(f2m, 0.0f);
    EXPECT_EQ(qp::mhv(1, 3, 1), std::complex<float>(0.0f, 0.0f));
}

// A satellite is a satellite whatever its operators carry: (1, 0, 0, 2) of a
// phase with the first-order set only matches no set under any operator, yet
// it has no nuclear part (the average structure scatters into main
// reflections only), while (1, 0, 0, 0) has.
TEST_F(SuperspaceSfac, SatelliteStatusComesFromTheIndices) {
    cell(4.0f, 4.5f, 5.0f);
    group("-x1,-x2,-x3,-x4", {{1}});
    species(0.8f, 0.0f);
    qp::natom(1) = 1;
    atom(1, 0.1f, 0.2f, 0.3f, 0, 1, 1);
    const std::vector<vec3_sp> kv{vec3_sp{0.0f, 0.0f, 0.31f}};
    reflections({{1, 0, 0, 2}, {1, 0, 0, 0}});
    float f2n = -1, f2m = -1;
    vec3_sp h = hnn({1, 0, 0, 2}, kv);
    qss::stfac_superspace(1, 1, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
    EXPECT_EQ(f2n, 0.0f);
    h = hnn({1, 0, 0, 0}, kv);
    qss::stfac_superspace(1, 2, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
    // Two operators, the inversion: F = 2 b cos(2 pi h x).
    EXPECT_NEAR(f2n, std::pow(2.0 * 0.8 * std::cos(6.283185307179586 * 0.1), 2), 1e-5);
}

// The main reflections of an unmodulated phase equal the nuclear structure
// factor: the phases of the cctbx fixture with their space group as a
// superspace group without modulation vector.
TEST_F(SuperspaceSfac, MainReflectionsEqualTheNuclearStructureFactor) {
    for (const quelmark_test::sf_phase& p : quelmark_test::cctbx_phases()) {
        quelmark_test::reset_structure_model();
        build_phase(p, false);
        qss::reset_superspace_tables();
        qp::jbt(1) = 7;
        qp::nuc_only(1) = true;
        qp::mag_only(1) = false;
        ssgr::copy_spg_to_ssg(qp::spgr(1), qp::ssg(1));
        qp::kinfo(1).nk = 0;
        qp::kinfo(1).nq = 0;
        const std::size_t nr = std::min<std::size_t>(p.refl.size(), 12);
        std::vector<std::vector<int>> hs;
        for (std::size_t r = 0; r < nr; ++r)
            hs.push_back({static_cast<int>(p.refl[r].h), static_cast<int>(p.refl[r].k), static_cast<int>(p.refl[r].l)});
        reflections(hs, 0);
        for (std::size_t r = 0; r < nr; ++r) {
            const vec3_sp h{p.refl[r].h, p.refl[r].k, p.refl[r].l};
            const int j = static_cast<int>(r) + 1;
            float f2 = 0.0f, f2n = 0.0f, f2m = 0.0f;
            qm_structure_factors::stfac(1, j, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, p.refl[r].s2, f2);
            qss::stfac_superspace(1, j, 1, qp::natom(1), 0, 1, h, p.refl[r].s2, f2n, f2m);
            EXPECT_NEAR(f2n, f2, 2e-4 * std::max(1.0f, f2)) << p.name << " " << hs[r][0] << hs[r][1] << hs[r][2];
            EXPECT_NEAR(f2n, p.refl[r].f2_mean, 2e-3 * std::max(1.0, p.refl[r].f2_mean)) << p.name;
            EXPECT_EQ(f2m, 0.0f);
        }
    }
}

// Every refined parameter kind against central differences of f2n + f2m: a
// (3+1) group with the inversion and a two-fold that reverses k, one
// magnetic atom and one nuclear atom, powder and single-crystal forms, the
// cell-axis and the spherical moments.
TEST_F(SuperspaceSfac, DerivativesAgainstCentralDifferences) {
    cell(4.2f, 5.1f, 6.3f);
    group("-x1,-x2,-x3,-x4;-x1,x2,-x3,-x4+1/2", {{1}});
    ASSERT_EQ(qp::ssg(1).multip, 4);
    species(0.6f, 0.2f);
    qp::natom(1) = 2;
    const std::vector<vec3_sp> kv{vec3_sp{0.27f, 0.0f, 0.13f}};
    const std::vector<std::vector<int>> hs{{1, 2, 1, 0}, {1, 0, 2, 1}, {2, 1, 0, -1}, {0, 1, 1, 0}};
    reflections(hs, 2);
    for (int spherical = 0; spherical <= 1; ++spherical) {
        for (int single = 0; single <= 1; ++single) {
            qp::jbt(1) = spherical ? -7 : 7;
            qp::irf(1, 1) = single ? 4 : 0;
            atom(1, 0.11f, 0.23f, 0.37f, 0.4f, 0.9f, 3);
            atom(2, 0.31f, 0.17f, 0.08f, 0.7f, 0.8f, 2);
            const float beta1[6] = {0.004f, 0.006f, 0.003f, 0.001f, -0.0005f, 0.0007f};
            for (int c = 0; c < 6; ++c) qp::xl(1, 13 + c) = qp::xl(2, 13 + c) = beta1[c];
            const float hom[3] = {spherical ? 2.0f : 1.2f, spherical ? 35.0f : -0.7f, spherical ? 70.0f : 0.5f};
            const float four[6] = {spherical ? 1.5f : 0.8f, spherical ? 20.0f : 0.3f, spherical ? 60.0f : -0.4f,
                                   spherical ? 1.1f : 0.2f, spherical ? 110.0f : 0.9f, spherical ? 40.0f : 0.6f};
            for (int c = 0; c < 3; ++c) qp::xl(1, 6 + c) = hom[c];
            for (int c = 0; c < 6; ++c) qp::xl(1, 21 + c) = four[c];
            std::vector<std::pair<int, int>> params; // (atom, column)
            for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26}) params.push_back({1, c});
            for (int c : {1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18}) params.push_back({2, c});
            for (std::size_t k = 0; k < params.size(); ++k) {
                qp::lp(params[k].first, params[k].second) = static_cast<int>(k) + 1;
                qp::a(params[k].first, params[k].second) = 1.0f;
            }
            // A code value of 0.5 halves that derivative, on a moment column
            // as on a position.
            qp::a(1, 22) = 0.5f;
            qp::a(2, 1) = 0.5f;
            qp::maxs = static_cast<int>(params.size());
            for (std::size_t r = 0; r < hs.size(); ++r) {
                const int j = static_cast<int>(r) + 1;
                const vec3_sp h = hnn(hs[r], kv);
                for (int k = 1; k <= qp::maxs; ++k) qp::deriv(k) = 0.0f;
                qss::reset_superspace_tables();
                float f2n = 0, f2m = 0;
                qss::stfac_superspace(1, j, 1, 2, 0, 1, h, s2_of(h), f2n, f2m);
                ASSERT_GT(static_cast<double>(f2n) + f2m, 1e-4) << r;
                if (hs[r][3] != 0) { EXPECT_EQ(f2n, 0.0f); }
                std::vector<float> analytic(params.size());
                for (std::size_t k = 0; k < params.size(); ++k) analytic[k] = qp::deriv(static_cast<int>(k) + 1);
                // The test is not empty: many parameters move each reflection.
                int moving = 0;
                for (float d : analytic) moving += std::fabs(d) > 1e-3f ? 1 : 0;
                EXPECT_GE(moving, 9) << "reflection " << r;
                const int keep_maxs = qp::maxs;
                qp::maxs = 0;
                for (std::size_t k = 0; k < params.size(); ++k) {
                    const auto [at, col] = params[k];
                    const bool angle = spherical && (col == 7 || col == 8 || col == 22 || col == 23 || col == 25 || col == 26);
                    const float step = angle ? 0.5f : (col >= 13 && col <= 18 ? 2e-4f : 2e-3f);
                    const float keep = qp::xl(at, col);
                    qp::xl(at, col) = keep + step;
                    const double up = total(j, 2, h);
                    qp::xl(at, col) = keep - step;
                    const double dn = total(j, 2, h);
                    qp::xl(at, col) = keep;
                    double numeric = (up - dn) / (2.0 * step);
                    numeric *= qp::a(at, col);
                    const double tol = 3e-3 * std::max(1.0, std::fabs(numeric)) + 2e-3 * (static_cast<double>(f2n) + f2m);
                    EXPECT_NEAR(analytic[k], numeric, tol)
                        << "spherical " << spherical << " single " << single << " reflection " << r << " atom " << at
                        << " column " << col;
                }
                qp::maxs = keep_maxs;
            }
            for (const auto& pr : params) qp::lp(pr.first, pr.second) = 0;
            qp::maxs = 0;
        }
    }
}

// The twin without derivatives equals the kernel (scattering factors from
// its table, single-crystal form, no anomalous term), and builds its own
// coefficient tables: after the kernel has built its own, the twin does not
// read tables that were never built from the current moments.
TEST_F(SuperspaceSfac, TwinEqualsTheKernelWithItsOwnTables) {
    cell(4.2f, 5.1f, 6.3f);
    group("-x1,-x2,-x3,-x4;-x1,x2,-x3,-x4+1/2", {{1}});
    species(0.6f, 0.0f);
    qp::natom(1) = 2;
    qp::irf(1, 1) = 4;
    atom(1, 0.11f, 0.23f, 0.37f, 0.4f, 0.9f, 1);
    atom(2, 0.31f, 0.17f, 0.08f, 0.7f, 0.8f, 0);
    qp::xl(1, 6) = 1.2f;
    qp::xl(1, 21) = 0.8f;
    qp::xl(1, 25) = -0.6f;
    const std::vector<vec3_sp> kv{vec3_sp{0.27f, 0.0f, 0.13f}};
    const std::vector<std::vector<int>> hs{{1, 2, 1, 0}, {1, 0, 2, 1}, {2, 1, 0, -1}};
    reflections(hs, 2);
    krsl_text_records::array2<float> factors("factors", 1, 2 * 3, 1, 2, 0.0f);
    for (int j = 1; j <= 3; ++j) {
        const vec3_sp h = hnn(hs[j - 1], kv);
        const float s2 = s2_of(h);
        for (int k = 1; k <= 2; ++k) {
            factors(2 * (3 - j) + k, 1) = 0.6f;
            factors(2 * (3 - j) + k, 2) = 0.6f * std::exp(-9.0f * s2) + 0.4f;
        }
    }
    qss::reset_superspace_tables();
    for (int j = 1; j <= 3; ++j) {
        const vec3_sp h = hnn(hs[j - 1], kv);
        float f2n = 0, f2m = 0, t2n = 0, t2m = 0;
        qss::stfac_superspace(1, j, 1, 2, 0, 1, h, s2_of(h), f2n, f2m);
        qss::stfac_superspace_nodev(1, 3, j, 1, 2, 0, 1, h, s2_of(h), t2n, t2m, factors);
        EXPECT_NEAR(t2n, f2n, 1e-5 * std::max(1.0f, f2n)) << j;
        EXPECT_NEAR(t2m, f2m, 1e-5 * std::max(1.0f, f2m)) << j;
        EXPECT_GT(f2m, 0.0f) << j;
    }
}

} // namespace

// The homogeneous moment has a Fourier component at m = 0 only: a satellite
// whose image under an operator matches no satellite set ((1, 0, 0, 2) with
// the first-order set alone) takes no magnetic amplitude from it, and its
// derivatives by the homogeneous moment are zero; the main reflection
// (1, 0, 0, 0) keeps its homogeneous part.
TEST_F(SuperspaceSfac, SatelliteOfNoSetTakesNoHomogeneousMoment) {
    cell(4.0f, 4.5f, 5.0f);
    group("-x1,-x2,-x3,-x4", {{1}});
    species(0.8f, 0.0f);
    qp::natom(1) = 1;
    atom(1, 0.1f, 0.2f, 0.3f, 0, 1, 1);
    qp::xl(1, 7) = 2.0f; // a homogeneous moment along b, perpendicular to both scattering vectors
    for (int c = 6; c <= 8; ++c) {
        qp::lp(1, c) = c - 5;
        qp::a(1, c) = 1.0f;
    }
    qp::maxs = 3;
    const std::vector<vec3_sp> kv{vec3_sp{0.0f, 0.0f, 0.31f}};
    reflections({{1, 0, 0, 2}, {1, 0, 0, 0}});
    float f2n = -1, f2m = -1;
    for (int k = 1; k <= 3; ++k) qp::deriv(k) = 0.0f;
    vec3_sp h = hnn({1, 0, 0, 2}, kv);
    qss::stfac_superspace(1, 1, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
    EXPECT_EQ(f2m, 0.0f);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(qp::deriv(k), 0.0f) << k;
    h = hnn({1, 0, 0, 0}, kv);
    qss::stfac_superspace(1, 2, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
    EXPECT_GT(f2m, 0.0f);
    qp::maxs = 0;
}

namespace {

// The Fourier coefficients of an atom stop at its fourth harmonic (value
// slots 21 to 44; the displacement series follows from slot 45): a fourth
// set takes the cosine amplitude in slots 39 to 41, a fifth set (more than a
// control file can give) takes none, not the displacement values after it.
TEST_F(SuperspaceSfac, SetsBeyondTheLastHarmonicCarryNoCoefficient) {
    cell(4.0f, 4.5f, 5.0f);
    group("x1,x2,x3,x4", {{1}, {2}, {3}, {4}, {5}});
    species(0.0f, 0.0f);
    qp::natom(1) = 1;
    atom(1, 0, 0, 0, 0, 1, 1);
    qp::xl(1, 39) = 2.0f; // Mcos_x of harmonic 4
    qp::xl(1, 45) = 3.0f; // Ucos_x of harmonic 1 of the displacement series
    const std::vector<vec3_sp> kv{vec3_sp{0.0f, 0.0f, 0.31f}};
    reflections({{0, 0, 0, 4}, {0, 0, 0, 5}});
    struct set_case {
        int j;
        double amplitude; // Mcos_x of the set, along a, perpendicular to Q along c
    };
    for (const set_case c : {set_case{1, 2.0}, set_case{2, 0.0}}) {
        SCOPED_TRACE("set " + std::to_string(c.j + 3));
        const vec3_sp h = hnn(c.j == 1 ? std::vector<int>{0, 0, 0, 4} : std::vector<int>{0, 0, 0, 5}, kv);
        const double fm = 0.6 * std::exp(-9.0 * s2_of(h)) + 0.4;
        qss::reset_superspace_tables();
        float f2n = -1, f2m = -1;
        qss::stfac_superspace(1, c.j, 1, 1, 0, 1, h, s2_of(h), f2n, f2m);
        EXPECT_NEAR(f2m, std::pow(ssf_amp * fm * c.amplitude / 2.0, 2), 1e-6);
    }
}

} // namespace
