// qm_read_intens, data-format code 9: Socabim UXD files.  Keyword lines
// (_START or _2THETA, _STEPSIZE, _STEPTIME, _STEPCOUNT, TSAMP) up to a data
// keyword (_COUNTS, _CPS, _2THETACOUNTS, _2THETACPS), then the counts,
// separated by tabs, semicolons, commas or blanks, with or without a
// two-theta value at the start of each line.  The counts end at the end of
// the file or at the first line that does not read.
#include <algorithm>
#include <vector>

#include "data/QM_Read_Intens_Common.h"

namespace qm_read_intens {

void nombre_de_colonnes(std::string_view line, int& ncol) {
    const std::string s = ktr::adjustl(line);
    const int lt = ktr::len_trim(s);
    ncol = 1;
    for (int i = 1; i < lt; ++i)
        if (s[static_cast<std::size_t>(i - 1)] == ' ' && s[static_cast<std::size_t>(i)] != ' ') ++ncol;
}

namespace {

// The text after the first "=" of the line, or the whole line without one.
std::string_view value_text(std::string_view line) {
    const int p = ktr::index(line, "=");
    return p > 0 ? line.substr(static_cast<std::size_t>(p)) : line;
}

// A heading value: read when its text is not blank; a text that does not
// read stops the run.  True when a value was read.
template <class T>
bool heading_value(std::string_view line, std::string_view keyword, T& value) {
    const std::string_view text = value_text(line);
    if (ktr::len_trim(text) == 0) return false;
    T v{};
    if (ktr::read_free(text, v) != 0)
        fail("the value of " + std::string(keyword) + " does not read as a number", stop_uxd);
    value = v;
    return true;
}

// Where the counts go: every count is counted, only those within the
// capacity are stored.
struct count_sink {
    int pattern;
    long cap;
    long total = 0;
    void count(float v) {
        if (++total <= cap) {
            qp::y(static_cast<int>(total), pattern) = v;
            point_read(static_cast<int>(total));
        }
    }
    void angle(float a) const {
        if (total + 1 <= cap) qp::txv(static_cast<int>(total + 1), pattern) = a;
    }
};

// One line of separated counts; false when the line ends the data.
bool separated_line(std::string_view line, char sep, int nsep, bool two_theta, count_sink& sink) {
    std::string_view rest = line;
    if (two_theta) {
        const std::size_t p = rest.find(sep);
        float a = 0.0f;
        if (p == std::string_view::npos || ktr::read_free(rest.substr(0, p), a) != 0) return false;
        sink.angle(a);
        rest = rest.substr(p + 1);
    }
    // Also with a single separator (two counts a line and no angle): each
    // value before a separator, then the rest of the line.
    if (nsep >= 1) {
        for (int t = 1; t <= nsep; ++t) {
            const std::size_t p = rest.find(sep);
            float v = 0.0f;
            if (p == std::string_view::npos || ktr::read_free(rest.substr(0, p), v) != 0) break;
            sink.count(v);
            rest = rest.substr(p + 1);
        }
    }
    float v = 0.0f;
    if (ktr::read_free(rest, v) != 0) return false;
    sink.count(v);
    return true;
}

// One line of blank-separated counts (the angle first with two_theta);
// a line that does not read whole ends the data and gives no count.
bool blank_line_of_counts(std::string_view line, bool two_theta, count_sink& sink, std::vector<float>& values) {
    int nc = 0;
    nombre_de_colonnes(line, nc);
    const int m = two_theta ? nc - 1 : nc;
    values.assign(static_cast<std::size_t>(std::max(m, 0)) + 1, 0.0f);
    std::vector<ktr::in_item> items;
    if (two_theta) items.push_back(ktr::detail::in_of(values[0]));
    for (int j = 1; j <= m; ++j) items.push_back(ktr::detail::in_of(values[static_cast<std::size_t>(j)]));
    if (items.empty()) return true;
    const std::string_view recs[] = {line};
    if (ktr::read_free_text(recs, items) != 0) return false;
    if (two_theta) sink.angle(values[0]);
    for (int j = 1; j <= m; ++j) sink.count(values[static_cast<std::size_t>(j)]);
    return true;
}

} // namespace

void data_socabim(int pattern) {
    listing("");
    listing(" => Reading intensity in a UXD file, the heading of the file is written below:");
    listing("");
    bool two_theta = false, cps = false;
    bool have_start = false, have_step = false, have_time = false;
    float step_time = 0.0f;
    long stepcount = -1;
    std::string line;
    while (true) {
        if (next_line(line) != 0)
            fail("the file ends before a data keyword (_COUNTS, _CPS, _2THETACOUNTS, _2THETACPS)", stop_uxd);
        line_uxd = line;
        const std::string h = line_uxd.str(); // the heading line as 132 characters
        if (const int k = ktr::index(h, "TSAMP"); k > 0) {
            float t = 0.0f;
            if (ktr::read_free(ktr::substr(h, k + 5, 132), t) != 0) {
                qp::tsamp(pattern) = 0.0f;
                fail("the TSAMP value does not read as a number", stop_uxd);
            }
            qp::tsamp(pattern) = t;
        }
        listing("    " + ktr::trim(h));
        bool data = true;
        if (begins_with(h, "_COUNTS") || begins_with(h, "_CPS")) {
        } else if (begins_with(h, "_2THETACOUNTS")) {
            two_theta = true;
        } else if (begins_with(h, "_2THETACPS")) {
            two_theta = cps = true;
        } else {
            data = false;
            if (begins_with(h, "_2THETA") || begins_with(h, "_START")) {
                const std::string_view key = begins_with(h, "_START") ? "_START" : "_2THETA";
                have_start = heading_value(h, key, qp::thmin(pattern)) || have_start;
            } else if (begins_with(h, "_STEPSIZE")) {
                have_step = heading_value(h, "_STEPSIZE", qp::step(pattern)) || have_step;
            } else if (begins_with(h, "_STEPTIME")) {
                have_time = heading_value(h, "_STEPTIME", step_time) || have_time;
            } else if (begins_with(h, "_STEPCOUNT")) {
                int m = 0;
                if (heading_value(h, "_STEPCOUNT", m)) {
                    if (m < 0) fail(ktr::format("(a,i0,a)", "_STEPCOUNT=", m, " is negative"), stop_uxd);
                    qp::npts(pattern) = m;
                    stepcount = m;
                    check_point_count(m);
                }
            }
        }
        if (data) {
            if (ktr::index(h, "=") > 0 && next_line(line) != 0)
                fail("the file ends right after the data keyword", stop_uxd);
            break;
        }
    }

    // The first data line chooses the separator.
    if (next_line(line) != 0) fail("the file ends before the first line of counts", stop_uxd);
    char sep = ' ';
    for (char c : {'\t', ';', ','})
        if (line.find(c) != std::string::npos) {
            sep = c;
            break;
        }
    const bool separated = sep != ' ';
    separateur = std::string(1, sep);
    const int nsep = separated ? static_cast<int>(std::count(line.begin(), line.end(), sep)) : 0;
    back_line();

    count_sink sink{pattern, point_capacity()};
    std::vector<float> values;
    while (next_line(line) == 0) {
        const bool read = separated ? separated_line(line, sep, nsep, two_theta, sink)
                                    : blank_line_of_counts(line, two_theta, sink, values);
        if (!read) {
            // The counts end here; a line that is not blank is said, since
            // what follows it is not read.
            if (ktr::len_trim(line) > 0)
                quelmark_inout::mess_cons(where("WARNING: the counts end at this line, which does not read as counts; "
                                                "the rest of the file is not read"));
            break;
        }
    }
    const long n = sink.total;
    if (n > sink.cap) too_many_points(n);
    if (stepcount >= 0 && n < stepcount)
        fail(ktr::format("(a,i0,a,i0)", "the heading announces _STEPCOUNT=", static_cast<int>(stepcount),
                         " points, the file holds ", static_cast<int>(n)),
             stop_uxd);
    if (stepcount >= 0 && n > stepcount)
        quelmark_inout::mess_cons(where(ktr::format("(a,i0,a,i0,a)", "WARNING: the file holds ", static_cast<int>(n),
                                                    " points, more than _STEPCOUNT=", static_cast<int>(stepcount),
                                                    "; all are read")));
    check_two_points(n, "read from the UXD file", stop_uxd);
    if (!have_start) fail("the heading gives no start angle (_2THETA or _START)", stop_uxd);
    if (!have_step || !(qp::step(pattern) > 0.0f)) fail("the heading gives no positive step (_STEPSIZE)", stop_uxd);
    const int np = static_cast<int>(n);
    qp::npts(pattern) = np;
    qp::thmax(pattern) = qp::thmin(pattern) + static_cast<float>(np - 1) * qp::step(pattern);
    if (cps) {
        // Counts per second back to counts: the counting time of a step is needed.
        if (!have_time || !(step_time > 0.0f))
            fail("counts per second (_2THETACPS) need the counting time of a step (_STEPTIME)", stop_uxd);
        for (int i = 1; i <= np; ++i) qp::y(i, pattern) *= step_time;
    }
    for (int i = 1; i <= np; ++i) {
        qp::var(i, pattern) = qp::y(i, pattern);
        if (qp::var(i, pattern) <= 1.0e-5f) qp::var(i, pattern) = 1.0f;
    }
}

} // namespace qm_read_intens
