// The phase-and-pattern step of the cycle results on small models: the
// direct cell and its standard deviations from the refined reciprocal
// metric (against cctbx and a numerical Jacobian), the cell record, volume
// and cell shifts it leaves, the clamps and range guards of the slots, the
// bounds and report of the further parameters, the propagation vectors (one
// shift per cycle, more than 24 vectors, listing and summary), the order of
// the step, and the integrated-intensity agreement factors with the largest
// deviation kept per phase.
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
#include "sxtal_mphas/QM_Output_Cycles_Integ_Report.h"
#include "cycles/QM_Output_Cycles_Phase.h"
#include "calc/QM_Profil.h"
#include "refinement/engine_support.h"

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

TEST(DirectCell, CellAndStandardDeviationsAgreeWithCctbx) {
    const auto cases = read_cell_cases();
    ASSERT_EQ(cases.size(), 9u);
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

class PhaseStep : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        ASSERT_EQ(ktr::open_unit(8, path("summary.txt"), "replace"), 0);
        make_pattern(20, 10.0f, 0.1f, 40);
        qp::nphase = 1;
        qp::maxs = 0;
        qp::nrell = 0;
        qp::jcil = 0;
        qp::relax(1) = qp::relax(2) = qp::relax(3) = qp::relax(4) = 1.0f;
        for (int k = 1; k <= 40; ++k) {
            qp::vx(k) = 0.0f;
            for (int j = 1; j <= 40; ++j) qp::rjac(k, j) = 0.0f;
            qp::valx(k) = qp::svalx(k) = qp::dvx(k) = 0.0f;
        }
        clear_phase(1);
        set_cubic_cell(1, 1, 4.0f);
        st.isdone.assign(41, 0);
    }
    static void clear_phase(int ph) {
        for (int p = 1; p <= qp::n_patt; ++p)
            for (int k = 1; k <= qp::MPAR; ++k) {
                qp::par(ph, k, p) = 0.0f;
                qp::apar(ph, k, p) = 0.0f;
                qp::lpar(ph, k, p) = 0;
            }
        qp::numspg(ph) = qp::nvk(ph) = qp::ifurt(ph) = qp::istr(ph) = qp::ismo(ph) = qp::isi(ph) = qp::jsol(ph) = 0;
        qp::jbt(ph) = qp::n_modes(ph) = 0;
        qp::amplitude_constraint(ph) = qp::mamplitude_constraint(ph) = false;
        qp::nori(1) = 0;
        qp::iabscor(1) = 0;
        qp::npro(ph, 1) = 5;
        qp::nref_sp(ph, 1) = qp::ph_shift(ph, 1) = 0;
    }
    static void set_cubic_cell(int ph, int p, float a) {
        const float A = 1.0f / (a * a);
        for (int k = 6; k <= 8; ++k) qp::par(ph, k, p) = A;
        for (int j = 1; j <= 3; ++j) {
            qp::savec(ph, j, p) = a;
            qp::savec(ph, 3 + j, p) = 90.0f;
        }
    }
    // Slot k of phase ph in pattern p refined as parameter ip with multiplier m.
    static void refine(int ph, int k, int p, int ip, float m, float variance, float solution) {
        qp::lpar(ph, k, p) = ip;
        qp::apar(ph, k, p) = m;
        qp::rjac(ip, ip) = variance;
        qp::vx(ip) = solution;
        qp::maxs = std::max(qp::maxs, ip);
    }
    std::vector<std::string> summary() {
        ktr::flush_unit(8);
        return file_lines("summary.txt");
    }
    oc::cycle_state_type st;
};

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
    // Both patterns start from a = 4; pattern 1 refines to 5, pattern 2 to 6.
    set_cubic_cell(1, 2, 4.0f);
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
    const float a = 4.5f;
    for (int k = 6; k <= 8; ++k) qp::par(1, k, 1) = 1.0f / (a * a);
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

// ---- integrated-intensity agreement factors ----------------------------------------------------

