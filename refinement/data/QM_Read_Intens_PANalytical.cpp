// qm_read_intens, data-format code 13: the export files of PANalytical
// diffractometers, chosen by the extension of the data file.
//   XRDML  XML: the 2theta range of the first scan (startPosition,
//          endPosition) and the counts of every scan (intensities or counts
//          elements), summed point by point; the temperature of a
//          nonAmbientValues element;
//   UDF    keyword lines up to "RawScan", then the counts eight to a line
//          (fields of 8 columns separated by one);
//   CSV    Xcelerator export: keyword lines up to "[Scan points]", a column
//          heading, then one "angle,count" line a point;
//   JCP    JCAMP-DX style: "##" keyword lines, the data after "## XYDATA=
//          X++<Y..Y>" as an angle and five counts a line, up to "## END=".
// The variance of a count is the count, or 1 for a count of 1.0e-5 or less.
// A failure writes the heading of the format and the place, then stops with
// " Program interrupted".
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <span>
#include <vector>

#include "data/QM_Read_Intens_Common.h"
#include "io/QM_InOut_Session.h"

namespace qm_read_intens {

namespace {

using quelmark_inout::mess_cons;

constexpr std::string_view xrdml_error = " Error reading a profile XRDML-DATA file: ";

[[noreturn]] void stop_with(std::string_view heading, std::string_view what) {
    mess_cons(heading);
    mess_cons(where(what));
    stop_run(stop_interrupted);
}

// The common rule of the variances.
void count_variances(int n, int npts) {
    for (int i = 1; i <= npts; ++i) qp::var(i, n) = qp::y(i, n) > 1.0e-5f ? qp::y(i, n) : 1.0f;
}

// The value text of a header line: from column col to the end of the
// trimmed line, less `drop` characters.
std::string_view value_text(const std::string& line, int col, int drop = 0) {
    return ktr::substr(line, col, ktr::len_trim(line) - drop);
}

template <class... T>
void header_values(std::string_view heading, const std::string& line, int col, int drop, std::string_view what, T&... xs) {
    if (ktr::read_free(value_text(line, col, drop), xs...) != 0)
        stop_with(heading, "the value of " + std::string(what) + " does not read as a number");
}

// A header value that is only reported: "label" and the value in F10.5.
void report_value(std::string_view heading, const std::string& line, int col, int drop, std::string_view keyword,
                  std::string_view label) {
    float v = 0.0f;
    header_values(heading, line, col, drop, keyword, v);
    ktr::write_fmt(listing_unit, "(a,f10.5)", label, v);
}

// The wavelengths and their ratio, in the words of the listing.
constexpr std::string_view alpha1_label = " -> K-Alpha1 wavelength: ";
constexpr std::string_view alpha2_label = " -> K-Alpha2 wavelength: ";
constexpr std::string_view ratio_label = " -> Ratio K-Alpha2/K-Alpha1: ";

// Columns 13 to 132 (a text of the header) without trailing blanks.
std::string header_text(const std::string& line, int col) { return ktr::trim(ktr::substr(line, col, 132)); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ---- XRDML --------------------------------------------------------------------------------------

// A cursor over the lines of the file that finds tags.
struct xml_cursor {
    std::string line;
    std::size_t pos = 0; // where the search goes on in line
    bool have = false;

    // On to the next place of the tag (in the rest of the current line, then
    // in the lines after it); false at the end of the file.  pos is then
    // right after the tag.
    bool find(std::string_view tag) {
        while (true) {
            if (have) {
                const std::size_t k = line.find(tag, pos);
                if (k != std::string::npos) {
                    pos = k + tag.size();
                    return true;
                }
            }
            if (next_line(line) != 0) return false;
            have = true;
            pos = 0;
        }
    }
    // The text from pos up to the closing tag, over as many lines as it
    // takes; false when the file ends first.  pos is then after the closing tag.
    bool text_to(std::string_view closing, std::string& text) {
        text.clear();
        while (true) {
            const std::size_t k = line.find(closing, pos);
            if (k != std::string::npos) {
                text.append(line, pos, k - pos);
                pos = k + closing.size();
                return true;
            }
            text.append(line, pos, std::string::npos);
            text += ' ';
            if (next_line(line) != 0) return false;
            pos = 0;
        }
    }
};

// The numbers of a list of counts, separated by blanks; false at a word
// that is not a finite number.
bool list_numbers(std::string_view text, std::vector<float>& v) {
    v.clear();
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && is_blank(text[i])) ++i;
        if (i >= text.size()) return true;
        std::size_t j = i;
        while (j < text.size() && !is_blank(text[j])) ++j;
        float x = 0.0f;
        if (ktr::read_free(text.substr(i, j - i), x) != 0 || !std::isfinite(x)) return false;
        v.push_back(x);
        i = j;
    }
}

} // namespace

