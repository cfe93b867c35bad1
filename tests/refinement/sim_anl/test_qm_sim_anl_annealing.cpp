// Tests of the simulated annealing (qm_sim_anl): the rules of a move and of
// a temperature worked by hand (temperatures, step adaptation, boundary
// conditions, the Metropolis test beyond delta/T = 88.7228), the parameter
// vector with its tie tables (layout, a move and its undo restoring the
// model bit for bit, a riding pair of multipliers 1 and -1, domain moves
// against a reservoir, the bound on their halvings, tables that overflow),
// and the cost of a configuration (summation groups, scale renormalisation
// and its zero sum, the weighted cost; over selected profile points against
// a hand computation, with the tables the search refuses).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sim_anl/QM_Sim_Anl.h"
#include "final/QM_Final_Calc_Out.h"
#include "single_xtal/QM_Single_Xtal.h"
#include "model/QM_Cellx.h"
#include "pcr/QM_Pcr_Sections.h"
#include "refinement/structure_factor_support.h"
#include "refinement/fast_phase_support.h"

namespace {

using namespace quelmark_test;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qsa = qm_sim_anl;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// ---- the rules of a move and a temperature ------------------------------------------------

TEST(AnnealingRules, TemperaturesFallGeometricallyFromTIni) {
    // T_ini = 1, Anneal = 0.9: 1.0, 0.9, 0.81, 0.729 (one product per step,
    // in single precision, as the search forms them).
    EXPECT_FLOAT_EQ(qsa::temperature_of_step(1.0f, 0.9f, 1), 1.0f);
    EXPECT_FLOAT_EQ(qsa::temperature_of_step(1.0f, 0.9f, 2), 0.9f);
    EXPECT_FLOAT_EQ(qsa::temperature_of_step(1.0f, 0.9f, 3), 0.81f);
    EXPECT_FLOAT_EQ(qsa::temperature_of_step(1.0f, 0.9f, 4), 0.729f);
    EXPECT_FLOAT_EQ(qsa::temperature_of_step(50.0f, 0.5f, 3), 12.5f);
}

TEST(AnnealingRules, StepsWidenAboveSixtyAndNarrowBelowFortyPercent) {
    struct c {
        float step, ratio, width, expected;
    } cases[] = {
        {0.1f, 0.8f, 1.0f, 0.2f},   // 0.1 (1 + 2 (0.8 - 0.6) / 0.4)
        {0.1f, 1.0f, 1.0f, 0.3f},
        {0.1f, 0.2f, 1.0f, 0.05f},  // 0.1 / (1 + 2 (0.4 - 0.2) / 0.4)
        {0.1f, 0.0f, 1.0f, 0.1f / 3.0f},
        {0.1f, 0.5f, 1.0f, 0.1f},   // within 40 .. 60 %: kept
        {0.1f, 0.4f, 1.0f, 0.1f},
        {0.1f, 0.6f, 1.0f, 0.1f},
        {0.4f, 1.0f, 1.0f, 1.0f},   // 2.0 capped at the width of the range
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x.ratio);
        EXPECT_FLOAT_EQ(qsa::adapted_step(x.step, x.ratio, 2.0f, x.width), x.expected);
    }
}

TEST(AnnealingRules, BoundaryConditionsKeepTrialsInsideTheirBounds) {
    struct c {
        int cond;
        float t, lo, hi, u, fresh, expected;
    } cases[] = {
        {0, 0.3f, 0.0f, 1.0f, 0.7f, 0.25f, 0.3f},    // inside: kept
        {0, 1.2f, 0.0f, 1.0f, 0.7f, 0.25f, 0.25f},   // outside: a fresh point lo + w u'
        {0, -0.5f, -2.0f, 2.0f, 0.7f, 0.5f, -0.5f},
        {0, -2.5f, -2.0f, 2.0f, 0.7f, 0.5f, 0.0f},   // -2 + 4 x 0.5
        {2, 0.5f, 0.0f, 1.0f, 0.3f, 0.0f, 0.5f},
        {2, 1.4f, 0.0f, 1.0f, 0.5f, 0.0f, 0.95f},    // (1 - 0.1 u) hi
        {2, -0.4f, 0.2f, 1.0f, 0.5f, 0.0f, 0.21f},   // (1 + 0.1 u) lo
        // A negative lower bound: (1 + 0.1 u) lo = -1.05 would lie below
        // it; the value stays inside at (1 - 0.1 u) lo = -0.95.
        {2, -1.5f, -1.0f, 1.0f, 0.5f, 0.0f, -0.95f},
        {2, -3.0f, -2.0f, -1.0f, 1.0f, 0.0f, -1.8f},
        {2, 0.5f, -2.0f, -1.0f, 0.5f, 0.0f, -1.05f}, // a negative upper bound
        {2, -1.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f},    // a lower bound 0
        {2, 5.0f, 0.99f, 1.0f, 1.0f, 0.0f, 0.99f},   // a narrow range: clamped
        {1, 1.25f, 0.0f, 1.0f, 0.5f, 0.0f, 0.25f},   // periodic
        {1, -0.25f, 0.0f, 1.0f, 0.5f, 0.0f, 0.75f},
        {5, 0.4f, 0.0f, 1.0f, 0.5f, 0.0f, 0.4f},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(std::to_string(x.cond) + " " + std::to_string(x.t));
        const float v = qsa::bounded_trial(x.cond, x.t, x.lo, x.hi, x.u, x.fresh);
        EXPECT_NEAR(v, x.expected, 1e-6f);
        EXPECT_GE(v, x.lo);
        EXPECT_LE(v, x.hi);
    }
}

