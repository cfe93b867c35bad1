// instrumental_resolution: the reader of the instrumental resolution files.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/KRSL_Platform.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Irf.h"

namespace instrumental_resolution {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr std::size_t line_length = 132; // a line of the file is read up to this many characters
constexpr int listing_unit = 7;

constexpr std::string_view stop_read = " => Error reading the Instrumental Resolution File";
constexpr std::string_view stop_npoins = " => Error reading NPOINS in the the LOOKUP table";
constexpr std::string_view lookup_point_error =
    " => Error reading the LOOKUP table with items: d-spacing, sigma^2, gamma, alpha, beta & Shift at point #";

std::string file_name; // the file being read, for messages
int line_no = 0;       // its lines read so far
std::string whole_line; // the last line read, whole (a line is examined up to line_length)
int kept_for = 0;      // the pattern for which the file was kept open

// ---- lines --------------------------------------------------------------------------------

// The next line of the file as it is (cut to the line length); false at the
// end of the file.  A line that cannot be read stops the run.
bool next_raw(std::string& raw);

[[noreturn]] void stop_with(std::string_view listing_text, std::string_view stop_text) {
    if (!listing_text.empty() && ktr::unit_opened(listing_unit)) ktr::write_line(listing_unit, listing_text);
    qi::stop_cond(stop_text, 1);
    krsl_platform::exit_program(1); // stop_cond with flag 1 does not return
}

// "file, line N: what" on the console (and in the listing), then the stop.
[[noreturn]] void fail_at(std::string_view what, std::string_view stop_text = stop_read) {
    const std::string where = ktr::position_message({file_name, line_no}, what, 400);
    qi::mess_cons(where);
    stop_with(where, stop_text);
}

bool next_raw(std::string& raw) {
    const int st = ktr::read_line(irf_unit, raw);
    if (st == ktr::iostat_end) return false;
    ++line_no;
    if (st != 0) fail_at("the line cannot be read (" + ktr::iostat_message(st) + ")");
    whole_line = raw;
    if (raw.size() > line_length) raw.resize(line_length);
    return true;
}

// A warning at a line of the file, on the console and in the listing (at
// the first reading of the file alone, see read_again).
void warn_in(std::string_view file, int line, std::string_view what) {
    const std::string warning =
        ktr::position_message({std::string(file), line}, "WARNING: " + std::string(what), 400);
    qi::mess_cons(warning);
    if (ktr::unit_opened(listing_unit)) ktr::write_line(listing_unit, warning);
}

void warn_at(int line, std::string_view what) {
    if (!read_again) warn_in(file_name, line, what);
}

// A warning at the line just read.
void warn_here(std::string_view what) { warn_at(line_no, what); }

std::string without_leading_blanks(std::string_view s) {
    const std::size_t k = s.find_first_not_of(' ');
    return k == std::string_view::npos ? std::string() : std::string(s.substr(k));
}

bool begins(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }
bool comment(std::string_view line) { return !line.empty() && (line[0] == '!' || line[0] == '#'); }
bool blank(std::string_view line) { return line.find_first_not_of(' ') == std::string_view::npos; }

// The text from column c (from 1) on.
std::string_view from_column(std::string_view line, std::size_t c) {
    return line.size() >= c ? line.substr(c - 1) : std::string_view();
}

// Whether a value read is a finite number (integers and texts always are).
template <class T>
bool finite_value(const T& v) {
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(v);
    else if constexpr (requires { v.begin(); *v.begin() + 0.0; })
        return std::all_of(v.begin(), v.end(), [](auto x) { return std::isfinite(x); });
    else
        return true;
}

// Reads values in free form from a text; the variables change only when all
// read.  A value that is not a finite number (NaN, Infinity, or a number
// beyond the range of a real) stops the run at its line: it would be the
// width of every peak.
template <class... T>
bool read_values(std::string_view text, T&... xs) {
    std::tuple<T...> tmp{xs...};
    const bool ok = std::apply([&](auto&... t) { return ktr::read_free(text, t...) == 0; }, tmp);
    if (!ok) return false;
    if (!std::apply([](const auto&... t) { return (finite_value(t) && ...); }, tmp))
        fail_at("the line holds a value that is not a finite number (NaN, Infinity, or beyond the range of a real)");
    std::tie(xs...) = tmp;
    return true;
}

// The first blank-separated word of a text.
std::string first_word(std::string_view text) {
    const std::string t = without_leading_blanks(text);
    return t.substr(0, t.find(' '));
}

// ---- counts and tables -------------------------------------------------------------------

// A point count read from the file: 0 to max_points.
void check_count(int count, std::string_view table) {
    if (count < 0)
        fail_at(ktr::format("(3a,i0,a)", "the ", table, " declares ", count, " points"));
    if (count > max_points)
        fail_at(ktr::format("(3a,i0,a,i0,a)", "the ", table, " has ", count, " points, at most ", max_points,
                            " can be read"));
}

// Counts the values a line offers to a free-form read (r*c counts r).
// With numbers_only, only the numbers it begins with: the count stops at
// the first item that is no number (a comment after the values, or "/"
// that ends the read).
int values_on_line(std::string_view line, bool numbers_only = false) {
    int n = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == ',' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != ',' && line[j] != '\t') ++j;
        const std::string_view tok = line.substr(i, j - i);
        const std::size_t star = tok.find('*');
        int r = 1;
        if (star != std::string_view::npos && (ktr::read_free(tok.substr(0, star), r) != 0 || r < 1)) {
            if (numbers_only) break;
            r = 1;
        }
        if (numbers_only) {
            const std::string_view value = star == std::string_view::npos ? tok : tok.substr(star + 1);
            float x = 0.0f;
            if (value.empty() || value[0] == '/' || ktr::read_free(value, x) != 0) break;
        }
        n += r;
        i = j;
    }
    return n;
}

