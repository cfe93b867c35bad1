// Size broadening: the quadratic form, platelets and needles, classes of
// reflections, conditions, harmonic series, unit factors and derivatives.
#include <gtest/gtest.h>

#include <random>

#include "reflections/QM_Reflections.h"
#include "refinement/peaks/micro_structure_support.h"

namespace {

using namespace quelmark_test; // micro_structure_test, qp, qms, vec3_sp, deriv_vector

class Size : public micro_structure_test {
protected:
    void SetUp() override {
        micro_structure_test::SetUp();
        qp::par(ph, 51, 1) = 2.0f; // Size1
    }
    float value(const vec3_sp& h, deriv_vector* d = nullptr, int wavelength = 1, int pattern = 1) {
        float v = -1.0f;
        qms::sizef(pattern, reflections_mod::satellite_set(pattern, 1, ph), wavelength, h, ph, v, q(h), metric, d);
        return v;
    }
    float fz() const { return 0.036475625f * qp::lamda(1, 1); }
    // Condition j of the condition model: n1..n5 and the sign pattern.
    void condition(int j, std::array<float, 5> n, std::array<int, 3> code = {0, 0, 0}) {
        for (int i = 1; i <= 5; ++i) qp::sizt(i, j, ph) = n[static_cast<std::size_t>(i - 1)];
        for (int i = 1; i <= 3; ++i) qp::cod_hkl(i, j, ph) = code[static_cast<std::size_t>(i - 1)];
    }
};

TEST_F(Size, UnitFactorOfEachUnitAndWavelength) {
    qp::isi(ph) = 4;
    const vec3_sp h{1, 0, 0};
    EXPECT_FLOAT_EQ(value(h), 0.036475625f * 1.54056f * 2.0f);
    EXPECT_FLOAT_EQ(value(h, nullptr, 2), 0.036475625f * 1.54439f * 2.0f);
    qp::ixunit(1) = 1;
    qp::dtt1(1) = 6000.0f;
    EXPECT_FLOAT_EQ(value(h), 0.00063661975f * 6000.0f * 2.0f);
    qp::ixunit(1) = 2;
    qp::glb(2, 1) = 75.0f;
    EXPECT_FLOAT_EQ(value(h), 0.00063661975f * 75.0f * 2.0f);
    qp::ixunit(1) = 4;
    EXPECT_EQ(value(h), 0.0f);
}

// A time-of-flight calibration without a linear term converts the size by
// its slope dT/dd = 2 Dtt2 d - Dtt_1overd / d^2 at the reflection's d, as a
// calibration whose Dtt1 is that slope (with Dtt1 alone it was 0).
TEST_F(Size, CalibrationWithoutLinearTermConvertsByItsSlope) {
    qp::isi(ph) = 4;
    qp::ixunit(1) = 1;
    for (const vec3_sp& h : {vec3_sp{1, 0, 0}, vec3_sp{3, 0, 0}, vec3_sp{5, 0, 0}}) {
        const float d = 1.0f / std::sqrt(q(h));
        qp::dtt1(1) = 0.0f;
        qp::dtt2(1) = 3500.0f;
        qp::dtt_1overd(1) = -40.0f;
        const float without_linear = value(h);
        qp::dtt1(1) = 2.0f * 3500.0f * d + 40.0f / (d * d);
        qp::dtt2(1) = 0.0f;
        qp::dtt_1overd(1) = 0.0f;
        const float linear = value(h);
        EXPECT_GT(without_linear, 0.0f);
        EXPECT_NEAR(without_linear, linear, 2e-6f * linear) << "d " << d;
        // A calibration with a linear term keeps Dtt1 alone, as its stored
        // sizes were fitted with.
        qp::dtt1(1) = 6000.0f;
        qp::dtt2(1) = -3.0f;
        EXPECT_FLOAT_EQ(value(h), 0.00063661975f * 6000.0f * 2.0f);
    }
    qp::dtt2(1) = 0.0f;
}

// Which time-of-flight calibrations convert a breadth by Dtt1 alone: those
// whose Dtt1 is at least ten times the slope of the other terms over the
// pattern's range (5000 to 20000 us here).  A Dtt1 small against Dtt2 (1e-3
// with Dtt2 3500, or 100, a Dtt1 refined from 0) converted by itself and
// made the broadenings vanish; it takes the slope of the whole calibration,
// so that the size moves by no more than Dtt1 does against 0.  A width in
// time is |dT/dd| times the one in d: a 1/d term that turns the
// calibration back at small d gave a size width below 0.
TEST_F(Size, LinearTermConvertsAloneOnlyWhereItDominates) {
    struct calibration_case {
        float dtt1, dtt2, dtt_1overd;
        int nprof;
        bool dominates;
    };
    const calibration_case cases[] = {
        {7000.0f, 0.0f, 0.0f, 9, true},     {6230.5f, -1.2f, 0.3f, 9, true}, // instruments
        {230.5f, -0.02f, 0.2f, 9, true},
        {230.5f, -0.2f, 0.2f, 9, false}, // (2 |Dtt2| d is 38 us/A at the 94 A of 20000 us)
        {0.0f, 3500.0f, 0.0f, 9, false}, // Dtt1 0
        {-5.0f, 3500.0f, 0.0f, 9, false},   {1.0e-3f, 3500.0f, 0.0f, 9, false},
        {100.0f, 3500.0f, -40.0f, 9, false}, {7000.0f, 3500.0f, 0.0f, 13, false},
        {7000.0f, 0.0f, 800.0f, 9, false},  {7000.0f, 0.0f, 800.0f, 13, true}, // (no 1/d term in 13)
        {100.0f, 3500.0f, 0.0f, 10, true}, // (the regions of profile 10 take Dtt1 and Dtt1t)
        {0.0f, 1.0f, 8000.0f, 9, false},   // dT/dd below 0: the width takes |dT/dd|
    };
    qp::isi(ph) = 4;
    qp::ixunit(1) = 1;
    qp::thmin(1) = 5000.0f;
    qp::thmax(1) = 20000.0f;
    const vec3_sp h{3, 0, 0};
    const float d = 1.0f / std::sqrt(q(h));
    for (const calibration_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dtt1 << " " << c.dtt2 << " " << c.dtt_1overd << " " << c.nprof);
        qp::dtt1(1) = c.dtt1;
        qp::dtt2(1) = c.dtt2;
        qp::dtt_1overd(1) = c.dtt_1overd;
        qp::nprof(1) = c.nprof;
        EXPECT_EQ(qms::tof_linear_term_dominates(1), c.dominates);
        EXPECT_EQ(reflections_mod::tof_without_linear_term(1, c.nprof), !c.dominates && c.nprof != 10);
        const float slope = c.dominates ? c.dtt1
                                        : c.dtt1 + 2.0f * c.dtt2 * d - (c.nprof == 13 ? 0.0f : c.dtt_1overd / (d * d));
        EXPECT_NEAR(qms::tof_breadth_slope(1, d), slope, 1e-6f * std::fabs(slope));
        EXPECT_NEAR(value(h), 0.00063661975f * std::fabs(slope) * 2.0f, 1e-5f * std::fabs(slope));
    }
    // A Dtt1 refined from 0 to 1e-3 keeps the size of Dtt1 0 to 1e-6.
    qp::nprof(1) = 9;
    qp::dtt2(1) = 3500.0f;
    qp::dtt_1overd(1) = 0.0f;
    qp::dtt1(1) = 0.0f;
    const float at_zero = value(h);
    qp::dtt1(1) = 1.0e-3f;
    EXPECT_NEAR(value(h), at_zero, 1e-6f * at_zero);
    qp::dtt2(1) = 0.0f;
    qp::nprof(1) = 0;
    qp::thmin(1) = qp::thmax(1) = 0.0f;
}

