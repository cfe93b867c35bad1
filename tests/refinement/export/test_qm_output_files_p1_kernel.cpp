// The atoms of the P1 magnetic supercell against the magnetic structure
// factor that the refinement fits: the structure factor summed over every
// copy of the supercell, F(H) = sum_j m_j e^{2 pi i H.x_j}, has at each
// satellite H = h + k the perpendicular intensity of the kernel times one
// constant (the supercell's count of cells and the kernel's prefactor),
// in an acentric and a centric phase with a magnetic phase of the atom and
// of the operator, where the partner of the centre takes the opposite phase,
// given by Fourier coefficients and by basis functions, the copies of the
// magnetic CIF in P1 and those the site table of the superspace magnetic CIF
// in P1 describes; with a centre that
// carries time inversion (summed by the kernel as a plain centre outside a
// nuclear-and-magnetic phase), imaginary parts of the coefficients (which
// the centric sum leaves out) and an atom of Mag 0 (left out too);
// and the supercell of a superspace phase against its own kernel, with an
// inversion of superspace with and without time reversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "export/QM_CIF_Ssp_P1.h"
#include "export/QM_Output_Files.h"
#include "math/KRSL_Math_General.h"
#include "magnetic/QM_Magnetic_Stf.h"
#include "refinement/magnetic_support.h"
#include "refinement/superspace_phase_support.h"
#include "superspace/QM_SSGroups_Sfac.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qmag = qm_magnetic_stf;
namespace qof = qm_output_files;
namespace q2c = quelmark_to_cif;
namespace m3d = krsl_math_3d;
namespace qss = qm_superspacegroups;

class P1SupercellKernel : public magnetic_test {
protected:
    // Phase 1 in P 1 or P -1 (the reduced list: the identity, the centre
    // implied) of a 5 A cube, with k = (0, 0, 1/4) and the appended -k, not
    // equivalent to each other: the satellites h + k are those of vector 1.
    void phase(bool centric) {
        magnetic_phase(centric ? "P -1" : "P 1", {5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, 1);
        nops = 1;
        qp::mltg(1) = 1;
        qp::icet(1) = centric ? 2 : 1;
        qp::nvk(1) = 2;
        qp::genk(1) = "Y";
        for (int c = 1; c <= 3; ++c) {
            qp::pvk(1, 1, c) = c == 3 ? 0.25f : 0.0f;
            qp::pvk(1, 2, c) = -qp::pvk(1, 1, c);
        }
        qp::ibz(1, 1) = qp::ibz(1, 2) = 0;
        qp::ihkl(1, 1) = 1;
    }
    // Two atoms with magnetic phases of their own (their relative phase is
    // what the intensities test), the amplitudes or coefficients given.
    void two_atoms(std::array<float, 3> first, std::array<float, 3> second) {
        mag_atom at;
        at.x = 0.12f;
        at.y = 0.31f;
        at.z = 0.07f;
        for (std::size_t c = 0; c < 3; ++c) at.re[c] = first[c];
        at.magph = 0.1f;
        at.ikv = 1;
        add_atom(at);
        at.x = 0.43f;
        at.y = 0.08f;
        at.z = 0.27f;
        for (std::size_t c = 0; c < 3; ++c) at.re[c] = second[c];
        at.magph = 0.3f;
        add_atom(at);
    }
    // The copies in four cells along c that the site table of the
    // superspace magnetic CIF in P1 describes: at each cell the static
    // moment plus Re T cos 2 pi k.p + Im T sin 2 pi k.p of the site's term.
    static std::vector<qof::p1_atom_type> site_table_copies() {
        krsl_math_general::set_epsg_sp(0.0003f);
        const std::vector<q2c::p1_site_type> sites = q2c::p1_site_table(1, 0);
        krsl_math_general::set_epsg_default();
        std::vector<qof::p1_atom_type> atoms;
        const double k[3] = {qp::pvk(1, 1, 1), qp::pvk(1, 1, 2), qp::pvk(1, 1, 3)};
        for (const q2c::p1_site_type& st : sites) {
            if (!st.keep) continue;
            for (int t = 0; t < 4; ++t) {
                qof::p1_atom_type a;
                a.x = {st.x[0], st.x[1], st.x[2] + static_cast<float>(t)};
                const double th = 6.283185307179586 * (k[0] * a.x[0] + k[1] * a.x[1] + k[2] * a.x[2]);
                for (std::size_t c = 0; c < 3; ++c) {
                    double m = st.moment[c];
                    for (const auto& term : st.terms) m += term[c].real() * std::cos(th) + term[c].imag() * std::sin(th);
                    a.moment[c] = static_cast<float>(m);
                }
                atoms.push_back(a);
            }
        }
        return atoms;
    }
    // The supercell of four cells along c (of the magnetic CIF in P1, or
    // of the site table) against the kernel at eight satellites: one ratio
    // for all.
    void expect_kernel_intensities(bool basis, std::size_t copies, bool site_table = false) {
        std::vector<std::array<float, 3>> cells;
        for (int t = 0; t < 4; ++t) cells.push_back({0.0f, 0.0f, static_cast<float>(t)});
        const std::vector<qof::p1_atom_type> atoms = site_table ? site_table_copies() : qof::p1_generated_atoms(1, 0, cells);
        ASSERT_EQ(atoms.size(), copies);
        const std::array<double, 3> sats[] = {{1, 0, 0.25},  {0, 1, 0.25},  {1, 1, 0.25},  {1, -1, 1.25},
                                              {2, 1, -0.75}, {-1, 2, 0.25}, {0, 1, 1.25}, {1, 2, -1.75}};
        std::vector<double> want, got;
        for (const auto& h : sats) {
            const m3d::vec3_sp hv{static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2])};
            const double s2 = 0.25 * (h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / 25.0;
            float f2 = -1.0f;
            qp::ifirst(2, 1) = 0;
            if (basis)
                qmag::calmag_bas(1, 1, 1, nops, qp::natom(1), 0, qp::icet(1), hv, s2, f2, {});
            else
                qmag::calmag(1, 1, 1, nops, qp::natom(1), 0, qp::icet(1), hv, s2, f2, {});
            want.push_back(f2);
            got.push_back(copies_intensity(atoms, h, {5.0, 5.0, 5.0}));
        }
        // The ratio of the strongest satellite; a satellite the kernel
        // makes weak is as weak in the copies.
        const std::size_t top = static_cast<std::size_t>(std::max_element(want.begin(), want.end()) - want.begin());
        ASSERT_GT(want[top], 1e-4);
        const double ratio = got[top] / want[top];
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], ratio * want[i], 1e-4 * ratio * want[top])
                << sats[i][0] << " " << sats[i][1] << " " << sats[i][2];
        EXPECT_GT(ratio, 0.0);
    }
};

