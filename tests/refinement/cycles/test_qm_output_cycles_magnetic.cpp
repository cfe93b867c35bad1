// The magnetic items of a cycle (mag_write): the report of each description
// against the sections gfortran writes with the same layouts
// (tests/fixtures/cycle_report/magnetic_sections.txt, made by
// tools/gen_magnetic_cycle_report_gfortran.f90), the clamps and wraps of the
// column update, the domain populations, and the arithmetic of the moment
// reports: spherical components, moduli with their standard deviations,
// components of spherical moments along the axes, the helical rules and the
// magnetisation of the cell, with the guards of zero moments, moments along
// z and cosines outside [-1, 1].
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "cycles/QM_Output_Cycles_Magnetic.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;
using oc::mat3f;
using oc::vec3f;
using quelmark_test::dump;

// ---- the arithmetic --------------------------------------------------------------------------

TEST(MagneticMomentArithmetic, SphericalComponentsOfACartesianMoment) {
    struct row {
        vec3f m, s, sph, ssph;
    };
    const row rows[] = {
        {{1, 1, 0}, {0, 0, 0}, {1.41421f, 45, 90}, {0, 0, 0}},
        {{0, -2, 0}, {0.1f, 0.2f, 0}, {2, -90, 90}, {0.2f, 0, 0}}, // |x| <= 1e-5: sphi 0 whatever sx, sy
        {{0.3f, 0.4f, 0}, {0.03f, 0.04f, 0}, {0.5f, 53.1301f, 90}, {0.0367151f, 3.88944f, 0}},
        {{-1, 0, 0}, {0, 0, 0}, {1, 180, 90}, {0, 0, 0}},
        // A zero moment: angles 0, modulus scatter averaged over directions.
        {{0, 0, 0}, {0.1f, 0.2f, 0.2f}, {0, 0, 0}, {0.173205f, 0, 0}},
        // Along z: phi 0, theta's scatter transverse over the modulus.
        {{0, 0, 2}, {0.1f, 0.1f, 0.05f}, {2, 0, 0}, {0.05f, 0, 2.86479f}},
        {{0, 0, -2}, {0.1f, 0.1f, 0.05f}, {2, 0, 180}, {0.05f, 0, 2.86479f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.m[0] << " " << r.m[1] << " " << r.m[2]);
        vec3f sph{}, ssph{};
        oc::get_spherical_components(r.m, r.s, sph, ssph);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(sph[static_cast<std::size_t>(i)], r.sph[static_cast<std::size_t>(i)], 2.0e-4f) << i;
            EXPECT_NEAR(ssph[static_cast<std::size_t>(i)], r.ssph[static_cast<std::size_t>(i)], 2.0e-4f) << i;
            EXPECT_TRUE(std::isfinite(ssph[static_cast<std::size_t>(i)]));
        }
    }
    // Rounding that puts z / M above 1 gives theta 0, not an undefined value.
    vec3f sph{}, ssph{};
    oc::get_spherical_components({1.0e-20f, 0.0f, 3.0f}, {0.1f, 0.1f, 0.1f}, sph, ssph);
    EXPECT_EQ(sph[2], 0.0f);
    for (float v : ssph) EXPECT_TRUE(std::isfinite(v));
}

