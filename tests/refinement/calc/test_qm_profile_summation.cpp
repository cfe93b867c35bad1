// The constant-wavelength per-reflection calculation and profile summation:
// every derivative of the calculated profile against central differences
// (one table of shapes and parameters), a reflection beyond 2theta = 180
// degrees, the weighting schemes, and a least-squares recovery of five
// refinable background heights through the real summation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "calc/QM_Profil_Background.h"
#include "reflections/QM_Reflections.h"
#include "cycles/QM_Rfactors.h"
#include "cycles/QM_Output_Cycles_Bragg.h"
#include "refinement/engine_support.h"
#include "refinement/structure_factor_support.h"
#include "refinement/calc/team_always.h"
#include "reference_distribution.h"
#include "driver/Quelmark_Sub.h"

namespace {

namespace qp = quelmark_params;
namespace lsq = qm_iterate_calc_cw;
namespace qpr = qm_profil;
namespace qi = quelmark_inout;

// The calculated intensity (reflections plus background) of every point,
// from a fresh per-reflection calculation.
std::vector<float> profile() {
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
    const int np = qp::npts(1);
    std::vector<float> out(static_cast<std::size_t>(np) + 1, 0.0f);
    for (int i = 1; i <= np; ++i) {
        qp::iord1(1) = 1;
        qp::iord2(1) = qp::num_refl(1, 1);
        lsq::summat(i, 1, qp::txv(i, 1));
        out[static_cast<std::size_t>(i)] = qp::yc(i, 1) + qpr::backa(i, 1);
    }
    return out;
}
// The analytic derivatives of every point by parameter 1..maxs.
std::vector<std::vector<float>> derivatives() {
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
    const int np = qp::npts(1);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(qp::maxs) + 1,
                                        std::vector<float>(static_cast<std::size_t>(np) + 1, 0.0f));
    for (int i = 1; i <= np; ++i) {
        qp::iord1(1) = 1;
        qp::iord2(1) = qp::num_refl(1, 1);
        lsq::summat(i, 1, qp::txv(i, 1));
        for (int k = 1; k <= qp::maxs; ++k) out[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = qp::deriv(k);
    }
    return out;
}

// The calculated profile and every derivative of every point, from the
// engine (classes of factor over each reflection's own non-zero derivatives,
// the window of each reflection first) and from the distribution before it
// (a factor for every refined parameter at every point, the cut-off after
// the shape constants): the same bits.
void expect_same_as_reference() {
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
    int compared = 0, differ = 0;
    for (int i = 1; i <= qp::npts(1); ++i) {
        qp::iord1(1) = 1;
        qp::iord2(1) = qp::num_refl(1, 1);
        lsq::summat(i, 1, qp::txv(i, 1));
        const float yc = qp::yc(i, 1);
        std::vector<float> d(static_cast<std::size_t>(qp::maxs) + 1);
        for (int k = 1; k <= qp::maxs; ++k) d[static_cast<std::size_t>(k)] = qp::deriv(k);
        reference_distribution::summat(i, 1, qp::txv(i, 1));
        ++compared;
        bool same = yc == qp::yc(i, 1);
        for (int k = 1; k <= qp::maxs; ++k) same = same && d[static_cast<std::size_t>(k)] == qp::deriv(k);
        if (!same && ++differ <= 3) {
            std::string what;
            for (int k = 1; k <= qp::maxs; ++k)
                if (d[static_cast<std::size_t>(k)] != qp::deriv(k))
                    what += " k " + std::to_string(k) + ": " + std::to_string(d[static_cast<std::size_t>(k)]) + " vs " +
                            std::to_string(qp::deriv(k));
            ADD_FAILURE() << "point " << i << ": yc " << yc << " vs " << qp::yc(i, 1) << what;
        }
    }
    EXPECT_EQ(differ, 0) << "of " << compared << " points";
}

// A cubic phase (a = 5 A) in a pattern from 10 to 40 degrees with five
// reflections, profile matching (F^2 kept), every width and shape parameter
// at a value where its derivative is not zero.
class ProfileSummation : public quelmark_test::engine_test {
protected:
    static constexpr int points = 1501;
    void SetUp() override {
        engine_test::SetUp();
        phase_on(points, 0.02f);
    }
    // The phase and its pattern of n points from 10 degrees by step, with
    // room for `params` refined parameters.
    void phase_on(int n, float step, int params = 40) {
        make_pattern(n, 10.0f, step, params, 50);
        qp::jbt(1) = 2;
        qp::ratio(1, 1) = 1.0f;
        qp::ratio(2, 1) = 0.0f;
        qp::rlim(1) = 0.0f; // no asymmetry unless a case asks for it
        const int hkl[5][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {2, 1, 0}};
        add_hkl_reflections(hkl);
        set(6, 0.04f); set(7, 0.04f); set(8, 0.04f);
        set(1, 0.5f); set(2, 0.3f);
        set(3, 0.02f); set(4, -0.01f); set(5, 0.03f);
        set(34, 0.002f);
        set(17, 0.4f); set(15, 0.002f); set(16, 0.01f); set(33, 0.05f);
        qp::glb(1, 1) = 0.03f;
        qp::glb(2, 1) = 0.02f;
        qp::glb(3, 1) = -0.01f;
        qp::ph_shift(1, 1) = 1;
        set(95, 0.01f); set(96, 0.01f); set(97, 0.01f);
        qp::istr(1) = qp::ismo(1) = qp::ishif(1) = qp::isi(1) = qp::jsol(1) = qp::iuvw(1) = 0;
    }
    void TearDown() override {
        qp::istr(1) = qp::ismo(1) = qp::ishif(1) = qp::isi(1) = qp::jsol(1) = qp::iuvw(1) = 0;
        engine_test::TearDown();
    }
    static void set(int j, float v) { qp::par(1, j, 1) = v; }
};

// A refined value: where it is stored, the parameter number it carries.
struct refined_value {
    std::string name;
    std::function<float&()> value;
    std::function<void(int)> number;
};

refined_value phase_par(int j) {
    return {"par " + std::to_string(j), [j]() -> float& { return qp::par(1, j, 1); },
            [j](int k) { qp::lpar(1, j, 1) = k; }};
}
refined_value pattern_par(int j) {
    return {"glb " + std::to_string(j), [j]() -> float& { return qp::glb(j, 1); }, [j](int k) {
                qp::lglb(j, 1) = k;
                qp::aglb(j, 1) = 1.0f;
            }};
}
refined_value wavelength() {
    return {"wavelength", []() -> float& { return qp::lamda(1, 1); }, [](int k) { qp::lglb(9, 1) = k; }};
}

// The derivatives of the profile by every value of the list against the
// central differences with steps rel |value| (at least rel / 10), at
// every point except those within 3 % of a peak's cut-off at wdt FWHM (the
// difference jumps there), with an allowance for the rounding of
// single-precision counts.  The values from position `inert` on (counted
// from 1; all of them by default are live) move nothing: their derivative
// must be 0 at every point, as their central difference is.
void expect_central_differences(std::vector<refined_value>& values, float rel, int inert = 0) {
    const int np = qp::npts(1);
    const auto analytic = derivatives();
    const auto base = profile();
    // Points near a cut-off.
    std::vector<bool> edge(np + 1, false);
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) {
        // Profile 11 reaches to the right by the width of its right half.
        const float reach = qp::wdt(1) * qp::refs(ir, 1, 1), at = qp::refs(ir, 2, 1);
        const float right = qp::npro(1, 1) == 11 ? qp::wdt(1) * qp::halfl(ir, 1) : reach;
        for (int i = 1; i <= np; ++i) {
            const float side = qp::txv(i, 1) > at ? right : reach;
            const float d = std::abs(std::abs(qp::txv(i, 1) - at) - side);
            if (d < 0.03f * side + 0.15f) edge[static_cast<std::size_t>(i)] = true;
        }
    }
    for (int k = 1; k <= qp::maxs; ++k) {
        auto& v = values[static_cast<std::size_t>(k - 1)];
        SCOPED_TRACE(v.name);
        float& p = v.value();
        const float p0 = p;
        const float h = std::max(std::abs(p0) * rel, 0.1f * rel);
        p = p0 + h;
        qpr::background_pattern(1);
        const auto up = profile();
        p = p0 - h;
        qpr::background_pattern(1);
        const auto down = profile();
        p = p0;
        qpr::background_pattern(1);
        const auto& a = analytic[static_cast<std::size_t>(k)];
        float largest = 0.0f;
        for (int i = 1; i <= np; ++i) largest = std::max(largest, std::abs(a[static_cast<std::size_t>(i)]));
        if (inert > 0 && k >= inert) {
            int moved = 0;
            for (int i = 1; i <= np; ++i) {
                const auto u = static_cast<std::size_t>(i);
                if (up[u] != down[u]) ++moved;
            }
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(largest, 0.0f);
            continue;
        }
        ASSERT_GT(largest, 0.0f);
        int bad = 0, compared = 0;
        for (int i = 1; i <= np; ++i) {
            const auto u = static_cast<std::size_t>(i);
            if (edge[u]) continue;
            ++compared;
            const float fd = (up[u] - down[u]) / (2.0f * h);
            const float rounding = 4.0f * 1.2e-7f * std::abs(base[u]) / h;
            if (std::abs(fd - a[u]) > 0.02f * largest + rounding) {
                if (++bad <= 3)
                    ADD_FAILURE() << "point " << i << " 2theta " << qp::txv(i, 1) << ": analytic " << a[u]
                                  << " central difference " << fd << " (largest " << largest << ")";
            }
        }
        EXPECT_GT(compared, np / 2);
        EXPECT_EQ(bad, 0);
    }
}