// A start value of the control file outside its limits is brought within
// them: folded by whole widths under a periodic condition, the nearer
// limit under conditions 0 and 2 and for limits without width; a value
// within the limits stays as it is (the start of a sound search is kept).
TEST(AnnealingRules, StartValuesOutsideTheirLimitsAreBroughtWithinThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct start_case {
        int cond;
        float x, lo, hi, expected;
    };
    const start_case cases[] = {
        {1, 0.25f, 0.0f, 1.0f, 0.25f},        {0, 0.0f, 0.0f, 1.0f, 0.0f},       {2, 1.0f, 0.0f, 1.0f, 1.0f},
        {1, 370.0f, 0.0f, 360.0f, 10.0f},     {1, -10.0f, 0.0f, 360.0f, 350.0f}, {1, 725.0f, 0.0f, 360.0f, 5.0f},
        {3, -1.75f, -0.5f, 0.5f, 0.25f},      {0, 2.40f, 2.999f, 3.001f, 2.999f}, {2, 3.40f, 2.999f, 3.001f, 3.001f},
        {0, -5.0f, -1.0f, 1.0f, -1.0f},       {1, 4.0f, 2.0f, 2.0f, 2.0f},       {1, nan, 0.0f, 1.0f, 0.0f},
        {1, inf, 0.0f, 1.0f, 1.0f},           {1, -inf, 0.0f, 1.0f, 0.0f},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(std::to_string(x.cond) + " " + std::to_string(x.x));
        const float v = qsa::start_within_bounds(x.cond, x.x, x.lo, x.hi);
        EXPECT_NEAR(v, x.expected, 2e-5f);
        EXPECT_GE(v, x.lo);
        EXPECT_LE(v, x.hi);
    }
    // A value within its limits is returned bit for bit.
    EXPECT_EQ(qsa::start_within_bounds(1, 0.1f, 0.0f, 1.0f), 0.1f);
    // The coefficient started at 2.40 with the narrow limits 2.999 and
    // 3.001: a point of the limits a whole number of widths away.
    const float lo = 2.999f, hi = 3.001f, w = hi - lo;
    const float v = qsa::start_within_bounds(1, 2.40f, lo, hi);
    EXPECT_GE(v, lo);
    EXPECT_LE(v, hi);
    const double widths = (static_cast<double>(v) - 2.40f) / w;
    EXPECT_NEAR(widths, std::round(widths), 1e-3);
}

TEST(AnnealingRules, MetropolisAcceptsDownhillAndNothingBeyondTheUnderflowOfExp) {
    EXPECT_TRUE(qsa::metropolis(0.0f, 1.0f, 0.99f));
    EXPECT_TRUE(qsa::metropolis(-5.0f, 1.0f, 0.99f));
    // exp(-1) = 0.36788: accepted below, refused above.
    EXPECT_TRUE(qsa::metropolis(1.0f, 1.0f, 0.3678f));
    EXPECT_FALSE(qsa::metropolis(1.0f, 1.0f, 0.3679f));
    EXPECT_TRUE(qsa::metropolis(2.0f, 2.0f, 0.3678f));
    // delta / T = 87 still gives a normal exp(-87) = 1.6e-38 > 0 = u.
    EXPECT_TRUE(qsa::metropolis(87.0f, 1.0f, 0.0f));
    // Beyond 88.7228 the probability is 0, even for u = 0.
    EXPECT_FALSE(qsa::metropolis(88.73f, 1.0f, 0.0f));
    EXPECT_FALSE(qsa::metropolis(1000.0f, 10.0f, 0.0f));
    EXPECT_FALSE(qsa::metropolis(std::numeric_limits<float>::infinity(), 1.0f, 0.0f));
    EXPECT_FALSE(qsa::metropolis(std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f));
}

TEST(AnnealingRules, PrecisionOfTheDeviationsByParameterName) {
    EXPECT_FLOAT_EQ(qsa::precision_of("Mom_Fe1"), 2.0f);
    EXPECT_FLOAT_EQ(qsa::precision_of("Theta_Fe1"), 4.0f);
    EXPECT_FLOAT_EQ(qsa::precision_of("Phi_Fe1"), 4.0f);
    EXPECT_FLOAT_EQ(qsa::precision_of("X_O1"), 1.0f);
    EXPECT_FLOAT_EQ(qsa::precision_of("Z_O1"), 1.0f);
    EXPECT_FLOAT_EQ(qsa::precision_of("Biso_O1"), 3.0f);
    EXPECT_FLOAT_EQ(qsa::precision_of("x_o1"), 3.0f); // case-sensitive
}

// ---- the parameter vector ----------------------------------------------------------------

class AnnealingVector : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        qp::nphase = 1;
        qp::natom(1) = 3;
        for (int ia = 1; ia <= 3; ++ia)
            for (int j = 1; j <= qp::NAT_P; ++j) {
                qp::xl(ia, j) = 0.01f * static_cast<float>(ia * 100 + j);
                qp::lp(ia, j) = 0;
                qp::a(ia, j) = 0.0f;
            }
        for (int j = 1; j <= qp::MPAR; ++j) {
            qp::par(1, j, 1) = 0.5f + 0.001f * static_cast<float>(j);
            qp::lpar(1, j, 1) = 0;
            qp::apar(1, j, 1) = 0.0f;
        }
        qp::nph_magdom(1) = 0;
        // Component 1 (parameter 7): a riding pair, x of atom 1 with +1 and
        // x of atom 2 with -1, and the phase slot 6 (left to the atoms).
        tie_atom(1, 1, 7, 1.0f);
        tie_atom(2, 1, 7, -1.0f);
        qp::lpar(1, 6, 1) = 7;
        qp::apar(1, 6, 1) = 1.0f;
        // Component 2 (parameter 8): z of atom 3 only.
        tie_atom(3, 3, 8, 1.0f);
        // Component 3 (parameter 9): the scale and Scale2 with 0.5.
        qp::lpar(1, 1, 1) = 9;
        qp::apar(1, 1, 1) = 1.0f;
        qp::lpar(1, 2, 1) = 9;
        qp::apar(1, 2, 1) = 0.5f;
        // Component 4 (parameter 10): carried by nothing.
        // Component 5 (parameter 11): y of atoms 1 and 3 and the B of atom 2.
        tie_atom(1, 2, 11, 1.0f);
        tie_atom(2, 4, 11, 2.0f);
        tie_atom(3, 2, 11, -1.0f);
        qp::nrell = 5;
        for (int k = 1; k <= 5; ++k) qp::ili(k) = 6 + k;
    }
    static void tie_atom(int ia, int j, int number, float m) {
        qp::lp(ia, j) = number;
        qp::a(ia, j) = m;
    }
    std::vector<std::uint32_t> model_bits() const {
        std::vector<std::uint32_t> v;
        for (int ia = 1; ia <= 3; ++ia)
            for (int j = 1; j <= qp::NAT_P; ++j) v.push_back(bits(qp::xl(ia, j)));
        for (int j = 1; j <= qp::MPAR; ++j) v.push_back(bits(qp::par(1, j, 1)));
        if (qp::nph_magdom(1) != 0)
            for (int d = 1; d <= qp::magdom(1).n_domains; ++d)
                for (int c = 1; c <= 2; ++c) v.push_back(bits(qp::magdom(1).population(c, d)));
        return v;
    }
    qsa::tie_tables t;
};

