// read_pcr_mod: the instrument record of each pattern with its VARY and FIX
// lines, the cycle records, the background points and excluded regions, and
// the extra scattering factors.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "scattering/KRSL_Scattering_Chemical_Tables.h"
#include "strings/KRSL_String_Utilities.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "peaks/QM_Irf.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
namespace ir = instrumental_resolution;
namespace scatt = krsl_scattering_chemical_tables;
using namespace quelmark_params;

namespace {

// The Laue or multiphase single-crystal block of pattern p (a later block).
bool laue_block(int p) {
    if (!pcr_stages.read_laue_global_parameters)
        stage_missing("the Laue and multiphase single-crystal pattern block (Uni = 10)",
                      ktr::format("(a,i0,a,i0,a)", "the control file has been read up to the block of pattern ", p,
                                  " (after line ", current_line(), "); nothing has been refined"));
    pcr_stages.read_laue_global_parameters(p);
    return su::ierr_fmt == 0;
}

bool vary_fix_lines(int p) {
    reading_vary_fix_instructions(p);
    return su::ierr_fmt == 0;
}

constexpr float wavelength_bound = 1000.0f;

// An instrument line that does not read because it begins with the name of
// an X-ray tube (CU, MO, CuKa1) where the wavelengths stand, as some
// programs take it: said after the reader's message, with the numbers of
// that anode (K-alpha1 and K-alpha2 of the library's table, the ratio 0.5
// of their intensities).
void tube_name_hint() {
    const std::string typed = first_word_unless_number();
    const std::string word = su::u_case(typed);
    if (word.size() < 2) return;
    for (long r = 1; r <= scatt::xray_wavelengths.ubound(); ++r) {
        const auto& anode = scatt::xray_wavelengths(r);
        const std::string symbol = ktr::trim(anode.symbol.view());
        // (the symbol alone, or followed by the line: CuKa1, MOKA, CUKB)
        const bool with_line =
            word.starts_with(symbol) && su::l_case(word).find_first_not_of("kabeta12", 2) == std::string::npos;
        if (word != symbol && !with_line) continue;
        const std::string element = symbol.substr(0, 1) + su::l_case(symbol.substr(1));
        const auto wavelength = [](float w) { return ktr::trim(ktr::adjustl(ktr::format("(f8.5)", w))); };
        const std::string alpha1 = wavelength(anode.kalpha1), alpha2 = wavelength(anode.kalpha2);
        add_hint_line("    the line begins with " + typed +
                      ": the instrument line gives the wavelengths in angstroms, not a tube (" + element +
                      " K-alpha1 and K-alpha2: " + alpha1 + " " + alpha2 +
                      " 0.5 for Lambda1 Lambda2 Ratio; K-alpha1 alone: " + alpha1 + " " + alpha1 + " 0.0)");
        return;
    }
}

// Cthm is cos^2 2theta_M of the monochromator (1 without one): 0 to 1.  The
// X-ray polarisation factor takes it as 1 + Cthm cos^2 2theta and, in the
// geometries 2 and 4 (Ilo), also its square root: a negative Cthm makes the
// factor vanish or turn negative at some angle and, in those geometries, no
// number at all: the run would end on a point "not a finite number" or a
// singular matrix far from the value.  Refused at the line where the
// polarisation of the pattern uses it: X-rays (Job 0, or 2 outside the
// geometry -1) in the geometries 0, 1, 2, 4 and 6 without the synchrotron
// polarisation (Ins 4), as the Lorentz-polarisation factor applies it.  A
// neutron pattern, and the geometries that take Rpolarz, do not use it, and
// a stored job may hold any number there.  (A value that is no finite
// number has its own refusal.)  The record is the one that gave the value:
// the instrument line, or the CTHM line of the resolution file.
bool monochromator_term_within(int p, float value, const std::string& record) {
    const int geom = ilor(p);
    const bool polarised = jobtyp(p) == 0 || (jobtyp(p) == 2 && geom != -1);
    const bool used = polarised && instr(p) != 4 &&
                      (geom == 0 || geom == 1 || geom == 2 || geom == 4 || geom == 6);
    if (!used || !std::isfinite(value) || (value >= 0.0f && value <= 1.0f)) return true;
    return real_refused(value, record, "Cthm",
                        "Cthm is cos^2 2theta of the monochromator, 0 to 1 (1 without a monochromator)");
}

// Constant wavelength: Lambda1 Lambda2 Ratio Bkpos Wdt Cthm muR AsyLim
// Rpolarz 2nd-muR.
bool constant_wavelength_record(int p) {
    float lambda1 = 0.0f, lambda2 = 0.0f, ratio_read = 0.0f, cthm_read = 0.0f, rpolarz = 0.0f;
    if (!read_record(of_pattern("instrument line", p), "ffffffffff", lambda1, lambda2, ratio_read, bkpos(p), wdt(p),
                     cthm_read, tmv(1, p), rlim(p), rpolarz, tmv(2, p))) {
        tube_name_hint();
        return false;
    }
    // With a resolution file, a value it gave is kept.
    const bool resolution = ireso(p) != 0;
    if (!resolution || !ir::wavel_g(p)) {
        // Without a wavelength every reflection up to any index lies inside
        // the range: refused here rather than as a list that overflows.
        if (!(lambda1 > 0.0f)) {
            reader_error({}, ktr::format("(5a)", "the ", of_pattern("instrument line", p), " gives Lambda1 = ",
                                         ktr::trim(ktr::adjustl(ktr::format("(f14.4)", lambda1))),
                                         "; the wavelength (angstroms) must be above 0"));
            return false;
        }
        // A wavelength beyond 1000 angstroms (those of diffraction are
        // below some 30) is a typing error: refused at the line.  (A
        // wavelength typed in picometres, 154.056, is named by the first
        // calculation, which finds no reflection in the range.)
        const std::string record = of_pattern("instrument line", p);
        if (!real_within(lambda1, wavelength_bound, record, "Lambda1", "a wavelength is at most 1000 angstroms") ||
            !real_within(lambda2, wavelength_bound, record, "Lambda2", "a wavelength is at most 1000 angstroms"))
            return false;
        lamda(1, p) = lambda1;
        lamda(2, p) = lambda2;
        ratio(2, p) = ratio_read;
    }
    if (!resolution || !ir::cthm_g(p)) {
        if (!monochromator_term_within(p, cthm_read, of_pattern("instrument line", p))) return false;
        cthm(p) = cthm_read;
    } else if (!monochromator_term_within(
                   p, cthm(p), of_pattern("CTHM line of the resolution file " + qi::fileres(p).trimmed(), p))) {
        return false;
    }
    if (!resolution || !ir::rkk_g(p)) rkk(p) = rpolarz;
    if (std::fabs(lambda1 - lambda2) < 1.0e-5f) single_wave(p) = true;

    // Absorption: a negative muR asks for the model 4.
    const float mur = tmv(1, p);
    if (mur < 0.0f) {
        tmv(1, p) = -mur;
        iabscor(p) = 4;
    } else if (mur > 1.0e-4f) {
        iabscor(p) = ilor(p) == 2 ? 1 : 2;
    }
    // A negative ratio: the phases give their own U, V, W for the second wavelength.
    const float r = ratio(2, p);
    if (r < 0.0f) {
        iuvw(p) = 1;
        ratio(2, p) = -r;
    } else {
        iuvw(p) = 0;
    }
    ratio(1, p) = 1.0f;
    if (ratio(2, p) > 0.0f && ratio(2, p) < 1.0f && tmv(2, p) < 1.0e-9f) tmv(2, p) = tmv(1, p);
    wdt(p) = std::max(3.0f, wdt(p));

    if (!vary_fix_lines(p)) return false;
    if (vary_comm(p) && ktr::index(vary_command(p).view(), "ratio") > 0) {
        glb(13, p) = ratio(2, p);
        aglb(13, p) = 1.0f;
    }
    return true;
}

// Time of flight and energy: Bkpos Wdt Iabscor.
bool time_of_flight_record(int p) {
    if (!read_record(of_pattern("instrument line", p), "ffi", bkpos(p), wdt(p), iabscor(p))) {
        // The usual cause: a constant-wavelength instrument line under Uni 1 or 2.
        if (su::ierr_fmt != -1)
            add_hint_line(ktr::format("(a,i0,3a)", "    Uni = ", ixunit(p), " (",
                                         ixunit(p) == 1 ? "time of flight" : "energy dispersive",
                                         ") asks for the instrument line Bkpos Wdt Iabscor, not Lambda1 Lambda2 ..."));
        return false;
    }
    if (!vary_fix_lines(p)) return false;
    ratio(1, p) = 1.0f;
    ratio(2, p) = 1.0f;
    lamda(1, p) = 1.0f;
    lamda(2, p) = 1.0f;
    if (ixunit(p) == 1) {
        if (std::abs(jobtyp(p)) == 3 || pl_prf(p) == 1) pl_prf(p) = 3;
        const int npr = nprof(p);
        if (npr != 7 && npr != 9 && npr != 10 && npr != 13) nprof(p) = 9;
    }
    return true;
}

// Start, step, end, PSD and Sent0 of pattern p; with a resolution file the
// larger of the file's value and the value read.
void set_range(int p, const float (&range)[5]) {
    float* const target[5] = {&thmin(p), &step(p), &thmax(p), &alpsd(p), &sent0(p)};
    for (int k = 0; k < 5; ++k) *target[k] = ireso(p) == 0 ? range[k] : std::max(range[k], *target[k]);
}

// The extra entries of the coefficient form take at most this many lines
// in a row; the limit is that of the work tables posi and scat.
constexpr int max_extra_entries = N_FORM - 1;

} // namespace

