// The command line and sequential mode of quelmark given hostile input: data
// files named like the files a sequence keeps, a full disk under a
// sequence, names that hold a blank, a command line longer than the line
// that is read, and a number of threads in the environment that is no
// number of threads.  Each run is a shipped example (al2o3.pcr, or
// al2o3_seq.pcr as heating.pcr over the heating series al2o3_seq_1.xy ..
// al2o3_seq_3.xy) with one change.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "end_to_end/end_to_end_support.h"
#include "library/test_support.h"

namespace {

namespace fs = std::filesystem;

class SequenceFaults : public krsl_test::folder_test {
protected:
    // The example files, the data of the series under the names given.
    void heating_series(const std::vector<std::string>& data_names, const std::string& control = "heating.pcr") {
        fs::copy_file(fs::path(QUELMARK_EXAMPLES) / "al2o3_seq.pcr", dir / control);
        for (std::size_t k = 0; k < data_names.size(); ++k)
            fs::copy_file(fs::path(QUELMARK_EXAMPLES) / ("al2o3_seq_" + std::to_string(k + 1) + ".xy"),
                          dir / data_names[k]);
    }
    krsl_test::program_outcome run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const {
        return krsl_test::run_program(QUELMARK_EXE, dir, args, "", env);
    }
    static bool has(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    static std::string text(const std::vector<std::string>& lines) {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }
    bool exists(const std::string& name) const { return fs::exists(dir / name); }
};

// A data file named like a file the sequence keeps of its run (the numbered
// copy of the control file, of the summary, of the listing with +OUT, the
// profile saved under the name of the data file) is refused before the
// first run, as an ordinary run refuses a data file named like its output,
// and so is one named like the log of the sequence; every data file stays
// as it was.
TEST_F(SequenceFaults, DataFilesNamedLikeTheFilesOfTheSequenceAreRefused) {
    struct row {
        const char* data_code; // the data files: code + number + extension
        const char* ext;
        std::vector<std::string> rest; // the line after the range
        const char* output;            // the file of the sequence that it is
    };
    const std::vector<row> rows = {
        {"heating_", ".pcr", {}, "heating_1.pcr"},
        {"heating_", ".sum", {}, "heating_1.sum"},
        {"heating_", ".out", {"+OUT"}, "heating_1.out"},
        {"d_", ".prf", {"y"}, "d_1.prf"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.data_code) + r.ext);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::vector<std::string> names;
        for (int n = 1; n <= 3; ++n) names.push_back(r.data_code + std::to_string(n) + r.ext);
        heating_series(names);
        std::vector<std::string> args = {"seq", "heating", std::string(r.data_code) + r.ext, "1", "3"};
        args.insert(args.end(), r.rest.begin(), r.rest.end());
        const auto o = run(args);
        EXPECT_EQ(o.status, 1) << text(o.console);
        EXPECT_TRUE(has(o.console, "is also the output file " + std::string(r.output) + " of this run")) << text(o.console);
        EXPECT_FALSE(has(o.console, "Normal end")) << text(o.console);
        for (int n = 1; n <= 3; ++n)
            EXPECT_TRUE(krsl_test::slurp(dir / names[n - 1]) ==
                        krsl_test::slurp(fs::path(QUELMARK_EXAMPLES) / ("al2o3_seq_" + std::to_string(n) + ".xy")))
                << names[n - 1] << " changed";
    }
    // The log of the sequence (the control-file code and ".log") named like
    // a data file.
    fs::remove_all(dir);
    fs::create_directories(dir);
    heating_series({"heat1.log", "heat2.log"}, "heat1.pcr");
    const auto logged = run({"seq", "heat1", "heat.log", "1", "2"});
    EXPECT_EQ(logged.status, 1) << text(logged.console);
    EXPECT_TRUE(has(logged.console, " => The data file heat1.log of the number 1 is also the log file of the sequence"))
        << text(logged.console);
    EXPECT_TRUE(krsl_test::slurp(dir / "heat1.log") == krsl_test::slurp(fs::path(QUELMARK_EXAMPLES) / "al2o3_seq_1.xy"))
        << "heat1.log changed";
    // Without a clash the same answers run: the profile of each data file
    // is saved under its name.
    fs::remove_all(dir);
    fs::create_directories(dir);
    heating_series({"d_1.xy", "d_2.xy"});
    const auto o = run({"seq", "heating", "d_.xy", "1", "2", "y"});
    EXPECT_EQ(o.status, 0) << text(o.console);
    EXPECT_TRUE(exists("d_1.prf"));
    EXPECT_TRUE(exists("d_2.prf"));
}

// A multi-pattern sequence of two patterns of one data file (corundum, the
// multi-pattern layout, both patterns reading d_1.xy, then d_2.xy) saved
// the profile of each pattern under the name of the data file, d_1.prf, so
// that pattern 2's replaced pattern 1's without a word.  Each pattern's is
// now saved under its number as well, d_<n>_pat1.prf and d_<n>_pat2.prf,
// those of the last data file the run's own profiles.
TEST_F(SequenceFaults, ProfilesOfTwoPatternsOfOneDataFileAreBothSaved) {
    std::string control = krsl_test::slurp(fs::path(KRSL_FIXTURE_DIR) / "two_patterns" / "al2o3_two.pcr");
    for (std::size_t at = control.find("\nal2o3.xy\n"); at != std::string::npos;
         at = control.find("\nal2o3.xy\n", at + 1))
        control.replace(at + 1, 8, "d_1.xy");
    std::ofstream(dir / "two.pcr") << control;
    for (const char* d : {"d_1.xy", "d_2.xy"}) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / d);
    const auto o = run({"seq", "two", "d_.xy", "1", "2", "ynnnnn", "multi_pattern"});
    EXPECT_EQ(o.status, 0) << text(o.console);
    EXPECT_TRUE(has(o.console, "Normal end")) << text(o.console);
    for (const char* saved : {"d_1_pat1.prf", "d_1_pat2.prf", "d_2_pat1.prf", "d_2_pat2.prf"})
        EXPECT_TRUE(exists(saved)) << saved;
    EXPECT_FALSE(exists("d_1.prf"));
    EXPECT_FALSE(exists("d_2.prf"));
    EXPECT_TRUE(krsl_test::slurp(dir / "d_2_pat1.prf") == krsl_test::slurp(dir / "two_1.prf"));
    EXPECT_TRUE(krsl_test::slurp(dir / "d_2_pat2.prf") == krsl_test::slurp(dir / "two_2.prf"));
    EXPECT_FALSE(krsl_test::slurp(dir / "d_1_pat1.prf") == krsl_test::slurp(dir / "d_1_pat2.prf"));
}