TEST_F(AnnealingVector, TieTablesHoldFirstTiesAtTheComponentAndFurtherTiesAfterN) {
    ASSERT_EQ(qsa::get_indexes(1, 1, 3, 0, 5, t), "");
    EXPECT_EQ(t.n_ties(1), 2);
    EXPECT_EQ(t.n_ties(2), 1);
    EXPECT_EQ(t.n_ties(3), -2);
    EXPECT_EQ(t.n_ties(4), 0);
    EXPECT_EQ(t.n_ties(5), 3);
    EXPECT_EQ(t.id_xl(1), 81 * 1 + 1);
    EXPECT_EQ(t.id_xl(2), 81 * 3 + 3);
    EXPECT_EQ(t.id_par(3), 1);
    EXPECT_EQ(t.id_xl(3), 0);
    EXPECT_EQ(t.id_xl(4) + t.id_par(4) + t.id_dom(4), 0);
    EXPECT_EQ(t.id_xl(5), 81 * 1 + 2);
    // Further ties, one running position: 6 component 1 (atom 2), 7
    // component 3 (slot 2), 8 and 9 component 5 (atoms 2 and 3).
    EXPECT_EQ(t.id_xl(6), 81 * 2 + 1);
    EXPECT_EQ(t.id_par(6), 0);
    EXPECT_EQ(t.id_par(7), 2);
    EXPECT_EQ(t.id_xl(7), 0);
    EXPECT_EQ(t.id_xl(8), 81 * 2 + 4);
    EXPECT_EQ(t.id_xl(9), 81 * 3 + 2);
}

TEST_F(AnnealingVector, AMoveAndItsUndoRestoreTheModelBitForBit) {
    ASSERT_EQ(qsa::get_indexes(1, 1, 3, 0, 5, t), "");
    const auto before = model_bits();
    const float x1 = qp::xl(1, 1), x2 = qp::xl(2, 1), slot6 = qp::par(1, 6, 1);
    // A sweep of moves, each undone as a rejected move is.
    int pos = 5;
    const float deltas[5] = {0.0137f, -0.29f, 0.123456f, 0.7f, -0.0731f};
    for (int k = 1; k <= 5; ++k) {
        float d = deltas[k - 1];
        bool halved = true;
        const int p0 = pos;
        qsa::setconfg_sa_indx(1, 1, k, pos, t, d, halved);
        EXPECT_FALSE(halved);
        if (k == 1) {
            // The riding pair moves in opposite directions; the phase slot
            // carrying the same number does not move.
            EXPECT_FLOAT_EQ(qp::xl(1, 1), x1 + 0.0137f);
            EXPECT_FLOAT_EQ(qp::xl(2, 1), x2 - 0.0137f);
            EXPECT_EQ(bits(qp::par(1, 6, 1)), bits(slot6));
        }
        pos = p0;
        float back = -d;
        qsa::setconfg_sa_indx(1, 1, k, pos, t, back, halved);
        EXPECT_EQ(model_bits(), before) << "component " << k;
    }
    EXPECT_EQ(pos, 9); // past the further ties of components 1, 3 and 5
}

TEST_F(AnnealingVector, WritingAValueSetsTheFirstTieAndShiftsTheOthersByTheirMultipliers) {
    const float x2 = qp::xl(2, 1), x1 = qp::xl(1, 1), s6 = qp::par(1, 6, 1);
    qsa::setconfg_sa(1, 1, 0, 3, 7, 0.9f);
    EXPECT_EQ(qp::xl(1, 1), 0.9f);
    EXPECT_FLOAT_EQ(qp::xl(2, 1), x2 - (0.9f - x1));
    // setconfg_sa scans the phase slots too.
    EXPECT_FLOAT_EQ(qp::par(1, 6, 1), s6 + (0.9f - x1));
    qsa::getconfg(1, 1, 0, 3);
    EXPECT_EQ(qp::dvx(7), 0.9f);
    EXPECT_EQ(qp::dvx(9), qp::par(1, 1, 1));
    EXPECT_EQ(qp::dvx(11), qp::xl(1, 2));
}

TEST_F(AnnealingVector, DomainMovesAreHalvedToKeepTheReservoirInsideZeroToOne) {
    auto& d = qp::magdom(1);
    d = qp::magdom_type{};
    d.n_domains = 3;
    d.chiral = false;
    d.population(1, 1) = 0.3f;
    d.population(1, 2) = 0.3f;
    d.population(1, 3) = 0.4f; // the reservoir
    d.population_number(1, 1) = 12;
    d.population_code(1, 1) = 1.0f;
    d.population_number(1, 3) = 13; // a component on the reservoir itself
    d.population_code(1, 3) = 1.0f;
    qp::nph_magdom(1) = 1;
    qp::nrell = 2;
    qp::ili(1) = 12;
    qp::ili(2) = 13;
    ASSERT_EQ(qsa::get_indexes(1, 1, 3, 0, 2, t), "");
    EXPECT_EQ(t.n_ties(1), -1);
    EXPECT_EQ(t.id_dom(1), 1);
    EXPECT_EQ(t.id_dom(2), 3);
    int pos = 2;
    float delta = 0.5f; // 0.4 - 0.5 < 0: halved once to 0.25
    bool halved = false;
    qsa::setconfg_sa_indx(1, 1, 1, pos, t, delta, halved);
    EXPECT_TRUE(halved);
    EXPECT_FLOAT_EQ(delta, 0.25f);
    EXPECT_FLOAT_EQ(d.population(1, 1), 0.55f);
    EXPECT_FLOAT_EQ(d.population(1, 3), 0.15f);
    // The reservoir's own component changes nothing.
    const float r = d.population(1, 3);
    float d2 = 0.1f;
    qsa::setconfg_sa_indx(1, 1, 2, pos, t, d2, halved);
    EXPECT_EQ(bits(d.population(1, 3)), bits(r));
    // A reservoir already outside [0, 1] takes no shift: the halvings are
    // bounded and the move becomes 0 instead of looping for ever.
    d.population(1, 3) = 1.5f;
    const auto before = model_bits();
    float d3 = 0.2f;
    qsa::setconfg_sa_indx(1, 1, 1, pos, t, d3, halved);
    EXPECT_TRUE(halved);
    EXPECT_EQ(d3, 0.0f);
    EXPECT_EQ(model_bits(), before);
    // So does a zero multiplier with the reservoir out of range.
    d.population_code(1, 1) = 0.0f;
    float d4 = 0.2f;
    qsa::setconfg_sa_indx(1, 1, 1, pos, t, d4, halved);
    EXPECT_EQ(d4, 0.0f);
    EXPECT_EQ(model_bits(), before);
}