// The d at which the slope of a calibration taken whole goes through 0
// inside the d range of the pattern's times (5000 to 20000 us): at
// d^3 = Dtt_1overd / (2 Dtt2) under Dtt1 0, at the largest d of the
// quadratic, Dtt1 / (2 |Dtt2|), under a Dtt2 below 0 whose largest time
// falls short of the range's end; none where the slope keeps its sign, where
// Dtt1 carries the calibration, under profile 10 and for 2theta.
TEST(TofSlopeTurn, DOfTheTurnInsideTheRange) {
    struct turn_case {
        float dtt1, dtt2, dtt_1overd;
        int nprof, unit;
        double turn, d_lo, d_hi;
    };
    const turn_case cases[] = {
        {0.0f, 1.0f, 1.0e6f, 9, 1, std::cbrt(5.0e5), std::sqrt(5000.0), std::sqrt(20000.0)},
        {1.0e-3f, 1.0f, 1.0e6f, 9, 1, std::cbrt(5.0e5), std::sqrt(5000.0), std::sqrt(20000.0)},
        {300.0f, -1.2f, 0.0f, 9, 1, 125.0, (300.0 - std::sqrt(66000.0)) / 2.4, 125.0},
        {0.0f, 1.0f, 8.0e6f, 9, 1, 0.0, std::sqrt(5000.0), std::sqrt(20000.0)}, // (turns at 159 A, beyond)
        {0.0f, 1.0f, 1.0e6f, 13, 1, 0.0, std::sqrt(5000.0), std::sqrt(20000.0)}, // (no 1/d term)
        {0.0f, 3500.0f, 0.0f, 9, 1, 0.0, std::sqrt(5000.0 / 3500.0), std::sqrt(20000.0 / 3500.0)},
        {7000.0f, 0.0f, 0.0f, 9, 1, 0.0, 0.0, 0.0},   // (Dtt1 carries it)
        {100.0f, 3500.0f, 0.0f, 10, 1, 0.0, 0.0, 0.0}, // (the regions of profile 10)
        {0.0f, 1.0f, 1.0e6f, 9, 0, 0.0, 0.0, 0.0},     // (2theta)
    };
    qp::thmin(1) = 5000.0f;
    qp::thmax(1) = 20000.0f;
    for (const turn_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dtt1 << " " << c.dtt2 << " " << c.dtt_1overd << " " << c.nprof);
        qp::ixunit(1) = c.unit;
        qp::dtt1(1) = c.dtt1;
        qp::dtt2(1) = c.dtt2;
        qp::dtt_1overd(1) = c.dtt_1overd;
        qp::nprof(1) = c.nprof;
        float d_lo = -1.0f, d_hi = -1.0f;
        const float d = qms::tof_slope_turn(1, d_lo, d_hi);
        EXPECT_NEAR(d, c.turn, 1.0e-5 * c.turn);
        EXPECT_NEAR(d_lo, c.d_lo, 1.0e-5 * c.d_lo);
        EXPECT_NEAR(d_hi, c.d_hi, 1.0e-5 * c.d_hi);
    }
    qp::ixunit(1) = 0;
    qp::dtt1(1) = qp::dtt2(1) = qp::dtt_1overd(1) = 0.0f;
    qp::nprof(1) = 0;
    qp::thmin(1) = qp::thmax(1) = 0.0f;
}

