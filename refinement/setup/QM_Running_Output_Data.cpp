// qm_running_output: the observed profile of a pattern, read and prepared
// for the refinement (intensity correction, weights, range report, the
// window of a Fourier-filtered background and the capacity checks), or the
// abscissae of a pattern that is only calculated; the sample temperature
// from the temperature file of sequential mode.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "text_records/KRSL_Text_Records.h"
#include "strings/KRSL_String_Utilities.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Session.h"
#include "io/QM_Util.h"
#include "pcr/QM_Pcr.h"
#include "data/QM_Read_Intens.h"
#include "peaks/QM_Micro_Structure.h"
#include "setup/QM_Running_Output_Variances.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "setup/QM_Setup_Lists.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

using detail::listing;
using detail::summary;

template <class... T>
void to_both(std::string_view fmt, const T&... xs) {
    ktr::write_fmt(summary, fmt, xs...);
    ktr::write_fmt(listing, fmt, xs...);
}

void range_report(int p) {
    switch (qp::ixunit(p)) {
    case 1:
        to_both("(a)", " ==> T.O.F. range, and number of points:");
        to_both("(a,f14.6,a,f14.6,/,a,i6)", "    TOFmin: ", qp::thmin(p), "  TOFmax: ", qp::thmax(p),
                "    No. of points: ", qp::npts(p));
        break;
    case 2:
        to_both("(a)", " ==> Energy range, and number of points:");
        to_both("(a,f14.6,a,f14.6,/,a,i6)", "   Emin: ", qp::thmin(p), "  Emax: ", qp::thmax(p),
                "    No. of points: ", qp::npts(p));
        break;
    default:
        to_both("(a)", " ==> Angular range, step and number of points:");
        to_both("(a,f14.6,a,f14.6,a,f14.6,a,i6)", "     2Thmin: ", qp::thmin(p), "  2Thmax: ", qp::thmax(p),
                "  Step: ", qp::step(p), "  No. of points: ", qp::npts(p));
        break;
    }
}

bool fourier_filtered(int p) { return qp::nbckgd(p) == 2 && qp::isbac(p) == -1; }

// The point capacity of a pattern: more points than maxpoint stop the run.
void check_points(int npts) {
    if (npts <= qp::maxpoint) return;
    // Five places, or the count's digits and a blank when it has more.
    const auto field = [](int v) {
        const std::size_t digits = std::to_string(v).size();
        return digits < 5 ? std::string("i5") : "i" + std::to_string(digits + 1);
    };
    ktr::write_fmt(listing, "(a," + field(qp::maxpoint) + ",a,/,5x," + field(npts) + ",a)",
                   " => Program can handle only", qp::maxpoint, " points", npts, " points were input");
    qi::mess_cons(" Too many data points NPTS>MaxPOINT!");
    qi::stop_cond(" Too many data points ", 1);
}

void window_report(int p) {
    const float sixth = static_cast<float>(qp::npts(p)) / 6.0f;
    if (qp::fwindow(p) < sixth && qp::win_cyc(p) > 0) {
        qp::fwindow(p) = static_cast<float>(qp::npts(p) / 6 + 1);
        constexpr std::string_view small =
            " => The provided Window for Fourier filtering is too small! It should be larger than NPTS/6 !";
        constexpr std::string_view changed = " => The provided Window has been changed to ";
        for (int unit : {listing, summary}) {
            ktr::write_line(unit, small);
            ktr::write_fmt(unit, "(a,f8.2)", changed, qp::fwindow(p));
        }
        qi::mess_cons(small.substr(3));
        qi::message_cons(changed.substr(3), 0, qp::fwindow(p), 2);
    }
    for (int unit : {listing, summary}) ktr::write_fmt(unit, "(a,f8.2)", " => Window for Fourier filtering :", qp::fwindow(p));
}

// The Fourier transform of a filtered background works on a power of two at
// least twice the points and the window.
void check_transform(int p) {
    const long a = 2L * std::lround(qp::fwindow(p)) + 2L * qp::npts(p);
    long m = 2;
    while (m < a) m *= 2;
    if (m <= qp::maxpoint) return;
    qi::message_cons(" Too many data points for Fourier filtering, NPTS= ", qp::npts(p), 0.0f, 1);
    qi::message_cons("                                          FWINDOW= ", 0, qp::fwindow(p), 2);
    qi::message_cons(" Power of 2 higher than 2*(NPTS+FWINDOW)-> M(2^k)= ", static_cast<int>(m), 0.0f, 1);
    qi::message_cons(" M(2^k) should be less than ", qp::maxpoint, 0.0f, 1);
    qi::stop_cond(" You should diminish your maximum 2Theta/TOF/En ! ", 1);
}

