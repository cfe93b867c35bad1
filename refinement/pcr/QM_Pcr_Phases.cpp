// read_pcr_mod::read_phases: the second half of the control file.  The
// refined-parameter count line, the shift line of every powder pattern with
// its microabsorption, additional-background-profile and background
// coefficient lines, then every phase (header, atoms, profile block, soft
// restraints), and the closing blocks (QM_Pcr_Closing.cpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "math/KRSL_Math_General.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "pcr/QM_Pcr.h"
#include "pcr/QM_Pcr_Sections.h"
#include "peaks/QM_Irf.h"

namespace read_pcr_mod {

namespace ktr = krsl_text_records;
namespace su = krsl_string_utilities;
namespace qi = quelmark_inout;
using namespace quelmark_params;

std::string of_phase(std::string_view record, int iph) {
    return std::string(record) + " of phase " + i0(iph);
}
std::string of_phase_pattern(std::string_view record, int iph, int ipat) {
    return std::string(record) + " of phase " + i0(iph) + " in pattern " + i0(ipat);
}

bool contains(std::string_view text, std::string_view key) { return ktr::index(text, key) > 0; }
void free_code(float& code, float unset) {
    if (std::fabs(code) < unset) code = 1.0f;
}

namespace {

// The background values of a pattern: the slots after the thirteen first
// ones up to those of the additional background profiles (391 .. 400).
constexpr int first_background_slot = 14;
constexpr int last_background_slot = 390;
constexpr int max_background_values = last_background_slot - first_background_slot + 1;

// Applies the VARY and FIX keyword of pattern p to the code: VARY frees an
// unset code (|code| < 0.001), FIX then fixes it.
void vary_fix(int p, std::string_view key, float& code, bool fix_too = true) {
    if (vary_comm(p) && contains(vary_command(p).view(), key)) free_code(code, 0.001f);
    if (fix_too && fix_comm(p) && contains(fix_command(p).view(), key)) code = 0.0f;
}

// A line of value and code pairs into the slots of glb and aglb, then the
// values in extra.
bool read_pattern_pairs(std::string_view what, std::string_view fields, int p, std::initializer_list<int> slots,
                        item_list extra = {}) {
    item_list items;
    for (int k : slots) add_items(items, glb(k, p), aglb(k, p));
    items.insert(items.end(), extra.begin(), extra.end());
    return read_record_list(what, fields, items);
}

// A line of values, then a line of codes, for the slots first .. first + n - 1.
bool read_pattern_value_code_lines(std::string_view what, int p, int first, int n) {
    const std::string fields(static_cast<std::size_t>(n), 'f');
    item_list values, codes;
    for (int k = first; k < first + n; ++k) {
        add_items(values, glb(k, p));
        add_items(codes, aglb(k, p));
    }
    if (!read_record_list(std::string(what) + " (values)", fields, values)) return false;
    const int values_held = leading_numbers();
    const std::string codes_record = std::string(what) + " (codes)";
    if (!read_record_list(codes_record, fields, codes)) return false;
    warn_codes_beyond(codes_record, std::max(n, values_held));
    return true;
}

// The shift line of a time-of-flight pattern with its own layout: 9 or 7
// numbers, told apart by a look at the line.
bool tof_shift_line(int p) {
    const std::string what = of_pattern("shift line", p);
    std::string line;
    if (!first_raw_line_after_comments(line, what)) return false;
    su::getword(line, words, icount);
    if (icount != 7 && icount != 9) {
        reader_error({"  Error reading the items: zero, code, dtt1, code, dtt2, code ..."},
                     "the " + what + " has " + ktr::counted(icount, "item", "items") + "; it has 7, or 9 with dtt_1overd");
        return false;
    }
    give_back();
    if (icount == 9) return read_pattern_pairs(what, "fffffffff", p, {1, 2, 3, 4}, item_list{ktr::detail::in_of(glb(9, p))});
    if (!read_pattern_pairs(what, "fffffff", p, {1, 2, 3}, item_list{ktr::detail::in_of(glb(9, p))})) return false;
    glb(4, p) = 0.0f;
    aglb(4, p) = 0.0f;
    return true;
}

bool shift_line(int p) {
    const bool tof_layout = ixunit(p) == 1 && nprof(p) != 10;
    if (tof_layout) {
        if (!tof_shift_line(p)) return false;
    } else if (!read_pattern_pairs(of_pattern("shift line", p), "ffffffffi", p,
                                   {1, 2, 3, 9}, item_list{ktr::detail::in_of(iglmore(p))})) {
        return false;
    }
    // Every VARY keyword before every FIX keyword, so that FIX wins.
    struct key_slot {
        std::string_view key;
        int slot;
        bool fix;
    };
    const key_slot keys[] = {{"zero", 1, true},       {"sycos", 2, true}, {"dtt1", 2, true},
                             {"sysin", 3, true},      {"dtt2", 3, true},
                             {"dtt_1overd", 4, nprof(p) != 10}};
    if (vary_comm(p))
        for (const key_slot& k : keys)
            if (contains(vary_command(p).view(), k.key)) free_code(aglb(k.slot, p), 0.001f);
    if (fix_comm(p))
        for (const key_slot& k : keys)
            if (k.fix && contains(fix_command(p).view(), k.key)) aglb(k.slot, p) = 0.0f;
    return true;
}

// The conversion constants of a time-of-flight or energy pattern.
bool conversion_constants(int p) {
    if (ixunit(p) != 1 && ixunit(p) != 2) return true;
    dtt1(p) = glb(2, p) + dtt1_i(p);
    dtt2(p) = glb(3, p) + dtt2_i(p);
    if (nprof(p) != 10) dtt_1overd(p) = glb(4, p) + dtt_1overd_i(p);
    // The bank angle of the resolution file (its TWOTH line) replaces the
    // one of the control file.
    const bool bank_of_resolution_file = ireso(p) == 1 || ireso(p) == 5 || ireso(p) == 6;
    if (bank_of_resolution_file) glb(9, p) = toftet_i(p);
    // The bank is at a scattering angle above 0 (2theta in degrees, or
    // 2 sin(theta) up to 2).  In time of flight at 0 the Lorentz factor
    // sin(theta) makes every intensity 0 (a simulation of background alone
    // with exit status 0, a refinement that ends on a singular matrix),
    // below it negative: refused at the shift line, naming the TWOTH line of
    // the resolution file where the angle is its own, or that the file has
    // none (the angle is then 0).  An
    // energy-dispersive pattern takes the angle only for the constant
    // E d = hc / (2 sin theta) when Dtt1 is not given (Res 0); with its own
    // Dtt1 the angle enters no intensity, and a stored job may hold 0
    // there.  (A value that is no finite number has its own refusal.)
    const bool calibration_from_bank = ixunit(p) == 2 && ireso(p) == 0 && dtt1(p) <= 1.0e-6f;
    if ((ixunit(p) == 1 || calibration_from_bank) && std::isfinite(glb(9, p)) && !(glb(9, p) > 0.0f)) {
        const std::string resolution_file = "resolution file " + qi::fileres(p).trimmed();
        // (a resolution file without a TWOTH line gives the bank no angle:
        // named as such, there is no line of it to look at)
        if (bank_of_resolution_file && !instrumental_resolution::twoth_g(p)) {
            reader_error({}, "the " + of_pattern(resolution_file, p) +
                                 " has no TWOTH line, which gives the bank angle with Res 1, 5 or 6: the bank is at "
                                 "a scattering angle above 0 (2theta in degrees, or 2 sin(theta) up to 2)");
            return false;
        }
        const std::string record = of_pattern(bank_of_resolution_file ? "TWOTH line of the " + resolution_file : "shift line", p);
        return real_refused(glb(9, p), record, "2ThetaBank",
                            "the bank is at a scattering angle above 0 (2theta in degrees, or 2 sin(theta) up to 2)");
    }
    if (glb(9, p) > 2.0f) {
        // An angle in degrees: kept as 2 sin(theta) of the bank.
        toftet(p) = glb(9, p);
        glb(9, p) = 2.0f * krsl_math_general::sind_sp(glb(9, p) / 2.0f);
    } else {
        toftet(p) = 2.0f * krsl_math_general::asind_sp(glb(9, p) / 2.0f);
    }
    aglb(9, p) = 0.0f;
    if (calibration_from_bank && glb(9, p) >= 0.001f) {
        // Energy dispersion, E d = hc / (2 sin theta), hc = 12.398419 keV A.
        dtt1(p) = 12.398419f / glb(9, p);
        glb(2, p) = dtt1(p);
    }
    if (nprof(p) == 10) {
        if (!read_pattern_value_code_lines(of_pattern("thermal-region line", p), p,
                                           4, 5))
            return false;
        static constexpr std::string_view keys[] = {"Zt", "dtt1t", "dtt2t", "xcross", "width"};
        for (int k = 0; k < 5; ++k) vary_fix(p, keys[k], aglb(4 + k, p));
        dtt1t(p) = glb(5, p) + dtt1t_i(p);
        dtt2t(p) = glb(6, p) + dtt2t_i(p);
    }
    return true;
}

bool microabsorption(int p) {
    if (iglmore(p) != 1 && iglmore(p) != 3) return true;
    if (!read_pattern_pairs(of_pattern("microabsorption line", p), "ffffff", p, {10, 11, 12}))
        return false;
    static constexpr std::string_view keys[] = {"P0", "Cp", "Tau"};
    for (int k = 0; k < 3; ++k)
        if (vary_comm(p) && contains(vary_command(p).view(), keys[k])) free_code(aglb(10 + k, p), 0.001f);
    if (fix_comm(p)) {
        if (contains(fix_command(p).view(), "Microabs"))
            for (int k = 10; k <= 12; ++k) aglb(k, p) = 0.0f;
        for (int k = 0; k < 3; ++k)
            if (contains(fix_command(p).view(), keys[k])) aglb(10 + k, p) = 0.0f;
    }
    return true;
}

bool background_profiles(int p) {
    for (long k = 1; k <= 10; ++k) qi::file_bpr(k, p).clear();
    if (iglmore(p) != 2 && iglmore(p) != 3) return true;
    const std::string what = of_pattern("line of the additional background profiles", p);
    int n = 0;
    float v[10] = {};
    if (!read_record(what, "iffffffffff", n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]))
        return false;
    if (n < 0 || n > 10) {
        reader_error({" Too many profiles contributing to background of pattern# " + ktr::format("(i3)", p)},
                     "the " + what + " gives " + i0(n) + " profiles; a pattern has 0 to 10");
        return false;
    }
    nbk_pr(p) = n;
    for (int k = 1; k <= n; ++k) glb(390 + k, p) = v[k - 1];
    item_list codes;
    for (int k = 1; k <= 10; ++k) add_items(codes, k <= n ? aglb(390 + k, p) : v[k - 1]);
    if (!read_record_list(of_pattern("codes of the additional background profiles", p), "ffffffffff", codes))
        return false;
    for (int k = 1; k <= n; ++k) vary_fix(p, "add_back", aglb(390 + k, p));
    // An optional marker line holding "Codes": the profile names follow.
    std::string line;
    const int st = next_raw_line(line, raw_text::as_read);
    if (st != 0 && st != raw_line_too_long) {
        raw_line_error(st, of_pattern("line after the codes of the additional background profiles", p));
        return false;
    }
    if (!contains(line, "Codes")) {
        give_back();
        return true;
    }
    fixed_array1<fstring<9>, 1, 10> names;
    if (!read_record(of_pattern("names of the additional background profiles", p), "9999999999", names(1), names(2),
                     names(3), names(4), names(5), names(6), names(7), names(8), names(9), names(10)))
        return false;
    for (int k = 1; k <= n; ++k) qi::file_bpr(k, p) = names(k);
    return true;
}

// The pair of lines (values, codes) of six background slots from first,
// named in the messages by the coefficients as the user counts them, from
// number (the first line of coefficients holds 1 to 6).
bool background_pair(int p, int first, int number) {
    return read_pattern_value_code_lines(of_pattern("background coefficients " + i0(number) + " to " +
                                                        i0(number + 5),
                                                    p),
                                         p, first, 6);
}

// One raw line: true (the line given back) when its first column is not
// "!", false when it is a comment line, which is consumed.
bool more_pairs_follow(int p, bool& ok) {
    std::string line;
    const int st = next_raw_line(line, raw_text::as_read);
    if (st != 0 && st != raw_line_too_long) {
        raw_line_error(st, of_pattern("line after the background coefficients", p));
        ok = false;
        return false;
    }
    ok = true;
    if (comment_line(line)) return false;
    give_back();
    return true;
}

// The Fourier-filtered background: Window and Cycles, or Window alone.
bool fourier_filter_line(int p) {
    const std::string what = of_pattern("Fourier-filter background line", p);
    // A value held from the line before is refused first: a failure of the
    // read of two values below is taken for the form of one, which reads the
    // line again (and would read the line before in place of this one).
    if (refuse_pending_value()) return false;
    if (!next_data_line(what, "fi")) {
        if (su::ierr_fmt < 0) return false; // the end of the file
        give_back();
        su::ierr_fmt = 0;
        su::init_findfmt(current_line());
        if (!read_record(what, "f", fwindow(p))) return false;
    } else if (!read_values(what, fwindow(p), win_cyc(p))) {
        return false;
    }
    if (win_cyc(p) == 0) win_cyc(p) = 1;
    return true;
}

bool background_coefficients(int p) {
    const int nba = isbac(p) * nbckgd(p); // as written on the job line
    bool ok = true;
    switch (nba) {
    case 0:
        ok = background_pair(p, 14, 1);
        break;
    case 1:
        for (int k = 14; k <= 17; ++k) aglb(k, p) = 0.0f;
        glb(14, p) = 1.0f;
        glb(15, p) = glb(16, p) = glb(17, p) = 0.0f;
        ok = read_pattern_value_code_lines(of_pattern("background coefficients 1 to 4", p), p, 14, 4);
        if (ok && glb(14, p) < 1.0e-10f) glb(14, p) = 1.0f;
        break;
    case -1:
        ok = background_pair(p, 14, 1) && background_pair(p, 26, 7);
        if (ok) {
            item_list values, codes;
            for (int k = 32; k <= 37; ++k) {
                add_items(values, glb(k, p));
                add_items(codes, aglb(k, p));
            }
            ok = read_record_list(of_pattern("Debye-like background terms (values)", p), "ffffff", values);
            if (ok)
                for (int k = 32; k <= 37; ++k)
                    if (glb(k, p) < 1.0e-5f) glb(k, p) = 1.0f;
            ok = ok && read_record_list(of_pattern("Debye-like background terms (codes)", p), "ffffff", codes);
        }
        break;
    case -2:
        ok = fourier_filter_line(p);
        break;
    case -3:
        ok = background_pair(p, 14, 1) && background_pair(p, 20, 7);
        break;
    case -4:
    case -5:
        ok = background_pair(p, 14, 1) && background_pair(p, 20, 7);
        if (ok && more_pairs_follow(p, ok)) {
            ok = background_pair(p, 26, 13);
            if (ok && nba == -5 && more_pairs_follow(p, ok)) ok = background_pair(p, 32, 19);
        }
        break;
    default: // background points (read with the pattern records) or no coefficients
        return true;
    }
    if (!ok) return false;
    // "back_n": the first n background coefficients.
    for (int pass = 0; pass < 2; ++pass) {
        const bool fix = pass == 1;
        if (!(fix ? fix_comm(p) : vary_comm(p))) continue;
        const std::string_view command = fix ? fix_command(p).view() : vary_command(p).view();
        const int at = ktr::index(command, "back_");
        if (at == 0) continue;
        int n = 0;
        if (!read_free_values(ktr::substr(command, at + 5, line_length), n) || n < 1) continue;
        n = std::min(n, max_background_values);
        for (int k = first_background_slot; k < first_background_slot + n; ++k) {
            if (fix) aglb(k, p) = 0.0f;
            else free_code(aglb(k, p), 0.001f);
        }
    }
    return true;
}

bool pattern_lines() {
    if (icryg != 0) return true;
    for (int p = 1; p <= n_patt; ++p) {
        if (qi::cry_pat(p)) continue;
        if (!shift_line(p) || !conversion_constants(p) || !microabsorption(p) || !background_profiles(p) ||
            !background_coefficients(p))
            return false;
    }
    return true;
}

// A restraint whose label names no atom of its phase, refused at its line.
void no_such_atom(const std::string& what, int iph, const std::string& label, int line) {
    reader_error({}, "the " + what + " names the atom " + label + ", but no atom of phase " + i0(iph) +
                         " is labelled so (labels are compared whole, case included)",
                 line);
}

// The rotation index of a soft restraint: a signed row of the library's
// table of rotations (1-24 the cubic family, 25-36 the hexagonal one; the
// sign multiplies the rotation), of the family of the phase's group.
bool restraint_operator(int s, int iph, const std::string& what) {
    const bool hexagonal = spgr(iph).numops > 0 && spgr(iph).hexa;
    const int lo = hexagonal ? 25 : 1, hi = hexagonal ? 36 : 24;
    if (magnitude(s) >= lo && magnitude(s) <= hi) return true;
    reader_error({}, "the " + what + " names rotation " + i0(s) + "; this phase takes +-" + i0(lo) + " to +-" +
                         i0(hi));
    return false;
}

// The atoms of the phase whose labels the restraints name: pointer m of
// restraint k (in the order of the atoms, a later atom of the same label
// replacing an earlier one until every atom of the restraint is found).
// A label that names no atom of the phase is refused at the restraint's
// line (lines(k)), naming the label: such a restraint would restrain
// nothing while its listing showed a calculated value of 0.
template <class Label, class Pointer>
bool resolve_labels(int iph, int count, int natoms_of, int first, const char* kind, const std::vector<int>& lines,
                    Label label, Pointer pointer) {
    for (int k = 1; k <= count; ++k) {
        std::vector<char> found(static_cast<std::size_t>(natoms_of) + 1, 0);
        for (int m = 1; m <= natoms_of; ++m) pointer(m, k) = 0;
        for (int j = 1; j <= natom(iph); ++j) {
            bool all = true;
            for (int m = 1; m <= natoms_of; ++m) all = all && found[static_cast<std::size_t>(m)];
            if (all) break;
            for (int m = 1; m <= natoms_of; ++m)
                if (atext(first + j).view() == label(m, k).view()) {
                    pointer(m, k) = first + j;
                    found[static_cast<std::size_t>(m)] = 1;
                }
        }
        for (int m = 1; m <= natoms_of; ++m)
            if (pointer(m, k) == 0) {
                no_such_atom(std::string(kind) + " restraint " + i0(k) + " of phase " + i0(iph), iph,
                             label(m, k).trimmed(), lines[static_cast<std::size_t>(k - 1)]);
                return false;
            }
    }
    return true;
}

// The soft distance, angle and moment restraints of phase iph: their lines
// after the profile block, and the atoms their labels name.
void read_constraint(int iph) {
    int first = 0;
    for (int p = 1; p < iph; ++p) first += natom(p);
    std::vector<int> lines;
    for (int k = 1; k <= ndic(iph); ++k) {
        const std::string what = "distance restraint " + i0(k) + " of phase " + i0(iph);
        if (!read_record(what, "66ifffff", catod(1, k, iph), catod(2, k, iph), isymc(k, iph), transl(1, k, iph),
                         transl(2, k, iph), transl(3, k, iph), dio(k, iph), sdio(k, iph)))
            return;
        lines.push_back(current_line());
        if (!restraint_operator(isymc(k, iph), iph, what)) return;
        if (sdio(k, iph) < 1.0e-8f) sdio(k, iph) = 1.0e-5f;
    }
    if (!resolve_labels(iph, ndic(iph), 2, first, "distance", lines,
                        [iph](int m, int k) -> fstring<6>& { return catod(m, k, iph); },
                        [iph](int m, int k) -> int& { return p_dis(m, k, iph); }))
        return;
    lines.clear();
    for (int k = 1; k <= nangc(iph); ++k) {
        const std::string what = "angle restraint " + i0(k) + " of phase " + i0(iph);
        if (!read_record(what, "444iiffffffff", catoa(1, k, iph), catoa(2, k, iph), catoa(3, k, iph),
                         isymca(1, k, iph), isymca(2, k, iph), transla(1, k, iph), transla(2, k, iph),
                         transla(3, k, iph), transla(4, k, iph), transla(5, k, iph), transla(6, k, iph), angl(k, iph),
                         scang(k, iph)))
            return;
        lines.push_back(current_line());
        if (!restraint_operator(isymca(1, k, iph), iph, what) || !restraint_operator(isymca(2, k, iph), iph, what))
            return;
        if (scang(k, iph) < 1.0e-7f) scang(k, iph) = 1.0e-4f;
    }
    if (!resolve_labels(iph, nangc(iph), 3, first, "angle", lines,
                        [iph](int m, int k) -> fstring<6>& { return catoa(m, k, iph); },
                        [iph](int m, int k) -> int& { return p_ang(m, k, iph); }))
        return;
    for (int k = 1; k <= nmagc(iph); ++k) {
        const std::string what = "moment restraint " + i0(k) + " of phase " + i0(iph);
        if (!read_record(what, "6ffe", cmatom(k, iph), smo(k, iph), ssmo(k, iph), cond_momc(k, iph))) return;
        if (!(ssmo(k, iph) > 0.0f)) {
            // Its weight is chi2 / sigma^2.
            reader_error({}, "the standard deviation of the " + what + " is not positive");
            return;
        }
        // The restraint holds the moment of every atom of the phase so
        // labelled: a label of none would restrain nothing.
        bool any = false;
        for (int j = 1; j <= natom(iph) && !any; ++j) any = atext(first + j).view() == cmatom(k, iph).view();
        if (!any) {
            no_such_atom(what, iph, cmatom(k, iph).trimmed(), current_line());
            return;
        }
    }
}

// A pattern that takes part in the refinement (flag 1 on the NPATT line)
// and to which no phase contributes has nothing to calculate: it is refused
// here, naming the NPATT line, rather than where its first cycle finds no
// reflection (which blamed its wavelength and the cells).
bool every_pattern_has_a_phase() {
    for (int p = 1; p <= n_patt; ++p) {
        if (affpat(p) == 0) continue;
        bool any = false;
        for (int iph = 1; iph <= nphase && !any; ++iph) any = jcontr(iph, p) != 0;
        if (any) continue;
        reader_error({}, ktr::format("(a,i0,a,i0,a)", "no phase contributes to pattern ", p,
                                     ", which takes part in the refinement (flag 1 on this line): give 1 for it on "
                                     "the line of the contributions to the patterns of a phase, or 0 for it here "
                                     "(the ", nphase, nphase == 1 ? " phase gives 0)" : " phases give 0)"),
                     npatt_line);
        return false;
    }
    return true;
}

} // namespace

