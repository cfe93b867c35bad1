// Editing of numbers, logicals and texts by single edit descriptors, and the
// conversion of input fields to values.
//
// Decimal digits always come from the exact binary value, correctly rounded
// (ties to even, as C's printf does): through std::to_chars with a
// precision, or, for fixed-point fields of up to 9 decimals of values below
// 10^9, from the same rounding made in integers (small_fixed_digits); input
// fields go through std::from_chars, which rounds the decimal value
// correctly to the target type.  The layout rules are those of the Fortran
// standard (ISO/IEC 1539-1, clause "Numeric editing"), with the choices of the
// GNU Fortran runtime where the standard leaves them open: a minus sign on
// negative zero and on negative values that round to zero, optional leading
// zeros dropped only when the field is too narrow, three-digit exponents
// written without their letter, "Infinity", "Inf" and "NaN" for the
// non-finite values.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "text_records/KRSL_Text_Records_Format_Edit.h"

namespace krsl_text_records::format_detail {

namespace {

// A double has at most 767 significant decimal digits and 1074 decimals;
// beyond these limits every digit is a zero.
constexpr int max_sig = 800;
constexpr int max_decimals = 1100;
constexpr int scratch_size = max_decimals + 340;

thread_local char conv_buf[scratch_size + 16];
thread_local std::vector<char> digit_store(scratch_size + 16);

// Room for n digits (a field may ask for any number of them).
char* digit_room(std::size_t n) {
    if (digit_store.size() < n + 16) digit_store.resize(n + 16);
    return digit_store.data();
}

// Digits of a decimal value: value = 0.d[0]d[1]...d[n-1] x 10^exp, or, for
// fixed-point digits, value = d x 10^-frac.
struct digit_run {
    const char* d;
    int n;
    int exp;
};

// |x| (finite, > 0) rounded to nsig >= 1 significant digits.  The digits
// are padded with zeros beyond what a double can hold.
digit_run sig_digits(double ax, int nsig) {
    char* digit_buf = digit_room(static_cast<std::size_t>(std::max(nsig, 1)) + 1);
    int prec = std::min(nsig, max_sig) - 1;
    auto r = std::to_chars(conv_buf, conv_buf + scratch_size, ax, std::chars_format::scientific, prec);
    const char* p = conv_buf;
    int n = 0;
    digit_buf[n++] = *p++;
    if (p < r.ptr && *p == '.') {
        ++p;
        while (p < r.ptr && *p != 'e') digit_buf[n++] = *p++;
    }
    ++p; // 'e'
    int ex = 0;
    bool eneg = *p == '-';
    ++p;
    while (p < r.ptr) ex = ex * 10 + (*p++ - '0');
    if (eneg) ex = -ex;
    while (n < nsig) digit_buf[n++] = '0';
    return {digit_buf, n, ex + 1};
}

// The decimal exponent E of |x| (finite, > 0): 10^(E-1) <= |x| < 10^E.
// Forty digits never round up to the next power of ten for a double.
int decimal_exponent(double ax) { return sig_digits(ax, 40).exp; }

// The digits of fixed_digits(ax, p) for 0 <= p <= 9 and ax < 10^9, the
// fields that the files and listings write most: D = ax x 10^p rounded is
// below 10^18, and it is rounded exactly in integers from the binary value
// (ax = m 2^-s with m < 2^53 and s >= 23, so m 10^p < 2^83), ties to even
// as to_chars rounds.  The same digits as to_chars's general conversion,
// without its cost: a million records of (3f10.4,i8) are written in 0.73 of
// the time.  False for other values, which to_chars writes.
bool small_fixed_digits(double ax, int p, digit_run& out) {
    if (!(p >= 0 && p <= 9 && ax >= 0.0 && ax < 1e9)) return false;
    static constexpr unsigned long long powers[10] = {1ULL,       10ULL,       100ULL,       1000ULL,
                                                      10000ULL,   100000ULL,   1000000ULL,   10000000ULL,
                                                      100000000ULL, 1000000000ULL};
    // (without the sign: a negative zero passes the test above)
    const unsigned long long bits = std::bit_cast<unsigned long long>(ax) & ~(1ULL << 63);
    const int biased = static_cast<int>(bits >> 52);
    const unsigned long long fraction = bits & ((1ULL << 52) - 1);
    // ax = m 2^-s (a subnormal value: no implicit bit, s = 1074)
    const unsigned long long m = biased == 0 ? fraction : fraction | (1ULL << 52);
    const int s = biased == 0 ? 1074 : 1075 - biased;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * powers[p];
    unsigned long long d = 0;
    if (s < 127) {
        const unsigned __int128 q = scaled >> s, r = scaled - (q << s);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (s - 1);
        d = static_cast<unsigned long long>(q);
        if (r > half || (r == half && (d & 1ULL) != 0)) ++d;
    } // (else ax 10^p < 2^83 2^-127, below one half: D = 0)
    char* digit_buf = digit_room(static_cast<std::size_t>(p) + 340);
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, d);
    const int n = static_cast<int>(r.ptr - text);
    // (as many digits as to_chars writes: at least one before the point)
    const int zeros = std::max(p + 1 - n, 0);
    std::memset(digit_buf, '0', static_cast<std::size_t>(zeros));
    std::memcpy(digit_buf + zeros, text, static_cast<std::size_t>(n));
    out = {digit_buf, zeros + n, 0};
    return true;
}

// |x| (finite, >= 0) rounded at p decimals (p may be negative: rounding to
// tens, hundreds, ...): digits D with value D x 10^-p, at least one digit.
digit_run fixed_digits(double ax, int p) {
    if (digit_run fast{}; small_fixed_digits(ax, p, fast)) return fast;
    if (p >= 0) {
        char* digit_buf = digit_room(static_cast<std::size_t>(p) + 340);
        int prec = std::min(p, max_decimals);
        auto r = std::to_chars(conv_buf, conv_buf + scratch_size, ax, std::chars_format::fixed, prec);
        int n = 0;
        for (const char* q = conv_buf; q < r.ptr; ++q)
            if (*q != '.') digit_buf[n++] = *q;
        for (int k = prec; k < p; ++k) digit_buf[n++] = '0';
        return {digit_buf, n, 0};
    }
    // Rounding to a position left of the decimal point.
    char* digit_buf = digit_room(400);
    if (ax == 0) {
        digit_buf[0] = '0';
        return {digit_buf, 1, 0};
    }
    int e = decimal_exponent(ax);
    int nsig = e + p; // digits at the positions 10^-p and above
    if (nsig >= 1) {
        digit_run s = sig_digits(ax, nsig);
        char* db = digit_room(static_cast<std::size_t>(s.n) + 1);
        if (s.exp > e) db[s.n++] = '0'; // 99.7 -> 100: one more digit
        return {db, s.n, 0};
    }
    if (nsig == 0) {
        // 0.1 <= ax / 10^-p < 1: rounds to 1 above one half, ties to even (0).
        digit_run s = sig_digits(ax, 40);
        bool above = s.d[0] > '5';
        if (s.d[0] == '5')
            for (int k = 1; k < s.n; ++k)
                if (s.d[k] != '0') above = true;
        char* db = digit_room(1);
        db[0] = above ? '1' : '0';
        return {db, 1, 0};
    }
    digit_buf[0] = '0';
    return {digit_buf, 1, 0};
}

void put_justified(std::string& out, std::string_view body, int w) {
    if (w <= 0) {
        out += body;
    } else if (static_cast<int>(body.size()) > w) {
        out.append(static_cast<std::size_t>(w), '*');
    } else {
        out.append(static_cast<std::size_t>(w) - body.size(), ' ');
        out += body;
    }
}

thread_local std::string body_buf;

// The fixed-point text of |x| x 10^k with d decimals, sign included; with
// keep_zero the zero before the point of a value below one is always there,
// otherwise only when the width allows (w > 0) or when d == 0.
void fixed_body(std::string& b, double x, int w, int d, int k, bool plus, bool keep_zero) {
    bool neg = std::signbit(x);
    digit_run r = fixed_digits(std::fabs(x), d + k);
    int intn = r.n - d; // digits before the point (may be <= 0)
    int lead = 0;
    while (intn > 0 && r.d[lead] == '0') {
        ++lead;
        --intn;
    }
    if (intn < 0) intn = 0;
    b.clear();
    if (neg) b += '-';
    else if (plus) b += '+';
    bool zero = intn == 0;
    if (zero) {
        int len = static_cast<int>(b.size()) + 1 + d;
        if (d == 0 || keep_zero || (w > 0 && len + 1 <= w)) b += '0';
    } else {
        b.append(r.d + lead, static_cast<std::size_t>(intn));
    }
    b += '.';
    // fraction: the last d digits, with leading zeros when there are fewer
    int have = r.n - lead - intn;
    if (have < d) b.append(static_cast<std::size_t>(d - have), '0');
    b.append(r.d + (r.n - std::min(have, d)), static_cast<std::size_t>(std::min(have, d)));
}

void edit_special(std::string& out, double x, int w, bool plus) {
    if (std::isnan(x)) {
        if (w > 0 && w < 3) out.append(static_cast<std::size_t>(w), '*');
        else put_justified(out, "NaN", w);
        return;
    }
    bool neg = std::signbit(x);
    bool sgn = neg || plus;
    if (w <= 0) {
        if (sgn) out += neg ? '-' : '+';
        out += "Inf";
        return;
    }
    if (w < 3 || (w == 3 && neg)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    std::string_view word = w > (sgn ? 8 : 7) ? "Infinity" : "Inf";
    int len = static_cast<int>(word.size()) + (sgn && w > 3 ? 1 : 0);
    out.append(static_cast<std::size_t>(w - len), ' ');
    if (sgn && w > 3) out += neg ? '-' : '+';
    out += word;
}

void append_uint(std::string& b, unsigned long long u, int min_digits) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, u);
    int n = static_cast<int>(r.ptr - buf);
    if (n < min_digits) b.append(static_cast<std::size_t>(min_digits - n), '0');
    b.append(buf, static_cast<std::size_t>(n));
}

