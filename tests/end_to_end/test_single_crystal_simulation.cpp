// The single-crystal simulation run as a user runs it: quelmark
// pbso4_sx_sim (anglesite PbSO4, Cry 4 with a UB matrix) computes the
// neutron F^2 of every generated reflection and writes them as its
// integrated-intensity file pbso4_sx_sim.int; a refinement run of the
// single-crystal example (its start values away from the simulated
// structure) reads that file back as observations and refines to the
// simulated structure.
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

class SxPbso4Simulation : public krsl_test::folder_test {};

struct sim_atom_case {
    const char* label;
    float x, y, z, b;
};

TEST_F(SxPbso4Simulation, SimulatedFileIsReadBackAndRefinedToTheSimulatedStructure) {
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "pbso4_sx_sim.pcr", dir / "pbso4_sx_sim.pcr");
    const krsl_test::program_outcome sim = krsl_test::run_program(QUELMARK_EXE, dir, {"pbso4_sx_sim"});
    ASSERT_EQ(sim.status, 0);
    const auto lines = krsl_test::lines_of(krsl_test::slurp(dir / "pbso4_sx_sim.int"));
    // Title, layout, wavelength comment and line, three UB rows, column
    // comment, then one line per reflection.
    ASSERT_GT(lines.size(), 200u);
    EXPECT_EQ(lines[1], "(3i4,2f13.4,i3,4f8.4)");
    int positive = 0;
    for (std::size_t k = 8; k < lines.size(); ++k) {
        if (lines[k].size() < 38) continue;
        float g = -1.0f;
        krsl_text_records::read_free(lines[k].substr(12, 13), g);
        EXPECT_GE(g, 0.0f) << lines[k];
        if (g > 0.0f) ++positive;
    }
    EXPECT_GT(positive, 200);
    // The refinement of the example, its start away from the simulated
    // structure, against the simulated file.
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "pbso4_sx.pcr", dir / "back.pcr");
    std::filesystem::copy_file(dir / "pbso4_sx_sim.int", dir / "back.int");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"back"});
    ASSERT_EQ(o.status, 0);
    std::vector<qoc::rpa_record_type> records;
    ASSERT_EQ(qoc::read_rpa_records(krsl_test::lines_of(krsl_test::slurp(dir / "back.rpa")), records), "");
    const sim_atom_case atoms[] = {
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
        // Noise-free data: the refined values are those simulated (the file
        // keeps four decimals of each F^2).
        EXPECT_NEAR(rec->reals[0], a.x, 2e-4f);
        EXPECT_NEAR(rec->reals[1], a.y, 2e-4f);
        EXPECT_NEAR(rec->reals[2], a.z, 2e-4f);
        EXPECT_NEAR(rec->reals[3], a.b, 0.02f);
    }
    const auto sum = krsl_test::lines_of(krsl_test::slurp(dir / "back.sum"));
    float rf2 = -1.0f;
    for (const auto& l : sum)
        if (l.rfind(" =>    RF2 -factor : ", 0) == 0) krsl_text_records::read_free(l.substr(22), rf2);
    EXPECT_GE(rf2, 0.0f);
    EXPECT_LT(rf2, 0.5f);
}

} // namespace
