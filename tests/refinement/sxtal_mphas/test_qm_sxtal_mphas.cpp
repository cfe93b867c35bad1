// Tests of the multiphase single-crystal calculation and its report: a list
// of NaCl (phase 1) and PbSO4 (phase 2) lines with the neutron F^2 of the
// cctbx fixture (tests/fixtures/structure_factors/structure_factors_cctbx.txt)
// as the reference of the calculated values, the lambda/2 term of NaCl 111
// and 020 against cctbx's 222 and 040; a summation group across the phases
// and each phase's share of it; twin domains of one phase beside a phase
// without domains; every derivative against central differences; the
// weights of the calculation and the report by one rule; the set-up checks;
// and a refinement of scales, fractions and a coordinate from a perturbed
// start back to the structure of the observations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sxtal_mphas/QM_SXtal_Mphas.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "cycles/QM_Output_Cycles_Integ.h"
#include "reflections/QM_Reflections.h"
#include "refinement/structure_factor_support.h"
#include "refinement/engine_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qmp = qm_sxtal_mphas;
namespace qsx = qm_single_xtal;
namespace ktr = krsl_text_records;

constexpr int max_lines = 60;

class MpTest : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qp::deallocate_all();
        qp::n_patt = 1;
        qp::maxpoint = 120;
        qp::maxparam = 40;
        qp::maxoverl = 4;
        qp::maxreflx = max_lines;
        qp::allocate_arrays();
        qp::hkl_obs.allocate(1, 3, 1, max_lines, 1, 1, 0);
        qp::phas_obs.allocate(1, max_lines, 1, 1, 0);
        reset_structure_model();
        const auto all = cctbx_phases();
        nacl = all[0];
        pb = all[2];
        ASSERT_EQ(nacl.name, "NaCl");
        ASSERT_EQ(pb.name, "PbSO4");
        qp::nphase = 2;
        qp::maxs = 0;
        qp::domains = false;
        build_phase(nacl, true, 1);
        build_phase(pb, true, 2);
        // The species of both phases in one table: NaCl 1, 2; PbSO4 3 .. 5.
        for (std::size_t k = 0; k < nacl.species.size(); ++k) species(static_cast<int>(k) + 1, nacl.species[k]);
        for (std::size_t k = 0; k < pb.species.size(); ++k)
            species(static_cast<int>(k + nacl.species.size()) + 1, pb.species[k]);
        for (int g = qp::natom(1) + 1; g <= qp::natom(1) + qp::natom(2); ++g)
            qp::ptr(g, 1, 1) += static_cast<int>(nacl.species.size());
        setup_phase(1, 5.6402f, 5.6402f, 5.6402f);
        setup_phase(2, 8.4797f, 5.3988f, 6.9593f);
        qi::cry_pat(1) = true;
        qi::cry_mphas(1) = true;
        qp::ixunit(1) = 0;
        qp::iwgt(1) = 0;
        qp::w_pat(1) = 1.0f;
        qp::lst2(1) = 0;
        qp::pl_prf(1) = 0;
        qp::iot(1) = 0;
        qp::lamda(1, 1) = 0.84f;
        qp::npts(1) = 0;
        qi::filenam = "mp";
        qp::title = "COMM Two phases";
        clear_normal_equations();
    }
    void TearDown() override {
        qp::domains = false;
        qp::hkl_obs.deallocate();
        qp::phas_obs.deallocate();
        structure_factor_test::TearDown();
    }
    static void species(int j, const sf_species& sp) {
        qp::nam(j, 1) = sp.name;
        for (int c = 1; c <= 9; ++c) qp::ac(c, j, 1) = 0.0f;
        qp::dfp(j, 1) = sp.length;
        qp::dfpp(j, 1) = 0.0f;
    }
    static void clear_normal_equations() {
        for (int k = 1; k <= qp::maxparam; ++k) {
            qp::vx(k) = 0.0f;
            for (int j = 1; j <= qp::maxparam; ++j) qp::rjac(k, j) = 0.0f;
        }
    }
    // Phase f of the orthogonal cell a, b, c (the cells of the fixture).
    static void setup_phase(int f, float a, float b, float c) {
        for (int k = 1; k <= qp::MPAR; ++k) {
            qp::par(f, k, 1) = 0.0f;
            qp::lpar(f, k, 1) = 0;
        }
        qp::par(f, 1, 1) = 1.0f;
        qp::par(f, 6, 1) = 1.0f / (a * a);
        qp::par(f, 7, 1) = 1.0f / (b * b);
        qp::par(f, 8, 1) = 1.0f / (c * c);
        qp::irf(f, 1) = 4;
        qp::jtyp(f, 1) = 1;
        qp::r_lambda(f, 1) = 0.84f;
        qp::rmua(f, 1) = 1.0f;
        qp::rmub(f, 1) = 0.0f;
        qp::rmuc(f, 1) = 0.0f;
        qp::q_i2(f, 1) = 0.0f;
        qp::meanvar(f, 1) = 1.0f;
        qp::n_domains(f) = qp::nph_magdom(f) = qp::iextinc(f) = qp::nvk(f) = 0;
        qp::itypdata(f, 1) = qp::ipow(f, 1) = 0;
        qp::sup_spc(f) = false;
        qp::mag_only(f) = false;
        qp::merg_mag(f) = false;
        qp::jcontr(f, 1) = 1;
        qp::npari(f) = 0;
    }
