// The head of the control file: the two layouts, the pattern count and
// flags of the NPATT line, the pattern weights, the chi2 stored by the last
// run, the title and its echo switch, the data-file prompt, the limits of the
// pattern count, and a second reading in the same process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "codes/QM_Codes.h"
#include "refinement/test_qm_pcr_support.h"

namespace {

using namespace quelmark_test;

// The records of a single-pattern file after its head: X-ray refinement,
// one phase, nothing optional.
const std::string single_body =
    "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut\n"
    "   0   5   1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n"
    "!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana\n"
    "   0   0   1   0   1   0   0   0   0   1   0   0   0   0   0   0   0\n"
    " 1.5406 1.5444 0.5 40 8 0.8 0 0 0 0\n"
    "   1 0.1 1 1 1 1   10 0.02 100 0 0\n" +
    phase_section;

// The same for n calculated X-ray patterns in the multi-pattern layout.
std::string multi_body(int n) {
    std::string s = "!Nph Dum Ias Nre Cry Opt Aut\n   1   0   0   0   0   0   0\n";
    for (int p = 1; p <= n; ++p) s += "   2   5   0   0   0   0   0   0   0   0   0   0   0   0\n";
    s += "   0   1   0   0   0   0\n";
    for (int p = 1; p <= n; ++p) s += "   0   0   1   0   0   0   1   0   0   0   0\n";
    for (int p = 1; p <= n; ++p) s += " 1.5406 1.5406 0 40 8 0.8 0 0 0 0\n";
    s += "   1 0.1 1 1 1 1\n";
    for (int p = 1; p <= n; ++p) s += "  10 0.02 100 0 0\n";
    return s + phase_section;
}

class PcrHead : public pcr_test {};

TEST_F(PcrHead, LayoutIsMultiPatternOnlyForAnNpattLineInEitherSpelling) {
    struct row {
        std::string head;
        std::string body;
        bool single;
        int patterns;
    };
    const row rows[] = {
        {"COMM t\n", single_body, true, 1},
        {"COMM t\n! a comment\n", single_body, true, 1},
        {"COMM t\nNPATT 1 1\nW_PAT 1.0\n", multi_body(1), false, 1},
        {"COMM t\nNPATT  3  1 1 1\nW_PAT 1 1 1\n", multi_body(3), false, 3},
        {"COMM t\nnpatt 2 1 1\nW_PAT 1 1\n", multi_body(2), false, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.head);
        qi::multi_pattern = false;
        ASSERT_TRUE(read(r.head + r.body)) << position();
        EXPECT_EQ(qp::s_format, r.single);
        EXPECT_EQ(qp::n_patt, r.patterns);
        EXPECT_EQ(qi::multi_pattern, !r.single);
        EXPECT_EQ(phase_calls, 1);
        EXPECT_EQ(refined_count, 7);
        const int lines = static_cast<int>(quelmark_test::lines_of(r.head + r.body).size());
        EXPECT_EQ(phase_line, lines);
    }
}

TEST_F(PcrHead, MixedCaseNpattIsNoNpattLineAndIsReadAsTheJobLine) {
    EXPECT_FALSE(read("COMM t\nNpatt 2 1 1\nW_PAT 1 1\n" + multi_body(2)));
    EXPECT_TRUE(qp::s_format);
    EXPECT_EQ(qp::n_patt, 1);
    EXPECT_EQ(phase_calls, 0);
    EXPECT_GT(su::ierr_fmt, 0);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{" FindFMT: invalid character in a numeric field !",
                                                       " 'Npatt 2 1 1'", "   ^----",
                                                       " => Please check your input file at line:      2 !",
                                                       " => xx.pcr, line 2: error in the job line"}));
}