// The mantissa of Ew.d and Dw.d editing with the scale factor k
// (-d < k < d + 2), appended to b: with k <= 0 a point, -k zeros and d + k
// digits (the zero before the point is optional and not written), with
// k > 0 k digits, a point and d - k + 1 digits.  Returns the exponent.
int scaled_mantissa(std::string& b, double ax, int d, int k) {
    int nsig = k <= 0 ? d + k : d + 1;
    digit_run r{};
    if (ax == 0) {
        char* db = digit_room(static_cast<std::size_t>(nsig));
        std::fill(db, db + nsig, '0');
        r = {db, nsig, k};
    } else {
        r = sig_digits(ax, nsig);
    }
    if (k <= 0) {
        b += '.';
        b.append(static_cast<std::size_t>(-k), '0');
        b.append(r.d, static_cast<std::size_t>(nsig));
    } else {
        b.append(r.d, static_cast<std::size_t>(k));
        b += '.';
        b.append(r.d + k, static_cast<std::size_t>(d - k + 1));
    }
    return r.exp - k;
}

} // namespace

// ---- output -----------------------------------------------------------------------

void edit_int(std::string& out, long long v, int w, int m, bool plus) {
    std::string& b = body_buf;
    b.clear();
    if (!(m == 0 && v == 0)) {
        unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        if (v < 0) b += '-';
        else if (plus) b += '+';
        append_uint(b, u, m);
    }
    if (w == 0 && b.empty()) b = " "; // I0.0 of zero: one blank
    put_justified(out, b, w);
}