class IntegFactors : public PhaseStep {
protected:
    void SetUp() override {
        PhaseStep::SetUp();
        qi::cry_pat(1) = true;
        qp::nphase = 2;
        clear_phase(2);
        qp::jcontr(2, 1) = 1;
        for (int ph = 1; ph <= 2; ++ph) {
            qp::par(ph, 1, 1) = 1.0f;
            qp::n_domains(ph) = qp::nvk(ph) = qp::ipow(ph, 1) = qp::itypdata(ph, 1) = 0;
            qp::gshubnikov(ph) = false;
            qp::rmub(ph, 1) = 0.0f;
            qp::rmuc(ph, 1) = 0.0f;
            qp::q_i2(ph, 1) = 0.0f;
            qp::npari(ph) = 0;
        }
        qp::iwgt(1) = 0;
        qp::lst2(1) = 0;
        qp::icryg = 0;
        reports.clear();
        oc::integ_stages.report = [this](int n, int ph, int mode, int cycle) {
            reports.push_back({n, ph, mode, cycle});
        };
    }
    // Reflection r of the pattern: calculated ff (corr 1, scale code 1), observation and sigma.
    static void reflection(int r, float ff, float obs, float sigma, int code = 1) {
        qp::ff(r, 1) = ff;
        qp::corr(r, 1) = 1.0f;
        qp::fobs(r, 1) = obs;
        qp::sigm(r, 1) = sigma;
        qp::icod(r, 1) = code;
        qp::ihkl(r, 1) = 0;
        qp::refs(r, 4, 1) = 0.1f * static_cast<float>(r);
    }
    static void denominators(int ph) {
        // As the reader fills them: sums of the observed amplitudes and values.
        int before = 0;
        for (int p = 1; p <= ph; ++p) before += qp::nobs(p, 1);
        float s1 = 0, s2 = 0;
        for (int r = qp::maxreflx - before + 1; r <= qp::maxreflx - before + qp::nobs(ph, 1); ++r) {
            if (qp::fobs(r, 1) < 0.0f) continue;
            s1 += std::sqrt(qp::fobs(r, 1));
            s2 += qp::fobs(r, 1);
        }
        qp::sumif(ph, 1) = s1;
        qp::sumif2(ph, 1) = s2;
    }
    std::vector<std::array<int, 4>> reports;
    krsl_test::scoped_value<oc::integ_stages_type> keep_stages_{oc::integ_stages};
};

TEST_F(IntegFactors, FactorsOfOnePhaseAgreeWithAHandCalculation) {
    // Phase 1 owns the last three reflections: 398, 399, 400.
    qp::nphase = 1;
    qp::nobs(1, 1) = 3;
    qp::nobserv(1, 1) = 3;
    qp::npari(1) = 1;
    reflection(400, 100.0f, 110.0f, 5.0f); // D = 10
    reflection(399, 64.0f, 60.0f, 4.0f);   // D = -4
    reflection(398, 25.0f, 2.0f, 3.0f);    // below 1 sigma when rmub = 1: excluded
    qp::rmub(1, 1) = 1.0f;
    denominators(1);
    oc::integ_output(1, 1, 0, 3);
    // Counted: 400 and 399.  SRF = |sqrt(110) - 10| + |sqrt(60) - 8|, SRF2 = 14,
    // SW = 100/25 + 16/16 = 5, sumif2w = 110^2/25 + 60^2/16.
    const float srf = std::fabs(std::sqrt(110.0f) - 10.0f) + std::fabs(std::sqrt(60.0f) - 8.0f);
    const float sumif = std::sqrt(110.0f) + std::sqrt(60.0f) + std::sqrt(2.0f);
    const auto& f = oc::integ_factors;
    EXPECT_EQ(f.neff, 2);
    EXPECT_NEAR(f.rf, 100.0f * srf / sumif, 1.0e-4f);
    EXPECT_NEAR(f.rf2, 100.0f * 14.0f / 172.0f, 1.0e-4f);
    EXPECT_NEAR(f.rf2w, 100.0f * std::sqrt(5.0f / (12100.0f / 25.0f + 3600.0f / 16.0f)), 1.0e-4f);
    EXPECT_FLOAT_EQ(f.chi2, 5.0f / 2.0f);
    EXPECT_FLOAT_EQ(qp::q_i2(1, 1), 2.5f);
    EXPECT_FLOAT_EQ(qp::chi2(1), 2.5f);
    EXPECT_FLOAT_EQ(qp::r_braggs(1, 1), f.rf2);
    EXPECT_FLOAT_EQ(oc::maxdelt(1, 1), 2.0f); // |10| / 5
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (std::array<int, 4>{1, 1, 0, 3}));
    // The silent mode reports nothing; rmuc above 0.9 with the previous chi2
    // of 2.5 divides the chi2 by 2.5 and leaves RF2w unchanged.
    qp::rmuc(1, 1) = 1.0f;
    const float rf2w = f.rf2w;
    oc::integ_output(1, 1, 2, 3);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FLOAT_EQ(oc::integ_factors.chi2, 1.0f);
    EXPECT_NEAR(oc::integ_factors.rf2w, rf2w, 1.0e-4f);
}