// Gives the last k lines read back to the file.
void give_back(std::size_t k) {
    for (std::size_t j = 0; j < k; ++j) {
        ktr::backspace_unit(irf_unit);
        --line_no;
    }
}

// Reads n reals in free form from the lines that follow, across line ends
// (as a list-directed read does).  The lines not used are given back to the
// file.  False when the file ends first or a value does not read; the file
// and the line count then stand after the line of the failure.
bool read_values_across_lines(int n, std::vector<float>& out) {
    out.assign(static_cast<std::size_t>(n), 0.0f);
    if (n == 0) return true;
    std::vector<std::string> lines;
    int offered = 0;
    for (;;) {
        while (offered < n) {
            std::string raw;
            if (!next_raw(raw)) return false;
            offered += values_on_line(raw);
            lines.push_back(std::move(raw));
        }
        std::vector<std::string_view> views(lines.begin(), lines.end());
        const ktr::in_item item{ktr::item_kind::f32, out.data(), out.size(), 0};
        std::size_t used = 0;
        const int st = ktr::read_free_text(views, std::span<const ktr::in_item>(&item, 1), &used);
        if (st == 0 || st != ktr::iostat_end) {
            if (st == 0 && !std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }))
                fail_at("the table holds a value that is not a finite number (NaN, Infinity, or beyond the range "
                        "of a real)");
            // The records after the last one used (or the one that failed) are not consumed.
            give_back(lines.size() - std::min(std::max<std::size_t>(used, 1), lines.size()));
            return st == 0;
        }
        offered = n - 1; // one line more
    }
}

// The kinds of time-of-flight table, for the check of shared d-spacings.
enum table_kind { sig_gam, alf_bet, shift_table };

// True when a table of another kind than `kind` was read for the pattern.
bool other_tof_table(int n, table_kind kind) {
    return (kind != sig_gam && sigam_g(n)) || (kind != alf_bet && alfbet_g(n)) || (kind != shift_table && shift_g(n));
}

// The d-spacings of a new time-of-flight table against those of the tables
// already read for the pattern, when there are any (they share one abscissa
// column: a table on other d-spacings would pair the values of the others
// with the wrong spacings).
void check_shared_abscissae(int n, bool others, const std::vector<float>& d, std::string_view table) {
    if (!others) return;
    bool same = static_cast<int>(d.size()) == npoins(n);
    for (std::size_t k = 0; same && k < d.size(); ++k) same = d[k] == tins(static_cast<int>(k) + 1, n);
    if (!same)
        fail_at(ktr::format("(3a,i0,a,i0,a)", "the ", table, " of ", static_cast<int>(d.size()),
                            " points does not have the d-spacings of the table of ", npoins(n),
                            " points read before it for this pattern (the tables share them)"));
}

// ---- keyword lines of the constant-wavelength layout ------------------------------------------

// A keyword line whose values do not all read (in either keyword layout)
// changes nothing; the console and the listing name it at its line, since
// the run goes on with the control file's values (or those of no file)
// where the file meant to give its own.
void keyword_not_read(std::string_view key, std::string_view needs) {
    warn_here("the " + std::string(key) + " line does not read as " + std::string(needs) +
              ": the line is not used");
}

void wave_line(int n, std::string_view line) {
    float l1 = 0, l2 = 0, r = 0;
    if (!read_values(from_column(line, 5), l1, l2, r))
        return keyword_not_read("WAVE", "its three reals (lambda1, lambda2, ratio)");
    qp::lamda(1, n) = l1;
    qp::lamda(2, n) = l2;
    qp::ratio(1, n) = 1.0f;
    qp::ratio(2, n) = r;
    wavel_g(n) = true;
}

void s2enrg_line(int n, std::string_view line) {
    float s1 = 0, s2 = 0, z = 0;
    if (!read_values(from_column(line, 7), s1, s2, z))
        return keyword_not_read("S2ENRG", "its three reals (StE1, StE2, Zero)");
    qp::dtt1_i(n) = s1;
    qp::dtt2_i(n) = s2;
    qp::zero_i(n) = z;
}

