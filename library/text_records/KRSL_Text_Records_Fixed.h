// Fixed-length text: blank-padded character fields of a declared length.
//
// Assignment pads with blanks or cuts to the declared length, comparison
// ignores trailing blanks, and the positions of the text operations count
// from 1 (0 means "not found").  Only the character of code 32 is a blank.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace krsl_text_records {

// ---- operations on any text -------------------------------------------------

// Length without trailing blanks.
constexpr int len_trim(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return static_cast<int>(n);
}
// The text without its trailing blanks.
constexpr std::string_view trim_view(std::string_view s) { return s.substr(0, static_cast<std::size_t>(len_trim(s))); }
inline std::string trim(std::string_view s) { return std::string(trim_view(s)); }

// Leading blanks moved to the end (length kept).
inline std::string adjustl(std::string_view s) {
    std::size_t k = 0;
    while (k < s.size() && s[k] == ' ') ++k;
    std::string r(s.substr(k));
    r.append(k, ' ');
    return r;
}
// Trailing blanks moved to the front (length kept).
inline std::string adjustr(std::string_view s) {
    std::size_t n = static_cast<std::size_t>(len_trim(s));
    std::string r(s.size() - n, ' ');
    r.append(s.substr(0, n));
    return r;
}

// Position (from 1) of the first (or, with back, the last) occurrence of sub
// in s; 0 when absent.  An empty sub is found at 1 (or at len(s)+1 with back).
constexpr int index(std::string_view s, std::string_view sub, bool back = false) {
    if (sub.empty()) return back ? static_cast<int>(s.size()) + 1 : 1;
    std::size_t p = back ? s.rfind(sub) : s.find(sub);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}
// Position of the first (last) character of s that belongs to set; 0 when none.
constexpr int scan(std::string_view s, std::string_view set, bool back = false) {
    std::size_t p = back ? s.find_last_of(set) : s.find_first_of(set);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}
// Position of the first (last) character of s that is not in set; 0 when all are.
constexpr int verify(std::string_view s, std::string_view set, bool back = false) {
    std::size_t p = back ? s.find_last_not_of(set) : s.find_first_not_of(set);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// Comparison of texts as if the shorter were padded with blanks.
constexpr int text_compare(std::string_view a, std::string_view b) {
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
        unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}
constexpr bool text_equal(std::string_view a, std::string_view b) { return text_compare(a, b) == 0; }

// A text of exactly n characters: s padded with blanks or cut.
inline std::string padded(std::string_view s, std::size_t n) {
    std::string r(s.substr(0, std::min(n, s.size())));
    r.resize(n, ' ');
    return r;
}
// Assignment into a text that keeps its current length (pads or cuts).
inline void assign_fixed(std::string& dst, std::string_view src) {
    std::size_t n = dst.size();
    std::size_t m = std::min(n, src.size());
    // src may alias dst: copy through a temporary.
    std::string tmp(src.substr(0, m));
    std::copy(tmp.begin(), tmp.end(), dst.begin());
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(m), dst.end(), ' ');
}
// Substring by positions i..j (from 1, inclusive), clipped to the text.
constexpr std::string_view substr(std::string_view s, int i, int j) {
    if (i < 1) i = 1;
    if (j > static_cast<int>(s.size())) j = static_cast<int>(s.size());
    if (j < i) return {};
    return s.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(j - i + 1));
}

[[noreturn]] void text_position_violation(const char* what, long pos, long len);

// ---- fstring<N>: a text of declared length N ---------------------------------

template <std::size_t N>
class fstring {
public:
    static constexpr std::size_t length = N;

    // Every constructor is constexpr, so a table of texts is built by the
    // compiler and a module text variable needs no start-up code.
    constexpr fstring() { blanks(c_, 0); }
    constexpr fstring(std::string_view s) { put(c_, s); }                // NOLINT: implicit like a Fortran assignment
    constexpr fstring(const char* s) { put(c_, std::string_view(s)); }   // NOLINT
    constexpr fstring(const std::string& s) { put(c_, std::string_view(s)); } // NOLINT
    template <std::size_t M>
    constexpr fstring(const fstring<M>& o) { put(c_, o.view()); } // NOLINT

