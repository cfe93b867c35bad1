// The VTK structured-grid file: its text lines and appendix, the positions
// of the points, reversed boxes, empty grids, sections, the failures, and
// the file read back by VTK's own XML reader.
#include <gtest/gtest.h>

#include <cstdlib>

#include "crystal/KRSL_Crystal_Metrics.h"
#include "export_vtk/KRSL_Export_Vtk.h"
#include "library/export_vtk/export_support.h"
#include "library/test_support.h"

namespace vtk = krsl_export_vtk;
namespace ktr = krsl_text_records;
namespace crys = krsl_crystal_metrics;
using namespace export_test;

namespace {

class VtsFile : public krsl_test::folder_test {
protected:
    scoped_vtk_error keep;
};

// The parts of a .vts file: its text lines before the appendix, the bytes
// after the underscore up to the closing line feed, and its closing lines.
struct vts_parts {
    std::vector<std::string> head;
    std::string appendix;
    std::string tail;
};

vts_parts split_vts(const std::string& b) {
    vts_parts p;
    const std::string open = "<AppendedData encoding=\"raw\">\n_";
    const std::size_t at = b.find(open);
    if (at == std::string::npos) return p;
    p.head = krsl_test::lines_of(b.substr(0, at + open.size() - 2));
    const std::string close = "\n</AppendedData>\n</VTKFile>\n";
    const std::size_t start = at + open.size();
    if (b.size() >= start + close.size()) {
        p.appendix = b.substr(start, b.size() - start - close.size());
        p.tail = b.substr(b.size() - close.size());
    }
    return p;
}

// A cubic cell of edge 10 whose crystal-to-orthonormal matrix is exactly ten
// times the unit matrix.
crys::crystal_cell_type cubic10() {
    crys::crystal_cell_type c;
    crys::set_crystal_cell({10.0f, 10.0f, 10.0f}, {90.0f, 90.0f, 90.0f}, c);
    for (long r = 1; r <= 3; ++r)
        for (long q = 1; q <= 3; ++q) c.Cr_Orth_cel(r, q) = r == q ? 10.0f : 0.0f;
    return c;
}

} // namespace

TEST_F(VtsFile, LayoutOfATwoByThreeByFourGrid) {
    ktr::array3<float> g("grid", 1, 2, 1, 3, 1, 4);
    for (long k = 1; k <= 4; ++k)
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 2; ++i) g(i, j, k) = static_cast<float>(i + 10 * j + 100 * k);
    vtk::array3d_pointdata_2_vts(g, cubic10(), 0, 1, 0, 1, 0, 1, path("grid"));
    EXPECT_FALSE(vtk::vtk_error);
    const vts_parts p = split_vts(krsl_test::slurp(path("grid.vts")));
    const std::vector<std::string> head = {
        "<?xml version=\"1.0\"?>",
        "<VTKFile byte_order=\"LittleEndian\" version=\"0.1\" type=\"StructuredGrid\">",
        "<StructuredGrid WholeExtent=\"0 1 0 2 0 3\">",
        "<Piece Extent=\"0 1 0 2 0 3\">",
        "<Points>",
        "<DataArray NumberOfComponents=\"3\" offset=\"0\" type=\"Float32\" Name=\"points\" format=\"appended\"/>",
        "</Points>",
        "<PointData scalars=\"density\">",
        "<DataArray NumberOfComponents=\"1\" offset=\"292\" type=\"Float32\" Name=\"density\" format=\"appended\"/>",
        "</PointData>",
        "</Piece>",
        "</StructuredGrid>",
        "<AppendedData encoding=\"raw\">"};
    EXPECT_EQ(p.head, head);
    ASSERT_EQ(p.appendix.size(), 4u + 288u + 4u + 96u);
    EXPECT_EQ(i32_at(p.appendix, 0), 288);
    EXPECT_EQ(i32_at(p.appendix, 292), 96);  // M = 12 N + 4
    for (long n = 0; n < 24; ++n)
        EXPECT_EQ(f32_at(p.appendix, 296 + 4 * static_cast<std::size_t>(n)),
                  g(1 + n % 2, 1 + (n / 2) % 3, 1 + n / 6))
            << n;
    EXPECT_EQ(p.tail, "\n</AppendedData>\n</VTKFile>\n");
}