void data_panalytical_xrdml(int pattern) {
    const int n = pattern;
    constexpr std::string_view tag_intensities = "<intensities unit=\"counts\">";
    constexpr std::string_view tag_counts = "<counts unit=\"counts\">";
    listing("");
    listing(" => Reading a profile DATA file in format: PANalytical-XRDML");
    // 1. Census of the scans: the lines that open a list of counts.
    // A file without the closing tag of its measurement is cut short (a
    // copy or a transfer that ended early): the scans it still holds would
    // be summed as if they were all, and a scan cut off would be missing
    // from the sum without a word.
    int n_intensities = 0, n_counts = 0;
    std::string line;
    bool closed = false;
    while (next_line(line) == 0) {
        if (line.find(tag_intensities) != std::string::npos)
            ++n_intensities;
        else if (line.find(tag_counts) != std::string::npos)
            ++n_counts;
        if (line.find("</xrdMeasurement>") != std::string::npos) {
            closed = true;
            break;
        }
    }
    if (!closed)
        stop_with(xrdml_error, "the file ends before </xrdMeasurement>, the end of its measurement: it is cut short, "
                               "and a scan may be missing or cut");
    const bool intensities = n_intensities > 0;
    const std::string_view tag = intensities ? tag_intensities : tag_counts;
    const std::string_view closing = intensities ? "</intensities>" : "</counts>";
    const int nscans = intensities ? n_intensities : n_counts;
    if (ktr::rewind_unit(data_unit) != 0) stop_with(xrdml_error, "the file cannot be read again from its start");
    line_da = 0;

    // 2 to 4. The 2theta range of the first scan.
    xml_cursor c;
    std::string text;
    if (!c.find("<positions axis=\"2Theta\" unit=\"deg\">"))
        stop_with(" Error reading a profile XRDML-DATA file: end of file while trying to read Wavelength",
                  "the file has no element <positions axis=\"2Theta\" unit=\"deg\">");
    float thmin = 0.0f, thmax = 0.0f;
    if (!c.find("<startPosition>"))
        stop_with(" Error reading a profile XRDML-DATA file: <startPosition> string not found!", "the file ends here");
    if (!c.text_to("</startPosition>", text) || ktr::read_free(text, thmin) != 0 || !std::isfinite(thmin))
        stop_with(xrdml_error, "the start position does not read as a number");
    if (!c.find("<endPosition>"))
        stop_with(" Error reading a profile XRDML-DATA file: <endPosition> string not found!", "the file ends here");
    if (!c.text_to("</endPosition>", text) || ktr::read_free(text, thmax) != 0 || !std::isfinite(thmax))
        stop_with(xrdml_error, "the end position does not read as a number");

    // 5 to 7. The counts of every scan, summed point by point.
    const std::string tag_error = std::string(xrdml_error) + std::string(tag) + " string not found!";
    std::vector<float> counts;
    int npts = 0;
    const int cap = point_capacity();
    for (int s = 1; s <= std::max(nscans, 1); ++s) {
        if (!c.find(tag)) stop_with(tag_error, ktr::format("(a,i0,a,i0)", "the file ends before scan ", s, " of ", nscans));
        const int first_line = line_da;
        if (!c.text_to(closing, text))
            stop_with(std::string(xrdml_error) + "error reading the intensities",
                      "the list of counts has no closing " + std::string(closing));
        if (!list_numbers(text, counts)) {
            line_da = first_line;
            stop_with(std::string(xrdml_error) + "error reading the intensities",
                      ktr::format("(a,i0,a)", "a count of scan ", s, " is not a finite number"));
        }
        const long m = static_cast<long>(counts.size());
        if (s == 1) {
            if (m > cap) too_many_points(m);
            check_two_points(m, "in the first scan", stop_interrupted);
            npts = static_cast<int>(m);
            // Every point of the summed pattern is named by the line where
            // the counts of the first scan begin.
            const int here = line_da;
            line_da = first_line;
            for (int i = 1; i <= npts; ++i) {
                qp::y(i, n) = 0.0f;
                point_read(i);
            }
            line_da = here;
        } else if (m != npts) {
            line_da = first_line;
            stop_with(std::string(xrdml_error) + "error reading the intensities",
                      ktr::format("(a,i0,a,i0,a,i0)", "scan ", s, " holds ", static_cast<int>(std::min<long>(m, 2147483647L)),
                                  " counts, scan 1 holds ", npts) +
                          ": the scans cannot be summed point by point");
        }
        for (int i = 1; i <= npts; ++i) qp::y(i, n) += counts[static_cast<std::size_t>(i - 1)];
    }
    if (!(thmax > thmin))
        stop_with(xrdml_error, ktr::format("(a,g0,a,g0)", "the end position ", thmax, " does not lie beyond the start position ", thmin));
    qp::thmin(n) = thmin;
    qp::thmax(n) = thmax;
    qp::npts(n) = npts;
    qp::step(n) = (thmax - thmin) / static_cast<float>(npts - 1);
    grid_abscissae(n, npts);
    count_variances(n, npts);
    listing(" -> Number of scans summed: " + ktr::integer_field(std::max(nscans, 1), 5));
    ktr::write_fmt(listing_unit, "(a,2f10.5)", " -> Data angle range: ", thmin, thmax);
    ktr::write_fmt(listing_unit, "(a,f10.6)", " -> Scan step size: ", qp::step(n));
    listing(" -> No. of points: " + ktr::integer_field(npts, 5));

    // 9. The temperature of a non-ambient measurement, when the file gives one.
    if (c.find("<nonAmbientValues>")) {
        float t = 0.0f;
        if (c.text_to("</nonAmbientValues>", text) && ktr::read_free(text, t) == 0 && std::isfinite(t))
            qp::tsamp(n) = t;
        else
            mess_cons(where("WARNING: the nonAmbientValues element does not read as a temperature; the sample temperature is not changed"));
    }
    check_points(n, stop_interrupted);
}

