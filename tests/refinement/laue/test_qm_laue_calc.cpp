// Tests of the Laue calculation: anglesite PbSO4 (P n m a) with the neutron
// F^2 of the cctbx fixture (tests/fixtures/structure_factors/
// structure_factors_cctbx.txt) as the reference of the independent
// reflections; equivalent measurements sharing them; the stores of the
// kernels and the profile store left alone; every derivative path against
// central differences and the normal equations against a dense
// recomputation; the kernel rules of the Laue phase kinds; the domain
// calculation with the Laue corrections.  The corrections are a model of
// this test (a flux exp(-c lambda) times a Lorentz factor) put in through
// the module's hook, so that the calculation is tested on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "laue/QM_Laue_Calc.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "sfac/QM_Structure_Factors.h"
#include "reflections/QM_Reflections.h"
#include "refinement/structure_factor_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace ql = qm_laue;
namespace m3d = krsl_math_3d;

constexpr int laue_slots = 60;
constexpr int n_independent = 6;

void clear_equations() {
    for (int k = 1; k <= qp::maxparam; ++k) {
        qp::vx(k) = 0.0f;
        for (int j = 1; j <= qp::maxparam; ++j) qp::rjac(k, j) = 0.0f;
    }
}

class LaueCalcTest : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 120;
        qp::maxparam = 40;
        qp::maxoverl = 4;
        qp::maxreflx = laue_slots;
        qp::allocate_arrays();
        reset_structure_model();
        phases = cctbx_phases();
        pb = phases[2];
        ASSERT_EQ(pb.name, "PbSO4");
        qp::nphase = 1;
        qp::maxs = 0;
        qp::domains = false;
        qp::icryg = 0;
        build_phase(pb, true, 1);
        for (int k = 1; k <= qp::MPAR; ++k) {
            qp::par(1, k, 1) = 0.0f;
            qp::lpar(1, k, 1) = 0;
        }
        qp::par(1, 1, 1) = 10.0f;
        qp::par(1, 2, 1) = 4.0f;
        qp::par(1, 6, 1) = 1.0f / (8.4797f * 8.4797f);
        qp::par(1, 7, 1) = 1.0f / (5.3988f * 5.3988f);
        qp::par(1, 8, 1) = 1.0f / (6.9593f * 6.9593f);
        qp::irf(1, 1) = 4;
        qp::jtyp(1, 1) = 1;
        qp::rmua(1, 1) = 1.0f;
        qp::rmub(1, 1) = 0.0f;
        qp::rmuc(1, 1) = 0.0f;
        qp::q_i2(1, 1) = 0.0f;
        qp::n_domains(1) = qp::nph_magdom(1) = qp::iextinc(1) = qp::nvk(1) = 0;
        qp::itypdata(1, 1) = qp::ipow(1, 1) = 0;
        qp::sup_spc(1) = false;
        qp::jcontr(1, 1) = 1;
        qp::npari(1) = 0;
        qp::nobs(1, 1) = 0;
        qi::cry_pat(1) = true;
        qi::cry_mphas(1) = false;
        qp::ixunit(1) = 10;
        qp::iwgt(1) = 0;
        qp::w_pat(1) = 1.0f;
        qp::icycle_c = 2;
        qp::jlkh(1) = 0;
        clear_equations();
        // The independent reflections: the first six of the fixture.
        ql::n_ind_ref(1) = n_independent;
        ql::l_column(1) = 1;
        ql::l_nph = 1;
        ql::l_hkl.allocate(1, 3, 1, n_independent, 1, 1, 0);
        ql::l_sintl.allocate(1, n_independent, 1, 1, 0.0f);
        ql::l_ihkl.allocate(1, n_independent, 1, 1, 0);
        ql::l_meas.allocate(1, n_independent, 1, 1, qp::log32{});
        ql::stf.allocate(1, n_independent, 1, 1, 0.0f);
        for (int m = 1; m <= n_independent; ++m) {
            const auto& x = pb.refl[static_cast<std::size_t>(m - 1)];
            ql::l_hkl(1, m, 1) = static_cast<int>(x.h);
            ql::l_hkl(2, m, 1) = static_cast<int>(x.k);
            ql::l_hkl(3, m, 1) = static_cast<int>(x.l);
            ql::l_sintl(m, 1) = std::sqrt(x.s2);
            ql::l_meas(m, 1) = true;
        }
        for (auto* a : {&ql::d_wave, &ql::d_flux, &ql::d_eff, &ql::d_ext, &ql::d_abs}) a->allocate(1, laue_slots, 1.0f);
        ql::d_ihkl.allocate(1, 3, 1, laue_slots, 0);
        ql::laue_correction = test_correction;
    }
    void TearDown() override {
        ql::laue_correction = ql::built_correction();
        qp::domains = false;
        structure_factor_test::TearDown();
    }
    // The correction of this test: Lorentz factor refs(3) times the flux
    // exp(-c lambda), c = glb(41); relative derivative -lambda at lglb(41).
    static void test_correction(int p, int l, int, const m3d::vec3_sp&, float, float lambda, float, int k) {
        const float phi = std::exp(-qp::glb(41, p) * lambda);
        qp::corr(l, p) = qp::refs(l, 3, p) * phi;
        ql::d_flux(k) = phi;
        const int num = qp::lglb(41, p);
        if (num >= 1 && num <= qp::maxs) qp::deriv(num) = -lambda;
    }
    // Measured reflection n (1 = the first read, at the top slot) of
    // independent reflection i, as the equivalent (sh, sk, sl) of its indices.
    void measure(int nth, int i, float lambda, float obs, float sigma, int code = 1, int sh = 1, int sl = 1) {
        const int r = laue_slots + 1 - nth;
        const auto& x = pb.refl[static_cast<std::size_t>(i - 1)];
        qp::irefs(r, 1) = reflections_mod::encode_irefs(1, 0, sh * static_cast<int>(x.h), static_cast<int>(x.k),
                                                        sl * static_cast<int>(x.l));
        qp::kr(r, 1) = i;
        qp::fobs(r, 1) = obs;
        qp::sigm(r, 1) = sigma;
        qp::icod(r, 1) = code;
        qp::ihkl(r, 1) = 0;
        const float s = std::sqrt(x.s2);
        qp::refs(r, 4, 1) = s;
        qp::refs(r, 5, 1) = lambda;
        qp::refs(r, 3, 1) = 1.0f / (s * lambda * s * lambda);
        qp::nobs(1, 1) = std::max(qp::nobs(1, 1), nth);
    }
    float f2_ref(int i) const { return static_cast<float>(pb.refl[static_cast<std::size_t>(i - 1)].f2_neutron); }
    std::vector<sf_phase> phases;
    sf_phase pb;
};

