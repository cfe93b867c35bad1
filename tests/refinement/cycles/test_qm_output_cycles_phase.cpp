// The phase-and-pattern step of the cycle results on small models: the
// direct cell and its standard deviations from the refined reciprocal
// metric (against cctbx and a numerical Jacobian), the cell record, volume
// and cell shifts it leaves, the constants that no refined slot moves kept
// as the cell line gave them, the clamps and range guards of the slots, the
// bounds and report of the further parameters, the propagation vectors (one
// shift per cycle, more than 24 vectors, listing and summary) and the order
// of the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "cycles/QM_Output_Cycles.h"
#include "cycles/QM_Output_Cycles_Integ.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "calc/QM_Profil.h"
#include "refinement/engine_support.h"
#include "refinement/phase_step_support.h"

namespace {

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace oc = qm_output_cycles;
namespace ktr = krsl_text_records;

using quelmark_test::dump;
using quelmark_test::has_line;
using quelmark_test::has_text;

// ---- the direct cell against cctbx ------------------------------------------------------------

struct cell_case {
    std::string name;
    double coef[6];
    double cov[6][6];
    double cell[6];
    double sigma[6];
    double volume;
};

std::vector<cell_case> read_cell_cases() {
    std::istringstream in(krsl_test::slurp(std::string(KRSL_FIXTURE_DIR) + "/direct_cell/direct_cell_cctbx.txt"));
    std::string line;
    std::getline(in, line); // the column line
    std::vector<cell_case> cases;
    cell_case c{};
    while (in >> c.name) {
        for (double& x : c.coef) in >> x;
        for (int i = 0; i < 6; ++i)
            for (int j = i; j < 6; ++j) {
                in >> c.cov[i][j];
                c.cov[j][i] = c.cov[i][j];
            }
        for (double& x : c.cell) in >> x;
        for (double& x : c.sigma) in >> x;
        in >> c.volume;
        cases.push_back(c);
    }
    return cases;
}

// esd on the coefficients and covariance of a case (single precision, as the program holds them).
void convert(const cell_case& c, ktr::array1<float>& g, ktr::array2<float>& v) {
    for (int i = 1; i <= 6; ++i) {
        g(i) = static_cast<float>(c.coef[i - 1]);
        for (int j = 1; j <= 6; ++j) v(i, j) = static_cast<float>(c.cov[i - 1][j - 1]);
    }
    qm_profil::esd(v, g, 1.0f);
}

// Among the cases a monoclinic beta 0.0003 degrees off 90 (a cosine below
// 1e-5), which the cell took as 90 with a deviation of 0.
TEST(DirectCell, CellAndStandardDeviationsAgreeWithCctbx) {
    const auto cases = read_cell_cases();
    ASSERT_EQ(cases.size(), 10u);
    for (const cell_case& c : cases) {
        SCOPED_TRACE(c.name);
        ktr::array1<float> g("g", 1, 6);
        ktr::array2<float> v("v", 1, 6, 1, 6);
        convert(c, g, v);
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(g(j), c.cell[j - 1], 2.0e-6 * c.cell[j - 1]) << "length " << j;
            EXPECT_NEAR(g(3 + j), c.cell[2 + j], 2.0e-4) << "angle " << j;
        }
        for (int j = 1; j <= 6; ++j)
            EXPECT_NEAR(v(j, j), c.sigma[j - 1], 2.0e-3 * c.sigma[j - 1] + 1.0e-9) << "sigma " << j;
    }
}

TEST(DirectCell, StandardDeviationsAgreeWithANumericalJacobian) {
    // sigma^2 = J V J^T with J the central differences of the conversion
    // itself, on the triclinic and monoclinic cases (every gradient term in play).
    for (const cell_case& c : read_cell_cases()) {
        if (c.name.rfind("triclinic", 0) != 0 && c.name.rfind("monoclinic", 0) != 0) continue;
        SCOPED_TRACE(c.name);
        double jac[6][6];
        for (int m = 0; m < 6; ++m) {
            const double h = 1.0e-3 * std::max(std::fabs(c.coef[m]), 1.0e-2 * c.coef[0]);
            double plus[6], minus[6];
            for (int side = 0; side < 2; ++side) {
                cell_case d = c;
                d.coef[m] += side == 0 ? h : -h;
                ktr::array1<float> g("g", 1, 6);
                ktr::array2<float> v("v", 1, 6, 1, 6);
                convert(d, g, v);
                for (int j = 0; j < 6; ++j) (side == 0 ? plus : minus)[j] = g(j + 1);
            }
            for (int j = 0; j < 6; ++j) jac[j][m] = (plus[j] - minus[j]) / (2.0 * h);
        }
        ktr::array1<float> g("g", 1, 6);
        ktr::array2<float> v("v", 1, 6, 1, 6);
        convert(c, g, v);
        for (int j = 0; j < 6; ++j) {
            double s2 = 0.0;
            for (int a = 0; a < 6; ++a)
                for (int b = 0; b < 6; ++b) s2 += jac[j][a] * c.cov[a][b] * jac[j][b];
            const double s = std::sqrt(s2);
            // Angles fixed by symmetry (zero variance of their coefficient) have no deviation.
            if (c.name.rfind("monoclinic", 0) == 0 && j != 4 && j >= 3) {
                EXPECT_EQ(v(j + 1, j + 1), 0.0f);
                continue;
            }
            EXPECT_NEAR(v(j + 1, j + 1), s, 1.0e-2 * s) << "parameter " << j + 1;
        }
    }
}

// ---- a phase in a pattern ----------------------------------------------------------------------

using quelmark_test::PhaseStep;