// ---- UDF ----------------------------------------------------------------------------------------

void data_panalytical_udf(int pattern) {
    const int n = pattern;
    constexpr std::string_view heading = " Error reading a profile UDF-DATA file: end of file!";
    constexpr std::string_view bad = " Error reading a profile UDF-DATA file:";
    listing("");
    listing(" => Reading a profile DATA file in format: PANalytical-UDF");
    qp::iconstep(n) = 1;
    std::string line;
    bool have_range = false, have_step = false, have_npts = false;
    float thmin = 0.0f, thmax = 0.0f, step = 0.0f;
    int npts = 0;
    auto points = [&] {
        const float q = (thmax - thmin) / step + 1.2f;
        if (!(q < static_cast<float>(point_capacity()) + 1.0f)) too_many_points(q < 2.0e9f ? static_cast<long>(q) : 2147483647L);
        npts = static_cast<int>(q);
        check_two_points(npts, "from DataAngleRange and ScanStepSize", stop_interrupted);
        have_npts = true;
        listing(" -> No. of points: " + ktr::integer_field(npts, 5));
    };
    while (true) {
        if (next_line(line) != 0) stop_with(heading, "the file ends before the line RawScan");
        if (begins_with(line, "RawScan")) break;
        if (begins_with(line, "SampleIdent,")) {
            listing(" -> Sample Identification: " + header_text(line, 13));
        } else if (begins_with(line, "LabdaAlpha1,")) {
            report_value(bad, line, 23, 2, "LabdaAlpha1", alpha1_label);
        } else if (begins_with(line, "LabdaAlpha2,")) {
            report_value(bad, line, 23, 2, "LabdaAlpha2", alpha2_label);
        } else if (begins_with(line, "RatioAlpha21,")) {
            report_value(bad, line, 14, 2, "RatioAlpha21", ratio_label);
        } else if (begins_with(line, "DataAngleRange,")) {
            const std::string_view t = value_text(line, 16, 2);
            const std::size_t comma = t.find(',');
            if (comma == std::string_view::npos || ktr::read_free(t.substr(0, comma), thmin) != 0 ||
                ktr::read_free(t.substr(comma + 1), thmax) != 0 || !std::isfinite(thmin) || !std::isfinite(thmax))
                stop_with(bad, "DataAngleRange does not give the start and the end angle as two numbers");
            have_range = true;
            ktr::write_fmt(listing_unit, "(a,2f10.5)", " -> Data angle range: ", thmin, thmax);
        } else if (begins_with(line, "ScanStepSize,")) {
            header_values(bad, line, 14, 2, "ScanStepSize", step);
            if (!(step > 0.0f) || !std::isfinite(step)) stop_with(bad, ktr::format("(a,g0,a)", "the step ", step, " must be positive"));
            have_step = true;
            ktr::write_fmt(listing_unit, "(a,f10.6)", " -> Scan step size: ", step);
            if (have_range) points();
        }
    }
    if (!have_range || !have_step) stop_with(bad, "the header gives no DataAngleRange or no ScanStepSize before RawScan");
    if (!have_npts) points();
    qp::thmin(n) = thmin;
    qp::thmax(n) = thmax;
    qp::step(n) = step;
    qp::npts(n) = npts;

    // Eight counts a record in fields of 8 columns, each followed by one
    // separating column; the last record holds what remains.
    std::array<float, 8> v{};
    for (int i = 0; i < npts; i += 8) {
        const int m = std::min(8, npts - i);
        if (next_line(line) != 0)
            stop_with(heading, ktr::format("(a,i0,a,i0,a)", "the file ends after ", i, " of the ", npts, " counts"));
        if (ktr::len_trim(line) < 9 * (m - 1) + 1)
            stop_with(bad, ktr::format("(a,i0,a)", "the line ends before count ", i + m, " of its record"));
        const std::string fmt = m == 8 ? std::string("(7(f8.0,1x),f8.0)") : ktr::format("(a,i1,a)", "(", m, "(f8.0,tr1))");
        std::span<float> items(v.data(), static_cast<std::size_t>(m));
        if (ktr::read_fmt(line, fmt, items) != 0)
            stop_with(bad, "the record does not read as counts by the format " + fmt + ": " + ktr::last_io_message());
        for (int j = 0; j < m; ++j) {
            qp::y(i + j + 1, n) = v[static_cast<std::size_t>(j)];
            point_read(i + j + 1);
        }
    }
    grid_abscissae(n, npts);
    count_variances(n, npts);
    check_points(n, stop_interrupted);
}

