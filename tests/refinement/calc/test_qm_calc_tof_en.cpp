// The time-of-flight and energy-dispersive per-reflection calculation and
// summation: every derivative of the calculated profile against central
// differences (a table of shapes and parameters: widths, rise and decay,
// kappa, positions with the 1/d term, the crossover of profile 10, the
// special block, strain, size and hkl shifts, the cell and the bank angle
// with everything that follows d, profile 14), the Thompson-Cox-Hastings
// derivatives of a time-of-flight peak, the negative-width
// records, the geometric factor that follows the cell, profiles without a
// time-of-flight shape, and the energy-dispersive Gaussian of the worked
// case; and, for every x unit (2theta, time of flight, energy), the
// derivatives by the components of the modulation vectors of a superspace
// phase, whose reflections are entries of its satellite list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "calc/QM_Calc_TOF_En.h"
#include "profiles/KRSL_PowderProfiles_TOF.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Profil_Background.h"
#include "reflections/QM_Reflections.h"
#include "refinement/engine_support.h"
#include "superspace/KRSL_SuperSpaceGroups.h"
#include "superspace/QM_SSGroups_Sfac.h"
#include "rational/KRSL_Rational_Groups.h"
#include "refinement/structure_factor_support.h"

namespace {

namespace qp = quelmark_params;
namespace lsq = qm_iterate_calc_cw;
namespace tof = qm_calc_tof_en;
namespace qpr = qm_profil;

using calc_fn = void (*)(int, int, bool&, bool&);

// The calculated profile (reflections and background) of every point and
// the derivatives of every point by parameter 1..maxs.
struct profile_result {
    std::vector<float> y;
    std::vector<std::vector<float>> d;
};
profile_result evaluate(calc_fn calc) {
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) calc(ir, 1, g, l);
    const int np = qp::npts(1);
    profile_result r;
    r.y.assign(static_cast<std::size_t>(np) + 1, 0.0f);
    r.d.assign(static_cast<std::size_t>(qp::maxs) + 1, std::vector<float>(static_cast<std::size_t>(np) + 1, 0.0f));
    for (int i = 1; i <= np; ++i) {
        qp::iord1(1) = 1;
        qp::iord2(1) = qp::num_refl(1, 1);
        lsq::summat(i, 1, qp::txv(i, 1));
        r.y[static_cast<std::size_t>(i)] = qp::yc(i, 1) + qpr::backa(i, 1);
        for (int k = 1; k <= qp::maxs; ++k) r.d[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = qp::deriv(k);
    }
    return r;
}

struct refined_value {
    std::string name;
    std::function<float&()> value;
    std::function<void(int)> number;
    float step = 0.0f; // an absolute step (positions: well above the rounding of a time of flight)
    // The multiplier of the value's code: the parameter moves the value by
    // that many times its own shift, so its derivative is the multiplier
    // times the value's central difference.
    float multiplier = 1.0f;
};
refined_value phase_par(int j) {
    return {"par " + std::to_string(j), [j]() -> float& { return qp::par(1, j, 1); },
            [j](int k) { qp::lpar(1, j, 1) = k; }};
}
// A pattern parameter whose value the calculation reads from `where`.
refined_value pattern_par(int j, std::function<float&()> where, float step = 0.0f) {
    return {"glb " + std::to_string(j), std::move(where),
            [j](int k) {
                qp::lglb(j, 1) = k;
                qp::aglb(j, 1) = 1.0f;
            },
            step};
}
refined_value pattern_par(int j, float step = 0.0f) {
    return pattern_par(j, [j]() -> float& { return qp::glb(j, 1); }, step);
}

// Central differences of the profile by every value, at every point but
// those near the edge of a reflection's window (the difference jumps there).
void expect_central_differences(calc_fn calc, std::vector<refined_value>& values, float rel) {
    const int np = qp::npts(1);
    for (int k = 1; k <= qp::maxs; ++k) values[static_cast<std::size_t>(k - 1)].number(k);
    const profile_result base = evaluate(calc);
    std::vector<bool> edge(static_cast<std::size_t>(np) + 1, false);
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) {
        float left = 0.0f, right = 0.0f, at = qp::refs(ir, 2, 1);
        if (qp::ixunit(1) == 1) {
            tof::tof_reach(ir, 1, qp::npro(1, 1), left, right);
            at = reflections_mod::tof_position(ir, 1, qp::npro(1, 1));
        } else {
            left = right = qp::wdt(1) * qp::refs(ir, 1, 1);
            at += qp::glb(1, 1) + qp::dtt2(1) / (qp::refs(ir, 4, 1) * qp::refs(ir, 4, 1));
        }
        for (int i = 1; i <= np; ++i) {
            const float side = qp::txv(i, 1) > at ? right : left;
            if (std::abs(std::abs(qp::txv(i, 1) - at) - side) < 0.05f * side + 3.0f * qp::step(1))
                edge[static_cast<std::size_t>(i)] = true;
        }
    }
    for (int k = 1; k <= qp::maxs; ++k) {
        auto& v = values[static_cast<std::size_t>(k - 1)];
        SCOPED_TRACE(v.name);
        float& p = v.value();
        const float p0 = p;
        const float h = v.step > 0.0f ? v.step : std::max(std::abs(p0) * rel, 0.1f * rel);
        p = p0 + h;
        qpr::background_pattern(1);
        const auto up = evaluate(calc).y;
        p = p0 - h;
        qpr::background_pattern(1);
        const auto down = evaluate(calc).y;
        p = p0;
        qpr::background_pattern(1);
        (void)evaluate(calc);
        const auto& a = base.d[static_cast<std::size_t>(k)];
        float largest = 0.0f;
        for (int i = 1; i <= np; ++i) largest = std::max(largest, std::abs(a[static_cast<std::size_t>(i)]));
        ASSERT_GT(largest, 0.0f);
        int bad = 0, compared = 0;
        for (int i = 1; i <= np; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (edge[u]) continue;
            ++compared;
            const float fd = v.multiplier * (up[u] - down[u]) / (2.0f * h);
            const float rounding = 4.0f * 1.2e-7f * std::abs(v.multiplier * base.y[u]) / h;
            if (std::abs(fd - a[u]) > 0.02f * largest + rounding && ++bad <= 3)
                ADD_FAILURE() << "point " << i << " x " << qp::txv(i, 1) << ": analytic " << a[u]
                              << " central difference " << fd << " (largest " << largest << ")";
        }
        EXPECT_GT(compared, np / 2);
        EXPECT_EQ(bad, 0);
    }
}