TEST_F(PhaseStep, RefinedCubicCellIsRecordedAsItsLengthAndRebuildsTheCellRecord) {
    // Only A is refined (B and C tied to it): the record of the parameter is
    // a and sigma(a), not the coefficient; the cell shift is the change of a.
    const float a = 5.0f, A = 1.0f / (a * a);
    for (int k = 6; k <= 8; ++k) qp::par(1, k, 1) = A;
    for (int k = 6; k <= 8; ++k) {
        qp::lpar(1, k, 1) = 1;
        qp::apar(1, k, 1) = 1.0f;
    }
    qp::maxs = 1;
    qp::rjac(1, 1) = 1.0e-12f;
    qp::valx(1) = 99.0f;
    oc::direct_cell_update(1, 1, st);
    // sigma(a) = sigma(A) a^3 / 2 for a cubic cell (da/dA = -a^3/2).
    const float sa = 1.0e-6f * a * a * a / 2.0f;
    EXPECT_NEAR(qp::valx(1), a, 2.0e-5f);
    EXPECT_NEAR(qp::svalx(1), sa, 1.0e-3f * sa);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(oc::dcsm(j, j), sa, 1.0e-3f * sa);
        EXPECT_EQ(oc::dcv(3 + j), 90.0f);
        EXPECT_EQ(oc::dcsm(3 + j, 3 + j), 0.0f);
        EXPECT_NEAR(oc::sy(5 + j), a - 4.0f, 2.0e-5f); // the old cell was 4
        EXPECT_NEAR(qp::savec(1, j, 1), a, 2.0e-5f);
    }
    const auto& rec = qp::cellp(1);
    EXPECT_NEAR(rec.cell_par(1), a, 2.0e-5f);
    EXPECT_NEAR(rec.cell_sig(1), sa, 1.0e-3f * sa);
    EXPECT_EQ(rec.CarType.view(), "AC");
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(qp::fmat(i, j, 1), rec.Cr_Orth_cel(i, j));
            EXPECT_EQ(qp::cmat(i, j, 1), rec.Orth_Cr_cel(i, j));
            EXPECT_EQ(qp::ctmat(i, j, 1), rec.Orth_Cr_cel(j, i));
        }
    EXPECT_NEAR(qp::volum(1, 1, 1), a * a * a, 1.0e-3f);
    EXPECT_NEAR(qp::volum(2, 1, 1), std::pow(a * a * a, 2.0f) * 3.0f * (sa / a) * (sa / a), 1.0e-3f * 3.0e-8f);
}

TEST_F(PhaseStep, VolumeAndItsVarianceAgreeWithCctbx) {
    // Volume from the stored cell; variance V^2 sum (sigma_l / l)^2 over the
    // lengths (angle errors left out), with the cctbx deviations.
    for (const cell_case& c : read_cell_cases()) {
        SCOPED_TRACE(c.name);
        st.isdone.assign(41, 0);
        for (int k = 6; k <= 11; ++k) {
            qp::par(1, k, 1) = static_cast<float>(c.coef[k - 6]);
            qp::lpar(1, k, 1) = k - 5;
            qp::apar(1, k, 1) = 1.0f;
        }
        qp::maxs = 6;
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) qp::rjac(i, j) = static_cast<float>(c.cov[i - 1][j - 1]);
        oc::sz(1) = 0.25f;
        oc::direct_cell_update(1, 1, st);
        EXPECT_NEAR(qp::volum(1, 1, 1), c.volume, 2.0e-5 * c.volume);
        double rel = 0.0;
        for (int j = 0; j < 3; ++j) rel += std::pow(c.sigma[j] / c.cell[j], 2.0);
        const double var = c.volume * c.volume * rel;
        EXPECT_NEAR(qp::volum(2, 1, 1), var, 5.0e-3 * var);
        EXPECT_EQ(qp::volum(3, 1, 1), 0.0625f);
    }
}

TEST_F(PhaseStep, HexagonalCellKeepsGammaAtOneHundredTwentyWithoutAngleDeviations) {
    // A hexagonal cell (numspg 10): gamma within 2e-5 of 120 becomes 120,
    // the cell record gets zero angle deviations; a and c are the records
    // of the refined slots 6 and 8.
    const float a = 3.0806f, c = 10.053f;
    const float A = 4.0f / (3.0f * a * a);
    qp::par(1, 6, 1) = qp::par(1, 7, 1) = qp::par(1, 11, 1) = A;
    qp::par(1, 8, 1) = 1.0f / (c * c);
    qp::numspg(1) = 10;
    refine(1, 6, 1, 1, 1.0f, 1.0e-12f, 0.0f);
    refine(1, 8, 1, 2, 1.0f, 1.0e-12f, 0.0f);
    qp::lpar(1, 7, 1) = qp::lpar(1, 11, 1) = 1;
    qp::apar(1, 7, 1) = qp::apar(1, 11, 1) = 1.0f;
    oc::direct_cell_update(1, 1, st);
    EXPECT_EQ(oc::dcv(6), 120.0f);
    EXPECT_EQ(oc::dcv(4), 90.0f);
    EXPECT_NEAR(qp::valx(1), a, 1.0e-4f);
    EXPECT_NEAR(qp::valx(2), c, 1.0e-4f);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(qp::cellp(1).ang_sig(j), 0.0f);
    EXPECT_EQ(qp::cellp(1).cell_ang(3), 120.0f);
}

