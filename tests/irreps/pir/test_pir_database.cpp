// The representations of the database written as the block of an input
// file, the symbols and forms the matching uses, the list of a group's
// representations, and the explorer, on the shipped database and on small
// files of their own.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "irreps/dravik/dravik_support.h"
#include "irreps/pir/pir_support.h"
#include "library/test_support.h"
#include "pir/pir_mod.h"
#include "text_records/KRSL_Text_Records.h"

namespace {

namespace pir = pir_data_module;
namespace ktr = krsl_text_records;
using krsl_math_3d::vec3_sp;

const std::string& shipped = pir_test::shipped_folder;

void load() { pir_test::load_shipped(); }

vec3_sp k3(float a, float b, float c) { return vec3_sp{a, b, c}; }

TEST(PirSymbols, ConversionToTheDatabaseNotation) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"P 21/c", "P2_1/c"}, {"P 42/m n m", "P4_2/mnm"}, {"P 21 21 21", "P2_12_12_1"}, {"F d -3 m", "Fd-3m"},
        {"P 3 1 2", "P312"},  {"P 31 1 2", "P3_112"},    {"P21/c", "P2_1/c"},          {"P42/mnm", "P4_2/mnm"}};
    for (const auto& [in, out] : rows) {
        ktr::fstring<10> s;
        pir::convert_spg_symbol_qm_to_pir(in, s);
        EXPECT_EQ(s.trimmed(), out) << in;
    }
    ktr::fstring<10> s;
    EXPECT_EQ(pir::space_group_number("14", s), 14);
    EXPECT_EQ(s.trimmed(), "P2_1/c");
    EXPECT_EQ(pir::space_group_number("P 42/m n m", s), 136);
    // A word without blanks is kept whole: cut to six characters it would be
    // P4_2/m, another group.
    EXPECT_EQ(pir::space_group_number("P42/mnm", s), 136);
    EXPECT_EQ(pir::space_group_number("231", s), 0);
    EXPECT_EQ(pir::space_group_number("  ", s), 0);
}

// The texts of the forms, and their solution for a k-vector.
TEST(PirSymbols, FormsOfTheKVectorEntries) {
    auto form = [](std::array<int, 4> a, std::array<int, 4> b, std::array<int, 4> c = {0, 0, 0, 0}) {
        pir::kvector_form_type f;
        f.bytes = {a, b, c, std::array<int, 4>{0, 0, 0, 0}};
        for (int i = 0; i < 3; ++i) f.constant[static_cast<std::size_t>(i)] = static_cast<double>(a[static_cast<std::size_t>(i)]) / a[3];
        for (int g = 0; g < 2; ++g) {
            const auto& d = g == 0 ? b : c;
            f.present[static_cast<std::size_t>(g)] = (d[0] || d[1] || d[2]) && d[3];
            for (int i = 0; i < 3 && d[3]; ++i)
                f.direction[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)] =
                    static_cast<double>(d[static_cast<std::size_t>(i)]) / d[3];
        }
        return f;
    };
    const auto one_minus = form({1, 0, 0, 1}, {-1, 0, 0, 1});
    EXPECT_EQ(pir::kvector_texts(one_minus), (std::array<std::string, 3>{"1-a", "0", "0"}));
    pir::kvector_parameters p{};
    ASSERT_TRUE(pir::solve_kvector_form(one_minus, {0.7, 0, 0}, p));
    EXPECT_NEAR(p[0], 0.3, 1e-12);
    const auto diagonal = form({0, 0, 0, 1}, {-2, 1, 0, 1});
    EXPECT_EQ(pir::kvector_texts(diagonal), (std::array<std::string, 3>{"-2a", "a", "0"}));
    ASSERT_TRUE(pir::solve_kvector_form(diagonal, {-0.4, 0.2, 0}, p));
    EXPECT_NEAR(p[0], 0.2, 1e-12);
    EXPECT_FALSE(pir::solve_kvector_form(diagonal, {0.4, 0.2, 0}, p));
    const auto plane = form({0, 1, 0, 2}, {1, 0, 0, 1}, {0, 0, 1, 1});
    EXPECT_EQ(pir::kvector_texts(plane), (std::array<std::string, 3>{"a", "1/2", "b"}));
    const auto half_plus = form({1, 0, 0, 2}, {0, 1, 0, 1}, {1, 0, 1, 1});
    EXPECT_EQ(pir::kvector_texts(half_plus), (std::array<std::string, 3>{"1/2+b", "a", "b"}));
    // Coefficients with a denominator, and above one.
    const auto halves = form({1, 0, 0, 2}, {1, -3, 0, 2}, {0, 0, 2, 1});
    EXPECT_EQ(pir::kvector_texts(halves), (std::array<std::string, 3>{"1/2+a/2", "-3a/2", "2b"}));
}