void edit_fixed(std::string& out, double x, int w, int d, int k, bool plus) {
    if (!std::isfinite(x)) {
        edit_special(out, x, w, plus);
        return;
    }
    fixed_body(body_buf, x, w, d, k, plus, false);
    put_justified(out, body_buf, w);
}

bool edit_exponent(std::string& out, double x, int w, int d, int e, int k, char variant, bool plus) {
    if (!std::isfinite(x)) {
        edit_special(out, x, w, plus);
        return true;
    }
    if ((variant == 'E' || variant == 'D') && !(k > -d && k < d + 2)) return false;
    bool neg = std::signbit(x);
    double ax = std::fabs(x);
    std::string& b = body_buf;
    b.clear();
    if (neg) b += '-';
    else if (plus) b += '+';

    int ex = 0; // the exponent written
    std::size_t sign_len = b.size();
    bool optional_zero = false;
    if (variant == 'E' || variant == 'D') {
        optional_zero = k <= 0;
        ex = scaled_mantissa(b, ax, d, k);
    } else {
        int before = 1; // digits before the point
        digit_run r{};
        if (ax == 0) {
            char* db = digit_room(static_cast<std::size_t>(d) + 1);
            std::fill(db, db + d + 1, '0');
            r = {db, d + 1, 1};
        } else if (variant == 'S') {
            r = sig_digits(ax, d + 1);
        } else {
            int e10 = decimal_exponent(ax);
            before = ((e10 - 1) % 3 + 3) % 3 + 1;
            r = sig_digits(ax, before + d);
            if (r.exp > e10) {
                // rounded up to the next power of ten: 1 followed by zeros
                before = ((r.exp - 1) % 3 + 3) % 3 + 1;
                char* db = digit_room(static_cast<std::size_t>(before + d));
                std::fill(db, db + before + d, '0');
                db[0] = '1';
                r = {db, before + d, r.exp};
            }
        }
        ex = ax == 0 ? 0 : r.exp - before;
        b.append(r.d, static_cast<std::size_t>(before));
        b += '.';
        b.append(r.d + before, static_cast<std::size_t>(d));
    }
    // the exponent part
    unsigned aex = static_cast<unsigned>(ex < 0 ? -ex : ex);
    char letter = variant == 'D' ? 'D' : 'E';
    if (e > 0) {
        unsigned lim = 1;
        for (int k2 = 0; k2 < e && lim <= 1000000000u; ++k2) lim *= 10;
        if (e <= 9 && aex >= lim) {
            out.append(static_cast<std::size_t>(w), '*');
            return true;
        }
        b += letter;
        b += ex < 0 ? '-' : '+';
        append_uint(b, aex, e);
    } else if (aex <= 99) {
        b += letter;
        b += ex < 0 ? '-' : '+';
        append_uint(b, aex, 2);
    } else if (aex <= 999) {
        b += ex < 0 ? '-' : '+';
        append_uint(b, aex, 3);
    } else {
        out.append(static_cast<std::size_t>(w), '*');
        return true;
    }
    if (optional_zero && (w <= 0 || static_cast<int>(b.size()) + 1 <= w)) b.insert(sign_len, 1, '0');
    put_justified(out, b, w);
    return true;
}

