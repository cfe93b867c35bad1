// Tests of the nuclear structure factor: F^2 of NaCl, Si, PbSO4 and quartz
// (anisotropic oxygen) against cctbx for X-rays with anomalous dispersion
// and for neutrons, both as the Friedel mean of a powder and as |F(h)|^2;
// every derivative against central finite differences; the operator range
// of an atom, stored A and B of a reflection, the final calculation, the
// electron factor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sfac/QM_Structure_Factors.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qsf = qm_structure_factors;
namespace m3d = krsl_math_3d;

class StructureFactors : public structure_factor_test {
protected:
    float f2_of(const sf_reflection& r, int nr = 1) {
        float f2 = 0.0f;
        const m3d::vec3_sp h{r.h, r.k, r.l};
        qsf::stfac(1, nr, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, r.s2, f2);
        return f2;
    }
};

// F^2 against cctbx: each phase for X-rays (Friedel mean, and |F(h)|^2 of a
// single-crystal list), for neutrons; A and B stored give |F(h)|^2.
TEST_F(StructureFactors, SquaredStructureFactorsAgreeWithCctbx) {
    const auto phases = cctbx_phases();
    ASSERT_EQ(phases.size(), 4u);
    struct mode {
        const char* name;
        bool neutrons;
        int irf;
    };
    const mode modes[] = {{"X-rays, Friedel mean", false, 0}, {"X-rays, |F(h)|^2", false, 4}, {"neutrons", true, 0}};
    for (const sf_phase& p : phases) {
        for (const mode& m : modes) {
            SCOPED_TRACE(p.name + ", " + m.name);
            build_phase(p, m.neutrons);
            qp::irf(1, 1) = m.irf;
            double largest = 0.0;
            for (const auto& r : p.refl) largest = std::max(largest, m.neutrons ? r.f2_neutron : r.f2_exact);
            for (const auto& r : p.refl) {
                const double want = m.neutrons ? r.f2_neutron : (m.irf == 4 ? r.f2_exact : r.f2_mean);
                const float f2 = f2_of(r);
                const double tol = 3.0e-4 * want + 2.0e-5 * largest;
                EXPECT_NEAR(f2, want, tol) << r.h << " " << r.k << " " << r.l;
                const double ab = static_cast<double>(qp::asfa(1, 1)) * qp::asfa(1, 1) +
                                  static_cast<double>(qp::bsfa(1, 1)) * qp::bsfa(1, 1);
                EXPECT_NEAR(ab, m.neutrons ? r.f2_neutron : r.f2_exact, tol) << r.h << " " << r.k << " " << r.l;
            }
        }
    }
}

// Which F^2: the Friedel mean for powder data, |F(h)|^2 for a single-crystal
// list (|Irf| 4) or an integrated-intensity pattern, unless |ipow| >= 2 asks
// for the mean; quartz 1 1 0, where the two differ.
TEST_F(StructureFactors, FriedelMeanOrExactByKindOfData) {
    const auto phases = cctbx_phases();
    const sf_phase& quartz = phases[3];
    const sf_reflection& r = quartz.refl[3];
    ASSERT_GT(std::fabs(r.f2_exact - r.f2_mean), 10.0);
    struct row {
        int irf;
        bool integrated;
        int ipow;
        bool exact;
    };
    const row rows[] = {{0, false, 0, false}, {4, false, 0, true},  {4, false, 1, true},  {4, false, 2, false},
                        {0, true, 0, true},   {0, true, -3, false}, {2, true, -1, true}, {4, true, -2, false}};
    for (const row& c : rows) {
        SCOPED_TRACE("Irf " + std::to_string(c.irf) + (c.integrated ? ", integrated intensities" : "") + ", ipow " +
                     std::to_string(c.ipow));
        build_phase(quartz, false);
        qp::irf(1, 1) = c.irf;
        qp::ipow(1, 1) = c.ipow;
        quelmark_inout::cry_pat(1) = c.integrated;
        const double want = c.exact ? r.f2_exact : r.f2_mean;
        EXPECT_NEAR(f2_of(r), want, 3.0e-4 * want);
        quelmark_inout::cry_pat(1) = false;
        qp::ipow(1, 1) = 0;
    }
}

