// read_pcr_mod, the writing side: the records of the patterns.  The
// instrument record of each pattern with its VARY and FIX lines, the cycle
// record with the ranges, the background points and excluded regions, the
// additional scattering factors, the count of refined parameters, and per
// pattern the zero-shift and instrument-constant records, the
// microabsorption, the background profiles, the window of the
// Fourier-filtered background and the background coefficients.
//
// Every record is written so that the reader reads it back into the same
// values: where the reader takes a record for a case (a cycle or shift
// record for every x unit, the MORE flag after the shift pair of an energy
// pattern, no table after a neutron scattering length), the writer writes
// it for that case.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "pcr/QM_Pcr_Write_Blocks.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
using namespace quelmark_params;

namespace {


float gcode(int k, int p) { return file_code(aglb(k, p), lglb(k, p)); }

// The VARY and FIX lines of pattern p as they were read.
void instruction_lines(pcr_text& out, int p) {
    if (vary_comm(p)) {
        out.separator();
        out.line(vary_command(p).trimmed());
    }
    if (fix_comm(p)) out.line(fix_command(p).trimmed());
}

bool time_of_flight_or_energy(int p) { return ixunit(p) == 1 || ixunit(p) == 2; }

// Neutron jobs, whose scattering lengths (type 0) have no table or
// coefficients after them (as the reader takes them).
bool neutrons(int p) { return std::abs(jobtyp(p)) == 1 || std::abs(jobtyp(p)) == 3; }

// A pair of value and code lines of six background slots.
void background_group(pcr_text& out, int p, int first) {
    out.context = "background coefficients " + i0(first) + " to " + i0(first + 5) + " of pattern " + i0(p);
    pcr_record r = out.rec();
    for (int k = first; k < first + 6; ++k) r.f(glb(k, p), 12, 3);
    r.slash();
    for (int k = first; k < first + 6; ++k) r.f(gcode(k, p), 12, 2);
    r.end();
}

std::string_view background_description(int nba) {
    switch (nba) {
    case 0: return "  (Polynomial of 6th degree)";
    case -1: return "  (Debye-like + Polynomial of 6th degree)";
    case -3: return "  (Polynomial of 9th degree + terms 1/T, 1/T^2, and 1/T^3)";
    case -4: return "  (Fourier cosine series, up to 18 coefficients)";
    case -5: return "  (Chebychev polynomials, up to 24 coefficients)";
    default: return "";
    }
}

void background_heading(pcr_text& out, int p, int nba) {
    out.rec().a("!   Background coefficients/codes  for Pattern#").i(p, 3).t(background_description(nba)).end();
}

// The shift record of a pattern in 2theta: zero, SyCos, SySin and the
// wavelength with their codes, and MORE.
void two_theta_shifts(pcr_text& out, int p) {
    out.rec().a("!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt#").i(p, 2).end();
    out.rec()
        .f(glb(1, p), 9, 5).f(gcode(1, p), 7, 1)
        .f(glb(2, p), 9, 5).f(gcode(2, p), 7, 1)
        .f(glb(3, p), 9, 5).f(gcode(3, p), 7, 1)
        .f(glb(9, p), 9, 6).f(gcode(9, p), 8, 2)
        .i(iglmore(p), 4)
        .end();
}

// The code of the bank angle and MORE after a shift record whose reader
// takes them (energy, and time of flight with Npr 10), when MORE is set:
// the record without them would leave MORE unread.
void more_flag(pcr_record& r, int p) {
    if (iglmore(p) != 0) r.f(gcode(9, p), 8, 2).i(iglmore(p), 4);
}

void time_of_flight_shifts(pcr_text& out, int p) {
    const float angle = toftet(p); // the bank angle in degrees, as the file gives it
    const int res = ireso(p);
    if (res == 5 || res == 7) {
        out.line("!    Zero_i+SHF    Dtt1_i+SHF    Dtt2_i+SHF   Dtt_1overd_i+SHF  TwoThetaBank (Only shifts are refined)");
        out.rec()
            .a("!")
            .fs({zero_i(p) + glb(1, p), dtt1_i(p) + glb(2, p), dtt2_i(p) + glb(3, p), dtt_1overd_i(p) + glb(4, p),
                 toftet_i(p)},
                14, 5)
            .end();
    } else if (res == 6) {
        out.line("! Zero_i+SHF      Dtt1_i+SHF     TwoThetaBank (Only shifts are refined)");
        out.rec().a("!").fs({zero_i(p) + glb(1, p), dtt1_i(p) + glb(2, p), toftet_i(p)}, 14, 5).end();
    }
    if (nprof(p) == 10) {
        out.rec()
            .a("!    Zero       Code      Dtt1      Code       Dtt2     Code   2ThetaBank  -> Patt# ")
            .i(p, 2)
            .end();
        pcr_record r = out.rec();
        for (int k = 1; k <= 3; ++k) r.f(glb(k, p), 12, 5).f(gcode(k, p), 8, 2);
        r.f(angle, 10, 3);
        more_flag(r, p);
        r.end();
        if (res == 6) {
            out.line("! Zerot_i+SHF    Dtt1t_i+SHF    Dtt2t_i+SHF   xcross_i+SHF   wcross_i+SHF");
            out.rec()
                .a("!")
                .fs({zerot_i(p) + glb(4, p), dtt1t_i(p) + glb(5, p), dtt2t_i(p) + glb(6, p), xcross_i(p) + glb(7, p),
                     wcross_i(p) + glb(8, p)},
                    14, 5)
                .end();
        }
        out.line("!   Zerot/Code    Dtt1t/Code    Dtt2t/Code    x-cross/Code   Width/Code");
        pcr_record t = out.rec();
        for (int k = 4; k <= 8; ++k) t.f(glb(k, p), 14, 4);
        t.slash();
        for (int k = 4; k <= 8; ++k) t.f(gcode(k, p), 14, 2);
        t.end();
        return;
    }
    out.rec()
        .a("!    Zero       Code      Dtt1      Code       Dtt2     Code  Dtt_1overd    Code  2ThetaBank  -> Patt# ")
        .i(p, 2)
        .end();
    pcr_record r = out.rec();
    for (int k = 1; k <= 4; ++k) r.f(glb(k, p), 12, 5).f(gcode(k, p), 8, 2);
    r.f(angle, 10, 3).end();
}

void energy_shifts(pcr_text& out, int p) {
    if (ireso(p) != 0) {
        out.line("!    Zero_i+SHF    StE1_i+SHF    StE2_i+SHF    TwoThetaBank (Only shifts are refined)");
        out.rec().a("!").fs({zero_i(p) + glb(1, p), dtt1_i(p) + glb(2, p), dtt2_i(p) + glb(3, p), toftet_i(p)}, 14, 5).end();
    }
    out.rec().a("!    Zero    Code      StE1    Code").a("      StE2    Code    2ThetaBank  -> Patt#").i(p, 2).end();
    pcr_record r = out.rec();
    for (int k = 1; k <= 3; ++k) r.f(glb(k, p), 10, 5).f(gcode(k, p), 8, 2);
    r.f(toftet(p), 10, 3);
    more_flag(r, p);
    r.end();
}

void microabsorption(pcr_text& out, int p) {
    if (iglmore(p) != 1 && iglmore(p) != 3) return;
    out.separator();
    out.rec().a("! Microabsorption coefficients for Pattern#").i(p, 3).end();
    out.line("!   P0    Cod_P0    Cp   Cod_Cp     Tau  Cod_Tau");
    pcr_record r = out.rec();
    for (int k = 10; k <= 12; ++k) r.f(glb(k, p), 8, 4).f(gcode(k, p), 8, 2);
    r.end();
}

void background_profiles(pcr_text& out, int p) {
    if (iglmore(p) != 2 && iglmore(p) != 3) return;
    const int n = std::clamp(nbk_pr(p), 0, 10);
    out.separator();
    out.rec().a("! Number and coefficients of profiles contributing to background of Pattern#").i(p, 3).end();
    out.context = "background profiles of pattern " + i0(p);
    pcr_record v = out.rec();
    v.i(nbk_pr(p), 4);
    for (int k = 1; k <= n; ++k) v.f(glb(390 + k, p), 12, 4);
    v.end();
    pcr_record c = out.rec();
    c.x(4);
    for (int k = 1; k <= n; ++k) c.f(gcode(390 + k, p), 12, 4);
    c.end();
    if (qi::file_bpr(1, p).blank()) return;
    out.line("! Codes of files containing additional background profiles");
    pcr_record names = out.rec();
    names.x(4);
    for (int k = 1; k <= n; ++k) names.a(qi::file_bpr(k, p).trimmed() + "  ");
    names.end();
}

void background_coefficients(pcr_text& out, int p) {
    const int nba = file_nba(p);
    if (nba == -2) {
        out.separator();
        out.context = "Fourier-filter window of pattern " + i0(p);
        out.rec()
            .f(fwindow(p), 10, 2)
            .i(win_cyc(p), 5)
            .a("  ! Window for Fourier filtering & win_cyc for Pattern#")
            .i(p, 3)
            .end();
    }
    switch (nba) {
    case 0:
        background_heading(out, p, nba);
        background_group(out, p, 14);
        break;
    case -3:
        background_heading(out, p, nba);
        background_group(out, p, 14);
        background_group(out, p, 20);
        break;
    case -1:
        background_heading(out, p, nba);
        background_group(out, p, 14);
        out.rec().a("!  Additional background coefficients/codes for Pattern#").i(p, 3).end();
        background_group(out, p, 26);
        background_group(out, p, 32);
        break;
    case -4:
    case -5:
        out.separator();
        background_heading(out, p, nba);
        for (int first : {14, 20, 26}) background_group(out, p, first);
        if (nba == -5) background_group(out, p, 32);
        break;
    case 1: {
        out.rec().a("!   Background Tranf_coefficients/codes for Pattern#").i(p, 3).end();
        out.context = "background transformation coefficients of pattern " + i0(p);
        pcr_record r = out.rec();
        for (int k = 14; k <= 17; ++k) r.f(glb(k, p), 14, 5);
        r.slash();
        for (int k = 14; k <= 17; ++k) r.f(gcode(k, p), 14, 5);
        r.end();
        break;
    }
    default: break;
    }
}

// NCY, Eps and the four relaxation factors: (I3,1X,5(F5.2,1X)).
void cycle_fields(pcr_record& r) {
    r.i(mcycle, 3).x(1);
    for (float v : {eps, relax(1), relax(2), relax(3), relax(4)}) r.f(v, 5, 2).x(1);
}

} // namespace