// Every derivative of the calculated profile, shape by shape, against the
// central difference of the profile at every point.  The
// widths and corrections follow the Bragg angle, a chain the derivatives
// of the cell and the wavelength leave out (as Rietveld codes do): those
// are checked with widths and corrections that do not depend on the angle.
TEST_F(ProfileSummation, DerivativesMatchCentralDifferences) {
    std::vector<refined_value> common;
    for (int j : {1, 2, 3, 4, 5, 34, 95, 96, 97}) common.push_back(phase_par(j));
    for (int j : {1, 2, 3, 14}) common.push_back(pattern_par(j)); // zero, displacements, background
    std::vector<refined_value> angle;
    for (int j : {6, 7, 8}) angle.push_back(phase_par(j));
    angle.push_back(wavelength());
    struct shape_case {
        int npr;
        std::vector<int> own; // the shape's own parameters
        bool asym, cell;
        // The microstructure and the reflections of their own: a strain form
        // (m-3m, slots 18 and 19), a shift form (m-3m: slot 64 quadratic,
        // 70 and 71 quartic, with jsol 0), a size form (slots 51 to 56), a
        // special reflection (its block from slot 85), a second-wavelength
        // reflection with its own U V W (43 to 45) and a satellite; with
        // `cell`, the satellite and its propagation vector alone.
        bool micro = false;
    };
    const std::vector<shape_case> cases = {
        {0, {}, false, false},          {1, {}, false, false},          {2, {}, false, false},
        {3, {}, false, false},          {5, {17, 15, 33}, false, false}, {6, {17, 15, 16}, false, false},
        {7, {15, 16}, false, false}, {5, {14, 35, 36, 37}, true, false}, {0, {}, false, true},
        {5, {}, false, true},           {7, {}, false, true},           {12, {17, 15, 33}, false, false},
        {12, {}, false, true},          {4, {17, 15, 16, 41, 42}, false, false},
        {-4, {15, 41}, false, false},   {7, {41, 42, 14}, true, false},  {12, {41, 42, 14}, true, false},   {11, {17, 15, 33, 49, 50, 46, 47, 48, 41}, false, false},
        {0, {}, false, false, true},    {1, {}, false, false, true},    {5, {17, 15, 33}, false, false, true},
        {6, {17, 15, 16}, false, false, true},                           {4, {17, 15, 16, 41, 42}, false, false, true},
        {-4, {15, 41}, false, false, true},                              {11, {17, 15, 33, 49, 50, 46, 47, 48}, false, false, true},
        {12, {17, 15, 33}, false, false, true},                          {12, {41, 42, 14}, true, false, true},
        {7, {15, 16, 33, 51, 52, 53, 54, 55, 56, 86, 89}, false, false, true},
        {7, {41, 42, 14, 33, 15, 16}, true, false, true},
        {0, {}, false, true, true},     {5, {}, false, true, true},     {7, {}, false, true, true},
        {12, {}, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("Npr " + std::to_string(c.npr) + (c.asym ? " with asymmetry" : "") +
                     (c.cell ? ", cell and wavelength" : ""));
        qp::npro(1, 1) = c.npr;
        qp::rlim(1) = c.asym ? 180.0f : 0.0f;
        // Pearson VII: m from 1.3 to 1.5, inside the first interval of the
        // normalisation table (no recursion from the steep part near 0.6,
        // where the linear interpolation of the table is coarse).
        set(17, c.npr == 6 ? 1.2f : 0.4f);
        set(3, c.cell ? 0.0f : 0.02f);
        set(4, c.cell ? 0.0f : -0.01f);
        set(34, c.cell ? 0.0f : 0.002f);
        set(2, c.cell ? 0.0f : 0.3f);
        set(15, c.cell ? 0.0f : 0.002f);
        set(16, c.cell ? 0.0f : 0.01f);
        std::vector<refined_value> values = c.cell ? angle : common;
        for (int j : c.own) values.push_back(phase_par(j));
        // Microstructure models, special, second-wavelength and satellite
        // reflections (reflections 2, 4 and 3).
        const bool micro = c.micro && !c.cell;
        qp::istr(1) = micro ? 1 : 0;
        qp::ismo(1) = micro ? 14 : 0;
        qp::ishif(1) = micro ? 114 : 0;
        qp::jsol(1) = 0;
        qp::isi(1) = micro ? 30 : 0;
        // Strain coefficients large enough for the relative step (the
        // Lorentzian width of profile 7 goes with the square root of the
        // strain term).
        set(18, 0.02f); set(19, 0.01f);
        set(64, 0.5f); set(70, 0.3f); set(71, 0.2f);
        for (int j = 51; j <= 56; ++j) set(j, 1.0e-3f * static_cast<float>(j - 49));
        set(85, 0.002f); set(86, 0.01f); set(87, 0.02f); set(88, 0.005f); set(89, 0.01f);
        qp::spec_ref(2, 1) = micro;
        qp::icod(2, 1) = micro ? 85 : 0;
        qp::iuvw(1) = micro ? 1 : 0;
        qp::lamda(2, 1) = 1.5444f;
        qp::ratio(2, 1) = micro ? 0.5f : 0.0f;
        qp::irefs(4, 1) = reflections_mod::encode_irefs(1, micro ? 2 : 1, 2, 0, 0);
        set(43, 0.01f); set(44, -0.005f); set(45, 0.02f);
        qp::nvk(1) = c.micro ? 1 : 0;
        qp::ihkl(3, 1) = c.micro ? 1 : 0;
        const float vk[3] = {0.1f, 0.05f, 0.02f};
        for (int cpt = 1; cpt <= 3; ++cpt) qp::pvk(1, 1, cpt) = vk[cpt - 1];
        if (micro)
            for (int j : {18, 19, 64, 70, 71, 85, 87, 43, 44, 45}) values.push_back(phase_par(j));
        if (c.micro && c.cell)
            for (int cpt = 1; cpt <= 3; ++cpt)
                values.push_back({"propagation vector " + std::to_string(cpt),
                                  [cpt]() -> float& { return qp::pvk(1, 1, cpt); }, [cpt](int k) {
                                      qp::lvk(1, 1, cpt) = k;
                                      qp::avk(1, 1, cpt) = 1.0f;
                                  }});
        set(14, c.asym ? 0.02f : 0.0f);
        set(35, c.asym ? 0.01f : 0.0f);
        set(36, c.asym ? 0.01f : 0.0f);
        set(37, c.asym ? -0.01f : 0.0f);
        // The split shapes: side weights and distance (4, -4), the right half
        // and the 1/tan^2 term of the left width (11).
        set(41, c.npr == 11 ? 0.0005f : (c.npr == 7 || c.npr == 12) ? 0.02f : 0.01f);
        set(42, (c.npr == 7 || c.npr == 12) ? 0.015f : 0.1f);
        if (std::abs(c.npr) == 4) set(15, 0.2f);
        if (c.npr == 4) set(16, 0.1f);
        set(46, 0.02f); set(47, -0.01f); set(48, 0.04f); set(49, 0.6f); set(50, 0.001f);
        for (int j = 1; j <= qp::MPAR; ++j) qp::lpar(1, j, 1) = 0;
        for (int j = 1; j <= qp::NGL; ++j) qp::lglb(j, 1) = 0;
        for (int cpt = 1; cpt <= 3; ++cpt) qp::lvk(1, 1, cpt) = 0;
        qp::maxs = static_cast<int>(values.size());
        for (int k = 1; k <= qp::maxs; ++k) values[static_cast<std::size_t>(k - 1)].number(k);
        qp::glb(14, 1) = 20.0f;
        qp::bref(1) = true;
        qpr::background_pattern(1);
        // A special reflection's tan^2 and Lorentzian terms enter profile 7
        // alone (profile 12 is left out: its distribution gives them the
        // mixing and width factors).
        int inert = 0;
        if (micro && c.npr != 7 && c.npr != 12) {
            inert = static_cast<int>(values.size()) + 1;
            for (int j : {86, 88, 89}) values.push_back(phase_par(j));
        }
        qp::maxs = static_cast<int>(values.size());
        for (int k = 1; k <= qp::maxs; ++k) values[static_cast<std::size_t>(k - 1)].number(k);
        expect_same_as_reference();
        expect_central_differences(values, c.cell ? 2.0e-4f : 2.0e-3f, inert);
        if (c.micro && c.cell) {
            // A component refined with a multiplier moves by the multiplier
            // times the shift: its derivative scales by the multiplier's
            // value, not only by its sign.
            const auto unit = derivatives();
            const int k = qp::lvk(1, 1, 2);
            ASSERT_GT(k, 0);
            qp::avk(1, 1, 2) = -0.5f;
            const auto half = derivatives();
            qp::avk(1, 1, 2) = 1.0f;
            int moving = 0;
            for (int i = 1; i <= qp::npts(1); ++i) {
                const auto u = static_cast<std::size_t>(i);
                const float d = unit[static_cast<std::size_t>(k)][u];
                if (d != 0.0f) ++moving;
                EXPECT_NEAR(half[static_cast<std::size_t>(k)][u], -0.5f * d, 1.0e-6f * std::abs(d) + 1.0e-12f) << i;
            }
            EXPECT_GT(moving, 0);
        }
    }
}

// PbSO4 (Pnma, X-rays with f' and f'') through the nuclear kernel: the
// coordinates, displacement parameters and occupancies of the atoms, the
// scale and the overall B against central differences of the profile.
TEST_F(ProfileSummation, NuclearPhaseDerivativesMatchCentralDifferences) {
    make_pattern(3501, 15.0f, 0.02f, 40, 50);
    quelmark_test::reset_structure_model();
    const auto phases = quelmark_test::cctbx_phases();
    ASSERT_EQ(phases.size(), 4u);
    const auto& p = phases[2];
    ASSERT_EQ(p.name, "PbSO4");
    quelmark_test::build_structure_phase(p, false);
    qp::jbt(1) = 0;
    qp::jcontr(1, 1) = 1;
    qp::npro(1, 1) = 5;
    qp::ratio(1, 1) = 1.0f;
    qp::rlim(1) = 0.0f;
    const float cell[3] = {8.4797f, 5.3988f, 6.9593f};
    for (int j = 0; j < 3; ++j) set(6 + j, 1.0f / (cell[j] * cell[j]));
    set(1, 0.01f); set(2, 0.2f); set(5, 0.03f); set(17, 0.4f);
    for (const auto& r : p.refl) {
        const int j = ++qp::num_refl(1, 1);
        qp::irefs(j, 1) = reflections_mod::encode_irefs(1, 1, static_cast<int>(r.h), static_cast<int>(r.k),
                                                       static_cast<int>(r.l));
        qp::refs(j, 3, 1) = 20.0f;
    }
    std::vector<refined_value> values = {phase_par(1), phase_par(2)};
    struct atom_value {
        int atom, slot;
    };
    // Pb x, z; S B; O1 occupancy; O3 x, y, z and B.
    for (const atom_value av : {atom_value{1, 1}, atom_value{1, 3}, atom_value{2, 4}, atom_value{3, 5},
                                atom_value{5, 1}, atom_value{5, 2}, atom_value{5, 3}, atom_value{5, 4}}) {
        values.push_back({"atom " + std::to_string(av.atom) + " slot " + std::to_string(av.slot),
                          [av]() -> float& { return qp::xl(av.atom, av.slot); }, [av](int k) {
                              qp::lp(av.atom, av.slot) = k;
                              qp::a(av.atom, av.slot) = 1.0f;
                          }});
    }
    qp::maxs = static_cast<int>(values.size());
    for (int k = 1; k <= qp::maxs; ++k) values[static_cast<std::size_t>(k - 1)].number(k);
    expect_same_as_reference();
    expect_central_differences(values, 2.0e-3f);
}

// A reflection beyond 2theta = 180 degrees takes the derivative slot of an
// earlier one (maxoverl 2: reflections 1 and 3 share slot 2) and still holds
// a record from before that puts it on top of reflection 1: it is out of
// range for the cycle and adds neither intensity nor derivatives (not those
// left in its slot by reflection 1).  Reflections 2 and 3 are the live ones.
TEST_F(ProfileSummation, ReflectionBeyond180DegreesContributesNothing) {
    make_pattern(points, 10.0f, 0.02f, 40, 2);
    qp::jbt(1) = 2;
    qp::ratio(1, 1) = 1.0f;
    qp::rlim(1) = 0.0f;
    qp::npro(1, 1) = 5;
    const int hkl[3][3] = {{1, 0, 0}, {1, 1, 0}, {7, 0, 0}}; // (7 0 0): sin^2 theta = 1.16
    for (const auto& r : hkl) {
        const int j = ++qp::num_refl(1, 1);
        qp::irefs(j, 1) = reflections_mod::encode_irefs(1, 1, r[0], r[1], r[2]);
        qp::refs(j, 3, 1) = 10.0f;
        qp::ff(j, 1) = 1000.0f;
    }
    // The stale record of (7 0 0): a peak on top of (1 0 0).
    qp::refs(3, 1, 1) = 0.3f;
    qp::refs(3, 2, 1) = 17.8f;
    qp::corr(3, 1) = 1.0f;
    set(6, 0.04f); set(7, 0.04f); set(8, 0.04f);
    set(1, 0.5f); set(5, 0.03f); set(17, 0.4f);
    qp::lpar(1, 1, 1) = 1;
    qp::lpar(1, 5, 1) = 2;
    qp::lpar(1, 6, 1) = 3;
    qp::maxs = 3;
    bool g = false, l = false;
    std::vector<float> with(points + 1), without(points + 1);
    std::vector<std::vector<float>> d_with(points + 1), d_without(points + 1);
    for (int last : {3, 2}) {
        for (int ir = 1; ir <= last; ++ir) lsq::calcul(ir, 1, g, l);
        for (int i = 1; i <= points; ++i) {
            qp::iord1(1) = 2;
            qp::iord2(1) = last;
            lsq::summat(i, 1, qp::txv(i, 1));
            (last == 3 ? with : without)[static_cast<std::size_t>(i)] = qp::yc(i, 1);
            auto& d = (last == 3 ? d_with : d_without)[static_cast<std::size_t>(i)];
            for (int k = 1; k <= 3; ++k) d.push_back(qp::deriv(k));
        }
    }
    EXPECT_EQ(qp::ff(3, 1), 0.0f);
    float peak = 0.0f;
    for (int i = 1; i <= points; ++i) peak = std::max(peak, without[static_cast<std::size_t>(i)]);
    ASSERT_GT(peak, 100.0f); // reflection 2 is there
    // Reflection 1's derivatives were in slot 2 before (7 0 0) was computed.
    bool g1 = false, l1 = false;
    lsq::calcul(1, 1, g1, l1);
    float d1 = 0.0f;
    for (int k = 1; k <= 3; ++k) d1 = std::max(d1, std::abs(qp::dersto(2, k)));
    EXPECT_GT(d1, 0.0f);
    EXPECT_EQ(with, without);
    EXPECT_EQ(d_with, d_without);
}

// The weight of a point by the pattern's scheme, seen through the normal
// vector of one refined scale: vx = w deriv r.
TEST_F(ProfileSummation, WeightingSchemes) {
    qp::npro(1, 1) = 0;
    qp::lpar(1, 1, 1) = 1;
    qp::maxs = 1;
    qp::cnorm(1) = 2.0f;
    auto& rec = qp::wght(1);
    rec.a = 0.1f; rec.b = 0.5f; rec.d = 3.0f; rec.f = 0.25f;
    const int i = 388; // near the (1 0 0) peak at 17.72 degrees
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
    struct weight_case {
        int iwgt;
        float var, y, iww;
    };
    for (const weight_case c : {weight_case{0, 4.0f, 50.0f, 1.0f}, weight_case{1, 4.0f, 50.0f, 3.0f},
                                weight_case{2, 4.0f, 50.0f, 1.0f}, weight_case{3, 4.0f, 50.0f, 1.0f},
                                weight_case{7, 4.0f, 50.0f, 1.0f}}) {
        SCOPED_TRACE(c.iwgt);
        qp::iwgt(1) = c.iwgt;
        qp::var(i, 1) = c.var;
        qp::y(i, 1) = c.y;
        qp::iww(i, 1) = static_cast<int>(c.iww);
        qp::vx(1) = 0.0f;
        qp::iord1(1) = 1;
        qp::iord2(1) = qp::num_refl(1, 1);
        lsq::summat(i, 1, qp::txv(i, 1));
        const float yc = qp::yc(i, 1), b = qp::bk(i, 1), r = c.y - yc - b, d = qp::deriv(1);
        ASSERT_GT(yc, 1.0f);
        float v = c.var;
        if (c.iwgt == 1) {
            v = std::abs((yc + b) / c.iww) * 2.0f;
            EXPECT_FLOAT_EQ(qp::var(i, 1), v);
        }
        if (c.iwgt == 2) v += std::pow(0.2f * (2.0f * (yc + b) + c.y) / 3.0f, 2.0f);
        if (c.iwgt == 3) {
            const float ym = 0.25f * c.y + 0.75f * (yc + b);
            v += 0.01f * ym * ym + 0.5f * ym + 3.0f;
        }
        EXPECT_NEAR(qp::vx(1), d * r / v, 1e-5f * std::abs(d * r / v));
    }
    // A point without a positive variance adds nothing.
    qp::iwgt(1) = 0;
    qp::var(i, 1) = 0.0f;
    qp::vx(1) = 0.0f;
    lsq::summat(i, 1, qp::txv(i, 1));
    EXPECT_EQ(qp::vx(1), 0.0f);
    EXPECT_GT(qp::yc(i, 1), 1.0f);
}

// The jobs that refine add their points to the normal equations (X-rays,
// neutrons and Job 4, refined like X-rays); a calculation (Job 2, 3, -2,
// -3) only computes the profile.
TEST_F(ProfileSummation, RefinedJobsAddToTheNormalEquations) {
    qp::npro(1, 1) = 0;
    qp::lpar(1, 1, 1) = 1;
    qp::maxs = 1;
    const int i = 388; // near the (1 0 0) peak at 17.72 degrees
    qp::y(i, 1) = 50.0f;
    qp::var(i, 1) = 4.0f;
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
    struct job_case {
        int job;
        bool refined;
    };
    for (const job_case c : {job_case{0, true}, job_case{1, true}, job_case{-1, true}, job_case{4, true},
                             job_case{2, false}, job_case{3, false}, job_case{-2, false}, job_case{-3, false}}) {
        SCOPED_TRACE(c.job);
        qp::jobtyp(1) = c.job;
        qp::vx(1) = 0.0f;
        qp::rjac(1, 1) = 0.0f;
        qp::yc(i, 1) = -1.0f;
        qp::iord1(1) = 1;
        qp::iord2(1) = qp::num_refl(1, 1);
        lsq::summat(i, 1, qp::txv(i, 1));
        ASSERT_GT(qp::yc(i, 1), 1.0f);
        if (c.refined) {
            const float d = qp::deriv(1), r = 50.0f - qp::yc(i, 1) - qp::bk(i, 1);
            EXPECT_NEAR(qp::vx(1), d * r / 4.0f, 1e-5f * std::abs(d * r / 4.0f));
            EXPECT_NEAR(qp::rjac(1, 1), d * d / 4.0f, 1e-5f * d * d / 4.0f);
        } else {
            EXPECT_EQ(qp::vx(1), 0.0f);
            EXPECT_EQ(qp::rjac(1, 1), 0.0f);
        }
    }
}

// Five refinable background points (heights in glb(13 + j) as the control
// file gives them) and no reflections: the derivative of the calculated
// profile that the summation forms by every height equals the central
// difference at every point (before the first position, between positions
// and after the last).
TEST_F(ProfileSummation, BackgroundPointHeightsDeriveInTheirOwnSlots) {
    constexpr float heights[] = {150.0f, 120.0f, 180.0f, 90.0f, 60.0f};
    constexpr float at[] = {12.0f, 25.0f, 41.0f, 60.0f, 83.0f};
    make_pattern(46, 5.0f, 2.0f, 8, 50);
    qp::num_refl(1, 1) = 0;
    qp::brefint(1) = qp::bref(1) = true;
    qp::nbckgd(1) = 5;
    std::vector<refined_value> values;
    for (int j = 1; j <= 5; ++j) {
        qp::pos(j, 1) = at[j - 1];
        qp::glb(13 + j, 1) = heights[j - 1];
        values.push_back(pattern_par(13 + j));
    }
    qp::maxs = 5;
    for (int k = 1; k <= qp::maxs; ++k) values[static_cast<std::size_t>(k - 1)].number(k);
    qpr::background_pattern(1);
    expect_same_as_reference();
    expect_central_differences(values, 2.0e-3f);
}

// Five refinable background points and one reflection of no intensity: the
// cycle loop with the real summation and chi-square recovers heights drawn
// from known values in the first cycles.
TEST_F(ProfileSummation, LeastSquaresRecoversBackgroundHeights) {
    constexpr float heights[] = {150.0f, 120.0f, 180.0f, 90.0f, 60.0f};
    constexpr float at[] = {12.0f, 25.0f, 41.0f, 60.0f, 83.0f};
    make_pattern(46, 5.0f, 2.0f, 8, 50);
    qp::jbt(1) = 2;
    qp::ratio(1, 1) = 1.0f;
    qp::npro(1, 1) = 0;
    qp::rlim(1) = 0.0f;
    qp::num_refl(1, 1) = 1;
    qp::irefs(1, 1) = reflections_mod::encode_irefs(1, 1, 1, 0, 0);
    qp::refs(1, 1, 1) = 1.0f;
    qp::refs(1, 2, 1) = 17.72f;
    qp::refs(1, 3, 1) = 10.0f;
    qp::ff(1, 1) = 0.0f;
    set(6, 0.04f); set(7, 0.04f); set(8, 0.04f);
    set(1, 1.0f); set(5, 1.0f);
    qp::brefint(1) = true;
    qp::nbckgd(1) = 5;
    for (int j = 1; j <= 5; ++j) {
        qp::pos(j, 1) = at[j - 1];
        qp::glb(13 + j, 1) = heights[j - 1];
    }
    qpr::background_pattern(1);
    for (int k = 1; k <= 46; ++k) {
        qp::y(k, 1) = qp::bk(k, 1);
        qp::var(k, 1) = std::max(qp::y(k, 1), 1.0f);
    }
    qp::maxs = 5;
    for (int j = 1; j <= 5; ++j) {
        qp::glb(13 + j, 1) = 1.1f * heights[j - 1];
        qp::lglb(13 + j, 1) = j;
        qp::aglb(13 + j, 1) = 1.0f;
    }
    qp::mcycle = 4;
    qp::iasg = qp::irit = qp::idum = qp::mat = qp::nlinc = 0;
    qp::slcons = false;
    qp::t_chi2_ini = 0.0f;
    qi::filenam = "fit";
    qi::filedat(1) = "data";
    lsq::cycle_stages = lsq::built_cycle_stages();
    quelmark_sub::install_stages(); // the members the program installs
    std::vector<std::vector<float>> after;
    lsq::cycle_stages.output_cycles = [&](int, int) {
        for (int k = 14; k <= qp::NGL; ++k)
            if (qp::lglb(k, 1) > 0) qp::glb(k, 1) += qp::aglb(k, 1) * qp::vx(qp::lglb(k, 1));
        after.emplace_back();
        for (int j = 1; j <= 5; ++j) after.back().push_back(qp::glb(13 + j, 1));
    };
    int stop_flag = 0;
    lsq::iterate(stop_flag, qp::maxs);
    EXPECT_EQ(stop_flag, 0);
    ASSERT_GE(after.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c)
        for (int j = 0; j < 5; ++j) EXPECT_NEAR(after[c][static_cast<std::size_t>(j)], heights[j], 1e-2f) << c;
    EXPECT_NEAR(qp::r_patt(1), 0.0f, 1e-3f);
}

// The per-reflection record of (1 0 0) (2theta = 17.725, tan theta = 0.15592
// at a = 5 A)
// by the width and phase settings.
TEST_F(ProfileSummation, PerReflectionRecord) {
    struct record_case {
        const char* what;
        float u, v, w;
        int wavelength, iuvw, jbt, jcontr;
        float hg, ff;
        bool gauss_flag;
    };
    // U = -1 with V = W = 0: HG^2 = -tan^2 theta < 0.
    const std::vector<record_case> cases = {
        {"W alone", 0.0f, 0.0f, 0.01f, 1, 0, 2, 1, 0.1f, 1000.0f, false},
        {"negative squared Gaussian width", -1.0f, 0.0f, 0.0f, 1, 0, 2, 1, 1.0e-10f, 1000.0f, true},
        {"second wavelength with its own U V W", 0.0f, 0.0f, 0.0f, 2, 1, 2, 1, 0.3f, 1000.0f, false},
        {"a phase kind without a kernel", 0.0f, 0.0f, 0.01f, 1, 0, 8, 1, 0.1f, 0.0f, false},
        {"a phase that does not contribute", 0.0f, 0.0f, 0.01f, 1, 0, 2, 0, -5.0f, 1000.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set(3, c.u); set(4, c.v); set(5, c.w); set(34, 0.0f);
        set(43, 0.0f); set(44, 0.0f); set(45, 0.09f);
        qp::iuvw(1) = c.iuvw;
        qp::lamda(2, 1) = 1.5444f;
        qp::jbt(1) = c.jbt;
        qp::jcontr(1, 1) = c.jcontr;
        qp::npro(1, 1) = 0;
        qp::irefs(1, 1) = reflections_mod::encode_irefs(1, c.wavelength, 1, 0, 0);
        qp::ff(1, 1) = 1000.0f;
        qp::halfg(1, 1) = -5.0f;
        qp::ggi(1, 1) = 0.0f;
        bool g = false, l = false;
        lsq::calcul(1, 1, g, l);
        EXPECT_NEAR(qp::halfg(1, 1), c.hg, 1e-6f);
        EXPECT_EQ(qp::ff(1, 1), c.ff);
        EXPECT_EQ(g, c.gauss_flag);
    }
    const auto lines = listing();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        " => Square of FWHM(G) < 0 at 2theta:   17.725 for phase no.    1 -> Fixing to HG=1.0e-10"),
              lines.end());
}