// The selection: the star and -k tests, the form solved, component by component.
TEST(PirDatabase, SelectionOfTheRecords) {
    load();
    // P1 at (1/2, 0, 0): the special point alone, not the general record.
    pir::selection_type s = pir::select_records("P 1", k3(0.5f, 0, 0));
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_EQ(pir::irdimension(s.records[0]), 1);
    s = pir::select_records("P 1", k3(0.2f, 0.1f, 0.3f));
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_EQ(pir::irdimension(s.records[0]), 2);
    EXPECT_NEAR(s.params[0][0], 0.2, 1e-6);
    // k = 0 of P 21/c: four representations of dimension 1, k = 0 only.
    s = pir::select_records("P 21/c", k3(0, 0, 0));
    ASSERT_EQ(s.records.size(), 4u);
    for (const int r : s.records) EXPECT_EQ(pir::kcount(r), 1);
    // A lattice-equivalent but different representative selects nothing.
    EXPECT_TRUE(pir::select_records("P 21/c", k3(-0.5f, 0, 0)).records.empty());
    EXPECT_FALSE(pir::select_records("P 21/c", k3(0.5f, 0, 0)).records.empty());
    // A line of P 2 (0, b, 0), away from its special points.
    s = pir::select_records("P 2", k3(0, 0.3f, 0));
    ASSERT_FALSE(s.records.empty());
    for (const int r : s.records) EXPECT_EQ(pir::irtype(r), 3);
    EXPECT_TRUE(pir::select_records("Q 9", k3(0, 0, 0)).records.empty());
}

TEST(PirDatabase, BlockOfTheFullGroupAndOfTheExtendedLittleGroup) {
    load();
    std::vector<std::string> lines;
    std::string mess;
    ASSERT_TRUE(pir::pir_database_lines("P 4/m m m", k3(0.5f, 0, 0), false, lines, mess)) << mess;
    EXPECT_EQ(lines[0], "! Put the number of operators, irreps and dimensions of each irrep   P 4/m m m");
    EXPECT_EQ(lines[1].substr(0, 22), "FULL_GROUP_IR   16   8");
    EXPECT_EQ(lines[2], "SG_SYMM: x,y,z");
    EXPECT_EQ(lines.size(), 2u + 16u * 9u);
    const std::string head =
        "IRREPR#1(" + pir::irsymbol(pir::select_records("P 4/m m m", k3(0.5f, 0, 0)).records[0]).trimmed() + "):  ";
    EXPECT_EQ(lines[3].substr(0, head.size()), head);
    // The star of X has two arms: dimensions 2 in the full group, 1 in G(k,-k).
    EXPECT_NE(lines[1].find("  2  2  2  2  2  2  2  2"), std::string::npos) << lines[1];
    ASSERT_TRUE(pir::pir_database_lines("P 4/m m m", k3(0.5f, 0, 0), true, lines, mess)) << mess;
    EXPECT_EQ(lines[1], "EXTENDED_LITTLE_GROUP   16   8  1  1  1  1  1  1  1  1");
    // Integer matrices in three columns, others in ten with five decimals.
    ASSERT_TRUE(pir::pir_database_lines("P 6/m m m", k3(1.0f / 3, 1.0f / 3, 0), false, lines, mess)) << mess;
    bool decimals = false, integers = false;
    for (const auto& l : lines) {
        if (!l.starts_with("IRREPR#")) continue;
        if (l.find(".") != std::string::npos) decimals = true;
        else integers = true;
    }
    EXPECT_TRUE(decimals);
    EXPECT_TRUE(integers);
    bool sqrt3 = false;
    for (const auto& l : lines) sqrt3 = sqrt3 || l.find("0.86603") != std::string::npos;
    EXPECT_TRUE(sqrt3);
    // A k on a face of the zone, with two parameters: the records of the plane.
    ASSERT_TRUE(pir::pir_database_lines("P 4/m m m", k3(0.5f, 0.25f, 0.125f), false, lines, mess)) << mess;
    EXPECT_EQ(lines[1].substr(0, 22), "FULL_GROUP_IR   16   2");
    // Nothing for a k the database does not hold in that form (the other
    // arm of the star of X), a group it does not know.
    EXPECT_FALSE(pir::pir_database_lines("P 4/m m m", k3(0, 0.5f, 0), false, lines, mess));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(pir::pir_database_lines("X 1", k3(0, 0, 0), false, lines, mess));
}

