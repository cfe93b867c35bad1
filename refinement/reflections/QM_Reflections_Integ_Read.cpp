// reflections_mod: the reader of the integrated intensities of one phase in
// one pattern (read_integ_hkl) and the statistics and weighting-scheme lines
// that it shares with the multiphase reader.
//
// The file: a title; the data format (the first line that, left-adjusted,
// begins with "(" and ends with ")"); the header Lambda, Itypdata, Ipow,
// Polarp, Polarm, the orientation-matrix flag, the angle-coefficient
// selector and Read_strf; for X-ray powder clusters a line cos^2(2theta_m),
// polarisation constant, muR; with the flag 1 three rows of the UB matrix;
// then one reflection per line, decoded by the format, until the end of the
// file, a blank line or a line with h = k = l = 0.  Lines beginning with "!"
// or "#" are comments.
//
// Every failure sets the error pair err_refmod with "file, line N: what is
// wrong" and returns; the list stage of the run set-up then stops the run.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reflections/KRSL_Reflections_Utilities.h"
#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "peaks/QM_Extinction_Correction.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Integ.h"
#include "reflections/QM_Reflections_Integ_Shared.h"
#include "reflections/QM_Reflections_Integ_Satellites.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace su = krsl_string_utilities;
namespace refl = krsl_reflections_utilities;
namespace ext = extinction_correction;

