// The program dravik run as a user runs it: in a folder of its own, with its
// command line or its prompt, checked by its console, the files it leaves
// and its exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "irreps/dravik/dravik_support.h"

namespace {

using dravik_test::lines_of;

using krsl_test::program_outcome;

// Runs the program in the folder with the arguments and the console input.
program_outcome run_dravik(const std::filesystem::path& folder, const std::vector<std::string>& args,
                           const std::string& input = "") {
    return krsl_test::run_program(DRAVIK_EXE, folder, args, input);
}

bool has(const std::vector<std::string>& lines, std::string_view text) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

class Program : public krsl_test::folder_test {
protected:
    void SetUp() override {
        krsl_test::folder_test::SetUp();
        std::filesystem::copy_file(std::filesystem::path(DRAVIK_EXAMPLES) / "p222_k0.krl", dir / "p222_k0.krl");
    }
    std::vector<std::string> file(const std::string& name) const { return lines_of(krsl_test::slurp(dir / name)); }
};

// The shipped example: the listing of the group of k with its four
// one-dimensional representations, the atoms of its site, their permutation
// tables, decomposition, basis functions and Fourier coefficients, and the
// block file, which is the one computed from first principles by
// tools/gen_dravik_block_p222.py (committed fixture); a normal end.
TEST_F(Program, ShippedExampleRunsToTheEndWithItsListingAndBlockFile) {
    const program_outcome o = run_dravik(dir, {"p222_k0"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(has(o.console, "   +++ PROGRAM:Dravik (Version 6.00, April 2026) +++"));
    EXPECT_FALSE(has(o.console, "Not yet available"));
    EXPECT_TRUE(has(o.console, " => Normal End ... Results in file: p222_k0.dvk"));
    const auto dvk = file("p222_k0.dvk");
    EXPECT_TRUE(has(dvk, " => Number of irreducible representations of G_k:    4"));
    EXPECT_TRUE(has(dvk, " => Dimensions of Ir(reps):   1  1  1  1"));
    EXPECT_TRUE(has(dvk, "   IRrep( 4):           1                        -1                        -1                         1"));
    EXPECT_TRUE(has(dvk, " => G_k has the following symmetry operators: "));
    EXPECT_TRUE(has(dvk, " -> Fe_4    :   0.1200 -0.2500 -0.3300  : (x,-y,-z)"));
    EXPECT_TRUE(has(dvk, "     CALCULATIONS FOR SITE : 1"));
    EXPECT_TRUE(has(dvk, " => Atomic components of the BASIS FUNCTIONS using PROJECTION OPERATORS: "));
    EXPECT_TRUE(has(dvk, " BsV(  3, 1: 4):Re (    0    0    1) (    0    0   -1) (    0    0    1) (    0    0   -1) "));
    EXPECT_TRUE(has(dvk, "       Sk(4): (u,-v,-w)"));
    EXPECT_EQ(dvk.back(), std::string(80, '-'));
    EXPECT_EQ(file("p222_k0.qm"), lines_of(krsl_test::slurp(std::filesystem::path(KRSL_FIXTURE_DIR) / "irreps" /
                                                            "p222_k0.qm")));
}

// The shipped example as another system writes it gives the same listing
// and block file: separated by tabs (the keyword of each line followed by
// a tab, which an editor shows as blanks), with a UTF-8 byte-order mark
// before its first line, and with lines that end in a carriage return alone.
// Before, a tab after SPGR left the line without a keyword and the run
// stopped with "No information on space group is given", naming no line.
TEST_F(Program, ExampleWrittenOnAnotherSystemGivesTheSameResults) {
    ASSERT_EQ(run_dravik(dir, {"p222_k0"}).status, 0);
    const auto listing = [&] {
        std::vector<std::string> kept;
        for (const std::string& l : file("p222_k0.dvk"))
            if (l.find("Date") == std::string::npos && l.find("Time") == std::string::npos) kept.push_back(l);
        return kept;
    };
    const std::vector<std::string> dvk = listing(), qm = file("p222_k0.qm");
    const std::string text = krsl_test::slurp(std::filesystem::path(DRAVIK_EXAMPLES) / "p222_k0.krl");
    // (the title and the comments keep their blanks: the listing shows the title)
    std::string tabs, mac;
    for (const std::string& l : lines_of(text)) {
        mac += l + "\r";
        const bool words = !l.starts_with("TITLE") && !l.starts_with("!");
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (!words || l[i] != ' ') tabs += l[i];
            else if (i == 0 || l[i - 1] != ' ') tabs += '\t';
        }
        tabs += "\n";
    }
    ASSERT_NE(tabs.find("SPGR\tP\t2\t2\t2"), std::string::npos);
    const struct {
        const char* what;
        std::string input;
    } rows[] = {{"tabs", tabs}, {"byte-order mark", "\xEF\xBB\xBF" + text}, {"carriage returns alone", mac}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        krsl_test::spit(dir / "p222_k0.krl", r.input);
        std::filesystem::remove(dir / "p222_k0.dvk");
        std::filesystem::remove(dir / "p222_k0.qm");
        const program_outcome o = run_dravik(dir, {"p222_k0"});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(listing(), dvk);
        EXPECT_EQ(file("p222_k0.qm"), qm);
    }
}

// Without sites the run is the listing of the group of k alone, a normal
// end with status 0; the code may be typed at the prompt, with a comment.
TEST_F(Program, GroupOfKAloneIsANormalEnd) {
    krsl_test::spit(dir / "k0.krl", "SPGR P 2 2 2\nKVEC 0 0 0 GM\n");
    const program_outcome o = run_dravik(dir, {}, "k0   ! the code typed at the prompt\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(has(o.console, " => Code of the Input file (XX for XX.krl, else XX.smb): "));
    EXPECT_TRUE(has(o.console, " => Calculation of basis functions omitted ... no ATOM keywords given! "));
    EXPECT_TRUE(has(o.console, " => Normal End ... Results in file: k0.dvk"));
    EXPECT_TRUE(has(file("k0.dvk"), " => Calculation of basis functions omitted ... no ATOM keywords given! "));
}

// dravik --help used to look for the input file --help.krl; it writes the
// usage and ends with status 0, and writes no file.
TEST_F(Program, HelpWritesTheUsage) {
    for (const char* a : {"--help", "-h"}) {
        SCOPED_TRACE(a);
        const program_outcome o = run_dravik(dir, {a});
        EXPECT_EQ(o.status, 0);
        ASSERT_FALSE(o.console.empty());
        EXPECT_EQ(o.console.front(),
                  " Usage of dravik, the irreducible representations and basis functions of a space group at a k:");
        EXPECT_TRUE(has(o.console, "   dravik xx             reads the input file xx.krl (or xx.smb when there is no xx.krl),"));
        EXPECT_TRUE(has(o.console, " The lines of the input file are described in docs/dravik-input.md"));
        EXPECT_FALSE(has(o.console, "Error opening"));
        EXPECT_FALSE(std::filesystem::exists(dir / (std::string(a) + ".dvk")));
    }
}

// dravik --version looked for the input file --version.krl and ended with
// status 1; it writes the name and version of the banner and ends with
// status 0, writing no file, and the usage names it.
TEST_F(Program, VersionWritesTheVersionOfTheBanner) {
    const program_outcome o = run_dravik(dir, {"--version"});
    EXPECT_EQ(o.status, 0);
    ASSERT_EQ(o.console.size(), 1u);
    EXPECT_EQ(o.console.front(),
              " Dravik (Version 6.00, April 2026), the irreducible representations and basis functions program");
    EXPECT_FALSE(std::filesystem::exists(dir / "--version.dvk"));
    EXPECT_TRUE(has(run_dravik(dir, {"--help"}).console, "   dravik --version      the version of the program"));
}

// An input that is not there used to be said only by its code; the run names
// the files it looked for (or the folder that bears the name of one), then
// stops as before, with status 1 and no output file.
TEST_F(Program, MissingInputNamesTheFilesLookedFor) {
    std::filesystem::create_directories(dir / "folder.krl");
    // Files named so but for the case of their letters are named after.
    krsl_test::spit(dir / "Upper.krl", "SPGR P 1\n");
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_directories(dir / "run.1");
    krsl_test::spit(dir / "sub" / "Two.smb", "SPGR P 1\n");
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string why;
        std::string code;
    } rows[] = {
        {{"nothing"}, "", " => There is no input file nothing.krl nor nothing.smb", "nothing"},
        {{"nothing.krl"}, "", " => There is no input file nothing.krl", "nothing"},
        {{"sub/none.inp"}, "", " => There is no input file sub/none.inp", "sub/none"},
        {{"-x"}, "", " => There is no input file -x.krl nor -x.smb (dravik --help lists the ways to run the program)", "-x"},
        {{"folder"}, "", " => folder.krl is a folder, not an input file", "folder"},
        {{"folder.krl"}, "", " => folder.krl is a folder, not an input file", "folder"},
        // The folder of a job typed for its input: before, "There is no
        // input file sub.krl nor sub.smb", and run.1 was "not an input file"
        // with no word of what to do.
        {{"sub"}, "",
         " => sub is a folder, not an input file: give the input file in it (dravik sub/xx for sub/xx.krl), or run "
         "the program in it",
         "sub"},
        {{"run.1"}, "",
         " => run.1 is a folder, not an input file: give the input file in it (dravik run.1/xx for run.1/xx.krl), or "
         "run the program in it",
         "run"},
        // Typed with the '/' the shell's completion ends it with: the way
        // to give an input in it had a doubled '/' (dravik sub//xx).
        {{"sub/"}, "",
         " => sub/ is a folder, not an input file: give the input file in it (dravik sub/xx for sub/xx.krl), or run "
         "the program in it",
         "sub/"},
        {{}, "\n", "No code of an input file has been given (dravik --help lists the ways to run the program)", ""},
        {{"upper"}, "", " => The folder holds Upper.krl: the case of the letters of a file name counts", "upper"},
        {{"UPPER.KRL"}, "", " => The folder holds Upper.krl: the case of the letters of a file name counts", "UPPER"},
        {{"sub/two"}, "", " => The folder holds Two.smb: the case of the letters of a file name counts", "sub/two"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        const program_outcome o = run_dravik(dir, r.args, r.input);
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(has(o.console, r.why));
        EXPECT_EQ(has(o.console, "The folder holds"), r.why.find("The folder holds") != std::string::npos);
        EXPECT_TRUE(has(o.console, "  => Error opening the input file of code: " + r.code));
        EXPECT_FALSE(std::filesystem::exists(dir / (r.code + ".dvk")));
        EXPECT_FALSE(std::filesystem::exists(dir / (r.code + ".qm")));
    }
}

TEST_F(Program, MissingInputIsAFailure) {
    const program_outcome o = run_dravik(dir, {"nothing", "ignored"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(has(o.console, "  => Error opening the input file of code: nothing"));
}

} // namespace

namespace {

// A run of more than 99 sites: every heading that ends in a site number
// writes it whole in the listing and in the block file (a block of the .qm
// file is told from another by it), never "**".
TEST_F(Program, HeadingsOfSitesFrom100OnNameTheSite) {
    std::string input = "SPGR P 1\nKVEC 0 0 0 GM\n";
    for (int s = 1; s <= 101; ++s) input += "ATOM A" + std::to_string(s) + " A 0.1 0.2 0.3\n";
    krsl_test::spit(dir / "many.krl", input);
    const program_outcome o = run_dravik(dir, {"many"});
    ASSERT_EQ(o.status, 0);
    const auto dvk = file("many.dvk");
    const auto qm = file("many.qm");
    EXPECT_TRUE(has(dvk, "     CALCULATIONS FOR SITE :99"));
    EXPECT_TRUE(has(dvk, "     CALCULATIONS FOR SITE :100"));
    EXPECT_TRUE(has(dvk, "                    Calculation for SITE number: 101"));
    EXPECT_TRUE(has(qm, "                 X       Y       Z           for site: 100"));
    EXPECT_TRUE(has(qm, "    Representation number    :  1 for Site: 101"));
    EXPECT_FALSE(has(dvk, "**"));
    EXPECT_FALSE(has(qm, "**"));
}

// An ATOM coordinate far outside any cell (2^24 and beyond, where a single
// can no longer tell the position in the cell) is refused at its line; a
// coordinate of a few cells is reduced into the cell at once.
TEST_F(Program, AtomCoordinatesAreBoundedAndReducedAtOnce) {
    krsl_test::spit(dir / "huge.krl", "SPGR P 1\nKVEC 0 0 0 GM\nATOM Fe Fe 16777216 0 0\n");
    const program_outcome o = run_dravik(dir, {"huge"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(has(o.console, " => huge.krl, line 3: the ATOM coordinate 16777216.0 lies beyond +-99. cells"))
        << testing::PrintToString(o.console);
    // Brought into the cell (DRAVI ... CEL) by the lattice translation found at once.
    krsl_test::spit(dir / "far.krl", "SPGR P 1\nKVEC 0 0 0 GM\nDRAVI AXI CEL\nATOM Fe Fe 98.25 -97.5 0.125\n");
    const program_outcome f = run_dravik(dir, {"far"});
    EXPECT_EQ(f.status, 0);
    EXPECT_TRUE(has(file("far.dvk"), " -> Fe_1    :   0.2500  0.5000  0.1250"));
    // Its orbit under the operators of P 6 is kept as they give it, within
    // the fields of the listing (an image of 100 or more is refused at the
    // line), or brought into the cell with the position.
    for (const char* input : {"SPGR P 6\nKVEC 0 0 0 GM\nDRAVI AXI\nATOM Fe Fe 49.9 -49.9 0.1\n",
                              "SPGR P 6\nKVEC 0 0 0 GM\nDRAVI AXI CEL\nATOM Fe Fe 98.9 -98.9 0.1\n"}) {
        krsl_test::spit(dir / "hex.krl", input);
        const program_outcome h = run_dravik(dir, {"hex"});
        EXPECT_EQ(h.status, 0) << input;
        EXPECT_FALSE(has(file("hex.dvk"), "**")) << input;
        EXPECT_FALSE(has(file("hex.qm"), "**")) << input;
    }
}

} // namespace

namespace {

// An input file named like an output of the run (dravik xx.dvk) would be
// overwritten by the listing: it is refused before any output is opened,
// and kept as it was.
TEST_F(Program, InputThatIsAnOutputOfTheRunIsRefusedAndKept) {
    std::filesystem::copy_file(dir / "p222_k0.krl", dir / "p222_k0.dvk");
    const std::string input = krsl_test::slurp(dir / "p222_k0.dvk");
    const program_outcome o = run_dravik(dir, {"p222_k0.dvk"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(has(o.console, " => The input file p222_k0.dvk is also the output file p222_k0.dvk of this run"));
    EXPECT_EQ(krsl_test::slurp(dir / "p222_k0.dvk"), input);
    EXPECT_FALSE(std::filesystem::exists(dir / "p222_k0.qm"));
}

// A listing that cannot be written whole (here on a full device) is no
// normal end: the file is named and the status is 1.
TEST_F(Program, WriteErrorIsAFailureNamingTheFile) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    std::filesystem::create_symlink("/dev/full", dir / "p222_k0.qm");
    const program_outcome o = run_dravik(dir, {"p222_k0"});
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(has(o.console, " => Error writing the file p222_k0.qm: the system refused the write"));
    // The error is the last word: no normal end is said before it.
    EXPECT_FALSE(has(o.console, "Normal End"));
    ASSERT_FALSE(o.console.empty());
    EXPECT_EQ(o.console.back().rfind(" => Error writing the file p222_k0.qm", 0), 0u) << o.console.back();
}

} // namespace

namespace {

// A GEN line reads its generators from column 6: after "GEN" and one blank
// only, the first character of the list is not read ("GEN -x,-y,-z" is the
// twofold axis x,-y,-z), which the run says, naming the line, on the console
// and in the listing; with two blanks nothing is said.
TEST_F(Program, GeneratorsInColumnFiveAreNamedWithTheirLine) {
    struct row {
        const char* gen;
        bool warned;
        const char* read;
    };
    const row rows[] = {
        {"GEN -x,-y,-z", true, " => List of space group generators: x,-y,-z"},
        {"GEN  -x,-y,-z", false, " => List of space group generators: -x,-y,-z"},
    };
    for (const row& r : rows) {
        krsl_test::spit(dir / "gen.krl", "TITLE generators\n" + std::string(r.gen) + "\nKVEC 0 0 0\nATOM Fe Fe 0.1 0.2 0.3\n");
        const program_outcome o = run_dravik(dir, {"gen"});
        EXPECT_EQ(o.status, 0) << r.gen;
        const std::string warning = " => Warning! gen.krl, line 2: the generators of a GEN line are read from column 6 "
                                    "on: the \"-\" in column 5 is not read (put two blanks after GEN)";
        EXPECT_EQ(has(o.console, warning), r.warned) << r.gen;
        EXPECT_EQ(has(file("gen.dvk"), warning), r.warned) << r.gen;
        EXPECT_TRUE(has(file("gen.dvk"), r.read)) << r.gen;
    }
}

} // namespace