// Every derivative of F^2 against central differences of F^2: coordinates,
// B, occupancy and the six beta of every atom, in the Friedel mean and in
// |F(h)|^2, with and without f'' (the Friedel-mean derivatives leave out
// only products with an imaginary form factor of an object, so they are
// exact for atoms).  Each value moves by its multiplier times the shift of
// its parameter, so the derivative by the parameter is the multiplier times
// the derivative by the value: a negative code turns the sign, a multiplier
// of 0.5 or 2 scales it, and two values with one parameter number add (the
// last atom's y tied to the first atom's x with multiplier 2, as the
// symmetry ties y = 2x on a site x, 2x, z).
TEST_F(StructureFactors, DerivativesAgreeWithCentralDifferences) {
    const auto phases = cctbx_phases();
    struct row {
        int phase;
        bool neutrons;
        int irf;
        bool keep_fpp;
    };
    const row rows[] = {{2, false, 0, true}, {3, true, 0, false}, {3, false, 0, true}, {3, false, 4, true},
                        {4, false, 0, true}, {4, false, 0, false}, {4, false, 4, true}, {1, false, 4, true}};
    for (const row& c : rows) {
        const sf_phase& p = phases[static_cast<std::size_t>(c.phase - 1)];
        SCOPED_TRACE(p.name + (c.neutrons ? ", neutrons" : ", X-rays") + ", Irf " + std::to_string(c.irf));
        build_phase(p, c.neutrons);
        qp::irf(1, 1) = c.irf;
        if (!c.keep_fpp)
            for (int k = 1; k <= qp::N_SPE; ++k) qp::dfpp(k, 1) = 0.0f;
        // Every slot of every atom refined, each with its own number; the
        // first atom's z with a negative code, the last atom's y sharing the
        // number of the first atom's x.
        struct slot_ref {
            int g, s;
        };
        std::vector<slot_ref> slots;
        int num = 0;
        for (int g = 1; g <= qp::natom(1); ++g) {
            for (int s : {1, 2, 3, 4, 5, 13, 14, 15, 16, 17, 18}) {
                if (s >= 13 && qp::n_t(g) < 2) continue;
                qp::lp(g, s) = ++num;
                qp::a(g, s) = (g == 1 && s == 3) ? -1.0f : (s == 4 || s == 16) ? 0.5f : 1.0f;
                slots.push_back({g, s});
            }
        }
        const int shared = qp::natom(1) > 1 ? qp::lp(qp::natom(1), 2) : 0;
        if (shared != 0) {
            qp::lp(qp::natom(1), 2) = qp::lp(1, 1);
            qp::a(qp::natom(1), 2) = 2.0f;
        }
        qp::maxs = num;
        for (const auto& r : p.refl) {
            for (int k = 1; k <= num; ++k) qp::deriv(k) = 0.0f;
            f2_of(r);
            std::vector<double> fd(static_cast<std::size_t>(num) + 1, 0.0);
            double scale = 0.0;
            for (const slot_ref& sr : slots) {
                const float step = sr.s <= 3 ? 1.0e-3f : sr.s == 4 ? 2.0e-2f : sr.s == 5 ? 1.0e-3f : 2.0e-4f;
                const float v = qp::xl(sr.g, sr.s);
                const int saved = qp::maxs;
                qp::maxs = 0;
                // Central differences at two steps, extrapolated (Richardson) so
                // that the cubic term of F^2 drops out.
                const auto central = [&](float e) {
                    qp::xl(sr.g, sr.s) = v + e;
                    const double fp = f2_of(r);
                    qp::xl(sr.g, sr.s) = v - e;
                    const double fm = f2_of(r);
                    qp::xl(sr.g, sr.s) = v;
                    return (fp - fm) / (2.0 * static_cast<double>(e));
                };
                const double d = (4.0 * central(0.5f * step) - central(step)) / 3.0 * qp::a(sr.g, sr.s);
                qp::maxs = saved;
                fd[static_cast<std::size_t>(qp::lp(sr.g, sr.s))] += d;
                scale = std::max(scale, std::fabs(d));
            }
            for (int k = 1; k <= num; ++k) {
                if (k == shared) continue; // its value moved to the shared number
                EXPECT_NEAR(qp::deriv(k), fd[static_cast<std::size_t>(k)], 2.0e-3 * scale + 1.0e-3)
                    << "parameter " << k << " at " << r.h << " " << r.k << " " << r.l;
            }
        }
    }
}