class MomentCell : public ::testing::Test {
protected:
    oc::detail::moment_cell_type cell(float a, float b, float c, float gamma = 90.0f) {
        krsl_crystal_metrics::crystal_cell_type cp;
        krsl_crystal_metrics::set_crystal_cell({a, b, c}, {90, 90, gamma}, cp);
        oc::detail::moment_cell_type m;
        m.side = {a, b, c};
        m.cosa = {0, 0, gamma == 90.0f ? 0.0f : std::cos(gamma * 3.14159265f / 180.0f)};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                m.crysort[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = cp.Cr_Orth_cel(i + 1, j + 1);
                m.matr[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = cp.Orth_Cr_cel(i + 1, j + 1);
            }
        return m;
    }
};

TEST_F(MomentCell, ModulusAndItsStandardDeviationFromTheCovariance) {
    const auto c = cell(5, 6, 7);
    float mod = 0.0f;
    double var = 0.0;
    mat3f cov{};
    cov[0][0] = cov[1][1] = 0.01f;
    EXPECT_NEAR(oc::detail::modulus_sigma(c, {3, 4, 0}, cov, mod, var), 0.1f, 1.0e-6f);
    EXPECT_NEAR(mod, 5.0f, 1.0e-6f);
    cov[0][1] = cov[1][0] = 0.01f; // the cross terms raise V to 0.49
    EXPECT_NEAR(oc::detail::modulus_sigma(c, {3, 4, 0}, cov, mod, var), 0.14f, 1.0e-6f);
    EXPECT_NEAR(var, 0.49, 1.0e-6);
    // A zero moment: the scatter of the components, finite.
    cov = mat3f{};
    cov[0][0] = 0.03f;
    EXPECT_NEAR(oc::detail::modulus_sigma(c, {0, 0, 0}, cov, mod, var), 0.1f, 1.0e-6f);
    EXPECT_EQ(mod, 0.0f);
}

TEST_F(MomentCell, ComponentsOfASphericalMomentAlongTheAxes) {
    const auto c = cell(5, 5, 5);
    vec3f s{};
    mat3f cov{};
    cov[0][0] = 0.01f; // Rm refined, standard deviation 0.1
    vec3f p = oc::detail::axis_components(c.side, c.matr, {2, 0, 90}, cov, s);
    EXPECT_NEAR(p[0], 2.0f, 1.0e-6f);
    EXPECT_NEAR(p[1], 0.0f, 1.0e-6f);
    EXPECT_NEAR(p[2], 0.0f, 1.0e-6f);
    EXPECT_NEAR(s[0], 0.1f, 1.0e-6f);
    EXPECT_NEAR(s[1], 0.0f, 1.0e-6f);
    EXPECT_NEAR(s[2], 0.0f, 1.0e-6f);
    cov = mat3f{};
    cov[2][2] = 1.0f; // theta refined, one degree
    p = oc::detail::axis_components(c.side, c.matr, {2, 0, 90}, cov, s);
    EXPECT_NEAR(s[2], 2.0f * 0.017453f, 1.0e-5f);
    EXPECT_NEAR(s[0], 0.0f, 1.0e-6f);
    // Rm = 0: no modulus term, and the angle terms carry M.
    cov[0][0] = 0.01f;
    p = oc::detail::axis_components(c.side, c.matr, {0, 30, 40}, cov, s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p[static_cast<std::size_t>(i)], 0.0f);
        EXPECT_EQ(s[static_cast<std::size_t>(i)], 0.0f);
    }
}

TEST(MagneticMomentArithmetic, HelicalRulesKeepIPerpendicularToR) {
    vec3f im{0.5f, 0.5f, 0.3f};
    EXPECT_TRUE(oc::detail::perpendicular_iz({0, 0, 0}, {0, 0, 1}, im));
    EXPECT_NEAR(im[2], 0.0f, 1.0e-7f);
    // Oblique cell: R.I = 0 in the metric of the unit axis vectors.
    const vec3f cosa{0.1f, -0.2f, 0.3f}, r{0.4f, 0.7f, 1.1f};
    im = {0.5f, -0.3f, 9.0f};
    ASSERT_TRUE(oc::detail::perpendicular_iz(cosa, r, im));
    const float g[3][3] = {{1, cosa[2], cosa[1]}, {cosa[2], 1, cosa[0]}, {cosa[1], cosa[0], 1}};
    float dot = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) dot += r[static_cast<std::size_t>(i)] * g[i][j] * im[static_cast<std::size_t>(j)];
    EXPECT_NEAR(dot, 0.0f, 1.0e-5f);
    // A zero denominator keeps Iz.
    im = {0.5f, 0.5f, 0.3f};
    EXPECT_FALSE(oc::detail::perpendicular_iz({0, 0, 0}, {1, 0, 0}, im));
    EXPECT_EQ(im[2], 0.3f);

    struct row {
        float phr, thr, phi, thi, phi_out, thi_out;
    };
    const row rows[] = {{10, 30, 0, 150, 10, 120}, // more than 90 apart
                        {10, 90, 0, 90, 100, 90},
                        // Both near the pole: -cot cot < -1 is clamped, not NaN.
                        {10, 10, 0, 20, 190, 20},
                        {10, 170, 0, 160, 190, 160}};
    for (const row& rr : rows) {
        float phi = rr.phi, thi = rr.thi;
        oc::detail::perpendicular_spherical(rr.phr, rr.thr, phi, thi);
        EXPECT_NEAR(phi, rr.phi_out, 1.0e-3f) << rr.thr << " " << rr.thi;
        EXPECT_NEAR(thi, rr.thi_out, 1.0e-4f);
    }
}