namespace detail {

namespace {
constexpr int lst = 7;
} // namespace

void integ_statistics_listing(int iph, int ipat, bool satellites) {
    const float n = qp::rmub(iph, ipat);
    if (qp::nobserv(iph, ipat) > 0) {
        qp::meanvar(iph, ipat) /= static_cast<float>(qp::nobserv(iph, ipat));
    } else {
        qp::meanvar(iph, ipat) = 0.0f;
    }
    const bool mean_known = qp::meanvar(iph, ipat) > 0.0f;
    if (qp::iwgt(ipat) == 1 && mean_known) {
        qp::sumif2w(iph, ipat) /= qp::meanvar(iph, ipat);
        if (satellites) {
            qp::sumif2w_f(iph, ipat) /= qp::meanvar(iph, ipat);
            qp::sumif2w_s(iph, ipat) /= qp::meanvar(iph, ipat);
        }
    }
    ktr::write_fmt(lst, "(a,f4.1,a)", " -> Reflections included only when F2>", n, "* sF2");
    ktr::write_fmt(lst, "(a,i6,a,i10)", " -> Nobserv (I>n*sigma): ", qp::nobserv(iph, ipat),
                   " -> Total Number of reflections: ", qp::nobs(iph, ipat));
    ktr::write_fmt(lst, "(3(a,f12.1))", " -> SumF:", qp::sumif(iph, ipat), " SumF2:", qp::sumif2(iph, ipat),
                   " SumF2w:", qp::sumif2w(iph, ipat));
    if (qp::nobserv(iph, ipat) == 0)
        ktr::write_line(lst, " -> No observed reflection: the mean variance and the sums are 0");
    ktr::write_line(lst, "");
    ktr::write_line(lst, " => Weighting Scheme:");
    switch (qp::iwgt(ipat)) {
    case 1:
        ktr::write_line(lst, " => Normalized Unit(equal) weight for all reflections: w=1.0/MeanVariance");
        ktr::write_fmt(lst, "(a,f12.1)", "    Mean Variance for unit Weighting:", qp::meanvar(iph, ipat));
        break;
    case 2:
        ktr::write_line(lst, " => Modified weight: w(H)=1.0/(Variance(GobsH)+0.01*GcalH)");
        ktr::write_line(lst, "");
        break;
    default:
        ktr::write_line(lst, " => Conventional weight: w(H)=1.0/Variance(GobsH)");
        ktr::write_line(lst, "");
        break;
    }
}

void integ_absence_codes(int iph, int ipat, int j, const krsl_math_3d::vec3_i& hk, int code, float d) {
    if (qp::gshubnikov(iph)) {
        const auto& g = qp::mspg(iph);
        qp::ihkl(j, ipat) = 2;
        qp::icod(j, ipat) = code;
        if (g.centring_count > 0 &&
            refl::hkl_lat_absent(hk, krsl_math_general::cmat_view<float>(g.centring_vectors), g.centring_count)) {
            ktr::write_fmt(lst, "(a,3i4,a,i2,a)", " -> Reflection: (", hk(1), hk(2), hk(3), ")  of domain ", code,
                           " is forbidden (excluded)");
            qp::icod(j, ipat) = 0;
        }
        const bool nuclear_absent = refl::hkl_absent_sh(hk, g);
        const bool magnetic_absent = refl::mhkl_absent(hk, g);
        if (nuclear_absent && !magnetic_absent) {
            qp::icod(j, ipat) = -code;
            qp::ihkl(j, ipat) = d >= qp::dlimag(iph, ipat) ? 1 : 0;
        } else if (!nuclear_absent) {
            if (magnetic_absent || qp::dlimag(iph, ipat) > d) qp::ihkl(j, ipat) = 0;
        }
    } else {
        const int jb = qp::jbt(iph);
        if (refl::hkl_absenti(hk, qp::spgr(iph)) && (jb == 0 || jb == 4 || jb == 10)) {
            if (qp::mag_grp(iph) || qp::nmagr(iph) != 0) {
                qp::icod(j, ipat) = -code;
            } else {
                ktr::write_fmt(lst, "(a,3i4,a,i2,a)", " -> Reflection: (", hk(1), hk(2), hk(3), ")  of domain ", code,
                               " is forbidden (excluded)");
                qp::icod(j, ipat) = 0;
            }
        } else {
            qp::icod(j, ipat) = code;
        }
    }
    // The half-wavelength contribution 2h, 2k, 2l.
    int half = 0;
    if (qp::lpar(iph, 35, ipat) != 0 || qp::par(iph, 35, ipat) > 1.0e-4f) {
        krsl_math_3d::vec3_i h2;
        h2(1) = 2 * hk(1), h2(2) = 2 * hk(2), h2(3) = 2 * hk(3);
        const int jb = qp::jbt(iph);
        half = refl::hkl_absenti(h2, qp::spgr(iph)) && (jb == 0 || jb == 10) ? 0 : code;
    }
    qp::iww(j, ipat) = half;
}

void integ_add_root(int iph, int ipat, int j) {
    const float y = qp::fobs(j, ipat);
    if (!(y >= qp::rmub(iph, ipat) * qp::sigm(j, ipat)) || qp::icod(j, ipat) == 0 || y < 0.0f) return;
    const float r = std::sqrt(y);
    qp::sumif(iph, ipat) += r;
    (integ_is_satellite(iph, ipat, j) ? qp::sumif_s(iph, ipat) : qp::sumif_f(iph, ipat)) += r;
}

void integ_add_observed(int iph, int ipat, float y, float sig) {
    qp::sumif2(iph, ipat) += y;
    qp::sumif2w(iph, ipat) += (y / sig) * (y / sig);
    qp::meanvar(iph, ipat) += sig * sig;
    qp::nobserv(iph, ipat) += 1;
}

void integ_add_flipping(int iph, int ipat, float y, float sig) {
    const float dev = std::abs(y - 1.0f);
    qp::sumflip(iph, ipat) += y;
    qp::sumflipw(iph, ipat) += (y / sig) * (y / sig);
    integ_add_observed(iph, ipat, dev, sig);
}

void integ_root_sums(int iph, int ipat, int j0, int j1) {
    qp::sumif(iph, ipat) = qp::sumif_f(iph, ipat) = qp::sumif_s(iph, ipat) = 0.0f;
    for (int j = j0; j <= j1; ++j) integ_add_root(iph, ipat, j);
}

float ub_axis_sin2(const float (*ub)[3], const vec3_sp& h) {
    if (ub == nullptr) return 1.0f;
    float q[3];
    for (int r = 0; r < 3; ++r) q[r] = ub[r][0] * h(1) + ub[r][1] * h(2) + ub[r][2] * h(3);
    const float qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    return qq > 0.0f ? 1.0f - q[2] * q[2] / qq : 1.0f;
}

void becker_coppens_without_factors(const ktr::input_position_type& at, int iph, std::string_view why) {
    const std::string text =
        " => " + ktr::position_message(at,
                                       "WARNING: " + std::string(why) + ": the extinction model " +
                                           ktr::format("(i0)", qp::iextinc(iph)) + " of phase " +
                                           ktr::format("(i0)", iph) + " leaves every reflection without extinction",
                                       1024);
    qi::mess_cons(text);
    ktr::write_line(lst, text);
}

void integ_open_group_warning(const ktr::input_position_type& file, int open_line) {
    if (open_line <= 0) return;
    const std::string text =
        " => " + ktr::position_message({file.file, open_line},
                                       "WARNING: the negative F^2 of this line opens a group of reflections measured "
                                       "as one observation that no later line closes (F^2 of 0 or more): the group "
                                       "is no observation",
                                       1024);
    qi::mess_cons(text);
    ktr::write_line(lst, text);
}

void integ_lines_after_end(integ_reader_type& rd) {
    const int end_line = rd.pos.line;
    // A blank line reads as zeros in the columns of a format: what the user
    // sees in the file says which of the two ended the data.
    const std::string marker = ktr::trim_view(rd.line).empty() ? "a blank line" : "h = k = l = 0";
    int data_lines = 0;
    while (rd.next()) {
        if (ktr::trim_view(rd.line).empty() || rd.line[0] == '!' || rd.line[0] == '#') continue;
        ++data_lines;
    }
    rd.pos.line = end_line;
    if (data_lines == 0) return;
    const std::string text =
        " => " + ktr::position_message(rd.pos,
                                       "WARNING: the reflections end at this line (" + marker +
                                           "), and the " + ktr::counted(data_lines, "line", "lines") +
                                           " of data after it " + (data_lines == 1 ? "is" : "are") + " not read",
                                       1024);
    qi::mess_cons(text);
    ktr::write_line(lst, text);
}

std::string ub_matrix_refusal(const float (*ub)[3]) {
    double det = 0.0, lengths = 1.0;
    for (int c = 0; c < 3; ++c)
        det += static_cast<double>(ub[0][c]) *
               (static_cast<double>(ub[1][(c + 1) % 3]) * ub[2][(c + 2) % 3] -
                static_cast<double>(ub[1][(c + 2) % 3]) * ub[2][(c + 1) % 3]);
    for (int r = 0; r < 3; ++r)
        lengths *= std::sqrt(static_cast<double>(ub[r][0]) * ub[r][0] + static_cast<double>(ub[r][1]) * ub[r][1] +
                             static_cast<double>(ub[r][2]) * ub[r][2]);
    // |det| is at most the product of the lengths of the rows (Hadamard).
    if (std::abs(det) > 1.0e-5 * lengths) return {};
    return ktr::format("(a,es10.3,a)", "the UB matrix is singular (determinant", det,
                       "): it gives no reflection its angle to the field");
}

std::string flip_polarisation_refusal(std::string_view name, float v) {
    if (v >= 0.0f && v <= 1.0f) return {};
    return ktr::format("(3a,g0.6,a)", "the polarisation ", name, " = ", v,
                       " of the flipping ratios lies outside 0 to 1");
}

std::string flip_phase_refusal(int iph) {
    if (std::abs(qp::jbt(iph)) != 10)
        return ktr::format("(a,i0,a,i0,a)", "flipping ratios need a phase of Jbt 10 or -10: phase ", iph,
                           " is of Jbt ", qp::jbt(iph), ", which forms no ratio (its F^2 in its place)");
    // The ratio of a reflection is that of the one magnetisation of the
    // model: twin fractions scale I+ and I- alike, and the code of a ratio
    // names its magnetic scale factor, whose slots a phase of twin domains
    // gives to the fractions (a reflection of domain 2 would take the
    // fraction of domain 1 for its magnetic scale); the calculation of the
    // ratio takes no populations of magnetic domains.
    if (qp::n_domains(iph) > 0)
        return ktr::format("(a,i0,a,i0,a)", "flipping ratios take no twin domains (phase ", iph, " has N_Domains ",
                           qp::n_domains(iph), "): the fractions would take the slots of the magnetic scales");
    if (const int l = qp::nph_magdom(iph); l >= 1 && l <= qp::magdom.ubound() && qp::magdom(l).n_domains > 0)
        return ktr::format("(a,i0,a,i0,a)", "flipping ratios take no magnetic domains (phase ", iph, " has ",
                           qp::magdom(l).n_domains, " MAGDOM lines): a ratio takes no domain populations");
    return {};
}

bool extinction_acts(int iph, int ipat) {
    if (qp::iextinc(iph) < 1 || qp::iextinc(iph) > 4) return false;
    for (int k = 13; k <= 18; ++k)
        if (qp::par(iph, k, ipat) != 0.0f || qp::apar(iph, k, ipat) != 0.0f || qp::lpar(iph, k, ipat) != 0)
            return true;
    return false;
}

int flip_phase_before(int iph, int ipat) {
    for (int k = 1; k < iph; ++k)
        if (qp::itypdata(k, ipat) == 2) return k;
    return 0;
}

bool flip_polarisation_default(float& v) {
    if (std::abs(v) >= 1.0e-5f) return false;
    v = 1.0f;
    return true;
}

void integ_tof_columns(int iph, int ipat, int j, float lambda, float two_theta, float t, float vol) {
    const float th = 0.5f * two_theta * 0.017453292f;
    const float st = std::sin(th);
    if (st > 0.0f) qp::refs(j, 1, ipat) = t * 1000.0f * lambda * lambda * lambda * lambda / (vol * vol * st * st);
    const float c2 = std::cos(2.0f * th);
    if (qp::iextinc(iph) == 2) {
        qp::refs(j, 2, ipat) = ext::ag_theta(c2);
        qp::refs(j, 3, ipat) = ext::bg_theta(c2);
    } else if (qp::iextinc(iph) == 3) {
        qp::refs(j, 2, ipat) = ext::al_theta(c2);
        qp::refs(j, 3, ipat) = ext::bl_theta(c2);
    }
    qp::refs(j, 5, ipat) = lambda;
}

bool integ_capacity_fits() { return qp::maxpoint >= qp::maxreflx; }

std::string integ_capacity_message() {
    return ktr::format("(a,i4,a,i4)", " -> Too many reflections or too small number of points !!! Reflections :",
                       qp::maxreflx, " Maximum number of points/pattern:", qp::maxpoint);
}

bool integ_reader_type::next() {
    if (ktr::read_line(integ_unit, line) != 0) return false;
    ++pos.line;
    if (line.size() > integ_line_length) line.resize(integ_line_length);
    return true;
}

void integ_reader_type::fail(std::string_view what, int line_no) {
    ktr::input_position_type p = pos;
    if (line_no >= 0) p.line = line_no;
    const std::string where = ktr::position_message(p, "");
    const std::size_t room = ktr::message_length > where.size() ? ktr::message_length - where.size() : 0;
    if (room >= 60)
        set_err_refmod(where + std::string(what.substr(0, std::min(room, what.size()))));
    else
        set_err_refmod(ktr::position_message(p, what));
    ktr::close_unit(integ_unit);
}

bool integ_reader_type::finite(std::initializer_list<std::pair<std::string_view, float>> values, int line_no) {
    for (const auto& [what, v] : values) {
        if (std::isfinite(v)) continue;
        fail(ktr::format("(3a,g0.6,a)", "the ", what, " ", v, " is not a finite number"), line_no);
        return false;
    }
    return true;
}

namespace {

// The groups of a format's descriptor list written out: "2(f10.5),i4"
// becomes "f10.5,f10.5,i4", innermost group first; empty when the list is
// unbalanced or would grow beyond any format of a reflection line.
std::string without_groups(std::string s) {
    constexpr std::size_t longest = 4096;
    for (std::size_t close = s.find(')'); close != std::string::npos; close = s.find(')')) {
        const std::size_t open = s.rfind('(', close);
        if (open == std::string::npos) return {};
        std::size_t start = open;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(s[start - 1]))) --start;
        int times = 1;
        if (start < open && ktr::read_free(s.substr(start, open - start), times) != 0) return {};
        const std::string inner = s.substr(open + 1, close - open - 1);
        std::string copies;
        for (int k = 0; k < times; ++k) {
            copies += (k > 0 ? "," : "") + inner;
            if (copies.size() > longest) return {};
        }
        s = s.substr(0, start) + copies + s.substr(close + 1);
    }
    return s.find('(') == std::string::npos ? s : std::string();
}