// ---- CSV ----------------------------------------------------------------------------------------

namespace {

// Half a unit of the last decimal written of each of the first `count`
// numbers of a header value ("10.0084" 0.5e-4, "1.67113E-02" 0.5e-7): the
// rounding of the value as the file writes it.  A header range or step
// written to fewer decimals than the points (a real scan's header rounds its
// range to four decimals, its step to a few digits) agrees with them within
// its rounding.
void written_rounding(std::string_view text, std::span<float> out) {
    std::size_t i = 0;
    for (float& r : out) {
        while (i < text.size() && (text[i] == ',' || text[i] == ';' || is_blank(text[i]))) ++i;
        int decimals = 0, exponent = 0;
        bool after_point = false;
        for (; i < text.size() && text[i] != ',' && text[i] != ';' && !is_blank(text[i]); ++i) {
            const char c = text[i];
            if (c == '.') {
                after_point = true;
            } else if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
                int sign = 1;
                if (i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '+')) sign = text[++i] == '-' ? -1 : 1;
                while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) && exponent < 99)
                    exponent = 10 * exponent + (text[++i] - '0');
                exponent *= sign;
            } else if (after_point && std::isdigit(static_cast<unsigned char>(c))) {
                ++decimals;
            }
        }
        r = 0.5f * static_cast<float>(std::pow(10.0, exponent - decimals));
    }
}

