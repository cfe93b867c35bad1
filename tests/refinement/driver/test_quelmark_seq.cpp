// Sequential mode: the numbering of the data files, the parsing of its line,
// and whole sequences of runs with their numbered copies, removals and log.
// The stages of a run are stood in for by fakes that write the files a run
// leaves and a chi2 per number.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "driver/Quelmark_Seq.h"
#include "driver/Quelmark_Sub.h"
#include "refinement/test_refinement_support.h"

namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace qs = quelmark_sub;
namespace qseq = quelmark_seq;
namespace ktr = krsl_text_records;
using quelmark_test::run_folder_test;

namespace {

TEST(Numbering, WidthOfANumber) {
    struct row {
        int n, digits;
        const char* layout;
    };
    const row rows[] = {{1, 1, "(a,i1)"},         {9, 1, "(a,i1)"},         {10, 2, "(a,i2)"},
                        {99, 2, "(a,i2)"},        {100, 3, "(a,i3)"},       {99999999, 8, "(a,i8)"},
                        {100000000, 9, "(a,i9)"}, {0, 9, "(a,i9)"},         {-5, 9, "(a,i9)"}};
    for (const row& r : rows) {
        ktr::fstring<9> layout;
        int d = 0;
        qseq::forma(r.n, layout, &d);
        EXPECT_EQ(d, r.digits) << r.n;
        EXPECT_EQ(layout.trimmed(), r.layout) << r.n;
    }
}

class Naming : public run_folder_test {};

TEST_F(Naming, PlainZeroPaddedOrNone) {
    struct row {
        std::vector<const char*> files;
        const char* code;
        const char* ext;
        int nmin;
        bool multi;
        bool found, zero_padded;
        int width;
        std::vector<std::pair<int, const char*>> names;
    };
    const row rows[] = {
        {{"yy7.dat"}, "yy", ".dat", 7, false, true, false, 0, {{7, "yy7"}, {12, "yy12"}, {123456, "yy123456"}}},
        {{"yy07.dat"}, "yy", ".dat", 7, false, true, true, 2, {{7, "yy07"}, {12, "yy12"}, {123, "yy123"}}},
        {{"yy00000007.dat"}, "yy", ".dat", 7, false, true, true, 8, {{12, "yy00000012"}}},
        {{"run001.dat", "run120.dat"}, "run", ".dat", 1, false, true, true, 3,
         {{1, "run001"}, {120, "run120"}, {1000, "run1000"}}},
        // A plain name of width 2 that exists wins over the padded one.
        {{"run10.dat", "run010.dat"}, "run", ".dat", 10, false, true, false, 0, {{10, "run10"}}},
        {{}, "yy", ".dat", 7, false, false, false, 0, {}},
        // Zero or negative numbers have no digit width: no name is found in
        // single-pattern mode, and in multi-pattern mode they are written in nine columns.
        {{"yy0.dat"}, "yy", ".dat", 0, false, false, false, 0, {}},
        {{}, "yy", ".dat", 0, true, true, false, 0, {{0, "yy        0"}, {3, "yy3"}}},
        {{"data1.xrdml"}, "data", ".dat", 1, false, false, false, 0, {}},
        {{"data1.xrdml"}, "data", ".xrdml", 1, false, true, false, 0, {{3, "data3"}}},
    };
    for (const row& r : rows) {
        for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
        for (const char* f : r.files) write(f, "x\n");
        SCOPED_TRACE(r.files.empty() ? "no file" : r.files.front());
        const qseq::naming_type n = qseq::find_naming(r.code, r.ext, r.nmin, r.multi);
        EXPECT_EQ(n.found, r.found);
        EXPECT_EQ(n.zero_padded, r.zero_padded);
        EXPECT_EQ(n.width, r.width);
        for (const auto& [num, name] : r.names) EXPECT_EQ(qseq::numbered_name(r.code, num, n), name);
    }
}

// A whole sequence of runs in this process, with fakes for the stages.
class Sequence : public run_folder_test {
protected:
    void SetUp() override {
        run_folder_test::SetUp();
        qp::def_system = "LIN";
        qi::multi_pattern = false;
        qi::save_out = false;
        qi::output_failed = false; // (a result file another test could not write)
        write("ex.pcr", "COMM sequential example\n");
        qs::run_stages = qs::run_stages_type{};
        qs::run_stages.read_pcr = [this] {
            qp::n_patt = patterns;
            qp::nphase = 2;
            qp::icryg = 0;
            runs.push_back(qi::filedat(1).trimmed());
        };
        qs::run_stages.write_out = [] {};
        qs::run_stages.iterate = [](int&, int) {};
        qs::run_stages.final_calcn_output = [this](int) {
            // chi2 of pattern 1 and the result files of a run.
            qp::chi2(1) = 1.0f + 0.5f * static_cast<float>(runs.size());
            krsl_text_records::write_line(7, " listing of " + qi::filedat(1).trimmed());
            write("ex.prf", "profile of " + qi::filedat(1).trimmed() + "\n");
            write("ex2.hkl", "reflections of phase 2\n");
            write("ex_1.dis", "distances of phase 1\n");
        };
    }
    // Runs the mode on the line and returns its console lines.
    std::vector<std::string> run_sequence(const std::string& text) { return quelmark_test::sequence_console(text); }
    bool exists(const char* name) const { return std::filesystem::exists(dir / name); }
    // The mode without a line, its console input the file answers.txt and its
    // console output the file console.txt (run in a child process).
    // The mode on the line, its console output the file console.txt (run in
    // a child process).
    void lined_sequence(const char* text) {
        const int out = ::open(path("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        std::string line = ktr::padded(text, 508);
        qseq::qm_seq(line);
    }
    void prompted_sequence() {
        const int in = ::open(path("answers.txt").c_str(), O_RDONLY);
        ::dup2(in, 0);
        const int out = ::open(path("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        std::string line(508, ' ');
        qseq::qm_seq(line);
        ktr::close_all_units();
    }

    std::vector<std::string> runs;
    int patterns = 1;
    const krsl_test::scoped_value<bool> keep_end_{qseq::abnormal_end};
};

TEST_F(Sequence, EachNumberedDataFileIsRunAndItsResultsSavedUnderNumberedNames) {
    for (const char* f : {"data7.dat", "data8.dat", "data9.dat"}) write(f, "1 2\n");
    const std::vector<std::string> out = run_sequence("ex data 7 9 y n n y n n");
    EXPECT_EQ(runs, (std::vector<std::string>{"data7", "data8", "data9"}));
    EXPECT_EQ(qp::processed, 3);
    EXPECT_TRUE(qi::seq_positive);
    EXPECT_EQ(qi::logfil, 34);

    ASSERT_GE(out.size(), 12u);
    EXPECT_EQ(out[0], " ");
    EXPECT_EQ(out[1], "");
    EXPECT_EQ(out[2], "");
    EXPECT_EQ(out[3], "    " + std::string(78, '-'));
    EXPECT_EQ(out[4], "    -- Running Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) in sequential mode ...");
    EXPECT_EQ(out[7], ktr::padded("      ## Quelmark processing data7.dat", 69) + ": Chi2 =     1.50    ");
    EXPECT_EQ(out[8], ktr::padded("      ## Quelmark processing data8.dat", 69) + ": Chi2 =     2.00    ");
    EXPECT_EQ(out[9], ktr::padded("      ## Quelmark processing data9.dat", 69) + ": Chi2 =     2.50    ");
    EXPECT_EQ(std::vector<std::string>(out.end() - 3, out.end()),
              (std::vector<std::string>{"    ", " => Number of processed files:     3",
                                        " => Normal end...Details in ex.log file"}));

    for (const char* f : {"ex_7.pcr", "ex_8.pcr", "ex_9.pcr", "ex_7.sum", "ex_9.sum", "data7.prf", "data9.prf",
                          "data9_1.dis"})
        EXPECT_TRUE(exists(f)) << f;
    for (const char* f : {"ex.out", "ex.sum", "ex_7.out", "data9_2.hkl"}) EXPECT_FALSE(exists(f)) << f;
    EXPECT_EQ(krsl_test::slurp(path("data8.prf")), "profile of data8\n");
    EXPECT_EQ(file_lines("ex_9.sum").at(12), " => PCR file code: ex");

    ktr::close_all_units();
    const std::vector<std::string> log = file_lines("ex.log");
    ASSERT_GE(log.size(), 16u);
    EXPECT_EQ(log[2], "        " + std::string(58, '*'));
    EXPECT_EQ(log[5], "                       M U L T I -- P A T T E R N                ");
    EXPECT_EQ(log[8], "                 (LinuxConsole-version - Sequential mode)");
    EXPECT_EQ(log[10], "                       L O G   F I L E");
    EXPECT_EQ(log[13], " => Analysis of data files of code: data");
    EXPECT_EQ(log[14], "    between  numbers    7 and    9");
    EXPECT_EQ(log[15], " => The code of the starting *.pcr file is:ex");
    int dashes = 0;
    for (const std::string& l : log) dashes += l == std::string(80, '-');
    EXPECT_EQ(dashes, 3);
}

TEST_F(Sequence, DownwardsWithAStartCountTheListingKeptAndAMissingFilePassedOver) {
    for (const char* f : {"run012.xy", "run010.xy"}) write(f, "1 2\n");
    const std::vector<std::string> out = run_sequence("ex run.xy 12 10 n n n n n n 5 +OUT");
    EXPECT_EQ(runs, (std::vector<std::string>{"run012", "run010"}));
    EXPECT_FALSE(qi::seq_positive);
    EXPECT_TRUE(qi::save_out);
    EXPECT_EQ(qp::processed, 7);
    EXPECT_EQ(out[out.size() - 2], " => Number of processed files:     7");
    EXPECT_TRUE(exists("ex_12.out"));
    EXPECT_TRUE(exists("ex_10.out"));
    EXPECT_FALSE(exists("ex_11.pcr"));
    EXPECT_FALSE(exists("ex.out"));
}

// Numbers of five digits and more are written whole in the log's header
// (its four columns gave asterisks), and so are the names of their files.
TEST_F(Sequence, NumbersOfFiveDigitsInTheLogHeader) {
    write("scan12345.dat", "1 2\n");
    run_sequence("ex scan 12345 12345 n n n n n n");
    EXPECT_EQ(runs, (std::vector<std::string>{"scan12345"}));
    ktr::close_all_units();
    const std::vector<std::string> log = file_lines("ex.log");
    ASSERT_GE(log.size(), 15u);
    EXPECT_EQ(log[14], "    between  numbers 12345 and 12345");
}

TEST_F(Sequence, CopyThatFailsIsReportedAndItsSourceIsKept) {
    write("data1.dat", "1\n");
    std::filesystem::create_directory(dir / "ex_1.sum"); // the copy cannot replace a folder
    const std::vector<std::string> out = run_sequence("ex data 1 1 n n n n n n");
    EXPECT_EQ(qp::processed, 1);
    EXPECT_TRUE(exists("ex.sum")); // the summary is not lost
    EXPECT_FALSE(exists("ex.out"));
    bool reported = false;
    for (const std::string& l : out) reported |= l == " => Error copying file ex.sum to ex_1.sum";
    EXPECT_TRUE(reported);
    ktr::close_all_units();
    bool logged = false;
    for (const std::string& l : file_lines("ex.log")) logged |= l == " => Error copying file ex.sum to ex_1.sum";
    EXPECT_TRUE(logged);
}

TEST_F(Sequence, MultiPatternRunsEveryNumberAndNumbersTheConsoleLines) {
    qi::multi_pattern = true;
    patterns = 2;
    qi::filedat(2) = "bank2_001";
    qi::extdat(2) = ".dat";
    // The data file that follows that of pattern 2 (without one the
    // sequence ends after its first run).
    write("bank2_002.dat", "1 2\n");
    const std::vector<std::string> out = run_sequence("ex bank1_001 1 2 y n n n n n");
    EXPECT_EQ(qp::processed, 2);
    ASSERT_GE(out.size(), 9u);
    EXPECT_EQ(out[7], ktr::padded("      ## Quelmark processing sequential multi_pattern file number:   1", 71) +
                          ": Chi2 =     1.50    ");
    EXPECT_EQ(out[8].substr(67, 3), "  2"); // the count in columns 68 to 70
    EXPECT_EQ(out[8].substr(71, 9), ": Chi2 = ");
    // The profile file of the code is saved for each pattern under its data name.
    EXPECT_TRUE(exists("bank2_001.prf"));
    EXPECT_TRUE(exists("ex_2.pcr"));
}

TEST_F(Sequence, NamesThatCannotBeResolvedEndTheMode) {
    write("data1.xrdml", "x\n");
    const std::vector<std::string> out = run_sequence("ex data 1 3 n n n n n n");
    EXPECT_TRUE(runs.empty());
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[2], " => Abnormal end... Illegal format of names of data files! ");
    // The name it looked for; no pause, as the input is not a terminal.
    EXPECT_EQ(out[3], " => No data file data1.dat (nor data00000001.dat or another width of leading zeros) for the first "
                      "number of the range, 1: the data-file code \"data\" and the extension \".dat\" make its name "
                      "(code, number, extension)");
    EXPECT_EQ(std::count(out.begin(), out.end(), " => Press <Enter> to close this session ...."), 0);
    EXPECT_TRUE(qseq::abnormal_end); // the program then ends with a failure status
    // The next sequence of the process starts afresh.
    write("data1.dat", "x\n");
    run_sequence("ex data 1 1 n n n n n n");
    EXPECT_FALSE(qseq::abnormal_end);
}

TEST_F(Sequence, AnswersOfTheLine) {
    struct row {
        const char* line;
        bool saveprf, savecalc, file_temp;
        const char* filetemp;
        int processed;
    };
    // The text after the numbers: five answers, a sixth character, a count and -temp.
    const row rows[] = {
        {"ex data 1 1 y y y y y -temp t.txt", true, true, false, "", 1},  // "-" taken as the sixth character
        {"ex data 1 1 y y y y y n -temp t.txt", true, true, true, "t.txt", 1},
        // "+OUT" before the numbers: the last number is taken as the first answer.
        {"ex data +OUT 1 1 y n n n y n", false, false, false, "", 1},
        {"ex data 1 1 n n n n y n 4 -temp   temps.dat", false, true, true, "temps.dat", 5},
        {"ex data 1 1 multi_pattern", false, false, false, "", 1},
        {"ex data 1 1", false, false, false, "", 1},
    };
    write("data1.dat", "1\n");
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        qi::file_temp = false;
        qi::filetemp.clear();
        qi::save_calc = false;
        run_sequence(r.line);
        EXPECT_EQ(exists("data1.prf"), r.saveprf);
        EXPECT_EQ(qi::save_calc, r.savecalc);
        EXPECT_EQ(qi::file_temp, r.file_temp);
        EXPECT_EQ(qi::filetemp.trimmed(), r.filetemp);
        EXPECT_EQ(qp::processed, r.processed);
        std::filesystem::remove(dir / "data1.prf");
        ktr::close_all_units();
    }
}

// Without a line the mode asks at the console; run in a child process whose
// console input is the file of answers.
// The code may carry the extension of the control file (ex.pcr), as on the
// command line: it was taken as typed, and the sequence looked for
// ex.pcr.pcr and for the data files ex.pcr1.dat ...
TEST_F(Sequence, PromptPathAsksForTheCodesTheRangeAndFourAnswers) {
    for (const char* code : {"ex", "ex.pcr"}) {
        SCOPED_TRACE(code);
        for (const char* f : {"ex1.prf", "ex2_1.dis"}) std::filesystem::remove(dir / f);
        for (const char* f : {"ex1.dat", "ex2.dat"}) write(f, "1 2\n");
        // Code, a blank data code (the code ex then), the range, four answers, Enter.
        write("answers.txt", std::string(code) + "\n\n1\n2\ny\nn\nn\nY\n\n");
        const std::vector<std::string> numbered = {"ex1", "ex2"};
        EXPECT_EXIT(
            {
                prompted_sequence();
                const bool ok = runs == numbered && qp::processed == 2 &&
                                qi::filenam.trimmed() == "ex" && qi::extdat(1).trimmed() == ".dat" &&
                                exists("ex1.prf") && exists("ex2_1.dis") && !exists("ex2_2.hkl") && !qi::save_out;
                std::exit(ok ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
        const std::string text = krsl_test::slurp(path("console.txt"));
        for (const char* prompt :
             {"  ==> Code of the starting *.pcr file (xx for xx.pcr): ",
              "  ==> Give the code of data files (yy for yynnn.dat,uxd,acq)  \n",
              "                               (<cr> =ex               ): ", "  ==> Number of the starting *.dat file: ",
              "  ==> Number of the     last *.dat file: ", "  ==> Do you want to save PRF files (<cr>=n)?: ",
              "  ==> Do you want to save HKL files of each phase (<cr>=n)?: ",
              "  ==> Do you want to save MIC/STR/SIZ files of each phase (<cr>=n)?: ",
              "  ==> Do you want to save DIS files of each phase (<cr>=n)?: "})
            EXPECT_NE(text.find(prompt), std::string::npos) << prompt;
        // The questions are asked, but the pause at the end is not: the input is
        // a file, not a terminal.
        EXPECT_EQ(text.find(" => Press <Enter> to close this session ...."), std::string::npos);
    }
}

TEST_F(Sequence, PromptForANumberThatIsNotOneStops) {
    struct row {
        const char* answer;
        const char* message;
    };
    const row rows[] = {
        {"x", "  ==> The answer is not an integer number: x"},
        {",", "  ==> The answer is not an integer number: ,"}, // no number given
        {"", "  ==> The answer is not an integer number: "},   // the end of the input
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        write("answers.txt", std::string("ex\n\n") + r.answer + (*r.answer ? "\n" : ""));
        EXPECT_EXIT(
            {
                prompted_sequence();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        const std::vector<std::string> lines = file_lines("console.txt");
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        ASSERT_GE(last.size(), std::strlen(r.message));
        EXPECT_EQ(last.substr(last.size() - std::strlen(r.message)), r.message);
        EXPECT_TRUE(runs.empty());
    }
}

// A number of the range that no data-file name can hold (below 1: it was
// written in nine columns with blanks, "al2o3       -1.xy (nor
// al2o3********.xy ...)"; beyond nine digits) stops the mode with its usage,
// on the command line and at the prompt, before the log is opened.
TEST_F(Sequence, RangeOutsideTheNumbersOfTheNamesStopsWithTheUsage) {
    struct row {
        const char* line; // the command line, or the answers of the prompt path
        bool prompted;
        const char* numbers;
    };
    const row rows[] = {
        {"ex data -1 2", false, "first -1, last 2"},
        {"ex data 3 -2", false, "first 3, last -2"},
        {"ex data 0 3", false, "first 0, last 3"},
        {"ex data 1 1000000000", false, "first 1, last 1000000000"},
        {"ex\n\n-1\n2\n", true, "first -1, last 2"},
    };
    write("data1.dat", "1 2\n");
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        if (r.prompted) write("answers.txt", r.line);
        EXPECT_EXIT(
            {
                if (r.prompted) prompted_sequence();
                else lined_sequence(r.line);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        const std::vector<std::string> lines = file_lines("console.txt");
        ASSERT_GE(lines.size(), 2u);
        // (at the prompt the message follows the open question of the last number)
        const std::string range = std::string("  ==> The numbers of the data files run from 1 to 999999999: ") + r.numbers;
        const std::string& said = lines[lines.size() - 2];
        ASSERT_GE(said.size(), range.size());
        EXPECT_EQ(said.substr(said.size() - range.size()), range);
        if (r.prompted) {
            EXPECT_EQ(said.find("Do you want"), std::string::npos) << "asked before the answers";
        }
        EXPECT_EQ(lines.back(), "  ==> Usage: quelmark seq <code of the control file> <data-file code with its "
                                "extension> <first number> <last number> [answers]");
        EXPECT_FALSE(exists("ex.log"));
        EXPECT_TRUE(runs.empty());
    }
}

TEST_F(Sequence, BadCommandLineStopsWithTheLineLeft) {
    struct row {
        const char* line;
        const char* message;
    };
    const row rows[] = {
        {"ex data", "  ==> Error in command line! cmd_line="},
        {"ex data 12", "  ==> Error in command line! cmd_line=12"},
        {"ex data a b", "  ==> Error in command line! cmd_line=a b"},
        // A number left out between commas, or cut off by a slash, is not read.
        {"ex data , 5", "  ==> Error in command line! cmd_line=, 5"},
        {"ex data 3 / 5", "  ==> Error in command line! cmd_line=3 / 5"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EXIT(
            {
                lined_sequence(r.line);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(file_lines("console.txt"), (std::vector<std::string>{r.message}));
        EXPECT_FALSE(exists("ex.log"));
    }
}

} // namespace
