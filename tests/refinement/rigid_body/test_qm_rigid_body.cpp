// Tests of the rigid-body structure factor: a phase of free atoms equals
// the nuclear kernel (F^2 and derivatives); a group equals its atoms given
// free at positions built here from the angles and internal coordinates;
// the TLS tensor by the written-out Schomaker-Trueblood formulas; beta from
// U on a monoclinic cell against cctbx; every group, internal-coordinate,
// satellite and TLS derivative against central differences; the Z-matrix
// round trip and the molecules of Z-matrix groups.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "geometry/KRSL_Geometry_Calc.h"
#include "rigid_body/QM_Rigid_Body.h"
#include "sfac/QM_Structure_Factors.h"
#include "refinement/structure_factor_support.h"
#include "io/QM_InOut.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace rb = qm_rigid_body;
namespace m3d = krsl_math_3d;
namespace ktr = krsl_text_records;

constexpr double deg = 0.017453292519943295;

class RigidBody : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qp::deallocate_all();
        qp::maxparam = 160;
        qp::allocate_arrays();
        qp::nphase = 1;
        reset_structure_model();
        rb::mycycle = -1;
        rb::irigid.fill(0);
        rb::ngmax.fill(0);
        rb::zmat.fill(0);
        qp::icycle_c = 1;
    }
    // Phase 1 in group symbol on the cell, with nat atoms (labels, types,
    // species 1 = C, 2 = O of X-ray coefficients); cmat, fmat from the cell.
    void monoclinic_phase(const std::vector<std::string>& labels, const std::string& symbol = "P 1 21/c 1") {
        sf_phase p;
        p.symbol = symbol;
        sf_species c{"C", {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f}, 0.0f, 0.0f,
                     0.0f};
        sf_species o{"O", {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f},
                     0.05f, 0.03f, 0.0f};
        p.species = {c, o};
        for (const std::string& l : labels) {
            sf_atom a;
            a.label = l;
            a.species = l[0] == 'O' ? "O" : "C";
            a.b = 1.1f;
            a.occ = 1.0f;
            p.atoms.push_back(a);
        }
        build_phase(p, false);
        qp::jbt(1) = 4;
        krsl_crystal_metrics::set_crystal_cell(m3d::vec3_sp{7.1f, 9.3f, 6.4f}, m3d::vec3_sp{90.0f, 104.5f, 90.0f},
                                               qp::cellp(1));
        for (int r = 1; r <= 3; ++r)
            for (int k = 1; k <= 3; ++k) {
                qp::fmat(r, k, 1) = qp::cellp(1).Cr_Orth_cel(r, k);
                qp::cmat(r, k, 1) = qp::cellp(1).Orth_Cr_cel(r, k);
                qp::ctmat(k, r, 1) = qp::cellp(1).Orth_Cr_cel(r, k);
            }
    }
    float strmod(const m3d::vec3_sp& h, bool fresh = true) {
        if (fresh) ++qp::icycle_c; // the set-up runs again with the current values
        float f2 = 0.0f;
        rb::strmod(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, s2_of(h), f2);
        return f2;
    }
    float stfac(const m3d::vec3_sp& h) {
        float f2 = 0.0f;
        qm_structure_factors::stfac(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, s2_of(h), f2);
        return f2;
    }
    static float s2_of(const m3d::vec3_sp& h) {
        const auto& g = qp::cellp(1).GR;
        float q = 0.0f;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) q += h(i) * g(i, j) * h(j);
        return q > 0.0f ? q / 4.0f : 0.05f;
    }
    static void set(int g, std::initializer_list<std::pair<int, float>> v) {
        for (const auto& [s, x] : v) qp::xl(g, s) = x;
    }
};

const std::vector<m3d::vec3_sp> reflections{{1, 0, 0}, {0, 1, 1}, {1, 2, -1}, {2, 1, 3}, {-3, 2, 1}, {0, 4, 2}};

// A phase of free atoms (PbSO4 of the cctbx fixture, anisotropic oxygen):
// the same F^2 and derivatives as the nuclear kernel.
TEST_F(RigidBody, FreeAtomsEqualTheNuclearKernel) {
    const auto phases = cctbx_phases();
    for (int ph : {3, 4}) {
        const sf_phase& p = phases[static_cast<std::size_t>(ph - 1)];
        SCOPED_TRACE(p.name);
        build_phase(p, false);
        for (int g = 1; g <= qp::natom(1); ++g) qp::atext(g) = "Xx";
        qp::jbt(1) = 4;
        int num = 0;
        for (int g = 1; g <= qp::natom(1); ++g)
            for (int s : {1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18})
                if (s < 13 || qp::n_t(g) >= 2) {
                    qp::lp(g, s) = ++num;
                    qp::a(g, s) = g == 2 && s == 1 ? -1.0f : 1.0f;
                }
        qp::maxs = num;
        for (const auto& r : p.refl) {
            const m3d::vec3_sp h{r.h, r.k, r.l};
            for (int k = 1; k <= num; ++k) qp::deriv(k) = 0.0f;
            float f2a = 0.0f, f2b = 0.0f;
            qm_structure_factors::stfac(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, r.s2, f2a);
            std::vector<float> d1(static_cast<std::size_t>(num) + 1);
            for (int k = 1; k <= num; ++k) d1[static_cast<std::size_t>(k)] = qp::deriv(k), qp::deriv(k) = 0.0f;
            ++qp::icycle_c;
            rb::strmod(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, r.s2, f2b);
            EXPECT_NEAR(f2b, f2a, 1e-5 * f2a + 1e-4);
            EXPECT_NEAR(f2a, r.f2_mean, 2e-3 * r.f2_mean + 1e-2);
            for (int k = 1; k <= num; ++k)
                EXPECT_NEAR(qp::deriv(k), d1[static_cast<std::size_t>(k)],
                            2e-4 * std::fabs(d1[static_cast<std::size_t>(k)]) + 2e-2)
                    << "parameter " << k;
        }
    }
}

// The orientation file: the first full calculation of the process writes,
// for each free and each TLS atom of the phase, its position and betas
// (CODE<phase>.ort); the atoms of a group without TLS have no records, and
// later calculations write nothing.
TEST_F(RigidBody, OrientationFileWrittenOnceWithTheFreeAtoms) {
    monoclinic_phase({"C1", "C2", "C3", "C4", "O"});
    set(1, {{6, 1.0f}, {7, 0.7f}, {8, -0.4f}, {15, 0.3f}, {12, 0.21f}, {13, 0.33f}, {14, 0.12f}, {9, 0}, {10, 0}, {11, 0}});
    set(2, {{9, 1.4f}, {10, 1.2f}, {11, 0.5f}});
    set(3, {{9, 0.8f}, {10, -1.1f}, {11, 0.6f}});
    set(4, {{9, 1.3f}, {10, 2.0f}, {11, -0.7f}});
    qp::imagr(1) = qp::imagr(2) = 0;
    qp::imagr(3) = 1;
    qp::imagr(4) = 2;
    set(5, {{1, 0.61f}, {2, 0.12f}, {3, 0.77f}, {13, 0.001f}, {14, 0.002f}, {15, 0.003f}, {16, 0.0004f},
            {17, 0.0005f}, {18, 0.0006f}});
    quelmark_inout::filenam = "orient";
    rb::ort_file = false;
    strmod(m3d::vec3_sp{1, 0, 0});
    EXPECT_TRUE(rb::ort_file);
    qp::xl(5, 1) = 0.5f;
    strmod(m3d::vec3_sp{0, 1, 1});
    std::ifstream in("orient1.ort");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    quelmark_inout::filenam = "";
    const std::string type = std::string(krsl_text_records::trim(qp::ntyp(5))) + " ";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "ATOM      " + type.substr(0, 2) + " 5 0.61000 0.12000 0.77000",
                         "BETA      " + type.substr(0, 2) + " 5  0.00100 0.00200 0.00300 0.00040 0.00050 0.00060"}));
}

