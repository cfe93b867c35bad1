// qm_read_intens, data-format code 10: one point per line, X, Y and
// optionally SIGMA, after a heading.  An "XYDATA" heading of five lines may
// scale the abscissae and the intensities (INTER line) and ask for the data
// to be interpolated onto a constant step with a natural cubic spline; a
// TEMP line gives the sample temperature.  Without that heading the first
// six lines are comments.
#include <algorithm>
#include <cmath>

#include "math/KRSL_Math_General.h"
#include "strings/KRSL_String_Utilities.h"
#include "data/QM_Read_Intens_Common.h"
#include "io/QM_InOut_Session.h"
#include "io/QM_Util.h"

namespace qm_read_intens {

namespace {

namespace su = krsl_string_utilities;
namespace mg = krsl_math_general;

// The end slope that asks the spline for a natural end (zero second derivative).
constexpr float natural_end = 9.9e32f;

// True when the line reads in free form as two reals.
bool reads_as_point(std::string_view line) {
    float a = 0.0f, b = 0.0f;
    return ktr::read_free(line, a, b) == 0;
}

// The INTER line: the word, FAC_X, FAC_Y, IFLAG and STEPI, read through
// findfmt with the field string "5ffif".
void read_inter_line(const std::string& line, int& iflag, float& stepi) {
    if (ktr::len_trim(line) > static_cast<int>(aline.size()))
        fail_profile(ktr::format("(a,i0,a)", "the INTER line is longer than ", static_cast<int>(aline.size()),
                                 " characters"));
    // (a tab read as the end of a field would shift IFLAG and STEPI, the
    // step then read as not constant)
    aline = tabs_as_blanks(line);
    fmtfields = "5ffif";
    su::init_findfmt(line_da - 1);
    su::findfmt(0, aline, fmtfields.trimmed(), fmtformat);
    if (su::ierr_fmt != 0) findfmt_failure();
    float fx = 0.0f, fy = 0.0f;
    if (ktr::read_fmt(aline.view(), fmtformat.trimmed(), date1, fx, fy, iflag, stepi) != 0)
        fail_profile("the INTER line does not read as the word, FAC_X, FAC_Y, IFLAG and STEPI");
    fac_x = fx > 0.0f ? fx : 1.0f;
    fac_y = fy > 0.0f ? fy : 1.0f;
    // In twelve columns, with fewer decimals (or an exponent) where F12.4
    // would give asterisks (a FAC_Y of 1e9 is legal).
    listing(" -> Input X-values multiplied internally by " + ktr::fixed_field(fac_x, 12, 4));
    listing(" -> Input Y & Sigma-values multiplied internally by " + ktr::fixed_field(fac_y, 12, 4));
    if (iflag != 0 && !(stepi > 0.0f))
        fail_profile(ktr::format("(a,i0,a,g0,a)", "the INTER line asks for a constant step (IFLAG=", iflag, ") but STEPI=",
                                 stepi, " is not positive"));
}

// The heading "XYDATA" and its five lines, then the lines up to the first
// one that reads as a point (left for the data loop).
void read_xydata_heading(int n, int& iflag, float& stepi) {
    listing(" => Heading of input data file X,Y,sigma");
    listing("");
    std::string line;
    for (int h = 1; h <= 5; ++h) {
        if (next_line(line) != 0) fail_profile("the file ends within the five heading lines after XYDATA");
        listing(" -> " + ktr::trim(line));
        const bool inter = begins_with(line, "INTER");
        const bool temp = begins_with(line, "TEMP");
        if (inter) read_inter_line(line, iflag, stepi);
        if (temp) {
            read_descriptive(ktr::substr(line, 5, 80), qp::tsamp(n), "temperature of the TEMP line");
            inum = 1;
            qp::numor(n) = 1;
            write_datt(n);
        }
        // The five lines are heading whatever they hold: a point among them
        // is not read, and the user is told.
        if (!inter && !temp && reads_as_point(line))
            quelmark_inout::mess_cons(where(ktr::format("(a,i0,a)", "WARNING: heading line ", h,
                                                        " after XYDATA reads as a point X, Y; it is taken as heading")));
    }
    while (next_line(line) == 0) {
        const std::string left = ktr::adjustl(line);
        if (!left.empty() && (left[0] == '!' || left[0] == '#')) continue;
        if (reads_as_point(line)) {
            back_line();
            break;
        }
    }
}

// No heading: lines 1 to 6 are comments (line 1 already read); lines 2 to 6
// may carry the TSAMP keyword.
void read_comment_lines(int n, const std::string& first) {
    ktr::write_fmt(listing_unit, "(a,/,a)", " -> No recognizable heading in input data file X,Y,sigma",
                   "    First 6 lines are considered as COMMENTS (except for TSAMP keyword)");
    listing(" -> COMMENT: " + ktr::trim(first));
    int points = 0, first_point = 0;
    auto count_point = [&](const std::string& l, int h) {
        if (!reads_as_point(l)) return;
        if (points++ == 0) first_point = h;
    };
    count_point(first, 1);
    std::string line;
    for (int h = 2; h <= 6; ++h) {
        if (next_line(line) != 0) fail_profile("the file ends within its first six lines, which are comments");
        tsamp_keyword(line, n);
        listing(" -> COMMENT: " + ktr::trim(line));
        count_point(line, h);
    }
    // Some of the six read as points (a heading shorter than six lines):
    // they stay comments, and the user is told where the first is.
    if (points > 0 && points < 6)
        quelmark_inout::mess_cons_and_listing(ktr::position_message(
            {data_file, first_point},
            ktr::format("(a,i0,a)", "WARNING: ", points,
                        " of the six comment lines that begin a file without an XYDATA heading read as points "
                        "X, Y; they are not read as data (the data begin on line 7)"),
            400));
    // A file of bare X, Y lines (a heading forgotten): six points would be
    // lost without a word.  They are read as data, and the user is told.
    if (points == 6) {
        quelmark_inout::mess_cons_and_listing(ktr::position_message(
            {data_file, 1}, "WARNING: the file has no heading: its first six lines read as points X, Y and are taken as data "
                  "(a file of this format starts with six comment lines or an XYDATA heading)", 400));
        for (int h = 1; h <= 6; ++h) back_line();
    }
}

// The natural cubic spline through (txv(j), col(j)), j = 1..m, taken at
// the np grid points thmin + (i - 1) step, floored at 1, back into col(1..np).
// A point read on the grid (within a thousandth of the step of a grid
// position, the positions taken in double) is taken as read.  The columns
// yc and bk of the pattern are the work space; they are left at zero.
void interpolate_column(krsl_text_records::array2<float>& col, int n, int m, int np, float thmin, float step) {
    const mg::cvec_view<float> x(qp::txv.column(n).data(), m);
    const mg::cvec_view<float> v(col.column(n).data(), m);
    const mg::vec_view<float> d2(qp::bk.column(n).data(), m);
    mg::spline(x, v, m, natural_end, natural_end, d2);
    const double on_grid = 1.0e-3 * static_cast<double>(step);
    int j = 1; // the first point read not before the grid position (the abscissae increase)
    for (int i = 1; i <= np; ++i) {
        const double xg = static_cast<double>(thmin) + static_cast<double>(i - 1) * static_cast<double>(step);
        while (j < m && static_cast<double>(qp::txv(j, n)) < xg - on_grid) ++j;
        if (std::fabs(static_cast<double>(qp::txv(j, n)) - xg) <= on_grid) {
            qp::yc(i, n) = col(j, n);
            continue;
        }
        float yi = 0.0f;
        mg::splint(x, v, d2, m, thmin + static_cast<float>(i - 1) * step, yi);
        qp::yc(i, n) = std::max(1.0f, yi);
    }
    for (int i = 1; i <= np; ++i) {
        col(i, n) = qp::yc(i, n);
        qp::yc(i, n) = 0.0f;
    }
    for (int i = 1; i <= std::max(m, np); ++i) qp::bk(i, n) = 0.0f;
}

// The points read fall into clusters, split where two points lie more
// than ten steps STEPI apart.  A cluster that excluded regions of the
// control file cover whole takes no part in the interpolation: it would
// only fill the gap to the next cluster with counts that the file does not
// hold (a first point at a time of flight of 0 or 1.5 us, which a
// multi-bank file may give, bridged the gap to the next point with
// invented counts that the run fitted).  Every other point is
// interpolated, an excluded one too: the points of a region next to the
// data make the counts of the grid beside it as they always did.  The
// points kept move down over the others; their count is returned.
int without_excluded_clusters(int n, int m, float stepi) {
    const float gap = 10.0f * stepi;
    int kept = 0;
    for (int first = 1; first <= m;) {
        int last = first;
        bool excluded = quelmark_util::excluded_point(n, qp::txv(first, n));
        while (last < m && !(qp::txv(last + 1, n) - qp::txv(last, n) > gap)) {
            ++last;
            excluded = excluded && quelmark_util::excluded_point(n, qp::txv(last, n));
        }
        for (int k = first; !excluded && k <= last; ++k) {
            ++kept;
            if (kept == k) continue;
            qp::txv(kept, n) = qp::txv(k, n);
            qp::y(kept, n) = qp::y(k, n);
            qp::var(kept, n) = qp::var(k, n);
            point_moved(k, kept);
        }
        first = last + 1;
    }
    return kept;
}

// The widest interval of the points read where it holds more than ten
// steps of the grid: the interpolation fills it with counts that the file
// does not hold (a natural spline across a gap between close points may
// swing far from both ends), and the user is told at the point after it.
void gap_warning(int n, int m, float stepi) {
    constexpr float steps = 10.0f;
    int widest = 0;
    float width = steps * stepi;
    for (int k = 2; k <= m; ++k) {
        const float a = qp::txv(k - 1, n), b = qp::txv(k, n), w = b - a;
        // A gap that excluded regions of the control file cover (its first
        // and last grid points and its middle) is left out of the run.
        namespace qu = quelmark_util;
        if (w > width && qu::excluded_point(n, a + stepi) && qu::excluded_point(n, 0.5f * (a + b)) &&
            qu::excluded_point(n, b - stepi))
            continue;
        if (w > width) {
            width = w;
            widest = k;
        }
    }
    if (widest == 0) return;
    quelmark_inout::mess_cons_and_listing(ktr::position_message(
        {data_file, line_of_point(widest)},
        ktr::format("(a,g0.6,a,g0.6,a,g0.4,a,g0.6,a)", "WARNING: X=", qp::txv(widest, n), " follows X=",
                    qp::txv(widest - 1, n), " by ", width / stepi, " steps of STEPI=", stepi,
                    ": the interpolation onto the constant step fills the gap with counts the file does not hold "
                    "(an excluded region of the control file over the gap leaves them out of the run)"),
        400));
}

} // namespace

void read_xy_sigma(int n) {
    fac_x = fac_y = 1.0f;
    int iflag = 0;
    float stepi = 0.0f;
    std::string line;
    if (const int st = next_line(line); st != 0)
        fail_profile(st == ktr::iostat_end ? "the file is empty" : "the line cannot be read: " + ktr::iostat_message(st));
    if (begins_with(line, "XYDATA"))
        read_xydata_heading(n, iflag, stepi);
    else
        read_comment_lines(n, line);

    if (iflag == 1) {
        ktr::write_fmt(listing_unit, "(a,f9.5)", " -> Internal interpolation for constant STEP =", stepi);
        qp::iconstep(n) = 1;
    } else if (iflag == 2) {
        ktr::write_fmt(listing_unit, "(a,f9.5)", " -> XY-DATA are supplied with constant STEP =", stepi);
        qp::iconstep(n) = 1;
    } else if (iflag == 0) {
        qp::iconstep(n) = 0;
    }

    // The data lines, each through findfmt; a point beyond the capacity is
    // counted (for the report) but not stored.
    const long cap = point_capacity();
    long total = 0;
    int k = 0;
    double vsum = 0.0, csum = 0.0, dsum = 0.0;
    sigma_column sigmas;
    while (true) {
        const int st = next_line(line);
        if (st == ktr::iostat_end) break;
        if (st != 0) fail_profile("the line cannot be read: " + ktr::iostat_message(st));
        if (comment_or_blank(line)) continue;
        float x = 0.0f, yv = 0.0f, s = 0.0f;
        int values = 0;
        if (!read_point_line(line, x, yv, s, values)) fail_profile("the line does not read as X, Y, SIGMA");
        if (outside_window(x, n)) continue;
        if (std::fabs(x) < 1.0e-5f && yv < 1.0e-5f && s < 1.0e-5f) continue; // an all-zero line
        sigmas.note(values, x, s);
        if (++total > cap) continue;
        k = static_cast<int>(total);
        float v = (s * fac_y) * (s * fac_y);
        vsum += v;
        if (v < 1.0e-5f) v = 1.0f;
        qp::txv(k, n) = fac_x * x;
        point_read(k);
        const float yp = yv * fac_y;
        if (yp < 1.0e-5f) {
            qp::y(k, n) = 1.0e-5f;
            qp::var(k, n) = 1.0f;
        } else {
            qp::y(k, n) = yp;
            qp::var(k, n) = v;
        }
        csum += qp::var(k, n) / std::max(qp::y(k, n), 0.001f);
        if (k >= 2) {
            const float d = qp::txv(k, n) - qp::txv(k - 1, n);
            dsum += d;
            if (iflag != 0 && !(d > 0.0f))
                fail_profile(ktr::format("(a,g0,a,g0,a)", "the abscissae must increase for the interpolation onto a constant step: X=",
                                         qp::txv(k, n), " follows X=", qp::txv(k - 1, n), ""));
        }
    }
    if (total > cap) too_many_points(total);
    if (iflag != 0 && iflag != 2 && k >= 2) {
        const int kept = without_excluded_clusters(n, k, stepi);
        if (kept != k) {
            k = kept;
            csum = 0.0;
            for (int i = 1; i <= k; ++i) csum += qp::var(i, n) / std::max(qp::y(i, n), 0.001f);
        }
    }
    check_two_points(k, "accepted from the data lines");
    sigmas.warn("the variance 1");
    int npts = k;
    qp::thmin(n) = qp::txv(1, n);
    qp::thmax(n) = qp::txv(npts, n);
    if (vsum < 1.0e-5) {
        // No usable standard deviations: the counts are their own variances,
        // but for a count held at the floor of 1e-5, which keeps its variance
        // of 1 (a variance of 1e-5 would weigh a zero count 1e5 times a count
        // of 1).
        for (int i = 1; i <= npts; ++i)
            if (qp::y(i, n) > 1.0e-5f) qp::var(i, n) = qp::y(i, n);
        qp::cnorm(n) = 1.0f;
    } else {
        qp::cnorm(n) = static_cast<float>(csum / npts);
    }

    if (iflag != 0) {
        // The points as read are checked before they are interpolated.
        qp::npts(n) = npts;
        check_points(n);
        gap_warning(n, npts, stepi);
        forget_point_lines();
        // Onto the grid thmin + (i - 1) STEPI, which also becomes the abscissae.
        const int m = npts;
        const float q = (qp::txv(m, n) - qp::txv(1, n)) / stepi + 1.05f;
        if (!(q < static_cast<float>(cap) + 1.0f)) too_many_points(q < 2.0e9f ? static_cast<long>(q) : 2147483647L);
        npts = static_cast<int>(q);
        check_two_points(npts, "on the interpolation grid");
        const float thmin = qp::thmin(n);
        interpolate_column(qp::y, n, m, npts, thmin, stepi);
        interpolate_column(qp::var, n, m, npts, thmin, stepi);
        for (int i = 1; i <= npts; ++i) qp::txv(i, n) = thmin + static_cast<float>(i - 1) * stepi;
        qp::step(n) = stepi;
        qp::thmax(n) = thmin + static_cast<float>(npts - 1) * stepi;
    } else {
        qp::step(n) = static_cast<float>(dsum / (npts - 1));
    }
    qp::npts(n) = npts;
}

} // namespace qm_read_intens