public:
    const sf_phase& ph(int f) const { return f == 1 ? nacl : pb; }

protected:
    // The next line: reflection k (0-based) of phase f, observation, sigma,
    // scale or domain code, lambda/2 code.
    int add(int f, int k, float obs, float sigma, int code = 1, int half = 0) {
        const int i = ++qp::npts(1);
        const auto& x = ph(f).refl[static_cast<std::size_t>(k)];
        qp::hkl_obs(1, i, 1) = static_cast<std::int8_t>(x.h);
        qp::hkl_obs(2, i, 1) = static_cast<std::int8_t>(x.k);
        qp::hkl_obs(3, i, 1) = static_cast<std::int8_t>(x.l);
        qp::phas_obs(i, 1) = static_cast<std::int8_t>(f);
        qp::fobs(i, 1) = obs;
        qp::sigm(i, 1) = sigma;
        qp::icod(i, 1) = code;
        qp::iww(i, 1) = half;
        qp::ihkl(i, 1) = 0;
        qp::refs(i, 4, 1) = static_cast<float>(std::sqrt(x.s2));
        qp::refs(i, 5, 1) = 0.84f;
        qp::extrasxinfo(i, 1) = "";
        return i;
    }
    double f2(int f, int k) const { return ph(f).refl[static_cast<std::size_t>(k)].f2_neutron; }
    sf_phase nacl, pb;
};

// NaCl: 111 (k 0), 020 (1), 222 (4), 040 (5).
TEST_F(MpTest, LinesOfTwoPhasesAgainstCctbxWithTheLambdaHalfTerm) {
    qp::par(1, 1, 1) = 3.0f;
    qp::par(1, 2, 1) = 5.0f; // scale group 2 of NaCl
    qp::par(2, 1, 1) = 0.5f;
    qp::par(1, 35, 1) = 0.1f;
    add(1, 0, 10.0f, 1.0f, 1, 1);
    add(2, 3, 10.0f, 1.0f, 1, 1); // PbSO4 has no lambda/2 term: no slot
    add(1, 1, 10.0f, 1.0f, 2, 2);
    add(1, 4, 10.0f, 1.0f, 1, 0);
    add(2, 7, 10.0f, 1.0f, 1, 0);
    EXPECT_EQ(qmp::half_slots_needed(1), 2);
    const auto o = qmp::mp_observations(1);
    ASSERT_EQ(o.size(), 5u);
    EXPECT_EQ(qmp::n_calc, 5);
    EXPECT_EQ(qmp::n_lamb, 2);
    const double want[5] = {3.0 * (f2(1, 0) + 0.1 * f2(1, 4)), 0.5 * f2(2, 3), 5.0 * (f2(1, 1) + 0.1 * f2(1, 5)),
                            3.0 * f2(1, 4), 0.5 * f2(2, 7)};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(o[static_cast<std::size_t>(i)].slot, i + 1);
        EXPECT_NEAR(o[static_cast<std::size_t>(i)].yc, want[i], 1.0e-4 * want[i] + 1.0e-5) << i;
    }
    // The lambda/2 reflections in the slots after the lines, in line order.
    EXPECT_NEAR(qp::ff(6, 1), f2(1, 4), 1.0e-4 * f2(1, 4));
    EXPECT_NEAR(qp::ff(7, 1), f2(1, 5), 1.0e-4 * f2(1, 5));
    EXPECT_NEAR(qp::ff(2, 1), f2(2, 3), 1.0e-4 * f2(2, 3));
    // The report reads the same values: its calculated intensities are those
    // of the calculation.
    qmp::integ_output_mp(1, 2, 1);
    double di = 0, si = 0;
    for (int i = 0; i < 5; ++i) {
        di += std::fabs(10.0 - want[i]);
        si += 10.0;
    }
    EXPECT_EQ(qmp::mp_factors.neff, 5);
    EXPECT_NEAR(qmp::mp_factors.rf2, 100.0 * di / si, 1.0e-3 * qmp::mp_factors.rf2);
}