TEST_F(LaueCalcTest, EquivalentMeasurementsShareTheirIndependentReflection) {
    qp::glb(41, 1) = 0.3f;
    // Independent reflection 2 measured twice (as h k l and -h k -l, at two
    // wavelengths), 4 once, 5 once with an excluded code, one measurement
    // without an assignment.
    measure(1, 2, 1.0f, 5.0f, 1.0f);
    measure(2, 2, 1.6f, 5.0f, 1.0f, 2, -1, -1);
    measure(3, 4, 1.2f, 5.0f, 1.0f);
    measure(4, 5, 1.2f, 5.0f, 1.0f, 0);
    measure(5, 3, 1.2f, 5.0f, 1.0f);
    qp::kr(laue_slots - 4, 1) = 0;
    ql::l_meas(1, 1) = false;
    ql::stf(1, 1) = -7.0f; // an unmeasured reflection keeps its old value
    // Slots 1 .. 6 (the independent-reflection numbers) hold another list:
    // the kernels must not write there.
    for (int r = 1; r <= n_independent; ++r) {
        qp::asfa(r, 1) = 111.0f;
        qp::bsfa(r, 1) = 222.0f;
        qp::bk(qp::maxpoint - qp::maxreflx + r, 1) = 333.0f;
    }
    // The profile store keeps its shape and values.
    ASSERT_TRUE(qp::dersto.allocated());
    const long d1 = qp::dersto.ubound(1), d2 = qp::dersto.ubound(2);
    qp::dersto(1, 1) = 42.0f;
    ql::calc_integ_intens_laue(1, 0);
    for (int m : {2, 4, 5}) EXPECT_NEAR(ql::stf(m, 1), f2_ref(m), 2.0e-3f * f2_ref(m) + 1.0e-4f) << m;
    // Reflection 3 is measured only by the unassigned slot: not computed.
    EXPECT_FLOAT_EQ(ql::stf(3, 1), 0.0f);
    EXPECT_FLOAT_EQ(ql::stf(1, 1), -7.0f);
    const int r1 = laue_slots, r2 = laue_slots - 1;
    EXPECT_FLOAT_EQ(qp::ff(r1, 1), ql::stf(2, 1));
    EXPECT_FLOAT_EQ(qp::ff(r2, 1), ql::stf(2, 1));
    EXPECT_FLOAT_EQ(qp::ff(laue_slots - 3, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::corr(laue_slots - 3, 1), 1.0f);
    EXPECT_FLOAT_EQ(qp::ff(laue_slots - 4, 1), 0.0f);
    // Both measurements carry the kernel's values of their reflection.
    EXPECT_FLOAT_EQ(qp::asfa(r2, 1), qp::asfa(r1, 1));
    EXPECT_FLOAT_EQ(qp::bsfa(r2, 1), qp::bsfa(r1, 1));
    EXPECT_NEAR(qp::asfa(r1, 1) * qp::asfa(r1, 1) + qp::bsfa(r1, 1) * qp::bsfa(r1, 1), ql::stf(2, 1),
                1.0e-3f * ql::stf(2, 1));
    for (int r = 1; r <= n_independent; ++r) {
        EXPECT_FLOAT_EQ(qp::asfa(r, 1), 111.0f);
        EXPECT_FLOAT_EQ(qp::bsfa(r, 1), 222.0f);
        EXPECT_FLOAT_EQ(qp::bk(qp::maxpoint - qp::maxreflx + r, 1), 333.0f);
    }
    EXPECT_EQ(qp::dersto.ubound(1), d1);
    EXPECT_EQ(qp::dersto.ubound(2), d2);
    EXPECT_FLOAT_EQ(qp::dersto(1, 1), 42.0f);
    // Corrections of each measurement at its own wavelength; the used
    // measurements are numbered in reading order.
    EXPECT_NEAR(qp::corr(r1, 1), qp::refs(r1, 3, 1) * std::exp(-0.3f), 1.0e-5f * qp::corr(r1, 1));
    EXPECT_NEAR(qp::corr(r2, 1), qp::refs(r2, 3, 1) * std::exp(-0.48f), 1.0e-5f * qp::corr(r2, 1));
    EXPECT_EQ(ql::i_dim, 3);
    EXPECT_FLOAT_EQ(ql::d_wave(1), 1.0f);
    EXPECT_FLOAT_EQ(ql::d_wave(2), 1.6f);
    EXPECT_FLOAT_EQ(ql::d_wave(3), 1.2f);
    const auto& kept = ql::measurement_factors(1, 1);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_FLOAT_EQ(kept[1].flux, std::exp(-0.48f));
}

// One refined quantity: where its value lives and its parameter number.
struct laue_param {
    const char* what;
    std::function<float&()> value;
    float step;
};

// The observations as the calculation forms them, from ff and corr: the
// calculated sum of each group, its observed value, sigma and weight.
struct laue_obs {
    float fo, yc, w;
};
std::vector<laue_obs> observations(bool domain_run) {
    std::vector<laue_obs> out;
    int first = 0, last = 0;
    qm_single_xtal::phase_slots(1, 1, first, last);
    const auto dom = qm_single_xtal::domain_fractions(1, 1);
    float yc = 0.0f;
    for (int l = last; l >= first; --l) {
        const int g = std::abs(qp::icod(l, 1));
        const float s = domain_run && dom.nd > 0 ? dom.s0 * dom.x(g) : qp::par(1, ql::laue_scale_slot(g), 1);
        if (g != 0) yc += s * qp::corr(l, 1) * qp::ff(l, 1);
        const float fo = qp::fobs(l, 1), sg = qp::sigm(l, 1);
        if (fo >= qp::rmub(1, 1) * sg) {
            if (g != 0) {
                float v = 0, q = 1;
                qm_single_xtal::integ_variance(1, 1, fo, yc, sg, qp::refs(l, 4, 1), v, q);
                out.push_back({fo, yc, (domain_run ? 1.0f : qp::w_pat(1)) * qp::rmua(1, 1) * q / v});
            }
            yc = 0.0f;
        } else if (fo >= 0.0f) {
            yc = 0.0f;
        }
    }
    return out;
}

void check_normal_equations(const std::vector<laue_param>& params, bool domain_run) {
    const int np = static_cast<int>(params.size());
    qp::maxs = np;
    auto run = [&] {
        if (domain_run) ql::calc_integ_intens_laue_domains(1, np);
        else ql::calc_integ_intens_laue(1, np);
    };
    clear_equations();
    run();
    const auto base = observations(domain_run);
    std::vector<float> vx(static_cast<std::size_t>(np) + 1), rj(static_cast<std::size_t>(np * np) + 1);
    for (int k = 1; k <= np; ++k) {
        vx[static_cast<std::size_t>(k)] = qp::vx(k);
        for (int j = k; j <= np; ++j) rj[static_cast<std::size_t>((k - 1) * np + j)] = qp::rjac(k, j);
    }
    ASSERT_GE(base.size(), 3u);
    std::vector<std::vector<double>> dy(base.size(), std::vector<double>(static_cast<std::size_t>(np), 0.0));
    for (int k = 0; k < np; ++k) {
        float& v = params[static_cast<std::size_t>(k)].value();
        const float v0 = v;
        auto at = [&](float e) {
            v = v0 + e;
            clear_equations();
            run();
            auto o = observations(domain_run);
            v = v0;
            return o;
        };
        const float e = params[static_cast<std::size_t>(k)].step;
        const auto p1 = at(e), m1 = at(-e), p2 = at(0.5f * e), m2 = at(-0.5f * e);
        for (std::size_t i = 0; i < base.size(); ++i) {
            const double c1 = (static_cast<double>(p1[i].yc) - m1[i].yc) / (2.0 * e);
            const double c2 = (static_cast<double>(p2[i].yc) - m2[i].yc) / e;
            dy[i][static_cast<std::size_t>(k)] = (4.0 * c2 - c1) / 3.0;
        }
    }
    for (int k = 0; k < np; ++k) {
        SCOPED_TRACE(params[static_cast<std::size_t>(k)].what);
        double want = 0.0, scale = 0.0;
        for (std::size_t i = 0; i < base.size(); ++i) {
            const double t = base[i].w * (base[i].fo - base[i].yc) * dy[i][static_cast<std::size_t>(k)];
            want += t;
            scale += std::fabs(t);
        }
        EXPECT_GT(scale, 0.0) << "the parameter reaches no observation";
        EXPECT_NEAR(vx[static_cast<std::size_t>(k + 1)], want, 3.0e-3 * scale + 1.0e-5);
        for (int j = k; j < np; ++j) {
            double r = 0.0, rs = 0.0;
            for (std::size_t i = 0; i < base.size(); ++i) {
                r += base[i].w * dy[i][static_cast<std::size_t>(k)] * dy[i][static_cast<std::size_t>(j)];
                rs += std::fabs(base[i].w * dy[i][static_cast<std::size_t>(k)] * dy[i][static_cast<std::size_t>(j)]);
            }
            EXPECT_NEAR(rj[static_cast<std::size_t>(k * np + j + 1)], r, 3.0e-3 * rs + 1.0e-5) << "column " << j + 1;
        }
    }
}

TEST_F(LaueCalcTest, DerivativesAndNormalEquationsAgreeWithADenseRecomputation) {
    // Eight measurements of five independent reflections in scale groups 1
    // and 2, one summation group (a reflection and its lambda/2 harmonic
    // measured together), one excluded, weighting scheme 2; the atoms, both
    // scales and the spectrum coefficient refined.
    qp::iwgt(1) = 2;
    qp::glb(41, 1) = 0.2f;
    measure(1, 2, 1.0f, 40.0f, 2.0f, 1);
    measure(2, 2, 1.5f, 25.0f, 2.0f, 2, -1, 1);
    measure(3, 3, 0.9f, -1.0f, 1.0f, 1);
    measure(4, 6, 1.8f, 60.0f, 3.0f, 1);
    measure(5, 4, 1.1f, 30.0f, 2.0f, 2);
    measure(6, 5, 1.3f, 20.0f, 2.0f, 0);
    measure(7, 5, 1.4f, 15.0f, 1.5f, 1, 1, -1);
    measure(8, 6, 1.2f, 80.0f, 3.0f, 2);
    auto atom = [](int g, int s, int num) {
        qp::lp(g, s) = num;
        qp::a(g, s) = 1.0f;
        return [g, s]() -> float& { return qp::xl(g, s); };
    };
    auto slot = [](int k, int num) {
        qp::lpar(1, k, 1) = num;
        return [k]() -> float& { return qp::par(1, k, 1); };
    };
    qp::lglb(41, 1) = 7;
    const std::vector<laue_param> params = {
        {"Pb x", atom(1, 1, 1), 1.0e-3f}, {"Pb B", atom(1, 4, 2), 2.0e-2f}, {"O3 y", atom(5, 2, 3), 1.0e-3f},
        {"O3 z", atom(5, 3, 4), 1.0e-3f}, {"Scale1", slot(1, 5), 1.0e-2f},  {"Scale2", slot(2, 6), 1.0e-2f},
        {"spectrum c1", [] () -> float& { return qp::glb(41, 1); }, 1.0e-3f},
    };
    check_normal_equations(params, false);
}

TEST_F(LaueCalcTest, DerivativesWithTheLaueCorrectionsOfTheModule) {
    // The module's corrections: Lorentz factor, a Chebyshev spectrum of
    // three coefficients, a detector efficiency of two and isotropic
    // extinction, all refined with the scale and an atom.
    ql::laue_correction = ql::built_correction();
    qp::n_lambd(1) = 1;
    qp::n_labs(1) = 0;
    qp::n_leff(1) = 1;
    qp::lambda_min(1) = 0.7f;
    qp::lambda_max(1) = 3.0f;
    qp::lambda_norm(1) = 1.5f;
    for (int j = 1; j <= qp::NGL; ++j) {
        qp::glb(j, 1) = 0.0f;
        qp::lglb(j, 1) = 0;
    }
    qp::glb(41, 1) = 0.3f;
    qp::glb(42, 1) = -0.1f;
    qp::glb(43, 1) = 0.02f;
    qp::glb(1, 1) = 0.08f;
    qp::glb(2, 1) = -0.03f;
    qp::iwgt(1) = 2;
    const float lam[8] = {0.8f, 1.1f, 1.4f, 1.7f, 2.0f, 2.3f, 2.6f, 2.9f};
    const int ind[8] = {2, 3, 4, 5, 6, 2, 3, 4};
    for (int n = 1; n <= 8; ++n) {
        measure(n, ind[n - 1], lam[n - 1], 30.0f + 5.0f * static_cast<float>(n), 2.0f, 1 + n % 2);
        qp::beti(laue_slots + 1 - n, 1) = 10.0f * static_cast<float>(n);
    }
    auto glb = [](int j, int num) {
        qp::lglb(j, 1) = num;
        return [j]() -> float& { return qp::glb(j, 1); };
    };
    auto slot = [](int k, int num) {
        qp::lpar(1, k, 1) = num;
        return [k]() -> float& { return qp::par(1, k, 1); };
    };
    qp::lp(1, 1) = 1;
    qp::a(1, 1) = 1.0f;
    const std::vector<laue_param> params = {
        {"Pb x", [] () -> float& { return qp::xl(1, 1); }, 1.0e-3f},
        {"Scale1", slot(1, 2), 1.0e-3f},
        {"Scale2", slot(2, 3), 1.0e-2f},
        {"flux_1", glb(41, 4), 1.0e-3f},
        {"flux_2", glb(42, 5), 1.0e-3f},
        {"flux_3", glb(43, 6), 1.0e-3f},
        {"eff_1", glb(1, 7), 1.0e-3f},
        {"eff_2", glb(2, 8), 1.0e-3f},
    };
    check_normal_equations(params, false);
    qp::iextinc(1) = 1;
    qp::par(1, 13, 1) = 0.05f;
    // Isotropic extinction, refined with the scale and an atom: its factor
    // depends on F2, so the derivative by a structure parameter is that of
    // F2 y(F2), not y dF2/dp.
    for (int j = 1; j <= qp::NGL; ++j) qp::lglb(j, 1) = 0;
    qp::lpar(1, 2, 1) = 0;
    qp::lp(1, 1) = 3;
    const std::vector<laue_param> ext = {
        {"Scale1", slot(1, 1), 1.0e-3f},
        // A change of e moves the factor by about 0.5 t de: a larger step
        // than for the others keeps the single-precision differences clear.
        {"Ext1", slot(13, 2), 2.0e-2f},
        {"Pb x", [] () -> float& { return qp::xl(1, 1); }, 1.0e-3f},
    };
    check_normal_equations(ext, false);
    // Anisotropic extinction, strong: the same through its quadratic form.
    qp::iextinc(1) = 4;
    qp::par(1, 13, 1) = 0.0f;
    for (int j = 13; j <= 15; ++j) qp::par(1, j, 1) = 100.0f;
    const std::vector<laue_param> aniso = {
        {"Scale1", slot(1, 1), 1.0e-3f},
        {"Ext1", slot(13, 2), 1.0f},
        {"Pb x", [] () -> float& { return qp::xl(1, 1); }, 1.0e-3f},
    };
    check_normal_equations(aniso, false);
    float least = 1.0f;
    for (int n = 1; n <= 8; ++n) least = std::min(least, ql::d_ext(n));
    EXPECT_LT(least, 0.8f) << "extinction strong enough to show its dependence on F2";
}

TEST_F(LaueCalcTest, TwinDomainsScaleByTheirFractionsWithTheLaueCorrections) {
    // Two domains, fraction 0.3 of domain 1 refined with the scale: a
    // reflection of domain 2 is scaled by 0.7 s0, its fraction derivative
    // is -s0 F2 corr; the corrections are those of the Laue data.
    qp::domains = true;
    qp::n_domains(1) = 2;
    qp::par(1, 2, 1) = 0.3f;
    qp::glb(41, 1) = 0.25f;
    qp::w_pat(1) = 5.0f; // no pattern weight in the domain calculation
    measure(1, 2, 1.0f, 40.0f, 2.0f, 2);
    measure(2, 3, 1.3f, 25.0f, 2.0f, 1);
    measure(3, 4, 1.5f, 30.0f, 2.0f, 2);
    measure(4, 6, 0.8f, 60.0f, 3.0f, 1);
    qp::lpar(1, 1, 1) = 1;
    qp::lpar(1, 2, 1) = 2;
    qp::maxs = 2;
    clear_equations();
    ql::calc_integ_intens_laue_domains(1, 2);
    const int r = laue_slots;
    EXPECT_NEAR(qp::ff(r, 1), f2_ref(2), 2.0e-3f * f2_ref(2));
    EXPECT_NEAR(qp::corr(r, 1), qp::refs(r, 3, 1) * std::exp(-0.25f), 1.0e-5f * qp::corr(r, 1));
    EXPECT_NEAR(ql::measurement_factors(1, 1)[0].flux, std::exp(-0.25f), 1.0e-6f);
    qp::lglb(41, 1) = 3;
    const std::vector<laue_param> params = {
        {"Scale", [] () -> float& { return qp::par(1, 1, 1); }, 1.0e-2f},
        {"Dom_x1", [] () -> float& { return qp::par(1, 2, 1); }, 1.0e-3f},
        {"spectrum c1", [] () -> float& { return qp::glb(41, 1); }, 1.0e-3f},
    };
    check_normal_equations(params, true);
    // The ratio of the walk without derivatives: obs / calc per phase.
    krsl_text_records::array1<float> ratio("ratio", 1, qp::NPHT, -1.0f);
    qp::domains = false;
    qp::n_domains(1) = 0;
    ql::calc_integ_intens_laue_nd(1, ratio);
    float calc = 0.0f;
    for (int l = laue_slots; l > laue_slots - 4; --l)
        calc += qp::par(1, ql::laue_scale_slot(qp::icod(l, 1)), 1) * qp::corr(l, 1) * qp::ff(l, 1);
    EXPECT_NEAR(ratio(1), 155.0f / calc, 1.0e-4f * 155.0f / calc);
}

TEST_F(LaueCalcTest, KernelRulesOfTheLauePhaseKinds) {
    // A nuclear-and-magnetic phase (type 10) without magnetic atoms: a
    // reflection without propagation vector gets its nuclear F2 whatever the
    // codes of its slot, and the magnetic store is left alone; the
    // monochromatic kernel computes nothing for a slot without codes.
    const int r = 5;
    qp::icod(r, 1) = 0;
    qp::iww(r, 1) = 0;
    qp::ihkl(r, 1) = 0;
    qp::nmagr(1) = 0;
    qp::mag_grp(1) = false;
    qp::bk(qp::maxpoint - qp::maxreflx + r, 1) = 9.0f;
    const auto& x = pb.refl[1];
    m3d::vec3_i ihh;
    m3d::vec3_sp hnn;
    ihh(1) = static_cast<int>(x.h);
    ihh(2) = static_cast<int>(x.k);
    ihh(3) = static_cast<int>(x.l);
    for (int j = 1; j <= 3; ++j) hnn(j) = static_cast<float>(ihh(j));
    struct kind_case {
        int jbt;
        bool nuclear;
    };
    for (const kind_case& c : {kind_case{0, true}, kind_case{10, true}, kind_case{-10, true}, kind_case{2, false},
                               kind_case{3, false}, kind_case{-4, false}, kind_case{8, false}, kind_case{9, false}}) {
        SCOPED_TRACE(c.jbt);
        qp::jbt(1) = c.jbt;
        float f2 = -1.0f;
        ql::integ_seljbt_laue(1, r, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), ihh, hnn, x.s2, f2, 0);
        if (c.nuclear) EXPECT_NEAR(f2, f2_ref(2), 2.0e-3f * f2_ref(2));
        else EXPECT_FLOAT_EQ(f2, 0.0f);
        EXPECT_FLOAT_EQ(qp::bk(qp::maxpoint - qp::maxreflx + r, 1), 9.0f);
    }
    qp::jbt(1) = 10;
    float mono = -1.0f;
    qm_single_xtal::integ_seljbt(1, r, 1, qp::mltg(1), qp::natom(1), 0, qp::icet(1), ihh, hnn, x.s2, mono);
    EXPECT_FLOAT_EQ(mono, 0.0f);
    // The domain calculation passes 0 for a reflection without propagation
    // vector: a type 10 phase keeps its nuclear part there.
    qp::domains = true;
    measure(1, 2, 1.0f, 40.0f, 2.0f, 1);
    measure(2, 3, 1.2f, 40.0f, 2.0f, 1);
    ql::calc_integ_intens_laue_domains(1, 0);
    EXPECT_NEAR(qp::ff(laue_slots, 1), f2_ref(2), 2.0e-3f * f2_ref(2));
    EXPECT_NEAR(qp::ff(laue_slots - 1, 1), f2_ref(3), 2.0e-3f * f2_ref(3));
}

