// qm_read_intens, the synchrotron layouts:
//    4  comment lines ("!"), THMIN STEP THMAX in free form, then pairs of
//       lines: ten counts (10F8.0), then their ten standard deviations
//       (10F8.1);
//   -4  BNBL scans: a date code and an identifier, the number of angular
//       blocks with the reference monitor, then per block a line START STEP
//       END T MOFF B and one point a line (count and monitor, in the columns
//       of the date code).  The counts are corrected for the dead time of
//       the detector, the rate offset and the monitor.
#include <algorithm>
#include <array>
#include <cmath>

#include "data/QM_Read_Intens_Common.h"

namespace qm_read_intens {

namespace {

// Dead time of the BNBL detector, in the unit of 1 / (C / T).
constexpr float dead_time = 2.4621e-6f;

// The point lines of a BNBL date code: format and the first column of the monitor.
struct bnbl_layout {
    std::string_view fmt;
    int monitor_column;
};

bool bnbl_layout_of(std::string_view code, bnbl_layout& layout) {
    if (code == "OCT85" || code == "FEB86") {
        layout = {"(24x,f7.0,1x,f7.0)", 33};
        return true;
    }
    if (code == "AUG86") {
        layout = {"(51x,f10.0,1x,f10.0)", 63};
        return true;
    }
    return false;
}

} // namespace

// ---- format 4 ---------------------------------------------------------------------------------

void read_synchrotron(int n) {
    std::string line;
    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    while (true) {
        need_line(line, "the line THMIN STEP THMAX");
        const std::string clean = qp::adjl_tab(line);
        if (clean.empty() || clean[0] == '!') continue; // comments (and blank lines) before the header
        if (ktr::read_free(clean, thmin, step, thmax) != 0)
            fail("the line does not read as THMIN STEP THMAX: " + ktr::last_io_message(), stop_intensity);
        break;
    }
    const int npts = grid_points(thmin, step, thmax);
    qp::thmin(n) = thmin;
    qp::step(n) = step;
    qp::thmax(n) = thmax;
    qp::npts(n) = npts;

    // The pairs of lines that hold the npts points, ten a line (the
    // standard deviations go into var until they are squared).
    std::array<float, 10> v{};
    const int pairs = (npts + 9) / 10;
    for (int l = 1; l <= pairs; ++l) {
        const int first = 10 * (l - 1) + 1;
        const int m = std::min(10, npts - first + 1);
        for (int part = 0; part < 2; ++part) {
            const std::string what = ktr::format("(a,i0,a,i0)", part == 0 ? "the counts of points " : "the standard deviations of points ",
                                                 first, " to ", first + m - 1);
            need_line(line, what);
            read_fixed(line, part == 0 ? "(10f8.0)" : "(10f8.1)", 8 * (m - 1) + 1, what, v);
            for (int j = 0; j < m; ++j) {
                const int i = first + j;
                if (part == 0) {
                    qp::y(i, n) = v[static_cast<std::size_t>(j)];
                    point_read(i);
                } else {
                    qp::var(i, n) = v[static_cast<std::size_t>(j)];
                }
            }
        }
    }

    // A count below 1.0e-5 takes the count of the point before; the first
    // point, which has none, takes the first count of the pattern that is not
    // so small.  A standard deviation below 1.0e-5 is taken as 1.
    if (qp::y(1, n) < 1.0e-5f) {
        int k = 2;
        while (k <= npts && qp::y(k, n) < 1.0e-5f) ++k;
        if (k > npts) {
            line_da = line_of_point(1);
            fail("no count of the pattern is above 1.0E-05: the counts cannot be weighted", stop_intensity);
        }
        qp::y(1, n) = qp::y(k, n);
    }
    double sum = 0.0;
    for (int i = 1; i <= npts; ++i) {
        float s = qp::var(i, n);
        if (s < 1.0e-5f) s = 1.0f;
        if (i > 1 && qp::y(i, n) < 1.0e-5f) qp::y(i, n) = qp::y(i - 1, n);
        qp::var(i, n) = s * s;
        qp::txv(i, n) = thmin + static_cast<float>(i - 1) * step;
        sum += qp::var(i, n) / qp::y(i, n);
    }
    qp::cnorm(n) = static_cast<float>(sum / npts);
    check_points(n);
    write_datt(n);
}

// ---- format -4 --------------------------------------------------------------------------------

void read_bnbl(int n) {
    std::string line;
    need_line(line, "the date code and the identifier (line 1)");
    read_fixed(line, "(a5,a56)", 0, "the date code and the identifier", date1, dataid);
    const int code_line = line_da;
    ktr::write_fmt(listing_unit, "(a56)", dataid);
    need_line(line, "NBLOCK and the monitor M0 (line 2)");
    int nblock = 0;
    float m0 = 0.0f, unused = 0.0f;
    read_fixed(line, "(i8,f8.0,f10.0)", 0, "NBLOCK, the monitor M0 and a third value", nblock, m0, unused);
    if (nblock <= 0)
        fail(ktr::format("(a,i0,a)", "NBLOCK=", nblock, ": the file holds no angular block"), stop_intensity);
    if (!(m0 > 0.0f) || !std::isfinite(m0))
        fail(ktr::format("(a,g0,a)", "the reference monitor M0=", m0, " must be positive"), stop_intensity);
    bnbl_layout layout;
    if (!bnbl_layout_of(date1.trimmed(), layout)) {
        // The columns of the point lines depend on the date code: a block
        // cannot be read without it.
        listing("     When was this data taken. OCT85,FEB86 or AUG86 ?");
        line_da = code_line;
        fail("the date code \"" + date1.trimmed() +
                 "\" in columns 1-5 is none of OCT85, FEB86 and AUG86: the point lines of the blocks cannot be read",
             stop_intensity);
    }

    int npts = 0;
    double cnorm = 0.0;
    float step = 0.0f, end_before = 0.0f;
    for (int b = 1; b <= nblock; ++b) {
        const std::string block = ktr::format("(a,i0)", "block ", b);
        need_line(line, "the line START STEP END T MOFF B of " + block);
        float start = 0.0f, bstep = 0.0f, end = 0.0f, t = 0.0f, moff = 0.0f, boff = 0.0f;
        read_fixed(line, "(6f8.0)", 0, "START STEP END T MOFF B", start, bstep, end, t, moff, boff);
        for (float x : {start, bstep, end, t, moff, boff})
            if (!std::isfinite(x)) fail("a value of the block line is not a finite number", stop_intensity);
        if (!(bstep > 0.0f)) fail(ktr::format("(a,g0,a)", "the step ", bstep, " of " + block + " must be positive"), stop_intensity);
        if (!(t > 0.0f)) fail(ktr::format("(a,g0,a)", "the time divisor T=", t, " of " + block + " must be positive"), stop_intensity);
        if (b == 1) {
            step = bstep;
            qp::thmin(n) = start;
        } else {
            // Each block continues the grid of the pattern: the same step,
            // starting where the block before ends.
            if (std::fabs(bstep - step) > 1.0e-5f * step)
                fail(ktr::format("(a,g0,a,g0)", "the step ", bstep, " of " + block + " differs from the step of block 1, ", step),
                     stop_intensity);
            if (std::fabs(start - end_before) > 0.5f * step)
                fail(ktr::format("(a,g0,a,g0)", "START=", start, " of " + block + " is not the end of the block before, ", end_before),
                     stop_intensity);
        }
        qp::step(n) = step;
        if (b == nblock) qp::thmax(n) = end;
        const float q = (end - start) / bstep + 1.5f;
        if (!(q >= 1.0f)) fail(ktr::format("(a,g0,a,g0)", "END=", end, " of " + block + " lies before START=", start), stop_intensity);
        if (!(q < static_cast<float>(point_capacity()) + 2.0f)) too_many_points(q < 2.0e9f ? static_cast<long>(q) : 2147483647L);
        int k = static_cast<int>(q);
        end_before = end;
        if (b > 1) {
            // A later block repeats the last point of the block before (its
            // START is that END): the line is passed over.
            need_line(line, "the first point line of " + block);
            read_fixed(line, layout.fmt, layout.monitor_column, "the count and the monitor", unused, unused);
            --k;
        }
        check_point_count(static_cast<long>(npts) + k);
        for (int j = 1; j <= k; ++j) {
            const int i = npts + j;
            need_line(line, ktr::format("(a,i0,a,i0,a)", "point ", j, " of the ", k, " of " + block));
            float c = 0.0f, m = 0.0f;
            read_fixed(line, layout.fmt, layout.monitor_column, "the count and the monitor", c, m);
            point_read(i);
            const float mnet = m - moff;
            if (!std::isfinite(c) || c < 0.0f) fail(ktr::format("(a,g0,a)", "the count ", c, " must not be negative"), stop_intensity);
            if (!(mnet > 0.0f) || !std::isfinite(mnet))
                fail(ktr::format("(a,g0,a,g0,a)", "the monitor ", m, " does not exceed the monitor offset MOFF=", moff,
                                 ": the count cannot be normalised"),
                     stop_intensity);
            // Count rate, dead-time factor, rate offset and monitor.
            const float r = c / t;
            const float d = 1.0f - dead_time * r;
            if (!(d > 0.0f))
                fail(ktr::format("(a,g0,a)", "the count rate ", r, " lies beyond the range of the dead-time correction"),
                     stop_intensity);
            const float yv = (r / d - boff) * m0 / mnet;
            const float f = mnet / m0 * t * d;
            qp::txv(i, n) = qp::thmin(n) + static_cast<float>(i - 1) * step;
            qp::var(i, n) = c / (f * f);
            qp::y(i, n) = std::fabs(yv) < 0.01f ? 1.0f : yv;
            cnorm += qp::var(i, n) / qp::y(i, n);
        }
        npts += k;
    }
    qp::npts(n) = npts;
    qp::cnorm(n) = static_cast<float>(cnorm / npts);
    check_points(n);
    write_datt(n);
}

} // namespace qm_read_intens
