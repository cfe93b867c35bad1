// What the processors of this machine give a program's threads at once: the
// same fixed work (a chain of exponentials in registers, no memory traffic)
// run by one thread alone, then by N threads at once, alternately for a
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
// Usage: bench_parallel_capacity [threads] [rounds]   (8 and 15 by default;
// run it as the refinements are run, e.g. under taskset -c 0-7)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "text_records/KRSL_Text_Records.h"

namespace ktr = krsl_text_records;

namespace {

using clock_type = std::chrono::steady_clock;

// Some tens of milliseconds of one processor's work; the sum keeps the loop from being
// left out.
double work() {
    double s = 0.0;
    for (long i = 0; i < 6000000L; ++i) s += std::exp(static_cast<double>(i & 1023) * 1.0e-3);
    return s;
}

// The seconds work() takes on the calling thread (and its result in sink).
double timed(double& sink) {
    const auto t0 = clock_type::now();
    sink = work();
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

} // namespace

int main(int argc, char** argv) {
    const int threads = std::clamp(argc > 1 ? std::atoi(argv[1]) : 8, 1, 256);
    const int rounds = std::clamp(argc > 2 ? std::atoi(argv[2]) : 15, 1, 10000);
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
    ktr::write_fmt(6, "(a,i4,a,i5,a)", " Fixed work, one thread alone and", threads, " threads at once,", rounds,
                   " rounds (medians):");
    ktr::write_fmt(6, "(a,f9.2,a)", "   one thread alone:             ", 1.0e3 * median(alone), " ms");
    ktr::write_fmt(6, "(a,f9.2,a)", "   a thread of the team (mean):  ", 1.0e3 * median(mean_member), " ms");
    ktr::write_fmt(6, "(a,f9.2,a)", "   the slowest of the team:      ", 1.0e3 * median(slowest), " ms");
    ktr::write_fmt(6, "(a,f9.2,a)", "   capacity (work handed out):   ", median(capacity), " threads' worth");
    ktr::write_fmt(6, "(a,f9.2,a)", "   equal parts (slowest bound):  ", median(split), " threads' worth");
    ktr::write_fmt(6, "(a,es12.4)", "   checksum:", check);
    return 0;
}