// Layer broadening of a phase stacked along c (a = b = 5 A, c = 7 A, c* =
// 1/7): a reflection with a component across the layers takes HG^2 = W +
// WL^2, WL = lambda (360/pi) l c*^2 d / cos(theta) degrees; one along the
// stacking axis alone (0 0 l) and one with l = 0 take W alone; a phase
// stacked along a broadens (1 1 1) by its h instead, with a*.
TEST_F(ProfileSummation, LayerBroadeningOfStackedPhases) {
    struct layer_case {
        int axis, h, k, l;
    };
    set(6, 0.04f); set(7, 0.04f); set(8, 1.0f / 49.0f);
    set(3, 0.0f); set(4, 0.0f); set(5, 0.01f); set(34, 0.0f);
    qp::cellp(1).rcell_par(1) = qp::cellp(1).rcell_par(2) = 0.2f;
    qp::cellp(1).rcell_par(3) = 1.0f / 7.0f;
    qp::npro(1, 1) = 0;
    qp::lamda(1, 1) = 1.6f;
    for (const layer_case c : {layer_case{3, 1, 0, 2}, layer_case{3, 1, 1, 3}, layer_case{3, 0, 0, 2},
                               layer_case{3, 2, 1, 0}, layer_case{1, 1, 1, 1}, layer_case{0, 1, 1, 3}}) {
        SCOPED_TRACE("axis " + std::to_string(c.axis) + " hkl " + std::to_string(c.h) + std::to_string(c.k) +
                     std::to_string(c.l));
        qp::layert(1) = c.axis;
        qp::irefs(1, 1) = reflections_mod::encode_irefs(1, 1, c.h, c.k, c.l);
        qp::ggi(1, 1) = 0.0f;
        bool g = false, l = false;
        lsq::calcul(1, 1, g, l);
        const double dstar2 = 0.04 * (c.h * c.h + c.k * c.k) + c.l * c.l / 49.0;
        const double d = 1.0 / std::sqrt(dstar2);
        const double theta = std::asin(1.6 / (2.0 * d));
        double wl = 0.0;
        if (c.axis == 3 && (c.h != 0 || c.k != 0)) wl = 1.6 * (360.0 / M_PI) * c.l * d / (49.0 * std::cos(theta));
        if (c.axis == 1 && (c.k != 0 || c.l != 0)) wl = 1.6 * (360.0 / M_PI) * c.h * 0.04 * d / std::cos(theta);
        const double hg = std::sqrt(0.01 + wl * wl);
        EXPECT_NEAR(qp::halfg(1, 1), hg, 1.0e-5 * hg);
        EXPECT_NEAR(qp::refs(1, 1, 1), hg, 1.0e-5 * hg);
    }
    qp::layert(1) = 0;
}