void write_instrument_records(pcr_text& out) {
    for (int p = 1; p <= n_patt; ++p) {
        if (qi::cry_pat(p) && ixunit(p) != 10) continue;
        if (icryg != 0 && ixunit(p) != 10) continue;
        out.context = "instrument record of pattern " + i0(p);
        if (ixunit(p) == 10) {
            pcr_write_stages.laue_block(out, p); // present: missing_records refused the file otherwise
            continue;
        }
        if (time_of_flight_or_energy(p)) {
            out.rec().a("!  Bkpos        Wdt    Iabscor for Pattern#").i(p, 3).end();
            out.rec().f(bkpos(p), 12, 3).f(wdt(p), 8, 2).i(iabscor(p), 6).end();
            instruction_lines(out, p);
            continue;
        }
        const float ratio2 = iuvw(p) == 1 ? -ratio(2, p) : ratio(2, p);
        const float mur = iabscor(p) == 4 ? -tmv(1, p) : tmv(1, p);
        out.rec()
            .a("! Lambda1  Lambda2    Ratio")
            .a("    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt#")
            .i(p, 2)
            .end();
        out.rec()
            .f(lamda(1, p), 9, 6).f(lamda(2, p), 9, 6).f(ratio2, 9, 5).f(bkpos(p), 9, 3).f(wdt(p), 8, 3)
            .f(cthm(p), 8, 4).f(mur, 8, 4).f(rlim(p), 8, 2).x(1).f(rkk(p), 9, 4).f(tmv(2, p), 8, 4)
            .end();
        instruction_lines(out, p);
        out.separator();
    }
}