TEST_F(MomentCell, MagnetisationPropagatesThroughTheSummedMatrices) {
    const auto c = cell(4, 4, 6);
    const mat3f id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const mat3f two{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}; // keeps a moment along c
    const mat3f rev{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}; // reverses every moment
    const std::vector<vec3f> m{{0, 0, 2}}, s{{0, 0, 0.1f}};
    // The two images of one atom are one parameter: 4 +- 0.2.
    auto r = oc::detail::magnetisation(c, {id, two}, m, s, {1.0f});
    EXPECT_NEAR(r.m[2], 4.0f, 1.0e-6f);
    EXPECT_NEAR(r.sigma[2], 0.2f, 1.0e-6f);
    EXPECT_NEAR(r.modulus, 4.0f, 1.0e-5f);
    EXPECT_NEAR(r.modulus_sigma, 0.2f, 1.0e-5f);
    // Images that cancel leave neither moment nor scatter.
    r = oc::detail::magnetisation(c, {id, rev}, m, s, {1.0f});
    EXPECT_NEAR(r.m[2], 0.0f, 1.0e-7f);
    EXPECT_NEAR(r.sigma[2], 0.0f, 1.0e-7f);
    // Occupancy 0.5 halves the contribution and its standard deviation;
    // two independent atoms add in quadrature.
    r = oc::detail::magnetisation(c, {id, two}, {{0, 0, 2}, {0, 0, 1}}, {{0, 0, 0.1f}, {0, 0, 0.1f}}, {0.5f, 1.0f});
    EXPECT_NEAR(r.m[2], 4.0f, 1.0e-6f);
    EXPECT_NEAR(r.sigma[2], std::sqrt(0.01f + 0.04f), 1.0e-6f);
}

// A tetragonal lattice (a = 4, c = 6) in the setting a' = a, b' = a + b,
// c' = c (b' = 4 sqrt 2, gamma' = 45): its two-fold axis along [110] maps
// a' to b' - a' and keeps b', a matrix that mixes axes of different lengths.
// A moment of 2 along a' and its image 2 along b of the tetragonal cell add
// to 2 sqrt 2 along b' (by hand, Cartesian: 2 (1, 0) + 2 (0, 1)); the
// matrices act on the components along the lattice vectors, not on those
// along their unit vectors.
TEST_F(MomentCell, MagnetisationInASettingThatMixesAxesOfDifferentLengths) {
    const float s2 = std::sqrt(2.0f);
    const auto c = cell(4.0f, 4.0f * s2, 6.0f, 45.0f);
    const mat3f id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const mat3f two{{{-1, 0, 0}, {1, 1, 0}, {0, 0, -1}}};
    const auto r = oc::detail::magnetisation(c, {id, two}, {{2, 0, 0}}, {{0.1f, 0, 0}}, {1.0f});
    EXPECT_NEAR(r.m[0], 0.0f, 1.0e-5f);
    EXPECT_NEAR(r.m[1], 2.0f * s2, 1.0e-5f);
    EXPECT_NEAR(r.m[2], 0.0f, 1.0e-5f);
    EXPECT_NEAR(r.modulus, 2.0f * s2, 1.0e-5f);
    // The sigma of the moment along a' moves with it: 0.1 sqrt 2 along b'.
    EXPECT_NEAR(r.sigma[1], 0.1f * s2, 1.0e-6f);
}

// ---- the report of a cycle -------------------------------------------------------------------