namespace {

// 10^d in the arithmetic of the type, as a loop of products.
template <class T>
T power_of_ten(int d) {
    T r = 1;
    for (int i = 0; i < (d >= 0 ? d : -d); ++i) r *= 10;
    return d >= 0 ? r : T(1) / r;
}

// The choice between fixed point and exponent form of the G editing of
// |x| = m with d significant digits: the number of decimals of the fixed
// point form, or -1 for the exponent form.  The magnitude is compared with
// the rounding boundaries 10^k (1 - 0.5 10^-d) computed in the precision of
// the value, as the GNU Fortran runtime does (a value that equals a boundary
// in that precision counts as rounding up).
template <class T>
int general_decimals(T m, int d) {
    if (d == 0) return -1;
    volatile T exp_d = power_of_ten<T>(d);
    volatile T r_sc = T(1) - T(0.5) / exp_d;
    volatile T temp = static_cast<T>(0.1 * static_cast<double>(r_sc));
    if (m > 0 && (m < temp || T(0.5) >= exp_d - m)) return -1;
    if (m == 0) return d - 1;
    int mid = 0, low = 0, high = d + 1, lbound = 0, ubound = d + 1;
    while (low <= high) {
        mid = (low + high) / 2;
        temp = power_of_ten<T>(mid - 1) * r_sc;
        if (m < temp) {
            ubound = mid;
            if (ubound == lbound + 1) break;
            high = mid - 1;
        } else if (m > temp) {
            lbound = mid;
            if (ubound == lbound + 1) {
                ++mid;
                break;
            }
            low = mid + 1;
        } else {
            ++mid;
            break;
        }
    }
    return d - mid + 1;
}

int general_decimals(double x, int d, bool is_double) {
    return is_double ? general_decimals<double>(std::fabs(x), d)
                     : general_decimals<float>(std::fabs(static_cast<float>(x)), d);
}

// A real of the free form; e_decimals: the decimals of the exponent form.
void list_real(std::string& out, double x, bool is_double, int e_decimals) {
    const int w = is_double ? 25 : 16;
    const int dg = is_double ? 17 : 9;
    const int e = is_double ? 3 : 2;
    const int n = e + 2;
    if (!std::isfinite(x)) {
        edit_special(out, x, w, false);
        return;
    }
    int fd = general_decimals(x, dg, is_double);
    if (fd < 0) {
        edit_exponent(out, x, w, e_decimals, e, 1, 'E', false);
        return;
    }
    edit_fixed(out, x, w - n, fd, 0, false);
    out.append(static_cast<std::size_t>(n), ' ');
}

} // namespace

