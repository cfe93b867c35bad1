// A calculated pattern of C 1 2/c 1 with Rpa -1, the phase given by its
// symbol, by its four coset representatives (Isy 1, Cen 1) and by two of
// them with the centre implied (Cen 2), the operator lines listing no
// centring copy (tests/fixtures/centred_operators): O1 on a general
// position, Fe1 on the inversion centre at the origin, Ca1 on the two-fold
// axis and Mn1 on the inversion centre at 1/4,1/4,0 that only the centring
// makes, all fully occupied.  The three runs list the same site
// multiplicities and cell content (8 O, 4 Fe, 4 Ca, 4 Mn: the inversion
// partners counted also where the centre is implied), the same reflections on
// the C lattice with the same intensities, and write the same atom sites
// with occupancy 1 and the same eight operators of the general position;
// cctbx builds C 1 2/c 1 of order 8 with occupancy 1 on every site from
// each file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cif_readers.h"
#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

// The operator texts of the symmetry loop of a CIF, sorted.
std::vector<std::string> symmetry_loop(const std::vector<std::string>& lines) {
    std::vector<std::string> ops;
    bool in = false;
    for (const std::string& l : lines) {
        if (l.find("_symmetry_equiv_pos_as_xyz") != std::string::npos) {
            in = true;
            continue;
        }
        if (!in) continue;
        if (l.empty() || l[0] != '\'') break;
        ops.push_back(l);
    }
    std::sort(ops.begin(), ops.end());
    return ops;
}

// The reflection lines of the listing, page by page: from each column
// heading "No." to the first blank line after rows; whether a reflection
// with h + k odd is among them (columns 3 and 4).
std::vector<std::string> reflection_lines(const std::vector<std::string>& lines, bool& odd_found) {
    std::vector<std::string> rows;
    bool in = false;
    std::size_t on_page = 0;
    for (const std::string& l : lines) {
        const std::vector<std::string> w = krsl_test::words(l);
        if (w.size() > 3 && w[0] == "No." && w[1] == "Code") {
            in = true;
            on_page = 0;
            continue;
        }
        if (!in) continue;
        if (w.size() < 11) {
            // The blank line after the heading, or the end of the page.
            if (on_page > 0) in = false;
            continue;
        }
        if ((std::stoi(w[2]) + std::stoi(w[3])) % 2 != 0) odd_found = true;
        rows.push_back(l);
        ++on_page;
    }
    return rows;
}

// The site multiplicities of the listing's atom table (its last column)
// and the line of the chemical content of the cell.
std::vector<std::string> listed_counts(const std::vector<std::string>& lines) {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(" Atom    Ntyp                  X", 0) == 0)
            for (std::size_t j = i + 1; j < lines.size() && j < i + 12; ++j) {
                const std::vector<std::string> w = krsl_test::words(lines[j]);
                if (w.size() == 11 && w[0] != "Codes:") v.push_back(w[0] + " " + w.back());
            }
        if (lines[i] == " => The chemical content of the unit cell is: " && i + 1 < lines.size())
            v.push_back(lines[i + 1]);
    }
    return v;
}

TEST(CentredOperatorsCif, CosetRepresentativesOfACentredSymbolMakeItsGroup) {
    const krsl_test::scoped_folder top_folder;
    const std::filesystem::path& top = top_folder.dir;
    std::vector<std::vector<std::string>> sites, loops, reflections, counts;
    std::vector<std::string> files;
    for (const char* form : {"by_symbol", "centre_listed", "centre_implied"}) {
        SCOPED_TRACE(form);
        const std::filesystem::path d = top / form;
        std::filesystem::create_directories(d);
        std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "centred_operators" / (std::string(form) + ".pcr"),
                                   d / "cen.pcr");
        ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, d, {"cen"}).status, 0);
        const std::vector<std::string> cif = krsl_test::lines_of(krsl_test::slurp(d / "cen.cif"));
        std::vector<std::string> s;
        for (const std::string& l : cif)
            for (const char* label : {" O1 ", " Fe1 ", " Ca1 ", " Mn1 "})
                if (l.rfind(label, 0) == 0) s.push_back(l);
        ASSERT_EQ(s.size(), 4u);
        for (const std::string& l : s) {
            const std::vector<std::string> w = krsl_test::words(l);
            ASSERT_GE(w.size(), 7u) << l;
            EXPECT_EQ(w[5], "1.00000") << l; // label, x, y, z, U, occupancy
        }
        sites.push_back(s);
        loops.push_back(symmetry_loop(cif));
        EXPECT_EQ(loops.back().size(), 8u);
        bool odd = false;
        const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(d / "cen.out"));
        reflections.push_back(reflection_lines(out, odd));
        // The sites of the C-centred cell with the inversion partners: 8 O,
        // 4 of each other atom, as the listing counts them.
        counts.push_back(listed_counts(out));
        EXPECT_EQ(counts.back(), (std::vector<std::string>{
                                     "O1 8", "Fe1 4", "Ca1 4", "Mn1 4",
                                     "       8.0000 O    +   4.0000 FE   +   4.0000 CA   +   4.0000 MN     "}));
        EXPECT_GT(reflections.back().size(), 100u);
        EXPECT_FALSE(odd) << "a reflection with h + k odd is listed";
        files.push_back(std::string(form) + "/cen.cif");
    }
    for (std::size_t k = 1; k < 3; ++k) {
        EXPECT_EQ(sites[0], sites[k]) << k;
        EXPECT_EQ(loops[0], loops[k]) << k;
        // The same reflections and intensities; the last digit of the
        // structure-factor column may differ (other order of the sums).
        ASSERT_EQ(reflections[0].size(), reflections[k].size()) << k;
        for (std::size_t r = 0; r < reflections[0].size(); ++r) {
            const std::vector<std::string> a = krsl_test::words(reflections[0][r]);
            const std::vector<std::string> b = krsl_test::words(reflections[k][r]);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t c = 0; c < 11; ++c) EXPECT_EQ(a[c], b[c]) << reflections[k][r];
        }
    }
    const cif_readers::outcome r = cif_readers::check(top, files, "gemmi,cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto structures = r.tagged("structure");
    ASSERT_EQ(structures.size(), 3u) << r.text();
    for (const auto& s : structures) {
        EXPECT_EQ(s[3], "space_group=C12/c1") << r.text();
        EXPECT_EQ(s[4], "order=8") << r.text();
    }
    const auto cif_sites = r.tagged("cifsite");
    ASSERT_EQ(cif_sites.size(), 12u) << r.text();
    for (const auto& s : cif_sites) EXPECT_NEAR(std::stof(s[6]), 1.0f, 1e-4f) << r.text();
}

