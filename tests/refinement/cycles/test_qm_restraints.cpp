// qm_restraints: the global linear restraints: which apply at the sample
// temperature and their set-up listing, their terms in the normal
// equations, their cycle report.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "cycles/QM_Restraints.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace ktr = krsl_text_records;
using quelmark_test::dump;
using quelmark_test::has_line;

class LinearRestraints : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 10);
        reset();
    }
    // Parameter values 0.5 p, empty equations, no restraint.
    static void reset() {
        qp::maxs = 8;
        for (int p = 0; p <= 10; ++p) qp::valx(p) = 0.5f * static_cast<float>(p);
        for (int p = 1; p <= 10; ++p) {
            qp::vx(p) = 0.0f;
            qp::dvx(p) = 0.0f;
            for (int q = 1; q <= 10; ++q) qp::rjac(p, q) = 0.0f;
        }
        qp::nlinc = 0;
        for (int i = 1; i <= qp::N_LINC; ++i) qp::noapply_lin(i) = 0;
    }
    // Restraint i: sum of coef * Par(par) = value +/- sigma under the condition.
    static void restraint(int i, std::vector<std::pair<float, int>> terms, float value, float sigma,
                          const char* cond = "none", const char* name = "R") {
        qp::nlinc = std::max(qp::nlinc, i);
        qp::num_coef(i) = static_cast<int>(terms.size());
        for (int k = 1; k <= qp::N_LIN_COEF; ++k) {
            qp::lin_coef(k, i) = k <= qp::num_coef(i) ? terms[k - 1].first : 0.0f;
            qp::lin_para(k, i) = k <= qp::num_coef(i) ? terms[k - 1].second : 0;
        }
        qp::val_lin(i) = value;
        qp::sval_lin(i) = sigma;
        qp::cond_linc(i) = cond;
        qp::name_linc(i) = name;
    }
    std::vector<std::string> listing_lines() {
        ktr::close_unit(7);
        return file_lines("run.out");
    }
};

