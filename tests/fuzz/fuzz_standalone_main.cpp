// A driver for the harnesses without libFuzzer (any compiler).  It replays
// the files given on the command line, or runs inputs of its own: made of
// bytes and of the tokens of the dictionaries given (-dict=, the libFuzzer
// format; a built-in list of format, number and symbol tokens without one),
// and mutations of those inputs and of the files of the corpus folders given.
// The same options give the same inputs, so that a short run in CI means the
// same few thousand inputs every time.
//
//   fuzz_<target> [-runs=N] [-seed=S] [-max_len=L] [-max_total_time=T]
//                 [-dict=FILE]... [-artifact_prefix=P] [folder...] [file...]
//
// An input that ends the process (an abort, a sanitizer report) is first
// written to P + "crash-" + its run number, which replaying reproduces.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

const char* const builtin_tokens[] = {
    "(", ")", ",", "/", ":", "'", "\"", "$", "*", "I", "I0", "I5", "I5.3", "F", "F0.3", "F10.4", "E12.5", "E12.5E3",
    "ES", "EN", "D", "G0", "G12.4", "L", "L2", "A", "A3", "X", "2X", "T5", "TL2", "TR3", "3P", "-2P", "SP", "SS", "S",
    "BN", "BZ", "H", "3Hab", "2(", "99999999", "2147483647", "1000000", "0", "1", "-1", "+", "-", ".", "e", "d",
    "1.5", "-3.25e-2", "1.234(5)", "0.5(12)", "NaN", "Inf", "Infinity", "T", "F", ".true.", "(1.0,2.0)", "3*", "2*4",
    "x", "y", "z", "a", "b", "c", "-x", "y+1/2", "1/2", "-1/4", "x-y", "2x", "a-b,a+b,c;1/2,0,0", ";", "!", "#",
    "P 21/c", "Fm-3m", "P1", "230", "Fe", "Fe3+", "FE", "O1", "MFE3", "JCE3", "Sm3+", "U3+", "IIF", "FFI", "A5",
    "12345", "\t", "\r", "\n", " ", "  ", "\r\n", "\x01", "\xff",
    "-P ", "F ", "R ", "-1", "-1n", "2ac", "4bw", "61", "3*", "2\"", "(0 0 1)", "(1 -2 3)", "21/c", "m", "n", "d",
    "-3", "6/m", "x+1/2,y+1/2,z", "-x,-y,z", "-y,x-y,z", "u,v,w,+1", "msym ", "Fe1_2.556",
};

// ---- dictionaries --------------------------------------------------------------------

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The tokens of a dictionary of libFuzzer: one quoted text a line (a name and
// "=" may stand before it), with the escapes \\, \" and \xNN; "#" starts a
// comment line.
bool read_dictionary(const std::string& file, std::vector<std::string>& tokens) {
    std::ifstream in(file);
    if (!in) return false;
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        const std::size_t open = line.find('"');
        const std::size_t close = line.find_last_of('"');
        if (open == std::string::npos || close == open) {
            std::fprintf(stderr, "%s:%d: no quoted token\n", file.c_str(), line_no);
            return false;
        }
        std::string t;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (line[i] != '\\' || i + 1 >= close) {
                t.push_back(line[i]);
                continue;
            }
            const char e = line[++i];
            if (e == 'x' && i + 2 < close && hex_value(line[i + 1]) >= 0 && hex_value(line[i + 2]) >= 0) {
                t.push_back(static_cast<char>(hex_value(line[i + 1]) * 16 + hex_value(line[i + 2])));
                i += 2;
            } else {
                t.push_back(e);  // \\ and \"
            }
        }
        tokens.push_back(t);
    }
    return true;
}

// ---- inputs of the driver ------------------------------------------------------------

class generator {
public:
    generator(unsigned long long seed, std::size_t max_len, std::vector<std::string> tokens)
        : rng_(seed), max_len_(max_len), tokens_(std::move(tokens)) {}

    void add_seed(std::string s) {
        if (s.size() > max_len_) s.resize(max_len_);
        pool_.push_back(std::move(s));
    }
    std::size_t seeds() const { return pool_.size(); }

    // A new input from tokens and bytes, or (as the pool fills) a mutation of
    // an input of the pool: a seed of the corpus or an input made before.
    std::string next() {
        std::string s;
        if (pool_.empty() || pick(4) == 0) {
            s = fresh();
        } else {
            s = pool_[pick(pool_.size())];
            const std::size_t n = 1 + pick(5);
            for (std::size_t k = 0; k < n; ++k) mutate(s);
        }
        if (s.size() > max_len_) s.resize(max_len_);
        if (pool_.size() < pool_limit) pool_.push_back(s);
        else pool_[pick(pool_.size())] = s;
        return s;
    }

private:
    static constexpr std::size_t pool_limit = 512;

