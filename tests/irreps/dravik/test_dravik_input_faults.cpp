// dravik on hostile inputs, run as a user runs it: files and links that
// bear the name of the new version of a rewritten input, a space-group
// symbol that names no group after a good run, a line longer than a line of
// the input, and an input that is a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "irreps/dravik/dravik_runs.h"

namespace {

using dravik_runs::console_text;
using dravik_runs::said;
using krsl_test::lines_of;
using krsl_test::program_outcome;

class InputFaults : public krsl_test::folder_test {
protected:
    program_outcome run(const std::vector<std::string>& args) const { return dravik_runs::run_dravik(dir, args); }
    std::vector<std::string> file(const std::string& name) const { return lines_of(krsl_test::slurp(dir / name)); }
};

// A database request rewrites the input through a file created new beside
// it: a file of the user named like the input followed by ".part", and a
// symbolic link of that name (here to another file of the user), are left
// as they were, and neither takes the input's place.
TEST_F(InputFaults, RewriteOfTheInputLeavesFilesAndLinksOfItsNewVersionsName) {
    const std::string request = "SPGR P 4/m m m\nKVEC 0.5 0 0\nFULL_GROUP_IR\nATOM Fe Fe 0 0 0\n";
    const std::string users = "a file of the user\n";
    struct row {
        const char* what;
        bool link;
    };
    for (const row r : {row{"a file", false}, row{"a link", true}}) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        krsl_test::spit(dir / "job.krl", request);
        krsl_test::spit(dir / "kept.txt", users);
        if (r.link)
            std::filesystem::create_symlink("kept.txt", dir / "job.krl.part");
        else
            std::filesystem::copy_file(dir / "kept.txt", dir / "job.krl.part");
        const program_outcome o = run({"job"});
        EXPECT_EQ(o.status, 0) << console_text(o);
        EXPECT_TRUE(said(o, " => The representations of the database are written into job.krl"))
            << console_text(o);
        // The input holds the block and the lines around it.
        const auto input = file("job.krl");
        ASSERT_FALSE(input.empty());
        EXPECT_EQ(input.front(), "SPGR P 4/m m m");
        EXPECT_NE(krsl_test::slurp(dir / "job.krl").find("\nFULL_GROUP_IR   16   8  2  2  2  2  2  2  2  2\n"),
                  std::string::npos);
        EXPECT_EQ(input.back(), "ATOM Fe Fe 0 0 0");
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "job.krl"));
        // The user's file and link are as they were.
        EXPECT_EQ(krsl_test::slurp(dir / "kept.txt"), users);
        EXPECT_EQ(std::filesystem::is_symlink(std::filesystem::symlink_status(dir / "job.krl.part")), r.link);
        EXPECT_EQ(krsl_test::slurp(dir / "job.krl.part"), users);
        // No other new version is left beside the input.
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_TRUE(e.path().filename() != "job.krl.part1") << e.path();
    }
}