// Profile 7 with microstructure: the strain of the S_HKL form (triclinic
// class, every coefficient), its Lorentzian fraction xi and the quadratic
// form of the size act on both the Gaussian and the Lorentzian width; their
// derivatives against the central differences of the profile.
TEST_F(ProfileSummation, MicrostructureDerivativesOfAxialDivergenceProfile) {
    qp::npro(1, 1) = 7;
    qp::istr(1) = 1;
    qp::ismo(1) = 1;
    qp::isi(1) = 30;
    const float strain[15] = {1.0f, 0.8f, 1.2f, 0.3f, 0.2f, 0.25f, 0.05f, -0.04f, 0.03f,
                              0.02f, -0.02f, 0.01f, 0.04f, -0.03f, 0.02f};
    for (int j = 0; j < 15; ++j) set(18 + j, strain[j]);
    set(33, 0.3f);
    const float size[6] = {0.01f, 0.012f, 0.008f, 0.001f, -0.001f, 0.002f};
    for (int j = 0; j < 6; ++j) set(51 + j, size[j]);
    std::vector<refined_value> values;
    for (int j : {18, 19, 20, 21, 22, 23, 24, 27, 32, 33, 51, 52, 53, 54, 56, 3, 15}) values.push_back(phase_par(j));
    for (int j = 1; j <= qp::MPAR; ++j) qp::lpar(1, j, 1) = 0;
    for (int j = 1; j <= qp::NGL; ++j) qp::lglb(j, 1) = 0;
    qp::maxs = static_cast<int>(values.size());
    for (int k = 1; k <= qp::maxs; ++k) values[static_cast<std::size_t>(k - 1)].number(k);
    qp::glb(14, 1) = 20.0f;
    qp::bref(1) = true;
    qpr::background_pattern(1);
    expect_same_as_reference();
    expect_central_differences(values, 2.0e-3f);
    qp::istr(1) = qp::ismo(1) = qp::isi(1) = 0;
}