TEST_F(MpTest, GroupAcrossPhasesSharesItsObservationByPhase) {
    // One group: NaCl 111 (negative), PbSO4 reflection 3 closing with Gobs
    // twice the calculated sum; phase 1 gets RF2 = 100 |1 - 2| I1 / (2 I1) = 50.
    qp::par(1, 1, 1) = 2.0f;
    add(1, 0, -1.0f, 1.0f);
    add(2, 3, 1.0f, 1.0f);
    qmp::mp_observations(1);
    const double g = 2.0 * qp::ff(1, 1) + qp::ff(2, 1);
    qp::fobs(2, 1) = static_cast<float>(2.0 * g);
    const auto o = qmp::mp_observations(1);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].phase, 2);
    EXPECT_NEAR(o[0].yc, g, 1.0e-5 * g);
    qmp::integ_output_mp(1, 2, 1);
    EXPECT_NEAR(qp::r_braggs(1, 1), 50.0f, 1.0e-3f);
    EXPECT_NEAR(qp::r_braggs(2, 1), 50.0f, 1.0e-3f);
    EXPECT_EQ(qmp::mp_factors.neff, 1);
    EXPECT_NEAR(qmp::mp_factors.rf2, 50.0f, 1.0e-3f);
    // A threshold above the closing line drops the whole group.
    qp::rmub(2, 1) = 1.0e9f;
    EXPECT_TRUE(qmp::mp_observations(1).empty());
}

TEST_F(MpTest, DomainsOfOnePhaseBesideAPhaseWithout) {
    // PbSO4 with two domains (fraction 0.3, the dependent one 0.7 whatever
    // its slot holds); NaCl without domains keeps the scale of its group,
    // in the calculation and in the report alike.
    qp::domains = true;
    qp::n_domains(2) = 2;
    qp::par(2, 1, 1) = 10.0f;
    qp::par(2, 2, 1) = 0.3f;
    qp::par(2, 3, 1) = 0.9f;
    qp::par(1, 1, 1) = 4.0f;
    qp::par(1, 2, 1) = 7.0f;
    add(2, 4, 5.0f, 1.0f, 1);
    add(2, 4, 12.0f, 1.0f, 2);
    add(1, 1, 50.0f, 1.0f, 2);
    const auto o = qmp::mp_observations(1);
    ASSERT_EQ(o.size(), 3u);
    EXPECT_NEAR(o[0].yc, 10.0 * 0.3 * f2(2, 4), 1.0e-4);
    EXPECT_NEAR(o[1].yc, 10.0 * 0.7 * f2(2, 4), 1.0e-4);
    EXPECT_NEAR(o[2].yc, 7.0 * f2(1, 1), 1.0e-3);
    qmp::integ_output_mp(1, 2, 1);
    const double di = std::fabs(5.0 - o[0].yc) + std::fabs(12.0 - o[1].yc) + std::fabs(50.0 - o[2].yc);
    EXPECT_NEAR(qmp::mp_factors.rf2, 100.0 * di / 67.0, 1.0e-3 * qmp::mp_factors.rf2);
}

TEST_F(MpTest, ScaleEstimateOfTheSetUpTakesEachPhaseFromItsOwnObservations) {
    // Phase 1 observed at twice, phase 2 at three times its calculated
    // values; a group across the phases is left out of both; the set-up's
    // estimate reads the lines of the list, not the slots of single-phase
    // lists (which a full list also fills).
    qp::par(1, 1, 1) = 1.0f;
    qp::par(2, 1, 1) = 1.0f;
    add(1, 0, 2.0f * static_cast<float>(f2(1, 0)), 1.0f);
    add(2, 3, 3.0f * static_cast<float>(f2(2, 3)), 1.0f);
    add(1, 4, -1.0f, 1.0f);
    add(2, 5, 1000.0f, 1.0f);
    add(1, 1, 2.0f * static_cast<float>(f2(1, 1)), 1.0f);
    while (qp::npts(1) < max_lines) add(2, 7, 3.0f * static_cast<float>(f2(2, 7)), 1.0f);
    qp::nobs(1, 1) = 3;
    qp::nobs(2, 1) = max_lines - 3;
    ktr::array1<float> s("s", 1, qp::NPHT, 0.0f);
    qm_sxtal_mphas::set_up_ratios(1, s);
    EXPECT_NEAR(s(1), 2.0f, 1.0e-4f);
    EXPECT_NEAR(s(2), 3.0f, 1.0e-4f);
    EXPECT_FLOAT_EQ(s(3), 1.0f);
}