void read_phases() {
    if (!read_record("refined-parameter count line", "i", maxs)) return;
    maxs_line = current_line();
    if (maxs < 0) {
        reader_error({}, ktr::format("(a,i0,a)", "the number of refined parameters is ", maxs,
                                     "; it cannot be negative"));
        return;
    }
    for (int p = 1; p <= n_patt; ++p)
        if (std::abs(jobtyp(p)) >= 2 && std::abs(jobtyp(p)) != 4) maxs = 0; // calculated, not refined
    if (!pattern_lines()) return;
    if (icryg == 4) {
        maxs = 0;
        nrell = 0;
    }
    slcons = false;
    num_refl.fill(0);
    icry = 0;
    // The run-wide records of the phase headers, set only by their keywords.
    generate_new_irf = false;
    cont_cell = cont_cell_type{};
    for (long k = 1; k <= magdom.size(); ++k) magdom(k) = magdom_type{};
    int nat = 0;
    for (int iph = 1; iph <= nphase; ++iph) {
        iform_fac(iph) = 0;
        mag_phase(iph) = 0;
        read_phcond(iph, nat);
        if (su::ierr_fmt != 0) return;
        const int kind = std::abs(jbt(iph));
        if ((kind != 2 && kind != 3) || (kind == 2 && natom(iph) != 0)) {
            read_phatom(iph, nat);
            if (su::ierr_fmt != 0) return;
        }
        read_phprof(iph);
        if (su::ierr_fmt != 0) return;
        read_constraint(iph);
        if (su::ierr_fmt != 0) return;
    }
    if (!every_pattern_has_a_phase()) return;
    read_closing_blocks();
}

} // namespace read_pcr_mod