// The operators In..Fin of an atom: the amplitude of a range is the sum of
// the amplitudes of its single operators (In = 3, Fin = 4 uses operators 3
// and 4, not 1 and 4); 0 for either uses all of them.
TEST_F(StructureFactors, OperatorRangeOfAnAtom) {
    const auto phases = cctbx_phases();
    sf_phase p = phases[2]; // PbSO4
    p.atoms.resize(1);
    p.atoms[0].x = 0.11f, p.atoms[0].y = 0.07f, p.atoms[0].z = 0.31f, p.atoms[0].occ = 1.0f;
    build_phase(p, false);
    ASSERT_EQ(qp::mltg(1), 4);
    const sf_reflection r{1, 2, 3, 0.05f};
    const auto amplitude = [&](int in, int fin) {
        qp::isap(1, 1) = in;
        qp::isap(2, 1) = fin;
        f2_of(r);
        return std::pair<float, float>(qp::asfa(1, 1), qp::bsfa(1, 1));
    };
    std::pair<float, float> single[5];
    for (int m = 1; m <= 4; ++m) single[m] = amplitude(m, m);
    // Single operators of one atom at a general site give different amplitudes.
    EXPECT_GT(std::fabs(single[3].first - single[1].first), 1.0e-2f);
    struct row {
        int in, fin;
        std::vector<int> ops;
    };
    // A range from the atom line reaching outside the operator list keeps
    // the operators inside it.
    const row rows[] = {{3, 4, {3, 4}}, {1, 4, {1, 2, 3, 4}}, {2, 3, {2, 3}}, {0, 0, {1, 2, 3, 4}},
                        {0, 2, {1, 2, 3, 4}}, {4, 3, {}},     {3, 9, {3, 4}}, {-2, 2, {1, 2}},
                        {5, 6, {}}};
    for (const row& c : rows) {
        SCOPED_TRACE("In " + std::to_string(c.in) + ", Fin " + std::to_string(c.fin));
        float a = 0.0f, b = 0.0f;
        for (int m : c.ops) a += single[m].first, b += single[m].second;
        const auto got = amplitude(c.in, c.fin);
        EXPECT_NEAR(got.first, a, 1.0e-4f);
        EXPECT_NEAR(got.second, b, 1.0e-4f);
    }
}

