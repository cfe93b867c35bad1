// Tests of the conical-spiral kernel (magmod) and of the real-space helix
// kernel (calmag_helix): the orientation factors of the cone along and
// across its axis, a circular helix, both kernels against the independent
// numpy sums of tests/fixtures/magnetic_sf/helix_cone_numpy.txt (made by
// tools/gen_magnetic_helix_cone_numpy.py), every derivative against central
// differences (also at a moment, amplitude or occupancy of 0), and the
// interaction vector of the helix perpendicular to the scattering vector.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "magnetic/QM_Magnetic_Stf.h"
#include "refinement/magnetic_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qmag = qm_magnetic_stf;
namespace m3d = krsl_math_3d;

constexpr double p = 0.2695420086;

class ConeAndHelix : public magnetic_test {
protected:
    // The phase in a cell, with cellp filled as the run set-up fills it.
    void phase(const std::string& symbol, const m3d::vec3_sp& len, const m3d::vec3_sp& ang, int jbt,
               const std::vector<int>& signs = {}) {
        magnetic_phase(symbol, len, ang, jbt, signs);
        krsl_crystal_metrics::set_crystal_cell(len, ang, qp::cellp(1));
        qp::nvk(1) = 1;
        qp::ibz(1, 1) = 1;
        qp::icet(1) = 1; // acentric unless a test says otherwise
    }
    double s2_of(const m3d::vec3_sp& h) const {
        double q2 = 0.0;
        for (int j = 1; j <= 3; ++j) {
            double q = 0.0;
            for (int i = 1; i <= 3; ++i) q += h(i) * qp::cmat(i, j, 1);
            q2 += q * q;
        }
        return 0.25 * q2;
    }
    // An atom with x, y, z, Biso, occupancy and the moment columns 6 to 10
    // (and 12): a cone atom's moment, cone angle, phase and the axis angles;
    // a helix atom's Mr, Mi, Chi, Phi, Theta and MagPh.
    void atom(float x, float y, float z, float b, float occ, float c6, float c7, float c8, float c9, float c10,
              float c12 = 0.0f) {
        mag_atom at;
        at.x = x;
        at.y = y;
        at.z = z;
        at.b = b;
        at.occ = occ;
        at.re[0] = c6;
        at.re[1] = c7;
        at.re[2] = c8;
        at.im[0] = c9;
        at.im[1] = c10;
        at.magph = c12;
        add_atom(at);
    }
    void cone_atom(float x, float y, float z, float b, float occ, float mom, float psi, float phi, float ax_phi,
                   float ax_theta) {
        atom(x, y, z, b, occ, mom, psi, phi, ax_phi, ax_theta);
    }
    void helix_atom(float x, float y, float z, float b, float occ, float mr, float mi, float chi, float phi,
                    float theta, float magph) {
        atom(x, y, z, b, occ, mr, mi, chi, phi, theta, magph);
    }
    float cone(const m3d::vec3_i& hkl, const m3d::vec3_sp& k, int kr) {
        const m3d::vec3_sp h{hkl(1) + k(1), hkl(2) + k(2), hkl(3) + k(3)};
        float f2 = -1.0f;
        qmag::magmod(1, 1, 1, qp::natom(1), 0, hkl, h, static_cast<float>(s2_of(h)), f2, kr);
        return f2;
    }
    float helix(const m3d::vec3_sp& h, const qmag::magnetic_options& o = {}, std::array<float, 6>* mp = nullptr) {
        float f2 = -1.0f;
        qp::ihkl(1, 1) = 1;
        qmag::calmag_helix(1, 1, 1, nops, qp::natom(1), 0, qp::icet(1), h, static_cast<float>(s2_of(h)), f2, o, mp);
        return f2;
    }
};

