// read_pcr_mod: the special profile file (".spr") of a simulated-annealing
// run that fits selected profile points: each point with its observed and
// calculated intensities, background, variance, abscissa and the
// contributions of a run of reflections, read into quelmark_params::sprof.
//
// Layout: a title line; the counts line (points, effective reflections, x
// unit, then Zero, SyCos, SySin for 2theta or Zero, Dtt1, Dtt2 otherwise,
// and a code as its last word within 80 columns); two column-header lines;
// then per point one free-form entry N, i, NRef1, NRef2, yobs, sigma2,
// ycal, backg, x followed by its contributions, eight to a line after 24
// columns, in fields of 12 (F12.4).
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "model/QM_Globals.h"
#include "pcr/QM_Pcr.h"
#include "io/QM_InOut.h"
#include "io/QM_InOut_Outputs.h"
#include "calc/QM_Iterate_Calc_CW.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
namespace qp = quelmark_params;

namespace {

// The failure of the reader: the message lines and the error number.
void profile_error(const std::string& name, const std::string& detail) {
    su::ierr_fmt = 100;
    su::mess_findfmt = {};
    su::mess_findfmt.nlines = detail.empty() ? 1 : 2;
    su::mess_findfmt.txt(1) = " Error reading the profile intensity file: " + name;
    if (!detail.empty()) su::mess_findfmt.txt(2) = " => " + name + ", " + detail;
}

std::string at_line(std::size_t k) { return "line " + std::to_string(k + 1) + ": "; }

} // namespace

