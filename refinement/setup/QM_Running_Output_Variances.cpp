// variances: the correction of the variances of a pattern from a table of
// amplitudes (weighting scheme Iwg = 3).
#include "setup/QM_Running_Output_Variances.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "reflections/QM_Reflections.h"

namespace variances {

namespace {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

constexpr int listing = 7;
// 360 / pi: 2theta in degrees to theta in radians.
constexpr float degrees_2theta_per_radian = 114.59156f;

void line(std::string_view text) { ktr::write_line(listing, text); }

void not_used(std::string_view warning, std::string_view detail = {}) {
    line("");
    line(warning);
    if (!detail.empty()) line(detail);
    line(" => WARNING: corrected variances are not used!");
    line("");
}

// The table as read: abscissae x(1..m) and squared amplitudes y(1..m).
struct table_type {
    ktr::array1<float> x{"x"}, y{"y"};
    int m = 0;
};

// The points of the table from the open unit, all of them (a table longer
// than the pattern is read whole, so that no part of its range is lost);
// false (with the warning lines) when an abscissa does not increase or a
// value is not finite.  A line that does not begin with two numbers, or the
// end of the file, ends the table; blank lines are passed over.
bool read_points(int unit, const std::string& file, int first_line, table_type& t) {
    std::vector<float> xs, ys;
    std::string text;
    int line_nb = first_line;
    while (ktr::read_line(unit, text) == 0) {
        ++line_nb;
        if (ktr::len_trim(text) == 0) continue;
        float x = 0.0f, a = 0.0f;
        if (ktr::read_free(text, x, a) != 0) break;
        if (!std::isfinite(x) || !std::isfinite(a)) {
            not_used(" => WARNING: a value of the file for correcting variances is not a finite number",
                     ktr::position_message({file, line_nb}, "the point is not finite", 400));
            return false;
        }
        if (!xs.empty() && !(x > xs.back())) {
            not_used(" => WARNING: the abscissae of the file for correcting variances do not increase",
                     ktr::position_message({file, line_nb}, ktr::format("(a,g0,a,g0)", "the abscissa ", x,
                                                                        " follows ", xs.back()),
                                           400));
            return false;
        }
        xs.push_back(x);
        ys.push_back(a * a);
    }
    t.m = static_cast<int>(xs.size());
    t.x.allocate(1, std::max(t.m, 1));
    t.y.allocate(1, std::max(t.m, 1));
    for (int k = 1; k <= t.m; ++k) {
        t.x(k) = xs[static_cast<std::size_t>(k - 1)];
        t.y(k) = ys[static_cast<std::size_t>(k - 1)];
    }
    return true;
}

// The code and the multiplier in free form, on one line or on as many as
// they take; `lines` counts the lines read.
bool read_code_and_multiplier(int unit, int& code, float& fact, int& lines) {
    std::vector<std::string> text;
    while (true) {
        text.emplace_back();
        if (ktr::read_line(unit, text.back()) != 0) return false;
        ++lines;
        std::vector<std::string_view> recs(text.begin(), text.end());
        const ktr::in_item items[] = {ktr::detail::in_of(code), ktr::detail::in_of(fact)};
        const int st = ktr::read_free_text(recs, items);
        if (st == 0) return true;
        if (st != ktr::iostat_end) return false;
    }
}

// The squared amplitude at v, linearly between the points of the table; 0
// outside it.
float interpolate(const table_type& t, float v) {
    if (!(v >= t.x(1) && v <= t.x(t.m))) return 0.0f;
    // The first interval [x(l), x(l+1)] that holds v.
    const float* x = &t.x(1);
    const long l = std::max<long>(1, std::lower_bound(x, x + t.m, v) - x); // x(l+1) >= v, 1-based
    return t.y(l) + (v - t.x(l)) * (t.y(l + 1) - t.y(l)) / (t.x(l + 1) - t.x(l));
}

} // namespace

std::string check_file_name(int n) { return qi::variance_check_file(n, false); }
std::string check_file_name_2(int n) { return qi::variance_check_file(n, true); }

void corr_variances(int n, int npts) {
    // 1. The file of the data file, else corr_var.wgt.
    std::string file = ktr::trim(qi::filedat(n)) + ".wgt";
    if (!ktr::file_exists(file)) file = "corr_var.wgt";
    if (!ktr::file_exists(file)) {
        not_used(" => WARNING: File corr_var.wgt, for correcting variances, not found!");
        return;
    }
    const int unit = ktr::find_free_unit(40, 499);
    if (unit < 0 || ktr::open_unit(unit, file, "old", "rewind", "formatted", "read") != 0) {
        not_used(" => WARNING: error reading file => " + file);
        return;
    }
    // 2. Header, code of the scattering variable and multiplier.
    std::string header;
    int code = 0;
    float fact = 0.0f;
    int lines_read = 0;
    if (ktr::read_line(unit, header) != 0 || !read_code_and_multiplier(unit, code, fact, lines_read) || !std::isfinite(fact)) {
        ktr::close_unit(unit);
        not_used(" => WARNING: error reading file => " + file);
        return;
    }
    // 3. The listing of what is done.
    line("");
    line(" => File for modifying variances => " + file);
    line(" => Variances are modified according to Var= Var(statistics) / (|corr| / 3.0E+07 + 1) ");
    line("    Where corr is interpolated between the SQUARES of the given values ");
    line(" => Header: " + ktr::trim(header.substr(0, std::min<std::size_t>(header.size(), 120))));
    ktr::write_fmt(listing, "(a,f10.4)", "    Multiplier factor: ", fact);
    line("    (the multiplier enters only the check file of Var(statistics) - fact * corr)");
    switch (code) {
    case 0: line("    Scattering variable: 2Theta "); break;
    case 1: line("    Scattering variable: T.O.F. "); break;
    case 2: line("    Scattering variable: s=1/d "); break;
    case 3: line("    Scattering variable: Q= 2pi/d "); break;
    default: break;
    }
    // 4. The points, after the header and the lines of the code and the multiplier.
    table_type t;
    const bool usable = read_points(unit, file, 1 + lines_read, t);
    ktr::close_unit(unit);
    if (!usable) return;
    // 5. Too few points.
    if (t.m < 5) {
        not_used(" => WARNING: too small number of points in file => " + file);
        return;
    }
    // 6. The check files.
    const std::string check1 = check_file_name(n), check2 = check_file_name_2(n);
    line(" => Check files: " + check1 + " and " + check2);
    // 7, 8. The table's variable at every profile point, and corr there.
    float g = 0.0f, h = 0.0f;
    if (code == 2) g = h = 1.0f;
    if (code == 3) {
        g = 1.0f;
        h = 6.2831855f;
    }
    ktr::array1<float> corr("corr", 1, std::max(npts, 1), 0.0f);
    const int unit_x = qp::ixunit(n);
    const bool quadratic = unit_x == 1 && reflections_mod::tof_without_linear_term(n, qp::nprof(n));
    for (int k = 1; k <= npts; ++k) {
        const float tx = qp::txv(k, n);
        float v = 0.0f;
        if (unit_x == 0) {
            v = (1.0f - g) * tx;
            if (h != 0.0f) v += h * 2.0f * std::sin((tx - qp::glb(1, n)) / degrees_2theta_per_radian) / qp::lamda(1, n);
        } else if (unit_x == 1) {
            v = (1.0f - g) * tx;
            // (s = 1/d = Dtt1 / t, and without a linear term 1/d with d the
            // root of t = Dtt1 d + Dtt2 d^2, where Dtt1 / t is 0 or nearly)
            if (h != 0.0f && !quadratic) v += h * qp::dtt1(n) / tx;
            if (h != 0.0f && quadratic) {
                const float d = krsl_io_formats::tof_d_spacing(tx, qp::dtt1(n), qp::dtt2(n));
                if (d > 0.0f && std::isfinite(d)) v += h / d;
            }
        } else {
            continue; // no correction for other units
        }
        corr(k) = interpolate(t, v);
    }
    // 9. The differences var - fact corr where corr is positive.
    int u2 = ktr::find_free_unit(40, 499);
    const bool open2 = u2 >= 0 && ktr::open_unit(u2, check2, "replace", "rewind", "formatted", "write") == 0;
    if (!open2) qi::output_not_written(" => WARNING: the check file " + check2 + " cannot be written" + qi::folder_in_the_way(check2));
    for (int k = 1; k <= npts && open2; ++k) {
        if (!(corr(k) > 0.0f)) continue;
        const float fc = fact * corr(k);
        ktr::write_fmt(u2, "(3f20.5)", qp::var(k, n) - fc, qp::txv(k, n), qp::var(k, n) / fc);
    }
    if (open2) ktr::close_unit(u2);
    // 10. The new variances: var / (|corr| / 3.0e7 + 1).
    const int u1 = ktr::find_free_unit(40, 499);
    const bool open1 = u1 >= 0 && ktr::open_unit(u1, check1, "replace", "rewind", "formatted", "write") == 0;
    if (!open1) qi::output_not_written(" => WARNING: the check file " + check1 + " cannot be written" + qi::folder_in_the_way(check1));
    for (int k = 1; k <= npts; ++k) {
        const float w = qp::var(k, n) / (std::fabs(corr(k)) / 3.0e7f + 1.0f);
        if (open1) ktr::write_fmt(u1, "(4f20.5)", qp::txv(k, n), qp::var(k, n), corr(k), w);
        qp::var(k, n) = w;
    }
    if (open1) ktr::close_unit(u1);
}

} // namespace variances