// The orientation factor of the cone: sin^2 alpha for the axial part,
// (1 + cos^2 alpha) / 4 for a satellite; 0 and 1 along and across the axis
// of a reflection of number 0, 1/2 and 1/4 for a satellite.  A cone angle
// of 90 degrees leaves no axial part.
TEST_F(ConeAndHelix, ConeOrientationFactorsAlongAndAcrossTheAxis) {
    phase("P 1", {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, 5);
    cone_atom(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 30.0f, 0.0f, 0.0f, 0.0f); // axis along z
    const double axial = std::pow(p * 2.0 * std::cos(M_PI / 6.0), 2);
    const double rotating = std::pow(p * 2.0 * std::sin(M_PI / 6.0), 2);
    EXPECT_NEAR(cone({0, 0, 1}, {0.0f, 0.0f, 0.0f}, 0), 0.0, 1.0e-6 * axial);
    EXPECT_NEAR(cone({1, 0, 0}, {0.0f, 0.0f, 0.0f}, 0), axial, 1.0e-6 * axial);
    EXPECT_NEAR(cone({0, 1, 1}, {0.0f, 0.0f, 0.0f}, 0), 0.5 * axial, 1.0e-6 * axial); // alpha = 45 degrees
    EXPECT_NEAR(cone({0, 0, 1}, {0.0f, 0.0f, 0.3f}, 1), 0.5 * rotating, 1.0e-6 * rotating);
    EXPECT_NEAR(cone({1, 0, 0}, {0.3f, 0.0f, 0.0f}, 1), 0.25 * rotating, 1.0e-6 * rotating);
    qp::xl(1, 7) = 90.0f;
    EXPECT_NEAR(cone({1, 0, 0}, {0.0f, 0.0f, 0.0f}, 0), 0.0, 1.0e-6 * axial);
    EXPECT_NEAR(cone({1, 0, 0}, {0.3f, 0.0f, 0.0f}, 1), 0.25 * std::pow(p * 2.0, 2), 1.0e-6);
    // The axis was taken at the first call: a new axis waits for the flag.
    qp::xl(1, 10) = 90.0f;
    EXPECT_NEAR(cone({1, 0, 0}, {0.3f, 0.0f, 0.0f}, 1), 0.25 * std::pow(p * 2.0, 2), 1.0e-6);
    qp::ifirst(2, 1) = 0;
    EXPECT_NEAR(cone({1, 0, 0}, {0.3f, 0.0f, 0.0f}, 1), 0.5 * std::pow(p * 2.0, 2), 1.0e-6);
}

// A conical phase without atoms scatters nothing and takes no axis from the
// atom that follows it in the list (the first atom of the next phase).
TEST_F(ConeAndHelix, ConeOfAPhaseWithoutAtoms) {
    phase("P 1", {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, 5);
    cone_atom(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 30.0f, 0.0f, 40.0f, 60.0f);
    qp::phi_h(1) = qp::theta_h(1) = 0.0f;
    float f2 = -1.0f;
    const m3d::vec3_sp h{1.0f, 0.0f, 0.0f};
    qmag::magmod(1, 1, 1, 0, 0, {1, 0, 0}, h, static_cast<float>(s2_of(h)), f2, 0);
    EXPECT_EQ(f2, 0.0f);
    EXPECT_EQ(qp::phi_h(1), 0.0f);
    EXPECT_EQ(qp::theta_h(1), 0.0f);
    EXPECT_EQ(qp::ifirst(2, 1), 0);
}

struct fixture_type {
    float cell[3] = {};
    float cone_axis[2] = {}, cone_k[3] = {}, helix_k[3] = {};
    std::vector<std::array<float, 8>> cone_atoms;
    std::vector<std::array<float, 11>> helix_atoms;
    struct cone_refl {
        int h, k, l, kr;
        double i;
    };
    struct helix_refl {
        int h, k, l;
        double i;
    };
    std::vector<cone_refl> cone;
    std::vector<helix_refl> helix;
};

fixture_type read_fixture() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/magnetic_sf/helix_cone_numpy.txt");
    fixture_type f;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "cell") s >> f.cell[0] >> f.cell[1] >> f.cell[2];
        else if (tag == "cone_axis") s >> f.cone_axis[0] >> f.cone_axis[1];
        else if (tag == "cone_k") s >> f.cone_k[0] >> f.cone_k[1] >> f.cone_k[2];
        else if (tag == "helix_k") s >> f.helix_k[0] >> f.helix_k[1] >> f.helix_k[2];
        else if (tag == "cone_atom") {
            std::array<float, 8> a{};
            for (float& v : a) s >> v;
            f.cone_atoms.push_back(a);
        } else if (tag == "helix_atom") {
            std::array<float, 11> a{};
            for (float& v : a) s >> v;
            f.helix_atoms.push_back(a);
        } else if (tag == "cone_refl") {
            fixture_type::cone_refl r{};
            s >> r.h >> r.k >> r.l >> r.kr >> r.i;
            f.cone.push_back(r);
        } else if (tag == "helix_refl") {
            fixture_type::helix_refl r{};
            s >> r.h >> r.k >> r.l >> r.i;
            f.helix.push_back(r);
        }
    }
    return f;
}