void read_profile_type(const int& ipat) {
    const std::string name = qi::special_profile_name(qi::fileprof(ipat).view());
    const int lun = su::get_logunit();
    if (lun < 0 || ktr::open_unit(lun, name, "old", "rewind", "formatted", "read") != 0) {
        profile_error(name, "");
        return;
    }
    std::vector<std::string> lines;
    for (std::string s; ktr::read_line(lun, s) == 0;) lines.push_back(s);
    ktr::close_unit(lun);
    auto& sp = qp::sprof;

    if (lines.size() < 2) {
        profile_error(name, "the file ends before its line of counts");
        return;
    }
    std::string head = lines[1].substr(0, std::min<std::size_t>(lines[1].size(), 80));
    int npoi = 0, neff = 0, xunit = 0;
    float zero = 0.0f, c1 = 0.0f, c2 = 0.0f;
    if (read_free_values(head, npoi, neff, xunit, zero, c1, c2)) {
        qp::glb(1, ipat) = zero;
        if (qp::ixunit(ipat) == 0) {
            qp::glb(2, ipat) = c1;
            qp::glb(3, ipat) = c2;
        } else {
            qp::dtt1(ipat) = c1;
            qp::dtt2(ipat) = c2;
        }
    } else if (!read_free_values(head, npoi, neff)) {
        profile_error(name, at_line(1) + "the numbers of points and of reflections do not read");
        return;
    }
    // The counts size the tables: at most the points and the reflections a
    // pattern of the run may hold.
    if (npoi > qp::maxpoint || neff > qp::maxreflx) {
        profile_error(name, at_line(1) + ktr::counted(npoi, "point", "points") + " and " +
                                ktr::counted(neff, "reflection", "reflections") +
                                ktr::format("(a,i0,a,i0,a)", "; at most ", qp::maxpoint, " (MaxPOINT) and ",
                                            qp::maxreflx, " (MaxREFLX)"));
        return;
    }
    if (qp::nselr == 0) qp::nselr_within(neff);
    sp.npoints = npoi;
    sp.nref = neff;
    head.resize(80, ' ');
    const std::size_t blank = head.find_last_of(' ');
    sp.code = ktr::trim(std::string_view(head).substr(blank + 1));
    sp.refl_values.allocate(1, std::max(neff, 0));
    sp.refl_values.fill(0.0f);
    sp.points = ktr::array1<qp::profile_point_type>("points", 1, std::max(npoi, 0));

    if (lines.size() < 4) {
        profile_error(name, "the file ends inside its column headers");
        return;
    }
    sp.sum_yobs = 0.0f;
    double sigma_sum = 0.0;
    std::size_t k = 4; // the next line
    int kept = npoi;
    // The lines once as views: a point record is read from the lines that
    // follow it (a free-form read may take more than one), which a copy for
    // each point made quadratic in the length of the file.
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    // The entries are read in turn (each gives the count of the lines of
    // contributions after it, and the sums in the points' order); the
    // contributions then by pieces of points on the thread team, into the
    // arrays made for them here.  A failure is the one the file gives
    // first: a line of contributions that does not read before an entry
    // that stops the reading.
    std::vector<std::size_t> contrib_line(static_cast<std::size_t>(std::max(npoi, 0)) + 1, 0);
    int parsed_to = 0;             // the points whose contributions are read
    std::string entry_failure;     // the entries' failure (none: empty),
    std::size_t failure_line = 0;  // at this line (its index)
    for (int m = 1; m <= npoi; ++m) {
        int nn = 0, ii = 0, nref1 = 0, nref2 = 0;
        float yobs = 0.0f, sigma2 = 0.0f, ycal = 0.0f, backg = 0.0f, x = 0.0f;
        const std::span<const std::string_view> rest = std::span<const std::string_view>(views).subspan(std::min(k, views.size()));
        std::size_t used = 0;
        const ktr::in_item items[] = {ktr::detail::in_of(nn),    ktr::detail::in_of(ii),    ktr::detail::in_of(nref1),
                                      ktr::detail::in_of(nref2), ktr::detail::in_of(yobs),  ktr::detail::in_of(sigma2),
                                      ktr::detail::in_of(ycal),  ktr::detail::in_of(backg), ktr::detail::in_of(x)};
        if (rest.empty() || ktr::read_free_text(rest, items, &used) != 0) {
            kept = m - 1;
            break;
        }
        const std::size_t entry_line = k;
        k += std::max<std::size_t>(used, 1);
        const long npoints = static_cast<long>(nref2) - nref1 + 1;
        if (npoints > qp::maxreflx) {
            entry_failure = at_line(entry_line) + ktr::format("(a,i0,a,i0,a,i0,a)", "point ", m, ": ", npoints,
                                                              " reflections; at most ", qp::maxreflx, " (MaxREFLX)");
            failure_line = entry_line;
            break;
        }
        auto& pt = sp.points(m);
        pt.yobs = yobs;
        pt.sigma2 = sigma2;
        pt.ycal = ycal;
        pt.backg = backg;
        pt.xpos = x;
        pt.ncontrib = static_cast<int>(npoints);
        pt.contrib = ktr::array1<float>("contrib", 1, std::max(pt.ncontrib, 0));
        pt.contrib.fill(0.0f);
        pt.jref_first = std::max(1, qp::maxreflx - nref2 + 1);
        pt.jref_last = std::max(1, qp::maxreflx - nref1 + 1);
        if (qp::nselr < nref2 && qp::iot(ipat) != -2) {
            kept = m - 1;
            break;
        }
        sp.sum_yobs += yobs;
        sigma_sum += sigma2;
        // The contributions, eight to a line after 24 columns.
        const std::size_t contrib_lines = static_cast<std::size_t>((std::max(pt.ncontrib, 0) + 7) / 8);
        contrib_line[static_cast<std::size_t>(m)] = k;
        if (contrib_lines > lines.size() - std::min(k, lines.size())) {
            // (the lines of the point that are there are read first)
            parsed_to = m;
            entry_failure = "the file ends inside the contributions of point " + std::to_string(m);
            failure_line = lines.size();
            break;
        }
        k += contrib_lines;
        parsed_to = m;
    }
    // The contributions of points 1 .. parsed_to: the first line of each
    // piece that does not read (its index, and its point), or none.
    constexpr int piece_points = 64;
    const int pieces = (parsed_to + piece_points - 1) / piece_points;
    struct contrib_failure {
        std::size_t line = 0;
        int point = 0;
    };
    std::vector<contrib_failure> failed(static_cast<std::size_t>(pieces));
    qm_iterate_calc_cw::for_each_index(pieces, [&](int c) {
        std::vector<float> v;
        const int last = std::min(parsed_to, (c + 1) * piece_points);
        for (int m = c * piece_points + 1; m <= last; ++m) {
            auto& pt = sp.points(m);
            std::size_t at = contrib_line[static_cast<std::size_t>(m)];
            for (int first = 1; first <= pt.ncontrib && at < lines.size(); first += 8, ++at) {
                const int count = std::min(8, pt.ncontrib - first + 1);
                v.assign(static_cast<std::size_t>(count), 0.0f);
                if (ktr::read_fmt(lines[at], "(24x,8f12.4)", v) != 0) {
                    failed[static_cast<std::size_t>(c)] = {at, m};
                    return;
                }
                for (int j = 0; j < count; ++j) pt.contrib(first + j) = v[static_cast<std::size_t>(j)];
            }
        }
    });
    for (const contrib_failure& f : failed)
        if (f.point > 0 && (entry_failure.empty() || f.line < failure_line)) {
            profile_error(name, at_line(f.line) + "the contributions of point " + std::to_string(f.point) + " do not read");
            return;
        }
    if (!entry_failure.empty()) {
        profile_error(name, entry_failure);
        return;
    }
    sp.npoints = kept;
    sp.avg_sigma2 = kept > 0 ? static_cast<float>(sigma_sum / kept) : 0.0f;
    for (int m = 1; m <= static_cast<int>(sp.points.size()); ++m)
        if (sp.points(m).sigma2 < 1.0e-6f) sp.points(m).sigma2 = sp.avg_sigma2;
}

} // namespace read_pcr_mod