// JOBT: the radiation (and for time of flight the kind of data).
void jobt_line(int n, std::string_view line, bool tof) {
    const std::string word = first_word(from_column(line, 5)).substr(0, 6);
    auto is = [&word](std::string_view lower, std::string_view upper) {
        return begins(word, lower) || begins(word, upper);
    };
    int& job = qp::jobtyp(n);
    if (tof) {
        if (is("tof", "TOF") && job != -3) job = -1;
        if (is("tofc", "TOFC")) job = -3;
        return;
    }
    if (is("neuc", "NEUC")) job = 3;
    if (is("neut", "NEUT") && job != 3) job = 1;
    if (is("xr", "XR") && job != 2) job = 0;
    if (is("xrc", "XRC")) job = 2;
}

// GEOM: the geometry, with the polarisation of a synchrotron and the angle
// of a position-sensitive detector or a transmission geometry.
void geom_line(int n, std::string_view line) {
    namespace su = krsl_string_utilities;
    geom_g(n) = true;
    const std::string word = su::l_case(first_word(from_column(line, 5)));
    const std::string lower = su::l_case(std::string(line));
    // One real after the first place of a word in a text.
    auto real_after = [](std::string_view text, std::string_view key, float& v) {
        const std::size_t k = text.find(key);
        return k != std::string_view::npos && read_values(text.substr(k + key.size()), v);
    };
    if (begins(word, "brag")) {
        qp::ilor(n) = 0;
    } else if (begins(word, "deby")) {
        qp::ilor(n) = -2;
    } else if (begins(word, "sync")) {
        qp::ilor(n) = 3;
        qp::alpsd(n) = 0.0f;
        float p = 0.0f;
        const bool found = line.find("sync") != std::string_view::npos ? real_after(line, "sync", p)
                                                                        : real_after(line, "SYNC", p);
        if (found) {
            qp::rkk(n) = p;
            rkk_g(n) = true;
        }
    } else if (begins(word, "psd")) {
        qp::ilor(n) = 1;
        float a = 0.0f;
        if (real_after(lower, "psd", a)) qp::alpsd(n) = a;
    } else if (begins(word, "trmb")) {
        qp::ilor(n) = 2;
        qp::alpsd(n) = 0.0f;
    } else if (begins(word, "trmf")) {
        qp::ilor(n) = 4;
        float a = 0.0f;
        if (real_after(lower, "trmf", a)) qp::alpsd(n) = a;
    }
}

// PROF: the profile function and, unless it is 7, EtaPV, X-tan and Y-cos of every phase.
void prof_line(int n, std::string_view line) {
    int npr = 0;
    std::array<float, 3> r{};
    if (!read_values(from_column(line, 5), npr, r))
        return keyword_not_read("PROF", "the profile number Npr and three reals (EtaPV, X-tan, Y-cos)");
    qp::nprof(n) = npr;
    nprof_line(n) = line_no;
    if (npr == 7) return;
    for (int f = 1; f <= qp::nphase; ++f) {
        qp::par(f, 17, n) = r[0];
        qp::par(f, 15, n) = r[1];
        qp::par(f, 16, n) = r[2];
    }
}

// A keyword line of the constant-wavelength layout; false for any other line.
bool cw_keyword_line(int n, std::string_view line) {
    float a = 0, b = 0, c = 0;
    if (begins(line, "JOBT")) {
        jobt_line(n, line, false);
    } else if (begins(line, "WAVE")) {
        wave_line(n, line);
    } else if (begins(line, "THRG") || begins(line, "ENRG")) {
        if (read_values(from_column(line, 5), a, b, c)) {
            qp::thmin(n) = a;
            qp::step(n) = b;
            qp::thmax(n) = c;
            range_g(n) = true;
        } else {
            keyword_not_read(line.substr(0, 4), "its three reals (start, step, end)");
        }
    } else if (begins(line, "S2ENRG")) {
        s2enrg_line(n, line);
    } else if (begins(line, "CTHM")) {
        if (read_values(from_column(line, 5), a)) {
            qp::cthm(n) = a;
            cthm_g(n) = true;
        } else {
            keyword_not_read("CTHM", "a real (Cthm)");
        }
    } else if (begins(line, "RKK")) {
        if (read_values(from_column(line, 4), a)) {
            qp::rkk(n) = a;
            rkk_g(n) = true;
        } else {
            keyword_not_read("RKK", "a real (the polarisation)");
        }
    } else if (begins(line, "GEOM")) {
        geom_line(n, line);
    } else if (begins(line, "PROF")) {
        prof_line(n, line);
    } else if (begins(line, "ASYM")) {
        if (read_values(from_column(line, 5), a, b)) {
            sl_ins(1, n) = a;
            dl_ins(1, n) = b;
            npoins(n) = 1;
            asym_g(n) = true;
            // (kept as read: the report of the file gives them)
            if (qp::ixunit(n) == 2 && (a != 0.0f || b != 0.0f))
                warn_here("the ASYM line gives S_L and D_L, which are not used: the peaks of an energy-dispersive "
                          "pattern (Uni = 2) take no asymmetry correction");
        } else {
            keyword_not_read("ASYM", "two reals (S_L, D_L)");
        }
    } else {
        return false;
    }
    return true;
}

// The six values of a resolution line: after the label when the line begins
// with "UV", else from column 1.
bool resolution_values(std::string_view line, std::array<float, 6>& v) {
    if (begins(line, "UV")) {
        const std::size_t k = line.find(' ');
        if (k == std::string_view::npos) return false;
        line = line.substr(k);
    }
    return read_values(line, v);
}

