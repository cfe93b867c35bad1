// krsl_string_utilities: numbers in text.  Numbers of a line, numbers with a
// standard deviation in parentheses, a value with its deviation as text, a
// compact right-aligned real, and the column count of a numeric format.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "strings/KRSL_String_Utilities.h"

namespace krsl_string_utilities {

using krsl_text_records::adjustl;
using krsl_text_records::format;
using krsl_text_records::free_text;
using krsl_text_records::index;
using krsl_text_records::len_trim;
using krsl_text_records::padded;
using krsl_text_records::read_free;
using krsl_text_records::substr;
using krsl_text_records::trim;

namespace {

// x to the integer power n in single precision: binary powering of |n|, the
// reciprocal for a negative n (the run-time power of a real to an integer).
float powi(float x, int n) {
    unsigned int u = n < 0 ? 0u - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
    float y = (u % 2) ? x : 1.0f;
    while (u >>= 1) {
        x = x * x;
        if (u % 2) y = y * x;
    }
    return n < 0 ? 1.0f / y : y;
}

constexpr std::string_view number_chars = "0123456789.-";

// A number beyond the range of a real: the message of getnum says so.
constexpr std::string_view beyond_range = " is beyond the range of a real in GETNUM";

// One word of getnum.  Returns false (error pair set) when it is no number.
bool word_number(std::string_view w, float& value, int& ivalue) {
    for (char c : w)
        if (c != 'E' && number_chars.find(c) == std::string_view::npos) {
            set_err_string("The variable cannot be computed as a number in GETNUM ");
            return false;
        }
    const int lw = static_cast<int>(w.size());
    const bool neg = lw > 0 && w[0] == '-';
    const int start = neg ? 2 : 1;
    const int iexp = index(w, "E");
    const int mend = iexp > 0 ? iexp - 1 : lw;
    const int d = index(w, ".");
    int pw = d > 0 ? d - start - 1 : mend - start;
    float rv = 0.0f;
    // The integer part wraps like a 32-bit register on absurdly long digit strings.
    std::uint32_t iv = 0;
    for (int k = start; k <= mend; ++k) {
        const char c = w[static_cast<std::size_t>(k - 1)];
        if (c == '.') continue;
        if (c < '0' || c > '9') {
            set_err_string("Limits of digit variable exceeded in GETNUM");
            return false;
        }
        const int digit = c - '0';
        rv += static_cast<float>(digit) * powi(10.0f, pw);
        if (pw >= 0) iv = iv * 10u + static_cast<std::uint32_t>(digit);
        --pw;
    }
    int e = 0;
    bool eneg = false;
    if (iexp > 0) {
        int k = iexp + 1;
        if (k <= lw && w[static_cast<std::size_t>(k - 1)] == '-') {
            eneg = true;
            ++k;
        }
        for (; k <= lw; ++k) {
            const char c = w[static_cast<std::size_t>(k - 1)];
            if (c < '0' || c > '9') {
                set_err_string("Limits of digit variable exceeded in GETNUM");
                return false;
            }
            // Beyond a few hundred the power is infinite or zero anyway.
            if (e < 100000) e = e * 10 + (c - '0');
        }
    }
    const int ivs = static_cast<int>(iv);
    ivalue = neg ? static_cast<int>(0u - iv) : ivs;
    value = neg ? -rv : rv;
    if (iexp > 0) value = eneg ? value * (1.0f / powi(10.0f, e)) : value * powi(10.0f, e);
    // A number beyond the range of a real (1e39) is no number, as the words
    // NaN and Inf are not: it would pass on as Infinity.
    if (!std::isfinite(value)) {
        set_err_string("The number " + std::string(w) + std::string(beyond_range));
        value = 0.0f;
        ivalue = 0;
        return false;
    }
    return true;
}

// One part of getnum_std: exactly one number, no failure.
bool one_number(std::string_view part, float& value) {
    krsl_text_records::fixed_array1<float, 1, 2> v;
    krsl_text_records::fixed_array1<int, 1, 2> iv;
    int n = 0;
    getnum(part, v, iv, n);
    value = v(1);
    return !err_string && n == 1;
}

} // namespace

bool number_beyond_range() { return err_string && err_string_mess.view().find(beyond_range) != std::string_view::npos; }

void getnum(std::string_view line, vec_view<float> vet, vec_view<int> ivet, int& n) {
    init_err_string();
    n = 0;
    for (long k = 1; k <= vet.size(); ++k) vet(k) = 0.0f;
    for (long k = 1; k <= ivet.size(); ++k) ivet(k) = 0;
    const long capacity = std::min(vet.size(), ivet.size());
    std::string work = u_case(line);
    std::string word(work.size(), ' ');
    while (true) {
        int rest = 0, wl = 0;
        cutst(work, &rest, word, &wl);
        if (wl == 0) return;
        float value = 0.0f;
        int ivalue = 0;
        if (!word_number(std::string_view(word).substr(0, static_cast<std::size_t>(wl)), value, ivalue)) return;
        if (n >= capacity) {
            set_err_string(format("(a,i0,a)", "More than ", static_cast<int>(capacity), " numbers in the line for GETNUM"));
            return;
        }
        ++n;
        ivet(n) = ivalue;
        vet(n) = value;
        if (rest == 0) return;
    }
}

void getnum_std(std::string_view line, vec_view<float> value, vec_view<float> std, int& n) {
    init_err_string();
    n = 0;
    for (long k = 1; k <= value.size(); ++k) value(k) = 0.0f;
    for (long k = 1; k <= std.size(); ++k) std(k) = 0.0f;
    if (len_trim(line) == 0) {
        set_err_string("Blank line");
        return;
    }
    const long capacity = std::min(value.size(), std.size());
    std::string work(line);
    int cut = index(work, "!");
    if (cut == 0) cut = index(work, "#");
    if (cut > 0) std::fill(work.begin() + (cut - 1), work.end(), ' ');
    work = adjustl(work);
    std::string word(work.size(), ' ');
    while (len_trim(work) > 0) {
        int wl = 0;
        cutst(work, nullptr, word, &wl);
        const std::string_view w = std::string_view(word).substr(0, static_cast<std::size_t>(wl));
        const int p = index(w, "(");
        const int q = index(w, ")");
        if (q < p || (q > 0 && p == 0)) {
            set_err_string("Wrong format using Standard values");
            return;
        }
        const std::string_view vpart = p == 0 ? w : w.substr(0, static_cast<std::size_t>(p - 1));
        float v = 0.0f;
        // (a number beyond the range of a real keeps the message naming it)
        if (!one_number(vpart, v)) {
            if (!number_beyond_range()) set_err_string("Bad format");
            return;
        }
        if (n >= capacity) {
            set_err_string(format("(a,i0,a)", "More than ", static_cast<int>(capacity), " numbers in the line for GETNUM_STD"));
            return;
        }
        ++n;
        value(n) = v;
        std(n) = 0.0f;
        if (p == 0) continue;
        float s = 0.0f;
        if (!one_number(substr(w, p + 1, q - 1), s)) {
            if (!number_beyond_range()) set_err_string("Bad format");
            return;
        }
        // The deviation is in units of the last digit of the value: of its
        // mantissa when the value carries an exponent (1.0000000E30(10),
        // as CIF writes it, is 1E30 with 1E24; 12E3(2) is 12000 with 2000).
        const int d = index(vpart, ".");
        int x = 0;
        for (int k = 1; k <= static_cast<int>(vpart.size()) && x == 0; ++k)
            if (const char c = vpart[static_cast<std::size_t>(k - 1)]; c == 'E' || c == 'e' || c == 'D' || c == 'd') x = k;
        if (x == 0) {
            std(n) = d > 0 ? s / powi(10.0f, p - d - 1) : s;
        } else {
            float power = 0.0f;
            if (!one_number(vpart.substr(static_cast<std::size_t>(x)), power)) {
                set_err_string("Bad format");
                return;
            }
            const int decimals = d > 0 && d < x ? x - d - 1 : 0;
            const double deviation =
                static_cast<double>(s) * std::pow(10.0, static_cast<double>(std::lround(power)) - decimals);
            // A deviation beyond the range of a real (1.0E38(99) is 1E38
            // with 9.9E38) is no number, as a value beyond it is not: it
            // would pass on as Infinity.  The value stays counted.
            if (!(std::fabs(deviation) <= static_cast<double>(std::numeric_limits<float>::max()))) {
                set_err_string("The number " + std::string(w) + std::string(beyond_range));
                return;
            }
            std(n) = static_cast<float>(deviation);
        }
    }
}

fstring<40> rformat(float value, int w) {
    fstring<40> r;
    if (w < 1) return r;
    if (w > 40) w = 40;
    if (std::isnan(value) || std::isinf(value)) {
        r.set_sub(std::max(w - 2, 1), w, std::string_view(std::isnan(value) ? "NaN" : "INF").substr(w < 3 ? static_cast<std::size_t>(3 - w) : 0));
        return r;
    }
    float x = value + 0.001f;
    float limit = 0.0f;
    int s = 0;
    if (x > 0.0f) {
        limit = powi(10.0f, w - 1) - 1.0f;
    } else {
        limit = powi(10.0f, w - 2) - 1.0f;
        s = 1;
        x = std::fabs(x);
    }
    std::string fmt;
    if (x > limit) {
        // An exponent form needs at least one digit after the point: (E7.0)
        // is no valid edit descriptor.
        int d = w - s - 6;
        if (d < 1) d = 1;
        fmt = format("(a,i0,a,i0,a)", "(E", w, ".", d, ")");
    } else {
        int l = 2;
        do {
            x = x / 10.0f;
            ++l;
        } while (x > 1.0f);
        const int d = std::max(w - s - l, 0);
        fmt = format("(a,i0,a,i0,a)", "(F", w, ".", d, ")");
    }
    std::string field(static_cast<std::size_t>(w), ' ');
    krsl_text_records::write_text(field, fmt, value);
    r.set_sub(1, w, field);
    return r;
}

namespace {

// The decimals i of a value with the deviation std (std above 0) and the
// digits n of the deviation in units of the last of them: 10 times the
// deviation until it is 2 or more, its whole part rounded up unless the
// excess is at most 0.09999, and 20 below a unit taken as 2 with one
// decimal less; so one or two digits, 2 to 20, for a deviation below 2.
struct deviation_digits {
    int decimals = 0;
    std::string digits;
};
deviation_digits digits_of_deviation(float std) {
    float c = std;
    int i = 0;
    while (c < 2.0f) {
        c = c * 10.0f;
        ++i;
    }
    // The digits of the deviation, kept in a real: a deviation of 2^31
    // or more has more digits than a 4-byte integer holds.
    const float tc = std::trunc(c);
    double n = tc;
    if (c - tc > 0.09999f) n += 1.0;
    if (n == 20.0 && std < 1.0f) {
        n = 2.0;
        --i;
    }
    std::string digits = format("(f0.0)", n);
    if (!digits.empty() && digits.back() == '.') digits.pop_back();
    return {i, digits};
}

// The value in fixed point with i decimals (a whole number without its
// point), in a field that holds its sign, every digit of its integer part,
// the point and the decimals: the length of the free form falls short of a
// large value written in exponent form (1E13 with a deviation of 1E7 gave
// asterisks).
std::string fixed_value(double value, int i) {
    const int k = len_trim(adjustl(free_text(static_cast<float>(value))));
    int digits_before = 1;
    for (double t = 10.0; t <= std::fabs(value) && digits_before < 40; t *= 10.0) ++digits_before;
    const int width = std::max(k - i < 6 ? i + 6 : k, digits_before + i + 2);
    std::string v = trim(adjustl(format(format("(a,i0,a,i0,a)", "(f", width, ".", i, ")"), value)));
    if (!v.empty() && v.back() == '.') v.pop_back();
    return v;
}

// A value with its deviation whose fixed form does not fit its text (1E30
// with 1E24: 31 digits and a deviation of 25, asterisks in a text of 40) is
// written in exponent form: the mantissa of 1 to 10 with its decimals, the
// exponent, and the deviation in units of the mantissa's last digit,
// 1.0000000E30(10), as a CIF number carries its standard uncertainty
// (getnum_std reads it back; no "+" in the exponent, which getnum does not
// read).
std::string exponent_value(double value, float std) {
    int e = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    for (int pass = 0; pass < 2; ++pass) {
        const double scale = std::pow(10.0, e);
        const deviation_digits d = digits_of_deviation(static_cast<float>(static_cast<double>(std) / scale));
        const std::string m = fixed_value(value / scale, std::max(d.decimals, 0));
        const std::string whole = m.substr(m[0] == '-' ? 1 : 0, 2);
        if (pass == 0 && whole == "10") {
            ++e; // the mantissa rounded up to 10
            continue;
        }
        return trim(pack_string(m + "E" + format("(i0)", e) + "(" + d.digits + ")"));
    }
    return std::string();
}

} // namespace

void setnum_std(float value, float std, text_out text) {
    text.assign("");
    if (std < 0.0f) {
        set_err_string("A negative standard deviation was passed on SetNum_Std procedure!");
        return;
    }
    std::string result;
    // A deviation that is no number or infinite has no digits: the value is
    // written alone and the error pair says why.
    const bool finite_std = std::isfinite(std);
    if (!finite_std) set_err_string("A standard deviation that is not finite was passed on SetNum_Std procedure!");
    bool with_deviation = false;
    if (std::fabs(std) < 1.0e-8f) {
        // A negative value is its sign before the text of its magnitude: the
        // form of width 8 gives the sign one of its columns, which would
        // write -0.12345 as -0.1235 where 0.12345 keeps its five decimals.
        result = value < 0.0f && std::isfinite(value) ? "-" + trim(adjustl(rformat(-value, 8)))
                                                      : trim(adjustl(rformat(value, 8)));
        // A value below the last decimal of that form (1.5E-20 with 3E-23
        // written 0.00000) would be lost: a value with a deviation above 0
        // is written in exponent form, with the deviation where it counts
        // (1.500E-20(3)) and alone where it is below 1e-6 of the value
        // (1.50000E-20).  A value without deviation keeps the fixed form: it
        // is one the run did not refine, often a computed 0 that carries
        // its rounding (an angle of 1.75E-15 degrees), which reads 0.
        if (std > 0.0f && value != 0.0f && std::isfinite(value) &&
            result.find_first_of("123456789") == std::string::npos) {
            with_deviation = std::fabs(value / std) <= 1.0e6f;
            // (six digits, as the fixed form gives a value of 1 to 10)
            result = with_deviation ? exponent_value(value, std) : trim(adjustl(format("(es12.5)", value)));
        }
    } else if (!finite_std || std::fabs(value / std) > 1.0e6f ||
               std::fabs(value) < std::numeric_limits<float>::min()) {
        if (std::fabs(value) > 999999.0f)
            result = trim(adjustl(free_text(value)));
        else
            result = trim(adjustl(format("(f16.5)", value)));
    } else {
        with_deviation = true;
        const deviation_digits d = digits_of_deviation(std);
        result = trim(pack_string(fixed_value(value, d.decimals) + "(" + d.digits + ")"));
    }
    if (result.empty() || result[0] != '-') result = " " + result;
    // (the fixed form where it fits, as every shorter number is written)
    if (result.size() > text.room() && with_deviation && std::isfinite(value)) {
        std::string e = exponent_value(value, std);
        if (e.empty() || e[0] != '-') e = " " + e;
        if (e.size() <= text.room()) result = e;
    }
    if (result.size() > text.room()) {
        // The text cannot hold the number: asterisks, as a numeric field too
        // narrow for its value, rather than a number cut into another one.
        text.assign(std::string(text.room(), '*'));
        set_err_string("The text is too short for the value in SetNum_Std");
        return;
    }
    text.assign(result);
}

void numcol_from_numfmt(std::string_view text, int& n_col) {
    n_col = 0;
    std::string s = trim(pack_string(u_case(adjustl(text))));
    s = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
    bool bad = false;
    std::size_t from = 0;
    while (true) {
        std::size_t comma = s.find(',', from);
        std::string item = s.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        item = item.substr(0, std::min<std::size_t>(item.size(), 10));
        const int dot = index(item, ".");
        if (dot > 0) item = item.substr(0, static_cast<std::size_t>(dot - 1));
        const int j = krsl_text_records::scan(item, "FIGEX");
        if (j == 0) {
            bad = true;
            break;
        }
        int count = 0;
        if (j == 1) {
            std::string rest = item;
            rest[0] = ' ';
            int width = 0;
            if (read_free(rest, width) != 0) width = 0;
            count = width;
        } else if (item[static_cast<std::size_t>(j - 1)] == 'X') {
            int nx = 0;
            if (read_free(item.substr(0, static_cast<std::size_t>(j - 1)), nx) != 0) nx = 0;
            count = nx;
        } else {
            int rep = 0, width = 0;
            if (read_free(item.substr(0, static_cast<std::size_t>(j - 1)), rep) != 0 ||
                read_free(item.substr(static_cast<std::size_t>(j)), width) != 0)
                count = 0;
            else
                count = rep * width;
        }
        n_col += count;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (bad) n_col = 0;
    if (n_col == 0) set_err_string("Illegal format string passed to subroutine:  NumCol_from_NumFmt");
}

} // namespace krsl_string_utilities