TEST_F(AnnealingVector, TiesBeyondTheTablesAreRefusedNamingTheLimitLine) {
    // Component 2 ties 40 atoms x 80 values = 3200 atom values: more than
    // the 2490 positions of the atom table.
    qp::natom(1) = 40;
    for (int ia = 1; ia <= 40; ++ia)
        for (int j = 1; j <= qp::NAT_P; ++j) tie_atom(ia, j, 21, 1.0f);
    qp::ili(1) = 9;
    qp::ili(2) = 21;
    const std::string m = qsa::get_indexes(1, 1, 40, 0, 2, t);
    EXPECT_NE(m.find("limit line 2 (parameter 21)"), std::string::npos) << m;
    EXPECT_NE(m.find("2490"), std::string::npos) << m;
    // Phase ties beyond 830.
    for (int ia = 1; ia <= 40; ++ia)
        for (int j = 1; j <= qp::NAT_P; ++j) qp::lp(ia, j) = 0;
    for (int j = 1; j <= 900; ++j) qp::lpar(1, j, 1) = 22;
    qp::ili(2) = 22;
    const std::string m2 = qsa::get_indexes(1, 1, 40, 0, 2, t);
    EXPECT_NE(m2.find("limit line 2 (parameter 22)"), std::string::npos) << m2;
    EXPECT_NE(m2.find("830"), std::string::npos) << m2;
}

// ---- the cost ----------------------------------------------------------------------------------

int pack(int h, int k, int l) { return (h + 128) * 65536 + (k + 128) * 256 + (l + 128); }

// One atom at the origin of P 1 with a scattering length 1: F^2 = 1 for
// every reflection, and no correction of single-crystal neutron F^2, so
// that each calculated intensity is the scale of its scale group, which the
// test sets.
class AnnealingCost : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        build_phase(one_atom_p1(), true, 1);
        for (int k = 1; k <= qp::MPAR; ++k) qp::par(1, k, 1) = 0.0f;
        qp::par(1, 6, 1) = qp::par(1, 7, 1) = qp::par(1, 8, 1) = 0.01f;
        qp::jtyp(1, 1) = 1;
        qp::irf(1, 1) = 4;
        qp::ipow(1, 1) = 0;
        qp::itypdata(1, 1) = 0;
        qp::nph_magdom(1) = qp::iextinc(1) = qp::nvk(1) = 0;
        qp::sup_spc(1) = false;
        qi::cry_pat(1) = true;
        qp::nscalef = 0;
        qp::weight_sim = false;
        qp::iwgt(1) = 0;
        // Walk order (top slot first): -1, an excluded reflection, -1, 50
        // (one group of three), 30, then -1 left open; the calculated
        // values 10, 20, 15, 30 and 7 by the scales of groups 1 to 5.
        struct r {
            float fo;
            int icod;
        } rows[] = {{-1, 1}, {5, 0}, {-1, 2}, {50, 3}, {30, 4}, {-1, 5}};
        const float scales[5] = {10, 20, 15, 30, 7};
        for (int g = 1; g <= 5; ++g) qp::par(1, qm_single_xtal::cod[g], 1) = scales[g - 1];
        qp::nobs(1, 1) = 6;
        for (int k = 0; k < 6; ++k) {
            const int slot = qp::maxreflx - k;
            qp::irefs(slot, 1) = pack(k + 1, 0, 0);
            qp::ihkl(slot, 1) = 0;
            qp::icod(slot, 1) = rows[k].icod;
            qp::fobs(slot, 1) = rows[k].fo;
            qp::sigm(slot, 1) = 1.0f;
            qp::refs(slot, 4, 1) = 0.05f * static_cast<float>(k + 1);
        }
        qm_single_xtal::load_metric(1, 1);
        qsa::set_formfactors(1, 1, 0, ihigh, ilow, cellx::al);
    }
    int ihigh = 20, ilow = 15;
};

TEST_F(AnnealingCost, SummationGroupsGiveTheRFactor) {
    float cost = -1.0f;
    qsa::calc_cost(1, 1, 0, ihigh, ilow, 80.0f, cost, true);
    for (int s = ilow; s <= ihigh; ++s) {
        EXPECT_FLOAT_EQ(qp::ff(s, 1), 1.0f) << s; // icod 0 computed too
        EXPECT_FLOAT_EQ(qp::corr(s, 1), 1.0f) << s;
    }
    // Groups: 10 + 20 + 15 = 45 against 50, and 30 against 30.
    EXPECT_FLOAT_EQ(cost, 100.0f * 5.0f / 80.0f);
    EXPECT_EQ(qp::npts(1), 2);
    EXPECT_FLOAT_EQ(qp::yc(1, 1), 45.0f);
    EXPECT_FLOAT_EQ(qp::y(1, 1), 50.0f);
    EXPECT_FLOAT_EQ(qp::txv(1, 1), 0.2f);
    EXPECT_FLOAT_EQ(qp::yc(2, 1), 30.0f);
    // No reflection evaluated: no group, R = 0.
    qsa::calc_cost(1, 1, 0, ihigh, ihigh + 1, 80.0f, cost);
    EXPECT_EQ(cost, 0.0f);
}

