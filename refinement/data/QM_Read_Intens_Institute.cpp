// qm_read_intens, the fixed-column layouts of the institute's powder
// diffractometers and of its data-reduction programs:
//   1  Q5M, Q6N multidetector data: THMIN STEP THMAX, then ten pairs of
//      counter number (I2) and count (F6.0) a line;
//   2  Q5P data: four heading lines, then forty lines of an angle field
//      (F7.3) and ten counts (F6.0), 400 points at 0.2 degrees;
//   3  Q5P, Q74 data in sets: heading lines with a parameter line, then ten
//      pairs of counter number (I2) and count (F8.0) a line and a closing
//      line with the set number;
//   6  Q5M, Q6N data of the summing program: title, step, start and
//      monitors, then the pairs of layout 1 up to an end-marker line;
//   7  Q9, Q74W data: a heading line with the number of points, then five
//      triplets of abscissa, count and standard deviation a line.
// Every line is read by its fixed columns (blanks in a numeric field
// ignored, an all-blank field zero, a field without a decimal point taking
// the implied decimals of its descriptor); a line that ends before its last
// field, a field that does not read and a file that ends early stop the run
// with the file and the line.
#include <algorithm>
#include <array>
#include <cmath>

#include "data/QM_Read_Intens_Common.h"

namespace qm_read_intens {

namespace {

using quelmark_inout::mess_cons;

constexpr int summary_unit = 8;

// Ten pairs of counter number and count a line, the count in w columns.
constexpr point_layout counter_pairs_6{"(10(i2,f6.0))", 10, 2, 8, 3, true};
constexpr point_layout counter_pairs_8{"(10(i2,f8.0))", 10, 2, 10, 3, true};

void set_grid(int n, float thmin, float step, int npts) {
    qp::thmin(n) = thmin;
    qp::step(n) = step;
    qp::npts(n) = npts;
    qp::thmax(n) = thmin + static_cast<float>(npts - 1) * step;
}

// A number of points given by a heading: within the capacity and at least two.
void check_announced_points(int npts, std::string_view what) {
    if (npts < 0) fail(ktr::format("(a,i0,a)", "the number of points ", npts, " is negative"), stop_intensity);
    check_point_count(npts);
    check_two_points(npts, what);
}

void check_step(float step) {
    if (!(step > 0.0f) || !std::isfinite(step))
        fail(ktr::format("(a,g0,a)", "the step ", step, " must be a positive number"), stop_intensity);
}

} // namespace

// ---- format 1 ---------------------------------------------------------------------------------

void read_q5m(int n) {
    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    read_list("the line THMIN STEP THMAX", thmin, step, thmax);
    const int npts = grid_points(thmin, step, thmax);
    set_grid(n, thmin, step, npts);
    qp::thmax(n) = thmax;
    read_point_records(npts, counter_pairs_6, "the line THMIN STEP THMAX", [n](int i, const float* v, int c) {
        qp::iww(i, n) = c;
        qp::y(i, n) = v[1];
    });
    count_guard(n, npts, 1.0f, false);
    grid_abscissae(n, npts);
    check_points(n);
    write_datt(n);
}

// ---- format 2 ---------------------------------------------------------------------------------

void read_q5p_fixed_step(int n) {
    constexpr int npts = 400;
    constexpr float step = 0.2f;
    listing("  -> Parameters from *.dat file:");
    std::string line;
    need_line(line, "the date of the experiment (line 1)");
    date = ktr::substr(line, 1, 80);
    ktr::write_fmt(listing_unit, "(/,a,a80)", "=> Date of experiment: ", date);
    need_line(line, "the title (line 2)");
    txt1 = ktr::substr(line, 1, 80);
    int io = 0, numor = 0;
    read_list("IO and the run number NUMOR (line 3)", io, numor);
    // The file gives no sample temperature: tsamp keeps the value it has
    // (the run number is not a temperature).
    qp::numor(n) = numor;
    inum = 1;
    write_datt(n);
    ktr::write_line(summary_unit, " -> Numor & Tsample: " + ktr::integer_field(numor, 6) + ktr::format("(f8.2)", qp::tsamp(n)));
    need_line(line, "the third text line (line 4)");
    txt2 = ktr::substr(line, 1, 80);
    need_line(line, "the fourth text line (line 5)");
    txt3 = ktr::substr(line, 1, 80);
    // The texts at their whole length: "IO:" stands after the 132 columns
    // of the third text, not against its last word.
    // The run number and IO, read in free form, keep their value beyond
    // their columns.
    ktr::write_fmt(listing_unit, "(a,a,a,a,/,a,a,/,a,a,a,a)", " => Numor: ", ktr::integer_field(numor, 7),
                   " Title of experiment: ", txt1, "           ", txt2, "           ", txt3, "IO: ",
                   ktr::integer_field(io, 5));

    // Forty data lines of one layout: columns 1-7 an angle field (that of
    // the first line is THETA0, the others are not used), then ten counts
    // in columns 8-67.
    check_point_count(npts);
    float theta0 = 0.0f;
    for (int l = 1; l <= 40; ++l) {
        need_line(line, ktr::format("(a,i0,a)", "data line ", l, " of the forty"));
        std::array<float, 10> c{};
        const std::string what = ktr::format("(a,i0)", "the ten counts of data line ", l);
        if (l == 1)
            read_fixed(line, "(f7.3,10f6.0)", 62, what, theta0, c);
        else
            read_fixed(line, "(7x,10f6.0)", 62, what, c);
        for (int j = 0; j < 10; ++j) {
            const int i = 10 * (l - 1) + j + 1;
            qp::y(i, n) = c[static_cast<std::size_t>(j)];
            point_read(i);
        }
    }
    set_grid(n, 2.0f * theta0, step, npts);
    qp::thmax(n) = qp::thmin(n) + 79.8f;
    // The end cells of the detector are replaced by their neighbours.
    qp::y(1, n) = qp::y(2, n);
    qp::y(npts, n) = qp::y(npts - 1, n);
    for (int i = 1; i <= npts; ++i) qp::var(i, n) = qp::y(i, n);
    grid_abscissae(n, npts);
    check_points(n);
}

// ---- format 3 ---------------------------------------------------------------------------------

void read_q5p_sets(int n) {
    listing("  -> Parameters from *.dat file:");
    std::string line;
    need_line(line, "the number of sets NSET (line 1)");
    int nset = 0;
    read_fixed(line, "(i5)", 0, "the number of sets NSET", nset);
    ktr::write_fmt(listing_unit, "(a,i5)", "     Nset:", nset);
    need_line(line, "the date, experiment and text line (line 2)");
    read_fixed(line, "(1x,a18,a10,a)", 0, "the date, the experiment number and a text", jdate, noexp, txt1);
    ktr::write_fmt(listing_unit, "(a18,1x,a10,1x,a72)", jdate, noexp, txt1);
    int k = 0, numor = 0;
    read_list("K and the run number NUMOR (line 3)", k, numor);
    const std::string kk = ktr::integer_field(k, 8);
    listing(kk + ktr::integer_field(numor, 8, kk.size() > 8));
    need_line(line, "the parameter line (line 4)");
    float a = 0.0f, b = 0.0f;
    named_fixed_array1<float, 1, 10, "h"> h{};
    read_fixed(line, "(f13.0,f9.0,1x,10(f8.3,1x))", 105, "the twelve values of the parameter line", a, b, h);
    const float thmin = h(1), step = h(7);
    qp::tsamp(n) = h(10);
    ktr::write_fmt(listing_unit, "(f13.0,f9.0,1x,10(f8.3,1x))", a, b, h);
    need_line(line, "the number of points NPTS (line 5)");
    int npts = 0;
    read_fixed(line, "(i4,a)", 0, "the number of points NPTS and a text", npts, txt1);
    ktr::write_fmt(listing_unit, "(i4,1x,a)", npts, txt1.trimmed());
    listing(" -> Numor & Tsample: " + ktr::integer_field(numor, 6) + ktr::format("(f8.4)", qp::tsamp(n)));
    qp::numor(n) = numor;
    if (qp::jcil > 0)
        ktr::write_fmt(rpa_unit, "(a,i8,i4,f12.2,7f8.3,a)", "DATT ", numor, 1, qp::tsamp(n), h(8), h(9), h(2), h(3),
                       h(4), h(5), h(6), txt1.trimmed());
    ktr::write_line(summary_unit, " => Numor & Tsample: " + ktr::integer_field(numor, 6) + ktr::format("(f8.2)", qp::tsamp(n)));
    check_announced_points(npts, "announced by NPTS");
    check_step(step);
    // The lines that hold the NPTS pairs, ten a line (a last line that is
    // not full counts too).
    const int nlines = (npts + 9) / 10;
    ktr::write_fmt(listing_unit, "(a,i5,/)", " => Number of data lines: ", nlines);
    set_grid(n, thmin, step, npts);
    read_point_records(npts, counter_pairs_8, "NPTS", [n](int i, const float* v, int c) {
        qp::iww(i, n) = c;
        qp::y(i, n) = v[1];
    });
    need_line(line, "the closing line with the set number");
    read_fixed(line, "(i10)", 0, "the set number of the closing line", inum);
    count_guard(n, npts, 1.0f, true);
    grid_abscissae(n, npts);
    check_points(n);
}

// ---- format 6 ---------------------------------------------------------------------------------

void read_q5m_summed(int n) {
    listing(" -> Heading of input data:");
    listing("");
    std::string line;
    need_line(line, "the title line");
    tsamp_keyword(line, n);
    ktr::write_fmt(listing_unit, "(a,a,/)", "   ->   Title: ", ktr::trim(line));
    float step = 0.0f, thmin = 0.0f, m1 = 0.0f, m2 = 0.0f;
    need_line(line, "the step (line 2)");
    read_fixed(line, "(16x,f8.3)", 17, "the step in columns 17-24", step);
    ktr::write_fmt(listing_unit, "(a,f6.3)", "   ->    Step: ", step);
    need_line(line, "the start THMIN (line 3)");
    read_fixed(line, "(f8.3)", 0, "THMIN in columns 1-8", thmin);
    ktr::write_fmt(listing_unit, "(a,f8.3)", "   ->   Thmin: ", thmin);
    need_line(line, "the monitors (line 4)");
    read_fixed(line, "(2f8.0)", 0, "the two monitors in columns 1-16", m1, m2);
    float cnorm = 1.0f;
    if (m2 < 1.0f) {
        m2 = m1;
    } else {
        if (!(m1 > 0.0f) || !std::isfinite(m1))
            fail(ktr::format("(a,g0,a)", "the monitor M1=", m1, " must be positive: the counts are normalised by M1/M2"),
                 stop_intensity);
        cnorm = m1 / m2;
    }
    qp::cnorm(n) = cnorm;
    ktr::write_fmt(listing_unit, "(a,2f8.0)", "   -> Monitors: ", m1, m2);
    check_step(step);
    if (!std::isfinite(thmin)) fail("THMIN is not a finite number", stop_intensity);

    // The data lines end at the marker line (first count -1000) or after
    // nint(18 / step) lines; the line before the marker (or the last line
    // read) is not used.  A used line must hold its ten pairs.
    const double lines_d = std::round(18.0 / static_cast<double>(step)); // the nearest whole number, halves away from zero
    const long maxlines = lines_d > 2.0e9 ? 2000000000L : static_cast<long>(lines_d);
    const int cap = point_capacity();
    long b = 10 * maxlines;
    int short_line = 0; // the line before, when it does not reach its tenth count
    for (long l = 1; l <= maxlines; ++l) {
        need_line(line, ktr::format("(a,i0,a)", "the end marker (-1000) or data line ", static_cast<int>(maxlines), ""));
        int c[10] = {};
        float v[10] = {};
        if (ktr::read_fmt(line, counter_pairs_6.fmt, c[0], v[0], c[1], v[1], c[2], v[2], c[3], v[3], c[4], v[4], c[5],
                          v[5], c[6], v[6], c[7], v[7], c[8], v[8], c[9], v[9]) != 0)
            fixed_read_failed(counter_pairs_6.fmt, "ten pairs of counter number and count");
        if (std::fabs(v[0] + 1000.0f) < 0.001f) {
            b = 10 * (l - 1);
            break;
        }
        // This line is data: the line before it is used, and must hold its ten pairs.
        if (short_line > 0) {
            line_da = short_line;
            fail("the line ends before its tenth count (columns 75-80), and it is not the last data line",
                 stop_intensity);
        }
        if (10 * (l - 1) > cap) too_many_points(10 * (l - 1));
        const bool full = ktr::len_trim(line) >= 9 * 8 + 3;
        short_line = full ? 0 : line_da;
        for (int j = 0; j < 10; ++j) {
            const long i = 10 * (l - 1) + j + 1;
            if (i > cap) break;
            qp::iww(static_cast<int>(i), n) = c[j];
            qp::y(static_cast<int>(i), n) = v[j];
            point_read(static_cast<int>(i));
        }
    }
    const long npts = b - 10;
    check_point_count(npts);
    check_two_points(static_cast<int>(std::max(npts, 0L)), "before the end marker");
    set_grid(n, thmin, step, static_cast<int>(npts));
    count_guard(n, static_cast<int>(npts), cnorm, false);
    grid_abscissae(n, static_cast<int>(npts));
    check_points(n);
    write_datt(n);
}

// ---- format 7 ---------------------------------------------------------------------------------

void read_q9(int n) {
    std::string line;
    need_line(line, "the heading line NPTS, TSAMP, title");
    int npts = 0;
    float tsamp = 0.0f;
    read_fixed(line, "(i5,1x,f5.0,1x,a72)", 0, "NPTS, the temperature and the title", npts, tsamp, txt1);
    qp::tsamp(n) = tsamp;
    check_announced_points(npts, "announced by the heading line");
    read_point_records(npts, {"(5(f7.2,1x,f8.1,1x,f5.1))", 5, 3, 22, 18}, "the heading line",
                       [n](int i, const float* v, int) {
                           qp::txv(i, n) = v[0];
                           qp::y(i, n) = v[1];
                           qp::var(i, n) = 0.5f * v[2] * v[2];
                       });
    qp::iconstep(n) = 0;
    qp::npts(n) = npts;
    qp::thmin(n) = qp::txv(1, n);
    qp::step(n) = qp::txv(2, n) - qp::txv(1, n);
    qp::thmax(n) = qp::txv(npts, n);
    qp::cnorm(n) = mean_variance_ratio(n, npts);
    check_points(n);
    write_datt(n);
}

} // namespace qm_read_intens
