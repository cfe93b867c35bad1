// Console and unit messages: the house style of info, print and error
// messages, the wait for Enter, and the fatal error that ends the process
// with a non-zero status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "strings/KRSL_IO_Messages.h"
#include "text_records/KRSL_Text_Records.h"
#include "library/test_support.h"

using namespace krsl_io_messages;
namespace fs = std::filesystem;

namespace {

using krsl_test::slurp;

class Messages : public krsl_test::folder_test {};

// Runs f with the console output going to a file; returns what it wrote.
template <class F>
std::string console_of(F&& f) {
    krsl_text_records::flush_unit(6);
    ::testing::internal::CaptureStdout();
    f();
    krsl_text_records::flush_unit(6);
    return ::testing::internal::GetCapturedStdout();
}

// In a child process: standard input from the file (or /dev/null) and
// standard output to a file.
void redirect_console(const std::string& in, const std::string& out) {
    int fi = ::open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
    int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fi, 0);
    ::dup2(fo, 1);
}

} // namespace

TEST_F(Messages, InfoMessageKeepsTheWholeMessage) {
    const std::string p = path("info.txt");
    ASSERT_EQ(krsl_text_records::open_unit(20, p, "replace"), 0);
    info_message("cell refined  ", 20);
    krsl_text_records::close_unit(20);
    EXPECT_EQ(slurp(p), " => cell refined  \n");
    EXPECT_EQ(console_of([] { info_message("done"); }), " => done\n");
}

TEST_F(Messages, PrintMessageStyles) {
    struct Case {
        const char* message;
        const char* written;
    };
    const Case cases[] = {
        {"=> done", "=> done\n"},   {" => done  ", " => done\n"}, {"done", " =>done\n"},
        {" done", " => done\n"},    {"    ", "  \n"},             {"a=b", "a=b\n"}, {"ab=c", " =>ab=c\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(console_of([&] { print_message(c.message); }), c.written) << c.message;
    EXPECT_EQ(console_of([] { write_scroll_text("  scroll   "); }), "  scroll\n");
}

TEST_F(Messages, ErrorMessageWithoutStop) {
    const std::string p = path("err.txt");
    ASSERT_EQ(krsl_text_records::open_unit(20, p, "replace"), 0);
    error_message("no cell  ", 20);
    error_message("bad atom", 20, "read_atoms  ");
    krsl_text_records::close_unit(20);
    EXPECT_EQ(slurp(p), " => Message Error: no cell\n"
                        " => Error in Subroutine: read_atoms\n"
                        " => Message Error: bad atom\n");
    EXPECT_EQ(console_of([] { error_message("x", 6, std::nullopt, false); }), " => Message Error: x\n");
}

TEST_F(Messages, WaitMessageReadsOneLine) {
    const std::string in = path("enter.txt"), out = path("out.txt");
    std::FILE* f = std::fopen(in.c_str(), "wb");
    std::fputs("\nsecond\n", f);
    std::fclose(f);
    EXPECT_EXIT(
        {
            redirect_console(in, out);
            wait_message("Next? ");
            std::string rest;
            krsl_text_records::read_line(5, rest);
            krsl_text_records::write_line(6, "[" + rest + "]");
            krsl_text_records::close_all_units();
            std::_Exit(rest == "second" ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(slurp(out), " \nNext? [second]\n");
}

// A fatal error stops the program with a failure status (the end of the
// console input counts as Enter).
TEST_F(Messages, FatalErrorEndsWithNonZeroStatus) {
    const std::string out = path("fatal.txt"), log = path("log.txt");
    EXPECT_EXIT(
        {
            redirect_console("", out);
            krsl_text_records::open_unit(20, log, "replace");
            error_message("cannot go on", 20, "calc_mag", true);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(log), " => Error in Subroutine: calc_mag\n"
                          " => Message Error: cannot go on\n"
                          " => Fatal error: the program stops here.\n");
    EXPECT_EQ(slurp(out), "\n => Press <enter> to finish \n");
    EXPECT_EXIT(
        {
            redirect_console("", out);
            error_message("stop", 6, std::nullopt, true);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(out), " => Message Error: stop\n => Fatal error: the program stops here.\n\n => Press <enter> to finish \n");
}
