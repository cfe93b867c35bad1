// qm_running_output: the global-search lines, the header records of the
// tagged parameter file (".rpa", unit 2), the output options, instrument
// conditions and refinement settings, and the low-angle scale, background
// points, excluded regions and extra scattering factors of every pattern.
//
// Every number goes through a format of the text-record layer: a value too
// wide for its field comes out as the field's asterisks, never as a shifted
// or cut line.
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "strings/KRSL_String_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "setup/QM_Running_Output.h"
#include "setup/QM_Running_Output_Common.h"
#include "setup/QM_Setup_Lists.h"
#include "io/QM_Util.h"

namespace qm_running_output {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace su = krsl_string_utilities;

namespace {

using detail::both;
using detail::both_fmt;
using detail::line;

constexpr int listing = detail::listing;
constexpr int summary = detail::summary;
constexpr int rpa = 2; // the tagged parameter file

bool profile_pattern(int p) { return !qi::cry_pat(p); }

// The search line to both units, then the stop when nothing is varied.
// A search without a limits line has nothing to draw or move: the run
// stops, naming the line that gives Nre when the control file was read.
// A negative Nre reads no limits line either (the reader takes it as a
// flag of the limits block), so that it leaves the search as empty as 0.
void search_line(std::string_view head, std::string_view search, std::string_view stop) {
    both_fmt("(a,i3,a)", head, qp::nrell, " parameters");
    if (qp::nrell > 0) return;
    qi::stop_at_control_line(read_pcr_mod::limits_count_line,
                             ktr::format("(3a,i0,2a)", "the ", read_pcr_mod::limits_count_record, " gives Nre = ",
                                         qp::nrell, ": the ", search) +
                                 " has no parameter (give one limits line per parameter searched, and their "
                                 "count as Nre)",
                             stop);
}

// The data-format line of pattern p (listing and summary), or the line on an
// unknown format (summary only).
void data_format_line(int p) {
    std::string_view text;
    switch (qp::instr(p)) {
    case 0: text = " => Data supplied in free format for pattern:"; break;
    case 1: text = " => Data in Q5M,Q6N (KSR) format for pattern:"; break;
    case 2: text = " => Data in Q5P(KSR) format, Step=0.2 in 2theta for pattern:"; break;
    case 3: text = " => Data in Q5P,Q74 format for pattern:"; break;
    case 4:
    case -4: text = " => Data in BNBL(Synchrotron) format for pattern:"; break;
    case 5: text = " => Data in GENERAL FORMAT for TWO AXIS instrument for pattern:"; break;
    case 6: text = " => Data in Q5M,Q6N format as prepared by Q5M(Q6N)SUM for pattern:"; break;
    case 7: text = " => Data in Q9,Q74W format for pattern:"; break;
    case 8: text = " => Data in DMC format at Wurenlingen for pattern:"; break;
    case 9: text = " => UXD data from Socabim Eva-2 Software for pattern:"; break;
    case 10: text = " => X-Y type of data: 2theta/TOF/E(Kev) Intens sigma for pattern:"; break;
    case 11:
    case -11: text = " => Variable time data collection (format as LHPM) for pattern:"; break;
    case 12: text = " => Data read from GSAS file for pattern:"; break;
    default: ktr::write_fmt(summary, "(a,i3)", " => Invalid instr parameter for pattern:", p); return;
    }
    both_fmt("(/,a,i3)", text, p);
}

// The output-flag lines of profile pattern p.
void output_flag_lines(int p) {
    if (qp::iot(p) != 0) line(" => Output Obs and Calc intensities on last cycle");
    switch (qp::ipl(p)) {
    case 1: line(" => Generate line printer plot"); break;
    case 2: line(" => Generate bacground file *.bac"); break;
    case 3: line(" => Difference curve in file *.bac "); break;
    default: break;
    }
    if (qp::pl_prf(p) != 0) line(" => Generate file *.PRF for plot");
    if (qp::ipc(p) != 0) line(" => Output Integrated Intensities");
    if (qp::lst1(p) == 1) line(" => Print reflection list");
    if (qp::lst1(p) == 2) line(" => Output calculated pattern is separated file *.calc");
}

// The instrument lines of profile pattern p.
void instrument_lines(int p) {
    data_format_line(p);
    if (qp::lst3(p) != 0) line(" => Print merged reflection list");
    if (qp::lst2(p) == 1) line(" => Print corrected data");
    if (qp::magnitude(qp::lst2(p)) == 4) line(" => Plot pattern at each cycle");
    if (qp::ianaly(p) == 1) ktr::write_line(summary, " => Analysis of refinement at the end");
    if (qp::ixunit(p) < 1) {
        both_fmt("(a,2f8.5)", " => Wavelengths: ", qp::lamda(1, p), qp::lamda(2, p));
        // ratio(1, p) is the weight of the first wavelength (always 1); the
        // ratio of the second to the first is ratio(2, p).
        ktr::write_fmt(listing, "(a,f8.4)", " => Alpha2/Alpha1 ratio: ", qp::ratio(2, p));
        if (qp::iuvw(p) == 1) line(" => Different U,V,W parameters for Lambda(2) will be read");
        if (qp::instr(p) == 4)
            both_fmt("(a,f8.4,/,a,f8.4)", " => Cos(Monochromator angle)= ", qp::cthm(p), " => Polarization= ",
                     qp::rkk(p));
        else
            both_fmt("(a,f8.4)", " => Cos(Monochromator angle)= ", qp::cthm(p));
        ktr::write_fmt(listing, "(a,f8.3,a)", " => Asymmetry correction for angles lower than ", qp::rlim(p),
                       " degrees");
        both_fmt("(a,2f8.4)", " => Absorption correction (AC), muR-eff = ", qp::tmv(1, p), qp::tmv(2, p));
        if (qp::tmv(1, p) > 1.0e-6f) {
            switch (qp::iabscor(p)) {
            case 1: both(" => AC : Transmission geometry (STOE)"); break;
            case 2: both(" => AC : Cylinder Debye-Scherrer (Hewat formula)"); break;
            case 4: both(" => AC : Cylinder Debye-Scherrer (N.N Lobanov & L. Alte da Veiga formula)"); break;
            default: break;
            }
        }
    } else {
        both_fmt("(a,i2)", " => Absorption correction type:", qp::iabscor(p));
    }
    both_fmt("(a,f8.2)", " => Base of peaks: 2.0*HW*", qp::wdt(p));
}

// The background points given in the control file and the excluded regions
// of profile pattern p.  With refined background heights, a point inside a
// region (limits included) has its code cleared: its height stays fixed.
void points_and_regions(int p) {
    const int nb = qp::nbckgd(p);
    if (nb > 5 && !read_background(p)) {
        ktr::array1<float> rows("background rows", 1, 3 * nb);
        for (int j = 1; j <= nb; ++j) {
            rows(3 * j - 2) = qp::pos(j, p);
            rows(3 * j - 1) = qp::glb(13 + j, p);
            rows(3 * j) = qp::aglb(13 + j, p);
        }
        ktr::write_fmt(listing, "(a,/,a,/,20(3f12.2,/))", " => Background ==> ", "    Position   Intensity", rows);
        line(" ");
    }
    const int nex = qp::nexcrg(p);
    if (nex <= 0) return;
    if (qp::brefint(p)) {
        for (int i = 1; i <= nex; ++i) {
            for (int j = 1; j <= nb; ++j) {
                const float x = qp::pos(j, p);
                if (qp::alow(i, p) <= x && x <= qp::ahigh(i, p)) {
                    qp::aglb(13 + j, p) = 0.0f;
                    ktr::write_fmt(listing, "(2(a,f12.2))", " => Background height fixed to", qp::glb(13 + j, p),
                                   " at point (in excluded region): ", x);
                }
            }
        }
    }
    ktr::array1<float> regions("excluded regions", 1, 2 * nex);
    for (int i = 1; i <= nex; ++i) {
        regions(2 * i - 1) = qp::alow(i, p);
        regions(2 * i) = qp::ahigh(i, p);
    }
    ktr::write_fmt(listing, "(/,a,i3,/,a,/,20(2f12.4,/))", " => Excluded regions for Pattern#", p, "    From     to",
                   regions);
}

} // namespace

// The extra scattering factors of pattern p: species of kind 0 of a
// pattern that is not a neutron pattern take lower-case names, species of
// kind 2 are looked up, then the neutron scattering lengths (the nine
// coefficients cleared), the tables for interpolation, or the coefficients
// (an electron pattern clears its anomalous terms).
void scattering_factors(int p) {
    const int n = std::abs(qp::nscat(p));
    const int job = qp::jobtyp(p);
    const bool neutron = std::abs(job) == 1 || std::abs(job) == 3;
    int kinds = 0;
    for (int i = 1; i <= n; ++i) {
        kinds += qp::ity(i, p);
        if (qp::ity(i, p) == 0 && !neutron) su::lcase(qp::nam(i, p));
        if (qp::ity(i, p) == 2) {
            if (!list_stages.species_lookup)
                qi::not_available("the look-up of the scattering data of a named species",
                                  "the scattering factors of the pattern have not been set and nothing has been refined");
            list_stages.species_lookup(i, p);
        }
    }
    if (job != 0 && job != 2 && kinds == 0 && std::abs(job) != 4) {
        line(" => Scattering lengths (real & imaginary parts) ==>");
        for (int i = 1; i <= n; ++i) {
            ktr::write_fmt(listing, "(a,a,1x,2f10.6)", "    For ", qp::nam(i, p), qp::dfp(i, p), qp::dfpp(i, p));
            for (int k = 1; k <= 9; ++k) qp::ac(k, i, p) = 0.0f;
        }
        return;
    }
    line(" => Scattering factors ==>");
    if (qp::nscat(p) < 0) {
        ktr::write_fmt(listing, "(/,a,/)", "     *(Tables for Linear Interpolation)*");
        for (int i = 1; i <= n; ++i) {
            ktr::write_fmt(listing, "(' => For ',a,' Dfp=',f10.6,' Dfpp=',f10.6,/,' =>  R*=1000/d       F(R*)   ',/)",
                           qp::nam(i, p), qp::dfp(i, p), qp::dfpp(i, p));
            for (int k = 1; k <= qp::npsc(i, p); ++k)
                ktr::write_fmt(listing, "(2(4x,f10.5))", qp::star(k, i, p), qp::ac(k, i, p));
            line(" ");
        }
        return;
    }
    if (std::abs(job) == 4) {
        line(" => Electron diffraction, scattering factors calculated using the Mott formula fe=(Z-fx(s))/s^2");
        line("    The coefficients below correspond to the calculation of fx(s)= Sum{a(i)exp(-b(i)*s^2)}+c  ");
        for (int i = 1; i <= n; ++i) qp::dfp(i, p) = qp::dfpp(i, p) = 0.0f;
    }
    for (int i = 1; i <= n; ++i) {
        ktr::write_fmt(listing, "(' -> For ',a,' Dfp=',f10.6,' Dfpp=',f10.6,/,'    Coefficients: ',9f10.6)",
                       qp::nam(i, p), qp::dfp(i, p), qp::dfpp(i, p),
                       std::span<const float>(&qp::ac(1, i, p), 9));
    }
}

void global_search_lines() {
    if (std::abs(qp::icryg) == 2) {
        search_line(" => Montecarlo search for a number of ", "Monte Carlo search", "Montecarlo search for 0 parameters???");
    } else if (qp::icryg == 3) {
        search_line(qp::iot(1) < 0 ? " => Profile Simulated Annealing for a number of "
                                   : " => Simulated Annealing for a number of ",
                    "simulated annealing", "Simulated Annealing for 0 parameters???");
    }
}

void parameter_file_header() {
    if (qp::jcil <= 0) return;
    const int np = qp::n_patt;
    ktr::write_fmt(rpa, "(a,a)", "TITL ", shown_title());
    ktr::write_fmt(rpa, "(a,a)", "FILES => PCR-file : ", ktr::trim(qi::filenam.view()));
    ktr::write_fmt(rpa, "(a,20a)", "FILES => DAT-files: ",
                   std::span<const ktr::fstring<512>>(&qi::filedat(1), static_cast<std::size_t>(np)));
    ktr::write_fmt(rpa, "(a,a)", "DATE & TIME ", quelmark_util::dat_tim);
    ktr::write_line(rpa, "REM   NPHASE    IDUM   IASG    NRELL   ICRYG ");
    ktr::write_fmt(rpa, "(a,5(i5,3x))", "GLB1 ", qp::nphase, qp::idum, qp::iasg, qp::nrell, qp::icryg);
    ktr::write_line(rpa, "REM   JOBTYP   NPROF  NBCKGD   NEXCRG   NSCAT   NORI");
    for (int p = 1; p <= np; ++p)
        ktr::write_fmt(rpa, "(a,6(i5,3x))", "GLB1 ", qp::jobtyp(p), qp::nprof(p), qp::nbckgd(p), qp::nexcrg(p),
                       qp::nscat(p), qp::nori(p));
    ktr::write_line(rpa, "REM    IWGT    ILOR   IRESO    ISTEP    IXUNIT  ICORR ");
    for (int p = 1; p <= np; ++p)
        ktr::write_fmt(rpa, "(a,6(i5,3x))", "GLB2 ", qp::iwgt(p), qp::ilor(p), qp::ireso(p), qp::istep(p),
                       qp::ixunit(p), qp::icorr(p));
    ktr::write_fmt(rpa, "(a,a)", "REM  ", " IOT   IPL   IPC   MAT   NXT  lst1  lst2  lst3  NLIN  PL_PRF");
    for (int p = 1; p <= np; ++p)
        ktr::write_fmt(rpa, "(a,10(i4,2x))", "OUT1 ", qp::iot(p), qp::ipl(p), qp::ipc(p), qp::mat, qp::nxt,
                       qp::lst1(p), qp::lst2(p), qp::lst3(p), qp::nlinc, qp::pl_prf(p));
    ktr::write_fmt(rpa, "(a,a)", "REM  ", " instr  JCIL  JSY  jlkh  jfou ISHOR ianaly");
    for (int p = 1; p <= np; ++p)
        ktr::write_fmt(rpa, "(a,7(i4,2x))", "OUT2 ", qp::instr(p), qp::jcil, qp::jsy, qp::jlkh(p), qp::jfou(p),
                       qp::ishor, qp::ianaly(p));
    ktr::write_line(rpa, "REM    MAT   NXT   NLIN  JCIL  JSY  ISHOR ");
    ktr::write_fmt(rpa, "(a,6(i4,2x))", "OUT1 ", qp::mat, qp::nxt, qp::nlinc, qp::jcil, qp::jsy, qp::ishor);
    ktr::write_line(rpa, "REM    IOT   IPL   IPC  LST1  LST2  LST3  ");
    for (int p = 1; p <= np; ++p)
        ktr::write_fmt(rpa, "(a,10(i4,2x))", "OUT2 ", qp::iot(p), qp::ipl(p), qp::ipc(p), qp::lst1(p), qp::lst2(p),
                       qp::lst3(p));
    ktr::write_line(rpa, "REM  PL_PRF INSTR  JLKH JFOU  IANALY");
    for (int p = 1; p <= np; ++p)
        ktr::write_fmt(rpa, "(a,10(i4,2x))", "OUT3 ", qp::pl_prf(p), qp::instr(p), qp::jlkh(p), qp::jfou(p),
                       qp::ianaly(p));
}

void output_options() {
    set_run_switches();
    if (qp::icryg == 0)
        for (int p = 1; p <= qp::n_patt; ++p)
            if (profile_pattern(p)) output_flag_lines(p);
    if (qp::mat != 0 && qp::maxs > 1) line(" => Output Correlation Matrix");
    if (qp::nxt != 0) line(" => Generate new input file *.PCR");
    if (qp::icryg == 0)
        for (int p = 1; p <= qp::n_patt; ++p)
            if (profile_pattern(p)) instrument_lines(p);
    ktr::write_fmt(listing, "(/,a,i4)", " => Number of cycles: ", qp::mcycle);
    if (qp::icryg != 0)
        ktr::write_fmt(listing, "(a,a,f5.2,/,a,f5.2)", " => Relaxation factors ==>", "    for coordinates: ",
                       qp::relax(1), " => for anisotropic temperature factors: ", qp::relax(2));
    else
        ktr::write_fmt(listing, "(a,a,f5.2,/,a,f5.2,/,a,f5.2,/,a,f5.2)", " => Relaxation factors ==>",
                       "    for coordinates: ", qp::relax(1), " => for anisotropic temperature factors: ",
                       qp::relax(2), " => for halfwidth/strain/size/further parameters: ", qp::relax(3),
                       " => for lattice constants and propagation vectors: ", qp::relax(4));
    if (std::abs(qp::icryg) < 2) ktr::write_fmt(listing, "(a,f6.1)", " => EPS-value for convergence: ", qp::eps);
}

void pattern_tables() {
    for (int p = 1; p <= qp::n_patt; ++p) {
        const int ilor = qp::ilor(p);
        if (profile_pattern(p) && qp::sent0(p) > 0.0f && (ilor == 0 || ilor == 3 || ilor == -1) &&
            read_pcr_mod::i_ray(p) == 1)
            ktr::write_fmt(listing, "(a,f8.2)",
                           " => Low angle scale factor multiplied by sin(theta)/sin(t0), where t0=", qp::sent0(p));
    }
    if (qp::icryg == 0)
        for (int p = 1; p <= qp::n_patt; ++p)
            if (profile_pattern(p)) points_and_regions(p);
    for (int p = 1; p <= qp::n_patt; ++p)
        if (qp::nscat(p) != 0) scattering_factors(p);
}

} // namespace qm_running_output