TEST_F(VtsFile, PositionsOfTheCubicBoxAndAReversedBox) {
    // Edge 10, box 0 to 1, 2 x 2 x 2 points: the eight positions of the
    // corners of the half cube, the first index fastest.
    const crys::crystal_cell_type c = cubic10();
    ktr::array3<float> g("grid", 1, 2, 1, 2, 1, 2, 1.0f);
    vtk::array3d_pointdata_2_vts(g, c, 0, 1, 0, 1, 0, 1, path("cube"));
    vts_parts p = split_vts(krsl_test::slurp(path("cube.vts")));
    ASSERT_EQ(p.appendix.size(), 4u + 96u + 4u + 32u);
    const float expect[8][3] = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {5, 5, 0}, {0, 0, 5}, {5, 0, 5}, {0, 5, 5}, {5, 5, 5}};
    for (std::size_t n = 0; n < 8; ++n)
        for (std::size_t r = 0; r < 3; ++r) EXPECT_FLOAT_EQ(f32_at(p.appendix, 4 + 12 * n + 4 * r), expect[n][r]) << n;
    // 0 to 1 with 4 points gives 0, 0.25, 0.5, 0.75 (the end is not reached);
    // a start above the end runs backwards: 1, 0.75, 0.5, 0.25.
    ktr::array3<float> line("line", 1, 4, 1, 1, 1, 1);
    vtk::array3d_pointdata_2_vts(line, c, 1, 0, 0.5f, 0.5f, 0, 1, path("back"));
    p = split_vts(krsl_test::slurp(path("back.vts")));
    ASSERT_EQ(p.appendix.size(), 4u + 48u + 4u + 16u);
    const float xs[4] = {10.0f, 7.5f, 5.0f, 2.5f};
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_FLOAT_EQ(f32_at(p.appendix, 4 + 12 * n), xs[n]);
        EXPECT_FLOAT_EQ(f32_at(p.appendix, 8 + 12 * n), 5.0f);
        EXPECT_FLOAT_EQ(f32_at(p.appendix, 12 + 12 * n), 0.0f);
    }
}

TEST_F(VtsFile, EmptyGridsAndSections) {
    // An extent of 0: -1 for that axis, N = 0, M = 4, both counts 0.
    vtk::array3d_pointdata_2_vts(ktr::array3<float>("e", 1, 2, 1, 0, 1, 3), cubic10(), 0, 1, 0, 1, 0, 1, path("e"));
    const vts_parts p = split_vts(krsl_test::slurp(path("e.vts")));
    ASSERT_EQ(p.head.size(), 13u);
    EXPECT_EQ(p.head[2], "<StructuredGrid WholeExtent=\"0 1 0 -1 0 2\">");
    EXPECT_EQ(p.head[3], "<Piece Extent=\"0 1 0 -1 0 2\">");
    EXPECT_NE(p.head[8].find("offset=\"4\""), std::string::npos);
    ASSERT_EQ(p.appendix.size(), 8u);
    EXPECT_EQ(i32_at(p.appendix, 0), 0);
    EXPECT_EQ(i32_at(p.appendix, 4), 0);
    // A section with strides and a shifted array: the bytes of a fresh array.
    ktr::array3<float> big("big", 1, 6, 1, 3, 1, 5), fresh("fresh", 1, 3, 1, 3, 1, 2), shifted("s", -1, 1, 0, 2, 7, 8);
    for (long k = 1; k <= 5; ++k)
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 6; ++i) big(i, j, k) = static_cast<float>(i * 3 + j * 7 + k * 11) / 4.0f;
    for (long k = 1; k <= 2; ++k)
        for (long j = 1; j <= 3; ++j)
            for (long i = 1; i <= 3; ++i) fresh(i, j, k) = shifted(i - 2, j - 1, k + 6) = big(2 * i, j, 2 * k + 1);
    const ktr::nd_view<const float, 3> section =
        ktr::nd_view<const float, 3>(big).section(1, 2, 6, 2).section(3, 3, 5, 2);
    const crys::crystal_cell_type c = cubic10();
    vtk::array3d_pointdata_2_vts(fresh, c, 0, 1, 0, 1, 0, 1, path("fresh"));
    vtk::array3d_pointdata_2_vts(shifted, c, 0, 1, 0, 1, 0, 1, path("shifted"));
    vtk::array3d_pointdata_2_vts(section, c, 0, 1, 0, 1, 0, 1, path("section"));
    const std::string f = krsl_test::slurp(path("fresh.vts"));
    EXPECT_EQ(krsl_test::slurp(path("shifted.vts")), f);
    EXPECT_EQ(krsl_test::slurp(path("section.vts")), f);
    EXPECT_FALSE(vtk::vtk_error);
}