bool edit_general(std::string& out, double x, int w, int d, int e, int k, bool plus, bool is_double) {
    if (w == 0) {
        // G0 and G0.d: the shortest field that shows d significant digits
        // (without d, or with G0.0: 9 for single, 17 for double precision).
        if (!std::isfinite(x)) {
            edit_special(out, x, 0, plus);
            return true;
        }
        int dg = d > 0 ? d : (is_double ? 17 : 9);
        double ax = std::fabs(x);
        int ex = ax == 0 ? 1 : sig_digits(ax, dg).exp;
        if (ax == 0 || (ex >= 0 && ex <= dg)) {
            // the fixed-point form, which the scale factor does not touch
            fixed_body(body_buf, x, 0, ax == 0 ? dg - 1 : dg - ex, 0, plus, true);
            out += body_buf;
            return true;
        }
        // The exponent form is E editing with the scale factor; without d a
        // positive scale factor gives one digit fewer (the digit it moves
        // before the point); an exponent of zero is not written, and the
        // exponent has as many digits as it needs unless Ee asks for more.
        int de = d <= 0 && k > 0 ? dg - 1 : dg;
        if (!(k > -de && k < de + 2)) return false;
        std::string& b = body_buf;
        b.clear();
        if (std::signbit(x)) b += '-';
        else if (plus) b += '+';
        const std::size_t sign_len = b.size();
        if (k <= 0) b += '0';
        int xe = scaled_mantissa(b, ax, de, k);
        if (xe != 0) {
            unsigned long long axe = static_cast<unsigned long long>(xe < 0 ? -xe : xe);
            int digits = 1;
            for (unsigned long long t = axe; t >= 10; t /= 10) ++digits;
            if (e > 0 && digits > e) {
                out.append(sign_len + static_cast<std::size_t>(de) + 1, '*');
                return true;
            }
            b += 'E';
            b += xe < 0 ? '-' : '+';
            append_uint(b, axe, e > 0 ? e : 1);
        }
        out += b;
        return true;
    }
    if (d < 0) return false;
    if (!std::isfinite(x)) {
        edit_special(out, x, w, plus);
        return true;
    }
    int fd = general_decimals(x, d, is_double);
    if (fd < 0) return edit_exponent(out, x, w, d, e, k, 'E', plus);
    // the blanks that stand for the exponent, fewer in a narrow field
    int n = e > 0 ? e + 2 : 4;
    if (n >= w) n = w - 1;
    int fw = w - n;
    fixed_body(body_buf, x, fw, fd, 0, plus, false);
    if (static_cast<int>(body_buf.size()) > fw) {
        out.append(static_cast<std::size_t>(w), '*');
        return true;
    }
    out.append(static_cast<std::size_t>(fw) - body_buf.size(), ' ');
    out += body_buf;
    out.append(static_cast<std::size_t>(n), ' ');
    return true;
}

void edit_logical(std::string& out, bool v, int w) {
    if (w > 1) out.append(static_cast<std::size_t>(w - 1), ' ');
    out += v ? 'T' : 'F';
}

void edit_text(std::string& out, std::string_view s, int w) {
    if (w < 0) {
        out += s;
    } else if (static_cast<std::size_t>(w) > s.size()) {
        out.append(static_cast<std::size_t>(w) - s.size(), ' ');
        out += s;
    } else {
        out += s.substr(0, static_cast<std::size_t>(w));
    }
}

// The free form writes a real as the G editing 1PGw.dEe with d-1 digits after
// the point in exponent form: w 16, d 9, e 2 for single precision; w 25, d 17,
// e 3 for double precision (the digits that identify every value of the kind).
void edit_list_real(std::string& out, double x, bool is_double) { list_real(out, x, is_double, is_double ? 16 : 8); }