// A cubic phase (a = 4 A), profile matching, in a time-of-flight pattern
// of a back-scattering bank (Dtt1 5000 us/A) from 7500 to 15000 us: five
// reflections, d from 2.83 to 1.63 A.
class TofCalculation : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(3751, 7500.0f, 2.0f, 60, 50);
        qp::ixunit(1) = 1;
        qp::jobtyp(1) = -1;
        qp::jbt(1) = 2;
        qp::wdt(1) = 10.0f;
        qp::dtt1(1) = 5000.0f;
        qp::dtt2(1) = -2.0f;
        qp::dtt_1overd(1) = 3.0f;
        qp::glb(1, 1) = 4.0f;
        qp::glb(9, 1) = 1.8f; // 2 sin(theta) of the bank
        const int hkl[5][3] = {{1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {2, 1, 0}, {2, 1, 1}};
        add_hkl_reflections(hkl);
        for (int j = 6; j <= 8; ++j) set(j, 1.0f / 16.0f);
        set(1, 0.5f);
        qp::istr(1) = qp::ismo(1) = qp::ishif(1) = qp::isi(1) = qp::jsol(1) = 0;
        qp::glb(14, 1) = 20.0f;
        qpr::background_pattern(1);
        qp::dtt1t(1) = qp::dtt2t(1) = 0.0f;
        qp::xcross_i(1) = qp::wcross_i(1) = qp::zerot_i(1) = qp::zero_i(1) = 0.0f;
    }
    void TearDown() override {
        qp::istr(1) = qp::ismo(1) = qp::ishif(1) = qp::isi(1) = qp::jsol(1) = 0;
        qp::dtt1t(1) = qp::dtt2t(1) = 0.0f;
        engine_test::TearDown();
    }
    // The two regimes of profile 10: the crossover at 1/d = 0.45 (d 2.2 A)
    // over a width of some 0.1 / A, a thermal branch close to the
    // epithermal one.
    static void crossover() {
        qp::glb(7, 1) = 0.45f;
        qp::glb(8, 1) = 8.0f;
        qp::glb(4, 1) = -20.0f;
        qp::dtt1t(1) = 4990.0f;
        qp::dtt2t(1) = 15.0f;
    }
    static void set(int j, float v) { qp::par(1, j, 1) = v; }
    // Widths, rise and decay that depend on d (cell = false) or not.
    static void widths(bool with_d) {
        set(5, 30.0f);
        set(4, with_d ? 8.0f : 0.0f);
        set(3, with_d ? 0.4f : 0.0f);
        set(15, with_d ? 2.0f : 0.0f);
        set(16, with_d ? 1.0f : 0.0f);
        set(34, with_d ? 0.1f : 0.0f);
        set(48, 2.0f);
        set(47, with_d ? 1.5f : 0.0f);
        set(46, with_d ? 0.3f : 0.0f);
        set(49, with_d ? 0.5f : 0.0f);
        set(50, with_d ? 0.2f : 0.0f);
        set(14, 0.08f);
        set(36, with_d ? 0.05f : 0.0f);
        set(35, 0.02f);
        set(37, with_d ? 0.1f : 0.0f);
        set(38, with_d ? 0.02f : 0.0f);
        set(39, with_d ? 0.01f : 0.0f);
    }
    static void clear_codes() {
        for (int j = 1; j <= qp::MPAR; ++j) qp::lpar(1, j, 1) = 0;
        for (int j = 1; j <= qp::NGL; ++j) qp::lglb(j, 1) = 0;
    }
};