// The name of the data file pattern p was read from: the name the reader
// opened, else the one the run gives the pattern.
std::string read_data_file(int p) {
    return qm_read_intens::data_file.empty() ? detail::data_file_name(p) : qm_read_intens::data_file;
}

// A pattern in 2theta (Uni 0) has its angles within 180 degrees: a data
// file whose abscissae start or end beyond is another kind of pattern (a time
// of flight in microseconds, an energy), which would leave the run with no
// reflection in its range.  Refused at the point, naming the job line's Uni.
void two_theta_range(int p) {
    const int np = qp::npts(p);
    if (qp::ixunit(p) != 0 || qi::cry_pat(p) || np < 1) return;
    for (int k : {1, np}) {
        const float x = qp::txv(k, p);
        if (std::fabs(x) <= 180.0f) continue;
        const std::string what =
            ktr::format("(a,i0,a,g0.6,a)", "point ", k, ", X=", x,
                        ", is not a 2theta angle (at most 180 degrees), and the job line of the control file gives "
                        "Uni = 0 (2theta) for this pattern: a time-of-flight pattern needs Uni = 1 (and Job = -1), an "
                        "energy-dispersive one Uni = 2");
        const std::string file = read_data_file(p);
        qi::stop_cond(" => " + ktr::position_message({file, qm_read_intens::line_of_point(k)}, what, 1024), 1);
    }
}

// A time of flight (Uni 1) or an energy (Uni 2) is above 0: a point at 0 or
// below (a sign or a digit lost in the file) places the reflections of the
// range at d = 0 or below, whose intensities are not finite, and the run
// stopped in the first cycle naming a reflection rather than the file.
// Refused at the first such point (the abscissae increase: the first point
// of the file, most often).  A point inside an excluded region takes no part
// in the run and is passed over: a time-of-flight file whose first line is
// at 0 (a multi-bank file may begin its bank so) is refined as it was when
// the control file leaves that line out.
void positive_abscissae(int p) {
    const int np = qp::npts(p);
    const int unit = qp::ixunit(p);
    if ((unit != 1 && unit != 2) || qi::cry_pat(p)) return;
    for (int k = 1; k <= np; ++k) {
        const float x = qp::txv(k, p);
        if (x > 0.0f || quelmark_util::excluded_point(p, x)) continue;
        const std::string what =
            ktr::format("(a,i0,a,g0.6,a)", "point ", k, ", X=", x,
                        unit == 1 ? ", is not a time of flight: the abscissae of a pattern of Uni = 1 are times of "
                                    "flight in microseconds, above 0 (an excluded region of the control file may "
                                    "leave the point out)"
                                  : ", is not an energy: the abscissae of a pattern of Uni = 2 are energies in keV, "
                                    "above 0 (an excluded region of the control file may leave the point out)");
        const std::string file = read_data_file(p);
        qi::stop_cond(" => " + ktr::position_message({file, qm_read_intens::line_of_point(k)}, what, 1024), 1);
    }
}

// A pattern whose points all hold the same intensity (a detector that
// counted nothing: the readers store a count of 0 as their floor, 1 or
// 1e-5; a file of another format whose intensity column reads as one
// value) has no peak to fit: the scales of the phases are then
// undetermined, and the first cycle stopped on a "divergence" named after
// a scale.  Refused as the data are read, naming the file.
void no_counts(int p) {
    const int np = qp::npts(p);
    if (qi::cry_pat(p) || np < 2) return;
    const float first = qp::y(1, p);
    for (int k = 2; k <= np; ++k)
        if (qp::y(k, p) != first) return;
    const std::string file = read_data_file(p);
    qi::stop_cond(ktr::format("(a,i0,a,g0.6,a)", " => " + ktr::trim(file) + ": every point of the pattern (", np,
                              " points) holds the same intensity, ", first,
                              ": there is nothing to fit (a file of zero counts reads so); check the data file and its "
                              "format (Ins of the control file)"),
                  1);
}