// Runs quelmark in the folder with its standard output a pipe (not a file:
// the limit of the file size leaves it alone), under a limit of the size of
// the files it writes, which makes the system refuse the writes past it as
// a full disk does; the lines it wrote, and its exit status.
krsl_test::program_outcome run_on_a_full_disk(const fs::path& folder, const std::vector<std::string>& args,
                                              rlim_t limit) {
    krsl_test::program_outcome o;
    int fds[2];
    if (::pipe(fds) != 0) return o;
    const pid_t pid = end_to_end::start_quelmark(folder, args, [&fds, limit] {
        ::close(fds[0]);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::signal(SIGXFSZ, SIG_IGN); // (a refused write, not a signal that ends the program)
        struct rlimit small {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(103);
    });
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    o.console = krsl_test::lines_of(out);
    return o;
}

// On a full disk every run of the sequence refines its pattern, but the
// control file cannot be rewritten with the refined values: the console,
// not only the log on the same disk, says so for every run, and the end is
// no normal end.
TEST_F(SequenceFaults, ControlFileNotRewrittenOnAFullDiskIsSaidOnTheConsole) {
    heating_series({"al2o3_seq_1.xy", "al2o3_seq_2.xy", "al2o3_seq_3.xy"});
    const std::string control = krsl_test::slurp(dir / "heating.pcr");
    const auto o = run_on_a_full_disk(dir, {"seq", "heating", "al2o3_seq_.xy", "1", "3"}, 1000);
    EXPECT_EQ(o.status, 1) << text(o.console);
    int chi2 = 0, refused = 0;
    for (const std::string& l : o.console) {
        chi2 += l.rfind("      ## Quelmark processing al2o3_seq_", 0) == 0 && l.find(": Chi2 =") != std::string::npos;
        refused += l.rfind(" => Error writing the control file heating.pcr: ", 0) == 0;
    }
    EXPECT_EQ(chi2, 3) << text(o.console);
    EXPECT_EQ(refused, 3) << text(o.console);
    EXPECT_TRUE(has(o.console, " => The file heating.pcr is left as it was; the refined values are not saved"))
        << text(o.console);
    EXPECT_FALSE(has(o.console, "Normal end")) << text(o.console);
    EXPECT_TRUE(krsl_test::slurp(dir / "heating.pcr") == control) << "heating.pcr changed";
}

// A name that holds a blank is taken whole: the data file of an ordinary
// run, and the data-file code of a sequence.
TEST_F(SequenceFaults, NamesWithBlanksAreTakenWhole) {
    for (const char* f : {"al2o3.pcr"}) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, dir / f);
    fs::copy_file(fs::path(QUELMARK_EXAMPLES) / "al2o3.xy", dir / "my data.xy");
    const auto single = run({"al2o3", "my data.xy"});
    EXPECT_EQ(single.status, 0) << text(single.console);
    EXPECT_TRUE(has(single.console, " => Reading intensity file of pattern  1  my data.xy")) << text(single.console);
    EXPECT_TRUE(exists("al2o3.sum"));

    heating_series({"my data_1.xy", "my data_2.xy"});
    const auto sequence = run({"seq", "heating", "my data_.xy", "1", "2"});
    EXPECT_EQ(sequence.status, 0) << text(sequence.console);
    EXPECT_TRUE(has(sequence.console, "      ## Quelmark processing my data_1.xy ")) << text(sequence.console);
    EXPECT_TRUE(has(sequence.console, "      ## Quelmark processing my data_2.xy ")) << text(sequence.console);
    EXPECT_TRUE(exists("heating_2.pcr"));
}

