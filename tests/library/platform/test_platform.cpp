// Platform services: arguments, environment, exit, clocks, the uniform
// generator, flush-to-zero, the file operations and storage on cache lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__SSE2__)
#include <xmmintrin.h>
#define TEST_HAVE_MXCSR 1
#endif

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Format.h"
#include "text_records/KRSL_Text_Records_Units.h"
#include "library/test_support.h"

namespace fs = std::filesystem;
using namespace krsl_platform;

namespace {

using krsl_test::slurp;
using krsl_test::spit;

// Every test gives the uniform generator and the program's arguments back as
// it found them.
class Platform : public krsl_test::folder_test {
protected:
    Platform() {
        for (int i = 0; i <= argument_count(); ++i) arguments_.push_back(argument(i));
    }
    ~Platform() override {
        std::vector<char*> argv;
        for (std::string& a : arguments_) argv.push_back(a.data());
        argv.push_back(nullptr);
        program_start(static_cast<int>(arguments_.size()), argv.data());
    }

private:
    krsl_test::scoped_random_state keep_generator_;
    std::vector<std::string> arguments_;
};

std::vector<float> draws(int n) {
    std::vector<float> v(static_cast<std::size_t>(n));
    for (auto& x : v) x = random_uniform();
    return v;
}

} // namespace

TEST_F(Platform, ArgumentsAndEnvironment) {
    char prog[] = "quelmark", a1[] = "job", a2[] = "data file.dat";
    char* argv[] = {prog, a1, a2, nullptr};
    program_start(3, argv);
    EXPECT_EQ(argument_count(), 2);
    EXPECT_EQ(argument(0), "quelmark");
    EXPECT_EQ(argument(1), "job");
    EXPECT_EQ(argument(2), "data file.dat");
    EXPECT_EQ(argument(3), "");
    EXPECT_EQ(argument(-1), "");

    const krsl_test::scoped_environment folder("KRSL_TEST_FOLDER", "/opt/quelmark dir");
    bool present = false;
    EXPECT_EQ(environment_value("KRSL_TEST_FOLDER   ", &present), "/opt/quelmark dir");
    EXPECT_TRUE(present);
    const krsl_test::scoped_environment empty("KRSL_TEST_EMPTY", "");
    EXPECT_EQ(environment_value("KRSL_TEST_EMPTY", &present), "");
    EXPECT_TRUE(present);  // set, though empty
    folder.unset();
    EXPECT_EQ(environment_value("KRSL_TEST_FOLDER", &present), "");
    EXPECT_FALSE(present);
    EXPECT_EQ(environment_value("", &present), "");
    EXPECT_FALSE(present);
}

namespace {
void write_then_exit(const std::string& file, int status) {
    char prog[] = "prog";
    char* argv[] = {prog, nullptr};
    program_start(1, argv);
    krsl_text_records::open_unit(7, file, "replace");
    krsl_text_records::write_line(7, "last words");
    exit_program(status);
}
void stop_with_message(const std::string& out, int status) {
    std::freopen(out.c_str(), "w", stdout);
    krsl_text_records::write_no_advance(6, "prompt: ");
    if (status < 0) fatal_stop(" => Fatal stop");
    fatal_stop(" => Fatal stop", status);
}
} // namespace

