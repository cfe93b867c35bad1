// The VESTA grid files: the layout byte for byte in both widths, the grid
// kind, titles, names, sections of larger arrays and the failures to open
// and to write.  No packaged program reads these files: the byte table is
// the test.
#include <gtest/gtest.h>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "export_vtk/KRSL_Export_Vtk.h"
#include "library/export_vtk/export_support.h"
#include "library/test_support.h"

namespace vtk = krsl_export_vtk;
namespace ktr = krsl_text_records;
namespace crys = krsl_crystal_metrics;
using namespace export_test;

namespace {

class VestaGrid : public krsl_test::folder_test {
protected:
    VestaGrid() { crys::set_crystal_cell({5.1f, 6.2f, 7.3f}, {91.0f, 102.5f, 88.25f}, cell); }
    crys::crystal_cell_type cell;
    scoped_vtk_error keep;
};

// The header of a grid file as the format lays it out.
std::string header(const std::string& title79, int kind, int n1, int n2, int n3, const crys::crystal_cell_type& c) {
    std::string b;
    for (int v : {3, 0, 0, 0}) put_i32(b, v);
    b += title79;
    b += '\n';
    for (int v : {kind, 0, 1, 3, n1, n2, n3, n1 * n2 * n3}) put_i32(b, v);
    for (long i = 1; i <= 3; ++i) put_f32(b, c.cell_par(i));
    for (long i = 1; i <= 3; ++i) put_f32(b, c.cell_ang(i));
    return b;
}

} // namespace

TEST_F(VestaGrid, TwoByThreeByFourByteForByteInBothWidths) {
    ktr::array3<float> g("grid", 1, 2, 1, 3, 1, 4);
    ktr::array3<double> h("grid", 1, 2, 1, 3, 1, 4);
    for (long k = 1; k <= 4; ++k)
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 2; ++i) {
                g(i, j, k) = 100.0f * i + 10.0f * j + k + 0.25f;
                h(i, j, k) = 100.0 * i + 10.0 * j + k + 1.0 / 3.0;
            }
    vtk::write_grid_vesta_cp(g, cell, "spin density", path("map"), "p");
    vtk::write_grid_vesta_dp(h, cell, "spin density", path("map_dp"), "P");
    EXPECT_FALSE(vtk::vtk_error);
    const std::string title = ktr::padded("spin density", 79);
    std::string expect = header(title, 1, 2, 3, 4, cell);
    ASSERT_EQ(expect.size(), 152u);
    std::string expect_dp = expect;
    for (long k = 1; k <= 4; ++k)
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 2; ++i) {
                put_f32(expect, g(i, j, k));
                put_f64(expect_dp, h(i, j, k));
            }
    const std::string got = krsl_test::slurp(path("map.pgrid"));
    const std::string got_dp = krsl_test::slurp(path("map_dp.pgrid"));
    EXPECT_EQ(got.size(), 152u + 96u);
    EXPECT_EQ(got_dp.size(), 152u + 192u);
    EXPECT_EQ(got, expect);
    EXPECT_EQ(got_dp, expect_dp);
    // The counts at offsets 112 to 124, the kind word at 96.
    EXPECT_EQ(i32_at(got, 112), 2);
    EXPECT_EQ(i32_at(got, 116), 3);
    EXPECT_EQ(i32_at(got, 120), 4);
    EXPECT_EQ(i32_at(got, 124), 24);
    EXPECT_EQ(i32_at(got, 96), 1);
    // (2, 1, 1) is the second value written, (1, 2, 1) the third.
    EXPECT_EQ(f32_at(got, 156), g(2, 1, 1));
    EXPECT_EQ(f32_at(got, 160), g(1, 2, 1));
    EXPECT_EQ(f64_at(got_dp, 160), h(2, 1, 1));
}