// A reflection with its own profile parameters (the block b .. b + 4: the
// squared Gaussian width, the Lorentzian width, the shift, the tan^2 and
// the 1/cos terms): the derivatives by its five parameters against the
// central differences of the profile, shape by shape (the Lorentzian terms
// and the tan^2 term enter only the Thompson-Cox-Hastings shape 7; for the
// other shapes they change nothing).
TEST_F(ProfileSummation, DerivativesOfASpecialReflection) {
    const int b = 100;
    const float own[5] = {0.01f, 0.02f, 0.03f, 0.2f, 0.01f};
    for (int npr : {0, 5, 7, 12}) {
        SCOPED_TRACE("Npr " + std::to_string(npr));
        qp::npro(1, 1) = npr;
        qp::spec_ref(3, 1) = true;
        qp::icod(3, 1) = b;
        for (int j = 0; j < 5; ++j) set(b + j, own[j]);
        const std::vector<int> acting = npr == 7 ? std::vector<int>{0, 1, 2, 3, 4} : std::vector<int>{0, 2};
        const auto refine = [&](const std::vector<int>& js) {
            std::vector<refined_value> values;
            for (int j : js) values.push_back(phase_par(b + j));
            for (int j = 1; j <= qp::MPAR; ++j) qp::lpar(1, j, 1) = 0;
            for (int j = 1; j <= qp::NGL; ++j) qp::lglb(j, 1) = 0;
            qp::maxs = static_cast<int>(values.size());
            for (int k = 1; k <= qp::maxs; ++k) values[static_cast<std::size_t>(k - 1)].number(k);
            return values;
        };
        qp::glb(14, 1) = 20.0f;
        qp::bref(1) = true;
        qpr::background_pattern(1);
        auto values = refine(acting);
        expect_same_as_reference();
        expect_central_differences(values, 2.0e-3f);
        if (npr == 7) continue;
        // The terms that do not enter the shape: the profile does not move,
        // and their derivatives are 0 at every point.
        values = refine({1, 3, 4});
        const auto base = profile();
        const auto analytic = derivatives();
        for (int k = 1; k <= qp::maxs; ++k) {
            auto& v = values[static_cast<std::size_t>(k - 1)];
            SCOPED_TRACE(v.name);
            v.value() += 0.01f;
            const auto moved = profile();
            v.value() -= 0.01f;
            for (int i = 1; i <= qp::npts(1); ++i) {
                const auto u = static_cast<std::size_t>(i);
                ASSERT_EQ(moved[u], base[u]) << "point " << i;
                ASSERT_EQ(analytic[static_cast<std::size_t>(k)][u], 0.0f) << "point " << i;
            }
        }
    }
    qp::spec_ref(3, 1) = false;
}

// The pseudo-Voigt points (the vector kernel, which takes the Gaussian as 0
// far in its tail where it cannot change a sum) against the distribution
// of the shape routines, which take it everywhere: the same bits, with and
// without derivatives, for mixings from the pure Gaussian (where the
// Gaussian is the whole value) through tiny ones (where it still moves the
// last place deep in the tail) to the pure Lorentzian and beyond, negative
// mixings too (a refinement may reach them), and a cut-off far in the tails.
TEST_F(ProfileSummation, PseudoVoigtTailsGiveTheBitsOfTheShapeRoutines) {
    qp::npro(1, 1) = 5;
    qp::wdt(1) = 40.0f;
    set(15, 0.0f);
    set(33, 0.0f);
    for (const bool derivatives : {false, true}) {
        for (const float eta : {-0.2f, -1.0e-6f, 0.0f, 1.0e-9f, 1.0e-6f, 0.01f, 0.4f, 0.97f, 1.0f, 1.3f}) {
            SCOPED_TRACE(std::string(derivatives ? "derivatives" : "values") + ", eta " + std::to_string(eta));
            set(17, eta);
            qp::maxs = 0;
            if (derivatives) {
                int k = 0;
                for (int j : {1, 3, 4, 5, 17}) qp::lpar(1, j, 1) = ++k;
                qp::lglb(1, 1) = ++k;
                qp::maxs = k;
            }
            expect_same_as_reference();
        }
    }
}