void write_cycle_records(pcr_text& out) {
    constexpr std::string_view head = "!NCY  Eps  R_at  R_an  R_pr  R_gl";
    out.context = "cycle record";
    if (single_layout()) {
        // Every x unit but time of flight, energy and single crystals gets
        // the 2theta record: the reader takes a cycle record for all of them.
        switch (ixunit(1)) {
        case 1: {
            out.rec().a(head).a("    TOF-min      <Step>       TOF-max ").end();
            pcr_record r = out.rec();
            cycle_fields(r);
            r.fs({thmin(1), step(1), thmax(1)}, 12, 4).end();
            break;
        }
        case 10: {
            out.line(head);
            pcr_record r = out.rec();
            cycle_fields(r);
            r.end();
            break;
        }
        case 2: {
            out.rec().a(head).a("      Emin       <Step>       Emax    ").end();
            pcr_record r = out.rec();
            cycle_fields(r);
            r.f(thmin(1), 11, 4).f(step(1), 11, 6).f(thmax(1), 11, 4).end();
            break;
        }
        default: {
            out.rec().a(head).a("     Thmin       Step       Thmax    PSD    Sent0").end();
            pcr_record r = out.rec();
            cycle_fields(r);
            r.f(thmin(1), 11, 4).f(step(1), 11, 6).f(thmax(1), 11, 4).fs({alpsd(1), sent0(1)}, 8, 3).end();
            break;
        }
        }
    } else {
        out.line(head);
        pcr_record r = out.rec();
        cycle_fields(r);
        r.end();
        for (int p = 1; p <= n_patt; ++p) {
            if (qi::cry_pat(p)) continue;
            out.context = "range record of pattern " + i0(p);
            if (ixunit(p) == 1) {
                out.rec().a("!    TOF-min      <Step>       TOF-max  -> Patt#:").i(p, 2).end();
                out.rec().fs({thmin(p), step(p), thmax(p)}, 12, 4).end();
            } else if (ixunit(p) == 2) {
                out.rec().a("!      Emin      <Step>       Emax    -> Patt#:").i(p, 2).end();
                out.rec().f(thmin(p), 11, 4).f(step(p), 11, 6).f(thmax(p), 11, 4).end();
            } else {
                // 2theta, and every other x unit (the reader takes a range record for each).
                out.rec().a("!     Thmin       Step       Thmax    PSD    Sent0  -> Patt#:").i(p, 2).end();
                out.rec().f(thmin(p), 11, 4).f(step(p), 11, 6).f(thmax(p), 11, 4).fs({alpsd(p), sent0(p)}, 8, 3).end();
            }
        }
    }
    out.separator();
}

