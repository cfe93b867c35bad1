// The transforms of krsl_fft on grids of the sizes the refinement program
// meets: a 128^3 spin-density grid through hfft (radix 4, both directions)
// and through fftn (Singleton's mixed radix), a 120 x 90 x 60 grid through
// fftn, 2^20 points through sfft and through fftn.  The same jobs in numpy,
// for comparison, are tools/bench_fft_numpy.py.
//
// Usage: bench_fft [rounds]
#include <chrono>
#include <complex>
#include <cstdlib>
#include <vector>

#include "fft/KRSL_FFT.h"
#include "text_records/KRSL_Text_Records.h"

namespace ktr = krsl_text_records;
namespace kfft = krsl_fft;
using cf = std::complex<float>;

namespace {

// Pseudo-random points from a fixed start value: two calls with the same n return the same data.
// The unsigned arithmetic wraps modulo 2^32, and each point takes two steps, the real part first.
std::vector<cf> values(long n) {
    std::vector<cf> v(static_cast<std::size_t>(n));
    std::uint32_t s = 12345u;
    for (cf& z : v) {
        s = 1664525u * s + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly; division by 2^24 and the
        // subtraction give a value from -0.5 up to but not including 0.5. For example, s >> 8 =
        // 12582912 gives 0.75 - 0.5 = 0.25.
        const float re = static_cast<float>(s >> 8) / 16777216.0f - 0.5f;
        s = 1664525u * s + 1013904223u;
        z = cf(re, static_cast<float>(s >> 8) / 16777216.0f - 0.5f);
    }
    return v;
}

// Mean seconds of one job over the rounds, so rounds must be at least 1. A job below is a forward
// and a backward transform, and the printed time covers the pair.
template <class F>
double seconds(int rounds, F job) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

// Sums the moduli in double, so a change of phase alone does not show.
double checksum(const std::vector<cf>& v) {
    double s = 0;
    for (const cf& z : v) s += std::abs(z);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    // Passed to each transform; the value it holds at the end is the exit code.
    int st = 0;
    {
        const long n = 128;
        std::vector<cf> g = values(n * n * n);
        // The view is laid over the storage of g, so g must keep its size while grid is in use,
        // and checksum(g) reads what hfft left there.
        const ktr::nd_view<cf, 3> grid(g.data(), {n, n, n});
        const double t = seconds(rounds, [&] {
            kfft::hfft(grid, 1, st);
            kfft::hfft(grid, -1, st);
        });
        ktr::write_fmt(6, "(a,f9.4,a,es14.6)", " hfft 128^3, forward and back:  ", t, " s  checksum", checksum(g));
        // This starts from the grid as the hfft rounds left it, not from fresh values.
        const double u = seconds(rounds, [&] {
            kfft::fftn(g, std::vector<int>{128, 128, 128}, std::nullopt, false, &st);
            kfft::fftn(g, std::vector<int>{128, 128, 128}, std::nullopt, true, &st);
        });
        ktr::write_fmt(6, "(a,f9.4,a,es14.6)", " fftn 128^3, forward and back:  ", u, " s  checksum", checksum(g));
    }
    {
        // 648000 points; the extents have the factors 2, 3 and 5 (90 = 2 x 3 x 3 x 5), so radix 4
        // alone cannot divide them.
        std::vector<cf> g = values(120 * 90 * 60);
        const double t = seconds(rounds, [&] {
            kfft::fftn(g, std::vector<int>{120, 90, 60}, std::nullopt, false, &st);
            kfft::fftn(g, std::vector<int>{120, 90, 60}, std::nullopt, true, &st);
        });
        ktr::write_fmt(6, "(a,f9.4,a,es14.6)", " fftn 120x90x60, forward and back:", t, " s  checksum", checksum(g));
    }
    {
        std::vector<cf> g = values(1L << 20);
        const double t = seconds(rounds, [&] {
            kfft::sfft(g, "", &st);
            kfft::sfft(g, "INV", &st);
        });
        ktr::write_fmt(6, "(a,f9.4,a,es14.6)", " sfft 2^20, forward and back:   ", t, " s  checksum", checksum(g));
        // The same 1048576 points as one dimension, again carried on from the sfft rounds.
        const double u = seconds(rounds, [&] {
            kfft::fftn(g, std::vector<int>{1 << 20}, std::nullopt, false, &st);
            kfft::fftn(g, std::vector<int>{1 << 20}, std::nullopt, true, &st);
        });
        ktr::write_fmt(6, "(a,f9.4,a,es14.6)", " fftn 2^20, forward and back:   ", u, " s  checksum", checksum(g));
    }
    return st;
}
