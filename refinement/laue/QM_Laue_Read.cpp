// qm_laue: the Laue intensity files of a pattern read into the
// measured-reflection records (from slot maxreflx downwards), with the tag
// of every measurement (used, excluded, magnetic only), the statistics of
// the observations of the phase and the reading report in the listing.
//
// Laue Lorentz factor: a reflection at Bragg angle theta recorded with
// wavelength lambda has 1/sin^2(theta) = (2 d / lambda)^2 = 4 (d/lambda)^2
// (the integrated intensity of a stationary crystal in a white beam, e.g.
// Cruickshank, Helliwell and Moffat, Acta Cryst. A43, 656 (1987)).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "laue/QM_Laue.h"
#include "reflections/QM_Reflections.h"
#include "reflections/KRSL_Reflections_Utilities.h"
#include "io/QM_InOut.h"
#include "reflections/QM_Reflections_Integ_Satellites.h"

namespace qm_laue {

namespace ktr = krsl_text_records;
namespace qi = quelmark_inout;
namespace kru = krsl_reflections_utilities;
using namespace quelmark_params;

namespace {

constexpr int listing = 7;
constexpr int laue_unit = 13;

[[noreturn]] void stop_at(const std::string& file, int line_no, const std::string& what) {
    ktr::close_unit(laue_unit);
    const std::string where = line_no > 0 ? ktr::format("(3a,i0,2a)", " => ", file, ", line ", line_no, ": ", what)
                                          : ktr::format("(4a)", " => ", file, ": ", what);
    ktr::write_line(listing, where);
    qi::stop_cond(where, 1);
    std::exit(1);
}

// Why the d-spacing and wavelength of a measurement of phase ph cannot be
// used (empty when they can). Bragg's law, lambda = 2 d sin(theta), needs
// d >= lambda / 2. A reflection h k l of a lattice has d at most the longest
// cell edge: its reciprocal vector H satisfies H.a = h, so |H| >= |h| / a
// and d = 1 / |H| <= a when h is not 0 (b and c likewise); a d-spacing
// above twice the longest edge (a margin for a start cell far from the
// refined one) belongs to no reflection of the phase, and its Lorentz
// factor 4 (d/lambda)^2 would outweigh every other measurement of the
// sums. A satellite, whose vector adds the modulation's, has no such bound.
std::string spacing_refusal(const laue_line_type& rec, int ph, bool satellite) {
    const float sine = rec.lambda / (2.0f * rec.d);
    if (!(sine <= 1.0f))
        return ktr::format("(a,g0.6,a,g0.6,a,g0.6,a)", "the d-spacing ", rec.d, " and the wavelength ", rec.lambda,
                           " give sin(theta) = lambda/(2d) = ", sine, ", above 1: Bragg's law has no angle for them");
    const auto& cell = cellp(ph).cell_par;
    const float longest = std::max({cell(1), cell(2), cell(3)});
    if (!satellite && longest > 0.0f && rec.d > 2.0f * longest)
        return ktr::format("(a,g0.6,a,i0,a,f0.4,a)", "the d-spacing ", rec.d,
                           " is more than twice the longest cell edge of phase ", ph, " (", longest,
                           " A): no reflection of its lattice has a d-spacing above that edge");
    const float lorentz = 4.0f * (rec.d / rec.lambda) * (rec.d / rec.lambda);
    if (!std::isfinite(lorentz))
        return ktr::format("(a,g0.6,a,g0.6,a)", "the d-spacing ", rec.d, " and the wavelength ", rec.lambda,
                           " give a Lorentz factor 4(d/lambda)^2 that is not a finite number");
    return {};
}

// Why the angle beta of a measurement of pattern p cannot be used (empty
// when it can): the detector efficiency of a white-beam pattern (kinds 0
// and 1) divides by cos(beta), the path of the diffracted beam through the
// detector at beta from its normal, which is positive only for beta within
// 90 degrees of the normal (at 90 degrees the factor has no value, beyond
// it the path and the efficiency turn negative). The angle itself is
// tested: the cosine of 90 degrees in floating point is 6E-17, not 0.
std::string beta_refusal(const laue_line_type& rec, int p) {
    const bool monochromatic = n_lambd(p) == 0 && n_labs(p) == 0 && n_leff(p) == 0;
    if (monochromatic || (n_leff(p) != 0 && n_leff(p) != 1)) return {};
    if (std::fabs(std::remainder(static_cast<double>(rec.beta), 360.0)) < 90.0) return {};
    return ktr::format("(a,g0.6,a)", "the angle beta ", rec.beta,
                       " lies 90 degrees or more from the detector normal: the detector efficiency divides by "
                       "cos(beta), the path through the detector, which is positive only within 90 degrees of "
                       "the normal");
}

bool first_is_comment(std::string_view s) {
    const std::size_t a = s.find_first_not_of(' ');
    return a != std::string_view::npos && a == 0 && (s[0] == '!' || s[0] == '#');
}

} // namespace

int laue_code(int phase, int h, int k, int l) { return reflections_mod::encode_irefs(phase, 0, h, k, l); }

vec3_i laue_indices(int code) {
    const auto c = reflections_mod::decode_irefs(code);
    vec3_i v;
    v(1) = c.h;
    v(2) = c.k;
    v(3) = c.l;
    return v;
}

int laue_phase(int code) { return reflections_mod::decode_irefs(code).phase; }

bool laue_satellite(int r, int p) {
    return reflections_mod::detail::integ_is_satellite(laue_phase(irefs(r, p)), p, r);
}

laue_line_status parse_laue_line(std::string_view text, int p, int f, laue_line_type& rec) {
    if (first_is_comment(text)) return laue_line_status::comment;
    // A blank line (a trailing empty line of an edited file) is passed over
    // like a comment: it holds no reflection and ends nothing.
    if (text.find_first_not_of(" \t") == std::string_view::npos) return laue_line_status::comment;
    laue_line_type r;
    int st = 0;
    const bool sat = nvk(f) != 0, multi = multi_phase(p);
    float ph = 1.0f;
    if (sup_spc(f)) {
        // h k l m1 .. md: the satellite indices of the superspace phase.
        r.nsat = std::clamp(nvk(f), 1, 3);
        std::span<int> m(r.msat.data(), static_cast<std::size_t>(r.nsat));
        st = multi ? ktr::read_free(text, r.h, r.k, r.l, m, r.f2, r.sigma, r.aux1, r.d, r.aux2, r.beta, r.lambda,
                                    r.aux3, r.aux4, ph)
                   : ktr::read_free(text, r.h, r.k, r.l, m, r.f2, r.sigma, r.aux1, r.d, r.aux2, r.beta, r.lambda,
                                    r.aux3, r.aux4);
    } else if (sat && multi)
        st = ktr::read_free(text, r.h, r.k, r.l, r.m, r.f2, r.sigma, r.aux1, r.d, r.aux2, r.beta, r.lambda, r.aux3,
                            r.aux4, ph);
    else if (sat)
        st = ktr::read_free(text, r.h, r.k, r.l, r.m, r.f2, r.sigma, r.aux1, r.d, r.aux2, r.beta, r.lambda, r.aux3,
                            r.aux4);
    else if (multi)
        st = ktr::read_free(text, r.h, r.k, r.l, r.f2, r.sigma, r.aux1, r.d, r.aux2, r.beta, r.lambda, r.aux3, r.aux4,
                            ph);
    else
        st = ktr::read_free(text, r.h, r.k, r.l, r.f2, r.sigma, r.aux1, r.d, r.aux2, r.beta, r.lambda, r.aux3, r.aux4);
    if (st != 0) return laue_line_status::unreadable;
    r.phase = multi ? static_cast<int>(ph) : 1;
    rec = r;
    if (r.h == 0 && r.k == 0 && r.l == 0 && r.m == 0 && r.msat == std::array<int, 3>{}) return laue_line_status::end_of_set;
    return laue_line_status::data;
}

void read_laue_intensities(int p, int f) {
    int c0 = 0, b0 = 0;
    for (int k = 1; k < f; ++k) {
        c0 += nobs(k, p);
        b0 += num_refl(k, p);
    }
    for (auto* a : {&sumif2, &sumif2w, &sumif2_f, &sumif2w_f, &sumif2_s, &sumif2w_s, &meanvar}) (*a)(f, p) = 0.0f;
    nobserv(f, p) = nobserv_f(f, p) = nobserv_s(f, p) = 0;
    itypdata(f, p) = 0;
    ktr::write_fmt(listing, "(/,a,a,/)", " => Reading Laue (or monochromatic) raw intensity data:");
    if (dlim(f, p) > 0.001f)
        ktr::write_fmt(listing, "(a,f7.4,a)", " => Only reflections with d > dmin: ", dlim(f, p),
                       " Angstroms are considered");
    const int room = maxreflx - b0; // the slots above the generated lists
    const int top = static_cast<int>(iww.allocated() ? iww.ubound(1) : 0);
    int n = c0;
    // The satellite list of each superspace phase: its measurements in reading order.
    std::vector<std::vector<krsl_superspacegroups::sreflect_type>> entries(static_cast<std::size_t>(NPHT) + 1);
    // The file and the line where the last list ended (its h = k = l = 0
    // line, or its last line).
    std::string last_file;
    int last_line = 0;
    if (!read_lfiles(p)) {
        for (int j = 1; j <= n_lsets(p); ++j) {
            const std::string file(laue_files(j, p).trimmed());
            if (const int st = ktr::open_unit(laue_unit, file, "old", "rewind", "formatted", "read"); st != 0)
                stop_at(file, 0, "the Laue intensity file cannot be opened: " + ktr::iostat_message(st));
            std::string text;
            if (ktr::read_line(laue_unit, text) != 0) stop_at(file, 0, "the Laue intensity file has no title line");
            qi::mess_cons(" => Reading Laue intensities from file " + file);
            int line_no = 1;
            for (;;) {
                if (ktr::read_line(laue_unit, text) != 0) break;
                ++line_no;
                if (static_cast<int>(text.size()) > max_line_length)
                    stop_at(file, line_no, ktr::format("(a,i0,a)", "the line is longer than ", max_line_length,
                                                       " characters"));
                laue_line_type rec;
                const laue_line_status st = parse_laue_line(text, p, f, rec);
                if (st == laue_line_status::comment) continue;
                // A decimal comma ("5,379" for 5.379) reads in free form as
                // two numbers, shifting every value after it: refused as such
                // (a line of values separated by commas has none).
                if (const reflections_mod::detail::decimal_comma_type c =
                        reflections_mod::detail::decimal_comma(text, text.size());
                    c.column > 0)
                    stop_at(file, line_no,
                            ktr::format("(a,i0,a)", "the line holds a decimal comma in column ", c.column,
                                        " (" + c.number + ", write " + c.pointed +
                                            "): a number is written with a decimal point, and a comma separates "
                                            "two values"));
                if (st == laue_line_status::end_of_set) break;
                if (st == laue_line_status::unreadable) {
                    std::string indices = "h k l";
                    if (sup_spc(f))
                        for (int m = 1; m <= std::clamp(nvk(f), 1, 3); ++m) indices += " m" + std::to_string(m);
                    else if (nvk(f) != 0)
                        indices += " m";
                    stop_at(file, line_no,
                            "the line does not read as " + indices + " F2 sigma aux d aux beta lambda aux aux" +
                                std::string(multi_phase(p) ? " phase" : ""));
                }
                if (rec.h < -128 || rec.h > 127 || rec.k < -128 || rec.k > 127 || rec.l < -128 || rec.l > 127)
                    stop_at(file, line_no, "the indices h, k, l must lie in -128 .. 127");
                if (rec.phase < 1 || rec.phase > nphase)
                    stop_at(file, line_no, ktr::format("(a,i0,a,i0)", "the phase number ", rec.phase,
                                                       " is not a phase of the run; the phases are 1 to ", nphase));
                for (const auto& [what, v] :
                     {std::pair<const char*, float>{"F2", rec.f2}, {"sigma", rec.sigma}, {"first aux", rec.aux1},
                      {"d-spacing", rec.d}, {"second aux", rec.aux2}, {"angle beta", rec.beta},
                      {"wavelength", rec.lambda}, {"third aux", rec.aux3}, {"fourth aux", rec.aux4}})
                    if (!std::isfinite(v))
                        stop_at(file, line_no, ktr::format("(3a,g0.6,a)", "the ", what, " ", v, " is not a finite number"));
                if (const std::string why = reflections_mod::detail::integ_observation_refusal("F2", rec.f2, rec.sigma);
                    !why.empty())
                    stop_at(file, line_no, why);
                if (!(rec.d > 0.0f) || !(rec.lambda > 0.0f))
                    stop_at(file, line_no, "the d-spacing and the wavelength must be positive");
                // A measurement of a superspace phase is an entry of its
                // satellite list: the line must give its satellite indices.
                const int lph = multi_phase(p) ? rec.phase : f;
                const bool modulated = sup_spc(lph);
                if (const std::string why = spacing_refusal(rec, lph, modulated || rec.m != 0); !why.empty())
                    stop_at(file, line_no, why);
                if (const std::string why = beta_refusal(rec, p); !why.empty()) stop_at(file, line_no, why);
                if (modulated && rec.nsat != nvk(lph))
                    stop_at(file, line_no,
                            ktr::format("(a,i0,a,i0,a,i0,a)", "phase ", lph, " is described in superspace with ",
                                        nvk(lph), " modulation vectors; the lines of the file give ", rec.nsat,
                                        " satellite indices"));
                if (!modulated && rec.nsat != 0)
                    stop_at(file, line_no,
                            ktr::format("(a,i0,a)", "phase ", lph,
                                        " is not described in superspace: its line takes no satellite indices"));
                if (dlim(f, p) > rec.d) continue;
                krsl_superspacegroups::sreflect_type entry;
                bool scatters = true;
                const std::array<int, 6> hk{rec.h, rec.k, rec.l, rec.msat[0], rec.msat[1], rec.msat[2]};
                if (modulated) {
                    const std::string why = reflections_mod::detail::superspace_entry(
                        lph, std::span<const int>(hk.data(), static_cast<std::size_t>(3 + rec.nsat)), 0.5f / rec.d,
                        entry, scatters);
                    if (!why.empty()) stop_at(file, line_no, ktr::trim(why));
                }
                ++n;
                if (n - c0 > room || n + b0 > maxreflx) {
                    ktr::write_fmt(listing, "(a,i4)", " -> Too many reflections!!! More than :", maxreflx);
                    qi::message_cons(" Too many reflections, more than :", maxreflx, 0.0f, 1);
                    stop_at(file, line_no,
                            ktr::format("(a,i0,a)", "more reflections than the ", maxreflx,
                                        " of the run (MaxREFLX) with the lists of the phases"));
                }
                const int r = maxreflx - n + 1;
                if (r > top)
                    stop_at(file, line_no,
                            ktr::format("(a,i0,a,i0,a)", "the measured reflection takes slot ", r,
                                        ", beyond the ", top, " points of the run (MaxPOINT must reach MaxREFLX)"));
                const float sig = rec.sigma < 1.0e-8f ? 2.0f : rec.sigma;
                const int qph = multi_phase(p) ? rec.phase : f;
                irefs(r, p) = laue_code(qph, rec.h, rec.k, rec.l);
                fobs(r, p) = rec.f2;
                sigm(r, p) = sig;
                ihkl(r, p) = rec.m;
                const bool satellite = modulated ? entry.pos != 0 : rec.m != 0;
                if (modulated) {
                    auto& list = entries[static_cast<std::size_t>(lph)];
                    list.push_back(std::move(entry));
                    ihkl(r, p) = static_cast<int>(list.size());
                }
                // The phase of the line: the phase that reads the files of a
                // single-phase pattern, so that its measurements are assigned
                // to its own independent reflections whatever its number.
                code_ph(r, p) = static_cast<std::int8_t>(multi_phase(p) ? rec.phase : f);
                vec3_i hv;
                hv(1) = rec.h;
                hv(2) = rec.k;
                hv(3) = rec.l;
                // The tag carries the scale group of the measurement, which is
                // its set: j when used, -j when kept for a magnetic
                // contribution only, 0 when excluded (the calculation takes
                // the scale of abs(icod)).
                int tag = j;
                if (modulated && !scatters) {
                    tag = 0;
                    ktr::write_fmt(listing,
                                   "(a," + std::to_string(3 + rec.nsat) + "i4,a,2(f12.2,a),i2,a)", " -> Reflection: (",
                                   std::vector<int>(hk.begin(), hk.begin() + 3 + rec.nsat),
                                   ") with intensity:", rec.f2, "(", sig, ")  of set ", j, " is forbidden (excluded)");
                } else if (kru::hkl_absenti(hv, spgr(f)) && (jbt(f) == 0 || jbt(f) == 4 || jbt(f) == 10)) {
                    if (mag_grp(f) || nmagr(f) != 0) {
                        tag = -j;
                    } else {
                        tag = 0;
                        ktr::write_fmt(listing, "(a,3i4,a,2(f12.2,a),i2,a)", " -> Reflection: (", rec.h, rec.k,
                                       rec.l, ") with intensity:", rec.f2, "(", sig, ")  of set ", j,
                                       " is forbidden (excluded)");
                    }
                }
                // A pattern without a spectrum model (kind 0: monochromatic
                // data, or a constant spectrum) has no wavelength range: its
                // limits stay 0 and no measurement is excluded by them.
                if (n_lambd(p) != 0 && (rec.lambda < lambda_min(p) || rec.lambda > lambda_max(p))) {
                    tag = 0;
                    ktr::write_fmt(listing, "(a,3i4,a,2(f12.2,a),i2,a,/,a,f8.5)", " -> Reflection: (", rec.h, rec.k,
                                   rec.l, ") with intensity:", rec.f2, "(", sig, ")  of set ", j, " is excluded",
                                   "    because it is outside then considered wavelength range. Observed Lambda =",
                                   rec.lambda);
                }
                icod(r, p) = tag;
                iww(r, p) = j;
                kr(r, p) = 0;
                halfg(r, p) = rec.aux1;
                refs(r, 4, p) = 0.5f / rec.d;
                halfl(r, p) = rec.d;
                alfi(r, p) = rec.aux2;
                refs(r, 5, p) = rec.lambda;
                beti(r, p) = rec.beta;
                sl_i(r, p) = rec.aux3;
                dl_i(r, p) = rec.aux4;
                refs(r, 3, p) = 4.0f * (rec.d / rec.lambda) * (rec.d / rec.lambda);
                if (rec.f2 >= rmub(f, p) * sig && tag != 0) {
                    const float w2 = (rec.f2 / sig) * (rec.f2 / sig);
                    sumif2(f, p) += rec.f2;
                    sumif2w(f, p) += w2;
                    if (!satellite) {
                        ++nobserv_f(f, p);
                        sumif2_f(f, p) += rec.f2;
                        sumif2w_f(f, p) += w2;
                    } else {
                        ++nobserv_s(f, p);
                        sumif2_s(f, p) += rec.f2;
                        sumif2w_s(f, p) += w2;
                    }
                    ++nobserv(f, p);
                    meanvar(f, p) += sig * sig;
                }
            }
            ktr::close_unit(laue_unit);
            last_file = file;
            last_line = line_no;
        }
    }
    for (int ph = 1; ph <= nphase && !read_lfiles(p); ++ph)
        if (sup_spc(ph)) reflections_mod::detail::store_satellite_list(ph, p, entries[static_cast<std::size_t>(ph)]);
    const int c = n;
    nobs(f, p) = c;
    if (c + b0 > maxreflx || c + b0 + maxpoint - maxreflx < npts(p)) {
        ktr::write_fmt(listing, "(a,i4)", " -> Too many reflections!!! More than :", maxreflx);
        qi::message_cons(" Too many reflections, more than :", maxreflx, 0.0f, 1);
        qi::stop_cond(" Too many reflections ", 1);
    }
    if (c < 1) {
        qi::mess_cons(" No reflection read: Probably the format given in the INT file is wrong");
        // Named where the reading stopped: most often a line 0 0 0, which
        // ends a list, before the measurements.
        if (!last_file.empty())
            stop_at(last_file, last_line,
                    "Zero reflections!! The Laue intensity files give no measurement; the list of this one ends "
                    "at this line (the end of the file or a line h = k = l = 0)");
        qi::stop_cond(" Zero reflections!! ", 1);
    }
    read_lfiles(p) = true;
    if (f >= 2) nobs(f, p) = c - c0;

    // The sums of sqrt(F2) over this call's observations.
    sumif(f, p) = sumif_f(f, p) = sumif_s(f, p) = 0.0f;
    for (int r = maxreflx - c + 1; r <= maxreflx - c0 && nobs(f, p) > 0; ++r) {
        if (!(fobs(r, p) >= rmub(f, p) * sigm(r, p)) || icod(r, p) == 0) continue;
        const float s = std::sqrt(std::max(fobs(r, p), 0.0f));
        sumif(f, p) += s;
        (laue_satellite(r, p) ? sumif_s : sumif_f)(f, p) += s;
    }
    // No observation: the mean variance is taken as 1 (unit weights).
    meanvar(f, p) = nobserv(f, p) > 0 ? meanvar(f, p) / static_cast<float>(nobserv(f, p)) : 1.0f;
    if (iwgt(p) == 1) {
        sumif2w(f, p) /= meanvar(f, p);
        if (nvk(f) != 0) {
            sumif2w_f(f, p) /= meanvar(f, p);
            sumif2w_s(f, p) /= meanvar(f, p);
        }
    }
    ktr::write_fmt(listing, "(a,f4.1,a)", " -> Reflections included only when F2>", rmub(f, p), "* sF2");
    ktr::write_fmt(listing, "(a,i6,a,i10)", " -> Nobserv (I>n*sigma): ", nobserv(f, p),
                   " -> Total Number of reflections: ", nobs(f, p));
    ktr::write_fmt(listing, "(3(a,f12.1))", " -> SumF:", sumif(f, p), " SumF2:", sumif2(f, p), " SumF2w:",
                   sumif2w(f, p));
    ktr::write_fmt(listing, "(/,a)", " => Weighting Scheme:");
    if (iwgt(p) == 1) {
        ktr::write_line(listing, " => Normalized Unit(equal) weight for all reflections: w=1.0/MeanVariance");
        ktr::write_fmt(listing, "(3(a,f12.1),/)", "    Mean Variance for unit Weighting:", meanvar(f, p));
    } else if (iwgt(p) == 2) {
        ktr::write_fmt(listing, "(a,/)", " => Modified weight: w(H)=1.0/(Variance(GobsH)+0.01*GcalH)");
    } else {
        ktr::write_fmt(listing, "(a,/)", " => Conventional weight: w(H)=1.0/Variance(GobsH)");
    }
}

} // namespace qm_laue