// A free object atom (a spherical shell of oxygen atoms) in a rigid-body
// phase: F^2 and the derivatives by its form-factor slots (radius and
// number of atoms), its position and another atom's position equal those
// of the nuclear kernel.
TEST_F(RigidBody, FreeObjectAtomEqualsTheNuclearKernel) {
    sf_phase p;
    p.name = "shell";
    p.symbol = "P 21 21 21";
    sf_atom o{"O1", "O", 0.11f, 0.23f, 0.37f, 0.6f, 1.0f};
    sf_atom fe{"Fe1", "Fe", 0.31f, 0.07f, 0.19f, 0.4f, 0.8f};
    p.atoms = {o, fe};
    sf_species sfe{"Fe"}, so{"O"};
    sfe.length = 0.945f;
    so.length = 0.5803f;
    p.species = {sfe, so};
    build_phase(p, true);
    krsl_crystal_metrics::set_crystal_cell(m3d::vec3_sp{5.1f, 6.3f, 7.2f}, m3d::vec3_sp{90.0f, 90.0f, 90.0f},
                                           qp::cellp(1));
    for (int g = 1; g <= qp::natom(1); ++g) qp::atext(g) = "Xx";
    qp::jbt(1) = 4;
    qp::ntyp(1) = "SPHS";
    qp::ptr(1, 1, 1) = -2;
    qp::xl(1, 19) = 1.2f;
    qp::xl(1, 20) = 3.0f;
    const int refined[][2] = {{1, 19}, {1, 20}, {1, 1}, {1, 3}, {2, 2}};
    int num = 0;
    for (const auto& r : refined) {
        qp::lp(r[0], r[1]) = ++num;
        qp::a(r[0], r[1]) = num == 2 ? -1.0f : 1.0f;
    }
    qp::maxs = num;
    for (const m3d::vec3_sp& h : reflections) {
        for (int k = 1; k <= num; ++k) qp::deriv(k) = 0.0f;
        const float f2a = stfac(h);
        std::vector<float> d1(static_cast<std::size_t>(num) + 1);
        for (int k = 1; k <= num; ++k) d1[static_cast<std::size_t>(k)] = qp::deriv(k), qp::deriv(k) = 0.0f;
        const float f2b = strmod(h);
        EXPECT_NEAR(f2b, f2a, 1e-5 * f2a + 1e-5);
        for (int k = 1; k <= num; ++k)
            EXPECT_NEAR(qp::deriv(k), d1[static_cast<std::size_t>(k)],
                        2e-4 * std::fabs(d1[static_cast<std::size_t>(k)]) + 1e-4)
                << "parameter " << k;
        EXPECT_NE(d1[1], 0.0f);
        EXPECT_NE(d1[2], 0.0f);
    }
}

// Positions built here: x_frac = Orth_Cr R XC + origin with
// R = Rz(phi) Ry(theta) Rz(chi) and XC from spherical (code 0), Cartesian
// (1) and cylindrical (2) internal coordinates.
TEST_F(RigidBody, GroupEqualsItsAtomsGivenFree) {
    monoclinic_phase({"C1", "C2", "C3", "O4", "O"});
    // The group's species part is "C": O4 is refused below; use C4.
    qp::atext(4) = "C4";
    const float th = 0.7f, ph = -0.4f, ch = 0.3f;
    set(1, {{6, 1.0f}, {7, th}, {8, ph}, {15, ch}, {12, 0.21f}, {13, 0.33f}, {14, 0.12f}, {9, 0.0f}, {10, 0}, {11, 0}});
    set(2, {{9, 1.4f}, {10, 1.2f}, {11, 0.5f}});
    qp::imagr(1) = qp::imagr(2) = 0;
    set(3, {{9, 0.8f}, {10, -1.1f}, {11, 0.6f}});
    qp::imagr(3) = 1;
    set(4, {{9, 1.3f}, {10, 2.0f}, {11, -0.7f}});
    qp::imagr(4) = 2;
    set(5, {{1, 0.61f}, {2, 0.12f}, {3, 0.77f}});
    auto rz = [](double a) {
        return std::vector<double>{std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    };
    auto ry = [](double a) {
        return std::vector<double>{std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)};
    };
    auto mul = [](const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> c(9, 0.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
        return c;
    };
    const std::vector<double> r = mul(mul(rz(ph), ry(th)), rz(ch));
    std::vector<std::vector<double>> xc{
        {0, 0, 0},
        {1.4 * std::sin(1.2) * std::cos(0.5), 1.4 * std::sin(1.2) * std::sin(0.5), 1.4 * std::cos(1.2)},
        {0.8, -1.1, 0.6},
        {1.3 * std::cos(2.0), 1.3 * std::sin(2.0), -0.7}};
    std::vector<m3d::vec3_sp> expected;
    for (const auto& v : xc) {
        double cart[3];
        for (int i = 0; i < 3; ++i) cart[i] = r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2];
        m3d::vec3_sp f;
        const double o[3] = {0.21, 0.33, 0.12};
        for (int i = 1; i <= 3; ++i) {
            double s = o[i - 1];
            for (int k = 1; k <= 3; ++k) s += qp::cellp(1).Orth_Cr_cel(i, k) * cart[k - 1];
            f(i) = static_cast<float>(s);
        }
        expected.push_back(f);
    }
    std::vector<float> group_f2;
    for (const auto& h : reflections) group_f2.push_back(strmod(h));
    for (int g = 1; g <= 4; ++g)
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(qp::xl(g, k), expected[static_cast<std::size_t>(g - 1)](k), 2e-6);
    // The kernel without derivatives of the global searches (the annealing
    // cost of a rigid-body phase) gives the same F^2.
    for (std::size_t k = 0; k < reflections.size(); ++k) {
        ++qp::icycle_c;
        float nd = -1.0f;
        rb::strmod_nd(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), reflections[k], s2_of(reflections[k]), nd);
        EXPECT_NEAR(nd, group_f2[k], 1e-5 * group_f2[k] + 1e-4) << k;
    }
    // The same atoms free, at the positions built here.
    for (int g = 1; g <= 4; ++g) {
        qp::atext(g) = "C";
        for (int k = 1; k <= 3; ++k) qp::xl(g, k) = expected[static_cast<std::size_t>(g - 1)](k);
        for (int k = 6; k <= 18; ++k) qp::xl(g, k) = 0.0f;
    }
    for (std::size_t k = 0; k < reflections.size(); ++k) {
        const float free_f2 = stfac(reflections[k]);
        EXPECT_NEAR(group_f2[k], free_f2, 1e-4 * free_f2 + 1e-3) << k;
    }
}

