// qm_prf: the IGOR text-wave profile file (Prf 2).  Loading the file in IGOR
// makes the data waves (abscissa, observed, calculated and difference
// intensities), one wave of tick positions per phase and one wave per
// excluded region, then runs the "X" command lines that draw the plot: the
// curves, the ticks of each phase one row lower than those of the phase
// before, the shaded excluded regions, the legend and the axis labels.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "final/QM_Prf.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "io/QM_Util.h"

namespace qm_prf {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;

namespace {

// Integers of the wave and command names: as many digits as they need, so
// that phases and regions from 10 on keep names of their own.
std::string num(int k) { return std::to_string(k); }

} // namespace

void wigor(const int& l, const int& nrefl, const int& nph, const int& npts) {
    // Date and time of the file, as dd/mm/yyyy and hh:mm:ss.s.
    ktr::fstring<10> idat, itim;
    quelmark_util::fecha(clock(), idat, itim);
    const std::string idate = std::string(idat.sub(7, 8)) + "/" + std::string(idat.sub(5, 6)) + "/" +
                              std::string(idat.sub(1, 4));
    const std::string itime = std::string(itim.sub(1, 2)) + ":" + std::string(itim.sub(3, 4)) + ":" +
                              std::string(itim.sub(5, 8));

    const int job = qp::jobtyp(l);
    const bool observed = std::abs(job) <= 1;
    const int np = std::max(0, std::min(npts, qp::npts(l)));

    // The largest intensity and difference inside the range of the pattern.
    float f = 0.0f, e = -99999.0f;
    std::vector<float> diff(static_cast<std::size_t>(np));
    for (int i = 1; i <= np; ++i) {
        diff[static_cast<std::size_t>(i - 1)] = qp::y(i, l) - qp::yc(i, l);
        const float x = qp::txv(i, l);
        if (x < qp::thmin(l) || x > qp::thmax(l)) continue;
        f = std::max(f, qp::yc(i, l));
        if (observed) {
            f = std::max(f, qp::y(i, l));
            e = std::max(e, diff[static_cast<std::size_t>(i - 1)]);
        }
    }
    const int n = std::max(0, std::min(nph, qp::NPHT));
    const long long t = truncated_wide(f / 30.0f);
    const long long g = t / 4;
    const long long koff = truncated_wide(-(e + static_cast<float>(n) * static_cast<float>(t + g)));
    const long long xlev = -(n * t + (n - 1) * g);

    // The phase names joined by "\r", each cut to 30 characters, at most 240
    // in all.  The cut counts the names' own characters; their quotes and
    // backslashes are escaped after it (a backslash of a name is written \\,
    // so that "C:\run" is no new line), the separators are not.  A cut that
    // leaves half a separator drops it: its backslash left at the end would
    // escape the quote that closes the legend.
    std::string tphas;
    std::size_t room = 240;
    for (int p = 1; p <= n && room > 0; ++p) {
        if (p > 1) {
            if (room < 2) break;
            tphas += "\\r";
            room -= 2;
        }
        std::string name = ktr::trim(qp::phsnm(p).view().substr(0, 30));
        if (name.size() > room) {
            name = ktr::trim(name.substr(0, room));
            room = 0;
        } else {
            room -= name.size();
        }
        tphas += plot_string_text(name);
    }

    std::vector<std::string> wave(static_cast<std::size_t>(n) + 1);
    for (int p = 1; p <= n; ++p) wave[static_cast<std::size_t>(p)] = "Phase" + num(p);
    std::vector<std::vector<float>> ticks(static_cast<std::size_t>(n) + 1);
    for (int r = 1; r <= nrefl; ++r) {
        const int p = decode_reflection(qp::irefs(r, l)).phase;
        // Where the summation places the peak on the uncorrected abscissae.
        if (p >= 1 && p <= n) ticks[static_cast<std::size_t>(p)].push_back(plot_position(r, l));
    }

    auto line = [](std::string_view s) { ktr::write_line(prf_unit, s); };
    line("IGOR");
    if (std::abs(job) < 2) {
        line(job < 0 ? "WAVES     TOF,       Iobs,   Icalc,  Diff" : "WAVES     TwoTheta,       Iobs,   Icalc,  Diff");
        line("BEGIN");
        for (int i = 1; i <= np; ++i)
            ktr::write_fmt(prf_unit, "(f12.3,3f12.2)", qp::txv(i, l), qp::y(i, l), qp::yc(i, l),
                           diff[static_cast<std::size_t>(i - 1)]);
    } else {
        line(job < 0 ? "WAVES     TOF,       Icalc" : "WAVES     TwoTheta,       Icalc");
        line("BEGIN");
        for (int i = 1; i <= np; ++i) ktr::write_fmt(prf_unit, "(f12.3,f12.2)", qp::txv(i, l), qp::yc(i, l));
    }
    line("END");
    for (int p = 1; p <= n; ++p) {
        line("WAVES     " + wave[static_cast<std::size_t>(p)] + ", tik" + num(p));
        line("BEGIN");
        for (float x : ticks[static_cast<std::size_t>(p)]) ktr::write_fmt(prf_unit, "(f12.3,1x,i10)", x, -t);
        line("END");
    }
    const int nex = qp::nexcrg(l);
    for (int k = 1; k <= nex; ++k) {
        line("WAVES Excrg" + num(k) + ", excl" + num(k));
        line("BEGIN");
        ktr::write_fmt(prf_unit, "(f12.2,1x,i10)", std::max(qp::thmin(l), qp::alow(k, l)), xlev);
        ktr::write_fmt(prf_unit, "(f12.2,1x,i10)", std::min(qp::thmax(l), qp::ahigh(k, l)), xlev);
        line("END");
    }
    line("X Silent 1");
    line("X DefaultFont Times");
    if (std::abs(job) < 2) {
        line(job < 0 ? "X Display Iobs, Icalc, Diff vs TOF" : "X Display Iobs, Icalc, Diff vs TwoTheta");
        line("X Modify mode(Iobs)=2, rgb(Iobs)=(0,0,0), rgb(Diff)=(3800,44400,4000)");
        ktr::write_fmt(prf_unit, "(a,f8.2,a,f8.2)", "X SetAxis bottom ", qp::thmin(l), ", ", qp::thmax(l));
        line("X Modify lsize(Iobs)=2");
        ktr::write_fmt(prf_unit, "(a,i7,a)", "X Modify offset(Diff)={0,", koff, "}");
    } else {
        line("X Display Icalc vs TwoTheta");
    }
    line("X Modify wbRGB=(48483,64909,65535), gbRGB=(64612,65535,49415)");
    line("X Modify mirror(left)=2, mirror(bottom)=2");
    line("X Modify gfSize=12");
    for (int k = 1; k <= nex; ++k) {
        line("X Append excl" + num(k) + " vs Excrg" + num(k));
        line("X Modify mode(excl" + num(k) + ")=7, hbFill(excl" + num(k) + ")=4");
        line("X Modify rgb(excl" + num(k) + ")=(6421,62320,64794)");
    }
    for (int p = 1; p <= n; ++p) {
        line("X Append tik" + num(p) + " vs " + wave[static_cast<std::size_t>(p)]);
        line("X Modify mode(tik" + num(p) + ")=1");
    }
    for (int p = 2; p <= n; ++p)
        ktr::write_fmt(prf_unit, "(a,i6,a)", "X Modify offset(tik" + num(p) + ")={0,", (p - 1) * (-t - g), "}");

    const std::string code = plot_string_text(ktr::trim(qi::filenam.view()));
    std::string legend = "X TextBox /F=2/S=3/A=RT \"";
    if (std::abs(job) < 2)
        legend += "Files: " + code + "\\rDate of fit: \\Z09 " + idate + "/ " + itime + "\\Z12\\r" + tphas +
                  "\\rChi2 = " + ktr::fixed_field(qp::chi2(l), 7, 2);
    else if (qp::idum != 0)
        legend += "File:" + code + "\\rPattern calculation: \\Z09 " + idate + "/ " + itime +
                  "\\Z12\\rRandomized with Poisson noise\\r" + tphas;
    else
        legend += "File:" + code + "   \\rPattern calculation: \\Z09 " + idate + "/ " + itime + "\\Z12\\r" + tphas;
    line(legend + "\"");
    line("X Label left \"\\Z14Intensity\"");
    line(job < 0 ? "X Label bottom \"\\Z14 TOF(in micro-seconds)\"" : "X Label bottom \"\\Z142-Theta (in degrees)\"");
    line("X TileWindows/O=1/C");
    line("X ShowInfo");
    const std::string_view title = qp::title.view();
    line("X | Title of data set: " + ktr::trim(title.substr(0, 4) == "COMM" ? title.substr(4) : title));
    line("X | Date of run: " + idate + " / " + itime);
    line("X Beep");
    line("X Beep");
    ktr::close_unit(prf_unit);
}

} // namespace qm_prf