// The values of a resolution line (its label left out) beyond the six read:
// a line of more is no resolution line of this layout (a table or a line of
// another file put before its keywords), and the file is likely not what
// it is taken for.  A comment after the six values is no value.
void over_six(std::string_view line, std::string_view what) {
    if (begins(line, "UV")) {
        const std::size_t k = line.find(' ');
        line = k == std::string_view::npos ? std::string_view() : line.substr(k);
    }
    const int held = values_on_line(line, true);
    if (held > 6)
        warn_here("the line read as the " + std::string(what) + " holds " + ktr::counted(held, "value", "values") +
                  ", not the six U V W X Y Z: only the first six are read");
}

// The keyword of the constant-wavelength layout a line begins with (its
// leading blanks left out), empty for none.
std::string_view cw_keyword(std::string_view raw) {
    static constexpr std::string_view keywords[] = {"JOBT", "WAVE", "THRG", "ENRG", "S2ENRG", "CTHM",
                                                    "RKK",  "GEOM", "PROF", "ASYM"};
    const std::string line = without_leading_blanks(raw);
    for (std::string_view key : keywords)
        if (begins(line, key)) return key;
    return {};
}

// The lines after the resolution lines are not read; a keyword line among
// them (an ASYM line put after a line that the layout took for its
// resolution line) would be lost without a word: the first is named.
// True when the line just read is one.
bool keyword_after_resolution_line(std::string_view raw) {
    const std::string_view key = cw_keyword(raw);
    if (key.empty()) return false;
    warn_here("the " + std::string(key) +
              " line after the resolution line is not read: the keyword lines of the file come before its "
              "resolution lines (U V W X Y Z)");
    return true;
}

void keywords_after_resolution_lines() {
    std::string raw;
    while (next_raw(raw))
        if (keyword_after_resolution_line(raw)) return;
}

// The pseudo-Voigt resolution (Res -1) gives the instrumental width by
// H^2 = U t^2 + V t + W, t = tan(theta) (the energy in energy-dispersive
// data); where that is below 0 a reflection takes the instrumental width 0,
// a delta function that only the widths of the sample broaden.  The ranges
// of t >= 0 where it is below 0: the first from `from` to `to` (-1 when it
// stays below), and a second from `again` on (-1 for none: only a parabola
// opening downwards, U < 0, below 0 at t = 0, comes back below beyond its
// larger root); false when it never is below 0.
bool negative_pv_width(double u, double v, double w, double& from, double& to, double& again) {
    from = 0.0;
    to = -1.0;
    again = -1.0;
    if (u == 0.0) {
        if (w < 0.0) {
            if (v > 0.0) to = -w / v;
            return true;
        }
        if (v >= 0.0) return false;
        from = -w / v;
        return true;
    }
    const double disc = v * v - 4.0 * u * w;
    if (u > 0.0) {
        // Below 0 between the roots, where they are real and one is above 0.
        if (disc <= 0.0) return false;
        const double r1 = (-v - std::sqrt(disc)) / (2.0 * u), r2 = (-v + std::sqrt(disc)) / (2.0 * u);
        if (r2 <= 0.0) return false;
        from = std::max(r1, 0.0);
        to = r2;
        return true;
    }
    // U < 0: below 0 outside the roots (everywhere without a real one): from
    // 0 to the smaller root when it is above 0, and beyond the larger.
    if (disc < 0.0) return true;
    const double r1 = (-v + std::sqrt(disc)) / (2.0 * u), r2 = (-v - std::sqrt(disc)) / (2.0 * u);
    if (r1 > 0.0) {
        to = r1;
        again = r2;
    } else {
        from = std::max(r2, 0.0);
    }
    return true;
}

// The part of [a, b] (b < 0: from a on) within [lo, hi] (hi < 0: from lo
// on); false when nothing of it (more than a point) is.
bool clipped(double a, double b, double lo, double hi, double& from, double& to) {
    from = std::max(a, lo);
    if (b < 0.0) to = hi;
    else if (hi < 0.0) to = b;
    else to = std::min(b, hi);
    return to < 0.0 || to > from;
}

// Said at the resolution line of a pseudo-Voigt resolution whose H^2 goes
// below 0 (on the console and in the listing), once for the line: where it
// is below 0 within [lo, hi] of t (hi < 0: up from lo), nothing when it
// stays above 0 there.
void warn_negative_pv_width_at(int n, int line, float u, float v, float w, double lo, double hi) {
    double from = 0.0, to = -1.0, again = -1.0;
    if (!negative_pv_width(u, v, w, from, to, again)) return;
    const bool energy = qp::ixunit(n) == 2;
    const auto place = [&](double t) {
        return ktr::trim(ktr::adjustl(ktr::format("(f14.3)", energy ? t : 2.0 * std::atan(t) * 57.29577951308232)));
    };
    const std::string unit = energy ? " keV" : " degrees", start = energy ? "from E = " : "from 2theta = ";
    std::string range;
    const double ends[2][2] = {{from, to}, {again, -1.0}};
    for (int k = 0; k < (again >= 0.0 ? 2 : 1); ++k) {
        double a = 0.0, b = 0.0;
        if (!clipped(ends[k][0], ends[k][1], lo, hi, a, b)) continue;
        if (!range.empty()) range += " and ";
        range += start + place(a) + (b < 0.0 ? unit + " on" : " to " + place(b) + unit);
    }
    if (range.empty()) return;
    warn_in(qi::fileres(n).trimmed(), line,
            std::string("the pseudo-Voigt resolution (Res -1) gives the instrumental H^2 = ") +
                (energy ? "U E^2 + V E + W" : "U tan^2 + V tan + W") + " below 0 " + range +
                ": a reflection there takes the instrumental width 0, a delta function (check U, V and W)");
}

