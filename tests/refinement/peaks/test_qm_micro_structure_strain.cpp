// Strain broadening: the special models, the S_HKL forms against Stephens'
// table, the harmonic series, the cell-constant model, unit factors and
// derivatives.
#include <gtest/gtest.h>

#include <random>

#include "refinement/peaks/micro_structure_support.h"

namespace {

using namespace quelmark_test; // micro_structure_test, qp, qms, vec3_sp, deriv_vector

constexpr float m_2theta = 1.8203743e-4f;

class Strain : public micro_structure_test {
protected:
    float value(const vec3_sp& h, deriv_vector* d = nullptr, int pattern = 1) {
        float v = -1.0f;
        qms::strain(pattern, 1, h, ph, v, q(h), metric, d);
        return v;
    }
    void strain_pars(std::initializer_list<float> s) {
        int j = 18;
        for (float x : s) qp::par(ph, j++, 1) = x;
    }
};

TEST_F(Strain, NoModelGivesZeroAndZeroDerivatives) {
    for (int istr : {0, 1, 2, 4}) {
        qp::istr(ph) = istr;
        qp::ismo(ph) = 0;
        strain_pars({1.0f, 2.0f, 3.0f});
        deriv_vector d;
        for (int j = 1; j <= 21; ++j) d(j) = 5.0f;
        EXPECT_EQ(value({1, 2, 3}, &d), 0.0f) << istr;
        for (int j = 1; j <= 21; ++j) EXPECT_EQ(d(j), 0.0f) << istr << " " << j;
    }
}

// The families by istr and ismo: numbers outside a family give 0, the S_HKL
// family falls back to the cell-constant model, istr 2 and 3 are that model.
TEST_F(Strain, ChoiceOfTheModel) {
    strain_pars({0.01f, 0.02f, 0.03f, 0.2f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
    cell(5.0, 6.0, 7.0, 90.0, 100.0, 90.0);
    const vec3_sp h{1, 2, 3};
    qp::istr(ph) = 2;
    qp::ismo(ph) = 1;
    const float cell_model = value(h);
    EXPECT_GT(cell_model, 0.0f);
    struct choice {
        int istr, ismo;
        bool cell_constant;
    };
    const choice cases[] = {{0, 12, false}, {4, -1, false}, {4, 15, false}, {1, -1, true},
                            {1, 15, true},  {3, 7, true},   {2, -5, true},  {7, 3, true}};
    for (const choice& c : cases) {
        qp::istr(ph) = c.istr;
        qp::ismo(ph) = c.ismo;
        EXPECT_EQ(value(h), c.cell_constant ? cell_model : 0.0f) << c.istr << " " << c.ismo;
    }
}

TEST_F(Strain, UnitFactorOfEachUnit) {
    qp::istr(ph) = 1;
    qp::ismo(ph) = 3; // mmm: S_400 h^4 / Q^2
    strain_pars({2.0f});
    const vec3_sp h{2, 0, 0};
    const float form = 2.0f * 16.0f / (q(h) * q(h));
    qp::ixunit(1) = 0;
    EXPECT_FLOAT_EQ(value(h), m_2theta * form);
    qp::ixunit(1) = 1;
    qp::dtt1(1) = 5000.0f;
    EXPECT_FLOAT_EQ(value(h), 2.5e-9f * 5000.0f * 5000.0f * form);
    qp::ixunit(1) = 2;
    qp::dtt1(1) = 80.0f;
    EXPECT_FLOAT_EQ(value(h), 1.0e-8f * 80.0f * form);
    qp::ixunit(1) = 3;
    EXPECT_EQ(value(h), 0.0f);
}

// A time-of-flight calibration without a linear term (T = Zero + Dtt2 d^2 +
// Dtt_1overd / d) converts the strain by its slope dT/dd at the reflection's
// d: the strain of each reflection equals that of a calibration whose Dtt1
// is that slope (with Dtt1 alone it was 0).  Profile 13 has no 1/d term.
TEST_F(Strain, CalibrationWithoutLinearTermConvertsByItsSlope) {
    qp::istr(ph) = 1;
    qp::ismo(ph) = 3;
    strain_pars({2.0f});
    qp::ixunit(1) = 1;
    for (int npr : {9, 13})
        for (const vec3_sp& h : {vec3_sp{2, 0, 0}, vec3_sp{1, 1, 1}, vec3_sp{3, 1, 2}}) {
            qp::nprof(1) = npr;
            const float d = 1.0f / std::sqrt(q(h));
            const float slope = 2.0f * 3500.0f * d + (npr == 13 ? 0.0f : 40.0f / (d * d));
            qp::dtt1(1) = 0.0f;
            qp::dtt2(1) = 3500.0f;
            qp::dtt_1overd(1) = -40.0f;
            const float without_linear = value(h);
            qp::dtt1(1) = slope;
            qp::dtt2(1) = 0.0f;
            qp::dtt_1overd(1) = 0.0f;
            const float linear = value(h);
            EXPECT_GT(without_linear, 0.0f) << npr;
            EXPECT_NEAR(without_linear, linear, 2e-6f * linear) << npr << " d " << d;
        }
    qp::nprof(1) = 0;
}

// A cubic h00 reflection: M S1 h^4 / Q^2 = M S1 a^4, whatever h.
TEST_F(Strain, CubicFormOfH00IsIndependentOfItsOrder) {
    cell(4.0, 4.0, 4.0, 90.0, 90.0, 90.0);
    qp::istr(ph) = 1;
    for (int laue : {13, 14}) {
        qp::ismo(ph) = laue;
        strain_pars({3.0f, 7.0f});
        for (int n : {1, 2, 5}) EXPECT_FLOAT_EQ(value({float(n), 0, 0}), m_2theta * 3.0f * 256.0f) << laue << " " << n;
    }
}

// The quartic terms of every class against Stephens' Table 1 (as the cctbx
// fixture holds it, each row derived from the group): the same number of
// terms, each a combination of Stephens' forms, spanning them all.
TEST_F(Strain, QuarticTermsSpanStephensFormsOfEachLaueClass) {
    const auto classes = quelmark_test::read_laue_fixture();
    ASSERT_EQ(classes.size(), 15u);
    std::mt19937 gen(99);
    std::uniform_int_distribution<int> ix(-6, 6);
    for (const auto& c : classes) {
        std::array<float, 15> t{};
        const int n = qms::quartic_terms(c.index, {1, 2, 3}, t);
        ASSERT_EQ(n, static_cast<int>(c.quartic.size())) << c.name;
        // Values at 40 random reflections of Stephens' forms and of the terms.
        std::vector<std::vector<double>> stephens(c.quartic.size()), mine(static_cast<std::size_t>(n));
        for (int r = 0; r < 40; ++r) {
            const vec3_sp h{float(ix(gen)), float(ix(gen)), float(ix(gen))};
            const double hh = h(1), kk = h(2), ll = h(3);
            const double mono[15] = {hh * hh * hh * hh, kk * kk * kk * kk, ll * ll * ll * ll, hh * hh * kk * kk,
                                     hh * hh * ll * ll, kk * kk * ll * ll, hh * hh * kk * ll, hh * kk * kk * ll,
                                     hh * kk * ll * ll, hh * hh * hh * kk, hh * hh * hh * ll, hh * kk * kk * kk,
                                     hh * ll * ll * ll, kk * ll * ll * ll, kk * kk * kk * ll};
            for (std::size_t s = 0; s < c.quartic.size(); ++s) {
                double v = 0.0;
                for (int i = 0; i < 15; ++i) v += c.quartic[s][static_cast<std::size_t>(i)] * mono[i];
                stephens[s].push_back(v);
            }
            qms::quartic_terms(c.index, h, t);
            for (int j = 0; j < n; ++j) mine[static_cast<std::size_t>(j)].push_back(t[static_cast<std::size_t>(j)]);
        }
        const int rs = quelmark_test::rank_of(stephens);
        EXPECT_EQ(rs, n) << c.name;
        EXPECT_EQ(quelmark_test::rank_of(mine), n) << c.name << ": the terms are not independent";
        for (int j = 0; j < n; ++j) {
            std::vector<std::vector<double>> with = stephens;
            with.push_back(mine[static_cast<std::size_t>(j)]);
            EXPECT_EQ(quelmark_test::rank_of(with, 1e-6), rs)
                << c.name << ": term " << qms::quartic_term_name(c.index, j + 1) << " is not in Stephens' table";
        }
        for (int j = 1; j <= n; ++j) EXPECT_FALSE(qms::quartic_term_name(c.index, j).empty()) << c.name << " " << j;
        EXPECT_TRUE(qms::quartic_term_name(c.index, n + 1).empty()) << c.name;
    }
    std::array<float, 15> t{};
    EXPECT_EQ(qms::quartic_terms(0, {1, 2, 3}, t), 0);
    EXPECT_EQ(qms::quartic_terms(15, {1, 2, 3}, t), 0);
}

// Each form enters the strain as M S_j term_j / Q^2, in the order of its terms.
TEST_F(Strain, QuarticFormIsTheSumOfItsTerms) {
    cell(5.0, 5.0, 8.0, 90.0, 90.0, 120.0);
    qp::istr(ph) = 1;
    const vec3_sp h{2, -1, 3};
    for (int laue : {1, 2, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        qp::ismo(ph) = laue;
        std::array<float, 15> t{};
        const int n = qms::quartic_terms(laue, h, t);
        float expected = 0.0f;
        for (int j = 1; j <= n; ++j) {
            qp::par(ph, 17 + j, 1) = 0.1f * j;
            expected += 0.1f * j * t[static_cast<std::size_t>(j - 1)];
        }
        EXPECT_NEAR(value(h), m_2theta * expected / (q(h) * q(h)), 1e-5f * std::fabs(value(h))) << laue;
        check_derivatives([&](float& v, deriv_vector* d) { qms::strain(1, 1, h, ph, v, q(h), metric, d); }, 18, n,
                          "S_HKL class " + std::to_string(laue));
    }
}

struct special_case {
    int model;
    int npar;
};

// Every special model against central differences of its parameters.
TEST_F(Strain, SpecialModelDerivatives) {
    const special_case cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 3},
                                  {7, 1}, {8, 3}, {9, 4}, {10, 6}, {11, 8}};
    cell(5.2, 5.9, 7.1, 90.0, 90.0, 97.0);
    axis(qp::pst, {1, 1, 2});
    qp::istr(ph) = 0;
    const vec3_sp h{2, 1, 3};
    for (const special_case& c : cases) {
        qp::ismo(ph) = c.model;
        strain_pars({0.3f, -0.7f, 0.45f, 1.3f, -0.2f, 0.6f, 0.8f, -0.35f});
        EXPECT_NE(value(h), 0.0f) << c.model;
        check_derivatives([&](float& v, deriv_vector* d) { qms::strain(1, 1, h, ph, v, q(h), metric, d); }, 18, c.npar,
                          "special model " + std::to_string(c.model));
    }
}

TEST_F(Strain, SpecialModelEdgeCases) {
    qp::istr(ph) = 0;
    // Model 4 with both parameters 0: 0 and both derivatives 0.
    cell(5.0, 6.0, 7.0, 90.0, 90.0, 100.0);
    qp::ismo(ph) = 4;
    deriv_vector d;
    EXPECT_EQ(value({1, 2, 0}, &d), 0.0f);
    EXPECT_EQ(d(1), 0.0f);
    EXPECT_EQ(d(2), 0.0f);
    // Model 7: along the axis M S1^2, perpendicular 0.
    cell(5.0, 6.0, 7.0, 90.0, 90.0, 90.0);
    qp::ismo(ph) = 7;
    axis(qp::pst, {0, 0, 1});
    strain_pars({0.5f});
    EXPECT_FLOAT_EQ(value({0, 0, 3}), m_2theta * 0.25f);
    EXPECT_EQ(value({2, 1, 0}), 0.0f);
    // An axis of zero length gives no term.
    qp::pst(4, ph) = 0.0f;
    EXPECT_EQ(value({0, 0, 3}), 0.0f);
    // Model 9: S1 for every reflection, without the unit factor.
    qp::ismo(ph) = 9;
    strain_pars({0.04f});
    for (const vec3_sp& h : {vec3_sp{1, 0, 0}, vec3_sp{1, 2, 3}, vec3_sp{0, 0, 4}}) EXPECT_FLOAT_EQ(value(h), 0.04f);
    // Model 2: strain along a acts on h00 only.
    qp::ismo(ph) = 2;
    EXPECT_EQ(value({0, 1, 1}), 0.0f);
    EXPECT_FLOAT_EQ(value({1, 0, 0}), m_2theta * 0.04f * 0.04f * 4.0f);
}

// The cell-constant model is the propagation of the standard deviations of
// the cell constants into 1/d^2: with one sigma alone the value is
// M (sigma dQ/dp)^2 / Q^2, dQ/dp from central differences of 1/d^2 here.
TEST_F(Strain, CellConstantModelPropagatesTheSigmas) {
    qp::istr(ph) = 2;
    qp::ismo(ph) = 1;
    const double a = 5.3, b = 6.1, c = 7.4, beta = 104.5;
    cell(a, b, c, 90.0, beta, 90.0);
    qp::numspg(ph) = 2;
    auto qmono = [](double aa, double bb, double cc, double be, const vec3_sp& h) {
        const double r = 3.14159265358979323846 / 180.0, sb = std::sin(be * r), cb = std::cos(be * r);
        return (h(1) * h(1) / (aa * aa) + h(3) * h(3) / (cc * cc) - 2 * h(1) * h(3) * cb / (aa * cc)) / (sb * sb) +
               h(2) * h(2) / (bb * bb);
    };
    for (const vec3_sp& h : {vec3_sp{1, 2, 3}, vec3_sp{2, 0, -3}, vec3_sp{3, 1, 1}}) {
        const double e = 1e-5;
        const double dq[4] = {(qmono(a + e, b, c, beta, h) - qmono(a - e, b, c, beta, h)) / (2 * e),
                              (qmono(a, b + e, c, beta, h) - qmono(a, b - e, c, beta, h)) / (2 * e),
                              (qmono(a, b, c + e, beta, h) - qmono(a, b, c - e, beta, h)) / (2 * e),
                              (qmono(a, b, c, beta + e, h) - qmono(a, b, c, beta - e, h)) / (2 * e)};
        for (int i = 0; i < 4; ++i) {
            for (int j = 18; j <= 32; ++j) qp::par(ph, j, 1) = 0.0f;
            qp::par(ph, 18 + i, 1) = 0.01f;
            const double qq = q(h);
            const double expected = m_2theta * (0.01 * dq[i]) * (0.01 * dq[i]) / (qq * qq);
            EXPECT_NEAR(value(h), expected, 1e-4 * expected) << "sigma " << i + 1 << " at " << h(1) << h(2) << h(3);
        }
    }
    // Hexagonal classes: sigma(a) and sigma(c) of 4 (h^2 + hk + k^2) / (3 a^2) + l^2 / c^2.
    cell(4.2, 4.2, 6.8, 90.0, 90.0, 120.0);
    qp::numspg(ph) = 12;
    const vec3_sp h{1, 1, 2};
    for (int j = 18; j <= 32; ++j) qp::par(ph, j, 1) = 0.0f;
    qp::par(ph, 18, 1) = 0.02f;
    const double da = -8.0 * 3.0 / (3.0 * 4.2 * 4.2 * 4.2);
    EXPECT_NEAR(value(h), m_2theta * (0.02 * da) * (0.02 * da) / (q(h) * q(h)), 1e-5 * value(h));
}

TEST_F(Strain, CellConstantModelDerivatives) {
    qp::istr(ph) = 3;
    qp::ismo(ph) = 1;
    cell(5.3, 6.1, 7.4, 90.0, 104.5, 90.0);
    const vec3_sp h{2, 1, -3};
    qp::numspg(ph) = 2;
    strain_pars({0.01f, 0.02f, 0.015f, 0.3f, 20.0f, -30.0f, 10.0f, 40.0f, -15.0f, 25.0f});
    check_derivatives([&](float& v, deriv_vector* d) { qms::strain(1, 1, h, ph, v, q(h), metric, d); }, 18, 10,
                      "cell constants, monoclinic");
    qp::numspg(ph) = 9;
    cell(4.2, 4.2, 6.8, 90.0, 90.0, 120.0);
    strain_pars({0.01f, 0.02f, 35.0f});
    check_derivatives([&](float& v, deriv_vector* d) { qms::strain(1, 1, h, ph, v, q(h), metric, d); }, 18, 3,
                      "cell constants, hexagonal");
}

TEST_F(Strain, HarmonicTermsAreInvariantUnderTheLaueGroup) {
    const auto classes = quelmark_test::read_laue_fixture();
    std::mt19937 gen(7);
    std::normal_distribution<float> nd(0.0f, 1.0f);
    for (const auto& c : classes) {
        for (int r = 0; r < 20; ++r) {
            float x = nd(gen), y = nd(gen), z = nd(gen);
            const float len = std::sqrt(x * x + y * y + z * z);
            x /= len, y /= len, z /= len;
            std::array<float, 9> t0{}, t1{};
            const int n = qms::harmonic_strain_terms(c.index, x, y, z, t0);
            ASSERT_GT(n, 0) << c.name;
            EXPECT_EQ(t0[0], 1.0f);
            for (const auto& m : c.cartesian) {
                const float rx = float(m[0] * x + m[1] * y + m[2] * z), ry = float(m[3] * x + m[4] * y + m[5] * z),
                            rz = float(m[6] * x + m[7] * y + m[8] * z);
                qms::harmonic_strain_terms(c.index, rx, ry, rz, t1);
                for (int j = 0; j < n; ++j)
                    EXPECT_NEAR(t1[static_cast<std::size_t>(j)], t0[static_cast<std::size_t>(j)], 2e-5f)
                        << c.name << ": " << qms::harmonic_strain_term_name(c.index, j + 1);
            }
        }
    }
}

// K41 = (5/2)(x^4 + y^4 + z^4 - 3/5): 1 along a cube axis, -2/3 along a body diagonal.
TEST_F(Strain, CubicHarmonicK41) {
    std::array<float, 9> t{};
    qms::harmonic_strain_terms(14, 1.0f, 0.0f, 0.0f, t);
    EXPECT_FLOAT_EQ(t[1], 1.0f);
    const float s = 1.0f / std::sqrt(3.0f);
    qms::harmonic_strain_terms(14, s, s, s, t);
    EXPECT_NEAR(t[1], -2.0f / 3.0f, 1e-6f);
    const float x = 0.3f, y = 0.5f, z = std::sqrt(1.0f - 0.34f);
    qms::harmonic_strain_terms(13, x, y, z, t);
    EXPECT_NEAR(t[1], 2.5f * (x * x * x * x + y * y * y * y + z * z * z * z - 0.6f), 1e-6f);
    EXPECT_EQ(qms::harmonic_strain_term_name(13, 1), "K00");
    EXPECT_EQ(qms::harmonic_strain_term_name(13, 4), "K62");
    EXPECT_EQ(qms::harmonic_strain_term_name(10, 4), "Y43+");
    EXPECT_EQ(qms::harmonic_strain_term_name(9, 4), "Y43-");
    EXPECT_TRUE(qms::harmonic_strain_term_name(14, 5).empty());
}

TEST_F(Strain, TooManyReflectionsStopsTheRun) {
    qp::istr(ph) = 1;
    qp::ismo(ph) = 3;
    float v = 0.0f;
    EXPECT_EXIT(qms::strain(1, qp::maxreflx + 1, {1, 0, 0}, ph, v, 0.04f, metric),
                ::testing::ExitedWithCode(1), "");
}

} // namespace

namespace {

// The harmonic series of every class against central differences (M f^2 is
// quadratic in the parameters).
TEST_F(Strain, HarmonicSeriesDerivatives) {
    qp::istr(ph) = 4;
    cell(5.0, 5.0, 8.0, 90.0, 90.0, 120.0);
    const vec3_sp h{2, 1, 3};
    for (int laue : {1, 2, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        qp::ismo(ph) = laue;
        std::array<float, 9> t{};
        const int n = qms::harmonic_strain_terms(laue, 0.0f, 0.6f, 0.8f, t);
        for (int j = 1; j <= 9; ++j) qp::par(ph, 17 + j, 1) = 0.2f - 0.05f * j;
        check_derivatives([&](float& v, deriv_vector* d) { qms::strain(1, 1, h, ph, v, q(h), metric, d); }, 18, n,
                          "harmonic class " + std::to_string(laue));
    }
}

// The harmonic strain of a reflection depends on its direction alone: h and
// 2h give the same value, and so does every reflection equivalent to h in
// the cell of each class (the frame of the cell and the choice of terms
// agree with the group).
TEST_F(Strain, HarmonicStrainIsTheSameForEquivalentReflections) {
    const auto classes = read_laue_fixture();
    qp::istr(ph) = 4;
    for (const auto& c : classes) {
        cell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        qp::ismo(ph) = c.index;
        for (int j = 1; j <= 9; ++j) qp::par(ph, 17 + j, 1) = 0.3f - 0.07f * j * (j % 2 ? 1.0f : -1.0f);
        for (const vec3_sp& h : {vec3_sp{1, 2, 3}, vec3_sp{2, -1, 1}, vec3_sp{3, 0, 2}}) {
            const float v0 = value(h);
            EXPECT_GT(v0, 0.0f) << c.name;
            EXPECT_NEAR(value({2 * h(1), 2 * h(2), 2 * h(3)}), v0, 2e-5f * v0) << c.name;
            for (const vec3_sp& e : equivalents(c, h))
                EXPECT_NEAR(value(e), v0, 2e-4f * v0) << c.name << ": " << e(1) << " " << e(2) << " " << e(3);
        }
    }
}

// K41 along the cube axes and the body diagonal of a cubic cell.
TEST_F(Strain, CubicHarmonicSeriesAlongTheAxes) {
    cell(4.0, 4.0, 4.0, 90.0, 90.0, 90.0);
    qp::istr(ph) = 4;
    qp::ismo(ph) = 14;
    strain_pars({1.0f, 0.5f});
    EXPECT_NEAR(value({1, 0, 0}), m_2theta * 2.25f, 1e-6f * m_2theta);
    EXPECT_NEAR(value({0, 0, 3}), m_2theta * 2.25f, 1e-6f * m_2theta);
    EXPECT_NEAR(value({1, 1, 1}), m_2theta * 4.0f / 9.0f, 1e-5f * m_2theta);
}

} // namespace
