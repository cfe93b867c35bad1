// The reflection conditions of space groups, the report of the reciprocal
// asymmetric unit and the reflection-list report of
// krsl_reflections_utilities.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "library/reflections/test_reflections_utilities_support.h"

namespace {

namespace refl = krsl_reflections_utilities;
namespace symm = krsl_crystallographic_symmetry;
namespace ktr = krsl_text_records;

// These tests compare the text reports of the reflection routines with expected lines, row numbers
// and columns. The extinction reports are mostly captured in memory by report_lines, and rows_of
// reduces them to the set of condition numbers. The reports on the asymmetric unit and on
// reflection lists go through a numbered unit into a temporary folder, where the unit has to be
// closed before the file is read back. Wording and column positions are part of what is checked,
// so a change of format in the library needs a matching change here.
std::vector<std::string> report_lines(const symm::space_group_type& g) {
    std::vector<ktr::fstring<132>> lines(60);
    int n = 0;
    refl::search_extinctions_file(g, n, lines);
    std::vector<std::string> out;
    // Trimming removes the padding at the end of the 132-character records but keeps the leading
    // blanks, on which the column positions in rows_of depend.
    for (int i = 0; i < n; ++i) out.push_back(lines[static_cast<std::size_t>(i)].trimmed());
    return out;
}

// The row numbers of the condition lines ("     # 12: ...").
std::set<int> rows_of(const std::vector<std::string>& lines) {
    std::set<int> rows;
    // The number fills columns 6 and 7, padded with a blank: "     # 4:" yields " 4", which stoi
    // reads as 4. Titles, rules and closing texts lack the "#" in column 5 and are passed over.
    for (const std::string& l : lines)
        if (l.size() > 8 && l.compare(0, 6, "     #") == 0) rows.insert(std::stoi(l.substr(6, 2)));
    return rows;
}

TEST(ExtinctionSearch, WholeReportOfP21c) {
    const krsl_test::keep_reflection_state keep;
    const std::vector<std::string> lines = report_lines(krsl_test::group_of("P 1 21/c 1"));
    const std::vector<std::string> expected = {
        "",
        "  >>> Integral reflections conditions for centred lattices:",
        " ----------------------------------------------------------",
        "",
        "      =====>>> no general reflection condition",
        "",
        "  >>> Zonal reflections conditions for glide planes:",
        " ---------------------------------------------------",
        "",
        "     #12: (  h  0  l)     l=2n : (010) glide plane with c/2 translation (c)",
        "",
        "  >>> Serial reflections conditions for screw axes:",
        " ---------------------------------------------------",
        "",
        "     #44: (0 k 0)      k=2n : screw axis // [010] with  b/2 translation (21)",
        "     #48: (0 0 l)      l=2n : screw axis // [00l] with  c/2 translation (21)",
    };
    // The whole vector is compared, so order, spacing and blank lines count too. Row 48 is there
    // because the condition l = 2n of (h 0 l) also holds for (0 0 l).
    EXPECT_EQ(lines, expected);
}

TEST(ExtinctionSearch, ConditionRowsOfWellKnownGroups) {
    const krsl_test::keep_reflection_state keep;
    struct row_type {
        const char* symbol;
        std::set<int> rows;
    };
    const row_type rows[] = {
        // Conditions implied by others are reported too (h00: h = 2n of an
        // n-glide, 00l: l = 6n of R with a c-glide).
        {"P 1", {}},
        {"P -1", {}},
        {"F m m m", {1, 2, 3, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 40, 44, 48}},
        {"I 2 2 2", {4, 9, 13, 17, 25, 26, 27, 40, 44, 48}},
        {"P 61", {52, 53, 54, 55, 56, 57, 58}},
        {"P 31", {53, 54}},
        {"P 42/n", {17, 40, 44, 49}},
        {"P 21 21 21", {40, 44, 48}},
        {"P n m a", {9, 15, 40, 44, 48}},
        {"P m -3 n", {25, 26, 27, 28, 30, 32, 34, 36, 38, 40, 41, 44, 45, 48, 49}},
        {"R -3 c", {6, 19, 20, 21, 52, 53, 54}},
    };
    for (const row_type& r : rows) {
        const std::vector<std::string> lines = report_lines(krsl_test::group_of(r.symbol));
        // Sets are compared, so an extra row fails just as a missing one does, while order and
        // repetition of rows play no part.
        EXPECT_EQ(rows_of(lines), r.rows) << r.symbol;
    }
    // P 1: the three headers and closing texts.
    EXPECT_EQ(report_lines(krsl_test::group_of("P 1")).size(), 15u);
}

TEST(ExtinctionSearch, CentringAloneImpliesZonalAndSerialConditions) {
    const krsl_test::keep_reflection_state keep;
    // A C-centred monoclinic lattice with no operator but the identity.
    symm::space_group_type g = krsl_test::group_of("C 1 2 1");
    symm::space_group_type c1;
    const std::vector<ktr::fstring<50>> gen = {"x+1/2,y+1/2,z"};
    // The group is built from one generator, the centring translation, so any zonal or serial
    // condition reported below must follow from the lattice.
    symm::set_spacegroup(" ", c1, ktr::ctext_array_view(gen.data(), 1), 1, "GEN");
    ASSERT_FALSE(symm::err_symm);
    c1.crystal_system = g.crystal_system;
    c1.lattice_symbol = g.lattice_symbol;
    // Row 1 is h + k = 2n for all (h k l). Setting h = 0 leaves k = 2n, which is how (0 k 0) in
    // row 44 comes to be listed without a screw axis.
    EXPECT_EQ(rows_of(report_lines(c1)), (std::set<int>{1, 7, 11, 17, 40, 44}));
}

TEST(ExtinctionSearch, ReportsOnAUnitAndTheTable) {
    const krsl_test::keep_reflection_state keep;
    krsl_test::scoped_folder dir;
    // Puts the condition table into its unfilled state, whatever earlier tests did, so that the
    // checks after the report show that the search fills it itself.
    refl::hkl_ref_cond_ini = false;
    refl::hkl_ref_conditions(1) = "";
    const symm::space_group_type g = krsl_test::group_of("I 41/a m d");
    ASSERT_EQ(ktr::open_unit(31, dir.path("ext.txt"), "replace"), 0);
    refl::search_extinctions_iunit(g, 31);
    ktr::close_unit(31);
    EXPECT_TRUE(refl::hkl_ref_cond_ini);
    EXPECT_EQ(refl::hkl_ref_conditions(1).trimmed(), "(h k l)    h+k=2n : xy0 centred face (C)");
    const std::string text = krsl_test::slurp(dir.path("ext.txt"));
    EXPECT_NE(text.find("     # 4: (h k l)  h+k+l=2n : body centred (I)"), std::string::npos);
    // The report lines are 90 columns: the condition text in 80.
    const std::size_t at = text.find("     # 4:");
    // The prefix "     # 4: " takes 10 columns and the condition text 80, which makes 90 up to the
    // line end.
    EXPECT_EQ(text.find('\n', at) - at, 90u);
    // Without a unit the reports write nothing.
    refl::integral_conditions(g);
    refl::glide_planes_conditions(g);
    refl::screw_axis_conditions(g);
    // A lines array too short receives the first lines.
    std::vector<ktr::fstring<132>> three(3);
    int n = 0;
    refl::search_extinctions_file(g, n, three);
    // The count returned is the number of lines stored and not the length of the full report, so a
    // caller may loop up to it.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(three[1].trimmed(), "  >>> Integral reflections conditions for centred lattices:");
}

// The search runs in memory: nothing appears in the working folder.
TEST(ExtinctionSearch, LeavesTheWorkingFolderAlone) {
    const krsl_test::keep_reflection_state keep;
    krsl_test::scoped_folder dir;
    // home is taken when the guard is created, before the folder changes. The guard is declared
    // after dir and so destroyed first, which means the process has left the temporary folder by
    // the time dir is destroyed.
    struct cwd_guard {
        std::filesystem::path home = std::filesystem::current_path();
        ~cwd_guard() { std::filesystem::current_path(home); }
    } guard;
    std::filesystem::current_path(dir.dir);
    const std::vector<std::string> lines = report_lines(krsl_test::group_of("P 61"));
    EXPECT_EQ(rows_of(lines), (std::set<int>{52, 53, 54, 55, 56, 57, 58}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir));
}

// ---- reports ------------------------------------------------------------------------------

std::string asu_report(const symm::space_group_type& g, const std::string& file) {
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a string.
    EXPECT_EQ(ktr::open_unit(32, file, "replace"), 0);
    refl::write_asu(g, 32);
    ktr::close_unit(32);
    return krsl_test::slurp(file);
}

TEST(ReflectionReports, ReciprocalAsymmetricUnit) {
    const krsl_test::keep_reflection_state keep;
    krsl_test::scoped_folder dir;
    const std::string f = dir.path("asu.txt");
    std::string line = "    [m-3m ]  hkl: h >=0, k >=0, l >=0 with h >=k  and k >=l";
    // The report pads this line with blanks to 123 columns, and the comparison covers the whole
    // file, so the expected text needs the same padding.
    line.resize(123, ' ');
    EXPECT_EQ(asu_report(krsl_test::group_of("F m -3 m"), f), " => Reciprocal Asymmetric Unit \n" + line + "\n");
    symm::space_group_type g = krsl_test::group_of("P 6/m m m");
    // Without a group number the unit is chosen by the Laue text, which is still that of P 6/m m
    // m.
    g.numspg = 0;
    EXPECT_NE(asu_report(g, f).find("]  hkl: h >=0, k >=0, l >=0 with h >=k"), std::string::npos);
    g.laue = "m3m";
    // Clears the error flag first, so that the true found below comes from the unknown Laue text.
    // The file is opened with "replace", so the empty result is not left over from before.
    refl::init_err_refl();
    EXPECT_EQ(asu_report(g, f), "");
    EXPECT_TRUE(refl::err_refl);
    EXPECT_EQ(refl::err_refl_mess.trimmed(), " SpaceGroup Laue Wrong");
    symm::space_group_type m = krsl_test::group_of("P 1 21/c 1");
    // The setting code alone is changed; the different conditions for a monoclinic group show that
    // the unit follows this code and not just the group number.
    m.setting_choice = "-a1";
    EXPECT_NE(asu_report(m, f).find("]  hkl: h >=0, l >=0   0kl: l >=0  "), std::string::npos);
}

TEST(ReflectionReports, ListWithStructureFactorsAndExtremes) {
    const krsl_test::keep_reflection_state keep;
    krsl_test::scoped_folder dir;
    refl::reflection_list_type list;
    // Makes room for two records. The fields not assigned below are expected to print as zero.
    refl::init_reflist(list, 2);
    list.refs(1).hkl(1) = 1;
    list.refs(1).mult = 6;
    list.refs(1).stl = 0.1f;
    list.refs(1).f_obs = 12.5f;
    list.refs(1).sigma_f_obs = 0.25f;
    list.refs(1).f_calc = 12.0f;
    list.refs(2).hkl(1) = -2;
    list.refs(2).hkl(2) = 3;
    list.refs(2).hkl(3) = -1;
    list.refs(2).mult = 12;
    const std::string f = dir.path("list.txt");
    ASSERT_EQ(ktr::open_unit(33, f, "replace"), 0);
    refl::write_reflist_info(list, 33, "nuclear");
    ktr::close_unit(33);
    // The last column is |Fobs| - |Fc|, 12.5 - 12.0 = 0.5 in the first row. The extremes are taken
    // for each index separately: h runs from -2 to 1, k from 0 to 3 and l from -1 to 0.
    const std::string expected = "\n\n"
                                 "    LIST OF REFLECTIONS AND STRUCTURE FACTORS(NEUTRONS)\n"
                                 "    ===================================================\n"
                                 "\n"
                                 "   H   K   L   Mult  SinTh/Lda    |Fobs|      SFobs        |Fc|       Delta\n"
                                 "\n"
                                 "   1   0   0    6     0.10000    12.50000     0.25000    12.00000     0.50000\n"
                                 "  -2   3  -1   12     0.00000     0.00000     0.00000     0.00000     0.00000\n"
                                 " \n \n"
                                 " => Number of Reflections:      2\n"
                                 " => H_max:    1    K_max:    3    L_max:    0\n"
                                 " => H_min:   -2    K_min:    0    L_min:   -1\n"
                                 " \n";
    EXPECT_EQ(krsl_test::slurp(f), expected);
    // An empty list: headings, the count 0 and asterisks for the extremes.
    refl::reflection_list_type empty;
    ASSERT_EQ(ktr::open_unit(33, f, "replace"), 0);
    refl::write_reflist_info(empty, 33);
    ktr::close_unit(33);
    const std::string t = krsl_test::slurp(f);
    // rfind with position 0 tests the start of the text. Without a radiation type the heading has
    // no suffix and no blank lines come before it.
    EXPECT_EQ(t.rfind("    LIST OF REFLECTIONS AND STRUCTURE FACTORS\n", 0), 0u);
    EXPECT_NE(t.find(" => Number of Reflections:      0"), std::string::npos);
    EXPECT_NE(t.find(" => H_max: ****    K_max: ****    L_max: ****"), std::string::npos);
    ASSERT_EQ(ktr::open_unit(33, f, "replace"), 0);
    refl::write_reflist_info(empty, 33, "xray");
    ktr::close_unit(33);
    EXPECT_NE(krsl_test::slurp(f).find("STRUCTURE FACTORS(X-RAYS)"), std::string::npos);
}

} // namespace