TEST_F(PcrHead, FlagsAndWeightsOfThePatterns) {
    struct row {
        std::string npatt;
        std::string wpat;
        std::vector<int> flags;
        std::vector<float> weights;
        // The console's line (empty: none): a weight of 0 reads as 1, and the
        // user who meant to leave the pattern out is told what does.
        std::string message;
    };
    const std::string flag_zero = " on the W_PAT line is below 1e-4 and reads as 1: a pattern is left out of the global "
                                  "chi2 by its flag 0 on the NPATT line, not by its weight";
    const row rows[] = {
        {"NPATT 2 1 1", "W_PAT 0 2", {1, 1}, {1.0f / 3, 2.0f / 3}, " => xx.pcr, line 3: WARNING: the weight 0.00000 of pattern 1" + flag_zero},
        // The excluded pattern is divided by the sum of the active ones only.
        {"NPATT 2 1 0", "W_PAT 0 2", {1, 0}, {1.0f, 2.0f}, " => xx.pcr, line 3: WARNING: the weight 0.00000 of pattern 1" + flag_zero},
        {"NPATT 2 1 1", "W_PAT -1 3", {1, 1}, {0.25f, 0.75f}, " => xx.pcr, line 3: WARNING: the weight -1.00000 of pattern 1" + flag_zero},
        {"NPATT 2 1 1", "W_PAT 0 0", {1, 1}, {0.5f, 0.5f},
         " => xx.pcr, line 3: WARNING: the weight 0.00000 of pattern 1 on the W_PAT line is below 1e-4 and reads as 1 "
         "(as the weights of 1 more patterns): a pattern is left out of the global chi2 by its flag 0 on the NPATT "
         "line, not by its weight"},
        // A pattern left out by its flag: its weight says nothing.
        {"NPATT 2 1 0", "W_PAT 1 0", {1, 0}, {1.0f, 0.0f}},
        // Flags or weights that do not read (too few, or not numbers) take 1;
        // a list short of the patterns is said at its line, since the values
        // given are not used (a pattern added, its flag or weight forgotten).
        {"NPATT 2", "W_PAT 1 3", {1, 1}, {0.25f, 0.75f}},
        {"NPATT 2 0", "W_PAT 1 3", {1, 1}, {0.25f, 0.75f},
         " => xx.pcr, line 2: WARNING: the NPATT line gives 2 patterns and the list of their flags gives 1 value: the "
         "flags given are not used, and every pattern takes part in the refinement (give one for each pattern)"},
        {"NPATT 2 0 <- Flags for patterns", "W_PAT 1,3", {1, 1}, {0.25f, 0.75f},
         " => xx.pcr, line 2: WARNING: the NPATT line gives 2 patterns and the list of their flags gives 1 value: the "
         "flags given are not used, and every pattern takes part in the refinement (give one for each pattern)"},
        {"NPATT 2 1 1", "W_PAT x y", {1, 1}, {0.5f, 0.5f}},
        {"NPATT 2 1 1", "W_PAT 3", {1, 1}, {0.5f, 0.5f},
         " => xx.pcr, line 3: WARNING: the NPATT line gives 2 patterns and the W_PAT line gives 1 value: the weights "
         "given are not used, and every pattern weighs the same (give one for each pattern)"},
        {"NPATT 2,0,1", "W_PAT 1 3", {0, 1}, {1.0f / 3, 1.0f}},
        // A repeat count r*c of the free form stands for r values: the list
        // reads, and nothing is said.
        {"NPATT 2 2*1", "W_PAT 2*0.5", {1, 1}, {0.5f, 0.5f}},
        {"NPATT 2 1 0", "W_PAT 2*3", {1, 0}, {1.0f, 1.0f}},
        // The first five columns of the W_PAT line are not looked at.
        {"NPATT 2 1 1", "XXXXX 1 1", {1, 1}, {0.5f, 0.5f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.npatt + " / " + r.wpat);
        catch_messages();
        ASSERT_TRUE(read("COMM t\n" + r.npatt + "\n" + r.wpat + "\n" + multi_body(2))) << position();
        for (int p = 1; p <= 2; ++p) {
            EXPECT_EQ(qp::affpat(p), r.flags[p - 1]);
            EXPECT_FLOAT_EQ(qp::w_pat(p), r.weights[p - 1]);
        }
        const std::vector<std::string> m = messages();
        EXPECT_EQ(m.size(), r.message.empty() ? 0u : 1u) << testing::PrintToString(m);
        if (!r.message.empty() && !m.empty()) EXPECT_EQ(m.front(), r.message);
    }
    // The single-pattern layout: one weight of 1.
    ASSERT_TRUE(read("COMM t\n" + single_body));
    EXPECT_FLOAT_EQ(qp::w_pat(1), 1.0f);
    EXPECT_EQ(qp::affpat(1), 1);
}

// A list short of the patterns counts a repeat count r*c of the free form
// as the r values it gives: "NPATT 3 2*1" gives two flags, not one.
TEST_F(PcrHead, AListShortOfThePatternsNamesTheValuesOfItsRepeatCounts) {
    const struct {
        std::string npatt, wpat, said;
    } rows[] = {
        {"NPATT 3 2*1", "W_PAT 1 1 1",
         " => xx.pcr, line 2: WARNING: the NPATT line gives 3 patterns and the list of their flags gives 2 values: "
         "the flags given are not used, and every pattern takes part in the refinement (give one for each pattern)"},
        {"NPATT 3 1 1 1", "W_PAT 2*0.5",
         " => xx.pcr, line 3: WARNING: the NPATT line gives 3 patterns and the W_PAT line gives 2 values: the weights "
         "given are not used, and every pattern weighs the same (give one for each pattern)"},
        // (r* stands for r values left as they are: the list reads)
        {"NPATT 3 1 2*", "W_PAT 0.5 2*", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.npatt + " / " + r.wpat);
        catch_messages();
        ASSERT_TRUE(read("COMM t\n" + r.npatt + "\n" + r.wpat + "\n" + multi_body(3))) << position();
        EXPECT_EQ(messages(), r.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.said});
    }
}