TEST_F(AnnealingCost, RenormalisationMultipliesEachScaleOnceAndSkipsAZeroSum) {
    qp::nscalef = 1;
    qp::par(1, qm_single_xtal::cod[6], 1) = 2.0f; // Scale6, used by no reflection
    float cost = -1.0f;
    // S over icod != 0 whatever the observation: 10 + 20 + 15 + 30 + 7 = 82.
    const float g = 80.0f / 82.0f;
    qsa::calc_cost(1, 1, 0, ihigh, ilow, 80.0f, cost);
    EXPECT_FLOAT_EQ(qp::par(1, 1, 1), 10.0f * g); // once, though codes 0 and 1 both select it
    EXPECT_FLOAT_EQ(qp::par(1, qm_single_xtal::cod[2], 1), 20.0f * g);
    EXPECT_FLOAT_EQ(qp::par(1, qm_single_xtal::cod[6], 1), 2.0f * g);
    EXPECT_FLOAT_EQ(cost, 100.0f * (std::abs(50.0f - 45.0f * g) + std::abs(30.0f - 30.0f * g)) / 80.0f);
    // A zero observed sum would set every scale to 0 for good: skipped.
    {
        const float scale1 = qp::par(1, 1, 1);
        const long skipped0 = qsa::renormalisations_skipped;
        qsa::calc_cost(1, 1, 0, ihigh, ilow, 0.0f, cost);
        EXPECT_EQ(qp::par(1, 1, 1), scale1);
        EXPECT_EQ(qsa::renormalisations_skipped, skipped0 + 1);
    }
    // All calculated values 0: the factor would be infinite; the scales stay.
    qp::xl(1, 5) = 0.0f; // no occupancy: F^2 = 0
    const float before = qp::par(1, 1, 1);
    const long skipped = qsa::renormalisations_skipped;
    qsa::calc_cost(1, 1, 0, ihigh, ilow, 80.0f, cost);
    EXPECT_EQ(qp::par(1, 1, 1), before);
    EXPECT_TRUE(std::isfinite(qp::par(1, 2, 1)));
    EXPECT_EQ(qsa::renormalisations_skipped, skipped + 1);
    EXPECT_FLOAT_EQ(cost, 100.0f * 80.0f / 80.0f);
}

TEST_F(AnnealingCost, WeightedCostIsAReducedChiSquareWithTheRefinementsWeights) {
    qp::weight_sim = true;
    qp::nobserv(1, 1) = 4;
    qp::npari(1) = 2;
    qp::rmuc(1, 1) = 0.0f;
    float cost = -1.0f;
    qp::iwgt(1) = 0; // 1 / sigma^2
    qsa::calc_cost(1, 1, 0, ihigh, ilow, 80.0f, cost);
    EXPECT_FLOAT_EQ(cost, 25.0f / 2.0f);
    // Scheme 2 as in the refinement: sigma^2 + 0.01 ((Fo + 2 Ic) / 3)^2.
    qp::iwgt(1) = 2;
    qsa::calc_cost(1, 1, 0, ihigh, ilow, 80.0f, cost);
    const float p = (50.0f + 2.0f * 45.0f) / 3.0f;
    EXPECT_FLOAT_EQ(cost, 25.0f / (1.0f + 0.01f * p * p) / 2.0f);
}

// ---- the cost over selected profile points -------------------------------------------------------

// Three points of a special-profile table over the reflections of the
// block (slots 20 down to 17 are reflections 1 to 4 of the file):
//   point 1: reflections 1..2, contributions 2 and 0.5, background 10, yobs 40;
//   point 2: reflections 2..4, contributions 1, 3 and 0.25, background 5, yobs 60;
//   point 3: no reflection, background 7, yobs 5.
// F^2 set by hand (3, 5, 7, 11 for reflections 1..4) and left as they stand
// (no reflection evaluated: ihigh < ilow), Scale 2: by hand
//   yc1 = 2 (2 x 3 + 0.5 x 5) + 10 = 27,
//   yc2 = 2 (1 x 5 + 3 x 7 + 0.25 x 11) + 5 = 62.5,
//   yc3 = 7.
class AnnealingProfileCost : public AnnealingCost {
protected:
    void SetUp() override {
        AnnealingCost::SetUp();
        ASSERT_EQ(qp::maxreflx, ihigh);
        table();
    }
    // (the pattern's cost over points left behind would make the cost of
    // the tests after these, in the same process, one over points)
    void TearDown() override {
        qp::iot(1) = 0;
        AnnealingCost::TearDown();
    }
    void table() {
        qp::weight_sim = false;
        qp::iot(1) = -1;
        qi::fileprof(1) = "sel";
        qp::nrell = 1;
        struct pt_row {
            int nref1, nref2;
            std::vector<float> c;
            float yobs, backg, sigma2, x;
        } rows[] = {{1, 2, {2.0f, 0.5f}, 40.0f, 10.0f, 4.0f, 20.5f},
                    {2, 4, {1.0f, 3.0f, 0.25f}, 60.0f, 5.0f, 5.0f, 21.0f},
                    {0, -1, {}, 5.0f, 7.0f, 2.0f, 30.0f}};
        auto& sp = qp::sprof;
        sp.points = krsl_text_records::array1<qp::profile_point_type>("points", 1, 3);
        sp.npoints = 3;
        sp.sum_yobs = 105.0f;
        sp.avg_sigma2 = 11.0f / 3.0f;
        for (int m = 1; m <= 3; ++m) {
            const pt_row& r = rows[m - 1];
            auto& pt = sp.points(m);
            pt.yobs = r.yobs;
            pt.backg = r.backg;
            pt.sigma2 = r.sigma2;
            pt.xpos = r.x;
            pt.ycal = -1.0f;
            pt.ncontrib = r.nref2 - r.nref1 + 1;
            pt.jref_first = std::max(1, qp::maxreflx - r.nref2 + 1);
            pt.jref_last = std::max(1, qp::maxreflx - r.nref1 + 1);
            pt.contrib = krsl_text_records::array1<float>("contrib", 1, std::max(pt.ncontrib, 0));
            for (int j = 1; j <= pt.ncontrib; ++j) pt.contrib(j) = r.c[static_cast<std::size_t>(j - 1)];
        }
        const float f2[4] = {3.0f, 5.0f, 7.0f, 11.0f};
        for (int k = 1; k <= 4; ++k) qp::ff(qp::maxreflx - k + 1, 1) = f2[k - 1];
        qp::par(1, 1, 1) = 2.0f;
    }
    void evaluate(float& cost, bool plot = false) { qsa::calc_cost(1, 1, 0, ihigh, ihigh + 1, 999.0f, cost, plot); }
    static constexpr float yc[3] = {27.0f, 62.5f, 7.0f};
    static constexpr float yo[3] = {40.0f, 60.0f, 5.0f};
};

