// What the processors of this machine give a program's threads at once: the
// same fixed work (by default a chain of exponentials in registers, no
// memory traffic) run by one thread alone, then by N threads at once, alternately for a
// number of rounds.  On a machine of its own each thread of the N takes the
// time of the one alone; on a shared or virtual machine whose processors
// share cores with other work, some take longer.  The work the N threads
// do in the time of one alone is the most any program's N threads can
// give on N processors, in threads' worth (capacity, with the work handed
// out as the threads come; with more threads than processors, a thread
// that ends early leaves its processor to the others), and N times alone
// over the slowest of them is what work split in N equal parts gives.  Read a thread ratio of a whole refinement
// (bench/whole/run.sh) against these two, measured in the same minutes.
//
// The work is of one of four kinds: exp (the default), the exponentials,
// latency-bound; fma, single-precision multiply-adds as vectors over
// arrays in the first-level cache, as the sums of the normal equations and
// the profiles do, bound by the loads and stores of the first-level cache;
// or regs, twelve independent chains of multiplies and adds of vectors of
// eight floats in registers, bound by the vector units themselves (as the
// profiles of the point loop are where their data sit in registers).  Where
// processors share a core's vector units with other work, only the last
// shows it whole: on the development host, each of 8 threads of regs took
// 1.15 to 1.35 times as long as one alone and the slowest 1.7 times (6.4 to
// 7.2 threads' worth), while fma gave 7.5 to 7.8 in the same minutes.
// The fourth, l3, is a walk of dependent loads in a random cycle over 3 MB
// of each thread's own (24 MB for 8, within the 32 MB third level the
// processors report): nearly every load misses the second-level cache (512
// KB a processor here) and comes from the third, which the processors share
// with each other and with the host's other work, or from memory when the
// third level is not theirs; the walk waits on each load.  It shows what
// the three others, working in registers and the first level, do not: on
// the development host one thread alone took 44 ms in a quiet minute and
// 96 to 174 ms in loud ones, and a thread of 8 up to 3 times its time
// alone, in minutes when exp, fma and regs read 7.5 to 8; a whole
// refinement's one-thread time moved with it in those minutes (1.6 to 1.8
// times slower).  Yet 7 threads of l3 on the other processors barely
// slowed a one-thread refinement (1.03 times its user time alone), and 7 of
// regs or fma slowed it 1.3 times (bench/whole/beside.py): those
// processors shared cores or their clock with the refinement's.
//
// The third form measures what no kind of work above shows, as none
// passes data between threads: the time a cache line written by one thread
// takes to reach another, for every pair of the processors the process
// may run on (each pair twice, its first thread on either processor: two
// readings of the same time, which shows how much it moves).  Two threads, each bound to a processor of the pair,
// hand a counter to and fro in a line of its own (the first writes an odd
// value and waits for the next even one, the second waits for the odd one
// and writes the even one); the time of a round trip over two is the
// one-way time.  Separate one-thread runs never pay it; the members of a
// team of threads pay it for every line one writes and another then reads
// (a barrier, a job's start and end, the values one member computes for
// the others).  On a machine whose processors share one third-level cache
// it is some tens of nanoseconds; where the processors lie on different
// core complexes (which a virtual machine may not report), some hundreds.
//
// Usage: bench_parallel_capacity [threads] [rounds] [exp|fma|regs|l3]   (8, 15
// and exp by default; run it as the refinements are run, e.g. under
// taskset -c 0-7)
//        bench_parallel_capacity load exp|fma|regs|l3 [seconds]
// The second form is a load for other measurements: one thread does the
// kind's work over and over for `seconds` (more than 0, at most 3600; 60 by
// default) or until the process that started it ends, then prints its
// checksum; bench/whole/beside.py runs it on the processors beside a
// one-thread refinement.
//        bench_parallel_capacity lines [exchanges]
// The third form prints the one-way time of a cache line between the
// processors of the process (under taskset, the set given), in
// nanoseconds, half a round trip between the processor of the row (the
// thread that times) and that of the column: the median of five
// measurements of `exchanges` round trips (a whole number from 100 to
// 10000000; 20000 by default), then the least, median and most of them
// all.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records.h"