TEST_F(IntegFactors, GroupOfOverlappingPowderReflectionsIsComparedOnce) {
    // Two members (negative observations) before their carrier: one
    // comparison of the carrier's observation with the sum of three values.
    // Single-crystal data (Ipow 0: reflections of twin domains, or of two
    // phases, measured on one spot) group the same way, as the fit forms
    // its observations: the factors compare what was fitted.
    for (const int ipow : {2, -2, 1, 0}) {
        SCOPED_TRACE(ipow);
        qp::nphase = 1;
        qp::nobs(1, 1) = 3;
        qp::nobserv(1, 1) = 2;
        qp::ipow(1, 1) = ipow;
        reflection(400, 10.0f, -1.0f, 1.0f);
        reflection(399, 20.0f, -1.0f, 1.0f);
        reflection(398, 30.0f, 64.0f, 2.0f);
        qp::sumif(1, 1) = 8.0f;
        qp::sumif2(1, 1) = 64.0f;
        oc::integ_output(1, 1, 2, 1);
        EXPECT_EQ(oc::integ_factors.neff, 1);
        EXPECT_NEAR(oc::integ_factors.rf2, 100.0f * 4.0f / 64.0f, 1.0e-4f);
        EXPECT_NEAR(oc::integ_factors.rf, 100.0f * (std::sqrt(64.0f) - std::sqrt(60.0f)) / 8.0f, 1.0e-3f);
        EXPECT_FLOAT_EQ(oc::integ_factors.chi2, 16.0f / 4.0f / 2.0f);
    }
}

TEST_F(IntegFactors, EachPhaseKeepsItsOwnLargestDeviation) {
    // Phase 1 (reflections 399-400) fits badly, phase 2 (397-398) well; the
    // mode-0 call for phase 2 comes last and must not replace the maximum of phase 1.
    qp::nobs(1, 1) = 2;
    qp::nobs(2, 1) = 2;
    for (int ph = 1; ph <= 2; ++ph) qp::nobserv(ph, 1) = 2;
    reflection(400, 100.0f, 150.0f, 5.0f); // 10 sigma
    reflection(399, 100.0f, 100.0f, 5.0f);
    reflection(398, 100.0f, 101.0f, 5.0f); // 0.2 sigma
    reflection(397, 100.0f, 100.0f, 5.0f);
    denominators(1);
    denominators(2);
    oc::integ_output(1, 1, 0, 1);
    oc::integ_output(1, 2, 0, 1);
    EXPECT_FLOAT_EQ(oc::maxdelt(1, 1), 10.0f);
    EXPECT_FLOAT_EQ(oc::maxdelt(2, 1), 0.2f);
    // The chi2 of the pattern is that of the phase treated last.
    EXPECT_FLOAT_EQ(qp::chi2(1), qp::q_i2(2, 1));
    EXPECT_FLOAT_EQ(qp::q_i2(1, 1), 100.0f / 2.0f);
}

TEST_F(IntegFactors, AllReflectionsBelowTheThresholdGiveZeroFactors) {
    qp::nphase = 1;
    qp::nobs(1, 1) = 2;
    qp::nobserv(1, 1) = 2;
    reflection(400, 10.0f, 1.0f, 1.0f);
    reflection(399, 10.0f, 2.0f, 1.0f);
    qp::rmub(1, 1) = 3.0f;
    denominators(1);
    oc::integ_output(1, 1, 0, 1);
    EXPECT_EQ(oc::integ_factors.neff, 0);
    EXPECT_EQ(oc::integ_factors.rf, 0.0f);
    EXPECT_EQ(oc::integ_factors.rf2, 0.0f);
    EXPECT_EQ(oc::integ_factors.chi2, 0.0f);
    EXPECT_EQ(oc::maxdelt(1, 1), 0.0f);
}

// A pattern with point rows for every reflection index, so that the second
// scale code (iww) of a reflection can be stored.
class IntegFactorsWide : public IntegFactors {
protected:
    void SetUp() override {
        IntegFactors::SetUp();
        make_pattern(420, 10.0f, 0.1f, 40);
        qi::cry_pat(1) = true;
        qp::nphase = 1;
        clear_phase(1);
        qp::jcontr(1, 1) = 1;
        qp::par(1, 1, 1) = 1.0f;
        qp::iwgt(1) = 0;
        ASSERT_GE(qp::iww.ubound(1), qp::maxreflx);
    }
};

