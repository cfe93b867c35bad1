// Internals of the formatted records: the parsed form of a format string and
// the editing of single values.  Only the KRSL_Text_Records_Format*.cpp
// sources include this header.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "text_records/KRSL_Text_Records_Format.h"

namespace krsl_text_records::format_detail {

enum class op_code : std::uint8_t {
    // data edit descriptors
    I, F, E, EN, ES, D, G, L, A,
    // control edit descriptors
    X, T, TL, TR, slash, colon, scale, sign_plus, sign_suppress, sign_default, blank_null, blank_zero,
    literal, no_advance, group_begin, group_end
};

inline bool is_data(op_code c) { return c <= op_code::A; }

// One edit descriptor (or group parenthesis) of a parsed format.
struct fmt_op {
    op_code code = op_code::X;
    std::int32_t rep = 1;   // repeat count (data descriptors, "/", groups)
    std::int32_t w = -1;    // field width (-1 absent); the count of nX Tn TLn TRn and kP
    std::int32_t d = -1;    // decimals (-1 absent)
    std::int32_t e = -1;    // exponent digits (-1 absent)
    std::int32_t m = -1;    // minimum digits of Iw.m (-1 absent)
    std::uint32_t lit_off = 0, lit_len = 0; // literal text in parsed_format::lits
};

struct parsed_format {
    std::vector<fmt_op> ops;       // the contents of the outer parentheses
    std::string lits;              // texts of the literals
    std::size_t reversion = 0;     // op where the format resumes when items outlast it
    bool has_data = false;         // at least one data edit descriptor
    int status = 0;                // 0 or iostat_bad_format
    std::string message;           // what is wrong with a bad format
};

// The parsed form of a format string, from the cache (parsed on first use).
const parsed_format& get_format(std::string_view fmt);

// Bounds of a formatted transfer, which keep a hostile format (huge counts,
// widths or positions; groups repeated endlessly) from taking unbounded
// memory or time: the longest record a formatted write builds, and the most
// control edit descriptors applied in a row without transferring an item.
inline constexpr std::size_t max_record_length = std::size_t(1) << 26;
inline constexpr long max_idle_steps = 1L << 20;

// Remembers the description of a failed operation (see last_io_message).
void set_io_message(std::string msg);
// Describes a failure of the records a read takes (the end of the input, or
// the status of the unit; unit < 0: records in memory) in a read by the
// format fmt (empty: a free-form read), when st is such a failure: the
// statuses of a value or a format, which describe themselves, are left alone.
void set_record_failure_message(int st, int unit, std::string_view fmt);

// ---- editing of values for output (appended to out) --------------------------

// Iw.m (m < 0: absent; w == 0: minimal width).
void edit_int(std::string& out, long long v, int w, int m, bool plus);
// Fw.d with scale factor k (w == 0: minimal width).
void edit_fixed(std::string& out, double x, int w, int d, int k, bool plus);
// Ew.dEe (variant 'E'), Dw.d ('D'), ESw.dEe ('S'), ENw.dEe ('N'); e < 0: absent.
// Returns false when the scale factor is out of range for E or D editing.
bool edit_exponent(std::string& out, double x, int w, int d, int e, int k, char variant, bool plus);
// Gw.dEe for a real (w == 0: the G0 and G0.d forms; d < 0: the digits of the kind).
// Returns false when the descriptor cannot edit a real.
bool edit_general(std::string& out, double x, int w, int d, int e, int k, bool plus, bool is_double);
// Lw (w <= 0: one column).
void edit_logical(std::string& out, bool v, int w);
// Aw (w < 0: the text at its own length).
void edit_text(std::string& out, std::string_view s, int w);
// A real of the free form (list-directed), without the separator.
void edit_list_real(std::string& out, double x, bool is_double);
// A complex number of the free form: "(re,im)" right-justified.
void edit_list_complex(std::string& out, double re, double im, bool is_double);

// ---- reading of fields ----------------------------------------------------------

// Integer field of a format: blanks ignored (bz: read as zeros) where they
// stand, those before the sign passed over; an empty field, or a sign
// followed by blanks, is zero.  0, or iostat_bad_value (also when outside
// lo..hi).
int read_int_field(std::string_view f, bool bz, long long lo, long long hi, long long& v);
// Real field of a format: implied decimals d when the field has no decimal
// point, scale factor k when it has no exponent; blanks by position as for
// integers, those right after the sign or the exponent letter passed over;
// an exponent beyond 9999 (after d and k) is iostat_bad_value.
int read_real_field(std::string_view f, int d, int k, bool bz, double& v);
int read_real_field(std::string_view f, int d, int k, bool bz, float& v);
// Logical field: optional blanks, an optional ".", then T or F (either case).
int read_logical_field(std::string_view f, bool& v);

// Values of the free form (one token, no blanks around it).
int read_list_int(std::string_view tok, long long lo, long long hi, long long& v);
int read_list_real(std::string_view tok, double& v);
int read_list_real(std::string_view tok, float& v);
int read_list_logical(std::string_view tok, bool& v);

} // namespace krsl_text_records::format_detail