TEST_F(LinearRestraints, TermsInTheNormalEquations) {
    // P(3) - P(5) = 0 with sigma 0.01 and chi2 2: weight 20000.
    restraint(1, {{1.0f, 3}, {-1.0f, 5}}, 0.0f, 0.01f);
    float chi = 2.0f;
    qm_restraints::l_restrain(chi);
    EXPECT_FLOAT_EQ(qp::rjac(3, 3), 20000.0f);
    EXPECT_FLOAT_EQ(qp::rjac(5, 5), 20000.0f);
    EXPECT_FLOAT_EQ(qp::rjac(3, 5), -20000.0f);
    EXPECT_FLOAT_EQ(qp::rjac(5, 3), 0.0f);  // upper triangle only
    EXPECT_NEAR(qp::vx(3), 20000.0f * (qp::valx(5) - qp::valx(3)), 1e-2f);
    EXPECT_NEAR(qp::vx(5), -20000.0f * (qp::valx(5) - qp::valx(3)), 1e-2f);
    EXPECT_FLOAT_EQ(qp::val_linc(1), qp::valx(3) - qp::valx(5));
    EXPECT_NEAR(qp::sum_lin_res, 20000.0f * 1.0f * 1.0f, 1e-2f);  // residual 1.0

    // A target tied to parameter 5, a term beyond maxs, two terms on one
    // parameter, a switched-off restraint.
    reset();
    restraint(1, {{2.0f, 2}}, 1000005.0f, 0.1f);    // 2 P(2) = P(5)
    restraint(2, {{1.0f, 4}, {1.0f, 9}}, 3.0f, 1.0f);  // P(9) beyond maxs
    restraint(3, {{1.0f, 6}, {1.0f, 6}}, 1.0f, 1.0f);  // 2 P(6) = 1
    restraint(4, {{1.0f, 7}}, 0.0f, 1.0f);
    qp::noapply_lin(4) = 1;
    qp::val_linc(4) = -7.0f;
    chi = 1.0f;
    qm_restraints::l_restrain(chi);
    EXPECT_FLOAT_EQ(qp::val_linc(1), 2.0f);
    EXPECT_FLOAT_EQ(qp::rjac(2, 2), 400.0f);
    EXPECT_FLOAT_EQ(qp::rjac(5, 5), 0.0f);  // no derivative for the target
    EXPECT_NEAR(qp::vx(2), 100.0f * (2.5f - 2.0f) * 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(qp::val_linc(2), 2.0f + 4.5f);
    EXPECT_FLOAT_EQ(qp::rjac(4, 4), 1.0f);
    EXPECT_FLOAT_EQ(qp::vx(4), 3.0f - 6.5f);
    EXPECT_FLOAT_EQ(qp::rjac(6, 6), 4.0f);
    EXPECT_FLOAT_EQ(qp::vx(6), 2.0f * (1.0f - 6.0f));
    EXPECT_FLOAT_EQ(qp::rjac(7, 7), 0.0f);
    EXPECT_FLOAT_EQ(qp::val_linc(4), -7.0f);
    EXPECT_NEAR(qp::sum_lin_res, 100.0f * 0.25f + 3.5f * 3.5f + 25.0f, 1e-3f);

    // Nothing applied: the sum is 0.
    qp::noapply_lin(1) = qp::noapply_lin(2) = qp::noapply_lin(3) = 1;
    qm_restraints::l_restrain(chi);
    EXPECT_EQ(qp::sum_lin_res, 0.0f);
}

TEST_F(LinearRestraints, ConditionsOnTheTemperatureAndTheSetUpListing) {
    const struct {
        float t;
        const char* cond;
        bool applied;
    } cases[] = {{250, "T>300", false}, {250, "T<300", true},  {250, "T>200", true}, {250, "T<200", false},
                 {300, "T>300", false}, {300, "T<300", false}, {250, "T>abc", true}, {250, "t>300", true},
                 {250, "none", true},   {250, "T>0.0005", true}};
    for (const auto& c : cases) {
        qp::tsamp(1) = c.t;
        restraint(1, {{1.0f, 1}}, 0.0f, 1.0f, c.cond);
        ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
        qm_restraints::linear_restraints_setup();
        EXPECT_EQ(static_cast<bool>(qp::noapply_lin(1)), !c.applied) << c.t << " " << c.cond;
        const std::vector<std::string> l = listing_lines();
        EXPECT_TRUE(has_line(l, std::string("         Applied if:  ") + c.cond +
                                    (c.applied ? "  => Applied!" : "  => NOT applied!")))
            << dump(l);
    }
    qp::tsamp(1) = 250;
    restraint(1, {{1.0f, 12}, {-1.0f, 15}}, 0.0f, 0.01f, "none", "OccSum");
    restraint(2, {{0.5f, 3}}, 1000007.0f, 0.02f, "T<150", "Tied");
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    qm_restraints::linear_restraints_setup();
    const std::vector<std::string> l = listing_lines();
    const std::vector<std::string> expected = {
        "",
        " ==>  GLOBAL LINEAR RESTRAINTS",
        "",
        " =>  A set of  2 linear restraints have been provided:",
        "    Restraint named: \"OccSum\" with   2 coefficients",
        "         Applied if:  none  => Applied!",
        "  1.0000 * Par( 12) + -1.0000 * Par( 15) ->   0.00000+/-   0.01000",
        "    Restraint named: \"Tied\" with   1 coefficients",
        "         Applied if:  T<150  => NOT applied!",
        "  0.5000 * Par(  3) -> Par(   7 =   3.50000+/-   0.02000",
    };
    EXPECT_EQ(l, expected) << dump(l);
}

TEST_F(LinearRestraints, CycleReport) {
    restraint(1, {{1.0f, 3}, {-1.0f, 7}}, 0.0f, 0.5f, "none", "Diff");
    restraint(2, {{2.0f, 2}}, 1000004.0f, 0.25f, "none", "Tied");
    restraint(3, {{1.0f, 5}}, 1.0f, 1.0f, "none", "Off");
    qp::noapply_lin(3) = 1;
    qp::dvx(3) = 0.25f;  // valx is the value after this cycle's shift
    float chi = 2.0f;
    qm_restraints::l_restrain(chi);
    qp::t_chi2 = 2.0f;
    qp::t_s2 = 400.0f;
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
    qm_output_cycles::cycle_state_type st;
    st.print = true;
    st.final_call = true;
    qm_restraints::linear_restraint_report(st);
    ktr::close_unit(8);
    const std::vector<std::string> l = listing_lines();
    // sum_lin_res = 2/0.25 (1.5 - 3.5)^2 + 2/0.0625 (2.0 - 2.0)^2 = 32.
    ASSERT_FLOAT_EQ(qp::sum_lin_res, 32.0f);
    const std::vector<std::string> block = {
        "",
        " => Sum Restraints(linear):",
        "         Sum{W(Vobs-Vcal)**2}/  2 =   0.800E+01     LR/S2 =     0.08000",
        "    LR= Chi2*Sum{W(Vobs-Vcal)**2} =   0.320E+02",
        "    S2=      Sum{w(yobs-ycal)**2} =   0.400E+03",
    };
    std::vector<std::string> expected = {
        "",
        "",
        " ==> GENERAL LINEAR RESTRAINTS:   Val-obs  Val-calc   diff/sigm",
        "",
        "    Indentifier: \"Diff\"       0.00000  -2.00000     4.00000",
        "    - Equation# 1 ->    1.00000*   1.25000+  -1.00000*   3.50000 =   -2.00000        Obs:   0.00000",
        "    Indentifier: \"Tied\"       2.00000   2.00000     0.00000",
        "    - Equation# 2 ->    2.00000*   1.00000 =    2.00000        Obs:   2.00000",
    };
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(l, expected) << dump(l);
    // The summary file gets the summary block alone, with the same count.
    EXPECT_EQ(file_lines("run.sum"), block) << dump(file_lines("run.sum"));
}

// A restraint of ten terms, the most a restraint holds: its equation line
// (275 characters) is written whole, every term, the value and Obs, in the
// cycle report and at set-up.
TEST_F(LinearRestraints, TenTermEquationLineIsWrittenWhole) {
    std::vector<std::pair<float, int>> terms;
    for (int k = 1; k <= 10; ++k) terms.push_back({0.1f * static_cast<float>(k), k});
    restraint(1, terms, 2.0f, 0.5f, "none", "Ten");
    for (int k = 1; k <= 10; ++k) {
        qp::valx(k) = 1.0f;
        qp::dvx(k) = 0.0f;
    }
    float chi = 1.0f;
    qm_restraints::l_restrain(chi);
    qp::t_chi2 = 1.0f;
    qp::t_s2 = 1.0f;
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    qm_restraints::linear_restraints_setup();
    qm_output_cycles::cycle_state_type st;
    st.print = true;
    qm_restraints::linear_restraint_report(st);
    const std::vector<std::string> l = listing_lines();
    std::string setup, equation;
    for (const std::string& x : l) {
        if (x.rfind("  0.1000 * Par(  1) +", 0) == 0) setup = x;
        if (x.rfind("    - Equation# 1 ->", 0) == 0) equation = x;
    }
    EXPECT_EQ(setup.size(), 234u) << setup; // ten terms of 21, the arrow, the target and its sigma
    EXPECT_NE(setup.find("  1.0000 * Par( 10) ->   2.00000+/-   0.50000"), std::string::npos) << setup;
    EXPECT_EQ(equation.size(), 275u) << equation;
    EXPECT_NE(equation.find("   1.00000*   1.00000 =    5.50000        Obs:   2.00000"), std::string::npos) << equation;
}

} // namespace

