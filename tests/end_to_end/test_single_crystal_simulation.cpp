// The single-crystal simulation run as a user runs it: quelmark
// pbso4_sx_sim (anglesite PbSO4, Cry 4 with a UB matrix) computes the
// neutron F^2 of every generated reflection and writes them as its
// integrated-intensity file pbso4_sx_sim.int; a refinement run of the
// single-crystal example (its start values away from the simulated
// structure) reads that file back as observations and refines to the
// simulated structure, with the Becker-Coppens extinction models as with
// none.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "cycles/QM_Output_Cycles_Rpa.h"

namespace {

namespace qoc = qm_output_cycles;

class SxPbso4Simulation : public krsl_test::folder_test {};

// RF2 of the summary file (-1 when it holds none).
float summary_rf2(const std::filesystem::path& sum) {
    float rf2 = -1.0f;
    for (const auto& l : krsl_test::lines_of(krsl_test::slurp(sum)))
        if (l.rfind(" =>    RF2 -factor : ", 0) == 0) krsl_text_records::read_free(l.substr(22), rf2);
    return rf2;
}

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
    EXPECT_EQ(lines[1], "(3i4,2f13.4,i3,5f8.4)");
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
    const float rf2 = summary_rf2(dir / "back.sum");
    EXPECT_GE(rf2, 0.0f);
    EXPECT_LT(rf2, 0.5f);
}

// The text with the first occurrence of each `from` replaced by its `to`
// (each must be found).
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

// A simulation with a Becker-Coppens extinction model (2 Gaussian, 3
// Lorentzian; Q and T given) of F^2 and of F data, read back by a
// refinement of the same model (the example's, its start away from the
// simulated structure) reaches the simulated structure and fits the file:
// the extinction constants e1 e2 e3 of the file are those of the
// simulation.  The file
// once gave the simulation's factor y as e1 and q^2 as A, an extinction
// the simulation never made: RF2 of 20 % and more.
TEST_F(SxPbso4Simulation, BeckerCoppensExtinctionOfASimulationReadsBackAsSimulated) {
    const std::string sim = krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "pbso4_sx_sim.pcr");
    struct bc_case {
        const char* model;
        const char* itypdata;
    };
    for (const bc_case c : {bc_case{"2", "0"}, bc_case{"3", "1"}}) {
        SCOPED_TRACE(std::string("model ") + c.model + ", Itypdata " + c.itypdata);
        const std::string extinction = "  0.0500  2.0000  0.0000  0.0000  0.0000  0.0000  0.0000   " + std::string(c.model);
        const std::string ext_line = "  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000  0.0000   1";
        krsl_test::spit(dir / "bc.pcr", replaced(sim, {{ext_line, extinction},
                                                     {"  0.8400     0       0", std::string("  0.8400     ") +
                                                                                   c.itypdata + "       0"}}));
        ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, dir, {"bc"}).status, 0);
        // The refinement of the example, its start away from the simulated
        // structure, with the same extinction.
        const std::string back =
            replaced(krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "pbso4_sx.pcr"), {{ext_line, extinction}});
        krsl_test::spit(dir / "bc_back.pcr", back);
        std::filesystem::copy_file(dir / "bc.int", dir / "bc_back.int", std::filesystem::copy_options::overwrite_existing);
        const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"bc_back"});
        ASSERT_EQ(o.status, 0) << krsl_test::slurp(dir / "bc_back.out");
        const float rf2 = summary_rf2(dir / "bc_back.sum");
        EXPECT_GE(rf2, 0.0f);
        EXPECT_LT(rf2, 0.5f);
        std::vector<qoc::rpa_record_type> records;
        ASSERT_EQ(qoc::read_rpa_records(krsl_test::lines_of(krsl_test::slurp(dir / "bc_back.rpa")), records), "");
        bool pb = false;
        for (const auto& r : records) {
            if (r.tag != "ATOM " || r.texts.empty() || r.texts[0].rfind("Pb", 0) != 0) continue;
            ASSERT_GE(r.reals.size(), 4u);
            pb = true;
            EXPECT_NEAR(r.reals[0], 0.18790f, 2e-4f);
            EXPECT_NEAR(r.reals[2], 0.16710f, 2e-4f);
            EXPECT_NEAR(r.reals[3], 1.40f, 0.02f);
        }
        EXPECT_TRUE(pb);
    }
}

} // namespace