TEST_F(TofCalculation, DerivativesMatchCentralDifferences) {
    // Steps that move a peak by some 0.2 us (a time of flight of 10^4 us is
    // rounded to 1e-3 us).
    auto zero = [] { return pattern_par(1, 0.2f); };
    auto dtt1 = [] { return pattern_par(2, []() -> float& { return qp::dtt1(1); }, 0.1f); };
    auto dtt2 = [] { return pattern_par(3, []() -> float& { return qp::dtt2(1); }, 0.05f); };
    auto over_d = [] { return pattern_par(4, []() -> float& { return qp::dtt_1overd(1); }, 0.5f); };
    struct tof_case {
        int npr;
        bool cell;           // the metric with widths that do not follow d
        std::vector<int> own; // phase slots
        std::vector<std::function<refined_value()>> pattern;
        bool micro = false;  // strain, size, shift models and a special reflection
    };
    const std::vector<int> widths_all = {1, 3, 4, 5, 15, 16, 34, 46, 47, 48, 49, 50};
    const std::vector<tof_case> cases = {
        {9, false, {14, 35, 36, 37, 38, 39}, {zero, dtt1, dtt2, over_d}},
        {9, true, {6}, {}},
        {14, false, {14, 35, 36, 37, 38, 39}, {zero, dtt1, dtt2, over_d}},
        {9, false, {18, 19, 33, 51, 52, 64, 85, 86, 87, 88, 89}, {}, true},
        {13, false, {14, 35, 36, 37}, {zero, dtt1, dtt2}},
        {13, true, {6}, {}},
        {7, false, {}, {zero, dtt1, over_d}},
        {7, true, {6}, {}},
        {10, false, {14, 35, 36, 37, 60, 61, 62, 63},
         {zero, dtt1, [] { return pattern_par(4, 0.2f); },
          [] { return pattern_par(5, []() -> float& { return qp::dtt1t(1); }, 0.1f); },
          [] { return pattern_par(6, []() -> float& { return qp::dtt2t(1); }, 0.5f); }, [] { return pattern_par(7); },
          [] { return pattern_par(8); }}},
        {10, true, {6}, {}},
    };
    for (const tof_case& c : cases) {
        SCOPED_TRACE("Npr " + std::to_string(c.npr) + (c.cell ? ", cell" : "") + (c.micro ? ", microstructure" : ""));
        qp::npro(1, 1) = c.npr;
        qp::nprof(1) = c.npr;
        widths(!c.cell);
        if (c.npr == 13) {
            set(14, 2.0f);   // alpha = 1 / (a0 + a1 lambda), 0.1 to 0.4
            set(36, 1.0f);
            set(35, 30.0f);  // beta = 1 / b0
            set(37, 20.0f);  // kappa
            if (c.cell) set(36, 0.0f);
        }
        if (c.npr == 10) {
            crossover();
            set(14, 12.0f);
            set(36, c.cell ? 0.0f : 2.0f);
            set(60, 12.0f);
            set(62, c.cell ? 0.0f : 3.0f);
            set(35, 40.0f);
            set(37, c.cell ? 0.0f : 4.0f);
            set(61, 40.0f);
            set(63, c.cell ? 0.0f : 5.0f);
        }
        qp::istr(1) = c.micro ? 1 : 0;
        qp::ismo(1) = c.micro ? 14 : 0;
        qp::ishif(1) = c.micro ? 114 : 0;
        qp::isi(1) = c.micro ? 30 : 0;
        set(18, 0.02f); set(19, 0.01f); set(33, 0.3f);
        set(64, 0.5f);
        for (int j = 51; j <= 56; ++j) set(j, 0.05f * static_cast<float>(j - 49));
        for (int j = 85; j <= 89; ++j) set(j, 0.0f);
        set(85, 5.0f); set(86, 1.0f); set(87, 2.0f); set(88, 0.01f); set(89, 0.005f);
        qp::spec_ref(2, 1) = c.micro;
        qp::icod(2, 1) = c.micro ? 85 : 0;
        clear_codes();
        std::vector<refined_value> values;
        if (!c.cell)
            for (int j : widths_all)
                if (!(c.npr == 13 && j == 37)) values.push_back(phase_par(j));
        for (int j : c.own)
            if (std::find(widths_all.begin(), widths_all.end(), j) == widths_all.end() || c.cell)
                values.push_back(phase_par(j));
        for (const auto& f : c.pattern) values.push_back(f());
        values.push_back(pattern_par(14));
        qp::bref(1) = true;
        qp::maxs = static_cast<int>(values.size());
        expect_central_differences(&tof::calcul_tof, values, c.cell ? 5.0e-5f : 2.0e-3f);
    }
    qp::spec_ref(2, 1) = false;
}

// The cell moves d, and with it everything that follows d: the position,
// the widths (the d, d^2 and d^4 terms of sigma^2, the d and d^2 terms of
// gamma), the rise and decay of each shape, the storage term of profile 13
// (kappa lambda^2) and the geometric factor 0.5 (2 sin theta) d^4, and the
// absorption and extinction through lambda = 2 sin(theta) d.  The bank
// angle 2 sin(theta) moves the geometric factor, the absorption and
// extinction, and for profile 13 the rise and the storage term.  Each
// derivative by the metric (Cell_A, B, C) and by the bank (glb 9), for
// every shape, against the central differences of the calculated profile:
// on the bank of the other tests, where the position takes most of the
// derivative by the cell, and on a bank of a small Dtt1 (60 us/A, the
// peaks near 10000 us), where the widths and rates weigh as much.
TEST_F(TofCalculation, CellAndBankDerivativesFollowEverythingTheyMove) {
    for (const bool small_dtt1 : {false, true})
    for (int npr : {7, 9, 10, 13, 14}) {
        SCOPED_TRACE("Npr " + std::to_string(npr) + (small_dtt1 ? ", Dtt1 60" : ", Dtt1 5000"));
        qp::dtt1(1) = small_dtt1 ? 60.0f : 5000.0f;
        qp::glb(1, 1) = small_dtt1 ? 9900.0f : 4.0f;
        qp::dtt2(1) = small_dtt1 ? 0.0f : -2.0f;
        qp::dtt_1overd(1) = small_dtt1 ? 0.0f : 3.0f;
        qp::npro(1, 1) = npr;
        qp::nprof(1) = npr;
        widths(true);
        if (npr == 13) {
            set(14, 2.0f);
            set(36, 1.0f);
            set(35, 30.0f);
            set(37, 20.0f);
        }
        if (npr == 10) {
            crossover();
            if (small_dtt1) {
                qp::glb(4, 1) = 9880.0f;
                qp::dtt1t(1) = 58.0f;
            }
            set(14, 12.0f); set(36, 2.0f); set(60, 12.0f); set(62, 3.0f);
            set(35, 40.0f); set(37, 4.0f); set(61, 40.0f); set(63, 5.0f);
        }
        // A rhombohedral-like metric (every d different), the geometric
        // factor of a list with multipliers, absorption and extinction.
        set(6, 1.0f / 16.0f);
        set(7, 1.0f / 17.0f);
        set(8, 1.0f / 18.0f);
        for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) qp::lp_mult(ir, 1) = 2.0f + 0.1f * static_cast<float>(ir);
        qp::iabscor(1) = 1;
        set(41, 0.3f);
        set(17, 0.01f);
        qp::cellp(1).cell_vol = 64.0f;
        clear_codes();
        // Steps of the metric that move a peak by some 0.2 us (a time of
        // flight of 10^4 us is rounded to 1e-3 us).
        std::vector<refined_value> values = {phase_par(6), phase_par(7), phase_par(8), pattern_par(9)};
        for (int j = 0; j < 3; ++j) values[static_cast<std::size_t>(j)].step = small_dtt1 ? 1.0e-3f : 1.0e-5f;
        qp::maxs = static_cast<int>(values.size());
        expect_central_differences(&tof::calcul_tof, values, 2.0e-4f);
        for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) qp::lp_mult(ir, 1) = 0.0f;
        qp::iabscor(1) = 0;
        set(41, 0.0f);
        set(17, 0.0f);
        for (int j = 6; j <= 8; ++j) set(j, 1.0f / 16.0f);
    }
    qp::dtt1(1) = 5000.0f;
    qp::glb(1, 1) = 4.0f;
    qp::dtt2(1) = -2.0f;
    qp::dtt_1overd(1) = 3.0f;
}

