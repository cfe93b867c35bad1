// qm_laue: the control-file block of a pattern with Uni = 10 (Laue or
// multiphase single-crystal intensities), read and written back.
//
// The block: the header (sets, spectrum kind, absorption model, efficiency
// model, sin(theta)/lambda range and step), the names of the intensity files,
// the VARY and FIX lines of the pattern, the incident spectrum (Chebyshev
// coefficients, a histogram file or a table of points), the absorption and
// the detector-efficiency coefficients.  The coefficients live in the
// pattern's global parameter slots glb/aglb: 1-12 efficiency, 13-16 (or
// 13-18) absorption, 17-40 absorption Chebyshev terms, 41-100 the Chebyshev
// spectrum or 41-40+n the flux values of a table of n points.
#include <algorithm>
#include <cmath>
#include <string>

#include "laue/QM_Laue.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Write.h"
#include "io/QM_InOut.h"

namespace qm_laue {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace rp = read_pcr_mod;
namespace qi = quelmark_inout;
using namespace quelmark_params;

namespace {

// The most data sets of a pattern: the scale groups 1 .. 24 of the sets.
constexpr int max_sets = 24;

std::string of_pattern(std::string_view what, int p) { return ktr::format("(2a,i0)", what, " of pattern ", p); }

std::string trimmed_left(std::string s) {
    const std::size_t a = s.find_first_not_of(' ');
    s = a == std::string::npos ? std::string() : s.substr(a);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool is_comment(const std::string& s) { return !s.empty() && (s[0] == '!' || s[0] == '#'); }

// The first pattern of the reading with Uni = 10.
bool first_laue_pattern(int p) {
    for (int q = 1; q < p; ++q)
        if (ixunit(q) == 10) return false;
    return true;
}

// laue_files sized for n sets of pattern p: the first Laue pattern of a
// reading allocates the names afresh, a later one that needs more sets
// enlarges them keeping the names read before.
void size_file_names(int p, int n) {
    const int want = std::max(n, 1);
    if (first_laue_pattern(p) || !laue_files.allocated()) {
        laue_files.deallocate();
        laue_files.allocate(1, want, 1, NPATT);
        laue_allocated = true;
        return;
    }
    const int have = static_cast<int>(laue_files.ubound(1));
    if (want <= have) return;
    array2<fstring<80>> keep{"laue_files_kept"};
    keep.allocate(1, have, 1, NPATT);
    for (int j = 1; j <= NPATT; ++j)
        for (int k = 1; k <= have; ++k) keep(k, j) = laue_files(k, j);
    laue_files.deallocate();
    laue_files.allocate(1, want, 1, NPATT);
    for (int j = 1; j <= NPATT; ++j)
        for (int k = 1; k <= have; ++k) laue_files(k, j) = keep(k, j);
}

// One raw line of the block, left-adjusted; comment lines (! or #) skipped.
// False at the end of the file or on a read error.
bool name_line(std::string& line) {
    for (;;) {
        std::string raw;
        const int st = rp::next_raw_line(raw);
        if (st != 0) return false;
        line = trimmed_left(raw);
        if (line.size() > 80) line.resize(80);
        if (!is_comment(line)) return true;
    }
}

bool file_names(int p) {
    for (int k = 1; k <= n_lsets(p); ++k) {
        std::string name;
        if (!name_line(name)) {
            rp::reader_error(
                {ktr::format("(a,i3)", " Error reading the names of Laue reflections files of pattern ", p)},
                             of_pattern("name of intensity file " + std::to_string(k), p));
            return false;
        }
        laue_files(k, p) = name;
        if (!ktr::file_exists(name)) {
            rp::reader_error(
                {ktr::format("(3a,i3)", " The LAUE reflection file: ", name, " does not exist! -> Pattern#", p)},
                             of_pattern("name of intensity file " + std::to_string(k), p));
            return false;
        }
    }
    return true;
}

bool histogram_name(int p) {
    for (;;) {
        std::string line;
        if (!name_line(line)) {
            rp::reader_error(
                {ktr::format("(a,i3)", " Error reading the name of Flux vs. wavelength histogram file of pattern ", p)},
                of_pattern("W_HISTOGRAM line", p));
            return false;
        }
        const std::size_t at = line.find("W_HISTOGRAM");
        if (at == std::string::npos) continue;
        const std::string name = trimmed_left(line.substr(at + 11));
        laue_histogram(p) = name;
        if (!ktr::file_exists(name)) {
            rp::reader_error(
                {ktr::format("(3a,i3)", " The F(L) histogram file: ", name, " does not exist! -> Pattern#", p)},
                             of_pattern("W_HISTOGRAM line", p));
            return false;
        }
        return true;
    }
}

// Six values of slots k0 .. k0+5 (codes when code is true).
bool six_slots(std::string_view what, int p, int k0, bool code) {
    auto& t = code ? aglb : glb;
    return rp::read_record(what, "ffffff", t(k0, p), t(k0 + 1, p), t(k0 + 2, p), t(k0 + 3, p), t(k0 + 4, p),
                           t(k0 + 5, p));
}

bool spectrum(int p) {
    lambda_min(p) = 0.0f;
    lambda_max(p) = 0.0f;
    const int kind = n_lambd(p);
    if (kind == 0) return true;
    if (kind == 1) {
        if (!rp::read_record(of_pattern("spectrum range line", p), "fff", lambda_min(p), lambda_max(p), lambda_norm(p)))
            return false;
        for (int r = 0; r < 10; ++r)
            if (!six_slots(of_pattern("spectrum Chebyshev line " + std::to_string(r + 1), p), p, 41 + 6 * r, false))
                return false;
        return true;
    }
    if (kind == 2) return histogram_name(p);
    for (int i = 1; i <= kind; ++i) {
        const std::string what = of_pattern("spectrum point " + std::to_string(i), p);
        if (!rp::read_record(what, "fff", pos(i, p), glb(40 + i, p), aglb(40 + i, p))) return false;
        // The table is interpolated by bisection: its wavelengths increase.
        if (i > 1 && !(pos(i, p) > pos(i - 1, p))) {
            rp::reader_error({ktr::format("(a,i0,a)", " The wavelengths of the incident-spectrum table of pattern ", p,
                                          " must increase")},
                             what);
            return false;
        }
    }
    lambda_min(p) = pos(1, p);
    lambda_max(p) = pos(kind, p);
    return true;
}

// The codes of an absorption codes line (slots 13 .. 12 + n): the
// intensities take no absorption factor (transmission 1), so a coefficient
// freed there would be a parameter that changes nothing, a singular normal
// matrix.  The codes are kept as the file gives them, for the rewritten
// file, and none is refined; a line that frees any is reported, naming the
// file and the line.
void kept_absorption_codes(int p, int n, std::string_view what) {
    int freed = 0;
    for (int k = 1; k <= 6; ++k) {
        laue_abs_codes(k, p) = k <= n ? aglb(12 + k, p) : 0.0f;
        if (k <= n && aglb(12 + k, p) != 0.0f) ++freed;
        if (k <= n) aglb(12 + k, p) = 0.0f;
    }
    if (freed == 0) return;
    qi::mess_cons(ktr::format("(3a,i0,a,i0,a)", " => The ", what, " frees ", freed,
                              " of its coefficients: the absorption of pattern ", p,
                              " is not calculated (transmission 1): its coefficients change nothing; they are not "
                              "refined"));
    qi::mess_cons(rp::position_line(what, rp::current_line()));
}

bool absorption(int p) {
    if (n_labs(p) == 1) {
        if (!rp::read_record(of_pattern("absorption line", p), "ffff", glb(13, p), glb(14, p), glb(15, p), glb(16, p)))
            return false;
        const std::string codes = of_pattern("absorption codes line", p);
        if (!rp::read_record(codes, "ffff", aglb(13, p), aglb(14, p), aglb(15, p), aglb(16, p))) return false;
        kept_absorption_codes(p, 4, codes);
        for (int r = 0; r < 4; ++r)
            if (!six_slots(of_pattern("absorption Chebyshev line " + std::to_string(r + 1), p), p, 17 + 6 * r, false))
                return false;
    } else if (n_labs(p) == 2) {
        if (!six_slots(of_pattern("pseudo-spherical absorption line", p), p, 13, false)) return false;
        const std::string codes = of_pattern("pseudo-spherical absorption codes line", p);
        if (!six_slots(codes, p, 13, true)) return false;
        kept_absorption_codes(p, 6, codes);
    }
    return true;
}

bool efficiency(int p) {
    if (n_leff(p) != 1) return true;
    return six_slots(of_pattern("efficiency line 1", p), p, 1, false) &&
           six_slots(of_pattern("efficiency line 2", p), p, 7, false);
}

// The integer that directly follows the keyword in the text; false when
// the keyword is absent or no integer reads there.
bool keyword_number(const std::string& text, std::string_view key, int& n) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return false;
    std::string rest = text.substr(at + key.size());
    const std::size_t end = rest.find_first_of(" ,\t");
    if (end != std::string::npos) rest.resize(end);
    if (rest.empty()) return false;
    int v = 0;
    if (!rp::read_free_values(rest, v)) return false;
    n = v;
    return true;
}

// A keyword number that goes beyond its slots stops the reading.  The
// keywords are applied once the whole block is read, when the number of
// the VARY or FIX line is no longer known: the position names the file and
// the instruction line of the pattern, not the last line read.
bool keyword_range(int p, std::string_view line_kind, std::string_view key, int n, int lo, int hi) {
    if (n >= lo && n <= hi) return true;
    rp::reader_error({ktr::format("(5a,i0,a,i0,a,i0)", " The ", line_kind, " keyword ", key, " asks for ", n,
                                  " coefficients; it takes ", lo, " to ", hi)},
                     of_pattern(std::string(line_kind) + " line", p), 0);
    return false;
}

// The refinable coefficients of the incident spectrum of pattern p: 60 of
// the Chebyshev kind, one per point of a table, none for a constant
// spectrum or a fixed histogram.
int spectrum_slots(int p) {
    const int kind = n_lambd(p);
    if (kind == 1) return max_spectrum_cheb;
    return kind >= 3 ? kind : 0;
}

// A VARY keyword that names coefficients the pattern's models do not have
// (a monochromatic multiphase pattern has no Laue corrections at all) would
// free parameters that change nothing, a singular normal matrix: the
// keyword is skipped with a message naming the file and the VARY line.
void skipped_keyword(int p, std::string_view key, int n, std::string_view why, std::string_view line_kind = "VARY") {
    qi::mess_cons(ktr::format("(5a,i0,2a)", " => The ", line_kind, " keyword ", key, " asks for ", n,
                              " coefficients: ", why) +
                  "; it is ignored");
    qi::mess_cons(rp::position_line(of_pattern(std::string(line_kind) + " line", p), 0));
}

bool keywords(int p) {
    if (rp::vary_comm(p)) {
        const std::string text(rp::vary_command(p).trimmed());
        const bool mono = n_lambd(p) == 0 && n_labs(p) == 0 && n_leff(p) == 0;
        auto pattern_text = [p] { return ktr::format("(a,i0)", "pattern ", p); };
        int n = 0;
        if (keyword_number(text, "eff_", n)) {
            if (n_leff(p) != 1)
                skipped_keyword(p, "eff_", n,
                                mono ? pattern_text() + " is a monochromatic pattern without Laue corrections"
                                     : "the detector efficiency of " + pattern_text() + " has no coefficients");
            else
                for (int j = 1; j <= std::min(n, 11); ++j)
                    if (std::fabs(aglb(j, p)) < 0.001f) aglb(j, p) = 1.0f;
        }
        if (keyword_number(text, "flux_", n)) {
            // A coefficient beyond those of the spectrum would be a parameter
            // that changes nothing (a singular normal matrix): refused.
            const int slots = spectrum_slots(p);
            if (n > slots) {
                rp::reader_error({slots > 0 ? ktr::format("(a,i0,a,i0,a,i0)", " The VARY keyword flux_ asks for ", n,
                                                          " coefficients; the incident spectrum of pattern ", p,
                                                          " has ", slots)
                                            : ktr::format("(a,i0,a,i0,a)", " The VARY keyword flux_ asks for ", n,
                                                          " coefficients; the incident spectrum of pattern ", p,
                                                          " has none to refine")},
                                 of_pattern("VARY line", p), 0);
                return false;
            }
            for (int j = 1; j <= std::min(n, max_spectrum_points); ++j)
                if (std::fabs(aglb(40 + j, p)) < 0.001f) aglb(40 + j, p) = 1.0f;
        }
        if (keyword_number(text, "abs_", n)) {
            if (!keyword_range(p, "VARY", "abs_", n, 1, max_abs_cheb)) return false;
            // The Chebyshev coefficients are those of absorption model 1;
            // the intensities take no absorption factor (transmission 1), so
            // those coefficients change nothing either and are not freed.
            skipped_keyword(p, "abs_", n,
                            mono             ? pattern_text() + " is a monochromatic pattern without Laue corrections"
                            : n_labs(p) != 1 ? ktr::format("(a,i0)", "the absorption model of " + pattern_text() +
                                                                         " has no Chebyshev coefficients: it is ",
                                                           n_labs(p))
                                             : "the absorption of " + pattern_text() +
                                                   " is not calculated (transmission 1): its coefficients change "
                                                   "nothing");
        }
        if (text.find("multiphase") != std::string::npos) multi_phase(p) = true;
    }
    if (rp::fix_comm(p)) {
        const std::string text(rp::fix_command(p).trimmed());
        int n = 0;
        if (keyword_number(text, "flux_", n)) {
            if (!keyword_range(p, "FIX", "flux_", n, 1, max_spectrum_points)) return false;
            for (int k = 40 + n; k <= NGL; ++k) aglb(k, p) = 0.0f;
        }
        if (keyword_number(text, "abs_", n)) {
            if (!keyword_range(p, "FIX", "abs_", n, 1, max_abs_cheb)) return false;
            // Slots 17 and 18 hold the last two pseudo-spherical
            // coefficients of absorption model 2: their codes are the
            // file's, not Chebyshev ones to clear.
            if (n_labs(p) == 2) {
                skipped_keyword(p, "abs_", n,
                                ktr::format("(a,i0,a)", "the absorption model of pattern ", p,
                                            " has no Chebyshev coefficients: it is 2"),
                                "FIX");
            } else {
                for (int k = 16 + n; k <= 28; ++k) aglb(k, p) = 0.0f;
                for (int k = 28 + n; k <= 40; ++k) aglb(k, p) = 0.0f;
            }
        }
    }
    return true;
}

// The counts of the header line beyond what the block's slots and the
// scale groups hold.
bool header_checks(int p, int line) {
    const std::string what = of_pattern("Laue header line", p);
    if (n_lsets(p) < 1 || n_lsets(p) > max_sets) {
        rp::reader_error({ktr::format("(a,i0,a,i0)", " The number of data sets (intensity files) is ", n_lsets(p),
                                      "; it must be 1 to ", max_sets)},
                         what, line);
        return false;
    }
    // The sin(theta)/lambda range sizes the independent reflections of the
    // phases (a shell of volume 4 pi/3 (2 s)^3 in reciprocal space): a
    // range beyond any measurable d-spacing would size them past memory.
    const float lo = thmin(p), hi = thmax(p), delta = delta_sintl(p);
    std::string wrong;
    if (!(lo >= 0.0f) || !std::isfinite(lo))
        wrong = ktr::format("(a,g0.6,a)", " SinTheta/L(min) = ", lo, " must be a number of 0 or more");
    else if (!(hi <= max_sintl))
        wrong = ktr::format("(a,g0.6,a,f0.1,a)", " SinTheta/L(max) = ", hi, " lies beyond ", max_sintl,
                            " reciprocal angstroms, the limit that the lists of independent reflections are sized "
                            "for (d-spacings down to 0.1 angstrom)");
    else if (!(hi > lo))
        wrong = ktr::format("(2(a,g0.6))", " SinTheta/L(max) = ", hi, " must lie above SinTheta/L(min) = ", lo);
    if (!wrong.empty()) {
        rp::reader_error({wrong}, what, line);
        return false;
    }
    if (!std::isfinite(delta)) {
        rp::reader_error({ktr::format("(a,g0.6,a)", " The width Delta(SinT/Lamb) = ", delta, " is not a finite number")},
                         what, line);
        return false;
    }
    const int k = n_lambd(p);
    if (k < 0 || (k >= 3 && k > max_spectrum_points)) {
        rp::reader_error({ktr::format("(a,i0,a,i0,a)", " The incident-spectrum kind (Inc_Spect.) is ", k,
                                      "; it must be 0, 1, 2 or a table of 3 to ", max_spectrum_points, " points")},
                         what, line);
        return false;
    }
    return true;
}

} // namespace

void read_laue_global_parameters(int p) {
    su::ierr_fmt = 0;
    // A new reading is a new run: the Laue data of an earlier run go.
    if (first_laue_pattern(p)) start_laue_run();
    if (!rp::read_record(of_pattern("Laue header line", p), "iiiifff", n_lsets(p), n_lambd(p), n_labs(p), n_leff(p),
                         thmin(p), thmax(p), delta_sintl(p)))
        return;
    header_line(p) = rp::current_line();
    if (!header_checks(p, header_line(p))) return;
    if (delta_sintl(p) <= 1.0e-6f) delta_sintl(p) = 0.01f;
    size_file_names(p, n_lsets(p));
    for (int k = 1; k <= static_cast<int>(laue_files.ubound(1)); ++k) laue_files(k, p) = "";
    multi_phase(p) = false;
    if (!file_names(p)) return;
    rp::reading_vary_fix_instructions(p);
    if (su::ierr_fmt != 0) return;
    if (!spectrum(p) || !absorption(p) || !efficiency(p)) return;
    keywords(p);
}

// ---- the writer -----------------------------------------------------------------------------------

namespace {

void six_values(rp::pcr_text& out, int j, int k0) {
    rp::pcr_record r = out.rec();
    for (int k = k0; k < k0 + 6; ++k) r.f(glb(k, j), 12, 5);
    r.end();
}

float code_of(int k, int j) { return rp::file_code(aglb(k, j), lglb(k, j)); }

} // namespace

void write_laue_block(rp::pcr_text& out, int j) {
    const bool mono = n_lambd(j) == 0 && n_labs(j) == 0 && n_leff(j) == 0;
    if (mono) {
        out.line("!   Information about Monochromatic multiphasic single crystals");
        out.line("! SXtal_Sets  Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)");
    } else {
        out.line("!   Information about Laue patterns");
        out.line("! Laue_Sets   Inc_Spect. Abs_Model  Det_Eff  SinTheta/L(min)   SinTheta/L(max)    Delta(SinT/Lamb)");
    }
    out.rec()
        .i(n_lsets(j), 10).i(n_lambd(j), 10).i(n_labs(j), 10).i(n_leff(j), 10)
        .f(thmin(j), 17, 5).f(thmax(j), 17, 5).f(delta_sintl(j), 17, 5)
        .end();
    out.line("!   List of Intensity files:");
    for (int i = 1; i <= n_lsets(j); ++i) out.line("     " + std::string(laue_files(i, j).trimmed()));
    if (rp::vary_comm(j)) {
        out.separator();
        out.line(rp::vary_command(j).trimmed());
    }
    if (rp::fix_comm(j)) {
        out.line(rp::fix_command(j).trimmed());
        out.separator();
    }
    const int kind = n_lambd(j);
    if (kind == 1) {
        out.separator();
        out.line("! Chebychev coefficients for modelling the incident spectrum (up to 60 values) ");
        out.line("! Codes are hidden, for refining use: VARY flux_n (max: VARY flux_60)");
        out.line("!   Lambda_min     Lambda_max    Lambda_norm");
        out.rec().f(lambda_min(j), 15, 5).f(lambda_max(j), 15, 5).f(lambda_norm(j), 15, 5).end();
        out.separator();
        for (int r = 0; r < 10; ++r) six_values(out, j, 41 + 6 * r);
    } else if (kind == 2) {
        out.line("! The incident spectrum is fixed and stored in the file below");
        out.line("W_HISTOGRAM  " + std::string(laue_histogram(j).trimmed()));
        out.separator();
    } else if (kind != 0) {
        out.separator();
        out.line("! Histogram coefficients for interpolating the incident spectrum ");
        out.line("!    Wavelength         Flux             Code");
        for (int k = 1; k <= kind; ++k)
            out.rec().f(pos(k, j), 15, 5).f(glb(40 + k, j), 15, 5).f(code_of(40 + k, j), 15, 2).end();
    }
    if (n_labs(j) == 1) {
        out.separator();
        out.line("! Coefficients for modelling the absorption correction");
        out.line("! A, B, C, D coefficients (exponential) and codes");
        rp::pcr_record v = out.rec();
        for (int k = 13; k <= 16; ++k) v.f(glb(k, j), 12, 5);
        v.end();
        rp::pcr_record c = out.rec();
        for (int k = 1; k <= 4; ++k) c.f(laue_abs_codes(k, j), 12, 2);
        c.end();
        out.line("! Absorption Chebychev coefficients for horizontal variable ");
        out.line("! Codes are hidden, for refining use: VARY abs_n (max: VARY abs_12)");
        six_values(out, j, 17);
        six_values(out, j, 23);
        out.line("! Absorption Chebychev coefficients for vertical variable ");
        six_values(out, j, 29);
        six_values(out, j, 35);
        out.separator();
    } else if (n_labs(j) == 2) {
        out.separator();
        out.line("! Absorption Coefficients for pseudo-spherical correction ");
        six_values(out, j, 13);
        rp::pcr_record c = out.rec();
        for (int k = 1; k <= 6; ++k) c.f(laue_abs_codes(k, j), 12, 2);
        c.end();
    }
    if (n_leff(j) == 1) {
        out.separator();
        out.line("! Detector Efficiency correction coefficients ... (codes hidden, use VARY eff_n)");
        if (jobtyp(j) == 0 || jobtyp(j) == 2) out.line("! The First coefficient is the synchrotron polarisation: rho ");
        six_values(out, j, 1);
        six_values(out, j, 7);
    }
}

} // namespace qm_laue