class MagneticCycle : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
        make_pattern(20, 10.0f, 0.1f, 10);
        qp::nphase = 1;
        qp::natom(1) = 1;
        qp::jbt(1) = 1;
        qp::isym(1) = 1;
        qp::jhelix(1) = qp::ianis(1) = qp::nmagc(1) = qp::nph_magdom(1) = qp::n_bas(1) = 0;
        qp::gshubnikov(1) = qp::sup_spc(1) = qp::mom_spher_calc(1) = false;
        qp::ref_magmodes(1) = false;
        qp::symmetry_modes = false;
        qp::f_pat(1) = 1;
        krsl_crystal_metrics::set_crystal_cell({5, 6, 7}, {90, 90, 90}, qp::cellp(1));
        for (int i = 1; i <= 3; ++i) {
            qp::savec(1, i, 1) = qp::cellp(1).cell_par(i);
            qp::savec(1, i + 3, 1) = 90.0f;
        }
        for (int g = 1; g <= 2; ++g) atom(g, g == 1 ? "Fe1" : "Fe2");
        qp::relax(1) = qp::relax(2) = qp::relax(3) = qp::relax(4) = 1.0f;
        qp::nrell = 0;
        qp::jcil = 0;
        qp::t_chi2 = 2.5f;
        qp::t_s2 = 10.0f;
    }
    static void atom(int g, const char* label) {
        qp::atext(g) = label;
        qp::n_t(g) = 1;
        qp::ikv(g) = 0;
        for (int k = 1; k <= qp::NAT_P; ++k) {
            qp::xl(g, k) = qp::a(g, k) = 0.0f;
            qp::lp(g, k) = 0;
        }
        qp::xl(g, 5) = 1.0f;
    }
    static void refine(int g, int k, int ip, float value, float solution, float variance) {
        qp::xl(g, k) = value;
        qp::lp(g, k) = ip;
        qp::a(g, k) = 1.0f;
        qp::vx(ip) = solution;
        qp::rjac(ip, ip) = variance;
        qp::maxs = std::max(qp::maxs, ip);
    }
    void run(bool spherical) {
        oc::cycle_state_type st;
        st.print = st.final_call = true;
        st.isdone.assign(static_cast<std::size_t>(qp::maxs) + 1, 0);
        oc::mag_write(qp::natom(1), 1, 0, st, spherical);
    }
    std::vector<std::string> summary() {
        krsl_text_records::flush_unit(8);
        return file_lines("summary.txt");
    }
    void expect_blocks(const std::string& name) {
        const auto blocks = quelmark_test::fixture_blocks("cycle_report/magnetic_sections.txt");
        EXPECT_EQ(listing(), blocks.at(name + " listing")) << dump(listing());
        EXPECT_EQ(summary(), blocks.at(name + " summary")) << dump(summary());
    }
};

TEST_F(MagneticCycle, CrystallographicComponentsRestraintsAndMagnetisation) {
    // Standard deviations 2^-6, 2^-5 and 2^-7: exact in binary, so that the
    // truncated integer fields do not hang on the last bit.
    refine(1, 6, 1, 0.5f, 0.1f, 0.000244140625f);
    refine(1, 8, 2, 2.0f, -0.05f, 0.0009765625f);
    refine(1, 12, 3, 1.25f, 0.1f, 0.00006103515625f);
    qp::rjac(1, 2) = qp::rjac(2, 1) = 0.0002f;
    qp::nmagc(1) = 1;
    qp::napcm(1) = 2;
    qp::sumacm(1) = 0.5f;
    qp::rmsm(1) = 0.1234f;
    for (int j = 1; j <= qp::NCONST; ++j) qp::noapply_momc(j, 1) = 0;
    qp::gshubnikov(1) = true;
    auto& grp = qp::mspg(1);
    grp.multiplicity = 2;
    grp.moment_operators.deallocate();
    grp.moment_operators.allocate(1, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            grp.moment_operators(1).rotation(i, j) = i == j ? 1 : 0;
            grp.moment_operators(2).rotation(i, j) = i == j ? (i == 3 ? 1 : -1) : 0;
        }
    run(false);
    expect_blocks("crystal");
    EXPECT_FLOAT_EQ(qp::mom_ph(3, 1, 1), 1.95f);
    EXPECT_FLOAT_EQ(qp::smom_ph(3, 1, 1), 0.03125f);
    EXPECT_TRUE(qp::mom_spher_calc(1));
    EXPECT_NEAR(qp::xl(1, 12), 0.35f, 1.0e-6f); // the integer part of the magnetic phase is dropped
    // The standard deviation of a refined parameter is recorded once.
    EXPECT_FLOAT_EQ(qp::svalx(1), 0.015625f);
    grp.moment_operators.deallocate();
    grp.multiplicity = 0;
}