TEST_F(PhaseStep, PhaseInTwoPatternsLeavesTheCellOfTheHigherPatternAndItsOwnShiftToEach) {
    // Both patterns start from a = 4; pattern 1 refines to 5, pattern 2 to
    // 6 (A, B and C one parameter in each pattern).
    set_cubic_cell(1, 2, 4.0f);
    for (int p = 1; p <= 2; ++p)
        for (int k = 6; k <= 8; ++k) refine(1, k, p, p, 1.0f, 1.0e-12f, 0.0f);
    for (int k = 6; k <= 8; ++k) {
        qp::par(1, k, 1) = 1.0f / 25.0f;
        qp::par(1, k, 2) = 1.0f / 36.0f;
    }
    oc::direct_cell_update(1, 1, st);
    EXPECT_NEAR(oc::sy(6), 1.0f, 2.0e-5f);
    oc::direct_cell_update(2, 1, st);
    EXPECT_NEAR(oc::sy(6), 2.0f, 2.0e-5f);
    EXPECT_NEAR(qp::savec(1, 1, 1), 5.0f, 2.0e-5f);
    EXPECT_NEAR(qp::cellp(1).cell_par(1), 6.0f, 2.0e-5f);
    EXPECT_NEAR(qp::volum(1, 1, 1), 125.0f, 1.0e-3f);
    EXPECT_NEAR(qp::volum(1, 1, 2), 216.0f, 1.0e-3f);
}

