// Helpers shared by the test programs: whole files as bytes, words of a text,
// a folder of its own for each test, and scoped guards that put the state of
// a module back as the test found it, however the test ends (a failed
// assertion returns from the test at once).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records_Units.h"

namespace krsl_test {

// The bytes of a file; "<missing>" when it cannot be opened.
inline std::string slurp(const std::filesystem::path& p) {
    std::string s;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return "<missing>";
    char b[65536];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    std::fclose(f);
    return s;
}

// Writes the bytes to a file, replacing it.
inline void spit(const std::filesystem::path& p, std::string_view bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()) << p;
    std::fclose(f);
}

// The blank-separated words of a text.
inline std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> v;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) v.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return v;
}

// The lines of a text (a last line without its line end included).
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        v.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return v;
}

// How a program run by run_program ended: its exit status (-1 when it did
// not exit) and the lines it wrote to the console.
struct program_outcome {
    int status = -1;
    std::vector<std::string> console;
};

// Runs the program exe in the folder with the arguments, the console input
// and extra environment entries ("NAME=value"); standard output and error
// are caught in the file console.out of the folder.
inline program_outcome run_program(const std::string& exe, const std::filesystem::path& folder,
                                   const std::vector<std::string>& args, const std::string& input = "",
                                   const std::vector<std::string>& env = {}) {
    spit(folder / "console.in", input);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(101);
        const int in = ::open("console.in", O_RDONLY);
        const int out = ::open("console.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        std::string path = exe;
        argv.push_back(path.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(102);
    }
    program_outcome o;
    int st = 0;
    ::waitpid(pid, &st, 0);
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    o.console = lines_of(slurp(folder / "console.out"));
    return o;
}

namespace detail {

// True in the process that a death test of the "threadsafe" style starts
// anew to run its statement: that process runs the test from its start and
// ends inside the statement, without its fixture's end.
inline bool in_death_test_child() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

// The folder of the running test in the temporary folder, named after the
// process, the test suite and the test (tests of one program may run at the
// same time in other processes), created empty.  The process a death test
// starts anew works in the folder of the test that started it (its parent),
// which keeps it: it is not emptied, and that test removes it.
inline std::filesystem::path make_test_folder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const bool child = in_death_test_child();
    // One folder, not a folder in folders: the names of parameterised tests
    // hold slashes ("Shipped/ExampleExports", "Name/0").
    std::string name = "krsl_" + std::string(info->test_suite_name()) + "_" +
                       std::to_string(child ? ::getppid() : ::getpid()) + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::error_code ec;
    if (!child) std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace detail

// The scratch folder of the running test (detail::make_test_folder), made
// where the guard is made and removed with all it holds where the guard
// ends, however the test ends (a failed assertion returns from the test at
// once):
//     const krsl_test::scoped_folder scratch;   // scratch.dir
class scoped_folder {
public:
    scoped_folder() : dir(detail::make_test_folder()), owner_(!detail::in_death_test_child()) {}
    ~scoped_folder() {
        if (!owner_) return;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    scoped_folder(const scoped_folder&) = delete;
    scoped_folder& operator=(const scoped_folder&) = delete;
    std::string path(std::string_view name) const { return (dir / name).string(); }
    const std::filesystem::path dir;

private:
    bool owner_;
};

// Each test works in a folder of its own, removed at the end (by its guard,
// whatever the fixtures built on this one do in their SetUp and TearDown),
// after the connections of the units that the test left open are closed.
class folder_test : public ::testing::Test {
protected:
    void TearDown() override { krsl_text_records::close_all_units(); }
    ~folder_test() override { krsl_text_records::close_all_units(); }
    std::string path(std::string_view name) const { return (dir / name).string(); }
    // Writes a file of the folder and returns its path.
    std::string write(std::string_view name, std::string_view content) const {
        const std::string p = path(name);
        spit(p, content);
        return p;
    }
    // The path of a file in subfolders of the folder, made so that the path
    // has at least min_length characters (for messages that name long paths).
    std::string long_path(std::string_view name, std::size_t min_length) const {
        std::filesystem::path p = dir;
        for (int k = 1; (p / name).string().size() < min_length; ++k)
            p /= "subfolder_" + std::to_string(k) + "_of_a_path_that_is_long_enough_to_overflow_a_message";
        std::filesystem::create_directories(p);
        return (p / name).string();
    }

private:
    scoped_folder scratch_;

protected:
    const std::filesystem::path dir = scratch_.dir;
};

// Puts variables of modules (tolerances, error pairs, limits) back to the
// values they had when the guard was made:
//     const krsl_test::scoped_value keep(eps, err_math3d, err_math3d_mess);
template <class... T>
class scoped_value {
public:
    explicit scoped_value(T&... vars) : vars_(vars...), saved_(vars...) {}
    ~scoped_value() { vars_ = saved_; }
    scoped_value(const scoped_value&) = delete;
    scoped_value& operator=(const scoped_value&) = delete;

private:
    std::tuple<T&...> vars_;
    std::tuple<T...> saved_;
};

// Puts an environment variable back as the guard found it (its value, or its
// absence) at the end of the scope; the test changes it through the guard:
//     const krsl_test::scoped_environment tmp("TMPDIR", folder);
class scoped_environment {
public:
    explicit scoped_environment(std::string name) : name_(std::move(name)) {
        const char* v = std::getenv(name_.c_str());
        was_set_ = v != nullptr;
        if (was_set_) saved_ = v;
    }
    scoped_environment(std::string name, const std::string& value) : scoped_environment(std::move(name)) {
        set(value);
    }
    ~scoped_environment() { was_set_ ? set(saved_) : unset(); }
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;
    void set(const std::string& value) const { ::setenv(name_.c_str(), value.c_str(), 1); }
    void unset() const { ::unsetenv(name_.c_str()); }

private:
    std::string name_;
    bool was_set_ = false;
    std::string saved_;
};

// Closes the units first..last (those still connected) at the end of the scope.
class scoped_units {
public:
    scoped_units(int first, int last) : first_(first), last_(last) {}
    ~scoped_units() {
        for (int u = first_; u <= last_; ++u)
            if (krsl_text_records::unit_opened(u)) krsl_text_records::close_unit(u);
    }
    scoped_units(const scoped_units&) = delete;
    scoped_units& operator=(const scoped_units&) = delete;

private:
    int first_, last_;
};

// Puts the uniform generator of the platform back in the state it had.
class scoped_random_state {
public:
    scoped_random_state() { krsl_platform::random_seed_get(seed_); }
    ~scoped_random_state() { krsl_platform::random_seed_put(seed_); }
    scoped_random_state(const scoped_random_state&) = delete;
    scoped_random_state& operator=(const scoped_random_state&) = delete;

private:
    std::array<std::int32_t, 8> seed_{};
};

// Puts a table of a module back as the test found it: filled afresh (rows
// changed by the test rewritten) when it was filled, released when it was not.
class scoped_table {
public:
    template <class Table>
    scoped_table(const Table& table, void (*set)(), void (*remove)())
        : filled_(table.allocated()), set_(set), remove_(remove) {}
    ~scoped_table() { filled_ ? set_() : remove_(); }
    scoped_table(const scoped_table&) = delete;
    scoped_table& operator=(const scoped_table&) = delete;

private:
    bool filled_;
    void (*set_)();
    void (*remove_)();
};

// Limits the address space of the process (in the statement of a death test,
// a process of its own) to what it has mapped and `room` bytes more; the
// process ends with status 4 where it cannot.
inline void limit_address_space(std::size_t room) {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages <= 0) std::_Exit(4);
    const rlim_t to =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + static_cast<rlim_t>(room);
    const rlimit limit{to, to};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
}

// The death-test style "threadsafe" for the scope: the statement of an
// EXPECT_EXIT then runs in the test program started anew, running that test
// alone, so that it sees the module variables as a process starts with them
// whatever the tests before it changed.  The statement ends with
// std::exit(ok ? 0 : 1) and the test expects ExitedWithCode(0).
// The processors the calling thread may run on, in ascending order.
inline std::vector<int> processors_of_the_thread() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

class scoped_fresh_process {
public:
    scoped_fresh_process() : saved_(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~scoped_fresh_process() { GTEST_FLAG_SET(death_test_style, saved_); }
    scoped_fresh_process(const scoped_fresh_process&) = delete;
    scoped_fresh_process& operator=(const scoped_fresh_process&) = delete;

private:
    std::string saved_;
};

// IEEE arithmetic with gradual underflow for the scope.  The test programs
// otherwise run in the programs' mode, flush-to-zero and denormals-are-zero
// (set by the shared test main); the caller's mode comes back at the end.
using scoped_ieee_mode = krsl_platform::ieee_mode_scope;

} // namespace krsl_test