// U = T + A L A^T + A S + S^T A^T against the six written-out elements.
TEST_F(RigidBody, TlsTensorByHand) {
    const float t[6] = {0.011f, 0.014f, 0.009f, 0.002f, -0.001f, 0.003f};
    const float l[6] = {0.004f, 0.006f, 0.003f, -0.001f, 0.002f, 0.0015f};
    const float s[9] = {0.001f, -0.003f, 0.002f, 0.0005f, -0.0007f, 0.0009f, 0.0011f, -0.0004f, 0.0006f};
    const float X = 1.3f, Y = -0.7f, Z = 2.1f;
    const float T11 = t[0], T22 = t[1], T33 = t[2], T12 = t[3], T13 = t[4], T23 = t[5];
    const float L11 = l[0], L22 = l[1], L33 = l[2], L12 = l[3], L13 = l[4], L23 = l[5];
    const float S11 = s[0], S22 = s[1], S33 = s[2], S12 = s[3], S13 = s[4], S23 = s[5], S21 = s[6], S31 = s[7],
                S32 = s[8];
    const float u11 = T11 + L22 * Z * Z - 2 * L23 * Y * Z + L33 * Y * Y + 2 * (S21 * Z - S31 * Y);
    const float u22 = T22 + L11 * Z * Z - 2 * L13 * X * Z + L33 * X * X + 2 * (S32 * X - S12 * Z);
    const float u33 = T33 + L11 * Y * Y - 2 * L12 * X * Y + L22 * X * X + 2 * (S13 * Y - S23 * X);
    const float u12 = T12 - L12 * Z * Z + L23 * X * Z + L13 * Y * Z - L33 * X * Y + (S22 - S11) * Z + S31 * X - S32 * Y;
    const float u13 = T13 - L13 * Y * Y + L23 * X * Y + L12 * Y * Z - L22 * X * Z + (S11 - S33) * Y + S23 * Z - S21 * X;
    const float u23 = T23 - L23 * X * X + L13 * X * Y + L12 * X * Z - L11 * Y * Z + (S33 - S22) * X + S12 * Y - S13 * Z;
    const m3d::mat3_sp u = rb::tls_u(t, l, s, m3d::vec3_sp{X, Y, Z});
    EXPECT_NEAR(u(1, 1), u11, 1e-6);
    EXPECT_NEAR(u(2, 2), u22, 1e-6);
    EXPECT_NEAR(u(3, 3), u33, 1e-6);
    EXPECT_NEAR(u(1, 2), u12, 1e-6);
    EXPECT_NEAR(u(1, 3), u13, 1e-6);
    EXPECT_NEAR(u(2, 3), u23, 1e-6);
    EXPECT_NEAR(u(2, 1), u12, 1e-6);
    EXPECT_NEAR(u(3, 2), u23, 1e-6);
    // At the libration centre U = T.
    const m3d::mat3_sp u0 = rb::tls_u(t, l, s, m3d::vec3_sp{0, 0, 0});
    EXPECT_FLOAT_EQ(u0(1, 2), T12);
    EXPECT_FLOAT_EQ(u0(3, 3), T33);
}

// beta = 2 pi^2 F U F^T on a monoclinic cell, F the fractionalisation
// matrix: against cctbx's adptbx (the transposed product differs there).
TEST_F(RigidBody, BetaFromUOnAMonoclinicCell) {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/rigid_body/adp_monoclinic_cctbx.txt");
    ASSERT_TRUE(in.good());
    m3d::mat3_sp f{};
    int row = 0, cases = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "frac") {
            ++row;
            for (int c = 1; c <= 3; ++c) s >> f(row, c);
        } else if (tag == "u") {
            float v[6], b[6];
            for (float& x : v) s >> x;
            for (float& x : b) s >> x;
            const m3d::mat3_sp u{{v[0], v[3], v[4]}, {v[3], v[1], v[5]}, {v[4], v[5], v[2]}};
            const auto beta = rb::beta_from_u(u, f);
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(beta(k + 1), b[k], 1e-6 * std::fabs(b[k]) + 1e-9) << k;
            ++cases;
        }
    }
    EXPECT_EQ(cases, 3);
}

// Every group derivative against central differences: origin, angles,
// internal coordinates of codes 0, 1, 2, Biso and occupancy, the 21 TLS
// parameters of a TLS group (centre of mass asked for), and a satellite
// group on two reference atoms of it; the Friedel mean and |F(h)|^2.
TEST_F(RigidBody, GroupDerivativesAgreeWithCentralDifferences) {
    monoclinic_phase({"C1", "C2", "C3", "C4", "O1", "O2", "O"});
    set(1, {{6, 5.01f}, {7, 0.7f}, {8, -0.4f}, {15, 0.3f}, {12, 0.21f}, {13, 0.33f}, {14, 0.12f}, {9, 0.3f}, {10, 0.4f},
            {11, 0.2f}});
    set(2, {{9, 1.4f}, {10, 1.2f}, {11, 0.5f}});
    set(3, {{9, 0.8f}, {10, -1.1f}, {11, 0.6f}});
    qp::imagr(3) = 1;
    set(4, {{9, 1.3f}, {10, 2.0f}, {11, -0.7f}});
    qp::imagr(4) = 2;
    // The satellite: origin on C2, axis from C3 to C2 (P16 = 2.03).
    set(5, {{6, 2.01f}, {15, 0.25f}, {16, 2.03f}, {9, 0.2f}, {10, 0.3f}, {11, 0.1f}});
    set(6, {{9, 1.25f}, {10, 1.9f}, {11, 0.8f}});
    set(7, {{1, 0.61f}, {2, 0.12f}, {3, 0.77f}});
    const float tls[21] = {0.011f, 0.014f, 0.009f, 0.002f, -0.001f, 0.003f, 0.004f, 0.006f, 0.003f, -0.001f, 0.002f,
                           0.0015f, 0.001f, 0.0f, 0.002f, 0.0005f, -0.0007f, 0.0009f, 0.0011f, -0.0004f, 0.0006f};
    for (int k = 0; k < 21; ++k) qp::par(1, 110 + k, 1) = tls[k];
    struct ref {
        bool atom;
        int g, s;
    };
    std::vector<ref> refs;
    int num = 0;
    auto atom = [&](int g, int s, float code = 1.0f) {
        qp::lp(g, s) = ++num;
        qp::a(g, s) = code;
        refs.push_back({true, g, s});
    };
    // A multiplier other than 1 scales the derivative (the value moves by
    // the multiplier times the shift).
    for (int s : {12, 13, 14, 7, 8}) atom(1, s, s == 13 ? 0.5f : 1.0f);
    atom(1, 15, -1.0f);
    for (int g : {1, 2, 3, 4, 5, 6})
        for (int s : {9, 10, 11}) atom(g, s);
    atom(5, 15);
    for (int g : {2, 6}) {
        atom(g, 4);
        atom(g, 5);
    }
    atom(7, 1);
    for (int k = 0; k < 21; ++k) {
        if (k == 13) continue; // S22 follows from S11 and S33: no parameter of its own
        qp::lpar(1, 110 + k, 1) = ++num;
        qp::apar(1, 110 + k, 1) = k == 3 ? -2.0f : 1.0f;
        refs.push_back({false, 1, 110 + k});
    }
    qp::maxs = num;
    for (bool exact : {false, true}) {
        qi::cry_pat(1) = exact;
        for (const auto& h : {m3d::vec3_sp{1, 2, -1}, m3d::vec3_sp{2, 1, 3}, m3d::vec3_sp{-3, 2, 1}}) {
            SCOPED_TRACE(std::to_string(h(1)) + " " + std::to_string(h(2)) + " " + std::to_string(h(3)));
            for (int k = 1; k <= num; ++k) qp::deriv(k) = 0.0f;
            strmod(h);
            std::vector<float> d(static_cast<std::size_t>(num) + 1);
            for (int k = 1; k <= num; ++k) d[static_cast<std::size_t>(k)] = qp::deriv(k);
            qp::maxs = 0;
            double scale = 0.0;
            std::vector<double> fd(static_cast<std::size_t>(num) + 1);
            for (const ref& r : refs) {
                float& v = r.atom ? qp::xl(r.g, r.s) : qp::par(1, r.s, 1);
                const float v0 = v;
                const float step = r.atom ? (r.s == 4 ? 2e-2f : 2e-3f) : 4e-4f;
                auto central = [&](float e) {
                    v = v0 + e;
                    const double fp = strmod(h);
                    v = v0 - e;
                    const double fm = strmod(h);
                    v = v0;
                    return (fp - fm) / (2.0 * e);
                };
                const double code = r.atom ? qp::a(r.g, r.s) : qp::apar(1, r.s, 1);
                const int n = r.atom ? qp::lp(r.g, r.s) : qp::lpar(1, r.s, 1);
                fd[static_cast<std::size_t>(n)] = (4.0 * central(0.5f * step) - central(step)) / 3.0 * code;
                scale = std::max(scale, std::fabs(fd[static_cast<std::size_t>(n)]));
            }
            strmod(h);
            qp::maxs = num;
            for (int k = 1; k <= num; ++k)
                EXPECT_NEAR(d[static_cast<std::size_t>(k)], fd[static_cast<std::size_t>(k)], 3e-3 * scale + 1e-2)
                    << "parameter " << k << (exact ? " exact" : " Friedel mean");
        }
    }
}