// The parts of a complex number keep d digits after the point in exponent
// form (one more than a real), without the blanks that follow a fixed-point
// form; the whole is right-justified in 2w+3 columns.
void edit_list_complex(std::string& out, double re, double im, bool is_double) {
    const int w = is_double ? 25 : 16;
    std::string t = "(";
    std::string part;
    for (int k = 0; k < 2; ++k) {
        part.clear();
        list_real(part, k == 0 ? re : im, is_double, is_double ? 17 : 9);
        std::size_t a = part.find_first_not_of(' ');
        std::size_t z = part.find_last_not_of(' ');
        if (a != std::string::npos) t.append(part, a, z - a + 1);
        t += k == 0 ? ',' : ')';
    }
    put_justified(out, t, 2 * w + 3);
}

// ---- input ------------------------------------------------------------------------
//
// The fields of a format are read as the GNU Fortran runtime reads them,
// character by character and by position: blanks before the sign, right
// after the sign and right after an exponent letter are passed over; any
// other blank of the field is ignored (BN) or a zero (BZ).  A field that
// holds no blank inside is converted as it stands.

namespace {

thread_local std::string field_buf;
thread_local std::string canon_buf;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_word(std::string_view s, std::size_t p, std::string_view word) {
    if (s.size() - p < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower(s[p + k]) != word[k]) return false;
    return true;
}

// The largest decimal exponent a field of a format may carry, the implied
// decimals and the scale factor taken into account (that of the GNU Fortran
// runtime): beyond it the field is a bad value, not an infinity or a zero.
constexpr long long max_field_exponent = 9999;

// Inf, Infinity, NaN or NaN(...) of a field of a format (t begins with the
// word): letters and digits only; the text in parentheses is ignored, and so
// is what follows it.
template <class T>
int field_non_finite(std::string_view t, bool neg, T& v) {
    char word[9];
    std::size_t len = 0;
    int paren = 0; // 1 inside the parentheses, 2 after them
    for (char c : t) {
        if (c == '(') {
            if (paren) return iostat_bad_value;
            paren = 1;
        } else if (c == ')') {
            if (paren != 1) return iostat_bad_value;
            paren = 2;
        } else if (!is_alnum(c)) {
            return iostat_bad_value;
        } else if (paren == 0) {
            if (len == sizeof word) return iostat_bad_value;
            word[len++] = lower(c);
        }
    }
    if (paren == 1) return iostat_bad_value;
    const std::string_view w(word, len);
    T r;
    if ((w == "inf" || w == "infinity") && paren == 0) r = std::numeric_limits<T>::infinity();
    else if (w == "nan") r = std::numeric_limits<T>::quiet_NaN();
    else return iostat_bad_value;
    v = neg ? -r : r;
    return 0;
}

// A real number in its text form, without blanks: [sign] digits [. digits]
// [exponent], the exponent a letter E, D or Q with an optional signed
// integer, or a sign and an integer alone ("1.5+3"); also Inf, Infinity and
// NaN.  edit: a field of a format (no mantissa digit needed, a bounded
// exponent, the non-finite words of field_non_finite); otherwise a value of
// the free form (a mantissa digit needed; any exponent, an overflow giving
// an infinity and an underflow zero).
template <class T>
int parse_real(std::string_view t, int implied, int scale, bool edit, T& v) {
    std::size_t p = 0, n = t.size();
    bool neg = false;
    if (p < n && (t[p] == '+' || t[p] == '-')) neg = t[p++] == '-';
    // non-finite values
    if (p < n && (lower(t[p]) == 'i' || lower(t[p]) == 'n')) {
        if (edit) return field_non_finite(t.substr(p), neg, v);
        T r;
        if (starts_with_word(t, p, "infinity") && n - p == 8) r = std::numeric_limits<T>::infinity();
        else if (starts_with_word(t, p, "inf") && n - p == 3) r = std::numeric_limits<T>::infinity();
        else if (starts_with_word(t, p, "nan") &&
                 (n - p == 3 || (t[p + 3] == '(' && t[n - 1] == ')')))
            r = std::numeric_limits<T>::quiet_NaN();
        else
            return iostat_bad_value;
        v = neg ? -r : r;
        return 0;
    }
    std::size_t d0 = p;
    while (p < n && is_digit(t[p])) ++p;
    std::size_t int_end = p;
    bool point = false;
    std::size_t f0 = p, f1 = p;
    if (p < n && t[p] == '.') {
        point = true;
        f0 = ++p;
        while (p < n && is_digit(t[p])) ++p;
        f1 = p;
    }
    std::size_t ndig = (int_end - d0) + (f1 - f0);
    if (!edit && ndig == 0) return iostat_bad_value;
    bool has_exp = false;
    long long ex = 0;
    if (p < n) {
        char c = lower(t[p]);
        if (c == 'e' || c == 'd' || c == 'q') {
            ++p;
        } else if (c != '+' && c != '-') {
            return iostat_bad_value;
        }
        bool eneg = false;
        if (p < n && (t[p] == '+' || t[p] == '-')) eneg = t[p++] == '-';
        if (p >= n) return iostat_bad_value;
        while (p < n && is_digit(t[p])) {
            if (ex < 100000000) ex = ex * 10 + (t[p] - '0');
            ++p;
        }
        if (p != n || !is_digit(t[n - 1])) return iostat_bad_value;
        if (eneg) ex = -ex;
        has_exp = true;
    }
    if (edit) {
        // the exponent of the field as the runtime forms it, zero mantissa included
        long long fe = (has_exp ? ex : -static_cast<long long>(scale)) - (point ? 0 : implied);
        if (fe > max_field_exponent || fe < -max_field_exponent) return iostat_bad_value;
    }
    if (ndig == 0) {
        // a sign alone reads as +0, with a point or exponent a signed zero ("-.")
        v = neg && (point || has_exp) ? -T(0) : T(0);
        return 0;
    }
    T r;
    if (point && !has_exp && scale == 0) {
        // the common d.ddd form: converted as it stands
        auto res = std::from_chars(t.data() + d0, t.data() + f1, r);
        if (res.ec == std::errc() && res.ptr == t.data() + f1) {
            v = neg ? -r : r;
            return 0;
        }
    }
    // digits as one integer, then the power of ten
    std::string& s = field_buf;
    s.clear();
    s.append(t.substr(d0, int_end - d0));
    s.append(t.substr(f0, f1 - f0));
    long long p10 = ex - static_cast<long long>(f1 - f0);
    if (!point) p10 -= implied;
    if (!has_exp) p10 -= scale;
    std::size_t first = s.find_first_not_of('0');
    if (first == std::string::npos) {
        v = neg ? -T(0) : T(0);
        return 0;
    }
    // magnitude: 10^(mag-1) <= value < 10^mag
    long long mag = static_cast<long long>(s.size() - first) + p10;
    if (mag > 5000) {
        r = std::numeric_limits<T>::infinity();
    } else if (mag < -5000) {
        r = T(0);
    } else {
        s += 'e';
        char buf[24];
        auto q = std::to_chars(buf, buf + sizeof buf, p10);
        s.append(buf, q.ptr);
        auto res = std::from_chars(s.data() + first, s.data() + s.size(), r);
        if (res.ec == std::errc::result_out_of_range) r = mag > 0 ? std::numeric_limits<T>::infinity() : T(0);
        else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return iostat_bad_value;
    }
    v = neg ? -r : r;
    return 0;
}

// The text of a real field of a format that holds blanks after its first
// character, as the runtime reads it (see above): the blanks dropped (BN) or
// turned into zeros (BZ) by position.  A non-finite word ends at its first
// blank (BN).  An exponent letter followed by blanks alone is bad (false);
// an exponent sign followed by blanks alone is the exponent 0.
bool real_field_text(std::string_view f, bool bz, std::string& t) {
    t.clear();
    std::size_t p = 0;
    const std::size_t n = f.size();
    auto skip_blanks = [&] {
        while (p < n && f[p] == ' ') ++p;
    };
    skip_blanks();
    if (p < n && (f[p] == '+' || f[p] == '-')) {
        t += f[p++];
        skip_blanks();
    }
    if (p < n && (lower(f[p]) == 'i' || lower(f[p]) == 'n')) {
        for (; p < n; ++p) {
            if (f[p] != ' ') t += f[p];
            else if (bz) t += '0';
            else break;
        }
        return true;
    }
    for (; p < n; ++p) {
        const char c = f[p];
        const char l = lower(c);
        if (c == ' ') {
            if (bz) t += '0';
        } else if (l == 'e' || l == 'd' || l == 'q') {
            t += 'e';
            ++p;
            skip_blanks();
            if (p == n) return false;
            break;
        } else if (c == '+' || c == '-') {
            break;
        } else {
            t += c;
        }
    }
    if (p == n) return true;
    // the exponent: an optional sign, then digits among blanks
    if (f[p] == '+' || f[p] == '-') {
        t += f[p++];
        if (p == n) return false;
    }
    const std::size_t digits_at = t.size();
    for (; p < n; ++p) {
        if (f[p] != ' ') t += f[p];
        else if (bz) t += '0';
    }
    if (t.size() == digits_at) t += '0';
    return true;
}

template <class T>
int read_real_field_as(std::string_view f, int d, int k, bool bz, T& v) {
    std::size_t lead = 0;
    while (lead < f.size() && f[lead] == ' ') ++lead;
    f.remove_prefix(lead);
    if (f.find(' ') == std::string_view::npos) return parse_real(f, d, k, true, v);
    if (!real_field_text(f, bz, canon_buf)) return iostat_bad_value;
    return parse_real(std::string_view(canon_buf), d, k, true, v);
}

// Appends the decimal digit c to u; false when the value would pass lim.
bool add_digit(unsigned long long& u, char c, unsigned long long lim) {
    const unsigned d = static_cast<unsigned>(c - '0');
    if (u > (lim - d) / 10) return false;
    u = u * 10 + d;
    return true;
}

// The largest magnitude of an integer of the range lo..hi with the given sign.
unsigned long long int_limit(bool neg, long long lo, long long hi) {
    return neg ? static_cast<unsigned long long>(-(lo + 1)) + 1 : static_cast<unsigned long long>(hi);
}

long long signed_value(bool neg, unsigned long long u) {
    return neg ? static_cast<long long>(0ULL - u) : static_cast<long long>(u);
}

} // namespace

