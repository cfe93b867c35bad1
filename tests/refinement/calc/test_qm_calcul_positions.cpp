// The first part of the per-reflection calculation alone (calcul_positions):
// the positions, d and widths of every reflection, the bits of the whole
// calculation's, for each profile kind, with and without refined
// parameters, and nothing of the intensity part written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "model/QM_Globals.h"
#include "calc/QM_Iterate_Calc_CW.h"
#include "reflections/QM_Reflections.h"
#include "refinement/engine_support.h"

namespace {

namespace qp = quelmark_params;
namespace lsq = qm_iterate_calc_cw;

std::uint32_t bits_of(float v) {
    std::uint32_t u = 0;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// What the assignment of reflections to points reads of reflection ir.
std::vector<std::uint32_t> positions_of(int ir) {
    return {bits_of(qp::refs(ir, 1, 1)), bits_of(qp::refs(ir, 2, 1)), bits_of(qp::refs(ir, 4, 1)),
            bits_of(qp::halfg(ir, 1)),   bits_of(qp::halfl(ir, 1)),   bits_of(qp::gam(ir, 1))};
}

class CalculPositions : public quelmark_test::engine_test {
protected:
    void SetUp() override {
        engine_test::SetUp();
        make_pattern(1501, 10.0f, 0.02f, 40, 50);
        qp::jbt(1) = 2; // profile matching: F^2 kept as given
        qp::ratio(1, 1) = 1.0f;
        qp::ratio(2, 1) = 0.0f;
        qp::rlim(1) = 0.0f;
        const int hkl[5][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 0, 0}, {2, 1, 0}};
        add_hkl_reflections(hkl);
        const float values[][2] = {{1, 0.5f},   {2, 0.3f},    {3, 0.02f},  {4, -0.01f}, {5, 0.03f},
                                   {6, 0.04f},  {7, 0.04f},   {8, 0.04f},  {15, 0.002f}, {16, 0.01f},
                                   {17, 0.4f},  {33, 0.05f},  {34, 0.002f}, {46, 0.01f}, {47, 0.02f},
                                   {48, 0.03f}};
        for (const auto& v : values) qp::par(1, static_cast<int>(v[0]), 1) = v[1];
        qp::glb(1, 1) = 0.03f;
        qp::glb(2, 1) = 0.02f;
        qp::glb(3, 1) = -0.01f;
        qp::istr(1) = qp::ismo(1) = qp::ishif(1) = qp::isi(1) = qp::jsol(1) = qp::iuvw(1) = 0;
    }
};

// For each profile (pseudo-Voigt, Thompson-Cox-Hastings, split
// pseudo-Voigt) with nothing refined and with the cell and widths refined:
// the positions and widths of calcul_positions after values that calcul
// left are those calcul gives, and the intensity part (F^2, the correction
// and the geometric factor, the slot's terms) is left as it was.
TEST_F(CalculPositions, GiveTheBitsOfTheWholeCalculation) {
    for (const int profile : {5, 7, 11}) {
        for (const bool refined : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "profile " << profile << (refined ? " refined" : ""));
            qp::npro(1, 1) = profile;
            qp::maxs = 0;
            for (int j : {3, 4, 5, 6}) qp::lpar(1, j, 1) = refined ? ++qp::maxs : 0;
            const int count = qp::num_refl(1, 1);
            // The same values in every field read before each of the two.
            const auto mark = [count](bool intensity) {
                for (int ir = 1; ir <= count; ++ir) {
                    qp::refs(ir, 1, 1) = qp::refs(ir, 2, 1) = qp::refs(ir, 4, 1) = -1.0f;
                    qp::halfg(ir, 1) = qp::halfl(ir, 1) = qp::gam(ir, 1) = -1.0f;
                    if (!intensity) continue;
                    qp::corr(ir, 1) = 7.0f;
                    qp::refs(ir, 3, 1) = 5.0f;
                    qp::ff(ir, 1) = 3.0f;
                }
            };
            bool g = false, l = false;
            std::vector<std::vector<std::uint32_t>> whole;
            mark(false);
            for (int ir = 1; ir <= count; ++ir) {
                lsq::calcul(ir, 1, g, l);
                whole.push_back(positions_of(ir));
            }
            mark(true);
            for (int ir = 1; ir <= count; ++ir) {
                lsq::calcul_positions(ir, 1, g, l);
                EXPECT_EQ(positions_of(ir), whole[static_cast<std::size_t>(ir - 1)]) << "reflection " << ir;
                EXPECT_EQ(qp::corr(ir, 1), 7.0f);
                EXPECT_EQ(qp::refs(ir, 3, 1), 5.0f);
                EXPECT_EQ(qp::ff(ir, 1), 3.0f);
            }
            // Restored for the next case.
            for (int ir = 1; ir <= count; ++ir) {
                qp::refs(ir, 3, 1) = 10.0f + static_cast<float>(ir);
                qp::ff(ir, 1) = 1000.0f * static_cast<float>(ir);
            }
        }
    }
}

} // namespace
