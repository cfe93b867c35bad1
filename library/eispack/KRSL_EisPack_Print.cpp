// krsl_eispack: printing of vectors and matrices with a title, uniform
// pseudo-random matrices (the minimal standard generator of S. K. Park and
// K. W. Miller, Commun. ACM 31 (1988) 1192, by Schrage's method), and the
// time-stamp line.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

#include "eispack/KRSL_EisPack_Common.h"
#include "text_records/KRSL_Text_Records_Format.h"

namespace krsl_eispack {

using detail::need;
namespace ktr = krsl_text_records;

namespace {

// The title without its trailing blanks.
std::string_view trimmed(std::string_view title) {
    // Blanks alone are cut, so a trailing tab stays. An empty or all-blank title gives npos and so
    // an empty view; otherwise the result points into the caller's characters and must not outlive
    // them.
    const auto end = title.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : title.substr(0, end + 1);
}

// x is a whole number inside the range of a 4-byte integer (so that its
// truncation to one is defined): NaN, infinities and values beyond the range
// are not.
bool whole_int32(double x) {
    // The upper bound is strict because 2147483648.0 is one past the largest int, while
    // -2147483648.0 itself still fits. NaN fails the first comparison, and infinities fail one of
    // the two bounds.
    return x >= -2147483648.0 && x < 2147483648.0 && x == std::trunc(x);
}

void write_text_line(int unit, std::string_view text) { ktr::write_fmt(unit, "(a)", text); }

} // namespace

// A blank title drops its two lines here, whereas the r8 printers write the title line even when
// it is empty.
void i4vec_print(int n, cvec_view<int> a, std::string_view title, int unit) {
    const std::string_view t = trimmed(title);
    if (!t.empty()) {
        write_text_line(unit, " ");
        write_text_line(unit, t);
    }
    write_text_line(unit, " ");
    // The size is checked after the heading is out, so a failed check leaves the heading already
    // printed; n <= 0 prints the heading alone.
    if (n > 0) need(a, n);
    for (int i = 1; i <= n; ++i) ktr::write_fmt(unit, "(2x,i8,a,2x,i12)", i, ":", a.u(i));
}

void r8vec_print(int n, cvec_view<double> a, std::string_view title, int unit) {
    write_text_line(unit, "");
    write_text_line(unit, trimmed(title));
    write_text_line(unit, "");
    if (n > 0) need(a, n);
    for (int i = 1; i <= n; ++i) ktr::write_fmt(unit, "(2x,i8,2x,g16.8)", i, a.u(i));
}

void r8vec2_print(int n, cvec_view<double> a1, cvec_view<double> a2, std::string_view title, int unit) {
    write_text_line(unit, "");
    write_text_line(unit, trimmed(title));
    write_text_line(unit, "");
    if (n < 1) return;
    need(a1, n);
    need(a2, n);
    // One layout for all lines, chosen from every value of both vectors.
    bool whole = true, small = true;
    // A single value decides for the whole table: with a1 = (1, 2.5) and a2 = (3, 4), 2.5 clears
    // whole but not small, so all rows use f14.6.
    for (int i = 1; i <= n; ++i) {
        whole = whole && whole_int32(a1.u(i)) && whole_int32(a2.u(i));
        small = small && std::fabs(a1.u(i)) < 1000000.0 && std::fabs(a2.u(i)) < 1000000.0;
    }
    for (int i = 1; i <= n; ++i) {
        // whole is tested before small, so 5000000 still prints as an integer, and the casts are
        // defined because whole_int32 has passed both values.
        if (whole)
            ktr::write_fmt(unit, "(i8,2i8)", i, static_cast<int>(a1.u(i)), static_cast<int>(a2.u(i)));
        else if (small)
            ktr::write_fmt(unit, "(i8,2f14.6)", i, a1.u(i), a2.u(i));
        else
            ktr::write_fmt(unit, "(i8,2g14.6)", i, a1.u(i), a2.u(i));
    }
}

void r8mat_print_some(int m, int n, cmat_view<double> a, int ilo, int jlo, int ihi, int jhi, std::string_view title,
                      int unit) {
    constexpr int incx = 5;
    write_text_line(unit, "");
    write_text_line(unit, trimmed(title));
    // The window is clipped to the matrix, so callers may pass bounds beyond it; an inverted
    // window gives empty loops.
    const int i2lo = std::max(ilo, 1), i2hi = std::min(ihi, m);
    const int jfirst = std::max(jlo, 1), jlast = std::min(jhi, n);
    if (i2lo <= i2hi && jfirst <= jlast) need(a, i2hi, jlast);
    // Each cell format fills these 14 characters (8 + 6 or 14), which keeps the columns aligned;
    // the row label uses just the first 6.
    std::string field(14, ' ');
    // Columns go out in blocks of at most five: 1 to 12 become 1-5, 6-10 and 11-12, each with its
    // own heading and all the rows.
    for (int j2lo = jfirst; j2lo <= jlast; j2lo += incx) {
        const int j2hi = std::min(j2lo + incx - 1, jlast);
        write_text_line(unit, "");
        std::string line = "  Col   ";
        for (int j = j2lo; j <= j2hi; ++j) {
            ktr::write_text(field, "(i8,6x)", j);
            line += field;
        }
        write_text_line(unit, line);
        write_text_line(unit, "  Row");
        write_text_line(unit, "");
        for (int i = i2lo; i <= i2hi; ++i) {
            ktr::write_text(field, "(i5,1x)", i);
            line.assign(field, 0, 6);
            for (int j = j2lo; j <= j2hi; ++j) {
                const double x = a.u(i, j);
                if (whole_int32(x))
                    ktr::write_text(field, "(f8.0,6x)", x);
                else
                    ktr::write_text(field, "(g14.6)", x);
                line += field;
            }
            write_text_line(unit, line);
        }
    }
}

void r8mat_print(int m, int n, cmat_view<double> a, std::string_view title, int unit) {
    r8mat_print_some(m, n, a, 1, 1, m, n, title, unit);
}

// seed is both input and output, so successive calls continue one sequence; an empty matrix leaves
// it unchanged.
void r8mat_uniform_01(int m, int n, int& seed, mat_view<double> r) {
    if (m < 1 || n < 1) return;
    need(r, m, n);
    constexpr std::int64_t modulus = 2147483647;
    // A seed that is a multiple of the modulus (0 among them) is a fixed
    // point of the generator: every element would be 0.
    if (seed % modulus == 0) seed = park_miller_default_seed;
    std::int64_t s = seed;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= m; ++i) {
            // Schrage's split uses 2147483647 = 16807 * 127773 + 2836, which keeps the
            // intermediate products small. From s = 1, k is 0 and s becomes 16807, then 282475249.
            // A negative result is moved up by the modulus, so s stays within 1 to 2147483646 and
            // the element lies strictly between 0 and 1. Elements are drawn down the columns;
            // swapping the loops would give them different numbers.
            const std::int64_t k = s / 127773;
            s = 16807 * (s - k * 127773) - k * 2836;
            if (s < 0) s += modulus;
            r.u(i, j) = static_cast<double>(s) * 4.656612875e-10;
        }
    seed = static_cast<int>(s);
}