void read_cw_layout(int n) {
    std::string raw, line;
    for (;;) {
        if (!next_raw(raw)) fail_at("the file ends before its resolution line (U V W X Y Z)");
        line = without_leading_blanks(raw);
        if (comment(line)) continue;
        if (!cw_keyword_line(n, line)) break;
    }
    std::array<float, 6> first{};
    if (!resolution_values(line, first)) fail_at("the resolution line does not hold six numbers (U V W X Y Z)");
    const int first_line = line_no;
    gauss_line(n) = first_line;
    over_six(without_leading_blanks(whole_line), "resolution line");
    std::array<float, 6> second = first;
    int second_line = 0; // the line of a second resolution line
    if (next_raw(raw) && !resolution_values(raw, second)) {
        // The second wavelength takes the set of the first.  A line of one
        // to five numbers alone is rather a second resolution line cut
        // short than a line of text: the console says what it is taken for.
        // A keyword line there is named, and the rest of the file is not
        // looked at.
        const int given = values_on_line(raw);
        std::vector<float> numbers(static_cast<std::size_t>(std::max(given, 1)));
        const bool keyword = keyword_after_resolution_line(raw);
        if (!keyword && given >= 1 && given < 6 && ktr::read_free(raw, numbers) == 0)
            warn_here("the line after the resolution line holds " + ktr::counted(given, "number", "numbers") +
                      ", not the six U V W X Y Z of a second one: the second wavelength takes the coefficients of "
                      "the first");
        second = first;
        if (!keyword) keywords_after_resolution_lines();
    } else {
        if (line_no > first_line) {
            second_line = line_no;
            over_six(whole_line, "second resolution line");
        }
        keywords_after_resolution_lines();
    }
    second_gauss_line(n) = second_line > 0 && second != first ? second_line : 0;
    const std::array<float, 6>* sets[2] = {&first, &second};
    for (int w = 1; w <= 2; ++w) {
        const std::array<float, 6>& s = *sets[w - 1];
        uins(w, n) = s[0];
        vins(w, n) = s[1];
        wins(w, n) = s[2];
        xins(w, n) = s[3];
        yins(w, n) = s[4];
        zins(w, n) = s[5];
    }
}

// ---- the table layouts (Res 4 and 8) ----------------------------------------------------------

// What is said of a table whose points end or do not read at the line just read.
std::string table_not_read(std::string_view table, int count, int per_point) {
    return "the " + std::string(table) + " of " + ktr::counted(count, "point", "points") +
           ktr::format("(a,i0,a)", " of ", per_point, " values each ends or does not read here");
}

void read_table_layout(int n, bool with_asymmetry) {
    std::string raw, line;
    for (;;) {
        if (!next_raw(raw)) fail_at("the file ends before the point count of its table");
        line = without_leading_blanks(raw);
        if (comment(line)) continue;
        if (begins(line, "WAVE")) {
            wave_line(n, line);
        } else if (!with_asymmetry && begins(line, "S2ENRG")) {
            s2enrg_line(n, line);
        } else {
            break;
        }
    }
    int count = 0;
    if (!read_values(line, count)) fail_at("the point count of the table does not read as an integer");
    check_count(count, "table");
    const int count_line = line_no;
    const int per_point = with_asymmetry ? 5 : 3;
    std::vector<float> v;
    if (!read_values_across_lines(count * per_point, v))
        fail_at(table_not_read("table", count, per_point));
    npoins(n) = count;
    for (int k = 1; k <= count; ++k) {
        const std::size_t b = static_cast<std::size_t>((k - 1) * per_point);
        tins(k, n) = v[b];
        gins(k, n) = v[b + 1];
        cins(k, n) = v[b + 2];
        if (with_asymmetry) {
            sl_ins(k, n) = v[b + 3];
            dl_ins(k, n) = v[b + 4];
        }
    }
    if (!with_asymmetry || qp::ixunit(n) != 2) return;
    for (int k = 1; k <= count; ++k) {
        if (sl_ins(k, n) == 0.0f && dl_ins(k, n) == 0.0f) continue;
        warn_at(count_line, "the table gives S_L and D_L (its fourth and fifth values), which are not used: the "
                            "peaks of an energy-dispersive pattern (Uni = 2) take no asymmetry correction");
        return;
    }
}

// ---- the time-of-flight layout ------------------------------------------------------------------

