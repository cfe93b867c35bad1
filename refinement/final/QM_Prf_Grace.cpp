// qm_prf: the Grace project file of a pattern (Prf 7).  One graph that
// Grace opens as it stands: the settings of page, fonts, colours, axes,
// legend and sets, then four sets: the observed profile as small symbols,
// the calculated profile as a red line, the difference a quarter of the
// largest intensity below zero as a blue line, and a bar per reflection
// whose height tells its phase.  Points and ticks inside excluded regions
// are left out.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "final/QM_Prf.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"
#include "io/QM_InOut_Outputs.h"

namespace qm_prf {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

constexpr int agr_unit = 98;

// The nearest integer, halves away from zero (as Fortran's NINT).
double nearest(double v) { return std::round(v); }

// The spacing that gives fewer than ten major ticks over range: start, then
// doubled.  A range that is not a finite number keeps the start.
float spacing(float start, float range) {
    float b = start;
    if (!std::isfinite(range)) return b;
    while (nearest(static_cast<double>(range) / b) >= 10.0 && std::isfinite(b * 2.0f)) b *= 2.0f;
    return b;
}

// The size of the title.  Grace draws it in font 0, Times-Roman, centred
// over the graph, and at the size 1.5 a title of some sixty characters
// already runs past both edges of the landscape page (Grace warns "Output
// is truncated - tune device dimensions" and prints it cut).  The width of
// the text in em follows the advance widths of Times-Roman (Adobe's font
// metrics, in thousandths of an em, for the printable ASCII characters 32
// to 126; any other byte counted as a full em): the title keeps 1.5 while
// it fits and is made smaller so that size times width stays within 44 em,
// some 5 % inside the width of the page at which Grace truncates it
// (about 46 em at size 1).
float title_size(std::string_view text) {
    static constexpr short times_roman[95] = {
        250, 333, 408, 500, 500, 833, 778, 333, 333, 333, 500, 564, 250, 333, 250, 278, // space to /
        500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444, // 0 to ?
        921, 722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889, 722, 722, // @ to O
        556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611, 333, 278, 333, 469, 500, // P to _
        333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778, 500, 500, // ` to o
        500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541};     // p to ~
    double width = 0.0;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        width += (c >= 32 && c <= 126 ? times_roman[c - 32] : 1000) / 1000.0;
    }
    constexpr double largest = 1.5, fitting = 44.0;
    if (width * largest <= fitting) return static_cast<float>(largest);
    // Two decimals, rounded down, so that the size written fits too.
    return static_cast<float>(std::floor(fitting / width * 100.0) / 100.0);
}

// The 51 settings of an axis: name, x-axis value, y-axis value (an empty
// text is two double-quote characters; the label and the major spacing are
// filled in by the writer).
struct axis_row {
    const char* setting;
    const char* x;
    const char* y;
};
constexpr axis_row axis_rows[] = {
    {"on", "", ""},
    {"type zero", "false", "false"},
    {"offset", "0.000000 , 0.000000", "0.0 , 0.0"},
    {"bar", "on", "on"},
    {"bar color", "1", "1"},
    {"bar linestyle", "1", "1"},
    {"bar linewidth", "1.0", "1.0"},
    {"label", nullptr, "\"Intensity (a. u.)\""},
    {"label layout", "para", "para"},
    {"label place", "auto", "auto"},
    {"label char size", "1.0", "1.000000"},
    {"label font", "0", "0"},
    {"label color", "1", "1"},
    {"label place", "normal", "normal"},
    {"tick", "on", "on"},
    {"tick major", nullptr, nullptr},
    {"tick minor ticks", "1", "1"},
    {"tick default", "6", "6"},
    {"tick place rounded", "true", "true"},
    {"tick", "in", "in"},
    {"tick major size", "1.000000", "1.00"},
    {"tick major color", "1", "1"},
    {"tick major linewidth", "1.0", "1.0"},
    {"tick major linestyle", "1", "1"},
    {"tick major grid", "off", "off"},
    {"tick minor color", "1", "1"},
    {"tick minor linewidth", "1.0", "1.0"},
    {"tick minor linestyle", "1", "1"},
    {"tick minor grid", "off", "off"},
    {"tick minor size", "0.500", "0.500000"},
    {"ticklabel", "on", "on"},
    {"ticklabel format", "general", "general"},
    {"ticklabel prec", "5", "5"},
    {"ticklabel formula", "\"\"", "\"\""},
    {"ticklabel append", "\"\"", "\"\""},
    {"ticklabel prepend", "\"\"", "\"\""},
    {"ticklabel angle", "0", "0"},
    {"ticklabel skip", "0", "0"},
    {"ticklabel stagger", "0", "0"},
    {"ticklabel place", "normal", "normal"},
    {"ticklabel offset", "auto", "auto"},
    {"ticklabel offset", "0.000000 , 0.010000", "0.000000 , 0.010"},
    {"ticklabel start type", "auto", "auto"},
    {"ticklabel start", "0.000000", "0.000000"},
    {"ticklabel stop type", "auto", "auto"},
    {"ticklabel stop", "0.000000", "0.000000"},
    {"ticklabel char size", "1.000000", "1.000"},
    {"ticklabel font", "0", "0"},
    {"ticklabel color", "1", "1"},
    {"tick place", "both", "both"},
    {"tick spec type", "none", "none"},
};