TEST_F(MagneticCycle, SphericalComponentsWithCorrelatedAngles) {
    qp::jbt(1) = -1;
    refine(1, 6, 1, 2.0f, 0.1f, 0.01f);
    refine(1, 7, 2, 30.0f, 5.0f, 1.0f);
    refine(1, 8, 3, 60.0f, -3.0f, 4.0f);
    qp::rjac(2, 3) = qp::rjac(3, 2) = 0.5f;
    qp::xl(1, 12) = 0.2f;
    run(true);
    expect_blocks("spherical");
    EXPECT_FLOAT_EQ(qp::mom_spher(2, 1, 1), 35.0f);
    EXPECT_FLOAT_EQ(qp::smom_spher(3, 1, 1), 2.0f);
}

TEST_F(MagneticCycle, ConicalStructureListsTheAxisOfTheFirstAtomOnly) {
    qp::jbt(1) = 5;
    qp::natom(1) = 2;
    refine(1, 6, 1, 2.5f, 0.1f, 0.01f);
    refine(1, 7, 2, 40.0f, 2.0f, 0.25f);
    qp::xl(1, 8) = 0.3f;
    qp::xl(1, 9) = 20.0f;
    qp::xl(1, 10) = 60.0f;
    qp::xl(2, 6) = 2.5f;
    qp::xl(2, 7) = 40.0f;
    qp::xl(2, 8) = 0.8f;
    run(false);
    expect_blocks("conical");
}

TEST_F(MagneticCycle, HelixClampsItsAmplitudesAndWrapsItsAngles) {
    qp::jhelix(1) = 2;
    refine(1, 6, 1, 0.0f, 0.00005f, 1.0e-6f);
    refine(1, 8, 2, 355.0f, 10.0f, 4.0f);
    qp::xl(1, 7) = 1.5f;
    qp::xl(1, 9) = 20.0f;
    qp::xl(1, 10) = 30.0f;
    qp::xl(1, 12) = 0.1f;
    run(true);
    expect_blocks("complex");
    EXPECT_FLOAT_EQ(qp::xl(1, 6), 0.0001f);
    EXPECT_NEAR(qp::xl(1, 8), 5.0f, 1.0e-4f);
}

TEST_F(MagneticCycle, BasisFunctionCoefficientsRoundTheirDeviations) {
    qp::isym(1) = -2;
    qp::n_bas(1) = 3;
    qp::icompl(1, 1) = 0;
    qp::icompl(2, 1) = 1;
    qp::icompl(3, 1) = 0;
    refine(1, 6, 1, 0.3f, 0.02f, 0.0025f);
    refine(1, 7, 2, 0.51234f, 0.0f, 0.000125f * 0.000125f);
    qp::xl(1, 8) = -0.2f;
    run(false);
    expect_blocks("basis");
}

TEST_F(MagneticCycle, DomainPopulationsNormaliseAndReportMagnitudes) {
    qp::xl(1, 6) = 1.0f;
    qp::nph_magdom(1) = 1;
    auto& md = qp::magdom(1);
    md = qp::magdom_type{};
    md.n_domains = 3;
    md.population(1, 1) = 0.5f;
    md.population(1, 2) = 0.3f;
    md.population(1, 3) = 0.2f;
    md.population_number(1, 1) = 1;
    md.population_code(1, 1) = 1.0f;
    // A negative multiplier: the standard deviation is still a magnitude.
    md.population_number(1, 2) = 2;
    md.population_code(1, 2) = -1.0f;
    qp::maxs = 2;
    qp::vx(1) = 0.05f;
    qp::vx(2) = 0.02f;
    qp::rjac(1, 1) = 0.0001f;
    qp::rjac(2, 2) = 0.0004f;
    run(false);
    expect_blocks("domains");
    EXPECT_NEAR(md.population(1, 3), 0.17f, 1.0e-6f);
    md = qp::magdom_type{};
    qp::nph_magdom(1) = 0;
}