// A command line longer than the 512 characters that are read is refused
// before anything is run, rather than cut.
TEST_F(SequenceFaults, CommandLineLongerThanTheLineReadIsRefused) {
    for (const char* f : {"al2o3.pcr", "al2o3.xy"}) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, dir / f);
    const std::string word(600, 'w');
    const auto o = run({"al2o3", "al2o3.xy", word});
    EXPECT_EQ(o.status, 1) << text(o.console);
    EXPECT_TRUE(has(o.console, " => The command line has 615 characters, more than the 512 that are read: nothing has been run"))
        << text(o.console);
    EXPECT_FALSE(exists("al2o3.sum"));
    EXPECT_FALSE(exists("al2o3.log"));
    // The longest line that is read still runs.
    const auto longest = run({"al2o3", "al2o3.xy", std::string(512 - 15, 'w')});
    EXPECT_EQ(longest.status, 0) << text(longest.console);
}

// QUELMARK_THREADS that gives no number of threads from 1 to 1024 is refused
// as the option -threads= is, before anything is run; the option, when
// given, is what counts.
TEST_F(SequenceFaults, NumberOfThreadsInTheEnvironmentThatIsNoneIsRefused) {
    for (const char* f : {"al2o3.pcr", "al2o3.xy"}) fs::copy_file(fs::path(QUELMARK_EXAMPLES) / f, dir / f);
    for (const char* value : {"0", "-1", "1e9", "1025", "four"}) {
        SCOPED_TRACE(value);
        const auto o = run({"al2o3", "al2o3.xy"}, {std::string("QUELMARK_THREADS=") + value});
        EXPECT_EQ(o.status, 1) << text(o.console);
        EXPECT_TRUE(has(o.console, " => Bad number of threads in QUELMARK_THREADS=" + std::string(value) + " (1 to 1024)"))
            << text(o.console);
        EXPECT_FALSE(exists("al2o3.sum"));
    }
    const auto option = run({"-threads=2", "al2o3", "al2o3.xy"}, {"QUELMARK_THREADS=four"});
    EXPECT_EQ(option.status, 0) << text(option.console);
    const auto good = run({"al2o3", "al2o3.xy"}, {"QUELMARK_THREADS=3"});
    EXPECT_EQ(good.status, 0) << text(good.console);
}

} // namespace