// The 49 settings of a set; nullptr marks the values of each set.
struct set_row {
    const char* setting;
    const char* value;
};
constexpr set_row set_rows[] = {
    {"hidden", "false"},
    {"type", "xy"},
    {"symbol", nullptr},
    {"symbol size", nullptr},
    {"symbol color", nullptr},
    {"symbol pattern", "1"},
    {"symbol fill color", nullptr},
    {"symbol fill pattern", "0"},
    {"symbol linewidth", "1.0"},
    {"symbol linestyle", "1"},
    {"symbol char", nullptr},
    {"symbol char font", "0"},
    {"symbol skip", "0"},
    {"line type", nullptr},
    {"line linestyle", "1"},
    {"line linewidth", "1.0"},
    {"line color", nullptr},
    {"line pattern", "1"},
    {"baseline type", "0"},
    {"baseline", "off"},
    {"dropline", "off"},
    {"fill type", "0"},
    {"fill rule", "0"},
    {"fill color", "1"},
    {"fill pattern", "1"},
    {"avalue", "off"},
    {"avalue type", "2"},
    {"avalue char size", "1.00"},
    {"avalue font", "0"},
    {"avalue color", "1"},
    {"avalue rot", "0"},
    {"avalue format", "general"},
    {"avalue prec", "3"},
    {"avalue prepend", "\"\""},
    {"avalue append", "\"\""},
    {"avalue offset", "0.00 , 0.00"},
    {"errorbar", "on"},
    {"errorbar place", "both"},
    {"errorbar color", nullptr},
    {"errorbar pattern", "1"},
    {"errorbar size", nullptr},
    {"errorbar linewidth", "1.0"},
    {"errorbar linestyle", "1"},
    {"errorbar riser linewidth", "1.0"},
    {"errorbar riser linestyle", "1"},
    {"errorbar riser clip", "off"},
    {"errorbar riser clip length", "0.10"},
    {"comment", nullptr},
    {"legend", nullptr},
};

// The values of each set for the rows marked above, in their order.
struct set_values {
    const char* symbol;
    const char* symbol_size;
    const char* symbol_color;
    const char* symbol_char;
    const char* line_type;
    const char* line_color;
    const char* errorbar_size;
    const char* comment;
    const char* legend;
};
constexpr set_values sets[] = {
    {"1", "0.250000", "1", "65", "0", "1", "1.000", "\"Cols 1:2\"", "\"Yobs\""},
    {"0", "1.0000", "2", "65", "1", "2", "1.000", "\"Cols 1:3\"", "\"Ycalc\""},
    {"0", "1.0", "4", "65", "1", "4", "1.0000", "\"Cols 1:4\"", "\"Yobs-Ycalc\""},
    {"11", "1.000000", "15", "124", "0", "4", "1.000", "\"Cols 1:2\"", "\"Bragg Pos.\""},
};

const char* set_value(const set_values& v, std::string_view setting) {
    if (setting == "symbol") return v.symbol;
    if (setting == "symbol size") return v.symbol_size;
    if (setting == "symbol color" || setting == "symbol fill color" || setting == "errorbar color")
        return v.symbol_color;
    if (setting == "symbol char") return v.symbol_char;
    if (setting == "line type") return v.line_type;
    if (setting == "line color") return v.line_color;
    if (setting == "errorbar size") return v.errorbar_size;
    if (setting == "comment") return v.comment;
    return v.legend;
}

constexpr const char* fonts[] = {"Times-Roman",      "Times-Italic",          "Times-Bold",    "Times-BoldItalic",
                                 "Helvetica",        "Helvetica-Oblique",     "Helvetica-Bold", "Helvetica-BoldOblique",
                                 "Courier",          "Courier-Oblique",       "Courier-Bold",  "Courier-BoldOblique",
                                 "Symbol",           "ZapfDingbats"};

