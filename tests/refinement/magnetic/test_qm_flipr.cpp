// Tests of the magnetic form-factor models: the radial integrals of Slater
// and hydrogen-like functions and the s-p cross integrals against scipy
// quadrature (tests/fixtures/magnetic_form_factors, made by
// tools/gen_magnetic_form_factors_scipy.py), <j0>(0) = 1 for every radial
// code, the 1s form factor, the Gaunt coefficients of the real harmonics,
// the p and d orbital form factors against the Legendre expansion of their
// densities, every derivative against central differences, the dispatch,
// the set-up checks of the model records, and the magnetisation-density
// structure factor.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "magnetic/QM_Flipr.h"
#include "math/KRSL_Spherical_Harmonics.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qf = qm_flipr;
namespace m3d = krsl_math_3d;
namespace ktr = krsl_text_records;

constexpr double pi = 3.14159265358979323846;

struct fixture_row {
    std::string kind;
    std::vector<double> v;
};
std::vector<fixture_row> radial_fixture() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/magnetic_form_factors/radial_integrals.txt");
    std::vector<fixture_row> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        fixture_row r;
        s >> r.kind;
        double x;
        while (s >> x) r.v.push_back(x);
        rows.push_back(r);
    }
    return rows;
}

TEST(FliprRadial, IntegralsAgreeWithQuadrature) {
    const auto rows = radial_fixture();
    ASSERT_GT(rows.size(), 150u);
    int checked = 0;
    for (const auto& r : rows) {
        ktr::fixed_array1<float, 1, 4> j, dj;
        const float q = static_cast<float>(r.v[r.kind == "slater" ? 2 : r.kind == "hydrog" ? 3 : r.kind == "sp_hyd" ? 3 : 4]);
        if (r.kind == "slater") {
            const int n = static_cast<int>(r.v[0]);
            qf::irj_slater(n, 6, static_cast<float>(r.v[1]), q, j, dj);
            for (int k = 1; k <= 4; ++k) {
                EXPECT_NEAR(j(k), r.v[static_cast<std::size_t>(2 + k)], 3.0e-5 + 2.0e-4 * std::fabs(r.v[2 + k]))
                    << "Slater n " << n << " zeta " << r.v[1] << " Q " << q << " L " << 2 * (k - 1);
                ++checked;
            }
        } else if (r.kind == "hydrog") {
            const int n = static_cast<int>(r.v[0]), l = static_cast<int>(r.v[1]);
            qf::irj_hydrog(n, l, 2 * l, static_cast<float>(r.v[2]), q, j, dj);
            for (int k = 1; k <= l + 1; ++k) {
                EXPECT_NEAR(j(k), r.v[static_cast<std::size_t>(3 + k)], 3.0e-5 + 2.0e-4 * std::fabs(r.v[3 + k]))
                    << "hydrogen n " << n << " l " << l << " Z " << r.v[2] << " Q " << q << " L " << 2 * (k - 1);
                ++checked;
            }
        } else if (r.kind == "sp_hyd") {
            const int n = static_cast<int>(r.v[0]);
            qf::irj_sp(n, static_cast<float>(r.v[1]), static_cast<float>(r.v[2]), q, j, dj);
            // The sign of a cross integral follows the sign convention of
            // the two functions: compare magnitudes and zeros.
            EXPECT_NEAR(std::fabs(j(1)), std::fabs(r.v[4]), 3.0e-5 + 2.0e-4 * std::fabs(r.v[4]))
                << "s-p n " << n << " Q " << q;
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);
}

// <j0>(0) = 1 and <jL>(0) = 0 for every Slater power and hydrogen-like
// function, also those whose factorials pass 12!; the 1s function gives
// [1 + (Q a0/2Z)^2]^-2.
TEST(FliprRadial, NormalisationAndTheHydrogenGroundState) {
    ktr::fixed_array1<float, 1, 4> j, dj;
    for (int n = 1; n <= 9; ++n)
        for (float z : {0.8f, 3.0f, 9.0f}) {
            qf::irj_slater(n, 6, z, 0.0f, j, dj);
            EXPECT_NEAR(j(1), 1.0f, 2.0e-5f) << "Slater n " << n << " zeta " << z;
            EXPECT_NEAR(dj(1), 0.0f, 2.0e-4f * (2 * n + 3) / z) << "Slater n " << n;
            for (int k = 2; k <= 4; ++k) EXPECT_NEAR(j(k), 0.0f, 1.0e-6f);
        }
    for (int n = 1; n <= 12; ++n)
        for (int l = 0; l < n && l <= 3; ++l) {
            qf::irj_hydrog(n, l, 6, 4.0f, 0.0f, j, dj);
            EXPECT_NEAR(j(1), 1.0f, 5.0e-5f) << "hydrogen n " << n << " l " << l;
        }
    for (float q : {0.5f, 2.0f, 6.0f, 12.0f})
        for (float z : {1.0f, 3.0f}) {
            qf::irj_hydrog(1, 0, 0, z, q, j, dj);
            const double x = q * qf::bohr_radius / (2.0 * z);
            EXPECT_NEAR(j(1), 1.0 / ((1.0 + x * x) * (1.0 + x * x)), 2.0e-6) << q << " " << z;
        }
    // Tabulated: A + B + C + D of each group at s2 = 0 (times s2 for L > 0).
    qp::ac(1, 1, 1) = 0.5f;
    qp::ac(3, 1, 1) = 0.3f;
    qp::ac(5, 1, 1) = 0.1f;
    qp::ac(7, 1, 1) = 0.1f;
    ktr::fixed_array1<float, 1, 3> j3, d3;
    qf::irj_itb(1, 1, 0.0f, j3, d3);
    EXPECT_FLOAT_EQ(j3(1), 1.0f);
    EXPECT_EQ(j3(2), 0.0f);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(d3(k), 0.0f);
}

TEST(FliprRadial, DerivativesByTheExponent) {
    ktr::fixed_array1<float, 1, 4> j, dj, jp, djp, jm, djm;
    for (float q : {1.0f, 5.0f}) {
        for (int n : {1, 3, 7}) {
            const float z = 2.5f, e = 1.0e-3f;
            qf::irj_slater(n, 6, z, q, j, dj);
            qf::irj_slater(n, 6, z + e, q, jp, djp);
            qf::irj_slater(n, 6, z - e, q, jm, djm);
            for (int k = 1; k <= 4; ++k)
                EXPECT_NEAR(dj(k), (jp(k) - jm(k)) / (2 * e), 2.0e-3 + 2.0e-3 * std::fabs(dj(k))) << n << " " << k;
        }
        for (auto [n, l] : {std::pair{2, 1}, std::pair{3, 2}, std::pair{5, 3}}) {
            const float z = 4.0f, e = 2.0e-3f;
            qf::irj_hydrog(n, l, 2 * l, z, q, j, dj);
            qf::irj_hydrog(n, l, 2 * l, z + e, q, jp, djp);
            qf::irj_hydrog(n, l, 2 * l, z - e, q, jm, djm);
            for (int k = 1; k <= l + 1; ++k)
                EXPECT_NEAR(dj(k), (jp(k) - jm(k)) / (2 * e), 2.0e-3 + 2.0e-3 * std::fabs(dj(k))) << n << " " << l;
        }
        const float zp = 3.0f, zs = 4.0f, e = 2.0e-3f;
        qf::irj_sp(3, zp, zs, q, j, dj);
        qf::irj_sp(3, zp + e, zs, q, jp, djp);
        qf::irj_sp(3, zp - e, zs, q, jm, djm);
        EXPECT_NEAR(dj(1), (jp(1) - jm(1)) / (2 * e), 2.0e-3);
        qf::irj_sp(3, zp, zs + e, q, jp, djp);
        qf::irj_sp(3, zp, zs - e, q, jm, djm);
        EXPECT_NEAR(dj(2), (jp(1) - jm(1)) / (2 * e), 2.0e-3);
    }
}

class FliprRun : public run_folder_test {};

TEST_F(FliprRun, InvalidHydrogenFunctionsStop) {
    ktr::fixed_array1<float, 1, 4> j, dj;
    struct row {
        std::function<void()> call;
        const char* text;
    };
    const row rows[] = {
        {[&] { qf::irj_hydrog(2, 2, 4, 3.0f, 1.0f, j, dj); }, " =>  Invalid n in hydrogen-like radial function"},
        {[&] { qf::irj_hydrog(3, 2, 4, 0.0f, 1.0f, j, dj); },
         " => Zeff smaller or equal zero in hydrogen-like radial function"},
        {[&] { qf::irj_sp(1, 3.0f, 3.0f, 1.0f, j, dj); }, " =>  Invalid n in hydrogen-like radial function"},
        {[&] { qf::irj_sp(3, 3.0f, -1.0f, 1.0f, j, dj); },
         " => Zeff smaller or equal zero in hydrogen-like radial function"}};
    for (const row& r : rows) {
        EXPECT_EXIT(
            {
                catch_messages();
                r.call();
            },
            ::testing::ExitedWithCode(1), "");
        const auto lines = file_lines("messages.txt");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), r.text);
    }
}