TEST_F(ConeAndHelix, ConeAgreesWithTheIndependentSum) {
    const fixture_type f = read_fixture();
    ASSERT_EQ(f.cone.size(), 8u);
    phase("P 1", {f.cell[0], f.cell[1], f.cell[2]}, {90.0f, 90.0f, 90.0f}, -5);
    for (const auto& a : f.cone_atoms)
        cone_atom(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], f.cone_axis[0], f.cone_axis[1]);
    for (const auto& r : f.cone) {
        SCOPED_TRACE(testing::Message() << r.h << " " << r.k << " " << r.l << " k number " << r.kr);
        const m3d::vec3_sp k = r.kr ? m3d::vec3_sp{f.cone_k[0], f.cone_k[1], f.cone_k[2]} : m3d::vec3_sp{0, 0, 0};
        EXPECT_NEAR(cone({r.h, r.k, r.l}, k, r.kr), r.i, 2.0e-5 * r.i + 1.0e-8);
    }
}

TEST_F(ConeAndHelix, HelixAgreesWithTheIndependentSum) {
    const fixture_type f = read_fixture();
    ASSERT_EQ(f.helix.size(), 5u);
    phase("P 1", {f.cell[0], f.cell[1], f.cell[2]}, {90.0f, 90.0f, 90.0f}, 1);
    qp::jhelix(1) = 2;
    for (const auto& a : f.helix_atoms) helix_atom(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
    for (const auto& r : f.helix) {
        SCOPED_TRACE(testing::Message() << r.h << " " << r.k << " " << r.l);
        const m3d::vec3_sp h{r.h + f.helix_k[0], r.k + f.helix_k[1], r.l + f.helix_k[2]};
        EXPECT_NEAR(helix(h), r.i, 2.0e-5 * r.i + 1.0e-8);
    }
}

// Mr = Mi and all angles 0: the Fourier component (Mr / 2)(e_x + i e_y),
// a circular helix in the x-y plane, seen whole along z.
TEST_F(ConeAndHelix, CircularHelixInTheXyPlane) {
    phase("P 1", {4.0f, 4.0f, 6.0f}, {90.0f, 90.0f, 90.0f}, 1);
    qp::jhelix(1) = 2;
    helix_atom(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const float f2 = helix({0.0f, 0.0f, 1.1f});
    EXPECT_NEAR(qp::mhv(1, 1, 1).real(), p, 1.0e-6);
    EXPECT_NEAR(qp::mhv(1, 1, 1).imag(), 0.0, 1.0e-7);
    EXPECT_NEAR(qp::mhv(2, 1, 1).real(), 0.0, 1.0e-7);
    EXPECT_NEAR(qp::mhv(2, 1, 1).imag(), p, 1.0e-6);
    EXPECT_NEAR(std::abs(qp::mhv(3, 1, 1)), 0.0, 1.0e-7);
    EXPECT_NEAR(f2, 2.0 * p * p, 1.0e-6);
    // The factor 1/2 holds also for a vector equivalent to its opposite.
    qp::ibz(1, 1) = 0;
    qp::ifirst(2, 1) = 0;
    EXPECT_NEAR(helix({0.0f, 0.0f, 1.1f}), 2.0 * p * p, 1.0e-6);
}

TEST_F(ConeAndHelix, ConeDerivativesAgreeWithFiniteDifferences) {
    struct row {
        const char* name;
        int kr;
        float occ3, mom2;
    };
    const row rows[] = {{"axial reflection", 0, 0.9f, 2.7f},
                        {"satellite", 1, 0.9f, 2.7f},
                        {"satellite, occupancy and moment 0", 1, 0.0f, 0.0f},
                        {"axial, occupancy and moment 0", 0, 0.0f, 0.0f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        phase("P 1", {5.3f, 6.1f, 7.4f}, {90.0f, 90.0f, 90.0f}, 5);
        j0_species();
        cone_atom(0.11f, 0.23f, 0.37f, 0.4f, 0.95f, 2.2f, 35.0f, 0.12f, 40.0f, 65.0f);
        cone_atom(0.61f, 0.17f, 0.71f, 0.6f, 0.8f, r.mom2, 55.0f, 0.31f, 10.0f, 20.0f);
        cone_atom(0.33f, 0.52f, 0.08f, 0.3f, r.occ3, 1.8f, 70.0f, -0.27f, 0.0f, 0.0f);
        for (int g = 1; g <= 3; ++g) qp::ptr(g, 2, 1) = 1;
        refine_all({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        const m3d::vec3_sp k = r.kr ? m3d::vec3_sp{0.1f, 0.0f, 0.37f} : m3d::vec3_sp{0.0f, 0.0f, 0.0f};
        check_derivatives([&] { return cone({1, 2, 1}, k, r.kr); });
    }
}

TEST_F(ConeAndHelix, HelixDerivativesAgreeWithFiniteDifferences) {
    struct row {
        const char* name;
        int icet;
        bool conj;
        float mr2, occ2;
    };
    const row rows[] = {{"acentric", 1, false, 1.9f, 0.9f},
                        {"centric", 2, false, 1.9f, 0.9f},
                        {"conjugate", 1, true, 1.9f, 0.9f},
                        {"Mr and occupancy 0", 1, false, 0.0f, 0.0f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        phase("P 4/m", {5.1f, 5.1f, 6.3f}, {90.0f, 90.0f, 90.0f}, 1, {1, -1, 1, -1, 1, -1, 1, -1});
        qp::jhelix(1) = 2;
        qp::icet(1) = r.icet;
        if (r.icet == 2) nops = 4;
        j0_species();
        helix_atom(0.13f, 0.27f, 0.31f, 0.5f, 0.95f, 2.1f, 1.4f, 25.0f, 40.0f, 70.0f, 0.11f);
        helix_atom(0.33f, 0.17f, 0.21f, 0.3f, r.occ2, r.mr2, 2.3f, -60.0f, 110.0f, 35.0f, 0.23f);
        for (int g = 1; g <= 2; ++g) {
            qp::ptr(g, 2, 1) = 1;
            qp::xl(g, 13) = 0.004f;
            qp::xl(g, 15) = 0.003f;
        }
        refine_all({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12});
        qmag::magnetic_options o;
        o.conjugate = r.conj;
        check_derivatives([&] { return helix({1.0f, 2.0f, 1.5f}, o); });
    }
}

// The interaction vector of an oblique cell has no component along the
// scattering vector, and its squared length in the metric of the unit axis
// vectors is the intensity factor.
TEST_F(ConeAndHelix, HelixInteractionVectorIsPerpendicularToQ) {
    phase("P 1", {5.2f, 6.4f, 7.1f}, {90.0f, 104.0f, 90.0f}, 1);
    qp::jhelix(1) = 2;
    helix_atom(0.13f, 0.27f, 0.31f, 0.5f, 0.95f, 2.1f, 1.4f, 25.0f, 40.0f, 70.0f, 0.11f);
    helix_atom(0.63f, 0.47f, 0.81f, 0.3f, 1.0f, 1.3f, 2.2f, -40.0f, 10.0f, 120.0f, 0.3f);
    const m3d::vec3_sp h{1.2f, -2.0f, 1.4f};
    std::array<float, 6> mp{};
    const float f2 = helix(h, {}, &mp);
    ASSERT_GT(f2, 1.0e-3f);
    double re = 0.0, im = 0.0;
    const float side[3] = {5.2f, 6.4f, 7.1f};
    for (int c = 0; c < 3; ++c) {
        re += mp[static_cast<std::size_t>(2 * c)] * h(c + 1) / side[c];
        im += mp[static_cast<std::size_t>(2 * c + 1)] * h(c + 1) / side[c];
    }
    EXPECT_NEAR(re, 0.0, 1.0e-6);
    EXPECT_NEAR(im, 0.0, 1.0e-6);
    const double cb = std::cos(104.0 * M_PI / 180.0);
    const double g[3][3] = {{1, 0, cb}, {0, 1, 0}, {cb, 0, 1}};
    double len2 = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            len2 += g[i][j] * (mp[static_cast<std::size_t>(2 * i)] * mp[static_cast<std::size_t>(2 * j)] +
                               mp[static_cast<std::size_t>(2 * i + 1)] * mp[static_cast<std::size_t>(2 * j + 1)]);
    EXPECT_NEAR(len2, f2, 1.0e-5 * f2);
}

} // namespace