// Edge cases of one call: a phase without atoms; A and B stored with the
// reflection (Irf 3) added to the sum and kept; the final calculation leaves
// f'' out and derivatives alone; the phase angle when a Fourier file asks.
TEST_F(StructureFactors, EdgeCasesOfOneReflection) {
    const auto phases = cctbx_phases();
    const sf_phase& quartz = phases[3];
    build_phase(quartz, false);
    const sf_reflection& r = quartz.refl[3]; // 1 1 0: a Bijvoet difference
    {
        SCOPED_TRACE("no atoms");
        const int nat = qp::natom(1);
        qp::natom(1) = 0;
        qp::maxs = 1;
        qp::deriv(1) = 7.0f;
        EXPECT_EQ(f2_of(r), 0.0f);
        EXPECT_EQ(qp::asfa(1, 1), 0.0f);
        EXPECT_EQ(qp::deriv(1), 7.0f);
        SCOPED_TRACE("stored A and B, Irf 3");
        qp::irf(1, 1) = 3;
        qp::asfa(1, 1) = 2.0f * qp::flat(1);
        qp::bsfa(1, 1) = 1.0f * qp::flat(1);
        EXPECT_FLOAT_EQ(f2_of(r), 5.0f * static_cast<float>(qp::nlatti(1)));
        EXPECT_FLOAT_EQ(qp::asfa(1, 1), 2.0f * qp::flat(1));
        qp::irf(1, 1) = 0;
        qp::natom(1) = nat;
        qp::maxs = 0;
    }
    {
        SCOPED_TRACE("final calculation");
        qp::lp(2, 1) = 1;
        qp::maxs = 1;
        qp::deriv(1) = 0.0f;
        float f2 = 0.0f;
        const m3d::vec3_sp h{r.h, r.k, r.l};
        qsf::stfac(1, 1, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), h, r.s2, f2, true);
        EXPECT_EQ(qp::deriv(1), 0.0f);
        for (int k = 1; k <= qp::N_SPE; ++k) qp::dfpp(k, 1) = 0.0f;
        qp::maxs = 0;
        EXPECT_FLOAT_EQ(f2, f2_of(r));
        qp::lp(2, 1) = 0;
        EXPECT_NE(f2, static_cast<float>(r.f2_mean)); // the X-ray value has f''
    }
    {
        // The betas of an atom with N_t below 2 are applied but not refined.
        SCOPED_TRACE("betas of an atom with N_t 0");
        build_phase(quartz, false);
        qp::lp(2, 13) = 1;
        qp::a(2, 13) = 1.0f;
        qp::maxs = 1;
        for (int nt : {0, 2}) {
            qp::n_t(2) = nt;
            qp::deriv(1) = 0.0f;
            f2_of(r);
            if (nt == 0) EXPECT_EQ(qp::deriv(1), 0.0f);
            else EXPECT_NE(qp::deriv(1), 0.0f);
        }
        qp::lp(2, 13) = 0;
        qp::maxs = 0;
    }
    {
        SCOPED_TRACE("phase angle");
        build_phase(quartz, false);
        qp::jfou(1) = 1;
        qp::phasen(1, 1) = -1.0f;
        f2_of(r);
        const double want = std::atan2(qp::bsfa(1, 1), qp::asfa(1, 1));
        EXPECT_NEAR(qp::phasen(1, 1), want < 0 ? want + 2 * M_PI : want, 1.0e-5);
        EXPECT_GE(qp::phasen(1, 1), 0.0f);
    }
}