// The Gaunt coefficients of the library's real harmonics, against the
// values of the p, d and f density tables.
TEST(FliprGaunt, CoefficientsOfTheDensityTables) {
    struct row {
        int l1, m1, p1, l2, m2, p2, l3, m3, p3;
        double g;
    };
    const row rows[] = {
        {2, 0, 1, 2, 0, 1, 2, 0, 1, 0.18022376},   {2, 0, 1, 2, 0, 1, 4, 0, 1, 0.24179555},
        {1, 0, 1, 1, 0, 1, 2, 0, 1, 0.2523133},    {1, 1, 1, 1, 1, 1, 2, 0, 1, -0.12615664},
        {1, 1, 1, 1, 1, 1, 2, 2, 1, 0.2185097},    {1, 1, 1, 1, 1, -1, 2, 2, -1, 0.4370194 / 2},
        {1, 1, -1, 1, 0, 1, 2, 1, -1, 0.4370194 / 2}, {1, 1, 1, 1, 0, 1, 2, 1, 1, 0.4370194 / 2},
        {2, 2, 1, 2, 2, 1, 4, 4, 1, 0.23841363},   {2, 2, 1, 2, 2, -1, 4, 4, -1, 0.47682726 / 2},
        {2, 2, 1, 2, 1, 1, 4, 3, 1, 0.33716777 / 2}, {2, 1, 1, 2, 1, 1, 4, 2, 1, 0.18022376},
        {2, 2, 1, 2, 0, 1, 4, 2, 1, 0.3121567 / 2}, {2, 2, 1, 2, 2, 1, 4, 0, 1, 0.04029926},
        {2, 1, 1, 2, 1, 1, 4, 0, 1, -0.16119704},  {2, 2, 1, 2, 2, 1, 2, 0, 1, -0.18022376},
        {2, 1, 1, 2, 1, 1, 2, 0, 1, 0.09011188},   {2, 1, 1, 2, 1, 1, 2, 2, 1, 0.15607835},
        {2, 2, 1, 2, 0, 1, 2, 2, 1, -0.36044753 / 2}, {3, 3, 1, 3, 2, 1, 6, 5, 1, 0.36034244 / 2},
        {3, 2, 1, 3, 2, 1, 6, 4, 1, 0.18818271},   {3, 3, 1, 3, 1, 1, 6, 4, 1, 0.24294284 / 2},
        {3, 3, 1, 3, 0, 1, 6, 3, 1, 0.21729468 / 2}, {3, 2, 1, 3, 1, 1, 6, 3, 1, 0.325942 / 2},
        {0, 0, 1, 1, 1, 1, 1, 1, 1, 0.56418955 / 2}};
    for (const row& r : rows)
        EXPECT_NEAR(qf::gaunt(r.l1, r.m1, r.p1, r.l2, r.m2, r.p2, r.l3, r.m3, r.p3), r.g, 2.0e-7)
            << r.l1 << r.m1 << r.p1 << " " << r.l2 << r.m2 << r.p2 << " " << r.l3 << r.m3 << r.p3;
    EXPECT_EQ(qf::gaunt(1, 1, 1, 1, 0, 1, 2, 0, 1), 0.0f);
    EXPECT_EQ(qf::gaunt(2, 0, 1, 2, 0, 1, 3, 0, 1), 0.0f); // odd sum of degrees
}

