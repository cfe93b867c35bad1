// Platform services on Linux (POSIX) with the C++ standard library: process,
// clocks, the uniform generator, floating-point modes and files.
#include "platform/KRSL_Platform.h"
#include "platform/KRSL_Platform_Console.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sched.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__SSE2__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#define KRSL_HAVE_MXCSR 1
#endif

namespace krsl_platform {

namespace {

std::vector<std::string> program_arguments;

// A name without its trailing blanks (only the character of code 32 is a
// blank), so that fixed-length texts may be passed as they are.
constexpr std::string_view name_view(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

bool blank(std::string_view s) { return name_view(s).empty(); }

std::filesystem::path to_path(std::string_view s) { return std::filesystem::path(std::string(name_view(s))); }

// The services of the units, set by the unit layer during the initialisation
// of the program.  Constant-initialised (every member empty) before any code
// runs, so that the hand-over may come in any order of initialisation.
constinit unit_services_type unit_services {};

void flush_all_units() {
    if (unit_services.flush_all) unit_services.flush_all();
}
void close_all_units() {
    if (unit_services.close_all) unit_services.close_all();
}
void flush_unit_of_file(std::string_view name) {
    if (unit_services.flush_file) unit_services.flush_file(name);
}
std::string write_failure_line() {
    return unit_services.write_failure_line ? unit_services.write_failure_line() : std::string();
}
void console_line(std::string_view text) {
    if (unit_services.console_line) unit_services.console_line(text);
}
void clear_write_failure() {
    if (unit_services.clear_write_failure) unit_services.clear_write_failure();
}

} // namespace

void set_unit_services(const unit_services_type& services) { unit_services = services; }

// ---- process --------------------------------------------------------------------------

void program_start(int argc, char** argv) {
    program_arguments.assign(argv, argv + (argc > 0 ? argc : 0));
    set_ftz_daz();
    static bool registered = false;
    if (!registered && unit_services.close_all) {
        registered = true;
        std::atexit(unit_services.close_all);
    }
}

int argument_count() {
    return program_arguments.empty() ? 0 : static_cast<int>(program_arguments.size()) - 1;
}

std::string argument(int i) {
    if (i < 0 || i >= static_cast<int>(program_arguments.size())) return std::string();
    return program_arguments[static_cast<std::size_t>(i)];
}

std::string environment_value(std::string_view name, bool* present) {
    std::string n(name_view(name));
    const char* v = n.empty() ? nullptr : std::getenv(n.c_str());
    if (present) *present = v != nullptr;
    return v ? std::string(v) : std::string();
}

namespace {
// The line of report_write_failure has been written.
bool write_failure_reported = false;
} // namespace

bool report_write_failure() {
    flush_all_units();
    const std::string line = write_failure_line();
    if (line.empty()) {
        write_failure_reported = false; // (a failure cleared by the record layer)
        return false;
    }
    if (!write_failure_reported) console_line(line);
    write_failure_reported = true;
    return true;
}

bool report_and_forget_write_failure() {
    if (!report_write_failure()) return false;
    clear_write_failure();
    write_failure_reported = false;
    return true;
}

bool write_refused_in_process() {
    return unit_services.refused_write_count && unit_services.refused_write_count() > 0;
}

void exit_program(int status) {
    if (const stop_trap_fn trap = stop_trap) {
        trap("", status);
        std::abort(); // a trap does not return
    }
    if (const before_exit_fn last_work = before_exit) {
        before_exit = nullptr; // once, even if the work itself ends the program
        last_work();
    }
    close_all_units();
    // A file that could not be written whole is no normal end.
    const int end_status = status == 0 && (report_write_failure() || write_refused_in_process()) ? 1 : status;
    if (end_status != status) close_all_units();
    process_ending.store(true, std::memory_order_relaxed);
    std::exit(end_status);
}

void fatal_stop(std::string_view message, int status) {
    if (const stop_trap_fn trap = stop_trap) {
        trap(message, status);
        std::abort(); // a trap does not return
    }
    console_line(message);
    exit_program(status);
}

// ---- clocks ----------------------------------------------------------------------------

date_time_type current_date_time() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    // to_time_t may round; take the whole second below the instant.
    if (system_clock::from_time_t(t) > now) --t;
    std::tm tm {};
    localtime_r(&t, &tm);
    date_time_type d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    d.millisecond = static_cast<int>(ms);
    d.utc_offset_minutes = static_cast<int>(tm.tm_gmtoff / 60);
    return d;
}

namespace {
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
}

std::int64_t tick_count() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - process_start).count();
}

