// Corundum (examples/al2o3.pcr) with Rpa -1 writes the powder-profile CIF
// al2o3_prof.cif beside the control file: one block named after the data
// file, a row for every point of al2o3.xy and for every reflection of the
// first wavelength, the agreement factors of the summary, and gemmi,
// PyCifRW and cctbx read it without error.
#include <gtest/gtest.h>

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

} // namespace