// Profile 14 is the back-to-back exponentials with the pseudo-Voigt, with
// the rise and decay of profile 9: the same profile point by point (today's
// profiles without a time-of-flight shape add nothing, see below).
TEST_F(TofCalculation, ProfileFourteenIsTheBackToBackShape) {
    widths(true);
    qp::maxs = 0;
    qp::npro(1, 1) = 9;
    const profile_result nine = evaluate(&tof::calcul_tof);
    qp::npro(1, 1) = 14;
    const profile_result fourteen = evaluate(&tof::calcul_tof);
    float peak = 0.0f;
    for (int i = 1; i <= qp::npts(1); ++i) {
        const auto u = static_cast<std::size_t>(i);
        peak = std::max(peak, fourteen.y[u] - 20.0f);
        EXPECT_FLOAT_EQ(fourteen.y[u], nine.y[u]) << i;
    }
    EXPECT_GT(peak, 1.0f); // the peaks are there
}

// The Thompson-Cox-Hastings derivatives of a time-of-flight peak against
// central differences of the width H^5 = HG^5 + 2.69269 HG^4 HL + 2.42843
// HG^3 HL^2 + 4.47163 HG^2 HL^3 + 0.07842 HG HL^4 + HL^5 and of the mixing
// eta = 1.36603 q - 0.47719 q^2 + 0.11116 q^3, q = HL/H (Thompson, Cox and
// Hastings 1987), taken here in double precision, HG = sqrt(8 ln 2 sigma^2).
TEST(TofTchDerivatives, DerEtaSgMatchesCentralDifferences) {
    auto width = [](double hg, double hl) {
        return std::pow(std::pow(hg, 5) + 2.69269 * std::pow(hg, 4) * hl + 2.42843 * std::pow(hg, 3) * hl * hl +
                            4.47163 * hg * hg * std::pow(hl, 3) + 0.07842 * hg * std::pow(hl, 4) + std::pow(hl, 5),
                        0.2);
    };
    auto mixing_at = [](double hl, double h) {
        const double q = hl / h;
        return 1.36603 * q - 0.47719 * q * q + 0.11116 * q * q * q;
    };
    auto hg_of = [](double s2) { return std::sqrt(8.0 * std::log(2.0) * s2); };
    struct tch_case {
        float sigma2, gamma;
    };
    for (const tch_case c : {tch_case{30.0f, 2.0f}, tch_case{4.0f, 12.0f}, tch_case{100.0f, 0.5f}, tch_case{1.0f, 40.0f}}) {
        SCOPED_TRACE("sigma2 " + std::to_string(c.sigma2) + " gamma " + std::to_string(c.gamma));
        const double hg = hg_of(c.sigma2), hl = c.gamma;
        const double h = width(hg, hl);
        float dh_dhg = 0, dh_dhl = 0, de_ds = 0, de_dg = 0, de_dh = 0;
        tof::der_eta_sg(c.sigma2, c.gamma, static_cast<float>(h), dh_dhg, dh_dhl, de_ds, de_dg, de_dh);
        const double eg = 1.0e-4 * hg, el = 1.0e-4 * hl, es = 1.0e-4 * c.sigma2, eh = 1.0e-4 * h;
        const double fd_hg = (width(hg + eg, hl) - width(hg - eg, hl)) / (2 * eg);
        const double fd_hl = (width(hg, hl + el) - width(hg, hl - el)) / (2 * el);
        auto eta_s = [&](double s2) { return mixing_at(hl, width(hg_of(s2), hl)); };
        auto eta_g = [&](double g) { return mixing_at(g, width(hg, g)); };
        const double fd_s = (eta_s(c.sigma2 + es) - eta_s(c.sigma2 - es)) / (2 * es);
        const double fd_g = (eta_g(hl + el) - eta_g(hl - el)) / (2 * el);
        const double fd_h = (mixing_at(hl, h + eh) - mixing_at(hl, h - eh)) / (2 * eh);
        EXPECT_NEAR(dh_dhg, fd_hg, 1.0e-4 * std::abs(fd_hg) + 1.0e-6);
        EXPECT_NEAR(dh_dhl, fd_hl, 1.0e-4 * std::abs(fd_hl) + 1.0e-6);
        EXPECT_NEAR(de_ds, fd_s, 1.0e-3 * std::abs(fd_s) + 1.0e-7);
        EXPECT_NEAR(de_dg, fd_g, 1.0e-3 * std::abs(fd_g) + 1.0e-7);
        EXPECT_NEAR(de_dh, fd_h, 1.0e-3 * std::abs(fd_h) + 1.0e-7);
    }
    // A width of 0: zeros, no division.
    float a = 1, b = 1, e1 = 1, e2 = 1, e3 = 1;
    tof::der_eta_sg(0.0f, 0.0f, 0.0f, a, b, e1, e2, e3);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(e1, 0.0f);
    EXPECT_EQ(e3, 0.0f);
}

// The geometric factor 0.5 (2 sin theta) d^4 follows the cell; a list
// without multipliers keeps its column 3.
TEST_F(TofCalculation, GeometricFactorFollowsTheCell) {
    qp::npro(1, 1) = 9;
    widths(true);
    qp::lp_mult(1, 1) = 4.0f;
    bool g = false, l = false;
    for (float a : {4.0f, 4.2f}) {
        for (int j = 6; j <= 8; ++j) set(j, 1.0f / (a * a));
        tof::calcul_tof(1, 1, g, l);
        const float d = a / std::sqrt(2.0f);
        EXPECT_NEAR(qp::refs(1, 3, 1), 4.0f * 0.5f * 1.8f * d * d * d * d, 1.0e-4f * qp::refs(1, 3, 1));
        EXPECT_FLOAT_EQ(qp::refs(1, 4, 1), d);
        tof::calcul_tof(2, 1, g, l);
        EXPECT_FLOAT_EQ(qp::refs(2, 3, 1), 12.0f);
    }
}