TEST_F(MpTest, ReportWeightsAreThoseOfTheCalculation) {
    // Scheme 2 (sigma^2 + 0.01 G^2) and scheme 1 (the phase's mean
    // variance), with the chi2 variance factor of Rmuc: the report's chi2 is
    // sum w (Gobs - Gcal)^2 / (N - maxs) with the weights of the normal
    // equations.
    qp::par(1, 1, 1) = 2.0f;
    qp::par(2, 1, 1) = 0.3f;
    add(1, 0, 9.0f, 0.5f);
    add(1, 1, -1.0f, 1.0f);
    add(2, 4, 60.0f, 2.0f);
    add(2, 5, 3.0f, 0.4f);
    add(1, 4, 40.0f, 1.5f);
    qp::meanvar(1, 1) = 2.5f;
    qp::meanvar(2, 1) = 0.7f;
    qp::rmuc(2, 1) = 1.0f;
    qp::q_i2(2, 1) = 3.0f;
    qp::maxs = 1;
    for (int scheme : {2, 1, 0}) {
        qp::iwgt(1) = scheme;
        qp::q_i2(2, 1) = 3.0f;
        const auto o = qmp::mp_observations(1);
        ASSERT_EQ(o.size(), 4u);
        double chi = 0.0;
        for (const auto& x : o) chi += x.w * (x.fo - x.yc) * (x.fo - x.yc);
        qmp::integ_output_mp(1, 2, 1);
        EXPECT_NEAR(qp::chi2(1), chi / 3.0, 1.0e-4 * chi) << "scheme " << scheme;
        // The chi2 of the pattern by the variances without the factor
        // becomes the variance factor of its phases.
        double bare = 0.0;
        for (const auto& x : o) bare += x.w * (x.phase == 2 ? 3.0 : 1.0) * (x.fo - x.yc) * (x.fo - x.yc);
        EXPECT_NEAR(qp::q_i2(1, 1), bare / 3.0, 1.0e-4 * bare);
        EXPECT_FLOAT_EQ(qp::q_i2(2, 1), qp::q_i2(1, 1));
    }
    float v = 0, q = 0;
    qp::iwgt(1) = 2;
    qp::rmuc(2, 1) = 0.0f;
    qsx::integ_variance(1, 2, 30.0f, 60.0f, 3.0f, 0.2f, v, q);
    EXPECT_FLOAT_EQ(v, 9.0f + 0.01f * 50.0f * 50.0f);
}

TEST_F(MpTest, EmptySumsAndMissingFreedomStayFiniteAndAreSaid) {
    // Two observations of NaCl, three refined parameters; PbSO4 has no line.
    add(1, 0, 9.0f, 0.5f);
    add(1, 1, 20.0f, 1.0f);
    qp::maxs = 3;
    qp::iwgt(1) = 1;
    qp::meanvar(1, 1) = 0.0f; // no mean variance either: the variance floor holds
    ASSERT_EQ(ktr::open_unit(7, path("mp.out"), "replace"), 0);
    ASSERT_EQ(ktr::open_unit(8, path("mp.sum"), "replace"), 0);
    catch_messages();
    qmp::mp_observations(1);
    qmp::integ_output_mp(1, 0, 1);
    EXPECT_EQ(qp::chi2(1), 0.0f);
    EXPECT_TRUE(std::isfinite(qp::r_braggs(2, 1)));
    EXPECT_EQ(qp::r_braggs(2, 1), 0.0f);
    EXPECT_TRUE(std::isfinite(qmp::mp_factors.rf2w));
    ktr::close_unit(7);
    const auto out = file_lines("mp.out");
    EXPECT_TRUE(has_line(out, " => Chi2 not defined:      2 observations for      3 refined parameters (shown as 0)"))
        << dump(out);
    EXPECT_TRUE(has_line(out, " => Phase:  2: no observed share in this pattern, 'RF2' shown as 0")) << dump(out);
    EXPECT_TRUE(has_line(out, " =>    Chi2(Intens):   0.00    ")) << dump(out);
    const auto log = messages();
    EXPECT_TRUE(has_text(log, "Tot. Calc. Refl.:")) << dump(log);
    // An empty list: nothing added, counters 0, factors 0.
    qp::npts(1) = 0;
    qmp::calc_integ_intens_mp(1, 3);
    EXPECT_EQ(qmp::n_calc, 0);
    qmp::integ_output_mp(1, 2, 1);
    EXPECT_EQ(qmp::mp_factors.rf2, 0.0f);
    EXPECT_EQ(qp::vx(1), 0.0f);
}

