// A driver for the harnesses without libFuzzer (any compiler): replays the
// files given on the command line, or runs random inputs built from bytes
// and the tokens of the texts the harnesses take (formats, numbers, symbols).
//
//   fuzz_<target> [-runs=N] [-seed=S] [-max_len=L] [-max_total_time=T] [file...]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

const char* const tokens[] = {
    "(", ")", ",", "/", ":", "'", "\"", "$", "*", "I", "I0", "I5", "I5.3", "F", "F0.3", "F10.4", "E12.5", "E12.5E3",
    "ES", "EN", "D", "G0", "G12.4", "L", "L2", "A", "A3", "X", "2X", "T5", "TL2", "TR3", "3P", "-2P", "SP", "SS", "S",
    "BN", "BZ", "H", "3Hab", "2(", "99999999", "2147483647", "1000000", "0", "1", "-1", "+", "-", ".", "e", "d",
    "1.5", "-3.25e-2", "1.234(5)", "0.5(12)", "NaN", "Inf", "Infinity", "T", "F", ".true.", "(1.0,2.0)", "3*", "2*4",
    "x", "y", "z", "a", "b", "c", "-x", "y+1/2", "1/2", "-1/4", "x-y", "2x", "a-b,a+b,c;1/2,0,0", ";", "!", "#",
    "P 21/c", "Fm-3m", "P1", "230", "Fe", "Fe3+", "FE", "O1", "MFE3", "JCE3", "Sm3+", "U3+", "IIF", "FFI", "A5",
    "12345", "\t", "\r", "\n", " ", "  ", "\r\n", "\x01", "\xff", "\0",
    "-P ", "F ", "R ", "-1", "-1n", "2ac", "4bw", "61", "3*", "2\"", "(0 0 1)", "(1 -2 3)", "21/c", "m", "n", "d",
    "-3", "6/m", "x+1/2,y+1/2,z", "-x,-y,z", "-y,x-y,z", "u,v,w,+1", "msym ", "Fe1_2.556",
};

int run_one(const std::string& s) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::string random_input(std::mt19937_64& rng, std::size_t max_len) {
    std::string s;
    std::size_t target = rng() % (max_len + 1);
    const std::size_t ntok = sizeof(tokens) / sizeof(tokens[0]);
    while (s.size() < target) {
        unsigned r = static_cast<unsigned>(rng() % 8);
        if (r < 5) {
            const char* t = tokens[rng() % ntok];
            s += (t[0] == '\0') ? std::string(1, '\0') : std::string(t);
        } else if (r < 7) {
            s.push_back(static_cast<char>(rng() % 256));
        } else {
            s.push_back(static_cast<char>('0' + rng() % 10));
        }
    }
    if (s.size() > max_len) s.resize(max_len);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    long long runs = 100000;
    unsigned long long seed = 1;
    std::size_t max_len = 256;
    double max_time = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "-runs=", 6) == 0) runs = std::atoll(a + 6);
        else if (std::strncmp(a, "-seed=", 6) == 0) seed = std::strtoull(a + 6, nullptr, 10);
        else if (std::strncmp(a, "-max_len=", 9) == 0) max_len = static_cast<std::size_t>(std::atoll(a + 9));
        else if (std::strncmp(a, "-max_total_time=", 16) == 0) max_time = std::atof(a + 16);
        else if (a[0] != '-') files.emplace_back(a);
    }
    if (!files.empty()) {
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            run_one(s);
        }
        std::fputs("replayed the files given\n", stderr);
        return 0;
    }
    std::mt19937_64 rng(seed);
    const auto t0 = std::chrono::steady_clock::now();
    long long k = 0;
    for (; k < runs; ++k) {
        if (max_time > 0 && (k & 255) == 0) {
            std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
            if (dt.count() > max_time) break;
        }
        run_one(random_input(rng, max_len));
    }
    std::fprintf(stderr, "Done %lld runs\n", k);
    return 0;
}
