// Corundum (examples/al2o3.pcr) with Rpa -1 writes the powder-profile CIF
// al2o3_prof.cif beside the control file: one block named after the data
// file, a row for every point of al2o3.xy and for every reflection of the
// first wavelength, the agreement factors of the summary, and gemmi,
// PyCifRW and cctbx read it without error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "end_to_end_support.h"
#include "library/test_support.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace fs = std::filesystem;

class CorundumProfileCif : public krsl_test::folder_test {};

TEST_F(CorundumProfileCif, RpaMinusOneWritesTheProfileCifTheReadersRead) {
    const fs::path d = end_to_end::example_folder(dir, "al2o3", {"al2o3.pcr", "al2o3.xy"});
    end_to_end::replace_in(d / "al2o3.pcr", "   0   0   1   0   0   0   0   0   0   1  10   1   0   0   0   0   0",
                           "   0   0   1   0   0   0   0   0   0   1  10  -1   0   0   0   0   0");
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    const std::vector<std::string> f = krsl_test::lines_of(krsl_test::slurp(d / "al2o3_prof.cif"));
    int blocks = 0, points = -1;
    for (const std::string& l : f) {
        if (l.rfind("data_", 0) == 0) {
            ++blocks;
            EXPECT_EQ(l, "data_al2o3");
        }
        if (l.rfind("_pd_proc_number_of_points", 0) == 0) {
            ASSERT_EQ(krsl_text_records::read_free(l.substr(25), points), 0);
        }
    }
    EXPECT_EQ(blocks, 1);
    // Every point of the data file (no excluded region): the lines of
    // al2o3.xy that hold a pair of numbers.
    int data_points = 0;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(d / "al2o3.xy"))) {
        float x, y;
        if (krsl_text_records::read_free(l, x, y) == 0) ++data_points;
    }
    EXPECT_EQ(points, data_points);
    const std::string out = krsl_test::slurp(d / "al2o3.out");
    EXPECT_EQ(out.find("al2o3_prof.cif"), std::string::npos);
    const cif_readers::outcome r = cif_readers::check(d, {"al2o3_prof.cif"});
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    EXPECT_EQ(r.tagged("ok").size(), 3u) << r.text();
}

// The profile-matching example (al2o3_pm, Jbt 2 with Jvi 10) has no
// structure factor: the phase column of its reflections was the count of
// its extracted reflections in radians, which the extraction stores in the
// same list ('   1   0  -2  6  1  o ...   57.30', 114.59, 171.89 ...), and
// is now "?"; its observed F^2 are those of the pass.
TEST_F(CorundumProfileCif, ProfileMatchingReflectionsHaveNoPhase) {
    const fs::path d = end_to_end::example_folder(dir, "pm", {"al2o3_pm.pcr", "al2o3.xy"});
    end_to_end::set_output_flags(d / "al2o3_pm.pcr", {{"Rpa", "-1"}});
    const krsl_test::program_outcome o = krsl_test::run_program(QUELMARK_EXE, d, {"al2o3_pm", "al2o3.xy"});
    ASSERT_EQ(o.status, 0);
    int rows = 0, positive = 0;
    for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(d / "al2o3_prof.cif"))) {
        const std::vector<std::string> w = krsl_test::words(l);
        if (w.size() != 10 || w[5] != "o") continue;
        ++rows;
        EXPECT_EQ(w[8], "?") << l;
        if (std::stod(w[6]) > 1.0) ++positive;
    }
    EXPECT_GT(rows, 30);
    EXPECT_GT(positive, rows / 2);
    const cif_readers::outcome r = cif_readers::check(d, {"al2o3_prof.cif"});
    ASSERT_TRUE(r.passed) << r.text();
}

// A profile-matching phase with extracted intensities (Jbt 2, Jvi 10) before
// the corundum structure in one pattern: the extraction stores its list in
// phasen by its count, and the Fourier file (Fou 1) of the structure phase
// gave its reflections those counts as their phases ('    1    0   -2
// 47.0965    2.0000 ...', 6, 10 ... where the structure factor's phase is
// 3.1604).  The rows of the structure phase, in the Fourier file and in the
// profile CIF, are those of the same job without the extraction (Jvi 0).
TEST_F(CorundumProfileCif, AnExtractingPhaseLeavesTheOtherPhasesTheirPhases) {
    std::vector<std::vector<std::string>> fourier(2), cif(2);
    for (int run = 0; run < 2; ++run) {
        const fs::path d = end_to_end::example_folder(dir, run == 0 ? "jvi10" : "jvi0",
                                                      {"fixture:final_files/al2o3_pm_beside_structure.pcr", "al2o3.xy"});
        const fs::path pcr = d / "al2o3_pm_beside_structure.pcr";
        end_to_end::set_output_flags(pcr, {{"Rpa", "-1"}});
        if (run == 1)
            end_to_end::replace_in(pcr, "\n  10   0   0   0   0   0  1.0000", "\n   0   0   0   0   0   0  1.0000");
        const krsl_test::program_outcome o =
            krsl_test::run_program(QUELMARK_EXE, d, {"al2o3_pm_beside_structure", "al2o3.xy"});
        ASSERT_EQ(o.status, 0);
        bool structure = false;
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(d / "al2o3_pm_beside_structure.fou"))) {
            if (l.rfind(" Phase No.:", 0) == 0) structure = l.rfind(" Phase No.:   2", 0) == 0;
            else if (structure) fourier[static_cast<std::size_t>(run)].push_back(l);
        }
        for (const std::string& l : krsl_test::lines_of(krsl_test::slurp(d / "al2o3_prof.cif"))) {
            const std::vector<std::string> w = krsl_test::words(l);
            if (w.size() == 10 && w[5] == "o" && w[4] == "2") cif[static_cast<std::size_t>(run)].push_back(l);
        }
    }
    ASSERT_GT(fourier[1].size(), 10u);
    EXPECT_EQ(fourier[0], fourier[1]);
    // The phases of a centrosymmetric structure with anomalous scattering:
    // near 0 or pi.
    for (const std::string& l : fourier[0]) {
        const std::vector<std::string> w = krsl_test::words(l);
        ASSERT_EQ(w.size(), 7u) << l;
        const double phi = std::stod(w[4]);
        EXPECT_LT(std::min(std::fabs(phi), std::fabs(phi - 3.14159265)), 0.2) << l;
    }
    ASSERT_GT(cif[1].size(), 10u);
    EXPECT_EQ(cif[0], cif[1]);
}

} // namespace
