// Tests of the structure factors of magnetic structures against sums over
// every atom of the magnetic cell (tests/fixtures/magnetic_sf, made by
// tools/gen_magnetic_sf_numpy.py from spglib's operators): a ferromagnet and
// a non-collinear k = 0 structure by Fourier coefficients with magnetic
// matrices and by the magnetic group, a type-4 antiferromagnet by its
// propagation vector in the nuclear cell and by its group (anti-translation
// c/2) in the magnetic cell; the selection rules of the reflection classes;
// the derivatives of the group form against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "magnetic/QM_Magnetic_Stf.h"
#include "sfac/QM_Structure_Factors.h"
#include "refinement/magnetic_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qmag = qm_magnetic_stf;
namespace qsf = qm_structure_factors;
namespace m3d = krsl_math_3d;

struct fx_refl {
    int h, k, l;
    double s2, f2n, f2m;
};
struct fx_structure {
    std::string name, rule;
    float cell[6];
    std::vector<std::array<float, 7>> atoms; // x y z m1 m2 m3 b
    std::vector<fx_refl> refl;
};

std::vector<fx_structure> fixture() {
    std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/magnetic_sf/magnetic_sf_numpy.txt");
    std::vector<fx_structure> v;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        if (tag == "structure") {
            fx_structure st;
            int hall = 0;
            s >> st.name >> hall;
            for (float& c : st.cell) s >> c;
            s >> st.rule;
            v.push_back(st);
        } else if (tag == "atom") {
            std::array<float, 7> a{};
            for (float& q : a) s >> q;
            v.back().atoms.push_back(a);
        } else if (tag == "refl") {
            fx_refl r{};
            s >> r.h >> r.k >> r.l >> r.s2 >> r.f2n >> r.f2m;
            v.back().refl.push_back(r);
        }
    }
    return v;
}

class MagneticGroups : public magnetic_test {
protected:
    void group_from_spgr(const std::string& rule, bool anti, const m3d::vec3_sp& ta = {0.0f, 0.0f, 0.5f}) {
        magnetic_group_from_spgr(1, rule, anti, ta);
    }
    void atoms_of(const fx_structure& st, std::size_t count, float zscale = 1.0f) {
        qp::natom(1) = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto& a = st.atoms[i];
            mag_atom at;
            at.x = a[0];
            at.y = a[1];
            at.z = a[2] * zscale;
            for (int c = 0; c < 3; ++c) at.re[c] = a[3 + c];
            add_atom(at);
            const int g = qp::natom(1);
            qp::ptr(g, 1, 1) = g; // one neutron species per atom: its scattering length as f'
            qp::dfp(g, 1) = a[6];
        }
        qp::ifirst(2, 1) = 0;
    }
    static m3d::vec3_sp lengths(const fx_structure& st, float cz = 1.0f) { return {st.cell[0], st.cell[1], cz * st.cell[2]}; }
    static m3d::vec3_sp angles(const fx_structure& st) { return {st.cell[3], st.cell[4], st.cell[5]}; }
    static double largest(const fx_structure& st, bool mag) {
        double m = 0.0;
        for (const auto& r : st.refl) m = std::max(m, mag ? r.f2m : r.f2n);
        return m;
    }
    std::vector<int> signs(const std::string& rule) {
        std::vector<int> s;
        const auto& sg = qp::spgr(1);
        for (int g = 1; g <= sg.multiplicity; ++g) {
            m3d::mat3_i r;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) r(i, j) = sg.operators(g).rot(i, j);
            s.push_back(rule_sign(rule, r));
        }
        return s;
    }
};