bool read_resolution_file(int p) {
    if (!pcr_stages.read_irf)
        stage_missing("the reader of instrumental resolution files (Res /= 0)",
                      ktr::format("(3a,i0,a)", "the resolution file ", qi::fileres(p).trimmed(), " of pattern ", p,
                                  " has not been read; nothing has been refined"));
    pcr_stages.read_irf(p);
    return !qi::file_error;
}

void reading_vary_fix_instructions(int& p) {
    static constexpr std::string_view keys[] = {"VARY", "FIX"};
    for (std::string_view key : keys) {
        std::string line;
        int st = 0;
        do {
            st = next_raw_line(line);
            aline = line;
        } while (st == 0 && comment_line(line));
        if (st == 0 && ktr::index(line, key) > 0) {
            if (key == "VARY") {
                vary_command(p) = line;
                vary_comm(p) = true;
                // Its codes carry no parameter number: only the automatic
                // numbering makes refined parameters of them.
                if (!automatic)
                    qi::mess_cons(ktr::trim(position_line(
                        "WARNING: a VARY line acts only with automatic codes (Aut = 1 on the job line); with Aut = 0 "
                        "it changes nothing",
                        current_line())));
            } else {
                fix_command(p) = line;
                fix_comm(p) = true;
            }
        } else if (st == 0 || st == raw_line_too_long) {
            // The word in another case ("vary zero") makes no VARY or FIX
            // line: the line is the next record, whose reading then fails
            // at it; said first, so that the failure is understood.  Only
            // the line's first word is looked at: the word in a comment of
            // the next record ("70.0 ... ! vary later") is no instruction.
            // The word is its letters, up to a blank, a comma or any other
            // character ("vary,zero" as "VARY,zero" is a VARY line).
            const std::string text = ktr::trim(line);
            const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
            const std::string first = text.substr(0, static_cast<std::size_t>(
                                                         std::find_if_not(text.begin(), text.end(), letter) - text.begin()));
            if (st == 0 && su::u_case(first) == key)
                qi::mess_cons(ktr::trim(position_line(
                    "WARNING: the line holds " + std::string(key) + " in another case, which makes no " +
                        std::string(key) + " line (written " + std::string(key) +
                        " in capitals): it is read as the next record",
                    current_line())));
            give_back();
        }
        // At the end of the file the line is absent and nothing is given back.
    }
}