// A free atom with P7 = 1 and Uij: the first set-up turns them into
// 2 pi^2 cmat U cmat^T and sets P7 to 0; the next leaves them; with all six
// values zero nothing is converted whatever P7 holds.
TEST_F(RigidBody, UijOfFreeAtomsConvertedOnce) {
    monoclinic_phase({"C", "O"});
    const float u[6] = {0.010f, 0.020f, 0.030f, 0.002f, -0.003f, 0.001f};
    for (int k = 0; k < 6; ++k) qp::xl(1, 13 + k) = u[k];
    qp::xl(1, 7) = 1.0f;
    qp::xl(2, 7) = 1.0f;
    qp::n_t(1) = 2;
    strmod(m3d::vec3_sp{1, 1, 1});
    m3d::mat3_sp c, um{{u[0], u[3], u[4]}, {u[3], u[1], u[5]}, {u[4], u[5], u[2]}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) c(i, j) = qp::cmat(i, j, 1);
    const auto b = rb::beta_from_u(um, c);
    for (int k = 1; k <= 6; ++k) EXPECT_FLOAT_EQ(qp::xl(1, 12 + k), b(k));
    EXPECT_EQ(qp::xl(1, 7), 0.0f);
    EXPECT_EQ(qp::xl(2, 7), 1.0f);
    strmod(m3d::vec3_sp{1, 1, 1});
    for (int k = 1; k <= 6; ++k) EXPECT_FLOAT_EQ(qp::xl(1, 12 + k), b(k));
}

// One atom from (1.5, 110, t) and back: the triple returns, -180 as 180.
TEST(RigidBodyZmatrix, SingleAtomRoundTrip) {
    const m3d::vec3_sp xj{0.3f, -0.2f, 0.1f}, xk{1.6f, 0.1f, -0.3f}, xl{2.1f, 1.4f, 0.2f};
    for (float t : {10.0f, 90.0f, -42.5f, -180.0f, 0.0f}) {
        m3d::vec3_sp xi, z;
        rb::get_cartesian_from_z(m3d::vec3_sp{1.5f, 110.0f, t}, xi, xj, xk, xl);
        rb::get_z_from_cartesian(z, xi, xj, xk, xl);
        EXPECT_NEAR(z(1), 1.5f, 2e-5);
        EXPECT_NEAR(z(2), 110.0f, 2e-3);
        EXPECT_NEAR(z(3), t == -180.0f ? 180.0f : t, 2e-3) << t;
    }
}

// One atom from its triple and its references (get_cartesian_from_z) by the
// refinement's own arithmetic, the third component sqrt(1 - c^2 - s^2 cos^2 t),
// bit for bit: planar torsions (0, 180, -180) and general ones.  The molecule
// library's s^2 - s^2 cos^2 t, which the conversion of a whole Z-matrix uses,
// moves the last three cases by some bits (0.00004 A at a torsion of 0.05
// degrees).
TEST(RigidBodyZmatrix, PositionsKeepTheirArithmetic) {
    const m3d::vec3_sp xj{0.3f, -0.2f, 0.1f}, xk{1.6f, 0.1f, -0.3f}, xl{2.1f, 1.4f, 0.2f};
    struct row {
        m3d::vec3_sp z, xi;
    };
    const row rows[] = {
        {{1.39f, 120.0f, 0.0f}, {-0x1.9e679ep-2f, 0x1.629abep-1f, 0x1.cc6a4ap-1f}},
        {{1.39f, 120.0f, 180.0f}, {-0x1.2baea2p-2f, -0x1.64588p+0f, -0x1.3343e4p-2f}},
        {{1.09f, 120.0f, -180.0f}, {-0x1.51669cp-3f, -0x1.227ca8p+0f, -0x1.b5b24cp-3f}},
        {{1.5f, 109.47f, 60.0f}, {0x1.e4269ap-3f, -0x1.fcf39cp-3f, 0x1.990dbep+0f}},
        {{1.2f, 115.0f, -120.0f}, {-0x1.eee3a8p-2f, -0x1.6b40d4p-2f, -0x1.97771ap-1f}},
        {{1.4f, 179.0f, 0.5f}, {-0x1.01ee88p+0f, -0x1.ebf814p-2f, 0x1.0757aep-1f}},
        {{1.39f, 120.0f, 0.05f}, {-0x1.9e0e0cp-2f, 0x1.6261e2p-1f, 0x1.ccd13p-1f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.z(1)) + " " + std::to_string(r.z(2)) + " " + std::to_string(r.z(3)));
        m3d::vec3_sp xi;
        ASSERT_TRUE(rb::get_cartesian_from_z(r.z, xi, xj, xk, xl));
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(xi(k), r.xi(k)) << k;
    }
}

// A Z-matrix of planar torsions (0 and 180) at tetrahedral and other angles
// keeps its atoms in the xy plane of its frame exactly: the conversion of a
// whole molecule forms s^2 - s^2 cos^2 t, 0 for such a torsion, where the
// single-atom form 1 - c^2 - s^2 cos^2 t leaves the rounding of c, some
// 3.7E-4 A out of the plane at 109.47 degrees.
TEST(RigidBodyZmatrix, PlanarTorsionsStayInTheirPlane) {
    rb::simple_molecule m;
    rb::init_molecule(m, 6);
    const float z[6][3] = {{0, 0, 0},           {1.4f, 0, 0},          {1.5f, 115.0f, 0},
                           {1.5f, 109.47f, 180.0f}, {1.1f, 117.5f, 0.0f}, {1.3f, 108.0f, -180.0f}};
    const int c[6][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {4, 3, 2}, {5, 4, 3}};
    for (int j = 1; j <= 6; ++j)
        for (int k = 1; k <= 3; ++k) {
            m.coords(k, j) = z[j - 1][k - 1];
            m.conn(k, j) = c[j - 1][k - 1];
        }
    rb::err_molec = false;
    ASSERT_EQ(rb::zmatrix_to_cartesian(m), 0);
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(m.coords(3, j), 0.0f) << j;
}