// A data model with one phase of model atoms: atom 1, its density record 1.
class FliprModels : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        for (int g = 1; g <= 4; ++g)
            for (int s = 1; s <= qp::NAT_P; ++s) {
                qp::xl(g, s) = qp::a(g, s) = 0.0f;
                qp::lp(g, s) = 0;
            }
        qp::n_mul = 1;
        qp::sp_pointers(1) = 1;
        qp::den_nlm(1) = {};
        qp::atext(1) = "Cu1";
        qp::natom(1) = 1;
        // A nuclear and magnetic phase, whose model atoms carry their
        // density records (form-factor lines: N_t 4).
        qp::jbt(1) = 10;
        qp::n_t(1) = 4;
    }
    // Atom 1 of a model type with its radial integers, in a phase of the
    // kind that holds density records.
    static void model(const char* type, std::initializer_list<int> ival) {
        qp::jbt(1) = 10;
        qp::n_t(1) = 4;
        qp::ntyp(1) = type;
        int k = 1;
        for (int v : ival) qp::den_nlm(1).ival(k++) = v;
    }
    static std::complex<double> ff(float s2, const m3d::vec3_sp& u, qf::ff_table* dr = nullptr,
                                   qf::ff_table* di = nullptr) {
        float fr = 0, fi = 0;
        qf::mag_ffactor(1, 1, s2, u, fr, fi, dr, di);
        return {fr, fi};
    }
    // Every listed column refined, then the dispatcher's derivatives
    // against central differences.
    static void check_derivatives(float s2, const m3d::vec3_sp& u, const std::vector<int>& cols) {
        int num = 0;
        for (int c : cols) qp::lp(1, c) = ++num;
        qf::ff_table dr, di;
        const auto f0 = ff(s2, u, &dr, &di);
        for (int c : cols) {
            const float v = qp::xl(1, c), e = 2.0e-3f * std::max(1.0f, std::fabs(v));
            qp::xl(1, c) = v + e;
            const auto fp = ff(s2, u);
            qp::xl(1, c) = v - e;
            const auto fm = ff(s2, u);
            qp::xl(1, c) = v;
            const auto d = (fp - fm) / (2.0 * e);
            const double tol = 2.0e-3 * (std::abs(f0) + std::abs(d)) + 2.0e-5;
            EXPECT_NEAR(dr(c), d.real(), tol) << qp::ntyp(1).view() << " column " << c;
            EXPECT_NEAR(di(c), d.imag(), tol) << qp::ntyp(1).view() << " column " << c;
        }
        for (int c : cols) qp::lp(1, c) = 0;
    }
};

