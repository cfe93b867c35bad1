// Message lines, the stop routine, console input and the reading of the
// command line of the refinement program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "io/QM_InOut.h"
#include "refinement/test_refinement_support.h"

namespace qi = quelmark_inout;
using quelmark_test::run_folder_test;

namespace {

class InOut : public run_folder_test {};

TEST_F(InOut, MessageLinesTakeThePrefixUnlessAnArrowStandsInTheFirstTwoCharacters) {
    struct row {
        const char* text;
        const char* line;
    };
    const row rows[] = {
        {"", "  "},
        {"      ", "  "},
        {"  word  ", " =>   word"},
        {"  No input file has been provided! ", " =>   No input file has been provided!"},
        {" => Data Files : ", " => Data Files :"},
        {"==> Check wrong box constraints, 0-initial values, etc", "==> Check wrong box constraints, 0-initial values, etc"},
        {"a=b", "a=b"},      // second character "=": unchanged
        {"ab=c", " => ab=c"}, // the first "=" in the third character: prefix
        {"=", "="},
        {"x", " => x"},
    };
    catch_messages();
    for (const row& r : rows) qi::mess_cons(r.text);
    const std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), std::size(rows));
    for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], rows[k].line) << "text [" << rows[k].text << "]";
}

TEST_F(InOut, NumberMessagesByKind) {
    catch_messages();
    qi::message_cons("Cycles:", 10, 0.0f, 1);
    qi::message_cons("Chi2:", 0, 1.5f, 2);
    qi::message_cons("N and chi2:", 7, 75.5f, 3, "done  ");
    qi::message_cons("Text only", 3, 2.0f, 0, "ignored");
    qi::message_cons("Text only", 3, 2.0f, 4);
    qi::message_cons(" => kept", 1, 0.0f, 1, "x");
    qi::message_cons("", 5, 0.0f, 1); // no blank-line case: the prefix and the number
    const std::vector<std::string> got = messages();
    const std::vector<std::string> expect = {
        " =>Cycles:      10",
        " =>Chi2:   1.500",
        " =>N and chi2:       7 and    75.50     done",
        " =>Text only",
        " =>Text only",
        "    => kept       1 x",
        " =>       5",
    };
    EXPECT_EQ(got, expect);
}

TEST_F(InOut, OpenErrorTextNamesTheFileAndTheUnitInTwoColumns) {
    struct row {
        int unit;
        const char* text;
    };
    const row rows[] = {
        {4, " => Error opening file: run.dat Unit: 4"},
        {15, " => Error opening file: run.dat Unit:15"},
        {100, " => Error opening file: run.dat Unit:**"},
    };
    for (const row& r : rows) {
        qi::file_error = false;
        qi::namefil = "run.dat      ";
        qi::stop_err(r.unit);
        EXPECT_TRUE(qi::file_error);
        EXPECT_EQ(qi::file_error_mess.trimmed(), r.text);
    }
    // A name longer than the message gives way from the left; the unit stays.
    const std::string long_name = std::string(500, 'd').append("/run.dat"); // 508 of the 512 characters
    qi::namefil = long_name;
    qi::stop_err(4);
    const std::string m = qi::file_error_mess.trimmed();
    EXPECT_EQ(m.size(), 512u);
    EXPECT_EQ(m.substr(0, 27), " => Error opening file: ...");
    EXPECT_EQ(m.substr(m.size() - 16), "/run.dat Unit: 4");
}

TEST_F(InOut, StopWithFlagZeroReportsAndReturns) {
    catch_messages();
    qi::stop_cond("  only a note ", 0);
    qi::mess_cons("after");
    EXPECT_EQ(messages(), (std::vector<std::string>{" =>   only a note", " => after"}));
}