namespace {

namespace qp2 = quelmark_params;

// One phase of three atoms whose nine coordinates are refined parameters
// 1 .. 9 (multiplier 1), in the monoclinic cell of the cctbx fixture.
class SoftRestraints : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 12);
        qp2::maxs = 9;
        qp2::nphase = 1;
        qp2::natom(1) = 3;
        qp2::jbt(1) = 0;
        qp2::ndic(1) = qp2::nangc(1) = qp2::nmagc(1) = 0;
        const float cell[6] = {5.1f, 6.2f, 7.3f, 90.0f, 101.5f, 90.0f};
        for (int k = 1; k <= 6; ++k) qp2::savec(1, k, 1) = cell[k - 1];
        for (int i = 1; i <= 3; ++i)
            for (int k = 1; k <= 8; ++k) {
                qp2::lp(i, k) = k <= 3 ? 3 * (i - 1) + k : 0;
                qp2::a(i, k) = k <= 3 ? 1.0f : 0.0f;
                qp2::xl(i, k) = 0.0f;
            }
        clear_equations();
    }
    static void clear_equations() {
        for (int p = 1; p <= 12; ++p) {
            qp2::vx(p) = 0.0f;
            for (int q = 1; q <= 12; ++q) qp2::rjac(p, q) = 0.0f;
        }
    }
    static void place(int atom, const std::vector<double>& x) {
        for (int k = 1; k <= 3; ++k) qp2::xl(atom, k) = static_cast<float>(x[k - 1]);
    }
    // The rows of the fixture of one kind.
    static std::vector<std::vector<double>> rows(const std::string& kind) {
        std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/restraints/bond_angle_cctbx.txt");
        std::vector<std::vector<double>> v;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string k;
            f >> k;
            if (k != kind) continue;
            std::vector<double> r;
            double x;
            while (f >> x) r.push_back(x);
            v.push_back(r);
        }
        return v;
    }
};