// The range and step of a CSV pattern are those of its points (the range
// from the first to the last, the step their mean, the header's when it
// agrees).  The header's "Data angle range" and "Scan step size" were kept
// instead, so that a header that disagreed with the points (a range or a
// step edited, the points of another scan) gave the pattern a range or a
// step its points do not have, without a word; such a header line is now
// named in a warning, and the points are taken.  A header value agrees with
// the points within a thousandth of a step or within its own rounding.
void csv_range_of_points(int n, int k, const float head_range[2], const float range_round[2], int range_line,
                         float head_step, float step_round, int step_line) {
    const float first = qp::txv(1, n), last = qp::txv(k, n);
    const float mean = (last - first) / static_cast<float>(k - 1);
    const float tolerance = 1.0e-3f * mean;
    auto agrees = [&](float head, float points, float rounding) {
        return std::fabs(head - points) <= std::max(tolerance, rounding);
    };
    const bool step_agrees = step_line > 0 && agrees(head_step, mean, step_round);
    qp::thmin(n) = first;
    qp::thmax(n) = last;
    qp::step(n) = step_agrees ? head_step : mean;
    auto warn = [](int line, const std::string& text) {
        quelmark_inout::mess_cons_and_listing(where_line(line, "WARNING: " + text));
    };
    auto fixed = [](float v) { return ktr::trim(ktr::adjustl(ktr::format("(f16.5)", v))); };
    if (range_line > 0 && !(agrees(head_range[0], first, range_round[0]) && agrees(head_range[1], last, range_round[1])))
        warn(range_line, "the Data angle range " + fixed(head_range[0]) + " .. " + fixed(head_range[1]) +
                             " of the header is not that of the scan points, " + fixed(first) + " .. " + fixed(last) +
                             ": the range of the points is taken");
    if (step_line > 0 && !step_agrees)
        warn(step_line, "the Scan step size " + fixed(head_step) + " of the header is not the mean step of the scan "
                        "points, " + fixed(mean) + ": the step of the points is taken");
}

} // namespace

