// Formatted records: writing and reading values by Fortran-style format
// strings, and the free form (list-directed) reading and writing.
//
// Format strings are parsed once and cached (per thread, keyed by the text,
// so formats built at run time are ordinary strings).  Edit descriptors, in
// either case: Iw Iw.m Fw.d Ew.d Ew.dEe ESw.d ENw.d Dw.d Gw.d Gw.dEe Lw A Aw
// nX Tn TLn TRn / : kP SP SS S BN BZ, quoted literals ('..' or "..") and nH
// Hollerith texts, repeat counts, nested groups and format reversion; I0,
// F0.d, G0 and G0.d write the shortest field (G0.0 is G0, and a scale factor
// acts on the exponent form of G0 as on E editing); "$" (or "\") at the end of a
// write to a unit leaves the record open (a prompt).  The outer parentheses
// are required.  The editing is that of the GNU Fortran runtime, digit for
// digit (exact decimal values, ties to even, "-0.00" for negative values
// that round to zero, "Infinity"/"Inf"/"NaN", asterisks for a value too
// wide for its field).
//
// Values are passed as items: numbers, logicals and texts by value for
// writing and by reference for reading; std::span, std::vector, std::array
// and the library's arrays expand into their elements, a complex number into
// its two parts.  A text read into a std::string keeps the string's current
// length (a fixed-length text field), so size it first; an empty std::string
// receives the field at its width (A without width: the rest of the record).
//
// Reading by format: blanks in a numeric field are ignored (BZ: read as
// zeros) where they stand, except those before the sign and right after a
// sign or an exponent letter, which are passed over ("+   " reads as 0,
// "1.5e+   " as 1.5); a blank field is zero, a numeric field that runs past
// the end of its record holds what the record has (BZ adds no zeros for the
// columns beyond it) while a text field is padded with blanks, a field
// without a decimal point has the implied decimals of its descriptor, an
// exponent beyond 9999 (the implied decimals counted) is a bad value, and a
// comma ends a numeric field early.
// A read from one text in memory (read_fmt, an internal read of a scalar
// text) first drops the trailing blanks of the text, as the GNU runtime does,
// unless the format text holds a "/" or the letters "BZ" side by side (in
// any case; "B Z" does not count): the fields at the end of the text are then
// shorter, so that "+   " by (i4) and "1.5e+   " by (f8.2) end in their sign
// and are bad values, "ab   " by (a5) into a text of 2 is "ab", and A without
// width into an empty std::string takes the text without its trailing
// blanks.  Units and arrays of records (read_records) keep every blank, as the
// runtime does for external files and arrays of texts.
// Free form: see KRSL_Text_Records_Format_Free.cpp; output is one record
// without length limit.
//
// Hostile formats and input end with a status, never with unbounded memory
// or time: a formatted write refuses a record longer than 2^26 characters
// (iostat_record_too_long), a format that applies 2^20 control descriptors
// in a row without transferring an item is iostat_bad_format, widths and
// positions stop at 10^6 and repeat counts at 2^31 - 1 (2 x 10^8 for r*c in
// the free form, as the GNU runtime).
//
// Every operation returns an I/O status (see KRSL_Text_Records_Units.h): 0,
// iostat_end, or a positive error code (iostat_bad_format,
// iostat_format_mismatch, iostat_bad_value, or the status of the unit);
// last_io_message() describes the last failure.  Nothing is thrown.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "text_records/KRSL_Text_Records_Arrays.h"
#include "text_records/KRSL_Text_Records_Fixed.h"
#include "text_records/KRSL_Text_Records_Text_Args.h"
#include "text_records/KRSL_Text_Records_Units.h"