TEST_F(SoftRestraints, DistancesAndAnglesAgainstCctbx) {
    const auto bonds = rows("bond");
    ASSERT_EQ(bonds.size(), 3u);
    for (std::size_t b = 0; b < bonds.size(); ++b) {
        SCOPED_TRACE(b);
        const std::vector<double>& r = bonds[b];
        clear_equations();
        place(1, {r[0], r[1], r[2]});
        // The second atom through the inversion (-1: the identity rotation
        // times -1) and a translation for the odd rows.
        const bool inverted = b % 2 == 1;
        if (inverted) place(2, {1.0 - r[3], -r[4], -r[5]});
        else place(2, {r[3], r[4], r[5]});
        qp2::ndic(1) = 1;
        qp2::p_dis(1, 1, 1) = 1;
        qp2::p_dis(2, 1, 1) = 2;
        qp2::isymc(1, 1) = inverted ? -1 : 1;
        qp2::transl(1, 1, 1) = inverted ? 1.0f : 0.0f;
        qp2::transl(2, 1, 1) = qp2::transl(3, 1, 1) = 0.0f;
        qp2::dio(1, 1) = static_cast<float>(r[6] + 1.0);
        qp2::sdio(1, 1) = 0.5f;
        float chi = 0.25f;  // weight 1
        qm_restraints::slack(chi);
        EXPECT_NEAR(qp2::dioc(1, 1), r[6], 2e-5);
        const double res = qp2::dio(1, 1) - qp2::dioc(1, 1);
        EXPECT_EQ(qp2::napcd(1), 1);
        EXPECT_NEAR(qp2::sumacd(1), res * res, 1e-4);
        double g[6];
        for (int p = 1; p <= 6; ++p) {
            g[p - 1] = qp2::vx(p) / res;
            const double expected = p <= 3 ? r[6 + p] : (inverted ? -1.0 : 1.0) * r[6 + p];
            EXPECT_NEAR(g[p - 1], expected, 2e-4 * std::fabs(r[7]) + 1e-4) << "parameter " << p;
        }
        // The full outer product: atom 1 with atom 2 too.
        for (int p = 1; p <= 6; ++p)
            for (int q = p; q <= 6; ++q)
                EXPECT_NEAR(qp2::rjac(p, q), g[p - 1] * g[q - 1], 1e-3 * (1 + std::fabs(g[p - 1] * g[q - 1])))
                    << p << "," << q;
        EXPECT_EQ(qp2::rjac(4, 1), 0.0f);  // lower triangle untouched
    }
    qp2::ndic(1) = 0;
    const auto angles = rows("angle");
    ASSERT_EQ(angles.size(), 3u);
    for (std::size_t k = 0; k < angles.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<double>& r = angles[k];
        clear_equations();
        place(1, {r[0], r[1], r[2]});
        place(2, {r[3], r[4], r[5]});
        place(3, {r[6], r[7], r[8]});
        qp2::nangc(1) = 1;
        for (int m = 1; m <= 3; ++m) qp2::p_ang(m, 1, 1) = m;
        qp2::isymca(1, 1, 1) = qp2::isymca(2, 1, 1) = 1;
        for (int m = 1; m <= 6; ++m) qp2::transla(m, 1, 1) = 0.0f;
        qp2::angl(1, 1) = static_cast<float>(r[9] + 1.0);
        qp2::scang(1, 1) = 1.0f;
        float chi = 1.0f;
        qm_restraints::slack(chi);
        EXPECT_NEAR(qp2::cangl(1, 1), r[9], 2e-3);
        const double res = qp2::angl(1, 1) - qp2::cangl(1, 1);
        // Degrees per unit of fractional coordinate, for the residual in degrees.
        for (int p = 1; p <= 9; ++p)
            EXPECT_NEAR(qp2::vx(p) / res, r[9 + p], 2e-3 * std::fabs(r[9 + p]) + 0.05) << "parameter " << p;
        EXPECT_NEAR(qp2::rjac(1, 9), (qp2::vx(1) / res) * (qp2::vx(9) / res), 0.01 * std::fabs(qp2::rjac(1, 9)) + 1);
    }
}

