// The profile-matching example al2o3_pm run as a user runs it, and then the
// structure refined against what it extracted: quelmark al2o3_pm al2o3.xy
// extracts the intensities of corundum (R -3 c given by its symbol with
// Isy 0, the phase's own ordinary group) and, with Jvi 10, writes the clusters of
// overlapping reflections to al2o3_pm1_cltr.int; quelmark al2o3_clusters
// al2o3_pm1_cltr.int reads that file as X-ray powder clusters and refines
// the scale, z of Al, x of O and both B values.  The refined values lie
// within three standard deviations of those that generated the pattern
// (tools/gen_corundum_pattern.py).
//
// The Rietveld example with Fou 6 writes the maximum-entropy data set and
// preference file of its phase, the data set with one line per reflection
// of the pass and the count of those lines in its header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"
#include "cycles/QM_Output_Cycles_Rpa.h"
#include "end_to_end/end_to_end_support.h"

namespace {

namespace qoc = qm_output_cycles;

class CorundumClusters : public krsl_test::folder_test {};

TEST_F(CorundumClusters, ProfileMatchingClustersRefinedAsPowderClusters) {
    const krsl_test::scoped_environment home("QUELMARK", KRSL_QUELMARK_DIR);
    for (const char* f : {"al2o3_pm.pcr", "al2o3.xy", "al2o3_clusters.pcr"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    const krsl_test::program_outcome first = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3_pm", "al2o3.xy"});
    ASSERT_EQ(first.status, 0);
    const std::vector<std::string> cltr = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3_pm1_cltr.int"));
    ASSERT_GT(cltr.size(), 30u);
    EXPECT_EQ(cltr[0].substr(0, 13), "! Phase No.: ");
    EXPECT_EQ(krsl_text_records::trim(cltr[1]), "(3i4,2f16.5,i4,3f14.4)");
    EXPECT_EQ(cltr[2], "  1.54056   0   2    0.0000");
    EXPECT_EQ(cltr[3], "    0.7897    0.0000    0.0000");
    // Every reflection of the list is written once, merged ones with -1.
    int merged = 0;
    for (std::size_t k = 4; k < cltr.size(); ++k)
        if (cltr[k].substr(12, 16) == "        -1.00000") ++merged;
    EXPECT_GT(merged, 0);
    // The reflections are those of R -3 c (Laue class -3 m, the lattice and
    // glide conditions), not of an empty group: cctbx counts 43 independent
    // ones from 20 to 120 degrees (tools/count_corundum_reflections.py).
    EXPECT_EQ(cltr.size() - 4, 43u);
    const std::string pm = krsl_test::slurp(dir / "al2o3_pm.out");
    EXPECT_EQ(pm.find("Shubnikov"), std::string::npos);
    EXPECT_NE(pm.find(" => Laue symmetry "), std::string::npos);
    for (std::size_t k = 4; k < cltr.size(); ++k) {
        int h = 0, kk = 0, l = 0;
        ASSERT_EQ(std::sscanf(cltr[k].c_str(), "%4d%4d%4d", &h, &kk, &l), 3) << cltr[k];
        EXPECT_EQ(((-h + kk + l) % 3 + 3) % 3, 0) << cltr[k]; // obverse R centring
        // The c glide: l even in the zones h -h 0 l, h 0 -h l and 0 k -k l.
        if (h == -kk || kk == 0 || h == 0) { EXPECT_EQ(((l % 2) + 2) % 2, 0) << cltr[k]; }
    }

    const krsl_test::program_outcome second =
        krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3_clusters", "al2o3_pm1_cltr.int"});
    ASSERT_EQ(second.status, 0);
    const std::string out = krsl_test::slurp(dir / "al2o3_clusters.out");
    EXPECT_NE(out.find(" -> Type of data:  Powder integrated intensities of peak-clusters (C.W.)"), std::string::npos);
    std::vector<qoc::rpa_record_type> records;
    ASSERT_EQ(qoc::read_rpa_records(krsl_test::lines_of(krsl_test::slurp(dir / "al2o3_clusters.rpa")), records), "");
    const struct {
        const char* label;
        int index;
        float generated;
    } checks[] = {{"Al", 2, 0.35216f}, {"Al", 3, 0.25f}, {"O", 0, 0.30624f}, {"O", 3, 0.30f}};
    for (const auto& c : checks) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.index));
        const qoc::rpa_record_type* rec = nullptr;
        for (const auto& r : records)
            if (r.tag == "ATOM " && !r.texts.empty() && krsl_text_records::trim(r.texts[0]) == c.label) rec = &r;
        ASSERT_NE(rec, nullptr);
        const std::size_t i = static_cast<std::size_t>(c.index);
        ASSERT_GT(rec->sigmas.size(), i);
        EXPECT_GT(rec->sigmas[i], 0.0f);
        EXPECT_LE(std::fabs(rec->reals[i] - c.generated), 3.0f * rec->sigmas[i]);
    }
    float rf2 = -1.0f;
    for (const auto& l : krsl_test::lines_of(krsl_test::slurp(dir / "al2o3_clusters.sum")))
        if (l.rfind(" =>    RF2 -factor : ", 0) == 0) krsl_text_records::read_free(l.substr(22), rf2);
    EXPECT_GT(rf2, 0.0f);
    EXPECT_LT(rf2, 3.0f);
}

TEST_F(CorundumClusters, MaximumEntropyFilesOfARietveldRun) {
    for (const char* f : {"al2o3.pcr", "al2o3.xy"})
        std::filesystem::copy_file(std::filesystem::path(QUELMARK_EXAMPLES) / f, dir / f);
    end_to_end::replace_in(dir / "al2o3.pcr", "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
                           "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   6   0   0");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, dir, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> mem = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3_dys_01.mem"));
    ASSERT_GT(mem.size(), 17u);
    EXPECT_EQ(mem[10], "  167    1  128  128  128");
    int nref1 = -1;
    ASSERT_EQ(krsl_text_records::read_free(mem[15], nref1), 0);
    EXPECT_EQ(nref1, static_cast<int>(mem.size()) - 17);
    EXPECT_EQ(mem[16], "#  h   k   l      Fo(R)          Fo(I)        sigma(F)");
    // F(000): 12 Al and 18 O with f' of Cu K-alpha, about 300 electrons.
    int f000 = 0;
    float lambda = 0.0f;
    ASSERT_EQ(krsl_text_records::read_free(mem[13], f000, lambda), 0);
    EXPECT_NEAR(f000, 303, 2);
    const std::vector<std::string> prf = krsl_test::lines_of(krsl_test::slurp(dir / "al2o3_dys_01.prf"));
    ASSERT_GT(prf.size(), 14u);
    EXPECT_EQ(prf[3], "al2o3_dys_01.mem");
    EXPECT_EQ(prf[14], " 0");
}

} // namespace