// p_z and d_z2 orbitals with hydrogen-like 2p and 3d functions: the form
// factor is the Legendre expansion of the density, <j0> - 2 <j2> P2 and
// <j0> - 10/7 <j2> P2 + 18/7 <j4> P4, along z and along x; at s2 = 0 it
// is Occ for any amplitudes; scaling the amplitudes changes nothing.
TEST_F(FliprModels, OrbitalsAgainstTheirDensityExpansion) {
    ktr::fixed_array1<float, 1, 4> j, dj;
    const float s2 = 0.09f, q = static_cast<float>(4.0 * pi * std::sqrt(0.09));
    model("DIPO", {0, 2});
    qp::xl(1, 19) = 1.5f;
    qp::xl(1, 23) = 1.0f; // A(10+)
    qp::xl(1, 25) = 3.2f;
    qf::irj_hydrog(2, 1, 2, 3.2f, q, j, dj);
    const float p = qf::mag_length;
    EXPECT_NEAR(ff(s2, {0, 0, 1}).real(), p * 1.5 * (j(1) - 2.0 * j(2)), 2.0e-6);
    EXPECT_NEAR(ff(s2, {1, 0, 0}).real(), p * 1.5 * (j(1) + j(2)), 2.0e-6);
    EXPECT_NEAR(ff(0.0f, {0.3f, 0.4f, 0.5f}).real(), p * 1.5, 2.0e-6);
    model("QUAD", {0, 3});
    qp::xl(1, 23) = qp::xl(1, 25) = 0.0f;
    qp::xl(1, 27) = 2.0f; // A(20+)
    qp::xl(1, 29) = 5.0f;
    qf::irj_hydrog(3, 2, 4, 5.0f, q, j, dj);
    EXPECT_NEAR(ff(s2, {0, 0, 1}).real(), p * 1.5 * (j(1) - 10.0 / 7.0 * j(2) + 18.0 / 7.0 * j(3)), 2.0e-6);
    EXPECT_NEAR(ff(s2, {1, 0, 0}).real(), p * 1.5 * (j(1) + 5.0 / 7.0 * j(2) + 27.0 / 28.0 * j(3)), 2.0e-6);
    // Any amplitudes and phases: Occ at s2 = 0; the same form factor after
    // scaling the amplitudes.
    for (int c : {20, 21, 23, 25, 27}) qp::xl(1, c) = 0.3f * static_cast<float>(c - 19);
    for (int c : {22, 24, 26, 28}) qp::xl(1, c) = 17.0f * static_cast<float>(c - 20);
    EXPECT_NEAR(ff(0.0f, {0.3f, -0.4f, 0.5f}).real(), p * 1.5, 2.0e-6);
    const auto f1 = ff(s2, {0.3f, -0.4f, 0.5f});
    for (int c : {20, 21, 23, 25, 27}) qp::xl(1, c) *= 3.0f;
    EXPECT_NEAR(ff(s2, {0.3f, -0.4f, 0.5f}).real(), f1.real(), 2.0e-6);
    // Phases are reduced modulo 360 keeping their sign.
    qp::xl(1, 22) = 370.0f;
    qp::xl(1, 24) = -370.0f;
    const auto f370 = ff(s2, {0.3f, -0.4f, 0.5f});
    EXPECT_FLOAT_EQ(qp::xl(1, 22), 10.0f);
    EXPECT_FLOAT_EQ(qp::xl(1, 24), -10.0f);
    EXPECT_NEAR(ff(s2, {0.3f, -0.4f, 0.5f}).real(), f370.real(), 1.0e-7);
}