// A calibration taken whole whose slope dT/dd goes through 0 inside the
// pattern's range (a Dtt_1overd above 0 beside a small Dtt1, a Dtt2 below
// 0): a time near the turn is given by two d, and t = Dtt1 d + Dtt2 d^2
// places the range's ends on one of them.  Each reflection is still placed,
// and broadened by |dT/dd|, at its own d, so the run goes on, but the
// listing names the d of the turn at the line of Dtt1 rather than leave it
// unsaid.
void calibration_turn(int p) {
    float d_lo = 0.0f, d_hi = 0.0f;
    const float d = qm_micro_structure::tof_slope_turn(p, d_lo, d_hi);
    if (!(d > 0.0f)) return;
    const std::string what =
        ktr::format("(a,i0,a,g0.6,a,g0.6,a,g0.6,a,f0.4,a,f0.4,a,f0.4,a)", "the slope dT/dd of the calibration of pattern ",
                    p, " (Dtt1 = ", qp::dtt1(p), ", Dtt2 = ", qp::dtt2(p),
                    ", Dtt_1overd = ", qp::nprof(p) == 13 ? 0.0f : qp::dtt_1overd(p), ") goes through 0 at d = ", d,
                    " A, inside the range d = ", d_lo, " .. ", d_hi,
                    " A that t = Dtt1 d + Dtt2 d^2 gives its times: a time near it is given by two d");
    const std::string text = qi::control_line_warning(qi::value_line(qp::glb(2, p)), what);
    ktr::write_line(listing, "");
    ktr::write_line(listing, text);
    qi::mess_cons(text);
}

// In a sequence, the range of the data file of pattern p against that of
// the first run (kept at the first run).  The ends within a tenth of the
// step (or 1e-4 of the range of a profile without constant step), the step
// within 1e-4 of itself, and the same count of points.
void sequence_range(int p) {
    const int np = qp::npts(p);
    if (qi::sequence_number == 0 || qi::cry_pat(p) || np < 1 || p < 1) return;
    std::vector<sequence_range_type>& ranges = sequence_ranges;
    if (ranges.size() < static_cast<std::size_t>(p)) ranges.resize(static_cast<std::size_t>(p));
    sequence_range_type& first = ranges[static_cast<std::size_t>(p - 1)];
    sequence_range_type now{true, qp::txv(1, p), qp::txv(np, p), qp::step(p), np, qp::iconstep(p) != 0,
                            ktr::trim(read_data_file(p))};
    if (!first.set) {
        first = now;
        return;
    }
    const float span = std::fabs(first.last - first.first);
    const float tolerance = first.constant_step ? 0.1f * std::fabs(first.step) : 1.0e-4f * span;
    const bool same_step = first.constant_step == now.constant_step &&
                           (!now.constant_step || std::fabs(now.step - first.step) <= 1.0e-4f * std::fabs(first.step));
    if (now.points == first.points && same_step && std::fabs(now.first - first.first) <= tolerance &&
        std::fabs(now.last - first.last) <= tolerance)
        return;
    // (fixed point with its leading zero: f0.d writes none before the point)
    auto fixed = [](float v, std::string_view layout) { return ktr::trim(ktr::adjustl(ktr::format(layout, v))); };
    auto described = [&](const sequence_range_type& r) {
        return "covers " + fixed(r.first, "(f16.4)") + " to " + fixed(r.last, "(f16.4)") +
               ktr::format("(a,i0,a)", " in ", r.points, r.points == 1 ? " point" : " points") +
               (r.constant_step ? " (step " + fixed(r.step, "(f14.6)") + ")" : std::string(" (no constant step)"));
    };
    std::string previous = described(first);
    previous.replace(0, 6, "covered");
    const std::string text = ktr::format("(a,i0,a)", " => WARNING: the data file " + now.file + " of pattern ", p,
                                         " " + described(now) + "; the first data file of the sequence, " +
                                             first.file + ", " + previous +
                                             ": a file cut short or of another range is refined over its own points");
    ktr::write_line(listing, text);
    qi::mess_cons_and_screen(text);
}

} // namespace

