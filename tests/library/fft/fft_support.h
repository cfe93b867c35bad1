// Support of the transform tests: the numpy fixture, the input sequence it
// was made from, a direct discrete Fourier transform in double precision and
// the comparison of a transform with a reference.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fft/KRSL_FFT.h"

namespace fft_test {

using cf = std::complex<float>;
using cd = std::complex<double>;

// One case of tests/fixtures/fft/transforms_numpy.txt: the extents, the
// dimensions transformed (from 1) and the transform with the kernel
// exp(-2 pi i j.k/N), not scaled, in column-major order.
struct dft_case {
    std::vector<long> extents;
    std::vector<int> axes;
    std::vector<cd> forward;
    long size() const { return static_cast<long>(forward.size()); }
};

inline const std::map<std::string, dft_case>& fixture_cases() {
    static const std::map<std::string, dft_case> cases = [] {
        std::map<std::string, dft_case> m;
        std::ifstream in(std::string(KRSL_FIXTURE_DIR) + "/fft/transforms_numpy.txt");
        std::string line;
        dft_case* cur = nullptr;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream s(line);
            if (line.rfind("case ", 0) == 0) {
                std::string word, name, axes_word;
                int rank = 0, count = 0;
                s >> word >> name >> rank;
                cur = &m[name];
                cur->extents.resize(static_cast<std::size_t>(rank));
                for (long& e : cur->extents) s >> e;
                s >> axes_word >> count;
                cur->axes.resize(static_cast<std::size_t>(count));
                for (int& a : cur->axes) s >> a;
            } else if (cur) {
                double re = 0, im = 0;
                s >> re >> im;
                cur->forward.emplace_back(re, im);
            }
        }
        return m;
    }();
    return cases;
}

inline const dft_case& fixture(const std::string& name) {
    const auto& m = fixture_cases();
    const auto it = m.find(name);
    if (it == m.end()) {
        ADD_FAILURE() << "no fixture case " << name;
        static const dft_case none;
        return none;
    }
    return it->second;
}

// The input of the fixture cases: s <- 1664525 s + 1013904223 (mod 2^32)
// from 12345, each value (s >> 8)/2^24 - 0.5, real part first.
inline std::vector<cf> sequence(long n) {
    std::vector<cf> v(static_cast<std::size_t>(n));
    std::uint32_t s = 12345u;
    auto next = [&] {
        s = 1664525u * s + 1013904223u;
        return static_cast<float>(static_cast<double>(s >> 8) / 16777216.0 - 0.5);
    };
    for (cf& z : v) {
        const float re = next();
        z = cf(re, next());
    }
    return v;
}

// The column-major index of the element whose indices along the axes
// transformed are negated (mod the extents): where the transform with
// exp(+2 pi i ...) at k takes its value from the one with exp(-2 pi i ...).
inline long negated_index(const std::vector<long>& ext, const std::vector<int>& axes, long k) {
    long r = 0, place = 1;
    for (std::size_t d = 0; d < ext.size(); ++d) {
        long i = k % ext[d];
        k /= ext[d];
        bool along = false;
        for (int a : axes) along = along || a == static_cast<int>(d) + 1;
        if (along) i = (ext[d] - i) % ext[d];
        r += i * place;
        place *= ext[d];
    }
    return r;
}

// The reference of a convention: sign -1 the kernel exp(-2 pi i ...), +1 the
// kernel exp(+2 pi i ...), every value times scale.
inline std::vector<cd> reference(const dft_case& c, int sign, double scale) {
    std::vector<cd> r(c.forward.size());
    for (long k = 0; k < c.size(); ++k)
        r[static_cast<std::size_t>(k)] =
            scale * c.forward[static_cast<std::size_t>(sign < 0 ? k : negated_index(c.extents, c.axes, k))];
    return r;
}

// The direct transform in double precision of a column-major array along
// the axes named (one axis after the other), kernel exp(sign 2 pi i jk/n).
inline std::vector<cd> direct_dft(std::vector<cd> x, const std::vector<long>& ext, const std::vector<int>& axes,
                                  int sign) {
    const double pi = 3.14159265358979323846;
    for (int a : axes) {
        const std::size_t d = static_cast<std::size_t>(a - 1);
        long stride = 1;
        for (std::size_t e = 0; e < d; ++e) stride *= ext[e];
        const long n = ext[d];
        const long total = static_cast<long>(x.size());
        std::vector<cd> line(static_cast<std::size_t>(n)), out(static_cast<std::size_t>(n));
        std::vector<cd> w(static_cast<std::size_t>(n));
        for (long t = 0; t < n; ++t) w[static_cast<std::size_t>(t)] = std::polar(1.0, sign * 2.0 * pi * t / n);
        for (long base = 0; base < total; base += n * stride)
            for (long o = 0; o < stride; ++o) {
                for (long t = 0; t < n; ++t) line[static_cast<std::size_t>(t)] = x[static_cast<std::size_t>(base + o + t * stride)];
                for (long k = 0; k < n; ++k) {
                    cd s = 0;
                    for (long j = 0; j < n; ++j) s += line[static_cast<std::size_t>(j)] * w[static_cast<std::size_t>((j * k) % n)];
                    out[static_cast<std::size_t>(k)] = s;
                }
                for (long t = 0; t < n; ++t) x[static_cast<std::size_t>(base + o + t * stride)] = out[static_cast<std::size_t>(t)];
            }
    }
    return x;
}

inline std::vector<cd> widened(const std::vector<cf>& v) { return std::vector<cd>(v.begin(), v.end()); }

// The largest difference from the reference, relative to the root mean
// square of the reference.
template <class Vec>
double relative_error(const Vec& got, const std::vector<cd>& ref) {
    double rms = 0, worst = 0;
    for (const cd& z : ref) rms += std::norm(z);
    rms = std::sqrt(rms / static_cast<double>(ref.size()));
    for (std::size_t k = 0; k < ref.size(); ++k) {
        const cd g(got[k].real(), got[k].imag());
        worst = std::max(worst, std::abs(g - ref[k]));
    }
    return rms > 0 ? worst / rms : worst;
}

// The sum of |z|^2.
template <class Vec>
double energy(const Vec& v) {
    double s = 0;
    for (const auto& z : v) s += std::norm(cd(z.real(), z.imag()));
    return s;
}

} // namespace fft_test