// k = 0 structures: calmag with the magnetic matrices of the operators and
// stfac_shub with the same group give the magnetic-cell sums.
TEST_F(MagneticGroups, CommensurateStructuresAgreeWithCellSums) {
    const auto all = fixture();
    ASSERT_EQ(all.size(), 3u);
    for (std::size_t s = 0; s < 2; ++s) {
        const fx_structure& st = all[s];
        SCOPED_TRACE(st.name);
        magnetic_phase("P 4/m", lengths(st), angles(st), 10);
        magnetic_phase("P 4/m", lengths(st), angles(st), 10, signs(st.rule));
        qp::icet(1) = 1;
        atoms_of(st, st.atoms.size());
        group_from_spgr(st.rule, false);
        const double big = largest(st, true), bign = largest(st, false);
        ASSERT_GT(big, 0.5);
        for (const auto& r : st.refl) {
            const m3d::vec3_sp h{static_cast<float>(r.h), static_cast<float>(r.k), static_cast<float>(r.l)};
            qp::ihkl(1, 1) = 0;
            float f2m = -1.0f;
            qmag::calmag(1, 1, 1, nops, qp::natom(1), 0, 1, h, static_cast<float>(r.s2), f2m);
            EXPECT_NEAR(f2m, r.f2m, 2.0e-5 * big) << r.h << r.k << r.l;
            qp::ihkl(1, 1) = 2;
            qp::ifirst(2, 1) = 0; // a run uses one form per phase: each keeps its own moment cache
            float f2n = -1.0f, f2s = -1.0f;
            qsf::stfac_shub(1, 1, 1, qp::natom(1), 0, 1, h, static_cast<float>(r.s2), f2n, f2s);
            EXPECT_NEAR(f2s, r.f2m, 2.0e-5 * big) << r.h << r.k << r.l;
            EXPECT_NEAR(f2n, r.f2n, 2.0e-5 * bign) << r.h << r.k << r.l;
            qp::ifirst(2, 1) = 0;
            float n2 = -1.0f, m2 = -1.0f;
            qsf::stfac_shub_nd(1, 1, 1, qp::natom(1), 0, 1, h, static_cast<float>(r.s2), n2, m2);
            EXPECT_EQ(n2, f2n);
            EXPECT_EQ(m2, f2s);
        }
    }
}

// The type-4 antiferromagnet: k = (0, 0, 1/2) in the nuclear cell (half the
// c of the magnetic cell) gives a quarter of the magnetic-cell |M_perp|^2
// (two nuclear cells in the magnetic one); its group P_c -1 in the magnetic
// cell gives it whole, the nuclear F^2 on the even l only.
TEST_F(MagneticGroups, TypeFourAntiferromagnetByVectorAndByGroup) {
    const fx_structure st = fixture()[2];
    const double big = largest(st, true), bign = largest(st, false);
    ASSERT_GT(big, 0.1);
    // Nuclear cell, propagation vector.
    magnetic_phase("P -1", lengths(st, 0.5f), angles(st), 1);
    qp::icet(1) = 1;
    atoms_of(st, 1, 2.0f);
    qp::nvk(1) = 1;
    qp::ibz(1, 1) = 1;
    for (const auto& r : st.refl) {
        const m3d::vec3_sp h{static_cast<float>(r.h), static_cast<float>(r.k), 0.5f * static_cast<float>(r.l)};
        qp::ihkl(1, 1) = (r.l % 2 != 0) ? 1 : 0;
        float f2m = -1.0f;
        qmag::calmag(1, 1, 1, nops, 1, 0, 1, h, static_cast<float>(r.s2), f2m);
        if (r.l % 2 != 0) EXPECT_NEAR(4.0 * f2m, r.f2m, 2.0e-5 * big) << r.h << r.k << r.l;
        else EXPECT_NEAR(r.f2m, 0.0, 1.0e-8); // the cell sum has no magnetic part on even l
    }
    // Magnetic cell, the group with the anti-translation c/2.
    magnetic_phase("P -1", lengths(st), angles(st), 10);
    qp::icet(1) = 2;
    atoms_of(st, 1);
    group_from_spgr("ferro", true);
    for (const auto& r : st.refl) {
        const m3d::vec3_sp h{static_cast<float>(r.h), static_cast<float>(r.k), static_cast<float>(r.l)};
        qp::ihkl(1, 1) = 2;
        float f2n = -1.0f, f2m = -1.0f;
        qsf::stfac_shub(1, 1, 1, 1, 0, 2, h, static_cast<float>(r.s2), f2n, f2m);
        EXPECT_NEAR(f2m, r.f2m, 2.0e-5 * big) << r.h << r.k << r.l;
        EXPECT_NEAR(f2n, r.f2n, 2.0e-5 * bign) << r.h << r.k << r.l;
    }
}

