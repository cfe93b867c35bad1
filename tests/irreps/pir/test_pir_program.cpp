// dravik with the database of physically irreducible representations, run as
// a user runs it: the shipped example with FULL_GROUP_IR through to its .qm
// block, a k the database lacks, a run without the database, and the
// commands of the tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "library/test_support.h"

namespace {

using krsl_test::lines_of;
using krsl_test::program_outcome;

bool has(const std::vector<std::string>& lines, std::string_view text) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

class PirProgram : public krsl_test::folder_test {
protected:
    program_outcome run(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& quelmark = KRSL_QUELMARK_DIR) const {
        return krsl_test::run_program(DRAVIK_EXE, dir, args, input, {"QUELMARK=" + quelmark});
    }
    std::vector<std::string> file(const std::string& name) const { return lines_of(krsl_test::slurp(dir / name)); }
};

// The shipped example: the request becomes the block of the eight
// representations of dimension 2, the other lines stay, and the run goes
// through the analysis to the block file of the refinement program.
TEST_F(PirProgram, ShippedExampleRunsThroughTheDatabaseToItsBlock) {
    std::filesystem::copy_file(std::filesystem::path(DRAVIK_EXAMPLES) / "p4mmm_x_full_group.krl", dir / "job.krl");
    const program_outcome o = run({"job"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(has(o.console, " => The representations of the database are written into job.krl"));
    EXPECT_TRUE(has(o.console, " => Normal End ... Results in file: job.dvk"));
    const auto input = file("job.krl");
    EXPECT_EQ(input.front(), "TITLE P 4/m m m at X = (1/2,0,0): full representations from the database");
    EXPECT_TRUE(has(input, "FULL_GROUP_IR   16   8  2  2  2  2  2  2  2  2"));
    EXPECT_EQ(input.back(), "ATOM Fe Fe 0 0 0");
    EXPECT_FALSE(std::filesystem::exists(dir / "job.krl.part"));
    const auto dvk = file("job.dvk");
    EXPECT_TRUE(has(dvk, " => The full representations of the space group are read from the input file "));
    EXPECT_TRUE(has(dvk, " => Number of full physically irreducible representations of G:    8"));
    const auto qm = file("job.qm");
    EXPECT_TRUE(has(qm, " ----- Block-of-lines for PCR start just below this line"));
    EXPECT_TRUE(has(qm, "BASR"));
    // A second run reads the block that the first one wrote.
    const program_outcome again = run({"job"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(file("job.krl"), input);
}

// A request with a remark after its keyword is a request: "FULL_GROUP_IR !
// from the database" was read as a block whose counts are the remark and
// refused ("the numbers of operators and representations of the block
// cannot be read"); it now brings the block of the database as the bare
// request does, for both keywords.
TEST_F(PirProgram, RequestWithARemarkIsARequest) {
    for (const char* keyword : {"FULL_GROUP_IR", "EXTENDED_LITTLE_GROUP"}) {
        SCOPED_TRACE(keyword);
        const std::string head = "SPGR P 4/m m m\nKVEC 0.5 0 0 X\nDRAVI AXI\n";
        krsl_test::spit(dir / "bare.krl", head + keyword + "\nATOM Fe Fe 0 0 0\n");
        krsl_test::spit(dir / "job.krl", head + keyword + "   ! from the database\nATOM Fe Fe 0 0 0\n");
        const program_outcome bare = run({"bare"});
        const program_outcome o = run({"job"});
        EXPECT_EQ(bare.status, 0);
        EXPECT_EQ(o.status, 0) << (o.console.empty() ? "" : o.console.back());
        EXPECT_TRUE(has(o.console, " => The representations of the database are written into job.krl"));
        EXPECT_EQ(file("job.krl"), file("bare.krl"));
        EXPECT_EQ(file("job.qm"), file("bare.qm"));
    }
}

// A k the database lacks (the second arm of the star of X, not the form of
// its records): the warnings, the list of the group's
// representations in the input file in place of the request (kept as a
// comment), the lines after it kept; the run goes on with G_k.
TEST_F(PirProgram, KVectorTheDatabaseLacks) {
    krsl_test::spit(dir / "job.krl", "SPGR P 4/m m m\nKVEC 0 0.5 0\nFULL_GROUP_IR\nATOM Fe Fe 0 0 0\n");
    const program_outcome o = run({"job"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(has(o.console, " => Warning! The writing of the Irreps from the database PIR_data  has failed! "));
    // The "*.smb file" of the warning is named: the list goes into the
    // input the user typed, and the end of the run says it is there.
    EXPECT_TRUE(has(o.console, " => The file of that list is the input file job.krl: the request stays in it as a "
                               "comment, with the list below it, once the run ends normally"));
    EXPECT_TRUE(has(o.console, " => The list of the representations and k-vectors of the database is written into job.krl"));
    EXPECT_FALSE(has(o.console, " => The representations of the database are written into job.krl"));
    const auto input = file("job.krl");
    EXPECT_EQ(input[2], "! Warning! The writing of the Irreps from the database PIR_data failed! ");
    EXPECT_EQ(input[4], "! FULL_GROUP_IR");
    EXPECT_TRUE(has(input, " Labels of Full Physically Irreducible Representations and Kvectors for Space Group: P4/mmm     Number: 123"));
    EXPECT_TRUE(has(input, " Irrep#    1: GM1      Dimension:  1 k-vector:  [0,0,0]"));
    EXPECT_EQ(input.back(), "ATOM Fe Fe 0 0 0");
    EXPECT_TRUE(has(file("job.dvk"), " => The representations of Gk will be calculated "));
}

// Without the database the run stops before it writes anything, with one
// message naming the file and QUELMARK; the input is left as it was.
TEST_F(PirProgram, WithoutTheDatabaseTheRunStopsAndLeavesTheInput) {
    const std::string input = "SPGR P 4/m m m\nKVEC 0.5 0 0\nEXTENDED_LITTLE_GROUP\nATOM Fe Fe 0 0 0\n";
    krsl_test::spit(dir / "job.krl", input);
    std::filesystem::create_directories(dir / "inst");
    const program_outcome o = run({"job"}, "", (dir / "inst").string());
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(has(o.console, " => The database of physically irreducible representations: the database cannot be "
                               "opened: " + (dir / "inst").string() + "/Databases/PIR_data.txt (QUELMARK = " +
                               (dir / "inst").string() + ": the database is looked for in its Databases folder)"));
    EXPECT_EQ(krsl_test::slurp(dir / "job.krl"), input);
    EXPECT_FALSE(std::filesystem::exists(dir / "job.dvk"));
    // QUELMARK not set: "/Databases/", and the message says so.
    const program_outcome unset = krsl_test::run_program(DRAVIK_EXE, dir, {"job"}, "", {"QUELMARK="});
    EXPECT_EQ(unset.status, 1);
    EXPECT_TRUE(has(unset.console, "/Databases/PIR_data.txt (QUELMARK is not set: it names the installation folder"));
    EXPECT_EQ(krsl_test::slurp(dir / "job.krl"), input);
    // A request without its SPGR and KVEC lines names the line.
    krsl_test::spit(dir / "bare.krl", "FULL_GROUP_IR\n");
    const program_outcome bare = run({"bare"});
    EXPECT_EQ(bare.status, 1);
    EXPECT_TRUE(has(bare.console, "bare.krl, line 1: the representations of the database need the SPGR and KVEC lines "
                                  "before FULL_GROUP_IR"));
}

// The tools' commands: the test of a range of records, the writer.
TEST_F(PirProgram, CommandsOfTheTools) {
    const program_outcome t = run({"--pir-test", "1", "60"});
    EXPECT_EQ(t.status, 0);
    EXPECT_TRUE(has(t.console, " => Multiplication-table test of 60 records: 0 failed"));
    const program_outcome w = run({"--pir-write", dir.string() + "/"});
    EXPECT_EQ(w.status, 0);
    EXPECT_TRUE(krsl_test::slurp(dir / "PIR_data2.txt") ==
                krsl_test::slurp(std::string(KRSL_QUELMARK_DIR) + "/Databases/PIR_data.txt"));
    const program_outcome bad = run({"--pir-test", "0"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(has(bad.console, " => Records are numbered 1 to 9821"));
    EXPECT_EQ(run({"--pir-unknown"}).status, 1);
}

} // namespace

namespace {

// An input file given through a symbolic link: the file it names receives
// the block, the link stays a link.
TEST_F(PirProgram, InputThroughALinkKeepsTheLink) {
    std::filesystem::copy_file(std::filesystem::path(DRAVIK_EXAMPLES) / "p4mmm_x_full_group.krl", dir / "real.krl");
    std::filesystem::create_symlink("real.krl", dir / "job.krl");
    const program_outcome o = run({"job"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "job.krl"));
    EXPECT_TRUE(has(file("real.krl"), "FULL_GROUP_IR   16   8  2  2  2  2  2  2  2  2"));
    EXPECT_FALSE(std::filesystem::exists(dir / "real.krl.part"));
}

} // namespace

namespace {

// A database request in an input that the run refuses leaves the input as it
// was, and no new version beside it: a second KVEC line, a space group that
// cannot be built (the database has no entry for it, and the comment that
// would replace the request is not written either), a second request before
// the SPGR line (which the rewritten file would hold, and which its next run
// would refuse).  The messages name the line of the input.
TEST_F(PirProgram, RefusedInputIsNotRewritten) {
    struct row {
        const char* name;
        const char* text;
        const char* message;
    };
    const row rows[] = {
        {"two_k", "SPGR P 4/m m m\nKVEC 0.5 0 0 X\nKVEC 0 0.5 0\nDRAVI AXI\nFULL_GROUP_IR\nATOM Fe Fe 0 0 0\n",
         " => two_k.krl, line 3: a second KVEC line: one propagation vector is analysed in a run"},
        {"bad_group", "SPGR P 4/q m m\nKVEC 0.5 0 0 X\nDRAVI AXI\nFULL_GROUP_IR\nATOM Fe Fe 0 0 0\n",
         " => bad_group.krl, line 1: the space group P 4/q m m cannot be built"},
        {"before", "FULL_GROUP_IR\nSPGR P 4/m m m\nKVEC 0.5 0 0 X\nDRAVI AXI\nFULL_GROUP_IR\nATOM Fe Fe 0 0 0\n",
         " => before.krl, line 5: a second line FULL_GROUP_IR: line 1 holds FULL_GROUP_IR already, and a run reads "
         "one block of representations"},
    };
    for (const row& r : rows) {
        const std::string name = std::string(r.name) + ".krl";
        krsl_test::spit(dir / name, r.text);
        const program_outcome o = run({r.name});
        EXPECT_EQ(o.status, 1) << r.name;
        EXPECT_TRUE(has(o.console, r.message)) << r.name;
        EXPECT_FALSE(has(o.console, "written into")) << r.name;
        EXPECT_EQ(krsl_test::slurp(dir / name), r.text) << r.name;
        EXPECT_FALSE(std::filesystem::exists(dir / (name + ".part"))) << r.name;
    }
}

// A line after the request is named by its place in the input, not in the
// new text that the run reads (the block of the database in place of the
// request), and the input is left as it was; the rewritten file of a run
// that ends normally reads back, in a second run, to the same results.
TEST_F(PirProgram, LinesAfterTheRequestAreNamedInTheInputAndTheRewrittenFileReadsBack) {
    const std::string text = "SPGR P 4/m m m\nKVEC 0.5 0 0 X\nFULL_GROUP_IR\nDRAVI AXI\nSUBL Fe 0\n";
    krsl_test::spit(dir / "job.krl", text);
    const program_outcome bad = run({"job"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(has(bad.console, " => job.krl, line 5: a SUBL site of 0 atoms; a site holds 1 to 48")) << bad.console.back();
    EXPECT_EQ(krsl_test::slurp(dir / "job.krl"), text);

    std::filesystem::copy_file(std::filesystem::path(DRAVIK_EXAMPLES) / "p4mmm_x_full_group.krl", dir / "job.krl",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(run({"job"}).status, 0);
    const auto rewritten = file("job.krl");
    const auto dvk = file("job.dvk");
    const program_outcome again = run({"job"});
    EXPECT_EQ(again.status, 0);
    EXPECT_FALSE(has(again.console, "written into"));
    EXPECT_EQ(file("job.krl"), rewritten);
    // The listing of the second run only differs in its date and time lines.
    const auto dvk2 = file("job.dvk");
    ASSERT_EQ(dvk2.size(), dvk.size());
    for (std::size_t i = 0; i < dvk.size(); ++i)
        if (dvk[i].find("Date") == std::string::npos && dvk[i].find("Time") == std::string::npos) {
            EXPECT_EQ(dvk2[i], dvk[i]) << i;
        }
}

} // namespace

namespace {

// A block of the database whose matrices are of dimension 16 and not all
// integers (P -4 3 m on the line (a,a,a), the representation kg3 on the four
// arms of its star): its matrix lines are longer than 2530 characters; they
// are written whole into the input, the run reads them (its listing echoes
// the block line for line), and a second run reads the file it left.
TEST_F(PirProgram, BlockOfDimensionSixteenWithNonIntegerMatricesIsWrittenAndReadBack) {
    krsl_test::spit(dir / "big.krl", "SPGR P -4 3 m\nKVEC 0.1 0.1 0.1\nFULL_GROUP_IR\nATOM Fe Fe 0 0 0\n");
    const program_outcome o = run({"big"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(has(o.console, " => The representations of the database are written into big.krl"));
    EXPECT_FALSE(has(o.console, "do not fit"));
    const auto input = file("big.krl");
    std::size_t longest = 0;
    bool fraction = false;
    std::string matrix;
    for (const auto& l : input) {
        if (l.rfind("IRREPR#", 0) != 0) continue;
        if (l.size() > longest) longest = l.size(), matrix = l;
        fraction = fraction || l.find(".50000") != std::string::npos || l.find(".86603") != std::string::npos;
    }
    EXPECT_GT(longest, 2530u);
    EXPECT_TRUE(fraction);
    // 16 x 16 values after the label.
    EXPECT_EQ(krsl_test::words(matrix.substr(matrix.find(':') + 1)).size(), 256u);
    const auto dvk = file("big.dvk");
    EXPECT_TRUE(has(dvk, " => The full representations of the space group are read from the input file "));
    EXPECT_TRUE(has(dvk, matrix));
    const program_outcome again = run({"big"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(file("big.krl"), input);
    EXPECT_TRUE(has(file("big.dvk"), matrix));
}

} // namespace
