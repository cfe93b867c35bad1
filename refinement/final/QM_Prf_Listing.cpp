// qm_prf: the line-printer pages of a pattern in the listing (Ipr 1) and the
// calculated pattern saved as a data file (".calc").
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "final/QM_Prf.h"
#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_prf {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int listing = 7;
constexpr int page_points = 240;
constexpr int column_lines = 60;

} // namespace

void lp_pattern(const int& l) {
    const int unit = qp::ixunit(l);
    const bool whole = unit == 1 || unit == 2;
    const char* column = unit == 1   ? "T.O.F.   YOBS    YCALC VARIANCE "
                         : unit == 2 ? "Energy   YOBS    YCALC VARIANCE "
                                     : "2THETA   YOBS    YCALC VARIANCE ";
    const std::string heading = std::string("1 ") + column + column + column + column;
    const std::string entries = whole ? "(4(1x,f7.0,3f8.0))" : "(4(1x,f7.3,3f8.0))";
    const int npts = std::max(qp::npts(l), 0);
    const int pages = npts / page_points;
    const int rest = npts - page_points * pages;

    // The four values of point i, one entry.
    auto add = [&](std::vector<float>& v, int i) {
        v.push_back(qp::txv(i, l));
        v.push_back(qp::y(i, l));
        v.push_back(qp::yc(i, l));
        v.push_back(qp::var(i, l));
    };
    // The full pages: each its heading and 60 lines of four columns running
    // down 60 consecutive points.  Without a full page the write still gives
    // its heading and a line of one blank.
    ktr::write_line(listing, heading);
    if (pages == 0) ktr::write_line(listing, " ");
    for (int b = 0; b < pages; ++b) {
        if (b > 0) ktr::write_line(listing, heading);
        for (int j = 1; j <= column_lines; ++j) {
            std::vector<float> v;
            for (int c = 0; c < 4; ++c) add(v, page_points * b + column_lines * c + j);
            ktr::write_fmt(listing, entries, v);
        }
    }
    if (rest == 0) return;

    // The last page: the full columns of its points, then the partial one.
    FMTF = entries;
    ktr::write_line(listing, "");
    ktr::write_line(listing, heading);
    const int full = rest / column_lines;
    const int partial = rest - column_lines * full;
    for (int j = 1; j <= column_lines; ++j) {
        const int columns = j <= partial ? full + 1 : full;
        std::vector<float> v;
        for (int k = 1; k <= columns; ++k) add(v, page_points * pages + column_lines * (k - 1) + j);
        if (v.empty())
            ktr::write_line(listing, "");
        else
            ktr::write_fmt(listing, FMTF.trimmed(), v);
    }
}

void save_calc_pattern(const int& l, const float& ymax) {
    const std::string data = ktr::trim(qi::filedat(l).view());
    FILE_NEW = data;
    const char separator = qp::def_system.view() == "WIN" ? '\\' : '/';
    const std::size_t cut = data.rfind(separator);
    if (cut != std::string::npos) FILE_NEW = data.substr(cut + 1);
    const std::string name = qi::output_name(qi::output_kind::calculated_pattern, l);
    // A run may read an earlier calculated pattern as its data: that file is
    // never replaced by the pattern of this run.
    for (int p = 1; p <= qp::n_patt; ++p) {
        const std::string d = ktr::trim(qi::filedat(p).view());
        if (d.empty()) continue;
        const std::string input = d + ktr::trim(qi::extdat(p).view());
        if (krsl_platform::file_exists(input) && krsl_platform::same_file(input, name)) {
            qi::mess_cons(ktr::format("(a,i0,a)", " => The calculated pattern file " + name +
                                                      " is the data file of pattern ", p, ": not written"));
            return;
        }
    }
    const int unit = ktr::find_free_unit(40, 499);
    if (unit < 0 || ktr::open_unit(unit, name, "replace", "rewind", "formatted", "write") != 0) {
        qi::output_not_written(" => The calculated pattern file " + name + " cannot be opened: not written" +
                               qi::folder_in_the_way(name));
        return;
    }
    const std::string title = ktr::trim(qp::title.view());
    const int npts = std::max(qp::npts(l), 0);
    if (qp::iconstep(l) == 1) {
        const char* forma = ymax < 100.0f     ? "(8(f7.4,1x))"
                            : ymax < 1000.0f  ? "(8(f7.3,1x))"
                            : ymax < 10000.0f ? "(8(f7.2,1x))"
                            : ymax < 100000.0f ? "(8(f7.1,1x))"
                                               : "(8(f9.0,1x))";
        ktr::write_line(unit, "! Calculated Pattern for " + data);
        ktr::write_line(unit, "! TITLE: " + title);
        ktr::write_fmt(unit, "(3f15.6,a,f10.3)", qp::t1_lim(l), qp::step(l), qp::t2_lim(l), "   TSAMP ", qp::tsamp(l));
        // The points of the plot range, kept within the points of the pattern.
        const float s = qp::step(l);
        const int i1 = std::max(1, truncated((qp::t1_lim(l) - qp::thmin(l)) / s + 1.05f));
        const int i2 = std::min(npts, truncated((qp::t2_lim(l) - qp::thmin(l)) / s + 1.05f));
        std::vector<float> v;
        for (int i = i1; i <= i2; ++i) v.push_back(qp::yc(i, l));
        if (v.empty())
            ktr::write_line(unit, "");
        else
            ktr::write_fmt(unit, forma, v);
    } else {
        ktr::write_line(unit, "XYDATA");
        ktr::write_line(unit, "! Calculated pattern for data  file: " + data);
        ktr::write_line(unit, "! Calculated pattern using PCR file: " + ktr::trim(qi::filenam.view()));
        ktr::write_line(unit, "! Step size is not constant");
        ktr::write_line(unit, "! TITLE: " + title);
        ktr::write_fmt(unit, "(a,f10.3)", "TEMP  ", qp::tsamp(l));
        if (npts > 0) {
            const auto x = ktr::cmat_view<float>(qp::txv).col(l);
            const int i1 = krsl_math_general::locate_r(x, npts, qp::t1_lim(l));
            const int i2 = krsl_math_general::locate_r(x, npts, qp::t2_lim(l));
            for (int i = i1; i <= i2; ++i) ktr::write_fmt(unit, "(2f14.4)", qp::txv(i, l), qp::yc(i, l));
        }
    }
    ktr::close_unit(unit);
}

} // namespace qm_prf