TEST_F(FliprModels, DerivativesOfEveryModel) {
    const m3d::vec3_sp u{0.36f, -0.48f, 0.8f};
    const float s2 = 0.07f;
    qp::xl(1, 19) = 1.3f;
    for (int code : {3, -3, 0}) {
        model("QUAD", {0, code});
        for (int c = 20; c <= 28; ++c) qp::xl(1, c) = c % 2 == 0 ? 0.2f + 0.05f * c - 1.0f : 23.0f * (c - 20);
        for (int c : {20, 21, 23, 25, 27}) qp::xl(1, c) = 0.1f * static_cast<float>(c - 17);
        qp::xl(1, 29) = 4.5f;
        qp::ptr(1, 2, 1) = -1;
        qp::ac(1, 1, 1) = 0.6f;
        qp::ac(2, 1, 1) = 10.0f;
        qp::ac(7, 1, 1) = 0.4f;
        qp::ac(8, 1, 1) = 2.0f;
        qp::ac(9, 1, 1) = 3.0f;
        check_derivatives(s2, u, {19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29});
    }
    model("DIPO", {0, -2});
    for (int c = 20; c <= 24; ++c) qp::xl(1, c) = c == 22 || c == 24 ? 40.0f * (c - 20) : 0.2f * (c - 18);
    qp::xl(1, 25) = 2.0f;
    check_derivatives(s2, u, {19, 20, 21, 22, 23, 24, 25});
    model("HXAP", {0, 5});
    for (int c = 20; c <= 32; ++c) qp::xl(1, c) = c % 2 == 1 && c > 20 ? 0.1f * (c - 15) : 31.0f * (c - 19);
    qp::xl(1, 20) = 0.7f;
    qp::xl(1, 33) = 7.0f;
    check_derivatives(s2, u, {19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33});
    for (int radial : {-1, 0}) {
        model("DISP", {2, 2, radial});
        qp::xl(1, 20) = 0.5f;
        qp::xl(1, 21) = 0.3f;
        qp::xl(1, 22) = 30.0f;
        qp::xl(1, 23) = 0.6f;
        qp::xl(1, 24) = -50.0f;
        qp::xl(1, 25) = 0.8f;
        qp::xl(1, 26) = 20.0f;
        qp::xl(1, 27) = 3.0f;
        qp::xl(1, 28) = 2.5f;
        const auto f = ff(s2, u);
        EXPECT_NE(f.imag(), 0.0);
        check_derivatives(s2, u, {19, 20, 21, 22, 23, 24, 25, 26, 27, 28});
    }
    model("MULT", {2, 3, 4, 4, 5, 6});
    for (int c = 19; c <= 50; ++c) qp::xl(1, c) = 0.1f * static_cast<float>((c * 7) % 11) - 0.4f;
    for (int c : {20, 22, 26, 32, 40, 50}) qp::xl(1, c) = 2.0f + 0.3f * static_cast<float>(c % 5);
    // Every column refined: the dispatcher keeps the derivatives above
    // column 32 as the model gives them.
    std::vector<int> all;
    for (int c = 19; c <= 50; ++c) all.push_back(c);
    check_derivatives(s2, u, all);
    const auto f0 = ff(s2, u);
    // Reversing u changes the sign of the odd orders only.
    const m3d::vec3_sp mu{-u(1), -u(2), -u(3)};
    EXPECT_NEAR(ff(s2, mu).real(), f0.real(), 1.0e-6);
    EXPECT_NEAR(ff(s2, mu).imag(), -f0.imag(), 1.0e-6);
    // At s2 = 0 only the spherical terms: 4 pi y0 (A + B).
    const double y0 = krsl_spherical_harmonics::real_spher_harmcharge_ucvec(0, 0, 1, u);
    EXPECT_NEAR(ff(0.0f, u).real(), qf::mag_length * 4.0 * pi * y0 * (qp::xl(1, 19) + qp::xl(1, 21)), 1.0e-5);
    EXPECT_NEAR(ff(0.0f, u).imag(), 0.0, 1.0e-6);
}

// s-p hybrid with Slater functions: the imaginary part is 4 pi Occ
// <j1>sp S1, <j1>sp the cross integral of the two normalised functions
// (scipy); a pure s orbital gives Occ <j0>s.
TEST_F(FliprModels, HybridCrossIntegralAgainstQuadrature) {
    int checked = 0;
    for (const auto& r : radial_fixture()) {
        if (r.kind != "sp_sla" || r.v[4] == 0.0) continue;
        model("DISP", {static_cast<int>(r.v[1]), static_cast<int>(r.v[0]), -1});
        qp::xl(1, 19) = 1.0f;
        qp::xl(1, 20) = 1.0f; // A(11+)
        qp::xl(1, 21) = qp::xl(1, 23) = 0.0f;
        qp::xl(1, 25) = 1.0f; // A(00+)
        qp::xl(1, 26) = 0.0f;
        qp::xl(1, 27) = static_cast<float>(r.v[3]);
        qp::xl(1, 28) = static_cast<float>(r.v[2]);
        const double q = r.v[4];
        const float s2 = static_cast<float>(q * q / (16.0 * pi * pi));
        const m3d::vec3_sp u{1, 0, 0};
        float fr = 0, fi = 0;
        qf::disp_ffactor(1, s2, u, fr, fi);
        const double y = krsl_spherical_harmonics::real_spher_harm_ucvec(1, 1, 1, u);
        const double j1 = fi / (4.0 * pi * 0.56418955 * 0.5 * y);
        EXPECT_NEAR(j1, r.v[5], 3.0e-5 + 5.0e-4 * std::fabs(r.v[5])) << "ns " << r.v[0] << " np " << r.v[1] << " Q " << q;
        ++checked;
    }
    EXPECT_GT(checked, 10);
    qp::xl(1, 20) = 0.0f;
    float fr = 0, fi = 0;
    ktr::fixed_array1<float, 1, 1> js, djs;
    qf::disp_ffactor(1, 0.05f, {0, 0, 1}, fr, fi);
    qf::irj_slater(static_cast<int>(qp::den_nlm(1).ival(2)), 0, qp::xl(1, 28),
                   static_cast<float>(4.0 * pi * std::sqrt(0.05)), js, djs);
    EXPECT_NEAR(fr, js(1), 2.0e-6);
    EXPECT_EQ(fi, 0.0f);
}