// istr 2 or 3 use the quadratic form whatever isi says; so does isi 30.
TEST_F(Size, QuadraticForm) {
    const float z[6] = {0.1f, 0.2f, 0.3f, 0.04f, 0.05f, 0.06f};
    for (int j = 1; j <= 6; ++j) qp::par(ph, 50 + j, 1) = z[j - 1];
    const vec3_sp h{1, 2, 3};
    const float form = 0.1f * 1 + 0.2f * 4 + 0.3f * 9 + 0.04f * 12 + 0.05f * 6 + 0.06f * 4;
    for (auto [istr, isi] : {std::pair{2, 5}, {3, 0}, {0, 30}, {1, 30}}) {
        qp::istr(ph) = istr;
        qp::isi(ph) = isi;
        EXPECT_NEAR(value(h), fz() / q(h) * form, 1e-6f * fz() / q(h) * form) << istr << " " << isi;
        check_derivatives([&](float& v, deriv_vector* d) { qms::sizef(1, reflections_mod::satellite_set(1, 1, ph), 1, h, ph, v, q(h), metric, d); }, 51, 6,
                          "quadratic form");
    }
}

struct class_case {
    int isi;
    vec3_sp h;
    bool broadened;
};

TEST_F(Size, ClassesOfReflections) {
    const class_case cases[] = {
        {2, {0, 0, 2}, true},    {2, {1, 0, 2}, false},  {3, {0, 3, 0}, true},   {3, {0, 3, 1}, false},
        {4, {2, 0, 0}, true},    {4, {2, 1, 0}, false},  {5, {1, 0, 0}, false},  {5, {1, 1, 0}, true},
        {6, {1, 0, 1}, true},    {6, {1, 1, 1}, false},  {7, {0, 1, 1}, true},   {7, {1, 1, 1}, false},
        {8, {1, 0, 0}, false},   {8, {1.5f, 0, 0}, true}, {9, {1, 3, 0}, true},   {9, {1, 2, 0}, false},
        {10, {1, 0, 1}, true},   {10, {1, 0, 2}, false}, {10, {1, 1, 1}, false}, {11, {1, 2, 0}, true},
        {11, {2, 2, 1}, false},  {12, {3, 0, 0}, true},  {12, {-3, 0, 0}, true}, {12, {2, 1, 1}, false},
        {13, {2, 1, 0}, true},   {13, {1, 1, 0}, false}, {14, {1, 0, 1}, true},  {14, {0, 0, 1}, false},
        {14, {1, 1, 2}, false},  {-14, {1, 1, 1}, false}, {-14, {2, 0, 0}, false}, {-14, {1, 1, 0}, true},
        {-14, {2, 1, 0}, true},
    };
    for (const class_case& c : cases) {
        qp::isi(ph) = c.isi;
        deriv_vector d;
        EXPECT_EQ(value(c.h, &d), c.broadened ? fz() * 2.0f : 0.0f) << c.isi << " " << c.h(1) << c.h(2) << c.h(3);
        EXPECT_EQ(d(1), c.broadened ? fz() : 0.0f);
    }
    // Numbers without a model: 0.
    for (int isi : {-10, -13, 23, 29, 31}) {
        qp::isi(ph) = isi;
        EXPECT_EQ(value({1, 1, 1}), 0.0f) << isi;
    }
}