void data_panalytical_csv(int pattern) {
    const int n = pattern;
    constexpr std::string_view heading = " Error reading a profile CSV-DATA file: end of file!";
    constexpr std::string_view bad = " Error reading a profile CSV-DATA file:";
    listing("");
    listing(" => Reading a profile DATA file in format: Philips_Xcelerator (csv)");
    qp::iconstep(n) = 0;
    std::string line;
    int announced = -1;
    // The range and step of the header, and the lines that give them: the
    // points are the pattern; the header is compared with them below.
    float head_range[2] = {0.0f, 0.0f}, range_round[2] = {0.0f, 0.0f}, head_step = 0.0f, step_round = 0.0f;
    int range_line = 0, step_line = 0;
    while (true) {
        if (next_line(line) != 0) stop_with(heading, "the file ends before the line [Scan points]");
        if (begins_with(line, "[Scan points]")) break;
        if (begins_with(line, "Title 1")) {
            listing(" -> Title of data file: " + header_text(line, 8));
        } else if (begins_with(line, "K-Alpha1 wavelength")) {
            report_value(bad, line, 21, 0, "K-Alpha1 wavelength", alpha1_label);
        } else if (begins_with(line, "K-Alpha2 wavelength")) {
            report_value(bad, line, 21, 0, "K-Alpha2 wavelength", alpha2_label);
        } else if (begins_with(line, "Ratio K-Alpha2/K-Alpha1")) {
            report_value(bad, line, 25, 0, "Ratio K-Alpha2/K-Alpha1", ratio_label);
        } else if (begins_with(line, "Data angle range")) {
            header_values(bad, line, 18, 0, "Data angle range", head_range[0], head_range[1]);
            written_rounding(value_text(line, 18), range_round);
            range_line = line_da;
            ktr::write_fmt(listing_unit, "(a,2f10.5)", " -> Data angle range: ", head_range[0], head_range[1]);
        } else if (begins_with(line, "Scan step size")) {
            header_values(bad, line, 16, 0, "Scan step size", head_step);
            written_rounding(value_text(line, 16), std::span<float>(&step_round, 1));
            step_line = line_da;
            ktr::write_fmt(listing_unit, "(a,f10.6)", " -> Scan step size: ", head_step);
        } else if (begins_with(line, "No. of points")) {
            header_values(bad, line, 15, 0, "No. of points", announced);
            if (announced < 0) stop_with(bad, ktr::format("(a,i0,a)", "the number of points ", announced, " is negative"));
            listing(" -> No. of points: " + ktr::integer_field(announced, 5));
            if (announced > point_capacity()) too_many_points(announced);
        }
    }
    if (next_line(line) != 0) stop_with(heading, "the file ends before the column heading of the scan points");

    // One point a line: the angle before the first comma, the count after
    // it (or both in free form).  Every point "No. of points" announces must
    // be there; without that line the points run to the end of the file.
    const int cap = point_capacity();
    int k = 0;
    while (announced < 0 || k < announced) {
        if (next_line(line) != 0) {
            if (announced < 0) break;
            stop_with(heading, ktr::format("(a,i0,a,i0,a)", "the file ends after ", k, " of the ", announced,
                                           " points No. of points announces"));
        }
        if (announced < 0 && ktr::len_trim(line) == 0) continue;
        float x = 0.0f, c = 0.0f;
        const std::size_t comma = line.find(',');
        const bool read = comma == std::string::npos
                              ? ktr::read_free(line, x, c) == 0
                              : ktr::read_free(std::string_view(line).substr(0, comma), x) == 0 &&
                                    ktr::read_free(std::string_view(line).substr(comma + 1), c) == 0;
        if (!read) stop_with(bad, ktr::format("(a,i0,a)", "the line of point ", k + 1, " does not read as an angle and a count"));
        if (++k > cap) too_many_points(k);
        qp::txv(k, n) = x;
        qp::y(k, n) = c;
        point_read(k);
    }
    check_two_points(k, "in the scan points", stop_interrupted);
    qp::npts(n) = k;
    count_variances(n, k);
    check_points(n, stop_interrupted);
    csv_range_of_points(n, k, head_range, range_round, range_line, head_step, step_round, step_line);
}

// ---- JCP ----------------------------------------------------------------------------------------

