// The derived cell of the phase profile block for every crystal system:
// random cells, written with their constrained values disturbed, are read
// through the control-file reader; the constrained cell follows the crystal
// system, and the six reciprocal-metric slots give 1/d^2 = A h^2 + B k^2 +
// C l^2 + D kl + E hl + F hk equal to 1/d^2 computed from the constrained
// cell by the textbook formula, for random reflections.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

// How a crystal system ties the cell: which values follow others and which
// angles are fixed.
enum class system_kind { triclinic, mono_a, mono_b, mono_c, orthorhombic, tetragonal, hexagonal, rhombohedral, cubic };

struct system_case {
    const char* name;
    const char* group;
    system_kind kind;
};

// The cell the constraints make of a free random cell.
void constrain(system_kind kind, double c[6]) {
    switch (kind) {
    case system_kind::triclinic: break;
    case system_kind::mono_a: c[4] = c[5] = 90; break;
    case system_kind::mono_b: c[3] = c[5] = 90; break;
    case system_kind::mono_c: c[3] = c[4] = 90; break;
    case system_kind::orthorhombic: c[3] = c[4] = c[5] = 90; break;
    case system_kind::tetragonal: c[1] = c[0]; c[3] = c[4] = c[5] = 90; break;
    case system_kind::hexagonal: c[1] = c[0]; c[3] = c[4] = 90; c[5] = 120; break;
    case system_kind::rhombohedral: c[1] = c[2] = c[0]; c[4] = c[5] = c[3]; break;
    case system_kind::cubic: c[1] = c[2] = c[0]; c[3] = c[4] = c[5] = 90; break;
    }
}

class PcrMetric : public phase_test {};

TEST_F(PcrMetric, ReciprocalMetricSlotsGiveTheSpacingOfEveryReflection) {
    const system_case cases[] = {
        {"triclinic", "P -1", system_kind::triclinic},
        {"monoclinic, unique axis a", "P 2/m 1 1", system_kind::mono_a},
        {"monoclinic, unique axis b", "P 1 2/m 1", system_kind::mono_b},
        {"monoclinic, unique axis c", "P 1 1 2/m", system_kind::mono_c},
        {"monoclinic C 1 2/c 1", "C 1 2/c 1", system_kind::mono_b},
        {"orthorhombic", "P m m m", system_kind::orthorhombic},
        {"tetragonal 4/m", "P 4/m", system_kind::tetragonal},
        {"tetragonal 4/mmm", "P 4/m m m", system_kind::tetragonal},
        {"trigonal -3 on hexagonal axes", "R -3", system_kind::hexagonal},
        {"trigonal -3m1", "P -3 m 1", system_kind::hexagonal},
        {"trigonal -31m", "P -3 1 m", system_kind::hexagonal},
        {"rhombohedral axes", "R -3 m:R", system_kind::rhombohedral},
        {"hexagonal", "P 6/m m m", system_kind::hexagonal},
        {"cubic m-3", "P m -3", system_kind::cubic},
        {"cubic m-3m", "P m -3 m", system_kind::cubic},
    };
    std::mt19937 gen(20260218);
    std::uniform_real_distribution<double> length(2.5, 15.0), angle(60.0, 118.0), wobble(-0.6, 0.6);
    std::uniform_int_distribution<int> index(-9, 9);
    for (const system_case& sc : cases) {
        for (int trial = 0; trial < 3; ++trial) {
            double cell[6];
            double volume2 = 0.0;
            do {
                for (int k = 0; k < 3; ++k) cell[k] = length(gen);
                for (int k = 3; k < 6; ++k) cell[k] = angle(gen);
                constrain(sc.kind, cell);
                const double rad = std::acos(-1.0) / 180.0;
                const double ca = std::cos(cell[3] * rad), cb = std::cos(cell[4] * rad), cg = std::cos(cell[5] * rad);
                volume2 = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
            } while (volume2 < 0.05);
            // The file gives the tied values slightly off: the constraints put them right.
            double written[6];
            for (int k = 0; k < 6; ++k) written[k] = cell[k];
            double expected[6];
            for (int k = 0; k < 6; ++k) expected[k] = cell[k];
            for (int k = 0; k < 6; ++k) {
                double probe[6];
                for (int j = 0; j < 6; ++j) probe[j] = cell[j];
                probe[k] += 1.0; // a value the constraints overwrite does not survive them
                constrain(sc.kind, probe);
                if (std::fabs(probe[k] - cell[k]) < 1.0e-9) written[k] += wobble(gen) * (k < 3 ? 0.05 : 1.0);
            }
            single_phase ph;
            ph.group = sc.group;
            ph.cell = krsl_text_records::format("(3f12.6,3f12.5)", written[0], written[1], written[2], written[3],
                                                written[4], written[5]);
            single_section s;
            s.phases = {ph.text()};
            SCOPED_TRACE(std::string(sc.name) + ", cell " + ph.cell);
            ASSERT_TRUE(read_single(single_file(), s)) << position();
            for (int k = 1; k <= 6; ++k) EXPECT_NEAR(qp::savec(1, k, 1), expected[k - 1], 2.0e-5 * expected[k - 1]) << k;
            for (int n = 0; n < 40; ++n) {
                int h = index(gen), k = index(gen), l = index(gen);
                if (h == 0 && k == 0 && l == 0) h = 1;
                auto A = [](int s) { return static_cast<double>(qp::par(1, s, 1)); };
                const double slots = A(6) * h * h + A(7) * k * k + A(8) * l * l + A(9) * k * l + A(10) * h * l +
                                     A(11) * h * k;
                const double e = inverse_d2(expected, h, k, l);
                EXPECT_NEAR(slots, e, 5.0e-6 * e) << h << " " << k << " " << l;
            }
        }
    }
}

} // namespace