// The points of each reflection's window, found from its position and
// cut-off without a scan of the pattern, are exactly the points whose
// cut-off test passes (a scan of every point): for steps even and uneven,
// cut-offs from a fraction of a width to the whole pattern, peaks inside,
// at and beyond the ends of the pattern, and the split shape whose right
// half has its own width.
TEST_F(ProfileSummation, WindowIsEveryPointWhoseCutOffPasses) {
    const int np = qp::npts(1);
    int windows = 0, empty = 0;
    for (const bool uneven : {false, true}) {
        for (int i = 1; i <= np; ++i) {
            const float u = static_cast<float>(i - 1) / static_cast<float>(np - 1);
            qp::txv(i, 1) = uneven ? 10.0f + 30.0f * u * std::sqrt(u) : 10.0f + 0.02f * static_cast<float>(i - 1);
        }
        for (const int npr : {5, 11}) {
            qp::npro(1, 1) = npr;
            set(48, 0.05f); // profile 11: a right half wider than the left
            for (const float wdt : {0.3f, 1.0f, 4.0f, 25.0f, 5000.0f}) {
                for (const float zero : {0.03f, -9.9f, -3.0f, 12.0f, 40.0f}) {
                    SCOPED_TRACE(std::string(uneven ? "uneven" : "even") + " steps, profile " + std::to_string(npr) +
                                 ", cut-off " + std::to_string(wdt) + ", zero " + std::to_string(zero));
                    qp::wdt(1) = wdt;
                    qp::glb(1, 1) = zero;
                    bool g = false, l = false;
                    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) {
                        lsq::calcul(ir, 1, g, l);
                        const auto& rt = lsq::detail::terms[static_cast<std::size_t>(lsq::detail::slot_of(ir))];
                        int first = 0, last = -1;
                        for (int k = 1; k <= np; ++k) {
                            const float delta = qp::txv(k, 1) - rt.t0;
                            const float hs = npr == 11 && delta > 0.0f ? rt.hr : rt.hw;
                            if (delta * delta / (hs * hs) > wdt * wdt) continue;
                            if (first == 0) first = k;
                            ASSERT_TRUE(last == -1 || last == k - 1) << "reflection " << ir << ": passes not a run";
                            last = k;
                        }
                        if (first == 0) {
                            ++empty;
                            EXPECT_LT(rt.k_hi, rt.k_lo) << "reflection " << ir;
                        } else {
                            ++windows;
                            EXPECT_EQ(rt.k_lo, first) << "reflection " << ir << " at " << rt.t0;
                            EXPECT_EQ(rt.k_hi, last) << "reflection " << ir << " at " << rt.t0;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(windows, 100);
    EXPECT_GT(empty, 10);
}

// The instrumental zero of the resolution file (zero_i) moves every peak
// of a 2theta pattern as it moves the window of the final pass and of the
// R-factors (qm_output_cycles::reflection_window with the zero glb(1) +
// zero_i): the summation's position of each reflection is that window's
// centre, its points are those whose cut-off passes about it, and the
// calculated profile has its maximum at the point nearest it.
TEST_F(ProfileSummation, InstrumentalZeroMovesThePeakAndItsWindow) {
    qp::npro(1, 1) = 5;
    qp::wdt(1) = 4.0f;
    qp::zero_i(1) = 0.3f;
    const float zero = qp::glb(1, 1) + qp::zero_i(1);
    const std::vector<float> y = profile();
    const int np = qp::npts(1);
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) {
        SCOPED_TRACE("reflection " + std::to_string(ir));
        const auto& rt = lsq::detail::terms[static_cast<std::size_t>(lsq::detail::slot_of(ir))];
        const qm_output_cycles::reflection_window_type w = qm_output_cycles::reflection_window(ir, 1, 1, zero);
        EXPECT_NEAR(rt.t0, w.x, 2.0e-5f);
        EXPECT_NEAR(rt.t0 - qp::refs(ir, 2, 1), w.x - w.pos, 2.0e-5f);
        EXPECT_GT(rt.t0 - qp::refs(ir, 2, 1), 0.3f); // the zero_i of 0.3 with glb(1) and the phase's terms
        ASSERT_LE(rt.k_lo, rt.k_hi);
        // The window: every point whose cut-off passes about the position.
        for (int k = std::max(rt.k_lo - 2, 1); k <= std::min(rt.k_hi + 2, np); ++k) {
            const float delta = qp::txv(k, 1) - rt.t0;
            const bool inside = !(delta * delta / (rt.hw * rt.hw) > qp::wdt(1) * qp::wdt(1));
            EXPECT_EQ(inside, k >= rt.k_lo && k <= rt.k_hi) << "point " << k;
        }
        // The maximum of the profile within the window at the point nearest
        // the centre of the final pass's window.
        int peak = rt.k_lo, nearest = rt.k_lo;
        for (int k = rt.k_lo; k <= rt.k_hi; ++k) {
            if (y[static_cast<std::size_t>(k)] > y[static_cast<std::size_t>(peak)]) peak = k;
            if (std::abs(qp::txv(k, 1) - w.x) < std::abs(qp::txv(nearest, 1) - w.x)) nearest = k;
        }
        EXPECT_EQ(peak, nearest) << "peak at " << qp::txv(peak, 1) << ", window centre " << w.x;
    }
}

// An energy-dispersive pattern places each peak at the zero (the refined
// one and the resolution file's, as Dtt1 and Dtt2 take theirs) plus E + Dtt2
// / d^2, where the final pass and the R-factors centre its window (the
// summation left out zero_i, so the two stood zero_i apart).
TEST_F(ProfileSummation, EnergyPeaksStandWhereTheFinalPassLooks) {
    qp::npro(1, 1) = 5;
    qp::ixunit(1) = 2;
    qp::zero_i(1) = 0.3f;
    qp::dtt2(1) = 0.2f;
    const float zero = qp::glb(1, 1) + qp::zero_i(1);
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) {
        SCOPED_TRACE("reflection " + std::to_string(ir));
        qp::refs(ir, 1, 1) = 0.2f;                              // FWHM
        qp::refs(ir, 2, 1) = 20.0f + 3.0f * static_cast<float>(ir); // E + shift
        qp::refs(ir, 4, 1) = 1.0f + 0.5f * static_cast<float>(ir);  // d
        lsq::detail::summation_terms(ir, 1, 1, 5);
        const auto& rt = lsq::detail::terms[static_cast<std::size_t>(lsq::detail::slot_of(ir))];
        const qm_output_cycles::reflection_window_type w = qm_output_cycles::reflection_window(ir, 1, 1, zero);
        EXPECT_NEAR(rt.t0, w.x, 2.0e-5f);
        const float d = qp::refs(ir, 4, 1);
        EXPECT_NEAR(rt.t0, qp::refs(ir, 2, 1) + zero + 0.2f / (d * d), 2.0e-5f);
    }
}

// The points 1..points of the pattern as one chunk, with every seventh
// left out, and their reflection ranges 1..nrefl, every fifth point's
// without the last reflection (so that a reflection's points in a chunk are
// not all consecutive).
struct chunk_ranges {
    std::vector<int> point, first, last;
};
chunk_ranges chunk_with_gaps(int points, int nrefl) {
    chunk_ranges c;
    for (int i = 1; i <= points; ++i) {
        if (i % 7 == 3) continue; // left out of the chunk
        c.point.push_back(i);
        c.first.push_back(1);
        c.last.push_back(i % 5 == 1 ? nrefl - 1 : nrefl); // without the last reflection
    }
    return c;
}

// The point loop's chunks (each reflection adding to the points of a chunk
// in its window, the pseudo-Voigt as vectors over the points) give every
// point the value, derivatives and weight it has alone, bit for bit: for
// a shape of the vector kernel and shapes of the general path, with
// points left out of the chunk and points whose reflection range leaves
// out a reflection (so that a reflection's points in a chunk are not
// consecutive).
TEST_F(ProfileSummation, ChunksGiveEveryPointItsValuesAlone) {
    for (const int npr : {5, 0, 2, 11}) {
        SCOPED_TRACE("profile " + std::to_string(npr));
        qp::npro(1, 1) = npr;
        qp::lpar(1, 1, 1) = 1;
        qp::lpar(1, 3, 1) = 2;
        qp::lpar(1, 6, 1) = 3;
        qp::lpar(1, 17, 1) = 4;
        qp::lglb(1, 1) = 5;
        qp::maxs = 5;
        bool g = false, l = false;
        const int nrefl = qp::num_refl(1, 1);
        for (int ir = 1; ir <= nrefl; ++ir) lsq::calcul(ir, 1, g, l);
        const auto [point, first, last] = chunk_with_gaps(points, nrefl);
        const int count = static_cast<int>(point.size());
        std::vector<float> rows(static_cast<std::size_t>(count) * 5, -1.0f);
        std::vector<lsq::point_result> results(static_cast<std::size_t>(count));
        lsq::detail::summation_chunk(1, point.data(), first.data(), last.data(), count, rows.data(), results.data(),
                                     true);
        std::vector<float> yc(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) yc[static_cast<std::size_t>(c)] = qp::yc(point[static_cast<std::size_t>(c)], 1);
        int differ = 0;
        float peak = 0.0f;
        for (int c = 0; c < count; ++c) {
            const auto u = static_cast<std::size_t>(c);
            float alone[5];
            const lsq::point_result r =
                lsq::summation_point(point[u], 1, qp::txv(point[u], 1), first[u], last[u], alone, true);
            bool same = yc[u] == qp::yc(point[u], 1) && r.adds == results[u].adds && r.w == results[u].w &&
                        r.r == results[u].r;
            for (int k = 0; k < 5; ++k) same = same && alone[k] == rows[u * 5 + static_cast<std::size_t>(k)];
            if (!same && ++differ <= 3) ADD_FAILURE() << "point " << point[u];
            peak = std::max(peak, yc[u]);
        }
        EXPECT_EQ(differ, 0) << "of " << count << " points";
        EXPECT_GT(peak, 100.0f); // the peaks are there
    }
}

// A chunk given the background's model adds each point's background
// derivatives after its reflections' terms, as a point computed alone adds
// them (without the model), bit for bit: a polynomial series of refined
// slots, two of them on one parameter, whose basis is made for the chunk's
// points at once; points left out of the chunk, and points whose
// reflection range leaves out a reflection.
TEST_F(ProfileSummation, ChunksWithTheBackgroundModelGiveEveryPointItsValuesAlone) {
    qp::npro(1, 1) = 5;
    qp::lpar(1, 1, 1) = 1;
    qp::lpar(1, 3, 1) = 2;
    qp::lglb(1, 1) = 3;
    qp::bref(1) = true;
    qp::bkpos(1) = 30.0f;
    const int slots[] = {14, 15, 16, 23, 24};
    const float values[] = {20.0f, -3.0f, 0.5f, 40.0f, -15.0f};
    const int params[] = {4, 5, 6, 7, 7};
    for (int j = 0; j < 5; ++j) {
        qp::glb(slots[j], 1) = values[j];
        qp::lglb(slots[j], 1) = params[j];
        qp::aglb(slots[j], 1) = j == 4 ? -0.5f : 1.0f;
    }
    qp::maxs = 7;
    bool g = false, l = false;
    const int nrefl = qp::num_refl(1, 1);
    for (int ir = 1; ir <= nrefl; ++ir) lsq::calcul(ir, 1, g, l);
    qm_profil::background_pattern(1);
    qm_profil::point_background_type model;
    qm_profil::prepare_point_background(1, model);
    const auto [point, first, last] = chunk_with_gaps(points, nrefl);
    const int count = static_cast<int>(point.size());
    std::vector<float> rows(static_cast<std::size_t>(count) * 7, -1.0f);
    std::vector<lsq::point_result> results(static_cast<std::size_t>(count));
    lsq::detail::summation_chunk(1, point.data(), first.data(), last.data(), count, rows.data(), results.data(), true,
                                 &model);
    int differ = 0, background_terms = 0;
    for (int c = 0; c < count; ++c) {
        const auto u = static_cast<std::size_t>(c);
        float alone[7];
        const lsq::point_result r =
            lsq::summation_point(point[u], 1, qp::txv(point[u], 1), first[u], last[u], alone, true);
        bool same = r.adds == results[u].adds && r.w == results[u].w && r.r == results[u].r;
        for (int k = 0; k < 7; ++k)
            same = same && std::memcmp(&alone[k], &rows[u * 7 + static_cast<std::size_t>(k)], sizeof(float)) == 0;
        if (alone[6] != 0.0f) ++background_terms;
        if (!same && ++differ <= 3) ADD_FAILURE() << "point " << point[u];
    }
    EXPECT_EQ(differ, 0) << "of " << count << " points";
    EXPECT_EQ(background_terms, count); // the two slots of parameter 7 at every point
}

} // namespace

namespace {

// The bits of the normal equations (upper triangle and vector), of the
// calculated profile and of the point counters after one pass of the point
// loop of pattern 1.
struct pass_bits {
    std::vector<std::uint32_t> bits;
    int num = 0, num1 = 0;
};
std::uint32_t bits_of(float v) {
    std::uint32_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}
// Observed counts 100 + 7 (i mod 13) with their variances on points 1..np
// of pattern 1.
void counts_on(int np) {
    for (int i = 1; i <= np; ++i) {
        qp::y(i, 1) = 100.0f + static_cast<float>(i % 13) * 7.0f;
        qp::var(i, 1) = qp::y(i, 1);
    }
}
pass_bits point_loop_pass(const std::function<void()>& after_loop = {}) {
    for (int l = 1; l <= qp::maxs; ++l) {
        qp::vx(l) = 0.0f;
        for (int k = 1; k <= qp::maxs; ++k) qp::rjac(k, l) = 0.0f;
    }
    for (int i = 1; i <= qp::npts(1); ++i) qp::yc(i, 1) = 0.0f;
    qp::num(1) = qp::num1(1) = 0;
    bool g = false, l = false;
    lsq::calc_patterns_2theta(1, g, l);
    if (after_loop) after_loop();
    pass_bits out;
    for (int c = 1; c <= qp::maxs; ++c) {
        out.bits.push_back(bits_of(qp::vx(c)));
        for (int r = 1; r <= c; ++r) out.bits.push_back(bits_of(qp::rjac(r, c)));
    }
    for (int i = 1; i <= qp::npts(1); ++i) out.bits.push_back(bits_of(qp::yc(i, 1)));
    out.num = qp::num(1);
    out.num1 = qp::num1(1);
    return out;
}
// The same pass through the loop that adds point after point (the same
// routines, not recognised as the built ones) on one thread, its sums taken
// by runs of lsq::sum_run points of the pattern: the normal equations hold
// the sums of the current run, which join the total (upper triangle and
// vector, each element in turn) when a point of a later run comes and at
// the end.
pass_bits point_by_point_pass() {
    const int ms = qp::maxs;
    std::vector<float> total_v(static_cast<std::size_t>(ms), 0.0f);
    std::vector<float> total_a(static_cast<std::size_t>(ms) * static_cast<std::size_t>(ms), 0.0f);
    int current_run = -1;
    auto join = [&] {
        for (int c = 1; c <= ms; ++c) {
            total_v[static_cast<std::size_t>(c - 1)] += qp::vx(c);
            qp::vx(c) = 0.0f;
            for (int r = 1; r <= c; ++r) {
                total_a[static_cast<std::size_t>((c - 1) * ms + r - 1)] += qp::rjac(r, c);
                qp::rjac(r, c) = 0.0f;
            }
        }
    };
    lsq::cycle_stages.calcul = [](int ir, int n, bool& ng, bool& nl) { lsq::calcul(ir, n, ng, nl); };
    lsq::cycle_stages.summat = [&](int i, int n, float x) {
        const int run = (i - 1) / lsq::sum_run;
        if (run != current_run) {
            join();
            current_run = run;
        }
        lsq::summat(i, n, x);
    };
    lsq::requested_threads = 1;
    const pass_bits reference = point_loop_pass([&] {
        join();
        for (int c = 1; c <= ms; ++c) {
            qp::vx(c) = total_v[static_cast<std::size_t>(c - 1)];
            for (int r = 1; r <= c; ++r) qp::rjac(r, c) = total_a[static_cast<std::size_t>((c - 1) * ms + r - 1)];
        }
    });
    lsq::cycle_stages.calcul = lsq::calcul;
    lsq::cycle_stages.summat = lsq::summat;
    return reference;
}
// The block loop on 1, 2, 3 and 8 threads (or the teams given) gives the
// reference's counters and every bit of its sums and profile; returns the
// thread counts tried.
int expect_reference_on_every_team(const pass_bits& reference, std::initializer_list<int> teams = {1, 2, 3, 8}) {
    int tried = 0;
    for (const int threads : teams) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        lsq::requested_threads = threads;
        const pass_bits blocks = point_loop_pass();
        ++tried;
        EXPECT_EQ(blocks.num, reference.num);
        EXPECT_EQ(blocks.num1, reference.num1);
        EXPECT_EQ(blocks.bits.size(), reference.bits.size());
        if (blocks.bits.size() != reference.bits.size()) continue;
        std::size_t differ = 0, first_differ = 0;
        for (std::size_t u = 0; u < blocks.bits.size(); ++u)
            if (blocks.bits[u] != reference.bits[u] && differ++ == 0) first_differ = u;
        EXPECT_EQ(differ, 0u) << "first at " << first_differ;
    }
    return tried;
}

} // namespace

// The point loop in blocks over 1, 2, 3 and 8 threads (19 refined
// parameters, one of them on which nothing depends) gives the normal
// equations of the loop that adds point after point by runs of points, and
// its profile and counters, bit for bit: with a point count that is not a
// whole number of chunks or runs, excluded regions (one inside a run, one
// up to a run's end), points that no reflection reaches (the background is
// refined), and the points in one block (found by the members), in blocks
// cut by the reflections the store holds, or in blocks of 100 points, one
// of which ends where the excluded points up to the end of its run begin
// (the run it leaves open has no point in the next block).
TEST_F(ProfileSummation, BlockLoopGivesTheSumsOfThePointByPointLoop) {
    const int keep_threads = lsq::requested_threads;
    const int keep_overlap = qp::maxoverl;
    const int keep_block = lsq::detail::block_points;
    qp::bref(1) = true;
    counts_on(points);
    int k = 0;
    for (int j : {1, 3, 4, 5, 6, 7, 8, 15, 16, 17, 33, 34, 2, 95, 96, 97}) qp::lpar(1, j, 1) = ++k;
    for (int j : {1, 2, 3}) {
        qp::lglb(j, 1) = ++k;
        qp::aglb(j, 1) = 1.0f;
    }
    qp::maxs = k;
    ASSERT_EQ(qp::maxs, 19);
    ASSERT_EQ(lsq::sum_run, 512);
    for (const int npr : {5, 0}) {
        SCOPED_TRACE("profile " + std::to_string(npr));
        qp::npro(1, 1) = npr;
        qp::maxoverl = keep_overlap;
        bool g = false, l = false;
        for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
        lsq::assignk(1, points);
        // 699 points, 61 excluded, 101 points (800 counted: the end of the
        // eighth block of 100), then excluded up to the end of the second run.
        for (int i = 700; i <= 760; ++i) qp::kr(i, 1) = qp::kr_excluded();
        for (int i = 862; i <= 2 * lsq::sum_run; ++i) qp::kr(i, 1) = qp::kr_excluded();
        // At most two reflections a block (no point is reached by more).
        int widest = 0;
        for (int i = 1; i <= points; ++i) {
            int first = 0, last = 0;
            if (qp::unpack_kr(qp::kr(i, 1), first, last)) widest = std::max(widest, last - first + 1);
        }
        ASSERT_LE(widest, 2);
        struct blocks_case {
            int overlap, block;
            const char* what;
        };
        for (const blocks_case c : {blocks_case{keep_overlap, keep_block, "one block"},
                                    blocks_case{2, keep_block, "a store of 2 reflections"},
                                    blocks_case{keep_overlap, 100, "blocks of 100 points"}}) {
            SCOPED_TRACE(c.what);
            qp::maxoverl = c.overlap;
            lsq::detail::block_points = c.block;
            const pass_bits reference = point_by_point_pass();
            EXPECT_GT(reference.num1, 0);
            EXPECT_GT(reference.num, reference.num1); // points without reflections counted
            // The normal equations are there (the vector and the triangle come
            // first), but for the parameters that the shape leaves inert.
            std::size_t non_zero = 0;
            for (std::size_t u = 0; u < 19u * 22u / 2u; ++u) non_zero += reference.bits[u] != 0 ? 1 : 0;
            EXPECT_GT(non_zero, 19u * 22u / 4u);
            expect_reference_on_every_team(reference);
            lsq::detail::block_points = keep_block;
        }
    }
    lsq::requested_threads = keep_threads;
    qp::maxoverl = keep_overlap;
}

// The block loop against the loop point by point for every shape of the
// work: patterns smaller than a chunk of points, smaller than a part for
// each member of the team (scanned by one thread) and larger; one refined
// parameter, a whole group of them, a group and one more, three whole
// groups and more than four (inert ones among them); points that no
// reflection reaches counted with and without a refined background; 1, 2,
// 3 and 8 threads, with the store of reflections as given and as small as
// the widest point needs.
TEST_F(ProfileSummation, BlockLoopGivesTheSumsOfThePointByPointLoopForEveryShape) {
    const int keep_threads = lsq::requested_threads;
    struct pattern_shape {
        int points;
        float step;
    };
    // The phase's and the pattern's parameters in the order they are
    // numbered; from the 17th on, the strain and shape terms that this
    // phase leaves inert.
    const std::vector<int> phase_params = {1, 3, 4, 5, 6, 7, 8, 15, 16, 17, 33, 34, 2, 95, 96, 97};
    const std::vector<int> inert_params = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 35, 36, 37};
    int cases = 0;
    for (const pattern_shape shape : {pattern_shape{40, 0.75f}, pattern_shape{300, 0.1f}, pattern_shape{1501, 0.02f}}) {
        for (const bool background : {true, false}) {
            for (const int count : {1, 8, 9, 24, 33}) {
                SCOPED_TRACE("points " + std::to_string(shape.points) + ", parameters " + std::to_string(count) +
                             (background ? ", background refined" : ", background fixed"));
                // The fixture's phase on shape.points points.
                phase_on(shape.points, shape.step);
                qp::wdt(1) = 4.0f; // windows that leave points between the peaks unreached
                qp::npro(1, 1) = 5;
                qp::bref(1) = background;
                const int np = qp::npts(1);
                ASSERT_EQ(np, shape.points);
                counts_on(np);
                int k = 0;
                if (background && count > 1) {
                    qp::lglb(1, 1) = ++k;
                    qp::aglb(1, 1) = 1.0f;
                }
                for (std::size_t u = 0; k < count && u < phase_params.size(); ++u) qp::lpar(1, phase_params[u], 1) = ++k;
                for (std::size_t u = 0; k < count && u < inert_params.size(); ++u) qp::lpar(1, inert_params[u], 1) = ++k;
                ASSERT_EQ(k, count);
                qp::maxs = k;
                bool g = false, l = false;
                for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
                lsq::assignk(1, np);
                if (np > 100)
                    for (int i = np / 2; i <= np / 2 + 20; ++i) qp::kr(i, 1) = qp::kr_excluded();
                int widest = 1;
                for (int i = 1; i <= np; ++i) {
                    int first = 0, last = 0;
                    if (qp::unpack_kr(qp::kr(i, 1), first, last) && first != 0)
                        widest = std::max(widest, last - first + 1);
                }
                const int keep_overlap = qp::maxoverl;
                for (const int overlap : {keep_overlap, widest}) {
                    SCOPED_TRACE("store of " + std::to_string(overlap) + " reflections");
                    qp::maxoverl = overlap;
                    const pass_bits reference = point_by_point_pass();
                    EXPECT_GT(reference.num1, 0);
                    EXPECT_GT(reference.num, reference.num1); // points without reflections counted
                    std::size_t non_zero = 0;
                    for (int c = 0; c < count; ++c) non_zero += reference.bits[static_cast<std::size_t>(c * (c + 3) / 2)] != 0;
                    EXPECT_GT(non_zero, 0u); // the vector is there
                    cases += expect_reference_on_every_team(reference);
                    qp::maxoverl = keep_overlap;
                }
            }
        }
    }
    EXPECT_EQ(cases, 3 * 2 * 5 * 2 * 4);
    lsq::requested_threads = keep_threads;
}