void data_panalytical_jcp(int pattern) {
    const int n = pattern;
    constexpr std::string_view heading = " Error reading a profile JCP-DATA file: end of file!";
    constexpr std::string_view bad = " Error reading a profile JCP-DATA file:";
    listing("");
    listing(" => Reading a profile DATA file in format: PANalytical-JCP");
    qp::iconstep(n) = 0;
    std::string line;
    int announced = -1, npts = 0;
    bool have_step = false, have_data = false;
    while (true) {
        if (next_line(line) != 0) stop_with(heading, "the file ends before the line ## END=");
        if (begins_with(line, "## END=")) break;
        if (begins_with(line, "## TITLE=")) {
            listing(" -> Title: " + header_text(line, 10));
        } else if (begins_with(line, "##$WAVELENGTH ALPHA1=")) {
            report_value(bad, line, 22, 0, "##$WAVELENGTH ALPHA1", alpha1_label);
        } else if (begins_with(line, "##$WAVELENGTH ALPHA2=")) {
            report_value(bad, line, 22, 0, "##$WAVELENGTH ALPHA2", alpha2_label);
        } else if (begins_with(line, "##$INTENSITY RATIO ALPHA2/ALPHA1=")) {
            report_value(bad, line, 34, 0, "##$INTENSITY RATIO ALPHA2/ALPHA1", ratio_label);
        } else if (begins_with(line, "## FIRSTX=")) {
            header_values(bad, line, 11, 0, "## FIRSTX", qp::thmin(n));
            ktr::write_fmt(listing_unit, "(a,f10.5)", " -> Initial angle: ", qp::thmin(n));
        } else if (begins_with(line, "## LASTX= ")) {
            header_values(bad, line, 11, 0, "## LASTX", qp::thmax(n));
            ktr::write_fmt(listing_unit, "(a,f10.5)", " -> Final   angle: ", qp::thmax(n));
        } else if (begins_with(line, "## DELTAX=")) {
            header_values(bad, line, 11, 0, "## DELTAX", qp::step(n));
            if (!(qp::step(n) > 0.0f) || !std::isfinite(qp::step(n)))
                stop_with(bad, ktr::format("(a,g0,a)", "the step ", qp::step(n), " must be positive"));
            have_step = true;
            ktr::write_fmt(listing_unit, "(a,f10.6)", " -> Scan step size: ", qp::step(n));
        } else if (begins_with(line, "## NPOINTS=")) {
            header_values(bad, line, 12, 0, "## NPOINTS", announced);
            listing(" -> No. of points: " + ktr::integer_field(announced, 5));
            if (announced > point_capacity()) too_many_points(announced);
            check_two_points(announced, "announced by ## NPOINTS=", stop_interrupted);
        } else if (begins_with(line, "## XYDATA= X++<Y..Y>")) {
            if (announced < 0 || !have_step)
                stop_with(bad, "the data begin before ## NPOINTS= and ## DELTAX= have been given");
            // Records of an angle and five counts, k = 1, 6, 11, ...; the
            // records go on while k + 5 does not pass NPOINTS, and the
            // pattern ends at the first point of the last record.
            const float step = qp::step(n);
            std::array<float, 5> c{};
            int k = 1;
            while (true) {
                if (next_line(line) != 0)
                    stop_with(heading, ktr::format("(a,i0,a)", "the file ends before the record of point ", k, ""));
                const int m = std::min(5, announced - k + 1);
                if (ktr::len_trim(line) < 11 + 11 * (m - 1))
                    stop_with(bad, ktr::format("(a,i0,a)", "the line ends before count ", k + m - 1, " of its record"));
                float x = 0.0f;
                if (ktr::read_fmt(line, "(f9.3,1x,5f11.3)", x, c) != 0)
                    stop_with(bad, "the record does not read as an angle and five counts by the format (F9.3,1X,5F11.3): " +
                                       ktr::last_io_message());
                for (int j = 0; j < m; ++j) {
                    qp::txv(k + j, n) = x + static_cast<float>(j) * step;
                    qp::y(k + j, n) = c[static_cast<std::size_t>(j)];
                    point_read(k + j);
                }
                if (k + 5 > announced) break;
                k += 5;
            }
            npts = k;
            have_data = true;
        }
    }
    if (!have_data) stop_with(bad, "the file has no data block ## XYDATA= X++<Y..Y>");
    check_two_points(npts, "in the data block", stop_interrupted);
    qp::npts(n) = npts;
    count_variances(n, npts);
    check_points(n, stop_interrupted);
}

// ---- the choice by the extension ----------------------------------------------------------------

void read_panalytical(int n) {
    const std::string ext = quelmark_inout::extdat(n).trimmed();
    listing("      Data from PANalytical formats");
    listing("      Extension:  " + ext);
    auto one_of = [&](std::initializer_list<std::string_view> forms) {
        return std::find(forms.begin(), forms.end(), ext) != forms.end();
    };
    if (one_of({".csv", ".CSV", ".Csv", ".CSv"}))
        data_panalytical_csv(n);
    else if (one_of({".udf", ".UDF", ".Udf", ".UDf"}))
        data_panalytical_udf(n);
    else if (one_of({".jcp", ".JCP", ".Jcp", ".JCp"}))
        data_panalytical_jcp(n);
    else if (one_of({".XRDML", ".xrdml", ".Xrdml", ".XRdml", ".XRDml", ".XRDMl", ".xrdML"}))
        data_panalytical_xrdml(n);
    else
        stop_with(" Error reading a profile DATA file: the extension names no PANalytical format",
                  "the extension \"" + ext +
                      "\" is none of .csv .CSV .Csv .CSv, .udf .UDF .Udf .UDf, .jcp .JCP .Jcp .JCp, "
                      ".XRDML .xrdml .Xrdml .XRdml .XRDml .XRDMl .xrdML");
}

} // namespace qm_read_intens