TEST_F(LaueCalcTest, APhaseReadsTheColumnOfTheOneNumbering) {
    // Phase 1 takes column 1 for another Laue pattern and does not
    // contribute to this one; phase 2 (the same structure) reads column 2,
    // the column of the generation and the assignment, not the first
    // column of the phases this pattern takes.
    qp::nphase = 2;
    build_phase(pb, true, 2);
    for (int k = 1; k <= qp::MPAR; ++k) {
        qp::par(2, k, 1) = qp::par(1, k, 1);
        qp::lpar(2, k, 1) = 0;
    }
    for (auto* a : {&qp::rmua, &qp::rmub, &qp::rmuc, &qp::q_i2}) (*a)(2, 1) = (*a)(1, 1);
    qp::irf(2, 1) = 4;
    qp::jcontr(1, 1) = 0;
    qp::jcontr(2, 1) = 1;
    qp::n_domains(2) = qp::nph_magdom(2) = qp::iextinc(2) = qp::nvk(2) = 0;
    qp::sup_spc(2) = false;
    ql::n_ind_ref(2) = 2;
    ql::l_column(2) = 2;
    ql::l_nph = 2;
    ql::l_hkl.allocate(1, 3, 1, n_independent, 1, 2, 0);
    ql::l_sintl.allocate(1, n_independent, 1, 2, 0.0f);
    ql::l_ihkl.allocate(1, n_independent, 1, 2, 0);
    ql::l_meas.allocate(1, n_independent, 1, 2, qp::log32{});
    ql::stf.allocate(1, n_independent, 1, 2, 0.0f);
    // Column 2: reflections 4 and 5 of the fixture; column 1 holds others.
    for (int m = 1; m <= 2; ++m) {
        const auto& x = pb.refl[static_cast<std::size_t>(m + 2)];
        ql::l_hkl(1, m, 2) = static_cast<int>(x.h);
        ql::l_hkl(2, m, 2) = static_cast<int>(x.k);
        ql::l_hkl(3, m, 2) = static_cast<int>(x.l);
        ql::l_sintl(m, 2) = std::sqrt(x.s2);
        ql::l_meas(m, 2) = true;
        ql::l_hkl(1, m, 1) = 1;
        ql::l_sintl(m, 1) = 0.1f;
        ql::l_meas(m, 1) = true;
    }
    qp::nobs(2, 1) = 2;
    for (int n = 1; n <= 2; ++n) {
        const int r = laue_slots + 1 - n;
        qp::kr(r, 1) = n;
        qp::icod(r, 1) = 1;
        qp::fobs(r, 1) = 10.0f;
        qp::sigm(r, 1) = 1.0f;
        qp::refs(r, 3, 1) = 1.0f;
        qp::refs(r, 5, 1) = 1.0f;
    }
    ql::calc_integ_intens_laue(1, 0);
    EXPECT_NEAR(ql::stf(1, 2), f2_ref(4), 2.0e-3f * f2_ref(4));
    EXPECT_NEAR(ql::stf(2, 2), f2_ref(5), 2.0e-3f * f2_ref(5));
    EXPECT_FLOAT_EQ(ql::stf(1, 1), 0.0f);
    EXPECT_FLOAT_EQ(qp::ff(laue_slots, 1), ql::stf(1, 2));
}