// The constants of the cell that no refined slot of the metric moves keep
// the values of the cell line, to the bit: the direct cell of the
// single-precision metric of 12.994 is 12.9940014, and the control file
// rewritten with it started the next run from another cell (a walk of a unit
// of the sixth decimal per run).  The refined slots move the constants their
// block of axes ties: a refined E (beta) moves a, c and beta, a refined B of
// a cell at right angles b alone.  The metric of each case is the reader's
// (the reciprocal metric of the cell record), the moved constants are the
// direct cell of the metric they end on.
TEST_F(PhaseStep, ConstantsThatNoRefinedSlotMovesKeepTheValuesOfTheCellLine) {
    struct moved_case {
        const char* name;
        std::array<float, 6> cell;
        int numspg;
        std::vector<int> refined;   // the slots refined, one parameter
        std::array<float, 6> shift; // of the slots 6 .. 11, before the update
        std::array<bool, 6> moved;
    };
    const std::vector<moved_case> cases{
        {"hexagonal, nothing refined", {4.758f, 4.758f, 12.994f, 90.0f, 90.0f, 120.0f}, 10, {}, {}, {}},
        {"hexagonal, c refined", {4.758f, 4.758f, 12.994f, 90.0f, 90.0f, 120.0f}, 10, {8},
         {0.0f, 0.0f, 1.0e-6f, 0.0f, 0.0f, 0.0f}, {false, false, true, false, false, false}},
        {"hexagonal, a refined", {4.758f, 4.758f, 12.994f, 90.0f, 90.0f, 120.0f}, 10, {6, 7, 11},
         {1.0e-5f, 1.0e-5f, 0.0f, 0.0f, 0.0f, 1.0e-5f}, {true, true, false, false, false, true}},
        {"cubic, nothing refined", {14.16f, 14.16f, 14.16f, 90.0f, 90.0f, 90.0f}, 14, {}, {}, {}},
        {"orthorhombic, b refined", {7.8f, 9.6f, 6.9f, 90.0f, 90.0f, 90.0f}, 3, {7},
         {0.0f, 1.0e-5f, 0.0f, 0.0f, 0.0f, 0.0f}, {false, true, false, false, false, false}},
        {"monoclinic, b refined", {4.0f, 4.5f, 5.0f, 90.0f, 100.0f, 90.0f}, 2, {7},
         {0.0f, 1.0e-5f, 0.0f, 0.0f, 0.0f, 0.0f}, {false, true, false, false, false, false}},
        {"monoclinic, beta refined", {4.0f, 4.5f, 5.0f, 90.0f, 100.0f, 90.0f}, 2, {10},
         {0.0f, 0.0f, 0.0f, 0.0f, 1.0e-4f, 0.0f}, {true, false, true, false, true, false}},
        // An angle typed 0.0001 degrees off 90: its cross term (a cosine of
        // 1.7e-6) is one the direct cell takes as a right angle, and the
        // refined length of either axis leaves the angle as typed.
        {"monoclinic, beta 90.0001, a refined", {4.0f, 4.5f, 5.0f, 90.0f, 90.0001f, 90.0f}, 2, {6},
         {1.0e-5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {true, false, false, false, false, false}},
        {"monoclinic, beta 90.0001, c refined", {4.0f, 4.5f, 5.0f, 90.0f, 90.0001f, 90.0f}, 2, {8},
         {0.0f, 0.0f, 1.0e-5f, 0.0f, 0.0f, 0.0f}, {false, false, true, false, false, false}},
        {"triclinic, alpha 89.9999, b refined", {5.1f, 6.2f, 7.3f, 89.9999f, 90.0f, 90.0f}, 1, {7},
         {0.0f, 1.0e-5f, 0.0f, 0.0f, 0.0f, 0.0f}, {false, true, false, false, false, false}},
        {"triclinic, nothing refined", {5.1f, 6.2f, 7.3f, 81.0f, 97.0f, 103.0f}, 1, {}, {}, {}},
        {"triclinic, A refined", {5.1f, 6.2f, 7.3f, 81.0f, 97.0f, 103.0f}, 1, {6},
         {1.0e-5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {true, true, true, true, true, true}},
    };
    for (const moved_case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_phase(1);
        qp::numspg(1) = c.numspg;
        qp::maxs = 0;
        krsl_crystal_metrics::crystal_cell_type rec;
        krsl_crystal_metrics::set_crystal_cell({c.cell[0], c.cell[1], c.cell[2]}, {c.cell[3], c.cell[4], c.cell[5]},
                                               rec, "AC");
        const float metric[6] = {rec.GR(1, 1),        rec.GR(2, 2),        rec.GR(3, 3),
                                 2.0f * rec.GR(2, 3), 2.0f * rec.GR(1, 3), 2.0f * rec.GR(1, 2)};
        for (int k = 6; k <= 11; ++k) qp::par(1, k, 1) = metric[k - 6] + c.shift[static_cast<std::size_t>(k - 6)];
        for (int j = 1; j <= 6; ++j) qp::savec(1, j, 1) = c.cell[static_cast<std::size_t>(j - 1)];
        for (int k : c.refined) refine(1, k, 1, 1, 1.0f, 1.0e-14f, 0.0f);
        // The direct cell of the metric the update starts from.
        ktr::array1<float> g("g", 1, 6);
        ktr::array2<float> v("v", 1, 6, 1, 6);
        for (int k = 1; k <= 6; ++k) g(k) = qp::par(1, 5 + k, 1);
        qm_profil::esd(v, g, 1.0f);
        for (int rounds = 1; rounds <= 3; ++rounds) { // cycle after cycle
            oc::direct_cell_update(1, 1, st);
            for (int j = 1; j <= 6; ++j) {
                const float read = c.cell[static_cast<std::size_t>(j - 1)];
                if (c.moved[static_cast<std::size_t>(j - 1)]) {
                    const float expected = j > 3 && std::fabs(g(j) - 90.0f) < 2.0e-5f    ? 90.0f
                                           : j > 3 && std::fabs(g(j) - 120.0f) < 2.0e-5f ? 120.0f
                                                                                          : g(j);
                    EXPECT_EQ(qp::savec(1, j, 1), expected) << "constant " << j << ", round " << rounds;
                    if (expected != 90.0f && expected != 120.0f) { // (gamma of a refined a stays 120)
                        EXPECT_NE(qp::savec(1, j, 1), read) << "constant " << j;
                    }
                } else {
                    EXPECT_EQ(qp::savec(1, j, 1), read) << "constant " << j << ", round " << rounds;
                    EXPECT_EQ(oc::dcv(j), read) << "constant " << j;
                    EXPECT_EQ(oc::sy(5 + j), 0.0f) << "constant " << j;
                }
            }
            for (int j = 1; j <= 3; ++j) {
                EXPECT_EQ(qp::cellp(1).cell_par(j), qp::savec(1, j, 1));
                EXPECT_EQ(qp::cellp(1).cell_ang(j), qp::savec(1, 3 + j, 1));
            }
        }
    }
}

// Shifts that leave the refined metric without a cell end the run as a
// divergence at that cycle, naming the phase and the pattern: a negative A
// (a shift beyond the coefficient) and an F beyond 2 sqrt(AB) have no real
// volume, though the direct cell, built from absolute values, gave lengths
// and angles (6.7 6.7 5 90 90 149 for the second); an A of 1e-30 has one,
// but its cell (an edge of 1e15 A) passes single precision and left the
// record's matrices beside the new edges.  The listing keeps what the cycle
// wrote before the stop.
TEST_F(PhaseStep, RefinedMetricWithoutACellEndsTheRunAsADivergence) {
    struct metric_case {
        const char* name;
        float coef[6];
        const char* reason;
    };
    const metric_case cases[] = {
        {"negative A", {-0.04f, 0.04f, 0.04f, 0.0f, 0.0f, 0.0f}, "is not positive definite: no real cell volume"},
        {"F beyond 2 sqrt(AB)", {0.04f, 0.04f, 0.04f, 0.0f, 0.0f, 0.1f}, "is not positive definite: no real cell volume"},
        {"A of 1e-30", {1.0e-30f, 1.0e-30f, 1.0e-30f, 0.0f, 0.0f, 0.0f}, ": Bad cell parameters"},
    };
    for (const metric_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = path("log.txt");
        std::remove(log.c_str());
        EXPECT_EXIT(
            {
                // (each case its own listing)
                ktr::close_unit(7);
                if (ktr::open_unit(7, path("listing.txt"), "replace") != 0) std::_Exit(4);
                quelmark_test::open_log_before_the_stop(log);
                for (int k = 6; k <= 11; ++k) {
                    qp::par(1, k, 1) = c.coef[k - 6];
                    refine(1, k, 1, k - 5, 1.0f, 1.0e-12f, 0.0f);
                }
                st.icycle = 3;
                oc::direct_cell_update(1, 1, st);
                std::_Exit(3); // not reached: the run stops
            },
            ::testing::ExitedWithCode(1), "");
        const std::vector<std::string> lines = file_lines("log.txt");
        quelmark_test::expect_stop_once_and_last(lines, listing(), " =>  Divergence: the refined cell of phase 1 is not a cell",
                                                 " the listing before the stop");
        EXPECT_TRUE(has_line(listing(), " ==> DIVERGENCE!!, at cycle no.:  3: the refined cell of phase 1 in pattern 1 is no cell"))
            << dump(listing());
        EXPECT_TRUE(has_text(listing(), c.reason)) << dump(listing());
    }
}

TEST_F(PhaseStep, WithoutRecordFileOutputTheSummaryIsWrittenAndNoRecord) {
    // jcil = 0: the cell and vector lines of the summary, no CELL, SIGM, NNVK or VECK record.
    ASSERT_EQ(ktr::open_unit(2, path("none.rpa"), "replace"), 0);
    qp::jcil = 0;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = 0.5f;
    st.final_call = true;
    for (int j = 1; j <= 6; ++j) oc::dcv(j) = j <= 3 ? 4.0f : 90.0f;
    oc::cell_vectors_summary(1, 1, st);
    const auto sum = summary();
    EXPECT_TRUE(has_line(sum, " => Cell parameters      :")) << dump(sum);
    EXPECT_TRUE(has_line(sum, " => Propagation vectors [K]:")) << dump(sum);
    ktr::flush_unit(2);
    EXPECT_TRUE(file_lines("none.rpa").empty()) << dump(file_lines("none.rpa"));
}

// ---- clamps and range guards -------------------------------------------------------------------

struct guard_case {
    const char* what;
    int slot;
    bool integrated;
    int npro, ixunit, iabscor, nori;
    bool limited; // box limits active for the parameter
    float start, shift;
    float value_after, mult_after, sigma_after;
    float record; // valx of the parameter (NAN: none expected to change)
    const char* listing; // the line in the listing, or nullptr for none
};

constexpr float none = -999.0f;

const guard_case guard_cases[] = {
    {"negative X of Npr 7", 15, false, 7, 0, 0, 0, false, 0.01f, -0.03f, 0.0001f, 0.5f, 1.0f, 0.0001f,
     " WARNING, parameter X < 0, fixed to 0.0001: Multiplier divided by 2"},
    {"negative X of Npr 7 under box limits: the limit routine decides", 15, false, 7, 0, 0, 0, true, 0.01f, -0.03f,
     -0.02f, 1.0f, 0.1f, -0.02f, nullptr},
    {"negative X of Npr 5: no clamp", 15, false, 5, 0, 0, 0, false, 0.01f, -0.03f, -0.02f, 1.0f, 0.1f, -0.02f, nullptr},
    {"negative Y of Npr 4", 16, false, 4, 0, 0, 0, false, 0.01f, -0.03f, 0.0001f, 0.5f, 1.0f, 0.0001f,
     " WARNING, parameter Y < 0, fixed to 0.0001: Multiplier divided by 2"},
    {"negative L_Aniso_Strain of Npr 7", 33, false, 7, 0, 0, 0, false, 0.01f, -0.03f, 0.00001f, 0.5f, 1.0f, 0.00001f,
     " WARNING, parameter L_Aniso_Strain < 0, fixed to 0.00001: Multiplier divided by 2"},
    {"negative time-of-flight absorption, whatever Npr", 41, false, 5, 1, 4, 0, false, 0.01f, -0.03f, 0.0001f, 0.5f,
     1.0f, 0.0001f, " WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2"},
    {"negative scale of a profile pattern: guarded after the record", 1, false, 5, 0, 0, 0, false, 0.01f, -0.03f,
     1.0e-10f, 0.5f, 0.1f, -0.02f, " WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2"},
    {"negative time-of-flight extinction", 17, false, 5, 1, 0, 0, false, 0.01f, -0.03f, 0.0001f, 0.5f, 0.1f, -0.02f,
     " WARNING, Extinction <0, fixed to 0.0001: Multiplier divided by 2"},
    {"negative extinction of a 2theta pattern: no guard", 17, false, 5, 0, 0, 0, false, 0.01f, -0.03f, -0.02f, 1.0f,
     0.1f, -0.02f, nullptr},
    {"second preferred-orientation parameter of -0.2", 13, false, 5, 0, 0, 0, false, 0.1f, -0.3f, 0.0f, 0.5f, 0.1f,
     -0.2f, " WARNING, Pref. Or. parameter < 0, fixed to 0.0: Multiplier divided by 2"},
    {"second preferred-orientation parameter of 1.3", 13, false, 5, 0, 0, 0, false, 1.0f, 0.3f, 1.0f, 0.5f, 0.1f, 1.3f,
     " WARNING, Fraction Pref. Or. parameter > 1, fixed to 1.0: Multiplier divided by 2"},
    {"negative March-Dollase parameter", 12, false, 5, 0, 0, 1, false, 0.01f, -0.03f, 1.0f, 0.5f, 0.1f, -0.02f,
     " WARNING, M-D Pref. Or. parameter < 0, fixed to 1.0: Multiplier divided by 2"},
    {"negative first preferred-orientation parameter without March-Dollase", 12, false, 5, 0, 0, 0, false, 0.01f,
     -0.03f, -0.02f, 1.0f, 0.1f, -0.02f, nullptr},
    {"negative scale in slot 12 of an integrated pattern", 12, true, 5, 0, 0, 0, false, 0.01f, -0.03f, 1.0e-10f, 0.5f,
     0.1f, -0.02f, " WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2"},
    {"negative scale in slot 20 of an integrated pattern", 20, true, 5, 0, 0, 0, false, 0.01f, -0.03f, 1.0e-10f, 0.5f,
     0.1f, -0.02f, " WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2"},
    {"negative Lambda/2 of an integrated pattern: no guard", 35, true, 5, 0, 0, 0, false, 0.01f, -0.03f, -0.02f, 1.0f,
     0.1f, -0.02f, nullptr},
    {"negative scale 25 of an integrated pattern: no guard", 98, true, 5, 0, 0, 0, false, 0.01f, -0.03f, -0.02f, 1.0f,
     0.1f, -0.02f, nullptr},
};

TEST_F(PhaseStep, ClampsAndRangeGuardsOfTheSlots) {
    for (const guard_case& c : guard_cases) {
        SCOPED_TRACE(c.what);
        clear_phase(1);
        set_cubic_cell(1, 1, 4.0f);
        ktr::close_unit(7);
        ASSERT_EQ(ktr::open_unit(7, path("listing.txt"), "replace"), 0);
        catch_messages();
        st.isdone.assign(41, 0);
        qi::cry_pat(1) = c.integrated;
        qp::npro(1, 1) = c.npro;
        qp::ixunit(1) = c.ixunit;
        qp::iabscor(1) = c.iabscor;
        qp::nori(1) = c.nori;
        qp::par(1, c.slot, 1) = c.start;
        refine(1, c.slot, 1, 1, 1.0f, 0.01f, c.shift);
        qp::nrell = c.limited ? 1 : 0;
        qp::numpar(1) = 0; // limits in the run, none for this parameter
        qp::iana(1) = 0;
        oc::phase_slots_update(1, 1, st);
        oc::phase_pattern_guards(1, 1, st);
        EXPECT_NEAR(qp::par(1, c.slot, 1), c.value_after, 1.0e-6f);
        EXPECT_EQ(qp::apar(1, c.slot, 1), c.mult_after);
        EXPECT_NEAR(oc::sz(c.slot), c.sigma_after, 1.0e-6f);
        EXPECT_NEAR(qp::valx(1), c.record, 1.0e-6f);
        const auto out = listing();
        const auto msg = messages();
        if (c.listing != nullptr) {
            EXPECT_TRUE(has_line(out, c.listing)) << dump(out);
        } else {
            EXPECT_FALSE(has_text(out, "WARNING")) << dump(out);
        }
        EXPECT_EQ(has_text(msg, "WARNING"), c.listing != nullptr) << dump(msg);
        qi::cry_pat(1) = false;
        qp::ixunit(1) = 0;
    }
}

TEST_F(PhaseStep, GuardMessagesNameTheScaleNumberAndThePhase) {
    // Integrated pattern: the console names slot 12 as scale number 6.
    qi::cry_pat(1) = true;
    qp::par(1, 12, 1) = -1.0f;
    qp::par(1, 20, 1) = -1.0f;
    oc::phase_pattern_guards(1, 1, st);
    auto msg = messages();
    EXPECT_TRUE(has_line(msg, " => WARNING, Negative Scale factor number:       6")) << dump(msg);
    EXPECT_TRUE(has_line(msg, " => WARNING, Negative Scale factor number:      20")) << dump(msg);
    EXPECT_TRUE(has_line(msg, " =>  Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts"))
        << dump(msg);
    // Profile pattern, phase 1: the console names the phase; the heading
    // goes to the listing with the print flag and to the summary with the final flag.
    qi::cry_pat(1) = false;
    catch_messages();
    qp::par(1, 1, 1) = -1.0f;
    st.print = true;
    st.final_call = true;
    oc::phase_pattern_guards(1, 1, st);
    msg = messages();
    EXPECT_TRUE(has_line(msg, " => WARNING, Negative Scale factor for phase:       1")) << dump(msg);
    EXPECT_TRUE(has_line(listing(), " ==> PROFILE PARAMETERS FOR PATTERN#  1"));
    EXPECT_TRUE(has_line(summary(), " ==> PROFILE PARAMETERS FOR PATTERN#  1"));
}

// ---- further parameters ------------------------------------------------------------------------

TEST_F(PhaseStep, FurtherParametersAreBoundedAndReportedWithTheNullificationRemark) {
    // A mode phase with 3 structural and 2 magnetic amplitudes; the
    // structural ones bounded by 0.5.
    qp::jbt(1) = -6;
    qp::ifurt(1) = 5;
    qp::n_modes(1) = 3;
    qp::nm_modes(1) = 2;
    qp::amplitude_constraint(1) = true;
    qp::max_amplitude(1) = 0.5f;
    const char* names[] = {"A1", "A2", "A3", "M1", "M2"};
    const float value[] = {0.62f, 0.03f, 0.05f, 0.0f, 0.0f};
    const float sigma[] = {0.01f, 0.05f, 0.06f, 0.02f, 0.0f};
    for (int v = 1; v <= 5; ++v) {
        qp::namef(1, v) = names[v - 1];
        qp::par(1, 109 + v, 1) = value[v - 1];
        oc::sz(109 + v) = sigma[v - 1];
        oc::sy(109 + v) = 0.0f;
    }
    qp::apar(1, 110, 1) = 1.0f;
    st.print = true;
    st.final_call = true;
    oc::further_parameters(1, st);
    EXPECT_EQ(qp::par(1, 110, 1), 0.5f); // carried into the next cycle
    EXPECT_EQ(qp::apar(1, 110, 1), 1.0f);
    const std::vector<std::string> sum = summary();
    const std::vector<std::string> expected = {
        "",
        " => Amplitudes of symmetry modes  ==>",
        "          Name            Value         Sigma",
        "     A1                  0.500000      0.010000",
        "     A2                  0.030000      0.050000 => Amplitude candidate to be nullified",
        "     A3                  0.050000      0.060000",
        "",
        " => Amplitudes of magnetic symmetry modes ==>",
        "",
        "     M1                  0.000000      0.020000 => Amplitude candidate to be nullified",
        "     M2                  0.000000      0.000000",
        "",
        " ",
    };
    EXPECT_EQ(sum, expected) << dump(sum);
    const auto out = listing();
    EXPECT_TRUE(has_line(out, " => Amplitudes of symmetry modes ==>")) << dump(out);
    EXPECT_TRUE(has_line(out, "    A1                  0.500000      0.000000      0.010000")) << dump(out);
}

// The TLS parameters of a rigid-body phase, and the occupational amplitudes
// that follow the displacive ones of a phase of kind 6, are listed under
// their own heading only: they are not magnetic amplitudes.
TEST_F(PhaseStep, TlsAndOccupationalParametersGetNoMagneticHeading) {
    struct heading_case {
        const char* what;
        int jbt, n_modes, nm_modes;
        const char* name;
        std::vector<std::string> heading;
    };
    const heading_case cases[] = {
        {"a rigid-body phase", 4, 0, 0, "T11",
         {"", "", " => TLS parameters ==>", "     Name            Value         Shift         Sigma"}},
        {"a mode phase of kind 6 with one occupational amplitude after its displacive one", 6, 1, 0, "O1",
         {"", "", " => Amplitudes of symmetry modes ==>", "        Name             Value         Shift         Sigma",
          "    A1                  0.000000      0.000000      0.000000"}},
    };
    for (const heading_case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)listing();
        qp::jbt(1) = c.jbt;
        qp::n_modes(1) = c.n_modes;
        qp::nm_modes(1) = c.nm_modes;
        qp::ifurt(1) = c.n_modes + 1;
        qp::namef(1, 1) = "A1";
        qp::par(1, 110, 1) = 0.0f;
        oc::sy(110) = oc::sz(110) = 0.0f;
        const int v = c.n_modes + 1;
        qp::namef(1, v) = c.name;
        qp::par(1, 109 + v, 1) = 0.25f;
        oc::sy(109 + v) = 0.125f;
        oc::sz(109 + v) = 0.5f;
        st.print = true;
        oc::further_parameters(1, st);
        std::vector<std::string> expected = c.heading;
        expected.push_back(std::string("    ") + c.name + std::string(14 - std::string(c.name).size(), ' ') +
                           "      0.250000      0.125000      0.500000");
        const auto out = listing();
        ASSERT_GE(out.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(out.end() - static_cast<std::ptrdiff_t>(expected.size()), out.end()),
                  expected)
            << dump(out);
    }
}

// ---- propagation vectors -----------------------------------------------------------------------

TEST_F(PhaseStep, PropagationVectorMovesByItsShiftOnceWhenThePhaseIsInTwoPatterns) {
    // The phase contributes to patterns 1 and 2: the step runs twice in the
    // cycle, the refined component moves once.
    qp::n_patt = 2;
    qp::affpat(2) = 1;
    qp::jcontr(1, 2) = 1;
    qi::cry_pat(2) = false;
    qp::nvk(1) = 1;
    qp::pvk(1, 1, 1) = 0.25f;
    qp::lvk(1, 1, 1) = 1;
    qp::avk(1, 1, 1) = 1.0f;
    qp::lvk(1, 1, 2) = qp::lvk(1, 1, 3) = 0;
    qp::maxs = 1;
    qp::rjac(1, 1) = 0.0004f;
    qp::vx(1) = 0.01f;
    oc::propagation_vectors_update(1, 1, st);
    oc::propagation_vectors_update(2, 1, st);
    EXPECT_FLOAT_EQ(qp::pvk(1, 1, 1), 0.26f);
    EXPECT_FLOAT_EQ(oc::sky(1, 1), 0.01f);
    EXPECT_FLOAT_EQ(oc::skz(1, 1), 0.02f);
    EXPECT_FLOAT_EQ(qp::valx(1), 0.26f);
    EXPECT_EQ(oc::sky(1, 2), 0.0f);
}

// A vector beyond the 24 of the report is updated too; its component moves
// by the multiplier times its parameter's shift, and its deviation is the
// multiplier's size times the parameter's.
TEST_F(PhaseStep, PropagationVectorsBeyondTwentyFourAreUpdatedWithTheMultiplierInTheirDeviation) {
    qp::nvk(1) = 30;
    for (int i = 1; i <= 30; ++i)
        for (int c = 1; c <= 3; ++c) {
            qp::pvk(1, i, c) = 0.0f;
            qp::lvk(1, i, c) = 0;
        }
    qp::lvk(1, 30, 3) = 2;
    qp::avk(1, 30, 3) = -2.0f;
    qp::pvk(1, 30, 3) = 0.5f;
    qp::maxs = 2;
    qp::rjac(2, 2) = 0.0001f;
    qp::vx(2) = 0.005f;
    oc::propagation_vectors_update(1, 1, st);
    EXPECT_FLOAT_EQ(qp::pvk(1, 30, 3), 0.49f);
    EXPECT_FLOAT_EQ(oc::sky(30, 3), -0.01f);
    EXPECT_FLOAT_EQ(oc::skz(30, 3), 0.02f); // |-2| sqrt(0.0001)
    EXPECT_EQ(st.isdone[2], 0); // a negative multiplier makes no record
}

TEST_F(PhaseStep, VectorsEquivalentToTheirOppositeAreListedOnceAndSummarisedInFull) {
    qp::nvk(1) = 2;
    qp::jbt(1) = 0;
    const float k1[] = {0.5f, 0.0f, 0.0f}, k2[] = {0.0f, 0.5f, 0.0f};
    for (int c = 1; c <= 3; ++c) {
        qp::pvk(1, 1, c) = k1[c - 1];
        qp::pvk(1, 2, c) = k2[c - 1];
        oc::sky(1, c) = oc::sky(2, c) = 0.0f;
        oc::skz(1, c) = oc::skz(2, c) = 0.0f;
    }
    oc::skz(1, 1) = 0.0012f;
    qp::ibz(1, 1) = qp::ibz(1, 2) = 1;
    st.print = true;
    st.final_call = true;
    qp::jcil = 1;
    ASSERT_EQ(ktr::open_unit(2, path("toy.rpa"), "replace"), 0);
    for (int j = 1; j <= 6; ++j) {
        oc::dcv(j) = j <= 3 ? 4.0f : 90.0f;
        for (int i = 1; i <= 6; ++i) oc::dcsm(i, j) = 0.0f;
    }
    oc::dcsm(1, 1) = 0.0002f;
    oc::propagation_vectors_listing(1, st);
    oc::cell_vectors_summary(1, 1, st);
    const auto out = listing();
    const std::vector<std::string> tail(out.end() - 2, out.end());
    const std::string pad50(50 - 23, ' ');
    EXPECT_EQ(tail, (std::vector<std::string>{
                        std::string(35, ' ') + "Kx     dKx     sKx       Ky     dKy     sKy       Kz     dKz     sKz",
                        " => Propagation Vector  1 [K]=  0.5000  0.0000  0.0012   0.0000  0.0000  0.0000   0.0000  "
                        "0.0000  0.0000  -> K equivalent to -K " +
                            pad50,
                    }))
        << dump(out);
    const std::vector<std::string> sum = summary();
    const std::vector<std::string> expected = {
        "",
        " => Cell parameters      :",
        "                              4.00000   0.00020",
        "                              4.00000   0.00000",
        "                              4.00000   0.00000",
        "                             90.00000   0.00000",
        "                             90.00000   0.00000",
        "                             90.00000   0.00000",
        " ",
        "",
        " => Propagation vectors [K]:",
        "",
        "    1   0.50000   0.00000   0.00000 -> K equivalent to -K ",
        "        0.00120   0.00000   0.00000",
        "    2   0.00000   0.50000   0.00000 -> K equivalent to -K ",
        "        0.00000   0.00000   0.00000",
    };
    EXPECT_EQ(sum, expected) << dump(sum);
    ktr::flush_unit(2);
    const auto rpa = file_lines("toy.rpa");
    EXPECT_EQ(std::count_if(rpa.begin(), rpa.end(), [](const std::string& l) { return l.rfind("VECK", 0) == 0; }), 2)
        << dump(rpa);
    EXPECT_TRUE(has_text(rpa, "NNVK ")) << dump(rpa);
}

TEST_F(PhaseStep, NegativeVectorCountGivesTheSummaryHeadingOnly) {
    qp::nvk(1) = -1;
    qp::pvk(1, 1, 1) = 0.125f;
    st.final_call = true;
    oc::cell_vectors_summary(1, 1, st);
    const auto sum = summary();
    EXPECT_EQ(sum.back(), "");
    EXPECT_EQ(sum[sum.size() - 2], " => Propagation vectors [K]:");
    // irf 4 suppresses the section altogether.
    qp::irf(1, 1) = 4;
    oc::cell_vectors_summary(1, 1, st);
    EXPECT_EQ(summary().size(), sum.size());
}

// ---- the step and its registration -------------------------------------------------------------

TEST_F(PhaseStep, StepShiftsTheSlotsAndRebuildsTheCellInAQuietCycle) {
    // Neither print nor final flag, no strain model: the report sections of
    // the listing and the summary do not run; values, guards and cell do.
    qp::par(1, 1, 1) = 0.002f;
    refine(1, 1, 1, 1, 1.0f, 1.0e-8f, 0.0005f);
    const float a = 4.5f; // a refined cell (no shift in this cycle) that the cycle before left at 4.5
    for (int k = 6; k <= 8; ++k) {
        qp::par(1, k, 1) = 1.0f / (a * a);
        refine(1, k, 1, 2, 1.0f, 1.0e-12f, 0.0f);
    }
    oc::profilen_further_params(1, 1, st);
    EXPECT_FLOAT_EQ(qp::par(1, 1, 1), 0.0025f);
    EXPECT_FLOAT_EQ(qp::valx(1), 0.0025f);
    EXPECT_NEAR(qp::savec(1, 1, 1), a, 2.0e-5f);
    EXPECT_NEAR(qp::cellp(1).cell_par(3), a, 2.0e-5f);
    EXPECT_TRUE(static_cast<bool>(oc::built_report_stages().profilen_further_params));
    EXPECT_TRUE(static_cast<bool>(qm_iterate_calc_cw::cycle_stages.integ_output));
}

TEST_F(PhaseStep, FurtherParametersOfAPhaseOutsidePatternOneAreNeitherBoundedNorReported) {
    qp::n_patt = 2;
    qp::affpat(2) = 1;
    qp::jcontr(1, 1) = 0;
    qp::jcontr(1, 2) = 1;
    qi::cry_pat(2) = false;
    qp::npro(1, 2) = 5;
    qp::nref_sp(1, 2) = qp::ph_shift(1, 2) = 0;
    qp::jbt(1) = 6;
    qp::ifurt(1) = 1;
    qp::n_modes(1) = 1;
    qp::amplitude_constraint(1) = true;
    qp::max_amplitude(1) = 0.5f;
    qp::par(1, 110, 2) = 0.75f;
    set_cubic_cell(1, 2, 4.0f);
    oc::profilen_further_params(2, 1, st);
    EXPECT_EQ(qp::par(1, 110, 2), 0.75f);
    // The same phase in pattern 1 is bounded there.
    qp::jcontr(1, 1) = 1;
    qp::par(1, 110, 1) = 0.75f;
    oc::profilen_further_params(1, 1, st);
    EXPECT_EQ(qp::par(1, 110, 1), 0.5f);
}

TEST_F(PhaseStep, EveryMicrostructureModelIsReportedWithoutStoppingTheRun) {
    // Multi-axial preferred orientation, hkl shifts, a Laue-class strain,
    // size conditions and special reflections together: the step runs to
    // its end and writes the heading of each section.
    qp::nori(1) = 2;
    qp::naxes(1, 1) = 1;
    qp::jsol(1) = 1;
    qp::ishif(1) = 1;
    qp::istr(1) = 1;
    qp::ismo(1) = 9;
    qp::isi(1) = -3;
    set_cubic_cell(1, 1, 4.0f);
    st.print = true;
    oc::profilen_further_params(1, 1, st);
    const std::vector<std::string> out = listing();
    for (const char* heading : {" =>  March-Dollase multi-axial model for preferred orientation ",
                                " => Additional Shift Parameters", " => Generalized S_HKL strain parameters:",
                                " => Size-broadening parameters + hkl-conditions:"})
        EXPECT_NE(std::find(out.begin(), out.end(), heading), out.end()) << heading;
}

} // namespace
