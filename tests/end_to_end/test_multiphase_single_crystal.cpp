// The multiphase single-crystal example run as a user runs it: quelmark
// sx_two_phases with the shipped control file and its intensity file, whose
// lines name their own phase (anglesite PbSO4, phase 1, and rock salt NaCl,
// phase 2; neutron F^2 made by tools/gen_two_phase_multi_crystal.py with
// cctbx and seeded noise; every NaCl reflection of even indices measured
// together with a PbSO4 reflection as one observation).  From a start off
// in scales, coordinates and B values the run ends normally, the refined
// values lie within three standard deviations of the generating structures,
// and the final report, the profile file of the observations and the
// viewer files of both phases are written.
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

class SxTwoPhases : public krsl_test::folder_test {};

struct mp_atom_case {
    const char* label;
    float x, y, z, b;
    bool fixed_xyz;
};

TEST_F(SxTwoPhases, RunEndsNormallyAndReachesBothGeneratingStructures) {
    for (const char* f : {"sx_two_phases.pcr", "sx_two_phases.int"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sx_two_phases"});
    ASSERT_EQ(o.status, 0);
    // The structure files of the final calculation (the viewer file of each
    // phase) are written as for any other pattern.
    for (const char* f : {"sx_two_phases.out", "sx_two_phases.sum", "sx_two_phases.rpa", "sx_two_phases_1.prf",
                          "sx_two_phases1.qst", "sx_two_phases2.qst"})
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    std::vector<qoc::rpa_record_type> records;
    ASSERT_EQ(qoc::read_rpa_records(krsl_test::lines_of(krsl_test::slurp(dir / "sx_two_phases.rpa")), records), "");
    // The values of tools/gen_two_phase_multi_crystal.py.
    const mp_atom_case atoms[] = {
        {"Pb", 0.18790f, 0.25f, 0.16710f, 1.40f, false}, {"S", 0.06540f, 0.25f, 0.68410f, 0.70f, false},
        {"O1", 0.90750f, 0.25f, 0.59510f, 1.60f, false}, {"O2", 0.19370f, 0.25f, 0.54320f, 1.60f, false},
        {"O3", 0.08110f, 0.02720f, 0.80860f, 1.40f, false}, {"Na", 0.0f, 0.0f, 0.0f, 1.10f, true},
        {"Cl", 0.5f, 0.5f, 0.5f, 0.95f, true},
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
            const std::size_t i = static_cast<std::size_t>(k);
            if ((k < 3 && a.fixed_xyz) || (k == 1 && a.y == 0.25f)) {
                EXPECT_FLOAT_EQ(rec->reals[i], expected[k]);
                continue;
            }
            EXPECT_GT(rec->sigmas[i], 0.0f) << k;
            EXPECT_LE(std::fabs(rec->reals[i] - expected[k]), 3.0f * rec->sigmas[i]) << k;
        }
    }
    // The final report of the pattern: a chi2 near 1, small R-factors, one
    // RF2 for each phase.
    const auto sum = krsl_test::lines_of(krsl_test::slurp(dir / "sx_two_phases.sum"));
    float chi2 = -1.0f, rf2 = -1.0f;
    for (const auto& l : sum) {
        if (l.rfind(" =>    Chi2(Intens): ", 0) == 0) krsl_text_records::read_free(l.substr(22), chi2);
        if (l.rfind(" =>    RF2 -factor : ", 0) == 0) krsl_text_records::read_free(l.substr(22), rf2);
    }
    EXPECT_GT(chi2, 0.7f);
    EXPECT_LT(chi2, 1.3f);
    EXPECT_GT(rf2, 0.0f);
    EXPECT_LT(rf2, 8.0f);
    const auto out = krsl_test::lines_of(krsl_test::slurp(dir / "sx_two_phases.out"));
    int phase_lines = 0;
    for (const auto& l : out)
        if (l.rfind(" => Phase:  1:  'RF2'-factor: ", 0) == 0 || l.rfind(" => Phase:  2:  'RF2'-factor: ", 0) == 0)
            ++phase_lines;
    EXPECT_GE(phase_lines, 2);
    // The profile file: its three header records, then one record per
    // observation in ascending sin(theta)/lambda, the first one the
    // observation of NaCl 0 2 0 with PbSO4 1 0 1.
    const auto prf = krsl_test::lines_of(krsl_test::slurp(dir / "sx_two_phases_1.prf"));
    ASSERT_GT(prf.size(), 4u);
    EXPECT_EQ(prf[0], " PbSO4 and NaCl crystals, multiphase single-crystal neutron F2");
    EXPECT_EQ(prf[1], "sx_multiphase ");
    EXPECT_EQ(prf[2].rfind(" Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma   Contributing", 0), 0u);
    EXPECT_NE(prf[3].find("(   0   2   0 2  1)(   1   0   1 1  1)"), std::string::npos) << prf[3];
    float last = 0.0f;
    for (std::size_t i = 3; i < prf.size(); ++i) {
        float s = 0.0f;
        krsl_text_records::read_free(prf[i].substr(0, 12), s);
        EXPECT_GE(s, last) << prf[i];
        last = s;
    }
}

// The example asked as a simulation (Cry = 4 on its global job line): a
// multiphase list is not simulated, so the run stops at the pattern's job
// line, naming it, instead of refining; the control file is left as it was.
TEST_F(SxTwoPhases, SimulationOfTheListStopsAtItsJobLine) {
    std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / "sx_two_phases.int", dir / "sx_two_phases.int");
    auto lines = krsl_test::lines_of(krsl_test::slurp(std::filesystem::path(QUELMARK_EXAMPLES) / "sx_two_phases.pcr"));
    ASSERT_GT(lines.size(), 5u);
    ASSERT_EQ(lines[4], "   2   0   0   0   0   0   0");
    lines[4] = "   2   0   0   0   4   0   0";
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    krsl_test::spit(dir / "sx_two_phases.pcr", text);
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"sx_two_phases"});
    EXPECT_NE(o.status, 0);
    bool named = false;
    for (const auto& l : o.console)
        named = named || l.find("line 7: the job line of pattern 1 gives Int = 2 with Cry = 4: the simulation of a "
                                "multiphase list is not available") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_EQ(krsl_test::slurp(dir / "sx_two_phases.pcr"), text);
    EXPECT_FALSE(std::filesystem::exists(dir / "sx_two_phases_1.prf"));
}

} // namespace