TEST_F(Size, PlateletsAndNeedles) {
    axis(qp::psz, {0, 0, 1});
    qp::isi(ph) = 1;
    EXPECT_FLOAT_EQ(value({0, 0, 2}), fz() * 2.0f);
    EXPECT_NEAR(value({1, 1, 0}), 0.0f, 1e-7f);
    qp::isi(ph) = -1;
    EXPECT_NEAR(value({0, 0, 2}), 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(value({1, 1, 0}), fz() * 2.0f);
    // In between, the cosine of the angle to the axis: (1 0 1) of the 5 x 6 x 7 cell.
    qp::isi(ph) = 1;
    const float c = (1.0f / 49.0f) / std::sqrt((1.0f / 25.0f + 1.0f / 49.0f) * (1.0f / 49.0f));
    EXPECT_NEAR(value({1, 0, 1}), fz() * 2.0f * c, 1e-6f);
    check_derivatives([&](float& v, deriv_vector* d) { qms::sizef(1, reflections_mod::satellite_set(1, 1, ph), 1, {1, 0, 1}, ph, v, q({1, 0, 1}), metric, d); },
                      51, 1, "platelets");
    qp::psz(4, ph) = 0.0f;
    EXPECT_EQ(value({0, 0, 2}), 0.0f);
}

TEST_F(Size, Conditions) {
    qp::isi(ph) = -2; // two conditions
    qp::par(ph, 52, 1) = 5.0f;
    condition(1, {1, 0, 0, 2, 0}); // h even (0 included)
    condition(2, {0, 1, 0, 3, 1}); // k = 3n + 1
    deriv_vector d;
    EXPECT_FLOAT_EQ(value({2, 1, 0}, &d), fz() * 2.0f); // both hold: only the first acts
    EXPECT_EQ(d(1), fz());
    EXPECT_EQ(d(2), 0.0f);
    EXPECT_FLOAT_EQ(value({1, 4, 0}, &d), fz() * 5.0f);
    EXPECT_EQ(d(1), 0.0f);
    EXPECT_EQ(d(2), fz());
    EXPECT_EQ(value({1, 2, 0}), 0.0f);
    EXPECT_FLOAT_EQ(value({0, 2, 0}), fz() * 2.0f); // v = 0 is a multiple of 2
    // nsizt conditions are not tested.
    qp::nsizt(ph) = 1;
    EXPECT_EQ(value({1, 4, 0}), 0.0f);
    qp::nsizt(ph) = 0;
    // The sign pattern: condition 1 only for h > 0, k = 0, l < 0.
    condition(1, {1, 0, 0, 2, 0}, {1, 0, -3});
    EXPECT_FLOAT_EQ(value({2, 0, -1}), fz() * 2.0f);
    EXPECT_EQ(value({2, 0, 1}), 0.0f);
    // n4 = 0: the linear form must equal n5.
    condition(1, {1, 1, 0, 0, 3});
    EXPECT_FLOAT_EQ(value({1, 2, 5}), fz() * 2.0f);
    EXPECT_EQ(value({1, 3, 5}), 0.0f);
}

TEST_F(Size, HarmonicSeriesOfTheSizeModels) {
    const auto classes = quelmark_test::read_laue_fixture();
    // The Laue class each series serves.
    const std::pair<int, int> serves[] = {{15, 2}, {16, 9}, {17, 13}, {18, 3}, {19, 11}, {20, 8}, {21, 4}, {22, 1}};
    std::mt19937 gen(3);
    std::normal_distribution<float> nd(0.0f, 1.0f);
    for (auto [isi, laue] : serves) {
        const auto* c = &classes.front();
        for (const auto& k : classes)
            if (k.index == laue) c = &k;
        for (int r = 0; r < 10; ++r) {
            float x = nd(gen), y = nd(gen), z = nd(gen);
            const float len = std::sqrt(x * x + y * y + z * z);
            x /= len, y /= len, z /= len;
            std::array<float, 9> t0{}, t1{};
            const int n = qms::harmonic_size_terms(isi, x, y, z, t0);
            ASSERT_GT(n, 0) << isi;
            for (const auto& m : c->cartesian) {
                qms::harmonic_size_terms(isi, float(m[0] * x + m[1] * y + m[2] * z), float(m[3] * x + m[4] * y + m[5] * z),
                                         float(m[6] * x + m[7] * y + m[8] * z), t1);
                for (int j = 0; j < n; ++j)
                    EXPECT_NEAR(t1[static_cast<std::size_t>(j)], t0[static_cast<std::size_t>(j)], 2e-5f)
                        << isi << ": " << qms::harmonic_size_term_name(isi, j + 1);
            }
        }
    }
    std::array<float, 9> t{};
    EXPECT_EQ(qms::harmonic_size_terms(14, 0, 0, 1, t), 0);
    EXPECT_EQ(qms::harmonic_size_terms(23, 0, 0, 1, t), 0);
}

// With only Z1 the harmonic model is isotropic.
TEST_F(Size, HarmonicModelWithTheConstantTermOnly) {
    qp::isi(ph) = 22;
    for (const vec3_sp& h : {vec3_sp{1, 0, 0}, vec3_sp{1, 2, 3}, vec3_sp{0, 0, 2}})
        EXPECT_FLOAT_EQ(value(h), fz() * 2.0f);
}

// Equivalent reflections of each class that a size series serves get the same size term.
TEST_F(Size, HarmonicSizeIsTheSameForEquivalentReflections) {
    const auto classes = read_laue_fixture();
    const std::pair<int, int> serves[] = {{15, 2}, {16, 9}, {17, 13}, {18, 3}, {19, 11}, {20, 8}, {21, 4}, {22, 1}};
    for (auto [isi, laue] : serves) {
        for (const auto& c : classes) {
            if (c.index != laue) continue;
            cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
            qp::isi(ph) = isi;
            for (int j = 1; j <= 9; ++j) qp::par(ph, 50 + j, 1) = 1.0f + 0.1f * j * (j % 2 ? 1.0f : -1.0f);
            for (const vec3_sp& h : {vec3_sp{1, 2, 3}, vec3_sp{2, -1, 1}}) {
                const float v0 = value(h);
                EXPECT_NEAR(value({3 * h(1), 3 * h(2), 3 * h(3)}), v0, 2e-5f * std::fabs(v0)) << isi;
                for (const vec3_sp& e : equivalents(c, h)) EXPECT_NEAR(value(e), v0, 2e-4f * std::fabs(v0)) << isi;
            }
        }
    }
}

// A superspace phase: a reflection of the class takes the size parameter of
// its satellite set (entries of the phase's list, ihkl the entry): a main
// reflection none, a first-order satellite Size1, a second-order one Size2,
// with the derivative in its element; a reflection of another phase (the
// directions of the apparent-size surface) none.
TEST_F(Size, ClassesOfASuperspacePhaseTakeTheSizeOfTheirSet) {
    qp::sup_spc(ph) = true;
    qp::par(ph, 52, 1) = 3.0f; // Size2
    struct entry_case {
        std::array<int, 4> h; // h, k, l, m
        int set;
        vec3_sp hv;           // h + m q, q = (0, 0, 0.3)
        int isi;
        float size;           // 0, Size1 or Size2 times Fz
        int element;          // the non-zero derivative, 0 none
    };
    const entry_case cases[] = {
        {{1, 0, 0, 0}, 0, {1, 0, 0}, 4, 0.0f, 0},        {{0, 0, 2, 0}, 0, {0, 0, 2}, 2, 0.0f, 0},
        {{1, 0, 0, 1}, 1, {1, 0, 0.3f}, 8, 2.0f, 1},     {{1, 0, 0, -2}, 2, {1, 0, -0.6f}, 8, 3.0f, 2},
        {{0, 0, 1, 1}, 1, {0, 0, 1.3f}, 2, 2.0f, 1},     {{0, 0, 1, 2}, 2, {0, 0, 1.6f}, 8, 3.0f, 2},
    };
    auto& list = qp::supref(ph, 1);
    list.ref.allocate(1, 6);
    list.nref = 6;
    for (int e = 1; e <= 6; ++e) {
        const entry_case& c = cases[e - 1];
        list.ref(e).h.allocate(1, 4, 0);
        for (int a = 1; a <= 4; ++a) list.ref(e).h(a) = c.h[static_cast<std::size_t>(a - 1)];
        list.ref(e).pos = c.set;
        qp::irefs(e, 1) = reflections_mod::encode_irefs(ph, 1, c.h[0], c.h[1], c.h[2]);
        qp::ihkl(e, 1) = e;
    }
    for (int e = 1; e <= 6; ++e) {
        const entry_case& c = cases[e - 1];
        SCOPED_TRACE("entry " + std::to_string(e));
        qp::isi(ph) = c.isi;
        deriv_vector d;
        float v = -1.0f;
        qms::sizef(1, reflections_mod::satellite_set(1, e, ph), 1, c.hv, ph, v, q(c.hv), metric, &d);
        EXPECT_FLOAT_EQ(v, fz() * c.size);
        for (int j = 1; j <= 21; ++j) EXPECT_FLOAT_EQ(d(j), j == c.element ? fz() : 0.0f) << j;
    }
    // The same satellite as a reflection of phase 2: no set, no size.
    qp::irefs(3, 1) = reflections_mod::encode_irefs(2, 1, 1, 0, 0);
    qp::isi(ph) = 8;
    float v = -1.0f;
    qms::sizef(1, reflections_mod::satellite_set(1, 3, ph), 1, cases[2].hv, ph, v, q(cases[2].hv), metric);
    EXPECT_EQ(v, 0.0f);
}

} // namespace

