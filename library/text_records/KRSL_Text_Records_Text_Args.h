// Text arguments that a routine writes: one text (text_out) or an array of
// texts (text_array_view, and ctext_array_view to read one).
//
// A routine that writes a text takes it as text_out, once: the caller passes
// a std::string or an fstring<N>, and no routine has a std::string& and an
// fstring<N>& form.  The length of the text is the caller's declared length:
// N for an fstring<N>, the current size for a std::string.  What the routine
// stores is padded with blanks or cut to that length.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"

namespace krsl_text_records {

// ---- text_out: one text argument that the routine writes ------------------------------
// A view of the caller's text, made implicitly from a std::string or an
// fstring<N> (pass it by value; an rvalue does not bind).
//  - assign(s): the text becomes s, padded with blanks or cut to the declared
//    length.  s may be the caller's text itself or a part of it
//    (get_chemsymb(sym, sym, z)): it is copied before anything is stored.
//  - assign_growing(s): the same, except that a std::string that was of size
//    0 when the text_out was made takes s whole (and again at every later
//    call).  Only for the routines that say so: findfmt, get_chemsymb and
//    the elements of a text_array_view give a text of size 0 the whole
//    result; every other routine leaves it empty.
//  - view(), str(): the caller's text as it is now, for the arguments that
//    the routine reads before it writes them (ucase, cutst, findfmt).
//  - room(): the declared length (the size the std::string had when the
//    text_out was made).
//  - A text_out made by default or from nullptr is an absent optional
//    argument: present() is false, assign stores nothing, view() is empty.
class text_out {
public:
    text_out() = default;
    text_out(std::nullptr_t) {} // NOLINT: an absent optional argument
    text_out(std::string& s) : str_(&s), len_(s.size()), present_(true) {} // NOLINT: implicit by design
    template <std::size_t N>
    text_out(fstring<N>& f) : chars_(f.data()), len_(N), present_(true) {} // NOLINT: implicit by design

    bool present() const { return present_; }
    std::size_t room() const { return len_; }
    std::string_view view() const {
        if (str_) return *str_;
        return std::string_view(chars_, len_);
    }
    std::string str() const { return std::string(view()); }

    void assign(std::string_view s) const {
        if (!present_) return;
        const std::string t = padded(s, len_); // a copy: s may view the caller's text
        if (str_)
            str_->assign(t);
        else
            std::copy(t.begin(), t.end(), chars_);
    }
    void assign_growing(std::string_view s) const {
        if (str_ && len_ == 0)
            *str_ = std::string(s); // through a temporary: s may view *str_
        else
            assign(s);
    }

private:
    friend class text_array_view;
    text_out(char* chars, std::size_t n) : chars_(chars), len_(n), present_(true) {}

    std::string* str_ = nullptr;
    char* chars_ = nullptr;
    std::size_t len_ = 0;
    bool present_ = false;
};

// ---- arrays of texts -------------------------------------------------------------
// A view of an array of texts, elements 1..size(), every access checked.  Made
// implicitly from arrays of fstring<N> (fixed_array1, array1, std::vector,
// std::array, std::span) and from arrays of std::string.  The element length
// is N for fstring<N>, and -1 (each element has its own) for std::string; a
// std::string element keeps its size when a text is stored in it, and one of
// size 0 receives the text at its full length (element(k) is the text_out of
// element k, and put(k, s) its assign_growing(s)).

class text_array_view {
public:
    text_array_view() = default;
    template <std::size_t N>
    text_array_view(fstring<N>* p, long n) : p_(p), n_(n < 0 ? 0 : n), len_(static_cast<long>(N)),
                                             stride_(sizeof(fstring<N>)), fixed_(true) {}
    template <std::size_t N, long Lo, long Hi>
    text_array_view(fixed_array1<fstring<N>, Lo, Hi>& a) : text_array_view(a.data(), Hi - Lo + 1) {} // NOLINT
    template <std::size_t N>
    text_array_view(array1<fstring<N>>& a) // NOLINT
        : text_array_view(a.data(), a.allocated() ? a.size() : 0) {}
    template <std::size_t N>
    text_array_view(std::vector<fstring<N>>& v) : text_array_view(v.data(), static_cast<long>(v.size())) {} // NOLINT
    template <std::size_t N, std::size_t K>
    text_array_view(std::array<fstring<N>, K>& v) : text_array_view(v.data(), static_cast<long>(K)) {} // NOLINT
    template <std::size_t N>
    text_array_view(std::span<fstring<N>> s) : text_array_view(s.data(), static_cast<long>(s.size())) {} // NOLINT
    text_array_view(std::string* p, long n) : p_(p), n_(n < 0 ? 0 : n), len_(-1) {}
    text_array_view(std::vector<std::string>& v) : text_array_view(v.data(), static_cast<long>(v.size())) {} // NOLINT
    text_array_view(std::span<std::string> s) : text_array_view(s.data(), static_cast<long>(s.size())) {} // NOLINT
    text_array_view(array1<std::string>& a) // NOLINT
        : text_array_view(a.data(), a.allocated() ? a.size() : 0) {}
    template <long Lo, long Hi>
    text_array_view(fixed_array1<std::string, Lo, Hi>& a) : text_array_view(a.data(), Hi - Lo + 1) {} // NOLINT