    constexpr fstring& operator=(std::string_view s) { assign(s); return *this; }
    constexpr fstring& operator=(const char* s) { assign(std::string_view(s)); return *this; }
    constexpr fstring& operator=(const std::string& s) { assign(std::string_view(s)); return *this; }
    template <std::size_t M>
    constexpr fstring& operator=(const fstring<M>& o) { assign(o.view()); return *this; }

    constexpr void assign(std::string_view s) {
        // s may alias this text: copy through a temporary.
        std::array<char, N> tmp;
        put(tmp, s);
        c_ = tmp;
    }
    constexpr void clear() { blanks(c_, 0); }

    static constexpr std::size_t size() { return N; }
    constexpr std::string_view view() const { return std::string_view(c_.data(), N); }
    constexpr operator std::string_view() const { return view(); } // NOLINT
    std::string str() const { return std::string(c_.data(), N); }
    std::string trimmed() const { return trim(view()); }
    constexpr int len_trim() const { return krsl_text_records::len_trim(view()); }
    constexpr bool blank() const { return len_trim() == 0; }
    constexpr char* data() { return c_.data(); }
    constexpr const char* data() const { return c_.data(); }

    // Character at position pos (from 1), checked.
    constexpr char& operator()(long pos) {
        if (pos < 1 || pos > static_cast<long>(N)) text_position_violation("fstring", pos, static_cast<long>(N));
        return c_[static_cast<std::size_t>(pos - 1)];
    }
    constexpr char operator()(long pos) const {
        if (pos < 1 || pos > static_cast<long>(N)) text_position_violation("fstring", pos, static_cast<long>(N));
        return c_[static_cast<std::size_t>(pos - 1)];
    }
    // Positions i..j (from 1, inclusive), clipped.
    constexpr std::string_view sub(int i, int j) const { return krsl_text_records::substr(view(), i, j); }
    // Overwrite positions i..j with s, padded or cut to that width (like s(i:j) = t).
    void set_sub(int i, int j, std::string_view s) {
        if (i < 1 || j > static_cast<int>(N) || j < i - 1) text_position_violation("fstring substring", i < 1 ? i : j, static_cast<long>(N));
        std::string t = padded(s, static_cast<std::size_t>(j - i + 1));
        std::copy(t.begin(), t.end(), c_.begin() + (i - 1));
    }

    friend constexpr bool operator==(const fstring& a, std::string_view b) { return text_equal(a.view(), b); }
    friend constexpr bool operator==(const fstring& a, const char* b) { return text_equal(a.view(), std::string_view(b)); }
    template <std::size_t M>
    friend constexpr bool operator==(const fstring& a, const fstring<M>& b) { return text_equal(a.view(), b.view()); }
    friend constexpr bool operator<(const fstring& a, std::string_view b) { return text_compare(a.view(), b) < 0; }

private:
    // Plain loops (the compiler makes them memcpy and memset): g++ builds a
    // constant through them, not through std::fill, when the variable is not
    // itself declared constexpr or constinit.
    static constexpr void blanks(std::array<char, N>& d, std::size_t from) {
        for (std::size_t k = from; k < N; ++k) d[k] = ' ';
    }
    // d = s padded with blanks or cut to N characters (every element written).
    static constexpr void put(std::array<char, N>& d, std::string_view s) {
        std::size_t m = std::min(N, s.size());
        if (std::is_constant_evaluated()) {
            for (std::size_t k = 0; k < m; ++k) d[k] = s[k];
        } else {
            std::copy_n(s.data(), m, d.begin());
        }
        blanks(d, m);
    }
    std::array<char, N> c_;
};

} // namespace krsl_text_records