TEST_F(Platform, ExitFlushesEveryUnit) {
    EXPECT_EXIT(write_then_exit(path("exit.txt"), 3), ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(slurp(dir / "exit.txt"), "last words\n");
    EXPECT_EXIT(write_then_exit(path("exit0.txt"), 0), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(slurp(dir / "exit0.txt"), "last words\n");
}

// A write that the system refuses (a full device) makes an end with status 0
// a failure that names the file; the record layer keeps the first one.
namespace {
void write_to_full_then_exit(const std::string& out, int status) {
    std::freopen(out.c_str(), "w", stdout);
    krsl_text_records::open_unit(41, "/dev/full", "unknown", "rewind", "formatted", "write");
    krsl_text_records::write_line(41, "lost words");
    exit_program(status);
}
} // namespace

TEST_F(Platform, RefusedWriteMakesANormalEndAFailure) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    EXPECT_FALSE(krsl_text_records::first_write_failure().failed);
    EXPECT_EXIT(write_to_full_then_exit(path("full0.txt"), 0), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(dir / "full0.txt"),
              " => Error writing the file /dev/full: the system refused the write (a full disk?); the file is incomplete\n");
    // A failure status stays as it is.
    EXPECT_EXIT(write_to_full_then_exit(path("full3.txt"), 3), ::testing::ExitedWithCode(3), "");
    // The layer records it where the write is refused.
    ASSERT_EQ(krsl_text_records::open_unit(41, "/dev/full", "unknown", "rewind", "formatted", "write"), 0);
    krsl_text_records::write_line(41, "lost words");
    EXPECT_EQ(krsl_text_records::close_unit(41), krsl_text_records::iostat_write_failed);
    EXPECT_TRUE(krsl_text_records::first_write_failure().failed);
    EXPECT_EQ(krsl_text_records::first_write_failure().file, "/dev/full");
    krsl_text_records::clear_write_failure();
    EXPECT_FALSE(krsl_text_records::first_write_failure().failed);
}

// A program that runs several problems in one process says the refused write
// of each at its end and forgets it, so that the next says its own; the end
// of the process is still a failure, without the line again.
namespace {
void write_to_full(int unit, const std::string& file) {
    krsl_text_records::open_unit(unit, file, "unknown", "rewind", "formatted", "write");
    krsl_text_records::write_line(unit, "lost words");
    krsl_text_records::close_unit(unit);
}
void two_problems_then_exit(const std::string& out, const std::string& second) {
    std::freopen(out.c_str(), "w", stdout);
    write_to_full(41, "/dev/full");
    krsl_text_records::write_line(6, report_and_forget_write_failure() ? "first: refused" : "first: none");
    if (!second.empty()) write_to_full(42, second);
    krsl_text_records::write_line(6, report_and_forget_write_failure() ? "second: refused" : "second: none");
    krsl_text_records::write_line(6, write_refused_in_process() ? "process: refused" : "process: none");
    exit_program(0);
}
} // namespace

TEST_F(Platform, EachProblemOfAProcessReportsItsOwnRefusedWrite) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
    const auto refused = [](const std::string& f) {
        return " => Error writing the file " + f + ": the system refused the write (a full disk?); the file is incomplete\n";
    };
    EXPECT_EXIT(two_problems_then_exit(path("two0.txt"), ""), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(dir / "two0.txt"),
              refused("/dev/full") + "first: refused\nsecond: none\nprocess: refused\n");
    fs::create_symlink("/dev/full", dir / "second.txt");
    EXPECT_EXIT(two_problems_then_exit(path("two1.txt"), path("second.txt")), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(slurp(dir / "two1.txt"), refused("/dev/full") + "first: refused\n" + refused(path("second.txt")) +
                                           "second: refused\nprocess: refused\n");
}

// Two names of one file, by link or by another spelling of the path.
TEST_F(Platform, SameFileByIdentity) {
    spit(dir / "a.txt", "a");
    spit(dir / "b.txt", "a");
    fs::create_symlink(dir / "a.txt", dir / "link.txt");
    EXPECT_TRUE(same_file(path("a.txt"), path("link.txt")));
    EXPECT_TRUE(same_file(path("a.txt"), (dir / "." / "a.txt").string()));
    EXPECT_FALSE(same_file(path("a.txt"), path("b.txt")));
    EXPECT_FALSE(same_file(path("a.txt"), path("none.txt")));
    EXPECT_FALSE(same_file("", path("a.txt")));
    // The identity that compares one name with many: equal through the link,
    // trailing blanks ignored; none for a missing name, a broken link or a
    // device; a folder has one of its own.
    file_identity a, l, b, f;
    ASSERT_TRUE(identity_of(path("a.txt") + "   ", a));
    ASSERT_TRUE(identity_of(path("link.txt"), l));
    ASSERT_TRUE(identity_of(path("b.txt"), b));
    ASSERT_TRUE(identity_of(dir.string(), f));
    EXPECT_EQ(a, l);
    EXPECT_NE(a, b);
    EXPECT_NE(a, f);
    fs::create_symlink(dir / "gone.txt", dir / "broken.txt");
    EXPECT_FALSE(identity_of(path("none.txt"), a));
    EXPECT_FALSE(identity_of(path("broken.txt"), a));
    EXPECT_FALSE(identity_of("/dev/null", a));
    EXPECT_FALSE(identity_of("  ", a));
    EXPECT_FALSE(same_file("/dev/null", "/dev/null")); // (as for any device)
}

TEST_F(Platform, FatalStopWritesToTheConsoleAndFails) {
    EXPECT_EXIT(stop_with_message(path("out1.txt"), -1), ::testing::ExitedWithCode(1), "");
    // The open prompt is ended before the message: the message is a record of its own.
    EXPECT_EQ(slurp(dir / "out1.txt"), "prompt:  => Fatal stop\n");
    EXPECT_EXIT(stop_with_message(path("out4.txt"), 4), ::testing::ExitedWithCode(4), "");
    EXPECT_EQ(slurp(dir / "out4.txt"), "prompt:  => Fatal stop\n");
}

TEST_F(Platform, DateAndTimeOfDay) {
    std::time_t before = std::time(nullptr);
    date_time_type d = current_date_time();
    std::time_t after = std::time(nullptr);
    std::tm tm {};
    localtime_r(&before, &tm);
    EXPECT_GE(d.month, 1);
    EXPECT_LE(d.month, 12);
    EXPECT_GE(d.day, 1);
    EXPECT_LE(d.day, 31);
    EXPECT_GE(d.millisecond, 0);
    EXPECT_LE(d.millisecond, 999);
    EXPECT_EQ(d.utc_offset_minutes, tm.tm_gmtoff / 60);
    // The reading lies between the two readings of the C clock.  std::time
    // reads the coarse clock of the kernel, which can lag the precise clock
    // of the reading by a tick, so its second may be one behind.
    std::tm mine {};
    mine.tm_year = d.year - 1900;
    mine.tm_mon = d.month - 1;
    mine.tm_mday = d.day;
    mine.tm_hour = d.hour;
    mine.tm_min = d.minute;
    mine.tm_sec = d.second;
    mine.tm_isdst = -1;
    std::time_t t = std::mktime(&mine);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after + 1);
}