TEST_F(MpTest, SetUpNeedsRoomForTheLambdaHalfSlots) {
    // 58 lines and two lambda/2 reflections fill the 60 slots exactly; one
    // more lambda/2 code stops the run naming the pattern.
    qp::par(1, 35, 1) = 0.1f;
    for (int i = 1; i <= 58; ++i) add(1, 0, 1.0f, 1.0f, 1, i <= 2 ? 1 : 0);
    qmp::check_mp_setup(1);
    qp::iww(3, 1) = 1;
    catch_messages();
    EXPECT_EXIT(qmp::check_mp_setup(1), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(has_text(messages(), " => Pattern #  1: no room for its        3 lambda/2 reflections after its       58 lines"))
        << dump(messages());
    // The same through the set-up hook of integrated-intensity patterns.
    EXPECT_EXIT(qm_sxtal_mphas::check_integ_setup(1), ::testing::ExitedWithCode(1), "");
    // Without an active term the codes take no slot.
    qp::par(1, 35, 1) = 0.0f;
    EXPECT_EQ(qmp::half_slots_needed(1), 0);
    qmp::check_mp_setup(1);
}

// One refined quantity: where its value lives and its parameter number.
struct mp_param {
    const char* what;
    std::function<float&()> value;
    float step;
};

void mp_check_normal_equations(const std::vector<mp_param>& params) {
    const int np = static_cast<int>(params.size());
    qp::maxs = np;
    for (int k = 1; k <= qp::maxparam; ++k) {
        qp::vx(k) = 0.0f;
        for (int j = 1; j <= qp::maxparam; ++j) qp::rjac(k, j) = 0.0f;
    }
    qmp::calc_integ_intens_mp(1, np);
    const auto base = qmp::mp_observations(1);
    ASSERT_FALSE(base.empty());
    std::vector<std::vector<double>> dy(base.size(), std::vector<double>(static_cast<std::size_t>(np), 0.0));
    for (int k = 0; k < np; ++k) {
        float& v = params[static_cast<std::size_t>(k)].value();
        const float v0 = v;
        auto at = [&](float e) {
            v = v0 + e;
            auto o = qmp::mp_observations(1);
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
        double vx = 0.0, scale = 0.0;
        for (std::size_t i = 0; i < base.size(); ++i) {
            vx += base[i].w * (base[i].fo - base[i].yc) * dy[i][static_cast<std::size_t>(k)];
            scale += std::fabs(base[i].w * (base[i].fo - base[i].yc) * dy[i][static_cast<std::size_t>(k)]);
        }
        EXPECT_GT(scale, 0.0);
        EXPECT_NEAR(qp::vx(k + 1), vx, 3.0e-3 * scale + 1.0e-5);
        for (int j = k; j < np; ++j) {
            double r = 0.0, rs = 0.0;
            for (std::size_t i = 0; i < base.size(); ++i) {
                r += base[i].w * dy[i][static_cast<std::size_t>(k)] * dy[i][static_cast<std::size_t>(j)];
                rs += std::fabs(base[i].w * dy[i][static_cast<std::size_t>(k)] * dy[i][static_cast<std::size_t>(j)]);
            }
            EXPECT_NEAR(qp::rjac(k + 1, j + 1), r, 3.0e-3 * rs + 1.0e-5) << "column " << j + 1;
        }
    }
}

// The list of the derivative and refinement tests: NaCl in scale groups 1
// and 2 with the lambda/2 term (one line of code 0 present through it), a
// group across the phases, PbSO4 in two domains (both lambda/2-free).
void two_phase_list(MpTest& t, const std::function<float(int, int, int, int)>& obs) {
    struct line_spec {
        int f, k, code, half;
        bool member;
    };
    const line_spec lines[] = {
        {1, 0, 1, 1, false}, {1, 1, 2, 2, false}, {1, 2, 1, 0, false}, {1, 3, 2, 0, true},  {2, 0, 1, 0, false},
        {1, 4, 1, 0, false}, {1, 5, 2, 0, false}, {1, 6, 1, 0, false}, {1, 7, 0, 2, true},  {1, 8, 2, 0, false},
        {2, 1, 1, 0, false}, {2, 1, 2, 0, false}, {2, 2, 1, 0, false}, {2, 2, 2, 0, false}, {2, 3, 1, 0, false},
        {2, 3, 2, 0, false}, {2, 4, 1, 0, false}, {2, 4, 2, 0, false}, {2, 5, 1, 0, false}, {2, 5, 2, 0, false},
        {2, 6, 1, 0, false}, {2, 7, 2, 0, false}, {2, 8, 1, 0, false}, {2, 9, 2, 0, false}, {2, 10, 1, 0, false},
        {2, 11, 2, 0, false}, {2, 12, 1, 0, false}, {2, 13, 2, 0, false}, {1, 9, 1, 0, false}, {1, 10, 2, 0, false},
    };
    for (const auto& l : lines) {
        const int i = qp::npts(1) + 1;
        const float fo = l.member ? -1.0f : obs(i, l.f, l.k, l.code);
        ++qp::npts(1);
        const auto& x = t.ph(l.f).refl[static_cast<std::size_t>(l.k)];
        qp::hkl_obs(1, i, 1) = static_cast<std::int8_t>(x.h);
        qp::hkl_obs(2, i, 1) = static_cast<std::int8_t>(x.k);
        qp::hkl_obs(3, i, 1) = static_cast<std::int8_t>(x.l);
        qp::phas_obs(i, 1) = static_cast<std::int8_t>(l.f);
        qp::fobs(i, 1) = fo;
        qp::sigm(i, 1) = 1.0f;
        qp::icod(i, 1) = l.code;
        qp::iww(i, 1) = l.half;
        qp::ihkl(i, 1) = 0;
        qp::refs(i, 4, 1) = static_cast<float>(std::sqrt(x.s2));
        qp::refs(i, 5, 1) = 0.84f;
    }
}

TEST_F(MpTest, EveryDerivativeAgreesWithCentralDifferences) {
    qp::domains = true;
    qp::n_domains(2) = 2;
    qp::iwgt(1) = 2;
    qp::par(1, 1, 1) = 3.0f;
    qp::par(1, 2, 1) = 5.0f;
    qp::par(1, 35, 1) = 0.1f;
    qp::par(2, 1, 1) = 2.0f;
    qp::par(2, 2, 1) = 0.35f;
    two_phase_list(*this, [](int i, int, int, int) { return 5.0f + 3.0f * static_cast<float>(i % 7); });
    for (int i = 1; i <= qp::npts(1); ++i) qp::sigm(i, 1) = 0.5f + 0.1f * static_cast<float>(i % 4);
    auto slot = [](int f, int k, int num) {
        qp::lpar(f, k, 1) = num;
        return [f, k]() -> float& { return qp::par(f, k, 1); };
    };
    auto atom = [](int g, int s, int num) {
        qp::lp(g, s) = num;
        qp::a(g, s) = 1.0f;
        return [g, s]() -> float& { return qp::xl(g, s); };
    };
    // Atoms of PbSO4 follow the two of NaCl: Pb is atom 3, O3 atom 7.
    const std::vector<mp_param> params = {
        {"NaCl Scale1", slot(1, 1, 1), 1.0e-2f}, {"NaCl Scale2", slot(1, 2, 2), 1.0e-2f},
        {"NaCl x-Lamb1_2", slot(1, 35, 3), 1.0e-3f}, {"PbSO4 scale", slot(2, 1, 4), 1.0e-2f},
        {"PbSO4 Dom_x1", slot(2, 2, 5), 1.0e-3f},  {"Pb x", atom(3, 1, 6), 1.0e-3f},
        {"O3 y", atom(7, 2, 7), 1.0e-3f},          {"Na B", atom(1, 4, 8), 2.0e-2f},
    };
    mp_check_normal_equations(params);
}

// Gauss-Jordan elimination of the symmetric system held in the upper
// triangle of rjac; the inverse is left in inv.
std::vector<double> solve_upper(int n, std::vector<std::vector<double>>& inv) {
    std::vector<std::vector<double>> a(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(2 * n), 0.0));
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j) {
            a[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] =
                k <= j ? qp::rjac(k + 1, j + 1) : qp::rjac(j + 1, k + 1);
            a[static_cast<std::size_t>(k)][static_cast<std::size_t>(n + k)] = 1.0;
        }
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) >
                std::fabs(a[static_cast<std::size_t>(piv)][static_cast<std::size_t>(c)]))
                piv = r;
        std::swap(a[static_cast<std::size_t>(c)], a[static_cast<std::size_t>(piv)]);
        const double d = a[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
        for (auto& x : a[static_cast<std::size_t>(c)]) x /= d;
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double m = a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            for (int j = 0; j < 2 * n; ++j)
                a[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] -= m * a[static_cast<std::size_t>(c)][static_cast<std::size_t>(j)];
        }
    }
    inv.assign(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j) {
            inv[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = a[static_cast<std::size_t>(k)][static_cast<std::size_t>(n + j)];
            x[static_cast<std::size_t>(k)] += inv[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] * qp::vx(j + 1);
        }
    return x;
}