// The one-restraint interfaces: the distance with the half-derivatives of
// d^2, the angle with its derivatives in radians, against the cctbx rows of
// the fixture (derivatives of d and of the angle in degrees), the second
// atom of the odd bond rows through the inversion and a translation; then
// a distance worked by hand in an orthogonal cell, and what a degenerate
// angle and a restraint outside the tables give.
TEST_F(SoftRestraints, OneDistanceAndOneAngleThroughTheirInterfaces) {
    using v3 = krsl_math_3d::vec3_sp;
    auto vec = [](double a, double b, double c) {
        v3 v;
        v(1) = static_cast<float>(a);
        v(2) = static_cast<float>(b);
        v(3) = static_cast<float>(c);
        return v;
    };
    const auto bonds = rows("bond");
    ASSERT_EQ(bonds.size(), 3u);
    for (std::size_t b = 0; b < bonds.size(); ++b) {
        SCOPED_TRACE(b);
        const std::vector<double>& r = bonds[b];
        const bool inverted = b % 2 == 1;
        qp2::isymc(2, 1) = inverted ? -1 : 1;
        qp2::transl(1, 2, 1) = inverted ? 1.0f : 0.0f;
        qp2::transl(2, 2, 1) = qp2::transl(3, 2, 1) = 0.0f;
        const v3 x2 = inverted ? vec(1.0 - r[3], -r[4], -r[5]) : vec(r[3], r[4], r[5]);
        float d = 0.0f;
        v3 h1, h2;
        qm_restraints::distan2(vec(r[0], r[1], r[2]), x2, d, h1, h2, 1, 2);
        EXPECT_NEAR(d, r[6], 2e-5);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(h1(k) / d, r[6 + k], 2e-4 * std::fabs(r[7]) + 1e-4) << k;
            EXPECT_NEAR(h2(k) / d, (inverted ? -1.0 : 1.0) * r[9 + k], 2e-4 * std::fabs(r[7]) + 1e-4) << k;
        }
    }
    const auto angles = rows("angle");
    ASSERT_EQ(angles.size(), 3u);
    qp2::isymca(1, 3, 1) = qp2::isymca(2, 3, 1) = 1;
    for (int m = 1; m <= 6; ++m) qp2::transla(m, 3, 1) = 0.0f;
    for (std::size_t k = 0; k < angles.size(); ++k) {
        SCOPED_TRACE(k);
        const std::vector<double>& r = angles[k];
        float theta = 0.0f;
        v3 g[3];
        qm_restraints::angle2(vec(r[0], r[1], r[2]), vec(r[3], r[4], r[5]), vec(r[6], r[7], r[8]), theta, g[0], g[1],
                              g[2], 1, 3);
        EXPECT_NEAR(theta, r[9], 2e-3);
        for (int a = 0; a < 3; ++a)
            for (int c = 1; c <= 3; ++c) {
                const double want = r[9 + 3 * a + c] * M_PI / 180.0;
                EXPECT_NEAR(g[a](c), want, 2e-3 * std::fabs(want) + 1e-3) << "atom " << a + 1 << " value " << c;
            }
    }
    // A cell of 4 x 5 x 6 A, the second atom through -1 and (1, 0, 0):
    // (0.1, 0.2, 0.3) and (1 - 0.7, -0.1, -0.2) = (0.3, -0.1, -0.2) give
    // Delta = (-0.8, 1.5, 3.0) A, d^2 = 11.89; h1 = L Delta = (-3.2, 7.5, 18),
    // h2 = +h1 (the sign -1 of the operator against the minus of atom 2).
    const float cell[6] = {4.0f, 5.0f, 6.0f, 90.0f, 90.0f, 90.0f};
    for (int c = 1; c <= 6; ++c) qp2::savec(1, c, 1) = cell[c - 1];
    qp2::isymc(2, 1) = -1;
    qp2::transl(1, 2, 1) = 1.0f;
    float d = 0.0f;
    v3 h1, h2;
    qm_restraints::distan2(vec(0.1, 0.2, 0.3), vec(0.7, 0.1, 0.2), d, h1, h2, 1, 2);
    EXPECT_NEAR(d, std::sqrt(11.89), 1e-5);
    const double want_h[3] = {-3.2, 7.5, 18.0};
    for (int c = 1; c <= 3; ++c) {
        EXPECT_NEAR(h1(c), want_h[c - 1], 1e-5) << c;
        EXPECT_NEAR(h2(c), want_h[c - 1], 1e-5) << c;
    }
    // A right angle at (0, 0, 0) between a and b: 90 degrees; d theta / dx1
    // of the first atom (along a, at 1 A) is 0 along a, -1 rad per A along
    // b, i.e. -5 per unit of y (b = 5 A).
    float theta = 0.0f;
    v3 g1, g2, g3;
    qm_restraints::angle2(vec(0.25, 0.0, 0.0), vec(0.0, 0.0, 0.0), vec(0.0, 0.2, 0.0), theta, g1, g2, g3, 1, 3);
    EXPECT_NEAR(theta, 90.0f, 1e-4f);
    EXPECT_NEAR(g1(1), 0.0f, 1e-5f);
    EXPECT_NEAR(g1(2), -5.0f, 1e-4f);
    EXPECT_NEAR(g3(1), -4.0f, 1e-4f);  // the third atom along b, at 1 A: -1 rad per A along a
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(g1(c) + g2(c) + g3(c), 0.0f, 1e-4f) << c;  // a rigid shift
    // Three atoms on one line (180 degrees): no finite derivative, zeros.
    qm_restraints::angle2(vec(0.25, 0.0, 0.0), vec(0.0, 0.0, 0.0), vec(-0.25, 0.0, 0.0), theta, g1, g2, g3, 1, 3);
    EXPECT_NEAR(theta, 180.0f, 1e-3f);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(g1(c), 0.0f) << c;
    // A restraint number beyond the tables.
    h1(1) = 7.0f;
    qm_restraints::distan2(vec(0.1, 0.2, 0.3), vec(0.7, 0.1, 0.2), d, h1, h2, 1, qp2::NCONST + 1);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(h1(1), 0.0f);
}