TEST_F(FliprModels, DispatchAndRadialExpansion) {
    model("QUAD", {0, 3});
    qp::xl(1, 19) = 1.0f;
    qp::xl(1, 27) = 1.0f;
    qp::xl(1, 29) = 4.0f;
    qf::ff_table dr, di;
    ff(0.05f, {0, 0, 1}, &dr, &di); // nothing refined: all derivatives 0
    for (int c = 1; c <= 80; ++c) {
        EXPECT_EQ(dr(c), 0.0f) << c;
        EXPECT_EQ(di(c), 0.0f) << c;
    }
    model("quad", {0, 3}); // the keyword is exact
    float fr = 0.5f, fi = 0.25f;
    qf::mag_ffactor(1, 1, 0.05f, {0, 0, 1}, fr, fi);
    EXPECT_FLOAT_EQ(fr, 0.5f * qf::mag_length);
    EXPECT_FLOAT_EQ(fi, 0.25f * qf::mag_length);
    // Zero norm: the console message and zeros.
    model("DIPO", {0, 2});
    qp::xl(1, 27) = 0.0f;
    ff(0.05f, {0, 0, 1}, &dr, &di);
    EXPECT_EQ(ff(0.05f, {0, 0, 1}), std::complex<double>(0.0, 0.0));
    // MPOL: 0.2695420086 sum_k c_k <j_2k>; at s2 = 0 c_0 (A + B + C + D).
    model("MPOL", {});
    qp::ptr(1, 2, 1) = -2;
    const float coef[7] = {0.4f, 12.0f, 0.35f, 4.0f, 0.2f, 1.0f, 0.05f};
    for (int g = 0; g < 4; ++g)
        for (int k = 0; k < 7; ++k) qp::ac(7 * g + k + 1, 2, 1) = coef[k] * (1.0f + 0.1f * g);
    qp::xl(1, 19) = 2.0f;
    qp::xl(1, 20) = 0.5f;
    qp::xl(1, 21) = -0.3f;
    qp::xl(1, 22) = 0.1f;
    qp::lp(1, 20) = 1;
    qf::mpol_ffactor(1, 2, 1, 0.0f, fr, fi, &dr, &di);
    EXPECT_FLOAT_EQ(fr, qf::mag_length * 2.0f * 1.0f);
    EXPECT_EQ(fi, 0.0f);
    const float s2 = 0.04f;
    qf::mpol_ffactor(1, 2, 1, s2, fr, fi, &dr, &di);
    double expect = 0.0;
    for (int g = 0; g < 4; ++g) {
        double v = 0;
        for (int k = 0; k < 3; ++k) v += coef[2 * k] * (1.0 + 0.1 * g) * std::exp(-coef[2 * k + 1] * (1.0 + 0.1 * g) * s2);
        v += coef[6] * (1.0 + 0.1 * g);
        if (g > 0) v *= s2;
        expect += qp::xl(1, 19 + g) * v;
        if (g == 1) { EXPECT_NEAR(dr(20), qf::mag_length * v, 1.0e-6); }
    }
    EXPECT_NEAR(fr, qf::mag_length * expect, 1.0e-6);
    EXPECT_EQ(dr(19), 0.0f); // not refined
}

