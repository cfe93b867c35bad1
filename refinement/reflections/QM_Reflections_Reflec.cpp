// reflections_mod: the reflection-file reader (reflec).  A phase's list read
// from a reflection file instead of generated: the file gives indices,
// satellite index and multiplicity of every reflection and, by its kind, a
// value, the structure factor or its phase; positions, widths and factors
// are those of the generator.
//
// A reflection file is outside input.  The phase number of a marker, the
// count of propagation vectors, their lines, every index, satellite index
// and multiplicity are checked where they are read; what cannot be used
// sets the error pair with "file, line N: what is wrong" (and the limit),
// and the list is then neither counted nor sorted.
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io_formats/KRSL_IO_Formats.h"
#include "math/KRSL_Math_General.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "text_records/KRSL_Text_Records.h"
#include "model/QM_Cellx.h"
#include "model/QM_Globals.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections.h"
#include "reflections/QM_Reflections_Fill.h"

namespace reflections_mod {

namespace ktr = krsl_text_records;
namespace qp = quelmark_params;
namespace qi = quelmark_inout;
namespace refl = krsl_reflections_utilities;
namespace mg = krsl_math_general;

namespace {

constexpr int lst = 7;       // the listing
constexpr int hkl_unit = 15; // the reflection file
constexpr std::size_t text_length = 132; // text lines are read into 132 characters
constexpr float half_deg_rad = 0.008726646f;
constexpr float four_pi = 12.566371f;

// The reading state: the file, the line just read.
struct reader_type {
    ktr::input_position_type pos;
    std::string line;
    // The next line into line (cut to 132 characters when as_text); false at
    // the end of the file or on a read error.
    bool next(bool as_text) {
        if (ktr::read_line(hkl_unit, line) != 0) return false;
        ++pos.line;
        if (as_text && line.size() > text_length) line.resize(text_length);
        return true;
    }
    void fail(std::string_view what) {
        set_err_refmod(ktr::position_message(pos, what));
        ktr::close_unit(hkl_unit);
    }
};

struct read_limits_type {
    float x_lo = 0, x_hi = 0, s_max = 0, rho0 = 0;
};

read_limits_type reading_limits(int p, int f) {
    read_limits_type lim;
    const float vol = qp::cellp(f).cell_vol;
    const float step = detail::mean_step(p);
    const float dlim = qp::dlim(f, p);
    switch (qp::ixunit(p)) {
    case 0: {
        const float l1 = qp::lamda(1, p), l2 = qp::lamda(2, p);
        const float th_max = qp::thmax(p) * half_deg_rad;
        const float t = std::tan(th_max);
        float h_end = std::sqrt(std::abs((qp::u(1, p) * t + qp::vv(1, p)) * t + qp::w(1, p))) * qp::wdt(p);
        if (h_end > 10.0f) h_end = 10.0f;
        if (std::abs(qp::jbt(f)) == 2 && qp::natom(f) == 0) h_end = 0.0f;
        const float theta = std::min(th_max + h_end * half_deg_rad, 1.5620697f);
        lim.s_max = std::sin(theta) / l1;
        lim.x_hi = theta / half_deg_rad;
        if (dlim > 0.001f && 0.5f / dlim <= lim.s_max) lim.s_max = 0.5f / dlim;
        if (l2 > 0.0f && l2 < l1) lim.s_max *= l1 / l2;
        lim.rho0 = vol * 0.8772982f * step / (l1 * l1 * l1);
        lim.x_lo = qp::thmin(p);
        break;
    }
    case 1: {
        // Without a linear term (Dtt1 0, or one small against Dtt2) d comes
        // from t = Dtt1 d + Dtt2 d^2 by its positive root, as for the
        // generated lists (t / Dtt1 gave an infinite d and kept no
        // reflection of the file).
        const bool quadratic = reflections_mod::tof_without_linear_term(p, qp::nprof(p));
        const float d_lo = quadratic ? krsl_io_formats::tof_d_spacing(qp::thmin(p), qp::dtt1(p), qp::dtt2(p))
                                     : qp::thmin(p) / qp::dtt1(p);
        const float dmin = detail::tof_dmin(d_lo, f, p);
        lim.s_max = 0.5f / dmin;
        lim.x_lo = dmin * qp::dtt1(p);
        lim.x_hi = qp::thmax(p);
        lim.rho0 = vol * four_pi * step / qp::dtt1(p);
        if (quadratic) {
            // (dt/dd = Dtt1 + 2 Dtt2 d at the lowest d)
            lim.x_lo = detail::tof_quadratic_time(p, dmin);
            lim.rho0 = vol * four_pi * step / detail::tof_quadratic_slope(p, dmin);
        }
        break;
    }
    case 2:
        lim.x_hi = qp::thmax(p);
        lim.s_max = 0.5f / (qp::dtt1(p) / lim.x_hi);
        lim.x_lo = qp::thmin(p);
        lim.rho0 = vol * four_pi * step / qp::dtt1(p);
        break;
    case 3:
        lim.x_hi = qp::thmax(p);
        lim.s_max = lim.x_hi / four_pi;
        lim.x_lo = qp::thmin(p);
        break;
    default:
        lim.x_hi = qp::thmax(p);
        lim.s_max = lim.x_hi * 0.5f;
        lim.x_lo = qp::thmin(p);
        break;
    }
    return lim;
}

// The integer after a marker of the line (free format), or false.
bool integer_after(std::string_view line, std::string_view marker, int& value) {
    const auto at = line.find(marker);
    if (at == std::string_view::npos) return false;
    return ktr::read_free(line.substr(at + marker.size()), value) == 0;
}

// Whether the line holds the marker of a phase's list ("Phase No.:").
bool phase_marker(std::string_view line) { return line.find("Phase No.:") != std::string_view::npos; }

// Whether a line that does not read as a reflection was meant as one: its
// first word is an integer (an index h) and another word follows it.  The
// list of a phase ends on purpose at a line of text (the marker of the
// next phase, a header, a note) or at a line of one number (the -100 that
// closes a block of extracted intensities); a line such as "1 0 x 2" or
// "1 0 0 6.5" is a reflection written wrong, and ending the list there
// would drop it and every reflection after it unseen.
bool meant_as_reflection(std::string_view line) {
    if (phase_marker(line)) return false;
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == ','; };
    std::size_t a = 0;
    while (a < line.size() && separator(line[a])) ++a;
    std::size_t b = a;
    if (b < line.size() && (line[b] == '+' || line[b] == '-')) ++b;
    const std::size_t digits = b;
    while (b < line.size() && line[b] >= '0' && line[b] <= '9') ++b;
    if (b == digits || (b < line.size() && !separator(line[b]))) return false;
    while (b < line.size() && separator(line[b])) ++b;
    return b < line.size();
}

// The fields of a reflection line of a file of this kind, for a message.
std::string reflection_layout(int kind, bool satellites, bool with_phi) {
    std::string t = satellites ? "h k l j M" : "h k l M";
    if (kind == 3) return t + " A B";
    if (kind == 2) return t + " X";
    return with_phi ? t + " phi" : t;
}

// The fields of a reflection line: indices, satellite index, multiplicity
// and the one or two values of the kind of file.
struct reflection_line {
    int h[3] = {};
    int j = 0, m = 0;
    float x1 = 0.0f, x2 = 0.0f;
};

// Reads a reflection line in the layout of the file (h k l [j] M and the
// values of its kind); 0 when it reads.
int read_reflection(std::string_view line, int kind, bool satellites, bool with_phi, reflection_line& r) {
    if (satellites) {
        if (kind == 3) return ktr::read_free(line, r.h[0], r.h[1], r.h[2], r.j, r.m, r.x1, r.x2);
        if (kind == 2 || with_phi) return ktr::read_free(line, r.h[0], r.h[1], r.h[2], r.j, r.m, r.x1);
        return ktr::read_free(line, r.h[0], r.h[1], r.h[2], r.j, r.m);
    }
    if (kind == 3) return ktr::read_free(line, r.h[0], r.h[1], r.h[2], r.m, r.x1, r.x2);
    if (kind == 2 || with_phi) return ktr::read_free(line, r.h[0], r.h[1], r.h[2], r.m, r.x1);
    return ktr::read_free(line, r.h[0], r.h[1], r.h[2], r.m);
}

// At the line that ends the list of the phase (a blank line, a comment, a
// line of text or of one number): the lines after it that read as
// reflections, up to the end of the file or the marker of the next phase,
// are not read.  A line left inside the list (a reflection commented out, a
// blank line) would drop every reflection after it without a word, so the
// console and the listing name the line and count them.
void reflections_after_end(reader_type& rd, int kind, bool satellites, bool with_phi) {
    const ktr::input_position_type end = rd.pos;
    int after = 0;
    while (rd.next(false) && !phase_marker(rd.line)) {
        reflection_line r;
        if (read_reflection(rd.line, kind, satellites, with_phi, r) == 0) ++after;
    }
    rd.pos = end;
    if (after == 0) return;
    const std::string text =
        " => " + ktr::position_message(end, "WARNING: the list of reflections ends at this line, and the " +
                                                ktr::counted(after, "line", "lines") + " after it that " +
                                                (after == 1 ? "reads as a reflection is" : "read as reflections are") +
                                                " not read",
                                       1024);
    qi::mess_cons(text);
    ktr::write_line(lst, text);
}

} // namespace