// Negative widths: fixed to 1e-6 with a listing record and the flag set;
// inside an excluded region silently.  Profiles without a time-of-flight
// shape add nothing.
TEST_F(TofCalculation, NegativeWidthsAndProfilesWithoutShape) {
    qp::npro(1, 1) = 9;
    widths(false);
    set(5, -0.5f);
    set(48, -3.0f);
    bool g = false, l = false;
    tof::calcul_tof(3, 1, g, l); // (2 0 0) at 10000 us
    EXPECT_TRUE(g);
    EXPECT_TRUE(l);
    EXPECT_FLOAT_EQ(qp::halfg(3, 1), 1.0e-6f);
    EXPECT_FLOAT_EQ(qp::halfl(3, 1), 1.0e-6f);
    const auto lines = listing();
    EXPECT_TRUE(quelmark_test::has_line(
        lines, " => Square of Gaussian-FWHM < 0 :  -0.500 for phase no.    1 at TOF:    10000.0000 Fixing to HG=1.0e-6"))
        << quelmark_test::dump(lines);
    EXPECT_TRUE(quelmark_test::has_text(lines, " => Lorentzian-FWHM < 0 :  -3.000 for phase no.    1 at TOF:"));
    // Inside an excluded region.
    qp::nexcrg(1) = 1;
    qp::alow(1, 1) = 9900.0f;
    qp::ahigh(1, 1) = 10100.0f;
    g = l = false;
    tof::calcul_tof(3, 1, g, l);
    EXPECT_FALSE(g);
    EXPECT_FALSE(l);
    EXPECT_FLOAT_EQ(qp::halfg(3, 1), 1.0e-6f);
    EXPECT_EQ(listing().size(), lines.size());
    qp::nexcrg(1) = 0;
    // A profile without a time-of-flight shape: nothing at any point.
    set(5, 30.0f);
    set(48, 2.0f);
    qp::npro(1, 1) = 5;
    const profile_result r = evaluate(&tof::calcul_tof);
    for (int i = 1; i <= qp::npts(1); ++i) EXPECT_FLOAT_EQ(r.y[static_cast<std::size_t>(i)], 20.0f);
}

// Rise and decay of zero (a list read without them): the shapes and their
// windows stay finite, and the peak has unit area.
TEST_F(TofCalculation, ZeroRiseAndDecayStayFinite) {
    for (int npr : {7, 9, 10, 13}) {
        SCOPED_TRACE("Npr " + std::to_string(npr));
        qp::npro(1, 1) = npr;
        widths(false);
        crossover();
        bool g = false, l = false;
        for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) tof::calcul_tof(ir, 1, g, l);
        for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) {
            qp::refs(ir, 5, 1) = qp::refs(ir, 6, 1) = 0.0f;
            lsq::detail::summation_terms(ir, 1, 1, npr);
            float left = 0.0f, right = 0.0f;
            tof::tof_reach(ir, 1, npr, left, right);
            EXPECT_TRUE(std::isfinite(left) && std::isfinite(right));
            EXPECT_NEAR(left, 10.0f * qp::refs(ir, 1, 1), 1.0e-3f * left);
        }
        qp::maxs = 0;
        float area = 0.0f;
        for (int i = 1; i <= qp::npts(1); ++i) {
            qp::iord1(1) = 3;
            qp::iord2(1) = 3;
            lsq::summat(i, 1, qp::txv(i, 1));
            ASSERT_TRUE(std::isfinite(qp::yc(i, 1)));
            area += qp::yc(i, 1) * qp::step(1);
        }
        const float expected = 0.5f * qp::refs(3, 3, 1) * qp::ff(3, 1) * qp::corr(3, 1);
        EXPECT_NEAR(area, expected, 0.01f * expected);
    }
}

// The window of an Ikeda-Carpenter reflection (the reach of the assignment,
// the summation and the R-factors) holds all but 4^-wdt of the pulse, as the
// windows of the back-to-back shapes do: the fast part t^2 exp(-alpha t)
// reaches further than one exponential of its rate, with or without a
// storage term, and whichever decay is the slower.
TEST_F(TofCalculation, CarpenterWindowHoldsTheStatedArea) {
    namespace kt = krsl_powderprofiles_tof;
    qp::npro(1, 1) = 13;
    widths(false);
    set(14, 2.0f);
    set(36, 1.0f);
    set(35, 30.0f);
    set(37, 20.0f); // kappa
    bool g = false, l = false;
    tof::calcul_tof(3, 1, g, l);
    const float h = qp::refs(3, 1, 1), dsp = qp::refs(3, 4, 1);
    struct window_case {
        float alfa, beta, wdt;
    };
    // A pulse longer than the width (H some 14 us): beta 0, no storage term;
    // a storage decay slower than, near, and faster than the fast decay.
    const window_case cases[] = {{0.02f, 0.0f, 2.0f}, {0.02f, 0.0f, 4.0f}, {0.02f, 0.0f, 8.0f},
                                 {0.2f, 0.03f, 3.0f},  {0.1f, 0.09f, 3.0f}, {0.05f, 0.3f, 4.0f}};
    for (const window_case& c : cases) {
        SCOPED_TRACE("alpha " + std::to_string(c.alfa) + " beta " + std::to_string(c.beta) + " wdt " +
                     std::to_string(c.wdt));
        qp::wdt(1) = c.wdt;
        qp::refs(3, 5, 1) = c.alfa;
        qp::refs(3, 6, 1) = c.beta;
        float left = 0.0f, right = 0.0f;
        tof::tof_reach(3, 1, 13, left, right);
        kt::lorcomp = false;
        auto f = [&](double t) {
            float v = 0.0f;
            kt::tof_carpenter(static_cast<float>(t), dsp, c.alfa, c.beta, h, 0.0f, 20.0f, qp::glb(9, 1), v);
            return static_cast<double>(v);
        };
        // Composite Simpson's rule over the window and over a range far
        // beyond it (the whole area).
        auto simpson = [&](double a, double b) {
            const int m = 200000;
            const double s = (b - a) / m;
            double sum = f(a) + f(b);
            for (int k = 1; k < m; ++k) sum += (k % 2 == 1 ? 4.0 : 2.0) * f(a + s * k);
            return sum * s / 3.0;
        };
        const double whole = simpson(-30.0 * h, 60.0 / c.alfa + (c.beta > 0.0f ? 60.0 / c.beta : 0.0) + 30.0 * h);
        const double inside = simpson(-left, right);
        EXPECT_NEAR(whole, 1.0, 1.0e-4);
        EXPECT_GT(inside, whole * (1.0 - std::pow(4.0, -static_cast<double>(c.wdt))) - 1.0e-6);
    }
}

