// The cell constraints by Laue class: the ties of the cell and of its codes
// for every class, the numbering of a free code when the running maximum is
// given, the unique axis of a monoclinic setting, the reciprocal metric of
// the constrained cell and the cell record of the phase kept from the first
// pattern.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "QM_Cellx.h"
#include "QM_Codes.h"
#include "QM_Globals.h"

namespace {

namespace qp = quelmark_params;
namespace qc = quelmark_codes;

class CellConst : public ::testing::Test {
protected:
    void SetUp() override {
        saved_numspg = qp::numspg(1);
        saved_setting = qp::spgr(1).setting_choice;
        qc::cell_done.fill(false);
    }
    void TearDown() override {
        qp::numspg(1) = saved_numspg;
        qp::spgr(1).setting_choice = saved_setting;
        qc::cell_done.fill(false);
        qp::apar.fill(0.0f);
        qp::cellp(1) = krsl_crystal_metrics::crystal_cell_type{};
        cellx::aa = cellx::b = cellx::c = cellx::alpha = cellx::beta = cellx::gamma = 0.0f;
        cellx::al.fill(0.0f);
    }
    void set(int laue, std::string_view setting, std::array<float, 6> cell, std::array<float, 6> codes, int ipat = 1) {
        qp::numspg(1) = laue;
        qp::spgr(1).setting_choice = setting;
        cellx::aa = cell[0];
        cellx::b = cell[1];
        cellx::c = cell[2];
        cellx::alpha = cell[3];
        cellx::beta = cell[4];
        cellx::gamma = cell[5];
        for (int k = 0; k < 6; ++k) qp::apar(1, 6 + k, ipat) = codes[static_cast<std::size_t>(k)];
    }
    static std::array<float, 6> cell() { return {cellx::aa, cellx::b, cellx::c, cellx::alpha, cellx::beta, cellx::gamma}; }
    static std::array<float, 6> codes(int ipat = 1) {
        std::array<float, 6> c{};
        for (int k = 0; k < 6; ++k) c[static_cast<std::size_t>(k)] = qp::apar(1, 6 + k, ipat);
        return c;
    }
    int saved_numspg = 0;
    krsl_text_records::fstring<5> saved_setting;
};

TEST_F(CellConst, EveryLaueClassTiesTheCellAndItsCodes) {
    struct row {
        const char* name;
        int laue;
        const char* setting;
        std::array<float, 6> cell_in, codes_in, cell_out, codes_out;
    };
    const std::array<float, 6> free_cell = {4.0f, 5.0f, 6.0f, 80.0f, 95.0f, 100.0f};
    const std::array<float, 6> codes6 = {21, 31, 41, 51, 61, 71};
    const row rows[] = {
        {"-1", 1, "", free_cell, codes6, free_cell, codes6},
        {"2/m unique axis b", 2, "b1", free_cell, codes6, {4, 5, 6, 90, 95, 90}, {21, 31, 41, 0, 61, 0}},
        {"2/m unique axis c, setting -c1", 2, "-c1", free_cell, codes6, {4, 5, 6, 90, 90, 100}, {21, 31, 41, 0, 0, 71}},
        {"2/m unique axis a", 2, "a1", free_cell, codes6, {4, 5, 6, 80, 90, 90}, {21, 31, 41, 51, 0, 0}},
        {"2/m with a blank setting code", 2, "", free_cell, codes6, free_cell, codes6},
        {"mmm", 3, "", free_cell, codes6, {4, 5, 6, 90, 90, 90}, {21, 31, 41, 0, 0, 0}},
        {"4/mmm", 5, "", free_cell, codes6, {4, 4, 6, 90, 90, 90}, {21, 21, 41, 0, 0, 0}},
        {"-3 R, rhombohedral axes", 6, "", {4, 5, 6, 80, 95, 100}, {21, 0, 0, 31, 0, 0}, {4, 4, 4, 80, 80, 80},
         {21, 21, 21, 31, 31, 31}},
        {"6/mmm", 12, "", free_cell, {21, 21, 31, 0, 0, 0}, {4, 4, 6, 90, 90, 120}, {21, 21, 31, 0, 0, 21}},
        {"-3m1", 9, "", free_cell, codes6, {4, 4, 6, 90, 90, 120}, {21, 21, 41, 0, 0, 21}},
        {"m-3m", 14, "", free_cell, codes6, {4, 4, 4, 90, 90, 90}, {21, 21, 21, 0, 0, 0}},
        {"m-3", 13, "", free_cell, codes6, {4, 4, 4, 90, 90, 90}, {21, 21, 21, 0, 0, 0}},
        {"no Laue class", 0, "", free_cell, codes6, free_cell, codes6},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        set(r.laue, r.setting, r.cell_in, r.codes_in);
        qc::cell_const(1, 1);
        EXPECT_EQ(cell(), r.cell_out);
        EXPECT_EQ(codes(), r.codes_out);
    }
}

TEST_F(CellConst, RunningMaximumNumbersAFreeCodeOfA) {
    int maximum = 5;
    set(12, "", {4, 4, 6, 90, 90, 120}, {1.0f, 0, 31, 0, 0, 0});
    cellx::al.fill(-1.0f);
    qc::cell_const(1, 1, &maximum);
    EXPECT_EQ(maximum, 6);
    EXPECT_EQ(codes(), (std::array<float, 6>{61, 61, 31, 0, 0, 61}));
    EXPECT_FLOAT_EQ(cellx::al(1, 1), -1.0f); // with the running maximum nothing else is done
    EXPECT_FALSE(qc::cell_done(1));
    // A negative multiplier without a number becomes a new positive code.
    set(1, "", {4, 5, 6, 80, 95, 100}, {-0.5f, 0, 0, 0, 0, 0});
    qc::cell_const(1, 1, &maximum);
    EXPECT_EQ(maximum, 7);
    EXPECT_FLOAT_EQ(qp::apar(1, 6, 1), 71.0f);
    // A code that names a parameter (-15: parameter 1) is left as it is.
    set(1, "", {4, 5, 6, 80, 95, 100}, {-15.0f, 0, 0, 0, 0, 0});
    qc::cell_const(1, 1, &maximum);
    EXPECT_EQ(maximum, 7);
    EXPECT_FLOAT_EQ(qp::apar(1, 6, 1), -15.0f);
    // Rhombohedral axes: the code of alpha is numbered too before it is copied.
    set(7, "", {4, 4, 4, 80, 80, 80}, {0.0f, 0, 0, 1.0f, 0, 0});
    qc::cell_const(1, 1, &maximum);
    EXPECT_EQ(maximum, 8);
    EXPECT_EQ(codes(), (std::array<float, 6>{0, 0, 0, 81, 81, 81}));
}

TEST_F(CellConst, ReciprocalMetricAndTheCellOfThePhase) {
    set(12, "", {3.0f, 3.0f, 5.0f, 90, 90, 120}, {0, 0, 0, 0, 0, 0});
    qc::cell_const(1, 1);
    // Hexagonal axes: A = B = 4 / (3 a^2), C = 1 / c^2, F = A, D = E = 0.
    EXPECT_NEAR(cellx::al(1, 1), 4.0 / 27.0, 1.0e-7);
    EXPECT_NEAR(cellx::al(2, 2), 4.0 / 27.0, 1.0e-7);
    EXPECT_NEAR(cellx::al(3, 3), 1.0 / 25.0, 1.0e-7);
    EXPECT_NEAR(cellx::al(1, 2), 4.0 / 27.0, 1.0e-7);
    EXPECT_NEAR(cellx::al(1, 3), 0.0, 1.0e-7);
    EXPECT_NEAR(cellx::al(2, 3), 0.0, 1.0e-7);
    EXPECT_TRUE(qc::cell_done(1));
    EXPECT_FLOAT_EQ(qp::cellp(1).cell_par(1), 3.0f);
    // A second pattern: the metric of its cell, the cell record of the first kept.
    set(12, "", {3.1f, 3.1f, 5.0f, 90, 90, 120}, {0, 0, 0, 0, 0, 0}, 2);
    qc::cell_const(1, 2);
    EXPECT_NEAR(cellx::al(1, 1), 4.0 / (3.0 * 3.1 * 3.1), 1.0e-7);
    EXPECT_FLOAT_EQ(qp::cellp(1).cell_par(1), 3.0f);
}

} // namespace