TEST_F(SoftRestraints, DegenerateRestraintsAddNoDerivatives) {
    catch_messages();
    // Two coincident atoms, and an angle of 180 degrees.
    place(1, {0.1, 0.2, 0.3});
    place(2, {0.1, 0.2, 0.3});
    place(3, {0.1, 0.4, 0.3});
    qp2::ndic(1) = 1;
    qp2::p_dis(1, 1, 1) = 1;
    qp2::p_dis(2, 1, 1) = 2;
    qp2::isymc(1, 1) = 1;
    for (int m = 1; m <= 3; ++m) qp2::transl(m, 1, 1) = 0.0f;
    qp2::dio(1, 1) = 1.0f;
    qp2::sdio(1, 1) = 0.1f;
    place(2, {0.1, 0.3, 0.3});  // the angle 1-2-3 is then 180 degrees
    qp2::nangc(1) = 1;
    for (int m = 1; m <= 3; ++m) qp2::p_ang(m, 1, 1) = m;
    qp2::isymca(1, 1, 1) = qp2::isymca(2, 1, 1) = 1;
    for (int m = 1; m <= 6; ++m) qp2::transla(m, 1, 1) = 0.0f;
    qp2::angl(1, 1) = 170.0f;
    qp2::scang(1, 1) = 1.0f;
    float chi = 1.0f;
    qm_restraints::slack(chi);
    EXPECT_NEAR(qp2::cangl(1, 1), 180.0f, 1e-3f);
    EXPECT_EQ(qp2::napca(1), 1);
    for (int p = 1; p <= 9; ++p) {
        EXPECT_TRUE(std::isfinite(qp2::vx(p))) << p;
        if (p > 6) {
            EXPECT_EQ(qp2::vx(p), 0.0f) << p;  // atom 3 is in the angle only: nothing from it
        }
    }
    // The distance of the coincident pair.
    place(2, {0.1, 0.2, 0.3});
    qp2::nangc(1) = 0;
    clear_equations();
    qm_restraints::slack(chi);
    EXPECT_EQ(qp2::dioc(1, 1), 0.0f);
    EXPECT_EQ(qp2::napcd(1), 1);
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(qp2::vx(p), 0.0f) << p;
    for (int p = 1; p <= 9; ++p) EXPECT_EQ(qp2::rjac(p, p), 0.0f) << p;
    const std::vector<std::string> m = messages();
    EXPECT_TRUE(quelmark_test::has_text(m, " => Warning angle constraint:   1 of phase  1: an angle of 0 or 180"))
        << dump(m);
    EXPECT_TRUE(quelmark_test::has_text(m, " => Warning distance constraint:   1 of phase  1: its two atoms coincide"))
        << dump(m);
    // An unresolved atom: skipped with its warning, zero averages.
    catch_messages();
    qp2::p_dis(2, 1, 1) = 0;
    qm_restraints::slack(chi);
    EXPECT_EQ(qp2::napcd(1), 0);
    EXPECT_EQ(qp2::sumacd(1), 0.0f);
    EXPECT_TRUE(has_line(messages(), " => Warning distance constraint:   1 not applied!"));
}