TEST_F(Platform, ClocksAdvance) {
    EXPECT_EQ(tick_rate(), 1000);
    std::int64_t t0 = tick_count();
    EXPECT_GE(t0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::int64_t t1 = tick_count();
    EXPECT_GE(t1 - t0, 29);  // a sleep lasts at least what it asks

    double c0 = cpu_time();
    EXPECT_GE(c0, 0.0);
    volatile double sink = 0;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cpu_time() < c0 + 0.02 && std::chrono::steady_clock::now() < limit)
        for (int k = 0; k < 10000; ++k) sink = sink + std::sqrt(static_cast<double>(k));
    EXPECT_GE(cpu_time(), c0 + 0.02);
}

// The published sequence of xoshiro256** from the state {1, 2, 3, 4}.
TEST_F(Platform, GeneratorIsXoshiro256StarStar) {
    const std::uint64_t s[4] = {1, 2, 3, 4};
    random_state_set(std::span<const std::uint64_t, 4>(s));
    const std::uint64_t expect[] = {11520ULL, 0ULL, 1509978240ULL, 1215971899390074240ULL, 1216172134540287360ULL,
                                    607988272756665600ULL};
    for (std::uint64_t e : expect) EXPECT_EQ(random_bits(), e);
    // The top 24 bits make the 4-byte value, the top 53 the 8-byte one.
    random_state_set(std::span<const std::uint64_t, 4>(s));
    for (int k = 0; k < 3; ++k) random_uniform();
    EXPECT_EQ(random_uniform(), 0x1.0e0p-4f);
    EXPECT_EQ(random_uniform(), 0x1.0e0b6p-4f);
    random_state_set(std::span<const std::uint64_t, 4>(s));
    EXPECT_EQ(random_uniform_dp(), 5 * 0x1.0p-53);  // 11520 >> 11 = 5
}