// The classes of a reflection: 0 nuclear only (F^2_M = 0, mhv = 0), 1
// magnetic only (F^2_N = 0, asfa and bsfa kept), 2 both; mag_only phases
// give no nuclear part.
TEST_F(MagneticGroups, ReflectionClassesSelectTheParts) {
    const fx_structure st = fixture()[0];
    magnetic_phase("P 4/m", lengths(st), angles(st), 10);
    qp::icet(1) = 1;
    atoms_of(st, st.atoms.size());
    group_from_spgr("ferro", false);
    const m3d::vec3_sp h{1.0f, 2.0f, 1.0f};
    const float s2 = static_cast<float>(st.refl[3].s2);
    float f2n = 0, f2m = 0;
    qp::ihkl(1, 1) = 2;
    qsf::stfac_shub(1, 1, 1, 2, 0, 1, h, s2, f2n, f2m);
    ASSERT_GT(f2n, 0.1f);
    ASSERT_GT(f2m, 0.1f);
    const float as = qp::asfa(1, 1), bs = qp::bsfa(1, 1);
    qp::asfa(1, 1) = qp::bsfa(1, 1) = 7.0f;
    qp::ihkl(1, 1) = 1;
    float n1 = -1, m1 = -1;
    qsf::stfac_shub(1, 1, 1, 2, 0, 1, h, s2, n1, m1);
    EXPECT_EQ(n1, 0.0f);
    EXPECT_FLOAT_EQ(m1, f2m);
    EXPECT_EQ(qp::asfa(1, 1), 7.0f);
    EXPECT_EQ(qp::bsfa(1, 1), 7.0f);
    qp::ihkl(1, 1) = 0;
    qsf::stfac_shub(1, 1, 1, 2, 0, 1, h, s2, n1, m1);
    EXPECT_FLOAT_EQ(n1, f2n);
    EXPECT_EQ(m1, 0.0f);
    EXPECT_FLOAT_EQ(qp::asfa(1, 1), as);
    EXPECT_FLOAT_EQ(qp::bsfa(1, 1), bs);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(qp::mhv(i, 1, 1), std::complex<float>(0.0f, 0.0f));
    qp::mag_only(1) = true;
    qp::ihkl(1, 1) = 2;
    qsf::stfac_shub(1, 1, 1, 2, 0, 1, h, s2, n1, m1);
    EXPECT_EQ(n1, 0.0f);
    EXPECT_FLOAT_EQ(m1, f2m);
}

// The derivatives of F^2_N + F^2_M of the group form against central
// differences, over the whole list with anti-translations and an
// anti-inversion, Cartesian and spherical moments, anisotropic atoms, and a
// domain with a translation; multipliers other than 1 and a shared
// parameter.
TEST_F(MagneticGroups, GroupDerivativesAgreeWithFiniteDifferences) {
    struct row {
        const char* name;
        int jbt;
        bool domain;
    };
    const row rows[] = {{"Cartesian", 10, false}, {"spherical", -10, false}, {"domain and translation", 10, true}};
    const m3d::mat3_i dom{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    const m3d::vec3_sp tdom{0.1f, 0.2f, 0.0f};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        magnetic_phase("P 4/m", {5.1f, 5.1f, 12.6f}, {90.0f, 90.0f, 90.0f}, r.jbt);
        qp::icet(1) = 2;
        group_from_spgr("four_prime", true); // and the anti-translation c/2
        j0_species();
        const float mom[2][3] = {{1.2f, 40.0f, 70.0f}, {0.8f, -20.0f, 120.0f}};
        for (int k = 0; k < 2; ++k) {
            mag_atom at;
            at.x = 0.13f + 0.2f * k;
            at.y = 0.27f;
            at.z = 0.11f + 0.05f * k;
            at.b = 0.4f;
            at.occ = 0.9f;
            at.species = 1;
            at.nt = 3;
            at.beta[0] = 0.004f;
            at.beta[2] = 0.002f;
            at.beta[3] = 0.001f;
            for (int c = 0; c < 3; ++c) at.re[c] = r.jbt < 0 ? mom[k][c] : (c == 0 ? 1.1f : 0.3f * (k + c));
            add_atom(at);
            const int g = qp::natom(1);
            qp::ptr(g, 1, 1) = 2;
        }
        qp::dfp(2, 1) = 0.6f;
        qp::dfpp(2, 1) = 0.05f;
        refine_all({1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16});
        // The second atom's x tied to the first atom's y with multiplier
        // -2, its occupancy moving half as fast: the nuclear and the magnetic
        // part of one parameter scale alike.
        qp::lp(2, 1) = qp::lp(1, 2);
        qp::a(2, 1) = -2.0f;
        qp::a(2, 5) = 0.5f;
        qsf::shubnikov_options o;
        if (r.domain) {
            o.domain = &dom;
            o.translation = &tdom;
        }
        // l odd: the anti-translation leaves the magnetic part alone; l
        // even: the nuclear part too.
        qp::ihkl(1, 1) = 2;
        for (const float l : {3.0f, 2.0f}) {
            SCOPED_TRACE(l);
            const m3d::vec3_sp h{1.0f, 2.0f, l};
            const float s2 = 0.25f * (5.0f / (5.1f * 5.1f) + l * l / (12.6f * 12.6f));
            check_derivatives([&] {
                float fn = 0, fm = 0;
                qsf::stfac_shub(1, 1, 1, qp::natom(1), 0, 2, h, s2, fn, fm, o);
                return fn + fm;
            });
        }
    }
}

} // namespace