// LIST_SIG_GAM_ALF_BET_SHIFT: the point count, then one line per point.
void combined_table(int n, std::string_view line) {
    int count = 0;
    if (!read_values(from_column(line, 27), count)) {
        qi::mess_cons(ktr::position_message({file_name, line_no}, "the point count does not read", 400));
        stop_with(" => Error reading NPOINS in the the LOOKUP table ", stop_npoins);
    }
    check_count(count, "LIST_SIG_GAM_ALF_BET_SHIFT table");
    if (qi::print_pcr) ktr::write_line(qi::lpcr, ktr::trim(line));
    std::vector<std::array<float, 6>> points(static_cast<std::size_t>(count));
    for (int k = 1; k <= count; ++k) {
        std::string raw;
        const bool got = next_raw(raw);
        if (got && qi::print_pcr) ktr::write_line(qi::lpcr, ktr::format("(i8,2x,a)", k, raw));
        std::array<float, 6>& p = points[static_cast<std::size_t>(k - 1)];
        const int items = got ? num_items(raw) : 0;
        bool ok = false;
        if (items >= 6) {
            ok = read_values(raw, p);
        } else if (items == 5) {
            std::array<float, 5> q{};
            ok = read_values(raw, q);
            p = {q[0], q[1], q[2], q[3], q[4], 0.0f};
        }
        if (!ok) {
            const std::string text = ktr::format("(a,i6)", lookup_point_error, k);
            qi::mess_cons(ktr::position_message({file_name, line_no},
                                                got ? "the point line needs five or six numbers"
                                                    : "the file ends inside the table",
                                                400));
            stop_with(text, text);
        }
    }
    std::vector<float> d(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) d[static_cast<std::size_t>(k)] = points[static_cast<std::size_t>(k)][0];
    // The combined table holds every kind: any table read before must share its d-spacings.
    check_shared_abscissae(n, sigam_g(n) || alfbet_g(n) || shift_g(n), d, "LIST_SIG_GAM_ALF_BET_SHIFT table");
    npoins(n) = count;
    for (int k = 1; k <= count; ++k) {
        const std::array<float, 6>& p = points[static_cast<std::size_t>(k - 1)];
        tins(k, n) = p[0];
        gins(k, n) = p[1];
        cins(k, n) = p[2];
        alfins(k, n) = p[3];
        betins(k, n) = p[4];
        shiftins(k, n) = p[5];
    }
    alfbet_g(n) = sigam_g(n) = shift_g(n) = true;
}

// LISTALFBET, LIST_SHIFT, LISTSIGGAM: a count from column 11, then the points
// in free form.  A count that does not read leaves the line unused; points
// that do not read leave the table unused (its flag false).
void list_table(int n, std::string_view line, table_kind kind) {
    int count = 0;
    if (!read_values(from_column(line, 11), count))
        return keyword_not_read(line.substr(0, 10), "its point count (an integer)");
    static constexpr std::string_view names[] = {"LISTSIGGAM table", "LISTALFBET table", "LIST_SHIFT table"};
    const std::string_view name = names[kind];
    check_count(count, name);
    const int per_point = kind == shift_table ? 2 : 3;
    std::vector<float> v;
    if (!read_values_across_lines(count * per_point, v)) {
        warn_here(table_not_read(name, count, per_point) + ": the table is not used");
        return;
    }
    std::vector<float> d(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) d[static_cast<std::size_t>(k)] = v[static_cast<std::size_t>(k * per_point)];
    check_shared_abscissae(n, other_tof_table(n, kind), d, name);
    npoins(n) = count;
    for (int k = 1; k <= count; ++k) {
        const std::size_t b = static_cast<std::size_t>((k - 1) * per_point);
        tins(k, n) = v[b];
        switch (kind) {
        case sig_gam:
            gins(k, n) = v[b + 1];
            cins(k, n) = v[b + 2];
            break;
        case alf_bet:
            alfins(k, n) = v[b + 1];
            betins(k, n) = v[b + 2];
            break;
        case shift_table:
            shiftins(k, n) = v[b + 1];
            break;
        }
    }
    (kind == sig_gam ? sigam_g(n) : kind == alf_bet ? alfbet_g(n) : shift_g(n)) = true;
}