std::int64_t tick_rate() { return 1000; }

double cpu_time() {
    std::clock_t c = std::clock();
    if (c == static_cast<std::clock_t>(-1)) return 0.0;
    return static_cast<double>(c) / static_cast<double>(CLOCKS_PER_SEC);
}

// ---- uniform generator ------------------------------------------------------------------
//
// xoshiro256** (D. Blackman and S. Vigna, "Scrambled linear pseudorandom number
// generators", ACM Trans. Math. Softw. 47 (2021) 36; preprint 2018).  Its state
// must not be all zero.
//
// A seed of eight 32-bit words is turned into the state by a bijection of
// 256-bit values: the words, paired into four 64-bit words, are combined by
// exclusive or with four fixed words of the splitmix64 sequence (so that the
// zero seed gives a well-mixed state), then passed through two rounds of
// w[k+1] ^= f(w[k]) around the four words, f the splitmix64 output function
// (Steele, Lea and Flood, OOPSLA 2014).  Every step can be undone, so the seed
// of any state is found by running the steps backwards: that is
// random_seed_get.  The rounds spread every bit of the seed over the whole
// state, so neighbouring seeds give unrelated sequences from the first value.

namespace {

using state_type = std::array<std::uint64_t, 4>;

constexpr std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

constexpr std::uint64_t splitmix_output(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The first four values of splitmix64 started from 0.
constexpr state_type seed_keys = [] {
    state_type k {};
    std::uint64_t x = 0;
    for (auto& e : k) {
        x += 0x9E3779B97F4A7C15ULL;
        e = splitmix_output(x);
    }
    return k;
}();

constexpr int mix_rounds = 2;

constexpr state_type scramble(state_type w) {
    for (int k = 0; k < 4; ++k) w[k] ^= seed_keys[k];
    for (int r = 0; r < mix_rounds; ++r)
        for (int k = 0; k < 4; ++k) w[(k + 1) % 4] ^= splitmix_output(w[k]);
    return w;
}

constexpr state_type unscramble(state_type w) {
    for (int r = 0; r < mix_rounds; ++r)
        for (int k = 3; k >= 0; --k) w[(k + 1) % 4] ^= splitmix_output(w[k]);
    for (int k = 0; k < 4; ++k) w[k] ^= seed_keys[k];
    return w;
}

constexpr bool all_zero(const state_type& s) { return (s[0] | s[1] | s[2] | s[3]) == 0; }

constexpr state_type zero_seed_state = scramble(state_type {});
static_assert(!all_zero(zero_seed_state), "the zero seed must give a working state");
static_assert(unscramble(scramble(state_type {1, 2, 3, 4})) == state_type {1, 2, 3, 4});

state_type generator = zero_seed_state;

void set_state(const state_type& s) { generator = all_zero(s) ? zero_seed_state : s; }

} // namespace

std::uint64_t random_bits() {
    state_type& s = generator;
    const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

float random_uniform() { return static_cast<float>(random_bits() >> 40) * 0x1.0p-24f; }

double random_uniform_dp() { return static_cast<double>(random_bits() >> 11) * 0x1.0p-53; }

int random_seed_size() { return 8; }

void random_seed_get(std::span<std::int32_t> seed) {
    state_type w = unscramble(generator);
    for (std::size_t k = 0; k < seed.size() && k < 8; ++k) {
        std::uint64_t v = w[k / 2] >> (32 * (k % 2));
        seed[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }
}

void random_seed_put(std::span<const std::int32_t> seed) {
    state_type w {};
    for (std::size_t k = 0; k < seed.size() && k < 8; ++k)
        w[k / 2] |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(seed[k])) << (32 * (k % 2));
    set_state(scramble(w));
}

void random_state_set(std::span<const std::uint64_t, 4> state) {
    set_state(state_type {state[0], state[1], state[2], state[3]});
}

void random_seed_clock() {
    using namespace std::chrono;
    // The time of day, the monotonic clock, the processor time and the process
    // number, each folded through splitmix64, so that two runs started in the
    // same second (or two calls in one run) differ.
    static std::uint64_t calls = 0;
    std::uint64_t x = static_cast<std::uint64_t>(system_clock::now().time_since_epoch().count());
    x ^= rotl(static_cast<std::uint64_t>(steady_clock::now().time_since_epoch().count()), 21);
    x ^= rotl(static_cast<std::uint64_t>(std::clock()), 42);
    x ^= static_cast<std::uint64_t>(::getpid()) << 48;
    x ^= ++calls * 0xD1B54A32D192ED03ULL;
    state_type s {};
    for (auto& e : s) {
        x += 0x9E3779B97F4A7C15ULL;
        e = splitmix_output(x);
    }
    set_state(s);
}

void random_seed_fixed(std::int32_t value) {
    const std::array<std::int32_t, 1> seed{value};
    random_seed_put(seed);
}

// ---- floating-point modes ------------------------------------------------------------------

void set_ftz_daz() {
#ifdef KRSL_HAVE_MXCSR
    // MXCSR bit 15 flush-to-zero, bit 6 denormals-are-zero.
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
}

bool ftz_daz_enabled() {
#ifdef KRSL_HAVE_MXCSR
    return (_mm_getcsr() & 0x8040u) == 0x8040u;
#else
    return false;
#endif
}

// ---- memory -----------------------------------------------------------------------------------

void* zero_pages(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void release_zero_pages(void* p, std::size_t bytes) noexcept {
    if (p != nullptr && !process_ending.load(std::memory_order_relaxed)) ::munmap(p, bytes == 0 ? 1 : bytes);
}

// ---- files and folders ----------------------------------------------------------------------

bool file_exists(std::string_view path) {
    if (blank(path)) return false;
    std::error_code ec;
    auto st = std::filesystem::status(to_path(path), ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

bool identity_of(std::string_view path, file_identity& id) {
    if (blank(path)) return false;
    struct stat st {};
    if (::stat(std::string(name_view(path)).c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

int folder_entries(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    if (blank(path)) return ENOENT;
    DIR* d = ::opendir(std::string(name_view(path)).c_str());
    if (d == nullptr) return errno;
    int st = 0;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (e == nullptr) {
            st = errno;
            break;
        }
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
    if (st != 0) names.clear();
    return st;
}

std::vector<std::string> files_named_but_for_case(std::string_view path) {
    const std::string p(name_view(path));
    const std::size_t slash = p.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : p.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
    const auto lower = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return t;
    };
    std::vector<std::string> entries, found;
    if (file.empty() || folder_entries(folder, entries) != 0) return found;
    const std::string wanted = lower(file);
    for (const std::string& e : entries)
        if (e != file && lower(e) == wanted && file_exists(slash == std::string::npos ? e : folder + e))
            found.push_back(e);
    std::sort(found.begin(), found.end());
    return found;
}

bool same_file(std::string_view a, std::string_view b) {
    file_identity ia, ib;
    return identity_of(a, ia) && identity_of(b, ib) && ia == ib;
}

bool folder_exists(std::string_view path) {
    if (blank(path)) return false;
    std::error_code ec;
    return std::filesystem::is_directory(to_path(path), ec);
}

std::string path_in_folder(std::string_view folder, std::string_view file) {
    if (folder.empty()) return std::string(file); // the working folder
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return std::string(folder) + (folder == "/" ? "" : "/") + std::string(file);
}

int copy_file(std::string_view from, std::string_view to) {
    if (blank(from) || blank(to)) return 1;
    std::error_code ec;
    std::filesystem::path src = to_path(from), dst = to_path(to);
    if (!std::filesystem::is_regular_file(src, ec)) return 1;
    // A source still connected to a unit is copied with all that was written
    // to it; a target connected to one is flushed too, so that no cut of the
    // unit's opening (made on a thread of its own) comes after the copy.
    flush_unit_of_file(from);
    flush_unit_of_file(to);
    std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? 1 : 0;
}

int remove_file(std::string_view path) {
    if (blank(path)) return 1;
    std::error_code ec;
    std::filesystem::path p = to_path(path);
    auto st = std::filesystem::symlink_status(p, ec);
    if (ec || !std::filesystem::exists(st)) return 0;
    if (std::filesystem::is_directory(st)) return 1;
    std::filesystem::remove(p, ec);
    return ec ? 1 : 0;
}

int make_folder(std::string_view path) {
    if (blank(path)) return 1;
    std::error_code ec;
    std::filesystem::path p = to_path(path);
    std::filesystem::create_directories(p, ec);
    if (ec) return 1;
    return std::filesystem::is_directory(p, ec) ? 0 : 1;
}

namespace {
// The processors of the thread bound by bind_thread_keeping_children_free
// before it was bound: those of the process, which a child that it forks
// takes back, and which the questions below answer from rather than from
// the one processor of the bound thread.
// (Written once, the flag after the mask, under bind_mutex; the flag read
// by any thread.)
cpu_set_t children_mask;
std::atomic<bool> children_mask_set{false};
std::mutex bind_mutex;
bool process_mask(cpu_set_t& set) {
    if (children_mask_set.load(std::memory_order_acquire)) {
        set = children_mask;
        return true;
    }
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0;
}
} // namespace

int processors_available() {
    cpu_set_t set;
    if (process_mask(set)) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {
std::atomic<long> known_process_id{0};
// What a child made by fork does first: it learns its own number, and a
// thread bound by bind_thread_keeping_children_free (the one that forked)
// takes the processors the process had before.
void forked_child() {
    known_process_id.store(static_cast<long>(::getpid()), std::memory_order_relaxed);
    free_thread();
}
// Registered as the program starts, before any of its threads exists: a
// fork made while another thread registered the handler would not run it
// (the child would keep its parent's number).
const bool fork_handled = ::pthread_atfork(nullptr, nullptr, &forked_child) == 0;
} // namespace

long process_id() {
    const long known = known_process_id.load(std::memory_order_relaxed);
    if (known != 0) return known;
    // Where the handler could not be registered, every call asks the system.
    const long pid = static_cast<long>(::getpid());
    if (fork_handled) {
        long expected = 0;
        known_process_id.compare_exchange_strong(expected, pid, std::memory_order_relaxed);
    }
    return pid;
}

std::vector<int> allowed_processors() {
    std::vector<int> cpus;
    cpu_set_t set;
    if (!process_mask(set)) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

bool bind_thread(int cpu) {
    if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof(one), &one) == 0;
}

void free_thread() {
    if (children_mask_set.load(std::memory_order_acquire))
        (void)sched_setaffinity(0, sizeof(children_mask), &children_mask);
}

bool bind_thread_keeping_children_free(int cpu) {
    // (a child freed by the fork handler registered at the start)
    if (!fork_handled) return false;
    {
        const std::lock_guard<std::mutex> lock(bind_mutex);
        if (!children_mask_set.load(std::memory_order_relaxed)) {
            cpu_set_t before;
            CPU_ZERO(&before);
            if (sched_getaffinity(0, sizeof(before), &before) != 0) return false;
            children_mask = before;
            children_mask_set.store(true, std::memory_order_release);
        }
    }
    return bind_thread(cpu);
}

bool room_for_threads(int threads) {
    if (threads <= 0) return true;
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) return true;
    std::size_t stack = 0, guard = 0;
    const bool sizes =
        ::pthread_attr_getstacksize(&attr, &stack) == 0 && ::pthread_attr_getguardsize(&attr, &guard) == 0;
    ::pthread_attr_destroy(&attr);
    if (!sizes) return true;
    const std::size_t each = stack + guard;
    if (each == 0) return true;
    if (static_cast<std::size_t>(threads) > static_cast<std::size_t>(-1) / each) return false;
    const std::size_t bytes = each * static_cast<std::size_t>(threads);
    void* const p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    ::munmap(p, bytes);
    return true;
}

bool input_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

std::string final_path(std::string_view path) {
    std::error_code ec;
    const std::filesystem::path p = to_path(path);
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec)) || ec) return to_path(path).string();
    const std::filesystem::path target = std::filesystem::weakly_canonical(p, ec);
    return ec ? p.string() : target.string();
}

namespace {
// Flushes a file or folder to the disk; the error number, or 0.
int sync_path(const std::filesystem::path& p, bool folder) {
    const int fd = ::open(p.c_str(), folder ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0) return errno;
    const int st = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return st;
}
} // namespace

int replace_file(std::string_view from, std::string_view to) {
    if (blank(from) || blank(to)) return EINVAL;
    const std::filesystem::path src = to_path(from), dst = to_path(to);
    std::error_code ec;
    // A source still connected to a unit keeps all that was written to it.
    flush_unit_of_file(from);
    const auto old = std::filesystem::status(dst, ec);
    if (!ec && std::filesystem::is_regular_file(old)) {
        std::filesystem::permissions(src, old.permissions(), ec);
        if (ec) return ec.value();
    }
    if (const int st = sync_path(src, false); st != 0) return st;
    if (std::rename(src.c_str(), dst.c_str()) != 0) return errno;
    const std::filesystem::path folder = dst.has_parent_path() ? dst.parent_path() : std::filesystem::path(".");
    // The rename is done; a folder that cannot be flushed leaves it to the system.
    sync_path(folder, true);
    return 0;
}

std::string error_text(int error_number) { return std::strerror(error_number); }

} // namespace krsl_platform
