// The single-crystal example run as a user runs it: quelmark pbso4_sx in a
// folder of its own with the shipped control file and its F^2 file
// (anglesite PbSO4 in P n m a, neutron F^2 made by
// tools/gen_pbso4_single_crystal.py with cctbx and seeded noise).  The run
// ends normally, writes the listing, the summary, the run-parameter file and
// the list of badly fitted reflections, and the refined coordinates and B
// values lie within three standard deviations of the generating structure.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "cycles/QM_Output_Cycles_Rpa.h"

namespace {

namespace qoc = qm_output_cycles;

class SxPbso4Refinement : public krsl_test::folder_test {};

struct sx_atom_case {
    const char* label;
    float x, y, z, b;
};

TEST_F(SxPbso4Refinement, RunEndsNormallyAndReachesTheGeneratingStructure) {
    for (const char* f : {"pbso4_sx.pcr", "pbso4_sx.int"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"pbso4_sx"});
    ASSERT_EQ(o.status, 0);
    for (const char* f : {"pbso4_sx.out", "pbso4_sx.sum", "pbso4_sx.rpa", "pbso4_sx_bad_refl.hkl"})
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    std::vector<qoc::rpa_record_type> records;
    ASSERT_EQ(qoc::read_rpa_records(krsl_test::lines_of(krsl_test::slurp(dir / "pbso4_sx.rpa")), records), "");
    // The values of tools/gen_pbso4_single_crystal.py; y of the atoms on
    // the mirror is fixed at 1/4.
    const sx_atom_case atoms[] = {
        {"Pb", 0.18790f, 0.25f, 0.16710f, 1.40f}, {"S", 0.06540f, 0.25f, 0.68410f, 0.70f},
        {"O1", 0.90750f, 0.25f, 0.59510f, 1.60f}, {"O2", 0.19370f, 0.25f, 0.54320f, 1.60f},
        {"O3", 0.08110f, 0.02720f, 0.80860f, 1.40f},
    };
    for (const auto& a : atoms) {
        SCOPED_TRACE(a.label);
        const qoc::rpa_record_type* rec = nullptr;
        for (const auto& r : records) {
            if (r.tag != "ATOM " || r.texts.empty()) continue;
            std::string t = r.texts[0];
            while (!t.empty() && t.back() == ' ') t.pop_back();
            if (t == a.label) rec = &r;
        }
        ASSERT_NE(rec, nullptr);
        ASSERT_GE(rec->reals.size(), 4u);
        ASSERT_GE(rec->sigmas.size(), 4u);
        const float expected[4] = {a.x, a.y, a.z, a.b};
        for (int k = 0; k < 4; ++k) {
            if (k == 1 && a.y == 0.25f) {
                EXPECT_FLOAT_EQ(rec->reals[1], 0.25f);
                continue;
            }
            const std::size_t i = static_cast<std::size_t>(k);
            EXPECT_GT(rec->sigmas[i], 0.0f) << k;
            EXPECT_LE(std::fabs(rec->reals[i] - expected[k]), 3.0f * rec->sigmas[i]) << k;
        }
    }
    // The final report of the phase: a chi2 near 1 and small R-factors.
    const auto sum = krsl_test::lines_of(krsl_test::slurp(dir / "pbso4_sx.sum"));
    float chi2 = -1.0f, rf2 = -1.0f;
    for (const auto& l : sum) {
        if (l.rfind(" =>    Chi2(Intens): ", 0) == 0) krsl_text_records::read_free(l.substr(22), chi2);
        if (l.rfind(" =>    RF2 -factor : ", 0) == 0) krsl_text_records::read_free(l.substr(22), rf2);
    }
    EXPECT_GT(chi2, 0.7f);
    EXPECT_LT(chi2, 1.3f);
    EXPECT_GT(rf2, 0.0f);
    EXPECT_LT(rf2, 8.0f);
}

} // namespace