TEST_F(MpTest, RefinesFromAPerturbedStartBackToTheObservedStructure) {
    // Observations from cctbx's F^2 at NaCl scales 3 and 5 (groups 1, 2),
    // lambda/2 fraction 0.1 (222 and 040 of cctbx for 111 and 020), PbSO4
    // scale 2 with domain fractions 0.35 / 0.65, plus Gaussian noise of the
    // sigmas; the refinement of the six parameters from a perturbed start
    // must come back within three standard deviations.
    qp::domains = true;
    qp::n_domains(2) = 2;
    const double s1 = 3.0, s2 = 5.0, xl = 0.1, s0 = 2.0, x1 = 0.35, pbx = pb.atoms[0].x;
    std::mt19937 gen(20261228);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<float> sig;
    auto truth = [&](int, int f, int k, int code) {
        if (f == 1) {
            double v = (code == 2 ? s2 : s1) * f2(1, k);
            if (k == 0) v += xl * s1 * f2(1, 4);
            if (k == 1) v += xl * s2 * f2(1, 5);
            if (k == 7) v = xl * s2 * f2(1, 9) ; // unused: line 9 is a member
            return static_cast<float>(v);
        }
        return static_cast<float>(s0 * (code == 1 ? x1 : 1.0 - x1) * f2(2, k));
    };
    two_phase_list(*this, truth);
    // The group of lines 3 and 4 (NaCl 131, then PbSO4 first reflection),
    // and lines 8 and 9 with 10 (the code-0 line contributes its lambda/2
    // reflection 2 6 6 — not in the fixture: it is excluded by giving it no
    // lambda/2 code, so that every observation comes from cctbx alone).
    qp::iww(9, 1) = 0;
    qp::icod(9, 1) = 0;
    qp::fobs(5, 1) = static_cast<float>(s2 * f2(1, 3) + s0 * x1 * f2(2, 0));
    qp::fobs(10, 1) = static_cast<float>(s2 * f2(1, 8));
    for (int i = 1; i <= qp::npts(1); ++i) {
        if (qp::fobs(i, 1) < 0.0f) continue;
        const float sg = 0.02f * qp::fobs(i, 1) + 0.05f;
        qp::sigm(i, 1) = sg;
        qp::fobs(i, 1) += static_cast<float>(sg * noise(gen));
    }
    // The start: every parameter off by several of its standard deviations.
    qp::par(1, 1, 1) = 2.5f;
    qp::par(1, 2, 1) = 5.6f;
    qp::par(1, 35, 1) = 0.05f;
    qp::par(2, 1, 1) = 2.4f;
    qp::par(2, 2, 1) = 0.45f;
    qp::xl(3, 1) = static_cast<float>(pbx + 0.006);
    qp::lpar(1, 1, 1) = 1;
    qp::lpar(1, 2, 1) = 2;
    qp::lpar(1, 35, 1) = 3;
    qp::lpar(2, 1, 1) = 4;
    qp::lpar(2, 2, 1) = 5;
    qp::lp(3, 1) = 6;
    qp::a(3, 1) = 1.0f;
    std::vector<float*> value = {&qp::par(1, 1, 1), &qp::par(1, 2, 1), &qp::par(1, 35, 1),
                                 &qp::par(2, 1, 1), &qp::par(2, 2, 1), &qp::xl(3, 1)};
    const double want[6] = {s1, s2, xl, s0, x1, pbx};
    const int np = 6;
    qp::maxs = np;
    std::vector<std::vector<double>> inv;
    for (int cycle = 0; cycle < 12; ++cycle) {
        clear_normal_equations();
        qmp::calc_integ_intens_mp(1, np);
        const auto dx = solve_upper(np, inv);
        for (int k = 0; k < np; ++k) *value[static_cast<std::size_t>(k)] += static_cast<float>(dx[static_cast<std::size_t>(k)]);
    }
    clear_normal_equations();
    qmp::calc_integ_intens_mp(1, np);
    solve_upper(np, inv);
    qmp::integ_output_mp(1, 2, 1);
    const double chi2 = qp::chi2(1);
    EXPECT_GT(chi2, 0.2);
    EXPECT_LT(chi2, 3.0);
    for (int k = 0; k < np; ++k) {
        const double esd = std::sqrt(inv[static_cast<std::size_t>(k)][static_cast<std::size_t>(k)] * std::max(chi2, 1.0));
        EXPECT_LT(std::fabs(*value[static_cast<std::size_t>(k)] - want[k]), 3.0 * esd)
            << "parameter " << k + 1 << ": " << *value[static_cast<std::size_t>(k)] << " against " << want[k]
            << " (esd " << esd << ")";
        EXPECT_GT(esd, 0.0);
    }
}