// The fields of a format of plain descriptors (a repeat count, I, F, E or G
// with its width, or nX, in groups or not), each as the blanks skipped
// before it and its width, into `out`; false for other descriptors.
bool plain_fields(std::string_view fmt, std::vector<std::pair<int, int>>& out) {
    out.clear();
    std::string s = ktr::trim(su::pack_string(su::u_case(fmt)));
    if (s.size() < 2 || s.front() != '(' || s.back() != ')') return false;
    s = without_groups(s.substr(1, s.size() - 2));
    int skip = 0;
    std::size_t from = 0;
    while (from <= s.size()) {
        const std::size_t comma = std::min(s.find(',', from), s.size());
        const std::string item = s.substr(from, comma - from);
        const std::size_t letter = item.find_first_not_of("0123456789");
        if (letter == std::string::npos) return false;
        int rep = 1;
        if (letter > 0 && ktr::read_free(item.substr(0, letter), rep) != 0) return false;
        if (item[letter] == 'X' && letter + 1 == item.size()) {
            skip += rep;
        } else if (const char d = item[letter]; d == 'I' || d == 'F' || d == 'E' || d == 'G') {
            int width = 0;
            su::numcol_from_numfmt("(" + item.substr(letter) + ")", width);
            if (width <= 0) return false;
            for (int r = 0; r < rep; ++r) {
                out.emplace_back(skip, width);
                skip = 0;
            }
        } else {
            return false;
        }
        from = comma + 1;
    }
    if (skip > 0) out.emplace_back(skip, 0);
    return true;
}

// The last column of field `fields` of a format of plain descriptors (its
// fields as plain_fields gives them); 0 when the format has fewer fields.
// With fields 0, the last column of the whole format.
int field_end(const std::vector<std::pair<int, int>>& f, int fields) {
    int column = 0, count = 0;
    for (const auto& [skip, width] : f) {
        column += skip + width;
        if (width > 0 && ++count == fields) return column;
    }
    return fields == 0 ? column : 0;
}

// The column (0-based) where field `fields` of the format begins on the
// line, each comma within a field ending it, as the read does (so that
// "2,0,0,1.072,0.513,1" puts its sixth field in column 18); -1 when the
// format has fewer fields.
int field_start_on_line(const std::vector<std::pair<int, int>>& f, int fields, std::string_view line) {
    std::size_t pos = 0;
    int count = 0;
    for (const auto& [skip, width] : f) {
        pos += static_cast<std::size_t>(skip);
        if (width == 0) continue;
        if (++count == fields) return static_cast<int>(pos);
        const std::size_t end = pos + static_cast<std::size_t>(width);
        const std::size_t comma = pos < line.size() ? line.find(',', pos) : std::string_view::npos;
        pos = comma != std::string_view::npos && comma < end ? comma + 1 : end;
    }
    return -1;
}

} // namespace

const integ_reader_type::format_fields_type& integ_reader_type::fields_of(std::string_view fmt) {
    if (format_fields.fmt != fmt) {
        format_fields.fmt = fmt;
        format_fields.plain = plain_fields(fmt, format_fields.fields);
    }
    return format_fields;
}

bool integ_reader_type::reaches_fields(std::string_view fmt, int fields) {
    const format_fields_type& f = fields_of(fmt);
    if (!f.plain) return true;
    const int used = ktr::len_trim(line), span = field_end(f.fields, fields);
    if (span <= 0 || used >= span) return true;
    // The columns before the last field (those the line's commas leave
    // before it): the line must end beyond them.
    const int before = field_start_on_line(f.fields, fields, line);
    if (before < 0 || used > before) return true;
    fail(ktr::format("(a,i0,a,i0,a,i0,a)", "a field is missing: the line ends in column ", used, ", inside the ",
                     span, " columns of the ", fields, " fields it must give of " + std::string(fmt)));
    return false;
}

decimal_comma_type decimal_comma(std::string_view line, std::size_t read) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    read = std::min(read, line.size());
    for (std::size_t i = 1; i + 1 < read; ++i) {
        if (line[i] != ',' || !digit(line[i - 1]) || !digit(line[i + 1])) continue;
        std::size_t a = i, b = i + 1;
        while (a > 0 && (digit(line[a - 1]) || line[a - 1] == '-' || line[a - 1] == '+')) --a;
        while (b < line.size() && digit(line[b])) ++b;
        const bool after_comma = a > 0 && line[a - 1] == ',';
        const bool pointed_before = a > 0 && line[a - 1] == '.';
        // (the exponent of a number that ends at the comma, as 1.0E+02,5)
        const auto exponent_letter = [](char c) { return c == 'e' || c == 'E' || c == 'd' || c == 'D'; };
        const bool exponent_before =
            a > 1 && exponent_letter(line[a - 1]) && (digit(line[a - 2]) || line[a - 2] == '.');
        const bool goes_on = b < line.size() && (line[b] == ',' || line[b] == '.');
        if (after_comma || pointed_before || exponent_before || goes_on) continue;
        decimal_comma_type c{static_cast<int>(i) + 1, std::string(line.substr(a, b - a)), {}};
        c.pointed = c.number;
        c.pointed[i - a] = '.';
        return c;
    }
    return {};
}

bool integ_reader_type::columns_readable(std::string_view fmt) {
    // Only the columns the format reads: what stands after them (a comment,
    // a tab before it) is not read.  A format of other descriptors is
    // checked over the whole line.
    const format_fields_type& f = fields_of(fmt);
    const int width = f.plain ? field_end(f.fields, 0) : 0;
    const std::size_t read = width > 0 ? std::min(line.size(), static_cast<std::size_t>(width)) : line.size();
    for (std::size_t i = 0; i < read; ++i) {
        const int column = static_cast<int>(i) + 1;
        if (line[i] == '\t') {
            fail(ktr::format("(a,i0,a)", "the line holds a tab in column ", column,
                             ": write blanks, for the values are read in the fixed columns of the format " +
                                 std::string(fmt)));
            return false;
        }
    }
    if (const decimal_comma_type c = decimal_comma(line, read); c.column > 0) {
        fail(ktr::format("(a,i0,a)", "the line holds a decimal comma in column ", c.column,
                         " (" + c.number + ", write " + c.pointed + "): a comma ends a field of the format " +
                             std::string(fmt)));
        return false;
    }
    return true;
}