// The cases of the centre and of the atoms' sets: the exported moments
// are those the kernel sums, also where it leaves a part of the moment out.
TEST_F(P1SupercellKernel, SupercellIntensitiesAreTheKernels) {
    struct kernel_case {
        const char* what;
        bool centric;
        int jbt;
        bool reversed_centre; // the centre carries time inversion
        bool imaginary;       // the atoms have an imaginary part I
        int second_set;       // Mag of the second atom
    };
    const kernel_case cases[] = {
        {"P 1", false, 1, false, false, 1},
        {"P -1", true, 1, false, false, 1},
        // Outside a nuclear-and-magnetic phase the kernel sums a
        // time-reversed centre as a plain one.
        {"P -1', magnetic phase", true, 1, true, false, 1},
        // In a nuclear-and-magnetic phase it sums the images by the centre,
        // with their own magnetic matrices, as an acentric group.
        {"P -1', nuclear and magnetic phase", true, 10, true, true, 1},
        // The centric sum takes the real part: I plays no part.
        {"P -1 with imaginary parts", true, 1, false, true, 1},
        {"P -1 with imaginary parts, nuclear and magnetic", true, 10, false, true, 1},
        {"P 1 with imaginary parts", false, 1, false, true, 1},
        // An atom of Mag 0 is left out of the sum.
        {"P 1, second atom of Mag 0", false, 1, false, false, 0},
        {"P -1, second atom of Mag 0", true, 1, false, true, 0},
    };
    for (const kernel_case& c : cases) {
        SCOPED_TRACE(c.what);
        phase(c.centric);
        qp::jbt(1) = c.jbt;
        qp::pmag(1, 1, 1) = 0.05f;
        if (c.reversed_centre) {
            qp::inv_temp(1, 1) = 1;
            qp::inv_temp(1, 2) = -1;
            anti_centre_images(1);
            qp::pmag(1, 1, 2) = 0.17f;
        }
        two_atoms({1.0f, 0.0f, 2.0f}, {0.0f, 1.5f, 0.5f});
        if (c.imaginary)
            for (int g = 1; g <= 2; ++g)
                for (int k = 0; k < 3; ++k) qp::xl(g, 9 + k) = 0.4f * static_cast<float>(k + g) - 0.5f;
        qp::imagr(2) = c.second_set;
        for (const bool site_table : {false, true}) {
            SCOPED_TRACE(site_table ? "site table" : "supercell");
            qp::ifirst(2, 1) = 0;
            expect_kernel_intensities(false, c.centric ? 16u : 8u, site_table);
        }
    }
}

// Basis functions: one real function (1, 0, 2), a real coefficient C1.
TEST_F(P1SupercellKernel, BasisFunctionSupercellIntensitiesAreTheKernels) {
    for (const bool centric : {false, true}) {
        SCOPED_TRACE(centric ? "P -1" : "P 1");
        phase(centric);
        qp::isym(1) = -2;
        qp::nmagr(1) = -1;
        qp::n_bas(1) = 1;
        qp::icompl(1, 1) = 0;
        for (int c = 1; c <= 3; ++c) {
            qp::basr(c, 1, 1, 1) = c == 1 ? 1.0f : (c == 3 ? 2.0f : 0.0f);
            qp::basi(c, 1, 1, 1) = 0.0f;
        }
        two_atoms({1.0f, 0.0f, 0.0f}, {0.6f, 0.0f, 0.0f});
        expect_kernel_intensities(true, centric ? 16u : 8u);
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