// A Z-matrix of four atoms to Cartesian coordinates in its frame.
TEST(RigidBodyZmatrix, MoleculeToCartesian) {
    rb::simple_molecule m;
    rb::init_molecule(m, 4);
    const float z[4][3] = {{0, 0, 0}, {1.2f, 0, 0}, {1.4f, 115.0f, 0}, {1.1f, 105.0f, 60.0f}};
    const int c[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}};
    for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 3; ++k) {
            m.coords(k, j) = z[j - 1][k - 1];
            m.conn(k, j) = c[j - 1][k - 1];
        }
    rb::zmatrix_to_cartesian(m);
    EXPECT_EQ(m.coordinate_type.trimmed(), "C");
    // Atom 3 referred to atom 2: x = d2 + d cos(180 - a).
    EXPECT_NEAR(m.coords(1, 3), 1.2f + 1.4f * std::cos((180.0 - 115.0) * deg), 1e-5);
    EXPECT_GT(m.coords(2, 3), 0.0f);
    EXPECT_FLOAT_EQ(m.coords(3, 3), 0.0f);
    m3d::vec3_sp back;
    auto at = [&](int j) { return m3d::vec3_sp{m.coords(1, j), m.coords(2, j), m.coords(3, j)}; };
    rb::get_z_from_cartesian(back, at(4), at(3), at(2), at(1));
    EXPECT_NEAR(back(1), 1.1f, 1e-5);
    EXPECT_NEAR(back(2), 105.0f, 1e-3);
    EXPECT_NEAR(back(3), 60.0f, 1e-3);
    rb::simple_molecule two;
    rb::init_molecule(two, 2);
    rb::err_molec = false;
    rb::zmatrix_to_cartesian(two);
    EXPECT_TRUE(rb::err_molec);
    rb::err_molec = false;
}

// A Z-matrix whose fourth atom cannot be placed: a reference to itself, to
// a later or a missing atom, a negative one, references that are not three
// atoms, a distance of 0, or references on one line (atom 3 at 180 degrees)
// that leave its torsion without a plane.  Each is refused with the atom's
// number and label and the reason (before, such an atom took its Z-matrix
// triple, or a reference's unplaced triple, as Cartesian coordinates, or
// sat on its reference atom).  An atom on the line of collinear references
// (bond angle 180) and one with a zero reference (its triple kept as
// Cartesian values) are placed.
TEST(RigidBodyZmatrix, AtomsThatCannotBePlacedAreRefused) {
    struct row {
        std::string name;
        std::array<int, 3> refs;
        float d, angle3, angle4;
        int bad;
        std::string why;
    };
    const row rows[] = {
        {"self", {4, 2, 1}, 1.5f, 110.0f, 110.0f, 4, "its reference N1 = 4 is no earlier atom of the molecule"},
        {"later", {3, 2, 9}, 1.5f, 110.0f, 110.0f, 4, "its reference N3 = 9 is no earlier atom of the molecule"},
        {"negative", {3, -2, 1}, 1.5f, 110.0f, 110.0f, 4, "its reference N2 = -2 is no earlier atom of the molecule"},
        {"repeated", {3, 3, 1}, 1.5f, 110.0f, 110.0f, 4, "its references 3 3 1 are not three different atoms"},
        {"zero distance", {3, 2, 1}, 0.0f, 110.0f, 110.0f, 4, "its distance to its reference atom is 0"},
        {"collinear", {3, 2, 1}, 1.5f, 180.0f, 110.0f, 4,
         "its references 3 2 1 lie on one line (or two on one site): no plane for its torsion"},
        {"on the line", {3, 2, 1}, 1.5f, 180.0f, 180.0f, 0, ""},
        {"zero reference", {3, 0, 1}, 1.5f, 110.0f, 110.0f, 0, ""},
        {"placed", {3, 2, 1}, 1.5f, 110.0f, 110.0f, 0, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        rb::simple_molecule m;
        rb::init_molecule(m, 4);
        const float z[4][3] = {{0, 0, 0}, {1.2f, 0, 0}, {1.4f, r.angle3, 0}, {r.d, r.angle4, 60.0f}};
        const int c[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {r.refs[0], r.refs[1], r.refs[2]}};
        for (int j = 1; j <= 4; ++j) {
            m.labels(j) = "C" + std::to_string(j);
            for (int k = 1; k <= 3; ++k) {
                m.coords(k, j) = z[j - 1][k - 1];
                m.conn(k, j) = c[j - 1][k - 1];
            }
        }
        rb::err_molec = false;
        EXPECT_EQ(rb::zmatrix_to_cartesian(m), r.bad);
        EXPECT_EQ(rb::err_molec, r.bad != 0);
        if (r.bad != 0) {
            EXPECT_EQ(rb::err_mess_molec.trimmed(), "Error in Zmatrix_to_Cartesian: atom C4: " + r.why);
            continue;
        }
        EXPECT_EQ(m.coordinate_type.trimmed(), "C");
        auto at = [&](int j) { return m3d::vec3_sp{m.coords(1, j), m.coords(2, j), m.coords(3, j)}; };
        if (r.name == "zero reference") {
            EXPECT_FLOAT_EQ(m.coords(1, 4), 1.5f);
            EXPECT_FLOAT_EQ(m.coords(2, 4), 110.0f);
            continue;
        }
        // The atom at its distance from atom 3 (and, on the line, beyond it).
        const m3d::vec3_sp d43{at(4)(1) - at(3)(1), at(4)(2) - at(3)(2), at(4)(3) - at(3)(3)};
        EXPECT_NEAR(std::sqrt(m3d::dot_product(d43, d43)), 1.5f, 1e-5);
        if (r.name == "on the line") EXPECT_NEAR(at(4)(1), 1.2f + 1.4f + 1.5f, 1e-5);
    }
    rb::err_molec = false;
}

// A Z-matrix group of the control file with an atom that refers to itself
// stops the run at the set-up of the group, naming the atom.
TEST_F(RigidBody, ZmatrixAtomReferringToItselfStopsTheRun) {
    monoclinic_phase({"C1", "C2", "C3", "C4"});
    set(1, {{6, 4.0f}, {7, 0.4f}, {8, 1.1f}, {15, -0.2f}, {12, 0.3f}, {13, 0.1f}, {14, 0.6f}});
    set(2, {{6, 1}, {9, 1.2f}});
    set(3, {{6, 2}, {7, 1}, {9, 1.4f}, {10, static_cast<float>(115 * deg)}});
    set(4, {{6, 4}, {7, 2}, {8, 1}, {9, 1.1f}, {10, static_cast<float>(105 * deg)}, {11, static_cast<float>(60 * deg)}});
    EXPECT_EXIT(strmod(m3d::vec3_sp{1, 0, 0}), testing::ExitedWithCode(1),
                "The Z-matrix group of atom C1 cannot place its atom C4: its reference N1 = 4 is no earlier atom");
    // With the line of the atom noted by the reader, that line is named.
    const std::string name = qi::filenam.trimmed();
    qi::filenam = "zz";
    qi::atom_line(4) = 15;
    EXPECT_EXIT(strmod(m3d::vec3_sp{1, 0, 0}), testing::ExitedWithCode(1), "zz.pcr, line 15: atom C4 of phase 1");
    qi::atom_line(4) = 0;
    qi::filenam = name;
}

// A Z-matrix group placed by its origin and angles gives the F^2 of its
// atoms free at the positions of the Cartesian molecule, E c placed by the
// cell; a later set-up with more atoms in the group is sized anew.
TEST_F(RigidBody, ZmatrixGroupEqualsItsAtomsFree) {
    monoclinic_phase({"C1", "C2", "C3", "C4"});
    set(1, {{6, 4.0f}, {7, 0.4f}, {8, 1.1f}, {15, -0.2f}, {12, 0.3f}, {13, 0.1f}, {14, 0.6f}});
    set(2, {{6, 1}, {9, 1.2f}});
    set(3, {{6, 2}, {7, 1}, {9, 1.4f}, {10, static_cast<float>(115 * deg)}});
    set(4, {{6, 3}, {7, 2}, {8, 1}, {9, 1.1f}, {10, static_cast<float>(105 * deg)}, {11, static_cast<float>(60 * deg)}});
    std::vector<float> group;
    for (const auto& h : reflections) group.push_back(strmod(h));
    // Independently: the Cartesian molecule of the Z-matrix, turned and placed.
    rb::simple_molecule m;
    rb::init_molecule(m, 4);
    const float z[4][3] = {{0, 0, 0}, {1.2f, 0, 0}, {1.4f, 115.0f, 0}, {1.1f, 105.0f, 60.0f}};
    const int c[4][3] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}};
    for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 3; ++k) {
            m.coords(k, j) = z[j - 1][k - 1];
            m.conn(k, j) = c[j - 1][k - 1];
        }
    rb::zmatrix_to_cartesian(m);
    const double th = 0.4, ph = 1.1, ch = -0.2;
    for (int j = 1; j <= 4; ++j) {
        double v[3] = {m.coords(1, j), m.coords(2, j), m.coords(3, j)};
        // Rz(chi), Ry(theta), Rz(phi) in turn.
        auto turn_z = [&](double a) {
            const double x = std::cos(a) * v[0] - std::sin(a) * v[1], y = std::sin(a) * v[0] + std::cos(a) * v[1];
            v[0] = x;
            v[1] = y;
        };
        turn_z(ch);
        const double x = std::cos(th) * v[0] + std::sin(th) * v[2], zz = -std::sin(th) * v[0] + std::cos(th) * v[2];
        v[0] = x;
        v[2] = zz;
        turn_z(ph);
        const double o[3] = {0.3, 0.1, 0.6};
        for (int i = 1; i <= 3; ++i) {
            double s = o[i - 1];
            for (int k = 1; k <= 3; ++k) s += qp::cellp(1).Orth_Cr_cel(i, k) * v[k - 1];
            EXPECT_NEAR(qp::xl(j, i), s, 2e-6) << j;
            qp::xl(j, i) = static_cast<float>(s);
        }
    }
    for (int g = 1; g <= 4; ++g) {
        qp::atext(g) = "C";
        for (int k = 6; k <= 18; ++k) qp::xl(g, k) = 0.0f;
    }
    for (std::size_t k = 0; k < reflections.size(); ++k) EXPECT_NEAR(group[k], stfac(reflections[k]), 1e-4 * group[k] + 1e-3);
}