void reflec(int pattern, int n, int phase) {
    (void)n; // the sort takes maxreflx
    init_err_refmod();
    const int p = pattern, f = phase;
    const int unit = qp::ixunit(p);
    const int kind = std::abs(qp::irf(f, p)); // -2 and -3 read as 2 and 3
    const int jbt = qp::jbt(f);
    const bool magnetic = std::abs(jbt) == 1 || std::abs(jbt) == 10;
    const int nk = std::abs(qp::nvk(f));

    int o = 0, nsp0 = 0;
    for (int g = 1; g < f; ++g) {
        o += qp::num_refl(g, p);
        nsp0 += qp::nref_sp(g, p);
    }
    read_limits_type lim = reading_limits(p, f);
    // (the range alone: the density rho0 is 0 for a pattern of one point)
    if (unit == 1 && !(std::isfinite(lim.s_max) && lim.s_max > 0.0f && std::isfinite(lim.x_lo))) {
        set_err_refmod(detail::tof_calibration_refusal(p));
        return;
    }

    const float dlim = qp::dlim(f, p);
    if (dlim > 0.001f) {
        ktr::write_fmt(lst, "(a,f14.6,a)", " => Reading of reflections limited by user to d > ", dlim, " Angtroms");
        if (unit == 0) {
            const float arg = qp::lamda(1, p) * 0.5f / dlim;
            const float x = 2.0f * (arg >= 1.0f ? 90.0f : mg::asind_sp(arg));
            if (x <= lim.x_hi) lim.x_hi = x;
            ktr::write_fmt(lst, "(a,f14.6,a)", "                                2Theta(max) = ", lim.x_hi, " degrees ");
        } else if (unit == 1) {
            const float t = reflections_mod::tof_without_linear_term(p, qp::nprof(p))
                                ? detail::tof_quadratic_time(p, dlim)
                                : dlim * qp::dtt1(p);
            if (t >= lim.x_lo) lim.x_lo = t;
            ktr::write_fmt(lst, "(a,f14.6,a)", "                                T.O.F.(min) = ", lim.x_lo,
                           " micro-seconds ");
        } else if (unit == 2) {
            const float e = qp::dtt1(p) / dlim;
            if (e <= lim.x_hi) lim.x_hi = e;
            ktr::write_fmt(lst, "(a,f14.6,a)", "                                Energy(max) = ", lim.x_hi, " KeV ");
        }
    }
    ktr::write_fmt(lst, "(/,a,a5,a)", " => Given Laue symmetry ", qp::spgr(f).laue, " Indices are read from file");

    // The file.
    reader_type rd;
    const std::string name = ktr::trim(qi::file_hkl(f, p).view());
    const bool named = !name.empty();
    if (named) {
        if (ktr::open_unit(hkl_unit, name, "old", "rewind", "formatted", "read") != 0) {
            set_err_refmod(" => Error opening the file " + name);
            return;
        }
        ktr::write_line(lst, " => Reflections file name: " + name);
        rd.pos.file = name;
    } else {
        qi::openfile(6, p, f);
        if (qi::file_error) {
            set_err_refmod(qi::file_error_mess.trimmed());
            return;
        }
        rd.pos.file = ktr::trim(qi::namefil.view());
    }

    // Header.
    if (named) {
        int number = 0;
        bool found = false;
        while (rd.next(true)) {
            rd.line = qp::adjl_tab(rd.line);
            if (rd.line.find("Phase No.:") == std::string::npos) continue;
            if (!integer_after(rd.line, "Phase No.:", number)) break;
            if (number == qp::p_ph(f)) {
                found = true;
                break;
            }
        }
        if (!found) {
            rd.fail(" Error reading the phase number in file: " + name);
            return;
        }
        if (!rd.next(true)) {
            rd.fail("no header line after the phase marker");
            return;
        }
        if (!rd.line.empty() && qp::adjl_tab(rd.line)[0] == '!' && !rd.next(true)) {
            rd.fail("no header line after the comment line");
            return;
        }
    } else {
        if (!rd.next(true) || !rd.next(true)) {
            rd.fail("the title or the header line is missing");
            return;
        }
        if (!rd.line.empty() && rd.line[0] == '!' && !rd.next(true)) {
            rd.fail("no header line after the comment line");
            return;
        }
    }
    const std::string header = qp::adjl_tab(rd.line);
    {
        const auto at = header.find("ATZ:");
        float atz = 0.0f;
        if (at != std::string::npos && ktr::read_free(std::string_view(header).substr(at + 4), atz) == 0)
            qp::atz(f) = atz;
    }
    if (nk != 0) {
        int count = 0;
        if (!rd.next(true) || ktr::read_fmt(rd.line, "(31x,i3)", count) != 0) {
            rd.fail("the number of propagation vectors (columns 32 to 34) does not read");
            return;
        }
        if (count != nk) {
            qi::mess_cons(" => Header: " + ktr::trim(header));
            rd.fail(" Wrong number of k-vectors!! (" + std::to_string(count) + " in the file, " +
                    std::to_string(nk) + " in the phase)");
            return;
        }
        if (kind == 1 && magnetic && !rd.next(true)) {
            rd.fail("the file ends before its propagation vectors");
            return;
        }
        for (int m = 1; m <= count; ++m) {
            int index = 0;
            float k[3] = {};
            if (!rd.next(false) || ktr::read_free(rd.line, index, k[0], k[1], k[2]) != 0) {
                rd.fail("propagation vector " + std::to_string(m) + " of " + std::to_string(count) +
                        " does not read (index kx ky kz)");
                return;
            }
            for (int c = 0; c < 3; ++c)
                if (std::abs(k[c] - qp::pvk(f, m, c + 1)) >= 0.0001f) {
                    qi::message_cons(" Warning! difference between read and supplied K-vectors:", index, 0.0f, 1);
                    break;
                }
        }
    }
    if (kind == 1 && magnetic && !rd.next(true)) {
        rd.fail("the file ends before its reflections");
        return;
    }

    // The reflections.
    const bool two_waves =
        std::abs(qp::lamda(2, p)) >= 0.001f && std::abs(qp::lamda(2, p) - qp::lamda(1, p)) >= 0.000001f;
    // A second wavelength moves only a 2theta reflection; in the other units
    // it would list every reflection twice at the same place.
    const int nwave = (unit == 0 && two_waves) ? 2 : 1;
    const auto& cell = qp::cellp(f);
    const ktr::cmat_view<float> al(cellx::al);
    int i = o;
    detail::fill_options opt;
    opt.from_file = true;
    const bool with_phi = kind == 1 && qp::jsol(f) == 1;
    while (rd.next(false)) {
        reflection_line line;
        if (read_reflection(rd.line, kind, nk != 0, with_phi, line) != 0) {
            // The list ends at the first line that is not a reflection; a
            // reflection written wrong stops the run at its line.
            if (meant_as_reflection(rd.line)) {
                rd.fail("the line does not read as a reflection (" + reflection_layout(kind, nk != 0, with_phi) +
                        "): the list would end here, without the reflections after it");
                return;
            }
            if (!phase_marker(rd.line)) reflections_after_end(rd, kind, nk != 0, with_phi);
            break;
        }
        const auto& hi = line.h;
        const int j = line.j, m = line.m;
        const float x1 = line.x1, x2 = line.x2;
        if (!indices_fit_code(hi[0], hi[1], hi[2])) {
            rd.fail("indices " + std::to_string(hi[0]) + " " + std::to_string(hi[1]) + " " + std::to_string(hi[2]) +
                    " outside -128..127");
            return;
        }
        if (j < 0 || j > nk) {
            rd.fail("satellite index " + std::to_string(j) + " outside 0.." + std::to_string(nk));
            return;
        }
        if (m < 1) {
            rd.fail("multiplicity " + std::to_string(m) + " below 1");
            return;
        }
        vec3_sp h;
        for (int c = 1; c <= 3; ++c) h(c) = static_cast<float>(hi[c - 1]) + (j != 0 ? qp::pvk(f, j, c) : 0.0f);
        const float s = refl::hs_r(h, cell);
        if (s > lim.s_max) continue;
        if (i > qp::maxreflx - 2) {
            ktr::write_fmt(lst, "(1x,i4,a)", qp::maxreflx, "  Too many reflections");
            qi::message_cons(" Too many reflections", qp::maxreflx, 0.0f, 1, " For pattern number: " + std::to_string(p));
            rd.fail(" Too many reflections (at most " + std::to_string(qp::maxreflx) + " in a pattern)");
            return;
        }
        for (int w = 1; w <= nwave; ++w) {
            detail::position_type pos;
            // The value of the line is in place before the shift models of
            // the position read it.
            if (with_phi) qp::phasen(i + 1, p) = x1;
            if (!detail::reflection_position(p, f, i + 1, w, h, s, pos)) continue;
            if (pos.full < lim.x_lo || pos.full > lim.x_hi) continue;
            ++i;
            const float lp = detail::fill_reflection(p, f, i, w, h, s, hi, m, j, pos, nsp0, opt);
            const float fm = static_cast<float>(m);
            const float ratio = qp::ratio(w, p);
            const bool matching = std::abs(jbt) == 2 || std::abs(jbt) == 3;
            if (matching) {
                if ((jbt == -2 || jbt == -3) && kind == 2) qp::ff(i, p) = x1 * x1;
                float b = 0.0f;
                const float s2 = s * s;
                if (unit == 0)
                    corrections(p, w, i, f, 4.0f * s2, s2, h, al, pos.sinth, b, 0);
                else if (unit == 1)
                    correctof(p, i, f, 4.0f * s2, s2, h, al, b, 0);
                else if (unit == 2)
                    correct_en(p, i, f, 4.0f * s2, s2, h, al, b, 0);
                else
                    qp::corr(i, p) = 1.0f;
            } else if (kind == 2) {
                qp::refs(i, 3, p) = x1 * lp;
                qp::lp_mult(i, p) = x1;
            }
            if (kind == 3) {
                qp::asfa(i, p) = x1;
                qp::bsfa(i, p) = x2;
            }
            const float scale = qp::par(f, 1, p);
            if (jbt == 3 && kind == 2) {
                const float den = fm * lp * qp::corr(i, p);
                qp::ff(i, p) = den != 0.0f ? x1 * ratio / den : 0.0f;
            } else if (jbt == 2 && kind == 2) {
                const float den = fm * lp * scale * qp::corr(i, p);
                qp::ff(i, p) = den != 0.0f ? x1 * ratio / den : 0.0f;
            } else if (matching && kind != 2) {
                // No intensity in the file: the estimate from the pattern
                // (the scale enters for a phase of constant scale only).
                // The density of reflections per step: rho0 sin^2(theta) cos(theta),
                // rho0 / d^4, rho0 / d^2 by unit (pos.rho), none for Q and S.
                const float v = detail::pattern_estimate(p, i, pos.full, unit <= 2 ? lim.rho0 * pos.rho : 0.0f);
                const float den = fm * lp * (std::abs(jbt) == 2 ? scale : 1.0f);
                qp::ff(i, p) = den != 0.0f ? v * ratio / den : 0.0f;
            }
        }
    }

    qp::num_refl(f, p) = i - o;
    ktr::write_fmt(lst, "(/,a,i5,2(a,i3))", " => The Number of Reflections read for phase ", f, " and pattern# ", p,
                   " is: ", i - o);
    ktr::close_unit(hkl_unit);
    sort_rhkl(p, qp::maxreflx, f); // (phasen, the value of the line, moves with its reflection)
}

} // namespace reflections_mod