TEST_F(AnnealingProfileCost, ProfileRFactorOverThePointsWithTheContributionsInFileOrder) {
    float cost = -1.0f;
    evaluate(cost, true);
    // The sumobs of the call is not used: the observed sum of the table.
    EXPECT_FLOAT_EQ(cost, 100.0f * (13.0f + 2.5f + 2.0f) / 105.0f);
    for (int m = 1; m <= 3; ++m) EXPECT_FLOAT_EQ(qp::sprof.points(m).ycal, yc[m - 1]) << m;
    // The plot copy: the points themselves.
    EXPECT_EQ(qp::npts(1), 3);
    EXPECT_FLOAT_EQ(qp::y(2, 1), 60.0f);
    EXPECT_FLOAT_EQ(qp::yc(2, 1), 62.5f);
    EXPECT_FLOAT_EQ(qp::txv(3, 1), 30.0f);
    // Ipr -2 takes the same form.
    qp::iot(1) = -2;
    float cost2 = -1.0f;
    evaluate(cost2);
    EXPECT_EQ(cost2, cost);
    // The F^2 of the range computed: every reflection F^2 = 1 and the
    // contributions alone count: yc1 = 2 x 2.5 + 10, yc2 = 2 x 4.25 + 5.
    qsa::calc_cost(1, 1, 0, ihigh, ilow, 999.0f, cost);
    EXPECT_FLOAT_EQ(qp::sprof.points(1).ycal, 15.0f);
    EXPECT_FLOAT_EQ(qp::sprof.points(2).ycal, 13.5f);
    EXPECT_FLOAT_EQ(cost, 100.0f * (25.0f + 46.5f + 2.0f) / 105.0f);
}

TEST_F(AnnealingProfileCost, WeightedCostOverThePointsByTheWeightingScheme) {
    qp::weight_sim = true;
    const float sigma2[3] = {4.0f, 5.0f, 2.0f};
    auto chi2 = [&](auto variance) {
        float s = 0.0f;
        for (int m = 0; m < 3; ++m) s += (yo[m] - yc[m]) * (yo[m] - yc[m]) / variance(m);
        return s / (3.0f - 1.0f); // points - Nre
    };
    auto& w = qp::wght(1);
    w.a = 0.1f;
    w.b = 0.5f;
    w.c = -1.0f; // no q factor over profile points
    w.d = 1.0f;
    w.e = 100.0f; // no sin(theta)/lambda term either
    w.f = 0.25f;
    struct row {
        int iwgt;
        float expected;
    } rows[] = {
        {0, chi2([&](int m) { return sigma2[m]; })},
        {1, chi2([&](int) { return 11.0f / 3.0f; })},
        {2, chi2([&](int m) {
             const float g = (yo[m] + 2.0f * yc[m]) / 3.0f;
             return sigma2[m] + 0.04f * g * g;
         })},
        {3, chi2([&](int m) {
             const float p = 0.25f * yo[m] + 0.75f * yc[m];
             return sigma2[m] + 1.0f + (0.1f * p) * (0.1f * p) + 0.5f * p;
         })},
    };
    for (const row& r : rows) {
        qp::iwgt(1) = r.iwgt;
        float cost = -1.0f;
        evaluate(cost);
        EXPECT_NEAR(cost, r.expected, 1e-5f * r.expected) << "iwgt " << r.iwgt;
    }
    EXPECT_NEAR(rows[0].expected, (169.0f / 4.0f + 6.25f / 5.0f + 4.0f / 2.0f) / 2.0f, 1e-4f);
}

TEST_F(AnnealingProfileCost, RenormalisedScaleAndItsZeroSum) {
    qp::nscalef = 1;
    float cost = -1.0f;
    evaluate(cost);
    // The points sum to the observed 105: the Bragg sum 8.5 + 28.75 (before
    // the scale) against 105 less the backgrounds 10 + 5 + 7, whatever the
    // scale the call finds (2 here).
    const float scale = 2.0f * ((105.0f - 22.0f) / (2.0f * (8.5f + 28.75f)));
    EXPECT_FLOAT_EQ(qp::par(1, 1, 1), scale);
    const float y1 = scale * 8.5f + 10.0f, y2 = scale * 28.75f + 5.0f;
    EXPECT_FLOAT_EQ(qp::sprof.points(1).ycal, y1);
    EXPECT_FLOAT_EQ(qp::sprof.points(2).ycal, y2);
    EXPECT_NEAR(y1 + y2 + 7.0f, 105.0f, 1e-4f);
    EXPECT_NEAR(cost, 100.0f * (std::abs(40.0f - y1) + std::abs(60.0f - y2) + 2.0f) / 105.0f, 1e-4f);
    // A second call finds the fitted scale and keeps it (to rounding).
    float again = -1.0f;
    evaluate(again);
    EXPECT_NEAR(qp::par(1, 1, 1), scale, 1e-5f * scale);
    EXPECT_NEAR(again, cost, 1e-4f);
    qp::par(1, 1, 1) = scale;
    // Nothing calculated (no background, F^2 0): the scale stays.
    for (int m = 1; m <= 3; ++m) qp::sprof.points(m).backg = 0.0f;
    for (int k = 1; k <= 4; ++k) qp::ff(qp::maxreflx - k + 1, 1) = 0.0f;
    const long skipped = qsa::renormalisations_skipped;
    evaluate(cost);
    EXPECT_EQ(qp::par(1, 1, 1), scale);
    EXPECT_EQ(qsa::renormalisations_skipped, skipped + 1);
    EXPECT_FLOAT_EQ(cost, 100.0f);
}