// The point loop called from inside a job of the thread team (its members
// busy with that job) runs alone on the thread that calls it, the caller's
// part of the job, and gives the sums and profile of the loop point by
// point, bit for bit (it started a job of the team mid-job, which waited
// for ever for the busy members); called from a member's part, it is an
// internal error.
TEST_F(ProfileSummation, PointLoopInsideAJobOfTheTeamRunsOnTheCallingThread) {
    // (the jobs kept on the team: after earlier tests' short jobs, the
    // caller's record of its waits could run them on itself alone, and the
    // death test's child inherits that record)
    const qm_test_team::team_always team_kept;
    const int keep_threads = lsq::requested_threads;
    phase_on(1501, 0.02f);
    qp::wdt(1) = 4.0f;
    qp::npro(1, 1) = 5;
    qp::bref(1) = true;
    counts_on(qp::npts(1));
    int k = 0;
    qp::lglb(1, 1) = ++k;
    qp::aglb(1, 1) = 1.0f;
    for (int j : {1, 3, 4, 5, 6, 7, 8, 15}) qp::lpar(1, j, 1) = ++k;
    qp::maxs = k;
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
    lsq::assignk(1, qp::npts(1));
    const pass_bits reference = point_by_point_pass();
    ASSERT_GT(reference.num1, 0);
    lsq::requested_threads = 8;
    pass_bits inside;
    std::atomic<int> members{0};
    lsq::for_each_member_in_place(64, [&](int t, int size) {
        if (t == 0) {
            members.store(size);
            inside = point_loop_pass();
        }
    });
    lsq::requested_threads = keep_threads;
    ASSERT_EQ(members.load(), 8); // inside a job of eight members
    EXPECT_EQ(inside.num, reference.num);
    EXPECT_EQ(inside.num1, reference.num1);
    EXPECT_TRUE(inside.bits == reference.bits);
    // From a member's part of the job, whose thread holds none of the run's
    // per-thread arrays: an internal error, once, from the main thread.
    const std::string log = path("log.txt");
    std::remove(log.c_str());
    EXPECT_EXIT(
        {
            quelmark_test::open_log_before_the_stop(log);
            lsq::requested_threads = 8;
            lsq::for_each_member_in_place(64, [&](int t, int) {
                if (t == 1) (void)point_loop_pass();
            });
            std::_Exit(3); // not reached: the pass stops
        },
        ::testing::ExitedWithCode(1), "");
    quelmark_test::expect_stop_once_and_last(file_lines("log.txt"), listing(),
                                             " => Internal error: the point loop was called from a member of the thread team",
                                             " the listing before the stop");
}