// A group of an unknown option (P6 = 7, reached only when P6 itself is
// refined): the full set-up stops the run; the reduced set-up of the
// structure factor without derivatives stops on no option, builds the
// group's matrices and leaves its atoms where they are.
TEST_F(RigidBody, UnknownOptionStopsOnlyTheFullSetUp) {
    monoclinic_phase({"C1", "C2"});
    set(1, {{6, 7.0f}, {7, 0.4f}, {8, 1.1f}, {12, 0.3f}, {13, 0.1f}, {14, 0.6f}});
    set(2, {{1, 0.11f}, {2, 0.22f}, {3, 0.33f}, {9, 1.2f}, {10, 1.0f}, {11, 0.5f}});
    EXPECT_EXIT(rb::first(1, 1, qp::natom(1), 0), testing::ExitedWithCode(1), "");
    rb::first_nd(1, qp::natom(1), 0);
    EXPECT_FLOAT_EQ(qp::xl(2, 1), 0.11f);
    EXPECT_FLOAT_EQ(qp::xl(2, 2), 0.22f);
    EXPECT_FLOAT_EQ(qp::xl(2, 3), 0.33f);
    EXPECT_EQ(rb::ngmax(1), 1);
}

// A Z-matrix group of two atoms stops the run at its set-up.
TEST_F(RigidBody, ZmatrixOfTwoAtomsRefused) {
    monoclinic_phase({"C1", "C2"});
    set(1, {{6, 4.0f}});
    set(2, {{6, 1}, {9, 1.2f}});
    // The refusal names the control-file line of the group's first atom.
    const std::string name = qi::filenam.trimmed();
    qi::filenam = "zz";
    qi::atom_line(1) = 12;
    EXPECT_EXIT(strmod(m3d::vec3_sp{1, 0, 0}), testing::ExitedWithCode(1),
                "zz.pcr, line 12: atom C1 of phase 1");
    qi::atom_line(1) = 0;
    qi::filenam = name;
}

// The derivatives of a Z-matrix group by its origin, its angles and the
// internal coordinates (distance, bond angle, torsion) of its atoms, which
// move every atom built on them; an atom without references keeps its
// triple as Cartesian values.  Against central differences of F^2.
TEST_F(RigidBody, ZmatrixDerivativesAgreeWithCentralDifferences) {
    monoclinic_phase({"C1", "C2", "C3", "C4", "C5", "C6", "C7"});
    set(1, {{6, 4.0f}, {7, 0.4f}, {8, 1.1f}, {15, -0.2f}, {12, 0.3f}, {13, 0.1f}, {14, 0.6f}});
    set(2, {{6, 1}, {9, 1.2f}});
    set(3, {{6, 2}, {7, 1}, {9, 1.4f}, {10, static_cast<float>(115 * deg)}});
    set(4, {{6, 3}, {7, 2}, {8, 1}, {9, 1.1f}, {10, static_cast<float>(105 * deg)}, {11, static_cast<float>(60 * deg)}});
    set(5, {{6, 4}, {7, 3}, {8, 2}, {9, 1.3f}, {10, static_cast<float>(112 * deg)}, {11, static_cast<float>(-70 * deg)}});
    set(6, {{6, 3}, {7, 4}, {8, 5}, {9, 1.25f}, {10, static_cast<float>(100 * deg)}, {11, static_cast<float>(150 * deg)}});
    set(7, {{6, 0}, {7, 0}, {8, 0}, {9, 0.8f}, {10, 0.02f}, {11, -0.015f}});
    struct ref {
        int g, s;
    };
    std::vector<ref> refs;
    int num = 0;
    for (int s : {12, 13, 14, 7, 8, 15}) refs.push_back({1, s});
    refs.push_back({2, 9});
    refs.push_back({3, 9});
    refs.push_back({3, 10});
    for (int g : {4, 5, 6, 7})
        for (int s : {9, 10, 11}) refs.push_back({g, s});
    for (const ref& r : refs) {
        qp::lp(r.g, r.s) = ++num;
        qp::a(r.g, r.s) = r.g == 5 && r.s == 10 ? -1.0f : r.g == 2 && r.s == 9 ? 0.5f : 1.0f;
    }
    qp::maxs = num;
    for (bool exact : {false, true}) {
        qi::cry_pat(1) = exact;
        for (const auto& h : {m3d::vec3_sp{1, 2, -1}, m3d::vec3_sp{2, 1, 3}, m3d::vec3_sp{-3, 2, 1}}) {
            SCOPED_TRACE(std::to_string(h(1)) + " " + std::to_string(h(2)) + " " + std::to_string(h(3)));
            for (int k = 1; k <= num; ++k) qp::deriv(k) = 0.0f;
            strmod(h);
            std::vector<double> d(static_cast<std::size_t>(num) + 1), fd(d.size());
            for (int k = 1; k <= num; ++k) d[static_cast<std::size_t>(k)] = qp::deriv(k);
            qp::maxs = 0;
            double scale = 0.0;
            for (const ref& r : refs) {
                float& v = qp::xl(r.g, r.s);
                const float v0 = v;
                auto central = [&](float e) {
                    v = v0 + e;
                    const double fp = strmod(h);
                    v = v0 - e;
                    const double fm = strmod(h);
                    v = v0;
                    return (fp - fm) / (2.0 * e);
                };
                const std::size_t n = static_cast<std::size_t>(qp::lp(r.g, r.s));
                fd[n] = (4.0 * central(1e-3f) - central(2e-3f)) / 3.0 * qp::a(r.g, r.s);
                scale = std::max(scale, std::fabs(fd[n]));
            }
            strmod(h);
            qp::maxs = num;
            for (int k = 1; k <= num; ++k)
                EXPECT_NEAR(d[static_cast<std::size_t>(k)], fd[static_cast<std::size_t>(k)],
                            2e-3 * std::fabs(fd[static_cast<std::size_t>(k)]) + 2e-4 * scale + 1e-3)
                    << "parameter " << k << (exact ? " exact" : " Friedel mean");
        }
    }
}