// The extended little group takes the block of one k-vector entry: d / nk
// when -k is not in the star (P 2 2 2 at a general k: four arms, a
// representation of dimension 8 of k and -k, blocks of 2), d / (nk / 2)
// when the entries are pairs k, -k (P -1 at a general k).
TEST(PirDatabase, ExtendedLittleGroupTakesTheBlockOfOneEntry) {
    load();
    std::vector<std::string> lines;
    std::string mess;
    ASSERT_TRUE(pir::pir_database_lines("P 2 2 2", k3(0.1f, 0.2f, 0.3f), false, lines, mess)) << mess;
    EXPECT_EQ(lines[1], "FULL_GROUP_IR    4   1  8");
    ASSERT_TRUE(pir::pir_database_lines("P 2 2 2", k3(0.1f, 0.2f, 0.3f), true, lines, mess)) << mess;
    EXPECT_EQ(lines[1], "EXTENDED_LITTLE_GROUP    4   1  2");
    ASSERT_TRUE(pir::pir_database_lines("P -1", k3(0.1f, 0.2f, 0.3f), true, lines, mess)) << mess;
    EXPECT_EQ(lines[1], "EXTENDED_LITTLE_GROUP    2   1  2");
    // The block of the identity: the rotation by 2 pi k.0, the unit matrix.
    EXPECT_EQ(lines[3], "IRREPR#1(" + pir::irsymbol(pir::select_records("P -1", k3(0.1f, 0.2f, 0.3f)).records[0]).trimmed() +
                            "):    1  0  0  1");
}

// The folder of the databases from QUELMARK, with or without its final slash.
TEST(PirDatabase, FolderOfTheDatabases) {
    const krsl_test::scoped_environment q("QUELMARK", "/opt/x/");
    bool present = false;
    EXPECT_EQ(pir::database_folder(&present), "/opt/x/Databases/");
    EXPECT_TRUE(present);
    q.set("/opt/x");
    EXPECT_EQ(pir::database_folder(), "/opt/x/Databases/");
    q.unset();
    EXPECT_EQ(pir::database_folder(&present), "/Databases/");
    EXPECT_FALSE(present);
}

class PirDatabaseFolder : public krsl_test::folder_test {};

// Ten representations or more get heads without a blank; the list of a
// group names its records and their k-vectors.
TEST_F(PirDatabaseFolder, ListOfTheRepresentationsOfAGroup) {
    load();
    ASSERT_EQ(ktr::open_unit(30, (dir / "list.txt").string(), "replace"), 0);
    pir::get_irreps_pir_database("P 2", 30);
    pir::get_irreps_pir_database("P 99 9", 30);   // no group: nothing written
    ktr::close_unit(30);
    const auto lines = krsl_test::lines_of(krsl_test::slurp(dir / "list.txt"));
    ASSERT_GE(lines.size(), 27u + 9u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], " " + std::string(107, '*') + " ");
    EXPECT_EQ(lines[2], " Labels of Full Physically Irreducible Representations and Kvectors for Space Group: P2     Number:   3");
    EXPECT_EQ(lines[5], " Irrep#    1: GM1      Dimension:  1 k-vector:  [0,0,0]");
    EXPECT_EQ(lines[5 + 26].substr(0, 13), " Irrep#   27:");
    EXPECT_NE(lines[5 + 26].find("[a,b,g]"), std::string::npos) << lines[5 + 26];
    EXPECT_EQ(lines[5 + 28], " => Warning ! to get the proper result for a vector inside the Brillouin Zone");
    EXPECT_EQ(lines.size(), 5u + 27u + 4u);
}

// The explorer: the dialogue on standard input, the blocks of two groups in
// one smb_file.smb, an existing file replaced only when the user says so.
class PirExplorer : public dravik_test::dravik_folder_test {
protected:
    dravik_test::outcome explore(const std::string& input) const {
        krsl_test::spit(dir / "answers.txt", input);
        return run([this] {
            const int in = ::open((dir / "answers.txt").c_str(), O_RDONLY);
            ::dup2(in, 0);
            pir::explore_pir_database();
            return 0;
        }, "none", nullptr);
    }
};