bool integ_reader_type::flipping_ratio(float ratio, float sigma, int code) {
    if (!(ratio > 0.0f)) {
        fail(ktr::format("(a,g0.6,a)", "the flipping ratio R = ", ratio,
                         " is not positive (R = I+/I-, a ratio of two intensities)"));
        return false;
    }
    if (!(sigma > 0.0f)) {
        fail(ktr::format("(a,g0.6,a)", "the sigma ", sigma, " of the flipping ratio is not positive"));
        return false;
    }
    if (ratio > max_flipping_ratio) {
        fail(ktr::format("(a,g0.6,a,es7.1,a)", "the flipping ratio R = ", ratio, " lies above ", max_flipping_ratio,
                         ", the largest ratio of the calculation"));
        return false;
    }
    // A code that names no scale factor of the calculation is kept, as the
    // calculation takes it (a magnetic scale of zero, with its warning at
    // every calculation; above max_integ_code the reflection is not
    // computed), and named at the first line that gives one: most often a
    // value wider than its field has shifted the columns after it.
    if (code > max_flip_code && !code_named) {
        code_named = true;
        const std::string effect = code > max_integ_code
                                       ? " lies outside 0 to " + std::to_string(max_integ_code) +
                                             ": the reflection is not computed"
                                       : " names no scale factor (1 to " + std::to_string(max_flip_code) +
                                             "): its magnetic scale is taken as zero";
        qi::mess_cons(" => " + ktr::position_message(pos, "WARNING: the code " + std::to_string(code) +
                                                              " of the flipping ratio" + effect +
                                                              " (a value wider than its field shifts the "
                                                              "columns after it)",
                                                          1024));
    }
    return true;
}

} // namespace detail

namespace detail {

std::string integ_observation_refusal(std::string_view what, float y, float sigma, bool structure_factor) {
    constexpr float top = max_integ_observation;
    const std::string limit = ktr::format("(es7.1)", top);
    const std::string why = " (its square is summed in single precision)";
    float v = y, s = sigma < 1.0e-8f ? integ_zero_sigma : sigma;
    if (structure_factor) {
        v = y * y;
        s = 2.0f * std::abs(y) * s;
        if (s < 1.0e-8f) s = integ_zero_sigma;
    }
    if (!(std::abs(v) <= top))
        return ktr::format("(3a,g0.6,a)", "the ", what, " ", y,
                           (structure_factor ? " gives an F^2 beyond " : " lies beyond ") + limit +
                               " in magnitude, the largest observation" + why);
    if (!(s <= top))
        return ktr::format("(a,g0.6,a)", "the sigma ", sigma,
                           (structure_factor ? " gives a sigma(F^2) above " : " lies above ") + limit +
                               ", the largest sigma" + why);
    if (!(std::abs(v) / s <= top))
        return ktr::format("(a,g0.6,a,g0.6,a)", "the observation ", v, " over its sigma ", s,
                           " lies beyond " + limit + why);
    return {};
}

bool integ_reader_type::observation_fits(std::string_view what, float y, float sigma, bool structure_factor) {
    const std::string refusal = integ_observation_refusal(what, y, sigma, structure_factor);
    if (refusal.empty()) return true;
    fail(refusal);
    return false;
}

} // namespace detail

float integ_variance_factor(int ph, int n) {
    return qp::rmuc(ph, n) > 0.9f && qp::q_i2(ph, n) > 0.1f ? qp::q_i2(ph, n) : 1.0f;
}

namespace {

using detail::integ_reader_type;
constexpr int lst = 7;
constexpr int unit = detail::integ_unit;


// The number of reals that the format reads (its F descriptors, with their
// repeat counts, the groups written out).
int count_reals(std::string_view given) {
    std::string plain(ktr::trim(su::pack_string(given)));
    if (plain.size() >= 2 && plain.find('(', 1) != std::string::npos) {
        const std::string inner = detail::without_groups(plain.substr(1, plain.size() - 2));
        if (!inner.empty()) plain = "(" + inner + ")";
    }
    const std::string_view fmt = plain;
    const int last = static_cast<int>(ktr::len_trim(fmt));
    int nf = 0;
    for (int i = 2; i <= last - 1; ++i) {
        const char ch = fmt[static_cast<std::size_t>(i - 1)];
        if (ch != 'f' && ch != 'F') continue;
        const std::size_t comma = fmt.substr(0, static_cast<std::size_t>(i)).rfind(',');
        const std::size_t from = comma == std::string_view::npos ? 0 : comma + 1;
        if (comma != std::string_view::npos && comma + 1 == static_cast<std::size_t>(i - 1)) {
            ++nf;
            continue;
        }
        const std::string rep = ktr::trim(fmt.substr(from, static_cast<std::size_t>(i - 1) - from));
        int r = 0;
        const bool digits = !rep.empty() && std::all_of(rep.begin(), rep.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits && ktr::read_fmt(rep, "(i10)", r) == 0 && r > 0) nf += r;
        else ++nf;
    }
    return nf;
}

// The header items read by findfmt from the next data line of the file.
bool header_line(integ_reader_type& rd, std::string_view fields, std::string_view what,
                 std::initializer_list<ktr::in_item> items) {
    std::string aline, fmtstr;
    su::init_findfmt(rd.pos.line);
    su::findfmt(unit, aline, fields, fmtstr);
    rd.pos.line = su::line_nb;
    if (su::ierr_fmt != 0) {
        std::string why = su::ierr_fmt == -1 ? "the file ends before the " + std::string(what)
                                             : "the " + std::string(what) + " does not hold its fields (" +
                                                   std::string(fields) + ")";
        if (su::ierr_fmt != -1 && su::mess_findfmt.nlines > 0) why += ": " + su::mess_findfmt.txt(1).trimmed();
        rd.fail(why);
        return false;
    }
    const std::string_view recs[] = {aline};
    if (ktr::read_records(std::span<const std::string_view>(recs, 1), ktr::trim(fmtstr),
                          std::span<const ktr::in_item>(items.begin(), items.size())) != 0) {
        rd.fail("the " + std::string(what) + " cannot be read: " + ktr::last_io_message());
        return false;
    }
    // The least int is refused whatever the field.
    if (const ktr::refused_item r = ktr::refused_value(std::span<const ktr::in_item>(items.begin(), items.size()));
        !r.value.empty()) {
        rd.fail("the " + std::string(what) + " gives " + r.value + ": " + r.rule);
        return false;
    }
    return true;
}

enum class layout_kind { standard, tof, flipping };

} // namespace