bool read_instrument_records() {
    if (icryg != 0 && ixunit(1) != 10) {
        for (long p = 1; p <= NPATT; ++p) {
            ratio(1, p) = 1.0f;
            ratio(2, p) = 0.0f;
        }
        return true;
    }
    for (int p = 1; p <= n_patt; ++p) {
        bool ok = true;
        if (qi::cry_pat(p))
            ok = ixunit(p) != 10 || laue_block(p);
        else if (ixunit(p) == 1 || ixunit(p) == 2)
            ok = time_of_flight_record(p);
        else if (ixunit(p) == 10)
            ok = laue_block(p);
        else
            ok = constant_wavelength_record(p);
        if (!ok) return false;
    }
    return true;
}

// A single-crystal calculation (Cry = 4) has no data to take its range
// from: its reflections are those between Thmin and Thmax of the record
// just read, and a record without them (or with Thmax not above Thmin)
// would give a calculation of no reflection.
namespace {
bool calculation_range_given(int p, std::string_view record) {
    if (icryg != 4 || thmax(p) > thmin(p)) return true;
    reader_error({}, ktr::format("(3a,g0.6,a,g0.6,a)", "the ", record, " gives Thmin = ", thmin(p), " and Thmax = ",
                                 thmax(p), ": a single-crystal calculation (Cry = 4) takes its reflections between "
                                           "Thmin and Thmax, Thmax above Thmin"));
    return false;
}

// A simulated pattern in 2theta (Uni 0; a simulation, Job 2, 3, -3 or -4,
// or a single-crystal calculation) is calculated at the points from Thmin
// to Thmax: a scattering angle 2theta ends at 180 degrees, and points
// beyond it (an angle past the back-scattering direction, a Thmax of 1800
// for 180.0) would be a pattern of no diffractometer.  An electron pattern
// of Job 4 is refined against its data like one of X-rays, whose points its
// data file gives.
bool simulation_range_within_back_scattering(int p, std::string_view record) {
    const bool simulated = calculated_pattern(jobtyp(p)) || icryg == 4;
    if (!simulated || ixunit(p) != 0 || !(thmax(p) > 180.0f)) return true;
    reader_error({}, ktr::format("(3a,g0.6,a)", "the ", record, " gives Thmax = ", thmax(p),
                                 ": the range of a simulated pattern is one of scattering angles 2theta, which end at "
                                 "180 degrees (Thmax at most 180)"));
    return false;
}

// A simulated powder pattern (Job 2, 3, -3 or -4: no data file; a single
// crystal, Cry not 0, takes Thmin and Thmax alone) is calculated at the
// points from Thmin to Thmax by Step: a range that gives no point (a Step of
// zero or of the wrong sign, a record cut before its range, read as zeros)
// cannot be meant, and is refused at its line.
bool simulation_range_gives_points(int p, std::string_view record) {
    if (!calculated_pattern(jobtyp(p)) || icryg != 0 || calculated_points(thmin(p), step(p), thmax(p)) >= 0)
        return true;
    reader_error({}, ktr::format("(3a,g0.6,a,g0.6,a,g0.6,a)", "the ", record, " gives Thmin = ", thmin(p),
                                 ", Step = ", step(p), ", Thmax = ", thmax(p),
                                 ": a simulated pattern is calculated at the points from Thmin to Thmax by Step, and "
                                 "these give none"));
    return false;
}
} // namespace