void observed_data(int p) {
    if (!read_pcr_mod::calculated_pattern(qp::jobtyp(p))) {
        qi::mess_cons(
            ktr::format("(a,i2,a)", " => Reading intensity file of pattern ", p, "  " + detail::data_file_name(p)));
        int n = p;
        qm_read_intens::readint(n);
        two_theta_range(p);
        positive_abscissae(p);
        no_counts(p);
        // A pseudo-Voigt resolution is told where its width goes below 0
        // among the points measured.
        if (!qi::cry_pat(p) && qp::npts(p) >= 1)
            instrumental_resolution::warn_negative_pv_width(p, qp::txv(1, p), qp::txv(qp::npts(p), p));
        if (qp::icorr(p) == 2 && qp::itycorr(p) == 2) corr_prof(p);
        // The compact profile file gives the points by start and step only:
        // a pattern without constant step gets the column file instead.
        if (qp::iconstep(p) == 0 && qp::pl_prf(p) == 1) {
            qp::pl_prf(p) = -3;
            ktr::write_fmt(listing, "(a,i0,a)", " => The step of pattern ", p,
                           " is not constant: its profile file is written in columns (Prf = -3) instead of Prf = 1");
        }
        if (qp::iwgt(p) == 2) {
            for (int i = 1; i <= qp::npts(p); ++i) qp::var(i, p) = 1.0f;
        } else if (qp::iwgt(p) == 3) {
            variances::corr_variances(p, qp::npts(p));
        }
        if (qp::istep(p) > 1)
            ktr::write_fmt(listing, "(a,i2)", " => The number of data points has been reduced by a factor of ",
                           qp::istep(p));
        range_report(p);
        sequence_range(p);
    } else {
        // A calculated pattern: the abscissae of the range, checked against
        // the capacity before any is stored.
        qp::iconstep(p) = 1;
        const int npts = read_pcr_mod::calculated_points(qp::thmin(p), qp::step(p), qp::thmax(p));
        if (npts < 0)
            qi::stop_cond(ktr::format("(a,i0,a)", " => The range and step of pattern ", p, " give no points"), 1);
        check_points(npts);
        qp::npts(p) = npts;
        for (int i = 1; i <= npts; ++i)
            qp::txv(i, p) = qp::thmin(p) + static_cast<float>(i - 1) * qp::step(p);
    }
    if (fourier_filtered(p)) window_report(p);
    if (qi::file_temp) read_filetemp(p);
    check_points(qp::npts(p));
    if (fourier_filtered(p)) check_transform(p);
    calibration_turn(p);
}

namespace {

// A character that may stand next to a file name in a line of the
// temperature file without being part of it.
bool name_boundary(char c) {
    return std::string_view(" \t,;:=\"'()[]{}<>|/\\").find(c) != std::string_view::npos;
}

// The first place of the key in the line as a whole name (start or end of
// the line, or a boundary character, on either side); npos without one.
std::size_t find_whole_name(std::string_view line, std::string_view key) {
    for (std::size_t k = line.find(key); k != std::string_view::npos; k = line.find(key, k + 1)) {
        const bool before = k == 0 || name_boundary(line[k - 1]);
        const std::size_t end = k + key.size();
        const bool after = end >= line.size() || name_boundary(line[end]);
        if (before && after) return k;
    }
    return std::string_view::npos;
}

} // namespace

void read_filetemp(int n) {
    namespace su = krsl_string_utilities;
    const std::string file = ktr::trim(qi::filetemp);
    detail::line(" => Trying to read temperature in the external file: " + file);
    const std::string key = su::l_case(ktr::trim(qi::filedat(n))) + su::l_case(ktr::trim(qi::extdat(n)));
    bool found = false;
    const int unit = ktr::find_free_unit(40, 499);
    if (unit >= 0 && !key.empty() && ktr::open_unit(unit, file, "old", "rewind", "formatted", "read") == 0) {
        std::string text;
        while (ktr::read_line(unit, text) == 0) {
            if (text.size() > 132) text.resize(132); // lines of up to 132 characters
            if (find_whole_name(su::l_case(text), key) == std::string_view::npos) continue;
            const int k = ktr::index(text, "TSAMP");
            if (k == 0) continue;
            // The first qualifying line decides, whether its value reads or not.
            float t = 0.0f;
            if (ktr::read_free(ktr::substr(text, k + 5, static_cast<int>(text.size())), t) == 0 && std::isfinite(t)) {
                qp::tsamp(n) = t;
                found = true;
            }
            break;
        }
        ktr::close_unit(unit);
    }
    if (found)
        ktr::write_fmt(listing, "(a,i3,a,f8.2)", " => The temperature of pattern ", n, " is ", qp::tsamp(n));
    else
        ktr::write_fmt(listing, "(a,i3,a,a)", " => Unable to read the temperature of pattern ", n, ":  ", file);
}

} // namespace qm_running_output