TEST_F(Platform, SeedsRepeatAndRoundTrip) {
    EXPECT_EQ(random_seed_size(), 8);
    random_seed_fixed(12345);
    std::vector<float> a = draws(1000);
    random_seed_fixed(12345);
    EXPECT_EQ(draws(1000), a);
    // Neighbouring seeds give unrelated sequences from the first value on.
    random_seed_fixed(12346);
    std::vector<float> b = draws(1000);
    int same = 0;
    for (std::size_t k = 0; k < a.size(); ++k) same += a[k] == b[k];
    EXPECT_LE(same, 2);
    // Fixed seed = a put of the value followed by zeros; a short seed is completed with zeros.
    const std::int32_t two[2] = {12345, 0};
    random_seed_put(two);
    EXPECT_EQ(draws(1000), a);

    // get then put continues the same way.
    random_seed_fixed(99);
    draws(17);
    std::array<std::int32_t, 8> seed {};
    random_seed_get(seed);
    std::vector<float> c = draws(500);
    random_seed_put(seed);
    EXPECT_EQ(draws(500), c);
    // put then get gives the words back, any words.
    const std::array<std::int32_t, 8> words = {-1, 0, 7, 2147483647, -2147483647 - 1, 3, 0, 123456789};
    random_seed_put(words);
    std::array<std::int32_t, 8> back {};
    random_seed_get(back);
    EXPECT_EQ(back, words);
    // Words beyond the eighth are ignored.
    const std::int32_t nine[9] = {-1, 0, 7, 2147483647, -2147483647 - 1, 3, 0, 123456789, 55};
    random_seed_put(nine);
    random_seed_get(back);
    EXPECT_EQ(back, words);

    // The clock gives different sequences from call to call.
    random_seed_clock();
    std::vector<float> d1 = draws(10);
    random_seed_clock();
    EXPECT_NE(draws(10), d1);
}