namespace krsl_text_records {

// ---- items --------------------------------------------------------------------

enum class item_kind : std::uint8_t { i32, i64, f32, f64, c32, c64, logical, text, fixed_text };

// Encoding of the items (built by detail::out_of / detail::in_of):
// - numbers and logicals: ptr to the first element, count elements, stride in
//   elements (1 for contiguous data);
// - text, text_len a real length: ptr to text_len characters (count 1);
// - text, text_len == size_t(-1): ptr to count std::string objects (for
//   reading, each is a text variable of its current length);
// - fixed_text: ptr to the characters of the first fstring<N>, text_len N,
//   count elements, stride the distance between elements in bytes.

// A value (or contiguous run of values) to write.
struct out_item {
    item_kind kind;
    const void* ptr;
    std::size_t count;     // number of elements
    std::size_t text_len;  // per element, for texts
    std::size_t stride = 1; // in elements, for views with a stride (text: unused)
};

// A variable (or contiguous run of variables) to read into.
struct in_item {
    item_kind kind;
    void* ptr;
    std::size_t count;
    std::size_t text_len;
    std::size_t stride = 1;
};

namespace detail {
inline out_item out_of(const int& v) { return {item_kind::i32, &v, 1, 0}; }
inline out_item out_of(const long& v) { return {item_kind::i64, &v, 1, 0}; }
inline out_item out_of(const long long& v) { return {item_kind::i64, &v, 1, 0}; }
inline out_item out_of(const float& v) { return {item_kind::f32, &v, 1, 0}; }
inline out_item out_of(const double& v) { return {item_kind::f64, &v, 1, 0}; }
inline out_item out_of(const std::complex<float>& v) { return {item_kind::c32, &v, 1, 0}; }
inline out_item out_of(const std::complex<double>& v) { return {item_kind::c64, &v, 1, 0}; }
inline out_item out_of(const bool& v) { return {item_kind::logical, &v, 1, 0}; }
inline out_item out_of(const std::string& v) { return {item_kind::text, v.data(), 1, v.size()}; }
inline out_item out_of(const std::string_view& v) { return {item_kind::text, v.data(), 1, v.size()}; }
inline out_item out_of(const char* const& v) {
    return {item_kind::text, v, 1, std::char_traits<char>::length(v)};
}
template <std::size_t N>
out_item out_of(const char (&v)[N]) { return {item_kind::text, v, 1, std::char_traits<char>::length(v)}; }
template <std::size_t N>
out_item out_of(const fstring<N>& v) { return {item_kind::fixed_text, v.data(), 1, N, sizeof(fstring<N>)}; }

// The item of n elements from p (p may be null when n is 0): the kind, text
// length and stride of a single element, taken from a value of the type.
template <class T>
out_item out_elems(const T* p, std::size_t n) {
    if constexpr (std::is_same_v<T, std::string>) {
        // strings are not contiguous text: an array of std::string
        return {item_kind::text, p, n, static_cast<std::size_t>(-1)};
    } else {
        const T probe{};
        out_item it = out_of(probe);
        it.ptr = p;
        it.count = n;
        return it;
    }
}
template <class T>
out_item out_of(const std::span<T>& v) { return out_elems<std::remove_const_t<T>>(v.data(), v.size()); }
template <class T>
out_item out_of(const std::vector<T>& v) { return out_elems<T>(v.data(), v.size()); }
template <class T>
out_item out_of(const array1<T>& v) { return out_elems<T>(v.data(), static_cast<std::size_t>(v.size())); }
template <class T>
out_item out_of(const array2<T>& v) { return out_elems<T>(v.data(), static_cast<std::size_t>(v.size())); }
template <class T>
out_item out_of(const array3<T>& v) { return out_elems<T>(v.data(), static_cast<std::size_t>(v.size())); }
template <class T, long L, long H>
out_item out_of(const fixed_array1<T, L, H>& v) { return out_elems<T>(v.data(), static_cast<std::size_t>(H - L + 1)); }
template <class T, long R, long C>
out_item out_of(const fixed_array2<T, R, C>& v) { return out_elems<T>(v.data(), static_cast<std::size_t>(R * C)); }
template <class T, std::size_t N>
out_item out_of(const std::array<T, N>& v) { return out_elems<T>(v.data(), N); }

inline in_item in_of(int& v) { return {item_kind::i32, &v, 1, 0}; }
inline in_item in_of(long& v) { return {item_kind::i64, &v, 1, 0}; }
inline in_item in_of(long long& v) { return {item_kind::i64, &v, 1, 0}; }
inline in_item in_of(float& v) { return {item_kind::f32, &v, 1, 0}; }
inline in_item in_of(double& v) { return {item_kind::f64, &v, 1, 0}; }
inline in_item in_of(std::complex<float>& v) { return {item_kind::c32, &v, 1, 0}; }
inline in_item in_of(std::complex<double>& v) { return {item_kind::c64, &v, 1, 0}; }
inline in_item in_of(bool& v) { return {item_kind::logical, &v, 1, 0}; }
// A std::string is a text variable of its current length (0: takes the field width).
inline in_item in_of(std::string& v) { return {item_kind::text, &v, 1, static_cast<std::size_t>(-1)}; }
template <std::size_t N>
in_item in_of(fstring<N>& v) { return {item_kind::fixed_text, v.data(), 1, N, sizeof(fstring<N>)}; }

template <class T>
in_item in_elems(T* p, std::size_t n) {
    T probe{};
    in_item it = in_of(probe);
    it.ptr = p;
    it.count = n;
    return it;
}
template <class T>
in_item in_of(std::span<T>& v) { return in_elems<T>(v.data(), v.size()); }
template <class T>
in_item in_of(std::vector<T>& v) { return in_elems<T>(v.data(), v.size()); }
template <class T>
in_item in_of(array1<T>& v) { return in_elems<T>(v.data(), static_cast<std::size_t>(v.size())); }
template <class T>
in_item in_of(array2<T>& v) { return in_elems<T>(v.data(), static_cast<std::size_t>(v.size())); }
template <class T, long L, long H>
in_item in_of(fixed_array1<T, L, H>& v) { return in_elems<T>(v.data(), static_cast<std::size_t>(H - L + 1)); }
template <class T, long R, long C>
in_item in_of(fixed_array2<T, R, C>& v) { return in_elems<T>(v.data(), static_cast<std::size_t>(R * C)); }
template <class T, std::size_t N>
in_item in_of(std::array<T, N>& v) { return in_elems<T>(v.data(), N); }
} // namespace detail

// ---- the core entry points (items already collected) ----------------------------

// Renders the items by the format into records (appended to recs).
int format_records(std::string_view fmt, std::span<const out_item> items, std::vector<std::string>& recs);
// Reads the items by the format from the records; `consumed` counts the
// records consumed (a "/" or reversion moves to the next record).  Past the
// last record: iostat_end.
int read_records(std::span<const std::string_view> recs, std::string_view fmt, std::span<const in_item> items,
                 std::size_t* consumed = nullptr);
// The first element of items read that a file's reader refuses whatever
// its field (value empty: none), with the rule it breaks: an integer that
// is the least of its kind (its negative is none, and the programs take
// the magnitude of integer flags whose sign is a second choice); with
// refused_kinds::integers_and_reals also a real (or a part of a complex
// number) that is no finite number: NaN, an infinity, or a number beyond
// the range of its kind, which reads as an infinity (1e39 for a float).
struct refused_item {
    std::string value; // as the file gives it ("-2147483648"); a real as G0 writes it ("NaN", "-Inf")
    std::string rule;
};
enum class refused_kinds : std::uint8_t { integers, integers_and_reals };
refused_item refused_value(std::span<const in_item> items, refused_kinds kinds = refused_kinds::integers);
// Reads the items by the format from one text in memory, its trailing blanks
// dropped first when trims_internal_record(fmt) (see the header comment).
int read_record(std::string_view record, std::string_view fmt, std::span<const in_item> items);
bool trims_internal_record(std::string_view fmt);
int write_format_unit(int unit, std::string_view fmt, std::span<const out_item> items);
int read_format_unit(int unit, std::string_view fmt, std::span<const in_item> items);
// Free form.
int read_free_text(std::span<const std::string_view> recs, std::span<const in_item> items, std::size_t* consumed = nullptr);
int read_free_unit(int unit, std::span<const in_item> items);
std::string free_format(std::span<const out_item> items);
int write_free_unit(int unit, std::span<const out_item> items);
// The integer as the edit descriptor Iw.m writes it (w 0: the least width;
// m < 0: Iw, no least number of digits), appended to out: the text of
// format("(Iw.m)", v) without a format to look up and records to gather,
// for texts made by the thousand (the names of the output files of a run).
void append_integer(std::string& out, long long v, int w = 0, int m = -1);
// Checks a format string; 0 when it parses, iostat_bad_format otherwise
// (msg, when given, receives a description of the fault).
int check_format(std::string_view fmt, std::string* msg = nullptr);
// A description of the last failure of a formatted or free-form operation of
// this thread (what is wrong with a format, which item and field did not
// read, ...), for messages; it is not cleared by operations that succeed.
const std::string& last_io_message();

// ---- convenient forms ---------------------------------------------------------------

// write(unit, fmt) items...
template <class... T>
int write_fmt(int unit, std::string_view fmt, const T&... xs) {
    const out_item items[] = {detail::out_of(xs)..., out_item{item_kind::i32, nullptr, 0, 0}};
    return write_format_unit(unit, fmt, std::span<const out_item>(items, sizeof...(T)));
}
// The records of a write, joined by '\n' (one record: no line end at all).
template <class... T>
std::string format(std::string_view fmt, const T&... xs) {
    const out_item items[] = {detail::out_of(xs)..., out_item{item_kind::i32, nullptr, 0, 0}};
    std::vector<std::string> recs;
    format_records(fmt, std::span<const out_item>(items, sizeof...(T)), recs);
    std::string r;
    for (std::size_t k = 0; k < recs.size(); ++k) {
        if (k) r += '\n';
        r += recs[k];
    }
    return r;
}
// Internal write into a fixed-length text: the record is padded with blanks to
// the length of the text; a record longer than the text is
// iostat_record_too_long (the text then holds its first characters); a
// second record is an error too (iostat_end), as for a one-record internal
// file.
template <class... T>
int write_text(text_out text, std::string_view fmt, const T&... xs) {
    const out_item items[] = {detail::out_of(xs)..., out_item{item_kind::i32, nullptr, 0, 0}};
    std::vector<std::string> recs;
    int st = format_records(fmt, std::span<const out_item>(items, sizeof...(T)), recs);
    std::string rec = recs.empty() ? std::string() : recs.front();
    if (st == 0 && rec.size() > text.room()) st = iostat_record_too_long;
    if (st == 0 && recs.size() > 1) st = iostat_end;
    text.assign(rec);
    return st;
}
// Internal write into an array of fixed-length texts (std::string elements
// keep their lengths; fstring<N> elements, std::vector, std::span, std::array,
// array1 or fixed_array1 of them): record k goes into element k, padded with
// blanks; a record longer than its element is iostat_record_too_long (the
// element holds its first characters); more records than elements is
// iostat_end, the elements then holding the first records.  Elements past
// the last record are left as they were.  `written`, when given, receives
// the number of records placed.
template <class Texts, class... T>
int write_texts_counted(Texts&& texts, std::size_t* written, std::string_view fmt, const T&... xs) {
    const out_item items[] = {detail::out_of(xs)..., out_item{item_kind::i32, nullptr, 0, 0}};
    std::vector<std::string> recs;
    int st = format_records(fmt, std::span<const out_item>(items, sizeof...(T)), recs);
    auto* elems = std::data(texts);
    const std::size_t n = static_cast<std::size_t>(std::size(texts));
    std::size_t k = 0;
    for (; k < recs.size() && k < n; ++k) {
        auto& e = elems[k];
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(e)>, std::string>) assign_fixed(e, recs[k]);
        else e = recs[k];
        if (st == 0 && recs[k].size() > static_cast<std::size_t>(std::size(e))) st = iostat_record_too_long;
    }
    if (st == 0 && recs.size() > n) st = iostat_end;
    if (written) *written = k;
    return st;
}
template <class Texts, class... T>
int write_texts(Texts&& texts, std::string_view fmt, const T&... xs) {
    return write_texts_counted(texts, nullptr, fmt, xs...);
}
// read(record, fmt) items...: one record held in memory (an internal read).
template <class... T>
int read_fmt(std::string_view record, std::string_view fmt, T&... xs) {
    const in_item items[] = {detail::in_of(xs)..., in_item{item_kind::i32, nullptr, 0, 0}};
    return read_record(record, fmt, std::span<const in_item>(items, sizeof...(T)));
}
// read(unit, fmt) items...
template <class... T>
int read_fmt_unit(int unit, std::string_view fmt, T&... xs) {
    const in_item items[] = {detail::in_of(xs)..., in_item{item_kind::i32, nullptr, 0, 0}};
    return read_format_unit(unit, fmt, std::span<const in_item>(items, sizeof...(T)));
}
// read(text, *) items...: list-directed from a text in memory.
template <class... T>
int read_free(std::string_view text, T&... xs) {
    const in_item items[] = {detail::in_of(xs)..., in_item{item_kind::i32, nullptr, 0, 0}};
    const std::string_view recs[] = {text};
    return read_free_text(std::span<const std::string_view>(recs, 1), std::span<const in_item>(items, sizeof...(T)));
}
namespace detail {
template <class T>
void preset_free(T& x, int v) {
    if constexpr (std::is_arithmetic_v<T>) x = static_cast<T>(v);
    else
        for (auto& e : x) e = static_cast<std::remove_reference_t<decltype(e)>>(v);
}
// The same bits (a NaN read twice from one text is the same NaN).
template <class T>
bool same_bits_free(const T& x, const T& y) {
    if constexpr (std::is_arithmetic_v<T>) return std::memcmp(&x, &y, sizeof x) == 0;
    else return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
}
// The items that read_free_given takes: numbers, and vectors and arrays of
// numbers, which own their elements (a copy of a std::span or of a text
// would read into the caller's variable twice, or keep a null value of an
// empty text, and the null value would pass).
template <class T>
struct owned_numbers : std::false_type {};
template <class T, class A>
struct owned_numbers<std::vector<T, A>> : std::bool_constant<std::is_arithmetic_v<T>> {};
template <class T, std::size_t N>
struct owned_numbers<std::array<T, N>> : std::bool_constant<std::is_arithmetic_v<T>> {};
template <class T>
concept free_given_item = std::is_arithmetic_v<T> || owned_numbers<T>::value;
} // namespace detail
// read(text, *) items... as read_free, with one difference: a null value
// (an empty place between two commas, the places after a "/", "r*") fails
// with iostat_bad_value.  Free form leaves the variable of a null value as
// it was, so that a number the user left out would pass for whatever the
// variable held.  Numbers, and vectors and arrays of numbers (read whole;
// not views such as std::span, nor texts); the variables are set only when
// every one of them was read.
template <detail::free_given_item... T>
int read_free_given(std::string_view text, T&... xs) {
    // Two readings with different presets: a null value leaves them apart.
    std::tuple<T...> a{xs...}, b{xs...};
    std::apply([](auto&... v) { (detail::preset_free(v, 0), ...); }, a);
    std::apply([](auto&... v) { (detail::preset_free(v, 1), ...); }, b);
    const int st = std::apply([&](auto&... v) { return read_free(text, v...); }, a);
    if (st != 0) return st;
    std::apply([&](auto&... v) { return read_free(text, v...); }, b);
    const bool same = std::apply([&](const auto&... x) {
        return std::apply([&](const auto&... y) { return (detail::same_bits_free(x, y) && ...); }, b);
    }, a);
    if (!same) return iostat_bad_value;
    std::tie(xs...) = a;
    return 0;
}
// read(unit, *) items...: list-directed, continuing over as many records as needed.
template <class... T>
int read_free_unit_items(int unit, T&... xs) {
    const in_item items[] = {detail::in_of(xs)..., in_item{item_kind::i32, nullptr, 0, 0}};
    return read_free_unit(unit, std::span<const in_item>(items, sizeof...(T)));
}
// write(unit, *) items...
template <class... T>
int write_free(int unit, const T&... xs) {
    const out_item items[] = {detail::out_of(xs)..., out_item{item_kind::i32, nullptr, 0, 0}};
    return write_free_unit(unit, std::span<const out_item>(items, sizeof...(T)));
}
// The record of write(text, *) items...
template <class... T>
std::string free_text(const T&... xs) {
    const out_item items[] = {detail::out_of(xs)..., out_item{item_kind::i32, nullptr, 0, 0}};
    return free_format(std::span<const out_item>(items, sizeof...(T)));
}