// The set-up refuses an OCTU atom and a hydrogen-like model with a bad
// quantum number or charge, naming the atom and the phase.
TEST_F(FliprModels, SetUpChecksOfTheModelRecords) {
    struct row {
        const char* type;
        std::vector<int> ival;
        int col;
        float value;
        const char* text;
    };
    const row rows[] = {
        {"OCTU", {}, 19, 1.0f, "The magnetic form-factor model OCTU is not defined (atom Cu1 of phase 1)"},
        {"QUAD", {0, 3}, 29, 0.0f, "Zeff smaller or equal zero in hydrogen-like radial function (atom Cu1 of phase 1)"},
        {"DISP", {2, 1, 0}, 27, 3.0f, "Invalid n in hydrogen-like radial function (the s-p term needs ns >= 2) (atom Cu1 of phase 1)"},
        {"DISP", {2, 2, 0}, 28, -1.0f, "Zeff smaller or equal zero in hydrogen-like radial function (atom Cu1 of phase 1)"},
        {"QUAD", {0, -3}, 29, 0.0f, "Exponent smaller or equal zero in Slater radial function (atom Cu1 of phase 1)"},
        {"DISP", {2, 2, -1}, 27, 0.0f, "Exponent smaller or equal zero in Slater radial function (atom Cu1 of phase 1)"},
        {"MULT", {1, 2, 3, -3, 4, 4}, 32, 2.0f, "Slater power below -2 in the multipole expansion (atom Cu1 of phase 1)"},
        {"DIPO", {0, 1}, 25, 2.0f,
         "Tabulated radial integrals without a magnetic form factor of the atom in pattern 1 (atom Cu1 of phase 1)"}};
    for (const row& r : rows) {
        EXPECT_EXIT(
            {
                catch_messages();
                qp::ntyp(1) = r.type;
                for (std::size_t k = 0; k < r.ival.size(); ++k) qp::den_nlm(1).ival(static_cast<int>(k) + 1) = r.ival[k];
                qp::xl(1, 27) = qp::xl(1, 28) = 2.0f;
                qp::xl(1, r.col) = r.value;
                qp::ptr(1, 2, 1) = 0; // no magnetic species
                qf::check_model_atoms(1, 1);
            },
            ::testing::ExitedWithCode(1), "");
        const auto lines = file_lines("messages.txt");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string(" => ") + r.text);
    }
    model("QUAD", {0, 3});
    qp::xl(1, 29) = 4.0f;
    qf::check_model_atoms(1, 1); // sound records pass
    model("QUAD", {0, 2});       // tabulated, with the magnetic species 1
    qp::ptr(1, 2, 1) = -1;
    qf::check_model_atoms(1, 1);
    model("MULT", {1, 2, 3, -3, 4, 4}); // the power -3 of a term not in use
    qp::xl(1, 20) = 3.0f;
    qp::xl(1, 32) = 0.0f;
    qf::check_model_atoms(1, 1);
    SUCCEED();
}

// Magnetisation-density structure factor: an MPOL atom in P-1 (centric: the
// phase is 0 or pi) and a DIPO atom in P1; F scales with the occupancy and
// 1/ocf; atoms with a nuclear species or a plain type add nothing.
TEST_F(FliprModels, MagnetisationDensityStructureFactor) {
    sf_phase p;
    p.name = "m";
    p.symbol = "P -1";
    sf_atom a;
    a.label = "Cu1";
    a.species = "MPOL";
    a.x = 0.1f;
    a.y = 0.2f;
    a.z = 0.3f;
    a.occ = 1.0f;
    p.atoms.push_back(a);
    build_phase(p, false);
    const m3d::vec3_sp ab{4.0f, 5.0f, 6.0f}, an{90.0f, 90.0f, 90.0f};
    krsl_crystal_metrics::set_crystal_cell(ab, an, qp::cellp(1));
    qp::ptr(1, 1, 1) = 0;
    qp::ptr(1, 2, 1) = -1;
    for (int k = 1; k <= 28; ++k) qp::ac(k, 1, 1) = 0.0f;
    qp::ac(7, 1, 1) = 1.0f; // <j0> = 1
    qp::xl(1, 19) = 2.0f;
    qp::ocf(1) = 1.0f;
    const m3d::vec3_sp h{1, 1, 0};
    ktr::fixed_array1<float, 1, 2> cmag{0.0f, 0.0f}, fm;
    qf::mag_str(1, 1, qp::mltg(1), 1, 0, qp::icet(1), h, 0.0f, cmag, &fm);
    // 2 cos(2 pi (0.1 + 0.2)) per inversion pair, times icet = 2, in Bohr magnetons.
    const double ref = 2.0 * 2.0 * std::cos(2.0 * pi * 0.3);
    EXPECT_NEAR(fm(1), ref, 2.0e-5);
    EXPECT_NEAR(cmag(1), std::fabs(ref), 2.0e-5);
    EXPECT_FLOAT_EQ(cmag(2), ref >= 0 ? 0.0f : 3.1415927f);
    qp::xl(1, 5) = 2.0f;
    qp::ocf(1) = 4.0f;
    qf::mag_str(1, 1, qp::mltg(1), 1, 0, qp::icet(1), h, 0.0f, cmag, &fm);
    EXPECT_NEAR(fm(1), ref / 2.0, 2.0e-5);
    qp::ptr(1, 1, 1) = 1; // a nuclear species: nothing
    qf::mag_str(1, 1, qp::mltg(1), 1, 0, qp::icet(1), h, 0.0f, cmag, &fm);
    EXPECT_EQ(cmag(1), 0.0f);
    // Acentric, F = 0: the entry phase is kept (a negative one raised by 2 pi).
    cmag(2) = -1.0f;
    qf::mag_str(1, 1, qp::mltg(1), 1, 0, 1, h, 0.0f, cmag, &fm);
    EXPECT_FLOAT_EQ(cmag(2), static_cast<float>(2.0 * pi - 1.0));
    // A DIPO atom in P 1 along its local frame: F = occ f(v) e^{2 pi i h.x}/p.
    p.symbol = "P 1";
    p.atoms[0].species = "DIPO";
    build_phase(p, false);
    krsl_crystal_metrics::set_crystal_cell(ab, an, qp::cellp(1));
    qp::ptr(1, 1, 1) = -1;
    qp::ocf(1) = 1.0f;
    model("DIPO", {0, 2});
    for (int k = 1; k <= 9; ++k) qp::den_nlm(1).coef(k) = k % 4 == 1 ? 1.0f : 0.0f;
    qp::xl(1, 19) = 1.0f;
    qp::xl(1, 23) = 1.0f;
    qp::xl(1, 25) = 3.0f;
    const float s2 = 0.25f * (1.0f / 16.0f + 1.0f / 25.0f);
    qf::mag_str(1, 1, qp::mltg(1), 1, 0, qp::icet(1), h, s2, cmag, &fm);
    float fr = 0, fi = 0;
    const m3d::vec3_sp e = krsl_reflections_utilities::unit_cart_hklr(h, qp::cellp(1));
    qf::mag_ffactor(1, 1, s2, e, fr, fi);
    const double ph = 2.0 * pi * 0.3;
    EXPECT_NEAR(fm(1), fr / qf::mag_length * std::cos(ph), 2.0e-5);
    EXPECT_NEAR(fm(2), fr / qf::mag_length * std::sin(ph), 2.0e-5);
    EXPECT_NEAR(cmag(2), ph, 1.0e-5);
}