struct colour {
    int r, g, b;
    const char* name;
};
constexpr colour colours[] = {
    {255, 255, 255, "white"}, {0, 0, 0, "black"},       {255, 0, 0, "red"},        {0, 255, 0, "green"},
    {0, 0, 255, "blue"},      {255, 255, 0, "yellow"},  {188, 143, 143, "brown"},  {220, 220, 220, "grey"},
    {148, 0, 211, "violet"},  {0, 255, 255, "cyan"},    {255, 0, 255, "magenta"},  {255, 165, 0, "orange"},
    {114, 33, 188, "indigo"}, {103, 7, 72, "maroon"},   {64, 224, 208, "turquoise"}, {0, 139, 0, "green4"},
};

} // namespace

void plot_agr(const int& n, const int& nref, const float& ymax, const int& npts) {
    ktr::fstring<10> date, time;
    quelmark_util::fecha(clock(), date, time);
    const int np = std::max(0, std::min(npts, qp::npts(n)));

    // The difference curve a quarter of the largest intensity below zero
    // (zero in an excluded region) and its lowest point.  A pattern without
    // points has the difference baseline as its lowest point, so that every
    // value of the file is a number Grace reads.
    const long long ht = truncated_wide(0.0625f * ymax);
    std::vector<float> d(static_cast<std::size_t>(np));
    float dmin = np > 0 ? std::numeric_limits<float>::max() : -0.25f * ymax;
    for (int j = 1; j <= np; ++j) {
        float v = qp::y(j, n) - qp::yc(j, n);
        if (excluded_point(n, qp::txv(j, n))) v = 0.0f;
        v -= 0.25f * ymax;
        d[static_cast<std::size_t>(j - 1)] = v;
        dmin = std::min(dmin, v);
    }

    const bool tof = qp::ixunit(n) == 1;
    const std::string xf = tof ? "f12.3" : "f12.5";
    const int dec = ymax < 1000.0f ? 4 : ymax < 10000.0f ? 3 : ymax < 100000.0f ? 2 : ymax < 1000000.0f ? 1 : 0;
    const std::string forma1 = "(" + xf + ",f12." + std::to_string(dec) + ")";
    const std::string forma2 = "(" + xf + ",i10)";
    const float ystart = ymax < 1000.0f     ? 100.0f
                         : ymax < 10000.0f  ? 1000.0f
                         : ymax < 100000.0f ? 10000.0f
                         : ymax < 1000000.0f ? 100000.0f
                                             : 1000000.0f;
    const float x1 = np > 0 ? qp::txv(1, n) : 0.0f;
    const float x2 = np > 0 ? qp::txv(np, n) : 0.0f;
    const float e = tof ? spacing(500.0f, x2 - x1) : 10.0f;
    const float b = spacing(ystart, ymax - dmin);

    const std::string name = qi::output_name(qi::output_kind::grace_plot, n);
    if (ktr::open_unit(agr_unit, name, "replace", "rewind", "formatted", "write") != 0) {
        qi::output_not_written(" => The Grace file " + name + " cannot be opened: not written" + qi::folder_in_the_way(name));
        return;
    }
    auto line = [](std::string_view s) { ktr::write_line(agr_unit, s); };
    for (const char* s : {"# Grace project file", "#", "@version 50110", "@page size 792, 612", "@page scroll 5%",
                          "@page inout 5%", "@link page off"})
        line(s);
    for (int k = 0; k < 14; ++k)
        line("@map font " + std::to_string(k) + " to \"" + fonts[k] + "\", \"" + fonts[k] + "\"");
    for (int k = 0; k < 16; ++k) {
        const colour& c = colours[k];
        line("@map color " + std::to_string(k) + " to (" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " +
             std::to_string(c.b) + "), \"" + c.name + "\"");
    }
    for (const char* s : {"@reference date 0", "@date wrap off", "@date wrap year 1950", "@default linewidth 1.0",
                          "@default linestyle 1", "@default color 1", "@default pattern 1", "@default font 0",
                          "@default char size 1.00", "@default symbol size 1.00", "@default sformat \"%.8g\"",
                          "@background color 0", "@page background fill on", "@timestamp off",
                          "@timestamp 0.03, 0.03", "@timestamp color 1", "@timestamp rot 0", "@timestamp font 0",
                          "@timestamp char size 1.0"})
        line(s);
    line("@timestamp def  \"" + ktr::trim(quelmark_util::dat_tim.view()) + "\" ");
    for (int r = 0; r <= 4; ++r) {
        const std::string g = "@r" + std::to_string(r);
        line(g + " off");
        line("@link r" + std::to_string(r) + " to g0");
        line(g + " type above");
        line(g + " linestyle 1");
        line(g + " linewidth 1.0");
        line(g + " color 1");
        line(g + " line 0, 0, 0, 0");
    }
    for (const char* s : {"@g0 on", "@g0 hidden false", "@g0 type XY", "@g0 stacked false", "@g0 bar hgap 0.000000",
                          "@g0 fixedpoint off", "@g0 fixedpoint type 0", "@g0 fixedpoint xy 0.000000, 0.000000",
                          "@g0 fixedpoint format general general", "@g0 fixedpoint prec 6, 6", "@with g0"})
        line(s);
    line(ktr::format("(a,f14.5)", "@    world xmin ", x1));
    // Grace refuses a world of no width or height (a pattern of one point,
    // or without points or intensity): the upper limits then lie one unit
    // above the lower ones.
    line(ktr::format("(a,f14.5)", "@    world xmax ", x2 > x1 ? x2 : x1 + 1.0f));
    line(ktr::format("(a,f14.2)", "@    world ymin ", dmin));
    line(ktr::format("(a,f14.2)", "@    world ymax ", ymax > dmin ? ymax : dmin + 1.0f));
    for (const char* s : {"@    stack world 0, 0, 0, 0", "@    znorm 1", "@    view xmin 0.1500", "@    view xmax 1.1500",
                          "@    view ymin 0.1500", "@    view ymax 0.8500"})
        line(s);
    const std::string_view t = qp::title.view();
    const std::string title = ktr::trim(t.substr(0, 4) == "COMM" ? t.substr(4) : t);
    line("@    title \" " + plot_string_text(title) + " \" ");
    line("@    title font 0");
    line(ktr::format("(a,f7.5)", "@    title size ", title_size(" " + title + " ")));
    for (const char* s : {"@    title color 1", "@    subtitle \"\"",
                          "@    subtitle font 0", "@    subtitle size 1.00", "@    subtitle color 1",
                          "@    xaxes scale Normal", "@    yaxes scale Normal", "@    xaxes invert off",
                          "@    yaxes invert off"})
        line(s);
    const char* xlabel = qp::ixunit(n) == 0   ? "\"2Theta (degrees)\""
                         : qp::ixunit(n) == 1 ? "\"T.O.F.(micro-seconds)\""
                                              : "\"Energy(KeV)\"";
    for (int a = 0; a < 2; ++a) {
        const std::string head = a == 0 ? "@    xaxis  " : "@    yaxis  ";
        for (const axis_row& row : axis_rows) {
            const std::string_view setting = row.setting;
            if (setting == "tick major" && row.x == nullptr) {
                line(head + "tick major" + ktr::format("(i8)", truncated(a == 0 ? e : b)));
                continue;
            }
            const char* value = a == 0 ? (row.x ? row.x : xlabel) : row.y;
            line(head + row.setting + (*value ? std::string(" ") + value : std::string()));
        }
    }
    line("@    altxaxis  off");
    line("@    altyaxis  off");
    for (const char* s :
         {"@    legend on", "@    legend loctype view", "@    legend 0.85, 0.8", "@    legend box color 1",
          "@    legend box pattern 1", "@    legend box linewidth 1.0", "@    legend box linestyle 1",
          "@    legend box fill color 0", "@    legend box fill pattern 1", "@    legend font 0",
          "@    legend char size 1.000000", "@    legend color 1", "@    legend length 4", "@    legend vgap 1",
          "@    legend hgap 1", "@    legend invert false", "@    frame type 0", "@    frame linestyle 1",
          "@    frame linewidth 1.0", "@    frame color 1", "@    frame pattern 1", "@    frame background color 0",
          "@    frame background pattern 0"})
        line(s);
    for (int k = 0; k < 4; ++k) {
        const std::string head = "@    s" + std::to_string(k) + " ";
        for (const set_row& row : set_rows) {
            const std::string_view setting = row.setting;
            const char* value = row.value ? row.value : set_value(sets[k], setting);
            line(head + row.setting + (setting == "legend" ? "  " : " ") + value);
        }
    }

    for (int k = 0; k < 3; ++k) {
        line("@target G0.S" + std::to_string(k));
        line("@type xy");
        for (int j = 1; j <= np; ++j) {
            const float x = qp::txv(j, n);
            if (excluded_point(n, x)) continue;
            const float v = k == 0 ? qp::y(j, n) : k == 1 ? qp::yc(j, n) : d[static_cast<std::size_t>(j - 1)];
            ktr::write_fmt(agr_unit, forma1, x, v);
        }
    }
    line("@target G0.S3");
    line("@type xy");
    for (int i = 1; i <= nref; ++i) {
        const float p = plot_position(i, n);
        if (excluded_point(n, p)) continue;
        ktr::write_fmt(agr_unit, forma2, p, (1 - decode_reflection(qp::irefs(i, n)).phase) * ht);
    }
    ktr::close_unit(agr_unit);
}

} // namespace qm_prf
