// The shipped sequential example run as a script runs it: the control file
// al2o3_seq.pcr against the heating series al2o3_seq_1.xy .. al2o3_seq_3.xy
// (tools/gen_corundum_sequence.py), standard input a pipe that holds the
// next line of the script.  The sequence runs to its end without a key
// (the answers of the command line do not say "n"), leaves the script's
// line unread, and each run starts from the values the one before refined:
// the refined cells follow the drift of the generating ones.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

struct piped_outcome {
    int status = -1;
    std::vector<std::string> console;
    std::string left_in_pipe; // what the program did not read of its input
};

// Runs quelmark in the folder with its standard input a pipe holding
// `input`, whose writing end is closed (a script's next lines).
piped_outcome run_with_pipe(const fs::path& folder, const std::vector<std::string>& args, const std::string& input) {
    piped_outcome r;
    int fds[2];
    if (::pipe(fds) != 0) return r;
    if (::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return r;
    ::close(fds[1]);
    const pid_t pid = end_to_end::start_quelmark(folder, args, [&fds] {
        const int out = ::open("console.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fds[0], 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
    });
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) r.left_in_pipe.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    r.console = krsl_test::lines_of(krsl_test::slurp(folder / "console.out"));
    return r;
}

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST(SequentialExample, ThreePatternsRunFromAScriptWithoutWaitingForAKey) {
    const krsl_test::scoped_folder scratch;
    const fs::path dir = end_to_end::example_folder(scratch.dir, "seq",
                                        {"al2o3_seq.pcr", "al2o3_seq_1.xy", "al2o3_seq_2.xy", "al2o3_seq_3.xy"});
    const std::string script_rest = "echo the next command of the script\n";
    const piped_outcome o = run_with_pipe(dir, {"seq", "al2o3_seq", "al2o3_seq_.xy", "1", "3", "+OUT"}, script_rest);
    ASSERT_EQ(o.status, 0) << (o.console.empty() ? "" : o.console.back());
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(has_prefix(o.console, "      ## Quelmark processing al2o3_seq_" + std::to_string(n) + ".xy "))
            << n;
    ASSERT_GE(o.console.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(o.console.end() - 2, o.console.end()),
              (std::vector<std::string>{" => Number of processed files:     3",
                                        " => Normal end...Details in al2o3_seq.log file"}));
    EXPECT_FALSE(has_prefix(o.console, " => Press <Enter>"));
    EXPECT_EQ(o.left_in_pipe, script_rest);

    // Each pattern's refined cell within three standard deviations of the
    // cell it was made from (a and c grow by 0.05 % a pattern).
    for (int n = 1; n <= 3; ++n) {
        const std::string listing = "al2o3_seq_" + std::to_string(n) + ".out";
        ASSERT_TRUE(fs::exists(dir / listing)) << listing;
        const double f = 1.0 + 0.0005 * (n - 1);
        end_to_end::expect_generating_values(krsl_test::lines_of(krsl_test::slurp(dir / listing)),
                                 {{"Cell_A_ph1_pat1", 4.7589 * f}, {"Cell_C_ph1_pat1", 12.9910 * f}});
        EXPECT_TRUE(fs::exists(dir / ("al2o3_seq_" + std::to_string(n) + ".pcr")));
        EXPECT_TRUE(fs::exists(dir / ("al2o3_seq_" + std::to_string(n) + ".sum")));
    }
}

// The code of the control file typed with its extension: the sequence
// looked for heating.pcr.pcr and stopped; it runs heating.pcr, as a run of
// one pattern does, and keeps its runs under the code (heating_3.pcr).
TEST(SequentialExample, TheCodeMayCarryTheExtensionOfTheControlFile) {
    const krsl_test::scoped_folder scratch;
    const fs::path dir = end_to_end::example_folder(scratch.dir, "seq",
                                        {"al2o3_seq.pcr", "al2o3_seq_1.xy", "al2o3_seq_2.xy", "al2o3_seq_3.xy"});
    fs::rename(dir / "al2o3_seq.pcr", dir / "heating.pcr");
    const piped_outcome o = run_with_pipe(dir, {"seq", "heating.pcr", "al2o3_seq_.xy", "1", "3"}, "");
    ASSERT_EQ(o.status, 0) << (o.console.empty() ? "" : o.console.back());
    ASSERT_FALSE(o.console.empty());
    EXPECT_EQ(o.console.back(), " => Normal end...Details in heating.log file");
    EXPECT_TRUE(fs::exists(dir / "heating_3.pcr"));
    EXPECT_FALSE(fs::exists(dir / "heating.pcr.log"));
}

// A data-file code without an extension in a folder with a dot in its name
// (run.1/al2o3_seq_ for run.1/al2o3_seq_1.dat ...) was cut at the dot of
// the folder: the code "run" and the extension ".1/al2o3_seq_", and no data
// file was found.  Only the extension of the file name is cut.
TEST(SequentialExample, TheDotOfAFolderBeginsNoExtensionOfTheDataFiles) {
    const krsl_test::scoped_folder scratch;
    const fs::path dir = end_to_end::example_folder(scratch.dir, "run.1",
                                        {"al2o3_seq.pcr", "al2o3_seq_1.xy", "al2o3_seq_2.xy", "al2o3_seq_3.xy"});
    for (int n = 1; n <= 3; ++n)
        fs::rename(dir / ("al2o3_seq_" + std::to_string(n) + ".xy"), dir / ("al2o3_seq_" + std::to_string(n) + ".dat"));
    const piped_outcome o = run_with_pipe(scratch.dir, {"seq", "run.1/al2o3_seq", "run.1/al2o3_seq_", "1", "3"}, "");
    ASSERT_EQ(o.status, 0) << (o.console.empty() ? "" : o.console.back());
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(has_prefix(o.console, "      ## Quelmark processing run.1/al2o3_seq_" + std::to_string(n) + ".dat "))
            << n;
    EXPECT_TRUE(fs::exists(dir / "al2o3_seq_3.sum"));
}

} // namespace
