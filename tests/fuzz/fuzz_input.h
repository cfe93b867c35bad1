// Decoding of a fuzz input into the arguments of a call: small numbers,
// values of each type and texts, taken from the front of the bytes; the
// last text takes the rest.  Running out of bytes gives zeros and empty texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace krsl_fuzz {

// The names of this process's scratch files and folders, removed when the
// process ends normally (an input that aborts leaves them beside its crash
// file).  Each harness writes and reads back its files under /tmp, one name
// per process so that harnesses running at once keep apart.
inline std::vector<std::string>& paths_removed_at_exit() {
    static std::vector<std::string> paths;
    return paths;
}

inline void remove_at_exit(const std::string& path) {
    static const bool registered = [] {
        // The list is made before the handler is registered, so that it is
        // destroyed after the handler has run.
        (void)paths_removed_at_exit();
        std::atexit([] {
            std::error_code ec;
            for (const std::string& p : paths_removed_at_exit()) std::filesystem::remove_all(p, ec);
        });
        return true;
    }();
    (void)registered;
    paths_removed_at_exit().push_back(path);
}

// A scratch file of this process: /tmp/krsl_fuzz_<name>_<pid><suffix>.
inline std::string scratch_path(const char* name, const char* suffix) {
    std::string p = std::string("/tmp/krsl_fuzz_") + name + "_" + std::to_string(::getpid()) + suffix;
    remove_at_exit(p);
    return p;
}

// A folder of this process for the files a harness writes and reads back
// (/tmp/krsl_fuzz_<name>_<pid>), made at the first call.
inline const std::string& scratch_folder(const char* name) {
    static const std::string d = [name] {
        std::string p = scratch_path(name, "");
        ::mkdir(p.c_str(), 0700);
        return p;
    }();
    return d;
}

class input {
public:
    input(const std::uint8_t* data, std::size_t size) : p_(data), n_(size) {}

    std::size_t left() const { return n_ - k_; }
    std::uint8_t byte() { return k_ < n_ ? p_[k_++] : 0; }
    // 0..hi (hi < 256).
    unsigned small(unsigned hi) { return hi == 0 ? 0 : byte() % (hi + 1); }
    bool flag() { return byte() & 1; }
    template <class T>
    T raw() {
        T v{};
        unsigned char b[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = byte();
        std::memcpy(&v, b, sizeof(T));
        return v;
    }
    // A text of at most max_len bytes, ended by a NUL byte in the input (so
    // that a fuzzer can grow and cut each text by itself) or by the end.
    std::string text(std::size_t max_len = 4096) {
        std::string s;
        while (k_ < n_ && s.size() < max_len) {
            char c = static_cast<char>(p_[k_++]);
            if (c == '\0') break;
            s.push_back(c);
        }
        return s;
    }
    // What is left, whole.
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(p_ + k_), n_ - k_);
        k_ = n_;
        return s;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t k_ = 0;
};

} // namespace krsl_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