namespace {

struct derivative_case {
    int isi;
    int npar;
    vec3_sp h;
};

// Every size model against central differences of its parameters.
TEST_F(Size, DerivativesOfEveryModel) {
    const derivative_case cases[] = {{30, 6, {1, 2, 3}}, {1, 1, {1, 0, 2}},  {-1, 1, {1, 0, 2}}, {5, 1, {1, 1, 0}},
                                     {8, 1, {1.5f, 0, 1}}, {-2, 2, {1, 4, 0}}, {15, 9, {1, 2, 3}}, {16, 7, {1, 2, 3}},
                                     {17, 5, {1, 2, 3}}, {18, 6, {1, 2, 3}}, {19, 6, {1, 2, 3}}, {20, 5, {1, 2, 3}},
                                     {21, 8, {1, 2, 3}}, {22, 6, {1, 2, 3}}};
    axis(qp::psz, {1, 1, 1});
    condition(1, {1, 0, 0, 2, 0});
    condition(2, {0, 1, 0, 3, 1});
    for (const derivative_case& c : cases) {
        qp::isi(ph) = c.isi;
        for (int j = 1; j <= 9; ++j) qp::par(ph, 50 + j, 1) = 0.3f + 0.1f * j * (j % 2 ? 1.0f : -1.0f);
        check_derivatives([&](float& v, deriv_vector* d) { qms::sizef(1, reflections_mod::satellite_set(1, 1, ph), 1, c.h, ph, v, q(c.h), metric, d); }, 51,
                          c.npar, "size model " + std::to_string(c.isi));
    }
}

} // namespace