TEST_F(InOut, StopWithAFlagEndsTheProgramWithAFailureStatusAfterItsMessage) {
    const std::string file = path("stop.txt");
    EXPECT_EXIT(
        {
            krsl_text_records::open_unit(34, file, "replace");
            qi::logfil = 34;
            qi::mess_cons("before");
            qi::stop_cond("  No input file has been provided! ", 1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(file_lines("stop.txt"),
              (std::vector<std::string>{" => before", " =>   No input file has been provided!"}));
    // The normal end of the program writes " => END" and succeeds.
    EXPECT_EXIT(
        {
            krsl_text_records::open_unit(34, file, "replace");
            qi::logfil = 34;
            qi::end_program("END ");
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(file_lines("stop.txt"), (std::vector<std::string>{" => END"}));
}

TEST_F(InOut, ConsoleLinesAreCutOrPaddedAndTheEndOfTheInputLeavesThemBlank) {
    write("answers.txt", "first answer that is long\nab\n");
    const int saved = ::dup(0);
    const int fd = ::open(path("answers.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 0);
    ::close(fd);
    std::string text(5, 'x');
    qi::read_cons(text);
    EXPECT_EQ(text, "first");
    qi::read_cons(text);
    EXPECT_EQ(text, "ab   ");
    qi::read_cons(text);
    EXPECT_EQ(text, "     ");
    ::dup2(saved, 0);
    ::close(saved);
}

// The command-line words: code, data-file name with its extension, and the rest.
TEST_F(InOut, CommandLineTokens) {
    struct row {
        std::vector<std::string> args;
        const char* joined;
        const char* code;
        const char* data;
        const char* ext;
        const char* rest;
        const char* log;
    };
    const row rows[] = {
        {{"xx"}, "xx", "xx", "xx", "", "", "xx.log"},
        {{"xx.pcr", "yy.dat"}, "xx.pcr yy.dat", "xx", "yy", ".dat", "", "xx.log"},
        {{"xx", "yy.xrdml", "log"}, "xx yy.xrdml log", "xx", "yy", ".xrdml", "log", "xx.log"},
        {{"xx", "yy", "lprompt"}, "xx yy lprompt", "xx", "yy", "", "lprompt", "xx.log"},
        {{"xx", "yy", "lprompt", "more"}, "xx yy lprompt more", "xx", "yy", "", "lprompt more", "xx.log"},
        // Two dots: the code keeps its first one, the data name then loses it, the log file both.
        {{"a.b.pcr"}, "a.b.pcr", "a.b", "a", ".b", "", "a.log"},
        // An argument that holds a blank is quoted while joining.
        {{"my run"}, "\"my run\"", "my run", "my run", "", "", "my run.log"},
        {{"my run.pcr", "d1.dat", "log"}, "\"my run.pcr\" d1.dat log", "my run", "d1", ".dat", "log", "my run.log"},
        {{"my run", "my data.dat"}, "\"my run\" \"my data.dat\"", "my run", "my data", ".dat", "", "my run.log"},
        // A quoted second word: the code is the first word, the data name the quoted one.
        {{"xx", "my data.dat"}, "xx \"my data.dat\"", "xx", "my data", ".dat", "", "xx.log"},
        {{"xx", "my data.dat", "lprompt"}, "xx \"my data.dat\" lprompt", "xx", "my data", ".dat", "lprompt", "xx.log"},
        // Trailing blanks of an argument are dropped before the quoting test.
        {{"xx   ", "yy"}, "xx yy", "xx", "yy", "", "", "xx.log"},
        // The dot of a folder of the path is no extension: the code, the
        // data name and the log of a job in run.1/ were cut at it (run, and
        // the extension ".1/xx").
        {{"run.1/xx"}, "run.1/xx", "run.1/xx", "run.1/xx", "", "", "run.1/xx.log"},
        {{"run.1/xx.pcr", "my.data/yy"}, "run.1/xx.pcr my.data/yy", "run.1/xx", "my.data/yy", "", "", "run.1/xx.log"},
        {{"../r.2/xx.pcr", "../r.2/yy.dat"}, "../r.2/xx.pcr ../r.2/yy.dat", "../r.2/xx", "../r.2/yy", ".dat", "",
         "../r.2/xx.log"},
        // A long extension is cut to six characters with its dot.
        {{"xx", "yy.abcdefgh"}, "xx yy.abcdefgh", "xx", "yy", ".abcde", "", "xx.log"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.joined);
        krsl_text_records::fstring<512> line = qi::join_arguments(r.args.data(), static_cast<int>(r.args.size()));
        EXPECT_EQ(line.trimmed(), r.joined);
        qi::take_command_tokens(line);
        EXPECT_EQ(qi::filenam.trimmed(), r.code);
        EXPECT_EQ(qi::filedat(1).trimmed(), r.data);
        EXPECT_EQ(qi::extdat(1).trimmed(), r.ext);
        EXPECT_EQ(line.trimmed(), r.rest);
        EXPECT_EQ(qi::log_file_name(qi::filenam.view()), r.log);
    }
    // A line held in a std::string keeps its length: the rest, padded.
    std::string plain = krsl_text_records::padded("xx.pcr yy.dat lprompt", 24);
    qi::take_command_tokens(plain);
    EXPECT_EQ(plain, krsl_text_records::padded("lprompt", 24));
    EXPECT_EQ(qi::extdat(1).trimmed(), ".dat");
}

TEST_F(InOut, JoinedLineIsCutAtItsLength) {
    const std::vector<std::string> args = {std::string(300, 'a'), std::string(300, 'b')};
    const krsl_text_records::fstring<512> line = qi::join_arguments(args.data(), 2);
    EXPECT_EQ(line.len_trim(), 512);
    EXPECT_EQ(line.view().substr(299, 3), "a b");
}

TEST_F(InOut, BannerMessagesAndSystemLines) {
    catch_messages();
    quelmark_params::def_system = "LIN";
    qi::write_banner();
    const std::vector<std::string> got = messages();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], " =>         " + std::string(58, '*'));
    EXPECT_EQ(got[1], " =>         ** PROGRAM Quelmark.2k (Version 8.40 - Feb2026-KSR ZQD) **");
    EXPECT_EQ(got[3], " =>                        M U L T I -- P A T T E R N");
    EXPECT_EQ(got[6], " =>                      (Multi_Pattern: Linux-version)");
    EXPECT_EQ(got[7], "  ");
    EXPECT_EQ(qi::system_line("WIN"), "                 (Multi_Pattern: WindowsConsole-version)");
    EXPECT_EQ(qi::system_line("MAC"), "                     (Multi_Pattern: MacIntosh-version)");
    EXPECT_EQ(qi::system_line("SOL"), "                     (Multi_Pattern: Solaris-version)");
    EXPECT_EQ(qi::system_line("XYZ"), "                     (Multi_Pattern: generic-version)");
}

} // namespace
