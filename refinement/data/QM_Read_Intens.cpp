// qm_read_intens: the frame of the observed-profile reader (opening the data
// file, the dispatch by the data-format code, the completion every layout
// ends with) and the pieces the layouts share.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "calc/QM_Iterate_Calc_CW.h"
#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"
#include "data/QM_Read_Intens_Common.h"
#include "io/QM_InOut_Session.h"

namespace qm_read_intens {

using quelmark_inout::mess_cons;
using quelmark_inout::stop_cond;

// ---- the data file ----------------------------------------------------------------------------

int next_line(std::string& line) {
    const int st = ktr::read_line(data_unit, line);
    if (st == 0) ++line_da;
    return st;
}

void back_line() {
    if (ktr::backspace_unit(data_unit) == 0 && line_da > 0) --line_da;
}

// A console line has room for a long file name and a long description.
std::string where(std::string_view text) {
    return ktr::position_message({data_file, line_da}, text, 400);
}

// ---- failures -----------------------------------------------------------------------------------

void stop_run(std::string_view stop_text) {
    stop_cond(stop_text, 1);
    krsl_platform::exit_program(1); // stop_cond with flag 1 does not return
}

void fail(std::string_view what, std::string_view stop_text) {
    // The fault that ends the run is in its listing as well.
    quelmark_inout::mess_cons_and_listing(where(what));
    stop_run(stop_text);
}

void fail_profile(std::string_view what) {
    mess_cons(profile_error);
    fail(what, stop_interrupted);
}

void findfmt_failure() {
    namespace su = krsl_string_utilities;
    mess_cons(profile_error);
    for (int k = 1; k <= std::min(su::mess_findfmt.nlines, 5); ++k)
        quelmark_inout::mess_cons_and_listing(su::mess_findfmt.txt(k));
    quelmark_inout::mess_cons_and_listing(ktr::with_file_name(" => Data file: ", data_file, ""));
    stop_run(stop_interrupted);
}

int point_capacity() { return std::max(0, qp::maxpoint - 1); }

// The edit descriptor of a count in a message: five places, or the count's
// digits and a blank when it has more (so that no count prints as stars).
std::string count_field(int v) {
    const std::size_t digits = std::to_string(v).size();
    return digits < 5 ? "i5" : "i" + std::to_string(digits + 1);
}

void too_many_points(long m) {
    const int cap = point_capacity();
    const int m5 = static_cast<int>(std::min<long>(m, 2147483647L));
    const std::string fc = count_field(cap), fm = count_field(m5);
    ktr::write_fmt(listing_unit, "(a," + fc + ",a,/,22x," + fm + ",a)", " => Program can handle", cap, " points, ", m5,
                   " points were input");
    mess_cons(ktr::format("(a," + fc + ",a," + fm + ",a)", " => Program can handle", cap, " points, ", m5,
                          " points were input"));
    mess_cons(where(ktr::format("(a,i0,a,i0,a)", "the pattern holds ", m5, " points, at most ", cap,
                                " can be read (MaxPOINT of quelmark.dim less one)")));
    stop_run(stop_too_many);
}

void check_point_count(long m) {
    if (m > point_capacity()) too_many_points(m);
}

void check_two_points(long m, std::string_view what, std::string_view stop_text) {
    if (m >= 2) return;
    fail(ktr::format("(a,i0,a)", "", static_cast<int>(std::max<long>(m, 0)), " profile point(s) ") +
             std::string(what) + ": a pattern needs at least two",
         stop_text);
}

// ---- the check of the points ---------------------------------------------------------------

namespace {

// The line of each stored point (0: not known), grown on demand.
krsl_text_records::array1<int> point_lines;

// Fails at the line of point k (or naming its number where no line is known).
[[noreturn]] void fail_at_point(int k, const std::string& what, std::string_view stop_text) {
    const int l = line_of_point(k);
    if (l > 0) {
        line_da = l;
        fail(what, stop_text);
    }
    quelmark_inout::mess_cons_and_listing(
        ktr::position_message({data_file, 0}, ktr::format("(a,i0,a)", "point ", k, ": ") + what, 400));
    stop_run(stop_text);
}

} // namespace

int line_of_point(int k) {
    return point_lines.allocated() && k >= 1 && k <= point_lines.size() ? point_lines(k) : 0;
}

void point_read(int k) { points_read(k, k); }

namespace {
// Room for the lines of points 1 .. size at least (the lines known so far kept).
void grow_point_lines(long size) {
    if (point_lines.allocated() && size <= point_lines.size()) return;
    krsl_text_records::array1<int> grown;
    grown.allocate(1, size, 0);
    for (long i = 1; point_lines.allocated() && i <= point_lines.size(); ++i) grown.u(i) = point_lines.u(i);
    point_lines = std::move(grown);
}
} // namespace

void expect_points(int count) {
    if (count > 0) grow_point_lines(count);
}

void points_read(int first, int last) {
    first = std::max(first, 1);
    if (last < first) return;
    if (!point_lines.allocated() || last > point_lines.size()) grow_point_lines(std::max<long>(2L * last, 1024L));
    points_read_on_line(first, last, line_da);
}

void points_read_on_line(int first, int last, int line) {
    if (last < first) return;
    // (checked at both ends of the range: the room was made before)
    point_lines(first) = line;
    point_lines(last) = line;
    for (long i = first; i <= last; ++i) point_lines.u(i) = line;
}

void point_moved(int from, int to) {
    if (to < 1 || from == to) return;
    const int l = line_of_point(from);
    if (l == 0 && line_of_point(to) == 0) return;
    const int keep = line_da;
    line_da = l;
    point_read(to);
    line_da = keep;
}

void forget_point_lines() {
    if (point_lines.allocated()) point_lines.fill(0);
}

namespace {

// Whether the np points pass every check of check_points (the common case),
// in one pass without branches that the compiler makes vectors of: 43 us
// for 100,001 points, where the checks point by point took 0.17 to 0.3 ms
// at the start of every run.  A finite float is one whose exponent bits are not
// all set (the compiler's own bit cast: std::bit_cast is not made inline
// in a function of its own optimisation options, and its calls kept the
// loop from being made vectors); the comparisons are those of the checks,
// so a NaN fails them.
__attribute__((optimize("tree-vectorize", "no-trapping-math"))) bool
all_points_pass(int np, const float* __restrict x, const float* __restrict y, const float* __restrict v,
                bool weights_from_variance) {
    constexpr std::uint32_t exponent = 0x7f800000u, magnitude = 0x7fffffffu;
    // The magnitudes as bits: above that of the bound is a larger finite
    // value, an infinity or a NaN.
    constexpr std::uint32_t top_count = __builtin_bit_cast(std::uint32_t, max_count),
                            top_variance = __builtin_bit_cast(std::uint32_t, max_count * max_count);
    unsigned bad = 0;
    for (int i = 0; i < np; ++i) {
        const std::uint32_t bx = __builtin_bit_cast(std::uint32_t, x[i]), by = __builtin_bit_cast(std::uint32_t, y[i]),
                            bv = __builtin_bit_cast(std::uint32_t, v[i]);
        bad |= static_cast<unsigned>((bx & exponent) == exponent) | static_cast<unsigned>((by & magnitude) > top_count) |
               static_cast<unsigned>((bv & magnitude) > top_variance) |
               static_cast<unsigned>(weights_from_variance & (v[i] < 0.0f));
    }
    for (int i = 1; i < np; ++i) bad |= static_cast<unsigned>(!(x[i] > x[i - 1]));
    return bad == 0;
}

} // namespace

void check_points(int n, std::string_view stop_text) {
    const int np = qp::npts(n);
    // Iwg 1 scales unit weights by the mean variance and Iwg 2 makes every
    // variance 1; every other scheme weighs a point by its variance.
    const bool weights_from_variance = qp::iwgt(n) != 1 && qp::iwgt(n) != 2;
    const auto fail_at = [stop_text](int k, const std::string& what) { fail_at_point(k, what, stop_text); };
    const std::span<const float> xs = qp::txv.column(n, np), ys = qp::y.column(n, np),
                                 vs = qp::var.column(n, np);
    // The first point that fails, and its first failed check, are found
    // point by point, as they are reported.
    if (np >= 1 && all_points_pass(np, xs.data(), ys.data(), vs.data(), weights_from_variance)) return;
    // A multi-bank file's counts and sigmas are held times its FAC_Y (1000
    // unless the file says otherwise), and those of an X, Y, sigma file
    // times the FAC_Y of its INTER line: the bound is on the held value,
    // which the message says is not the file's.
    const bool scaled_layout = qp::instr(n) == 14 || qp::instr(n) == -14 || qp::instr(n) == 10;
    const std::string scaled =
        scaled_layout && fac_y != 1.0f
            ? " (" + ktr::trim(ktr::format("(g0.6)", fac_y)) + " times the file's, its FAC_Y)"
            : std::string();
    for (int i = 1; i <= np; ++i) {
        const float x = xs[i - 1], yv = ys[i - 1], v = vs[i - 1];
        if (!std::isfinite(x))
            fail_at(i, ktr::format("(a,g0.6,a)", "the abscissa X=", x, " is not a finite number"));
        if (!std::isfinite(yv))
            fail_at(i, ktr::format("(a,g0.6,a)", "the count Y=", yv, " is not a finite number"));
        if (!std::isfinite(v))
            fail_at(i, ktr::format("(a,g0.6,a)", "the variance ", v, " of the count is not a finite number"));
        // The fit sums squares of counts and of their deviations in single
        // precision: a count beyond 1e15 (a 1e30 typed into a field) would
        // take the sums, and the least squares, to infinity.
        if (!(std::fabs(yv) <= max_count))
            fail_at(i, ktr::format("(a,g0.6,a,es7.1,a)", "the count Y=", yv, scaled + " lies beyond ", max_count,
                                   " in magnitude, the largest count (its square is summed in single precision)"));
        if (!(std::fabs(v) <= max_count * max_count))
            fail_at(i, ktr::format("(a,g0.6,a,es7.1,a)", "the sigma ", std::sqrt(std::fabs(v)),
                                   scaled + " of the count lies beyond ", max_count,
                                   " (its square is summed in single precision)"));
        if (weights_from_variance && v < 0.0f)
            fail_at(i, ktr::format("(a,g0.6,a,i0,a)", "the count Y=", yv,
                                         " gives a negative variance, and the weights of the pattern (Iwg=", qp::iwgt(n), ") are its inverse"));
        if (i >= 2 && !(x > xs[i - 2])) {
            const int lp = line_of_point(i - 1);
            fail_at(i, ktr::format("(a,g0.6,a,g0.6)", "the abscissae must increase: X=", x, " follows X=",
                                         xs[i - 2]) +
                                 (lp > 0 ? ktr::format("(a,i0,a)", " (line ", lp, ")") : std::string()));
        }
    }
}

// ---- point lines ------------------------------------------------------------------------------

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// (correctly rounded, as the format layer rounds)
bool plain_number(std::string_view t, float& v) {
    std::size_t p = 0;
    const std::size_t n = t.size();
    if (small_whole_number(t, v)) return true;
    if (p < n && (t[p] == '+' || t[p] == '-')) ++p;
    std::size_t digits = 0;
    while (p < n && is_digit(t[p])) ++p, ++digits;
    if (p < n && t[p] == '.') {
        ++p;
        while (p < n && is_digit(t[p])) ++p, ++digits;
    }
    if (digits == 0) return false;
    if (p < n && (t[p] == 'e' || t[p] == 'E')) {
        ++p;
        if (p < n && (t[p] == '+' || t[p] == '-')) ++p;
        std::size_t e = 0;
        while (p < n && is_digit(t[p])) ++p, ++e;
        if (e == 0) return false;
    }
    if (p != n) return false;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(first, t.data() + n, v);
    return r.ec == std::errc() && r.ptr == t.data() + n;
}

bool comment_or_blank(std::string_view line) {
    const std::size_t k = line.find_first_not_of(" \t");
    return k == std::string_view::npos || line[k] == '!' || line[k] == '#';
}

namespace {

// The number of values of a line that findfmt accepted: its words, set off
// by blanks, tabs or commas.
int words_of(std::string_view line) {
    int count = 0;
    std::size_t i = 0;
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    while (true) {
        while (i < line.size() && separator(line[i])) ++i;
        if (i >= line.size()) return count;
        ++count;
        while (i < line.size() && !separator(line[i])) ++i;
    }
}

} // namespace

std::string tabs_as_blanks(std::string_view line) {
    std::string t(line);
    std::replace(t.begin(), t.end(), '\t', ' ');
    return t;
}

bool read_point_line(const std::string& line, float& x, float& y, float& s, int& values) {
    namespace su = krsl_string_utilities;
    // Plain numbers set off by blanks or tabs (the lines of almost every
    // file): the values findfmt and the format would give the line with its
    // tabs made blanks, without copying it or building a format.
    if (line.size() <= aline.size()) {
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        float v[3] = {0.0f, 0.0f, 0.0f};
        int k = 0;
        std::size_t i = 0;
        bool plain = true;
        while (plain) {
            while (i < line.size() && blank(line[i])) ++i;
            if (i >= line.size()) break;
            std::size_t j = i;
            while (j < line.size() && !blank(line[j])) ++j;
            plain = k < 3 && plain_number(std::string_view(line).substr(i, j - i), v[k]);
            ++k;
            i = j;
        }
        if (plain && k >= 1) {
            x = v[0];
            y = v[1];
            s = v[2];
            values = k;
            return true;
        }
    }
    if (ktr::len_trim(line) > static_cast<int>(aline.size()))
        fail_profile(ktr::format("(a,i0,a)", "the line is longer than ", static_cast<int>(aline.size()), " characters"));
    aline = ktr::adjustl(tabs_as_blanks(line));
    fmtfields = "fff";
    su::init_findfmt(line_da - 1);
    su::findfmt(0, aline, fmtfields.trimmed(), fmtformat);
    if (su::ierr_fmt != 0) findfmt_failure();
    values = std::min(3, words_of(aline.trimmed()));
    return ktr::read_fmt(aline.view(), fmtformat.trimmed(), x, y, s) == 0;
}

void sigma_column::note(int values, float x, float sigma) {
    if (values < 2)
        fail_profile(ktr::format("(a,g0.6,a)", "the line gives X=", x,
                                 " alone, without its count Y (a line cut short loses its count)"));
    if (sigma < 0.0f)
        fail_profile(ktr::format("(a,g0.6,a)", "the sigma ", sigma,
                                 " of the count is negative: a standard deviation is 0 or more"));
    if (values >= 3 && sigma > 0.0f) {
        ++given;
        return;
    }
    if (missing++ == 0) first_missing = line_da;
}

void sigma_column::warn(std::string_view variance) const {
    if (given == 0 || missing == 0) return;
    const std::string points =
        missing == 1 ? std::string("WARNING: the point of this line gives a sigma of 0 or none")
                     : ktr::format("(a,i0,a)", "WARNING: ", missing,
                                   " points (the first on this line) give a sigma of 0 or none");
    quelmark_inout::mess_cons_and_listing(
        where_line(first_missing, points + ", where " +
                                      (given == 1 ? std::string("1 point gives one: ")
                                                  : ktr::counted(given, "point", "points") + " give theirs: ") +
                                      (missing == 1 ? "it takes " : "they take ") + std::string(variance)));
}

// ---- shared building blocks -------------------------------------------------------------------

void listing(std::string_view text) { ktr::write_line(listing_unit, text); }

bool begins_with(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && text.substr(0, word.size()) == word;
}

namespace {
template <class T>
bool read_value_or_warn(std::string_view text, T& value, std::string_view what) {
    T v{};
    if (ktr::read_free(text, v) == 0) {
        value = v;
        return true;
    }
    mess_cons(where("WARNING: the " + std::string(what) + " does not read as a number and is taken as 0"));
    value = T{};
    return false;
}
} // namespace

bool read_descriptive(std::string_view text, float& value, std::string_view what) {
    return read_value_or_warn(text, value, what);
}
bool read_descriptive(std::string_view text, int& value, std::string_view what) {
    return read_value_or_warn(text, value, what);
}

void tsamp_keyword(std::string_view line, int n) {
    const int k = ktr::index(line, "TSAMP");
    if (k == 0) return;
    read_descriptive(ktr::substr(line, k + 5, 132), qp::tsamp(n), "TSAMP temperature");
}

void write_datt(int n) {
    if (qp::jcil > 0) ktr::write_fmt(rpa_unit, "(a,i8,i4,f12.2)", "DATT ", qp::numor(n), inum, qp::tsamp(n));
}

bool outside_window(float x, int n) {
    const float lo = qp::low_range(n), hi = qp::high_range(n);
    return (lo > 1.0f && x < lo) || (hi > 1.0f && x > hi);
}

void start_run() {
    if (keep_open) ktr::close_unit(data_unit);
    keep_open = false;
    kept_for = 0;
    ralf_type = false;
    aline.clear();
    fmtfields.clear();
    fmtformat.clear();
    line_da = 0;
    data_file.clear();
    for (auto* t : {&txt1, &txt2, &txt3, &date}) t->clear();
    inum = 0;
    fac_y = fac_x = 1.0f;
    jdate.clear();
    date1.clear();
    dataid.clear();
    noexp.clear();
}

// ---- the frame -----------------------------------------------------------------------------------

namespace {

// Opens the data file of the pattern on unit 4, or stops with the open error.
void open_data_file(int n) {
    namespace qi = quelmark_inout;
    const bool earlier_error = qi::file_error;
    qi::file_error = false;
    qi::openfile(5, n, 1);
    const bool failed = qi::file_error;
    qi::file_error = qi::file_error || earlier_error;
    if (failed) stop_run(qi::file_error_mess);
    data_file = ktr::trim(qi::namefil);
}

// The layouts that store counter numbers (iww): the institute's
// counter-number formats, GSAS and the multibank files.
bool stores_counter_numbers(int code) {
    return code == 1 || code == 3 || code == 6 || code == 12 || code == 14 || code == -14;
}

} // namespace

bool kept_for_next_pattern(int n) {
    namespace qi = quelmark_inout;
    if (qp::n_patt < 2 || n == qp::n_patt) return false;
    const std::string here = ktr::trim(qi::filedat(n)) + ktr::trim(qi::extdat(n));
    const std::string next = ktr::trim(qi::filedat(n + 1)) + ktr::trim(qi::extdat(n + 1));
    return here == next && qp::ixunit(n) == 1;
}

namespace {

// The completion of every layout: npts_read points are in the columns, and
// their counter numbers too when counter_numbers (the others are 1).
void complete(int n, bool counter_numbers) {
    namespace qi = quelmark_inout;
    // 1. The file stays open for the next pattern only when it names the same
    //    file and the pattern is time of flight (its next bank).
    const bool keep = kept_for_next_pattern(n);
    if (!keep) ktr::close_unit(data_unit);
    keep_open = keep;
    kept_for = keep ? n + 1 : 0;

    const int npts_read = qp::npts(n);
    check_two_points(npts_read, "read from the data file");
    check_point_count(npts_read);
    check_points(n);
    // The counter numbers of a layout that stores none, by pieces on the
    // thread team (the first touch of a fresh column, side by side).
    if (!counter_numbers) {
        const std::span<int> iww = qp::iww.column(n, npts_read);
        qm_iterate_calc_cw::for_each_piece(0, npts_read - 1, 4096, [&](int lo, int hi) {
            std::fill(iww.begin() + lo, iww.begin() + hi + 1, 1);
        });
    }

    // 3. The largest count over the points read (before any step reduction,
    //    so that the points a reduction drops count as well).
    float ymax = -FLT_MAX;
    for (const float v : qp::y.column(n, npts_read)) ymax = std::max(ymax, v);
    qp::yo_max(n) = ymax;

    // 2. Step reduction: every s-th point from the first.
    const int s = qp::istep(n);
    if (s > 1) {
        const int np = npts_read / s;
        if (np < 2)
            fail(ktr::format("(a,i0,a,i0,a)", "the step reduction by ", s, " leaves ", np,
                             " profile point(s): a pattern needs at least two"),
                 stop_intensity);
        qp::npts(n) = np;
        qp::step(n) = static_cast<float>(s) * qp::step(n);
        qp::thmax(n) = qp::thmin(n) + static_cast<float>(np - 1) * qp::step(n);
        for (int k = 2; k <= np; ++k) {
            const int j = 1 + (k - 1) * s;
            qp::y(k, n) = qp::y(j, n);
            qp::var(k, n) = qp::var(j, n);
            qp::iww(k, n) = qp::iww(j, n);
            qp::txv(k, n) = qp::txv(j, n);
        }
    }
    // 4. The calculated column is cleared (on the team, as the counter
    //    numbers are set).
    std::span<float> yc = qp::yc.column(n);
    qm_iterate_calc_cw::for_each_piece(0, static_cast<int>(yc.size()) - 1, 4096, [&](int lo, int hi) {
        std::fill(yc.begin() + lo, yc.begin() + hi + 1, 0.0f);
    });
    // 5. The abscissa after the last point.
    const int np = qp::npts(n);
    qp::txv(np + 1, n) = 2.0f * qp::txv(np, n) - qp::txv(np - 1, n);
}

} // namespace

void readint(int& n_pat) {
    const int n = n_pat;
    qp::iconstep(n) = 1;
    qp::cnorm(n) = 1.0f;
    if (keep_open && kept_for != n) {
        // The file was kept for the next pattern, which has not been read
        // (a calculation or an integrated-intensity pattern, say): this
        // pattern reads its own file from the top.
        ktr::close_unit(data_unit);
        keep_open = false;
        kept_for = 0;
    }
    const bool just_opened = !keep_open;
    if (just_opened) {
        line_da = 0;
        krsl_string_utilities::init_findfmt();
        open_data_file(n);
    }
    ktr::write_fmt(listing_unit, "(/,a,/)", " => Reading Intensity data  =>>");
    const int code = qp::instr(n);
    // The counter numbers of the points: the layouts that store them find 1
    // wherever the file gives none; the points of every other layout are
    // given 1 once they are read (complete), over those points alone rather
    // than the capacity.
    const bool counter_numbers = stores_counter_numbers(code);
    if (counter_numbers) {
        std::span<int> iww = qp::iww.column(n);
        std::fill(iww.begin(), iww.end(), 1);
    }
    forget_point_lines();

    switch (code) {
    case 0:
        read_free_format(n);
        break;
    case 1:
        read_q5m(n);
        break;
    case 2:
        read_q5p_fixed_step(n);
        break;
    case 3:
        read_q5p_sets(n);
        break;
    case 4:
        read_synchrotron(n);
        break;
    case -4:
        read_bnbl(n);
        break;
    case 5:
        read_two_axis(n);
        break;
    case 6:
        read_q5m_summed(n);
        break;
    case 7:
        read_q9(n);
        break;
    case 8:
        read_dmc(n);
        break;
    case 11:
    case -11:
        read_variable_time(n);
        break;
    case 13:
        read_panalytical(n);
        break;
    case 9:
        data_socabim(n);
        for (int i = 1; i <= qp::npts(n); ++i)
            qp::txv(i, n) = qp::thmin(n) + static_cast<float>(i - 1) * qp::step(n);
        break;
    case 10:
        read_xy_sigma(n);
        break;
    case 12:
        read_gsas(n);
        break;
    case 14:
    case -14:
        read_multibank(n, just_opened);
        break;
    default:
        quelmark_inout::stop_at_control_line(
            quelmark_inout::instr_line(n),
            ktr::format("(a,i0,a,i0,a)", "the output-flag line of pattern ", n, " gives Ins = ", qp::instr(n),
                        ": the data-file formats are Ins = 0 to 14, -4, -11 and -14"),
            " Invalid INSTR parameter ");
    }
    complete(n, counter_numbers);
}

} // namespace qm_read_intens
