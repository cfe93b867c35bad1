// The atoms of the P1 magnetic supercell against the magnetic structure
// factor that the refinement fits: the structure factor summed over every
// copy of the supercell, F(H) = sum_j m_j e^{2 pi i H.x_j}, has at each
// satellite H = h + k the perpendicular intensity of the kernel times one
// constant (the supercell's count of cells and the kernel's prefactor),
// in an acentric and a centric phase with a magnetic phase of the atom and
// of the operator, where the partner of the centre takes the opposite phase,
// given by Fourier coefficients and by basis functions;
// and the supercell of a superspace phase against its own kernel, with an
// inversion of superspace with and without time reversal.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "export/QM_Output_Files.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "refinement/magnetic_support.h"
#include "refinement/superspace_phase_support.h"
#include "superspace/QM_SSGroups_Sfac.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qmag = qm_magnetic_stf;
namespace qof = qm_output_files;
namespace m3d = krsl_math_3d;
namespace qss = qm_superspacegroups;

// |F_perp|^2 of copies in an orthogonal cell of sides a: the components
// along the unit vectors of the axes are Cartesian, Q = (H1/a1, H2/a2, H3/a3).
double copies_intensity(const std::vector<qof::p1_atom_type>& atoms, const std::array<double, 3>& h,
                        const std::array<double, 3>& a) {
    std::array<std::complex<double>, 3> f{};
    for (const qof::p1_atom_type& at : atoms) {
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

class P1SupercellKernel : public magnetic_test {
protected:
    // |F_perp|^2 of the copies in a cubic cell, where the components along
    // the unit vectors of the axes are Cartesian and H.x is the phase.
    static double supercell_intensity(const std::vector<qof::p1_atom_type>& atoms, const std::array<double, 3>& h) {
        return copies_intensity(atoms, h, {5.0, 5.0, 5.0});
    }
    float kernel(const std::array<double, 3>& h) {
        const m3d::vec3_sp hv{static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])};
        const double s2 = 0.25 * (h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / (5.0 * 5.0);
        float f2 = -1.0f;
        qp::ifirst(2, 1) = 0;
        qmag::calmag(1, 1, 1, nops, qp::natom(1), 0, qp::icet(1), hv, s2, f2, {});
        return f2;
    }
};

TEST_F(P1SupercellKernel, SupercellIntensitiesAreTheKernels) {
    // k = (0, 0, 1/4): a supercell of four cells along c.
    std::vector<std::array<float, 3>> cells;
    for (int t = 0; t < 4; ++t) cells.push_back({0.0f, 0.0f, static_cast<float>(t)});
    const std::array<double, 3> sats[] = {{1, 0, 0.25},  {0, 1, 0.25}, {1, 1, 0.25},  {1, -1, 1.25},
                                          {2, 1, -0.75}, {-1, 2, 0.25}, {0, 1, 1.25}, {1, 2, -1.75}};
    for (const bool centric : {false, true}) {
        SCOPED_TRACE(centric ? "P -1" : "P 1");
        magnetic_phase(centric ? "P -1" : "P 1", {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, 1);
        // The reduced list: the identity, the centre implied.
        nops = 1;
        qp::mltg(1) = 1;
        qp::icet(1) = centric ? 2 : 1;
        // k and the appended -k, not equivalent to each other: the
        // satellites h + k are those of vector 1.
        qp::nvk(1) = 2;
        qp::genk(1) = "Y";
        for (int c = 1; c <= 3; ++c) {
            qp::pvk(1, 1, c) = c == 3 ? 0.25f : 0.0f;
            qp::pvk(1, 2, c) = -qp::pvk(1, 1, c);
        }
        qp::ibz(1, 1) = qp::ibz(1, 2) = 0;
        qp::ihkl(1, 1) = 1;
        qp::pmag(1, 1, 1) = 0.05f;
        // Two atoms with magnetic phases of their own: their relative phase
        // is what the intensities test.
        mag_atom at;
        at.x = 0.12f;
        at.y = 0.31f;
        at.z = 0.07f;
        at.re[0] = 1.0f;
        at.re[2] = 2.0f;
        at.magph = 0.1f;
        at.ikv = 1;
        add_atom(at);
        mag_atom second;
        second.x = 0.43f;
        second.y = 0.08f;
        second.z = 0.27f;
        second.re[1] = 1.5f;
        second.re[2] = 0.5f;
        second.magph = 0.3f;
        second.ikv = 1;
        add_atom(second);
        const std::vector<qof::p1_atom_type> atoms = qof::p1_generated_atoms(1, 0, cells);
        ASSERT_EQ(atoms.size(), centric ? 16u : 8u);
        double ratio = 0.0;
        for (const auto& h : sats) {
            const double want = kernel(h);
            const double got = supercell_intensity(atoms, h);
            ASSERT_GT(want, 1e-4) << h[0] << " " << h[1] << " " << h[2];
            if (ratio == 0.0) ratio = got / want;
            EXPECT_NEAR(got / want, ratio, 1e-4 * ratio) << h[0] << " " << h[1] << " " << h[2];
        }
        EXPECT_GT(ratio, 0.0);
    }
}

// Basis functions: one real function per operator, a real coefficient.
TEST_F(P1SupercellKernel, BasisFunctionSupercellIntensitiesAreTheKernels) {
    std::vector<std::array<float, 3>> cells;
    for (int t = 0; t < 4; ++t) cells.push_back({0.0f, 0.0f, static_cast<float>(t)});
    const std::array<double, 3> sats[] = {{1, 0, 0.25},  {0, 1, 0.25}, {1, 1, 0.25},  {1, -1, 1.25},
                                          {2, 1, -0.75}, {-1, 2, 0.25}, {0, 1, 1.25}, {1, 2, -1.75}};
    for (const bool centric : {false, true}) {
        SCOPED_TRACE(centric ? "P -1" : "P 1");
        magnetic_phase(centric ? "P -1" : "P 1", {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, 1);
        nops = 1;
        qp::mltg(1) = 1;
        qp::icet(1) = centric ? 2 : 1;
        qp::isym(1) = -2;
        qp::nmagr(1) = -1;
        qp::n_bas(1) = 1;
        qp::icompl(1, 1) = 0;
        for (int c = 1; c <= 3; ++c) {
            qp::basr(c, 1, 1, 1) = c == 1 ? 1.0f : (c == 3 ? 2.0f : 0.0f);
            qp::basi(c, 1, 1, 1) = 0.0f;
        }
        qp::nvk(1) = 2;
        qp::genk(1) = "Y";
        for (int c = 1; c <= 3; ++c) {
            qp::pvk(1, 1, c) = c == 3 ? 0.25f : 0.0f;
            qp::pvk(1, 2, c) = -qp::pvk(1, 1, c);
        }
        qp::ibz(1, 1) = qp::ibz(1, 2) = 0;
        qp::ihkl(1, 1) = 1;
        mag_atom at;
        at.x = 0.12f;
        at.y = 0.31f;
        at.z = 0.07f;
        at.re[0] = 1.0f; // C1
        at.magph = 0.1f;
        at.ikv = 1;
        add_atom(at);
        mag_atom second = at;
        second.x = 0.43f;
        second.y = 0.08f;
        second.z = 0.27f;
        second.re[0] = 0.6f;
        second.magph = 0.3f;
        add_atom(second);
        const std::vector<qof::p1_atom_type> atoms = qof::p1_generated_atoms(1, 0, cells);
        ASSERT_EQ(atoms.size(), centric ? 16u : 8u);
        double ratio = 0.0;
        for (const auto& h : sats) {
            const m3d::vec3_sp hv{static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])};
            const double s2 = 0.25 * (h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / 25.0;
            float f2 = -1.0f;
            qp::ifirst(2, 1) = 0;
            qmag::calmag_bas(1, 1, 1, nops, qp::natom(1), 0, qp::icet(1), hv, s2, f2, {});
            const double got = supercell_intensity(atoms, h);
            ASSERT_GT(f2, 1e-4) << h[0] << " " << h[1] << " " << h[2];
            if (ratio == 0.0) ratio = got / f2;
            EXPECT_NEAR(got / f2, ratio, 1e-4 * ratio) << h[0] << " " << h[1] << " " << h[2];
        }
    }
}

class P1SuperspaceKernel : public structure_factor_test {};

TEST_F(P1SuperspaceKernel, SupercellIntensitiesAreTheKernels) {
    const std::vector<std::vector<int>> sats = {{1, 0, 0, 1},  {0, 1, 0, 1},  {1, 1, 0, 1}, {1, -1, 1, 1},
                                                {2, 1, -1, 1}, {0, 1, 1, -1}, {1, 0, 1, -1}, {1, 2, -2, 1}};
    const float kz = 0.25f;
    for (const char* gens : {"x1,x2,x3,x4", "-x1,-x2,-x3,-x4", "-x1,-x2,-x3,-x4,-1"}) {
        SCOPED_TRACE(gens);
        superspace_phase(gens, {{0.0f, 0.0f, kz}}, {{1}},
                         {{"Fe1", "MFE3", {0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f}, {{1.0f, 0.5f, 0.0f, 0.0f, 2.0f, 0.7f}}},
                          {"Fe2", "MFE3", {0.37f, 0.61f, 0.12f}, {0.0f, 0.0f, 0.0f}, {{0.0f, 1.2f, 0.4f, 0.9f, 0.0f, 0.3f}}}});
        // Occupancy 1, a magnetic form factor 1, no nuclear part.
        for (int g = 1; g <= 2; ++g) {
            qp::xl(g, 5) = 1.0f;
            qp::ptr(g, 1, 1) = 1;
            qp::ptr(g, 2, 1) = 2;
        }
        for (int c = 1; c <= 9; ++c) qp::ac(c, 1, 1) = qp::ac(c, 2, 1) = 0.0f;
        qp::ac(7, 2, 1) = 1.0f;
        qp::dfp(1, 1) = qp::dfpp(1, 1) = qp::dfp(2, 1) = qp::dfpp(2, 1) = 0.0f;
        qp::mag_only(1) = qp::nuc_only(1) = false;
        auto& list = qp::supref(1, 1);
        list.nref = static_cast<int>(sats.size());
        list.ref.deallocate();
        list.ref.allocate(1, list.nref);
        for (int j = 1; j <= list.nref; ++j) {
            list.ref(j).h.allocate(1, 4);
            for (long a = 1; a <= 4; ++a) list.ref(j).h(a) = sats[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(a - 1)];
            list.ref(j).character = 2;
            list.ref(j).pos = 1;
            qp::ihkl(j, 1) = j;
        }
        const auto atoms = qof::p1_generated_atoms(1, 0, qof::p1_translations(1, qof::p1_supercell(1, std::nullopt)));
        ASSERT_FALSE(atoms.empty());
        qss::reset_superspace_tables();
        double ratio = 0.0;
        for (int j = 1; j <= list.nref; ++j) {
            const auto& hs = sats[static_cast<std::size_t>(j - 1)];
            const std::array<double, 3> h{static_cast<double>(hs[0]), static_cast<double>(hs[1]),
                                          hs[2] + hs[3] * static_cast<double>(kz)};
            const m3d::vec3_sp hv{static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])};
            const float s2 = static_cast<float>(0.25 * (h[0] * h[0] / 16.0 + h[1] * h[1] / 25.0 + h[2] * h[2] / 36.0));
            float f2n = 0.0f, f2m = 0.0f;
            qss::stfac_superspace(1, j, 1, 2, 0, 1, hv, s2, f2n, f2m);
            const double got = copies_intensity(atoms, h, {4.0, 5.0, 6.0});
            ASSERT_GT(f2m, 1e-5f) << j;
            if (ratio == 0.0) ratio = got / f2m;
            EXPECT_NEAR(got / f2m, ratio, 1e-4 * ratio) << hs[0] << " " << hs[1] << " " << hs[2] << " " << hs[3];
        }
        qss::reset_superspace_tables();
    }
}

} // namespace