TEST_F(SoftRestraints, CycleReportOfAPhase) {
    qp2::ndic(1) = 1;
    qp2::catod(1, 1, 1) = "Fe1";
    qp2::catod(2, 1, 1) = "O1";
    qp2::dio(1, 1) = 2.0f;
    qp2::dioc(1, 1) = 1.99f;
    qp2::sdio(1, 1) = 0.01f;
    qp2::napcd(1) = 1;
    qp2::sumacd(1) = 2.0f;
    qp2::rmsd(1) = 0.01f;
    qp2::t_chi2 = 2.0f;
    qp2::t_s2 = 100.0f;
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    qm_output_cycles::cycle_state_type st;
    st.print = true;
    qm_restraints::restraint_report(1, st);
    ktr::close_unit(7);
    const std::vector<std::string> expected = {
        "",
        " => Distance  restraints:      Dobs     Dcalc  diff/sigma",
        "",
        "    (Fe1    - O1    ):          2.00000   1.99000     1.00000",
        "",
        " => Restraints(dist):",
        "         Sum{W(Dobs-Dcal)**2}/  1 =   0.200E+01     SM/S2 =     0.04000",
        "    SM= Chi2*Sum{W(Dobs-Dcal)**2} =   0.400E+01",
        "    S2=      Sum{w(yobs-ycal)**2} =   0.100E+03",
        "   Rms=Sqrt{Sum[Dobs-Dcal]**2/  1}=    0.0100",
    };
    const std::vector<std::string> l = file_lines("run.out");
    EXPECT_EQ(l, expected) << dump(l);
}

} // namespace