// Energy-dispersive data: Dtt1 = 50, d = 2: E = 25; U = 1 alone gives HG = 25
// and a Gaussian of FWHM 25 at the zero + 25 + Dtt2 / 4.
class EdCalculation : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(1201, 0.0f, 0.1f, 40, 50);
        qp::ixunit(1) = 2;
        qp::jbt(1) = 2;
        qp::wdt(1) = 6.0f;
        qp::dtt1(1) = 50.0f;
        qp::dtt2(1) = 4.0f;
        qp::glb(1, 1) = 3.0f;
        const int j = ++qp::num_refl(1, 1);
        qp::irefs(j, 1) = reflections_mod::encode_irefs(1, 1, 1, 0, 0);
        qp::refs(j, 3, 1) = 2.0f;
        qp::ff(j, 1) = 100.0f;
        qp::par(1, 6, 1) = 0.25f; // d(100) = 2
        qp::par(1, 1, 1) = 0.5f;
        qp::par(1, 3, 1) = 1.0f;
        qp::istr(1) = qp::ismo(1) = qp::ishif(1) = qp::isi(1) = 0;
        qp::npro(1, 1) = 0;
    }
    static void set(int j, float v) { qp::par(1, j, 1) = v; }
};

TEST_F(EdCalculation, GaussianOfTheWorkedCase) {
    bool g = false, l = false;
    tof::calcul_en(1, 1, g, l);
    EXPECT_FLOAT_EQ(qp::refs(1, 2, 1), 25.0f);
    EXPECT_FLOAT_EQ(qp::halfg(1, 1), 25.0f);
    EXPECT_FLOAT_EQ(qp::refs(1, 1, 1), 25.0f);
    const float t0 = 3.0f + 25.0f + 1.0f;
    for (int i : {100, 291, 400}) {
        qp::iord1(1) = qp::iord2(1) = 1;
        lsq::summat(i, 1, qp::txv(i, 1));
        const float x = qp::txv(i, 1) - t0;
        const float gau = 0.9394373f / 25.0f * std::exp(-2.7725887f * x * x / 625.0f);
        EXPECT_NEAR(qp::yc(i, 1), 0.5f * 2.0f * 100.0f * gau, 1.0e-5f) << i;
    }
    // A negative HG^2: the record and 1e-10.
    set(3, -1.0f);
    tof::calcul_en(1, 1, g, l);
    EXPECT_TRUE(g);
    EXPECT_FLOAT_EQ(qp::halfg(1, 1), 1.0e-10f);
    EXPECT_TRUE(quelmark_test::has_line(listing(), " => Square of FWHM(G) < 0 at 2theta:   25.000 for phase no.    1 "
                                                   "-> Fixing to HG=1.0e-10"));
    // The geometric factor d^2 follows the cell (list multipliers kept).
    set(3, 1.0f);
    qp::lp_mult(1, 1) = 3.0f;
    set(6, 1.0f / 9.0f); // d = 3
    tof::calcul_en(1, 1, g, l);
    EXPECT_FLOAT_EQ(qp::refs(1, 3, 1), 27.0f);
    EXPECT_FLOAT_EQ(qp::refs(1, 2, 1), 50.0f / 3.0f);
    // A magnetic phase kind has no structure factor here.
    qp::jbt(1) = 1;
    tof::calcul_en(1, 1, g, l);
    EXPECT_EQ(qp::ff(1, 1), 0.0f);
}

TEST_F(EdCalculation, DerivativesMatchCentralDifferences) {
    for (int npr : {0, 5, 7}) {
        SCOPED_TRACE("Npr " + std::to_string(npr));
        qp::npro(1, 1) = npr;
        set(3, 0.2f); set(4, 0.5f); set(5, 4.0f); set(34, 1.0f);
        set(15, npr == 5 ? 0.01f : 0.05f); set(16, 0.5f); set(17, 0.3f); set(33, 0.2f);
        for (int j = 1; j <= qp::MPAR; ++j) qp::lpar(1, j, 1) = 0;
        for (int j = 1; j <= qp::NGL; ++j) qp::lglb(j, 1) = 0;
        std::vector<refined_value> values;
        for (int j : {1, 3, 4, 5, 34}) values.push_back(phase_par(j));
        if (npr == 5) for (int j : {15, 17}) values.push_back(phase_par(j));
        if (npr == 7) for (int j : {15, 16}) values.push_back(phase_par(j));
        values.push_back(pattern_par(1));
        values.push_back(pattern_par(3, []() -> float& { return qp::dtt2(1); }));
        qp::maxs = static_cast<int>(values.size());
        expect_central_differences(&tof::calcul_en, values, 2.0e-3f);
        // The cell and Dtt1, with widths that do not follow the energy.
        set(3, 0.0f); set(4, 0.0f); set(15, 0.0f);
        for (int j = 1; j <= qp::MPAR; ++j) qp::lpar(1, j, 1) = 0;
        for (int j = 1; j <= qp::NGL; ++j) qp::lglb(j, 1) = 0;
        std::vector<refined_value> cell = {phase_par(6), pattern_par(2, []() -> float& { return qp::dtt1(1); })};
        qp::maxs = 2;
        expect_central_differences(&tof::calcul_en, cell, 2.0e-4f);
    }
}