void tof_keyword_line(int n, std::string_view line) {
    const int res = qp::ireso(n);
    std::array<float, 6> v{};
    if (begins(line, "JOBT")) {
        jobt_line(n, line, true);
    } else if (begins(line, "NPROF") || begins(line, "PROF")) {
        int npr = 0;
        if (read_values(from_column(line, 6), npr)) {
            qp::nprof(n) = npr;
            nprof_line(n) = line_no;
        } else
            keyword_not_read(begins(line, "NPROF") ? "NPROF" : "PROF", "an integer (the profile number Npr)");
    } else if (begins(line, "ZD2TOF")) {
        float z = 0, d1 = 0, d2 = 0;
        if (res == 5 && read_values(from_column(line, 7), z, d1, d2)) {
            qp::zero_i(n) = z;
            qp::dtt1_i(n) = d1;
            qp::dtt2_i(n) = d2;
        } else if (res == 6 && read_values(from_column(line, 7), z, d1)) {
            qp::zero_i(n) = z;
            qp::dtt1_i(n) = d1;
            qp::dtt2_i(n) = 0.0f;
        } else if (res == 5 || res == 6) {
            keyword_not_read("ZD2TOF", res == 5 ? "its three reals (Zero, Dtt1, Dtt2)" : "its two reals (Zero, Dtt1)");
        }
    } else if (begins(line, "D2TOF")) {
        const std::string_view values = from_column(line, 6);
        if (res == 6) {
            qp::nprof(n) = 10;
        } else if (res == 5) {
            const int items = num_items(values);
            float d1 = 0, d2 = 0, x = 0, z = 0;
            if (items == 3 && read_values(values, d1, d2, z)) {
                qp::dtt1_i(n) = d1;
                qp::dtt2_i(n) = d2;
                qp::zero_i(n) = z;
                qp::dtt_1overd_i(n) = 0.0f;
            } else if (items == 4 && read_values(values, d1, d2, x, z)) {
                qp::dtt1_i(n) = d1;
                qp::dtt2_i(n) = d2;
                qp::dtt_1overd_i(n) = x;
                qp::zero_i(n) = z;
            } else if (items != 3 && items != 4 && read_values(values, d1, d2)) {
                qp::dtt1_i(n) = d1;
                qp::dtt2_i(n) = d2;
            } else {
                keyword_not_read("D2TOF", "its reals (Dtt1, Dtt2, Zero; or Dtt1, Dtt2, Dtt_1overd, Zero; or Dtt1, "
                                          "Dtt2)");
            }
        }
    } else if (begins(line, "TOFRG")) {
        float a = 0, b = 0, c = 0;
        if (read_values(from_column(line, 6), a, b, c)) {
            qp::thmin(n) = a;
            qp::step(n) = b;
            qp::thmax(n) = c;
            qp::low_range(n) = a;
            qp::high_range(n) = c;
            range_g(n) = true;
        } else {
            keyword_not_read("TOFRG", "its three reals (start, step, end)");
        }
    } else if (begins(line, "D2TOT")) {
        float a = 0, b = 0, c = 0, d = 0;
        if (read_values(from_column(line, 6), a, b, c, d)) {
            qp::dtt1t_i(n) = a;
            qp::dtt2t_i(n) = b;
            qp::xcross_i(n) = c;
            qp::wcross_i(n) = d;
        } else {
            keyword_not_read("D2TOT", "its four reals (Dtt1t, Dtt2t, x-cross, width)");
        }
    } else if (begins(line, "ZD2TOT")) {
        float z = 0, a = 0, b = 0, c = 0, d = 0;
        if (read_values(from_column(line, 7), z, a, b, c, d)) {
            qp::zerot_i(n) = z;
            qp::dtt1t_i(n) = a;
            qp::dtt2t_i(n) = b;
            qp::xcross_i(n) = c;
            qp::wcross_i(n) = d;
        } else {
            keyword_not_read("ZD2TOT", "its five reals (Zerot, Dtt1t, Dtt2t, x-cross, width)");
        }
    } else if (begins(line, "TWOTH")) {
        float t = 0;
        if (read_values(from_column(line, 6), t)) {
            qp::toftet_i(n) = t;
            twoth_g(n) = true;
        } else {
            keyword_not_read("TWOTH", "a real (the 2theta of the bank)");
        }
    } else if (begins(line, "SIGMA")) {
        const std::string_view values = from_column(line, 6);
        const int items = num_items(values);
        float s2 = 0, s1 = 0, s0 = 0, sq = 0;
        if ((items == 3 && read_values(values, s2, s1, s0)) || (items == 4 && read_values(values, s2, s1, s0, sq))) {
            qp::sig2_i(n) = s2;
            qp::sig1_i(n) = s1;
            qp::sig0_i(n) = s0;
            qp::sigq_i(n) = sq;
            gauss_line(n) = line_no;
        } else {
            keyword_not_read("SIGMA", "three or four reals set off by blanks (sig2, sig1, sig0, and sigQ)");
        }
    } else if (begins(line, "GAMMA")) {
        float g2 = 0, g1 = 0, g0 = 0;
        if (read_values(from_column(line, 6), g2, g1, g0)) {
            qp::gamma2_i(n) = g2;
            qp::gamma1_i(n) = g1;
            qp::gamma0_i(n) = g0;
        } else {
            keyword_not_read("GAMMA", "its three reals (gamma2, gamma1, gamma0)");
        }
    } else if (begins(line, "ALFBE")) {
        const std::string_view values = from_column(line, 6);
        const int items = num_items(values);
        std::array<float, 4> four{};
        if ((items == 4 && read_values(values, four)) || (items == 6 && read_values(values, v))) {
            if (items == 4) v = {four[0], four[1], four[2], four[3], 0.0f, 0.0f};
            qp::alfa0_i(n) = v[0];
            qp::beta0_i(n) = v[1];
            qp::alfa1_i(n) = v[2];
            qp::beta1_i(n) = v[3];
            qp::alfaq_i(n) = v[4];
            qp::betaq_i(n) = v[5];
        } else {
            keyword_not_read("ALFBE", "four or six reals set off by blanks (alpha0, beta0, alpha1, beta1, and alphaQ, "
                                      "betaQ)");
        }
    } else if (begins(line, "ALFBT")) {
        std::array<float, 4> t{};
        if (read_values(from_column(line, 6), t)) {
            qp::alfa0t_i(n) = t[0];
            qp::beta0t_i(n) = t[1];
            qp::alfa1t_i(n) = t[2];
            qp::beta1t_i(n) = t[3];
        } else {
            keyword_not_read("ALFBT", "its four reals (alpha0t, beta0t, alpha1t, beta1t)");
        }
    } else if (begins(line, "LIST_SIG_GAM_ALF_BET_SHIFT")) {
        combined_table(n, line);
    } else if (begins(line, "LISTALFBET")) {
        list_table(n, line, alf_bet);
    } else if (begins(line, "LIST_SHIFT")) {
        list_table(n, line, shift_table);
    } else if (begins(line, "LISTSIGGAM")) {
        list_table(n, line, sig_gam);
    }
}