// A real in a fixed field of w columns (w from 7 on) that keeps its value
// where Fw.d would give asterisks: Fw.d where it fits, else the same
// columns with fewer decimals (Fw.(d-1) ... Fw.0: 123456.7, 1234567.),
// else the exponent form ESw.(w-6) (ESw.(w-7) for a negative value, whose
// sign takes a column: 1.23E+07 in eight columns).  A reader of the fixed
// field takes each for the same number (a decimal point and an exponent
// written override those of the format).  A value that is not finite is
// written as Fw.d writes it (NaN, Infinity).
std::string fixed_field(float v, int w, int d);

// A real in w columns (w from 8 on) that a reader of numbers separated by
// blanks or signs takes apart from the field before it: Fw.d where it
// begins with a blank or a minus sign, else a blank and fixed_field(v, w-1,
// d) (Fw.d writes 100.7500 in eight columns, run into a neighbour that
// ends in a digit, and -100.7500 as asterisks: " 100.750", " -100.75").
std::string set_off_field(float v, int w, int d);

// An integer in a field of w columns that keeps its value where Iw would
// give asterisks: Iw where it fits, else all its digits with a blank before
// them (I5 writes 100000 as *****: " 100000"), which a reader of numbers
// separated by blanks still takes apart from the field before it.  With
// set_off, a value that fills the w columns is written after a blank too
// (" 10000" for I5), for a field that follows another number.
std::string integer_field(long long v, int w, bool set_off = false);

} // namespace krsl_text_records