bool calculated_pattern(int job) { return !(std::abs(job) < 2 || job == 4); }

int calculated_points(float thmin, float step, float thmax) {
    // (a span below 1, a Thmax before Thmin by more than half a step, truncates
    // to no point: a pattern of none, which found no reflection further on)
    const float span = (thmax - thmin) / step + 1.5f;
    return std::isfinite(span) && span < 2.0e9f && span >= 1.0f ? static_cast<int>(span) : -1;
}

bool read_cycle_records() {
    float range[5] = {};
    if (s_format) {
        if (!read_record("cycle line", "iffffffffff", mcycle, eps, relax(1), relax(2), relax(3), relax(4), range[0],
                         range[1], range[2], range[3], range[4]))
            return false;
        if (ixunit(1) != 10) {
            set_range(1, range);
            if (!calculation_range_given(1, "cycle line") ||
                !simulation_range_within_back_scattering(1, "cycle line") ||
                !simulation_range_gives_points(1, "cycle line"))
                return false;
        }
    } else {
        if (!read_record("cycle line", "ifffff", mcycle, eps, relax(1), relax(2), relax(3), relax(4))) return false;
        for (int p = 1; p <= n_patt; ++p) {
            if (qi::cry_pat(p)) continue;
            if (!read_record(of_pattern("range line", p), "fffff", range[0], range[1], range[2], range[3], range[4]))
                return false;
            set_range(p, range);
            if (!calculation_range_given(p, of_pattern("range line", p)) ||
                !simulation_range_within_back_scattering(p, of_pattern("range line", p)) ||
                !simulation_range_gives_points(p, of_pattern("range line", p)))
                return false;
        }
    }
    if (eps < 0.001f) eps = 0.01f;
    // The files again, for the range read since: their warnings were said
    // at the first reading.
    bool read = true;
    instrumental_resolution::read_again = true;
    for (int p = 1; p <= n_patt && read; ++p)
        if (ireso(p) != 0 && !read_resolution_file(p)) read = false;
    instrumental_resolution::read_again = false;
    if (!read) return false;
    // The range of a calculated pattern is known now: a pseudo-Voigt
    // resolution is told where its width goes below 0 within it (that of
    // observed data once its points are read).
    for (int p = 1; p <= n_patt; ++p)
        if (calculated_pattern(jobtyp(p)) && !qi::cry_pat(p))
            instrumental_resolution::warn_negative_pv_width(p, thmin(p), thmax(p));
    mcycle = std::max(mcycle, 1);
    return true;
}

