// qm_read_intens, the layouts of constant-step two-axis diffractometers:
//    5  general format: three title lines, comment lines ("!"), a parameter
//       line NPTS TSAMP TREG ISIG MON1 MON2, THMIN STEP THMAX, then the
//       counts and, with ISIG not 0, their standard deviations, in free form;
//    8  DMC format: two text lines, THMIN STEP THMAX, then the counts and
//       their standard deviations ten a line (10F8.0);
//   11  variable counting time (and -11): four title lines, THMIN STEP
//       THMAX, then five pairs of counting time and count a line
//       (5(F6.0,F10.0)); the counts are normalised to the mean time.
#include <algorithm>
#include <cmath>

#include "data/QM_Read_Intens_Common.h"

namespace qm_read_intens {

namespace {

// The heading lines of a file, echoed to the listing; TSAMP read on line 1 when asked.
void heading_lines(int n, int count, bool tsamp_on_first) {
    std::string line;
    for (int h = 1; h <= count; ++h) {
        need_line(line, ktr::format("(a,i0,a,i0,a)", "heading line ", h, " of ", count, ""));
        if (h == 1 && tsamp_on_first) tsamp_keyword(line, n);
        listing("   -> " + ktr::trim(line));
    }
}

void set_range(int n, float thmin, float step, float thmax, int npts) {
    qp::thmin(n) = thmin;
    qp::step(n) = step;
    qp::thmax(n) = thmax;
    qp::npts(n) = npts;
}

} // namespace

// ---- format 5 ---------------------------------------------------------------------------------

void read_two_axis(int n) {
    listing(" -> Heading of input data:");
    listing("");
    heading_lines(n, 3, false);
    std::string line;
    while (true) {
        need_line(line, "the parameter line NPTS TSAMP TREG ISIG MON1 MON2");
        line = ktr::adjustl(line);
        if (line.empty() || line[0] != '!') break;
        listing("   -> " + ktr::trim(line));
    }
    int npts = 0, isig = 0;
    float tsamp = 0.0f, treg = 0.0f, mon1 = 0.0f, mon2 = 0.0f;
    read_list_from(line, "NPTS TSAMP TREG ISIG MON1 MON2", npts, tsamp, treg, isig, mon1, mon2);
    qp::tsamp(n) = tsamp;
    ktr::write_fmt(listing_unit, "(a,a,a,2f8.2)", "   -> NPTS: ", ktr::integer_field(npts, 5),
                   " Temperature (Sample & Regul): ", tsamp, treg);
    if (npts < 0) fail(ktr::format("(a,i0,a)", "NPTS=", npts, " is negative"), stop_intensity);
    check_point_count(npts);
    check_two_points(npts, "announced by NPTS");
    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    read_list("THMIN STEP THMAX", thmin, step, thmax);
    ktr::write_fmt(listing_unit, "(a,3f12.5,2f12.1)", "   -> THMIN,STEP,THMAX,MONITs: ", thmin, step, thmax, mon1, mon2);
    grid_points(thmin, step, thmax); // finite values and a positive step
    // NPTS and the range are given apart: they must describe the same grid.
    const float last = thmin + static_cast<float>(npts - 1) * step;
    if (std::fabs(last - thmax) > 0.5f * step)
        fail(ktr::format("(a,i0,a,g0,a,g0,a,g0)", "NPTS=", npts, " points from THMIN=", thmin, " by STEP=", step,
                         " end at ", last) +
                 ktr::format("(a,g0)", ", not at THMAX=", thmax),
             stop_intensity);
    set_range(n, thmin, step, thmax, npts);

    read_list_values(npts, {"count", "counts", "NPTS announces"}, qp::y.column(n, npts), true);
    if (isig != 0) {
        listing("   -> Standard deviations of Yi read from file ");
        listing("");
        read_list_values(npts, {"standard deviation", "standard deviations", "NPTS announces"},
                         qp::var.column(n, npts), false);
        double sum = 0.0;
        for (int i = 1; i <= npts; ++i) {
            qp::y(i, n) = std::max(qp::y(i, n), 1.0e-4f);
            float v = qp::var(i, n) * qp::var(i, n);
            if (v < 1.0e-6f) v = 1.0f;
            qp::var(i, n) = v;
            sum += v / qp::y(i, n);
        }
        qp::cnorm(n) = static_cast<float>(sum / npts);
    } else {
        float f = 1.0f;
        if (mon1 > 1.0f && mon2 > 1.0f) {
            f = mon1 / mon2;
            listing("   -> Standard deviations of Yi assumed SQRT(Yi*Cnorm/Monitor) ");
        } else {
            listing("   -> Standard deviations of Yi assumed SQRT(Yi) ");
        }
        listing("");
        qp::cnorm(n) = f;
        for (int i = 1; i <= npts; ++i) qp::var(i, n) = f * qp::y(i, n);
    }
    grid_abscissae(n, npts);
    check_points(n);
    write_datt(n);
}

// ---- format 8 ---------------------------------------------------------------------------------

void read_dmc(int n) {
    listing(" -> Heading of input data:");
    listing("");
    std::string line1, line2;
    need_line(line1, "the title line");
    tsamp_keyword(line1, n);
    need_line(line2, "the second text line");
    listing("   -> " + ktr::trim(line1));
    listing("   -> " + ktr::trim(line2));
    listing("");
    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    read_list("THMIN STEP THMAX", thmin, step, thmax);
    // The quotient is truncated; a fraction of 0.995 or more counts as a whole step.
    const int npts = grid_points(thmin, step, thmax, 1.005f);
    set_range(n, thmin, step, thmax, npts);
    constexpr point_layout ten_values{"(10f8.0)", 10, 1, 8, 1};
    read_point_records(npts, ten_values, "THMIN STEP THMAX", [n](int i, const float* v, int) { qp::y(i, n) = v[0]; });

    // The standard deviations follow; a file that ends after the counts has
    // none, and the counts are their own variances.
    std::string line;
    bool sigmas = false;
    while (next_line(line) == 0) {
        if (ktr::len_trim(line) == 0) continue;
        sigmas = true;
        back_line();
        break;
    }
    if (sigmas) {
        read_point_records(npts, ten_values, "THMIN STEP THMAX", [n](int i, const float* v, int) {
            qp::var(i, n) = v[0] * v[0];
        }, false);
    } else {
        listing("   -> No standard deviations in the file: the variances are the counts");
        for (int i = 1; i <= npts; ++i) qp::var(i, n) = qp::y(i, n);
    }
    grid_abscissae(n, npts);
    qp::cnorm(n) = mean_variance_ratio(n, npts);
    check_points(n);
    write_datt(n);
}

// ---- formats 11 and -11 -----------------------------------------------------------------------

void read_variable_time(int n) {
    listing(" -> Heading of input data:");
    listing("");
    heading_lines(n, 4, true);
    float thmin = 0.0f, step = 0.0f, thmax = 0.0f;
    read_list("THMIN STEP THMAX", thmin, step, thmax);
    const int npts = grid_points(thmin, step, thmax);
    ktr::write_fmt(listing_unit, "(a,3f10.4,i8)", "   -> THMIN,STEP,THMAX, NPTS: ", thmin, step, thmax, npts);
    set_range(n, thmin, step, thmax, npts);
    // The counting times are held in the pattern's column of bk while the
    // counts are normalised; the column is left at zero.
    read_point_records(npts, {"(5(f6.0,f10.0))", 5, 2, 16, 7}, "THMIN STEP THMAX", [n](int i, const float* v, int) {
        qp::bk(i, n) = v[0];
        qp::y(i, n) = v[1];
    });
    double tsum = 0.0;
    for (int i = 1; i <= npts; ++i) {
        if (!(qp::bk(i, n) >= 1.0e-6f)) {
            quelmark_inout::mess_cons(where_line(line_of_point(i), ktr::format("(a,i0,a,g0,a)", "point ", i, ": the counting time ",
                                                                            qp::bk(i, n), " is not positive")));
            stop_run(" Zero time in *.DAT ");
        }
        tsum += qp::bk(i, n);
    }
    const float tn = static_cast<float>(tsum / npts);
    for (int i = 1; i <= npts; ++i) {
        qp::y(i, n) = qp::y(i, n) * tn / qp::bk(i, n);
        qp::var(i, n) = qp::y(i, n);
    }
    std::span<float> times = qp::bk.column(n);
    std::fill(times.begin(), times.end(), 0.0f);
    grid_abscissae(n, npts);
    ktr::write_fmt(listing_unit, "(a,a,f10.4)", " => Variable time data collection,", " Normalizing Time: ", tn);
    check_points(n);
}

} // namespace qm_read_intens