namespace ktr = krsl_text_records;

namespace {

using clock_type = std::chrono::steady_clock;

enum class work_kind { exp, fma, regs, l3 };
work_kind kind_of_work = work_kind::exp;
struct named_kind {
    const char* name;
    work_kind kind;
};
constexpr named_kind kinds[] = {
    {"exp", work_kind::exp}, {"fma", work_kind::fma}, {"regs", work_kind::regs}, {"l3", work_kind::l3}};

using vec8 = float __attribute__((vector_size(32)));

// col[k] += d[k] f over n elements, as vectors.
__attribute__((optimize("tree-vectorize"), noinline)) void multiply_add(float* __restrict col,
                                                                       const float* __restrict d, int n, float f) {
    for (int k = 0; k < n; ++k) col[k] += d[k] * f;
}

// a = a m + c in twelve independent vectors of eight floats: no chain waits
// on another, so the vector units, not their latency, bound the loop.  Made
// for processors with AVX2 and without, as the kernels of the point loop
// are, so that it uses the vector width they use (the plain variant alone
// under ThreadSanitizer, whose start-up the choice of a variant would come
// before).
#if defined(__SANITIZE_THREAD__)
#define KRSL_BENCH_VARIANTS noinline
#else
#define KRSL_BENCH_VARIANTS target_clones("avx2", "default"), noinline
#endif
__attribute__((KRSL_BENCH_VARIANTS)) double register_work() {
    vec8 a[12];
    for (int i = 0; i < 12; ++i) a[i] = vec8{} + (1.0f + 1.0e-3f * static_cast<float>(i));
    const vec8 m = vec8{} + 0.999999f, c = vec8{} + 1.0e-7f;
    for (long k = 0; k < 6000000L; ++k)
        for (int i = 0; i < 12; ++i) a[i] = a[i] * m + c;
    double s = 0.0;
    for (int i = 0; i < 12; ++i)
        for (int l = 0; l < 8; ++l) s += a[i][l];
    return s;
}

// The calling thread's cycle for l3: entries of 4 bytes over 3 MB, each
// the index of the next, in one cycle through all of them in a random order
// (Sattolo's shuffle, a fixed seed), made before the work is timed.
std::vector<std::uint32_t>& walk_cycle() {
    thread_local std::vector<std::uint32_t> next;
    if (next.empty()) {
        constexpr std::uint32_t n = 3u << 18; // 3 MB of 4-byte entries
        next.resize(n);
        for (std::uint32_t i = 0; i < n; ++i) next[i] = i;
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (std::uint32_t i = n - 1; i > 0; --i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            std::swap(next[i], next[static_cast<std::uint32_t>(x % i)]);
        }
    }
    return next;
}

// Some tens of milliseconds of one processor's work; the sum keeps the loop from being
// left out.
double work() {
    double s = 0.0;
    if (kind_of_work == work_kind::regs) return register_work();
    if (kind_of_work == work_kind::l3) {
        const std::vector<std::uint32_t>& next = walk_cycle();
        std::uint32_t at = 0;
        for (long k = 0; k < 1500000L; ++k) at = next[at];
        return static_cast<double>(at);
    }
    if (kind_of_work == work_kind::exp) {
        for (long i = 0; i < 6000000L; ++i) s += std::exp(static_cast<double>(i & 1023) * 1.0e-3);
        return s;
    }
    // Four rows of 512 and a column of 512 floats: 10 KiB, in the first-level cache.
    constexpr int n = 512;
    std::vector<float> col(n, 0.0f), rows(4 * n);
    for (int k = 0; k < 4 * n; ++k) rows[static_cast<std::size_t>(k)] = static_cast<float>(k % 97) * 1.0e-3f;
    for (long r = 0; r < 150000L; ++r)
        for (int j = 0; j < 4; ++j)
            multiply_add(col.data(), rows.data() + j * n, n, 1.0e-6f * static_cast<float>(j + 1));
    for (const float c : col) s += c;
    return s;
}

// The seconds work() takes on the calling thread (and its result in sink).
double timed(double& sink) {
    if (kind_of_work == work_kind::l3) (void)walk_cycle();
    const auto t0 = clock_type::now();
    sink = work();
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The kind of work named, else false (with a message).
bool take_kind(const std::string& kind) {
    const auto* const named = std::find_if(std::begin(kinds), std::end(kinds),
                                           [&kind](const named_kind& k) { return kind == k.name; });
    if (named == std::end(kinds)) {
        ktr::write_line(6, " => The kind of work is exp, fma, regs or l3, not " + kind);
        return false;
    }
    kind_of_work = named->kind;
    return true;
}

// The work done again and again on the calling thread for `seconds`, or
// until the parent process ends (a load is never left behind by the script
// that started it, however that script ends).
int load(const std::string& kind, double seconds) {
    if (!take_kind(kind)) return 1;
    const pid_t parent = ::getppid();
    double check = 0.0;
    const auto t0 = clock_type::now();
    while (std::chrono::duration<double>(clock_type::now() - t0).count() < seconds && ::getppid() == parent)
        check += work();
    ktr::write_fmt(6, "(a,es12.4)", "   checksum:", check);
    return 0;
}

// Half the round trip, in nanoseconds, of a cache line between a thread on
// processor `from` and one on processor `to` (the time a line written by
// one takes to reach the other): the median of five runs of `exchanges`
// round trips of a counter; a negative value where a thread could not be
// bound to its processor.
double line_time(int from, int to, int exchanges) {
    struct alignas(64) line_type {
        std::atomic<int> value{0};
    };
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        line_type line;
        // Each thread binds itself, then the two meet: each goes on only
        // when both were bound, so that neither waits for the other in vain.
        std::atomic<int> met{0};
        std::atomic<bool> failed{false};
        auto meet = [&](int cpu) {
            if (!krsl_platform::bind_thread(cpu)) failed.store(true);
            met.fetch_add(1);
            while (met.load() < 2) {
            }
            return !failed.load();
        };
        double seconds = 0.0;
        std::thread b([&] {
            if (!meet(to)) return;
            for (int i = 0; i < exchanges; ++i) {
                while (line.value.load(std::memory_order_acquire) != 2 * i + 1) {
                }
                line.value.store(2 * i + 2, std::memory_order_release);
            }
        });
        std::thread a([&] {
            if (!meet(from)) return;
            const auto t0 = clock_type::now();
            for (int i = 0; i < exchanges; ++i) {
                line.value.store(2 * i + 1, std::memory_order_release);
                while (line.value.load(std::memory_order_acquire) != 2 * i + 2) {
                }
            }
            seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
        });
        a.join();
        b.join();
        if (failed.load()) return -1.0;
        runs.push_back(1.0e9 * seconds / (2.0 * exchanges));
    }
    return median(runs);
}

// The table of line_time over the processors of the process.
int lines(int exchanges) {
    const std::vector<int> cpus = krsl_platform::allowed_processors();
    if (cpus.size() < 2) {
        ktr::write_line(6, " => The process may run on fewer than two processors: no line passes between them");
        return 1;
    }
    ktr::write_fmt(6, "(a,i0,a,i0,a)", " One-way time of a cache line between the ", static_cast<int>(cpus.size()),
                   " processors (ns, half a round trip between the row's processor and the column's; medians of 5 x ",
                   exchanges, " round trips):");
    std::string head = "   row\\col";
    for (const int c : cpus) head += ktr::format("(i6)", c);
    ktr::write_line(6, head);
    std::vector<double> all;
    for (const int a : cpus) {
        std::string row = ktr::format("(i10)", a);
        for (const int b : cpus) {
            if (a == b) {
                row += "     -";
                continue;
            }
            const double t = line_time(a, b, exchanges);
            if (t < 0.0) {
                ktr::write_fmt(6, "(a,i0,a,i0)", " => A thread could not be bound to processor ", a, " or ", b);
                return 1;
            }
            all.push_back(t);
            row += ktr::format("(i6)", static_cast<int>(std::lround(t)));
        }
        ktr::write_line(6, row);
    }
    std::sort(all.begin(), all.end());
    ktr::write_fmt(6, "(a,3i6)", "   least, median, most (ns):", static_cast<int>(std::lround(all.front())),
                   static_cast<int>(std::lround(median(all))), static_cast<int>(std::lround(all.back())));
    return 0;
}

// The seconds of the load form: a number more than 0 and at most 3600,
// else nothing (with a message).
std::optional<double> load_seconds(const char* text) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v > 0.0 && v <= 3600.0)) {
        ktr::write_line(6, std::string(" => The seconds of a load are a number more than 0 and at most 3600, not ") + text);
        return std::nullopt;
    }
    return v;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "lines") {
        if (argc > 3) {
            ktr::write_line(6, " => Usage: bench_parallel_capacity lines [exchanges]");
            return 1;
        }
        int exchanges = 20000;
        if (argc > 2) {
            char* end = nullptr;
            const long v = std::strtol(argv[2], &end, 10);
            if (end == argv[2] || *end != '\0' || v < 100 || v > 10000000) {
                ktr::write_line(6, std::string(" => The exchanges are a whole number from 100 to 10000000, not ") + argv[2]);
                return 1;
            }
            exchanges = static_cast<int>(v);
        }
        return lines(exchanges);
    }
    if (argc > 1 && std::string(argv[1]) == "load") {
        if (argc < 3 || argc > 4) {
            ktr::write_line(6, " => Usage: bench_parallel_capacity load exp|fma|regs|l3 [seconds]");
            return 1;
        }
        const std::optional<double> seconds = argc > 3 ? load_seconds(argv[3]) : std::optional<double>(60.0);
        return seconds ? load(argv[2], *seconds) : 1;
    }
    const int threads = std::clamp(argc > 1 ? std::atoi(argv[1]) : 8, 1, 256);
    const int rounds = std::clamp(argc > 2 ? std::atoi(argv[2]) : 15, 1, 10000);
    const std::string kind = argc > 3 ? std::string(argv[3]) : "exp";
    if (!take_kind(kind)) return 1;
    std::vector<double> alone, mean_member, slowest, capacity, split;
    double check = 0.0;
    for (int r = 0; r < rounds; ++r) {
        double sink = 0.0;
        const double one = timed(sink);
        check += sink;
        std::vector<double> t(static_cast<std::size_t>(threads)), sinks(static_cast<std::size_t>(threads));
        std::vector<std::thread> team;
        for (int k = 0; k < threads; ++k)
            team.emplace_back([&, k] { t[static_cast<std::size_t>(k)] = timed(sinks[static_cast<std::size_t>(k)]); });
        for (std::thread& th : team) th.join();
        double sum = 0.0, worst = 0.0;
        for (int k = 0; k < threads; ++k) {
            sum += t[static_cast<std::size_t>(k)];
            worst = std::max(worst, t[static_cast<std::size_t>(k)]);
            check += sinks[static_cast<std::size_t>(k)];
        }
        alone.push_back(one);
        mean_member.push_back(sum / threads);
        slowest.push_back(worst);
        // Threads' worth of work in the time of one alone: each member did
        // one / t_k of a thread's work per unit of time.
        double per_time = 0.0;
        for (const double tk : t) per_time += one / tk;
        capacity.push_back(per_time);
        split.push_back(threads * one / worst);
    }
    ktr::write_fmt(6, "(3a,i4,a,i5,a)", " Fixed work (", kind, "), one thread alone and", threads, " threads at once,",
                   rounds, " rounds (medians):");
    ktr::write_fmt(6, "(a,f9.2,a)", "   one thread alone:             ", 1.0e3 * median(alone), " ms");
    ktr::write_fmt(6, "(a,f9.2,a)", "   a thread of the team (mean):  ", 1.0e3 * median(mean_member), " ms");
    ktr::write_fmt(6, "(a,f9.2,a)", "   the slowest of the team:      ", 1.0e3 * median(slowest), " ms");
    ktr::write_fmt(6, "(a,f9.2,a)", "   capacity (work handed out):   ", median(capacity), " threads' worth");
    ktr::write_fmt(6, "(a,f9.2,a)", "   equal parts (slowest bound):  ", median(split), " threads' worth");
    ktr::write_fmt(6, "(a,es12.4)", "   checksum:", check);
    return 0;
}