// The sums by runs keep the rounding of the normal equations at the level
// of a few hundred terms, whatever the length of the pattern: on 100,000
// points every element of the triangle from the block loop (1 and 8
// threads) lies within 2e-6 sqrt(A_kk A_ll) of the sums taken in double
// precision, where one running sum in single precision over all the points
// is farther off (its rounding grows with the number of points; Higham,
// Accuracy and Stability of Numerical Algorithms, 2nd ed., section 4.2).
TEST_F(ProfileSummation, RunSumsStayCloseToDoublePrecisionSums) {
    const int keep_threads = lsq::requested_threads;
    phase_on(100000, 0.0001f);
    qp::wdt(1) = 40.0f;
    qp::npro(1, 1) = 5;
    qp::bref(1) = true;
    const int np = qp::npts(1);
    counts_on(np);
    int k = 0;
    for (int j : {1, 2, 3}) {
        qp::lglb(j, 1) = ++k;
        qp::aglb(j, 1) = 1.0f;
    }
    for (int j : {1, 3, 4, 5, 6, 7, 8, 15, 16, 17, 33, 34}) qp::lpar(1, j, 1) = ++k;
    qp::maxs = k;
    const int ms = k;
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
    lsq::assignk(1, np);
    // The double-precision sums and one running single-precision sum, point
    // after point, from the point routine of the loop.
    const auto at = [ms](int r, int c) { return static_cast<std::size_t>((c - 1) * ms + r - 1); };
    std::vector<double> exact(static_cast<std::size_t>(ms * ms), 0.0);
    std::vector<float> running(static_cast<std::size_t>(ms * ms), 0.0f);
    std::vector<float> d(static_cast<std::size_t>(ms), 0.0f);
    lsq::cycle_stages.calcul = [](int ir, int n, bool& ng, bool& nl) { lsq::calcul(ir, n, ng, nl); };
    lsq::cycle_stages.summat = [&](int i, int n, float x) {
        const lsq::point_result p = lsq::summation_point(i, n, x, qp::iord1(n), qp::iord2(n), d.data());
        if (!p.adds) return;
        for (int c = 1; c <= ms; ++c) {
            const float f = p.w * d[static_cast<std::size_t>(c - 1)];
            if (f == 0.0f) continue;
            for (int r = 1; r <= c; ++r) {
                running[at(r, c)] += d[static_cast<std::size_t>(r - 1)] * f;
                exact[at(r, c)] += static_cast<double>(d[static_cast<std::size_t>(r - 1)]) * static_cast<double>(p.w) *
                                   static_cast<double>(d[static_cast<std::size_t>(c - 1)]);
            }
        }
    };
    lsq::requested_threads = 1;
    point_loop_pass();
    lsq::cycle_stages.calcul = lsq::calcul;
    lsq::cycle_stages.summat = lsq::summat;
    // The largest error of an element against the scale of its row and column.
    const auto worst = [&](const std::function<float(int, int)>& value) {
        double e = 0.0;
        for (int c = 1; c <= ms; ++c)
            for (int r = 1; r <= c; ++r) {
                const double scale = std::sqrt(std::fabs(exact[at(r, r)] * exact[at(c, c)]));
                if (scale > 0.0) e = std::max(e, std::fabs(static_cast<double>(value(r, c)) - exact[at(r, c)]) / scale);
            }
        return e;
    };
    EXPECT_GT(exact[at(1, 1)], 0.0);
    const double running_error = worst([&](int r, int c) { return running[at(r, c)]; });
    EXPECT_GT(running_error, 2.0e-6); // the case tells one running sum from sums by runs
    for (const int threads : {1, 8}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        lsq::requested_threads = threads;
        point_loop_pass();
        const double error = worst([](int r, int c) { return qp::rjac(r, c); });
        EXPECT_LT(error, 2.0e-6) << "one running sum: " << running_error;
    }
    lsq::requested_threads = keep_threads;
}

// The ring of slots over many runs: 20,000 points (40 runs, more than the
// slots of every team here), an excluded region that holds whole runs
// (runs without points are not met), and an excluded tail that begins
// inside a run just after the end of a block of 341 points (the run that
// block leaves open has no point after it: the end of the pass closes it);
// blocks of 341 points (runs over three blocks; the third block ends at
// point 1023, one point before the end of its run, which is therefore not
// complete), of 1023 points, and one block; 1, 2, 3, 8 and 13 threads (a
// team larger than the processors sleeps where it would spin; the one
// block's 37 runs are three a member or more on 2, 3 and 8 threads, whose
// last runs the members compute together) give the sums, profile and
// counters of the loop point by point by runs, bit for bit.
TEST_F(ProfileSummation, BlockLoopOverManyRunsGivesTheSumsOfThePointByPointLoop) {
    const int keep_threads = lsq::requested_threads;
    const int keep_block = lsq::detail::block_points;
    constexpr int np = 20000;
    phase_on(np, 0.0015f);
    // Every point in the window of a reflection, in its Lorentzian tail.
    qp::wdt(1) = 100.0f;
    qp::npro(1, 1) = 5;
    qp::bref(1) = true;
    counts_on(np);
    int k = 0;
    for (int j : {1, 3, 4, 5, 6, 7, 8, 15, 16, 17, 33, 34}) qp::lpar(1, j, 1) = ++k;
    for (int j : {1, 2, 3}) {
        qp::lglb(j, 1) = ++k;
        qp::aglb(j, 1) = 1.0f;
    }
    qp::maxs = k;
    ASSERT_EQ(lsq::sum_run, 512);
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
    lsq::assignk(1, np);
    // Points 3000..4200 excluded: the runs of points 3073..4096 have none.
    for (int i = 3000; i <= 4200; ++i) qp::kr(i, 1) = qp::kr_excluded();
    // Every other point counts (the background is refined): the 55th block
    // of 341 ends at counted point 18755, point 19956, inside the run of
    // points 19457..19968; the points after it are excluded.
    const int tail = 55 * 341 + (4200 - 3000 + 1) + 1;
    ASSERT_EQ((tail - 2) / lsq::sum_run, (19968 - 1) / lsq::sum_run);
    ASSERT_LT(tail - 1, 19968);
    for (int i = tail; i <= np; ++i) qp::kr(i, 1) = qp::kr_excluded();
    for (const int block : {341, 1023, keep_block}) {
        SCOPED_TRACE("blocks of " + std::to_string(block) + " points");
        lsq::detail::block_points = block;
        const pass_bits reference = point_by_point_pass();
        EXPECT_EQ(reference.num, tail - 1 - 1201);
        EXPECT_EQ(expect_reference_on_every_team(reference, {1, 2, 3, 8, 13}), 5);
        lsq::detail::block_points = keep_block;
    }
    lsq::requested_threads = keep_threads;
}

// Many refined parameters: the slots of the runs in progress hold at most
// 16M floats over all, so with 3000 parameters (4.5M floats a run) every
// team has three slots for the six runs of 2600 points, fewer than the
// members of a team of 8 or 13, whose runs wait for their slots in turn;
// the sums are those of the loop point by point by runs, bit for bit.
TEST_F(ProfileSummation, BlockLoopWithFewerSlotsThanMembersGivesTheSumsOfThePointByPointLoop) {
    const int keep_threads = lsq::requested_threads;
    constexpr int np = 2600, ms = 3000;
    phase_on(np, 0.0115f, ms);
    qp::wdt(1) = 100.0f;
    qp::npro(1, 1) = 5;
    qp::bref(1) = true;
    counts_on(np);
    // The refined values spread over the parameters 1..3000 (the others
    // inert), the scale the last.
    int k = 1;
    for (int j : {3, 4, 5, 6, 7, 8, 15, 16, 17, 33, 34}) {
        qp::lpar(1, j, 1) = k;
        k += 199;
    }
    for (int j : {1, 2, 3}) {
        qp::lglb(j, 1) = k;
        qp::aglb(j, 1) = 1.0f;
        k += 199;
    }
    qp::lpar(1, 1, 1) = ms;
    qp::maxs = ms;
    bool g = false, l = false;
    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
    lsq::assignk(1, np);
    const pass_bits reference = point_by_point_pass();
    EXPECT_EQ(reference.num, np);
    const auto at = [](int r, int c) { return static_cast<std::size_t>(c) * static_cast<std::size_t>(c + 1) / 2 + r - 1; };
    EXPECT_NE(reference.bits[at(1, ms)], 0u);
    EXPECT_NE(reference.bits[at(ms, ms)], 0u);
    EXPECT_EQ(expect_reference_on_every_team(reference, {1, 2, 8, 13}), 4);
    lsq::requested_threads = keep_threads;
}

// A fatal stop raised inside the point loop, on any member of the team of
// threads (here the profile calculation of a function that the control-file
// reader refuses, set past it), ends the process once, from the main
// thread, after every member has left the job: status 1, the message
// written once, the units flushed and closed (the listing keeps what was
// written before).  On 1, 2 and 8 threads, with the sums of a refinement
// (members waiting for each other's runs) and without them.
TEST_F(ProfileSummation, FatalStopInsideTheTeamEndsTheRunOnceFromTheMainThread) {
    const int keep_threads = lsq::requested_threads;
    qp::bref(1) = true;
    counts_on(points);
    for (const bool refined : {true, false}) {
        int k = 0;
        for (int j : {1, 3, 4, 5, 6, 7, 8, 15, 16, 17}) qp::lpar(1, j, 1) = refined ? ++k : 0;
        qp::maxs = k;
        for (const int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::string(refined ? "refined" : "calculated") + ", threads " + std::to_string(threads));
            const std::string log = path("log.txt");
            std::remove(log.c_str());
            EXPECT_EXIT(
                {
                    quelmark_test::open_log_before_the_stop(log);
                    bool g = false;
                    bool l = false;
                    for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
                    lsq::assignk(1, points);
                    qp::npro(1, 1) = 99;
                    lsq::requested_threads = threads;
                    (void)point_loop_pass();
                    std::_Exit(3); // not reached: the pass stops
                },
                ::testing::ExitedWithCode(1), "");
            quelmark_test::expect_stop_once_and_last(file_lines("log.txt"), listing(),
                                                     " =>  Illegal profile Function request",
                                                     " the listing before the stop");
        }
    }
    lsq::requested_threads = keep_threads;
}

// Reflections assigned again each cycle (Ias 1) whose widths shrink: a point
// they no longer reach has no calculated counts, though the point loop
// (without a refined background) skips it.  Before, it kept the counts of
// the wider peaks.
TEST_F(ProfileSummation, PointNoLongerReachedHasNoCalculatedCounts) {
    qp::npro(1, 1) = 5;
    qp::bref(1) = false;
    qp::wdt(1) = 8.0f;
    bool g = false, l = false;
    const auto pass = [&] {
        for (int ir = 1; ir <= qp::num_refl(1, 1); ++ir) lsq::calcul(ir, 1, g, l);
        lsq::assignk(1, qp::npts(1));
        qp::num(1) = qp::num1(1) = 0;
        lsq::calc_patterns_2theta(1, g, l);
    };
    set(5, 0.3f); // W: wide peaks reach every point
    pass();
    set(3, 0.0f), set(4, 0.0f), set(5, 0.0004f); // narrow peaks leave gaps between them
    pass();
    int unreached = 0;
    for (int i = 1; i <= qp::npts(1); ++i) {
        int first = 0, last = 0;
        qp::unpack_kr(qp::kr(i, 1), first, last);
        if (first != 0) continue;
        ++unreached;
        EXPECT_EQ(qp::yc(i, 1), 0.0f) << "point " << i;
    }
    EXPECT_GT(unreached, 100);
}
