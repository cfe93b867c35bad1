// hkl-dependent peak shifts: the uniaxial and per-reflection models, the
// conditions, the general forms by Laue class, the unit factors of each unit
// and the derivatives.
#include <gtest/gtest.h>

#include "refinement/peaks/micro_structure_support.h"

namespace {

using namespace quelmark_test; // micro_structure_test, qp, qms, vec3_sp, deriv_vector

class Shift : public micro_structure_test {
protected:
    // The shift of h with t = tan(theta), d or 1/d as the pattern's unit asks.
    float value(const vec3_sp& h, float t, deriv_vector* d = nullptr, int reflection = 1) {
        float v = -1.0f;
        qms::shifhkl(1, reflection, 1, h, ph, t, v, q(h), metric, d);
        return v;
    }
    float tan_theta(const vec3_sp& h) const {
        const float s2 = q(h) * qp::lamda(1, 1) * qp::lamda(1, 1) / 4.0f;
        return std::sqrt(s2 / (1.0f - s2));
    }
    void condition(int j, std::array<int, 5> n) {
        for (int i = 1; i <= 5; ++i) qp::shft(i, j, ph) = n[static_cast<std::size_t>(i - 1)];
    }
};

TEST_F(Shift, UniaxialShiftIsTheParameterAlongTheAxis) {
    axis(qp::psh, {0, 0, 1});
    qp::par(ph, 38, 1) = 0.07f;
    for (int unit : {0, 1, 2}) {
        qp::ixunit(1) = unit;
        qp::dtt1(1) = 5000.0f;
        qp::ishif(ph) = 1;
        EXPECT_FLOAT_EQ(value({0, 0, 2}, 0.3f), 0.07f) << unit;
        EXPECT_NEAR(value({1, 0, 0}, 0.3f), 0.0f, 1e-8f) << unit;
        qp::ishif(ph) = -1;
        EXPECT_NEAR(value({0, 0, 2}, 0.3f), 0.0f, 1e-8f) << unit;
        EXPECT_FLOAT_EQ(value({1, 0, 0}, 0.3f), 0.07f) << unit;
    }
    qp::psh(4, ph) = 0.0f;
    EXPECT_EQ(value({1, 0, 0}, 0.3f), 0.0f);
}

// Model 2 is Shift1 times the reflection's coefficient times tan(theta) of
// the wavelength, whatever the unit of the pattern.
TEST_F(Shift, CoefficientPerReflectionIgnoresTheUnit) {
    qp::ishif(ph) = 2;
    qp::par(ph, 38, 1) = 0.5f;
    qp::phasen(3, 1) = 1.5f;
    const vec3_sp h{1, 1, 1};
    for (int unit : {0, 1}) {
        qp::ixunit(1) = unit;
        deriv_vector d;
        EXPECT_FLOAT_EQ(value(h, 99.0f, &d, 3), 0.5f * 1.5f * tan_theta(h)) << unit;
        EXPECT_FLOAT_EQ(d(1), 1.5f * tan_theta(h));
    }
}

// |ishif| - nshft conditions are tested, in order.
TEST_F(Shift, ConditionsOnTheIndices) {
    qp::ishif(ph) = -2;
    qp::nshft(ph) = 1; // one condition
    qp::par(ph, 64, 1) = 3.0f;
    const float t = 0.25f;
    condition(1, {1, 0, 0, 2, 0}); // h even, h = 0 excluded
    EXPECT_FLOAT_EQ(value({2, 1, 0}, t), 0.01f * 2.0f * t / q({2, 1, 0}) * 3.0f);
    EXPECT_EQ(value({1, 1, 0}, t), 0.0f);
    EXPECT_EQ(value({0, 1, 1}, t), 0.0f);
    // With (1, 0, 0, 2, 2) h = 0 is shifted.
    condition(1, {1, 0, 0, 2, 2});
    EXPECT_FLOAT_EQ(value({0, 1, 1}, t), 0.01f * 2.0f * t / q({0, 1, 1}) * 3.0f);
    // Two conditions: after an h = 0 that ends the search the second is not tried.
    qp::nshft(ph) = 0;
    qp::par(ph, 65, 1) = 4.0f;
    condition(1, {1, 0, 0, 2, 0});
    condition(2, {0, 1, 0, 1, 0}); // every k
    EXPECT_EQ(value({0, 1, 1}, t), 0.0f);
    deriv_vector d;
    EXPECT_FLOAT_EQ(value({1, 1, 1}, t, &d), 0.01f * 2.0f * t / q({1, 1, 1}) * 4.0f);
    EXPECT_EQ(d(1), 0.0f);
    EXPECT_FLOAT_EQ(d(2), 0.01f * 2.0f * t / q({1, 1, 1}));
    // n4 = 0: the linear form must equal n5.
    qp::nshft(ph) = 1;
    condition(1, {1, 1, 0, 0, 3});
    EXPECT_NE(value({1, 2, 0}, t), 0.0f);
    EXPECT_EQ(value({1, 3, 0}, t), 0.0f);
}

// The general form on each unit: 0.02 tan(theta) d^2 for 2theta, -0.01 d^3
// Dtt1 for time of flight (t = d), 0.005 Dtt1 d for energy (t = 1/d).
TEST_F(Shift, GeneralFormOnEachUnit) {
    qp::ishif(ph) = 101;
    qp::par(ph, 64, 1) = 0.8f; // D2_200
    const vec3_sp h{2, 1, 1};
    const float d2 = 1.0f / q(h), d = std::sqrt(d2);
    qp::ixunit(1) = 0;
    const float t = tan_theta(h);
    EXPECT_FLOAT_EQ(value(h, t), 0.02f * 4.0f * d2 * t * 0.8f);
    qp::ixunit(1) = 1;
    qp::dtt1(1) = 7000.0f;
    EXPECT_FLOAT_EQ(value(h, d), -0.01f * d2 * d * 7000.0f * 4.0f * 0.8f);
    EXPECT_LT(value(h, d), 0.0f);
    qp::ixunit(1) = 2;
    qp::glb(2, 1) = 2.0f; // the refined part; Dtt1 holds the instrument's 60 too
    qp::dtt1(1) = 62.0f;
    EXPECT_FLOAT_EQ(value(h, 1.0f / d), 0.005f * 62.0f * d * 4.0f * 0.8f);
    qp::ixunit(1) = 3;
    EXPECT_EQ(value(h, d), 0.0f);
}

// Without a linear term the time-of-flight shift is -0.01 d^3 dT/dd times
// the form, dT/dd = 2 Dtt2 d - Dtt_1overd / d^2 at the reflection's d (with
// Dtt1 alone it was 0).
TEST_F(Shift, CalibrationWithoutLinearTermConvertsByItsSlope) {
    qp::ishif(ph) = 101;
    qp::par(ph, 64, 1) = 0.8f; // D2_200
    qp::ixunit(1) = 1;
    for (const vec3_sp& h : {vec3_sp{2, 1, 1}, vec3_sp{4, 0, 0}}) {
        const float d = 1.0f / std::sqrt(q(h));
        qp::dtt1(1) = 0.0f;
        qp::dtt2(1) = 3500.0f;
        qp::dtt_1overd(1) = -40.0f;
        const float without_linear = value(h, d);
        qp::dtt1(1) = 2.0f * 3500.0f * d + 40.0f / (d * d);
        qp::dtt2(1) = 0.0f;
        qp::dtt_1overd(1) = 0.0f;
        const float linear = value(h, d);
        EXPECT_LT(without_linear, 0.0f);
        EXPECT_NEAR(without_linear, linear, 2e-6f * std::fabs(linear)) << "d " << d;
    }
}

// The energy shift follows the position Dtt1/d = Dtt1 sqrt(1/d^2): it is
// 1.0e-2 times the change of the position per unit change of 1/d^2 (Dtt1 d / 2)
// times the form, so it grows with d (the convention t = 1/d; with t = d it
// would fall as 1/d).  The position takes the whole Dtt1 of the pattern, the
// refined term plus that of the instrument file.
TEST_F(Shift, EnergyShiftFollowsThePosition) {
    qp::ishif(ph) = 103;
    qp::ixunit(1) = 2;
    qp::glb(2, 1) = 2.0f;
    qp::dtt1_i(1) = 60.0f;
    qp::dtt1(1) = qp::glb(2, 1) + qp::dtt1_i(1);
    qp::par(ph, 64, 1) = 1.0f; // D2_200
    for (const vec3_sp& h : {vec3_sp{1, 0, 0}, vec3_sp{2, 0, 0}, vec3_sp{5, 0, 0}}) {
        const double qq = q(h), form = double(h(1)) * h(1), e = 1e-6;
        const double de_dq = (62.0 * std::sqrt(qq + e) - 62.0 * std::sqrt(qq - e)) / (2 * e);
        const float d = 1.0f / std::sqrt(q(h));
        EXPECT_NEAR(value(h, 1.0f / d), 0.01 * de_dq * form, 1e-5 * 0.01 * de_dq * form) << h(1);
    }
}

TEST_F(Shift, ModelNumbersWithoutAForm) {
    qp::par(ph, 64, 1) = 1.0f;
    qp::par(ph, 70, 1) = 1.0f;
    condition(1, {1, 0, 0, 1, 0});
    for (int model : {115, -11, 3, 50, 100, -101}) {
        qp::ishif(ph) = model;
        EXPECT_EQ(value({1, 1, 1}, 0.3f), 0.0f) << model;
    }
    qp::ishif(ph) = -102; // 2/m with the two-fold axis along c: hk, not hl
    qp::par(ph, 64, 1) = 0.0f;
    qp::par(ph, 70, 1) = 0.0f;
    qp::par(ph, 67, 1) = 1.0f;
    EXPECT_NE(value({1, 1, 0}, 0.3f), 0.0f);
    EXPECT_EQ(value({1, 0, 1}, 0.3f), 0.0f);
    qp::ishif(ph) = 102; // the two-fold axis along b: hl
    EXPECT_NE(value({1, 0, 1}, 0.3f), 0.0f);
    EXPECT_EQ(value({1, 1, 0}, 0.3f), 0.0f);
}

// The quadratic terms of every class span the quadratic forms its group
// leaves invariant (the metric of the class), as the fixture derives them.
TEST_F(Shift, QuadraticTermsSpanTheInvariantForms) {
    const auto classes = quelmark_test::read_laue_fixture();
    for (const auto& c : classes) {
        std::array<float, 6> t{};
        const int n = qms::quadratic_terms(c.index, {1, 2, 3}, t);
        ASSERT_EQ(n, static_cast<int>(c.quadratic.size())) << c.name;
        std::vector<std::vector<double>> inv(c.quadratic.size()), mine(static_cast<std::size_t>(n));
        for (int r = 0; r < 12; ++r) {
            const vec3_sp h{float(r % 5 - 2), float((3 * r) % 7 - 3), float((5 * r) % 4 - 1)};
            const double mono[6] = {double(h(1)) * h(1), double(h(2)) * h(2), double(h(3)) * h(3),
                                    double(h(2)) * h(3), double(h(1)) * h(3), double(h(1)) * h(2)};
            for (std::size_t s = 0; s < c.quadratic.size(); ++s) {
                double v = 0.0;
                for (int i = 0; i < 6; ++i) v += c.quadratic[s][static_cast<std::size_t>(i)] * mono[i];
                inv[s].push_back(v);
            }
            qms::quadratic_terms(c.index, h, t);
            for (int j = 0; j < n; ++j) mine[static_cast<std::size_t>(j)].push_back(t[static_cast<std::size_t>(j)]);
        }
        EXPECT_EQ(quelmark_test::rank_of(mine), n) << c.name;
        for (int j = 0; j < n; ++j) {
            auto with = inv;
            with.push_back(mine[static_cast<std::size_t>(j)]);
            EXPECT_EQ(quelmark_test::rank_of(with, 1e-7), static_cast<int>(inv.size()))
                << c.name << ": term D2_" << qms::quadratic_term_name(c.index, j + 1) << " is not invariant";
        }
    }
}

struct model_case {
    int model, slot, npar;
};

// The uniaxial, per-reflection and condition models against central differences.
TEST_F(Shift, DerivativesOfTheOtherModels) {
    const model_case cases[] = {{1, 38, 1}, {-1, 38, 1}, {2, 38, 1}, {-3, 64, 3}};
    axis(qp::psh, {1, 0, 1});
    qp::phasen(1, 1) = 0.7f;
    condition(1, {0, 0, 1, 2, 0}); // l even: fails for (2 1 3)
    condition(2, {1, 0, 0, 2, 0}); // h even: holds
    condition(3, {0, 1, 0, 1, 0});
    qp::par(ph, 38, 1) = 0.3f;
    for (int j = 64; j <= 66; ++j) qp::par(ph, j, 1) = 0.1f * (j - 62);
    const vec3_sp h{2, 1, 3};
    for (const model_case& c : cases) {
        qp::ishif(ph) = c.model;
        check_derivatives([&](float& v, deriv_vector* d) { qms::shifhkl(1, 1, 1, h, ph, 0.4f, v, q(h), metric, d); },
                          c.slot, c.npar, "shift model " + std::to_string(c.model));
    }
}

struct general_case {
    int model, nquad, nquart;
};

// Every general form against central differences of its coefficients, with
// the packing of the derivatives: the quadratic ones first (slots 64 on),
// then the quartic ones (slots 70 on).
TEST_F(Shift, GeneralFormDerivativesArePacked) {
    const general_case cases[] = {{101, 6, 15}, {102, 4, 9}, {-102, 4, 9}, {103, 3, 6},  {104, 2, 5},
                                  {105, 2, 4},  {106, 2, 5}, {107, 2, 4},  {108, 2, 5},  {109, 2, 4},
                                  {110, 2, 4},  {111, 2, 3}, {112, 2, 3},  {113, 1, 2},  {114, 1, 2}};
    cell(5.0, 5.0, 7.0, 90.0, 90.0, 120.0);
    const vec3_sp h{2, 1, 3};
    const float t = 0.4f;
    for (const general_case& c : cases) {
        qp::ishif(ph) = c.model;
        for (int j = 64; j <= 84; ++j) qp::par(ph, j, 1) = 0.01f * (j - 60);
        float v0;
        deriv_vector d;
        qms::shifhkl(1, 1, 1, h, ph, t, v0, q(h), metric, &d);
        // Central differences slot by slot, compared with the packed element.
        auto shift = [&] {
            float v;
            qms::shifhkl(1, 1, 1, h, ph, t, v, q(h), metric);
            return double(v);
        };
        auto check_slot = [&](int slot, int element) {
            float& p = qp::par(ph, slot, 1);
            const float saved = p;
            p = saved + 0.01f;
            const double vp = shift();
            p = saved - 0.01f;
            const double vm = shift();
            p = saved;
            EXPECT_NEAR(d(element), (vp - vm) / 0.02, 1e-3 * std::fabs(v0) + 1e-9) << c.model << " slot " << slot;
        };
        for (int j = 1; j <= c.nquad; ++j) check_slot(63 + j, j);
        for (int j = 1; j <= c.nquart; ++j) check_slot(69 + j, c.nquad + j);
        for (int j = c.nquad + c.nquart + 1; j <= 21; ++j) EXPECT_EQ(d(j), 0.0f) << c.model << " " << j;
        // Slots past the class's terms change nothing.
        const double before = shift();
        qp::par(ph, 63 + c.nquad + 1, 1) += (c.nquad < 6 ? 1.0f : 0.0f);
        if (c.nquad < 6) {
            EXPECT_EQ(shift(), before) << c.model;
        }
    }
}

} // namespace