bool read_background_and_excluded_regions() {
    if (icryg != 0) return true;
    for (int p = 1; p <= n_patt; ++p) {
        if (bkpos(p) <= 0.0f) bkpos(p) = (thmax(p) - thmin(p)) * 0.5f;
        if (qi::cry_pat(p)) continue;
        const int nb = nbckgd(p); // at most IBACP, checked after the job lines
        const bool points = (nb >= 2 && isbac(p) == 1) || (nb >= 6 && isbac(p) == -1);
        if (points) {
            for (int j = 1; j <= nb; ++j) {
                if (!read_record(ktr::format("(a,i0,a,i0)", "background point ", j, " of pattern ", p), "fff",
                                 pos(j, p), glb(13 + j, p), aglb(13 + j, p)))
                    return false;
                // The background between two points is interpolated from
                // the pair that brackets each profile point, found by
                // position: a list out of order (two lines swapped) would
                // give another background without a word.  Two points at
                // one position are a step of the interpolated background
                // (the interpolation takes the second from there on), but
                // the spline of a refined background (Nba of -6 or less)
                // divides by the distance of neighbouring points: it needs
                // them at distinct positions.
                const bool below = j > 1 && !(pos(j, p) >= pos(j - 1, p));
                const bool same = j > 1 && pos(j, p) == pos(j - 1, p);
                if (below || (same && isbac(p) == -1)) {
                    reader_error({}, ktr::format("(a,i0,a,i0,4a)", "background point ", j, " of pattern ", p,
                                                 " lies at ", ktr::trim(ktr::adjustl(ktr::format("(f14.4)", pos(j, p)))),
                                                 ", not above the point before it at ",
                                                 ktr::trim(ktr::adjustl(ktr::format("(f14.4)", pos(j - 1, p)))) +
                                                     (below ? ": the background points are listed by increasing position"
                                                            : ": the spline through the points of a refined background "
                                                              "(Nba below -5) needs them at distinct positions")));
                    return false;
                }
                if (std::fabs(aglb(13 + j, p)) > 0.5f) brefint(p) = true;
            }
        }
        for (int i = 1; i <= nexcrg(p); ++i) {
            if (!read_record(ktr::format("(a,i0,a,i0)", "excluded region ", i, " of pattern ", p), "ff",
                             alow(i, p), ahigh(i, p)))
                return false;
            // A region is the points from its start to its end: one whose
            // end lies below its start (the two typed the other way round),
            // or a limit that is not a finite number, would leave out no
            // point without a word: it is refused at its line.
            if (!std::isfinite(alow(i, p)) || !std::isfinite(ahigh(i, p)) || !(ahigh(i, p) >= alow(i, p))) {
                reader_error({}, ktr::format("(a,i0,a,i0,a,g0.6,a,g0.6,a)", "excluded region ", i, " of pattern ", p,
                                             " runs from ", alow(i, p), " to ", ahigh(i, p),
                                             ": a region is its start and its end, two finite numbers, the end not "
                                             "below the start"));
                return false;
            }
        }
        // "backgd": the intensities of the points outside the excluded
        // regions are refined; FIX, applied after VARY, wins.
        if (vary_comm(p) && ktr::index(vary_command(p).view(), "backgd") > 0) {
            for (int j = 1; j <= nb; ++j) {
                bool excluded = false;
                for (int i = 1; i <= nexcrg(p) && !excluded; ++i)
                    excluded = alow(i, p) <= pos(j, p) && pos(j, p) <= ahigh(i, p);
                if (!excluded && std::fabs(aglb(13 + j, p)) < 0.05f) aglb(13 + j, p) = 1.0f;
            }
            brefint(p) = true;
        }
        if (fix_comm(p) && ktr::index(fix_command(p).view(), "backgd") > 0) {
            for (int j = 1; j <= nb; ++j) aglb(13 + j, p) = 0.0f;
            brefint(p) = false;
        }
    }
    return true;
}