void read_tof_layout(int n) {
    std::string raw;
    while (next_raw(raw)) {
        const std::string line = without_leading_blanks(raw);
        if (begins(line, "END")) return;
        if (blank(line) || comment(line)) continue;
        tof_keyword_line(n, line);
    }
}

} // namespace

int num_items(std::string_view text) {
    const std::string t = without_leading_blanks(text);
    const std::size_t end = t.find_last_not_of(' ');
    if (end == std::string::npos) return 0;
    int count = 1;
    for (std::size_t i = 0; i < end; ++i)
        if (t[i] == ' ' && t[i + 1] != ' ') ++count;
    return count;
}

void read_irf(int n) {
    if (n < 1 || n > NPATT) {
        qi::file_error = true;
        qi::file_error_mess = ktr::format("(a,i3,a)", "The external instrumental function can be given only for ",
                                          NPATT, " patterns!");
        return;
    }
    // The file kept open serves only the pattern it was kept for (the next
    // one); any other call opens its own file.
    if (keep_open && n != kept_for) {
        ktr::close_unit(irf_unit);
        keep_open = false;
    }
    if (!keep_open) {
        qi::openfile(irf_unit, n, 0);
        if (!ktr::unit_opened(irf_unit)) return; // file_error and its message are set
        file_name = qi::fileres(n).trimmed();
        line_no = 0;
        std::string title;
        if (!next_raw(title)) fail_at("the file is empty: its first line is the title");
        instru = title;
    }
    for (auto* flag : {&wavel_g, &rkk_g, &range_g, &cthm_g, &geom_g, &asym_g, &alfbet_g, &sigam_g, &shift_g, &twoth_g})
        (*flag)(n) = false;
    gauss_line(n) = nprof_line(n) = second_gauss_line(n) = 0;

    const int res = qp::ireso(n);
    if (res == 4) read_table_layout(n, false);
    else if (res == 8) read_table_layout(n, true);
    else if (qp::ixunit(n) == 1) read_tof_layout(n);
    else read_cw_layout(n);

    // The next section of a multi-bank file belongs to the next pattern when
    // it names the same file and reads one (Res /= 0).
    keep_open = qp::n_patt > 1 && n < qp::n_patt && qi::fileres(n + 1) == qi::fileres(n) && qp::ixunit(n) == 1 &&
                qp::ireso(n + 1) != 0;
    kept_for = keep_open ? n + 1 : 0;
    if (!keep_open) ktr::close_unit(irf_unit);
    if (qp::jobtyp(n) == 1 || qp::jobtyp(n) == -1 || qp::jobtyp(n) == 3 || qp::jobtyp(n) == -3) qp::cthm(n) = 0.0f;
    // The width below 0 is told once the pattern's range is known.
    if (!read_again) negative_pv_width_pending(n) = res == -1 && gauss_line(n) != 0;
}

void warn_negative_pv_width(int n, double first, double last) {
    if (n < 1 || n > NPATT || qp::ireso(n) != -1 || gauss_line(n) == 0) return;
    negative_pv_width_pending(n) = false;
    // The range in t: tan(theta) of the ends in 2theta, the energies as they are.
    double lo = 0.0, hi = -1.0;
    if (last > first) {
        if (qp::ixunit(n) == 2) {
            lo = std::max(first, 0.0);
            hi = last;
        } else {
            const double rad = 0.008726646259971648; // half a degree in radians
            lo = std::tan(std::clamp(first, 0.0, 180.0) * rad);
            hi = last >= 180.0 ? -1.0 : std::tan(last * rad);
        }
    }
    for (int w = 1; w <= 2; ++w) {
        const int line = w == 1 ? gauss_line(n) : second_gauss_line(n);
        if (line > 0) warn_negative_pv_width_at(n, line, uins(w, n), vins(w, n), wins(w, n), lo, hi);
    }
}

void warn_pending_negative_pv_widths() {
    for (int n = 1; n <= NPATT; ++n)
        if (negative_pv_width_pending(n)) warn_negative_pv_width(n, 0.0, 0.0);
}

} // namespace instrumental_resolution