// The table the annealing of a phase cannot fit, refused before the search
// naming the file and the point.
TEST_F(AnnealingProfileCost, TablesThatCannotBeFittedAreRefused) {
    EXPECT_EQ(qsa::profile_points_refusal(1, 1, ilow, ihigh), "");
    struct row {
        const char* name;
        void (*set)();
        const char* text;
    } rows[] = {
        {"no point", [] { qp::sprof.npoints = 0; }, "sel.spr: the file lists no profile point"},
        {"a reflection beyond the phase",
         [] {
             // reflections 2..7 of a block of six
             auto& pt = qp::sprof.points(2);
             pt.ncontrib = 6;
             pt.jref_first = qp::maxreflx - 7 + 1;
             pt.jref_last = qp::maxreflx - 2 + 1;
             pt.contrib = krsl_text_records::array1<float>("contrib", 1, 6);
         },
         "sel.spr: point 2 (at 21.000) takes reflections 2 to 7; phase 1 has reflections 1 to 6"},
        {"reflection 0",
         [] {
             auto& pt = qp::sprof.points(1);
             pt.jref_last = qp::maxreflx + 1;
             pt.jref_first = qp::maxreflx;
         },
         "point 1 (at 20.500) takes reflections 0 to 1"},
        {"a number beyond MaxREFLX (clamped slots)",
         [] {
             auto& pt = qp::sprof.points(1);
             pt.jref_first = 1;
             pt.jref_last = 1;
         },
         "point 1 (at 20.500)"},
        {"as many points as parameters", [] { qp::weight_sim = true; qp::nrell = 3; },
         "sel.spr: 3 profile points for 3 parameters (Nre)"},
        {"zero observed sum", [] { qp::sprof.sum_yobs = 0.0f; }, "sum to 0 or less"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        table();
        r.set();
        const std::string m = qsa::profile_points_refusal(1, 1, ilow, ihigh);
        EXPECT_NE(m.find(r.text), std::string::npos) << m;
    }
    // The block of a phase below the first: the points reach no reflection of it.
    table();
    EXPECT_NE(qsa::profile_points_refusal(1, 2, 5, 10).find("phase 2 has reflections 11 to 16"), std::string::npos);
}

} // namespace

namespace {

// ---- the settings the annealing refuses before it starts --------------------------------------

class AnnealingSettings : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        settings();
    }
    static void settings() {
        qi::filenam = "xx";
        read_pcr_mod::job_line(1) = 3;
        read_pcr_mod::annealing_sweeps_line = 7;
        read_pcr_mod::annealing_schedule_line = 6;
        qp::t_ini = 20.0f;
        qp::anneal = 0.9f;
        qp::nrell = 2;
        qp::nconfg = 10;
        qp::num_therm = 2;
        qp::nsolu = 3;
        qp::iot(1) = 0;
        qp::nphase = 1;
        qp::jbt(1) = 0;
        qi::cry_pat(1) = true;
    }
};

TEST_F(AnnealingSettings, RefusalsNameWhatCannotRun) {
    EXPECT_EQ(qsa::annealing_settings_refusal(1), "");
    struct row {
        const char* name;
        void (*set)();
        const char* text;
    } rows[] = {
        {"no component", [] { qp::nrell = 0; },
         "xx.pcr, line 3: the job line gives Nre = 0: the simulated annealing has no parameter to move (the limits "
         "block is empty)"},
        {"no temperature", [] { qp::t_ini = 0.0f; },
         "xx.pcr, line 6: the first annealing line gives T_ini = 0.000 with Anneal = 0.900: the temperatures"},
        {"cooling factor below 0", [] { qp::anneal = -0.5f; read_pcr_mod::annealing_schedule_line = 0; },
         "xx.pcr, first annealing line: T_ini = 20.000 with Anneal = -0.500: the temperatures T_ini "
         "Anneal^(n-1) of the annealing must be positive"},
        {"first temperature beyond a real", [] { qp::t_ini = 3.0e38f; qp::anneal = 0.5f; },
         "xx.pcr, line 6: the first annealing line gives T_ini = 0.300000E+39 with Anneal = 0.500000: T_ini / "
         "Anneal, from which the first temperature is formed, is beyond the range of a real"},
        {"square of the temperature below a real", [] { qp::t_ini = 1.0e-20f; },
         "xx.pcr, line 6: the first annealing line gives T_ini = 0.100000E-19: the square of the temperature"},
        {"one sweep", [] { qp::nconfg = 1; qp::num_therm = 0; },
         "xx.pcr, line 7: the second annealing line gives NCyclM = 1 with NumThCyc = 0: the annealing needs"},
        {"settings of no control file", [] { qp::nconfg = 1; qp::num_therm = 0; read_pcr_mod::annealing_sweeps_line = 0; },
         "xx.pcr, second annealing line: NCyclM = 1 with NumThCyc = 0"},
        {"thermalisation only", [] { qp::nconfg = 4; qp::num_therm = 4; }, "NCyclM = 4 with NumThCyc = 4"},
        {"store too large", [] { qp::nsolu = 11; }, "xx.pcr, line 7: the second annealing line gives Nsolu = 11: the store keeps 1 to 10"},
        {"no store", [] { qp::nsolu = 0; }, "Nsolu = 0"},
        {"kind without kernel", [] { qp::jbt(1) = 2; }, "phase 1 is of kind Jbt = 2"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        settings();
        r.set();
        const std::string m = qsa::annealing_settings_refusal(1);
        EXPECT_NE(m.find(r.text), std::string::npos) << m;
    }
    // The least T_ini whose square is a normal real is taken.
    settings();
    qp::t_ini = 1.0843e-19f;
    EXPECT_EQ(qsa::annealing_settings_refusal(1), "");
    // Selected profile points are annealed (their table is checked by the
    // driver).
    settings();
    qp::iot(1) = -2;
    EXPECT_EQ(qsa::annealing_settings_refusal(1), "");
    // A phase of a pattern without integrated intensities is not annealed:
    // its kind does not matter.
    settings();
    qp::jbt(1) = 2;
    qi::cry_pat(1) = false;
    EXPECT_EQ(qsa::annealing_settings_refusal(1), "");
}

} // namespace