// Iw: blanks before the field's first character passed over, an empty field
// zero; an optional sign that must not end the field; then digits, blanks
// ignored (BN) or zeros (BZ) where they stand ("+   " reads as 0).
int read_int_field(std::string_view f, bool bz, long long lo, long long hi, long long& v) {
    std::size_t p = 0;
    const std::size_t n = f.size();
    while (p < n && f[p] == ' ') ++p;
    if (p == n) {
        v = 0;
        return 0;
    }
    bool neg = false;
    if (f[p] == '+' || f[p] == '-') {
        neg = f[p] == '-';
        if (++p == n) return iostat_bad_value;
    }
    const unsigned long long lim = int_limit(neg, lo, hi);
    unsigned long long u = 0;
    for (; p < n; ++p) {
        char c = f[p];
        if (c == ' ') {
            if (!bz) continue;
            c = '0';
        }
        if (!is_digit(c) || !add_digit(u, c, lim)) return iostat_bad_value;
    }
    v = signed_value(neg, u);
    return 0;
}

int read_real_field(std::string_view f, int d, int k, bool bz, double& v) { return read_real_field_as(f, d, k, bz, v); }

int read_real_field(std::string_view f, int d, int k, bool bz, float& v) { return read_real_field_as(f, d, k, bz, v); }