// The moment tables hold as many magnetic atoms as a phase has (more than
// the 48 of a fixed table), each in the order of the phase's atoms.
TEST_F(MagneticCycle, MomentTablesAreSizedByThePhase) {
    constexpr int n = 60;
    qp::natom(1) = n;
    for (int g = 1; g <= n; ++g) {
        atom(g, "Fe");
        qp::xl(g, 8) = 0.01f * static_cast<float>(g);
    }
    qp::n_t(2) = 0; // no moment: not counted
    run(false);
    EXPECT_GE(qp::mom_ph.ubound(2), n - 1);
    EXPECT_FLOAT_EQ(qp::mom_ph(3, 1, 1), 0.01f);
    EXPECT_FLOAT_EQ(qp::mom_ph(3, 2, 1), 0.03f);
    EXPECT_FLOAT_EQ(qp::mom_ph(3, n - 1, 1), 0.01f * static_cast<float>(n));
}

// Descriptions whose reports fill no moment table write no magnetisation,
// whatever earlier calls left in the tables.
TEST_F(MagneticCycle, NoMagnetisationFromTablesAConicalReportDoesNotFill) {
    qp::jbt(1) = 5;
    qp::gshubnikov(1) = true;
    qp::size_moment_tables(1);
    qp::mom_ph(3, 1, 1) = 7.0f;
    run(false);
    for (const std::string& l : listing()) EXPECT_EQ(l.find("Magnetization"), std::string::npos) << l;
    for (const std::string& l : summary()) EXPECT_EQ(l.find("Magnetization"), std::string::npos) << l;
}

// Components tied to one parameter (Mx = My, one code) move together: a
// fourfold axis that turns a onto b cancels their scatter in Ma and doubles
// it in Mb, in the crystallographic and in the spherical description.
TEST_F(MagneticCycle, MagnetisationFollowsComponentsThatShareAParameter) {
    qp::gshubnikov(1) = true;
    auto& grp = qp::mspg(1);
    grp.multiplicity = 2;
    grp.moment_operators.deallocate();
    grp.moment_operators.allocate(1, 2);
    const int four[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            grp.moment_operators(1).rotation(i, j) = i == j ? 1 : 0;
            grp.moment_operators(2).rotation(i, j) = four[i - 1][j - 1];
        }
    auto line = [&](const std::vector<std::string>& lines, const std::string& head) {
        for (const std::string& l : lines)
            if (l.rfind(head, 0) == 0) return l.substr(head.size());
        return std::string("(missing)");
    };
    // A fourfold axis along c is a symmetry of a cell with a = b only.
    krsl_crystal_metrics::set_crystal_cell({5, 5, 7}, {90, 90, 90}, qp::cellp(1));
    for (int i = 1; i <= 3; ++i) qp::savec(1, i, 1) = qp::cellp(1).cell_par(i);
    // Mx = My = 1 +- 0.1 on parameter 1: M = (0, 2, 0), sigma (0, 0.2, 0).
    refine(1, 6, 1, 1.0f, 0.0f, 0.01f);
    refine(1, 7, 1, 1.0f, 0.0f, 0.01f);
    run(false);
    EXPECT_EQ(line(listing(), " => Magnetization Vector  per unit cell:"),
              "   0.000( 0.000)    2.000( 0.200)    0.000( 0.000)");
    EXPECT_EQ(line(summary(), " => Module of Magnetization per unit cell:"), "   2.000( 0.200)");
    // The spherical description of the same: modulus sqrt 2 refined, phi 45
    // and theta 90 fixed (in the cell a = b phi 45 lies along [110]).
    atom(1, "Fe1");
    qp::jbt(1) = -1;
    refine(1, 6, 1, std::sqrt(2.0f), 0.0f, 0.02f);
    qp::xl(1, 7) = 45.0f;
    qp::xl(1, 8) = 90.0f;
    ASSERT_EQ(krsl_text_records::open_unit(8, path("summary.txt"), "replace"), 0);
    run(true);
    // (Mc is the rounding-level M cos 90 degrees, whose sign is not asked.)
    EXPECT_EQ(line(summary(), " => Magnetization Vector per unit cell:").substr(0, 34),
              "   0.000( 0.000)    2.000( 0.200) ");
    grp.moment_operators.deallocate();
    grp.multiplicity = 0;
}

} // namespace