// A superspace phase (Jbt 7) in an energy pattern: its reflections are
// entries of its satellite list; the satellite (1 0 0 1) of q = (0, 0, 0.25)
// sits at E = Dtt1 |a* + q| (not at the main reflection, nor at the vector
// of a satellite list's entry number), and the main reflection (1 0 0 0)
// of a nuclear atom at the origin of the superspace group x1,x2,x3,x4 takes
// its kernel, F^2 = b^2 (b = 0.8).
TEST_F(EdCalculation, SuperspacePhaseTakesItsKernelAtTheSatellitesPositions) {
    quelmark_test::reset_structure_model();
    qp::jbt(1) = 7;
    qp::sup_spc(1) = qp::gshubnikov(1) = true;
    qp::mag_only(1) = qp::nuc_only(1) = false;
    krsl_rational_groups::group_constructor_string("x1,x2,x3,x4", qp::ssg(1));
    ASSERT_FALSE(krsl_rational_groups::err_group);
    qp::ssg(1).nk = 1;
    qp::nvk(1) = 1;
    qp::kinfo(1).nk = 1;
    qp::kinfo(1).nq = 0;
    // (every component set: a vector left by another test would move the
    // satellite)
    for (int c = 1; c <= 3; ++c) qp::pvk(1, 1, c) = c == 3 ? 0.25f : 0.0f;
    qp::natom(1) = 1;
    for (int c = 1; c <= qp::NAT_P; ++c) qp::xl(1, c) = 0.0f;
    qp::xl(1, 5) = 1.0f;
    qp::n_t(1) = 0;
    qp::ptr(1, 1, 1) = 1;
    qp::ptr(1, 2, 1) = 0;
    qp::dfp(1, 1) = 0.8f;
    for (int j = 7; j <= 8; ++j) set(j, 0.25f); // a = b = c = 2 A
    auto& list = qp::supref(1, 1);
    list.ref.allocate(1, 2);
    list.nref = 2;
    const int entries[2][4] = {{1, 0, 0, 0}, {1, 0, 0, 1}};
    for (int e = 1; e <= 2; ++e) {
        list.ref(e).h.allocate(1, 4, 0);
        for (int a = 1; a <= 4; ++a) list.ref(e).h(a) = entries[e - 1][a - 1];
        list.ref(e).character = 0;
        qp::irefs(e, 1) = reflections_mod::encode_irefs(1, 1, 1, 0, 0);
        qp::ihkl(e, 1) = e;
        qp::refs(e, 3, 1) = 2.0f;
    }
    qp::num_refl(1, 1) = 2;
    qm_superspacegroups::reset_superspace_tables();
    bool g = false, l = false;
    tof::calcul_en(1, 1, g, l);
    tof::calcul_en(2, 1, g, l);
    EXPECT_FLOAT_EQ(qp::refs(1, 2, 1), 25.0f);
    EXPECT_FLOAT_EQ(qp::refs(2, 2, 1), 50.0f * std::sqrt(0.25f + 0.25f * 0.25f * 0.25f));
    EXPECT_NEAR(qp::ff(1, 1), 0.64f, 1e-6f);
    EXPECT_EQ(qp::ff(2, 1), 0.0f); // a satellite of a nuclear atom scatters nothing
    // (the model left as the next test finds it at its start: a phase left
    // with a magnetic group in the tables takes no harmonics of its
    // satellites)
    quelmark_test::reset_structure_model();
    qp::sup_spc(1) = false;
    qm_superspacegroups::reset_superspace_tables();
}

// The hkl-dependent shifts of an energy pattern (t = 1/d): the quadratic
// and quartic coefficients of the cubic general form (slots 64 and 70 on)
// and the per-reflection form on slot 38 take the position factor, for
// every shape class.
TEST_F(EdCalculation, HklShiftsMatchCentralDifferences) {
    const int j = ++qp::num_refl(1, 1);
    qp::irefs(j, 1) = reflections_mod::encode_irefs(1, 1, 1, 1, 0);
    qp::refs(j, 3, 1) = 3.0f;
    qp::ff(j, 1) = 60.0f;
    qp::glb(2, 1) = qp::dtt1(1);
    for (int npr : {0, 5, 7}) {
        SCOPED_TRACE("Npr " + std::to_string(npr));
        qp::npro(1, 1) = npr;
        set(3, 0.2f); set(4, 0.5f); set(5, 4.0f); set(34, 1.0f);
        // The mixing of profile 5 follows the position through par 15, which
        // the position derivatives leave out (as for constant wavelength):
        // par 15 is 0 there.
        set(15, npr == 5 ? 0.0f : 0.05f); set(16, 0.5f); set(17, 0.3f); set(33, 0.2f);
        qp::ishif(1) = 114;
        set(64, 2.0f);
        set(70, 1.0f);
        set(71, 0.5f);
        for (int k = 1; k <= qp::MPAR; ++k) qp::lpar(1, k, 1) = 0;
        for (int k = 1; k <= qp::NGL; ++k) qp::lglb(k, 1) = 0;
        std::vector<refined_value> values = {phase_par(64), phase_par(70), phase_par(71), phase_par(1)};
        qp::maxs = static_cast<int>(values.size());
        expect_central_differences(&tof::calcul_en, values, 2.0e-3f);
    }
    qp::ishif(1) = 0;
}