TEST_F(PcrHead, ChiSquareOfTheLastRunFromItsCommentLine) {
    struct row {
        std::string comment;
        float chi2;
    };
    const row rows[] = {
        {"! Current global Chi2 (Bragg contrib.) =      123.4\n", 123.4f},
        {"! Current global Chi2 (Bragg contrib.) = 5.5e2\n! more\n", 550.0f},
        {"", 1.0e8f},
        {"! Current global Chi2 (Bragg contrib.) =   none\n", 1.0e8f},
        {"! the chi2 was good\n", 1.0e8f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.comment);
        ASSERT_TRUE(read("COMM t\n" + r.comment + single_body)) << position();
        EXPECT_FLOAT_EQ(qp::t_chi2_ini, r.chi2);
    }
}

TEST_F(PcrHead, TitleAndTheEchoSwitch) {
    // A title longer than its 150 characters is cut, and its line kept for
    // the control file the run rewrites; a line beyond the 512 characters
    // read loses the rest, and the console says so.
    const std::string long_title = "COMM " + std::string(145, 'a') + std::string(50, 'b');
    catch_messages();
    ASSERT_TRUE(read(long_title + "\n" + single_body));
    EXPECT_EQ(qp::title.view(), long_title.substr(0, 150));
    EXPECT_EQ(rp::title_read, long_title);
    EXPECT_TRUE(messages().empty());
    catch_messages();
    ASSERT_TRUE(read("COMM " + std::string(600, 'a') + "\n" + single_body));
    EXPECT_EQ(rp::title_read, "COMM " + std::string(512 - 5, 'a'));
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              " => xx.pcr, line 1: WARNING: the title line is longer than the 512 characters read: the "
                              "rest is left out, also of the control file the run rewrites (the listing and the output "
                              "files take the first 150 characters)"}));
    ASSERT_TRUE(read("COMM short\n" + single_body));
    EXPECT_EQ(rp::title_read, "COMM short");
    EXPECT_FALSE(qi::print_pcr);
    EXPECT_FALSE(std::filesystem::exists(dir / "debug_PCR.lst"));

    for (const char* title : {"COMM Test print_pcr", "COMM test PRINT_PCR please", "Print_Pcr"}) {
        SCOPED_TRACE(title);
        std::filesystem::remove(dir / "debug_PCR.lst");
        ASSERT_TRUE(read(std::string(title) + "\n" + single_body));
        EXPECT_TRUE(qi::print_pcr);
        EXPECT_EQ(qi::lpcr, 0); // the echo ends with the reading
        const std::vector<std::string> echo = file_lines("debug_PCR.lst");
        ASSERT_FALSE(echo.empty());
        EXPECT_EQ(echo.front(), title);
    }
    // An echo listing that cannot be created: a warning, and the file is read without it.
    std::filesystem::remove(dir / "debug_PCR.lst");
    std::filesystem::create_directory(dir / "debug_PCR.lst");
    catch_messages();
    ASSERT_TRUE(read("COMM print_pcr\n" + single_body));
    EXPECT_FALSE(qi::print_pcr);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              " =>  WARNING: the echo listing debug_PCR.lst cannot be created; the control file is "
                              "read without it"}));
}