namespace {

// ---- the driver ---------------------------------------------------------------------------------

// Two phases of one atom each in P 1 (scattering length 1), five
// reflections each, the x coordinate of each atom annealed (parameters 1
// and 2) with fixed steps (NAlgor 2) and the start from the control file's
// values (InitConf 1).
class AnnealingDriver : public structure_factor_test {
protected:
    void SetUp() override {
        structure_factor_test::SetUp();
        model();
    }
    void model() {
        qp::maxreflx = 20;
        qi::filenam = "xx";
        qp::nphase = 2;
        for (int f = 1; f <= 2; ++f) {
            sf_phase p;
            p.symbol = "P 1";
            sf_atom at;
            at.label = f == 1 ? "A1" : "A2";
            at.species = "A";
            at.occ = 1.0f;
            at.x = 0.1f * static_cast<float>(f + 2);
            at.y = 0.2f;
            at.z = 0.3f;
            p.atoms.push_back(at);
            sf_species sp;
            sp.name = "A";
            sp.length = 1.0f;
            p.species.push_back(sp);
            build_phase(p, true, f);
            for (int k = 1; k <= qp::MPAR; ++k) {
                qp::par(f, k, 1) = 0.0f;
                qp::lpar(f, k, 1) = 0;
            }
            qp::par(f, 1, 1) = 1.0f;
            qp::par(f, 6, 1) = qp::par(f, 7, 1) = qp::par(f, 8, 1) = 0.04f;
            qp::jtyp(f, 1) = 1;
            qp::irf(f, 1) = 4;
            qp::ipow(f, 1) = qp::itypdata(f, 1) = 0;
            qp::nph_magdom(f) = qp::iextinc(f) = qp::nvk(f) = 0;
            qp::sup_spc(f) = false;
            qp::rmub(f, 1) = 0.0f;
            qp::nobs(f, 1) = 5;
            qp::phsnm(f) = f == 1 ? "first" : "second";
            qp::lp(f, 1) = f; // x of atom f is parameter f
            qp::a(f, 1) = 1.0f;
            qp::nampar(f) = f == 1 ? "X_A1" : "X_A2";
        }
        // Phase 1 in slots 20 .. 16, phase 2 in 15 .. 11.
        for (int r = 11; r <= 20; ++r) {
            qp::irefs(r, 1) = pack(r - 10, 1, 0);
            qp::ihkl(r, 1) = 0;
            qp::icod(r, 1) = 1;
            qp::fobs(r, 1) = 1.0f + 0.1f * static_cast<float>(r % 3);
            qp::sigm(r, 1) = 0.1f;
            qp::refs(r, 4, 1) = 0.1f * static_cast<float>(r - 10);
        }
        qi::cry_pat(1) = true;
        qp::maxs = 2;
        qp::nrell = 2;
        for (int k = 1; k <= 2; ++k) {
            qp::ili(k) = k;
            qp::vlim1(k) = 0.0f;
            qp::vlim2(k) = 1.0f;
            qp::jpout(k) = 1;
            qp::vx(k) = 0.0f;
            qp::numpar(k) = 1;
        }
        qp::dvx(1) = 0.01f;
        qp::dvx(2) = 0.02f;
        qp::t_ini = 1.0f;
        qp::anneal = 0.9f;
        qp::acceptc = 0.0f;
        qp::num_temps = 3;
        qp::num_therm = 0;
        qp::nconfg = 2;
        qp::nsolu = 2;
        qp::nselr = 0;
        qp::nscalef = 0;
        qp::nalgor = 2;
        qp::initconfig = 1;
        qp::mcompl = 0;
        qp::weight_sim = false;
        qp::iot(1) = 0;
        qp::lst2(1) = 0;
        qp::seed_sa.fill(5);
    }
};

TEST_F(AnnealingDriver, EveryPhaseTakesTheStepsOfTheControlFileAndTheSeedRepeatsTheRun) {
    qsa::simulated_annealing(1, 2);
    // Fixed steps: the final steps are those the last phase was given, not
    // the parameter values the start of the first phase read through dvx.
    EXPECT_FLOAT_EQ(qp::dvx(1), 0.01f);
    EXPECT_FLOAT_EQ(qp::dvx(2), 0.02f);
    const float x1 = qp::xl(1, 1), x2 = qp::xl(2, 1);
    const std::string log = krsl_test::slurp(dir / "xx.cfg");
    EXPECT_FALSE(log.empty());
    // The same seed, the same start: the same road.
    model();
    qsa::simulated_annealing(1, 2);
    EXPECT_EQ(bits(qp::xl(1, 1)), bits(x1));
    EXPECT_EQ(bits(qp::xl(2, 1)), bits(x2));
    EXPECT_EQ(krsl_test::slurp(dir / "xx.cfg"), log);
}

// A random start in a phase without magnetic domains draws a component
// whose step was written negative (vx = 1) like the others: the model's
// value ends inside the component's bounds, far from the file's 0.3.
TEST_F(AnnealingDriver, ARandomStartDrawsAComponentOfANegativeStep) {
    qp::initconfig = 0;
    qp::vx(1) = 1.0f;
    qp::vlim1(1) = 0.6f;
    qp::vlim2(1) = 0.7f;
    qsa::simulated_annealing(1, 2);
    EXPECT_GE(qp::xl(1, 1), 0.6f);
    EXPECT_LE(qp::xl(1, 1), 0.7f);
    EXPECT_GE(qp::valx(1), 0.6f);
    EXPECT_LE(qp::valx(1), 0.7f);
}

// A step given above the width of its limits (5 for a coordinate between 0
// and 1, the second column of a limit line) with the periodic bound: the
// bound folds a trial back by one width, so that a move of up to 5 left
// the coordinate outside its limits, where the search kept it.  A step is
// at most the width, as the adapted steps are; every trial stays within.
TEST_F(AnnealingDriver, AStepAboveTheWidthOfTheLimitsKeepsThePeriodicBound) {
    for (const int algorithm : {0, 2}) {
        SCOPED_TRACE(algorithm);
        model();
        qp::nalgor = algorithm;
        qp::vx(1) = qp::vx(2) = 1.0f; // the steps of the control file
        qp::dvx(1) = 5.0f;
        qp::dvx(2) = 3.0e30f;
        qsa::simulated_annealing(1, 2);
        for (const float x : {qp::xl(1, 1), qp::xl(2, 1), qp::valx(1), qp::valx(2)}) {
            EXPECT_GE(x, 0.0f);
            EXPECT_LE(x, 1.0f);
        }
        EXPECT_LE(qp::dvx(1), 1.0f);
        EXPECT_LE(qp::dvx(2), 1.0f);
    }
}

// Seed_Random 0 (left out of the line) takes the run's seed: the search
// repeats, on the road of that seed given in the control file.
TEST_F(AnnealingDriver, SeedZeroTakesTheRunsSeed) {
    qp::seed_sa.fill(0);
    qsa::simulated_annealing(1, 2);
    const std::string log = krsl_test::slurp(dir / "xx.cfg");
    model();
    qp::seed_sa.fill(0);
    qsa::simulated_annealing(1, 2);
    EXPECT_EQ(krsl_test::slurp(dir / "xx.cfg"), log);
    model();
    qp::seed_sa.fill(qm_final_calc_out::noise_seed());
    qsa::simulated_annealing(1, 2);
    EXPECT_EQ(krsl_test::slurp(dir / "xx.cfg"), log);
}

} // namespace