    long size() const { return n_; }
    long elem_len() const { return len_; }
    // Characters that element k holds: its length (0: no limit).
    long room(long k) const { return fixed_ ? len_ : static_cast<long>(get(k).size()); }
    std::string_view get(long k) const;         // element k
    text_out element(long k) const;             // element k as a text argument
    // Element k = s, padded or cut (an element of size 0 takes s whole).
    void put(long k, std::string_view s) const { element(k).assign_growing(s); }

private:
    friend class ctext_array_view;
    void check(long k) const;
    void* p_ = nullptr;
    long n_ = 0, len_ = 0;
    std::size_t stride_ = 0;
    bool fixed_ = false;
};

// The same for reading only; also made from const arrays and from a view.
class ctext_array_view {
public:
    ctext_array_view() = default;
    ctext_array_view(const text_array_view& v) : p_(v.p_), n_(v.n_), len_(v.len_), stride_(v.stride_), fixed_(v.fixed_) {} // NOLINT
    template <std::size_t N>
    ctext_array_view(const fstring<N>* p, long n) : p_(p), n_(n < 0 ? 0 : n), len_(static_cast<long>(N)),
                                                    stride_(sizeof(fstring<N>)), fixed_(true) {}
    template <std::size_t N, long Lo, long Hi>
    ctext_array_view(const fixed_array1<fstring<N>, Lo, Hi>& a) : ctext_array_view(a.data(), Hi - Lo + 1) {} // NOLINT
    template <std::size_t N>
    ctext_array_view(const array1<fstring<N>>& a) // NOLINT
        : ctext_array_view(a.data(), a.allocated() ? a.size() : 0) {}
    template <std::size_t N>
    ctext_array_view(const std::vector<fstring<N>>& v) : ctext_array_view(v.data(), static_cast<long>(v.size())) {} // NOLINT
    template <std::size_t N, std::size_t K>
    ctext_array_view(const std::array<fstring<N>, K>& v) : ctext_array_view(v.data(), static_cast<long>(K)) {} // NOLINT
    template <std::size_t N>
    ctext_array_view(std::span<const fstring<N>> s) : ctext_array_view(s.data(), static_cast<long>(s.size())) {} // NOLINT
    ctext_array_view(const std::string* p, long n) : p_(p), n_(n < 0 ? 0 : n), len_(-1) {}
    ctext_array_view(const std::vector<std::string>& v) : ctext_array_view(v.data(), static_cast<long>(v.size())) {} // NOLINT
    ctext_array_view(std::span<const std::string> s) : ctext_array_view(s.data(), static_cast<long>(s.size())) {} // NOLINT
    ctext_array_view(const array1<std::string>& a) // NOLINT
        : ctext_array_view(a.data(), a.allocated() ? a.size() : 0) {}
    template <long Lo, long Hi>
    ctext_array_view(const fixed_array1<std::string, Lo, Hi>& a) // NOLINT
        : ctext_array_view(a.data(), Hi - Lo + 1) {}

    long size() const { return n_; }
    long elem_len() const { return len_; }
    std::string_view get(long k) const;

private:
    const void* p_ = nullptr;
    long n_ = 0, len_ = 0;
    std::size_t stride_ = 0;
    bool fixed_ = false;
};

} // namespace krsl_text_records