TEST_F(PcrHead, DataFilePromptOfTheSinglePatternLayout) {
    struct row {
        std::string answer;
        std::string data;
        std::string extension;
    };
    const row rows[] = {
        {"run1.dat", "run1", ".dat"},
        {"", "xx", ""},
        {"run1", "run1", ""},
        {"run1.xye", "run1", ".xye"},
        // The extension is that of the file, not a dot of its folder.
        {"../data/run1.dat", "../data/run1", ".dat"},
        {"../data/run1", "../data/run1", ""},
        {"scan.2.dat", "scan.2", ".dat"},
    };
    std::string answers;
    for (const row& r : rows) answers += r.answer + "\n";
    write("answers.txt", answers);
    const int fd = ::open(path("answers.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 0);
    ::close(fd);
    for (const row& r : rows) {
        SCOPED_TRACE(r.answer);
        qi::filedat(1) = "";
        qi::extdat(1) = "";
        ASSERT_TRUE(read("COMM t\n" + single_body)) << position();
        EXPECT_EQ(qi::filedat(1).trimmed(), r.data);
        EXPECT_EQ(qi::extdat(1).trimmed(), r.extension);
    }
    const std::vector<std::string> m = messages();
    ASSERT_EQ(m.size(), 3 * std::size(rows));
    EXPECT_EQ(m[0], "==> Give the name of data file (yy for yy.dat)");
    EXPECT_EQ(m[1], " =>                            (yy.uxd, or yy.acq)");
    EXPECT_EQ(m[2], " =>                  (<cr> =xx):");

    // A name from the command line is taken as it is, without a question.
    catch_messages();
    qi::filedat(1) = "given";
    qi::extdat(1) = ".uxd";
    ASSERT_TRUE(read("COMM t\n" + single_body));
    EXPECT_EQ(qi::filedat(1).trimmed(), "given");
    EXPECT_EQ(qi::extdat(1).trimmed(), ".uxd");
    EXPECT_TRUE(messages().empty());
    // In control-file editor mode nothing is asked.
    qi::filedat(1) = "";
    qi::tolvane_compile = true;
    const bool ok = read("COMM t\n" + single_body);
    qi::tolvane_compile = false;
    EXPECT_TRUE(ok);
    EXPECT_TRUE(qi::filedat(1).blank());
}

TEST_F(PcrHead, PatternCountAndWeightsOutsideTheirLimitsAreRefused) {
    struct row {
        std::string head;
        std::string position;
        bool whole = false; // the head is the whole file
    };
    const row rows[] = {
        {"COMM t\nNPATT 81\nW_PAT 1\n", " => xx.pcr, line 2: the NPATT line gives 81 patterns; a run has 1 to 80 patterns"},
        {"COMM t\n!\nNPATT 0\nW_PAT 1\n", " => xx.pcr, line 3: the NPATT line gives 0 patterns; a run has 1 to 80 patterns"},
        {"COMM t\nNPATT -2\nW_PAT 1\n", " => xx.pcr, line 2: the NPATT line gives -2 patterns; a run has 1 to 80 patterns"},
        {"COMM t\nNPATT two\nW_PAT 1\n", " => xx.pcr, line 2: the NPATT line does not give the number of patterns"},
        {"COMM t\nNPATT 2 0 0\nW_PAT 1 1\n",
         " => xx.pcr, line 2: every pattern is excluded (flag 0) from the global chi2; at least one must be used"},
        {"COMM t\nNPATT 2 1 1\n", " => xx.pcr: the file ends after line 2, before the W_PAT line after the NPATT line",
         true},
        {"COMM t\n! only comments\n",
         " => xx.pcr: the file ends after line 2, before the first record after the title (NPATT line or job line)",
         true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.head);
        EXPECT_FALSE(read(r.whole ? r.head : r.head + multi_body(2)));
        EXPECT_NE(su::ierr_fmt, 0);
        EXPECT_EQ(position(), r.position);
        EXPECT_EQ(phase_calls, 0);
    }
}

TEST_F(PcrHead, EmptyFileFailsAtItsFirstLine) {
    EXPECT_FALSE(read(""));
    EXPECT_EQ(su::ierr_fmt, -2);
    EXPECT_EQ(error_lines(),
              (std::vector<std::string>{"  Error reading the *.PCR at the first line", " => xx.pcr: the file is empty"}));
}

// What a reading leaves in the model depends on its file only: a file read
// after a file of three patterns gives the values it gave when read first.
TEST_F(PcrHead, SecondReadingDoesNotSeeThePatternsOfTheFirst) {
    for (const char* f : {"a1.dat", "a2.dat", "a3.dat", "a1.irf"}) write(f, "x\n");
    rp::pcr_stages.read_irf = [](int) {};
    const std::string three =
        "COMM three measured patterns\nNPATT 3 1 1 1\nW_PAT 1 2 3\n"
        "   1   0   0   0   0   0   0\n"
        "   0   5   0   0   0   0   0   0   0   0   0   0   0   1\n"
        "   1   5   0   0   0   0   0   0   1   0   0   0   0   2\n"
        "   0   5   0   0   0   0   0   0   0   0   0   0   0   0\n"
        "a1\na2.dat\na3\na1.irf\n"
        "   0   1   0   0   0   0\n"
        "   0   0   1   0   0   0   1   0   0   0   0\n"
        "  -2   0   1   0   0   0   1   0   0   0   0\nprofile2.spr\n"
        "   0   0   1   0   0   0   1   0   0   0   0\n"
        // Patterns 1 and 2 hold integrated intensities: only pattern 3
        // has an instrument line and a range line.
        " 1.5406 1.5406 0 40 8 0.8 0 0 0 0\nVARY x\nFIX y\n"
        "   1 0.1 1 1 1 1\n"
        "  10 0.02 100 0 0\n" +
        phase_section;
    const std::string one = "COMM t\nNPATT 1 1\nW_PAT 1\n" + multi_body(1);

    // Every per-pattern value that the reader sets, patterns 1 to 80.
    auto snapshot = [] {
        std::vector<std::string> s;
        for (long p = 1; p <= qp::NPATT; ++p) {
            s.push_back(std::to_string(p) + ": " + std::to_string(qp::w_pat(p)) + " " + std::to_string(qp::affpat(p)) +
                        " " + std::to_string(qp::jobtyp(p)) + " " + std::to_string(qp::ireso(p)) + " " +
                        std::to_string(bool(qi::cry_pat(p))) + std::to_string(bool(qi::cry_mphas(p))) + " " +
                        qi::filedat(p).trimmed() + qi::extdat(p).trimmed() + " " + qi::fileres(p).trimmed() + " " +
                        qi::fileprof(p).trimmed() + " " + std::to_string(bool(rp::vary_comm(p))) +
                        std::to_string(bool(rp::fix_comm(p))) + rp::vary_command(p).trimmed() +
                        rp::fix_command(p).trimmed() + " " + std::to_string(qp::iot(p)) + " " +
                        std::to_string(qp::thmin(p)) + " " + std::to_string(qp::lamda(1, p)));
        }
        return s;
    };
    // The data name of pattern 1 is that of the command line at each run.
    auto command_line = [] {
        qi::filedat(1) = "xx";
        qi::extdat(1) = "";
    };
    command_line();
    ASSERT_TRUE(read(one));
    const std::vector<std::string> first = snapshot();
    ASSERT_TRUE(read(three)) << position();
    EXPECT_TRUE(qi::cry_mphas(2));
    EXPECT_EQ(qi::fileprof(2).trimmed(), "profile2.spr");
    EXPECT_TRUE(rp::vary_comm(3));
    command_line();
    ASSERT_TRUE(read(one));
    EXPECT_EQ(snapshot(), first);
    for (long ph = 1; ph <= qp::NPHT; ++ph) EXPECT_FALSE(quelmark_codes::cell_done(ph));
}

} // namespace