TEST_F(LaueCalcTest, PhasesOutsideTheLaueDataAreSkipped) {
    // A phase that does not contribute, or has no independent reflections,
    // adds nothing; a phase without measurements sets i_dim to 0.
    measure(1, 2, 1.0f, 40.0f, 2.0f, 1);
    measure(2, 3, 1.2f, 40.0f, 2.0f, 1);
    qp::lpar(1, 1, 1) = 1;
    qp::maxs = 1;
    qp::jcontr(1, 1) = 0;
    ql::i_dim = 77;
    ql::calc_integ_intens_laue(1, 1);
    EXPECT_FLOAT_EQ(qp::vx(1), 0.0f);
    EXPECT_EQ(ql::i_dim, 77);
    qp::jcontr(1, 1) = 1;
    qp::nobs(1, 1) = 0;
    ql::calc_integ_intens_laue(1, 1);
    EXPECT_FLOAT_EQ(qp::vx(1), 0.0f);
    EXPECT_FLOAT_EQ(qp::rjac(1, 1), 0.0f);
    EXPECT_EQ(ql::i_dim, 0);
    // In the domain calculation a phase whose list is not read from a file
    // is skipped, whatever it contributes.
    qp::nobs(1, 1) = 2;
    qp::irf(1, 1) = 0;
    qp::ff(laue_slots, 1) = -3.0f;
    ql::calc_integ_intens_laue_domains(1, 1);
    EXPECT_FLOAT_EQ(qp::ff(laue_slots, 1), -3.0f);
}

} // namespace