// The magnetisation density has the symmetry of the group: equivalent
// reflections h R have the same |F|, for an aspherical d orbital whose
// local frame is turned against the crystal axes, in a tetragonal and a
// hexagonal group (four- and three-fold axes, R not its own inverse).
TEST_F(FliprModels, MagnetisationDensityHasTheSymmetryOfTheGroup) {
    struct setting {
        const char* symbol;
        float gamma;
    };
    for (const setting& st : {setting{"P 4", 90.0f}, setting{"P 3", 120.0f}, setting{"P 2", 90.0f}}) {
        sf_phase p;
        p.name = "m";
        p.symbol = st.symbol;
        sf_atom a;
        a.label = "Fe1";
        a.species = "QUAD";
        a.x = 0.13f;
        a.y = 0.27f;
        a.z = 0.31f;
        a.occ = 1.0f;
        p.atoms.push_back(a);
        build_phase(p, false);
        krsl_crystal_metrics::set_crystal_cell(m3d::vec3_sp{5.0f, 5.0f, 6.0f}, m3d::vec3_sp{90.0f, 90.0f, st.gamma},
                                               qp::cellp(1));
        qp::ptr(1, 1, 1) = -1;
        qp::ocf(1) = 1.0f;
        model("QUAD", {0, 3});
        // The local frame: a turn of 30 degrees about the Cartesian x axis.
        const float c = std::cos(pi / 6.0), sn = std::sin(pi / 6.0);
        const float lr[3][3] = {{1, 0, 0}, {0, c, -sn}, {0, sn, c}};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) qp::den_nlm(1).coef(3 * (j - 1) + i) = lr[i - 1][j - 1];
        qp::xl(1, 19) = 1.0f;
        const float amp[9] = {0.4f, 0.9f, 40.0f, 0.3f, 75.0f, 0.7f, -20.0f, 0.5f, 110.0f};
        for (int k = 0; k < 9; ++k) qp::xl(1, 20 + k) = amp[k];
        qp::xl(1, 29) = 4.0f;
        const m3d::vec3_sp h{1, 2, 3};
        const float s2 = 0.05f;
        ktr::fixed_array1<float, 1, 2> cmag{0.0f, 0.0f}, fm;
        qf::mag_str(1, 1, qp::mltg(1), 1, 0, qp::icet(1), h, s2, cmag, &fm);
        const float f0 = cmag(1);
        ASSERT_GT(f0, 1.0e-3f) << st.symbol;
        for (int k = 2; k <= qp::mltg(1); ++k) {
            const auto& rot = qp::spgr(1).operators(k).rot;
            m3d::vec3_sp hk;
            for (int i = 1; i <= 3; ++i) hk(i) = h(1) * rot(1, i) + h(2) * rot(2, i) + h(3) * rot(3, i);
            qf::mag_str(1, 1, qp::mltg(1), 1, 0, qp::icet(1), hk, s2, cmag, &fm);
            EXPECT_NEAR(cmag(1), f0, 2.0e-5 * f0 + 1.0e-6) << st.symbol << " operator " << k;
        }
    }
}

} // namespace