// The scattering factor of one atom by the kind of its species: a user
// table read at 2000 sin(theta)/lambda plus f' (also for electrons, without
// the Mott-Bethe formula); a species after the user-supplied ones, a table
// without points or user species given by coefficients (nscat > 0) from
// the nine coefficients; no species or an object, 1; the final calculation
// without f''.  One atom at the origin of P 1: F^2 = f^2 + f''^2.
TEST_F(StructureFactors, ScatteringFactorByKindOfSpecies) {
    sf_phase p;
    p.symbol = "P 1";
    p.atoms.push_back({"X1", "t1", 0, 0, 0, 0, 1.0f});
    p.species.resize(2);
    p.species[0].name = "t1";
    p.species[1].name = "c2";
    const float s2 = 0.0625f; // sin(theta)/lambda = 0.25: abscissa 500
    // Species 1: a table (10, 8, 5, 2 at 0, 500, 1000, 2000); read as
    // coefficients it gives 10 exp(-8 s2) + 5 exp(-2 s2).
    const float xs[4] = {0.0f, 500.0f, 1000.0f, 2000.0f}, vs[4] = {10.0f, 8.0f, 5.0f, 2.0f};
    const double table_f = 8.0 + 0.5, coef1_f = 10.0 * std::exp(-8.0 * s2) + 5.0 * std::exp(-2.0 * s2) + 0.5;
    // Species 2: coefficients 2 exp(-10 s2) + 1, with a table of points
    // that must not be used.
    const double coef2_f = 2.0 * std::exp(-10.0 * s2) + 1.0 - 0.75;
    struct row {
        const char* name;
        int k, nscat, npsc;
        bool electrons, final_calc;
        double f, fpp;
    };
    const row rows[] = {
        {"user table", 1, -2, 4, false, false, table_f, 0.25},
        {"user table, electrons", 1, -2, 4, true, false, table_f, 0.25},
        {"user table, final calculation", 1, -2, 4, false, true, table_f, 0.0},
        {"table without points", 1, -2, 0, false, false, coef1_f, 0.25},
        {"species after the user ones", 2, -1, 4, false, false, coef2_f, 0.125},
        {"user coefficients", 2, 2, 4, false, false, coef2_f, 0.125},
        {"no species", 0, -2, 4, false, false, 1.0, 0.0},
        {"object", -1, -2, 4, false, false, 1.0, 0.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        build_phase(p, false);
        for (int i = 1; i <= 4; ++i) {
            qp::star(i, 1, 1) = qp::star(i, 2, 1) = xs[i - 1];
            qp::ac(i, 1, 1) = vs[i - 1];
        }
        for (int c = 5; c <= 9; ++c) qp::ac(c, 1, 1) = 0.0f;
        const float c2[9] = {2.0f, 10.0f, 0, 0, 0, 0, 0, 0, 1.0f};
        for (int c = 1; c <= 9; ++c) qp::ac(c, 2, 1) = c2[c - 1];
        qp::ac(11, 2, 1) = 14.0f;
        qp::dfp(1, 1) = 0.5f, qp::dfpp(1, 1) = 0.25f;
        qp::dfp(2, 1) = -0.75f, qp::dfpp(2, 1) = 0.125f;
        qp::nscat(1) = r.nscat;
        qp::npsc(1, 1) = qp::npsc(2, 1) = r.npsc;
        qp::ptr(1, 1, 1) = r.k;
        qp::jtyp(1, 1) = r.electrons ? 4 : 0;
        float f2 = 0.0f;
        qsf::stfac(1, 1, 1, qp::mltg(1), 1, 0, qp::icet(1), m3d::vec3_sp{1, 0, 0}, s2, f2, r.final_calc);
        const double want = r.f * r.f + r.fpp * r.fpp;
        EXPECT_NEAR(f2, want, 1.0e-5 * want);
    }
}

// Electrons: the X-ray factor through the Mott-Bethe formula, 0.023934 (Z -
// fx)/s^2, for one atom of unit occupancy at the origin of P 1.
TEST_F(StructureFactors, ElectronFactorIsMottBethe) {
    sf_phase p;
    p.symbol = "P 1";
    p.atoms.push_back({"Si", "si", 0, 0, 0, 0, 1.0f});
    sf_species si;
    si.name = "si";
    const float c[9] = {6.2915f, 2.4386f, 3.0353f, 32.3337f, 1.9891f, 0.6785f, 1.541f, 81.6937f, 1.1407f};
    std::copy(c, c + 9, si.coef);
    p.species.push_back(si);
    build_phase(p, false);
    qp::ac(11, 1, 1) = 14.0f;
    qp::jtyp(1, 1) = 4;
    for (float s2 : {0.01f, 0.1f, 0.5f}) {
        const float fx = c[8] + c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) +
                         c[4] * std::exp(-c[5] * s2) + c[6] * std::exp(-c[7] * s2);
        const float fe = 0.023934f * (14.0f - fx) / s2;
        EXPECT_NEAR(f2_of({1, 0, 0, s2}), fe * fe, 1.0e-4f * fe * fe) << s2;
    }
}

} // namespace