void write_background_points(pcr_text& out) {
    if (icryg != 0) return;
    for (int p = 1; p <= n_patt; ++p) {
        if (qi::cry_pat(p)) continue;
        const int nba = file_nba(p);
        if (nba < -5 || nba >= 2) {
            out.rec().a("!2Theta/TOF/E(Kev)   Background  for Pattern#").i(p, 3).end();
            const int n = std::min(std::abs(nba), IBACP);
            for (int k = 1; k <= n; ++k) {
                out.context = "background point " + i0(k) + " of pattern " + i0(p);
                pcr_record r = out.rec();
                r.x(1).f(pos(k, p), 14, 4).x(1).f(glb(13 + k, p), 14, 4);
                if (nba >= 2) r.f(gcode(13 + k, p), 14, 2);
                r.end();
            }
            out.line("! ");
        }
        if (nexcrg(p) > 0) {
            out.rec().a("! Excluded regions (LowT  HighT) for Pattern#").i(p, 3).end();
            for (int k = 1; k <= std::min(nexcrg(p), IEXCL); ++k) {
                out.context = "excluded region " + i0(k) + " of pattern " + i0(p);
                out.rec().fs({alow(k, p), ahigh(k, p)}, 12, 2).end();
            }
            out.line("! ");
        }
    }
}

void write_scattering_factors(pcr_text& out) {
    for (int p = 1; p <= n_patt; ++p) {
        if (nscat(p) == 0) continue;
        out.rec().a("! Additional scattering factors for Pattern#").i(p, 3).end();
        for (int k = 1; k <= std::min(std::abs(nscat(p)), N_SPE); ++k) {
            out.context = "scattering factor " + i0(k) + " of pattern " + i0(p);
            out.rec().a(nam(k, p).view()).x(1).f(dfp(k, p), 10, 5).x(1).f(dfpp(k, p), 10, 5).i(ity(k, p), 4).end();
            // A scattering length of a neutron pattern stands alone, and so
            // does a species of type 2.
            if ((ity(k, p) == 0 && neutrons(p)) || ity(k, p) == 2) continue;
            if (nscat(p) < 0) {
                for (int i = 1; i <= std::clamp(npsc(k, p), 0, N_FORM - 1); ++i)
                    out.rec().f(star(i, k, p), 8, 3).x(1).f(ac(i, k, p), 12, 5).end();
                out.line("  -100.0");
            } else {
                pcr_record r = out.rec();
                for (int i = 1; i <= 8; ++i) r.f(ac(i, k, p), 12, 5).x(1);
                r.f(ac(9, k, p), 12, 5).end();
            }
        }
    }
}

void write_refined_count(pcr_text& out, int count) {
    out.separator();
    out.context = "count of refined parameters";
    out.rec().i(count, 8).a("    !Number of refined parameters").end();
}

void write_pattern_parameters(pcr_text& out) {
    if (icryg != 0) return;
    for (int p = 1; p <= n_patt; ++p) {
        if (qi::cry_pat(p)) continue;
        out.separator();
        out.context = "shift record of pattern " + i0(p);
        if (ixunit(p) == 1)
            time_of_flight_shifts(out, p);
        else if (ixunit(p) == 2)
            energy_shifts(out, p);
        else
            two_theta_shifts(out, p);
        out.context = "microabsorption record of pattern " + i0(p);
        microabsorption(out, p);
        background_profiles(out, p);
        background_coefficients(out, p);
    }
}

} // namespace read_pcr_mod