TEST_F(VtsFile, FailuresToOpenAndToWriteAreReported) {
    ktr::array3<float> g("grid", 1, 4, 1, 4, 1, 4, 1.0f);
    krsl_test::spit(path("old.vts"), std::string(5000, 'x'));
    vtk::array3d_pointdata_2_vts(g, cubic10(), 0, 1, 0, 1, 0, 1, path("old"));
    EXPECT_FALSE(vtk::vtk_error);
    EXPECT_EQ(krsl_test::slurp(path("old.vts")).substr(0, 5), "<?xml");
    const std::string missing = path("nowhere/grid");
    vtk::array3d_pointdata_2_vts(g, cubic10(), 0, 1, 0, 1, 0, 1, missing);
    EXPECT_TRUE(vtk::vtk_error);
    EXPECT_EQ(vtk::vtk_message.trimmed(), "Error opening the file: " + missing + ".vts");
    if (!link_to_full_device(path("full.vts"))) GTEST_SKIP() << "no /dev/full: the write failure is not tried";
    vtk::vtk_error = false;
    vtk::array3d_pointdata_2_vts(g, cubic10(), 0, 1, 0, 1, 0, 1, path("full"));
    EXPECT_TRUE(vtk::vtk_error);
    EXPECT_EQ(vtk::vtk_message.trimmed(), "Error writing the file: " + path("full") + ".vts");
}

TEST_F(VtsFile, GridsWhosePositionsCannotBeCountedAreRefused) {
    // 12 N bytes of positions must fit the 32-bit count of the appendix:
    // 1000 x 1000 x 200 points (2.4e9 bytes) cannot; nothing is opened.
    const float one = 1.0f;
    vtk::array3d_pointdata_2_vts(ktr::nd_view<const float, 3>(&one, {1000, 1000, 200}, {0, 0, 0}), cubic10(), 0, 1,
                                 0, 1, 0, 1, path("huge"));
    EXPECT_TRUE(vtk::vtk_error);
    EXPECT_EQ(vtk::vtk_message.trimmed(), "Too many grid values for the file: " + path("huge") + ".vts");
    EXPECT_FALSE(std::filesystem::exists(path("huge.vts")));
}

// VTK's XML structured-grid reader (python3-vtk9) reads the file: extents,
// points and density bit for bit, in a monoclinic cell over a shifted box.
TEST_F(VtsFile, ReadBackByVtkWherePython3Vtk9IsInstalled) {
    crys::crystal_cell_type c;
    crys::set_crystal_cell({5.2f, 7.9f, 6.1f}, {90.0f, 104.3f, 90.0f}, c);
    ktr::array3<float> g("grid", 1, 3, 1, 4, 1, 5);
    for (long k = 1; k <= 5; ++k)
        for (long j = 1; j <= 4; ++j)
            for (long i = 1; i <= 3; ++i) g(i, j, k) = std::sin(static_cast<float>(i * 7 + j * 3 + k)) * 1.0e3f;
    vtk::array3d_pointdata_2_vts(g, c, -0.25f, 0.75f, 0.1f, 1.3f, 0.5f, 0.0f, path("mono"));
    ASSERT_FALSE(vtk::vtk_error);
    const reader_output r = run_reader(dir, "read_vts_vtk.py", "vtk", "python3-vtk9", {path("mono.vts")});
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    ASSERT_EQ(r.status, 0) << (r.lines.empty() ? "" : r.lines.back());
    ASSERT_EQ(tagged(r, "dims").size(), 1u);
    EXPECT_EQ(tagged(r, "dims")[0], (std::vector<std::string>{"dims", "3", "4", "5"}));
    EXPECT_EQ(tagged(r, "points")[0][1], "60");
    // The array is found by its name; the attribute scalars="density" of
    // the file is not VTK's own Scalars, so VTK names no active scalars.
    EXPECT_EQ(tagged(r, "scalars")[0][1], "-");
    const auto pts = tagged(r, "point");
    ASSERT_EQ(pts.size(), 60u);
    const vts_parts p = split_vts(krsl_test::slurp(path("mono.vts")));
    for (std::size_t n = 0; n < 60; ++n) {
        for (std::size_t q = 0; q < 3; ++q)
            EXPECT_EQ(static_cast<float>(std::strtod(pts[n][1 + q].c_str(), nullptr)), f32_at(p.appendix, 4 + 12 * n + 4 * q))
                << n << " " << q;
        const long i = 1 + static_cast<long>(n) % 3, j = 1 + (static_cast<long>(n) / 3) % 4, k = 1 + static_cast<long>(n) / 12;
        EXPECT_EQ(static_cast<float>(std::strtod(pts[n][4].c_str(), nullptr)), g(i, j, k)) << n;
        // and the position is Cr_Orth_cel times the fractional point
        const float fx = (static_cast<float>(i - 1) * (0.75f + 0.25f)) / 3.0f - 0.25f;
        const float fy = (static_cast<float>(j - 1) * (1.3f - 0.1f)) / 4.0f + 0.1f;
        const float fz = (static_cast<float>(k - 1) * (0.0f - 0.5f)) / 5.0f + 0.5f;
        const double x = c.Cr_Orth_cel(1, 1) * fx + c.Cr_Orth_cel(1, 2) * fy + c.Cr_Orth_cel(1, 3) * fz;
        EXPECT_NEAR(std::strtod(pts[n][1].c_str(), nullptr), x, 1e-5) << n;
    }
}