// The centred phase of centre_implied.pcr with a purely magnetic phase
// (Jbt 1) given by the same two operators with their magnetic matrices and
// the centre implied: Fe1 (form factor MFE3) on a general position.  The
// block of the magnetic phase describes the structure refined: the group
// of its eight positions named as the table names it (C 1 2/c 1, -C 2yc,
// as for the nuclear phase), its eight operators, Fe as the species of the
// site, fully occupied; the listing counts 8 Fe in the cell.  cctbx builds
// both structures and knows the species of every site.
TEST(CentredOperatorsCif, MagneticPhaseGivenByItsOperatorsDescribesItsStructure) {
    const krsl_test::scoped_folder d_folder;
    const std::filesystem::path& d = d_folder.dir;
    std::filesystem::copy_file(std::filesystem::path(KRSL_FIXTURE_DIR) / "centred_operators" / "with_magnetic_phase.pcr",
                               d / "cen.pcr");
    ASSERT_EQ(krsl_test::run_program(QUELMARK_EXE, d, {"cen"}).status, 0);
    const std::vector<std::string> cif = krsl_test::lines_of(krsl_test::slurp(d / "cen.cif"));
    std::vector<std::vector<std::string>> blocks;
    for (const std::string& l : cif) {
        if (l.rfind("data_", 0) == 0 && l != "data_global") blocks.emplace_back();
        if (!blocks.empty()) blocks.back().push_back(l);
    }
    ASSERT_EQ(blocks.size(), 2u);
    for (const std::vector<std::string>& b : blocks) {
        SCOPED_TRACE(b.front());
        auto has = [&](const std::string& record) { return std::find(b.begin(), b.end(), record) != b.end(); };
        EXPECT_TRUE(has("_symmetry_cell_setting                Monoclinic"));
        EXPECT_TRUE(has("_symmetry_space_group_name_H-M       'C 1 2/c 1'"));
        EXPECT_TRUE(has("_symmetry_space_group_name_Hall      '-C 2yc'"));
        EXPECT_EQ(symmetry_loop(b).size(), 8u);
    }
    EXPECT_EQ(symmetry_loop(blocks[0]), symmetry_loop(blocks[1]));
    std::vector<std::string> fe;
    for (const std::string& l : blocks[1])
        if (l.rfind(" Fe1 ", 0) == 0) fe = krsl_test::words(l);
    ASSERT_EQ(fe.size(), 8u);
    EXPECT_EQ(fe[5], "1.00000");
    EXPECT_EQ(fe[7], "Fe");
    const std::vector<std::string> out = krsl_test::lines_of(krsl_test::slurp(d / "cen.out"));
    const std::vector<std::string> counts = listed_counts(out);
    EXPECT_NE(std::find(counts.begin(), counts.end(), "       8.0000 MFE3   "), counts.end());
    const cif_readers::outcome r = cif_readers::check(d, {"cen.cif"}, "gemmi,cctbx");
    ASSERT_TRUE(r.passed) << r.text();
    if (!r.skip_reason.empty()) GTEST_SKIP() << r.skip_reason;
    const auto structures = r.tagged("structure");
    ASSERT_EQ(structures.size(), 2u) << r.text();
    for (const auto& s : structures) {
        EXPECT_EQ(s[3], "space_group=C12/c1") << r.text();
        EXPECT_EQ(s[4], "order=8") << r.text();
    }
    EXPECT_TRUE(r.tagged("badtype").empty()) << r.text();
}

} // namespace