// The listing of a satellite group (P6 < 0) checks each of its atoms against
// its reference atoms: an atom on its first reference atom gets the
// zero-distance line and the short line with D = 0; an atom at 1.3 A and 40
// degrees from the axis (which points from the second reference atom to
// the first) lies at 1.3 A from the first, at 140 degrees from the second.
TEST_F(RigidBody, SatelliteListingChecksDistancesAndAngle) {
    monoclinic_phase({"C1", "C2", "C3", "O1", "O2"});
    for (int g = 1; g <= 5; ++g) qp::imagr(g) = 0; // spherical internal coordinates
    set(1, {{6, 1.0f}, {7, 0.7f}, {8, -0.4f}, {15, 0.3f}, {12, 0.21f}, {13, 0.33f}, {14, 0.12f}, {9, 0.3f}, {10, 0.4f},
            {11, 0.2f}});
    set(2, {{9, 1.4f}, {10, 1.2f}, {11, 0.5f}});
    set(3, {{9, 0.8f}, {10, 2.0f}, {11, 0.6f}});
    set(4, {{6, -2.01f}, {15, 0.25f}, {16, 2.03f}, {9, 0.0f}, {10, 0.3f}, {11, 0.1f}});
    set(5, {{9, 1.3f}, {10, static_cast<float>(40 * deg)}, {11, 0.5f}});
    const krsl_test::scoped_folder scratch;
    const std::string file = scratch.path("rb_satellite.txt");
    ASSERT_EQ(ktr::open_unit(7, file, "replace"), 0);
    strmod(m3d::vec3_sp{1, 0, 0});
    ktr::close_unit(7);
    std::ifstream in(file);
    std::string line, all;
    bool zero = false, short_line = false, angle = false;
    while (std::getline(in, line)) {
        all += line + "\n";
        zero = zero || line == " **** The distance (O1)-(C2) is zero ****";
        short_line = short_line || (line.rfind("  1", 0) == 0 &&
                                    line.find(" D( 1- 2) : 0.000                      RZ: 0.100") != std::string::npos);
        angle = angle || (line.rfind("  2", 0) == 0 &&
                          line.find(" D( 2- 2) : 1.300 ( 2- 2- 3) : 140.000 RZ: 0.500") != std::string::npos);
    }
    EXPECT_TRUE(zero) << all;
    EXPECT_TRUE(short_line) << all;
    EXPECT_TRUE(angle) << all;
}