// An SPGR symbol that names no group (neither a Hermann-Mauguin nor a Hall
// symbol) is refused with the file and the line before any output is
// opened: the listing and the block of the last good run are kept.
TEST_F(InputFaults, UnknownSpaceGroupKeepsTheOutputsOfTheLastRun) {
    krsl_test::spit(dir / "job.krl", "SPGR P 2 2 2\nKVEC 0 0 0 GM\nDRAVI AXI\nATOM Fe Fe 0.1 0.2 0.3\n");
    const program_outcome good = run({"job"});
    ASSERT_EQ(good.status, 0) << console_text(good);
    const std::string dvk = krsl_test::slurp(dir / "job.dvk"), qm = krsl_test::slurp(dir / "job.qm");
    for (const char* spgr : {"SPGR Q 9 9 9", "SPGR -Z 2x 7q"}) {
        SCOPED_TRACE(spgr);
        krsl_test::spit(dir / "job.krl", "TITLE a group that is none\n" + std::string(spgr) +
                                             "\nKVEC 0 0 0 GM\nDRAVI AXI\nATOM Fe Fe 0.1 0.2 0.3\n");
        const program_outcome o = run({"job"});
        EXPECT_EQ(o.status, 1) << console_text(o);
        const std::string symbol = std::string(spgr).substr(5);
        EXPECT_TRUE(said(o, " => job.krl, line 2: the space group " + symbol +
                                " cannot be built: The Hermann-Mauguin symbol \"" + symbol +
                                "\" was not recognised (nor read as a Hall symbol"))
            << console_text(o);
        // The way out that the README gives: the group by its generators.
        EXPECT_TRUE(said(o, "; a group can also be given by its generators on a GEN line in place of the SPGR line"))
            << console_text(o);
        // The files there are the last run's, and the console says so:
        // they would read as this run's.
        EXPECT_TRUE(said(o, " => The files job.dvk and job.qm of the last run are left as they were"))
            << console_text(o);
        EXPECT_EQ(krsl_test::slurp(dir / "job.dvk"), dvk);
        EXPECT_EQ(krsl_test::slurp(dir / "job.qm"), qm);
    }
    // A symbol of the tables typed without its blanks: before, "Ia-3d" was
    // built as a Hall symbol into a trigonal group of 12 operators (number
    // 0) and the run ended normally with its basis functions.
    krsl_test::spit(dir / "job.krl", "TITLE compact\nSPGR Ia-3d\nKVEC 0 0 0 GM\nDRAVI AXI\nATOM Fe Fe 0.1 0.2 0.3\n");
    const program_outcome compact = run({"job"});
    EXPECT_EQ(compact.status, 1) << console_text(compact);
    EXPECT_TRUE(said(compact, " => job.krl, line 2: the space group Ia-3d cannot be built: The Hermann-Mauguin symbol "
                              "\"Ia-3d\" was not recognised: a symbol is written with a blank between its parts, "
                              "\"I a -3 d\""))
        << console_text(compact);
    EXPECT_EQ(krsl_test::slurp(dir / "job.qm"), qm);
    // The block file alone (its listing removed) is one file, so named.
    std::filesystem::remove(dir / "job.dvk");
    const program_outcome block_only = run({"job"});
    EXPECT_EQ(block_only.status, 1) << console_text(block_only);
    EXPECT_TRUE(said(block_only, " => The file job.qm of the last run is left as it was")) << console_text(block_only);
    EXPECT_FALSE(said(block_only, "The files job.qm")) << console_text(block_only);
    EXPECT_EQ(krsl_test::slurp(dir / "job.qm"), qm);
    // Without the outputs of a good run there is nothing to say of them.
    std::filesystem::remove(dir / "job.qm");
    const program_outcome first = run({"job"});
    EXPECT_EQ(first.status, 1) << console_text(first);
    EXPECT_FALSE(said(first, "of the last run are left as they were")) << console_text(first);
    EXPECT_FALSE(std::filesystem::exists(dir / "job.dvk"));
}

// A line longer than a line of the input is refused as too long, with its
// length and the limit, and not cut into a line that reads as another
// fault; a comment line of that length is cut and harmless.
TEST_F(InputFaults, LineBeyondTheLimitIsSaidToBeTooLong) {
    const std::string far = std::string(23100, ' ');
    const std::string head = "SPGR P 4\nKVEC 0.5 0 0 X\nLITTLE_GROUP 1 1 2\nSYMM_K( 1): x,y,z\n";
    krsl_test::spit(dir / "job.krl", head + "IR(A): 1 0" + far + "0 1\n");
    const program_outcome o = run({"job"});
    EXPECT_EQ(o.status, 1) << console_text(o);
    EXPECT_TRUE(said(o, " => job.krl, line 5: the line is too long: it holds 23113 characters, and a line of "
                               "the input holds at most 23062"))
        << console_text(o);
    EXPECT_FALSE(said(o, "a matrix line needs 4 values")) << console_text(o);
    EXPECT_FALSE(std::filesystem::exists(dir / "job.dvk"));

    krsl_test::spit(dir / "job.krl", "! a remark" + far + "that goes on\nSPGR P 2 2 2\nKVEC 0 0 0 GM\n");
    const program_outcome remark = run({"job"});
    EXPECT_EQ(remark.status, 0) << console_text(remark);
}