int read_list_int(std::string_view tok, long long lo, long long hi, long long& v) {
    std::size_t p = 0;
    const std::size_t n = tok.size();
    bool neg = false;
    if (p < n && (tok[p] == '+' || tok[p] == '-')) neg = tok[p++] == '-';
    if (p >= n) return iostat_bad_value;
    const unsigned long long lim = int_limit(neg, lo, hi);
    unsigned long long u = 0;
    for (; p < n; ++p)
        if (!is_digit(tok[p]) || !add_digit(u, tok[p], lim)) return iostat_bad_value;
    v = signed_value(neg, u);
    return 0;
}

int read_list_real(std::string_view tok, double& v) { return parse_real(tok, 0, 0, false, v); }
int read_list_real(std::string_view tok, float& v) { return parse_real(tok, 0, 0, false, v); }

int read_list_logical(std::string_view tok, bool& v) {
    std::size_t p = 0;
    if (p < tok.size() && tok[p] == '.') ++p;
    if (p >= tok.size()) return iostat_bad_value;
    char c = lower(tok[p]);
    if (c == 't') v = true;
    else if (c == 'f') v = false;
    else return iostat_bad_value;
    return 0;
}

int read_logical_field(std::string_view f, bool& v) {
    std::size_t p = 0;
    while (p < f.size() && f[p] == ' ') ++p;
    return read_list_logical(f.substr(p), v);
}

} // namespace krsl_text_records::format_detail