namespace krsl_text_records::format_detail {

// ---- access to the elements of items -------------------------------------------

inline bool is_int(item_kind k) { return k == item_kind::i32 || k == item_kind::i64; }
inline bool is_real(item_kind k) {
    return k == item_kind::f32 || k == item_kind::f64 || k == item_kind::c32 || k == item_kind::c64;
}
inline bool is_double(item_kind k) { return k == item_kind::f64 || k == item_kind::c64; }
inline bool is_text(item_kind k) { return k == item_kind::text || k == item_kind::fixed_text; }
const char* kind_name(item_kind k);

// Walks the values of a list of items in order: each element of an array,
// and the real and imaginary parts of a complex number, in turn.
template <class Item>
class item_walker {
public:
    explicit item_walker(std::span<const Item> items) : items_(items) { skip_empty(); }
    bool more() const { return it_ < items_.size(); }
    const Item& item() const { return items_[it_]; }
    std::size_t elem() const { return el_; }
    int part() const { return part_; }
    std::size_t number() const { return n_ + 1; } // 1-based count of the value, for messages
    void advance() {
        ++n_;
        const Item& x = items_[it_];
        if ((x.kind == item_kind::c32 || x.kind == item_kind::c64) && part_ == 0) {
            part_ = 1;
            return;
        }
        part_ = 0;
        if (++el_ >= x.count) {
            el_ = 0;
            ++it_;
            skip_empty();
        }
    }

private:
    void skip_empty() {
        while (it_ < items_.size() && (items_[it_].count == 0 || items_[it_].ptr == nullptr)) ++it_;
    }
    std::span<const Item> items_;
    std::size_t it_ = 0, el_ = 0, n_ = 0;
    int part_ = 0;
};

inline long long int_value(const out_item& x, std::size_t el) {
    if (x.kind == item_kind::i32) return static_cast<const int*>(x.ptr)[el * x.stride];
    std::int64_t v;
    std::memcpy(&v, static_cast<const char*>(x.ptr) + el * x.stride * sizeof(std::int64_t), sizeof v);
    return v;
}
inline double real_value(const out_item& x, std::size_t el, int part) {
    switch (x.kind) {
    case item_kind::f32: return static_cast<const float*>(x.ptr)[el * x.stride];
    case item_kind::f64: return static_cast<const double*>(x.ptr)[el * x.stride];
    case item_kind::c32: return static_cast<const float*>(x.ptr)[2 * el * x.stride + static_cast<std::size_t>(part)];
    default: return static_cast<const double*>(x.ptr)[2 * el * x.stride + static_cast<std::size_t>(part)];
    }
}
inline bool logical_value(const out_item& x, std::size_t el) { return static_cast<const bool*>(x.ptr)[el * x.stride]; }
inline std::string_view text_value(const out_item& x, std::size_t el) {
    if (x.kind == item_kind::fixed_text)
        return std::string_view(static_cast<const char*>(x.ptr) + el * x.stride, x.text_len);
    if (x.text_len == static_cast<std::size_t>(-1)) return static_cast<const std::string*>(x.ptr)[el * x.stride];
    return std::string_view(static_cast<const char*>(x.ptr), x.text_len);
}

inline void set_int(const in_item& x, std::size_t el, long long v) {
    if (x.kind == item_kind::i32) {
        static_cast<int*>(x.ptr)[el * x.stride] = static_cast<int>(v);
    } else {
        std::int64_t w = v;
        std::memcpy(static_cast<char*>(x.ptr) + el * x.stride * sizeof(std::int64_t), &w, sizeof w);
    }
}
inline void int_range(item_kind k, long long& lo, long long& hi) {
    if (k == item_kind::i32) {
        lo = std::numeric_limits<int>::min();
        hi = std::numeric_limits<int>::max();
    } else {
        lo = std::numeric_limits<long long>::min();
        hi = std::numeric_limits<long long>::max();
    }
}
inline float* float_ptr(const in_item& x, std::size_t el, int part) {
    float* p = static_cast<float*>(x.ptr);
    return x.kind == item_kind::c32 ? p + 2 * el * x.stride + static_cast<std::size_t>(part) : p + el * x.stride;
}
inline double* double_ptr(const in_item& x, std::size_t el, int part) {
    double* p = static_cast<double*>(x.ptr);
    return x.kind == item_kind::c64 ? p + 2 * el * x.stride + static_cast<std::size_t>(part) : p + el * x.stride;
}
inline void set_logical(const in_item& x, std::size_t el, bool v) { static_cast<bool*>(x.ptr)[el * x.stride] = v; }
// Length of a text variable (std::string::npos: a std::string of length 0,
// which takes what it is given).
inline std::size_t text_length(const in_item& x, std::size_t el) {
    if (x.kind == item_kind::text && x.text_len == static_cast<std::size_t>(-1)) {
        const std::string& s = static_cast<const std::string*>(x.ptr)[el * x.stride];
        return s.empty() ? std::string::npos : s.size();
    }
    return x.text_len;
}
// Stores a text into a variable: cut or padded to its length.
inline void set_text(const in_item& x, std::size_t el, std::string_view v) {
    if (x.kind == item_kind::text && x.text_len == static_cast<std::size_t>(-1)) {
        std::string& s = static_cast<std::string*>(x.ptr)[el * x.stride];
        if (s.empty()) s.assign(v.data(), v.size());
        else assign_fixed(s, v);
        return;
    }
    char* p = static_cast<char*>(x.ptr) + (x.kind == item_kind::fixed_text ? el * x.stride : 0);
    std::size_t m = std::min(v.size(), x.text_len);
    // a field past the end of the record is an empty view without data
    if (m > 0) std::memmove(p, v.data(), m);
    std::memset(p + m, ' ', x.text_len - m);
}

// ---- sources of input records ----------------------------------------------------

// Records held in memory.
struct record_span_source {
    std::span<const std::string_view> recs;
    std::size_t next_index = 0;
    int next(std::string_view& rec) {
        if (next_index >= recs.size()) return iostat_end;
        rec = recs[next_index++];
        return 0;
    }
};

// Records read from a unit, one at a time, as they are needed.
struct record_unit_source {
    int unit;
    std::string line;
    std::size_t count = 0;
    int next(std::string_view& rec) {
        int st = read_line(unit, line);
        if (st) return st;
        ++count;
        // a line that ended with CR LF: the CR is no part of the record
        if (!line.empty() && line.back() == '\r') line.pop_back();
        rec = line;
        return 0;
    }
};

} // namespace krsl_text_records::format_detail