void read_integ_hkl(int ipat, int iph) {
    init_err_refmod();
    int e0 = 0, r0 = 0;
    for (int f = 1; f < iph; ++f) {
        e0 += qp::nobs(f, ipat);
        r0 += qp::num_refl(f, ipat);
    }
    qp::sumif2(iph, ipat) = qp::sumif2w(iph, ipat) = qp::sumif2_f(iph, ipat) = qp::sumif2w_f(iph, ipat) = 0.0f;
    qp::sumif2_s(iph, ipat) = qp::sumif2w_s(iph, ipat) = qp::sumflip(iph, ipat) = qp::sumflipw(iph, ipat) = 0.0f;
    qp::meanvar(iph, ipat) = 0.0f;
    qp::nobserv(iph, ipat) = qp::nobserv_f(iph, ipat) = qp::nobserv_s(iph, ipat) = 0;

    if (!detail::integ_capacity_fits()) {
        ktr::write_line(lst, detail::integ_capacity_message());
        qi::message_cons(" Too many reflections or small number of points/pattern, MaxPOINT-MaxREFLX =",
                         qp::maxpoint - qp::maxreflx, 0.0f, 1);
        set_err_refmod(" Too many reflections or too small number of points, MaxPOINT should be well above MaxREFLX! ");
        return;
    }

    qi::openfile(6, ipat, iph);
    if (qi::file_error) {
        set_err_refmod(qi::file_error_mess.trimmed());
        return;
    }
    integ_reader_type rd;
    rd.pos.file = ktr::trim(qi::namefil.view());

    // Title and data format.
    std::string title;
    if (rd.next()) title = ktr::trim(rd.line.substr(0, std::min<std::size_t>(rd.line.size(), 120)));
    std::string fmt;
    bool found = false;
    int expected_at = 0; // the line after the title, where the format stands
    while (rd.next()) {
        if (expected_at == 0) expected_at = rd.pos.line;
        std::string t = ktr::trim(qp::adjl_tab(rd.line.substr(0, std::min<std::size_t>(rd.line.size(), 60))));
        if (!t.empty() && t.front() == '(' && t.back() == ')') {
            fmt = t;
            found = true;
            break;
        }
    }
    if (!found) {
        // Named where the format belongs, not at the end of the file where
        // the search for it stopped.
        rd.fail("Error reading the format item in the integrated intensity file (after the title, as (3i4,2f12.2,i5))",
                expected_at > 0 ? expected_at : rd.pos.line);
        return;
    }
    const int format_line = rd.pos.line;
    {
        std::string why;
        if (ktr::check_format(fmt, &why) != 0) {
            rd.fail("the data format " + fmt + " cannot be used: " + why, format_line);
            return;
        }
    }

    // Header.
    float lambda = 0, polarp = 0, polarm = 0;
    int itypdata = 0, ipow = 0, iub = 0, iang = 0, read_strf = 0;
    if (!header_line(rd, "fiiffiii", "header line (Lambda, Itypdata, Ipow, Polarp, Polarm, UB flag, angle selector, Read_strf)",
                     {ktr::detail::in_of(lambda), ktr::detail::in_of(itypdata), ktr::detail::in_of(ipow),
                      ktr::detail::in_of(polarp), ktr::detail::in_of(polarm), ktr::detail::in_of(iub),
                      ktr::detail::in_of(iang), ktr::detail::in_of(read_strf)}))
        return;
    if (!rd.finite({{"wavelength Lambda", lambda}, {"Polarp", polarp}, {"Polarm", polarm}})) return;
    // (without a wavelength no reflection has a Bragg angle, sin(theta) =
    // lambda sin(theta)/lambda, and so no Lorentz or extinction factor: a
    // search's cost had no value; time-of-flight lines give their own, the
    // field then unused or the sine of a bank's angle, and flipping ratios
    // carry no Lorentz factor)
    if (qp::jtyp(iph, ipat) != -1 && itypdata != 2 && !(lambda > 0.0f)) {
        rd.fail(ktr::format("(a,g0.6,a)", "the wavelength Lambda = ", lambda, " is not above 0"));
        return;
    }
    // The extinction of flipping ratios takes the Bragg angle and lambda^3
    // of the three channels from it: without a wavelength the correction was
    // left out unsaid, and a negative one gave factors without a value.  A
    // model whose parameters are all 0 and fixed corrects nothing (factor
    // 1), and its flipping ratios need no wavelength.
    if (itypdata == 2 && detail::extinction_acts(iph, ipat) && !(lambda > 0.0f)) {
        rd.fail(ktr::format("(a,g0.6,a,i0,a)", "the wavelength Lambda = ", lambda,
                            " is not above 0, and the extinction model ", qp::iextinc(iph),
                            " of the phase corrects the flipping ratios with it"));
        return;
    }
    const int header_at = rd.pos.line;
    // Flipping ratios are calculated for a phase of nuclear and magnetic
    // scattering alone.
    if (itypdata == 2)
        if (const std::string why = detail::flip_phase_refusal(iph); !why.empty()) {
            rd.fail(why);
            return;
        }
    // The polarisations of flipping ratios are the fractions of the beam
    // polarised, 0 to 1.
    if (itypdata == 2)
        for (const auto& [name, v] : {std::pair<const char*, float>{"Polarp", polarp}, {"Polarm", polarm}})
            if (const std::string why = detail::flip_polarisation_refusal(name, v); !why.empty()) {
                rd.fail(why);
                return;
            }
    if (itypdata < 0 || itypdata > 2) {
        rd.fail(ktr::format("(a,i0,a)", "Itypdata ", itypdata, " is none of 0 (F2), 1 (F) and 2 (flipping ratios)"));
        return;
    }
    qp::r_lambda(iph, ipat) = lambda;
    qp::lamda(1, ipat) = qp::lamda(2, ipat) = lambda;
    if (iang < 0 || iang > 4) iang = 0;
    qp::itypdata(iph, ipat) = itypdata;
    if (itypdata == 2) ipow = 0;
    qp::ipow(iph, ipat) = ipow;
    // The polarisations and the flag of nuclear structure factors are those
    // of the pattern's beam and file of flipping ratios: a phase of the
    // pattern read before with flipping ratios keeps them from a file of
    // another kind, and a second file of flipping ratios must give the same.
    const int flip_before = detail::flip_phase_before(iph, ipat);
    if (itypdata == 2 && flip_before != 0) {
        float pp = polarp, pm = polarm;
        detail::flip_polarisation_default(pp);
        detail::flip_polarisation_default(pm);
        if (pp != qp::polarp(ipat) || pm != qp::polarm(ipat) || read_strf != qp::read_strf(ipat)) {
            rd.fail(ktr::format("(a,f6.4,a,f6.4,a,i0,a,f6.4,a,f6.4,a,i0,a,i0,a)", "Polarp ", pp, ", Polarm ", pm,
                                ", Read_strf ", read_strf, " differ from the ", qp::polarp(ipat), ", ",
                                qp::polarm(ipat), ", ", qp::read_strf(ipat), " of phase ", flip_before,
                                " in this pattern: its ratios are of one beam"));
            return;
        }
    }
    if (itypdata == 2 || flip_before == 0) {
        qp::polarp(ipat) = polarp;
        qp::polarm(ipat) = polarm;
        qp::read_strf(ipat) = read_strf;
    }

    ktr::write_line(lst, itypdata == 2 ? " => Header of the Flipping Ratios file:" : " => Header of the Integrated Intensity file:");
    ktr::write_line(lst, " -> Title: " + title);
    ktr::write_line(lst, " -> Format of data: " + fmt);
    const int nf = count_reals(fmt);
    int span = 0;
    su::numcol_from_numfmt(fmt, span);

    const int jtyp = qp::jtyp(iph, ipat);
    float mur = 0.0f, cthm = 0.0f, rpol = 0.0f;
    if (jtyp == -1 && ipow == -2) {
        ktr::write_fmt(lst, "(a,f8.4)", " -> T.O.F. Powder data, Sin(Theta_BANK) : ", lambda);
    } else if (jtyp == -1) {
        ktr::write_line(lst, " -> T.O.F. Single Xtal data ");
        ktr::write_line(lst, " -> Extinction correction of type: " + ext::extinc_name(qp::iextinc(iph)));
    } else if (jtyp == 4) {
        ktr::write_fmt(lst, "(a,f10.5)", " -> Electron diffraction single crystal data, wavelength (Angstr.): ", lambda);
    } else {
        ktr::write_fmt(lst, "(a,f8.4)", " -> Wavelength (Angstr.): ", lambda);
        mur = std::abs(polarp);
        if (ipow == 2) ktr::write_fmt(lst, "(a,f8.4)", " -> Absorption ( muR   ): ", std::abs(polarp));
    }
    const bool powder = std::abs(ipow) >= 2;
    if (powder) {
        qp::itypdata(iph, ipat) = itypdata = 0;
        if (jtyp == 0) {
            if (!header_line(rd, "fff", "X-ray powder line (cos2(2theta_monok), polarisation constant, muR)",
                             {ktr::detail::in_of(cthm), ktr::detail::in_of(rpol), ktr::detail::in_of(mur)}) ||
                !rd.finite({{"cos2(2theta_monok)", cthm}, {"polarisation constant", rpol}, {"muR", mur}}))
                return;
            ktr::write_line(lst, " -> X-ray Powder data:");
            ktr::write_fmt(lst, "(a,f8.4)", "                     cos2(2theta_monok)=", cthm);
            ktr::write_fmt(lst, "(a,f8.4)", "                  Polarization constant=", rpol);
            ktr::write_fmt(lst, "(a,f8.4)", "             Absorption correction(muR)=", mur);
        } else if (jtyp == 2) {
            // No monochromator line for this radiation: an unpolarised beam
            // without monochromator, (1 + cos^2 2theta).
            cthm = 1.0f;
        } else if (jtyp == -1) {
            qp::toftet(ipat) = lambda;
            qp::glb(9, ipat) = 2.0f * std::sin(qp::glb(9, ipat) * 0.5f * 0.017453292f);
        }
    }
    float ub[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    if (iub == 1) {
        for (int r = 0; r < 3; ++r) {
            if (!header_line(rd, "fff", ktr::format("(a,i0,a)", "row ", r + 1, " of the UB matrix"),
                             {ktr::detail::in_of(ub[r][0]), ktr::detail::in_of(ub[r][1]), ktr::detail::in_of(ub[r][2])}) ||
                !rd.finite({{"UB element", ub[r][0]}, {"UB element", ub[r][1]}, {"UB element", ub[r][2]}}))
                return;
            for (int c = 0; c < 3; ++c) qp::ub_mat(r + 1, c + 1, iph) = ub[r][c];
        }
        // (the matrix gives the angle of the field of flipping ratios; other
        // data keep it unused)
        if (const std::string why = itypdata == 2 ? detail::ub_matrix_refusal(ub) : std::string(); !why.empty()) {
            rd.fail(why);
            return;
        }
    }
    std::string type_text;
    if (itypdata == 0)
        type_text = ipow == 1 ? " F2 and Sig(F2) have been input (from powder or twinned crystal)" : " F2 and Sig(F2) have been input";
    else if (itypdata == 1)
        type_text = " F and Sig(F) have been converted to F2, Sig(F2)";
    else {
        type_text = " Flipping Ratios  R= I+/I- have been input";
        // 0 stands for a polarisation not given: a fully polarised beam.
        for (const auto& [name, v] : {std::pair<const char*, float&>{"Polarp", qp::polarp(ipat)}, {"Polarm", qp::polarm(ipat)}}) {
            if (!detail::flip_polarisation_default(v)) continue;
            qi::mess_cons(" => " + ktr::position_message({rd.pos.file, header_at},
                                                         std::string("the polarisation ") + name +
                                                             " 0 of the flipping ratios is taken as 1"));
        }
    }
    if (ipow == 2) type_text = " Powder integrated intensities of peak-clusters (C.W.)";
    if (ipow == -2) type_text = " Powder F^2 of peak-clusters (T.O.F.)";
    ktr::write_fmt(lst, "(a,a120)", " -> Type of data: ", ktr::padded(type_text, 120));
    int required = 5;
    if (itypdata == 2) {
        ktr::write_fmt(lst, "(a,f8.4)", "   Polarization degree of beam +: ", qp::polarp(ipat));
        ktr::write_fmt(lst, "(a,f8.4)", "   Polarization degree of beam -: ", qp::polarm(ipat));
        required = 7;
        if (read_strf != 0) {
            ktr::write_line(lst, "   Nuclear structure factors read from input flipping-ratios file ");
            required = 8;
        }
    }
    if (nf < required) {
        const std::size_t close = fmt.find_last_of(')');
        fmt = fmt.substr(0, close) + "," + std::to_string(required - nf) + "f8.0)";
        if (required == 5)
            qi::mess_cons(" WARNING: For integrated intensity data the program expect to read 3 final real numbers");
        else
            qi::mess_cons(ktr::format("(a,i1,a)", " WARNING: For flipping ratio data the program expect to read ",
                                      required - 2, " final real numbers"));
        qi::mess_cons(" WARNING: The format has been changed accordingly to: " + fmt);
        std::string why;
        if (ktr::check_format(fmt, &why) != 0) {
            rd.fail("the completed data format " + fmt + " cannot be used: " + why, format_line);
            return;
        }
    }
    if (iub == 1) {
        ktr::write_fmt(lst, "(a,3f9.5)", " -> Orientation Matrix (UB): ", ub[0][0], ub[0][1], ub[0][2]);
        ktr::write_fmt(lst, "(29x,3f9.5)", ub[1][0], ub[1][1], ub[1][2]);
        ktr::write_fmt(lst, "(29x,3f9.5)", ub[2][0], ub[2][1], ub[2][2]);
    }
    // The lines of a phase with propagation vectors hold the indices, the
    // vector's number, the ratio, its sigma, the code and three extinction
    // constants: no nuclear structure factor (Read_strf 1 would take F_N as
    // 0, every ratio 1, and a refinement would stop on a singular matrix)
    // and no q^2, which only a UB matrix then gives.
    if (itypdata == 2 && qp::nvk(iph) != 0) {
        if (read_strf != 0) {
            rd.fail(ktr::format("(a,i0,a)", "Read_strf ", read_strf,
                                ", but the lines of a phase with propagation vectors give no F_N (h k l nk R "
                                "sigma code e1 e2 e3): give Read_strf 0"),
                    header_at);
            return;
        }
        if (iub != 1) {
            const std::string text =
                " => " + ktr::position_message({rd.pos.file, header_at},
                                               "WARNING: the lines of a phase with propagation vectors give no q^2: "
                                               "without a UB matrix every flipping ratio takes q^2 = 1",
                                               1024);
            qi::mess_cons(text);
            ktr::write_line(lst, text);
        }
    }
    // A phase with propagation vectors: the block of its vectors (not for a
    // modulated phase, whose vectors are those of the control file).
    if (qp::nvk(iph) != 0 && !detail::integ_superspace(iph) && !detail::integ_kvector_block(rd, iph)) return;
    if (qp::dlim(iph, ipat) > 0.001f)
        ktr::write_fmt(lst, "(a,f7.4,a)", " => Only reflections with d > dmin: ", qp::dlim(iph, ipat),
                       " Angstroms are considered");

    // Data lines.
    const layout_kind kind = itypdata == 2 ? layout_kind::flipping : jtyp == -1 ? layout_kind::tof : layout_kind::standard;
    const int nx = kind == layout_kind::flipping ? (read_strf != 0 ? 6 : 5) : kind == layout_kind::tof ? 4 : 3;
    const float rmub = qp::rmub(iph, ipat);
    const float vol = qp::cellp(iph).cell_vol;
    int e = e0;
    int clusters = 0;
    int open_line = 0; // the line of a negative F^2 whose group is open
    if (qp::nvk(iph) != 0) {
        detail::integ_line_setup u;
        u.iph = iph;
        u.ipat = ipat;
        u.fmt = fmt;
        u.span = span;
        u.tof = jtyp == -1;
        u.powder = powder;
        u.flipping = kind == layout_kind::flipping;
        u.ipow = ipow;
        u.lambda = lambda;
        u.cthm = cthm;
        u.rpol = rpol;
        u.mur = mur;
        u.vol = vol;
        u.ub = iub == 1 ? ub : nullptr;
        u.e0 = e0;
        u.r0 = r0;
        if (!detail::integ_satellite_lines(rd, u, e, clusters)) return;
    }
    while (qp::nvk(iph) == 0 && rd.next()) {
        if (!rd.line.empty() && (rd.line[0] == '!' || rd.line[0] == '#')) continue;
        krsl_math_3d::vec3_i hk;
        float y = 0, sig = 0;
        int code = 0;
        float x[6] = {0, 0, 0, 0, 0, 0};
        const ktr::in_item items[] = {ktr::detail::in_of(hk(1)), ktr::detail::in_of(hk(2)), ktr::detail::in_of(hk(3)),
                                      ktr::detail::in_of(y),     ktr::detail::in_of(sig),   ktr::detail::in_of(code),
                                      ktr::detail::in_elems<float>(x, static_cast<std::size_t>(nx))};
        const std::string_view recs[] = {rd.line};
        if (!rd.columns_readable(fmt)) return;
        if (ktr::read_records(std::span<const std::string_view>(recs, 1), fmt, items) != 0) {
            rd.fail(ktr::format("(a,i0,a)", "the data line cannot be decoded with the format " + fmt + " (", e - e0,
                                " reflections of the phase read before it): ") +
                    ktr::last_io_message());
            return;
        }
        if (hk(1) == 0 && hk(2) == 0 && hk(3) == 0) {
            detail::integ_lines_after_end(rd);
            break;
        }
        if (!rd.finite({{kind == layout_kind::flipping ? "flipping ratio" : "intensity", y}, {"sigma", sig}})) return;
        for (int c = 0; c < nx; ++c)
            if (!rd.finite({{ktr::format("(a,i0,a)", "real ", c + 1, " after the code"), x[c]}})) return;
        // Every line gives h k l, the observation, its sigma and the code (a
        // line cut short read a sigma of 0, taken as 2, and a code of 0,
        // which leaves the reflection out); a time-of-flight line the
        // wavelength and angle of its reflection after them; a flipping-ratio
        // line q^2 unless the UB matrix gives it, then the nuclear structure
        // factor when it is read.
        const int fields = kind == layout_kind::flipping ? 6 + (iub != 1 ? 1 : 0) + (read_strf != 0 ? 2 : 0)
                           : kind == layout_kind::tof    ? 8
                                                         : 6;
        if (!rd.reaches_fields(fmt, fields)) return;
        if (kind == layout_kind::flipping && !rd.flipping_ratio(y, sig, code)) return;
        if (!rd.observation_fits(kind == layout_kind::flipping ? "flipping ratio" : itypdata == 1 ? "F" : "intensity",
                                 y, sig, itypdata == 1))
            return;
        if (!indices_fit_code(hk(1), hk(2), hk(3))) {
            rd.fail(ktr::format("(a,3i6,a,i0,a,i0)", "the indices", hk(1), hk(2), hk(3), " lie outside ", index_min,
                                " .. ", index_max));
            return;
        }
        vec3_sp hr;
        hr(1) = static_cast<float>(hk(1)), hr(2) = static_cast<float>(hk(2)), hr(3) = static_cast<float>(hk(3));
        const float s = refl::hs_r(hr, qp::cellp(iph));
        const float d = 0.5f / s;
        if (qp::dlim(iph, ipat) > d) continue;
        ++e;
        if (e + r0 > qp::maxreflx) {
            ktr::write_line(lst, detail::integ_capacity_message());
            rd.fail(ktr::format("(a,i0,a,i0,a)", "more reflections than the pattern holds (MaxREFLX = ", qp::maxreflx,
                                ", with ", r0, " reflections of the lists before)"));
            return;
        }
        const int j = qp::maxreflx - e + 1;
        if (powder) {
            if (code == 0) code = 1;
            else if (code < 0) code = 0;
        } else if (code < 0 || code > detail::max_integ_code) {
            code = 0;
        }
        qp::irefs(j, ipat) = encode_irefs(iph, 1, hk(1), hk(2), hk(3));
        qp::fobs(j, ipat) = y;
        open_line = y < 0.0f ? (open_line > 0 ? open_line : rd.pos.line) : 0;
        qp::ihkl(j, ipat) = 0;
        const std::size_t from = static_cast<std::size_t>(std::max(span, 0));
        qp::extrasxinfo(j, ipat) = from < rd.line.size() ? std::string_view(rd.line).substr(from) : std::string_view();
        detail::integ_absence_codes(iph, ipat, j, hk, code, d);
        if (sig < 1.0e-8f) sig = detail::integ_zero_sigma;
        qp::sigm(j, ipat) = sig;
        if (qp::icod(j, ipat) != 0) {
            if (kind == layout_kind::flipping) {
                if (std::abs(y - 1.0f) >= rmub * sig) detail::integ_add_flipping(iph, ipat, y, sig);
            } else if (y >= rmub * sig) {
                detail::integ_add_observed(iph, ipat, y, sig);
            }
        }
        qp::refs(j, 4, ipat) = s;
        if (qp::irf(iph, ipat) == -4) {
            qp::asfa(j, ipat) = x[0];
            qp::bsfa(j, ipat) = x[1];
        }
        if (qi::cry_pat(ipat)) {
            qp::thmin(ipat) = std::min(qp::thmin(ipat), s);
            qp::thmax(ipat) = std::max(qp::thmax(ipat), s);
        }
        if (!powder) {
            if (kind == layout_kind::standard) {
                qp::refs(j, 1, ipat) = x[0];
                qp::refs(j, 2, ipat) = x[1];
                qp::refs(j, 3, ipat) = x[2];
            } else if (kind == layout_kind::tof) {
                detail::integ_tof_columns(iph, ipat, j, x[0], x[1], x[3], vol);
                qp::refs(j, 6, ipat) = x[2];
            } else {
                // Flipping ratios: the squared sine of the angle between the
                // scattering vector and the third axis of the UB frame.
                const int o = iub == 1 ? 0 : 1;
                // q^2 read from the line is the squared sine of an angle.
                if (iub != 1 && !(x[0] >= 0.0f && x[0] <= 1.0f)) {
                    rd.fail(ktr::format("(a,3i4,a,f0.4,a)", "the reflection", hk(1), hk(2), hk(3), " gives q^2 = ",
                                        x[0], "; q^2 is the squared sine of the angle to the polarisation, 0 to 1"));
                    return;
                }
                qp::gam(j, ipat) = iub == 1 ? detail::ub_axis_sin2(ub, hr) : x[0];
                if (read_strf != 0) {
                    qp::refs(j, 5, ipat) = x[o];
                    qp::refs(j, 6, ipat) = x[o + 1];
                    for (int c = 1; c <= 3; ++c) qp::refs(j, c, ipat) = x[o + 1 + c];
                } else {
                    for (int c = 1; c <= 3; ++c) qp::refs(j, c, ipat) = x[o + c - 1];
                }
            }
            if (jtyp != -1 && iang != 0) {
                const float sn = s * lambda;
                const float s2t = 2.0f * sn * std::sqrt(std::max(0.0f, 1.0f - sn * sn));
                if (s2t > 0.0f) qp::refs(j, 1, ipat) = 2000.0f * lambda * lambda * lambda / (vol * vol * s2t);
                const float c = std::sqrt(std::abs(1.0f - s2t * s2t));
                if (iang == 1) {
                    qp::refs(j, 2, ipat) = ext::ag_theta(c);
                    qp::refs(j, 3, ipat) = ext::bg_theta(c);
                } else if (iang == 2) {
                    qp::refs(j, 2, ipat) = ext::al_theta(c);
                    qp::refs(j, 3, ipat) = ext::bl_theta(c);
                }
            }
        } else {
            qp::icod(j, ipat) = 1;
            if (ipow == 2) {
                qp::mlt(j, ipat) = refl::hkl_multi(hk, qp::spgr(iph), true);
                const float s2 = (lambda * s) * (lambda * s);
                if (s2 > 1.0f) {
                    const std::string text =
                        ktr::format("(a,3f6.2)",
                                    " Error in the list of reflections (sin^2(Theta) > 1, Check unit cell!)  Reflection:",
                                    hr(1), hr(2), hr(3));
                    ktr::write_line(lst, " -> " + text);
                    qi::mess_cons(text);
                    rd.fail(" Error in the list of reflections ");
                    return;
                }
                qp::refs(j, 1, ipat) =
                    static_cast<float>(qp::mlt(j, ipat)) * loren(jtyp, cthm, rpol, mur, s2, std::sqrt(1.0f - s2));
            } else {
                qp::refs(j, 1, ipat) = 1.0f;
            }
            qp::refs(j, 2, ipat) = x[2];
            ++clusters;
            if (qp::iot(ipat) == -2) {
                auto& v = qp::sprof.refl_values;
                if (!v.allocated() || clusters < v.lbound() || clusters > v.ubound()) {
                    rd.fail(ktr::format("(a,i0,a)", "cluster ", clusters,
                                        " has no place in the reflection values of the special profile"));
                    return;
                }
                v(clusters) = x[2];
            }
        }
    }
    const int end_line = rd.pos.line;
    ktr::close_unit(unit);
    if (kind != layout_kind::flipping) detail::integ_open_group_warning(rd.pos, open_line);

    // Closing steps.
    qp::nobs(iph, ipat) = e;
    if (e < 1) {
        qi::mess_cons(" No reflection read: Probably the format given in the INT file is wrong");
        qi::mess_cons(" The used format is: " + fmt);
        qi::mess_cons(" Remember that, even if not given, the program expect to read four real numbers after  F^2  & "
                      "Sigma(F^2)");
        qi::mess_cons(" In the case of flipping ratio data, the program expect to read five/six real numbers after  "
                      "F^2  & Sigma(F^2)");
        rd.fail(" Zero reflections!! ", end_line);
        return;
    }
    if (e + r0 - qp::maxreflx + qp::maxpoint < qp::npts(ipat)) {
        ktr::write_line(lst, detail::integ_capacity_message());
        qi::message_cons(" Too many reflections or small number of points/pattern, MaxPOINT-MaxREFLX =",
                         qp::maxpoint - qp::maxreflx, 0.0f, 1);
        rd.fail(" Too many reflections or too small number of points, MaxPOINT should be well above MaxREFLX! ",
                end_line);
        return;
    }
    qp::nobs(iph, ipat) = e - e0;
    const int j0 = qp::maxreflx - e + 1, j1 = qp::maxreflx - e0;
    // The Becker-Coppens models multiply the extinction variable of a
    // reflection by its factor (e1 of its line, the factor that the angle
    // selector of the header asks to be computed, or the one of T of a
    // time-of-flight line): a file that gives none leaves every reflection
    // without extinction whatever Ext1 and Ext2 are.
    if (!powder && (qp::iextinc(iph) == 2 || qp::iextinc(iph) == 3) && detail::extinction_acts(iph, ipat)) {
        bool any = false;
        for (int j = j0; j <= j1 && !any; ++j) any = qp::refs(j, 1, ipat) != 0.0f;
        if (!any)
            detail::becker_coppens_without_factors({rd.pos.file, header_at}, iph,
                                                   "no reflection of this file has a factor of the Becker-Coppens "
                                                   "extinction variable (e1 of its lines, or T of time-of-flight "
                                                   "lines, all 0, and an angle selector of 0 on this line, which "
                                                   "computes none)");
    }
    // Nuclear structure factors read with the ratios (Read_strf not 0)
    // that are all 0 make every calculated ratio 1 whatever the
    // magnetisation (no interference of F_N with F_M): the columns are
    // those of a file without them (its extinction constants, or the zeros
    // of a completed format), and a refinement of any parameter would stop
    // on a singular matrix far from the cause: refused at the header.
    if (kind == layout_kind::flipping && read_strf != 0 && qp::nvk(iph) == 0) {
        bool any = false;
        for (int j = j0; j <= j1 && !any; ++j) any = qp::refs(j, 5, ipat) != 0.0f || qp::refs(j, 6, ipat) != 0.0f;
        if (!any) {
            rd.fail(ktr::format("(a,i0,a)", "Read_strf ", read_strf,
                                std::string(" takes F_N from the ") + (iub == 1 ? "first two reals" : "two reals after q^2") +
                                    " of each line, all 0: every ratio would be 1 (Read_strf 0: F_N of the atoms)"),
                    header_at);
            return;
        }
    }
    if (itypdata == 1) {
        qp::sumif(iph, ipat) = qp::sumif2(iph, ipat);
        qp::sumif_f(iph, ipat) = qp::sumif2_f(iph, ipat);
        qp::sumif_s(iph, ipat) = qp::sumif2_s(iph, ipat);
        qp::sumif2(iph, ipat) = qp::sumif2w(iph, ipat) = qp::sumif2_f(iph, ipat) = qp::sumif2w_f(iph, ipat) = 0.0f;
        qp::sumif2_s(iph, ipat) = qp::sumif2w_s(iph, ipat) = qp::meanvar(iph, ipat) = 0.0f;
        const float n = qp::rmub(iph, ipat);
        for (int j = j1; j >= j0; --j) {
            const float f = qp::fobs(j, ipat);
            if (f < 0.0f) continue;
            float sg = 2.0f * f * qp::sigm(j, ipat);
            if (sg < 1.0e-8f) sg = 2.0f;
            qp::sigm(j, ipat) = sg;
            const float f2 = f * f;
            qp::fobs(j, ipat) = f2;
            if (f2 >= n * sg && qp::icod(j, ipat) != 0) {
                qp::meanvar(iph, ipat) += sg * sg;
                qp::sumif2(iph, ipat) += f2;
                const float w = (qp::iwgt(ipat) == 1 ? 1.0f : sg * sg) * integ_variance_factor(iph, ipat);
                const float f4w = f2 * f2 / w;
                qp::sumif2w(iph, ipat) += f4w;
                if (detail::integ_is_satellite(iph, ipat, j)) {
                    qp::sumif2_s(iph, ipat) += f2;
                    qp::sumif2w_s(iph, ipat) += f4w;
                } else {
                    qp::sumif2_f(iph, ipat) += f2;
                    qp::sumif2w_f(iph, ipat) += f4w;
                }
            } else {
                const auto c = decode_irefs(qp::irefs(j, ipat));
                ktr::write_fmt(lst, "(a,3i4,a,i2,a,f5.1,a)", " -> Reflection: (", c.h, c.k, c.l, ")  of domain ",
                               qp::icod(j, ipat), " is excluded because fobs < ", n, "*sigma");
                qp::icod(j, ipat) = 0;
            }
        }
    } else if (itypdata == 2) {
        qp::sumif(iph, ipat) = qp::sumif2(iph, ipat);
    } else {
        detail::integ_root_sums(iph, ipat, j0, j1);
    }
    detail::integ_statistics_listing(iph, ipat, qp::nvk(iph) != 0);
}

} // namespace reflections_mod