TEST_F(Platform, UniformValuesAndTheirMoments) {
    struct row {
        const char* what;
        std::array<std::int32_t, 8> seed;
    };
    const row rows[] = {
        {"all-zero seed", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"small seed", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"large seed", {-1, -1, -1, -1, -1, -1, -1, -1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        random_seed_put(r.seed);
        const int n = 100000;
        double s1 = 0, s2 = 0, d1 = 0, d2 = 0;
        float lo = 1, hi = 0;
        for (int k = 0; k < n; ++k) {
            float u = random_uniform();
            ASSERT_GE(u, 0.0f);
            ASSERT_LT(u, 1.0f);
            lo = std::min(lo, u);
            hi = std::max(hi, u);
            s1 += u;
            s2 += static_cast<double>(u) * u;
            double v = random_uniform_dp();
            ASSERT_GE(v, 0.0);
            ASSERT_LT(v, 1.0);
            d1 += v;
            d2 += v * v;
        }
        // Standard errors: mean 0.0009, variance 0.00024; five of them allowed.
        double mean = s1 / n, var = s2 / n - mean * mean;
        EXPECT_NEAR(mean, 0.5, 0.0046);
        EXPECT_NEAR(var, 1.0 / 12.0, 0.0012);
        double dmean = d1 / n, dvar = d2 / n - dmean * dmean;
        EXPECT_NEAR(dmean, 0.5, 0.0046);
        EXPECT_NEAR(dvar, 1.0 / 12.0, 0.0012);
        EXPECT_LT(lo, 0.001f);
        EXPECT_GT(hi, 0.999f);
    }
}

TEST_F(Platform, FlushToZeroAndDenormalsAreZero) {
#ifdef TEST_HAVE_MXCSR
    // The test programs run in the programs' mode (set by their shared main).
    EXPECT_TRUE(ftz_daz_enabled());
    const krsl_test::scoped_ieee_mode ieee;
    EXPECT_FALSE(ftz_daz_enabled());
    volatile float a = 1.0e-30f, b = 1.0e-10f;
    volatile float tiny = 1.0e-40f;  // a denormal
    EXPECT_GT(a * b, 0.0f);          // gradual underflow
    EXPECT_GT(tiny * 1.0f, 0.0f);
    set_ftz_daz();
    EXPECT_TRUE(ftz_daz_enabled());
    EXPECT_EQ(a * b, 0.0f);          // flushed result
    EXPECT_EQ(tiny * 1.0f, 0.0f);    // denormal input taken as zero
    volatile double da = 1.0e-300, db = 1.0e-20;
    EXPECT_EQ(da * db, 0.0);
    // The text of a subnormal value (one read from a file) is the same in
    // either mode, and a write gives the caller its mode back.
    const float sub = std::bit_cast<float>(0x00000001u);
    const double dsub = std::bit_cast<double>(std::uint64_t{1});
    EXPECT_EQ(krsl_text_records::format("(es12.4)", sub), "  1.4013E-45");
    EXPECT_EQ(krsl_text_records::format("(g12.4)", dsub), "  0.4941-323");
    EXPECT_EQ(krsl_text_records::free_text(sub), "   1.40129846E-45");
    EXPECT_TRUE(ftz_daz_enabled());
#else
    set_ftz_daz();
    EXPECT_FALSE(ftz_daz_enabled());
#endif
}

// The room of the address space for the stacks of more threads: without a
// limit it holds a thousand; within 96 MB more than the process has mapped
// (8 MB of stack each) it holds some, not a thousand, and as many threads
// as it holds start, all at once.
namespace {
[[noreturn]] void threads_within_a_limit_of_the_address_space() {
    krsl_test::limit_address_space(std::size_t{96} << 20);
    int most = 0;
    while (most < 1000 && room_for_threads(most + 1)) ++most;
    bool ok = room_for_threads(0) && most >= 2 && most < 1000;
    std::atomic<int> go{0};
    std::vector<std::thread> threads;
    try {
        for (int i = 0; i < most; ++i) threads.emplace_back([&go] { go.wait(0); });
    } catch (const std::system_error&) {
        ok = false;
    }
    go.store(1);
    go.notify_all();
    for (std::thread& t : threads) t.join();
    std::_Exit(ok ? 0 : 3);
}
} // namespace

TEST_F(Platform, RoomForThreadsWithinALimitOfTheAddressSpace) {
    EXPECT_TRUE(room_for_threads(1000));
    if (krsl_text_records::detail::sanitizer_storage)
        GTEST_SKIP() << "the sanitizer's shadow memory does not live within a limit of the address space";
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's shadow memory does not live within a limit of the address space";
#endif
    krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(threads_within_a_limit_of_the_address_space(), ::testing::ExitedWithCode(0), "");
}

namespace {
// In a process of its own: a thread bound to the last processor runs there
// alone; the caller bound to the first keeps the answers of the process (its
// processors, their count), a thread it starts is bound like it until freed,
// and a child it forks has every processor of the process.  Status 0 when
// all holds, else the number of the first check that failed.
[[noreturn]] void binding_of_threads() {
    const std::vector<int> cpus = allowed_processors();
    if (cpus.empty() || static_cast<int>(cpus.size()) != processors_available()) std::_Exit(2);
    if (!std::is_sorted(cpus.begin(), cpus.end()) || cpus != krsl_test::processors_of_the_thread()) std::_Exit(3);
    int bound = 0;
    std::thread([&] {
        const bool ok = bind_thread(cpus.back()) && krsl_test::processors_of_the_thread() == std::vector<int>{cpus.back()} &&
                        sched_getcpu() == cpus.back();
        bound = ok ? 1 : 4;
    }).join();
    if (bound != 1) std::_Exit(bound);
    if (bind_thread(-1) || bind_thread(CPU_SETSIZE)) std::_Exit(5);
    if (!bind_thread_keeping_children_free(cpus.front())) std::_Exit(6);
    if (krsl_test::processors_of_the_thread() != std::vector<int>{cpus.front()}) std::_Exit(7);
    if (allowed_processors() != cpus || processors_available() != static_cast<int>(cpus.size())) std::_Exit(8);
    int started = 0;
    std::thread([&] {
        const bool like_the_caller = krsl_test::processors_of_the_thread() == std::vector<int>{cpus.front()};
        free_thread();
        started = like_the_caller && krsl_test::processors_of_the_thread() == cpus ? 1 : 9;
    }).join();
    if (started != 1) std::_Exit(started);
    const pid_t child = ::fork();
    if (child == 0) std::_Exit(krsl_test::processors_of_the_thread() == cpus ? 0 : 1);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::_Exit(10);
    if (krsl_test::processors_of_the_thread() != std::vector<int>{cpus.front()}) std::_Exit(11);
    std::_Exit(0);
}
} // namespace

TEST_F(Platform, ThreadsBoundToProcessorsAndChildrenLeftFree) {
    krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(binding_of_threads(), ::testing::ExitedWithCode(0), "");
}

// The process number kept from the first call is the child's own in a
// child made by fork, and in a grandchild (the thread team tells by it
// whether its threads exist in the process).
TEST_F(Platform, ProcessNumberIsTheChildsOwnAfterAFork) {
    EXPECT_EQ(process_id(), static_cast<long>(::getpid()));
    EXPECT_EQ(process_id(), static_cast<long>(::getpid())); // kept
    const pid_t child = ::fork();
    if (child == 0) {
        if (process_id() != static_cast<long>(::getpid())) std::_Exit(1);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) std::_Exit(process_id() == static_cast<long>(::getpid()) ? 0 : 1);
        int status = 0;
        const bool ok = grandchild > 0 && ::waitpid(grandchild, &status, 0) == grandchild && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
        std::_Exit(ok && process_id() == static_cast<long>(::getpid()) ? 0 : 2);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(process_id(), static_cast<long>(::getpid()));
}

namespace {
// 1: the fork is asked; 2: it has begun (its handlers run) and waits a
// while, so that another thread's first question falls inside it.
std::atomic<int> fork_stage{0};
void fork_begins() {
    if (fork_stage.load() != 1) return;
    fork_stage.store(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
// In a process started anew (no question asked before), a thread asks for
// the process number the first time while the main thread forks: status 0
// where the child and the parent each have their own.
[[noreturn]] void first_question_during_a_fork() {
    if (pthread_atfork(&fork_begins, nullptr, nullptr) != 0) std::_Exit(3);
    fork_stage.store(1);
    std::thread asker([] {
        while (fork_stage.load() != 2) {
        }
        (void)process_id();
    });
    const pid_t child = ::fork();
    if (child == 0) {
        alarm(5);
        std::_Exit(process_id() == static_cast<long>(::getpid()) ? 0 : 1);
    }
    asker.join();
    int status = 0;
    const bool ok =
        child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::_Exit(ok && process_id() == static_cast<long>(::getpid()) ? 0 : 1);
}
} // namespace

TEST_F(Platform, ProcessNumberIsTheChildsOwnWhenTheFirstQuestionMeetsAFork) {
    krsl_test::scoped_fresh_process fresh;
    EXPECT_EXIT(first_question_during_a_fork(), ::testing::ExitedWithCode(0), "");
}

// The files of a folder named as a path but for the case of their letters:
// the name itself, folders and other names are left out; a bare name looks
// in the working folder, a folder that is not there gives none.
TEST_F(Platform, FilesNamedButForTheCaseOfTheirLetters) {
    for (const char* f : {"Al2O3.xy", "AL2O3.XY", "al2o3.xy", "al2o3.xyz", "other.xy"}) spit(dir / f, "1 2\n");
    fs::create_directory(dir / "AL2o3.xy");
    const struct {
        std::string path;
        std::vector<std::string> found;
    } rows[] = {
        {path("al2o3.xy"), {"AL2O3.XY", "Al2O3.xy"}},
        {path("AL2O3.xy"), {"AL2O3.XY", "Al2O3.xy", "al2o3.xy"}},
        {path("OTHER.XY"), {"other.xy"}},
        {path("none.xy"), {}},
        {path("nofolder") + "/al2o3.xy", {}},
        {dir.string() + "/", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(files_named_but_for_case(r.path), r.found);
    }
}

TEST_F(Platform, FilesAndFolders) {
    spit(dir / "a.txt", "alpha\n");
    EXPECT_TRUE(file_exists(path("a.txt")));
    EXPECT_TRUE(file_exists(path("a.txt") + "    "));  // a fixed-length name
    EXPECT_FALSE(file_exists(dir.string()));          // a folder is not a file
    EXPECT_FALSE(file_exists(path("none.txt")));
    EXPECT_FALSE(file_exists("   "));
    EXPECT_TRUE(folder_exists(dir.string()));
    EXPECT_TRUE(folder_exists(dir.string() + "/"));
    EXPECT_TRUE(folder_exists(dir.string() + "   "));
    EXPECT_FALSE(folder_exists(path("a.txt")));
    EXPECT_FALSE(folder_exists(""));
    // A file in a folder typed with or without the '/' that ends it.
    const std::pair<std::string, std::string> in_folder[] = {
        {"sub", "sub/xx"}, {"sub/", "sub/xx"}, {"sub//", "sub/xx"}, {"a/b/", "a/b/xx"}, {"/", "/xx"}, {"//", "/xx"}, {"", "xx"}};
    for (const auto& [folder, name] : in_folder) EXPECT_EQ(path_in_folder(folder, "xx"), name) << folder;

    // Copies: overwriting, and names that a shell would have taken apart.
    EXPECT_EQ(copy_file(path("a.txt"), path("b.txt")), 0);
    EXPECT_EQ(slurp(dir / "b.txt"), "alpha\n");
    spit(dir / "c.txt", "gamma gamma\n");
    EXPECT_EQ(copy_file(path("c.txt") + "  ", path("b.txt")), 0);
    EXPECT_EQ(slurp(dir / "b.txt"), "gamma gamma\n");
    const std::string odd = "odd name; touch pwned $(touch pwned2) 'q'.txt";
    EXPECT_EQ(copy_file(path("a.txt"), path(odd)), 0);
    EXPECT_EQ(slurp(dir / odd), "alpha\n");
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned2"));
    EXPECT_NE(copy_file(path("none.txt"), path("d.txt")), 0);
    EXPECT_FALSE(fs::exists(dir / "d.txt"));
    EXPECT_NE(copy_file(path("a.txt"), path("no/such/folder/a.txt")), 0);
    EXPECT_NE(copy_file(dir.string(), path("e.txt")), 0);  // a folder is not copied
    EXPECT_NE(copy_file(path("a.txt"), path("a.txt")), 0); // onto itself
    EXPECT_EQ(slurp(dir / "a.txt"), "alpha\n");

    // A file still open on a unit is copied with what was written to it.
    ASSERT_EQ(krsl_text_records::open_unit(7, path("open.txt"), "replace"), 0);
    krsl_text_records::write_line(7, "buffered");
    EXPECT_EQ(copy_file(path("open.txt"), path("copy.txt")), 0);
    EXPECT_EQ(slurp(dir / "copy.txt"), "buffered\n");
    krsl_text_records::close_unit(7);

    // Removal.
    EXPECT_EQ(remove_file(path(odd)), 0);
    EXPECT_FALSE(fs::exists(dir / odd));
    EXPECT_EQ(remove_file(path(odd)), 0);  // already gone: no error
    EXPECT_EQ(remove_file(path("b.txt") + "   "), 0);
    EXPECT_FALSE(fs::exists(dir / "b.txt"));

    // Replacements: the new name replaced in one step, a missing source or
    // a folder in the way refused with the source left as it was.
    spit(dir / "new.txt", "complete\n");
    spit(dir / "old.txt", "previous\n");
    EXPECT_EQ(replace_file(path("new.txt"), path("old.txt") + "  "), 0);
    EXPECT_EQ(slurp(dir / "old.txt"), "complete\n");
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
    EXPECT_NE(replace_file(path("new.txt"), path("old.txt")), 0);
    EXPECT_EQ(slurp(dir / "old.txt"), "complete\n");
    fs::create_directories(dir / "in_the_way");
    EXPECT_NE(replace_file(path("old.txt"), path("in_the_way")), 0);
    EXPECT_EQ(slurp(dir / "old.txt"), "complete\n");
    ASSERT_EQ(krsl_text_records::open_unit(7, path("open2.txt"), "replace"), 0);
    krsl_text_records::write_line(7, "held");
    EXPECT_EQ(replace_file(path("open2.txt"), path("renamed.txt")), 0);
    EXPECT_EQ(slurp(dir / "renamed.txt"), "held\n");  // flushed before the replacement
    krsl_text_records::close_unit(7);
    EXPECT_EQ(slurp(dir / "renamed.txt"), "held\n");

    // Folders.
    EXPECT_EQ(make_folder(path("x/y/z")), 0);
    EXPECT_TRUE(folder_exists(path("x/y/z")));
    EXPECT_EQ(make_folder(path("x/y/z")), 0);  // exists: fine
    EXPECT_EQ(make_folder(path("x/y/")), 0);
    EXPECT_NE(make_folder(path("a.txt")), 0);  // a file is in the way
    EXPECT_NE(remove_file(path("x/y/z")), 0);  // a folder is not a file
    EXPECT_TRUE(folder_exists(path("x/y/z")));
}

// Where an address lies in its cache line, and counts of elements rounded
// up to whole lines: a table of cases.
TEST(CacheLineStorage, OffsetsInALineAndWholeLines) {
    alignas(64) static char line[192];
    for (const std::size_t at : {0u, 1u, 4u, 60u, 63u, 64u, 65u, 127u, 128u, 191u})
        EXPECT_EQ(krsl_platform::cache_line_offset(line + at), at % 64) << at;
    struct whole_case {
        std::size_t n, element, expected;
    };
    const whole_case cases[] = {{0, 4, 0},   {1, 4, 16},  {16, 4, 16}, {17, 4, 32}, {31, 4, 32},
                                {7, 8, 8},   {9, 8, 16},  {1, 1, 64},  {65, 1, 128}, {3, 64, 3}};
    for (const whole_case& c : cases)
        EXPECT_EQ(krsl_platform::whole_cache_lines(c.n, c.element), c.expected) << c.n << " of " << c.element;
}

// Storage on cache lines: the elements of a vector begin on a 64-byte
// boundary, of any element type (one aligned to more than a line on its
// own boundary), after growth and copies, and keep their values as a
// vector's do.
TEST(CacheLineStorage, ElementsBeginOnALineAndKeepTheirValues) {
    auto on_a_line = [](const void* p) {
        return reinterpret_cast<std::uintptr_t>(p) % krsl_platform::cache_line_bytes == 0;
    };
    krsl_platform::cache_line_vector<float> f;
    for (const std::size_t n : {1u, 3u, 17u, 1000u, 100000u}) {
        SCOPED_TRACE(n);
        const std::size_t before = f.size();
        f.resize(n, 2.5f);
        ASSERT_TRUE(on_a_line(f.data()));
        for (std::size_t i = 0; i < std::min(before, n); ++i) EXPECT_EQ(f[i], static_cast<float>(i)) << i;
        for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<float>(i);
    }
    const krsl_platform::cache_line_vector<float> copy = f;
    EXPECT_TRUE(on_a_line(copy.data()));
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), f.begin(), f.end()));
    krsl_platform::cache_line_vector<char> c(5, 'x');
    EXPECT_TRUE(on_a_line(c.data()));
    krsl_platform::cache_line_vector<double> d(7, 1.0);
    d.push_back(2.0);
    EXPECT_TRUE(on_a_line(d.data()));
    EXPECT_EQ(d.back(), 2.0);
    struct alignas(256) wide {
        char c[256];
    };
    krsl_platform::cache_line_vector<wide> w(3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w.data()) % 256, 0u);
}
