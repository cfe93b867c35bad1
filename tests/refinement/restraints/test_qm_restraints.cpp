// qm_restraints: the global linear restraints: which apply at the sample
// temperature and their set-up listing, their terms in the normal
// equations, their cycle report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "restraints/QM_Restraints.h"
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
    SetUp();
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

} // namespace