TEST_F(VestaGrid, KindCodesExtensionsAndWords) {
    ktr::array3<float> g("grid", 1, 1, 1, 1, 1, 1, 7.0f);
    const struct {
        const char* code;
        const char* ext;
        int kind;
    } cases[] = {{"P", ".pgrid", 1}, {"p", ".pgrid", 1}, {"P  ", ".pgrid", 1}, {"G", ".ggrid", 0},
                 {"x", ".ggrid", 0}, {"", ".ggrid", 0},  {"PP", ".ggrid", 0}, {" P", ".ggrid", 0}};
    int k = 0;
    for (const auto& c : cases) {
        const std::string base = path("g" + std::to_string(++k));
        vtk::write_grid_vesta_cp(g, cell, "t", base, c.code);
        const std::string b = krsl_test::slurp(base + c.ext);
        ASSERT_EQ(b.size(), 156u) << "code '" << c.code << "'";
        EXPECT_EQ(i32_at(b, 96), c.kind) << "code '" << c.code << "'";
    }
    EXPECT_FALSE(vtk::vtk_error);
}

TEST_F(VestaGrid, TitlesAreCutOrPaddedTo79Characters) {
    ktr::array3<float> g("grid", 1, 1, 1, 1, 1, 1);
    const std::string t20 = "twenty characters..";
    const std::string t150 = std::string(75, 'a') + "BCDEFGHIJ" + std::string(66, 'z');
    vtk::write_grid_vesta_cp(g, cell, t20 + "x", path("t20"), "P");
    vtk::write_grid_vesta_cp(g, cell, t150, path("t150"), "P");
    const std::string a = krsl_test::slurp(path("t20.pgrid")), b = krsl_test::slurp(path("t150.pgrid"));
    EXPECT_EQ(a.substr(16, 80), t20 + "x" + std::string(59, ' ') + "\n");
    EXPECT_EQ(b.substr(16, 80), t150.substr(0, 79) + "\n");
}

TEST_F(VestaGrid, SectionsAndOtherBoundsAreWrittenAsFreshArrays) {
    // Bounds 0..1, -1..1, 5..8 and the section (every second of 1..4, 2..4,
    // 1..4) of a larger array: the same bytes as a fresh 2 x 3 x 4 array.
    ktr::array3<float> fresh("fresh", 1, 2, 1, 3, 1, 4), shifted("shifted", 0, 1, -1, 1, 5, 8);
    ktr::array3<float> big("big", 1, 4, 1, 4, 1, 4);
    for (long k = 1; k <= 4; ++k)
        for (long j = 1; j <= 4; ++j)
            for (long i = 1; i <= 4; ++i) big(i, j, k) = static_cast<float>(i * 1000 + j * 100 + k);
    for (long k = 1; k <= 4; ++k)
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 2; ++i) {
                fresh(i, j, k) = big(2 * i - 1, j + 1, k);
                shifted(i - 1, j - 2, k + 4) = fresh(i, j, k);
            }
    const ktr::nd_view<const float, 3> section =
        ktr::nd_view<const float, 3>(big).section(1, 1, 4, 2).section(2, 2, 4);
    vtk::write_grid_vesta_cp(fresh, cell, "g", path("fresh"), "G");
    vtk::write_grid_vesta_cp(shifted, cell, "g", path("shifted"), "G");
    vtk::write_grid_vesta_cp(section, cell, "g", path("section"), "G");
    const std::string f = krsl_test::slurp(path("fresh.ggrid"));
    ASSERT_EQ(f.size(), 248u);
    EXPECT_EQ(krsl_test::slurp(path("shifted.ggrid")), f);
    EXPECT_EQ(krsl_test::slurp(path("section.ggrid")), f);
}