// MAG_MERGE on the phase of the last line: the final report merges the
// lines of that phase alone, wherever they stand among the other phase's
// lines (the phases of a multiphase pattern share lines 1 .. npts), into
// <code>_<phase>_<pattern>.mrg and _merged.int: the two lines of NaCl 111
// become one of weighted mean (10 + 12) / 2 (sigma the scatter 1 above
// 1 / sqrt(2)), 020 stays one line, and the
// PbSO4 line between them takes no part.
TEST_F(MpTest, MergedMagneticReflectionsTakeTheLinesOfTheirPhase) {
    const auto tag = [](int i, int f) {
        qp::irefs(i, 1) = reflections_mod::encode_irefs(f, 1, qp::hkl_obs(1, i, 1), qp::hkl_obs(2, i, 1),
                                                       qp::hkl_obs(3, i, 1));
    };
    tag(add(1, 0, 10.0f, 1.0f), 1);
    tag(add(2, 3, 5.0f, 1.0f), 2);
    tag(add(1, 0, 12.0f, 1.0f), 1);
    tag(add(1, 1, 20.0f, 2.0f), 1);
    qmp::mp_observations(1);
    qp::jbt(1) = 1; // a magnetic phase type (the calculation above is done)
    qp::merg_mag(1) = true;
    qp::ub_given(1) = false;
    ASSERT_EQ(ktr::open_unit(7, path("mp.out"), "replace"), 0);
    ASSERT_EQ(ktr::open_unit(8, path("mp.sum"), "replace"), 0);
    qmp::integ_output_mp(1, 1, 1);
    ktr::close_unit(7);
    if (ktr::unit_opened(15)) ktr::close_unit(15);
    EXPECT_FALSE(has_text(file_lines("mp.out"), "Not written")) << dump(file_lines("mp.out"));
    const auto merged = file_lines("mp_1_1_merged.int");
    ASSERT_EQ(merged.size(), 6u) << dump(merged);
    EXPECT_EQ(merged[4].substr(0, 38), "   1   1   1      11.0000       1.0000") << merged[4];
    EXPECT_EQ(merged[5].substr(0, 38), "   0   2   0      20.0000       2.0000") << merged[5];
    const auto mrg = file_lines("mp_1_1.mrg");
    EXPECT_TRUE(has_text(mrg, " => RF-factor (obs-calc) after averaging     : ")) << dump(mrg);
}

} // namespace