TEST_F(IntegFactorsWide, ReflectionWithoutScaleCodeAndTheHalfWavelengthContamination) {
    // Reflections 400 (scale code 1), 399 (code 0, second code 2, a member of
    // the group carried by 398) and 398 (code 1).  The partners of the
    // half-wavelength contamination lie below the block of the three: 396,
    // 395, 394 in processing order (each of them has a lambda/2 code).
    struct half_case {
        const char* what;
        float lambda2; // par slot 35
        int neff;
        float srf2; // sum of |Io - G| over the counted carriers
        float srf;  // sum of |Fo - sqrt(G)|
    };
    const half_case cases[] = {
        // 400: 100 + 0.1 x 20 = 102 against 110; 399: 0.5 x 50 = 25 joins 398: 30, so 55 against 60.
        {"contamination above 1e-4: the member takes the scale of its second code", 0.1f, 2, 13.0f,
         (std::sqrt(110.0f) - std::sqrt(102.0f)) + (std::sqrt(60.0f) - std::sqrt(55.0f))},
        // 400: 100 against 110; 399 is calculated as 0, so 30 against 60.
        {"no contamination: the reflection without scale code is calculated as 0", 0.0f, 2, 40.0f,
         (std::sqrt(110.0f) - 10.0f) + (std::sqrt(60.0f) - std::sqrt(30.0f))},
    };
    for (const half_case& c : cases) {
        SCOPED_TRACE(c.what);
        qp::nobs(1, 1) = 3;
        qp::nobserv(1, 1) = 3;
        qp::ipow(1, 1) = 2;
        qp::par(1, 2, 1) = 0.5f;
        qp::par(1, 35, 1) = c.lambda2;
        reflection(400, 100.0f, 110.0f, 5.0f);
        reflection(399, 50.0f, -1.0f, 1.0f, 0);
        qp::iww(399, 1) = 2;
        reflection(398, 30.0f, 60.0f, 2.0f);
        // Each reflection with a lambda/2 code takes the next partner slot.
        qp::iww(400, 1) = qp::iww(398, 1) = 1;
        for (int q = 394; q <= 397; ++q) {
            qp::corr(q, 1) = 1.0f;
            qp::ff(q, 1) = q == 396 ? 20.0f : 0.0f;
        }
        qp::sumif(1, 1) = 100.0f;
        qp::sumif2(1, 1) = 100.0f;
        oc::integ_output(1, 1, 2, 1);
        EXPECT_EQ(oc::integ_factors.neff, c.neff);
        EXPECT_NEAR(oc::integ_factors.rf2, c.srf2, 1.0e-4f);
        EXPECT_NEAR(oc::integ_factors.rf, c.srf, 1.0e-4f);
    }
    // A reflection without scale code that carries its own observation is
    // calculated but never counted.
    qp::par(1, 35, 1) = 0.1f;
    qp::nobs(1, 1) = 1;
    reflection(400, 50.0f, 40.0f, 1.0f, 0);
    qp::iww(400, 1) = 2;
    oc::integ_output(1, 1, 2, 1);
    EXPECT_EQ(oc::integ_factors.neff, 0);
    EXPECT_EQ(oc::integ_factors.rf2, 0.0f);
}