// An input that is a device (/dev/zero never ends) is refused, named, at
// once, before any output is opened.
TEST_F(InputFaults, InputThatIsADeviceIsRefused) {
    if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero on this system";
    std::filesystem::create_symlink("/dev/zero", dir / "job.krl");
    const program_outcome o = run({"job"});
    EXPECT_EQ(o.status, 1) << console_text(o);
    EXPECT_TRUE(said(o, " => The input file job.krl is not a regular file (a device or a socket): it cannot "
                               "be read as an input"))
        << console_text(o);
    EXPECT_FALSE(std::filesystem::exists(dir / "job.dvk"));
    EXPECT_FALSE(std::filesystem::exists(dir / "job.qm"));
}

// `dravik --pir-explore` whose input ends before a block is made (at the
// prompt of the group, of k, or after a group the database does not know)
// writes no smb_file.smb and says so, and leaves a file of the user's as it
// was even when the user let it be replaced; a whole dialogue writes its
// block.
TEST_F(InputFaults, ExplorerAtTheEndOfItsInputLeavesNoEmptyFile) {
    struct row {
        const char* name;
        const char* before;  // smb_file.smb before the run, nullptr for none
        const char* typed;
        bool block;          // a block is written
    };
    const row rows[] = {
        {"end of the input at the first prompt", nullptr, "", false},
        {"end of the input at the prompt of k", nullptr, "P 4\n", false},
        {"a group the database does not know", nullptr, "231\n", false},
        {"end of the input after the user let the file be replaced", "mine\n", "y\n", false},
        {"end of the input at the question of the file", "mine\n", "", false},
        {"a whole dialogue", nullptr, "P 4\n0.5 0 0\nFI\n", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (r.before) krsl_test::spit(dir / "smb_file.smb", r.before);
        const program_outcome o = dravik_runs::run_dravik(dir, {"--pir-explore"}, r.typed);
        EXPECT_EQ(o.status, 0) << console_text(o);
        if (r.block) {
            const auto smb = file("smb_file.smb");
            ASSERT_GT(smb.size(), 2u);
            EXPECT_EQ(smb[0], "  SPACE GROUP SYMBOL: P4");
        } else if (r.before) {
            EXPECT_EQ(krsl_test::slurp(dir / "smb_file.smb"), r.before);
        } else {
            EXPECT_TRUE(said(o, " => No block made: smb_file.smb is not written")) << console_text(o);
            EXPECT_FALSE(std::filesystem::exists(dir / "smb_file.smb"));
        }
        // Nothing half written is left beside it.
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_NE(e.path().filename().string(), "smb_file.smb.part") << e.path();
    }
}

// A block of the whole space group (FULL_GROUP_IR) or of G(k,-k)
// (EXTENDED_LITTLE_GROUP) that a user edited into matrices that form no
// representation is refused at the line of the matrix, before any count is
// computed from it: a matrix that is not unitary, or matrices that do not
// multiply as the operators. The input is left as it was and no field of
// the console or the listing is filled with asterisks. The blocks of the
// database pass as they are; one whose keyword line counts fewer operators
// than the group has, or with an operator far beyond the cell, is refused.
TEST_F(InputFaults, BlockOfTheWholeGroupThatFormsNoRepresentationIsRefusedAtItsLine) {
    // P -1 at Gamma: two one-dimensional representations.
    const std::string p1 = "SPGR P -1\nKVEC 0 0 0 GM\nDRAVI AXI\nFULL_GROUP_IR 2 2 1 1\nSG_SYMM: x,y,z\n";
    auto p1_block = [&](const std::string& g1_at_1, const std::string& g1_at_2) {
        return p1 + "IRREPR#1(GM1+): 1\nIRREPR#2(GM1-): " + g1_at_1 + "\nSG_SYMM: -x,-y,-z\nIRREPR#1(GM1+): 1\n"
                    "IRREPR#2(GM1-): " + g1_at_2 + "\nATOM Fe Fe 0.1 0.2 0.3\n";
    };
    // P -1 at Gamma with the line of its second operator written as op.
    auto p1_operator = [&](const std::string& op) {
        return p1 + "IRREPR#1(GM1+): 1\nIRREPR#2(GM1-): 1\nSG_SYMM: " + op +
               "\nIRREPR#1(GM1+): 1\nIRREPR#2(GM1-): -1\nATOM Fe Fe 0.1 0.2 0.3\n";
    };
    // The blocks that the database writes for a request.
    auto database_block = [&](const std::string& request) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        krsl_test::spit(dir / "x.krl", request);
        const program_outcome o = run({"x"});
        EXPECT_EQ(o.status, 0) << console_text(o);
        return krsl_test::slurp(dir / "x.krl");
    };
    // Text with the first line that begins with from, met after the text
    // after, replaced by to.
    auto edited = [](const std::string& text, const std::string& after, const std::string& from, const std::string& to) {
        const std::size_t a = text.find(from, text.find(after));
        if (a == std::string::npos) return std::string();
        return text.substr(0, a) + to + text.substr(a + from.size());
    };
    auto line_of = [](const std::string& text, const std::string& after, const std::string& from) {
        const std::size_t a = text.find(from, text.find(after));
        return "line " + std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(a), '\n') + 1);
    };
    // P 4/m m m at X, the shipped example, with the first matrix of
    // representation 5 that reads 1 0 0 -1 edited.
    const std::string x_block = database_block(
        krsl_test::slurp(std::filesystem::path(KRSL_QUELMARK_DIR) / "examples" / "p4mmm_x_full_group.krl"));
    // G(k,-k) of P 4/m m m at X, the representations of dimension 1 and the
    // operators outside G(k,-k) with matrices 0; kf1 of x,-y,-z made -1.
    const std::string elg_block =
        database_block("SPGR P 4/m m m\nKVEC 0.5 0 0 X\nDRAVI AXI\nEXTENDED_LITTLE_GROUP\nATOM Fe Fe 0 0 0\n");
    const std::string elg_from = "IRREPR#1(kf1):    1", elg_after = "SG_SYMM: x,-y,-z";
    const std::string kf5 = "IRREPR#5(kf5):    1  0  0 -1";
    auto x_edited = [&](const std::string& values) { return edited(x_block, "", kf5, "IRREPR#5(kf5): " + values); };
    const std::string line_x = line_of(x_block, "", kf5);
    struct row {
        const char* name;
        std::string input;
        std::string message; // empty: the run ends normally
    };
    const row rows[] = {
        {"P -1 as it is", p1_block("1", "-1"), ""},
        {"P -1: a value 15", p1_block("1", "-15"),
         " => job.krl, line 10: the matrix of representation 2 (GM1-) for operator 2 (-x,-y,-z) is not unitary: D D+ "
         "differs from the unit matrix by 224 (the matrices of a representation of the space group are unitary; the "
         "tolerance is 0.0218)"},
        {"P -1: the unit operator with -1", p1_block("-1", "-1"),
         " => job.krl, line 7: the matrices of representation 2 (GM1-) do not multiply as the operators: operator 1 "
         "(x,y,z) times operator 1 (x,y,z) is operator 1 (x,y,z), and D(1) D(1) D(1)+ differs from the unit matrix "
         "by 2 (the tolerance is 0.0218)"},
        {"P 4/m m m at X from the database as it is", x_block, ""},
        {"P 4/m m m at X: 1 0 0 -1 edited into 15 0 0 -1", x_edited("  15  0  0 -1"),
         " => job.krl, " + line_x + ": the matrix of representation 5 (kf5) for operator 5 (-x,y,-z) is not unitary: "
         "D D+ differs from the unit matrix by 224 (the matrices of a representation of the space group are unitary; "
         "the tolerance is 0.0279)"},
        {"P 4/m m m at X: 1 0 0 -1 edited into 1 0 0 1", x_edited("   1  0  0  1"),
         ": the matrices of representation 5 (kf5) do not multiply as the operators: operator "},
        {"G(k,-k) of P 4/m m m at X from the database as it is", elg_block, ""},
        {"G(k,-k) of P 4/m m m at X: 1 edited into -1", edited(elg_block, elg_after, elg_from, "IRREPR#1(kf1):   -1"),
         ": the matrices of representation 1 (kf1) do not multiply as the operators: operator "},
        // A keyword line that counts fewer operators than the block holds:
        // the lines after the counted ones have no keyword and were passed
        // over, and every site was decomposed over a part of the group.
        {"P -1: the keyword line counts 1 operator of 2",
         "SPGR P -1\nKVEC 0 0 0 GM\nDRAVI AXI\nFULL_GROUP_IR 1 2 1 1\nSG_SYMM: x,y,z\nIRREPR#1(GM1+): 1\n"
         "IRREPR#2(GM1-): 1\nSG_SYMM: -x,-y,-z\nIRREPR#1(GM1+): 1\nIRREPR#2(GM1-): -1\nATOM Fe Fe 0.1 0.2 0.3\n",
         " => job.krl, line 4: the block gives 1 operator, and the space group has 2 (P -1): a FULL_GROUP_IR block "
         "gives one operator of each rotation of the space group, and -x,-y,-z is missing"},
        {"P 4/m m m at X: the keyword line counts 8 operators of 16",
         edited(x_block, "", "FULL_GROUP_IR   16", "FULL_GROUP_IR    8"),
         " => job.krl, " + line_of(x_block, "", "FULL_GROUP_IR   16") +
             ": the block gives 8 operators, and the space group has 16 (P 4/m m m): a FULL_GROUP_IR block gives one "
             "operator of each rotation of the space group, and -x,y,z; y,x,z; x,-y,z; -y,-x,z; -x,-y,-z; y,-x,-z; "
             "x,y,-z; -y,x,-z are missing"},
        {"G(k,-k) of P 4/m m m at X: the keyword line counts 8 operators of 16",
         edited(elg_block, "", "EXTENDED_LITTLE_GROUP   16", "EXTENDED_LITTLE_GROUP    8"),
         " => job.krl, " + line_of(elg_block, "", "EXTENDED_LITTLE_GROUP   16") +
             ": the block gives 8 operators, and the space group has 16 (P 4/m m m): an EXTENDED_LITTLE_GROUP block "
             "gives one operator of each rotation of the space group, and "},
        // Digits run on after an operator: a translation of 10^13 cells
        // overflowed the whole number of cells that brings the operator
        // into the cell.
        {"P -1: an operator followed by 10000 digits",
         p1_operator("-x,-y,-z " + std::string(10000, '9')),
         " => job.krl, line 8: the operator -x,-y,-z 99999999999 has a translation component beyond +-99 cells: the "
         "translations of the operators of a block are fractions of a cell (x+1/2,y,z)"},
        // An operator is read in 20 characters: one longer, cut inside a
        // word, was read as another operator (the 22 characters of
        // -x+y+2/3,-x+1/3,-z+1/3 as -x+y+2/3,-x+1/3,-z+1) or refused with
        // the cut text; text after a blank at or before the cut is passed
        // over as before.
        {"P -1: an operator of 22 characters",
         p1_operator("-x+y+2/3,-x+1/3,-z+1/3"),
         " => job.krl, line 8: the operator -x+y+2/3,-x+1/3,-z+1/3 is longer than the 20 characters an operator of "
         "a block is read in: write it in 20 characters or fewer, without blanks"},
        {"P -1: an operator of 21 characters",
         p1_operator("-x+y+2/3,-x+1/3,z+1/3"),
         " => job.krl, line 8: the operator -x+y+2/3,-x+1/3,z+1/3 is longer than the 20 characters"},
        {"P -1: a remark after the operator, beyond its 20 characters",
         p1_operator("-x,-y,-z              the inversion"),
         ""},
        // Whole cells in a translation, up to 99, are read.
        {"P -1: an operator with whole cells in its translation",
         p1_operator("-x+1,-y-99,-z+99"),
         ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        krsl_test::spit(dir / "job.krl", r.input);
        const program_outcome o = run({"job"});
        const std::string console = console_text(o);
        EXPECT_EQ(console.find("****"), std::string::npos) << console;
        if (std::filesystem::exists(dir / "job.dvk"))
            EXPECT_EQ(krsl_test::slurp(dir / "job.dvk").find("****"), std::string::npos);
        EXPECT_EQ(krsl_test::slurp(dir / "job.krl"), r.input);
        if (r.message.empty()) {
            EXPECT_EQ(o.status, 0) << console;
            EXPECT_TRUE(said(o, "Normal End")) << console;
            continue;
        }
        EXPECT_NE(o.status, 0) << console;
        EXPECT_FALSE(said(o, "Normal End")) << console;
        EXPECT_EQ(console.find("Non-integer"), std::string::npos) << console;
        EXPECT_TRUE(said(o, r.message)) << console;
    }
}

} // namespace
