// The cell constraints by Laue class: the ties of the cell and of its codes
// for every class, the numbering of a free code when the running maximum is
// given, the unique axis of a monoclinic setting, the reciprocal metric of
// the constrained cell and the cell record of the phase kept from the first
// pattern.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "model/QM_Cellx.h"
#include "codes/QM_Codes.h"
#include "model/QM_Globals.h"

namespace {

namespace qp = quelmark_params;
namespace qc = quelmark_codes;

// The cell constraints work on globals of the model, so this fixture saves or clears what a test
// overwrites. A test calls set() to load one cell with its six codes, runs cell_const, which ties
// both in place, then reads the results back with cell() and codes().
class CellConst : public ::testing::Test {
protected:
    void SetUp() override {
        saved_numspg = qp::numspg(1);
        saved_setting = qp::spgr(1).setting_choice;
        // cell_done marks a phase whose cell record has been taken. Left true by an earlier test,
        // it would make the next cell_const keep a stale record in cellp(1).
        qc::cell_done.fill(false);
    }
    void TearDown() override {
        qp::numspg(1) = saved_numspg;
        qp::spgr(1).setting_choice = saved_setting;
        qc::cell_done.fill(false);
        // The codes, the cell record and the working cell are zeroed, not restored: values that
        // stood there before a test do not survive it.
        qp::apar.fill(0.0f);
        qp::cellp(1) = krsl_crystal_metrics::crystal_cell_type{};
        cellx::aa = cellx::b = cellx::c = cellx::alpha = cellx::beta = cellx::gamma = 0.0f;
        cellx::al.fill(0.0f);
    }
    // The Laue class goes in through numspg(1). Only the codes are kept per pattern: the cellx
    // values hold one cell at a time, so set() must come right before the cell_const call it is
    // meant for.
    void set(int laue, std::string_view setting, std::array<float, 6> cell, std::array<float, 6> codes, int ipat = 1) {
        qp::numspg(1) = laue;
        qp::spgr(1).setting_choice = setting;
        cellx::aa = cell[0];
        cellx::b = cell[1];
        cellx::c = cell[2];
        cellx::alpha = cell[3];
        cellx::beta = cell[4];
        cellx::gamma = cell[5];
        // The cell codes are apar values 6 to 11 in the order a, b, c, alpha, beta, gamma: k = 0
        // writes the code of a to value 6, k = 5 that of gamma to value 11.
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

// The comparisons are exact because a tied length, angle or code is a copy of another one, or a
// constant such as 90, 120 or 0.
TEST_F(CellConst, EveryLaueClassTiesTheCellAndItsCodes) {
    struct row {
        const char* name;
        int laue;
        const char* setting;
        std::array<float, 6> cell_in, codes_in, cell_out, codes_out;
    };
    // Three different lengths and no angle of 90 or 120, so a tie that was not applied shows up:
    // 4/mmm has to turn b = 5 into 4 and all three angles into 90.
    const std::array<float, 6> free_cell = {4.0f, 5.0f, 6.0f, 80.0f, 95.0f, 100.0f};
    // A code is ten times the parameter number plus the multiplier, so 21 is parameter 2 with
    // multiplier 1. As all six differ, a copied code shows its source: in m-3m the 31 of b becomes
    // the 21 of a.
    const std::array<float, 6> codes6 = {21, 31, 41, 51, 61, 71};
    // In the hexagonal rows the last code comes out as that of a although gamma is held at 120, in
    // keeping with the reciprocal metric, where F equals A. A monoclinic cell with a blank setting
    // has no known unique axis and stays untied.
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
        // cell_done is not cleared between rows, so the ties must be applied whether or not the
        // record of the phase was already taken.
        qc::cell_const(1, 1);
        EXPECT_EQ(cell(), r.cell_out);
        EXPECT_EQ(codes(), r.codes_out);
    }
}

// The code 1.0 of a holds a multiplier but no number. It takes the next number, 5 + 1 = 6, and
// becomes 10 * 6 + 1 = 61, which the hexagonal ties then copy to b and gamma. The 31 of c already
// has a number and stays.
TEST_F(CellConst, RunningMaximumNumbersAFreeCodeOfA) {
    int maximum = 5;
    set(12, "", {4, 4, 6, 90, 90, 120}, {1.0f, 0, 31, 0, 0, 0});
    // A marker no metric element would have on its diagonal: if it is still there after the call,
    // the reciprocal metric was not computed.
    cellx::al.fill(-1.0f);
    qc::cell_const(1, 1, &maximum);
    EXPECT_EQ(maximum, 6);
    EXPECT_EQ(codes(), (std::array<float, 6>{61, 61, 31, 0, 0, 61}));
    EXPECT_FLOAT_EQ(cellx::al(1, 1), -1.0f); // with the running maximum nothing else is done
    EXPECT_FALSE(qc::cell_done(1));
    // A negative multiplier without a number becomes a new positive code.
    set(1, "", {4, 5, 6, 80, 95, 100}, {-0.5f, 0, 0, 0, 0, 0});
    // Number 7 gives 71: both the minus sign and the size 0.5 of the multiplier are dropped.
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
    // A code of 0 is not numbered, so a, b and c stay fixed, while the 1.0 of alpha becomes 81 and
    // is copied to beta and gamma.
    qc::cell_const(1, 1, &maximum);
    EXPECT_EQ(maximum, 8);
    EXPECT_EQ(codes(), (std::array<float, 6>{0, 0, 0, 81, 81, 81}));
}

TEST_F(CellConst, ReciprocalMetricAndTheCellOfThePhase) {
    set(12, "", {3.0f, 3.0f, 5.0f, 90, 90, 120}, {0, 0, 0, 0, 0, 0});
    // Without the running maximum the call goes on past the codes: it fills cellx::al and, for the
    // first pattern, the cell record.
    qc::cell_const(1, 1);
    // Hexagonal axes: A = B = 4 / (3 a^2), C = 1 / c^2, F = A, D = E = 0.
    EXPECT_NEAR(cellx::al(1, 1), 4.0 / 27.0, 1.0e-7);
    EXPECT_NEAR(cellx::al(2, 2), 4.0 / 27.0, 1.0e-7);
    EXPECT_NEAR(cellx::al(3, 3), 1.0 / 25.0, 1.0e-7);
    // The off-diagonal slots hold the whole factor of the cross term, twice the metric tensor
    // element: 2 * 2 / (3 * 9) = 4/27.
    EXPECT_NEAR(cellx::al(1, 2), 4.0 / 27.0, 1.0e-7);
    EXPECT_NEAR(cellx::al(1, 3), 0.0, 1.0e-7);
    EXPECT_NEAR(cellx::al(2, 3), 0.0, 1.0e-7);
    EXPECT_TRUE(qc::cell_done(1));
    EXPECT_FLOAT_EQ(qp::cellp(1).cell_par(1), 3.0f);
    // A second pattern: the metric of its cell, the cell record of the first kept.
    set(12, "", {3.1f, 3.1f, 5.0f, 90, 90, 120}, {0, 0, 0, 0, 0, 0}, 2);
    // cell_done(1) is already true here, so only the metric follows the new cell, with A = 4 / (3
    // * 9.61), about 0.1387.
    qc::cell_const(1, 2);
    EXPECT_NEAR(cellx::al(1, 1), 4.0 / (3.0 * 3.1 * 3.1), 1.0e-7);
    EXPECT_FLOAT_EQ(qp::cellp(1).cell_par(1), 3.0f);
}

// After the constraints of each class the reciprocal-metric slots give the
// 1/d^2 of the textbook formula of the crystal system (International Tables
// B, 1.1.2) for the constrained cell, for a few reflections.
TEST_F(CellConst, ReciprocalMetricGivesTheSpacingOfEveryCrystalSystem) {
    // It has to be constexpr: the lambdas below read it without a capture, and only a lambda
    // without captures converts to the function pointer type of formula.
    constexpr double rad = 3.14159265358979323846 / 180.0;
    using formula = double (*)(double, double, double, const std::array<double, 6>&);
    // In each formula c holds a, b, c and then the angles in degrees.
    const formula cubic = [](double h, double k, double l, const std::array<double, 6>& c) {
        return (h * h + k * k + l * l) / (c[0] * c[0]);
    };
    const formula tetragonal = [](double h, double k, double l, const std::array<double, 6>& c) {
        return (h * h + k * k) / (c[0] * c[0]) + l * l / (c[2] * c[2]);
    };
    const formula orthorhombic = [](double h, double k, double l, const std::array<double, 6>& c) {
        return h * h / (c[0] * c[0]) + k * k / (c[1] * c[1]) + l * l / (c[2] * c[2]);
    };
    const formula hexagonal = [](double h, double k, double l, const std::array<double, 6>& c) {
        return 4.0 * (h * h + h * k + k * k) / (3.0 * c[0] * c[0]) + l * l / (c[2] * c[2]);
    };
    // At alpha = 90 the cosine vanishes and this reduces to the cubic formula.
    const formula rhombohedral = [](double h, double k, double l, const std::array<double, 6>& c) {
        const double ca = std::cos(c[3] * rad), sa = std::sin(c[3] * rad);
        return ((h * h + k * k + l * l) * sa * sa + 2.0 * (h * k + k * l + h * l) * (ca * ca - ca)) /
               (c[0] * c[0] * (1.0 - 3.0 * ca * ca + 2.0 * ca * ca * ca));
    };
    // Only h and l are coupled. The sine squared on the k term cancels the common divisor, so 0 1
    // 0 gives 1 / b^2 = 0.04.
    const formula mono_b = [](double h, double k, double l, const std::array<double, 6>& c) {
        const double cb = std::cos(c[4] * rad), sb = std::sin(c[4] * rad);
        return (h * h / (c[0] * c[0]) + k * k * sb * sb / (c[1] * c[1]) + l * l / (c[2] * c[2]) -
                2.0 * h * l * cb / (c[0] * c[2])) / (sb * sb);
    };
    const formula mono_c = [](double h, double k, double l, const std::array<double, 6>& c) {
        const double cg = std::cos(c[5] * rad), sg = std::sin(c[5] * rad);
        return (h * h / (c[0] * c[0]) + k * k / (c[1] * c[1]) - 2.0 * h * k * cg / (c[0] * c[1])) / (sg * sg) +
               l * l / (c[2] * c[2]);
    };
    const formula mono_a = [](double h, double k, double l, const std::array<double, 6>& c) {
        const double ca = std::cos(c[3] * rad), sa = std::sin(c[3] * rad);
        return h * h / (c[0] * c[0]) +
               (k * k / (c[1] * c[1]) + l * l / (c[2] * c[2]) - 2.0 * k * l * ca / (c[1] * c[2])) / (sa * sa);
    };
    // Triclinic: 1/d^2 from the volume form of the reciprocal metric.
    const formula triclinic = [](double h, double k, double l, const std::array<double, 6>& c) {
        const double a = c[0], b = c[1], cc = c[2];
        const double ca = std::cos(c[3] * rad), cb = std::cos(c[4] * rad), cg = std::cos(c[5] * rad);
        const double sa = std::sin(c[3] * rad), sb = std::sin(c[4] * rad), sg = std::sin(c[5] * rad);
        // The squared volume of the cell divided by (abc)^2: 1 when all angles are 90, and
        // positive for any real cell.
        const double v2 = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
        return (h * h * sa * sa / (a * a) + k * k * sb * sb / (b * b) + l * l * sg * sg / (cc * cc) +
                2.0 * k * l * (cb * cg - ca) / (b * cc) + 2.0 * l * h * (cg * ca - cb) / (cc * a) +
                2.0 * h * k * (ca * cb - cg) / (a * b)) / v2;
    };
    // The constrained cell is written out by hand, so the expected spacing does not lean on the
    // ties made by cell_const.
    struct row {
        const char* name;
        int laue;
        const char* setting;
        std::array<double, 6> cell; // the cell of the system (what the constraints keep of the input)
        formula inv_d2;
    };
    const std::array<float, 6> input = {4.0f, 5.0f, 6.0f, 80.0f, 95.0f, 100.0f};
    const row rows[] = {
        {"-1", 1, "", {4, 5, 6, 80, 95, 100}, triclinic},
        {"2/m unique axis b", 2, "b1", {4, 5, 6, 90, 95, 90}, mono_b},
        {"2/m unique axis c", 2, "c1", {4, 5, 6, 90, 90, 100}, mono_c},
        {"2/m unique axis a", 2, "a1", {4, 5, 6, 80, 90, 90}, mono_a},
        {"mmm", 3, "", {4, 5, 6, 90, 90, 90}, orthorhombic},
        {"4/m", 4, "", {4, 4, 6, 90, 90, 90}, tetragonal},
        {"4/mmm", 5, "", {4, 4, 6, 90, 90, 90}, tetragonal},
        {"-3 R", 6, "", {4, 4, 4, 80, 80, 80}, rhombohedral},
        {"-3m R", 7, "", {4, 4, 4, 80, 80, 80}, rhombohedral},
        {"-3", 8, "", {4, 4, 6, 90, 90, 120}, hexagonal},
        {"-3m1", 9, "", {4, 4, 6, 90, 90, 120}, hexagonal},
        {"-31m", 10, "", {4, 4, 6, 90, 90, 120}, hexagonal},
        {"6/m", 11, "", {4, 4, 6, 90, 90, 120}, hexagonal},
        {"6/mmm", 12, "", {4, 4, 6, 90, 90, 120}, hexagonal},
        {"m-3", 13, "", {4, 4, 4, 90, 90, 90}, cubic},
        {"m-3m", 14, "", {4, 4, 4, 90, 90, 90}, cubic},
    };
    // The axial reflections test A, B and C one by one, those with two equal indices add a single
    // cross term each, and the last two mix signs, so a cross term of the wrong sign cannot pass.
    // For the hexagonal cell 1 -1 2 gives 4 / 48 + 4 / 36, about 0.1944.
    const int hkl[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, -1, 2}, {2, 3, -1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each class starts as a phase whose cell has not been recorded yet.
        qc::cell_done.fill(false);
        set(r.laue, r.setting, input, {0, 0, 0, 0, 0, 0});
        qc::cell_const(1, 1);
        for (const auto& m : hkl) {
            const double h = m[0], k = m[1], l = m[2];
            // The cross terms carry no factor 2 because the off-diagonal slots already include it.
            const double got = cellx::al(1, 1) * h * h + cellx::al(2, 2) * k * k + cellx::al(3, 3) * l * l +
                               cellx::al(2, 3) * k * l + cellx::al(1, 3) * h * l + cellx::al(1, 2) * h * k;
            const double want = r.inv_d2(h, k, l, r.cell);
            // The tolerance is relative, to suit single precision over spacings of different size.
            // It never drops to zero, as 0 0 0 is not in the list.
            EXPECT_NEAR(got, want, 2e-6 * want) << h << " " << k << " " << l;
        }
    }
}

} // namespace