TEST_F(IntegFactors, DomainFractionsSatellitesFlippingRatiosAndMagneticClasses) {
    // Two twin domains: fraction 1 in slot 2, fraction 2 completes the sum to
    // 1; scale of the phase 2.  Reflection 400 (domain 1, fundamental) has
    // the scale 2 x 0.25, 399 (domain 2, satellite of vector 1) 2 x 0.75.
    qp::nphase = 1;
    qp::nobs(1, 1) = 2;
    qp::nobserv(1, 1) = 3;
    qp::n_domains(1) = 2;
    qp::nvk(1) = 1;
    qp::par(1, 1, 1) = 2.0f;
    qp::par(1, 2, 1) = 0.25f;
    reflection(400, 100.0f, 60.0f, 1.0f, 1);  // G = 50, D = 10
    reflection(399, 100.0f, 130.0f, 1.0f, 2); // G = 150, D = -20
    qp::ihkl(399, 1) = 1;
    qp::sumif(1, 1) = qp::sumif2(1, 1) = 100.0f;
    qp::sumif_f(1, 1) = qp::sumif2_f(1, 1) = 10.0f;
    qp::sumif_s(1, 1) = qp::sumif2_s(1, 1) = 20.0f;
    oc::integ_output(1, 1, 2, 1);
    const auto& f = oc::integ_factors;
    EXPECT_NEAR(f.rf2, 30.0f, 1.0e-4f);
    EXPECT_NEAR(f.rf2_f, 100.0f * 10.0f / 10.0f, 1.0e-4f);
    EXPECT_NEAR(f.rf2_s, 100.0f * 20.0f / 20.0f, 1.0e-4f);
    // Unit weights: the weighted sums of the fundamental and the satellite set.
    EXPECT_FLOAT_EQ(qp::sumif2w_f(1, 1), 3600.0f);
    EXPECT_FLOAT_EQ(qp::sumif2w_s(1, 1), 16900.0f);
    EXPECT_NEAR(f.rf2w_s, 100.0f * std::sqrt(400.0f / 16900.0f), 1.0e-3f);
    EXPECT_FLOAT_EQ(f.chi2, 500.0f / 3.0f);

    // Flipping ratios: the weighted denominator is the sum of w (R - 1)^2.
    qp::n_domains(1) = 0;
    qp::nvk(1) = 0;
    qp::par(1, 1, 1) = 1.0f;
    qp::itypdata(1, 1) = 2;
    qp::sumflip(1, 1) = 4.0f;
    qp::sumflipw(1, 1) = 0.5f; // below 1: divided by 1
    reflection(400, 1.5f, 1.25f, 0.5f); // D = -0.25, w = 4
    reflection(399, 0.5f, 0.75f, 0.5f); // D = 0.25
    oc::integ_output(1, 1, 2, 1);
    EXPECT_FLOAT_EQ(qp::sumif2w(1, 1), 4.0f * 0.0625f * 2.0f);
    EXPECT_NEAR(f.rflip, 100.0f * 0.5f / 4.0f, 1.0e-4f);
    EXPECT_NEAR(f.rflipw, 100.0f * std::sqrt(0.5f), 1.0e-3f);
    qp::itypdata(1, 1) = 0;

    // A magnetic-space-group phase: RF by class (nuclear, pure magnetic, mixed).
    qp::gshubnikov(1) = true;
    qp::nobs(1, 1) = 3;
    reflection(400, 100.0f, 121.0f, 1.0f); // nuclear: |11 - 10| / 11
    reflection(399, 16.0f, 25.0f, 1.0f);   // pure magnetic: |5 - 4| / 5
    reflection(398, 9.0f, 4.0f, 1.0f);     // mixed: |2 - 3| / 2
    qp::ihkl(399, 1) = 1;
    qp::ihkl(398, 1) = 2;
    oc::integ_output(1, 1, 2, 1);
    EXPECT_NEAR(qp::r_nucs(1, 1), 100.0f / 11.0f, 1.0e-3f);
    EXPECT_NEAR(qp::r_pmags(1, 1), 100.0f / 5.0f, 1.0e-3f);
    EXPECT_NEAR(qp::r_mags(1, 1), 100.0f / 2.0f, 1.0e-3f);
    EXPECT_NEAR(f.rf2_class[2], 100.0f * 5.0f / 4.0f, 1.0e-3f);
    qp::gshubnikov(1) = false;
}

TEST_F(IntegFactors, WeightingSchemeThreeWithoutExponentAndAMultiphasePatternGoesWhole) {
    qp::nphase = 1;
    qp::nobs(1, 1) = 1;
    qp::nobserv(1, 1) = 2;
    qp::iwgt(1) = 3;
    qp::wght(1) = {false, 0.1f, 0.5f, 0.0f, 2.0f, 0.0f, 1.0f};
    reflection(400, 40.0f, 50.0f, 2.0f);
    denominators(1);
    oc::integ_output(1, 1, 2, 1);
    // V = 4 + 2 + (0.1 * 50)^2 + 0.5 * 50 = 56, Q = 1; N - P = 2.
    EXPECT_NEAR(oc::integ_factors.chi2, 100.0f / 56.0f / 2.0f, 1.0e-5f);
    // A multiphase pattern goes whole to the multiphase report, which the
    // built stages hold.
    EXPECT_TRUE(static_cast<bool>(oc::built_integ_stages().integ_output_mp));
    std::vector<std::array<int, 3>> mp_calls;
    oc::integ_stages.integ_output_mp = [&](int n, int mode, int icycle) { mp_calls.push_back({n, mode, icycle}); };
    qi::cry_mphas(1) = true;
    oc::integ_output(1, 1, 0, 4);
    qi::cry_mphas(1) = false;
    oc::integ_stages = oc::built_integ_stages();
    ASSERT_EQ(mp_calls.size(), 1u);
    EXPECT_EQ(mp_calls[0], (std::array<int, 3>{1, 0, 4}));
}

} // namespace