namespace {

namespace qp3 = quelmark_params;

class AngleReport : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(10, 10.0f, 0.1f, 4);
        qp3::nphase = 1;
        qp3::ndic(1) = qp3::nangc(1) = qp3::nmagc(1) = 0;
    }
};

TEST_F(AngleReport, ListAndSummaryOnBothUnits) {
    // A phase without restraints writes nothing.
    ASSERT_EQ(ktr::open_unit(7, path("none.out"), "replace"), 0);
    qm_output_cycles::cycle_state_type st;
    st.print = true;
    st.final_call = true;
    qm_restraints::restraint_report(1, st);
    ktr::close_unit(7);
    EXPECT_TRUE(file_lines("none.out").empty()) << dump(file_lines("none.out"));

    qp3::nangc(1) = 2;
    const char* labels[2][3] = {{"O1", "Al1", "O2"}, {"O2", "Al1", "O1"}};
    const float target[2] = {81.0f, 100.0f}, calc[2] = {80.5f, 101.25f}, sigma[2] = {0.5f, 0.25f};
    for (int k = 1; k <= 2; ++k) {
        for (int m = 1; m <= 3; ++m) qp3::catoa(m, k, 1) = labels[k - 1][m - 1];
        qp3::angl(k, 1) = target[k - 1];
        qp3::cangl(k, 1) = calc[k - 1];
        qp3::scang(k, 1) = sigma[k - 1];
    }
    qp3::napca(1) = 2;
    qp3::sumangw(1) = 2.0f;
    qp3::rmsang(1) = 0.5f;
    qp3::t_chi2 = 2.0f;
    qp3::t_s2 = 100.0f;
    ASSERT_EQ(ktr::open_unit(7, path("run.out"), "replace"), 0);
    ASSERT_EQ(ktr::open_unit(8, path("run.sum"), "replace"), 0);
    qm_restraints::restraint_report(1, st);
    ktr::close_unit(7);
    ktr::close_unit(8);
    // SM = 2 * 2 * 2 = 8, SM/S2 = 0.08.
    const std::vector<std::string> expected = {
        "",
        " => Angle restraints:       Ang_obs  Ang_calc  diff/sigma    ",
        "",
        "    (O1     - Al1    - O2    ):     81.00     80.50     1.00000",
        "    (O2     - Al1    - O1    ):    100.00    101.25    -5.00000",
        "",
        " => Restraints(Angles):",
        "         Sum{W(Angobs-Angcal)**2}/  2 =   0.200E+01     SM/S2 =     0.08000",
        "    SM= Chi2*Sum{W(Angobs-Angcal)**2} =   0.800E+01",
        "    S2=      Sum{w(yobs-ycal)**2}     =   0.100E+03",
        "   Rms=Sqrt{Sum[Angobs-Angcal]**2/  2}=    0.5000",
    };
    EXPECT_EQ(file_lines("run.out"), expected) << dump(file_lines("run.out"));
    EXPECT_EQ(file_lines("run.sum"), expected) << dump(file_lines("run.sum"));

    // Without the print flag the listing stays empty; the summary file still
    // gets the block with the final flag.
    ASSERT_EQ(ktr::open_unit(7, path("quiet.out"), "replace"), 0);
    ASSERT_EQ(ktr::open_unit(8, path("quiet.sum"), "replace"), 0);
    st.print = false;
    qm_restraints::restraint_report(1, st);
    ktr::close_unit(7);
    ktr::close_unit(8);
    EXPECT_TRUE(file_lines("quiet.out").empty()) << dump(file_lines("quiet.out"));
    EXPECT_EQ(file_lines("quiet.sum"), expected) << dump(file_lines("quiet.sum"));
}

} // namespace