// ---- the time stamp -------------------------------------------------------------------------

std::string timestamp_line(const std::optional<clock_reading>& now) {
    if (!now) return "Date and time not available";
    static constexpr const char* month[12] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    int h = now->hour;
    // Milliseconds are ignored here: 12:00:00.500 is still Noon, while 12:00:01 is PM.
    const bool on_the_hour = now->minute == 0 && now->second == 0;
    const char* marker = "AM";
    if (h == 12) {
        marker = on_the_hour ? "Noon" : "PM";
    } else if (h > 12) {
        // Afternoon hours go to the 12-hour clock, so 13 becomes 1 PM.
        h -= 12;
        if (h < 12)
            marker = "PM";
        else
            marker = on_the_hour ? "Midnight" : "AM";
    }
    const int mon = now->month;
    // The range test guards the table index; a month outside 1 to 12 prints as "?".
    const std::string_view name = mon >= 1 && mon <= 12 ? month[mon - 1] : "?";
    return ktr::format("(i2,1x,a,1x,i4,2x,i2,a1,i2.2,a1,i2.2,a1,i3.3,1x,a)", now->day, name, now->year, h, ":",
                       now->minute, ":", now->second, ".", now->millisecond, marker);
}

std::optional<clock_reading> read_clock() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills the caller's own tm, not a shared static one; a failed conversion is
    // reported as an empty optional.
    if (t == static_cast<std::time_t>(-1) || localtime_r(&t, &local) == nullptr) return std::nullopt;
    // Seconds and milliseconds come from the same clock reading, so they belong to one instant.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    clock_reading c;
    // tm counts years from 1900 and months from 0.
    c.year = local.tm_year + 1900;
    c.month = local.tm_mon + 1;
    c.day = local.tm_mday;
    c.hour = local.tm_hour;
    c.minute = local.tm_min;
    c.second = local.tm_sec;
    // Before the epoch the remainder is negative: -250 becomes 750.
    c.millisecond = static_cast<int>(ms < 0 ? ms + 1000 : ms);
    return c;
}

// If the clock cannot be read, the line still appears, with the fixed text for an empty reading.
void timestamp(int unit) { write_text_line(unit, timestamp_line(read_clock())); }

} // namespace krsl_eispack