TEST_F(PirExplorer, BlocksOfTwoGroupsAndTheQuestionBeforeReplacing) {
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    const dravik_test::outcome o = explore("14\n0 0 0\nFI\nP 4/m m m\n0.5 0 0\nELG\n\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.console_has("  SPACE GROUP SYMBOL: P2_1/c"));
    EXPECT_TRUE(o.console_has(" Irrep#    1: GM1      Dimension:  1 k-vector:   0.0000  0.0000  0.0000"));
    EXPECT_TRUE(o.console_has(" => Star of +/-K : "));
    EXPECT_TRUE(o.console_has("        P(R)-matrix:"));
    const auto smb = krsl_test::lines_of(krsl_test::slurp(dir / "smb_file.smb"));
    ASSERT_GT(smb.size(), 4u);
    EXPECT_EQ(smb[0], "  SPACE GROUP SYMBOL: P2_1/c");
    EXPECT_EQ(smb[1], "! Put the number of operators, irreps and dimensions of each irrep   14");
    EXPECT_EQ(smb[2], "FULL_GROUP_IR    4   4  1  1  1  1");
    bool second = false;
    for (const auto& l : smb)
        if (l == "EXTENDED_LITTLE_GROUP   16   8  1  1  1  1  1  1  1  1") second = true;
    EXPECT_TRUE(second);
    // An existing file is kept unless the user answers yes.
    krsl_test::spit(dir / "smb_file.smb", "mine\n");
    const dravik_test::outcome kept = explore("n\n14\n0 0 0\nFI\n\n");
    EXPECT_TRUE(kept.console_has(" => smb_file.smb is kept as it was; nothing explored"));
    EXPECT_EQ(krsl_test::slurp(dir / "smb_file.smb"), "mine\n");
    const dravik_test::outcome replaced = explore("y\n14\n0 0 0\nFI\n\n");
    EXPECT_EQ(krsl_test::lines_of(krsl_test::slurp(dir / "smb_file.smb"))[2], "FULL_GROUP_IR    4   4  1  1  1  1");
    // A group the database does not know ends the dialogue before a block:
    // the file the user let replace stays as it was.
    const std::string before = krsl_test::slurp(dir / "smb_file.smb");
    const dravik_test::outcome unknown = explore("y\n231\n");
    EXPECT_EQ(unknown.status, 0);
    EXPECT_TRUE(unknown.console_has(" => No block made: smb_file.smb is not written"));
    EXPECT_EQ(krsl_test::slurp(dir / "smb_file.smb"), before);
}

// A dialogue that ends before its first block (an empty input, the end of
// the input at the prompt of k, a group the database does not know, a
// second group cut short after a first block) writes no file, or only the
// whole blocks: it left an empty smb_file.smb, or the symbol line of a
// group without its block.
TEST_F(PirExplorer, OnlyWholeBlocksAreWrittenAndNoFileWithoutOne) {
    const krsl_test::scoped_environment q("QUELMARK", KRSL_QUELMARK_DIR);
    for (const char* input : {"", "14\n", "P 4/m m m\n", "231\n"}) {
        SCOPED_TRACE(input);
        const dravik_test::outcome o = explore(input);
        EXPECT_EQ(o.status, 0);
        EXPECT_TRUE(o.console_has(" => No block made: smb_file.smb is not written"));
        EXPECT_FALSE(std::filesystem::exists(dir / "smb_file.smb"));
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().find("smb_file"), std::string::npos) << e.path();
    }
    const dravik_test::outcome o = explore("14\n0 0 0\nFI\nP 4/m m m\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_FALSE(o.console_has(" => No block made"));
    const auto smb = krsl_test::lines_of(krsl_test::slurp(dir / "smb_file.smb"));
    ASSERT_GT(smb.size(), 2u);
    EXPECT_EQ(smb[0], "  SPACE GROUP SYMBOL: P2_1/c");
    EXPECT_EQ(std::count(smb.begin(), smb.end(), std::string("  SPACE GROUP SYMBOL: P4/mmm")), 0);
}

} // namespace

namespace {

// The block written to a unit is the block of the lines; the option, whatever
// its text, selects the extended little group; nothing is written when no
// record matches.
TEST_F(PirDatabaseFolder, BlockWrittenToAUnit) {
    load();
    std::vector<std::string> full, extended;
    std::string mess;
    ASSERT_TRUE(pir::pir_database_lines("P 4/m m m", k3(0.5f, 0, 0), false, full, mess)) << mess;
    ASSERT_TRUE(pir::pir_database_lines("P 4/m m m", k3(0.5f, 0, 0), true, extended, mess)) << mess;
    ASSERT_EQ(ktr::open_unit(31, (dir / "block.txt").string(), "replace"), 0);
    bool ok = false;
    std::string why(132, ' ');
    pir::pir_database(31, shipped, "P 4/m m m", k3(0.5f, 0, 0), ok, why);
    EXPECT_TRUE(ok);
    pir::pir_database(31, shipped, "P 4/m m m", k3(0.5f, 0, 0), ok, why, "Extended_Little_Group");
    EXPECT_TRUE(ok);
    pir::pir_database(31, shipped, "P 4/m m m", k3(0, 0.5f, 0), ok, why);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ktr::trim(why), "");
    ktr::close_unit(31);
    std::vector<std::string> both = full;
    both.insert(both.end(), extended.begin(), extended.end());
    EXPECT_EQ(krsl_test::lines_of(krsl_test::slurp(dir / "block.txt")), both);
}

} // namespace