// A satellite whose second reference atom is no atom of the phase, or is
// its first reference atom, took its axis from an atom of nothing (or from
// a zero vector) and the run went on; it now stops, naming the atom.  So
// does a group atom whose label species is not its group's.  The same
// satellite with a second reference atom of the phase is set up.
TEST_F(RigidBody, SatelliteReferencesAndGroupLabelsAreChecked) {
    struct row {
        std::vector<std::string> labels;
        float p16;
        std::string message;
    };
    const row rows[] = {
        {{"C1", "C2", "C3", "O1", "O2"}, 2.09f,
         "Satellite group with a wrong second reference atom: P16 names atom 9, not an atom of this phase .1 to 5. other "
         "than the first reference atom"},
        {{"C1", "C2", "C3", "O1", "O2"}, 2.02f,
         "Satellite group with a wrong second reference atom: P16 names atom 2, not an atom of this phase"},
        {{"C1", "C2", "N3", "O1", "O2"}, 2.03f, "Atoms in a group must have the same label: N3 in the group of C1"},
        {{"C1", "C2", "C3", "O1", "O2"}, 2.03f, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        monoclinic_phase(r.labels);
        for (int g = 1; g <= 5; ++g) qp::imagr(g) = 0;
        set(1, {{6, 1.0f}, {7, 0.7f}, {8, -0.4f}, {15, 0.3f}, {12, 0.21f}, {13, 0.33f}, {14, 0.12f}, {9, 0.3f},
                {10, 0.4f}, {11, 0.2f}});
        set(2, {{9, 1.4f}, {10, 1.2f}, {11, 0.5f}});
        set(3, {{9, 0.8f}, {10, 2.0f}, {11, 0.6f}});
        set(4, {{6, 2.01f}, {15, 0.25f}, {16, r.p16}, {9, 0.0f}, {10, 0.3f}, {11, 0.1f}});
        set(5, {{9, 1.3f}, {10, static_cast<float>(40 * deg)}, {11, 0.5f}});
        if (!r.message.empty()) {
            EXPECT_EXIT(strmod(m3d::vec3_sp{1, 0, 0}), testing::ExitedWithCode(1), r.message);
            continue;
        }
        strmod(m3d::vec3_sp{1, 0, 0});
        // The origin of the satellite is its first reference atom C2.
        for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(qp::xl(4, 11 + k), qp::xl(2, k));
    }
}

// Connectivity from distances: a chain, a centre with three neighbours,
// no bond at all, two atoms labelled "H" (never bonded) and "H1", "H2".
TEST(RigidBodyZmatrix, ConnectivityFromDistances) {
    auto molecule = [](const std::vector<m3d::vec3_sp>& x, const std::vector<std::string>& labels) {
        rb::simple_molecule m;
        rb::init_molecule(m, static_cast<int>(x.size()));
        for (int j = 1; j <= m.natoms; ++j) {
            for (int k = 1; k <= 3; ++k) m.coords(k, j) = x[static_cast<std::size_t>(j - 1)](k);
            m.labels(j) = labels.empty() ? "C" + std::to_string(j) : labels[static_cast<std::size_t>(j - 1)];
        }
        return m;
    };
    auto conn = [](const rb::simple_molecule& m) {
        std::vector<int> v;
        for (int j = 1; j <= m.natoms; ++j)
            for (int k = 1; k <= 3; ++k) v.push_back(m.conn(k, j));
        return v;
    };
    rb::err_molec = false;
    rb::simple_molecule chain = molecule({{0, 0, 0}, {1.5f, 0, 0}, {2.0f, 1.4f, 0}, {3.4f, 1.6f, 0.5f}}, {});
    rb::create_connectivity_cartesian(chain, 0.6f, 1.6f);
    EXPECT_EQ(conn(chain), (std::vector<int>{0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 2, 1}));
    rb::simple_molecule star = molecule({{0, 0, 0}, {1.5f, 0, 0}, {-0.5f, 1.4f, 0}, {-0.5f, -0.7f, 1.2f}}, {});
    rb::create_connectivity_cartesian(star, 0.6f, 1.6f);
    EXPECT_EQ(conn(star), (std::vector<int>{0, 0, 0, 1, 0, 0, 1, 2, 0, 1, 2, 3}));
    rb::simple_molecule apart = molecule({{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}}, {});
    rb::create_connectivity_cartesian(apart);
    EXPECT_EQ(conn(apart), (std::vector<int>{0, 0, 0, 1, 0, 0, 1, 2, 0, 1, 2, 3}));
    EXPECT_FALSE(rb::err_molec);
    rb::simple_molecule hh = molecule({{0, 0, 0}, {5, 0, 0}, {6, 0, 0}}, {"O", "H", "H"});
    rb::create_connectivity_cartesian(hh);
    EXPECT_EQ(hh.conn(1, 3), 1); // not bonded to atom 2: the nearest bonded earlier atom is none
    rb::simple_molecule h12 = molecule({{0, 0, 0}, {5, 0, 0}, {6, 0, 0}}, {"O", "H1", "H2"});
    rb::create_connectivity_cartesian(h12);
    EXPECT_EQ(h12.conn(1, 3), 2);
}

// A placed Cartesian molecule to its Z-matrix, back to Cartesian and to
// fractional coordinates: the fractional positions of the direct
// conversion; a given connectivity with a zero reference refused.
TEST(RigidBodyZmatrix, CartesianToZmatrixKeepsTheCrystalPositions) {
    krsl_crystal_metrics::crystal_cell_type cell;
    krsl_crystal_metrics::set_crystal_cell(m3d::vec3_sp{7.1f, 9.3f, 6.4f}, m3d::vec3_sp{90.0f, 104.5f, 90.0f}, cell);
    m3d::mat3_sp o;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) o(i, j) = cell.Orth_Cr_cel(i, j);
    rb::simple_molecule m;
    rb::init_molecule(m, 5);
    const float x[5][3] = {{0.2f, 0.1f, -0.3f}, {1.6f, 0.2f, -0.1f}, {2.1f, 1.5f, 0.2f}, {3.5f, 1.7f, 0.9f},
                           {1.2f, 2.4f, -0.6f}};
    for (int j = 1; j <= 5; ++j) {
        for (int k = 1; k <= 3; ++k) m.coords(k, j) = x[j - 1][k - 1];
        m.labels(j) = "C" + std::to_string(j);
    }
    m.coordinate_type = "C";
    m.centre = {0.3f, 0.2f, 0.1f};
    m.euler_matrix = krsl_geometry_calc::matrix_phithechi(0.4f, 0.9f, -0.3f);
    rb::simple_molecule direct = m;
    rb::cartesian_to_fractional(direct, o);
    rb::err_molec = false;
    rb::cartesian_to_zmatrix(m, o);
    ASSERT_FALSE(rb::err_molec) << rb::err_mess_molec.trimmed();
    EXPECT_EQ(m.coordinate_type.trimmed(), "Z");
    EXPECT_TRUE(m.connectivity_set);
    rb::zmatrix_to_cartesian(m);
    rb::cartesian_to_fractional(m, o);
    for (int j = 1; j <= 5; ++j)
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(m.coords(k, j), direct.coords(k, j), 2e-5) << j;
    rb::simple_molecule bad;
    rb::init_molecule(bad, 5);
    for (int j = 1; j <= 5; ++j)
        for (int k = 1; k <= 3; ++k) bad.coords(k, j) = x[j - 1][k - 1];
    bad.labels(5) = "C5";
    bad.connectivity_set = true;
    bad.conn(1, 4) = 3, bad.conn(2, 4) = 2, bad.conn(3, 4) = 1;
    bad.conn(1, 5) = 4;
    bad.euler_matrix = m3d::mat3_sp{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    rb::err_molec = false;
    rb::cartesian_to_zmatrix(bad, o);
    EXPECT_TRUE(rb::err_molec);
    EXPECT_EQ(rb::err_mess_molec.trimmed(), "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: C5");
    EXPECT_FLOAT_EQ(bad.coords(1, 5), x[4][0]); // left Cartesian
    rb::err_molec = false;
}

// The report of a fractional molecule: its heading and the geometrical
// centre of the atoms other than "ZE", divided by the atoms summed.
TEST(RigidBodyZmatrix, MoleculeReportCentreWithoutDummyAtoms) {
    rb::simple_molecule m;
    rb::init_molecule(m, 3);
    m.name = "RGB_C";
    m.coordinate_type = "F";
    const float x[3][3] = {{0.1f, 0.2f, 0.3f}, {0.3f, 0.4f, 0.5f}, {0.9f, 0.9f, 0.9f}};
    for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= 3; ++k) m.coords(k, j) = x[j - 1][k - 1];
    m.labels(1) = "C1";
    m.labels(2) = "C2";
    m.labels(3) = "X3";
    m.species(1) = "C";
    m.species(2) = "C";
    m.species(3) = "ZE";
    const krsl_test::scoped_folder scratch;
    const std::string file = scratch.path("rb_molecule.txt");
    ASSERT_EQ(ktr::open_unit(71, file, "replace"), 0);
    rb::write_molecule(m, 71);
    ktr::close_unit(71);
    std::ifstream in(file);
    std::string line, all;
    bool heading = false, centre = false;
    while (std::getline(in, line)) {
        all += line + "\n";
        heading = heading || line.find("Atom    Type        X           Y           Z     N1") != std::string::npos;
        centre = centre || line == "  => Geometrical centre of molecule ( RGB_C ):   0.20000   0.30000   0.40000";
    }
    EXPECT_TRUE(heading) << all;
    EXPECT_TRUE(centre) << all;
}

// Labels and masses.
TEST(RigidBodyLabels, InfoAndMass) {
    struct row {
        const char* label;
        const char* species;
        int number;
    };
    for (const row& r : {row{"O", "O", 0}, row{"O1", "O", 1}, row{"O12", "O", 12}, row{"Fe1", "Fe", 1},
                         row{"12", "", 12}}) {
        ktr::fstring<2> sp;
        int n = -1;
        rb::get_info(r.label, sp, n);
        EXPECT_EQ(sp.trimmed(), r.species) << r.label;
        EXPECT_EQ(n, r.number) << r.label;
    }
    ktr::fstring<2> s = "fe";
    float m = 0.0f;
    int err = 5;
    rb::get_atomic_mass(s, m, err);
    EXPECT_EQ(err, 0);
    EXPECT_FLOAT_EQ(m, 55.85f);
    EXPECT_EQ(s.trimmed(), "FE");
    s = "He";
    m = 3.0f;
    rb::get_atomic_mass(s, m, err);
    EXPECT_EQ(err, 1);
    EXPECT_FLOAT_EQ(m, 3.0f);
    s = "D";
    rb::get_atomic_mass(s, m, err);
    EXPECT_FLOAT_EQ(m, 2.0f);
}

} // namespace