TEST_F(MpTest, ReportCalledTwiceInACycleGivesTheSameChi2) {
    // The cycle loop and the cycle's Bragg report both report the pattern on
    // the same calculation: with the chi2 variance factor (Rmuc > 0.9) the
    // second report must not divide by the factor the first one stored.
    qp::par(1, 1, 1) = 2.0f;
    qp::par(2, 1, 1) = 0.3f;
    add(1, 0, 9.0f, 0.5f);
    add(2, 4, 60.0f, 2.0f);
    add(2, 5, 3.0f, 0.4f);
    add(1, 4, 40.0f, 1.5f);
    qp::rmuc(1, 1) = qp::rmuc(2, 1) = 1.0f;
    qp::maxs = 1;
    qmp::calc_integ_intens_mp(1, 1);
    qmp::integ_output_mp(1, 2, 1);
    const float first = qp::chi2(1);
    qmp::integ_output_mp(1, 2, 1);
    EXPECT_FLOAT_EQ(qp::chi2(1), first);
    EXPECT_FLOAT_EQ(qp::q_i2(1, 1), first);
    // The next cycles weigh by that chi2 (their own chi2 near 1) and keep
    // the factor: no swing from cycle to cycle.
    for (int cycle = 2; cycle <= 3; ++cycle) {
        qmp::calc_integ_intens_mp(1, 1);
        qmp::integ_output_mp(1, 2, cycle);
        qmp::integ_output_mp(1, 2, cycle);
        EXPECT_NEAR(qp::chi2(1), 1.0f, 1.0e-4f) << "cycle " << cycle;
        EXPECT_NEAR(qp::q_i2(2, 1), first, 1.0e-4f * first) << "cycle " << cycle;
    }
}