// A superspace phase (profile matching, F^2 kept) of a cubic cell a = 4 A
// with two modulation vectors, q1 = (0.13, 0, 0.07) and q2 = (0, 0.09,
// 0.11): its reflections are entries 385 to 392 of a satellite list of 400
// (ihkl the entry, beyond the 384 rows of the vector codes), main
// reflections and satellites of orders 1 and 2 and of both vectors at
// once.  The derivative of the profile by each of the six components of
// the vectors agrees with its central difference, in a 2theta, a
// time-of-flight and an energy-dispersive pattern; the components of q2
// carry the multiplier -0.5 in their codes, which the derivative takes.
class SuperspaceVectors : public quelmark_test::engine_test {
protected:
    static constexpr int first_entry = 385;
    static void phase(int unit) {
        qp::ixunit(1) = unit;
        qp::jbt(1) = 2;
        qp::sup_spc(1) = true;
        qp::gshubnikov(1) = true;
        qp::nvk(1) = 2;
        qp::kinfo(1).nk = 2;
        const float q[2][3] = {{0.13f, 0.0f, 0.07f}, {0.0f, 0.09f, 0.11f}};
        for (int v = 1; v <= 2; ++v)
            for (int c = 1; c <= 3; ++c) {
                qp::pvk(1, v, c) = q[v - 1][c - 1];
                qp::lvk(1, v, c) = 0;
                qp::avk(1, v, c) = 0.0f;
            }
        for (int j = 6; j <= 8; ++j) qp::par(1, j, 1) = 1.0f / 16.0f;
        qp::par(1, 1, 1) = 0.5f;
        qp::istr(1) = qp::ismo(1) = qp::ishif(1) = qp::isi(1) = qp::jsol(1) = 0;
        // The entries the pattern holds (the others of the list are main
        // reflections the pattern leaves out).
        const std::vector<std::array<int, 5>> used = {{1, 1, 0, 1, 0}, {1, 1, 0, -1, 0}, {1, 1, 1, 0, 1},
                                                      {1, 1, 1, 0, -1}, {2, 0, 0, 2, 0},  {2, 0, 0, 1, -1},
                                                      {1, 1, 1, 0, 0},  {2, 1, 0, -1, 1}};
        auto& list = qp::supref(1, 1);
        list.ref.deallocate();
        list.ref.allocate(1, 400);
        list.nref = 400;
        for (int e = 1; e <= 400; ++e) {
            auto& r = list.ref(e);
            r.h.allocate(1, 5, 0);
            r.h(1) = 1;
            r.mult = 1;
        }
        qp::num_refl(1, 1) = 0;
        for (std::size_t u = 0; u < used.size(); ++u) {
            const int e = first_entry + static_cast<int>(u);
            auto& r = list.ref(e);
            for (int a = 1; a <= 5; ++a) r.h(a) = used[u][static_cast<std::size_t>(a - 1)];
            r.character = 1;
            const int j = ++qp::num_refl(1, 1);
            qp::irefs(j, 1) = reflections_mod::encode_irefs(1, 1, r.h(1), r.h(2), r.h(3));
            qp::ihkl(j, 1) = e;
            qp::refs(j, 3, 1) = 10.0f + static_cast<float>(j);
            qp::ff(j, 1) = 1000.0f * static_cast<float>(j);
        }
    }
    void TearDown() override {
        qp::sup_spc(1) = false;
        qp::gshubnikov(1) = false;
        qp::nvk(1) = 0;
        qp::kinfo(1).nk = 0;
        qp::supref(1, 1) = krsl_superspacegroups::sreflect_list_type{};
        engine_test::TearDown();
    }
    static std::vector<refined_value> vector_components() {
        std::vector<refined_value> v;
        for (int kv = 1; kv <= 2; ++kv)
            for (int c = 1; c <= 3; ++c)
                v.push_back({"q" + std::to_string(kv) + " component " + std::to_string(c),
                             [kv, c]() -> float& { return qp::pvk(1, kv, c); },
                             [kv, c](int k) {
                                 qp::lvk(1, kv, c) = k;
                                 qp::avk(1, kv, c) = kv == 2 ? -0.5f : 1.0f;
                             },
                             2.0e-4f, kv == 2 ? -0.5f : 1.0f});
        return v;
    }
};

TEST_F(SuperspaceVectors, ComponentDerivativesMatchCentralDifferences) {
    struct unit_case {
        const char* name;
        calc_fn calc;
        std::function<void()> pattern;
    };
    const std::vector<unit_case> cases = {
        {"2theta, pseudo-Voigt", &lsq::calcul,
         [this] {
             make_pattern(1501, 10.0f, 0.04f, 8, 50); // 10 to 70 degrees, lambda 1.5406 A
             qp::ratio(1, 1) = 1.0f;
             qp::ratio(2, 1) = 0.0f;
             qp::rlim(1) = 0.0f;
             qp::npro(1, 1) = 5;
             phase(0);
             qp::par(1, 5, 1) = 0.02f; // W
             qp::par(1, 17, 1) = 0.4f;
         }},
        {"time of flight, back-to-back exponentials", &tof::calcul_tof,
         [this] {
             make_pattern(3751, 7500.0f, 2.0f, 8, 50);
             phase(1);
             qp::npro(1, 1) = 9;
             qp::nprof(1) = 9;
             qp::wdt(1) = 10.0f;
             qp::dtt1(1) = 5000.0f;
             qp::dtt2(1) = -2.0f;
             qp::glb(9, 1) = 1.8f;
             qp::par(1, 5, 1) = 30.0f;  // Sig-0
             qp::par(1, 48, 1) = 2.0f;  // Gam0
             qp::par(1, 14, 1) = 0.08f; // alpha0
             qp::par(1, 35, 1) = 0.02f; // beta0
         }},
        {"energy, Gaussian", &tof::calcul_en,
         [this] {
             make_pattern(1201, 10.0f, 0.025f, 8, 50);
             phase(2);
             qp::npro(1, 1) = 0;
             qp::wdt(1) = 6.0f;
             qp::dtt1(1) = 50.0f;
             qp::par(1, 5, 1) = 0.04f; // W: HG = 0.2 keV
         }},
    };
    for (const unit_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.pattern();
        qpr::background_pattern(1);
        std::vector<refined_value> values = vector_components();
        qp::maxs = static_cast<int>(values.size());
        expect_central_differences(c.calc, values, 2.0e-4f);
    }
}

} // namespace