    std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }
    char any_byte() { return static_cast<char>(rng_() % 256); }
    const std::string& token() { return tokens_[pick(tokens_.size())]; }

    std::string fresh() {
        std::string s;
        const std::size_t target = pick(max_len_ + 1);
        while (s.size() < target) {
            const std::size_t r = pick(8);
            if (r < 5 && !tokens_.empty()) s += token();
            else if (r < 7) s.push_back(any_byte());
            else s.push_back(static_cast<char>('0' + pick(10)));
        }
        return s;
    }

    void mutate(std::string& s) {
        const std::size_t at = pick(s.size() + 1);
        switch (pick(8)) {
        case 0: // insert a token
            if (!tokens_.empty()) s.insert(at, token());
            break;
        case 1: // insert a byte
            s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), any_byte());
            break;
        case 2: // erase a run
            if (at < s.size()) s.erase(at, 1 + pick(std::min<std::size_t>(s.size() - at, 16)));
            break;
        case 3: // change a byte
            if (at < s.size()) s[at] = any_byte();
            break;
        case 4: // flip a bit
            if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1 << pick(8)));
            break;
        case 5: // repeat a part
            if (!s.empty()) {
                const std::size_t from = pick(s.size()), len = 1 + pick(std::min<std::size_t>(s.size() - from, 64));
                const std::string part = s.substr(from, len);
                s.insert(at, part);
            }
            break;
        case 6: // splice with another input of the pool
            if (!pool_.empty()) {
                const std::string& other = pool_[pick(pool_.size())];
                const std::size_t from = pick(other.size() + 1);
                s = s.substr(0, at) + other.substr(from);
            }
            break;
        default: // a number
            s.insert(at, std::to_string(static_cast<long long>(rng_() % 2000000) - 1000000));
            break;
        }
    }

    std::mt19937_64 rng_;
    std::size_t max_len_;
    std::vector<std::string> tokens_;
    std::vector<std::string> pool_;
};

// ---- the input under way, written out when the process dies ----------------------------

std::string current_input;
char crash_path[4096] = "crash-input";

void write_current_input() {
    const int fd = ::open(crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < current_input.size()) {
        const ssize_t w = ::write(fd, current_input.data() + done, current_input.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
    const char msg[] = "\nfuzz driver: the input was written to ";
    (void)!::write(2, msg, sizeof msg - 1);
    (void)!::write(2, crash_path, std::strlen(crash_path));
    (void)!::write(2, "\n", 1);
}

void on_fatal_signal(int sig) {
    write_current_input();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

int run_one(const std::string& s) {
    return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

std::string slurp(const std::filesystem::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    long long runs = 100000;
    unsigned long long seed = 1;
    std::size_t max_len = 256;
    double max_time = 0;
    std::string artifact_prefix;
    std::vector<std::string> dicts, files, folders;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strncmp(a, "-runs=", 6) == 0) runs = std::atoll(a + 6);
        else if (std::strncmp(a, "-seed=", 6) == 0) seed = std::strtoull(a + 6, nullptr, 10);
        else if (std::strncmp(a, "-max_len=", 9) == 0) max_len = static_cast<std::size_t>(std::atoll(a + 9));
        else if (std::strncmp(a, "-max_total_time=", 16) == 0) max_time = std::atof(a + 16);
        else if (std::strncmp(a, "-dict=", 6) == 0) dicts.emplace_back(a + 6);
        else if (std::strncmp(a, "-artifact_prefix=", 17) == 0) artifact_prefix = a + 17;
        else if (a[0] == '-') std::fprintf(stderr, "fuzz driver: option %s ignored\n", a);
        else if (std::filesystem::is_directory(a)) folders.emplace_back(a);
        else files.emplace_back(a);
    }

    if (!files.empty() && folders.empty()) {
        for (const auto& f : files) {
            current_input = slurp(f);
            run_one(current_input);
        }
        std::fprintf(stderr, "replayed %zu files\n", files.size());
        return 0;
    }

    std::vector<std::string> tokens;
    for (const auto& d : dicts) {
        if (!read_dictionary(d, tokens)) {
            std::fprintf(stderr, "fuzz driver: cannot read the dictionary %s\n", d.c_str());
            return 2;
        }
    }
    if (dicts.empty()) {
        tokens.assign(std::begin(builtin_tokens), std::end(builtin_tokens));
        tokens.emplace_back(1, '\0');
    }
    generator gen(seed, max_len, tokens);
    // The corpus in a fixed order (sorted names), so that runs repeat.
    std::vector<std::filesystem::path> corpus;
    for (const auto& d : folders)
        for (const auto& e : std::filesystem::directory_iterator(d))
            if (e.is_regular_file()) corpus.push_back(e.path());
    std::sort(corpus.begin(), corpus.end());
    for (const auto& f : files) corpus.emplace_back(f);
    for (const auto& f : corpus) gen.add_seed(slurp(f));

    // A sanitizer reports faults itself and then calls the death callback;
    // aborts (a failed check of a harness) come as a signal.
    ::signal(SIGABRT, on_fatal_signal);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(write_current_input);
    else
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, on_fatal_signal);

    const auto t0 = std::chrono::steady_clock::now();
    long long k = 0;
    for (; k < runs; ++k) {
        if (max_time > 0 && (k & 63) == 0) {
            const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
            if (dt.count() > max_time) break;
        }
        current_input = k < static_cast<long long>(corpus.size()) ? slurp(corpus[static_cast<std::size_t>(k)])
                                                                   : gen.next();
        std::snprintf(crash_path, sizeof crash_path, "%scrash-%lld", artifact_prefix.c_str(), k);
        run_one(current_input);
    }
    std::fprintf(stderr, "Done %lld runs (seed %llu, %zu tokens, %zu corpus files)\n", k, seed, tokens.size(),
                 corpus.size());
    return 0;
}