bool read_extra_scattering_factors() {
    for (int p = 1; p <= n_patt; ++p) {
        const int nsc = nscat(p); // |Nsc| at most N_SPE, checked on the job line
        if (nsc == 0) continue;
        const bool neutrons = std::abs(jobtyp(p)) == 1 || std::abs(jobtyp(p)) == 3;
        for (int k = 1; k <= std::abs(nsc); ++k) {
            const std::string species = ktr::format("(a,i0,a,i0)", "scattering factor ", k, " of pattern ", p);
            if (!read_record(species, "4ffi", nam(k, p), dfp(k, p), dfpp(k, p), ity(k, p))) return false;
            if (ity(k, p) == 0) {
                if (neutrons) continue; // a scattering length: nothing follows
                nam(k, p) = su::l_case(nam(k, p).view());
            }
            if (ity(k, p) == 2) continue;
            if (nsc < 0) {
                // Table: pairs up to the end pair -100; at most N_FORM - 1
                // pairs, so that the line after the last pair holds the end.
                for (int i = 1;; ++i) {
                    if (!read_record(ktr::format("(a,i0,2a)", "point ", i, " of the table of ", species), "ff",
                                     star(i, k, p), ac(i, k, p)))
                        return false;
                    if (std::fabs(star(i, k, p) + 100.0f) < 1.0e-4f) {
                        npsc(k, p) = i - 1;
                        break;
                    }
                    if (i == N_FORM) {
                        npsc(k, p) = N_FORM - 1;
                        reader_error({" Too many points in the table of a scattering factor "},
                                     ktr::format("(5a,i0,a)", "the table of ", species, " (", nam(k, p).trimmed(),
                                                 ") has more than ", N_FORM - 1, " points before its end pair -100"));
                        return false;
                    }
                }
            } else {
                // Coefficients; a line whose third value is 0 is an extra entry.
                for (int n = 1;; ++n) {
                    if (!read_record("coefficient line of " + species, "fffffffff", ac(1, k, p), ac(2, k, p),
                                     ac(3, k, p), ac(4, k, p), ac(5, k, p), ac(6, k, p), ac(7, k, p), ac(8, k, p),
                                     ac(9, k, p)))
                        return false;
                    if (std::fabs(ac(3, k, p)) > 1.0e-6f) break;
                    if (n > max_extra_entries) {
                        reader_error({" Too many scattering factor entries "},
                                     ktr::format("(3a,i0,a)", "the ", species, " has more than ", max_extra_entries,
                                                 " extra entries"));
                        return false;
                    }
                    posi(n, p) = ac(1, k, p);
                    scat(n, p) = ac(2, k, p);
                }
            }
        }
    }
    return true;
}

} // namespace read_pcr_mod