TEST_F(VestaGrid, NamesAndReplacedFiles) {
    ktr::array3<float> g("grid", 1, 2, 1, 2, 1, 2, 1.0f);
    // Trailing blanks of the name go; an extension already there stays in front.
    vtk::write_grid_vesta_cp(g, cell, "g", path("dens.map") + "   ", "P");
    EXPECT_EQ(krsl_test::slurp(path("dens.map.pgrid")).size(), 184u);
    // A longer file of the same name is replaced whole.
    krsl_test::spit(path("old.ggrid"), std::string(1000, 'x'));
    vtk::write_grid_vesta_dp(ktr::array3<double>("g", 1, 1, 1, 1, 1, 1, 2.0), cell, "g", path("old"), "G");
    const std::string b = krsl_test::slurp(path("old.ggrid"));
    EXPECT_EQ(b.size(), 160u);
    EXPECT_EQ(f64_at(b, 152), 2.0);
    // A grid with an extent of 0: the counts as they are, N = 0, no values.
    vtk::write_grid_vesta_cp(ktr::array3<float>("empty", 1, 3, 1, 0, 1, 2), cell, "g", path("empty"), "G");
    const std::string e = krsl_test::slurp(path("empty.ggrid"));
    ASSERT_EQ(e.size(), 152u);
    EXPECT_EQ(i32_at(e, 112), 3);
    EXPECT_EQ(i32_at(e, 116), 0);
    EXPECT_EQ(i32_at(e, 124), 0);
    EXPECT_FALSE(vtk::vtk_error);
}

TEST_F(VestaGrid, FailuresToOpenAndToWriteAreReported) {
    ktr::array3<float> g("grid", 1, 8, 1, 8, 1, 8, 1.0f);
    // A missing folder: nothing written, the name with its extension in the message.
    const std::string missing = path("no_such_folder/map");
    vtk::write_grid_vesta_cp(g, cell, "g", missing, "P");
    EXPECT_TRUE(vtk::vtk_error);
    EXPECT_EQ(vtk::vtk_message.trimmed(), "Error opening the file: " + missing + ".pgrid");
    EXPECT_FALSE(std::filesystem::exists(missing + ".pgrid"));
    // A following success leaves both as they were.
    vtk::write_grid_vesta_cp(g, cell, "g", path("fine"), "P");
    EXPECT_TRUE(vtk::vtk_error);
    EXPECT_EQ(vtk::vtk_message.trimmed(), "Error opening the file: " + missing + ".pgrid");
    // A file that cannot be written whole (a full device) is reported too.
    if (!link_to_full_device(path("full.ggrid"))) GTEST_SKIP() << "no /dev/full: the write failure is not tried";
    vtk::vtk_error = false;
    vtk::write_grid_vesta_dp(ktr::array3<double>("g", 1, 8, 1, 8, 1, 8), cell, "g", path("full"), "G");
    EXPECT_TRUE(vtk::vtk_error);
    EXPECT_EQ(vtk::vtk_message.trimmed(), "Error writing the file: " + path("full") + ".ggrid");
    // A long path gives way from the left, the words of the message stay.
    vtk::vtk_error = false;
    const std::string longp = long_path("x", 200);
    vtk::write_grid_vesta_cp(g, cell, "g", longp + "/missing", "P");
    EXPECT_TRUE(vtk::vtk_error);
    EXPECT_EQ(vtk::vtk_message.view().substr(0, 27), "Error opening the file: ...");
    EXPECT_EQ(vtk::vtk_message.trimmed().substr(vtk::vtk_message.len_trim() - 14), "/missing.pgrid");
}

TEST_F(VestaGrid, GridsTooLargeToCountAreRefusedBeforeTheFileIsOpened) {
    // N = 2^32 values cannot be counted by the 32-bit word of the header.  A
    // view whose elements all alias one value: nothing is read.
    const float one = 1.0f;
    krsl_test::spit(path("huge.pgrid"), "kept\n");
    vtk::write_grid_vesta_cp(ktr::nd_view<const float, 3>(&one, {1L << 16, 1L << 16, 1}, {0, 0, 0}), cell, "g",
                             path("huge"), "P");
    EXPECT_TRUE(vtk::vtk_error);
    EXPECT_EQ(vtk::vtk_message.trimmed(), "Too many grid values for the file: " + path("huge") + ".pgrid");
    EXPECT_EQ(krsl_test::slurp(path("huge.pgrid")), "kept\n");
}
